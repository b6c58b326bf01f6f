// The requests a command line's paths make: a folder or a file comparison,
// several files to edit, a quick compare or an automatic merge answered by
// an exit code, each comparison registered with the launcher that waits.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"

#include <string>
#include <vector>

// One run of DvProcessCmdLine as the builders see it.
struct TDvCmdLineRun {
  const TDvCmdLineArgs& Args;
  TDvExitCodeConvertFunc Converter = nullptr;
  // A comparison of this run took charge of the launcher's exit code.
  bool Registered = false;
};

// How a builder ended: the caller goes on to its closing step, or the
// request was answered at once (the builder did all that was left).
enum TDvRequestEnd { dreClose, dreAnswered };

// A mixture of file and folder paths made consistent, sides kept.
void NormalizeCmdLinePaths(std::vector<std::string>& Paths);
// True when Specs is empty or any of them opens as a container.
bool VfsSpecsAreDirs(const std::vector<std::string>& Specs);
TDvRequestEnd DvCmdLineFolderRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths);
TDvRequestEnd DvCmdLineFileRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths);
