// dvcli: the program's command-line launcher for terminals, scripts and
// version-control tools (DvRun.h).
#include "DvRun.h"

#include "VtSysUtils.h"

#include <unistd.h>

#include <exception>
#include <string>

int main(int argc, char** argv)
{
  try {
    TDvRun run(argc, argv);
    return run.Run();
  } catch (const std::exception& E) {
    const std::string line = VtClassName(typeid(E)) + ": " + E.what() + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return DvRunFailed;
    return DvRunFailed;
  }
}
