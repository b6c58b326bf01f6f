// The rows and columns of a table session that its display filter shows:
// per sheet the map rows (Items) and map columns (Cols) shown, ascending.
//
// While a pass fills the map, a main-thread timer that backs off (250 ms,
// doubling every ten ticks up to 8000 ms) examines what the map added since
// the last tick, under the session lock, and reports every change to the
// session in contiguous runs: shown rows or columns inserted or removed
// (count notices), map rows added (map-count notices), stretches to redraw
// (range notices). Edits patch the lists at once; an edited row stays shown
// until the next rebuild. A full rescan of a sheet happens only after a
// reset (RowPos or ColPos -1).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TTableMap;
class TTableSession;
class TVtBackoffTimer;

enum TTableFilteredNeed : std::uint8_t { needFilteredSheet, needFilteredMap, needFilteredRefresh, needFilteredItems };
using TTableFilteredNeeds = std::uint8_t;  // bit per TTableFilteredNeed
inline constexpr TTableFilteredNeeds TableFilteredNeedBit(TTableFilteredNeed Need)
{
  return TTableFilteredNeeds(1u << Need);
}
inline constexpr TTableFilteredNeeds TableFilteredAllNeeds = 0x0F;

struct TTableFilteredSheet {
  std::vector<std::int32_t> Cols;
  std::int32_t ColPos = -1;  // -1: rescan from the first column
  std::vector<std::int32_t> Items;
  std::int32_t RowPos = -1;  // -1: rescan from the first row
  std::int32_t MapColCount = 0;
  std::int32_t ColRangeFrom = -1;  // the first map column to redraw; -1 none
  std::int32_t MapCount = 0;
};

class TTableFiltered {
public:
  explicit TTableFiltered(TTableSession& Session);
  ~TTableFiltered();
  TTableFiltered(const TTableFiltered&) = delete;
  TTableFiltered& operator=(const TTableFiltered&) = delete;

  static constexpr int TimerFirstMs = 250;
  static constexpr int TimerMaxMs = 8000;
  static constexpr int TimerTicksPerStep = 10;

  TTableFilteredNeeds Needs() const { return FNeeds; }
  void SetNeeds(TTableFilteredNeeds Needs) { FNeeds = Needs; }
  void AddNeeds(TTableFilteredNeeds Needs) { FNeeds |= Needs; }
  // Applies what the pending needs discard; Apply false only drops the
  // row cache and asks for rescans.
  void NeedsChanged(bool Apply);

  std::int32_t SheetCount() const { return static_cast<std::int32_t>(FSheetCount); }
  std::int32_t GetCount(std::int32_t Sheet) const;
  std::int32_t GetItems(std::int32_t Sheet, std::int32_t Index) const;
  std::int32_t GetColCount(std::int32_t Sheet) const;
  std::int32_t GetCols(std::int32_t Sheet, std::int32_t Index) const;
  std::int32_t GetMapCount(std::int32_t Sheet) const;
  std::int32_t GetMapColCount(std::int32_t Sheet) const;
  TTableMap& GetMap() const;

  // Binary searches: true and the position of the shown map row (column),
  // else false and where it would stand.
  bool Find(std::int32_t Sheet, std::int32_t Row, std::int32_t& Pos) const;
  bool ColFind(std::int32_t Sheet, std::int32_t Col, std::int32_t& Pos) const;
  // The shown position of a map row; a hidden one gives the previous shown
  // row (Before) or the next one (the last when none follows); 0 when no
  // shown row precedes.
  std::int32_t IndexOf(std::int32_t Sheet, std::int32_t Row, bool Before) const;

  // The map's edits (main thread).
  void MapItemEdited(std::int32_t Sheet, std::int32_t Row);
  void MapCountEdited(std::int32_t Sheet, std::int32_t At, std::int32_t Delta);
  void MapColEdited(std::int32_t Sheet, std::int32_t At, std::int32_t Delta);
  void MapColDiffsChanged();
  void UpdateMapCol(std::int32_t Sheet, std::int32_t Col);

  void TimerEnable();
  void TimerDisable();
  bool TimerEnabled() const;
  int TimerInterval() const;
  // One tick: the pacing counted, then what the map added examined.
  void TimerTimer();

private:
  TTableFilteredSheet& SheetAt(std::int32_t Sheet) { return FSheets.at(static_cast<std::size_t>(Sheet)); }
  const TTableFilteredSheet& SheetAt(std::int32_t Sheet) const { return FSheets.at(static_cast<std::size_t>(Sheet)); }
  void ScanCols(std::int32_t Sheet);
  void ScanRows(std::int32_t Sheet);
  // Shows every map row of the sheet (the column edits).
  void ShowAllRows(std::int32_t Sheet);

  TTableSession& FSession;
  TTableFilteredNeeds FNeeds = TableFilteredAllNeeds;
  std::size_t FSheetCount = 0;
  std::vector<TTableFilteredSheet> FSheets;
  std::unique_ptr<TVtBackoffTimer> FTimer;
};
