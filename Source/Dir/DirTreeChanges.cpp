// The folder tree's change processing: the pending set and its pass, the
// mapping of setting changes onto it, refreshes, change watches on the base
// folders and the rows a change notice touches, and swapping sides.
//
// Everything here runs on the main thread. While the session cancels and
// waits for its jobs, the main loop keeps running: change notices that
// arrive then are kept and applied after the wait (or dropped when the tree
// is cleared, since the rebuild reads everything again), and a pass asked
// for then does nothing.
#include "DirTree.h"

#include "DirAlign.h"
#include "DirBuildJob.h"
#include "DirFilters.h"
#include "DirNameFilter.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::array<TDirSide, 4> DirChangesSides{dsLeft, dsRight, dsCenter, dsOutput};
constexpr TDirSides DirChangesAllSides{dsLeft, dsRight, dsCenter, dsOutput};

inline constexpr TVtResourceString SDirAutomaticRefresh{"dirtree.sautomaticrefresh", "Automatic refresh"};

// The statuses that trade places when two sides do.
constexpr std::array<std::pair<TDirCompareStatus, TDirCompareStatus>, 4> DirChangesSwapPairs{{
    {dcsLeftChanged, dcsRightChanged},
    {dcsLeftAdded, dcsRightAdded},
    {dcsLeftDeleted, dcsRightDeleted},
    {dcsLeftUnbuiltAdded, dcsRightUnbuiltAdded},
}};

// How often deferred notices look whether the wait is over.
constexpr int DirChangesDeferredRetryMs = 20;

// Resets a flag when the scope ends (also when it raises).
struct TDirChangesFlagScope {
  bool& Flag;
  explicit TDirChangesFlagScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TDirChangesFlagScope() { Flag = false; }
};

}  // namespace

TDirHandling TDirTree::InitialDirHandling() const { return FSession.GetState().DirHandling(); }

std::unique_ptr<TVtMainThreadTimer> TDirTree::MakeRefreshTimer()
{
  auto timer = std::make_unique<TVtMainThreadTimer>([this] { RefreshTimerTimer(); });
  const std::int32_t seconds = FSession.GetRules().RefreshInterval();
  timer->SetInterval(seconds * 1000);
  timer->SetEnabled(seconds > 0);
  return timer;
}

// ---------------------------------------------------------------------------
// Clearing and refreshing

void TDirTree::CancelAndClear()
{
  // A clear asked for while one waits (a notice, a timer) is covered by it.
  if (FClearing) return;
  TDirChangesFlagScope clearing(FClearing);
  FSession.CancelAndWaitFor();
  CancelBkgndJobs();
  ClearAllRows();
  // The rebuild reads everything again.
  FDeferredChanges.clear();
  if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
  // Every watch belongs to a base row, and none is left.
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatchActive[i])
      VfsManager()->RemoveEntryChangeWatch(FWatches[i].get(), VtMethod<&TDirTree::EntryChanged>(this));
  FWatches.clear();
  FWatchActive.clear();
  FNeeds = TDirCompareNeeds{dcNeedsAlign} + (FNeeds * TDirCompareNeeds{dcNeedsSetSort});
  ++FChangeCounts.Rebuilds;
}

void TDirTree::FullRefresh()
{
  CancelAndClear();
  VfsManager()->FullRefresh();
  FSession.ProcessChanges();
}

void TDirTree::Refresh(bool SelectedOnly)
{
  TVfsEntryList list;
  if (SelectedOnly) {
    for (PVtNode node = Next(true, nullptr); node; node = Next(true, node)) {
      TVtSides sides = Selected(node);
      if (sides.Empty()) continue;
      for (PVtNode p = Parent(node); p; p = Parent(p)) sides = sides - Selected(p);
      for (TDirSide side : DirChangesSides)
        if (Supports(side) && sides.Contains(side))
          if (IVfsEntry* entry = GetEntry(node, side)) list.Add(entry);
    }
  } else {
    AddNeeds({dcNeedsBkgndJobs, dcNeedsDisplayFilter});
    ProcessChanges();
    for (std::size_t i = 0; i < FWatches.size(); ++i)
      if (FWatchActive[i]) list.Add(FWatches[i].get());
  }
  if (list.Count() == 0) return;
  TJobContext* context = GetBkgndContext(dctxBuild);
  VfsManager()->Refresh(context, list, true);
  if (!SelectedOnly) {
    FDelayedSortTimer->SetInterval(DelayedSortInterval);
    FDelayedSortTimer->SetEnabled(true);
  }
  ++FChangeCounts.Refreshes;
  context->Run();
}

void TDirTree::RefreshTimerTimer()
{
  const bool others = !(FNeeds - TDirCompareNeeds{dcNeedsAutoRefresh}).Empty();
  FNeeds.Include(dcNeedsAutoRefresh);
  if (!others) ProcessChanges();
}

// ---------------------------------------------------------------------------
// The pass

void TDirTree::ProcessChanges()
{
  if (FSession.Cancelling() || FClearing) return;
  ApplyDeferredChanges();
  if (GetIsBkgndIdle()) FSession.SetJobStatus(jcsRunning);
  Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { Updating(false); });

  TDirRules& rules = GetRules();
  if (FNeeds.Contains(dcNeedsAlign)) {
    // Whatever still runs belongs to the rows about to go.
    FSession.CancelAndWaitFor();
    CancelBkgndJobs();
    ClearAllRows();
    FDeferredChanges.clear();
    SetDataSizes();
    FNeeds = FNeeds * TDirCompareNeeds{dcNeedsSetSort};
    if (TDirFilters* filters = GetFilters()) filters->OtherFilters().UpdateDayDates();
    VfsManager()->ForceFastReload();
    ++FChangeCounts.Rebuilds;
    Align();
  }
  if (FNeeds.Contains(dcNeedsSetSort)) {
    FNeeds.Exclude(dcNeedsSetSort);
    const TDirSessionState& state = GetState();
    // The tree's own key came to the state from the tree: nothing to sort.
    if (state.SortCol() != GetSortCol() || state.SortSide() != GetSortSideSetting() ||
        state.SortDown() != SortDescending()) {
      SetDirSort(state.SortSide(), state.SortCol(), state.SortDown());
      ++FChangeCounts.Sorts;
    }
  }
  if (FNeeds.Contains(dcNeedsContentFilter)) {
    FNeeds.Exclude(dcNeedsContentFilter);
    ClearContentFiltered(Root());
    ++FChangeCounts.ContentFilters;
  }
  if (FNeeds.Contains(dcNeedsCompare) || FNeeds.Contains(dcNeedsFileFilter)) {
    FNeeds = FNeeds - TDirCompareNeeds{dcNeedsCompare, dcNeedsFileFilter};
    UpdateTreeCompareStatus(nullptr);
    ++FChangeCounts.Recomputes;
  }
  if (FNeeds.Contains(dcNeedsSort)) {
    FNeeds.Exclude(dcNeedsSort);
    SortChildren(Root());
    ++FChangeCounts.Sorts;
  }
  if (FNeeds.Contains(dcNeedsDisplayFilter)) {
    FNeeds.Exclude(dcNeedsDisplayFilter);
    ClearAllDisplayFilterSuppressed(nullptr);
    RefreshChildren(Root());
    ++FChangeCounts.DisplayFilters;
  }
  if (FNeeds.Contains(dcNeedsBkgndJobs)) {
    FNeeds.Exclude(dcNeedsBkgndJobs);
    ++FChangeCounts.BkgndJobs;
    if (rules.AutoBuild() && GetEntry(Root(), dsLeft) != GetEntry(Root(), dsRight)) {
      const TDirBuildOptions options = rules.AutoBuildTopOrphans()
                                           ? TDirBuildOptions{boRecursive}
                                           : TDirBuildOptions{boRecursive, boDontRecurseTopOrphans};
      BuildFolder(GetBkgndContext(dctxBuild), nullptr, options, DirChangesAllSides);
    } else if (GetFlag(Root(), dirFlagBuilt)) {
      if (TJobContext* build = GetBkgndContextIfAny(dctxBuild)) build->Cancel();
    }
    if (rules.UseContentComparison()) {
      QueueContentComparisons(Root(), false);
    } else {
      CancelContentComparisons(Root());
      if (rules.UseVersionComparison()) QueueGetExeVersions(Root());
    }
    if (!rules.UseVersionComparison()) CancelGetExeVersions();
    if (FiltersHaveContentConditions())
      QueueContentSearches(Root());
    else if (TJobContext* search = GetBkgndContextIfAny(dctxSearch))
      search->Cancel();
  }
  if (FNeeds.Contains(dcNeedsInvalidate)) {
    FNeeds.Exclude(dcNeedsInvalidate);
    OnRangeChanged.Notify(this, 0, 2147483647);
    ++FChangeCounts.Invalidates;
  }
  if (FNeeds == TDirCompareNeeds{dcNeedsAutoRefresh} && !GetBkgndContextIfAny(dctxBuild)) {
    FNeeds.Exclude(dcNeedsAutoRefresh);
    const std::int32_t seconds = rules.RefreshInterval();
    if (seconds > 0) {
      FRefreshTimer->SetInterval(seconds * 1000);
      FRefreshTimer->SetEnabled(true);
      if (TDvLog* log = DvGetLog(FSession.ViewOwner())) log->Add(VtLoadResString(SDirAutomaticRefresh), lmtInfo);
      Refresh(false);
    }
  }
  // A pass that left no work running ends the session's run; rows whose
  // comparison, search or listing failed keep it failed.
  if (GetIsBkgndIdle()) FSession.SetJobStatus(GetFailedRowCount() > 0 ? jcsError : jcsSuccess);
}

// ---------------------------------------------------------------------------
// Setting changes

void TDirTree::PropChangingEx(const TVtIntegerDynArray& Path, bool Before)
{
  if (Before || Path.empty() || Path[0] <= 0) return;
  const std::int32_t index = Path.size() > 1 ? Path[1] : -1;
  // A notice for the whole part (read or assigned at once) stands for a
  // change of each of its properties.
  if (Path[0] == TSession::ipRules) {
    if (index >= 0)
      RulesChanged(index);
    else
      for (std::int32_t i = 0; i < TDirRules::PropCount; ++i) RulesChanged(i);
  } else if (Path[0] == TSession::ipState) {
    if (index >= 0)
      StateChanged(index);
    else
      for (std::int32_t i = 0; i <= TDirSessionState::ipSortSide; ++i) StateChanged(i);
  } else if (Path[0] == TDirSession::ipFilters) {
    if (index >= 0)
      FiltersChanged(index);
    else
      for (std::int32_t i = TDirFilters::ipExcludeHiddenSystem; i <= TDirFilters::ipContentFilters; ++i)
        FiltersChanged(i);
  }
}

void TDirTree::RulesChanged(std::int32_t Index)
{
  switch (Index) {
    case TDirRules::ipAutoBuild: AddNeeds({dcNeedsBkgndJobs}); break;
    case TDirRules::ipContentCompareOverrides:
    case TDirRules::ipIgnoreDST:
    case TDirRules::ipIgnoreTimeZone:
    case TDirRules::ipUseCaseSensitiveComparison:
    case TDirRules::ipUseGroupComparison:
    case TDirRules::ipUseOwnerComparison:
    case TDirRules::ipUsePermissionsComparison:
    // Sizes are a criterion of the pair rule like the others: statuses
    // computed without them are stale.
    case TDirRules::ipUseSizeComparison:
    case TDirRules::ipUseTimestampComparison:
    case TDirRules::ipUseVersionComparison:
    case TDirRules::ipTimestampTolerance:
    case TDirRules::ipDOSAttrs: AddNeeds({dcNeedsCompare}); break;
    case TDirRules::ipContentCompareSkipSame:
    case TDirRules::ipUseContentComparison:
    case TDirRules::ipContentCompareKind: AddNeeds({dcNeedsBkgndJobs, dcNeedsCompare}); break;
    case TDirRules::ipFollowSymLinks:
    case TDirRules::ipIgnoreFileExts:
    case TDirRules::ipNormalizedAlignment:
    case TDirRules::ipAlignWiths:
    case TDirRules::ipArchiveHandling: CancelAndClear(); break;
    case TDirRules::ipRefreshInterval: {
      FNeeds.Exclude(dcNeedsAutoRefresh);
      const std::int32_t seconds = GetRules().RefreshInterval();
      FRefreshTimer->SetInterval(seconds * 1000);
      FRefreshTimer->SetEnabled(seconds > 0);
      break;
    }
    default: break;  // nothing the tree shows depends on it
  }
}

void TDirTree::StateChanged(std::int32_t Index)
{
  const bool suppress = GetState().SuppressFilters();
  switch (Index) {
    case TDirSessionState::ipDisplayFilter:
      AddNeeds({dcNeedsDisplayFilter});
      if (suppress) AddNeeds({dcNeedsInvalidate});
      break;
    case TSessionState::ipInsigIgnored:
    case TSessionState::ipSameModIgnored: AddNeeds({dcNeedsCompare, dcNeedsDisplayFilter}); break;
    // The tree hands its own key to the state (SortChanged), a part at a
    // time: only a value other than the tree's asks for a sort.
    case TDirSessionState::ipSortDown:
      if (GetState().SortDown() != FStateSortKey.Descending) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSortCol:
      if (GetState().SortCol() != FStateSortKey.Column) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSortSide:
      if (GetState().SortSide() != FStateSortKey.Side) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSuppressFilters: AddNeeds({dcNeedsDisplayFilter, dcNeedsInvalidate}); break;
    case TDirSessionState::ipDirHandling: DirHandlingChanged(); break;
    default: break;  // columns, the center pane
  }
}

void TDirTree::DirHandlingChanged()
{
  const TDirHandling old = FOldDirHandling;
  const TDirHandling now = GetState().DirHandling();
  if (old == now) return;
  FOldDirHandling = now;
  auto either = [old, now](TDirHandling Value) { return old == Value || now == Value; };
  if (either(dirFlatten)) {
    CancelAndClear();
    return;
  }
  if (either(dirCompareFilesOnly)) AddNeeds({dcNeedsCompare});
  if (either(dirShowAll)) AddNeeds({dcNeedsDisplayFilter});
  if (GetState().SuppressFilters()) AddNeeds({dcNeedsInvalidate});
}

void TDirTree::FiltersChanged(std::int32_t Index)
{
  AddNeeds({dcNeedsFileFilter});
  TDirFilters* filters = GetFilters();
  switch (Index) {
    case TDirFilters::ipExcludeHiddenSystem:
    case TDirFilters::ipExcludeFolders:
    case TDirFilters::ipIncludeFolders:
      // A flattened tree lists only the folders the filters take.
      if (GetFlattened()) CancelAndClear();
      break;
    case TDirFilters::ipIncludeFiles: {
      const bool multi = filters && HasMultiLevelMask(filters->IncludeFiles());
      const bool had = FHadMultiLevelMask;
      FHadMultiLevelMask = multi;
      if (GetFlattened() && (multi || had)) CancelAndClear();
      break;
    }
    case TDirFilters::ipExcludeFiles: break;
    case TDirFilters::ipOtherFilters: AddNeeds({dcNeedsInvalidate}); break;
    case TDirFilters::ipContentFilters: AddNeeds({dcNeedsBkgndJobs, dcNeedsContentFilter, dcNeedsCompare}); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Change watches

void TDirTree::EntryWatchChanged(TDirSide /*Side*/, IVfsEntry* OldEntry, IVfsEntry* NewEntry)
{
  if (OldEntry) RemoveEntryWatch(OldEntry);
  if (NewEntry) AddEntryWatch(NewEntry);
}

void TDirTree::AddEntryWatch(IVfsEntry* Entry)
{
  if (!Entry) return;
  const TVfsEntryChangedEvent handler = VtMethod<&TDirTree::EntryChanged>(this);
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatchActive[i] && IsEqualOrAncestor(FWatches[i].get(), Entry)) {
      FWatches.emplace_back(Entry);
      FWatchActive.push_back(false);
      return;
    }
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatchActive[i] && IsEqualOrAncestor(Entry, FWatches[i].get())) {
      VfsManager()->RemoveEntryChangeWatch(FWatches[i].get(), handler);
      FWatchActive[i] = false;
    }
  VfsManager()->AddEntryChangeWatch(Entry, GetRules().FollowSymLinks(), handler);
  FWatches.emplace_back(Entry);
  FWatchActive.push_back(true);
}

void TDirTree::RemoveEntryWatch(IVfsEntry* Entry)
{
  std::size_t found = FWatches.size();
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatches[i].get() == Entry) {
      found = i;
      break;
    }
  if (found == FWatches.size()) return;
  // Held until the registration is gone.
  const IVfsEntryRef entry = FWatches[found];
  const bool active = FWatchActive[found];
  FWatches.erase(FWatches.begin() + static_cast<std::ptrdiff_t>(found));
  FWatchActive.erase(FWatchActive.begin() + static_cast<std::ptrdiff_t>(found));
  if (!active) return;
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatches[i].get() == Entry) {
      // Another base row watches the same folder: it keeps the registration.
      FWatchActive[i] = true;
      return;
    }
  const TVfsEntryChangedEvent handler = VtMethod<&TDirTree::EntryChanged>(this);
  VfsManager()->RemoveEntryChangeWatch(Entry, handler);
  // The watches the removed one covered: the topmost of them (one of equal
  // entries) that no active watch covers get registrations of their own.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (!FWatchActive[i] && IsEqualOrAncestor(Entry, FWatches[i].get())) candidates.push_back(i);
  std::vector<std::size_t> chosen;
  for (std::size_t k : candidates) {
    bool covered = false;
    for (std::size_t m : candidates)
      if (m != k && IsEqualOrAncestor(FWatches[m].get(), FWatches[k].get()) &&
          (FWatches[m] != FWatches[k] || m < k))
        covered = true;
    for (std::size_t i = 0; !covered && i < FWatches.size(); ++i)
      if (FWatchActive[i] && IsEqualOrAncestor(FWatches[i].get(), FWatches[k].get())) covered = true;
    if (!covered) chosen.push_back(k);
  }
  for (std::size_t k : chosen) {
    VfsManager()->AddEntryChangeWatch(FWatches[k].get(), GetRules().FollowSymLinks(), handler);
    FWatchActive[k] = true;
  }
}

// ---------------------------------------------------------------------------
// Change notices

void TDirTree::EntryChanged(void* /*Sender*/, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  if (!Entry) return;
  if (FSession.Cancelling() || FClearing) {
    // Applied once the wait is over; dropped when the tree is cleared.
    FDeferredChanges.emplace_back(Entry, Change);
    if (!FDeferredTimer) FDeferredTimer = std::make_unique<TVtMainThreadTimer>([this] { ApplyDeferredChanges(); });
    FDeferredTimer->SetInterval(DirChangesDeferredRetryMs);
    FDeferredTimer->SetEnabled(true);
    return;
  }
  ApplyDeferredChanges();
  ApplyEntryChange(Entry, Change);
}

void TDirTree::ApplyDeferredChanges()
{
  if (FDeferredChanges.empty()) {
    if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
    return;
  }
  if (FSession.Cancelling() || FClearing) return;
  if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
  auto changes = std::move(FDeferredChanges);
  FDeferredChanges.clear();
  for (auto& [entry, change] : changes) ApplyEntryChange(entry.get(), change);
}

void TDirTree::ApplyEntryChange(IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  // Held while rows let go of it.
  const IVfsEntryRef held(Entry);
  std::vector<PVtNode> bases;
  if (GetMultiBase() && !GetFlattened())
    for (int i = 0; i < ChildCount(Root()); ++i) bases.push_back(Child(Root(), i));
  else
    bases.push_back(Root());
  const IVfsEntryRef parentEntry = Entry->Parent();
  for (PVtNode base : bases) {
    // A base row that an earlier change removed is skipped.
    if (base != Root() && (Parent(base) != Root() || IndexOf(base) >= ChildCount(Root()) ||
                           Child(Root(), IndexOf(base)) != base))
      continue;
    for (TDirSide side : DirChangesSides) {
      if (!Supports(side)) continue;
      if (base != Root() && Parent(base) != Root()) break;
      if (GetEntry(base, side) == Entry) {
        const bool selected = Selected(base).Contains(side);
        UpdateCompareOnChange(base, side, Entry, Change);
        if (selected) OnSelChanged.Notify(this);
        EntryChangedEx(side);
        continue;
      }
      PVtNode row = nullptr;
      if (!FindParentCompare(base, side, parentEntry.get(), row)) continue;
      if (!GetFlag(row, dirFlagBuilt)) {
        // The build job listing the folder replays the change later.
        if (TDirBuildFolderJob* job = GetBuildJob(row)) job->ChildEntryChanged(Entry, side, Change);
        continue;
      }
      bool selected = false;
      if (Change == ectAdded) {
        PVtNode found = nullptr;
        bool inexact = false;
        if (FindNodeForAdd(row, side, Entry, found, inexact)) {
          SetFlag(found, dirFlagInexact, inexact);
          selected = Selected(found).Contains(side);
          UpdateCompareOnChange(found, side, Entry, ectAdded);
        } else if (GetFlattened() && row == Root() &&
                   (Entry->IsDir() || (Entry->IsContainer() && GetRules().ArchiveHandling() == ahFolderAlways))) {
          // A flattened tree shows the new folder's files, not the folder.
          TDirFilters* filters = GetFilters();
          const bool hidden = filters && filters->ExcludeHiddenSystem() && filters->IsExcludedHiddenSystem(Entry);
          const std::string path = GetEntryPath(Entry, side) + Entry->NormalizedName();
          if (!hidden && (!filters || filters->IncludeFlattenedFolder(path))) ListNewFolder(Entry);
          continue;
        } else {
          TDirEntryArray entries;
          entries[side] = Entry;
          PVtNode added = AddChildCompare(row == Root() ? nullptr : row, entries);
          selected = Selected(added).Contains(side);
          UpdateCompareOnChange(added, side, Entry, ectAdded);
        }
      } else {
        PVtNode child = nullptr;
        for (int i = 0; i < ChildCount(row) && !child; ++i)
          if (GetEntry(Child(row, i), side) == Entry) child = Child(row, i);
        if (!child) continue;
        selected = Selected(child).Contains(side);
        UpdateCompareOnChange(child, side, Entry, Change);
      }
      if (selected) OnSelChanged.Notify(this);
      EntryChangedEx(side);
    }
  }
}

void TDirTree::ListNewFolder(IVfsEntry* Entry)
{
  TJobContext* context = GetBkgndContext(dctxBuild);
  TJob* job = Entry->EnumChildren(context, GetRules().FollowSymLinks());
  if (job->IsCompleted()) {
    UpdateCompareEnumCompleted(job, job);
  } else {
    job->OnCompleted = VtMethod<&TDirTree::UpdateCompareEnumCompleted>(this);
  }
  context->Run();
}

void TDirTree::UpdateCompareEnumCompleted(void* /*Sender*/, TJob* Job)
{
  if (!Job || Job->Status() != jsSuccess) return;
  IVfsEnumEntriesExRef listing = VfsEnumJobResult(Job);
  if (!listing) return;
  IVfsEntryRef entry;
  while (listing->Next(entry)) EntryChanged(this, entry.get(), ectAdded);
}

void TDirTree::EntryChangedEx(TDirSide Side)
{
  if (OnEntryChanged) OnEntryChanged(this, Side);
}

bool TDirTree::FindNodeForAdd(PVtNode Parent, TDirSide Side, IVfsEntry* Entry, PVtNode& Row, bool& Inexact) const
{
  Row = nullptr;
  Inexact = false;
  const int count = ChildCount(Parent);
  for (int i = 0; i < count; ++i)
    if (GetEntry(Child(Parent, i), Side) == Entry) {
      Row = Child(Parent, i);
      return true;
    }
  auto takeable = [this, Side, Entry](PVtNode Child, TDirSide Other) {
    IVfsEntry* other = GetEntry(Child, Other);
    return !GetEntry(Child, Side) && other && CanAlignEntries(Entry, other);
  };
  IVfsEntry* parentLeft = GetEntry(Parent, dsLeft);
  IVfsEntry* parentRight = GetEntry(Parent, dsRight);
  const bool twoWay = parentLeft && parentRight && !FHasCenter && !FHasOutput;
  const TDirRules& rules = GetRules();

  TDirAlignWithList& alignWiths = rules.AlignWiths();
  if (twoWay && alignWiths.Count() > 0) {
    for (TDirSide other : DirChangesSides) {
      if (other == Side || !Supports(other)) continue;
      std::string path;
      bool havePath = false;
      for (int i = 0; i < count; ++i) {
        PVtNode child = Child(Parent, i);
        if (!takeable(child, other)) continue;
        if (!havePath || GetFlattened()) {
          path = GetPath(child, other);
          havePath = true;
        }
        IVfsEntry* childEntry = GetEntry(child, other);
        for (int k = 0; k < alignWiths.Count(); ++k) {
          TDirAlignWithItem* item = alignWiths.Items(k);
          const TDirSide source = item->LeftIsSrc() ? dsLeft : dsRight;
          IVfsEntry* src = source == other ? childEntry : Entry;
          IVfsEntry* dst = source == other ? Entry : childEntry;
          std::string newName;
          if (item->Matches(path, src->NormalizedName(), newName) && VtAnsiSameText(newName, dst->NormalizedName())) {
            Row = child;
            Inexact = true;
            return true;
          }
        }
      }
    }
  }

  const bool bothCaseSensitive = parentLeft && parentRight && parentLeft->CaseSensitive() && parentRight->CaseSensitive();
  const bool mixed = parentLeft && parentRight && parentLeft->CaseSensitive() != parentRight->CaseSensitive();
  for (TDirSide other : DirChangesSides) {
    if (other == Side || !Supports(other)) continue;
    PVtNode remembered = nullptr;
    for (int i = 0; i < count; ++i) {
      PVtNode child = Child(Parent, i);
      if (!takeable(child, other)) continue;
      TCompareEntriesDetails details;
      SortCompareEntries(Entry, GetEntry(child, other), true, &details);
      if (details.Contains(cedFilenameMismatch)) continue;
      if (details.Contains(cedCaseMismatch) && bothCaseSensitive) continue;
      if (details.Contains(cedNormalizationFormMismatch) && !rules.NormalizedAlignment()) continue;
      if (details.Empty() || (details == TCompareEntriesDetails{cedCaseMismatch} && !mixed)) {
        Row = child;
        return true;
      }
      if (!remembered) remembered = child;
    }
    if (remembered) {
      Row = remembered;
      return true;
    }
  }

  if (twoWay && rules.IgnoreFileExts()) {
    const TDirSide opposite = Side == dsLeft ? dsRight : dsLeft;
    const std::string name = GetIgnoreExtName(Entry, bothCaseSensitive);
    for (int i = 0; i < count; ++i) {
      PVtNode child = Child(Parent, i);
      if (takeable(child, opposite) && GetIgnoreExtName(GetEntry(child, opposite), bothCaseSensitive) == name) {
        Row = child;
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// One change on one row

void TDirTree::UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  if (Side != dsOutput) SetFlag(Node, dirFlagMerged, false);
  const bool folder = GetIsFolder(Node);
  if (Change == ectRemoved || Change == ectAdded || (Change == ectChangeContent && !folder)) {
    CancelContentComparisons(Node);
    CancelContentSearches(Node);
    if (!FHasCenter) {
      SetContentCompareStatus(Node, fsCenter, fcsUnknownMod);
    } else if (Side != dsOutput) {
      SetConflictCount(Node, 0);
      for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) SetContentCompareStatus(Node, pair, fcsUnknownMod);
    }
  }
  const TDirUpdateCompareOptions both{ucoForceInvalidate, ucoClearDisplayFiltersSuppressed};
  const TDirRules& rules = GetRules();
  switch (Change) {
    case ectRemoved: {
      SetEntry(Node, Side, nullptr);
      SetFlag(Node, dirFlagInexact, false);
      SiblingChanged(Node, Side);
      bool remove = Node != Root();
      for (TDirSide side : DirChangesSides)
        if (Supports(side) && GetEntry(Node, side)) remove = false;
      if (remove) {
        SetVisible(Node, false);
      } else if (folder) {
        for (int i = ChildCount(Node) - 1; i >= 0; --i) {
          if (i >= ChildCount(Node)) continue;
          PVtNode child = Child(Node, i);
          if (IVfsEntry* childEntry = GetEntry(child, Side)) {
            const IVfsEntryRef held(childEntry);
            UpdateCompareOnChange(child, Side, childEntry, ectRemoved);
          }
        }
      }
      UpdateCompareStatus(Node, both);
      if (remove) {
        DeleteChangedRow(Node);
      } else {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      }
      break;
    }
    case ectAdded:
      if (GetEntry(Node, Side) != Entry) {
        SetEntry(Node, Side, Entry);
        UpdateCompareStatus(Node, both);
      }
      SiblingChanged(Node, Side);
      if (FSession.Cancelling()) break;
      if (!folder) {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      } else if (!GetFlag(Node, dirFlagBuilt)) {
        const bool topOrphan = Parent(Node) == Root() && IsOrphan(Node);
        if (Node != Root() && rules.AutoBuild() && (!topOrphan || rules.AutoBuildTopOrphans()))
          BuildFolder(GetBkgndContext(dctxBuild), Node, {boRecursive}, DirChangesAllSides);
      } else {
        ListNewFolder(Entry);
      }
      break;
    default:
      UpdateCompareStatus(Node, both);
      if (!folder) {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      }
      break;
  }
}

void TDirTree::DeleteChangedRow(PVtNode Node)
{
  PVtNode parent = Parent(Node);
  for (PVtNode n = Node; n && (n == Node || IsAncestor(Node, n)); n = Next(true, n)) OnNodeFreed.Notify(this, n);
  if (FHourGlassNode && (FHourGlassNode == Node || IsAncestor(Node, FHourGlassNode)))
    FHourGlassNode = parent == Root() ? nullptr : parent;
  // The row's own statuses left its ancestors with UpdateCompareStatus;
  // what it counted beneath goes now, every status of it.
  if (!IsLeaf(Node) && GetFlag(Node, dirFlagBuilt)) {
    std::array<std::int32_t, DirCompareStatusCount> counts{};
    for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
      counts[static_cast<std::size_t>(s)] = GetStatusCounts(Node, static_cast<TDirCompareStatus>(s));
    for (PVtNode p = parent; p; p = Parent(p)) {
      for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
        if (const std::int32_t c = counts[static_cast<std::size_t>(s)])
          SetStatusCounts(p, static_cast<TDirCompareStatus>(s), GetStatusCounts(p, static_cast<TDirCompareStatus>(s)) - c);
      if (!GetFlag(p, dirFlagBuilt)) break;
    }
  }
  // Suppression marks beneath leave the ancestors' counts too.
  ClearAllDisplayFilterSuppressed(Node);
  DeleteNode(Node);
  UpdateCompareStatus(parent);
}

// ---------------------------------------------------------------------------
// Swapping sides

void TDirTree::SwapRow(PVtNode Node, TDirSide Side1, TDirSide Side2)
{
  const TVtSides selected = Selected(Node);
  if (selected.Contains(Side1) != selected.Contains(Side2)) {
    TVtSides moved = selected - TVtSides{Side1, Side2};
    moved.Include(selected.Contains(Side1) ? Side2 : Side1);
    SetSelected(Node, moved);
  }

  if (GetIsFile(Node)) {
    const TDirCompareStatus status = GetStatus(Node);
    for (const auto& [a, b] : DirChangesSwapPairs) {
      if (status == a) SetStatus(Node, b);
      if (status == b) SetStatus(Node, a);
    }
  } else {
    // Counts trade places whatever the row's own set holds: a folder that
    // shows nothing (filtered) still counts the rows beneath it.
    TDirCompareStatusSet set = GetStatusSet(Node);
    const TDirCompareStatusSet old = set;
    for (const auto& [a, b] : DirChangesSwapPairs) {
      const std::int32_t countA = GetStatusCounts(Node, a);
      SetStatusCounts(Node, a, GetStatusCounts(Node, b));
      SetStatusCounts(Node, b, countA);
      if (old.Contains(a) != old.Contains(b)) {
        if (old.Contains(a)) {
          set.Exclude(a);
          set.Include(b);
        } else {
          set.Exclude(b);
          set.Include(a);
        }
      }
    }
    SetStatusSet(Node, set);
  }

  if (FHasCenter) {
    const bool center = Side1 == dsCenter || Side2 == dsCenter;
    const TFileCompareStatus lr = GetContentCompareStatus(Node, fsCenter);
    if (center && (GetConflictCount(Node) > 0 || lr == fcsInsigMod || lr == fcsSigMod)) {
      SetConflictCount(Node, 0);
      for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) SetContentCompareStatus(Node, pair, fcsUnknownMod);
    } else {
      auto exchange = [this, Node](TFileInSide A, TFileInSide B) {
        const TFileCompareStatus a = GetContentCompareStatus(Node, A);
        SetContentCompareStatus(Node, A, GetContentCompareStatus(Node, B));
        SetContentCompareStatus(Node, B, a);
      };
      const bool leftCenter = (Side1 == dsLeft && Side2 == dsCenter) || (Side1 == dsCenter && Side2 == dsLeft);
      const bool leftRight = (Side1 == dsLeft && Side2 == dsRight) || (Side1 == dsRight && Side2 == dsLeft);
      if (leftCenter)
        exchange(fsCenter, fsRight);
      else if (leftRight)
        exchange(fsLeft, fsRight);
      else
        exchange(fsLeft, fsCenter);
    }
  }

  const IVfsEntryRef entry1(GetEntry(Node, Side1));
  const IVfsEntryRef entry2(GetEntry(Node, Side2));
  SetEntry(Node, Side1, entry2.get());
  SetEntry(Node, Side2, entry1.get());

  auto exchangeBits = [this, Node, Side1, Side2](auto Get, auto Set) {
    const bool a = (this->*Get)(Node, Side1);
    const bool b = (this->*Get)(Node, Side2);
    (this->*Set)(Node, Side1, b);
    (this->*Set)(Node, Side2, a);
  };
  if (!IsLeaf(Node)) {
    exchangeBits(&TDirTree::GetExplInclude, &TDirTree::SetExplInclude);
    exchangeBits(&TDirTree::GetImplInclude, &TDirTree::SetImplInclude);
    exchangeBits(&TDirTree::GetOpenError, &TDirTree::SetOpenError);
  } else {
    exchangeBits(&TDirTree::GetContentFiltered, &TDirTree::SetContentFiltered);
    exchangeBits(&TDirTree::GetFileFiltered, &TDirTree::SetFileFiltered);
  }
}

void TDirTree::Swap(TDirSide Side1, TDirSide Side2)
{
  if (Side1 == Side2) return;
  Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { Updating(false); });
  for (PVtNode node = Root(); node; node = Next(true, node)) SwapRow(node, Side1, Side2);
  const TDirSide sortSide = GetSortSideSetting();
  if ((sortSide == dsLeft || sortSide == dsRight) && (sortSide == Side1 || sortSide == Side2)) {
    const TDirSide other = sortSide == Side1 ? Side2 : Side1;
    SetDirSort(other, GetSortCol(), SortDescending());
  }
  if (FSession.Verb() == verbSync) AddNeeds({dcNeedsDisplayFilter});
  if (FHasCenter) AddNeeds({dcNeedsCompare});
  AddNeeds({dcNeedsBkgndJobs, dcNeedsInvalidate});
  FSession.ProcessChanges();
}
