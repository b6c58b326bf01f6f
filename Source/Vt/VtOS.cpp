/*
 * Answers with fixed values, without asking the running system anything.
 */
#include "VtOS.h"

TVtOS CurrentOS()
{
  return osUnknown;
}

std::string AppDataDir()
{
  return {};
}
