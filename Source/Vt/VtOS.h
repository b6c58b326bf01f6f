// Facts about the running system.
#pragma once

#include <string>

// The system releases the program tells apart. Linux is none of them, so the
// answer here is always osUnknown; callers that test for a release keep
// working with their fallback.
enum TVtOS {
  osUnknown,
  osMacOSX105,
  osMacOSX106,
  osMacOSX107,
  osMacOSX108,
  osMacOSX109,
  osMacOSX1010,
  osMacOSX1011,
  osMacOSX1012,
  osMacOSX1013,
  osMacOSX1014,
  osMacOSX1015,
  osMacOSX110,  // and every later release
};

TVtOS CurrentOS();

// The folder of application data outside the settings folder: none here.
std::string AppDataDir();
