/*
 * Builds buttons and combo-like faces that open a control of their own as a popup. The face keeps
 * the keyboard focus, and an event filter on the popup's Qt widget sends keys to the face first
 * and turns presses outside into Cancel. Opening and closing pass through SetDroppedDown, which
 * the FChanging flag guards against re-entry from hide and focus events. Descendants create their
 * popup, hand it to SetDropControl in the constructor, size it in DropDownInit and decide through
 * CanAccept whether a click or key may choose. The tree variants also keep a committed node apart
 * from the tree's own selection, which follows the mouse while the popup is open.
 */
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
#include "UiListBox.h"
#include "UiNativeDraw.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiTimeZoneEdit.h"
#include "UiActions.h"
#include "UiUtils.h"
#include "VtStrProcs.h"
#include "VtClasses.h"
#include "VtScopeGuard.h"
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
  // Without a Screen, or when it yields no monitor, a fixed 1024 x 768 area stands in, so callers
  // get a usable rectangle in each case.
  TMonitor* monitor = Screen ? Screen->MonitorFromPoint(P, mdNearest) : nullptr;
  return monitor ? monitor->WorkareaRect() : TRect{0, 0, 1024, 768};
}

// Both the popup's placement and GetMaxDropDownHeight read the work area through this pointer, so
// replacing the function changes position and height limit together.
TUiWorkAreaFunc UiDropWorkArea = &UiDefaultDropWorkArea;

// Tries below the face, then above it, then as low as the area allows. With W 0,0,1024,768, a 23
// high face at (1000, 700) and a 150 x 200 popup, X becomes 1024 - 150 = 874; below would end at
// 923, past 756, so Y is 700 - 200 = 500.
TPoint UiDropPosition(TPoint P, int AFaceHeight, int ADropWidth, int ADropHeight, TRect W)
{
  // Keeps 12 pixels free at the bottom. W is a copy, so the caller's rectangle is unchanged.
  W.Bottom -= 12;
  TPoint result;
  // The left edge wins: a popup wider than the area starts at W.Left and runs over the right side.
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
  // Keeps a reference to the face, which must therefore outlive the watching; the face's
  // destructor ends it with Watch(nullptr).
  explicit TUiDropControlFilter(TUiDropControl& AFace) : FFace(AFace) {}

  // Moves the filter from the old widget to the new one; null just detaches. The pointers are
  // QPointers, so a widget Qt has already destroyed reads as null and is not touched.
  void Watch(QWidget* AWidget)
  {
    if (FWidget == AWidget) return;
    if (FWidget) FWidget->removeEventFilter(this);
    if (FViewport) FViewport->removeEventFilter(this);
    FWidget = AWidget;
    FViewport = nullptr;
    if (!AWidget) return;
    AWidget->installEventFilter(this);
    // A scroll area gets its mouse events on the viewport, a separate widget, so the filter has to
    // sit there as well.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(AWidget)) {
      FViewport = area->viewport();
      FViewport->installEventFilter(this);
    }
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // Stays false, which lets Qt deliver the event, unless Handle says otherwise.
    bool taken = false;
    LclDispatch(&FFace, [&] { taken = Handle(Watched, *Event); });
    return taken;
  }

private:
  // True swallows the event, false lets it go on to the popup's widget.
  bool Handle(QObject* Watched, QEvent& Event)
  {
    switch (Event.type()) {
    case QEvent::KeyPress: {
      auto& key = static_cast<QKeyEvent&>(Event);
      const TShiftState shift = LclShiftState(key.modifiers(), {});
      TLMKey message;
      message.Msg = CN_KEYDOWN;
      message.CharCode = LclKeyEventToVirtualKey(key);
      // Alt travels in the key data bits, from which ProcessKeyDownMessage rebuilds the shift
      // state.
      message.KeyData = shift.Contains(ssAlt) ? KF_ALTDOWN_KEYDATA : 0;
      if (message.CharCode == VK_UNKNOWN) return false;
      FFace.ProcessKeyDownMessage(message);
      // A handler marks a key as used by setting Result or by zeroing CharCode, so both are
      // tested. An unused key goes on to the popup's own widget.
      return message.Result != 0 || message.CharCode == 0;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto& mouse = static_cast<QMouseEvent&>(Event);
      // Comes before FPressInside is touched, so a right or middle click during a left press does
      // not disturb the pairing of press and release.
      if (mouse.button() == Qt::RightButton || mouse.button() == Qt::MiddleButton) return true;
      if (Event.type() == QEvent::MouseButtonRelease) {
        // The release of the press that opened the popup (on the face)
        // reaches the popup too: only a press inside has a release here.
        return !std::exchange(FPressInside, false);
      }
      if (!FWidget) return false;
      // Compared in screen coordinates, because the event may come from the widget or its
      // viewport, whose local coordinates can differ.
      FPressInside = FWidget->frameGeometry().contains(mouse.globalPosition().toPoint());
      if (FPressInside) return false;
      if (mouse.button() == Qt::LeftButton) FFace.Cancel();
      return true;
    }
    case QEvent::ContextMenu:
      return true;
    case QEvent::Hide:
      // FChanging is set while the face hides the popup itself, so what remains is a hide from
      // outside. The viewport's own Hide event is ignored.
      if (Watched == FWidget && !FFace.FChanging && FFace.DroppedDown()) FFace.Cancel();
      return false;
    default:
      return false;
    }
  }

  TUiDropControl& FFace;
  // Set by a press inside the popup's frame and used up by the next release.
  bool FPressInside = false;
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
  // Opaque fits WMEraseBkgnd, which erases nothing: DoPaint has to cover the whole client area.
  style.Include(csOpaque);
  style.Include(csFixedHeight);
  SetControlStyle(style);
  // A starting size; AdjustBounds replaces the height once there is a parent.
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
  // The filter lets go before the popup is deleted, so the events of its destruction do not reach
  // this face. Clearing the pointer afterwards makes DroppedDown answer false for the rest of the
  // teardown.
  if (FFilter) FFilter->Watch(nullptr);
  delete FDropControl;
  FDropControl = nullptr;
}

// There is no separate open flag: the popup's own visibility is the state.
bool TUiDropControl::DroppedDown() const { return FDropControl && FDropControl->Visible(); }

// The one gate for opening and closing. It does nothing during another change, in destruction,
// when the state is already as asked or without a drop control. As FChanging stays set until the
// end, an OnDropDown or OnCloseUp handler cannot close or reopen the popup from within its call.
void TUiDropControl::SetDroppedDown(bool Value)
{
  if (FChanging || Destroying() || DroppedDown() == Value || !FDropControl) return;
  FChanging = true;
  // Clears the flag on each way out, an exception included; otherwise the control could never open
  // or close again.
  const auto done = VtOnScopeExit([this] { FChanging = false; });
  if (Value) {
    // Must come before the placement, because descendants set the popup's size here and
    // UiDropPosition needs it.
    DropDownInit();
    if (CanFocus()) SetFocus();
    const TPoint p = ClientToScreen({0, 0});
    const TPoint at = UiDropPosition(p, Height(), FDropControl->Width(), FDropControl->Height(), UiDropWorkArea(p));
    FDropControl->SetBounds(at.X, at.Y, FDropControl->Width(), FDropControl->Height());
    // The handler is added once per opening and taken off again by CloseDropWindow; the flag keeps
    // the two paired.
    if (Application && !FDeactivateHooked) {
      Application->AddOnDeactivateHandler(VtMethod<&TUiDropControl::AppDeactivate>(this), true);
      FDeactivateHooked = true;
    }
    DropDown();
    // OnDropDown has just run and may have started the destruction of the face, in which case
    // nothing is shown any more.
    if (!Destroying()) FDropControl->SetVisible(true);
  } else {
    // The popup is hidden before CloseUp runs, so an OnCloseUp handler already sees DroppedDown()
    // false.
    CloseDropWindow();
    if (CanFocus()) SetFocus();
    // The release of a press that opened it went to the popup.
    FDown = false;
    Invalidate();
    CloseUp();
  }
}

// Hides the popup without raising CloseUp or moving the focus. Besides SetDroppedDown, the
// destructor and DestroyWnd use it, where events are not wanted.
void TUiDropControl::CloseDropWindow()
{
  if (FDeactivateHooked && Application)
    Application->RemoveOnDeactivateHandler(VtMethod<&TUiDropControl::AppDeactivate>(this));
  FDeactivateHooked = false;
  if (FDropControl && FDropControl->Visible()) {
    // Restores the former value rather than false: SetDroppedDown calls this with the flag already
    // set and still needs it afterwards. While it is set, the filter does not take the hide for a
    // cancel.
    const bool changing = std::exchange(FChanging, true);
    const auto done = VtOnScopeExit([&] { FChanging = changing; });
    FDropControl->SetVisible(false);
  }
}

// Here the same as Cancel; TUiComboTree overrides both, to commit or to restore its node.
void TUiDropControl::Accept() { SetDroppedDown(false); }

// Keeps position and width and forces the height. It runs again after loading and after a change
// of parent, scale or font, so a height set elsewhere does not last.
void TUiDropControl::AdjustBounds() { SetBounds(Left(), Top(), Width(), 23); }

// Asked before Enter, Space or a mouse release accepts. A descendant that answers false keeps its
// popup open on these.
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

// True when the key was used. Descendants call this first and add their own meaning to keys it
// refuses.
bool TUiDropControl::ProcessKeyDown(std::uint16_t Key, TShiftState Shift)
{
  // Drops the mouse buttons from the state, so that a held button does not count as a modifier.
  const TShiftState shift = Shift * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta});
  switch (Key) {
  case VK_RETURN:
    // Enter is refused when the popup is closed or cannot accept; TUiCheckListComboBox and
    // TUiComboTree rely on that to handle it themselves.
    if (!DroppedDown() || !CanAccept()) return false;
    Accept();
    return true;
  case VK_ESCAPE:
    if (!DroppedDown()) return false;
    Cancel();
    return true;
  case VK_SPACE:
    if (!shift.Empty()) return false;
    // Space counts as used even when the popup cannot accept, so callers do not pass it on to the
    // drop control.
    if (DroppedDown()) {
      if (CanAccept()) Accept();
    } else {
      SetDroppedDown(true);
    }
    return true;
  case VK_UP:
  case VK_DOWN:
    // While the popup is open the arrows are refused here, which leaves them for moving within it.
    if (shift != TShiftState{ssCtrl} || DroppedDown()) return false;
    SetDroppedDown(true);
    return true;
  case VK_F1 + 3:  // F4
    // With a modifier the key is left alone, so Alt+F4 keeps its usual meaning.
    if (!shift.Empty()) return false;
    SetDroppedDown(!DroppedDown());
    return true;
  default:
    return false;
  }
}

// Sets both marks of a used key, Result 1 and CharCode 0, since callers test for either before
// passing the key on.
void TUiDropControl::ProcessKeyDownMessage(TLMKey& Message)
{
  if (ProcessKeyDown(Message.CharCode, KeyDataToShiftState(Message.KeyData))) {
    Message.Result = 1;
    Message.CharCode = 0;
  }
}

// The tallest popup that fits, less 18 pixels. Closed, it has no position yet and the whole area
// counts: 768 gives 750. Open with its top at 500, it may reach min(768 - 500, 768) - 18 = 250.
int TUiDropControl::GetMaxDropDownHeight()
{
  const TRect w = UiDropWorkArea(ClientToScreen({0, 0}));
  if (!DroppedDown()) return w.Height() - 18;
  return std::min(w.Bottom - FDropControl->Top(), w.Height()) - 18;
}

void TUiDropControl::DropControlCreateParams(TCreateParams& Params)
{
  // The popup has the face as its parent, but must be a top-level window: as a child window it
  // would be clipped to the face.
  Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
  Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

// Prepares the widget each time one is created for the drop control. The filter object is made
// once and moved to the new widget.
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
  // Changing the window flags hides a widget in Qt, so the visibility the control has on record is
  // applied again.
  w->setVisible(FDropControl->Visible());
}

// Looks at the drop control's messages for the face; true means the message is dealt with.
bool TUiDropControl::DropControlWindowProc(TLMessage& Message)
{
  switch (Message.Msg) {
  case WM_KILLFOCUS:
    // WParam names the control that receives the focus; the popup stays open when that is the face
    // itself.
    if (reinterpret_cast<TWinControl*>(Message.WParam) != this) {
      SetDroppedDown(false);
      Invalidate();
    }
    return false;
  case WM_LBUTTONDOWN: {
    // Converted to the screen, because the popup's Left and Top are screen positions while it is a
    // top-level window.
    const TPoint p = FDropControl->ClientToScreen(LclLParamToPoint(Message.LParam));
    const TRect bounds{FDropControl->Left(), FDropControl->Top(), FDropControl->Left() + FDropControl->Width(),
                       FDropControl->Top() + FDropControl->Height()};
    if (PtInRect(bounds, p)) return false;
    SetDroppedDown(false);
    return true;
  }
  case WM_LBUTTONUP:
    // A release outside the client area or on something that cannot be chosen is left to the drop
    // control.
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
    // A zeroed key code tells later handlers that the key is used, as CharCode does in
    // ProcessKeyDownMessage.
    Message.WParam = 0;
    return true;
  }
  default:
    return false;
  }
}

// Meant for a descendant's constructor. The face becomes the parent, which gives the popup its
// font, and the control stays hidden until SetDroppedDown shows it. A control set earlier is not
// freed here.
void TUiDropControl::SetDropControl(TWinControl* AControl)
{
  FDropControl = AControl;
  if (!AControl) return;
  AControl->SetParent(this);
  TControlStyle style = AControl->ControlStyle();
  // Without mouse capture and focus of its own, the popup leaves the keyboard to the face.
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

// Switching to another application cancels, so a choice not yet accepted is not taken over.
void TUiDropControl::AppDeactivate(void* /*Sender*/) { Cancel(); }

void TUiDropControl::ClearEvents()
{
  TUiCustomControl::ClearEvents();
  OnCloseUp = {};
  OnDropDown = {};
}

// Checks this control and its parents below the form, but not the form itself; without a form the
// answer is false.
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
  // The height read from the stream is replaced by the fixed one.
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
  // A clear brush lets Draw put text over the frame without painting a background behind it.
  canvas.Brush().SetStyle(bsClear);
  Draw(r);
  // The focus rectangle is left out while the popup is open.
  if (focused && !DroppedDown() && UiNeedFocusRect(this)) UiDrawFocusRect(this, canvas, ClientRect());
}

void TUiDropControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  if (Button == mbLeft && Enabled()) {
    // The release that belongs to this press goes to the popup, so MouseUp may not follow; closing
    // the popup resets FDown for that case.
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
  // An open popup suppresses the context menu by reporting it as handled.
  if (DroppedDown())
    Handled = true;
  else
    TUiCustomControl::DoContextPopup(MousePos, Handled);
}

void TUiDropControl::DestroyWnd()
{
  // The popup goes before the face's window does, without a CloseUp event.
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

// Reports the background as erased, which avoids flicker, as DoPaint draws it.
void TUiDropControl::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

void TUiDropControl::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TUiCustomControl::WMGetDlgCode(Message);
  // Asks for the arrow keys, which a form would otherwise use to move between controls.
  Message.Result |= DLGC_WANTARROWS;
}

// The face's own keys come before the inherited handling, which runs only for a key that bears
// neither mark of use. WMKeyDown and WMSysKeyDown follow the same order.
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
  // Focus that moves into the popup is no reason to close it.
  if (FDropControl && Message.FocusedWnd == FDropControl) return;
  // Closes without Cancel, so a descendant's CloseUp decides what becomes of a pending selection.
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
  // Keys the face did not use go to the open popup, which never has the focus and would not get
  // them otherwise.
  if (Message.Result != 0 || Message.CharCode == 0 || !DroppedDown()) return;
  // Sent as WM_KEYDOWN, not CN_KEYDOWN, because DropControlWindowProc hands the latter back to
  // ProcessKeyDown.
  TLMessage forward{WM_KEYDOWN, Message.CharCode, Message.KeyData, 0};
  DropControl()->WndProc(forward);
  Message.Result = forward.Result;
  // Copies the popup's mark of a used key back, so that the face's inherited handler does not act
  // on it again.
  if (forward.WParam == 0) Message.CharCode = 0;
}

// ---------------------------------------------------------------------------
// TUiDummyDropControl

class TUiDummyDropListBox : public TUiDropControlOf<TUiListBox> {
public:
  using TUiDropControlOf<TUiListBox>::TUiDropControlOf;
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
  // The list is refilled at each opening, so it is emptied first; otherwise the ten digits would
  // pile up.
  FListBox->Items().Clear();
  for (char c = '0'; c <= '9'; ++c) FListBox->Items().Add(std::string(1, c));
}

// ---------------------------------------------------------------------------
// Check-list drop-down

TUiDropCheckListBox::TUiDropCheckListBox(TComponent* AOwner) : TUiDropControlOf<TCheckListBox>(AOwner)
{
  SetBorderStyle(bsNone);
  // Goes to the base class directly, since SetColor of this class ignores its argument.
  TCheckListBox::SetColor(clNone);
}

// Ignores the colours that SetDropControl and CMColorChanged pass down, so the one set in the
// constructor stays.
void TUiDropCheckListBox::SetColor(TColor /*Value*/) {}

// The list never gets the real focus; answering true makes code that asks treat it as focused.
bool TUiDropCheckListBox::Focused() { return true; }

void TUiDropCheckListBox::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // A plain Space is kept from the inherited list, while Space with a modifier goes through.
  if (Key == VK_SPACE && (Shift * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta})).Empty()) return;
  TUiDropControlOf<TCheckListBox>::KeyDown(Key, Shift);
}

void TUiDropCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiDropControlOf<TCheckListBox>::MouseDown(Button, Shift, X, Y);
  const int index = ItemAtPos({X, Y}, true);
  // The check box itself is left to the inherited handler. With an item at 0 and a check width of
  // 20, a press at X 10 ends here and one at X 30, on the text, toggles the item.
  if (index < 0 || X < ItemRect(index).Left + GetUiCheckWidth(this)) return;
  if (index != ItemIndex()) SetItemIndex(index);
  SetChecked(index, !Checked(index));
  ClickCheck();
}

void TUiDropCheckListBox::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiDropControlOf<TCheckListBox>::MouseMove(Shift, X, Y);
  if (!PtInRect(ClientRect(), {X, Y})) return;
  const int index = ItemAtPos({X, Y}, true);
  // The selection follows the mouse, as in a menu; over empty space it stays where it was.
  if (index >= 0 && index != ItemIndex()) SetItemIndex(index);
}

TUiCheckListComboBox::TUiCheckListComboBox(TComponent* AOwner) : TUiSimpleDropControl(AOwner)
{
  FListBox = new TUiDropCheckListBox(this);
  SetDropControl(FListBox);
  FListBox->OnClickCheck = VtMethod<&TUiCheckListComboBox::ListClickCheck>(this);
}

void TUiCheckListComboBox::AddItem(const std::string& S, void* AObject) { FListBox->Items().AddObject(S, AObject); }

// A change from code updates the shown text but does not raise OnClickCheck; a change by the user
// arrives through ListClickCheck and does both.
void TUiCheckListComboBox::SetChecked(int Index, bool Value)
{
  if (FListBox->Checked(Index) == Value) return;
  FListBox->SetChecked(Index, Value);
  UpdateText();
}

void TUiCheckListComboBox::ClickCheck()
{
  if (OnClickCheck) OnClickCheck(this);
}

void TUiCheckListComboBox::ListClickCheck(void* /*Sender*/)
{
  UpdateText();
  ClickCheck();
}

// Rebuilds the face's text in list order: with A and C checked out of A, B and C it is "A, C", and
// with none checked it is empty.
void TUiCheckListComboBox::UpdateText()
{
  std::string text;
  for (int i = 0; i < FListBox->Count(); ++i) {
    if (!FListBox->Checked(i)) continue;
    if (!text.empty()) text += ", ";
    text += FListBox->Items().Strings(i);
  }
  FText = text;
  Invalidate();
}

// A click or Space must not close the list, so that several items can be checked in one go;
// ProcessKeyDown closes it on Enter.
bool TUiCheckListComboBox::CanAccept() { return false; }

void TUiCheckListComboBox::Draw(const TRect& ARect)
{
  TRect r = ARect;
  r.Left += ScaleValue(this, 1);
  TCanvas& canvas = Canvas();
  if (!Enabled()) canvas.Font().SetColor(static_cast<TColor>(0xA0A0A0));
  UiFitToCell(canvas, r, FText, taLeftJustify, taVerticalCenter);
}

void TUiCheckListComboBox::DropDownInit()
{
  TUiSimpleDropControl::DropDownInit();
  if (FListBox->Count() > 0) FListBox->SetItemIndex(0);
  // The row height is measured next and needs the window to exist.
  FListBox->HandleNeeded();
  int itemHeight = FListBox->Count() > 0 ? FListBox->ItemRect(FListBox->TopIndex()).Height() : 0;
  if (itemHeight == 0) itemHeight = 16;
  // Between one row and FDropDownCount: with a count of 8, three items give 3 rows and an empty
  // list gives 1.
  const int rows = std::max(1, std::min(FDropDownCount, FListBox->Count()));
  int height = itemHeight * rows + 2 * UiBorderHeight();
  // Noted before the width is worked out, because a scroll bar takes room from the texts. A height
  // cut to the work area makes the list scroll too.
  bool scrolls = FListBox->Count() > FDropDownCount;
  if (GetMaxDropDownHeight() < height) {
    height = GetMaxDropDownHeight();
    scrolls = true;
  }
  int width = Width();
  if (FAutoSizeDropDown) {
    const TPoint origin = ClientToScreen({0, 0});
    const TPoint corner = ClientToScreen({Width(), Height()});
    // The popup may grow to twice the face's width but not past the monitor's right edge, and is
    // never narrower than the face. A face 100 wide at X 950 on a monitor ending at 1100 gives
    // min(200, 150) = 150.
    int limit = 2 * Width();
    if (TMonitor* monitor = Screen ? Screen->MonitorFromPoint(corner, mdNearest) : nullptr)
      limit = std::min(limit, monitor->BoundsRect().Right - origin.X);
    limit = std::max(limit, Width());
    int extra = GetUiCheckWidth(this) + 2 * UiBorderWidth() + ScaleValue(this, 4);
    if (scrolls) extra += GetUiScrollWidth(this);
    for (int i = 0; i < FListBox->Count(); ++i) {
      width = std::max(width, UiTextWidth(ListFont(), FListBox->Items().Strings(i)) + extra);
      // Once the limit is reached, longer texts cannot change the result, so the loop ends.
      if (width > limit) {
        width = limit;
        break;
      }
    }
  }
  FListBox->SetBounds(FListBox->Left(), FListBox->Top(), width, height);
}

bool TUiCheckListComboBox::ProcessKeyDown(std::uint16_t Key, TShiftState Shift)
{
  if (TUiSimpleDropControl::ProcessKeyDown(Key, Shift)) return true;
  // The base class has refused Enter because CanAccept is false; a plain Enter in the open list
  // closes it, and the checks already made stay.
  if (Key != VK_RETURN || !(Shift * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta})).Empty() || !DroppedDown())
    return false;
  SetDroppedDown(false);
  return true;
}

void TUiCheckListComboBox::CMHintShow(TCMHintShow& Message)
{
  TUiSimpleDropControl::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info) return;
  info->HintStr.clear();
  // No hint while the text fits beside the drop button; the cleared string above then stands.
  if (UiTextWidth(Font(), FText) < ClientWidth() - GetUiScrollWidth(this) - 6) return;
  info->HintStr = FText;
  // With the focus the hint goes below the face, otherwise over the text itself.
  if (Focused()) {
    info->HintPos = ClientToScreen({1, Height()});
  } else {
    info->HintPos = ClientToScreen({1, 1});
    info->HideTimeout = 4000;
    info->HintWindowClass = &UiNewEllipsisHintWindow;
  }
}

void TUiCheckListComboBox::ClearEvents()
{
  TUiSimpleDropControl::ClearEvents();
  OnClickCheck = {};
}

// ---------------------------------------------------------------------------
// Drop tree

namespace {

// The children of N and, for each expanded child, its own such count.
int NodeVisibleChildCount(const TTreeNode* N)
{
  // Counts the rows N adds when expanded: three children, one of them expanded with two of its
  // own, make 5.
  int count = N->Count();
  for (int i = 0; i < N->Count(); ++i)
    if (N->Items(i)->Expanded()) count += NodeVisibleChildCount(N->Items(i));
  return count;
}

bool NoModifier(TShiftState Shift) { return (Shift * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta})).Empty(); }

}  // namespace

// Joins the texts from the root down to Node, so C below B below A gives "A/B/C". Null gives an
// empty text.
std::string UiNodePath(const TTreeNode* Node)
{
  std::string text = Node ? Node->Text() : std::string();
  for (const TTreeNode* n = Node ? Node->Parent() : nullptr; n; n = n->Parent()) text = n->Text() + "/" + text;
  return text;
}

TUiDropTreeView::TUiDropTreeView(TComponent* AOwner) : TUiDropControlOf<TUiTreeView>(AOwner)
{
  SetBorderStyle(bsNone);
  TUiTreeView::SetColor(clNone);
  SetReadOnly(true);
}

void TUiDropTreeView::SetColor(TColor /*Value*/) {}

bool TUiDropTreeView::Focused() { return true; }

// Null when the parent is not a TUiComboTree, which includes the time when TUiDropControl's
// destructor deletes the tree and the parent's derived part is already gone. Callers must test for
// it.
TUiComboTree* TUiDropTreeView::ComboTree() const { return dynamic_cast<TUiComboTree*>(Parent()); }

void TUiDropTreeView::WndProc(TLMessage& Message)
{
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) {
    const TPoint p = LclLParamToPoint(Message.LParam);
    // Noted before the inherited handler sees the press, because that may expand, collapse or
    // select nodes.
    FPressedNode = GetNodeAt(p.X, p.Y);
    FPressedHasChildren = FPressedNode && FPressedNode->HasChildren();
  } else if (Message.Msg == WM_LBUTTONUP) {
    // Released outside the tree after a press in it: a leaf pressed is
    // chosen, a group node or no node closes without choosing.
    TUiComboTree* owner = ComboTree();
    const TPoint p = LclLParamToPoint(Message.LParam);
    if (owner && owner->DroppedDown() && !PtInRect(ClientRect(), p)) {
      TUiTreeNode* pressed = std::exchange(FPressedNode, nullptr);
      const bool group = std::exchange(FPressedHasChildren, false);
      if (!pressed || group) {
        owner->SetDroppedDown(false);
      } else {
        // Selects the node that was pressed, as the mouse may have selected another one on its way
        // out.
        SetSelected(pressed);
        owner->Accept();
      }
      Message.Result = 1;
      return;
    }
  }
  TUiDropControlOf<TUiTreeView>::WndProc(Message);
  // Cleared after the inherited handling, since CanAccept and MouseUp still ask for it during the
  // release.
  if (Message.Msg == WM_LBUTTONUP) FPressedHasChildren = false;
}

void TUiDropTreeView::Delete(TTreeNode* Node)
{
  // Both this tree and its owner hold plain node pointers, which must be dropped before the node
  // is freed.
  if (Node == FPressedNode) FPressedNode = nullptr;
  if (TUiComboTree* owner = ComboTree()) owner->NodeDeleted(static_cast<TUiTreeNode*>(Node));
  TUiDropControlOf<TUiTreeView>::Delete(Node);
}

void TUiDropTreeView::CMHintShow(TCMHintShow& Message)
{
  TUiDropControlOf<TUiTreeView>::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info) return;
  info->HintStr.clear();
  TUiTreeNode* node = GetNodeAt(info->CursorPos.X, info->CursorPos.Y);
  if (!node || node->Text().empty()) return;
  const TRect r = node->DisplayRect(true);
  // A node whose text is fully in view needs no hint.
  if (r.Left >= 0 && r.Right < ClientWidth()) return;
  info->HintStr = node->Text();
  info->HintPos = ClientToScreen({r.Left - 1, r.Top - 2});
  // The hint holds for the whole row, so it stays while the mouse moves along it.
  info->CursorRect = TRect{0, r.Top, ClientWidth(), r.Bottom};
  info->HideTimeout = 4000;
  info->HintWindowClass = [](TComponent* AOwner) -> THintWindow* { return new TUiDropTreeViewHintWindow(AOwner); };
}

void TUiDropTreeView::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiDropControlOf<TUiTreeView>::MouseMove(Shift, X, Y);
  TUiComboTree* owner = ComboTree();
  // The resize after expanding or collapsing can cause a mouse move by itself; skipping one keeps
  // the selection from jumping to the row now under the pointer.
  if (owner && owner->SkipNextMouseMove()) {
    owner->SetSkipNextMouseMove(false);
    return;
  }
  if (TUiTreeNode* node = GetNodeAt(X, Y); node && node != GetSelected()) SetSelected(node);
}

void TUiDropTreeView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // Read before the inherited call, so that what happens in there cannot change the answer.
  const bool pressedGroup = FPressedHasChildren;
  TUiDropControlOf<TUiTreeView>::MouseUp(Button, Shift, X, Y);
  TUiComboTree* owner = ComboTree();
  TUiTreeNode* selected = GetSelected();
  // The popup may already have closed during the inherited handling; testing DroppedDown avoids a
  // second Accept.
  if (owner && owner->DroppedDown() && Button == mbLeft && !pressedGroup && selected && !selected->HasChildren())
    owner->Accept();
}

// ---------------------------------------------------------------------------
// TUiComboTree

TUiComboTree::TUiComboTree(TComponent* AOwner) : TUiSimpleDropControl(AOwner)
{
  FTreeView = new TUiDropTreeView(this);
  SetDropControl(FTreeView);
  FTreeView->OnExpanded = VtMethod<&TUiComboTree::TreeExpandedChanged>(this);
  FTreeView->OnCollapsed = VtMethod<&TUiComboTree::TreeExpandedChanged>(this);
  FTreeView->OnExpanding = VtMethod<&TUiComboTree::TreeExpanding>(this);
}

// While the popup is open the tree's selection only shows where the mouse is, so the committed
// node is returned.
TUiTreeNode* TUiComboTree::GetSelected() const { return DroppedDown() ? FCommitted : FTreeView->GetSelected(); }

// Reads the selection back from the tree, so FCommitted holds what the tree really took. With the
// popup open FSaved follows, so that a later Cancel keeps this node. OnSelect is not raised.
void TUiComboTree::SetSelected(TUiTreeNode* Node)
{
  FTreeView->SetSelected(Node);
  TUiTreeNode* selected = FTreeView->GetSelected();
  if (selected == FCommitted) return;
  FCommitted = selected;
  Invalidate();
  if (DroppedDown()) FSaved = selected;
}

// Called by the tree for each node it deletes, so that neither pointer outlives its node.
void TUiComboTree::NodeDeleted(TUiTreeNode* Node)
{
  if (Node == FSaved) FSaved = nullptr;
  if (Node != FCommitted) return;
  FCommitted = nullptr;
  Invalidate();
}

void TUiComboTree::SetDropDownCount(int Value)
{
  if (FDropDownCount == Value) return;
  FDropDownCount = Value;
  if (DroppedDown()) UpdateTreeHeight(GetVisibleChildCount());
}

// Visible means that all parents are expanded; rows scrolled out of view count as well.
int TUiComboTree::GetVisibleChildCount() const
{
  int count = 0;
  for (TTreeNode* n = FTreeView->Items().GetFirstNode(); n; n = n->GetNextVisible()) ++count;
  return count;
}

// Without a handler each node can be chosen; a handler gets true and may change it.
bool TUiComboTree::GetCanSelect(TUiTreeNode* ANode)
{
  bool can = true;
  if (OnGetCanSelect) OnGetCanSelect(this, ANode, can);
  return can;
}

void TUiComboTree::Select()
{
  if (OnSelect) OnSelect(this);
}

void TUiComboTree::UpdateTreeHeight(int Count)
{
  const int ideal = FTreeView->GetIdealWidth();
  // With rows of 20 pixels, a count of 8 and 30 visible nodes this is 20 * 8 + 2 = 162, and 177
  // when the content is wider than the tree. The result is then held to GetMaxDropDownHeight.
  int h = FTreeView->ItemHeight() * std::max(1, std::min(FDropDownCount, Count)) + 2;
  if (ideal > FTreeView->Width()) h += 15;
  FTreeView->SetBounds(FTreeView->Left(), FTreeView->Top(), FTreeView->Width(), std::min(h, GetMaxDropDownHeight()));
}

void TUiComboTree::TreeExpanding(void* /*Sender*/, TUiTreeNode* Node, bool& /*Allow*/)
{
  // Runs before the node is expanded, so its children are not yet counted and are added: 5 rows
  // and a node with 3 collapsed children give 8.
  if (DroppedDown()) UpdateTreeHeight(GetVisibleChildCount() + NodeVisibleChildCount(Node));
}

void TUiComboTree::TreeExpandedChanged(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  if (!DroppedDown()) return;
  FSkipNextMouseMove = true;
  UpdateTreeHeight(GetVisibleChildCount());
}

void TUiComboTree::DropDownInit()
{
  TUiSimpleDropControl::DropDownInit();
  // The handler may fill the tree or change its selection, so it runs before the selection is
  // noted and the sizes are taken.
  if (OnDropDownInit) OnDropDownInit(this);
  FSaved = FTreeView->GetSelected();
  // Stays true until Accept or Cancel; if the popup closes in another way, CloseUp decides whether
  // Select is due.
  FSelectPending = true;
  // Off while the ideal width and the height are worked out, on again once the tree has its size.
  FTreeView->SetScrollBars(ssNone);
  FTreeView->HandleNeeded();
  FTreeView->SetBounds(FTreeView->Left(), FTreeView->Top(), std::max(Width(), FTreeView->GetIdealWidth()),
                       FTreeView->Height());
  // The chosen node shows: its parents expanded before the height is taken,
  // its row scrolled into the sized tree.
  if (FSaved) FSaved->MakeVisible();
  UpdateTreeHeight(GetVisibleChildCount());
  FTreeView->SetScrollBars(ssAutoVertical);
  if (FSaved) FSaved->MakeVisible();
}

// Commits before closing, so that CloseUp and its handlers see the new node. Clearing
// FSelectPending keeps CloseUp from calling Select as well: it runs once, after the popup has
// closed.
void TUiComboTree::Accept()
{
  if (FTreeView->GetSelected() != FCommitted) {
    FCommitted = FTreeView->GetSelected();
    Invalidate();
  }
  FSelectPending = false;
  TUiSimpleDropControl::Accept();
  Select();
}

// Puts back the node noted at opening. It expects an open popup, because FSaved is null at other
// times.
void TUiComboTree::Cancel()
{
  if (FCommitted != FSaved) {
    FCommitted = FSaved;
    Invalidate();
  }
  FSelectPending = false;
  TUiSimpleDropControl::Cancel();
}

void TUiComboTree::CloseUp()
{
  // Closed by neither Accept nor Cancel, such as on loss of focus, the control reports a selection
  // only if the committed node differs from the one noted at opening.
  if (FSaved == FCommitted) FSelectPending = false;
  TUiSimpleDropControl::CloseUp();
  // Takes the tree back from the row last under the mouse to the committed node.
  FTreeView->SetSelected(FCommitted);
  FSaved = nullptr;
  // The flag is cleared before the handler runs, so the handler cannot cause a second report.
  if (std::exchange(FSelectPending, false)) Select();
}

bool TUiComboTree::CanAccept()
{
  TUiTreeNode* selected = FTreeView->GetSelected();
  // A press on a group node expands or collapses it and must not choose it, even if another node
  // is selected.
  return !FTreeView->PressedHasChildren() && selected && GetCanSelect(selected);
}

bool TUiComboTree::ProcessKeyDown(std::uint16_t Key, TShiftState Shift)
{
  if (TUiSimpleDropControl::ProcessKeyDown(Key, Shift)) return true;
  if (Key != VK_RETURN || !NoModifier(Shift) || !DroppedDown()) return false;
  TUiTreeNode* selected = FTreeView->GetSelected();
  // Enter on a node that may not be chosen opens or closes that node instead; the base class
  // refused the key because CanAccept was false.
  if (!selected || GetCanSelect(selected)) return false;
  selected->SetExpanded(!selected->Expanded());
  UpdateTreeHeight(GetVisibleChildCount());
  return true;
}

void TUiComboTree::Draw(const TRect& ARect)
{
  // Draws the path of the committed node, so the face does not change while the mouse moves over
  // the tree.
  const std::string text = UiNodePath(GetSelected());
  TRect r = ARect;
  r.Left += 6;
  TCanvas& canvas = Canvas();
  if (!Enabled()) canvas.Font().SetColor(static_cast<TColor>(0xA0A0A0));
  UiFitToCell(canvas, r, text, taLeftJustify, taVerticalCenter);
}

void TUiComboTree::ClearEvents()
{
  TUiSimpleDropControl::ClearEvents();
  OnDropDownInit = {};
  OnGetCanSelect = {};
  OnSelect = {};
}

// ---------------------------------------------------------------------------
// TUiTreeButton

namespace {

std::unique_ptr<TActionLink> NewTreeButtonActionLink(TControl* Client)
{
  return std::make_unique<TUiTreeButtonActionLink>(Client);
}

}  // namespace

TUiTreeButton::TUiTreeButton(TComponent* AOwner)
    : TUiComboTree(AOwner), FImageChangeLink(std::make_unique<TChangeLink>())
{
  TControlStyle style = ControlStyle();
  style.Exclude(csOpaque);
  style.Include(csNoFocus);
  SetControlStyle(style);
  SetTabStop(false);
  FImageChangeLink->OnChange = VtMethod<&TUiTreeButton::ImageListChange>(this);
  // A click on the button moves Qt's focus to the nearest container that
  // takes clicks (the form) before the press reaches the button: remember
  // who had the focus then, so it gets it back.
  FFocusWatch = std::make_unique<QObject>();
  // FFocusWatch is the connection's context: when it is destroyed the connection ends, so the
  // lambda cannot run with a dead this.
  QObject::connect(qApp, &QApplication::focusChanged, FFocusWatch.get(), [this](QWidget* Old, QWidget* Now) {
    QWidget* w = Widget();
    // Remembers the old focus just when it moves to a parent of this button; another change of
    // focus clears it.
    FFocusBefore = Now && w && Now != w && Now->isAncestorOf(w) ? Old : nullptr;
  });
}

TUiTreeButton::~TUiTreeButton()
{
  // The tree still exists at this point, as the base destructor deletes it later, so the list can
  // be found and the link removed.
  if (TCustomImageList* images = Images()) images->UnRegisterChanges(FImageChangeLink.get());
}

// Keeps the inherited opening and closing code from moving the focus to the button.
bool TUiTreeButton::CanFocus() { return false; }

TUiAction* TUiTreeButton::Action() const { return dynamic_cast<TUiAction*>(TControl::Action()); }

void TUiTreeButton::SetImageIndex(TImageIndex Value)
{
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
}

void TUiTreeButton::SetImages(TCustomImageList* Value)
{
  TCustomImageList* old = Images();
  if (old == Value) return;
  if (old) {
    old->UnRegisterChanges(FImageChangeLink.get());
    old->RemoveFreeNotification(this);
  }
  // The tree gets the same list, so nodes and button draw from one set of images.
  TreeView()->SetImages(Value);
  if (Value) {
    Value->RegisterChanges(FImageChangeLink.get());
    Value->FreeNotification(this);
  }
  ImageListChange(nullptr);
}

void TUiTreeButton::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiComboTree::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == Images()) {
    // The list is being destroyed, so the tree must let go of it at once.
    TreeView()->SetImages(nullptr);
    ImageListChange(nullptr);
  }
}

void TUiTreeButton::ImageListChange(void* /*Sender*/)
{
  AdjustBounds();
  Invalidate();
}

void TUiTreeButton::SetShowCaption(bool Value)
{
  if (FShowCaption == Value) return;
  FShowCaption = Value;
  AdjustBounds();
  Invalidate();
}

void TUiTreeButton::CMTextChanged(TLMessage& Message)
{
  TUiComboTree::CMTextChanged(Message);
  AdjustBounds();
  Invalidate();
}

void TUiTreeButton::CMFontChanged(TLMessage& Message)
{
  TUiComboTree::CMFontChanged(Message);
  // The tree follows the font of the button's parent, not the button's own.
  if (Parent()) TreeView()->Font().Assign(&Parent()->Font());
}

void TUiTreeButton::SetColor(TColor /*Value*/) {}

void TUiTreeButton::AdjustBounds()
{
  // Without a parent or while properties are being read the size is not computed; SetParent and
  // Loaded call this again.
  if (!Parent() || ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) return;
  TCustomImageList* images = Images();
  const std::string caption = VtStripAmpersand(Caption());
  const bool withCaption = FShowCaption && !caption.empty();
  const TSize text = withCaption ? UiGetToolbarTextExtent(caption) : TSize{};
  const int imageWidth = images ? images->Width() : 0;
  const int imageHeight = images ? images->Height() : 0;
  // At 96 dpi, a 16 x 16 image, a 40 x 15 caption and a drop-down part of 12 give a width of 40 +
  // 8 + 12 = 60 and a height of 16 + 8 + 15 + 4 = 43.
  const int width = std::max(text.cx, imageWidth) + UiScaleFrom96(this, 8) + GetUiBtnDropdownWidth(this);
  int height = imageHeight + UiScaleFrom96(this, 8);
  if (withCaption) height += text.cy + UiScaleFrom96(this, 4);
  SetBounds(Left(), Top(), width, height);
}

void TUiTreeButton::DropDownInit()
{
  TUiComboTree::DropDownInit();
  TCustomForm* form = GetParentForm(this);
  // Noted at opening so that CloseUp can give the focus back.
  FActiveControl = form ? form->ActiveControl() : nullptr;
  QWidget* active = FActiveControl ? FActiveControl->Widget() : nullptr;
  // The click may already have moved the focus to a container of the button; then the widget saved
  // by the focus watch is the better answer.
  const bool container = !FActiveControl || FActiveControl == form || (active && Widget() && active->isAncestorOf(Widget()));
  if (container && FFocusBefore)
    if (auto* before = dynamic_cast<TWinControl*>(LclFindControl(FFocusBefore.data()))) FActiveControl = before;
}

void TUiTreeButton::CloseUp()
{
  TUiComboTree::CloseUp();
  // Emptied at once, so the pointer is not kept beyond this closing.
  TWinControl* control = std::exchange(FActiveControl, nullptr);
  TCustomForm* form = GetParentForm(this);
  if (control && form && control != this && control->CanFocus()) form->SetActiveControl(control);
}

void TUiTreeButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // The button takes no focus.
  if (!PtInRect(ClientRect(), {X, Y})) return;
  // The inherited handler is not called, as it would take the focus, so the event has to be raised
  // here.
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  SetDown(true);
  SetDroppedDown(true);
}

void TUiTreeButton::DoPaint()
{
  TCanvas& canvas = Canvas();
  UiEraseBackground(this, canvas);
  // A held button looks pressed just while the mouse is over it; an open popup keeps it pressed
  // regardless.
  const bool pressed = (Down() && Hot()) || DroppedDown();
  UiDrawToolbarButton(this, canvas, ClientRect(), Images(), FImageIndex,
                      FShowCaption ? VtStripAmpersand(Caption()) : std::string(), false, true, Enabled(), Hot(),
                      pressed, false, false, FShowCaption);
}

void TUiTreeButton::ActionChange(void* Sender, bool CheckDefaults)
{
  // Saved first, because the inherited call may replace it.
  const std::string caption = Caption();
  TUiComboTree::ActionChange(Sender, CheckDefaults);
  auto* action = dynamic_cast<TUiAction*>(static_cast<TBasicAction*>(Sender));
  if (!action) return;
  // With CheckDefaults a caption set earlier wins: "Go" stays "Go", while an empty one takes the
  // action's ShortCaption. Without it the action wins.
  SetCaption(!CheckDefaults || caption.empty() ? action->ShortCaption() : caption);
  if (!CheckDefaults || FImageIndex < 0) SetImageIndex(action->ImageIndex());
}

TControl::TControlActionLinkClass TUiTreeButton::GetActionLinkClass() { return &NewTreeButtonActionLink; }

bool TUiTreeButtonActionLink::IsImageIndexLinked() const
{
  auto* action = dynamic_cast<TUiAction*>(Action());
  auto* button = dynamic_cast<TUiTreeButton*>(Client());
  // Linked means that both still have the same index; a button given its own image no longer
  // follows the action.
  return action && button && action->ImageIndex() == button->ImageIndex();
}

void TUiTreeButtonActionLink::SetImageIndex(TImageIndex Value)
{
  // The cast to a reference cannot throw here, since the test before it has found the client to be
  // a TUiTreeButton.
  if (IsImageIndexLinked()) dynamic_cast<TUiTreeButton&>(*Client()).SetImageIndex(Value);
}

bool TUiTreeButtonActionLink::IsShortCaptionLinked() const
{
  auto* action = dynamic_cast<TUiAction*>(Action());
  return action && Client() && Client()->Caption() == action->ShortCaption();
}

void TUiTreeButtonActionLink::SetShortCaption(const std::string& Value)
{
  if (IsShortCaptionLinked()) Client()->SetCaption(Value);
}

// Other kinds of control, and null, are ignored.
void SetTreeButtonShowCaption(TControl* AControl, bool AValue)
{
  if (auto* button = dynamic_cast<TUiTreeButton*>(AControl)) button->SetShowCaption(AValue);
}

// ---------------------------------------------------------------------------
// Start-up

void UiDropCtrlsInitialize()
{
  UiDropControlClass = [](const TControl* AControl) {
    return dynamic_cast<const TUiDropControl*>(AControl) != nullptr;
  };
  UiSetShowCaption = &SetTreeButtonShowCaption;
  // The two hooks above are set on each call, but the classes are registered once.
  static bool registered = false;
  if (std::exchange(registered, true)) return;
  UiRegisterControlClass<TUiCheckListComboBox>("TUiCheckListComboBox");
  UiRegisterControlClass<TUiComboTree>("TUiComboTree");
  UiRegisterControlClass<TUiDummyDropControl>("TUiDummyDropControl");
  UiRegisterControlClass<TUiTreeButton>("TUiTreeButton");
  UiRegisterControlClass<TUiTimeZoneEdit>("TUiTimeZoneEdit");
}
