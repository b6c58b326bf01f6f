#include "VtLineParse.h"

#include "VtFileAPI.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int32_t MaxLineLength = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// The line at the start of S: the length of its text and of the text with its
// ending.
TVtLineEnding SplitLine(std::string_view S, std::size_t& TextLength, std::size_t& Size)
{
  const std::size_t i = S.find_first_of("\r\n");
  if (i == std::string_view::npos) {
    TextLength = Size = S.size();
    return leNone;
  }
  TextLength = i;
  if (S[i] == '\n') {
    Size = i + 1;
    return leLF;
  }
  if (i + 1 < S.size() && S[i + 1] == '\n') {
    Size = i + 2;
    return leCRLF;
  }
  if (i + 2 < S.size() && S[i + 1] == '\r' && S[i + 2] == '\n') {
    Size = i + 3;
    return leCRCRLF;
  }
  Size = i + 1;
  return leCR;
}

// The length of the well-formed UTF-8 sequence at P with N bytes available:
// 1 to 4; 0 when the bytes are not a sequence; -1 when they are the start of
// one cut short by N.
inline int Utf8Sequence(const std::uint8_t* P, std::int64_t N)
{
  const auto* p = reinterpret_cast<const char*>(P);
  return VtUtf8SequenceLength(p, p + N);
}

// The index of the first byte in P[I, Stop) that is LF, CR, a Ctrl-Z when
// CtrlZ is set, or above 127; Stop when there is none.
std::int32_t NextSpecialByte(const std::uint8_t* P, std::int32_t I, std::int32_t Stop, bool CtrlZ)
{
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), sub = _mm_set1_epi8(CtrlZ ? 26 : '\n');
  const auto specials = [&](const std::uint8_t* Q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, sub));
    // the high bit of every hit, and of every byte above 127
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(hits, v)));
  };
  for (; Stop - I >= 32; I += 32) {
    const std::uint32_t mask = specials(P + I) | specials(P + I + 16) << 16;
    if (mask) return I + __builtin_ctz(mask);
  }
  for (; Stop - I >= 16; I += 16) {
    const std::uint32_t mask = specials(P + I);
    if (mask) return I + __builtin_ctz(mask);
  }
#endif
  for (; I < Stop; ++I) {
    const std::uint8_t b = P[I];
    if (b >= 0x80 || b == '\n' || b == '\r' || (b == 26 && CtrlZ)) break;
  }
  return I;
}

// ---------------------------------------------------------------------------
// The map of a UTF-8 block: the length of its well-formed prefix, and the
// positions of the LF, CR and Ctrl-Z bytes in that prefix in order, followed
// by the prefix's length (the stops).


#if defined(__x86_64__)

// Whether MapUtf8 and ScanMapped can run here.
bool CanMap()
{
  static const bool result =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  return result;
}

// The longest prefix of P[0, End) that does not end inside a sequence, where
// P[0, End) is known to be well-formed but for a sequence cut short at End
// (a lead byte that can start none counts as cut short).
std::int32_t WholeSequences(const std::uint8_t* P, std::int32_t End)
{
  std::int32_t lead = End;
  while (lead > 0 && End - lead < 3 && VtUtf8IsTrail(P[lead - 1])) --lead;
  if (lead == 0 || P[lead - 1] < 0xC0) return End;
  const std::uint8_t b = P[lead - 1];
  const std::int32_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 5;  // F8 and up: never whole
  return lead - 1 + length == End ? End : lead - 1;
}

// Writes the stops of the bytes P[0, Count) to Stops, which has room for
// Count + 64, and answers the length of their well-formed UTF-8 prefix,
// 64 bytes a step; runs of ASCII are not validated. High tells whether a
// byte above 127 came before the first fault. The validation checks
// every byte against the one to three bytes before it, 32 at a time:
// each check looks up the error classes a pair of bytes can be in by the
// high and low half of the first byte and the high half of the second, and
// the classes meet only for a bad pair; a continuation byte after another is
// a fault unless a three- or four-byte lead stands two or three bytes back.
#define VT_AVX2 __attribute__((target("avx2,bmi,popcnt")))

// A lookup table of 16 bytes, in both halves.
VT_AVX2 inline __m256i Table(char A0, char A1, char A2, char A3, char A4, char A5, char A6, char A7, char A8, char A9,
                             char A10, char A11, char A12, char A13, char A14, char A15)
{
  return _mm256_setr_epi8(A0, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11, A12, A13, A14, A15, A0, A1, A2, A3, A4, A5,
                          A6, A7, A8, A9, A10, A11, A12, A13, A14, A15);
}

VT_AVX2 inline std::uint32_t Mask(__m256i V)
{
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(V));
}

// The positions of the LF, CR and Ctrl-Z bytes of V.
VT_AVX2 inline std::uint32_t Breaks(__m256i V)
{
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), sub = _mm256_set1_epi8(26);
  return Mask(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(V, lf), _mm256_cmpeq_epi8(V, cr)),
                              _mm256_cmpeq_epi8(V, sub)));
}

// Non-zero at the faulty positions of V, given the 32 bytes before it.
VT_AVX2 inline __m256i Faults(__m256i V, __m256i Before)
{
  constexpr char TooShort = 1 << 0, TooLong = 1 << 1, Overlong3 = 1 << 2, TooLarge = 1 << 3, Surrogate = 1 << 4,
                 Overlong2 = 1 << 5, TooLarge1000 = 1 << 6, Overlong4 = 1 << 6;
  constexpr char TwoConts = static_cast<char>(1 << 7);
  constexpr char Carry = TooShort | TooLong | TwoConts;
  // by the high half of the first byte
  const __m256i firstHigh = Table(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts,
                                  TwoConts, TwoConts, TwoConts, TooShort | Overlong2, TooShort,
                                  TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4);
  // by the low half of the first byte
  constexpr char Large = Carry | TooLarge | TooLarge1000;
  const __m256i firstLow = Table(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
                                 Carry | TooLarge, Large, Large, Large, Large, Large, Large, Large, Large,
                                 Large | Surrogate, Large, Large);
  // by the high half of the second byte
  constexpr char Cont = TooLong | Overlong2 | TwoConts;
  const __m256i secondHigh = Table(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                                   Cont | Overlong3 | TooLarge1000 | Overlong4, Cont | Overlong3 | TooLarge,
                                   Cont | Surrogate | TooLarge, Cont | Surrogate | TooLarge, TooShort, TooShort,
                                   TooShort, TooShort);
  const __m256i lowHalf = _mm256_set1_epi8(0x0F);
  const __m256i thirdByte = _mm256_set1_epi8(0xE0 - 0x80), fourthByte = _mm256_set1_epi8(0xF0 - 0x80);
  const __m256i highBit = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i joint = _mm256_permute2x128_si256(Before, V, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(V, joint, 15);
  const __m256i prev2 = _mm256_alignr_epi8(V, joint, 14);
  const __m256i prev3 = _mm256_alignr_epi8(V, joint, 13);
  const __m256i classes = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), lowHalf)),
                       _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, lowHalf))),
      _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(V, 4), lowHalf)));
  const __m256i longLead = _mm256_and_si256(
      _mm256_or_si256(_mm256_subs_epu8(prev2, thirdByte), _mm256_subs_epu8(prev3, fourthByte)), highBit);
  return _mm256_xor_si256(classes, longLead);
}

// Bits set at the non-zero bytes of V.
VT_AVX2 inline std::uint32_t NonZero(__m256i V)
{
  return ~Mask(_mm256_cmpeq_epi8(V, _mm256_setzero_si256()));
}

VT_AVX2 std::int32_t MapUtf8(const std::uint8_t* P, std::int32_t Count, std::int32_t* Stops, bool& High)
{
  High = false;
  std::int32_t end = Count;
  std::int32_t* stops = Stops;
  bool highBefore = false;
  __m256i before = _mm256_setzero_si256();
  for (std::int32_t at = 0; at < Count; at += 64) {
    alignas(32) std::uint8_t last[64];
    const std::uint8_t* q = P + at;
    if (Count - at < 64) {  // the bytes past the block read as zeros
      std::memset(last, 0, sizeof last);
      std::memcpy(last, q, static_cast<std::size_t>(Count - at));
      q = last;
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    // the positions of the ending characters: four written whether found or
    // not, so that the usual step takes no branch
    std::uint64_t bits = Breaks(a) | static_cast<std::uint64_t>(Breaks(b)) << 32;
    const auto found = static_cast<std::int32_t>(_mm_popcnt_u64(bits));
    std::int32_t k = 0;
    do {
      for (std::int32_t j = 0; j < 4; ++j, ++k) {
        stops[k] = at + static_cast<std::int32_t>(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
      }
    } while (k < found);
    stops += found;
    const std::uint64_t high = Mask(a) | static_cast<std::uint64_t>(Mask(b)) << 32;
    if (high == 0 && !highBefore) {  // ASCII after ASCII
      before = b;
      continue;
    }
    highBefore = high != 0;
    High = High || highBefore;
    const __m256i faultsA = Faults(a, before), faultsB = Faults(b, a);
    const __m256i anyFault = _mm256_or_si256(faultsA, faultsB);
    if (!_mm256_testz_si256(anyFault, anyFault)) {
      const std::uint64_t bad = NonZero(faultsA) | static_cast<std::uint64_t>(NonZero(faultsB)) << 32;
      end = std::min(Count, at + static_cast<std::int32_t>(_tzcnt_u64(bad)));
      break;
    }
    before = b;
  }
  end = WholeSequences(P, end);
  while (stops > Stops && stops[-1] >= end) --stops;
  *stops = end;
  return end;
}

#undef VT_AVX2

#else

bool CanMap() { return false; }

#endif

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// Appends UTF-16 as UTF-8; a lone surrogate becomes U+FFFD and sets Error.
void AppendUtf16(std::string& Text, const char16_t* P, std::size_t Count, bool& Error)
{
  const std::size_t start = Text.size();
  Text.resize(start + 3 * Count);
  char* out = Text.data() + start;
  for (const char16_t* end = P + Count; P < end;) {
    const char32_t c = VtUtf16Next(P, end);
    Error |= c >= 0xD800 && c <= 0xDFFF;
    out = VtUtf8Put(out, c);
  }
  Text.resize(static_cast<std::size_t>(out - Text.data()));
}

// Appends bytes decoded through a byte table as UTF-8; a bad byte sets Error.
void AppendBytes(std::string& Text, const std::uint8_t* P, std::int32_t Count, const TVtByteTable& Table, bool& Error)
{
  const std::size_t start = Text.size();
  Text.resize(start + 3 * static_cast<std::size_t>(Count));
  char* out = Text.data() + start;
  for (std::int32_t i = 0; i < Count; ++i) {
    out = VtUtf8Put(out, Table.Chars[P[i]]);
    if (Table.Bad[P[i]]) Error = true;
  }
  Text.resize(static_cast<std::size_t>(out - Text.data()));
}

// Whether a table reads every byte below 128 alone as that ASCII character.
bool AsciiSame(const TVtByteTable& Table)
{
  for (int b = 0; b < 0x80; ++b)
    if (Table.Chars[b] != b || Table.Bad[b] || Table.Lead[b]) return false;
  return true;
}

// Appends UTF-8 as UTF-16; each byte that does not belong to a well-formed
// sequence becomes U+FFFD and sets Error.
void AppendUtf8(std::u16string& Wide, std::string_view Text, bool& Error)
{
  for (const char *p = Text.data(), *end = p + Text.size(); p < end;) {
    const char32_t c = VtUtf8Next(p, end);
    Error |= c == VtUtf8Bad;
    VtUtf16Append(Wide, c == VtUtf8Bad ? VtReplacementChar : c);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Line records

void TVtLine::Init(std::string AText, TVtLineEnding AEnding)
{
  Text = std::move(AText);
  Ending = AEnding;
}

void TVtLine::Next(std::string& S)
{
  std::size_t textLength, size;
  Ending = SplitLine(S, textLength, size);
  Text.assign(S, 0, textLength);
  S.erase(0, size);
}

void TVtLineW::Init(std::u16string AText, TVtLineEnding AEnding)
{
  Text = std::move(AText);
  Ending = AEnding;
}

TVtLineDynArray VtStrToLines(std::string_view S)
{
  TVtLineDynArray result;
  for (;;) {
    std::size_t textLength, size;
    const TVtLineEnding ending = SplitLine(S, textLength, size);
    if (result.size() == result.capacity())
      result.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(result.capacity()), 16)));
    result.push_back({std::string(S.substr(0, textLength)), ending});
    S.remove_prefix(size);
    if (ending == leNone) break;
  }
  result.shrink_to_fit();
  return result;
}

// ---------------------------------------------------------------------------
// TVtLineParser

namespace {

// Room in front of a block for the units kept from the previous one: at most
// a UTF-8 sequence cut short (3 bytes) or two UTF-16 units.
constexpr std::int32_t Headroom = 16;

}  // namespace

TVtLineParser::TVtLineParser(TStream& AStream) : FStream(&AStream)
{
  AStream.SetPosition(0);
  FStreamSize = AStream.Size();
}

TVtLineParser::~TVtLineParser() = default;

std::int64_t TVtLineParser::ReadFully(std::uint8_t* P, std::int64_t Count)
{
  TStream* source = FStream ? FStream : CopyStream;
  std::int64_t done = 0;
  while (done < Count) {
    const std::int64_t n = source->Read(P + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Reads the next block behind the units not yet used; answers whether the
// block holds units to read.
bool TVtLineParser::Read()
{
  const bool first = !FBuffer;
  if (first) {
    FBuffer.reset(new char16_t[(Headroom + BlockSize) / sizeof(char16_t)]);
    if (CopyStream) CopyStream->SetPosition(0);
  }
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(FBuffer.get()) + Headroom;
  const std::int32_t keep = (FCount - FIndex) * FUnitSize;
  if (keep > 0) std::memmove(data - keep, FBlock + FIndex * FUnitSize, static_cast<std::size_t>(keep));

  const std::int64_t offset = FStreamPos;
  const auto n = static_cast<std::int32_t>(ReadFully(data, BlockSize));
  FStreamPos += n;
  FAtEnd = n < BlockSize;
  if (FStream && CopyStream) {
    if (n > 0 && offset == CopyStream->Position()) CopyStream->WriteBuffer(data, n);
    if (FAtEnd) Copied();
  }
  FBlock = data - keep;
  FBlockOffset = offset - keep;
  FIndex = 0;
  FNextLF = FNextCR = FNextSub = -1;

  const TVtCodePage entry = CodePage;
  if (first) DetectFirstBlock(data, n);
  if (CodePage == CP_DETECT && (VtDetectMultiCodePage(FBlock, keep + n, FConvCodePage, FAtEnd) || n == 0)) {
    CodePage = FConvCodePage;
    VtCodePageToDef(CodePage);
    if (n > 0 && VtCodePageIsGuess(CodePage))
      CodePageSample.assign(reinterpret_cast<const char*>(FBlock), static_cast<std::size_t>(keep + n));
  }
  if (FUnitSize == 1 && CodePage != CP_DETECT && (first || entry == CP_DETECT)) {
    VtDefToCodePage(FConvCodePage);
    FByteScan = FConvCodePage != CP_UTF8;
    FByteTable = FByteScan ? VtByteTable(FConvCodePage) : nullptr;
    FAsciiSame = FByteTable && AsciiSame(*FByteTable);
    if (FByteScan && !FByteTable) FDecoder = std::make_unique<TVtAnsiDecoder>(FConvCodePage);
  }
  if (FUnitSize == 2) {
    if (n % 2 != 0) CodePageError = true;  // a trailing odd byte is no unit
    if (FConvCodePage == CP_UTF16BE) VtWideSwap(reinterpret_cast<char16_t*>(data), static_cast<std::size_t>(n / 2));
  }
  FCount = (keep + n) / FUnitSize;
  FMapEnd = 0;
#if defined(__x86_64__)
  if (FUnitSize == 1 && !FByteScan && CanMap()) {
    if (FStopRoom < FCount + 64) {  // not cleared: only what MapUtf8 writes is read
      FStopRoom = FCount + 64;
      FStops.reset(new std::int32_t[static_cast<std::size_t>(FStopRoom)]);
    }
    bool high;
    FMapEnd = MapUtf8(FBlock, FCount, FStops.get(), high);
    FStop = 0;
  }
#endif

  TVtCodePage before = entry, now = CodePage;
  if (!first && before == CP_DETECT) before = CP_UTF8;
  if (now == CP_DETECT) now = CP_UTF8;
  if (before != now && OnCodePageChanged) OnCodePageChanged(this);
  return FIndex < FCount;
}

void TVtLineParser::DetectFirstBlock(const std::uint8_t* P, std::int32_t N)
{
  const bool utf8Stream = dynamic_cast<TVtUtf8MemoryStream*>(FStream) != nullptr;
  const bool detecting = CodePage == CP_DETECT;
  if (!detecting)
    VtRemoveBOM(CodePage);
  else if (utf8Stream || FStreamSize == 0 || VtDetectBOM(P, N, CP_UTF8))
    CodePage = CP_UTF8;
  else if (VtDetectBOM(P, N, CP_UTF16LE))
    CodePage = CP_UTF16LE;
  else if (VtDetectBOM(P, N, CP_UTF16BE))
    CodePage = CP_UTF16BE;
  else if (!VtDetectUTF16(P, N, CodePage))
    VtDetectXMLCodePage(P, N, CodePage);

  if (VtCodePageIsUTF16(CodePage)) FUnitSize = 2;
  if (CodePage != CP_DETECT) {
    FConvCodePage = CodePage;
    if (VtDetectBOM(P, N, CodePage)) {
      FIndex = CodePage == CP_UTF8 ? 3 : 1;
      VtAddBOM(CodePage);
    }
  }
  if (detecting && !utf8Stream && OnIsBinary && VtDetectBinary(P, N)) OnIsBinary(this);
}

void TVtLineParser::EnsureFirstBlock()
{
  if (!FBuffer) Read();
}

// The index of the first ending character (LF, CR, and Ctrl-Z when it ends
// the text) at or after From in a block of bytes; FCount when there is none.
// Each character is searched for on its own and the find is kept until the
// reading passes it, so a block is scanned once per character.
std::int32_t TVtLineParser::FindEnding(std::int32_t From)
{
  const auto next = [this, From](std::int32_t& Found, int Ch) {
    if (Found < From) {
      const void* p = std::memchr(FBlock + From, Ch, static_cast<std::size_t>(FCount - From));
      Found = p ? static_cast<std::int32_t>(static_cast<const std::uint8_t*>(p) - FBlock) : FCount;
    }
    return Found;
  };
  std::int32_t result = std::min(next(FNextLF, '\n'), next(FNextCR, '\r'));
  if (CtrlZIsEOF) result = std::min(result, next(FNextSub, 26));
  return result;
}

// The scans take the units of one line from the block, from the index up to
// the next ending character, as long as the line's units stay within Budget.
// A line piece always takes at least one character, so that a surrogate pair
// is never split, not even by a budget of 1. A character cut by the end of the
// block stays unread, to be completed by the next block.

// UTF-8 is validated and appended as it is; bytes that belong to no
// well-formed sequence become U+FFFD. One pass finds the ending and the
// non-ASCII bytes, which alone are looked at one by one.
TVtLineParser::TStop TVtLineParser::ScanUtf8(std::string& Text, std::int32_t& Units, std::int32_t Budget)
{
  const std::uint8_t* p = FBlock;
  if (FIndex < FMapEnd && !VtUtf8IsTrail(p[FIndex]) && ScanMapped(Text, Units, Budget)) {
    if (FIndex == FCount) return TStop::BlockEnd;
    const std::uint8_t b = p[FIndex];
    if (b == '\n' || b == '\r' || (b == 26 && CtrlZIsEOF)) return TStop::Ending;
    // the end of the well-formed text, or a Ctrl-Z that is text: go on below
  }
  std::int32_t i = FIndex, run = FIndex, units = Units;
  TStop result;
  for (;;) {
    // ASCII counts one unit a byte, as far as the budget allows
    const std::int32_t room = Budget - units;
    const std::int32_t stop = FCount - i > room ? i + room : FCount;
    const std::int32_t from = i;
    i = NextSpecialByte(p, i, stop, CtrlZIsEOF);
    units += i - from;
    if (i == FCount) {
      result = TStop::BlockEnd;
      break;
    }
    const std::uint8_t b = p[i];
    if (b == '\n' || b == '\r' || (b == 26 && CtrlZIsEOF)) {
      result = TStop::Ending;
      break;
    }
    if (b < 0x80) {  // the budget is used up
      result = TStop::Limit;
      break;
    }
    int length = Utf8Sequence(p + i, FCount - i), seqUnits = 1;
    if (length < 0 && !FAtEnd) {  // completed by the next block
      result = TStop::BlockEnd;
      break;
    }
    if (length == 4) seqUnits = 2;
    if (units + seqUnits > Budget && units > 0) {
      result = TStop::Limit;
      break;
    }
    if (length <= 0) {
      Text.append(reinterpret_cast<const char*>(p + run), static_cast<std::size_t>(i - run));
      Text.append(Replacement);
      if (length < 0) {
        // Cut by the end of the stream (a file cut while it was written):
        // one character that does not decode, no error in the encoding.
        length = FCount - i;
      } else {
        CodePageError = true;
        length = 1;
      }
      run = i + length;
    }
    i += length;
    units += seqUnits;
    // the rest of a word in a non-Latin script, without going back to the search
    while (i < FCount && p[i] >= 0xC2 && p[i] < 0xF0 && units < Budget && (length = Utf8Sequence(p + i, FCount - i)) > 0) {
      i += length;
      ++units;
    }
  }
  Text.append(reinterpret_cast<const char*>(p + run), static_cast<std::size_t>(i - run));
  FIndex = i;
  Units = units;
  return result;
}

// The fast road through a mapped block: from a character boundary in the
// well-formed prefix, the text up to the next stop is well-formed and taken
// in one piece, when it fits the budget. Its UTF-16 length is its byte count
// minus its continuation bytes plus its four-byte lead bytes; no character
// is longer than 3 bytes a unit, so a longer run is not counted at all.
#if defined(__x86_64__)
__attribute__((target("avx2,bmi,popcnt")))
#endif
bool TVtLineParser::ScanMapped(std::string& Text, std::int32_t& Units, std::int32_t Budget)
{
  const std::int32_t from = FIndex;
  while (FStops[FStop] < from) ++FStop;
  const std::int32_t to = FStops[FStop];
  const std::int32_t room = Budget - Units;
  if (to - from > 3 * static_cast<std::int64_t>(room)) return false;
  std::int32_t units = to - from, i = from;
#if defined(__x86_64__)
  const __m256i trailLimit = _mm256_set1_epi8(-64), quadLimit = _mm256_set1_epi8(-17);
  for (; to - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FBlock + i));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    const auto trails = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(trailLimit, v)));
    const auto quads = high & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, quadLimit)));
    units += static_cast<std::int32_t>(_mm_popcnt_u32(quads)) - static_cast<std::int32_t>(_mm_popcnt_u32(trails));
  }
#endif
  for (; i < to; ++i) units += (FBlock[i] >= 0xF0) - VtUtf8IsTrail(FBlock[i]);
  if (units > room) return false;
  Text.append(reinterpret_cast<const char*>(FBlock + from), static_cast<std::size_t>(to - from));
  Units += units;
  FIndex = to;
  return true;
}

// Other single-byte-unit code pages: one unit per byte. Code pages with a
// byte table are decoded through it as they are scanned; for the others the
// bytes are gathered and decoded when the piece is complete.
TVtLineParser::TStop TVtLineParser::ScanBytes(std::string& Text, std::int32_t& Units, std::int32_t Budget)
{
  const std::int32_t end = FindEnding(FIndex);
  if (FByteTable && FByteTable->Lead.any()) return ScanDoubleBytes(Text, Units, Budget, end);
  const std::int32_t take = std::min(end - FIndex, Budget - Units);
  if (FByteTable)
    AppendBytes(Text, FBlock + FIndex, take, *FByteTable, CodePageError);
  else
    FRaw.append(reinterpret_cast<const char*>(FBlock + FIndex), static_cast<std::size_t>(take));
  FIndex += take;
  Units += take;
  if (FIndex < end) return TStop::Limit;
  return end < FCount ? TStop::Ending : TStop::BlockEnd;
}

// Double-byte code pages through their byte table, up to End (the ending or
// the end of the block). A character is never split: a lead byte that the
// block ends with waits for the next block, and a pair that would pass the
// budget starts the next piece, unless it is the first character of this one.
TVtLineParser::TStop TVtLineParser::ScanDoubleBytes(std::string& Text, std::int32_t& Units, std::int32_t Budget,
                                                    std::int32_t End)
{
  const TVtByteTable& table = *FByteTable;
  const std::uint8_t* p = FBlock;
  const std::int32_t stop = FIndex + std::min(End - FIndex, Budget - Units);
  const std::size_t start = Text.size();
  Text.resize(start + 3 * static_cast<std::size_t>(stop - FIndex) + 3);
  char* out = Text.data() + start;
  std::int32_t i = FIndex;
  bool held = false;
  while (i < stop) {
    if (FAsciiSame) {  // ASCII is copied as it is, eight bytes a step
      constexpr std::uint64_t highBits = 0x8080808080808080;
      std::uint64_t word;
      while (stop - i >= 8 && (std::memcpy(&word, p + i, 8), (word & highBits) == 0)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
      }
      while (i < stop && p[i] < 0x80) *out++ = static_cast<char>(p[i++]);
      if (i == stop) break;
    }
    const std::uint8_t b = p[i];
    char16_t c = table.Chars[b];
    std::int32_t length = 1;
    if (table.Lead[b]) {
      if (i + 1 < End) {
        const TVtByteTable::TPairs& pairs = *table.Pairs[b];
        if (!pairs.Bad[p[i + 1]]) {
          if (i + 1 == stop && (i > FIndex || Units > 0)) break;  // the next piece takes the pair
          c = pairs.Chars[p[i + 1]];
          length = 2;
          if (pairs.BadPair[p[i + 1]]) CodePageError = true;
        }
      } else if (End == FCount && !FAtEnd) {
        held = true;  // the next block brings the byte after it
        break;
      }
    }
    if (length == 1 && table.Bad[b]) CodePageError = true;
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | c >> 6);
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | c >> 12);
      *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    i += length;
  }
  Text.resize(static_cast<std::size_t>(out - Text.data()));
  Units += i - FIndex;
  FIndex = i;
  if (held) return TStop::BlockEnd;
  if (i < End) return TStop::Limit;
  return End < FCount ? TStop::Ending : TStop::BlockEnd;
}

TVtLineParser::TStop TVtLineParser::ScanUtf16(std::string& Text, std::int32_t& Units, std::int32_t Budget)
{
  const char16_t* u = this->Units();
  TStop stop = TStop::BlockEnd;
  std::int32_t i = FIndex;
  while (i < FCount) {
    const char16_t c = u[i];
    if (c <= 26 && (c == '\n' || c == '\r' || (c == 26 && CtrlZIsEOF))) {
      stop = TStop::Ending;
      break;
    }
    int units = 1;
    if (IsHighSurrogate(c)) {
      if (i + 1 == FCount && !FAtEnd) break;
      if (i + 1 < FCount && IsLowSurrogate(u[i + 1])) units = 2;
    }
    if (Units + units > Budget && Units > 0) {
      stop = TStop::Limit;
      break;
    }
    i += units;
    Units += units;
  }
  AppendUtf16(Text, u + FIndex, static_cast<std::size_t>(i - FIndex), CodePageError);
  FIndex = i;
  return stop;
}

void TVtLineParser::FlushBytes(std::string& Text)
{
  if (FRaw.empty()) return;
  // Room for the code pages that decode a byte into two units.
  if (FWide.size() < 2 * FRaw.size()) FWide.resize(2 * FRaw.size());
  const std::size_t count = FDecoder->Convert(CodePageError, FRaw.data(), FRaw.size(), FWide.data(), FWide.size());
  AppendUtf16(Text, FWide.data(), count, CodePageError);
  FRaw.clear();
}

// Whether Count units are at hand, reading the next block when needed.
bool TVtLineParser::HasUnits(std::int32_t Count)
{
  if (FCount - FIndex < Count) Read();
  return FCount - FIndex >= Count;
}

void TVtLineParser::ReadEnding(TVtLine& Line)
{
  const auto unit = [this](std::int32_t I) -> char16_t { return FUnitSize == 2 ? Units()[I] : FBlock[I]; };
  if (!HasUnits(1)) return;
  const char16_t c = unit(FIndex);
  if (c == '\n') {
    ++FIndex;
    Line.Ending = leLF;
    return;
  }
  if (c != '\r') return;  // a Ctrl-Z, or text after a cut
  ++FIndex;
  Line.Ending = leCR;
  if (!HasUnits(1)) return;
  if (unit(FIndex) == '\n') {
    ++FIndex;
    Line.Ending = leCRLF;
  } else if (unit(FIndex) == '\r' && HasUnits(2) && unit(FIndex + 1) == '\n') {
    FIndex += 2;
    Line.Ending = leCRCRLF;
  }
}

// Appends one piece of a line to Line.Text and sets its ending.
void TVtLineParser::ReadPiece(std::int32_t& Limit, TVtLine& Line)
{
  Line.Ending = leNone;
  std::int32_t units = 0;
  bool limitReached = false;
  for (;;) {
    if (units >= Limit) {
      limitReached = true;
      break;
    }
    if (FIndex >= FCount && !Read()) break;
    TStop stop;
    if (FUnitSize == 2)
      stop = ScanUtf16(Line.Text, units, Limit);
    else if (FByteScan)
      stop = ScanBytes(Line.Text, units, Limit);
    else
      stop = ScanUtf8(Line.Text, units, Limit);
    if (stop == TStop::Limit) {
      limitReached = true;
      break;
    }
    if (stop == TStop::Ending) break;
    if (FIndex < FCount) Read();  // complete the character the block cut
  }
  FlushBytes(Line.Text);
  if (limitReached || units >= Limit) Line.Ending = leFake;
  ReadEnding(Line);
  Limit -= units;
}

void TVtLineParser::NextLineEx(std::int32_t& Limit, TVtLine& Line)
{
  Line.Text.clear();
  ReadPiece(Limit, Line);
}

// The common case at once: a line of a mapped block that ends in LF or CR
// LF within the block, shorter than any limit, read without asking about its
// ending. Answers false, having read nothing, for any other line.
bool TVtLineParser::NextMappedLine(std::int32_t& From, std::int32_t& To, TVtLineEnding& Ending)
{
  if (FIndex >= FMapEnd || OnEndingIgnored || VtUtf8IsTrail(FBlock[FIndex])) return false;
  const std::int32_t from = FIndex;
  while (FStops[FStop] < from) ++FStop;
  const std::int32_t to = FStops[FStop];
  // A line limit cannot cut a line of fewer bytes than it: UTF-8 takes at
  // least one byte per UTF-16 unit.
  if ((CharPerLine > 0 && to - from >= CharPerLine) || to >= FCount - 1 ||
      (FBlock[to] != '\n' && (FBlock[to] != '\r' || FBlock[to + 1] != '\n')))
    return false;
  const bool lf = FBlock[to] == '\n';
  Ending = lf ? leLF : leCRLF;
  FIndex = lf ? to + 1 : to + 2;
  From = from;
  To = to;
  return true;
}

std::int32_t TVtLineParser::SkipMappedLines(std::int32_t Max, TVtLineEnding* Endings)
{
  if (OnEndingIgnored) return 0;
  // NextMappedLine's test, line after line, on copies of the members: the
  // endings written are bytes, which the compiler must take to change any
  // member.
  const std::uint8_t* const block = FBlock;
  const std::int32_t* const stops = FStops.get();
  const std::int32_t mapEnd = FMapEnd, last = FCount - 1, limit = CharPerLine;
  std::int32_t index = FIndex, stop = FStop, n = 0;
  while (n < Max && index < mapEnd && !VtUtf8IsTrail(block[index])) {
    const std::int32_t from = index;
    while (stops[stop] < from) ++stop;
    const std::int32_t to = stops[stop];
    if ((limit > 0 && to - from >= limit) || to >= last) break;
    if (block[to] == '\n') {
      Endings[n++] = leLF;
      index = to + 1;
    } else if (block[to] == '\r' && block[to + 1] == '\n') {
      Endings[n++] = leCRLF;
      index = to + 2;
    } else {
      break;
    }
  }
  FIndex = index;
  FStop = stop;
  return n;
}

TVtLineEnding TVtLineParser::SkipLine(TVtLine& Scratch)
{
  std::int32_t from, to;
  TVtLineEnding ending;
  if (NextMappedLine(from, to, ending)) return ending;
  NextLine(Scratch);
  return Scratch.Ending;
}

void TVtLineParser::NextLine(TVtLine& Line)
{
  std::int32_t from, to;
  if (NextMappedLine(from, to, Line.Ending)) {
    // Cleared and appended: assigning takes the string's general replacing
    // path, which costs more than copying a short line.
    Line.Text.clear();
    Line.Text.append(reinterpret_cast<const char*>(FBlock + from), static_cast<std::size_t>(to - from));
    return;
  }
  Line.Text.clear();
  std::int32_t limit = CharPerLine;
  for (;;) {
    if (CharPerLine <= 0)
      limit = MaxLineLength - static_cast<std::int32_t>(std::min<std::size_t>(Line.Text.size(), MaxLineLength));
    ReadPiece(limit, Line);
    if (Line.Ending == leNone) return;
    if (Line.Ending == leFake && CharPerLine <= 0) {
      if (Line.Text.size() < static_cast<std::size_t>(MaxLineLength)) continue;
      return;
    }
    if (!OnEndingIgnored) return;
    bool ignored = false;
    OnEndingIgnored(this, Line, ignored);
    if (!ignored) return;
    Line.Text += SLineEnding[Line.Ending];
    // With the limit used up the line cannot go on: it is cut here, the
    // ending kept in its text.
    if (CharPerLine > 0 && limit <= 0) {
      Line.Ending = leFake;
      return;
    }
  }
}

TVtLine TVtLineParser::NextLine()
{
  TVtLine result;
  NextLine(result);
  return result;
}

TVtCodePage TVtLineParser::GetCodePage()
{
  EnsureFirstBlock();
  return CodePage == CP_DETECT ? CP_UTF8 : CodePage;
}

TVtLineParserPos TVtLineParser::GetPos()
{
  EnsureFirstBlock();
  return {FBlockOffset, FIndex};
}

void TVtLineParser::SetPos(const TVtLineParserPos& Pos)
{
  EnsureFirstBlock();
  // Already there (a pass reading on where it stopped): what was found
  // ahead of the index still holds.
  if (Pos.Offset == FBlockOffset && Pos.Index == FIndex) return;
  // A position in bytes within the block read (however it is given) is
  // taken there; going on, the stops passed stay passed.
  if (FUnitSize == 1 && Pos.Offset != FBlockOffset && Pos.Offset + Pos.Index >= FBlockOffset &&
      Pos.Offset + Pos.Index <= FBlockOffset + FCount) {
    const auto index = static_cast<std::int32_t>(Pos.Offset + Pos.Index - FBlockOffset);
    if (index == FIndex) return;
    if (index < FIndex) FStop = 0;
    FIndex = index;
    FNextLF = FNextCR = FNextSub = -1;
    return;
  }
  if (Pos.Offset != FBlockOffset) {
    FStreamPos = Pos.Offset;
    (FStream ? FStream : CopyStream)->SetPosition(Pos.Offset);
    FIndex = FCount;  // keep nothing of the current block
    Read();
  }
  FIndex = Pos.Index;
  FNextLF = FNextCR = FNextSub = -1;  // found after the old index only
  FStop = 0;
}

bool TVtLineParser::ScansPlain(bool& AsciiOnly)
{
  EnsureFirstBlock();
  AsciiOnly = CodePage == CP_DETECT;
#if defined(__x86_64__)
  return FUnitSize == 1 && !FByteScan && CanMap() && !CtrlZIsEOF && !OnEndingIgnored;
#else
  return false;
#endif
}

void TVtLineParser::Copied()
{
  if (CopyStream && FStream) {
    // The copy is read on from where the source was (a copy made apart
    // from this reader stands anywhere).
    CopyStream->SetPosition(FStreamPos);
    FStream = nullptr;
  }
  if (OnCopied) OnCopied(this);
}

// ---------------------------------------------------------------------------
// Plain lines scanned apart from a reader

std::int64_t VtPlainLineStart(int Handle, std::int64_t At, std::int64_t Size)
{
  if (At <= 0) return 0;
  if (At >= Size) return Size;
  std::array<char, 4096> buffer;
  for (std::int64_t from = At - 1; from < Size;) {
    const std::int64_t n = VtPreadAll(Handle, buffer.data(), std::min<std::int64_t>(buffer.size(), Size - from), from);
    if (n <= 0) return -1;
    if (const void* lf = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)))
      return from + (static_cast<const char*>(lf) - buffer.data()) + 1;
    from += n;
  }
  return Size;
}

namespace {

// The whole plain lines of P[0, N), a line starting at P, appended to Scan
// (numbered on from its lines): answers where the line that the end cuts
// starts (N when none does; Final, the stretch ending at N, cuts none but
// a last line without an ending). Plain is false, with the lines before
// it, at the first line that is not plain.
std::int32_t ScanPlainBlock(const std::uint8_t* P, std::int32_t N, bool Final, const TVtPlainScanOptions& Options,
                            TVtPlainBlockRoom& Room, TVtPlainLineScan& Scan, bool& Plain)
{
  Plain = false;
#if defined(__x86_64__)
  Room.Fit(N);
  bool high;
  const std::int32_t mapped = MapUtf8(P, N, Room.Stops.get(), high);
  if (high && Options.AsciiOnly) return 0;
  const std::int32_t limit = Options.CharPerLine;
  std::int32_t start = 0;  // the next line's start in the block
  bool stopped = false;
  // A block's lengths are gathered apart (through a pointer of its own: the
  // bytes written could be any member to the compiler), then appended.
  const auto base = static_cast<std::int32_t>(Scan.Lengths.size());
  std::uint8_t* const lengths = Room.Lengths.get();
  std::uint8_t* out = lengths;
  TVtLineEnding usual = Scan.Usual;
  for (const std::int32_t* stop = Room.Stops.get(); *stop < mapped; ++stop) {
    const std::int32_t i = *stop;
    if (i < start || P[i] == 26) continue;  // a byte of an ending taken, or a Ctrl-Z (text)
    // A line the limit may cut is read the usual way.
    if (limit > 0 && i - start >= limit) {
      stopped = true;
      break;
    }
    TVtLineEnding ending = leLF;
    std::int32_t next = i + 1;
    if (P[i] == '\r') {
      // The parser's ending: CR LF, CR CR LF, else CR alone (SplitLine's
      // rule, taken here at the stop found: a call per line costs half
      // the scan).
      if (!Final && (i + 1 >= N || (P[i + 1] == '\r' && i + 2 >= N))) break;
      if (i + 1 < N && P[i + 1] == '\n') {
        ending = leCRLF;
        next = i + 2;
      } else if (i + 2 < N && P[i + 1] == '\r' && P[i + 2] == '\n') {
        ending = leCRCRLF;
        next = i + 3;
      } else {
        ending = leCR;
      }
    }
    const auto line = base + static_cast<std::int32_t>(out - lengths);
    if (ending != usual) {
      if (line == 0) usual = ending;
      else Scan.Odd.emplace_back(line, ending);
    }
    if (next - start >= TVtPlainLineScan::LongLength) {
      Scan.Long.emplace_back(line, next - start);
      *out++ = TVtPlainLineScan::LongLength;
    } else {
      *out++ = static_cast<std::uint8_t>(next - start);
    }
    start = next;
  }
  Scan.Usual = usual;
  Scan.Lengths.insert(Scan.Lengths.end(), lengths, out);
  // Short of the block's end by more than a character it cuts (which the
  // next bytes complete): bytes that are not UTF-8.
  Plain = !stopped && !(mapped < N && (Final || mapped < N - 3));
  return start;
#else
  (void)P, (void)N, (void)Final, (void)Options, (void)Room, (void)Scan;
  return 0;
#endif
}

}  // namespace

void TVtPlainBlockRoom::Fit(std::int32_t N)
{
  if (N <= Size) return;
  Size = std::max(N, 65536);
  Lengths.reset(new std::uint8_t[static_cast<std::size_t>(Size)]);
  // Not cleared: only what MapUtf8 writes is read.
  Stops.reset(new std::int32_t[static_cast<std::size_t>(Size) + 64]);
}

bool VtScanPlainLines(int Handle, std::int64_t From, std::int64_t To, const TVtPlainScanOptions& Options,
                      TVtPlainLineScan& Scan)
{
  Scan.Lengths.clear();
  Scan.Long.clear();
  Scan.Odd.clear();
  Scan.Usual = leNone;
  Scan.End = From;
  if (!CanMap() || To - From > TVtPlainLineScan::MaxBytes) return false;
  // Room for lines of 8 bytes on average: only the room used is touched.
  Scan.Lengths.reserve(static_cast<std::size_t>((To - From) / 8 + 1024));
  // Each read starts at a line: a line the block cuts is read again with
  // the next block, in a block twice as large when it filled a block alone.
  std::int32_t room = 131072;
  std::unique_ptr<std::uint8_t[]> block;
  TVtPlainBlockRoom scratch;
  std::size_t told = 0;
  const std::int32_t limit = Options.CharPerLine;
  while (Scan.End < To) {
    if (Options.Stopped && Options.Stopped()) return false;
    if (!block) block.reset(new std::uint8_t[static_cast<std::size_t>(room)]);
    const std::int64_t at = Scan.End;
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(room, To - at));
    if (VtPreadAll(Handle, block.get(), n, at) != n) return false;
    const bool final = at + n == To;
    bool plain;
    const std::int32_t start = ScanPlainBlock(block.get(), n, final, Options, scratch, Scan, plain);
    Scan.End = at + start;
    if (Options.Progress && Scan.Lengths.size() > told) {
      Options.Progress(static_cast<std::int32_t>(Scan.Lengths.size() - told));
      told = Scan.Lengths.size();
    }
    if (!plain) return false;
    if (start == 0) {
      if (final) return true;  // the last line, without an ending
      if ((limit > 0 && n >= limit) || room >= TVtPlainLineScan::MaxBytes) return false;
      room *= 2;
      block.reset();
    }
  }
  return true;
}

TVtPlainLineFeed::TVtPlainLineFeed(const TVtPlainScanOptions& AOptions, TVtPlainLineScan& AScan, std::int64_t From)
    : FOptions(AOptions), FScan(AScan)
{
  FScan = TVtPlainLineScan();
  FScan.End = From;
  FPlain = CanMap();
}

std::int32_t TVtPlainLineFeed::Scan(const std::uint8_t* P, std::int32_t N, bool Final)
{
  bool plain;
  const std::int32_t start = ScanPlainBlock(P, N, Final, FOptions, FRoom, FScan, plain);
  FScan.End += start;
  if (FOptions.Progress && FScan.Lengths.size() > FTold) {
    FOptions.Progress(static_cast<std::int32_t>(FScan.Lengths.size() - FTold));
    FTold = FScan.Lengths.size();
  }
  FPlain = plain;
  return start;
}

bool TVtPlainLineFeed::Feed(const char* Bytes, std::size_t N)
{
  const auto* p = reinterpret_cast<const std::uint8_t*>(Bytes);
  if (FPlain && FOptions.Stopped && FOptions.Stopped()) FPlain = false;
  while (FPlain && N > 0) {
    if (FCut.empty()) {
      // The whole lines where they lie; the line the end cuts is kept.
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(N, CutBytes));
      const std::int32_t start = Scan(p, n, false);
      if (FPlain) FCut.assign(p + start, p + n);
      p += n;
      N -= static_cast<std::size_t>(n);
      continue;
    }
    // The cut line goes on up to the next LF, or through what came: it is
    // scanned when it ends, or fills a block (lines that CR ends, or one
    // the limit stops).
    const void* lf = std::memchr(p, '\n', N);
    const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1 : N;
    FCut.insert(FCut.end(), p, p + take);
    p += take;
    N -= take;
    if (!lf && FCut.size() < FScanAt) break;
    if (FCut.size() > static_cast<std::size_t>(TVtPlainLineScan::MaxBytes)) return FPlain = false;
    const std::int32_t start = Scan(FCut.data(), static_cast<std::int32_t>(FCut.size()), false);
    // One line filling the block alone: the limit stops it, else it is
    // scanned again when twice as long.
    if (start == 0 && FOptions.CharPerLine > 0 && FCut.size() >= static_cast<std::size_t>(FOptions.CharPerLine))
      FPlain = false;
    FScanAt = start == 0 ? 2 * FCut.size() : CutBytes;
    FCut.erase(FCut.begin(), FCut.begin() + start);
  }
  return FPlain;
}

bool TVtPlainLineFeed::Finish()
{
  if (FPlain && !FCut.empty()) {
    // A last line without an ending stays out: Scan.End is its start.
    (void)Scan(FCut.data(), static_cast<std::int32_t>(FCut.size()), true);
    FCut.clear();
  }
  return FPlain;
}

// ---------------------------------------------------------------------------
// TVtLineWriter

TVtLineWriter::TVtLineWriter(TStream& AStream, TVtCodePage ACodePage)
    : FStream(AStream), FCodePage(ACodePage), FBuffer(new std::uint8_t[BufferSize])
{
  if (FCodePage == CP_DETECT) throw EArgumentException("A line writer needs a code page");
  FStream.SetSize(0);
  FStream.SetPosition(0);
  if (VtHasBOM(FCodePage)) {
    VtRemoveBOM(FCodePage);
    VtWriteBOM(FStream, FCodePage);
  }
  if (FCodePage != CP_UTF8 && !VtCodePageIsUTF16(FCodePage)) FEncoder = std::make_unique<TVtAnsiEncoder>(FCodePage);
}

TVtLineWriter::~TVtLineWriter()
{
  try {
    Flush();
  } catch (...) {
  }
}

void TVtLineWriter::Flush()
{
  if (FBufCount == 0) return;
  const std::int32_t count = FBufCount;
  FBufCount = 0;
  FStream.WriteBuffer(FBuffer.get(), count);
}

void TVtLineWriter::Write(const void* Bytes, std::int32_t Count)
{
  const auto* p = static_cast<const std::uint8_t*>(Bytes);
  while (Count > 0) {
    const std::int32_t n = std::min(Count, BufferSize - FBufCount);
    std::memcpy(FBuffer.get() + FBufCount, p, static_cast<std::size_t>(n));
    FBufCount += n;
    p += n;
    Count -= n;
    if (FBufCount == BufferSize) Flush();
  }
}

void TVtLineWriter::WriteUtf16(bool& Error, std::string_view Text)
{
  std::u16string wide;
  AppendUtf8(wide, Text, Error);
  if (FCodePage == CP_UTF16BE) VtWideSwap(wide.data(), wide.size());
  Write(wide.data(), static_cast<std::int32_t>(wide.size() * sizeof(char16_t)));
}

void TVtLineWriter::NextLine(bool& Error, const TVtLine& Line)
{
  const std::string_view ending = SLineEnding[FEnding != leNone && Line.Ending != leNone ? FEnding : Line.Ending];
  if (FCodePage == CP_UTF8) {
    Write(Line.Text.data(), static_cast<std::int32_t>(Line.Text.size()));
    Write(ending.data(), static_cast<std::int32_t>(ending.size()));
  } else if (VtCodePageIsUTF16(FCodePage)) {
    WriteUtf16(Error, Line.Text);
    WriteUtf16(Error, ending);
  } else {
    // The converter rejects what the code page cannot hold; each such
    // character is written as a question mark and sets Error.
    FWide.clear();
    AppendUtf8(FWide, Line.Text, Error);
    AppendUtf8(FWide, ending, Error);
    FEncoder->Convert(Error, FWide, FBytes);
    Write(FBytes.data(), static_cast<std::int32_t>(FBytes.size()));
  }
}
