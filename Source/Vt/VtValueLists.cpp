#include "VtValueLists.h"
