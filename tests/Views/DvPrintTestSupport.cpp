/*
 * Runs poppler's command-line tools with a 60-second limit, catching their standard output in
 * memory, and hands that text on whole or picks the page count out of it.
 */
#include "DvPrintTestSupport.h"

#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <chrono>
#include <sstream>
#include <vector>

namespace {

std::string PrintTestRun(const std::vector<std::string>& Argv)
{
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  options.TimeLimit = std::chrono::seconds(60);
  VtRunConsoleArgv(Argv, options);
  return {static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())};
}

}  // namespace

std::string PdfLayoutText(const std::string& Path) { return PrintTestRun({"pdftotext", "-layout", Path, "-"}); }

std::int32_t PdfPageCount(const std::string& Path)
{
  std::istringstream lines(PrintTestRun({"pdfinfo", Path}));
  std::string line;
  // std::stoi skips the padding after the colon, so "Pages:   3" gives 3.
  while (std::getline(lines, line))
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}
