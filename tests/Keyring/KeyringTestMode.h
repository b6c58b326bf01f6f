// The keyring that tests/Keyring/with-keyring set up for this run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// "unlocked", "locked-setup" (the first run of the locked mode, with the
// keyring still unlocked: cases store there what the "locked" run expects),
// "locked" or "nobus"; empty when the program runs without the wrapper.
inline std::string KeyringTestMode()
{
  const char* mode = std::getenv("DV_KEYRING_TEST_MODE");
  return mode ? mode : "";
}

// Skips the case unless this run's keyring is the one named. Without the
// wrapper every case skips: none may touch the real user's keyring.
#define KEYRING_TEST_MODE_ONLY(Mode)                                                                 \
  do {                                                                                               \
    if (KeyringTestMode() != (Mode))                                                                 \
      GTEST_SKIP() << "runs with the " << (Mode) << " keyring of tests/Keyring/with-keyring";      \
  } while (false)
