// The windowed program: the same start-up and request as the windowless one
// (which hands its requests that need a window over to this program), with
// the views, main windows and message boxes of the shell with windows
// (DvGuiShell) and Qt's event loop until nothing is left to do. A display
// that cannot be opened ends it with a message and 100 before Qt starts.
#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvCmdLineArgs.h"
#include "DvCrashHandler.h"
#include "DvDisplay.h"
#include "DvExitCodes.h"
#include "DvForms.h"
#include "DvInstances.h"
#include "DvGuiShell.h"
#include "DvViews.h"
#include "DvStartup.h"
#include "LclApplication.h"
#include "LclSystemColors.h"
#include "UiUtils.h"
#include "VtMainThread.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
  int exitCode = 0;
  if (DvStartupInit(argc, argv, exitCode)) return exitCode;
  std::string why;
  if (!DvDisplayCanOpen(why)) {
    std::fprintf(stderr, "Duvessa cannot show its windows: %s.\n", why.c_str());
    if (const std::uint64_t launcher = DvCmdLineRequest.LauncherId) MacOSSendExitCodeEvent(launcher, 100);
    return 100;
  }
  // One instance serves the user's requests: a running one takes this one
  // over, else this one takes those of later instances.
  DvForwardedRequestRunner = [](const TDvCmdLineArgs& Args) {
    DvGuiProcessCmdLine(TDvCmdLineRequest(Args), nullptr);
  };
  if (DvIsAlreadyRunning()) return 0;
  // The web browser control shares its OpenGL contexts; set before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TLclQApplication app(argc, argv);
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  // Unhandled exceptions, Ctrl-C and fatal signals: the crash report.
  DvCrashSetForceQuit([] { DvForceQuit(); });
  DvCrashInstall();
  DvStartedWithArguments = DvHasCmdLineArgs;
  DvGuiShellInstall();
  const int code = DvRunProgram([] {
    // The process's own request is the first the loop runs.
    VtQueueOnMainThread([] { DvGuiProcessCmdLine(DvCmdLineRequest, DvExitCodeConverter); });
    DvApplication->Run();
  });
  DvGuiShellUninstall();
  return code;
}
