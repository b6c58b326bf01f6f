/*
 * Keeps the ascending list of map rows that a text session displays and brings it up to date with
 * the map. Refresh, run from the timer, sets old rows aside; Scan then walks the map, keeping an
 * old row or inserting a new one, and neighbouring changes are gathered into single notices.
 * Between refreshes, map edits and gap toggles change the list directly and report that
 * themselves. FBuildPos, FLastRow and FContextLeft carry the scan from one refresh to the next,
 * and a negative FBuildPos asks for a rebuild from map row 0.
 */
#include "TextFiltered.h"

#include "DvFileSession.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextSession.h"
#include "VtMainThread.h"
#include "VtPersistent.h"

#include <algorithm>
#include <climits>
#include <mutex>

// The session's displayed rows are this list.
const bool TextFilteredFactorySet = [] {
  // The session makes its list through this hook, so it needs no knowledge of the concrete class.
  TextFilteredFactory = [](TTextSession& Session) -> std::unique_ptr<TTextFilteredPart> {
    return std::make_unique<TTextFiltered>(Session);
  };
  return true;
}();

TTextFiltered::TTextFiltered(TTextSession& ASession) : TTextFilteredPart(ASession)
{
  AddNeeds(needFilteredMap);
}

TTextFiltered::~TTextFiltered() = default;

TTextMap& TTextFiltered::GetMap() const { return Session().GetMap(); }

// ---------------------------------------------------------------------------
// Rows

bool TTextFiltered::Find(std::int32_t MapRow, std::int32_t& I) const
{
  // A binary search, so FItems must stay ascending and free of duplicates; whatever inserts or
  // shifts rows has to keep that.
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), MapRow);
  I = static_cast<std::int32_t>(it - FItems.begin());
  return it != FItems.end() && *it == MapRow;
}

// With rows 2, 5 and 9 displayed, map row 6 would take position 2: After gives 2 (row 9),
// otherwise 1 (row 5). Map row 1 without After gives 0 - 1, which is the -1 for no row.
std::int32_t TTextFiltered::RowOfMapRow(std::int32_t MapRow, bool After) const
{
  std::int32_t i;
  if (Find(MapRow, i)) return i;
  if (After) return i < Count() ? i : -1;
  return i - 1;
}

// Unlike RowOfMapRow this clamps to the list instead of returning -1. With rows 2, 5 and 9
// displayed, map row 1 with Before gives 0, and map row 10 without it gives 2.
std::int32_t TTextFiltered::IndexOf(std::int32_t MapRow, bool Before) const
{
  if (FItems.empty()) return 0;
  std::int32_t i;
  if (Find(MapRow, i)) return i;
  if (Before) return std::max(i - 1, 0);
  return std::min(i, Count() - 1);
}

// The position is not checked against the order of the list; callers take it from Find or keep it
// in step themselves.
void TTextFiltered::InsertEx(std::int32_t I, std::int32_t MapRow) { FItems.insert(FItems.begin() + I, MapRow); }

void TTextFiltered::DeleteEx(std::int32_t I, std::int32_t N)
{
  N = std::min(N, Count() - I);
  if (N <= 0) return;
  FItems.erase(FItems.begin() + I, FItems.begin() + I + N);
}

void TTextFiltered::Update(std::int32_t From, std::int32_t Amt)
{
  for (auto it = FItems.begin() + From; it != FItems.end(); ++it) *it += Amt;
}

// ---------------------------------------------------------------------------
// Gaps

TVtIntegerRange TTextFiltered::GetMapRange(std::int32_t I) const
{
  // With rows 0, 1 and 5 displayed of 8 map rows, I = 2 gives 2 to 4 and I = 3 gives 6 to 7. I = 1
  // gives 1 to 0, the empty range for neighbours without a gap.
  const std::int32_t low = I == 0 ? 0 : GetItems(I - 1) + 1;
  const std::int32_t high = I == Count() ? FMapCount - 1 : GetItems(I) - 1;
  return {low, high};
}

bool TTextFiltered::CenterHidden() const
{
  return Session().Supports(fsCenter) && !Session().GetState().ShowCenter();
}

bool TTextFiltered::GapRowShown(std::int32_t MapRow) const
{
  return !CenterHidden() || !GetMap().IsOrphan(fsCenter, MapRow);
}

TVtTriBoolean TTextFiltered::GetGapExpanded(std::int32_t I) const
{
  const TVtIntegerRange range = GetMapRange(I);
  if (range.Exists()) {
    if (!CenterHidden()) return boolFalse;
    for (std::int32_t row : range)
      if (GapRowShown(row)) return boolFalse;
  }
  std::int32_t index, offset;
  if (I < Count() && ExpandedFind(GetItems(I), index, offset) && offset == 0) return boolTrue;
  return boolUnknown;
}

std::int32_t TTextFiltered::GetGapSize(TFileInSide Side, std::int32_t I) const
{
  const TVtIntegerRange range = GetMapRange(I);
  if (!range.Exists()) return -1;
  const TTextMap& map = GetMap();
  if (Session().Verb() == verbPatch) {
    // The lines of the file the patch does not show here, counted in file
    // lines: a patch session's list holds one placeholder per unshown
    // stretch.
    const auto* patch = dynamic_cast<const TTextPatchSession*>(&Session());
    const auto fileLine = [&](std::int32_t Row) {
      const std::int32_t line = map.GetConIndex(Side, Row);
      return patch ? patch->GetPatchLineNumber(Side, line) : line;
    };
    std::int32_t lo = range.Low;
    while (lo >= 0 && map.GetConIndex(Side, lo) < 0) --lo;
    std::int32_t hi = range.High;
    while (hi < FMapCount && map.GetConIndex(Side, hi) < 0) ++hi;
    std::int32_t lines = 0;
    if (hi < FMapCount) {
      lines = fileLine(hi);
    } else if (patch) {
      lines = patch->GetPatchLineCount(Side);
    } else if (TTextConLineList* list = map.GetList(Side)) {
      lines = list->GetCount();
    }
    return lo < 0 ? lines : lines - fileLine(lo) - 1;
  }
  // With the center pane hidden, a gap of center-only rows must report -1, not 0, since expanding
  // it would show nothing. A result of 0 remains possible when the gap has rows to show but Side
  // has no line in them.
  bool anyShown = !CenterHidden();
  std::int32_t size = 0;
  for (std::int32_t row : range) {
    if (!anyShown) anyShown = GapRowShown(row);
    if (!map.GetMissing(Side, row)) ++size;
  }
  return anyShown ? size : -1;
}

void TTextFiltered::ToggleGapExpanded(std::int32_t I)
{
  Session().MRUClear();
  TTextSessionUpdating updating(Session());
  std::int32_t index, offset;
  if (I < Count() && ExpandedFind(GetItems(I), index, offset) && offset == 0) {
    // Counts just the rows that expanding inserted. Taking the length of the map range instead
    // would also remove displayed rows after the gap whenever the range holds hidden center-only
    // rows: range 10 to 14 with one such row has 4 rows to delete, not 5.
    std::int32_t n = 0;
    for (std::int32_t row : Expanded(index))
      if (GapRowShown(row)) ++n;
    DeleteEx(I, n);
    // FBuildPos is an index into FItems, so it moves with rows added or removed before it. A
    // negative value is the request for a rebuild and must survive the toggle.
    if (FBuildPos >= 0) FBuildPos -= n;
    ExpandedDelete(index, 1);
    if (n > 0) Session().CountChanged(tsIn, I, -n);
    return;
  }
  const TVtIntegerRange range = GetMapRange(I);
  if (!range.Exists()) return;
  std::vector<std::int32_t> rows;
  for (std::int32_t row : range)
    if (GapRowShown(row)) rows.push_back(row);
  // A gap of rows that stay hidden anyway has nothing to expand.
  if (rows.empty()) return;
  const auto n = static_cast<std::int32_t>(rows.size());
  FItems.insert(FItems.begin() + I, rows.begin(), rows.end());
  if (FBuildPos >= 0) FBuildPos += n;
  // The first row of the gap lies in no entry yet, so the search yields the place that keeps
  // FExpanded sorted.
  ExpandedFind(range.Low, index, offset);
  ExpandedInsert(index, range.Low, range.High);
  Session().CountChanged(tsIn, I, n);
}

bool TTextFiltered::ExpandedFind(std::int32_t MapRow, std::int32_t& Index, std::int32_t& Offset) const
{
  // Finds the first entry starting after MapRow; the one before it is then the sole candidate,
  // which holds while entries are sorted and do not overlap. With entries 10 to 14 and 30 to 35,
  // row 12 gives index 0 and offset 2, and row 20 gives false with index 1.
  const auto it = std::upper_bound(FExpanded.begin(), FExpanded.end(), MapRow,
                                   [](std::int32_t Row, const TTextExpanded& E) { return Row < E.Low; });
  Index = static_cast<std::int32_t>(it - FExpanded.begin());
  Offset = 0;
  if (Index > 0 && FExpanded[static_cast<std::size_t>(Index - 1)].Contains(MapRow)) {
    --Index;
    Offset = MapRow - FExpanded[static_cast<std::size_t>(Index)].Low;
    return true;
  }
  return false;
}

void TTextFiltered::ExpandedInsert(std::int32_t Index, std::int32_t First, std::int32_t Last)
{
  FExpanded.insert(FExpanded.begin() + Index, TTextExpanded{First, Last});
}

void TTextFiltered::ExpandedDelete(std::int32_t Index, std::int32_t N)
{
  N = std::min(N, ExpandedCount() - Index);
  if (N <= 0) return;
  FExpanded.erase(FExpanded.begin() + Index, FExpanded.begin() + Index + N);
}

void TTextFiltered::ExpandedUpdate(std::int32_t From, std::int32_t Amt)
{
  for (auto it = FExpanded.begin() + From; it != FExpanded.end(); ++it) {
    it->Low += Amt;
    it->High += Amt;
  }
}

// ---------------------------------------------------------------------------
// Sections and navigation

std::int32_t TTextFiltered::KindOf(std::int32_t I) const { return GetMap().GetSectionKind2(GetItems(I)); }

bool TTextFiltered::IsDiffRow(std::int32_t I) const
{
  return TextSectIsDiff(static_cast<TTextSectionKind>(KindOf(I)));
}

// A section is a run of displayed rows of one kind whose map rows are also consecutive, so a
// hidden gap ends it. In line-based mode, and for rows of kind sectNo, the row stands alone.
std::int32_t TTextFiltered::SectionStart(std::int32_t I) const
{
  if (Session().GetLineBased()) return I;
  const std::int32_t kind = KindOf(I);
  if (kind == sectNo) return I;
  while (I > 0 && GetItems(I - 1) == GetItems(I) - 1 && KindOf(I - 1) == kind) --I;
  return I;
}

std::int32_t TTextFiltered::SectionStop(std::int32_t I) const
{
  if (Session().GetLineBased()) return I;
  const std::int32_t kind = KindOf(I);
  if (kind == sectNo) return I;
  while (I + 1 < Count() && GetItems(I + 1) == GetItems(I) + 1 && KindOf(I + 1) == kind) ++I;
  return I;
}

bool TTextFiltered::NextDiffSection(std::int32_t& I, std::int32_t From) const
{
  I = From;
  if (From < 0) {
    I = 0;
  } else if (From < Count() && IsDiffRow(From)) {
    I = SectionStop(From) + 1;
  }
  // Rows the map's flags tell the same on every side are no difference: the
  // displayed rows of such a stretch are passed at once.
  const TTextMap& map = GetMap();
  while (I < Count() && !IsDiffRow(I)) {
    // The end of the stretch is a map row and may be hidden, so Find turns it into the first
    // displayed row from there on. With rows 0, 1, 2, 7 and 20 displayed and a stretch ending at
    // 15, the search jumps from position 0 to 4. The max below ensures progress.
    const std::int32_t end = map.SameRowsEnd(GetItems(I));
    std::int32_t next = I + 1;
    if (end > GetItems(I) + 1) Find(end, next);
    I = std::max(I + 1, next);
  }
  return I < Count();
}

bool TTextFiltered::PrevDiffSection(std::int32_t& I, std::int32_t From) const
{
  I = From;
  if (From >= Count()) {
    I = Count() - 1;
  } else if (From >= 0 && IsDiffRow(From)) {
    I = SectionStart(From) - 1;
  }
  // Backwards past stretches of rows the map's flags tell the same.
  const TTextMap& map = GetMap();
  while (I >= 0 && !IsDiffRow(I)) {
    // The mirror of the forward skip: with rows 3, 4 and 9 displayed and a stretch starting at map
    // row 4, position 2 finds position 1 and goes on at 0.
    const std::int32_t start = map.SameRowsStart(GetItems(I) + 1);
    std::int32_t prev = I;
    if (start < GetItems(I)) Find(start, prev);
    I = std::min(I, prev) - 1;
  }
  // The search arrives at the last row of the section, while callers get its first.
  if (I >= 0) I = SectionStart(I);
  return I >= 0;
}

// Column counts for the starting row alone; each further row is searched from 0. A side without a
// list, or a row without a line on Side, is passed over, so the loop still ends with false.
bool TTextFiltered::NextDiffW(TFileInSide Side, std::int32_t& I, std::int32_t& Column, TFileDiffs Kinds) const
{
  const TTextMap& map = GetMap();
  TTextConLineList* list = map.GetList(Side);
  if (I < 0) {
    I = 0;
    Column = 0;
  }
  while (I < Count()) {
    if (list && IsDiffRow(I)) {
      const std::int32_t line = map.GetSegConIndex(Side, GetItems(I));
      if (line >= 0) {
        Column = list->DiffSegNextW(line, Column, Kinds);
        if (Column > 0) return true;
      }
    }
    ++I;
    Column = 0;
  }
  return false;
}

bool TTextFiltered::PrevDiffW(TFileInSide Side, std::int32_t& I, std::int32_t& Column, TFileDiffs Kinds) const
{
  const TTextMap& map = GetMap();
  TTextConLineList* list = map.GetList(Side);
  if (I >= Count()) {
    I = Count() - 1;
    // The largest column stands for the end of the line, so each row above the starting one is
    // searched backwards in full.
    Column = INT32_MAX;
  }
  while (I >= 0) {
    if (list && IsDiffRow(I)) {
      const std::int32_t line = map.GetSegConIndex(Side, GetItems(I));
      if (line >= 0) {
        Column = list->DiffSegPrevW(line, Column, Kinds);
        if (Column > 0) return true;
      }
    }
    --I;
    Column = INT32_MAX;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Following the map

void TTextFiltered::MapChanging(std::int32_t MapRow)
{
  std::lock_guard lock(Session().LockObject());
  // The row is just marked here. Refresh turns the marks into range notices and clears them, so a
  // job calling this sends no notice of its own.
  FChanged.SetItems(MapRow, true);
}

void TTextFiltered::MapCountEdited(std::int32_t MapRow, std::int32_t Amt)
{
  if (Amt == 0) return;
  FMapCount += Amt;
  Session().CountChanged(tsMap, MapRow, Amt);
  std::int32_t i;
  Find(MapRow, i);
  if (Amt > 0) {
    // Rows from the insertion point on are shifted before the new ones go in; the other order
    // would shift the new rows too.
    Update(i, Amt);
    std::vector<std::int32_t> rows(static_cast<std::size_t>(Amt));
    for (std::int32_t k = 0; k < Amt; ++k) rows[static_cast<std::size_t>(k)] = MapRow + k;
    FItems.insert(FItems.begin() + i, rows.begin(), rows.end());
    Session().CountChanged(tsIn, i, Amt);
    return;
  }
  // Amt is negative here: MapRow 10 with Amt -3 removes map rows 10 to 12. With 9, 11 and 14
  // displayed, 11 is deleted first and then 14 becomes 11, so the list stays ascending.
  const std::int32_t last = MapRow - Amt - 1;
  std::int32_t stop = i;
  while (stop < Count() && GetItems(stop) <= last) ++stop;
  const std::int32_t removed = stop - i;
  DeleteEx(i, removed);
  Update(i, Amt);
  if (removed > 0) Session().CountChanged(tsIn, i, -removed);
}

void TTextFiltered::MapRangeEdited(std::int32_t First, std::int32_t Last)
{
  std::int32_t i;
  // From here i is the position of the first displayed row not below row, and both advance
  // together. For map rows 4 to 7 with 4, 5 and 7 displayed, this reports 4 and 5 as one changed
  // range, inserts 6, then reports 7.
  Find(First, i);
  std::int32_t row = First;
  while (row <= Last) {
    if (i < Count() && GetItems(i) == row) {
      const std::int32_t start = i;
      while (row <= Last && i < Count() && GetItems(i) == row) {
        ++i;
        ++row;
      }
      Session().RangeChanged(tsIn, start, i - 1);
    } else {
      InsertEx(i, row);
      Session().CountChanged(tsIn, i, 1);
      ++i;
      ++row;
    }
  }
}

// ---------------------------------------------------------------------------
// Needs

void TTextFiltered::DropRows()
{
  const std::int32_t old = Count();
  // The position has to be stored while the rows it refers to still exist; TimerTimer restores it
  // after the refresh.
  if (old > 0) Session().StorePos();
  FItems = {};
  {
    std::lock_guard lock(Session().LockObject());
    FChanged.Clear();
  }
  TTextSessionUpdating updating(Session());
  if (old > 0) Session().CountChanged(tsIn, 0, -old);
  if (FMapCount > 0) {
    const std::int32_t mapCount = FMapCount;
    // The count is cleared before the notice goes out, so a listener asking for MapCount already
    // sees the new state.
    FMapCount = 0;
    Session().CountChanged(tsMap, 0, -mapCount);
  }
}

void TTextFiltered::NeedsChanged(bool Changed)
{
  if (Changed && Needs().Contains(needFilteredMap)) DropRows();
  if (Needs().Contains(needFilteredItems)) {
    // The rows themselves stay displayed until the next refresh, which compares them with the new
    // result. Expanded gaps are forgotten, and the scan state returns to its start so that no
    // context carries over from the old pass.
    Session().MRUClear();
    ExpandedClear();
    FLastRow = -1;
    FContextLeft = 0;
    FBuildPos = -1;
  }
}

// ---------------------------------------------------------------------------
// Refresh

void TTextFiltered::TimerEnable()
{
  if (!FTimer) FTimer = std::make_unique<TVtBackoffTimer>([this] { TimerTimer(); }, TimerFirstMs, TimerMaxMs, TimerTicksPerStep);
  FTimer->Enable();
}

void TTextFiltered::TimerDisable()
{
  if (FTimer) FTimer->Disable();
}

bool TTextFiltered::TimerEnabled() const { return FTimer && FTimer->Enabled(); }

int TTextFiltered::TimerInterval() const { return FTimer ? FTimer->Interval() : 0; }

std::int32_t TTextFiltered::Ticks() const { return FTimer ? FTimer->Ticks() : 0; }

void TTextFiltered::TimerTimer()
{
  // A refresh can be requested before the timer was first enabled, hence the test.
  if (FTimer) FTimer->Count();
  Refresh();
  Session().RestorePos();
  Session().CheckEvents();
}

void TTextFiltered::PendingFlush()
{
  if (FPending.Amt != 0) Session().CountChanged(tsIn, FPending.Start, FPending.Amt);
  FPending.Amt = 0;
}

void TTextFiltered::Refresh()
{
  std::lock_guard lock(Session().LockObject());
  TTextMap& map = GetMap();
  const std::int32_t n = map.Count();
  if (n == 0) return;
  TTextSessionUpdating updating(Session());
  Session().MRUClear();
  if (FItems.capacity() == 0) FItems.reserve(static_cast<std::size_t>(n));

  const TTextSessionState& state = Session().GetState();
  std::int32_t context = 0;
  // Context is meant for rows picked out by the filter: a filter that shows nothing but unmodified
  // rows gets none, and a negative setting counts as 0.
  if (state.ShowContext() && !(state.DisplayFilter() - TFileShowConditions{showNoMod}).Empty())
    context = std::max(state.ContextLines(), 0);

  std::int32_t startRow = FMapCount;
  // DropRows empties the list without touching FBuildPos, so it may point past the end; a negative
  // value passes through unchanged.
  FBuildPos = std::min(FBuildPos, Count());
  if (FBuildPos < 0) {
    FBuildPos = 0;
    startRow = 0;
  }
  const std::int32_t startPos = FBuildPos;
  // The list from FBuildPos on is the old list still to be walked: it is
  // set aside and the new list grows at the end, so a rebuild costs one
  // pass however many rows come and go.
  FTail.assign(FItems.begin() + FBuildPos, FItems.end());
  FItems.resize(static_cast<std::size_t>(FBuildPos));
  FTailPos = 0;
  FPending = {};

  std::int32_t last = n - 1;
  // A final row that is the end of file on each side in view is kept out of the scan, so the
  // filter and context do not decide on it. With 10 rows, last becomes 8 and CloseRow handles row
  // 9; otherwise last stays 9 and CloseRow does nothing.
  if (map.GetDezedaEOF(fsLeft, last) && map.GetDezedaEOF(fsRight, last) &&
      (!Session().Supports(fsCenter) || !state.ShowCenter() ||
       map.GetDezedaEOF(fsCenter, last)))
    --last;

  Scan(startRow, last, context);
  CloseRow(last, n);
  // Step past what is left of the old list.
  PendingDelete(static_cast<std::int32_t>(FTail.size()) - FTailPos);
  FTail.clear();
  FBuildPos = Count();

  // The last gathered change must go out before the map's count and range notices, so that
  // listeners have the final row positions by then.
  PendingFlush();
  if (FMapCount != n) {
    const std::int32_t old = FMapCount;
    FMapCount = n;
    Session().CountChanged(tsMap, old, n - old);
  }
  for (const TVtIntegerRange& run : FChanged.RangeArray()) Session().MapRangeChanged(run.Low, run.High);
  FChanged.Clear();
  // Rows that were kept cause no count notice, so when a full refresh is wanted the whole walked
  // part is reported as changed.
  if (Needs().Contains(needFilteredRefresh)) {
    if (n > startRow) Session().RangeChanged(tsMap, startRow, n - 1);
    if (Count() > startPos) Session().RangeChanged(tsIn, startPos, Count() - 1);
  }
}

// Extends the pending change when it is an insertion ending exactly here. A kept row in between
// moves the end of the list, which breaks the match and starts a new notice.
void TTextFiltered::PendingInsert(std::int32_t MapRow)
{
  const std::int32_t pos = Count();
  if (FPending.Amt > 0 && FPending.Start + FPending.Amt == pos) {
    ++FPending.Amt;
  } else {
    PendingFlush();
    FPending = {pos, 1};
  }
  FItems.push_back(MapRow);
}

// The list does not grow while old rows are dropped, so successive deletions share one position
// and merge. Going from rows 0, 1, 2, 3 to 0, 2, 3, 4 reports -1 at position 1, then +1 at
// position 3.
void TTextFiltered::PendingDelete(std::int32_t N)
{
  if (N <= 0) return;
  const std::int32_t pos = Count();
  if (FPending.Amt < 0 && FPending.Start == pos) {
    FPending.Amt -= N;
  } else {
    PendingFlush();
    FPending = {pos, -N};
  }
  FTailPos += N;
}

void TTextFiltered::RemoveBelow(std::int32_t Row)
{
  std::int32_t stop = FTailPos;
  while (stop < static_cast<std::int32_t>(FTail.size()) && FTail[static_cast<std::size_t>(stop)] < Row) ++stop;
  PendingDelete(stop - FTailPos);
}

// Callers first drop smaller old rows with RemoveBelow. The next old row is then either this one,
// kept without a notice, or a larger one that stays for later.
void TTextFiltered::Take(std::int32_t MapRow)
{
  if (FTailPos < static_cast<std::int32_t>(FTail.size()) && FTail[static_cast<std::size_t>(FTailPos)] == MapRow) {
    FItems.push_back(MapRow);
    ++FTailPos;
  } else {
    PendingInsert(MapRow);
  }
}

void TTextFiltered::Scan(std::int32_t First, std::int32_t Last, std::int32_t Context)
{
  const TTextMap& map = GetMap();
  // Rows the map's flags tell the same on every side are unmodified rows
  // (showNoMod): where the filter shows those and no hidden center pane
  // hides a row, a stretch of them is shown without asking each row. Its
  // first row goes the usual way (context rows before it); each later one
  // follows a shown row, so it is taken alone.
  const TTextSessionState& state = Session().GetState();
  const bool sameShown = state.DisplayFilter().Contains(showNoMod) && !CenterHidden();
  for (std::int32_t row = First; row <= Last; ++row) {
    if (sameShown) {
      const std::int32_t end = map.SameRowsEnd(row, Last + 1);
      if (end > row + 1) {
        FContextLeft = Context + 1;
        FLastRow = std::max(FLastRow + 1, row - Context);
        RemoveBelow(FLastRow);
        for (std::int32_t shown = FLastRow; shown <= row; ++shown) Take(shown);
        std::int32_t shown = row + 1;
        for (; shown < end && FTailPos < static_cast<std::int32_t>(FTail.size()); ++shown) {
          RemoveBelow(shown);
          Take(shown);
        }
        // Past the old rows: one insertion.
        if (shown < end) {
          // The first row opens or extends the pending insertion and the rest are added to its
          // amount in one step. From 40 to an end of 100, that is 1 + 59 rows, with rows 41 to 99
          // appended below.
          PendingInsert(shown++);
          FPending.Amt += end - shown;
          for (; shown < end; ++shown) FItems.push_back(shown);
        }
        FLastRow = end - 1;
        // Leaves the state as if each row had been walked singly: the last one is shown and
        // Context rows may still follow it.
        FContextLeft = Context;
        row = end - 1;
        continue;
      }
    }
    // A row passing the filter grants itself and Context rows after it. With Context 2, row 5 sets
    // 3 and leaves 2, rows 6 and 7 use those up, and row 8 is skipped unless it passes too. The
    // count outlives the call, so trailing context continues into rows added later.
    if (map.GetCanShow(row)) FContextLeft = Context + 1;
    if (FContextLeft <= 0) continue;
    // Reaches back for leading context but never before the row after the last shown one. With
    // Context 3, last shown row 5 and current row 7, this starts at 6, so row 5 is not listed
    // twice.
    FLastRow = std::max(FLastRow + 1, row - Context);
    RemoveBelow(FLastRow);
    for (std::int32_t shown = FLastRow; shown <= row; ++shown) Take(shown);
    FLastRow = row;
    if (FContextLeft > 0) --FContextLeft;
  }
}

void TTextFiltered::CloseRow(std::int32_t Last, std::int32_t N)
{
  const std::int32_t closing = Last + 1;
  if (closing >= N) return;
  // Shown only right after a shown last line, and never twice (an earlier
  // refresh may have shown it already).
  if (!FItems.empty() && FItems.back() == closing) return;
  // A closing row at map row 0 has no line before it and is shown on its own.
  if (closing > 0 && (FItems.empty() || FItems.back() != closing - 1)) return;
  RemoveBelow(closing);
  Take(closing);
}

void TTextFiltered::ProcessPatch()
{
  TTextMap& map = GetMap();
  FMapCount = map.Count();
  FItems.clear();
  TTextConLineList* lists[2] = {map.GetList(fsLeft), map.GetList(fsRight)};
  for (std::int32_t row = 0; row < FMapCount; ++row) {
    for (int side = 0; side < 2; ++side) {
      const std::int32_t line = map.GetConIndex(static_cast<TFileInSide>(side), row);
      if (line >= 0 && lists[side] && !lists[side]->GetItems(line)->GetIsEmpty()) {
        FItems.push_back(row);
        // One side with text is enough; stopping here keeps a row with text on both sides from
        // being listed twice.
        break;
      }
    }
  }
}
