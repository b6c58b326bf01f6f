// UTF-8 and UTF-16 in one place. Every unit that decodes, encodes or checks
// Unicode text uses these, so they all agree on what valid UTF-8 is: the
// well-formed sequences of the Unicode standard (shortest form, no
// surrogates, nothing above U+10FFFF). Also the ASCII case helpers.
//
// A bad byte is one unit. The line reader keeps its own vectorised block scan,
// which checks UTF-8 while it looks for line endings, and falls back to these
// for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What VtUtf8Next answers for a byte that starts no well-formed sequence.
inline constexpr char32_t VtUtf8Bad = 0xFFFFFFFF;
inline constexpr char32_t VtReplacementChar = 0xFFFD;

// The length of the well-formed sequence at P (P < End): 1 to 4; 0 when the
// bytes there are none; -1 when they begin one that End cuts short.
inline int VtUtf8SequenceLength(const char* P, const char* End)
{
  const auto lead = static_cast<unsigned char>(*P);
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;        // no overlong forms
    else if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    if (k >= End - P) return -1;
    const auto b = static_cast<unsigned char>(P[k]);
    if (b < low || b > high) return 0;
    low = 0x80, high = 0xBF;
  }
  return length;
}

// The code point of the well-formed sequence at P, advancing P past it; for a
// byte that starts none, VtUtf8Bad, advancing P by that one byte. P < End.
inline char32_t VtUtf8Next(const char*& P, const char* End)
{
  const int length = VtUtf8SequenceLength(P, End);
  if (length <= 0) {
    ++P;
    return VtUtf8Bad;
  }
  const auto lead = static_cast<unsigned char>(*P++);
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(*P++) & 0x3F);
  return c;
}

// The byte length of a sequence by its lead byte alone: 1 for ASCII and for
// bytes that lead nothing (trail bytes, C0, C1, F5..FF), else 2 to 4.
constexpr int VtUtf8LeadLength(std::uint8_t Lead)
{
  if (Lead >= 0xC2 && Lead <= 0xDF) return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF) return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4) return 4;
  return 1;
}

constexpr bool VtUtf8IsTrail(std::uint8_t B)
{
  return (B & 0xC0) == 0x80;
}

// Writes the UTF-8 form of a Unicode scalar value at Out (room for 4 bytes)
// and answers the end; a surrogate or a value above U+10FFFF is written as
// U+FFFD.
inline char* VtUtf8Put(char* Out, char32_t C)
{
  if (C < 0x80) {
    *Out++ = static_cast<char>(C);
    return Out;
  }
  if (C < 0x800) {
    *Out++ = static_cast<char>(0xC0 | C >> 6);
  } else {
    if (C < 0x10000) {
      if (C >= 0xD800 && C <= 0xDFFF) C = VtReplacementChar;
      *Out++ = static_cast<char>(0xE0 | C >> 12);
    } else {
      if (C > 0x10FFFF) return VtUtf8Put(Out, VtReplacementChar);
      *Out++ = static_cast<char>(0xF0 | C >> 18);
      *Out++ = static_cast<char>(0x80 | (C >> 12 & 0x3F));
    }
    *Out++ = static_cast<char>(0x80 | (C >> 6 & 0x3F));
  }
  *Out++ = static_cast<char>(0x80 | (C & 0x3F));
  return Out;
}

// Appends the UTF-8 form of a Unicode scalar value, as VtUtf8Put writes it.
inline void VtUtf8Append(std::string& S, char32_t C)
{
  char bytes[4];
  S.append(bytes, VtUtf8Put(bytes, C));
}
inline std::string VtUtf8Of(char32_t C)
{
  std::string s;
  VtUtf8Append(s, C);
  return s;
}

// Whether the whole text is well-formed UTF-8 (vectorised where the processor allows).
bool VtUtf8Valid(std::string_view S);

// S for showing (logs, messages, window text): each byte that starts no
// well-formed sequence becomes "\xHH" (upper-case hex digits); well-formed
// text comes back unchanged. Names on disk are bytes and keep their raw form
// everywhere else.
std::string VtUtf8Escaped(std::string_view S);

// The code point of the UTF-16 unit or surrogate pair at P, advancing P past
// it; a lone surrogate answers itself. P < End.
inline char32_t VtUtf16Next(const char16_t*& P, const char16_t* End)
{
  const char16_t u = *P++;
  if (u >= 0xD800 && u <= 0xDBFF && P < End && *P >= 0xDC00 && *P <= 0xDFFF)
    return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (*P++ - 0xDC00);
  return u;
}

void VtUtf16Append(std::u16string& S, char32_t C);

// Conversions between the two forms; ill-formed bytes and lone surrogates
// become U+FFFD, one for each byte or unit.
std::u16string VtUtf8ToUtf16(std::string_view S);
std::string VtUtf16ToUtf8(std::u16string_view W);

// ASCII letters only; every other byte is left as it is.
constexpr char VtAsciiLower(char C)
{
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}
constexpr char VtAsciiUpper(char C)
{
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}
// Equal but for the case of ASCII letters.
bool VtAsciiSameText(std::string_view A, std::string_view B);
