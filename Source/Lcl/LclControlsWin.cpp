// TWinControl (children, the native view, focus, keys, frame), TCustomControl
// and TGraphicControl.
#include "LclControls.h"

#include "LclClasses.h"
#include "LclControlsFont.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
// The plain widget, registered for TWinControl itself and used by CreateWnd when no factory is
// found.
QWidget* NewPlainWidget(TWinControl& Control, const TCreateParams& Params)
{
  return new TLclWidget(Control, Params.WndParent, LclWindowFlags(Params));
}
}  // namespace

// ---------------------------------------------------------------------------
// Life and children

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// FDestroying goes up first so that the AlignAfterChange in each RemoveControl returns at once.
// The loop relies on every entry of FControls having this control as FParent: RemoveControl
// returns without erasing anything else, and the list would never empty.
TWinControl::~TWinControl()
{
  // Children leave the tree; their owners free them.
  FDestroying = true;
  while (!FControls.empty()) RemoveControl(FControls.back());
  if (Widget()) DestroyWnd();
}

TControl* TWinControl::Controls(int Index) const
{
  if (Index < 0 || Index >= ControlCount()) throw EListError("Control index out of bounds");
  return FControls[Index];
}

// The walk starts at AControl itself, so a control contains itself; null gives false.
bool TWinControl::ContainsControl(const TControl* AControl) const
{
  for (const TControl* c = AControl; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* AControl)
{
  if (!AControl || AControl->FParent == this) return;
  // Refuses a cycle, including a control inserted into itself; the walks up the Parent chain would
  // otherwise never end.
  if (auto* win = dynamic_cast<TWinControl*>(AControl); win && win->ContainsControl(this))
    throw EInvalidOperation("A control cannot be placed inside itself");
  // The old parent lets go first, so a control is in one FControls list at a time.
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  AddControl(AControl);
  AControl->FParent = this;
  AControl->DestroyWidget();  // a parentless window's widget gives way to a child widget
  // FParent is already set here, so the handlers of these messages can read the new parent's
  // values.
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED);
  if (AControl->FParentColor) AControl->Perform(CM_PARENTCOLORCHANGED);
  if (AControl->FParentShowHint) AControl->FShowHint = ShowHint();
  // Anchor distances are measured afresh against the new parent's client size, before the
  // alignment at the end uses them.
  AControl->UpdateBaseBounds(true, false, false);
  AControl->CreateWidgetIfNeeded();
  // WParam carries the control, LParam 1 for inserted and 0 for removed; WndProc unpacks them for
  // CMControlChange.
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  AlignAfterChange(AControl);
}

void TWinControl::RemoveControl(TControl* AControl)
{
  if (!AControl || AControl->FParent != this) return;
  // The widget goes while the control is still linked to its parent; the notice below is sent once
  // the link and the list entry are gone.
  AControl->DestroyWidget();
  DelControl(AControl);
  AControl->FParent = nullptr;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  AlignAfterChange(nullptr);
}

void TWinControl::AddControl(TControl* AControl)
{
  FControls.push_back(AControl);
  // FTabList holds just the windowed children, in tab order; a new one comes last.
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(win);
}

void TWinControl::DelControl(TControl* AControl)
{
  FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  // Compares addresses only, so a child that was never in the tab list needs no cast and is simply
  // not found.
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
}

// ---------------------------------------------------------------------------
// The native view

QWidget* TWinControl::Handle()
{
  HandleNeeded();
  return Widget();
}

void TWinControl::HandleNeeded()
{
  if (HandleAllocated()) return;
  // Creating the parent's widget also creates those of its visible children, perhaps this one,
  // hence the second check. A hidden child is still missing then and is created here.
  if (Parent()) Parent()->HandleNeeded();
  if (!HandleAllocated()) CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& Params)
{
  Params.Caption = Caption();
  Params.Style = Parent() ? WS_CHILD : 0;
  Params.ExStyle = 0;
  if (BorderStyle() == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  Params.WndParent = Parent() ? Parent()->ChildWidgetParent() : nullptr;
}

void TWinControl::WSRegisterClass()
{
  // Runs at each widget creation, but registers only when the class has no factory yet, so one
  // registered earlier is kept.
  if (!LclWidgetFactoryRegistered(typeid(TWinControl)))
    LclRegisterWidgetFactory<TWinControl>(&NewPlainWidget);
}

void TWinControl::CreateWnd()
{
  // A request for the handle while the widget is being built would start a second one, as
  // HandleAllocated is still false until SetWidget; it throws instead. The scope guard clears the
  // flag even when the factory throws.
  if (FCreatingWnd) throw EInvalidOperation("The control's widget is being created");
  FCreatingWnd = true;
  const auto done = VtOnScopeExit([&] { FCreatingWnd = false; });
  WSRegisterClass();
  TCreateParams params;
  CreateParams(params);
  TLclWidgetFactory factory = LclFindWidgetFactory(*this);
  if (!factory) factory = &NewPlainWidget;
  QWidget* w = factory(*this, params);
  // Kept because CreateParams may be overridden to add an edge that FBorderStyle does not show;
  // FrameWidth reads it from here on.
  FCreatedExStyle = params.ExStyle;
  SetWidget(w);
  // State first, then children, visibility last, so the widget is complete before it can appear.
  PushStateToWidget();
  CreateChildWidgets();
  PushVisibleToWidget();
}

void TWinControl::CreateChildWidgets()
{
  for (TControl* child : std::vector<TControl*>(FControls)) child->CreateWidgetIfNeeded();
}

void TWinControl::CreateWidgetIfNeeded()
{
  // A child when its parent's widget exists; a window when it becomes visible.
  if (HandleAllocated() || !Visible()) return;
  if (!Parent() || Parent()->HandleAllocated()) CreateWnd();
}

void TWinControl::DestroyWnd()
{
  if (!HandleAllocated()) return;
  // Sent while the widget still exists, so a handler can use it one last time.
  Perform(LM_DESTROY);
  // Children give up their widgets first, because Qt deletes child widgets together with their
  // parent.
  for (TControl* child : std::vector<TControl*>(FControls)) child->DestroyWidget();
  TControl::DestroyWidget();
  FCreatedExStyle = 0;
}

void TWinControl::DestroyWidget() { DestroyWnd(); }

void TWinControl::RecreateWnd()
{
  if (!HandleAllocated()) return;
  const bool wasVisible = Widget()->isVisible();
  DestroyWnd();
  CreateWnd();
  // Only a parentless window is shown again here; a child gets its visibility from
  // PushVisibleToWidget in CreateWnd.
  if (wasVisible && !Parent()) Widget()->show();
}

void TWinControl::PushStateToWidget()
{
  TControl::PushStateToWidget();
  QWidget* w = Widget();
  if (!w) return;
  // StrongFocus takes focus by Tab and click, ClickFocus by click alone, so clearing TabStop still
  // leaves the control clickable into focus.
  if (ControlStyle().Contains(csNoFocus))
    w->setFocusPolicy(Qt::NoFocus);
  else
    w->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

int TWinControl::FrameWidth() const
{
  // Either source gives a frame: the border style counts even before a widget exists, the extended
  // style only once one was created with it.
  if (FBorderStyle != bsSingle && !(FCreatedExStyle & WS_EX_CLIENTEDGE)) return 0;
  return QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

TPoint TWinControl::ClientOffset() const
{
  const int frame = FrameWidth();
  return {frame, frame};
}

void TWinControl::ClientAreaChanged()
{
  // Pushed again although the children's own bounds are unchanged, since the area they are placed
  // in has changed.
  for (TControl* child : FControls) child->PushBoundsToWidget();
  ReAlign();
}

TRect TWinControl::GetClientRect() const
{
  const int frame = FrameWidth();
  // Starts at 0,0 in client coordinates: 200 wide with a frame of 2 gives 196, and a control
  // smaller than its frame gives 0. The border width is not taken off here but in
  // AdjustClientRect.
  return Rect(0, 0, std::max(0, Width() - 2 * frame), std::max(0, Height() - 2 * frame));
}

void TWinControl::SetBorderWidth(int Value)
{
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  ReAlign();
}

void TWinControl::SetBorderStyle(TBorderStyle Value)
{
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The extended style is fixed when the widget is created, so a new border needs a new widget;
  // without one this does nothing and only the layout below is renewed.
  RecreateWnd();
  ReAlign();
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY)
{
  if (DeltaX == 0 && DeltaY == 0) return;
  DisableAlign();
  const auto enable = VtOnScopeExit([&] { EnableAlign(); });
  // Positive deltas move children right and down; hidden and aligned children move too. Alignment
  // is held meanwhile, so requests made during the loop wait until every child has moved.
  for (TControl* child : std::vector<TControl*>(FControls))
    child->SetAlignedBounds(child->Left() + DeltaX, child->Top() + DeltaY, child->Width(), child->Height());
  if (QWidget* w = Widget()) w->update();
}

void TWinControl::BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight)
{
  TControl::BoundsChanged(OldLeft, OldTop, OldWidth, OldHeight);
  // A mere move needs no layout, as children are placed relative to the client area.
  if (OldWidth != Width() || OldHeight != Height()) DoAlign(nullptr);
}

// ---------------------------------------------------------------------------
// Focus

void TWinControl::SetFocus()
{
  // Creates the widget if need be, and those of its parents with it.
  HandleNeeded();
  if (QWidget* w = Widget()) w->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::CanFocus()
{
  if (ControlStyle().Contains(csNoFocus)) return false;
  // One hidden or disabled ancestor is enough to refuse, while csNoFocus is asked of this control
  // alone.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused()
{
  QWidget* w = Widget();
  return w && w->hasFocus();
}

void TWinControl::SetTabStop(bool Value)
{
  if (FTabStop == Value) return;
  FTabStop = Value;
  if (Widget()) PushStateToWidget();
}

// The order is not stored but is the position in the parent's FTabList, so moving one control
// renumbers its siblings.
int TWinControl::TabOrder() const
{
  if (!Parent()) return 0;
  const auto& list = Parent()->FTabList;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int Value)
{
  if (!Parent()) return;
  auto& list = Parent()->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Clamped after the control was taken out: among three controls the range is 0 to 2, and 99
  // means last. Moving A to 1 in A, B, C gives B, A, C.
  Value = std::clamp(Value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + Value, this);
}

void TWinControl::DoEnter()
{
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit()
{
  if (OnExit) OnExit(this);
}

// Returns a new interface object, or null for larIgnore and while there is no widget to describe;
// a role without a case stays Client.
QAccessibleInterface* TWinControl::CreateAccessibleObject()
{
  QAccessible::Role role = QAccessible::Client;
  switch (AccessibleRole()) {
    case larIgnore: return nullptr;
    case larButton: role = QAccessible::Button; break;
    case larGroup: role = QAccessible::Grouping; break;
    case larTabControl: role = QAccessible::PageTabList; break;
    case larToolBar: role = QAccessible::ToolBar; break;
  }
  return Widget() ? new QAccessibleWidget(Widget(), role) : nullptr;
}

// ---------------------------------------------------------------------------
// Keys

void TWinControl::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

// The key goes by reference, so what the handler writes into it travels back through WMChar to the
// message.
void TWinControl::KeyPress(char& Key)
{
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::UTF8KeyPress(std::string& UTF8Key)
{
  if (OnUTF8KeyPress) OnUTF8KeyPress(this, UTF8Key);
}

bool TWinControl::DialogChar(TLMKey& Message)
{
  // The first child that takes the character ends the search. A hidden or disabled child is passed
  // over with everything inside it, as windowed children recurse through this same method.
  for (TControl* child : std::vector<TControl*>(FControls))
    if (child->Visible() && child->Enabled() && child->DialogChar(Message)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Messages

void TWinControl::WndProc(TLMessage& M)
{
  // Repacks the message for a key handler. The code is cut to 16 bits, and copied back afterwards
  // so that a handler that changes or zeroes the key is seen by the sender.
  const auto key = [&](void (TWinControl::*Handler)(TLMKey&)) {
    TLMKey r{M.Msg, static_cast<std::uint16_t>(M.WParam), M.LParam, 0};
    (this->*Handler)(r);
    M.WParam = r.CharCode;
    M.Result = r.Result;
  };
  const auto focus = [&](void (TWinControl::*Handler)(TLMSetFocus&)) {
    TLMSetFocus r{M.Msg, reinterpret_cast<TWinControl*>(M.WParam), 0};
    (this->*Handler)(r);
    M.Result = r.Result;
  };
  const auto scroll = [&](void (TWinControl::*Handler)(TLMScroll&)) {
    // The low half is read unsigned, the high half signed, so a negative position survives:
    // 0xFFFF0004 gives 4 and -1.
    const auto bits = static_cast<std::uint32_t>(M.WParam);
    TLMScroll r{M.Msg, static_cast<int>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16),
        reinterpret_cast<TControl*>(M.LParam), 0};
    (this->*Handler)(r);
    M.Result = r.Result;
  };
  switch (M.Msg) {
    case CM_CONTROLCHANGE: {
      TCMControlChange r{M.Msg, reinterpret_cast<TControl*>(M.WParam), M.LParam != 0, 0};
      CMControlChange(r);
      M.Result = r.Result;
      break;
    }
    case CM_DIALOGCHAR: key(&TWinControl::CMDialogChar); break;
    case CM_ACTIVATE: CMActivate(M); break;
    case CM_DEACTIVATE: CMDeactivate(M); break;
    case WM_GETDLGCODE: WMGetDlgCode(M); break;
    case CN_KEYDOWN: key(&TWinControl::CNKeyDown); break;
    case CN_KEYUP: key(&TWinControl::CNKeyUp); break;
    case CN_CHAR: key(&TWinControl::CNChar); break;
    case CN_SYSKEYDOWN: key(&TWinControl::CNSysKeyDown); break;
    case WM_KEYDOWN: key(&TWinControl::WMKeyDown); break;
    case WM_KEYUP: key(&TWinControl::WMKeyUp); break;
    case WM_CHAR: key(&TWinControl::WMChar); break;
    case WM_SYSKEYDOWN: key(&TWinControl::WMSysKeyDown); break;
    case WM_SETFOCUS: focus(&TWinControl::WMSetFocus); break;
    case WM_KILLFOCUS: focus(&TWinControl::WMKillFocus); break;
    case WM_DESTROY: WMDestroy(M); break;
    case WM_HSCROLL: scroll(&TWinControl::WMHScroll); break;
    case WM_VSCROLL: scroll(&TWinControl::WMVScroll); break;
    case CM_STYLECHANGED: {
      // Handlers may free this control. The copied pointer keeps the flag readable after that, and
      // it is tested before any member is touched again.
      const auto alive = FAlive;
      TControl::WndProc(M);
      if (!*alive) break;
      // A snapshot with each child's own flag, since a handler may remove, move or free siblings
      // that are still to come.
      std::vector<std::pair<TControl*, std::shared_ptr<bool>>> children;
      children.reserve(FControls.size());
      for (TControl* child : FControls) children.emplace_back(child, child->FAlive);
      for (const auto& [child, childAlive] : children) {
        if (!*alive) break;
        // The flag is tested before child->Parent(), which must not be called on a freed child;
        // one that has moved to another parent is skipped.
        if (*childAlive && child->Parent() == this) child->Perform(M.Msg, M.WParam, M.LParam);
      }
      break;
    }
    default: TControl::WndProc(M); break;
  }
}

void TWinControl::CMControlChange(TCMControlChange& /*Message*/) {}

void TWinControl::CMDialogChar(TLMKey& Message)
{
  // Result stays 0 when no child took the character.
  if (DialogChar(Message)) Message.Result = 1;
}

// WndProc does not hand these messages on to TControl::WndProc, so with an empty body they have no
// further effect.
void TWinControl::CMActivate(TLMessage& /*Message*/) {}
void TWinControl::CMDeactivate(TLMessage& /*Message*/) {}
void TWinControl::WMGetDlgCode(TLMGetDlgCode& /*Message*/) {}
void TWinControl::CNKeyDown(TLMKey& /*Message*/) {}
void TWinControl::CNKeyUp(TLMKey& /*Message*/) {}
void TWinControl::CNChar(TLMKey& /*Message*/) {}
void TWinControl::CNSysKeyDown(TLMKey& /*Message*/) {}

void TWinControl::WMKeyDown(TLMKey& Message)
{
  // The message carries no modifiers, so they are read from Qt at the time of handling.
  KeyDown(Message.CharCode, LclShiftState(QGuiApplication::keyboardModifiers(), {}));
}

void TWinControl::WMKeyUp(TLMKey& Message)
{
  KeyUp(Message.CharCode, LclShiftState(QGuiApplication::keyboardModifiers(), {}));
}

void TWinControl::WMChar(TLMKey& Message)
{
  // A char holds one ASCII character; larger codes skip KeyPress and keep their value.
  if (Message.CharCode < 0x80) {
    char c = static_cast<char>(Message.CharCode);
    KeyPress(c);
    // Goes through unsigned char so that a byte above 0x7F is not sign-extended: 0xE9 stays 0xE9
    // rather than 0xFFE9.
    Message.CharCode = static_cast<unsigned char>(c);
  }
}

// System keys reach the same KeyDown and OnKeyDown as ordinary ones.
void TWinControl::WMSysKeyDown(TLMKey& Message) { WMKeyDown(Message); }
void TWinControl::WMSetFocus(TLMSetFocus& /*Message*/) {}
void TWinControl::WMKillFocus(TLMKillFocus& /*Message*/) {}
void TWinControl::WMDestroy(TLMDestroy& /*Message*/) {}
void TWinControl::WMHScroll(TLMScroll& /*Message*/) {}
void TWinControl::WMVScroll(TLMScroll& /*Message*/) {}

// ---------------------------------------------------------------------------
// Drawn controls

QWidget* LclNewDrawnWidget(TWinControl& Control, const TCreateParams& Params)
{
  auto* w = new TLclWidget(Control, Params.WndParent, LclWindowFlags(Params));
  // Tells Qt not to clear the background first, so it is set only for controls that declare they
  // cover their whole area; otherwise old pixels would remain.
  w->setAttribute(Qt::WA_OpaquePaintEvent, Control.ControlStyle().Contains(csOpaque));
  return w;
}

namespace {
// Shared by both drawn classes. The canvas holds the painter only while Paint runs: the guard
// unbinds it even if Paint throws, so no pointer outlives the paint event.
void PaintThroughCanvas(TControl& Control, TCanvas& Canvas, QPainter& Painter, void (*Paint)(TControl&))
{
  Canvas.SetFont(&Control.Font());
  LclBindCanvas(Canvas, &Painter);
  const auto unbind = VtOnScopeExit([&] { LclBindCanvas(Canvas, nullptr); });
  Paint(Control);
}
}  // namespace

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(LclNewControlCanvas()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  // Registered under its own type, beside the plain factory that the inherited call registers for
  // TWinControl.
  if (!LclWidgetFactoryRegistered(typeid(TCustomControl)))
    LclRegisterWidgetFactory<TCustomControl>(&LclNewDrawnWidget);
}

void TCustomControl::Paint()
{
  if (OnPaint) OnPaint(this);
}

void TCustomControl::PaintWidget(QPainter& Painter)
{
  // The lambda captures nothing, so it converts to a plain function pointer; the cast holds
  // because the control passed in is this one.
  PaintThroughCanvas(*this, *FCanvas, Painter, [](TControl& C) { static_cast<TCustomControl&>(C).Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(LclNewControlCanvas()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint()
{
  if (OnPaint) OnPaint(this);
}

void TGraphicControl::PaintWidget(QPainter& Painter)
{
  PaintThroughCanvas(*this, *FCanvas, Painter, [](TControl& C) { static_cast<TGraphicControl&>(C).Paint(); });
}
