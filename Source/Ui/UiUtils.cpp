#include "UiUtils.h"
