// Small helpers every window of the program uses: switching actions, menu
// items and controls on and off (each accepts nullptr and then does nothing
// or answers the default given), deciding whether a key press belongs to the
// focused control or is a shortcut, turning wheel deltas into rows,
// scrolling part of a control's pixels, busy cursors, and modal results by
// name. Main thread only.
//
// UiInitialize is the one start-up of the controls: the program and the
// test runner call it once, after the application object exists.
#pragma once

#include "LclControls.h"
#include "LclApplication.h"
#include "LclForms.h"
#include "LclTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TBasicAction;
class TCustomAction;
class TComponent;
class TMenuItem;
struct THintInfo;

// ---------------------------------------------------------------------------
// Hooks other units fill in at their start-up (nullptr until then)

// "Is of the class or a descendant" for a class the helpers cannot name.
using TUiControlClassTest = bool (*)(const TControl* AControl);
// The drop-down control class (a control inside one sees every key).
extern TUiControlClassTest UiDropControlClass;
// The spin field and the shortcut field classes.
extern TUiControlClassTest UiSpinEditClass;
extern TUiControlClassTest UiShortCutEditClass;
// Shows or hides the caption of a tree button (the toolbar calls it).
extern void (*UiSetShowCaption)(TControl* AControl, bool AShow);

// True only while a button reads or writes its own state: then ModalResult
// is streamed as its identifier, else as a number.
extern bool UiModalResultAsIdent;

// ---------------------------------------------------------------------------
// Actions and menu items

void UiCheck(TCustomAction* AAction, bool AValue);
void UiCheck(TMenuItem* AItem, bool AValue);
bool UiChecked(const TCustomAction* AAction, bool ADefault);
bool UiChecked(const TMenuItem* AItem, bool ADefault);
// Visible := AVisible, then Enabled := AVisible and AEnabled.
void UiEnable(TCustomAction* AAction, bool AVisible, bool AEnabled);
void UiEnable(TMenuItem* AItem, bool AVisible, bool AEnabled);
// Visible := AVisible; when Enabled differs from AVisible and AEnabled it
// becomes that, and a windowed control's direct children follow.
void UiEnable(TControl* AControl, bool AVisible, bool AEnabled);
// Enabled of each direct child, in child order.
void UiEnableControls(TWinControl* AControl, bool AEnabled);
bool UiEnabled(const TCustomAction* AAction, bool ADefault);
bool UiEnabled(const TMenuItem* AItem, bool ADefault);
inline void UiEnabledChanged(TControl* /*AControl*/) {}
// Shown (and enabled) when AAction is dynamically visible or any non-null
// action of AActions is visible. The second form sets the dynamic
// visibility first.
void UiEnableList(TCustomAction* AAction, std::span<TCustomAction* const> AActions);
void UiEnableList(TCustomAction* AAction, std::span<TCustomAction* const> AActions, bool ADynVisible);
// False for nullptr, else the action's Execute.
bool UiExecute(TBasicAction* AAction);

// ---------------------------------------------------------------------------
// Components and controls

// Clears the event members of AComponent and of every component it owns, at
// any depth, in component order (TComponent::ClearEvents).
void UiClearEvents(TComponent* AComponent);
// The window of the control's owner form is the active one. Views draw
// their selection in the active colour then.
bool UiIsWindowHighlighted(const TControl* AControl);
// Cursor of the control and, depth first, of every control inside it.
void UiSetCursor(TControl* AControl, TCursor ACursor);
// The control's own cursor the hourglass (or the default again); a windowed
// control gets no input meanwhile while it keeps its look.
void UiSetDisabled(TControl* AControl, bool ADisabled);
TScrollStyle UiScrollBarsOf(bool AHorz, bool AVert);

// ---------------------------------------------------------------------------
// Input state

TShiftState UiGetShiftState();
// Screen coordinates.
TPoint UiCursorPos();
bool UiMouseCaptured();
// Blanks the pointer until the mouse next moves.
void UiMouseVanish();
int UiBorderWidth();
int UiBorderHeight();
inline bool UiIsHighContrastTheme() { return false; }
inline bool UiVistaThemes() { return false; }

// ---------------------------------------------------------------------------
// Wheel, shortcuts, scrolling, modal results

// Rows to scroll for a wheel delta (120 per notch, positive away from the
// user), positive towards the end. A TUiCustomControl adds deltas of a whole
// notch or more, and the small ones of precise events, to its remainder and
// answers the whole rows in it; anything else moves at least one row per
// event.
int UiWheelScrollAmt(TControl* AControl, int AWheelDelta);
// UiWheelScrollAmt times ALine.
int UiWheelScrollAmtEx(TControl* AControl, TShiftState AShift, int AWheelDelta, int APage, int ALine);

// True when the key belongs to the form's focused control (editing keys of
// an edit, arrows of a memo, list or combo box, every key inside a drop-down
// or a shortcut field), so that it is no shortcut.
bool UiIsActiveShortcut(const TCustomForm* AForm, std::uint16_t AKey, TShiftState AShift);
// The editing keys of a text field on this platform: Backspace and Delete
// with no modifier or Ctrl; Left, Right, Home and End with none, Shift, Ctrl
// or Ctrl+Shift; A, C, V and X with exactly Ctrl (select all, copy, paste,
// cut); Z with Ctrl or Ctrl+Shift (undo, redo); nothing else (no Emacs
// Control keys, no Meta+Up/Down). A focused field takes them before the
// window's commands, so Ctrl+A selects the field's text, not the document. The memo, spin, combo, list and drop-down rules of
// UiIsActiveShortcut sit on top.
bool UiIsEditKey(std::uint16_t AKey, TShiftState AShift);

// Moves the pixels of ARect (client coordinates) by DX to the right and DY
// downwards and repaints what they uncovered. A control without a widget:
// nothing. A graphic control scrolls in its parent. A drawn body moves its
// pixels when the rectangle lies in a visible view and is larger than the
// move; otherwise, and for other widgets, the rectangle repaints.
void UiScrollWindow(TControl* AControl, const TRect& ARect, int DX, int DY);

// The modal-result identifiers ("mrNone" .. "mrYesToAll"); both answer false
// unless UiModalResultAsIdent is set.
bool UiIdentToModalResult(std::string_view AIdent, int& AValue);
bool UiModalResultToIdent(int AValue, std::string& AIdent);

// ---------------------------------------------------------------------------
// Start-up

// The application-events object of the controls: gives the program's own
// hint windows the hint information record as their data.
class TUiUtilsAppEvents : public TApplicationEvents {
public:
  explicit TUiUtilsAppEvents(TComponent* AOwner);
  void AppShowHint(void* Sender, std::string& HintStr, bool& CanShow, THintInfo& HintInfo);
};
extern TUiUtilsAppEvents* UiUtilsAppEvents;

// Once, after the application object exists: the hint window class, the
// image-name fix-up list, check sizes, the application events, the screen
// cursors, the key mapping, the clipboard handler and the user's translation
// catalogue when one is installed. Raises when a cursor picture is missing.
void UiInitialize();
