// Files for tests: a fresh folder per test, made and erased through the file
// layer, whole-file reads and writes, and the output of a shell command (the
// peer tools a result is held to).
#pragma once

#include "VtFileAPI.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TTestFolder {
public:
  TTestFolder() : FPath(VtCreateTempDir() + "/") {}
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;
  ~TTestFolder() { VtEraseDir(FPath); }

  // The folder, with a trailing "/".
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FPath + Name; }

private:
  std::string FPath;
};

inline void WriteTestFile(const std::string& Path, const std::string& Data)
{
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
}

inline std::string ReadTestFile(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The reference file at Path; with DV_UPDATE_REFERENCES=1 Actual is written
// there first.
inline std::string ReadReferenceFile(const std::string& Path, const std::string& Actual)
{
  if (const char* update = std::getenv("DV_UPDATE_REFERENCES"); update && std::string(update) == "1")
    WriteTestFile(Path, Actual);
  return ReadTestFile(Path);
}

// The names in Folder, sorted.
inline std::vector<std::string> TestFolderNames(const std::string& Folder)
{
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(Folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The standard output of a shell command; "" when it cannot be run.
inline std::string TestShellOutput(const std::string& Command)
{
  std::string out;
  if (FILE* pipe = ::popen(Command.c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}
