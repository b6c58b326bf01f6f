#include "DvAlignSmart.h"

#include "DvAlign.h"
#include "DvAlignLines.h"
#include "DvDiff.h"
#include "DvJobs.h"
#include "DvLineAlign.h"
#include "VtException.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The smart aligner's tuning. The scores and piece sizes are part of the
// alignments it gives (the tests' expected rows were made with them): a
// change moves rows. A line's weight (DvWeightOf) is 70 for an ordinary
// important line, 31 for an unimportant one and 2 for an empty one.
//
// The largest window: the search's marks and the scored alignment's
// directions take a byte per cell, so a window of 10,000 lines a side takes
// 100 MB; a larger skew tolerance is cut to it.
constexpr std::int32_t MaxSkewTolerance = 10000;
// A run of equal lines whose source weights pass this is taken at once,
// before the window's search ends: about 70 ordinary lines.
constexpr std::int64_t AcceptScore = 4999;
// A run that weighs more than this (about 8 ordinary lines) is a candidate
// for the window's choice of runs; lighter ones are left to the scored
// alignment of the gaps.
constexpr std::int64_t CandidateScore = 500;
// An accepted run is reported in pieces of this many lines as it is
// followed, so that a long equal stretch shows progress and can be
// cancelled on the way.
constexpr std::int32_t AcceptedPiece = 500;
// Lines of one side only (past the other side's end) are reported in pieces
// of this many, for the same reason.
constexpr std::int32_t AlonePiece = 200;
// What the scored alignment charges per line left alone: two lines left
// alone cost 40, so that pairing two different lines (-18) beats it unless
// they are told apart (NeverAlignDiffs: -5000).
constexpr std::int64_t UnpairedCost = 20;
// The most cells (source lines times target lines) a window of the smart
// aligner searches for a run to take at once before it gives the region up
// to the quick aligner's result. A search that finds its run k lines from the
// window's corner has visited about k * k cells, and a window that finds none
// visits its full square (4,000,000 cells at the default tolerance of 2000)
// and then scores the alignment of its gaps. Edits of ordinary texts leave a
// run worth taking (about 70 equal lines) within a few dozen lines, far inside
// this square of 256 lines a side (1% of the lines edited never reached it in
// generated source files); a region that needs more is a rewrite, where the
// scored alignment finds little to pair anyway. The benchmark case
// "rewrite/smart against quick" (bench/AlignLinesBench.cpp) holds the smart
// aligner within twice the quick aligner's time on a rewrite with it.
constexpr std::int64_t ScanCellLimit = std::int64_t{256} * 256;
// The lines asked of the adapter at a time: half as many as it prepared
// before, within these bounds, so that an open range is read at most about
// half as far again as the alignment reaches.
constexpr std::int64_t MinStretch = 64;
constexpr std::int64_t MaxStretch = 1 << 16;

// True when Texts holds Count texts, each ending where or after it starts.
bool TextsFit(const TDvAlignTexts& Texts, std::size_t Count)
{
  if (Texts.Count() != Count) return false;
  if (Count == 0) return true;
  if (!Texts.Buffer) return false;
  for (std::size_t k = 0; k < Count; ++k)
    if (Texts.Ends[k] < Texts.StartOf(k)) return false;
  return true;
}

}  // namespace

void TDvSmartAlign::Run()
{
  FNeverAlignDiffs = FSettings.NeverAlignDiffs;
  if (FSettings.Kind != alignNone) {
    FSkewTolerance = std::clamp(FSettings.SkewTolerance, 1, MaxSkewTolerance);
    FUseCloseness = FSettings.UseCloseness && !FNeverAlignDiffs;
  } else {
    FSkewTolerance = 1;
    FUseCloseness = false;
  }
  FClosenessSameOnly = FUseCloseness && FSettings.ClosenessSameOnly;
  FRead = FFirst;
  // The equal ends the adapter tells unread (not for the patience aligner,
  // whose problems differ): the common prefix walks equal lines pair by
  // pair, so the equal start is its first run; a run of equal lines that
  // reaches the equal end's diagonal follows it to both last lines.
  TDvAlignEnds ends;
  bool known = false;
  if (FSettings.Kind != alignPatience) {
    TDvAlignLinesLock lock(FLines);
    known = FLines.PairedEnds(FJob, FFirst, FLast, ends);
  }
  if (known) {
    for (int side : {SrcSide, TgtSide})
      if (ends.Count[side] < 0 || ends.Head < 0 || ends.Tail < 0 || ends.Head + ends.Tail > ends.Count[side] ||
          (FLast[side] >= 0 && std::int64_t{FFirst[side]} + ends.Count[side] - 1 != FLast[side]))
        throw EVtAssertionFailed("An adapter told equal ends that do not fit the ranges");
    Add(FFirst[SrcSide], FFirst[TgtSide], ends.Head);
    FTail = ends.Tail > 0;
    for (int side : {SrcSide, TgtSide}) {
      FRead[side] = FFirst[side] + ends.Head;
      FLastLine[side] = FFirst[side] + ends.Count[side] - 1;
      FTailFirst[side] = FLastLine[side] - ends.Tail + 1;
    }
    // Room for as many texts as the longer side has lines past the equal
    // start: edited texts mostly repeat the other side's.
    FClasses.Reserve(static_cast<std::size_t>(std::max(ends.Count[SrcSide], ends.Count[TgtSide]) - ends.Head));
  }
  for (int side : {SrcSide, TgtSide}) {
    FSides[side].End = FLast[side] < 0 ? OpenEnd : FLast[side];
    FSides[side].LastRead = FRead[side] - 1;
  }
  SolveProblem1(FRead[SrcSide], FRead[TgtSide], FSides[SrcSide].End, FSides[TgtSide].End);
}

bool TDvSmartAlign::OnTail(std::int32_t Src, std::int32_t Tgt, std::int32_t SrcLimit, std::int32_t TgtLimit) const
{
  return FTail && Src >= FTailFirst[SrcSide] && Src <= FLastLine[SrcSide] &&
         Src - FTailFirst[SrcSide] == Tgt - FTailFirst[TgtSide] && SrcLimit >= FLastLine[SrcSide] &&
         TgtLimit >= FLastLine[TgtSide] && FSides[SrcSide].End >= FLastLine[SrcSide] &&
         FSides[TgtSide].End >= FLastLine[TgtSide];
}

std::int32_t TDvSmartAlign::EndAtTail(std::int32_t Src, std::int32_t Tgt)
{
  const std::int32_t count = FLastLine[SrcSide] - Src + 1;
  Add(Src, Tgt, count);
  // Past the last lines nothing is read: the reads would find no line.
  for (int side : {SrcSide, TgtSide}) FSides[side].End = FLastLine[side];
  return count;
}

bool TDvSmartAlign::CheckLine(int Side, std::int64_t Line, std::int32_t& Limit)
{
  TSide& side = FSides[Side];
  if (Line <= Limit && Line <= side.End) {
    while (side.LastRead < Line)
      if (!ReadLine(Side)) {
        side.End = side.LastRead;
        break;
      }
    if (Line <= side.LastRead) return true;
  }
  Limit = std::min(Limit, side.End);
  return false;
}

bool TDvSmartAlign::ReadLine(int Side)
{
  TSide& side = FSides[Side];
  const std::int32_t line = side.LastRead + 1;
  if (Slot(Side, line) >= side.Class.size() && !PrepareStretch(Side, line)) return false;
  side.LastRead = line;
  return true;
}

bool TDvSmartAlign::PrepareStretch(int Side, std::int32_t Line)
{
  TSide& side = FSides[Side];
  if (side.AllPrepared) return false;
  const std::int64_t stretch =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(side.Class.size() / 2), MinStretch, MaxStretch);
  const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stretch, std::int64_t{side.End} - Line + 1));
  // The texts are numbered before Unlock, which may free them.
  TDvAlignLinesLock lock(FLines);
  const std::int32_t prepared = FLines.PrepareLines(FJob, AlignSideOf(Side), Line, count, FStretch);
  const TDvAlignLineData& data = FStretch;
  const auto n = static_cast<std::size_t>(std::max(prepared, 0));
  if (prepared < 0 || prepared > count || !TextsFit(data.Texts, n) || data.Weight.size() != n ||
      data.Length.size() != n || data.Important.size() != n)
    throw EVtAssertionFailed("An adapter prepared lines that do not fit the stretch asked for");
  if (prepared < count) side.AllPrepared = true;
  if (Side == TgtSide)
    NumberAlong(data, n);
  else
    NumberAll(data, n, side.Class);
  side.Weight.insert(side.Weight.end(), data.Weight.begin(), data.Weight.end());
  side.Length.insert(side.Length.end(), data.Length.begin(), data.Length.end());
  side.Important.insert(side.Important.end(), data.Important.begin(), data.Important.end());
  return prepared > 0;
}

void TDvSmartAlign::NumberAll(const TDvAlignLineData& Data, std::size_t Count, std::vector<std::int32_t>& Classes)
{
  // The texts are hashed first, and each text's slot is fetched a few texts
  // ahead of its numbering.
  FHashes.resize(Count);
  for (std::size_t k = 0; k < Count; ++k) FHashes[k] = TDvTextClasses::HashOf(Data.Texts.Text(k));
  constexpr std::size_t ahead = 8;
  for (std::size_t k = 0; k < std::min(Count, ahead); ++k) FClasses.Prefetch(FHashes[k]);
  for (std::size_t k = 0; k < Count; ++k) {
    if (k + ahead < Count) FClasses.Prefetch(FHashes[k + ahead]);
    const std::int32_t cls = FClasses.Classify(Data.Texts.Text(k), FHashes[k]);
    if (!Data.Important[k] && Data.Length[k] == 0) FEmptyClass = cls;
    Classes.push_back(cls);
  }
}

void TDvSmartAlign::NumberAlong(const TDvAlignLineData& Data, std::size_t Count)
{
  // Speed settings only (the numbers are those of NumberAll for any
  // values): a text that is not the guessed source line's is compared with
  // the next Window source lines' before it is looked up, and after a
  // look-up the next Rejoin source lines are searched for its number.
  constexpr std::size_t window = 4, rejoin = 256;
  const std::vector<std::int32_t>& src = FSides[SrcSide].Class;
  std::vector<std::int32_t>& out = FSides[TgtSide].Class;
  for (std::size_t k = 0; k < Count; ++k) {
    const std::string_view text = Data.Texts.Text(k);
    std::int32_t cls = -1;
    // A source line's number stands for its text (the first text of the
    // number, equal to it): a target text equal to that is that number.
    for (std::size_t at = FAlong; at < std::min(FAlong + window, src.size()); ++at)
      if (FClasses.Text(src[at]) == text) {
        cls = src[at];
        FAlong = at + 1;
        break;
      }
    if (cls < 0) {
      cls = FClasses.Classify(text);
      const auto from = src.begin() + static_cast<std::ptrdiff_t>(std::min(FAlong, src.size()));
      const auto to = src.begin() + static_cast<std::ptrdiff_t>(std::min(FAlong + rejoin, src.size()));
      const auto found = std::find(from, to, cls);
      if (found != to) FAlong = static_cast<std::size_t>(found - src.begin()) + 1;
    }
    if (!Data.Important[k] && Data.Length[k] == 0) FEmptyClass = cls;
    out.push_back(cls);
  }
}

void TDvSmartAlign::SolveProblem1(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast, std::int32_t TgtLast)
{
  const bool orphansAlwaysSig = FSettings.OrphansAlwaysSig;
  std::int32_t a = SrcFirst, b = TgtFirst;
  std::int32_t regionSrc = -1, regionTgt = -1;  // the pending region's start
  auto startRegion = [&] {
    if (regionSrc < 0) {
      regionSrc = a;
      regionTgt = b;
    }
  };
  while (CheckLine(SrcSide, a, SrcLast) && CheckLine(TgtSide, b, TgtLast)) {
    if (regionSrc < 0 && OnTail(a, b, SrcLast, TgtLast)) {
      const std::int32_t count = EndAtTail(a, b);
      a += count;
      b += count;
      break;
    }
    const bool srcImportant = FSides[SrcSide].Important[Slot(SrcSide, a)];
    const bool tgtImportant = FSides[TgtSide].Important[Slot(TgtSide, b)];
    if (!srcImportant && !tgtImportant) {
      if (regionSrc >= 0 || !SameLines(a, b)) startRegion();
      else Add(a, b, 1);
      ++a;
      ++b;
    } else if (!srcImportant) {
      if (orphansAlwaysSig) break;
      startRegion();
      ++a;
    } else if (tgtImportant) {
      if (!SameLines(a, b)) break;
      if (regionSrc >= 0) {
        SolveProblem2(regionSrc, regionTgt, a - 1, b - 1);
        regionSrc = regionTgt = -1;
      }
      Add(a, b, 1);
      ++a;
      ++b;
    } else {
      if (orphansAlwaysSig) break;
      startRegion();
      ++b;
    }
  }
  if (regionSrc >= 0) SolveProblem2(regionSrc, regionTgt, SrcLast, TgtLast);
  else SolveProblem2(a, b, SrcLast, TgtLast);
}

std::int32_t TDvSmartAlign::CountLines(int Side, std::int32_t Line, std::int32_t MaxCount, std::int32_t& Limit)
{
  std::int32_t count = 0;
  while (count < MaxCount && CheckLine(Side, std::int64_t{Line} + count, Limit)) ++count;
  return count;
}

void TDvSmartAlign::SolveProblem2(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast,
                                  std::int32_t TgtLast)
{
  const bool openEnded = SrcLast == FSides[SrcSide].End || TgtLast == FSides[TgtSide].End;
  std::int32_t a = SrcFirst, b = TgtFirst;
  for (;;) {
    const bool srcExists = CheckLine(SrcSide, a, SrcLast);
    const bool tgtExists = CheckLine(TgtSide, b, TgtLast);
    if (!srcExists) {
      if (!tgtExists) break;
      const std::int32_t count = CountLines(TgtSide, b, AlonePiece, TgtLast);
      Add(-1, b, count);
      b += count;
    } else if (!tgtExists) {
      const std::int32_t count = CountLines(SrcSide, a, AlonePiece, SrcLast);
      Add(a, -1, count);
      a += count;
    } else {
      std::int32_t srcEnd = SrcLast, tgtEnd = TgtLast;
      if (ScanForGoodEnough(a, b, srcEnd, tgtEnd, openEnded)) {
        a = srcEnd + 1;
        b = tgtEnd + 1;
      } else {
        QuickRegion(a, b, SrcLast, TgtLast);
      }
    }
  }
}

void TDvSmartAlign::QuickRegion(std::int32_t& Src, std::int32_t& Tgt, std::int32_t& SrcLast, std::int32_t& TgtLast)
{
  CheckLine(SrcSide, SrcLast, SrcLast);
  CheckLine(TgtSide, TgtLast, TgtLast);
  if (FScript.empty() || FScriptLast != std::array{SrcLast, TgtLast}) {
    MakeScript(FScript, Src, Tgt, SrcLast, TgtLast);
    FScriptLast = {SrcLast, TgtLast};
    FHeavyStarts.clear();
    std::int64_t score = 0;
    for (std::size_t i = 0; i < FScript.size(); ++i) {
      const TScriptRun& run = FScript[i];
      if (!run.Equal) continue;
      const bool starts = i == 0 || !FScript[i - 1].Equal;
      if (starts) score = 0;
      const bool heavy = score > AcceptScore;
      for (std::int32_t k = 0; k < run.Amt && score <= AcceptScore; ++k)
        score += FSides[SrcSide].Weight[Slot(SrcSide, run.Src + k)];
      if (!heavy && score > AcceptScore) {
        std::size_t first = i;
        while (first > 0 && FScript[first - 1].Equal) --first;
        FHeavyStarts.push_back(first);
      }
    }
  }
  auto heavy = std::lower_bound(FHeavyStarts.begin(), FHeavyStarts.end(), Src,
                                [&](std::size_t Index, std::int32_t S) { return FScript[Index].Src < S; });
  while (heavy != FHeavyStarts.end() &&
         (FScript[*heavy].Tgt < Tgt || (FScript[*heavy].Src == Src && FScript[*heavy].Tgt == Tgt)))
    ++heavy;
  const std::size_t endIndex = heavy == FHeavyStarts.end() ? FScript.size() : *heavy;
  const std::int32_t endSrc = endIndex < FScript.size() ? FScript[endIndex].Src : SrcLast + 1;
  const std::int32_t endTgt = endIndex < FScript.size() ? FScript[endIndex].Tgt : TgtLast + 1;
  // The run of the script that passes (Src, Tgt), and how far into it.
  auto at = std::lower_bound(FScript.begin(), FScript.end(), Src, [](const TScriptRun& Run, std::int32_t S) {
    return Run.Src + (Run.HasSrc ? Run.Amt : 0) < S;
  });
  std::int32_t into = -1;
  for (; at != FScript.end() && at->Src <= Src && into < 0; ++at) {
    const std::int32_t k = at->HasSrc ? Src - at->Src : Tgt - at->Tgt;
    if (k >= 0 && k < at->Amt && (at->HasSrc ? Src == at->Src + k : Src == at->Src) &&
        (at->HasTgt ? Tgt == at->Tgt + k : Tgt == at->Tgt))
      into = k;
  }
  if (into >= 0) {
    --at;
    Add(at->HasSrc ? Src : -1, at->HasTgt ? Tgt : -1, at->Amt - into);
    ReportScript(at + 1, FScript.begin() + static_cast<std::ptrdiff_t>(endIndex));
  } else {
    // Off the path: the quick aligner's result up to the next start of a
    // run on it, then the script's runs.
    auto join = std::lower_bound(FScript.begin(), FScript.end(), Src,
                                 [](const TScriptRun& Run, std::int32_t S) { return Run.Src < S; });
    while (join != FScript.end() && join->Tgt < Tgt) ++join;
    const auto endRun = FScript.begin() + static_cast<std::ptrdiff_t>(endIndex);
    if (join > endRun) join = endRun;
    std::vector<TScriptRun> bridge;
    MakeScript(bridge, Src, Tgt, join == FScript.end() ? SrcLast : join->Src - 1,
               join == FScript.end() ? TgtLast : join->Tgt - 1);
    ReportScript(bridge.begin(), bridge.end());
    ReportScript(join, endRun);
  }
  Src = endSrc;
  Tgt = endTgt;
}

void TDvSmartAlign::MakeScript(std::vector<TScriptRun>& Script, std::int32_t Src, std::int32_t Tgt, std::int32_t SrcLast,
                               std::int32_t TgtLast)
{
  Script.clear();
  const auto lines = [&](int Side, std::int32_t First, std::int32_t Last) {
    return std::span<const std::int32_t>(FSides[Side].Class)
        .subspan(Slot(Side, First), static_cast<std::size_t>(Last - First + 1));
  };
  TScriptIntAlign align(Script, Src, Tgt);
  align.NeverAlignDiffs = FNeverAlignDiffs;
  align.Run(FJob, {lines(SrcSide, Src, SrcLast), lines(TgtSide, Tgt, TgtLast)});
}

void TDvSmartAlign::ReportScript(std::vector<TScriptRun>::const_iterator First, std::vector<TScriptRun>::const_iterator Last)
{
  for (auto run = First; run != Last; ++run) Add(run->HasSrc ? run->Src : -1, run->HasTgt ? run->Tgt : -1, run->Amt);
}

bool TDvSmartAlign::ScanForGoodEnough(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                                      bool OpenEnded)
{
  // Runs may go on past the window only in an open-ended problem.
  std::int32_t outerSrc = SrcLast, outerTgt = TgtLast;
  SrcLast = static_cast<std::int32_t>(std::min<std::int64_t>(SrcLast, std::int64_t{SrcFirst} + FSkewTolerance - 1));
  TgtLast = static_cast<std::int32_t>(std::min<std::int64_t>(TgtLast, std::int64_t{TgtFirst} + FSkewTolerance - 1));
  if (!OpenEnded) {
    outerSrc = SrcLast;
    outerTgt = TgtLast;
  }
  FRuns.clear();
  StartMarks(TgtLast - TgtFirst + 1);

  std::int32_t acceptSrc = -1, acceptTgt = -1, acceptCount = 0;
  // Follows the diagonal from (S, T); true when its run is accepted.
  auto test = [&](std::int32_t S, std::int32_t T) {
    if (Marked(S - SrcFirst, T - TgtFirst)) return false;
    std::int32_t count = 0;
    std::int64_t score = 0;
    while (CheckLine(SrcSide, std::int64_t{S} + count, outerSrc) &&
           CheckLine(TgtSide, std::int64_t{T} + count, outerTgt) && SameLines(S + count, T + count)) {
      score += FSides[SrcSide].Weight[Slot(SrcSide, S + count)];
      ++count;
      if (score > AcceptScore) {
        acceptSrc = S;
        acceptTgt = T;
        acceptCount = count;
        return true;
      }
    }
    for (std::int32_t k = 0; k <= count; ++k) {
      const std::int64_t row = std::int64_t{S} + k - SrcFirst, column = std::int64_t{T} + k - TgtFirst;
      if (std::int64_t{SrcFirst} + row > SrcLast || std::int64_t{TgtFirst} + column > TgtLast) break;
      Mark(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
    }
    if (score > CandidateScore) FRuns.push_back({count, score, S, T});
    return false;
  };

  bool accepted = test(SrcFirst, TgtFirst);
  std::int32_t row = 0, column = 0;
  while (!accepted) {
    if (std::int64_t{row + 1} * (column + 1) > ScanCellLimit) return false;
    const bool newColumn = CheckLine(TgtSide, std::int64_t{TgtFirst} + column + 1, TgtLast);
    if (newColumn) ++column;
    const bool newRow = CheckLine(SrcSide, std::int64_t{SrcFirst} + row + 1, SrcLast);
    if (newRow) ++row;
    if (!newColumn && !newRow) break;
    // The search passes each cell once, and a cell of two different lines
    // starts no run: only the cells of equal lines are tested.
    if (newColumn) {
      const std::int32_t cls = ClassOf(TgtSide, TgtFirst + column);
      for (std::int32_t r = row; r >= 0 && !accepted; --r)
        if (ClassOf(SrcSide, SrcFirst + r) == cls) accepted = test(SrcFirst + r, TgtFirst + column);
    }
    if (newRow) {
      const std::int32_t cls = ClassOf(SrcSide, SrcFirst + row);
      for (std::int32_t c = newColumn ? column - 1 : column; c >= 0 && !accepted; --c)
        if (ClassOf(TgtSide, TgtFirst + c) == cls) accepted = test(SrcFirst + row, TgtFirst + c);
    }
    CheckForCancel(FJob);
  }
  if (!accepted) {
    SolveProblem3(SrcFirst, TgtFirst, SrcLast, TgtLast, OpenEnded);
    return true;
  }

  // Everything before the accepted run, then the run as far as it goes.
  std::int32_t beforeSrc = acceptSrc - 1, beforeTgt = acceptTgt - 1;
  SolveProblem3(SrcFirst, TgtFirst, beforeSrc, beforeTgt, false);
  std::int32_t reported = 0;
  while (CheckLine(SrcSide, std::int64_t{acceptSrc} + acceptCount, outerSrc) &&
         CheckLine(TgtSide, std::int64_t{acceptTgt} + acceptCount, outerTgt) &&
         SameLines(acceptSrc + acceptCount, acceptTgt + acceptCount)) {
    if (OnTail(acceptSrc + acceptCount, acceptTgt + acceptCount, outerSrc, outerTgt)) {
      Add(acceptSrc + reported, acceptTgt + reported, acceptCount - reported);
      acceptCount += EndAtTail(acceptSrc + acceptCount, acceptTgt + acceptCount);
      reported = acceptCount;
      break;
    }
    ++acceptCount;
    if (acceptCount - reported > AcceptedPiece) {
      Add(acceptSrc + reported, acceptTgt + reported, acceptCount - reported);
      reported = acceptCount;
    }
  }
  Add(acceptSrc + reported, acceptTgt + reported, acceptCount - reported);
  SrcLast = acceptSrc + acceptCount - 1;
  TgtLast = acceptTgt + acceptCount - 1;
  return true;
}

std::int64_t TDvSmartAlign::ScoreOf(const TRun& Run) const
{
  std::int64_t score = 0;
  for (std::int32_t k = 0; k < Run.Count; ++k) score += FSides[SrcSide].Weight[Slot(SrcSide, Run.Src + k)];
  return score < CandidateScore ? 0 : score;
}

void TDvSmartAlign::SolveProblem3(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                                  bool OpenEnded)
{
  // Only runs that start in the window count; without an open end they
  // also end inside it, one line before its last line.
  std::vector<TRun> runs;
  runs.reserve(FRuns.size());
  for (TRun run : FRuns) {
    if (run.Src < SrcFirst || run.Tgt < TgtFirst || run.Src > SrcLast || run.Tgt > TgtLast) continue;
    if (!OpenEnded) {
      const std::int64_t end = std::min<std::int64_t>({run.Count, std::int64_t{SrcLast} - run.Src + 1,
                                                       std::int64_t{TgtLast} - run.Tgt + 1});
      run.Count = static_cast<std::int32_t>(end);
      if (std::int64_t{run.Src} + run.Count - 1 >= SrcLast || std::int64_t{run.Tgt} + run.Count - 1 >= TgtLast)
        run.Count = static_cast<std::int32_t>(
            std::min<std::int64_t>({run.Count, std::int64_t{SrcLast} - run.Src, std::int64_t{TgtLast} - run.Tgt}));
    }
    if (run.Count < 1) continue;
    run.Score = ScoreOf(run);
    runs.push_back(run);
  }

  auto byScore = [](const TRun& A, const TRun& B) {
    if (A.Score != B.Score) return A.Score > B.Score;
    if (A.Tgt != B.Tgt) return A.Tgt < B.Tgt;
    return A.Src < B.Src;
  };
  std::sort(runs.begin(), runs.end(), byScore);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TRun& chosen = runs[i];
    if (chosen.Score <= 0) continue;
    const std::int64_t chosenSrcEnd = std::int64_t{chosen.Src} + chosen.Count - 1;
    const std::int64_t chosenTgtEnd = std::int64_t{chosen.Tgt} + chosen.Count - 1;
    bool repaired = false;
    for (std::size_t j = i + 1; j < runs.size(); ++j) {
      TRun& run = runs[j];
      if (run.Score <= 0) continue;
      const std::int64_t srcEnd = std::int64_t{run.Src} + run.Count - 1, tgtEnd = std::int64_t{run.Tgt} + run.Count - 1;
      const bool after = run.Src > chosenSrcEnd && run.Tgt > chosenTgtEnd;
      const bool before = srcEnd < chosen.Src && tgtEnd < chosen.Tgt;
      if (after || before) continue;
      if (run.Src > chosen.Src && run.Tgt > chosen.Tgt && srcEnd > chosenSrcEnd && tgtEnd > chosenTgtEnd) {
        // Starts inside and ends after: drop the overlapping head.
        const std::int64_t cut = std::max(chosenSrcEnd - run.Src + 1, chosenTgtEnd - run.Tgt + 1);
        run.Src += static_cast<std::int32_t>(cut);
        run.Tgt += static_cast<std::int32_t>(cut);
        run.Count -= static_cast<std::int32_t>(cut);
        run.Score = ScoreOf(run);
        repaired = true;
      } else if (run.Src < chosen.Src && run.Tgt < chosen.Tgt && srcEnd <= chosenSrcEnd && tgtEnd <= chosenTgtEnd) {
        // Starts before and ends inside: drop the tail.
        run.Count = std::min(chosen.Src - run.Src, chosen.Tgt - run.Tgt);
        run.Score = ScoreOf(run);
        repaired = true;
      } else {
        run.Score = -1;
      }
    }
    if (repaired) std::sort(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs.end(), byScore);
  }

  std::erase_if(runs, [](const TRun& Run) { return Run.Score <= 0; });
  std::sort(runs.begin(), runs.end(), [](const TRun& A, const TRun& B) {
    return A.Tgt != B.Tgt ? A.Tgt < B.Tgt : A.Src < B.Src;
  });
  std::int32_t src = SrcFirst, tgt = TgtFirst;
  for (const TRun& run : runs) {
    if (run.Src > src || run.Tgt > tgt) {
      std::int32_t gapSrcLast = run.Src - 1, gapTgtLast = run.Tgt - 1;
      SolveProblem4(src, tgt, gapSrcLast, gapTgtLast, false);
    }
    Add(run.Src, run.Tgt, run.Count);
    src = run.Src + run.Count;
    tgt = run.Tgt + run.Count;
  }
  if (OpenEnded && !runs.empty()) {
    SrcLast = src - 1;
    TgtLast = tgt - 1;
  } else if (src <= SrcLast || tgt <= TgtLast) {
    SolveProblem4(src, tgt, SrcLast, TgtLast, OpenEnded && src <= SrcLast && tgt <= TgtLast);
  }
}

void TDvSmartAlign::SolveProblem4(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                                  bool StopAtEdge)
{
  const std::int32_t n = SrcLast - SrcFirst + 1, m = TgtLast - TgtFirst + 1;
  if (n < 1 && m < 1) return;
  if (m < 1) {
    Add(SrcFirst, -1, n);
    return;
  }
  if (n < 1) {
    Add(-1, TgtFirst, m);
    return;
  }
  const auto rows = static_cast<std::size_t>(n) + 1, columns = static_cast<std::size_t>(m) + 1;
  FDirections.assign(rows * columns, dNone);
  auto direction = [&](std::int32_t I, std::int32_t J) -> std::uint8_t& {
    return FDirections[static_cast<std::size_t>(I) * columns + static_cast<std::size_t>(J)];
  };
  PrepareCloseness(SrcFirst, TgtFirst, n, m);

  // Cell (i, j): the best score of the last i source and the last j target lines.
  std::vector<std::int64_t> previous(rows), current(rows);
  for (std::int32_t i = 0; i <= n; ++i) {
    previous[static_cast<std::size_t>(i)] = -UnpairedCost * i;
    direction(i, 0) = dVertical;
  }
  for (std::int32_t j = 1; j <= m; ++j) {
    CheckForCancel(FJob);
    const std::int32_t tgt = TgtLast - j + 1;
    SetClosenessTarget(tgt - TgtFirst);
    current[0] = -UnpairedCost * j;
    direction(0, j) = dHorizontal;
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t src = SrcLast - i + 1;
      const auto at = static_cast<std::size_t>(i);
      std::int64_t best = previous[at - 1] + Closeness(src, tgt, src - SrcFirst);
      std::uint8_t dir = dDiagonal;
      if (current[at - 1] - UnpairedCost > best) {
        best = current[at - 1] - UnpairedCost;
        dir = dVertical;
      }
      if (previous[at] - UnpairedCost > best) {
        best = previous[at] - UnpairedCost;
        dir = dHorizontal;
      }
      current[at] = best;
      direction(i, j) = dir;
    }
    std::swap(previous, current);
  }

  // The trace from the first lines on, steps of one direction joined.
  std::int32_t i = n, j = m;
  while (i > 0 || j > 0) {
    const std::uint8_t dir = direction(i, j);
    std::int32_t steps = 0;
    const std::int32_t src = SrcLast - i + 1, tgt = TgtLast - j + 1;
    while ((i > 0 || j > 0) && direction(i, j) == dir) {
      if (dir != dHorizontal) --i;
      if (dir != dVertical) --j;
      ++steps;
      if (StopAtEdge && (i == 0 || j == 0)) break;
    }
    Add(dir == dHorizontal ? -1 : src, dir == dVertical ? -1 : tgt, steps);
    if (StopAtEdge && (i == 0 || j == 0)) break;
  }
  if (StopAtEdge) {
    SrcLast -= i;
    TgtLast -= j;
  }
}

void TDvSmartAlign::PrepareCloseness(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcCount, std::int32_t TgtCount)
{
  if (!FUseCloseness) return;
  // Copied before Unlock, which may free the adapter's texts.
  TDvAlignLinesLock lock(FLines);
  for (int side : {SrcSide, TgtSide}) {
    const std::int32_t first = side == SrcSide ? SrcFirst : TgtFirst;
    const auto count = static_cast<std::size_t>(side == SrcSide ? SrcCount : TgtCount);
    FLines.PrepareClosenessTexts(FJob, AlignSideOf(side), first, static_cast<std::int32_t>(count), FStretch);
    const TDvAlignTexts& texts = FStretch.Texts;
    if (!TextsFit(texts, count)) throw EVtAssertionFailed("An adapter prepared closeness texts that do not fit");
    std::string& buffer = FBlockBuffers[side];
    std::vector<std::size_t>& ends = FBlockEnds[side];
    const std::size_t start = count == 0 ? 0 : texts.StartOf(0);
    buffer.assign(texts.Buffer ? texts.Buffer + start : "", count == 0 ? 0 : texts.Ends[count - 1] - start);
    ends.resize(count);
    for (std::size_t k = 0; k < count; ++k) ends[k] = texts.Ends[k] - start;
    FBlockTexts[side] = {buffer.data(), 0, ends};
  }
}

void TDvSmartAlign::SetClosenessTarget(std::int32_t TgtOffset)
{
  if (!FUseCloseness) return;
  FTargetCounts.fill(0);
  for (const char ch : FBlockTexts[TgtSide].Text(static_cast<std::size_t>(TgtOffset)))
    ++FTargetCounts[static_cast<unsigned char>(ch)];
  FTargetOffset = TgtOffset;
}

std::int64_t TDvSmartAlign::Closeness(std::int32_t Src, std::int32_t Tgt, std::int32_t SrcOffset)
{
  const TSide& source = FSides[SrcSide];
  const TSide& target = FSides[TgtSide];
  if (SameLines(Src, Tgt)) {
    const std::size_t s = Slot(SrcSide, Src), t = Slot(TgtSide, Tgt);
    if (source.Length[s] == 0 || target.Length[t] == 0) return -10;
    return 2 * (std::int64_t{source.Weight[s]} + target.Weight[t]) - (source.Length[s] != target.Length[t] ? 1 : 0);
  }
  if (!FUseCloseness) return FNeverAlignDiffs ? -5000 : -18;
  const std::string_view srcText = FBlockTexts[SrcSide].Text(static_cast<std::size_t>(SrcOffset));
  const std::string_view tgtText = FBlockTexts[TgtSide].Text(static_cast<std::size_t>(FTargetOffset));
  const auto srcLength = static_cast<std::int64_t>(srcText.size());
  const auto tgtLength = static_cast<std::int64_t>(tgtText.size());
  if (srcLength == 0 || tgtLength == 0)
    return FClosenessSameOnly ? -18 : std::clamp<std::int64_t>(-(srcLength + tgtLength) * 4 - 1, -40, -11);
  // The bytes both texts hold, counted as multisets.
  ++FStamp;
  std::int64_t shared = 0;
  for (const char ch : srcText) {
    const auto byte = static_cast<unsigned char>(ch);
    if (FUsedStamp[byte] != FStamp) {
      FUsedStamp[byte] = FStamp;
      FUsed[byte] = 0;
    }
    if (FUsed[byte] < FTargetCounts[byte]) {
      ++FUsed[byte];
      ++shared;
    }
  }
  if (FClosenessSameOnly) return shared;
  const std::int64_t c = 3 * shared - srcLength - tgtLength;
  if (c > 0) return c * 25 / std::min(srcLength, tgtLength);
  return std::max<std::int64_t>(4 * c - 1, -40);
}

void TDvSmartAlign::StartMarks(std::int32_t Width)
{
  FMarkWidth = static_cast<std::size_t>(std::max(Width, 0));
  ++FMarkGeneration;
}

std::vector<std::uint8_t>& TDvSmartAlign::MarkRow(std::int32_t Row)
{
  const auto row = static_cast<std::size_t>(Row);
  if (row >= FMarkRows.size()) {
    FMarkRows.resize(row + 1);
    FMarkRowGeneration.resize(row + 1, 0);
  }
  if (FMarkRowGeneration[row] != FMarkGeneration) {
    FMarkRows[row].assign(FMarkWidth, 0);
    FMarkRowGeneration[row] = FMarkGeneration;
  }
  return FMarkRows[row];
}

bool TDvSmartAlign::Marked(std::int32_t Row, std::int32_t Column)
{
  return static_cast<std::size_t>(Column) < FMarkWidth && MarkRow(Row)[static_cast<std::size_t>(Column)] != 0;
}

void TDvSmartAlign::Mark(std::int32_t Row, std::int32_t Column)
{
  if (static_cast<std::size_t>(Column) < FMarkWidth) MarkRow(Row)[static_cast<std::size_t>(Column)] = 1;
}

std::unique_ptr<TDvLineAlign> DvSmartAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                           const std::array<std::int32_t, 2>& First,
                                           const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd)
{
  return std::make_unique<TDvSmartAlign>(Job, Lines, Settings, First, Last, OnAdd);
}
