/*
 * Converts colours between packed RGB, HSL, HSV and text, derives dimmed, hatching and boosted
 * colours from them, and turns font definitions into field texts and back. The colour rules first
 * resolve system colours through ColorToRGB, then compute in fractions or bytes and pack the
 * result again, with ToByte as the common rounding and clamping step. The font writers and readers
 * form pairs that must agree on codes, field order and defaults. The only shared mutable state is
 * the installed system colour function, kept in an atomic so that it can be replaced while other
 * threads resolve colours.
 */
#include "VtGraphics.h"

#include "LclTypes.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

std::atomic<TVtSysColorFunc> SysColorFunc{nullptr};

// Rounding to nearest with ties to even (the default floating-point mode).
int Round(double X)
{
  return static_cast<int>(std::nearbyint(X));
}

// 0.5 gives 127.5 and so 128, the even neighbour; 1.2 gives 306 and is clamped to 255.
std::uint8_t ToByte(double Fraction)
{
  return static_cast<std::uint8_t>(std::clamp(Round(Fraction * 255), 0, 255));
}

// The hue part shared by the HSL and HSV conversions; the components are
// fractions with Max > Min.
double HueOf(double R, double G, double B, double Max, double Delta)
{
  // Each term is that component's distance from Max, scaled by Delta, so Delta must not be zero.
  // Pure green has dR and dB of 2/3 and gives 1/3. Magenta takes the red branch, gets 1/2 - 2/3 =
  // -1/6 and is wrapped to 5/6.
  const double dR = ((Max - R) / 6 + Delta / 2) / Delta;
  const double dG = ((Max - G) / 6 + Delta / 2) / Delta;
  const double dB = ((Max - B) / 6 + Delta / 2) / Delta;
  double h;
  if (R == Max)
    h = dB - dG;
  else if (G == Max)
    h = 1.0 / 3 + dR - dB;
  else
    h = 2.0 / 3 + dG - dR;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  return h;
}

// Indexed by the numeric value of TVtFontStyle, and the next table by TFontPitch, so the order
// must follow the enums.
const char* const FontStyleCodes[] = {"-", "[]", "[B]", "[I]", "[B, I]"};
const char* const FontPitchCodes[] = {"D", "V", "F"};

}  // namespace

// ---------------------------------------------------------------------------
// Colours

void VtSetSysColorFunc(TVtSysColorFunc Func)
{
  SysColorFunc.store(Func);
}

TColor ColorToRGB(TColor Color)
{
  if (Color < 0) {
    const TVtSysColorFunc func = SysColorFunc.load();
    Color = func ? func(Color & 0xFF) : 0;
  }
  // The mask also applies to what the installed function answers. The special values lose their
  // meaning here: clNone becomes white and clDefault black, so callers that care test for them
  // first.
  return Color & 0xFFFFFF;
}

std::string VtColorToStr(TColor Color)
{
  if (Color == clDefault) return "-";
  char buffer[16];
  // The unsigned cast makes a system colour print as eight digits.
  std::snprintf(buffer, sizeof buffer, "$%06X", static_cast<unsigned>(static_cast<std::uint32_t>(Color)));
  return buffer;
}

TColor VtStrToColorDef(std::string_view Text, TColor Default)
{
  if (Text == "-") return clDefault;
  std::int32_t value;
  return TryStrToInt(Text, value) ? value : Default;
}

THSL VtRGBToHSL(TColor Color)
{
  const double r = Red(Color) / 255.0, g = Green(Color) / 255.0, b = Blue(Color) / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double delta = max - min;
  const double l = (max + min) / 2;
  // Greys leave here because the hue and saturation below would divide by zero; black and white
  // are among them.
  if (delta == 0) return {0, 0, ToByte(l)};
  const double s = l < 0.5 ? delta / (max + min) : delta / (2 - max - min);
  return {ToByte(HueOf(r, g, b, max, delta)), ToByte(s), ToByte(l)};
}

TColor VtHSLToRGB(THSL HSL)
{
  const double h = HSL.H / 255.0, s = HSL.S / 255.0, l = HSL.L / 255.0;
  if (HSL.S == 0) return RGBEx(l, l, l);
  // m2 and m1 are the highest and lowest channel values; the lambda picks a level between them for
  // each channel, a third of the circle apart. Bytes make the round trip approximate: pure red
  // becomes H 0, S 255, L 128 and comes back as 255, 1, 1.
  const double m2 = l < 0.5 ? l * (1 + s) : (l + s) - s * l;
  const double m1 = 2 * l - m2;
  auto hue = [m1, m2](double x) {
    if (x < 0) x += 1;
    if (x > 1) x -= 1;
    if (6 * x < 1) return m1 + (m2 - m1) * 6 * x;
    if (2 * x < 1) return m2;
    if (3 * x < 2) return m1 + (m2 - m1) * (2.0 / 3 - x) * 6;
    return m1;
  };
  return RGBEx(hue(h + 1.0 / 3), hue(h), hue(h - 1.0 / 3));
}

THSV VtRGBToHSV(TColor Color)
{
  const double r = Red(Color) / 255.0, g = Green(Color) / 255.0, b = Blue(Color) / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double delta = max - min;
  // This covers black too, so max is above zero in the division below.
  if (delta == 0) return {0, 0, ToByte(max)};
  return {ToByte(HueOf(r, g, b, max, delta)), ToByte(delta / max), ToByte(max)};
}

TColor VtHSVToRGB(THSV HSV)
{
  const double s = HSV.S / 255.0, v = HSV.V / 255.0;
  if (HSV.S == 0) return RGBEx(v, v, v);
  double h = HSV.H / 255.0 * 6;
  // Hue 255 is the full circle and equals hue 0; without this it would fall into the last sector.
  if (h == 6) h = 0;
  // The whole part picks one of six sectors and the rest blends within it. H 51 with S and V at
  // 255 gives 1.2: sector 1, q = 0.8, hence 204, 255, 0.
  const double i = std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * (h - i)), t = v * (1 - s * (1 - (h - i)));
  switch (static_cast<int>(i)) {
    case 0: return RGBEx(v, t, p);
    case 1: return RGBEx(q, v, p);
    case 2: return RGBEx(p, v, t);
    case 3: return RGBEx(p, q, v);
    case 4: return RGBEx(t, p, v);
    default: return RGBEx(v, p, q);
  }
}

TColor RGBEx(double Red, double Green, double Blue)
{
  return RGBToColor(ToByte(Red), ToByte(Green), ToByte(Blue));
}

TColor VtDimColor(TColor Color, int Percent, TColor Target)
{
  // The special values must go before ColorToRGB, which would turn them into white or black.
  if (Percent == 0 || Color == clNone || Color == clDefault) return Color;
  if (Percent >= 100) return Target;
  const TColor c1 = ColorToRGB(Color), c2 = ColorToRGB(Target);
  // A negative percentage moves away from Target; the channels stay bytes.
  auto blend = [Percent](int a, int b) {
    // From 200 towards 100, 25 percent gives 175 and -50 percent gives 250.
    return static_cast<std::uint8_t>(std::clamp(a + MulDiv(Percent, b - a, 100), 0, 255));
  };
  return RGBToColor(blend(Red(c1), Red(c2)), blend(Green(c1), Green(c2)), blend(Blue(c1), Blue(c2)));
}

TColor VtDiagonalColor(TColor Color, TColor Background, TColor Basis, bool Dark, bool Strong)
{
  const TColor basis = ColorToRGB(Basis);
  const int a = (Red(basis) + Green(basis) + Blue(basis)) / 3;
  // The average a runs from 0 to 255, so the amount is 40 to 70 percent, or 50 to 90 when Strong.
  // An average of 128 without Strong gives 15 + 40 = 55.
  int amount = Strong ? a * 40 / 255 + 50 : a * 30 / 255 + 40;
  if (Dark) amount += 20;
  return VtDimColor(Color, amount, Background);
}

TColor VtBoostContrast(TColor Color, bool BoostGray)
{
  THSV hsv = VtRGBToHSV(ColorToRGB(Color));
  if (hsv.S > 0) {
    // Saturation 100 becomes 170 and is lifted to 192; 150 becomes 220.
    hsv.S = static_cast<std::uint8_t>(std::clamp(hsv.S + 70, 192, 255));
    hsv.V = std::max<std::uint8_t>(hsv.V, 192);
  } else if (BoostGray) {
    // The scaling by 256/224 keeps light greys light after the subtraction: 255 gives 254, 128
    // gives 109, and 32 or less gives 0. The result always fits a byte.
    hsv.V = static_cast<std::uint8_t>(std::max(hsv.V - 32, 0) * 256 / 224);
  }
  return VtHSVToRGB(hsv);
}

TColor VtLimitColor(TColor Color, std::uint8_t MinSaturation, std::uint8_t MaxSaturation,
                    std::uint8_t MinLightness, std::uint8_t MaxLightness)
{
  const TColor color = ColorToRGB(Color);
  // A grey has hue 0, so raising its saturation to the minimum would tint it red.
  if (Red(color) == Green(color) && Green(color) == Blue(color)) return color;
  THSL hsl = VtRGBToHSL(color);
  // When the bounds cross, the lower one wins.
  hsl.S = static_cast<std::uint8_t>(MaxMin(MaxSaturation, MinSaturation, hsl.S));
  hsl.L = static_cast<std::uint8_t>(MaxMin(MaxLightness, MinLightness, hsl.L));
  return VtHSLToRGB(hsl);
}

// Compares lightness already rounded to bytes, and strictly: pure red and pure blue both have 128,
// so neither is darker than the other.
bool VtIsDarkerColor(TColor Color1, TColor Color2)
{
  return VtRGBToHSL(ColorToRGB(Color1)).L < VtRGBToHSL(ColorToRGB(Color2)).L;
}

// ---------------------------------------------------------------------------
// Font styles and definitions

std::string VtFontStyleToStrDef(TVtFontStyle Style, TVtFontStyle Default, bool Force)
{
  if (Style == Default && !Force) return {};
  return FontStyleCodes[Style];
}

TVtFontStyle VtStrToFontStyleDef(std::string_view Text, TVtFontStyle Default)
{
  if (Text == "-") return fssInherit;
  if (Text.size() < 2 || Text.front() != '[' || Text.back() != ']') return Default;
  const std::string_view inner = Text.substr(1, Text.size() - 2);
  bool bold = false, italic = false;
  std::size_t i = 0;
  auto skipSpaces = [&] {
    while (i < inner.size() && inner[i] == ' ') ++i;
  };
  skipSpaces();
  while (i < inner.size()) {
    const std::size_t start = i;
    while (i < inner.size() && inner[i] != ' ' && inner[i] != ',') ++i;
    // A token must be exactly one letter, so "[BI]" gives Default. An empty token, from a leading
    // or doubled comma, fails here as well.
    if (i - start != 1) return Default;
    switch (inner[start]) {
      case 'B': case 'b': bold = true; break;
      case 'I': case 'i': italic = true; break;
      default: return Default;
    }
    skipSpaces();
    if (i < inner.size() && inner[i] == ',') {
      ++i;
      skipSpaces();
      // A comma must be followed by a token.
      if (i == inner.size()) return Default;
    }
  }
  if (bold) return italic ? fssBoldItalic : fssBold;
  return italic ? fssItalic : fssPlain;
}

std::string VtFontPitchToStrDef(TFontPitch Pitch, TFontPitch Default, bool Force)
{
  if (Pitch == Default && !Force) return {};
  return FontPitchCodes[Pitch];
}

TFontPitch VtStrToFontPitchDef(std::string_view Text, TFontPitch Default)
{
  if (Text == "D") return fpDefault;
  if (Text == "V") return fpVariable;
  if (Text == "F") return fpFixed;
  return Default;
}

TVtFontStyle VtFontStyleOfSet(TFontStyles Styles)
{
  const bool bold = Styles.Contains(fsBold), italic = Styles.Contains(fsItalic);
  if (bold) return italic ? fssBoldItalic : fssBold;
  return italic ? fssItalic : fssPlain;
}

TFontStyles VtFontStyleToSet(TVtFontStyle Style, TFontStyles Base)
{
  switch (Style) {
    case fssInherit: return Base;
    case fssPlain: return {};
    case fssBold: return {fsBold};
    case fssItalic: return {fsItalic};
    case fssBoldItalic: return {fsBold, fsItalic};
  }
  return {};
}

std::string VtFontDefToStr(const TVtFontDef& FontDef, bool Force)
{
  // An inherited style is written as plain, so it does not survive a round trip through the text.
  const TVtFontStyle style = FontDef.Style == fssInherit ? fssPlain : FontDef.Style;
  return VtFieldsToStr({
      FontDef.Name,
      VtIntToStrDef(FontDef.Size, 8, Force),
      VtFontStyleToStrDef(style, fssPlain, Force),
      std::string(),
      VtFontPitchToStrDef(FontDef.Pitch, fpDefault, Force),
  });
}

std::string VtFontDefToStrDef(const TVtFontDef& FontDef, const TVtFontDef& Default, bool Force)
{
  if (!Force && FontDef == Default) return {};
  return VtFontDefToStr(FontDef, Force);
}

TVtFontDef VtStrToFontDef(std::string_view Text)
{
  const std::vector<std::string> fields = VtStrToFields(Text, 5);
  TVtFontDef result;
  result.Name = fields[0];
  // The same 8 that VtFontDefToStr leaves out; the two must change together, or stored texts
  // without a size would read back differently.
  if (!TryStrToInt(fields[1], result.Size)) result.Size = 8;
  result.Style = VtStrToFontStyleDef(fields[2], fssPlain);
  // Pitch is the fifth field; the fourth is skipped here and written empty.
  result.Pitch = VtStrToFontPitchDef(fields[4], fpDefault);
  return result;
}

TVtFontDef VtStrToFontDefEx(std::string_view Text, const TVtFontDef& Default)
{
  TVtFontDef result = VtStrToFontDef(Text);
  // Without a name the whole Default is taken, and a size or style in the text is dropped.
  return result.Name.empty() ? Default : result;
}

TVtFontDef VtIconFontDef()
{
  // Size 0 leaves the size to the platform, as a live font at its default has it.
  return {0, "default", fpDefault, 0, fssPlain};
}

TVtFontDef VtFixedPitchFontDef(TVtFontSize Size)
{
  const std::int32_t size = Size == fsSmaller ? 10 : Size == fsLarger ? 14 : 12;
  return {0, "default", fpFixed, size, fssPlain};
}
