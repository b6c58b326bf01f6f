#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Decodes a whole text: code points, with VtUtf8Bad for each rejected byte.
std::vector<char32_t> Decode(std::string_view S)
{
  std::vector<char32_t> result;
  for (const char *p = S.data(), *end = p + S.size(); p < end;) result.push_back(VtUtf8Next(p, end));
  return result;
}

constexpr char32_t Bad = VtUtf8Bad;

TEST(Utf8, DecodesWellFormedSequencesAndRejectsEachBadByte)
{
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<char32_t> Units;
  } cases[] = {
      {"ascii", "a\x7F", {'a', 0x7F}},
      {"two bytes", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
      {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
      {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
      {"overlong two", "\xC0\x80", {Bad, Bad}},
      {"overlong three", "\xE0\x9F\xBF", {Bad, Bad, Bad}},
      {"overlong four", "\xF0\x8F\xBF\xBF", {Bad, Bad, Bad, Bad}},
      {"surrogate", "\xED\xA0\x80x", {Bad, Bad, Bad, 'x'}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {Bad, Bad, Bad, Bad}},
      {"F5 and FF", "\xF5\xFF", {Bad, Bad}},
      {"lone trail", "\x80" "a", {Bad, 'a'}},
      {"cut at the end", "a\xE2\x82", {'a', Bad, Bad}},
      {"cut by ASCII", "\xE2\x82" "a", {Bad, Bad, 'a'}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Decode(c.Text), c.Units) << c.Name;
}

TEST(Utf8, ValidityAgreesWithTheDecoderAndIcuOnRandomTexts)
{
  // Long random texts of mostly valid material with a few damaged bytes, so
  // the vectorised check sees every block shape and carries across blocks.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a",        "hello ",   "\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\xED\x9F\xBF", "\x80",  "\xC3",        "\xF4\x90",     "\xE0\x80"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) text += pieces[random() % (round % 2 ? 6 : pieces.size())];
    bool decoderValid = true;
    for (char32_t c : Decode(text)) decoderValid &= c != Bad;
    bool icuValid = true;
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(text.size()); i < n && icuValid;) {
      UChar32 c;
      U8_NEXT(text.data(), i, n, c);
      icuValid = c >= 0;
    }
    ASSERT_EQ(VtUtf8Valid(text), decoderValid) << round;
    ASSERT_EQ(decoderValid, icuValid) << round;
  }
  EXPECT_TRUE(VtUtf8Valid(std::string_view()));  // no memory at all
}

TEST(Utf8, ConvertsBetweenUtf8AndUtf16)
{
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string wide = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(VtUtf8ToUtf16(text), wide);
  EXPECT_EQ(VtUtf16ToUtf8(wide), text);
  // Damage becomes U+FFFD, one for each byte or lone surrogate.
  EXPECT_EQ(VtUtf8ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");
  EXPECT_EQ(VtUtf16ToUtf8(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
  EXPECT_EQ(VtUtf8Of(0xDC00), "\xEF\xBF\xBD");
  EXPECT_EQ(VtUtf8Of(0x110000), "\xEF\xBF\xBD");
}

TEST(Utf8, EscapedShowsEachBadByteAsHexAndKeepsWellFormedText)
{
  const struct {
    std::string In, Out;
  } cases[] = {
      {"f\xFF\xFE", "f\\xFF\\xFE"},                  // the name of bytes 0x66 0xFF 0xFE
      {"caf\xC3\xA9/\xE2\x82\xAC", "caf\xC3\xA9/\xE2\x82\xAC"},  // well-formed: unchanged
      {"a\xE2\x82", "a\\xE2\\x82"},                  // cut short at the end
      {"\xC3\xA9\xC0\xAF\xC3\xA9", "\xC3\xA9\\xC0\\xAF\xC3\xA9"},  // overlong "/" between good ones
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},            // a surrogate
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string shown = VtUtf8Escaped(c.In);
    EXPECT_EQ(shown, c.Out);
    EXPECT_TRUE(VtUtf8Valid(shown)) << c.Out;
  }
}

TEST(Utf8, AsciiCaseOnlyTouchesAsciiLetters)
{
  EXPECT_TRUE(VtAsciiSameText("Hello-1", "hELLO-1"));
  EXPECT_FALSE(VtAsciiSameText("\xC3\xA9", "\xC3\x89"));  // é and É are not ASCII
  EXPECT_FALSE(VtAsciiSameText("ab", "abc"));
  EXPECT_EQ(VtAsciiUpper('['), '[');
  EXPECT_EQ(VtAsciiLower('@'), '@');
}

}  // namespace
