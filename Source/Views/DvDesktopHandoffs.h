// The windowed program's desktop hand-offs (TVtDesktopHandoffs,
// VtFileAPIShell.h): Reveal asks the file manager to show the item through
// org.freedesktop.FileManager1.ShowItems on the session bus, without waiting
// for its answer; without a bus, or when the call fails, the folder that
// holds the item is opened instead (VtFileOpenWithAssocApp). The item goes
// as a file URL argument of the call, never as text anything interprets.
// Main thread only.
#pragma once

#include <string>

// Installs Reveal; the other hand-offs stay as they are.
void DvInstallDesktopHandoffs();
// The bus Reveal calls: the session bus while Address is empty (tests give
// a private one).
void DvSetDesktopHandoffsBus(const std::string& Address);
