#include "VtLineParse.h"
