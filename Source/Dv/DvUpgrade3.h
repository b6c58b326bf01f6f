// Conversion of settings trees written by major version 3 (format 0) to the
// layout of major version 4, in memory. DvUpgradeTree continues with the
// version-4 converter on the same tree.
//
// A version-3 converter does not patch the old tree: it reads a private copy
// through one settings filer and writes the emptied caller's tree through a
// second one (its write-all flag set, so empty texts and values equal to a
// default are kept), naming every key it carries over. Whatever no converter
// names is dropped. Values move as text, unparsed.
#pragma once

#include "DvVersion.h"
#include "VtSettingsFiler.h"
#include "VtStringLists.h"

#include <span>
#include <string>
#include <string_view>

// Converts Tree in place from the version-3 layout of Kind. The state kind
// is left exactly as read. The profiles tree's root is renamed "DVProfiles".
// Afterwards the tree has no "Version" attribute. Exceptions of the filers
// or the XML model propagate (the tree is then partly converted).
//
// Sessions have no converter yet: for them Dv3Upgrade raises
// EDvSettingsVersion and leaves Tree unchanged, so that a settings manager
// keeps the old file and saves nothing over it.
void Dv3Upgrade(TDv3SettingsTree& Tree, TDvSettingsKind Kind);

// The folder of the running executable with its trailing "/", then "duvessa".
std::string Dv3ExeDir();

// Adds to List the names of the regular files and folders in Dir ("." and
// ".." excepted; links, devices, pipes and sockets are skipped, so that
// nothing from outside the folder is taken along), then removes the six
// version-3 settings file names with List's comparison. What remains are a
// version-3 settings folder's helper files. Dir is only read.
void Dv3GetHelpers(const std::string& Dir, TVtStringList& List);

// ---------------------------------------------------------------------------
// Copy primitives. Each copies keys from the source filer's current level to
// the destination filer's current level: a source element that exists is read
// with ReadStr (no "Value": an empty text) and written with WriteStr; a
// missing one writes nothing.

using TDv3Names = std::span<const std::string_view>;

// Key OldNames[i] to key NewNames[i], in order; the spans have equal length.
void UpgradeStr2(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names OldNames, TDv3Names NewNames);
// The same names on both sides.
void UpgradeStr1(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names Names);
// Key OldPrefix + Names[i] + OldSuffix to NewPrefix + Names[i] + NewSuffix.
void UpgradeStrEx(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, std::string_view OldPrefix,
                  std::string_view NewPrefix, TDv3Names Names, std::string_view OldSuffix = {},
                  std::string_view NewSuffix = {});
// The list ListName: every source child becomes a destination item of the
// same element name with its text when that is not empty, and with the keys
// ItemKeys copied below it. An item with an empty text and nothing below it
// produces no element.
void UpgradeStrList(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const std::string& ListName);
void UpgradeStrList(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const std::string& ListName, TDv3Names ItemKeys);

// ---------------------------------------------------------------------------
// Converters (both filers at their root level).

void UpgradePrefs(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);
// The source is a version-3 preferences tree; the result is a colours tree.
void UpgradeColors(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);
void UpgradeProfiles(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);

// The version-3 filter presets text (one "name (mask)" per line, or the
// single character #3 for none) in the current form: every line as name, #2,
// mask, each followed by #4. Lines that hold #2 already stay as they are; a
// line without "(" becomes empty.
std::string Dv3UpgradeFilterPresets(const std::string& Text);

// ---------------------------------------------------------------------------
// Commands and file formats (both filers at their root level).

// The 13 version-3 command sets: in each, the customised items that the
// conversion table names, handled as its row says; "DisplayFilterMode" =
// "modeToggles" beside "Items" when a toggle filter of the set was in the
// menus. Every other item is dropped.
void UpgradeCommands(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);
// Copies the command items OldNames[i] + "Action" to NewNames[i] + "Action"
// (Mode 3: + "ListAction"), their texts made by Dv3UpgradeCommandText. With
// Toggles given, it is set once a copied item was in the menus.
void UpgradeAction2(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names OldNames, TDv3Names NewNames, int Mode,
                    bool* Toggles);
// The same names on both sides.
void UpgradeAction(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names Names, int Mode, bool* Toggles);
// A version-3 command item's text (shortcut; in menu; on toolbar; secondary
// shortcuts) as the current store reads it: cut or padded to four fields;
// Mode 1 puts the menu flag on the toolbar, Mode 2 "True" (Modes 0 and 3
// leave it); "None" secondary shortcuts become empty (the defaults). InMenu,
// when given, answers whether the menu flag reads as true.
std::string Dv3UpgradeCommandText(std::string_view Text, int Mode, bool* InMenu = nullptr);

// Every format element "T" + kind + "Format" of the seven version-3 kinds,
// with the keys of its kind, the grammar items of the five known classes (text
// formats), and for a named format "Deleted", "Enabled", "Mask", "UseRes" and
// "Description". Other elements are dropped.
void UpgradeFileFormats(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);
