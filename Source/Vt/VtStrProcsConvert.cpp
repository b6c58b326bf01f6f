#include "VtStrProcsConvert.h"
