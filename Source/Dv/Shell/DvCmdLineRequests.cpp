/*
 * Answers both request kinds with dreClose, leaves the paths as they are, and reports folders only
 * for an empty list.
 */
#include "DvCmdLineRequests.h"

void NormalizeCmdLinePaths(std::vector<std::string>& Paths) {}

bool VfsSpecsAreDirs(const std::vector<std::string>& Specs) { return Specs.empty(); }

TDvRequestEnd DvCmdLineFolderRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths) { return dreClose; }

TDvRequestEnd DvCmdLineFileRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths) { return dreClose; }
