/*
 * Reads the time from a hook when set, else the system.
 */
#include "ViewClock.h"

#include "VtTime.h"

#include <cmath>

std::function<TDateTime()> DvViewNowHook;

TDateTime DvViewNow()
{
  return DvViewNowHook ? DvViewNowHook() : VtNow();
}

TDateTime DvViewToday()
{
  return std::floor(DvViewNow());
}
