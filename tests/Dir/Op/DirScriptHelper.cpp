// A child for the script signal tests: runs, silently, a script that logs to
// LOGFILE, then waits in a command (having written one byte to its standard
// output) until the script is cancelled, then would run an unknown command.
// Exits with the script's exit code. With MARKER the command, once
// cancelled, makes that file and goes on waiting (a cancel that takes long).
//
//   dirop_script_helper LOGFILE [MARKER]
#include "DirScript.h"

#include "VtMainThread.h"
#include "VtStringLists.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

class TScriptHelperEngine : public TDirScriptEngine {
public:
  explicit TScriptHelperEngine(std::string AMarker) : TDirScriptEngine(nullptr), FMarker(std::move(AMarker))
  {
    AddCommand("wait", [this](const TVtStringList&) {
      const char byte = '!';
      if (write(STDOUT_FILENO, &byte, 1) != 1) std::perror("write");
      VtRunMainLoopUntil([this] { return Cancelled(); }, 60000);
      if (FMarker.empty()) return;
      std::ofstream(FMarker) << "cancelled";
      VtRunMainLoopUntil([] { return false; }, 60000);
    });
  }

private:
  std::string FMarker;
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s LOGFILE [MARKER]\n", argv[0]);
    return 2;
  }
  TScriptHelperEngine engine(argc == 3 ? argv[2] : "");
  engine.SetSilent(true);
  engine.Lines().SetText("log " + std::string(argv[1]) + "\nwait\nrecord after");
  return engine.Execute();
}
