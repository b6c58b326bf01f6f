/*
 * Checks how a shortcut is built from a key and shift state, written as text, read back, kept in
 * lists and mapped to and from Mac characters. A shortcut is one number with the key in its low
 * twelve bits and the modifiers in the four bits above. The text tests run a shared constant table
 * through writer and reader, then cover defaults and texts that name no shortcut. The list tests
 * build on the same text form and add quoting, empty items and change notification. The tests keep
 * no state between them and can run in any order.
 */
#include "VtShortCuts.h"

#include "LclTypes.h"
#include "VtStringLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Used in two ways: NamedKeys must hold in both directions, while in the Reading test Text is the
// input and Key the expected result.
struct TKeyCase {
  TShortCut Key;
  const char* Text;
};

// Keys whose text reads back as the same key.
const std::vector<TKeyCase> NamedKeys = {
    {8, "BkSp"},        {9, "Tab"},        {12, "Num Clear"}, {13, "Enter"},    {20, "Caps Lock"},
    {27, "Esc"},        {32, "Space"},     {33, "PgUp"},      {34, "PgDn"},     {35, "End"},
    {36, "Home"},       {37, "Left"},      {38, "Up"},        {39, "Right"},    {40, "Down"},
    {45, "Ins"},        {46, "Del"},       {48, "0"},         {57, "9"},        {65, "A"},
    {90, "Z"},          {106, "Num *"},    {107, "Num +"},    {109, "Num -"},   {111, "Num /"},
    {112, "F1"},        {121, "F10"},      {135, "F24"},      {144, "Num Lock"}, {145, "Scroll Lock"},
    {186, ";"},         {187, "="},        {188, ","},        {189, "-"},       {190, "."},
    {191, "/"},         {192, "`"},        {219, "["},        {220, "\\"},      {221, "]"},
    {222, "'"},         {153, "+"},        {146, "\""},       {180, "\u00E4"},  {254, "\u20AB"},
    {110, "K110"},      {0, "K0"},         {300, "K300"},     {4095, "K4095"},  {136, "K136"},
    // Pause, help and the menu key type function-key characters, which name no key.
    {19, "K19"},        {47, "K47"},       {93, "K93"},
};

TEST(ShortCutsText, NamedKeysWithEveryModifierCombination)
{
  // Counting 0 to 15 and shifting by 12 gives each combination of the four modifier bits, for
  // example 5 becomes 0x5000. The largest key in the table, 4095, still fits below them.
  for (unsigned mods = 0; mods < 16; ++mods) {
    const TShortCut modifiers = static_cast<TShortCut>(mods << 12);
    std::string prefix;
    // The writer puts the modifiers in this fixed order, whatever order the reader accepts.
    if (modifiers & scShift) prefix += "Shift+";
    if (modifiers & scMeta) prefix += "Meta+";
    if (modifiers & scCtrl) prefix += "Ctrl+";
    if (modifiers & scAlt) prefix += "Alt+";
    for (const auto& k : NamedKeys) {
      const TShortCut sc = k.Key | modifiers;
      // Key 0 without a modifier is the value for no shortcut, which is not written as "K0"; with
      // a modifier it is, as in "Shift+K0".
      if (sc == 0) continue;
      const std::string text = VtShortcutToStrDef(sc, 0, false);
      EXPECT_EQ(text, prefix + k.Text);
      // The default 1 is no value of the table, so a reader falling back to it cannot pass for a
      // correct result.
      EXPECT_EQ(VtStrToShortcutDef(text, 1), sc) << text;
    }
  }
}

TEST(ShortCutsText, Writing)
{
  EXPECT_EQ(VtShortcutToStrDef(scCtrl | scShift | 116, 0, false), "Shift+Ctrl+F5");
  EXPECT_EQ(VtShortcutToStrDef(scMeta | scAlt | 'K', 0, false), "Meta+Alt+K");
  // A shortcut equal to the default is written as empty text unless the last argument is true. An
  // explicit 0 against another default has to stay visible as "None", or reading it back would
  // restore the default.
  EXPECT_EQ(VtShortcutToStrDef(0, scMeta | 'S', false), "None");
  EXPECT_EQ(VtShortcutToStrDef(0, 0, true), "None");
  EXPECT_EQ(VtShortcutToStrDef(scMeta | 'S', scMeta | 'S', false), "");
  EXPECT_EQ(VtShortcutToStrDef(scMeta | 'S', scMeta | 'S', true), "Meta+S");
  EXPECT_EQ(VtShortcutToStrDef(226, 0, false), "\\");  // the second backslash key reads back as 220
  EXPECT_EQ(VtStrToShortcutDef("\\", 0), 220);
}

TEST(ShortCutsText, Reading)
{
  // A default other than 0 tells the empty text, which yields the default, from unreadable texts,
  // which yield 0.
  const TShortCut def = scMeta | 'D';
  // Numbers after K wrap at 16 bits: 70000 - 65536 = 4464. Function keys count from 112, so "F06"
  // is 112 + 6 - 1 = 117, while 0 and 25 lie outside F1 to F24.
  const std::vector<TKeyCase> cases = {
      {def, ""},
      {0, "None"},
      {scMeta | 'S', "Meta+s"},
      {scAlt | scCtrl | 107, "Alt+Ctrl+Num +"},
      {scCtrl | 153, "Ctrl++"},            // a last "+" is the key
      {scCtrl | scShift, "Shift+Ctrl+Shift+K0"},  // modifiers in any order, repeats allowed
      {110, "Num ."},
      {scShift, "Shift+\u00C4"},           // a character without a key: key 0, modifiers kept
      {scShift, "Shift+ "},
      {'F', "F"},
      {'K', "K"},
      {0xFFFF, "K-1"},                     // the low 16 bits of the number
      {4464, "K70000"},
      {117, "F06"},
      // texts that name no shortcut: 0, not the default
      {0, "Cmd+S"},
      {0, "shift+S"},
      {0, "F25"},
      {0, "F0"},
      {0, "Ctrl+"},
      {0, "Ctrl+Foo"},
      {0, "+A"},
      {0, "Ctrl++A"},
      {0, "Num x"},
      {0, "Kx"},
      {0, "none"},
      {0, "esc"},
      {0, "\U0001F600"},                   // not one UTF-16 unit
      {0, "\xC3"},                         // not UTF-8
  };
  // The quotes in the message make empty and blank inputs visible.
  for (const auto& c : cases) EXPECT_EQ(VtStrToShortcutDef(c.Text, def), c.Key) << '"' << c.Text << '"';
}

TEST(ShortCutsKeys, ShortcutOfKeyAndShiftState)
{
  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    TShortCut ShortCut;
  };
  const TCase cases[] = {
      // a modifier or lock key alone is no shortcut, whatever is held
      {VK_SHIFT, {ssShift}, 0},
      {VK_CONTROL, {ssCtrl}, 0},
      {VK_CONTROL, {ssCtrl, ssShift}, 0},
      {VK_MENU, {ssAlt}, 0},
      {VK_CAPITAL, {}, 0},
      {VK_LWIN, {ssMeta}, 0},
      {VK_RWIN, {}, 0},
      {'Z', {ssCtrl, ssShift}, scCtrl | scShift | 'Z'},
      {VK_F1, {ssMeta, ssAlt}, scMeta | scAlt | VK_F1},
      {'A', {ssLeft, ssDouble}, 'A'},  // mouse state is no modifier
      {VK_PAUSE, {}, VK_PAUSE},
      {VK_NUMLOCK, {ssShift}, scShift | VK_NUMLOCK},
      {VK_APPS, {}, VK_APPS},
      {0x1041, {}, 0x041},  // the key keeps its twelve bits
  };
  // 0x1041 loses its bit 12 and becomes 0x041; kept, that bit would read as a modifier.
  for (const TCase& c : cases) EXPECT_EQ(VtShortcut(c.Key, c.Shift), c.ShortCut) << c.Key;
}

TEST(ShortCutsKeys, CharactersAndKeys)
{
  // Letters of either case give the same key. Characters without a key, control characters and 0
  // itself give 0.
  const std::pair<char16_t, std::uint16_t> toKey[] = {
      {u'0', 48},   {u'9', 57},    {u'a', 65},    {u'z', 90},   {u'Q', 81},   {u';', 186},   {u'`', 192},
      {u'\\', 220}, {u'\'', 222}, {u'!', 144},   {u'"', 146},  {u'+', 153},  {0x00E4, 180}, {0x20AB, 254},
      {0x00C4, 0},  {u' ', 0},     {u'\t', 0},   {u'\r', 0},  {0x7F, 0},    {0xF702, 0},   {0xF704, 0},
      {u'?', 0},    {0x0441, 0},   {0, 0},
  };
  for (const auto& [ch, vk] : toKey) EXPECT_EQ(VtMacCharToVK(ch), vk) << static_cast<int>(ch);
  // The two mappings are not exact inverses: 226 and 220 share the backslash, which maps back to
  // 220. The code is passed as unsigned, so 70000 must give 0 and not be cut to 16 bits first.
  const std::pair<unsigned, char16_t> toChar[] = {
      {65, u'a'}, {13, 0x000D}, {46, 0x007F}, {37, 0xF702}, {135, 0xF71B}, {144, u'!'},
      {226, u'\\'}, {16, 0}, {136, 0}, {254, 0x20AB}, {255, 0}, {70000, 0},
  };
  for (const auto& [vk, ch] : toChar) EXPECT_EQ(VtVirtualKeyCodeToMacChar(vk), ch) << vk;
}

TEST(ShortCutsList, WriteAndRead)
{
  TShortCutList list;
  // Items with blanks, commas or quotes stand in quotes, and a doubled quote inside them means
  // one. Blanks around a comma do not count.
  VtStrToShortcutList("Meta+S,\"Alt+Ctrl+Num +\" , Shift+F5,\"Ctrl+,\",Bogus,\"Ctrl+\"\"\"", list);
  ASSERT_EQ(list.Count(), 6);
  const std::vector<std::pair<std::string, TShortCut>> expected = {
      {"Meta+S", scMeta | 'S'}, {"Alt+Ctrl+Num +", scAlt | scCtrl | 107}, {"Shift+F5", scShift | 116},
      {"Ctrl+,", scCtrl | 188}, {"Bogus", 0},                            {"Ctrl+\"", scCtrl | 146},
  };
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Strings(i), expected[i].first);
    // An unreadable item is kept with its text and the shortcut 0, so "Bogus" survives being
    // written again.
    EXPECT_EQ(list.Ints(i), expected[i].second) << expected[i].first;
  }
  const std::string text = VtShortcutListToStr(list);
  EXPECT_EQ(text, "Meta+S,\"Alt+Ctrl+Num +\",Shift+F5,\"Ctrl+,\",Bogus,\"Ctrl+\"\"\"");

  TShortCutList back;
  // An entry already in the list shows that reading replaces the content and does not append.
  back.Add("old");
  VtStrToShortcutList(text, back);
  EXPECT_TRUE(back.Equals(list));

  // Blanks separate items too, and empty items stand between commas.
  VtStrToShortcutList("  A B,,C, ", back);
  // The items are A, B, an empty one, C and another empty one after the last comma.
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.Strings(1), "B");
  EXPECT_EQ(back.Strings(2), "");
  EXPECT_EQ(back.Ints(2), 0);
  EXPECT_EQ(back.Strings(4), "");

  VtStrToShortcutList("", back);
  EXPECT_EQ(back.Count(), 0);
  EXPECT_EQ(VtShortcutListToStr(back), "");
  // A single empty item is written as a pair of quotes, because the empty text already means a
  // list without items.
  back.Add("");
  EXPECT_EQ(VtShortcutListToStr(back), "\"\"");
  VtStrToShortcutList("\"\"", back);
  EXPECT_EQ(back.Count(), 1);
}

TEST(ShortCutsList, OneChangeNotification)
{
  TShortCutList list;
  int changes = 0;
  // The handler is a plain function with an object pointer, so the counter travels as that
  // pointer.
  list.OnChange = {[](void* Object, void*) { ++*static_cast<int*>(Object); }, &changes};
  VtStrToShortcutList("A,B,C", list);
  // Three items are added, yet listeners must hear of them as one change.
  EXPECT_EQ(changes, 1);
}

}  // namespace
