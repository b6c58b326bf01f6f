// The program: start-up, the process's own command line as the request, the
// plain main-thread loop until the program is asked to end or nothing is
// left to do, and the shutdown. A request that needs a window goes to the
// windowed program beside this one when a display opens (the same process,
// DvHandOverToGui); without either it is refused (DvShellWindows).
#include "DvCmdLine.h"
#include "DvCmdLineArgs.h"
#include "DvDisplay.h"
#include "DvExitCodes.h"
#include "DvInstances.h"
#include "DvStartup.h"
#include "VtMainThread.h"

namespace {

// The main loop: main-thread calls, timers and asynchronous waits, until the
// program is asked to end, or no request is in progress and nothing is
// queued or due.
void DuvessaRunMainLoop()
{
  // The end is checked before each wait: a request that finished while its
  // last call ran ends the program at once, not after one more idle wait.
  while (!DvTerminateRequested()) {
    if (DvInProcessCmdLine == 0 && VtMainThreadMsUntilDue() == -1 && !VtProcessMainThreadCalls(0)) break;
    VtProcessMainThreadCalls(10);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  int exitCode = 0;
  if (DvStartupInit(argc, argv, exitCode)) return exitCode;
  // A request for a window goes to the running instance, else to the
  // windowed program.
  if (DvRequestNeedsWindow(DvCmdLineRequest) && DvIsAlreadyRunning(false)) return 0;
  DvHandOverToGui(argv);
  return DvRunProgram([] {
    DvProcessCmdLine(DvCmdLineRequest, DvExitCodeConverter);
    DuvessaRunMainLoop();
  });
}
