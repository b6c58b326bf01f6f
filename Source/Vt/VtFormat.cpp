#include "VtFormat.h"
