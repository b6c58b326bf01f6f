#include "DvShellExLinux.h"

#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtProcess.h"
#include "VtStrProcs.h"

#include <unistd.h>

#include <memory>

TDvShellExLinux::TDvShellExLinux(std::string Python, std::string Helper, std::string Program)
    : FPython(std::move(Python)), FHelper(std::move(Helper)), FProgram(std::move(Program))
{}

int TDvShellExLinux::RunHelper(const std::vector<std::string>& Args)
{
  std::vector<std::string> argv{FPython, FHelper};
  argv.insert(argv.end(), Args.begin(), Args.end());
  TVtProcess process;
  // Its log lines go to standard error, with the program's.
  process.Start({.Argv = argv, .StdOut = TVtProcessStdio::psNull, .StdErr = TVtProcessStdio::psInherit});
  return process.Wait().ShellStatus();
}

// The helper's installed copy lists the file managers it made menus for.
bool TDvShellExLinux::Enabled()
{
  const std::string data = VtXdgDataHome();
  return !data.empty() && VtFileExists(data + "/duvessa-5/fm/managers");
}

void TDvShellExLinux::SetEnabled(bool Enable)
{
  if (!Enable) {
    RunHelper({"remove"});
    return;
  }
  // The menus read a missing item as not shown; the program has defaults
  // (Compare in the menu itself): they are written first, so both agree.
  for (int item = siCompare; item <= siPatch; ++item)
    if (!GetValueForKey(DvShellExItemKey(static_cast<TDvShellExItem>(item))))
      DvShellExSetItemPos(static_cast<TDvShellExItem>(item), DvShellExGetItemPos(static_cast<TDvShellExItem>(item)));
  RunHelper({"install", "--program", FProgram});
}

void TDvShellExLinux::OptionsWritten()
{
  if (Enabled()) RunHelper({"refresh"});
}

void DvShellExLinuxInstall()
{
  const std::string helper = VtBundleFilePath("fm/duvessa-fm");
  if (helper.empty()) return;
  std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) {
    python = VtWhich("python3");
    if (python.empty()) return;
  }
  static std::unique_ptr<TDvShellExLinux> integration;
  integration = std::make_unique<TDvShellExLinux>(python, helper, VtExeName());
  DvShellExSetIntegration(integration.get());
}
