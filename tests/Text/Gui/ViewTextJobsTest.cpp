/*
 * Exercises the work a text view hands to jobs: converting rows, trimming and re-tabbing on save,
 * finding and replacing, isolating rows, and applying a patch with the external patch tool. Two
 * table tests call the row functions directly; the others open a view on test files, give it a
 * command and wait for the job before checking. A command only starts its job, so WaitJobs or a
 * wait on the view's Finished counter has to come first. Results are read from the message panel,
 * the text in the view and the bytes of saved files, while the undo stack's group count and top
 * group show whether a job left one step or none.
 */
#include "DlgJobsCancel.h"
#include "DvFileFormats.h"
#include "LclTestSupport.h"
#include "TextFormat.h"
#include "UiUtils.h"
#include "ViewTextTestSupport.h"

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace {

// Lines of a text whose search still runs when the test cancels it or closes
// its view: a tenth under the sanitizers, which read and search it ten or
// more times slower.
#ifdef DV_SANITIZED_TESTS
constexpr int LongSearchLines = 100'000;
#else
constexpr int LongSearchLines = 1'000'000;
#endif

// The dialog is a component of the view from the moment a job starts, even before it is visible,
// so a null result means that no job of the view is waiting on one.
TJobsCancelDialog* JobsDialogOf(TTextView* View)
{
  for (int i = 0; i < View->ComponentCount(); ++i)
    if (auto* dialog = dynamic_cast<TJobsCancelDialog*>(View->Components(i))) return dialog;
  return nullptr;
}

// Waits until the view's busy dialogs have gone and the session's own jobs are done.
void WaitJobs(TTextView* View)
{
  // The order matters: the view's jobs end with their dialog, then the session finishes its own,
  // and the last event loop turn delivers what both have posted. Checking earlier would read the
  // state before the job's result.
  EXPECT_TRUE(FvUntil([View] { return JobsDialogOf(View) == nullptr; }));
  View->GetSession()->WaitForBad();
  FvProcess();
}

// A hidden panel gives an empty string, so a caption left over from an earlier message is not
// taken for a new one.
std::string Message(TTextView* View) { return View->MessageShowing() ? View->MessageLbl->Caption() : std::string(); }

// Runs a shell command line of the test itself (diff, patch by hand).
int Sh(const std::string& Command) { return std::system(Command.c_str()); }

// Makes one shell word of S, whatever spaces, dollar signs or double quotes it holds.
std::string Quoted(const std::string& S)
{
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in S closes the word, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : S) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

class ViewTextJobsTest : public ViewTextTest {
protected:
  TCountedTextView<TTextCompareView>* Open(const std::string& A, const std::string& B)
  {
    auto* view = NewTextView<TTextCompareView>();
    // The ASSERT macros return without a value, which a function with a result cannot do; hence
    // the EXPECT forms here and in the other helpers that return something.
    EXPECT_NE(view, nullptr);
    LoadText(view, {{fsLeft, Write("left.txt", A)}, {fsRight, Write("right.txt", B)}});
    EXPECT_EQ(view->GetSession()->JobStatus(), jcsSuccess);
    return view;
  }
  // Returns the bytes as written to disk, so that line endings and trailing blanks can be compared
  // exactly.
  std::string SaveLeft(TTextView* View, const std::string& Name)
  {
    const std::string path = Files.File(Name);
    EXPECT_EQ(Save(View, fsLeft, path), "");
    WaitJobs(View);
    return ReadAll(path);
  }
  static void Undo(TTextView* View)
  {
    // This call performs the undo as well as reporting it: it takes back one whole group, which is
    // why the tests expect a job to leave a single group.
    EXPECT_TRUE(View->GetSession()->EditStack().GetSuccess(ekUndo));
    View->GetSession()->WaitForBad();
    FvProcess();
  }
  // Changes the left side's format and waits for the comparison it asks for.
  template <typename F>
  static void SetFormat(TCountedTextView<TTextCompareView>* View, F&& Change)
  {
    TFileFormat* format = View->GetSession()->GetFormats(fsLeft);
    ASSERT_NE(format, nullptr);
    Change(*format);
    // Rows still present mean that the change asked for no new comparison. Waiting for one would
    // then only run into the time limit.
    if (View->TextSession().Text().GetCount(fsLeft) > 0) return;
    // The counter is read before the changes are processed, so a comparison that ends at once is
    // still noticed.
    const int finished = View->Finished;
    View->GetSession()->ProcessChanges();
    EXPECT_TRUE(FvUntil([View, finished] { return View->Finished > finished; }));
    WaitJobs(View);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GT(View->TextSession().Text().GetCount(fsLeft), 0);
  }
  // Only fills in the search settings and starts nothing. The replacement text and the regular
  // expression switch are left as they were, so a test sets those itself.
  static void Search(TTextView* View, const std::string& Text, TFileSides Sides, bool Wrap)
  {
    View->Find.SetFindStr(Text);
    View->Find.Sides = Sides;
    View->Find.Wrap = Wrap;
  }
};

TEST(ViewTextJobRules, RowConversionsAsATable)
{
  // Tab stops count from the row's start. With size 4, four spaces and a tab reach column 8 and
  // become two tabs, two spaces and a tab reach column 4 and become one, and six spaces become a
  // tab and two spaces. In the other direction, a tab after one character at size 8 fills seven
  // columns.
  const struct {
    TTextViewConvertKind Kind;
    std::u16string Text;
    int TabSize;
    bool Changed;
    std::u16string Result;
  } cases[] = {
      {ckTrimTrailWS, u"abc \t ", 8, true, u"abc"},
      {ckTrimTrailWS, u"abc", 8, false, u"abc"},
      {ckTrimTrailWS, u" \t", 8, true, u""},
      {ckTrimTrailWS, u"a\u00a0", 8, false, u"a\u00a0"},  // only tabs and spaces
      {ckLeadSpaceToTab, u"    \tx", 4, true, u"\t\tx"},
      {ckLeadSpaceToTab, u"  \tx", 4, true, u"\tx"},
      {ckLeadSpaceToTab, u"      x", 4, true, u"\t  x"},
      {ckLeadSpaceToTab, u"\tx", 4, false, u"\tx"},
      {ckLeadSpaceToTab, u"x    ", 4, false, u"x    "},
      {ckTabToSpace, u"a\tb", 8, true, u"a       b"},
      {ckTabToSpace, u"abcdefgh\tz", 8, true, u"abcdefgh        z"},
      {ckTabToSpace, u"\ta\t", 4, true, u"    a   "},
      {ckTabToSpace, u"none", 4, false, u"none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VtUtf16ToUtf8(c.Text) + " kind " + std::to_string(c.Kind));
    TTextRowEdit edit;
    // False means that the row stays as it is and the edit is not to be applied; the expected text
    // is then the row itself.
    ASSERT_EQ(TextConvertRow(c.Kind, c.Text, c.TabSize, edit), c.Changed);
    std::u16string text = c.Text;
    // First counts characters from 1 and the string from 0. The edit is judged by the text it
    // produces, so a wider or narrower replacement with the same outcome passes too.
    if (c.Changed) text.replace(static_cast<std::size_t>(edit.First - 1), static_cast<std::size_t>(edit.Count), edit.Text);
    EXPECT_EQ(VtUtf16ToUtf8(text), VtUtf16ToUtf8(c.Result));
  }
}

TEST(ViewTextJobRules, SaveConversionAndCursorAdjustment)
{
  // There is one edit for each row, so with both flags it has to cover the leading and the
  // trailing blanks together: "    a  " becomes a tab and "a" at tab size 4. A row of blanks only
  // ends up empty and does not keep a tab.
  const struct {
    std::u16string Text;
    bool Trim, Tidy;
    std::u16string Result;
  } saves[] = {
      {u"    a  ", true, true, u"\ta"},  {u"    a  ", false, true, u"\ta  "}, {u"    a  ", true, false, u"    a"},
      {u"   ", true, true, u""},         {u"\ta", true, true, u"\ta"},        {u"a", true, true, u"a"},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(VtUtf16ToUtf8(c.Text));
    TTextRowEdit edit;
    std::u16string text = c.Text;
    if (TextConvertSaveRow(c.Text, c.Trim, c.Tidy, 4, edit))
      text.replace(static_cast<std::size_t>(edit.First - 1), static_cast<std::size_t>(edit.Count), edit.Text);
    EXPECT_EQ(VtUtf16ToUtf8(text), VtUtf16ToUtf8(c.Result));
  }
  // C against a replacement at H of M characters by N on a row of Len.
  const struct {
    // A position past H moves by N - M but not below H: 8 becomes 10 when 2 characters grow to 4,
    // and 6 with 3 shrinking to 1 would be 4 and stops at 5. A position at or before H stays,
    // except where the match ends the row: at 9 with Len 10 it becomes 8, with Len 12 it stays 9.
    int C, H, M, N, Len, Result;
  } adjust[] = {
      {2, 5, 2, 4, 10, 2},  {8, 5, 2, 4, 10, 10}, {6, 5, 2, 4, 10, 8}, {6, 5, 3, 1, 10, 5},
      {5, 5, 2, 4, 10, 5},  {9, 9, 2, 1, 10, 8},  {9, 9, 2, 1, 12, 9}, {3, 1, 2, 2, 5, 3},
  };
  for (const auto& a : adjust)
    EXPECT_EQ(TextAdjustReplacedChar(a.C, a.H, a.M, a.N, a.Len), a.Result)
        << a.C << " " << a.H << " " << a.M << " " << a.N << " " << a.Len;
}

TEST_F(ViewTextJobsTest, ConversionsSaveTheConvertedBytesAndUndoRestoresThem)
{
  // Each row suits a different conversion: one is clean, one has leading spaces, one spaces before
  // a tab, one trailing blanks and one tabs inside. At tab size 4 the row "end \t" fills column 4,
  // so its tab becomes four more spaces.
  const std::string original = "keep\n    four\n  \ttab\nend \t\n\tx\ty\n";
  const struct {
    TTextViewConvertKind Kind;
    int TabSize;
    const char* Expected;
    int Count;
  } cases[] = {
      {ckTrimTrailWS, 8, "keep\n    four\n  \ttab\nend\n\tx\ty\n", 1},
      {ckLeadSpaceToTab, 4, "keep\n\tfour\n\ttab\nend \t\n\tx\ty\n", 2},
      {ckTabToSpace, 4, "keep\n    four\n    tab\nend     \n    x   y\n", 3},
      {ckToWindows, 8, "keep\r\n    four\r\n  \ttab\r\nend \t\r\n\tx\ty\r\n", 5},
      {ckToMac, 8, "keep\r    four\r  \ttab\rend \t\r\tx\ty\r", 5},
      {ckToUnix, 8, "keep\n    four\n  \ttab\nend \t\n\tx\ty\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    auto* view = Open(original, "other\n");
    // The tab size has to be in force before the conversion, since the columns are worked out from
    // it.
    SetFormat(view, [&](TFileFormat& F) { F.SetInts(TTextFormat::ipTabSize, c.TabSize); });
    // Counted after the format change, so that only the conversion's own step can make a
    // difference.
    const int groups = view->GetSession()->EditStack().GroupCount();
    // The conversion works on the active side. The right side's single line would otherwise raise
    // the count of 5 for the Windows ending.
    view->ActivateEditor(fsLeft, false);
    view->CmdConvert(c.Kind);
    WaitJobs(view);
    EXPECT_EQ(Message(view), "Converted " + std::to_string(c.Count) + " lines.");
    // Nothing to convert leaves no undo step.
    EXPECT_EQ(view->GetSession()->EditStack().GroupCount(), groups + (c.Count > 0 ? 1 : 0));
    EXPECT_EQ(SaveLeft(view, "converted.txt"), c.Expected);
    if (c.Count > 0) {
      // The top undo group names the kind of job that made it; this is read before the undo takes
      // it off.
      EXPECT_EQ(view->GetSession()->EditStack().GetGrp(ekUndo), TextGrpConvert);
      Undo(view);
      EXPECT_EQ(SaveLeft(view, "undone.txt"), original);
    }
    // Each case opens its own view on newly written files, so no case builds on the text or the
    // undo steps of the one before.
    view->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewTextJobsTest, AMixedFileCountsTheLinesWhoseEndingChanges)
{
  auto* view = Open("a\r\nb\nc\r\nd", "x\n");
  view->ActivateEditor(fsLeft, false);
  view->CmdConvert(ckToUnix);
  WaitJobs(view);
  // Only "a" and "c" end in CR LF. "b" already has the Unix ending and "d" has none, and none is
  // added to it.
  EXPECT_EQ(Message(view), "Converted 2 lines.");
  EXPECT_EQ(SaveLeft(view, "unix.txt"), "a\nb\nc\nd");
}

TEST_F(ViewTextJobsTest, SavingTrimsAndRetabsByTheFormatButASavedCopyStaysAsItIs)
{
  // The last row tells the two settings apart: its trailing tab goes, but the leading tab and
  // single space stay, because one space does not reach the next tab stop.
  const std::string original = "    one  \nclean\n\t two\t\n";
  auto* view = Open(original, "other\n");
  SetFormat(view, [](TFileFormat& F) {
    F.SetInts(TTextFormat::ipTabSize, 4);
    F.SetBools(TTextFormat::ipTrimTrailingWS, true);
    F.SetBools(TTextFormat::ipTidyLeadingWS, true);
  });
  // A copy written elsewhere (a temporary save) converts nothing.
  std::string error;
  const std::string copy = Files.File("copy.txt");
  // The copy is written before the real save, while the text still holds its original blanks; a
  // conversion applied here would show in the copy's bytes.
  view->GetSession()->ConSave(error, fsLeft, copy, true, false, nullptr);
  WaitJobs(view);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(copy), original);
  EXPECT_EQ(SaveLeft(view, "saved.txt"), "\tone\nclean\n\t two\n");
}

TEST_F(ViewTextJobsTest, ReplaceAllReplacesEachMatchOnceAndKeepsTheCursorOnItsText)
{
  auto* view = Open("ab ab ab\nnone here\nx ab\n", "other\n");
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  // The cursor on the second "ab" of the first line.
  left->CmdMoveToPosW({0, 4}, {});
  Search(view, "ab", {fsLeft}, true);
  // The replacement contains the search text twice. A search that looked into inserted text would
  // find more than the four original matches.
  view->Find.SetReplaceStr("abab!");
  const int groups = view->GetSession()->EditStack().GroupCount();
  // The first argument names the sides to replace on and is empty for a plain find. The second
  // asks for the forward direction, the fourth for all matches and the fifth for replacing.
  view->FindFrameProcessEx({fsLeft}, true, false, true, true, false);
  WaitJobs(view);
  EXPECT_EQ(Message(view), "Replaced 4 occurrences.");
  EXPECT_EQ(left->CurPos().Line, 0);
  // The match before the cursor grows from 2 to 5 characters and moves it from column 4 to 7. The
  // match that starts at the cursor does not move it.
  EXPECT_EQ(left->CurPos().Col, 7);
  // Four replacements make one undo group, so a single undo restores the text.
  EXPECT_EQ(view->GetSession()->EditStack().GroupCount(), groups + 1);
  EXPECT_EQ(view->GetSession()->EditStack().GetGrp(ekUndo), TextGrpReplace);
  EXPECT_EQ(SaveLeft(view, "replaced.txt"), "abab! abab! abab!\nnone here\nx abab!\n");
  Undo(view);
  EXPECT_EQ(SaveLeft(view, "undone.txt"), "ab ab ab\nnone here\nx ab\n");
}

TEST_F(ViewTextJobsTest, AReplaceBackwardLeavesTheCursorAtTheInsertedTextsStart)
{
  auto* view = Open("one two two\n", "other\n");
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  // Column 12 is just behind the row's 11 characters, so the search backward meets the last "two"
  // first, at column 9.
  left->CmdMoveToPosW({0, 12}, {});
  Search(view, "two", {fsLeft}, false);
  view->Find.SetReplaceStr("three");
  // Find previous selects the last "two"; Replace replaces the selected match.
  view->FindFrameProcessEx({}, false, false, false, false, false);
  WaitJobs(view);
  ASSERT_TRUE(left->Sel().GetExists());
  EXPECT_EQ(left->Sel().GetLowW().Col, 9);
  // Replacing also moves on to the next match in the same direction, which the checks after it
  // rely on.
  view->FindFrameProcessEx({fsLeft}, false, false, false, true, false);
  WaitJobs(view);
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 0), u"one two three");
  // Then the previous match is selected, the cursor before the insertion.
  ASSERT_TRUE(left->Sel().GetExists());
  // Were the cursor behind the inserted text, the search backward would start from there; it
  // starts before "three" and reaches the "two" at column 5.
  EXPECT_EQ(left->Sel().GetLowW().Col, 5);
  // A selection that only partly matches is not replaced.
  left->CmdMoveToPosW({0, 5}, {});
  // Columns 5 to 7 select "tw", a part of the match. Replace acts on a selection only if it is the
  // whole match.
  left->CmdMoveToPosW({0, 7}, {mfSelect});
  view->FindFrameProcessEx({fsLeft}, true, false, false, true, false);
  WaitJobs(view);
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 0), u"one two three");
}

TEST_F(ViewTextJobsTest, FindAllCountsARowMatchingOnBothSidesTwice)
{
  auto* view = Open("alpha\nbeta key\ngamma key\n", "alpha\nbeta key\ngamma\n");
  view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
  Search(view, "key", {fsLeft, fsRight}, false);
  view->FindFrameProcessEx({}, true, false, true, false, false);
  WaitJobs(view);
  // "beta key" matches left and right in the same row and counts twice; "gamma key" matches on the
  // left only, which makes three.
  EXPECT_EQ(Message(view), "Selected 3 occurrences.");
  Search(view, "absent", {fsLeft, fsRight}, false);
  view->FindFrameProcessEx({}, true, false, true, false, false);
  WaitJobs(view);
  EXPECT_EQ(Message(view), "Text \"absent\" not found.");
}

TEST_F(ViewTextJobsTest, FindNextWrapsOnlyWithWrapOn)
{
  auto* view = Open("hit one\nmiddle\nhit two\nend\n", "other\n");
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({3, 1}, {});
  Search(view, "hit", {fsLeft}, false);
  view->FindFrameProcessEx({}, true, false, false, false, false);
  WaitJobs(view);
  EXPECT_EQ(Message(view), "Text \"hit\" not found.");
  // A search that finds nothing leaves the cursor where it was.
  EXPECT_EQ(left->CurPos().Line, 3);
  Search(view, "hit", {fsLeft}, true);
  view->FindFrameProcessEx({}, true, false, false, false, false);
  WaitJobs(view);
  // A wrapped search reports that it passed the end, although it did find a match.
  EXPECT_EQ(Message(view), "Search passed end of file.");
  ASSERT_TRUE(left->Sel().GetExists());
  EXPECT_EQ(left->Sel().GetLowW().Line, 0);
  EXPECT_EQ(left->Sel().GetStrWLen(), 3);
  // Backward from the first hit wraps to the last.
  view->FindFrameProcessEx({}, false, false, false, false, false);
  WaitJobs(view);
  EXPECT_EQ(left->Sel().GetLowW().Line, 2);
}

TEST_F(ViewTextJobsTest, ACancelledOrFailedSearchChangesNothingAndLeavesNoUndoStep)
{
  std::string big;
  // Each line is 22 bytes with its line feed, so one reservation holds the whole text without
  // growing it on the way.
  big.reserve(LongSearchLines * 22);
  for (int i = 0; i < LongSearchLines; ++i) big += "line without the word\n";
  // The only match stands behind the filler, in row LongSearchLines counted from 0. The search has
  // to read the whole text to reach it, which gives the test time to cancel.
  auto* view = Open(big + "needle\n", "other\n");
  ASSERT_GE(view->TextSession().Text().GetCount(fsLeft), LongSearchLines);
  TFileSession* session = view->GetSession();
  const int groups = session->EditStack().GroupCount();
  view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
  Search(view, "needle", {fsLeft}, false);
  view->Find.SetReplaceStr("pin");
  // With the panel cleared first, a message seen afterwards can only come from the search.
  view->HideMessagePanel();
  view->FindFrameProcessEx({fsLeft}, true, false, true, true, false);
  // No events are processed between the start and this lookup; a turn of the event loop could let
  // the job finish and take its dialog away.
  TJobsCancelDialog* dialog = JobsDialogOf(view);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->Context(), nullptr);
  dialog->Context()->Cancel();
  WaitJobs(view);
  EXPECT_EQ(session->EditStack().GroupCount(), groups);
  EXPECT_FALSE(view->MessageShowing());
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, LongSearchLines), u"needle");
  // The view has to accept input again once its job is gone, after a cancel as well.
  EXPECT_TRUE(view->Enabled());

  // An expression that cannot be compiled fails the job: the busy dialog's
  // error follows, nothing is replaced.
  TDvSessionAnswers answers;
  std::string shown;
  // The answer is queued before the command, so it is in place when the message box opens during
  // the wait.
  answers.AddDialog({}, [&shown](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    ASSERT_NE(box, nullptr);
    shown = box->text().toStdString();
    DvAlertButtonOf(*box, mrOK)->click();
  });
  // An opening parenthesis without its partner is no valid regular expression, though it is an
  // ordinary character in a plain search.
  Search(view, "(", {fsLeft}, false);
  view->Find.SetIsRegExp(true);
  view->FindFrameProcessEx({fsLeft}, true, false, true, true, false);
  WaitJobs(view);
  EXPECT_TRUE(FvUntil([&] { return answers.Answers.empty(); }));
  EXPECT_EQ(shown, "Action could not be completed.");
  EXPECT_EQ(session->EditStack().GroupCount(), groups);
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, LongSearchLines), u"needle");
}

// A view closed while its search runs stops the search before the session
// and the view go: the job never reads either once freed.
TEST_F(ViewTextJobsTest, ClosingTheViewWhileItsSearchRunsStopsTheSearchFirst)
{
  std::string big;
  big.reserve(LongSearchLines * 22);
  for (int i = 0; i < LongSearchLines; ++i) big += "line without the word\n";
  auto* view = Open(big, "other\n");
  view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
  Search(view, "needle", {fsLeft, fsRight}, true);
  view->FindFrameProcessEx({}, true, false, false, false, false);
  TJobsCancelDialog* dialog = JobsDialogOf(view);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->Context(), nullptr);
  // From here on neither the view nor the dialog may be touched, as closing the form lets both be
  // freed. The wait therefore looks at the list of open forms.
  view->GetForm()->Close();
  EXPECT_TRUE(FvUntil(std::function<bool()>([] { return ViewForms().empty(); })));
}

TEST_F(ViewTextJobsTest, IsolatePutsTheRowsOnRowsOfTheirOwnAndUndoJoinsThemAgain)
{
  auto* view = Open("same\nleft changed\nend\n", "same\nright changed\nend\n");
  const int rows = view->TextSession().Text().GetCount(fsLeft);
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  int changed = -1;
  // The row is looked up by its text, because its number depends on how the comparison lines up
  // the sides.
  for (int row = 0; row < rows; ++row)
    if (view->TextSession().Text().GetStrW(fsLeft, row) == u"left changed") changed = row;
  ASSERT_GE(changed, 0);
  ASSERT_EQ(view->TextSession().Text().GetStrW(fsRight, changed), u"right changed");
  left->CmdMoveToPosW({changed, 1}, {});
  RunHandler(view, "Isolate");
  view->GetSession()->WaitForBad();
  FvProcess();
  // The pair shared one row and now takes two, one with the left line and one with the right, so
  // the count grows by one.
  EXPECT_EQ(view->TextSession().Text().GetCount(fsLeft), rows + 1);
  EXPECT_EQ(view->GetSession()->EditStack().GetGrp(ekUndo), TextGrpIsolate);
  for (int row = 0; row < rows + 1; ++row)
    if (view->TextSession().Text().GetStrW(fsLeft, row) == u"left changed") {
      // The left line's new row has no line at all on the right, which is different from an empty
      // line.
      EXPECT_FALSE(view->TextSession().HasLine(fsRight, row));
    }
  Undo(view);
  EXPECT_EQ(view->TextSession().Text().GetCount(fsLeft), rows);
}

class ViewTextApplyPatchTest : public ViewTextJobsTest {
protected:
  // A patch view on the patch file Patch.
  TCountedTextView<TTextPatchView>* OpenPatch(const std::string& Patch)
  {
    // As in Open, the view comes back only after its load has finished; the counter is read before
    // the changes are processed so that a quick load is not missed.
    auto* view = NewTextView<TTextPatchView>();
    EXPECT_NE(view, nullptr);
    // A patch view has no path bars: the patch goes in as the left spec.
    const int finished = view->Finished;
    view->GetSession()->SetSpecs(fsLeft, Patch);
    view->GetSession()->ProcessChanges();
    EXPECT_TRUE(FvUntil([&] { return view->Finished > finished; }));
    FvProcess();
    return view;
  }
  std::string Folder(const std::string& Name)
  {
    const std::string path = Files.File(Name);
    std::filesystem::create_directories(path);
    return path;
  }
  // Queues the answer to the patch tool's message, which Shown receives.
  // The queue empties when the message shows, the answer runs a loop turn
  // later: a test waits for Shown, not for the empty queue.
  static void AnswerTheToolsMessage(TDvSessionAnswers& Answers, std::string& Shown)
  {
    // Shown is held by reference and filled later from the event loop, so the caller's string has
    // to outlive the queued answer.
    Answers.AddDialog({}, [&Shown](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr);
      Shown = box->text().toStdString() + "\n" + box->informativeText().toStdString();
      DvAlertButtonOf(*box, mrOK)->click();
    });
  }
};

TEST_F(ViewTextApplyPatchTest, AOneItemPatchPatchesTheChosenFileWhateverItsName)
{
  const std::string a = Write("a.txt", "one\ntwo\nthree\n");
  const std::string b = Write("b.txt", "one\n2\nthree\nfour\n");
  const std::string dir = Folder("odd $dir 'q\" x");
  const std::string patch = dir + "/the \"patch\" $HOME 'p'.diff";
  // The shell call returns the raw wait status, with the exit code in its high byte. diff exits
  // with 1 when the files differ, which gives 256; 0 would mean an empty patch.
  ASSERT_EQ(Sh("diff -u " + Quoted(a) + " " + Quoted(b) + " > " + Quoted(patch)), 256);
  const std::string target = dir + "/tar get $x \"y\" 'z'.txt";
  const std::string byHand = dir + "/by hand.txt";
  WriteTestFile(target, ReadAll(a));
  WriteTestFile(byHand, ReadAll(a));
  // A file named on the command line overrides the names in the patch. The batch option and the
  // empty input keep the tool from waiting for an answer.
  ASSERT_EQ(Sh("patch -p0 -s --batch " + Quoted(byHand) + " " + Quoted(patch) + " < /dev/null"), 0);
  auto* view = OpenPatch(patch);
  ASSERT_EQ(view->GetSession()->GetPatchCount(), 1);
  // The second argument is a single file to patch, the first a folder to patch below; a call fills
  // one and leaves the other empty.
  view->ApplyPatchRun({}, target);
  WaitJobs(view);
  EXPECT_EQ(ReadAll(target), ReadAll(b));
  EXPECT_EQ(ReadAll(target), ReadAll(byHand));
  EXPECT_FALSE(view->MessageShowing());
}

TEST_F(ViewTextApplyPatchTest, AFolderPatchAppliesBelowTheChosenFolderAndNeverOutsideIt)
{
  const std::string src = Folder("src");
  Folder("src/old/sub");
  Folder("src/new/sub");
  WriteTestFile(src + "/old/f1.txt", "a\nb\nc\n");
  WriteTestFile(src + "/new/f1.txt", "a\nB\nc\n");
  WriteTestFile(src + "/old/sub/f2.txt", "x\n");
  WriteTestFile(src + "/new/sub/f2.txt", "x\ny\n");
  WriteTestFile(src + "/new/added.txt", "new file\n");
  const std::string patch = Files.File("tree $ \"patch\".diff");
  // The N option treats a missing file as empty, so the added file becomes part of the patch.
  // Running in the source folder gives the relative names old/... and new/....
  ASSERT_EQ(Sh("cd " + Quoted(src) + " && diff -ruN old new > " + Quoted(patch)), 256);
  // Two copies of the old tree: one patched by the command, one by hand.
  for (const char* name : {"target dir $1", "by hand"}) {
    Folder(name);
    ASSERT_EQ(Sh("cp -r " + Quoted(src + "/old") + " " + Quoted(Files.File(name) + "/old")), 0);
  }
  // Strip level 0 keeps the "old/" in the names, so the tool has to run in the folder that
  // contains the copied tree.
  ASSERT_EQ(Sh("cd " + Quoted(Files.File("by hand")) + " && patch -p0 -s --batch -i " + Quoted(patch) +
               " < /dev/null"),
            0);
  auto* view = OpenPatch(patch);
  ASSERT_GE(view->GetSession()->GetPatchCount(), 2);
  view->ApplyPatchRun(Files.File("target dir $1"), {});
  WaitJobs(view);
  for (const char* file : {"/old/f1.txt", "/old/sub/f2.txt", "/old/added.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadAll(Files.File("target dir $1") + file), ReadAll(Files.File("by hand") + file));
  }
  // A fixed text as well: two copies that were both left unpatched would pass the comparison
  // above.
  EXPECT_EQ(ReadAll(Files.File("target dir $1") + "/old/f1.txt"), "a\nB\nc\n");

  // A patch naming a file above the chosen folder leaves it alone.
  const std::string outside = Write("outside.txt", "keep\n");
  // Seen from the chosen folder, the first name leads one level up to the file just written, and
  // its hunk matches that file's content, so only the refusal of the path keeps it unchanged.
  const std::string evil = Write("evil.diff", "--- ../outside.txt\n+++ ../outside.txt\n@@ -1 +1 @@\n-keep\n+changed\n"
                                              "--- old/f1.txt\n+++ old/f1.txt\n@@ -1 +1 @@\n-a\n+A\n");
  auto* evilView = OpenPatch(evil);
  TDvSessionAnswers answers;
  answers.AddDialog({}, [](QDialog& Dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) DvAlertButtonOf(*box, mrOK)->click();
  });
  evilView->ApplyPatchRun(Files.File("target dir $1"), {});
  WaitJobs(evilView);
  // Whether a message came is not asserted; what counts is the content of the outside file.
  FvUntil([&] { return answers.Answers.empty(); });
  EXPECT_EQ(ReadAll(outside), "keep\n");
}

TEST_F(ViewTextApplyPatchTest, AFailingPatchShowsTheToolsOutput)
{
  const std::string a = Write("a.txt", "one\ntwo\n");
  const std::string b = Write("b.txt", "one\nTWO\n");
  const std::string patch = Files.File("p.diff");
  ASSERT_EQ(Sh("diff -u " + Quoted(a) + " " + Quoted(b) + " > " + Quoted(patch)), 256);
  // The patch looks for a line "two" after "one" and finds neither here, so its only hunk fails
  // and the file keeps its text.
  const std::string other = Write("other.txt", "nothing alike\n");
  auto* view = OpenPatch(patch);
  TDvSessionAnswers answers;
  std::string shown;
  AnswerTheToolsMessage(answers, shown);
  view->ApplyPatchRun({}, other);
  WaitJobs(view);
  EXPECT_TRUE(FvUntil([&] { return !shown.empty(); }));
  EXPECT_NE(shown.find("FAILED"), std::string::npos) << shown;
  EXPECT_EQ(ReadAll(other), "nothing alike\n");
}

// The busy dialog shows when the tool takes longer than its delay (on a
// loaded machine): it is a session of its own that closes by itself, and the
// answer queued for the tool's message stays the message's.
TEST_F(ViewTextApplyPatchTest, ABusyDialogShownOnTheWayLeavesTheMessageItsAnswer)
{
  const std::string a = Write("a.txt", "one\ntwo\n");
  const std::string patch = Write("p.diff", "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-absent\n+also absent\n");
  auto* view = OpenPatch(patch);
  TDvSessionAnswers answers;
  std::string shown;
  AnswerTheToolsMessage(answers, shown);
  view->ApplyPatchRun({}, a);
  TJobsCancelDialog* dialog = JobsDialogOf(view);
  ASSERT_NE(dialog, nullptr);
  // Firing the timer by hand shows the dialog without waiting for its delay. This comes before any
  // event processing, while the job still has its dialog.
  dialog->TimerTimer(nullptr);
  WaitJobs(view);
  EXPECT_TRUE(FvUntil([&] { return !shown.empty(); }));
  EXPECT_NE(shown.find("FAILED"), std::string::npos) << shown;
  EXPECT_EQ(ReadAll(a), "one\ntwo\n");
}

TEST_F(ViewTextApplyPatchTest, ScreenshotsOfTheBusyDialog)
{
  // A patch tool that takes its time: the dialog's timer is fired by hand.
  const std::string a = Write("a.txt", "one\n");
  const std::string patch = Write("p.diff", "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-one\n+two\n");
  auto* view = OpenPatch(patch);
  const std::string bin = Folder("bin");
  // This script takes the tool's name and only sleeps, so the job is surely still running while
  // the pictures are taken.
  WriteTestFile(bin + "/patch", "#!/bin/sh\nsleep 30\n");
  ASSERT_EQ(Sh("chmod +x " + Quoted(bin + "/patch")), 0);
  // Copied into a string at once, because changing the variable may invalidate the pointer that
  // getenv returns.
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  // A failed ASSERT leaves the test early, so the path is put back by a scope guard; later tests
  // would otherwise run the sleeping script.
  auto restore = VtOnScopeExit([&] { setenv("PATH", oldPath.c_str(), 1); });
  TDvSessionAnswers answers;
  // This answer belongs to the busy dialog by class name and does nothing, which leaves the dialog
  // open for the pictures.
  answers.Add("TJobsCancelDialog", mrNone, [](TCustomForm&) {});
  view->ApplyPatchRun({}, a);
  TJobsCancelDialog* dialog = JobsDialogOf(view);
  ASSERT_NE(dialog, nullptr);
  dialog->TimerTimer(nullptr);
  FvProcess(100);
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    // The switch of colours needs some event loop time to be painted before the grab.
    FvProcess(80);
    const QImage shot = dialog->Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(folder + (dark ? "/jobs-busy-dialog-dark.png" : "/jobs-busy-dialog-light.png")));
  }
  // The dark setting outlives this test, so it is switched back for the ones that follow.
  LclTestSetDark(false);
  // Cancel stops the tool; the dialog goes without a message.
  dialog->CancelBtn->Click();
  WaitJobs(view);
  EXPECT_EQ(ReadAll(a), "one\n");
  // The one queued answer was used up by the busy dialog, which proves that it was shown.
  EXPECT_TRUE(answers.Answers.empty());
}
