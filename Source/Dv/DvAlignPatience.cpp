#include "DvAlignSmart.h"
#include "DvAlignLines.h"
#include "DvJobs.h"
#include "DvLineAlign.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The patience aligner: the lines unique on both sides first, the longest
// chain of them that rises on both, then the gaps between them the same way,
// recursively; a gap without unique lines gets the smart aligner's scored
// alignment, or its windows when it is large.

namespace {

// The patience aligner's tuning, part of the alignments it gives.
//
// Lines of one side only at an open end are reported in pieces of this many,
// so that progress shows and a cancel is seen on the way.
constexpr std::int32_t PatienceAlonePiece = 2000;
// A gap without unique lines whose source lines repeat an earlier one more
// often than this, or whose larger side has more lines than the next, goes
// to the smart aligner's windows instead of one scored alignment: that
// alignment takes a byte and a step per cell (5001 lines a side: 25 MB).
constexpr std::int32_t PatienceRepeatLimit = 1000;
constexpr std::int32_t PatienceBlockLimit = 5001;

class TDvPatienceDiffAlign : public TDvSmartAlign {
public:
  using TDvSmartAlign::TDvSmartAlign;

protected:
  void SolveProblem2(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast,
                     std::int32_t TgtLast) override
  {
    const bool openEnded = SrcLast == FSides[SrcSide].End || TgtLast == FSides[TgtSide].End;
    const bool srcExists = CheckLine(SrcSide, SrcFirst, SrcLast);
    const bool tgtExists = CheckLine(TgtSide, TgtFirst, TgtLast);
    if (openEnded && (!srcExists || !tgtExists)) {
      const int side = srcExists ? SrcSide : TgtSide;
      std::int32_t line = side == SrcSide ? SrcFirst : TgtFirst;
      std::int32_t& limit = side == SrcSide ? SrcLast : TgtLast;
      for (;;) {
        const std::int32_t count = CountLines(side, line, PatienceAlonePiece, limit);
        if (count == 0) break;
        Add(side == SrcSide ? line : -1, side == SrcSide ? -1 : line, count);
        line += count;
      }
      return;
    }
    // Both sides to their ends, or to the given last lines.
    CheckLine(SrcSide, SrcLast, SrcLast);
    CheckLine(TgtSide, TgtLast, TgtLast);
    Align(SrcFirst, TgtFirst, SrcLast, TgtLast);
  }

private:
  enum TWorkKind : std::uint8_t { wkAlign, wkRun };
  struct TWork {
    TWorkKind Kind;
    std::int32_t Src, Tgt;
    std::int32_t SrcLast, TgtLast;  // wkAlign: the range; wkRun: Src/Tgt and the count in SrcLast
  };
  struct TMatch {
    std::int32_t Src, Tgt;
    std::int32_t Previous;  // the match below it in the chain, -1 for none
  };

  // Unique lines first, then the gaps between them, on an explicit stack.
  void Align(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast, std::int32_t TgtLast)
  {
    std::vector<TWork> stack{{wkAlign, SrcFirst, TgtFirst, SrcLast, TgtLast}};
    while (!stack.empty()) {
      const TWork work = stack.back();
      stack.pop_back();
      if (work.Kind == wkRun) Add(work.Src, work.Tgt, work.SrcLast);
      else AlignRange(work.Src, work.Tgt, work.SrcLast, work.TgtLast, stack);
    }
  }

  void AlignRange(std::int32_t A0, std::int32_t B0, std::int32_t A1, std::int32_t B1, std::vector<TWork>& Stack)
  {
    CheckForCancel(FJob);
    std::int32_t prefix = 0;
    while (A0 + prefix <= A1 && B0 + prefix <= B1 && SameLines(A0 + prefix, B0 + prefix)) ++prefix;
    Add(A0, B0, prefix);
    A0 += prefix;
    B0 += prefix;
    std::int32_t suffix = 0;
    while (A1 - suffix >= A0 && B1 - suffix >= B0 && SameLines(A1 - suffix, B1 - suffix)) ++suffix;
    A1 -= suffix;
    B1 -= suffix;
    const std::int32_t n = A1 - A0 + 1, m = B1 - B0 + 1;
    if (n < 1 || m < 1) {
      Add(A0, -1, n);
      Add(-1, B0, m);
      Add(A1 + 1, B1 + 1, suffix);
      return;
    }

    std::int32_t repeats = 0;
    const std::vector<std::int32_t> chain = UniqueChain(A0, B0, A1, B1, repeats);
    if (!chain.empty()) {
      // Pushed last first: the gaps and pairs come off the stack in order.
      Stack.push_back({wkRun, A1 + 1, B1 + 1, suffix, 0});
      std::int32_t nextSrc = A1 + 1, nextTgt = B1 + 1;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TMatch& match = FMatches[static_cast<std::size_t>(*it)];
        Stack.push_back({wkAlign, match.Src + 1, match.Tgt + 1, nextSrc - 1, nextTgt - 1});
        Stack.push_back({wkRun, match.Src, match.Tgt, 1, 0});
        nextSrc = match.Src;
        nextTgt = match.Tgt;
      }
      Stack.push_back({wkAlign, A0, B0, nextSrc - 1, nextTgt - 1});
      return;
    }

    if (FUseCloseness) {
      if (repeats > PatienceRepeatLimit || std::max(n, m) > PatienceBlockLimit) {
        TDvSmartAlign::SolveProblem2(A0, B0, A1, B1);
      } else {
        std::int32_t srcLast = A1, tgtLast = B1;
        SolveProblem4(A0, B0, srcLast, tgtLast, false);
      }
    } else {
      const std::int32_t paired = FNeverAlignDiffs ? 0 : std::min(n, m);
      Add(A0, B0, paired);
      Add(A0 + paired, -1, n - paired);
      Add(-1, B0 + paired, m - paired);
    }
    Add(A1 + 1, B1 + 1, suffix);
  }

  // The longest chain of lines unique on both sides that rises on both, as
  // indexes into FMatches; Repeats counts the source lines that repeat an
  // earlier one.
  std::vector<std::int32_t> UniqueChain(std::int32_t A0, std::int32_t B0, std::int32_t A1, std::int32_t B1,
                                        std::int32_t& Repeats)
  {
    const auto classCount = static_cast<std::size_t>(FClasses.Count());
    if (FSrcCount.size() < classCount) {
      FSrcCount.resize(classCount, 0);
      FTgtCount.resize(classCount, 0);
      FSrcWhere.resize(classCount, -1);
    }
    Repeats = 0;
    for (std::int32_t a = A0; a <= A1; ++a) {
      const auto cls = static_cast<std::size_t>(ClassOf(SrcSide, a));
      if (FSrcCount[cls]++ > 0) ++Repeats;
      FSrcWhere[cls] = a;
    }
    for (std::int32_t b = B0; b <= B1; ++b) ++FTgtCount[static_cast<std::size_t>(ClassOf(TgtSide, b))];

    FMatches.clear();
    FPileTops.clear();
    for (std::int32_t b = B0; b <= B1; ++b) {
      const std::int32_t cls = ClassOf(TgtSide, b);
      const auto at = static_cast<std::size_t>(cls);
      if (cls == FEmptyClass || FSrcCount[at] != 1 || FTgtCount[at] != 1) continue;
      const std::int32_t src = FSrcWhere[at];
      // The first pile whose top is not below the match; the tops rise.
      const auto pile = std::lower_bound(FPileTops.begin(), FPileTops.end(), src, [&](std::int32_t Top, std::int32_t S) {
        return FMatches[static_cast<std::size_t>(Top)].Src < S;
      });
      const auto index = static_cast<std::int32_t>(FMatches.size());
      FMatches.push_back({src, b, pile == FPileTops.begin() ? -1 : *(pile - 1)});
      if (pile == FPileTops.end()) FPileTops.push_back(index);
      else *pile = index;
    }

    for (std::int32_t a = A0; a <= A1; ++a) FSrcCount[static_cast<std::size_t>(ClassOf(SrcSide, a))] = 0;
    for (std::int32_t b = B0; b <= B1; ++b) FTgtCount[static_cast<std::size_t>(ClassOf(TgtSide, b))] = 0;

    std::vector<std::int32_t> chain;
    for (std::int32_t at = FPileTops.empty() ? -1 : FPileTops.back(); at >= 0;
         at = FMatches[static_cast<std::size_t>(at)].Previous)
      chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  std::vector<std::int32_t> FSrcCount, FTgtCount, FSrcWhere;
  std::vector<TMatch> FMatches;
  std::vector<std::int32_t> FPileTops;
};

}  // namespace

std::unique_ptr<TDvLineAlign> DvPatienceAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                              const std::array<std::int32_t, 2>& First,
                                              const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd)
{
  return std::make_unique<TDvPatienceDiffAlign>(Job, Lines, Settings, First, Last, OnAdd);
}
