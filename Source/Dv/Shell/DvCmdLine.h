// Turning one request's command line into what it asks for, on the main
// thread: the post-update step, settings packages, scripts, saved names,
// folder and file requests, or a new main window.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"

// Runs of DvProcessCmdLine in progress (nested ones count twice).
extern int DvInProcessCmdLine;

// Runs one request (the process's own: DvCmdLineRequest); Converter gives
// its launcher's exit code the meaning of a version-control tool.
void DvProcessCmdLine(const TDvCmdLineRequest& Request, TDvExitCodeConvertFunc Converter);
// The same for a command line not parsed yet.
void DvProcessCmdLine(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter);
