/*
 * Makes the jobs that move items from one side to the other, or exchange files of the same name.
 * An item is moved by a single job where possible; otherwise a folder is recreated on the target,
 * its children are moved one by one, and the emptied source is removed last. An exchange is one
 * swap for local files on the same file system, and otherwise a job that secures both contents
 * before overwriting either. Entries are read again before jobs are made, and cancelling is tested
 * after the steps that may bring it about. The dialog models decide which sides are ticked and
 * whether to ask.
 */
#include "OpMove.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "VfsCopyJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The preference OpConfirmMove (on without preferences).
bool ConfirmMovePref() { return !PrefsManager || GetDvPrefs().Bools(TDvPrefs::ipOpConfirmMove); }

// Swaps two local files of one file system in one step; both entries are
// read again from the disk afterwards.
class TOpExchangeFilesJob : public TVfsEntryWriteJob {
public:
  TOpExchangeFilesJob(TJobContext* AContext, IVfsEntry* ALeft, IVfsEntry* ARight)
      : TVfsEntryWriteJob(AContext, ALeft, SOpUnableToExchange, SOpExchanged),
        FRight(static_cast<IVfsEntryEx*>(ARight))
  {
  }

protected:
  // Works on local specs and needs no connection. Whoever makes the job must have checked that
  // both entries are local and share a file system.
  void DoExecute(TJobConnection* /*AConnection*/) override
  {
    // The raise reads the last system error, so no other call may come between it and the failed
    // swap.
    if (!VtExchangeAt(AT_FDCWD, FEntry->LocalSpec(), AT_FDCWD, FRight->LocalSpec())) RaiseLastOSError();
    // After the swap each name holds the other file's content, so what both entries knew about
    // size and time is out of date.
    UpdateLocalEntryAttributes(this, FEntry.get(), {ueoForceChanged});
    UpdateLocalEntryAttributes(this, FRight.get(), {ueoForceChanged});
  }

private:
  IVfsEntryExRef FRight;
};

// A private copy of a local file, a sibling temporary beside Beside; the
// result is its name. The copy goes with the job.
class TOpPrivateCopyJob : public TThreadJob {
public:
  TOpPrivateCopyJob(TJobContext* AContext, std::string ASource, std::string ABeside)
      : TThreadJob(AContext), FSource(std::move(ASource)), FBeside(std::move(ABeside))
  {
    SetInfoString(FSource);
  }
  ~TOpPrivateCopyJob() override
  {
    // The result is ignored because the file may be gone already: TOpMoveBothJob unlinks the same
    // name when it completes.
    if (!FCopy.empty()) ::unlink(FCopy.c_str());
  }

protected:
  void Execute() override
  {
    // The name is stored before copying, so a copy that fails halfway is still removed by the
    // destructor.
    FCopy = VtGetSiblingTempFilename(FBeside);
    VtCopyFile(FSource, FCopy, {}, {});
    SetResult(FCopy);
  }

private:
  std::string FSource, FBeside, FCopy;
};

}  // namespace

// ---------------------------------------------------------------------------
// TOpMoveToSide

TJob* TOpMoveToSide::CreateMoveJob(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered)
{
  // The flag is dropped here. A null result does not mean that no job was made: a folder with a
  // filtered child gets moves for its other children but no job of its own.
  bool allMoved = true;
  return CreateMoveJobEx(Node, SourceSide, TargetSide, IncludeFiltered, allMoved);
}

// Returns the job after which the item is gone from the source side, or null. AllMoved is shared
// by the whole recursion and is only ever cleared; each null return leaves it false, which keeps
// the folders above from being removed.
TJob* TOpMoveToSide::CreateMoveJobEx(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered,
                                     bool& AllMoved)
{
  const bool atFlatRoot = Tree().GetFlattened() && TVtMapTree::Parent(Node) == Tree().Root();
  const IVfsEntryRef source = GetFreshEntry(Node, SourceSide);
  if (!source || GetCancelled()) {
    AllMoved = false;
    return nullptr;
  }
  IVfsEntryRef target = GetFreshEntry(Node, TargetSide);
  // In a flattened tree a row at the top can lack a target although the move would land on an
  // existing item shown elsewhere. That item is looked up, so that overwriting it is confirmed
  // too.
  const bool unaligned = !target && atFlatRoot;
  if (unaligned && !GetCancelled()) target = GetFreshFlattenEntry(Node, SourceSide, TargetSide);
  // Confirming can itself end in a cancel, hence the second test.
  if (GetCancelled() || (target && (!ConfirmOverwrite(source.get(), target.get(), unaligned) || GetCancelled()))) {
    AllMoved = false;
    return nullptr;
  }
  // Moving such a folder in one piece would take its filtered children along.
  const bool hidden = !IncludeFiltered && source->IsDir() && HasFilteredChildren(Node, TDirSides{SourceSide});
  bool whole = !source->IsDir();
  // A folder goes in one piece only if the target has none to combine it with, nothing filtered is
  // inside, and both sides are on the same resource. As the target folder may not exist yet, the
  // nearest ancestor that does stands in for it: for A/B/C with only A on the target, that is A.
  if (!whole && !target && !hidden) {
    IVfsEntry* nearest = nullptr;
    for (PVtNode up = TVtMapTree::Parent(Node); up && !nearest; up = TVtMapTree::Parent(up))
      nearest = Tree().GetEntry(up, TargetSide);
    whole = nearest && source->Resource()->IsSameResource(source.get(), nearest);
  }

  TVfsMakeDirJob* makeDir = nullptr;
  IVfsEntryRef folder;
  std::shared_ptr<TVfsEntryPlaceholder> placeholder;
  if (whole) {
    if (atFlatRoot) {
      // A flattened row's parent is the tree root and says nothing about the real folder, so the
      // target's own parent is used, or the side's root folder when there is no target.
      folder = target ? target->Parent() : IVfsEntryRef(Tree().GetEntry(Tree().Root(), TargetSide));
    } else if (!CreateDesFolder(TVtMapTree::Parent(Node), SourceSide, TargetSide, makeDir, folder, placeholder)) {
      AllMoved = false;
      return nullptr;
    }
    if (GetCancelled() || (!folder && !placeholder)) {
      AllMoved = false;
      return nullptr;
    }
    // The item keeps its name; a same-named target is replaced.
    TJob* job = nullptr;
    // The placeholder stands for a folder that makeDir has yet to create, so this move has to wait
    // for that job.
    if (placeholder) {
      job = GetContext()->MakeJob<TVfsMoveToJob>(source.get(), placeholder, std::string(), TVfsCopyToOptions());
      job->AddDependency(makeDir, jdtPendingStrong);
    } else {
      job = GetContext()->MakeJob<TVfsMoveToJob>(source.get(), folder.get(), std::string(), TVfsCopyToOptions());
    }
    job->SetCounted(true);
    JobCreated(Node, job);
    // Folders need no backup here, since one moved whole has no target.
    if (!source->IsDir()) {
      // The move keeps the source's name. A target aligned under another name is not replaced and
      // so gets no backup.
      if (target && VtSameFilename(target->Name(), source->Name())) CreateBackupJob(job, target.get());
      // The source goes when the move is done: it must be what was listed.
      CreateBackupJob(job, source.get(), false);
    }
    return job;
  }

  // Piecewise: the folder on the target, its contents one by one, then the
  // emptied source folder.
  if (!CreateDesFolder(Node, SourceSide, TargetSide, makeDir, folder, placeholder) || GetCancelled()) {
    AllMoved = false;
    return nullptr;
  }
  std::vector<TJob*> moves;
  ForEachChildRow(Node, [&](PVtNode Child) {
    // A child found on the target alone does not hold up the removal, so AllMoved stays as it is.
    if (!Tree().GetEntry(Child, SourceSide)) return;
    if (!IncludeFiltered && Tree().IsCompletelyDisplayFiltered(Child)) {
      AllMoved = false;
      return;
    }
    if (TJob* job = CreateMoveJobEx(Child, SourceSide, TargetSide, IncludeFiltered, AllMoved)) moves.push_back(job);
  });
  if (GetCancelled()) AllMoved = false;
  // If the flag is still true, every child present on the source side has put its job into moves.
  // Otherwise the folder stays, while the moves already made still go ahead.
  if (!AllMoved) return nullptr;
  TJob* remove = GetContext()->MakeJob<TVfsRemoveDirJob>(source.get(), false);
  // A subfolder's job is either its move or its own removal, so folders are removed from the
  // innermost outwards. An empty folder waits for nothing.
  for (TJob* move : moves) remove->AddDependency(move, jdtStrong);
  return remove;
}

// ---------------------------------------------------------------------------
// TOpMove

TOpMove::TOpMove(TComponent* AOwner, TDirSession& ASession)
    : TOpMoveToSide(AOwner, ASession, selSingleSource, {ooAffectsFolderContents, ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpMoveProgress);
  SummaryFailed = VtLoadResString(SOpMoveFailed);
  SummarySucceeded = VtLoadResString(SOpMoveSucceeded);
}

void TOpMove::ClearReadOnlySelections(PVtNode Node, TDirSides& Sides)
{
  // A move writes both sides: it takes from a source that must not be
  // read-only, and puts on a target that must not be either.
  TOpMoveToSide::ClearReadOnlySelections(Node, Sides);
  for (TDirSide side : {dsLeft, dsRight})
    if (Session().GetAnyNoEdit(side)) Sides.Exclude(side);
}

bool TOpMove::CreateJobs()
{
  // The direction is fixed once, before the base walks the rows, because the overload for a single
  // row reads these fields. If both sides are permitted, left is the source.
  const bool leftToRight = PermittedSides().Contains(dsLeft);
  FSourceSide = leftToRight ? dsLeft : dsRight;
  FTargetSide = leftToRight ? dsRight : dsLeft;
  FImageIndex = leftToRight ? 100 : 101;
  return TOpMoveToSide::CreateJobs();
}

void TOpMove::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  if (Sides.Contains(FSourceSide)) CreateMoveJob(Node, FSourceSide, FTargetSide, IncludeFiltered);
}

// ---------------------------------------------------------------------------
// TOpMoveBoth

TOpMoveBoth::TOpMoveBoth(TComponent* AOwner, TDirSession& ASession)
    : TOpMoveToSide(AOwner, ASession, selCustom, {ooAffectsFolderContents, ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpExchangeProgress);
  SummaryFailed = VtLoadResString(SOpExchangeFailed);
  SummarySucceeded = VtLoadResString(SOpExchangeSucceeded);
}

void TOpMoveBoth::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  const IVfsEntryRef left = GetFreshEntry(Node, dsLeft);
  const IVfsEntryRef right = GetFreshEntry(Node, dsRight);
  if (GetCancelled()) return;
  if (!left && !right) {
    JobSkipped();
    return;
  }
  // Without a pair of equal names there is nothing to swap, so each item is moved under its own
  // name: a.txt on the left and b.txt on the right end up as b.txt left and a.txt right. The
  // second move is dropped if the first was cancelled.
  if (!left || !right || !VtSameFilename(left->Name(), right->Name())) {
    if (left && Sides.Contains(dsLeft)) CreateMoveJob(Node, dsLeft, dsRight, IncludeFiltered);
    if (right && Sides.Contains(dsRight) && !GetCancelled()) CreateMoveJob(Node, dsRight, dsLeft, IncludeFiltered);
    return;
  }
  // Two folders of the same name are not exchanged as such, and a row without a permitted side is
  // left alone.
  if (left->IsDir() || right->IsDir() || Sides.Empty()) {
    JobSkipped();
    return;
  }
  TJob* job = nullptr;
  // The swap in one step works only within one file system; any other pair goes through copies.
  if (left->IsLocal() && right->IsLocal() && left->HostResource()->IsSameResource(left.get(), right.get()))
    job = GetContext()->MakeJob<TOpExchangeFilesJob>(left.get(), right.get());
  else
    job = GetContext()->MakeJob<TOpMoveBothJob>(left.get(), right.get());
  job->SetCounted(true);
  JobCreated(Node, job);
  // Both are replaced: each must still be what was listed.
  CreateBackupJob(job, left.get(), false);
  CreateBackupJob(job, right.get(), false);
}

// ---------------------------------------------------------------------------
// TOpMoveBothJob

TOpMoveBothJob::TOpMoveBothJob(TJobContext* AContext, IVfsEntry* ALeft, IVfsEntry* ARight)
    : TJob(AContext), FLeft(ALeft), FRight(ARight), FLeftTime(ALeft->LastModified()),
      FRightTime(ARight->LastModified())
{
  SetInfoString(ALeft->Name());
}

TOpMoveBothJob::~TOpMoveBothJob() = default;

// First stage: gets a readable copy of each side. The writes are made in DoDependencyComplete once
// both copies are there.
void TOpMoveBothJob::Init()
{
  TJob::Init();
  FLeftCopy = VfsManager()->GetReadFile(Context(), FLeft.get());
  // A local Right is its own copy, but it is overwritten before the copy is
  // read when Left is local too.
  FRightCopyPrivate = FLeft->IsLocal() && FRight->IsLocal();
  // The private copy is made beside Left, where its content will be written.
  FRightCopy = FRightCopyPrivate
                   ? Context()->MakeJob<TOpPrivateCopyJob>(FRight->LocalSpec(), FLeft->LocalSpec())
                   : VfsManager()->GetReadFile(Context(), FRight.get());
  for (TJob* copy : {FLeftCopy, FRightCopy}) {
    // The dependency is added before the copy runs, so its completion cannot be missed.
    AddDependency(copy, jdtStrong);
    copy->Run();
  }
}

void TOpMoveBothJob::DoDependencyComplete(TJob* ADependency)
{
  TJob::DoDependencyComplete(ADependency);
  // Runs for each finished dependency, but goes on only when nothing is left to wait for. The jobs
  // made below are dependencies as well and come back through here, so FPutsMade keeps them from
  // being made twice.
  if (FPutsMade || !IsRunnable() || ADependency->Status() != jsSuccess) return;
  FPutsMade = true;
  const IVfsEntryRef leftDir = FLeft->Parent();
  const IVfsEntryRef rightDir = FRight->Parent();
  TJobContext* context = Context();
  auto* put1 = context->MakeJob<TVfsPutFileJob>(FLeftCopy->GetResult().String, rightDir.get(), FRight->Name(),
                                                FLeft.get());
  AddDependency(put1, jdtStrong);
  // The time was saved in the constructor, as Left may be overwritten by now. It is set after the
  // put, because writing the file gives it a new time.
  auto* time1 = context->MakeJob<TVfsSetLastModifiedJob>(FRight.get(), FLeftTime);
  AddDependency(time1, jdtWeak);
  time1->AddDependency(put1, jdtStrong);
  time1->Run();
  // The mirror image: Right's content goes into Left's folder under Left's name.
  auto* put2 = context->MakeJob<TVfsPutFileJob>(FRightCopy->GetResult().String, leftDir.get(), FLeft->Name(),
                                                FRight.get());
  AddDependency(put2, jdtStrong);
  auto* time2 = context->MakeJob<TVfsSetLastModifiedJob>(FLeft.get(), FRightTime);
  AddDependency(time2, jdtWeak);
  time2->AddDependency(put2, jdtStrong);
  time2->Run();
  // The local side is written last: its file is the other side's source.
  if (FLeft->IsLocal())
    put2->AddDependency(put1, jdtStrong);
  else if (FRight->IsLocal())
    put1->AddDependency(put2, jdtStrong);
  // The puts start once their order is fixed. With only Left local, put2 overwrites Left and so
  // waits until put1 has read it; with only Right local it is the reverse. With both local, put1
  // goes first and put2 reads the private copy. With neither local, both read fetched copies and
  // need no order.
  put1->Run();
  put2->Run();
}

void TOpMoveBothJob::DoCompleted()
{
  // Guards against a second call, which would release the read files twice.
  if (!FReleased) {
    FReleased = true;
    // Only a copy that succeeded is released; the pointer is still null if Init never ran.
    if (FLeftCopy && FLeftCopy->Status() == jsSuccess) VfsManager()->ReleaseReadFile(FLeft.get());
    if (FRightCopy && FRightCopy->Status() == jsSuccess) {
      if (FRightCopyPrivate)
        ::unlink(FRightCopy->GetResult().String.c_str());
      else
        VfsManager()->ReleaseReadFile(FRight.get());
    }
  }
  TJob::DoCompleted();
}

// ---------------------------------------------------------------------------
// Dialog models

TOpMoveDialogModel::TOpMoveDialogModel(TComponent* AOwner, TDirSession& ASession, TOpMoveDirection ADirection)
    : TOpBaseDialogModel(std::make_unique<TOpMove>(AOwner, ASession)), FDirection(ADirection)
{
  // Without a given direction the dialog has to ask for one, so the box to suppress it is not
  // offered.
  SetDontShowAgain(TDvPrefs::ipOpConfirmMove, ADirection != omUnknown);
}

void TOpMoveDialogModel::InitControls()
{
  if (FDirection == omUnknown && !ConfirmMovePref()) {
    const bool left = ItemCount(dsLeft) > 0, right = ItemCount(dsRight) > 0;
    // With confirmation off, 3 items on the left and none on the right settle the direction as
    // left to right. With items on both sides, or on neither, it stays unknown and the dialog is
    // still needed.
    if (left != right) FDirection = left ? omLeftToRight : omRightToLeft;
  }
  if (FDirection != omUnknown) {
    const TDirSide checked = FDirection == omLeftToRight ? dsLeft : dsRight;
    // Exactly one side is ticked, the source, before the base sets up its controls.
    for (TDirSide side : {dsLeft, dsRight}) SideEditRef(side).Checked = side == checked;
  }
  TOpBaseDialogModel::InitControls();
}

bool TOpMoveDialogModel::GetIsConfirmationNeeded()
{
  // Turning off the preference does not skip the dialog while the direction is open. InitControls
  // may have settled it by then.
  return FDirection == omUnknown || ConfirmMovePref();
}

TOpMoveBothDialogModel::TOpMoveBothDialogModel(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialogModel(std::make_unique<TOpMoveBoth>(AOwner, ASession))
{
  SetDontShowAgain(TDvPrefs::ipOpConfirmMove, true);
}

void TOpMoveBothDialogModel::InitControls()
{
  // An exchange takes from both sides, so each side that has items is ticked.
  for (TDirSide side : {dsLeft, dsRight})
    if (ItemCount(side) > 0) SideEditRef(side).Checked = true;
  TOpBaseDialogModel::InitControls();
}

bool TOpMoveBothDialogModel::GetIsConfirmationNeeded() { return ConfirmMovePref(); }
