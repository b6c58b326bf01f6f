/*
 * Holds the program's preferences in one object and pushes those that other modules need into
 * their global variables as they are set. Most values sit in indexed arrays of the base class and
 * are described by one property table; a setter stores the value first and mirrors it afterwards,
 * and only when IsGlobal holds, so another instance can be changed without touching those globals.
 * Archive masks and the input font are read and written by hand beside the table. The free
 * functions derive backup names and convert the filter presets between list text and stored form.
 * PushBackup sets the backup directory that VfsBackupPathOf reads; without one, GetBackupName goes
 * back to the global preferences for the kind of name.
 */
#include "DvGeneralPrefs.h"

#include "VtException.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------
// Backups

std::string BackupNameOfEx(const std::string& FileName, TBackupKind Kind)
{
  // The result is joined as folder + name with no delimiter added, so the folder has to carry its
  // own trailing one.
  const std::string folder = VtExtractFilePath(FileName);
  const std::string name = VtExtractFileName(FileName);
  // The dot's 1-based position in the name, 0 when there is none: a name
  // beginning with its only dot has no extension to keep apart.
  const std::size_t found = name.rfind('.');
  const std::size_t dot = found == std::string::npos ? 0 : found + 1;
  std::string result;
  // For "a.txt" (dot = 2) the kinds give, in order, "a.~txt", "~a.txt", "a.txt~", "a.bak",
  // "a.txt.bak", "a.bak.txt" and "a.txt". For ".profile" dot is 1, so the kinds that split off an
  // extension append instead: ".profile.~" or ".profile.bak".
  switch (Kind) {
    case bkNameTildeExt:
      result = dot >= 2 ? name.substr(0, dot) + "~" + name.substr(dot) : name + ".~";
      break;
    case bkTildeNameExt:
      result = "~" + name;
      break;
    case bkNameExtTilde:
      result = name + "~";
      break;
    case bkNameBak:
      result = dot >= 2 ? name.substr(0, dot) + "bak" : name + ".bak";
      break;
    case bkNameExtBak:
      result = name + ".bak";
      break;
    case bkNameBakExt:
      result = dot >= 2 ? name.substr(0, dot) + "bak" + name.substr(dot - 1) : name + ".bak";
      break;
    case bkCopyToDir:
      // The name stays as it is, so the result is the path of the file itself; the different
      // folder comes from BackupPathInDir.
      result = name;
      break;
  }
  return folder + result;
}

// Mirrors the absolute path of the file below BackupDir. With "/bak" and "/home/u/a.txt" the
// result is "/bak/home/u/a.txt"; with BaseDir "/home" it is "/bak/u/a.txt". A file outside BaseDir
// keeps its whole path.
std::string BackupPathInDir(const std::string& BackupDir, const std::string& FileName, const std::string& BaseDir)
{
  if (FileName.empty() || FileName[0] != '/') throw EArgumentException("Backup of a relative path: " + FileName);
  // The trailing delimiter makes the prefix test stop at a whole folder name: base "/home/u" does
  // not match "/home/user/x".
  const std::string base = VtIncludeTrailingPathDelimiter(BaseDir);
  std::string_view rest(FileName);
  // The size must be strictly greater, so a path equal to the base is not cut down to nothing.
  if (!BaseDir.empty() && rest.size() > base.size() && rest.starts_with(base)) rest.remove_prefix(base.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  // A "." or ".." element could make the joined path lead out of BackupDir or name another place
  // in it, so each element is checked before the join. Names that merely contain dots, such as
  // "a..b", pass.
  for (std::string_view path = rest; !path.empty();) {
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view element = path.substr(0, end);
    if (element == "." || element == "..") throw EArgumentException("Backup of a path with \".\" or \"..\": " + FileName);
    // Steps over the element and its slash. The last element has no slash, and removing more
    // characters than the view holds is undefined, hence the limit.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return VtIncludeTrailingPathDelimiter(BackupDir) + std::string(rest);
}

// Installed below as the VfsGetBackupName hook. It needs the preferences manager, since GetDvPrefs
// throws without one.
std::string GetBackupName(const std::string& FileName) { return BackupNameOfEx(FileName, GetDvPrefs().BackupKind()); }

// The backup directory decides the scheme: PushBackup sets one only for bkCopyToDir and an empty
// one for the other kinds, which put the backup beside the file.
std::string VfsBackupPathOf(const std::string& FileName, const std::string& BaseDir)
{
  const std::string backupDir = VfsBackupDir();
  return backupDir.empty() ? GetBackupName(FileName) : BackupPathInDir(backupDir, FileName, BaseDir);
}

// ---------------------------------------------------------------------------
// Filter presets

namespace {

// Stands between name and mask inside one preset.
constexpr char PresetSeparator = '\x02';
// Stored form of a list the user has emptied. It is needed because an empty stored text already
// means the default list.
constexpr std::string_view PresetsEmpty = "\x03";
// Takes the place of the line break in the stored text, so that the whole list fits on one line.
constexpr std::string_view PresetsLineBreak = "\x04";

}  // namespace

std::string FilterPresetOf(std::string_view Name, std::string_view Mask)
{
  std::string result(Name);
  result += PresetSeparator;
  result += Mask;
  return result;
}

// Splits at the first separator, so a later one would remain in the mask. A text without a
// separator is all mask and has no name. Preset must not view the characters of Name or Mask,
// because Name is written before the mask is read.
void FilterPresetToEx(std::string_view Preset, std::string& Name, std::string& Mask)
{
  const std::size_t separator = Preset.find(PresetSeparator);
  if (separator == std::string_view::npos) {
    Name.clear();
    Mask.assign(Preset);
  } else {
    Name.assign(Preset.substr(0, separator));
    Mask.assign(Preset.substr(separator + 1));
  }
}

std::string FilterPresetToName(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return name;
}

std::string FilterPresetToMask(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return mask;
}

// The text for display: name "Code" with mask "*.c;*.h" gives "Code (*.c;*.h)", and a preset
// without a name shows its mask alone.
std::string FilterPresetToLongName(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return name.empty() ? mask : name + " (" + mask + ")";
}

const std::string& FilterPresetListDefault()
{
  // Built on the first call and kept for the rest of the run, so the preset names are those the
  // resource strings gave at that moment.
  static const std::string list = [] {
    const std::pair<const TVtResourceString*, std::string_view> presets[] = {
        {&SFilterPresetAll, "*.*"},
        {&SFilterPresetCpp, "*.cpp;*.hpp;*.c;*.h;*.cc"},
        {&SFilterPresetDelphi, "*.pas;*.inc;*.dfm;*.nfm;*.xfm;*.dpr;*.dpk"},
        {&SFilterPresetHtml, "*.htm;*.html;*.xml;*.jpg;*.gif;*.png"},
        {&SFilterPresetJava, "*.java;*.jj;*.jjt"},
    };
    std::string text;
    // Every line ends with a line break, the last one too. FilterPresetsToStored compares whole
    // texts, so a list without the final break would not count as the default.
    for (const auto& [name, mask] : presets) text += FilterPresetOf(VtLoadResString(*name), mask) + "\n";
    return text;
  }();
  return list;
}

// Three cases: an empty list becomes the PresetsEmpty mark, the default list becomes an empty
// text, and any other list has its line breaks replaced. FilterPresetsFromStored reverses each of
// them.
std::string FilterPresetsToStored(const std::string& ListText)
{
  if (ListText.empty()) return std::string(PresetsEmpty);
  // Storing nothing for the default means that reading it back yields the default list of the
  // running program, not a frozen copy.
  if (ListText == FilterPresetListDefault()) return {};
  return VtStringReplace(ListText, "\n", PresetsLineBreak, {rfReplaceAll});
}

// Rebuilds the list text line by line. Lines whose mask is empty are dropped, and each line kept
// gets a line break even if the stored text lacked the last one.
std::string FilterPresetsFromStored(std::string_view Stored)
{
  if (Stored.empty()) return FilterPresetListDefault();
  if (Stored == PresetsEmpty) return {};
  std::string text;
  while (!Stored.empty()) {
    const std::size_t end = std::min(Stored.find(PresetsLineBreak), Stored.size());
    const std::string_view line = Stored.substr(0, end);
    if (!FilterPresetToMask(line).empty()) {
      text += line;
      text += '\n';
    }
    // The limit covers a last line without a break, where end is already the size of the rest.
    Stored.remove_prefix(std::min(end + 1, Stored.size()));
  }
  return text;
}

// ---------------------------------------------------------------------------
// TDvPrefs

constinit const TVtPersistentClassRec TDvPrefs::ClassRec = VtClassRec<TDvPrefs>("TDvPrefs", [] {
  // BackupDir has to be set before BackupKind, because SetBackupKind turns bkCopyToDir into
  // bkNameTildeExt while the directory is empty. Archive masks are not in this table, since their
  // number is known only at run time; PropsRead and PropsWrite handle them and the input font.
  return VtProps(
      VtStrsProp("BackupDir", TDvPrefs::ipBackupDir),
      VtProp<&TDvPrefs::BackupKind, &TDvPrefs::SetBackupKind>("BackupKind", BackupKindInfo)
          .Default(bkNameTildeExt)
          .StoredIf<&TDvPrefs::IsBackupKindStored>(),
      VtBoolsProp("BackupOnCopy", TDvPrefs::ipBackupOnCopy),
      VtBoolsProp("BackupOnSave", TDvPrefs::ipBackupOnSave),
      VtIntsProp("CheckForUpdatesDayAmt", TDvPrefs::ipCheckForUpdatesDayAmt).Default(7),
      VtBoolsProp("ChildViewNewTab", TDvPrefs::ipChildViewNewTab).Default(true),
      VtIntsProp("DimPct", TDvPrefs::ipDimPct).Default(20),
      VtStrsProp("DropboxApiURL", TDvPrefs::ipDropboxApiURL),
      VtStrsProp("DropboxAppKey", TDvPrefs::ipDropboxAppKey),
      VtStrsProp("DropboxAuthorizeURL", TDvPrefs::ipDropboxAuthorizeURL),
      VtStrsProp("DropboxContentURL", TDvPrefs::ipDropboxContentURL),
      VtIntsProp("FileBinaryCompareBufSize", TDvPrefs::ipFileBinaryCompareBufSize).Default(4194304),
      VtBoolsProp("FileCheckForChanges", TDvPrefs::ipFileCheckForChanges).Default(true),
      VtBoolsProp("FileCheckForChangesAutoReload", TDvPrefs::ipFileCheckForChangesAutoReload),
      VtProp<&TDvPrefs::FileComparePriority, &TDvPrefs::SetFileComparePriority>("FileComparePriority", ThreadJobPriorityInfo)
          .Default(tjpNormal),
      VtBoolsProp("FileEscClose", TDvPrefs::ipFileEscClose).Default(true),
      VtBoolsProp("FileUseLeftRatio", TDvPrefs::ipFileUseLeftRatio),
      VtBoolsProp("FileVertScrollBarSingle", TDvPrefs::ipFileVertScrollBarSingle),
      VtProp<&TDvPrefs::GetFilterPresets, &TDvPrefs::SetFilterPresets>("FilterPresets"),
      VtIntsProp("HintHidePause", TDvPrefs::ipHintHidePause).Default(2500),
      VtIntsProp("HintPause", TDvPrefs::ipHintPause).Default(500),
      VtBoolsProp("HintShortCuts", TDvPrefs::ipHintShortCuts).Default(true),
      VtIntsProp("HintShortPause", TDvPrefs::ipHintShortPause).Default(100),
      VtBoolsProp("HomeMRUSessionOnly", TDvPrefs::ipHomeMRUSessionOnly),
      VtStrsProp("LogAutoSaveFilename", TDvPrefs::ipLogAutoSaveFilename),
      VtBoolsProp("LogIncludeConnection", TDvPrefs::ipLogIncludeConnection).Default(true),
      VtBoolsProp("LogIncludeDebug", TDvPrefs::ipLogIncludeDebug),
      VtBoolsProp("LogIncludeOpDetails", TDvPrefs::ipLogIncludeOpDetails),
      VtBoolsProp("LogIncludeOpSummary", TDvPrefs::ipLogIncludeOpSummary).Default(true),
      VtBoolsProp("LogIncludeWarning", TDvPrefs::ipLogIncludeWarning).Default(true),
      VtIntsProp("LogMaxSize", TDvPrefs::ipLogMaxSize).Default(100000),
      VtIntsProp("MRUCapacity", TDvPrefs::ipMRUCapacity).Default(9),
      VtBoolsProp("NextDiffAfterCopy", TDvPrefs::ipNextDiffAfterCopy),
      VtBoolsProp("NextDiffFileSameDir", TDvPrefs::ipNextDiffFileSameDir),
      VtBoolsProp("NextDiffLoadFirst", TDvPrefs::ipNextDiffLoadFirst),
      VtBoolsProp("NextDiffShowMsg", TDvPrefs::ipNextDiffShowMsg).Default(true),
      VtBoolsProp("NextDiffWrap", TDvPrefs::ipNextDiffWrap),
      VtStrsProp("OneDriveAuthorizeURL", TDvPrefs::ipOneDriveAuthorizeURL),
      VtStrsProp("OneDriveClientID", TDvPrefs::ipOneDriveClientID),
      VtStrsProp("OneDriveGraphURL", TDvPrefs::ipOneDriveGraphURL),
      VtStrsProp("OneDriveTokenURL", TDvPrefs::ipOneDriveTokenURL),
      VtBoolsProp("OpBeepWhenFinished", TDvPrefs::ipOpBeepWhenFinished),
      VtBoolsProp("OpClearCDReadOnly", TDvPrefs::ipOpClearCDReadOnly),
      VtBoolsProp("OpConfirmCompare", TDvPrefs::ipOpConfirmCompare).Default(true),
      VtBoolsProp("OpConfirmCopy", TDvPrefs::ipOpConfirmCopy).Default(true),
      VtBoolsProp("OpConfirmDelete", TDvPrefs::ipOpConfirmDelete).Default(true),
      VtBoolsProp("OpConfirmDeleteNoSides", TDvPrefs::ipOpConfirmDeleteNoSides),
      VtBoolsProp("OpConfirmMerge", TDvPrefs::ipOpConfirmMerge).Default(true),
      VtBoolsProp("OpConfirmMove", TDvPrefs::ipOpConfirmMove).Default(true),
      VtBoolsProp("OpConfirmMoveReplace", TDvPrefs::ipOpConfirmMoveReplace).Default(true),
      VtBoolsProp("OpConfirmOverwriteNewer", TDvPrefs::ipOpConfirmOverwriteNewer).Default(true),
      VtBoolsProp("OpConfirmOverwriteReadOnly", TDvPrefs::ipOpConfirmOverwriteReadOnly).Default(true),
      VtBoolsProp("OpConfirmOverwriteSysFile", TDvPrefs::ipOpConfirmOverwriteSysFile).Default(true),
      VtBoolsProp("OpIncludeFiltered", TDvPrefs::ipOpIncludeFiltered),
      VtProp<&TDvPrefs::OpSyncConfirmMode, &TDvPrefs::SetOpSyncConfirmMode>("OpSyncConfirmMode", OpConfirmationModeInfo)
          .Default(cmPrompt),
      VtProp<&TDvPrefs::FOpenWiths>("OpenWiths"),
      VtBoolsProp("QuickCompareRulesBased", TDvPrefs::ipQuickCompareRulesBased),
      VtBoolsProp("QuickCompareShow", TDvPrefs::ipQuickCompareShow).Default(true),
      VtBoolsProp("QuickCompareSkipDiff", TDvPrefs::ipQuickCompareSkipDiff).Default(true),
      VtBoolsProp("ScriptBeepWhenFinished", TDvPrefs::ipScriptBeepWhenFinished),
      VtBoolsProp("ScriptCloseWhenFinished", TDvPrefs::ipScriptCloseWhenFinished),
      VtStrsProp("ScriptSharedDir", TDvPrefs::ipScriptSharedDir),
      VtIntsProp("SearchTimerInterval", TDvPrefs::ipSearchTimerInterval).Default(1000),
      VtIntsProp("SessionAutoSavedCapacity", TDvPrefs::ipSessionAutoSavedCapacity).Default(100),
      VtStrsProp("SharedSessionFilename", TDvPrefs::ipSharedSessionFilename),
      VtBoolsProp("ShowHints", TDvPrefs::ipShowHints).Default(true),
      VtBoolsProp("TabNewNext", TDvPrefs::ipTabNewNext),
      VtBoolsProp("TabSingleCloseWindow", TDvPrefs::ipTabSingleCloseWindow).Default(true),
      VtBoolsProp("TabSingleHide", TDvPrefs::ipTabSingleHide).Default(true),
      VtBoolsProp("TabsConfirmClose", TDvPrefs::ipTabsConfirmClose).Default(true),
      VtBoolsProp("TabsOnTaskbar", TDvPrefs::ipTabsOnTaskbar).Default(true),
      VtBoolsProp("TextAutoIndent", TDvPrefs::ipTextAutoIndent).Default(true),
      VtBoolsProp("TextAutoUnindent", TDvPrefs::ipTextAutoUnindent).Default(true),
      VtIntsProp("TextContextLines", TDvPrefs::ipTextContextLines).Default(6),
      VtBoolsProp("TextCrosshatchDezedaEOF", TDvPrefs::ipTextCrosshatchDezedaEOF).Default(true),
      VtBoolsProp("TextDragDropEditing", TDvPrefs::ipTextDragDropEditing).Default(true),
      VtBoolsProp("TextFindCurWord", TDvPrefs::ipTextFindCurWord).Default(true),
      VtIntsProp("TextItemSpacing", TDvPrefs::ipTextItemSpacing),
      VtBoolsProp("TextRightGutter", TDvPrefs::ipTextRightGutter),
      VtIntsProp("TextRightMarginOffset", TDvPrefs::ipTextRightMarginOffset),
      VtBoolsProp("TextShowGapBars", TDvPrefs::ipTextShowGapBars).Default(true),
      VtBoolsProp("TextSyntaxDiffs", TDvPrefs::ipTextSyntaxDiffs),
      VtBoolsProp("TextUseInputFont", TDvPrefs::ipTextUseInputFont),
      VtBoolsProp("TextUseOrphanColor", TDvPrefs::ipTextUseOrphanColor),
      VtBoolsProp("ThumbnailScroll", TDvPrefs::ipThumbnailScroll),
      VtBoolsProp("ToolbarShowCaptions", TDvPrefs::ipToolbarShowCaptions).Default(true),
      VtBoolsProp("UseIPv6", TDvPrefs::ipUseIPv6).Default(true),
      VtBoolsProp("ViewNewTab", TDvPrefs::ipViewNewTab).Default(true),
      VtBoolsProp("WindowsConfirmClose", TDvPrefs::ipWindowsConfirmClose).Default(true),
      VtStrsProp("WorkspaceAutoLoadName", TDvPrefs::ipWorkspaceAutoLoadName),
      VtStrsProp("WorkspaceAutoSaveName", TDvPrefs::ipWorkspaceAutoSaveName),
      VtProp<&TDvPrefs::FWorkspaces>("Workspaces"));
});

namespace {

// A static object, so the class is registered during static initialisation without a call from
// elsewhere.
const TPrefsClassRegistration<TDvPrefs> DvPrefsRegistration(GetPrefsClasses());

// File operations name their backups by the global preferences.
const bool BackupNameHookInstalled = [] {
  // The constant exists for this assignment alone; its value is not used.
  VfsGetBackupName = &GetBackupName;
  return true;
}();

}  // namespace

TDvPrefs::TDvPrefs(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FFilterPresets(std::make_unique<TVtStringList>()),
      FOpenWiths(std::make_unique<TOpenWithList>(this)),
      FTextInputFontDef(GetTextInputFontDefDefault()),
      FWorkspaces(std::make_unique<TWorkspaceList>(this))
{
  // Sizes the arrays behind the indexed values. The counts must cover every index of the ip
  // constants used with Bools, Ints and Strs.
  SetArrayLengths(BoolCount, 0, IntCount, StrCount);
  SizeArchiveMasks();
  // PropIndexOf maps this list to ipFilterPresets, so a change inside it can be told apart from
  // other properties.
  RegisterStrList(*FFilterPresets);
}

TDvPrefs::~TDvPrefs() = default;

// Decides whether setters may write to the program's globals. The object must belong to the
// manager in PrefsManager and be its kept instance of this class, or be set while none is kept
// yet.
bool TDvPrefs::IsGlobal() const
{
  if (!PrefsManager || &Manager() != PrefsManager.get()) return false;
  // The manager loads its instance before it keeps it: while it has none,
  // the object being loaded is that instance.
  const TPrefs* instance = nullptr;
  // ClassRec is compared by address, so only an instance of exactly this class is found.
  PrefsManager->ForEach([&instance](TPrefs& Prefs) {
    if (Prefs.ClassType() == &ClassRec) instance = &Prefs;
  });
  return instance == nullptr || instance == this;
}

void TDvPrefs::SetBools(std::int32_t Index, bool Value)
{
  // The value is stored for every instance; only the mirroring below is limited to the global one.
  TPrefs::SetBools(Index, Value);
  if (!IsGlobal()) return;
  switch (Index) {
    case ipBackupOnSave: DvBackupOnSave = Value; break;
    case ipHintShortCuts: DvAppHintShortCuts = Value; break;
    case ipOpClearCDReadOnly: VfsClearCDReadOnly = Value; break;
    case ipShowHints: DvAppShowHint = Value; break;
    case ipUseIPv6: VfsUseIPv6 = Value; break;
    default: break;
  }
}

void TDvPrefs::SetInts(std::int32_t Index, std::int32_t Value)
{
  // Brings the value into range before it is stored, so the stored number and the mirrored one
  // agree. A DimPct of 150 becomes 100 and an MRUCapacity of 0 becomes 1. TextItemSpacing alone
  // may be negative; integers not named here stop at 0.
  switch (Index) {
    case ipDimPct: Value = std::clamp(Value, 0, 100); break;
    case ipFileBinaryCompareBufSize:
    case ipLogMaxSize:
    case ipMRUCapacity: Value = std::max(Value, 1); break;
    case ipTextItemSpacing: break;
    default: Value = std::max(Value, 0); break;
  }
  TPrefs::SetInts(Index, Value);
  if (!IsGlobal()) return;
  switch (Index) {
    case ipFileBinaryCompareBufSize: DvBinaryCompareBufSize = Value; break;
    case ipHintHidePause: DvAppHintHidePause = Value; break;
    case ipHintPause: DvAppHintPause = Value; break;
    case ipHintShortPause: DvAppHintShortPause = Value; break;
    case ipMRUCapacity: VtMRUCapacity = Value; break;
    case ipSearchTimerInterval: UiSearchTimerInterval = Value; break;
    // The session manager's auto-saved capacity goes here once sessions exist.
    case ipSessionAutoSavedCapacity: break;
    default: break;
  }
}

// SetStrs turns a string index into a TDvCloudSetting by subtraction, so both enumerations must
// run in the same order. A setting added to one has to be added to the other at the same place.
static_assert(TDvPrefs::ipDropboxAuthorizeURL - TDvPrefs::ipOneDriveClientID + 1 == DvCloudSettingCount &&
              TDvPrefs::ipDropboxAuthorizeURL - TDvPrefs::ipOneDriveClientID == dcsDropboxAuthorizeURL);

void TDvPrefs::SetStrs(std::int32_t Index, const std::string& Value)
{
  // Has to come first: PushBackup reads the directory back from the stored strings.
  TPrefs::SetStrs(Index, Value);
  if (Index == ipBackupDir) PushBackup();
  // The range test guards the cast; strings outside it are no cloud settings.
  if (Index >= ipOneDriveClientID && Index <= ipDropboxAuthorizeURL && IsGlobal())
    DvSetCloudSetting(static_cast<TDvCloudSetting>(Index - ipOneDriveClientID), Value);
  // The session manager's shared sessions file (ipSharedSessionFilename) goes
  // here once sessions exist.
}

// Stores a value kept in a field of its own, with a notification before and after the change. An
// equal value returns early, so it causes no notification.
template <typename T>
void TDvPrefs::SetField(std::int32_t Index, T& Field, const T& Value)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

// Passes kind and directory on together, since neither means anything alone. bkCopyToDir with
// "/bak" sets "/bak" and valid; bkCopyToDir with no directory sets an empty one and not valid; any
// other kind sets an empty one and valid, whatever directory is still stored.
void TDvPrefs::PushBackup() const
{
  if (!IsGlobal()) return;
  const bool toDir = FBackupKind == bkCopyToDir;
  VfsSetBackupDir(toDir ? Strs(ipBackupDir) : std::string());
  DvBackupValid = !toDir || !Strs(ipBackupDir).empty();
}

// The StoredIf condition of BackupKind in the property table: true for every value, the default
// bkNameTildeExt included.
bool TDvPrefs::IsBackupKindStored() const { return true; }

void TDvPrefs::SetBackupKind(TBackupKind Value)
{
  // Copying to a directory needs a directory, so without one the kind falls back to the default.
  if (Value == bkCopyToDir && Strs(ipBackupDir).empty()) Value = bkNameTildeExt;
  SetField(ipBackupKind, FBackupKind, Value);
  // Runs even when the kind did not change, which brings the globals into line with the fields in
  // any case.
  PushBackup();
}

void TDvPrefs::SetFileComparePriority(TThreadJobPriority Value)
{
  SetField(ipFileComparePriority, FFileComparePriority, Value);
  // Outside SetField on purpose of effect: an equal value is still mirrored, so a default read at
  // loading reaches the global too.
  if (IsGlobal()) DvFileComparePriority = Value;
}

void TDvPrefs::SetOpSyncConfirmMode(TOpConfirmationMode Value)
{
  SetField(ipOpSyncConfirmMode, FOpSyncConfirmMode, Value);
}

void TDvPrefs::SetTextInputFontDef(const TVtFontDef& Value)
{
  SetField(ipTextInputFont, FTextInputFontDef, Value);
}

TVtFontDef TDvPrefs::GetTextInputFontDefDefault() { return VtFixedPitchFontDef(fsNormal); }

std::string TDvPrefs::GetFilterPresets() const { return FilterPresetsToStored(FFilterPresets->Text()); }

void TDvPrefs::SetFilterPresets(std::string Value) { FFilterPresets->SetText(FilterPresetsFromStored(Value)); }

// Compares the whole mask text exactly: "*.c" does not find a preset with "*.c;*.h". An empty mask
// is never found.
bool TDvPrefs::FilterPresetFind(const std::string& Mask) const
{
  if (Mask.empty()) return false;
  for (int i = FFilterPresets->Count() - 1; i >= 0; --i)
    if (FilterPresetToMask(FFilterPresets->Strings(i)) == Mask) return true;
  return false;
}

int TDvPrefs::GetArchiveCount() const { return VfsArchiveResourceCount(); }

std::string TDvPrefs::GetArchiveMasks(int Index) const
{
  // FArchiveMasks can be shorter than the archive count until SizeArchiveMasks has run; an index
  // beyond it gets the default masks.
  if (Index >= 0 && Index < static_cast<int>(FArchiveMasks.size())) return FArchiveMasks[static_cast<std::size_t>(Index)];
  return GetArchiveMasksDefault(Index);
}

void TDvPrefs::SetArchiveMasks(int Index, const std::string& Masks)
{
  // Makes room for archives added since the last sizing. An index still outside the range, a
  // negative one included, makes at() throw std::out_of_range before anything is stored.
  SizeArchiveMasks();
  SetField(ipArchiveMasks, FArchiveMasks.at(static_cast<std::size_t>(Index)), Masks);
  if (IsGlobal()) VfsSetArchiveResourceMasks(Index, Masks);
}

std::string TDvPrefs::GetArchiveMasksDefault(int Index) { return VfsGetArchiveResourceMasksDefault(Index); }

std::string TDvPrefs::GetArchiveNames(int Index) { return VfsGetArchiveResourceName(Index); }

// Makes an element name for the settings from the name of an archive type by keeping ASCII letters
// and digits only. "7-Zip (7z)" becomes "7Zip7z" and then "_7Zip7z". Changing this rule would lose
// the masks already saved under the old names.
std::string TDvPrefs::GetArchiveXmlName(int Index)
{
  std::string name;
  for (const char c : GetArchiveNames(Index))
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  // An XML name may not begin with a digit.
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(0, "_");
  return name;
}

// Only appends defaults for archives that have no entry yet, so masks already set keep their value
// and their index.
void TDvPrefs::SizeArchiveMasks()
{
  for (int i = static_cast<int>(FArchiveMasks.size()); i < GetArchiveCount(); ++i)
    FArchiveMasks.push_back(GetArchiveMasksDefault(i));
}

// To be called when the number of archives has grown. It reports only the end of a change, as no
// existing value is altered.
void TDvPrefs::ArchiveAdded()
{
  SizeArchiveMasks();
  PropChanging(ipArchiveAdded, false);
}

void TDvPrefs::LoadWorkspaces()
{
  TPrefsManager& manager = Manager();
  // Held to the end of the function, because node and workspaces point into the manager's tree
  // while they are being read.
  const std::scoped_lock lock(manager);
  TVtXMLElement* node = manager.NodeOf(std::string(ClassName()), false);
  TVtXMLElement* workspaces = node ? node->ElementOf("Workspaces") : nullptr;
  // With nothing stored, the present workspaces stay as they are and no change is reported.
  if (!workspaces) return;
  FWorkspaces->LoadEx(workspaces);
  // The workspaces now match what the manager holds, so loading them must not count as an edit to
  // be saved.
  SetModified(false);
  PropsChanged();
}

void TDvPrefs::PropsRead(TVtSettingsFiler& Filer)
{
  TPrefs::PropsRead(Filer);
  SizeArchiveMasks();
  Filer.Find("ArchiveMasks");
  Filer.Down();
  // Going through the setter also hands the masks to the archive resources when this is the global
  // instance. A missing entry reads as the default and so resets masks set earlier.
  for (int i = 0; i < GetArchiveCount(); ++i)
    SetArchiveMasks(i, Filer.ReadStr(GetArchiveXmlName(i), GetArchiveMasksDefault(i)));
  // Each Down needs its Up, or the font below would be looked for inside ArchiveMasks.
  Filer.Up();
  SetTextInputFontDef(VtStrToFontDefEx(Filer.ReadStr("TextInputFontStr", {}), GetTextInputFontDefDefault()));
}

void TDvPrefs::PropsWrite(TVtSettingsFiler& Filer) const
{
  TPrefs::PropsWrite(Filer);
  Filer.Find("ArchiveMasks");
  Filer.Down();
  // Uses the same element names and defaults as PropsRead; the two must change together.
  for (int i = 0; i < GetArchiveCount(); ++i)
    Filer.WriteStr(GetArchiveXmlName(i), GetArchiveMasks(i), GetArchiveMasksDefault(i));
  Filer.WriteSort();
  Filer.Up();
  Filer.WriteStr("TextInputFontStr",
                 VtFontDefToStrDef(FTextInputFontDef, GetTextInputFontDefDefault(), Filer.WriteAll()), {});
}

void TDvPrefs::PropsDummy()
{
  TPrefs::PropsDummy();
  // With this entry the list is neither empty nor the default, so its stored form is a real text.
  FFilterPresets->Add(FilterPresetOf("Dummy", "*.dummy"));
}

// Finds the property a child object belongs to by comparing addresses; a child not owned here is
// left to the base class.
std::int32_t TDvPrefs::PropIndexOf(const void* Child) const
{
  if (Child == FFilterPresets.get()) return ipFilterPresets;
  if (Child == FOpenWiths.get()) return ipOpenWiths;
  if (Child == FWorkspaces.get()) return ipWorkspaces;
  return TPrefs::PropIndexOf(Child);
}

void TDvPrefs::PropsChanged()
{
  TPrefs::PropsChanged();
  // The hook is optional. Reading it once into a local makes the test and the call use the same
  // pointer.
  if (const TDvShellExSetArchiveMasks hand = DvShellExArchiveMasksHook) hand(VfsArchiveMasks());
}

// Removes workspaces without a name and later ones repeating an earlier name, working on the
// settings tree and not on FWorkspaces. The names A, B, A and an empty one leave A and B.
void TDvPrefs::ValidateAll(TVtSettingsTree& Tree)
{
  TPrefs::ValidateAll(Tree);
  TVtXMLElement* node = Tree.ElementOf(ClassRec.ClassName);
  TVtXMLElement* workspaces = node ? node->ElementOf("Workspaces") : nullptr;
  if (!workspaces) return;
  // Runs from the end, so freeing a child does not shift the positions still to be visited.
  for (int i = workspaces->ChildCount() - 1; i >= 0; --i) {
    auto* child = dynamic_cast<TVtXMLElement*>(workspaces->Child(i));
    if (!child) continue;
    const std::string name = child->AttrStr("Value");
    bool drop = name.empty();
    // Looks only at children before this one, so the first workspace of a name is the one that
    // stays.
    for (int j = 0; j < i && !drop; ++j)
      if (auto* earlier = dynamic_cast<TVtXMLElement*>(workspaces->Child(j))) drop = earlier->AttrStr("Value") == name;
    if (drop) child->Free();
  }
}

// Access to the global instance. PrefsManager must exist first; otherwise the call throws instead
// of returning a reference to nothing.
TDvPrefs& GetDvPrefs()
{
  if (!PrefsManager) throw EVtAssertionFailed("The preferences were asked for before the preferences manager exists");
  return GetInstance<TDvPrefs>(*PrefsManager);
}
