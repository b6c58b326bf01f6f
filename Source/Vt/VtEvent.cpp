#include "VtEvent.h"

#include "VtSysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// An eventfd whose counter is non-zero while the event is set: poll reports
// it readable then, and a reset reads the counter back to zero.

TVtEvent::TVtEvent(bool InitiallySet) : FFd(eventfd(InitiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK))
{
  if (FFd < 0) RaiseLastOSError(errno);
}

TVtEvent::~TVtEvent() { close(FFd); }

void TVtEvent::SetEvent()
{
  const std::uint64_t one = 1;
  FSets.fetch_add(1, std::memory_order_release);
  // Fails only when the counter is near its limit, which leaves it set anyway.
  while (write(FFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TVtEvent::ResetEvent()
{
  std::uint64_t count;
  while (read(FFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool TVtEvent::IsSet() const { return WaitFor(std::chrono::milliseconds(0)); }

bool TVtEvent::WaitFor(std::chrono::milliseconds Timeout) const
{
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    // Rounded up: a wait never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{FFd, POLLIN, 0};
    const int rc = poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), 60'000))));
    if (rc > 0) {
      FSets.load(std::memory_order_acquire);
      return true;
    }
    if (rc < 0 && errno != EINTR) RaiseLastOSError(errno);
    if (rc == 0 && left.count() <= 0) return false;
  }
}
