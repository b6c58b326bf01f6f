#include "VtRegExpr.h"

#include "VtUtf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>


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
  FPartBegin = 0;
  FPartEnd = std::string::npos;
  FPartState = TInputState::Unchecked;
  FNextStart = 1;
  ClearMatch();
}

std::string TVtRegExpr::TakeInputStr()
{
  std::string subject = std::move(FInputStr);
  SetInputStr({});
  return subject;
}

void TVtRegExpr::SetInputPart(int From, int To)
{
  const std::size_t size = FInputStr.size();
  FPartBegin = From < 1 ? 0 : std::min(static_cast<std::size_t>(From - 1), size);
  FPartEnd = To < 1 ? 0 : std::min(static_cast<std::size_t>(To - 1), size);
  if (FPartEnd < FPartBegin) FPartEnd = FPartBegin;
  FPartState = TInputState::Unchecked;
  FNextStart = static_cast<int>(FPartBegin) + 1;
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
  // Without JIT support, or with (*NO_JIT), the interpreter runs the pattern.
  std::size_t jitSize = 0;
  FJitCompiled = FJit && pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE) == 0 &&
                 pcre2_pattern_info(FCode, PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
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
    FInputState = VtUtf8Valid(FInputStr) ? TInputState::Valid : TInputState::Invalid;
  return FInputState == TInputState::Valid;
}

// A part is valid when the whole subject is and neither of its ends falls
// inside a character, or else when its own bytes are.
bool TVtRegExpr::PartIsValid()
{
  if (FPartBegin == 0 && FPartEnd >= FInputStr.size()) return SubjectIsValid();
  if (FPartState == TInputState::Unchecked) {
    const auto boundary = [this](std::size_t I) {
      return I >= FInputStr.size() || !VtUtf8IsTrail(static_cast<unsigned char>(FInputStr[I]));
    };
    const bool valid = SubjectIsValid()
                           ? boundary(FPartBegin) && boundary(FPartEnd)
                           : VtUtf8Valid(std::string_view(FInputStr).substr(FPartBegin, FPartEnd - FPartBegin));
    FPartState = valid ? TInputState::Valid : TInputState::Invalid;
  }
  return FPartState == TInputState::Valid;
}

bool TVtRegExpr::Search(int Start)
{
  ClearMatch();
  if (!FCode) Compile();
  const std::size_t size = FInputStr.size();
  if (size > static_cast<std::size_t>(INT_MAX - 2))
    throw EVtRegExpr("The text is too large for a regular expression search");
  const std::size_t begin = FPartBegin, end = std::min(FPartEnd, size);
  // A failed search leaves the next start past the end, so that continuing finds nothing.
  FNextStart = static_cast<int>(size) + 2;
  if (Start < 1) Start = 1;
  const auto offset = static_cast<std::size_t>(Start - 1);
  if (offset < begin || offset > end || !PartIsValid()) return false;
  // The library must not start inside a character.
  if (offset < end && VtUtf8IsTrail(static_cast<unsigned char>(FInputStr[offset]))) return false;
  if (!FMatchData && !(FMatchData = pcre2_match_data_create(MaxGroups + 1, nullptr)))
    throw EVtRegExpr("The regular expression search was stopped: out of memory");

  // The JIT's own entry skips the checks that were made above or when compiling.
  const auto match = [&](pcre2_match_context* Context) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(FInputStr.data() + begin);
    return FJitCompiled ? pcre2_jit_match(FCode, subject, end - begin, offset - begin, 0, FMatchData, Context)
                        : pcre2_match(FCode, subject, end - begin, offset - begin, PCRE2_NO_UTF_CHECK, FMatchData,
                                      Context);
  };
  int rc = match(FOwnContext ? FOwnContext : SharedMatchContext());
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !FOwnContext && GrowJitStack()) rc = match(FOwnContext);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw EVtRegExpr("The regular expression search was stopped: " + ErrorText(rc));

  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
  // 0: more groups took part than there is room for; the room is full.
  FSubStrCount = rc == 0 ? static_cast<int>(MaxGroups) : rc - 1;
  // Offsets in a part become offsets in the whole subject.
  if (begin > 0)
    for (int i = 0; i <= 2 * FSubStrCount + 1; ++i)
      if (ovector[i] != PCRE2_UNSET) ovector[i] += begin;
  FMatchIndex = static_cast<int>(ovector[0]) + 1;
  FMatchLen = static_cast<int>(ovector[1] - ovector[0]);
  FNextStart = static_cast<int>(ovector[1]) + 1;
  if (FMatchLen == 0)
    FNextStart += ovector[1] < end ? VtUtf8LeadLength(static_cast<unsigned char>(FInputStr[ovector[1]])) : 1;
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

int TVtRegExpr::RequiredChar()
{
  if (!FCode) Compile();
  // The library knows a character that starts every match, or one that every
  // match (or what it looks ahead at) holds later on. Letters are left out:
  // an inline option may have made them match other cases.
  for (const auto& [type, unit] : {std::pair(PCRE2_INFO_LASTCODETYPE, PCRE2_INFO_LASTCODEUNIT),
                                  std::pair(PCRE2_INFO_FIRSTCODETYPE, PCRE2_INFO_FIRSTCODEUNIT)}) {
    std::uint32_t known = 0, c = 0;
    if (pcre2_pattern_info(FCode, type, &known) == 0 && known == 1 && pcre2_pattern_info(FCode, unit, &c) == 0 &&
        c < 0x80 && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
      return static_cast<int>(c);
  }
  return -1;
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
    const int len = VtUtf8LeadLength(static_cast<unsigned char>(S[pos - 1]));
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
