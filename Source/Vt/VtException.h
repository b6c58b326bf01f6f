// How the program classifies, captures and clones exceptions, so that an error
// raised on a worker thread can be kept and raised again elsewhere, and how bad
// exceptions reach the application's exception handler.
//
// Captured exceptions travel between threads as std::shared_ptr<Exception>; a
// standard-library exception is converted to the matching class when it is
// captured. Hardware faults are signals on Linux, not exceptions: they are
// left to the crash reporter.
#pragma once

#include "VtSysUtils.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

// A failed assertion with extra diagnostic text, which the crash report prints
// under the heading "Debug Context:".
class EVtAssertionFailed : public EAssertionFailed {
public:
  explicit EVtAssertionFailed(std::string Message = {}, int HelpContext = 0, std::string DebugContext = {})
      : EAssertionFailed(std::move(Message), HelpContext), DebugContext(std::move(DebugContext)) {}
  std::string DebugContext;
  VT_EXCEPTION_BODY(EVtAssertionFailed)
};

// Stands for a raised object that is not an exception (a thrown int, string...).
VT_DECLARE_EXCEPTION(EUnknown, Exception)

// Hardware and arithmetic errors.
VT_DECLARE_EXCEPTION(EExternal, Exception)
VT_DECLARE_EXCEPTION(EAccessViolation, EExternal)
VT_DECLARE_EXCEPTION(EControlC, EExternal)
VT_DECLARE_EXCEPTION(EExternalException, EExternal)
VT_DECLARE_EXCEPTION(EPrivilege, EExternal)
VT_DECLARE_EXCEPTION(EStackOverflow, EExternal)
VT_DECLARE_EXCEPTION(EIntError, EExternal)
VT_DECLARE_EXCEPTION(EMathError, EExternal)
VT_DECLARE_EXCEPTION(EDivByZero, EIntError)
VT_DECLARE_EXCEPTION(EIntOverflow, EIntError)
VT_DECLARE_EXCEPTION(ERangeError, EIntError)
VT_DECLARE_EXCEPTION(EInvalidOp, EMathError)
VT_DECLARE_EXCEPTION(EOverflow, EMathError)
VT_DECLARE_EXCEPTION(EUnderflow, EMathError)
VT_DECLARE_EXCEPTION(EZeroDivide, EMathError)

// True for programming and system failures, which must reach the application's
// exception handler even where ordinary errors are swallowed: anything thrown
// that is not an exception, EUnknown, and the listed run-time classes
// (EAbort, EAssertionFailed, EConvertError, EExternal, EHeapMemoryError,
// EInOutError, EListError, EInvalidCast, ...) with their descendants. Of the
// standard library's exceptions, those that VtCaptureException turns into a
// bad class are bad; std::system_error (except stream failures) and other
// run-time errors are ordinary, as are EVtException and EOSError. An empty
// pointer is not bad.
bool VtIsBadException(const std::exception_ptr& E);
bool VtIsBadException(const std::exception& E);

// Call inside an exception handler: keeps the exception being handled alive
// beyond the handler. An exception of ours is returned itself (no copy); a
// standard exception becomes the matching class of ours with its text
// (bad_alloc EOutOfMemory, bad_cast EInvalidCast, out_of_range EListError,
// other logic errors EAssertionFailed, stream failures EInOutError and other
// system errors EOSError with their codes, anything else Exception); a thrown
// non-exception becomes EUnknown. Empty when no exception is being handled.
std::shared_ptr<Exception> VtCaptureException();

// The same for an exception held in a pointer, for instance one that escaped a
// thread; empty for an empty pointer.
std::shared_ptr<Exception> VtCaptureException(const std::exception_ptr& E);

// A new exception equal to Obj (same class, all fields) to raise in another
// place while Obj stays with its owner; out-of-memory errors are not copied,
// Obj itself is returned.
std::shared_ptr<Exception> VtCloneException(const std::shared_ptr<Exception>& Obj);

// The process-wide hook the application installs to report exceptions (it is
// called on the thread that raised them and must move to the main thread itself).
using TVtExceptionHandler = std::function<void(void* Sender, const std::exception_ptr& E)>;
// An empty handler restores the default, which writes one line to stderr.
void VtSetApplicationExceptionHandler(TVtExceptionHandler Handler);
// The handler installed (empty: the default), to put back after replacing it.
TVtExceptionHandler VtGetApplicationExceptionHandler();
void VtHandleApplicationException(void* Sender, const std::exception_ptr& E);

// Call inside an exception handler: passes the exception being handled to the
// application's exception handler when it is bad.
void VtNotifyIfBadException();
