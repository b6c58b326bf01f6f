// The folder operation commands: the enabling table, the hand-off of
// operations to progress strips, the commands of the compare and merge
// views, New Folder and Ignored.
#include "ViewDirOps.h"

#include "DvMsgDlgs.h"
#include "UiToolbars.h"
#include "DirSession.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirOpErrors.h"
#include "DlgOpAttrib.h"
#include "DlgOpBase.h"
#include "DlgOpCompare.h"
#include "DlgOpCopy.h"
#include "DlgOpCopyTo.h"
#include "DlgOpDelete.h"
#include "DlgOpMerge.h"
#include "DlgOpMove.h"
#include "DlgOpPrompts.h"
#include "DlgOpRename.h"
#include "DlgOpSync.h"
#include "DlgOpTouch.h"
#include "DlgSession.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "FrameDirOpProgress.h"
#include "OpBase.h"
#include "OpRename.h"
#include "UiUtils.h"
#include "VfsWriteJobs.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "ViewDir.h"
#include "ViewDirOpen.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Converts the tree's side set to the folder set by testing the four sides one by one. The casts
// rely on both enumerations giving a side the same number.
TDirSides DirSidesOf(TVtSides Sides)
{
  TDirSides out;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (Sides.Contains(static_cast<TVtSide>(side))) out.Include(side);
  return out;
}

TDirSide DirSideOfHeader(const TDirTreeView& Tree, int Hdr) { return static_cast<TDirSide>(Tree.HeaderSide(Hdr)); }

}  // namespace

// ---------------------------------------------------------------------------
// Enabling

std::string DirCaptionEllipsis(const std::string& Caption, bool Ellipsis)
{
  // An existing "..." is removed before one is added, so repeated calls do not pile up dots:
  // "Copy..." with true stays "Copy...", and with false becomes "Copy". Only three separate dots
  // are recognised.
  std::string base = Caption;
  if (base.size() >= 3 && base.compare(base.size() - 3, 3, "...") == 0) base.resize(base.size() - 3);
  return Ellipsis ? base + "..." : base;
}

// Works from T alone and touches no action, so the same terms give the same table.
// EnableControlsEx applies it to the actions by name.
TDirCommandStates DirOpCommandStates(const TDirOpTerms& T)
{
  TDirCommandStates out;
  const TDirBaseViewSelectionRec& s = T.Sel;
  // Enabled is combined with Visible, so a hidden command is never left enabled. The returned
  // reference lets a line add Ellipsis or Checked to the entry it has just set.
  const auto set = [&out](std::string_view Name, bool Visible, bool Enabled) -> TDirCommandState& {
    TDirCommandState& state = out[std::string(Name)];
    state.Visible = Visible;
    state.Enabled = Visible && Enabled;
    return state;
  };
  const auto canEdit = [&T](TDirSide Side) { return !T.NoEdit.Contains(Side); };
  // The common condition of most commands: the tree has the focus and no Compare To or Align With
  // pick is pending.
  const bool e = T.Active && T.Free;
  bool anyEditable = false;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (canEdit(side) && s.Items[side] >= 1) anyEditable = true;
  // A copy reads one side and writes the other, so the items are counted on the source and the
  // edit right is asked of the target. Three items on the left with a read-only right side give
  // toRight false.
  const bool toRight = s.Items[dsLeft] >= 1 && canEdit(dsRight);
  const bool toLeft = s.Items[dsRight] >= 1 && canEdit(dsLeft);

  for (const std::string_view name : {"BrowseOutput", "UpOneLevelOutput"}) set(name, T.Out, true);
  set("MergeBaseView", T.MergeRegistered, true);
  set("SyncBaseView", T.SyncRegistered, true);
  for (const std::string_view name : {"CompareLeftToOutput", "CompareCenterToOutput", "CompareRightToOutput"})
    set(name, T.Out, true);
  set("CompareToOutputList", T.Out, true);
  set("QuickCompare",
      (s.ItemCount == 2 && s.FileLikeCount == 2) || (!T.Center && s.SingleSel && T.CursorPair), e);
  set("CompareTo", s.SingleSel && s.ItemCount == 1, e);
  set("AlignWith", s.SingleSel && s.ItemCount == 1, T.Free && T.Active);
  set("Compare", true, e && s.ItemCount >= 1).Ellipsis = T.ConfirmCompare;
  set("CopyRight", !T.Out, e && T.OneBase && toRight).Ellipsis = T.ConfirmCopy;
  set("CopyLeft", !T.Out, e && T.OneBase && toLeft).Ellipsis = T.ConfirmCopy;
  set("CopyPrompt", !T.Out, e && T.OneBase && (toRight || toLeft));
  set("CopyToOutput", T.Out, e);
  set("Merge", true, e);
  // Stricter than copying, since a move changes the source as well as the target: one read-only
  // side among those in NoEdit turns all four move commands off.
  const bool move = e && T.OneBase && s.ItemCount >= 1 && T.NoEdit.Empty();
  for (const std::string_view name : {"MoveRight", "MoveLeft", "MovePrompt", "MoveBoth"})
    set(name, true, move).Ellipsis = T.ConfirmMove && name != "MovePrompt";
  set("CopyTo", true, e && s.ItemCount >= 1);
  set("MoveTo", true, e && anyEditable);
  set("Delete", !T.Out, e && anyEditable).Ellipsis = T.ConfirmDelete;
  set("PermanentDelete", !T.Out, e && anyEditable);
  set("Rename", !T.Out, e && anyEditable && !s.Nested).Ellipsis = !T.RenameInPlace;
  // Unlike a copy, these commands change the selected files themselves, so the items and the edit
  // right must be on the same side.
  const bool sideFiles = (s.Items[dsLeft] >= 1 && canEdit(dsLeft)) || (s.Items[dsRight] >= 1 && canEdit(dsRight));
  set("Attributes", !T.Out, e && sideFiles);
  set("Touch", !T.Out, e && sideFiles);
  // True when at least one side of the set can be edited; an empty set gives false, which keeps
  // New Folder off when neither the cursor nor its row names a side.
  const auto editableIn = [&](TDirSides Sides) {
    for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (Sides.Contains(side) && canEdit(side)) return true;
    return false;
  };
  set("NewFolder", !T.Out,
      e && !T.Flattened &&
          ((s.ItemCount == 0 && editableIn(T.CursorSides)) || (s.SingleSel && editableIn(T.CursorRowSelSides))));
  set("Ignored", true, e && T.SelectedRows > 0).Checked = s.IgnoredRows >= 1 && s.IgnoredRows == T.SelectedRows;
  set("FileReport", s.FileRows >= 1 && s.FolderRows == 0, e);
  // Update and Mirror do not look at the selection, only at the right to write the side they
  // change; UpdateBoth needs that right on both.
  for (const std::string_view name : {"UpdateRight", "MirrorRight"}) set(name, true, e && T.OneBase && canEdit(dsRight));
  for (const std::string_view name : {"UpdateLeft", "MirrorLeft"}) set(name, true, e && T.OneBase && canEdit(dsLeft));
  set("UpdateBoth", true, e && T.OneBase && canEdit(dsLeft) && canEdit(dsRight));
  set("SyncList", true, true);
  // The version-control commands follow InVcs; this build's manager does
  // nothing, and no folder is in one.
  for (const std::string_view name :
       {"VcsAdd", "VcsRemove", "VcsGetLatest", "VcsGet", "VcsCheckIn", "VcsCheckOut", "VcsUndoCheckOut", "VcsDiff",
        "VcsHistory", "VcsProperties", "VcsRunApp"})
    set(name, T.InVcs, T.Active);
  set("SourceControlList", T.InVcs, true);
  for (const std::string_view name : {"SelectAllFiles", "SelectNewerLeft", "SelectNewerRight", "SelectNewerBoth",
                                      "SelectOrphanLeft", "SelectOrphanRight", "SelectOrphanBoth"})
    set(name, true, T.Active);
  set("SelectNewerList", true, true);
  set("SelectOrphanList", true, true);

  // The side commands stand for the copy or move the selection asks for.
  const auto sideOf = [&](const char* Prompt, const char* Left, const char* Right) {
    return toRight == toLeft ? Prompt : toLeft ? Left : Right;
  };
  const std::string copySide = sideOf("CopyPrompt", "CopyLeft", "CopyRight");
  const std::string moveSide = sideOf("MovePrompt", "MoveLeft", "MoveRight");
  // A copy, not a reference: StandsFor is set on the side command alone and the entry of the
  // command it stands for stays unchanged.
  TDirCommandState copy = out[copySide];
  copy.StandsFor = copySide;
  out["CopySide"] = copy;
  TDirCommandState moveState = out[moveSide];
  moveState.StandsFor = moveSide;
  out["MoveSide"] = moveState;
  return out;
}

// Picks the row whose folder receives the new folder and the sides to create it on. The cursor
// row's selected sides win over the cursor's own sides, and read-only sides are then taken out.
// Sides may therefore come back empty, which makes NewFolderExecute stop without a prompt.
TDirNewFolderTarget DirNewFolderTarget(TDirTree& Tree, PVtNode Cursor, TDirSides CursorSides, TDirSides NoEdit)
{
  TDirNewFolderTarget out;
  PVtNode anchor = Cursor ? Cursor : Tree.Root();
  TDirSides sides = Cursor ? DirSidesOf(TDirTree::Selected(Cursor)) : TDirSides{};
  if (sides.Empty()) sides = CursorSides;
  sides = sides - NoEdit;
  const bool isRoot = anchor == Tree.Root();
  // On a file or a collapsed folder the new folder becomes its sibling, so the anchor moves to the
  // parent; an expanded folder keeps the anchor and receives the new folder inside. The step is
  // taken only if the row exists on a wanted left or right side, otherwise the loop below looks
  // for a place.
  if (!isRoot && !(Tree.GetIsFolder(anchor) && TDirTree::Expanded(anchor)) &&
      ((Tree.GetExists2(anchor, dsLeft) && sides.Contains(dsLeft)) ||
       (Tree.GetExists2(anchor, dsRight) && sides.Contains(dsRight))))
    anchor = TDirTree::Parent(anchor);
  // Acts for at most one of the two sides, as the set can equal only one single-side set. It is
  // needed when the anchor row has no folder on that side to create in.
  for (const TDirSide lone : {dsLeft, dsRight}) {
    if (sides != TDirSides{lone} || anchor == Tree.Root() || Tree.GetExists2(anchor, lone)) continue;
    // Up from the cursor row to the first level where a later visible row
    // exists on that side: that level's parent.
    anchor = Tree.Root();
    // Example: the cursor is on a right-only row R in folder P and the new folder goes on the
    // left. If a visible row after R in P exists on the left, P becomes the anchor. If not, P's
    // own later siblings are tried, and so on upwards; with no match at all the root stays.
    for (PVtNode row = Cursor; row && row != Tree.Root(); row = TDirTree::Parent(row)) {
      bool found = false;
      for (PVtNode next = TDirTree::NextVisibleSibling(true, row); next && !found;
           next = TDirTree::NextVisibleSibling(true, next))
        found = Tree.GetExists2(next, lone);
      if (found) {
        anchor = TDirTree::Parent(row);
        break;
      }
    }
  }
  out.Anchor = anchor;
  out.Sides = sides;
  return out;
}

// ---------------------------------------------------------------------------
// The hand-off to progress strips (every folder view)

std::vector<TDirOpProgressFrame*> TDirBaseView::ProgressFrames() const
{
  // Returns a snapshot of pointers, so callers may delete frames while walking it. Frames already
  // being destroyed are left out, which keeps them from being counted or deleted again.
  std::vector<TDirOpProgressFrame*> out;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* frame = dynamic_cast<TDirOpProgressFrame*>(Components(i)); frame && !frame->Destroying())
      out.push_back(frame);
  return out;
}

TDirOpProgressFrame* TDirBaseView::OpProgressInit(TOpBase& Op)
{
  // The view owns the frame as a component, which is how ProgressFrames finds it later; no
  // separate list is kept.
  auto* frame = new TDirOpProgressFrame(this);
  frame->SetAlign(alBottom);
  frame->SetParent(this);
  // Above the other-filters panel, the log and the status bar.
  if (OtherFiltersPanel) frame->SetTop(OtherFiltersPanel->Top() - frame->Height());
  // Both events are connected before the operation is handed over, so the frame has them from its
  // first moment with the operation.
  frame->OnGetErrorsDlg = [this](TDirOpProgressFrame& Frame) { return OpProgressGetErrorsDlg(Frame); };
  frame->OnProgressUpdate = VtMethod<&TDirBaseView::OpProgressUpdate>(this);
  frame->SetOperation(&Op);
  // A new operation clears out finished strips. Those still tied to an operation or to the errors
  // dialog stay.
  for (TDirOpProgressFrame* other : ProgressFrames())
    if (other != frame && !other->Operation() && !other->ErrorsDlg()) delete other;
  return frame;
}

void TDirBaseView::OpProgressUpdate(void* /*Sender*/)
{
  // FAlive turns false when the view is going, and an update arriving after that must not touch
  // the caption or the frames.
  if (!*FAlive) return;
  std::int64_t done = 0, total = 0;
  TUiProgressBarState state = pbsNormal;
  for (TDirOpProgressFrame* frame : ProgressFrames()) {
    done += frame->Done();
    total += frame->Total();
    // Marquee outranks error and error outranks normal, whatever the order of the frames.
    if (frame->GetProgressState() == pbsMarquee) state = pbsMarquee;
    else if (frame->GetProgressState() == pbsError && state != pbsMarquee) state = pbsError;
  }
  // The percentage is over all strips together: 30 of 100 and 20 of 100 give 50 * 100 / 200, shown
  // as "25% ". Finished work, and no strips at all (0 of 0), take the empty branch, which also
  // avoids dividing by zero.
  const std::string prefix = done >= total ? std::string() : Format("%d%% ", {static_cast<int>(done * 100 / total)});
  // The caption is rebuilt only when the text differs, so updates within the same percent leave it
  // alone.
  if (prefix != CaptionPrefix) {
    CaptionPrefix = prefix;
    CaptionChanged();
  }
  UpdateProgress(done, total, state);
}

TDirOpErrorsDialog* TDirBaseView::OpProgressGetErrorsDlg(TDirOpProgressFrame& /*Frame*/)
{
  // One errors dialog serves all strips of the view and is made on first request. FreeNotification
  // lets Notification clear the pointer when the dialog is destroyed, after which the next request
  // makes a new one.
  if (!FErrorsDialog) {
    FErrorsDialog = new TDirOpErrorsDialog(this);
    FErrorsDialog->FreeNotification(this);
  }
  return FErrorsDialog;
}

void TDirBaseView::OpShowDlg(TOpBaseDialog* Dialog)
{
  // For dialogs that expose their operation directly. A null dialog is ignored.
  if (Dialog) OpShowDlgEx(Dialog, Dialog->Op(), Dialog->OnRunCompleted, [Dialog] { Dialog->Run(); });
}

void TDirBaseView::OpShowDlgEx(TDvDialog* Dialog, TOpBase& Op, TNotifyEvent& OnRunCompleted,
                               const std::function<void()>& Run)
{
  // The record keeps plain pointers to the operation and the event, so both must live as long as
  // the dialog. It is stored and the event connected before Run, so that a completion during Run
  // already finds its record in OpCompleted.
  FOpDialogs.push_back({Dialog, &Op, &OnRunCompleted});
  OpProgressInit(Op);
  OnRunCompleted = VtMethod<&TDirBaseView::OpCompleted>(this);
  Run();
}

void TDirBaseView::OpRun(std::unique_ptr<TOpBase> Op, bool Strip)
{
  // The reference is taken before the move, because Op is empty afterwards. FOps owns the
  // operation until OpCompleted moves it out.
  TOpBase& op = *Op;
  FOps.push_back(std::move(Op));
  if (Strip) OpProgressInit(op);
  op.OnCompleted = VtMethod<&TDirBaseView::OpCompleted>(this);
  op.Run(false);
}

// Serves both ways of starting work: Sender is a dialog after OpShowDlgEx and an operation after
// OpRun. It is looked up in both lists by address, and the entry found is taken out at once, so
// the work no longer counts as pending while its deletion waits for the posted callback.
void TDirBaseView::OpCompleted(void* Sender)
{
  ++FOpCompletedCount;
  // The dialog (or operation) goes a loop turn later, never inside its event.
  std::unique_ptr<TOpBase> op;
  TDvDialog* dialog = nullptr;
  for (auto it = FOpDialogs.begin(); it != FOpDialogs.end(); ++it)
    if (it->Dialog == static_cast<TDvDialog*>(static_cast<TComponent*>(Sender))) {
      dialog = it->Dialog;
      FOpDialogs.erase(it);
      break;
    }
  for (auto it = FOps.begin(); it != FOps.end(); ++it)
    if (it->get() == static_cast<TOpBase*>(Sender)) {
      op = std::move(*it);
      FOps.erase(it);
      break;
    }
  // Held by the view, not by the call: a view that goes first frees them
  // while the session they read is still there.
  TOpBase* held = op.get();
  if (op) FCompletedOps.push_back(std::move(op));
  if (dialog) FCompletedDialogs.push_back(dialog);
  // The callback may run after the view has gone, so it holds a weak pointer and returns before
  // touching a member if the view is no longer alive.
  PostCallback([this, dialog, held, alive = std::weak_ptr<bool>(FAlive)] {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    // The dialog is deleted only if it was still in the list. OpsCancelAndWait may have deleted it
    // already, and then erase finds nothing.
    if (dialog && std::erase(FCompletedDialogs, dialog) > 0) delete dialog;
    std::erase_if(FCompletedOps, [held](const std::unique_ptr<TOpBase>& Op) { return Op.get() == held; });
    OpProgressUpdate(nullptr);
    UpdateFreeSpace();
    // Runs after the operation has been freed, so the tree is refreshed with that work fully
    // finished.
    if (TDirSession* session = GetSession()) session->Tree().Work().Refresh(false);
  });
}

// Ends all work in a fixed order: events are disconnected first so that cancelling does not call
// back into OpCompleted, then each operation is waited for, then strips, dialogs and operations
// are freed. The strips go before the operations they were given.
void TDirBaseView::OpsCancelAndWait()
{
  // The dialogs go now, while the session their operations read is there.
  for (const TOpDialogRec& rec : std::vector(FOpDialogs)) {
    *rec.OnRunCompleted = {};
    rec.Op->CancelAndWaitFor();
  }
  for (auto& op : FOps) {
    op->OnCompleted = {};
    op->CancelAndWaitFor();
  }
  for (TDirOpProgressFrame* frame : ProgressFrames()) {
    frame->OnProgressUpdate = {};
    frame->OnGetErrorsDlg = {};
    delete frame;
  }
  for (const TOpDialogRec& rec : std::vector(FOpDialogs)) delete rec.Dialog;
  FOpDialogs.clear();
  FOps.clear();
  FCompletedOps.clear();
  for (TDvDialog* dialog : FCompletedDialogs) delete dialog;
  FCompletedDialogs.clear();
}

// Refusing the confirmation returns false before anything has been cancelled, so the work goes on.
// The question is asked only if the session has operation contexts; otherwise running work is
// cancelled without one.
bool TDirBaseView::CloseQueryEx()
{
  if (RunningOps() > 0) {
    TDirSession* session = GetSession();
    if (session && session->GetHasOpContexts() && !DvDirConfirmCancelOpsDlg(this, *session)) return false;
    for (const TOpDialogRec& rec : std::vector(FOpDialogs)) rec.Op->CancelAndWaitFor();
    for (auto& op : FOps) op->CancelAndWaitFor();
  }
  return TSessionView::CloseQueryEx();
}

void TDirBaseView::Notification(TComponent* AComponent, TOperation Operation)
{
  TSessionView::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FErrorsDialog) FErrorsDialog = nullptr;
  // A strip that goes changes the totals. The update is posted so that the sum is taken after the
  // removal, and the flag is checked again because the view may go in between.
  if (dynamic_cast<TDirOpProgressFrame*>(AComponent) && *FAlive)
    PostCallback([this, alive = std::weak_ptr<bool>(FAlive)] {
      if (const auto living = alive.lock(); living && *living) OpProgressUpdate(nullptr);
    });
}

void TDirBaseView::OpErrorsDeactivate()
{
  // Remembers whether the dialog was showing, so that OpErrorsReactivate brings back only one that
  // was hidden here. Reactivating clears the memory, so a second call does nothing.
  FErrorsWasVisible = FErrorsDialog && FErrorsDialog->Visible();
  if (FErrorsWasVisible) FErrorsDialog->Hide();
}

void TDirBaseView::OpErrorsReactivate()
{
  if (FErrorsDialog && FErrorsWasVisible) FErrorsDialog->Show();
  FErrorsWasVisible = false;
}

void TDirBaseView::OpErrorsSetDisabled(bool Value)
{
  if (FErrorsDialog) FErrorsDialog->SetEnabled(!Value);
}

// ---------------------------------------------------------------------------
// The compare and merge views' commands

namespace {

const TDvViewHandler DirViewHandlerItems[] = {
    DvHandler<&TDirView::CompareExecute>("Compare"),
    DvHandler<&TDirView::CopyRightExecute>("CopyRight"),
    DvHandler<&TDirView::CopyLeftExecute>("CopyLeft"),
    DvHandler<&TDirView::CopyPromptExecute>("CopyPrompt"),
    DvHandler<&TDirView::CopyToOutputExecute>("CopyToOutput"),
    DvHandler<&TDirView::MoveRightExecute>("MoveRight"),
    DvHandler<&TDirView::MoveLeftExecute>("MoveLeft"),
    DvHandler<&TDirView::MovePromptExecute>("MovePrompt"),
    DvHandler<&TDirView::MoveBothExecute>("MoveBoth"),
    DvHandler<&TDirView::CopyToExecute>("CopyTo"),
    DvHandler<&TDirView::MoveToExecute>("MoveTo"),
    DvHandler<&TDirView::DeleteExecute>("Delete"),
    DvHandler<&TDirView::PermanentDeleteExecute>("PermanentDelete"),
    DvHandler<&TDirView::AttributesExecute>("Attributes"),
    DvHandler<&TDirView::TouchExecute>("Touch"),
    DvHandler<&TDirView::RenameExecute>("Rename"),
    DvHandler<&TDirView::MergeExecute>("Merge"),
    DvHandler<&TDirView::UpdateRightExecute>("UpdateRight"),
    DvHandler<&TDirView::UpdateLeftExecute>("UpdateLeft"),
    DvHandler<&TDirView::UpdateBothExecute>("UpdateBoth"),
    DvHandler<&TDirView::MirrorRightExecute>("MirrorRight"),
    DvHandler<&TDirView::MirrorLeftExecute>("MirrorLeft"),
    DvHandler<&TDirView::NewFolderExecute>("NewFolder"),
    DvHandler<&TDirView::IgnoredExecute>("Ignored"),
};

}  // namespace

const TDvViewHandlers TDirView::Handlers{&TDirView::CommandHandlers, DirViewHandlerItems};

// Gathers in one place what DirOpCommandStates decides from. Without a session only the selection,
// focus and pending-pick terms are filled in, and the rest keep their defaults.
TDirOpTerms TDirView::OpTerms() const
{
  TDirOpTerms t;
  t.Sel = Selection;
  t.Active = Tree && Tree->Focused();
  t.Free = !GetDisjoint();
  TDirSession* session = GetSession();
  if (!session) return t;
  TDirTree& tree = session->Tree();
  const TDvEntryRef left = session->GetEntry(dsLeft), right = session->GetEntry(dsRight);
  // True only for a single pair of base folders with two different entries. It switches off copy,
  // move and sync when a side is missing or both sides are the same folder object.
  t.OneBase = session->GetBaseCount() == 1 && left && right && left.get() != right.get();
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (session->Supports(side) && session->GetAnyNoEdit(side)) t.NoEdit.Include(side);
  const TSessionClass c = SessionClass();
  t.Out = c && c->Verb() == verbMerge && session->MergeSide() == msOutput;
  // Every side with selected items must be under version control. anySelected is needed because
  // allInVcs would otherwise stay true with nothing selected.
  bool anySelected = false, allInVcs = true;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (Selection.Items[side] > 0) {
      anySelected = true;
      allInVcs = allInVcs && tree.GetInVcs(side);
    }
  t.InVcs = Selection.ItemCount >= 1 && anySelected && allInVcs;
  t.Flattened = tree.GetFlattened();
  if (Tree) {
    t.CursorSides = DirSidesOf(Tree->GetCurSides());
    if (const PVtNode cur = Tree->Cur().Node) t.CursorRowSelSides = DirSidesOf(TDirTree::Selected(cur));
    const PVtNode cur = Tree->Cur().Node;
    t.CursorPair = cur && !tree.GetIsFolder(cur) && tree.GetExists2(cur, dsLeft) && tree.GetExists2(cur, dsRight);
  }
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row)) ++t.SelectedRows;
  t.ConfirmCompare = OpPrefBool(TDvPrefs::ipOpConfirmCompare, true);
  t.ConfirmCopy = OpPrefBool(TDvPrefs::ipOpConfirmCopy, true);
  t.ConfirmDelete = OpPrefBool(TDvPrefs::ipOpConfirmDelete, true);
  t.ConfirmMove = OpPrefBool(TDvPrefs::ipOpConfirmMove, true);
  // A found column means that Rename edits the name in the tree, so its caption gets no dots; with
  // -1 a dialog opens and the dots appear.
  t.RenameInPlace = RenameColumn() >= 0;
  t.MergeRegistered = DirKindHasView(DirMergeSessionClass);
  t.SyncRegistered = DirKindHasView(DirSyncSessionClass);
  t.Center = session->Supports(dsCenter);
  return t;
}

void TDirView::EnableControlsEx()
{
  TDirBaseView::EnableControlsEx();
  const TDirCommandStates states = DirOpCommandStates(OpTerms());
  for (const auto& [name, state] : states) {
    // The two side commands wait for the loop below, since they copy captions that this loop may
    // still change.
    if (name == "CopySide" || name == "MoveSide") continue;
    TUiAction* action = FindAction(name);
    if (!action) continue;
    UiEnable(action, state.Visible, state.Enabled);
    if (name == "Ignored") action->SetChecked(state.Checked);
    // Only the commands that may or may not ask first change their captions.
    static constexpr std::string_view asking[] = {"Compare",  "CopyRight", "CopyLeft", "Delete",
                                                  "MoveRight", "MoveLeft", "MoveBoth", "Rename"};
    if (std::find(std::begin(asking), std::end(asking), name) != std::end(asking))
      action->SetCaption(DirCaptionEllipsis(action->Caption(), state.Ellipsis));
  }
  // The side commands take the look and the handler of the one they stand for.
  for (const std::string_view side : {"CopySide", "MoveSide"}) {
    TUiAction* action = FindAction(side);
    const auto it = states.find(side);
    if (!action || it == states.end()) continue;
    TUiAction* target = FindAction(it->second.StandsFor);
    if (!target) {
      UiEnable(action, false, false);
      continue;
    }
    action->SetCaption(target->Caption());
    action->SetHint(target->Hint());
    action->SetImageIndex(target->ImageIndex());
    // The handler is copied along with the look, so a click runs the same code as the target
    // command. It is assigned again on each pass because the target changes with the selection.
    action->OnExecute = target->OnExecute;
    UiEnable(action, it->second.Visible, it->second.Enabled);
  }
  // A merge's output field and its Browse button work when it writes there.
  if (TDirSession* session = GetSession(); session && SessionClass() && SessionClass()->Verb() == verbMerge) {
    const bool out = session->MergeSide() == msOutput;
    if (SpecEdits[dsOutput]) SpecEdits[dsOutput]->SetEnabled(out);
    if (BrowseBtns[dsOutput]) BrowseBtns[dsOutput]->SetEnabled(out);
  }
  // Comes last, after the ordinary states have been applied, so that what it sets for a pending
  // pick is not overwritten here.
  DisjointEnable();
}

void TDirView::CompareExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  auto* dialog = new TOpCompareDialog(this, *session);
  // Set before the dialog is run, and only as a callback: the results window is created when it is
  // first asked for.
  dialog->OnGetResultsDlg = [this] { return OpCompareGetResultsDlg(); };
  OpShowDlg(dialog);
}

TOpCompareResultsDialog* TDirView::OpCompareGetResultsDlg()
{
  // Kept for reuse by later compares and by ChildDiffFile, which follows its list. Notification
  // clears the pointer when the window is destroyed.
  if (!FResultsDialog && GetSession()) {
    FResultsDialog = new TOpCompareResultsDialog(this, *GetSession());
    FResultsDialog->FreeNotification(this);
    FResultsDialog->OnOpenRequest = [this](const TFileSessionData& Data) { ChildView(Data); };
  }
  return FResultsDialog;
}

void TDirView::Notification(TComponent* AComponent, TOperation Operation)
{
  TDirBaseView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FResultsDialog) FResultsDialog = nullptr;
}

// Defines a handler that focuses the tree and, if there is a session, shows the dialog built by
// Make. Make is expanded where s names the session and this is the view. Its commas do not split
// the macro arguments because they stand inside the constructor's parentheses.
#define DIR_OP_DIALOG(Handler, Make)                \
  void TDirView::Handler(void* /*Sender*/)          \
  {                                                 \
    TreeFocus();                                    \
    if (TDirSession* session = GetSession()) {      \
      TDirSession& s = *session;                    \
      OpShowDlg(Make);                              \
    }                                               \
  }

DIR_OP_DIALOG(CopyRightExecute, new TOpCopyDialog(this, s, ocLeftToRight))
DIR_OP_DIALOG(CopyLeftExecute, new TOpCopyDialog(this, s, ocRightToLeft))
DIR_OP_DIALOG(CopyPromptExecute, new TOpCopyDialog(this, s, ocUnknown))
DIR_OP_DIALOG(CopyToOutputExecute, new TOpCopyToOutputDialog(this, s))
DIR_OP_DIALOG(MoveRightExecute, new TOpMoveDialog(this, s, omLeftToRight))
DIR_OP_DIALOG(MoveLeftExecute, new TOpMoveDialog(this, s, omRightToLeft))
DIR_OP_DIALOG(MovePromptExecute, new TOpMoveDialog(this, s, omUnknown))
DIR_OP_DIALOG(MoveBothExecute, new TOpMoveBothDialog(this, s))
DIR_OP_DIALOG(CopyToExecute, new TOpCopyToDialog(this, s))
DIR_OP_DIALOG(MoveToExecute, new TOpMoveToDialog(this, s))
DIR_OP_DIALOG(DeleteExecute, new TOpDeleteDialog(this, s, TOpDeleteOptions{}))
DIR_OP_DIALOG(PermanentDeleteExecute, new TOpDeleteDialog(this, s, TOpDeleteOptions{doDontUseRecycleBin}))
DIR_OP_DIALOG(AttributesExecute, new TOpUnixAttribDialog(this, s))
DIR_OP_DIALOG(TouchExecute, new TOpTouchDialog(this, s))
DIR_OP_DIALOG(MergeExecute, new TOpMergeDialog(this, s))

#undef DIR_OP_DIALOG

void TDirView::SyncRun(TDirSyncPreset Preset)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  auto* dialog = new TOpSyncDialog(this, *session, Preset);
  // The sync dialog's operation belongs to its model, so the extended form is called with that
  // operation, the dialog's event and a run function given separately.
  OpShowDlgEx(dialog, dialog->Model().Op(), dialog->OnRunCompleted, [dialog] { dialog->Run(); });
}

void TDirView::UpdateRightExecute(void* /*Sender*/) { SyncRun(spUpdateRight); }
void TDirView::UpdateLeftExecute(void* /*Sender*/) { SyncRun(spUpdateLeft); }
void TDirView::UpdateBothExecute(void* /*Sender*/) { SyncRun(spUpdateBoth); }
void TDirView::MirrorRightExecute(void* /*Sender*/) { SyncRun(spMirrorToRight); }
void TDirView::MirrorLeftExecute(void* /*Sender*/) { SyncRun(spMirrorToLeft); }

// ---------------------------------------------------------------------------
// Rename

int TDirView::RenameColumn() const
{
  TDirSession* session = GetSession();
  if (!session || !Tree || !Selection.SingleSel) return -1;
  const PVtNode cur = Tree->Cur().Node;
  if (!cur) return -1;
  const TVtSides selected = TDirTree::Selected(cur);
  // The single header column whose name can be edited in place, or -1. A row selected on both
  // sides but existing only on the left gives the left column; if it exists on both, the second
  // match returns -1 and RenameExecute falls back to the dialog.
  int column = -1;
  for (int hdr = 0; hdr < Tree->HeaderCount(); ++hdr) {
    const TDirSide side = DirSideOfHeader(*Tree, hdr);
    if (!selected.Contains(static_cast<TVtSide>(side)) || !session->Tree().GetExists2(cur, side)) continue;
    if (column >= 0) return -1;
    column = hdr;
  }
  return column;
}

void TDirView::RenameExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  const int column = RenameColumn();
  if (column < 0) {
    OpShowDlg(new TOpRenameDialog(this, *session));
    return;
  }
  // In-place editing has no dialog to explain a read-only side, so the refusal is a beep before
  // the editor opens.
  if (session->GetAnyNoEdit(DirSideOfHeader(*Tree, column))) {
    VtBeep();
    return;
  }
  Tree->Rename(column);
}

void TDirView::TreeViewRenameApply(void* /*Sender*/, PVtNode Node, std::int32_t Column, const std::string& NewName)
{
  TDirSession* session = GetSession();
  if (!session || !Node) return;
  IVfsEntry* entry = session->Tree().GetEntry(Node, DirSideOfHeader(*Tree, Column));
  if (!entry) return;
  // The operation starts from the entry in the edited column, but all sides shown in the headers
  // are permitted to it. The typed name is passed as its mask.
  auto op = std::make_unique<TOpRename>(this, *session, entry);
  TDirSides sides;
  for (int hdr = 0; hdr < Tree->HeaderCount(); ++hdr) sides.Include(DirSideOfHeader(*Tree, hdr));
  op->SetPermittedSides(sides);
  op->NewMask = NewName;
  OpRun(std::move(op));
}

// ---------------------------------------------------------------------------
// New Folder

void TDirView::NewFolderExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  // A context still held means that a previous folder creation has not finished, so a second
  // prompt is not opened.
  if (!session || !Tree || FNewFolderContext) return;
  TDirTree& tree = session->Tree();
  TDirSides noEdit;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (session->Supports(side) && session->GetAnyNoEdit(side)) noEdit.Include(side);
  const TDirNewFolderTarget target =
      DirNewFolderTarget(tree, Tree->Cur().Node, DirSidesOf(Tree->GetCurSides()), noEdit);
  std::vector<IVfsEntryRef> parents;
  std::vector<std::string> paths;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    if (!target.Sides.Contains(side)) continue;
    // For the root row the base folders come from the session, for other rows from the tree. A
    // side without an entry is left out, so the folder is made only where a parent exists.
    IVfsEntry* entry = target.Anchor == tree.Root() ? session->GetEntry(side).get() : tree.GetEntry(target.Anchor, side);
    if (!entry) continue;
    parents.emplace_back(entry);
    paths.push_back(entry->LogSpec());
  }
  if (parents.empty()) return;
  const std::weak_ptr<bool> alive = AliveFlag();
  // The prompt returns at once and answers later. The parents are captured as references so their
  // entries stay held until then, although the rows they came from may have been freed.
  TOpNewFolderDialog::ShowModalAsyncEx(this, paths, [this, alive, parents](bool Accepted, const std::string& Name) {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    if (Accepted) NewFolderCreate(parents, Name);
    else CloseIfNeeded();
  });
}

void TDirView::NewFolderCreate(const std::vector<IVfsEntryRef>& Parents, const std::string& Name)
{
  TDirSession* session = GetSession();
  if (!session) return;
  // One name, never a path: the prompt's own check once more.
  if (!TOpNewFolderDialog::ValidName(Name)) {
    DvMessageDlgAsync(this, Format(VtLoadResString(SDirNewFolderBadName), {Name}), mtError, TMsgDlgButtons{mbOK},
                      TVtModalDoneProc([](bool) {}));
    return;
  }
  // Shared between the member, the finish function and the wait callback, so the context lasts
  // until the last of them lets go, even if the view goes first.
  std::shared_ptr<TJobContext> context(session->CreateOpContext(this).release());
  FNewFolderContext = context;
  // The view stays disabled until finish enables it again; after this point each path to the end
  // has to go through finish.
  Disable();
  std::string error;
  try {
    // One job per parent, all in one context: a folder wanted on left and right makes two jobs.
    // MustBeNew is set on each of them before the context runs.
    for (const IVfsEntryRef& parent : Parents)
      context->MakeJob<TVfsMakeDirJob>(parent.get(), Name, nullptr, TVfsCopyToOptions())->MustBeNew = true;
    context->Run();
  } catch (const Exception& E) {
    error = E.Message();
    // Jobs queued before the exception may already be running, so they are cancelled and waited
    // for before the error is reported.
    context->Cancel();
    context->WaitFor();
  }
  const std::weak_ptr<bool> alive = AliveFlag();
  auto finish = [this, alive, context](const std::string& Error) {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    // Only this call's own context is cleared, so a newer one stored meanwhile would be kept.
    if (FNewFolderContext == context) FNewFolderContext.reset();
    Enable();
    if (!Error.empty()) DvMessageDlgAsync(this, Error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
    // If the view closes here, the refresh is skipped, since nothing of the view may be used after
    // that.
    if (CloseIfNeeded()) return;
    if (TDirSession* s = GetSession()) s->Tree().Work().Refresh(false);
  };
  if (!error.empty()) {
    finish(error);
    return;
  }
  context->WaitFor([finish, context] {
    finish(context->Status() == jcsError ? context->ErrorMessage() : std::string());
  });
}

// ---------------------------------------------------------------------------
// Ignored

void TDirView::IgnoredExecute(void* /*Sender*/)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session) return;
  TDirTree& tree = session->Tree();
  int selectedRows = 0;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row)) ++selectedRows;
  // A mixed selection is marked first: with 3 rows selected and 1 ignored, all become ignored;
  // with 3 of 3, all are cleared. This matches the check mark, which shows only when every
  // selected row is ignored.
  const bool mark = Selection.IgnoredRows < selectedRows;
  std::vector<PVtNode> changed;
  const std::function<void(PVtNode)> visit = [&](PVtNode Row) {
    // Folders are not marked themselves; the rows below them are, at any depth. An empty folder
    // has no children and so changes nothing.
    if (!TDirTree::IsLeaf(Row) || tree.GetIsFolder(Row)) {
      for (int i = 0; i < TDirTree::ChildCount(Row); ++i) visit(TDirTree::Child(Row, i));
      return;
    }
    // Skips rows already in the wanted state. It also keeps changed free of duplicates when both a
    // folder and a row inside it are selected, as the second visit finds the flag set.
    if (tree.GetFlag(Row, dirFlagMerged) == mark) return;
    tree.SetDisplayFilterSuppressed(Row, false);
    tree.SetFlag(Row, dirFlagMerged, mark);
    changed.push_back(Row);
  };
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row)) visit(row);
  // Statuses are recomputed after the walk over the selection has ended and all flags are in
  // place, and only for rows that really changed.
  for (PVtNode row : changed) tree.UpdateCompareStatus(row, {ucoForceInvalidate});
  // Both needs are recorded before ProcessChanges, so the commands and the selection counts are
  // due for an update together with the changed rows.
  SessionNeeds.Include(needViewEnableControls);
  DirNeeds.Include(TDirBaseViewNeed::needViewSelectionCounts);
  session->ProcessChanges();
}
