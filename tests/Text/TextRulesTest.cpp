#include "TextRules.h"

#include <gtest/gtest.h>
