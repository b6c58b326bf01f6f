/*
 * Defines the run counter, starting at zero, and an empty DvProcessCmdLine.
 */
#include "DvCmdLine.h"

int DvInProcessCmdLine = 0;

void DvProcessCmdLine(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter) {}
