#include "VtStopWatch.h"
