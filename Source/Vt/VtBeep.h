// The system beep: a GUI installs its own; without one a BEL goes to stderr
// when stderr is a terminal (never into a file or a pipe).
#pragma once

#include <functional>

void VtBeep();
// Installs the beep; an empty one restores the default.
void VtSetBeepHook(std::function<void()> Hook);
