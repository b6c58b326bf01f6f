// The folder script engine: reading, variables, the command table, the run
// loop with its exit codes, and the log, option and beep commands.
#include "DirScript.h"

TDirScriptClock DirScriptClockHook = nullptr;
