// The text editor's children and their painting: the body (rows with their
// fragments, backgrounds and hatches, whitespace marks, current-line guides,
// right margin, marked text, the inactive caret mark, and the gap bars on
// a second, floating pass), the ruler, the gutter (buttons, brackets,
// strips, numbers, images and gap boxes) and the navigation column; the
// children's event forwarding and the properties that only repaint.
//
// All painting is pulled: a walker visits the rows that meet the clip and
// lays them out as asked; nothing is kept between paints but the layout
// cache and the body font's style variants.
#include "UiTextEditor.h"

#include "UiDrawSegs.h"
#include "UiNativeDraw.h"
#include "UiStatusBar.h"
#include "UiText.h"

#include "LclInput.h"
#include "LclMenus.h"
#include "LclTimer.h"
#include "VtGraphics.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace {

TColor WindowColor(const TControl* Control) { return GetStyleColor(StyleServices(Control), scWindow); }

// A system colour holds no red, green or blue of its own, so ColorToRGB resolves it before the
// channels are read; clDefault is taken as the window text colour.
QColor QtColorOf(TColor C)
{
  const TColor rgb = ColorToRGB(C == clDefault ? clWindowText : C);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

// An empty string gives false, since all_of alone would be true for it and an empty fragment would
// count as spaces.
bool AllSpaces(const std::u16string& S)
{
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char16_t C) { return C == u' '; });
}

// A tab is below 0x20 and matches too, so DrawChars has to test for a single tab before it asks
// this.
bool AllControls(const std::u16string& S)
{
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char16_t C) { return C < 0x20 || C == 0x7F; });
}

// Widths of the gutter: a button column, and the margin and colour strip.
int GutterInts(const TControl* Control, int Index) { return ScaleValue(Control, Index == 1 ? 14 : 4); }

// Rounded up, so a fractional font height still fits into whole pixels when text is centred in a
// row or bar.
int FontPixelHeight(const TFont& Font) { return static_cast<int>(std::ceil(QFontMetricsF(Font.QtFont()).height())); }

void Line(TCanvas& C, int X1, int Y1, int X2, int Y2)
{
  C.MoveTo(X1, Y1);
  C.LineTo(X2, Y2);
}

}  // namespace

// The second parameter is ignored: the size is 6 whatever the caller passes.
void VtSmallFont(TFont& Font, int)
{
  Font.SetName("Small Fonts");
  Font.SetSize(6);
  Font.SetStyle({});
}

// ---------------------------------------------------------------------------
// Children

TUiTextBody::TUiTextBody(TUiTextEditor* AMain) : TUiTextChild(AMain)
{
  SetColor(WindowColor(this));
  SetParentFont(true);
}

TUiTextGutter::TUiTextGutter(TUiTextEditor* AMain) : TUiTextChild(AMain)
{
  SetColor(WindowColor(this));
  // Detached from the parent's font first, so that the name, size and colour set below stay the
  // gutter's own.
  SetParentFont(false);
  Font().SetName("Terminal");
  Font().SetSize(7);
  Font().SetColor(clBtnText);
  Font().SetStyle({});
}

TUiTextRuler::TUiTextRuler(TUiTextEditor* AMain) : TUiTextBaseChild(AMain)
{
  SetColor(WindowColor(this));
  SetParentFont(false);
  VtSmallFont(Font(), 96);
  SetHeight(14);
}

void TUiTextRuler::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiTextBaseChild::DoChangeScale(M, D, ADpiChange);
  // The base class comes first; whatever it does to the font's name, size or style is then
  // replaced by the fixed small font.
  VtSmallFont(Font(), 96);
}

void TUiTextBaseChild::DoPaint() { FMain->ChildPaint(this); }

// The editor handles the wheel and expects its own coordinates, so the child's position is added:
// X 10 in a child at Left 40 becomes 50.
bool TUiTextBaseChild::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  return FMain->DoMouseWheel(Shift, WheelDelta, {MousePos.X + Left(), MousePos.Y + Top()});
}

bool TUiTextBaseChild::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  return FMain->DoMouseWheelHorz(Shift, WheelDelta, {MousePos.X + Left(), MousePos.Y + Top()});
}

void TUiTextBaseChild::CMStyleChanged(TLMessage& Message)
{
  TUiCustomControl::CMStyleChanged(Message);
  // A new style brings a new window colour; one set earlier through SetBodyColor or SetGutterColor
  // is replaced by it.
  SetColor(WindowColor(this));
}

void TUiTextChild::Click()
{
  TUiTextBaseChild::Click();
  Main()->ChildClick(this);
}

void TUiTextChild::DblClick()
{
  TUiTextBaseChild::DblClick();
  Main()->ChildDblClick(this);
}

void TUiTextChild::DoContextPopup(TPoint MousePos, bool& Handled)
{
  TUiTextBaseChild::DoContextPopup(MousePos, Handled);
  Main()->ChildContextPopup(this, MousePos, Handled);
}

void TUiTextChild::CMFontChanged(TLMessage& Message)
{
  TUiTextBaseChild::CMFontChanged(Message);
  Main()->ChildFontChanged(this);
}

// The menu chosen by the editor wins; null falls back to the child's own.
TPopupMenu* TUiTextChild::GetPopupMenu()
{
  TPopupMenu* menu = Main()->ChildGetPopupMenu(this);
  return menu ? menu : TUiTextBaseChild::GetPopupMenu();
}

void TUiTextChild::CMHintShow(TCMHintShow& Message)
{
  TUiTextBaseChild::CMHintShow(Message);
  // Drops the text the base class left, so that ChildHintShow starts from an empty hint and
  // decides alone what is shown.
  if (Message.HintInfo) Message.HintInfo->HintStr.clear();
  Main()->ChildHintShow(this, Message);
}

void TUiTextChild::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiTextBaseChild::MouseDown(Button, Shift, X, Y);
  Main()->ChildMouseDown(this, Button, Shift, X, Y);
}

void TUiTextChild::CMMouseLeave(TLMessage& Message)
{
  TUiTextBaseChild::CMMouseLeave(Message);
  Main()->ChildMouseLeave(this);
}

void TUiTextChild::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiTextBaseChild::MouseMove(Shift, X, Y);
  Main()->ChildMouseMove(this, Shift, X, Y);
}

// Brackets the base handling, which also leads to MouseMove, between ChildMouseMoveBefore and
// ChildMouseMoveAfter. The second call is made on the throwing path as well, so whatever the first
// one set up is matched before the exception goes on.
void TUiTextChild::WMMouseMove(TLMMouse& Message)
{
  TUiTextEditor* main = Main();
  main->ChildMouseMoveBefore(this);
  try {
    TUiTextBaseChild::WMMouseMove(Message);
  } catch (...) {
    main->ChildMouseMoveAfter(this, Message);
    throw;
  }
  main->ChildMouseMoveAfter(this, Message);
}

void TUiTextChild::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiTextBaseChild::MouseUp(Button, Shift, X, Y);
  Main()->ChildMouseUp(this, Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------
// Data-source defaults

void TUiTextEditor::GetLineColors(int, bool, TColor& Back, TColor& Fore, TBrushStyle& Style)
{
  // Without an override, each row takes the body's colour and font colour with no hatch.
  Back = FBody->Color();
  Fore = FBody->Font().Color();
  Style = bsSolid;
}

void TUiTextEditor::GetGutterColors(int, TColor& Color, int& ImageIndex)
{
  // clDefault and -1 mean "nothing here": DrawGutterRow draws no strip for the one and no image
  // for the other.
  Color = clDefault;
  ImageIndex = -1;
}

void TUiTextEditor::GetBracketColors(int, TVtRangePart& Part, TColor& Color, bool& Filled)
{
  // rpNone makes DrawBracket return before it draws; the other two values only matter to an
  // override that changes the part.
  Part = rpNone;
  Color = FGutter->Font().Color();
  Filled = false;
}

void TUiTextEditor::GetGutterBtnColors(int, int, int& ImageIndex, bool& Checked)
{
  // A negative image index leaves the button out altogether, and with it the hot and pressed
  // looks.
  ImageIndex = -1;
  Checked = false;
}

// ---------------------------------------------------------------------------
// Painting

TColor TUiTextEditor::DimColor(TColor C) const
{
  // System colours are blended as what they stand for now.
  if (FDimPct == 0 || C == clNone || C == clDefault) return C;
  // The blend is towards the window colour. clNone and clDefault went back unchanged above because
  // callers compare against them or give them a meaning of their own.
  return VtDimColor(ColorToRGB(C), FDimPct, ColorToRGB(WindowColor(this)));
}

// Returns the body font in the given style together with its ascent, built on first use. The four
// styles form a bit index from 0 to 15, so FFontCache needs sixteen entries; bold with underline
// is 1 | 4 = 5. The reference points into the cache, and a later call after a font change rebuilds
// the entry in place.
const TUiTextEditor::TCachedFont& TUiTextEditor::BodyQtFont(TFontStyles Style)
{
  const QFont& base = FBody->Font().QtFont();
  // Comparing the font itself catches each change of the body font, whichever way it was made,
  // without a notification.
  if (base != FFontCacheBase) {
    FFontCacheBase = base;
    for (TCachedFont& f : FFontCache) f.Valid = false;
  }
  const int index = (Style.Contains(fsBold) ? 1 : 0) | (Style.Contains(fsItalic) ? 2 : 0) |
                    (Style.Contains(fsUnderline) ? 4 : 0) | (Style.Contains(fsStrikeOut) ? 8 : 0);
  TCachedFont& f = FFontCache[index];
  if (!f.Valid) {
    f.Font = base;
    f.Font.setBold(Style.Contains(fsBold));
    f.Font.setItalic(Style.Contains(fsItalic));
    f.Font.setUnderline(Style.Contains(fsUnderline));
    f.Font.setStrikeOut(Style.Contains(fsStrikeOut));
    f.Ascent = QFontMetricsF(f.Font).ascent();
    f.Valid = true;
  }
  return f;
}

// Picks the painter for the child. The body is walked twice, first for rows and then, with
// DrawingFloat set, for the collapsed gap bars, so that the bars lie over the rows and no later
// row paints over them.
void TUiTextEditor::ChildPaint(TUiTextBaseChild* Child)
{
  if (Destroying()) return;
  TCanvas& canvas = Child->Canvas();
  try {
    if (Child == FBody) {
      FBody->DrawingFloat = false;
      BodyPaint();
      FBody->DrawingFloat = true;
      BodyPaint();
      FBody->DrawingFloat = false;
    } else if (Child == FGutter) {
      GutterPaint();
    } else if (Child == FRuler) {
      RulerPaint();
    }
  } catch (const std::exception&) {
    // A failing data call ends this pass; the lock is released already.
    if (Child == FBody) FBody->DrawingFloat = false;
    // What was drawn so far may be incomplete, so the clip is covered with the child's plain
    // background; DrawingFloat was reset above so the next paint starts with the row pass.
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(Child->Color()));
    canvas.FillRect(canvas.ClipRect());
  }
}

void TUiTextEditor::BodyPaint()
{
  TCanvas& canvas = FBody->Canvas();
  canvas.SetFont(&FBody->Font());
  const TRect clip = canvas.ClipRect();
  // The margin is set in character cells and turned into document pixels: 80 cells of 7.5 give
  // 600. DrawChars subtracts the scroll origin, and draws no line for 0 or less.
  const int margin = static_cast<int>(std::floor(FRightMarginOffset * static_cast<double>(FHorzWidth)));
  TUiTextEnum e;
  e.Init(this);
  e.InitClipY(clip.Top, clip.Bottom, 0);
  for (;;) {
    // One walk serves both passes, so each action also checks DrawingFloat. Rows with characters
    // are painted by DrawChars; a step without them that is not the last fills the rest of the
    // clip below it.
    if (e.GetHasChars()) {
      if (!FBody->DrawingFloat) DrawChars(e, clip, margin);
    } else if (!FBody->DrawingFloat && !e.GetIsLastY()) {
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(DimColor(FBody->Color()));
      canvas.FillRect(TRect{clip.Left, e.GetNextY(), clip.Right, clip.Bottom});
    }
    // Only boolFalse, a collapsed gap, has a bar; an expanded gap and a row with no gap give other
    // values.
    if (FBody->DrawingFloat && e.GetGapExpanded(true) == boolFalse) DrawGap(e, clip);
    if (!e.RowYNext(0)) break;
  }
}

namespace {

// A fragment longer than this draws only its characters inside the clip: a
// line of megabytes is one fragment, and shaping it whole for every paint
// costs seconds.
constexpr std::size_t kLongFragChars = 1024;

// Draws the characters of F (starting at X) that reach into Clip, each at the
// sum of the widths before it, as the whole run would place them.
// Text in Font at Baseline, as glyphs without shaping where the text allows.
void DrawRun(QPainter& Painter, const QFont& Font, const QPointF& Baseline, std::u16string_view Text)
{
  // A false result hands the text to Qt's drawText, which shapes it and so costs more.
  if (!UiDrawSimpleTextW(Painter, Font, Baseline, Text))
    Painter.drawText(Baseline, QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
}

// Sums the character widths up to the clip and draws only the stretch from..hi. With 2000
// characters of width 10 at X -5000 and a clip of 0 to 300, lo stops at 499 (x -10), from becomes
// 498 (x -20) and hi ends at 532, so 34 characters are drawn.
void DrawVisiblePart(QPainter& Painter, const QFont& Font, const TUiTextWidthList& Widths, const TUiTextFrag& F, double X, double BaseY,
                     const TRect& Clip)
{
  const std::size_t n = F.Text.size();
  std::size_t lo = 0;
  double x = X;
  // Widths are indexed by position in the line, not in the fragment, hence the F.Start added to
  // each index.
  while (lo < n && x + Widths.GetVals(F.Start + static_cast<int>(lo)) < Clip.Left)
    x += Widths.GetVals(F.Start + static_cast<int>(lo++));
  // One character more on each side keeps overhanging glyphs whole.
  std::size_t from = lo;
  double fromX = x;
  if (from > 0) fromX -= Widths.GetVals(F.Start + static_cast<int>(--from));
  std::size_t hi = lo;
  // Continues while a character begins at or before the right edge, so one that is only partly
  // visible is included.
  for (double r = x; hi < n && r <= Clip.Right; ++hi) r += Widths.GetVals(F.Start + static_cast<int>(hi));
  if (hi < n) ++hi;
  // Never split a surrogate pair.
  if (from > 0 && QChar::isLowSurrogate(F.Text[from])) fromX -= Widths.GetVals(F.Start + static_cast<int>(--from));
  // from and hi are widened, not narrowed, to take in both halves of a pair. Where from moves
  // back, fromX moves with it, or the run would shift to the right.
  if (hi < n && QChar::isLowSurrogate(F.Text[hi])) ++hi;
  if (hi <= from) return;
  DrawRun(Painter, Font, QPointF(fromX, BaseY), std::u16string_view(F.Text).substr(from, hi - from));
}

}  // namespace

// Paints one row in layers: row background, fragment backgrounds, guides and margin, then text and
// marks, and the caret mark last. Each layer relies on the earlier ones being finished; filling a
// background after the text would wipe it out. Document positions become client positions by
// subtracting ox.
void TUiTextEditor::DrawChars(TUiTextEnum& E, const TRect& Clip, int MarginX)
{
  TCanvas& canvas = FBody->Canvas();
  QPainter* painter = canvas.Painter();
  const int y = E.GetCharsY();
  const int h = FLineHeight;
  const int line = E.Pos.Line;
  const int row = E.GetRowIndex();
  const double ox = FBody->Origin().X;
  const TUiTextFragDynArray& frags = E.GetFrags();
  // The visible fragments: first .. last - 1, the first starting at x0.
  std::size_t first = 0;
  // Fragments lie end to end, so the widths are summed from the line's start at -ox until one
  // reaches the clip.
  double x0 = -ox;
  while (first < frags.size() && x0 + frags[first].Width < Clip.Left) x0 += frags[first++].Width;
  std::size_t last = first;
  // The loop has no body: its step moves last past each fragment that starts at or before the
  // clip's right edge.
  for (double x = x0; last < frags.size() && x <= Clip.Right; x += frags[last++].Width) {
  }

  TColor back = clNone;
  TColor fore = clNone;
  TBrushStyle style = bsSolid;
  // Rows at or beyond GetRowCount are reported to the data source as extra, so it can colour them
  // differently from text rows.
  const bool extra = row >= E.GetRowCount();
  Locked([&] { GetLineColors(line, extra, back, fore, style); });
  const auto fill = [&](int L, int R, TColor Back, TBrushStyle Style, TColor Hatch) {
    canvas.Brush().SetColor(DimColor(Back));
    canvas.Brush().SetStyle(Style);
    // The hatch takes its colour from the canvas font, which is why a font colour is set before a
    // background is drawn.
    canvas.Font().SetColor(DimColor(Hatch));
    UiDrawBG(FBody, canvas, TRect{L, y, R, y + h}, -FBody->Origin().X, FBody->Origin().Y);
    // A hatch leaves the background opaque: text and marks draw without one.
    if (Style != bsSolid && Style != bsClear) SetBkMode(canvas.Handle(), TRANSPARENT);
  };
  // The row is filled across the whole clip first, so the space behind the last fragment is
  // covered too.
  fill(Clip.Left, Clip.Right, back, style, fore);
  double x = x0;
  for (std::size_t i = first; i < last; x += frags[i++].Width) {
    const TUiTextFrag& f = frags[i];
    // A solid fragment in the row's own colour is left to the row fill, so a hatch of the row
    // stays visible behind it.
    if (f.Color == back && f.BrushStyle == bsSolid) continue;
    // Both edges are floored from the same running sum, so neighbours meet without a seam: 10.4
    // with width 5.3 covers 10 to 15, and the next fragment, starting at 15.7, begins at 15.
    const int l = static_cast<int>(std::floor(x));
    const int r = std::min(Clip.Right, static_cast<int>(std::floor(x + f.Width)));
    if (r > l) fill(l, r, f.Color, f.BrushStyle, f.FontColor);
  }

  canvas.Brush().SetStyle(bsClear);
  // The upper guide belongs to the first row and the lower one to the last of GetMaxRowCount, so a
  // wrapped line is enclosed as a whole and not row by row.
  if (line == FCurPos.Line && !FDetails) {
    canvas.Pen().SetColor(DimColor(clFaintLine));
    const int right = FBody->DrawWidth() + 1 - static_cast<int>(ox);
    if (row == 0) Line(canvas, -static_cast<int>(ox), y, right, y);
    if (row == E.GetMaxRowCount() - 1) Line(canvas, -static_cast<int>(ox), y + h - 1, right, y + h - 1);
  }
  if (MarginX > 0) {
    canvas.Pen().SetColor(DimColor(clFaintLine));
    const int mx = MarginX - static_cast<int>(ox);
    Line(canvas, mx, y, mx, y + h);
  }

  const float cell = FHorzWidth;
  const bool align = GetAlignDetails();
  x = x0;
  for (std::size_t i = first; i < last; x += frags[i++].Width) {
    const TUiTextFrag& f = frags[i];
    // Marked text gets its underline before the test for empty text and in undimmed window text
    // colour.
    if (f.Marked) {
      canvas.Pen().SetColor(clWindowText);
      const int uy = y + h - 2;
      Line(canvas, static_cast<int>(std::floor(x)), uy, static_cast<int>(std::floor(x + f.Width + 1)), uy);
    }
    if (f.Text.empty()) continue;
    const TColor color = DimColor(f.FontColor);
    canvas.Brush().SetColor(color);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Pen().SetColor(color);
    // Whitespace and control characters are drawn as marks. A fragment counts as such only if it
    // consists entirely of them, so a mixed one goes to the text branch.
    if (f.Text == u"\t") {
      UiDrawTab(canvas, static_cast<float>(x), y, cell, h);
    } else if (AllSpaces(f.Text)) {
      // With aligned details each space takes exactly one cell; otherwise the fragment's measured
      // width is passed with the count of spaces in it.
      if (align)
        for (std::size_t k = 0; k < f.Text.size(); ++k)
          UiDrawSpaces(canvas, static_cast<float>(x + k * cell), y, cell, h, 1);
      else
        UiDrawSpaces(canvas, static_cast<float>(x), y, f.Width, h, static_cast<int>(f.Text.size()));
    } else if (AllControls(f.Text)) {
      const float w = GetIsFixed() ? cell : UiCtrlCharWidthEx(canvas, cell);
      // Narrowing to char loses nothing, because AllControls admits only codes below 0x20 and
      // 0x7F.
      std::string bytes(f.Text.begin(), f.Text.end());
      UiDrawCtrlChars(canvas, TRect{Clip.Left, y, Clip.Right, y + h}, static_cast<float>(x), y,
                      w * static_cast<float>(bytes.size()), h, bytes);
    } else if (painter) {
      // drawText takes a baseline, so the ascent is added to the row's top. Aligned details place
      // each character on its own cell; otherwise a fragment over 1024 characters with a Start
      // above 0 goes to DrawVisiblePart, and the rest are drawn whole.
      const TCachedFont& font = BodyQtFont(f.FontStyle);
      painter->setFont(font.Font);
      painter->setPen(QtColorOf(color));
      if (align)
        for (std::size_t k = 0; k < f.Text.size(); ++k)
          painter->drawText(QPointF(x + k * cell, y + font.Ascent), QString(QChar(f.Text[k])));
      else if (f.Start > 0 && f.Text.size() > kLongFragChars)
        DrawVisiblePart(*painter, font.Font, E.GetWidths(), f, x, y + font.Ascent, Clip);
      else
        DrawRun(*painter, font.Font, QPointF(x, y + font.Ascent), f.Text);
    }
    canvas.Brush().SetStyle(bsClear);
  }

  // The caret's mark where the system caret is not shown.
  if (line != FCurPos.Line || row != FCurRow) return;
  // Stays clNone when the body text has focus outside hex details. Without focus the mark is faint
  // and depends on FShowUnfocused; with focus in hex details it is black.
  TColor mark = clNone;
  if (!Focused())
    mark = FShowUnfocused ? clFaintLine : clNone;
  else if (GetHexDetails())
    mark = clBlack;
  if (mark == clNone) return;
  // A copy is moved to the caret's column, so the caller's walk stays on its row.
  TUiTextEnum c = E;
  c.SetStrWIndex(FCurPos.Col);
  const double cx = c.GetDocX() - ox;
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(mark));
  if (GetHexDetails()) {
    const TRect r{static_cast<int>(std::floor(cx)), y, static_cast<int>(std::floor(cx + c.GetCharWidth())), y + h};
    // A box whose left edge is scrolled out of view is not drawn.
    if (r.Left >= 0) canvas.FrameRect(r);
  } else {
    // The bar is two pixels wide around the caret: cx 20.3 gives 19 to 21, the right edge being
    // excluded.
    canvas.FillRect(TRect{static_cast<int>(std::floor(cx - 1)), y, static_cast<int>(std::floor(cx + 1)), y + h});
  }
}

// Draws the bar of a collapsed gap, which sits directly above the row's characters, with its text
// centred between two lines. A height below 2 leaves room for a single line only.
void TUiTextEditor::DrawGap(TUiTextEnum& E, const TRect& Clip)
{
  TCanvas& canvas = FBody->Canvas();
  const int y0 = E.Y;
  const TColor barColor = DimColor(FGutter->Color());
  const TColor fontColor = DimColor(FGutter->Font().Color());
  canvas.Brush().SetColor(barColor);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Pen().SetColor(fontColor);
  canvas.Pen().SetStyle(psSolid);
  if (FGapHeight < 2) {
    Line(canvas, Clip.Left, y0, Clip.Right, y0);
    return;
  }
  // The full body width is used and not the clip, since the text's centre must be the same for
  // every partial repaint.
  const int w = FBody->Width();
  canvas.FillRect(TRect{0, y0, w, y0 + FGapHeight});
  const int size = Locked([&] { return GetGapSize(E.Pos.Line); });
  const std::string text = Format(VtLoadResString(SGapBarText), {size});
  TFont small;
  VtSmallFont(small, 96);
  small.SetColor(fontColor);
  canvas.SetFont(&small);
  const int tw = canvas.TextWidth(text);
  const int tx = (w - tw) / 2;
  const int ty = y0 + (FGapHeight - FontPixelHeight(small)) / 2 - 1;
  canvas.Brush().SetStyle(bsClear);
  if (QPainter* painter = canvas.Painter()) {
    painter->save();
    // Keeps a font taller than the bar from spilling into the rows around it; intersecting
    // preserves the paint's own clip, and restore takes both back.
    painter->setClipRect(QRect(0, y0, w, FGapHeight), Qt::IntersectClip);
    canvas.TextOut(tx, ty, text);
    painter->restore();
  }
  // Puts back the font BodyPaint selected, as the small one is local to this method.
  canvas.SetFont(&FBody->Font());
  const int ym = y0 + FGapHeight / 2;
  // Half the bar height is left free beside the text. With w 400, text width 100 and height 20, tx
  // is 150 and end is 140, so the lines run from 0 to 140 and from 260 to 400.
  const int end = tx - FGapHeight / 2;
  Line(canvas, 0, ym, end, ym);
  Line(canvas, w - end, ym, w, ym);
}

// The text position depends on the body width, so after a change of width each collapsed bar on
// the page has to be repainted in full. Thin gaps carry no text and are skipped.
void TUiTextEditor::CenterGapBarText()
{
  if (FGapHeight < 2) return;
  for (int line = FPage.Range.Low; line <= FPage.Range.High; ++line) {
    int y;
    if (FPage.GapExpandedOf(line) != boolFalse || !FPage.FindY(line, y)) continue;
    UiInvalidateRect(FBody, TRect{0, y, FBody->Width(), y + FGapHeight});
  }
}

void TUiTextEditor::DoPaint()
{
  TUiCustomControl::DoPaint();
  if (Destroying()) return;
  TCanvas& canvas = Canvas();
  UiDrawBorder(canvas, ClientRect(), FBorderKind);
  if (!FRuler->Visible()) return;
  // The ruler does not cover the corner above the gutter, so the editor fills it here in the
  // ruler's colour.
  const TRect r = UiDrawBorderRect(this, FBorderKind);
  const int left = FGutter->Left();
  const int h = FRuler->Height();
  const TColor rulerColor = FRuler->Color();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(rulerColor);
  canvas.FillRect(TRect{left, r.Top, left + FGutterWidth, r.Top + h});
  // The same blend as the pen in RulerPaint, so the base line runs on from the corner into the
  // ruler without a break.
  canvas.Pen().SetColor(VtDimColor(GetStyleFontColor(StyleServices(this), sfWindowTextNormal), 70, rulerColor));
  Line(canvas, left, r.Top + h - 1, left + FGutterWidth, r.Top + h - 1);
}

void TUiTextEditor::RulerPaint()
{
  TCanvas& canvas = FRuler->Canvas();
  canvas.SetFont(&FRuler->Font());
  const double w = FHorzWidth;
  const int h = FRuler->Height();
  const TRect clip = canvas.ClipRect();
  const TColor rulerColor = FRuler->Color();
  const TColor text = GetStyleFontColor(StyleServices(this), sfWindowTextNormal);
  canvas.Font().SetColor(VtDimColor(text, 40, rulerColor));
  canvas.Pen().SetColor(VtDimColor(text, 70, rulerColor));
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(rulerColor);
  canvas.FillRect(clip);
  canvas.Brush().SetStyle(bsClear);
  Line(canvas, clip.Right, h - 1, clip.Left - 1, h - 1);
  const double ox = FRuler->Origin().X;
  // A cell width of zero would divide by zero below, and x would then not grow to end the loop.
  if (w <= 0) return;
  // Starts one cell before the clip, but not below 0: a left edge of 0 with ox 100 and w 8 gives
  // floor(12.5) - 1 = 11.
  for (int i = std::max(0, static_cast<int>(std::floor((clip.Left + ox) / w)) - 1);; ++i) {
    const double x = i * w - ox;
    // Numbers stand to the left of their tick, so ticks up to ten cells beyond the right edge are
    // still visited; their numbers can reach back into the clip.
    if (x > clip.Right + 10 * w) break;
    if (x + w < clip.Left) continue;
    // Three tick lengths: each tenth cell takes the full height and, except at 0, a number; the
    // other fifths take 9 scaled pixels and the rest 5.
    int len = ScaleValue(this, 5);
    if (i % 10 == 0) {
      len = h;
      if (i > 0) {
        const std::string number = std::to_string(i);
        canvas.TextOut(static_cast<int>(std::floor(x)) - canvas.TextWidth(number) - 1, 0, number);
      }
    } else if (i % 5 == 0) {
      len = ScaleValue(this, 9);
    }
    const int tx = static_cast<int>(std::floor(x));
    Line(canvas, tx, h - len, tx, h - 1);
  }
}

// ---------------------------------------------------------------------------
// Gutter

void TUiTextEditor::UpdateGutterWidth()
{
  // Adds up the columns that DrawGutterRow fills. Unscaled, two buttons without line numbers give
  // 28 + 4 + 4 + 7 + 6 = 49; in details mode the buttons are all there is.
  int w = GutterInts(this, 1) * FGutterBtnCount;
  if (!FDetails) {
    int d = 6;
    if (FShowLineNum) {
      // The number returned for line -1 sets the digits to make room for: 1200 reserves four, a
      // negative result none.
      const int n = Locked([&] { return GetLineNum(-1); });
      const int digits = n < 0 ? 0 : static_cast<int>(std::to_string(n).size());
      TCanvas& canvas = FGutter->Canvas();
      canvas.SetFont(&FGutter->Font());
      d = UiAveCharWidth(canvas, digits, true);
    }
    w += GutterInts(this, 3) + GutterInts(this, 2) + 7 + d;
  }
  SetGutterWidth(w);
}

void TUiTextEditor::InvalidateGutter() { FGutter->Invalidate(); }

void TUiTextEditor::InvalidateGutterBtn(int Line, int Button)
{
  int y;
  if (!FPage.FindY(Line, y)) return;
  // A collapsed gap's bar lies above the line's characters, so the button sits lower by its
  // height.
  if (FPage.GapExpandedOf(Line) == boolFalse) y += FGapHeight;
  UiInvalidateRect(FGutter, GutterBtnRect(Button, y));
}

void TUiTextEditor::GutterImageListChange(void*) { InvalidateGutter(); }

// Walks the rows just as BodyPaint does, so that numbers and buttons stay level with the text. Gap
// boxes are drawn after their own row's content.
void TUiTextEditor::GutterPaint()
{
  TCanvas& canvas = FGutter->Canvas();
  canvas.SetFont(&FGutter->Font());
  const TRect clip = canvas.ClipRect();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(FGutter->Color()));
  canvas.FillRect(clip);
  TUiTextEnum e;
  e.Init(this);
  e.InitClipY(clip.Top, clip.Bottom, 0);
  for (;;) {
    if (e.GetHasChars()) DrawGutterRow(e);
    TVtTriBoolean gap = e.GetGapExpanded(true);
    if (gap != boolUnknown) DrawGapBtn(e.Y, gap, clip);
    if (!FDetails && FGapHeight < 2 && e.GetIsLastY()) {
      // The box of a one-pixel gap just below reaches up into the clip.
      const int y = e.GetNextY();
      // y was read before this step because GetNextY belongs to the row being left; it is then
      // assigned by hand as the position of the new row.
      if (e.RowNext(0)) {
        e.Y = y;
        gap = e.GetGapExpanded(true);
        if (gap != boolUnknown) DrawGapBtn(e.Y, gap, clip);
      }
      break;
    }
    if (!e.RowYNext(0)) break;
  }
}

// Buttons, the line number and the image appear on a line's first row only, while the bracket and
// colour strip are drawn on each of its wrapped rows.
void TUiTextEditor::DrawGutterRow(TUiTextEnum& E)
{
  TCanvas& canvas = FGutter->Canvas();
  const int y = E.GetCharsY();
  const int line = E.Pos.Line;
  const bool firstRow = E.GetRowIndex() == 0;
  bool firstButton = false;
  if (firstRow)
    for (int b = 0; b < FGutterBtnCount; ++b) {
      int image = -1;
      bool checked = false;
      GetGutterBtnColors(line, b, image, checked);
      if (image < 0) continue;
      TUiTextHitData hit;
      hit.Init(hpGutterBtn, line, b);
      TUiBtnStates states{bsFlat};
      // With no capture, the button under the mouse is hot. During a capture only the one that was
      // pressed can be, and it looks pressed just while the mouse is over it.
      if (!FGutter->MouseCapture()) {
        if (hit.Equals(FHotHit)) states.Include(bsHot);
      } else if (hit.Equals(FDownHit)) {
        states.Include(bsHot);
        if (hit.Equals(FHotHit)) states.Include(bsPressed);
      }
      // Hot takes precedence, so a checked button shows its check again once the mouse has left.
      if (checked && !states.Contains(bsHot)) states.Include(bsChecked);
      UiDrawBtn(FGutter, canvas, GutterBtnRect(b, y), nullptr, FGutterImages, image, "", states, blImageLeft, -1, 4,
                btBevel);
      canvas.SetFont(&FGutter->Font());
      // The bracket shares the place of button 0, so an image there suppresses it on this row.
      if (b == 0) firstButton = true;
    }
  if (FDetails) return;
  if (!firstButton) DrawBracket(E, y);
  const int gw = FGutterWidth;
  const int strip = GutterInts(this, 3);
  TColor color = clDefault;
  int image = -1;
  Locked([&] { GetGutterColors(line, color, image); });
  if (color != clDefault) {
    // The strip is mirrored with the gutter's side: for a width of 60 and a strip of 4 it covers
    // 52 to 56 on the left, 4 to 8 on the right.
    const int left = FRightGutter ? 4 : gw - 4 - strip;
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(color));
    canvas.FillRect(TRect{left, y, left + strip, y + FLineHeight});
  }
  if (!firstRow) return;
  if (FShowLineNum) {
    const int n = Locked([&] { return GetLineNum(line); });
    if (n >= 0) {
      // Zero is shown as a star; a negative number leaves the place blank.
      const std::string text = n == 0 ? "*" : std::to_string(n);
      canvas.Brush().SetStyle(bsClear);
      canvas.Font().SetColor(DimColor(FGutter->Font().Color()));
      const int x = FRightGutter ? strip + 5
                                 : gw - 5 - strip - UiAveCharWidth(canvas, static_cast<int>(text.size()), true);
      canvas.TextOut(x, y + (FLineHeight - FontPixelHeight(canvas.Font())) / 2, text);
    }
  }
  // These images come from the navigation column's list, whereas the buttons use FGutterImages.
  // That is why TUiTextNav repaints the gutter when its list changes.
  if (image >= 0 && FNav->Images()) {
    TCustomImageList* images = FNav->Images();
    const int x = FRightGutter ? 1 : gw - 1 - images->Width();
    UiDrawImage(FGutter, canvas, x, y + (FLineHeight - images->Height()) / 2, images, image, true, false, false);
  }
}

void TUiTextEditor::DrawBracket(TUiTextEnum& E, int Y)
{
  TVtRangePart part = rpNone;
  TColor color = clNone;
  bool filled = false;
  const int line = E.Pos.Line;
  Locked([&] { GetBracketColors(line, part, color, filled); });
  if (part == rpNone) return;
  const int rows = E.GetMaxRowCount();
  // Spreads the part over a wrapped line's rows. With three rows, rpSingle becomes begin, middle,
  // end; rpBegin becomes begin, middle, middle; rpEnd becomes middle, middle, end. rpMiddle needs
  // no change.
  if (rows > 1 && part != rpMiddle) {
    const int row = E.GetRowIndex();
    if (row == 0)
      part = part == rpEnd ? rpMiddle : rpBegin;
    else if (row == rows - 1)
      part = part == rpBegin ? rpMiddle : rpEnd;
    else
      part = rpMiddle;
  }
  TRect r = GutterBtnRect(0, Y);
  const int markW = GutterInts(this, 0);
  // Centres the mark in the button column: unscaled, (14 - 4) / 2 = 5 pixels from its left.
  r.Left += (GutterInts(this, 1) - markW) / 2;
  r.Right = r.Left + markW;
  const bool begins = part == rpBegin || part == rpSingle;
  const bool ends = part == rpEnd || part == rpSingle;
  // The two free pixels at an open or closing end separate brackets that follow each other
  // directly.
  if (begins) r.Top += 2;
  if (ends) r.Bottom -= 2;
  TCanvas& canvas = FGutter->Canvas();
  color = DimColor(color);
  if (filled) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(color);
    canvas.FillRect(r);
    return;
  }
  canvas.Pen().SetColor(color);
  canvas.Pen().SetStyle(psSolid);
  // Bottom is excluded from the rectangle, so it is moved to the last pixel row to carry the
  // closing stroke.
  if (ends) r.Bottom -= 1;
  const int edge = FRightGutter ? r.Right - 1 : r.Left;
  const int other = FRightGutter ? r.Left : r.Right - 1;
  // A line leaves out its end point, so the stroke goes one further where it must reach the
  // corner; the closing stroke below does the same sideways.
  Line(canvas, edge, r.Top, edge, r.Bottom + (ends ? 1 : 0));
  if (begins) Line(canvas, other, r.Top, edge, r.Top);
  if (ends) Line(canvas, edge, r.Bottom, other + (FRightGutter ? -1 : 1), r.Bottom);
}

// Draws the box with a minus sign for an expanded gap and a plus for a collapsed one. The
// connecting line comes first, since the filled box is painted after it.
void TUiTextEditor::DrawGapBtn(int Y0, TVtTriBoolean Gap, const TRect& Clip)
{
  TCanvas& canvas = FGutter->Canvas();
  const TRect r = GapBtnRect(Y0);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(FGutter->Color()));
  canvas.Pen().SetColor(DimColor(FGutter->Font().Color()));
  canvas.Pen().SetStyle(psSolid);
  const bool collapsed = Gap == boolFalse;
  if (collapsed) {
    if (FGapHeight < 2) {
      Line(canvas, Clip.Left, Y0, Clip.Right, Y0);
    } else {
      // The same middle as in DrawGap, so the line in the gutter continues into the one in the
      // body.
      const int ym = Y0 + FGapHeight / 2;
      if (FRightGutter)
        Line(canvas, 0, ym, r.Left, ym);
      else
        Line(canvas, r.Right, ym, FGutterWidth, ym);
    }
  }
  canvas.Rectangle(r);
  const int m = ScaleValue(this, 2);
  const int s = r.Width();
  Line(canvas, r.Left + m, r.Top + s / 2, r.Right - m, r.Top + s / 2);
  if (collapsed) Line(canvas, r.Left + s / 2, r.Top + m, r.Left + s / 2, r.Bottom - m);
}

// ---------------------------------------------------------------------------
// Navigation column

TUiTextNav::TUiTextNav(TUiTextEditor* AMain)
    : TUiGraphicControl(AMain), FMain(AMain), FImageChangeLink(std::make_unique<TChangeLink>())
{
  FImageChangeLink->OnChange = VtMethod<&TUiTextNav::ImageListChange>(this);
  SetColor(WindowColor(this));
  // DoPaint covers the whole client area, the part below the buttons included, so no background
  // needs to be painted first.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  SetVisible(false);
}

TUiTextNav::~TUiTextNav()
{
  // The change link dies with this object, so the list must let go of it first.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

int TUiTextNav::GetBtnHeight() const { return ScaleValue(this, 16); }

// The three buttons are stacked from the top. With a height of 16, Y 40 gives 2, and Y 48 is
// already outside and gives -1, as does an X beyond the width.
int TUiTextNav::BtnIndexOf(int X, int Y) const
{
  if (X < 0 || X > Width() - 1) return -1;
  const int h = GetBtnHeight();
  return Y >= 0 && Y <= 3 * h - 1 ? Y / h : -1;
}

std::string TUiTextNav::GetHints(int Index) const
{
  switch (Index) {
    case 0:
      return TopHint;
    case 1:
      return PickHint;
    case 2:
      return BottomHint;
    default:
      return {};
  }
}

void TUiTextNav::SetImages(TCustomImageList* Value)
{
  // False means there is nothing to repaint.
  if (!UiLinkImages(this, FImages, FImageChangeLink.get(), Value)) return;
  Invalidate();
}

void TUiTextNav::ImageListChange(void*)
{
  Invalidate();
  FMain->InvalidateGutter();
}

void TUiTextNav::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // The list is going away; a pointer kept here would be used by the next paint and by the
    // destructor.
    FImages = nullptr;
    Invalidate();
    FMain->InvalidateGutter();
  }
}

void TUiTextNav::InvalidateBtn(int Index)
{
  if (Index < 0) return;
  const int h = GetBtnHeight();
  UiInvalidateRect(this, TRect{0, Index * h, Width(), (Index + 1) * h});
}

// Repaints both the button left and the one entered, with -1 for none. The old hint is cancelled
// and the new text set before UiHintMouseMove is told of the position.
void TUiTextNav::SetHotIndex(int Value, int X, int Y)
{
  if (Value == FHotIndex) return;
  const int old = FHotIndex;
  FHotIndex = Value;
  InvalidateBtn(old);
  InvalidateBtn(Value);
  if (old >= 0) LclCancelHint();
  SetHint(GetHints(Value));
  if (Value >= 0) UiHintMouseMove(this, X, Y);
}

void TUiTextNav::SetPressedIndex(int Value)
{
  if (Value == FPressedIndex) return;
  InvalidateBtn(FPressedIndex);
  FPressedIndex = Value;
  InvalidateBtn(Value);
}

void TUiTextNav::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) SetPressedIndex(BtnIndexOf(X, Y));
}

void TUiTextNav::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseMove(Shift, X, Y);
  // While the button is held, the mouse may be outside the control; BtnIndexOf then gives -1, and
  // MouseUp finds no match.
  SetHotIndex(BtnIndexOf(X, Y), X, Y);
}

void TUiTextNav::CMMouseLeave(TLMessage& Message)
{
  TUiGraphicControl::CMMouseLeave(Message);
  SetHotIndex(-1, 0, 0);
}

void TUiTextNav::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseUp(Button, Shift, X, Y);
  if (FPressedIndex < 0) return;
  // A click counts only if press and release meet the same button: pressing 0 and releasing over 1
  // gives -1. The result is taken before SetPressedIndex clears the field, and the handler runs
  // last, with the pressed state already reset.
  const int index = FPressedIndex == FHotIndex ? FPressedIndex : -1;
  SetPressedIndex(-1);
  switch (index) {
    case 0:
      if (TopClick) TopClick(FMain);
      break;
    case 1:
      PickClick(FMain);
      break;
    case 2:
      if (BottomClick) BottomClick(FMain);
      break;
    default:
      break;
  }
}

void TUiTextNav::CMHintShow(TCMHintShow& Message)
{
  TUiGraphicControl::CMHintShow(Message);
  if (!Message.HintInfo) return;
  const TPoint p = Message.HintInfo->CursorPos;
  const int index = BtnIndexOf(p.X, p.Y);
  // Found from the hint's cursor position and not from FHotIndex; outside the buttons the text is
  // empty and no hint appears.
  Message.HintInfo->HintStr = index >= 0 ? GetShortHint(GetHints(index)) : std::string();
}

void TUiTextNav::PickClick(void*)
{
  TPopupMenu* menu = GetPopupMenu();
  if (!menu) return;
  // Opens at the lower edge of the middle button, two button heights down.
  const TPoint p = ClientToScreen({0, 2 * GetBtnHeight()});
  menu->Popup(p.X, p.Y);
}

void TUiTextNav::DoPaint()
{
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  const int h = GetBtnHeight();
  const int images[] = {TopImageIndex, PickImageIndex, BottomImageIndex};
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  for (int i = 0; i < 3; ++i) {
    const TRect band{client.Left, client.Top + i * h, client.Right, client.Top + (i + 1) * h};
    if (!UiInClipRgn(canvas, band)) continue;
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(band);
    TUiBtnStates states{bsFlat};
    // While one button is pressed, no other lights up under the mouse; the pressed one looks
    // pushed in only while the mouse is on it.
    if (i == FPressedIndex || (FPressedIndex < 0 && i == FHotIndex)) states.Include(bsHot);
    if (i == FPressedIndex && i == FHotIndex) states.Include(bsPressed);
    UiDrawBtn(this, canvas, band, nullptr, FImages, images[i], "", states, blImageLeft, -1, 4, btBevel);
  }
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(TRect{client.Left, client.Top + 3 * h, client.Right, client.Bottom});
}

void TUiTextNav::CMStyleChanged(TLMessage& Message)
{
  TUiGraphicControl::CMStyleChanged(Message);
  SetColor(WindowColor(this));
}

void TUiTextNav::CMVisibleChanged(TLMessage& Message)
{
  TUiGraphicControl::CMVisibleChanged(Message);
  // Showing or hiding the column changes the room for the other children; without a parent the
  // editor has no layout to adjust yet.
  if (FMain->Parent()) FMain->RepositionControls();
}

// ---------------------------------------------------------------------------
// Properties that repaint

TColor TUiTextEditor::BodyColor() const { return FBody->Color(); }

void TUiTextEditor::SetBodyColor(TColor Value)
{
  if (Value != FBody->Color()) FBody->SetColor(Value);
}

TColor TUiTextEditor::GutterColor() const { return FGutter->Color(); }

void TUiTextEditor::SetGutterColor(TColor Value)
{
  if (Value != FGutter->Color()) FGutter->SetColor(Value);
}

// The font itself is handed out, so a change made through it reaches the editor by way of the
// child's CMFontChanged.
TFont& TUiTextEditor::BodyFont() const { return FBody->Font(); }
TFont& TUiTextEditor::LineNumFont() const { return FGutter->Font(); }

void TUiTextEditor::SetDimPct(int Value)
{
  if (Value == FDimPct) return;
  FDimPct = Value;
  // Colours are dimmed at paint time, so a repaint is enough; the ruler's own painting does not
  // use this percentage.
  FBody->Invalidate();
  FGutter->Invalidate();
}

void TUiTextEditor::SetRightMarginOffset(int Value)
{
  if (Value == FRightMarginOffset) return;
  FRightMarginOffset = Value;
  FBody->Invalidate();
}

void TUiTextEditor::SetShowLineNum(bool Value)
{
  if (Value == FShowLineNum) return;
  FShowLineNum = Value;
  // The width may come out the same as before, so the repaint is requested separately.
  UpdateGutterWidth();
  InvalidateGutter();
}

void TUiTextEditor::SetGutterBtnCount(int Value)
{
  if (Value == FGutterBtnCount) return;
  FGutterBtnCount = Value;
  UpdateGutterWidth();
  InvalidateGutter();
}

void TUiTextEditor::SetGutterImages(TCustomImageList* Value)
{
  // Links the list used for the gutter buttons; the returned value tells whether it changed.
  if (!UiLinkImages(this, FGutterImages, FGutterImageChangeLink.get(), Value)) return;
  InvalidateGutter();
}

TPopupMenu* TUiTextEditor::BodyPopupMenu() const { return FBody->PopupMenu(); }

void TUiTextEditor::SetBodyPopupMenu(TPopupMenu* Value)
{
  if (Value != FBody->PopupMenu()) FBody->SetPopupMenu(Value);
}

TPopupMenu* TUiTextEditor::GutterPopupMenu() const { return FGutter->PopupMenu(); }

void TUiTextEditor::SetGutterPopupMenu(TPopupMenu* Value)
{
  if (Value != FGutter->PopupMenu()) FGutter->SetPopupMenu(Value);
}

TUiStatusPanels& TUiTextEditor::StatusPanels() const { return FStatusBar->Panels(); }

void TUiTextEditor::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FGutterImages) {
    // Forgets a list that is being removed, so that DrawGutterRow is handed null and not a freed
    // object.
    FGutterImages = nullptr;
    InvalidateGutter();
  }
}
