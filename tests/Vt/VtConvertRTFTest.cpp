/*
 * Checks the extraction of UTF-8 text from RTF. RtfText feeds a string to VtRTFToTextU and turns
 * the outcome into a string, refusal included, so that accepted and declined input share one table
 * of cases. Two further tests cover what a short literal cannot: controls cut by the ends of
 * blocks, and the limit on nested groups, which raises EVtException.
 */
#include "VtConvertRTF.h"

#include "VtClasses.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The text of an RTF document; "<not RTF>" when the converter declines it.
std::string RtfText(const std::string& Rtf)
{
  TVtFixedMemoryStream input(Rtf.data(), static_cast<std::int64_t>(Rtf.size()));
  TMemoryStream output;
  // A refusal must leave the output empty. The second marker makes a converter that writes first
  // and declines afterwards fail the comparison.
  if (!VtRTFToTextU(input, output)) return output.Size() == 0 ? "<not RTF>" : "<not RTF, but wrote>";
  return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
}

TEST(RtfConvert, Cases)
{
  // Some rows need working out. The units -10179 and -8704 become D83D and DE00 when 65536 is
  // added, the surrogate pair of U+1F600. With uc3 only the a is skipped, because the closing
  // brace ends the fallback early and bc is text again. The bin3 data is an opening brace, a
  // closing brace and a backslash, which leaves a plain b. In the table rows the last cell's
  // delimiter gives way to the line ending, while the empty cell keeps its tab.
  const struct {
    const char* Name;
    std::string Rtf;
    std::string Text;
  } cases[] = {
      {"uc0: nothing skipped", R"({\rtf1\uc0\u8364 x})", "\xE2\x82\xACx"},
      {"one fallback character by default", R"({\rtf1 \u8364?x})", "\xE2\x82\xACx"},
      {"fallback bytes", R"({\rtf1\uc2 \u8364\'80\'81x})", "\xE2\x82\xACx"},
      {"fallback ends with the group", R"({\rtf1\uc3{\u8364 a}bc})", "\xE2\x82\xAC" "bc"},
      {"negative units and surrogate pairs", R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
      {"table rows", R"({\rtf1 \trowd A1\cell B1\cell\row \trowd A2\cell\cell B3\cell\row\pard\par After\par})",
       "A1\tB1\r\nA2\t\tB3\r\nAfter\r\n"},
      {"a row's delimiter waits for text", R"({\rtf1 A\cell{\*\bkmkstart b}B\cell\row})", "A\tB"},
      {"font with a Cyrillic character set",
       R"({\rtf1\ansi{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Times;}}\f0 A{\f1 \'cf\'f0}\'e9})",
       "A\xD0\x9F\xD1\x80\xC3\xA9"},
      {"font with a code page", R"({\rtf1{\fonttbl{\f0\cpg1251 X;}}\f0\'cf})", "\xD0\x9F"},
      {"default character set: the document's code page", R"({\rtf1\ansi{\fonttbl{\f0\fcharset1 X;}}\f0 \'e9})",
       "\xC3\xA9"},
      {"symbol font", R"({\rtf1{\fonttbl{\f2\fcharset2 Symbol;}}\f2 abg\'a5})", "\xCE\xB1\xCE\xB2\xCE\xB3\xE2\x88\x9E"},
      {"document code page", R"({\rtf1\ansi\ansicpg1251 \'cf})", "\xD0\x9F"},
      {"Macintosh code page", R"({\rtf1\mac \'8e})", "\xC3\xA9"},
      {"a code page this system lacks reads as Windows Latin", R"({\rtf1\ansicpg99999 \'e9})", "\xC3\xA9"},
      {"without a code page the bytes are UTF-8", "{\\rtf1 caf\xC3\xA9 \xFF}", "caf\xC3\xA9 \xEF\xBF\xBD"},
      {"root group never closed", R"({\rtf1 abc{\b def)", "abcdef"},
      {"text after the root group", R"({\rtf1 a}b)", "a"},
      {"ignored destinations",
       R"({\rtf1{\*\generator Riched;}{\info{\title T}{\author A}}{\colortbl;\red0;}{\stylesheet{\s0 Normal;}})"
       R"({\header H}{\footnote N}{\pict 0102}Body})",
       "Body"},
      {"symbols",
       R"({\rtf1 a\tab b\emdash c\~d\_e\\f\{g\}h\bullet\lquote\rquote\ldblquote\rdblquote\endash})",
       "a\tb\xE2\x80\x94" "c\xC2\xA0" "d-e\\f{g}h\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93"},
      {"line endings", "{\\rtf1 a\\line b\\par c\\\nd\\\re\r\nf}", "a\r\nb\r\nc\r\nd\r\nef"},
      {"binary data is skipped", R"({\rtf1 a\bin3 {}\b})", "ab"},
      {"binary data beyond the end", R"({\rtf1 a\bin2147483647 rest})", "a"},
      {"huge parameters", R"({\rtf1\uc99999999999 \u8364 abc\bin99999999999 x})", "\xE2\x82\xAC"},
      {"upper-case letters start no control word", R"({\rtf1 a\PAR b})", "aAR b"},
      {"over-long control words match nothing", "{\\rtf1 \\" + std::string(40, 'p') + "ar x}", "x"},
      {"a blank after a control word is its delimiter", R"({\rtf1 a\par  b\tab\tab c})", "a\r\n b\t\tc"},
      {"the signature in upper case is accepted, though \\R starts no word", R"({\RTF1 x})", "TF1 x"},
      {"signature only", R"({\rtf)", ""},
      {"not RTF", "{\\rtg1 x}", "<not RTF>"},
      {"too short", "{\\rt", "<not RTF>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfText(c.Rtf), c.Text) << c.Name;
}

TEST(RtfConvert, ControlsAcrossBlockBoundaries)
{
  // Pieces whose length does not divide the block size, so that block ends
  // fall inside every kind of control over the document.
  const std::string piece = R"(caf\'e9 \u8364?x\par {\f0 y}\bin2 zz)";
  std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0\fcharset204 T;}})";
  std::string expected;
  // The 36-byte piece fits 1820 times into 65536 with 16 bytes left over, so each of the four
  // stretches of that size ends at another place in the piece.
  while (rtf.size() < 4 * 65536) {
    rtf += piece;
    // The font change stays inside its braces, so the E9 of the next piece is again read as
    // Windows Latin and not as Cyrillic. The zz is binary data and yields nothing.
    expected += "caf\xC3\xA9 \xE2\x82\xACx\r\ny";
  }
  rtf += "}";
  EXPECT_EQ(RtfText(rtf), expected);
}

TEST(RtfConvert, GroupNestingIsLimited)
{
  // The root group counts as a level: RtfMaxDepth - 1 further braces reach the limit exactly, and
  // the second document goes one beyond it.
  const std::string deepest = "{\\rtf1 " + std::string(RtfMaxDepth - 1, '{') + "x}";
  EXPECT_EQ(RtfText(deepest), "x");
  const std::string tooDeep = "{\\rtf1 " + std::string(RtfMaxDepth, '{') + "x}";
  EXPECT_THAT([&] { RtfText(tooDeep); }, testing::ThrowsMessage<EVtException>(testing::HasSubstr("deeper than")));
}

}  // namespace
