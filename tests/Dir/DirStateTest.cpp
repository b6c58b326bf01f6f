#include "DirState.h"

#include <gtest/gtest.h>
