// Folder sync rules: the folder rules of a Folder Sync session, with one
// sync operation per sync status (what happened to a row as the rules see
// it) and the options of a run. A row's operation follows from its status
// and these rules (TDirSyncTree::UpdateSyncOp); the presets are fixed rule
// sets the user picks from.
//
// Property indices, continuing TDirRules' 0 to 28: 29 SyncEmptyFolders, 30
// any sync operation, 31 UseRecycleBin, 32 UseSyncMemory. Every setter does
// nothing for an unchanged value, else brackets the assignment with the
// before and after notices of its index.
//
// Stored: the eight operation keys, SyncEmptyFolders, UseRecycleBin,
// UseSyncMemory, ExpandAllOnLoad (default true here) and ArchiveAsFolder in
// place of ArchiveHandling; AutoBuild, AutoBuildTopOrphans and
// ExpandDiffsOnLoad are fixed when the rules are made and not stored.
//
// A rule set matches a preset when its operations equal the preset's in
// every status but the two deleted ones; the first matching preset wins.
#pragma once

#include "DirRules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What happened to a row, as the sync rules see it.
enum TDirSyncStatus : std::uint8_t {
  dssLeftNewer, dssRightNewer, dssLeftAdded, dssRightAdded, dssLeftDeleted, dssRightDeleted, dssDiff, dssSame
};
inline constexpr int DirSyncStatusCount = dssSame + 1;
inline constexpr std::string_view DirSyncStatusNames[] = {"dssLeftNewer",    "dssRightNewer",   "dssLeftAdded",
                                                          "dssRightAdded",   "dssLeftDeleted",  "dssRightDeleted",
                                                          "dssDiff",         "dssSame"};
inline constexpr TVtEnumTypeInfo DirSyncStatusInfo{"TDirSyncStatus", DirSyncStatusNames};

using TDirSyncOps = std::array<TDirSyncOp, DirSyncStatusCount>;

// The operations of each preset, by status.
inline constexpr std::array<TDirSyncOps, DirSyncPresetCount> DirSyncPresetOps{{
    // LeftNewer, RightNewer, LeftAdded, RightAdded, LeftDeleted, RightDeleted, Diff, Same
    {soLeave, soCopyLeft, soLeave, soCopyLeft, soLeave, soDeleteLeft, soPrompt, soLeave},                // spUpdateLeft
    {soCopyRight, soLeave, soCopyRight, soLeave, soDeleteRight, soLeave, soPrompt, soLeave},             // spUpdateRight
    {soCopyRight, soCopyLeft, soCopyRight, soCopyLeft, soDeleteRight, soDeleteLeft, soPrompt, soLeave},  // spUpdateBoth
    {soCopyLeft, soCopyLeft, soDeleteLeft, soCopyLeft, soCopyLeft, soDeleteLeft, soCopyLeft, soLeave},   // spMirrorToLeft
    {soCopyRight, soCopyRight, soCopyRight, soDeleteRight, soDeleteRight, soCopyRight, soCopyRight,
     soLeave},  // spMirrorToRight
}};

// The first preset whose operations equal Ops but for the deleted
// statuses; none when no preset does.
std::optional<TDirSyncPreset> DirSyncMatchPreset(const TDirSyncOps& Ops);

class TDirSyncRules : public TVtPersistentOf<TDirSyncRules, TDirRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirSyncRules(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipSyncEmptyFolders = 29, ipSyncOps = 30, ipUseRecycleBin = 31, ipUseSyncMemory = 32 };

  TDirSyncOp GetSyncOp(TDirSyncStatus Status) const { return FSyncOps[Status]; }
  void SetSyncOp(TDirSyncStatus Status, TDirSyncOp Op);
  const TDirSyncOps& SyncOps() const { return FSyncOps; }
  std::optional<TDirSyncPreset> MatchPreset() const { return DirSyncMatchPreset(FSyncOps); }

  // Folders whose contents are all filtered out are still created.
  bool SyncEmptyFolders() const { return FSyncEmptyFolders; }
  void SetSyncEmptyFolders(bool Value) { DirSetProp(*this, ipSyncEmptyFolders, FSyncEmptyFolders, Value); }
  // Deletions go to the trash where possible.
  bool UseRecycleBin() const { return FUseRecycleBin; }
  void SetUseRecycleBin(bool Value) { DirSetProp(*this, ipUseRecycleBin, FUseRecycleBin, Value); }
  // Keep and use the sync memory.
  bool UseSyncMemory() const { return FUseSyncMemory; }
  void SetUseSyncMemory(bool Value) { DirSetProp(*this, ipUseSyncMemory, FUseSyncMemory, Value); }

  // ahFolderWhenOpened becomes ahFileAlways: a sync never opens archives
  // on demand.
  void SetArchiveHandling(TDirArchiveHandling Value) override;

private:
  // The stored keys' accessors, by status.
  TDirSyncOp SyncOpProp(std::int32_t Index) const { return FSyncOps[static_cast<std::size_t>(Index)]; }
  void SetSyncOpProp(std::int32_t Index, TDirSyncOp Value) { SetSyncOp(static_cast<TDirSyncStatus>(Index), Value); }

  TDirSyncOps FSyncOps = DirSyncPresetOps[spUpdateBoth];
  bool FSyncEmptyFolders = true;
  bool FUseRecycleBin = true;
  bool FUseSyncMemory = false;
};
