#include "VtRegExpr.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Groups 0..99 have room in the offsets.
constexpr std::uint32_t MaxGroups = 99;
// The backtracking limits: a pattern that runs into them stops with an error
// instead of hanging the program.
constexpr std::uint32_t MatchLimit = 10'000'000;
constexpr std::uint32_t DepthLimit = 1'000'000;
// The JIT stack for patterns that outgrow the default 32 KB on the machine
// stack; the memory is reserved at once and committed as it is used.
constexpr std::size_t JitStackStart = 64 * 1024;
constexpr std::size_t JitStackMax = 64 * 1024 * 1024;

const pcre2_compile_context* CompileContext()
{
  static const pcre2_compile_context* const context = [] {
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(c, PCRE2_NEWLINE_ANY);
    return c;
  }();
  return context;
}

void SetLimits(pcre2_match_context* Context)
{
  pcre2_set_match_limit(Context, MatchLimit);
  pcre2_set_depth_limit(Context, DepthLimit);
}

// Read-only after creation, so every object and thread can share it.
pcre2_match_context* SharedMatchContext()
{
  static pcre2_match_context* const context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    SetLimits(c);
    return c;
  }();
  return context;
}

std::string ErrorText(int ErrorCode)
{
  PCRE2_UCHAR buffer[256];
  const int len = pcre2_get_error_message(ErrorCode, buffer, sizeof buffer);
  return len < 0 ? "error " + std::to_string(ErrorCode) : std::string(reinterpret_cast<char*>(buffer), len);
}

inline bool IsContinuationByte(unsigned char B)
{
  return (B & 0xC0) == 0x80;
}

// The byte length of the character that starts with lead byte B.
inline int CharLen(unsigned char B)
{
  if (B >= 0xC0 && B <= 0xDF) return 2;
  if (B >= 0xE0 && B <= 0xEF) return 3;
  if (B >= 0xF0 && B <= 0xF7) return 4;
  return 1;
}

// Well-formed UTF-8 as the library demands it: no overlong forms, no
// surrogates, nothing above U+10FFFF. Byte by byte, with a fast path for
// ASCII runs.
bool IsValidUtf8Scalar(std::string_view S)
{
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const auto* const end = p + S.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int len;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) low = 0xA0;
      else if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) low = 0x90;
      else if (b == 0xF4) high = 0x8F;
    } else
      return false;
    if (end - p < len || p[1] < low || p[1] > high) return false;
    for (int i = 2; i < len; ++i)
      if (!IsContinuationByte(p[i])) return false;
    p += len;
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

bool IsValidUtf8(std::string_view S)
{
#if defined(__x86_64__)
  static const bool simd = __builtin_cpu_supports("ssse3");
  if (simd) return utf8check::IsValid(S);
#endif
  return IsValidUtf8Scalar(S);
}

// Case forms of a replacement group: 'U' upper, 'L' lower, 'F' first letter
// upper, 'I' first letter of every word upper, the rest lower in the last two.
std::string ConvertCase(std::string_view Text, char Kind)
{
  const icu::Locale& root = icu::Locale::getRoot();
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
  if (Kind == 'U') s.toUpper(root);
  else {
    s.toLower(root);
    if (Kind != 'L') {
      // A word begins at a letter after a blank or punctuation and runs on
      // through letters, digits, marks and apostrophes ("don't").
      icu::UnicodeString result;
      bool inWord = false, capitalised = false;
      for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        const bool upper = u_isalpha(c) && (Kind == 'I' ? !inWord : !capitalised);
        capitalised = capitalised || upper;
        result.append(upper ? u_totitle(c) : c);
        inWord = u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK || (inWord && (c == 0x27 || c == 0x2019));
      }
      s = result;
    }
  }
  std::string out;
  s.toUTF8String(out);
  return out;
}

inline bool IsDigit(char C)
{
  return C >= '0' && C <= '9';
}

// The end of a group name (letters, digits, underscore) of at least one
// character starting at From; npos when there is none.
std::size_t NameEnd(std::string_view Pattern, std::size_t From)
{
  std::size_t i = From;
  while (i < Pattern.size() && (std::isalnum(static_cast<unsigned char>(Pattern[i])) || Pattern[i] == '_')) ++i;
  return i > From ? i : std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVtRegExpr

TVtRegExpr::TVtRegExpr() = default;

TVtRegExpr::~TVtRegExpr()
{
  pcre2_code_free(FCode);
  pcre2_match_data_free(FMatchData);
  pcre2_match_context_free(FOwnContext);
  pcre2_jit_stack_free(FJitStack);
}

void TVtRegExpr::SetExpression(std::string_view S)
{
  if (S == FExpression) return;
  FExpression = S;
  pcre2_code_free(FCode);
  FCode = nullptr;
}

void TVtRegExpr::SetIgnoreCase(bool B)
{
  if (B == FIgnoreCase) return;
  FIgnoreCase = B;
  pcre2_code_free(FCode);
  FCode = nullptr;
}

void TVtRegExpr::SetInputStr(std::string S)
{
  FInputStr = std::move(S);
  FInputState = TInputState::Unchecked;
  FNextStart = 1;
  ClearMatch();
}

void TVtRegExpr::Compile()
{
  if (FExpression.empty()) throw EVtRegExpr("No regular expression: an expression must be given first");
  int errorCode;
  PCRE2_SIZE errorOffset;
  const std::uint32_t options = PCRE2_UTF | PCRE2_DOTALL | (FIgnoreCase ? PCRE2_CASELESS : 0);
  FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FExpression.data()), FExpression.size(), options, &errorCode,
                        &errorOffset, const_cast<pcre2_compile_context*>(CompileContext()));
  if (!FCode)
    throw EVtRegExpr("Error at offset " + std::to_string(errorOffset) + " of the regular expression: " +
                     ErrorText(errorCode));
  // Without JIT support the interpreter runs the pattern.
  pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
}

void TVtRegExpr::ClearMatch()
{
  FMatchIndex = 0;
  FMatchLen = 0;
  FSubStrCount = 0;
}

bool TVtRegExpr::SubjectIsValid()
{
  if (FInputState == TInputState::Unchecked)
    FInputState = IsValidUtf8(FInputStr) ? TInputState::Valid : TInputState::Invalid;
  return FInputState == TInputState::Valid;
}

bool TVtRegExpr::Search(int Start)
{
  ClearMatch();
  if (!FCode) Compile();
  const std::size_t size = FInputStr.size();
  if (size > static_cast<std::size_t>(INT_MAX - 2))
    throw EVtRegExpr("The text is too large for a regular expression search");
  // A failed search leaves the next start past the end, so that continuing finds nothing.
  FNextStart = static_cast<int>(size) + 2;
  if (Start < 1) Start = 1;
  const auto offset = static_cast<std::size_t>(Start - 1);
  if (offset > size || !SubjectIsValid()) return false;
  // The library must not start inside a character.
  if (offset < size && IsContinuationByte(static_cast<unsigned char>(FInputStr[offset]))) return false;
  if (!FMatchData && !(FMatchData = pcre2_match_data_create(MaxGroups + 1, nullptr)))
    throw EVtRegExpr("The regular expression search was stopped: out of memory");

  const auto* subject = reinterpret_cast<PCRE2_SPTR>(FInputStr.data());
  int rc = pcre2_match(FCode, subject, size, offset, PCRE2_NO_UTF_CHECK, FMatchData,
                       FOwnContext ? FOwnContext : SharedMatchContext());
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !FOwnContext && GrowJitStack())
    rc = pcre2_match(FCode, subject, size, offset, PCRE2_NO_UTF_CHECK, FMatchData, FOwnContext);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw EVtRegExpr("The regular expression search was stopped: " + ErrorText(rc));

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
  // 0: more groups took part than there is room for; the room is full.
  FSubStrCount = rc == 0 ? static_cast<int>(MaxGroups) : rc - 1;
  FMatchIndex = static_cast<int>(ovector[0]) + 1;
  FMatchLen = static_cast<int>(ovector[1] - ovector[0]);
  FNextStart = static_cast<int>(ovector[1]) + 1;
  if (FMatchLen == 0)
    FNextStart += ovector[1] < size ? CharLen(static_cast<unsigned char>(FInputStr[ovector[1]])) : 1;
  return true;
}

// Gives this object a match context of its own with a large JIT stack.
bool TVtRegExpr::GrowJitStack()
{
  if (!FJitStack) FJitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
  if (!FJitStack || !(FOwnContext = pcre2_match_context_create(nullptr))) return false;
  SetLimits(FOwnContext);
  pcre2_jit_stack_assign(FOwnContext, nullptr, FJitStack);
  return true;
}

bool TVtRegExpr::Match(std::string S, int Start)
{
  SetInputStr(std::move(S));
  return Search(Start);
}

bool TVtRegExpr::MatchNext(int Start)
{
  return Search(Start != 0 ? Start : FNextStart);
}

std::string_view TVtRegExpr::Group(int I) const
{
  if (FMatchIndex == 0 || I < 0 || I > FSubStrCount) return {};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
  if (ovector[2 * I] == PCRE2_UNSET) return {};
  return std::string_view(FInputStr).substr(ovector[2 * I], ovector[2 * I + 1] - ovector[2 * I]);
}

std::string TVtRegExpr::GetSubStr(int I) const
{
  return std::string(Group(I));
}

int TVtRegExpr::GroupNumber(std::string_view Name) const
{
  if (!FCode) return -1;
  const std::string name(Name);
  return pcre2_substring_number_from_name(FCode, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
}

std::string TVtRegExpr::Substitute(std::string_view Pattern) const
{
  if (FMatchIndex == 0) return {};
  std::string result;
  result.reserve(Pattern.size());
  const std::size_t n = Pattern.size();
  // A group number of one or two digits at Pattern[I]; the second digit only
  // when the two-digit group can exist in this match.
  auto groupNumber = [&](std::size_t& I) {
    int number = Pattern[I++] - '0';
    if (I < n && IsDigit(Pattern[I]) && number * 10 + (Pattern[I] - '0') <= FSubStrCount)
      number = number * 10 + (Pattern[I++] - '0');
    return number;
  };

  std::size_t i = 0;
  while (i < n) {
    const char c = Pattern[i];
    if ((c != '$' && c != '\\') || i + 1 == n) {
      result += c;
      ++i;
      continue;
    }
    const bool dollar = c == '$';
    const char next = Pattern[i + 1];
    std::size_t after = i + 2;  // where scanning goes on after a two-character reference
    if (next == '$') result += '$';
    else if (!dollar && next == '\\') result += '\\';
    else if (!dollar && next == 'n') result += '\n';
    else if (!dollar && next == 'r') result += '\r';
    else if (!dollar && next == 't') result += '\t';
    else if (IsDigit(next)) {
      after = i + 1;
      result += Group(groupNumber(after));
    } else if (next == '&') result += Group(0);
    else if (next == '+') result += Group(FSubStrCount);
    else if (next == '`') result.append(FInputStr, 0, FMatchIndex - 1);
    else if (next == '\'') result.append(FInputStr, GetNextInputStrIndex() - 1);
    else if (dollar && next == '_') result += FInputStr;
    else if (std::size_t close; dollar && next == '{' && (close = NameEnd(Pattern, i + 2)) < n && Pattern[close] == '}') {
      // ${number} or ${name}; a name that is no group gives nothing.
      const std::string_view ref = Pattern.substr(i + 2, close - i - 2);
      int number = -1;
      const auto [end, error] = std::from_chars(ref.data(), ref.data() + ref.size(), number);
      result += Group(error == std::errc() && end == ref.data() + ref.size() ? number : GroupNumber(ref));
      after = close + 1;
    } else if (!dollar && next == 'g' && i + 2 < n && Pattern[i + 2] == '<' &&
               (close = NameEnd(Pattern, i + 3)) < n && Pattern[close] == '>') {
      result += Group(GroupNumber(Pattern.substr(i + 3, close - i - 3)));
      after = close + 1;
    } else if (!dollar && std::string_view("ULFIulfi").find(next) != std::string_view::npos && i + 2 < n && IsDigit(Pattern[i + 2])) {
      after = i + 2;
      const int number = groupNumber(after);
      result += ConvertCase(Group(number), static_cast<char>(next & ~0x20));
    } else {
      // Anything else: the "$" or "\" stands for itself.
      result += c;
      after = i + 1;
    }
    i = after;
  }
  return result;
}

std::string TVtRegExpr::Validate()
{
  try {
    if (!FCode) Compile();
    return {};
  } catch (const EVtRegExpr& e) {
    return "Invalid regular expression:\n\n" + e.Message();
  }
}

// ---------------------------------------------------------------------------
// Free procedures

std::string VtEscapeMetaChars(std::string_view S)
{
  std::string result;
  result.reserve(S.size() + S.size() / 4);
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '\0') {
      // "\0" takes up to two more octal digits, so before one it must be "\000".
      const bool octalFollows = i + 1 < S.size() && S[i + 1] >= '0' && S[i + 1] <= '7';
      result += octalFollows ? "\\000" : "\\0";
      continue;
    }
    if (std::strchr("$()*+.?[\\]^{|}", c)) result += '\\';
    result += c;
  }
  return result;
}

bool VtIsRegExprMatch(std::string_view Expr, std::string_view S)
{
  TVtRegExpr regExpr;
  regExpr.SetExpression(Expr);
  return regExpr.Match(std::string(S), 1);
}

int Utf8ToWideLen(std::string_view S, int From, int To)
{
  int units = 1;
  const int last = static_cast<int>(S.size());
  for (int pos = From < 1 ? 1 : From; pos < To && pos <= last;) {
    const int len = CharLen(static_cast<unsigned char>(S[pos - 1]));
    units += len == 4 ? 2 : 1;
    pos += len;
  }
  return units;
}

int WideToUtf8Index(std::u16string_view W, int From, int To)
{
  int bytes = 1;
  const int last = static_cast<int>(W.size());
  for (int pos = From < 1 ? 1 : From; pos < To && pos <= last; ++pos) {
    const char16_t u = W[pos - 1];
    if (u < 0x80) bytes += 1;
    else if (u < 0x800) bytes += 2;
    else if (u >= 0xD800 && u <= 0xDFFF) {
      bytes += 4;
      ++pos;  // the other half of the pair
    } else
      bytes += 3;
  }
  return bytes;
}

int VtStrToWideIndex(std::string_view S, int I)
{
  return Utf8ToWideLen(S, 1, I);
}

int VtStrToWideLen(std::string_view S, int I, int Len)
{
  return Utf8ToWideLen(S, I, I + Len) - 1;
}

int VtWideToStrIndex(std::u16string_view W, int I)
{
  return WideToUtf8Index(W, 1, I);
}
