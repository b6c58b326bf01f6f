// The file managers' integration on Linux: Nautilus, Dolphin, Nemo and
// Thunar context menus made by the helper "duvessa-fm" of the bundle
// (share/duvessa/fm/), a Python 3 program. It exists when the helper and
// /usr/bin/python3 (else python3 on PATH) do; switched on, the helper
// installs a copy of itself for this program and the menus of every file
// manager on PATH; switched off, it removes exactly its own files. After
// each options write the static menus are made again. The helper runs from
// an argument vector, never a shell, and is waited for.
#pragma once

#include "DvShellEx.h"

#include <string>
#include <vector>

class TDvShellExLinux : public IDvShellExIntegration {
public:
  // Helper: the path of duvessa-fm; Program: the program the menus start.
  TDvShellExLinux(std::string Python, std::string Helper, std::string Program);

  // Whether the helper's installed copy is there (no process started).
  bool Enabled() override;
  void SetEnabled(bool Enable) override;
  // Switched on: the static menus made again.
  void OptionsWritten() override;

  // The helper's exit code (127 when it could not run).
  int RunHelper(const std::vector<std::string>& Args);

private:
  std::string FPython, FHelper, FProgram;
};

// At start-up: installs the integration of the bundle's helper for this
// program when python3 and the helper are there.
void DvShellExLinuxInstall();
