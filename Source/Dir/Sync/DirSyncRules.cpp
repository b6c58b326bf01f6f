#include "DirSyncRules.h"

std::optional<TDirSyncPreset> DirSyncMatchPreset(const TDirSyncOps& Ops)
{
  for (int preset = 0; preset < DirSyncPresetCount; ++preset) {
    const TDirSyncOps& ops = DirSyncPresetOps[static_cast<std::size_t>(preset)];
    bool match = true;
    for (int status = 0; status < DirSyncStatusCount && match; ++status)
      if (status != dssLeftDeleted && status != dssRightDeleted)
        match = ops[static_cast<std::size_t>(status)] == Ops[static_cast<std::size_t>(status)];
    if (match) return static_cast<TDirSyncPreset>(preset);
  }
  return std::nullopt;
}

constinit const TVtPersistentClassRec TDirSyncRules::ClassRec = VtClassRec<TDirSyncRules>("TDirSyncRules", [] {
  using R = TDirSyncRules;
  constexpr auto op = [](std::string_view Name, TDirSyncStatus Status) {
    return VtProp<&R::SyncOpProp, &R::SetSyncOpProp>(Name, Status, DirSyncOpInfo)
        .Default(DirSyncPresetOps[spUpdateBoth][Status]);
  };
  return VtProps(
      VtProp<&TDirRules::ArchiveAsFolder, &TDirRules::SetArchiveAsFolder>("ArchiveAsFolder").Default(false),
      VtProp<&TDirRules::ArchiveHandling, &TDirRules::SetArchiveHandling>("ArchiveHandling", DirArchiveHandlingInfo)
          .NotStored(),
      VtBoolsProp("AutoBuild", ipAutoBuild).NotStored(),
      VtBoolsProp("AutoBuildTopOrphans", ipAutoBuildTopOrphans).NotStored(),
      op("DiffSyncOp", dssDiff),
      VtBoolsProp("ExpandAllOnLoad", ipExpandAllOnLoad).Default(true),
      VtBoolsProp("ExpandDiffsOnLoad", ipExpandDiffsOnLoad).NotStored(),
      op("LeftAddedSyncOp", dssLeftAdded), op("LeftDeletedSyncOp", dssLeftDeleted),
      op("LeftNewerSyncOp", dssLeftNewer), op("RightAddedSyncOp", dssRightAdded),
      op("RightDeletedSyncOp", dssRightDeleted), op("RightNewerSyncOp", dssRightNewer), op("SameSyncOp", dssSame),
      VtProp<&R::SyncEmptyFolders, &R::SetSyncEmptyFolders>("SyncEmptyFolders").Default(true),
      VtProp<&R::UseRecycleBin, &R::SetUseRecycleBin>("UseRecycleBin").Default(true),
      VtProp<&R::UseSyncMemory, &R::SetUseSyncMemory>("UseSyncMemory").Default(false));
});

TDirSyncRules::TDirSyncRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetBoolsEx(ipAutoBuild, true);
  SetBoolsEx(ipAutoBuildTopOrphans, true);
  SetBoolsEx(ipExpandDiffsOnLoad, false);
  SetBoolsEx(ipExpandAllOnLoad, true);
}

void TDirSyncRules::SetSyncOp(TDirSyncStatus Status, TDirSyncOp Op)
{
  DirSetProp(*this, ipSyncOps, FSyncOps[Status], Op);
}

void TDirSyncRules::SetArchiveHandling(TDirArchiveHandling Value)
{
  TDirRules::SetArchiveHandling(Value == ahFolderWhenOpened ? ahFileAlways : Value);
}
