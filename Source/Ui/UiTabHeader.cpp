/*
 * Draws a top strip of equally wide tabs with close buttons, and adapts the tabs to a string list
 * in which one string holds one tab's fields. TabsResize derives the shared width, the visible
 * count and the need for scroll buttons from the client width and the tab count; geometry, hit
 * testing and painting then compute positions from FTabWidth and FFirstTab. TabActivate and
 * TabClose raise events, while SetActiveTabIndex changes state without OnChange. Handlers may free
 * the strip, so methods that go on after an event watch FAlive first.
 */
#include "UiTabHeader.h"

#include "DvRuntimeVars.h"
#include "LclApplication.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclHints.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphicsGui.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string>

// ---------------------------------------------------------------------------
// TUiTabHeaderStrings

std::string TUiTabHeaderStrings::Get(int Index) const
{
  // The order of the fields and the defaults -1, -1 and 0 must match Insert, or a string read here
  // would not restore the same tab.
  return VtFieldsToStr({FHeader->TabText(Index), VtIntToStrDef(FHeader->TabImageIndex(Index), -1, false),
                        VtIntToStrDef(FHeader->TabOverlayIndex(Index), -1, false),
                        VtIntToStrDef(FHeader->TabTag(Index), 0, false), FHeader->TabPostText(Index)});
}

// The list keeps no copy of its own: counting, clearing and deleting act directly on the header's
// tabs.
int TUiTabHeaderStrings::GetCount() const { return FHeader->TabCount(); }
void TUiTabHeaderStrings::Clear() { FHeader->TabClear(); }
void TUiTabHeaderStrings::Delete(int Index) { FHeader->TabDelete(Index); }

void TUiTabHeaderStrings::Insert(int Index, const std::string& S)
{
  // The 5 covers fields[0] to fields[4], which are read below without a size test.
  const std::vector<std::string> fields = VtStrToFields(S, 5);
  // The blank tab has to exist first, since the setters below look it up by Index. A number that
  // cannot be parsed falls back to its default.
  FHeader->TabInsert(Index);
  FHeader->SetTabText(Index, fields[0]);
  FHeader->SetTabImageIndex(Index, StrToIntDef(fields[1], -1));
  FHeader->SetTabOverlayIndex(Index, StrToIntDef(fields[2], -1));
  FHeader->SetTabTag(Index, StrToIntDef(fields[3], 0));
  FHeader->SetTabPostText(Index, fields[4]);
}

// ---------------------------------------------------------------------------
// TUiTabHeader

TUiTabHeader::TUiTabHeader(TComponent* AOwner)
    : TUiDrawnStrip(AOwner), FTabStrings(std::make_unique<TUiTabHeaderStrings>(this))
{
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  style.Include(csNoFocus);
  SetControlStyle(style);
  SetDoubleBuffered(true);
  SetAlign(alTop);
  SetHeight(29);
  VtMacSmallSystemFont(Font());
  SetRedrawOnKeyWindowChange(true);
  SetAccessibleRole(larTabControl);
  SetAccessibleDescription("A control with tabs");
  FetchImages();
}

TUiTabHeader::~TUiTabHeader() = default;

void TUiTabHeader::FetchImages()
{
  const int ppi = UiScreenPixelsPerInch();
  // Either list may be null: the rectangles then assume 16 by 16 pixels and painting leaves the
  // image out.
  FScrollImages = TUiImages::ScrollImages(ppi);
  FCloseImages = TUiImages::TabCloseImages(ppi);
}

void TUiTabHeader::CMStyleChanged(TLMessage& Message)
{
  TUiCustomControl::CMStyleChanged(Message);
  FetchImages();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Tabs

void TUiTabHeader::TabInsert(int Index)
{
  UiInsertTab(FTabs, Index, TUiTabHeaderTab(), FActiveTabIndex);
  // The shared width depends on the count, so each insertion lays out the whole strip again and
  // also scrolls it back to the first tab.
  TabsResize();
  Invalidate();
}

void TUiTabHeader::TabDelete(int Index)
{
  UiDeleteTab(FTabs, Index, FActiveTabIndex);
  TabsResize();
  Invalidate();
}

void TUiTabHeader::TabClear()
{
  if (FTabs.empty()) return;
  // The swap releases the vector's storage, which clear() would keep.
  std::vector<TUiTabHeaderTab>().swap(FTabs);
  FActiveTabIndex = -1;
  Invalidate();
}

void TUiTabHeader::TabMove(int FromIndex, int ToIndex)
{
  CheckTabIndex(FromIndex);
  CheckTabIndex(ToIndex);
  if (FromIndex == ToIndex) return;
  TUiTabHeaderTab tab = std::move(FTabs[FromIndex]);
  FTabs.erase(FTabs.begin() + FromIndex);
  // ToIndex is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C
  // D, then B C A D.
  FTabs.insert(FTabs.begin() + ToIndex, std::move(tab));
  int active = FActiveTabIndex;
  // The same tab stays active, not the same index. In the move from 0 to 2, an active B at 1
  // shifts to 0; in a move from 2 to 0 an active tab at 1 shifts to 2.
  if (active == FromIndex)
    active = ToIndex;
  else if (FromIndex < active && active <= ToIndex)
    --active;
  else if (ToIndex <= active && active < FromIndex)
    ++active;
  SetActiveTabIndex(active);
  // Needed even after SetActiveTabIndex, which returns without a repaint when neither the active
  // index nor the scroll position changes.
  Invalidate();
}

bool TUiTabHeader::TabClose(int Index)
{
  CheckTabIndex(Index);
  bool allow = true;
  const auto alive = FAlive.Watch();
  if (OnTabClose) OnTabClose(this, Index, allow);
  // Only the local allow is returned, so this also works after the handler has freed the strip.
  if (!*alive || !allow) return allow;
  if (Index == FActiveTabIndex && TabCount() > 1) {
    // The neighbour is activated while the closing tab still exists, so OnChange runs with the old
    // count. The next tab is taken, or the previous one at the end: with 3 tabs, closing active
    // tab 0 activates 1, closing active tab 2 also activates 1.
    TabActivate(Index + 1 < TabCount() ? Index + 1 : Index - 1);
    // OnChange ran inside TabActivate and may have freed the strip.
    if (!*alive) return allow;
  }
  TabDelete(Index);
  return allow;
}

void TUiTabHeader::TabActivate(int Index)
{
  CheckTabIndex(Index);
  if (Index == FActiveTabIndex) return;
  SetActiveTabIndex(Index);
  if (OnChange) OnChange(this);
}

void TUiTabHeader::SetActiveTabIndex(int Index)
{
  CheckTabIndex(Index);
  int delta = Index - FFirstTab;
  // Widths are equal, so this is exact: first tab 0, 4 visible and Index 5 give 5 + 1 - 4 = 2, and
  // tabs 2 to 5 show.
  if (delta > 0) delta = std::max(0, delta + 1 - FVisibleTabs);
  // An active tab that was scrolled out of view still passes, so selecting it again brings it
  // back.
  if (Index == FActiveTabIndex && delta == 0) return;
  FActiveTabIndex = Index;
  FFirstTab += delta;
  Invalidate();
}

void TUiTabHeader::SetTabText(int Index, const std::string& Value)
{
  // A caption does not affect the shared width, so repainting this one tab is enough and no layout
  // is needed.
  if (UiStore(Tab(Index).Text, Value)) InvalidateTab(Index);
}

void TUiTabHeader::SetTabPostText(int Index, const std::string& Value)
{
  if (UiStore(Tab(Index).PostText, Value)) InvalidateTab(Index);
}

void TUiTabHeader::SetTabImageIndex(int Index, int Value)
{
  if (UiStore(Tab(Index).ImageIndex, Value)) InvalidateTab(Index);
}

void TUiTabHeader::SetTabOverlayIndex(int Index, int Value)
{
  if (UiStore(Tab(Index).OverlayIndex, Value)) InvalidateTab(Index);
}

// ---------------------------------------------------------------------------
// Geometry

void TUiTabHeader::TabsResize()
{
  const int avail = std::max(ClientWidth(), 0);
  const int maxWidth = ScaleValue(this, 250);
  const int minWidth = ScaleValue(this, 75);
  // The minimum is applied last and wins over the share of the space. At scale 1 with 1000 pixels,
  // 3 tabs get 250 each, 6 get 166, and 20 get 75 instead of 50. The inner max avoids dividing by
  // 0 when there are no tabs.
  const int width = std::max(std::min(maxWidth, avail / std::max(TabCount(), 1)), minWidth);
  // 20 tabs of 75 need 1500 pixels, more than 1000, so scroll buttons appear and 1000 / 75 = 13
  // tabs count as visible.
  const bool overflow = TabCount() * width > avail;
  // Compares with the previous layout, so it must come before the fields are overwritten.
  if (overflow || FScrollButtonsVisible || width != FTabWidth) Invalidate();
  FFirstTab = 0;
  FScrollButtonsVisible = overflow;
  FVisibleTabs = std::max(avail / width, 1);
  FTabWidth = width;
}

void TUiTabHeader::DoResize()
{
  // Laid out before the inherited call, so that code run from there sees the new widths.
  TabsResize();
  TUiCustomControl::DoResize();
}

void TUiTabHeader::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  VtMacSmallSystemFont(Font());
  // The width limits scale with the control, so the layout is worked out again after the scale
  // change.
  TabsResize();
}

TRect TUiTabHeader::TabRect(int Index)
{
  const TRect client = ClientRect();
  // Index is not checked. With first tab 2 and width 166, tab 3 starts at 166 and the hidden tab 1
  // at -166.
  const int left = (Index - FFirstTab) * FTabWidth;
  return TRect{left, client.Top, left + FTabWidth, client.Bottom};
}

TRect TUiTabHeader::CloseBtnRect(int Index)
{
  const TRect tab = TabRect(Index);
  const int w = FCloseImages ? FCloseImages->Width() : 16;
  const int h = FCloseImages ? FCloseImages->Height() : 16;
  // Sits 4 pixels in from the top right corner: in a tab from 0 to 166 a 16 pixel image spans 146
  // to 162.
  return TRect{tab.Right - 4 - w, tab.Top + 4, tab.Right - 4, tab.Top + 4 + h};
}

TRect TUiTabHeader::ScrollBtnRect(TUiTabHeaderHitSide Side)
{
  const int w = FScrollImages ? FScrollImages->Width() : 16;
  const int h = FScrollImages ? FScrollImages->Height() : 16;
  // Both buttons stand side by side at the right end. With 1000 pixels and 16 pixel images, side 0
  // spans 968 to 984 and side 1 spans 984 to 1000.
  const int right = ClientWidth() - (Side == 0 ? w : 0);
  return TRect{right - w, 0, right, h};
}

bool TUiTabHeader::ScrollBtnEnabled(TUiTabHeaderHitSide Side) const
{
  if (Side == 0) return FFirstTab > 0;
  return TabCount() >= 2 && FFirstTab + FVisibleTabs < TabCount();
}

void TUiTabHeader::HitTest(int X, int Y, TUiTabHeaderHitData& Hit)
{
  Hit.Init(hpDefault, 0, -1);
  const TPoint p{X, Y};
  // Tested before the tabs, because the buttons lie over them.
  if (FScrollButtonsVisible)
    for (TUiTabHeaderHitSide side = 0; side <= 1; ++side)
      if (PtInRect(ScrollBtnRect(side), p)) {
        Hit.Init(hpScrollBtn, side, -1);
        return;
      }
  // Integer division rounds toward zero, so without this test X -5 would count as the first shown
  // tab.
  if (X < 0) return;
  // With width 166 and first tab 2, X 400 gives 2 + 2 = 4.
  const int index = X / FTabWidth + FFirstTab;
  if (index < TabCount()) {
    Hit.Index = index;
    // A close button hit keeps the tab's Index, which closing and repainting rely on.
    if (PtInRect(CloseBtnRect(index), p)) Hit.Part = hpCloseBtn;
  }
}

int TUiTabHeader::DragTabIndex(void* Source, int X) const
{
  if (X <= 0) return FFirstTab;
  const int index = FFirstTab + X / FTabWidth;
  if (index < TabCount()) return index;
  // Past the last tab, a tab of this strip can go no further than the last index, the highest
  // TabMove accepts; a foreign source gets TabCount, the position TabInsert takes as the end.
  return Source == this ? TabCount() - 1 : TabCount();
}

void TUiTabHeader::InvalidateTab(int Index) { UiInvalidateRect(this, TabRect(Index)); }
void TUiTabHeader::InvalidateCloseBtn(int Index) { UiInvalidateRect(this, CloseBtnRect(Index)); }
void TUiTabHeader::InvalidateScrollBtn(TUiTabHeaderHitSide Side) { UiInvalidateRect(this, ScrollBtnRect(Side)); }

void TUiTabHeader::RepaintHit(const TUiTabHeaderHitData& Hit)
{
  // The stored hit can outlive its tab, for example FDownHit after TabClose, so the index is
  // tested again.
  if (Hit.Part == hpCloseBtn && Hit.Index >= 0 && Hit.Index < TabCount())
    InvalidateCloseBtn(Hit.Index);
  else if (Hit.Part == hpScrollBtn)
    InvalidateScrollBtn(Hit.Side);
}

// ---------------------------------------------------------------------------
// Mouse

void TUiTabHeader::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (!*alive) return;
  // Recorded for every button, because MouseUp needs it for the middle one.
  HitTest(X, Y, FDownHit);
  if (Button != mbLeft) return;
  if (FDownHit.Part != hpDefault)
    RepaintHit(FDownHit);
  else if (FDownHit.Index >= 0) {
    // False lets a small movement pass as a click instead of starting a drag at once. It comes
    // before TabActivate, whose OnChange may free the strip.
    BeginDrag(false);
    TabActivate(FDownHit.Index);
  } else
    if (OnDezedaTabsMouseDown) OnDezedaTabsMouseDown(this, Button, Shift, X, Y);
}

void TUiTabHeader::CancelMode() { RepaintHit(FDownHit); }

void TUiTabHeader::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  if (!*alive) return;
  // The middle button closes the tab on which it was pressed; the position of the release is not
  // looked at.
  if (Button == mbMiddle && FDownHit.Index >= 0 && FDownHit.Index < TabCount()) {
    TabClose(FDownHit.Index);
    if (!*alive) return;
  }
  // Repaints the pressed button in its released look.
  CancelMode();
}

void TUiTabHeader::WMLButtonUp(TLMMouse& Message)
{
  FUpPos = TPoint{Message.XPos, Message.YPos};
  TUiCustomControl::WMLButtonUp(Message);
}

void TUiTabHeader::WMLButtonDblClk(TLMMouse& Message)
{
  // DblClick gets no coordinates either, so the position is stored before the inherited handler
  // runs.
  FUpPos = TPoint{Message.XPos, Message.YPos};
  TUiCustomControl::WMLButtonDblClk(Message);
}

void TUiTabHeader::Click()
{
  TUiTabHeaderHitData hit;
  HitTest(FUpPos.X, FUpPos.Y, hit);
  // Pressing a close button and releasing elsewhere therefore cancels the close.
  if (!hit.Equals(FDownHit)) return;
  if (FDownHit.Part == hpCloseBtn) {
    if (FDownHit.Index < TabCount()) TabClose(FDownHit.Index);
  } else if (FDownHit.Part == hpScrollBtn) {
    // Keeps FFirstTab from dropping below 0 or passing the last useful position in the steps
    // below.
    if (!ScrollBtnEnabled(FDownHit.Side)) return;
    const TRect client = ClientRect();
    if (FDownHit.Side == 1) {
      // The buttons lie inside the scrolled rectangle, so the order depends on the direction.
      // Moving left carries their old image into the tabs, so they are marked before the move;
      // moving right brings tab pixels into their place, so below they are marked after it.
      ++FFirstTab;
      InvalidateScrollBtn(0);
      InvalidateScrollBtn(1);
      UiScrollWindow(this, client, -FTabWidth, 0);
    } else {
      --FFirstTab;
      UiScrollWindow(this, client, FTabWidth, 0);
      InvalidateScrollBtn(0);
      InvalidateScrollBtn(1);
    }
  } else
    TUiCustomControl::Click();
}

void TUiTabHeader::DblClick()
{
  if (!OnDezedaTabsDblClick) return;
  // Only empty space to the right of the tabs counts; a double click on a tab or a button ends
  // here.
  if (FDownHit.Part != hpDefault || FDownHit.Index >= 0) return;
  TUiTabHeaderHitData hit;
  HitTest(FUpPos.X, FUpPos.Y, hit);
  if (hit.Equals(FDownHit)) OnDezedaTabsDblClick(this);
}

void TUiTabHeader::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseMove(Shift, X, Y);
  TUiTabHeaderHitData hit;
  HitTest(X, Y, hit);
  // The index is compared as well, so that passing from one tab to the next always counts as a
  // change.
  if (hit.Equals(FHotHit) && hit.Index == FHotHit.Index) return;
  const TUiTabHeaderHitData old = FHotHit;
  FHotHit = hit;
  if (old.Part != hpDefault)
    RepaintHit(old);
  else
    LclCancelHint();
  if (hit.Part != hpDefault)
    RepaintHit(hit);
  else
    UiHintMouseMove(this, X, Y);
}

void TUiTabHeader::MouseLeave()
{
  TUiCustomControl::MouseLeave();
  // Reset after the repaint call, which needs the old hit to find the button.
  RepaintHit(FHotHit);
  FHotHit.Init(hpDefault, 0, -1);
}

void TUiTabHeader::DoContextPopup(TPoint MousePos, bool& Handled)
{
  TUiCustomControl::DoContextPopup(MousePos, Handled);
  TUiTabHeaderHitData hit;
  HitTest(MousePos.X, MousePos.Y, hit);
  FPopupTabIndex = hit.Index;
}

void TUiTabHeader::CMHintShow(TCMHintShow& Message)
{
  TUiCustomControl::CMHintShow(Message);
  THintInfo& info = *Message.HintInfo;
  info.HintStr.clear();
  TUiTabHeaderHitData hit;
  HitTest(info.CursorPos.X, info.CursorPos.Y, hit);
  // Close and scroll buttons show no hint, although a close button hit carries a tab index.
  if (hit.Part != hpDefault || hit.Index < 0) return;
  const TUiTabHeaderTab& tab = FTabs[hit.Index];
  const std::string text = tab.Text + tab.PostText;
  if (text.empty()) return;
  // The 14 adds up DrawTab's margins: 6 before the image, 4 before the text and 4 after it. A
  // whole tab of 166 with 16 pixel close and tab images leaves 120; for a last tab cut off by the
  // client edge only the visible part counts.
  const int available = std::min(FTabWidth, ClientWidth() - (hit.Index - FFirstTab) * FTabWidth) - 14 -
                        (FCloseImages ? FCloseImages->Width() : 0) - (FImages ? FImages->Width() : 0);
  if (UiGetToolbarTextExtent(text).cx >= available) {
    info.HintStr = text;
    info.CursorRect = TabRect(hit.Index);
  }
}

void TUiTabHeader::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept)
{
  TUiCustomControl::DragOver(Source, X, Y, State, Accept);
  // The handler gets a tab index instead of coordinates, the same one DragDrop would report for
  // this X.
  if (OnTabDragOver) OnTabDragOver(this, Source, DragTabIndex(Source, X), State, Accept);
}

void TUiTabHeader::DragDrop(void* Source, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiCustomControl::DragDrop(Source, X, Y);
  if (*alive && OnTabDragDrop) OnTabDragDrop(this, Source, DragTabIndex(Source, X));
}

// ---------------------------------------------------------------------------
// Painting

namespace {

// Level runs from 0 to 1 and becomes a rounded alpha: 0.2 gives 51 and 0.5 gives 128.
QColor UiTabShadow(double Level) { return QColor(0, 0, 0, static_cast<int>(Level * 255 + 0.5)); }
QColor UiTabHighlight(double Level) { return QColor(255, 255, 255, static_cast<int>(Level * 255 + 0.5)); }

}  // namespace

void TUiTabHeader::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  QPainter* painter = canvas.Painter();
  if (!painter) return;
  const bool dark = UiDarkViews;
  const TRect client = ClientRect();
  // The opaque strip's base, under the translucent shading.
  canvas.Brush().SetColor(clBtnFace);
  canvas.Brush().SetStyle(bsSolid);
  FillRect(canvas, client);
  painter->save();
  if (FScrollButtonsVisible) {
    // Tabs end where the scroll buttons begin, over the whole height, so a
    // caption never runs under them.
    painter->setClipRect(QRect(0, 0, ScrollBtnRect(0).Left, client.Height()));
  }
  const QColor shade = UiTabShadow(dark ? 0.5 : 0.1);
  if (FActiveTabIndex >= 0) {
    const TRect active = TabRect(FActiveTabIndex);
    // Shading is laid on both sides of the active tab, which keeps the plain base colour and so
    // stands out.
    painter->fillRect(QRectF(client.Left, client.Top + 1, active.Left - client.Left, client.Height()), shade);
    painter->fillRect(QRectF(active.Right - 0.5, client.Top + 1, client.Right + 1 - (active.Right - 0.5),
                             client.Height()),
                      shade);
  } else
    painter->fillRect(QRectF(client.Left, client.Top + 1, client.Width(), client.Height()), shade);
  // Goes one past the whole tabs to include a partly visible one at the right.
  const int last = std::min(TabCount() - 1, FFirstTab + FVisibleTabs);
  for (int i = FFirstTab; i <= last; ++i) DrawTab(i);
  UiDrawShadowLine(this, canvas, 0, 0, client.Width());
  UiDrawShadowLine(this, canvas, client.Height() - 1, 0, client.Width());
  // Lifts the clip, which would otherwise cut off the scroll buttons drawn next.
  painter->restore();
  if (FScrollButtonsVisible) {
    DrawScrollBtn(0);
    DrawScrollBtn(1);
  }
}

void TUiTabHeader::DrawTab(int Index)
{
  TCanvas& canvas = Canvas();
  QPainter& painter = *canvas.Painter();
  const bool dark = UiDarkViews;
  const TUiTabHeaderTab& tab = FTabs[Index];
  const TRect r = TabRect(Index);
  // In dark views a light line separates two inactive tabs, while both edges of the active tab
  // stay dark: with tab 3 active these are the right edges of tabs 2 and 3.
  const bool plainSeparator = !dark || Index == FActiveTabIndex || Index + 1 == FActiveTabIndex;
  painter.save();
  painter.setPen(QPen(plainSeparator ? UiTabShadow(0.2) : UiTabHighlight(0.5), 1));
  painter.drawLine(QPointF(r.Right - 0.5, r.Top), QPointF(r.Right - 0.5, r.Bottom));
  painter.restore();
  int x = r.Left + 6;
  if (FImages && tab.ImageIndex >= 0) {
    const int y = r.Top + (r.Height() - FImages->Height()) / 2;
    FImages->Draw(canvas, x, y, tab.ImageIndex, true);
    // Drawn at the same spot over the image; a tab without an image shows no overlay.
    if (tab.OverlayIndex >= 0) FImages->Draw(canvas, x, y, tab.OverlayIndex, true);
    x += FImages->Width();
  }
  const int closeWidth = FCloseImages ? FCloseImages->Width() : 0;
  // Measured on a fixed sample with a tall and a descending letter, so captions sit at the same
  // height whatever their letters.
  const int textHeight = UiGetToolbarTextExtent("Wg").cy;
  const TRect textRect{x + 4, r.Top + (r.Height() - textHeight) / 2, r.Right - closeWidth - 4, r.Bottom};
  if (!tab.Text.empty()) {
    const int postWidth = tab.PostText.empty() ? 0 : UiGetToolbarTextExtent(tab.PostText).cx;
    // Only Text is shortened; PostText keeps its full width. With 120 pixels and a PostText of 30,
    // Text gets 90.
    std::string text = UiCompressString(tab.Text, canvas, std::max(textRect.Width() - postWidth, 0), "...");
    text += tab.PostText;
    TCustomForm* form = GetParentForm(this);
    canvas.Brush().SetStyle(bsClear);
    UiDrawToolbarText(canvas, textRect, text, true, false, !form || form->Active());
  }
  if (FCloseImages) {
    // Images 0 and 1 are the resting looks for an active and an inactive tab, 2 is hot, or pressed
    // with the pointer moved away, and 3 is pressed with the pointer on it. During capture other
    // tabs' buttons do not turn hot.
    int image = Index == FActiveTabIndex ? 0 : 1;
    const bool thisDown = FDownHit.Part == hpCloseBtn && FDownHit.Index == Index;
    const bool thisHot = FHotHit.Part == hpCloseBtn && FHotHit.Index == Index;
    if (MouseCapture() && thisDown)
      image = thisHot ? 3 : 2;
    else if (!MouseCapture() && thisHot)
      image = 2;
    const TRect cr = CloseBtnRect(Index);
    FCloseImages->Draw(canvas, cr.Left, cr.Top, image, true);
  }
}

void TUiTabHeader::DrawScrollBtn(TUiTabHeaderHitSide Side)
{
  TCanvas& canvas = Canvas();
  QPainter& painter = *canvas.Painter();
  const bool dark = UiDarkViews;
  const TRect r = ScrollBtnRect(Side);
  const bool enabled = ScrollBtnEnabled(Side);
  const bool thisDown = FDownHit.Part == hpScrollBtn && FDownHit.Side == Side;
  const bool thisHot = FHotHit.Part == hpScrollBtn && FHotHit.Side == Side;
  // A disabled button never looks pressed, which matches Click ignoring it.
  const bool pressed = enabled && MouseCapture() && thisDown && thisHot;
  const QRectF rect(r.Left, r.Top, r.Width(), r.Height());
  if (dark)
    painter.fillRect(rect, pressed ? UiTabHighlight(0.3) : UiTabShadow(0.5));
  else if (pressed)
    painter.fillRect(rect, UiTabShadow(0.3));
  painter.save();
  painter.setPen(QPen(dark ? UiTabHighlight(enabled ? 0.5 : 0.3) : UiTabShadow(enabled ? 0.3 : 0.2), 1));
  painter.setBrush(Qt::NoBrush);
  // The half pixel inset centres the 1 pixel pen on whole pixels inside the rectangle.
  painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.restore();
  if (FScrollImages) {
    const int d = (r.Width() - FScrollImages->Width()) / 2;
    // Side doubles as the image index, so the list needs the side 0 image first and the side 1
    // image second.
    FScrollImages->Draw(canvas, r.Left + d, r.Top + d, Side, enabled);
  }
}
