// The folder tree's change processing: the pending set and its pass, the
// mapping of setting changes onto it, refreshes, change watches on the base
// folders and the rows a change notice touches (TDirTreeWork), and the
// tree's swapping of sides.
//
// Everything here runs on the main thread. While the session cancels and
// waits for its jobs, the main loop keeps running: change notices that
// arrive then are kept and applied after the wait (or dropped when the tree
// is cleared, since the rebuild reads everything again), and a pass asked
// for then does nothing.
#include "DirTreeWork.h"

#include "DirAlign.h"
#include "DirBuildJob.h"
#include "DirFilters.h"
#include "DirNameFilter.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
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
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Setting changes become flags in FNeeds, which ProcessChanges works off in a fixed order, from
// clearing and rebuilding all rows down to a plain repaint. Change notices take another path: the
// row holding the entry, or its parent, is looked up on each side, then updated, added or deleted,
// and its comparisons and searches are queued again. Both paths stand back while the session
// cancels its jobs or the tree is being cleared. FWatches and FWatchActive run in parallel, one
// slot for each watched base entry, and must grow and shrink together.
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

}  // namespace

TDirHandling TDirTreeWork::InitialDirHandling() const { return FSession.GetState().DirHandling(); }

std::unique_ptr<TVtMainThreadTimer> TDirTreeWork::MakeRefreshTimer()
{
  auto timer = std::make_unique<TVtMainThreadTimer>([this] { RefreshTimerTimer(); });
  // The rule is in seconds and the timer in milliseconds: 30 becomes 30000. Zero or less leaves
  // the timer off.
  const std::int32_t seconds = FSession.GetRules().RefreshInterval();
  timer->SetInterval(seconds * 1000);
  timer->SetEnabled(seconds > 0);
  return timer;
}

// ---------------------------------------------------------------------------
// Clearing and refreshing

void TDirTreeWork::CancelAndClear()
{
  // A clear asked for while one waits (a notice, a timer) is covered by it.
  if (FClearing) return;
  // Raised before the wait, because the main loop runs during it and can bring in another clear, a
  // pass or a change notice. The scope guard lowers it on any way out.
  FClearing = true;
  const auto clearing = VtOnScopeExit([&] { FClearing = false; });
  FSession.CancelAndWaitFor();
  CancelBkgndJobs();
  FTree.ClearAllRows();
  // The rebuild reads everything again.
  FDeferredChanges.clear();
  if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
  // Every watch belongs to a base row, and none is left.
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatchActive[i])
      VfsManager()->RemoveEntryChangeWatch(FWatches[i].get(), VtMethod<&TDirTreeWork::EntryChanged>(this));
  FWatches.clear();
  FWatchActive.clear();
  // Rebuilding covers the other pending needs, so they are dropped, but a sort key still to be
  // taken from the state is kept: compare and set-sort pending become align and set-sort.
  FNeeds = TDirCompareNeeds{dcNeedsAlign} + (FNeeds * TDirCompareNeeds{dcNeedsSetSort});
  ++FChangeCounts.Rebuilds;
}

void TDirTreeWork::FullRefresh()
{
  // The clear comes first and leaves dcNeedsAlign behind, which is what makes the pass requested
  // at the end load the base folders again.
  CancelAndClear();
  VfsManager()->FullRefresh();
  FSession.ProcessChanges();
}

void TDirTreeWork::Refresh(bool SelectedOnly)
{
  TVfsEntryList list;
  if (SelectedOnly) {
    for (PVtNode node = FTree.Next(true, nullptr); node; node = FTree.Next(true, node)) {
      TVtSides sides = FTree.Selected(node);
      if (sides.Empty()) continue;
      // A side that an ancestor has selected is taken out, so a folder and the rows beneath it are
      // not both listed. If a folder is selected on the left and its child on both sides, the
      // child adds just its right entry.
      for (PVtNode p = FTree.Parent(node); p; p = FTree.Parent(p)) sides = sides - FTree.Selected(p);
      for (TDirSide side : DirChangesSides)
        if (FTree.Supports(side) && sides.Contains(side))
          if (IVfsEntry* entry = FTree.GetEntry(node, side)) list.Add(entry);
    }
  } else {
    // The pass runs before the watches are read, since it may rebuild the tree and with it the
    // list of watches. Inactive watches can be left out: an active one stands for the same folder
    // or one above it.
    AddNeeds({dcNeedsBkgndJobs, dcNeedsDisplayFilter});
    ProcessChanges();
    for (std::size_t i = 0; i < FWatches.size(); ++i)
      if (FWatchActive[i]) list.Add(FWatches[i].get());
  }
  if (list.Count() == 0) return;
  TJobContext* context = GetBkgndContext(dctxBuild);
  VfsManager()->Refresh(context, list, true);
  if (!SelectedOnly) {
    FTree.DelayedSortTimer().SetInterval(TDirTree::DelayedSortInterval);
    FTree.DelayedSortTimer().SetEnabled(true);
  }
  ++FChangeCounts.Refreshes;
  context->Run();
}

void TDirTreeWork::RefreshTimerTimer()
{
  // Tested before the flag goes in. With other needs pending the timer just leaves its flag, and a
  // later pass acts on it once nothing else is left.
  const bool others = !(FNeeds - TDirCompareNeeds{dcNeedsAutoRefresh}).Empty();
  FNeeds.Include(dcNeedsAutoRefresh);
  if (!others) ProcessChanges();
}

// ---------------------------------------------------------------------------
// The pass

void TDirTreeWork::ProcessChanges()
{
  if (FSession.Cancelling() || FClearing) return;
  ApplyDeferredChanges();
  // Pairs with the last line of the pass, which sets success or error if the steps left nothing
  // running.
  if (GetIsBkgndIdle()) FSession.SetJobStatus(jcsRunning);
  FTree.Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { FTree.Updating(false); });

  TDirRules& rules = FTree.GetRules();
  // This step goes first because it replaces the rows that the later steps work on. Jobs are
  // stopped before the rows they point to are cleared.
  if (FNeeds.Contains(dcNeedsAlign)) {
    // Whatever still runs belongs to the rows about to go.
    FSession.CancelAndWaitFor();
    CancelBkgndJobs();
    FTree.ClearAllRows();
    FDeferredChanges.clear();
    FTree.SetDataSizes();
    // What the rebuild computes afresh needs no step of its own. The sort key does, and the next
    // step takes it from the state.
    FNeeds = FNeeds * TDirCompareNeeds{dcNeedsSetSort};
    if (TDirFilters* filters = FTree.GetFilters()) filters->OtherFilters().UpdateDayDates();
    VfsManager()->ForceFastReload();
    ++FChangeCounts.Rebuilds;
    Align();
  }
  if (FNeeds.Contains(dcNeedsSetSort)) {
    // Here and in the steps below, the flag is dropped before the work is done, so a need raised
    // again by that work stays for a later pass.
    FNeeds.Exclude(dcNeedsSetSort);
    const TDirSessionState& state = FTree.GetState();
    // The tree's own key came to the state from the tree: nothing to sort.
    if (state.SortCol() != FTree.GetSortCol() || state.SortSide() != FTree.GetSortSideSetting() ||
        state.SortDown() != FTree.SortDescending()) {
      FTree.SetDirSort(state.SortSide(), state.SortCol(), state.SortDown());
      ++FChangeCounts.Sorts;
    }
  }
  if (FNeeds.Contains(dcNeedsContentFilter)) {
    FNeeds.Exclude(dcNeedsContentFilter);
    FTree.ClearContentFiltered(FTree.Root());
    ++FChangeCounts.ContentFilters;
  }
  // Both needs are met by the same recompute of the whole tree, so it runs once when both are set.
  if (FNeeds.Contains(dcNeedsCompare) || FNeeds.Contains(dcNeedsFileFilter)) {
    FNeeds = FNeeds - TDirCompareNeeds{dcNeedsCompare, dcNeedsFileFilter};
    FTree.UpdateTreeCompareStatus(nullptr);
    ++FChangeCounts.Recomputes;
  }
  if (FNeeds.Contains(dcNeedsSort)) {
    FNeeds.Exclude(dcNeedsSort);
    FTree.SortChildren(FTree.Root());
    ++FChangeCounts.Sorts;
  }
  if (FNeeds.Contains(dcNeedsDisplayFilter)) {
    FNeeds.Exclude(dcNeedsDisplayFilter);
    FTree.ClearAllDisplayFilterSuppressed(nullptr);
    FTree.RefreshChildren(FTree.Root());
    ++FChangeCounts.DisplayFilters;
  }
  if (FNeeds.Contains(dcNeedsBkgndJobs)) {
    FNeeds.Exclude(dcNeedsBkgndJobs);
    ++FChangeCounts.BkgndJobs;
    // With the same entry on both sides of the root, or none on either, there is nothing to build
    // ahead. In that case, or with automatic building off, a build still running is cancelled if
    // the root itself is already built.
    if (rules.AutoBuild() && FTree.GetEntry(FTree.Root(), dsLeft) != FTree.GetEntry(FTree.Root(), dsRight)) {
      const TDirBuildOptions options = rules.AutoBuildTopOrphans()
                                           ? TDirBuildOptions{boRecursive}
                                           : TDirBuildOptions{boRecursive, boDontRecurseTopOrphans};
      BuildFolder(GetBkgndContext(dctxBuild), nullptr, options, DirChangesAllSides);
    } else if (FTree.GetFlag(FTree.Root(), dirFlagBuilt)) {
      if (TJobContext* build = GetBkgndContextIfAny(dctxBuild)) build->Cancel();
    }
    // Comparing contents takes the place of reading versions here: versions are queued just when
    // content comparison is off, and cancelled whenever the version rule is off.
    if (rules.UseContentComparison()) {
      QueueContentComparisons(FTree.Root(), false);
    } else {
      CancelContentComparisons(FTree.Root());
      if (rules.UseVersionComparison()) QueueGetExeVersions(FTree.Root());
    }
    if (!rules.UseVersionComparison()) CancelGetExeVersions();
    if (FTree.FiltersHaveContentConditions())
      QueueContentSearches(FTree.Root());
    else if (TJobContext* search = GetBkgndContextIfAny(dctxSearch))
      search->Cancel();
  }
  if (FNeeds.Contains(dcNeedsInvalidate)) {
    FNeeds.Exclude(dcNeedsInvalidate);
    // The end is the largest 32-bit integer, so the range covers the rows however many there are.
    FTree.OnRangeChanged.Notify(&FTree, 0, 2147483647);
    ++FChangeCounts.Invalidates;
  }
  // An exact match: the refresh waits until no other need is left and no build context exists.
  // Until then the flag stays set for a later pass.
  if (FNeeds == TDirCompareNeeds{dcNeedsAutoRefresh} && !GetBkgndContextIfAny(dctxBuild)) {
    // Must be dropped before Refresh(false), which runs this pass again from inside. With the flag
    // still set, that inner pass would come back here.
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

void TDirTreeWork::PropChangingEx(const TVtIntegerDynArray& Path, bool Before)
{
  // Just the notice after a change counts, as the handlers read the new values. The path is the
  // part followed by the property: two elements name one property, a single element names the
  // whole part.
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

void TDirTreeWork::RulesChanged(std::int32_t Index)
{
  // Rules fall into three kinds here: those that affect work to queue, those that make statuses
  // stale, and those that decide which rows exist or pair up. The last kind cannot be mended row
  // by row, so the tree is cleared.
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
      // A refresh already due under the old interval is dropped, and the timer starts from the new
      // one.
      FNeeds.Exclude(dcNeedsAutoRefresh);
      const std::int32_t seconds = FTree.GetRules().RefreshInterval();
      FRefreshTimer->SetInterval(seconds * 1000);
      FRefreshTimer->SetEnabled(seconds > 0);
      break;
    }
    default: break;  // nothing the tree shows depends on it
  }
}

void TDirTreeWork::StateChanged(std::int32_t Index)
{
  const bool suppress = FTree.GetState().SuppressFilters();
  switch (Index) {
    case TDirSessionState::ipDisplayFilter:
      AddNeeds({dcNeedsDisplayFilter});
      // While filters are suppressed, a changed display filter also asks for a repaint of the
      // rows.
      if (suppress) AddNeeds({dcNeedsInvalidate});
      break;
    case TSessionState::ipInsigIgnored:
    case TSessionState::ipSameModIgnored: AddNeeds({dcNeedsCompare, dcNeedsDisplayFilter}); break;
    // The tree hands its own key to the state (SortChanged), a part at a
    // time: only a value other than the tree's asks for a sort.
    case TDirSessionState::ipSortDown:
      if (FTree.GetState().SortDown() != FTree.FStateSortKey.Descending) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSortCol:
      if (FTree.GetState().SortCol() != FTree.FStateSortKey.Column) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSortSide:
      if (FTree.GetState().SortSide() != FTree.FStateSortKey.Side) AddNeeds({dcNeedsSetSort});
      break;
    case TDirSessionState::ipSuppressFilters: AddNeeds({dcNeedsDisplayFilter, dcNeedsInvalidate}); break;
    case TDirSessionState::ipDirHandling: DirHandlingChanged(); break;
    default: break;  // columns, the center pane
  }
}

void TDirTreeWork::DirHandlingChanged()
{
  const TDirHandling old = FOldDirHandling;
  const TDirHandling now = FTree.GetState().DirHandling();
  if (old == now) return;
  FOldDirHandling = now;
  // True if the value is the old or the new one, since leaving a mode matters as much as entering
  // it. Going from dirShowAll to dirCompareFilesOnly asks for both the compare and the display
  // filter step.
  auto either = [old, now](TDirHandling Value) { return old == Value || now == Value; };
  if (either(dirFlatten)) {
    CancelAndClear();
    return;
  }
  if (either(dirCompareFilesOnly)) AddNeeds({dcNeedsCompare});
  if (either(dirShowAll)) AddNeeds({dcNeedsDisplayFilter});
  if (FTree.GetState().SuppressFilters()) AddNeeds({dcNeedsInvalidate});
}

void TDirTreeWork::FiltersChanged(std::int32_t Index)
{
  // Added before the cases below, so that a clear they make drops it along with the other needs.
  AddNeeds({dcNeedsFileFilter});
  TDirFilters* filters = FTree.GetFilters();
  switch (Index) {
    case TDirFilters::ipExcludeHiddenSystem:
    case TDirFilters::ipExcludeFolders:
    case TDirFilters::ipIncludeFolders:
      // A flattened tree lists only the folders the filters take.
      if (FTree.GetFlattened()) CancelAndClear();
      break;
    case TDirFilters::ipIncludeFiles: {
      const bool multi = filters && HasMultiLevelMask(filters->IncludeFiles());
      // The filters hold just the new masks, so whether the old ones had several levels is
      // remembered here. A flattened tree is rebuilt when either had them: going from such a mask
      // to a plain one changes the listed rows too.
      const bool had = FHadMultiLevelMask;
      FHadMultiLevelMask = multi;
      if (FTree.GetFlattened() && (multi || had)) CancelAndClear();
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

void TDirTreeWork::EntryWatchChanged(TDirSide /*Side*/, IVfsEntry* OldEntry, IVfsEntry* NewEntry)
{
  if (OldEntry) RemoveEntryWatch(OldEntry);
  if (NewEntry) AddEntryWatch(NewEntry);
}

// No active watch lies inside another. With /a registered, /a/b is stored inactive; with /a/b
// registered first, adding /a takes over and turns /a/b off. Equal entries are stored once for
// each call, because several base rows can show the same folder.
void TDirTreeWork::AddEntryWatch(IVfsEntry* Entry)
{
  if (!Entry) return;
  const TVfsEntryChangedEvent handler = VtMethod<&TDirTreeWork::EntryChanged>(this);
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
  VfsManager()->AddEntryChangeWatch(Entry, FTree.GetRules().FollowSymLinks(), handler);
  FWatches.emplace_back(Entry);
  FWatchActive.push_back(true);
}

void TDirTreeWork::RemoveEntryWatch(IVfsEntry* Entry)
{
  // Takes away one slot, the first with this entry. Equal slots belong to other base rows and
  // stay.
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
  // An inactive slot had no registration, and the active watch that covers it is still there.
  if (!active) return;
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (FWatches[i].get() == Entry) {
      // Another base row watches the same folder: it keeps the registration.
      FWatchActive[i] = true;
      return;
    }
  const TVfsEntryChangedEvent handler = VtMethod<&TDirTreeWork::EntryChanged>(this);
  VfsManager()->RemoveEntryChangeWatch(Entry, handler);
  // The watches the removed one covered: the topmost of them (one of equal
  // entries) that no active watch covers get registrations of their own.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < FWatches.size(); ++i)
    if (!FWatchActive[i] && IsEqualOrAncestor(Entry, FWatches[i].get())) candidates.push_back(i);
  std::vector<std::size_t> chosen;
  for (std::size_t k : candidates) {
    bool covered = false;
    // Two equal entries cover each other, so the index breaks the tie and the lower one wins.
    // After /a goes, slots /a/b, /a/b/c and /a/b again give one choice, the first.
    for (std::size_t m : candidates)
      if (m != k && IsEqualOrAncestor(FWatches[m].get(), FWatches[k].get()) &&
          (FWatches[m] != FWatches[k] || m < k))
        covered = true;
    for (std::size_t i = 0; !covered && i < FWatches.size(); ++i)
      if (FWatchActive[i] && IsEqualOrAncestor(FWatches[i].get(), FWatches[k].get())) covered = true;
    if (!covered) chosen.push_back(k);
  }
  for (std::size_t k : chosen) {
    VfsManager()->AddEntryChangeWatch(FWatches[k].get(), FTree.GetRules().FollowSymLinks(), handler);
    FWatchActive[k] = true;
  }
}

// ---------------------------------------------------------------------------
// Change notices

void TDirTreeWork::EntryChanged(void* /*Sender*/, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  if (!Entry) return;
  if (FSession.Cancelling() || FClearing) {
    // Applied once the wait is over; dropped when the tree is cleared.
    FDeferredChanges.emplace_back(Entry, Change);
    if (!FDeferredTimer) FDeferredTimer = std::make_unique<TVtMainThreadTimer>([this] { ApplyDeferredChanges(); });
    // Each deferred notice enables the timer again, and the handler runs until the wait is over or
    // the list is found empty.
    FDeferredTimer->SetInterval(DirChangesDeferredRetryMs);
    FDeferredTimer->SetEnabled(true);
    return;
  }
  // Notices still held are applied first, so changes to the same entry take effect in the order
  // they arrived.
  ApplyDeferredChanges();
  ApplyEntryChange(Entry, Change);
}

void TDirTreeWork::ApplyDeferredChanges()
{
  if (FDeferredChanges.empty()) {
    if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
    return;
  }
  // Leaves the timer enabled, so it tries again at the next tick.
  if (FSession.Cancelling() || FClearing) return;
  if (FDeferredTimer) FDeferredTimer->SetEnabled(false);
  // Taken out as a whole before the first is applied: a notice deferred meanwhile lands in the
  // emptied list and not in the one being walked.
  auto changes = std::move(FDeferredChanges);
  FDeferredChanges.clear();
  for (auto& [entry, change] : changes) ApplyEntryChange(entry.get(), change);
}

void TDirTreeWork::ApplyEntryChange(IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  // Held while rows let go of it.
  const IVfsEntryRef held(Entry);
  // Collected up front, because applying the change can delete base rows and shift the root's
  // children. In a flattened tree, or one with a single base, the root is the base.
  std::vector<PVtNode> bases;
  if (FTree.GetMultiBase() && !FTree.GetFlattened())
    for (int i = 0; i < FTree.ChildCount(FTree.Root()); ++i) bases.push_back(FTree.Child(FTree.Root(), i));
  else
    bases.push_back(FTree.Root());
  const IVfsEntryRef parentEntry = Entry->Parent();
  for (PVtNode base : bases) {
    // A base row that an earlier change removed is skipped.
    PVtNode root = FTree.Root();
    if (base != root && (FTree.Parent(base) != root || FTree.IndexOf(base) >= FTree.ChildCount(root) ||
                         FTree.Child(root, FTree.IndexOf(base)) != base))
      continue;
    // The sides are not exclusive: the same folder can be open on both, and a single notice then
    // updates each of them.
    for (TDirSide side : DirChangesSides) {
      if (!FTree.Supports(side)) continue;
      if (base != FTree.Root() && FTree.Parent(base) != FTree.Root()) break;
      if (FTree.GetEntry(base, side) == Entry) {
        // Read before the update, which may empty the side or delete the row, so that a lost
        // selection is still reported.
        const bool selected = FTree.Selected(base).Contains(side);
        FTree.UpdateCompareOnChange(base, side, Entry, Change);
        if (selected) FTree.OnSelChanged.Notify(&FTree);
        EntryChangedEx(side);
        continue;
      }
      PVtNode row = nullptr;
      if (!FTree.FindParentCompare(base, side, parentEntry.get(), row)) continue;
      if (!FTree.GetFlag(row, dirFlagBuilt)) {
        // The build job listing the folder replays the change later.
        if (TDirBuildFolderJob* job = GetBuildJob(row)) job->ChildEntryChanged(Entry, side, Change);
        continue;
      }
      bool selected = false;
      // An addition has three outcomes, tried in this order: it joins an existing row, a flattened
      // tree lists the new folder's contents, or it gets a row of its own.
      if (Change == ectAdded) {
        PVtNode found = nullptr;
        bool inexact = false;
        if (FindNodeForAdd(row, side, Entry, found, inexact)) {
          // Written for each match, so a mark left from an earlier pairing is cleared when the new
          // one is exact.
          FTree.SetFlag(found, dirFlagInexact, inexact);
          selected = FTree.Selected(found).Contains(side);
          FTree.UpdateCompareOnChange(found, side, Entry, ectAdded);
        } else if (FTree.GetFlattened() && row == FTree.Root() &&
                   (Entry->IsDir() || (Entry->IsContainer() && FTree.GetRules().ArchiveHandling() == ahFolderAlways))) {
          // A flattened tree shows the new folder's files, not the folder.
          TDirFilters* filters = FTree.GetFilters();
          // Without filters no folder is hidden or left out. With them, the folder must pass the
          // hidden and system test and then the folder masks, which take its path with its own
          // name added.
          const bool hidden = filters && filters->ExcludeHiddenSystem() && filters->IsExcludedHiddenSystem(Entry);
          const std::string path = FTree.GetEntryPath(Entry, side) + Entry->NormalizedName();
          if (!hidden && (!filters || filters->IncludeFlattenedFolder(path))) ListNewFolder(Entry);
          continue;
        } else {
          TDirEntryArray entries;
          entries[side] = Entry;
          PVtNode added = FTree.AddChildCompare(row == FTree.Root() ? nullptr : row, entries);
          selected = FTree.Selected(added).Contains(side);
          FTree.UpdateCompareOnChange(added, side, Entry, ectAdded);
        }
      } else {
        // Removals and content changes need a direct child holding this very entry on this side.
        // If there is none, the notice has nothing to change here.
        PVtNode child = nullptr;
        for (int i = 0; i < FTree.ChildCount(row) && !child; ++i)
          if (FTree.GetEntry(FTree.Child(row, i), side) == Entry) child = FTree.Child(row, i);
        if (!child) continue;
        // The update below may delete the child, so its selection has to be read now.
        selected = FTree.Selected(child).Contains(side);
        FTree.UpdateCompareOnChange(child, side, Entry, Change);
      }
      if (selected) FTree.OnSelChanged.Notify(&FTree);
      EntryChangedEx(side);
    }
  }
}

void TDirTreeWork::ListNewFolder(IVfsEntry* Entry)
{
  TJobContext* context = GetBkgndContext(dctxBuild);
  TJob* job = Entry->EnumChildren(context, FTree.GetRules().FollowSymLinks());
  // The listing can be finished by the time it is returned. It is then handled directly, and the
  // completion handler is set just on a job still under way.
  if (job->IsCompleted()) {
    UpdateCompareEnumCompleted(job, job);
  } else {
    job->OnCompleted = VtMethod<&TDirTreeWork::UpdateCompareEnumCompleted>(this);
  }
  context->Run();
}

void TDirTreeWork::UpdateCompareEnumCompleted(void* /*Sender*/, TJob* Job)
{
  // A listing that failed or was cancelled adds no rows. From a good one, each entry goes back
  // through EntryChanged as an addition, so folders inside a new folder of a flattened tree are
  // listed in turn, and entries found during a cancel are deferred.
  if (!Job || Job->Status() != jsSuccess) return;
  IVfsEnumEntriesExRef listing = VfsEnumJobResult(Job);
  if (!listing) return;
  IVfsEntryRef entry;
  while (listing->Next(entry)) EntryChanged(this, entry.get(), ectAdded);
}

void TDirTreeWork::EntryChangedEx(TDirSide Side)
{
  if (FTree.OnEntryChanged) FTree.OnEntryChanged(&FTree, Side);
}

// Looks for the row a new entry should join, from the surest match to the loosest: the row already
// holding it, the align-with rules, the name, then the name without its extension. Inexact is set
// by an align-with match alone. False means that the entry needs a row of its own.
bool TDirTreeWork::FindNodeForAdd(PVtNode Parent, TDirSide Side, IVfsEntry* Entry, PVtNode& Row, bool& Inexact) const
{
  Row = nullptr;
  Inexact = false;
  const int count = FTree.ChildCount(Parent);
  for (int i = 0; i < count; ++i)
    if (FTree.GetEntry(FTree.Child(Parent, i), Side) == Entry) {
      Row = FTree.Child(Parent, i);
      return true;
    }
  // A row can take the entry if its place on this side is free, the other side has one, and the
  // two may be aligned.
  auto takeable = [this, Side, Entry](PVtNode Child, TDirSide Other) {
    IVfsEntry* other = FTree.GetEntry(Child, Other);
    return !FTree.GetEntry(Child, Side) && other && FTree.CanAlignEntries(Entry, other);
  };
  IVfsEntry* parentLeft = FTree.GetEntry(Parent, dsLeft);
  IVfsEntry* parentRight = FTree.GetEntry(Parent, dsRight);
  const bool twoWay = parentLeft && parentRight && !FTree.HasCenter() && !FTree.HasOutput();
  const TDirRules& rules = FTree.GetRules();

  TDirAlignWithList& alignWiths = rules.AlignWiths();
  if (twoWay && alignWiths.Count() > 0) {
    for (TDirSide other : DirChangesSides) {
      if (other == Side || !FTree.Supports(other)) continue;
      std::string path;
      bool havePath = false;
      for (int i = 0; i < count; ++i) {
        PVtNode child = FTree.Child(Parent, i);
        if (!takeable(child, other)) continue;
        // Children of an ordinary folder share one path, so it is fetched once. In a flattened
        // tree each row can come from another folder.
        if (!havePath || FTree.GetFlattened()) {
          path = FTree.GetPath(child, other);
          havePath = true;
        }
        IVfsEntry* childEntry = FTree.GetEntry(child, other);
        for (int k = 0; k < alignWiths.Count(); ++k) {
          TDirAlignWithItem* item = alignWiths.Items(k);
          // A rule turns a source name into the name expected on the other side, and the new entry
          // can be either of them. If left is the source and a right file is added, the left row's
          // name is converted and compared with the new one.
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
  // Mixed means that just one of the two base folders tells case apart. A case difference is then
  // neither a sure match nor a sure mismatch.
  const bool mixed = parentLeft && parentRight && parentLeft->CaseSensitive() != parentRight->CaseSensitive();
  for (TDirSide other : DirChangesSides) {
    if (other == Side || !FTree.Supports(other)) continue;
    PVtNode remembered = nullptr;
    for (int i = 0; i < count; ++i) {
      PVtNode child = FTree.Child(Parent, i);
      if (!takeable(child, other)) continue;
      TCompareEntriesDetails details;
      SortCompareEntries(Entry, FTree.GetEntry(child, other), true, &details);
      if (details.Contains(cedFilenameMismatch)) continue;
      if (details.Contains(cedCaseMismatch) && bothCaseSensitive) continue;
      if (details.Contains(cedNormalizationFormMismatch) && !rules.NormalizedAlignment()) continue;
      // Say Readme.txt arrives and the other side has README.txt. If both folders are
      // case-sensitive the row was passed over above, if neither is it is taken here, and if they
      // differ it is remembered while the loop looks for an exact name.
      if (details.Empty() || (details == TCompareEntriesDetails{cedCaseMismatch} && !mixed)) {
        Row = child;
        return true;
      }
      // The first inexact candidate is kept, and is used if no better one turns up on this side.
      if (!remembered) remembered = child;
    }
    if (remembered) {
      Row = remembered;
      return true;
    }
  }

  if (twoWay && rules.IgnoreFileExts()) {
    // Safe to choose between left and right alone, as twoWay rules out a center and an output.
    const TDirSide opposite = Side == dsLeft ? dsRight : dsLeft;
    const std::string name = GetIgnoreExtName(Entry, bothCaseSensitive);
    for (int i = 0; i < count; ++i) {
      PVtNode child = FTree.Child(Parent, i);
      if (takeable(child, opposite) && GetIgnoreExtName(FTree.GetEntry(child, opposite), bothCaseSensitive) == name) {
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
  FWork->UpdateCompareOnChange(Node, Side, Entry, Change);
}

void TDirTreeWork::UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  // A change to the output does not undo the merged mark; a change to any of the inputs does.
  if (Side != dsOutput) FTree.SetFlag(Node, dirFlagMerged, false);
  // Read while the row still has its entries, because the removal below empties one of them.
  const bool folder = FTree.GetIsFolder(Node);
  if (Change == ectRemoved || Change == ectAdded || (Change == ectChangeContent && !folder)) {
    // Work under way is cancelled before the stored results are reset, as it was started on the
    // old contents. Without a center, the fsCenter slot alone holds a result, that of left against
    // right.
    CancelContentComparisons(Node);
    CancelContentSearches(Node);
    if (!FTree.HasCenter()) {
      FTree.SetContentCompareStatus(Node, fsCenter, fcsUnknownMod);
    } else if (Side != dsOutput) {
      FTree.SetConflictCount(Node, 0);
      for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) FTree.SetContentCompareStatus(Node, pair, fcsUnknownMod);
    }
  }
  const TDirUpdateCompareOptions both{ucoForceInvalidate, ucoClearDisplayFiltersSuppressed};
  const TDirRules& rules = FTree.GetRules();
  switch (Change) {
    case ectRemoved: {
      FTree.SetEntry(Node, Side, nullptr);
      FTree.SetFlag(Node, dirFlagInexact, false);
      // A folder's children leaving together repaint the folder once.
      const bool inFolderRemoval = FRemovingChildrenOf && FTree.Parent(Node) == FRemovingChildrenOf;
      if (!inFolderRemoval) FTree.SiblingChanged(Node, Side);
      // The row goes when none of the supported sides has an entry left. The root stays even when
      // empty.
      bool remove = Node != FTree.Root();
      for (TDirSide side : DirChangesSides)
        if (FTree.Supports(side) && FTree.GetEntry(Node, side)) remove = false;
      if (remove) {
        FTree.SetVisible(Node, false);
      } else if (folder) {
        // The folder is still there on another side, but whatever it held on this side is gone
        // with it.
        RemoveChildrenOnChange(Node, Side);
      }
      // Has to come before the deletion: the row's own statuses are taken out of its ancestors
      // while it still exists.
      FTree.UpdateCompareStatus(Node, both);
      if (remove) {
        DeleteChangedRow(Node);
      } else {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      }
      break;
    }
    case ectAdded:
      // A row just made by AddChildCompare already holds the entry, so setting it is skipped, but
      // its siblings are still notified and its work queued.
      if (FTree.GetEntry(Node, Side) != Entry) {
        FTree.SetEntry(Node, Side, Entry);
        FTree.UpdateCompareStatus(Node, both);
      }
      FTree.SiblingChanged(Node, Side);
      // No new jobs are started while the session is cancelling; the row itself is already up to
      // date.
      if (FSession.Cancelling()) break;
      if (!folder) {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      } else if (!FTree.GetFlag(Node, dirFlagBuilt)) {
        // An orphan directly under the root is built ahead only if the rules ask for it. Other
        // unbuilt folders need automatic building alone, and without it wait to be expanded.
        const bool topOrphan = FTree.Parent(Node) == FTree.Root() && FTree.IsOrphan(Node);
        if (Node != FTree.Root() && rules.AutoBuild() && (!topOrphan || rules.AutoBuildTopOrphans()))
          BuildFolder(GetBkgndContext(dctxBuild), Node, {boRecursive}, DirChangesAllSides);
      } else {
        // The row was built before this side had a folder, so the new folder's entries are listed
        // and come in one by one as additions.
        ListNewFolder(Entry);
      }
      break;
    default:
      FTree.UpdateCompareStatus(Node, both);
      if (!folder) {
        QueueContentComparisons(Node, false);
        QueueContentSearches(Node);
      }
      break;
  }
}

void TDirTreeWork::DeleteChangedRow(PVtNode Node)
{
  PVtNode parent = FTree.Parent(Node);
  // Listeners hear of the row and of each row beneath it while the nodes still exist, so they can
  // let go of their pointers.
  for (PVtNode n = Node; n && (n == Node || FTree.IsAncestor(Node, n)); n = FTree.Next(true, n))
    FTree.OnNodeFreed.Notify(&FTree, n);
  // The marker moves up to the parent if it stood on a row about to go, or is cleared when that
  // parent is the root.
  if (FTree.FHourGlassNode && (FTree.FHourGlassNode == Node || FTree.IsAncestor(Node, FTree.FHourGlassNode)))
    FTree.FHourGlassNode = parent == FTree.Root() ? nullptr : parent;
  // The row's own statuses left its ancestors with UpdateCompareStatus;
  // what it counted beneath goes now, every status of it.
  if (!FTree.IsLeaf(Node) && FTree.GetFlag(Node, dirFlagBuilt)) {
    // With 3 files counted as left-added beneath the row, each ancestor's count for that status
    // falls by 3. The climb ends after the first ancestor that is not built, which is itself still
    // reduced.
    std::array<std::int32_t, DirCompareStatusCount> counts{};
    for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
      counts[static_cast<std::size_t>(s)] = FTree.GetStatusCounts(Node, static_cast<TDirCompareStatus>(s));
    for (PVtNode p = parent; p; p = FTree.Parent(p)) {
      for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
        if (const std::int32_t c = counts[static_cast<std::size_t>(s)])
          FTree.SetStatusCounts(p, static_cast<TDirCompareStatus>(s),
                                FTree.GetStatusCounts(p, static_cast<TDirCompareStatus>(s)) - c);
      if (!FTree.GetFlag(p, dirFlagBuilt)) break;
    }
  }
  // Suppression marks beneath leave the ancestors' counts too.
  FTree.ClearAllDisplayFilterSuppressed(Node);
  if (parent == FRemovingChildrenOf) {
    FRemovedChildren.insert(Node);  // RemoveChildrenOnChange deletes them at once
    return;
  }
  FTree.DeleteNode(Node);
  FTree.UpdateCompareStatus(parent);
}

void TDirTreeWork::RemoveChildrenOnChange(PVtNode Node, TDirSide Side)
{
  // The children that lose their last entry are hidden and deleted in one
  // pass each, and the folder's rows repaint once: row by row, each removal
  // would move or search its siblings.
  std::unordered_set<PVtNode> removed;
  // The entries are held by reference, since clearing a row's side may drop the last one while the
  // update still needs it.
  std::vector<std::pair<PVtNode, IVfsEntryRef>> changed;
  for (int i = 0; i < FTree.ChildCount(Node); ++i) {
    PVtNode child = FTree.Child(Node, i);
    IVfsEntry* childEntry = FTree.GetEntry(child, Side);
    if (!childEntry) continue;
    changed.emplace_back(child, IVfsEntryRef(childEntry));
    bool other = false;
    for (TDirSide side : DirChangesSides)
      if (side != Side && FTree.Supports(side) && FTree.GetEntry(child, side)) other = true;
    if (!other) removed.insert(child);
  }
  const auto doomed = [&removed](PVtNode Child) { return removed.contains(Child); };
  FTree.HideChildren(Node, doomed);
  // A child that stays on another side may be a folder, and its removal comes back into this
  // method for its own children. The outer folder and its set are put aside and restored, so the
  // inner call deletes just its own rows.
  const PVtNode outerNode = FRemovingChildrenOf;
  std::unordered_set<PVtNode> outerRemoved;
  outerRemoved.swap(FRemovedChildren);
  FRemovingChildrenOf = Node;
  // Rows left empty are gathered in FRemovedChildren by DeleteChangedRow and not deleted yet, so
  // the pointers in this list stay valid to the end of the loop.
  for (auto it = changed.rbegin(); it != changed.rend(); ++it)
    UpdateCompareOnChange(it->first, Side, it->second.get(), ectRemoved);
  FRemovingChildrenOf = outerNode;
  std::unordered_set<PVtNode> deleted;
  deleted.swap(FRemovedChildren);
  FRemovedChildren.swap(outerRemoved);
  if (!deleted.empty()) {
    FTree.DeleteChildren(Node, [&deleted](PVtNode Child) { return deleted.contains(Child); });
    // Done once for the folder, in place of the update that DeleteChangedRow makes after a single
    // deletion.
    FTree.UpdateCompareStatus(Node);
  }
  if (FTree.Visible(Node) && Node != FTree.Root()) {
    const int row = FTree.VisibleIndex(Node);
    // The count includes the folder's own row: at index 4 with 3 visible rows, 4 to 6 are
    // repainted.
    FTree.OnRangeChanged.Notify(&FTree, row, row + Node->VisibleCount - 1);
  } else if (Node == FTree.Root() && FTree.VisibleCount() > 0) {
    FTree.OnRangeChanged.Notify(&FTree, 0, FTree.VisibleCount() - 1);
  }
}

// ---------------------------------------------------------------------------
// Swapping sides

void TDirTree::SwapRow(PVtNode Node, TDirSide Side1, TDirSide Side2)
{
  const TVtSides selected = Selected(Node);
  // With both sides selected, or neither, a swap changes nothing. Otherwise the selection moves
  // along with the entry.
  if (selected.Contains(Side1) != selected.Contains(Side2)) {
    TVtSides moved = selected - TVtSides{Side1, Side2};
    moved.Include(selected.Contains(Side1) ? Side2 : Side1);
    SetSelected(Node, moved);
  }

  if (GetIsFile(Node)) {
    // The status is read once and both tests use that old value. Read again, a left-changed row
    // made right-changed by the first test would be turned back by the second.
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
      // A pair present as a whole or not at all needs no change. The test uses the untouched copy
      // while the other set is edited.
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
    // Once the center takes part, stored conflicts and differences no longer describe the same
    // roles. They are reset to unknown, and Swap asks for the comparisons to be queued again.
    if (center && (GetConflictCount(Node) > 0 || lr == fcsInsigMod || lr == fcsSigMod)) {
      SetConflictCount(Node, 0);
      for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) SetContentCompareStatus(Node, pair, fcsUnknownMod);
    } else {
      auto exchange = [this, Node](TFileInSide A, TFileInSide B) {
        const TFileCompareStatus a = GetContentCompareStatus(Node, A);
        SetContentCompareStatus(Node, A, GetContentCompareStatus(Node, B));
        SetContentCompareStatus(Node, B, a);
      };
      // Each slot holds the result of one pair: fsCenter is left against right, fsLeft is left
      // against center, fsRight is center against right. Swapping left and center turns left
      // against right into center against right, so those two slots trade places and the third
      // stays.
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

  // The entries trade sides. The same folders stay in the tree: the base
  // rows' change watches stay as they are (SetEntry would drop one side's
  // and watch every folder below it again), and the root's version-control
  // state trades sides with its entries.
  const bool traded = WithData(Node, [Side1, Side2](auto& d) {
    // A row without storage for both sides is left untouched here and goes through SetEntry below.
    if (Side1 >= d.Entries.size() || Side2 >= d.Entries.size()) return false;
    std::swap(d.Entries[Side1], d.Entries[Side2]);
    return true;
  });
  if (traded && Node == Root()) {
    std::swap(FInVcs[Side1], FInVcs[Side2]);
    std::swap(FVcsCapabilities[Side1], FVcsCapabilities[Side2]);
  } else if (!traded) {
    // Both are held before the first SetEntry overwrites one of them.
    const IVfsEntryRef entry1(GetEntry(Node, Side1));
    const IVfsEntryRef entry2(GetEntry(Node, Side2));
    SetEntry(Node, Side1, entry2.get());
    SetEntry(Node, Side2, entry1.get());
  }

  auto exchangeBits = [this, Node, Side1, Side2](auto Get, auto Set) {
    // Both values are read before either is written, or the second side would get its own value
    // back.
    const bool a = (this->*Get)(Node, Side1);
    const bool b = (this->*Get)(Node, Side2);
    (this->*Set)(Node, Side1, b);
    (this->*Set)(Node, Side2, a);
  };
  // Folders and files carry different marks for each side, so each kind trades just its own.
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
  // The sort follows the data: a tree sorted by left is sorted by right after those two trade
  // places, so the order of the rows still rests on the same entries.
  if ((sortSide == dsLeft || sortSide == dsRight) && (sortSide == Side1 || sortSide == Side2)) {
    const TDirSide other = sortSide == Side1 ? Side2 : Side1;
    SetDirSort(other, GetSortCol(), SortDescending());
  }
  // The statuses were only relabelled, so what depends on which side is which is worked out again:
  // the display filter for a sync session, the compare where there is a center, and queued jobs
  // and a repaint in either case.
  if (FSession.Verb() == verbSync) FWork->AddNeeds({dcNeedsDisplayFilter});
  if (FHasCenter) FWork->AddNeeds({dcNeedsCompare});
  FWork->AddNeeds({dcNeedsBkgndJobs, dcNeedsInvalidate});
  FSession.ProcessChanges();
}
