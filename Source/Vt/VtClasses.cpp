#include "VtClasses.h"
