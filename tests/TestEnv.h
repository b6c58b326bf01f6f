// Environment variables for tests, restored when the test ends, and the
// argument and environment arrays of child processes.
#pragma once

#include <unistd.h>  // environ

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sets an environment variable (or removes it, for nullopt) for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, const std::optional<std::string>& Value) : FName(Name)
  {
    if (const char* old = std::getenv(Name)) FOld = old;
    Value ? setenv(Name, Value->c_str(), 1) : unsetenv(Name);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;
  ~TScopedEnv() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
  const char* FName;
  std::optional<std::string> FOld;
};

// This process's environment for a child that runs one case whatever shard
// of the tests this process runs, less the variables named in Without
// ("NAME="), with Extra ("NAME=value") added.
inline std::vector<std::string> TestChildEnv(const std::vector<std::string>& Extra,
                                             const std::vector<std::string_view>& Without = {})
{
  std::vector<std::string> env = Extra;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    bool keep = !entry.starts_with("GTEST_TOTAL_SHARDS=") && !entry.starts_with("GTEST_SHARD_INDEX=");
    for (const auto& name : Without) keep = keep && !entry.starts_with(name);
    if (keep) env.emplace_back(entry);
  }
  return env;
}

// Pointers to the texts followed by a null pointer: an argv or envp for exec.
// The texts must outlive the array.
inline std::vector<char*> TestExecArray(std::vector<std::string>& Texts)
{
  std::vector<char*> array;
  for (auto& t : Texts) array.push_back(t.data());
  array.push_back(nullptr);
  return array;
}
