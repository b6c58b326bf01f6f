// The text editor's selection, caret, mouse, wheel and navigation commands
// on real editors offscreen, fed by TTestTextEditor (sections, gaps and
// aligned rows); each test checks that no data call left the lock.
#include "TestTextEditor.h"

#include "UiStatusBar.h"

#include "LclMenus.h"
#include "LclTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The vector is sized first and then only Text is set, so the other fields of a line keep the
// TTestLine defaults. Tests that need a gap, a second row or no line ending change those fields
// afterwards.
std::vector<TTestLine> SameLines(int Count, std::u16string Text = u"line")
{
  std::vector<TTestLine> lines(Count);
  for (TTestLine& l : lines) l.Text = Text;
  return lines;
}

std::vector<TVtIntegerRange> Ranges(std::initializer_list<std::pair<int, int>> L)
{
  std::vector<TVtIntegerRange> r;
  for (auto [lo, hi] : L) r.push_back({lo, hi});
  return r;
}

// The comparison is by position, so the same lines split or ordered differently count as unequal.
// The size check must come first, because the loop indexes B by the length of A.
bool SameRanges(const TVtIntegerRangeDynArray& A, const std::vector<TVtIntegerRange>& B)
{
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (A[i].Low != B[i].Low || A[i].High != B[i].High) return false;
  return true;
}

// SetUp gives a test one plain editor. A test that needs a gutter or a details editor gets it from
// Make, which also enters it in Made, so TearDown checks it like the first one.
class UiTextEditorSelTest : public TTextEditorWindowTest<> {
protected:
  void SetUp() override
  {
    OpenWindow(500, 400);
    Editor = Make(false);
  }
  void TearDown() override
  {
    for (TTestTextEditor* e : Made) {
      // The message is built only when the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(e->Faults.empty()) << e->Faults.front();
      EXPECT_EQ(e->Locks, e->Unlocks);
      // Together with the lock count above, this catches a command that opened an update batch or
      // a lock and returned without closing it.
      EXPECT_EQ(e->UpdateCount(), 0);
    }
  }
  // An editor whose body is its whole client, or with a gutter.
  TTestTextEditor* Make(bool Details, int Width = 300, int Height = 160, int Gutter = 0)
  {
    // Settle runs after the gutter width is set, so the layout is up to date before a test
    // computes points from it.
    TTestTextEditor* e = MakeEditor(Details, Width, Height);
    if (Gutter > 0) e->SetGutterWidth(Gutter);
    Settle();
    Made.push_back(e);
    return e;
  }
  static QPoint Q(TPoint P) { return {P.X, P.Y}; }
  // A body point that hits the place before character K of a line (hits
  // round to the nearest place by half a column).
  static TPoint At(TTestTextEditor* E, int Line, int K)
  {
    // The enumerator gives the document x of place K. Half a column is taken off and one pixel
    // added, which gives the leftmost point that still rounds to K. With 8 pixel columns and K at
    // x 16 the result is 13, within the 12 to 20 that belongs to K.
    TUiTextEnum w;
    w.Init(E);
    w.SetPosW(Line, K);
    return {E->DocXToBodyX(w.GetDocX() - E->HorzWidth() / 2) + 1, YOf(E, Line)};
  }
  static int YOf(TTestTextEditor* E, int Line) { return (Line - E->TopLine()) * E->LineHeight() + 3; }
  static void Press(TUiTextChild* C, TPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    // The global cursor is put where the event says the mouse is, so code that asks for the cursor
    // position and code that reads the event see the same point.
    QCursor::setPos(Q(C->ClientToScreen(P)));
    QTest::mousePress(C->Handle(), B, M, Q(P));
  }
  static void Release(TUiTextChild* C, TPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    QCursor::setPos(Q(C->ClientToScreen(P)));
    QTest::mouseRelease(C->Handle(), B, M, Q(P));
  }
  static void Click(TUiTextChild* C, TPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    Press(C, P, M, B);
    Release(C, P, M, B);
  }
  // One drag step with the mouse at P of the body.
  static void DragTick(TUiTextEditor* E, TPoint P)
  {
    // The timer handler gets no point, so the cursor has to be in place before the call. Calling
    // the handler directly makes one tick happen at once, without waiting for the interval.
    QCursor::setPos(Q(E->Body()->ClientToScreen(P)));
    E->ActiveTimerTimer(nullptr);
  }
  void MoveTo(TTestTextEditor* E, TVtInteger2Pos P, bool Select = false)
  {
    // With mfSelect the move extends the selection from the anchor. Without it the move leaves
    // just a caret.
    E->CmdMoveToPosW(P, Select ? TUiTextMoveFlags{mfSelect} : TUiTextMoveFlags{});
  }

  // Plain pointers that TearDown still reads, so a test must not delete an editor it got from
  // Make.
  std::vector<TTestTextEditor*> Made;
};

// ---------------------------------------------------------------------------
// The selection model

TEST_F(UiTextEditorSelTest, ShiftRightToTheNextLineSelectsThroughTheBreak)
{
  Editor->SetLines(SameLines(3, u"abc"));
  // Characters count from 1, so in "abc" place 4 is after the last character and the next step
  // right crosses the line break.
  MoveTo(Editor, {0, 4});
  Editor->CmdMove(mkRight, true);
  TUiTextSel& sel = Editor->Sel();
  EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{1, 1}));
  EXPECT_EQ(sel.CharBounds.Low, 4);
  EXPECT_EQ(sel.CharBounds.High, 0);
  EXPECT_TRUE(sel.GetHasLines());
  EXPECT_EQ(sel.GetStrWLen(), MaxStrWIndex);
  EXPECT_EQ(sel.GetStrWRange(0).Low, 4);
  EXPECT_EQ(sel.GetStrWRange(0).High, MaxStrWIndex);
  EXPECT_FALSE(sel.GetStrWRange(1).Exists());
  // A span inside the line counts its characters.
  MoveTo(Editor, {2, 1});
  MoveTo(Editor, {2, 3}, true);
  EXPECT_FALSE(sel.GetHasLines());
  // From place 1 to place 3 lie characters 1 and 2. The character after the caret is not part of
  // the selection, so finding {2, 3} fails below.
  EXPECT_EQ(sel.GetStrWLen(), 2);
  EXPECT_TRUE(sel.FindW({2, 2}));
  EXPECT_FALSE(sel.FindW({2, 3}));
}

TEST_F(UiTextEditorSelTest, TextRangesLeaveOutGapLinesAndNextStaysOnTheLastLine)
{
  // A gap line has neither text nor an ending. The last line of the text below has no ending
  // either, but its text makes it a real line.
  const TTestLine gap{u"", leNone};
  Editor->SetLines({{u"ab"}, gap, {u"cd"}, {u"ef"}, gap, gap, {u"gh"}, gap, {u"ij", leNone}});
  TUiTextSel& sel = Editor->Sel();
  struct TCase {
    std::vector<TVtIntegerRange> Lines;
    TVtIntegerRange Bounds;
    std::vector<TVtInteger2Range> Want;
  } cases[] = {
      // gap lines at both ends of a range
      {Ranges({{1, 5}}), {1, 0}, {{{2, 1}, {4, 0}}}},
      // a range of gap lines only gives nothing
      {Ranges({{4, 5}}), {1, 0}, {}},
      {Ranges({{0, 0}, {4, 5}, {6, 7}}), {1, 0}, {{{0, 1}, {1, 0}}, {{6, 1}, {7, 0}}}},
      // character bounds on the first and the last line
      {Ranges({{2, 3}}), {2, 1}, {{{2, 2}, {3, 1}}}},
      // a skipped first line drops the low bound; no ending ends at the text
      {Ranges({{7, 8}}), {2, 0}, {{{8, 1}, {8, 2}}}},
  };
  for (const TCase& c : cases) {
    // Lines and bounds are written directly, so a case can hold ranges made only of gap lines and
    // bounds on a line that gets skipped.
    sel.Lines.SetRangeArray(c.Lines);
    sel.CharBounds = c.Bounds;
    const TVtInteger2RangeDynArray got = sel.GetRangesW();
    // This must stop the test on a mismatch, since the loop below indexes both lists by the length
    // of the first.
    ASSERT_EQ(got.size(), c.Want.size()) << c.Lines.front().Low;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].StartPos, c.Want[i].StartPos) << c.Lines.front().Low << " " << i;
      EXPECT_EQ(got[i].EndPos, c.Want[i].EndPos) << c.Lines.front().Low << " " << i;
    }
  }
  // Whole lines on the last line end after its text, not a line past it.
  sel.ClearEx();
  sel.SetEx(8, 8, 1, 0, false);
  EXPECT_EQ(sel.GetNextW(), (TVtInteger2Pos{8, 3}));
  sel.SetEx(6, 6, 1, 0, false);
  EXPECT_EQ(sel.GetNextW(), (TVtInteger2Pos{7, 1}));
  sel.SetEx(6, 6, 1, 1, false);
  // With a high bound of 1 the selection ends inside the line, so the next place is 1 + 1 = 2 on
  // the same line.
  EXPECT_EQ(sel.GetNextW(), (TVtInteger2Pos{6, 2}));
}

TEST_F(UiTextEditorSelTest, InsertedLinesInsideACharacterSelectionMakeItWholeLines)
{
  struct TCase {
    // Index is the first line inserted or deleted, and Delta is positive for insertion and
    // negative for deletion. Inserting at the first selected line counts as before the selection,
    // so the case with index 3 moves it from 3 to 5 and keeps its bounds.
    int Index;
    int Delta;
    int Low;
    int High;
    TVtIntegerRange Bounds;
  } cases[] = {
      {4, 2, 3, 7, {1, 0}},    // inside: whole lines
      {3, 2, 5, 7, {2, 3}},    // before it: shifted only
      {0, 1, 4, 6, {2, 3}},    // before it: shifted only
      {6, 1, 3, 5, {2, 3}},    // after it
      {5, -1, 3, 4, {1, 0}},   // its last line deleted
      {0, -2, 1, 3, {2, 3}},   // lines before it deleted
  };
  for (const TCase& c : cases) {
    Editor->SetLines(SameLines(10));
    Editor->Sel().SetEx(3, 5, 2, 3, false);
    // The text source is resized before the editor is told, so that whatever the editor reads
    // during the call matches the new count.
    Editor->Lines.resize(10 + c.Delta, {u"line"});
    Editor->LineCountChanged(c.Index, c.Delta);
    const TUiTextSel& sel = Editor->Sel();
    ASSERT_TRUE(sel.GetExists()) << c.Index << " " << c.Delta;
    EXPECT_EQ(sel.GetLow(), c.Low) << c.Index << " " << c.Delta;
    EXPECT_EQ(sel.GetHigh(), c.High) << c.Index << " " << c.Delta;
    EXPECT_EQ(sel.CharBounds.Low, c.Bounds.Low) << c.Index << " " << c.Delta;
    EXPECT_EQ(sel.CharBounds.High, c.Bounds.High) << c.Index << " " << c.Delta;
  }
}

TEST_F(UiTextEditorSelTest, APlainCaretMoveReportsCurThenSelOnceAfterTheBatch)
{
  Editor->SetLines(SameLines(5));
  // Setting the lines may leave notes of its own, so the list is emptied before the batch.
  Editor->Notes.clear();
  Editor->Updated([&] {
    MoveTo(Editor, {2, 3});
    MoveTo(Editor, {3, 2});
    EXPECT_TRUE(Editor->Notes.empty());
  });
  // Two moves in one batch give a single pair of notes, with the caret reported before the
  // selection.
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"Cur", "Sel"}));
  // A failing read inside a move leaves no batch or lock open.
  Editor->RaiseOnLineW = 1;
  Editor->InvalidateAll();
  EXPECT_THROW(MoveTo(Editor, {1, 2}), EVtException);
  EXPECT_EQ(Editor->UpdateCount(), 0);
  // No line has index -1, so reads work again from here on.
  Editor->RaiseOnLineW = -1;
}

TEST_F(UiTextEditorSelTest, SelectionChangesRepaintTheLinesThatChanged)
{
  Editor->SetLines(SameLines(8));
  Settle();
  Editor->Sel().SetEx(1, 2, 1, 0, false);
  Settle();
  // The paints of the first selection have been processed by Settle and are dropped here, so what
  // follows comes from the second change alone.
  Editor->Paints.clear();
  Editor->Sel().SetEx(1, 4, 1, 0, false);
  Settle();
  const int lh = Editor->LineHeight();
  // One update may arrive as several paint events, so their regions are joined before they are
  // tested.
  QRegion painted;
  for (const QRegion& r : Editor->Paints) painted += r;
  EXPECT_TRUE(painted.contains(QRect(0, 3 * lh, 50, 2 * lh)));
  EXPECT_FALSE(painted.contains(QRect(0, 6 * lh, 50, lh)));
  // No change, no repaint and false.
  Editor->Paints.clear();
  EXPECT_FALSE(Editor->Sel().SetEx(1, 4, 1, 0, false));
  Settle();
  EXPECT_TRUE(Editor->Paints.empty());
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(UiTextEditorSelTest, ClicksInTheBodyAndTheGutter)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  e->SetLines(SameLines(8, u"alpha beta"));
  TUiTextBody* body = e->Body();
  TUiTextGutter* gutter = e->Gutter();
  // A plain click places the caret; Shift extends from the anchor.
  Click(body, At(e, 1, 3));
  EXPECT_EQ(e->CurPos(), (TVtInteger2Pos{1, 3}));
  EXPECT_FALSE(e->Sel().GetExists());
  Click(body, At(e, 2, 5), Qt::ShiftModifier);
  EXPECT_EQ(e->Sel().GetLow(), 1);
  EXPECT_EQ(e->Sel().GetHigh(), 2);
  EXPECT_EQ(e->Sel().CharBounds.Low, 3);
  // The click was at place 5, so the last selected character is 4.
  EXPECT_EQ(e->Sel().CharBounds.High, 4);
  // A right click inside keeps selection and caret; outside moves the caret
  // and collapses the selection.
  Click(body, At(e, 1, 6), {}, Qt::RightButton);
  EXPECT_EQ(e->CurPos(), (TVtInteger2Pos{2, 5}));
  EXPECT_TRUE(e->Sel().GetExists());
  Click(body, At(e, 4, 2), {}, Qt::RightButton);
  EXPECT_EQ(e->CurPos(), (TVtInteger2Pos{4, 2}));
  EXPECT_FALSE(e->Sel().GetExists());
  EXPECT_EQ(e->ActiveMode(), amNone);
  // The gutter selects the whole line; Shift extends by whole lines.
  Click(gutter, {20, YOf(e, 3)});
  EXPECT_TRUE(SameRanges(e->Sel().GetRanges(), Ranges({{3, 3}})));
  EXPECT_TRUE(e->Sel().GetHasLines());
  EXPECT_EQ(e->Sel().CharBounds.High, 0);
  Click(gutter, {20, YOf(e, 5)}, Qt::ShiftModifier);
  EXPECT_TRUE(SameRanges(e->Sel().GetRanges(), Ranges({{3, 5}})));
  EXPECT_EQ(e->Sel().CharBounds.Low, 1);
  EXPECT_EQ(e->Sel().CharBounds.High, 0);
  EXPECT_EQ(e->ActiveMode(), amNone);  // the release ended the press
  EXPECT_FALSE(e->ActiveTimer()->Enabled());
  // Ctrl+click in the body adds a whole line.
  Click(body, At(e, 7, 2), Qt::ControlModifier);
  EXPECT_TRUE(SameRanges(e->Sel().GetRanges(), Ranges({{3, 5}, {7, 7}})));
}

TEST_F(UiTextEditorSelTest, CtrlClickOnASelectedLineStartsADeselectingDrag)
{
  Editor->SetLines(SameLines(12));
  Editor->CmdSelectLines(2, 8, false);
  TUiTextBody* body = Editor->Body();
  Press(body, At(Editor, 4, 2), Qt::ControlModifier);
  EXPECT_EQ(Editor->ActiveMode(), amDeselect);
  // The ranges from before the press are kept for the whole drag, and a tick works out the
  // selection from them, not from the result of the last tick.
  EXPECT_TRUE(SameRanges(Editor->ActiveRanges(), Ranges({{2, 8}})));
  EXPECT_TRUE(SameRanges(Editor->Sel().GetRanges(), Ranges({{2, 3}, {5, 8}})));
  DragTick(Editor, At(Editor, 6, 2));
  EXPECT_TRUE(SameRanges(Editor->Sel().GetRanges(), Ranges({{2, 3}, {7, 8}})));
  // Back up over the press line: the lines above it leave instead.
  DragTick(Editor, At(Editor, 3, 2));
  EXPECT_TRUE(SameRanges(Editor->Sel().GetRanges(), Ranges({{2, 2}, {5, 8}})));
  Release(body, At(Editor, 3, 2), Qt::ControlModifier);
  EXPECT_EQ(Editor->ActiveMode(), amNone);
  EXPECT_TRUE(Editor->ActiveRanges().empty());
}

TEST_F(UiTextEditorSelTest, ALineCountChangeDuringADragCancelsIt)
{
  Editor->SetLines(SameLines(12));
  Editor->CmdSelectLines(2, 8, false);
  Press(Editor->Body(), At(Editor, 9, 2), Qt::ControlModifier);
  // Without kept ranges there would be nothing for the line count change to drop, and the checks
  // below would prove nothing.
  ASSERT_FALSE(Editor->ActiveRanges().empty());
  Editor->Lines.resize(4, {u"line"});
  Editor->LineCountChanged(4, -8);
  EXPECT_EQ(Editor->ActiveMode(), amNone);
  EXPECT_TRUE(Editor->ActiveRanges().empty());
  EXPECT_FALSE(Editor->ActiveTimer()->Enabled());
  DragTick(Editor, At(Editor, 1, 2));
  ASSERT_TRUE(Editor->Sel().GetExists());
  EXPECT_LE(Editor->Sel().GetHigh(), 3);
  Release(Editor->Body(), At(Editor, 1, 2));
}

TEST_F(UiTextEditorSelTest, DoubleClicksSelectWordsSpacesAndSections)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  // In the first line "alpha" is characters 1 to 5, the spaces are 6 to 8 and "beta" is 9 to 12.
  e->SetLines({{u"alpha   beta"}, {u""}, {u"x"}, {u"y"}, {u"z"}});
  e->Sections = {{2, 4}};
  struct TCase {
    bool Gutter;
    int Line;
    int Char;
    std::vector<TVtIntegerRange> Lines;
    TVtIntegerRange Bounds;
    TUiTextAnchorKind Anchor;
  } cases[] = {
      {false, 0, 3, Ranges({{0, 0}}), {1, 5}, akWord},   // the word
      {false, 0, 7, Ranges({{0, 0}}), {6, 8}, akWord},   // the spaces
      {false, 1, 1, {}, {1, 0}, akNone},                 // an empty line
      {true, 3, 1, Ranges({{2, 4}}), {1, 0}, akSection},  // the section
  };
  for (const TCase& c : cases) {
    e->Sel().Clear();
    TUiTextChild* child = c.Gutter ? static_cast<TUiTextChild*>(e->Gutter()) : e->Body();
    const TPoint p = c.Gutter ? TPoint{20, YOf(e, c.Line)} : At(e, c.Line, c.Char);
    // The press, then the double click the control library reports for
    // the second press.
    Press(child, p);
    e->ChildDblClick(child);
    Release(child, p);
    EXPECT_TRUE(SameRanges(e->Sel().GetRanges(), c.Lines)) << c.Line << " " << c.Char;
    EXPECT_EQ(e->Sel().CharBounds.Low, c.Bounds.Low) << c.Line << " " << c.Char;
    EXPECT_EQ(e->Sel().CharBounds.High, c.Bounds.High) << c.Line << " " << c.Char;
    // Ends whatever the double click started, so the next case does not begin in the mode of this
    // one.
    e->CancelMode();
  }
  // A drag after a double click on a word extends by whole words.
  Press(e->Body(), At(e, 0, 3));
  e->ChildDblClick(e->Body());
  EXPECT_EQ(e->AnchorKind(), akWord);
  DragTick(e, At(e, 0, 10));
  EXPECT_EQ(e->Sel().CharBounds.Low, 1);
  // Place 10 is inside "beta", so the selection grows to the end of that word and runs from 1 to
  // 12, spaces included.
  EXPECT_EQ(e->Sel().CharBounds.High, 12);
  Release(e->Body(), At(e, 0, 10));
  EXPECT_EQ(e->AnchorKind(), akNone);
}

TEST_F(UiTextEditorSelTest, DraggingPastTheTopScrollsFasterFartherOut)
{
  Editor->SetLines(SameLines(100));
  Editor->CmdVScrollTo(50, false);
  Press(Editor->Body(), At(Editor, 50, 2));
  ASSERT_EQ(Editor->CurPos().Line, 50);
  struct TCase {
    int Y;
    int Rows;
  } cases[] = {{-10, 1}, {-10, 1}, {-60, 4}, {-1, 1}};
  int line = 50;
  for (const TCase& c : cases) {
    DragTick(Editor, {At(Editor, 0, 2).X, c.Y});
    line -= c.Rows;
    EXPECT_EQ(Editor->CurPos().Line, line) << c.Y;
    EXPECT_EQ(Editor->TopLine(), line) << c.Y;
    EXPECT_EQ(Editor->Sel().GetLow(), line) << c.Y;
    // The line of the press stays the lower end while the view scrolls away from it.
    EXPECT_EQ(Editor->Sel().GetHigh(), 50) << c.Y;
  }
  Release(Editor->Body(), {At(Editor, 0, 2).X, -1});
  // Moving the mouse away from the caret during a press starts the timer.
  Press(Editor->Body(), At(Editor, Editor->TopLine() + 2, 2));
  EXPECT_FALSE(Editor->ActiveTimer()->Enabled());
  const TPoint away = At(Editor, Editor->TopLine() + 3, 4);
  Editor->ChildMouseMove(Editor->Body(), {ssLeft}, away.X, away.Y);
  EXPECT_TRUE(Editor->ActiveTimer()->Enabled());
  EXPECT_EQ(Editor->ActiveTimer()->Interval(), 40);
  Release(Editor->Body(), away);
  EXPECT_FALSE(Editor->ActiveTimer()->Enabled());
}

TEST_F(UiTextEditorSelTest, DetailsEditorSelectionsStayOnTheCaretLine)
{
  TTestTextEditor* d = Make(true, 200, 16);
  d->SetLines(SameLines(5, u"abcd"));
  d->CmdMoveToPosW({2, 4}, {});
  ASSERT_EQ(d->TopLine(), 2);
  // The caret reaches place 5, the end of "abcd", with the first step. The second step right, the
  // moves up and down and the word move would leave the line, so they change nothing.
  for (TUiTextMoveKind k : {mkRight, mkRight, mkDown, mkUp, mkWordRight}) d->CmdMove(k, true);
  EXPECT_EQ(d->CurPos(), (TVtInteger2Pos{2, 5}));
  // Four steps reach place 1. The other two show that the caret does not go back over the line
  // start.
  for (int i = 0; i < 6; ++i) d->CmdMove(mkLeft, true);
  EXPECT_EQ(d->CurPos(), (TVtInteger2Pos{2, 1}));
  EXPECT_TRUE(SameRanges(d->Sel().GetRanges(), Ranges({{2, 2}})));
  // A drag far below and above the body keeps the line.
  Press(d->Body(), At(d, 2, 2));
  for (int y : {200, -200}) {
    DragTick(d, {At(d, 2, 3).X, y});
    EXPECT_EQ(d->CurPos().Line, 2) << y;
    EXPECT_EQ(d->TopLine(), 2) << y;
    EXPECT_TRUE(SameRanges(d->Sel().GetRanges(), Ranges({{2, 2}}))) << y;
  }
  Release(d->Body(), At(d, 2, 3));
  // A gutter press in a details editor selects no whole line.
  Click(d->Gutter(), {2, 3}, Qt::ShiftModifier);
  // A high bound of 0 would mean the line with its break.
  EXPECT_NE(d->Sel().CharBounds.High, 0);
}

TEST_F(UiTextEditorSelTest, GutterButtonsClickOnlyWhenReleasedOverThePressedOne)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  e->SetLines(SameLines(4));
  e->ButtonLines = {1, 2};
  e->SetGutterBtnCount(1);
  TUiTextGutter* g = e->Gutter();
  Press(g, {6, YOf(e, 1)});
  Release(g, {6, YOf(e, 2)});
  EXPECT_TRUE(e->GutterClicks.empty());
  Click(g, {6, YOf(e, 2)});
  EXPECT_EQ(e->GutterClicks, (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_FALSE(e->Sel().GetExists());  // a button press selects nothing
}

TEST_F(UiTextEditorSelTest, TheHotGutterButtonFollowsTheMouseAndGoesWhenItLeaves)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  e->SetLines(SameLines(4));
  e->ButtonLines = {1, 2};
  e->SetGutterBtnCount(1);
  TUiTextGutter* g = e->Gutter();
  for (int line : {1, 2}) {
    QCursor::setPos(Q(g->ClientToScreen({6, YOf(e, line)})));
    QTest::mouseMove(g->Handle(), Q({6, YOf(e, line)}));
    Settle();
    EXPECT_EQ(e->HotHit().Part, hpGutterBtn);
    EXPECT_EQ(e->HotHit().Pos.Line, line);
  }
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(g->Handle(), &leave);
  EXPECT_EQ(e->HotHit().Part, hpNone);
}

TEST_F(UiTextEditorSelTest, AContextClickOnAGapOffersTheGapMenu)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  std::vector<TTestLine> lines = SameLines(4);
  lines[2].Gap = boolFalse;
  e->SetLines(lines);
  TPopupMenu gapMenu(nullptr);
  TPopupMenu own(nullptr);
  e->Gutter()->SetPopupMenu(&own);
  e->SetGapPopupMenu(&gapMenu);
  const int lh = e->LineHeight();
  struct TCase {
    TPoint Point;
    int Gap;
    TPopupMenu* Menu;
  } cases[] = {{{4, 2 * lh + 1}, 2, &gapMenu}, {{30, 3}, -1, &own}};
  // The order matters: the first case puts the gap menu on the gutter, and the second shows that
  // the gutter's own menu comes back.
  for (const TCase& c : cases) {
    bool handled = false;
    e->ChildContextPopup(e->Gutter(), c.Point, handled);
    EXPECT_EQ(e->PopupGapIndex(), c.Gap) << c.Point.Y;
    EXPECT_EQ(e->Gutter()->GetPopupMenu(), c.Menu) << c.Point.Y;
  }
  // Both menus are locals that end with this function, while the editor lives on into TearDown, so
  // they are detached first.
  e->Gutter()->SetPopupMenu(nullptr);
  e->SetGapPopupMenu(nullptr);
}

TEST_F(UiTextEditorSelTest, PointerOverEachPart)
{
  TTestTextEditor* e = Make(false, 300, 160, 40);
  std::vector<TTestLine> lines = SameLines(4);
  lines[2].Gap = boolFalse;
  e->SetLines(lines);
  e->SetShowGapBars(false);
  const int lh = e->LineHeight();
  struct TCase {
    bool Gutter;
    TPoint Point;
    bool Disjoint;
    bool Busy;
    TCursor Cursor;
  } cases[] = {
      {false, {10, 3}, false, false, crIBeam},  {false, {10, 3}, false, true, 5},
      {false, {10, 3}, true, false, crHelp},    {true, {30, 3}, true, true, crHelp},
      {true, {30, 3}, false, false, crArrow},   {true, {30, 3}, false, true, crAppStart},
      {true, {4, 2 * lh + 1}, true, false, crArrow},  // the gap button
  };
  for (const TCase& c : cases) {
    // Both flags are set for every case, so none carries over from the case before. The table also
    // gives their rank: disjoint wins over busy, and the gap button keeps its arrow even when
    // disjoint.
    e->SetDisjoint(c.Disjoint);
    e->SetBusy(c.Busy);
    TUiTextChild* child = c.Gutter ? static_cast<TUiTextChild*>(e->Gutter()) : e->Body();
    TUiTextHitData hit;
    e->ChildUpdateCursor(child, c.Point, hit);
    EXPECT_EQ(child->Cursor(), c.Cursor) << c.Gutter << " " << c.Disjoint << " " << c.Busy;
  }
}

TEST_F(UiTextEditorSelTest, TheCaretFollowsFocusAndShowUnfocused)
{
  Editor->SetLines(SameLines(4));
  MoveTo(Editor, {1, 3});
  Editor->SetFocus();
  Settle();
  ASSERT_TRUE(Editor->Focused());
  EXPECT_TRUE(Editor->Caret().Handle);
  EXPECT_TRUE(Editor->InactiveCaretRect().IsEmpty());
  Window->SetFocus();
  Settle();
  ASSERT_FALSE(Editor->Focused());
  EXPECT_FALSE(Editor->Caret().Handle);
  EXPECT_TRUE(Editor->InactiveCaretRect().IsEmpty());
  Editor->SetShowUnfocused(true);
  const TRect r = Editor->InactiveCaretRect();
  EXPECT_EQ(r.Width(), 2);
  EXPECT_EQ(r.Top, Editor->LineHeight());
  EXPECT_EQ(r.Height(), Editor->LineHeight());
}

// ---------------------------------------------------------------------------
// Navigation

TEST_F(UiTextEditorSelTest, CaretMovesAsATable)
{
  std::vector<TTestLine> lines = {{u"ab"}, {u"abcdefghijk"}, {u"one two"}, {u"xyz"}};
  lines[0].MaxRows = 2;  // aligned to two rows (rows exist with wrapping)
  Editor->SetLines(lines);
  Editor->SetWrap(true);
  // Tab stops are then at places 1, 5 and 9, so going left from place 10 ends at 9 and from place
  // 4 at 1.
  Editor->SetTabSize(4);
  struct TCase {
    const char* Name;
    TVtInteger2Pos Anchor;
    TVtInteger2Pos Cur;
    // Place {0, 3} exists both in the text row and in the filler row below it, so the position
    // alone does not tell where the caret is. That is why the row is given and checked as well.
    int Row;
    TUiTextMoveKind Kind;
    TVtInteger2Pos Want;
    int WantRow;
  } cases[] = {
      {"right at the end goes into the filler row", {0, 3}, {0, 3}, 0, mkRight, {0, 3}, 1},
      {"right from the filler row to the next line", {0, 3}, {0, 3}, 1, mkRight, {1, 1}, 0},
      {"left from the filler row goes up", {0, 3}, {0, 3}, 1, mkLeft, {0, 3}, 0},
      {"end to the text end", {0, 1}, {0, 1}, 0, mkLineEnd, {0, 3}, 0},
      {"end again to the filler row", {0, 3}, {0, 3}, 0, mkLineEnd, {0, 3}, 1},
      {"home from the filler row", {0, 3}, {0, 3}, 1, mkLineBegin, {0, 3}, 0},
      {"home to the start", {1, 5}, {1, 5}, 0, mkLineBegin, {1, 1}, 0},
      {"left collapses onto the start", {2, 2}, {2, 5}, 0, mkLeft, {2, 2}, 0},
      {"right collapses after the end", {2, 5}, {2, 2}, 0, mkRight, {2, 5}, 0},
      {"tab left from column 9", {1, 10}, {1, 10}, 0, mkTabLeft, {1, 9}, 0},
      {"tab left from column 3", {1, 4}, {1, 4}, 0, mkTabLeft, {1, 1}, 0},
      {"word right", {2, 1}, {2, 1}, 0, mkWordRight, {2, 5}, 0},
      {"word left to the previous line end", {2, 1}, {2, 1}, 0, mkWordLeft, {1, 12}, 0},
      {"left at a line start to the previous end row", {1, 1}, {1, 1}, 0, mkLeft, {0, 3}, 1},
      {"down keeps the column", {1, 3}, {1, 3}, 0, mkDown, {2, 3}, 0},
      {"to the end of the text", {1, 3}, {1, 3}, 0, mkEnd, {3, 4}, 0},
      {"to the start of the text", {2, 3}, {2, 3}, 0, mkBegin, {0, 1}, 0},
  };
  for (const TCase& c : cases) {
    Editor->CmdMoveTo(c.Anchor, -1, {});
    // Where anchor and caret are equal this selects nothing and just sets the row. Where they
    // differ, a plain left or right goes to that end of the selection without a further step.
    Editor->CmdMoveTo(c.Cur, c.Row, {mfSelect});
    Editor->CmdMove(c.Kind, false);
    EXPECT_EQ(Editor->CurPos(), c.Want) << c.Name;
    EXPECT_EQ(Editor->CurRow(), c.WantRow) << c.Name;
    EXPECT_FALSE(Editor->Sel().GetExists()) << c.Name;
  }
}

TEST_F(UiTextEditorSelTest, PagingAndScrollCommands)
{
  Editor->SetLines(SameLines(100));
  const int page = Editor->LinesInPage();
  ASSERT_GT(page, 3);
  // Page Down moves caret and view, keeping the caret's row on screen.
  MoveTo(Editor, {2, 3});
  Editor->VScrollUpdates = 0;
  Editor->CmdMove(mkPageDown, false);
  EXPECT_EQ(Editor->TopLine(), page);
  EXPECT_EQ(Editor->CurPos().Line - Editor->TopLine(), 2);
  EXPECT_EQ(Editor->CurPos().Col, 3);
  // Caret and view both moved, but the scroll bar was updated only once.
  EXPECT_EQ(Editor->VScrollUpdates, 1);
  Editor->CmdMove(mkPageUp, false);
  EXPECT_EQ(Editor->TopLine(), 0);
  EXPECT_EQ(Editor->CurPos().Line, 2);
  // Scrolling by one line drags a caret on the top line along.
  MoveTo(Editor, {0, 2});
  Editor->CmdVScrollMoveBy(1);
  EXPECT_EQ(Editor->TopLine(), 1);
  EXPECT_EQ(Editor->CurPos().Line, 1);
  // ... and one on the last line of the page when scrolling back.
  MoveTo(Editor, {page, 2});
  const int top = Editor->TopLine();
  Editor->CmdVScrollMoveBy(-1);
  EXPECT_EQ(Editor->TopLine(), top - 1);
  EXPECT_EQ(Editor->CurPos().Line, top - 1 + page - 1);
  // Page Up on the first line does nothing.
  Editor->CmdVScrollTo(0, false);
  Editor->Notes.clear();
  Editor->CmdVScroll(scPageUp, 0, false);
  EXPECT_EQ(Editor->TopLine(), 0);
  EXPECT_TRUE(Editor->Notes.empty());
  Editor->CmdVScroll(scBottom, 0, false);
  EXPECT_EQ(Editor->TopLine(), Editor->GetMaxTopLineIndex());
  // There is no "Cur" note, so this scroll leaves the caret where it was, outside the view.
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"TopLine", "Page"}));
}

TEST_F(UiTextEditorSelTest, HorizontalScrollToASpan)
{
  Editor->SetLines(SameLines(3, std::u16string(300, u'x')));
  Editor->SetMaxHorzCount(300);  // as painting the lines finds
  const int inPage = Editor->HorzInPage();
  ASSERT_GT(inPage, 10);
  Editor->CmdHScrollToStrW({1, 3}, 2, 2);
  EXPECT_EQ(Editor->TopHorz(), 0);  // visible: left alone
  const auto column = [&](int Char, bool EndSide = false) {
    TUiTextEnum w;
    w.Init(Editor);
    w.SetPosW(1, Char);
    return w.GetHorzIndex(EndSide);
  };
  Editor->CmdHScrollToStrW({1, 201}, 10, 2);
  const int top = Editor->TopHorz();
  const int mid = (column(201) + column(211, true)) / 2;
  // The span is characters 201 to 210, and the middle of its two edges is placed half a page from
  // the left.
  EXPECT_EQ(top, mid - inPage / 2);  // centred
  Editor->CmdHScrollToStrW({1, 204}, 2, 2);
  EXPECT_EQ(Editor->TopHorz(), top);  // inside the margins: left alone
  // A caret move scrolls its column into view.
  MoveTo(Editor, {0, 30});
  // The column is to the left of the view, so the view moves just far enough to make it the first
  // one shown.
  EXPECT_EQ(Editor->TopHorz(), column(30));
  MoveTo(Editor, {0, 1});
  EXPECT_EQ(Editor->TopHorz(), 0);
}

// ---------------------------------------------------------------------------
// Wheel

TEST_F(UiTextEditorSelTest, WheelScrollsLinesAndColumns)
{
  Editor->SetLines(SameLines(100, std::u16string(200, u'x')));
  Editor->SetMaxHorzCount(200);
  Editor->VScrollUpdates = 0;
  EXPECT_TRUE(Editor->DoMouseWheel({}, -120, {10, 10}));
  // A delta of 120 is one line and a negative delta goes down, so the top line runs 0, 1, 3, 2
  // through these calls.
  EXPECT_EQ(Editor->TopLine(), 1);
  EXPECT_EQ(Editor->VScrollUpdates, 1);
  EXPECT_TRUE(Editor->DoMouseWheel({}, -240, {10, 10}));
  EXPECT_EQ(Editor->TopLine(), 3);
  EXPECT_TRUE(Editor->DoMouseWheel({}, 120, {10, 10}));
  EXPECT_EQ(Editor->TopLine(), 2);
  // Fine trackpad deltas add up to a line.
  QWidget* body = Editor->Body()->Handle();
  for (int i = 0; i < 3; ++i) {
    // The angle delta is -40, a third of a line. The first two events only add up, and the third
    // reaches 120 and scrolls. The events go through the body widget, not straight to
    // DoMouseWheel.
    QWheelEvent we(QPointF(10, 10), QPointF(body->mapToGlobal(QPoint(10, 10))), QPoint(0, -10), QPoint(0, -40),
                   Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(body, &we);
    EXPECT_EQ(Editor->TopLine(), i < 2 ? 2 : 3) << i;
  }
  // Horizontally by columns, unless wrapped.
  EXPECT_TRUE(Editor->DoMouseWheelHorz({}, 120, {10, 10}));
  EXPECT_EQ(Editor->TopHorz(), QApplication::wheelScrollLines());
  Editor->SetWrap(true);
  EXPECT_TRUE(Editor->DoMouseWheelHorz({}, 120, {10, 10}));
  // Wrapping sets the horizontal position back to 0. The wheel call still returns true, although
  // it scrolls nothing.
  EXPECT_EQ(Editor->TopHorz(), 0);
  // Nothing in a details editor.
  TTestTextEditor* d = Make(true, 200, 16);
  d->SetLines(SameLines(5));
  EXPECT_FALSE(d->DoMouseWheel({}, -120, {10, 10}));
  EXPECT_EQ(d->TopLine(), 0);
}

}  // namespace
