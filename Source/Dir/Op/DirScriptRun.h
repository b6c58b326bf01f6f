// One run of a folder script from the command line: the record the shell
// fills (TDirScriptData) and the run without a window (DirScriptExecute).
//
// The script window is the GUI's (the shell's window seam); a run without
// one writes nothing to stdout: the fatal error and the log's warnings go to
// stderr, one line each, as they happen.
#pragma once

#include "DvSessions.h"  // TDirSide

#include <array>
#include <string>

class TStringList;

// The parameters of one script run.
struct TDirScriptData {
  // Close the script window when the script ends, this time only.
  bool CloseScript = false;
  // The script file as written after "@".
  std::string ScriptFile;
  // The sides loaded not editable, by TDirSide (left, right).
  std::array<bool, 2> NoEdit{};
  // The script's %1 to %9; not owned, may be nullptr.
  const TStringList* Params = nullptr;
  // Run without window or prompts.
  bool Silent = false;
};

// Runs the script with no window and no owner: the engine prepared from
// Data (its Silent too), run, then freed; the alert sound when the
// preference ScriptBeepWhenFinished is on. The script's exit code; 105 when
// the script file cannot be read (the file error on stderr).
int DirScriptExecute(const TDirScriptData& Data);
