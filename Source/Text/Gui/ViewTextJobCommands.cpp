// The text view's commands that run text jobs (ViewTextJobs.h), and what
// the jobs ask of the view.
#include "DlgJobsCancel.h"
#include "DlgTextReplacementItem.h"
#include "DvFileDlgs.h"
#include "DvFileContent.h"
#include "DvMsgDlgs.h"
#include "FrameFileFind.h"
#include "ViewText.h"
#include "TextRules.h"
#include "ViewTextJobs.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>

namespace {

inline constexpr TVtResourceString SReplaceThis{"viewtextjobcommands.sreplacethis", "Replace this occurrence?"};
inline constexpr TVtResourceString SApplyPatch{"viewtextjobcommands.sapplypatch", "Apply Patch"};
inline constexpr TVtResourceString SApplyingPatch{"viewtextjobcommands.sapplyingpatch", "Applying \"%s\""};
inline constexpr TVtResourceString SOpenFileOnFileSystem{"viewtextjobcommands.sopenfileonfilesystem",
                                                         "Open File on File System"};

// Gives the details editor only while the details pane is shown, and falls back to the side's main
// editor. The result is null when the side has neither, so callers must test it.
TTextEditor* EditorOf(TTextView* View, TFileSide Side, bool Details)
{
  TTextEditor* editor = View->GetEditor(Side, Details && View->GetShowDetails() ? 1 : 0);
  return editor ? editor : View->GetEditor(Side, 0);
}

// Looks for the find bar among the components the view owns. Null means there is none.
TFileFindFrame* FindBarOf(TTextView* View)
{
  for (int i = 0; i < View->ComponentCount(); ++i)
    if (auto* bar = dynamic_cast<TFileFindFrame*>(View->Components(i))) return bar;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// What the jobs ask of the view

TFileSession* TextJobSession(TTextView* View) { return View->GetSession(); }
// Shares the view's alive flag. Code that runs later keeps a copy and tests it before it uses the
// view pointer.
std::shared_ptr<bool> TextJobAlive(TTextView* View) { return View->AliveRef(); }
void TextJobDisable(TTextView* View) { View->Disable(); }
void TextJobEnable(TTextView* View) { View->Enable(); }
void TextJobShowInfo(TTextView* View, const std::string& Text) { View->ShowMessage(Text, mtInformation); }
void TextJobShowNone(TTextView* View, const std::string& Text, bool CheckComplete, bool Wrapped)
{
  View->ShowNoneMessage(Text, CheckComplete, Wrapped);
}
TFileSide TextJobCurSide(TTextView* View) { return View->CurSide; }
bool TextJobCurDetails(TTextView* View) { return View->CurDetails; }

// Reads cursor and selection in one call. Without an editor the default state comes back. The
// selection's positions are filled only when HasSel is set, and SelNext is the position just after
// the last selected character.
TTextJobEditorState TextJobEditor(TTextView* View, TFileSide Side, bool Details)
{
  TTextJobEditorState state;
  TTextEditor* editor = EditorOf(View, Side, Details);
  if (!editor) return state;
  state.Cur = editor->CurPos();
  if (editor->Sel().GetExists()) {
    state.HasSel = true;
    state.SelLow = editor->Sel().GetLowW();
    state.SelNext = editor->Sel().GetNextW();
  }
  return state;
}

void TextJobSelectHit(TTextView* View, TFileSide Side, bool Details, TVtInteger2Pos Pos, std::int32_t Len)
{
  // While the focus is inside the find bar only the current side is changed, so the user can go on
  // typing there. Otherwise the editor is activated.
  TFileFindFrame* bar = FindBarOf(View);
  if (bar && View->IsActiveAncestor(bar))
    View->SetCur(Side, Details && View->GetShowDetails());
  else
    View->ActivateEditor(Side, Details);
  // The editor is looked up again with the same fallback, because the details pane may not be
  // shown or the side may have no editor.
  TTextEditor* editor = EditorOf(View, Side, Details);
  if (!editor) return;
  editor->CmdMoveToStrW(Pos, Len);
}

// With ToEnd the cursor goes just past the selection, otherwise to its first character. Without a
// selection the cursor stays where it is.
void TextJobCollapseSel(TTextView* View, TFileSide Side, bool Details, bool ToEnd)
{
  TTextEditor* editor = EditorOf(View, Side, Details);
  if (!editor || !editor->Sel().GetExists()) return;
  editor->CmdMoveToPosW(ToEnd ? editor->Sel().GetNextW() : editor->Sel().GetLowW(), {});
}

void TextJobSelectRows(TTextView* View, TFileSide Side, const std::vector<std::int32_t>& Rows)
{
  View->ActivateEditor(Side, false);
  TTextEditor* editor = View->GetEditor(Side, 0);
  if (!editor) return;
  // CmdSelectAdd only adds rows, so the old selection must be cleared first or its rows would
  // remain among the new ones. Updated groups this into one update.
  editor->Updated([&] {
    editor->Sel().Clear();
    for (const std::int32_t row : Rows) editor->CmdSelectAdd(row);
  });
}

void TextJobMoveCursor(TTextView* View, TFileSide Side, bool Details, TVtInteger2Pos Pos)
{
  if (TTextEditor* editor = EditorOf(View, Side, Details)) editor->CmdMoveToPosW(Pos, {});
}

void TextJobSetFindSuccess(TTextView* View, bool Found)
{
  // The bar shows the result only while it is visible, but the highlight in the view is set either
  // way.
  if (TFileFindFrame* bar = FindBarOf(View); bar && bar->Visible()) bar->SetSuccess(Found);
  View->SetFindHighlight(Found);
}

bool TextJobFindBarShowing(TTextView* View)
{
  const TFileFindFrame* bar = FindBarOf(View);
  return bar && bar->Visible();
}

// Posts the question instead of asking it here, so the calling job can return before the prompt
// opens. The view may be gone by then, hence the flag.
void TextJobQueueReplacePrompt(TTextView* View, int Kind)
{
  View->PostCallback([View, alive = View->AliveRef(), Kind] {
    if (*alive) View->ReplacePrompt(Kind);
  });
}

// ---------------------------------------------------------------------------
// Conversions

void TTextView::TrimTrailWSExecute(void*) { CmdConvert(ckTrimTrailWS); }
void TTextView::LeadSpaceToTabExecute(void*) { CmdConvert(ckLeadSpaceToTab); }
void TTextView::TabToSpaceExecute(void*) { CmdConvert(ckTabToSpace); }
void TTextView::ToWindowsExecute(void*) { CmdConvert(ckToWindows); }
void TTextView::ToUnixExecute(void*) { CmdConvert(ckToUnix); }
void TTextView::ToMacExecute(void*) { CmdConvert(ckToMac); }

void TTextView::CmdConvert(TTextViewConvertKind Kind)
{
  TTextEditor* editor = GetEditor(CurSide, 0);
  if (!editor || !TextSession().Valid()) return;
  // An edit in progress must be settled first, or the job would convert text that does not yet
  // hold it. The job is therefore created in the callback, which may run after the view has gone.
  editor->ConfirmEdit([this, Kind, alive = AliveRef()] {
    if (!*alive) return;
    TJobsCancelDialog* dialog =
        TJobsCancelDialog::CreateEx(this, VtLoadResString(STextConverting), VtLoadResString(STextConvertDesc[Kind]));
    // The job is made in the dialog's own context, and ShowDelayed is called only once the job is
    // there.
    dialog->Context()->MakeJob<TTextConvertJob>(this, Kind);
    dialog->ShowDelayed();
  });
}

void TTextView::SessionConSaving(void* Sender, TFileSide Side, bool IsTemp, bool Before)
{
  TFileView::SessionConSaving(Sender, Side, IsTemp, Before);
  // A copy saved elsewhere (a temporary file) is written as the text is.
  if (!Before || IsTemp || !FTextSession || !FTextSession->Valid()) return;
  TFileSession* session = GetSession();
  // The conversion joins the save's own jobs instead of opening a dialog. Without a save context
  // there is nothing to join.
  TJobContext* context = session->SaveContext();
  if (!context) return;
  const TFileSaveJob* save = session->GetSaveJob();
  // The line ending chosen for this save is passed on. With no save job it is lesNone.
  context->MakeJob<TTextConvertSaveJob>(this, Side, save ? save->SaveData.LineEnding : lesNone);
}

// ---------------------------------------------------------------------------
// Replacement rule

void TTextView::ReplacementExecute(void*)
{
  TTextEditor* editor = ActivateEditor(CurSide, false);
  if (!editor || editor->Side() == fsOutput || !FTextSession || !FTextSession->Valid()) return;
  const TFileSide side = editor->Side();
  // Without a selection the rule is proposed for the one character at the cursor. A selection
  // supplies its start and its length instead.
  TVtInteger2Pos pos = editor->CurPos();
  std::int32_t count = 1;
  if (editor->Sel().GetExists()) {
    pos = editor->Sel().GetLowW();
    count = editor->Sel().GetStrWLen();
  }
  std::u16string text, replacement;
  // The text is read under the session lock, which is released before the dialog opens. The 0 is
  // there only because Locked hands back the lambda's result.
  editor->Locked([&] {
    FTextSession->Text().ReplacementOfW(side, pos, count, text, replacement);
    return 0;
  });
  TTextReplacementList& list = FTextSession->Text().GetRules().Replacements();
  TTextReplacementItemDialog::ShowModalAsyncEx(this, list, -1, list.Count(), VtUtf16ToUtf8(text),
                                               VtUtf16ToUtf8(replacement), side == fsLeft,
                                               [this, alive = AliveRef()](bool Ok) {
                                                 // The session is tested again because it may have
                                                 // changed while the dialog was open. Only a
                                                 // confirmed rule makes the session process its
                                                 // changes.
                                                 if (Ok && *alive && FTextSession && FTextSession->Valid())
                                                   GetSession()->ProcessChanges();
                                               });
}

// ---------------------------------------------------------------------------
// Isolate

void TTextView::IsolateExecute(void*) { CmdIsolate(ActivateEditor(CurSide, false)); }

// Isolates the current rows of an input side, all ranges or none. It checks the ranges, notes the
// line numbers, changes the map in one undo group, then selects the same lines at their new rows.
void TTextView::CmdIsolate(TTextEditor* Editor)
{
  if (!Editor || Editor->Side() == fsOutput || !FTextSession || !FTextSession->Valid()) return;
  Editor->ConfirmEdit([this, Editor, alive = AliveRef()] {
    if (!*alive) return;
    const TFileSide side = Editor->Side();
    // Map rows are used because CanIsolate and Isolate work on the map, not on displayed rows.
    const TVtIntegerRangeDynArray ranges = Editor->MapRanges();
    TTextMap& map = FTextSession->Text().GetMap();
    std::vector<std::int32_t> nums;
    // All ranges are checked before the first change, so one that cannot be isolated stops the
    // command with nothing altered. Line numbers are kept because rows move and numbers still
    // identify the lines; rows numbered below 1 have no line to find again.
    const bool can = Editor->Locked([&] {
      for (const TVtIntegerRange& r : ranges) {
        if (!map.CanIsolate(side, r.Low, r.High)) return false;
        for (int row = r.Low; row <= r.High; ++row)
          if (const int num = map.GetNum(side, row); num >= 1) nums.push_back(num);
      }
      return true;
    });
    // With no ranges the check above answers true, so the empty case needs its own test.
    if (ranges.empty() || !can) return;
    Editor->Edited(TextGrpIsolate, [&] {
      Editor->Sel().Clear();
      // The ranges are handled from the last to the first, so that rows added by one do not shift
      // those still to come. With 3 to 4 and 10 to 12, isolating 10 to 12 first leaves 3 and 4
      // valid.
      for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) map.Isolate(side, r->Low, r->High);
      return TextGrpIsolate;
    });
    // The rows can be looked up by number only once the session has caught up with the changed
    // map, so this wait must stay before the selection below.
    GetSession()->WaitForBad();
    Editor->Updated([&] {
      // A line that has no displayed row now is left out of the selection.
      for (const std::int32_t num : nums)
        if (std::int32_t row = 0; FTextSession->Text().NumFind(side, num, row)) Editor->CmdSelectAdd(row);
    });
  });
}

// ---------------------------------------------------------------------------
// Replace and the searches

void TTextView::CmdReplace(TTextEditor* Editor, bool Next)
{
  if (!Editor || !Editor->Sel().GetExists()) return;
  // Positions and replacement are read before the edit starts, because deleting the text changes
  // the selection they come from.
  const TVtInteger2Pos low = Editor->Sel().GetLowW();
  const TVtInteger2Pos next = Editor->Sel().GetNextW();
  const std::u16string replacement = Find.MatchReplacedW();
  Editor->Edited(TextGrpReplace, [&] {
    TVtInteger2Range range;
    // The range includes its last column, while next lies one past it: a selection of columns 5 to
    // 7 has next at 8 and deletes 5 to 7.
    range.Init(low.Line, low.Col, next.Line, next.Col - 1);
    Editor->DeleteW(range);
    // InsertW takes the position by reference and moves it past the new text. With an empty
    // replacement end stays equal to low, and both directions continue from the same place.
    TVtInteger2Pos end = low;
    if (!replacement.empty()) Editor->InsertW(end, replacement);
    // Going back the next search must not find the replacement.
    Editor->CmdMoveToPosW(Next ? end : low, {});
    return TextGrpReplace;
  });
}

void TTextView::FindFrameProcessEx(std::vector<TFileSide> Sides, bool Next, bool FromBar, bool All, bool Replace,
                                   bool Prompt)
{
  if (!FTextSession || !FTextSession->Valid()) return;
  // Each call settles the edit of one side and goes on from the callback with the sides that are
  // left. With left and right given, the third call finds the list empty and starts the search. A
  // side without an editor is skipped.
  if (!Sides.empty()) {
    const TFileSide side = Sides.front();
    Sides.erase(Sides.begin());
    TTextEditor* editor = GetEditor(side, 0);
    if (!editor) {
      FindFrameProcessEx(std::move(Sides), Next, FromBar, All, Replace, Prompt);
      return;
    }
    editor->ConfirmEdit([this, Sides, Next, FromBar, All, Replace, Prompt, alive = AliveRef()] {
      // The callback may come after the view has gone, so the flag is tested before the next step.
      if (*alive) FindFrameProcessEx(Sides, Next, FromBar, All, Replace, Prompt);
    });
    return;
  }
  TTextEditor* cur = GetCurEditor();
  // A plain replace changes the selection only if it is itself a match. Otherwise the command just
  // moves on to the next match, so the first press finds and the second replaces.
  if (Replace && !All && !Prompt && cur && cur->Sel().GetExists() && !cur->Sel().GetHasLines()) {
    const TVtInteger2Pos low = cur->Sel().GetLowW();
    const int len = cur->Sel().GetStrWLen();
    // The whole line is read, not just the selected part, so that the search sees the text around
    // the selection too.
    const std::u16string text = cur->Locked([&] { return FTextSession->Text().GetStrW(CurSide, low.Line); });
    Find.SetInputStrW(text);
    Find.SetInputStrWIndex(low.Col);
    // Position and length must both agree. For a selection at column 5 of length 3, a match at
    // column 5 of length 4 or one at column 9 leaves the text alone.
    if (Find.Match(true) && Find.GetMatchStrWIndex() == low.Col && Find.GetMatchStrWLen() == len)
      CmdReplace(cur, Next);
  }
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(STextSearching),
                                  ::Format(VtLoadResString(STextSearchingFor), {Find.GetFindStr()}));
  TJobContext* context = dialog->Context();
  // Prompt is tested before All, and the prompting job is told about All itself. A replace with
  // neither ends in the plain find job, which goes on to the next match after the replacement
  // above.
  if (Replace && Prompt)
    context->MakeJob<TTextReplacePromptJob>(this, Find, Next, FromBar, All);
  else if (Replace && All)
    context->MakeJob<TTextReplaceAllJob>(this, Find, Next, false);
  else if (All && !Replace)
    context->MakeJob<TTextFindAllJob>(this, Find, Next, false);
  else
    context->MakeJob<TTextFindJob>(this, Find, Next, false);
  dialog->ShowDelayed();
}

void TTextView::ReplacePrompt(int Kind)
{
  // Kind packs two answers: 2 and 3 search forward, 1 and 3 mean that more matches may follow.
  // Kind 3 thus goes forward and offers Yes, No, Cancel and All; Kind 0 goes back and offers no
  // Cancel, as No already ends it.
  const bool next = Kind == 2 || Kind == 3;
  const bool more = Kind == 1 || Kind == 3;
  const TMsgDlgButtons buttons = more ? TMsgDlgButtons{mbYes, mbNo, mbCancel, mbAll} : TMsgDlgButtons{mbYes, mbNo, mbAll};
  DvMessageDlgAsync(this, VtLoadResString(SReplaceThis), mtConfirmation, buttons,
                    TVtModalResultProc([this, next, more, alive = AliveRef()](TModalResult Result) {
                      if (!*alive) return;
                      // Starts the next search behind a new cancel dialog. With PromptAgain the
                      // prompting job runs once more and can queue another question, so the
                      // questions form a chain; otherwise the rest is replaced without asking.
                      const auto search = [this](bool Next, bool PromptAgain) {
                        TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(
                            this, VtLoadResString(STextSearching),
                            ::Format(VtLoadResString(STextSearchingFor), {Find.GetFindStr()}));
                        if (PromptAgain)
                          dialog->Context()->MakeJob<TTextReplacePromptJob>(this, Find, Next, false, true);
                        else
                          dialog->Context()->MakeJob<TTextReplaceAllJob>(this, Find, Next, false);
                        dialog->ShowDelayed();
                      };
                      // Yes must replace before the next search starts, since CmdReplace also
                      // places the cursor the search continues from. No goes on without a change,
                      // and Cancel stops the chain.
                      if (Result == mrYes) CmdReplace(GetCurEditor(), next);
                      if ((Result == mrYes || Result == mrNo) && more) search(next, true);
                      else if (Result == mrAll) search(next, false);
                    }));
}

// ---------------------------------------------------------------------------
// Apply Patch

void TTextView::ApplyPatchExecute(void*)
{
  TFileSession* session = GetSession();
  if (!session || session->GetPatchCount() <= 0) return;
  std::shared_ptr<bool> alive = AliveRef();
  // A patch for one file asks for that file, proposing the name of its left side. A patch for
  // several asks for the folder they lie in, starting at the folder of the patch itself.
  if (session->GetPatchCount() < 2) {
    TDvOpenDialog::ExecuteAsyncEx(this, "", session->GetPatchItemSpecs(fsLeft, 0), "",
                                  VtLoadResString(SOpenFileOnFileSystem),
                                  [this, alive](bool OK, const std::string& File) {
                                    // Exactly one of folder and file is passed on, the other stays
                                    // empty. An empty choice runs nothing.
                                    if (OK && *alive && !File.empty()) ApplyPatchRun({}, File);
                                  });
    return;
  }
  TDvFolderBrowseDialog::ExecuteAsyncEx(this, VtExtractFileDir(session->GetSpecs(fsLeft)),
                                        VtLoadResString(SApplyPatch),
                                        [this, alive](bool OK, const std::string& Dir) {
                                          if (OK && *alive && !Dir.empty()) ApplyPatchRun(Dir, {});
                                        });
}

void TTextView::ApplyPatchRun(const std::string& Dir, const std::string& File)
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::string patch = session->GetSpecs(fsLeft);
  // The patch's name only: a whole path would not fit the dialog's line.
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(SApplyPatch),
                                  ::Format(VtLoadResString(SApplyingPatch), {VtExtractFileName(patch)}),
                                  VtMethod<&TTextView::ApplyPatchCompleted>(this));
  // The job gets the full path of the patch, although the dialog shows just its name.
  dialog->Context()->MakeJob<TTextPatchCmdJob>()->Init(patch, Dir, File);
  dialog->ShowDelayed();
}

void TTextView::ApplyPatchCompleted(void* Sender)
{
  auto* dialog = static_cast<TJobsCancelDialog*>(Sender);
  TJobContext* context = dialog ? dialog->Context() : nullptr;
  if (!context || context->JobCount() == 0) return;
  // ApplyPatchRun makes a single job, so the patch job is the first one. The cast guards against
  // any other type.
  const auto* job = dynamic_cast<TTextPatchCmdJob*>(context->Jobs(0));
  // Success means only that the tool was run; its exit status tells whether the patch went in.
  // Status 0 needs no message, and a job that was cancelled or failed is not reported here.
  if (!job || job->Status() != jsSuccess || job->ExitStatus == 0) return;
  // After the busy dialog has gone: the tool's own words.
  PostCallback([this, output = job->Output, alive = AliveRef()] {
    if (*alive) DvMessageDlgAsync(this, output, mtError, TMsgDlgButtons{mbOK}, TVtModalResultProc{});
  });
}
