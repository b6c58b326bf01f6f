/*
 * Keeps for each sheet the ascending map indexes of the rows and columns that are shown, and tells
 * the session of each change as a position and an amount. The lists change in two ways: the
 * timer's tick scans what the map has gained since the last one, and the edit methods patch the
 * lists at once. A RowPos or ColPos of -1 asks the next tick to judge a sheet from index 0 again.
 * NeedsChanged empties lists or sets these marks, and the tick fills them anew. Both hold the
 * session's lock while they work.
 */
#include "TableFiltered.h"

#include "TableMap.h"
#include "TableSession.h"
#include "VtMainThread.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>

namespace {

// Contiguous insertions (positions one after the other) and removals (all
// at one position) of a list, each run reported once.
class TTableRunNotices {
public:
  explicit TTableRunNotices(std::function<void(std::int32_t, std::int32_t)> AEmit) : FEmit(std::move(AEmit)) {}
  // Reports a run still pending. A copy would report it a second time, so copying is ruled out.
  ~TTableRunNotices() { Flush(); }
  TTableRunNotices(const TTableRunNotices&) = delete;
  TTableRunNotices& operator=(const TTableRunNotices&) = delete;

  void Inserted(std::int32_t Pos)
  {
    // Each inserted entry stands one place after the last: positions 5, 6 and 7 become one notice
    // (5, 3). A negative FDelta is a pending run of removals, which is flushed first.
    if (FDelta > 0 && Pos == FPos + FDelta) {
      ++FDelta;
      return;
    }
    Flush();
    FPos = Pos;
    FDelta = 1;
  }
  void Removed(std::int32_t Pos)
  {
    // After a removal the next entry moves up to the same place, so three removals at 5 become one
    // notice (5, -3).
    if (FDelta < 0 && Pos == FPos) {
      --FDelta;
      return;
    }
    Flush();
    FPos = Pos;
    FDelta = -1;
  }
  void Flush()
  {
    if (FDelta != 0) FEmit(FPos, FDelta);
    FDelta = 0;
  }

private:
  std::function<void(std::int32_t, std::int32_t)> FEmit;
  std::int32_t FPos = 0, FDelta = 0;
};

// List's entries from map index From on become the indexes From to Count - 1
// that Show accepts; each insertion and removal is told to Notices.
template <typename F>
void TableRescan(std::vector<std::int32_t>& List, std::int32_t From, std::int32_t Count, const F& Show,
                 TTableRunNotices& Notices)
{
  const auto first = std::lower_bound(List.begin(), List.end(), From);
  const auto start = static_cast<std::int32_t>(first - List.begin());
  const std::vector<std::int32_t> old(first, List.end());
  List.erase(first, List.end());
  for (std::int32_t i = From; i < Count; ++i)
    if (Show(i)) List.push_back(i);
  std::size_t o = 0, n = static_cast<std::size_t>(start);
  // The place in the list as a receiver has it after the notices so far: it advances past kept and
  // inserted entries and stays on a removal. With old entries 2, 5, 7 and new ones 2, 6, 7 the
  // notices are (1, -1) and (1, 1).
  std::int32_t pos = start;
  while (o < old.size() || n < List.size()) {
    if (n == List.size() || (o < old.size() && old[o] < List[n])) {
      Notices.Removed(pos);
      ++o;
    } else if (o == old.size() || List[n] < old[o]) {
      Notices.Inserted(pos++);
      ++n;
    } else {
      ++o;
      ++n;
      ++pos;
    }
  }
  Notices.Flush();
}

// Pos is where Value stands or, when it is absent, where it must be inserted to keep the order.
bool TableListFind(const std::vector<std::int32_t>& List, std::int32_t Value, std::int32_t& Pos)
{
  const auto it = std::lower_bound(List.begin(), List.end(), Value);
  Pos = static_cast<std::int32_t>(it - List.begin());
  return it != List.end() && *it == Value;
}

// Map indexes At.. moved by Delta: the shown entries of removed indexes go,
// inserted ones are shown; the change of positions is told to Notice.
void TableListEdited(std::vector<std::int32_t>& List, std::int32_t At, std::int32_t Delta,
                     const std::function<void(std::int32_t, std::int32_t)>& Notice)
{
  std::int32_t pos;
  TableListFind(List, At, pos);
  const auto from = List.begin() + pos;
  if (Delta < 0) {
    // The removed indexes are At up to At - Delta - 1. With entries 1, 3, 4, 8, At 3 and Delta -2,
    // the entries 3 and 4 go, 8 becomes 6 and the notice is (1, -2).
    const auto to = std::lower_bound(from, List.end(), At - Delta);
    const auto removed = static_cast<std::int32_t>(to - from);
    for (auto it = to; it != List.end(); ++it) *it += Delta;
    List.erase(from, to);
    if (removed > 0) Notice(pos, -removed);
  } else if (Delta > 0) {
    // The later entries move up first to free the indexes the new ones take. With entries 1, 3, At
    // 2 and Delta 2, the 3 becomes 5, then 2 and 3 are put before it and the notice is (1, 2).
    for (auto it = from; it != List.end(); ++it) *it += Delta;
    std::vector<std::int32_t> added(static_cast<std::size_t>(Delta));
    for (std::int32_t i = 0; i < Delta; ++i) added[static_cast<std::size_t>(i)] = At + i;
    List.insert(List.begin() + pos, added.begin(), added.end());
    Notice(pos, Delta);
  }
}

}  // namespace

// FSheets keeps at least one entry even without sheets, so loops over real sheets go by SheetCount
// and not by its size.
TTableFiltered::TTableFiltered(TTableSession& Session) : FSession(Session) { FSheets.resize(1); }

TTableFiltered::~TTableFiltered() = default;

TTableMap& TTableFiltered::GetMap() const { return FSession.GetMap(); }

std::int32_t TTableFiltered::GetCount(std::int32_t Sheet) const
{
  return Sheet >= 0 && Sheet < SheetCount() ? static_cast<std::int32_t>(SheetAt(Sheet).Items.size()) : 0;
}

// Counts answer 0 for an unknown sheet, but an Index out of range raises std::out_of_range here,
// so callers stay below GetCount.
std::int32_t TTableFiltered::GetItems(std::int32_t Sheet, std::int32_t Index) const
{
  return SheetAt(Sheet).Items.at(static_cast<std::size_t>(Index));
}

std::int32_t TTableFiltered::GetColCount(std::int32_t Sheet) const
{
  return Sheet >= 0 && Sheet < SheetCount() ? static_cast<std::int32_t>(SheetAt(Sheet).Cols.size()) : 0;
}

std::int32_t TTableFiltered::GetCols(std::int32_t Sheet, std::int32_t Index) const
{
  return SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Index));
}

std::int32_t TTableFiltered::GetMapCount(std::int32_t Sheet) const
{
  return Sheet >= 0 && Sheet < SheetCount() ? SheetAt(Sheet).MapCount : 0;
}

std::int32_t TTableFiltered::GetMapColCount(std::int32_t Sheet) const
{
  return Sheet >= 0 && Sheet < SheetCount() ? SheetAt(Sheet).MapColCount : 0;
}

bool TTableFiltered::Find(std::int32_t Sheet, std::int32_t Row, std::int32_t& Pos) const
{
  if (Sheet < 0 || Sheet >= SheetCount()) {
    Pos = 0;
    return false;
  }
  return TableListFind(SheetAt(Sheet).Items, Row, Pos);
}

bool TTableFiltered::ColFind(std::int32_t Sheet, std::int32_t Col, std::int32_t& Pos) const
{
  if (Sheet < 0 || Sheet >= SheetCount()) {
    Pos = 0;
    return false;
  }
  return TableListFind(SheetAt(Sheet).Cols, Col, Pos);
}

// For a row that is not shown this answers a neighbour. With rows 2, 5, 9 shown, row 6 gives
// position 1 (row 5) with Before and 2 (row 9) without; row 12 gives the last position either way.
// An empty list gives 0, which is then no valid position, so check GetCount before using it.
std::int32_t TTableFiltered::IndexOf(std::int32_t Sheet, std::int32_t Row, bool Before) const
{
  std::int32_t pos;
  if (Find(Sheet, Row, pos)) return pos;
  if (Before) return std::max(pos - 1, 0);
  return std::max(std::min(pos, GetCount(Sheet) - 1), 0);
}

void TTableFiltered::NeedsChanged(bool Apply)
{
  const std::scoped_lock lock(FSession.LockObject());
  if (Apply && (FNeeds & TableFilteredNeedBit(needFilteredMap))) {
    // The view remembers where it stands while the rows are still there; the
    // tick that shows them again puts it back.
    if (SheetCount() > 0) FSession.StorePos();
    FSession.Updating(true);
    for (std::int32_t s = 0; s < SheetCount(); ++s) {
      TTableFilteredSheet& sheet = SheetAt(s);
      // The amounts are taken before the lists are cleared, as the notices below need them and go
      // out when the sheet is already empty.
      const auto rows = static_cast<std::int32_t>(sheet.Items.size()), cols = static_cast<std::int32_t>(sheet.Cols.size());
      const std::int32_t mapCount = sheet.MapCount;
      sheet.Items.clear();
      sheet.Cols.clear();
      sheet.MapCount = sheet.MapColCount = 0;
      // Makes the next tick scan from index 0 and forgets a pending column range.
      sheet.RowPos = sheet.ColPos = sheet.ColRangeFrom = -1;
      if (rows > 0) FSession.CountChanged(s, 0, -rows);
      if (cols > 0) FSession.ColCountChanged(s, 0, -cols);
      if (mapCount > 0) FSession.MapCountChanged(s, -mapCount);
    }
    FSession.Updating(false);
  }
  // Comes after the rows and columns, so when both needs are set the session hears that a sheet's
  // content is gone before the sheet itself.
  if (Apply && (FNeeds & TableFilteredNeedBit(needFilteredSheet))) {
    const auto old = static_cast<std::int32_t>(FSheetCount);
    FSheets.resize(1);
    FSheets[0] = TTableFilteredSheet();
    FSheetCount = 0;
    if (old > 0) FSession.SheetCountChanged(-old);
  }
  // Done without Apply too. The lists stay filled here, so the next tick reports only the entries
  // that really come or go.
  if (FNeeds & TableFilteredNeedBit(needFilteredItems)) {
    FSession.MruClear();
    for (TTableFilteredSheet& sheet : FSheets) sheet.ColPos = sheet.RowPos = -1;
  }
}

void TTableFiltered::ScanCols(std::int32_t Sheet)
{
  TTableMap& map = GetMap();
  TTableFilteredSheet& sheet = SheetAt(Sheet);
  const std::int32_t count = map.GetColCount(Sheet);
  // When the map has no columns at the moment, a sheet scanned before keeps the ones it shows; a
  // marked sheet is scanned even so, which empties its list.
  if (count > 0 || sheet.ColPos < 0) {
    // Columns judged by an earlier tick are not judged again unless the sheet is marked.
    const std::int32_t from = sheet.ColPos < 0 ? 0 : std::min(sheet.MapColCount, count);
    TTableRunNotices notices([&](std::int32_t Pos, std::int32_t Delta) { FSession.ColCountChanged(Sheet, Pos, Delta); });
    TableRescan(sheet.Cols, from, count, [&](std::int32_t Col) { return map.GetColCanShow(Sheet, Col); }, notices);
    sheet.ColPos = static_cast<std::int32_t>(sheet.Cols.size());
  }
  // Comes after the rescan, so the map column is turned into a position of the new list. The range
  // is open to the right.
  if (sheet.ColRangeFrom >= 0) {
    std::int32_t pos;
    ColFind(Sheet, sheet.ColRangeFrom, pos);
    FSession.ColRangeChanged(Sheet, pos, std::numeric_limits<std::int32_t>::max());
    sheet.ColRangeFrom = -1;
  }
  sheet.MapColCount = count;
}

void TTableFiltered::ScanRows(std::int32_t Sheet)
{
  TTableMap& map = GetMap();
  TTableFilteredSheet& sheet = SheetAt(Sheet);
  FSession.MruClear();
  const std::int32_t count = map.GetCount(Sheet);
  const std::int32_t oldPos = sheet.RowPos < 0 ? 0 : static_cast<std::int32_t>(sheet.Items.size());
  // Rows below this index keep their earlier verdict. If the map has shrunk, the minimum makes the
  // rescan drop the entries past its new end.
  const std::int32_t oldMapCount = sheet.RowPos < 0 ? 0 : std::min(sheet.MapCount, count);
  const TFileShowConditions filter = FSession.GetState().DisplayFilter();
  const bool insigIgnored = FSession.GetState().InsigIgnored();
  {
    TTableRunNotices notices([&](std::int32_t Pos, std::int32_t Delta) { FSession.CountChanged(Sheet, Pos, Delta); });
    TableRescan(sheet.Items, oldMapCount, count,
                [&](std::int32_t Row) { return map.GetCanShow(Sheet, Row, filter, insigIgnored); }, notices);
  }
  sheet.RowPos = static_cast<std::int32_t>(sheet.Items.size());
  if (count != sheet.MapCount) {
    const std::int32_t delta = count - sheet.MapCount;
    // Stored before the notice, so a receiver asking for GetMapCount gets the new count.
    sheet.MapCount = count;
    FSession.MapCountChanged(Sheet, delta);
  }
  if (FNeeds & TableFilteredNeedBit(needFilteredRefresh)) {
    // The range covers the rows scanned in this tick: growth from 100 to 150 map rows reports 100
    // to 149, and a marked sheet reports from 0.
    if (oldMapCount < count) FSession.MapRangeChanged(Sheet, oldMapCount, count - 1);
    if (oldPos < sheet.RowPos) FSession.RangeChanged(Sheet, oldPos, sheet.RowPos - 1);
  }
}

// One tick: takes over new sheets, then scans columns and rows of each sheet. The notices fall
// between the two Updating calls and under the lock; the position is restored and events are
// checked only after both have ended.
void TTableFiltered::TimerTimer()
{
  if (FTimer) FTimer->Count();
  {
    const std::scoped_lock lock(FSession.LockObject());
    FSession.Updating(true);
    TTableMap& map = GetMap();
    const std::int32_t sheets = map.GetSheetCount();
    // Sheets are only added here; NeedsChanged takes them away. The session hears of new sheets
    // before their rows and columns.
    if (sheets > SheetCount()) {
      const std::int32_t added = sheets - SheetCount();
      FSheets.resize(std::max<std::size_t>(static_cast<std::size_t>(sheets), 1));
      FSheetCount = static_cast<std::size_t>(sheets);
      FSession.SheetCountChanged(added);
    }
    for (std::int32_t s = 0; s < SheetCount(); ++s) {
      ScanCols(s);
      ScanRows(s);
    }
    FSession.Updating(false);
  }
  FSession.RestorePos();
  FSession.CheckEvents();
}

void TTableFiltered::MapItemEdited(std::int32_t Sheet, std::int32_t Row)
{
  if (Sheet < 0 || Sheet >= SheetCount()) return;
  FSession.MapRangeChanged(Sheet, Row, Row);
  std::int32_t pos;
  // When the row is not shown, pos is its place in the order: with rows 2 and 5 shown, row 3 goes
  // in at position 1.
  if (Find(Sheet, Row, pos)) {
    FSession.RangeChanged(Sheet, pos, pos);
    return;
  }
  // An edited row stays shown until the next rebuild.
  SheetAt(Sheet).Items.insert(SheetAt(Sheet).Items.begin() + pos, Row);
  FSession.CountChanged(Sheet, pos, 1);
}

void TTableFiltered::MapCountEdited(std::int32_t Sheet, std::int32_t At, std::int32_t Delta)
{
  if (Sheet < 0 || Sheet >= SheetCount() || Delta == 0) return;
  TTableFilteredSheet& sheet = SheetAt(Sheet);
  // The count moves along with the map, so the next tick does not take the edit for newly loaded
  // rows: 10 rows plus 2 inserted are 12, and a map of 12 leaves nothing to scan. Inserted rows
  // are shown whatever the filter says.
  sheet.MapCount += Delta;
  FSession.MapCountChanged(Sheet, Delta);
  TableListEdited(sheet.Items, At, Delta,
                  [&](std::int32_t Pos, std::int32_t Amount) { FSession.CountChanged(Sheet, Pos, Amount); });
  sheet.RowPos = static_cast<std::int32_t>(sheet.Items.size());
}

// Shows each map row regardless of the filter, until a marked sheet is scanned again.
void TTableFiltered::ShowAllRows(std::int32_t Sheet)
{
  TTableFilteredSheet& sheet = SheetAt(Sheet);
  TTableRunNotices notices([&](std::int32_t Pos, std::int32_t Delta) { FSession.CountChanged(Sheet, Pos, Delta); });
  const auto old = static_cast<std::int32_t>(sheet.Items.size());
  TableRescan(sheet.Items, 0, sheet.MapCount, [](std::int32_t) { return true; }, notices);
  // Rows shown before get no insertion notice, so the whole range is reported as changed. If none
  // were shown, the insertions tell it all.
  if (old > 0) FSession.RangeChanged(Sheet, 0, static_cast<std::int32_t>(sheet.Items.size()) - 1);
  sheet.RowPos = static_cast<std::int32_t>(sheet.Items.size());
}

// A changed column reaches into each row, so the whole map range is reported and all rows are
// shown. A Delta of 0 means that the number of columns is the same, and the column list stays as
// it is.
void TTableFiltered::MapColEdited(std::int32_t Sheet, std::int32_t At, std::int32_t Delta)
{
  if (Sheet < 0 || Sheet >= SheetCount()) return;
  TTableFilteredSheet& sheet = SheetAt(Sheet);
  if (sheet.MapCount > 0) FSession.MapRangeChanged(Sheet, 0, sheet.MapCount - 1);
  ShowAllRows(Sheet);
  if (Delta == 0) return;
  sheet.MapColCount += Delta;
  TableListEdited(sheet.Cols, At, Delta,
                  [&](std::int32_t Pos, std::int32_t Amount) { FSession.ColCountChanged(Sheet, Pos, Amount); });
  sheet.ColPos = static_cast<std::int32_t>(sheet.Cols.size());
}

void TTableFiltered::MapColDiffsChanged()
{
  // The shown columns stay until the next tick, which judges them all again and reports the
  // differences.
  for (TTableFilteredSheet& sheet : FSheets) sheet.ColPos = -1;
}

void TTableFiltered::UpdateMapCol(std::int32_t Sheet, std::int32_t Col)
{
  if (Sheet < 0 || Sheet >= SheetCount()) return;
  std::int32_t& from = SheetAt(Sheet).ColRangeFrom;
  // Keeps the leftmost column until ScanCols reports it: calls with 7, 4 and 9 leave 4, and one
  // notice covers them.
  from = from < 0 ? Col : std::min(from, Col);
}

// Makes the timer on first use. Until then FTimer is null, which the other timer methods test for
// and treat as disabled, with an interval of 0.
void TTableFiltered::TimerEnable()
{
  if (!FTimer)
    FTimer = std::make_unique<TVtBackoffTimer>([this] { TimerTimer(); }, TimerFirstMs, TimerMaxMs, TimerTicksPerStep);
  FTimer->Enable();
}

void TTableFiltered::TimerDisable()
{
  if (FTimer) FTimer->Disable();
}

bool TTableFiltered::TimerEnabled() const { return FTimer && FTimer->Enabled(); }

int TTableFiltered::TimerInterval() const { return FTimer ? FTimer->Interval() : 0; }
