/*
 * Turns the selected rows into delete jobs and backs the dialog that starts them. CreateJobs takes
 * a row one side at a time; CreateDeleteJob chooses between one job and a walk through the
 * children, calling itself for each child; MakeDeleteJob builds the jobs with their checks. A flag
 * passed by reference tells the folders above that something stays. The dialog model starts from
 * the remembered trash setting and hands the final choice to the operation just before running it.
 */
#include "OpDelete.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "OpCopy.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>
#include <vector>

namespace {

bool DeletePrefBool(std::int32_t Index, bool Default)
{
  return PrefsManager ? GetDvPrefs().Bools(Index) : Default;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOpDelete

TOpDelete::TOpDelete(TComponent* AOwner, TDirSession& ASession)
    : TOpBase(AOwner, ASession, selMultiTarget, {ooAffectsFolderContents, ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpDeleteProgress);
  SummaryFailed = VtLoadResString(SOpDeleteFailed);
  SummarySucceeded = VtLoadResString(SOpDeleteSucceeded);
}

bool TOpDelete::ConfirmDelete(IVfsEntry* Entry)
{
  if (!DeletePrefBool(TDvPrefs::ipOpConfirmOverwriteReadOnly, true) || !Entry->IsReadOnly()) return true;
  return ShowConfirmation(VtLoadResString(SOpDeleteReadOnly), Entry, FReadOnlyYesToAll, FReadOnlyNoToAll);
}

void TOpDelete::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (Tree().Supports(side) && Sides.Contains(side) && !GetCancelled()) {
      bool allDeleted = true;
      CreateDeleteJob(Node, side, IncludeFiltered, allDeleted);
    }
}

TJob* TOpDelete::CreateDeleteJob(PVtNode Node, TDirSide Side, bool IncludeFiltered, bool& AllDeleted)
{
  AllDeleted = true;
  const IVfsEntryRef entry = GetFreshEntry(Node, Side);
  // A cancel or a missing entry leaves AllDeleted true, so a row absent on this side does not hold
  // back its folder, and callers have to test for a cancel themselves.
  if (GetCancelled() || !entry) return nullptr;
  // Hidden on this side: by the file filters there, or completely by the
  // display filter (the same test as HasFilteredChildren's).
  if (!IncludeFiltered && Tree().GetFiltered(Node, Side)) {
    AllDeleted = false;
    return nullptr;
  }
  // Asked before any child is looked at, so declining a read-only folder spares everything in it.
  if (!ConfirmDelete(entry.get()) || GetCancelled()) {
    AllDeleted = false;
    return nullptr;
  }
  // Links are tested before folders: one that leads to a folder is deleted itself and its contents
  // are not walked.
  if (entry->IsFile() || entry->IsLink()) return MakeDeleteJob(Node, entry.get(), true);
  if (!entry->IsDir()) return nullptr;

  const TVfsResourceFeatures features = VfsStoreFeatures(entry.get());
  const bool canTakeWhole =
      (FUseRecycleBin && features.Contains(vrfDeleteToRecycleBin)) || features.Contains(vrfDeleteTree);
  // One job would take hidden items along, hence the look for them unless they are included.
  const bool whole = canTakeWhole && (IncludeFiltered || !HasFilteredChildren(Node, {Side}));
  if (whole) return MakeDeleteJob(Node, entry.get(), true);

  std::vector<TJob*> childJobs;
  ForEachChildRow(Node, [&](PVtNode Child) {
    // A flag of its own for each child, since the call resets it to true: with a first child
    // hidden and a second deleted, sharing AllDeleted would end as true and lose the first result.
    bool childAllDeleted = true;
    if (TJob* job = CreateDeleteJob(Child, Side, IncludeFiltered, childAllDeleted)) childJobs.push_back(job);
    if (!childAllDeleted) AllDeleted = false;
  });
  // Jobs already made for other children still stand; only this folder's removal is left out, and
  // the false flag does the same to each piecewise folder above.
  if (GetCancelled() || !AllDeleted) return nullptr;
  // Its time changes as its contents go: the check takes type and inode.
  TJob* job = MakeDeleteJob(Node, entry.get(), false);
  for (TJob* childJob : childJobs) job->AddDependency(childJob, jdtStrong);
  return job;
}

TJob* TOpDelete::MakeDeleteJob(PVtNode Node, IVfsEntry* Entry, bool CheckFolderTime)
{
  TJobContext* context = GetContext();
  TJob* job = nullptr;
  if (Entry->IsFile() || Entry->IsLink())
    job = context->MakeJob<TVfsDeleteFileJob>(Entry, FUseRecycleBin);
  else
    job = context->MakeJob<TVfsRemoveDirJob>(Entry, FUseRecycleBin);
  job->SetCounted(true);
  if (Entry->IsLocal())
    job->AddDependency(context->MakeJob<TOpReplaceGuardJob>(Entry, std::string(), CheckFolderTime), jdtStrong);
  JobCreated(Node, job);
  return job;
}

// ---------------------------------------------------------------------------
// TOpDeleteState

constinit const TVtPersistentClassRec TOpDeleteState::ClassRec = VtClassRec<TOpDeleteState>("TOpDeleteState", [] {
  // The same true stands in the constructor and in RememberedUseRecycleBin; change all three
  // together.
  return VtProps(VtBoolsProp("UseRecycleBin", ipUseRecycleBin).Default(true));
});

namespace {

const TPrefsClassRegistration<TOpDeleteState> OpDeleteStateRegistration(GetStateClasses());

// The remembered setting: the state file's, or the default without one.
bool RememberedUseRecycleBin()
{
  return StateManager ? GetInstance<TOpDeleteState>(*StateManager).UseRecycleBin() : true;
}

}  // namespace

TOpDeleteState::TOpDeleteState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(1, 0, 0, 0);
  SetBoolsEx(ipUseRecycleBin, true);
}

// ---------------------------------------------------------------------------
// TOpDeleteDialogModel

TOpDeleteDialogModel::TOpDeleteDialogModel(TComponent* AOwner, TDirSession& ASession, TOpDeleteOptions AOptions)
    : TOpBaseDialogModel(std::make_unique<TOpDelete>(AOwner, ASession))
{
  FUseRecycleBinEdit.Checked = RememberedUseRecycleBin();
  // With a remembered true the box turns gray and counts as a permanent delete; with a remembered
  // false it is simply unchecked, which already means permanent.
  if (AOptions.Contains(doDontUseRecycleBin) && FUseRecycleBinEdit.Checked) {
    FUseRecycleBinEdit.AllowGrayed = true;
    FUseRecycleBinEdit.Grayed = true;
  }
}

void TOpDeleteDialogModel::UseRecycleBinClick()
{
  if (!FUseRecycleBinEdit.Enabled || !FUseRecycleBinEdit.Visible) return;
  FUseRecycleBinEdit.Checked = FUseRecycleBinEdit.Grayed || !FUseRecycleBinEdit.Checked;
  FUseRecycleBinEdit.Grayed = false;
  FUseRecycleBinEdit.AllowGrayed = false;
}

void TOpDeleteDialogModel::InitControls()
{
  if (DeletePrefBool(TDvPrefs::ipOpConfirmDeleteNoSides, false)) return;
  TOpBaseDialogModel::InitControls();
}

bool TOpDeleteDialogModel::GetIsConfirmationNeeded()
{
  return DeletePrefBool(TDvPrefs::ipOpConfirmDelete, true);
}

void TOpDeleteDialogModel::RunOperation()
{
  // A grayed box is the caller's wish, not the user's, and must not overwrite the remembered
  // setting.
  if (!FUseRecycleBinEdit.Grayed && StateManager) {
    TOpDeleteState& state = GetInstance<TOpDeleteState>(*StateManager);
    state.SetUseRecycleBin(FUseRecycleBinEdit.Checked);
    state.Save();
  }
  // Has to precede the base call, which starts the operation. Checked and grayed together give
  // false.
  DeleteOp().SetUseRecycleBin(FUseRecycleBinEdit.Checked && !FUseRecycleBinEdit.Grayed);
  TOpBaseDialogModel::RunOperation();
}
