/*
 * Builds the rows of a folder comparison report from a session's tree and supplies the names and
 * styles that go with them. BuildMetaReport leads: for CRC or version columns it first starts jobs
 * that read missing values and waits for them. TDirMetaBuilder then walks the shown rows and adds
 * one TDirMetaItem for each, parents before children. With a TDvReport, the work on the tree is
 * handed to the main thread. Items hold finished texts and image codes, so they can be saved and
 * loaded without the tree.
 */
#include "DirReport.h"

#include "DirColors.h"
#include "DirFilters.h"
#include "DirSession.h"
#include "DirTreeWork.h"
#include "DvFileSessionHelpers.h"
#include "DvReport.h"
#include "DvPrefs.h"
#include "VtMainThread.h"
#include "VfsJobs.h"
#include "VfsManagerFiles.h"
#include "VfsResource.h"
#include "VfsUnixAttrs.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr TVtResourceString SColName{"dirtreeview.scolname", "&Name"};
constexpr TVtResourceString SColExt{"dirtreeview.scolext", "&Ext"};
constexpr TVtResourceString SColPath{"dirtreeview.scolpath", "&Path"};
constexpr TVtResourceString SColVcsStatus{"dirtreeview.scolvcsstatus", "&Status"};
constexpr TVtResourceString SColVcsVersion{"dirtreeview.scolvcsversion", "Rev&ision"};
constexpr TVtResourceString SColVersion{"dirtreeview.scolversion", "&Version"};
constexpr TVtResourceString SColSize{"dirtreeview.scolsize", "Si&ze"};
constexpr TVtResourceString SColCRC{"dirtreeview.scolcrc", "&CRC"};
constexpr TVtResourceString SColModified{"dirtreeview.scolmodified", "&Modified"};
constexpr TVtResourceString SColAttributes{"dirtreeview.scolattributes", "&Attributes"};
constexpr TVtResourceString SColUnixOwner{"dirtreeview.scolunixowner", "&Owner"};
constexpr TVtResourceString SColUnixGroup{"dirtreeview.scolunixgroup", "&Group"};
constexpr TVtResourceString SColMergeStatus{"dirtreeview.scolmergestatus", "&Result"};
constexpr TVtResourceString SColMergeAction{"dirtreeview.scolmergeaction", "Remaining Ac&tions"};
// DirColCaption indexes this by TDirCol without a check, so the order must be that of the enum.
constexpr std::array<TVtResourceString, DirColCount> DirColCaptions{
    SColName, SColExt,  SColPath,     SColVcsStatus,  SColVcsVersion, SColVersion,     SColSize,
    SColCRC,  SColModified, SColAttributes, SColUnixOwner, SColUnixGroup, SColMergeStatus, SColMergeAction};

// DirCompareFavName uses the enum value as the index, so a new favourite needs its name at the
// same place.
constexpr std::array<TVtResourceString, DirCompareFavCount> DirFavNames{
    TVtResourceString{"dirreport.sfavall", "All"},
    TVtResourceString{"dirreport.sfavdiff", "Differences"},
    TVtResourceString{"dirreport.sfavsame", "Same"},
    TVtResourceString{"dirreport.sfavnoorphan", "No Orphans"},
    TVtResourceString{"dirreport.sfavdiffnoorphan", "Differences but No Orphans"},
    TVtResourceString{"dirreport.sfavorphan", "Orphans"},
    TVtResourceString{"dirreport.sfavleftnewer", "Left Newer"},
    TVtResourceString{"dirreport.sfavrightnewer", "Right Newer"},
    TVtResourceString{"dirreport.sfavleftneweroorphan", "Left Newer and Left Orphans"},
    TVtResourceString{"dirreport.sfavrightnewerorphan", "Right Newer and Right Orphans"},
    TVtResourceString{"dirreport.sfavleftorphan", "Left Orphans"},
    TVtResourceString{"dirreport.sfavrightorphan", "Right Orphans"},
    TVtResourceString{"dirreport.sfavnone", "None"},
};

constexpr TVtResourceString SShowSame{"dirreport.sshowsame", "Same"};
constexpr TVtResourceString SShowLeftAdded{"dirreport.sshowleftadded", "Left Orphans"};
constexpr TVtResourceString SShowRightAdded{"dirreport.sshowrightadded", "Right Orphans"};
constexpr TVtResourceString SShowLeftChanged{"dirreport.sshowleftchanged", "Left Newer"};
constexpr TVtResourceString SShowRightChanged{"dirreport.sshowrightchanged", "Right Newer"};
constexpr TVtResourceString SShowConflict{"dirreport.sshowconflict", "Differences"};

constexpr TVtResourceString SCRCUnreadable{"dirreport.scrcunreadable", "The CRC of %s could not be read"};
constexpr TVtResourceString SVersionUnreadable{"dirreport.sversionunreadable", "The version of %s could not be read"};

// The report's line images by cue code (no entry below, a later sibling's
// line, the last entry, an entry with later siblings).
constexpr std::string_view DirLineImageCues = " |\\+";

// Report image names of folder images, by closed image index.
std::string DirFolderImageBaseName(std::int32_t Index)
{
  // Only closed indexes are listed; FolderImageCode looks up an expanded folder by its index less
  // one. Other indexes give an empty name.
  switch (Index) {
    case 12: return "DirHollow";
    case 276: return "DirDiff";
    case 278: return "DirDiffNewer";
    case 280: return "DirDiffOlder";
    case 282: return "DirDiffOrphan";
    case 284: return "DirFiltered";
    case 300: return "DirNewer";
    case 302: return "DirNewerOlder";
    case 304: return "DirNewerOrphan";
    case 306: return "DirOlder";
    case 308: return "DirOrphan";
    case 310: return "DirOrphanOlder";
    case 316: return "DirSame";
    case 318: return "DirUnknown";
    default: return {};
  }
}

std::string DirContentImageName(std::int32_t Index)
{
  switch (Index) {
    case 1: return "ContentSameBinary";
    case 2: return "ContentSame";
    case 3: return "ContentSimilar";
    case 4: return "ContentDifferent";
    case 5: return "ContentDifferentBinary";
    default: return {};
  }
}

bool HasUnixAttrs(IVfsEntry* Entry)
{
  TVfsResource* resource = Entry->HostResource();
  return resource && resource->Features().Contains(vrfUnixAttrs);
}

}  // namespace

std::string DirColCaption(TDirCol Col) { return VtLoadResString(DirColCaptions[Col]); }

std::string EntryNameAttrStr(IVfsEntry* Entry) { return Entry && Entry->IsReadOnly() ? " (r)" : std::string(); }

std::string DirCompareFavName(TDirCompareFavDisplayFilter Fav)
{
  // The unsigned cast turns a negative value into a huge one, so one comparison catches both ends.
  const auto index = static_cast<std::size_t>(Fav);
  return index < DirFavNames.size() ? VtLoadResString(DirFavNames[index]) : std::string();
}

std::string DirShowConditionName(TDirShowCondition Condition)
{
  switch (Condition) {
    case TDirShowCondition::showSame: return VtLoadResString(SShowSame);
    case TDirShowCondition::showLeftAdded: return VtLoadResString(SShowLeftAdded);
    case TDirShowCondition::showRightAdded: return VtLoadResString(SShowRightAdded);
    case TDirShowCondition::showLeftChanged: return VtLoadResString(SShowLeftChanged);
    case TDirShowCondition::showRightChanged: return VtLoadResString(SShowRightChanged);
    case TDirShowCondition::showConflict: return VtLoadResString(SShowConflict);
    default: return {};
  }
}

// A filter that matches a favourite takes its name. Otherwise the names of its conditions are
// listed in brackets, in enum order up to showConflict.
std::string DirDisplayFilterName(TDirShowConditions Filter)
{
  const TDirCompareFavDisplayFilter fav = DirCompareDisplayFilterFav(Filter);
  if (fav != TDirCompareFavDisplayFilter::favCompareCustom) return DirCompareFavName(fav);
  std::string names;
  for (int i = 0; i <= static_cast<int>(TDirShowCondition::showConflict); ++i) {
    const auto condition = static_cast<TDirShowCondition>(i);
    if (!Filter.Contains(condition)) continue;
    const std::string name = DirShowConditionName(condition);
    if (!name.empty()) VtCommaAdd(names, name);
  }
  return "[" + names + "]";
}

// ---------------------------------------------------------------------------
// TDirMetaItem

void TDirMetaItem::Load(TStream& AStream)
{
  // Reads the fields in exactly the order Save writes them. Neither the fields nor the number of
  // sides and texts is marked in the stream, so a change on one side only, or a new text slot,
  // shifts all that follows.
  TMetaItem::Load(AStream);
  ShowCondition = static_cast<TDirShowCondition>(VtReadInt(AStream));
  ContentImage = VtReadInt(AStream);
  Built = VtReadBool(AStream);
  IsFolder = VtReadBool(AStream);
  IsLeaf = VtReadBool(AStream);
  for (TSide& side : Sides) {
    side.Prefix = VtReadStrU(AStream);
    side.FolderImage = VtReadInt(AStream);
    for (std::string& text : side.Texts) text = VtReadStrU(AStream);
  }
  Level = VtReadByte(AStream);
  // A byte above dmuError is read as dmuError, so an unknown value counts as a failed comparison
  // and not as a decided row. This needs dmuError to stay the highest value.
  Undecided = static_cast<TDirMetaUndecided>(std::min<std::uint8_t>(VtReadByte(AStream), dmuError));
}

void TDirMetaItem::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteInt(AStream, static_cast<std::int32_t>(ShowCondition));
  VtWriteInt(AStream, ContentImage);
  VtWriteBool(AStream, Built);
  VtWriteBool(AStream, IsFolder);
  VtWriteBool(AStream, IsLeaf);
  for (const TSide& side : Sides) {
    VtWriteStrU(AStream, side.Prefix);
    VtWriteInt(AStream, side.FolderImage);
    for (const std::string& text : side.Texts) VtWriteStrU(AStream, text);
  }
  VtWriteByte(AStream, Level);
  VtWriteByte(AStream, static_cast<std::uint8_t>(Undecided));
}

// ---------------------------------------------------------------------------
// TDirMetaImageList

bool TDirMetaImageList::Find(std::int32_t Index, const std::array<std::uint8_t, 4>& Flags, int& Position) const
{
  // The list is sorted by Index, then by Flags. On a miss, Position is the place where the image
  // belongs, ready for Insert.
  const auto key = std::tie(Index, Flags);
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), key, [](const TDirMetaImage& Item, const auto& Key) {
    return std::tie(Item.Index, Item.Flags) < Key;
  });
  Position = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Index == Index && it->Flags == Flags;
}

// Position has to come from a Find that missed, with no insertion since. Anywhere else the order
// breaks and the binary search overlooks images.
void TDirMetaImageList::Insert(int Position, const TDirMetaImage& Image)
{
  FItems.insert(FItems.begin() + Position, Image);
}

// ---------------------------------------------------------------------------
// Building

// One build of a folder meta report, on the main thread.
class TDirMetaBuilder {
public:
  // Keeps references only, so the state, the meta report and the session must outlive the builder.
  // Report may be null: then no cancel is checked and image codes are -1.
  TDirMetaBuilder(TDirReportState& State, TDvReport* Report, TMetaReport& Meta, TDirSession& Session)
      : FState(State), FReport(Report), FMeta(Meta), FTree(Session.Tree())
  {}

  // Starts the CRC and version jobs of the shown file rows that lack them.
  void StartColJobs(TJobContext& Context)
  {
    // All jobs are made before the context runs. The caller has to wait for them before BuildRows,
    // which only reads the values.
    FillR(FTree.Root(), Context);
    Context.Run();
  }

  void BuildRows(TJobContext* LogContext)
  {
    FLogContext = LogContext;
    // Top rows get empty prefixes, so line images begin with their children. Only expanded folders
    // are entered, so the report shows the tree as it stands open.
    for (PVtNode node = FirstShownChild(FTree.Root()); node; node = NextShown(node)) {
      Build(node, {}, {});
      if (FTree.GetIsFolder(node) && TDirTree::Expanded(node)) BuildR(node, {}, {});
    }
  }

private:
  bool Shown(PVtNode Node) const
  {
    // Rows removed by the file filters stay out in any case. The display filter is the one of the
    // report state, and rows for which the tree has it suppressed are shown regardless.
    return !FTree.IsCompletelyFileFiltered(Node) &&
           (FTree.GetDisplayFilterSuppressed(Node) || FTree.MatchesDisplayFilter(Node, FState.DisplayFilter()));
  }
  PVtNode FirstShownChild(PVtNode Parent) const
  {
    for (int i = 0; i < TDirTree::ChildCount(Parent); ++i)
      if (PVtNode child = TDirTree::Child(Parent, i); Shown(child)) return child;
    return nullptr;
  }
  PVtNode NextShown(PVtNode Node) const
  {
    for (PVtNode next = TDirTree::NextSibling(true, Node); next; next = TDirTree::NextSibling(true, next))
      if (Shown(next)) return next;
    return nullptr;
  }

  // Makes jobs only for values still gaNotAvailable, so what an entry already knows is not read
  // again. A file row can give up to four: CRC and version on each side. Folder rows give none
  // themselves but are entered, expanded or not.
  void FillR(PVtNode Parent, TJobContext& Context)
  {
    for (PVtNode node = FirstShownChild(Parent); node; node = NextShown(node)) {
      if (FTree.GetIsFolder(node)) {
        FillR(node, Context);
        continue;
      }
      for (const TDirSide side : {dsLeft, dsRight}) {
        IVfsEntry* entry = FTree.GetEntry(node, side);
        if (!entry || !entry->IsFile()) continue;
        std::uint32_t crc;
        TVfsVersion version;
        if (FState.Cols().Contains(colCRC) && entry->GetCRC32(crc) == gaNotAvailable)
          Context.MakeJob<TVfsGetCRC32Job>(entry);
        if (FState.Cols().Contains(colVersion) && entry->GetExeVersion(version) == gaNotAvailable)
          Context.MakeJob<TVfsGetExeVersionJob>(entry);
      }
    }
  }

  // Each side has its own tree lines, since a row may exist on one side only. A prefix holds one
  // cue for each ancestor below the top row, then the row's own.
  void BuildR(PVtNode Parent, const std::string& LeftPrefix, const std::string& RightPrefix)
  {
    // Collected first because a row's line depends on the rows after it. Hidden rows are left out,
    // so no line leads to a row the report lacks.
    std::vector<PVtNode> shown;
    for (PVtNode node = FirstShownChild(Parent); node; node = NextShown(node)) shown.push_back(node);
    // Per shown child and side: whether a later shown sibling has an entry there.
    std::vector<std::array<bool, 2>> later(shown.size());
    // Runs from the last child to the second, each telling the one before it. The last keeps
    // false, and with fewer than two children the body does not run.
    for (std::size_t i = shown.size(); i-- > 1;)
      for (const TDirSide side : {dsLeft, dsRight})
        later[i - 1][side] = later[i][side] || FTree.GetEntry(shown[i], side) != nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      PVtNode node = shown[i];
      // Two stands for an entry on this side, one for a later sibling there. If the first and
      // third of three children exist on the left, the left codes are 3, 1 and 2, which give "+",
      // "|" and "\".
      std::array<int, 2> codes{};
      for (const TDirSide side : {dsLeft, dsRight})
        codes[side] = (FTree.GetEntry(node, side) ? 2 : 0) + (later[i][side] ? 1 : 0);
      Build(node, LeftPrefix + DirLineImageCues[static_cast<std::size_t>(codes[0])],
            RightPrefix + DirLineImageCues[static_cast<std::size_t>(codes[1])]);
      if (FTree.GetIsFolder(node) && TDirTree::Expanded(node)) {
        // For the rows beneath, only the later siblings matter: code 3 continues as "|" and code 2
        // as a blank.
        const auto continued = [](int Code) { return DirLineImageCues[static_cast<std::size_t>(Code & 1)]; };
        BuildR(node, LeftPrefix + continued(codes[0]), RightPrefix + continued(codes[1]));
      }
    }
  }

  static TDirShowCondition ConditionOf(TDirTree& Tree, PVtNode Node)
  {
    using enum TDirShowCondition;
    // Folder rows go by presence alone: one with both entries is showSame even if files beneath it
    // differ.
    if (Tree.GetIsFolder(Node)) {
      if (!Tree.GetEntry(Node, dsRight)) return showLeftAdded;
      if (!Tree.GetEntry(Node, dsLeft)) return showRightAdded;
      return showSame;
    }
    switch (Tree.GetStatus(Node)) {
      case dcsLeftChanged: return showLeftChanged;
      case dcsRightChanged: return showRightChanged;
      case dcsLeftAdded: case dcsLeftUnbuiltAdded: return showLeftAdded;
      case dcsRightAdded: case dcsRightUnbuiltAdded: return showRightAdded;
      case dcsConflict: return showConflict;
      // Takes in dcsUnknown too, so showSame alone does not prove equality; Undecided tells such
      // rows apart.
      default: return showSame;
    }
  }

  // A file row still undecided after the comparison: not compared, or its
  // comparison failed (never "same").
  static TDirMetaUndecided UndecidedOf(TDirTree& Tree, PVtNode Node)
  {
    if (Tree.GetIsFolder(Node) || Tree.GetStatus(Node) != dcsUnknown) return dmuNone;
    return Tree.Work().GetJobFailed(Node) ? dmuError : dmuUnknown;
  }

  void Build(PVtNode Node, const std::string& LeftPrefix, const std::string& RightPrefix)
  {
    if (FReport) FReport->CheckForCancel();
    auto item = std::make_unique<TDirMetaItem>();
    item->IsLeaf = TDirTree::IsLeaf(Node);
    item->Built = item->IsLeaf || FTree.GetFlag(Node, dirFlagBuilt);
    item->IsFolder = FTree.GetIsFolder(Node);
    // The level is saved as one byte: 300 is kept as 255 and does not wrap round to 44.
    item->Level = static_cast<std::uint8_t>(std::clamp(TDirTree::Level(Node), 0, 255));
    item->ShowCondition = ConditionOf(FTree, Node);
    item->Undecided = UndecidedOf(FTree, Node);
    item->ContentImage = ContentImageCode(Node);
    // Set even for a side without an entry, because the line to a later sibling still passes
    // through it. Texts and folder image keep their defaults there.
    item->Sides[0].Prefix = LeftPrefix;
    item->Sides[1].Prefix = RightPrefix;
    for (const TDirSide side : {dsLeft, dsRight}) {
      IVfsEntry* entry = FTree.GetEntry(Node, side);
      if (!entry) continue;
      TDirMetaItem::TSide& s = item->Sides[side];
      s.FolderImage = FolderImageCode(Node, side, entry);
      FillTexts(Node, side, entry, s.Texts);
    }
    // The meta report owns the item from here. A folder is added before its children, so the rows
    // stand in reading order.
    FMeta.Add(std::move(item));
  }

  void FillTexts(PVtNode Node, TDirSide Side, IVfsEntry* Entry, std::array<std::string, DirMetaSlotCount>& Texts)
  {
    const TDirCols cols = FState.Cols();
    const bool file = Entry->IsFile();
    Texts[dmsAttrSuffix] = EntryNameAttrStr(Entry);
    Texts[dmsSpec] = Entry->Spec();
    Texts[dmsName] = VtUtf8Escaped(Entry->Name());
    // Rows of a flattened tree come from many folders, so the path is needed to tell equal names
    // apart.
    if (FTree.GetFlattened()) Texts[dmsPath] = VtUtf8Escaped(FTree.GetPath(Node, Side));
    if (cols.Contains(colVcsStatus)) Texts[DirMetaSlotOf(colVcsStatus)] = VcsStatusToStr(Entry->VcsStatus());
    if (cols.Contains(colVcsVersion)) Texts[DirMetaSlotOf(colVcsVersion)] = VtUtf8Escaped(Entry->VcsVersion());
    if (cols.Contains(colVersion) && file) {
      TVfsVersion version;
      // A value that is still missing or failed after the column jobs leaves the cell empty and
      // goes to the log.
      if (Entry->GetExeVersion(version) == gaValid)
        Texts[DirMetaSlotOf(colVersion)] = VersionToStr(version);
      else
        LogUnreadable(Entry, SVersionUnreadable, FVersionLogged);
    }
    if (cols.Contains(colSize)) {
      const std::int64_t size = Entry->Size();
      if (size >= 0) Texts[DirMetaSlotOf(colSize)] = VtIntToFormattedStr(size);
    }
    if (cols.Contains(colCRC) && file) {
      std::uint32_t crc;
      if (Entry->GetCRC32(crc) == gaValid) {
        // Room for eight hexadecimal digits and the closing zero; 0x1A2B becomes "00001A2B".
        char text[9];
        std::snprintf(text, sizeof text, "%08X", crc);
        Texts[DirMetaSlotOf(colCRC)] = text;
      } else {
        LogUnreadable(Entry, SCRCUnreadable, FCRCLogged);
      }
    }
    if (cols.Contains(colModified)) Texts[DirMetaSlotOf(colModified)] = VfsLastModifiedToStr(Entry, dsShortDate);
    // The one attributes column shows either the Unix mode or the DOS attributes. Owner and group
    // stay empty without Unix attributes.
    const bool unix = HasUnixAttrs(Entry);
    if (cols.Contains(colAttributes))
      Texts[DirMetaSlotOf(colAttributes)] =
          unix ? UnixModeToStr(Entry->UnixMode()) : VtDOSAttrToStr(static_cast<std::uint32_t>(Entry->DosAttr()));
    if (cols.Contains(colUnixOwner) && unix) Texts[DirMetaSlotOf(colUnixOwner)] = VtUtf8Escaped(UnixOwnerToStr(Entry->UnixOwner()));
    if (cols.Contains(colUnixGroup) && unix) Texts[DirMetaSlotOf(colUnixGroup)] = VtUtf8Escaped(UnixGroupToStr(Entry->UnixGroup()));
  }

  // An empty cell is never taken for "no value": each entry whose value
  // could not be read is logged once.
  void LogUnreadable(IVfsEntry* Entry, const TVtResourceString& Text, std::set<IVfsEntry*>& Logged)
  {
    // The insertion fails for an entry seen before. CRC and version have separate sets, so one
    // entry can be logged once for each.
    if (!Logged.insert(Entry).second || !FLogContext) return;
    FLogContext->Log(Format(VtLoadResString(Text), {VtUtf8Escaped(Entry->LogSpec())}), lmtWarning);
  }

  // Returns the code of an image added earlier with the same Index and Flags. The other arguments
  // count only the first time, so whatever changes the look must be part of that key.
  std::int32_t AddImage(std::int32_t Index, const std::array<std::uint8_t, 4>& Flags, const std::string& Name,
                        const std::string& Cue, const std::string& Bitmap, const std::string& Grey)
  {
    int position;
    if (FImages.Find(Index, Flags, position)) return FImages.Items(position).Code;
    const std::int32_t code = FReport ? FReport->AddUserImage(Name, Cue, Bitmap, Grey, false) : -1;
    FImages.Insert(position, {code, Index, Flags});
    return code;
  }

  std::int32_t FolderImageCode(PVtNode Node, TDirSide Side, IVfsEntry* Entry)
  {
    IDirReportImages* images = FState.Images();
    // The code -1 stands for no image: without an image source, for a leaf row, or when the tree
    // gives a negative index.
    if (!images || TDirTree::IsLeaf(Node)) return -1;
    const std::int32_t index = FTree.GetImageIndex(Node, Side);
    if (index < 0) return -1;
    const bool expanded = TDirTree::Expanded(Node);
    const bool link = Entry->IsLink();
    const bool container = Entry->IsFile() && Entry->IsContainer();
    const bool openError = FTree.GetOpenError(Node, Side);
    // An expanded folder's index is one above the closed one: 277 takes the base name of 276, and
    // with a container the full name is "DirDiffZipExpanded".
    std::string name = DirFolderImageBaseName(expanded ? index - 1 : index);
    if (container) name += "Zip";
    if (link) name += "Link";
    if (openError) name += "Error";
    if (expanded) name += "Expanded";
    const std::string bitmap = images->MainImage(index, container, link, openError);
    // A "DirSame" image serves as its own grey form. The others use the hollow folder, 12 or 13
    // when expanded, with the same container, link and error marks.
    const std::string grey = name.starts_with("DirSame") ? bitmap
                                                         : images->MainImage(expanded ? 13 : 12, container, link, openError);
    // The first flag keeps folder images apart from content images, which share FImages and could
    // have the same index. The expanded state needs no flag, as it already changes the index.
    return AddImage(index, {0, link, container, openError}, name, "<DIR>", bitmap, grey);
  }

  std::int32_t ContentImageCode(PVtNode Node)
  {
    IDirReportImages* images = FState.Images();
    if (!images) return -1;
    const int index = ImgFileCompareStatus(FTree.GetContentCompareStatus(Node, fsCenter));
    if (index < 0) return -1;
    return AddImage(index, {1, 0, 0, 0}, DirContentImageName(index), "<CC>", images->ContentImage(index), {});
  }

  TDirReportState& FState;
  TDvReport* FReport;
  TMetaReport& FMeta;
  TDirTree& FTree;
  TDirMetaImageList FImages;
  TJobContext* FLogContext = nullptr;
  std::set<IVfsEntry*> FCRCLogged;
  std::set<IVfsEntry*> FVersionLogged;
};

// ---------------------------------------------------------------------------
// TDirReportState

constinit const TSessionReportStateClassRec TDirReportState::ClassRec{
    VtClassRecInit<TDirReportState>("TDirReportState", [] {
      return VtProps(VtProp<&TDirReportState::Compound, &TDirReportState::SetCompound>("Compound").Default(false));
    }),
    &TDirCompareSession::ClassRec};

TDirReportState::TDirReportState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Holds default colours when there is no ColorsManager. As colors points to it, it has to live
  // until the constructor ends.
  std::unique_ptr<TDirColors> defaults;
  const TDirColors* colors = nullptr;
  if (ColorsManager) {
    colors = &GetDirColors();
  } else {
    defaults = std::make_unique<TDirColors>();
    colors = defaults.get();
  }
  // The position here is the index in FRowStyles, so the order must fit the code that picks a
  // row's style. Each set gets dcReport added below.
  const TDirColorConditions conditions[] = {{}, {dcConflict}, {dcLeftMod}, {dcOlder}, {dcLeftAdd}, {dcSame}};
  for (std::size_t i = 0; i < FRowStyles.size(); ++i) {
    TDirColorConditions c = conditions[i];
    c.Include(dcReport);
    FRowStyles[i] = {colors->GetFGColor(c), colors->GetBGColor(c), colors->FontDef().Style};
  }
  FInfoTextColor = colors->GetFGColor({dcFolderInfo});
}

void TDirReportState::SessionInit(TSession& Session)
{
  TSessionReportState::SessionInit(Session);
  auto* dir = dynamic_cast<TDirSession*>(&Session);
  if (!dir) return;
  TDirCols cols;
  // Relies on these columns being consecutive in TDirCol. Name, extension and path come before the
  // range and the merge columns after it, so their visibility is not asked.
  for (int col = colVcsStatus; col <= colUnixGroup; ++col)
    if (dir->GetState().GetColVisible(static_cast<TDirCol>(col))) cols.Include(static_cast<TDirCol>(col));
  SetCols(cols);
  SetDisplayFilter(dir->GetState().DisplayFilter());
  if (TDirFilters* filters = dir->GetFilters()) {
    FNameFilterText = filters->GetNameFilter();
    FOtherFiltersText = filters->OtherFilters().ToStr();
  }
}

void TDirReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TSessionReportState::BuildMetaReport(Report, Meta, Session);
  // Escaped after the base call, so that the specs it leaves are the ones converted; they may hold
  // bytes that are not UTF-8.
  Meta.LeftSpec = VtUtf8Escaped(Meta.LeftSpec);
  Meta.RightSpec = VtUtf8Escaped(Meta.RightSpec);
  auto& dir = dynamic_cast<TDirSession&>(Session);
  auto* report = dynamic_cast<TDvReport*>(Report);
  // Without a TDvReport the work runs on the calling thread, which then has to be the main thread,
  // as the builder works on the tree.
  const auto onMain = [report](const std::function<void()>& Proc) {
    if (report)
      report->RunOnMainThread(Proc);
    else
      Proc();
  };
  TDirMetaBuilder builder(*this, report, Meta, dir);
  // The column jobs' context, whose log is the session's.
  std::unique_ptr<TJobContext> context;
  // Frees the context on the main thread, where it was made, also when an exception ends the
  // build. Being declared after context, the guard runs before that pointer is destroyed and
  // leaves it empty.
  const auto freeContext = VtOnScopeExit([&] {
    if (context) VtSynchronize([&] { context.reset(); });
  });
  // Other columns need no reading ahead, so without these two there is no context and nothing is
  // logged. The jobs are started through onMain but waited for outside it, and only then are the
  // rows made from the results.
  if (FCols.Contains(colCRC) || FCols.Contains(colVersion)) {
    onMain([&] {
      context = std::make_unique<TJobContext>(dir.ViewOwner());
      builder.StartColJobs(*context);
    });
    // What could not be read shows no text (and is logged while the rows are made).
    context->WaitForBad();
  }
  onMain([&] {
    // Noted in the same step as the rows, so it agrees with whether FillTexts gave them paths.
    FFlattened = dir.Tree().GetFlattened();
    builder.BuildRows(context.get());
  });
}

std::string TDirReportState::GetDisplayFilterName(const TSession* /*Session*/) const
{
  return DirDisplayFilterName(FDisplayFilter);
}

void TDirReportState::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TSessionReportState::PropChangingEx(Path, AChanging);
  // Acts once the change is done, and only when the path is the column set itself. Rows hold texts
  // just for the columns they were built with, so another choice of columns makes the meta report
  // out of date.
  if (!AChanging && Path.size() == 1 && Path[0] == ipCols) MetaChanged();
}

namespace {
const TMetaItemClassRegistration<TDirMetaItem> DirMetaItemRegistration("TDirMetaItem");
const TPrefsClassRegistration<TDirReportState> DirReportStateRegistration(GetStateClasses());
}  // namespace
