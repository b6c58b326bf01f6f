/*
 * Drives the text compare, merge and edit views end to end: a test writes small files, loads them
 * into a view, works its commands, gutter buttons or keys, and checks rows, status texts or the
 * saved file. Editors and views share one TTextSession, so a change made through an editor is
 * checked in the session's rows. Results can arrive later than the call that asks for them, so
 * tests run FvProcess or wait with FvUntil before reading them. Rows count from 0 and columns from
 * 1. A merge's output has row indexes of its own, reached from an input row through InToOutIndex.
 */
#include "ViewTextTestSupport.h"

#include "VtStrProcsConvert.h"

#include <QApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pair of 60 distinct lines with changes, a deletion, an addition and a
// changed last line, each change among unchanged lines so that every
// alignment pairs them alike.
std::pair<std::string, std::string> GeneratedPair()
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 60; ++i) {
    const std::string line = "line " + std::to_string(i) + " of the text\n";
    a += line;
    if (i == 5 || i == 6)
      b += "changed " + std::to_string(i) + " entirely different\n";
    else if (i == 15)
      continue;
    else if (i == 60)
      b += "the last line is another one\n";
    else
      b += line;
    if (i == 30) b += "added one\nadded two\n";
  }
  return {a, b};
}

// Every row of each present side read back through the editors' data-source
// operations.
void ExpectRowsAsSession(TTextView* View)
{
  // The session holds the expected values: an editor must report the same row count, text and line
  // number for each row of its side, including rows where that side has no line. Index 0 and 1 are
  // the two editors of a side, and both must cover the full row range. A failing ASSERT leaves
  // just this function; the calling test goes on.
  TTextSession& session = View->TextSession().Text();
  for (TFileSide side : View->PresentSides())
    for (int index = 0; index < 2; ++index) {
      // Names the side and editor index in a failure message, since the same expectations run for
      // up to eight editors in a merge.
      SCOPED_TRACE(std::to_string(side) + "/" + std::to_string(index));
      TTextEditor* editor = View->GetEditor(side, index);
      ASSERT_NE(editor, nullptr);
      ASSERT_EQ(editor->LineCount(), session.GetCount(side));
      for (int row = 0; row < editor->LineCount(); ++row) {
        const TVtLineW line = editor->Locked([&] { return editor->GetLineW(row); });
        EXPECT_EQ(line.Text, session.GetStrW(side, row)) << row;
        EXPECT_EQ(editor->Locked([&] { return editor->GetLineNum(row); }), session.GetNum(side, row)) << row;
      }
    }
}

}  // namespace

TEST_F(ViewTextTest, RowsReadThroughTheEditorsAreTheSessionsRows)
{
  const auto [a, b] = GeneratedPair();
  const std::string left = Write("left.txt", a);
  const std::string right = Write("right.txt", b);
  auto* view = NewTextView<TTextCompareView>();
  ASSERT_NE(view, nullptr);
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsSuccess);
  // Row counts include the gaps: the left file has 60 lines, but the two lines added on the right
  // take up rows on the left as well, so the count must exceed 60.
  ASSERT_GT(view->TextSession().Text().GetCount(fsLeft), 60);
  ExpectRowsAsSession(view);
  // A missing line reads as an empty text without ending; its number is none.
  TTextEditor* leftEditor = view->GetEditor(fsLeft, 0);
  // The row is looked up by the right side's text, because the left side has nothing there to
  // search for. It stays -1 if the line isn't found, and the ASSERT below then stops the test
  // before the row is used as an index.
  int added = -1;
  for (int row = 0; row < leftEditor->LineCount() && added < 0; ++row)
    if (view->TextSession().Text().GetStrW(fsRight, row) == u"added one") added = row;
  ASSERT_GE(added, 0);
  EXPECT_TRUE(leftEditor->GetLineW(added).GetIsEmpty());
  EXPECT_LT(leftEditor->GetLineNum(added), 1);

  const std::string base = Write("base.txt", "alpha\nbeta\ngamma\n");
  const std::string mleft = Write("mleft.txt", "alpha\nbeta left\ngamma\n");
  const std::string mright = Write("mright.txt", "alpha\nbeta\ngamma\nright end\n");
  auto* merge = NewTextView<TTextMergeView>();
  // The output path is set before loading in the merge tests, so the output is among the sides
  // once the load is done; that is why four sides are expected for three input files.
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, mleft}, {fsRight, mright}, {fsCenter, base}});
  ASSERT_EQ(merge->PresentSides().size(), 4u);
  ASSERT_GT(merge->TextSession().Text().GetCount(fsOutput), 0);
  ExpectRowsAsSession(merge);
}

TEST_F(ViewTextTest, SectionsAreDiffsHunksAndNextSectionVisitsEachOnce)
{
  const auto [a, b] = GeneratedPair();
  const std::string left = Write("left.txt", a);
  const std::string right = Write("right.txt", b);
  // The expected starts come from an outside diff of the same two files, so the view's sections
  // are checked against an independent result. For this pair they are 5, 15, 30 and 60.
  const std::vector<int> hunks = DiffHunkStarts(left, right);
  ASSERT_EQ(hunks.size(), 4u) << "diff is needed for this test";
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TTextEditor* editor = view->GetEditor(fsLeft, 0);
  TTextViewSession& session = view->TextSession();

  // The first line of each section, on the left, or on the right for a
  // section that has no left line.
  auto startLine = [&](int Row) {
    for (int row = Row; row <= session.Text().SectionStop(fsLeft, Row); ++row)
      if (session.HasLine(fsLeft, row) && session.Text().GetSectionKind(fsLeft, row) != sectRight)
        return session.Text().GetNum(fsLeft, row);
    return session.Text().GetNum(fsRight, Row);
  };
  std::vector<int> starts;
  std::vector<int> rows;
  view->ActivateEditor(fsLeft, false);
  // Starts on the first row, which is equal on both sides, so that the first step has to reach the
  // first section and none is skipped.
  editor->CmdMoveToPosW({0, 1}, {});
  // Clears a message left showing, because the loop expects none as long as the cursor still
  // moves.
  view->HideMessagePanel();
  while (true) {
    const int before = editor->CurPos().Line;
    view->DiffSectionNextExecute(nullptr);
    // A cursor that stays put marks the end. This works only while wrapping is off; otherwise the
    // command would go round to the first section again.
    if (editor->CurPos().Line == before) break;
    EXPECT_FALSE(view->MessageShowing());
    rows.push_back(editor->CurPos().Line);
    starts.push_back(startLine(editor->CurPos().Line));
    EXPECT_EQ(session.Text().SectionStart(fsLeft, rows.back()), rows.back());
    // Bounds the loop: if the command did wrap, the cursor would keep moving and the loop would
    // not end by itself. With four hunks, a sixth recorded row stops the test.
    ASSERT_LE(rows.size(), hunks.size() + 1);
  }
  EXPECT_EQ(starts, hunks);
  // At the last one, with wrapping off, the message shows and the cursor stays.
  const int last = editor->CurPos().Line;
  EXPECT_EQ(last, rows.back());
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference not found.");
  // With wrapping on the first section is reached again.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, true);
  view->DiffSectionNextExecute(nullptr);
  EXPECT_EQ(editor->CurPos().Line, rows.front());
  // Backwards from the first wraps to the last.
  RunHandler(view, "DiffSectionPrev");
  EXPECT_EQ(editor->CurPos().Line, rows.back());
}

TEST_F(ViewTextTest, GutterButtonsFollowTheViewKindSectionAndSelection)
{
  const std::string left = Write("left.txt", "a\nb\nc\nd\ne\n");
  const std::string right = Write("right.txt", "a\nB\nc\nd\nE\n");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  TTextEditor* r = view->GetEditor(fsRight, 0);
  TTextEditor* ld = view->GetEditor(fsLeft, 1);
  // Each entry gives an editor, a row, a button and the image expected, where -1 means no button.
  // The files differ in rows 1 and 4 only, so in the main editors just these rows have one: image
  // 1 on the left, image 0 on the right. The left side's second editor gives the line image 5
  // instead, even for row 2, whose lines are equal.
  const struct {
    TTextEditor* Editor;
    int Row, Button, Image;
  } compare[] = {
      {l, 0, 0, -1}, {l, 1, 0, 1}, {l, 1, 1, -1}, {r, 1, 0, 0}, {r, 2, 0, -1},
      {l, 4, 0, 1},  {r, 4, 0, 0}, {ld, 1, 0, 5}, {ld, 2, 0, 5},
  };
  for (const auto& c : compare) {
    SCOPED_TRACE(std::to_string(c.Editor->Side()) + " row " + std::to_string(c.Row));
    EXPECT_EQ(c.Editor->GetGutterBtnImageIndex(c.Row, c.Button), c.Image);
  }
  std::string hint;
  // The hint is an output argument and tells the two kinds of button apart: the main editor's
  // copies the whole section, the second editor's just the one line.
  EXPECT_TRUE(l->GutterBtnHit(1, 0, hint));
  EXPECT_EQ(hint, "Copy Section to Right");
  EXPECT_TRUE(ld->GutterBtnHit(1, 0, hint));
  EXPECT_EQ(hint, "Copy Line to Right");
  // Row 0 has no button, so the hit test must refuse it; the hint isn't looked at after a refused
  // hit.
  EXPECT_FALSE(l->GutterBtnHit(0, 0, hint));

  // A whole-line selection: the line variant on its first row only.
  l->CmdSelectLines(2, 3, false);
  EXPECT_EQ(l->GetGutterBtnImageIndex(2, 0), 5);
  EXPECT_EQ(l->GetGutterBtnImageIndex(3, 0), -1);
  // Row 1 is a difference section and showed a button before. While the selection exists, the
  // selection alone decides where buttons appear, so this one is gone.
  EXPECT_EQ(l->GetGutterBtnImageIndex(1, 0), -1);
  // The checks that follow look at row 1 again, which shows no button as long as the selection of
  // rows 2 and 3 stands.
  l->Sel().Clear();
  // No copy towards a side that cannot be edited.
  view->GetSession()->SetNoEdit(fsRight, true);
  EXPECT_EQ(l->GetGutterBtnImageIndex(1, 0), -1);
  // The right side's button copies towards the left, which can still be edited, so it stays: the
  // target side matters, not the side the button is on.
  EXPECT_EQ(r->GetGutterBtnImageIndex(1, 0), 0);
  // Editing is allowed again so that the missing button in the next check can come only from
  // AlignWithSides.
  view->GetSession()->SetNoEdit(fsRight, false);
  // Nothing while marks for realignment exist.
  view->AlignWithSides = {fsLeft};
  EXPECT_EQ(l->GetGutterBtnImageIndex(1, 0), -1);
  view->AlignWithSides = {};

  // An edit view has none.
  auto* edit = NewTextView<TTextEditView>();
  LoadText(edit, {{fsLeft, left}});
  ASSERT_NE(edit->GetEditor(fsLeft, 0), nullptr);
  EXPECT_EQ(edit->GetEditor(fsLeft, 0)->GutterBtnCount(), 0);
  EXPECT_EQ(edit->GetEditor(fsLeft, 0)->GetGutterBtnImageIndex(1, 0), -1);
}

TEST_F(ViewTextTest, MergeGutterButtonsTakeIntoTheOutput)
{
  const std::string base = Write("base.txt", "a\nb\nc\nd\ne\n");
  const std::string left = Write("left.txt", "a\nb left\nc\nd\ne\n");
  const std::string right = Write("right.txt", "a\nb\nc\nd\ne right\n");
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  TTextSession& session = view->TextSession().Text();
  int section = -1;
  for (int row = 0; row < session.GetCount(fsLeft) && section < 0; ++row)
    if (TextSectIsDiff(session.GetSectionKind(fsLeft, row))) section = row;
  ASSERT_GE(section, 0);
  // The output counts its rows separately, so an input row must be translated before it is used
  // with the output editor or with fsOutput.
  const int outSection = session.InToOutIndex(section);
  TTextEditor* out = view->GetEditor(fsOutput, 0);
  ASSERT_EQ(out->GutterBtnCount(), 3);
  // An input side has one button, which takes its own section, with image 9 for left, 10 for
  // center and 11 for right. The output has three: button 0 for the conflict mark, button 1 with
  // the left image and button 2 with the right one.
  const struct {
    TFileSide Side;
    int Row, Button, Image;
  } cases[] = {
      {fsLeft, section, 0, 9},   {fsCenter, section, 0, 10}, {fsRight, section, 0, 11},
      {fsOutput, outSection, 0, 3}, {fsOutput, outSection, 1, 9}, {fsOutput, outSection, 2, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Side) + " button " + std::to_string(c.Button));
    EXPECT_EQ(view->GetEditor(c.Side, 0)->GetGutterBtnImageIndex(c.Row, c.Button), c.Image);
  }
  // A whole-line selection in the output: buttons on its first row only.
  out->CmdSelectLines(0, 1, false);
  EXPECT_EQ(out->GetGutterBtnImageIndex(0, 0), 3);
  // With whole lines selected, the two take buttons change from their section images 9 and 11 to 6
  // and 8, while the conflict button keeps image 3.
  EXPECT_EQ(out->GetGutterBtnImageIndex(0, 1), 6);
  EXPECT_EQ(out->GetGutterBtnImageIndex(0, 2), 8);
  EXPECT_EQ(out->GetGutterBtnImageIndex(1, 1), -1);
  // Without this, the clicks on the output further down would meet a selection instead of the
  // section at outSection.
  out->Sel().Clear();
  std::string hint;
  EXPECT_TRUE(view->GetEditor(fsLeft, 0)->GutterBtnHit(section, 0, hint));
  EXPECT_EQ(hint, "Take Left Section");
  // Taking the left section by its button puts the left line into the output.
  view->GetEditor(fsLeft, 0)->GutterBtnClick(section, 0, {});
  FvProcess();
  EXPECT_EQ(session.GetStrW(fsOutput, outSection), u"b left");
  // The output's conflict button marks the section as a conflict and then
  // shows pressed; pressed again it takes the mark off.
  out->GutterBtnClick(outSection, 0, {});
  FvProcess();
  EXPECT_EQ(session.GetSectionKind(fsOutput, outSection), sectConflict);
  EXPECT_EQ(out->GetGutterBtnImageIndex(outSection, 0), 2);
  out->GutterBtnClick(outSection, 0, {});
  FvProcess();
  EXPECT_NE(session.GetSectionKind(fsOutput, outSection), sectConflict);
  EXPECT_EQ(out->GetGutterBtnImageIndex(outSection, 0), 3);
}

TEST_F(ViewTextTest, TakeLeftThenRightPlacesBothSidesLines)
{
  const std::string base = Write("base.txt", "a\nb\nc\nd\n");
  const std::string left = Write("left.txt", "a\nb left\nc\nd\n");
  const std::string right = Write("right.txt", "a\nb right\nc\nd\n");
  const std::string output = Files.File("out.txt");
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(output);
  LoadText(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  view->ActivateEditor(fsLeft, false);
  // The command works on the section at the cursor, so the cursor has to be in the conflict before
  // the handler runs.
  ASSERT_TRUE(l->CmdMoveToDiffSection(true, false, true));
  RunHandler(view, "TakeLeftRight");
  FvProcess();
  EXPECT_EQ(Save(view, fsOutput, output), "");
  EXPECT_EQ(ReadAll(output), "a\nb left\nb right\nc\nd\n");
}

TEST_F(ViewTextTest, CopySectionToRightThenSaveWritesTheRightFile)
{
  const std::string left = Write("left.txt", "one\ntwo\nthree\nfour\nfive\n");
  const std::string right = Write("right.txt", "one\nTWO\nthree\nfour\nFIVE\n");
  // Turns on moving to the next difference after a copy. The cursor check below depends on it:
  // copying row 1 leaves row 4 as the only difference.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, true);
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  ASSERT_EQ(l->GetGutterBtnImageIndex(1, 0), 1);
  l->GutterBtnClick(1, 0, {});
  // Waits for the text itself, as the copied line need not be in the session when the click
  // returns.
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetStrW(fsRight, 1) == u"two"; }));
  FvProcess();
  // The copied section became equal: the cursor went on to the next one.
  EXPECT_EQ(l->CurPos().Line, 4);
  EXPECT_EQ(Save(view, fsRight, right), "");
  // Only the clicked section may change: "TWO" becomes "two", while "FIVE" in the other section
  // keeps the right side's text.
  EXPECT_EQ(ReadAll(right), "one\ntwo\nthree\nfour\nFIVE\n");
  EXPECT_EQ(ReadAll(left), "one\ntwo\nthree\nfour\nfive\n");
  EXPECT_EQ(view->EditGroupToStr(TextGrpCopy), "Copy to Side");
}

TEST_F(ViewTextTest, MergeWithTwoConflictsTakesLeftThenRight)
{
  const std::string base = Write("base.txt", "a\nb\nc\nd\ne\nf\ng\n");
  const std::string left = Write("left.txt", "a\nb left\nc\nd\ne\nf left\ng\n");
  const std::string right = Write("right.txt", "a\nb right\nc\nd\ne\nf right\ng\n");
  const std::string output = Files.File("out.txt");
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(output);
  LoadText(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  EXPECT_EQ(view->GetSession()->GetConflictCount(), 2);
  EXPECT_EQ(view->StatusBar->Panels().Items(0)->Text(), "2 conflict section(s)");
  EXPECT_EQ(view->StatusBar->Panels().Items(0)->ImageIndex(), 6);

  TTextEditor* l = view->GetEditor(fsLeft, 0);
  view->ActivateEditor(fsLeft, false);
  ASSERT_TRUE(l->CmdMoveToDiffSection(true, true, true));
  // Kept to prove later that the second move went forward to another conflict and didn't find this
  // one again.
  const int first = l->CurPos().Line;
  EXPECT_TRUE(l->IsConflict());
  // The output's conflict button shows pressed on the conflict; the row
  // status says it is one.
  TTextEditor* out = view->GetEditor(fsOutput, 0);
  const int outFirst = view->TextSession().Text().InToOutIndex(first);
  // Both variables start with values other than those expected, so a call that leaves them
  // untouched fails the checks.
  int image = -1;
  bool pressed = false;
  out->GetGutterBtnColors(outFirst, 0, image, pressed);
  EXPECT_EQ(image, 2);
  EXPECT_TRUE(pressed);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and allows more text after the word.
  EXPECT_EQ(view->StatusBar->Panels().Items(1)->Text().rfind("Conflict", 0), 0u);
  l->CmdTake(tkSection, fsLeft, fsOutput);
  FvProcess();
  ASSERT_TRUE(l->CmdMoveToDiffSection(true, true, false));
  EXPECT_GT(l->CurPos().Line, first);
  l->CmdTake(tkSection, fsRight, fsOutput);
  FvProcess();
  EXPECT_EQ(view->EditGroupToStr(TextGrpTake), "Take");
  EXPECT_EQ(Save(view, fsOutput, output), "");
  EXPECT_EQ(ReadAll(output), "a\nb left\nc\nd\ne\nf right\ng\n");
}

TEST_F(ViewTextTest, TypingIntoTheLeftEditorEditsTheLineAndAReadOnlySideRefuses)
{
  const std::string left = Write("left.txt", "alpha\nbeta\n");
  const std::string right = Write("right.txt", "alpha\nbeta\n");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  // The two files are equal at first, so the single section expected after typing can come only
  // from the edit.
  EXPECT_EQ(view->TextSession().Text().GetMap().GetSectionCount(), 0);
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  view->ActivateEditor(fsLeft, false);
  // Row 1, column 1 is the place before the "b" of "beta", so the typed "X" gives "Xbeta".
  l->CmdMoveToPosW({1, 1}, {});
  // Real keys: two letters, then Backspace takes the second back.
  QTest::keyClicks(l->Widget(), "XZ");
  QTest::keyClick(l->Widget(), Qt::Key_Backspace);
  ASSERT_TRUE(FvUntil([&] { return view->GetSession()->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 1), u"Xbeta");
  // The same line is read once from the session and once through the editor, as typing must show
  // in both.
  EXPECT_EQ(l->Locked([&] { return l->GetLineW(1).Text; }), u"Xbeta");
  // The compare follows: one difference section now.
  EXPECT_TRUE(FvUntil([&] { return view->TextSession().Text().GetMap().GetSectionCount() == 1; }));
  EXPECT_EQ(l->StatusPanels().Items(2)->Text(), "Modified");
  EXPECT_EQ(Save(view, fsLeft, left), "");
  EXPECT_EQ(ReadAll(left), "alpha\nXbeta\n");
  EXPECT_EQ(l->StatusPanels().Items(2)->Text(), "");

  // A side opened read-only takes no typing.
  view->GetForm()->Close();
  FvProcess();
  view = NewTextView<TTextCompareView>();
  // The flag is set before loading and checked again after it, since the load must not reset it.
  view->GetSession()->SetNoEdit(fsRight, true);
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  ASSERT_TRUE(view->GetSession()->GetNoEdit(fsRight));
  TTextEditor* r = view->GetEditor(fsRight, 0);
  view->ActivateEditor(fsRight, false);
  r->CmdMoveToPosW({0, 1}, {});
  // Hands the text to the editor directly, without key events, so the refusal is tested in the
  // editor's own input method.
  r->InputText(u"Y", {}, false);
  FvProcess();
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsRight, 0), u"alpha");
  EXPECT_EQ(r->StatusPanels().Items(2)->Text(), "Editing disabled");
  EXPECT_EQ(ReadAll(right), "alpha\nbeta\n");
}

// After typing and Save, the side's info bar shows the saved file's size
// and time without a reload, each save: in a comparison (either side) and
// an edit, through a link to the file or to its folder, with a backup. Each
// case has files of its own and closes its window: a window left open
// would rightly ask about its files that a later case writes.
TEST_F(ViewTextTest, TheInfoBarShowsTheSavedFilesSizeAndTime)
{
  const struct {
    const char* Name;
    bool Edit;
    TFileSide Side;
    int Link = 0;  // 1: a link to the file, 2: to its folder
    bool Backup = false;
  } cases[] = {{"compare, left", false, fsLeft},
               {"compare, right, through a link to the file", false, fsRight, 1},
               {"edit, through a link to the folder", true, fsLeft, 2},
               {"compare, left, with a backup", false, fsLeft, 0, true}};
  // The index goes into each file name, which keeps the cases' files apart within the shared test
  // folder.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    // Set for each case and not just for the one with a backup, so that no case depends on the
    // value the one before it left behind.
    GetDvPrefs().SetBools(TDvPrefs::ipBackupOnSave, c.Backup);
    const std::string name = "saved-" + std::to_string(i) + ".txt";
    std::string path = Write(name, "alpha\nbeta\n");
    // From here on the path leads through the link, so loading, saving and reading back all go
    // that way. The file written above remains the target.
    if (c.Link == 1) {
      const std::string link = Files.File(std::string("link-") + std::to_string(c.Side) + ".txt");
      ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
      path = link;
    } else if (c.Link == 2) {
      const std::string dir = Files.File("linked-" + std::to_string(i));
      ASSERT_EQ(symlink(Files.File("").c_str(), dir.c_str()), 0);
      path = dir + "/" + name;
    }
    const std::string other = Write("other-" + std::to_string(i) + ".txt", "alpha\nbeta\n");
    // An old time, so that the save's shows as another.
    const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
    // With flags 0 the call follows links, so the target file gets the old time even when the path
    // is a link. The two entries are the access and the modification time, in this order.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    TTextView* view = nullptr;
    if (c.Edit) {
      auto* edit = NewTextView<TTextEditView>();
      LoadText(edit, {{fsLeft, path}});
      view = edit;
    } else {
      auto* compare = NewTextView<TTextCompareView>();
      LoadText(compare, {{c.Side, path}, {c.Side == fsLeft ? fsRight : fsLeft, other}});
      view = compare;
    }
    ASSERT_NE(view, nullptr);
    TUiSpeedBar* bar = view->Specs().InfoBars[c.Side];
    ASSERT_NE(bar, nullptr);
    // "alpha" and "beta" with their line ends make 6 + 5 = 11 bytes.
    EXPECT_EQ(bar->Text(siiSize), VtByteCountToStr(11, true));
    const std::string oldTime = bar->Text(siiTime);
    // An empty text here would make the later comparison pass for any time shown, so it must hold
    // something first.
    ASSERT_FALSE(oldTime.empty());
    TTextEditor* editor = view->ActivateEditor(c.Side, false);
    // Column 5 is just behind the four letters of "beta", so typed text is added at the end of the
    // line.
    editor->CmdMoveToPosW({1, 5}, {});
    // Two saves of the side, each after typing.
    std::string text = "alpha\nbeta";
    for (const char* typed : {" added", " again"}) {
      SCOPED_TRACE(typed);
      QTest::keyClicks(editor->Widget(), typed);
      // Waits until the typing has marked the side as needing a save. The opposite wait after the
      // action would otherwise be fulfilled at once, before anything was saved.
      ASSERT_TRUE(FvUntil([&] { return view->GetSession()->GetCon(c.Side)->GetNeedsSave(); }));
      view->FindAction("Save")->Execute();
      ASSERT_TRUE(FvUntil([&] { return !view->GetSession()->GetCon(c.Side)->GetNeedsSave(); }));
      FvProcess();
      text += typed;
      ASSERT_EQ(ReadAll(path), text + "\n");
      // The expected size follows from the text kept here plus the final line end: 17 bytes after
      // the first save, 23 after the second.
      EXPECT_EQ(bar->Text(siiSize), VtByteCountToStr(static_cast<std::int64_t>(text.size() + 1), true));
      // Both saves are compared with the old time set above, so the second one need not show a
      // time different from the first.
      EXPECT_NE(bar->Text(siiTime), oldTime);
    }
    view->GetForm()->Close();
    FvProcess();
  }
}

// Keys typed while the comparison runs again all arrive, in order: after
// each key the sides are compared anew (Recompare), and the next keys come
// while that runs, sent at once or with the loop running between them.
TEST_F(ViewTextTest, KeysTypedWhileTheComparisonRunsAreAllTyped)
{
  std::string a;
  std::string b;
  // The many lines, every seventh of them different, give each comparison enough work to be still
  // running when the next key comes.
  for (int i = 1; i <= 2000; ++i) {
    a += "line " + std::to_string(i) + " of the text\n";
    b += (i % 7 == 0 ? "changed " : "line ") + std::to_string(i) + " of the text\n";
  }
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", b)}});
  TTextEditor* l = view->ActivateEditor(fsLeft, false);
  l->CmdMoveToPosW({1, 7}, {});
  FvProcess();
  ASSERT_TRUE(l->Widget()->hasFocus());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, l->Widget());
  TUiAction* recompare = view->FindAction("Recompare");
  ASSERT_NE(recompare, nullptr);
  // Counts the keys sent while a comparison runs. It is checked at the end, because without such
  // keys the test would pass and show nothing about typing during a comparison.
  int busyKeys = 0;
  auto type = [&](const std::string& Keys, int Delay) {
    for (const char ch : Keys) {
      if (view->GetSession()->JobStatus() == jcsRunning) ++busyKeys;
      QTest::keyClick(focused, ch, Qt::NoModifier, Delay);
      // Starts a new comparison only when none is running, so that the keys after this one meet a
      // running job.
      if (view->GetSession()->JobStatus() != jcsRunning) recompare->Execute();
    }
  };
  type("added", 0);
  type(", and <this>", 1);
  // Moves and deletions wait their turn too: Backspace takes the ">".
  QTest::keyClick(focused, Qt::Key_Backspace);
  // After Backspace the text before the cursor ends in "<this". Two steps left put the cursor
  // before the "i", and Delete removes it, which leaves "<ths". A key lost or out of order would
  // give another line.
  QTest::keyClick(focused, Qt::Key_Left);
  QTest::keyClick(focused, Qt::Key_Left);
  QTest::keyClick(focused, Qt::Key_Delete);
  // A finished job isn't enough: the editor may still hold keys that it hasn't applied, so both
  // conditions have to be true at the same moment.
  ASSERT_TRUE(FvUntil([&] { return view->GetSession()->JobStatus() == jcsSuccess && !l->HoldsInput(); }));
  FvProcess();
  EXPECT_GT(busyKeys, 4) << "the comparison had always ended before the next key";
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsLeft, 1)), "line 2added, and <ths of the text");
  // The right side is as it was.
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsRight, 1)), "line 2 of the text");
}

TEST_F(ViewTextTest, AConflictFreeMergesOutputIsDiff3s)
{
  std::string base;
  std::string left;
  std::string right;
  for (int i = 1; i <= 40; ++i) {
    const std::string line = "base line " + std::to_string(i) + "\n";
    base += line;
    left += i == 5 ? "left changed 5\n" : i == 20 ? "" : line;
    right += i == 30 ? "right changed 30\n" : line;
    if (i == 12) right += "right added after 12\n";
  }
  const std::string b = Write("base.txt", base);
  const std::string l = Write("left.txt", left);
  const std::string r = Write("right.txt", right);
  std::string expected;
  // diff3 expects the common base as the middle argument. The quotes protect spaces in the paths
  // but not a single quote inside one.
  if (FILE* pipe = popen(("diff3 -m '" + l + "' '" + b + "' '" + r + "'").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) expected.append(buffer, n);
    pclose(pipe);
  }
  // If diff3 can't be run, nothing is read from the pipe, so an empty result is reported as the
  // missing tool and not as a wrong merge.
  ASSERT_FALSE(expected.empty()) << "diff3 is needed for this test";
  const std::string output = Files.File("out.txt");
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(output);
  LoadText(view, {{fsLeft, l}, {fsRight, r}, {fsCenter, b}});
  EXPECT_EQ(view->GetSession()->GetConflictCount(), 0);
  EXPECT_EQ(Save(view, fsOutput, output), "");
  EXPECT_EQ(ReadAll(output), expected);
}

TEST_F(ViewTextTest, PanesScrollAndMoveTheirCursorsInStep)
{
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "row " + std::to_string(i) + "\n";
  const std::string left = Write("left.txt", text);
  // The additional last line makes the files differ, while the 200 rows before it pair one to one,
  // so the same row number means the same line on both sides.
  const std::string right = Write("right.txt", text + "one more\n");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  TTextEditor* r = view->GetEditor(fsRight, 0);
  TTextEditor* rd = view->GetEditor(fsRight, 1);
  l->CmdVScrollTo(50, false);
  FvProcess();
  EXPECT_EQ(l->TopLine(), 50);
  EXPECT_EQ(r->TopLine(), 50);
  // Scrolls from the other side this time, since the coupling has to work in both directions.
  r->CmdVScrollTo(120, false);
  FvProcess();
  EXPECT_EQ(l->TopLine(), 120);
  // The cursor goes to every editor, the details ones included.
  l->CmdMoveToPosW({130, 3}, {});
  FvProcess();
  EXPECT_EQ(r->CurPos().Line, 130);
  EXPECT_EQ(rd->CurPos().Line, 130);
  EXPECT_EQ(r->CurPos().Col, 3);
  // Page sizes are the same on both sides.
  EXPECT_EQ(l->LinesInPage(), r->LinesInPage());
}

TEST_F(ViewTextTest, NavigationOnEmptySidesShowsItsMessageAndStays)
{
  const std::string empty = Write("empty.txt", "");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, empty}, {fsRight, empty}});
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  view->ActivateEditor(fsLeft, false);
  const struct {
    const char* Command;
    const char* Message;
  } cases[] = {
      {"DiffSectionNext", "Difference not found."},
      {"DiffNext", "Difference not found."},
      {"EditNext", "Edit not found."},
      {"ExistsPrev", "Existing item not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    // Each command must bring up the message itself; one still showing from the case before would
    // hide a command that shows none.
    view->HideMessagePanel();
    RunHandler(view, c.Command);
    EXPECT_TRUE(view->MessageShowing());
    // Compares only the beginning of the caption, so text after the expected sentence is allowed.
    EXPECT_EQ(view->MessageLbl->Caption().substr(0, std::string(c.Message).size()), c.Message);
    EXPECT_EQ(l->CurPos().Line, 0);
  }
  l->UpdateCurStatus();
  EXPECT_EQ(l->StatusPanels().Items(0)->Text(), "");
}

TEST_F(ViewTextTest, AMergesOutputKeepsItsCursorAtTheInputsDistanceFromTheTop)
{
  std::string base;
  std::string left;
  // Only the left side differs from the base, in every tenth line, so the output is built from
  // many sections and the position is tested across them.
  for (int i = 1; i <= 150; ++i) {
    base += "row " + std::to_string(i) + "\n";
    left += (i % 10 == 0 ? "left " : "row ") + std::to_string(i) + "\n";
  }
  const std::string b = Write("base.txt", base);
  const std::string l = Write("left.txt", left);
  const std::string r = Write("right.txt", base);
  auto* view = NewTextView<TTextMergeView>(1000, 700);
  view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(view, {{fsLeft, l}, {fsRight, r}, {fsCenter, b}});
  TTextEditor* in = view->GetEditor(fsLeft, 0);
  TTextEditor* out = view->GetEditor(fsOutput, 0);
  // The page must be tall enough to show a cursor three rows below the top, or the distance
  // checked at the end could not be kept.
  ASSERT_GT(in->LinesInPage(), 4);
  in->CmdMoveToPosW({80, 1}, {});
  FvProcess();
  const int outCur = out->CurPos().Line;
  EXPECT_EQ(outCur, view->TextSession().Text().InToOutIndex(80));
  // The input scrolls with its cursor three rows from the top: the output's
  // cursor ends up three rows from its top too.
  in->CmdVScrollTo(77, false);
  FvProcess();
  EXPECT_EQ(in->TopLine(), 77);
  EXPECT_EQ(out->CurPos().Line - out->TopLine(), 3);
}

// The left rows are a, x, b, c, d and the right side has only a and b. So "x" is a gap between two
// right lines, while "c" and "d" come after the right side's last line. The preference affects
// only the latter: "d" is cross-hatched with it and plain without, and "x" is hatched either way.
TEST_F(ViewTextTest, MissingLinesAreHatchedAndRowsPastTheEndCrosshatched)
{
  const std::string left = Write("left.txt", "a\nx\nb\nc\nd\n");
  const std::string right = Write("right.txt", "a\nb\n");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TTextSession& session = view->TextSession().Text();
  TTextEditor* r = view->GetEditor(fsRight, 0);
  // Searches by the left text, as the right side has no text of its own in the rows of interest.
  auto rowOf = [&](const char16_t* Text) {
    for (int row = 0; row < session.GetCount(fsLeft); ++row)
      if (session.GetStrW(fsLeft, row) == Text) return row;
    return -1;
  };
  const struct {
    bool Crosshatch;
    const char16_t* LeftText;
    TBrushStyle Style;
  } cases[] = {
      {true, u"a", bsSolid},        {true, u"x", bsBDiagonal},   {true, u"d", bsDiagCross},
      {false, u"x", bsBDiagonal},   {false, u"d", bsSolid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.LeftText) + (c.Crosshatch ? " crosshatch" : ""));
    GetDvPrefs().SetBools(TDvPrefs::ipTextCrosshatchDezedaEOF, c.Crosshatch);
    const int row = rowOf(c.LeftText);
    ASSERT_GE(row, 0);
    TColor back = clNone;
    TColor fore = clNone;
    // Starts with a style that no case expects, so a call that doesn't set it fails in each case.
    TBrushStyle style = bsClear;
    r->GetLineColors(row, false, back, fore, style);
    EXPECT_EQ(style, c.Style);
  }
}
