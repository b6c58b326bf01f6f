/*
 * Runs a text search over the tag rows and shows its outcome in the view. FindFrameProcess copies
 * the find bar's settings, settles the current side and starts one of two jobs. Both repeat
 * FindStep from a start position fixed in the constructor: one stops at the first match, the other
 * collects matches until the search comes round. Their DoCompleted methods first let TMediaJob
 * enable the view again, then move the cursor or select rows.
 */
#include "ViewMediaFind.h"

#include "DlgJobsCancel.h"
#include "MediaSession.h"
#include "ViewMedia.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <mutex>

// ---------------------------------------------------------------------------
// TMediaJob

TMediaJob::TMediaJob(TJobContext* AContext, TMediaView* AView)
    : TThreadJob(AContext), FView(AView), FSession(AView->GetSession()), FAlive(AView->AliveRef())
{
  FView->Disable();
}

bool TMediaJob::Succeeded() const { return Status() == jsSuccess && *FAlive; }

void TMediaJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  // The flag is shared with the view, so it can still be read after the view is gone; FView may be
  // used only while it is true.
  if (*FAlive) FView->Enable();
}

// ---------------------------------------------------------------------------
// TMediaFindBaseJob

TMediaFindBaseJob::TMediaFindBaseJob(TJobContext* AContext, TMediaView* AView, bool AForward)
    : TMediaJob(AContext, AView), Forward(AForward), StartSide(AView->CurSide2()), Find(AView->Find)
{
  TMediaMapTree& map = Session().GetMap();
  const std::scoped_lock lock(Session().LockObject());
  StartNode = map.NextSelected(Forward, nullptr);
  if (!StartNode)
    if (TMediaEditor* editor = AView->Editors[StartSide]) StartNode = editor->Cur().Node;
}

bool TMediaFindBaseJob::FindStep(TFile2Side& Side, PVtNode& Node, bool& Wrapped)
{
  TMediaMapTree& map = Session().GetMap();
  const std::optional<TFileSide> first = Find.SideFirst(Forward);
  if (!first) return false;
  for (;;) {
    // Checked at each position, so a cancel takes effect even in a long stretch without matches.
    CheckForCancel(this);
    TFileSide next = Side;
    // Sides are tried within the row first. When none is left, the search goes to the next visible
    // row and starts again at the first side in the search direction.
    if (Find.SideNext(next, Forward) && (next == fsLeft || next == fsRight)) {
      Side = static_cast<TFile2Side>(next);
    } else {
      PVtNode row = map.NextVisible(Forward, Node);
      if (!row) {
        if (!Find.Wrap || Wrapped) return false;
        // A null start gives the first row in this direction. Wrapped allows this once, so a
        // second run off the end finishes the search.
        row = map.NextVisible(Forward, nullptr);
        Wrapped = true;
        if (!row) return false;
      }
      Node = row;
      Side = static_cast<TFile2Side>(*first);
    }
    if (TVtMapTree::IsLeaf(Node) && map.GetExists2(Node, Side)) {
      Find.SetInputStr(map.GetStr(Node, Side));
      Find.SetInputStrIndex(0);
      if (Find.Match(true)) return true;
    }
    // Tested after the match, so the start position itself is searched last and can still be found
    // once the search has wrapped.
    if (Wrapped && Side == StartSide && Node == StartNode) return false;
  }
}

// ---------------------------------------------------------------------------
// TMediaFindJob

void TMediaFindJob::Execute()
{
  Found = false;
  FoundSide = StartSide;
  FoundNode = StartNode;
  Wrapped = false;
  if (!StartNode) return;
  const std::scoped_lock lock(Session().LockObject());
  Found = FindStep(FoundSide, FoundNode, Wrapped);
}

void TMediaFindJob::DoCompleted()
{
  TMediaJob::DoCompleted();
  if (!Succeeded()) return;
  TMediaView* view = View();
  view->FindSetSuccess(Found);
  if (Found) {
    if (TMediaEditor* editor = view->FindActivate(FoundSide)) editor->CmdMoveToNode(FoundNode);
    if (Wrapped) view->ShowNoneMessage({}, Forward, true);
    return;
  }
  TMediaMapTree& map = Session().GetMap();
  // Without a match the cursor goes back to the selected row, or to where it stood, so that row
  // comes into view again.
  PVtNode node = map.NextSelected(Forward, nullptr);
  TMediaEditor* editor = view->Editors[StartSide];
  if (!node && editor) node = editor->Cur().Node;
  if (node && editor) editor->CmdMoveToNode(node);
  if (!view->FindBarShowing())
    view->ShowNoneMessage(Format(VtLoadResString(SInfoFindNone), {Find.GetFindStr()}), Forward, false);
}

// ---------------------------------------------------------------------------
// TMediaFindAllJob

void TMediaFindAllJob::Execute()
{
  Results.clear();
  if (!StartNode) return;
  const std::scoped_lock lock(Session().LockObject());
  TFile2Side side = StartSide;
  PVtNode node = StartNode;
  bool wrapped = false;
  while (FindStep(side, node, wrapped)) {
    // Ends the round when the first result turns up again. With matches at rows 3 and 5 and the
    // start on row 3, the steps give 5, then 3 after wrapping, then 5 again, which stops here.
    if (wrapped && !Results.empty() && Results.front().Node == node && Results.front().Side == side) break;
    Results.push_back({node, side});
  }
  Results.shrink_to_fit();
}

void TMediaFindAllJob::DoCompleted()
{
  TMediaJob::DoCompleted();
  if (!Succeeded()) return;
  TMediaView* view = View();
  view->FindSetSuccess(!Results.empty());
  if (Results.empty()) {
    view->ShowNoneMessage(Format(VtLoadResString(SInfoFindNone), {Find.GetFindStr()}), Forward, false);
    return;
  }
  if (TMediaEditor* editor = view->Editors[StartSide]) {
    editor->BeginUpdate();
    // The guard ends the update on each way out of the block, so BeginUpdate is always paired.
    auto end = VtOnScopeExit([editor] { editor->EndUpdate(); });
    editor->CmdSelect(tskClear);
    for (const TResult& result : Results) editor->CmdSelectAdd(result.Node);
  }
  view->ShowMessage(Format(VtLoadResString(SInfoFind), {static_cast<int>(Results.size())}), mtInformation);
}

// ---------------------------------------------------------------------------
// The view's side of the search

void TMediaView::FindExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(false);
}

void TMediaView::FindNextExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(true);
}

void TMediaView::FindPrevExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(false);
}

bool TMediaView::FindBarShowing() const { return FindFrame && FindFrame->Visible(); }

void TMediaView::FindSetSuccess(bool Found)
{
  if (FindBarShowing()) FindFrame->SetSuccess(Found);
}

TMediaEditor* TMediaView::FindActivate(TFile2Side Side)
{
  // While the user types in the find bar only the current side changes; activating the editor
  // would take the focus away from the bar.
  if (FindFrame && FindFrame->FocusInside())
    SetCur(Side, false);
  else
    ActivateEditor(Side, false);
  return Editors[Side];
}

void TMediaView::FindFrameProcess(void* /*Sender*/, bool Next, bool /*FromBar*/, bool All, bool /*Replace*/,
                                  bool /*Prompt*/)
{
  if (!FindFrame || !GetSession() || !FParented) return;
  // The jobs keep a reference to this search rather than a copy, so it must be filled in before
  // one is made.
  FindFrame->AssignTo(Find);
  const std::optional<TFileSide> first = Find.SideFirst(Next);
  if (!first) {
    VtBeep();
    return;
  }
  // The job's constructor takes its start side from the view, so a side that isn't searched has to
  // be left before the job is made.
  FindActivate(Find.Sides.Contains(CurSide) ? CurSide2() : static_cast<TFile2Side>(*first));
  TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(this, VtLoadResString(SFinding),
                                                          Format(VtLoadResString(SFindingDesc), {Find.GetFindStr()}));
  if (All)
    dialog->Context()->MakeJob<TMediaFindAllJob>(this, Next);
  else
    dialog->Context()->MakeJob<TMediaFindJob>(this, Next);
  dialog->ShowDelayed();
}
