// Conversion of settings trees written by major version 3 (format 0) to the
// layout of major version 4, in memory. DvUpgradeTree continues with the
// version-4 converter on the same tree.
//
// A version-3 converter does not patch the old tree: it reads a private copy
// through one settings filer and writes the emptied caller's tree through a
// second one (its write-all flag set, so empty texts and values equal to a
// default are kept), naming every key it carries over. Whatever no converter
// names is dropped. Values move as text, unparsed.
//
// Each key table is one constant array in the order the keys are written; the
// commands and file-format tables (DvUpgrade3Commands.cpp,
// DvUpgrade3Formats.cpp) and the session kind tables (DvUpgrade3Sessions.cpp,
// run by one small step interpreter) likewise, their kinds in namespaces of
// their own. Version-3 profile passwords are carried as stored; the profiles
// store's secret store encrypts them on load (the tree names no "Encryption")
// before its first save and wipes them from the ".bak" and ".tmp" files. A
// session spec's URL password never stays in the tree: it goes to the desktop
// keyring as a network password (DvStoreNetworkPassword) or, without a
// keyring, is dropped.
#pragma once

#include "DvVersion.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <span>
#include <string>
#include <string_view>

// Converts Tree in place from the version-3 layout of Kind. The state kind
// is left exactly as read. The profiles tree's root is renamed "DVProfiles".
// Afterwards the tree has no "Version" attribute. Exceptions of the filers
// or the XML model propagate (the tree is then partly converted).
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

// ---------------------------------------------------------------------------
// Sessions (DvUpgrade3Sessions.cpp)
//
// Version-3 sessions files hold folders ("TSessionFolder" with "Items") and
// sessions named "T" + kind + "Session"; the same session records sit in the
// tabs of workspaces. Each kind's keys are named; the rest is dropped.
//
// Passwords: a compared spec that is a URL with a password is rebuilt
// without it. The password goes to the desktop keyring as a network password
// (DvStoreNetworkPassword) or, when no keyring takes it, is dropped; once the
// keyring failed during a conversion the remaining passwords are dropped
// without asking again. A conversion that met any such password reports once,
// through DvReportSettingsProblem, how many were moved and how many dropped.

inline constexpr TVtResourceString SDv3SessionPasswords{
    "dvupgrade3.ssessionpasswords",
    "Passwords saved in the locations of version-3 sessions: %0:d moved to the desktop keyring, %1:d dropped "
    "because no keyring was available. The converted sessions no longer hold them."};

// A whole sessions tree (both filers at the root level).
void UpgradeSessions(TVtSettingsFiler& Src, TVtSettingsFiler& Dst);
// The session element at the source's current position, added at the
// destination's current level; anything but a version-3 session is skipped.
// With Defaults (the session defaults folder) only filters, rules and state
// are kept.
void UpgradeSession(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, bool Defaults);

// The parts of a spec URL that its rebuilt text leaves out or keys it by.
struct TDv3SpecLogin {
  std::string Scheme, User, Password, Host;
  int Port = -1;
  ~TDv3SpecLogin();  // wipes Password
};
// A version-3 spec text in its current form: a URL of the version-3 pattern
// (scheme, optional user and password, host, port of up to five digits,
// path) is encoded anew from its parts without the password, and Login
// receives the parts; any other text comes back unchanged and Login empty,
// except that a URL outside the pattern loses a password in its user part
// ("ftp://:pw@host/" gives "ftp://@host/"), which Login.Password receives
// with no host: such a password is dropped and counted.
std::string Dv3UpgradeSpecText(const std::string& Spec, TDv3SpecLogin& Login);

// The passwords that session conversions on this thread met since the
// outermost conversion began; a scope object of each conversion entry point
// opens the count and the outermost one reports it. For tests and callers
// that convert sessions outside Dv3Upgrade.
class TDv3SpecPasswordScope {
public:
  TDv3SpecPasswordScope();
  ~TDv3SpecPasswordScope();
  TDv3SpecPasswordScope(const TDv3SpecPasswordScope&) = delete;
  TDv3SpecPasswordScope& operator=(const TDv3SpecPasswordScope&) = delete;
  // Reports the counts when this is the outermost scope and any password was met.
  void Report();

  int Moved = 0;
  int Dropped = 0;
  bool KeyringFailed = false;

private:
  TDv3SpecPasswordScope* FOuter;
};
