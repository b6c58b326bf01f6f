// Whether a window can be shown, asked before any windowing library loads:
// the Qt platform named by QT_QPA_PLATFORM, else a Wayland compositor whose
// socket accepts a connection, else an X server whose socket does. (Qt ends
// the process when its platform cannot open, so the windowed program asks
// first.)
#pragma once

#include <string>

// True when a display can be opened; otherwise false with Why saying what
// was tried, for the user.
bool DvDisplayCanOpen(std::string& Why);

// The windowed program beside the running one ("duvessa-gui" in the folder
// of /proc/self/exe); empty when it is not there or not executable.
std::string DvGuiProgramPath();

struct TDvCmdLineRequest;

// Whether the request opens a window: all but the quick compare, the
// automatic merge without review and the silent script (the usage is
// answered before).
bool DvRequestNeedsWindow(const TDvCmdLineRequest& Request);

// The windowless program hands the request over to the windowed one when it
// needs a window, the windowed program is there and a display opens: the
// same arguments, environment and folder, the same process (a waiting
// launcher was told its id already; DvStartupInit of the windowed program
// does not tell it again). Returns only when it did not hand over.
void DvHandOverToGui(char** Argv);
// Why the last DvHandOverToGui did not hand over although the windowed
// program is there (the display that cannot be opened); empty otherwise.
const std::string& DvNoDisplayReason();
// Set in the environment of the handed-over program (its process id).
inline constexpr const char* DvHandedOverEnv = "DUVESSA_HANDED_OVER";
