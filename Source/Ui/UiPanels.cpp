/*
 * Implements the panels, page container, dock, splitter, scroll box and scroll bar on top of the
 * LCL's own controls, mostly by running the inherited behaviour and then adding an event, a hook
 * or a size rule. A panel's visual effect lives in a field, which is read when the widget is
 * created and put on again after each colour push. Pages and their container work as a pair:
 * showing a page makes the container hide its siblings before the page's OnShow runs. The splitter
 * resizes the neighbour it finds by position and then moves itself against that neighbour's new
 * edge.
 */
#include "UiPanels.h"

#include "LclMessages.h"
#include "LclShims.h"
#include "LclWidgets.h"
#include "UiControls.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

// ---------------------------------------------------------------------------
// TUiPanel

namespace {

QWidget* UiPanelCreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  // The factory also accepts controls that are not a TUiPanel, and these get no effect. For a
  // panel this is where an effect that was set before the handle existed takes hold.
  const auto* panel = dynamic_cast<const TUiPanel*>(&AWinControl);
  return TUiCocoaWSVisualEffectCustomControl::CreateHandleWithVisualEffect(
      AWinControl, AParams, panel ? panel->CocoaVisualEffect() : UiCocoaNoVisualEffect);
}

}  // namespace

TUiPanel::TUiPanel(TComponent* AOwner) : TPanel(AOwner)
{
  SetAccessibleRole(larIgnore);
  // With full repaint off, WMWindowPosChanged has to invalidate the strips that a resize makes
  // stale.
  SetFullRepaint(false);
  SetParentBackground(true);
  SetParentColor(true);
}

void TUiPanel::SetSizeGripper(bool Value)
{
  if (FSizeGripper == Value) return;
  FSizeGripper = Value;
  Invalidate();
}

TRect TUiPanel::GripRect() const
{
  TRect r = ClientRect();
  r.Left = r.Right - GetSystemMetrics(SM_CXHSCROLL);
  r.Top = r.Bottom - GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

void TUiPanel::SetCocoaVisualEffect(const TUiCocoaVisualEffect& Value)
{
  FCocoaVisualEffect = Value;
  // Without a handle the stored value is enough, because UiPanelCreateHandle reads it later.
  if (HandleAllocated()) TUiCocoaWSVisualEffectCustomControl::SetVisualEffect(*this, Value);
}

void TUiPanel::DoChangeScale(int /*M*/, int /*D*/, bool /*AAutoAdjust*/) {}

// The qualified call matters: DoOnResize is overridden below to call DoResize, so an unqualified
// call would recurse without end.
void TUiPanel::DoResize() { TPanel::DoOnResize(); }

void TUiPanel::Paint()
{
  TPanel::Paint();
  if (OnPaint) OnPaint(this);
  // An OnPaint handler may leave another brush style behind, so it is reset before the grip is
  // drawn. The grip comes last and lies over whatever the handler painted.
  Canvas().Brush().SetStyle(bsSolid);
  if (FSizeGripper) DrawFrameControl(Canvas().Handle(), GripRect(), DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void TUiPanel::ChangeScale(int M, int D)
{
  TPanel::ChangeScale(M, D);
  DoChangeScale(M, D, false);
}

// Passes the horizontal proportion to DoChangeScale as a percentage over 100, so 1.25 arrives as M
// = 125, D = 100. The vertical proportion reaches only the inherited method. The last argument,
// true here and false from ChangeScale, tells an override which path called it.
void TUiPanel::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TPanel::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  DoChangeScale(static_cast<int>(std::lround(XProportion * 100)), 100, true);
}

void TUiPanel::DoOnResize() { DoResize(); }

void TUiPanel::WMWindowPosChanged(TLMWindowPosChanged& Message)
{
  const TWindowPos* pos = Message.WindowPos;
  if (pos && !FullRepaint() && HandleAllocated()) {
    const int oldW = pos->OldWidth;
    const int oldH = pos->OldHeight;
    // The smaller of old and new size marks the edge that needs repainting in both directions:
    // when growing, the old bevel was drawn there, and when shrinking, the new one belongs there.
    // From 200 to 300 wide with b = 2, the strip is x = 198 to 200.
    const int minW = std::min(pos->cx, oldW);
    const int minH = std::min(pos->cy, oldH);
    if (FSizeGripper) {
      // Reaches from the grip's place at the smaller size to the far corner of the larger one, so
      // the old grip is wiped and the new one drawn by one invalidation.
      const TRect r{minW - GetSystemMetrics(SM_CXVSCROLL), minH - GetSystemMetrics(SM_CXHSCROLL),
                    std::max(pos->cx, oldW), std::max(pos->cy, oldH)};
      InvalidateRect(Handle(), &r, false);
    }
    int b = 0;
    if (BevelInner() != bvNone) b += BorderWidth() + BevelWidth();
    if (BevelOuter() != bvNone) b += BorderWidth() + BevelWidth();
    if (b > 0) {
      if (pos->cx != oldW) {
        const TRect r{minW - b, 0, minW, minH};
        InvalidateRect(Handle(), &r, true);
      }
      if (pos->cy != oldH) {
        const TRect r{0, minH - b, minW, minH};
        InvalidateRect(Handle(), &r, true);
      }
    }
  }
  TPanel::WMWindowPosChanged(Message);
}

void TUiPanel::WSRegisterClass()
{
  TPanel::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TUiPanel))) LclRegisterWidgetFactory<TUiPanel>(&UiPanelCreateHandle);
}

void TUiPanel::PushColorToWidget()
{
  TPanel::PushColorToWidget();
  // Applied after the inherited colour push, so that the effect is what the widget is left with.
  if (FCocoaVisualEffect.Enabled && Widget())
    TUiCocoaWSVisualEffectCustomControl::ApplyVisualEffect(*Widget(), FCocoaVisualEffect);
}

// ---------------------------------------------------------------------------
// TUiActivePanelView

TUiActivePanelView::TUiActivePanelView(TComponent* AOwner) : TUiPanel(AOwner) { SetBevelOuter(bvNone); }

TUiActivePanel* TUiActivePanelView::Items(int I) const
{
  auto* page = dynamic_cast<TUiActivePanel*>(Controls(I));
  if (!page) throw EInvalidCast("Invalid class typecast");
  return page;
}

int TUiActivePanelView::Index() const
{
  // Searches from the top down, so if several pages are visible at once the one with the highest
  // index counts as current. Answers -1 when none is.
  for (int i = Count() - 1; i >= 0; --i)
    if (Controls(i)->Visible()) return i;
  return -1;
}

// Walks the pages as a ring, in the direction of ADelta. With three pages and no current one, a
// step forward gives page 0 and a step back page 2. With AEnabledOnly and no other enabled page,
// it answers the current page even if that is disabled, or null if there is none.
TUiActivePanel* TUiActivePanelView::Step(int ADelta, bool AEnabledOnly) const
{
  const int n = Count();
  if (n == 0) return nullptr;
  const int current = Index();
  // Without a current page the steps start before page 0 / after the last.
  const int start = current >= 0 ? current : (ADelta > 0 ? -1 : n);
  // The remainder of a negative number is negative in C++, hence the second addition: from page 0
  // of 3 backwards, -1 % 3 is -1, plus 3 is 2.
  const auto page = [&](int K) { return Items(((start + K * ADelta) % n + n) % n); };
  if (!AEnabledOnly) return page(1);
  // One round at most: it ends at the current page.
  for (int k = 1; k <= n; ++k)
    if (TUiActivePanel* p = page(k); p->Enabled()) return p;
  return current >= 0 ? Items(current) : nullptr;
}

TUiActivePanel* TUiActivePanelView::Next() const { return Step(1, false); }

TUiActivePanel* TUiActivePanelView::Prev() const { return Step(-1, false); }

TUiActivePanel* TUiActivePanelView::NextEnabled() const { return Step(1, true); }

TUiActivePanel* TUiActivePanelView::PrevEnabled() const { return Step(-1, true); }

// Hides all children but APage; a null APage hides every one. A page calls this from its
// SetVisible once it is visible itself, and hiding the others does not come back here, since
// SetVisible returns early unless a page turns from hidden to shown.
void TUiActivePanelView::Activate(TUiActivePanel* APage)
{
  const bool designing = ComponentState().Contains(csDesigning);
  for (int i = 0; i < Count(); ++i) {
    TControl* page = Controls(i);
    if (page == APage) continue;
    page->SetVisible(false);
    if (designing) {
      // The alignment goes first, as an aligned page would not keep the bounds set next. Those put
      // the hidden page beyond the view's lower right corner, out of the way in the designer.
      page->SetAlign(alNone);
      page->SetBounds(Left() + Width(), Top() + Height(), Width(), Height());
    }
  }
  if (APage && !designing) APage->SetAlign(alClient);
}

void TUiActivePanelView::Loaded()
{
  TUiPanel::Loaded();
  if (Count() > 0) Controls(0)->SetVisible(true);
}

// ---------------------------------------------------------------------------
// TUiActivePanel

TUiActivePanel::TUiActivePanel(TComponent* AOwner) : TUiPanel(AOwner)
{
  SetBevelOuter(bvNone);
  TUiPanel::SetVisible(false);
}

int TUiActivePanel::Index() const
{
  const TWinControl* parent = Parent();
  // The cast also fails for a null parent, so a page without a container answers -1 here.
  if (!dynamic_cast<const TUiActivePanelView*>(parent)) return -1;
  for (int i = parent->ControlCount() - 1; i >= 0; --i)
    if (parent->Controls(i) == this) return i;
  return -1;
}

void TUiActivePanel::SetVisible(bool Value)
{
  // Must be read before the inherited call changes Visible. Showing a page that is already visible
  // therefore neither hides its siblings again nor repeats OnShow.
  const bool showing = Value && !Visible();
  TUiPanel::SetVisible(Value);
  if (!showing) return;
  if (auto* view = dynamic_cast<TUiActivePanelView*>(Parent())) view->Activate(this);
  if (OnShow) OnShow(this);
}

// ---------------------------------------------------------------------------
// TUiDock

TUiDock::TUiDock(TComponent* AOwner) : TPanel(AOwner)
{
  SetAccessibleDescription("TUiDock");
  SetAccessibleRole(larIgnore);
  SetAlign(alTop);
  SetAutoSize(true);
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBorderWidth(0);
  SetColor(clBtnFace);
  SetDockSite(true);
  SetUseDockManager(true);
}

TUiDockPosition TUiDock::Position() const
{
  switch (Align()) {
    case alBottom: return dpBottom;
    case alLeft: return dpLeft;
    case alRight: return dpRight;
    // Alignments without a side, such as alNone or alClient, count as top.
    default: return dpTop;
  }
}

void TUiDock::SetPosition(TUiDockPosition Value)
{
  // Indexed by the enum value, so the order here has to match the order of TUiDockPosition.
  static constexpr TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[Value]);
}

void TUiDock::Invalidate()
{
  TPanel::Invalidate();
  // Toolbars paint a gradient that follows the dock's; any windowed child
  // repaints with it.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TUiDock::Paint()
{
  if (!OnGetGradientColor) {
    TPanel::Paint();
    return;
  }
  const TRect client = ClientRect();
  const int originY = ClientOrigin().Y;
  TCanvas& canvas = Canvas();
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  for (int y = client.Top; y < client.Bottom; ++y) {
    // Each row starts from the dock's own colour, so a handler that leaves the argument alone gets
    // a plain row. It receives the row in client coordinates plus the client area's screen Y,
    // enough to run one gradient across several controls.
    TColor color = Color();
    OnGetGradientColor(this, y, originY, color);
    canvas.Pen().SetColor(color);
    canvas.MoveTo(client.Left, y);
    canvas.LineTo(client.Right, y);
  }
}

// ---------------------------------------------------------------------------
// TUiSplitter

TUiSplitter::TUiSplitter(TComponent* AOwner) : TSplitter(AOwner)
{
  SetAutoSnap(false);
  SetResizeStyle(rsUpdate);
}

// Finds the control the splitter resizes by testing a point just outside the edge that faces it:
// one pixel before the splitter for alTop and alLeft, just past it for alBottom and alRight.
// Hidden and disabled controls are passed over, and other alignments answer null.
TControl* TUiSplitter::FindControl() const
{
  const TWinControl* parent = Parent();
  if (!parent) return nullptr;
  TPoint q{Left(), Top()};
  switch (Align()) {
    case alTop: q.Y -= 1; break;
    case alBottom: q.Y += Height(); break;
    case alLeft: q.X -= 1; break;
    case alRight: q.X += Width(); break;
    default: return nullptr;
  }
  const bool vertical = Align() == alTop || Align() == alBottom;
  const bool towardsOrigin = Align() == alTop || Align() == alLeft;
  TControl* best = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || !c->Enabled()) continue;
    TRect r = c->BoundsRect();
    // A control shrunk to nothing contains no point, so it is widened by one pixel towards the
    // test point. Without this, a neighbour snapped to size 0 could not be found and opened again.
    if (r.Width() == 0) (towardsOrigin ? r.Left : r.Right) += towardsOrigin ? -1 : 1;
    if (r.Height() == 0) (towardsOrigin ? r.Top : r.Bottom) += towardsOrigin ? -1 : 1;
    if (q.X < r.Left || q.X >= r.Right || q.Y < r.Top || q.Y >= r.Bottom) continue;
    // Where several controls cover the point, the one smallest along the resize direction wins; on
    // a tie the first stays.
    if (!best || (vertical ? c->Height() < best->Height() : c->Width() < best->Width())) best = c;
  }
  return best;
}

int TUiSplitter::GetMaxSize(const TControl& AControl) const
{
  const TWinControl* parent = Parent();
  if (!parent) return 0;
  const bool horizontal = Align() == alLeft || Align() == alRight;
  int room = horizontal ? parent->ClientWidth() : parent->ClientHeight();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    const TAlign a = c->Align();
    if (horizontal && (a == alLeft || a == alRight)) room -= c->Width();
    if (!horizontal && (a == alTop || a == alBottom)) room -= c->Height();
  }
  // AControl was subtracted in the loop along with the splitter, so its own size is added back. In
  // a parent 500 wide with a left panel of 100 and a splitter of 5, the answer is 395 + 100 = 495.
  return room + (horizontal ? AControl.Width() : AControl.Height());
}

void TUiSplitter::SetSize(int Value)
{
  // A snap to zero skips both the event and the limits below, and the control ends at size 0. It
  // needs AutoSnap, which the constructor turns off.
  const bool snap = AutoSnap() && Value <= 0;
  if (!snap && OnCanResize) {
    int size = Value;
    bool accept = true;
    OnCanResize(this, size, accept);  // asked, as dragging does; the size is kept
  }
  TControl* c = FindControl();
  if (!c) return;
  if (auto* win = dynamic_cast<TWinControl*>(c); win && !win->HandleAllocated()) return;
  if (!snap) {
    // At most what leaves MinSize of room; at least MinSize as far as the
    // room allows, and never below 1.
    const int maxSize = GetMaxSize(*c);
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires. With MinSize 30
    // and maxSize 300, a Value of 500 becomes 270 and 10 becomes 30; with maxSize 20, a Value of
    // 50 becomes 20.
    const int floor = std::clamp(MinSize(), 1, std::max(1, maxSize));
    Value = MinSize() < Value ? std::max(floor, std::min(Value, maxSize - MinSize())) : floor;
  }
  UpdateControlSize(*c, std::max(0, Value));
}

void TUiSplitter::UpdateControlSize(TControl& AControl, int ASize)
{
  TWinControl* parent = Parent();
  const TAlign align = Align();
  const bool farSide = align == alBottom || align == alRight;
  // At the bottom or right the control is moved and then sized. Alignment is held off so that the
  // parent does not lay it out between the two steps; the guard resumes it even when an exception
  // is thrown.
  if (farSide && parent) parent->DisableAlign();
  {
    const auto resume = VtOnScopeExit([&] {
      if (farSide && parent) parent->EnableAlign();
    });
    // Keeps the far edge in place: top 300 and height 100 with a new size of 60 gives top 340, so
    // the bottom stays at 400.
    if (align == alBottom) AControl.SetTop(AControl.Top() + AControl.Height() - ASize);
    if (align == alRight) AControl.SetLeft(AControl.Left() + AControl.Width() - ASize);
    if (align == alTop || align == alBottom)
      AControl.SetHeight(ASize);
    else
      AControl.SetWidth(ASize);
  }
  // Runs after alignment has resumed, so the splitter is placed against the control's final
  // bounds.
  switch (align) {
    case alTop: SetTop(AControl.Top() + AControl.Height()); break;
    case alBottom: SetTop(AControl.Top() - Height()); break;
    case alLeft: SetLeft(AControl.Left() + AControl.Width()); break;
    case alRight: SetLeft(AControl.Left() - Width()); break;
    default: break;
  }
}

void TUiSplitter::ChangeScale(int M, int D)
{
  TSplitter::ChangeScale(M, D);
  // MinSize is in pixels and scales along with the controls it limits: 30 becomes 45 at 144 over
  // 96.
  SetMinSize(MulDiv(MinSize(), M, D));
}

void TUiSplitter::Paint()
{
  // A handler replaces the inherited drawing here, whereas in TUiPanel it adds to it.
  if (OnPaint)
    OnPaint(this);
  else
    TSplitter::Paint();
}

// ---------------------------------------------------------------------------
// TUiScrollBox

TUiScrollBox::TUiScrollBox(TComponent* AOwner) : TScrollBox(AOwner) {}

void TUiScrollBox::ScrollTo(int X, int Y)
{
  // The outer max comes last so that an empty range, where Range - 1 is -1, still gives 0.
  const auto clamp = [](int V, int Range) { return std::max(0, std::min(V, Range - 1)); };
  HorzScrollBar().SetPosition(clamp(X, HorzScrollBar().Range()));
  VertScrollBar().SetPosition(clamp(Y, VertScrollBar().Range()));
}

void TUiScrollBox::ScrollBy(int DX, int DY)
{
  ScrollTo(HorzScrollBar().Position() + DX, VertScrollBar().Position() + DY);
}

bool TUiScrollBox::CanScroll() const
{
  return HorzScrollBar().IsScrollBarVisible() || VertScrollBar().IsScrollBarVisible();
}

// Called by both scroll message handlers after the inherited handling, so OnScroll sees the bars'
// new positions.
void TUiScrollBox::Scroll()
{
  if (OnScroll) OnScroll(this);
}

void TUiScrollBox::WMHScroll(TLMScroll& Message)
{
  TScrollBox::WMHScroll(Message);
  Scroll();
}

void TUiScrollBox::WMVScroll(TLMScroll& Message)
{
  TScrollBox::WMVScroll(Message);
  Scroll();
}

void TUiScrollBox::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TScrollBox::WMGetDlgCode(Message);
  // Asks for the arrow keys, which would otherwise move the focus between controls. The flag is
  // added to what the inherited handler answered.
  Message.Result |= DLGC_WANTARROWS;
}

// ---------------------------------------------------------------------------
// TUiScrollBar

TUiScrollBar::TUiScrollBar(TComponent* AOwner) : TScrollBar(AOwner) { SetTabStop(false); }

// The control is referenced, not owned. The free notification lets Notification clear the pointer
// when the control is destroyed, so MouseDown never uses a dangling one.
void TUiScrollBar::SetFocusControl(TWinControl* Value)
{
  if (FFocusControl == Value) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (FFocusControl) FFocusControl->FreeNotification(this);
}

void TUiScrollBar::Notification(TComponent* AComponent, TOperation Operation)
{
  TScrollBar::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TUiScrollBar::SetParams(int APosition, int AMax, int APageSize)
{
  // Both values are raised to at least 1, so zero or negative input gives 1 against 1 and ends in
  // the disabled branch. A page as large as the maximum leaves nothing to scroll and does the
  // same.
  APageSize = std::max(1, APageSize);
  AMax = std::max(1, AMax);
  SetEnabled(APageSize < AMax);
  if (Enabled()) {
    SetLargeChange(APageSize);
    TScrollBar::SetParams(APosition, 0, AMax, APageSize);
  } else {
    SetMax(0);
  }
}

void TUiScrollBar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
  // Keeps the bar from being thicker than it is long: a vertical bar asked to be 17 by 10 becomes
  // 17 by 22.
  if (Kind() == sbVertical && AWidth > AHeight) AHeight = AWidth + 5;
  if (Kind() == sbHorizontal && AHeight > AWidth) AWidth = AHeight + 5;
  TScrollBar::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Records whether the thickness is the system's scroll-bar size, which ChangeScale then leaves
  // unscaled.
  FFixedThickness = Kind() == sbVertical ? Width() == GetUiScrollWidth(this) : Height() == GetUiScrollHeight(this);
}

void TUiScrollBar::ChangeScale(int M, int D)
{
  // Saved before the inherited call, which may resize the bar through SetBounds and so recompute
  // the flag. A bar of system thickness gets that thickness back, and only its length scales.
  const bool fixed = FFixedThickness;
  const int width = Width();
  const int height = Height();
  TScrollBar::ChangeScale(M, D);
  if (!fixed) return;
  if (Kind() == sbVertical)
    SetWidth(width);
  else
    SetHeight(height);
}

void TUiScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // A click on a bar that is no tab stop hands the focus to the linked control, before the
  // inherited handling starts.
  if (Button == mbLeft && FFocusControl && !TabStop() && Enabled() && FFocusControl->CanFocus() &&
      !FFocusControl->Focused())
    FFocusControl->SetFocus();
  TScrollBar::MouseDown(Button, Shift, X, Y);
}
