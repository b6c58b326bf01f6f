#include "DvGeneralPrefs.h"

#include <gtest/gtest.h>
