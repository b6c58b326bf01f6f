#include "UiDropCtrls.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclInput.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclStdCtrls.h"
#include "LclWidgets.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiUtils.h"
#include "VtClasses.h"
#include "VtSysUtils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <string>

// ---------------------------------------------------------------------------
// Placement

TRect UiDefaultDropWorkArea(TPoint P)
{
  TMonitor* monitor = Screen ? Screen->MonitorFromPoint(P, mdNearest) : nullptr;
  return monitor ? monitor->WorkareaRect() : TRect{0, 0, 1024, 768};
}

TUiWorkAreaFunc UiDropWorkArea = &UiDefaultDropWorkArea;

TPoint UiDropPosition(TPoint P, int AFaceHeight, int ADropWidth, int ADropHeight, TRect W)
{
  W.Bottom -= 12;
  TPoint result;
  result.X = std::max(W.Left, std::min(P.X, W.Right - ADropWidth));
  if (P.Y + AFaceHeight + ADropHeight <= W.Bottom)
    result.Y = P.Y + AFaceHeight;
  else if (P.Y - ADropHeight >= W.Top)
    result.Y = P.Y - ADropHeight;
  else
    result.Y = std::max(W.Top, W.Bottom - ADropHeight);
  return result;
}

// ---------------------------------------------------------------------------
// The popup's events

// Watches the drop control's popup widget (and its viewport): every key goes
// to the face first; a press outside the popup is swallowed, a left one
// cancels; right and middle buttons do nothing; the popup hidden from
// outside (Qt closes popups too) cancels.
class TUiDropControlFilter : public QObject {
public:
  explicit TUiDropControlFilter(TUiDropControl& AFace) : FFace(AFace) {}

  void Watch(QWidget* AWidget)
  {
    if (FWidget == AWidget) return;
    if (FWidget) FWidget->removeEventFilter(this);
    if (FViewport) FViewport->removeEventFilter(this);
    FWidget = AWidget;
    FViewport = nullptr;
    if (!AWidget) return;
    AWidget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(AWidget)) {
      FViewport = area->viewport();
      FViewport->installEventFilter(this);
    }
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    bool taken = false;
    LclDispatch(&FFace, [&] { taken = Handle(Watched, *Event); });
    return taken;
  }

private:
  bool Handle(QObject* Watched, QEvent& Event)
  {
    switch (Event.type()) {
    case QEvent::KeyPress: {
      auto& key = static_cast<QKeyEvent&>(Event);
      const TShiftState shift = LclShiftState(key.modifiers(), {});
      TLMKey message;
      message.Msg = CN_KEYDOWN;
      message.CharCode = LclKeyEventToVirtualKey(key);
      message.KeyData = shift.Contains(ssAlt) ? KF_ALTDOWN_KEYDATA : 0;
      if (message.CharCode == VK_UNKNOWN) return false;
      FFace.ProcessKeyDownMessage(message);
      return message.Result != 0 || message.CharCode == 0;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto& mouse = static_cast<QMouseEvent&>(Event);
      if (mouse.button() == Qt::RightButton || mouse.button() == Qt::MiddleButton) return true;
      if (Event.type() == QEvent::MouseButtonRelease || !FWidget) return false;
      if (FWidget->frameGeometry().contains(mouse.globalPosition().toPoint())) return false;
      if (mouse.button() == Qt::LeftButton) FFace.Cancel();
      return true;
    }
    case QEvent::ContextMenu:
      return true;
    case QEvent::Hide:
      if (Watched == FWidget && !FFace.FChanging && FFace.DroppedDown()) FFace.Cancel();
      return false;
    default:
      return false;
    }
  }

  TUiDropControl& FFace;
  QPointer<QWidget> FWidget;
  QPointer<QWidget> FViewport;
};

// ---------------------------------------------------------------------------
// TUiDropControl

TUiDropControl::TUiDropControl(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  SetAccessibleRole(larButton);
  SetColor(clBtnFace);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  style.Include(csOpaque);
  style.Include(csFixedHeight);
  SetControlStyle(style);
  SetBounds(Left(), Top(), 145, 21);
  SetParentColor(false);
  SetRedrawOnKeyWindowChange(true);
  SetTabStop(true);
}

TUiDropControl::~TUiDropControl()
{
  // No popup outlives its face, and the drop control never calls back into
  // a face that is half gone.
  CloseDropWindow();
  if (FFilter) FFilter->Watch(nullptr);
  delete FDropControl;
  FDropControl = nullptr;
}

bool TUiDropControl::DroppedDown() const { return FDropControl && FDropControl->Visible(); }

void TUiDropControl::SetDroppedDown(bool Value)
{
  if (FChanging || Destroying() || DroppedDown() == Value || !FDropControl) return;
  FChanging = true;
  const auto done = VtOnScopeExit([this] { FChanging = false; });
  if (Value) {
    DropDownInit();
    if (CanFocus()) SetFocus();
    const TPoint p = ClientToScreen({0, 0});
    const TPoint at = UiDropPosition(p, Height(), FDropControl->Width(), FDropControl->Height(), UiDropWorkArea(p));
    FDropControl->SetBounds(at.X, at.Y, FDropControl->Width(), FDropControl->Height());
    if (Application && !FDeactivateHooked) {
      Application->AddOnDeactivateHandler(VtMethod<&TUiDropControl::AppDeactivate>(this), true);
      FDeactivateHooked = true;
    }
    DropDown();
    if (!Destroying()) FDropControl->SetVisible(true);
  } else {
    CloseDropWindow();
    if (CanFocus()) SetFocus();
    Invalidate();
    CloseUp();
  }
}

void TUiDropControl::CloseDropWindow()
{
  if (FDeactivateHooked && Application)
    Application->RemoveOnDeactivateHandler(VtMethod<&TUiDropControl::AppDeactivate>(this));
  FDeactivateHooked = false;
  if (FDropControl && FDropControl->Visible()) {
    const bool changing = std::exchange(FChanging, true);
    const auto done = VtOnScopeExit([&] { FChanging = changing; });
    FDropControl->SetVisible(false);
  }
}

void TUiDropControl::Accept() { SetDroppedDown(false); }

void TUiDropControl::AdjustBounds() { SetBounds(Left(), Top(), Width(), 23); }

bool TUiDropControl::CanAccept() { return true; }

void TUiDropControl::Cancel() { SetDroppedDown(false); }

void TUiDropControl::CloseUp()
{
  if (OnCloseUp) OnCloseUp(this);
}

void TUiDropControl::Draw(const TRect& /*ARect*/) {}

void TUiDropControl::DropDownInit() {}

void TUiDropControl::DropDown()
{
  if (OnDropDown) OnDropDown(this);
}

bool TUiDropControl::ProcessKeyDown(std::uint16_t Key, TShiftState Shift)
{
  const TShiftState shift = Shift * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta});
  switch (Key) {
  case VK_RETURN:
    if (!DroppedDown() || !CanAccept()) return false;
    Accept();
    return true;
  case VK_ESCAPE:
    if (!DroppedDown()) return false;
    Cancel();
    return true;
  case VK_SPACE:
    if (!shift.Empty()) return false;
    if (DroppedDown()) {
      if (CanAccept()) Accept();
    } else {
      SetDroppedDown(true);
    }
    return true;
  case VK_UP:
  case VK_DOWN:
    if (shift != TShiftState{ssCtrl} || DroppedDown()) return false;
    SetDroppedDown(true);
    return true;
  case VK_F1 + 3:  // F4
    if (!shift.Empty()) return false;
    SetDroppedDown(!DroppedDown());
    return true;
  default:
    return false;
  }
}

void TUiDropControl::ProcessKeyDownMessage(TLMKey& Message)
{
  if (ProcessKeyDown(Message.CharCode, KeyDataToShiftState(Message.KeyData))) {
    Message.Result = 1;
    Message.CharCode = 0;
  }
}

int TUiDropControl::GetMaxDropDownHeight()
{
  const TRect w = UiDropWorkArea(ClientToScreen({0, 0}));
  if (!DroppedDown()) return w.Height() - 18;
  return std::min(w.Bottom - FDropControl->Top(), w.Height()) - 18;
}

void TUiDropControl::DropControlCreateParams(TCreateParams& Params)
{
  Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
  Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

void TUiDropControl::DropControlWidgetCreated()
{
  QWidget* w = FDropControl ? FDropControl->Widget() : nullptr;
  if (!w) return;
  // A popup: Qt gives it the mouse and keys while it shows, and a press
  // outside it reaches it rather than the window beneath. It never takes
  // activation nor the focus, so the face's window stays active.
  w->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setFocusPolicy(Qt::NoFocus);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->setFocusPolicy(Qt::NoFocus);
  if (!FFilter) FFilter = std::make_unique<TUiDropControlFilter>(*this);
  FFilter->Watch(w);
  w->setVisible(FDropControl->Visible());
}

bool TUiDropControl::DropControlWindowProc(TLMessage& Message)
{
  switch (Message.Msg) {
  case WM_KILLFOCUS:
    if (reinterpret_cast<TWinControl*>(Message.WParam) != this) {
      SetDroppedDown(false);
      Invalidate();
    }
    return false;
  case WM_LBUTTONDOWN: {
    const TPoint p = FDropControl->ClientToScreen(LclLParamToPoint(Message.LParam));
    const TRect bounds{FDropControl->Left(), FDropControl->Top(), FDropControl->Left() + FDropControl->Width(),
                       FDropControl->Top() + FDropControl->Height()};
    if (PtInRect(bounds, p)) return false;
    SetDroppedDown(false);
    return true;
  }
  case WM_LBUTTONUP:
    if (!PtInRect(FDropControl->ClientRect(), LclLParamToPoint(Message.LParam)) || !CanAccept()) return false;
    Accept();
    return true;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
    return true;
  case CN_KEYDOWN: {
    const auto key = static_cast<std::uint16_t>(Message.WParam);
    if (!ProcessKeyDown(key, KeyDataToShiftState(Message.LParam))) return false;
    Message.Result = 1;
    Message.WParam = 0;
    return true;
  }
  default:
    return false;
  }
}

void TUiDropControl::SetDropControl(TWinControl* AControl)
{
  FDropControl = AControl;
  if (!AControl) return;
  AControl->SetParent(this);
  TControlStyle style = AControl->ControlStyle();
  style.Exclude(csCaptureMouse);
  style.Include(csNoFocus);
  AControl->SetControlStyle(style);
  AControl->SetParentFont(true);
  AControl->SetColor(clWindow);
  AControl->SetShowHint(false);
  AControl->SetVisible(false);
}

void TUiDropControl::SetDown(bool Value)
{
  if (FDown == Value) return;
  FDown = Value;
  Invalidate();
}

void TUiDropControl::AppDeactivate(void* /*Sender*/) { Cancel(); }

void TUiDropControl::ClearEvents()
{
  TUiCustomControl::ClearEvents();
  OnCloseUp = {};
  OnDropDown = {};
}

bool TUiDropControl::CanFocus()
{
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TUiDropControl::Loaded()
{
  TUiCustomControl::Loaded();
  AdjustBounds();
}

void TUiDropControl::SetParent(TWinControl* NewParent)
{
  TUiCustomControl::SetParent(NewParent);
  if (NewParent) AdjustBounds();
}

void TUiDropControl::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  AdjustBounds();
}

void TUiDropControl::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  TRect r = ClientRect();
  const bool focused = Focused();
  UiDrawComboBox(this, canvas, r, Enabled(), focused, FHot, FDown, DroppedDown(), true);
  canvas.Brush().SetStyle(bsClear);
  Draw(r);
  if (focused && !DroppedDown() && UiNeedFocusRect(this)) UiDrawFocusRect(this, canvas, ClientRect());
}

void TUiDropControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  if (Button == mbLeft && Enabled()) {
    SetDown(true);
    SetDroppedDown(true);
  }
}

void TUiDropControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  SetDown(false);
}

void TUiDropControl::DoContextPopup(TPoint MousePos, bool& Handled)
{
  if (DroppedDown())
    Handled = true;
  else
    TUiCustomControl::DoContextPopup(MousePos, Handled);
}

void TUiDropControl::DestroyWnd()
{
  CloseDropWindow();
  TUiCustomControl::DestroyWnd();
}

void TUiDropControl::CMColorChanged(TLMessage& Message)
{
  TUiCustomControl::CMColorChanged(Message);
  if (FDropControl) FDropControl->SetColor(Color());
}

void TUiDropControl::CMEnabledChanged(TLMessage& Message)
{
  TUiCustomControl::CMEnabledChanged(Message);
  Invalidate();
}

void TUiDropControl::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  AdjustBounds();
}

void TUiDropControl::CMMouseEnter(TLMessage& Message)
{
  TUiCustomControl::CMMouseEnter(Message);
  if (!Enabled()) return;
  FHot = true;
  Invalidate();
}

void TUiDropControl::CMMouseLeave(TLMessage& Message)
{
  TUiCustomControl::CMMouseLeave(Message);
  if (!Enabled()) return;
  FHot = false;
  FDown = false;
  Invalidate();
}

void TUiDropControl::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

void TUiDropControl::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TUiCustomControl::WMGetDlgCode(Message);
  Message.Result |= DLGC_WANTARROWS;
}

void TUiDropControl::CNKeyDown(TLMKey& Message)
{
  ProcessKeyDownMessage(Message);
  if (Message.Result == 0 && Message.CharCode != 0) TUiCustomControl::CNKeyDown(Message);
}

void TUiDropControl::WMKeyDown(TLMKey& Message)
{
  ProcessKeyDownMessage(Message);
  if (Message.Result == 0 && Message.CharCode != 0) TUiCustomControl::WMKeyDown(Message);
}

void TUiDropControl::WMSysKeyDown(TLMKey& Message)
{
  ProcessKeyDownMessage(Message);
  if (Message.Result == 0 && Message.CharCode != 0) TUiCustomControl::WMSysKeyDown(Message);
}

void TUiDropControl::WMKillFocus(TLMKillFocus& Message)
{
  TUiCustomControl::WMKillFocus(Message);
  // A popup opening takes the focus from nobody: the face keeps it.
  if (HandleAllocated() && QApplication::focusWidget() == Widget()) return;
  if (FDropControl && Message.FocusedWnd == FDropControl) return;
  SetDroppedDown(false);
  Invalidate();
}

void TUiDropControl::WMSetFocus(TLMSetFocus& Message)
{
  TUiCustomControl::WMSetFocus(Message);
  Invalidate();
}

// ---------------------------------------------------------------------------
// TUiSimpleDropControl

void TUiSimpleDropControl::ProcessKeyDownMessage(TLMKey& Message)
{
  TUiDropControl::ProcessKeyDownMessage(Message);
  if (Message.Result != 0 || Message.CharCode == 0 || !DroppedDown()) return;
  TLMessage forward{WM_KEYDOWN, Message.CharCode, Message.KeyData, 0};
  DropControl()->WndProc(forward);
  Message.Result = forward.Result;
  if (forward.WParam == 0) Message.CharCode = 0;
}

// ---------------------------------------------------------------------------
// TUiDummyDropControl

class TUiDummyDropListBox : public TUiDropControlOf<TListBox> {
public:
  using TUiDropControlOf<TListBox>::TUiDropControlOf;
};

TUiDummyDropControl::TUiDummyDropControl(TComponent* AOwner) : TUiDropControl(AOwner)
{
  FListBox = new TUiDummyDropListBox(this);
  SetDropControl(FListBox);
}

void TUiDummyDropControl::DropDownInit()
{
  TUiDropControl::DropDownInit();
  FListBox->SetBounds(FListBox->Left(), FListBox->Top(), 150, 100);
  FListBox->Items().Clear();
  for (char c = '0'; c <= '9'; ++c) FListBox->Items().Add(std::string(1, c));
}

// ---------------------------------------------------------------------------
// Start-up

void UiDropCtrlsInitialize()
{
  UiDropControlClass = [](const TControl* AControl) { return dynamic_cast<const TUiDropControl*>(AControl) != nullptr; };
}
