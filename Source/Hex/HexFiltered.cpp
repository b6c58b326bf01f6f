/*
 * Keeps the list of map rows that pass the display filter, as runs that pair a shown position with
 * a map row, and translates between the two numberings. A timer calls TakeOver, which under the
 * session lock examines the rows the map has gained, or starts again from row 0 after a reset or
 * when the map has shrunk. Edits of the map do not wait for that: they adjust the list at once and
 * tell the session which shown rows came, went or changed. Neighbouring runs that continue each
 * other are kept joined, so two lists showing the same rows compare equal.
 */
#include "HexFiltered.h"

#include "HexMap.h"
#include "HexSession.h"
#include "HexSessionState.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <mutex>

THexFiltered::THexFiltered(THexSession& ASession) : FSession(ASession) {}

THexFiltered::~THexFiltered() = default;

THexMap& THexFiltered::GetMap() const { return FSession.GetMap(); }

THexSessionState& THexFiltered::GetState() const { return FSession.GetState(); }

bool THexFiltered::Passes(TFile1Mod Mod) const
{
  return GetState().DisplayFilter().Contains(FileModToShowCondition(Mod));
}

// Context rows exist only when the filter is exactly the three kinds of difference; with another
// filter, or a negative setting, the count is 0.
std::int64_t THexFiltered::Context() const
{
  const TFileShowConditions diffs{showLeftMod, showRightMod, showDiffMod};
  return GetState().DisplayFilter() == diffs ? std::max<std::int64_t>(GetState().ContextCount(), 0) : 0;
}

// ---------------------------------------------------------------------------
// Lookups

std::int64_t THexFiltered::GetRangeStopIndex(std::int64_t r) const
{
  // Inclusive. A run ends just before the next one starts, and the last one at FCount - 1, so
  // FRanges and FCount have to change together.
  const auto next = static_cast<std::size_t>(r + 1);
  return (next < FRanges.size() ? FRanges[next].Index : FCount) - 1;
}

std::int64_t THexFiltered::GetRangeStopMapIndex(std::int64_t r) const
{
  const THexFilteredRange& range = FRanges[static_cast<std::size_t>(r)];
  return range.MapIndex + (GetRangeStopIndex(r) - range.Index);
}

// Gives -1 only for an empty list; a position before the first run or past the end gets the
// nearest run. Although const, it writes FMru, so lookups on one object share state.
std::int64_t THexFiltered::ToRangeIndex(std::int64_t Index) const
{
  if (FRanges.empty()) return -1;
  if (FMru < RangeCount() && FRanges[static_cast<std::size_t>(FMru)].Index <= Index && Index <= GetRangeStopIndex(FMru))
    return FMru;
  const auto after = std::upper_bound(FRanges.begin(), FRanges.end(), Index,
                                      [](std::int64_t i, const THexFilteredRange& r) { return i < r.Index; });
  FMru = std::max<std::int64_t>((after - FRanges.begin()) - 1, 0);
  return FMru;
}

// With runs {0, 10} and {5, 40}, shown row 7 is map row 40 + (7 - 5) = 42. An empty list returns
// Index unchanged.
std::int64_t THexFiltered::ToMapIndex(std::int64_t Index) const
{
  const std::int64_t r = ToRangeIndex(Index);
  if (r < 0) return Index;
  const THexFilteredRange& range = FRanges[static_cast<std::size_t>(r)];
  return range.MapIndex + (Index - range.Index);
}

// For a hidden row Index becomes the next shown one, or FCount when none follows. With runs {0,
// 10} and {5, 40} and FCount 8, map row 12 gives 2 and true, 20 gives 5 and false, 50 gives 8 and
// false.
bool THexFiltered::Find(std::int64_t MapIndex, std::int64_t& Index) const
{
  const auto after = std::upper_bound(FRanges.begin(), FRanges.end(), MapIndex,
                                      [](std::int64_t m, const THexFilteredRange& r) { return m < r.MapIndex; });
  const std::int64_t r = (after - FRanges.begin()) - 1;
  if (r >= 0 && MapIndex <= GetRangeStopMapIndex(r)) {
    const THexFilteredRange& range = FRanges[static_cast<std::size_t>(r)];
    Index = range.Index + (MapIndex - range.MapIndex);
    return true;
  }
  Index = after == FRanges.end() ? FCount : after->Index;
  return false;
}

// A hidden row becomes the next shown one, or the last when none follows; an empty list gives -1.
std::int64_t THexFiltered::MapToIndex(std::int64_t MapIndex) const
{
  std::int64_t index = 0;
  Find(MapIndex, index);
  return index >= FCount ? FCount - 1 : index;
}

// Tells whether map rows are hidden right before Index. Index = FCount asks about rows hidden
// behind the last shown one, and with nothing shown any row of the map counts as a gap.
bool THexFiltered::GetAfterGap(std::int64_t Index) const
{
  const THexMap& map = GetMap();
  if (FCount == 0) return map.Count() > 0;
  if (Index <= 0) return ToMapIndex(0) != 0;
  if (Index >= FCount) return ToMapIndex(FCount - 1) != map.Count() - 1;
  return ToMapIndex(Index - 1) + 1 != ToMapIndex(Index);
}

std::int64_t THexFiltered::GetConIndexEx(TFile2Side Side, std::int64_t Index, std::int64_t N) const
{
  const std::int64_t last = std::min(FCount, Index + N) - 1;
  // Map rows are consecutive only within a run, so the rows are searched one run at a time and the
  // first byte found on this side ends the search.
  for (std::int64_t i = std::max<std::int64_t>(Index, 0); i <= last;) {
    const std::int64_t r = ToRangeIndex(i);
    const std::int64_t stop = std::min(last, GetRangeStopIndex(r));
    const std::int64_t con = GetMap().GetConIndexIn(Side, ToMapIndex(i), ToMapIndex(stop));
    if (con >= 0) return con;
    i = stop + 1;
  }
  return -1;
}

TVtBytes THexFiltered::Fetch(TFile2Side Side, std::int64_t First, std::int64_t Last) const
{
  TVtBytes result;
  Last = std::min(Last, FCount - 1);
  for (std::int64_t i = std::max<std::int64_t>(First, 0); i <= Last;) {
    const std::int64_t stop = std::min(Last, GetRangeStopIndex(ToRangeIndex(i)));
    const TVtBytes bytes = GetMap().Fetch(Side, ToMapIndex(i), ToMapIndex(stop));
    result.insert(result.end(), bytes.begin(), bytes.end());
    i = stop + 1;
  }
  return result;
}

void THexFiltered::Delete(TFile2Side Side, std::int64_t First, std::int64_t Last)
{
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, FCount - 1);
  if (Last < First) return;
  THexMap& map = GetMap();
  const TVtEditGroupScope group(map.GetEditStack(), THexMap::EditGroupId, true);
  // Taken run by run, so that hidden rows between two shown runs are not deleted with them. Going
  // from the end keeps the rows taken away behind the positions still to visit.
  for (std::int64_t i = Last; i >= First;) {
    while (i >= First && !map.GetExists(Side, ToMapIndex(i))) --i;
    if (i < First) break;
    const std::int64_t start = std::max(First, FRanges[static_cast<std::size_t>(ToRangeIndex(i))].Index);
    map.Delete(Side, ToMapIndex(start), ToMapIndex(i));
    i = start - 1;
  }
}

// ---------------------------------------------------------------------------
// The list

std::int64_t THexFiltered::SplitAt(std::int64_t Index)
{
  // Returns the run that starts at Index, cutting one if needed, or RangeCount at the end. A cut
  // leaves two runs that continue each other, so callers finish with JoinAt.
  if (Index >= FCount) return RangeCount();
  const std::int64_t r = ToRangeIndex(Index);
  const THexFilteredRange range = FRanges[static_cast<std::size_t>(r)];
  if (range.Index == Index) return r;
  FRanges.insert(FRanges.begin() + r + 1, {Index, range.MapIndex + (Index - range.Index)});
  FMru = 0;
  return r + 1;
}

void THexFiltered::JoinAt(std::int64_t r)
{
  if (r <= 0 || r >= RangeCount()) return;
  const THexFilteredRange& before = FRanges[static_cast<std::size_t>(r - 1)];
  const THexFilteredRange& range = FRanges[static_cast<std::size_t>(r)];
  // Runs continue each other when both numberings advance equally: {0, 10} and {5, 15} are one
  // run, {0, 10} and {5, 40} are not.
  if (range.MapIndex - before.MapIndex != range.Index - before.Index) return;
  FRanges.erase(FRanges.begin() + r);
  FMru = 0;
}

void THexFiltered::Insert(std::int64_t Index, std::int64_t MapIndex, std::int64_t N)
{
  if (N <= 0) return;
  Index = std::clamp<std::int64_t>(Index, 0, FCount);
  const std::int64_t r = SplitAt(Index);
  FRanges.insert(FRanges.begin() + r, {Index, MapIndex});
  for (std::size_t k = static_cast<std::size_t>(r + 1); k < FRanges.size(); ++k) FRanges[k].Index += N;
  FCount += N;
  FMru = 0;
  // The later border first: joining at r would remove an entry and shift the one at r + 1.
  JoinAt(r + 1);
  JoinAt(r);
}

void THexFiltered::DeleteEx(std::int64_t Index, std::int64_t N)
{
  N = std::min(N, FCount - Index);
  if (N <= 0 || Index < 0) return;
  // This order matters: the second cut lies behind the first and leaves its number valid, while
  // the reverse order would make last one too small whenever the first cut adds a run.
  const std::int64_t first = SplitAt(Index);
  const std::int64_t last = SplitAt(Index + N);
  FRanges.erase(FRanges.begin() + first, FRanges.begin() + last);
  for (std::size_t k = static_cast<std::size_t>(first); k < FRanges.size(); ++k) FRanges[k].Index -= N;
  FCount -= N;
  FMru = 0;
  JoinAt(first);
}

void THexFiltered::Update(std::int64_t Index, std::int64_t Delta)
{
  // Only map rows move here; shown positions and FCount stay. A shift can close the gap before r,
  // hence the join.
  const std::int64_t r = SplitAt(std::max<std::int64_t>(Index, 0));
  for (std::size_t k = static_cast<std::size_t>(r); k < FRanges.size(); ++k) FRanges[k].MapIndex += Delta;
  JoinAt(r);
}

void THexFiltered::MapCountEdited(std::int64_t MapIndex, std::int64_t Delta)
{
  FMapCount += Delta;
  FSession.MapCountChanged();
  std::int64_t p = 0;
  Find(MapIndex, p);
  if (Delta < 0) {
    // The list still holds the old map rows, so both ends are looked up before it changes. With
    // runs {0, 10} and {5, 40} and FCount 8, removing map rows 12..41 gives p = 2 and end = 7:
    // five shown rows go, the rest moves from 42 to 12 and joins the first run.
    std::int64_t end = 0;
    Find(MapIndex - Delta, end);
    const std::int64_t n = end - p;
    DeleteEx(p, n);
    Update(p, Delta);
    if (n != 0) FSession.CountChanged(p, -n);
  } else if (Delta > 0) {
    // The old rows move first, otherwise the new ones would be shifted as well. New rows are shown
    // whatever the filter says.
    Update(p, Delta);
    Insert(p, MapIndex, Delta);
    FSession.CountChanged(p, Delta);
  }
}

void THexFiltered::MapRangeEdited(std::int64_t First, std::int64_t Last)
{
  FSession.MapRangeChanged(First, Last);
  // Shown rows are reported as changed and hidden ones are put into the list, so an edited row
  // stays in view even if it no longer passes the filter. Each turn handles one stretch that is
  // wholly shown or wholly hidden.
  for (std::int64_t row = First; row <= Last;) {
    std::int64_t p = 0;
    if (Find(row, p)) {
      const std::int64_t end = std::min(Last, GetRangeStopMapIndex(ToRangeIndex(p)));
      FSession.RangeChanged(p, p + (end - row));
      row = end + 1;
    } else {
      // Hidden up to the next shown row: shown from now on.
      const std::int64_t next = p < FCount ? ToMapIndex(p) : Last + 1;
      const std::int64_t end = std::min(Last, next - 1);
      Insert(p, row, end - row + 1);
      FSession.CountChanged(p, end - row + 1);
      row = end + 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Differences

bool THexFiltered::NextDiffItem(std::int64_t* MapIndex, std::int64_t* Index, std::int64_t From) const
{
  const THexMap& map = GetMap();
  if (!Passes(modSigLeft) && !Passes(modSigRight) && !Passes(modSigDiff)) return false;
  if (FCount == 0 || map.Count() == 0 || From >= FCount) return false;
  // The map may be shorter than the list assumes until the next TakeOver, hence the limit to its
  // last row.
  const std::int64_t row = std::min(ToMapIndex(std::max<std::int64_t>(From, 0)), map.Count() - 1);
  std::int64_t r = 0, offset = 0;
  map.ToRange(row, r, offset);
  std::int64_t start = row - offset;
  const std::int64_t n = map.RangeCount();
  const auto step = [&] { start += map.GetRangeItemCount(r++); };
  // From a shown row the difference it stands in is left first. A negative From skips this, so a
  // difference at the very start of the map is found too.
  if (From >= 0)
    while (r < n && map.GetRangeMod(r) != modNo) step();
  while (r < n && map.GetRangeMod(r) == modNo) step();
  if (r >= n) return false;
  const std::int64_t first = start;
  while (r < n && map.GetRangeMod(r) != modNo) step();
  // MapIndex receives the last row of the difference, while Index receives the shown position of
  // its first row. MapIndex may be written even when the result is false.
  if (MapIndex) *MapIndex = start - 1;
  if (Index) {
    Find(first, *Index);
    if (*Index >= FCount) return false;
  }
  return true;
}

bool THexFiltered::PrevDiffItem(std::int64_t* MapIndex, std::int64_t* Index, std::int64_t From) const
{
  const THexMap& map = GetMap();
  if (!Passes(modSigLeft) && !Passes(modSigRight) && !Passes(modSigDiff)) return false;
  if (FCount == 0 || map.Count() == 0) return false;
  std::int64_t r = 0, start = 0;
  // A From outside the list starts at the map's last run and does not leave the difference there,
  // so one that reaches the end of the map is found.
  const bool inside = From >= 0 && From < FCount;
  if (inside) {
    std::int64_t offset = 0;
    const std::int64_t row = std::min(ToMapIndex(From), map.Count() - 1);
    map.ToRange(row, r, offset);
    start = row - offset;
  } else {
    r = map.RangeCount() - 1;
    start = map.Count() - map.GetRangeItemCount(r);
  }
  const auto back = [&] {
    if (--r >= 0) start -= map.GetRangeItemCount(r);
  };
  if (inside)
    while (r >= 0 && map.GetRangeMod(r) != modNo) back();
  while (r >= 0 && map.GetRangeMod(r) == modNo) back();
  if (r < 0) return false;
  while (r > 0 && map.GetRangeMod(r - 1) != modNo) back();
  if (MapIndex) *MapIndex = start;
  if (Index) {
    Find(start, *Index);
    if (*Index >= FCount) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Needs and the rebuild

void THexFiltered::Clear()
{
  FRanges.clear();
  FRanges.shrink_to_fit();
  FCount = 0;
  FMru = 0;
}

void THexFiltered::NeedsChanged(bool Reset)
{
  if (Reset && FNeeds.Contains(THexFilteredNeed::needFilteredMap)) {
    // The position has to be stored while the rows it refers to still exist; TakeOver restores it
    // once there are rows again.
    if (FCount > 0) FSession.StorePos();
    FSession.Updating(true);
    const std::int64_t old = FCount;
    Clear();
    if (old > 0) FSession.CountChanged(0, -old);
    if (FMapCount > 0) {
      FMapCount = 0;
      FSession.MapCountChanged();
    }
    FSession.Updating(false);
  }
  if (FNeeds.Contains(THexFilteredNeed::needFilteredItems)) {
    FSession.MruClear();
    FNextMap = -1;
    FTrail = 0;
    // Makes the next TakeOver start from row 0. Without Reset the old rows stay listed until then.
    FPos = -1;
  }
}

void THexFiltered::TimerEnable()
{
  if (!FTimer) FTimer = std::make_unique<TVtBackoffTimer>([this] { TimerTimer(); }, TimerFirstMs, TimerMaxMs, TimerTicksPerStep);
  FTimer->Enable();
}

void THexFiltered::TimerDisable()
{
  if (FTimer) FTimer->Disable();
}

bool THexFiltered::TimerEnabled() const { return FTimer && FTimer->Enabled(); }

int THexFiltered::TimerInterval() const { return FTimer ? FTimer->Interval() : 0; }

void THexFiltered::Emit(std::vector<THexFilteredRange>& List, std::int64_t& Count, std::int64_t First,
                        std::int64_t End)
{
  if (First >= End) return;
  // Map rows First..End - 1 are appended, and a new run is begun only after a gap: with last run
  // {0, 10} and Count 5, First = 15 extends it while 20 adds {5, 20}.
  if (List.empty() || List.back().MapIndex + (Count - List.back().Index) != First) List.push_back({Count, First});
  Count += End - First;
}

void THexFiltered::Examine(std::vector<THexFilteredRange>& List, std::int64_t& Count, std::int64_t From,
                           std::int64_t To)
{
  const THexMap& map = GetMap();
  const std::int64_t c = Context();
  std::int64_t r = 0, offset = 0;
  if (From >= To || !map.ToRange(From, r, offset)) return;
  for (std::int64_t a = From; a < To && r < map.RangeCount(); ++r, offset = 0) {
    const std::int64_t b = std::min(To, a + map.GetRangeItemCount(r) - offset);
    if (Passes(map.GetRangeMod(r))) {
      // Context before a difference reaches back c rows, but not over rows already listed. With c
      // = 3, a difference at 100..104 lists 97..104 and then 105..107; one at 109 would reach back
      // to 106 but starts at 108.
      Emit(List, Count, std::max(FNextMap, a - c), b);
      FNextMap = b;
      // Context rows still owed behind the difference. FTrail and FNextMap outlive the call, so
      // context carries on when the map grows between two examinations.
      FTrail = c;
    } else if (FTrail > 0) {
      const std::int64_t shown = std::min(b - a, FTrail);
      FTrail -= shown;
      const std::int64_t first = std::max(FNextMap, a);
      if (a + shown > first) {
        Emit(List, Count, first, a + shown);
        FNextMap = a + shown;
      }
    }
    a = b;
  }
}

void THexFiltered::TimerTimer()
{
  if (FTimer) FTimer->Count();
  TakeOver();
}

void THexFiltered::CatchUp()
{
  // Does the pending work at once instead of waiting for the tick; without an enabled timer
  // nothing is done.
  if (TimerEnabled() && !FTakingOver) TakeOver();
}

void THexFiltered::TakeOver()
{
  // What the events below do may ask for a catch-up: not again from inside.
  FTakingOver = true;
  const auto done = VtOnScopeExit([this] { FTakingOver = false; });
  {
    const std::scoped_lock lock(FSession.LockObject());
    const std::int64_t m = GetMap().Count();
    FSession.Updating(true);
    FSession.MruClear();
    if (FPos < 0 || m < FMapCount) {
      // From the start: the rows examined before may have changed.
      std::vector<THexFilteredRange> list;
      std::int64_t count = 0;
      FNextMap = 0;
      FTrail = 0;
      Examine(list, count, 0, m);
      // The new list is built aside and swapped in only if it differs, so a rebuild with the same
      // outcome sends no row changes to the session.
      if (list != FRanges || count != FCount) {
        const std::int64_t old = FCount;
        FRanges = std::move(list);
        FCount = count;
        FMru = 0;
        if (old > 0) FSession.CountChanged(0, -old);
        if (count > 0) FSession.CountChanged(0, count);
      }
    } else {
      const std::int64_t old = FCount;
      // Only the rows added since the last time are examined, and they go to the end of the list.
      // FMapCount must keep its old value until this is done.
      Examine(FRanges, FCount, FMapCount, m);
      if (FCount != old) FSession.CountChanged(old, FCount - old);
    }
    FPos = FCount;
    if (FMapCount != m) {
      FMapCount = m;
      FSession.MapCountChanged();
    }
    FSession.Updating(false);
  }
  // Reached after the lock has been released, with list and counts already up to date.
  FSession.RestorePos();
  FSession.CheckEvents();
}
