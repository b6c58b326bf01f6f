// The common base of the line aligners TDvAlignLines::Run picks from (the
// quick aligner in DvAlignQuick.cpp, the smart one in DvAlignSmart.cpp, the
// patience one in DvAlignPatience.cpp): the line ranges, the adapter, and the
// runs checked against each other, counted in the job's progress and joined
// before they reach the event. Internal to the aligners.
#pragma once

#include "DvAlignLines.h"
#include "DvJobs.h"
#include "VtException.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

// Lock and Unlock of the adapter around a read, also when it raises.
class TDvAlignLinesLock {
public:
  explicit TDvAlignLinesLock(TDvAlignLines& Lines) : FLines(Lines) { FLines.Lock(); }
  ~TDvAlignLinesLock() { FLines.Unlock(); }
  TDvAlignLinesLock(const TDvAlignLinesLock&) = delete;
  TDvAlignLinesLock& operator=(const TDvAlignLinesLock&) = delete;

private:
  TDvAlignLines& FLines;
};

class TDvLineAlign {
public:
  TDvLineAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
               const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               const TDvAlignAddEvent& OnAdd)
      : FJob(Job), FLines(Lines), FSettings(Settings), FFirst(First), FLast(Last), FOnAdd(OnAdd), FNext(First)
  {
  }
  virtual ~TDvLineAlign() = default;
  TDvLineAlign(const TDvLineAlign&) = delete;
  TDvLineAlign& operator=(const TDvLineAlign&) = delete;

  virtual void Run() = 0;

  // The sides by index, in the order of the arrays below.
  static constexpr int SrcSide = 0, TgtSide = 1;
  static constexpr TDvAlignSide AlignSideOf(int Side)
  {
    return Side == SrcSide ? TDvAlignSide::src : TDvAlignSide::tgt;
  }
  // An open end: up to the last line that exists.
  static constexpr std::int32_t OpenEnd = std::numeric_limits<std::int32_t>::max() - 2;

  // Checks for cancellation, counts the run's lines in the job's progress
  // and passes it on; a run that continues the previous one in the same shape
  // is joined to it.
  void Add(std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    CheckForCancel(FJob);
    if (Amt < 1) return;
    if ((Src >= 0 && Src != FNext[SrcSide]) || (Tgt >= 0 && Tgt != FNext[TgtSide]) || (Src < 0 && Tgt < 0))
      throw EVtAssertionFailed("A line aligner reported a run out of order");
    if (Src >= 0) FNext[SrcSide] = Src + Amt;
    if (Tgt >= 0) FNext[TgtSide] = Tgt + Amt;
    if (FJob) FJob->SetProgressPosition(FJob->ProgressPosition() + std::int64_t{Amt} * ((Src >= 0) + (Tgt >= 0)));
    if (FPendingAmt > 0 && (Src < 0) == (FPendingSrc < 0) && (Tgt < 0) == (FPendingTgt < 0) &&
        std::int64_t{FPendingAmt} + Amt <= std::numeric_limits<std::int32_t>::max()) {
      FPendingAmt += Amt;
      return;
    }
    Flush();
    FPendingSrc = Src;
    FPendingTgt = Tgt;
    FPendingAmt = Amt;
  }

  void Flush()
  {
    if (FPendingAmt < 1) return;
    const std::int32_t amt = FPendingAmt;
    FPendingAmt = 0;
    if (FOnAdd) FOnAdd(this, FJob, FPendingSrc, FPendingTgt, amt);
  }

protected:
  TJob* const FJob;
  TDvAlignLines& FLines;
  const TDvAlignSettings FSettings;
  const std::array<std::int32_t, 2> FFirst;
  const std::array<std::int32_t, 2> FLast;  // -1: open

private:
  const TDvAlignAddEvent FOnAdd;
  std::array<std::int32_t, 2> FNext;
  std::int32_t FPendingSrc = -1, FPendingTgt = -1, FPendingAmt = 0;
};

// The aligners, with the run's settings, for lines First to Last of each side (a last index -1: up to
// the last line that exists).
std::unique_ptr<TDvLineAlign> DvQuickAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                           const std::array<std::int32_t, 2>& First,
                                           const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd);
std::unique_ptr<TDvLineAlign> DvSmartAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                           const std::array<std::int32_t, 2>& First,
                                           const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd);
std::unique_ptr<TDvLineAlign> DvPatienceAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                              const std::array<std::int32_t, 2>& First,
                                              const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd);
