// The settings folder, the program's version texts, and the settings manager:
// the owner of one settings file of the settings folder (its XML tree, its
// lock, loading at start-up with recovery from damaged files, saving, and
// reloading when another instance of the program changed the file).
//
// Each kind of persistent user data lives in one XML file, named after the
// root element of the file. The root carries the attributes "Version" (the
// settings format that wrote the file) and "MinVersion" (the lowest format
// that can read it); this program writes format 2 (major version 5, format 0
// being major version 3 and format 1 major version 4).
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtSettingsTree.h"
#include "VtSysUtils.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Settings kinds

// The settings files of the settings folder.
enum TDvSettingsKind : std::uint8_t { skPrefs, skColors, skCommands, skState, skSessions, skFileFormats, skProfiles };
// The settings kinds followed by skSysInfo, the system-information file that
// only the settings export writes. Every TDvSettingsKind converts to it.
enum TDvSettingsKindEx : std::uint8_t {};
inline constexpr TDvSettingsKindEx skSysInfo = static_cast<TDvSettingsKindEx>(skProfiles + 1);
constexpr TDvSettingsKindEx DvSettingsKindEx(TDvSettingsKind Kind) { return static_cast<TDvSettingsKindEx>(Kind); }

// The root identifier of each kind (by the ordinal of TDvSettingsKindEx): the
// root element's name and the file's base name.
inline constexpr std::string_view DvSettingsRootIds[] = {"DVPreferences", "DVColors",      "DVCommands", "DVState",
                                                         "VUDuzezuzo",    "DVFileFormats", "DVProfiles", "DVSysInfo"};
constexpr std::string_view DvSettingsRootId(TDvSettingsKindEx Kind) { return DvSettingsRootIds[Kind]; }
constexpr std::string_view DvSettingsRootId(TDvSettingsKind Kind) { return DvSettingsRootIds[Kind]; }

// ---------------------------------------------------------------------------
// Version

// The running program's version, read once from its version information.
struct TDvVersion {
  int Major = 0;
  int Minor = 0;
  int Maintenance = 0;
  int Build = 0;
  bool Beta = false;
  // "." and the maintenance number when that is not 0, then " beta" for a
  // beta build; else empty.
  std::string SubVersion;
  // The version entry "DevBranch"; empty for a release build.
  std::string DevBranch;
};
// Read once; the first call also sets VtBrowserAgent (DvBrowserAgentOf).
const TDvVersion& DvGetVersion();
// SubVersion of a version: "." and Maintenance when not 0, then " beta".
std::string DvSubVersionText(int Maintenance, bool Beta);
// The HTTP user agent: Product less every character HTTP forbids in a token
// (separators, blanks, controls), "/", Major, ".", Minor: "Duvessa/5.1".
std::string DvBrowserAgentOf(std::string_view Product, int Major, int Minor);

inline constexpr TVtResourceString SDvVersionLong{"dvversion.sversionlong", "Version %0:d.%1:d%2:s (build %3:d)"};
// "Version 5.0 (build 12)".
std::string DvVersionLongStr();
// "v5.0", "v5.0.3 beta".
std::string DvVersionStr();

// ---------------------------------------------------------------------------
// Settings folder

// The settings folder without a trailing "/": the folder of the executable
// when the state file lies beside it (portable use), else DvSettingsDirEx of
// the running major version. Computed once per process, created (mode 0700)
// with its missing parents when computed.
std::string DvSettingsDir();
// DvSettingsDir followed by "/".
std::string DvSettingsPath();
// The per-user settings folder of a major version: "$XDG_CONFIG_HOME/Duvessa 5"
// (~/.config when XDG_CONFIG_HOME is unset or relative) for this version; for
// another version the base followed by " " and the number when that folder
// exists, else the unnumbered base folder of older versions.
std::string DvSettingsDirEx(int Major);
// For tests and start-up code: replaces the cached settings folder by Dir
// (which must exist); empty forgets it, so the next DvSettingsDir computes it
// again. Managers keep the folder they loaded from.
void DvSetSettingsDir(const std::string& Dir);

// ---------------------------------------------------------------------------
// Problems that are reported rather than raised

// Reports a problem with the settings that the user should learn of but that
// stops nothing (a settings file that cannot be saved, a policy file that
// cannot be read). Callers report each problem once. By default one line goes
// to stderr; the message log takes them over with DvSetSettingsProblemReporter.
// Thread-safe.
void DvReportSettingsProblem(const std::string& Text);
// Installs the receiver of DvReportSettingsProblem; an empty one restores the default.
void DvSetSettingsProblemReporter(std::function<void(const std::string& Text)> Reporter);

// ---------------------------------------------------------------------------
// Settings trees

// The tree that reads a settings file of any supported major version. Files
// of major versions 3 and 4 stored attribute values percent-encoded; while
// MajorVersion is below 5 the reader decodes them.
class TDv3SettingsTree : public TVtSettingsTree {
public:
  using TVtSettingsTree::TVtSettingsTree;

  // The root's "Version" plus 3.
  int MajorVersion() const;
  bool HandlesDv3() const override { return MajorVersion() < 5; }

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// Raised by DvUpgradeTree for a tree written by a major version it cannot
// convert.
VT_DECLARE_EXCEPTION(EDvSettingsVersion, EVtException)

// Brings an older tree to the current format in place; a current tree is left
// alone. A tree of major version 3 goes through Dv3Upgrade and then
// Dv4Upgrade, one of major version 4 through Dv4Upgrade. A tree older than
// version 3 raises EDvSettingsVersion.
void DvUpgradeTree(TDv3SettingsTree& Tree, TDvSettingsKind Kind);

// Compares a child element (its name and its "Value") with a key: negative
// when the child sorts first, 0 when it matches, positive when it sorts after.
using TDvSettingsCompareEvent = std::function<int(const std::string& ANodeID1, const std::string& ANodeVal1,
                                                  const std::string& ANodeID2, const std::string& ANodeVal2)>;

// Texts of LoadGlobal.
inline constexpr TVtResourceString SDvSettingsCorruptedAt{"dvversion.scorruptedat",
                                                          "%0:s file corrupted at line %1:d, character %2:d."};
inline constexpr TVtResourceString SDvSettingsCorrupted{"dvversion.scorrupted", "%s file corrupted."};
inline constexpr TVtResourceString SDvSettingsTooNew{"dvversion.stoonew",
                                                     "%s file was generated by a newer version and cannot be understood."};
inline constexpr TVtResourceString SDvSettingsTooOld{"dvversion.stooold",
                                                     "%s file was written by an older version and cannot be read yet."};
inline constexpr TVtResourceString SDvSettingsUsingBackup{"dvversion.susingbackup", "Using backup file instead."};
inline constexpr TVtResourceString SDvSettingsUsingDefaults{"dvversion.susingdefaults", "Using program defaults instead."};
inline constexpr TVtResourceString SDvSettingsNotSaved{"dvversion.snotsaved",
                                                       "Changes to these settings will not be saved this time."};
inline constexpr TVtResourceString SDvSettingsSaveFailed{"dvversion.ssavefailed",
                                                         "%s file could not be saved; changes will be saved again later."};
inline constexpr TVtResourceString SDvSettingsChangedOnDisk{
    "dvversion.schangedondisk",
    "%s file was changed by a newer version; changes to these settings will not be saved this time."};

// ---------------------------------------------------------------------------
// Settings manager

// The owner of one settings file. Subclasses give the tree its meaning.
//
// Threads: the tree may be read and changed from worker threads only under
// the manager's lock (Lock/Unlock, or std::scoped_lock on the manager);
// AppActivate swaps the tree under it. Everything else runs on the main
// thread, except LoadGlobal of a manager that loads on a worker.
class TDvSettingsManager {
public:
  static constexpr std::int32_t RootVersion() { return 2; }
  static constexpr std::int32_t RootMinVersion() { return RootVersion(); }

  // Joins DvAppActivated (so construct managers on the main thread) and
  // makes an empty tree whose root is RootId.
  explicit TDvSettingsManager(TDvSettingsKind AKind);
  TDvSettingsManager(const TDvSettingsManager&) = delete;
  TDvSettingsManager& operator=(const TDvSettingsManager&) = delete;
  virtual ~TDvSettingsManager();

  TDvSettingsKind Kind() const { return FKind; }
  std::string RootId() const { return std::string(DvSettingsRootId(FKind)); }
  // Folder (a trailing "/" added when missing) + RootId + ".xml".
  std::string FilenameOf(const std::string& Folder) const;
  // FilenameOf(Folder()).
  std::string GetFileName() const { return FilenameOf(FFolder); }

  // The folder the file was loaded from; empty until LoadGlobal ran, and then
  // the manager neither saves nor reloads.
  const std::string& Folder() const { return FFolder; }
  // While set, Save writes nothing and LoadGlobal moves no damaged file.
  bool SuspendSave() const { return FSuspendSave; }
  void SetSuspendSave(bool Value) { FSuspendSave = Value; }
  // False after LoadGlobal or AppActivate met a file this program must not
  // overwrite (written by a newer version, or by an older one it cannot
  // convert): the manager then saves nothing for the rest of the run.
  bool SaveAllowed() const { return FSaveAllowed; }
  // The modification time of the file as last loaded or written; 0 before.
  TVtTime FileTime() const;

  // Called with the manager as sender by Changed, in the order of adding.
  TVtNotifyEventList ChangeListeners;

  TVtSettingsTree& Tree() const { return *FTree; }

  // Loads the file of this kind from DvSettingsDir; answers the warning to
  // show the user, empty when all went well. Virtual so that managers can
  // finish their start-up (TPrefsManager creates its instances).
  virtual std::string LoadGlobal();
  // Fills the emptied tree with built-in content before the file is read;
  // nothing here.
  virtual void LoadRes() {}
  // ValidateVersion here; subclasses extend it and may save.
  virtual void Validate();
  // Puts the current version attributes on the root when they differ,
  // marking the tree modified.
  void ValidateVersion();
  // Replaces the tree and answers the previous one.
  virtual std::unique_ptr<TVtSettingsTree> SetTree(std::unique_ptr<TVtSettingsTree> Value);
  // Empties the tree, then Validate.
  virtual void LoadDefault();
  // A tree showing every setting; LoadDefault here.
  virtual void LoadDummy();
  // Copies the settings of Source; ValidateVersion here.
  virtual void LoadExport(TDvSettingsManager& Source);
  // The tree becomes a copy of Source, then Validate.
  virtual void LoadImport(const TDv3SettingsTree& Source);

  // Tells the change listeners, then Save. Every operation that edits the
  // tree directly ends with Changed. Inside an update bracket the notice and
  // the save wait for the outermost bracket's end.
  void Changed();
  // An operation made of several changes (saving a session: its node, its
  // time, its summary) brackets them, so the listeners hear of it and the
  // file is written once. TDvSettingsUpdate brackets a scope.
  void BeginUpdate();
  void EndUpdate();
  // Writes the file when the tree is marked modified and saving is allowed.
  // A failed write keeps the mark, so the next Save tries again; it is
  // reported once (until a save succeeds) unless AReport is false (the
  // caller tells the user itself). False when the write failed.
  bool Save(bool AReport = true);
  // Writes the tree to FilenameOf(Folder) whatever its modified mark, leaving
  // the mark and FileTime alone. Failed is set when the write failed.
  void SaveToDir(const std::string& Folder, bool& Failed);

  // Reloads the file when another process changed it since this manager last
  // loaded or wrote it, and tells the listeners (Changed) when the tree
  // differs. A file this program must not overwrite is not taken: the tree
  // stays, saving stops, and that is reported once. Joined to
  // DvAppActivated; Sender is unused.
  void AppActivate(void* Sender = nullptr);

  // The manager's critical section (recursive).
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Bisection among the child elements Lo..Hi of Node for the key (ID,
  // Value): with Compare, as it says; without, "_N" names by number when both
  // are such names, else by the collation of names (case-sensitive). Answers
  // whether found; Index is the found position or the insertion position.
  static bool FindElementEx(const TVtXMLNode& Node, const std::string& ID, const std::string& Value, int& Index,
                            int Lo = 0, int Hi = INT_MAX, const TDvSettingsCompareEvent& Compare = {});

protected:
  // Node, an item of the tree, takes NewName as its "Value" under the lock:
  // in place (SetItemName), or out of its siblings and back at the index
  // FindIndex answers for the new name among the others (ResortItem, which
  // answers that index).
  void SetItemName(TVtXMLElement& Node, const std::string& NewName);
  int ResortItem(TVtXMLElement& Node, const std::string& NewName, const std::function<int()>& FindIndex);

  // What identifies the file as last loaded or written: a save by another
  // process within the same second still differs (nanoseconds, inode, size).
  struct TFileStamp {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = -1;
    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
  };
  static TFileStamp StampOf(const std::string& FileName);

private:
  // Remembers FileName's stamp and time as those last loaded or written.
  void NoteFile(const std::string& FileName);
  // Loads FileName + ".bak" when it is a usable backup; answers whether it was.
  bool LoadBackup(const std::string& FileName);

  const TDvSettingsKind FKind;
  std::unique_ptr<TVtSettingsTree> FTree;
  std::recursive_mutex FLock;
  int FUpdateCount = 0;            // under FLock
  bool FChangedInUpdate = false;   // under FLock
  std::string FFolder;
  bool FSuspendSave = false;
  bool FSaveAllowed = true;
  bool FSaveFailReported = false;
  TFileStamp FStamp;
  TVtTime FFileTime = 0;
};

// The application became the active application: the GUI notifies this list
// (main thread); every settings manager joins it while it lives.
// Brackets a scope's changes of a store (BeginUpdate/EndUpdate). When the
// scope is left by an exception the pending notice is still given, and what
// that raises is dropped, since another exception is on its way.
class TDvSettingsUpdate {
public:
  explicit TDvSettingsUpdate(TDvSettingsManager& AManager) : FManager(AManager) { FManager.BeginUpdate(); }
  ~TDvSettingsUpdate() noexcept(false);
  TDvSettingsUpdate(const TDvSettingsUpdate&) = delete;
  TDvSettingsUpdate& operator=(const TDvSettingsUpdate&) = delete;

private:
  TDvSettingsManager& FManager;
  const int FExceptions = std::uncaught_exceptions();
};

TVtNotifyEventList& DvAppActivated();
