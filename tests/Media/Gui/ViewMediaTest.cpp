#include "ViewFileTestSupport.h"
#include "ViewMedia.h"
