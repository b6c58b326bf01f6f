#include "DvFileReport.h"
