#include "VtUtf8.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void VtUtf16Append(std::u16string& S, char32_t C)
{
  if (C >= 0x10000 && C <= 0x10FFFF) {
    S += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
    S += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
  } else {
    S += static_cast<char16_t>(C <= 0xFFFF ? C : VtReplacementChar);
  }
}

std::u16string VtUtf8ToUtf16(std::string_view S)
{
  // An ASCII start is copied unit by unit.
  std::size_t ascii = 0;
  while (ascii < S.size() && static_cast<unsigned char>(S[ascii]) < 0x80) ++ascii;
  std::u16string w(ascii, u'\0');
  for (std::size_t i = 0; i < ascii; ++i) w[i] = static_cast<char16_t>(S[i]);
  if (ascii == S.size()) return w;
  w.reserve(S.size());
  for (const char *p = S.data() + ascii, *end = S.data() + S.size(); p < end;) {
    const char32_t c = VtUtf8Next(p, end);
    VtUtf16Append(w, c == VtUtf8Bad ? VtReplacementChar : c);
  }
  return w;
}

std::string VtUtf16ToUtf8(std::u16string_view W)
{
  // An ASCII start is copied unit by unit.
  std::size_t ascii = 0;
  while (ascii < W.size() && W[ascii] < 0x80) ++ascii;
  std::string s(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) s[i] = static_cast<char>(W[i]);
  if (ascii == W.size()) return s;
  s.reserve(W.size());
  for (const char16_t *p = W.data() + ascii, *end = W.data() + W.size(); p < end;)
    VtUtf8Append(s, VtUtf16Next(p, end));
  return s;
}

bool VtAsciiSameText(std::string_view A, std::string_view B)
{
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (VtAsciiLower(A[i]) != VtAsciiLower(B[i])) return false;
  return true;
}

namespace {

// Byte by byte, with a fast path for ASCII runs.
bool ValidScalar(std::string_view S)
{
  const char* p = S.data();
  const char* const end = p + S.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    if (VtUtf8Next(p, end) == VtUtf8Bad) return false;
  }
  return true;
}

#if defined(__x86_64__)
// The same check sixteen bytes at a time (the table-lookup method of
// Keiser and Lemire): each byte is classified by its own high nibble and the
// two nibbles of the byte before it; the AND of three table look-ups is
// non-zero exactly where a pair of bytes is an error. A second step checks
// that the bytes two and three after a three- or four-byte lead are
// continuation bytes.
namespace utf8check {

// Error bits of a pair of bytes (first, second).
constexpr char TooShort = 1 << 0;   // lead, then no continuation
constexpr char TooLong = 1 << 1;    // ASCII, then continuation
constexpr char Overlong3 = 1 << 2;  // E0 80..9F
constexpr char TooLarge = 1 << 3;   // F4 90..BF, F5..FF
constexpr char Surrogate = 1 << 4;  // ED A0..BF
constexpr char Overlong2 = 1 << 5;  // C0, C1
constexpr char TooLarge1000 = 1 << 6;
constexpr char Overlong4 = 1 << 6;  // F0 80..8F
constexpr char TwoConts = static_cast<char>(0x80);  // continuation, then continuation
constexpr char Carry = TooShort | TooLong | TwoConts;
constexpr char Large = Carry | TooLarge | TooLarge1000;

struct TState {
  __m128i Error;
  __m128i Previous;
  __m128i PreviousIncomplete;  // non-zero where the last bytes begin a sequence that needs more
};

// Branch-free, since ASCII and other blocks alternate unpredictably in most texts.
__attribute__((target("ssse3"), always_inline)) inline void Block(TState& State, __m128i Input)
{
  const __m128i byte1HighTable =
      _mm_setr_epi8(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts, TwoConts,
                    TwoConts, TwoConts, TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
                    TooShort | TooLarge | TooLarge1000 | Overlong4);
  const __m128i byte1LowTable =
      _mm_setr_epi8(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge,
                    Large, Large, Large, Large, Large, Large, Large, Large, Large | Surrogate, Large, Large);
  const __m128i byte2HighTable =
      _mm_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
                    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,
                    TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
                    TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort);
  const __m128i incompleteLimit =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                    static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  const __m128i nibble = _mm_set1_epi8(0x0F);

  const __m128i prev1 = _mm_alignr_epi8(Input, State.Previous, 15);
  const __m128i byte1High = _mm_shuffle_epi8(byte1HighTable, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
  const __m128i byte1Low = _mm_shuffle_epi8(byte1LowTable, _mm_and_si128(prev1, nibble));
  const __m128i byte2High = _mm_shuffle_epi8(byte2HighTable, _mm_and_si128(_mm_srli_epi16(Input, 4), nibble));
  const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
  // Only bytes two and three after 111_____ and 1111____ reach 0x80 here.
  const __m128i prev2 = _mm_alignr_epi8(Input, State.Previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(Input, State.Previous, 13);
  const __m128i must23 = _mm_or_si128(_mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                                      _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80))));
  const __m128i must23x80 = _mm_and_si128(must23, _mm_set1_epi8(static_cast<char>(0x80)));
  State.Error = _mm_or_si128(State.Error, _mm_xor_si128(must23x80, special));
  State.PreviousIncomplete = _mm_subs_epu8(Input, incompleteLimit);
  State.Previous = Input;
}

__attribute__((target("ssse3"))) bool IsValid(std::string_view S)
{
  TState state{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  const char* p = S.data();
  const char* const end = p + S.size();
  for (; end - p >= 64; p += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
      // ASCII: only a sequence left open before it is an error.
      state.Error = _mm_or_si128(state.Error, state.PreviousIncomplete);
      state.PreviousIncomplete = _mm_setzero_si128();
      state.Previous = d;
      continue;
    }
    Block(state, a);
    Block(state, b);
    Block(state, c);
    Block(state, d);
  }
  for (; end - p >= 16; p += 16) Block(state, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  // The rest padded with NUL bytes (at least one), which make any sequence
  // still open at the end an error.
  char tail[16] = {};
  std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  Block(state, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(state.Error, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace utf8check
#endif

}  // namespace

std::string VtUtf8Escaped(std::string_view S)
{
  if (VtUtf8Valid(S)) return std::string(S);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(S.size() + 16);
  const char* p = S.data();
  const char* end = p + S.size();
  while (p < end) {
    const int length = VtUtf8SequenceLength(p, end);
    if (length > 0) {
      out.append(p, static_cast<std::size_t>(length));
      p += length;
    } else {
      const auto b = static_cast<unsigned char>(*p++);
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}

bool VtUtf8Valid(std::string_view S)
{
  if (S.empty()) return true;  // also a view without memory, which the copy of the tail must not see
#if defined(__x86_64__)
  static const bool simd = __builtin_cpu_supports("ssse3");
  if (simd) return utf8check::IsValid(S);
#endif
  return ValidScalar(S);
}
