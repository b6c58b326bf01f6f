#include "VtStringLists.h"
