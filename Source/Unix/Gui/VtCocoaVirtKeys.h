// Keys of Qt to and from virtual keys and shortcuts: the key dispatch's
// mapping of key events (so that shortcuts work on every keyboard layout),
// the key sequences menus show and the shortcut texts of menus and hints.
//
// A key event's virtual key:
// - keys that type no character by their Qt key (Return and the keypad's
//   Enter 13, the arrows, F1..F24, the modifiers 16, 17, 18, 91, 92 ...);
// - the keypad's digits as the ordinary digits (keypad 5 is 53), its
//   operators by their own codes 106..111;
// - a character key by the character the layout gives it, through
//   VtMacCharToVK (German Ctrl+Z is 90 wherever the layout puts the Z); with
//   Shift held, a US-layout character at its US position (or in an event
//   without a native key code) is the US key below it (Shift+1 stays 49);
// - when that gives 0 (Cyrillic or Greek letters, dead keys), the key of the
//   US layout at the event's X key code, so Ctrl+C works on every layout.
#pragma once

#include "LclTypes.h"
#include "VtShortCuts.h"

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QKeyEvent;

// The character of VtVirtualKeyCodeToMacChar as a string (empty for none).
QString VtVirtualKeyCodeToMacString(unsigned VK);

// The virtual key of the US layout's character key at an X key code (the
// event's native scan code: 38 is A, 10 is 1, 61 is /); 0 for any other code.
std::uint16_t VtXKeyCodeToVK(std::uint32_t KeyCode);

// The virtual key of a key press or release, as above; 0 for a key without one.
std::uint16_t VtKeyEventToVirtualKey(const QKeyEvent& Event);

// Sets VtKeyEventToVirtualKey as the key dispatch's mapping; call once at
// start-up, after the application's Initialize.
void VtInstallKeyMapping();

// The key sequence of a shortcut, for menus: its modifiers and Qt's key of
// the same key (the keypad's operators with the keypad modifier); U+FFFD as
// the key when Qt has none for it; empty for key 0.
QKeySequence VtShortcutToKeySequence(TShortCut ShortCut);

// Qt's native text of VtShortcutToKeySequence ("Ctrl+Shift+Z", "F5",
// "Ctrl+\uFFFD"); empty for key 0.
std::string VtShortcutToText(TShortCut ShortCut);

// Hint, then " (", the shortcut's text and ")" when there is a text:
// "Undo (Ctrl+Z)". The second form makes the shortcut with VtShortcut.
std::string VtHintShortcut(std::string_view Hint, TShortCut ShortCut);
std::string VtHintShortcut(std::string_view Hint, std::uint16_t Key, TShiftState Shift);
