#include "VtStrProcs.h"
