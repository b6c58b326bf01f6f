// A child for the script signal test: runs, silently, a script that logs to
// LOGFILE, then waits in a command (having written one byte to its standard
// output) until the script is cancelled, then would run an unknown command.
// Exits with the script's exit code.
//
//   dirop_script_helper LOGFILE
#include "DirScript.h"

#include "VtMainThread.h"
#include "VtStringLists.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

class TScriptHelperEngine : public TDirScriptEngine {
public:
  TScriptHelperEngine() : TDirScriptEngine(nullptr)
  {
    AddCommand("wait", [this](const TVtStringList&) {
      const char byte = '!';
      if (write(STDOUT_FILENO, &byte, 1) != 1) std::perror("write");
      VtRunMainLoopUntil([this] { return Cancelled(); }, 60000);
    });
  }
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
    return 2;
  }
  TScriptHelperEngine engine;
  engine.SetSilent(true);
  engine.Lines().SetText("log " + std::string(argv[1]) + "\nwait\nrecord after");
  return engine.Execute();
}
