// A stop-watch on the system's monotonic clock.
#pragma once

#include <cstdint>
#include <string>

// Starts zeroed; may be started and stopped any number of times, and only
// completed Start..Stop intervals count.
struct TVtStopWatch {
  std::int64_t Elapsed = 0;    // accumulated nanoseconds
  bool Running = false;
  std::int64_t StartTime = 0;  // steady-clock nanoseconds at the last Start

  void Start();
  // Adds the interval since Start; does nothing when not running.
  void Stop();
  void Reset();
  std::int64_t ElapsedAsMilliseconds() const { return Elapsed / 1'000'000; }
  // "<days> days, hh:nn:ss.z" (z: milliseconds without leading zeros).
  std::string ElapsedAsText() const;
};

// The text ElapsedAsText gives for a number of milliseconds.
std::string VtElapsedMillisecondsAsText(std::int64_t Milliseconds);
