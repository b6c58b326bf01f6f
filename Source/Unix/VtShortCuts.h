// Keyboard shortcuts as the command settings store them: a shortcut value to
// and from its text ("Shift+Meta+S", "Alt+Ctrl+Num +"), and lists of them;
// the shortcut of a key and shift state, and the characters virtual keys type.
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <string>
#include <string_view>

class TStringList;
enum TShiftStateEnum : std::uint8_t;  // LclTypes.h

// A virtual-key code (Windows-style key codes) in bits 0..11 plus modifier
// bits; 0 is no shortcut.
using TShortCut = std::uint16_t;

inline constexpr TShortCut scMeta = 0x1000;  // the Command key
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;  // the Option key

// Items are stored shortcut texts, each with its shortcut value as the item's integer.
using TShortCutList = TStringList;

// The shortcut of a key and the Shift, Ctrl, Alt and Meta members of Shift;
// 0 for a modifier or lock key on its own (Shift, Ctrl, Alt, Caps Lock, the
// Super keys), which makes no shortcut.
TShortCut VtShortcut(std::uint16_t Key, TVtSet<TShiftStateEnum> Shift);

// The character a virtual key types (0 for none and for VK above 254):
// letters in lower case, function keys in U+F700..U+F7FF, and the codes the
// keys leave free (144 and up) carrying characters of other keyboard layouts.
char16_t VtVirtualKeyCodeToMacChar(unsigned VK);
// The virtual key that types Char: digits and letters of either case, and
// the printable characters of VtVirtualKeyCodeToMacChar from code 144 on
// ("\" is 220, the first of its two codes); 0 for any other character,
// among them the control and function-key characters.
std::uint16_t VtMacCharToVK(char16_t Char);

// "None" for 0; else the modifiers present, in the order "Shift+", "Meta+",
// "Ctrl+", "Alt+", followed by the key's name ("Shift+Meta+S", "F5", "K110").
// Empty when ShortCut equals Default and not Force.
std::string VtShortcutToStrDef(TShortCut ShortCut, TShortCut Default, bool Force);
// The shortcut of a text as VtShortcutToStrDef writes it; modifiers may come in
// any order. Empty text gives Default, "None" and texts that name no shortcut 0.
TShortCut VtStrToShortcutDef(std::string_view Text, TShortCut Default);

// The items as comma text: separated by commas, an item holding a comma, a
// space or a double quote enclosed in double quotes.
std::string VtShortcutListToStr(const TShortCutList& List);
// Replaces the items by those of a comma text, each with the shortcut it names.
void VtStrToShortcutList(std::string_view Text, TShortCutList& List);
