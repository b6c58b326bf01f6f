/*
 * Sorts exceptions into bad and ordinary ones, turns caught ones into shared Exception objects,
 * and passes them to one process-wide handler. Classes of our own are judged by a list of types;
 * standard ones first go through StdKindOf, whose answer serves both the bad test and the
 * conversion in FromStd, so the two agree. An exception_ptr is examined by rethrowing it and
 * catching it again. The installed handler is the shared state here, kept behind a mutex.
 */
#include "VtException.h"

#include <cxxabi.h>

#include <cstdio>
#include <functional>
#include <ios>
#include <mutex>
#include <optional>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace {

template <typename... T>
bool IsAnyOf(const Exception& E)
{
  return (... || (dynamic_cast<const T*>(&E) != nullptr));
}

// Descendants count through dynamic_cast: EDivByZero is bad because it derives from EIntError and
// so from EExternal.
bool IsBad(const Exception& E)
{
  return IsAnyOf<EAbort, EAssertionFailed, EConvertError, EExternal, EHeapMemoryError, EInOutError, EIntfCastError,
                 EInvalidCast, EInvalidContainer, EInvalidInsert, EListError, EPackageError, EPropReadOnly,
                 EPropWriteOnly, ESafecallException, EVariantError, EUnknown>(E);
}

// What a standard exception stands for among our classes.
enum class TStdKind { OutOfMemory, InvalidCast, ListError, AssertionFailed, InOutError, OSError, Other };

template <typename T>
bool Is(const std::exception& E)
{
  return dynamic_cast<const T*>(&E) != nullptr;
}

// The order of the tests matters, since the first match wins and some standard classes derive from
// others tested later.
TStdKind StdKindOf(const std::exception& E)
{
  if (Is<std::bad_alloc>(E)) return TStdKind::OutOfMemory;
  if (Is<std::bad_cast>(E) || Is<std::bad_typeid>(E) || Is<std::bad_variant_access>(E))
    return TStdKind::InvalidCast;
  // Must precede the logic_error test, as out_of_range derives from logic_error: the error of a
  // vector's at() would otherwise become AssertionFailed.
  if (Is<std::out_of_range>(E)) return TStdKind::ListError;
  if (Is<std::logic_error>(E) || Is<std::bad_function_call>(E) || Is<std::bad_optional_access>(E) ||
      Is<std::bad_weak_ptr>(E))
    return TStdKind::AssertionFailed;
  // Stream failures are system errors too, so they come first.
  if (Is<std::ios_base::failure>(E)) return TStdKind::InOutError;
  if (Is<std::system_error>(E)) return TStdKind::OSError;
  return TStdKind::Other;
}

std::shared_ptr<Exception> FromStd(const std::exception& E)
{
  switch (StdKindOf(E)) {
  case TStdKind::OutOfMemory: return std::make_shared<EOutOfMemory>(E.what());
  case TStdKind::InvalidCast: return std::make_shared<EInvalidCast>(E.what());
  case TStdKind::ListError: return std::make_shared<EListError>(E.what());
  case TStdKind::AssertionFailed: return std::make_shared<EAssertionFailed>(E.what());
  case TStdKind::InOutError:
    // The cast holds because StdKindOf found an ios_base::failure, which derives from
    // system_error.
    return std::make_shared<EInOutError>(E.what(), 0, static_cast<const std::system_error&>(E).code().value());
  case TStdKind::OSError:
    return std::make_shared<EOSError>(E.what(), 0, static_cast<const std::system_error&>(E).code().value());
  case TStdKind::Other: break;
  }
  return std::make_shared<Exception>(E.what());
}

struct THandlerSlot {
  std::mutex Lock;
  TVtExceptionHandler Handler;
};

THandlerSlot& HandlerSlot()
{
  // Never destroyed: threads may still report errors while the process exits.
  static THandlerSlot& slot = *new THandlerSlot;
  return slot;
}

}  // namespace

bool VtIsBadException(const std::exception& E)
{
  if (auto* own = dynamic_cast<const Exception*>(&E)) return IsBad(*own);
  TStdKind kind = StdKindOf(E);
  // A plain std::runtime_error is Other and so ordinary, while std::bad_alloc is OutOfMemory and
  // so bad.
  return kind != TStdKind::OSError && kind != TStdKind::Other;
}

bool VtIsBadException(const std::exception_ptr& E)
{
  if (!E) return false;
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& e) {
    return VtIsBadException(e);
  } catch (...) {
    // Agrees with IsBad, which lists EUnknown, the class such an object gets when captured.
    return true;
  }
}

std::shared_ptr<Exception> VtCaptureException(const std::exception_ptr& E)
{
  if (!E) return nullptr;
  try {
    std::rethrow_exception(E);
  } catch (Exception& e) {
    // Rethrowing raises the very object E holds; share E's ownership of it.
    return {std::make_shared<std::exception_ptr>(E), &e};
  } catch (const std::exception& e) {
    // Builds a new object on each call, unlike the branch above, where repeated captures share one
    // object.
    return FromStd(e);
  } catch (...) {
    // The type can be asked for only while the object is being handled, so this must stay inside
    // the catch block.
    return std::make_shared<EUnknown>("Unknown: ExceptObject.ClassName = " +
                                      VtClassName(*abi::__cxa_current_exception_type()));
  }
}

std::shared_ptr<Exception> VtCaptureException()
{
  return VtCaptureException(std::current_exception());
}

std::shared_ptr<Exception> VtCloneException(const std::shared_ptr<Exception>& Obj)
{
  // Copying needs memory, which an out-of-memory error says is gone.
  if (!Obj || dynamic_cast<const EHeapMemoryError*>(Obj.get())) return Obj;
  return Obj->Clone();
}

void VtSetApplicationExceptionHandler(TVtExceptionHandler Handler)
{
  THandlerSlot& slot = HandlerSlot();
  std::lock_guard lock(slot.Lock);
  slot.Handler = std::move(Handler);
}

TVtExceptionHandler VtGetApplicationExceptionHandler()
{
  THandlerSlot& slot = HandlerSlot();
  std::lock_guard lock(slot.Lock);
  return slot.Handler;
}

void VtHandleApplicationException(void* Sender, const std::exception_ptr& E)
{
  if (!E) return;
  TVtExceptionHandler handler;
  {
    THandlerSlot& slot = HandlerSlot();
    std::lock_guard lock(slot.Lock);
    // Copied under the lock but called after its release, so a handler may itself install or read
    // the handler without deadlocking on this non-recursive mutex.
    handler = slot.Handler;
  }
  if (handler) {
    handler(Sender, E);
    return;
  }
  // Not null here, since E was found non-empty above.
  std::shared_ptr<Exception> obj = VtCaptureException(E);
  std::fprintf(stderr, "%s: %s\n", obj->ClassName().c_str(), obj->Message().c_str());
}

void VtNotifyIfBadException()
{
  // Empty outside a handler, which counts as not bad, so the call then does nothing.
  std::exception_ptr e = std::current_exception();
  if (VtIsBadException(e)) VtHandleApplicationException(nullptr, e);
}
