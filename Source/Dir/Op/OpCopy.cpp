/*
 * Builds the jobs that copy tree rows to another side or to the output side, and models the
 * dialogs that start them. For each row the entries are read afresh, overwriting is confirmed,
 * missing target folders get jobs of their own, and then the copy job is made. Dependencies set
 * the order: a copy waits for the folder it goes into, and for the job that checks or backs up the
 * target it replaces. A folder that does not exist yet is represented by a placeholder. The output
 * operations also remember which row each job belongs to, so that the tree can be told when a row
 * has been merged.
 */
#include "OpCopy.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvFileSessionHelpers.h"
#include "VfsCopyJobs.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// TOpReplaceGuardJob

TOpReplaceGuardJob::TOpReplaceGuardJob(TJobContext* AContext, IVfsEntry* ATarget, std::string ABackupPath,
                                       bool ACheckFolderTime, bool ACopyBackup)
    : TThreadJob(AContext), FPath(ATarget->LocalSpec()), FName(ATarget->Name()), FIsLink(ATarget->IsLink()),
      FIsFile(ATarget->IsFile()), FIsDir(ATarget->IsDir()), FCheckFolderTime(ACheckFolderTime),
      FSize(ATarget->Size()), FInode(ATarget->Inode()), FTime(ATarget->LastModified()),
      FBackupPath(std::move(ABackupPath)), FCopyBackup(ACopyBackup)
{
  // The initialisers copy the target's path, type, size, inode and time as they were listed, and
  // Execute compares the disk with these copies.
  SetInfoString(FPath);
}

// Throws if the file on disk is no longer the one that was listed, and makes the backup only after
// that check, so a changed file does not replace an earlier backup.
void TOpReplaceGuardJob::Execute()
{
  struct stat st {};
  // Looks at a link itself, not at what it leads to.
  const bool exists = VtGetLStat(FPath, st);
  // A negative inode means none was listed, and the test is passed over.
  const bool sameInode = FInode < 0 || static_cast<std::int64_t>(st.st_ino) == FInode;
  // Times are in days, so the difference is multiplied by 86400 to get seconds, and less than a
  // millisecond counts as equal: 0.00000001 day is 0.000864 s and passes, 0.00000002 day is
  // 0.001728 s and does not.
  const bool sameTime = std::abs(VtGetFileTime(FPath) - FTime) * 86400.0 < 0.001;
  bool same = false;
  // Each type has its own test. A folder's time counts only when asked for and its size never; a
  // file must agree in size, unless that was unknown, and in inode and time.
  if (!exists)
    same = false;
  else if (FIsLink)  // a link is listed with what it leads to: it must still be a link
    same = S_ISLNK(st.st_mode);
  else if (FIsDir)
    same = S_ISDIR(st.st_mode) && sameInode && (!FCheckFolderTime || sameTime);
  else
    same = S_ISREG(st.st_mode) == FIsFile && (FSize < 0 || st.st_size == FSize) && sameInode && sameTime;
  if (!same) throw EVtException(Format(VtLoadResString(SOpChangedSinceCompared), {FName}));
  if (!FBackupPath.empty()) MakeBackup();
}

void TOpReplaceGuardJob::MakeBackup()
{
  // The backup may go to a folder path that has not been created yet.
  if (!VtForceDirs(VtExtractFileDir(FBackupPath))) RaiseLastOSError();
  // The temporary's name is reserved by an empty file, which the link
  // takes the place of.
  const std::string temp = VtGetSiblingTempFilename(FBackupPath);
  // Runs on every way out, exceptions included. After a successful rename the name is normally
  // gone already and the unlink finds nothing.
  const auto removeTemp = VtOnScopeExit([&] { ::unlink(temp.c_str()); });
  ::unlink(temp.c_str());
  // A hard link copies no data but shares it with the original, so it keeps the old contents only
  // if the write that follows puts a new file in place. A caller that cannot count on this asks
  // for a real copy. A link that fails, for instance across file systems, ends in a copy too.
  if (!FCopyBackup && ::link(FPath.c_str(), temp.c_str()) == 0) {
    // link() cannot replace an existing name but a rename can, in one step. If the old backup is
    // already a link to the same file, rename does nothing and leaves the temporary, which the
    // scope guard then removes.
    if (!VtRenameFile(temp, FBackupPath)) RaiseLastOSError();
  } else {
    VtCopyFile(FPath, FBackupPath, {}, {});
  }
}

namespace {

// The local base folder of the tree that holds Path ("" when none).
std::string LocalBaseFolderOf(TDirTree& Tree, bool MultiBase, const std::string& Path)
{
  // With several bases the root's children are base folders as well, so they are searched after
  // the root.
  std::vector<PVtNode> bases{Tree.Root()};
  for (int i = 0; MultiBase && i < TVtMapTree::ChildCount(Tree.Root()); ++i)
    bases.push_back(TVtMapTree::Child(Tree.Root(), i));
  // The first base that fits wins. The trailing delimiter makes the match stop at a folder name:
  // "/data/a/" holds "/data/a/x.txt" but not "/data/ab/x.txt".
  for (PVtNode node : bases)
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (IVfsEntry* entry = Tree.Supports(side) ? Tree.GetEntry(node, side) : nullptr; entry && entry->IsLocal())
        if (const std::string base = VtIncludeTrailingPathDelimiter(entry->LocalSpec()); Path.starts_with(base))
          return base;
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// TOpCopyBase

TOpCopyBase::TOpCopyBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions)
    : TOpBase(AOwner, ASession, AStyle, AOptions)
{
  ProgressPrompt = VtLoadResString(SOpCopyProgress);
  SummaryFailed = VtLoadResString(SOpCopyFailed);
  SummarySucceeded = VtLoadResString(SOpCopySucceeded);
}

bool TOpCopyBase::CreateJobs()
{
  bool result = TOpBase::CreateJobs();
  // ConfirmOverwrite fills the list during the base's walk, so the check-out can only come after
  // it, for all the files in one request. Its result becomes the result of the job creation.
  if (result && FCheckOutList.Count() > 0) result = Vcs()->CheckOut(Owner(), FCheckOutList, true);
  // Emptied after a cancelled walk as well, so that the next run does not check out files left
  // from this one.
  FCheckOutList.Clear();
  return result;
}

// Asks up to three questions, each with its own yes-to-all and no-to-all, and the first refusal
// ends it with false. An answer for all newer files therefore does not cover the read-only ones.
bool TOpCopyBase::ConfirmOverwrite(IVfsEntry* Source, IVfsEntry* Target, bool Unaligned)
{
  if (Unaligned && !ShowConfirmation(VtLoadResString(SOpNotAligned), Target, FUnalignedYesToAll, FUnalignedNoToAll))
    return false;
  // A result below zero means the source is older than the target. Folders are not asked about.
  if (OpPrefBool(TDvPrefs::ipOpConfirmOverwriteNewer, true) && Target->IsFile() &&
      Tree().CompareTimestamps(Source, Target) < 0 &&
      !ShowReplaceConfirmation(VtLoadResString(SOpNewerFile), Source, Target, FNewerYesToAll, FNewerNoToAll))
    return false;
  if (OpPrefBool(TDvPrefs::ipOpConfirmOverwriteReadOnly, true) && Target->IsReadOnly() &&
      !ShowConfirmation(VtLoadResString(SOpReadOnlyFile), Target, FReadOnlyYesToAll, FReadOnlyNoToAll))
    return false;
  // Outside the preference test on purpose of effect: a controlled file that is not checked out
  // goes on the list even when the read-only question is switched off.
  if (Target->IsReadOnly()) {
    const TVcsStatus status = Target->VcsStatus();
    if (status.Contains(vcsControlled) && !status.Contains(vcsCheckedOut)) FCheckOutList.Add(Target);
  }
  return true;
}

// Used for files and folders alike; the option that depends on a file's name is added in
// GetFileCopyOptions.
TVfsCopyToOptions TOpCopyBase::GetCopyOptions() const
{
  const TDirRules& rules = Session().GetRules();
  TVfsCopyToOptions options;
  if (rules.CopyACLs()) options.Include(ctoCopyACLs);
  if (rules.CopyCreationDates()) options.Include(ctoCopyCreationDate);
  if (rules.UseCaseSensitiveComparison()) options.Include(ctoCopyNameCase);
  if (rules.UseContentComparison()) options.Include(ctoDontBypassCache);
  if (rules.KeepShortNames()) options.Include(ctoKeepShortName);
  if (rules.TouchLocalOnUpload()) options.Include(ctoTouchLocalOnUpload);
  return options;
}

TVfsCopyToOptions TOpCopyBase::GetFileCopyOptions(const std::string& SourceName, const std::string& TargetName)
{
  TVfsCopyToOptions options = GetCopyOptions();
  // Either name may match, since the target can be called differently from the source.
  if (FLockedFileMasks.Matches(SourceName) || FLockedFileMasks.Matches(TargetName))
    options.Include(ctoDetectFileLocks);
  return options;
}

// Makes the job that must come before a write over Target. A local target gets a guard job even
// when no backup is wanted, because the guard also checks that the file is unchanged. A target
// that is not local gets a plain copy job, and only when there is a backup to make.
void TOpCopyBase::CreateBackupJob(TJob* WriteJob, IVfsEntry* Target, bool Backup, bool CopyBackup)
{
  // Nothing is replaced, so there is nothing to check or keep.
  if (!Target) return;
  // The caller, the preference and the operation must all agree before a backup is made.
  const bool backup = Backup && OpPrefBool(TDvPrefs::ipBackupOnCopy, false) && FileBackupAllowed();
  const TBackupKind kind = PrefsManager ? GetDvPrefs().BackupKind() : bkNameTildeExt;
  TJob* guard = nullptr;
  const bool toFolder = kind == bkCopyToDir && backup;
  // Read once and then kept, so every backup of this operation goes to the same folder.
  if (toFolder && FBackupFolder.empty()) FBackupFolder = GetDvPrefs().Strs(TDvPrefs::ipBackupDir);
  if (toFolder && !Target->IsLocal()) {
    // One job creates the backup folder for all the targets that need it, and each copy waits for
    // that job. The placeholder stands for the folder until it is there.
    if (!FBackupDirsJob) FBackupDirsJob = GetContext()->MakeJob<TVfsForceDirsJob>(FBackupFolder);
    guard = GetContext()->MakeJob<TVfsCopyToJob>(Target, FBackupDirsJob->GetPlaceholder(), std::string(),
                                                 TVfsCopyToOptions());
    guard->AddDependency(FBackupDirsJob, jdtStrong);
  } else if (Target->IsLocal()) {
    // In the backup folder a local target keeps its path below its base
    // folder, so namesakes in different folders keep their own backups.
    const std::string path = Target->LocalSpec();
    // Left empty when no backup is wanted; the guard job then only checks the target.
    std::string backupPath;
    if (toFolder)
      backupPath = BackupPathInDir(FBackupFolder, path, LocalBaseFolderOf(Tree(), Session().GetBaseCount() > 1, path));
    else if (backup)
      backupPath = VtExtractFilePath(path) + BackupNameOfEx(Target->Name(), kind);
    guard = GetContext()->MakeJob<TOpReplaceGuardJob>(Target, backupPath, true, CopyBackup);
  } else if (backup) {
    IVfsEntryRef parent = Target->Parent();
    // Without a backup folder the copy goes beside the target, under the backup name.
    guard = GetContext()->MakeJob<TVfsCopyToJob>(Target, parent.get(), BackupNameOfEx(Target->Name(), kind),
                                                 TVfsCopyToOptions());
  }
  // Puts the check and the backup ahead of the write that replaces the target.
  if (guard) WriteJob->AddDependency(guard, jdtStrong);
}

// ---------------------------------------------------------------------------
// TOpCopyToSide

void TOpCopyToSide::CreateCopyJob(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered)
{
  // A row with nothing on the source side is left out together with everything beneath it.
  if (!Tree().GetEntry(Node, SourceSide)) return;
  const bool atFlatRoot = Tree().GetFlattened() && TVtMapTree::Parent(Node) == Tree().Root();
  const IVfsEntryRef source = GetFreshEntry(Node, SourceSide);
  // Reading and asking can both end in a cancel, so it is tested after each such step, before more
  // jobs are made.
  if (!source || GetCancelled()) return;
  IVfsEntryRef target = GetFreshEntry(Node, TargetSide);
  if (GetCancelled()) return;
  const bool unaligned = !target && atFlatRoot;
  // In a flattened tree a row can look like an orphan while the target's base folder has a file of
  // that name. With "src/a.txt" on the left and "a.txt" in the right base folder, the copy would
  // land on the latter, so it is looked up and confirmed as not aligned.
  if (unaligned) target = GetFreshFlattenEntry(Node, SourceSide, TargetSide);
  // Refusing a folder skips its children as well.
  if (target && (!ConfirmOverwrite(source.get(), target.get(), unaligned) || GetCancelled())) return;
  // Noted after the confirmation, so a refused row does not affect the progress image.
  FSidesWritten.Include(TargetSide);
  if (!source->IsDir()) {
    TVfsMakeDirJob* makeDir = nullptr;
    IVfsEntryRef folder;
    std::shared_ptr<TVfsEntryPlaceholder> placeholder;
    // A flattened row goes into the folder of the target it replaces, or into the base folder.
    // Otherwise the target folder is the one belonging to the row's parent, created if needed.
    if (atFlatRoot) {
      folder = target ? target->Parent() : IVfsEntryRef(Tree().GetEntry(Tree().Root(), TargetSide));
    } else if (!CreateDesFolder(TVtMapTree::Parent(Node), SourceSide, TargetSide, makeDir, folder, placeholder)) {
      return;
    }
    // A missing base folder on the target side leaves neither a folder nor a placeholder, and the
    // row is dropped.
    if (GetCancelled() || (!folder && !placeholder)) return;
    // An existing target is written under its own name, which may differ from the source's, for
    // example in case.
    const std::string name = target ? target->Name() : source->Name();
    const TVfsCopyToOptions options = GetFileCopyOptions(source->Name(), name);
    TJob* job = nullptr;
    if (placeholder) {
      job = GetContext()->MakeJob<TVfsCopyToJob>(source.get(), placeholder, name, options);
      // The placeholder's folder exists only after its job has run, so the copy has to wait for
      // it.
      job->AddDependency(makeDir, jdtPendingStrong);
    } else {
      job = GetContext()->MakeJob<TVfsCopyToJob>(source.get(), folder.get(), name, options);
    }
    job->SetCounted(true);
    JobCreated(Node, job);
    CreateBackupJob(job, target.get());
    return;
  }
  TVfsMakeDirJob* makeDir = nullptr;
  IVfsEntryRef folder;
  std::shared_ptr<TVfsEntryPlaceholder> placeholder;
  // The folder is made before its children are looked at, so it is created even when it is empty
  // or all its children are filtered out.
  if (!CreateDesFolder(Node, SourceSide, TargetSide, makeDir, folder, placeholder) || GetCancelled()) return;
  ForEachChildRow(Node, [&](PVtNode Child) {
    if (IncludeFiltered || !Tree().IsCompletelyDisplayFiltered(Child))
      CreateCopyJob(Child, SourceSide, TargetSide, IncludeFiltered);
  });
}

// Finds or plans the target folder of a row. On true the caller has either Folder, which exists,
// or MakeDirJob and Placeholder for one that will; false means the operation was cancelled.
bool TOpCopyToSide::CreateDesFolder(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide,
                                    TVfsMakeDirJob*& MakeDirJob, IVfsEntryRef& Folder,
                                    std::shared_ptr<TVfsEntryPlaceholder>& Placeholder)
{
  MakeDirJob = nullptr;
  Placeholder = nullptr;
  Folder = IVfsEntryRef(Tree().GetEntry(Node, TargetSide));
  if (Folder) return true;
  // A base folder is never created here: the user is told and the whole operation is cancelled.
  // This also ends the recursion towards the root.
  if (Node == Tree().Root() || (Session().GetBaseCount() > 1 && TVtMapTree::Parent(Node) == Tree().Root())) {
    DvMessageDlg(Owner(), VtLoadResString(SOpBaseFolderMissing), dmtError, DvMsgDlgButton(dmbOK));
    SetCancelled(true);
    return false;
  }
  // A folder planned earlier in this run is used again, so ten files in one new folder share a
  // single job.
  for (const TCreatedFolder& created : FCreatedFolders)
    if (created.Node == Node && created.Side == TargetSide) {
      MakeDirJob = created.Job;
      Placeholder = created.Placeholder;
      return true;
    }
  TVfsMakeDirJob* parentJob = nullptr;
  IVfsEntryRef parentFolder;
  std::shared_ptr<TVfsEntryPlaceholder> parentPlaceholder;
  // Missing parents are planned first. With "a" present and "a/b/c" wanted, the call for "c" calls
  // for "b", which finds "a"; "b" is then made in a real folder and "c" in the placeholder of "b".
  if (!CreateDesFolder(TVtMapTree::Parent(Node), SourceSide, TargetSide, parentJob, parentFolder, parentPlaceholder) ||
      GetCancelled())
    return false;
  IVfsEntry* source = Tree().GetEntry(Node, SourceSide);
  const std::string name = source->Name();
  if (parentPlaceholder) {
    MakeDirJob = GetContext()->MakeJob<TVfsMakeDirJob>(parentPlaceholder, name, source, GetCopyOptions());
    // A folder inside a planned folder must wait until its parent has been made.
    MakeDirJob->AddDependency(parentJob, jdtPendingStrong);
    Placeholder = VfsManager()->GetPlaceholder(parentPlaceholder, name);
  } else {
    MakeDirJob = GetContext()->MakeJob<TVfsMakeDirJob>(parentFolder.get(), name, source, GetCopyOptions());
    Placeholder = VfsManager()->GetPlaceholder(static_cast<IVfsEntryEx*>(parentFolder.get()), name);
  }
  // Each new folder job is also lined up behind the one before it, whether or not the two are
  // related.
  if (!FCreatedFolders.empty()) MakeDirJob->AddDependency(FCreatedFolders.back().Job, jdtPendingWeak);
  FCreatedFolders.push_back({Node, TargetSide, Placeholder, MakeDirJob});
  JobCreated(Node, MakeDirJob);
  return true;
}

// Looks in the target's base folder for an entry with the source's name. It uses a context of its
// own and waits for the jobs there, so the caller is held up until the answer is known.
IVfsEntryRef TOpCopyToSide::GetFreshFlattenEntry(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide)
{
  IVfsEntryRef base(Tree().GetEntry(Tree().Root(), TargetSide));
  IVfsEntry* source = Tree().GetEntry(Node, SourceSide);
  if (!base || !source) return nullptr;
  const std::unique_ptr<TJobContext> context = Session().CreateOpContext(Owner());
  // Its jobs are finalised on the main thread before it goes.
  const auto finish = VtOnScopeExit([&] { context->WaitFor(); });
  // Runs one listing to its end and returns the entry of that name; a failed listing gives null,
  // just like a missing name.
  const auto find = [&](TJob* Job) -> IVfsEntryRef {
    context->Run();
    Job->WaitFor();
    IVfsEntryRef found;
    if (Job->Status() == jsSuccess)
      if (IVfsEnumEntriesExRef children = VfsEnumJobResult(Job)) children->Find(source->Name(), found, false);
    return found;
  };
  // A name missing from the first listing ends the search, and no refresh is made for it.
  if (!find(base->EnumChildren(context.get(), false))) return nullptr;
  // There may be nothing to freshen, in which case no job comes back.
  if (TJob* freshen = VfsManager()->Freshen(context.get(), base.get())) {
    context->Run();
    freshen->WaitFor();
  }
  // Listed again because the refresh may have replaced the entry or found it gone.
  return find(base->EnumChildren(context.get(), false));
}

std::int32_t TOpCopyToSide::GetProgressImageIndex() const
{
  // The base's own image goes first. After that a single written side has its own image, several
  // sides share 98, and -1 stands for nothing written yet.
  if (const std::int32_t index = TOpCopyBase::GetProgressImageIndex(); index >= 0) return index;
  if (FSidesWritten == TDirSides{dsLeft}) return 97;
  if (FSidesWritten == TDirSides{dsRight}) return 96;
  if (FSidesWritten == TDirSides{dsOutput}) return 99;
  return FSidesWritten.Empty() ? -1 : 98;
}

// ---------------------------------------------------------------------------
// TOpCopy

TOpCopy::TOpCopy(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyToSide(AOwner, ASession, selSingleSource, {ooAffectsFolderContents, ooSkipReadOnly})
{
}

bool TOpCopy::CreateJobs()
{
  // The direction must be settled before the base's walk, which calls the overload below for the
  // rows. Left to right is taken whenever the left side is permitted.
  const bool leftToRight = PermittedSides().Contains(dsLeft);
  FSourceSide = leftToRight ? dsLeft : dsRight;
  FTargetSide = leftToRight ? dsRight : dsLeft;
  return TOpCopyToSide::CreateJobs();
}

void TOpCopy::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  // A row selected only on the other side makes no job.
  if (Sides.Contains(FSourceSide)) CreateCopyJob(Node, FSourceSide, FTargetSide, IncludeFiltered);
}

// ---------------------------------------------------------------------------
// TOpCopyFileToSide

TOpCopyFileToSide::TOpCopyFileToSide(TComponent* AOwner, TDirSession& ASession, PVtNode ANode, TFileSide AFileSide)
    : TOpCopyToSide(AOwner, ASession, selNone, {}), FFileNode(ANode), FSourceSide(FileToDirSide[AFileSide])
{
  SetConfirmationMode(cmYesToAll);
}

// The single row was given at construction, so it is handled here directly and no selection is
// walked.
bool TOpCopyFileToSide::CreateJobs()
{
  PushPreflightNode(FFileNode);
  {
    // Takes the row off the preflight stack again even if making the job throws.
    const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
    // Filtered rows are included: the file was named explicitly, so the display filters do not
    // hold it back.
    CreateCopyJob(FFileNode, FSourceSide, FSourceSide == dsLeft ? dsRight : dsLeft, true);
  }
  return !GetCancelled();
}

// ---------------------------------------------------------------------------
// TOpCopyToOutput

TOpCopyToOutput::TOpCopyToOutput(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyToOutput(AOwner, ASession, selMultiSource, {ooAffectsFolderContents})
{
}

TOpCopyToOutput::TOpCopyToOutput(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle,
                                 TOpOptions AOptions)
    : TOpCopyToSide(AOwner, ASession, AStyle, AOptions)
{
}

// The handlers on the tree and on the jobs still in the table are bound to this object, so they
// are taken off before it goes.
TOpCopyToOutput::~TOpCopyToOutput()
{
  if (FWatching) Tree().OnNodeFreed.Remove(VtMethod<&TOpCopyToOutput::NodeFreed>(this));
  for (const auto& [job, node] : FJobNodes) job->OnCompleted = {};
}

void TOpCopyToOutput::WatchNodes()
{
  // Safe to call for every run; the handler is added once.
  if (FWatching) return;
  Tree().OnNodeFreed.Add(VtMethod<&TOpCopyToOutput::NodeFreed>(this));
  FWatching = true;
}

bool TOpCopyToOutput::CreateJobs()
{
  // Comes before the first job, so that no row can be freed unnoticed while it is in the tables.
  WatchNodes();
  return TOpCopyToSide::CreateJobs();
}

void TOpCopyToOutput::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  // The output takes one version of a row, the first side found in this order: with left and
  // center selected, left is copied.
  for (TDirSide side : {dsLeft, dsRight, dsCenter})
    if (Sides.Contains(side)) {
      CreateCopyJob(Node, side, dsOutput, IncludeFiltered);
      return;
    }
}

void TOpCopyToOutput::JobCreated(PVtNode Node, TJob* Job)
{
  TOpCopyToSide::JobCreated(Node, Job);
  // Two tables, one for each direction: JobCompleted starts from the job, NodeFreed from the row.
  FJobNodes[Job] = Node;
  FNodeJobs[Node] = Job;
  Job->OnCompleted = VtMethod<&TOpCopyToOutput::JobCompleted>(this);
}

void TOpCopyToOutput::SelectionAcquired()
{
  // A row selected on both left and right would have two versions for one output, so the style
  // changes to a single source, and one such row is enough. This happens before the base handles
  // the selection.
  if (SelectionStyle() == selMultiSource)
    for (int i = 0; i < SelectionListCount(); ++i) {
      const TDirSides sides = SelectionList(i).Sides;
      if (sides.Contains(dsLeft) && sides.Contains(dsRight)) {
        SetSelectionStyle(selSingleSource);
        break;
      }
    }
  TOpCopyToSide::SelectionAcquired();
}

void TOpCopyToOutput::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  // The job itself goes on; it only loses its link to the row, so JobCompleted will not hand a
  // freed row to the tree.
  if (const auto it = FNodeJobs.find(Node); it != FNodeJobs.end()) {
    FJobNodes.erase(it->second);
    FNodeJobs.erase(it);
  }
}

void TOpCopyToOutput::JobCompleted(void* /*Sender*/, TJob* Job)
{
  const auto it = FJobNodes.find(Job);
  // The row was freed while its job ran.
  if (it == FJobNodes.end()) return;
  const PVtNode node = it->second;
  FJobNodes.erase(it);
  // The row may have been given a newer job in the meantime, and that entry has to stay.
  if (const auto back = FNodeJobs.find(node); back != FNodeJobs.end() && back->second == Job) FNodeJobs.erase(back);
  // Only a successful job marks its row as merged; after a failure or a cancel the row is left as
  // it was.
  if (Job->Status() == jsSuccess) Tree().NodeMerged(node);
}

// ---------------------------------------------------------------------------
// TOpCopyFileToOutput

TOpCopyFileToOutput::TOpCopyFileToOutput(TComponent* AOwner, TDirSession& ASession, PVtNode ANode,
                                         TFileSide AFileSide)
    : TOpCopyToOutput(AOwner, ASession, selNone, {}), FFileNode(ANode), FSourceSide(FileToDirSide[AFileSide])
{
  SetConfirmationMode(cmYesToAll);
}

bool TOpCopyFileToOutput::CreateJobs()
{
  // The base's CreateJobs, which would do this, is not called here.
  WatchNodes();
  PushPreflightNode(FFileNode);
  {
    const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
    CreateCopyJob(FFileNode, FSourceSide, dsOutput, true);
  }
  return !GetCancelled();
}

// ---------------------------------------------------------------------------
// The dialogs

TOpCopyDialogModel::TOpCopyDialogModel(TDirSession& ASession, TOpCopyDirection ADirection, TComponent* AOwner)
    : TOpCopyDialogModel(std::make_unique<TOpCopy>(AOwner, ASession), ADirection)
{
}

TOpCopyDialogModel::TOpCopyDialogModel(std::unique_ptr<TOpBase> AOp, TOpCopyDirection ADirection)
    : TOpBaseDialogModel(std::move(AOp)), FDirection(ADirection)
{
  // With an unknown direction the user has to pick a side, so the dialog cannot be switched off.
  SetDontShowAgain(TDvPrefs::ipOpConfirmCopy, ADirection != ocUnknown);
}

void TOpCopyDialogModel::CheckInitialSides()
{
  // When the direction is unknown, a side is checked only if it alone has items. With items on
  // both sides neither is checked and the choice is left to the user.
  const bool left = ItemCount(dsLeft) > 0, right = ItemCount(dsRight) > 0;
  if (FDirection == ocLeftToRight || (FDirection == ocUnknown && left && !right))
    SideEditRef(dsLeft).Checked = true;
  else if (FDirection == ocRightToLeft || (FDirection == ocUnknown && right && !left))
    SideEditRef(dsRight).Checked = true;
}

void TOpCopyDialogModel::InitControls()
{
  // Comes first, so the base sets up its controls with the sides already chosen.
  CheckInitialSides();
  TOpBaseDialogModel::InitControls();
}

bool TOpCopyDialogModel::GetIsConfirmationNeeded()
{
  // The preference counts only when the direction is known.
  return FDirection == ocUnknown || OpPrefBool(TDvPrefs::ipOpConfirmCopy, true);
}

TOpCopyToOutputDialogModel::TOpCopyToOutputDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpCopyDialogModel(std::make_unique<TOpCopyToOutput>(AOwner, ASession), ocUnknown)
{
  AddCenterSide();
  SetDontShowAgain(TDvPrefs::ipOpConfirmCopy, true);
}

void TOpCopyToOutputDialogModel::InitControls()
{
  CheckInitialSides();
  // Center is checked beside the others when several sources are allowed, but for a single source
  // only when neither left nor right was chosen.
  if (ItemCount(dsCenter) > 0 &&
      (Op().SelectionStyle() == selMultiSource || (!SideEdit(dsLeft).Checked && !SideEdit(dsRight).Checked)))
    SideEditRef(dsCenter).Checked = true;
  TOpBaseDialogModel::InitControls();
}

void TOpCopyToOutputDialogModel::EnableControls()
{
  TOpCopyDialogModel::EnableControls();
  const TOpSelectionStyle style = Op().SelectionStyle();
  // In the styles that go by side, OK needs at least one side checked; the other three do not
  // depend on the side boxes.
  if (style != selCustom && style != selAll && style != selNone) SetOkEnabled(AnySideChecked());
}

void TOpCopyToOutputDialogModel::SelectionChanged()
{
  TOpCopyDialogModel::SelectionChanged();
  // The constructor had to set this option before the selection style was known. The first
  // selection corrects it, and later changes leave it alone.
  if (FSelectionSeen) return;
  FSelectionSeen = true;
  SetDontShowAgain(TDvPrefs::ipOpConfirmCopy, Op().SelectionStyle() == selMultiSource);
}

bool TOpCopyToOutputDialogModel::GetIsConfirmationNeeded()
{
  // A single source means choosing between sides, so that dialog appears whatever the preference
  // says. This matches SelectionChanged, which offers "Don't show again" for several sources only.
  return Op().SelectionStyle() == selSingleSource || OpPrefBool(TDvPrefs::ipOpConfirmCopy, true);
}
