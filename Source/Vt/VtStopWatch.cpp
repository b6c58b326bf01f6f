/*
 * Measures time by adding up steady-clock differences in nanoseconds and formats the total as
 * text; a change of the system's date does not disturb it.
 */
#include "VtStopWatch.h"

#include <chrono>
#include <cstdio>

namespace {

std::int64_t Now()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TVtStopWatch::Start()
{
  // A second Start while running moves the starting point, dropping the time since the first.
  StartTime = Now();
  Running = true;
}

void TVtStopWatch::Stop()
{
  if (!Running) return;
  Elapsed += Now() - StartTime;
  Running = false;
}

void TVtStopWatch::Reset()
{
  Elapsed = 0;
  Running = false;
}

std::string TVtStopWatch::ElapsedAsText() const
{
  return VtElapsedMillisecondsAsText(ElapsedAsMilliseconds());
}

std::string VtElapsedMillisecondsAsText(std::int64_t Milliseconds)
{
  constexpr std::int64_t msPerDay = 86'400'000;
  std::int64_t days = Milliseconds / msPerDay;
  auto ms = static_cast<int>(Milliseconds % msPerDay);
  char text[64];
  // 90'061'005 ms gives "1 days, 01:01:01.5".
  std::snprintf(text, sizeof text, "%lld days, %02d:%02d:%02d.%d", static_cast<long long>(days), ms / 3'600'000,
                ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}
