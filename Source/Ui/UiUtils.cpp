/*
 * Switches actions, menu items and controls, judges keys, wheel deltas and scroll requests,
 * converts modal results and starts up the control layer. Most functions stand alone. The shared
 * state is a few globals: the class-test hooks, which UiIsActiveShortcut asks about the focused
 * control and counts as no match while they are null, the UiModalResultAsIdent switch that gates
 * both modal-result conversions, and the one TUiUtilsAppEvents object. UiInitialize creates that
 * object and runs the start-up routines of the other units, so Application must exist before it is
 * called.
 */
#include "UiUtils.h"

#include "LclActions.h"
#include "LclApplication.h"
#include "LclComCtrls.h"
#include "LclInput.h"
#include "LclMenus.h"
#include "LclShims.h"
#include "LclStdCtrls.h"
#include "LclWidgets.h"
#include "UiActions.h"
#include "UiArrowShape.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiColorWell.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiDropCtrls.h"
#include "UiEdits.h"
#include "UiHints.h"
#include "UiImages.h"
#include "UiLinkLabel.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiStreaming.h"
#include "UiTreeAccessible.h"
#include "UiTreeView.h"
#include "UiWindowShape.h"
#include "UnixControls.h"
#include "UnixTranslate.h"
#include "VtClipbrd.h"
#include "VtCocoaVirtKeys.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <memory>

TUiControlClassTest UiDropControlClass = nullptr;
TUiControlClassTest UiSpinEditClass = nullptr;
TUiControlClassTest UiShortCutEditClass = nullptr;
void (*UiSetShowCaption)(TControl* AControl, bool AShow) = nullptr;
bool UiModalResultAsIdent = false;
TUiUtilsAppEvents* UiUtilsAppEvents = nullptr;

// ---------------------------------------------------------------------------
// Actions and menu items

void UiCheck(TCustomAction* AAction, bool AValue)
{
  if (AAction) AAction->SetChecked(AValue);
}

void UiCheck(TMenuItem* AItem, bool AValue)
{
  if (AItem) AItem->SetChecked(AValue);
}

bool UiChecked(const TCustomAction* AAction, bool ADefault) { return AAction ? AAction->Checked() : ADefault; }

bool UiChecked(const TMenuItem* AItem, bool ADefault) { return AItem ? AItem->Checked() : ADefault; }

void UiEnable(TCustomAction* AAction, bool AVisible, bool AEnabled)
{
  if (!AAction) return;
  AAction->SetVisible(AVisible);
  AAction->SetEnabled(AVisible && AEnabled);
}

void UiEnable(TMenuItem* AItem, bool AVisible, bool AEnabled)
{
  if (!AItem) return;
  AItem->SetVisible(AVisible);
  AItem->SetEnabled(AVisible && AEnabled);
}

void UiEnable(TControl* AControl, bool AVisible, bool AEnabled)
{
  if (!AControl) return;
  AControl->SetVisible(AVisible);
  const bool enabled = AVisible && AEnabled;
  // Children are touched only when the control's own state flips. A repeated call with the same
  // values therefore keeps any child that was switched on or off individually, while a real change
  // gives every direct child the same state and overwrites such settings.
  if (AControl->Enabled() == enabled) return;
  AControl->SetEnabled(enabled);
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) UiEnableControls(win, enabled);
}

void UiEnableControls(TWinControl* AControl, bool AEnabled)
{
  if (!AControl) return;
  for (int i = 0; i < AControl->ControlCount(); ++i) AControl->Controls(i)->SetEnabled(AEnabled);
}

bool UiEnabled(const TCustomAction* AAction, bool ADefault) { return AAction ? AAction->Enabled() : ADefault; }

bool UiEnabled(const TMenuItem* AItem, bool ADefault) { return AItem ? AItem->Enabled() : ADefault; }

void UiEnableList(TCustomAction* AAction, std::span<TCustomAction* const> AActions)
{
  // A program action may show without visible members (DynVisible).
  const auto* own = dynamic_cast<const TUiAction*>(AAction);
  // Null entries of AActions count as not visible. With a null AAction the loop still runs, but
  // UiEnable then ignores the result.
  bool visible = own && own->DynVisible;
  for (const TCustomAction* action : AActions) visible = visible || (action && action->Visible());
  UiEnable(AAction, visible, true);
}

void UiEnableList(TCustomAction* AAction, std::span<TCustomAction* const> AActions, bool ADynVisible)
{
  // DynVisible has to be stored before the other overload runs, because that one reads it to
  // decide visibility. An action that is no TUiAction has no such flag, so ADynVisible has no
  // effect on it.
  if (auto* own = dynamic_cast<TUiAction*>(AAction)) own->DynVisible = ADynVisible;
  UiEnableList(AAction, AActions);
}

bool UiExecute(TBasicAction* AAction) { return AAction && AAction->Execute(); }

// ---------------------------------------------------------------------------
// Components and controls

void UiClearEvents(TComponent* AComponent)
{
  if (!AComponent) return;
  AComponent->ClearEvents();
  // The walk follows ownership, not parenthood: a control placed inside AComponent but owned by
  // another component is not reached.
  for (int i = 0; i < AComponent->ComponentCount(); ++i) UiClearEvents(AComponent->Components(i));
}

bool UiIsWindowHighlighted(const TControl* AControl)
{
  const TCustomForm* form = UiGetOwnerForm(AControl);
  return form && form->Active();
}

void UiSetCursor(TControl* AControl, TCursor ACursor)
{
  if (!AControl) return;
  AControl->SetCursor(ACursor);
  if (auto* win = dynamic_cast<TWinControl*>(AControl))
    for (int i = 0; i < win->ControlCount(); ++i) UiSetCursor(win->Controls(i), ACursor);
}

void UiSetDisabled(TControl* AControl, bool ADisabled)
{
  if (!AControl) return;
  // Unlike UiSetCursor, this leaves the cursors of child controls alone. Enabling again sets
  // crDefault, whatever cursor the control had before.
  AControl->SetCursor(ADisabled ? crHourGlass : crDefault);
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) UiCocoaInputDisable(win, ADisabled);
}

TScrollStyle UiScrollBarsOf(bool AHorz, bool AVert)
{
  if (AHorz) return AVert ? ssBoth : ssHorizontal;
  return AVert ? ssVertical : ssNone;
}

// ---------------------------------------------------------------------------
// Input state

TShiftState UiGetShiftState() { return KeyDataToShiftState(0); }

TPoint UiCursorPos()
{
  TPoint p;
  GetCursorPos(p);
  return p;
}

bool UiMouseCaptured() { return GetCapture() != nullptr; }

namespace {

// Puts the pointer back at the next mouse move (or press) anywhere.
class TMouseVanishFilter : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    const QEvent::Type type = Event->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::HoverMove) Restore();
    // The base class answers false, so the event that brings the pointer back still reaches its
    // target.
    return QObject::eventFilter(Watched, Event);
  }
  void Vanish()
  {
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. FActive stops a
    // second Vanish from pushing again; otherwise the single restore would leave a blank cursor on
    // the stack.
    if (FActive) return;
    FActive = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    QCoreApplication::instance()->installEventFilter(this);
  }
  void Restore()
  {
    if (!FActive) return;
    FActive = false;
    // Qt allows a filter to be removed while it is running, which is the case when eventFilter
    // calls Restore.
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
  }

private:
  bool FActive = false;
};

TMouseVanishFilter* MouseVanishFilter()
{
  // Built once, at the first call. The application object must exist by then, because it becomes
  // the parent; UiMouseVanish checks that.
  static auto* filter = [] {
    auto* f = new TMouseVanishFilter;
    f->setParent(QCoreApplication::instance());  // goes with the application
    return f;
  }();
  return filter;
}

}  // namespace

void UiMouseVanish()
{
  if (QCoreApplication::instance()) MouseVanishFilter()->Vanish();
}

int UiBorderWidth() { return GetSystemMetrics(SM_CXBORDER); }

int UiBorderHeight() { return GetSystemMetrics(SM_CYBORDER); }

// ---------------------------------------------------------------------------
// Wheel

int UiWheelScrollAmt(TControl* AControl, int AWheelDelta)
{
  auto* control = dynamic_cast<TUiCustomControl*>(AControl);
  if (control && (AWheelDelta >= 120 || LclWheelEventIsPrecise())) {
    // Collects small deltas until they make a whole notch of 120. With 100 kept and 50 arriving
    // the sum is 150: 30 is stored and the answer is -1. Division and remainder both truncate
    // towards zero, so the sign survives: -150 stores -30 and answers 1. The stored value thus
    // stays between -119 and 119.
    const int remainder = control->WheelRemainder() + AWheelDelta;
    control->SetWheelRemainder(remainder % 120);
    return -(remainder / 120);
  }
  // Without a remainder, a fraction of a notch would be lost, so any nonzero delta up to one notch
  // counts as one row. A delta of -40 gives 1, 120 gives -1, -300 gives 2 and 0 gives 0.
  if (std::abs(AWheelDelta) > 120) return -(AWheelDelta / 120);
  if (AWheelDelta < 0) return 1;
  return AWheelDelta > 0 ? -1 : 0;
}

int UiWheelScrollAmtEx(TControl* AControl, TShiftState /*AShift*/, int AWheelDelta, int /*APage*/, int ALine)
{
  return UiWheelScrollAmt(AControl, AWheelDelta) * ALine;
}

// ---------------------------------------------------------------------------
// Shortcuts

namespace {

// Only the modifier keys count; mouse buttons and double clicks are ignored.
TShiftState Modifiers(TShiftState AShift) { return AShift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta}; }

// Compares the whole modifier set, so {ssCtrl} matches Ctrl but not Ctrl+Shift, and {} stands for
// no modifier at all.
bool IsOneOf(TShiftState AShift, std::initializer_list<TShiftState> Sets)
{
  for (TShiftState s : Sets)
    if (Modifiers(AShift) == s) return true;
  return false;
}

bool IsVertical(std::uint16_t AKey) { return AKey == VK_UP || AKey == VK_DOWN; }

}  // namespace

bool UiIsEditKey(std::uint16_t AKey, TShiftState AShift)
{
  switch (AKey) {
  case VK_BACK:
  case VK_DELETE:
    return IsOneOf(AShift, {{}, {ssCtrl}});
  case VK_LEFT:
  case VK_RIGHT:
  case VK_HOME:
  case VK_END:
    return IsOneOf(AShift, {{}, {ssShift}, {ssCtrl}, {ssCtrl, ssShift}});
  // Letter key codes are the upper-case characters whether or not Shift is down, so one case per
  // letter is enough.
  case 'A':
  case 'C':
  case 'V':
  case 'X':
    return IsOneOf(AShift, {{ssCtrl}});
  case 'Z':
    return IsOneOf(AShift, {{ssCtrl}, {ssCtrl, ssShift}});
  default:
    return false;
  }
}

bool UiIsActiveShortcut(const TCustomForm* AForm, std::uint16_t AKey, TShiftState AShift)
{
  TWinControl* control = AForm ? AForm->ActiveControl() : nullptr;
  if (!control) return false;
  const TShiftState shift = Modifiers(AShift);
  // The first matching test decides, and the special kinds come before the plain edit. A memo that
  // is also a TCustomEdit would otherwise lose its arrow keys to the general rule.
  if (dynamic_cast<TCustomComboBox*>(control) || (UiDropControlClass && UiDropControlClass(control))) {
    // Function key codes are consecutive, so VK_F1 + 3 is F4. Up and Down count only together with
    // Alt; pressed alone they stay free for shortcuts.
    if (AKey == VK_PRIOR || AKey == VK_NEXT || AKey == VK_F1 + 3) return shift.Empty();
    if (IsVertical(AKey)) return shift == TShiftState{ssAlt};
    return UiIsEditKey(AKey, AShift);
  }
  if (dynamic_cast<TCustomMemo*>(control)) {
    if (IsVertical(AKey)) return shift.Empty() || shift == TShiftState{ssShift};
    return UiIsEditKey(AKey, AShift);
  }
  // While the hook is null, a spin field goes on to the tests below and is judged by its base
  // class.
  if (UiSpinEditClass && UiSpinEditClass(control)) {
    if (IsVertical(AKey)) return shift.Empty();
    return UiIsEditKey(AKey, AShift);
  }
  if (dynamic_cast<TCustomEdit*>(control)) return UiIsEditKey(AKey, AShift);
  if (dynamic_cast<TCustomListBox*>(control) || dynamic_cast<TCustomListView*>(control) ||
      dynamic_cast<TCustomTreeView*>(control)) {
    switch (AKey) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
      return shift.Empty() || shift == TShiftState{ssShift};
    default:
      return false;
    }
  }
  // Reached only by controls that no test above has taken. Just the direct parent is examined, not
  // the whole chain of parents.
  if (UiDropControlClass && control->Parent() && UiDropControlClass(control->Parent())) return true;
  return UiShortCutEditClass && UiShortCutEditClass(control);
}

// ---------------------------------------------------------------------------
// Scrolling

void UiScrollWindow(TControl* AControl, const TRect& ARect, int DX, int DY)
{
  if (!AControl) return;
  TRect r = ARect;
  auto* win = dynamic_cast<TWinControl*>(AControl);
  if (!win) {
    win = AControl->Parent();
    if (!win) return;
    // A graphic control has no widget of its own, so the rectangle is moved into the parent's
    // coordinates. At Left 10, a rectangle starting at 5 starts at 15 there.
    r.Offset(AControl->Left(), AControl->Top());
  }
  if (!win->HandleAllocated()) return;
  if (TUiCocoaCustomScrollControl* body = UiCocoaScrollControlOf(*win)) {
    // Clipping comes before the size test below, so that test sees only the part inside the body.
    // An empty overlap leaves nothing to do.
    if (!IntersectRect(r, r, Rect(0, 0, body->width(), body->height()))) return;
    // When the move is longer than the rectangle, no old pixel stays inside it: 20 rows moved by
    // 30 leave nothing to reuse, so a plain repaint is enough.
    if (!body->isVisible() || r.Height() < std::abs(DY) || r.Width() < std::abs(DX))
      body->SetNeedsDisplayInRect(r);
    else
      body->ScrollRect(r, DX, DY);
    return;
  }
  QWidget* view = win->ChildWidgetParent();
  if (!view) return;
  // Other widgets move no pixels. DX and DY are not used here, and the visible part of the
  // rectangle is simply redrawn.
  const QRect bounds = view->rect() & QRect(r.Left, r.Top, r.Width(), r.Height());
  if (!bounds.isEmpty()) view->update(bounds);
}

// ---------------------------------------------------------------------------
// Modal results

namespace {

// The position in the array is the numeric modal result, so the order must not change: "mrNone" is
// 0, "mrYes" is 6 and "mrYesToAll" is 10.
constexpr std::array<std::string_view, 11> ModalResults = {"mrNone",  "mrOk", "mrCancel",  "mrAbort",
                                                           "mrRetry", "mrIgnore", "mrYes", "mrNo",
                                                           "mrAll",   "mrNoToAll", "mrYesToAll"};

}  // namespace

bool UiIdentToModalResult(std::string_view AIdent, int& AValue)
{
  // On a false answer AValue keeps what the caller put there. The comparison is exact, including
  // upper and lower case.
  if (!UiModalResultAsIdent) return false;
  for (std::size_t i = 0; i < ModalResults.size(); ++i)
    if (ModalResults[i] == AIdent) {
      AValue = static_cast<int>(i);
      return true;
    }
  return false;
}

bool UiModalResultToIdent(int AValue, std::string& AIdent)
{
  // The range test must come before the cast, since a negative number would turn into a huge
  // index. Values outside 0 to 10 have no name and leave AIdent untouched.
  if (!UiModalResultAsIdent || AValue < 0 || AValue >= static_cast<int>(ModalResults.size())) return false;
  AIdent = ModalResults[static_cast<std::size_t>(AValue)];
  return true;
}

// ---------------------------------------------------------------------------
// Start-up

TUiUtilsAppEvents::TUiUtilsAppEvents(TComponent* AOwner) : TApplicationEvents(AOwner)
{
  OnShowHint = VtMethod<&TUiUtilsAppEvents::AppShowHint>(this);
}

void TUiUtilsAppEvents::AppShowHint(void* /*Sender*/, std::string& /*HintStr*/, bool& /*CanShow*/, THintInfo& HintInfo)
{
  // The data is a pointer to the caller's own record, not a copy, so it is valid only as long as
  // that record lives. Hints with another window class keep the data they came with.
  if (HintInfo.HintWindowClass == &UiNewHintWindow || HintInfo.HintWindowClass == &UiNewEllipsisHintWindow)
    HintInfo.HintData = &HintInfo;
}

void UiInitialize()
{
  ChangeScaleScalesFonts = false;
  Application->SetHintWindowClass(&UiNewHintWindow);
  FixupImageNames();
  DefaultCheckWidth = UiDpiScale(16, 0);
  DefaultCheckHeight = UiDpiScale(16, 0);
  // Application becomes the owner. The null test keeps a second call from adding another handler
  // object.
  if (!UiUtilsAppEvents) UiUtilsAppEvents = new TUiUtilsAppEvents(Application);
  // An exception from here is not caught, so none of the steps below would run.
  UiLoadScreenCursors();
  VtInstallKeyMapping();
  VtClipboardInitialize();
  UnixTranslateInitialize();
  UiStreamingInitialize();
  UiArrowShapeInitialize();
  UiButtonsInitialize();
  UiCodePageEditInitialize();
  UiComboBoxInitialize();
  UiColorWellInitialize();
  UiComCtrlsInitialize();
  UiDropCtrlsInitialize();
  UiListBoxInitialize();
  UiTreeViewInitialize();
  UiTreeAccessibleInitialize();
  UiEditsInitialize();
  UiLinkLabelInitialize();
  UiListTableInitialize();
  UiWindowShapeInitialize();
}
