#include "ViewTable.h"
#include <gtest/gtest.h>
