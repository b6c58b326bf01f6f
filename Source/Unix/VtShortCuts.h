// Keyboard shortcuts as the command settings store them: a shortcut value to
// and from its text ("Shift+Meta+S", "Alt+Ctrl+Num +"), and lists of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TStringList;

// A virtual-key code (Windows-style key codes) in bits 0..11 plus modifier
// bits; 0 is no shortcut.
using TShortCut = std::uint16_t;

inline constexpr TShortCut scMeta = 0x1000;  // the Command key
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;  // the Option key

// Items are stored shortcut texts, each with its shortcut value as the item's integer.
using TShortCutList = TStringList;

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
