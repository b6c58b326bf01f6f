// Colours and font definitions as the settings stores keep them: colour and
// font texts, the colour rules by which views derive dimmed, boosted and
// hatching colours from the user's choices, and pixel records over bitmap
// rows. No platform font or bitmap here (VtGraphicsGui has the live ones).
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"

#include <array>

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Colours

// A colour: 0x00BBGGRR for a literal colour (red in the lowest byte). A value
// with the high bit set is a system colour; clNone and clDefault are special.
using TColor = std::int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// The shared view colours: the light appearance's values until the theme
// manager (main thread) writes those of the current appearance; views read
// them as they paint.
inline TColor clAltPanel = 0xEDE7E3;
inline TColor clBlueLink = 0xBF510F;
inline TColor clFaintLine = 0xC0C0C0;
inline TColor clFindFail = 0xC4C4FF;
inline TColor clGrayEdge = 0x909090;
inline TColor clHexCurBgColor = 0xFFFF00;
inline TColor clSearchHighlight = 0xC1FFFF;
inline TColor clSidebarEdge = 0x909090;

constexpr std::uint8_t Red(TColor Color) { return static_cast<std::uint8_t>(Color); }
constexpr std::uint8_t Green(TColor Color) { return static_cast<std::uint8_t>(Color >> 8); }
constexpr std::uint8_t Blue(TColor Color) { return static_cast<std::uint8_t>(Color >> 16); }
constexpr TColor RGBToColor(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}

// Maps a system colour (high bit set, index in the low byte) to its current
// literal value. The GUI installs one; without it system colours resolve to black.
using TVtSysColorFunc = TColor (*)(int Index);
void VtSetSysColorFunc(TVtSysColorFunc Func);
// The literal RGB value of a colour: system colours through the installed
// function, every other value its low three bytes.
TColor ColorToRGB(TColor Color);

// "-" for clDefault, else "$" and the value in upper-case hexadecimal with at
// least six digits ("$0000FF", "$1FFFFFFF", "$8000000D").
std::string VtColorToStr(TColor Color);
// "-" gives clDefault; else a 32-bit integer, decimal or hexadecimal after "$"
// (up to eight digits, so system colours read back), with an optional sign;
// Default when Text is no such number.
TColor VtStrToColorDef(std::string_view Text, TColor Default);

// Hue, saturation and lightness (value), each scaled to 0..255; hue 0..255
// covers the whole colour circle.
struct THSL {
  std::uint8_t H, S, L;
  friend bool operator==(const THSL&, const THSL&) = default;
};
struct THSV {
  std::uint8_t H, S, V;
  friend bool operator==(const THSV&, const THSV&) = default;
};

// The conversions take the colour as it is (low three bytes); callers resolve.
THSL VtRGBToHSL(TColor Color);
TColor VtHSLToRGB(THSL HSL);
THSV VtRGBToHSV(TColor Color);
TColor VtHSVToRGB(THSV HSV);
// The colour of three components in 0..1 (values outside are clamped).
TColor RGBEx(double Red, double Green, double Blue);

// Color blended Percent of the way towards Target, each channel rounded with
// halves away from zero. Color itself for 0 percent, clNone or clDefault;
// Target as it is (not resolved) from 100 percent on.
TColor VtDimColor(TColor Color, int Percent, TColor Target);
// The hatching colour over Background: Color dimmed towards Background by an
// amount that grows with the lightness of Basis, more when Strong or Dark.
TColor VtDiagonalColor(TColor Color, TColor Background, TColor Basis, bool Dark, bool Strong);
// A more saturated, brighter form of a coloured colour; greys are darkened a
// little when BoostGray and kept otherwise.
TColor VtBoostContrast(TColor Color, bool BoostGray);
// The resolved colour with its HSL saturation and lightness clamped to the
// bounds; greys come back resolved and unchanged.
TColor VtLimitColor(TColor Color, std::uint8_t MinSaturation, std::uint8_t MaxSaturation,
                    std::uint8_t MinLightness, std::uint8_t MaxLightness);
// The HSL lightness of resolved Color1 is below that of resolved Color2.
bool VtIsDarkerColor(TColor Color1, TColor Color2);

// ---------------------------------------------------------------------------
// Pixels

// The byte view of a resolved colour: red, green, blue and a fourth byte.
struct TRGBs {
  std::uint8_t R, G, B, A;
  TColor GetVal() const { return static_cast<TColor>(R | (G << 8) | (B << 16) | (std::uint32_t{A} << 24)); }
  void SetVal(TColor Value)
  {
    R = Red(Value);
    G = Green(Value);
    B = Blue(Value);
    A = static_cast<std::uint8_t>(static_cast<std::uint32_t>(Value) >> 24);
  }
  friend bool operator==(const TRGBs&, const TRGBs&) = default;
};

// A pixel of a 24-bit bitmap row, in the bitmap's byte order: red, green,
// blue.
struct TPixel24 {
  std::uint8_t R, G, B;
  TColor GetVal() const { return RGBToColor(R, G, B); }
  void SetVal(TColor Value)
  {
    R = Red(Value);
    G = Green(Value);
    B = Blue(Value);
  }
};

// A pixel of a 32-bit bitmap row: one 0xAARRGGBB value, so blue, green, red,
// alpha in memory on this little-endian platform. GetVal ignores the alpha;
// SetVal keeps it.
struct TPixel32 {
  std::uint8_t B, G, R, A;
  TColor GetVal() const { return RGBToColor(R, G, B); }
  void SetVal(TColor Value)
  {
    R = Red(Value);
    G = Green(Value);
    B = Blue(Value);
  }
};
static_assert(sizeof(TPixel24) == 3 && sizeof(TPixel32) == 4 && sizeof(TRGBs) == 4);

using PPixel24 = TPixel24*;
using PPixel32 = TPixel32*;
using PPixel24Array = TPixel24*;
using PPixel32Array = TPixel32*;

// The colour of a pixel as bytes (fourth byte 0), and a pixel set from them
// (the alpha of a 32-bit pixel kept).
inline TRGBs GetColor24(const TPixel24* P) { return {P->R, P->G, P->B, 0}; }
inline TRGBs GetColor32(const TPixel32* P) { return {P->R, P->G, P->B, 0}; }
inline void SetColor24(TPixel24* P, TRGBs C) { P->SetVal(C.GetVal()); }
inline void SetColor32(TPixel32* P, TRGBs C) { P->SetVal(C.GetVal()); }

// ---------------------------------------------------------------------------
// Font styles and definitions

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TVtSet<TFontStyle>;

// fssInherit: the style comes from elsewhere.
enum TVtFontStyle : std::uint8_t { fssInherit, fssPlain, fssBold, fssItalic, fssBoldItalic };
enum TVtFontSize : std::uint8_t { fsSmaller, fsNormal, fsLarger };

inline constexpr TVtResourceString SFontStyleInherit{"vtgraphics.sfontstyleinherit", "Default"};
inline constexpr TVtResourceString SFontStylePlain{"vtgraphics.sfontstyleplain", "Plain"};
inline constexpr TVtResourceString SFontStyleBold{"vtgraphics.sfontstylebold", "Bold"};
inline constexpr TVtResourceString SFontStyleItalic{"vtgraphics.sfontstyleitalic", "Italic"};
inline constexpr TVtResourceString SFontStyleBoldItalic{"vtgraphics.sfontstylebolditalic", "Bold Italic"};
// The display names of the styles, by TVtFontStyle.
inline constexpr std::array<TVtResourceString, 5> SFontStyle = {SFontStyleInherit, SFontStylePlain, SFontStyleBold,
                                                                SFontStyleItalic, SFontStyleBoldItalic};

struct TVtColorStyle {
  TColor TextColor;
  TColor BkColor;
  TVtFontStyle FontStyle;
  friend bool operator==(const TVtColorStyle&, const TVtColorStyle&) = default;
};

inline constexpr TVtColorStyle InheritColorStyle = {clDefault, clDefault, fssInherit};

// A stored font. Name "default" stands for the system's default font; Size is
// a height as the platform font's Height has it (at 72 pixels per inch its
// magnitude is the size in points). Reserved is always 0 here.
struct TVtFontDef {
  std::uint8_t Reserved = 0;
  std::string Name;
  TFontPitch Pitch = fpDefault;
  std::int32_t Size = 0;
  TVtFontStyle Style = fssInherit;
  // Names compare case-sensitively.
  friend bool operator==(const TVtFontDef&, const TVtFontDef&) = default;
};
using PVtFontDef = TVtFontDef*;

// Codes "-", "[]", "[B]", "[I]", "[B, I]"; empty when Style equals Default and
// not Force.
std::string VtFontStyleToStrDef(TVtFontStyle Style, TVtFontStyle Default, bool Force);
// "-" is fssInherit; "[...]" holds one-letter tokens B and I of either case,
// separated by spaces and/or one comma ("[]" is fssPlain). Default for any
// other text.
TVtFontStyle VtStrToFontStyleDef(std::string_view Text, TVtFontStyle Default);
// Codes "D", "V", "F"; empty when Pitch equals Default and not Force.
std::string VtFontPitchToStrDef(TFontPitch Pitch, TFontPitch Default, bool Force);
// Exactly "D", "V" or "F" (case-sensitive); Default otherwise.
TFontPitch VtStrToFontPitchDef(std::string_view Text, TFontPitch Default);

// Bold and italic of the set; underline and strike-out are not represented.
TVtFontStyle VtFontStyleOfSet(TFontStyles Styles);
// The set of Style; fssInherit gives Base.
TFontStyles VtFontStyleToSet(TVtFontStyle Style, TFontStyles Base);

// The fields name, size, style, an empty field and pitch joined as a field
// text ("Menlo;12;[B];;F"). Without Force size 8, a plain (or inherited) style
// and the default pitch are left empty, so a definition at defaults is its name.
std::string VtFontDefToStr(const TVtFontDef& FontDef, bool Force);
// Empty when FontDef equals Default and not Force.
std::string VtFontDefToStrDef(const TVtFontDef& FontDef, const TVtFontDef& Default, bool Force);
// The definition of a text as VtFontDefToStr writes it; missing or unreadable
// fields take their defaults (size 8, plain, default pitch).
TVtFontDef VtStrToFontDef(std::string_view Text);
// As VtStrToFontDef, but Default when the text gives no name.
TVtFontDef VtStrToFontDefEx(std::string_view Text, const TVtFontDef& Default);

// The system's default font at the platform's default size.
TVtFontDef VtIconFontDef();
// The default font, fixed pitch, plain, at size 10, 12 or 14.
TVtFontDef VtFixedPitchFontDef(TVtFontSize Size);
