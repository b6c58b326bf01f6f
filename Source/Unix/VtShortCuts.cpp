#include "VtShortCuts.h"

#include "LclTypes.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The character a virtual key types, by key code 0..254 (0: none). Function
// keys have their characters in U+F700..U+F7FF; the codes the key codes leave
// free carry characters of other keyboard layouts.
constexpr std::array<char16_t, 255> MakeKeyChars()
{
  std::array<char16_t, 255> t{};
  t[8] = 0x0008; t[9] = 0x0009; t[13] = 0x000D; t[27] = 0x001B; t[32] = 0x0020;
  t[12] = 0xF73A; t[19] = 0xF730;
  t[33] = 0xF72C; t[34] = 0xF72D; t[35] = 0xF72B; t[36] = 0xF729;
  t[37] = 0xF702; t[38] = 0xF700; t[39] = 0xF703; t[40] = 0xF701;
  t[45] = 0xF727; t[46] = 0x007F; t[47] = 0xF746;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char16_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char16_t>(c - 'A' + 'a');
  t[93] = 0xF735;
  for (int c = 112; c <= 135; ++c) t[c] = static_cast<char16_t>(0xF704 + c - 112);
  t[145] = 0xF72F;
  t[186] = u';'; t[187] = u'='; t[188] = u','; t[189] = u'-'; t[190] = u'.'; t[191] = u'/'; t[192] = u'`';
  t[219] = u'['; t[220] = u'\\'; t[221] = u']'; t[222] = u'\'';
  constexpr std::pair<int, char16_t> layoutChars[] = {
      {144, 0x0021}, {146, 0x0022}, {147, 0x0023}, {148, 0x0024}, {149, 0x0026}, {150, 0x0028},
      {151, 0x0029}, {152, 0x002A}, {153, 0x002B}, {154, 0x003A}, {155, 0x003C}, {156, 0x003E},
      {157, 0x0040}, {158, 0x005E}, {159, 0x005F}, {166, 0x007E}, {167, 0x00A1}, {168, 0x00A3},
      {169, 0x00A4}, {170, 0x00A7}, {171, 0x00A8}, {172, 0x00B0}, {173, 0x00B2}, {174, 0x00B4},
      {175, 0x00BA}, {176, 0x00DF}, {177, 0x00E0}, {178, 0x00E1}, {179, 0x00E2}, {180, 0x00E4},
      {181, 0x00E5}, {182, 0x00E6}, {183, 0x00E7}, {184, 0x00E8}, {185, 0x00E9}, {193, 0x00EA},
      {194, 0x00EC}, {195, 0x00ED}, {196, 0x00EE}, {197, 0x00F0}, {198, 0x00F1}, {199, 0x00F2},
      {200, 0x00F3}, {201, 0x00F4}, {202, 0x00F5}, {203, 0x00F6}, {204, 0x00F8}, {205, 0x00F9},
      {206, 0x00FA}, {207, 0x00FC}, {208, 0x00FD}, {209, 0x00FE}, {210, 0x0103}, {211, 0x0105},
      {212, 0x0107}, {213, 0x010B}, {214, 0x010D}, {215, 0x0111}, {216, 0x0117}, {217, 0x0119},
      {218, 0x011B}, {223, 0x011F}, {224, 0x0121}, {225, 0x0127}, {226, 0x005C}, {227, 0x012F},
      {228, 0x0131}, {229, 0x013E}, {230, 0x0142}, {231, 0x0148}, {232, 0x014B}, {233, 0x0151},
      {234, 0x0159}, {235, 0x015F}, {236, 0x0161}, {237, 0x0165}, {238, 0x0167}, {239, 0x016B},
      {240, 0x016F}, {241, 0x0171}, {242, 0x0173}, {243, 0x017C}, {244, 0x017E}, {245, 0x01A1},
      {246, 0x01B0}, {247, 0x0219}, {248, 0x021B}, {249, 0x0259}, {250, 0x02BB}, {251, 0x02C7},
      {252, 0x201C}, {253, 0x201E}, {254, 0x20AB},
  };
  for (const auto& [code, ch] : layoutChars) t[code] = ch;
  return t;
}

constexpr std::array<char16_t, 255> VirtualKeyToWideChar = MakeKeyChars();

// Keys written by name. "Num ." is read as 110 too, but that key is written "K110".
constexpr std::pair<unsigned, std::string_view> KeyNames[] = {
    {8, "BkSp"},       {9, "Tab"},   {12, "Num Clear"}, {13, "Enter"},  {20, "Caps Lock"},
    {27, "Esc"},       {32, "Space"}, {33, "PgUp"},      {34, "PgDn"},   {35, "End"},
    {36, "Home"},      {37, "Left"}, {38, "Up"},        {39, "Right"},  {40, "Down"},
    {45, "Ins"},       {46, "Del"},  {106, "Num *"},    {107, "Num +"}, {109, "Num -"},
    {111, "Num /"},    {144, "Num Lock"}, {145, "Scroll Lock"},
};

constexpr std::pair<TShortCut, std::string_view> Modifiers[] = {
    {scShift, "Shift"}, {scMeta, "Meta"}, {scCtrl, "Ctrl"}, {scAlt, "Alt"},
};

// The one UTF-16 unit that Text encodes, or 0 when it is empty, longer or not UTF-8.
char16_t SingleUnit(std::string_view Text)
{
  if (Text.empty()) return 0;
  const char* p = Text.data();
  const char32_t c = VtUtf8Next(p, Text.data() + Text.size());
  if (c > 0xFFFF || p != Text.data() + Text.size()) return 0;
  return static_cast<char16_t>(c);
}

std::string KeyName(unsigned Key)
{
  for (const auto& [code, name] : KeyNames)
    if (code == Key) return std::string(name);
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::string(1, static_cast<char>(Key));
  if (Key >= 112 && Key <= 135) return "F" + std::to_string(Key - 111);
  // A character is written only when it reads back as a key: pause, help and
  // the menu key have function-key characters, which name no key.
  const char16_t ch = VtVirtualKeyCodeToMacChar(Key);
  if (ch != 0 && VtMacCharToVK(ch) != 0) return VtUtf8Of(ch);
  return "K" + std::to_string(Key);
}

// A whole text as a decimal integer with an optional "-".
template <typename T>
bool ParseInt(std::string_view Text, T& Value)
{
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return !Text.empty() && error == std::errc() && end == Text.data() + Text.size();
}

// The key code of a key's text, or -1 when the text names no key.
int KeyOfName(std::string_view Name)
{
  if (const char16_t ch = SingleUnit(Name)) return static_cast<int>(VtMacCharToVK(ch));
  for (const auto& [code, name] : KeyNames)
    if (name == Name) return static_cast<int>(code);
  if (Name == "Num .") return 110;
  if (Name.size() > 1 && Name[0] == 'F') {
    int n;
    if (ParseInt(Name.substr(1), n) && n >= 1 && n <= 24) return 111 + n;
  } else if (Name.size() > 1 && Name[0] == 'K') {
    std::int64_t n;
    if (ParseInt(Name.substr(1), n)) return static_cast<int>(static_cast<std::uint16_t>(n));
  }
  return -1;
}

// The items of a comma text: items are separated by a comma or by blanks
// (control characters and spaces) outside double quotes, blanks around items
// are dropped, a quoted item keeps everything up to its closing quote with ""
// standing for one quote, and an empty item stands between two commas or
// after a final comma.
std::vector<std::string> SplitCommaText(std::string_view Text)
{
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> items;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < Text.size() && isBlank(Text[i])) ++i;
  };
  skipBlanks();
  bool first = true;
  while (i < Text.size()) {
    if (!first && Text[i] == ',') {
      ++i;
      skipBlanks();
    }
    std::string item;
    if (i < Text.size() && Text[i] == '"') {
      for (++i; i < Text.size(); ++i) {
        if (Text[i] == '"') {
          if (i + 1 < Text.size() && Text[i + 1] == '"')
            ++i;
          else
            break;
        }
        item += Text[i];
      }
      ++i;  // the closing quote
    } else {
      while (i < Text.size() && !isBlank(Text[i]) && Text[i] != ',') item += Text[i++];
    }
    items.push_back(std::move(item));
    skipBlanks();
    first = false;
  }
  return items;
}

std::string CommaTextItem(const std::string& Item)
{
  bool quote = false;
  for (char c : Item) quote = quote || static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
  if (!quote) return Item;
  std::string result = "\"";
  for (char c : Item) {
    if (c == '"') result += '"';
    result += c;
  }
  return result + '"';
}

}  // namespace

TShortCut VtShortcut(std::uint16_t Key, TShiftState Shift)
{
  switch (Key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_LWIN:
    case VK_RWIN:
      return 0;
    default:
      return ShortCut(Key, Shift);
  }
}

char16_t VtVirtualKeyCodeToMacChar(unsigned VK)
{
  return VK < VirtualKeyToWideChar.size() ? VirtualKeyToWideChar[VK] : 0;
}

std::uint16_t VtMacCharToVK(char16_t Char)
{
  if ((Char >= u'0' && Char <= u'9') || (Char >= u'A' && Char <= u'Z')) return Char;
  if (Char >= u'a' && Char <= u'z') return static_cast<std::uint16_t>(Char - u'a' + u'A');
  if (Char <= u' ' || (Char >= 0xF700 && Char <= 0xF7FF)) return 0;
  for (unsigned code = 144; code < VirtualKeyToWideChar.size(); ++code)
    if (VirtualKeyToWideChar[code] == Char) return static_cast<std::uint16_t>(code);
  return 0;
}

std::string VtShortcutToStrDef(TShortCut ShortCut, TShortCut Default, bool Force)
{
  if (!Force && ShortCut == Default) return {};
  if (ShortCut == 0) return "None";
  std::string result;
  for (const auto& [bit, name] : Modifiers)
    if (ShortCut & bit) (result += name) += '+';
  return result + KeyName(ShortCut & 0x0FFF);
}

TShortCut VtStrToShortcutDef(std::string_view Text, TShortCut Default)
{
  if (Text.empty()) return Default;
  if (Text == "None") return 0;
  TShortCut modifiers = 0;
  // A "+" at the very end belongs to the key ("Ctrl++").
  for (std::size_t plus; (plus = Text.find('+')) != std::string_view::npos && plus + 1 < Text.size();) {
    const std::string_view prefix = Text.substr(0, plus);
    TShortCut bit = 0;
    for (const auto& [modifier, name] : Modifiers)
      if (name == prefix) bit = modifier;
    if (bit == 0) return 0;
    modifiers |= bit;
    Text.remove_prefix(plus + 1);
  }
  const int key = KeyOfName(Text);
  return key < 0 ? 0 : static_cast<TShortCut>(key | modifiers);
}

std::string VtShortcutListToStr(const TShortCutList& List)
{
  if (List.Count() == 1 && List.Strings(0).empty()) return "\"\"";
  std::string result;
  for (int i = 0; i < List.Count(); ++i) {
    if (i > 0) result += ',';
    result += CommaTextItem(List.Strings(i));
  }
  return result;
}

void VtStrToShortcutList(std::string_view Text, TShortCutList& List)
{
  List.BeginUpdate();
  const auto endUpdate = VtOnScopeExit([&] { List.EndUpdate(); });
  List.Clear();
  for (const std::string& item : SplitCommaText(Text)) List.AddInt(item, VtStrToShortcutDef(item, 0));
}
