// The windowed program: the same start-up and request as the windowless one
// (which hands its requests that need a window over to this program), with
// the views, main windows and message boxes of the shell with windows
// (DvGuiShell) and Qt's event loop until nothing is left to do. A display
// that cannot be opened ends it with a message and 100 before Qt starts.
#include "DvGuiShell.h"

int main(int argc, char** argv)
{
  return DvGuiMain(argc, argv, nullptr);
}
