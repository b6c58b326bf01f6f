// The run-time layer under the base library: the root exception class with its
// standard descendants, and class names from run-time type information.
//
// With VtDateTime and VtFormat this unit stands in for the run-time library
// the program's units are written against; the integer texts (TryStrToInt,
// VtParseDigits) live here too. Every exception class derives from Exception
// and carries Clone() (same class, all fields) and Raise() (throws a copy by
// its dynamic class), both added by VT_EXCEPTION_BODY / VT_DECLARE_EXCEPTION.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

// The name of a class as written in the source, without namespaces
// ("TJobWorkerThread" for a class of that name in any namespace).
std::string VtClassName(const std::type_info& Info);

// Root of every exception the program raises. Each class can clone itself
// (a new object of exactly the same class with all of its fields) and raise a
// copy of itself by its own class, so that an exception caught on one thread can
// be kept and raised again on another.
//
// The constructor records the return addresses of the code that made the
// exception (up to ExceptionMaxTrace, innermost first); copies and clones
// keep them, so the crash report shows where it was raised.
inline constexpr int ExceptionMaxTrace = 32;
class Exception : public std::exception {
public:
  explicit Exception(std::string Message = {}, int HelpContext = 0)
      : FMessage(std::move(Message)), FHelpContext(HelpContext)
  {
    RecordTrace();
  }

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string Value) { FMessage = std::move(Value); }
  int HelpContext() const noexcept { return FHelpContext; }
  std::string ClassName() const { return VtClassName(typeid(*this)); }

  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }
  [[noreturn]] virtual void Raise() const { throw *this; }

  // The recorded return addresses; Trace()[0] is the address the exception
  // was made at (nullptr when none was recorded).
  const void* const* Trace() const noexcept { return FTrace; }
  int TraceCount() const noexcept { return FTraceCount; }
  const void* ExceptAddr() const noexcept { return FTraceCount > 0 ? FTrace[0] : nullptr; }

private:
  void RecordTrace() noexcept;

  std::string FMessage;
  int FHelpContext;
  int FTraceCount = 0;
  const void* FTrace[ExceptionMaxTrace]{};
};

// Gives an exception class its own Clone and Raise; every class derived from
// Exception puts it in its body. A class that forgets it clones as its parent.
#define VT_EXCEPTION_BODY(Name)                                                        \
public:                                                                                \
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<Name>(*this); } \
  [[noreturn]] void Raise() const override { throw *this; }

// Declares an exception class with its parent's constructors and nothing else.
#define VT_DECLARE_EXCEPTION(Name, Parent)                                             \
  class Name : public Parent {                                                         \
  public:                                                                              \
    using Parent::Parent;                                                              \
    VT_EXCEPTION_BODY(Name)                                                            \
  };

// The standard exception classes of the run-time layer. Those that mark a
// programming or system failure are listed by VtIsBadException.
VT_DECLARE_EXCEPTION(EAbort, Exception)               // silent: ends an operation without a message
VT_DECLARE_EXCEPTION(EAssertionFailed, Exception)
VT_DECLARE_EXCEPTION(EConvertError, Exception)
VT_DECLARE_EXCEPTION(EHeapMemoryError, Exception)
VT_DECLARE_EXCEPTION(EOutOfMemory, EHeapMemoryError)
VT_DECLARE_EXCEPTION(EIntfCastError, Exception)
VT_DECLARE_EXCEPTION(EInvalidCast, Exception)
VT_DECLARE_EXCEPTION(EInvalidContainer, Exception)
VT_DECLARE_EXCEPTION(EInvalidInsert, Exception)
VT_DECLARE_EXCEPTION(EListError, Exception)
VT_DECLARE_EXCEPTION(EStringListError, EListError)
VT_DECLARE_EXCEPTION(EPackageError, Exception)
VT_DECLARE_EXCEPTION(EPropReadOnly, Exception)
VT_DECLARE_EXCEPTION(EPropWriteOnly, Exception)
VT_DECLARE_EXCEPTION(ESafecallException, Exception)
VT_DECLARE_EXCEPTION(EVariantError, Exception)
VT_DECLARE_EXCEPTION(EArgumentException, Exception)
VT_DECLARE_EXCEPTION(ENotSupportedException, Exception)

// An operating-system error with its error number (errno).
class EOSError : public Exception {
public:
  explicit EOSError(std::string Message = {}, int HelpContext = 0, int ErrorCode = 0)
      : Exception(std::move(Message), HelpContext), ErrorCode(ErrorCode) {}
  int ErrorCode;
  VT_EXCEPTION_BODY(EOSError)
};

// A failed stream read or write of the run-time layer, with its error number.
class EInOutError : public Exception {
public:
  explicit EInOutError(std::string Message = {}, int HelpContext = 0, int ErrorCode = 0)
      : Exception(std::move(Message), HelpContext), ErrorCode(ErrorCode) {}
  int ErrorCode;
  VT_EXCEPTION_BODY(EInOutError)
};

// Reads S, digits of Base (10, or 16 with hexadecimal digits in either case),
// into Value. False for an empty text, any other character, or a value above
// Limit; Value is then unspecified.
bool VtParseDigits(std::string_view S, unsigned Base, std::uint64_t Limit, std::uint64_t& Value);

// The run-time library's integer syntax: optional leading blanks, a sign, then
// decimal digits, or hexadecimal digits after "$", "0x" or "x" (either case).
// A hexadecimal text may use every bit of the type ("$FFFFFFFF" reads as -1
// in 32 bits); a decimal text must lie in the type's range. Nothing may follow.
bool TryStrToInt(std::string_view S, std::int32_t& Value);
bool TryStrToInt64(std::string_view S, std::int64_t& Value);
inline std::int32_t StrToIntDef(std::string_view S, std::int32_t Default)
{
  std::int32_t value;
  return TryStrToInt(S, value) ? value : Default;
}

// Raises EOSError for an errno value with the system's text for it.
[[noreturn]] void RaiseLastOSError(int ErrorCode);
// The system's text for an errno value.
std::string SysErrorMessage(int ErrorCode);
