// The equal ends of two line lists told by their sources' bytes, and two
// large sources counted at once; for a comparison of two texts that pairs
// their equal ends before it looks at the lines between.
//
// The equal ends of two unedited sources are first told by their bytes
// (VtRawEqualLines; both lists GetRawLines: UTF-8 without a decoding fault,
// no cut line, no ignored ending, no Ctrl-Z end, source or its copy still
// open): the bytes are compared from both ends (ReadRaw, never through the
// reader's position; past twice VtRawSamePartBytes in stretches on several
// threads that pread the sources' handles, GetRawHandle, the first stretch
// that differs telling), and K lines count as equal when the line after
// them (GetOrigLineOffset, from its chunk's position and the recorded
// endings) lies at the same distance on both sides within the equal bytes
// and their endings were read the same (runs of one ending at a time,
// GetOrigEndingRun). The caller compares the lines after them one by one, so
// the ends are exactly those of a line-by-line comparison.
//
// Two large sources not counted yet are counted at once, each on a thread of
// its own under its own lock (VtCountAtOnce); their whole ends are compared
// meanwhile on copies of their handles (TVtWholeSame, taken when both files
// kept their load stamps): both ends in one read of each byte, a stretch of
// the shorter source meeting the longer one at the same offset from the
// start and shifted by the difference of the sizes from the end. Where both
// sources count in stretches (TVtLineList::BeginCount) and their sizes
// differ by at most a block, the blocks compared are scanned for their lines
// as well, so every byte is read once: on few cores that beats counting and
// comparing side by side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class TVtLineList;

// The number of equal bytes at the start (or with FromEnd at the end) of two
// byte ranges of Length bytes each.
std::size_t VtEqualBytes(const char* A, const char* B, std::size_t Length, bool FromEnd);

// Equal ends longer than twice this many bytes are compared in stretches on
// several threads: below it a thread costs more than it saves (tests lower
// it; set while no comparison runs).
inline std::atomic<std::int64_t> VtRawSamePartBytes{std::int64_t{4} << 20};

// A line list with the lock it is read and filled under.
struct TVtLockedLines {
  TVtLineList& Lines;
  std::recursive_mutex& Lock;
};

// The bytes equal at the start and at the end of two whole sources (Head,
// Tail; at most the smaller size), compared while the sources are counted;
// -1 where they were not.
struct TVtWholeSame {
  std::int64_t SizeA = -1, SizeB = -1, Head = -1, Tail = -1;

  // The bytes equal from StartA and StartB on (FromEnd: before EndA and
  // EndB), at most Limit, as far as the whole sources' tell; -1 where they
  // do not.
  std::int64_t Known(std::int64_t StartA, std::int64_t EndA, std::int64_t StartB, std::int64_t EndB,
                     std::int64_t Limit, bool FromEnd) const
  {
    if (FromEnd) return Tail >= 0 && EndA == SizeA && EndB == SizeB ? std::min(Tail, Limit) : -1;
    // Equal from the start past the range's start, which both share.
    return Head >= 0 && StartA == StartB && Head >= StartA ? std::min(Head - StartA, Limit) : -1;
  }
};

// Counts two large sources that are not counted yet at once (CountAll,
// Counted hearing each side's count so far now and then); with RawEnds their
// whole ends are compared meanwhile, into Whole. Nothing happens for one list
// twice or a source that is counted or small.
void VtCountAtOnce(const TVtLockedLines& A, const TVtLockedLines& B, const std::function<void(std::int32_t)>& Counted,
                   bool RawEnds, TVtWholeSame& Whole);

// How many lines at the start (FromEnd: at the end) of lines FirstA to LastA
// of A and FirstB to LastB of B (at most Max) are equal, text and ending,
// told by their bytes in the sources (both GetRawLines): K lines are when
// the lines after (before) them lie at the same distance from the ranges'
// starts (ends) on both sides, no byte up to there differs, and their
// endings were read the same. The caller holds both lists' locks; Whole
// tells what VtCountAtOnce compared already.
std::int32_t VtRawEqualLines(TVtLineList& A, std::int32_t FirstA, std::int32_t LastA, TVtLineList& B,
                             std::int32_t FirstB, std::int32_t LastB, std::int32_t Max, bool FromEnd,
                             const TVtWholeSame& Whole);
