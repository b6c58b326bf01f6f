#include "VtSysUtils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

std::string VtClassName(const std::type_info& Info)
{
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(Info.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : Info.name();
  // Strip the namespaces around the outermost name, not those inside template arguments.
  std::size_t cut = std::string::npos;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') cut = i + 1;
  }
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string SysErrorMessage(int ErrorCode)
{
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(ErrorCode, buffer, sizeof buffer);
  return text ? text : std::string();
}

void RaiseLastOSError(int ErrorCode)
{
  if (ErrorCode == 0) throw EOSError("An operating system call failed.");
  throw EOSError("System error, (OS Code " + std::to_string(ErrorCode) + "):\n" + SysErrorMessage(ErrorCode), 0,
                 ErrorCode);
}
