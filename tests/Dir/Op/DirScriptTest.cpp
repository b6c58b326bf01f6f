// The folder script engine: reading, the command table, exit codes, the log.
#include "DirScript.h"
