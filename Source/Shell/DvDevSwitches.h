// The developers' switches that need no window: the settings package of
// placeholder settings that -exportdummy writes (the windowed program asks
// for the file name and calls it).
#pragma once

#include <string>

// Writes a settings package of placeholder settings to Target: a fresh
// manager of each kind (preferences, colours, commands, state, sessions,
// file formats, profiles) loads its placeholder settings and saves them into
// a private temporary folder, which is zipped into a new file beside Target
// and renamed over it once complete. The folder is erased in every case.
// Raises when a kind cannot be written or the package cannot be made; Target
// is then untouched.
void DvExportDummyPackage(const std::string& Target);
