/*
 * Keeps scrolling controls and their Qt scroll bars in step, in both directions. A user action on
 * a Qt bar becomes a scroll code: a scrolling control gets it as a message that ends in its bar's
 * SetPosition, while a stand-alone bar runs Scroll first and then takes the position. The
 * controls' fields hold the state and the widget is set from them. For a scrolling control the
 * order is new position, moved children, then UpdateScrollBars.
 */
#include "LclScrolling.h"

#include "LclWidgets.h"

#include "VtScopeGuard.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {
TScrollCode CodeOfAction(int Action)
{
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: return scLineDown;
    case QAbstractSlider::SliderSingleStepSub: return scLineUp;
    case QAbstractSlider::SliderPageStepAdd: return scPageDown;
    case QAbstractSlider::SliderPageStepSub: return scPageUp;
    case QAbstractSlider::SliderToMinimum: return scTop;
    case QAbstractSlider::SliderToMaximum: return scBottom;
    case QAbstractSlider::SliderMove: return scTrack;
    default: return scPosition;
  }
}

WPARAM ScrollWParam(TScrollCode Code, int Pos)
{
  return static_cast<WPARAM>(static_cast<std::uint32_t>(Code) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(Pos)) << 16));
}
}  // namespace

struct TLclScrollSignals {
  static QWidget* Area(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = new QScrollArea(Params.WndParent);
    w->setWindowFlags(LclWindowFlags(Params));
    w->setFrameShape((Params.ExStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Sized by UpdateScrollBars; the children's widgets go in it.
    w->setWidgetResizable(false);
    // The scroll area takes ownership of this content widget, which ChildWidgetParent hands out as
    // the parent of the children's widgets.
    w->setWidget(new QWidget);
    // Must follow setWidget, which turns the automatic background fill on.
    w->widget()->setAutoFillBackground(false);
    LclInstallEventBridge(Control, *w);
    auto& box = static_cast<TScrollingWinControl&>(Control);
    const auto watch = [&box, w](QScrollBar* Bar, unsigned Msg) {
      // Qt emits actionTriggered with the slider position already adjusted but the value not yet,
      // so sliderPosition() is the wanted new position.
      QObject::connect(Bar, &QAbstractSlider::actionTriggered, w, [&box, Bar, Msg](int Action) {
        LclDispatch(&box, [&] {
          if (box.FUpdating) return;
          box.Perform(Msg, ScrollWParam(CodeOfAction(Action), Bar->sliderPosition()));
        });
      });
    };
    watch(w->horizontalScrollBar(), WM_HSCROLL);
    watch(w->verticalScrollBar(), WM_VSCROLL);
    return w;
  }

  static QWidget* Bar(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<QScrollBar>(Control, Params);
    auto& bar = static_cast<TCustomScrollBar&>(Control);
    // The handler may change pos, so the clamp comes after it. The slider position is then set
    // because Qt takes its value from there once the signal returns. With 0 to 100 and a page of
    // 10, a handler's 200 ends at 91.
    QObject::connect(w, &QAbstractSlider::actionTriggered, w, [&bar, w](int Action) {
      LclDispatch(&bar, [&] {
        int pos = w->sliderPosition();
        bar.Scroll(CodeOfAction(Action), pos);
        pos = std::clamp(pos, bar.FMin, bar.MaxPosition());
        w->setSliderPosition(pos);
        bar.SetPosition(pos);
      });
    });
    return w;
  }
};

// ---------------------------------------------------------------------------
// TControlScrollBar

int TControlScrollBar::EffectivePage() const
{
  if (FPage > 0) return FPage;
  const TRect client = FControl->ClientRect();
  return FKind == sbHorizontal ? client.Width() : client.Height();
}

bool TControlScrollBar::IsScrollBarVisible() const { return FVisible && FRange > EffectivePage(); }

void TControlScrollBar::SetPosition(int Value)
{
  // A bar with Visible off is held at 0, which brings the children back to their origin. With
  // range 300 and page 120, a value of 250 becomes 180.
  Value = std::clamp(Value, 0, FVisible ? MaxPosition() : 0);
  if (Value == FPosition) return;
  const int old = FPosition;
  FPosition = Value;
  FControl->ScrollBarMoved(*this, old);
}

void TControlScrollBar::SetRange(int Value)
{
  Value = std::max(0, Value);
  if (Value == FRange) return;
  FRange = Value;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value)
{
  if (Value == FVisible) return;
  FVisible = Value;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetIncrement(int Value)
{
  FIncrement = std::max(1, Value);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetPage(int Value)
{
  FPage = std::max(0, Value);
  FControl->UpdateScrollBars();
}

// ---------------------------------------------------------------------------
// TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical))
{
  FControlStyle.Include(csAcceptsControls);
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TScrollingWinControl)))
    LclRegisterWidgetFactory<TScrollingWinControl>(&TLclScrollSignals::Area);
}

void TScrollingWinControl::SetAutoScroll(bool Value)
{
  if (FAutoScroll == Value) return;
  FAutoScroll = Value;
  ReAlign();
}

QWidget* TScrollingWinControl::ChildWidgetParent() const
{
  auto* area = qobject_cast<QScrollArea*>(Widget());
  return area && area->widget() ? area->widget() : Widget();
}

TPoint TScrollingWinControl::ChildWidgetOffset() const
{
  auto* area = qobject_cast<QScrollArea*>(Widget());
  if (!area || !area->widget()) return ClientOffset();
  // Children keep scrolled coordinates, so adding the position gives the unscrolled place: a child
  // put at 40 has Left -60 after scrolling by 100, and -60 + 100 = 40.
  return {FHorzScrollBar->FPosition, FVertScrollBar->FPosition};
}

TRect TScrollingWinControl::GetClientRect() const
{
  TRect r = TWinControl::GetClientRect();
  const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Each bar that shows takes its extent (the other bar's need is taken
  // from the full size, as a bar that shows narrows the other's page).
  const auto needs = [&](const TControlScrollBar& B, int Size) {
    return B.FVisible && B.FRange > (B.FPage > 0 ? B.FPage : Size);
  };
  const bool horz = needs(*FHorzScrollBar, r.Width());
  const bool vert = needs(*FVertScrollBar, r.Height() - (horz ? extent : 0));
  // The vertical bar may take width that the horizontal range needs. With an extent of 16, a 200
  // by 150 area and ranges 190 and 300, horz is false and vert true; then 190 > 184 shows both,
  // leaving 184 by 134. vert needs no second look, as horzToo differs from horz only when vert is
  // true.
  const bool horzToo = horz || needs(*FHorzScrollBar, r.Width() - (vert ? extent : 0));
  if (vert) r.Right = std::max(r.Left, r.Right - extent);
  if (horzToo) r.Bottom = std::max(r.Top, r.Bottom - extent);
  return r;
}

void TScrollingWinControl::ComputeAutoRanges()
{
  // The children's extent measured from the unscrolled origin.
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    const TControl* c = Controls(i);
    // An alClient child takes its size from the client area, so counting it would tie the range to
    // the very area it is compared with.
    if (!c->Visible() || c->Align() == alClient) continue;
    // Left shrinks as the content scrolls, so the position is added back: Left 20, Width 200 and
    // position 50 give 270.
    right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
    bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
  }
  // Set directly, since SetRange would update the widget after the first range with the second
  // still old. Without children to count, both become 0.
  FHorzScrollBar->FRange = right;
  FVertScrollBar->FRange = bottom;
}

// The base class places the children first, so the ranges are measured from their new places; the
// positions are clamped to those ranges next. UpdateScrollBars is still called at the end because
// SetPosition does nothing when the position stays.
void TScrollingWinControl::AlignControls(TControl* AControl, TRect& ARect)
{
  TWinControl::AlignControls(AControl, ARect);
  if (FAutoScroll) ComputeAutoRanges();
  // A smaller range (or a bar hidden) takes the position back with it.
  for (TControlScrollBar* bar : {FHorzScrollBar.get(), FVertScrollBar.get()})
    bar->SetPosition(bar->FPosition);
  UpdateScrollBars();
}

void TScrollingWinControl::ScrollBarMoved(TControlScrollBar& Bar, int OldPosition)
{
  const int delta = OldPosition - Bar.FPosition;
  if (Bar.FKind == sbHorizontal)
    ScrollBy(delta, 0);
  else
    ScrollBy(0, delta);
  UpdateScrollBars();
}

// Steps may leave the range here, as SetPosition clamps them: from 100 with page 150 and range
// 300, a page down asks for 250 and gets 150.
void TScrollingWinControl::ScrollMessage(TControlScrollBar& Bar, TLMScroll& Message)
{
  const int page = Bar.EffectivePage();
  int pos = Bar.FPosition;
  switch (static_cast<TScrollCode>(Message.ScrollCode)) {
    case scLineUp: pos -= Bar.FIncrement; break;
    case scLineDown: pos += Bar.FIncrement; break;
    case scPageUp: pos -= page; break;
    case scPageDown: pos += page; break;
    case scPosition:
    case scTrack: pos = Message.Pos; break;
    case scTop: pos = 0; break;
    case scBottom: pos = Bar.MaxPosition(); break;
    case scEndScroll: return;
  }
  Bar.SetPosition(pos);
  UpdateScrollBars();  // the widget shows the control's position
}

void TScrollingWinControl::WMHScroll(TLMScroll& Message) { ScrollMessage(*FHorzScrollBar, Message); }

void TScrollingWinControl::WMVScroll(TLMScroll& Message) { ScrollMessage(*FVertScrollBar, Message); }

void TScrollingWinControl::UpdateScrollBars()
{
  auto* area = qobject_cast<QScrollArea*>(Widget());
  if (!area || FUpdating) return;
  // While set, the flag turns away nested calls and the actions the bars report; the scope guard
  // clears it on every way out.
  FUpdating = true;
  const auto done = VtOnScopeExit([&] { FUpdating = false; });
  // The content spans the children's extent, at least the client area.
  const TRect client = GetClientRect();
  if (QWidget* content = area->widget())
    content->resize(std::max(FHorzScrollBar->FRange, client.Width()), std::max(FVertScrollBar->FRange, client.Height()));
  // The policies are forced on or off so that Qt shows the bars the control has worked out. The
  // range goes in before the value, as Qt bounds a value by the current range.
  const auto push = [&](TControlScrollBar& B, QScrollBar* Q, bool Horizontal) {
    const bool shows = B.IsScrollBarVisible();
    if (Horizontal)
      area->setHorizontalScrollBarPolicy(shows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    else
      area->setVerticalScrollBarPolicy(shows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Q->setRange(0, B.MaxPosition());
    Q->setPageStep(std::max(1, B.EffectivePage()));
    Q->setSingleStep(B.FIncrement);
    Q->setValue(B.FPosition);
  };
  push(*FHorzScrollBar, area->horizontalScrollBar(), true);
  push(*FVertScrollBar, area->verticalScrollBar(), false);
}

void TScrollingWinControl::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  UpdateScrollBars();
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner)
{
  SetBounds(0, 0, 150, 150);
  SetBorderStyle(bsSingle);
  SetAutoScroll(true);
}

// ---------------------------------------------------------------------------
// TCustomScrollBar

TCustomScrollBar::TCustomScrollBar(TComponent* AOwner) : TWinControl(AOwner)
{
  SetTabStop(true);
  SetBounds(0, 0, 121, 17);
}

void TCustomScrollBar::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TCustomScrollBar)))
    LclRegisterWidgetFactory<TCustomScrollBar>(&TLclScrollSignals::Bar);
}

void TCustomScrollBar::SetKind(TScrollBarKind Value)
{
  if (FKind == Value) return;
  FKind = Value;
  SetBounds(Left(), Top(), Height(), Width());  // turned
  PushStateToWidget();
}

// The last page ends on FMax: 0 to 100 with a page of 10 gives 91, covering 91 to 100. A page
// larger than the range gives FMin, so the clamps keep ordered bounds.
int TCustomScrollBar::MaxPosition() const { return FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax; }

void TCustomScrollBar::SetPosition(int Value)
{
  Value = std::clamp(Value, FMin, MaxPosition());
  if (Value == FPosition) return;
  FPosition = Value;
  if (auto* w = qobject_cast<QScrollBar*>(Widget()); w && w->value() != FPosition) {
    const QSignalBlocker block(w);
    w->setValue(FPosition);
  }
  Change();
}

void TCustomScrollBar::SetLargeChange(int Value)
{
  FLargeChange = std::max(1, Value);
  PushStateToWidget();
}

void TCustomScrollBar::SetSmallChange(int Value)
{
  FSmallChange = std::max(1, Value);
  PushStateToWidget();
}

// FMax is raised to AMin if below it, and the limits are stored before the clamp, so OnChange sees
// them complete. Cutting the maximum from 100 to 50 at position 80 gives 50 and one Change; a
// position that stays gives none.
void TCustomScrollBar::SetParams(int APosition, int AMin, int AMax, int APageSize)
{
  FMin = AMin;
  FMax = std::max(AMin, AMax);
  FPageSize = std::max(0, APageSize);
  PushStateToWidget();
  const int pos = std::clamp(APosition, FMin, MaxPosition());
  if (pos != FPosition) {
    FPosition = pos;
    PushStateToWidget();
    Change();
  }
}

void TCustomScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos)
{
  if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TCustomScrollBar::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomScrollBar::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  auto* w = qobject_cast<QScrollBar*>(Widget());
  if (!w) return;
  // setRange may already pull the old value into the new limits; the blocker keeps that step
  // silent.
  const QSignalBlocker block(w);
  w->setOrientation(FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  w->setRange(FMin, MaxPosition());
  w->setPageStep(FPageSize > 0 ? FPageSize : FLargeChange);
  w->setSingleStep(FSmallChange);
  w->setValue(FPosition);
}
