// The general preferences (TDvPrefs), the backup-name rule of file
// operations and the packing of filter presets.
#pragma once

#include "DvOpenWith.h"
#include "DvRuntimeVars.h"
#include "DvWorkspaces.h"
#include "VtPersistent.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Backups

// How backup copies are named; bkCopyToDir copies into the backup folder.
enum TBackupKind : std::uint8_t {
  bkNameTildeExt,  // abc.~txt
  bkTildeNameExt,  // ~abc.txt
  bkNameExtTilde,  // abc.txt~
  bkNameBak,       // abc.bak
  bkNameExtBak,    // abc.txt.bak
  bkNameBakExt,    // abc.bak.txt
  bkCopyToDir,     // abc.txt in the backup folder
};
inline constexpr std::string_view BackupKindNames[] = {"bkNameTildeExt", "bkTildeNameExt", "bkNameExtTilde", "bkNameBak",
                                                       "bkNameExtBak",   "bkNameBakExt",   "bkCopyToDir"};
inline constexpr TVtEnumTypeInfo BackupKindInfo{"TBackupKind", BackupKindNames};

// The backup name of FileName by Kind. The rule applies to the file name; a
// folder part in front of it is kept.
std::string BackupNameOfEx(const std::string& FileName, TBackupKind Kind);
// BackupNameOfEx with the kind of the global preferences: the name of a
// backup made beside the file (the hook VfsGetBackupName).
std::string GetBackupName(const std::string& FileName);
// Where the backup copy of FileName goes in BackupDir: FileName's path below
// BaseDir (the base folder of the operation) when it lies there, else its
// whole absolute path, put below BackupDir; so files of the same name in
// different folders never share a backup. FileName is an absolute path
// without "." or ".." elements (EArgumentException otherwise).
std::string BackupPathInDir(const std::string& BackupDir, const std::string& FileName, const std::string& BaseDir);
// The backup path that folder operations use: BackupPathInDir below
// VfsBackupDir when a backup folder is in effect, else GetBackupName beside
// the file.
std::string VfsBackupPathOf(const std::string& FileName, const std::string& BaseDir);

// ---------------------------------------------------------------------------
// Filter presets: a display name, U+0002 and a file mask.

inline constexpr TVtResourceString SFilterPresetAll{"dvgeneralprefs.sfilterpresetall", "All files"};
inline constexpr TVtResourceString SFilterPresetCpp{"dvgeneralprefs.sfilterpresetcpp", "C++ source"};
inline constexpr TVtResourceString SFilterPresetDelphi{"dvgeneralprefs.sfilterpresetdelphi", "Delphi source"};
inline constexpr TVtResourceString SFilterPresetHtml{"dvgeneralprefs.sfilterpresethtml", "HTML source"};
inline constexpr TVtResourceString SFilterPresetJava{"dvgeneralprefs.sfilterpresetjava", "Java source"};
// The base name (".txt" is appended) offered for the automatic log file.
inline constexpr TVtResourceString SLogTraceBaseName{"dvgeneralprefs.slogtracebasename", "DvLogTrace"};

std::string FilterPresetOf(std::string_view Name, std::string_view Mask);
// Name before the first U+0002 and Mask after it; without one, no name and
// the whole text as the mask.
void FilterPresetToEx(std::string_view Preset, std::string& Name, std::string& Mask);
std::string FilterPresetToName(std::string_view Preset);
std::string FilterPresetToMask(std::string_view Preset);
// "Name (Mask)", or the mask alone when there is no name.
std::string FilterPresetToLongName(std::string_view Preset);
// The built-in presets, one a line, each followed by a line feed.
const std::string& FilterPresetListDefault();
// The stored form of a preset list's text: empty for the built-in list,
// U+0003 for an empty list, else the text with U+0004 for every line feed.
std::string FilterPresetsToStored(const std::string& ListText);
// The list text of a stored form; presets without a mask are dropped.
std::string FilterPresetsFromStored(std::string_view Stored);
