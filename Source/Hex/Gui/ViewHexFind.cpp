/*
 * Takes a request from the find bar through a background search to a selection, a prompt or a
 * batch of edits. FindFrameProcess copies the bar's settings into Find and StartSearch makes the
 * job; its constructor fixes the side and start index, Execute searches, and DoCompleted acts on
 * the view. Prompted replacing is a loop: a found occurrence posts ReplacePrompt, whose answer may
 * start the next search. The shared alive flag is tested before late callbacks touch the view. The
 * last functions turn the selection into map ranges for reports.
 */
#include "ViewHexFind.h"

#include "DlgHexReport.h"
#include "DlgJobsCancel.h"
#include "DvMsgDlgs.h"
#include "FrameHexFind.h"
#include "HexReport.h"
#include "HexSession.h"
#include "VtBeep.h"
#include "VtCodePage.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "ViewHex.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Holds the lock just for Fn, so whatever a caller needs afterwards must be copied out by Fn.
template <class F>
auto UnderLock(THexSession& Session, F&& Fn)
{
  Session.Lock();
  const auto unlock = VtOnScopeExit([&Session] { Session.Unlock(); });
  return Fn();
}

}  // namespace

// ---------------------------------------------------------------------------
// THexJob

THexJob::THexJob(TJobContext* AContext, THexView* AView)
    : TThreadJob(AContext), FView(AView), FSession(AView->GetSession()), FAlive(AView->AliveFlag())
{
  // Paired with the Enable in DoCompleted, which is skipped once the view is gone.
  FView->Disable();
}

void THexJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  if (*FAlive) FView->Enable();
}

// Completions ask this after the inherited DoCompleted and before using View() or Session(), since
// both pointers are of use only while the view lives.
bool THexJob::Succeeded() const { return Status() == jsSuccess && *FAlive; }

// ---------------------------------------------------------------------------
// THexFindBaseJob

THexFindBaseJob::THexFindBaseJob(TJobContext* AContext, THexView* AView, bool AForward, bool AIncludeSel)
    : THexJob(AContext, AView), Forward(AForward), StartSide(AView->CurSide), RowBytes(AView->RowBytes)
{
  const THexFind& find = AView->Find;
  // When the current side is not searched, the search starts on the first side in its direction;
  // without such a side StartSide stays the current one.
  if (!find.Sides.Contains(StartSide))
    if (const std::optional<TFile2Side> first = find.SideFirst(Forward)) StartSide = *first;
  HasRows = UnderLock(Session(), [this] { return Session().GetCount() > 0; });
  if (!HasRows) return;
  THexEditor* editor = AView->GetEditor(StartSide);
  if (!editor) {
    // Without an editor there is no start position, so the job is treated as having no rows and
    // Execute returns at once.
    HasRows = false;
    return;
  }
  // For a selection of 10 to 12, going forward starts at 13, or at 10 with AIncludeSel; going back
  // starts at 9, or at 12 with AIncludeSel, once the decrement below is done.
  if (editor->SelExists())
    Start = Forward == AIncludeSel ? editor->Sel().Low : editor->Sel().High + 1;
  else
    Start = editor->CurPos().Byte;
  if (!Forward) --Start;
}

THexSearch THexFindBaseJob::Search()
{
  // The cancel callback captures this job, so the returned search must not outlive it.
  return THexSearch(Session(), View()->Find, Forward, Start, StartSide, RowBytes, [this] { CheckForCancel(this); });
}

// ---------------------------------------------------------------------------
// THexFindJob

void THexFindJob::Execute()
{
  // Side, Pos and Wrapped are handed to Find and changed by it; on a hit they describe the
  // occurrence.
  Pos = Start;
  Side = StartSide;
  FoundLen = 0;
  Wrapped = false;
  if (!HasRows) return;
  CheckForCancel(this);
  FoundLen = Search().Find(Side, Pos, Wrapped);
}

void THexFindJob::DoCompleted()
{
  THexJob::DoCompleted();
  if (!Succeeded()) return;
  THexView* view = View();
  // Done before the early return, so that the bar and the highlight also learn of a failure.
  view->FindSetSuccess(FoundLen > 0);
  if (FoundLen <= 0) {
    // Back where the search began, without the selection.
    if (THexEditor* editor = view->GetEditor(StartSide); editor && editor->SelExists()) {
      const TUiHexRange sel = editor->Sel();
      // For a selection of 10 to 12 the caret goes to 13 going forward and to 10 going back.
      editor->CmdMoveToByte(Forward ? sel.High + 1 : sel.Low, {});
    }
    // A visible bar has already been told by FindSetSuccess, so the message is for a hidden one.
    if (!view->FindBarShowing())
      view->ShowNoneMessage(Format(VtLoadResString(SHexNotFound), {view->Find.FindText}), Forward, false);
    return;
  }
  THexEditor* editor = view->FindActivate(Side);
  if (!editor) return;
  editor->BeginUpdate();
  {
    auto end = VtOnScopeExit([editor] { editor->EndUpdate(); });
    // Selecting from the end backwards leaves the caret on the first byte. With Pos 20 and length
    // 4 the caret goes to 24 and then back to 20, selecting 20 to 23.
    editor->CmdMoveToByte(Pos + FoundLen, {});
    editor->CmdMoveToByte(Pos, {TUiHexEditor::mfSelect});
  }
  if (Wrapped) view->ShowNoneMessage({}, Forward, true);
}

// ---------------------------------------------------------------------------
// THexReplacePromptJob

THexReplacePromptJob::THexReplacePromptJob(TJobContext* AContext, THexView* AView, bool AForward, bool AIncludeSel,
                                           bool AContinue)
    : THexFindJob(AContext, AView, AForward, AIncludeSel), Continue(AContinue)
{
}

void THexReplacePromptJob::DoCompleted()
{
  // Selects the occurrence first, which is what the prompt asks about and what a Yes replaces.
  THexFindJob::DoCompleted();
  if (!Succeeded() || FoundLen <= 0) return;
  THexView* view = View();
  const bool forward = Forward;
  const bool more = Continue;
  // Posted rather than called, so the prompt opens after this completion has returned; the values
  // are copied because the callback must not depend on the job.
  view->PostCallback([view, alive = view->AliveFlag(), forward, more] {
    if (*alive) view->ReplacePrompt(forward, more);
  });
}

// ---------------------------------------------------------------------------
// THexReplaceAllJob

THexReplaceAllJob::THexReplaceAllJob(TJobContext* AContext, THexView* AView, bool AForward, bool AFromStart)
    : THexFindBaseJob(AContext, AView, AForward, true)
{
  // The base constructor was told to include the selection, so a selected occurrence is collected
  // as well; here its start and direction are overridden.
  if (AFromStart && HasRows) {
    Forward = true;
    Start = 0;
  }
}

void THexReplaceAllJob::Execute()
{
  Items.clear();
  if (!HasRows) return;
  CheckForCancel(this);
  THexSearch search = Search();
  std::int64_t pos = Start;
  TFile2Side side = StartSide;
  bool wrapped = false;
  // The limit keeps the number of items within the 32-bit count shown in the final message.
  while (Items.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    const std::int64_t len = search.Find(side, pos, wrapped);
    if (len <= 0) break;
    // After a wrap, the search ends when it is back at its start. Going forward from 100 with
    // length 4, a hit at 96 ends at 100 and is still taken, while one at 97 would reach past it
    // and stops the loop.
    if (wrapped && side == StartSide && (Forward ? pos + len > Start : pos < Start)) break;
    const std::int64_t address = UnderLock(Session(), [&] { return Session().GetConIndex(side, pos); });
    // Hits without an address on their side are skipped; the end is inclusive, so 4 bytes at 40
    // give 40 to 43.
    if (address >= 0) Items.push_back({side, address, pos, pos + len - 1});
    // Going back moves by a single index, so overlapping hits can be collected; the completion
    // thins them out.
    pos = Forward ? pos + len : pos - 1;
  }
  Items.shrink_to_fit();
}

void THexReplaceAllJob::DoCompleted()
{
  THexJob::DoCompleted();
  if (!Succeeded()) return;
  THexView* view = View();
  const THexFind& find = view->Find;
  if (Items.empty()) {
    view->ShowNoneMessage(Format(VtLoadResString(SHexNotFound), {find.FindText}), true, false);
    return;
  }
  // Both the overlap filter and the reverse replacement loop below rely on this order.
  std::sort(Items.begin(), Items.end(), [](const THexReplaceAllItem& A, const THexReplaceAllItem& B) {
    return A.Side != B.Side ? A.Side < B.Side : A.Address < B.Address;
  });
  // Occurrences overlapping the one before them on their side stay.
  const std::int64_t patternLen = static_cast<std::int64_t>(find.FindBytes.size());
  std::vector<THexReplaceAllItem> items;
  items.reserve(Items.size());
  // Each item is compared with the last one kept, not the last one seen. With a pattern of 4 bytes
  // at 10, 12 and 14, 12 is dropped and 14 stays.
  for (const THexReplaceAllItem& item : Items)
    if (items.empty() || items.back().Side != item.Side || items.back().Address + patternLen <= item.Address)
      items.push_back(item);
  Items = std::move(items);

  THexSession& session = Session();
  TVtEditStack& stack = session.EditStack();
  // Called when the undo group opens and again when it closes, with PosIndex choosing the item.
  // HasOffset marks Index as a byte address of OffsetSide instead of a filtered index.
  const auto posCreate = [this, view] {
    const THexReplaceAllItem& item = Items[std::min(PosIndex, Items.size() - 1)];
    THexViewPos* pos = view->PosCreate(item.Side);
    pos->HasOffset = true;
    pos->OffsetSide = item.Side;
    pos->Index = item.Address;
    if (THexEditor* editor = view->GetEditor(item.Side)) pos->Part = editor->CurPos().Part;
    return static_cast<void*>(pos);
  };
  PosIndex = 0;
  stack.BeginAdd(HexGrpReplace, posCreate);
  {
    // Declared before the Updating guard and so run after it: the session finishes its batch
    // before the undo group closes.
    auto close = VtOnScopeExit([&] {
      PosIndex = Items.size() - 1;
      stack.EndAdd(posCreate, HexGrpReplace);
    });
    if (THexEditor* editor = view->GetEditor(StartSide)) editor->CmdSelect(TUiHexEditor::skClear);
    session.Updating(true);
    auto updated = VtOnScopeExit([&session] { session.Updating(false); });
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
      // The lock is taken for one item at a time, which lets other threads in between two
      // replacements.
      UnderLock(session, [&] {
        THexMap& map = session.GetMap();
        std::int64_t first = -1;
        std::int64_t last = -1;
        // Indexes are looked up anew for each item, since earlier replacements change them. An
        // occurrence whose first or last byte the filter does not show is left alone.
        if (!session.Find(map.ConToIndex(it->Side, it->Address), first) ||
            !session.Find(map.ConToIndex(it->Side, it->Address + patternLen - 1), last))
          return 0;
        session.Delete(it->Side, first, last);
        if (!find.ReplaceBytes.empty()) session.Insert(it->Side, first, find.ReplaceBytes);
        return 0;
      });
    }
  }
  view->ShowMessage(Format(VtLoadResString(SHexReplaced), {static_cast<std::int32_t>(Items.size())}), mtInformation);
}

// ---------------------------------------------------------------------------
// The view's side

void THexView::FindExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(false);
}

void THexView::ReplaceExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(true);
}

void THexView::FindNextExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(true);
}

void THexView::FindPrevExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(false);
}

bool THexView::FindBarShowing() const { return FindFrame && FindFrame->Visible(); }

void THexView::FindSetSuccess(bool Found)
{
  if (FindBarShowing()) FindFrame->SetSuccess(Found);
  // Set even when the bar is hidden; the current editor's selection colours depend on it.
  SetFindHighlight(Found);
}

THexEditor* THexView::FindActivate(TFile2Side Side)
{
  // While the bar has the focus, only the current side changes, so that typing can go on there.
  if (FindFrame && FindFrame->FocusInside())
    SetCur(Side);
  else
    ActivateEditor(Side);
  return GetEditor(Side);
}

void THexView::FindFrameShowNew(void* /*Sender*/, TVtBytes& Bytes)
{
  // Cleared first, so each early return leaves the caller with an empty pattern.
  Bytes.clear();
  THexSession* session = GetSession();
  THexEditor* editor = GetEditor(CurSide);
  if (!session || !editor || !editor->SelExists()) return;
  UnderLock(*session, [&] {
    // Ends without a byte on this side are trimmed off. A selection of 10 to 15 with bytes only at
    // 12 and 13 fetches 12 to 13; with no byte at all first passes last and Bytes stays empty.
    std::int64_t first = editor->Sel().Low;
    std::int64_t last = std::min(editor->Sel().High, session->GetCount() - 1);
    while (first <= last && !session->GetExists(CurSide, first)) ++first;
    while (last >= first && !session->GetExists(CurSide, last)) --last;
    if (first <= last) Bytes = session->Fetch(CurSide, first, last);
    return 0;
  });
}

void THexView::FindFrameProcess(void* /*Sender*/, bool Next, bool IncludeSel, bool All, bool Replace, bool Prompt)
{
  THexSession* session = GetSession();
  if (!FindFrame || !session) return;
  FindFrame->AssignTo(Find);
  const std::optional<TFile2Side> first = Find.SideFirst(true);
  // No side to search (replacing where nothing may be edited): no search.
  if (!first || Find.FindBytes.empty()) {
    VtBeep();
    return;
  }
  const TFile2Side side = Find.Sides.Contains(CurSide) ? CurSide : *first;
  // Must come before GetCurEditor is used below, so that the selection tested belongs to a
  // searched side.
  FindActivate(side);
  if (Replace)
    for (const TFile2Side s : {fsLeft, fsRight})
      if (Find.Sides.Contains(s) && !session->GetEditAllowed(s)) {
        // One searched side that may not be edited refuses the whole request, before anything is
        // changed.
        VtBeep();
        return;
      }
  if (Replace && !All && !Prompt) {
    // A selected occurrence is replaced first, then the next one is sought.
    THexEditor* editor = GetCurEditor();
    if (editor->SelExists()) {
      const TUiHexRange sel = editor->Sel();
      const bool matches = UnderLock(*session, [&] {
        if (sel.High >= session->GetCount()) return false;
        // Rejects a selection with hidden bytes inside it: four shown indexes with map indexes 5,
        // 6, 9 and 10 span 5 instead of 3.
        if (session->ToMapIndex(sel.High) - session->ToMapIndex(sel.Low) != sel.High - sel.Low) return false;
        return session->Fetch(CurSide, sel.Low, sel.High) == Find.FindBytes;
      });
      // Leaves the caret behind the new bytes going forward and at their start going back, so the
      // search that follows does not begin inside them.
      if (matches) editor->CmdReplace(Next, Find.ReplaceBytes);
    }
  }
  if (Replace && Prompt)
    StartSearch(hskPrompt, Next, IncludeSel, All);
  else
    StartSearch(Replace && All ? hskReplaceAll : hskFind, Next, false, false);
}

void THexView::StartSearch(THexSearchKind Kind, bool Forward, bool IncludeSel, bool Continue)
{
  TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(
      this, VtLoadResString(SHexSearching), Format(VtLoadResString(SHexSearchingFor), {Find.FindText}));
  TJobContext* context = dialog->Context();
  // Making the job already disables the view, before the dialog is shown.
  switch (Kind) {
  case hskPrompt: context->MakeJob<THexReplacePromptJob>(this, Forward, IncludeSel, Continue); break;
  case hskReplaceAll: context->MakeJob<THexReplaceAllJob>(this, Forward, false); break;
  case hskFind: context->MakeJob<THexFindJob>(this, Forward, IncludeSel); break;
  }
  dialog->ShowDelayed();
}

void THexView::ReplacePrompt(bool Forward, bool Continue)
{
  // Cancel is offered only in a series, where No merely skips one occurrence.
  const TMsgDlgButtons buttons =
      Continue ? TMsgDlgButtons{mbYes, mbNo, mbCancel, mbAll} : TMsgDlgButtons{mbYes, mbNo, mbAll};
  DvMessageDlgAsync(this, VtLoadResString(SHexReplaceThis), mtConfirmation, buttons,
                    TVtModalResultProc([this, Forward, Continue, alive = FHexAlive](TModalResult Result) {
                      if (!*alive) return;
                      if (Result == mrYes) GetCurEditor()->CmdReplace(Forward, Find.ReplaceBytes);
                      // Replace All includes the selected occurrence, so this one needs no
                      // replacement of its own here.
                      if (Result == mrAll)
                        StartSearch(hskReplaceAll, Forward, false, false);
                      else if (Result != mrCancel && Continue)
                        StartSearch(hskPrompt, Forward, false, true);
                    }));
}

// ---------------------------------------------------------------------------
// Reports

TInfoDialogClass THexView::InfoDialogClass() const { return &HexInfoDialogShow; }
TReportDialogClass THexView::ReportDialogClass() const { return &HexReportDialogShow; }

// Merges neighbouring map indexes into inclusive ranges. Shown rows with map indexes 4, 5, 6, 20
// and 21 give 4 to 6 and 20 to 21, so hidden bytes stay out.
std::vector<std::pair<std::int64_t, std::int64_t>> THexView::SelMapRanges()
{
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  THexSession* session = GetSession();
  THexEditor* editor = GetCurEditor();
  if (!session || !editor || !editor->SelExists()) return ranges;
  UnderLock(*session, [&] {
    const std::int64_t last = std::min(editor->Sel().High, session->GetCount() - 1);
    for (std::int64_t i = editor->Sel().Low; i <= last; ++i) {
      const std::int64_t mapIndex = session->ToMapIndex(i);
      if (!ranges.empty() && ranges.back().second + 1 == mapIndex)
        ranges.back().second = mapIndex;
      else
        ranges.emplace_back(mapIndex, mapIndex);
    }
    return 0;
  });
  return ranges;
}

void THexView::ReportInitSel(TSessionReportState& State)
{
  auto* state = dynamic_cast<THexReportState*>(&State);
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges = SelMapRanges();
  // Another kind of state, or an empty selection, ends up with no selection; ranges left in a hex
  // state are cleared too.
  if (!state || ranges.empty()) {
    if (state) state->MapSelection.clear();
    State.SetSelection(nullptr);
    return;
  }
  state->MapSelection = std::move(ranges);
  // The state receives a pointer to a member of the view, so the view must outlive its use.
  State.SetSelection(&FReportSelection);
}
