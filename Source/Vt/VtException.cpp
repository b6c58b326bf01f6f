#include "VtException.h"
