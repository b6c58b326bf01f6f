// The alignment of the two sides of a hex session: a sequence of rows, each
// pairing a left byte with a right byte (modNo equal, modSigDiff different)
// or holding one side's byte only (modSigLeft, modSigRight), stored as runs
// of rows of one kind. A run is 32 bits: the kind in bits 31-30, the row
// count (at most RangeMax) in bits 29-0; longer stretches take several runs.
// The aligner (HexAlign.h) appends the runs; the map then derives the
// session's compare status.
//
// Rows are map indexes; queries go through a cursor on the last visited run
// (the row and each side's content index at its start), so consecutive rows
// cost constant time:
//
//   for (std::int64_t i = 0; i < map.Count(); ++i)
//     if (map.GetMod(i) == modSigDiff) ... map.GetConIndex(fsLeft, i) ...
//
// Threads: the align job appends under the session lock; every query and
// every other change happens on the main thread under the same lock (the
// cursor moves on queries).
#pragma once

#include "DvFileSessionHelpers.h"
#include "VtClasses.h"
#include "VtEditStack.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class TJob;
class THexContent;
class THexMapAlign;
class THexSession;

enum class THexMapNeed : std::uint8_t { needMapItems };
using THexMapNeeds = TVtSet<THexMapNeed>;

// One run as GetRanges answers it.
struct THexMapRangeEx {
  std::int64_t Count = 0;
  TFile1Mod Mod = modNo;
};

// Whether a row of kind Mod holds a byte of Side.
constexpr bool ModExists(TFile1Mod Mod, TFile2Side Side) { return Mod != File2SigMod[File2OtherSide[Side]]; }

class THexMap {
public:
  static constexpr std::uint32_t RangeMax = 0x3FFFFFFF;

  // A new map needs needMapItems.
  explicit THexMap(THexSession& ASession);
  THexMap(const THexMap&) = delete;
  THexMap& operator=(const THexMap&) = delete;

  THexSession& Session() const { return FSession; }
  THexContent* GetCon(TFile2Side Side) const;

  // --- rows ---
  std::int64_t Count() const { return FCount; }
  // The last row holding a byte of Side; -1 when there is none.
  std::int64_t GetEOF(TFile2Side Side) const { return FEOF[Side]; }
  // modNo past the end.
  TFile1Mod GetMod(std::int64_t i) const;
  // The combined kind of rows i..min(Count, i + N) - 1.
  TFile1Mod GetModEx(std::int64_t i, std::int64_t N) const;
  TFileStat GetStat(std::int64_t i) const;
  // False past the end.
  bool GetExists(TFile2Side Side, std::int64_t i) const;
  // The side's content index of the row's byte; -1 when it has none.
  std::int64_t GetConIndex(TFile2Side Side, std::int64_t i) const;
  // The row holding the side's byte ConIndex; -1 when there is none.
  std::int64_t ConToIndex(TFile2Side Side, std::int64_t ConIndex) const;
  // Whether i lies after the side's last byte (never for a side without bytes).
  bool GetDezedaEOF(TFile2Side Side, std::int64_t i) const;
  // The side's byte of the row; 0 when it has none.
  std::uint8_t GetBytes(TFile2Side Side, std::int64_t i) const;
  // The content index of the side's first byte in rows First..Last; -1 when
  // the side has none there.
  std::int64_t GetConIndexIn(TFile2Side Side, std::int64_t First, std::int64_t Last) const;
  // The side's bytes of rows First..Last, read in one piece.
  TVtBytes Fetch(TFile2Side Side, std::int64_t First, std::int64_t Last) const;

  // --- runs ---
  std::int64_t RangeCount() const { return static_cast<std::int64_t>(FRanges.size()); }
  THexMapRangeEx GetRanges(std::int64_t r) const { return {GetRangeItemCount(r), GetRangeMod(r)}; }
  std::int64_t GetRangeItemCount(std::int64_t r) const { return FRanges[static_cast<std::size_t>(r)] & RangeMax; }
  TFile1Mod GetRangeMod(std::int64_t r) const
  {
    return static_cast<TFile1Mod>(FRanges[static_cast<std::size_t>(r)] >> 30);
  }
  void SetRangeMod(std::int64_t r, TFile1Mod Mod);
  bool GetRangeExists(TFile2Side Side, std::int64_t r) const { return ModExists(GetRangeMod(r), Side); }
  // The run holding row i and i's offset in it (moves the cursor); false
  // past the end.
  bool ToRange(std::int64_t i, std::int64_t& r, std::int64_t& Offset) const;

  // --- edits by the user (main thread, session lock held) ---
  // Each records one compound undo item on the session's stack, in one undo
  // group (nested in a group the caller opened), and performs it: the
  // side's content edit as the child, then the rows. Insert, Delete and
  // CopyToSide then move the sides' ends of file (an item of their own).
  // Bytes typed where Side has a gap fill the gap first; only the surplus
  // adds rows.
  void Insert(TFile2Side Side, std::int64_t i, const TVtBytes& Bytes);
  // Rows First..Last; rows without a byte of Side are passed over.
  void Delete(TFile2Side Side, std::int64_t First, std::int64_t Last);
  // Row i holds a byte of Side.
  void Modify(TFile2Side Side, std::int64_t i, std::uint8_t Byte);
  // Side's byte of row i becomes the other side's (inserted, deleted or
  // overwritten).
  void CopyToSide(TFile2Side Side, std::int64_t i);
  // The group identifier of the edits above.
  static constexpr std::int32_t EditGroupId = 1;

  // --- primitives (the undo items and the aligner) ---
  // N rows of Mod before row i (at the end for i = Count).
  void EditInsert(std::int64_t i, std::int64_t N, TFile1Mod Mod);
  void EditDelete(std::int64_t i, std::int64_t N);
  // Rows i..i + N - 1 become Mod.
  void EditModify(std::int64_t i, std::int64_t N, TFile1Mod Mod);
  void EditMoveEOF(TFile2Side Side, std::int64_t From, std::int64_t To);
  TVtEditStack& GetEditStack() const;

  // --- life cycle ---
  // Read and written on both threads.
  THexMapNeeds Needs() const { return FNeedItems ? THexMapNeeds{THexMapNeed::needMapItems} : THexMapNeeds{}; }
  bool GetHasNeeds() const { return FNeedItems; }
  void IncludeNeeds(THexMapNeed /*Need*/) { FNeedItems = true; }
  void ClearNeeds() { FNeedItems = false; }
  bool Aligned() const { return FAligned; }
  // needMapItems pending: the rows are emptied under the session lock and the
  // compare info cleared.
  void NeedsChanged();
  // The "Map.ProcessNeeds" job: aligns, then sets the compare status.
  void ProcessNeedsRun(void* Sender, TJob* Job);
  // fcsBinaryNoMod when every run is modNo, else fcsBinaryMod; the text-like
  // statuses when a side came through a load conversion.
  void UpdateCompareInfo();
  // After every successful edit: the compare status, announced when it
  // changed and every job succeeded.
  void EditSucceeded();
  // Left-only rows become right-only rows and the reverse.
  void Swap();
  void MruClear() const;

private:
  friend class THexMapAlign;
  // The aligner's append: Count rows of Mod, after the last run when it has
  // that kind and room. Added counts each side's bytes appended so far;
  // Sizes are the sides' byte counts (a side's end of file is set when its
  // last byte is appended).
  void Append(TFile1Mod Mod, std::int64_t Count, std::array<std::int64_t, 2>& Added,
              const std::array<std::int64_t, 2>& Sizes);
  // Moves the cursor to the run holding row i (i below Count).
  void MruInit(std::int64_t i) const;
  // The run holding row i and i's offset in it; RangeCount and 0 at Count.
  void Locate(std::int64_t i, std::int64_t& r, std::int64_t& Offset) const;
  // Run r becomes two runs of its kind, the first of Offset rows.
  void RangeSplit(std::int64_t r, std::int64_t Offset);
  void RangeInsert(std::int64_t r, TFile1Mod Mod, std::int64_t Count);
  // The content index of Side's first byte at or after row i.
  std::int64_t ConAt(TFile2Side Side, std::int64_t i) const;
  void CountEdited(std::int64_t i, std::int64_t Delta);
  void RangeEdited(std::int64_t First, std::int64_t Last);
  void MoveEOFs();

  THexSession& FSession;
  std::int64_t FCount = 0;
  std::array<std::int64_t, 2> FEOF{-1, -1};
  std::vector<std::uint32_t> FRanges;
  std::atomic<bool> FNeedItems{true};
  std::atomic<bool> FAligned{false};
  // The cursor: the run, its first row, each side's content index there.
  mutable std::int64_t FMruRange = 0;
  mutable std::int64_t FMruFirst = 0;
  mutable std::array<std::int64_t, 2> FMruCon{0, 0};
};
