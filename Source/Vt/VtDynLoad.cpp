#include "VtDynLoad.h"

#include "VtSysUtils.h"

#include <dlfcn.h>

#include <cerrno>
#include <mutex>

namespace {

// dlerror's text belongs to the calling thread, but the dynamic loader's
// message for a failed open is only read right after the call; the lock keeps
// two first uses from interleaving their open and its message.
std::mutex DynLoadLock;

std::string DynLoadLastError()
{
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

TVtDynLib::TVtDynLib(const char* SoName) : FSoName(SoName), FHandle(nullptr)
{
  std::lock_guard lock(DynLoadLock);
  // Bound lazily: a large library (libsystemd with libgcrypt under it) would
  // otherwise bind hundreds of functions its one call never reaches. The
  // functions of the table are looked up, and so checked, at once.
  FHandle = dlopen(SoName, RTLD_LAZY | RTLD_LOCAL);
  if (!FHandle)
    throw EOSError("The library " + std::string(SoName) + " cannot be loaded: " + DynLoadLastError(), 0, ELIBACC);
}

void* TVtDynLib::Symbol(const char* Name) const
{
  std::lock_guard lock(DynLoadLock);
  dlerror();
  void* address = dlsym(FHandle, Name);
  if (!address)
    throw EOSError("The library " + std::string(FSoName) + " has no function " + Name + ": " + DynLoadLastError(), 0,
                   ELIBBAD);
  return address;
}
