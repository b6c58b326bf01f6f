/*
 * Answers row queries on the alignment and takes the map from emptied to aligned. The queries
 * share one cursor, moved by MruInit, that remembers a run, its first row and both sides' content
 * indexes there; a change to the kind or length of runs at or before it has to be followed by
 * MruClear. ProcessNeedsRun lets THexMapAlign fill the runs, which Append packs while it records
 * the ends of file, then marks the map aligned and derives the compare status from the run kinds.
 */
#include "HexMap.h"

#include "HexAlign.h"
#include "HexContent.h"
#include "HexSession.h"

#include <algorithm>
#include <mutex>
#include <utility>

THexMap::THexMap(THexSession& ASession) : FSession(ASession) {}

THexContent* THexMap::GetCon(TFile2Side Side) const { return FSession.GetCon(Side); }

// ---------------------------------------------------------------------------
// The cursor

void THexMap::MruClear() const
{
  FMruRange = 0;
  FMruFirst = 0;
  FMruCon = {0, 0};
}

// Walks run by run from the last position, and a run's rows count towards a side's index if the
// side has bytes there. With runs of 10 equal, 5 left-only and 20 equal rows, row 17 stops at run
// 2 with first row 15 and content indexes 15 and 10. An i at or past FCount would walk off the
// last run, so callers check it first.
void THexMap::MruInit(std::int64_t i) const
{
  while (i < FMruFirst) {
    --FMruRange;
    const std::int64_t count = GetRangeItemCount(FMruRange);
    FMruFirst -= count;
    for (const TFile2Side side : {fsLeft, fsRight})
      if (GetRangeExists(side, FMruRange)) FMruCon[side] -= count;
  }
  for (;;) {
    const std::int64_t count = GetRangeItemCount(FMruRange);
    if (i < FMruFirst + count) return;
    for (const TFile2Side side : {fsLeft, fsRight})
      if (GetRangeExists(side, FMruRange)) FMruCon[side] += count;
    FMruFirst += count;
    ++FMruRange;
  }
}

// ---------------------------------------------------------------------------
// Queries

TFile1Mod THexMap::GetMod(std::int64_t i) const
{
  if (i < 0 || i >= FCount) return modNo;
  MruInit(i);
  return GetRangeMod(FMruRange);
}

TFile1Mod THexMap::GetModEx(std::int64_t i, std::int64_t N) const
{
  TFile1Mod result = modNo;
  // Taken before i is raised to 0, so rows before the start use up N: i = -2 with N = 5 covers
  // rows 0 to 2.
  const std::int64_t end = std::min(FCount, i + N);
  i = std::max<std::int64_t>(i, 0);
  while (i < end) {
    MruInit(i);
    const TFile1Mod mod = GetRangeMod(FMruRange);
    if (mod != modNo) {
      // Equal rows do not affect the answer, while left-only rows together with right-only rows
      // already give modSigDiff.
      if (result == modNo) result = mod;
      else if (result != mod) return modSigDiff;
    }
    i = FMruFirst + GetRangeItemCount(FMruRange);
  }
  return result;
}

TFileStat THexMap::GetStat(std::int64_t i) const { return FileModToStat(GetMod(i), false, false); }

bool THexMap::GetExists(TFile2Side Side, std::int64_t i) const
{
  return i >= 0 && i < FCount && ModExists(GetMod(i), Side);
}

std::int64_t THexMap::GetConIndex(TFile2Side Side, std::int64_t i) const
{
  if (i < 0 || i >= FCount) return -1;
  MruInit(i);
  if (!GetRangeExists(Side, FMruRange)) return -1;
  return FMruCon[Side] + (i - FMruFirst);
}

std::int64_t THexMap::ConToIndex(TFile2Side Side, std::int64_t ConIndex) const
{
  if (ConIndex < 0) return -1;
  std::int64_t con = 0, row = 0;
  // Counts from the first run and leaves the cursor alone, so the cost grows with the number of
  // runs.
  for (std::int64_t r = 0; r < RangeCount(); ++r) {
    const std::int64_t count = GetRangeItemCount(r);
    if (GetRangeExists(Side, r)) {
      if (ConIndex < con + count) return row + (ConIndex - con);
      con += count;
    }
    row += count;
  }
  return -1;
}

bool THexMap::GetDezedaEOF(TFile2Side Side, std::int64_t i) const { return FEOF[Side] >= 0 && i > FEOF[Side]; }

std::uint8_t THexMap::GetBytes(TFile2Side Side, std::int64_t i) const
{
  const std::int64_t con = GetConIndex(Side, i);
  return con < 0 ? 0 : GetCon(Side)->GetItems(con);
}

TVtBytes THexMap::Fetch(TFile2Side Side, std::int64_t First, std::int64_t Last) const
{
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, FCount - 1);
  if (Last < First) return {};
  // The content index of the side's first byte at or after a row.
  const auto conAt = [this, Side](std::int64_t Row) {
    if (Row >= FCount) return GetCon(Side)->Count();
    MruInit(Row);
    return FMruCon[Side] + (GetRangeExists(Side, FMruRange) ? Row - FMruFirst : 0);
  };
  const std::int64_t first = conAt(First);
  const std::int64_t end = conAt(Last + 1);
  return GetCon(Side)->Fetch(first, end - 1);
}

void THexMap::SetRangeMod(std::int64_t r, TFile1Mod Mod)
{
  std::uint32_t& range = FRanges[static_cast<std::size_t>(r)];
  range = (range & RangeMax) | (std::uint32_t{Mod} << 30);
  // The kind decides at which content indexes the later runs start, so a cursor beyond this run
  // would be stale.
  MruClear();
}

bool THexMap::ToRange(std::int64_t i, std::int64_t& r, std::int64_t& Offset) const
{
  if (i < 0 || i >= FCount) return false;
  MruInit(i);
  r = FMruRange;
  Offset = i - FMruFirst;
  return true;
}

// ---------------------------------------------------------------------------
// Life cycle

void THexMap::NeedsChanged()
{
  if (!FNeedItems) return;
  const std::scoped_lock lock(FSession.LockObject());
  FCount = 0;
  FEOF = {-1, -1};
  FRanges.clear();
  FRanges.shrink_to_fit();
  MruClear();
  FAligned = false;
  FSession.GetCompareInfo() = {};
}

void THexMap::ProcessNeedsRun(void* /*Sender*/, TJob* Job)
{
  if (!FNeedItems) return;
  {
    THexMapAlign align(*this);
    align.Run(Job);
  }
  {
    const std::scoped_lock lock(FSession.LockObject());
    FAligned = true;
    UpdateCompareInfo();
  }
  FSession.ProcessCompareInfo(Job->Context());
  // Cleared last, so the need stays pending if the aligner raises.
  FNeedItems = false;
}

void THexMap::UpdateCompareInfo()
{
  // Also true without any runs, so two empty sides count as the same.
  const bool same =
      std::all_of(FRanges.begin(), FRanges.end(), [](std::uint32_t Range) { return (Range >> 30) == modNo; });
  bool converted = false;
  for (const TFile2Side side : {fsLeft, fsRight})
    if (const THexContent* con = GetCon(side); con && con->Converted()) converted = true;
  const TFileCompareStatus status =
      converted ? (same ? fcsNoMod : fcsSigMod) : (same ? fcsBinaryNoMod : fcsBinaryMod);
  FSession.SetCompareStatus2(status);
}

void THexMap::Swap()
{
  const std::scoped_lock lock(FSession.LockObject());
  std::swap(FEOF[fsLeft], FEOF[fsRight]);
  MruClear();
  for (std::uint32_t& range : FRanges) {
    auto mod = static_cast<TFileMod>(range >> 30);
    FileModSwap(mod);
    range = (range & RangeMax) | (std::uint32_t{mod} << 30);
  }
}

void THexMap::Append(TFile1Mod Mod, std::int64_t Count, std::array<std::int64_t, 2>& Added,
                     const std::array<std::int64_t, 2>& Sizes)
{
  while (Count > 0) {
    // Appending does not move the start of an existing run, so the cursor stays valid. 0x40000000
    // rows of a new kind fill one run with RangeMax rows and put 1 row in a second.
    if (FRanges.empty() || GetRangeMod(RangeCount() - 1) != Mod || GetRangeItemCount(RangeCount() - 1) == RangeMax)
      FRanges.push_back(std::uint32_t{Mod} << 30);
    std::uint32_t& last = FRanges.back();
    const std::int64_t n = std::min<std::int64_t>(Count, RangeMax - (last & RangeMax));
    last += static_cast<std::uint32_t>(n);
    FCount += n;
    Count -= n;
    for (const TFile2Side side : {fsLeft, fsRight})
      if (ModExists(Mod, side)) {
        Added[side] += n;
        // All n rows hold a byte of the side, so its last byte lies in the row added last.
        if (Added[side] == Sizes[side]) FEOF[side] = FCount - 1;
      }
  }
}
