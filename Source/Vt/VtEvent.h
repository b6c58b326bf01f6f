// A manual-reset event: once set it stays set until reset. Besides asking it,
// a wait can watch its descriptor with poll beside other descriptors (a
// child's pipes, a socket), which is how a running command learns that its
// job was cancelled. Set, Reset and IsSet may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>

class TVtEvent {
public:
  // Raises EOSError when the system has no descriptor to spare.
  explicit TVtEvent(bool InitiallySet = false);
  TVtEvent(const TVtEvent&) = delete;
  TVtEvent& operator=(const TVtEvent&) = delete;
  ~TVtEvent();

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // Waits at most Timeout for the event; true when it is set.
  bool WaitFor(std::chrono::milliseconds Timeout) const;

  // Readable (POLLIN) exactly while the event is set; owned by the event.
  int Handle() const { return FFd; }

private:
  int FFd;
  // Counts the sets, stored before the descriptor is written and read after
  // a wait saw it: what the setter wrote before SetEvent is then visible to
  // the waiter in the language's memory model too, which race checkers
  // follow (they cannot see the descriptor).
  mutable std::atomic<unsigned> FSets{0};
};
