// The compare and merge views' commands that open other views, and their
// child file views' copies and next differences (ViewDirOpen.h).
#include "ViewDirOpen.h"

#include "DirSession.h"
#include "DirTreeView.h"
#include "DlgOpCompare.h"
#include "DlgQuickCompare.h"
#include "DvFileSession.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "OpCopy.h"
#include "UiUtils.h"
#include "ViewDir.h"
#include "VfsMain.h"

#include <memory>
#include <string_view>

namespace {

using V = TDirView;

// Command names paired with the member functions that run them. DvHandler takes the member as a
// template argument, so a renamed or removed method fails to compile, while a misspelled command
// string still compiles.
const TDvViewHandler DirViewOpenItems[] = {
    DvHandler<&V::QuickCompareExecute>("QuickCompare"),
    DvHandler<&V::CompareLeftToOutputExecute>("CompareLeftToOutput"),
    DvHandler<&V::CompareCenterToOutputExecute>("CompareCenterToOutput"),
    DvHandler<&V::CompareRightToOutputExecute>("CompareRightToOutput"),
    DvHandler<&V::MergeBaseViewExecute>("MergeBaseView"),
    DvHandler<&V::SyncBaseViewExecute>("SyncBaseView"),
};

// A tree row held across a wait that runs the main loop: forgotten when the
// tree frees it, or when the tree itself goes (its root is freed last).
class TDirRowWatch {
public:
  // The root is remembered at construction because NodeFreed recognises the end of the tree by the
  // root's own address. ARow may be null, in which case Row() stays null and the watch only tracks
  // the tree.
  TDirRowWatch(TDirTree& ATree, PVtNode ARow) : FTree(&ATree), FRow(ARow), FRoot(ATree.Root())
  {
    FTree->OnNodeFreed.Add(VtMethod<&TDirRowWatch::NodeFreed>(this));
  }
  // FTree is null once the root has been freed, and then there is no event list left to unhook
  // from.
  ~TDirRowWatch()
  {
    if (FTree) FTree->OnNodeFreed.Remove(VtMethod<&TDirRowWatch::NodeFreed>(this));
  }
  // The event holds this object's address, so a copy would share one registration and the first
  // destructor would end it for both.
  TDirRowWatch(const TDirRowWatch&) = delete;
  TDirRowWatch& operator=(const TDirRowWatch&) = delete;
  PVtNode Row() const { return FRow; }

private:
  // Called for each freed node. The two tests are independent: freeing the root clears the row
  // even if the row itself was not reported, and clears FTree so that the destructor leaves the
  // tree alone.
  void NodeFreed(void* /*Sender*/, PVtNode Node)
  {
    if (Node == FRow) FRow = nullptr;
    if (Node == FRoot) {
      FRow = nullptr;
      FTree = nullptr;
    }
  }
  TDirTree* FTree;
  PVtNode FRow;
  PVtNode FRoot;
};

bool IsMergeClass(TSessionClass Class) { return Class && Class->Verb() == verbMerge; }

// The window condition of following differences: the child's window is the
// active main window.
bool ChildWindowActive(TView* Child)
{
  // A null child, or a child without a form, counts as not active, so callers need no check of
  // their own.
  TViewForm* form = Child ? Child->GetForm() : nullptr;
  return form && form == DvActiveViewForm();
}

}  // namespace

const TDvViewHandlers TDirView::OpenHandlers{&TDirView::DisjointHandlers, DirViewOpenItems};

// ---------------------------------------------------------------------------
// The unit's rules

TDirCommandStates DirChildCopyStates(const TDirChildCopyTerms& T)
{
  // The four names are always present in the result, hidden ones included, so applying it also
  // resets commands left over from an earlier state. Example: with no merge, RightWritable true
  // and LeftUsable false, CopyFileRight is shown but greyed. With only ChildMerge true, all four
  // are hidden, since copies need both flags off and takes need Merge.
  TDirCommandStates out;
  const auto set = [&out](std::string_view Name, bool Visible, bool Enabled) {
    TDirCommandState& state = out[std::string(Name)];
    state.Visible = Visible;
    state.Enabled = Visible && Enabled;
  };
  const bool copies = !T.Merge && !T.ChildMerge;
  set("CopyFileRight", copies && T.RightWritable, T.LeftUsable);
  set("CopyFileLeft", copies && T.LeftWritable, T.RightUsable);
  set("TakeFileLeft", T.Merge && T.TargetWritable, T.LeftUsable);
  set("TakeFileRight", T.Merge && T.TargetWritable, T.RightUsable);
  return out;
}

TFileSessionData DirQuickCompareData(const TDirSession& Session, PVtNode Cursor, bool TwoFiles)
{
  // Entries fill from index 0 in the order found, not by the side they came from. Two files
  // selected on the left give Entries[0] and Entries[1], both with the left side's read-only flag;
  // one row selected on both sides gives its left file and then its right file. Fewer than two
  // matches leave the remaining slots at their defaults.
  TFileSessionData data;
  TDirTree& tree = Session.Tree();
  std::size_t n = 0;
  const auto add = [&](IVfsEntry* Entry, TDirSide Side) {
    data.Entries[n] = Entry;
    data.ReadOnly[n] = Session.GetNoEdit(Side);
    ++n;
  };
  if (TwoFiles) {
    for (const TDirSide side : {dsLeft, dsRight, dsCenter}) {
      if (!tree.Supports(side)) continue;
      // The test on n stops the walk after the second file, and on later sides ends it before the
      // first row, so no third entry is added.
      for (PVtNode row = tree.NextSelected(true, nullptr); row && n < 2; row = tree.NextSelected(true, row))
        if (TDirTree::Selected(row).Contains(static_cast<TVtSide>(side)))
          if (IVfsEntry* entry = tree.GetEntry(row, side)) add(entry, side);
    }
    return data;
  }
  if (!Cursor) return data;
  // Here the index does match the side: left goes to 0 and right to 1 even when one entry is null,
  // because n advances either way.
  for (const TDirSide side : {dsLeft, dsRight}) {
    data.Entries[n] = tree.GetEntry(Cursor, side);
    data.ReadOnly[n] = Session.GetNoEdit(side);
    ++n;
  }
  return data;
}

TDirSessionData DirCompareToOutputData(TDirSession& Session, TDirSide Side)
{
  // The chosen input lands in the new session's left slot whichever side it had in the merge, and
  // the output in its right slot. For dsCenter, the center's entry and specs become the left side
  // under the "Merge center" title.
  TDirSessionData data;
  data.SessionClass = DirCompareSessionClass;
  data.BaseSession = &Session;
  const TVtResourceString& title = Side == dsCenter ? SDirMergeCenterTitle
                                   : Side == dsRight ? SDirMergeRightTitle
                                                     : SDirMergeLeftTitle;
  data.Entries[dsLeft] = Session.GetEntry(Side);
  data.Specs[dsLeft] = Session.GetSpecs(Side);
  data.Titles[dsLeft] = VtLoadResString(title);
  data.Entries[dsRight] = Session.GetEntry(dsOutput);
  data.Specs[dsRight] = Session.GetSpecs(dsOutput);
  data.Titles[dsRight] = VtLoadResString(SDirMergeOutputTitle);
  return data;
}

bool DirKindHasView(TSessionClass Class) { return Class && GetSessionViewClass(Class) != nullptr; }

// ---------------------------------------------------------------------------
// The commands

void TDirView::QuickCompareExecute(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  TreeFocus();
  // The pair mode looks only at the file-like count. The result may hold one null entry; the
  // dialog is skipped only when both are null.
  const TFileSessionData data = DirQuickCompareData(*session, Tree->Cur().Node, Selection.FileLikeCount == 2);
  if (!data.Entries[fsLeft] && !data.Entries[fsRight]) return;
  TQuickCompareDialog::ShowModalEx(this, data, session);
}

void TDirView::CompareToOutput(TDirSide Side)
{
  TDirSession* session = GetSession();
  // Both sides must be supported before DirCompareToOutputData reads their entries and specs.
  if (!session || !session->Supports(Side) || !session->Supports(dsOutput)) return;
  DirViewNew(DirCompareToOutputData(*session, Side), nullptr, false);
}

void TDirView::CompareLeftToOutputExecute(void* /*Sender*/) { CompareToOutput(dsLeft); }
void TDirView::CompareCenterToOutputExecute(void* /*Sender*/) { CompareToOutput(dsCenter); }
void TDirView::CompareRightToOutputExecute(void* /*Sender*/) { CompareToOutput(dsRight); }

void TDirView::MergeBaseViewExecute(void* /*Sender*/)
{
  if (GetSession() && DirKindHasView(DirMergeSessionClass)) SessionViewClone(this, DirMergeSessionClass, nullptr);
}

void TDirView::SyncBaseViewExecute(void* /*Sender*/)
{
  if (GetSession() && DirKindHasView(DirSyncSessionClass)) SessionViewClone(this, DirSyncSessionClass, nullptr);
}

// ---------------------------------------------------------------------------
// Child file views

void TDirView::ChildCopyFileEnable(TView* Child)
{
  TDirBaseView::ChildCopyFileEnable(Child);
  // The action lookup below needs the TSessionView type, so any other kind of child keeps only
  // what the base class enabled.
  auto* child = dynamic_cast<TSessionView*>(Child);
  TDirSession* session = GetSession();
  TFileSession* childSession = Child ? Child->GetFileSession() : nullptr;
  if (!child || !session || !childSession) return;
  TDirChildCopyTerms t;
  t.Merge = IsMergeClass(SessionClass());
  t.ChildMerge = IsMergeClass(childSession->SessionClass());
  t.LeftWritable = !session->GetAnyNoEdit(dsLeft);
  t.RightWritable = !session->GetAnyNoEdit(dsRight);
  // MergeToDirSide turns the session's merge side into the folder side that is written, so the
  // takes follow a merge into left, right or output alike.
  t.TargetWritable = !session->GetAnyNoEdit(MergeToDirSide[session->MergeSide()]);
  // The cursor row is passed along with the child's session when looking up its row. Without a row
  // there is nothing to copy, so both usable flags come out false.
  const bool mapped = session->Tree().GetChildNode(*childSession, Tree ? Tree->Cur().Node : nullptr) != nullptr;
  const auto usable = [&](TFileSide Side) {
    IVfsEntry* entry = childSession->Supports(Side) ? childSession->GetEntry(Side) : nullptr;
    return mapped && entry && entry->IsContentAvailable();
  };
  t.LeftUsable = usable(fsLeft);
  t.RightUsable = usable(fsRight);
  for (const auto& [name, state] : DirChildCopyStates(t))
    if (TUiAction* action = child->FindAction(name)) UiEnable(action, state.Visible, state.Enabled);
}

void TDirView::ChildCopyFile(TView* Child, TFileSide Side, TFileSide Source)
{
  TDirBaseView::ChildCopyFile(Child, Side, Source);
  TDirSession* session = GetSession();
  TFileSession* childSession = Child ? Child->GetFileSession() : nullptr;
  if (!session || !childSession || !Tree) return;
  TDirTree& tree = session->Tree();
  // Opening the next file waits for its entries, running the main loop: the
  // row is watched meanwhile, and so is the view.
  TDirRowWatch watch(tree, tree.GetChildNode(*childSession, Tree->Cur().Node));
  // The weak pointer is taken before ChildDiffFile, because afterwards this object may be gone and
  // not even a member could be read to find out. The flag can also still exist but be false, so
  // both are tested before any further member access.
  const std::weak_ptr<bool> alive = AliveFlag();
  if (watch.Row()) ChildDiffFile(Child, true, Side);
  const std::shared_ptr<bool> living = alive.lock();
  if (!living || !*living) return;
  // Null both when the child mapped to no row from the start and when the row was freed during the
  // wait; either way the user is told and nothing is copied.
  const PVtNode row = watch.Row();
  if (!row) {
    DvMessageDlgAsync(this, VtLoadResString(SDirChildRowGone), mtError, TMsgDlgButtons{mbOK},
                      TVtModalDoneProc([](bool) {}));
    return;
  }
  if (IsMergeClass(SessionClass()))
    OpRun(std::make_unique<TOpCopyFileToOutput>(this, *session, row, Source));
  else
    OpRun(std::make_unique<TOpCopyFileToSide>(this, *session, row, Source));
}

void TDirView::ChildDiffFile(TView* Child, bool Next, TFileSide Side)
{
  TDirSession* session = GetSession();
  TFileSession* childSession = Child ? Child->GetFileSession() : nullptr;
  int index = -1;
  // Entries are looked up only after the pointer checks, by short circuit. When the pair is not in
  // the results window, the base class finds the next difference instead.
  if (!FResultsDialog || !session || !childSession ||
      !FResultsDialog->Model().FindNode(childSession->GetEntry(fsLeft), childSession->GetEntry(fsRight), index)) {
    TDirBaseView::ChildDiffFile(Child, Next, Side);
    return;
  }
  TOpCompareResultsModel& model = FResultsDialog->Model();
  // Read before the child's tab can close, since closing it changes which window is active.
  const bool front = ChildWindowActive(Child);
  // The list is first moved to the child's own pair, so that MoveToDiff steps from there and not
  // from whatever the user last selected in the window.
  model.SetSelected(index);
  const PVtNode row = FResultsDialog->MoveToDiff(Next) ? model.Items(model.Selected()).Node : nullptr;
  if (!row) {
    Child->CloseTab();
    if (front && FResultsDialog) {
      FResultsDialog->Show();
      FResultsDialog->BringToFront();
    }
    return;
  }
  TFileSessionData data;
  InitNodeFileData(row, data);
  // A pair that already has a view is not opened twice: the current child closes and the existing
  // view stays as it is.
  if (TView* existing = nullptr; FindChildView(data, existing)) {
    Child->CloseTab();
    if (front) existing->BringViewToFront();
    return;
  }
  // The child is about to be reused for another pair, so it may refuse here. The results list has
  // already moved on by then, but the next call selects the child's pair again.
  if (!Child->CloseQuery()) return;
  data.FocusSide = Side;
  PositionAtFirstDiff = true;
  ChildFreshen(Child, {data.Entries[0].get(), data.Entries[1].get(), data.Entries[2].get()});
  FileViewNew(data, Child, session, true);
}
