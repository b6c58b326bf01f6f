// The rows of a hex map (HexMap.h) that the view shows: all rows, the
// differing rows with the state's context rows around them, or the equal
// rows, per the session state's display filter. The shown rows are kept as
// runs of consecutive map indexes; a filtered index is a position among the
// shown rows, which is what the view scrolls through.
//
// While the alignment appends rows, a main-thread timer (TVtMainThreadTimer)
// takes over the rows appended since its last tick, interval 250 ms doubled
// every ten ticks up to 8,000 ms. A tick walks the map's runs: a run passes
// or fails whole, only context is counted in rows, so a tick costs in
// proportion to the runs appended. A restart (needFilteredItems) rebuilds the
// list over all rows on the next tick. Edits are followed at once: inserted
// and changed rows stay shown until the next rebuild, whatever the filter.
//
//   std::int64_t i = 0;
//   while (filtered.NextDiffItem(nullptr, &i, i)) ... row i starts a difference
//
// Threads: main thread only; the tick holds the session lock, since the
// align job appends rows under it.
#pragma once

#include "DvFileSessionHelpers.h"
#include "VtClasses.h"

#include <cstdint>
#include <memory>
#include <vector>

class THexMap;
class THexSession;
class THexSessionState;
class TVtBackoffTimer;

// What the shown rows need: to be emptied, to be filtered again.
enum class THexFilteredNeed : std::uint8_t { needFilteredMap, needFilteredItems };
using THexFilteredNeeds = TVtSet<THexFilteredNeed>;

// A run of shown rows: the filtered index and the map index of its first row.
struct THexFilteredRange {
  std::int64_t Index = 0;
  std::int64_t MapIndex = 0;

  friend bool operator==(const THexFilteredRange&, const THexFilteredRange&) = default;
};

class THexFiltered {
public:
  static constexpr int TimerFirstMs = 250;
  static constexpr int TimerMaxMs = 8000;
  static constexpr int TimerTicksPerStep = 10;

  // Both needs pending, nothing shown.
  explicit THexFiltered(THexSession& ASession);
  ~THexFiltered();
  THexFiltered(const THexFiltered&) = delete;
  THexFiltered& operator=(const THexFiltered&) = delete;

  THexSession& Session() const { return FSession; }
  THexMap& GetMap() const;
  THexSessionState& GetState() const;

  // --- the shown rows ---
  std::int64_t Count() const { return FCount; }
  std::int64_t MapCount() const { return FMapCount; }
  std::int64_t RangeCount() const { return static_cast<std::int64_t>(FRanges.size()); }
  const std::vector<THexFilteredRange>& Ranges() const { return FRanges; }
  // True with the row's filtered index when MapIndex is shown; else false
  // with the filtered index of the next shown row (or Count).
  bool Find(std::int64_t MapIndex, std::int64_t& Index) const;
  // Find's answer, moved back by one past the last item.
  std::int64_t MapToIndex(std::int64_t MapIndex) const;
  std::int64_t ToMapIndex(std::int64_t Index) const;
  // The run holding Index (binary search).
  std::int64_t ToRangeIndex(std::int64_t Index) const;
  std::int64_t GetRangeStopIndex(std::int64_t r) const;
  std::int64_t GetRangeStopMapIndex(std::int64_t r) const;
  // Whether hidden map rows lie just before filtered index Index.
  bool GetAfterGap(std::int64_t Index) const;
  // The content index of Side's first byte among items Index..Index + N - 1.
  std::int64_t GetConIndexEx(TFile2Side Side, std::int64_t Index, std::int64_t N) const;
  // Side's bytes of items First..Last, hidden rows left out.
  TVtBytes Fetch(TFile2Side Side, std::int64_t First, std::int64_t Last) const;
  // Deletes Side's bytes of items First..Last: one map deletion per shown
  // stretch, so bytes are never joined across hidden rows; one undo step.
  void Delete(TFile2Side Side, std::int64_t First, std::int64_t Last);

  // --- the list ---
  // N rows from MapIndex shown at filtered index Index.
  void Insert(std::int64_t Index, std::int64_t MapIndex, std::int64_t N);
  void DeleteEx(std::int64_t Index, std::int64_t N);
  // Adds Delta to the map index of every item from Index on.
  void Update(std::int64_t Index, std::int64_t Delta);
  // After map edits (map indexes): rows inserted or deleted, kinds changed.
  void MapCountEdited(std::int64_t MapIndex, std::int64_t Delta);
  void MapRangeEdited(std::int64_t First, std::int64_t Last);

  // --- differences ---
  // The next differing stretch after the one holding From (from the start
  // for a negative From): its first row's filtered index, its last row's
  // map index. False when only equal rows are shown or none follows.
  bool NextDiffItem(std::int64_t* MapIndex, std::int64_t* Index, std::int64_t From) const;
  // The stretch before the one holding From (from the end for From outside
  // the list): its first row's map index and filtered index.
  bool PrevDiffItem(std::int64_t* MapIndex, std::int64_t* Index, std::int64_t From) const;

  // --- needs and the rebuild ---
  THexFilteredNeeds Needs() const { return FNeeds; }
  void SetNeeds(THexFilteredNeeds Value) { FNeeds = Value; }
  // Applies the pending needs: needFilteredMap with Reset empties the list,
  // needFilteredItems makes the next tick filter from the start.
  void NeedsChanged(bool Reset);
  void TimerEnable();
  void TimerDisable();
  bool TimerEnabled() const;
  int TimerInterval() const;
  // One tick: takes over the rows appended since the last one.
  void TimerTimer();
  // While the timer runs: takes over the appended rows now, without moving
  // the timer's back-off (a command that needs rows the aligner has already
  // made need not wait for the next tick).
  void CatchUp();

private:
  // Filters the rows appended to the map since the last take-over (all of
  // them again when the map shrank or nothing was taken yet).
  void TakeOver();
  // The condition set passes Mod.
  bool Passes(TFile1Mod Mod) const;
  std::int64_t Context() const;
  // Makes a run start at Index; the run's position (RangeCount at Count).
  std::int64_t SplitAt(std::int64_t Index);
  // Joins run r into run r - 1 when they continue each other.
  void JoinAt(std::int64_t r);
  // Appends map rows [First, End) to List (in map order).
  static void Emit(std::vector<THexFilteredRange>& List, std::int64_t& Count, std::int64_t First, std::int64_t End);
  // Walks map rows [From, To) with the rebuild's state, appending what shows.
  void Examine(std::vector<THexFilteredRange>& List, std::int64_t& Count, std::int64_t From, std::int64_t To);
  void Clear();

  THexSession& FSession;
  std::int64_t FNextMap = -1;  // the next map row the rebuild may emit
  std::int64_t FTrail = 0;     // trailing context rows still to show
  std::int64_t FCount = 0;
  std::int64_t FPos = -1;       // -1: the next tick starts from the beginning
  std::int64_t FMapCount = 0;   // map rows examined
  mutable std::int64_t FMru = 0;
  THexFilteredNeeds FNeeds{THexFilteredNeed::needFilteredMap, THexFilteredNeed::needFilteredItems};
  std::vector<THexFilteredRange> FRanges;
  bool FTakingOver = false;
  std::unique_ptr<TVtBackoffTimer> FTimer;
};
