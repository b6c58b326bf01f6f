// The text editor's text input, key bindings and actions on real editors
// offscreen: input-method events and queries sent to the editor's widget,
// keys through the application's key dispatch, the kill buffer and the mark.
#include "TestTextEditor.h"

#include "UiStatusBar.h"

#include "VtBeep.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <string>
#include <vector>

// Each test works on one focused editor: Load gives it text and a caret and empties its history,
// then keys, events or named actions change it, and ShowTexts, CurPos and Steps show the outcome.
// Send and Query hand their event straight to the widget and return once it is handled, so the
// next statement can check the effect. Positions are a line counted from 0 and a column counted
// from 1, so {0, 1} stands before the first character.
class UiTextEditorInputTest : public TTextEditorWindowTest<TEditTextEditor> {
protected:
  void SetUp() override
  {
    OpenWindow(500, 300);
    Editor = Make(false);
    Editor->SetFocus();
    Settle();
    // The hook belongs to no editor, so TearDown has to install a beeping one again.
    VtSetBeepHook([] {});
  }
  void TearDown() override
  {
    VtSetBeepHook([] { QApplication::beep(); });
    // Other is null unless a test made a second editor. The checks come before the base TearDown,
    // while both pointers can still be used, and catch a command that leaves an update or a stack
    // edit open.
    for (TEditTextEditor* e : {Editor, Other}) {
      if (!e) continue;
      EXPECT_EQ(e->UpdateCount(), 0);
      EXPECT_FALSE(e->Stack.GetEditing());
    }
    if (Other) {
      // The message is built only when the check fails, so front() is not reached on an empty
      // list.
      EXPECT_TRUE(Other->Faults.empty()) << Other->Faults.front();
    }
    TTextEditorWindowTest::TearDown();
  }
  TEditTextEditor* Make(bool Details)
  {
    auto* e = new TEditTextEditor(Window.get(), Details);
    e->SetParent(Window.get());
    // Without bars, status bar and gutter, text row n starts at n * LineHeight(), which the caret
    // and mouse tests count on. The main editor covers y 10 to 210 and a details editor 230 to
    // 270, so both fit in the 300 pixel window without overlapping.
    e->StatusBar()->SetVisible(false);
    e->SetScrollBars(ssNone);
    e->SetGutterWidth(0);
    e->SetBounds(10, Details ? 230 : 10, 400, Details ? 40 : 200);
    Settle();
    return e;
  }
  void Load(TEditTextEditor* E, const TTestTexts& Lines, TVtInteger2Pos Caret)
  {
    E->SetLines(TestText(Lines));
    E->CmdMoveToPosW(Caret, {});
    // Clearing comes last, so Steps() lists just what the test does afterwards. The kill buffer
    // and the mark outlive a Load, which the kill test relies on.
    E->Stack.Clear();
  }
  void Load(const TTestTexts& Lines, TVtInteger2Pos Caret) { Load(Editor, Lines, Caret); }
  void Send(QInputMethodEvent& Event) { QCoreApplication::sendEvent(Editor->Widget(), &Event); }
  QVariant Query(Qt::InputMethodQuery Q)
  {
    QInputMethodQueryEvent event(Q);
    QCoreApplication::sendEvent(Editor->Widget(), &event);
    // A query the widget leaves unanswered gives an invalid QVariant, which toInt() reads as 0 and
    // toString() as an empty string.
    return event.value(Q);
  }
  // The marked runs of a line, as laid out for painting.
  std::u16string MarkedText(int Line)
  {
    TUiTextEnum e;
    e.Init(Editor);
    e.SetPosW(Line, 1);
    std::u16string marked;
    for (const TUiTextFrag& f : e.GetFrags())
      if (f.Marked) marked += f.Text;
    return marked;
  }

  TEditTextEditor* Other = nullptr;
};

TEST_F(UiTextEditorInputTest, ADeadKeyComposesInPlaceAsPartOfTheTyping)
{
  Load({u""}, {0, 1});
  QTest::keyClicks(Editor->Widget(), "ab");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[ab]");

  // The cursor attribute puts the caret behind the single preedit character; its length of 1 makes
  // the cursor visible.
  QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 1, 1}};
  QInputMethodEvent accent(QString(QChar(0x00B4)), attributes);
  Send(accent);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[ab\u00B4]");
  EXPECT_EQ(Editor->Marked(), (TUiCocoaRange{{0, 3}, 1}));
  EXPECT_EQ(MarkedText(0), u"\u00B4");
  // The same mark in two countings: column 3 counted from 1 is offset 2 counted from 0.
  EXPECT_EQ(Editor->MarkedLocRange(), (TUiTextLocRange{2, 1}));

  // A commit string with an empty preedit ends the composition. The committed letter replaces the
  // marked accent instead of following it, so the line stays three characters long.
  QInputMethodEvent commit;
  commit.setCommitString(QString(QChar(0x00E9)));
  Send(commit);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[ab\u00E9]");
  EXPECT_FALSE(Editor->Marked().Exists());
  EXPECT_EQ(MarkedText(0), u"");
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{0, 4}));
  // The typed letters, the composition and its commit together make one undo step.
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Insert"}));
}

TEST_F(UiTextEditorInputTest, ACaretMoveCancelsTheComposition)
{
  // The input's own caret moves keep it: the caret inside the composition.
  Load({u"abc", u"def"}, {0, 4});
  // The composition starts at column 4 and the cursor offset is 1, so the caret lands at 4 + 1 =
  // 5, between k and a.
  QInputMethodEvent preedit(QStringLiteral("ka"), {{QInputMethodEvent::Cursor, 1, 1}});
  Send(preedit);
  EXPECT_EQ(Editor->Marked(), (TUiCocoaRange{{0, 4}, 2}));
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{0, 5}));
  // One line height plus 2 pixels down lies in the second row. The click drops the mark, but the
  // composed letters stay in the text as if typed.
  QTest::mouseClick(Editor->Body()->Widget(), Qt::LeftButton, {}, QPoint(2, Editor->LineHeight() + 2));
  EXPECT_EQ(Editor->CurPos().Line, 1);
  EXPECT_FALSE(Editor->Marked().Exists());
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[abcka][def]");
}

TEST_F(UiTextEditorInputTest, AnswersTheInputMethodsQueries)
{
  Load({u"zero", u"one", u"two", u"three 3", u"four"}, {3, 5});
  EXPECT_EQ(Query(Qt::ImCursorPosition).toInt(), 4);
  EXPECT_EQ(Query(Qt::ImAnchorPosition).toInt(), 4);
  EXPECT_EQ(Query(Qt::ImSurroundingText).toString(), QStringLiteral("three 3"));
  // A location holds the line in its high 32 bits and the offset from 0 in the low ones, so column
  // 5 becomes offset 4. Without a selection the range has length 1, not 0.
  EXPECT_EQ(Editor->SelectedLocRange(), (TUiTextLocRange{(std::uint64_t{3} << 32) + 4, 1}));
  const QRect caret = Query(Qt::ImCursorRectangle).toRect();
  EXPECT_EQ(caret.top(), 3 * Editor->LineHeight());
  EXPECT_GT(caret.left(), 0);
  EXPECT_EQ(caret.height(), Editor->LineHeight());
  // The character at the caret's rectangle is the caret's.
  EXPECT_EQ(Editor->LocationForPoint({caret.left() + 1, caret.top() + 2}), (std::uint64_t{3} << 32) + 4);
  EXPECT_EQ(Editor->LocationForPoint({-5, 2}), UiTextLocationNotFound);

  // The anchor stays at offset 4 while the caret goes back to 1, so offsets 1 to 3 are selected
  // and the range starts at the caret.
  Editor->CmdMoveToPosW({3, 2}, {mfSelect});
  EXPECT_EQ(Query(Qt::ImCursorPosition).toInt(), 1);
  EXPECT_EQ(Query(Qt::ImAnchorPosition).toInt(), 4);
  EXPECT_EQ(Query(Qt::ImCurrentSelection).toString(), QStringLiteral("hre"));
  EXPECT_EQ(Editor->SelectedLocRange(), (TUiTextLocRange{(std::uint64_t{3} << 32) + 1, 3}));

  struct TCase {
    TUiTextLocRange Range;
    std::u16string Text;
  };
  const TCase cases[] = {
      {{(std::uint64_t{1} << 32) + 1, 2}, u"ne"},
      {{(std::uint64_t{1} << 32) + 1, 10}, u"ne"},
      {{(std::uint64_t{9} << 32), 2}, u""},
      {{UiTextLocationNotFound, 2}, u""},
      {{(std::uint64_t{1} << 32) + 0xFFFFFFFF, 3}, u"tw"},  // reaching into line 2 from before its start
  };
  for (const TCase& c : cases) EXPECT_EQ(Editor->SubstringForLocRange(c.Range), c.Text) << c.Range.Location;
}

TEST_F(UiTextEditorInputTest, KillCommandsCollectTheText)
{
  Load({u"abc", u"def", u"ghi"}, {0, 1});
  Editor->PerformAction("deleteToEndOfLine:");
  Editor->PerformAction("deleteToEndOfLine:");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[def][ghi]");
  EXPECT_EQ(Editor->KillBufferW(), u"abc\n");
  Editor->PerformAction("deleteToEndOfLine:");
  EXPECT_EQ(Editor->KillBufferW(), u"abc\ndef");
  Editor->PerformAction("yank:");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[abc][def][ghi]");
  // The three kills in a row are a single Delete step; the yank adds its own.
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Delete", "Insert"}));

  // A move between two kills starts a new buffer.
  Load({u"abc", u"def"}, {0, 1});
  Editor->PerformAction("deleteToEndOfLine:");
  Editor->PerformAction("moveDown:");
  Editor->PerformAction("deleteToEndOfLine:");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[][]");
  EXPECT_EQ(Editor->KillBufferW(), u"def");

  // After a kill to the mark, a kill to the line start puts its text first.
  Load({u"abcdef"}, {0, 7});
  Editor->PerformAction("setMark:");
  // The mark stays at column 7 while the caret goes to 4, so columns 4 to 6 are killed.
  Editor->CmdMoveToPosW({0, 4}, {});
  Editor->PerformAction("deleteToMark:");
  EXPECT_EQ(Editor->KillBufferW(), u"def");
  Editor->PerformAction("deleteToBeginningOfLine:");
  EXPECT_EQ(Editor->KillBufferW(), u"abcdef");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[]");

  // A refused kill changes nothing: text, buffer, selection, history.
  Load({u"abc", u"def"}, {0, 1});
  Editor->Answer = TEditTextEditor::anRefuse;
  Editor->PerformAction("deleteToEndOfLine:");
  // The answer goes back to confirming so that the deletion in the next block is not refused too.
  Editor->Answer = TEditTextEditor::anConfirm;
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[abc][def]");
  // This is the buffer of the block before; neither Load nor the refused kill touched it.
  EXPECT_EQ(Editor->KillBufferW(), u"abcdef");
  EXPECT_FALSE(Editor->Sel().GetExists());
  EXPECT_TRUE(Editor->Steps().empty());

  // A mark left behind by an edit is kept inside the text.
  Load({u"abcdef", u"x"}, {1, 2});
  Editor->PerformAction("setMark:");
  Load({u"ab"}, {0, 1});
  Editor->PerformAction("deleteToMark:");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[b]");
}

TEST_F(UiTextEditorInputTest, ActionsRunTheirCommands)
{
  struct TCase {
    const char* Name;
    TTestTexts Lines;
    TVtInteger2Pos Caret;
    TVtInteger2Pos SelectTo;  // {0, 0}: no selection
    const char* Action;
    TTestTexts Expected;
    TVtInteger2Pos ExpectedCaret;
    std::u16string ExpectedSel;
  };
  // The decomposing cases differ in what one step back removes: a composed letter loses its accent
  // and keeps its column, a combining accent goes alone, and a plain letter goes whole. In the
  // indent case the caret moves from column 2 to 3 with the inserted tab, and the selection gains
  // the tab of the second line.
  const TCase cases[] = {
      {"tab over two lines indents", {u"ab", u"cd"}, {0, 2}, {1, 2}, "insertTab:", {u"\tab", u"\tcd"}, {1, 3}, u"b\n\tc"},
      {"tab over part of a line replaces", {u"abcd"}, {0, 2}, {0, 4}, "insertTab:", {u"a\td"}, {0, 3}, u""},
      {"paragraph forward at a line end", {u"ab", u"cd"}, {0, 3}, {}, "moveParagraphForwardAndModifySelection:",
       {u"ab", u"cd"}, {1, 1}, u"\n"},
      {"paragraph backward", {u"ab", u"cd"}, {1, 2}, {}, "moveParagraphBackwardAndModifySelection:", {u"ab", u"cd"},
       {1, 1}, u"c"},
      {"to the paragraph end is the line end", {u"abc", u"d"}, {0, 2}, {},
       "moveToEndOfParagraphAndModifySelection:", {u"abc", u"d"}, {0, 4}, u"bc"},
      {"decompose a composed accent", {u"caf\u00E9"}, {0, 5}, {}, "deleteBackwardByDecomposingPreviousCharacter:",
       {u"cafe"}, {0, 5}, u""},
      {"decompose a combining accent", {u"cafe\u0301"}, {0, 6}, {},
       "deleteBackwardByDecomposingPreviousCharacter:", {u"cafe"}, {0, 5}, u""},
      {"decompose a plain letter", {u"ab"}, {0, 3}, {}, "deleteBackwardByDecomposingPreviousCharacter:", {u"a"},
       {0, 2}, u""},
      {"newline ignoring the field editor", {u"  ab"}, {0, 5}, {}, "insertNewlineIgnoringFieldEditor:",
       {u"  ab", u""}, {1, 1}, u""},
      {"newline with the indent", {u"  ab"}, {0, 5}, {}, "insertParagraphSeparator:", {u"  ab", u"  "}, {1, 3}, u""},
      {"select word", {u"one two"}, {0, 6}, {}, "selectWord:", {u"one two"}, {0, 8}, u"two"},
      {"select line", {u"ab", u"cd"}, {1, 2}, {}, "selectLine:", {u"ab", u"cd"}, {1, 2}, u"cd"},
      {"swap with the mark", {u"ab", u"cd"}, {1, 2}, {}, "swapWithMark:", {u"ab", u"cd"}, {0, 2}, u""},
  };
  for (const TCase& c : cases) {
    Load(c.Lines, c.Caret);
    // The swap case expects its caret here. The mark is set again for each case because Load
    // leaves the old one standing.
    Editor->SetBookmarkPosW({0, 2});
    // Columns start at 1, so a defaulted SelectTo with column 0 can stand for no selection.
    if (c.SelectTo.Col > 0) Editor->CmdMoveToPosW(c.SelectTo, {mfSelect});
    EXPECT_TRUE(Editor->PerformAction(c.Action)) << c.Name;
    EXPECT_EQ(ShowTexts(Editor->Texts()), ShowTexts(c.Expected)) << c.Name;
    EXPECT_EQ(Editor->CurPos(), c.ExpectedCaret) << c.Name;
    EXPECT_EQ(VtUtf16ToUtf8(Editor->Sel().GetStrW()), VtUtf16ToUtf8(c.ExpectedSel)) << c.Name;
  }
  // An unknown name is reported by the return value, not by an exception.
  EXPECT_FALSE(Editor->PerformAction("noSuchAction:"));
}

TEST_F(UiTextEditorInputTest, ScrollActionsMoveOnlyTheFullEditor)
{
  Other = Make(true);
  TTestTexts many;
  for (int i = 0; i < 60; ++i) many.push_back(u"line");
  for (TEditTextEditor* e : {Editor, Other}) {
    Load(e, many, {5, 1});
    const int top = e->TopLine();
    e->PerformAction("scrollLineDown:");
    e->PerformAction("scrollPageDown:");
    // One comparison covers both editors: the full one must have scrolled and the details one must
    // not.
    EXPECT_EQ(e->TopLine() != top, !e->Details()) << e->Details();
    EXPECT_EQ(e->CurPos(), (TVtInteger2Pos{5, 1})) << e->Details();
  }
  // The caret line comes to the middle of the page.
  Load(many, {40, 1});
  Editor->PerformAction("centerSelectionInVisibleArea:");
  // The division drops the remainder: a page of 11 lines would give 40 - 5 = 35.
  EXPECT_EQ(Editor->TopLine(), 40 - Editor->LinesInPage() / 2);
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{40, 1}));
}

TEST_F(UiTextEditorInputTest, StandardKeysReachTheirActions)
{
  struct TCase {
    const char* Name;
    TTestTexts Lines;
    TVtInteger2Pos Caret;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    TTestTexts Expected;
    TVtInteger2Pos ExpectedCaret;
  };
  // Enter repeats the two spaces of indent and ends at {1, 3}, while Shift+Enter starts an empty
  // line. Backspace at a line start joins the lines and leaves the caret where they met, {0, 3}.
  const TCase cases[] = {
      {"Home", {u"one two"}, {0, 5}, Qt::Key_Home, Qt::NoModifier, {u"one two"}, {0, 1}},
      {"Ctrl+Right", {u"one two"}, {0, 1}, Qt::Key_Right, Qt::ControlModifier, {u"one two"}, {0, 5}},
      {"Ctrl+Backspace", {u"one two"}, {0, 8}, Qt::Key_Backspace, Qt::ControlModifier, {u"one "}, {0, 5}},
      {"Shift+Enter", {u"  ab"}, {0, 5}, Qt::Key_Return, Qt::ShiftModifier, {u"  ab", u""}, {1, 1}},
      {"Enter", {u"  ab"}, {0, 5}, Qt::Key_Return, Qt::NoModifier, {u"  ab", u"  "}, {1, 3}},
      {"Tab", {u"ab"}, {0, 2}, Qt::Key_Tab, Qt::NoModifier, {u"a\tb"}, {0, 3}},
      {"Shift+Tab", {u"\tab"}, {0, 2}, Qt::Key_Backtab, Qt::ShiftModifier, {u"ab"}, {0, 1}},
      {"Backspace", {u"ab"}, {0, 2}, Qt::Key_Backspace, Qt::NoModifier, {u"b"}, {0, 1}},
      {"Shift+Backspace", {u"ab"}, {0, 3}, Qt::Key_Backspace, Qt::ShiftModifier, {u"a"}, {0, 2}},
      {"Backspace at a line start", {u"ab", u"cd"}, {1, 1}, Qt::Key_Backspace, Qt::NoModifier, {u"abcd"}, {0, 3}},
      {"Delete", {u"ab"}, {0, 1}, Qt::Key_Delete, Qt::NoModifier, {u"b"}, {0, 1}},
      {"Down", {u"ab", u"cd"}, {0, 2}, Qt::Key_Down, Qt::NoModifier, {u"ab", u"cd"}, {1, 2}},
      {"a letter", {u"ab"}, {0, 2}, Qt::Key_X, Qt::NoModifier, {u"axb"}, {0, 3}},
  };
  for (const TCase& c : cases) {
    Load(c.Lines, c.Caret);
    QTest::keyClick(Editor->Widget(), c.Key, c.Modifiers);
    EXPECT_EQ(ShowTexts(Editor->Texts()), ShowTexts(c.Expected)) << c.Name;
    EXPECT_EQ(Editor->CurPos(), c.ExpectedCaret) << c.Name;
  }
  // Copy and paste are the views' commands: the key leaves the text alone.
  Load({u"ab"}, {0, 2});
  // Neither pasted text nor a typed v may appear.
  QTest::keyClick(Editor->Widget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[ab]");
}
