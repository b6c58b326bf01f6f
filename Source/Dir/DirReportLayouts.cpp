/*
 * Turns the rows of a built folder report into output: side-by-side tables, per-condition summary
 * lists, or nested XML and raw elements. The layouters share one base that fixes the column list
 * from the state when it is constructed; the table layouters then add their cells from that list,
 * so columns cannot change afterwards. Rendering reuses one header row and one body row, which are
 * cleared, filled and rendered again for each line. Rows are borrowed from the meta report by
 * index and released after use. In compound HTML reports, the side-by-side layout also runs a
 * child report per leaf row and links to the file it saves.
 */
#include "DirReportLayouts.h"

#include "DirSession.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvReportPrint.h"
#include "DvReportRenderers.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtTime.h"
#include "VtXML.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr TVtResourceString SDirLayMode{"dirreportlayouts.smode", "Mode:"};
constexpr TVtResourceString SDirLayIgnoringUnimportant{"dirreportlayouts.signoringunimportant",
                                                       "Ignoring Unimportant"};
constexpr TVtResourceString SDirLayFilters{"dirreportlayouts.sfilters", "Filters:"};
constexpr TVtResourceString SDirLayUnscanned{"dirreportlayouts.sunscanned", "Unscanned Folders"};
// The %s takes the section title when RenderHeaders repeats a section's header on a later page.
constexpr TVtResourceString SDirLayContinued{"dirreportlayouts.scontinued", "%s (continued)"};
// The summary uses this shorter caption in place of DirColCaption, as its attribute column is
// narrow (0.4).
constexpr TVtResourceString SDirLayAttr{"dirreportlayouts.sattr", "Attr"};
// The text colour of undecided rows: red (colours are 0xBBGGRR).
constexpr TColor DirUndecidedTextColor = 0x0000FF;
constexpr TVtResourceString SDirLayNotCompared{"dirreportlayouts.snotcompared", "Files Not Compared"};

// An empty result means the condition has no section of its own: the summary's RenderBody skips
// such a condition even when the display filter contains it.
std::string SectionTitle(TDirShowCondition Condition)
{
  static constexpr TVtResourceString Titles[] = {
      {"dirreportlayouts.ssamefiles", "Same Files"},
      {"dirreportlayouts.sleftorphanfiles", "Left Orphan Files"},
      {"dirreportlayouts.srightorphanfiles", "Right Orphan Files"},
      {"dirreportlayouts.sleftnewerfiles", "Left Newer Files"},
      {"dirreportlayouts.srightnewerfiles", "Right Newer Files"},
      {"dirreportlayouts.sdifferencefiles", "Difference Files"},
  };
  using enum TDirShowCondition;
  switch (Condition) {
    case showSame: return VtLoadResString(Titles[0]);
    case showLeftAdded: return VtLoadResString(Titles[1]);
    case showRightAdded: return VtLoadResString(Titles[2]);
    case showLeftChanged: return VtLoadResString(Titles[3]);
    case showRightChanged: return VtLoadResString(Titles[4]);
    case showConflict: return VtLoadResString(Titles[5]);
    default: return {};
  }
}

// The XML status and raw condition names; an undecided row's name its own.
std::string XMLStatusName(const TDirMetaItem& Item)
{
  // The undecided state is tested before the condition, because for such a row ShowCondition says
  // nothing about the files and would be written as a real comparison result.
  if (Item.Undecided != dmuNone) return Item.Undecided == dmuError ? "error" : "unknown";
  using enum TDirShowCondition;
  switch (Item.ShowCondition) {
    case showSame: return "same";
    case showLeftAdded: return "ltonly";
    case showRightAdded: return "rtonly";
    case showLeftChanged: return "ltnewer";
    case showRightChanged: return "rtnewer";
    case showConflict: return "diff";
    default: return {};
  }
}

// Conditions with an empty name here are left out of the raw report's DisplayFilter list.
// Undecided rows must be handled by the caller, since this function sees just the condition.
std::string RawConditionName(TDirShowCondition Condition)
{
  using enum TDirShowCondition;
  switch (Condition) {
    case showSame: return "Same";
    case showLeftAdded: return "LeftOrphan";
    case showRightAdded: return "RightOrphan";
    case showLeftChanged: return "LeftNewer";
    case showRightChanged: return "RightNewer";
    case showConflict: return "Differences";
    default: return {};
  }
}

// The XML and raw names of a column: "name", "path", then the detail columns.
std::string XMLColumnName(TDirCol Col)
{
  // These strings become element names in the output, so they have to stay valid XML names and are
  // not translated.
  switch (Col) {
    case colName: return "name";
    case colPath: return "path";
    case colVcsStatus: return "status";
    case colVcsVersion: return "revision";
    case colVersion: return "version";
    case colSize: return "size";
    case colCRC: return "crc";
    case colModified: return "modified";
    case colAttributes: return "attr";
    case colUnixOwner: return "owner";
    case colUnixGroup: return "group";
    default: return {};
  }
}

std::string RawColumnName(TDirCol Col)
{
  switch (Col) {
    case colName: return "ColName";
    case colPath: return "ColPath";
    case colVcsStatus: return "ColStatus";
    case colVcsVersion: return "ColRevision";
    case colVersion: return "ColVersion";
    case colSize: return "ColSize";
    case colCRC: return "ColCRC";
    case colModified: return "ColModified";
    case colAttributes: return "ColAttr";
    case colUnixOwner: return "ColOwner";
    case colUnixGroup: return "ColGroup";
    default: return {};
  }
}

// Width of a column on one side. A result of 0, as for the name column, makes the callers set the
// last argument of AddHeaderCell and AddBodyCell to true instead of giving a width. Two sets of
// columns share the page here, hence the narrower size column in portrait (0.65 against 0.8).
double SideBySideWidth(TDirCol Col, bool Portrait)
{
  switch (Col) {
    case colPath: case colModified: return 1.3;
    case colVcsStatus: case colVcsVersion: case colVersion: case colUnixOwner: case colUnixGroup: return 0.6;
    case colSize: return Portrait ? 0.65 : 0.8;
    case colCRC: return 0.7;
    case colAttributes: return 0.3;
    default: return 0;
  }
}

// As SideBySideWidth, with 0 again marking the name column, but for one set of columns per row, so
// the orientation plays no part.
double SummaryWidth(TDirCol Col)
{
  switch (Col) {
    case colPath: case colModified: return 1.3;
    case colVcsStatus: case colVcsVersion: case colVersion: case colSize: case colUnixOwner: case colUnixGroup:
      return 0.65;
    case colCRC: return 0.6;
    case colAttributes: return 0.4;
    default: return 0;
  }
}

// Conditions where both files exist and their details can differ. The summary gives these a second
// line for the right side; same files get the left line alone, and orphans have just one side to
// show.
constexpr TDirShowCondition BothSides[] = {TDirShowCondition::showLeftChanged, TDirShowCondition::showRightChanged,
                                           TDirShowCondition::showConflict};
bool IsBothSides(TDirShowCondition Condition)
{
  return std::find(std::begin(BothSides), std::end(BothSides), Condition) != std::end(BothSides);
}

}  // namespace

// The style of one side's cells. Folders are tested first and keep the default kind whatever their
// condition. For an orphan the empty side stays default, and for a changed pair the two sides get
// opposite kinds: showLeftChanged gives newer for side 0 and older for side 1.
std::int32_t DirSideCellKind(const TDirMetaItem& Item, int Side)
{
  if (Item.IsFolder) return DirCellDefault;
  if (Item.Undecided != dmuNone) return DirCellUndecided;
  using enum TDirShowCondition;
  switch (Item.ShowCondition) {
    case showSame: return DirCellSame;
    case showLeftAdded: return Side == 0 ? DirCellOrphan : DirCellDefault;
    case showRightAdded: return Side == 0 ? DirCellDefault : DirCellOrphan;
    case showLeftChanged: return Side == 0 ? DirCellNewer : DirCellOlder;
    case showRightChanged: return Side == 0 ? DirCellOlder : DirCellNewer;
    case showConflict: return DirCellDiff;
    default: return DirCellDefault;
  }
}

// ---------------------------------------------------------------------------
// TDirLayouter

TDirLayouter::TDirLayouter(TReportState& AState) : TDirBaseLayouter(AState)
{
  // A copy of the state's columns, so the additions below do not alter the state. The name is
  // added even if it was not selected, and the path for flattened trees. The loop collects them in
  // TDirCol order, which puts colName (value 0, as its slot is 2) at position 0.
  TDirCols cols = GetState().Cols();
  cols.Include(colName);
  if (GetState().Flattened()) cols.Include(colPath);
  for (int col = 0; col < DirColCount; ++col)
    if (cols.Contains(static_cast<TDirCol>(col))) FColumns.push_back(static_cast<TDirCol>(col));
}

bool TDirLayouter::HasColumn(TDirCol Col) const
{
  return std::find(FColumns.begin(), FColumns.end(), Col) != FColumns.end();
}

// False while there is no report, so callers can go on to use Report() once this has returned
// true.
bool TDirLayouter::OutputIsHTML() const { return Report() && Report()->GetHTMLRenderer(); }

// In mono the palette is ignored and bold is the sole distinction: differences, newer, orphan and
// undecided cells are bold, the others keep the base style. In colour the styles come from the
// state, except for undecided cells, whose red is fixed here.
TVtColorStyle TDirLayouter::CellColorStyles(std::int32_t Kind, bool Mono) const
{
  const TVtColorStyle base = TDirBaseLayouter::CellColorStyles(Kind, Mono);
  const TVtColorStyle bold{clBlack, clWhite, fssBold};
  const TDirReportState& state = GetState();
  switch (Kind) {
    case DirCellDefault: return Mono ? base : state.RowStyle(TDirReportState::rsDefault);
    case DirCellDiff: return Mono ? bold : state.RowStyle(TDirReportState::rsDiff);
    case DirCellNewer: return Mono ? bold : state.RowStyle(TDirReportState::rsNewer);
    case DirCellOlder: return Mono ? base : state.RowStyle(TDirReportState::rsOlder);
    case DirCellOrphan: return Mono ? bold : state.RowStyle(TDirReportState::rsOrphan);
    case DirCellSame: return Mono ? base : state.RowStyle(TDirReportState::rsSame);
    case DirCellUndecided: return Mono ? bold : TVtColorStyle{DirUndecidedTextColor, clWhite, fssBold};
    default: return base;
  }
}

// Names for the kinds this layouter adds, plus its own header name; other kinds fall through to
// the base. A new cell kind needs an entry here as well as in CellColorStyles and
// HTMLStylesheetBuild.
std::string TDirLayouter::HTMLCellNames(std::int32_t Kind) const
{
  switch (Kind) {
    case CellKindHeader: return "DirItemHeader";
    case DirCellDefault: return "DirItemDefault";
    case DirCellDiff: return "DirItemDiff";
    case DirCellNewer: return "DirItemNewer";
    case DirCellOlder: return "DirItemOlder";
    case DirCellOrphan: return "DirItemOrphan";
    case DirCellSame: return "DirItemSame";
    case DirCellUndecided: return "DirItemUndecided";
    default: return TDirBaseLayouter::HTMLCellNames(Kind);
  }
}

std::string TDirLayouter::HTMLSegNames(std::int32_t Kind) const
{
  return Kind == DirSegInfo ? "DirSegInfo" : TDirBaseLayouter::HTMLSegNames(Kind);
}

TVtColorStyle TDirLayouter::SegColorStyles(std::int32_t Kind, bool Mono) const
{
  // Only the text colour is replaced, so the rest of the base segment style is kept; in mono the
  // segment looks as the base has it.
  TVtColorStyle style = TDirBaseLayouter::SegColorStyles(Kind, Mono);
  if (Kind == DirSegInfo && !Mono) style.TextColor = GetState().InfoTextColor();
  return style;
}

// The base's lines come first, then the table rules, then one entry per cell and segment kind.
// Bold and red repeat in CSS what CellColorStyles gives other outputs, so a change to one usually
// needs the other.
void TDirLayouter::HTMLStylesheetBuild(std::vector<std::string>& Lines)
{
  TDirBaseLayouter::HTMLStylesheetBuild(Lines);
  Lines.push_back("table.dc { border-top: 1px solid Black; border-left: 1px solid Black; width: 100%; "
                  "font-family: sans-serif; font-size: 10pt; }");
  Lines.push_back("table.dc tr.SectionBegin td { border-bottom: 1px solid Silver; }");
  Lines.push_back("table.dc tr.SectionMiddle td { border-bottom: 1px solid Silver; }");
  HTMLCellBuild(CellKindHeader, Lines, "", "background-color: #E7E7E7; padding-top: 8px; ");
  HTMLCellBuild(DirCellDefault, Lines, "", "");
  HTMLCellBuild(DirCellDiff, Lines, "font-weight: bold; ", "");
  HTMLCellBuild(DirCellNewer, Lines, "font-weight: bold; ", "");
  HTMLCellBuild(DirCellOlder, Lines, "color: Gray; ", "");
  HTMLCellBuild(DirCellOrphan, Lines, "font-weight: bold; ", "");
  HTMLCellBuild(DirCellSame, Lines, "", "");
  HTMLCellBuild(DirCellUndecided, Lines, "color: Red; font-weight: bold; ", "");
  HTMLSegBuild(DirSegInfo, Lines, "color: Silver; ");
}

void TDirLayouter::HTMLStylesheetReplace(std::string& Line)
{
  TDirBaseLayouter::HTMLStylesheetReplace(Line);
  // The loop relies on the cell kinds from DirCellDefault to DirCellUndecided being consecutive; a
  // kind numbered outside that range would not be replaced.
  for (std::int32_t kind = DirCellDefault; kind <= DirCellUndecided; ++kind) HTMLCellReplace(kind, Line);
  HTMLSegReplace(DirSegInfo, Line);
}

// Writes the text lines above the table for both the side-by-side and the summary layout. The XML
// and raw layouts override it without calling it, because free text would break their markup.
void TDirLayouter::RenderHeader()
{
  TDirBaseLayouter::RenderHeader();
  const TDirReportState& state = GetState();
  RenderLine("");
  RenderLine(VtLoadResString(SDirLayMode) + "  " + state.GetDisplayFilterName(nullptr));
  if (state.InsigIgnored()) RenderLine(VtLoadResString(SDirLayIgnoringUnimportant));
  // "*.*" counts as no name filter and prints nothing. The name filter and the other filters each
  // get a line under the same caption.
  if (state.NameFilterText() != "*.*")
    RenderLine(VtLoadResString(SDirLayFilters) + "  " + state.NameFilterText());
  if (!state.OtherFiltersText().empty())
    RenderLine(VtLoadResString(SDirLayFilters) + "  " + state.OtherFiltersText());
  if (Meta()) RenderSpecs(Meta()->LeftSpec, Meta()->RightSpec);
}

// ---------------------------------------------------------------------------
// TDirSideBySideLayouter

TDirSideBySideLayouter::TDirSideBySideLayouter(TReportState& AState) : TDirLayouter(AState)
{
  // The header cells are placed by the order of the calls, the body cells by the explicit
  // CellIndex. Both must give the same arrangement: the left columns, the middle token cell, then
  // the right columns. Each row is normalized after its last cell has been added.
  const bool portrait = State().Orientation() == poPortrait;
  const auto headers = [&] {
    for (const TDirCol col : Columns()) {
      const double width = SideBySideWidth(col, portrait);
      AddHeaderCell(col == colName ? caWrap : caLeft, width, width == 0);
    }
  };
  headers();
  AddHeaderCell(caLeft, 0.3, false);
  headers();
  Normalize(GetFontRow(fHeader));
  for (const int side : {0, 1}) {
    for (std::size_t i = 0; i < Columns().size(); ++i) {
      const TDirCol col = Columns()[i];
      const double width = SideBySideWidth(col, portrait);
      AddBodyCell(col == colSize ? caRight : col == colName ? caWrap : caLeft, width, DirCellDefault,
                  CellIndex(side, i), width == 0);
    }
    if (side == 0) AddBodyCell(caLeft, 0.3, DirCellDefault, TokenIndex(), false);
  }
  Normalize(GetFontRow(fBody));
}

// Maps a side and a position in Columns() to a cell of the row. With three columns and the token
// cell after them, the left side has cells 0 to 2, the token cell is 3 and the right side has 4 to
// 6.
std::int32_t TDirSideBySideLayouter::CellIndex(int Side, std::size_t Column) const
{
  const auto position = static_cast<std::int32_t>(Column);
  return Side == 0 ? position : TokenIndex() + 1 + position;
}

void TDirSideBySideLayouter::RenderHeader()
{
  TDirLayouter::RenderHeader();
  TRenderedRow& header = GetFontRow(fHeader);
  // The row is reused for each header, so without this the captions would be added to those of the
  // previous one. The token cell gets no caption.
  header.ClearSegs();
  for (const int side : {0, 1})
    for (std::size_t i = 0; i < Columns().size(); ++i)
      CellAddSeg(header.GetCells(CellIndex(side, i)), VtStripAmpersand(DirColCaption(Columns()[i])), 0);
  Render(header);
}

// Fills one side's cells of the shared body row, which RenderItem has cleared. An empty name means
// that this side has no entry: the tree-line cues are still drawn so that the lines run on, but
// image, link and details are left out.
void TDirSideBySideLayouter::AddSide(const TDirMetaItem& Item, int Side, const std::string& Link)
{
  TRenderedRow& body = GetFontRow(fBody);
  const TDirMetaItem::TSide& side = Item.Sides[static_cast<std::size_t>(Side)];
  const std::int32_t kind = DirSideCellKind(Item, Side);
  const std::string& name = side.Texts[dmsName];
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    const TDirCol col = Columns()[i];
    TRenderedCell& cell = body.GetCells(CellIndex(Side, i));
    // Set for empty cells too, since the cell still holds the kind of the row rendered before it.
    cell.Kind = kind;
    if (col == colName) {
      std::string text = side.Prefix + name;
      // The read-only suffix stands in for the attributes column, so it is dropped when that
      // column is shown.
      if (!name.empty() && !HasColumn(colAttributes)) text += side.Texts[dmsAttrSuffix];
      CellAddSeg(cell, text, 0);
      // Each character of the prefix stands for one line image. A prefix of two cues before
      // "a.txt" gives a text of seven characters whose first two are line images.
      cell.LineImageCount = static_cast<std::int32_t>(side.Prefix.size());
      cell.ImageIndex = name.empty() ? -1 : side.FolderImage;
      cell.Link = name.empty() ? std::string() : Link;
    } else if (!name.empty()) {
      // Details of a folder use the info segment, which has a colour of its own, to set them apart
      // from those of files.
      CellAddSeg(cell, side.Texts[static_cast<std::size_t>(DirMetaSlotOf(col))], Item.IsFolder ? DirSegInfo : 0);
    }
  }
}

// Renders one row of the tree as one line: left side, token cell, right side. Both sides get the
// same link, because the child report compares the pair.
void TDirSideBySideLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  TDirLayouter::RenderItem(Item, Index);
  const auto& item = dynamic_cast<const TDirMetaItem&>(Item);
  TRenderedRow& body = GetFontRow(fBody);
  body.ClearSegs();
  body.SetTreatmentEx(IsFirst(Index), IsLast(Index), false);
  std::string link;
  // LinkedReport runs a whole comparison and saves a file, so it comes last in the condition and
  // is not called while measuring, which would create the files an extra time.
  if (GetState().Compound() && item.IsLeaf && OutputIsHTML() && !Measuring()) link = LinkedReport(item);
  AddSide(item, 0, link);
  TRenderedCell& token = body.GetCells(TokenIndex());
  token.Kind = DirCellDefault;
  token.ImageIndex = item.ContentImage;
  // Plain text cannot show the content image, so symbols take its place. Undecided is tested
  // first, as the row's condition must not be shown. The arrows point away from the side that has
  // the orphan or newer file: ">>" for the left, "<<" for the right.
  if (OutputIsPlainText() && item.Undecided != dmuNone) {
    CellAddSeg(token, item.Undecided == dmuError ? "!!" : "??", 0);
  } else if (OutputIsPlainText() && !item.IsFolder) {
    using enum TDirShowCondition;
    switch (item.ShowCondition) {
      case showSame: CellAddSeg(token, "=", 0); break;
      case showLeftAdded: case showLeftChanged: CellAddSeg(token, ">>", 0); break;
      case showRightAdded: case showRightChanged: CellAddSeg(token, "<<", 0); break;
      case showConflict: CellAddSeg(token, "<>", 0); break;
      default: break;
    }
  }
  AddSide(item, 1, link);
  Render(body);
}

// ---------------------------------------------------------------------------
// Compound reports

namespace {

// A function-local static is constructed on first use, in a thread-safe way, so the lock does not
// depend on the order in which static objects are initialised.
std::mutex& CompoundNameLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace

// Reserves a new, empty file in Folder and returns its name without the folder. O_CREAT with
// O_EXCL tests and creates in one step, so two reports cannot obtain the same name. If the name
// exists, NextName is asked again; it must sooner or later give a new one, or the loop does not
// end. Other errors are raised.
std::string DirCompoundCreateFile(const std::string& Folder, const std::function<std::string()>& NextName)
{
  for (;;) {
    const std::string name = "Dir" + NextName() + ".html";
    const int fd = ::open((VtIncludeTrailingPathDelimiter(Folder) + name).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) RaiseLastOSError(errno);
  }
}

// Makes a name from the current time and waits in a loop until it differs from the last one handed
// out. The lock is held throughout, so parallel callers in this process get successive names. A
// name left by another process, or repeated after the clock was set back, is caught by
// DirCompoundCreateFile.
std::string DirCompoundNextName()
{
  static std::string last;
  std::scoped_lock lock(CompoundNameLock());
  std::string name;
  do
    name = FormatDateTime("yyyy-mm-dd_hh-nn-ss-z", VtTimeToDateTime(VtNow()), FormatSettingsEn());
  while (name == last);
  last = name;
  return name;
}

// Compares the row's two files, saves the result as an HTML report in the "DvFiles" folder beside
// this report, and returns the relative link. An empty result means no link: there is no folder
// session or HTML file name, the folder cannot be made, or the file type has no report class.
// Errors after that point, and a cancel, are thrown and so end the outer report too.
std::string TDirSideBySideLayouter::LinkedReport(const TDirMetaItem& Item)
{
  TDvReport* report = Report();
  auto* dir = report ? dynamic_cast<TDirSession*>(report->Session()) : nullptr;
  const THTMLRenderer* html = report ? report->GetHTMLRenderer() : nullptr;
  if (!dir || !html || html->FileName().empty()) return {};
  const std::string folder = VtIncludeTrailingPathDelimiter(VtExtractFileDir(html->FileName())) + "DvFiles";
  if (!VtForceDirs(folder)) return {};

  TFileSessionData data;
  // Slot 1 holds the raw bytes of the spec. The name and path slots may be escaped for display and
  // could not be opened.
  data.Specs[fsLeft] = Item.Text(0, dmsSpec);
  data.Specs[fsRight] = Item.Text(1, dmsSpec);
  // Must come before the next line, which reads the session class from data.
  FileDataNew(data, dir);
  const TSessionReportStateClassRec* stateClass = GetSessionReportStateClass(data.SessionClass);
  if (!stateClass) return {};

  std::unique_ptr<TDvReport> child;
  std::unique_ptr<TVtPersistent> object;
  TFileSession* session = nullptr;
  std::vector<TJobContext*> contexts;
  // Sessions and reports live on the main thread: they are made, started and
  // freed there, also on failure.
  const auto freeChild = VtOnScopeExit([&] {
    // The child report goes first, because it was initialised with the session that object owns.
    VtSynchronize([&] {
      child.reset();
      object.reset();
    });
  });
  report->RunOnMainThread([&] {
    child = std::make_unique<TDvReport>(report->Owner(), *stateClass);
    object = data.SessionClass->Create();
    session = dynamic_cast<TFileSession*>(object.get());
    if (!session) throw EVtAssertionFailed("A compound report needs a file session class");
    // Settings kept by the folder session for this class and pair win over a new session's
    // defaults. The specs are set after this step, so that they replace whatever specs the
    // assigned settings carried.
    if (const TFileSession* settings = dir->GetChildSettings(data.SessionClass, data.Specs))
      session->Assign(*settings);
    else
      session->New(nullptr);
    session->SetSpecs(fsLeft, data.Specs[fsLeft]);
    session->SetSpecs(fsRight, data.Specs[fsRight]);
    child->GetSessionState()->Apply(*session);
    session->SetDir(dir);
    session->ProcessChanges();
    // The contexts are collected once ProcessChanges has run and are waited for outside this
    // block, so the main thread is not held while the files are compared.
    for (int i = 0; i < session->GetJobContextCount(); ++i)
      if (TJobContext* context = session->GetJobContexts(i)) contexts.push_back(context);
  });
  // The comparison has to be finished before child->Init builds the report from the session.
  for (TJobContext* context : contexts) context->WaitFor2();
  report->CheckForCancel();

  std::string name;
  std::string placeholder;  // the reserved name, removed unless the save fills it
  // Runs when the function is left by an exception. The path stays empty until the file has been
  // created, so an earlier failure removes nothing.
  const auto dropPlaceholder = VtOnScopeFail([&] {
    if (!placeholder.empty()) ::unlink(placeholder.c_str());
  });
  std::unique_ptr<TJobContext> saveContext;
  report->RunOnMainThread([&] {
    child->Init(session);
    TReportState& childState = child->State();
    // The child takes its look (wrapping, style and title) from this report, while layout and
    // format are fixed, since the link leads to an HTML page.
    const TReportState& own = State();
    childState.SetBools(TReportState::ipHTMLWrap, own.HTMLWrap());
    childState.SetLayout(0);
    childState.SetOutputFormat(ofHTML);
    childState.SetStyleKind(own.StyleKind());
    childState.SetStrs(TReportState::ipStyleURL, own.StyleURL());
    childState.SetStrs(TReportState::ipTitle, own.Title());
    name = DirCompoundCreateFile(folder, DirCompoundNextName);
    // Set directly after the file is created, so that a failure in any later step removes it.
    placeholder = VtIncludeTrailingPathDelimiter(folder) + name;
    saveContext = std::make_unique<TJobContext>(report->Owner());
    child->SaveToFileJobCreate(saveContext.get(), VtIncludeTrailingPathDelimiter(folder) + name);
    saveContext->Run();
  });
  // Declared last and therefore run first: the save context is freed before a failed file is
  // removed and before the child report and its session go.
  const auto freeContext = VtOnScopeExit([&] { VtSynchronize([&] { saveContext.reset(); }); });
  saveContext->WaitFor2();
  // The job's own captured error tells more and is raised if there is one; the general message
  // covers a save that stopped without it.
  if (saveContext->Status() != jcsSuccess) {
    if (TJob* job = child->Job(); job && job->HasCapturedError()) job->RaiseException();
    throw EVtException("The report of " + data.Specs[fsLeft] + " could not be saved");
  }
  // Relative to the folder of the main HTML file and with a forward slash, so the links still work
  // when the report and its DvFiles folder are moved together.
  return "DvFiles/" + name;
}

// ---------------------------------------------------------------------------
// TDirSummaryLayouter

TDirSummaryLayouter::TDirSummaryLayouter(TReportState& AState) : TDirLayouter(AState)
{
  // One set of columns serves both sides: a right-hand entry is printed on a line of its own under
  // the same headers.
  for (const TDirCol col : Columns()) {
    const double width = SummaryWidth(col);
    AddHeaderCell(col == colName ? caWrap : caLeft, width, width == 0);
  }
  Normalize(GetFontRow(fHeader));
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    const TDirCol col = Columns()[i];
    const double width = SummaryWidth(col);
    AddBodyCell(col == colName ? caWrap : col == colSize ? caRight : caLeft, width, CellKindPlain,
                static_cast<std::int32_t>(i), width == 0);
  }
  Normalize(GetFontRow(fBody));
}

void TDirSummaryLayouter::RenderHeader()
{
  TDirLayouter::RenderHeader();
  // A page that starts in the middle of a section repeats the section's header as continued. The
  // count is not used then, so 0 will do.
  if (InBody() && FInSection) RenderHeaders(0, true);
}

// The name column's header carries the section title: "Left Newer Files (3)" at the start and
// "Left Newer Files (continued)" on later pages. The section is read from FSection and
// FUndecidedSection, which must be set before the call.
void TDirSummaryLayouter::RenderHeaders(std::int32_t Count, bool Continued)
{
  if (!OutputIsHTML()) RenderLine("");
  TRenderedRow& header = GetFontRow(fHeader);
  header.ClearSegs();
  const std::string title = FUndecidedSection ? VtLoadResString(SDirLayNotCompared) : SectionTitle(FSection);
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    const TDirCol col = Columns()[i];
    std::string text;
    if (col == colName)
      text = Continued ? Format(VtLoadResString(SDirLayContinued), {title}) : title + " (" + std::to_string(Count) + ")";
    else
      text = col == colAttributes ? VtLoadResString(SDirLayAttr) : VtStripAmpersand(DirColCaption(col));
    CellAddSeg(header.GetCells(static_cast<std::int32_t>(i)), text, 0);
  }
  Render(header);
}

// The caller supplies the name, since the summary shows the path within the tree and not the row's
// own name, and leaves it empty on the second line of a pair.
void TDirSummaryLayouter::FillRow(const TDirMetaItem& Item, int Side, const std::string& Name)
{
  TRenderedRow& body = GetFontRow(fBody);
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    const TDirCol col = Columns()[i];
    TRenderedCell& cell = body.GetCells(static_cast<std::int32_t>(i));
    CellAddSeg(cell, col == colName ? Name : Item.Text(Side, DirMetaSlotOf(col)), 0);
  }
}

// Works in two passes. The first walks the rows in tree order, rebuilds each file's path and sorts
// the files into groups; the second prints one section per group. The groups keep the index and
// path, not the row, because rows are released after each step and borrowed again for printing.
void TDirSummaryLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  struct TEntry {
    std::string Name;
    std::int32_t Index;
  };
  // Relies on showConflict being the last condition; one added after it would index past the end
  // of groups.
  constexpr int conditionCount = static_cast<int>(TDirShowCondition::showConflict) + 1;
  std::array<std::vector<TEntry>, conditionCount> groups;
  std::vector<TEntry> undecided;  // shown whatever the filter: it let them through
  bool unscanned = false;
  std::string path;
  int depth = 0;
  const TDirShowConditions filter = GetState().DisplayFilter();
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    const auto& item = meta->AddRefAs<TDirMetaItem>(index);
    const auto release = VtOnScopeExit([&] { meta->Release(index, false); });
    // Leaves the folders that this row is no longer in; depth is the number of folders in path.
    // After folder "a" (level 0) and folder "b" (level 1), path is "a/b" and depth 2. A file "y"
    // at level 0 then drops "b" and "a", and its name is just "y". A collapsed folder is dropped
    // in the same way by its next sibling.
    for (; item.Level < depth; --depth) path = VtExtractFileDir(path);
    depth = item.Level + (item.IsFolder ? 1 : 0);
    // A right orphan has no left name, so the right one is used.
    const std::string& own = item.Text(0, dmsName).empty() ? item.Text(1, dmsName) : item.Text(0, dmsName);
    const std::string name = path.empty() ? own : path + "/" + own;
    if (item.IsFolder)
      path = name;
    else if (item.Undecided != dmuNone)
      undecided.push_back({name, index});
    else if (filter.Contains(item.ShowCondition))
      groups[static_cast<std::size_t>(item.ShowCondition)].push_back({name, index});
    if (!item.Built) unscanned = true;
  }

  // With the name as the sole column, the right line of a pair would be blank, so it is not
  // printed.
  const bool details = Columns().size() > 1;
  TRenderedRow& body = GetFontRow(fBody);
  // The conditions' sections, then the undecided files' when there are any.
  for (int c = 0; c <= conditionCount; ++c) {
    const bool undecidedSection = c == conditionCount;
    const auto condition = static_cast<TDirShowCondition>(undecidedSection ? 0 : c);
    // A condition in the filter gets its header even with no files, as "(0)". The undecided
    // section appears just when it has files.
    if (undecidedSection ? undecided.empty() : !filter.Contains(condition) || SectionTitle(condition).empty()) continue;
    const std::vector<TEntry>& group = undecidedSection ? undecided : groups[static_cast<std::size_t>(c)];
    // RenderHeaders reads these fields, and so does RenderHeader when a new page starts while the
    // group is printed.
    FSection = condition;
    FUndecidedSection = undecidedSection;
    FInSection = true;
    RenderHeaders(static_cast<std::int32_t>(group.size()), false);
    // Right orphans are printed from side 1 alone. Changed, conflicting and undecided pairs take
    // two lines: the left with the name, the right beneath it without.
    const bool right = !undecidedSection && condition == TDirShowCondition::showRightAdded;
    const bool second = (undecidedSection || IsBothSides(condition)) && details;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (Report()) Report()->CheckForCancel();
      const bool first = i == 0;
      const bool last = i + 1 == group.size();
      const auto& item = meta->AddRefAs<TDirMetaItem>(group[i].Index);
      const auto release = VtOnScopeExit([&] { meta->Release(group[i].Index, false); });
      body.ClearSegs();
      if (!right) {
        // First and last belong to the lines of the section and not to its files. For two pairs
        // the lines are left 1, right 1, left 2, right 2: the first left line is first and the
        // final right line is last.
        body.SetTreatmentEx(first, last && !second, false);
        FillRow(item, 0, group[i].Name);
        Render(body);
        body.ClearSegs();
      }
      if (right || second) {
        body.SetTreatmentEx(first && right, last, false);
        FillRow(item, 1, right ? group[i].Name : std::string());
        Render(body);
        body.ClearSegs();
      }
    }
  }
  // Cleared before the closing row, so that a page starting there does not repeat the last
  // section's header.
  FInSection = false;
  FUndecidedSection = false;
  // A single title row tells that folders were not scanned and the lists may lack files; the
  // folders are not named.
  if (unscanned) {
    if (!OutputIsHTML()) RenderLine("");
    TRenderedRow& header = GetFontRow(fHeader);
    header.ClearSegs();
    CellAddSeg(header.GetCells(0), VtLoadResString(SDirLayUnscanned), 0);
    Render(header);
  }
}

// ---------------------------------------------------------------------------
// XML and raw

TDirXMLBaseLayouter::TDirXMLBaseLayouter(TReportState& AState) : TDirLayouter(AState) { AddBodyCell(); }

// Printed output is indented by two spaces a level, other output by one tab.
void TDirXMLBaseLayouter::Line(int Level, const std::string& Text)
{
  const std::string indent = OutputIsPrinter() ? std::string(static_cast<std::size_t>(2 * Level), ' ')
                                               : std::string(static_cast<std::size_t>(Level), '\t');
  RenderLine(indent + Text);
}

void TDirXMLBaseLayouter::Open(int Level, const std::string& Tag, const std::string& Attrs)
{
  Line(Level, "<" + Tag + Attrs + ">");
}

void TDirXMLBaseLayouter::Close(int Level, const std::string& Tag) { Line(Level, "</" + Tag + ">"); }

void TDirXMLBaseLayouter::XMLDeclaration()
{
  const std::string charset = Report() ? Report()->GetCharset() : std::string("UTF-8");
  Line(0, "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>");
}

// Nests the flat row list. RenderRow leaves a folder's element open, and it is closed here once a
// row at its level or above follows. Here depth counts the open folders: one at level 0 is opened
// at indent 2 and closed at 2 + 1 - 1 = 2. FolderTag must match the tag that RenderRow opens.
void TDirXMLBaseLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  int depth = -1;
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    const auto& item = meta->AddRefAs<TDirMetaItem>(index);
    const auto release = VtOnScopeExit([&] { meta->Release(index, false); });
    for (; item.Level < depth; --depth) Close(2 + depth - 1, FolderTag());
    depth = item.Level + (item.IsFolder ? 1 : 0);
    RenderRow(item);
  }
  // Closes the folders still open after the last row. Without rows depth is still -1 and nothing
  // is closed.
  for (; depth > 0; --depth) Close(2 + depth - 1, FolderTag());
}

// Empty values are written as "<tag/>", so a reader finds each element even when there is no
// value.
void TDirXMLLayouter::Value(int Level, const std::string& Tag, const std::string& Value)
{
  if (Value.empty())
    Line(Level, "<" + Tag + "/>");
  else
    Line(Level, "<" + Tag + ">" + VtXMLEncode(Value, 0) + "</" + Tag + ">");
}

// The root element opened here stays open across the reports and is closed by RenderMultiFooter.
void TDirXMLLayouter::RenderMultiHeader()
{
  TDirXMLBaseLayouter::RenderMultiHeader();
  XMLDeclaration();
  const TMetaMultiReport* multi = Report() ? Report()->Meta() : nullptr;
  Open(0, "dvreport", " created=\"" + (multi ? multi->Produced : std::string()) + "\"");
}

void TDirXMLLayouter::RenderHeader()
{
  // A later call from within the body must not open the element a second time, since RenderFooter
  // closes it once.
  if (InBody()) return;
  const TDirReportState& state = GetState();
  Open(1, "foldercomp");
  Value(2, "ltpath", Meta() ? Meta()->LeftSpec : std::string());
  Value(2, "rtpath", Meta() ? Meta()->RightSpec : std::string());
  // The mode is written when the filter differs from the first favourite, so a missing element
  // stands for that favourite.
  if (state.DisplayFilter() != DirCompareFavShowConditions[0]) Value(2, "mode", state.GetDisplayFilterName(nullptr));
  if (state.InsigIgnored()) Line(2, "<ignoreunimportant/>");
  if (state.NameFilterText() != "*.*") Value(2, "filters", state.NameFilterText());
  if (!state.OtherFiltersText().empty()) Value(2, "advfilters", state.OtherFiltersText());
}

// The status is an attribute of files alone. A file's element is closed here; a folder's stays
// open for its children, and RenderBody closes it.
void TDirXMLLayouter::RenderRow(const TDirMetaItem& Item)
{
  const int level = 2 + Item.Level;
  const std::string tag = Item.IsFolder ? "foldercomp" : "filecomp";
  Open(level, tag, Item.IsFolder ? std::string() : " status=\"" + XMLStatusName(Item) + "\"");
  for (const int side : {0, 1}) {
    // An orphan has no element for its missing side, whereas other rows write both sides.
    if (Item.ShowCondition == (side == 0 ? TDirShowCondition::showRightAdded : TDirShowCondition::showLeftAdded))
      continue;
    const std::string sideTag = side == 0 ? "lt" : "rt";
    Open(level + 1, sideTag);
    for (const TDirCol col : Columns()) Value(level + 2, XMLColumnName(col), Item.Text(side, DirMetaSlotOf(col)));
    Close(level + 1, sideTag);
  }
  if (!Item.IsFolder) Close(level, tag);
}

void TDirXMLLayouter::RenderFooter()
{
  // Footers undo the headers in reverse: the element is closed before the base's footer is
  // rendered.
  Close(1, "foldercomp");
  TDirXMLBaseLayouter::RenderFooter();
}

void TDirXMLLayouter::RenderMultiFooter()
{
  TDirXMLBaseLayouter::RenderMultiFooter();
  Close(0, "dvreport");
}

// The value goes into an attribute here, so the double quote is passed to the encoder, and an
// empty value is written as Value="".
void TDirRawLayouter::Value(int Level, const std::string& Tag, const std::string& Value)
{
  Line(Level, "<" + Tag + " Value=\"" + VtXMLEncode(Value, '"') + "\"/>");
}

void TDirRawLayouter::RenderMultiHeader()
{
  TDirXMLBaseLayouter::RenderMultiHeader();
  XMLDeclaration();
  Open(0, "DvReport");
  const TMetaMultiReport* multi = Report() ? Report()->Meta() : nullptr;
  Value(1, "Timestamp", multi ? multi->Produced : std::string());
}

void TDirRawLayouter::RenderHeader()
{
  if (InBody()) return;
  const TDirReportState& state = GetState();
  Open(1, "Dir");
  Value(2, "SpecLeft", Meta() ? Meta()->LeftSpec : std::string());
  Value(2, "SpecRight", Meta() ? Meta()->RightSpec : std::string());
  // Lists the filter's named conditions in enum order, such as "Same, Differences". An empty
  // filter is written as "None", to tell it from a missing element, which stands for the first
  // favourite.
  if (state.DisplayFilter() != DirCompareFavShowConditions[0]) {
    std::string names;
    for (int c = 0; c <= static_cast<int>(TDirShowCondition::showConflict); ++c) {
      const auto condition = static_cast<TDirShowCondition>(c);
      if (!state.DisplayFilter().Contains(condition) || RawConditionName(condition).empty()) continue;
      if (!names.empty()) names += ", ";
      names += RawConditionName(condition);
    }
    Value(2, "DisplayFilter", state.DisplayFilter().Empty() ? std::string("None") : names);
  }
  if (state.InsigIgnored()) Value(2, "InsigIgnored", "True");
  if (state.NameFilterText() != "*.*") Value(2, "NameFilter", state.NameFilterText());
  if (!state.OtherFiltersText().empty()) Value(2, "OtherFilters", state.OtherFiltersText());
}

// Differs from the XML row in giving the condition as an element of its own and in writing image
// names. The content image stands between the two sides, as in the side-by-side view.
void TDirRawLayouter::RenderRow(const TDirMetaItem& Item)
{
  const int level = 2 + Item.Level;
  const std::string tag = Item.IsFolder ? "Dir" : "File";
  Open(level, tag);
  if (!Item.IsFolder)
    Value(level + 1, "Condition",
          Item.Undecided == dmuNone ? RawConditionName(Item.ShowCondition)
                                    : Item.Undecided == dmuError ? "Error" : "Unknown");
  const auto side = [&](int Side) {
    const std::string sideTag = Side == 0 ? "Left" : "Right";
    Open(level + 1, sideTag);
    const std::int32_t image = Item.Sides[static_cast<std::size_t>(Side)].FolderImage;
    // Code -1 means no image, and names can be had just from a report, so the element is left out
    // in either case.
    if (image != -1 && Report()) Value(level + 2, "FolderImage", Report()->GetImageNames(image));
    for (const TDirCol col : Columns()) Value(level + 2, RawColumnName(col), Item.Text(Side, DirMetaSlotOf(col)));
    Close(level + 1, sideTag);
  };
  if (Item.ShowCondition != TDirShowCondition::showRightAdded) side(0);
  if (Item.ContentImage != -1 && Report()) Value(level + 1, "ContentImage", Report()->GetImageNames(Item.ContentImage));
  if (Item.ShowCondition != TDirShowCondition::showLeftAdded) side(1);
  if (!Item.IsFolder) Close(level, tag);
}

void TDirRawLayouter::RenderFooter()
{
  Close(1, "Dir");
  TDirXMLBaseLayouter::RenderFooter();
}

void TDirRawLayouter::RenderMultiFooter()
{
  TDirXMLBaseLayouter::RenderMultiFooter();
  Close(0, "DvReport");
}

// ---------------------------------------------------------------------------

TLayouterClass TDirReportState::GetLayouterClass() const
{
  // A layout value not listed here falls back to side by side.
  switch (Layout()) {
    case layoutSummary: return LayouterClassOf<TDirSummaryLayouter>;
    case layoutXML: return LayouterClassOf<TDirXMLLayouter>;
    case layoutRaw: return LayouterClassOf<TDirRawLayouter>;
    default: return LayouterClassOf<TDirSideBySideLayouter>;
  }
}
