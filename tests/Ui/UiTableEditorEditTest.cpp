// The table editor's editing commands against a real edit stack and the
// offscreen clipboard: copy, cut, delete, insert, paste, the in-place memo,
// column resizing by the header border, and the undo groups they leave.
#include "TestTableEditor.h"
#include "UiDrawTestSupport.h"

#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"
#include "UiMainControl.h"
#include "VtClipbrd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QTest>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using E = TUiTableEditor;
using TCells = std::map<std::pair<int, int>, std::string>;

// Shows an editable 40 x 8 grid in a window, with the body focused. Tests drive it through its Cmd
// methods or through mouse and key events sent to Body(), then compare Grid->Texts, the cells that
// differ from the generated "r2 c0" texts, Grid->Calls, the requests made to the owner, and the
// undo stack. TearDown holds the rules that every test must leave true.
class UiTableEditorEditTest : public TLclWindowTest {
protected:
  UiTableEditorEditTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    VtClipboardInitialize();
    Grid = new TTestTableEditor(Window.get());
    Grid->SetParent(Window.get());
    Grid->SetBorderKind(bkNone);
    Grid->SetBounds(0, 0, 600, 300);
    Grid->SetShowItemNum(true);
    Grid->Editable = true;
    Grid->SetTable(40, 8);
    Grid->Body().SetFocus();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // TearDown also runs when SetUp threw, and Grid may still be null then.
    if (Grid) {
      // The message is built only when the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(Grid->Faults.empty()) << Grid->Faults.front();
      EXPECT_EQ(Grid->Locks, Grid->Unlocks);
      // A group left open would swallow later edits, so even the tests that throw out of a command
      // must end with it closed.
      EXPECT_FALSE(Grid->Stack.GetEditing());
    }
    // Frees the grid too, so the checks above have to come first.
    Window.reset();
  }
  QWidget* Body() const { return Grid->Body().Handle(); }
  // Positions are row first, then column. The centre keeps a click clear of the lines and borders.
  QPoint At(int Row, int Col) const
  {
    const TRect r = Grid->GetCellRect(TVtInteger2Pos{Row, Col});
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // Column ACol's right edge in the header.
  QPoint Border(int ACol) const
  {
    // Row 0 only supplies the x of the edge; the y comes from the header. The rectangle is read
    // anew on each call, so the point follows earlier resizes.
    const TRect r = Grid->GetCellRect(TVtInteger2Pos{0, ACol});
    return {r.Right, Grid->HeaderHeight() / 2};
  }
  // The plain move drops any old selection and sets the anchor at A, and the second move extends
  // from there to B. With A equal to B nothing is selected and commands fall back on the cursor
  // cell. B may lie above or left of A.
  void Select(TVtInteger2Pos A, TVtInteger2Pos B)
  {
    Grid->CmdMoveTo(A, {}, ssNone);
    if (!(A == B)) Grid->CmdMoveTo(B, TUiTableMoveFlags{E::mfSelect}, ssNone);
  }
  static void SetClipboard(const std::string& S) { QGuiApplication::clipboard()->setText(QString::fromStdString(S)); }
  static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  // Null when no float exists or when it is not a memo. MemoShown tests for that; tests that use
  // Memo() directly must know it is there.
  TUiFloatMemo* Memo() const { return dynamic_cast<TUiFloatMemo*>(Grid->Float()); }
  bool MemoShown() const { return Memo() && Memo()->Visible(); }
  void DblClick(QPoint P)
  {
    // The event carries only its own point, so the real pointer is moved there as well for code
    // that asks QCursor.
    QCursor::setPos(Body()->mapToGlobal(P));
    QTest::mouseDClick(Body(), Qt::LeftButton, {}, P);
  }

  TTestTableEditor* Grid = nullptr;  // owned by Window
};

// ---------------------------------------------------------------------------
// Copy

TEST_F(UiTableEditorEditTest, CopyJoinsCellsByTabRowsByLineFeedAndLeavesGapsOut)
{
  // A cell holding a tab, a line break or a quote is quoted and its quotes are doubled, so "d"
  // with its quotes becomes """d""". The second case selects rows 1 to 3 and columns 0 to 2; row 2
  // and column 1 are gaps and leave neither an empty line nor a doubled tab. No line feed follows
  // the last row.
  const struct {
    const char* Name;
    TCells Texts;
    std::vector<int> GapRows, GapCols;
    TVtInteger2Pos From, To;
    std::string Expected;
  } cases[] = {
      {"a 2 x 2 block, quoted cells",
       {{{1, 0}, "a"}, {{1, 1}, "b\tc"}, {{2, 0}, "d"}, {{2, 1}, "e\nf"}},
       {},
       {},
       {1, 0},
       {2, 1},
       "a\t\"b\tc\"\nd\t\"e\nf\""},
      {"a gap row and a gap column inside",
       {{{1, 0}, "a"}, {{1, 2}, "b"}, {{3, 0}, "c"}, {{3, 2}, "\"d\""}},
       {2},
       {1},
       {1, 0},
       {3, 2},
       "a\tb\nc\t\"\"\"d\"\"\""},
      {"no selection: the cursor cell", {{{4, 3}, "here"}}, {}, {}, {4, 3}, {4, 3}, "here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->Texts = c.Texts;
    Grid->GapRows = {c.GapRows.begin(), c.GapRows.end()};
    Grid->GapCols = {c.GapCols.begin(), c.GapCols.end()};
    Select(c.From, c.To);
    // A known text makes a copy that does nothing fail, instead of matching what was there
    // already.
    SetClipboard("before");
    Grid->CmdCopy();
    EXPECT_EQ(Clipboard(), c.Expected);
    // Copying changes no cell and so must not leave an undo group.
    EXPECT_TRUE(Grid->Stack.GetEmpty());
  }
}

// ---------------------------------------------------------------------------
// Paste

TEST_F(UiTableEditorEditTest, PasteWritesOneUndoGroupThatUndoesWhole)
{
  // A single value fills the whole selection; a larger text starts at the top left selected cell
  // and keeps its own size. Selecting {4, 5} to {2, 1} backwards therefore writes from {2, 1}, and
  // only the six cells of the text. An entry with an empty string means the cell was written
  // empty, which differs from having no entry. Line breaks inside quotes belong to the cell, and
  // one final break adds no row.
  const struct {
    const char* Name;
    std::string Text;
    TVtInteger2Pos From, To;
    TCells Written;
  } cases[] = {
      {"one value over 3 x 2 cells",
       "v",
       {1, 1},
       {3, 2},
       {{{1, 1}, "v"}, {{1, 2}, "v"}, {{2, 1}, "v"}, {{2, 2}, "v"}, {{3, 1}, "v"}, {{3, 2}, "v"}}},
      {"two lines of three cells at the first selected cell",
       "a\tb\tc\nd\te\tf",
       {4, 5},
       {2, 1},
       {{{2, 1}, "a"}, {{2, 2}, "b"}, {{2, 3}, "c"}, {{3, 1}, "d"}, {{3, 2}, "e"}, {{3, 3}, "f"}}},
      {"a and a tab", "a\t", {0, 0}, {0, 0}, {{{0, 0}, "a"}, {{0, 1}, ""}}},
      {"a quoted cell over two lines", "\"x\ny\"\tz", {0, 0}, {0, 0}, {{{0, 0}, "x\ny"}, {{0, 1}, "z"}}},
      {"the same with a final line break", "\"x\ny\"\tz\n", {0, 0}, {0, 0}, {{{0, 0}, "x\ny"}, {{0, 1}, "z"}}},
      {"CR LF ends rows", "p\tq\r\nr\ts\r\n", {5, 0}, {5, 0}, {{{5, 0}, "p"}, {{5, 1}, "q"}, {{6, 0}, "r"}, {{6, 1}, "s"}}},
      {"CR LF inside a quoted cell", "\"x\r\ny\"", {0, 0}, {0, 0}, {{{0, 0}, "x\r\ny"}}},
      {"an unterminated quote takes the rest", "a\t\"b\nc\td\ne", {0, 0}, {0, 0}, {{{0, 0}, "a"}, {{0, 1}, "b\nc\td\ne"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without entries the cells show their generated texts again, so each case compares only its
    // own writes.
    Grid->Texts.clear();
    Grid->Stack.Clear();
    Select(c.From, c.To);
    SetClipboard(c.Text);
    Grid->CmdInsert(E::ikPaste);
    EXPECT_EQ(Grid->Texts, c.Written);
    // The number is checked along with the caption, so renumbering the groups fails here even if
    // the captions are moved with them.
    EXPECT_EQ(Grid->Stack.GetGrp(ekUndo), 5);
    EXPECT_EQ(UiTableGrpCaption(Grid->Stack.GetGrp(ekUndo)), "Paste");
    // UndoSteps really undoes while it counts, which is why the group is looked at before and the
    // emptied Texts after.
    EXPECT_EQ(Grid->UndoSteps(), 1);
    EXPECT_TRUE(Grid->Texts.empty());
  }
  // Every case fits in 40 x 8, so the owner is asked for no rows or columns and no ErrorDlg
  // appears.
  EXPECT_TRUE(Grid->Calls.empty());
}

// Tests the splitter alone, below the paste command. A blank line is a row with no cells, not a
// row with one empty cell, and a final break does yield such a row: "a\n" gives {"a"} and {}. It
// is the paste that writes nothing for it. A lone CR ends a row just as LF does.
TEST_F(UiTableEditorEditTest, SplittingKeepsRowsCellsAndQuotes)
{
  TVtCellParser parser = Grid->Parser();
  const struct {
    std::string Text;
    std::vector<std::vector<std::string>> Rows;
  } cases[] = {
      {"a", {{"a"}}},
      {"a\n", {{"a"}, {}}},
      {"a\t\tb", {{"a", "", "b"}}},
      {"\n\nx", {{}, {}, {"x"}}},
      {"\"q\"\"r\"\ts", {{"q\"r", "s"}}},
      {"\"1\n2\n3\"\t4\r5", {{"1\n2\n3", "4"}, {"5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(UiTableSplitText(parser, c.Text), c.Rows) << c.Text;
}

// Two rows of three cells at {2, 1} reach row 3 and column 3, while the table ends at row 2 and
// column 1. Columns 2 and 3 are asked for first, then row 3, and only then can "f" land in {3, 3}.
TEST_F(UiTableEditorEditTest, PasteLargerThanTheTableAsksForRowsAndColumns)
{
  Grid->SetTable(3, 2);
  Select({2, 1}, {2, 1});
  SetClipboard("a\tb\tc\nd\te\tf");
  Grid->CmdInsert(E::ikPaste);
  EXPECT_EQ(Grid->Calls, (std::vector<std::string>{"InsertCol 2", "InsertCol 3", "InsertItem 3"}));
  EXPECT_EQ(Grid->ColCount(), 4);
  EXPECT_EQ(Grid->ItemCount(), 4);
  // make_pair is needed because a comma between bare braces would split the macro's arguments; the
  // lists elsewhere are wrapped in parentheses for the same reason.
  EXPECT_EQ(Grid->Texts[std::make_pair(3, 3)], "f");
  // Asking for rows and columns must not split the paste into several steps.
  EXPECT_EQ(Grid->UndoSteps(), 1);
  // An owner that adds nothing gets only the cells inside its counts.
  Grid->Calls.clear();
  // The owner now records the request but its counts stay. The paste needs columns 2 and 3, yet
  // asks only for column 2: after a request without effect it stops asking. Of the six cells only
  // {1, 1} is inside the table.
  Grid->GrowRows = Grid->GrowCols = false;
  Grid->SetTable(2, 2);
  Select({1, 1}, {1, 1});
  Grid->CmdInsert(E::ikPaste);
  EXPECT_EQ(Grid->Calls, (std::vector<std::string>{"InsertCol 2", "InsertItem 2"}));
  EXPECT_EQ(Grid->Texts, (TCells{{{1, 1}, "a"}}));
  // An empty clipboard does nothing, silently.
  Grid->Texts.clear();
  // The paste before left a group, which would spoil the check for an empty stack.
  Grid->Stack.Clear();
  QGuiApplication::clipboard()->clear();
  Grid->CmdInsert(E::ikPaste);
  EXPECT_TRUE(Grid->Stack.GetEmpty());
}

TEST_F(UiTableEditorEditTest, RefusedCellsAndOwnerExceptions)
{
  // A refused cell does not stop the rest; ErrorDlg once, after the group.
  Grid->Refused = {0, 1};
  Select({0, 0}, {0, 0});
  SetClipboard("a\tb\tc\nd\te");
  Grid->CmdInsert(E::ikPaste);
  EXPECT_EQ(Grid->Texts, (TCells{{{0, 0}, "a"}, {{0, 2}, "c"}, {{1, 0}, "d"}, {{1, 1}, "e"}}));
  EXPECT_EQ(Grid->Calls, (std::vector<std::string>{"ErrorDlg"}));
  // An exception from the owner closes the group and reaches the caller;
  // the cells before it undo as one step, and ErrorDlg is not called.
  Grid->Texts.clear();
  Grid->Stack.Clear();
  Grid->Calls.clear();
  // The clipboard still holds the same text. "a" is refused, "b" and "c" are written, "d" at {1,
  // 0} throws and "e" is never reached. So there was a refusal to report, but the exception takes
  // precedence over ErrorDlg.
  Grid->Refused = {0, 0};
  Grid->Raise = {1, 0};
  EXPECT_THROW(Grid->CmdInsert(E::ikPaste), std::runtime_error);
  EXPECT_FALSE(Grid->Stack.GetEditing());
  EXPECT_EQ(Grid->Texts, (TCells{{{0, 1}, "b"}, {{0, 2}, "c"}}));
  EXPECT_TRUE(Grid->Calls.empty());
  // What was written before the exception must stay undoable, or the user could not get the old
  // texts back.
  EXPECT_EQ(Grid->UndoSteps(), 1);
  EXPECT_TRUE(Grid->Texts.empty());
  // The same for delete: the group closes on the exception.
  Grid->Texts = {{{1, 0}, "x"}};
  Select({0, 0}, {1, 0});
  // Raise still names {1, 0}, the last cell of this selection, so the delete runs into it.
  EXPECT_THROW(Grid->CmdDelete(E::dkSel), std::runtime_error);
  EXPECT_FALSE(Grid->Stack.GetEditing());
  EXPECT_TRUE(Grid->Calls.empty());
}

// ---------------------------------------------------------------------------
// Cut, delete, insert

TEST_F(UiTableEditorEditTest, CutEmptiesOnlyCellsWithTextAndAllEmptyMakesNoGroup)
{
  // The block covers columns 0 and 1, but the gap column gives nothing to the clipboard and gets
  // no write. Only {0, 0} and {1, 0} end up with an empty entry.
  Grid->GapCols = {1};  // empty cells
  Select({0, 0}, {1, 1});
  Grid->CmdDelete(E::dkCut);
  EXPECT_EQ(Clipboard(), "r0 c0\nr1 c0");
  EXPECT_EQ(Grid->Texts, (TCells{{{0, 0}, ""}, {{1, 0}, ""}}));
  EXPECT_EQ(UiTableGrpCaption(Grid->Stack.GetGrp(ekUndo)), "Cut");
  EXPECT_EQ(Grid->UndoSteps(), 1);
  Grid->Stack.Clear();
  // The selection lies wholly in the gap column. With nothing to empty, no group may be opened, or
  // undo would offer a step that does nothing.
  Select({0, 1}, {3, 1});
  Grid->CmdDelete(E::dkCut);
  EXPECT_TRUE(Grid->Stack.GetEmpty());
  // Delete and Backspace empty the selected cells.
  for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    // Needed before the second key: the empty entries left by Delete would otherwise satisfy the
    // check even if Backspace did nothing.
    Grid->Texts.clear();
    Select({5, 2}, {5, 3});
    QTest::keyClick(Body(), key);
    EXPECT_EQ(Grid->Texts, (TCells{{{5, 2}, ""}, {{5, 3}, ""}})) << key;
  }
}

TEST_F(UiTableEditorEditTest, DeleteAndInsertRowsAndColumns)
{
  // Within a range the deletion runs from the end, so a deleted row does not shift the ones still
  // to come. Inserting before uses the low edge of the selection, inserting after uses the high
  // edge plus one: rows 6 to 8 give "InsertItem 9". A whole-row selection spans all 8 columns, so
  // the column after it is number 8.
  const struct {
    const char* Name;
    std::function<void()> Setup;
    std::function<void()> Command;
    std::vector<std::string> Calls;
  } cases[] = {
      {"two row ranges: each from last to first, ranges ascending",
       [this] {
         Grid->CmdSelectItems({5, 6}, false);
         // The second argument true adds to the selection. The higher range is selected first to
         // show that the order of selecting does not decide the order of deleting.
         Grid->CmdSelectItems({1, 2}, true);
       },
       [this] { Grid->CmdDelete(E::dkItem); },
       {"DeleteItem 2", "DeleteItem 1", "DeleteItem 6", "DeleteItem 5"}},
      {"a gap row is left alone",
       [this] {
         Grid->GapRows = {3};
         Select({2, 0}, {4, 0});
       },
       [this] { Grid->CmdDelete(E::dkItem); },
       {"DeleteItem 4", "DeleteItem 2"}},
      {"columns from high to low", [this] { Select({0, 1}, {2, 3}); }, [this] { Grid->CmdDelete(E::dkCol); },
       {"DeleteCol 3", "DeleteCol 2", "DeleteCol 1"}},
      {"column after a whole-row selection", [this] { Grid->CmdSelectItems({2, 3}, false); },
       [this] { Grid->CmdInsert(E::ikColAfter); }, {"InsertCol 8"}},
      {"column before the block", [this] { Select({1, 2}, {1, 4}); }, [this] { Grid->CmdInsert(E::ikColBefore); },
       {"InsertCol 2"}},
      {"row before with no selection", [this] { Select({6, 1}, {6, 1}); },
       [this] { Grid->CmdInsert(E::ikItemBefore); }, {"InsertItem 6"}},
      {"row after the block", [this] { Select({6, 1}, {8, 1}); }, [this] { Grid->CmdInsert(E::ikItemAfter); },
       {"InsertItem 9"}},
  };
  // Inserts are recorded but add nothing, so a case does not enlarge the table for the next one.
  Grid->GrowRows = Grid->GrowCols = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->GapRows.clear();
    Grid->Calls.clear();
    Grid->Stack.Clear();
    c.Setup();
    c.Command();
    EXPECT_EQ(Grid->Calls, c.Calls);
    // One command is one group, even when it makes four deletions in two ranges.
    EXPECT_EQ(Grid->UndoSteps(), 1);
  }
  // Not allowed: nothing, and no group.
  Grid->Calls.clear();
  Grid->Stack.Clear();
  // One switch in the owner has to stop all three commands before they open a group or make a
  // request.
  Grid->Allowed = false;
  Grid->CmdInsert(E::ikItemAfter);
  Grid->CmdDelete(E::dkItem);
  EXPECT_FALSE(Grid->CmdModify());
  EXPECT_TRUE(Grid->Calls.empty());
  EXPECT_TRUE(Grid->Stack.GetEmpty());
}

// ---------------------------------------------------------------------------
// The in-place memo

TEST_F(UiTableEditorEditTest, TypingOpensTheMemoEscapeCancelsAndUnchangedMakesNoGroup)
{
  Select({2, 0}, {2, 0});
  // Typing starts the memo with the typed character alone, while Return further down starts it
  // with the cell's text.
  QTest::keyClick(Body(), Qt::Key_X);
  ASSERT_TRUE(MemoShown());
  EXPECT_EQ(Grid->ModifyPosC(), (TVtInteger2Pos{2, 0}));
  // The memo opens at once, but its character arrives through the event loop, so the test waits up
  // to a second.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Memo()->Text() == "x"; }, 1000)) << Memo()->Text();
  // Escape: the cell keeps its text, no group.
  QTest::keyClick(Memo()->Handle(), Qt::Key_Escape);
  EXPECT_FALSE(MemoShown());
  // Line -1 stands for no cell being edited.
  EXPECT_EQ(Grid->ModifyPosC().Line, -1);
  EXPECT_TRUE(Grid->Texts.empty());
  EXPECT_TRUE(Grid->Stack.GetEmpty());
  // Return opens it; accepting the unchanged text makes no group.
  QTest::keyClick(Body(), Qt::Key_Return);
  ASSERT_TRUE(MemoShown());
  EXPECT_EQ(Memo()->Text(), "r2 c0");
  QTest::keyClick(Memo()->Handle(), Qt::Key_Return);
  EXPECT_FALSE(MemoShown());
  EXPECT_TRUE(Grid->Stack.GetEmpty());
  // Control characters other than the tab are not typing and not consumed.
  const struct {
    char16_t Char;
    bool Typing;
  } chars[] = {{0x01, false}, {0x1B, false}, {0x7F, false}, {u'\t', true}, {u'\u00e9', true}};
  for (const auto& c : chars) {
    // BodyKeyPressW takes the character by reference and sets it to 0 when it used it, so a copy
    // is passed and examined afterwards.
    char16_t key = c.Char;
    Grid->BodyKeyPressW(key);
    EXPECT_EQ(key == 0, c.Typing) << int(c.Char);
    EXPECT_EQ(MemoShown(), c.Typing) << int(c.Char);
    // Closes the memo opened by the tab, so that the next character is tested from a closed state.
    // For characters that open nothing it has to be harmless.
    Grid->FloatCancel();
  }
  // Characters still under way to a cancelled memo are delivered here and must not become an edit.
  QApplication::processEvents();
  EXPECT_TRUE(Grid->Stack.GetEmpty());
}

// The second accepted edit joins the group of the first as long as the cursor has stayed on the
// cell. Undoing once thus goes from "y" straight back to the generated text, not to "x".
TEST_F(UiTableEditorEditTest, EditsOfOneCellWithoutMovingAreOneUndoStep)
{
  Select({3, 2}, {3, 2});
  for (const Qt::Key key : {Qt::Key_X, Qt::Key_Y}) {
    QTest::keyClick(Body(), key);
    ASSERT_TRUE(MemoShown());
    // Lets the typed character reach the memo; an earlier Return would accept the text without it.
    QApplication::processEvents();
    QTest::keyClick(Memo()->Handle(), Qt::Key_Return);
  }
  EXPECT_EQ(Grid->Texts, (TCells{{{3, 2}, "y"}}));
  EXPECT_EQ(UiTableGrpCaption(Grid->Stack.GetGrp(ekUndo)), "Modify");
  EXPECT_EQ(Grid->UndoSteps(), 1);
  // A move between makes two steps.
  Grid->Stack.Clear();
  for (const TVtInteger2Pos cell : {TVtInteger2Pos{3, 2}, TVtInteger2Pos{4, 2}}) {
    Grid->CmdMoveTo(cell, {}, ssNone);
    QTest::keyClick(Body(), Qt::Key_Z);
    QApplication::processEvents();
    QTest::keyClick(Memo()->Handle(), Qt::Key_Return);
  }
  EXPECT_EQ(Grid->UndoSteps(), 2);
}

// SetRows and SetCols take a position and a count, negative for deleting. An accepted text must go
// to where the cell is after the change: row 0 deleted moves {3, 2} to {2, 2}, a column inserted
// at 0 moves it to {3, 3}. Only when its own row goes is the text dropped. Even a change below the
// cell closes the memo.
TEST_F(UiTableEditorEditTest, TheMemoNeverOutlivesItsCell)
{
  const struct {
    const char* Name;
    std::function<void()> Change;
    TCells Written;
  } cases[] = {
      {"a row deleted above: accepted into the moved cell", [this] { Grid->SetRows(0, -1); }, {{{2, 2}, "new"}}},
      {"a column inserted before: accepted into the moved cell", [this] { Grid->SetCols(0, 1); }, {{{3, 3}, "new"}}},
      {"its row deleted: cancelled", [this] { Grid->SetRows(3, -1); }, {}},
      {"scrolled away: accepted", [this] { Grid->CmdVScrollTo(20, false); }, {{{3, 2}, "new"}}},
      {"a row deleted below: accepted", [this] { Grid->SetRows(10, -2); }, {{{3, 2}, "new"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->Texts.clear();
    // The cases change the counts and the scroll position, so both are put back before the memo
    // opens.
    Grid->SetTable(40, 8);
    Grid->CmdVScrollTo(0, false);
    Grid->CmdMoveTo({3, 2}, {}, ssNone);
    ASSERT_TRUE(Grid->CmdModify());
    // An unchanged text would be accepted without a write, and the cases could not be told apart.
    Memo()->SetText("new");
    c.Change();
    EXPECT_FALSE(MemoShown());
    EXPECT_EQ(Grid->ModifyPosC().Line, -1);
    EXPECT_EQ(Grid->Texts, c.Written);
  }
}

// Once destruction has begun the descendant's data may no longer be used. The memo holds a changed
// text that hiding it could still deliver, so the grid itself has to turn it away.
TEST_F(UiTableEditorEditTest, AMemoHiddenWhileTheGridIsFreedWritesNothing)
{
  Grid->CmdMoveTo({1, 1}, {}, ssNone);
  ASSERT_TRUE(Grid->CmdModify());
  Memo()->SetText("late");
  Grid->BeginDestroy();
  Memo()->FloatHide(false);
  EXPECT_TRUE(Grid->Texts.empty());
  EXPECT_TRUE(Grid->Stack.GetEmpty());
}

// ---------------------------------------------------------------------------
// Column borders

TEST_F(UiTableEditorEditTest, BorderDragsResizeDoubleClicksFitAndRowNumbersDoNothing)
{
  // Pressing on the border starts a resize of column 1, which is 80 wide: 25 pixels to the right
  // make 105. Dragging far past the column's left edge stops at 15, so a column can't shrink to
  // nothing. Release clears the tracking state and turns double buffering off again.
  const QPoint b = Border(1);
  QTest::mousePress(Body(), Qt::LeftButton, {}, b);
  EXPECT_EQ(Grid->TrackState(), E::tsResizes);
  QTest::mouseMove(Body(), b + QPoint(25, 0));
  EXPECT_EQ(Grid->Widths[1], 105);
  QTest::mouseMove(Body(), QPoint(2, b.y()));
  EXPECT_EQ(Grid->Widths[1], 15);
  QTest::mouseRelease(Body(), Qt::LeftButton, {}, QPoint(2, b.y()));
  EXPECT_EQ(Grid->TrackState(), E::tsNone);
  EXPECT_EQ(Grid->TrackCol(), -1);
  EXPECT_FALSE(Grid->DoubleBuffered());

  // Column 1 is now 15 wide and this border has moved left with it. A double click here asks the
  // owner to fit the column and starts no edit.
  DblClick(Border(2));
  EXPECT_EQ(Grid->Calls, (std::vector<std::string>{"ColDetectSize 2"}));
  Grid->Calls.clear();
  DblClick(QPoint(Grid->GutterWidth() / 2, At(4, 0).y()));
  EXPECT_TRUE(Grid->Calls.empty());
  EXPECT_FALSE(MemoShown());
  // A double click on a cell edits the cursor cell.
  Grid->CmdMoveTo({4, 1}, {}, ssNone);
  DblClick(At(4, 1));
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{4, 1}));
  EXPECT_TRUE(MemoShown());
  EXPECT_EQ(Grid->ModifyPosC(), (TVtInteger2Pos{4, 1}));
  Grid->FloatCancel();
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(UiTableEditorEditTest, ShotOfAPastedBlockAndAnOpenMemo)
{
  Grid->Widths = {{2, 120}};
  Select({1, 1}, {1, 1});
  SetClipboard("pasted\tblock\t\"two\nlines\"\nof\tcells\there");
  Grid->CmdInsert(E::ikPaste);
  Select({1, 1}, {2, 3});
  Grid->CmdMoveTo({5, 2}, {}, ssNone);
  QTest::keyClick(Body(), Qt::Key_E);
  ASSERT_TRUE(MemoShown());
  // Without the wait the picture could show the memo before its letter.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Memo()->Text() == "e"; }, 1000));
  UiTestWindowShots(*Window, "table-editor-edit");
  Grid->FloatCancel();
}

}  // namespace
