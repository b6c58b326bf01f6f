// The displayed input rows of a text session.
//
// TTextFiltered lists the map rows (TextMap.h) that the text views show, in
// map order: the rows the session state's display filter passes, with the
// state's context rows around them when ShowContext is on, and the closing
// end-of-file row right after a shown last line. The hidden stretches
// between displayed rows (gaps) can be expanded and collapsed one by one.
// While a job fills the map, a refresh timer on the main thread
// (TVtMainThreadTimer, served by the plain loop without a GUI) takes over the
// new rows; edits of the map are followed at once. What changed reaches the
// views through the session's notices (CountChanged, RangeChanged,
// MapRangeChanged in its index spaces), and a rebuild clears the session's
// section cache (MRUClear). The list also answers section and intra-line
// difference navigation in displayed-row coordinates.
//
// Needs: held by the part (TextSession.h); the session sets and clears them
// and calls NeedsChanged, and the list acts on them.
//
// Threads: everything runs on the main thread except MapChanging, which a
// job may call (the map's conflict update). MapChanging and the refresh take
// the session lock (re-entrant), so the refresh reads a consistent map while
// an alignment job appends rows under that lock.
#pragma once

#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "TextSession.h"
#include "VtClasses.h"
#include "VtValueLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TTextMap;
class TVtBackoffTimer;
using TFileDiffs = TVtSet<TFileDiff>;

// A gap the user expanded: first and last map row, inclusive.
using TTextExpanded = TVtIntegerRange;

class TTextFiltered : public TTextFilteredPart {
public:
  // Refresh intervals: the first, and the largest the back-off reaches.
  static constexpr int TimerFirstMs = 250;
  static constexpr int TimerMaxMs = 8000;
  // Ticks at one interval before it doubles.
  static constexpr int TimerTicksPerStep = 10;

  // All three needs pending, nothing displayed. The session makes its list
  // through TextFilteredFactory, which this unit sets.
  explicit TTextFiltered(TTextSession& ASession);
  ~TTextFiltered() override;

  TTextMap& GetMap() const;

  // --- Rows
  std::int32_t Count() const override { return static_cast<std::int32_t>(FItems.size()); }
  // Map row of displayed row I.
  std::int32_t GetItems(std::int32_t I) const { return FItems[static_cast<std::size_t>(I)]; }
  // Map rows as last taken over.
  std::int32_t MapCount() const { return FMapCount; }
  // True and the position when MapRow is displayed; false and the position
  // it would take (the first displayed row with a larger map row).
  bool Find(std::int32_t MapRow, std::int32_t& I) const;
  // The displayed row of MapRow; for a hidden row, with Before the displayed
  // row just above it (0 when none), else the one just below it (the last
  // when none follows); 0 when nothing is displayed.
  std::int32_t IndexOf(std::int32_t MapRow, bool Before) const;
  // The displayed row of MapRow; for a hidden row the nearest before it
  // (After false) or after it (After true); -1 when there is none.
  std::int32_t RowOfMapRow(std::int32_t MapRow, bool After) const override;
  // Row store: insert one displayed row; remove N from I (clamped to the
  // end); add Amt to the map row of every displayed row from From on.
  void InsertEx(std::int32_t I, std::int32_t MapRow);
  void DeleteEx(std::int32_t I, std::int32_t N);
  void Update(std::int32_t From, std::int32_t Amt);

  // --- Gaps
  // The map rows hidden before displayed row I (0 to Count): from map row 0
  // when I = 0, to MapCount - 1 when I = Count. Empty when there is no gap.
  TVtIntegerRange GetMapRange(std::int32_t I) const;
  // boolFalse: a collapsed gap before I that can be expanded; boolTrue: I
  // starts an expanded gap; boolUnknown: no marker.
  TVtTriBoolean GetGapExpanded(std::int32_t I) const;
  // Hidden lines of Side in the gap before I; -1 when there is none (or,
  // with the center pane hidden, the gap holds center-only rows only).
  std::int32_t GetGapSize(TFileInSide Side, std::int32_t I) const;
  // Expands the gap before I, or collapses the expanded gap starting at I.
  void ToggleGapExpanded(std::int32_t I);
  std::int32_t ExpandedCount() const { return static_cast<std::int32_t>(FExpanded.size()); }
  const TTextExpanded& Expanded(std::int32_t Index) const { return FExpanded[static_cast<std::size_t>(Index)]; }
  // True, the entry and MapRow minus its first row when an expanded gap
  // holds MapRow; false and the insertion place otherwise.
  bool ExpandedFind(std::int32_t MapRow, std::int32_t& Index, std::int32_t& Offset) const;
  void ExpandedInsert(std::int32_t Index, std::int32_t First, std::int32_t Last);
  void ExpandedDelete(std::int32_t Index, std::int32_t N);
  void ExpandedUpdate(std::int32_t From, std::int32_t Amt);
  void ExpandedClear() { FExpanded.clear(); }

  // --- Sections and navigation (section kinds of the current mode)
  std::int32_t SectionStart(std::int32_t I) const;
  std::int32_t SectionStop(std::int32_t I) const;
  bool NextDiffSection(std::int32_t& I, std::int32_t From) const;
  bool PrevDiffSection(std::int32_t& I, std::int32_t From) const;
  // The next (previous) intra-line difference of Kinds on Side from row I
  // and Column on: true with I and Column at it.
  bool NextDiffW(TFileInSide Side, std::int32_t& I, std::int32_t& Column, TFileDiffs Kinds) const;
  bool PrevDiffW(TFileInSide Side, std::int32_t& I, std::int32_t& Column, TFileDiffs Kinds) const;

  // --- Following the map
  // A map row is about to change (any thread; takes the session lock).
  void MapChanging(std::int32_t MapRow) override;
  // Amt map rows were inserted (> 0) or deleted (< 0) at MapRow.
  void MapCountEdited(std::int32_t MapRow, std::int32_t Amt) override;
  // Map rows First to Last changed in place: all become displayed.
  void MapRangeEdited(std::int32_t First, std::int32_t Last) override;

  // --- Needs (held by the part; the session sets and clears them)
  // Acts on the pending needs: with Changed and needFilteredMap, drops every
  // row; with needFilteredItems, the next refresh rebuilds from map row 0.
  void NeedsChanged(bool Changed);
  // The session's notice: the needs changed (the rows are dropped when
  // needFilteredMap is pending, so none refers to a map row that went).
  void NeedsChanged() override { NeedsChanged(true); }

  // --- Refresh
  // Starts the refresh timer at 250 ms (made on first use).
  void TimerEnable();
  void TimerDisable();
  // One refresh: takes over the map rows added since the last one (or
  // rebuilds when asked to) and reports what changed; the interval backs
  // off from 250 ms to 8000 ms.
  void TimerTimer();
  bool TimerEnabled() const;
  // The timer's interval (0 before the first TimerEnable).
  int TimerInterval() const;
  std::int32_t Ticks() const;
  // The session's calls while its jobs run.
  void TimerStart() override { TimerEnable(); }
  void TimerStop() override { TimerDisable(); }
  void TimerRefresh() override { TimerTimer(); }

  // Text Patch sessions: lists every map row where the left or the right
  // side holds a non-empty line. Reports nothing.
  void ProcessPatch();

  // --- Text access in displayed-row coordinates (TextSessionQueries.cpp)
  // The text of Range: the displayed rows are cut into runs that show
  // consecutive map rows, and the runs' texts are joined, so hidden rows
  // never appear.
  std::u16string FetchW(TFileInSide Side, const TVtInteger2Range& Range) const;
  // Deletes the runs' stretches of Range from the last to the first (rows
  // between runs stay), as one undo step; false when the map refused.
  bool DeleteW(TFileInSide Side, const TVtInteger2Range& Range);
  // Inserts Text at Pos of the map row displayed there; EndPos (optional)
  // gets the displayed position after it (when its map row is hidden: the
  // end of the displayed row above its place). False when the map refused.
  bool InsertW(TFileInSide Side, const TVtInteger2Pos& Pos, std::u16string_view Text, TVtInteger2Pos* EndPos);

private:
  // One pending count change of the displayed rows during a refresh.
  struct TPending {
    std::int32_t Start = 0;
    std::int32_t Amt = 0;
  };
  // One refresh under the session lock. While it runs, the list is FItems
  // (the rows brought up to date; its end is the build position) followed
  // by the old rows not yet walked (FTail from FTailPos on).
  void Refresh();
  void Scan(std::int32_t First, std::int32_t Last, std::int32_t Context);
  // The closing end-of-file row after map row Last of N rows.
  void CloseRow(std::int32_t Last, std::int32_t N);
  // Shows MapRow at the build position: keeps the old row there when it is
  // the same, else inserts it.
  void Take(std::int32_t MapRow);
  void PendingInsert(std::int32_t MapRow);
  // Drops N old rows at the build position.
  void PendingDelete(std::int32_t N);
  void PendingFlush();
  // Drops the old rows at the build position whose map row is below Row.
  void RemoveBelow(std::int32_t Row);
  // Rows of a gap that are shown when it is expanded (all, or with the
  // center pane hidden those that are not center-only rows).
  bool GapRowShown(std::int32_t MapRow) const;
  bool CenterHidden() const;
  bool IsDiffRow(std::int32_t I) const;
  std::int32_t KindOf(std::int32_t I) const;
  void DropRows();

  std::vector<std::int32_t> FItems;
  std::vector<TTextExpanded> FExpanded;
  std::int32_t FMapCount = 0;
  std::int32_t FBuildPos = -1;
  std::int32_t FLastRow = -1;
  std::int32_t FContextLeft = 0;
  // Written under the session lock (also by a job), read by the refresh.
  TVtBooleanList FChanged;
  std::unique_ptr<TVtBackoffTimer> FTimer;
  TPending FPending;
  std::vector<std::int32_t> FTail;
  std::int32_t FTailPos = 0;
};
