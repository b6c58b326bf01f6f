// The general preferences (TDvPrefs), the backup-name rule of file
// operations and the packing of filter presets.
#pragma once

#include "DvOpenWith.h"
#include "DvPrefs.h"
#include "DvRuntimeVars.h"
#include "DvWorkspaces.h"
#include "VtGraphics.h"
#include "VtPersistent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVtStringList;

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

// ---------------------------------------------------------------------------
// TDvPrefs

// How folder synchronisation answers its confirmations.
enum TOpConfirmationMode : std::uint8_t { cmPrompt, cmYesToAll, cmNoToAll };
inline constexpr std::string_view OpConfirmationModeNames[] = {"cmPrompt", "cmYesToAll", "cmNoToAll"};
inline constexpr TVtEnumTypeInfo OpConfirmationModeInfo{"TOpConfirmationMode", OpConfirmationModeNames};

// The general preferences. Booleans, integers and texts live in the value
// arrays under the indexes below (Bools(ipShowHints), Ints(ipDimPct), ...);
// integer setters clamp as the settings need. The global instance (the one
// the preferences manager made) hands some values on to DvRuntimeVars each
// time they are set, loading included; copies hand nothing on.
class TDvPrefs : public TVtPersistentOf<TDvPrefs, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDvPrefs(TVtPersistent* AOwner = nullptr);
  ~TDvPrefs() override;

  enum : std::int32_t {
    // Booleans
    ipBackupOnCopy, ipBackupOnSave, ipChildViewNewTab, ipFileCheckForChanges, ipFileCheckForChangesAutoReload,
    ipFileEscClose, ipFileUseLeftRatio, ipFileVertScrollBarSingle, ipHintShortCuts, ipHomeMRUSessionOnly,
    ipLogIncludeConnection, ipLogIncludeDebug, ipLogIncludeOpDetails, ipLogIncludeOpSummary, ipLogIncludeWarning,
    ipNextDiffAfterCopy, ipNextDiffFileSameDir, ipNextDiffLoadFirst, ipNextDiffShowMsg, ipNextDiffWrap,
    ipOpBeepWhenFinished, ipOpClearCDReadOnly, ipOpConfirmCompare, ipOpConfirmCopy, ipOpConfirmDelete,
    ipOpConfirmDeleteNoSides, ipOpConfirmMerge, ipOpConfirmMove, ipOpConfirmMoveReplace, ipOpConfirmOverwriteNewer,
    ipOpConfirmOverwriteReadOnly, ipOpConfirmOverwriteSysFile, ipOpIncludeFiltered, ipQuickCompareRulesBased,
    ipQuickCompareShow, ipQuickCompareSkipDiff, ipScriptBeepWhenFinished, ipScriptCloseWhenFinished, ipShowHints,
    ipTabNewNext, ipTabsConfirmClose, ipTabSingleCloseWindow, ipTabSingleHide, ipTabsOnTaskbar, ipTextAutoIndent,
    ipTextAutoUnindent, ipTextCrosshatchDezedaEOF, ipTextDragDropEditing, ipTextFindCurWord, ipTextRightGutter,
    ipTextShowGapBars, ipTextSyntaxDiffs, ipTextUseInputFont, ipTextUseOrphanColor, ipThumbnailScroll,
    ipToolbarShowCaptions, ipUseIPv6, ipViewNewTab, ipWindowsConfirmClose,
    // Integers
    ipCheckForUpdatesDayAmt, ipDimPct, ipFileBinaryCompareBufSize, ipHintHidePause, ipHintPause, ipHintShortPause,
    ipLogMaxSize, ipMRUCapacity, ipSearchTimerInterval, ipSessionAutoSavedCapacity, ipTextContextLines,
    ipTextItemSpacing, ipTextRightMarginOffset,
    // Texts
    ipBackupDir, ipLogAutoSaveFilename, ipScriptSharedDir, ipSharedSessionFilename, ipWorkspaceAutoLoadName,
    ipWorkspaceAutoSaveName,
    // The cloud services' registration and addresses (DvCloudSetting), in its order.
    ipOneDriveClientID, ipOneDriveAuthorizeURL, ipOneDriveTokenURL, ipOneDriveGraphURL, ipDropboxAppKey,
    ipDropboxApiURL, ipDropboxContentURL, ipDropboxAuthorizeURL,
    // The other settings
    ipArchiveAdded, ipArchiveMasks, ipBackupKind, ipFileComparePriority, ipFilterPresets, ipOpenWiths,
    ipOpSyncConfirmMode, ipTextInputFont, ipWorkspaces,
  };
  static constexpr int BoolCount = ipCheckForUpdatesDayAmt;
  static constexpr int IntCount = ipBackupDir - ipCheckForUpdatesDayAmt;
  static constexpr int StrCount = ipArchiveAdded - ipBackupDir;

  // The value arrays, with the clamps and the hand-on of the global instance.
  void SetBools(std::int32_t Index, bool Value) override;
  void SetInts(std::int32_t Index, std::int32_t Value) override;
  void SetStrs(std::int32_t Index, const std::string& Value) override;

  TBackupKind BackupKind() const { return FBackupKind; }
  // bkCopyToDir without a backup folder stores bkNameTildeExt.
  void SetBackupKind(TBackupKind Value);
  TThreadJobPriority FileComparePriority() const { return FFileComparePriority; }
  void SetFileComparePriority(TThreadJobPriority Value);
  TOpConfirmationMode OpSyncConfirmMode() const { return FOpSyncConfirmMode; }
  void SetOpSyncConfirmMode(TOpConfirmationMode Value);
  const TVtFontDef& TextInputFontDef() const { return FTextInputFontDef; }
  void SetTextInputFontDef(const TVtFontDef& Value);
  // The fixed-pitch font at the normal size.
  static TVtFontDef GetTextInputFontDefDefault();

  // The filter presets, one packed preset a line.
  TVtStringList& FilterPresetList() const { return *FFilterPresets; }
  // The stored form (FilterPresetsToStored).
  std::string GetFilterPresets() const;
  void SetFilterPresets(std::string Value);
  // Some preset's mask equals Mask exactly; false for an empty Mask.
  bool FilterPresetFind(const std::string& Mask) const;

  TOpenWithList& OpenWiths() const { return *FOpenWiths; }
  TWorkspaceList& Workspaces() const { return *FWorkspaces; }

  // The archive kinds of the virtual file system and their masks.
  int GetArchiveCount() const;
  // The kind's masks (its default masks while this object has none for it).
  std::string GetArchiveMasks(int Index) const;
  void SetArchiveMasks(int Index, const std::string& Masks);
  static std::string GetArchiveMasksDefault(int Index);
  static std::string GetArchiveNames(int Index);
  // The element name of the kind's masks: its name with ASCII letters and
  // digits only, "_" in front of a leading digit.
  static std::string GetArchiveXmlName(int Index);
  // A kind was registered: it gets its default masks here.
  void ArchiveAdded();

  // Reads the stored workspaces, which the loading of the preferences skips
  // while the session store does not exist; then the object counts as
  // unmodified and PropsChanged follows.
  void LoadWorkspaces();

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropsDummy() override;
  std::int32_t PropIndexOf(const void* Child) const override;
  // After the inherited handling, the archive masks go to the file-manager
  // integration.
  void PropsChanged() override;
  // Drops stored workspaces without a name and the later ones of a name
  // already used.
  static void ValidateAll(TVtSettingsTree& Tree);

private:
  // This object is the preferences manager's instance (being made, or made).
  bool IsGlobal() const;
  // Stores a different Value in Field between the change notices of Index.
  template <typename T>
  void SetField(std::int32_t Index, T& Field, const T& Value);
  // Hands BackupDir and BackupKind on (global instance only).
  void PushBackup() const;
  // Grows the masks to the current number of archive kinds.
  void SizeArchiveMasks();
  // Makes BackupKind read after the other settings, BackupDir included.
  bool IsBackupKindStored() const;

  std::vector<std::string> FArchiveMasks;
  TBackupKind FBackupKind = bkNameTildeExt;
  TThreadJobPriority FFileComparePriority = tjpNormal;
  std::unique_ptr<TVtStringList> FFilterPresets;
  std::unique_ptr<TOpenWithList> FOpenWiths;
  TOpConfirmationMode FOpSyncConfirmMode = cmPrompt;
  TVtFontDef FTextInputFontDef;
  std::unique_ptr<TWorkspaceList> FWorkspaces;
};

// The preferences manager's TDvPrefs; raises EVtAssertionFailed while there
// is no preferences manager.
TDvPrefs& GetDvPrefs();
