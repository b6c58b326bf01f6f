// The settings import reader: one import file (a settings package, a settings
// XML file of any kind, or a settings file of a settings folder of major
// version 3, 4 or 5) turned into at most seven settings trees, one per kind,
// each upgraded to the current format.
//
// A package is unpacked with VtZipLoad (which refuses names outside the
// folder, links, hard links, special files and bombs) into the caller's work
// folder; a package over DvImportMaxPackage bytes is refused before that.
// Every unpacked file is then mode 0600: nothing from a package is runnable
// before the import confirms it.
#pragma once

#include "DvVersion.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::int64_t DvImportMaxPackage = 256LL << 20;

// By TDvSettingsKind; an empty slot: the kind is not in the import file.
using TDv3SettingsTreeArray = std::array<std::unique_ptr<TDv3SettingsTree>, skProfiles + 1>;

// Whether FileName names a settings package: its extension is ".dvpkg" or
// ".zip", in any case.
bool DvIsPackageName(const std::string& FileName);

namespace DvSettingsImport {

// The root element a file of Kind written by major version Major has; empty
// when that version kept no such file.
std::string ExpectedRootOf(TDvSettingsKind Kind, int Major);
// The tree of FileName and the kind its root makes it (Kind); nullptr for a
// missing or unparsable file or one whose root names no settings kind.
std::unique_ptr<TDv3SettingsTree> Load(const std::string& FileName, TDvSettingsKind& Kind);
// The tree of Kind in Folder, from Name + ".xml" (empty Name: the kind's root
// identifier; for profiles then also "DVFtpProfiles.xml"); nullptr when
// there is none of that kind.
std::unique_ptr<TDv3SettingsTree> Load2(const std::string& Folder, TDvSettingsKind Kind, std::string Name = {});

// Reads FileName into Trees (all empty on entry). WorkDir is an existing
// empty folder the caller owns: a package is unpacked into it, and the
// helpers of a version-3 source are gathered in its "Helpers". HelpersDir
// receives the folder whose "Helpers" holds the import's helpers (WorkDir,
// or the settings folder the file lies in). False when the file is no
// settings file or the package cannot be unpacked.
bool UpgradePkg(const std::string& FileName, const std::string& WorkDir, TDv3SettingsTreeArray& Trees,
                std::string* HelpersDir = nullptr);

}  // namespace DvSettingsImport
