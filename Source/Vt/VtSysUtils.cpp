/*
 * Turns type information into class names, errno values into texts and exceptions, and digit texts
 * into integers, and records the call stack of a new exception. TryStrToInt and TryStrToInt64
 * share one template, which settles blanks, sign, base and the largest magnitude allowed, then
 * leaves digits and overflow to VtParseDigits. RaiseLastOSError takes its text from
 * SysErrorMessage.
 */
#include "VtSysUtils.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <limits>
#include <type_traits>

#include <cstdlib>
#include <cstring>

std::string VtClassName(const std::type_info& Info)
{
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(Info.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : Info.name();
  // Strip the namespaces around the outermost name, not those inside template arguments.
  std::size_t cut = std::string::npos;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') cut = i + 1;
  }
  // For "ns::TFoo<a::B>" cut ends as 3, the second colon, and the result is "TFoo<a::B>".
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string SysErrorMessage(int ErrorCode)
{
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(ErrorCode, buffer, sizeof buffer);
  return text ? text : std::string();
}

void RaiseLastOSError(int ErrorCode)
{
  // Zero carries no system text, but it raises too: the function never returns.
  if (ErrorCode == 0) throw EOSError("An operating system call failed.");
  throw EOSError("System error, (OS Code " + std::to_string(ErrorCode) + "):\n" + SysErrorMessage(ErrorCode), 0,
                 ErrorCode);
}

namespace {

template <typename T>
bool TryStrToIntOf(std::string_view S, T& Value)
{
  using U = std::make_unsigned_t<T>;
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
  unsigned base = 10;
  if (i < S.size() && S[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
    base = 16;
    ++i;
  }
  // The decimal limit in 32 bits is 2147483647, or 2147483648 after a minus sign so that the
  // lowest value can be read.
  const U limit = base == 16 ? std::numeric_limits<U>::max()
                             : static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
  std::uint64_t digits;
  if (!VtParseDigits(S.substr(i), base, limit, digits)) return false;
  const U magnitude = static_cast<U>(digits);
  // Negated as unsigned, where wrapping is defined: magnitude 2147483648 becomes 0x80000000, the
  // lowest 32-bit value, without signed overflow.
  Value = static_cast<T>(negative ? static_cast<U>(0u - magnitude) : magnitude);
  return true;
}

}  // namespace

bool VtParseDigits(std::string_view S, unsigned Base, std::uint64_t Limit, std::uint64_t& Value)
{
  if (S.empty()) return false;
  Value = 0;
  for (const char c : S) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (Base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (Base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    // Tested before multiplying, so Value cannot wrap. With Limit 2147483647 and Value 214748364,
    // digit 7 passes and digit 8 fails, as (Limit - 8) / 10 is 214748363. Limit must not be below
    // the digit, or the subtraction wraps.
    if (Value > (Limit - digit) / Base) return false;
    Value = Value * Base + digit;
  }
  return true;
}

bool TryStrToInt(std::string_view S, std::int32_t& Value)
{
  return TryStrToIntOf(S, Value);
}

bool TryStrToInt64(std::string_view S, std::int64_t& Value)
{
  return TryStrToIntOf(S, Value);
}

// Out of line so that the trace starts in the constructor's caller: the
// first address (this function's own frame) is dropped.
__attribute__((noinline)) void Exception::RecordTrace() noexcept
{
  void* frames[ExceptionMaxTrace + 1];
  const int n = backtrace(frames, ExceptionMaxTrace + 1);
  FTraceCount = n > 1 ? n - 1 : 0;
  for (int i = 0; i < FTraceCount; ++i) FTrace[i] = frames[i + 1];
}
