#include "LclClasses.h"
