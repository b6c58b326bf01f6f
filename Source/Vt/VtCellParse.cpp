#include "VtCellParse.h"
