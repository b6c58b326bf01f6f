/*
 * Resolves a session's base specs to entries and gets the tree's first rows built from them. Init
 * queues one resolve job per pair and side, and the tag of each carries that pair and side back to
 * DoDependencyComplete, which may add listing jobs as further dependencies. With several pairs and
 * no flattening, each pair becomes a child row and the job completes right there; otherwise
 * Execute aligns the listed entries once no dependency is left. DoCompleted then starts the
 * automatic expanding or building and tells the session. The interactive context at the end
 * reports its own destruction to the tree's work object while the tree lives.
 */
#include "DirLoadJob.h"

#include "DirFilters.h"
#include "DirJobs.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr TDirSide LoadJobSides[] = {dsLeft, dsRight, dsCenter, dsOutput};
constexpr const char* LoadJobNotFoundText = "Cannot find %s";

// A spec as the log may show it: a URL's password is left out.
std::string LoadJobSpecForLog(const std::string& Spec)
{
  const std::size_t scheme = Spec.find("://");
  if (scheme == std::string::npos) return Spec;
  const std::size_t start = scheme + 3;
  const std::size_t end = Spec.find('/', start);
  // The search stops at the first slash after the scheme, so an '@' in the path does not count.
  // Taking the last '@' before it drops a password that itself contains one in full.
  const std::size_t at = Spec.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return Spec;
  const std::size_t colon = Spec.find(':', start);
  // A colon behind the '@' belongs to a port, so the spec stays as it is.
  if (colon == std::string::npos || colon > at) return Spec;
  return Spec.substr(0, colon) + Spec.substr(at);
}

}  // namespace

TDirLoadBaseFoldersJob::TDirLoadBaseFoldersJob(TJobContext* Context, TDirSession& Session)
    : TDirBuildFolderJob(Context, Session, nullptr, {boExpand}, {dsLeft, dsRight, dsCenter, dsOutput})
{
  FBaseEntries.resize(static_cast<std::size_t>(Session.GetBaseCount()));
  FArchivesAsFolders = Session.GetRules().ArchiveHandling() == ahFolderAlways;
  // Having this enumerator is what marks a flattened load in the later steps, until Execute takes
  // it.
  if (Session.Tree().GetFlattened()) FFlatEnum = std::make_unique<TDirMutableAlignEnumerator>();
}

TDirLoadBaseFoldersJob::~TDirLoadBaseFoldersJob() = default;

void TDirLoadBaseFoldersJob::Cancel()
{
  // The next processing of changes loads again.
  if (!IsCompleted() && TreeAlive()) Tree().Work().AddNeeds({dcNeedsAlign});
  TDirBuildFolderJob::Cancel();
}

void TDirLoadBaseFoldersJob::Init()
{
  // TDirBuildFolderJob::Init is passed over: what to list is known only once the specs have
  // resolved.
  TThreadJob::Init();
  TDirTree& tree = Tree();
  SetBuildState(bsOwner);
  tree.Work().JobState().BuildJobs[Node()] = this;
  TDirSession& session = Session();
  const int count = session.GetBaseCount();
  bool added = false;
  for (int pair = 0; pair < count; ++pair)
    for (TDirSide side : LoadJobSides) {
      if (!tree.Supports(side)) continue;
      const std::string spec = session.GetBaseSpecs(pair, side);
      if (spec.empty()) continue;
      TJob* job = VfsManager()->GetEntry(Context(), spec);
      job->SetTag(MakeTag(pair, side));
      // DoDependencyComplete decides itself what a failed resolve means, which differs between the
      // kinds of load.
      AddDependency(job, jdtWeak);
      added = true;
    }
  if (added) Context()->Run();
}

void TDirLoadBaseFoldersJob::DoDependencyComplete(TJob* ADependency)
{
  TDirBuildFolderJob::DoDependencyComplete(ADependency);
  TDirTree& tree = Tree();
  // The pair sits above the low 16 bits and the side within them: 0x20001 is pair 2, side value 1.
  const auto pair = static_cast<std::size_t>(ADependency->Tag() >> 16);
  const auto side = static_cast<TDirSide>(ADependency->Tag() & 0xFFFF);
  if (pair >= FBaseEntries.size() || side > dsOutput) return;
  TDirEntryArray& entries = FBaseEntries[pair];
  // Null here means that a listing finished, not a resolve.
  auto* resolve = dynamic_cast<TVfsGetEntryJob*>(ADependency);
  const bool flattened = FFlatEnum != nullptr;
  const bool multiBase = FBaseEntries.size() > 1;

  if (multiBase && !flattened) {
    if (!resolve) return;
    // A pair that cannot be resolved fails the whole load.
    if (ADependency->Status() != jsSuccess) {
      CaptureDependencyError(ADependency);
      return;
    }
    entries[side] = resolve->Entry();
    if (!entries[side]) {
      CaptureError(Format(LoadJobNotFoundText, {LoadJobSpecForLog(resolve->Spec())}));
      return;
    }
    // Rows are added in one go, in pair order, after the last resolve, whatever order the resolves
    // finish in.
    if (!IsRunnable()) return;
    for (const TDirEntryArray& row : FBaseEntries) {
      bool any = false;
      for (TDirSide s : LoadJobSides)
        if (tree.Supports(s) && row[s]) {
          tree.Work().AddEntryWatch(row[s].get());
          any = true;
        }
      // A pair without an entry on any supported side gets no row.
      if (any) AddChildNode(row, false);
    }
    Completed();
    return;
  }

  if (resolve) {
    // Outside the multi-base case above, a failed resolve leaves its side empty and the load goes
    // on.
    IVfsEntryRef entry = ADependency->Status() == jsSuccess ? IVfsEntryRef(resolve->Entry()) : nullptr;
    if (entry) {
      entries[side] = entry;
      if (flattened && multiBase) {
        tree.Work().AddEntryWatch(entry.get());
        tree.BaseList(side).Add(entry.get());
      }
      if (entry->IsContainer()) {
        // The root holds one entry per side, so only a single pair can set it.
        if (!multiBase) Session().SetEntryEx(side, entry.get());
        if (tree.CanAlign()) {
          TJob* listing = entry->EnumChildren(Context(), tree.GetRules().FollowSymLinks());
          listing->SetTag(ADependency->Tag());
          listing->SetPriority(Priority());
          // Added before the IsRunnable check below, so the job keeps waiting for this listing.
          AddDependency(listing, jdtWeak);
          if (flattened)
            FListingFolders[listing] = entry;
          else
            SetEnumJob(side, listing);
          Context()->Run();
        }
      }
    }
  } else if (flattened) {
    ListedFlattened(ADependency, side);
  }

  if (!IsRunnable()) return;
  // The base folders are known now.
  CaptureAlignSettings();
  if (flattened) {
    FillSortData(*FFlatEnum);
    FFlatEnum->Reset();
  }
  // One entry from a case-insensitive place is enough to compare all names without case.
  CaseSensitive = true;
  for (const TDirEntryArray& row : FBaseEntries)
    for (const IVfsEntryRef& entry : row)
      if (entry && !entry->CaseSensitive()) CaseSensitive = false;
}

void TDirLoadBaseFoldersJob::ListedFlattened(TJob* Listing, TDirSide Side)
{
  TDirTree& tree = Tree();
  if (Listing->Status() != jsSuccess) {
    // The files of a folder that cannot be listed would be missing without
    // a word: the failure is logged with the folder and the load counts as
    // failed (the root row is marked until its entries change).
    ++FFailedListings;
    tree.Work().MarkListingFailed(tree.Root(), Listing, FListingFolders[Listing].get());
    return;
  }
  const IVfsEnumEntriesExRef listed = VfsEnumJobResult(Listing);
  if (!listed) return;
  TDirFilters* filters = tree.GetFilters();
  const bool followLinks = tree.GetRules().FollowSymLinks();
  listed->Reset();
  for (IVfsEntryRef entry; listed->Next(entry);) {
    const bool container = entry->IsContainer();
    const bool archive = container && entry->IsFile();
    // An archive is both container and file: it is taken as a file unless archives count as
    // folders, and then its contents are listed instead.
    if (!container || (archive && !FArchivesAsFolders)) {
      if (entry->IsFile()) FFlatEnum->GetEntries(Side).Add(entry.get());
      continue;
    }
    // Leaving out a folder here leaves out everything below it, since it is never listed.
    if (filters && (filters->IsExcludedHiddenSystem(entry.get()) ||
                    !filters->IncludeFlattenedFolder(tree.GetEntryPath(entry.get(), Side) + entry->Name())))
      continue;
    TJob* listing = entry->EnumChildren(Context(), followLinks);
    listing->SetTag(Listing->Tag());
    listing->SetPriority(Priority());
    // Recorded so that a failure of this listing can be logged with its folder. Subfolders come
    // back through DoDependencyComplete, which is how the whole depth is walked.
    FListingFolders[listing] = entry;
    AddDependency(listing, jdtWeak);
  }
  Context()->Run();
}

void TDirLoadBaseFoldersJob::Execute()
{
  if (!FFlatEnum) {
    TDirBuildFolderJob::Execute();
    return;
  }
  std::unique_ptr<TDirMutableAlignEnumerator> flat = std::move(FFlatEnum);
  // Files were added in the order their folders' listings finished, so each side needs sorting
  // before it can be aligned.
  for (TDirSide side : LoadJobSides) flat->GetEntries(side).Sort();
  AlignComparison(*flat);
}

void TDirLoadBaseFoldersJob::DoCompleted()
{
  TDirBuildFolderJob::DoCompleted();
  // A cancelled load starts no building and does not call LoadDone.
  if (IsCancelled() || Context()->IsCancelling()) return;
  TDirTree& tree = Tree();
  // The root takes each side's entry as it resolves, so a flattened listing
  // that failed early was marked on fewer entries: mark it again on the
  // root's final ones.
  if (FFailedListings > 0) tree.Work().MarkListingFailed(tree.Root(), this, nullptr);
  TDirSession& session = Session();
  // A load that failed (a base pair not found) is no complete comparison.
  if (Status() != jsSuccess) {
    tree.Work().MarkListingFailed(tree.Root(), this, nullptr);
    // The session is told of a failed load too, but nothing is expanded or built.
    session.LoadDone();
    return;
  }
  const TDirRules& rules = session.GetRules();
  const TDirSides all{dsLeft, dsRight, dsCenter, dsOutput};
  // Expanding everything takes precedence; AutoBuild is looked at only without it.
  if (rules.ExpandAllOnLoad()) {
    if (rules.ExpandDiffsOnLoad()) {
      tree.Work().BuildFolder(Context(), tree.Root(), {boRecursive, boFromLoadBase, boExpandDiffs}, all);
    } else {
      const TJobPriority priority = Priority();
      tree.Work().ExpandAllEx(tree.Root(), Context(), &priority, true);
    }
  } else if (rules.AutoBuild() && (!session.GetEntry(dsLeft) || session.GetEntry(dsLeft) != session.GetEntry(dsRight))) {
    // A folder compared with itself builds its first level only; a
    // multi-base root has no entries and is built.
    TDirBuildOptions options{boRecursive, boFromLoadBase};
    if (!rules.AutoBuildTopOrphans()) options.Include(boDontRecurseTopOrphans);
    tree.Work().BuildFolder(Context(), tree.Root(), options, all);
  }
  session.LoadDone();
}

// ---------------------------------------------------------------------------
// Interactive contexts

TDirInteractiveContext::TDirInteractiveContext(TComponent* Owner, TDirTree& Tree)
    : TJobContext(Owner ? Owner : Tree.Session().ViewOwner()), FTree(Tree), FTreeAlive(Tree.Work().AliveToken())
{
}

TDirInteractiveContext::~TDirInteractiveContext()
{
  // The context can outlive the tree, so FTree is touched only while the token still says the tree
  // is there.
  if (const std::shared_ptr<bool> alive = FTreeAlive.lock(); alive && *alive)
    FTree.Work().InteractiveContextFreed(this);
}
