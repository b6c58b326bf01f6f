/*
 * Plans the jobs that copy or move the selected rows into a freely chosen destination folder, and
 * holds the remembered settings and dialog models that go with it. A dialog hands the destination
 * text and folder structure to the operation, which settles the final path, refuses a destination
 * inside the selection and then plans row by row. For each row the destination subfolder is found
 * or planned first, then the row and its children are turned into jobs recursively. A destination
 * folder is carried either as an existing entry or as a placeholder plus the job that will make
 * it, so jobs can be planned below folders that do not exist yet. Lookups and listings block while
 * planning and need the lookup context that lives only during job creation.
 */
#include "OpCopyTo.h"

#include "OpMove.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "VfsCopyJobs.h"
#include "VfsJobs.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VfsWriteJobs.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtMapTree.h"
#include "VtPersistent.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Also the order in which one row's sides are planned, so when flattening puts two same-named
// files together, the right one counts as later than the left one.
constexpr TDirSide CopyToSides[] = {dsLeft, dsRight, dsCenter, dsOutput};

// The deepest row that is an ancestor of every row of Rows (the parent of a
// single row); the root ends the search.
class TOpCommonAncestor {
public:
  explicit TOpCommonAncestor(PVtNode ARoot) : FRoot(ARoot) {}
  // The first row proposes its parent, and each later row moves the proposal up until it is an
  // ancestor of that row too. With a/b/x and a/c/y the proposal is a/b, then a.
  void Add(PVtNode Node)
  {
    if (!FNode) {
      FNode = TVtMapTree::Parent(Node);
      return;
    }
    while (FNode && FNode != FRoot && !IsAncestor(FNode, Node)) FNode = TVtMapTree::Parent(FNode);
  }
  PVtNode Node() const { return FNode; }
  // False until a row has been added. Once true, no further row can change the result, so callers
  // may stop adding.
  bool AtRoot() const { return FNode == FRoot; }

private:
  static bool IsAncestor(PVtNode Ancestor, PVtNode Node)
  {
    // The search starts at the parent, so a row is not its own ancestor: adding a/b while a/b is
    // the proposal moves the proposal up to a.
    for (PVtNode up = TVtMapTree::Parent(Node); up; up = TVtMapTree::Parent(up))
      if (up == Ancestor) return true;
    return false;
  }
  PVtNode FRoot;
  PVtNode FNode = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// TOpCopyTo

TOpCopyTo::TOpCopyTo(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyTo(AOwner, ASession, TOpOptions{ooAffectsFolderContents})
{
}

TOpCopyTo::TOpCopyTo(TComponent* AOwner, TDirSession& ASession, TOpOptions AOptions)
    : TOpCopyBase(AOwner, ASession, selMultiSource, AOptions)
{
  // File names are case-sensitive here, URLs' paths too.
  FCollisionEntries.SetCaseSensitive(true);
  // FCollisionJobs runs parallel to this list by index. Both rely on the position that Find
  // reports, for a hit as well as for an insertion.
  FCollisionEntries.SetSorted(true);
}

// Expanded says that environment variables were already dealt with. CreateJobs then leaves any "$"
// in the path alone.
void TOpCopyTo::SetDestination(const std::string& Value, bool Expanded)
{
  FDestination = Value;
  FDestinationExpanded = Expanded;
}

// The path must be final before it is compared with the selection, and the lookup context must
// exist before the base class starts to call back for single rows.
bool TOpCopyTo::CreateJobs()
{
  if (VtIsURL(FDestination)) {
    // Both branches end the path with a delimiter, because TargetFolder simply appends the
    // relative path: "/out/" and "a/b" give "/out/a/b".
    FDestination = VtAddURLSlash(FDestinationExpanded ? FDestination : VtReplaceEnvVars(FDestination));
  } else {
    // A script's destination is taken as it is: "$" is then an ordinary
    // character.
    FDestination = VtIncludeTrailingPathDelimiter(FDestinationExpanded ? VtNormalizeStoredFilename(FDestination, false)
                                                                       : VtNormalizeFilename(FDestination, false));
  }
  // The stored text is now the final path, so another call must not expand it again.
  FDestinationExpanded = true;
  if (DestinationInSelection()) return false;
  FCommonParent = nullptr;
  if (FDirStructure == ctKeepRelative) {
    TOpCommonAncestor common(Tree().Root());
    // Rows without a permitted side are not copied and so must not pull the common folder upwards.
    for (std::int32_t i = 0; i < SelectionListCount() && !common.AtRoot(); ++i)
      if (!(SelectionList(i).Sides * PermittedSides()).Empty()) common.Add(SelectionList(i).Node);
    FCommonParent = common.Node();
  }
  // Lookups get a context of their own, so each can be run and awaited while the copy jobs in
  // GetContext() are still being put together.
  FLookupContext = Session().CreateOpContext(Owner());
  // Runs on every way out, exceptions included: the context is destroyed only after its jobs have
  // ended.
  const auto finish = VtOnScopeExit([this] {
    FLookupContext->WaitFor();
    FLookupContext.reset();
  });
  return TOpCopyBase::CreateJobs();
}

// Stops a folder from being copied into itself or below itself. With /data/a selected, both
// /data/a and /data/a/b are refused; the trailing delimiters are cut off so that the equal case
// matches as well. A hit also cancels the operation.
bool TOpCopyTo::DestinationInSelection()
{
  const std::string destination = VtExcludeTrailingPathDelimiter(FDestination);
  for (std::int32_t i = 0; i < SelectionListCount(); ++i) {
    const TOpSelectionRec& rec = SelectionList(i);
    for (TDirSide side : CopyToSides) {
      if (!(rec.Sides * PermittedSides()).Contains(side)) continue;
      IVfsEntry* entry = Tree().GetEntry(rec.Node, side);
      // Files are passed over, since only a folder can contain the destination.
      if (!entry || !entry->IsDir()) continue;
      const std::string folder = VtExcludeTrailingPathDelimiter(entry->Spec());
      if (VtStartsFilename(folder, destination)) {
        DvMessageDlg(Owner(), Format(VtLoadResString(SOpDestinationInSelection), {destination, folder}), dmtError,
                     DvMsgDlgButton(dmbOK));
        SetCancelled(true);
        return true;
      }
    }
  }
  return false;
}

// The nearest existing container at or above the destination. If only /mnt/x exists, the
// destination /mnt/x/new/sub is looked up at three levels before /mnt/x is taken. Call it only
// while FLookupContext exists.
IVfsEntry* TOpCopyTo::DestinationBase()
{
  if (FDestinationBaseKnown) return FDestinationBase.get();
  // Set before the search, so a search that finds nothing is not repeated either; the result is
  // then null.
  FDestinationBaseKnown = true;
  for (std::string path = VtExcludeTrailingPathDelimiter(FDestination); !path.empty();) {
    TVfsGetEntryJob* lookup = VfsManager()->GetEntry(FLookupContext.get(), path);
    RunLookup(lookup);
    if (IVfsEntryExRef entry = lookup->Entry(); entry && entry->IsContainer()) {
      FDestinationBase = IVfsEntryRef(entry.get());
      break;
    }
    const std::string up = VtExtractFileDir(path);
    // A path that is its own parent is the top, and without this check the climb would not end.
    if (up == path) break;
    path = up;
  }
  return FDestinationBase.get();
}

// Blocks until the job has ended. Callers read its status afterwards, since a failed or cancelled
// lookup is not reported here.
void TOpCopyTo::RunLookup(TJob* Job)
{
  FLookupContext->Run();
  Job->WaitFor();
}

void TOpCopyTo::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  TDirTree& tree = Tree();
  for (TDirSide side : CopyToSides) {
    if (GetCancelled()) return;
    if (!Session().Supports(side) || !Sides.Contains(side) || !tree.GetEntry(Node, side)) continue;
    // The climb from the row ends here, and the folders passed on the way are recreated below the
    // destination. For a/b/f.txt with the common folder a, keeping relative gives "b", keeping the
    // base gives "a/b", and the remaining choice gives an empty path.
    const PVtNode stopAt = FDirStructure == ctKeepRelative ? FCommonParent
                           : FDirStructure == ctKeepBase   ? tree.Root()
                                                           : TVtMapTree::Parent(Node);
    std::string relPath;
    // Names are taken from the side being copied, and an ancestor without an entry on that side
    // adds nothing to the path.
    for (PVtNode up = TVtMapTree::Parent(Node); up && up != stopAt && up != tree.Root(); up = TVtMapTree::Parent(up))
      if (IVfsEntry* entry = tree.GetEntry(up, side)) relPath = entry->Name() + "/" + relPath;
    TTargetFolder* found = TargetFolder(VtExcludeTrailingPathDelimiter(relPath));
    if (!found) return;  // cancelled
    // Held by reference, so a listing read for this row stays in the table and serves later rows
    // with the same target folder.
    TTargetFolder& folder = *found;
    // The reason was logged when the folder failed, so each further row is only counted.
    if (folder.Failed) {
      ItemsFailed(1);
      continue;
    }
    try {
      CreateItemJobs(Node, side, folder.FolderEntry.get(), folder.FolderListing, folder.FolderPlaceholder,
                     folder.MakeJob, IncludeFiltered, FDirStructure == ctFlatten);
    } catch (const EEnumFailed& E) {
      // The folder was listed and so exists as an entry here. Marking it failed spares later rows
      // another attempt at the same listing.
      ListingFailed(folder.FolderEntry->Spec(), E.Message(), 1);
      folder.Failed = true;
    }
  }
}

// Finds or plans the destination folder for a relative path, parents first: "a/b" asks for "a",
// which asks for the destination itself. Each outcome, failure included, is kept, so a folder is
// looked up, made and logged once. Null means the operation was cancelled.
TOpCopyTo::TTargetFolder* TOpCopyTo::TargetFolder(const std::string& RelPath)
{
  if (const auto it = FTargetFolders.find(RelPath); it != FTargetFolders.end()) return &it->second;
  TTargetFolder folder;
  const std::string path = FDestination + RelPath;
  const std::size_t slash = RelPath.rfind('/');
  // Below a folder still to be made a folder is made too, after it: only
  // the destination itself is looked up and forced into existence.
  const TTargetFolder* parent = nullptr;
  if (!RelPath.empty()) {
    parent = TargetFolder(slash == std::string::npos ? std::string() : RelPath.substr(0, slash));
    if (!parent) return nullptr;
  }
  if (parent && parent->Failed) {
    // Nothing can be made below a failed folder, so the failure is passed down without a lookup or
    // another log line.
    folder.Failed = true;
  } else if (parent && parent->FolderPlaceholder) {
    const std::string name = RelPath.substr(slash == std::string::npos ? 0 : slash + 1);
    folder.MakeJob =
        GetContext()->MakeJob<TVfsMakeDirJob>(parent->FolderPlaceholder, name, nullptr, TVfsCopyToOptions());
    // The parent is not there yet, so this job must wait for the one that makes it.
    folder.MakeJob->AddDependency(parent->MakeJob, jdtPendingStrong);
    folder.FolderPlaceholder = VfsManager()->GetPlaceholder(parent->FolderPlaceholder, name);
  } else {
    TVfsGetEntryJob* lookup = VfsManager()->GetEntry(FLookupContext.get(), path);
    RunLookup(lookup);
    // Checked before the status, so that a cancelled lookup is not logged as a failed folder.
    if (GetCancelled()) return nullptr;
    if (lookup->Status() != jsSuccess) {
      TargetFolderFailed(path, lookup->ErrorMessage());
      folder.Failed = true;
    } else if (IVfsEntryExRef entry = lookup->Entry()) {
      // The name may be taken by something that cannot hold files, and nothing may then be planned
      // below it.
      folder.Failed = !entry->IsContainer();
      if (folder.Failed) TargetFolderFailed(path, VtLoadResString(SVfsTargetNotDir));
      folder.FolderEntry = IVfsEntryRef(entry.get());
    } else if (parent) {
      const std::string name = RelPath.substr(slash == std::string::npos ? 0 : slash + 1);
      // The parent exists, so this job needs no dependency, unlike the one below a placeholder.
      folder.MakeJob =
          GetContext()->MakeJob<TVfsMakeDirJob>(parent->FolderEntry.get(), name, nullptr, TVfsCopyToOptions());
      folder.FolderPlaceholder =
          VfsManager()->GetPlaceholder(static_cast<IVfsEntryEx*>(parent->FolderEntry.get()), name);
    } else {
      // Reached only for the destination itself, which has no parent in this table. Its job
      // becomes the one that folders and files below it wait for.
      auto* force = GetContext()->MakeJob<TVfsForceDirsJob>(path);
      folder.MakeJob = force;
      folder.FolderPlaceholder = force->GetPlaceholder();
    }
  }
  // Stored only at the end, so a cancelled lookup leaves no half-filled folder behind.
  return &FTargetFolders.emplace(RelPath, std::move(folder)).first->second;
}

// Fetches the fresh source and whatever already has its name in the target folder, then asks the
// questions. False means no job for this item. Source tells why: null when this side has nothing
// to copy, set when the user declined or cancelled after it was found. CreateMoveJobs depends on
// that difference.
bool TOpCopyTo::CreateJobsInit(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                               bool Flatten, IVfsEntryRef& Source, IVfsEntryRef& Existing)
{
  Source = nullptr;
  Existing = nullptr;
  if (!Tree().GetEntry(Node, Side)) return false;
  Source = GetFreshEntry(Node, Side);
  if (!Source || GetCancelled()) return false;
  // The listing is read when the first item needs it and handed back through the reference for its
  // siblings. A folder still to be made has no entry, hence no listing and no existing target.
  if (Folder && !Listing) {
    TJob* list = Folder->EnumChildren(FLookupContext.get(), false);
    RunLookup(list);
    // A cancelled listing is not a failure, so it must not reach the handlers that log and count
    // failed rows.
    if (list->Status() != jsSuccess && !GetCancelled()) throw EEnumFailed(list->ErrorMessage());
    if (GetCancelled()) return false;
    Listing = VfsEnumJobResult(list);
  }
  if (Listing) Listing->Find(Source->Name(), Existing, false);
  int index = 0;
  // A file planned earlier for the same name is asked about first, and this answer is final. If
  // the folder already holds such a file, its replacement was agreed to when the earlier row was
  // planned. Folders are not in the collision list and go on to the test below.
  if (Flatten && !Source->IsDir() && FCollisionEntries.Find(Source->Name(), index, false))
    return ShowReplaceConfirmation(VtLoadResString(SOpSelectionContainsFile), Source.get(),
                                   FCollisionEntries.Items(index), FCollisionYesToAll, FCollisionNoToAll);
  if (Existing) return ConfirmOverwrite(Source.get(), Existing.get()) && !GetCancelled();
  return true;
}

// Files get the replace question until it is answered with yes to all. From then on, and for
// folders throughout, the base class's questions decide, with Unaligned false.
bool TOpCopyTo::ConfirmOverwrite(IVfsEntry* Source, IVfsEntry* Target)
{
  if (!Source->IsDir() && !FReplaceYesToAll)
    return ShowReplaceConfirmation(VtLoadResString(SOpTargetContainsFile), Source, Target, FReplaceYesToAll,
                                   FReplaceNoToAll);
  return TOpCopyBase::ConfirmOverwrite(Source, Target, false);
}

// Records a flattened file under its name. For a known name the caller has already had the user's
// consent, since CreateJobsInit asks before any job is made.
void TOpCopyTo::AddToCollisionList(IVfsEntry* Entry, TJob* Job)
{
  if (Entry->IsDir()) return;
  int index = 0;
  if (FCollisionEntries.Find(Entry->Name(), index, false)) {
    // The later file replaces the earlier one.
    TJob* earlier = FCollisionJobs[static_cast<std::size_t>(index)];
    // Uncounted before it is cancelled, so the file that gives way is not reckoned as an item of
    // its own.
    earlier->SetCounted(false);
    earlier->Cancel();
    FCollisionEntries.SetItems(index, Entry);
    FCollisionJobs[static_cast<std::size_t>(index)] = Job;
  } else {
    // Both lists must grow at the same index. With a and c recorded, b goes to index 1 in each;
    // appending the job instead would pair c's entry with b's job.
    FCollisionEntries.Insert(index, Entry);
    FCollisionJobs.insert(FCollisionJobs.begin() + index, Job);
  }
}

// Plans the folder for Source and returns its job, with a placeholder through which the children's
// jobs can name the folder before it exists. Exactly one of Folder and Placeholder is used. Copies
// and moves pass different dependency types.
TJob* TOpCopyTo::MakeFolderJob(IVfsEntry* Source, IVfsEntry* Folder,
                               const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob,
                               TJobDependencyType Dependency, std::shared_ptr<TVfsEntryPlaceholder>& ChildPlaceholder)
{
  const std::string name = Source->Name();
  TVfsMakeDirJob* job = nullptr;
  if (Folder) {
    job = GetContext()->MakeJob<TVfsMakeDirJob>(Folder, name, Source, GetCopyOptions());
    ChildPlaceholder = VfsManager()->GetPlaceholder(static_cast<IVfsEntryEx*>(Folder), name);
  } else {
    job = GetContext()->MakeJob<TVfsMakeDirJob>(Placeholder, name, Source, GetCopyOptions());
    // Needed only when the parent itself is still to be made.
    job->AddDependency(ParentJob, Dependency);
    ChildPlaceholder = VfsManager()->GetPlaceholder(Placeholder, name);
  }
  return job;
}

// Only logs. The affected rows are counted one by one in CreateJobs, as each of them meets the
// failed folder.
void TOpCopyTo::TargetFolderFailed(const std::string& Path, const std::string& Error)
{
  if (TDvLog* log = Owner() ? DvGetLog(Owner()) : nullptr)
    log->Add(Format(VtLoadResString(SOpTargetFolderFailed), {VtExcludeTrailingPathDelimiter(Path), Error}),
             lmtWarning);
}

// Unlike TargetFolderFailed this also counts, with Rows as the number of rows given up because the
// folder could not be listed.
void TOpCopyTo::ListingFailed(const std::string& FolderSpec, const std::string& Error, std::int32_t Rows)
{
  const std::string text = Format(VtLoadResString(SOpReadFolderFailed), {FolderSpec, Error});
  if (TDvLog* log = Owner() ? DvGetLog(Owner()) : nullptr) log->Add(text, lmtWarning);
  ItemsFailed(Rows);
}

// Plans one row and, for a folder, its children recursively. Folder is the existing target; when
// it is null, Placeholder and ParentJob stand for the one being made.
void TOpCopyTo::CreateItemJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                               const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob,
                               bool IncludeFiltered, bool Flatten)
{
  IVfsEntryRef source, existing;
  if (!CreateJobsInit(Node, Side, Folder, Listing, Flatten, source, existing)) return;
  if (!source->IsDir()) {
    TJob* job = nullptr;
    if (Folder) {
      job = GetContext()->MakeJob<TVfsCopyToJob>(source.get(), Folder, source->Name(), GetCopyOptions());
    } else {
      job = GetContext()->MakeJob<TVfsCopyToJob>(source.get(), Placeholder, source->Name(), GetCopyOptions());
      // The file cannot be written before its folder has been made.
      job->AddDependency(ParentJob, jdtPendingStrong);
    }
    job->SetCounted(true);
    JobCreated(Node, job);
    if (Flatten) AddToCollisionList(source.get(), job);
    CreateBackupJob(job, existing.get());
    return;
  }
  TJob* makeDir = nullptr;
  std::shared_ptr<TVfsEntryPlaceholder> childPlaceholder;
  // An existing folder is merged into. Otherwise the children receive the placeholder and this
  // job, with a null Folder.
  if (!existing)
    makeDir = MakeFolderJob(source.get(), Folder, Placeholder, ParentJob, jdtPendingStrong, childPlaceholder);
  // Shared by all children, so the existing folder is listed at most once for them.
  IVfsEnumEntriesExRef childListing;
  for (int i = 0; i < TVtMapTree::ChildCount(Node) && !GetCancelled();) {
    PVtNode child = TVtMapTree::Child(Node, i);
    if (!IncludeFiltered && Tree().IsCompletelyDisplayFiltered(child)) {
      ++i;
      continue;
    }
    PushPreflightNode(child);
    try {
      // The guard sits inside the try block, so the node is popped before the handler runs,
      // keeping pushes and pops paired.
      const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
      // Flatten ends at the selected row: the contents of a copied folder keep their own
      // structure.
      CreateItemJobs(child, Side, existing.get(), childListing, childPlaceholder, makeDir, IncludeFiltered, false);
    } catch (const EEnumFailed& E) {
      // Deeper failures are handled by the calls below, so this one concerns the existing folder
      // of this row. The failing child and all after it are given up: at i = 1 of 5 children, 4
      // rows are counted.
      ListingFailed(existing->Spec(), E.Message(), TVtMapTree::ChildCount(Node) - i);
      return;
    }
    // Planning a child can change the rows, so i advances only if the same child still stands
    // there. If the child at 0 has gone, its successor now has index 0 and would be skipped by a
    // plain increment.
    if (i < TVtMapTree::ChildCount(Node) && TVtMapTree::Child(Node, i) == child) ++i;
  }
}

void TOpCopyTo::SelectionAcquired()
{
  // One row selected on both left and right is enough to switch the whole operation to a single
  // source, as both of its files would head for the same place.
  if (SelectionStyle() == selMultiSource)
    for (std::int32_t i = 0; i < SelectionListCount(); ++i) {
      const TDirSides sides = SelectionList(i).Sides;
      if (sides.Contains(dsLeft) && sides.Contains(dsRight)) {
        SetSelectionStyle(selSingleSource);
        break;
      }
    }
  TOpCopyBase::SelectionAcquired();
}

// ---------------------------------------------------------------------------
// TOpMoveTo

TOpMoveTo::TOpMoveTo(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyTo(AOwner, ASession, TOpOptions{ooAffectsFolderContents, ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpMoveProgress);
  SummaryFailed = VtLoadResString(SOpMoveFailed);
  SummarySucceeded = VtLoadResString(SOpMoveSucceeded);
}

void TOpMoveTo::ClearReadOnlySelections(PVtNode Node, TDirSides& Sides)
{
  TOpCopyTo::ClearReadOnlySelections(Node, Sides);
  // A move takes its source away, so a side that must not be edited cannot be a source, though it
  // could be copied from.
  for (TDirSide side : {dsLeft, dsRight})
    if (Session().GetAnyNoEdit(side)) Sides.Exclude(side);
}

void TOpMoveTo::CreateItemJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                               const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob,
                               bool IncludeFiltered, bool Flatten)
{
  // With filtered rows below it the row is copied instead of moved, so its source folder and the
  // hidden contents stay.
  if (!IncludeFiltered && HasFilteredChildren(Node, TDirSides{Side})) {
    TOpCopyTo::CreateItemJobs(Node, Side, Folder, Listing, Placeholder, ParentJob, IncludeFiltered, Flatten);
    return;
  }
  bool allMoved = true;
  CreateMoveJobs(Node, Side, Folder, Listing, Placeholder, ParentJob, IncludeFiltered, Flatten, allMoved);
}

// Decides whether a new folder can be moved by one job or has to be moved piecewise. A source
// without a parent entry counts as not on the same store.
bool TOpMoveTo::SameResource(IVfsEntry* Source, IVfsEntry* Folder)
{
  IVfsEntryRef parent = Source->Parent();
  if (!parent) return false;
  // A folder still to be made lies on the store of the nearest existing
  // folder of the destination (an archive's, say, not the one its path
  // starts on).
  IVfsEntry* target = Folder ? Folder : DestinationBase();
  return target && target->Resource()->IsSameResource(parent.get(), target);
}

// Returns the job after which the source is gone, or null if there is none. AllMoved tells the
// caller whether anything stays behind on this side, and thus whether the folder above may be
// removed.
TJob* TOpMoveTo::CreateMoveJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                                const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob,
                                bool IncludeFiltered, bool Flatten, bool& AllMoved)
{
  IVfsEntryRef source, existing;
  if (!CreateJobsInit(Node, Side, Folder, Listing, Flatten, source, existing)) {
    // No source means nothing stays here, so the folder above can still go. A declined or
    // cancelled item stays and keeps it.
    AllMoved = !source;
    return nullptr;
  }
  // A folder goes in one job only if the target has none of that name, since an existing one must
  // be merged into, and both ends share a store. Its children are then not visited.
  if (!source->IsDir() || (!existing && SameResource(source.get(), Folder))) {
    TJob* job = nullptr;
    if (Folder) {
      job = GetContext()->MakeJob<TVfsMoveToJob>(source.get(), Folder, std::string(), TVfsCopyToOptions());
    } else {
      job = GetContext()->MakeJob<TVfsMoveToJob>(source.get(), Placeholder, std::string(), TVfsCopyToOptions());
      job->AddDependency(ParentJob, jdtStrong);
    }
    job->SetCounted(true);
    JobCreated(Node, job);
    if (!source->IsDir()) {
      // Into a folder still to be made too: two same-named files moved
      // there would otherwise land on one name.
      if (Flatten) AddToCollisionList(source.get(), job);
      CreateBackupJob(job, existing.get());
      // The source goes when the move is done: it must be what was listed.
      CreateBackupJob(job, source.get(), false);
    }
    return job;
  }

  // Piecewise: the folder on the destination, its contents one by one,
  // then the emptied source folder.
  TJob* makeDir = nullptr;
  std::shared_ptr<TVfsEntryPlaceholder> childPlaceholder;
  if (!existing) makeDir = MakeFolderJob(source.get(), Folder, Placeholder, ParentJob, jdtStrong, childPlaceholder);
  IVfsEnumEntriesExRef childListing;
  std::vector<TJob*> moves;
  for (int i = 0; i < TVtMapTree::ChildCount(Node) && !GetCancelled();) {
    PVtNode child = TVtMapTree::Child(Node, i);
    if (!Tree().GetEntry(child, Side)) {
      ++i;
      continue;
    }
    if (!IncludeFiltered && Tree().IsCompletelyDisplayFiltered(child)) {
      // A hidden child stays where it is, so the source folder must stay around it.
      AllMoved = false;
      ++i;
      continue;
    }
    PushPreflightNode(child);
    bool childMoved = true;
    try {
      const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
      if (TJob* job = CreateMoveJobs(child, Side, existing.get(), childListing, childPlaceholder, makeDir,
                                     IncludeFiltered, false, childMoved))
        moves.push_back(job);
    } catch (const EEnumFailed& E) {
      AllMoved = false;
      // Moves already planned for earlier children stand; returning without a remove job keeps the
      // source folder for the rest.
      ListingFailed(existing->Spec(), E.Message(), TVtMapTree::ChildCount(Node) - i);
      return nullptr;
    }
    if (!childMoved) AllMoved = false;
    if (i < TVtMapTree::ChildCount(Node) && TVtMapTree::Child(Node, i) == child) ++i;
  }
  if (GetCancelled()) {
    AllMoved = false;
    return nullptr;
  }
  if (!AllMoved) return nullptr;
  TJob* remove = GetContext()->MakeJob<TVfsRemoveDirJob>(source.get(), false);
  // For a folder without children this is the only dependency, and it keeps the source from being
  // removed when its counterpart could not be made.
  if (makeDir) remove->AddDependency(makeDir, jdtStrong);
  // A subfolder contributes its own remove job, so folders are removed from the deepest upwards,
  // each only after its contents have moved.
  for (TJob* move : moves) remove->AddDependency(move, jdtStrong);
  // The folder is counted through its removal, as its make-folder job is not counted.
  remove->SetCounted(true);
  JobCreated(Node, remove);
  return remove;
}

// ---------------------------------------------------------------------------
// TOpCopyToState

constinit const TVtPersistentClassRec TOpCopyToState::ClassRec = VtClassRec<TOpCopyToState>("TOpCopyToState", [] {
  return VtProps(VtProp<&TOpCopyToState::FDirStructure, &TOpCopyToState::SetDirStructure>("DirStructure",
                                                                                          OpCopyToStructureInfo)
                     .Default(ctKeepRelative),
                 VtProp<&TOpCopyToState::FMRUDestination>("MRUDestination"));
});

namespace {

const TPrefsClassRegistration<TOpCopyToState> OpCopyToStateRegistration(GetStateClasses());

}  // namespace

TOpCopyToState::TOpCopyToState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FMRUDestination(std::make_unique<TVtMRUStringList>())
{
  RegisterStrList(*FMRUDestination);
}

// The two notifications bracket the change, true before it and false after it. An unchanged value
// sends neither.
void TOpCopyToState::SetDirStructure(TOpCopyToStructure Value)
{
  if (FDirStructure == Value) return;
  PropChanging(0, true);
  FDirStructure = Value;
  PropChanging(0, false);
}

// ---------------------------------------------------------------------------
// The dialogs

TOpCopyToDialogModel::TOpCopyToDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpCopyToDialogModel(std::make_unique<TOpCopyTo>(AOwner, ASession))
{
}

TOpCopyToDialogModel::TOpCopyToDialogModel(std::unique_ptr<TOpCopyTo> AOp) : TOpBaseDialogModel(std::move(AOp))
{
  if (const TOpCopyToState* state = State()) FDirStructure = state->DirStructure();
  ProposeDestinations();
}

// Null without a state manager; the dialog then works without a history and saves nothing.
TOpCopyToState* TOpCopyToDialogModel::State()
{
  return StateManager ? &GetInstance<TOpCopyToState>(*StateManager) : nullptr;
}

// Offers the common folder of the selected rows on left and right, followed by the remembered
// destinations.
void TOpCopyToDialogModel::ProposeDestinations()
{
  const TDirTree& tree = Op().Tree();
  TOpCommonAncestor common(tree.Root());
  TDirSides collected;
  for (PVtNode node = tree.Next(true, nullptr); node; node = tree.Next(true, node)) {
    const TVtSides selected = TVtMapTree::Selected(node);
    bool any = false;
    for (TDirSide side : {dsLeft, dsRight})
      if (selected.Contains(side) && tree.GetExists2(node, side)) {
        collected.Include(side);
        any = true;
      }
    if (any) common.Add(node);
  }
  std::vector<std::string> proposed;
  if (common.Node())
    for (TDirSide side : {dsLeft, dsRight})
      if (IVfsEntry* entry = collected.Contains(side) ? tree.GetEntry(common.Node(), side) : nullptr)
        proposed.push_back(entry->Spec());
  FDirItems = proposed;
  if (const TOpCopyToState* state = State())
    for (int i = 0; i < state->MRUDestination().Count(); ++i) FDirItems.push_back(state->MRUDestination().Strings(i));
  // The first remembered destination is preselected: with 2 proposals and 3 remembered ones that
  // is index 2. Without a history it is the first proposal, and with an empty list -1 and an empty
  // text.
  FDirItemIndex = FDirItems.size() > proposed.size() ? static_cast<int>(proposed.size()) : FDirItems.empty() ? -1 : 0;
  FDirText = FDirItemIndex >= 0 ? FDirItems[static_cast<std::size_t>(FDirItemIndex)] : std::string();
}

void TOpCopyToDialogModel::DirEditChange(const std::string& Text)
{
  FDirText = Text;
  EnableControls();
}

void TOpCopyToDialogModel::InitControls()
{
  const bool left = ItemCount(dsLeft) > 0, right = ItemCount(dsRight) > 0;
  if (left) SideEditRef(dsLeft).Checked = true;
  // A single-source operation gets only one side checked, the left one if it has items.
  if (right && (Op().SelectionStyle() == selMultiSource || !left)) SideEditRef(dsRight).Checked = true;
  FDirStructurePanelVisible = false;
  // For a row directly below the root every structure choice gives the same empty relative path,
  // so the choice is offered only if some row lies deeper.
  for (std::int32_t i = 0; i < Op().SelectionListCount(); ++i)
    if (TVtMapTree::Parent(Op().SelectionList(i).Node) != Op().Tree().Root()) FDirStructurePanelVisible = true;
  TOpBaseDialogModel::InitControls();
}

void TOpCopyToDialogModel::EnableControls()
{
  TOpBaseDialogModel::EnableControls();
  // Comes after the base class, which sets the button by its own rules; this can only take the
  // permission away.
  if (FDirText.empty()) SetOkEnabled(false);
}

bool TOpCopyToDialogModel::OkClick()
{
  if (!OkBtn().Enabled) return false;
  const std::unique_ptr<TJobContext> context = Op().Session().CreateOpContext(Op().Owner());
  // Declared after the context and therefore run before its destruction, so no lookup outlives it.
  const auto finish = VtOnScopeExit([&] { context->WaitFor(); });
  // Expanded for the lookup only. FDirText stays as typed, and CreateJobs expands it again when
  // the operation runs.
  const std::string spec = VtIsURL(FDirText) ? FDirText : VtNormalizeFilename(FDirText, false);
  TVfsGetEntryJob* lookup = VfsManager()->GetEntry(context.get(), spec);
  context->Run();
  lookup->WaitFor();
  // A cancelled lookup closes the dialog instead of leading to the question about a missing
  // folder.
  if (lookup->Status() == jsCancelled) {
    Close(false);
    return false;
  }
  // A failed lookup has no entry either and asks the same question. Declining leaves the dialog
  // open for another destination.
  if (!lookup->Entry() && DvMessageDlg(Op().Owner(), VtLoadResString(SOpTargetFolderMissing), dmtConfirmation,
                                       DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo)) != dmbYes)
    return false;
  return Close(true);
}

void TOpCopyToDialogModel::RunOperation()
{
  if (TOpCopyToState* state = State()) {
    state->MRUDestination().Add(FDirText);
    state->SetDirStructure(FDirStructure);
    state->Save();
  }
  // Both settings must be in place before the base class runs the operation, as CreateJobs reads
  // them.
  CopyToOp().SetDestination(FDirText);
  CopyToOp().SetDirStructure(FDirStructure);
  TOpBaseDialogModel::RunOperation();
}

// Uses the copy dialog's state as well, so remembered destinations and the folder structure are
// common to copying and moving.
TOpMoveToDialogModel::TOpMoveToDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpCopyToDialogModel(std::make_unique<TOpMoveTo>(AOwner, ASession))
{
}

std::string TOpMoveToDialogModel::HiddenWarnText() const { return VtLoadResString(SOpMoveHiddenWarn); }
