// The text view's commands: the editor commands of the current editor, copy
// and take, conflict and ignore marks, manual realignment (align with) and
// the realignment after a paste, Compare Selection to Clipboard, version
// control, zoom, the view's keys and the rules that show, enable and check
// every text command.
//
// The two realignment jobs gather their undo item under the session lock
// and change nothing there (on the main thread: see TTextAlignJob); their
// completion hands it to the map inside an undo group of the editor, so one
// undo takes the realignment back (with the paste it followed).
#include "ViewText.h"

#include "ActnText.h"
#include "DlgFileConfirmSave.h"
#include "DlgJobsCancel.h"
#include "DvGeneralPrefs.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "FrameTextFind.h"
#include "LclMenus.h"
#include "LclStdCtrls.h"
#include "TextMapEdit.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "ViewClock.h"
#include "VtClipbrd.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <initializer_list>
#include <span>

namespace {

// AlignWithChanged shows this for a marked row that has no line number on its side (GetNum below
// 1). Any other marked row is shown with its number in the next string's %d.
constexpr TVtResourceString SAlignGapMarked{"viewtextcommands.saligngapmarked", "Gap is marked"};
constexpr TVtResourceString SAlignLineMarked{"viewtextcommands.salignlinemarked", "Line %d is marked"};
// Shown on an unmarked side only while another side has a mark. With no marks at all the info bar
// text is emptied.
constexpr TVtResourceString SAlignSelectLines{"viewtextcommands.salignselectlines", "Select line(s) to align"};
constexpr TVtResourceString SRealignCaption{"viewtextcommands.srealigncaption", "Manually Realigning"};
constexpr TVtResourceString SRealignDesc{"viewtextcommands.srealigndesc", "Calculating new alignment"};
constexpr TVtResourceString SSelectionAt{"viewtextcommands.sselectionat", "Selection at %s"};
// The %s takes the side's file specification. UndoCheckOutExecute appends a further line when that
// side also has unsaved changes.
constexpr TVtResourceString SUndoCheckOutConfirm{
    "viewtextcommands.sundocheckoutconfirm", "%s\nAre you sure you want to restore this file to its previous state?"};
// The quoted %s is one of the three operation names below, and the second is the side's file
// specification, which stays empty without a session.
constexpr TVtResourceString SVcsRefused{"viewtextcommands.svcsrefused",
                                        "Version control could not carry out \"%s\" for %s."};
constexpr TVtResourceString SVcsCheckIn{"viewtextcommands.svcscheckin", "Check In"};
constexpr TVtResourceString SVcsCheckOut{"viewtextcommands.svcscheckout", "Check Out"};
constexpr TVtResourceString SVcsUndoCheckOut{"viewtextcommands.svcsundocheckout", "Undo Check Out"};

// The info bar images of a marked side and of a side still to mark.
constexpr int AlignMarkedImage = 91;
constexpr int AlignMissingImage = 201;
// The Tag of the Edit menu's items for the marks.
constexpr std::intptr_t AlignWithItemTag = 0x416c6e57;
// The time-of-day format of the selection's title.
constexpr std::string_view SelectionTimeFormat = "hh:nn:ss";

// The output side is left out on purpose: marks and realignment work on the inputs, and the mark
// arrays are indexed by these three sides.
constexpr TFileSide InSides[] = {fsLeft, fsRight, fsCenter};

// The map row of Side's Row (the caller holds the lock); -1 past the rows.
int MapRowOf(TTextViewSession& Session, TFileSide Side, int Row)
{
  // With 10 rows on a side, rows 0 to 9 are converted while -1 and 10 both give -1. Callers test
  // for a negative result instead of checking the row themselves.
  if (Row < 0 || Row >= Session.Text().GetCount(Side)) return -1;
  return Session.Text().ToMapIndex(Side, Row);
}

}  // namespace

// ---------------------------------------------------------------------------
// The realignment jobs

// A realignment of a view: the view is disabled while the job lives; the
// undo item the worker builds waits here until the completion hands it on.
class TTextAlignJob : public TThreadJob {
public:
  // The alive flag is shared with the view because the view can be gone by the time the job
  // completes. After construction, View may be followed only once that flag has been checked.
  TTextAlignJob(TJobContext* AContext, TTextView* AView)
      : TThreadJob(AContext), View(AView), FAlive(AView->AliveRef())
  {
    // The map builds the item with aligner jobs of its own and waits for
    // them, which takes the main loop: on a worker holding the session lock
    // that wait would stall against the main thread's painting, which reads
    // the rows under the same lock. The work runs on the main thread.
    SetSynchronized(true);
    // Balanced by the Enable in DoCompleted. A derived constructor that throws after this point
    // must enable the view itself, because no completion will then run.
    View->Disable();
  }

protected:
  // Runs whatever the job's status, so a cancelled or failed job also gives the view back.
  // Overrides must call this first and then check both Alive and Status before touching the view
  // or the item.
  void DoCompleted() override
  {
    TThreadJob::DoCompleted();
    if (*FAlive) View->Enable();
  }
  bool Alive() const { return *FAlive; }
  // Builds the item for the ranges under the session lock.
  void Create(TFileInIntegerArray Starts, TFileInIntegerArray Stops)
  {
    TFileSession& session = View->TextSession().File();
    // Released through the scope guard, so the session is also unlocked when AlignCreate throws.
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    // The item is only kept here. The map's rows change later, when Apply passes the item to
    // AlignAdd, so dropping the job before that leaves the alignment as it was.
    AlignItem = View->TextSession().Text().GetMap().AlignCreate(this, Starts, Stops);
  }
  // Hands the item to the map, the cursor kept on its map row.
  void Apply(TTextEditor& Editor, TFileSide Side)
  {
    TTextViewSession& session = View->TextSession();
    // The cursor is remembered as a map row before the change and converted back afterwards,
    // because realigning can move the same map row to another row of the editor. A cursor past the
    // rows gives -1 and is not restored.
    const int mapRow = Editor.Locked([&] { return MapRowOf(session, Side, Editor.CurPos().Line); });
    // The map takes ownership, so AlignItem is null from here on and Apply can run only once per
    // item.
    session.Text().GetMap().AlignAdd(std::move(AlignItem));
    const int row = mapRow < 0 ? -1 : Editor.Locked([&] { return session.Text().MapToIndex(Side, mapRow); });
    // The converted row is checked against the editor's new line count, and the cursor is put in
    // column 1 of it; the old column is not kept.
    if (row >= 0 && row < Editor.LineCount()) Editor.CmdMoveToPosW({row, 1}, {});
  }

  TTextView* View;
  // Stays null until Create succeeds. The completions read null as "nothing to realign".
  std::unique_ptr<TTextMapAlignItem> AlignItem;

private:
  std::shared_ptr<bool> FAlive;
};

// The rows a paste put into one side, realigned against the other sides.
class TTextAlignAfterJob : public TTextAlignJob {
public:
  // Pastes the clipboard into the view's current editor (its own undo
  // group) and takes the map rows the paste covers.
  TTextAlignAfterJob(TJobContext* AContext, TTextView* AView) : TTextAlignJob(AContext, AView)
  {
    // The base constructor has already disabled the view. Editor and side are fixed here, so the
    // completion works on the side that took the paste even if the current side has changed since.
    Editor = AView->GetCurEditor();
    Side = AView->CurSide;
    TTextViewSession& session = AView->TextSession();
    // Gives the first map row not yet touched at the cursor. In column 1 that is the cursor's own
    // row, say 20; in column 5 part of row 20 lies before the cursor, so the answer is 21. A
    // cursor past the rows gives the map's row count.
    const auto mapRowOfCursor = [&] {
      return Editor->Locked([&] {
        const TVtInteger2Pos pos = Editor->CurPos();
        const int mapRow = MapRowOf(session, Side, pos.Line);
        return mapRow < 0 ? session.Text().GetMap().Count() : mapRow + (pos.Col > 1 ? 1 : 0);
      });
    };
    // Must be taken before the paste, and LastRow after it, since the pasted rows are found as the
    // distance the cursor travelled.
    FirstRow = mapRowOfCursor();
    try {
      // The paste happens here, in the constructor, and not in Execute. Cancelling the job
      // afterwards skips the realignment but keeps the pasted text.
      Editor->DoInsert(ikPaste, {});
    } catch (...) {
      // No completion will enable the view of a job that was never made.
      AView->Enable();
      throw;
    }
    // Still an exclusive end at this point. Pasting three full lines at column 1 of map row 20,
    // with no gaps between them, leaves the cursor at row 23, so the rows run from 20 up to but
    // not including 23.
    LastRow = mapRowOfCursor();
    if (LastRow > FirstRow) {
      Editor->Locked([&] {
        // Gap rows of this side that directly follow the pasted text are taken into the range, so
        // the aligner can use the other sides' lines standing there. The map count bounds the
        // walk.
        TTextMap& map = session.Text().GetMap();
        while (LastRow < map.Count() && map.GetMissing(Side, LastRow)) ++LastRow;
        return 0;
      });
      // Turns the exclusive end into the inclusive one Create expects: 23 becomes 22 in the
      // example of rows 20 to 22.
      --LastRow;
    }
  }

  TTextEditor* Editor = nullptr;
  TFileSide Side = fsLeft;
  std::int32_t FirstRow = 0;
  std::int32_t LastRow = 0;

protected:
  void Execute() override
  {
    // Returning without an item is no failure: DoCompleted finds AlignItem null and leaves the map
    // alone.
    if (FirstRow >= LastRow) return;
    // Map rows are common to all sides, so the same range is given for left, right and center.
    Create({FirstRow, FirstRow, FirstRow}, {LastRow, LastRow, LastRow});
  }
  void DoCompleted() override
  {
    TTextAlignJob::DoCompleted();
    // Without success the paste stays in the text, just not realigned.
    if (!Alive() || !AlignItem || Status() != jsSuccess) return;
    // Kind 0 joins the paste's undo group: one undo takes both back.
    Editor->Edited(0, [&] {
      Apply(*Editor, Side);
      return 0;
    });
  }
};

// The marked rows of every input side aligned with the current rows.
class TTextAlignWithJob : public TTextAlignJob {
public:
  TTextAlignWithJob(TJobContext* AContext, TTextView* AView) : TTextAlignJob(AContext, AView)
  {
    Side = AView->CurSide;
    // The marks are copied, so clearing them in the view later does not change what the worker
    // aligns.
    for (TFileSide s : InSides) {
      First[s] = AView->AlignWithFirst[s];
      Last[s] = AView->AlignWithLast[s];
    }
    // The current side always takes part with its present selection or cursor row, even if it also
    // has an older mark, which is overwritten here.
    AView->AlignWithGet(First[Side], Last[Side]);
    // A hidden center cannot be marked by the user, so it follows the side opposite the current
    // one: with the left side current it takes the right side's rows. AlignWithState applies the
    // same rule and the two must stay in step, or the range checked there would differ from the
    // range aligned here.
    if (AView->GetSession()->Supports(fsCenter) && !AView->GetShowCenter()) {
      const TFileSide opposite = Side == fsLeft ? fsRight : fsLeft;
      First[fsCenter] = First[opposite];
      Last[fsCenter] = Last[opposite];
    }
  }

  TFileSide Side = fsLeft;
  TFileInIntegerArray First{};
  TFileInIntegerArray Last{};

protected:
  void Execute() override { Create(First, Last); }
  void DoCompleted() override
  {
    TTextAlignJob::DoCompleted();
    if (!Alive()) return;
    // The main editor is activated, not the details one. The result may be null and is tested only
    // after the marks have been cleared.
    TTextEditor* editor = View->ActivateEditor(Side, false);
    // The marks go whether or not the realignment succeeded, so after a cancelled job the user has
    // to mark the rows again.
    View->AlignWithCancelClick(nullptr);
    if (!AlignItem || Status() != jsSuccess || !editor) return;
    // Unlike the realignment after a paste, this one gets an undo group kind of its own.
    editor->Edited(TextGrpAlignWith, [&] {
      Apply(*editor, Side);
      return TextGrpAlignWith;
    });
  }
};

// ---------------------------------------------------------------------------
// Editor commands

void TTextView::ConflictExecute(void*)
{
  // The command passes on the check mark as it stands when the command runs; a view without the
  // action passes false.
  TUiAction* action = FindAction("Conflict");
  GetCurEditor()->CmdConflict(action && action->Checked());
}

void TTextView::IgnoredExecute(void*)
{
  TUiAction* action = FindAction("Ignored");
  GetCurEditor()->CmdIgnored(action && action->Checked());
  // The check mark is the rule's, whatever the click made of it.
  EnableControls();
}

void TTextView::EnableControls()
{
  // The base class goes first, then the two "other side" commands borrow a key from the command
  // they stand for. A key they already have is kept, since only a shortcut of 0 is filled in.
  TFileView::EnableControls();
  const bool toRight = CurSide == fsLeft;
  for (const auto& [name, target] : {std::pair("CopySide", toRight ? "CopyRight" : "CopyLeft"),
                                     std::pair("CopyItemSide", toRight ? "CopyItemRight" : "CopyItemLeft")}) {
    TUiAction* action = FindAction(name);
    const TUiAction* copy = FindAction(target);
    if (action && copy && action->ShortCut() == 0) action->SetShortCut(copy->ShortCut());
  }
}

void TTextView::CopySideExecute(void*)
{
  // The target is the right side only when the left is current. From the right, center or output
  // side the copy goes to the left, the same choice EnableTextCommands makes for these commands.
  GetCurEditor()->CmdCopyTo(tkDetect, CurSide == fsLeft ? fsRight : fsLeft);
}
void TTextView::CopyItemSideExecute(void*)
{
  GetCurEditor()->CmdCopyTo(tkLine, CurSide == fsLeft ? fsRight : fsLeft);
}

void TTextView::IncreaseIndentExecute(void*) { GetCurEditor()->CmdIndent(ikInc); }
void TTextView::DecreaseIndentExecute(void*) { GetCurEditor()->CmdIndent(ikDec); }
void TTextView::CutExecute(void*) { GetCurEditor()->CmdDelete(dkCut); }
void TTextView::CopyExecute(void*) { GetCurEditor()->CmdCopy(); }
void TTextView::DeleteExecute(void*) { GetCurEditor()->CmdDelete(dkSel); }
void TTextView::DeleteItemExecute(void*) { GetCurEditor()->CmdDelete(dkLine); }
void TTextView::DeleteItemBeginExecute(void*) { GetCurEditor()->CmdDelete(dkLineBegin); }
void TTextView::DeleteItemEndExecute(void*) { GetCurEditor()->CmdDelete(dkLineEnd); }
void TTextView::DeleteWordExecute(void*) { GetCurEditor()->CmdDelete(dkWord); }
void TTextView::DeleteWordBeginExecute(void*) { GetCurEditor()->CmdDelete(dkWordBegin); }
void TTextView::DeleteWordEndExecute(void*) { GetCurEditor()->CmdDelete(dkWordEnd); }
void TTextView::InsertItemBeforeExecute(void*) { GetCurEditor()->CmdInsert(ikLineBefore); }
void TTextView::InsertItemAfterExecute(void*) { GetCurEditor()->CmdInsert(ikLineAfter); }
void TTextView::SelectAllExecute(void*) { GetCurEditor()->CmdSelect(skAll); }
void TTextView::SelectSectionExecute(void*) { GetCurEditor()->CmdSelect(skSection); }

void TTextView::PasteExecute(void*)
{
  // Activating can fail and give null, in which case nothing is pasted.
  TTextEditor* editor = ActivateEditor(CurSide, CurDetails);
  if (!editor) return;
  // A merge view pastes plainly, with no realignment and no job.
  if (IsMerge()) {
    editor->CmdInsert(ikPaste);
    return;
  }
  // The edit may be confirmed later, after the view is gone. The flag is captured by value, so the
  // callback can look at it without touching the view.
  std::shared_ptr<bool> alive = AliveRef();
  editor->ConfirmEdit([this, alive] {
    if (!*alive) return;
    TJobsCancelDialog* dialog =
        TJobsCancelDialog::CreateEx(this, VtLoadResString(SRealignCaption), VtLoadResString(SRealignDesc));
    // Making the job already inserts the text. The dialog, shown with a delay, covers only the
    // realignment that follows.
    dialog->Context()->MakeJob<TTextAlignAfterJob>(this);
    dialog->ShowDelayed();
  });
}

// ---------------------------------------------------------------------------
// Compare Selection to Clipboard

std::string TTextView::SelectionTitle(TDateTime Time)
{
  // The English format settings make the time independent of the user's locale, as in "Selection
  // at 14:05:09" (nn are the minutes).
  return ::Format(VtLoadResString(SSelectionAt), {FormatDateTime(SelectionTimeFormat, Time, FormatSettingsEn())});
}

void TTextView::CompareToClipboardExecute(void*)
{
  TTextEditor* editor = GetCurEditor();
  TFileSession* session = GetSession();
  if (!editor || !session || !editor->Sel().GetStrExists()) return;
  // Text and format name are copied out before the new view is made, so nothing after that depends
  // on this view's selection.
  const std::string text = editor->Sel().GetStr();
  std::string format;
  if (const TFileContent* con = session->GetCon(CurSide); con && con->Format()) format = con->Format()->Name();
  TFileSessionData data;
  data.SessionClass = TextViewSessionClass(verbCompare);
  // Only the left side is given a specification. The right side gets its content directly from
  // InitText further down.
  data.Specs[fsLeft] = "clipboard://";
  TView* view = FileViewNew(data, this, nullptr, false);
  TFileSession* target = view ? view->GetFileSession() : nullptr;
  if (!target || !target->GetCon(fsRight)) return;
  if (!format.empty()) {
    // Both sides are opened with this side's format so that selection and clipboard are read by
    // the same rules. It is done before InitText fills the right side.
    target->FormatOpen(fsLeft, false, format);
    target->FormatOpen(fsRight, false, format);
  }
  // The title carries the time of the command, which tells apart several comparisons made from the
  // same file.
  target->GetCon(fsRight)->InitText(text, SelectionTitle(DvViewNow()));
  view->SessionChanged();
}

// ---------------------------------------------------------------------------
// Version control

namespace {

// Runs one version-control operation on Side's entry with the view disabled;
// a refused or failed one (every one on this platform) is reported in the
// message bar and leaves the side as it was.
bool TextVcsRun(TTextView& View, TFileSide Side, const TVtResourceString& Name,
                bool (IVcsManager::*Op)(TComponent*, IVfsEntry*, bool))
{
  TFileSession* session = View.GetSession();
  // The output side has no entry here, so the operation is not tried for it and ends in the
  // refusal message.
  IVfsEntry* entry = session && Side != fsOutput ? session->GetEntry(Side) : nullptr;
  bool done = false;
  {
    // The inner block ends before the message is shown, so the view is enabled again by then, also
    // when the operation throws.
    View.Disable();
    auto enable = VtOnScopeExit([&View] { View.Enable(); });
    // A missing entry or a missing version-control manager ends the test early and counts as
    // refused.
    done = entry && Vcs() && (Vcs()->*Op)(&View, entry, false);
    // Only a successful operation tells the session that the side has been loaded anew.
    if (done && Side != fsOutput) session->ConLoaded(Side);
  }
  if (!done)
    View.ShowMessage(::Format(VtLoadResString(SVcsRefused),
                              {VtLoadResString(Name), session ? session->GetSpecs(Side) : std::string()}),
                     mtError);
  return done;
}

}  // namespace

void TTextView::CheckInExecute(void*)
{
  TFileSession* session = GetSession();
  if (!session) return;
  // The side is fixed now. The dialog answers later, when another side may be current.
  const TFileSide side = CurSide;
  std::shared_ptr<bool> alive = AliveRef();
  // Only this side is offered for saving, and the check-in runs only after the dialog ends with
  // Ok.
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, TFileSides{side}, false, [this, alive, side](bool Ok) {
    if (*alive && Ok) TextVcsRun(*this, side, SVcsCheckIn, &IVcsManager::CheckIn);
  });
}

void TTextView::CheckOutExecute(void*) { TextVcsRun(*this, CurSide, SVcsCheckOut, &IVcsManager::CheckOut); }

void TTextView::UndoCheckOutExecute(void*)
{
  // Two questions come one after the other: first whether to restore this side, then whether to
  // save the others. Each answer arrives later, so the alive flag is checked in both callbacks
  // before the view is used.
  TFileSession* session = GetSession();
  if (!session) return;
  const TFileSide side = CurSide;
  std::string text = ::Format(VtLoadResString(SUndoCheckOutConfirm), {session->GetSpecs(side)});
  // The side's own unsaved edits will be lost, so the question says so here instead of offering to
  // save them.
  if (session->GetConNeedsSaveSides().Contains(side)) text += "\n" + VtLoadResString(SFileDiscardChanges);
  std::shared_ptr<bool> alive = AliveRef();
  DvMessageDlgAsync(this, text, mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                    TVtModalDoneProc([this, alive, side](bool Yes) {
                      // The session is asked for again, because it may have gone while the message
                      // was open.
                      if (!*alive || !Yes || !GetSession()) return;
                      TFileSides others{fsLeft, fsRight, fsCenter, fsOutput};
                      // This side's changes have just been given up by the answer Yes. The others
                      // must be dealt with before the operation because Reload at the end reads
                      // every file again.
                      others.Exclude(side);
                      TFileConfirmSaveDialog::ShowModalAsyncEx(
                          this, *GetSession(), others, false, [this, alive, side](bool Ok) {
                            if (!*alive || !Ok) return;
                            TextVcsRun(*this, side, SVcsUndoCheckOut, &IVcsManager::UndoCheckOut);
                            // The files are read again whether or not the undo succeeded.
                            Reload();
                          });
                    }));
}

// ---------------------------------------------------------------------------
// Align with

bool TTextView::AlignWithMarked(TFileSide Side, std::int32_t MapRow) const
{
  // The side test comes first because the mark arrays have no element for the output. Both ends
  // belong to the mark: rows 5 to 7 match 5, 6 and 7.
  return Side <= fsCenter && AlignWithSides.Contains(Side) && MapRow >= AlignWithFirst[Side] &&
         MapRow <= AlignWithLast[Side];
}

// Returns the current side's selected rows, or else the cursor row, as map rows with both ends
// included. Both values stay -1 when there is no editor or text session, and a row past the text
// gives -1 too.
void TTextView::AlignWithGet(std::int32_t& First, std::int32_t& Last)
{
  First = Last = -1;
  // The main editor is read even when the details editor is the current one.
  TTextEditor* editor = GetEditor(CurSide, 0);
  if (!editor || !FTextSession) return;
  editor->Locked([&] {
    if (editor->Sel().GetExists()) {
      First = MapRowOf(*FTextSession, CurSide, editor->Sel().GetLow());
      Last = MapRowOf(*FTextSession, CurSide, editor->Sel().GetHigh());
    } else {
      First = Last = MapRowOf(*FTextSession, CurSide, editor->CurPos().Line);
    }
    return 0;
  });
}

// Tells what the align command can do now. With nothing marked and the cursor on the left the
// answer is awMissing; once the left is marked it is awExists; moving to the right side of a
// two-sided compare then gives awReady if the map accepts the ranges. awNone means that no step is
// possible.
TFileAlignWithState TTextView::AlignWithState()
{
  TFileSession* session = GetSession();
  // While jobs are unfinished or have failed, the map rows are no basis for marks, so no state is
  // offered.
  if (!session || !FTextSession || !FTextSession->Valid() || CurSide == fsOutput ||
      FTextSession->Text().GetInCount() == 0 || session->GetAllJobStatus() != jcsSuccess)
    return awNone;
  TFileSides marked = AlignWithSides;
  // The current side counts as marked because its selection will be used for it. The same holds
  // for a hidden center, which follows the opposite side.
  marked.Include(CurSide);
  const bool hiddenCenter = session->Supports(fsCenter) && !GetShowCenter();
  if (hiddenCenter) marked.Include(fsCenter);
  bool all = true;
  for (TFileSide side : InSides)
    if (session->Supports(side) && !marked.Contains(side)) all = false;
  if (!all) return AlignWithSides.Contains(CurSide) ? awExists : awMissing;
  // Works on copies: the current selection replaces the current side's mark only for this test,
  // and the stored marks stay as they are.
  TFileInIntegerArray first = AlignWithFirst;
  TFileInIntegerArray last = AlignWithLast;
  AlignWithGet(first[CurSide], last[CurSide]);
  if (hiddenCenter) {
    const TFileSide opposite = CurSide == fsLeft ? fsRight : fsLeft;
    first[fsCenter] = first[opposite];
    last[fsCenter] = last[opposite];
  }
  // Taken only around the map's own check; AlignWithGet has already done its reading under the
  // editor's lock.
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  return FTextSession->Text().GetMap().CanAlign(first, last) ? awReady : awNone;
}

// Toggles the current side's mark. Marking rows 5 to 7 and calling this again with the same rows
// selected removes the mark, while any other selection replaces it.
void TTextView::AlignWithClick(void*)
{
  if (CurSide == fsOutput) return;
  std::int32_t first = -1;
  std::int32_t last = -1;
  AlignWithGet(first, last);
  // A cursor past the last row has no map row and cannot be marked.
  if (first < 0) return;
  if (AlignWithSides.Contains(CurSide) && AlignWithFirst[CurSide] == first && AlignWithLast[CurSide] == last) {
    AlignWithSides.Exclude(CurSide);
  } else {
    AlignWithSides.Include(CurSide);
    AlignWithFirst[CurSide] = first;
    AlignWithLast[CurSide] = last;
  }
  AlignWithChanged();
}

void TTextView::AlignWithCancelClick(void*)
{
  // Only the set of sides is emptied. The row arrays keep old values, so they mean something only
  // for a side the set contains.
  AlignWithSides = {};
  AlignWithChanged();
}

void TTextView::AlignWithMarkedClick(void*)
{
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(SRealignCaption), VtLoadResString(SRealignDesc));
  // The job takes its copy of the marks and the current rows as it is made, so both must be final
  // by now.
  dialog->Context()->MakeJob<TTextAlignWithJob>(this);
  dialog->ShowDelayed();
}

void TTextView::AlignWithExecute(void*)
{
  // Moves the focus from the details editor to the main one, whose rows AlignWithGet reads.
  ActivateEditor(CurSide, false);
  AlignWithClick(nullptr);
}

// Has to follow every change of the marks: it brings the info bars, the editors' gutters and the
// enabling of the commands into line with them.
void TTextView::AlignWithChanged()
{
  const bool any = !AlignWithSides.Empty();
  TFileSession* session = GetSession();
  for (TFileSide side : InSides) {
    TUiSpeedBar* bar = Specs().InfoBars[side];
    if (!bar || !session || !session->Supports(side)) continue;
    // These defaults, empty text and image -1, clear the bar when no side is marked any more.
    std::string text;
    int image = -1;
    if (AlignWithSides.Contains(side)) {
      // A lambda keeps the lock to the one map query, so the bar is updated after the session is
      // unlocked.
      const int num = [&] {
        session->Lock();
        auto unlock = VtOnScopeExit([session] { session->Unlock(); });
        return FTextSession->Text().GetMap().GetNum(side, AlignWithFirst[side]);
      }();
      text = num < 1 ? VtLoadResString(SAlignGapMarked) : ::Format(VtLoadResString(SAlignLineMarked), {num});
      image = AlignMarkedImage;
    } else if (any) {
      text = VtLoadResString(SAlignSelectLines);
      image = AlignMissingImage;
    }
    bar->SetSimpleText(text);
    bar->SetSimpleImageIndex(image);
  }
  UpdateSpecInfo();
  for (TFileSide side : PresentSides())
    if (TTextEditor* editor = GetEditor(side, 0)) {
      // While any mark stands, every main editor is set disjoint, on unmarked sides too.
      editor->SetDisjoint(any);
      editor->InvalidateGutter();
    }
  EnableControls();
}

void TTextView::EditPopupPopup(void* Sender)
{
  if (auto* popup = static_cast<TPopupMenu*>(Sender)) AlignWithListClick(popup->Items());
}

// Rebuilds the mark items at the top of the edit menu each time it opens. They depend on the marks
// and the current side, so those of the last opening are removed first, recognised by their tag.
void TTextView::AlignWithListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  if (!menu) return;
  MacEditListClick(Sender);
  // Goes backwards because Delete moves the following items down by one; going forwards would skip
  // the item after each deleted one.
  for (int i = menu->Count() - 1; i >= 0; --i)
    if (TMenuItem* item = menu->Items(i); item->Tag() == AlignWithItemTag) {
      menu->Delete(i);
      delete item;
    }
  // Without marks the menu keeps only its regular commands.
  if (AlignWithSides.Empty()) return;
  // Counts up with each insertion, so the new items stand at the top in the order in which they
  // are added.
  int at = 0;
  const auto add = [&](const std::string& Caption, const std::string& Hint, TNotifyEvent OnClick) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(Caption);
    item->SetHint(Hint);
    item->OnClick = OnClick;
    item->SetTag(AlignWithItemTag);
    menu->Insert(at++, item);
  };
  // On a side already marked (awExists) neither item is offered, and only the cancel item and the
  // separator appear.
  switch (AlignWithState()) {
  case awMissing:
    if (TUiAction* action = FindAction("AlignWith"))
      add(action->Caption(), action->Hint(), VtMethod<&TTextView::AlignWithClick>(this));
    break;
  case awReady:
    add(VtLoadResString(SAlignWithMarked), VtLoadResString(SAlignWithMarkedLongHint),
        VtMethod<&TTextView::AlignWithMarkedClick>(this));
    break;
  default: break;
  }
  add(VtLoadResString(SAlignWithCancel), VtLoadResString(SAlignWithCancelLongHint),
      VtMethod<&TTextView::AlignWithCancelClick>(this));
  // The separator gets the tag as well, so it disappears with the other items at the next opening.
  add("-", {}, {});
}

// ---------------------------------------------------------------------------
// Display toggles

void TTextView::FavorLeftExecute(void*)
{
  TUiAction* action = FindAction("FavorLeft");
  // Left and right share one setting, so favoring one side replaces the other, and clearing the
  // check returns to neither.
  GetSession()->GetState().SetMergeFavorSide(action && action->Checked() ? mfsLeft : mfsNeither);
  GetSession()->ProcessChanges();
}

void TTextView::FavorRightExecute(void*)
{
  TUiAction* action = FindAction("FavorRight");
  GetSession()->GetState().SetMergeFavorSide(action && action->Checked() ? mfsRight : mfsNeither);
  GetSession()->ProcessChanges();
}

namespace {

// The view state's Boolean Prop becomes the check of the command Name and
// is saved with a settings notice, which applies it (ViewTextProps.cpp).
void TextStoreCheck(TTextView& View, const char* Name, std::int32_t Prop)
{
  // The check mark is the source of the value, so the action must already show the wanted state
  // when this runs.
  TUiAction* action = View.FindAction(Name);
  const bool value = action && action->Checked();
  if (TTextViewState* state = View.TextViewState()) {
    state->SetBools(Prop, value);
    state->Save(true);
  } else {
    // With no state to save there is no settings notice either, so the view is told directly.
    View.PropsChanged(&View);
  }
}

}  // namespace

void TTextView::ShowItemNumExecute(void*) { TextStoreCheck(*this, "ShowItemNum", TTextViewState::ipShowItemNum); }

void TTextView::ShowSyntaxHighlightingExecute(void*)
{
  // The notice of this setting asks for nothing: the editors are asked here.
  TextNeeds.Include(needViewEditors);
  // The need is noted before this call because saving the state sends the notice at once.
  TextStoreCheck(*this, "ShowSyntaxHighlighting", TTextViewState::ipShowSyntaxHighlighting);
}

void TTextView::WordWrapExecute(void*) { TextStoreCheck(*this, "WordWrap", TTextViewState::ipWordWrap); }

void TTextView::OverwritingExecute(void*) { TextStoreCheck(*this, "Overwriting", TTextViewState::ipOverwriting); }

void TTextView::ShowRulerExecute(void*)
{
  // The ruler changes the details pane's height.
  TextNeeds.Include(needViewDetailsPanel);
  TextNeeds.Include(needViewEditors);
  TextStoreCheck(*this, "ShowRuler", TTextViewState::ipShowRuler);
}

// ---------------------------------------------------------------------------
// Swap

void TTextView::SwapExecute(void* Sender)
{
  // The base class swaps the files first. Everything below moves what this view keeps per side, so
  // that it stays with its text.
  TFileView::SwapExecute(Sender);
  DisplayFilterChecks();
  // The marks go with their texts.
  const bool left = AlignWithSides.Contains(fsLeft);
  // Both memberships are read before either is changed. With only the left marked, the set ends up
  // holding only the right.
  const bool right = AlignWithSides.Contains(fsRight);
  AlignWithSides.Exclude(fsLeft);
  AlignWithSides.Exclude(fsRight);
  if (left) AlignWithSides.Include(fsRight);
  if (right) AlignWithSides.Include(fsLeft);
  // The bounds can be swapped without looking at the set, since those of an unmarked side are not
  // used.
  std::swap(AlignWithFirst[fsLeft], AlignWithFirst[fsRight]);
  std::swap(AlignWithLast[fsLeft], AlignWithLast[fsRight]);
  // The selection's rows belong to the text that stood on this side before the swap.
  if (TTextEditor* editor = GetCurEditor()) editor->CmdSelect(skClear);
  // Index 0 is the main editor and 1 the details editor. A pair with one of them missing is
  // skipped.
  for (int index = 0; index < 2; ++index) {
    TTextEditor* l = GetEditor(fsLeft, index);
    TTextEditor* r = GetEditor(fsRight, index);
    if (!l || !r) continue;
    TUiStatusPanels& lp = l->StatusPanels();
    TUiStatusPanels& rp = r->StatusPanels();
    // Only as many panels as both editors have are exchanged.
    for (int i = 0; i < std::min(lp.Count(), rp.Count()); ++i) {
      const std::string text = lp.Items(i)->Text();
      lp.Items(i)->SetText(rp.Items(i)->Text());
      rp.Items(i)->SetText(text);
    }
    // Tab handling belongs to the file, so it moves to the other side with the text.
    const bool spaces = l->TabAsSpaces();
    l->SetTabAsSpaces(r->TabAsSpaces());
    r->SetTabAsSpaces(spaces);
    const int tab = l->TabSize();
    l->SetTabSize(r->TabSize());
    r->SetTabSize(tab);
  }
  for (TFileSide side : PresentSides())
    for (int index = 0; index < 2; ++index)
      if (TTextEditor* editor = GetEditor(side, index)) editor->InvalidateAll();
  WebBrowserSwapped();
  AlignWithChanged();
  // The focus follows the text: someone working on the left continues in the same file on the
  // right. Center and output stay where they are.
  if (CurSide == fsLeft || CurSide == fsRight) ActivateEditor(CurSide == fsLeft ? fsRight : fsLeft, CurDetails);
}

// ---------------------------------------------------------------------------
// Zoom

void TTextView::ZoomExecute(void*)
{
  // New ratios are worked out in local copies first, so that only a real change is stored and laid
  // out again.
  std::int32_t l = LeftRatio;
  std::int32_t r = RightRatio;
  std::int32_t o = OutputRatio;
  const bool center = GetShowCenter();
  if (CurSide == fsOutput) {
    // Zooming only ever enlarges the current side: 500 becomes 666, while 700 stays.
    o = std::max(o, 666);
  } else {
    if (CurSide == fsLeft) l = std::max(l, 666);
    // With the center shown and current, left and right are both capped at 167; the center has no
    // ratio of its own here and gets its room from theirs. With the left or right current, only
    // the other one is capped.
    if (center) {
      if (CurSide != fsLeft) l = std::min(l, 167);
      r = CurSide == fsRight ? std::max(r, 666) : std::min(r, 167);
    } else if (CurSide == fsRight) {
      // Without the center the right side grows by shrinking the left one: 500 falls to 334, while
      // 300 stays.
      l = std::min(l, 334);
    }
    if (center) o = std::min(o, 250);
  }
  if (o != OutputRatio) {
    OutputRatio = o;
    if (TTextViewState* state = TextViewState()) {
      state->SetInts(TTextViewState::ipOutputRatio, o);
      state->Save(true);
    }
    MainPanelResize(nullptr);
  }
  if (l != LeftRatio || r != RightRatio) {
    LeftRatio = l;
    // The new left ratio always applies to this view, but is remembered only outside a merge and
    // when the preference asks for it.
    if (!IsMerge() && GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio))
      if (TTextViewState* state = TextViewState()) {
        state->SetInts(TTextViewState::ipLeftRatio, l);
        state->Save(true);
      }
    RightRatio = r;
    InputPanelResize(nullptr);
  }
}

void TTextView::Zoom(int Delta)
{
  if (!Splitter || !LeftPanel) return;
  // With the sides placed one over the other the splitter moves vertically, so the left panel's
  // height is what counts.
  const int size = GetOverUnder() ? LeftPanel->Height() : LeftPanel->Width();
  Splitter->SetSize(size + Delta);
  // SetSize moves the splitter from code, so the handler for a moved splitter is called by hand.
  SplitterMoved(nullptr);
}

void TTextView::ZoomLeftExecute(void*) { Zoom(100); }
void TTextView::ZoomRightExecute(void*) { Zoom(-100); }

// ---------------------------------------------------------------------------
// Keys

bool TTextView::GetEditActive()
{
  // Tells whether editing keys belong to the text. With no focused control at all the answer is
  // still yes, as long as there is a current editor.
  TWinControl* active = GetActiveControl();
  for (TFileSide side : PresentSides())
    for (int index = 0; index < 2; ++index)
      if (TTextEditor* editor = GetEditor(side, index); editor && editor == active) return true;
  // Focus on no text field (a toolbar, the tab bar, nothing after a tab
  // closed): the current editor's. A path or find field, or a web preview,
  // keeps its own.
  if (!GetCurEditor() || dynamic_cast<TCustomEdit*>(active) || dynamic_cast<TCustomComboBox*>(active) ||
      dynamic_cast<TCustomMemo*>(active))
    return false;
  // The parents are walked because the focus can sit on a control inside a web frame instead of on
  // the frame itself.
  for (TWinControl* c = active; c; c = c->Parent())
    if (std::find(WebFrames.begin(), WebFrames.end(), c) != WebFrames.end()) return false;
  return true;
}

// The order decides who gets a key: the marks' Escape and Return, then the visible find bar, then
// the align command's own key, and last the base class.
bool TTextView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  // Requires the focus to count as being in the text, so Escape in a find or path field does not
  // throw the marks away.
  const bool marking = !AlignWithSides.Empty() && GetEditActive();
  if (marking && (Key == VK_ESCAPE || Key == VK_RETURN) && Shift.Empty()) {
    if (Key == VK_ESCAPE) {
      AlignWithCancelClick(nullptr);
    } else {
      // Return marks a side still missing or starts the realignment. On a side already marked it
      // does nothing, but the key is still taken and does not reach the text.
      switch (AlignWithState()) {
      case awMissing: AlignWithClick(nullptr); break;
      case awReady: AlignWithMarkedClick(nullptr); break;
      default: break;
      }
    }
    return true;
  }
  // The find bar takes its keys next; when it closes with the focus inside
  // it, the current editor has the focus again.
  if (FindFrame && FindFrame->Visible()) {
    // Read before the bar handles the key, because that key may close it and the focus would then
    // be elsewhere.
    const bool inside = FindFrame->FocusInside();
    bool handled = false;
    FindFrame->IsShortcut(GetActiveControl(), Key, Shift, handled);
    if (handled) {
      if (inside && !FindFrame->Visible()) ActivateEditor(CurSide, CurDetails);
      return true;
    }
  }
  if (marking) {
    // EnableTextCommands disables the align command as soon as a mark exists, so its key would no
    // longer work through the action and is handled here. Unlike Return, it also moves or removes
    // the mark of a side already marked.
    if (TUiAction* action = FindAction("AlignWith"); action && action->ShortCut() != 0 &&
                                                      action->ShortCut() == ShortCut(Key, Shift)) {
      switch (AlignWithState()) {
      case awExists:
      case awMissing: AlignWithClick(nullptr); break;
      case awReady: AlignWithMarkedClick(nullptr); break;
      default: break;
      }
      return true;
    }
  }
  return TFileView::IsShortcut(Key, Shift);
}

bool TTextView::AppCommandRun(int Command)
{
  switch (Command) {
  case 1: return UiExecute(FindAction("DiffSectionPrev"));
  case 2: return UiExecute(FindAction("DiffSectionNext"));
  case 37: return UiExecute(FindAction("Cut"));
  case 38: return UiExecute(FindAction("Paste"));
  default: return TFileView::AppCommandRun(Command);
  }
}

// ---------------------------------------------------------------------------
// Enabling

void TTextView::EnableTextCommands()
{
  TFileSession* session = GetSession();
  TTextEditor* e = GetCurEditor();
  // Without a valid session or an editor there is nothing to judge by, and every command keeps its
  // last state.
  if (!session || !FTextSession || !FTextSession->Valid() || !e) return;
  const auto find = [this](std::string_view Name) { return FindAction(Name); };
  const auto enable = [&](std::string_view Name, bool Visible, bool Enabled) {
    if (TUiAction* action = find(Name)) UiEnable(action, Visible, Enabled);
  };

  const bool a = GetEditActive();
  // Support is tested before permission. Below, "a" says the focus is in the text, "nm" that no
  // marks exist and "d" that all jobs have succeeded; nearly every rule is built from these.
  const auto ea = [&](TFileSide Side) { return session->Supports(Side) && session->GetEditAllowed(Side); };
  const bool eaCur = ea(CurSide);
  const bool se = session->SupportsEditing(CurSide);
  const bool nm = AlignWithSides.Empty();
  const bool d = session->GetAllJobStatus() == jcsSuccess;
  // Stays empty for the output side or without an entry, which hides the three version-control
  // commands.
  TVcsStatus vs;
  if (CurSide != fsOutput)
    if (IVfsEntry* entry = session->GetEntry(CurSide)) vs = entry->VcsStatus();
  const int row = e->CurPos().Line;
  const bool selStr = e->Sel().GetStrExists();
  const bool selExists = e->Sel().GetExists();
  const bool selLines = e->Details() || e->Sel().GetHasLines();
  bool line = false;
  bool rowExists = false;
  bool rowHasText = false;
  bool isolate = false;
  bool hasIgnored = false;
  bool canIgnore = false;
  bool nextConflict = false;
  std::array<bool, 4> sections{};  // diff next, diff prev, conflict next, conflict prev
  const bool merge = IsMerge();
  // The current rows as map rows only where Isolate is offered.
  const TVtIntegerRangeDynArray mapRanges =
      CurSide != fsOutput && d && find("Isolate") ? e->MapRanges() : TVtIntegerRangeDynArray{};
  const TVtIntegerRangeDynArray curRanges = e->Sel().GetCurRanges();
  // All answers about the text are collected in one go under the lock, and the actions are set
  // only after it is released.
  e->Locked([&] {
    line = row >= 0 && row < FTextSession->Text().GetCount(CurSide);
    if (line) {
      // A gap row is a row of the view but not a line of the file: "line" is then true and
      // rowExists false, which keeps commands such as DeleteItem off.
      rowExists = FTextSession->HasLine(CurSide, row);
      rowHasText = rowExists && !FTextSession->Text().GetStrW(CurSide, row).empty();
    }
    if (CurSide != fsOutput && line && d && !mapRanges.empty()) {
      // Holds only if every range can be isolated; a single refusal turns the command off.
      isolate = true;
      for (const TVtIntegerRange& r : mapRanges)
        if (!FTextSession->Text().GetMap().CanIsolate(CurSide, r.Low, r.High)) isolate = false;
    }
    if (d)
      for (const TVtIntegerRange& r : curRanges)
        for (int i = r.Low; i <= r.High && !(hasIgnored && canIgnore); ++i) {
          // A range may reach beyond the text, so rows outside it are passed over. The loop ends
          // early once both answers are known.
          if (i < 0 || i >= FTextSession->Text().GetCount(CurSide)) continue;
          const TTextSectionKind kind = FTextSession->Text().GetSectionKind(CurSide, i);
          if (kind == sectIgnored) hasIgnored = true;
          if (kind == sectInsigIgnored || TextSectIsDiff(kind)) canIgnore = true;
        }
    // Runs after every move: the section answers come from the session's
    // remembered ends, and conflicts are looked for only where they exist
    // (a walk to the end of a large compare took tens of milliseconds).
    if (line) {
      const bool conflicts = merge && session->GetConflictCount() > 0;
      // Feeds ConflictSectionOffNext, which is offered inside a conflict or when another one
      // follows.
      nextConflict = conflicts && FTextSession->Text().NextDiffSectionExists(true, CurSide, row, true);
      for (int i = 0; i < 4; ++i)
        sections[i] =
            (i < 2 || conflicts) && FTextSession->Text().NextDiffSectionExists(i % 2 == 0, CurSide, row, i >= 2);
    }
    return 0;
  });
  const bool conflict = merge && e->IsConflict();
  // In a merge only the output counts, in an edit view the current side, and in a compare it is
  // enough that one of the two sides may be edited.
  const bool anyEditable = merge ? ea(fsOutput) : IsEdit() ? eaCur : ea(fsLeft) || ea(fsRight);
  const TVtLineEndingStyle ending = FTextSession->GetEndingStyle(CurSide);

  if (TActions* actions = Actions()) actions->Disjoint = !nm;
  // An empty status hides these commands. Otherwise being checked out decides: it enables CheckIn
  // and UndoCheckOut and disables CheckOut.
  enable("CheckIn", !vs.Empty(), vs.Contains(vcsCheckedOut));
  enable("UndoCheckOut", !vs.Empty(), vs.Contains(vcsCheckedOut));
  enable("CheckOut", !vs.Empty(), !vs.Contains(vcsCheckedOut));
  enable("ApplyPatch", session->GetPatchCount() > 0, true);
  enable("AlignWith", CurSide != fsOutput, nm && d && FTextSession->Text().GetInCount() > 0);
  enable("Isolate", CurSide != fsOutput, nm && isolate);
  // The row commands act on the current editor's rows, wherever the focus
  // is (a path field, the toolbar): they follow the current side and row.
  const bool lad = line && nm && d;
  enable("Replacement", true, lad);
  // Each copy command asks whether its target side may be edited; whether the current side is
  // read-only does not matter.
  enable("CopyRight", true, lad && ea(fsRight));
  enable("CopyItemRight", true, lad && ea(fsRight));
  enable("CopyLeft", true, lad && ea(fsLeft));
  enable("CopyItemLeft", true, lad && ea(fsLeft));
  if (TUiAction* action = find("CopyRight")) action->SetImageIndex(selLines ? 353 : 96);
  if (TUiAction* action = find("CopyLeft")) action->SetImageIndex(selLines ? 352 : 97);
  // The "other side" commands act as the copy toward the other side.
  const bool toRight = CurSide == fsLeft;
  // Must run after the copy commands above have been set, because caption, image, visibility and
  // enabled state are taken over from them.
  const struct {
    const char* Name;
    const char* Target;
    TNotifyEvent Handler;
  } sideLinks[] = {
      {"CopySide", toRight ? "CopyRight" : "CopyLeft", VtMethod<&TTextView::CopySideExecute>(this)},
      {"CopyItemSide", toRight ? "CopyItemRight" : "CopyItemLeft", VtMethod<&TTextView::CopyItemSideExecute>(this)},
  };
  for (const auto& link : sideLinks)
    if (TUiAction* action = find(link.Name)) {
      TUiAction* target = find(link.Target);
      // If the target action does not exist, the command stays visible but disabled.
      UiEnable(action, !target || target->Visible(), target && target->Enabled());
      // It shows as the command it stands for: caption, hint and image
      // (its key follows the commands store, EnableControls).
      if (target) {
        action->SetCaption(target->Caption());
        action->SetShortCaption(target->ShortCaption());
        action->SetHint(target->Hint());
        action->SetImageIndex(target->ImageIndex());
      }
      action->OnExecute = link.Handler;
    }
  enable("Conflict", true, lad);
  if (TUiAction* action = find("Conflict")) action->SetChecked(conflict);
  const struct {
    const char* Name;
    int Sel;
    int Other;
  } takes[] = {{"TakeLeft", 354, 357}, {"TakeCenter", 355, 358}, {"TakeRight", 356, 359}};
  for (const auto& take : takes) {
    enable(take.Name, true, lad);
    if (TUiAction* action = find(take.Name)) action->SetImageIndex(selLines ? take.Sel : take.Other);
  }
  for (const char* name : {"TakeLeftRight", "TakeRightLeft", "TakeItemLeft", "TakeItemCenter", "TakeItemRight"})
    enable(name, true, lad);
  const bool edit = a && eaCur && nm;
  // Without a selection the cursor's row needs some text to indent; with one, the selection must
  // hold text.
  for (const char* name : {"IncreaseIndent", "DecreaseIndent"})
    enable(name, se, edit && ((!selExists && rowHasText) || selStr));
  enable("Cut", true, edit && selStr);
  // Copying changes nothing, so it needs no permission to edit, unlike Cut and Paste.
  enable("Copy", true, a && nm && selStr);
  enable("Paste", true, edit && line && VtClipboardIsText());
  enable("Delete", se, edit && selStr);
  // These need a real line under the cursor, and the next group also needs text in it. The two
  // word-part deletions after that need neither.
  for (const char* name : {"DeleteItem", "InsertItemBefore", "InsertItemAfter"}) enable(name, se, edit && rowExists);
  for (const char* name : {"DeleteItemBegin", "DeleteItemEnd", "DeleteWord"}) enable(name, se, edit && rowHasText);
  for (const char* name : {"DeleteWordBegin", "DeleteWordEnd"}) enable(name, se, edit);
  enable("SelectAll", true, a);
  enable("SelectSection", true, line);
  enable("CompareToClipboard", true, a && nm && selStr);
  for (const char* name : {"TrimTrailWS", "LeadSpaceToTab", "TabToSpace"}) enable(name, true, edit);
  const struct {
    const char* Name;
    TVtLineEndingStyle Style;
  } endings[] = {{"ToWindows", lesWindows}, {"ToUnix", lesUnix}, {"ToMac", lesMac}};
  for (const auto& item : endings) {
    enable(item.Name, true, edit);
    if (TUiAction* action = find(item.Name)) action->SetChecked(ending == item.Style);
  }
  // Collects actions for the list commands, which are handled only after each item's own state has
  // been set.
  const auto actionsOf = [&](std::initializer_list<const char*> Names) {
    std::vector<TCustomAction*> list;
    for (const char* name : Names) list.push_back(find(name));
    return list;
  };
  if (TUiAction* list = find("EndingStyleList")) {
    const std::vector<TCustomAction*> items = actionsOf({"ToWindows", "ToUnix", "ToMac"});
    UiEnableList(list, items);
  }
  if (TUiAction* list = find("ConvertList")) {
    const std::vector<TCustomAction*> items =
        actionsOf({"TrimTrailWS", "LeadSpaceToTab", "TabToSpace", "ToWindows", "ToUnix", "ToMac"});
    UiEnableList(list, items);
  }
  enable("ConflictSectionOffNext", true, d && (conflict || nextConflict));
  // Index points into the four section answers gathered under the lock: 0 and 1 for differences, 2
  // and 3 for conflicts, with the next one before the previous one in each pair.
  const struct {
    const char* Name;
    bool Next;
    bool Conflict;
    int Index;
  } navs[] = {{"DiffSectionNext", true, false, 0},
              {"DiffSectionPrev", false, false, 1},
              {"ConflictSectionNext", true, true, 2},
              {"ConflictSectionPrev", false, true, 3}};
  for (const auto& nav : navs)
    if (TUiAction* action = find(nav.Name)) DiffEnable(*action, nav.Next, sections[nav.Index], nav.Conflict);
  enable("Replace", true, nm && anyEditable);
  enable("MacFindUseSel", true, selStr);
  std::vector<TCustomAction*> bookmarks;
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string name = "BookmarkToggle" + std::to_string(digit);
    enable(name, true, line);
    bookmarks.push_back(find(name));
  }
  if (TUiAction* list = find("BookmarkToggleList")) UiEnableList(list, bookmarks);
  enable("GoInput", true, CurSide == fsOutput);
  enable("GoOutput", true, CurSide != fsOutput);
  enable("Ignored", true, (hasIgnored || canIgnore) && nm);
  // Checked only when nothing in the selected rows is left to ignore. One ignored row beside one
  // differing row leaves it unchecked but enabled.
  if (TUiAction* action = find("Ignored")) action->SetChecked(hasIgnored && !canIgnore);
  enable("ShowCenter", true, !session->GetSpecs(fsCenter).empty());
  enable("ShowRuler", true, GetShowDetails());
}
