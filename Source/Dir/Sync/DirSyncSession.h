// The Folder Sync session: a folder session whose rows each carry the sync
// operation a run carries out (TDirSyncTree), decided by its sync rules
// (TDirSyncRules) and, with UseSyncMemory, by the memory of both base
// folders as they were after the last run. The unit's registration object
// sets DirSyncSessionClass and registers the session, its rules and its
// state classes; the shell links the library whole.
//
// Property indices, continuing TDirSession's: 28 SyncMemoryGUID. The GUID
// names the session's memory ("sync:{GUID}:left" and ":right", a file of
// the same name in the settings folder's "SyncMemory"): a base folder spec
// changed after loading gives a new one, so a new pair of folders always
// gets a memory of its own; a stored session whose specs are set while it
// is read keeps its stored GUID and makes one only when none was stored. A
// stored GUID that does not parse reads as empty (no memory). New GUIDs are
// random version-4 GUIDs in braces, upper case.
//
// The display filter and folder handling of the state are derived from the
// rules (never stored): when the session is made, after it is read and
// whenever an operation or SyncEmptyFolders changes.
//
//   TDirDriver driver(DirSyncSessionClass);
//   driver.SetSpecs("/a", "/b");
//   driver.Run();
//   TDirSyncTree& tree = static_cast<TDirSyncTree&>(driver.Tree());
#pragma once

#include "DirSession.h"
#include "DirState.h"
#include "DirSyncRules.h"
#include "DirSyncTree.h"

#include <string>
#include <string_view>

// The state of sync sessions: DisplayFilter and DirHandling are derived from
// the rules and not stored.
class TDirSyncSessionState : public TVtPersistentOf<TDirSyncSessionState, TDirSessionState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsSync() const override { return true; }
};

class TDirSyncSession : public TVtPersistentOf<TDirSyncSession, TDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirSyncSession(TVtPersistent* AOwner = nullptr);

  static constexpr std::int32_t ipSyncMemoryGUID = 28;

  TDirSyncRules& GetRules() const;
  TDirSyncSessionState& GetState() const;
  TDirSyncTree& Tree() const;

  // --- the memory identity ---
  const std::string& SyncMemoryGUID() const { return FSyncMemoryGUID; }
  // A value that is no braced GUID stores "" instead; notices of index 28.
  void SetSyncMemoryGUID(const std::string& Value);
  // A new random GUID.
  void NewSyncMemoryGUID();
  // True while the stored properties are read.
  bool Loading() const { return FLoading; }
  bool SpecsChangedWhileLoading() const { return FSpecsChangedWhileLoading; }
  // A base folder spec was set while the session was read (the tree's notice).
  void SetSpecsChangedWhileLoadingFlag() { FSpecsChangedWhileLoading = true; }

  // --- overrides ---
  bool UseSyncMemory() const override;
  // dsCenter and dsOutput: the memory specs ("" without a GUID).
  std::string GetBaseSpecs(int Index, TDirSide Side) const override;
  // "Update: L <--> R" and the like, by the preset the rules match.
  std::string GetAutoShortNameEx() const override;
  // A cancelled comparison drops the rows; a successful one without a root
  // entry on a side is reported as cancelled.
  void SetJobStatus(TJobContextStatus Value) override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void ProcessChanges() override;
  // The memory knows its trees as left and right: swapped folders get a
  // memory of their own, as a changed folder does, so neither meets the
  // other's last state (which would read as deletions); with the memory in
  // use the rows are read again.
  void Swap() override;

private:
  bool SyncMemoryGUIDStored() const;

  std::string FSyncMemoryGUID;
  bool FLoading = false;
  bool FSpecsChangedWhileLoading = false;
};

// A random version-4 GUID, "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" in upper
// case; raises EOSError when the system gives no random bytes.
std::string DirSyncNewGuid();

// The automatic session name: Left or Right alone when the other is empty,
// else the preset's prefix and arrow ("Update:" " <- ", " -> ", " <--> ";
// "Mirror:" " <- ", " -> "; without a preset "Custom:" " <--> ").
std::string DirSyncAutoName(std::string_view Left, std::string_view Right, const TDirSyncOps& Ops);

inline constexpr TVtResourceString SDirSyncCaption{"dirsyncsession.sdirsync", "F&older Sync"};
inline constexpr TVtResourceString SDirSyncShortCaption{"dirsyncsession.sdirsyncshort", "Folder Sync"};
inline constexpr TVtResourceString SDirSyncHint{
    "dirsyncsession.sdirsynchint", "Synchronize two locations, based on various criteria, with little user interaction."};
