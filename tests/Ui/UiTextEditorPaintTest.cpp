// The text editor's own painting on real editors offscreen: pixel probes of
// the body, the gap bars, the caret marks, the ruler and the gutter; the
// children and defaults of a side editor; the paint regions of scrolling
// and of properties set to their values; the destruction guard. Writes
// screenshots of two sides of a comparison in light and dark.
#include "TestTextEditor.h"

#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiText.h"

#include "LclImageList.h"
#include "LclTestSupport.h"
#include "LclTimer.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

// Paints as the editor does, recording every paint's child and region, with
// line, gutter, bracket and button colours from tables.
class TPaintEditor : public TTestTextEditor {
public:
  using TTestTextEditor::TTestTextEditor;

  // The region is the painter's clip when the paint begins. It is recorded before the real
  // painting, so a paint that raises is listed too. Paints gets the body's regions, ChildPaints
  // those of every child.
  void ChildPaint(TUiTextBaseChild* Child) override
  {
    ChildPaints.push_back({Child, Child->Canvas().Painter()->clipRegion()});
    if (Child == Body()) Paints.push_back(ChildPaints.back().Region);
    TUiTextEditor::ChildPaint(Child);
  }
  // The base class fills in its colours first and the tables then replace them, so a line without
  // an entry keeps the base result. An extra row takes ExtraBack and ExtraStyle even when its line
  // has an entry in LineBacks.
  void GetLineColors(int Line, bool ExtraRow, TColor& Back, TColor& Fore, TBrushStyle& Style) override
  {
    TTestTextEditor::GetLineColors(Line, ExtraRow, Back, Fore, Style);
    if (RaiseOnLineColors == Line) throw EVtException("no colours");
    if (ExtraRow) {
      Back = ExtraBack;
      Style = ExtraStyle;
    } else if (LineBacks.contains(Line)) {
      Back = LineBacks.at(Line);
      Style = LineStyles.contains(Line) ? LineStyles.at(Line) : bsSolid;
    }
  }
  void GetGutterColors(int Line, TColor& Color, int& ImageIndex) override
  {
    TTestTextEditor::GetGutterColors(Line, Color, ImageIndex);
    if (Strips.contains(Line)) Color = Strips.at(Line);
  }
  // The part comes from the table and the colour is fixed to red, which the gutter test probes
  // for; Filled stays as the base class left it.
  void GetBracketColors(int Line, TVtRangePart& Part, TColor& Color, bool& Filled) override
  {
    TTestTextEditor::GetBracketColors(Line, Part, Color, Filled);
    if (Brackets.contains(Line)) {
      Part = Brackets.at(Line);
      Color = clRed;
    }
  }
  // An image index of 0 gives the line a button in the first column; further columns keep the base
  // result.
  void GetGutterBtnColors(int Line, int Button, int& ImageIndex, bool& Checked) override
  {
    TTestTextEditor::GetGutterBtnColors(Line, Button, ImageIndex, Checked);
    if (Button == 0 && ButtonLines.contains(Line)) ImageIndex = 0;
  }
  void PageChanged() override
  {
    TTestTextEditor::PageChanged();
    // This must stay the last statement, since no member may be touched once the object is gone.
    // The editor has to be on the heap, and whoever holds a pointer to it must drop it.
    if (FreeOnPage) delete this;
  }

  struct TChildPaint {
    TUiTextBaseChild* Child;
    QRegion Region;
  };
  // The tables below are plain fields: changing one invalidates nothing, so a test has to repaint
  // before it looks at the pixels.
  std::vector<TChildPaint> ChildPaints;
  std::map<int, TColor> LineBacks;
  std::map<int, TBrushStyle> LineStyles;
  std::map<int, TColor> Strips;
  std::map<int, TVtRangePart> Brackets;
  TColor ExtraBack = clSilver;
  TBrushStyle ExtraStyle = bsSolid;
  // The value -1 matches no line and so turns the exception off.
  int RaiseOnLineColors = -1;
  bool FreeOnPage = false;
};

std::vector<TTestLine> Lines(int Count, const std::u16string& Text = u"text")
{
  std::vector<TTestLine> lines(Count);
  for (int i = 0; i < Count; ++i) lines[i].Text = Text + u" " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
  return lines;
}

// QRgb has red in its high colour byte and TColor in its low one, so the channels are passed one
// by one. Alpha is dropped.
TColor Rgb(QRgb P)
{
  return RGBToColor(static_cast<std::uint8_t>(qRed(P)), static_cast<std::uint8_t>(qGreen(P)),
                    static_cast<std::uint8_t>(qBlue(P)));
}

// SetUp makes one full-size editor without bars, and the tests read its pixels from a grab of the
// window. A test that needs other bounds deletes it and stores another editor, or null, in Editor.
class UiTextEditorPaintTest : public TTextEditorWindowTest<TPaintEditor> {
protected:
  void SetUp() override
  {
    OpenWindow(900, 420);
    Editor = Make(false);
  }
  // A side editor in a fixed font, without bars or status bar.
  TPaintEditor* Make(bool Details, int Left = 10, int Width = 860, int Height = 200, bool Side = false)
  {
    auto* e = new TPaintEditor(Window.get(), Details, Side);
    e->Font().SetName("Courier");
    e->Font().SetSize(12);
    e->SetParent(Window.get());
    e->StatusBar()->SetVisible(false);
    e->SetScrollBars(ssNone);
    // Side editors align to the client area by default, which would override the bounds set next.
    e->SetAlign(alNone);
    e->SetBounds(Left, 10, Width, Height);
    // The cell sizes are measured again after the font is set, because the tests work out their
    // pixel positions from HorzWidth() and LineHeight().
    e->UpdateHorzWidth();
    e->UpdateLineHeight();
    Settle();
    return e;
  }
  // The colour at X, Y of a control, from a fresh screen grab.
  TColor At(TControl* C, int X, int Y) const { return At(Screen(), C, X, Y); }
  // Both points go through screen coordinates, and their difference is the pixel's place in a grab
  // that starts at the window's client origin. Tests with many probes take one grab and pass it
  // in, so all of them see the same picture.
  TColor At(const QImage& Image, TControl* C, int X, int Y) const
  {
    const TPoint p = C->ClientToScreen({X, Y});
    const TPoint o = Window->ClientToScreen({0, 0});
    return Rgb(Image.pixel(p.X - o.X, p.Y - o.Y));
  }
  // The columns of row Y in X0 .. X1 whose colour is not Back.
  std::vector<int> Marks(const QImage& Image, TControl* C, int Y, int X0, int X1, TColor Back) const
  {
    std::vector<int> xs;
    for (int x = X0; x < X1; ++x)
      if (At(Image, C, x, Y) != Back) xs.push_back(x);
    return xs;
  }
  void Repaint()
  {
    // Body and gutter are controls of their own, so each is invalidated beside the editor. Settle
    // then lets the pending paints run before a test grabs the window.
    Editor->Invalidate();
    Editor->Body()->Invalidate();
    Editor->Gutter()->Invalidate();
    Settle();
  }
};

const TColor White = clWhite;

// ---------------------------------------------------------------------------
// Body

TEST_F(UiTextEditorPaintTest, CollapsedGapIsALineOrACentredBar)
{
  // The long lines leave room to scroll sideways at the end of the test.
  std::vector<TTestLine> lines = Lines(8, std::u16string(200, u'x'));
  lines[3].Gap = boolFalse;
  lines[3].GapSize = 12;
  Editor->SetLines(lines);
  Editor->SetBodyColor(White);
  Editor->SetGutterColor(White);
  Settle();
  const int lh = Editor->LineHeight();
  const TColor ink = ColorToRGB(clBtnText);
  EXPECT_EQ(Editor->GapHeight(), 1);
  const QImage hidden = Screen();
  for (const int x : {0, 300, 700}) EXPECT_EQ(At(hidden, Editor->Body(), x, 3 * lh), ink) << x;

  Editor->SetShowGapBars(true);
  Settle();
  const int gh = Editor->GapHeight();
  ASSERT_GE(gh, 2);
  const int w = Editor->Body()->Width();
  // The text's ink lies centred between the two halves of the middle line.
  const auto centre = [&] {
    const QImage img = Screen();
    // The first and last pixel row of the bar and its middle line are skipped, so what is left is
    // the ink of the text. With no ink at all, high stays at -1 and the check below fails instead
    // of a made-up centre passing. Ink from 380 to 480 would give 430.
    int low = w, high = -1;
    for (int y = 3 * lh + 1; y < 3 * lh + gh - 1; ++y) {
      if (y == 3 * lh + gh / 2) continue;
      for (const int x : Marks(img, Editor->Body(), y, 0, w, White)) {
        low = std::min(low, x);
        high = std::max(high, x);
      }
    }
    EXPECT_GT(high, low);
    return (low + high) / 2.0;
  };
  EXPECT_NEAR(centre(), w / 2.0, 3);
  EXPECT_EQ(At(Editor->Body(), 2, 3 * lh + gh / 2), ink);
  ASSERT_TRUE(Editor->SetTopHorzIndex(7, false));
  Settle();
  // Scrolling the text sideways must not carry the bar's caption along.
  EXPECT_NEAR(centre(), w / 2.0, 3);
}

TEST_F(UiTextEditorPaintTest, CurrentLineGuidesOnlyOnTheCaretLinesFirstAndLastRow)
{
  std::vector<TTestLine> lines = Lines(6);
  lines[1].Text = std::u16string(400, u'w');  // three rows or more when wrapped
  Editor->SetLines(lines);
  Editor->SetBodyColor(White);
  // The right margin is drawn in the same faint colour as the guides, so it is turned off to keep
  // it out of the probes.
  Editor->SetRightMarginOffset(0);
  Editor->SetWrap(true);
  Editor->SetCurAnchor({1, 1}, {1, 1});
  Repaint();
  const int lh = Editor->LineHeight();
  const int rows = Editor->GetRowCount(1);
  ASSERT_GE(rows, 3);
  const QImage img = Screen();
  const int x = Editor->Body()->Width() - 3;
  EXPECT_EQ(At(img, Editor->Body(), x, lh), clFaintLine);
  EXPECT_EQ(At(img, Editor->Body(), x, lh + rows * lh - 1), clFaintLine);
  EXPECT_EQ(At(img, Editor->Body(), x, 2 * lh), White);       // a middle row's top
  EXPECT_EQ(At(img, Editor->Body(), x, 2 * lh - 1), White);   // the first row's bottom
  EXPECT_EQ(At(img, Editor->Body(), x, 0), White);            // another line

  TPaintEditor* details = Make(true, 10, 400, 40);
  details->SetLines(Lines(1));
  details->SetBodyColor(White);
  details->SetRightMarginOffset(0);
  details->Body()->Invalidate();
  Settle();
  // The only line of a details editor gets no guide at its top.
  EXPECT_EQ(At(details->Body(), details->Body()->Width() - 3, 0), White);
  delete details;
}

TEST_F(UiTextEditorPaintTest, RightMarginAtItsColumnAndNoneAtZero)
{
  Editor->SetLines(Lines(3));
  Editor->SetBodyColor(White);
  Settle();
  // HorzWidth() can be fractional, and the product is rounded down: a width of 7.2 would put the
  // margin at x = 576.
  const int m = static_cast<int>(std::floor(80 * Editor->HorzWidth()));
  ASSERT_LT(m, Editor->Body()->Width());
  EXPECT_EQ(At(Editor->Body(), m, 2), clFaintLine);
  EXPECT_EQ(At(Editor->Body(), m + 1, 2), White);
  // An offset of 0 means no margin, not a margin in column 0.
  Editor->SetRightMarginOffset(0);
  Settle();
  EXPECT_EQ(At(Editor->Body(), m, 2), White);
}

TEST_F(UiTextEditorPaintTest, ExtraRowsHatchesAndTheAreaBelowTheLastLine)
{
  std::vector<TTestLine> lines = Lines(4);
  lines[1].MaxRows = 3;
  Editor->SetLines(lines);
  Editor->SetWrap(true);
  Editor->SetBodyColor(clYellow);
  Editor->SetRightMarginOffset(0);
  Editor->SetDimPct(50);
  Settle();
  const int lh = Editor->LineHeight();
  const int w = Editor->Body()->Width();
  QImage img = Screen();
  // The two extra rows of line 1: the extra-row colour and no text.
  const TColor extra = Editor->DimColor(clSilver);
  for (int y = 2 * lh; y < 4 * lh; y += 2) {
    const std::vector<int> xs = Marks(img, Editor->Body(), y, 0, w, extra);
    EXPECT_TRUE(xs.empty()) << y << " " << xs.front() << ".." << xs.back() << " "
                            << At(img, Editor->Body(), xs.front(), y);
  }
  // Below the last line (rows 0, 1 + 2 extra, 2, 3): the dimmed body colour.
  EXPECT_EQ(At(img, Editor->Body(), 5, 6 * lh + 5), Editor->DimColor(clYellow));
  // If dimming left yellow as it is, the check before would prove nothing.
  EXPECT_NE(Editor->DimColor(clYellow), ColorToRGB(clYellow));

  // A hatched line keeps its pattern when the view scrolls under it.
  Editor->SetDimPct(0);
  std::vector<TTestLine> many = Lines(40);
  Editor->SetLines(many);
  for (int i = 0; i < 40; ++i) {
    Editor->LineBacks[i] = clWhite;
    Editor->LineStyles[i] = bsBDiagonal;
  }
  Repaint();
  img = Screen();
  std::vector<TColor> before;
  for (int x = w - 40; x < w - 20; ++x) before.push_back(At(img, Editor->Body(), x, 2 * lh + 3));
  ASSERT_TRUE(Editor->SetTopLineIndex(1, false));
  // A full repaint draws the hatch anew, so equal pixels cannot come from merely moved ones.
  Repaint();
  img = Screen();
  std::vector<TColor> after;
  for (int x = w - 40; x < w - 20; ++x) after.push_back(At(img, Editor->Body(), x, lh + 3));
  EXPECT_EQ(before, after);
  // An all-white strip would also compare equal, so some hatch pixels must be there.
  EXPECT_NE(std::count(before.begin(), before.end(), clWhite), static_cast<long>(before.size()));
}

TEST_F(UiTextEditorPaintTest, CaretMarksWhenTheSystemCaretIsNotShown)
{
  Editor->SetLines(Lines(3));
  Editor->SetBodyColor(White);
  Editor->SetRightMarginOffset(0);
  Editor->SetCurAnchor({2, 3}, {2, 3});
  Repaint();
  const int lh = Editor->LineHeight();
  // Column 3 begins two cells from the left. The probes at x - 1 and x show the mark on both sides
  // of that edge, and the probe at 2 * lh + 1 keeps clear of the guide on the row's first pixel
  // line.
  const int x = static_cast<int>(std::floor(2 * Editor->HorzWidth()));
  EXPECT_EQ(At(Editor->Body(), x - 1, 2 * lh + 1), White);  // unfocused: nothing by default
  Editor->SetShowUnfocused(true);
  Settle();
  QImage img = Screen();
  EXPECT_EQ(At(img, Editor->Body(), x - 1, 2 * lh + lh / 2), clFaintLine);
  EXPECT_EQ(At(img, Editor->Body(), x, 2 * lh + lh / 2), clFaintLine);
  EXPECT_EQ(At(img, Editor->Body(), x, 2 * lh + 1), clFaintLine);

  // Hex details: an outline round the caret's cell.
  TPaintEditor* hex = Make(true, 10, 600, 40);
  hex->SetDetailsKind(dkHex);
  hex->SetLines({TTestLine(u"abcd")});
  hex->SetBodyColor(White);
  // Column 2 is the second cell, from cw to 2 * cw. With a cell of 7.2 the outline's left side is
  // at 7 and its right side at 14 - 1 = 13.
  hex->SetCurAnchor({0, 2}, {0, 2});
  hex->SetShowUnfocused(true);
  hex->Body()->Invalidate();
  Settle();
  const double cw = hex->HorzWidth();
  const int left = static_cast<int>(std::floor(cw));
  img = Screen();
  EXPECT_EQ(At(img, hex->Body(), left, lh / 2), clFaintLine);
  EXPECT_EQ(At(img, hex->Body(), left + 1, 0), clFaintLine);
  EXPECT_EQ(At(img, hex->Body(), static_cast<int>(std::floor(2 * cw)) - 1, lh / 2), clFaintLine);
  hex->SetFocus();
  // The focus may take several rounds of events to arrive, or not arrive at all offscreen; the
  // black outline is checked only when it did.
  for (int i = 0; i < 20 && !hex->Focused(); ++i) Settle();
  if (hex->Focused()) {
    hex->Body()->Invalidate();
    Settle();
    EXPECT_EQ(At(hex->Body(), left, lh / 2), ColorToRGB(clBlack));
  }
  delete hex;
}

TEST_F(UiTextEditorPaintTest, AColourCallThatRaisesEndsThePassAndTheNextPaintsNormally)
{
  Editor->SetLines(Lines(3));
  Editor->SetBodyColor(clYellow);
  Editor->LineBacks[0] = clAqua;
  Editor->RaiseOnLineColors = 0;
  Repaint();
  EXPECT_EQ(Editor->Locks, Editor->Unlocks);
  EXPECT_EQ(At(Editor->Body(), 300, 2), ColorToRGB(clYellow));
  Editor->RaiseOnLineColors = -1;
  Repaint();
  EXPECT_EQ(At(Editor->Body(), 300, 2), ColorToRGB(clAqua));
}

// ---------------------------------------------------------------------------
// Ruler and gutter

TEST_F(UiTextEditorPaintTest, GutterNumbersButtonsBracketsAndGapBoxes)
{
  std::vector<TTestLine> lines = Lines(9);
  lines[4].Text = std::u16string(300, u'm');  // wraps
  lines[6].Gap = boolFalse;
  Editor->SetLines(lines);
  Editor->LineNums = {{0, 0}, {1, -1}};
  Editor->ButtonLines = {2};
  Editor->Brackets = {{2, rpSingle}, {3, rpSingle}, {4, rpSingle}};
  Editor->SetGutterBtnCount(1);
  Editor->SetShowLineNum(true);
  Editor->SetWrap(true);
  Editor->SetGutterColor(White);
  Editor->SetShowRuler(true);
  Repaint();
  TUiTextGutter* g = Editor->Gutter();
  const int lh = Editor->LineHeight();
  const int gw = g->Width();
  const int numbersLeft = 18;  // right of the button column and the bracket
  QImage img = Screen();
  // "*" for 0, nothing for a negative number, digits for the others. The
  // asterisk sits high or low by the font: any scan line of the row counts.
  bool star = false;
  for (int y = 1; y < lh - 1 && !star; ++y) star = !Marks(img, g, y, numbersLeft, gw, White).empty();
  EXPECT_TRUE(star);
  for (int y = lh + 1; y < 2 * lh - 1; ++y) EXPECT_TRUE(Marks(img, g, y, numbersLeft, gw, White).empty()) << y;
  // The bracket column's centre: line 2 has a button there, line 3 a bracket.
  const TRect col = Editor->GutterBtnRect(0, 0);
  const int bx = col.Left + (col.Width() - 4) / 2;
  EXPECT_EQ(At(img, g, bx, 2 * lh + lh / 2), White);
  EXPECT_EQ(At(img, g, bx, 3 * lh + lh / 2), ColorToRGB(clRed));
  // The wrapped line 4: a begin tick on its first row, an end tick on its last.
  const int rows = Editor->GetRowCount(4);
  ASSERT_GE(rows, 2);
  EXPECT_EQ(At(img, g, bx + 2, 4 * lh + 2), ColorToRGB(clRed));
  EXPECT_EQ(At(img, g, bx + 2, 4 * lh + lh + 2), White);
  EXPECT_EQ(At(img, g, bx + 2, (4 + rows) * lh - 3), ColorToRGB(clRed));
  // The gap box of line 6 reaches up into line 5 even when only the rows
  // above the gap paint.
  const int y6 = (5 + rows) * lh + 0;
  const TRect box = Editor->GapBtnRect(y6);
  ASSERT_LT(box.Top, y6);
  // Rendering into an image allows a clip that ends exactly at the gap. The image is filled with
  // green first, so a pixel that was not painted can be told from one that was: the box shows
  // above y6, and at y6 the green remains.
  QImage part(g->Width(), g->Height(), QImage::Format_RGB32);
  part.fill(Qt::green);
  g->Handle()->render(&part, QPoint(), QRegion(0, 0, gw, y6));
  EXPECT_EQ(Rgb(part.pixel(box.Left + box.Width() / 2, box.Top)), ColorToRGB(clBtnText));
  EXPECT_EQ(Rgb(part.pixel(box.Left + box.Width() / 2, y6)), ColorToRGB(clLime));  // outside the clip

  // The numbers' column grows with the largest number.
  const int narrow = g->Width();
  // Five-digit numbers need more room than those of nine lines.
  Editor->SetLines(Lines(12000));
  EXPECT_GT(g->Width(), narrow);

  // A details editor's gutter is its button columns only.
  TPaintEditor* details = Make(true, 10, 400, 40, true);
  EXPECT_EQ(details->GutterBtnCount(), 1);
  EXPECT_EQ(details->GutterWidth(), ScaleValue(details, 14));
  delete details;
}

TEST_F(UiTextEditorPaintTest, NavigationButtonsRunOnlyWhenReleasedOnThePressedOne)
{
  TUiTextNav* nav = Editor->Nav();
  nav->SetVisible(true);
  Settle();
  ASSERT_GT(nav->Width(), 0);
  int top = 0, bottom = 0;
  struct TCounter {
    int* N;
    void Run(void*) { ++*N; }
  } topCounter{&top}, bottomCounter{&bottom};
  // The handlers are bound to counters on the test's stack, so the counts can be read after each
  // simulated click.
  nav->TopClick = VtMethod<&TCounter::Run>(&topCounter);
  nav->BottomClick = VtMethod<&TCounter::Run>(&bottomCounter);
  const int h = nav->GetBtnHeight();
  // Three buttons of height h are stacked, so 2 * h + 1 is in the last one and 3 * h is just past
  // it. Points outside, to the left as well, give -1.
  EXPECT_EQ(nav->BtnIndexOf(1, 2 * h + 1), 2);
  EXPECT_EQ(nav->BtnIndexOf(1, 3 * h), -1);
  EXPECT_EQ(nav->BtnIndexOf(-1, 1), -1);
  // The press is on the first button and the release on the third, so neither handler may run, and
  // the pressed state must be cleared for the next click.
  nav->MouseMove({}, 1, 1);
  nav->MouseDown(mbLeft, {}, 1, 1);
  nav->MouseMove({}, 1, 2 * h + 1);
  nav->MouseUp(mbLeft, {}, 1, 2 * h + 1);
  EXPECT_EQ(top + bottom, 0);
  EXPECT_EQ(nav->PressedIndex(), -1);
  nav->MouseDown(mbLeft, {}, 1, 2 * h + 1);
  nav->MouseUp(mbLeft, {}, 1, 2 * h + 1);
  EXPECT_EQ(bottom, 1);
  EXPECT_EQ(top, 0);
}

// ---------------------------------------------------------------------------
// Construction and properties

TEST_F(UiTextEditorPaintTest, SideEditorsAndTheirDefaults)
{
  auto* holder = new TCustomControl(Window.get());
  holder->SetParent(Window.get());
  // The holder's width is what the client-aligned side editor is expected to take on below.
  holder->SetBounds(0, 0, 300, 200);
  auto* side = new TPaintEditor(holder, false, true);
  side->SetParent(holder);
  auto* details = new TPaintEditor(Window.get(), true, true);
  details->SetParent(Window.get());
  Settle();
  EXPECT_EQ(side->BorderKind(), bkLowered);
  EXPECT_EQ(side->Align(), alClient);
  EXPECT_EQ(side->Width(), 300);
  EXPECT_EQ(side->GutterBtnCount(), 0);
  EXPECT_EQ(side->RightMarginOffset(), 80);
  EXPECT_EQ(side->TabSize(), 8);
  EXPECT_FALSE(side->TabStop());
  EXPECT_EQ(side->Body()->Handle()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(side->Gutter()->Font().Name(), "Terminal");
  EXPECT_EQ(side->Ruler()->Font().Name(), "Small Fonts");
  EXPECT_EQ(side->Ruler()->Height(), 14);
  EXPECT_FALSE(side->Ruler()->Visible());
  EXPECT_FALSE(side->Nav()->Visible());
  ASSERT_NE(side->ActiveTimer(), nullptr);
  EXPECT_FALSE(side->ActiveTimer()->Enabled());
  EXPECT_EQ(details->GutterBtnCount(), 1);
  EXPECT_FALSE(details->StatusBar()->Visible());
  EXPECT_FALSE(details->VScrollBar()->Visible());
  EXPECT_EQ(details->BorderKind(), bkNone);

  struct TCase {
    int Set, Got;
  } spacing[] = {{-60, -50}, {60, 50}, {7, 7}};
  // Line spacing is limited to -50 .. 50: -60 becomes -50, while 7 is kept as it is.
  for (const TCase& c : spacing) {
    side->SetLineSpacing(c.Set);
    EXPECT_EQ(side->LineSpacing(), c.Got) << c.Set;
  }

  auto* images = new TImageList(nullptr);
  side->SetGutterImages(images);
  EXPECT_EQ(side->GutterImages(), images);
  // The list is freed while the editor still refers to it, so the editor has to forget its
  // pointer. The list has no owner, which is why the test may delete it.
  delete images;
  EXPECT_EQ(side->GutterImages(), nullptr);
  delete details;
  // The side editor was made with the holder as its owner and goes with it.
  delete holder;
}

TEST_F(UiTextEditorPaintTest, PropertiesSetToTheirValuesRepaintNothing)
{
  Editor->SetLines(Lines(20));
  Settle();
  // The paints caused by loading the lines are dropped first, so whatever is recorded from here on
  // comes from the setters.
  Editor->ChildPaints.clear();
  TPaintEditor& e = *Editor;
  e.SetBodyColor(e.BodyColor());
  e.SetGutterColor(e.GutterColor());
  e.SetDimPct(e.DimPct());
  e.SetRightMarginOffset(e.RightMarginOffset());
  e.SetShowLineNum(e.ShowLineNum());
  e.SetShowUnfocused(e.ShowUnfocused());
  e.SetShowWS(e.ShowWS());
  e.SetShowGapBars(e.ShowGapBars());
  e.SetShowRuler(e.ShowRuler());
  e.SetRightGutter(e.RightGutter());
  e.SetWrap(e.Wrap());
  e.SetTabSize(e.TabSize());
  e.SetLineSpacing(e.LineSpacing());
  e.SetDetailsKind(e.DetailsKind());
  e.SetGutterBtnCount(e.GutterBtnCount());
  e.SetGutterImages(e.GutterImages());
  e.SetBorderKind(e.BorderKind());
  e.SetMarked(e.Marked());
  e.SetBodyMinHeight(e.BodyMinHeight());
  e.SetBodyMinWidth(e.BodyMinWidth());
  e.SetTopLineIndexProp(e.TopLine());
  e.SetTopHorzIndexProp(e.TopHorz());
  // An invalidated control paints only when events are handled; without this call the list would
  // be empty whatever the setters did.
  Settle();
  EXPECT_TRUE(e.ChildPaints.empty()) << e.ChildPaints.size();
}

// ---------------------------------------------------------------------------
// Scrolling and destruction

TEST_F(UiTextEditorPaintTest, OneLineScrollPaintsTheStripAndEqualsAFreshEditor)
{
  delete Editor;
  std::vector<TTestLine> lines = Lines(60, u"scrolled\ttext  with spaces");
  lines[5].Gap = boolFalse;
  lines[5].GapSize = 3;
  lines[9].Segs = {1, 4, 9, 27};
  // Both editors get the same content from one place, so they differ only in how their pixels came
  // about: one was scrolled, the other painted whole.
  const auto setUp = [&](TPaintEditor* E) {
    E->SetLines(lines);
    E->SetShowWS(true);
    E->SetShowGapBars(true);
    E->SetShowLineNum(true);
    E->LineBacks = {{3, clAqua}, {8, clYellow}};
    E->Strips = {{4, clRed}};
  };
  // Two bodies have to stand side by side in the 900 pixel window, at x 10 to 430 and 440 to 860.
  Editor = Make(false, 10, 420, 200);
  setUp(Editor);
  Settle();
  Editor->ChildPaints.clear();
  ASSERT_TRUE(Editor->SetTopLineIndex(1, false));
  Settle();
  const int lh = Editor->LineHeight();
  const int w = Editor->Body()->Width();
  const int h = Editor->Body()->Height();
  QRegion body, gutter;
  // The regions are joined, so several small paints count as one area. Whatever is not the body
  // goes into the gutter's region, so a paint by another child would show up there as well.
  for (const auto& p : Editor->ChildPaints) (p.Child == Editor->Body() ? body : gutter) += p.Region;
  // Only the strip uncovered at the bottom may paint; the rest is moved. With a body height of 200
  // and lines of 16 the strip is y 184 to 199.
  EXPECT_EQ(body, QRegion(0, h - lh, w, lh));
  EXPECT_EQ(gutter, QRegion(0, h - lh, Editor->Gutter()->Width(), lh));

  TPaintEditor* fresh = Make(false, 440, 420, 200);
  setUp(fresh);
  fresh->SetTopLineIndex(1, false);
  fresh->Invalidate();
  Settle();
  const QImage img = Screen();
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (At(img, Editor->Body(), x, y) != At(img, fresh->Body(), x, y)) ++differ;
  EXPECT_EQ(differ, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < Editor->Gutter()->Width(); ++x)
      if (At(img, Editor->Gutter(), x, y) != At(img, fresh->Gutter(), x, y)) ++differ;
  EXPECT_EQ(differ, 0);
  // The fixture knows just the editor in Editor, so the faults of this one are checked before it
  // is deleted.
  EXPECT_TRUE(fresh->Faults.empty());
  delete fresh;
}

TEST_F(UiTextEditorPaintTest, ALongRunScrolledSidewaysDrawsAsTheSameTextInShortRuns)
{
  // One run of 3,000 characters draws only its part inside the clip; the
  // same line cut into segments draws whole runs: the pixels must agree.
  delete Editor;
  std::u16string text;
  // The running alphabet makes a run that is drawn from a wrong offset show up as different
  // letters.
  for (int i = 0; i < 3000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  std::vector<TTestLine> lines = Lines(3);
  lines[1].Text = text;
  TPaintEditor* cut = nullptr;
  for (int k = 0; k < 2; ++k) {
    TPaintEditor* e = Make(false, k == 0 ? 10 : 440, 420, 200);
    // Segment starts count from 1, and the list closes with one past the end: 3001 for 3000
    // characters. The first editor was filled before this change and keeps its single run.
    if (k == 1) lines[1].Segs = {1, 701, 1401, 2101, 2801, 3001};
    e->SetLines(lines);
    Settle();
    // The view starts well inside the text, so the long run has characters hidden on both sides.
    e->CmdHScrollTo(1500, false);
    (k == 0 ? Editor : cut) = e;
  }
  Settle();
  const QImage img = Screen();
  const int lh = Editor->LineHeight();
  int differ = 0;
  int inked = 0;
  for (int y = lh; y < 2 * lh; ++y)
    for (int x = 0; x < Editor->Body()->Width(); ++x) {
      const TColor c = At(img, Editor->Body(), x, y);
      if (c != At(img, cut->Body(), x, y)) ++differ;
      // The row below the three lines is bare body and serves as background. Counting ink makes
      // sure that two blank lines do not pass as equal.
      if (c != At(img, Editor->Body(), x, 3 * lh + 2)) ++inked;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inked, 100);
  delete cut;
}

TEST_F(UiTextEditorPaintTest, AnEditorFreedInItsOwnNotificationIsLeftAlone)
{
  Editor->SetLines(Lines(50));
  Settle();
  Editor->FreeOnPage = true;
  // The notifications wait until EndUpdate, so both flags are pending when the first one frees the
  // editor.
  Editor->BeginUpdate();
  Editor->SetTopLineIndex(5, false);
  Editor->Notify({needPage, needSel});
  Editor->EndUpdate();  // PageChanged frees it; SelChanged must not run
  // The pointer dangles after EndUpdate and is cleared before anything can use it. The test passes
  // by getting this far without a crash.
  Editor = nullptr;
  Settle();
  SUCCEED();
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(UiTextEditorPaintTest, ScreenshotsOfAComparisonLightAndDark)
{
  delete Editor;
  Editor = nullptr;
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    // The theme is chosen before the editors are made, and light is restored after the loop so
    // that later tests do not run in the dark.
    LclTestSetDark(dark);
    // The pointers free each pass's editors at the end of the loop body, so the next theme starts
    // with an empty window.
    std::vector<std::unique_ptr<TPaintEditor>> editors;
    for (int side = 0; side < 2; ++side) {
      auto* e = Make(false, 10 + side * 440, 430, 300);
      std::vector<TTestLine> lines = Lines(40, side == 0 ? u"int value = compute(left);" : u"int value = compute(right);");
      lines[2].Text = u"\tindented with a tab and  two spaces";
      lines[4].Text = std::u16string(side == 0 ? u"a long line that wraps round at the right edge of the body, "
                                                 u"showing the rows of one line"
                                               : u"short");
      // With the same MaxRows on both sides, the short text is padded with extra rows to match the
      // wrapped one, keeping the lines below level.
      lines[4].MaxRows = 3;
      lines[6].Gap = boolFalse;
      lines[6].GapSize = 120;
      lines[9].Gap = boolTrue;
      lines[11].Segs = {1, 5, 11, 30};
      lines[12].Text = u"ctrl \x01\x1f chars";
      e->SetLines(lines);
      e->LineBacks = {{1, dark ? TColor(0x303060) : TColor(0xC0C0FF)}, {3, dark ? TColor(0x305030) : TColor(0xC0FFC0)}};
      e->LineStyles = {{3, side == 1 ? bsBDiagonal : bsSolid}};
      e->Strips = {{1, clRed}, {3, clGreen}};
      e->Brackets = {{1, rpBegin}, {2, rpMiddle}, {3, rpEnd}, {11, rpSingle}};
      e->ButtonLines = {13};
      e->SetGutterBtnCount(1);
      e->SetShowLineNum(true);
      e->SetShowGapBars(true);
      e->SetShowWS(true);
      e->SetWrap(true);
      e->SetShowRuler(true);
      e->SetRightMarginOffset(40);
      e->SetBorderKind(bkLowered);
      e->SetCurAnchor({3, 4}, {3, 4});
      // The right side is dimmed and the left is not, so each picture shows both states.
      if (side == 1) e->SetDimPct(50);
      editors.emplace_back(e);
    }
    auto* hex = Make(true, 10, 430, 40);
    // The full editors end at y = 310, so the details editors are moved below them.
    hex->SetTop(320);
    hex->SetDetailsKind(dkHex);
    hex->SetLines({TTestLine(u"hex details")});
    // This editor is not given the focus, so its caret mark has to be asked for to appear in the
    // picture.
    hex->SetShowUnfocused(true);
    hex->SetCurAnchor({0, 3}, {0, 3});
    editors.emplace_back(hex);
    auto* align = Make(true, 450, 430, 40);
    align->SetTop(320);
    align->SetDetailsKind(dkAlign);
    TTestLine l(u"aligned  details");
    // The segments are columns 1 to 7 and 8 to 16, with 17 closing the list, and each of the two
    // has its own count.
    l.Segs = {1, 8, 17};
    l.AlignCounts = {9, 12};
    align->SetLines({l});
    editors.emplace_back(align);
    Settle();
    const QString path = folder + (dark ? "/text-editor-dark.png" : "/text-editor-light.png");
    // The pictures are not compared with anything: the test fails only if saving fails or an
    // editor recorded a fault.
    EXPECT_TRUE(Screen().save(path)) << path.toStdString();
    for (auto& e : editors) EXPECT_TRUE(e->Faults.empty()) << e->Faults.front();
  }
  LclTestSetDark(false);
}

}  // namespace
