/*
 * Turns an old settings tree into the current layout by walking two filers side by side, one
 * reading a private copy of the tree and one writing the emptied original. Dv3Upgrade picks one
 * converter by settings kind; the converter moves both filers through the groups, and the copy
 * primitives transfer the keys named in the tables at whatever level the filers stand. The filers'
 * current positions are the shared state, so every Down needs its Up on the same filer before the
 * next group is sought. Two helpers at the end deal with folders and work without a filer.
 */
#include "DvUpgrade3.h"

#include "VtFileAPI.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <memory>

namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Name tables, in the order in which the keys are written.

constexpr std::array Upgrade3SettingsFiles = {"DVPreferences"sv, "DVCommands"sv, "DVState"sv,
                                              "VUDuzezuzo"sv,    "DVFileFormats"sv, "DVFtpProfiles"sv};

// Colours: destination group, source group, keys.
constexpr std::array Upgrade3DirColorKeys = {
    "BGColor"sv,           "ColoredFolders"sv,    "DiffBGColor"sv,      "DiffFGColor"sv,       "FilteredBGColor"sv,
    "FilteredFGColor"sv,   "FolderInfoFGColor"sv, "FontStr"sv,          "NewerBGColor"sv,      "NewerFGColor"sv,
    "OlderBGColor"sv,      "OlderFGColor"sv,      "OrphanBGColor"sv,    "OrphanFGColor"sv,     "SameBGColor"sv,
    "SameFGColor"sv,       "SelFocusedBGColor"sv, "SelFocusedFGColor"sv, "SelSystem"sv,        "StripeBGColor"sv,
    "UnknownBGColor"sv,    "UnknownFGColor"sv,    "UseStripes"sv};
// Kept apart from the table above because this key is read from TDvPrefs and not from TDirPrefs,
// although both tables end up in TDirColors.
constexpr std::array Upgrade3DirColorPrefsKeys = {"LogColor"sv};
constexpr std::array Upgrade3FileColorKeys = {
    "BGColor"sv,           "CurBGColor"sv,        "CurFGColor"sv,       "CurOverUnderOnly"sv,  "EditedColor"sv,
    "EditorFontStr"sv,     "FGColor"sv,           "GutterBGColor"sv,    "GutterFGColor"sv,     "HexFontStr"sv,
    "IgnoredColor"sv,      "InsigDiffFontStyle"sv, "ItemNumFontStr"sv,  "ListFontStr"sv,       "SavedColor"sv,
    "SelFocusedBGColor"sv, "SelFocusedFGColor"sv, "SelSystem"sv,        "SigDiffFontStyle"sv,  "StripeBGColor"sv,
    "UseStripes"sv,        "WhitespaceBGColor"sv, "WhitespaceFGColor"sv};
constexpr std::array Upgrade3FileColorElementKeys = {"ElementStr"sv, "ValueStr"sv};
constexpr std::array Upgrade3PixColorKeys = {"BGColor"sv, "DiffColor"sv, "SameColor"sv, "ShowCheckerboard"sv,
                                             "SimilarColor"sv};

// Preferences.
constexpr std::array Upgrade3PrefsKeys = {
    "BackupDir"sv,          "BackupKind"sv,          "BackupOnCopy"sv,         "BackupOnSave"sv,
    "BackupOnSaveKeepReadOnly"sv, "CheckForUpdatesDayAmt"sv, "ChildViewNewTab"sv, "CustomColor0"sv,
    "CustomColor1"sv,       "CustomColor2"sv,        "CustomColor3"sv,         "CustomColor4"sv,
    "CustomColor5"sv,       "CustomColor6"sv,        "CustomColor7"sv,         "CustomColor8"sv,
    "CustomColor9"sv,       "CustomColor10"sv,       "CustomColor11"sv,        "CustomColor12"sv,
    "CustomColor13"sv,      "CustomColor14"sv,       "CustomColor15"sv,        "HintHidePause"sv,
    "HintPause"sv,          "HintShortCuts"sv,       "HomeMRUSessionOnly"sv,   "LogAutoSaveFilename"sv,
    "LogIncludeConnection"sv, "LogIncludeDebug"sv,   "LogIncludeOpDetails"sv,  "LogIncludeOpSummary"sv,
    "LogIncludeWarning"sv,  "LogMaxSize"sv,          "MRUCapacity"sv,          "NextDiffAfterCopy"sv,
    "NextDiffFileSameDir"sv, "NextDiffLoadFirst"sv,  "NextDiffShowMsg"sv,      "NextDiffWrap"sv,
    "SearchTimerInterval"sv, "SessionAutoSavedCapacity"sv, "SharedSessionFilename"sv, "ShowHints"sv,
    "TabsConfirmClose"sv,   "TabsOnTaskbar"sv,       "ViewNewTab"sv,           "WindowsConfirmClose"sv,
    "WorkspaceAutoLoadName"sv, "WorkspaceAutoSaveName"sv};
// Catches an entry lost or added by accident while the table is edited; a deliberate change has to
// adjust the number as well.
static_assert(Upgrade3PrefsKeys.size() == 50);

// Preference renames: source group TDvPrefs (the two keys that gain "File",
// then the eight keys with new names).
constexpr std::array Upgrade3DvPrefsOld = {"BinaryCompareBufSize"sv, "EscClose"sv,
                                           "ComparisonPriority"sv,   "ClearCDReadOnlyAttr"sv,
                                           "RulesBasedQuickCompare"sv, "ShowQuickCompare"sv,
                                           "ShowDiffViewAlways"sv,   "NewTabNext"sv,
                                           "CloseTabCanCloseWindow"sv, "HideSingleTabBar"sv};
// Paired with Upgrade3DvPrefsOld by index, so both tables must be edited together. For example,
// index 3 turns "ClearCDReadOnlyAttr" into "OpClearCDReadOnly". A shifted entry would store a
// value under the wrong key, and a shorter table would drop the keys at the end, because
// UpgradeStr2 stops at the shorter one.
constexpr std::array Upgrade3DvPrefsNew = {"FileBinaryCompareBufSize"sv, "FileEscClose"sv,
                                           "FileComparePriority"sv,      "OpClearCDReadOnly"sv,
                                           "QuickCompareRulesBased"sv,   "QuickCompareShow"sv,
                                           "QuickCompareSkipDiff"sv,     "TabNewNext"sv,
                                           "TabSingleCloseWindow"sv,     "TabSingleHide"sv};
constexpr std::array Upgrade3OpenWithKeys = {"CmdLine"sv,   "Description"sv, "HandleFiles"sv, "HandleFolders"sv,
                                             "MultiInstance"sv, "PathDelim"sv, "RefreshWhenDone"sv, "ShortCut"sv,
                                             "WaitFor"sv,   "WorkingDir"sv};
constexpr std::array Upgrade3ShowCaptionsOld = {"ShowCaptions"sv};
constexpr std::array Upgrade3ShowCaptionsNew = {"ToolbarShowCaptions"sv};
// Source group TFilePrefs.
constexpr std::array Upgrade3FilePrefsKeys = {"DimPct"sv};
constexpr std::array Upgrade3FilePrefsOld = {"CheckForChanges"sv, "CheckForChangesAutoReload"sv, "UseLeftPct"sv,
                                             "SingleVertScrollBar"sv, "ScrollThumbnail"sv, "SyntaxDiffs"sv};
constexpr std::array Upgrade3FilePrefsNew = {"FileCheckForChanges"sv, "FileCheckForChangesAutoReload"sv,
                                             "FileUseLeftRatio"sv, "FileVertScrollBarSingle"sv,
                                             "ThumbnailScroll"sv, "TextSyntaxDiffs"sv};
// Source group TDirPrefs (after the filter presets).
constexpr std::array Upgrade3DirPrefsKeys = {"ScriptBeepWhenFinished"sv, "ScriptCloseWhenFinished"sv,
                                             "ScriptSharedDir"sv};
// Source group TOpPrefs: prefix "Op"; then "ConfirmModify" + ending to
// "OpConfirmOverwrite" + ending.
constexpr std::array Upgrade3OpPrefsKeys = {"BeepWhenFinished"sv, "ConfirmCompare"sv,       "ConfirmCopy"sv,
                                            "ConfirmDelete"sv,    "ConfirmDeleteNoSides"sv, "ConfirmMove"sv,
                                            "ConfirmMoveReplace"sv, "ConfirmOverwriteNewer"sv, "IncludeFiltered"sv,
                                            "SyncConfirmMode"sv};
constexpr std::array Upgrade3OpConfirmModifyEndings = {"ReadOnly"sv, "SysFile"sv};
// Source group TTextPrefs: prefix "Text"; then two renames.
constexpr std::array Upgrade3TextPrefsKeys = {"AutoIndent"sv, "AutoUnindent"sv, "ContextLines"sv,
                                              "CursorDezedaEOL"sv, "FindCurWord"sv, "InputFontStr"sv,
                                              "ItemSpacing"sv, "RightMarginOffset"sv, "ShowGapBars"sv,
                                              "UseInputFont"sv};
// These names change their wording and do not just gain "Text" in front, so they cannot go through
// the prefix table above.
constexpr std::array Upgrade3TextPrefsOld = {"DezedaEOFCrosshatch"sv, "AllowRtGutter"sv};
constexpr std::array Upgrade3TextPrefsNew = {"TextCrosshatchDezedaEOF"sv, "TextRightGutter"sv};
// Group TSccPrefs.
constexpr std::array Upgrade3SccAssociationKeys = {"AuxProjPath"sv, "LocalPath"sv, "ProjName"sv,
                                                   "ProviderName"sv, "Username"sv};
constexpr std::array Upgrade3SccKeys = {"ShowSilentCheckOut"sv};
// Workspaces.
constexpr std::array Upgrade3WorkspaceKeys = {"ShortCut"sv};
constexpr std::array Upgrade3WindowKeys = {"PosStr"sv};
constexpr std::array Upgrade3TabKeys = {"ParentTab"sv, "ParentWindow"sv, "ZOrder"sv};
// The window's own stacking key, separate from the one in Upgrade3TabKeys, because it is written
// only after the window's "Tabs" list is finished.
constexpr std::array Upgrade3WindowAfterTabsKeys = {"ZOrder"sv};

// Profiles.
constexpr std::array Upgrade3ProfileGlobalKeys = {"AddKeysToCache"sv, "ASCIITypes"sv, "DontSavePasswords"sv,
                                                  "EmailAddress"sv, "SSHPrivateKeyFile"sv, "SSLClientCertFile"sv};
constexpr std::array Upgrade3ProfileLoginKeys = {"Password"sv, "Port"sv, "Protocol"sv, "SavePassword"sv};
constexpr std::array Upgrade3ConnectionKeys = {"ClearControlChannel"sv, "ClearDataChannel"sv, "DataPortLimited"sv,
                                               "DataPortMax"sv,         "DataPortMin"sv,      "MaxConnections"sv,
                                               "Passive"sv,             "ReadTimeout"sv,      "UseHOST"sv};
constexpr std::array Upgrade3ListingKeys = {"FetchIncompleteTimestamps"sv, "HideVMSVersions"sv, "LinkResolution"sv,
                                            "ListOptions"sv};
constexpr std::array Upgrade3ProxyKeys = {"Enabled"sv, "Host"sv, "Password"sv, "Port"sv, "Username"sv};
// "ProxyType" has the same name on both sides. In Upgrade3ProxyKeys it would be looked up as
// "ProxyProxyType" and not be found.
constexpr std::array Upgrade3ProxyTypeKeys = {"ProxyType"sv};
constexpr std::array Upgrade3ServerKeys = {"CaseSensitive"sv, "CodePage"sv, "TimeZone"sv};
constexpr std::array Upgrade3TransferOld = {"CompressTransfers"sv};
constexpr std::array Upgrade3TransferNew = {"Compress"sv};
constexpr std::array Upgrade3TransferKeys = {"DownloadThrottleKbps"sv, "ForcePipelining"sv,
                                             "PreserveTimestampsOnUpload"sv, "TransferType"sv,
                                             "UploadThrottleKbps"sv};

// The profile groups with the flag that says whether a profile has its own
// values for them, in the order in which they are written.
enum class TUpgrade3ProfileGroup { Connection, Listing, Proxy, Server, Transfer };
// Name is the destination element that receives the group. The source has no such element, as its
// keys lie directly in the profile, so UseDefaultsKey is the only part looked up there.
struct TUpgrade3ProfileGroupRec {
  TUpgrade3ProfileGroup Group;
  std::string_view Name;
  std::string_view UseDefaultsKey;
};
constexpr std::array Upgrade3ProfileGroups = {
    TUpgrade3ProfileGroupRec{TUpgrade3ProfileGroup::Connection, "Connection", "UseConnectionDefaults"},
    TUpgrade3ProfileGroupRec{TUpgrade3ProfileGroup::Listing, "Listing", "UseListingDefaults"},
    TUpgrade3ProfileGroupRec{TUpgrade3ProfileGroup::Proxy, "Proxy", "UseProxyDefaults"},
    TUpgrade3ProfileGroupRec{TUpgrade3ProfileGroup::Server, "Server", "UseServerDefaults"},
    TUpgrade3ProfileGroupRec{TUpgrade3ProfileGroup::Transfer, "Transfer", "UseTransferDefaults"}};

// ---------------------------------------------------------------------------
// Helpers

// Copies one key; answers the text copied (empty when the key is missing).
std::string Upgrade3CopyKey(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, std::string_view OldName,
                            std::string_view NewName)
{
  const std::string oldName(OldName);
  // Find both tests for the key and selects it; the empty name in the next ReadStr then means the
  // element just selected.
  if (!Src.Find(oldName)) return {};
  std::string value = Src.ReadStr({}, {});
  // A key that exists with an empty text is still written, while a missing one writes nothing. The
  // answer is empty in both cases, so a caller cannot tell them apart by it.
  Dst.WriteStr(std::string(NewName), value, {});
  return value;
}

// Both filers enter the child element Name (destination DstName).
void Upgrade3Down(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const std::string& SrcName, const std::string& DstName)
{
  // The results of both Find calls are ignored on purpose of balance: each filer goes down exactly
  // one level whether or not the source has the element, so a single Upgrade3Up restores both.
  Dst.Find(DstName);
  Dst.Down();
  Src.Find(SrcName);
  Src.Down();
}

void Upgrade3Up(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Src.Up();
  Dst.Up();
}

// Adds a destination item named after the source's current child, with the
// child's text when that is not empty.
void Upgrade3AddItem(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  // Adds a new item and does not look for one by name, so several source children with the same
  // element name stay separate items.
  Dst.WriteAdd(Src.GetCurId());
  const std::string value = Src.ReadStr({}, {});
  // The destination keeps empty texts when its write-all flag is set, so writing one here would
  // leave an element for an item that has neither text nor keys.
  if (!value.empty()) Dst.WriteStr({}, value, {});
}

// For every child of the source's current element, in order: a destination
// element of the same name (with the child's text when CopyText is set and
// the text is not empty), both filers inside it while Convert runs.
template <class TConvert>
void Upgrade3EachChild(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, bool CopyText, TConvert Convert)
{
  // Next continues from the source's current child, so Convert has to leave both filers at the
  // depth at which it got them. One missing Up inside Convert would make the loop go on among the
  // wrong elements.
  for (bool more = Src.First(); more; more = Src.Next()) {
    if (CopyText) Upgrade3AddItem(Src, Dst);
    else Dst.WriteAdd(Src.GetCurId());
    Dst.Down();
    Src.Down();
    Convert();
    Upgrade3Up(Src, Dst);
  }
}

void Upgrade3Workspace(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  UpgradeStr1(Src, Dst, Upgrade3WorkspaceKeys);
  Upgrade3Down(Src, Dst, "Windows", "Windows");
  Upgrade3EachChild(Src, Dst, false, [&] {
    UpgradeStr1(Src, Dst, Upgrade3WindowKeys);
    Upgrade3Down(Src, Dst, "Tabs", "Tabs");
    Upgrade3EachChild(Src, Dst, false, [&] {
      // The loop passes over all children of the tab, its plain keys included. UpgradeSession
      // skips whatever is not a session, and the line below copies the plain keys by name. The
      // false asks for the complete session, not just the parts that session defaults keep.
      for (bool more = Src.First(); more; more = Src.Next()) UpgradeSession(Src, Dst, false);
      UpgradeStr1(Src, Dst, Upgrade3TabKeys);
    });
    Upgrade3Up(Src, Dst);
    // Has to come after the Upgrade3Up above; before it, both filers would still be inside "Tabs"
    // and the key would be sought there.
    UpgradeStr1(Src, Dst, Upgrade3WindowAfterTabsKeys);
  });
  Upgrade3Up(Src, Dst);
}

void Upgrade3Workspaces(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Upgrade3Down(Src, Dst, "Workspaces", "Workspaces");
  // The true keeps the text of each workspace element itself. Windows and tabs are converted with
  // false, so only their named keys and children survive.
  Upgrade3EachChild(Src, Dst, true, [&] { Upgrade3Workspace(Src, Dst); });
  Upgrade3Up(Src, Dst);
}

// Source in "TDirPrefs", destination in "TDvPrefs".
void Upgrade3FilterPresetsKey(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  // Without the key nothing is written, so an absent setting stays absent and does not turn into
  // an empty list of presets.
  if (!Src.Find("FilterPresets")) return;
  Dst.WriteStr("FilterPresets", Dv3UpgradeFilterPresets(Src.ReadStr({}, {})), {});
}

// Trims characters of code 32 or less at both ends.
std::string Upgrade3Trim(std::string_view S)
{
  // The range from first up to but not including last shrinks from both ends; a text of blanks
  // only ends with first equal to last and gives an empty string. For " *.txt " first becomes 1
  // and last 6, leaving "*.txt". The casts to unsigned char matter where char is signed: bytes of
  // 128 and above, as in UTF-8 text, would otherwise count as negative and be trimmed.
  std::size_t first = 0;
  std::size_t last = S.size();
  while (first < last && static_cast<unsigned char>(S[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(S[last - 1]) <= 32) --last;
  return std::string(S.substr(first, last - first));
}

void Upgrade3ProfileGroup(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TUpgrade3ProfileGroup Group)
{
  switch (Group) {
  case TUpgrade3ProfileGroup::Connection:
    UpgradeStr1(Src, Dst, Upgrade3ConnectionKeys);
    break;
  case TUpgrade3ProfileGroup::Listing:
    UpgradeStr1(Src, Dst, Upgrade3ListingKeys);
    break;
  case TUpgrade3ProfileGroup::Proxy:
    // The source tells the proxy's keys from the login's by prefix, since both lie at the same
    // level: "ProxyHost" becomes "Host" inside the destination's "Proxy" element, while the plain
    // "Host" belongs to the login.
    UpgradeStrEx(Src, Dst, "Proxy", {}, Upgrade3ProxyKeys);
    UpgradeStr1(Src, Dst, Upgrade3ProxyTypeKeys);
    break;
  case TUpgrade3ProfileGroup::Server:
    UpgradeStr1(Src, Dst, Upgrade3ServerKeys);
    UpgradeStrList(Src, Dst, "CustomInitCommands");
    break;
  case TUpgrade3ProfileGroup::Transfer:
    UpgradeStr2(Src, Dst, Upgrade3TransferOld, Upgrade3TransferNew);
    UpgradeStr1(Src, Dst, Upgrade3TransferKeys);
    break;
  }
}

// The groups of one profile; the source keys sit flat at the source's level.
void Upgrade3CopyProfileGroups(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, bool Always)
{
  for (const TUpgrade3ProfileGroupRec& rec : Upgrade3ProfileGroups) {
    // With Always set this stays false and all groups are copied without a look at any flag.
    // Otherwise a missing flag counts as "uses the defaults": the group is skipped and no flag is
    // written.
    bool useDefaults = false;
    if (!Always) {
      const std::string flag(rec.UseDefaultsKey);
      useDefaults = true;
      if (Src.Find(flag)) {
        useDefaults = Src.ReadBool({}, true);
        // The last argument, the default to compare with, is the opposite of the value, so the
        // flag never equals its default and is written either way. With "UseProxyDefaults" false,
        // the flag is stored and the "Proxy" group follows; with true, only the flag is stored and
        // proxy values still present in the source are left behind.
        Dst.WriteBool(flag, useDefaults, !useDefaults);
      }
    }
    if (useDefaults) continue;
    // Only the destination goes down here, because the source keys lie flat in the profile. For
    // the same reason the group ends with Dst.Up and not with Upgrade3Up.
    Dst.Find(std::string(rec.Name));
    Dst.Down();
    Upgrade3ProfileGroup(Src, Dst, rec.Group);
    Dst.Up();
  }
}

// The name of a converted profile, unique in Names (which it joins).
std::string Upgrade3ProfileName(const std::string& Host, const std::string& User, TVtStringList& Names)
{
  // User "u" on host "h" gives "u@h", and a missing user gives "h". Without a host the fixed name
  // is used even when there is a user.
  std::string name = Host.empty() ? std::string("New FTP Profile") : User.empty() ? Host : User + "@" + Host;
  std::string candidate = name;
  int index = 0;
  // Numbers are appended to the base name, not to the last candidate. Three profiles that all come
  // to "h" are named "h", "h (2)" and "h (3)", never "h (2) (3)".
  for (int n = 2; Names.Find(candidate, index); ++n) candidate = name + " (" + std::to_string(n) + ")";
  Names.Add(candidate);
  return candidate;
}

}  // namespace

// ---------------------------------------------------------------------------
// Primitives

void UpgradeStr2(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names OldNames, TDv3Names NewNames)
{
  // Each pair is looked up on its own, so a missing source key skips just that pair and the
  // following ones keep their partners.
  for (std::size_t i = 0; i < OldNames.size() && i < NewNames.size(); ++i)
    Upgrade3CopyKey(Src, Dst, OldNames[i], NewNames[i]);
}

void UpgradeStr1(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names Names)
{
  UpgradeStr2(Src, Dst, Names, Names);
}

void UpgradeStrEx(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, std::string_view OldPrefix,
                  std::string_view NewPrefix, TDv3Names Names, std::string_view OldSuffix, std::string_view NewSuffix)
{
  for (std::string_view name : Names) {
    const std::string oldName = std::string(OldPrefix) + std::string(name) + std::string(OldSuffix);
    const std::string newName = std::string(NewPrefix) + std::string(name) + std::string(NewSuffix);
    Upgrade3CopyKey(Src, Dst, oldName, newName);
  }
}

void UpgradeStrList(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const std::string& ListName)
{
  // With no item keys, the items carry only their element names and texts.
  UpgradeStrList(Src, Dst, ListName, {});
}

void UpgradeStrList(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const std::string& ListName, TDv3Names ItemKeys)
{
  Upgrade3Down(Src, Dst, ListName, ListName);
  Upgrade3EachChild(Src, Dst, true, [&] { UpgradeStr1(Src, Dst, ItemKeys); });
  Upgrade3Up(Src, Dst);
}

// ---------------------------------------------------------------------------
// Converters

std::string Dv3UpgradeFilterPresets(const std::string& Text)
{
  TVtStringList lines;
  // The single character #3 stands for "no presets". Left in, it would be taken for a line without
  // a parenthesis and produce one empty entry, a lone #4.
  lines.SetText(Text == "\x03" ? std::string() : Text);
  std::string result;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string line = lines.Strings(i);
    if (line.find('\x02') == std::string::npos) {
      const std::size_t open = line.find('(');
      // A line without "(" is emptied but not removed: it still gets its #4 below, so the number
      // of entries equals the number of lines.
      if (open == std::string::npos) {
        line.clear();
      } else {
        // The first "(" ends the name and the first ")" after it ends the mask. If the ")" is
        // missing, the mask runs to the end of the line. "Sources ( *.c;*.h )" gives "Sources",
        // #2, "*.c;*.h", and the #4 follows below.
        const std::size_t close = line.find(')', open + 1);
        const std::string_view view(line);
        const std::string mask =
            Upgrade3Trim(view.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        // The view points into the buffer of line itself. That is sound because Upgrade3Trim
        // answers copies, so the right side is complete before the assignment overwrites the
        // buffer.
        line = Upgrade3Trim(view.substr(0, open)) + '\x02' + mask;
      }
    }
    result += line;
    result += '\x04';
  }
  return result;
}

void UpgradeColors(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Upgrade3Down(Src, Dst, "TDirPrefs", "TDirColors");
  UpgradeStr1(Src, Dst, Upgrade3DirColorKeys);
  Upgrade3Up(Src, Dst);
  // TDirColors is entered a second time because its log colour comes from another source group;
  // both passes fill the same destination group.
  Upgrade3Down(Src, Dst, "TDvPrefs", "TDirColors");
  UpgradeStr1(Src, Dst, Upgrade3DirColorPrefsKeys);
  Upgrade3Up(Src, Dst);
  Upgrade3Down(Src, Dst, "TFilePrefs", "TFileColors");
  UpgradeStr1(Src, Dst, Upgrade3FileColorKeys);
  UpgradeStrList(Src, Dst, "ElementPSs", Upgrade3FileColorElementKeys);
  Upgrade3Up(Src, Dst);
  Upgrade3Down(Src, Dst, "TPixPrefs", "TPixColors");
  UpgradeStr1(Src, Dst, Upgrade3PixColorKeys);
  Upgrade3Up(Src, Dst);
}

// Merges five source groups into the single destination group TDvPrefs, then converts TSccPrefs as
// a group of its own. The destination therefore stays inside TDvPrefs while the source alone goes
// up and down between its groups. Since all these keys now share one level, many gain a prefix
// such as "File", "Op" or "Text" that shows where they belong.
void UpgradePrefs(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Upgrade3Down(Src, Dst, "TDvPrefs", "TDvPrefs");
  UpgradeStrList(Src, Dst, "ArchiveMasks");
  UpgradeStr1(Src, Dst, Upgrade3PrefsKeys);
  UpgradeStr2(Src, Dst, Upgrade3DvPrefsOld, Upgrade3DvPrefsNew);
  UpgradeStrList(Src, Dst, "OpenWiths", Upgrade3OpenWithKeys);
  UpgradeStr2(Src, Dst, Upgrade3ShowCaptionsOld, Upgrade3ShowCaptionsNew);
  Upgrade3Workspaces(Src, Dst);
  // Only the source leaves its group. Upgrade3Up would also lift the destination, and the keys of
  // the next four groups would land outside TDvPrefs.
  Src.Up();

  Src.Find("TFilePrefs");
  Src.Down();
  UpgradeStr1(Src, Dst, Upgrade3FilePrefsKeys);
  UpgradeStr2(Src, Dst, Upgrade3FilePrefsOld, Upgrade3FilePrefsNew);
  Src.Up();

  Src.Find("TDirPrefs");
  Src.Down();
  // The one value in this converter that is reformatted on its way and not copied by a table,
  // which is why it has its own step.
  Upgrade3FilterPresetsKey(Src, Dst);
  UpgradeStr1(Src, Dst, Upgrade3DirPrefsKeys);
  Src.Up();

  Src.Find("TOpPrefs");
  Src.Down();
  UpgradeStrEx(Src, Dst, {}, "Op", Upgrade3OpPrefsKeys);
  // The table holds the endings, so the old and new beginnings go in as prefixes:
  // "ConfirmModifyReadOnly" becomes "OpConfirmOverwriteReadOnly".
  UpgradeStrEx(Src, Dst, "ConfirmModify", "OpConfirmOverwrite", Upgrade3OpConfirmModifyEndings);
  Src.Up();

  Src.Find("TTextPrefs");
  Src.Down();
  UpgradeStrEx(Src, Dst, {}, "Text", Upgrade3TextPrefsKeys);
  UpgradeStr2(Src, Dst, Upgrade3TextPrefsOld, Upgrade3TextPrefsNew);
  Src.Up();
  // Closes the TDvPrefs opened at the top, which brings both filers back to the root for
  // TSccPrefs.
  Dst.Up();

  Upgrade3Down(Src, Dst, "TSccPrefs", "TSccPrefs");
  UpgradeStrList(Src, Dst, "Associations", Upgrade3SccAssociationKeys);
  UpgradeStr1(Src, Dst, Upgrade3SccKeys);
  Upgrade3Up(Src, Dst);
}

void UpgradeProfiles(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Dst.Find("TFtpDefaultProfile");
  Dst.Down();
  Src.Find("Default");
  Src.Down();
  // The default profile has nothing to fall back on, so Always is set and its groups are copied
  // without asking for "use defaults" flags.
  Upgrade3CopyProfileGroups(Src, Dst, true);
  Src.Up();
  // The source is back at its root here, but the destination is still inside TFtpDefaultProfile.
  // The old root group "Global" thus becomes a child of the default profile.
  Upgrade3Down(Src, Dst, "Global", "Global");
  UpgradeStr1(Src, Dst, Upgrade3ProfileGlobalKeys);
  UpgradeStrList(Src, Dst, "TrustedKeys");
  Upgrade3Up(Src, Dst);
  Dst.Up();

  Src.Find("Items");
  Src.Down();
  TVtStringList names;
  // Set before the first name goes in, because Upgrade3ProfileName searches this list with Find
  // for each candidate.
  names.SetSorted(true);
  for (bool more = Src.First(); more; more = Src.Next()) {
    // Whatever the source child is called, the new element is a TFtpProfile. It is added at the
    // destination's root beside TFtpDefaultProfile, as the destination has no counterpart to
    // "Items".
    Dst.WriteAdd("TFtpProfile");
    Dst.Down();
    Src.Down();
    // Only the destination enters "Login"; host, user and the other login keys lie directly in the
    // source profile.
    Dst.Find("Login");
    Dst.Down();
    // Host and user are copied singly, not through the table, because their texts are needed again
    // below to build the profile's name.
    const std::string host = Upgrade3CopyKey(Src, Dst, "Host", "Host");
    UpgradeStr1(Src, Dst, Upgrade3ProfileLoginKeys);
    const std::string user = Upgrade3CopyKey(Src, Dst, "Username", "Username");
    Dst.Up();
    Upgrade3CopyProfileGroups(Src, Dst, false);
    Dst.Up();
    // After the Dst.Up above, the new profile is the current element, so the empty name writes the
    // profile's own text. The name can only be made now, once host and user have been read.
    Dst.WriteStr({}, Upgrade3ProfileName(host, user, names), {});
    Src.Up();
  }
  Src.Up();
}

// ---------------------------------------------------------------------------
// Entry points

void Dv3Upgrade(TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  void (*converter)(TVtSettingsFiler&, TVtSettingsFiler&) = nullptr;
  switch (Kind) {
  case skPrefs:
    converter = UpgradePrefs;
    break;
  case skColors:
    converter = UpgradeColors;
    break;
  case skProfiles:
    converter = UpgradeProfiles;
    break;
  case skSessions:
    converter = UpgradeSessions;
    break;
  // Leaves before the tree is copied or cleared, so a state tree stays exactly as it was.
  case skState:
    return;
  case skCommands:
    converter = UpgradeCommands;
    break;
  case skFileFormats:
    converter = UpgradeFileFormats;
    break;
  }
  if (Kind == skProfiles) Tree.SetId(DvSettingsRootId(skProfiles));
  TDv3SettingsTree copy;
  // The copy has to be taken before Clear, since it becomes the only source of the old values. It
  // is declared before the filer that reads it, so it also outlives that filer.
  copy.Assign(Tree);
  Tree.Clear();
  TVtSettingsFiler src(&copy);
  TVtSettingsFiler dst(&Tree);
  // Needed before the converter runs: the copy primitives pass an empty default to WriteStr, and
  // without this flag an empty text would equal it and be lost.
  dst.SetWriteAll(true);
  // Opened before the converter so that scopes opened during the conversion nest inside it and
  // their counts are reported once. Preferences need it as well as sessions, because the tabs of
  // workspaces hold session records.
  TDv3SpecPasswordScope passwords;
  converter(src, dst);
  // Reached only when the converter returns normally; an exception from it skips this call.
  passwords.Report();
}

std::string Dv3ExeDir()
{
  return VtExePath() + "duvessa";
}

void Dv3GetHelpers(const std::string& Dir, TVtStringList& List)
{
  TVtFindData data;
  if (VtFindFirst(VtIncludeTrailingPathDelimiter(Dir) + "*", data)) {
    do {
      if (data.Name == "." || data.Name == "..") continue;
      // A continue in a do loop goes on to the condition, so skipped entries still advance through
      // VtFindNext. The link test comes first and excludes links whatever their mode says.
      if (data.IsLink || !(S_ISREG(data.Mode) || S_ISDIR(data.Mode))) continue;
      List.Add(data.Name);
    } while (VtFindNext(data));
    VtFindClose(data);
  }
  // Runs even when the folder could not be listed, and works on the whole list, so a matching name
  // that the caller had put in before is removed too. "DVState", for instance, removes
  // "DVState.xml".
  for (std::string_view name : Upgrade3SettingsFiles) List.Remove(std::string(name) + ".xml");
}
