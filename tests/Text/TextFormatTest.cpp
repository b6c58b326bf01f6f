#include "TextFormat.h"

#include <gtest/gtest.h>
