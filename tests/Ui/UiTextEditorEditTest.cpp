// The text editor's editing commands and undo groups on real editors
// offscreen, over TEditTextEditor, whose lines DeleteW and InsertW change
// and whose edit stack is a real one.
#include "TestTextEditor.h"

#include "UiStatusBar.h"

#include "VtBeep.h"
#include "VtClipbrd.h"
#include "VtException.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <string>
#include <vector>

// Runs editing commands on a real editor and compares the text, the caret and the named undo steps
// with expected values. Each test gets a fresh editor; Load gives it lines, a caret and a cleared
// stack, then a command runs and Texts, CurPos and Steps show its effect. Answer decides how a
// confirmation ends: at once, refused, or later through a call kept in Pending. Positions are a
// line from 0 and a column from 1 in UTF-16 units, so {0, 1} stands before the first character.
// TearDown checks that no update or undo group stayed open.
class UiTextEditorEditTest : public TTextEditorWindowTest<TEditTextEditor> {
protected:
  void SetUp() override
  {
    OpenWindow(500, 300);
    Editor = new TEditTextEditor(Window.get(), false);
    Editor->SetParent(Window.get());
    Editor->StatusBar()->SetVisible(false);
    Editor->SetScrollBars(ssNone);
    Editor->SetGutterWidth(0);
    Editor->SetBounds(10, 10, 400, 200);
    Settle();
    // Installed last, so that a beep during the set-up above is not counted.
    VtSetBeepHook([this] { ++Beeps; });
  }
  void TearDown() override
  {
    // The hook from SetUp holds this fixture's pointer, so it has to be replaced before the
    // fixture goes; a later beep would otherwise count into a dead object.
    VtSetBeepHook([] { QApplication::beep(); });
    // An update or undo group left open by any command of the test shows here, even if the test
    // itself compares only texts.
    EXPECT_EQ(Editor->UpdateCount(), 0);
    EXPECT_FALSE(Editor->Stack.GetEditing());
    TTextEditorWindowTest::TearDown();
  }
  // New lines, the caret at Caret, nothing selected and no undo history.
  void Load(std::vector<TTestLine> Lines, TVtInteger2Pos Caret)
  {
    Editor->SetLines(std::move(Lines));
    // The caret is a position in the new text, so it follows SetLines; without mfSelect the move
    // also drops a selection left by the previous case.
    Editor->CmdMoveToPosW(Caret, {});
    // Cleared last, so that Steps lists only what the test's own commands add.
    Editor->Stack.Clear();
  }
  void Type(const std::u16string& S)
  {
    // One command per UTF-16 unit, as separate key presses would give; whether they end up in one
    // undo step is left to the editor's merging.
    for (char16_t c : S) Editor->CmdInsert(ikCharW, std::u16string(1, c));
  }

  int Beeps = 0;
};

namespace {

// A row with neither text nor a line break of its own, to stand between real lines.
TTestLine Filler() { return TTestLine(u"", leNone); }

}  // namespace

// Backspace in the leading blanks goes back to the indent of the nearest real line above. With 4
// blanks above and the caret at column 9 behind 8 blanks, 4 go and the caret lands on column 5;
// behind the first character it takes one character only. A surrogate pair goes as a whole: from
// column 4 to column 2 in one step.
TEST_F(UiTextEditorEditTest, DeletesByKind)
{
  struct TCase {
    const char* Name;
    std::vector<TTestLine> Lines;
    TVtInteger2Pos Caret;
    TUiTextDeleteKind Kind;
    TTestTexts Expected;
    TVtInteger2Pos ExpectedCaret;
    int TabSize = 8;
  };
  std::vector<TTestLine> fillers = TestText({u"ab", u"cd"});
  fillers.insert(fillers.begin() + 1, {Filler(), Filler()});
  // No line here ends in a break, so forward delete at the end of "ab" has nothing to remove and
  // only moves the caret to {1, 1}.
  std::vector<TTestLine> noBreak{TTestLine(u"ab", leNone), TTestLine(u"cd", leNone)};
  std::vector<TTestLine> indentOverFiller = TestText({u"    a", u"        b"});
  indentOverFiller.insert(indentOverFiller.begin() + 1, Filler());
  // The word kinds differ in the blanks they take: around the caret in "two" only the word goes
  // and both blanks stay, while word forward from column 1 of "one two" also takes the blank
  // behind "one".
  const TCase cases[] = {
      {"back to the indent above", TestText({u"    a", u"        b"}), {1, 9}, dkLeft, {u"    a", u"    b"}, {1, 5}},
      {"back under no indent", TestText({u"a", u"        b"}), {1, 9}, dkLeft, {u"a", u"b"}, {1, 1}},
      {"back under an empty line", TestText({u"", u"        b"}), {1, 9}, dkLeft, {u"", u"b"}, {1, 1}},
      {"back to the indent above a filler line", indentOverFiller, {2, 9}, dkLeft, {u"    a", u"", u"    b"}, {2, 5}},
      {"back over a tab to 4 columns", TestText({u"    a", u"\tb"}), {1, 2}, dkLeft, {u"    a", u"    b"}, {1, 5}},
      {"back after the indent", TestText({u"    a", u"    bc"}), {1, 7}, dkLeft, {u"    a", u"    b"}, {1, 6}},
      {"back over a surrogate pair", TestText({u"a\U0001F600"}), {0, 4}, dkLeft, {u"a"}, {0, 2}},
      {"back below filler lines", fillers, {3, 1}, dkLeft, {u"abcd"}, {0, 3}},
      {"back on the first line", TestText({u"ab"}), {0, 1}, dkLeft, {u"ab"}, {0, 1}},
      {"forward over the break", TestText({u"ab", u"cd"}), {0, 3}, dkRight, {u"abcd"}, {0, 3}},
      {"forward without a break moves down", noBreak, {0, 3}, dkRight, {u"ab", u"cd"}, {1, 1}},
      {"line with its break", TestText({u"ab", u"cd", u"ef"}), {1, 2}, dkLine, {u"ab", u"ef"}, {1, 1}},
      {"last line keeps the break above", TestText({u"ab", u"cd"}), {1, 2}, dkLine, {u"ab", u""}, {1, 1}},
      {"line begin", TestText({u"abcd"}), {0, 3}, dkLineBegin, {u"cd"}, {0, 1}},
      {"line end", TestText({u"abcd", u"x"}), {0, 3}, dkLineEnd, {u"ab", u"x"}, {0, 3}},
      {"word around the caret", TestText({u"one two three"}), {0, 6}, dkWord, {u"one  three"}, {0, 5}},
      {"word back", TestText({u"one two"}), {0, 8}, dkWordBegin, {u"one "}, {0, 5}},
      {"word back at a line start joins", TestText({u"ab", u"cd"}), {1, 1}, dkWordBegin, {u"abcd"}, {0, 3}},
      {"word forward", TestText({u"one two"}), {0, 1}, dkWordEnd, {u"two"}, {0, 1}},
      {"word forward at a line end joins", TestText({u"ab", u"cd"}), {0, 3}, dkWordEnd, {u"abcd"}, {0, 3}},
  };
  for (const TCase& c : cases) {
    Load(c.Lines, c.Caret);
    Editor->SetTabSize(c.TabSize);
    Editor->CmdDelete(c.Kind);
    EXPECT_EQ(ShowTexts(Editor->Texts()), ShowTexts(c.Expected)) << c.Name;
    EXPECT_EQ(Editor->CurPos(), c.ExpectedCaret) << c.Name;
  }
}

TEST_F(UiTextEditorEditTest, TypingAndDeletingMergeUntilTheCaretMoves)
{
  Load(TestText({u""}), {0, 1});
  Type(u"abc");
  Editor->CmdDelete(dkLeft);
  Editor->CmdDelete(dkLeft);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[a]");
  // Three typed characters make one step and two backspaces another; a change of the kind of edit
  // starts a new step.
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Insert", "Delete"}));

  Load(TestText({u""}), {0, 1});
  Type(u"ab");
  // Moving the caret ends the merging, so "c" typed between "a" and "b" opens a second Insert step
  // although the kind of edit is the same.
  Editor->CmdMove(mkLeft, false);
  Type(u"c");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[acb]");
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Insert", "Insert"}));

  // Named commands stay steps of their own.
  VtSetClipboardText("x");
  Load(TestText({u""}), {0, 1});
  Editor->CmdInsert(ikPaste);
  Editor->CmdInsert(ikPaste);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[xx]");
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Paste", "Paste"}));
}

// A new line's indent is measured in columns, not copied character by character: two blanks and a
// tab reach column 8 at tab size 8, which comes back as a single tab, or as 8 blanks with
// TabAsSpaces. Overwriting replaces a character of the line but inserts at its end, so the break
// is kept.
TEST_F(UiTextEditorEditTest, InsertsByKind)
{
  struct TCase {
    const char* Name;
    TTestTexts Lines;
    TVtInteger2Pos Caret;
    TUiTextInsertKind Kind;
    std::u16string Text;
    TTestTexts Expected;
    TVtInteger2Pos ExpectedCaret;
    bool Overwriting = false;
    bool TabAsSpaces = false;
    int TabSize = 8;
  };
  // For the tab as spaces, 5 characters stand before the caret and the next stop at tab size 4 is
  // 8, so 3 blanks go in and the caret moves from column 6 to 9. For the break within the blanks,
  // 2 of 4 blanks stay above; the new line gets the full indent of 4 plus the 2 blanks behind the
  // caret, 6 in all, with the caret behind the copied 4.
  const TCase cases[] = {
      {"overwrite at the line end inserts", {u"abc"}, {0, 4}, ikCharW, u"x", {u"abcx"}, {0, 5}, true},
      {"overwrite before the last character", {u"abc"}, {0, 3}, ikCharW, u"x", {u"abx"}, {0, 4}, true},
      {"overwrite never takes the break", {u"ab", u"c"}, {0, 3}, ikCharW, u"x", {u"abx", u"c"}, {0, 4}, true},
      {"tab as spaces to the next stop", {u"abcde"}, {0, 6}, ikCharW, u"\t", {u"abcde   "}, {0, 9}, false, true, 4},
      {"tab character", {u"ab"}, {0, 3}, ikCharW, u"\t", {u"ab\t"}, {0, 4}},
      {"line break copies the indent", {u"  \tx"}, {0, 5}, ikLineBreak, {}, {u"  \tx", u"\t"}, {1, 2}},
      {"line break in the blanks copies all", {u"    x"}, {0, 3}, ikLineBreak, {}, {u"  ", u"      x"}, {1, 5}},
      {"indent as spaces", {u"\tx"}, {0, 3}, ikLineBreak, {}, {u"\tx", u"        "}, {1, 9}, false, true},
      {"line after", {u"ab", u"cd"}, {0, 2}, ikLineAfter, {}, {u"ab", u"", u"cd"}, {1, 1}},
      {"line before", {u"ab", u"cd"}, {1, 2}, ikLineBefore, {}, {u"ab", u"", u"cd"}, {1, 1}},
      {"string with breaks", {u"ab"}, {0, 2}, ikStrW, u"1\n2", {u"a1", u"2b"}, {1, 2}},
  };
  for (const TCase& c : cases) {
    Load(TestText(c.Lines), c.Caret);
    // Set for every case, also to false, because the one editor carries these settings from case
    // to case.
    Editor->SetOverwriting(c.Overwriting);
    Editor->SetTabAsSpaces(c.TabAsSpaces);
    Editor->SetTabSize(c.TabSize);
    Editor->CmdInsert(c.Kind, c.Text);
    EXPECT_EQ(ShowTexts(Editor->Texts()), ShowTexts(c.Expected)) << c.Name;
    EXPECT_EQ(Editor->CurPos(), c.ExpectedCaret) << c.Name;
  }
}

TEST_F(UiTextEditorEditTest, TypingReplacesTheSelection)
{
  Load(TestText({u"hello world", u"next"}), {0, 7});
  // Selects "world", the break and "ne", so the one typed character also joins the lines: "hello "
  // + "W" + "xt", with the caret behind the W at column 8.
  Editor->CmdMoveToPosW({1, 3}, {mfSelect});
  Type(u"W");
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[hello Wxt]");
  EXPECT_FALSE(Editor->Sel().GetExists());
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{0, 8}));
}

TEST_F(UiTextEditorEditTest, IndentsAndUnindents)
{
  struct TCase {
    const char* Name;
    TTestTexts Lines;
    // {0, -1} is the empty range: High lies below Low, Exists is false and no selection is made.
    TVtIntegerRange Selected;  // none: the caret line 0
    TUiTextIndentKind Kind;
    TTestTexts Expected;
    bool TabAsSpaces = false;
  };
  // Unindent takes at most one tab stop: of 10 blanks 8 go and 2 stay, while 3 blanks go
  // altogether. Indent passes over empty and blank-only lines, so it adds no trailing blanks
  // there.
  const TCase cases[] = {
      {"unindent of 3 spaces", {u"   x"}, {0, -1}, ikDec, {u"x"}},
      {"unindent of 10 spaces by one stop", {u"          x"}, {0, -1}, ikDec, {u"  x"}},
      {"unindent of tabs by one", {u"\t\tx"}, {0, -1}, ikDec, {u"\tx"}},
      {"unindent skips unindented lines", {u"x", u" y"}, {0, 1}, ikDec, {u"x", u"y"}},
      {"indent leaves blank lines", {u"a", u"", u"  ", u"b"}, {0, 3}, ikInc, {u"\ta", u"", u"  ", u"\tb"}},
      {"indent as spaces", {u"a"}, {0, -1}, ikInc, {u"        a"}, true},
  };
  for (const TCase& c : cases) {
    Load(TestText(c.Lines), {0, 1});
    Editor->SetTabAsSpaces(c.TabAsSpaces);
    if (c.Selected.Exists()) Editor->CmdSelectLines(c.Selected.Low, c.Selected.High, false);
    Editor->CmdIndent(c.Kind);
    EXPECT_EQ(ShowTexts(Editor->Texts()), ShowTexts(c.Expected)) << c.Name;
    // Exactly one step, however many lines the command changed.
    EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{c.Kind == ikInc ? "Indent" : "Unindent"})) << c.Name;
  }
  // A line that has nothing to unindent opens no undo step.
  Load(TestText({u"x"}), {0, 1});
  Editor->CmdIndent(ikDec);
  EXPECT_TRUE(Editor->Steps().empty());
}

TEST_F(UiTextEditorEditTest, IndentShiftsTheCaretAndTheSelection)
{
  Load(TestText({u"abc", u"def"}), {0, 2});
  Editor->CmdMoveToPosW({1, 3}, {mfSelect});
  Editor->CmdIndent(ikInc);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[\tabc][\tdef]");
  // Both ends move by the one inserted tab, the caret from column 3 to 4 and the anchor from 2 to
  // 3, so the same characters stay selected.
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{1, 4}));
  EXPECT_EQ(Editor->AnchorPos(), (TVtInteger2Pos{0, 3}));
  // The second line's new tab lies between the two ends and so belongs to the selection; the first
  // line's lies before the anchor.
  EXPECT_EQ(VtUtf16ToUtf8(Editor->Sel().GetStrW()), "bc\n\tde");
}

TEST_F(UiTextEditorEditTest, ClipboardCommands)
{
  // Cut without a selection changes nothing, the clipboard keeps its text.
  VtSetClipboardText("keep");
  Load(TestText({u"abc"}), {0, 2});
  Editor->CmdDelete(dkCut);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[abc]");
  EXPECT_EQ(VtGetClipboardText(), "keep");
  EXPECT_TRUE(Editor->Steps().empty());

  // The refused cut left the caret at column 2, which serves as the anchor here; the selection is
  // "bc".
  Editor->CmdMoveToPosW({0, 4}, {mfSelect});
  Editor->CmdCopy();
  EXPECT_EQ(VtGetClipboardText(), "bc");
  Editor->CmdDelete(dkCut);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[a]");
  EXPECT_EQ(Editor->Steps(), (std::vector<std::string>{"Cut"}));

  // Paste of an empty clipboard does nothing at all.
  QGuiApplication::clipboard()->clear();
  Load(TestText({u"ab"}), {0, 2});
  Editor->CmdInsert(ikPaste);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[ab]");
  EXPECT_TRUE(Editor->Steps().empty());

  // Carriage returns of another system's clipboard become line feeds.
  VtSetClipboardText("a\r\nb\rc");
  Load(TestText({u""}), {0, 1});
  Editor->CmdInsert(ikPaste);
  // "\r\n" counts as one break and a lone "\r" as another, which gives three lines and no empty
  // one between them.
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[a][b][c]");
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{2, 2}));
}

// A refused edit leaves text, caret and undo stack as they were and beeps once. In hex details the
// command is turned down before the owner is asked, hence 0 confirmations there and 1 in the other
// cases.
TEST_F(UiTextEditorEditTest, RefusedEditsChangeNothing)
{
  struct TCase {
    const char* Name;
    bool Hex;
    std::function<void(TEditTextEditor&)> Command;
  };
  const TCase cases[] = {
      {"typing refused", false, [](TEditTextEditor& E) { E.CmdInsert(ikCharW, u"x"); }},
      {"backspace refused", false, [](TEditTextEditor& E) { E.CmdDelete(dkLeft); }},
      {"indent refused", false, [](TEditTextEditor& E) { E.CmdIndent(ikInc); }},
      {"typing in hex details", true, [](TEditTextEditor& E) { E.CmdInsert(ikCharW, u"x"); }},
      {"delete line in hex details", true, [](TEditTextEditor& E) { E.CmdDelete(dkLine); }},
      {"unindent in hex details", true, [](TEditTextEditor& E) { E.CmdIndent(ikDec); }},
  };
  for (const TCase& c : cases) {
    Load(TestText({u"  ab", u"cd"}), {0, 4});
    Editor->SetDetailsKind(c.Hex ? dkHex : dkDefault);
    Editor->Answer = TEditTextEditor::anRefuse;
    Editor->Confirms = 0;
    // Both counters are reset after Load and the settings, so they count the command alone.
    Beeps = 0;
    c.Command(*Editor);
    EXPECT_EQ(ShowTexts(Editor->Texts()), "[  ab][cd]") << c.Name;
    EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{0, 4})) << c.Name;
    EXPECT_TRUE(Editor->Steps().empty()) << c.Name;
    EXPECT_EQ(Beeps, 1) << c.Name;
    EXPECT_EQ(Editor->Confirms, c.Hex ? 0 : 1) << c.Name;
  }
  Editor->SetDetailsKind(dkDefault);
}

TEST_F(UiTextEditorEditTest, LateConfirmationWorksOnTheTextAsItIsThen)
{
  // The owner answers after the line shrank under the selection: nothing
  // outside the text reaches the descendant.
  Load(TestText({u"hello world"}), {0, 7});
  Editor->CmdMoveToPosW({0, 12}, {mfSelect});
  Editor->Answer = TEditTextEditor::anLater;
  // With anLater the command only leaves its continuation in Pending; the text stays as it is
  // until that is called.
  Editor->CmdDelete(dkSel);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[hello world]");
  ASSERT_EQ(Editor->Pending.size(), 1u);
  Editor->Lines[0].Text = u"hi";
  Editor->LineRangeChanged(0, 0);
  // The selection was made at columns 7 to 12, but "hi" ends at column 3; the delete must take
  // nothing rather than reach past the end.
  Editor->Pending[0](true);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[hi]");

  // A later answer acts on the caret of that moment.
  Editor->Pending.clear();
  Load(TestText({u"abc"}), {0, 2});
  Editor->CmdInsert(ikCharW, u"x");
  Editor->CmdMoveToPosW({0, 4}, {});
  // The command was given at column 2, but the caret stands at column 4 when the answer comes, so
  // the result is "abcx" and not "axbc".
  Editor->Pending[0](true);
  EXPECT_EQ(ShowTexts(Editor->Texts()), "[abcx]");
  Editor->Answer = TEditTextEditor::anConfirm;
}

// An exception from the text change must pass through the command to the caller, yet still close
// the undo group and the update on its way; otherwise the editor could not be used for the typing
// that follows.
TEST_F(UiTextEditorEditTest, AFailingEditClosesItsGroup)
{
  struct TCase {
    const char* Name;
    std::function<void(TEditTextEditor&)> Command;
  };
  const TCase cases[] = {
      {"insert", [](TEditTextEditor& E) { E.CmdInsert(ikCharW, u"x"); }},
      {"delete", [](TEditTextEditor& E) { E.CmdDelete(dkLeft); }},
      {"indent", [](TEditTextEditor& E) { E.CmdIndent(ikInc); }},
  };
  for (const TCase& c : cases) {
    Load(TestText({u"ab"}), {0, 2});
    Editor->RaiseOnEdit = true;
    EXPECT_THROW(c.Command(*Editor), EVtException) << c.Name;
    Editor->RaiseOnEdit = false;
    EXPECT_FALSE(Editor->Stack.GetEditing()) << c.Name;
    EXPECT_EQ(Editor->UpdateCount(), 0) << c.Name;
    // Sets the caret anew, so that the check does not depend on where the failed command left it.
    // "ayb" then also shows that the failed edit changed no text.
    Editor->CmdMoveToPosW({0, 2}, {});
    Type(u"y");
    EXPECT_EQ(ShowTexts(Editor->Texts()), "[ayb]") << c.Name;
  }
}

TEST_F(UiTextEditorEditTest, AnAnswerAfterTheEditorWentDoesNothing)
{
  // A second editor, since TearDown still reads the fixture's own one.
  auto* other = new TEditTextEditor(Window.get(), false);
  other->SetParent(Window.get());
  other->SetLines(TestText({u"ab"}));
  other->Answer = TEditTextEditor::anLater;
  other->CmdInsert(ikCharW, u"x");
  ASSERT_EQ(other->Pending.size(), 1u);
  // A copy, because Pending is a member of the editor and goes with it.
  TVtModalDoneProc done = other->Pending[0];
  delete other;
  // A confirming answer would normally carry out the insert; here it has to notice that its editor
  // is gone and return without touching it.
  done(true);
  EXPECT_EQ(Beeps, 0);
}
