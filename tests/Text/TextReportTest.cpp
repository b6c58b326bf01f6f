#include "TextReport.h"
