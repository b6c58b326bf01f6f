// The commands every folder view offers (TDirBaseView's handlers of
// TDirBaseActions): browsing, expanding and collapsing, opening in new views,
// the desktop's application and file manager, excluding, copying names,
// refreshing, selecting, moving to existing items, Find Filename, suppressing
// filters, the legend and the log.
#include "ViewDirBase.h"

#include "OpBase.h"
#include "UiUtils.h"
#include "ActnDirBase.h"
#include "DirFilters.h"
#include "DirFind.h"
#include "DirReport.h"
#include "DirState.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirFind.h"
#include "DlgDirLegend.h"
#include "DlgJobsCancel.h"
#include "DlgOpPrompts.h"
#include "DlgSession.h"
#include "DlgTip.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvLog.h"
#include "DvViews.h"
#include "OpPrompts.h"
#include "UiMenus.h"
#include "UiSpecCtrls.h"
#include "VfsMain.h"
#include "VtClipboard.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace {

// This order decides which item comes first wherever one is picked or several are dealt out: the
// center comes after both outer sides.
constexpr std::array<TDirSide, 4> DirSidesInOrder{dsLeft, dsRight, dsCenter, dsOutput};
// The output is left out, as the views opened from here take at most three input items.
constexpr std::array<TDirSide, 3> DirInputSides{dsLeft, dsRight, dsCenter};

// The selected existing items of the selected rows, side by side (every row
// of Sides[0] first, then Sides[1], ...), rows in order.
std::vector<IVfsEntry*> SelectedEntriesBySide(TDirTree& Tree, std::span<const TDirSide> Sides)
{
  // With rows A and B both selected on the left and the right, Sides of left and right gives A
  // left, B left, A right, B right. A selected side with no item adds nothing, so positions in the
  // list do not tell the row or the side.
  std::vector<IVfsEntry*> out;
  for (const TDirSide side : Sides) {
    if (!Tree.Supports(side)) continue;
    for (PVtNode row = Tree.NextSelected(true, nullptr); row; row = Tree.NextSelected(true, row))
      if (TDirTree::Selected(row).Contains(side))
        if (IVfsEntry* entry = Tree.GetEntry(row, side)) out.push_back(entry);
  }
  return out;
}

}  // namespace

const TDvViewHandler DirBaseViewHandlerItems[] = {
    DvHandler<&TDirBaseView::StopExecute>("Stop"),
    DvHandler<&TDirBaseView::BrowseLeftExecute>("BrowseLeft"),
    DvHandler<&TDirBaseView::BrowseCenterExecute>("BrowseCenter"),
    DvHandler<&TDirBaseView::BrowseRightExecute>("BrowseRight"),
    DvHandler<&TDirBaseView::BrowseOutputExecute>("BrowseOutput"),
    DvHandler<&TDirBaseView::ExpandExecute>("Expand"),
    DvHandler<&TDirBaseView::CollapseExecute>("Collapse"),
    DvHandler<&TDirBaseView::ExpandSubfoldersExecute>("ExpandSubfolders"),
    DvHandler<&TDirBaseView::CollapseSubfoldersExecute>("CollapseSubfolders"),
    DvHandler<&TDirBaseView::SetAsBaseFoldersExecute>("SetAsBaseFolders"),
    DvHandler<&TDirBaseView::SetAsOtherBaseFolderExecute>("SetAsOtherBaseFolder"),
    DvHandler<&TDirBaseView::OpenExecute>("Open"),
    DvHandler<&TDirBaseView::OpenWithListExecute>("OpenWithList"),
    DvHandler<&TDirBaseView::AssocAppExecute>("AssocApp"),
    DvHandler<&TDirBaseView::RevealInFinderExecute>("RevealInFinder"),
    DvHandler<&TDirBaseView::OpenKindExecute<0>>("OpenTextEdit"),
    DvHandler<&TDirBaseView::OpenKindExecute<1>>("OpenTextPatch"),
    DvHandler<&TDirBaseView::OpenKindExecute<2>>("OpenDirCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<3>>("OpenDirMerge"),
    DvHandler<&TDirBaseView::OpenKindExecute<4>>("OpenDirSync"),
    DvHandler<&TDirBaseView::OpenKindExecute<5>>("OpenTextCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<6>>("OpenTextMerge"),
    DvHandler<&TDirBaseView::OpenKindExecute<7>>("OpenHexCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<8>>("OpenMediaCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<9>>("OpenPixCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<10>>("OpenRegCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<11>>("OpenTableCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<12>>("OpenVerCompare"),
    DvHandler<&TDirBaseView::OpenKindExecute<13>>("OpenXMLCompare"),
    DvHandler<&TDirBaseView::ExcludeExecute>("Exclude"),
    DvHandler<&TDirBaseView::CopyFilenamesExecute>("CopyFilenames"),
    DvHandler<&TDirBaseView::RefreshSelectionExecute>("RefreshSelection"),
    DvHandler<&TDirBaseView::ExpandAllExecute>("ExpandAll"),
    DvHandler<&TDirBaseView::CollapseAllExecute>("CollapseAll"),
    DvHandler<&TDirBaseView::SelectAllExecute>("SelectAll"),
    DvHandler<&TDirBaseView::SelectInvertExecute>("SelectInvert"),
    DvHandler<&TDirBaseView::RefreshExecute>("Refresh"),
    DvHandler<&TDirBaseView::FullRefreshExecute>("FullRefresh"),
    DvHandler<&TDirBaseView::ExistsNextExecute>("ExistsNext"),
    DvHandler<&TDirBaseView::ExistsPrevExecute>("ExistsPrev"),
    DvHandler<&TDirBaseView::FindFilenameExecute>("FindFilename"),
    DvHandler<&TDirBaseView::FindFilenameNextExecute>("FindFilenameNext"),
    DvHandler<&TDirBaseView::FindFilenamePrevExecute>("FindFilenamePrev"),
    DvHandler<&TDirBaseView::SuppressFiltersExecute>("SuppressFilters"),
    DvHandler<&TDirBaseView::LegendExecute>("Legend"),
    DvHandler<&TDirBaseView::ColListExecute>("ColList"),
    DvHandler<&TDirBaseView::ShowLogExecute>("ShowLog"),
};
const TDvViewHandlers TDirBaseView::Handlers{&TSessionView::Handlers, DirBaseViewHandlerItems};

// Null for a view with no session class and for any verb other than these three.
TVtPersistentClass TDirBaseView::ViewCommandsClass() const
{
  const TSessionClass c = SessionClass();
  if (!c) return nullptr;
  if (c->Verb() == verbMerge) return DirMergeCommandsClass;
  if (c->Verb() == verbCompare) return DirCompareCommandsClass;
  if (c->Verb() == verbSync) return DirSyncCommandsClass;
  return nullptr;
}

// Focus stays where it is when there is no tree or the tree cannot take it, so the commands can
// call this without a check of their own.
void TDirBaseView::TreeFocus()
{
  if (Tree && Tree->CanFocus()) Tree->SetFocus();
}

// ---------------------------------------------------------------------------
// Session

void TDirBaseView::StopExecute(void* /*Sender*/)
{
  if (TDirSession* session = GetSession()) session->Cancel();
}

void TDirBaseView::BrowseSide(TDirSide Side)
{
  // A side without a spec edit has a null entry, which makes the command do nothing.
  if (TUiSpecComboBox* edit = SpecEdits[Side]) edit->Browse(skDefault);
}

void TDirBaseView::BrowseLeftExecute(void* /*Sender*/) { BrowseSide(dsLeft); }
void TDirBaseView::BrowseCenterExecute(void* /*Sender*/) { BrowseSide(dsCenter); }
void TDirBaseView::BrowseRightExecute(void* /*Sender*/) { BrowseSide(dsRight); }
void TDirBaseView::BrowseOutputExecute(void* /*Sender*/) { BrowseSide(dsOutput); }

// ---------------------------------------------------------------------------
// Expanding and collapsing

void TDirBaseView::ExpandExecute(void* /*Sender*/)
{
  TreeFocus();
  if (Tree) Tree->CmdExpand(ekSingle, true);
}

void TDirBaseView::CollapseExecute(void* /*Sender*/)
{
  TreeFocus();
  if (Tree) Tree->CmdExpand(ekSingle, false);
}

void TDirBaseView::ExpandSubfoldersExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  TDirTree& tree = session->Tree();
  // The folders are collected first, because expanding changes the tree that NextSelected is
  // walking.
  std::vector<PVtNode> rows;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    if (tree.GetIsFolder(row)) rows.push_back(row);
  for (PVtNode row : rows) tree.ExpandAllVisible(row);
}

void TDirBaseView::CollapseSubfoldersExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  TDirTree& tree = session->Tree();
  // Collected first for the same reason as in ExpandSubfoldersExecute: the walk must not run on
  // rows that are being collapsed.
  std::vector<PVtNode> rows;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    if (tree.GetIsFolder(row)) rows.push_back(row);
  for (PVtNode row : rows) tree.CollapseAll(row);
}

void TDirBaseView::ExpandAllExecute(void* /*Sender*/)
{
  TreeFocus();
  if (TDirSession* session = GetSession()) session->Tree().ExpandAllVisible(session->Tree().Root());
}

void TDirBaseView::CollapseAllExecute(void* /*Sender*/)
{
  TreeFocus();
  if (TDirSession* session = GetSession()) session->Tree().CollapseAll(session->Tree().Root());
}

// ---------------------------------------------------------------------------
// Selecting

void TDirBaseView::SelectAllExecute(void* /*Sender*/)
{
  TreeFocus();
  if (Tree) Tree->CmdSelect(tskAll);
}

void TDirBaseView::SelectInvertExecute(void* /*Sender*/)
{
  TreeFocus();
  if (!Tree) return;
  // Inverts each row by side, not as a whole: where the tree has left and right, a row selected on
  // the left becomes selected on the right, and an unselected row gets both.
  const TVtSides all = Tree->SidesAll();
  Tree->CmdSelectCustom([all](void*, PVtNode /*Node*/, TVtSides& Sides) { Sides = all - Sides; });
}

// ---------------------------------------------------------------------------
// Refreshing

void TDirBaseView::RefreshSelectionExecute(void* /*Sender*/)
{
  TreeFocus();
  // True limits the refresh to the selection; RefreshExecute passes false for the whole tree.
  if (TDirSession* session = GetSession()) session->Tree().Work().Refresh(true);
}

void TDirBaseView::RefreshExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  if (Log) Log->Add(VtLoadResString(SDirFastRefresh), lmtInfo);
  // The tip is shown asynchronously, so the refresh below does not wait for it to be closed.
  TTipDialog::ShowModalAsyncEx(this, tipFastRefresh);
  session->Tree().Work().Refresh(false);
  UpdateFreeSpace();
}

void TDirBaseView::FullRefreshExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  // A full refresh conflicts with operations still under way, so the user may have to agree to
  // cancel them; on a refusal nothing is refreshed.
  if (!session || !DvDirConfirmCancelOpsDlg(this, *session)) return;
  session->Tree().Work().FullRefresh();
  UpdateFreeSpace();
}

void TDirBaseView::SuppressFiltersExecute(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session) return;
  // The flag is only state until ProcessChanges acts on it, and the status bar is updated last so
  // that it shows the result.
  session->GetState().SetSuppressFilters(!session->GetState().SuppressFilters());
  session->ProcessChanges();
  UpdateStatusBar();
}

void TDirBaseView::ShowLogExecute(void* /*Sender*/) { SetLogVisible(!LogVisible()); }

// ---------------------------------------------------------------------------
// Copying names, the desktop's hand-offs

void TDirBaseView::CopyFilenamesExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  TDirTree& tree = session->Tree();
  std::string text;
  // Goes row by row, then by side, so the names of one row stay together; SelectedEntriesBySide
  // would list all left names before the right ones. The line break is put before every name but
  // the first, so the text does not end in one.
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    for (const TDirSide side : DirSidesInOrder)
      if (tree.Supports(side) && TDirTree::Selected(row).Contains(side))
        if (IVfsEntry* entry = tree.GetEntry(row, side)) text += (text.empty() ? "" : "\n") + entry->LogSpec();
  VtSetClipboardText(text);
}

void TDirBaseView::AssocAppExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  // The list is complete before the view is disabled and the first application starts, so a later
  // change of selection does not affect which files are opened.
  const std::vector<IVfsEntry*> entries = SelectedEntriesBySide(session->Tree(), DirSidesInOrder);
  Disable();
  // Enables the view again on every way out, also when a hand-off throws.
  const auto enable = VtOnScopeExit([this] { Enable(); });
  // Each path is one argument of the hand-off, never a command line.
  for (IVfsEntry* entry : entries) VtFileOpenWithAssocApp(entry->LocalSpec());
}

void TDirBaseView::RevealInFinderExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree || !Tree->Cur().Node) return;
  TDirTree& tree = session->Tree();
  const PVtNode row = Tree->Cur().Node;
  // Only one item is revealed: the first selected side of the cursor row that has an item. With
  // both sides selected that is the left one, and the right one only if the left is missing.
  for (const TDirSide side : DirSidesInOrder)
    if (tree.Supports(side) && TDirTree::Selected(row).Contains(side))
      if (IVfsEntry* entry = tree.GetEntry(row, side)) {
        VtRevealInFinder(entry->LocalSpec());
        return;
      }
}

// ---------------------------------------------------------------------------
// Opening in new views

void TDirBaseView::OpenExecute(void* /*Sender*/) { ViewUsing(nullptr); }

// Index is a position in DirOpenInViewKinds(), so the numbers given to OpenKindExecute in the
// handler table must follow the order of that list. An index outside it does nothing.
void TDirBaseView::OpenKind(int Index)
{
  const std::span<const TDvSessionKindNew> kinds = DirOpenInViewKinds();
  if (Index < 0 || Index >= static_cast<int>(kinds.size())) return;
  // The list holds a pointer to the class variable, which is read at the time of the call; a class
  // that is still null opens nothing.
  const TSessionClass c = *kinds[static_cast<std::size_t>(Index)].Class;
  if (!c) return;
  // These two show one file each, so every selected item gets a view of its own instead of being
  // paired with others.
  if (c == TextEditSessionClass || c == TextPatchSessionClass)
    ViewOneSidedUsing(c);
  else
    ViewUsing(c);
}

// Data is reset first, so a caller must set its own fields, such as SessionClass or FocusSide,
// after this call. A null Row leaves Data in its reset state, and a side where the row has no item
// gets a null entry.
void TDirBaseView::InitNodeFileData(PVtNode Row, TFileSessionData& Data) const
{
  Data = TFileSessionData();
  TDirSession* session = GetSession();
  if (!session || !Row) return;
  TDirTree& tree = session->Tree();
  for (const TDirSide side : DirInputSides) {
    if (!tree.Supports(side)) continue;
    // The cast needs left, right and center to have the same numbers in TDirSide and TFileSide.
    const auto fileSide = static_cast<TFileSide>(side);
    Data.Entries[fileSide] = tree.GetEntry(Row, side);
    Data.ReadOnly[fileSide] = session->GetNoEdit(side);
  }
  if (tree.Supports(dsCenter)) Data.Specs[fsOutput] = session->GetMergeSpec(Row);
}

// Chooses between a folder view and a child file view, then fills it either from the cursor row,
// keeping each item on its side, or from a wider selection, where the items take the slots in
// order.
void TDirBaseView::ViewUsing(TSessionClass Class)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  TDirTree& tree = session->Tree();
  const PVtNode cur = Tree->Cur().Node;
  // The cursor row is used when nothing is selected or the selection counts as single.
  const bool useCursor = tree.SelCount() == 0 || Selection.SingleSel;
  const bool fileClass = Class && Class->InheritsFrom(&TFileSession::ClassRec);
  // A file session class settles it, even on a folder row. Without one, a selected file does, or,
  // with nothing selected, a cursor on a file. So Open on a selection of folders alone gives a
  // folder view.
  const bool file = fileClass || Selection.FileCount > 0 || (tree.SelCount() == 0 && cur && !tree.GetIsFolder(cur));
  if (!file) {
    TDirSessionData data;
    if (useCursor) {
      if (!cur) return;
      for (const TDirSide side : DirInputSides)
        if (tree.Supports(side)) data.Entries[side] = tree.GetEntry(cur, side);
    } else {
      // The slot does not depend on the side an item came from: two folders X and Y, both selected
      // on the left, open with X on the left and Y on the right. Items after the third are
      // ignored.
      const std::vector<IVfsEntry*> entries = SelectedEntriesBySide(tree, DirInputSides);
      for (std::size_t i = 0; i < entries.size() && i < DirInputSides.size(); ++i)
        data.Entries[DirInputSides[i]] = entries[i];
    }
    data.SessionClass = Class;
    data.BaseSession = session;
    DirViewNew(data, this, false);
    return;
  }
  TFileSessionData data;
  if (useCursor) {
    InitNodeFileData(cur, data);
  } else {
    // n is the next free slot and runs on across the sides, so files a and b selected only on the
    // right fill slots 0 and 1. The walk ends at three, the number of inputs a file view has.
    int n = 0;
    for (const TDirSide side : DirInputSides) {
      if (!tree.Supports(side)) continue;
      for (PVtNode row = tree.NextSelected(true, nullptr); row && n < 3; row = tree.NextSelected(true, row))
        if (TDirTree::Selected(row).Contains(side))
          if (IVfsEntry* entry = tree.GetEntry(row, side)) {
            data.Entries[static_cast<std::size_t>(n)] = entry;
            // Whether a slot can be edited follows the side the file came from, not the slot it
            // lands in.
            data.ReadOnly[static_cast<std::size_t>(n)] = session->GetNoEdit(side);
            ++n;
          }
    }
  }
  // Set only now because InitNodeFileData would have cleared it.
  data.SessionClass = Class;
  ChildView(data);
}

void TDirBaseView::ViewOneSidedUsing(TSessionClass Class)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  TDirTree& tree = session->Tree();
  // All items are gathered before the first view opens, so the views cannot disturb the walk over
  // the selection. They are held as IVfsEntryRef while the loop below works through them.
  std::vector<IVfsEntryRef> entries;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    for (const TDirSide side : DirSidesInOrder)
      if (tree.Supports(side) && TDirTree::Selected(row).Contains(side))
        if (IVfsEntry* entry = tree.GetEntry(row, side)) entries.emplace_back(entry);
  for (const IVfsEntryRef& entry : entries) {
    TFileSessionData data;
    // The item goes into the left slot whichever side it came from.
    data.Entries[fsLeft] = entry;
    data.SessionClass = Class;
    FileDataNew(data, session);
    ChildFreshen(nullptr, {entry.get(), nullptr, nullptr});
    FileViewNew(data, this, nullptr, false);
  }
}

// ---------------------------------------------------------------------------
// Base folders

void TDirBaseView::SetAsBaseFoldersExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  TDirTree& tree = session->Tree();
  // Indexed directly by TDirSide, so the four sides must be numbered 0 to 3.
  std::array<std::string, 4> specs{};
  std::vector<TDirSide> supported;
  for (const TDirSide side : DirSidesInOrder)
    if (session->Supports(side)) supported.push_back(side);
  const PVtNode cur = Tree->Cur().Node;
  // With one row selected each item stays on its own side, and a side that is not selected or has
  // no item keeps the session's present folder. With only the left selected, the left base changes
  // and the right stays.
  if (Selection.SingleSel && cur) {
    for (const TDirSide side : supported) {
      IVfsEntry* entry = TDirTree::Selected(cur).Contains(side) ? tree.GetEntry(cur, side) : nullptr;
      specs[side] = entry ? entry->Spec() : session->GetSpecs(side);
    }
  } else {
    // With several rows the items are dealt to the supported sides in order: two folders selected
    // on the left become the left and right bases. A side that gets no item has its edit set to an
    // empty text.
    const std::vector<IVfsEntry*> entries = SelectedEntriesBySide(tree, DirSidesInOrder);
    for (std::size_t i = 0; i < entries.size() && i < supported.size(); ++i) specs[supported[i]] = entries[i]->Spec();
  }
  for (const TDirSide side : supported)
    if (SpecEdits[side]) SpecEdits[side]->SetText(specs[side]);
  // Accepted once, after all the edits are filled, so the session does not load a mix of old and
  // new folders.
  SpecAccept();
}

// Puts the cursor row's folder on the opposite side: one selected on the left becomes the right
// base, and the reverse. If both are selected, the left one is used and only the right base
// changes. Files are refused.
void TDirBaseView::SetAsOtherBaseFolderExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree || !Tree->Cur().Node) return;
  TDirTree& tree = session->Tree();
  const PVtNode cur = Tree->Cur().Node;
  if (!tree.GetIsFolder(cur)) return;
  const TVtSides selected = TDirTree::Selected(cur);
  IVfsEntry* left = selected.Contains(dsLeft) ? tree.GetEntry(cur, dsLeft) : nullptr;
  IVfsEntry* right = selected.Contains(dsRight) ? tree.GetEntry(cur, dsRight) : nullptr;
  if (left && SpecEdits[dsRight])
    SpecEdits[dsRight]->SetText(left->Spec());
  else if (right && SpecEdits[dsLeft])
    SpecEdits[dsLeft]->SetText(right->Spec());
  else
    return;
  // Reached only when an edit was changed; the return above keeps the present folders from being
  // accepted again.
  SpecAccept();
}

// ---------------------------------------------------------------------------
// Excluding

bool TDirBaseView::GetExcludeFileType(std::string& FileType) const
{
  // True only if the selection has at least one item and all its items are files of one extension,
  // compared without regard to ASCII case: A.TXT and b.txt agree, and the first one's spelling is
  // kept. On false FileType may still hold the first extension, so callers must go by the result.
  FileType.clear();
  TDirSession* session = GetSession();
  if (!session) return false;
  TDirTree& tree = session->Tree();
  // A flag of its own is needed because an empty extension is a valid type: two files without one
  // agree, which testing FileType for emptiness could not tell from having seen no file.
  bool any = false;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    for (const TDirSide side : DirSidesInOrder) {
      if (!tree.Supports(side) || !TDirTree::Selected(row).Contains(side)) continue;
      IVfsEntry* entry = tree.GetEntry(row, side);
      if (!entry) continue;
      if (entry->IsDir()) return false;
      const std::string ext = VtExtractFileExt(entry->Name());
      if (!any) {
        FileType = ext;
        any = true;
      } else if (!VtAsciiSameText(ext, FileType)) {
        return false;
      }
    }
  return any;
}

// Makes at most one item for each row, taken from its first selected side that has an item, so a
// file selected on both sides is excluded once. The filters are changed in one call and
// ProcessChanges then applies them to the tree.
void TDirBaseView::ExcludeSelection(bool ByType, bool WithPath)
{
  TDirSession* session = GetSession();
  if (!session || !session->GetFilters()) return;
  TDirTree& tree = session->Tree();
  // Read once, since it applies to the whole tree and is tested for each row.
  const bool flattened = tree.GetFlattened();
  TOpSelectionRecDynArray items;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    for (const TDirSide side : DirSidesInOrder)
      if (tree.Supports(side) && TDirTree::Selected(row).Contains(side) && tree.GetEntry(row, side)) {
        // The rows of a flattened tree are files only: folders stay listed.
        if (!(flattened && tree.GetEntry(row, side)->IsDir())) items.push_back({row, TDirSides{side}});
        break;
      }
  OpExcludeItems(*session->GetFilters(), tree, items, ByType, WithPath);
  session->ProcessChanges();
}

void TDirBaseView::ExcludeExecute(void* /*Sender*/)
{
  TreeFocus();
  std::string fileType;
  // A folder, a mix of extensions or an empty selection leaves no type to offer, so the items are
  // excluded by themselves, with their paths, and no question is asked.
  if (!GetExcludeFileType(fileType)) {
    ExcludeSelection(false, true);
    return;
  }
  // The choices of the last accepted dialog are used again without showing it.
  if (ExcludeDontAsk) {
    ExcludeSelection(ExcludeByType, ExcludeWithPath);
    return;
  }
  TOpExcludeDialog::ShowModalAsyncEx(
      this, fileType, ExcludeByType, ExcludeWithPath, ExcludeDontAsk,
      [this, alive = std::weak_ptr<bool>(AliveFlag())](bool Ok, bool ByType, bool WithPath, bool DontAsk) {
        // The answer arrives after this method has returned, when the view may be gone. The weak
        // flag is checked before any member is touched; capturing this alone would not keep the
        // view alive.
        const std::shared_ptr<bool> living = alive.lock();
        if (!Ok || !living || !*living) return;
        // Stored only after OK, so a cancelled dialog does not change what the next one starts
        // with.
        ExcludeByType = ByType;
        ExcludeWithPath = WithPath;
        ExcludeDontAsk = DontAsk;
        ExcludeSelection(ByType, WithPath);
      });
}

// ---------------------------------------------------------------------------
// Moving

void TDirBaseView::MoveToExists(bool Next)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  const std::string msg = VtLoadResString(SInfoExistsNone);
  const PVtNode cur = Tree->Cur().Node;
  if (!cur) {
    ShowOtherNoneMessage(msg, false, false);
    return;
  }
  TDirTree& tree = session->Tree();
  // The side searched is that of the header the cursor is in. The index is kept within the headers
  // there are: with 3 headers, 5 becomes 2, and with none the inner max keeps the upper bound at
  // 0, which clamp needs to be no less than the lower.
  const int header = std::clamp(Tree->Cur().Range.Low, 0, std::max(Tree->HeaderCount() - 1, 0));
  const TVtSide side = Tree->HeaderSide(header);
  PVtNode found = tree.NextExists(Next, side, cur);
  if (!found) {
    ShowOtherNoneMessage(msg, false, true);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    // Starts again from no row, which may lead back to the current one; that counts as nothing
    // found.
    found = tree.NextExists(Next, side, nullptr);
    if (!found || found == cur) return;
  }
  // The one-header range keeps the cursor in the column it was in, so the next call searches the
  // same side.
  TVtIntegerRange range;
  range.Init(header, header);
  Tree->CmdMoveToNode(found, &range);
}

void TDirBaseView::ExistsNextExecute(void* /*Sender*/) { MoveToExists(true); }
void TDirBaseView::ExistsPrevExecute(void* /*Sender*/) { MoveToExists(false); }

// ---------------------------------------------------------------------------
// Find Filename

void TDirBaseView::FindProcess(bool ShowDialog, bool Down)
{
  // Created at the first search and kept. The shared state is copied into it on each call, so text
  // entered in another view's dialog is used here too.
  if (!Find) Find = std::make_unique<TDirFind>();
  TDirFindState& state = DirFindState();
  state.AssignTo(*Find);
  // Find next and previous also come here when there is no text yet or Validate reports a problem,
  // so the job below is started only with a usable search.
  if (ShowDialog || Find->GetFindStr().empty() || !Find->Validate().empty()) {
    TDirSession* session = GetSession();
    // The dialog offers the center only if the session has one and it is being shown.
    const bool center = session && session->Supports(dsCenter) && session->GetState().ShowCenter();
    TDirFindDialog::ShowModalAsyncEx(this, center, [this, alive = std::weak_ptr<bool>(AliveFlag())](bool Ok) {
      const std::shared_ptr<bool> living = alive.lock();
      if (!Ok || !living || !*living) return;
      // Copied again because the dialog has changed the state since the call above. The nested
      // call then starts the search without the dialog; if the text is still not valid, the same
      // test shows the dialog once more.
      DirFindState().AssignTo(*Find);
      FindProcess(false, !DirFindState().Up());
    });
    return;
  }
  if (!Tree || !GetSession()) return;
  TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(
      this, VtLoadResString(SFinding), Format(VtLoadResString(SFindingDesc), {Find->GetFindStr()}));
  // The job has to be in the dialog's context before the dialog is shown.
  dialog->Context()->MakeJob<TDirBaseFindJob>(this, Down, state.All());
  dialog->ShowDelayed();
}

// Down has no effect here: the dialog is shown first, and its own Up setting decides the
// direction.
void TDirBaseView::FindFilenameExecute(void* /*Sender*/) { FindProcess(true, true); }
void TDirBaseView::FindFilenameNextExecute(void* /*Sender*/) { FindProcess(false, true); }
void TDirBaseView::FindFilenamePrevExecute(void* /*Sender*/) { FindProcess(false, false); }

// ---------------------------------------------------------------------------
// The column submenu

void TDirBaseView::ColListExecute(void* /*Sender*/)
{
  TUiAction* action = FindAction("ColList");
  if (!action) return;
  // The action does not know its menu items, so the view's components are searched for them; each
  // menu item tied to the action gets the list.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* item = dynamic_cast<TMenuItem*>(Components(i)); item && item->Action() == action) ColListFill(*item);
}

void TDirBaseView::ColListFill(TMenuItem& Menu)
{
  // Items from the last time are removed first, or each opening of the menu would add the columns
  // again.
  UiClearDyn(Menu, "Col");
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  const TDirSessionState& state = session->GetState();
  for (int i = 0; i < Tree->ColCount() && i < DirTreeColCount; ++i) {
    const auto kind = static_cast<TDirCol>(Tree->ColKindOf(i));
    // The name and path columns are not offered, so they cannot be switched from this menu.
    if (kind == colName || kind == colPath) continue;
    const std::string caption = DirColCaption(kind);
    std::string plain = caption;
    // The & marks the access key in a menu caption and would show up in the hint: "&Size" becomes
    // "Size".
    plain.erase(std::remove(plain.begin(), plain.end(), '&'), plain.end());
    // The column kind goes along with the item as its tag, and ColClick reads it back to know
    // which column to switch.
    TUiMenuItem* item = UiAddDyn(Menu, "Col", caption,
                                 VtHint(plain, Format(VtLoadResString(SDirColItemHint), {plain})),
                                 VtMethod<&TDirBaseView::ColClick>(this), kind);
    item->SetChecked(state.GetColVisible(kind));
  }
}

void TDirBaseView::ColClick(void* Sender)
{
  TDirSession* session = GetSession();
  // A dynamic_cast cannot start from a void pointer, so Sender is first taken as the TComponent it
  // must have been passed as.
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!session || !item) return;
  const auto kind = static_cast<TDirCol>(item->Tag());
  TDirSessionState& state = session->GetState();
  // Switches the session state, not the menu item: the check mark is set again from that state
  // when ColListFill next runs.
  state.SetColVisible(kind, !state.GetColVisible(kind));
  session->ProcessChanges();
}

// ---------------------------------------------------------------------------
// The legend

TDirLegendListKind TDirBaseView::LegendKind() const
{
  // Comparison is the fallback, also for a view without a session class. For sync the legend
  // further depends on whether the session uses its memory.
  const TSessionClass c = SessionClass();
  if (c && c->Verb() == verbMerge) return llMerge;
  if (c && c->Verb() == verbSync) return SyncUsesMemory() ? llSyncUseMemory : llSync;
  return llCompare;
}

void TDirBaseView::LegendExecute(void* /*Sender*/) { TDirLegendDialog::ShowFor(LegendKind()); }

// ---------------------------------------------------------------------------
// Application commands and the tab's windows

bool TDirBaseView::AppCommandRun(int Command)
{
  // This command stops the session while a job is running and is then reported as handled. With no
  // job running it belongs to the base class.
  if (Command == 4) {
    TDirSession* session = GetSession();
    if (session && session->GetJobStatus() == jcsRunning) {
      session->Cancel();
      return true;
    }
    return TSessionView::AppCommandRun(Command);
  }
  const char* name = nullptr;
  switch (Command) {
  case 3: name = "Refresh"; break;
  case 5:
  case 28: name = "FindFilename"; break;
  case 36: name = "CopyFilenames"; break;
  default: break;
  }
  if (name)
    if (TUiAction* action = FindAction(name); action && action->Enabled() && UiExecute(action)) return true;
  return TSessionView::AppCommandRun(Command);
}

void TDirBaseView::Deactivate()
{
  TSessionView::Deactivate();
  TDirLegendDialog* legend = TDirLegendDialog::Current();
  // The legend is one window shared by the views, so it is hidden when this one leaves. Its state
  // must be noted before Hide, as Reactivate relies on it to bring the legend back.
  FLegendWasVisible = legend && legend->Visible();
  if (FLegendWasVisible) legend->Hide();
  OpErrorsDeactivate();
}

void TDirBaseView::Reactivate()
{
  TSessionView::Reactivate();
  if (FLegendWasVisible) {
    // Cleared so that one hiding leads to one showing; a legend the user closes later does not
    // come back by itself.
    FLegendWasVisible = false;
    TDirLegendDialog::ShowFor(LegendKind());
  }
  OpErrorsReactivate();
}

void TDirBaseView::SetDisabled(bool Value)
{
  TSessionView::SetDisabled(Value);
  // Only the active view may change the shared legend; a view in the background being disabled
  // must not lock the legend that another one is using.
  if (TDirLegendDialog* legend = TDirLegendDialog::Current(); legend && GetActive()) legend->SetEnabled(!Value);
  OpErrorsSetDisabled(Value);
}
