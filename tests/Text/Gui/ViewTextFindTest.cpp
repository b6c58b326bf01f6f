// The text view's find bar on real files, driven through its own controls
// and keys: Next, Prev and Wrap, Select All, Replace and Replace All, the
// per-hit question answered from the queue, the selected match replaced
// first, the edit confirmation of every side before a replacement, the keys
// reaching the bar through the window; and the position kept through a run.
#include "ViewTextTestSupport.h"

#include "DlgJobsCancel.h"
#include "FrameTextFind.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiUtils.h"
#include "VfsMain.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>

#include <sys/stat.h>

namespace {

class ViewTextFindTest : public ViewTextTest {
protected:
  using TView = TCountedTextView<TTextCompareView>;

  TView* Open(const std::string& A, const std::string& B)
  {
    auto* view = NewTextView<TTextCompareView>();
    EXPECT_NE(view, nullptr);
    LoadText(view, {{fsLeft, Write("left.txt", A)}, {fsRight, Write("right.txt", B)}});
    EXPECT_EQ(view->GetSession()->JobStatus(), jcsSuccess);
    return view;
  }

  // Closes the view without saving its edits.
  void Close(TTextView* View)
  {
    if (View->GetSession()->GetCon(fsLeft)->GetNeedsSave() || View->GetSession()->GetCon(fsRight)->GetNeedsSave())
      Answers.Add("TFileConfirmSaveDialog", mrNo);
    View->GetForm()->Close();
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty(); }));
    FvProcess();
  }

  static TJobsCancelDialog* JobsDialogOf(TTextView* View)
  {
    for (int i = 0; i < View->ComponentCount(); ++i)
      if (auto* dialog = dynamic_cast<TJobsCancelDialog*>(View->Components(i))) return dialog;
    return nullptr;
  }
  // Waits until the busy dialogs have gone, the session's jobs are done and
  // every queued answer was taken.
  void Settle(TTextView* View)
  {
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty() && JobsDialogOf(View) == nullptr; }));
    View->GetSession()->WaitForBad();
    FvProcess();
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty() && JobsDialogOf(View) == nullptr; }));
  }

  // Queues the answer Result to a message box; its text and the buttons it
  // offers go to Asked, and when Seen is given, what it returns then to
  // Snapshots.
  void Reply(TModalResult Result, std::function<std::vector<std::string>()> Seen = {})
  {
    Answers.AddDialog({}, [this, Result, Seen](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr) << "not a message box";
      std::string text = box->text().toStdString();
      if (!box->informativeText().isEmpty()) text += "\n" + box->informativeText().toStdString();
      text += " [";
      for (const auto& [result, name] : {std::pair(mrYes, "Yes"), std::pair(mrNo, "No"), std::pair(mrCancel, "Cancel"),
                                         std::pair(mrAll, "All")})
        if (DvAlertButtonOf(*box, result)) text += std::string(text.back() == '[' ? "" : " ") + name;
      Asked.push_back(text + "]");
      if (Seen) Snapshots.push_back(Seen());
      QAbstractButton* button = DvAlertButtonOf(*box, Result);
      ASSERT_NE(button, nullptr) << text;
      button->click();
    });
  }

  // Opens the bar's hidden part and picks the sides to search there.
  static void PickSides(TTextFindFrame* Bar, TFileFindSides Sides)
  {
    if (!Bar->AdvancedBtn->Checked()) Bar->AdvancedBtn->Click();
    ASSERT_TRUE(Bar->AdvancedBtn->Checked());
    ASSERT_TRUE(Bar->SidesEdit->Visible());
    Bar->SetFindSides(Sides);
    ASSERT_EQ(Bar->GetFindSides(), Sides);
    Bar->EnableControls();
  }

  static std::string Message(TTextView* View)
  {
    return View->MessageShowing() ? View->MessageLbl->Caption() : std::string();
  }
  // The side's rows as the view shows them.
  static std::vector<std::string> Rows(TTextView* View, TFileSide Side)
  {
    std::vector<std::string> rows;
    for (int row = 0; row < View->TextSession().Text().GetCount(Side); ++row)
      rows.push_back(Utf8(View->TextSession().Text().GetStrW(Side, row)));
    return rows;
  }
  // The selection of Side's main editor as (row, first character, length),
  // or (-1, 0, 0).
  static std::tuple<int, int, int> Sel(TTextView* View, TFileSide Side)
  {
    TTextEditor* editor = View->GetEditor(Side, 0);
    if (!editor->Sel().GetExists()) return {-1, 0, 0};
    return {editor->Sel().GetLowW().Line, editor->Sel().GetLowW().Col, editor->Sel().GetStrWLen()};
  }

  TDvSessionAnswers Answers;
  std::vector<std::string> Asked;
  std::vector<std::vector<std::string>> Snapshots;
};

// Rows 2, 5 (twice) and 9 hold the word; the right side none of it.
const char* const Planted = "alpha\nbeta\nthe needle here\ngamma\ndelta\nneedle and needle\nepsilon\nzeta\neta\nlast needle\n";

TEST_F(ViewTextFindTest, NextPrevAndWrapThroughTheBarsButtonsAndKeys)
{
  auto* view = Open(Planted, "alpha\nbeta\n");
  TTextFindFrame* bar = view->FindFrame;
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 1}, {});
  RunHandler(view, "Find");
  FvProcess();
  ASSERT_TRUE(bar->Visible());
  bar->FindStrEdit->ChangeText("needle");
  PickSides(bar, ffsLeft);
  ASSERT_FALSE(bar->WrapBtn->Checked());
  // Each step: the control used, then the hit selected (row, character) or
  // none; Return in the find box works its default button, Next.
  enum TControl { cNext, cPrev, cReturn, cWrap };
  const struct {
    TControl Control;
    int Row, Char;  // row -1: nothing found
    const char* Message;
  } steps[] = {
      {cNext, 2, 5, ""},
      {cReturn, 5, 1, ""},
      {cNext, 5, 12, ""},
      {cNext, 9, 6, ""},
      // Past the last hit with Wrap off: not found, the bar stays and turns
      // red, no message while it shows, the selection collapses to its end.
      {cNext, -1, 0, ""},
      {cWrap, 2, 5, "Search passed end of file."},
      {cPrev, 9, 6, "Search passed end of file."},
      {cPrev, 5, 12, ""},
      {cPrev, 5, 1, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("step to row " + std::to_string(s.Row) + " char " + std::to_string(s.Char));
    view->HideMessagePanel();
    switch (s.Control) {
    case cNext: bar->FindNextBtn->Click(); break;
    case cPrev: bar->FindPrevBtn->Click(); break;
    case cReturn:
      bar->FindStrEdit->SetFocus();
      QTest::keyClick(qobject_cast<QComboBox*>(bar->FindStrEdit->Widget())->lineEdit(), Qt::Key_Return);
      break;
    case cWrap:
      bar->WrapBtn->Click();
      ASSERT_TRUE(bar->WrapBtn->Checked());
      bar->FindNextBtn->Click();
      break;
    }
    Settle(view);
    if (s.Row < 0) {
      EXPECT_FALSE(bar->Success());
      EXPECT_TRUE(bar->Visible());
      EXPECT_FALSE(left->Sel().GetExists());
      EXPECT_EQ(left->CurPos().Line, 9);
      EXPECT_EQ(left->CurPos().Col, 12);
    } else {
      EXPECT_TRUE(bar->Success());
      EXPECT_EQ(Sel(view, fsLeft), std::make_tuple(s.Row, s.Char, 6));
    }
    EXPECT_EQ(Message(view), s.Message);
    EXPECT_EQ(view->CurSide, fsLeft);
  }
  // With the bar closed, not found says so in the message bar.
  bar->WrapBtn->Click();
  bar->FindStrEdit->ChangeText("absent");
  bar->FindNextBtn->Click();
  Settle(view);
  bar->FindStrEdit->SetFocus();
  QTest::keyClick(qobject_cast<QComboBox*>(bar->FindStrEdit->Widget())->lineEdit(), Qt::Key_Escape);
  ASSERT_FALSE(bar->Visible());
  RunHandler(view, "FindNext");
  Settle(view);
  EXPECT_EQ(Message(view), "Text \"absent\" not found.");
}

TEST_F(ViewTextFindTest, SelectAllAndReplaceAllThroughTheBar)
{
  auto* view = Open(Planted, "alpha\nbeta\n");
  TTextFindFrame* bar = view->FindFrame;
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  RunHandler(view, "Find");
  FvProcess();
  bar->FindStrEdit->ChangeText("needle");
  // Both sides cannot select all: only one editor takes the rows.
  PickSides(bar, ffsBoth);
  EXPECT_FALSE(bar->SelectAllBtn->Enabled());
  PickSides(bar, ffsLeft);
  ASSERT_TRUE(bar->SelectAllBtn->Enabled());
  // From between the two hits of row 5: without Wrap the rows after the
  // cursor, with it every row once.
  const struct {
    bool Wrap;
    const char* Message;
    std::vector<std::pair<int, int>> Ranges;
  } cases[] = {
      {false, "Selected 2 occurrences.", {{5, 5}, {9, 9}}},
      {true, "Selected 3 occurrences.", {{2, 2}, {5, 5}, {9, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    left->CmdMoveToPosW({5, 8}, {});
    if (bar->WrapBtn->Checked() != c.Wrap) bar->WrapBtn->Click();
    bar->SelectAllBtn->Click();
    Settle(view);
    EXPECT_EQ(Message(view), c.Message);
    std::vector<std::pair<int, int>> ranges;
    for (const TVtIntegerRange& r : left->Sel().GetRanges()) ranges.emplace_back(r.Low, r.High);
    EXPECT_EQ(ranges, c.Ranges);
  }

  // Replace All from the same place with Wrap on: every match once (the
  // replacement holds the word, yet is not found again), one undo step, the
  // right side untouched, the cursor on its text.
  left->CmdMoveToPosW({5, 8}, {});
  RunHandler(view, "Replace");
  FvProcess();
  ASSERT_TRUE(bar->ReplaceMode());
  PickSides(bar, ffsLeft);
  bar->FindStrEdit->ChangeText("needle");
  bar->ReplaceStrEdit->ChangeText("pin needle");
  const int groups = view->GetSession()->EditStack().GroupCount();
  bar->ReplaceAllBtn->Click();
  Settle(view);
  EXPECT_EQ(Message(view), "Replaced 4 occurrences.");
  EXPECT_EQ(Rows(view, fsLeft), (std::vector<std::string>{"alpha", "beta", "the pin needle here", "gamma", "delta",
                                                           "pin needle and pin needle", "epsilon", "zeta", "eta",
                                                           "last pin needle", ""}));
  EXPECT_EQ(Rows(view, fsRight), (std::vector<std::string>{"alpha", "beta", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(left->CurPos().Line, 5);
  EXPECT_EQ(left->CurPos().Col, 12);
  EXPECT_EQ(view->GetSession()->EditStack().GroupCount(), groups + 1);
  EXPECT_EQ(view->GetSession()->EditStack().GetGrp(ekUndo), TextGrpReplace);
}

TEST_F(ViewTextFindTest, EachReplacementIsConfirmedWhenTheBarClosesItself)
{
  using TRows = std::vector<std::string>;
  const TRows original = {"a cat", "b cat", "c cat", ""};
  const std::string all = "Replace this occurrence? [Yes No Cancel All]";
  const std::string one = "Replace this occurrence? [Yes No All]";
  const struct {
    const char* Name;
    bool ReplaceAll;  // the bar's Replace All, else its Replace
    std::vector<TModalResult> Answers;
    std::vector<TRows> Seen;  // the rows as each question comes, then at the end
    const char* Message;
    bool RegExp = false;  // "(.) cat" to "$1 dog": each replacement from its own match
  } cases[] = {
      {"tagged", true, {mrYes, mrNo, mrYes},
       {original, {"a dog", "b cat", "c cat", ""}, {"a dog", "b cat", "c cat", ""}, {"a dog", "b cat", "c dog", ""}},
       "Text \"(.) cat\" not found.", true},
      {"all yes", true, {mrYes, mrYes, mrYes},
       {original, {"a dog", "b cat", "c cat", ""}, {"a dog", "b dog", "c cat", ""}, {"a dog", "b dog", "c dog", ""}},
       "Text \"cat\" not found."},
      {"no yes no", true, {mrNo, mrYes, mrNo},
       {original, original, {"a cat", "b dog", "c cat", ""}, {"a cat", "b dog", "c cat", ""}},
       "Text \"cat\" not found."},
      {"yes cancel", true, {mrYes, mrCancel}, {original, {"a dog", "b cat", "c cat", ""}, {"a dog", "b cat", "c cat", ""}},
       ""},
      {"no all", true, {mrNo, mrAll}, {original, original, {"a cat", "b dog", "c dog", ""}}, "Replaced 2 occurrences."},
      {"cancel", true, {mrCancel}, {original, original}, ""},
      {"one yes", false, {mrYes}, {original, {"a dog", "b cat", "c cat", ""}}, ""},
      {"one no", false, {mrNo}, {original, original}, ""},
      {"one all", false, {mrAll}, {original, {"a dog", "b dog", "c dog", ""}}, "Replaced 3 occurrences."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* view = Open("a cat\nb cat\nc cat\n", "other\n");
    TTextFindFrame* bar = view->FindFrame;
    view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
    RunHandler(view, "Replace");
    FvProcess();
    ASSERT_TRUE(bar->ReplaceMode());
    PickSides(bar, ffsLeft);
    bar->FindStrEdit->ChangeText(c.RegExp ? "(.) cat" : "cat");
    bar->ReplaceStrEdit->ChangeText(c.RegExp ? "$1 dog" : "dog");
    if (bar->IsRegExpBtn->Checked() != c.RegExp) bar->IsRegExpBtn->Click();
    ASSERT_EQ(bar->IsRegExpBtn->Checked(), c.RegExp);
    bar->AutoCloseEdit->ClickChecked(true);
    ASSERT_TRUE(bar->AutoCloseEdit->Checked());
    Asked.clear();
    Snapshots.clear();
    view->HideMessagePanel();
    for (const TModalResult answer : c.Answers) Reply(answer, [view] { return Rows(view, fsLeft); });
    (c.ReplaceAll ? bar->ReplaceAllBtn : bar->ReplaceBtn)->Click();
    EXPECT_FALSE(bar->Visible());
    Settle(view);
    Snapshots.push_back(Rows(view, fsLeft));
    EXPECT_EQ(Snapshots, c.Seen);
    EXPECT_EQ(Asked, std::vector<std::string>(c.Answers.size(), c.ReplaceAll ? all : one));
    EXPECT_EQ(Message(view), c.Message);
    EXPECT_TRUE(view->Enabled());
    Close(view);
  }
}

TEST_F(ViewTextFindTest, AReplaceFirstReplacesASelectionThatIsExactlyAMatch)
{
  const struct {
    const char* Name;
    int Row, From, To;  // the selection: row, first character, the character after it
    const char* Row2;    // row 2 after Replace
    std::tuple<int, int, int> Next;  // the hit selected then
  } cases[] = {
      {"exact", 2, 5, 11, "the pin here", {5, 1, 6}},
      {"partial", 2, 5, 10, "the needle here", {5, 1, 6}},
      {"longer", 2, 5, 12, "the needle here", {5, 1, 6}},
      {"no selection", 2, 1, 1, "the needle here", {2, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* view = Open(Planted, "alpha\nbeta\n");
    TTextFindFrame* bar = view->FindFrame;
    TTextEditor* left = view->ActivateEditor(fsLeft, false);
    left->CmdMoveToPosW({c.Row, c.From}, {});
    if (c.To > c.From) left->CmdMoveToPosW({c.Row, c.To}, {mfSelect});
    RunHandler(view, "Replace");
    FvProcess();
    PickSides(bar, ffsLeft);
    bar->FindStrEdit->ChangeText("needle");
    bar->ReplaceStrEdit->ChangeText("pin");
    bar->ReplaceBtn->Click();
    Settle(view);
    EXPECT_EQ(Rows(view, fsLeft)[2], c.Row2);
    EXPECT_EQ(Rows(view, fsLeft)[5], "needle and needle");
    EXPECT_EQ(Sel(view, fsLeft), c.Next);
    Close(view);
  }
}

TEST_F(ViewTextFindTest, AReplaceOverBothSidesConfirmsEachSideBeforeAnythingChanges)
{
  const struct {
    const char* Name;
    bool LeftLocked, RightLocked;  // read-only under version control, not checked out
    bool All;                      // Replace All, else Replace on a selected match
    std::vector<TModalResult> Answers;
    std::vector<TFileSide> Asked;
    bool Changes;
  } cases[] = {
      {"right refuses all", false, true, true, {mrNo}, {fsRight}, false},
      {"right refuses one", false, true, false, {mrNo}, {fsRight}, false},
      {"left refuses", true, false, true, {mrNo}, {fsLeft}, false},
      // Yes asks for the check-out, which fails here: the request ends there.
      {"left fails its check-out", true, true, true, {mrYes}, {fsLeft}, false},
      {"both free", false, false, true, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string leftPath = Write("left.txt", "one cat\ntwo\n");
    const std::string rightPath = Write("right.txt", "one cat\nthree\n");
    for (const auto& [locked, path] : {std::pair(c.LeftLocked, leftPath), std::pair(c.RightLocked, rightPath)})
      if (locked) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      }
    auto restore = VtOnScopeExit([&] {
      chmod(leftPath.c_str(), 0644);
      chmod(rightPath.c_str(), 0644);
    });
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, leftPath}, {fsRight, rightPath}});
    for (const auto& [side, locked] : {std::pair(fsLeft, c.LeftLocked), std::pair(fsRight, c.RightLocked)})
      if (locked) {
        auto* entry = dynamic_cast<IVfsEntryEx*>(view->GetSession()->GetEntry(side));
        ASSERT_NE(entry, nullptr);
        entry->SetVcsStatus({vcsControlled});
      }
    TTextFindFrame* bar = view->FindFrame;
    TTextEditor* left = view->ActivateEditor(fsLeft, false);
    // "cat" selected on the left.
    left->CmdMoveToPosW({0, 5}, {});
    left->CmdMoveToPosW({0, 8}, {mfSelect});
    RunHandler(view, "Replace");
    FvProcess();
    ASSERT_TRUE(bar->ReplaceMode());
    PickSides(bar, ffsBoth);
    bar->FindStrEdit->ChangeText("cat");
    bar->ReplaceStrEdit->ChangeText("dog");
    Asked.clear();
    for (const TModalResult answer : c.Answers) Reply(answer);
    (c.All ? bar->ReplaceAllBtn : bar->ReplaceBtn)->Click();
    Settle(view);
    ASSERT_EQ(Asked.size(), c.Asked.size());
    for (std::size_t i = 0; i < Asked.size(); ++i)
      EXPECT_NE(Asked[i].find((c.Asked[i] == fsLeft ? leftPath : rightPath) + " is under source control"),
                std::string::npos)
          << Asked[i];
    const std::string expected = c.Changes ? "one dog" : "one cat";
    EXPECT_EQ(Rows(view, fsLeft)[0], expected);
    EXPECT_EQ(Rows(view, fsRight)[0], expected);
    EXPECT_TRUE(view->Enabled());
    Close(view);
  }
}

TEST_F(ViewTextFindTest, QuestionsOverBothSidesGoRowByRowAndFindPreviousAsksBackward)
{
  auto* view = Open("a cat\nb cat\n", "a cat\nx\n");
  TTextFindFrame* bar = view->FindFrame;
  view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
  RunHandler(view, "Replace");
  FvProcess();
  PickSides(bar, ffsBoth);
  bar->FindStrEdit->ChangeText("cat");
  bar->ReplaceStrEdit->ChangeText("dog");
  bar->AutoCloseEdit->ClickChecked(true);
  using TRows = std::vector<std::string>;
  const auto both = [view] {
    TRows rows = Rows(view, fsLeft);
    for (const std::string& row : Rows(view, fsRight)) rows.push_back(row);
    return rows;
  };
  // Left and right of row 0, then the left of row 1; each question comes
  // with its hit selected in the editor of its side.
  std::vector<TFileSide> sides;
  for (const TModalResult answer : {mrYes, mrNo, mrYes})
    Answers.AddDialog({}, [this, answer, view, both, &sides](QDialog& Dialog) {
      Snapshots.push_back(both());
      sides.push_back(view->CurSide);
      EXPECT_EQ(std::get<2>(Sel(view, view->CurSide)), 3);
      DvAlertButtonOf(*qobject_cast<QMessageBox*>(&Dialog), answer)->click();
    });
  bar->ReplaceAllBtn->Click();
  Settle(view);
  EXPECT_EQ(sides, (std::vector<TFileSide>{fsLeft, fsRight, fsLeft}));
  EXPECT_EQ(Snapshots, (std::vector<TRows>{{"a cat", "b cat", "", "a cat", "x", ""},
                                           {"a dog", "b cat", "", "a cat", "x", ""},
                                           {"a dog", "b cat", "", "a cat", "x", ""}}));
  EXPECT_EQ(both(), (TRows{"a dog", "b dog", "", "a cat", "x", ""}));

  // Find Previous with the bar closed asks again, going back from the end
  // of the right side: the right "cat" of row 0 is the one left.
  ASSERT_FALSE(bar->Visible());
  view->ActivateEditor(fsRight, false)->CmdMoveToPosW({1, 2}, {});
  Asked.clear();
  Reply(mrYes);
  RunHandler(view, "FindPrev");
  Settle(view);
  EXPECT_EQ(Asked, std::vector<std::string>{"Replace this occurrence? [Yes No Cancel All]"});
  EXPECT_EQ(both(), (TRows{"a dog", "b dog", "", "a dog", "x", ""}));
  EXPECT_EQ(Message(view), "Text \"cat\" not found.");
  Close(view);
}

// Keys pressed in the bar reach it through the view: Return works its
// default button, Alt+Ctrl+P and A its Wrap and Select All from its own
// controls, Escape closes it and gives the focus back to the editor.
TEST_F(ViewTextFindTest, TheBarTakesItsKeysFromTheWindow)
{
  auto* view = Open(Planted, "alpha\n");
  TTextFindFrame* bar = view->FindFrame;
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 1}, {});
  RunHandler(view, "Find");
  FvProcess();
  auto* box = qobject_cast<QComboBox*>(bar->FindStrEdit->Widget());
  ASSERT_NE(box, nullptr);
  QLineEdit* typing = box->lineEdit();
  ASSERT_NE(typing, nullptr);
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == typing || QApplication::focusWidget() == box; }));
  // The box holds the last find text of any bar: it is typed over.
  typing->selectAll();
  QTest::keyClicks(typing, "needle");
  EXPECT_EQ(bar->FindStrEdit->Text(), "needle");
  // Return: one search, the focus stays in the bar.
  QTest::keyClick(typing, Qt::Key_Return);
  Settle(view);
  EXPECT_EQ(Sel(view, fsLeft), std::make_tuple(2, 5, 6));
  EXPECT_TRUE(bar->FocusInside());
  // The option keys from one of the bar's buttons.
  bar->FindNextBtn->SetFocus();
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == bar->FindNextBtn->Widget(); }));
  ASSERT_FALSE(bar->WrapBtn->Checked());
  QTest::keyClick(bar->FindNextBtn->Widget(), Qt::Key_P, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_TRUE(bar->WrapBtn->Checked());
  left->CmdMoveToPosW({5, 8}, {});
  QTest::keyClick(bar->FindNextBtn->Widget(), Qt::Key_A, Qt::AltModifier | Qt::ControlModifier);
  Settle(view);
  EXPECT_EQ(Message(view), "Selected 3 occurrences.");
  // Escape with Shift held leaves the bar; Escape alone closes it.
  bar->FindStrEdit->SetFocus();
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == typing || QApplication::focusWidget() == box; }));
  QTest::keyClick(typing, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(bar->Visible());
  QTest::keyClick(typing, Qt::Key_Escape);
  EXPECT_FALSE(bar->Visible());
  EXPECT_TRUE(FvUntil([&] { return view->GetCurEditor() && view->GetCurEditor()->Focused(); }));
  EXPECT_EQ(view->GetCurEditor(), left);
}

// ---------------------------------------------------------------------------
// The kept position against the user's own input

TEST_F(ViewTextFindTest, APositionKeptThroughARunSurvivesTheDropsMovesAndInputThatMovesNothing)
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 100; ++i) {
    a += "line " + std::to_string(i) + "\n";
    b += (i == 50 ? "changed " : "line ") + std::to_string(i) + "\n";
  }
  auto* view = Open(a, b);
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({60, 3}, {});
  left->CmdVScrollTo(53, false);
  FvProcess();
  ASSERT_EQ(left->CurPos().Line - left->TopLine(), 7);
  // A run drops the rows at once and keeps the position; the cursor moves
  // the drop makes are not the user's, and keys and the wheel with nothing
  // to move change nothing: the end of the run brings the cursor back.
  const int finished = view->Finished;
  view->FindAction("Recompare")->Execute();
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsRunning);
  ASSERT_TRUE(view->TopStored);
  ASSERT_EQ(view->TopPos.Pos.Line, 60);
  QTest::keyClick(left->Widget(), Qt::Key_PageDown);
  QWheelEvent wheel(QPointF(50, 50), left->Widget()->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(left->Widget(), &wheel);
  EXPECT_TRUE(view->TopStored);
  EXPECT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  EXPECT_EQ(left->CurPos().Line, 60);
  EXPECT_EQ(left->CurPos().Col, 3);
  EXPECT_EQ(left->CurPos().Line - left->TopLine(), 7);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewTextFindTest, ScreenshotsOfTheBarAfterSelectAllAndOfTheQuestion)
{
  TFvShots shots;
  auto* view = Open(Planted, "alpha\nbeta\nthe needle there\n");
  TTextFindFrame* bar = view->FindFrame;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QString suffix = dark ? "-dark.png" : "-light.png";
    FvSetAppearance(*shots.Images, dark);
    view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({0, 1}, {});
    RunHandler(view, "Replace");
    FvProcess();
    PickSides(bar, ffsLeft);
    bar->FindStrEdit->ChangeText("needle");
    bar->ReplaceStrEdit->ChangeText("pin");
    bar->AutoCloseEdit->ClickChecked(false);
    bar->SelectAllBtn->Click();
    Settle(view);
    ASSERT_TRUE(bar->Visible());
    // The window active again after the last pass's question.
    BringWindowToFront(view->GetForm());
    for (TFileSide side : view->PresentSides()) view->GetEditor(side, 0)->InvalidateAll();
    FvProcess(80);
    ASSERT_TRUE(view->GetForm()->Widget()->isActiveWindow());
    EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(shots.Folder + "/text-find-select-all" + suffix));
    // The question of a replacement the bar hands over when it closes itself.
    bar->AutoCloseEdit->ClickChecked(true);
    Answers.AddDialog({}, [&](QDialog& Dialog) {
      FvProcess(80);
      EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(shots.Folder + "/text-find-question-view" + suffix));
      EXPECT_TRUE(Dialog.grab().toImage().save(shots.Folder + "/text-find-question" + suffix));
      DvAlertButtonOf(*qobject_cast<QMessageBox*>(&Dialog), mrCancel)->click();
    });
    bar->ReplaceAllBtn->Click();
    Settle(view);
    EXPECT_EQ(Rows(view, fsLeft)[2], "the needle here");
  }
  LclTestSetDark(false);
  UiDarkViews = false;
  Close(view);
}

}  // namespace
