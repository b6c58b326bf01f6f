/*
 * Keeps the state of a control, such as bounds, colour, font and caption, and mirrors it to a Qt
 * widget whenever one exists. Many setters store the value, push it to the widget and then
 * announce it through Perform, which runs WndProc at once; WndProc unpacks the message into a
 * typed record and calls a handler, which may end in one of the On... events. Font, colour and
 * hint settings pass from a parent to those children whose matching FParent... flag is set. Event
 * handlers may free the control, so code that must go on after such a call copies FAlive first and
 * tests it afterwards.
 */
#include "LclControls.h"

#include "LclActions.h"
#include "LclClasses.h"
#include "LclControlsFont.h"
#include "LclCursors.h"
#include "LclMenus.h"
#include "LclWidgets.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cctype>

bool ChangeScaleScalesFonts = false;

namespace {
// One set of hooks serves all controls. Each entry is tested before it is called, so with an empty
// hook BeginDrag and EndDrag do nothing and Dragging returns false.
TLclDragHooks GDragHooks;

QColor ToQColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  // Red is in the low byte, then green, then blue: an rgb of 0xFF8000 gives red 0, green 128 and
  // blue 255.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
}  // namespace

void LclSetDragHooks(const TLclDragHooks& Hooks) { GDragHooks = Hooks; }

// ---------------------------------------------------------------------------
// TControlBorderSpacing, TSizeConstraints

void TControlBorderSpacing::Changed(int& Field, int Value)
{
  // Setting the same value again stops here, so it asks for no new layout.
  if (Field == Value) return;
  Field = Value;
  FControl->RequestAlign();
}

void TControlBorderSpacing::SetLeft(int Value) { Changed(FLeft, Value); }
void TControlBorderSpacing::SetTop(int Value) { Changed(FTop, Value); }
void TControlBorderSpacing::SetRight(int Value) { Changed(FRight, Value); }
void TControlBorderSpacing::SetBottom(int Value) { Changed(FBottom, Value); }
void TControlBorderSpacing::SetAround(int Value) { Changed(FAround, Value); }

// Takes the control together with its outer spacing. With a width of 100, Around 5, Left 3 and
// Right 0 the result is 100 + 8 + 5 = 113.
int TControlBorderSpacing::ControlWidth() const { return FControl->Width() + GetSpace(akLeft) + GetSpace(akRight); }
int TControlBorderSpacing::ControlHeight() const { return FControl->Height() + GetSpace(akTop) + GetSpace(akBottom); }

// Around is added to the spacing of the side; it does not replace it or act as a minimum.
int TControlBorderSpacing::GetSpace(TAnchorKind Kind) const
{
  switch (Kind) {
    case akLeft: return FAround + FLeft;
    case akTop: return FAround + FTop;
    case akRight: return FAround + FRight;
    case akBottom: return FAround + FBottom;
  }
  return 0;
}

void TSizeConstraints::Changed(int& Field, int Value)
{
  if (Field == Value) return;
  // The field must be stored before SetBounds runs, because ChangeBounds clamps against the stored
  // limits.
  Field = Value;
  // Apply the new limits to the current size.
  FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
  // SetBounds asks for a layout only if the bounds really changed. This call covers the case where
  // the current size already fits the new limit.
  FControl->RequestAlign();
}

void TSizeConstraints::SetMinWidth(int Value) { Changed(FMinWidth, Value); }
void TSizeConstraints::SetMaxWidth(int Value) { Changed(FMaxWidth, Value); }
void TSizeConstraints::SetMinHeight(int Value) { Changed(FMinHeight, Value); }
void TSizeConstraints::SetMaxHeight(int Value) { Changed(FMaxHeight, Value); }

// A maximum of 0 or less means no upper limit. The minimum is applied last and so wins a conflict:
// with a minimum of 200 and a maximum of 100, the result is 200 for any input.
int TSizeConstraints::ClampWidth(int Width) const
{
  if (FMaxWidth > 0 && Width > FMaxWidth) Width = FMaxWidth;
  return std::max(Width, FMinWidth);
}

// Follows the same rules as ClampWidth, including the minimum winning over a smaller maximum.
int TSizeConstraints::ClampHeight(int Height) const
{
  if (FMaxHeight > 0 && Height > FMaxHeight) Height = FMaxHeight;
  return std::max(Height, FMinHeight);
}

// ---------------------------------------------------------------------------
// TControl: life and placement

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner),
      FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks},
      FBorderSpacing(std::make_unique<TControlBorderSpacing>(this)),
      FConstraints(std::make_unique<TSizeConstraints>(this)),
      FFont(LclNewControlFont()),
      FAlive(std::make_shared<bool>(true))
{
  // Changes made directly on the font object also arrive in FontChangeHandler, so they reach the
  // widget and the children without a call to SetFont.
  LclSetFontChangeHandler(*FFont, VtMethod<&TControl::FontChangeHandler>(this));
}

TControl::~TControl()
{
  *FAlive = false;
  // FAlive is already false here, so queued messages and callers further up the stack that test it
  // leave the object alone during the teardown. The action, the parent and the widget are then
  // released in that order.
  SetAction(nullptr);
  if (FParent) FParent->RemoveControl(this);
  DestroyWidget();
}

void TControl::SetParent(TWinControl* NewParent)
{
  // FParent is not assigned in this method; leaving the old parent and joining the new one is left
  // to RemoveControl and InsertControl. Passing null just takes the control out of its parent.
  if (NewParent == FParent) return;
  if (NewParent == this) throw EInvalidOperation("A control cannot be its own parent");
  if (FParent) FParent->RemoveControl(this);
  if (NewParent) NewParent->InsertControl(this);
}

// ---------------------------------------------------------------------------
// Bounds

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
  // The entry for explicit placement: it also updates the base bounds and asks the layout to run
  // if something changed.
  ChangeBounds(ALeft, ATop, AWidth, AHeight, false);
}

void TControl::SetAlignedBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
  // The entry for the layout code. It skips the base bounds and the align request, so placing a
  // control during a layout does not ask for another one.
  ChangeBounds(ALeft, ATop, AWidth, AHeight, true);
}

void TControl::ChangeBounds(int ALeft, int ATop, int AWidth, int AHeight, bool FromAlign)
{
  // Clamping comes before the comparison, so a request that ends at the current size counts as no
  // change. With a maximum width of 100 and a current width of 100, asking for 150 leaves the
  // width as it is. Negative sizes become 0.
  AWidth = std::max(0, FConstraints->ClampWidth(AWidth));
  AHeight = std::max(0, FConstraints->ClampHeight(AHeight));
  const bool same = ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight;
  if (!same) {
    const int oldLeft = FLeft, oldTop = FTop, oldWidth = FWidth, oldHeight = FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    PushBoundsToWidget();
    // This must be a copy of the shared pointer. If a handler called from BoundsChanged frees the
    // control, the FAlive member is gone, but the copy can still be read.
    const auto alive = FAlive;
    BoundsChanged(oldLeft, oldTop, oldWidth, oldHeight);
    if (!*alive) return;
  }
  if (!FromAlign) {
    // Runs even when the bounds stayed the same, unlike the align request below it.
    UpdateBaseBounds(true, false, false);
    if (!same) RequestAlign();
  }
}

void TControl::BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight)
{
  const auto alive = FAlive;
  if (Widget()) {
    // The record lives on this stack frame and travels as an address in LParam. That works because
    // Perform returns only after the message is handled; a handler must not keep the pointer.
    TWindowPos pos{FLeft, FTop, FWidth, FHeight, OldWidth, OldHeight};
    Perform(LM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (!*alive) return;
  }
  (void)OldLeft;
  (void)OldTop;
  // Only a change of size leads to Resize; a pure move does not. This also happens without a
  // widget, whereas the message above needs one.
  if (OldWidth != FWidth || OldHeight != FHeight) Resize();
}

TRect TControl::GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }

// Adds the present difference between outer and client width to the request. With a width of 200
// and a client width of 180, asking for 150 sets the width to 150 + 200 - 180 = 170.
void TControl::SetClientWidth(int Value) { SetWidth(Value + FWidth - ClientWidth()); }
void TControl::SetClientHeight(int Value) { SetHeight(Value + FHeight - ClientHeight()); }

TPoint TControl::ClientOrigin() const
{
  // With a widget, Qt supplies the screen position, and for a window control the offset of its
  // client area is included.
  if (QWidget* w = Widget()) {
    const auto* win = dynamic_cast<const TWinControl*>(this);
    const TPoint offset = win ? win->ClientOffset() : TPoint{};
    const QPoint p = w->mapToGlobal(QPoint(offset.X, offset.Y));
    return {p.x(), p.y()};
  }
  // Without a widget the position is built up through the parents: a parent origin of (100, 50)
  // and a control at (10, 20) give (110, 70). A control with neither widget nor parent uses its
  // own Left and Top as screen coordinates.
  if (FParent) {
    TPoint p = FParent->ClientOrigin();
    return {p.X + FLeft, p.Y + FTop};
  }
  return {FLeft, FTop};
}

TPoint TControl::ClientToScreen(TPoint P) const
{
  const TPoint o = ClientOrigin();
  return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const
{
  const TPoint o = ClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

// ---------------------------------------------------------------------------
// State

void TControl::SetVisible(bool Value)
{
  if (FVisible == Value) return;
  FVisible = Value;
  const auto alive = FAlive;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
  if (!*alive) return;
  // The widget has to exist before the next line, since PushVisibleToWidget does nothing without
  // one.
  CreateWidgetIfNeeded();
  PushVisibleToWidget();
  RequestAlign();
}

void TControl::Show()
{
  SetVisible(true);
  // A control without a parent is skipped by CreateWidgetIfNeeded, so a top-level window has to
  // ask for its handle here.
  if (auto* win = dynamic_cast<TWinControl*>(this); win && !FParent) win->HandleNeeded();
  // Needed although SetVisible pushes too: SetVisible returns early when FVisible is already true,
  // and a widget just made by HandleNeeded may still be hidden.
  PushVisibleToWidget();
}

bool TControl::IsVisible() const
{
  // Every control up to the root must be marked visible, and the control's own widget must be
  // shown as well. A control that has no widget yet therefore reports false.
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return Widget() && Widget()->isVisible();
}

void TControl::SetEnabled(bool Value)
{
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (QWidget* w = Widget()) w->setEnabled(Value);
  Perform(CM_ENABLEDCHANGED);
}

bool TControl::IsEnabled() const
{
  // FEnabled holds only the control's own setting, so one disabled ancestor is enough to make the
  // result false.
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::SetCaption(const std::string& Value)
{
  if (FCaption == Value) return;
  FCaption = Value;
  // Only a top-level widget has its title set here. For other controls the new text takes effect
  // through TextChanged and CM_TEXTCHANGED.
  if (QWidget* w = Widget(); w && w->isWindow()) w->setWindowTitle(QString::fromStdString(Value));
  const auto alive = FAlive;
  TextChanged();
  if (*alive) Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor Value)
{
  // An equal colour still goes on while FParentColor is set, because an explicit colour has to end
  // the inheritance even if it matches the parent's.
  if (FColor == Value && !FParentColor) return;
  const bool changed = FColor != Value;
  FColor = Value;
  FParentColor = false;
  PushColorToWidget();
  if (changed) Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value)
{
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Turning the flag on fetches the parent's colour right away through CMParentColorChanged.
  // Turning it off leaves the current colour in place.
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

// Assigns into the existing font object and does not replace it, so the change handler attached in
// the constructor stays connected.
void TControl::SetFont(const TFont& Value) { LclAssignFont(*FFont, Value); }

void TControl::FontChangeHandler(void* /*Sender*/)
{
  // A font change from any source other than CMParentFontChanged counts as an explicit choice and
  // stops the control from following its parent.
  if (!FAssigningParentFont) FParentFont = false;
  FontChanged();
}

void TControl::FontChanged()
{
  if (QWidget* w = Widget()) w->setFont(LclQFont(*FFont));
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value)
{
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetShowHint(bool Value)
{
  // An explicit value ends the inheritance. There is no early return for an equal value, so the
  // children are updated again too.
  FParentShowHint = false;
  ShowHintChanged(Value);
}

void TControl::ShowHintChanged(bool Value)
{
  FShowHint = Value;
  // Goes down recursively, but only through children that follow their parent. A child with its
  // own setting is left out together with everything below it.
  if (auto* win = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < win->ControlCount(); ++i)
      if (TControl* child = win->Controls(i); child->FParentShowHint) child->ShowHintChanged(Value);
}

void TControl::SetParentShowHint(bool Value)
{
  FParentShowHint = Value;
  if (Value && FParent) ShowHintChanged(FParent->ShowHint());
}

void TControl::SetCursor(TCursor Value)
{
  if (FCursor == Value) return;
  FCursor = Value;
  if (QWidget* w = Widget()) LclCursorRegistry().Apply(*w, Value);
}

// Finds the nearest menu on the way up: a control without its own menu uses its parent's, and the
// result is null if no ancestor has one.
TPopupMenu* TControl::GetPopupMenu()
{
  if (FPopupMenu) return FPopupMenu;
  return FParent ? FParent->GetPopupMenu() : nullptr;
}

void TControl::SetPopupMenu(TPopupMenu* Value)
{
  if (Value == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  // The free notification makes Notification clear FPopupMenu when the menu goes away, so the
  // pointer does not dangle. The registration with the previous menu is dropped first.
  if (Value) Value->FreeNotification(this);
}

void TControl::SetAction(TBasicAction* Value)
{
  if (Value == FAction) return;
  if (FAction) FAction->RemoveFreeNotification(this);
  if (!Value) {
    FActionLink.reset();
    FAction = nullptr;
    return;
  }
  // The link is created once and kept when one action replaces another. A class can supply its own
  // link through GetActionLinkClass; a null result selects the plain TActionLink.
  if (!FActionLink) {
    const TControlActionLinkClass make = GetActionLinkClass();
    FActionLink = make ? make(this) : std::make_unique<TActionLink>(this);
    FActionLink->OnChange = VtMethod<&TControl::ActionChangeHandler>(this);
  }
  FActionLink->SetAction(Value);
  FAction = Value;
  Value->FreeNotification(this);
  // Passing true for CheckDefaults keeps property values that were set on the control before the
  // action was assigned.
  ActionChange(Value, true);
}

TControl::TControlActionLinkClass TControl::GetActionLinkClass() { return nullptr; }

void TControl::ActionChange(void* Sender, bool CheckDefaults)
{
  // A void pointer carries no type, so Sender must have been a TBasicAction pointer when it was
  // passed in. Actions that are not a TCustomAction have nothing to copy and are ignored.
  auto* action = dynamic_cast<TCustomAction*>(static_cast<TBasicAction*>(Sender));
  if (!action) return;
  // With CheckDefaults only properties still at their defaults are taken over: a caption "Save"
  // stays, an empty one is filled, and a control already disabled or hidden stays so. Without it
  // all four values are overwritten.
  if (!CheckDefaults || FCaption.empty()) SetCaption(action->Caption());
  if (!CheckDefaults || FEnabled) SetEnabled(action->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(action->Hint());
  if (!CheckDefaults || FVisible) SetVisible(action->Visible());
}

void TControl::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  // Clears the fields directly and not through SetAction(nullptr), which would call
  // RemoveFreeNotification on the component that is just being removed.
  if (Operation == opRemove && AComponent == FAction && FAction) {
    FActionLink.reset();
    FAction = nullptr;
  }
  if (Operation == opRemove && FPopupMenu && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetAccessibleName(const std::string& Value)
{
  FAccessibleName = Value;
  if (QWidget* w = Widget()) w->setAccessibleName(QString::fromStdString(Value));
}

void TControl::SetAccessibleDescription(const std::string& Value)
{
  FAccessibleDescription = Value;
  if (QWidget* w = Widget()) w->setAccessibleDescription(QString::fromStdString(Value));
}

// ---------------------------------------------------------------------------
// The widget

QWidget* TControl::Widget() const { return FWidget.data(); }

void TControl::SetWidget(QWidget* Value)
{
  FWidget = Value;
  // Also runs with null, when DestroyWidget detaches the old widget.
  LclBridgeAttach(*this, Value);
}

void TControl::PushBoundsToWidget()
{
  QWidget* w = Widget();
  if (!w) return;
  // Control coordinates are shifted to those of the parent's widget. With an offset of (0, 20), a
  // control at (10, 5) is placed at (10, 25).
  const TPoint offset = FParent ? FParent->ChildWidgetOffset() : TPoint{};
  w->setGeometry(FLeft + offset.X, FTop + offset.Y, FWidth, FHeight);
}

void TControl::PushVisibleToWidget()
{
  if (QWidget* w = Widget()) w->setVisible(FVisible);
}

// Brings a new widget up to date with everything set on the control before the widget existed.
// Visibility is left out on purpose, so that the caller can show the widget after its state is
// complete.
void TControl::PushStateToWidget()
{
  QWidget* w = Widget();
  if (!w) return;
  PushBoundsToWidget();
  w->setEnabled(FEnabled);
  w->setFont(LclQFont(*FFont));
  // Cursor and accessible texts are applied only if they were set, which keeps the widget's own
  // defaults otherwise.
  if (FCursor != crDefault) LclCursorRegistry().Apply(*w, FCursor);
  if (!FAccessibleName.empty()) w->setAccessibleName(QString::fromStdString(FAccessibleName));
  if (!FAccessibleDescription.empty()) w->setAccessibleDescription(QString::fromStdString(FAccessibleDescription));
  PushColorToWidget();
  if (w->isWindow()) w->setWindowTitle(QString::fromStdString(FCaption));
}

TColor TControl::WidgetColor() const
{
  TColor color = FColor;
  // Climbs as long as each control in turn follows its parent. If this control and its parent both
  // inherit and the grandparent is red with its own setting, the result is red, whatever FColor
  // holds here.
  for (const TControl* c = this; FParentColor && c->FParentColor && c->FParent; c = c->FParent) color = c->FParent->FColor;
  return color;
}

void TControl::PushColorToWidget()
{
  QWidget* w = Widget();
  if (!w) return;
  const TColor color = WidgetColor();
  if (color != clDefault && color != clNone) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
  } else {
    // With clDefault or clNone the widget does not fill its background. This also undoes the
    // filling switched on by an earlier colour.
    w->setAutoFillBackground(false);
  }
}

void TControl::CreateWidgetIfNeeded()
{
  // A graphic control gets its light widget once its parent's widget exists.
  if (Widget() || !FParent || !FParent->HandleAllocated()) return;
  auto* w = new TLclWidget(*this, FParent->ChildWidgetParent());
  // These widgets must not take the keyboard focus from the window controls.
  w->setFocusPolicy(Qt::NoFocus);
  SetWidget(w);
  PushStateToWidget();
  // Comes after PushStateToWidget so that the widget first appears with its final position, font
  // and colour.
  PushVisibleToWidget();
}

void TControl::DestroyWidget()
{
  QWidget* w = Widget();
  if (!w) return;
  // Detached before the deletion, so Widget() already returns null for code that runs while the
  // widget is being destroyed.
  SetWidget(nullptr);
  LclDeleteWidget(w);
}

void TControl::PaintWidget(QPainter& /*Painter*/) {}

// ---------------------------------------------------------------------------
// Painting

void TControl::Invalidate()
{
  // Only schedules a paint, and Qt may merge several requests into one. Repaint and Update paint
  // before they return.
  if (QWidget* w = Widget()) w->update();
}

void TControl::Repaint()
{
  if (QWidget* w = Widget()) w->repaint();
}

void TControl::Update()
{
  if (QWidget* w = Widget()) w->repaint();
}

// ---------------------------------------------------------------------------
// Input

void TControl::Click()
{
  // An OnClick handler takes precedence; the linked action is executed only if there is none. A
  // handler that wants the action as well must execute it itself.
  if (OnClick)
    OnClick(this);
  else if (FActionLink)
    FActionLink->Execute(this);
}

void TControl::DblClick()
{
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseEnter()
{
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave()
{
  if (OnMouseLeave) OnMouseLeave(this);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  // True makes WMMouseWheel set the message result to 1, which marks the wheel step as used.
  // Without a handler the result is false.
  return handled;
}

bool TControl::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  bool handled = false;
  if (OnMouseWheelHorz) OnMouseWheelHorz(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled)
{
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

bool TControl::DialogChar(TLMKey& /*Message*/) { return false; }

void TControl::Resize() { DoOnResize(); }

void TControl::DoOnResize()
{
  if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------------------
// Dragging

void TControl::BeginDrag(bool Immediate, int Threshold)
{
  if (GDragHooks.BeginDrag) GDragHooks.BeginDrag(this, Immediate, Threshold);
}

void TControl::EndDrag(bool Drop)
{
  if (GDragHooks.EndDrag) GDragHooks.EndDrag(this, Drop);
}

bool TControl::Dragging() const { return GDragHooks.Dragging && GDragHooks.Dragging(this); }

void TControl::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept)
{
  // Having a handler counts as accepting, and the handler can set Accept to false to refuse.
  // Without a handler each drag is refused.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(void* Source, int X, int Y)
{
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(void* Target, int X, int Y)
{
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::DoDragMsg(TCMDrag& DragMsg)
{
  if (!DragMsg.DragRec) return;
  // The drag record holds screen coordinates, while the drag events expect client coordinates.
  const TPoint p = ScreenToClient(DragMsg.DragRec->Pos);
  // A dragged control is the Source handlers compare with; other drag
  // objects are their own.
  TDragObject* object = DragMsg.DragRec->Source;
  auto* controlObject = dynamic_cast<TDragControlObject*>(object);
  void* source = controlObject ? static_cast<void*>(controlObject->Control()) : static_cast<void*>(object);
  switch (DragMsg.DragMessage) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = false;
      const TDragState state = DragMsg.DragMessage == dmDragEnter   ? dsDragEnter
                               : DragMsg.DragMessage == dmDragLeave ? dsDragLeave
                                                                    : dsDragMove;
      DragOver(source, p.X, p.Y, state, accept);
      // The result is how the sender of an enter, leave or move message learns whether a drop is
      // accepted. Drop and cancel leave it unchanged.
      DragMsg.Result = accept ? 1 : 0;
      break;
    }
    case dmDragDrop:
      DragDrop(source, p.X, p.Y);
      break;
    case dmDragCancel:
      break;
  }
}

// ---------------------------------------------------------------------------
// Messages

LRESULT TControl::Perform(unsigned Msg, WPARAM WParam, LPARAM LParam)
{
  // The record is local to this call, so its result can still be returned if handling the message
  // freed the control.
  TLMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::PostMessage(unsigned Msg, WPARAM WParam, LPARAM LParam)
{
  // The queued call holds only a weak reference, so it does not prolong the life of the flag, and
  // it can tell later whether the control still exists.
  std::weak_ptr<bool> alive = FAlive;
  // The message is handled in a later pass of the event loop, so LParam must not point to data on
  // the caller's stack.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive, Msg, WParam, LParam] {
        const auto guard = alive.lock();
        // The lock fails once the control is gone, and the flag is false while the destructor is
        // still running. Either way the message is dropped.
        if (!guard || !*guard) return;
        LclDispatch(this, [&] { Perform(Msg, WParam, LParam); });
      },
      Qt::QueuedConnection);
}

TShiftState TControl::KeysToShiftState(unsigned Keys)
{
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_ALT) s.Include(ssAlt);
  if (Keys & MK_META) s.Include(ssMeta);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  if (Keys & MK_DOUBLECLICK) s.Include(ssDouble);
  return s;
}

namespace {
TLMMouse MouseRecord(const TLMessage& M)
{
  const TPoint p = LclLParamToPoint(M.LParam);
  return {M.Msg, static_cast<unsigned>(M.WParam), p.X, p.Y, 0};
}

TLMMouseWheel WheelRecord(const TLMessage& M)
{
  // The high 16 bits hold the wheel delta as a signed number and the low 16 bits hold the key
  // flags. For 0xFF880000 the high word 0xFF88 becomes -120 and no key is set.
  const auto bits = static_cast<std::uint32_t>(M.WParam);
  const TPoint p = LclLParamToPoint(M.LParam);
  TLMMouseWheel w{M.Msg, static_cast<std::int16_t>(bits >> 16), {}, p.X, p.Y, 0};
  const unsigned keys = bits & 0xFFFF;
  if (keys & MK_SHIFT) w.State.Include(ssShift);
  if (keys & MK_CONTROL) w.State.Include(ssCtrl);
  if (keys & MK_ALT) w.State.Include(ssAlt);
  if (keys & MK_META) w.State.Include(ssMeta);
  if (keys & MK_LBUTTON) w.State.Include(ssLeft);
  if (keys & MK_RBUTTON) w.State.Include(ssRight);
  if (keys & MK_MBUTTON) w.State.Include(ssMiddle);
  return w;
}
}  // namespace

void TControl::WndProc(TLMessage& M)
{
  // The handler works on a typed copy of the message, so its result has to be copied back into M.
  // Nothing here touches the control after the handler returns, since the handler may have freed
  // it.
  const auto mouse = [&](void (TControl::*Handler)(TLMMouse&)) {
    TLMMouse r = MouseRecord(M);
    (this->*Handler)(r);
    M.Result = r.Result;
  };
  const auto wheel = [&](void (TControl::*Handler)(TLMMouseWheel&)) {
    TLMMouseWheel r = WheelRecord(M);
    (this->*Handler)(r);
    M.Result = r.Result;
  };
  switch (M.Msg) {
    case CM_FONTCHANGED: CMFontChanged(M); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(M); break;
    case CM_TEXTCHANGED: CMTextChanged(M); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(M); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(M); break;
    case CM_COLORCHANGED: CMColorChanged(M); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(M); break;
    case CM_MOUSEENTER: CMMouseEnter(M); break;
    case CM_MOUSELEAVE: CMMouseLeave(M); break;
    case CM_BUTTONPRESSED: CMButtonPressed(M); break;
    case CM_STYLECHANGED: CMStyleChanged(M); break;
    case CM_HINTSHOW: {
      // LParam is trusted to be a THintInfo pointer; the message number is the only sign of its
      // type. The same holds for the pointers in CM_CANCELMODE, CM_DRAG and WM_WINDOWPOSCHANGED.
      TCMHintShow r{M.Msg, reinterpret_cast<THintInfo*>(M.LParam), 0};
      CMHintShow(r);
      M.Result = r.Result;
      break;
    }
    case CM_CANCELMODE: {
      TCMCancelMode r{M.Msg, reinterpret_cast<TControl*>(M.WParam), 0};
      CMCancelMode(r);
      M.Result = r.Result;
      break;
    }
    case CM_DRAG: {
      TCMDrag r{M.Msg, static_cast<TDragMessage>(M.WParam), reinterpret_cast<TDragRec*>(M.LParam), 0};
      CMDrag(r);
      M.Result = r.Result;
      break;
    }
    case WM_CANCELMODE: WMCancelMode(M); break;
    case WM_LBUTTONDOWN: mouse(&TControl::WMLButtonDown); break;
    case WM_RBUTTONDOWN: mouse(&TControl::WMRButtonDown); break;
    case WM_MBUTTONDOWN: mouse(&TControl::WMMButtonDown); break;
    case WM_LBUTTONDBLCLK: mouse(&TControl::WMLButtonDblClk); break;
    case WM_RBUTTONDBLCLK: mouse(&TControl::WMRButtonDblClk); break;
    case WM_MBUTTONDBLCLK: mouse(&TControl::WMMButtonDblClk); break;
    case WM_LBUTTONUP: mouse(&TControl::WMLButtonUp); break;
    case WM_RBUTTONUP: mouse(&TControl::WMRButtonUp); break;
    case WM_MBUTTONUP: mouse(&TControl::WMMButtonUp); break;
    case WM_MOUSEMOVE: mouse(&TControl::WMMouseMove); break;
    case WM_CONTEXTMENU: mouse(&TControl::WMContextMenu); break;
    case WM_MOUSEWHEEL: wheel(&TControl::WMMouseWheel); break;
    case WM_MOUSEHWHEEL: wheel(&TControl::WMMouseHWheel); break;
    case WM_WINDOWPOSCHANGED: {
      TLMWindowPosChanged r{M.Msg, reinterpret_cast<TWindowPos*>(M.LParam), 0};
      WMWindowPosChanged(r);
      M.Result = r.Result;
      break;
    }
    case WM_ERASEBKGND: WMEraseBkgnd(M); break;
    // A message without a case here ends with result 0, unless a handler further down sets one.
    default: DefaultHandler(M); break;
  }
}

void TControl::DefaultHandler(TLMessage& /*Message*/) {}

void TControl::CMFontChanged(TLMessage& /*Message*/)
{
  Invalidate();
  // Children that follow this font take it over.
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) {
      TControl* child = win->Controls(i);
      // The child assigns the font to itself, which raises its own CM_FONTCHANGED. In this way the
      // change travels down the tree level by level until it meets a control with its own font.
      if (child->FParentFont) child->Perform(CM_PARENTFONTCHANGED);
    }
  }
}

void TControl::CMParentFontChanged(TLMessage& /*Message*/)
{
  if (!FParentFont || !FParent) return;
  // Tells FontChangeHandler that this change comes from the parent. Without the flag the
  // assignment would clear FParentFont, and the control would follow its parent only once.
  FAssigningParentFont = true;
  const auto done = VtOnScopeExit([&] { FAssigningParentFont = false; });
  LclAssignFont(*FFont, FParent->Font());
}

void TControl::CMTextChanged(TLMessage& /*Message*/) { Invalidate(); }
void TControl::CMEnabledChanged(TLMessage& /*Message*/) { Invalidate(); }
void TControl::CMVisibleChanged(TLMessage& /*Message*/) {}

void TControl::CMColorChanged(TLMessage& /*Message*/)
{
  Invalidate();
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) {
      TControl* child = win->Controls(i);
      if (child->FParentColor) child->Perform(CM_PARENTCOLORCHANGED);
    }
  }
}

void TControl::CMParentColorChanged(TLMessage& /*Message*/)
{
  if (!FParentColor || !FParent) return;
  // Writes the field directly, because SetColor would clear FParentColor and end the inheritance.
  FColor = FParent->Color();
  PushColorToWidget();
  Invalidate();
}

void TControl::CMMouseEnter(TLMessage& /*Message*/) { MouseEnter(); }
void TControl::CMMouseLeave(TLMessage& /*Message*/) { MouseLeave(); }
void TControl::CMHintShow(TCMHintShow& /*Message*/) {}
void TControl::CMCancelMode(TCMCancelMode& /*Message*/) {}
void TControl::CMButtonPressed(TLMessage& /*Message*/) {}
void TControl::CMStyleChanged(TLMessage& /*Message*/) { Invalidate(); }
void TControl::CMDrag(TCMDrag& Message) { DoDragMsg(Message); }
// Forgets a press that is still open, so the next button release does not produce a click.
void TControl::WMCancelMode(TLMessage& /*Message*/) { FClickPending = false; }

void TControl::DoMouseDownMsg(TLMMouse& Message, TMouseButton Button, bool Double)
{
  TShiftState shift = KeysToShiftState(Message.Keys);
  // ssDouble is kept only when the message is a double click; a plain press drops it even if the
  // key flags contain it.
  if (!Double) shift.Exclude(ssDouble);
  MouseDown(Button, shift, Message.XPos, Message.YPos);
}

void TControl::DoMouseUpMsg(TLMMouse& Message, TMouseButton Button)
{
  TShiftState shift = KeysToShiftState(Message.Keys);
  shift.Exclude(ssDouble);
  MouseUp(Button, shift, Message.XPos, Message.YPos);
}

void TControl::WMLButtonDown(TLMMouse& Message)
{
  // The press only arms the click. Click itself follows in WMLButtonUp, and only for controls that
  // have csClickEvents.
  FClickPending = FControlStyle.Contains(csClickEvents);
  DoMouseDownMsg(Message, mbLeft, false);
}

void TControl::WMRButtonDown(TLMMouse& Message) { DoMouseDownMsg(Message, mbRight, false); }
void TControl::WMMButtonDown(TLMMouse& Message) { DoMouseDownMsg(Message, mbMiddle, false); }

void TControl::WMLButtonDblClk(TLMMouse& Message)
{
  // Without csDoubleClicks the second press of a fast pair is an ordinary one, so quick pressing
  // gives a Click for each release inside the control.
  if (!FControlStyle.Contains(csDoubleClicks)) {
    WMLButtonDown(Message);
    return;
  }
  // Prevents the release that ends a double click from raising a further Click. OnDblClick runs
  // before OnMouseDown.
  FClickPending = false;
  const auto alive = FAlive;
  DblClick();
  if (*alive) DoMouseDownMsg(Message, mbLeft, true);
}

void TControl::WMRButtonDblClk(TLMMouse& Message) { DoMouseDownMsg(Message, mbRight, true); }
void TControl::WMMButtonDblClk(TLMMouse& Message) { DoMouseDownMsg(Message, mbMiddle, true); }

void TControl::WMLButtonUp(TLMMouse& Message)
{
  const auto alive = FAlive;
  if (FClickPending) {
    // Cleared before Click runs, so another release handled during the click, for example inside a
    // modal loop, does not raise it twice.
    FClickPending = false;
    // Releasing outside the client area gives up the click, but OnMouseUp still follows. When both
    // occur, the click comes first.
    if (PtInRect(ClientRect(), Point(Message.XPos, Message.YPos))) Click();
    if (!*alive) return;
  }
  DoMouseUpMsg(Message, mbLeft);
}

void TControl::WMRButtonUp(TLMMouse& Message) { DoMouseUpMsg(Message, mbRight); }
void TControl::WMMButtonUp(TLMMouse& Message) { DoMouseUpMsg(Message, mbMiddle); }

void TControl::WMMouseMove(TLMMouse& Message)
{
  MouseMove(KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
}

void TControl::WMMouseWheel(TLMMouseWheel& Message)
{
  if (DoMouseWheel(Message.State, Message.WheelDelta, Point(Message.X, Message.Y))) Message.Result = 1;
}

void TControl::WMMouseHWheel(TLMMouseWheel& Message)
{
  if (DoMouseWheelHorz(Message.State, Message.WheelDelta, Point(Message.X, Message.Y))) Message.Result = 1;
}

void TControl::WMContextMenu(TLMMouse& Message)
{
  bool handled = false;
  const TPoint pos = Point(Message.XPos, Message.YPos);
  const auto alive = FAlive;
  DoContextPopup(pos, handled);
  if (!*alive) return;
  // A menu is shown only if OnContextPopup did not claim the request. The position is in client
  // coordinates for the event and is converted to the screen for the menu.
  if (!handled)
    if (TPopupMenu* menu = GetPopupMenu()) handled = LclShowPopupMenu(*this, *menu, ClientToScreen(pos));
  Message.Result = handled ? 1 : 0;
}

void TControl::WMWindowPosChanged(TLMWindowPosChanged& /*Message*/) {}

void TControl::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

// ---------------------------------------------------------------------------
// Free functions

TCustomForm* GetParentForm(TControl* Control, bool TopForm)
{
  TCustomForm* found = nullptr;
  // The search starts at Control itself, so a form can return itself. With TopForm it goes on to
  // the outermost form; otherwise it stops at the nearest. The result is null if there is none or
  // Control is null.
  for (TControl* c = Control; c; c = c->Parent()) {
    if (TCustomForm* form = c->AsCustomForm()) {
      found = form;
      if (!TopForm) break;
    }
  }
  return found;
}

bool IsAccel(std::uint16_t Key, const std::string& Caption)
{
  // The bound i + 1 < size covers an empty caption and a lone '&' at the end, neither of which has
  // an accelerator.
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      // A doubled '&' stands for a literal ampersand and is skipped as a pair. In "Save && &Exit"
      // the first pair is passed over and 'E' becomes the accelerator.
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(Caption[i + 1]);
    // The first single '&' decides the result, and later ones are not looked at. Key must be the
    // upper-case code, and bytes from 0x80 up, which belong to multi-byte UTF-8 characters, do not
    // match.
    return c < 0x80 && std::toupper(c) == Key;
  }
  return false;
}

void TControl::ClearEvents()
{
  TComponent::ClearEvents();
  // An emptied handler is simply passed over when its event comes up. For OnClick this means that
  // Click falls back to the linked action, if there is one.
  OnClick = {};
  OnDblClick = {};
  OnMouseDown = {};
  OnMouseMove = {};
  OnMouseUp = {};
  OnMouseEnter = {};
  OnMouseLeave = {};
  OnMouseWheel = {};
  OnMouseWheelHorz = {};
  OnContextPopup = {};
  OnResize = {};
  OnDragOver = {};
  OnDragDrop = {};
  OnEndDrag = {};
}

void TWinControl::ClearEvents()
{
  // The inherited events are cleared first; this level adds those for focus and keyboard. An event
  // added to either class needs its own line in that class's method, or its handler stays
  // connected.
  TControl::ClearEvents();
  OnEnter = {};
  OnExit = {};
  OnKeyDown = {};
  OnKeyUp = {};
  OnKeyPress = {};
  OnUTF8KeyPress = {};
}
