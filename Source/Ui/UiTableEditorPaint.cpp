// The table editor's hit test, pointer shapes, popup menus, hints and
// painting. Every batch of data queries runs under one Lock/Unlock pair;
// rows and columns asked for lie inside the counts the grid was told; every
// colour drawn passes through DimColor. Plain pixel numbers (the cell's text
// insets of 6 and 1, the hint's 12) are not scaled.
#include "UiTableEditor.h"

#include "LclImageList.h"
#include "LclMenus.h"
#include "LclShims.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiText.h"
#include "VtGraphics.h"

#include <algorithm>

namespace {

// The cursor's triangles and frame: red 51, green 153, blue 255.
constexpr TColor TableCursorColor = 0xFF9933;
// Hit-test and hint rules.
constexpr int TableHintInset = 12;

// The floor of 1 keeps DrawCell's division by this width valid even when the font measures "#" as
// zero.
int HashWidth(TCanvas& ACanvas) { return std::max(1, UiTextWidth(ACanvas.Font(), "#")); }

}  // namespace

// Left-aligned text comes back as it is, because losing its tail still leaves a readable start.
// Other alignments usually hold values whose missing digits would mislead, so text that does not
// fit is replaced by hashes.
std::string UiTableFitStr(TCanvas& ACanvas, const std::string& S, TAlignment AAlignment, int AWidth)
{
  // Measured as drawing measures it, from the kept layout of the text.
  if (AAlignment == taLeftJustify || S.empty() || UiCompressString(S, ACanvas, AWidth, "", nullptr) == S) return S;
  // One hash per byte of the string: "12345" becomes "#####". The result can still be wider than
  // the cell, so DrawCell cuts it afterwards.
  return std::string(S.size(), '#');
}

// ---------------------------------------------------------------------------
// Hit testing

void TUiTableEditor::HitTest(int AX, int AY, TUiTableHitData& AHit) { HitTestEx(AX, AY, AHit, true); }

// Finds the part, row and column under a body point. AHint false skips the measuring of the cell's
// text, which pointer moves, presses and drags do not need; HitTest passes true.
void TUiTableEditor::HitTestEx(int AX, int AY, TUiTableHitData& AHit, bool AHint)
{
  AHit = TUiTableHitData();
  // In details mode the row is the cursor's wherever the point lies, so it is filled in before the
  // early returns below.
  if (Details()) AHit.PosC.Line = FCurPosC.Line;
  if (Destroying()) return;
  const TLockGuard lock(*this);
  if (AX < FGutterWidth) {
    if (AY < FHeaderHeight) {
      AHit.Part = hpGutterTop;
      return;
    }
    AHit.Part = hpGutter;
  } else if (AY < FHeaderHeight) {
    AHit.Part = hpHeader;
  }
  // Tells whether the point lies on a row, which the hint below requires. The line is stored even
  // when YToItem answers false, so PosC alone does not prove that a row was hit.
  bool found = false;
  if (AHit.Part != hpHeader && FItemCount > 0) {
    if (Details()) {
      found = true;
    } else {
      int item = 0;
      found = YToItem(AY, item, false);
      AHit.PosC.Line = item;
    }
  }
  // A gutter hit carries a row but no column. Leaving when there are no columns also keeps the
  // upper bound of the clamp below from falling under its lower one.
  if (AHit.Part == hpGutter || FColCount <= 0) return;
  // Only a header cell has a border to grab; a body point belongs to the
  // column under it.
  AHit.PosC.Col = std::clamp(XToCol(AX, AHit.Part == hpHeader ? &AHit.OnBorder : nullptr), 0, FColCount - 1);
  // A header cell can have a hint unless its border was hit, where a press would resize; a body
  // cell can have one if the point is on a row.
  if (!AHint || !(AHit.Part == hpHeader ? !AHit.OnBorder : found)) return;
  const int col = AHit.PosC.Col;
  const std::int64_t left = ColLeft(col);
  // Room is measured on the visible part of the column. A column 100 wide starting at 350 in a
  // body 400 wide gives min(100, 50) - 12 = 38 pixels. The 12 equals the two side insets of 6 that
  // DrawCell takes off.
  std::int64_t avail = std::min<std::int64_t>(ColWidthAt(col), Body().ClientWidth() - left) - TableHintInset;
  TCanvas& canvas = Body().Canvas();
  // The canvas keeps whatever font was last set on it, so the body's font must be selected before
  // measuring.
  canvas.SetFont(&Body().Font());
  std::string text;
  float width = 0;
  if (AHit.Part == hpHeader) {
    text = GetColName(col);
    // DrawHeaderCell places the image before the name, so its width is taken from the room left
    // for the name.
    if (FHeaderImages && GetHeaderImageIndex(col) >= 0) avail -= WidthForControl(*FHeaderImages, &Body());
    width = static_cast<float>(UiTextWidth(canvas.Font(), text));
  } else {
    const TUiDrawSegDynArray segs = GetCellSegs(AHit.PosC);
    // Segments take precedence over the plain string, the same choice DrawCell makes, so the hint
    // shows the text that the cell draws.
    if (!segs.empty()) {
      text = UiSegsText(segs);
      width = UiSegsWidth(canvas, segs, FShowWS);
    } else {
      text = GetCellStr(AHit.PosC);
      width = static_cast<float>(UiTextWidth(canvas.Font(), text));
    }
  }
  // Text exactly as wide as the room already gets a hint. Hint stays empty otherwise, which
  // BodyHintShow reads as nothing to show.
  if (!text.empty() && width >= static_cast<float>(avail)) AHit.Hint = text;
}

// ---------------------------------------------------------------------------
// Pointer, menus, hints

void TUiTableEditor::BodyUpdateCursor(int AX, int AY)
{
  // While a column is being resized the pointer keeps the shape set by the press, even when it
  // strays off the border.
  if (FTrackState != tsNone) return;
  TUiTableHitData hit;
  HitTestEx(AX, AY, hit, false);
  TCursor cursor = crArrow;
  // The order sets the precedence: a border that can be grabbed wins over the disjoint state, and
  // that wins over busy.
  if (hit.Part == hpHeader && hit.OnBorder)
    cursor = crHSplit;
  else if (FDisjoint)
    cursor = crHelp;
  else if (FBusy)
    cursor = crAppStart;
  SetCursor(cursor);
}

// Refreshes the shape without waiting for a mouse move, for instance when BodyCancelMode ends a
// resize. Outside the body there is nothing to hit-test, so the shape follows the disjoint and
// busy states.
void TUiTableEditor::UpdateCursor()
{
  TPoint p{};
  if (!GetCursorPos(p)) return;
  p = Body().ScreenToClient(p);
  if (p.X >= 0 && p.Y >= 0 && p.X < Body().ClientWidth() && p.Y < Body().ClientHeight())
    BodyUpdateCursor(p.X, p.Y);
  else if (FTrackState == tsNone)
    SetCursor(FDisjoint ? crHelp : FBusy ? crAppStart : crArrow);
}

void TUiTableEditor::BodyContextPopup(TPoint MousePos, bool& Handled)
{
  TUiMainControl::BodyContextPopup(MousePos, Handled);
  TUiTableHitData hit;
  HitTestEx(MousePos.X, MousePos.Y, hit, false);
  // BodyGetPopupMenu has no point to test, so the part hit is kept here for it.
  FPopupPart = hit.Part;
}

TPopupMenu* TUiTableEditor::BodyGetPopupMenu()
{
  // Simple mode has no separate gutter and header menus. The gutter's top corner matches neither
  // test and also gets the base control's menu.
  if (!Simple()) {
    if (FPopupPart == hpGutter) return FGutterPopupMenu;
    if (FPopupPart == hpHeader) return FHeaderPopupMenu;
  }
  return TUiMainControl::BodyGetPopupMenu();
}

TPoint TUiTableEditor::PopupPoint()
{
  const TLockGuard lock(*this);
  // When the cursor's column starts left of the gutter's edge because of scrolling, the menu opens
  // at that edge instead.
  const int x = static_cast<int>(std::max<std::int64_t>(FGutterWidth, ColLeft(FCurPosC.Col)));
  return TPoint{x, ItemToY(FCurPosC.Line, true)};
}

void TUiTableEditor::CmdPopup()
{
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  const TPoint p = Body().ClientToScreen(PopupPoint());
  menu->Popup(p.X, p.Y);
}

void TUiTableEditor::BodyHintShow(THintInfo& AHintInfo)
{
  TUiMainControl::BodyHintShow(AHintInfo);
  TUiTableHitData hit;
  HitTest(AHintInfo.CursorPos.X, AHintInfo.CursorPos.Y, hit);
  AHintInfo.HintStr = hit.Hint;
  if (hit.Hint.empty()) return;
  const TLockGuard lock(*this);
  // For a header hit this rectangle supplies just the left and right edges; top and bottom are
  // replaced below.
  TRect r = GetCellRect(hit.PosC);
  int imageWidth = 0;
  if (hit.Part == hpHeader) {
    // The name is drawn below the header's 8-unit top strip, so the hint's row starts there, one
    // pixel higher: at 96 dpi the top is 7.
    r.Top = UiScaleFrom96(this, 8) - 1;
    r.Bottom = r.Top + FItemHeight;
    if (FHeaderImages && GetHeaderImageIndex(hit.PosC.Col) >= 0)
      imageWidth = WidthForControl(*FHeaderImages, &Body());
  }
  AHintInfo.CursorRect = r;
  AHintInfo.CursorPos = TPoint{r.Left + 3 + imageWidth, r.Top - 1};
}

// ---------------------------------------------------------------------------
// Colours

void TUiTableEditor::DrawCellPrep(const TVtInteger2Pos& ACell)
{
  // Sets the brush and font for a cell from its selection and the body's focus. The colours are
  // left undimmed, so DrawCell has to pass them through DimColor after each call.
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.SetFont(&Body().Font());
  canvas.Font().SetColor(ColorToRGB(Body().Font().Color() == clDefault ? clWindowText : Body().Font().Color()));
  if (FSel->FindC(ACell, hpBody)) {
    const bool focused = Body().Focused();
    canvas.Brush().SetColor(focused ? clHighlight : clInactiveCaption);
    canvas.Font().SetColor(focused ? clHighlightText : clInactiveCaptionText);
  } else {
    canvas.Brush().SetColor(Color());
  }
}

void TUiTableEditor::DrawGutterPrep(int)
{
  // Leaves the colour undimmed: DrawItem reads it back from the brush and dims it there.
  // DrawHeaderPrep differs, because DrawHeaderCell fills with its brush directly.
  Body().Canvas().Brush().SetStyle(bsSolid);
  Body().Canvas().Brush().SetColor(FGutterBGColor);
}

void TUiTableEditor::DrawHeaderPrep(int)
{
  Body().Canvas().Brush().SetStyle(bsSolid);
  Body().Canvas().Brush().SetColor(DimColor(FGutterBGColor));
}

// ---------------------------------------------------------------------------
// Painting

namespace {

void TableLine(TCanvas& ACanvas, int X1, int Y1, int X2, int Y2)
{
  ACanvas.MoveTo(X1, Y1);
  ACanvas.LineTo(X2, Y2);
}

// Replaces the canvas's brush colour and style, so code that needs its own brush must set it again
// afterwards. An empty or inverted rectangle draws nothing and leaves the brush alone.
void TableFill(TCanvas& ACanvas, const TRect& R, TColor AColor)
{
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(AColor);
  ACanvas.FillRect(R);
}

void TableTriangle(TCanvas& ACanvas, const std::vector<TPoint>& APoints, TColor AColor)
{
  ACanvas.Pen().SetColor(AColor);
  ACanvas.Pen().SetWidth(1);
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(AColor);
  ACanvas.Polygon(APoints);
}

}  // namespace

void TUiTableEditor::BodyPaint()
{
  TUiMainControl::BodyPaint();
  if (Destroying()) return;
  TCanvas& canvas = Body().Canvas();
  const TRect client = Body().GetClientRect();
  const TColor body = DimColor(Color());
  const TColor faint = DimColor(clFaintLine);
  const TLockGuard lock(*this);
  // The hatch phase: the pixels scrolled past, within one pattern.
  const int hatch = std::max(1, UiDrawBGHatchSize(&Body()));
  std::int64_t scrolledX = 0;
  // Widths are summed in 64 bits, and just the remainder is kept. Columns of 80 and 75 pixels
  // scrolled past with a pattern of 8 give 155 % 8 = 3.
  for (int c = 0; c < std::min(FTopCol, FColCount); ++c) scrolledX += ColWidthAt(c);
  FHatchX = static_cast<int>(scrolledX % hatch);
  // Frozen rows do not scroll, so they are left out of the distance: top row 9, 2 frozen rows and
  // a height of 19 give 133 % 8 = 5.
  FHatchY = static_cast<int>((std::int64_t{FTopItem} - FFrozenItemCount) * FItemHeight % hatch);
  // The right edge of the last column drawn.
  std::int64_t colsRight = client.Left + FGutterWidth;
  for (int c = FTopCol; c < FColCount && colsRight < client.Right; ++c) colsRight += ColWidthAt(c);
  // Marks where the faint line under the last row stops; beyond it the line takes the body colour.
  const int lastRight = static_cast<int>(std::min<std::int64_t>(colsRight, client.Right));
  canvas.Pen().SetWidth(1);
  // 1. The gutter top.
  if (FHeaderHeight > 0) {
    const TRect top = Rect(client.Left, client.Top, client.Left + FGutterWidth, client.Top + FHeaderHeight);
    if (FGutterWidth > 0 && UiInClipRgn(canvas, top)) {
      TableFill(canvas, top, DimColor(FGutterBGColor));
      canvas.Pen().SetColor(faint);
      TableLine(canvas, top.Right - 1, top.Top, top.Right - 1, top.Bottom);
    }
    // 2. The header.
    int x = client.Left + FGutterWidth;
    for (int c = FTopCol; c < FColCount && x < client.Right; ++c) {
      // Capping at one pixel past the client edge keeps a very wide column from overflowing this
      // sum and still ends the loop. The capped cell serves the clip test; DrawHeaderCell receives
      // the full width so that the cell is laid out as a whole.
      const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + ColWidthAt(c), client.Right + 1));
      const TRect cell = Rect(x, client.Top, right, client.Top + FHeaderHeight);
      if (UiInClipRgn(canvas, cell)) DrawHeaderCell(Rect(x, cell.Top, x + ColWidthAt(c), cell.Bottom), c);
      x = right;
    }
    const TRect rest = Rect(x, client.Top, client.Right, client.Top + FHeaderHeight);
    if (x < client.Right && UiInClipRgn(canvas, rest)) TableFill(canvas, rest, body);
  }
  // 3. The frozen rows, then the scrolled ones (one partly visible more).
  int y = client.Top + FHeaderHeight;
  if (FItemCount > 0) {
    const auto row = [&](int AItem) {
      const TRect r = Rect(client.Left, y, client.Right, y + FItemHeight);
      if (UiInClipRgn(canvas, r)) DrawItem(r, AItem);
      // The position advances even when the row is outside the clip region, or the rows after it
      // would be drawn too high.
      y += FItemHeight;
    };
    for (int i = 0; i < std::min(FFrozenItemCount, FItemCount) && y < client.Bottom; ++i) row(i);
    // Reaches one row past the full page so that a row cut by the bottom edge is painted: top row
    // 5 with 10 rows in a page gives rows 5 to 15.
    const int last = std::min(FItemCount - 1, FTopItem + FItemsInPage);
    // Starting no earlier than the frozen count avoids painting a frozen row a second time.
    for (int i = std::max(FTopItem, FFrozenItemCount); i <= last && y < client.Bottom; ++i) row(i);
  }
  // 4. Below the last row.
  if (y < client.Bottom) {
    const TRect rest = Rect(client.Left, y, client.Right, client.Bottom);
    if (UiInClipRgn(canvas, rest)) {
      // Cells draw their own top line but no bottom one, so the last row, or a header without
      // rows, is closed off here. Moving y down by one keeps the fill below from covering that
      // line.
      if (FHeaderHeight > 0 || FItemCount > 0) {
        canvas.Pen().SetColor(faint);
        TableLine(canvas, client.Left, y, lastRight, y);
        canvas.Pen().SetColor(body);
        TableLine(canvas, lastRight, y, client.Right, y);
        ++y;
      }
      TableFill(canvas, Rect(client.Left, y, client.Right, client.Bottom), body);
    }
  }
}

void TUiTableEditor::DrawItem(const TRect& R, int AItem)
{
  TCanvas& canvas = Body().Canvas();
  const int s1 = UiScaleFrom96(this, 1), s2 = UiScaleFrom96(this, 2), s4 = UiScaleFrom96(this, 4);
  const int s5 = UiScaleFrom96(this, 5), s8 = UiScaleFrom96(this, 8);
  const TColor faint = DimColor(clFaintLine);
  const int gutterRight = R.Left + FGutterWidth;
  if (FGutterWidth > 0) {
    // 1.-2. The marker strip in the row's colour, the rest of the gutter.
    DrawGutterPrep(AItem);
    // The strip is 9 pixels wide at 96 dpi, and is cut when the gutter itself is narrower.
    const int strip = std::min(gutterRight, R.Left + s8 + s1);
    TableFill(canvas, Rect(R.Left, R.Top, strip, R.Bottom), DimColor(canvas.Brush().Color()));
    TableFill(canvas, Rect(strip, R.Top, gutterRight, R.Bottom), DimColor(FGutterBGColor));
    // 3. The cursor row's triangle.
    if (AItem == FCurPosC.Line) {
      // The triangle points right, towards the cells. For a 20-pixel row at top 0 and 96 dpi, mid
      // is 10 and the corners are (1, 5), (1, 15) and (6, 10), within the marker strip.
      const int mid = R.Top + R.Height() / 2;
      TableTriangle(canvas, {{R.Left + s1, mid - s5}, {R.Left + s1, mid + s5}, {R.Left + s1 + s5, mid}},
               DimColor(TableCursorColor));
    }
    // 4. The row's image.
    if (FGutterImages) {
      const int index = GetGutterImageIndex(AItem);
      // A negative index means the row has no image; a negative number below likewise leaves the
      // number out.
      if (index >= 0) {
        const int h = HeightForControl(*FGutterImages, &Body());
        UiDrawImage(&Body(), canvas, R.Left + s8 + s2, R.Top + (R.Height() - h) / 2, FGutterImages, index, true,
                    false, false);
      }
    }
    // 5. The row's number.
    if (FShowItemNum) {
      const int num = GetItemNum(AItem);
      if (num >= 0) {
        // The clear brush lets the number be drawn over the strip and image already painted,
        // without a background box.
        canvas.Brush().SetStyle(bsClear);
        canvas.SetFont(&Body().Font());
        canvas.Font().SetColor(DimColor(FGutterFGColor));
        UiFitToCell(canvas, Rect(R.Left, R.Top, gutterRight - s4, R.Bottom), UiTableNumText(num, FAlphaItemNum),
                    taRightJustify, taVerticalCenter);
      }
    }
    // 6. The gutter's lines.
    canvas.Pen().SetColor(faint);
    canvas.Pen().SetWidth(1);
    // The lines come after the fills, the image and the number, so none of those can paint over
    // them.
    TableLine(canvas, R.Left, R.Top, gutterRight, R.Top);
    TableLine(canvas, gutterRight - 1, R.Top, gutterRight - 1, R.Bottom);
    // Closes the frozen block at its bottom. With no frozen rows the comparison is with -1, which
    // no row number equals.
    if (AItem == FFrozenItemCount - 1) TableLine(canvas, R.Left, R.Bottom - 1, gutterRight, R.Bottom - 1);
  }
  // 7. The cells, then the body colour right of the last column.
  std::int64_t x = gutterRight;
  for (int c = FTopCol; c < FColCount; ++c) {
    const int w = ColWidthAt(c);
    // The cell keeps its full width even when it runs past the right edge, so alignment is worked
    // out against the column and not its visible part.
    const TRect cell = Rect(static_cast<int>(x), R.Top, static_cast<int>(x + w), R.Bottom);
    if (UiInClipRgn(canvas, cell)) DrawCell(cell, TVtInteger2Pos{AItem, c});
    x += w;
    // Leaving here means the columns already cover the row. Falling out of the loop means they ran
    // out first, and the rest is filled with the body colour.
    if (x > R.Right) return;
  }
  if (x < R.Right) TableFill(canvas, Rect(static_cast<int>(x), R.Top, R.Right, R.Bottom), DimColor(Color()));
}

void TUiTableEditor::DrawCell(const TRect& R, const TVtInteger2Pos& ACell)
{
  TCanvas& canvas = Body().Canvas();
  // 1.-2. The background, a hatch moving with the scrolled pixels.
  DrawCellPrep(ACell);
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  canvas.Font().SetColor(DimColor(canvas.Font().Color()));
  // Frozen rows stay put, so their pattern has no vertical shift; the horizontal one applies to
  // them too, because columns scroll under both kinds of row.
  UiDrawBG(&Body(), canvas, R, FHatchX, ACell.Line < FFrozenItemCount ? 0 : FHatchY);
  // With a patterned brush GDI fills the gaps in the background colour unless the mode is
  // transparent.
  if (canvas.Brush().Style() != bsSolid && canvas.Brush().Style() != bsClear) SetBkMode(canvas.Handle(), TRANSPARENT);
  // 3.-4. The text.
  const TRect text = Rect(R.Left + 6, R.Top + 1, R.Right - 6, R.Bottom);
  // Runs again to get the cell's plain colours back. Dimming the font colour that was already
  // dimmed above would apply DimColor twice.
  DrawCellPrep(ACell);
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().SetColor(DimColor(canvas.Font().Color()));
  // The cell at FModifyPosC gets its background and lines but no text. A column of 12 pixels or
  // less has no room between the insets.
  if (!(ACell == FModifyPosC) && text.Right > text.Left) {
    const TAlignment alignment = GetCellAlignment(ACell);
    TUiDrawSegDynArray segs = GetCellSegs(ACell);
    if (segs.empty()) {
      const std::string s = GetCellStr(ACell);
      // Hashes come back one per byte and are then cut to whole ones: 8 hashes in 50 pixels at 7
      // pixels each leave 7. A cell whose own text is nothing but hashes is cut the same way.
      std::string shown = UiTableFitStr(canvas, s, alignment, text.Width());
      // Hashes are cut to the cell, never shortened with an ellipsis.
      if (!shown.empty() && shown.find_first_not_of('#') == std::string::npos) shown.resize(std::min<std::size_t>(shown.size(), text.Width() / HashWidth(canvas)));
      UiFitToCell(canvas, text, shown, alignment, taVerticalCenter);
    } else {
      for (TUiDrawSeg& seg : segs) {
        seg.TextColor = DimColor(seg.TextColor);
        seg.BackColor = DimColor(seg.BackColor);
      }
      // The same rule as for plain text, applied to the whole run: if the segments together are
      // too wide, each is turned into hashes but keeps its colours.
      if (alignment != taLeftJustify && UiSegsWidth(canvas, segs, FShowWS) > static_cast<float>(text.Width()))
        for (TUiDrawSeg& seg : segs) seg.Text.assign(seg.Text.size(), '#');
      UiDrawSegs(canvas, text, segs, FShowWS, alignment);
    }
  }
  // 5. The lines.
  canvas.Pen().SetColor(DimColor(clFaintLine));
  canvas.Pen().SetWidth(1);
  TableLine(canvas, R.Left, R.Top, R.Right, R.Top);
  // The right line lies inside the cell, on its last pixel column, so the next cell's background
  // does not erase it.
  TableLine(canvas, R.Right - 1, R.Top, R.Right - 1, R.Bottom);
  if (ACell.Line == FFrozenItemCount - 1) TableLine(canvas, R.Left, R.Bottom - 1, R.Right, R.Bottom - 1);
  // 6. The cursor's frame.
  const bool focused = Body().Focused();
  if (ACell == FCurPosC && (focused || FShowUnfocused)) {
    // The pen is centred on the outline, so the frame is inset by about half its width. With w = 1
    // the corners are Left, Top + 1, Right - 1, Bottom; with w = 3 they are Left + 1, Top + 2,
    // Right - 2, Bottom - 1. The cell's top and right lines stay visible.
    const int w = ScaleValue(this, 1);
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetColor(DimColor(focused ? TableCursorColor : clFaintLine));
    canvas.Pen().SetWidth(w);
    canvas.Rectangle(R.Left + w / 2, R.Top + 1 + w / 2, R.Right - 1 - (w - 1) / 2, R.Bottom - (w - 1) / 2);
    canvas.Pen().SetWidth(1);
  }
}

void TUiTableEditor::DrawHeaderCell(const TRect& R, int ACol)
{
  TCanvas& canvas = Body().Canvas();
  const int s1 = UiScaleFrom96(this, 1), s2 = UiScaleFrom96(this, 2), s5 = UiScaleFrom96(this, 5);
  const int s8 = UiScaleFrom96(this, 8);
  // 1. The face, the top strip first.
  DrawHeaderPrep(ACol);
  // Both fills use the brush as DrawHeaderPrep left it, so they must come before the triangle,
  // which changes the brush colour.
  canvas.FillRect(Rect(R.Left, R.Top, R.Right, R.Top + s8));
  canvas.FillRect(Rect(R.Left, R.Top + s8, R.Right, R.Bottom));
  // 2. The cursor column's triangle.
  if (ACol == FCurPosC.Col) {
    // The triangle points down within the top strip: for a column 80 wide at 0 and 96 dpi the
    // corners are (35, 1), (45, 1) and (40, 6).
    const int mid = R.Left + R.Width() / 2;
    TableTriangle(canvas, {{mid - s5, R.Top + s1}, {mid + s5, R.Top + s1}, {mid, R.Top + s5 + s1}}, DimColor(TableCursorColor));
  }
  // 3. The image.
  int left = R.Left + 6 - s2;
  const int top = R.Top + s8;
  if (FHeaderImages) {
    const int index = GetHeaderImageIndex(ACol);
    if (index >= 0) {
      const int h = HeightForControl(*FHeaderImages, &Body());
      UiDrawImage(&Body(), canvas, left, top + (R.Bottom - top - h) / 2, FHeaderImages, index, true, false, false);
      left += WidthForControl(*FHeaderImages, &Body());
    }
  }
  // Gives back the amount taken off above, so a name without an image starts at 6, in line with
  // the cells' text. A 16-pixel image at 96 dpi moves it to 4 + 16 + 2 = 22.
  left += s2;
  // 4. The name.
  const std::string name = GetColName(ACol);
  if (!name.empty() && left < R.Right - 1) {
    canvas.Brush().SetStyle(bsClear);
    canvas.SetFont(&Body().Font());
    canvas.Font().SetColor(DimColor(FGutterFGColor));
    UiFitToCell(canvas, Rect(left, top, R.Right - 1, R.Bottom), name, taLeftJustify, taVerticalCenter);
  }
  // 5. The right edge.
  canvas.Pen().SetColor(DimColor(clFaintLine));
  canvas.Pen().SetWidth(1);
  TableLine(canvas, R.Right - 1, R.Top, R.Right - 1, R.Bottom);
}
