// Reading what the argv-dump tool (ArgvDump.cpp, DV_ARGV_DUMP) recorded.
#pragma once

#include "../TestFiles.h"

#include <string>
#include <vector>

// The arguments the tool wrote to Path ("argv.out" in its working folder),
// the program's own name left out.
inline std::vector<std::string> DvReadArgvDump(const std::string& Path)
{
  const std::string out = ReadTestFile(Path);
  std::vector<std::string> received;
  for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
    received.push_back(out.substr(start, end - start));
  return received;
}
