/*
 * Keeps one process-wide beep callback behind a mutex and falls back to the terminal bell when
 * none is set.
 */
#include "VtBeep.h"

#include <unistd.h>

#include <mutex>
#include <utility>

namespace {

struct TBeepHook {
  std::mutex Lock;
  std::function<void()> Hook;
};

TBeepHook& BeepHook()
{
  static TBeepHook hook;
  return hook;
}

}  // namespace

void VtSetBeepHook(std::function<void()> Hook)
{
  TBeepHook& b = BeepHook();
  std::scoped_lock lock(b.Lock);
  b.Hook = std::move(Hook);
}

void VtBeep()
{
  // Copied under the lock but called after its release, so a hook may itself call VtSetBeepHook
  // without deadlocking.
  std::function<void()> hook;
  {
    TBeepHook& b = BeepHook();
    std::scoped_lock lock(b.Lock);
    hook = b.Hook;
  }
  if (hook) {
    hook();
    return;
  }
  if (::isatty(STDERR_FILENO) == 1) {
    const char bell = '\a';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &bell, 1);
  }
}
