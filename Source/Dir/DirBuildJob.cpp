/*
 * Builds the child rows of one folder in a comparison tree by listing the folder on its sides,
 * aligning the listed entries by name into rows, sorting the rows and handing them to the tree.
 * Init decides whether a job owns the build, follows another job on the same node, or has nothing
 * to do. An owner then waits for its listings, aligns them in Execute or earlier through a helper
 * job, and installs the rows in DoCompleted. Settings are copied at construction so that alignment
 * need not read the rules again, and new rows belong to the job until the install. Recursive
 * builds chain their jobs so that installs follow tree order, while listings and alignments may
 * run ahead of their turn.
 */
#include "DirBuildJob.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"

#include "DirJobs.h"
#include "DirTreeWork.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsManagerFiles.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order matters wherever the first side with an entry wins, as for the job's name and a row's
// sort entry. The merge loops count from dsLeft to dsOutput and index arrays of four by side, so
// the enumerators must stay contiguous.
constexpr TDirSide BuildJobSides[] = {dsLeft, dsRight, dsCenter, dsOutput};
constexpr const char* BuildJobRecursiveLinkText = "Skipping %s: Recursive symlink";

// The three kinds an ambiguous run is split into. Under ahFileAlways a
// folder and an archive share the containers' group although they cannot
// share a row (DirCanAlignEntries); the group's pairing checks every pair.
enum TBuildJobGroup { bjgContainers, bjgOthers, bjgLinks };

TBuildJobGroup BuildJobGroupOf(IVfsEntry* Entry)
{
  // The container test comes first, so an entry that reports itself both as a container and as a
  // link lands with the containers.
  if (Entry->IsContainer()) return bjgContainers;
  return Entry->EntryType() == etLink ? bjgLinks : bjgOthers;
}

// Lists one side of a subfolder ahead of its build job, then its own
// subfolders the same way, at priorities below its folder's in listing order
// (the tree order the build jobs follow). It is registered in the tree's
// ListedAhead while it lives; the folder's build job waits for it, then finds
// the folder loaded or takes the failed listing over.
class TDirListAheadJob final : public TJob {
public:
  TDirListAheadJob(TJobContext* AContext, TDirTree& ATree, IVfsEntry* AFolder, const TJobPriority& APriority)
      : TJob(AContext), FTree(ATree), FTreeAlive(ATree.Work().AliveToken()), FFolder(AFolder)
  {
    SetPriority(APriority);
    // try_emplace leaves an earlier registration for the same folder in place, so this job may
    // live without being the registered one. The destructor therefore erases the entry only if it
    // still points here.
    FTree.Work().JobState().ListedAhead.try_emplace(AFolder, this);
  }
  ~TDirListAheadJob() override
  {
    // The job can outlive the tree. FTree is a plain reference, so the token has to be tested
    // before it is touched.
    if (FTreeAlive.expired()) return;
    auto& ahead = FTree.Work().JobState().ListedAhead;
    if (const auto it = ahead.find(FFolder.get()); it != ahead.end() && it->second == this) ahead.erase(it);
  }
  TDirListAheadJob(const TDirListAheadJob&) = delete;
  TDirListAheadJob& operator=(const TDirListAheadJob&) = delete;

  // The folder's listing when it failed (once this job completed).
  TJob* FailedListing() const { return FListing && FListing->Status() == jsError ? FListing : nullptr; }

  // Main thread: list-ahead jobs for the plain local subfolders Entries
  // lists that have none yet, below Priority.
  static void ListSubfolders(TJobContext* AContext, TDirTree& ATree, IVfsEnumEntries& AEntries,
                             const TJobPriority& APriority)
  {
    // Subfolders rank one level below their parent, and the priority steps on for a folder that
    // already has a job too. With a, b and c listed and b already registered, c still gets the
    // third rank, so the order stays that of the listing.
    TJobPriority priority = JobPriorityDownLevel(APriority);
    const auto& ahead = ATree.Work().JobState().ListedAhead;
    // The entries are read under one hold of the entry lock; the jobs are
    // made after it.
    std::vector<std::pair<IVfsEntryRef, TJobPriority>> folders;
    {
      TVfsEntryLockGuard lock;
      for (IVfsEntryRef entry; AEntries.Next(entry);) {
        if (entry->EntryType() != etDir || !entry->IsLocal()) continue;
        if (!ahead.contains(entry.get())) folders.emplace_back(entry, priority);
        JobPriorityInc(priority);
      }
    }
    AEntries.Reset();
    for (const auto& [folder, folderPriority] : folders)
      AContext->MakeJob<TDirListAheadJob>(ATree, folder.get(), folderPriority)->Run();
  }

protected:
  void Init() override
  {
    TJob::Init();
    // The false stands where StartListing passes the FollowSymLinks rule. ListSubfoldersAhead
    // starts these jobs only while that rule is off, so both listings ask for the same thing.
    FListing = FFolder->EnumChildren(Context(), false);
    FListing->SetPriority(Priority());
    // The dependency is weak because a failed listing must not take this job down: the build job
    // fetches the failure through FailedListing and reports it on the row.
    AddDependency(FListing, jdtWeak);
  }
  void DoDependencyComplete(TJob*) override
  {
    // Going one level deeper needs a job still pending, a living tree and a context that is not
    // cancelling. Without the last test a cancelled build would keep spawning listings down the
    // hierarchy.
    if (Status() != jsPending || FTreeAlive.expired() || Context()->IsCancelling()) return;
    if (FListing->Status() != jsSuccess) return;
    if (const IVfsEnumEntriesExRef entries = VfsEnumJobResult(FListing)) {
      ListSubfolders(Context(), FTree, *entries, Priority());
      Context()->Run();
    }
  }

private:
  TDirTree& FTree;
  std::weak_ptr<bool> FTreeAlive;
  IVfsEntryRef FFolder;
  TJob* FListing = nullptr;
};

// The alignment of a build job run ahead of the job (StartAlignAhead). It
// is in no thread group: alignments of waiting folders run side by side, each
// on its own rows only (the installs stay in tree order).
class TDirAlignAheadJob final : public TThreadJob {
public:
  TDirAlignAheadJob(TJobContext* AContext, TDirBuildFolderJob& ABuild) : TThreadJob(AContext), FBuild(ABuild) {}

protected:
  void Execute() override { FBuild.AlignAhead(); }

private:
  TDirBuildFolderJob& FBuild;  // the build job completes after this one
};

}  // namespace

// A null Node stands for the root of the session's tree. The body reads entries through FNode, so
// the initializer has to resolve it first.
TDirBuildFolderJob::TDirBuildFolderJob(TJobContext* Context, TDirSession& Session, PVtNode Node,
                                       TDirBuildOptions Options, TDirSides Sides)
    : TThreadJob(Context), FSession(Session), FNode(Node ? Node : Session.Tree().Root()), FOptions(Options),
      FSides(Sides), FTreeAlive(Session.Tree().Work().AliveToken())
{
  TDirTree& tree = Tree();
  SetThreadGroup(Context->GetThreadGroup("TDirBuildFolderJob"));
  for (TDirSide side : BuildJobSides)
    if (tree.Supports(side))
      if (IVfsEntry* entry = tree.GetEntry(FNode, side)) {
        SetInfoString(entry->Name());
        break;
      }
  // One case-insensitive side is enough to compare the whole folder without case. With a
  // case-sensitive left and an insensitive right, names differing only in case still meet in the
  // merge; center and output have no say here.
  for (TDirSide side : {dsLeft, dsRight})
    if (IVfsEntry* entry = tree.GetEntry(FNode, side); entry && !entry->CaseSensitive()) CaseSensitive = false;
  CaptureAlignSettings();
  tree.Work().BuildJobMade(this);
}

TDirBuildFolderJob::~TDirBuildFolderJob()
{
  // The ahead job works on this object through a reference and may be adding rows right now.
  // Settling it first makes the row count below final and keeps the object alive for as long as it
  // is in use.
  SettleAlignAhead();
  if (FTreeAlive.expired()) return;
  if (!FNodeIsFreed) Tree().Work().BuildJobDone(this);
  // Rows still counted here never reached the tree, so the job has to delete them. After an
  // install or a failed completion the count is zero and the loop does nothing.
  for (std::int32_t i = 0; i < FNewNodeCount; ++i) Tree().DeleteNode(FNewNodes[i]);
}

TDirTree& TDirBuildFolderJob::Tree() const
{
  return FSession.Tree();
}

// Takes a snapshot of the rules and entries that alignment depends on. The worker then sees one
// consistent set of values, even if the user changes the rules or the sort key while the job
// waits.
void TDirBuildFolderJob::CaptureAlignSettings()
{
  TDirTree& tree = Tree();
  TDirRules& rules = tree.GetRules();
  TSettings s;
  s.HasCenter = tree.HasCenter();
  s.HasOutput = tree.HasOutput();
  s.Flattened = tree.GetFlattened();
  s.NormalizedAlignment = rules.NormalizedAlignment();
  s.IgnoreFileExts = rules.IgnoreFileExts();
  s.ArchiveHandling = rules.ArchiveHandling();
  s.ContentConditions = tree.FiltersHaveContentConditions();
  TDirAlignWithList& withs = rules.AlignWiths();
  for (int i = 0; i < withs.Count(); ++i) {
    // The items are copied one by one, because the job would otherwise hold on to objects that the
    // rules own and may change or drop.
    auto copy = std::make_unique<TDirAlignWithItem>();
    copy->Assign(*withs.Items(i));
    s.AlignWiths.push_back(std::move(copy));
  }
  for (TDirSide side : BuildJobSides)
    if (tree.Supports(side)) s.FolderEntries[side] = tree.GetEntry(FNode, side);
  // The path is what the align-with rules match folders against. It stays unset for a subfolder
  // without a left entry, which does no harm because ReplaceSubAlignComparison gives up before
  // reading it when either main side is absent.
  if (FNode == tree.Root())
    s.FolderPath = "./";
  else if (s.FolderEntries[dsLeft])
    s.FolderPath = tree.GetPath(FNode, dsLeft) + s.FolderEntries[dsLeft]->NormalizedName() + "/";
  // FlattenedRoots holds raw pointers for quick identity tests, and FlattenedRootRefs holds the
  // references that keep those entries alive. The two must be filled together.
  for (TDirSide side : BuildJobSides) {
    if (tree.GetMultiBase()) {
      TVfsEntryList& bases = tree.BaseList(side);
      for (int i = 0; i < bases.Count(); ++i) {
        s.FlattenedRootRefs.emplace_back(bases.Items(i));
        s.FlattenedRoots[side].push_back(bases.Items(i));
      }
    } else if (IVfsEntry* root = tree.GetEntry(tree.Root(), side)) {
      s.FlattenedRootRefs.emplace_back(root);
      s.FlattenedRoots[side].push_back(root);
    }
  }
  // The tree's key, which the installer compares with (the view state
  // follows it).
  s.SortCol = tree.GetSortCol();
  s.SortSide = tree.GetSortSideSetting();
  s.SortDown = tree.SortDescending();
  FSettings = std::move(s);
}

bool TDirBuildFolderJob::CanAlign(IVfsEntry* Entry1, IVfsEntry* Entry2) const
{
  return DirCanAlignEntries(Entry1, Entry2, FSettings.ArchiveHandling);
}

// Compares by pointer, so a root counts only if it is the very entry captured in the settings; an
// equal name or path is not enough.
bool TDirBuildFolderJob::IsFlattenedRoot(IVfsEntry* Entry, TDirSide Side) const
{
  const std::vector<IVfsEntry*>& roots = FSettings.FlattenedRoots[Side];
  return std::find(roots.begin(), roots.end(), Entry) != roots.end();
}

// Forgets the rows without deleting them. Call it once they belong to the tree or have been
// deleted, or they leak.
void TDirBuildFolderJob::ReleaseNewNodes()
{
  FNewNodes.clear();
  FNewNodeCount = 0;
}

// ---------------------------------------------------------------------------
// Alignment

void TDirBuildFolderJob::AlignComparison(TDirAlignEnumerator& Enumerator)
{
  // Pairs named by align-with rules are made first and taken out of the copied lists, so the merge
  // by name cannot give the same entries to other partners.
  std::unique_ptr<TDirMutableAlignEnumerator> replaced = ReplaceSubAlignComparison(Enumerator);
  TDirAlignEnumerator& work = replaced ? *replaced : Enumerator;
  // With no center, entries left alone by the exact merge are held back for the looser matches in
  // FixupInexactAlignments instead of becoming rows at once.
  CollectOrphans = !FSettings.HasCenter && (FSettings.NormalizedAlignment || FSettings.IgnoreFileExts);
  work.Reset();
  if (CollectOrphans) {
    LeftOrphans = std::make_unique<TVfsEntryList>();
    LeftOrphans->SetCaseSensitive(CaseSensitive);
    RightOrphans = std::make_unique<TVfsEntryList>();
    RightOrphans->SetCaseSensitive(CaseSensitive);
  }
  // The names are read once; the merge and the sort by name compare the
  // copies.
  TDirSnapshotAlignEnumerator snapshot(work);
  // Clears the pointer when the function ends, also by an exception, since the snapshot is a local
  // object. It is declared after the snapshot and so destroyed before it; AlignCompare and
  // SortNewNodes never see a dangling pointer.
  struct TNamesInUse {
    const TDirSnapshotAlignEnumerator*& Names;
    ~TNamesInUse() { Names = nullptr; }
  } inUse{FAlignNames};
  FAlignNames = &snapshot;
  SubAlignComparison(snapshot);
  replaced.reset();
  // This can still add rows, so it has to come before the sort.
  FixupInexactAlignments();
  // The sort key the rows are really ordered by is kept in the job. InstallNewNodes compares it
  // with the tree's key at that time to decide whether the order still holds.
  SortCol = FSettings.SortCol;
  SortDown = FSettings.SortDown;
  SortSide = FSettings.SortSide;
  FSortedByKey = DirColumnOfEntries(SortCol);
  if (FNewNodeCount > 0) SortNewNodes();
}

void TDirBuildFolderJob::SortNewNodes()
{
  // The vector is grown ahead of need, so its size may exceed the number of rows. The sort must
  // stop at FNewNodeCount, not at end().
  const auto begin = FNewNodes.begin(), end = FNewNodes.begin() + FNewNodeCount;
  if (FSortedByKey && SortCol != TDirSortCol::colName) {
    // Other columns read several fields of the entries: one hold of the
    // entry lock for the whole sort rather than several per comparison.
    TVfsEntryLockGuard lock;
    std::sort(begin, end, [this](PVtNode A, PVtNode B) { return SortNodesComparison(A, B) < 0; });
    return;
  }
  // By name (SortNodesComparison's order for the name and for columns the
  // installer sorts again): each row's name is read once, from the running
  // alignment's copies or else under one hold of the entry lock, and the
  // sort compares the copies.
  struct TSortKey {
    PVtNode Node;
    bool File;
    bool HasEntry;
    std::string Name;
  };
  TDirTree& tree = Tree();
  std::vector<TSortKey> keys(static_cast<std::size_t>(FNewNodeCount));
  {
    // The lock is taken on the first name the snapshot cannot supply and then held to the end of
    // the loop. If the snapshot knows them all, the lock is never taken.
    std::optional<TVfsEntryLockGuard> lock;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      TSortKey& key = keys[i];
      key.Node = FNewNodes[i];
      key.File = tree.GetIsFile(key.Node);
      IVfsEntry* entry = SortEntryOf(key.Node);
      key.HasEntry = entry != nullptr;
      if (!entry) continue;
      if (const TVfsSortName* copied = FAlignNames ? FAlignNames->SortNameOf(entry) : nullptr) {
        key.Name = copied->Name;
      } else {
        if (!lock) lock.emplace();
        key.Name = entry->Name();
      }
    }
  }
  const bool down = SortDown;
  // Ascending order puts folders before files and rows without an entry before rows with one.
  // Descending negates the whole result, the folder rule included: for a file A and a folder B, c
  // is 1, becomes -1, and the file comes first.
  std::sort(keys.begin(), keys.end(), [down](const TSortKey& A, const TSortKey& B) {
    int c = 0;
    if (A.File != B.File)
      c = A.File ? 1 : -1;
    else if (!A.HasEntry || !B.HasEntry)
      c = A.HasEntry ? 1 : (B.HasEntry ? -1 : 0);
    else
      c = VtCompareLogicalStr(A.Name, B.Name);
    return (down ? -c : c) < 0;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) FNewNodes[i] = keys[i].Node;
}

// Returns null when no rule can apply, and the caller then keeps its own enumerator. Otherwise the
// result is a full copy of the sides, less the pairs already turned into rows.
std::unique_ptr<TDirMutableAlignEnumerator> TDirBuildFolderJob::ReplaceSubAlignComparison(
    TDirAlignEnumerator& Enumerator)
{
  if (FSettings.AlignWiths.empty() || FSettings.HasCenter || !FSettings.FolderEntries[dsLeft] ||
      !FSettings.FolderEntries[dsRight])
    return nullptr;
  auto result = std::make_unique<TDirMutableAlignEnumerator>();
  Enumerator.Reset();
  // Every side is copied, so nothing the items leave is lost.
  for (TDirSide side : BuildJobSides) {
    TVfsEntryList& list = result->GetEntries(side);
    for (IVfsEntryRef entry; Enumerator.Next(side, entry);) list.Add(entry.get());
    IVfsEntry* folder = FSettings.FolderEntries[side].get();
    list.SetCaseSensitive(folder ? folder->CaseSensitive() : CaseSensitive);
    // The merge needs the entries in name order, and the lookup by new name below searches these
    // same lists.
    list.SetSorted(true);
  }
  TVfsEntryList& lefts = result->GetEntries(dsLeft);
  TVfsEntryList& rights = result->GetEntries(dsRight);
  if (lefts.Count() == 0 || rights.Count() == 0) return result;
  std::string newName;
  for (const std::unique_ptr<TDirAlignWithItem>& item : FSettings.AlignWiths) {
    // The rule is asked twice: here with the folder path alone, to skip rules meant for other
    // folders, and below with the entry's name alone, which yields the name to look for on the
    // other side.
    if (!item->Matches(FSettings.FolderPath, "", newName)) continue;
    const TDirSide srcSide = item->LeftIsSrc() ? dsLeft : dsRight;
    const TDirSide dstSide = item->LeftIsSrc() ? dsRight : dsLeft;
    TVfsEntryList& src = result->GetEntries(srcSide);
    TVfsEntryList& dst = result->GetEntries(dstSide);
    // Runs from the end because PairAndRemove deletes item i, which leaves the lower indexes
    // valid. The destination may run out first, which also ends the loop.
    for (int i = src.Count() - 1; i >= 0 && dst.Count() > 0; --i) {
      IVfsEntryRef entry = src.Items(i);
      if (!item->Matches("", entry->NormalizedName(), newName) || newName.empty()) continue;
      int index = -1;
      if (!dst.Find(newName, index, true) || !CanAlign(entry.get(), dst.Items(index))) continue;
      PairAndRemove(src, i, srcSide, dst, index, dstSide, true);
    }
  }
  return result;
}

// Merges up to four name-ordered sides in one pass, taking the smallest current name for each row.
// Left a, c and right b, c give a row for a alone, then b alone, then c paired. Names that are not
// clear-cut are gathered and split by kind; a nested call never does that again, so the recursion
// ends after one level.
void TDirBuildFolderJob::MergeAlign(TDirAlignEnumerator& Enumerator, bool Nested)
{
  std::array<IVfsEntryRef, 4> current;
  std::array<bool, 4> has{};
  for (TDirSide side : BuildJobSides) has[side] = Enumerator.Next(side, current[side]);
  const bool twoSided = !FSettings.HasCenter && !FSettings.HasOutput;
  for (;;) {
    int open = -1;
    for (int side = dsLeft; side <= dsOutput && open < 0; ++side)
      if (has[side]) open = side;
    if (open < 0) break;
    TDirEntryArray row;
    row[open] = current[open];
    IVfsEntry* smallest = current[open].get();
    bool ambiguous = false;
    for (int side = open + 1; side <= dsOutput; ++side) {
      if (!has[side]) continue;
      const int c = AlignCompare(smallest, current[side].get());
      // This side's entry sorts later. It stays current and takes part in a later row.
      if (c < 0) continue;
      if (c == 0) {
        if (!CanAlign(smallest, current[side].get())) {
          if (Nested) continue;  // the entry gets a row of its own later
          ambiguous = true;
        }
        row[side] = current[side];
      } else {
        // A smaller name was found, so the row starts over from this side. The sides dropped here
        // lose nothing, because enumerators advance only after the row is final.
        for (int k = open; k < side; ++k) row[k] = nullptr;
        row[side] = current[side];
        smallest = current[side].get();
        ambiguous = false;
        open = side;
      }
    }
    // Only sides that gave an entry to the row move on; the others keep theirs for the next round.
    for (int side = open; side <= dsOutput; ++side)
      if (row[side]) has[side] = Enumerator.Next(static_cast<TDirSide>(side), current[side]);
    // A clean pair is still ambiguous if the next entry on either side has the same name. Ignoring
    // case, left README, Readme against right Readme would pair README with Readme; treating it as
    // a run lets the exact names meet and leaves README on its own.
    if (!ambiguous && !Nested && twoSided && row[dsLeft] && row[dsRight] &&
        ((has[dsLeft] && AlignCompare(row[dsLeft].get(), current[dsLeft].get()) == 0) ||
         (has[dsRight] &&
          AlignCompare(row[dsRight].get(), current[dsRight].get()) == 0)))
      ambiguous = true;
    if (!ambiguous) {
      AddChildNode(row, false);
      continue;
    }
    // The run of this name on every side, split by kind.
    std::array<TDirMutableAlignEnumerator, 3> groups;
    // Drains the equal names from each side in the row, including duplicates behind the current
    // entry. The first different name stays in current for the next round.
    for (int side = open; side <= dsOutput; ++side) {
      if (!row[side]) continue;
      IVfsEntryRef entry = row[side];
      for (;;) {
        groups[BuildJobGroupOf(entry.get())].GetEntries(static_cast<TDirSide>(side)).Add(
            entry.get());
        if (!has[side] || AlignCompare(entry.get(), current[side].get()) != 0) break;
        entry = current[side];
        has[side] = Enumerator.Next(static_cast<TDirSide>(side), current[side]);
      }
    }
    for (TDirMutableAlignEnumerator& group : groups) {
      bool empty = true;
      for (TDirSide side : BuildJobSides) empty = empty && group.GetEntries(side).Count() == 0;
      if (empty) continue;
      // A flattened tree resolves namesakes by their folders. Otherwise a case-sensitive run needs
      // just a plain merge within its kind, and a case-insensitive one tries exact spelling before
      // position.
      if (FSettings.Flattened)
        FlattenSubAlignComparison(group);
      else if (CaseSensitive)
        MergeAlign(group, true);
      else
        CaseSensitiveSubAlignComparison(group);
    }
  }
}

// Pairs entries whose names are equal except perhaps for case. With left README, Readme and right
// Readme, readme, the exact pass joins the two Readme entries, and the positional pass then joins
// README with readme if they may align.
void TDirBuildFolderJob::CaseSensitiveSubAlignComparison(TDirMutableAlignEnumerator& Group)
{
  // Exact names first: each entry, side by side, takes the first entry of
  // that name on every later side.
  for (int a = dsLeft; a <= dsOutput; ++a) {
    TVfsEntryList& list = Group.GetEntries(static_cast<TDirSide>(a));
    int i = 0;
    while (i < list.Count()) {
      IVfsEntryRef entry = list.Items(i);
      const std::string name = entry->Name();
      TDirEntryArray row;
      row[a] = entry;
      bool hit = false;
      for (int b = a + 1; b <= dsOutput; ++b) {
        TVfsEntryList& other = Group.GetEntries(static_cast<TDirSide>(b));
        for (int j = 0; j < other.Count(); ++j)
          if (other.Items(j)->Name() == name && CanAlign(entry.get(), other.Items(j))) {
            row[b] = other.Items(j);
            other.Delete(j);
            hit = true;
            break;
          }
      }
      // The index advances only without a hit. After a hit the entry is deleted and its successor
      // slides into position i.
      if (!hit) {
        ++i;
        continue;
      }
      list.Delete(i);
      AddChildNode(row, false);
    }
  }
  // Then by position.
  int count = 0;
  for (TDirSide side : BuildJobSides) count = std::max(count, Group.GetEntries(side).Count());
  for (int k = 0; k < count; ++k) {
    TDirEntryArray row;
    std::vector<TDirEntryArray> singles;
    IVfsEntry* first = nullptr;
    for (TDirSide side : BuildJobSides) {
      TVfsEntryList& list = Group.GetEntries(side);
      if (k >= list.Count()) continue;
      IVfsEntry* entry = list.Items(k);
      // The first entry at this position sets the kind for the row. One that may not align with it
      // gets a row of its own instead of being lost.
      if (!first || CanAlign(first, entry)) {
        if (!first) first = entry;
        row[side] = entry;
      } else {
        singles.emplace_back();
        singles.back()[side] = entry;
      }
    }
    AddChildNode(row, false);
    for (const TDirEntryArray& single : singles) AddChildNode(single, false);
  }
}

// Uses the copied names when the snapshot knows both entries, and the live entries otherwise. Both
// ways apply the same case setting, so the merge sees one consistent order.
int TDirBuildFolderJob::AlignCompare(IVfsEntry* A, IVfsEntry* B) const
{
  if (FAlignNames)
    if (const TVfsSortName* a = FAlignNames->SortNameOf(A))
      if (const TVfsSortName* b = FAlignNames->SortNameOf(B)) return SortCompareNames(*a, *b, CaseSensitive);
  return SortCompareEntries(A, B, CaseSensitive, nullptr);
}

// Counts the folders between the entry and its flattened root. For root/a/b/f the parents are b, a
// and root, and the walk stops at root with a depth of 2.
int TDirBuildFolderJob::FlattenDepth(IVfsEntry* Entry, TDirSide Side) const
{
  int depth = 0;
  for (IVfsEntryRef folder = Entry->Parent(); folder && !IsFlattenedRoot(folder.get(), Side); folder = folder->Parent())
    ++depth;
  return depth;
}

// Compares only the enclosing folders, from the innermost outwards, for at most Levels steps; the
// entries' own names are taken to be equal already. An entry whose chain reaches the root first
// sorts after the other, and at zero levels any two entries count as equal.
int TDirBuildFolderJob::FlattenCompareEntries(IVfsEntry* A, TDirSide SideA, IVfsEntry* B, TDirSide SideB,
                                              int Levels) const
{
  IVfsEntryRef a = A, b = B;
  for (int level = 0; level < Levels; ++level) {
    a = a ? a->Parent() : nullptr;
    b = b ? b->Parent() : nullptr;
    const bool rootA = !a || IsFlattenedRoot(a.get(), SideA);
    const bool rootB = !b || IsFlattenedRoot(b.get(), SideB);
    if (rootA) return rootB ? 0 : 1;
    if (rootB) return -1;
    if (const int c = SortCompareEntries(a.get(), b.get(), CaseSensitive, nullptr)) return c;
  }
  return 0;
}

// Pairs namesakes from different folders, best match first. With left x/f, y/f and right y/f, z/f,
// the pass at level 1 joins the two y/f entries and sets x/f and z/f aside; the pass at level 0
// then joins those two.
void TDirBuildFolderJob::FlattenSubAlignComparison(TDirMutableAlignEnumerator& Group)
{
  std::array<std::vector<IVfsEntryRef>, 4> lists;
  int levels = 0;
  for (TDirSide side : BuildJobSides)
    for (IVfsEntryRef entry; Group.Next(side, entry);) {
      levels = std::max(levels, FlattenDepth(entry.get(), side));
      lists[side].push_back(entry);
    }
  const auto sidesLeft = [&lists] {
    int n = 0;
    for (const auto& list : lists) n += list.empty() ? 0 : 1;
    return n;
  };
  // Each pass matches over as many folders as it sorted by, so an entry
  // pairs with the one in the same folders before any namesake elsewhere;
  // the pass at no level pairs what remains in order.
  while (sidesLeft() >= 2) {
    // The sort must be stable: entries in equal folders keep the order of the previous pass, and
    // at level 0, where all compare equal, that order alone decides who pairs with whom.
    for (TDirSide side : BuildJobSides)
      std::stable_sort(lists[side].begin(), lists[side].end(), [&](const IVfsEntryRef& x, const IVfsEntryRef& y) {
        return FlattenCompareEntries(x.get(), side, y.get(), side, levels) < 0;
      });
    std::array<std::size_t, 4> pos{};
    std::array<std::vector<IVfsEntryRef>, 4> rest;
    for (;;) {
      int live = 0, min = -1;
      for (TDirSide side : BuildJobSides) {
        if (pos[side] >= lists[side].size()) continue;
        ++live;
        if (min < 0 || FlattenCompareEntries(lists[min][pos[min]].get(), static_cast<TDirSide>(min),
                                             lists[side][pos[side]].get(), side, levels) > 0)
          min = side;
      }
      if (live < 2) break;
      TDirEntryArray row;
      int matched = 0;
      for (TDirSide side : BuildJobSides)
        if (pos[side] < lists[side].size() &&
            FlattenCompareEntries(lists[min][pos[min]].get(), static_cast<TDirSide>(min),
                                  lists[side][pos[side]].get(), side, levels) == 0) {
          row[side] = lists[side][pos[side]];
          ++matched;
        }
      // The smallest entry matches itself, so a count of 1 means it found no partner. It is then
      // set aside for the next, less strict pass.
      if (matched >= 2) {
        for (TDirSide side : BuildJobSides)
          if (row[side]) ++pos[side];
        AddChildNode(row, false);
      } else {
        rest[min].push_back(lists[min][pos[min]++]);
      }
    }
    for (TDirSide side : BuildJobSides) {
      // The pass stops when fewer than two sides have entries left. What the last side still holds
      // was never looked at and has to join the leftovers.
      rest[side].insert(rest[side].end(), lists[side].begin() + static_cast<std::ptrdiff_t>(pos[side]),
                        lists[side].end());
      lists[side] = std::move(rest[side]);
    }
    if (levels <= 0) break;
    --levels;
  }
  for (TDirSide side : BuildJobSides)
    for (const IVfsEntryRef& entry : lists[side]) {
      TDirEntryArray row;
      row[side] = entry;
      AddChildNode(row, false);
    }
}

void TDirBuildFolderJob::FixupInexactAlignments()
{
  if (!CollectOrphans) return;
  // Must be off before rows are added again, or AddChildNode would put the leftovers back into the
  // orphan lists instead of making rows.
  CollectOrphans = false;
  if (LeftOrphans->Count() > 0 && RightOrphans->Count() > 0) {
    LeftOrphans->SetSorted(true);
    RightOrphans->SetSorted(true);
    // The normalized match goes first, so the looser match without extensions sees only what
    // remains. Only pairs from the latter are flagged inexact.
    if (FSettings.NormalizedAlignment) FindInexactAlignments(FindNormalizedMatch, false);
    if (FSettings.IgnoreFileExts) FindInexactAlignments(FindIgnoreExtMatch, true);
  }
  const std::unique_ptr<TVfsEntryList> lefts = std::move(LeftOrphans);
  const std::unique_ptr<TVfsEntryList> rights = std::move(RightOrphans);
  for (int i = 0; i < lefts->Count(); ++i) {
    TDirEntryArray row;
    row[dsLeft] = lefts->Items(i);
    AddChildNode(row, false);
  }
  for (int i = 0; i < rights->Count(); ++i) {
    TDirEntryArray row;
    row[dsRight] = rights->Items(i);
    AddChildNode(row, false);
  }
}

// Looks for partners in both directions, since a match found from a right entry need not have been
// found from the left one. Found pairs leave both lists, so neither a later entry nor the next
// match function can use them twice.
void TDirBuildFolderJob::FindInexactAlignments(TMatchFunc Match, bool Inexact)
{
  TVfsEntryList& lefts = *LeftOrphans;
  TVfsEntryList& rights = *RightOrphans;
  for (TDirSide srcSide : {dsLeft, dsRight}) {
    TVfsEntryList& src = srcSide == dsLeft ? lefts : rights;
    TVfsEntryList& dst = srcSide == dsLeft ? rights : lefts;
    const TDirSide dstSide = srcSide == dsLeft ? dsRight : dsLeft;
    for (int i = src.Count() - 1; i >= 0; --i) {
      // Tested before each lookup, because a pair made in the previous step may have emptied a
      // list.
      if (lefts.Count() == 0 || rights.Count() == 0) return;
      IVfsEntryRef entry = src.Items(i);
      int index = -1;
      if (!Match(0, entry.get(), dst, index) || !CanAlign(entry.get(), dst.Items(index))) continue;
      PairAndRemove(src, i, srcSide, dst, index, dstSide, Inexact);
    }
  }
}

void TDirBuildFolderJob::PairAndRemove(TVfsEntryList& Src, int SrcIndex, TDirSide SrcSide, TVfsEntryList& Dst,
                                       int DstIndex, TDirSide DstSide, bool Inexact)
{
  TDirEntryArray row;
  // The row takes its references before the lists drop the entries, so they stay alive in between.
  // Deleting first would also shift the items the indexes point to.
  row[SrcSide] = Src.Items(SrcIndex);
  row[DstSide] = Dst.Items(DstIndex);
  Src.Delete(SrcIndex);
  Dst.Delete(DstIndex);
  AddChildNode(row, Inexact);
}

// The one place where alignment makes rows. Rows with no entry are ignored, and a lone left or
// right entry is diverted to the orphan lists while these are being collected.
void TDirBuildFolderJob::AddChildNode(const TDirEntryArray& Row, bool Inexact)
{
  const bool left = Row[dsLeft] != nullptr, right = Row[dsRight] != nullptr;
  const bool others = Row[dsCenter] || Row[dsOutput];
  if (!left && !right && !others) return;
  if (CollectOrphans && !others && left != right) {
    (left ? *LeftOrphans : *RightOrphans).Add((left ? Row[dsLeft] : Row[dsRight]).get());
    return;
  }
  if (FNewNodeCount == static_cast<std::int32_t>(FNewNodes.size()))
    FNewNodes.resize(VtNewLength(FNewNodeCount, 10));
  // The node is created but not attached to the folder, which happens in InstallNewNodes. The
  // count goes up only after creation succeeds, so cleanup never meets an unfilled slot.
  PVtNode node = Tree().CreateChildCompare(Row, FSettings.ArchiveHandling, FSettings.ContentConditions);
  FNewNodes[FNewNodeCount++] = node;
  Tree().SetFlag(node, dirFlagInexact, Inexact);
}

// Sorting by name ignores the sort side and uses the first side that has an entry. For other
// columns the chosen side is preferred, and a row with nothing there falls back to the same scan.
IVfsEntry* TDirBuildFolderJob::SortEntryOf(PVtNode Node) const
{
  TDirTree& tree = Tree();
  if (SortCol != TDirSortCol::colName && (SortSide <= dsRight || FSettings.HasCenter || FSettings.HasOutput))
    if (IVfsEntry* entry = tree.GetEntry(Node, SortSide)) return entry;
  for (TDirSide side : BuildJobSides)
    if (side <= dsRight || (side == dsCenter ? FSettings.HasCenter : FSettings.HasOutput))
      if (IVfsEntry* entry = tree.GetEntry(Node, side)) return entry;
  return nullptr;
}

int TDirBuildFolderJob::SortNodesComparison(PVtNode Node1, PVtNode Node2) const
{
  // The tree's order (TDirTree::CompareNodes) for the columns the entries
  // hold; by name for the others, which the installer sorts again. Reads
  // only the new rows and their entries, so it runs on the worker.
  TDirTree& tree = Tree();
  const bool file1 = tree.GetIsFile(Node1), file2 = tree.GetIsFile(Node2);
  if (file1 != file2) return file1 ? 1 : -1;
  IVfsEntry* e1 = SortEntryOf(Node1);
  IVfsEntry* e2 = SortEntryOf(Node2);
  int c = 0;
  if (!e1 || !e2) {
    c = e1 ? 1 : (e2 ? -1 : 0);
  } else {
    // A column that cannot be compared counts as a tie, and ties are settled by name, so equal
    // sizes or times still give a predictable order.
    if (!DirCompareEntriesByColumn(e1, e2, FSortedByKey ? SortCol : TDirSortCol::colName, c)) c = 0;
    if (c == 0 && SortCol != TDirSortCol::colName) c = VtCompareLogicalStr(e1->Name(), e2->Name());
  }
  return SortDown ? -c : c;
}

// ---------------------------------------------------------------------------
// The build

void TDirBuildFolderJob::ChildEntryChanged(IVfsEntry* Entry, TDirSide Side, TVfsEntryChangeType Change)
{
  // Only additions and removals need replaying after the install; entries changed in place are
  // read there anyway, when the statuses are computed.
  if (Change != ectRemoved && Change != ectAdded) return;
  TJob* listing = FEnumJobs[Side];
  // Until the side's listing completed, the listing itself has the change.
  if (!listing || !listing->IsCompleted()) return;
  FPendingChanges.push_back({IVfsEntryRef(Entry), Side, Change});
}

void TDirBuildFolderJob::NodeFreed()
{
  if (FNodeIsFreed) return;
  // The count an owner raised in Init goes back once, here or in DoCompleted.
  if (FBuildState == bsOwner && !Finalized()) Tree().Work().UpdatePendingJobCount(FNode, -1);
  FNodeIsFreed = true;
  if (!IsCompleted()) Cancel();
}

// Only listings that succeeded contribute, so a failed side looks empty here; DoDependencyComplete
// has already marked the row for it.
std::unique_ptr<TDirAlignEnumerator> TDirBuildFolderJob::CreateSimpleEnum() const
{
  auto result = std::make_unique<TDirSimpleAlignEnumerator>();
  for (TDirSide side : BuildJobSides) {
    TJob* listing = FEnumJobs[side];
    if (!listing || listing->Status() != jsSuccess) continue;
    if (IVfsEnumEntriesExRef entries = VfsEnumJobResult(listing)) result->AddEntries(side, entries.get());
  }
  return result;
}

// Sorting by CRC or version needs values that may not have been read yet. The missing ones become
// jobs this job depends on, so alignment waits for them; other columns return at once.
void TDirBuildFolderJob::FillSortData(TDirAlignEnumerator& Enumerator)
{
  const TDirSortCol column = FSettings.SortCol;
  if (column != TDirSortCol::colCRC && column != TDirSortCol::colVersion) return;
  bool added = false;
  Enumerator.Reset();
  for (TDirSide side : BuildJobSides)
    for (IVfsEntryRef entry; Enumerator.Next(side, entry);) {
      if (entry->EntryType() != etFile) continue;
      TJob* job = nullptr;
      if (column == TDirSortCol::colCRC) {
        std::uint32_t crc = 0;
        if (entry->GetCRC32(crc) == gaNotAvailable) job = Context()->MakeJob<TVfsGetCRC32Job>(entry.get());
      } else {
        TVfsVersion version = NIL_VERSION;
        if (entry->GetExeVersion(version) == gaNotAvailable)
          job = Context()->MakeJob<TVfsGetExeVersionJob>(entry.get());
      }
      if (!job) continue;
      AddDependency(job, jdtWeak);
      job->Run();
      added = true;
    }
  Enumerator.Reset();
  if (added) Context()->Run();
}

void TDirBuildFolderJob::Init()
{
  TThreadJob::Init();
  TDirTree& tree = Tree();
  if (FNode != tree.Root()) {
    bool skipped = false;
    for (TDirSide side : BuildJobSides) {
      if (!tree.Supports(side)) continue;
      IVfsEntry* entry = tree.GetEntry(FNode, side);
      if (!entry || !entry->IsLinkRecursive(tree.GetEntry(tree.Root(), side))) continue;
      tree.SetOpenError(FNode, side, true);
      Context()->Log(Format(BuildJobRecursiveLinkText, {entry->Spec()}), lmtWarning);
      skipped = true;
    }
    // Thrown after the loop, so that a link recursive on several sides is marked and logged on
    // each of them.
    if (skipped) throw EResourceError(std::string());
  }
  // Another job already builds this node, so this one only waits for it and makes no rows. Its own
  // expand and recurse options still apply in DoCompleted.
  if (TDirBuildFolderJob* owner = tree.Work().GetBuildJob(FNode); owner && owner != this) {
    FBuildState = bsFollower;
    AddDependency(owner, jdtStrong);
    if (owner->Context() == Context() && JobPriorityCompare(Priority(), owner->Priority()) == 1)
      owner->SetPriority(Priority());
    return;
  }
  if (tree.GetFlag(FNode, dirFlagBuilt)) {
    Completed();
    return;
  }
  StartListings();
}

void TDirBuildFolderJob::StartListings()
{
  TDirTree& tree = Tree();
  FBuildState = bsOwner;
  auto& ahead = tree.Work().JobState().ListedAhead;
  for (TDirSide side : BuildJobSides) {
    if (!tree.Supports(side)) continue;
    IVfsEntry* entry = tree.GetEntry(FNode, side);
    if (!entry) continue;
    // A listing run ahead is waited for; the side's listing starts after it.
    if (const auto it = ahead.find(entry); it != ahead.end() && it->second->Context() == Context()) {
      FAheadJobs[side] = it->second;
      // Taken out of the map so that no other build job claims the same listing; the ahead job's
      // destructor then finds nothing to erase.
      ahead.erase(it);
      AddDependency(FAheadJobs[side], jdtWeak);
      continue;
    }
    StartListing(side);
  }
  // Raised once per owner and lowered once, in NodeFreed or DoCompleted.
  tree.Work().UpdatePendingJobCount(FNode, 1);
  tree.Work().JobState().BuildJobs[FNode] = this;
  Context()->Run();
}

void TDirBuildFolderJob::StartListing(TDirSide Side)
{
  TDirTree& tree = Tree();
  TJob* listing = nullptr;
  // The cast holds because FAheadJobs is filled from ListedAhead alone. Reusing a failed listing
  // reports its error without reading the folder again.
  if (TJob* ahead = FAheadJobs[Side]) listing = static_cast<TDirListAheadJob*>(ahead)->FailedListing();
  if (!listing) listing = tree.GetEntry(FNode, Side)->EnumChildren(Context(), tree.GetRules().FollowSymLinks());
  FEnumJobs[Side] = listing;
  listing->SetPriority(Priority());
  AddDependency(listing, jdtWeak);
}

void TDirBuildFolderJob::DoDependencyComplete(TJob* ADependency)
{
  TThreadJob::DoDependencyComplete(ADependency);
  if (FBuildState == bsOwner && Status() == jsPending) {
    bool started = false;
    for (TDirSide side : BuildJobSides)
      if (FAheadJobs[side] == ADependency && !FEnumJobs[side] && TreeAlive() && Tree().GetEntry(FNode, side)) {
        StartListing(side);
        started = true;
      }
    if (started) Context()->Run();
    if (!FSubfoldersListed) ListSubfoldersAhead();
    if (ADependency == FAlignJob) {
      bool done = false;
      {
        std::lock_guard lock(FAlignLock);
        done = FAlignState == aasDone;
      }
      // The alignment is a weak dependency, so its error has to be captured explicitly.
      if (FAlignJob->Status() == jsError)
        CaptureDependencyError(FAlignJob);
      else if (done)
        SetSynchronized(true);
    } else if (FChained && !FAlignJob && !IsRunnable()) {
      StartAlignAhead();
    }
  }
  // From here on nothing is left to wait for. This part can run again when FillSortData adds jobs,
  // which is why FListingFailureMarked guards the failure mark.
  if (!IsRunnable()) return;
  if (FBuildState == bsFollower) {
    Completed();
    return;
  }
  TDirTree& tree = Tree();
  bool marked = false;
  for (TDirSide side : BuildJobSides) {
    TJob* listing = FEnumJobs[side];
    if (!tree.Supports(side) || !listing) continue;
    const bool failed = listing->Status() == jsError && tree.GetEntry(FNode, side) != nullptr;
    tree.SetOpenError(FNode, side, failed);
    if (!failed) continue;
    // The row counts as failed, so a shorter list never reads as complete.
    if (!FListingFailureMarked) tree.Work().MarkListingFailed(FNode, listing, tree.GetEntry(FNode, side));
    marked = true;
    // A subfolder that cannot be listed on a side fails; the root keeps its
    // other sides.
    if (FNode != tree.Root() && Status() == jsPending) CaptureDependencyError(listing);
  }
  FListingFailureMarked = FListingFailureMarked || marked;
  if (IsRunnable()) FillSortData(*CreateSimpleEnum());
}

void TDirBuildFolderJob::ListSubfoldersAhead()
{
  for (TDirSide side : BuildJobSides)
    if ((FAheadJobs[side] && !FEnumJobs[side]) || (FEnumJobs[side] && !FEnumJobs[side]->IsCompleted())) return;
  // Set before the checks below, so the decision is made once even when it is to list nothing.
  FSubfoldersListed = true;
  if (!FOptions.Contains(boRecursive) || FOptions.Contains(boDontRecurseTopOrphans) || Context()->IsCancelling())
    return;
  TDirTree& tree = Tree();
  if (FSettings.Flattened || tree.GetMultiBase() || tree.GetRules().FollowSymLinks()) return;
  for (TDirSide side : BuildJobSides)
    if (tree.Supports(side) && !FSides.Contains(side)) return;
  for (TDirSide side : BuildJobSides) {
    TJob* listing = FEnumJobs[side];
    if (!listing || listing->Status() != jsSuccess) continue;
    if (const IVfsEnumEntriesExRef entries = VfsEnumJobResult(listing))
      TDirListAheadJob::ListSubfolders(Context(), tree, *entries, Priority());
  }
  Context()->Run();
}

void TDirBuildFolderJob::StartAlignAhead()
{
  if (Context()->IsCancelling() || !TreeAlive()) return;
  // Sorted by values that jobs read first (FillSortData): aligned in turn.
  if (FSettings.SortCol == TDirSortCol::colCRC || FSettings.SortCol == TDirSortCol::colVersion) return;
  TDirTree& tree = Tree();
  for (TDirSide side : BuildJobSides) {
    if (!tree.Supports(side) || !tree.GetEntry(FNode, side)) continue;
    // Only over listings that all succeeded: a failure fails the job.
    const TJob* listing = FEnumJobs[side];
    if (!listing || listing->Status() != jsSuccess) return;
  }
  {
    // The state must be queued before the job runs, since AlignAhead returns without aligning in
    // any other state.
    std::lock_guard lock(FAlignLock);
    FAlignState = aasQueued;
  }
  auto* job = Context()->MakeJob<TDirAlignAheadJob>(*this);
  FAlignJob = job;
  job->SetPriority(Priority());
  AddDependency(job, jdtWeak);
  job->Run();
  Context()->Run();
}

void TDirBuildFolderJob::AlignAhead()
{
  {
    std::lock_guard lock(FAlignLock);
    if (FAlignState != aasQueued) return;
    FAlignState = aasRunning;
  }
  // A failure settles as aasFailed, and the build job fails with it.
  TAlignAheadState result = aasFailed;
  // Publishes the result on every way out, also by an exception. Without it SettleAlignAhead could
  // wait forever.
  const auto settle = VtOnScopeExit([&] {
    {
      std::lock_guard lock(FAlignLock);
      FAlignState = result;
    }
    FAlignSettled.notify_all();
  });
  const std::unique_ptr<TDirAlignEnumerator> enumerator = CreateSimpleEnum();
  AlignComparison(*enumerator);
  result = aasDone;
}

bool TDirBuildFolderJob::SettleAlignAhead()
{
  std::unique_lock lock(FAlignLock);
  // A queued alignment is dropped rather than waited for, and the caller aligns by itself. The
  // lock ensures that only one of the two makes the rows.
  if (FAlignState == aasQueued) FAlignState = aasDropped;
  FAlignSettled.wait(lock, [this] { return FAlignState != aasRunning; });
  // Rows of a failed alignment are the installer's to delete, never to add to.
  return FAlignState == aasDone || FAlignState == aasFailed;
}

void TDirBuildFolderJob::Execute()
{
  if (SettleAlignAhead()) return;
  const std::unique_ptr<TDirAlignEnumerator> enumerator = CreateSimpleEnum();
  AlignComparison(*enumerator);
}

void TDirBuildFolderJob::PriorityChanged()
{
  TThreadJob::PriorityChanged();
  for (TJob* listing : FEnumJobs)
    if (listing && !listing->IsCompleted()) listing->SetPriority(Priority());
}

void TDirBuildFolderJob::InstallNewNodes()
{
  TDirTree& tree = Tree();
  if (tree.GetFlag(FNode, dirFlagArchive)) tree.SwitchArchiveToFolder(FNode);
  // The rows are copied out and released before they are attached, so the job's cleanup can no
  // longer delete nodes the tree owns.
  std::vector<PVtNode> rows(FNewNodes.begin(), FNewNodes.begin() + FNewNodeCount);
  ReleaseNewNodes();
  // Rows are shown once they have their statuses (the display filter reads them).
  const bool fresh = TVtMapTree::ChildCount(FNode) == 0;
  if (fresh)
    tree.InitChild(FNode, rows, static_cast<int>(rows.size()));
  else
    for (PVtNode row : rows) tree.AddChild(FNode, row);
  {
    // The statuses read the entries' names and attributes: the entry lock
    // is taken once for the folder.
    TVfsEntryLockGuard lock;
    for (PVtNode row : rows) tree.UpdateCompareStatus(row);
  }
  // The worker's order stands only for a folder that had no children, a column the entries hold,
  // and a sort key unchanged since the job was made.
  if (!fresh || !FSortedByKey || tree.GetSortCol() != SortCol || tree.GetSortSideSetting() != SortSide ||
      tree.SortDescending() != SortDown)
    tree.SortChildren(FNode);
  tree.SetFlag(FNode, dirFlagBuilt, true);
  if (fresh) tree.RefreshChildren(FNode);
  if (!Context()->IsCancelling()) {
    tree.Work().QueueContentComparisons(FNode, FOptions.Contains(boExpandDiffs));
    tree.Work().QueueContentSearches(FNode);
  }
  tree.UpdateCompareStatus(FNode);
  const int last = tree.HasCenter() ? dcsMergeable : dcsConflict;
  // Adds this folder's counts to each ancestor: 3 rows of one status here raise that status by 3
  // all the way up.
  for (PVtNode p = TVtMapTree::Parent(FNode); p; p = TVtMapTree::Parent(p))
    for (int status = dcsUnknown; status <= last; ++status) {
      const auto s = static_cast<TDirCompareStatus>(status);
      if (const std::int32_t count = tree.GetStatusCounts(FNode, s); count != 0)
        tree.SetStatusCounts(p, s, tree.GetStatusCounts(p, s) + count);
    }
  std::vector<TPendingChange> changes;
  // Swapped out first, so the loop walks a list that nothing can append to meanwhile.
  changes.swap(FPendingChanges);
  for (const TPendingChange& change : changes) tree.Work().EntryChanged(this, change.Entry.get(), change.Change);
}

void TDirBuildFolderJob::DoCompleted()
{
  // A cancelled job may complete while its alignment runs ahead.
  SettleAlignAhead();
  // A job cancelled with its context after its tree went (it never ran).
  if (FTreeAlive.expired()) {
    FNewNodeCount = 0;
    TThreadJob::DoCompleted();
    return;
  }
  TDirTree& tree = Tree();
  if (!FNodeIsFreed) tree.Work().BuildJobDone(this);
  if (FBuildState == bsOwner) {
    if (!FNodeIsFreed) tree.Work().UpdatePendingJobCount(FNode, -1);
    auto& jobs = tree.Work().JobState().BuildJobs;
    if (auto it = jobs.find(FNode); it != jobs.end() && it->second == this) jobs.erase(it);
  }
  if (Status() != jsSuccess || FNodeIsFreed) {
    for (std::int32_t i = 0; i < FNewNodeCount; ++i) tree.DeleteNode(FNewNodes[i]);
    ReleaseNewNodes();
    if (!FNodeIsFreed) tree.NodeChanged(FNode);
    // A failure of the job's own (not a listing's) goes to the log.
    if (Status() == jsError && !DependencyError())
      if (const std::string text = GetErrorString(); !text.empty()) Context()->Log(text, lmtWarning);
    return;
  }
  if (FNode != tree.Root() || Session().GetBaseCount() == 1) {
    // A side of the folder removed while the job ran: the new rows lose
    // their entries there, and rows left with none go.
    TDirSides gone;
    for (TDirSide side : BuildJobSides)
      if (FEnumJobs[side] && tree.Supports(side) && !tree.GetEntry(FNode, side)) gone.Include(side);
    if (!gone.Empty())
      for (std::int32_t i = FNewNodeCount - 1; i >= 0; --i) {
        PVtNode row = FNewNodes[i];
        bool remains = false;
        for (TDirSide side : BuildJobSides) {
          if (!tree.Supports(side)) continue;
          if (gone.Contains(side))
            tree.SetEntry(row, side, nullptr);
          else if (tree.GetEntry(row, side))
            remains = true;
        }
        if (remains) continue;
        tree.DeleteNode(row);
        FNewNodes.erase(FNewNodes.begin() + i);
        --FNewNodeCount;
      }
  }
  if (FBuildState == bsOwner) InstallNewNodes();
  if (FNode != tree.Root() && FOptions.Contains(boExpandDiffs)) {
    const TDirCompareStatusSet diffs = tree.GetStatusSet(FNode) - TDirCompareStatusSet{dcsNone, dcsUnknown, dcsSame};
    if (!diffs.Empty())
      for (PVtNode p = FNode; p && p != tree.Root(); p = TVtMapTree::Parent(p)) tree.SetExpanded(p, true);
  }
  if (!Context()->IsCancelling()) {
    if (FOptions.Contains(boExpand)) {
      if (FOptions.Contains(boRecursive)) {
        const TJobPriority priority = Priority();
        tree.Work().ExpandAllEx(FNode, Context(), &priority, FOptions.Contains(boFromLoadBase));
      } else {
        tree.SetExpanded(FNode, true);
        if (FBuildState == bsOwner && tree.GetRules().AutoBuild() && tree.GetFlag(FNode, dirFlagArchive))
          BuildChildren(FNode, Priority());
      }
    } else if (FOptions.Contains(boRecursive)) {
      BuildChildren(FNode, Priority());
    }
  }
  tree.NodeCanExpandBuildCompleted(this, FNode);
  TThreadJob::DoCompleted();
}

void TDirBuildFolderJob::BuildChildren(PVtNode Node, const TJobPriority& Priority)
{
  // Installs follow tree order: each new job waits for the previous one,
  // and the job that comes after this one (FSuccessor) for the last, so a
  // folder's whole subtree is built before its next sibling, whichever
  // listing ends first. Listings still run side by side.
  TDirBuildFolderJob* previous = nullptr;
  const std::function<void(PVtNode, const TJobPriority&)> walk = [&](PVtNode Folder, const TJobPriority& Parent) {
    TDirTree& tree = Tree();
    TJobPriority priority = JobPriorityDownLevel(Parent);
    for (int i = 0; i < TVtMapTree::ChildCount(Folder); ++i) {
      PVtNode child = TVtMapTree::Child(Folder, i);
      if (!tree.GetIsFolder(child)) continue;
      if (tree.IsCompletelyFileFiltered(child) && !FOptions.Contains(boIncludeFiltered)) continue;
      if (!tree.GetEntry(child, dsCenter) && !tree.GetEntry(child, dsOutput)) {
        const bool rightMissing = !tree.GetEntry(child, dsRight);
        const bool leftMissing = !tree.GetEntry(child, dsLeft);
        if ((rightMissing || leftMissing) && FOptions.Contains(boDontRecurseTopOrphans)) continue;
        if (rightMissing && !FSides.Contains(dsLeft)) continue;
        if (leftMissing && !FSides.Contains(dsRight)) continue;
      }
      // A folder already built needs no job, but folders below it may, so the walk goes on inside
      // it.
      if (tree.GetFlag(child, dirFlagBuilt)) {
        walk(child, priority);
      } else {
        // The new job recurses by itself. The side and orphan limits apply to folders this walk
        // visits, not to those below the new job.
        auto* job = Context()->MakeJob<TDirBuildFolderJob>(
            FSession, child,
            FOptions - TDirBuildOptions{boExpand, boDontRecurseTopOrphans} + TDirBuildOptions{boRecursive},
            TDirSides{dsLeft, dsRight, dsCenter, dsOutput});
        job->SetPriority(priority);
        if (previous) {
          job->AddDependency(previous, jdtWeak);
          job->FChained = true;
          previous->FSuccessor = job;
        }
        previous = job;
      }
      JobPriorityInc(priority);
    }
  };
  walk(Node, Priority);
  if (!previous) return;
  // With siblings A and B, B first waits for A. When A creates jobs A1 and A2, A2 inherits B as
  // its successor and B waits for A2 too, so A's subtree is finished before B installs.
  previous->FSuccessor = FSuccessor;
  if (FSuccessor && !FSuccessor->IsCompleted()) {
    FSuccessor->AddDependency(previous, jdtWeak);
    FSuccessor->FChained = true;
  }
  Context()->Run();
}
