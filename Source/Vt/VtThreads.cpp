#include "VtThreads.h"
