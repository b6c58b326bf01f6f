/*
 * Translates Qt key events into virtual keys, and shortcuts back into Qt key sequences and display
 * text. An event passes through a chain of lookups, from keys with fixed names to the layout's
 * character and last the physical position, and the first result other than 0 wins. In the other
 * direction a shortcut is split into key and modifiers, built into a QKeySequence and from there
 * turned into the text used by hints. The only tables involved are constant, so calls do not
 * affect one another.
 */
#include "VtCocoaVirtKeys.h"

#include "LclInput.h"

#include <QChar>
#include <QKeyCombination>
#include <QKeyEvent>

namespace {

// The character keys of the US layout by X key code (evdev code + 8): the
// character without and with Shift.
struct TUsKey {
  std::uint32_t KeyCode;
  char16_t Plain;
  char16_t Shifted;
};

constexpr TUsKey UsKeys[] = {
    {10, u'1', u'!'},  {11, u'2', u'@'},  {12, u'3', u'#'}, {13, u'4', u'$'},  {14, u'5', u'%'},  {15, u'6', u'^'},
    {16, u'7', u'&'},  {17, u'8', u'*'},  {18, u'9', u'('}, {19, u'0', u')'},  {20, u'-', u'_'},  {21, u'=', u'+'},
    {24, u'q', u'Q'},  {25, u'w', u'W'},  {26, u'e', u'E'}, {27, u'r', u'R'},  {28, u't', u'T'},  {29, u'y', u'Y'},
    {30, u'u', u'U'},  {31, u'i', u'I'},  {32, u'o', u'O'}, {33, u'p', u'P'},  {34, u'[', u'{'},  {35, u']', u'}'},
    {38, u'a', u'A'},  {39, u's', u'S'},  {40, u'd', u'D'}, {41, u'f', u'F'},  {42, u'g', u'G'},  {43, u'h', u'H'},
    {44, u'j', u'J'},  {45, u'k', u'K'},  {46, u'l', u'L'}, {47, u';', u':'},  {48, u'\'', u'"'}, {49, u'`', u'~'},
    {51, u'\\', u'|'}, {52, u'z', u'Z'},  {53, u'x', u'X'}, {54, u'c', u'C'},  {55, u'v', u'V'},  {56, u'b', u'B'},
    {57, u'n', u'N'},  {58, u'm', u'M'},  {59, u',', u'<'}, {60, u'.', u'>'},  {61, u'/', u'?'},
};

// The first match wins, so table order matters if a key is listed twice. VK_UNKNOWN must be 0,
// since callers test the result as a condition to go on to the next lookup.
std::uint16_t FindVK(const auto& Table, int QtKey)
{
  for (const TLclQtKeyCode& k : Table)
    if (k.QtKey == QtKey) return k.VK;
  return VK_UNKNOWN;
}

// Several Qt keys can share one virtual key, as Return and Enter do; the first one listed is then
// shown.
int FindQtKey(const auto& Table, std::uint16_t VK)
{
  for (const TLclQtKeyCode& k : Table)
    if (k.VK == VK) return k.QtKey;
  return 0;
}

const TUsKey* FindUsKey(std::uint32_t KeyCode)
{
  for (const TUsKey& k : UsKeys)
    if (k.KeyCode == KeyCode) return &k;
  return nullptr;
}

// The US key that types Shifted (not a letter) with Shift held.
const TUsKey* FindUsShifted(char16_t Shifted)
{
  for (const TUsKey& k : UsKeys)
    if (k.Shifted == Shifted) return &k;
  return nullptr;
}

// The virtual key of a character key as the layout names it (Qt's key is
// the character, letters in upper case), or 0.
std::uint16_t CharacterKey(const QKeyEvent& Event)
{
  const int key = Event.key();
  // Qt numbers its keys without a character from 0x01000000 upwards, so they stop here instead of
  // being cut down to a wrong 16-bit character.
  if (key <= 0 || key > 0xFFFF) return VK_UNKNOWN;
  // Lower case matches the Plain column of UsKeys. It also keeps letters from matching the Shifted
  // column, where they are upper case.
  const char16_t ch = QChar(static_cast<char16_t>(key)).toLower().unicode();
  if (Event.modifiers().testFlag(Qt::ShiftModifier)) {
    // The layout agrees with the US one at this key: Shift does not change it.
    const TUsKey* atCode = FindUsKey(Event.nativeScanCode());
    const TUsKey* shifted = FindUsShifted(ch);
    // Both pointers lead into UsKeys, so equality means the same key. US Shift+1 gives '!' at code
    // 10, the entry of '1', and becomes '1'. German Shift+2 gives '"' at code 11, but the US '"'
    // is at 48, so the character itself is converted.
    if (shifted && (Event.nativeScanCode() == 0 || atCode == shifted)) return VtMacCharToVK(shifted->Plain);
  }
  return VtMacCharToVK(ch);
}

}  // namespace

QString VtVirtualKeyCodeToMacString(unsigned VK)
{
  const char16_t ch = VtVirtualKeyCodeToMacChar(VK);
  return ch == 0 ? QString() : QString(QChar(ch));
}

std::uint16_t VtXKeyCodeToVK(std::uint32_t KeyCode)
{
  const TUsKey* key = FindUsKey(KeyCode);
  return key ? VtMacCharToVK(key->Plain) : VK_UNKNOWN;
}

std::uint16_t VtKeyEventToVirtualKey(const QKeyEvent& Event)
{
  const int key = Event.key();
  // Both ranges are consecutive, so the offset carries over: F5 is VK_F1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (key - Qt::Key_F1));
  if (const std::uint16_t vk = FindVK(LclNamedKeys(), key)) return vk;
  // Must come before CharacterKey, which would treat a keypad operator as the ordinary character
  // key.
  if (Event.modifiers().testFlag(Qt::KeypadModifier)) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(VK_0 + (key - Qt::Key_0));
    if (const std::uint16_t vk = FindVK(LclKeypadKeys(), key)) return vk;
  }
  if (const std::uint16_t vk = CharacterKey(Event)) return vk;
  // Reached when the character has no virtual key: a Cyrillic letter typed at code 54 gets the key
  // of 'c'.
  return VtXKeyCodeToVK(Event.nativeScanCode());
}

void VtInstallKeyMapping()
{
  LclSetKeyEventToVirtualKey(&VtKeyEventToVirtualKey);
}

QKeySequence VtShortcutToKeySequence(TShortCut ShortCut)
{
  std::uint16_t vk;
  TShiftState shift;
  ShortCutToKey(ShortCut, vk, shift);
  // Without a key the modifiers are dropped too, and the empty sequence later yields an empty
  // text.
  if (vk == 0) return {};
  Qt::KeyboardModifiers modifiers;
  if (shift.Contains(ssShift)) modifiers |= Qt::ShiftModifier;
  if (shift.Contains(ssCtrl)) modifiers |= Qt::ControlModifier;
  if (shift.Contains(ssAlt)) modifiers |= Qt::AltModifier;
  if (shift.Contains(ssMeta)) modifiers |= Qt::MetaModifier;
  int key = 0;
  if (vk >= VK_F1 && vk <= VK_F24) {
    key = Qt::Key_F1 + (vk - VK_F1);
  } else if (const int keypad = FindQtKey(LclKeypadKeys(), vk)) {
    // Without this modifier the sequence would stand for the same character on the main keyboard.
    key = keypad;
    modifiers |= Qt::KeypadModifier;
  } else if (const int named = FindQtKey(LclNamedKeys(), vk)) {
    key = named;
  } else {
    // A character key shows its character; control and function-key
    // characters, and codes without one, show the replacement character.
    const char16_t ch = VtVirtualKeyCodeToMacChar(vk);
    const bool printable = ch > u' ' && ch != 0x7F && !(ch >= 0xF700 && ch <= 0xF7FF);
    // Qt's letter keys are the upper-case characters, so 'z' has to become 'Z' to be the same key.
    key = printable ? QChar(ch).toUpper().unicode() : 0xFFFD;
  }
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

std::string VtShortcutToText(TShortCut ShortCut)
{
  return VtShortcutToKeySequence(ShortCut).toString(QKeySequence::NativeText).toStdString();
}

std::string VtHintShortcut(std::string_view Hint, TShortCut ShortCut)
{
  const std::string text = VtShortcutToText(ShortCut);
  // A shortcut without text leaves the hint bare, with no empty brackets behind it.
  if (text.empty()) return std::string(Hint);
  return std::string(Hint) + " (" + text + ")";
}

std::string VtHintShortcut(std::string_view Hint, std::uint16_t Key, TShiftState Shift)
{
  return VtHintShortcut(Hint, VtShortcut(Key, Shift));
}
