/*
 * Turns the process's NUL-ended arguments into one quoted line, and cuts the program path off such
 * a line before the splitter gets the rest.
 */
#include "VtCmdLine.h"

#include "VtStrProcs.h"

#include <fstream>
#include <iterator>

namespace {

bool IsBlank(char C)
{
  return C == ' ' || C == '\t';
}

}  // namespace

std::string VtGetCmdLine()
{
  // The arguments as the kernel keeps them, each ended by a NUL byte.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string args{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string result;
  std::size_t start = 0;
  while (start < args.size()) {
    std::size_t end = args.find('\0', start);
    // A last argument without its NUL still counts.
    if (end == std::string::npos) end = args.size();
    if (!result.empty()) result += ' ';
    result += '"';
    for (std::size_t i = start; i < end; ++i) {
      if (args[i] == '"') result += '"';
      result += args[i];
    }
    result += '"';
    start = end + 1;
  }
  return result;
}

void VtGetCmdLineArgs(std::string_view CmdLine, std::vector<std::string>& List)
{
  std::size_t i = 0;
  // In "/opt/my app" x the first blank is inside quotes, so the path ends at the second one;
  // without a closing quote the list stays empty.
  for (bool quoted = false; i < CmdLine.size(); ++i) {
    if (CmdLine[i] == '"')
      quoted = !quoted;
    else if (!quoted && IsBlank(CmdLine[i]))
      break;
  }
  while (i < CmdLine.size() && IsBlank(CmdLine[i])) ++i;
  VtSplitQuotedAndWhitespaceDelimited(CmdLine.substr(i), List);
}
