// The clock of the views: what "today" and "now" are for the session views'
// and the home view's day groups. Replaceable, so that tests run on a clock
// of their own.
#pragma once

#include "VtDateTime.h"

#include <functional>

// The current local time; unset: the system clock.
extern std::function<TDateTime()> DvViewNowHook;
TDateTime DvViewNow();
// The date part of DvViewNow.
TDateTime DvViewToday();
