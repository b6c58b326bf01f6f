// The smart aligner (TDvSmartAlign): the common prefix first, then heavy runs
// of identical lines searched in windows of the skew tolerance, and a scored
// alignment of the gaps that pairs similar lines (the closeness of their
// bytes); a region whose search finds no heavy run within ScanCellLimit cells
// (a rewrite) takes the quick aligner's script up to the next heavy run. Lines
// are prepared by the adapter a stretch at a time as the windows reach them
// (TDvAlignLines::PrepareLines), so an open range is read little past what
// the alignment needs. Where the adapter tells the equal ends unread
// (TDvAlignLines::PairedEnds), the equal start is reported as the common
// prefix's first run without a line read, and a run of equal lines that
// reaches the equal end's diagonal is followed to both last lines unread:
// those are the runs the line-by-line walk gives. Target lines are numbered
// along the source lines they follow where those are read (an edited text
// keeps most lines in order), the others by look-up. Declared here for the
// patience aligner, which replaces the windows (SolveProblem2), uses the
// scored alignment, and is told no equal ends.
#pragma once

#include "DvAlign.h"
#include "DvDiff.h"
#include "DvLineAlign.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A run of the quick aligner's script: where it starts on both sides (also
// on a side it has no lines of), its length, which sides it has lines of and
// whether they are equal lines.
struct TScriptRun {
  std::int32_t Src, Tgt, Amt;
  bool HasSrc, HasTgt, Equal;
};

// Collects the engine's runs over the line classes from (Src, Tgt) on.
class TScriptIntAlign : public TDvIntAlign {
public:
  TScriptIntAlign(std::vector<TScriptRun>& Runs, std::int32_t Src, std::int32_t Tgt)
      : FRuns(Runs), FSrc(Src), FTgt(Tgt)
  {
  }

protected:
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    const bool hasSrc = Values[0] >= 0, hasTgt = Values[1] >= 0;
    FRuns.push_back({FSrc, FTgt, Amt, hasSrc, hasTgt, !Changed});
    if (hasSrc) FSrc += Amt;
    if (hasTgt) FTgt += Amt;
  }

private:
  std::vector<TScriptRun>& FRuns;
  std::int32_t FSrc, FTgt;
};

// The smart aligner; the patience aligner builds on it.
class TDvSmartAlign : public TDvLineAlign {
public:
  using TDvLineAlign::TDvLineAlign;

  void Run() override;

protected:
  struct TSide {
    // Per line prepared, from the side's first line on (also past LastRead).
    std::vector<std::int32_t> Class;
    std::vector<std::int32_t> Weight;
    std::vector<std::int32_t> Length;  // of the whole line, at most MaxInt
    std::vector<bool> Important;
    bool AllPrepared = false;  // the adapter had no more lines
    std::int32_t LastRead = -1;
    std::int32_t End = OpenEnd;  // the last line, once known
  };
  struct TRun {
    std::int32_t Count;
    std::int64_t Score;
    std::int32_t Src;
    std::int32_t Tgt;
  };

  std::size_t Slot(int Side, std::int32_t Line) const { return static_cast<std::size_t>(Line - FRead[Side]); }
  std::int32_t ClassOf(int Side, std::int32_t Line) const { return FSides[Side].Class[Slot(Side, Line)]; }
  bool SameLines(std::int32_t Src, std::int32_t Tgt) const { return ClassOf(SrcSide, Src) == ClassOf(TgtSide, Tgt); }

  // True when Line exists within Limit, reading the lines up to it; else
  // Limit comes down to the side's end, when known.
  bool CheckLine(int Side, std::int64_t Line, std::int32_t& Limit);

  // Whether the lines from (Src, Tgt) on pair as equal lines up to the last
  // line of both sides (the adapter's equal end holds them, on one diagonal),
  // and both last lines are within SrcLimit and TgtLimit: a run of equal
  // lines that reaches them goes on to both ends unread (EndAtTail).
  bool OnTail(std::int32_t Src, std::int32_t Tgt, std::int32_t SrcLimit, std::int32_t TgtLimit) const;
  // Reports the lines from (Src, Tgt) to both last lines as one run and
  // makes both ends known; answers how many lines a side it reported.
  std::int32_t EndAtTail(std::int32_t Src, std::int32_t Tgt);

  // Reads the line after the last one read; false when it does not exist.
  bool ReadLine(int Side);

  // Has the adapter prepare the side's lines from Line on (Line up to the
  // side's end); false when there are none.
  bool PrepareStretch(int Side, std::int32_t Line);

  // The numbers of a stretch's Count texts appended to Classes: each text
  // looked up in FClasses (NumberAll), or, for the target side, first
  // compared with the texts of the source lines after the last one it
  // matched (NumberAlong: an edited text mostly keeps the source's lines
  // in order), which give the same numbers.
  void NumberAll(const TDvAlignLineData& Data, std::size_t Count, std::vector<std::int32_t>& Classes);
  void NumberAlong(const TDvAlignLineData& Data, std::size_t Count);

  // The common prefix, with regions of unimportant lines solved on the way.
  void SolveProblem1(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast, std::int32_t TgtLast);

  // Up to MaxCount lines of one side from Line that exist within Limit.
  std::int32_t CountLines(int Side, std::int32_t Line, std::int32_t MaxCount, std::int32_t& Limit);

  // The windows.
  virtual void SolveProblem2(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast,
                             std::int32_t TgtLast);

  // The quick aligner's result for the region from (Src, Tgt) on, whose
  // window search went past ScanCellLimit. The quick aligner's script over
  // every line up to SrcLast and TgtLast, made at the first such region and
  // kept, says where the region's changes end: at the next stretch of equal
  // lines heavy enough for a window to take at once, or at the last lines. A
  // region that starts on the script's path takes the script's runs up to
  // there; any other is aligned by the quick aligner up to there.
  // Src and Tgt answer where the region ended.
  void QuickRegion(std::int32_t& Src, std::int32_t& Tgt, std::int32_t& SrcLast, std::int32_t& TgtLast);

  // The quick aligner's script of the lines from (Src, Tgt) to (SrcLast,
  // TgtLast), all read.
  void MakeScript(std::vector<TScriptRun>& Script, std::int32_t Src, std::int32_t Tgt, std::int32_t SrcLast,
                  std::int32_t TgtLast);

  void ReportScript(std::vector<TScriptRun>::const_iterator First, std::vector<TScriptRun>::const_iterator Last);

  // Looks for heavy runs of equal lines in the window from (SrcFirst,
  // TgtFirst) and aligns the window; SrcLast and TgtLast answer how far it
  // got. False, with nothing reported, when the search passed ScanCellLimit.
  bool ScanForGoodEnough(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                         bool OpenEnded);

  std::int64_t ScoreOf(const TRun& Run) const;

  // Chooses among the candidate runs of the window and aligns the gaps.
  void SolveProblem3(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                     bool OpenEnded);

  // The scored alignment of a block by dynamic programming. With StopAtEdge
  // it ends as soon as either side is used up, and SrcLast and TgtLast come
  // back by the lines it left.
  void SolveProblem4(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                     bool StopAtEdge);

  // The closeness texts of a block, prepared by the adapter and kept.
  void PrepareCloseness(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcCount, std::int32_t TgtCount);

  // The byte counts of the target line the closeness is measured against.
  void SetClosenessTarget(std::int32_t TgtOffset);

  // The score of pairing a source line with the current target line.
  std::int64_t Closeness(std::int32_t Src, std::int32_t Tgt, std::int32_t SrcOffset);

  // The marks of candidate starts already tested, a row per source line of
  // the window, made when the row is first reached.
  void StartMarks(std::int32_t Width);
  std::vector<std::uint8_t>& MarkRow(std::int32_t Row);
  bool Marked(std::int32_t Row, std::int32_t Column);
  void Mark(std::int32_t Row, std::int32_t Column);

  std::array<TSide, 2> FSides;
  // Per side the first line the arrays of FSides hold (past the equal start
  // reported unread).
  std::array<std::int32_t, 2> FRead{};
  // The adapter's equal end: per side its first line and the side's last
  // line; none when FTail is false.
  bool FTail = false;
  std::array<std::int32_t, 2> FTailFirst{}, FLastLine{};
  TDvTextClasses FClasses{true};
  std::int32_t FEmptyClass = -1;  // the class of a line without text, once read
  std::int32_t FSkewTolerance = 2000;
  bool FUseCloseness = false;
  bool FClosenessSameOnly = false;
  bool FNeverAlignDiffs = false;

private:
  std::vector<TRun> FRuns;
  // The quick aligner's script of the last region given up, to those last lines.
  std::vector<TScriptRun> FScript;
  std::array<std::int32_t, 2> FScriptLast{-1, -1};
  std::vector<std::size_t> FHeavyStarts;  // the first runs of its heavy stretches of equal lines
  std::vector<std::vector<std::uint8_t>> FMarkRows;
  std::vector<std::uint32_t> FMarkRowGeneration;
  std::uint32_t FMarkGeneration = 0;
  std::size_t FMarkWidth = 0;
  std::vector<std::uint8_t> FDirections;
  TDvAlignLineData FStretch;
  std::vector<std::uint64_t> FHashes;  // of the stretch's texts
  std::size_t FAlong = 0;  // NumberAlong's next guess, a slot of the source's lines
  // The block's closeness texts, over storage of their own.
  std::array<TDvAlignTexts, 2> FBlockTexts;
  std::array<std::string, 2> FBlockBuffers;
  std::array<std::vector<std::size_t>, 2> FBlockEnds;
  std::array<std::int32_t, 256> FTargetCounts{};
  std::array<std::int32_t, 256> FUsed{};
  std::array<std::uint32_t, 256> FUsedStamp{};
  std::uint32_t FStamp = 0;
  std::int32_t FTargetOffset = 0;
};
