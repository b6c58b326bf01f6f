/*
 * Pins down the colour and font rules with exact values: texts and back, colour space conversions,
 * derived colours, and font styles and definitions. Most tests are tables of inputs and results,
 * and many write a value and read it back. Reading functions take a default for malformed text, so
 * the default is usually chosen to differ from the right answer. System colours depend on one
 * installed function that is global, so the test that sets it also removes it.
 */
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Red is the lowest byte of a TColor and blue the third, so pure red is 0x0000FF and 0xFF0000 is
// blue.
constexpr TColor Black = 0x000000, White = 0xFFFFFF, PureRed = 0x0000FF;
// The top bit marks a system colour and the low part is its index, here 0x0D. The cast is needed
// because the value does not fit a signed 32-bit integer.
constexpr TColor SysHighlight = static_cast<TColor>(0x8000000D);

TEST(GraphicsColorText, WriteAndRead)
{
  struct TCase {
    TColor Color;
    const char* Text;
  };
  // Colours are written as a dollar sign and at least six hexadecimal digits, more when higher
  // bits are set. The default colour has the text "-" for itself.
  const std::vector<TCase> cases = {
      {clDefault, "-"},        {PureRed, "$0000FF"},      {Black, "$000000"},
      {White, "$FFFFFF"},      {clNone, "$1FFFFFFF"},     {SysHighlight, "$8000000D"},
      {clAltPanel, "$EDE7E3"}, {0x0A0B0C, "$0A0B0C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VtColorToStr(c.Color), c.Text);
    EXPECT_EQ(VtStrToColorDef(c.Text, 0x123456), c.Color) << c.Text;
  }
}

TEST(GraphicsColorText, OtherFormsAndMalformedTexts)
{
  const TColor def = 0x123456;
  struct TCase {
    const char* Text;
    TColor Expected;
  };
  // Decimal and hexadecimal numbers are accepted, with a sign and leading blanks, but nothing may
  // follow the digits. Decimal stops at 2147483647, while hexadecimal uses the full 32 bits, as
  // $8000000D above shows; $100000000 needs 33 and gives the default.
  const std::vector<TCase> cases = {
      {"255", PureRed},        {"$ff", PureRed},     {"-1", -1},          {"+16", 16},
      {"-$1", -1},             {"2147483647", 0x7FFFFFFF},
      {"", def},               {"abc", def},         {"$", def},          {"$1G", def},
      {"12 ", def},            {" 12", 12},          {"--1", def},        {"$100000000", def},
      {"2147483648", def},     {"0x10", 16},         {"-", clDefault},
  };
  for (const auto& c : cases) EXPECT_EQ(VtStrToColorDef(c.Text, def), c.Expected) << '"' << c.Text << '"';
}

TEST(GraphicsColorSpaces, PrimariesAndRoundTrips)
{
  EXPECT_EQ(VtRGBToHSL(PureRed), (THSL{0, 255, 128}));  // lightness 127.5 rounds to even
  // The components run from 0 to 255, hue included, so a third of the colour circle is 85 and two
  // thirds are 170.
  EXPECT_EQ(VtRGBToHSL(0x00FF00), (THSL{85, 255, 128}));
  EXPECT_EQ(VtRGBToHSL(0xFF0000), (THSL{170, 255, 128}));
  EXPECT_EQ(VtRGBToHSV(PureRed), (THSV{0, 255, 255}));
  EXPECT_EQ(VtRGBToHSV(0x808080), (THSV{0, 0, 128}));
  EXPECT_EQ(VtRGBToHSL(White), (THSL{0, 0, 255}));

  // Eight-bit components lose a little on the way back.
  EXPECT_EQ(VtHSLToRGB(THSL{0, 255, 128}), 0x0101FF);
  EXPECT_EQ(VtHSVToRGB(THSV{255, 255, 255}), PureRed);  // hue 255 wraps to 0

  // FromHSL and FromHSV are what the rounded components give on the way back, not always the
  // original. RGB 200, 100, 50 has lightness (200 + 50) / 2 = 125 and returns from HSL with green
  // 99, but from HSV exactly.
  struct TCase {
    TColor Color;
    THSL HSL;
    TColor FromHSL;
    THSV HSV;
    TColor FromHSV;
  };
  const std::vector<TCase> cases = {
      {RGBToColor(12, 34, 56), {149, 165, 34}, RGBToColor(12, 34, 56), {149, 200, 56}, RGBToColor(12, 34, 56)},
      {RGBToColor(200, 100, 50), {14, 153, 125}, RGBToColor(200, 99, 50), {14, 191, 200}, RGBToColor(200, 100, 50)},
      {RGBToColor(255, 128, 0), {21, 255, 128}, RGBToColor(255, 127, 1), {21, 255, 255}, RGBToColor(255, 126, 0)},
      {RGBToColor(1, 2, 3), {149, 128, 2}, RGBToColor(1, 2, 3), {149, 170, 3}, RGBToColor(1, 2, 3)},
  };
  for (const auto& c : cases) {
    const THSL hsl = VtRGBToHSL(c.Color);
    const THSV hsv = VtRGBToHSV(c.Color);
    EXPECT_EQ(hsl, c.HSL) << VtColorToStr(c.Color);
    EXPECT_EQ(VtHSLToRGB(hsl), c.FromHSL) << VtColorToStr(c.Color);
    EXPECT_EQ(hsv, c.HSV) << VtColorToStr(c.Color);
    EXPECT_EQ(VtHSVToRGB(hsv), c.FromHSV) << VtColorToStr(c.Color);
  }
  // 0.5 * 255 = 127.5 becomes 128.
  EXPECT_EQ(RGBEx(1, 0.5, 0), RGBToColor(255, 128, 0));
  EXPECT_EQ(RGBEx(1.5, -0.1, 0.002), RGBToColor(255, 0, 1));  // clamped; 0.51 rounds to 1
}

TEST(GraphicsColorRules, DimColor)
{
  struct TCase {
    TColor Color;
    int Percent;
    TColor Target;
    TColor Expected;
  };
  // A channel moves by the given percentage of its distance to the target: from 10 towards 110 at
  // 25 percent gives 35, and from 30 towards 0 it moves by -7.5, rounded to -8, giving 22. A
  // negative percentage moves away: 100 against 255 at -50 changes by -78 to 22. From 100 percent
  // on the target itself is returned, and clNone and clDefault are left as they are.
  const std::vector<TCase> cases = {
      {Black, 50, White, 0x808080},              // 127.5 rounds away from zero
      {White, 50, Black, 0x7F7F7F},              // -127.5 too
      {RGBToColor(10, 20, 30), 25, RGBToColor(110, 20, 0), RGBToColor(35, 20, 22)},
      {Black, 0, White, Black},
      {clNone, 50, White, clNone},
      {clDefault, 50, White, clDefault},
      {Black, 100, SysHighlight, SysHighlight},  // the target as it is, not resolved
      {Black, 250, clDefault, clDefault},
      {RGBToColor(100, 100, 100), -50, White, RGBToColor(22, 22, 22)},
      {RGBToColor(10, 10, 10), -50, White, Black},  // channels stay bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtDimColor(c.Color, c.Percent, c.Target), c.Expected)
        << VtColorToStr(c.Color) << ' ' << c.Percent << ' ' << VtColorToStr(c.Target);
}

// Percent is the strength at which VtDimColor must give the same colour. It grows with the
// lightness of Basis: from 40 to 70 in the plain case, and by up to 40 from a start of 50 when
// Strong is set, or 70 when Dark is set too. Grey with Strong is therefore 50 + 20 = 70.
TEST(GraphicsColorRules, DiagonalColor)
{
  const TColor text = Black, back = RGBToColor(200, 200, 200);
  struct TCase {
    TColor Basis;
    bool Dark, Strong;
    int Percent;
  };
  const std::vector<TCase> cases = {
      {White, false, false, 70}, {White, false, true, 90}, {Black, false, false, 40},
      {Black, true, true, 70},   {0x808080, false, true, 70},  // 128 * 40 div 255 = 20
      {White, true, true, 110},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtDiagonalColor(text, back, c.Basis, c.Dark, c.Strong), VtDimColor(text, c.Percent, back))
        << VtColorToStr(c.Basis) << ' ' << c.Dark << c.Strong;
  // At 110 percent the target comes back untouched, so the system colour is still unresolved.
  EXPECT_EQ(VtDiagonalColor(text, SysHighlight, White, true, true), SysHighlight);
  // A fixed result, 200 * 70 / 100 = 140, so the check does not rest on VtDimColor alone.
  EXPECT_EQ(VtDiagonalColor(text, back, White, false, false), RGBToColor(140, 140, 140));
}

TEST(GraphicsColorRules, BoostContrast)
{
  struct TCase {
    TColor Color;
    bool BoostGray;
    TColor Expected;
  };
  // Greys change only with BoostGray, which stretches the channels away from 32: 20 lies below
  // that and ends at black, 255 gives 223 * 256 div 224 = 254. For other colours value and
  // saturation are raised to at least 192; in the pale red the saturation reaches 64 + 70 = 134
  // first and is then lifted.
  const std::vector<TCase> cases = {
      {0x808080, true, 0x6D6D6D},  // (128 - 32) * 256 div 224 = 109
      {0x808080, false, 0x808080},
      {White, true, 0xFEFEFE},
      {RGBToColor(20, 20, 20), true, Black},
      {RGBToColor(128, 0, 0), false, RGBToColor(192, 0, 0)},      // value raised to 192
      {RGBToColor(200, 150, 150), true, RGBToColor(200, 49, 49)},  // saturation 64 + 70 raised to 192
      {PureRed, false, PureRed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtBoostContrast(c.Color, c.BoostGray), c.Expected) << VtColorToStr(c.Color) << ' ' << c.BoostGray;
}

TEST(GraphicsColorRules, LimitColor)
{
  struct TCase {
    TColor Color;
    TColor Expected;
  };
  // The bounds the light palette uses.
  const std::vector<TCase> cases = {
      {PureRed, 0x0101FF},                                 // within bounds; only the HSL round trip
      {RGBToColor(255, 230, 230), RGBToColor(255, 65, 65)},  // lightness 242 lowered to 160
      {RGBToColor(10, 0, 40), RGBToColor(33, 0, 128)},       // lightness 20 raised to 64
      {0x808080, 0x808080},                                // greys come back unchanged
      {White, White},
      {clDefault, Black},                                  // resolved
  };
  // The first pair of numbers bounds the saturation and the second the lightness. White stays
  // white although its lightness of 255 is above 160, because greys are exempt.
  for (const auto& c : cases) EXPECT_EQ(VtLimitColor(c.Color, 192, 255, 64, 160), c.Expected) << VtColorToStr(c.Color);
  // Crossed bounds: the lower one wins.
  const TColor c = RGBToColor(200, 100, 50);
  // The lightness bounds cross here and the saturation bounds in the next check; both must act as
  // if the upper bound equalled the lower.
  EXPECT_EQ(VtLimitColor(c, 0, 255, 200, 100), VtLimitColor(c, 0, 255, 200, 200));
  EXPECT_EQ(VtLimitColor(c, 180, 20, 0, 255), VtLimitColor(c, 180, 180, 0, 255));
}

TEST(GraphicsColorRules, DarkerColorAndSystemColors)
{
  EXPECT_TRUE(VtIsDarkerColor(Black, White));
  EXPECT_FALSE(VtIsDarkerColor(White, Black));
  EXPECT_FALSE(VtIsDarkerColor(0x808080, 0x808080));
  EXPECT_FALSE(VtIsDarkerColor(PureRed, 0xFFFF00));  // both of lightness 128
  EXPECT_TRUE(VtIsDarkerColor(RGBToColor(128, 0, 0), 0xC0C0C0));

  // System colours resolve through the installed function, black without one.
  EXPECT_EQ(ColorToRGB(SysHighlight), Black);
  // Any index but the expected one gives a different colour, so a wrongly extracted index would
  // show.
  VtSetSysColorFunc([](int Index) { return Index == 0x0D ? TColor(0x336699) : TColor(0x010203); });
  EXPECT_EQ(ColorToRGB(SysHighlight), 0x336699);
  EXPECT_TRUE(VtIsDarkerColor(SysHighlight, White));
  // Without this the function would stay installed for later tests, and the check for black above
  // relies on none being set.
  VtSetSysColorFunc(nullptr);
  EXPECT_EQ(ColorToRGB(clNone), White);
  // The top byte is dropped for colours that are not system ones. The same masking makes clNone,
  // 0x1FFFFFFF, white.
  EXPECT_EQ(ColorToRGB(0x12345678), 0x345678);
}

TEST(GraphicsFontStyle, Texts)
{
  struct TCase {
    TVtFontStyle Style;
    const char* Text;
  };
  const std::vector<TCase> codes = {
      {fssInherit, "-"}, {fssPlain, "[]"}, {fssBold, "[B]"}, {fssItalic, "[I]"}, {fssBoldItalic, "[B, I]"},
  };
  for (const auto& c : codes) {
    EXPECT_EQ(VtFontStyleToStrDef(c.Style, fssPlain, true), c.Text);
    // A style equal to the default is written as an empty text unless writing is forced, as the
    // line above does.
    EXPECT_EQ(VtFontStyleToStrDef(c.Style, c.Style, false), "");
    EXPECT_EQ(VtStrToFontStyleDef(c.Text, fssBold), c.Style) << c.Text;
  }

  // Letters count in either case and may be parted by blanks or one comma. A comma needs a letter
  // on both sides, and a tab is no blank. The rows marked malformed expect bold because that is
  // the default passed in.
  const std::vector<TCase> read = {
      {fssBoldItalic, "[b, i]"}, {fssBoldItalic, "[I B]"}, {fssBoldItalic, "[ i ,b ]"}, {fssBold, "[B B]"},
      {fssItalic, "[i]"},        {fssPlain, "[ ]"},
      // malformed: the default passed in
      {fssBold, "[B,]"},  {fssBold, "[Bold]"}, {fssBold, "[B, ]"}, {fssBold, "[,B]"}, {fssBold, "[B,,I]"},
      {fssBold, "[U]"},   {fssBold, "[B]I]"},  {fssBold, "B"},     {fssBold, "[B"},   {fssBold, "["},
      {fssBold, ""},      {fssBold, "[B\tI]"}, {fssBold, "--"},    {fssBold, "(B)"},
  };
  for (const auto& c : read) EXPECT_EQ(VtStrToFontStyleDef(c.Text, fssBold), c.Style) << c.Text;
}

TEST(GraphicsFontStyle, PitchesAndSets)
{
  EXPECT_EQ(VtFontPitchToStrDef(fpFixed, fpDefault, false), "F");
  EXPECT_EQ(VtFontPitchToStrDef(fpDefault, fpDefault, false), "");
  EXPECT_EQ(VtFontPitchToStrDef(fpDefault, fpDefault, true), "D");
  EXPECT_EQ(VtFontPitchToStrDef(fpVariable, fpDefault, false), "V");
  EXPECT_EQ(VtStrToFontPitchDef("V", fpFixed), fpVariable);
  EXPECT_EQ(VtStrToFontPitchDef("D", fpFixed), fpDefault);
  EXPECT_EQ(VtStrToFontPitchDef("f", fpVariable), fpVariable);  // codes are case-sensitive
  EXPECT_EQ(VtStrToFontPitchDef("FF", fpVariable), fpVariable);

  // The underline in the base shows which styles look at it: inheriting returns the base whole,
  // the others replace it.
  const TFontStyles base = {fsUnderline, fsBold};
  EXPECT_EQ(VtFontStyleToSet(fssInherit, base), base);
  EXPECT_EQ(VtFontStyleToSet(fssPlain, base), TFontStyles());
  EXPECT_EQ(VtFontStyleToSet(fssBold, base), TFontStyles({fsBold}));
  EXPECT_EQ(VtFontStyleToSet(fssItalic, base), TFontStyles({fsItalic}));
  EXPECT_EQ(VtFontStyleToSet(fssBoldItalic, {}), TFontStyles({fsBold, fsItalic}));
  for (TVtFontStyle s : {fssPlain, fssBold, fssItalic, fssBoldItalic}) EXPECT_EQ(VtFontStyleOfSet(VtFontStyleToSet(s, {})), s);
  // Bold and italic alone decide the style; underline and strike-out have no code of their own and
  // are ignored.
  EXPECT_EQ(VtFontStyleOfSet({fsUnderline, fsStrikeOut}), fssPlain);
  EXPECT_EQ(VtFontStyleOfSet({fsItalic, fsStrikeOut}), fssItalic);
}

TEST(GraphicsFontDef, WriteAndRead)
{
  struct TCase {
    TVtFontDef Def;
    bool Force;
    const char* Text;
  };
  // The text is name, size, style, an empty field and pitch. Fields at their standard value (size
  // 8, plain, default pitch) stay empty and trailing separators are dropped, unless Force writes
  // them out. A semicolon in a name would split the text, so it is spelled SEMI_COLON and turned
  // back on reading.
  const std::vector<TCase> cases = {
      {{0, "default", fpDefault, 8, fssPlain}, false, "default"},
      {{0, "default", fpDefault, 8, fssPlain}, true, "default;8;[];;D"},
      {{0, "Menlo", fpFixed, 12, fssBold}, false, "Menlo;12;[B];;F"},
      {{0, "Menlo", fpDefault, 12, fssPlain}, false, "Menlo;12"},
      {{0, "Helvetica Neue", fpVariable, 8, fssItalic}, false, "Helvetica Neue;;[I];;V"},
      {{0, "A;B", fpDefault, -13, fssBoldItalic}, false, "ASEMI_COLONB;-13;[B, I]"},
      {{0, "Monaco", fpDefault, 0, fssPlain}, false, "Monaco;0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VtFontDefToStr(c.Def, c.Force), c.Text);
    EXPECT_EQ(VtStrToFontDef(c.Text), c.Def) << c.Text;
  }
  // An inherited style is written as plain and so reads back as plain.
  const TVtFontDef inherit = {0, "Menlo", fpDefault, 8, fssInherit};
  EXPECT_EQ(VtFontDefToStr(inherit, false), "Menlo");
  EXPECT_EQ(VtFontDefToStr(inherit, true), "Menlo;8;[];;D");
}

TEST(GraphicsFontDef, DefaultsAndMalformedTexts)
{
  const TVtFontDef def = {0, "Menlo", fpFixed, 11, fssBold};
  const TVtFontDef other = {0, "menlo", fpFixed, 11, fssBold};  // names compare case-sensitively
  EXPECT_NE(def, other);
  EXPECT_EQ(VtFontDefToStrDef(def, def, false), "");
  EXPECT_EQ(VtFontDefToStrDef(def, def, true), "Menlo;11;[B];;F");
  // The default is compared as a whole: the names differ in one letter, and the size, style and
  // pitch are written although they match it.
  EXPECT_EQ(VtFontDefToStrDef(other, def, false), "menlo;11;[B];;F");

  EXPECT_EQ(VtStrToFontDef(""), (TVtFontDef{0, "", fpDefault, 8, fssPlain}));
  struct TCase {
    const char* Text;
    TVtFontDef Expected;
  };
  // The given default counts only when the name is missing. Once there is a name, a bad field
  // falls back to the standard value, so "x" gives size 8 and not the 11 of def. $10 is read as
  // hexadecimal 16, and 99999999999 does not fit an integer.
  const std::vector<TCase> cases = {
      {"", def},
      {";12;[B];;F", def},                                         // no name: the default whole
      {"Menlo;x;[Bold];ignored;f", {0, "Menlo", fpDefault, 8, fssPlain}},  // each bad field its default
      {"Menlo;$10;-", {0, "Menlo", fpDefault, 16, fssInherit}},
      {"Menlo;99999999999", {0, "Menlo", fpDefault, 8, fssPlain}},
      {"Menlo;12;[I];;V;extra", {0, "Menlo", fpVariable, 12, fssItalic}},
  };
  for (const auto& c : cases) EXPECT_EQ(VtStrToFontDefEx(c.Text, def), c.Expected) << c.Text;
}

TEST(GraphicsFontDef, StandardFonts)
{
  EXPECT_EQ(VtFixedPitchFontDef(fsSmaller), (TVtFontDef{0, "default", fpFixed, 10, fssPlain}));
  EXPECT_EQ(VtFixedPitchFontDef(fsNormal), (TVtFontDef{0, "default", fpFixed, 12, fssPlain}));
  EXPECT_EQ(VtFixedPitchFontDef(fsLarger), (TVtFontDef{0, "default", fpFixed, 14, fssPlain}));
  const TVtFontDef icon = VtIconFontDef();
  EXPECT_EQ(icon.Name, "default");
  // The icon font's size and style are not fixed here; it only has to survive being written and
  // read back.
  EXPECT_EQ(VtStrToFontDefEx(VtFontDefToStr(icon, false), {}), icon);
  EXPECT_EQ(InheritColorStyle, (TVtColorStyle{clDefault, clDefault, fssInherit}));
}

}  // namespace
