/*
 * Draws a bottom strip of tabs with variable widths and scrolls it by whole tabs. Widths are
 * cached per tab and depend on the font, the scale, the image list and the client width, so a
 * change to one of these ends in UpdateTabWidths, which finishes with CmdScrollBy(0) to bring
 * FFirstTab and FVisibleTabs back into range. Painting, hit testing and the button states work
 * from these cached values. Mouse handling keeps the hit under the press in FDownHit and the hit
 * under the pointer in FHotHit; a button press becomes a scroll only in Click, while a tab is
 * activated already in MouseDown.
 */
#include "UiTabFooter.h"

#include "LclGraphics.h"
#include "LclHints.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphics.h"
#include "VtSysUtils.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <string>

TUiTabFooter::TUiTabFooter(TComponent* AOwner)
    : TUiDrawnStrip(AOwner)
{
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  style.Include(csNoFocus);
  SetControlStyle(style);
  SetDoubleBuffered(true);
  SetAlign(alBottom);
  SetHeight(19);
  InitCanvasFont();
  // Replaces the header's unscaled default of 8 before a tab is measured, because ScrollArea
  // subtracts this width twice.
  UpdateScrollBtnWidth();
}

TUiTabFooter::~TUiTabFooter() = default;

void TUiTabFooter::ClearEvents()
{
  TUiCustomControl::ClearEvents();
  OnChange = {};
  OnScroll = {};
}

// ---------------------------------------------------------------------------
// Images

void TUiTabFooter::UpdateScrollBtnWidth()
{
  // With a 16 pixel image list at scale 1 a button is 8 + 16 = 24 pixels wide; without a list it
  // is 8.
  FScrollBtnWidth = ScaleValue(this, 8) + (FImages ? FImages->Width() : 0);
}

void TUiTabFooter::ImageListChanged()
{
  // The button width comes first: MeasureTab caps tabs at the area left between the buttons.
  UpdateScrollBtnWidth();
  UpdateTabWidths(-1);
}

void TUiTabFooter::SetScrollImageIndex(TUiTabFooterHitSide Side, int ImageIndex)
{
  // The mask keeps the array index at 0 or 1 whatever Side holds.
  if (UiStore(FScrollImageIndex[Side & 1], ImageIndex)) InvalidateScrollBtn(Side & 1);
}

// ---------------------------------------------------------------------------
// Tabs

void TUiTabFooter::TabInsert(int Index, int ImageIndex, const std::string& Text)
{
  // The tab goes in with width 0, so it has to be measured before the strip is next laid out.
  UiInsertTab(FTabs, Index, TUiTabFooterTab{ImageIndex, Text, 0}, FActiveTabIndex);
  UpdateTabWidths(Index);
}

void TUiTabFooter::TabDelete(int Index)
{
  UiDeleteTab(FTabs, Index, FActiveTabIndex);
  Invalidate();
  // Fewer tabs can leave FFirstTab too far right. With 50 pixel tabs, an area of 150 and FFirstTab
  // 2, going from 5 tabs to 4 gives a limit of 4 - 2 - 3 = -1, so the strip moves back to first
  // tab 1.
  CmdScrollBy(0);
}

void TUiTabFooter::SetActiveTabIndex(int Index)
{
  CheckTabIndex(Index);
  int delta = Index - FFirstTab;
  // With first tab 2 and 3 visible, Index 6 gives 4 + 1 - 3 = 2, so tabs 4 to 6 show if widths are
  // equal; Index 3 gives 0 and nothing moves. A negative delta is kept and makes Index the first
  // tab.
  if (delta > 0) delta = std::max(0, delta + 1 - FVisibleTabs);
  if (Index != FActiveTabIndex) {
    if (FActiveTabIndex >= 0) InvalidateTab(FActiveTabIndex);
    InvalidateTab(Index);
    FActiveTabIndex = Index;
  }
  // Scrolling comes after FActiveTabIndex is stored, so an OnScroll handler already sees the new
  // active tab.
  if (delta != 0) CmdScrollBy(delta);
}

void TUiTabFooter::SetTabText(int Index, const std::string& Text)
{
  if (UiStore(Tab(Index).Text, Text)) UpdateTabWidths(Index);
}

void TUiTabFooter::SetTabImageIndex(int Index, int ImageIndex)
{
  if (UiStore(Tab(Index).ImageIndex, ImageIndex)) UpdateTabWidths(Index);
}

// ---------------------------------------------------------------------------
// Measuring and scrolling

int TUiTabFooter::ScrollArea() const { return ClientWidth() - 2 * FScrollBtnWidth; }

int TUiTabFooter::MeasureTab(const TUiTabFooterTab& Tab)
{
  const int image = FImages && Tab.ImageIndex >= 0 ? FImages->Width() : 0;
  // The cap means a long caption cannot make a tab wider than the area; DrawTab shortens the text
  // instead. Text of 60, padding of 16 and an image of 16 give 92 in an area of 200.
  return std::min(std::max(ScrollArea(), 0), TextWidth(Canvas(), Tab.Text) + ScaleValue(this, 16) + image);
}

void TUiTabFooter::UpdateTabWidths(int Index)
{
  if (Index < 0)
    for (TUiTabFooterTab& tab : FTabs) tab.Width = MeasureTab(tab);
  else
    Tab(Index).Width = MeasureTab(FTabs[Index]);
  Invalidate();
  CmdScrollBy(0);
}

int TUiTabFooter::FittingTabs(int First, bool Backwards) const
{
  // The area is negative when the client is narrower than both buttons; the first subtraction then
  // stops the loop with a count of 0.
  int area = ScrollArea();
  int count = 0;
  for (int i = First; i >= 0 && i < TabCount(); i += Backwards ? -1 : 1) {
    // An area of 200 and widths 80, 70 and 60 leave 120, 50 and -10, so 2 tabs fit.
    area -= FTabs[i].Width;
    if (area < 0) break;
    ++count;
  }
  return count;
}

void TUiTabFooter::CmdScrollBy(int Delta)
{
  // An empty strip can only go back to first tab 0.
  int limit = -FFirstTab;
  if (TabCount() > 0) {
    const int k = FittingTabs(TabCount() - 1, true);
    // The limit is the distance to the last useful first tab. With 10 tabs, first tab 4 and 3
    // fitting at the end, it is 10 - 4 - 3 = 3, which stops at tab 7. If not even the last tab
    // fits, the extra 1 stops at tab 9 instead of beyond the end.
    limit = TabCount() - FFirstTab - k - (k == 0 ? 1 : 0);
  }
  // The limit may be negative, which pulls the strip back even for Delta 0; the outer max keeps
  // FFirstTab from going below 0.
  const int steps = std::max(std::min(Delta, limit), -FFirstTab);
  int distance = 0;
  for (int i = 0; i < steps; ++i) {
    if (FFirstTab < TabCount()) distance -= FTabs[FFirstTab].Width;
    ++FFirstTab;
  }
  for (int i = 0; i > steps; --i) {
    // Decrement first, so that the width added is that of the tab coming into view.
    --FFirstTab;
    if (FFirstTab < TabCount()) distance += FTabs[FFirstTab].Width;
  }
  // At least 1, so that a single tab wider than the area still counts as shown and the right
  // button can reach the tabs after it.
  FVisibleTabs = std::max(FittingTabs(FFirstTab, false), 1);
  InvalidateScrollBtn(0);
  InvalidateScrollBtn(1);
  if (distance != 0) {
    // Only the part between the buttons is moved; the buttons stay where they are.
    UiScrollWindow(this, TRect{FScrollBtnWidth, 0, ClientWidth() - FScrollBtnWidth, ClientHeight()}, distance, 0);
    InvalidateScrollBtn(0);
    InvalidateScrollBtn(1);
  }
  // Fires on every call, also when nothing moved, so inserting, measuring and resizing reach the
  // handler too.
  if (OnScroll) OnScroll(this);
}

void TUiTabFooter::DoResize()
{
  TUiCustomControl::DoResize();
  // The cap in MeasureTab follows the client width, so a resize can change tab widths.
  UpdateTabWidths(-1);
}

void TUiTabFooter::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  UpdateScrollBtnWidth();
  UpdateTabWidths(-1);
}

void TUiTabFooter::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  UpdateTabWidths(-1);
}

// ---------------------------------------------------------------------------
// Geometry

TRect TUiTabFooter::TabRect(int Index, bool Full) const
{
  CheckTabIndex(Index);
  int left = FScrollBtnWidth;
  // At most one of the two loops runs. With 24 pixel buttons, first tab 2 and widths 50, 60, 70
  // and 80, tab 3 starts at 24 + 70 = 94 and the hidden tab 1 at 24 - 60 = -36.
  for (int i = FFirstTab; i < Index; ++i) left += FTabs[i].Width;
  for (int i = Index; i < FFirstTab; ++i) left -= FTabs[i].Width;
  TRect r{left, 0, left + FTabs[Index].Width, ClientHeight()};
  if (!Full) {
    if (Index == FActiveTabIndex) {
      r.Bottom -= 1;
      r.Top += 1;
    } else
      r.Bottom -= 2;
  }
  return r;
}

TRect TUiTabFooter::ScrollBtnRect(TUiTabFooterHitSide Side) const
{
  const int left = Side == 0 ? 0 : ClientWidth() - FScrollBtnWidth;
  return TRect{left, 0, left + FScrollBtnWidth, ClientHeight()};
}

bool TUiTabFooter::ScrollBtnEnabled(TUiTabFooterHitSide Side) const
{
  if (Side == 0) return FFirstTab > 0;
  return FFirstTab + FVisibleTabs < TabCount();
}

void TUiTabFooter::HitTest(int X, int Y, TUiTabFooterHitData& Hit) const
{
  Hit.Init(TUiTabFooterHitPart::fpDefault, 0, -1);
  const TPoint p{X, Y};
  for (TUiTabFooterHitSide side = 0; side <= 1; ++side)
    if (PtInRect(ScrollBtnRect(side), p)) {
      // Buttons win over tabs even when disabled, although a tab may be painted in a disabled
      // button's place; Click tests the enabled state.
      Hit.Init(TUiTabFooterHitPart::fpScrollBtn, side, -1);
      return;
    }
  // Y matters only for the buttons. With 24 pixel buttons and widths 50 and 60, X 90 gives 66,
  // then 16, then -44: the second shown tab is hit.
  int x = X - FScrollBtnWidth;
  for (int i = FFirstTab; i < TabCount(); ++i) {
    x -= FTabs[i].Width;
    if (x <= 0) {
      Hit.Index = i;
      return;
    }
  }
}

void TUiTabFooter::InvalidateTab(int Index)
{
  // Skips tabs scrolled off to the left and the index -1, for which TabRect would raise.
  if (Index >= FFirstTab && Index < TabCount()) UiInvalidateRect(this, TabRect(Index));
}

void TUiTabFooter::InvalidateScrollBtn(TUiTabFooterHitSide Side) { UiInvalidateRect(this, ScrollBtnRect(Side)); }

void TUiTabFooter::RepaintHit(const TUiTabFooterHitData& Hit)
{
  if (Hit.Part == TUiTabFooterHitPart::fpScrollBtn) InvalidateScrollBtn(Hit.Side);
}

// ---------------------------------------------------------------------------
// Mouse

void TUiTabFooter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  // A handler run by the inherited call may have freed the strip, so no member may be touched
  // before this test.
  if (!*alive) return;
  HitTest(X, Y, FDownHit);
  if (Button != mbLeft && Button != mbRight) return;
  if (FDownHit.Part == TUiTabFooterHitPart::fpScrollBtn)
    RepaintHit(FDownHit);
  else if (FDownHit.Index >= 0 && FDownHit.Index != FActiveTabIndex) {
    SetActiveTabIndex(FDownHit.Index);
    // Stays the last step, because the handler may free the strip.
    if (OnChange) OnChange(this);
  }
}

void TUiTabFooter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  if (*alive) RepaintHit(FDownHit);
}

void TUiTabFooter::WMLButtonUp(TLMMouse& Message)
{
  // Click gets no coordinates, so the release point is stored before the inherited handler, which
  // leads to Click.
  FUpPos = TPoint{Message.XPos, Message.YPos};
  TUiCustomControl::WMLButtonUp(Message);
}

void TUiTabFooter::Click()
{
  TUiTabFooterHitData hit;
  HitTest(FUpPos.X, FUpPos.Y, hit);
  // A press that is released over something else is no click.
  if (!hit.Equals(FDownHit)) return;
  if (FDownHit.Part == TUiTabFooterHitPart::fpScrollBtn) {
    if (ScrollBtnEnabled(FDownHit.Side)) CmdScrollBy(FDownHit.Side == 0 ? -1 : 1);
  } else
    TUiCustomControl::Click();
}

void TUiTabFooter::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseMove(Shift, X, Y);
  TUiTabFooterHitData hit;
  HitTest(X, Y, hit);
  if (hit.Equals(FHotHit)) return;
  const TUiTabFooterHitData old = FHotHit;
  // Stored before the repaints, so that painting sees the new hot part.
  FHotHit = hit;
  if (old.Part == TUiTabFooterHitPart::fpScrollBtn)
    RepaintHit(old);
  else
    LclCancelHint();
  if (hit.Part == TUiTabFooterHitPart::fpScrollBtn)
    RepaintHit(hit);
  else
    UiHintMouseMove(this, X, Y);
}

void TUiTabFooter::MouseLeave()
{
  TUiCustomControl::MouseLeave();
  // Needs the old hit, so it runs before the reset.
  RepaintHit(FHotHit);
  FHotHit.Init(TUiTabFooterHitPart::fpDefault, 0, -1);
}

void TUiTabFooter::DoContextPopup(TPoint MousePos, bool& Handled)
{
  TUiTabFooterHitData hit;
  HitTest(MousePos.X, MousePos.Y, hit);
  // Set before the inherited call, so that a popup handler can read it; it is -1 over a button or
  // empty space.
  FPopupTabIndex = hit.Index;
  TUiCustomControl::DoContextPopup(MousePos, Handled);
}

// FDownHit is kept. DrawScrollBtn shows a pressed button only while the mouse is captured, so a
// repaint after capture ends draws it released.
void TUiTabFooter::CancelMode() { RepaintHit(FDownHit); }

void TUiTabFooter::CMHintShow(TCMHintShow& Message)
{
  TUiCustomControl::CMHintShow(Message);
  THintInfo& info = *Message.HintInfo;
  info.HintStr.clear();
  TUiTabFooterHitData hit;
  HitTest(info.CursorPos.X, info.CursorPos.Y, hit);
  if (hit.Part != TUiTabFooterHitPart::fpDefault || hit.Index < 0) return;
  const TUiTabFooterTab& tab = FTabs[hit.Index];
  if (tab.Text.empty()) return;
  const TRect r = TabRect(hit.Index);
  const int image = FImages && tab.ImageIndex >= 0 ? FImages->Width() : 0;
  // The 10 is the 6 pixel margin plus the 4 pixel gap used in DrawTab. The min counts only the
  // part of a last tab not cut off by the right button, so a clipped caption gets a hint too.
  const int available = std::min(tab.Width, ClientWidth() - FScrollBtnWidth - r.Left) - 10 - image;
  if (TextWidth(Canvas(), tab.Text) >= available) {
    info.HintStr = tab.Text;
    info.CursorRect = r;
  }
}

// ---------------------------------------------------------------------------
// Painting

void TUiTabFooter::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  QPainter* painter = canvas.Painter();
  if (!painter) return;
  const TRect client = ClientRect();
  canvas.Brush().SetColor(ColorToRGB(clBtnFace));
  canvas.Brush().SetStyle(bsSolid);
  FillRect(canvas, client);
  canvas.SaveHandleState();
  QRegion clip(client.Left, client.Top, client.Width(), client.Height());
  for (TUiTabFooterHitSide side = 0; side <= 1; ++side)
    if (ScrollBtnEnabled(side)) {
      const TRect r = ScrollBtnRect(side);
      // Keeps tabs out of enabled buttons; a disabled button is not drawn, so tabs may show there.
      clip -= QRegion(r.Left, r.Top, r.Width(), r.Height());
    }
  painter->setClipRegion(clip);
  // One tab past the whole ones, to paint the partly visible tab at the right end.
  const int last = std::min(TabCount() - 1, FFirstTab + FVisibleTabs);
  for (int i = FFirstTab; i <= last; ++i)
    if (i != FActiveTabIndex) DrawTab(i);
  // The range test also skips an active index of -1 or one scrolled out of view.
  if (FActiveTabIndex >= FFirstTab && FActiveTabIndex <= last) DrawTab(FActiveTabIndex);
  canvas.RestoreHandleState();
  canvas.Pen().SetColor(clBtnShadow);
  canvas.MoveTo(0, 0);
  canvas.LineTo(client.Width(), 0);
  for (TUiTabFooterHitSide side = 0; side <= 1; ++side)
    if (ScrollBtnEnabled(side)) DrawScrollBtn(side);
}

void TUiTabFooter::DrawTab(int Index)
{
  TCanvas& canvas = Canvas();
  const TUiTabFooterTab& tab = FTabs[Index];
  const TRect r = TabRect(Index, false);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.Brush().SetColor(Index == FActiveTabIndex ? clWindow : clBtnFace);
  canvas.Brush().SetStyle(bsSolid);
  // Lower corners are cut by 2 pixels. For Left 24, Right 116 and Bottom 17 the left side runs
  // (25,0), (25,15), (27,17). It starts at 0, not r.Top, so the active tab also meets the top
  // line.
  canvas.Polygon({TPoint{r.Left + 1, 0}, TPoint{r.Left + 1, r.Bottom - 2}, TPoint{r.Left + 3, r.Bottom},
                  TPoint{r.Right - 3, r.Bottom}, TPoint{r.Right - 1, r.Bottom - 2}, TPoint{r.Right - 1, 0}});
  int x = r.Left + 6;
  if (FImages && tab.ImageIndex >= 0) {
    FImages->Draw(canvas, x, r.Top + (r.Height() - FImages->Height()) / 2, tab.ImageIndex, Enabled());
    x += FImages->Width();
  }
  const TRect textRect{x + 4, r.Top, r.Right, r.Bottom};
  const std::string text = UiCompressString(tab.Text, canvas, std::max(textRect.Width(), 0), "...");
  canvas.Font().SetColor(clBtnText);
  canvas.Brush().SetStyle(bsClear);
  canvas.TextRect(textRect, textRect.Left, r.Top + (r.Height() - UiTextHeight(this, &canvas)) / 2, text);
}

void TUiTabFooter::DrawScrollBtn(TUiTabFooterHitSide Side)
{
  const bool thisDown = FDownHit.Part == TUiTabFooterHitPart::fpScrollBtn && FDownHit.Side == Side;
  const bool thisHot = FHotHit.Part == TUiTabFooterHitPart::fpScrollBtn && FHotHit.Side == Side;
  TUiBtnStates states;
  // During capture the pressed button stays hot even with the pointer elsewhere, and the other one
  // does not light up; the pressed look needs the pointer back on it.
  if (MouseCapture() ? thisDown : thisHot) states.Include(bsHot);
  if (MouseCapture() && thisDown && thisHot) states.Include(bsPressed);
  UiDrawBtn(this, Canvas(), ScrollBtnRect(Side), nullptr, FImages, FScrollImageIndex[Side], "", states,
            blImageLeft, -1, -1, btSquare);
}
