// Turning one request into what it asks for, on the main thread: the
// post-update step, settings packages, scripts, saved names, folder and file
// requests (DvCmdLineRequests), or a new main window.
//
// A run reads its request record (TDvCmdLineRequest, DvCmdLineArgs.h), which
// the process's own command line fills once at start-up. Everything that
// opens a window goes through TDvShellWindows, whose headless implementation
// refuses by raising EDvNoWindow; callers that change settings before a
// window opens ask Available() first, so a refused request changes nothing.
// Settings packages are refused the same way until they are built. A script
// ("@" and a file name) runs silent without a window (DirScriptExecute), else
// in the script window of the seam; its exit code is the process's and goes
// to the waiting launcher ("DVdr"), and the run ends the program. An exception that ends a run (a refusal included) leaves the run's
// count (DvInProcessCmdLine) too; the program writes it as one stderr line
// and answers 100, also to a launcher that waits (DvRunProgram). The
// developers' switches (-exportdummy, -showdfm, -showdfms) run through the
// seam too and end the program in every case; -showdfm with a class name
// the seam does not know says so in an error box.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"

#include <string>

// Runs of DvProcessCmdLine in progress (nested ones count twice).
extern int DvInProcessCmdLine;

// -showdfm's class name: Value up to its first "." (a "." at its start
// stays).
std::string DvShowDfmClassName(const std::string& Value);

// Runs one request (the process's own: DvCmdLineRequest); Converter gives
// its launcher's exit code the meaning of a version-control tool.
void DvProcessCmdLine(const TDvCmdLineRequest& Request, TDvExitCodeConvertFunc Converter);
// The same for a command line not parsed yet.
void DvProcessCmdLine(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter);
