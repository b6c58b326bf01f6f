// The program's spine without a window: reading the process's own command
// line (and answering the help switch before anything else happens), making
// the process-wide stores in their fixed order, sending the output to log
// files on request, and taking everything down again.
#pragma once

#include <functional>
#include <string>

// Start-up before DvInitialize: DvCmdLineArgs from Argv as given (each
// argument byte for byte; nothing is joined and split again; started by the
// launcher, the arguments after "-sudodvcli" with the launcher named by
// "-dvcliwnd=" at their end, after "DVnp" with the own process id went to
// that launcher) and converted for a version-control tool, the process's exit-code converter,
// DvHasCmdLineArgs, the process's request (DvCmdLineRequest, parsed once
// here) and DvSolo. When the only argument is
// the help switch (-?, -h or -help in any case) the usage is written to
// standard output and the answer is true with ExitCode 0 (100 when the usage
// could not be written, with a line on stderr): the program ends without
// making a store or a settings folder. False otherwise.
bool DvStartupInit(int Argc, char** Argv, int& ExitCode);

// Builds the running system: checks that the comparison kinds registered,
// loads the saved sessions on a thread of their own while the colour,
// command, file-format, preference, state and profile stores load, starts
// the output redirection, and then hands the saved workspaces, the session
// store's preferences and the profile renames to their users. The warnings
// of the stores (damaged files) are collected and written to stderr
// together. Raises on failure; DvFinalize is to run in every case.
void DvInitialize();

// The windowed program's own steps of DvInitialize and DvFinalize; each is
// unset without windows. AfterStores runs after the state store (the theme
// manager and the image sets), AfterProfiles after the profile store and the
// output redirection (the quit hook and the default menu), ShowWarnings
// instead of the stderr lines (one box with every store's warning; it
// waits), CloseWindows first in DvFinalize (the main windows, last first) and
// FreeWindowStores before the colours go (the theme manager).
struct TDvStartupWindowSteps {
  std::function<void()> AfterStores;
  std::function<void()> AfterProfiles;
  std::function<void(const std::string&)> ShowWarnings;
  std::function<void()> CloseWindows;
  std::function<void()> FreeWindowStores;
};
extern TDvStartupWindowSteps DvStartupWindowSteps;

// Tears down what DvInitialize built, in its order; safe after a failed or
// partial start.
void DvFinalize();

// "DvDoLog" in the settings folder: standard output and standard error go to
// "DvOut.log" and "DvErr.log" there until MacOSRedirectFinalize.
void MacOSRedirectInitialize();
void MacOSRedirectFinalize();

// Runs Body as the program's main block (DvInitialize, Body, DvFinalize),
// writing an escaping exception as one stderr line "Class: message" and
// answering 100 for it; otherwise the process's exit code.
int DvRunProgram(const std::function<void()>& Body);
