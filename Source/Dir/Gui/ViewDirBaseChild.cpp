// The folder views' hooks to other views: a child file view stepping on to
// the next different file, rows opened by double click and Enter, files and
// folders dropped on the view, and the enabling of the commands that open,
// exclude and refresh.
#include "ViewDirBase.h"

#include "ActnDirBase.h"
#include "DirTreeView.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvOpenWith.h"
#include "DvViews.h"
#include "ViewSession.h"
#include "LclControls.h"
#include "LclMenus.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "VtStringLists.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Under Sync only a conflict counts as a difference. Otherwise any status from dcsLeftChanged to
// dcsMergeable does, so the test depends on the order in which TDirCompareStatus declares its
// values: one inserted between those two becomes a difference here.
bool IsDiffStatus(TDirCompareStatus Status, bool Sync)
{
  if (Sync) return Status == dcsConflict;
  return Status >= dcsLeftChanged && Status <= dcsMergeable;
}

// The row after From in the walk: the next visible row, or the next
// visible sibling.
PVtNode StepRow(TDirTree& Tree, PVtNode From, bool Next, bool SameDir)
{
  return SameDir ? TDirTree::NextVisibleSibling(Next, From) : Tree.NextVisible(Next, From);
}

}  // namespace

// Walks in up to two passes: from the row after From to the end, then, with Wrap, from the
// opposite end back to From. Folders and From itself are never returned. With sibling files A, B,
// C, D, From at B, Next true and only A different, the first pass tries C and D, and the second
// starts at child 0 and returns A.
PVtNode DirChildNextDiff(TDirTree& Tree, PVtNode From, bool Next, bool SameDir, bool Wrap, bool Sync)
{
  if (!From) return nullptr;
  const auto isDiff = [&](PVtNode Row) { return !Tree.GetIsFolder(Row) && IsDiffStatus(Tree.GetStatus(Row), Sync); };
  for (PVtNode row = StepRow(Tree, From, Next, SameDir); row; row = StepRow(Tree, row, Next, SameDir))
    if (isDiff(row)) return row;
  if (!Wrap) return nullptr;
  PVtNode row = nullptr;
  if (SameDir) {
    // The siblings wrap within their own parent, starting at the first child when going forward
    // and at the last when going back.
    const PVtNode parent = TDirTree::Parent(From);
    if (!parent || TDirTree::ChildCount(parent) == 0) return nullptr;
    row = TDirTree::Child(parent, Next ? 0 : TDirTree::ChildCount(parent) - 1);
    // Child() counts hidden rows too, so the starting child may be filtered out; the walk must
    // then begin at the nearest visible sibling in the same direction.
    if (!TDirTree::Visible(row)) row = TDirTree::NextVisibleSibling(Next, row);
  } else {
    row = Tree.NextVisible(Next, nullptr);
  }
  // Stopping at From ends the second pass where the first began, so no row is tested twice.
  for (; row && row != From; row = StepRow(Tree, row, Next, SameDir))
    if (isDiff(row)) return row;
  return nullptr;
}

// Unlike DirChildNextDiff this can return a folder, and it never wraps by itself: a caller wraps
// by calling again with a null From, which starts at the end of the tree that Next leads away
// from.
PVtNode DirNextDiff(TDirTree& Tree, PVtNode From, bool Next, bool Sync)
{
  for (PVtNode row = From ? Tree.NextVisible(Next, From) : Tree.NextVisible(Next, nullptr); row;
       row = Tree.NextVisible(Next, row)) {
    if (!Tree.GetIsFolder(row)) {
      if (IsDiffStatus(Tree.GetStatus(row), Sync)) return row;
      continue;
    }
    // A closed folder stands for the differences inside it.
    if (TDirTree::Expanded(row)) continue;
    // An open folder was skipped above because its rows are visited in their own turn. For a
    // closed one, the first status in its set that passes IsDiffStatus makes the folder row the
    // result.
    const TDirCompareStatusSet set = Tree.GetStatusSet(row);
    for (int s = dcsLeftChanged; s <= dcsMergeable; ++s)
      if (set.Contains(static_cast<TDirCompareStatus>(s)) && IsDiffStatus(static_cast<TDirCompareStatus>(s), Sync))
        return row;
  }
  return nullptr;
}

// Moves the cursor by a relative step: with the cursor at visible index 12 and the difference at
// 9, CmdMoveBy gets -3.
void TDirBaseView::MoveToDiff(bool Next)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  const bool sync = SessionClass() && SessionClass()->Verb() == verbSync;
  const std::string msg = VtLoadResString(sync ? SInfoConflictNone : SInfoDiffNone);
  const PVtNode cur = Tree->Cur().Node;
  if (!cur) {
    ShowOtherNoneMessage(msg, false, false);
    return;
  }
  TDirTree& tree = session->Tree();
  PVtNode found = DirNextDiff(tree, cur, Next, sync);
  if (!found) {
    // The message comes before the wrap preference is read, so it appears whether or not the
    // search goes on from the other end.
    ShowOtherNoneMessage(msg, false, true);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    found = DirNextDiff(tree, nullptr, Next, sync);
    // The second search starts from no row, so it can arrive at the current one; that means there
    // is no other difference to move to.
    if (!found || found == cur) return;
  }
  Tree->CmdMoveBy(tree.VisibleIndex(found) - tree.VisibleIndex(cur), false);
}

// Delta is counted from the tree's cursor, not from From, because the caller applies it to the
// cursor. With From at visible index 5, the cursor at 8 and the found row at 7, Delta is -1. The
// result is false, with Delta 0, when no row is found or the cursor already stands on it.
bool TDirBaseView::ChildNextDiff(bool Next, int& Delta, PVtNode From)
{
  Delta = 0;
  TDirSession* session = GetSession();
  if (!session || !From || !Tree) return false;
  TDirTree& tree = session->Tree();
  const TDvPrefs& prefs = GetDvPrefs();
  const bool sync = SessionClass() && SessionClass()->Verb() == verbSync;
  const PVtNode row = DirChildNextDiff(tree, From, Next, prefs.Bools(TDvPrefs::ipNextDiffFileSameDir),
                                       prefs.Bools(TDvPrefs::ipNextDiffWrap), sync);
  if (!row) return false;
  const PVtNode cur = Tree->Cur().Node ? Tree->Cur().Node : From;
  Delta = tree.VisibleIndex(row) - tree.VisibleIndex(cur);
  return Delta != 0;
}

void TDirBaseView::ChildDiffFile(TView* Child, bool Next, TFileSide Side)
{
  TSessionView::ChildDiffFile(Child, Next, Side);
  TDirSession* session = GetSession();
  if (!session || !Child || !Tree) return;
  TFileSession* childSession = Child->GetFileSession();
  if (!childSession) return;
  TDirTree& tree = session->Tree();
  // The child's row is looked up from its session, since the cursor may have moved elsewhere after
  // the child was opened.
  const PVtNode from = tree.GetChildNode(*childSession, Tree->Cur().Node);
  int delta = 0;
  if (!ChildNextDiff(Next, delta, from)) {
    Child->CloseTab();
    return;
  }
  // This must be the same starting row as in ChildNextDiff, or delta would lead to a different
  // target.
  const PVtNode cur = Tree->Cur().Node ? Tree->Cur().Node : from;
  PVtNode target = tree.NextVisibleEx(cur, delta);
  if (!target) return;
  if (tree.GetIsFolder(target)) {
    Child->CloseTab();
    Tree->CmdMoveToNode(target);
    return;
  }
  TFileSessionData data;
  InitNodeFileData(target, data);
  // A file already open in another child view is not opened twice: that view comes to the front
  // and this one closes.
  if (TView* existing = nullptr; FindChildView(data, existing)) {
    Child->CloseTab();
    Tree->CmdMoveToNode(target);
    existing->BringViewToFront();
    return;
  }
  // The child may refuse to close, so it is asked before the cursor moves; a refusal leaves both
  // the tree and the child as they were.
  if (!Child->CloseQuery()) return;
  Tree->CmdMoveToNode(target);
  // InitNodeFileData starts by resetting data, so FocusSide has to be set after it.
  InitNodeFileData(Tree->Cur().Node, data);
  data.FocusSide = Side;
  PositionAtFirstDiff = true;
  ChildFreshen(Child, {data.Entries[0].get(), data.Entries[1].get(), data.Entries[2].get()});
  FileViewNew(data, Child, session, true);
}

void TDirBaseView::TreePopupAttach()
{
  if (!Tree) return;
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("TreePopup"))) Tree->SetPopupMenu(popup);
}

// A null class makes this the same as the Open command, except that a folder row is ignored.
void TDirBaseView::TreeViewDblClick(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session || !Tree || !Tree->Cur().Node) return;
  // Folders open and close in the tree itself.
  if (!session->Tree().GetIsFolder(Tree->Cur().Node)) ViewUsing(nullptr);
}

// Plain files open in a file view and leave the base folders alone. Folders and archives become
// base folders: a single one goes to the side under the point, several fill the sides in order.
void TDirBaseView::DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs)
{
  TDirSession* session = GetSession();
  if (!session || ASpecs.Count() == 0) return;
  TStringList specs;
  for (int i = 0; i < ASpecs.Count(); ++i) specs.Add(ASpecs.Strings(i));
  if (!AAreDirs && !SpecsAreArchives(specs)) {
    FileViewNew(StringsToFileData(specs), this, nullptr, false);
    return;
  }
  // The side under the point: the tree's header there, or the spec edit.
  TDirSide target = dsLeft;
  const TPoint screen = ClientToScreen(TPoint{X, Y});
  // Tests the point in the control's own coordinates and leaves them in Local. The right and
  // bottom edges are outside: in a control 100 wide, X 99 is inside and 100 is not.
  const auto inside = [&screen](TControl* Control, TPoint& Local) {
    Local = Control->ScreenToClient(screen);
    return Local.X >= 0 && Local.Y >= 0 && Local.X < Control->Width() && Local.Y < Control->Height();
  };
  TPoint local{};
  if (Tree && Tree->HeaderCount() > 0 && inside(Tree, local)) {
    // At least 1, so a very narrow tree cannot cause a division by zero. The rounded width needs
    // the clamp below: 100 wide with 3 headers gives 33 each, and X 99 would give header 3, which
    // is cut to 2.
    const int perHeader = std::max(Tree->Width() / Tree->HeaderCount(), 1);
    target = static_cast<TDirSide>(Tree->HeaderSide(std::min(local.X / perHeader, Tree->HeaderCount() - 1)));
  } else {
    for (const TDirSide side : SpecSides())
      if (SpecEdits[side] && inside(SpecEdits[side], local)) target = side;
  }
  if (specs.Count() == 1) {
    if (SpecEdits[target]) SpecEdits[target]->SetText(specs.Strings(0));
  } else {
    // i advances only when a side takes a spec, so a side without an edit or support uses none up.
    // Specs beyond the last usable side are dropped.
    int i = 0;
    for (const TDirSide side : SpecSides())
      if (i < specs.Count() && SpecEdits[side] && session->Supports(side)) SpecEdits[side]->SetText(specs.Strings(i++));
  }
  SpecAccept();
}

void TDirBaseView::EnableCommandsEx(bool TreeActive)
{
  // An action that is not found is skipped, and a hidden one is disabled as well, whatever Enabled
  // says.
  const auto enable = [this](std::string_view Name, bool Visible, bool Enabled) {
    if (TUiAction* action = FindAction(Name)) UiEnable(action, Visible, Visible && Enabled);
  };
  const TDirBaseViewSelectionRec& s = Selection;
  TDirSession* session = GetSession();
  const bool center = session && session->Supports(dsCenter);
  const bool output = session && session->Supports(dsOutput);
  // The count may not exceed the sides the session has: three items need a center or an output,
  // four need both.
  const bool baseCount = s.ItemCount == 1 || s.ItemCount == 2 || (s.ItemCount == 3 && (center || output)) ||
                         (s.ItemCount == 4 && center && output);
  enable("SetAsBaseFolders", s.FileRows == 0 && baseCount, TreeActive);
  if (TUiAction* base = FindAction("SetAsBaseFolders"))
    base->SetCaption(VtLoadResString(s.ItemCount == 1 ? SDirSetAsBaseFolder : SDirSetAsBaseFolders));
  enable("SetAsOtherBaseFolder", s.ItemCount == 1 && s.FileCount == 0, TreeActive);
  if (TUiAction* open = FindAction("Open")) open->SetCaption(VtLoadResString(s.FileCount == 0 ? SDirOpenInNewView : SDirOpen));
  enable("AssocApp", s.ItemCount > 0, TreeActive);
  enable("RevealInFinder", s.ItemCount == 1 && s.Features.Contains(vrfIsLocalDisk), TreeActive);
  const bool onlyFiles = s.FileCount > 0 && s.FolderLikeCount == 0;
  const bool files12 = (s.FileCount == 1 || s.FileCount == 2) && s.FolderLikeCount == 0;
  const bool folders12 = s.FileCount == 0 && (s.FolderLikeCount == 1 || s.FolderLikeCount == 2);
  for (const std::string_view name : {"OpenTextEdit", "OpenTextPatch"}) enable(name, onlyFiles, TreeActive);
  for (const std::string_view name : {"OpenDirCompare", "OpenDirSync"}) enable(name, folders12, TreeActive);
  enable("OpenDirMerge", s.FileCount == 0 && s.FolderLikeCount >= 1 && s.FolderLikeCount <= 3, TreeActive);
  for (const std::string_view name : {"OpenTextCompare", "OpenMediaCompare", "OpenPixCompare", "OpenRegCompare",
                                      "OpenTableCompare", "OpenVerCompare", "OpenXMLCompare"})
    enable(name, files12, TreeActive);
  enable("OpenTextMerge", s.FileCount >= 1 && s.FileCount <= 3 && s.FolderLikeCount == 0, TreeActive);
  // Reads the visibility that the calls above have just set, so this block has to stay below them.
  bool anyOpen = false;
  for (const std::string_view name : {"AssocApp", "RevealInFinder"})
    if (TUiAction* action = FindAction(name)) anyOpen = anyOpen || action->Visible();
  for (const TDvSessionKindNew& kind : DirOpenInViewKinds())
    if (TUiAction* action = FindAction("Open" + std::string(kind.Id))) anyOpen = anyOpen || action->Visible();
  if (PrefsManager) {
    const TOpenWithList& list = GetDvPrefs().OpenWiths();
    for (int i = 0; i < list.Count() && !anyOpen; ++i)
      anyOpen = list.GetItems(i)->SupportsSelection(s.FileLikeCount, s.FolderCount);
  }
  enable("OpenWithList", anyOpen, true);
  enable("Exclude", true, TreeActive && s.ItemCount > 0);
  if (TUiAction* exclude = FindAction("Exclude")) {
    std::string type;
    // The caption uses the same two conditions under which ExcludeExecute shows its dialog, so
    // change them together.
    exclude->SetCaption(VtLoadResString(!ExcludeDontAsk && GetExcludeFileType(type) ? SDirExcludeAsk : SDirExclude));
  }
  for (const std::string_view name : {"Refresh", "FullRefresh"}) enable(name, true, true);
  if (TUiAction* legend = FindAction("Legend")) {
    const TDirLegendDialog* open = TDirLegendDialog::Current();
    legend->SetChecked(open && open->Visible());
  }
}
