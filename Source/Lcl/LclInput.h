// Input from Qt in the controls' vocabulary: virtual keys of key events, the
// current shift state, the hint's short and long parts, the saved focus of a
// modal session; the key dispatch, dialog navigation and mouse capture.
//
// Virtual keys follow a US keyboard layout: a key is found by the character
// Qt names it with, so Shift+1 ("!") is still VK_0 + 1, and the keypad's
// digits give the ordinary digit codes. Keys of other layouts' letters give 0
// unless a mapping that knows the layout is set (LclSetKeyEventToVirtualKey).
//
// The input filter (LclInputDispatch.cpp, declared below the plain
// mappings) takes every key event before the focused widget and hands it to
// the focused control in this order:
// 1. the forms holding the control (innermost first), IsShortCut;
// 2. CN_KEYDOWN (CN_SYSKEYDOWN with Alt): a Result other than 0, or a key
//    code set to 0, takes the key;
// 3. dialog navigation, for the keys WM_GETDLGCODE does not claim: Tab and
//    Shift+Tab (DLGC_WANTTAB) move the focus by TabOrder among the TabStop
//    controls of the window, the arrows (DLGC_WANTARROWS) to the previous or
//    next one, Return and Escape (DLGC_WANTALLKEYS) to the form's DialogKey
//    (its default or cancel button);
// 4. WM_KEYDOWN (WM_SYSKEYDOWN), which calls KeyDown, after the form's own
//    KeyDown when it has KeyPreview: a key set to 0 is taken;
// 5. the text: UTF8KeyPress, then WM_CHAR (which calls KeyPress) for a
//    one-byte character, the form's UTF8KeyPress and KeyPress first with
//    KeyPreview; an emptied text or #0 takes the key, a changed text reaches
//    the widget instead of the typed one. With Alt (not AltGr) held a letter
//    or digit is no character: the window's controls get CM_DIALOGCHAR.
// Key releases go through CN_KEYUP and WM_KEYUP (KeyUp) alike. No Qt
// shortcut sees a key first, except Alt with a letter or digit, which a menu
// bar's mnemonic may take before the dispatch; an open popup (a menu, a combo
// box's list) keeps its keys. What no step took reaches the widget (a wrapped
// Qt editor types it). A widget of Qt's own classes claims the arrows and
// characters itself, a text editor all keys, as native edit fields do.
//
// Mouse capture: a control with csCaptureMouse holds the capture from a press
// on it until the last button is released (the moves go to it outside its
// bounds, as Qt's implicit grab sends them); SetCaptureControl gives it to a
// control until ReleaseCapture. A control that loses the capture to another
// control, to a popup or to its window's deactivation gets CM_CANCELMODE,
// and a drag that held it ends; a release sends nothing. A left press on a
// control with DragMode dmAutomatic (and DragKind dkDrag) arms a drag for it
// (BeginDrag with the default threshold) before its MouseDown.
#pragma once

#include "LclTypes.h"

#include <QPointer>
#include <QWidget>
#include <Qt>

#include <cstdint>
#include <span>
#include <string>

class QKeyEvent;
class TControl;
class TWinControl;
struct TLMKey;

// The virtual key of a Qt key code: letters, digits and punctuation by the
// US layout, the keypad (KeypadModifier) by its own codes except the digits;
// 0 for a key without a code.
std::uint16_t LclQtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers);
// The tables behind it: the keys that type no character, and the keypad's
// operators (with KeypadModifier). Where a code has several Qt keys, its
// first entry is the one a shortcut of it shows.
struct TLclQtKeyCode {
  int QtKey;
  std::uint16_t VK;
};
std::span<const TLclQtKeyCode> LclNamedKeys();
std::span<const TLclQtKeyCode> LclKeypadKeys();
// The virtual key of a key event as the key dispatch sees it: by the
// mapping set with LclSetKeyEventToVirtualKey, else by LclQtKeyToVirtualKey.
std::uint16_t LclKeyEventToVirtualKey(const QKeyEvent& Event);
// Replaces the key dispatch's mapping of key events (the platform layer sets
// one that knows the keyboard layout); nullptr restores LclQtKeyToVirtualKey.
using TLclKeyEventToVirtualKey = std::uint16_t (*)(const QKeyEvent& Event);
void LclSetKeyEventToVirtualKey(TLclKeyEventToVirtualKey Mapping);

// Qt modifiers and buttons to a shift state: LclShiftState (LclWidgets.h).

// The modifiers and mouse buttons held now, as the window system reports them.
TShiftState GetKeyShiftState();
// GetKeyShiftState plus ssAlt when KeyData (a key message's data) has the Alt
// flag $20000000; KeyDataToShiftState(0) is the current state.
TShiftState KeyDataToShiftState(std::intptr_t KeyData);

// Wheel deltas reach DoMouseWheel in steps of 120 (positive up or to the
// right); LclWheelEventIsPrecise (LclWidgets.h) tells pixel deltas.

// "short|long": the text before the first bar, and the text after it; a hint
// without a bar is both.
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

// The keyboard focus of the application, to be given back after a modal
// session; a focus widget freed meanwhile is not restored.
struct TFocusState {
  QPointer<QWidget> Widget;
};
TFocusState SaveFocusState();
void RestoreFocusState(const TFocusState& State);

// ---------------------------------------------------------------------------
// The input filter

// Installs the application's input filter and the drag manager; call once,
// after the QApplication exists (the application's Initialize does).
void LclInstallInput();

// A form's side of the key dispatch (TCustomForm implements it). The
// dispatch asks the forms that hold the focused control, innermost first.
class ILclFormKeys {
public:
  // The form's shortcuts (menu, action lists): true takes the key.
  // Message.Msg is CN_KEYDOWN, CharCode the virtual key, KeyData has
  // KF_ALTDOWN_KEYDATA while Alt is held.
  virtual bool IsShortCut(TLMKey& Message) = 0;
  // Whether the form's own KeyDown, KeyPress and KeyUp see the keys first.
  virtual bool KeyPreview() const = 0;
  // Return or Escape the focused control does not claim: the form clicks its
  // default (Return) or cancel (Escape) control; true when it did.
  virtual bool DialogKey(std::uint16_t Key, TShiftState Shift) = 0;

protected:
  ~ILclFormKeys() = default;
};

// The control of Widget or of its nearest ancestor within Widget's window:
// a Qt dialog over a form (a file dialog) belongs to no control of it.
TControl* LclControlInWindow(const QObject* Widget);

// Moves the focus from Control to the next (previous) control of its window
// in tab order that has TabStop and can take the focus, wrapping around;
// false when there is none other.
bool LclSelectNextControl(TWinControl* Control, bool GoForward);
// The control LclSelectNextControl would move the focus to, or nullptr.
TWinControl* LclFindNextControl(TWinControl* Control, bool GoForward);
// True when Control keeps a plain Tab from dialog navigation (its
// WM_GETDLGCODE answer or its Qt widget, e.g. a text editor, claims it).
bool LclWantsTab(TWinControl& Control);

// ---------------------------------------------------------------------------
// Mouse capture

// The control holding the capture, or nullptr.
TControl* LclCaptureControl();
// Gives the capture to Control (nullptr releases it); the one that had it
// gets CM_CANCELMODE.
void SetCaptureControl(TControl* Control);
// The widget holding the capture (the capture control's), or nullptr.
QWidget* GetCapture();
// The capture to the control of Handle; answers the widget that had it.
QWidget* SetCapture(QWidget* Handle);
// Releases the capture without CM_CANCELMODE.
bool ReleaseCapture();
// The screen position of the last mouse event the application received.
TPoint LclLastMousePos();
