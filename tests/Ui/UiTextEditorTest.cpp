// The text editor's model, walker, line layout, page and scrolling on a real
// editor offscreen, fed by TTestTextEditor: every table checks also that no
// data call left the lock or asked for a line outside the side.
#include "TestTextEditor.h"

#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiText.h"
#include "UnixControls.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Each line gets the same text and keeps the TTestLine defaults for the rest, so a test changes
// only the fields it is about before it calls SetLines.
std::vector<TTestLine> PlainLines(int Count, std::u16string Text = u"line")
{
  std::vector<TTestLine> lines(Count);
  for (TTestLine& l : lines) l.Text = Text;
  return lines;
}

// Every test starts with a 500 by 400 window and one main editor of 300 by 160 pixels. The page
// counts and scroll limits expected below depend on that height.
class UiTextEditorTest : public TTextEditorWindowTest<> {
protected:
  void SetUp() override
  {
    OpenWindow(500, 400);
    Editor = Make(false);
  }
  // Adds one more editor to the same window. The tests that call it look at its Faults themselves.
  TTestTextEditor* Make(bool Details, int Width = 300, int Height = 160) { return MakeEditor(Details, Width, Height); }
  // The walker must be bound by Init before it is placed. SetPosW takes a line and a character
  // counted from 1, while SetPosR, used where rows matter, takes a line and a row counted from 0.
  TUiTextEnum Walker(int Line, int Char = 1)
  {
    TUiTextEnum e;
    e.Init(Editor);
    e.SetPosW(Line, Char);
    return e;
  }
};

// ---------------------------------------------------------------------------
// Walker

TEST_F(UiTextEditorTest, EmptySideHasOnlyTheTrailingGap)
{
  Editor->TrailingGap = boolFalse;
  TUiTextEnum e = Walker(0);
  EXPECT_FALSE(e.GetHasChars());
  EXPECT_EQ(e.GetLineHeight(), Editor->GapHeight());
  EXPECT_EQ(e.GetLineW().GetCount(), 0);
  EXPECT_FALSE(e.LineNext(0));
  EXPECT_FALSE(e.LineNext(-1));
  EXPECT_EQ(Editor->LineWCalls, 0);
  EXPECT_EQ(Editor->GetMaxTopLineIndex(), 0);
  // The result tells whether the top line moved: 5 is clamped to 0, which is already the top line,
  // so the call returns false.
  EXPECT_FALSE(Editor->SetTopLineIndex(5, false));
  EXPECT_EQ(Editor->TopLine(), 0);
}

TEST_F(UiTextEditorTest, TrailingGapLineIsReachedOnlyWithExtraZero)
{
  Editor->SetLines(PlainLines(3));
  Editor->TrailingGap = boolFalse;
  TUiTextEnum e = Walker(2);
  EXPECT_FALSE(e.LineNext(-1));
  EXPECT_EQ(e.Pos.Line, 2);
  EXPECT_TRUE(e.LineNext(0));
  EXPECT_EQ(e.Pos.Line, 3);
  EXPECT_FALSE(e.GetHasChars());
  EXPECT_EQ(e.GetLineHeight(), 1);
  EXPECT_FALSE(e.LineNext(0));
  EXPECT_EQ(e.GetLineW().GetCount(), 0);
  EXPECT_FALSE(Editor->LineWAsked.contains(3));
}

TEST_F(UiTextEditorTest, ExtraRowsOfALineShorterOnThisSide)
{
  std::vector<TTestLine> lines = PlainLines(2, u"abc");
  lines[0].MaxRows = 3;
  Editor->SetLines(lines);
  Editor->SetWrap(true);
  TUiTextEnum e;
  e.Init(Editor);
  e.SetPosR(0, 0);
  EXPECT_EQ(e.GetRowCount(), 1);
  EXPECT_EQ(e.GetMaxRowCount(), 3);
  EXPECT_EQ(e.GetLineHeight(), 3 * Editor->LineHeight());
  ASSERT_TRUE(e.RowNext(0));
  EXPECT_EQ(e.Pos.Line, 0);
  EXPECT_EQ(e.GetRowIndex(), 1);
  EXPECT_EQ(e.GetDocX(), 0);
  // An extra row has no characters, so any x lands on the position after the last one: three
  // characters and positions from 1 give 4.
  e.SetDocX(100);
  EXPECT_EQ(e.Pos.Col, 4);  // the line's end
  ASSERT_TRUE(e.RowNext(0));
  EXPECT_EQ(e.GetRowIndex(), 2);
  ASSERT_TRUE(e.RowNext(0));
  EXPECT_EQ(e.Pos.Line, 1);
  EXPECT_EQ(e.GetRowIndex(), 0);
  ASSERT_TRUE(e.RowPrev());
  EXPECT_EQ(e.Pos.Line, 0);
  EXPECT_EQ(e.GetRowIndex(), 2);
}

TEST_F(UiTextEditorTest, WordBeginAndEnd)
{
  // Begin and End count from 1 and End is one past the last character. In "foo  bar+=baz" the word
  // bar takes 6 to 8, so it is given as 6 and 9, and the operators at 9 and 10 as 9 and 11.
  struct TCase {
    std::u16string Text;
    int Char;
    bool Extended;
    int Begin;
    int End;
  } cases[] = {
      {u"foo  bar+=baz", 2, false, 1, 4},    // inside a word
      {u"foo  bar+=baz", 4, false, 1, 4},    // spaces: the word before
      {u"foo  bar+=baz", 4, true, 4, 6},     // spaces: the run of spaces
      {u"foo  bar+=baz", 9, false, 6, 9},    // operator: the word before
      {u"foo  bar+=baz", 9, true, 9, 11},    // operator: the run of operators
      {u"foo  bar+=baz", 11, false, 11, 14}, // last word
      {u"  foo", 1, false, 3, 6},            // nothing before: the next word
      {u"+-*", 2, false, 1, 4},              // no word characters
      {u"+-*", 2, true, 1, 4},
  };
  std::vector<TTestLine> lines;
  // Each case becomes a line of its own, so the case number is also the line to walk to.
  for (const TCase& c : cases) lines.push_back({c.Text});
  Editor->SetLines(lines);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const TCase& c = cases[i];
    TUiTextEnum e = Walker(i, c.Char);
    e.WordBegin(c.Extended);
    EXPECT_EQ(e.Pos.Col, c.Begin) << i;
    // WordBegin has moved the position, so it is put back first; otherwise WordEnd would start
    // from the word's beginning instead of the tested character.
    e.SetStrWIndex(c.Char);
    e.WordEnd(c.Extended);
    EXPECT_EQ(e.Pos.Col, c.End) << i;
  }
}

TEST_F(UiTextEditorTest, ColumnsExpandTabsAndAColumnInsideATabLandsAfterIt)
{
  Editor->SetLines({{u"a\tbc\td"}});
  TUiTextEnum e = Walker(0);
  struct TCase {
    int Column;
    int Char;
    // In "a\tbc\td" the first tab covers columns 1 to 7 and the second 10 to 15. Column 4 is
    // inside the first, so the position becomes character 3, the b, whose own column is 8. Column
    // 40 is past the text and gives the end, character 7 at column 17.
    int BackColumn;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {4, 3, 8}, {8, 3, 8}, {9, 4, 9}, {12, 6, 16}, {40, 7, 17}};
  for (const TCase& c : cases) {
    e.SetColIndex(c.Column, true);
    EXPECT_EQ(e.Pos.Col, c.Char) << c.Column;
    EXPECT_EQ(e.GetColIndex(), c.BackColumn) << c.Column;
  }
}

// ---------------------------------------------------------------------------
// Widths

TEST_F(UiTextEditorTest, TabsControlCharactersAndSpaces)
{
  // Seven spaces and a dot leave less than a column to the first stop.
  Editor->SetLines({{u"       .\tx"}, {u"\tx"}, {u"a\x01 "}});
  const float hw = Editor->HorzWidth();
  // The distance between tab stops in pixels. It is kept in double because it is compared with
  // sums of many widths.
  const double stop = Editor->TabSize() * hw;
  {
    TUiTextEnum e = Walker(0);
    const TUiTextWidthList& w = e.GetWidths();
    double before = 0;
    for (int k = 1; k <= 8; ++k) before += w.GetVals(k);
    // Makes sure that the font really gives the case meant here: the space left before the first
    // stop is clearly narrower than a column. A tab there may not shrink to that remainder, so it
    // runs on to the second stop, 2 * stop.
    ASSERT_LT(stop - before, hw - 1);
    EXPECT_NEAR(before + w.GetVals(9), 2 * stop, 1e-3);
  }
  {
    TUiTextEnum e = Walker(1);
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(1), stop);
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(3), hw);  // the line end
  }
  {
    TUiTextEnum e = Walker(2);
    // A control character has a width of its own, derived from the column width, while the space
    // after it takes exactly one column.
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(2), UiCtrlCharWidthEx(Editor->Body()->Canvas(), hw));
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(3), hw);
    EXPECT_GT(e.GetWidths().GetVals(1), 0);
  }
}

TEST_F(UiTextEditorTest, HexDetailsShowBytesInCells)
{
  Editor->SetDetailsKind(dkHex);
  const float hw = Editor->HorzWidth();
  // A cell holds two hex digits and a space, as in "41 ", so a column is three average characters
  // wide.
  EXPECT_NEAR(hw, 3 * UiAveCharWidthEx(Editor->Body()->Canvas(), false), 1e-3);
  Editor->SetLines({{u"A", leCRLF}, {u"\u00e9", leNone}});
  {
    TUiTextEnum e = Walker(0);
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(1), hw);
    // The CRLF ending is two bytes, 0D and 0A, and so two cells. It counts as one position in the
    // widths, like any other line ending.
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(2), 2 * hw);
    const TUiTextFragDynArray& f = e.GetFrags();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].Text, u"41 ");
    EXPECT_EQ(f[1].Text, u"0D 0A ");
  }
  {
    TUiTextEnum e = Walker(1);
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(1), 2 * hw);  // two bytes in UTF-8
    // Without a line ending there are no bytes to show, so the end position has no width and adds
    // no fragment.
    EXPECT_FLOAT_EQ(e.GetWidths().GetVals(2), 0);
    const TUiTextFragDynArray& f = e.GetFrags();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Text, u"C3 A9 ");
  }
}

TEST_F(UiTextEditorTest, AlignedDetailsPadSegmentsAndWidenTheCell)
{
  // The cell must hold the widest character of AlignStr, so the W decides it and not the narrow i.
  Editor->AlignStr = u"iW";
  Editor->SetDetailsKind(dkAlign);
  TTestLine l{u"abcd"};
  // Segment starts count from 1: the first segment is "ab" at 1 and 2, the second "cd" at 3 and 4.
  // AlignCounts asks for 4 and 2 cells, so the first lacks two cells and the second none.
  l.Segs = {1, 3, 5};
  l.AlignCounts = {4, 2};
  Editor->SetLines({l});
  TUiTextEnum e = Walker(0);
  const TUiTextWidthList& w = e.GetWidths();
  TCanvas& canvas = Editor->Body()->Canvas();
  const float cell = std::max(UiAveCharWidthEx(canvas, false),
                              static_cast<float>(UiGetTextExtentPointW(canvas, QString("W"), 1).cx));
  EXPECT_FLOAT_EQ(Editor->HorzWidth(), cell);
  EXPECT_FLOAT_EQ(w.GetVals(1), cell);
  EXPECT_FLOAT_EQ(w.GetMissingVals(2), 2 * cell);  // after "ab"
  EXPECT_FLOAT_EQ(w.GetMissingVals(4), 0);         // "cd" fills its two cells
  EXPECT_EQ(e.GetHorzCount(), 7);                  // 4 + 2 cells and the line end
  const TUiTextFragDynArray& f = e.GetFrags();
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[0].Text, u"ab");
  // The missing cells become a fragment of their own with a hatched brush, placed between the two
  // texts, so padding can't be taken for spaces in the line.
  EXPECT_EQ(f[1].BrushStyle, bsBDiagonal);
  EXPECT_FLOAT_EQ(f[1].Width, 2 * cell);
  EXPECT_EQ(f[2].Text, u"cd");
}

TEST_F(UiTextEditorTest, PositionsFarIntoAMillionCharacterLineAreExact)
{
  // A font of fixed pitch with a fractional advance, measured by the cached
  // advances (a long line is affordable only so).
  Editor->Body()->Font().SetName("DejaVu Sans Mono");
  Editor->Body()->Font().SetHeight(-13);
  Editor->SetLines({{std::u16string(1000000, u'a')}});
  TUiTextEnum e = Walker(0);
  const TUiTextWidthList& w = e.GetWidths();
  for (int k : {500000, 999000, 1000000}) {
    // The sum runs in double. At several million pixels a float can tell apart only steps of about
    // half a pixel, and adding fractional advances in float would drift far from the exact place.
    double sum = 0;
    for (int i = 1; i < k; ++i) sum += w.GetVals(i);
    e.SetStrWIndex(k);
    EXPECT_DOUBLE_EQ(e.GetDocX(), sum);
    // The middle of character k must lead back to k, and the middle of the one before it to k - 1.
    // A position wrong by a single character anywhere before k would fail one of the two.
    e.SetDocX(sum + w.GetVals(k) / 2);
    EXPECT_EQ(e.Pos.Col, k);
    e.SetDocX(sum - w.GetVals(k - 1) / 2);
    EXPECT_EQ(e.Pos.Col, k - 1);
  }
}

// ---------------------------------------------------------------------------
// Rows

TEST_F(UiTextEditorTest, WrappedRowsBreakAfterSpacesAndInsideLongWords)
{
  Editor->SetWrap(true);
  // The body is as wide as the editor here, so the bounds of 100 pixels set next give rows of
  // exactly 100 pixels.
  ASSERT_EQ(Editor->Body()->Width(), 300);
  Editor->SetBounds(10, 10, 100, 160);  // ten cells of 10 pixels
  struct TCase {
    std::u16string Text;
    TVtLineEnding Ending;
    float FirstWidth;
    // Holds the first character of each row after row 0, which starts at 1 and is left out. Ten
    // cells fit, so 25 letters and the line ending break at 11 and 21. In "aaaa bbbb    cccc" the
    // row overflows at 11, inside the spaces, and the break goes back to 6; the second row then
    // holds 6 to 13.
    std::vector<std::int32_t> Starts;
  } cases[] = {
      {u"abcdefghijklmnopqrstuvwxy", leLF, 10, {11, 21}},  // a word longer than the row
      {u"Wab", leLF, 150, {2}},                            // a position wider than the row
      {u"aaaaaaaaa bbbb", leLF, 10, {11}},                 // the break after the space
      {u"aaaa bbbb    cccc", leLF, 10, {6, 14}},           // overflow in spaces moves the word
      {u"aaaa", leLF, 10, {}},                             // fits
      {u"", leNone, 10, {}},                               // an empty last line
  };
  for (const TCase& c : cases) {
    TVtLineW text;
    text.Init(c.Text, c.Ending);
    TUiTextWidthList w;
    // Made-up widths of 10 replace the measured ones, which makes the breaks independent of the
    // font. There is one width for each position, the line ending included.
    w.Vals.assign(text.GetCount(), 10);
    // An empty text with no line ending leaves the list empty, so there is no first width to
    // replace.
    if (!w.Vals.empty()) w.Vals[0] = c.FirstWidth;
    TUiTextRowList rows;
    Editor->UpdateRows(rows, 0, text, w);
    EXPECT_EQ(rows.Starts, c.Starts) << QString::fromStdU16String(c.Text).toStdString();
  }
  // Even a line with no position at all keeps one row; it just has nothing to draw.
  Editor->SetLines({{u"", leNone}});
  TUiTextEnum e = Walker(0);
  EXPECT_EQ(e.GetRowCount(), 1);
  EXPECT_TRUE(e.GetFrags().empty());
}

// ---------------------------------------------------------------------------
// Fragments

TEST_F(UiTextEditorTest, FragmentsSplitByClassSegmentMarkAndSelection)
{
  // Positions are a 1, b 2, spaces 3 and 4, c 5, d 6, tab 7, x 8, the control characters 9 and 10
  // and the line ending 11. The second segment starts at 3, and 12 is one past the ending.
  TTestLine l{u"ab  cd\tx\x01\x02"};
  l.Segs = {1, 3, 12};
  Editor->SetLines({l, {u"next"}});
  // The end character is included, so 2 to 5 covers b, both spaces and c. An end character of 0,
  // used in other tests, selects through the line ending.
  Editor->Sel().SetEx(0, 0, 2, 5, false);  // b .. c
  Editor->SetMarked({{0, 8}, 1});          // x
  TUiTextEnum e = Walker(0);
  // The widths are made first and the log cleared after them, so that the log holds one entry for
  // each fragment and can be compared with the table by index.
  e.GetWidths();
  Editor->SegColorLog.clear();
  // A copy and not a reference, since these widths are compared again after SetShowWS has changed
  // the layout.
  const TUiTextFragDynArray f = e.GetFrags();
  // The reasons for each split: the selection starts at b, the second segment and whitespace start
  // after it, the selection ends between c and d, the mark surrounds x, and control characters
  // stay apart from ordinary text. The two spaces share one fragment because nothing changes
  // between them.
  struct TWant {
    std::u16string Text;
    int Seg;
    TUiTextSegPart Part;
    bool Selected;
    bool Marked;
  } want[] = {
      {u"a", 0, spNonWS, false, false}, {u"b", 0, spNonWS, true, false}, {u"", 1, spWS, true, false},
      {u"c", 1, spNonWS, true, false},  {u"d", 1, spNonWS, false, false}, {u"", 1, spWS, false, false},
      {u"x", 1, spNonWS, false, true},  {u"\x01\x02", 1, spNonWS, false, false}, {u"", 2, spWS, false, false},
  };
  ASSERT_EQ(f.size(), std::size(want));
  ASSERT_EQ(Editor->SegColorLog.size(), std::size(want));
  const TUiTextWidthList& w = e.GetWidths();
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].Text, want[i].Text) << i;
    EXPECT_EQ(Editor->SegColorLog[i].Seg, want[i].Seg) << i;
    EXPECT_EQ(Editor->SegColorLog[i].Part, want[i].Part) << i;
    EXPECT_EQ(Editor->SegColorLog[i].Selected, want[i].Selected) << i;
    EXPECT_EQ(f[i].Marked, want[i].Marked) << i;
    // Whitespace is gray only while it is not selected; under the selection it takes another
    // colour, and ordinary text is not gray either way.
    EXPECT_EQ(f[i].FontColor == clGray, want[i].Part == spWS && !want[i].Selected) << i;
  }
  EXPECT_FLOAT_EQ(f[2].Width, w.GetVals(3) + w.GetVals(4));
  // The last width is that of the line ending, a full column. With whitespace hidden the mark
  // draws just half of it.
  EXPECT_FLOAT_EQ(f.back().Width, w.GetVals(w.Vals.size()) / 2);
  // With whitespace shown the runs keep their widths and get their text.
  Editor->SetShowWS(true);
  TUiTextEnum s = Walker(0);
  const TUiTextFragDynArray g = s.GetFrags();
  ASSERT_EQ(g.size(), f.size());
  EXPECT_EQ(g[2].Text, u"  ");
  EXPECT_EQ(g[5].Text, u"\t");
  EXPECT_FLOAT_EQ(g[2].Width, f[2].Width);
  EXPECT_EQ(g.back().Text, u"\u00b6");
}

TEST_F(UiTextEditorTest, LineEndMarkPerEnding)
{
  struct TCase {
    TVtLineEnding Ending;
    bool ShowWS;
    bool Selected;
    std::u16string Text;  // of the mark; "-" for no mark
    // A visible mark takes a full column and a hidden one half. A line without an ending has no
    // mark, except when its end is selected: then it gets the half column, so that the selection
    // can be seen there.
    float WidthInColumns;
  } cases[] = {
      {leLF, false, false, u"", 0.5f},        {leCRLF, true, false, u"\u00a4", 1},
      {leLF, true, false, u"\u00b6", 1},      {leCR, true, false, u"\u00ab", 1},
      {leCRCRLF, true, false, u"\u00a4", 1},  {leNone, false, false, u"-", 0},
      {leNone, true, false, u"-", 0},         {leFake, true, false, u"-", 0},
      {leNone, false, true, u"", 0.5f},       {leLF, false, true, u"", 0.5f},
  };
  std::vector<TTestLine> lines;
  for (const TCase& c : cases) lines.push_back({u"ab", c.Ending});
  // One more line at the end, so that none of the tested lines is the last one of the side.
  lines.push_back({u"z"});
  Editor->SetLines(lines);
  const float hw = Editor->HorzWidth();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const TCase& c = cases[i];
    Editor->SetShowWS(c.ShowWS);
    if (c.Selected)
      Editor->Sel().SetEx(i, i, 1, 0, false);
    else
      Editor->Sel().ClearEx();
    // The selection is changed directly through Sel(), and cached fragments contain its colours,
    // so they are dropped by hand before the line is walked.
    Editor->InvalidateFrags(i, -1);
    TUiTextEnum e = Walker(i);
    const TUiTextFragDynArray& f = e.GetFrags();
    if (c.Text == u"-") {
      EXPECT_EQ(f.size(), 1u) << i;
      continue;
    }
    ASSERT_EQ(f.size(), 2u) << i;
    EXPECT_EQ(f[1].Text, c.Text) << i;
    EXPECT_FLOAT_EQ(f[1].Width, c.WidthInColumns * hw) << i;
    // Which of the two selection colours is used depends on the focus, which this test leaves
    // open; it checks only that the mark has one of them exactly when it is selected.
    EXPECT_EQ(f[1].Color == clHighlight || f[1].Color == clInactiveCaption, c.Selected) << i;
  }
}

TEST_F(UiTextEditorTest, SelectionThroughTheLineEndShowsOnEveryExtraRow)
{
  std::vector<TTestLine> lines = PlainLines(3, u"ab");
  // The line gets two extra rows below its text. The selection runs through its ending, so each of
  // them shows the same half-column mark as the text row.
  lines[1].MaxRows = 3;
  Editor->SetLines(lines);
  Editor->SetWrap(true);
  Editor->Sel().SetEx(1, 1, 2, 0, false);
  TUiTextEnum e;
  e.Init(Editor);
  e.SetPosR(1, 0);
  // Copied, because the colour of the mark is still needed after the walker has moved on to the
  // other rows.
  const TUiTextFragDynArray first = e.GetFrags();
  ASSERT_EQ(first.size(), 3u);  // a, b selected, the mark selected
  EXPECT_FLOAT_EQ(first[2].Width, Editor->HorzWidth() / 2);
  EXPECT_EQ(first[2].Color, Editor->Focused() ? clHighlight : clInactiveCaption);
  for (int row : {1, 2}) {
    e.SetRowIndex(row);
    const TUiTextFragDynArray& f = e.GetFrags();
    ASSERT_EQ(f.size(), 1u) << row;
    EXPECT_FLOAT_EQ(f[0].Width, Editor->HorzWidth() / 2);
    EXPECT_EQ(f[0].Color, first[2].Color);
  }
  // Without the selection the extra rows stay empty.
  Editor->Sel().ClearEx();
  Editor->InvalidateFrags(1, -1);
  e.SetPosR(2, 0);
  e.SetPosR(1, 1);
  EXPECT_TRUE(e.GetFrags().empty());
}

// ---------------------------------------------------------------------------
// Cache

TEST_F(UiTextEditorTest, LayoutCacheSizeAndOrder)
{
  TUiTextLineList list;
  // The cache holds twice the page but at least 128 lines: 64 gives 128, 65 gives 130 and 100
  // gives 200.
  for (auto [page, size] : std::vector<std::pair<int, int>>{{1, 128}, {63, 128}, {64, 128}, {65, 130}, {100, 200}}) {
    list.SetCapacity(page);
    EXPECT_EQ(list.Capacity(), size) << page;
  }
  list.SetCapacity(1);
  const auto indexes = [&] {
    std::set<int> s;
    for (const auto& e : list.Items()) s.insert(e.Index);
    return s;
  };
  for (int i = 0; i < 128; ++i) list.GetLines(i)->MaxRowCount = i;
  list.GetLines(0);   // used again
  list.GetLines(500);  // takes the entry of line 1
  EXPECT_TRUE(indexes().contains(0));
  EXPECT_FALSE(indexes().contains(1));
  EXPECT_EQ(list.GetLines(0)->MaxRowCount, 0);
  // An invalidated line is reused first, keeping its index until then.
  list.GetLines(7)->Parts = AllTextLineParts;
  list.Invalidate(7, 7, {lpFrags});
  // Dropping the fragments leaves the rows and widths in place, so a change of colours alone costs
  // no new measuring.
  EXPECT_EQ(list.GetLines(7)->Parts, (TUiTextLineParts{lpMaxRowCount, lpRows, lpWidths}));
  list.Invalidate(7, 7, {lpWidths});
  list.GetLines(600);
  EXPECT_FALSE(indexes().contains(7));
  EXPECT_GT(list.Counter(), 0u);
  // Dropping every part of the whole range leaves nothing worth ordering, and the usage counter
  // starts again from 0.
  list.Invalidate(0, MaxStrWIndex, AllTextLineParts);
  EXPECT_EQ(list.Counter(), 0u);
  // The editor keeps twice a large page.
  Editor->SetLines(PlainLines(300));
  // The 8 extra pixels show the top of one more line. Without them the hundredth line would end
  // exactly at the bottom and not be counted.
  Editor->SetBounds(10, 10, 300, 100 * Editor->LineHeight() + 8);
  EXPECT_EQ(Editor->LinesInPage(), 100);
  EXPECT_EQ(Editor->LineList().Capacity(), 200);
}

TEST_F(UiTextEditorTest, MillionLinesAreLaidOutOnlyWherePaintedOrWalked)
{
  int generated = 0;
  Editor->SetGenerated(1000000, [&](int Line) {
    ++generated;
    TTestLine l{u"line " + QString::number(Line).toStdU16String()};
    // One segment covers the text and its ending: for a text of 6 characters the ending is at 7
    // and the next start at 8.
    l.Segs = {1, static_cast<int>(l.Text.size()) + 2};
    return l;
  });
  // A partly visible line below the page may be asked for too, hence the margin of one past
  // LinesInPage.
  const auto inPage = [&](const std::set<int>& Asked) {
    for (int l : Asked)
      if (l < Editor->TopLine() || l > Editor->TopLine() + Editor->LinesInPage() + 1) return false;
    return true;
  };
  EXPECT_EQ(Editor->LinesInPage(), 9);
  EXPECT_TRUE(Editor->SegAsked.empty());
  // Stands in for a paint: it starts at the top of the body and builds the fragments of each row
  // down to the bottom, which is what makes the editor ask for segments.
  const auto paintPage = [&] {
    TUiTextEnum e;
    e.Init(Editor);
    e.InitBodyY(-1);
    do e.GetFrags();
    while (e.RowYNext(-1));
  };
  // Each step is checked twice. Scrolling or resizing alone may ask for text within the page but
  // for no segments; those may be asked for only when the page is painted.
  struct TStep {
    const char* Name;
    std::function<void()> Do;
  } steps[] = {
      {"open", [] {}},
      {"page", [&] { Editor->SetTopLineIndex(Editor->TopLine() + Editor->LinesInPage(), false); }},
      {"middle", [&] { Editor->SetTopLineIndex(500000, false); }},
      {"end", [&] { Editor->SetTopLineIndex(MaxStrWIndex, false); }},
      {"resize", [&] { Editor->SetBounds(10, 10, 250, 300); }},
  };
  for (const TStep& s : steps) {
    Editor->LineWAsked.clear();
    Editor->SegAsked.clear();
    s.Do();
    EXPECT_TRUE(Editor->SegAsked.empty()) << s.Name;
    EXPECT_TRUE(inPage(Editor->LineWAsked)) << s.Name;
    paintPage();
    EXPECT_TRUE(inPage(Editor->LineWAsked)) << s.Name;
    EXPECT_TRUE(inPage(Editor->SegAsked)) << s.Name;
    EXPECT_FALSE(Editor->SegAsked.empty()) << s.Name;
  }
  // The resize made the body taller after the scroll to the end, so the top line must have been
  // pulled back until the last page is full again.
  EXPECT_EQ(Editor->TopLine(), 1000000 - Editor->LinesInPagePrev(1000000));
  // A page may be generated several times over the five steps, but one walk through the document
  // or a jump that visits the lines between would break this limit at once.
  EXPECT_LT(generated, 400);
}

// ---------------------------------------------------------------------------
// Notification

TEST_F(UiTextEditorTest, NeedsAreCollectedAndDeliveredInOrder)
{
  Editor->SetLines(PlainLines(40));
  Editor->Notes.clear();
  // Updates nest: the first EndUpdate only lowers the depth, and needs notified after it still
  // wait for the second one.
  Editor->BeginUpdate();
  Editor->BeginUpdate();
  Editor->Notify({needSel});
  Editor->Notify({needTopHorz, needCur});
  Editor->EndUpdate();
  Editor->Notify({needPage, needHorzCount, needTopLine});
  EXPECT_TRUE(Editor->Notes.empty());
  Editor->EndUpdate();
  // The order of delivery is fixed and does not follow the order of the Notify calls: needSel came
  // first and is reported last.
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"Cur", "TopLine", "HorzCount", "TopHorz", "Page", "Sel"}));
  Editor->Notes.clear();
  Editor->SetWrap(true);
  Editor->Notes.clear();
  // With wrap there is no horizontal scrolling, so needTopHorz is dropped and only the top line is
  // reported.
  Editor->Notify({needTopHorz, needTopLine});
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"TopLine"}));
  // A details editor reports neither page nor top line.
  TTestTextEditor* details = Make(true, 200, 16);
  details->SetLines(PlainLines(5));
  details->Notes.clear();
  details->Notify({needPage, needTopLine, needSel, needCur});
  EXPECT_EQ(details->Notes, (std::vector<std::string>{"Cur", "Sel"}));
  EXPECT_TRUE(details->Faults.empty());
}

TEST_F(UiTextEditorTest, DetailsEditorFollowsTheCaretAndAsksNoGaps)
{
  TTestTextEditor* details = Make(true, 200, 16);
  std::vector<TTestLine> lines = PlainLines(5, std::u16string(60, u'x'));
  lines[4].Gap = boolFalse;
  details->SetLines(lines);
  details->SetCurAnchor({3, 1}, {3, 1});
  details->Notes.clear();
  // The data changes before the editor is told, since the editor may read lines while it handles
  // the call. The other tests that edit Lines keep the same order.
  details->Lines.insert(details->Lines.begin(), {u"first"});
  details->LineCountChanged(0, 1);
  EXPECT_EQ(details->CurPos().Line, 4);
  // The editor shows the line of the caret: the insert at 0 moves the caret from 3 to 4, and the
  // top line goes with it. Since the caret stays on the same text, only Sel is reported.
  EXPECT_EQ(details->TopLine(), 4);
  EXPECT_EQ(details->Notes, (std::vector<std::string>{"Sel"}));
  TUiTextEnum e;
  e.Init(details);
  e.SetPosW(4, 1);
  EXPECT_EQ(e.GetGapExpanded(false), boolUnknown);
  const int count = details->HorzCount();
  e.GetFrags();
  EXPECT_EQ(details->HorzCount(), count);  // painting never grows it
  // The height is one line, and the ruler's when shown.
  details->SetShowRuler(true);
  EXPECT_EQ(details->Height(), details->LineHeight() + details->Ruler()->Height());
  EXPECT_EQ(details->Body()->Height(), details->LineHeight());
  EXPECT_TRUE(details->Faults.empty());
}

// ---------------------------------------------------------------------------
// Page and scrolling

TEST_F(UiTextEditorTest, LinesInPageCountsOnlyWholeLines)
{
  // A line that ends exactly at the bottom is not counted: with lines of 16 pixels, 160 holds ten
  // and gives 9, while 170 shows part of an eleventh and gives 10. The result is at least 1, so
  // paging still moves on a tiny body or an empty side.
  struct TCase {
    int Lines;
    int BodyHeight;
    int Want;
  } cases[] = {
      {30, 160, 9},   // the last line ends exactly at the bottom
      {30, 170, 10},  // the last line is partly visible
      {5, 160, 5},    // the page ends at the trailing gap line
      {30, 10, 1},    // a page of one line
      {0, 160, 1},
  };
  for (const TCase& c : cases) {
    Editor->SetLines(PlainLines(c.Lines));
    Editor->SetBounds(10, 10, 300, c.BodyHeight);
    EXPECT_EQ(Editor->LinesInPage(), c.Want) << c.Lines << " " << c.BodyHeight;
  }
}

TEST_F(UiTextEditorTest, TopLineClampsToTheLastFullPage)
{
  Editor->SetLines(PlainLines(30));
  EXPECT_EQ(Editor->LinesInPagePrev(30), 9);
  EXPECT_TRUE(Editor->SetTopLineIndex(100, false));
  EXPECT_EQ(Editor->TopLine(), 21);
  // The last page holds 9 of the 30 lines, so the limit is 21. A request for 25 is clamped to the
  // 21 already reached and returns false.
  EXPECT_FALSE(Editor->SetTopLineIndex(25, false));
  EXPECT_TRUE(Editor->SetTopLineIndex(-4, false));
  EXPECT_EQ(Editor->TopLine(), 0);
  // A shorter side's body height lets this side scroll as far as that one.
  TTestTextEditor* shorter = Make(false, 300, 80);
  shorter->SetLines(PlainLines(30));
  EXPECT_EQ(shorter->GetMaxTopLineIndex(), 26);
  // The limit now follows the shorter body, whose page holds 4 lines: 30 - 4 gives 26. Otherwise
  // this side would stop at 21 while the other one goes on.
  Editor->SetBodyMinHeight(80);
  EXPECT_EQ(Editor->GetMaxTopLineIndex(), 26);
  EXPECT_TRUE(Editor->SetTopLineIndex(100, false));
  EXPECT_EQ(Editor->TopLine(), 26);
  EXPECT_TRUE(shorter->Faults.empty());
  delete shorter;  // freed on its own, children and all
}

TEST_F(UiTextEditorTest, ScrollingMovesThePixelsOfTheLinesPassed)
{
  std::vector<TTestLine> lines = PlainLines(60);
  lines[2].Gap = boolFalse;
  Editor->SetLines(lines);
  Editor->SetShowGapBars(true);
  const int gap = Editor->GapHeight();
  ASSERT_GT(gap, 1);
  // A full paint comes first, so that the picture to compare with is complete and no earlier paint
  // is left to be counted after Paints is cleared.
  Editor->Body()->Invalidate();
  Settle();
  const QImage before = Screen();
  const TPoint origin = Editor->Body()->Origin();
  Editor->Paints.clear();
  ASSERT_TRUE(Editor->SetTopLineIndex(3, false));
  const int amount = 3 * Editor->LineHeight() + gap;
  EXPECT_EQ(Editor->Body()->Origin().Y, origin.Y + amount);
  Settle();
  const QImage after = Screen();
  QRegion painted;
  for (const QRegion& r : Editor->Paints) painted += r;
  const int h = Editor->Body()->Height();
  const int w = Editor->Body()->Width();
  // Only the strip uncovered at the bottom may be painted; the rest has to come from moved pixels.
  EXPECT_EQ(painted, QRegion(0, h - amount, w, amount));
  const QPoint at = Editor->Body()->Handle()->mapTo(Window->Handle(), QPoint(0, 0));
  // Samples every third pixel row near the left edge: what is now at y must have been at y +
  // amount before the scroll.
  for (int y = 0; y < h - amount; y += 3)
    ASSERT_EQ(after.pixel(at.x() + 5, at.y() + y), before.pixel(at.x() + 5, at.y() + y + amount)) << y;
  // Back up by two lines: only the strip at the top paints.
  Editor->Paints.clear();
  ASSERT_TRUE(Editor->SetTopLineIndex(1, false));
  Settle();
  painted = QRegion();
  for (const QRegion& r : Editor->Paints) painted += r;
  EXPECT_EQ(painted, QRegion(0, 0, w, 2 * Editor->LineHeight() + gap));
  // Farther than the drawn pixels reach: re-based and repainted whole.
  Editor->Paints.clear();
  ASSERT_TRUE(Editor->SetTopLineIndex(40, false));
  EXPECT_EQ(Editor->Body()->Origin().Y, TUiTextBaseChild::DocMiddle);
  Settle();
  painted = QRegion();
  for (const QRegion& r : Editor->Paints) painted += r;
  EXPECT_EQ(painted, QRegion(0, 0, w, h));
  const QImage far = Screen();
  EXPECT_EQ(far.pixel(at.x() + 5, at.y() + 2), QColor(Qt::green).rgb());  // line 40 in lime
}

TEST_F(UiTextEditorTest, ChildOriginsReBaseAtTheDocumentsEdgeAndWhenTheMappingChanges)
{
  Editor->SetLines(PlainLines(50));
  TUiTextBody* body = Editor->Body();
  ASSERT_EQ(body->Origin(), (TPoint{0, TUiTextBaseChild::DocMiddle}));
  int last = body->Origin().Y;
  int steps = 0;
  // The origin starts at DocMiddle, so the step count lets the first round in. After that only a
  // re-base can bring the origin back to DocMiddle and end the loop, and the limit on steps ends
  // it if none comes.
  while (body->Origin().Y != TUiTextBaseChild::DocMiddle || steps == 0) {
    last = body->Origin().Y;
    body->ScrollBy(0, -150);
    ASSERT_LT(++steps, 10000);
  }
  // last is the origin before the final scroll: still inside the document, but 150 more would have
  // reached DocHeight. So the re-base came neither too early nor too late.
  EXPECT_GE(last + 150, TUiTextBaseChild::DocHeight);
  EXPECT_LT(last, TUiTextBaseChild::DocHeight);
  // Changed lines re-base every child.
  ASSERT_TRUE(Editor->SetTopLineIndex(2, false));
  ASSERT_NE(body->Origin().Y, TUiTextBaseChild::DocMiddle);
  Editor->Lines.push_back({u"more"});
  Editor->LineCountChanged(50, 1);
  EXPECT_EQ(body->Origin().Y, TUiTextBaseChild::DocMiddle);
  EXPECT_EQ(Editor->Gutter()->Origin().Y, TUiTextBaseChild::DocMiddle);
  EXPECT_EQ(Editor->TopLine(), 2);
}

TEST_F(UiTextEditorTest, HorzCountGrowsWithLaidOutLinesAndResetsFromThePage)
{
  // The lines are made of spaces because a space is exactly one column wide, so the counts can be
  // read off the text: 4 spaces and the ending give 5, 20 give 21 and 100 give 101.
  std::vector<TTestLine> lines = PlainLines(40, u"    ");
  lines[3].Text = std::u16string(20, u' ');
  lines[30].Text = std::u16string(100, u' ');
  Editor->SetLines(lines);
  EXPECT_EQ(Editor->HorzCount(), 0);
  Editor->Notes.clear();
  TUiTextEnum e = Walker(0);
  e.GetFrags();
  EXPECT_EQ(Editor->HorzCount(), 5);  // four spaces and the line end
  e.SetPosW(3, 1);
  e.GetFrags();
  EXPECT_EQ(Editor->HorzCount(), 21);
  // The count grew twice, from 0 to 5 and from 5 to 21, and each growth was reported once.
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"HorzCount", "HorzCount"}));
  e.SetPosW(30, 1);
  e.GetFrags();
  EXPECT_EQ(Editor->HorzCount(), 101);
  Editor->LineWAsked.clear();
  EXPECT_TRUE(Editor->ResetHorzCount());
  EXPECT_EQ(Editor->HorzCount(), 21);
  for (int l : Editor->LineWAsked) EXPECT_LT(l, Editor->LinesInPage() + 1);
  // Horizontal scrolling moves by whole columns within the count.
  Editor->SetBounds(10, 10, 80, 160);
  EXPECT_TRUE(Editor->SetTopHorzIndex(100, false));
  // The limit is the count less the columns that fit into the narrowed body, so the last column
  // ends up at the right edge.
  EXPECT_EQ(Editor->TopHorz(), 21 - Editor->HorzInPagePrev(-1));
  EXPECT_EQ(Editor->Body()->Origin().X, static_cast<int>(Editor->TopHorz() * Editor->HorzWidth()));
  // Two columns back: the pixels move and only the strip at the left paints.
  Settle();
  Editor->Paints.clear();
  EXPECT_TRUE(Editor->SetTopHorzIndex(Editor->TopHorz() - 2, false));
  Settle();
  QRegion painted;
  for (const QRegion& r : Editor->Paints) painted += r;
  EXPECT_EQ(painted, QRegion(0, 0, static_cast<int>(2 * Editor->HorzWidth()), Editor->Body()->Height()));
  // With wrap the first column stays 0.
  Editor->SetWrap(true);
  EXPECT_EQ(Editor->GetMaxTopHorzIndex(), 0);
}

// ---------------------------------------------------------------------------
// Changed lines

TEST_F(UiTextEditorTest, LineCountChangesKeepCaretAnchorAndTopLine)
{
  struct TCase {
    int Index;
    int Delta;
    int Cur;
    int Anchor;
    int Top;
  } cases[] = {
      {0, 3, 13, 15, 9},    // insert before all
      {11, 2, 10, 14, 6},   // between caret and anchor
      {10, 2, 12, 14, 6},   // at the caret
      {0, -3, 7, 9, 3},     // delete before all
      {9, -3, 9, 9, 6},     // the caret's line deleted
      {5, -4, 6, 8, 5},     // the top line deleted
      {8, -32, 7, 7, 0},    // the side shrinks below caret, anchor and top
      {0, -40, 0, 0, 0},    // to nothing
  };
  for (const TCase& c : cases) {
    Editor->SetLines(PlainLines(40));
    Editor->SetCurAnchor({10, 2}, {12, 3});
    Editor->Sel().SetEx(10, 12, 2, 2, false);
    Editor->SetTopLineIndex(6, false);
    ASSERT_EQ(Editor->TopLine(), 6);
    Editor->Lines.resize(40 + c.Delta, {u"line"});
    Editor->BeginUpdate();
    Editor->LineCountChanged(c.Index, c.Delta);
    Editor->EndUpdate();
    EXPECT_EQ(Editor->CurPos().Line, c.Cur) << c.Index << " " << c.Delta;
    EXPECT_EQ(Editor->AnchorPos().Line, c.Anchor) << c.Index << " " << c.Delta;
    EXPECT_EQ(Editor->TopLine(), c.Top) << c.Index << " " << c.Delta;
    if (Editor->LineCount() == 0) {
      EXPECT_EQ(Editor->CurPos(), (TVtInteger2Pos{0, 1}));
      EXPECT_FALSE(Editor->Sel().GetExists());
    }
    // Walking the page asks for real lines only.
    TUiTextEnum e;
    // Unlike a paint, this walk passes 0 and so may step onto the trailing gap line. The positions
    // kept from before a deletion must not lead to a request beyond the new end.
    e.Init(Editor);
    e.InitBodyY(-1);
    do e.GetFrags();
    while (e.RowYNext(0));
    EXPECT_TRUE(Editor->Faults.empty()) << c.Index << " " << c.Delta;
  }
}

TEST_F(UiTextEditorTest, ChangedTextIsLaidOutAgain)
{
  Editor->SetLines(PlainLines(5, u"ab"));
  TUiTextEnum e = Walker(3);
  // Two characters and the line ending make three widths; after the change to "abcdef" there are
  // seven. The old three would show that the cached layout was still in use.
  EXPECT_EQ(e.GetWidths().Vals.size(), 3u);
  Editor->Lines[3].Text = u"abcdef";
  Editor->LineRangeChanged(3, 3);
  TUiTextEnum f = Walker(3);
  EXPECT_EQ(f.GetWidths().Vals.size(), 7u);
  EXPECT_EQ(f.GetFrags()[0].Text, u"abcdef");
}

TEST_F(UiTextEditorTest, AFailingDataCallUnlocksAndLeavesThePartMissing)
{
  Editor->SetLines(PlainLines(5, u"ab"));
  for (int* raise : {&Editor->RaiseOnLineW, &Editor->RaiseOnSegs}) {
    *raise = 2;
    TUiTextEnum e = Walker(2);
    EXPECT_THROW(e.GetWidths(), EVtException);
    EXPECT_EQ(Editor->LockDepth, 0);
    // The widths must not count as present after the failure, or the next request would get an
    // incomplete layout instead of measuring again.
    EXPECT_FALSE(Editor->LineList().GetLines(2)->Parts.Contains(lpWidths));
    *raise = -1;
    TUiTextEnum f = Walker(2);
    EXPECT_EQ(f.GetWidths().Vals.size(), 3u);
    EXPECT_TRUE(Editor->LineList().GetLines(2)->Parts.Contains(lpWidths));
    Editor->LineRangeChanged(2, 2);
  }
}

// ---------------------------------------------------------------------------
// Hit testing

TEST_F(UiTextEditorTest, HitTestingBodyGutterAndGaps)
{
  std::vector<TTestLine> lines = PlainLines(6, u"    ");
  // boolFalse is a collapsed gap, whose button offers to expand it and names its size; boolTrue is
  // an expanded one, whose button offers to collapse it.
  lines[2].Gap = boolFalse;
  lines[2].GapSize = 3;
  lines[4].Gap = boolTrue;
  Editor->SetLines(lines);
  Editor->TrailingGap = boolFalse;
  Editor->ButtonLines = {1};
  Editor->SetGutterBtnCount(1);
  Editor->SetGutterWidth(40);
  const int lh = Editor->LineHeight();
  struct TCase {
    bool Gutter;
    TPoint Point;
    TUiTextHitPart Part;
    int Line;
    int Char;
    std::string Hint;
  } hidden[] = {
      {false, {10, 3}, hpBody, 0, 2, ""},
      {false, {13, lh + 3}, hpBody, 1, 3, ""},
      {false, {200, 3}, hpBody, 0, 5, ""},
      {true, {30, lh + 3}, hpGutter, 1, 1, ""},
      {true, {6, lh + 3}, hpGutterBtn, 1, 1, "button of line 1"},
      {true, {6, 3}, hpGutter, 0, 1, ""},  // line 0 has no button
      {true, {4, 2 * lh + 2}, hpGapBtn, 2, 1, "Expand Filtered Gap (3 lines)"},
      {true, {4, 4 * lh + 2}, hpGapBtn, 4, 1, "Collapse Filtered Gap"},
      {false, {10, 150}, hpBody, 5, 2, ""},  // below the last line
      {false, {-1, 3}, hpNone, -1, 1, ""},
  };
  for (const TCase& c : hidden) {
    TUiTextHitData hit;
    // The cast gives both branches of the conditional a common type; a gutter pointer and a body
    // pointer have none without it.
    Editor->HitTest(c.Gutter ? static_cast<TUiTextChild*>(Editor->Gutter()) : Editor->Body(), c.Point, hit);
    EXPECT_EQ(hit.Part, c.Part) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(hit.Pos.Line, c.Line) << c.Point.X << "," << c.Point.Y;
    // The character is compared for hits in the body only. In the gutter rows of the table it is
    // just a filler.
    if (c.Part == hpBody) {
      EXPECT_EQ(hit.Pos.Col, c.Char) << c.Point.X << "," << c.Point.Y;
    }
    EXPECT_EQ(hit.Hint, c.Hint) << c.Point.X << "," << c.Point.Y;
  }
  // With gap bars the bars answer, and the hint leaves out the size.
  Editor->SetShowGapBars(true);
  const int gap = Editor->GapHeight();
  struct TBarCase {
    bool Gutter;
    TPoint Point;
    TUiTextHitPart Part;
    int Line;
    std::string Hint;
  } bars[] = {
      {false, {10, 2 * lh + 2}, hpGapBar, 2, ""},
      {true, {4, 2 * lh + gap / 2}, hpGapBtn, 2, "Expand Filtered Gap"},
      {false, {10, 2 * lh + gap + 2}, hpBody, 2, ""},
      {false, {10, 6 * lh + gap + 2}, hpGapBar, 6, ""},  // the trailing gap line's bar
      {false, {10, 6 * lh + gap + 20}, hpBody, 5, ""},
  };
  for (const TBarCase& c : bars) {
    TUiTextHitData hit;
    Editor->HitTest(c.Gutter ? static_cast<TUiTextChild*>(Editor->Gutter()) : Editor->Body(), c.Point, hit);
    EXPECT_EQ(hit.Part, c.Part) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(hit.Pos.Line, c.Line) << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(hit.Hint, c.Hint) << c.Point.X << "," << c.Point.Y;
  }
}

// ---------------------------------------------------------------------------
// Placement

TEST_F(UiTextEditorTest, StatusBarGetsNothingOnANarrowEditor)
{
  Editor->StatusBar()->SetVisible(true);
  Editor->SetScrollBars(ssBoth);
  for (int i = 0; i < 2; ++i) Editor->StatusBar()->Panels().Add()->SetWidth(50);
  // The horizontal scroll bar keeps at least five times this width, and the status bar gets what
  // is left, up to the 100 pixels of its two panels. So 5 * sw leaves 0, 5 * sw + 30 leaves 30,
  // and 400 is enough for all 100.
  const int sw = GetUiScrollWidth(Editor);
  struct TCase {
    int Width;
    int Status;
  } cases[] = {{5 * sw - 1, 0}, {5 * sw, 0}, {5 * sw + 30, 30}, {400, 100}};
  for (const TCase& c : cases) {
    Editor->SetBounds(10, 10, c.Width, 160);
    EXPECT_EQ(Editor->StatusBar()->Width(), c.Status) << c.Width;
    EXPECT_EQ(Editor->HScrollBar()->Width(), c.Width - c.Status) << c.Width;
    EXPECT_EQ(Editor->HScrollBar()->Left(), c.Status) << c.Width;
    EXPECT_EQ(Editor->Body()->Width(), c.Width - sw) << c.Width;
    EXPECT_EQ(Editor->Body()->Height(), 160 - GetUiScrollHeight(Editor)) << c.Width;
  }
  // Without the horizontal bar the status bar takes the whole width.
  Editor->SetScrollBars(ssVertical);
  EXPECT_EQ(Editor->StatusBar()->Width(), 400);
}

}  // namespace
