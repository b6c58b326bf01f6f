// Number, Boolean, enumeration and set texts, logical comparison of texts, and
// the fixed English format settings. Part of the string procedures: callers
// include VtStrProcs.h.
#pragma once

#include "VtClasses.h"
#include "VtFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// Fixed English (United States) settings for texts that must not depend on the
// user's locale: settings files, protocol values. A function rather than a
// variable, so that code running during static initialisation of other files
// finds it built.
const TFormatSettings& FormatSettingsEn();

// ---------------------------------------------------------------------------
// Number and Boolean texts

std::string VtBoolToStr(bool B);  // "True" or "False"
// Empty when B equals Default and Always is false.
std::string VtBoolToStrDef(bool B, bool Default, bool Always);
// "True" and "False" in any letter case, or a number (0 false, else true);
// Default for any other text.
bool VtStrToBoolDef(std::string_view S, bool Default);
// Empty when N equals Default and Always is false; else N in decimal.
std::string VtIntToStrDef(std::int64_t N, std::int64_t Default, bool Always);
// N with the digit grouping of the user's locale ("1,234,567").
std::string VtIntToFormattedStr(std::int64_t N);
// X in the general float format with a point, for stored texts: 15 significant
// digits, fixed notation for magnitudes from 1E-5 with at most 15 integer
// digits, else scientific ("1E20", "1.5E-10").
std::string VtFloatToStr(double X);
// S read with a point as decimal separator (an optional sign, digits, fraction
// and exponent; "INF", "-INF" and "NAN" as VtFloatToStr writes them); Default
// when S is not such a number.
double VtStrToFloatDef(std::string_view S, double Default);
// X for display with the locale's decimal separator: no decimals from 100 on,
// at most one from 10 on, else at most two.
std::string VtFormatFloat(double X);
// A byte count as words: "Unknown size" below 0; the exact count with digit
// grouping, or the count in the largest unit it reaches ("1.5 KB", "118 MB").
std::string VtByteCountToStr(std::int64_t N, bool Exact);
// A duration as words: seconds below a minute, else minutes and seconds, hours
// and minutes, or days and hours.
std::string VtElapsedToStr(float Seconds);
// N in octal, left-padded with "0" to MinDigits; a negative N gives "-" and the
// padded digits of its magnitude; 0 gives MinDigits zeros.
std::string VtIntToOct(std::int64_t N, int MinDigits);
// The value of the octal digits of S (each byte taken as a digit, unchecked).
std::int64_t VtOctToInt(std::string_view S);
// Spreadsheet-column letters: 1 "A", 26 "Z", 27 "AA"; empty for N <= 0.
std::string VtNumToAlpha(int N);
// The inverse of VtNumToAlpha, letters of either case; false (and N 0) for
// another byte or a value beyond the 32-bit signed range; "" gives 0.
bool VtTryAlphaToNum(std::string_view S, int& N);
// Reads an unsigned decimal number (or hexadecimal after "$" when AllowHex)
// into the Size bytes (1, 2, 4 or 8) at Dest in native byte order. Dest is
// zeroed first and stays zero on failure: a byte that is not a digit, no digits,
// a value too large for Size bytes, or another Size.
bool VtTryStrToUInt(std::string_view S, void* Dest, int Size, bool AllowHex);
// One letter per set file-attribute bit: "RHS.DA.NTZLCOIEV.X.PU.M" in bit
// order, "." letters skipped; bit 22 (recall on data access) implies offline.
std::string VtDOSAttrToStr(std::uint32_t Attr);

// ---------------------------------------------------------------------------
// Enumeration and set texts

// The identifiers of an enumeration, one per ordinal from 0, standing in for
// run-time type information.
struct TVtEnumTypeInfo {
  std::string_view Name;
  std::span<const std::string_view> Names;
};

// The identifier of Value; empty when Value is not an ordinal of the type.
std::string VtEnumToStr(int Value, const TVtEnumTypeInfo& TypeInfo);
// The ordinal named S, letter case ignored; Default when S names none.
int VtStrToEnumDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, int Default);
// "[" the identifiers of the set bits (0 to 31) joined by ", " "]"; "[]" when
// empty. Bits without an identifier are left out.
std::string VtSetToStr(std::uint32_t Value, const TVtEnumTypeInfo& TypeInfo);
// Reads what VtSetToStr writes; Default for any malformed text or unknown name.
std::uint32_t VtStrToSetDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, std::uint32_t Default);

template <typename E>
  requires std::is_enum_v<E>
std::string VtEnumToStr(E Value, const TVtEnumTypeInfo& TypeInfo)
{
  return VtEnumToStr(static_cast<int>(Value), TypeInfo);
}

template <typename E>
  requires std::is_enum_v<E>
E VtStrToEnumDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, E Default)
{
  return static_cast<E>(VtStrToEnumDef(S, TypeInfo, static_cast<int>(Default)));
}

template <typename E>
std::string VtSetToStr(TVtSet<E> Value, const TVtEnumTypeInfo& TypeInfo)
{
  return VtSetToStr(Value.Bits(), TypeInfo);
}

template <typename E>
TVtSet<E> VtStrToSetDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, TVtSet<E> Default)
{
  return TVtSet<E>::FromBits(VtStrToSetDef(S, TypeInfo, Default.Bits()));
}

// ---------------------------------------------------------------------------
// Comparison

enum TVtStringCompareOption : std::uint8_t {
  scoCaseInsensitive,  // letter case does not count
  scoNumeric,          // digit runs compare by value: "file2" before "file10"
  scoForcedOrdering,   // only identical texts are equal; case orders otherwise equal texts
};
using TVtStringCompareOptions = TVtSet<TVtStringCompareOption>;

// -1, 0 or 1: two empty texts are equal, an empty text sorts first, else the
// collation of the root locale with the options. The order does not depend on
// the user's locale, so written files sort the same on every machine.
int VtNSStringCompare(std::string_view A, std::string_view B, TVtStringCompareOptions Options);
// S in upper case by ICU's full upper-casing of the root locale (so "ß"
// becomes "SS"), the same on every machine; text of ASCII characters only is
// mapped byte by byte. Ill-formed UTF-8 sequences are kept as they are.
std::string VtUpperCase(std::string_view S);
// Case-insensitive, numeric and forced ordering: case breaks ties only.
int VtCompareLogicalStr(std::string_view A, std::string_view B);
// Case-insensitive and numeric: texts that differ only in case are equal.
int VtCompareLogicalText(std::string_view A, std::string_view B);
// A byte string whose order (std::string's compare) is VtCompareLogicalText's
// order of the texts: for sorting many texts, each key made once. Texts that
// compare equal may still get different keys.
std::string VtLogicalTextSortKey(std::string_view S);
// Appends S's key to Keys (for many keys in one buffer).
void VtAppendLogicalTextSortKey(std::string_view S, std::string& Keys);
// A quicker key for a text of printable ASCII characters and Latin letters
// up to U+017F that have one primary weight each, with digit runs of at most
// 30 digits: appends it to Keys and answers true; other texts append nothing
// and answer false. Such keys order texts as VtCompareLogicalText does,
// except that texts differing only in letter case, accents or leading zeros
// get equal keys (compare those with VtCompareLogicalText); they never mix
// with VtAppendLogicalTextSortKey's keys.
bool VtAppendLogicalTextQuickKey(std::string_view S, std::string& Keys);
