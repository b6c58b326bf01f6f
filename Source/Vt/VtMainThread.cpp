#include "VtMainThread.h"
