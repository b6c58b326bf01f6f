// Input from Qt in the controls' vocabulary: virtual keys of key events,
// shift states of modifiers and buttons, wheel deltas, the current modifier
// state, the hint's short and long parts, and the saved focus of a modal
// session.
//
// Virtual keys follow a US keyboard layout: a key is found by the character
// Qt names it with, so Shift+1 ("!") is still VK_0 + 1, and the keypad's
// digits give the ordinary digit codes. Keys of other layouts' letters give 0.
//
// The key dispatch, mouse capture and focus moves that use these live in
// LclInputDispatch.cpp (declared below, after the plain mappings).
#pragma once

#include "LclTypes.h"

#include <QPointer>
#include <QWidget>
#include <Qt>

#include <cstdint>
#include <string>

class QKeyEvent;
class QWheelEvent;

// The virtual key of a Qt key code: letters, digits and punctuation by the
// US layout, the keypad (KeypadModifier) by its own codes except the digits;
// 0 for a key without a code.
std::uint16_t LclQtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers);
std::uint16_t LclKeyEventToVirtualKey(const QKeyEvent& Event);

// Shift to ssShift, Control to ssCtrl, Alt to ssAlt, Meta (the Super key) to
// ssMeta; the keypad flag is dropped.
TShiftState LclShiftStateOf(Qt::KeyboardModifiers Modifiers);
// The modifiers plus ssLeft, ssRight and ssMiddle for the buttons held.
TShiftState LclShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

// The modifiers and mouse buttons held now, as the window system reports them.
TShiftState GetKeyShiftState();
// GetKeyShiftState plus ssAlt when KeyData (a key message's data) has the Alt
// flag $20000000; KeyDataToShiftState(0) is the current state.
TShiftState KeyDataToShiftState(std::intptr_t KeyData);

// A wheel step is 120; Delta is positive when the wheel turns away from the
// user (up) or to the right (Qt counts leftwards positive). Precise is true when the event came with pixel
// deltas or a scroll phase (a touchpad or a smooth wheel): those deltas are
// fractions of a step.
struct TLclWheelDelta {
  int Delta = 0;
  bool Precise = false;
};
TLclWheelDelta LclWheelDeltaOf(const QWheelEvent& Event, Qt::Orientation Orientation);
// Whether the wheel event being handled (the last one the application
// received) had precise deltas; the wheel arithmetic of the controls asks it.
bool LclWheelIsPrecise();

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
