#include "VtLineListEnds.h"

#include "VtFileAPI.h"
#include "VtLineList.h"
#include "VtLineParse.h"
#include "VtThreads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

std::size_t VtEqualBytes(const char* A, const char* B, std::size_t Length, bool FromEnd)
{
  // A block at a time: memcmp is fast, finding the byte that differs is not.
  constexpr std::size_t block = 4096;
  std::size_t done = 0;
  while (done < Length) {
    const std::size_t n = std::min(block, Length - done);
    const char* a = FromEnd ? A + Length - done - n : A + done;
    const char* b = FromEnd ? B + Length - done - n : B + done;
    if (std::memcmp(a, b, n) != 0) {
      std::size_t same = 0;
      if (FromEnd)
        while (a[n - 1 - same] == b[n - 1 - same]) ++same;
      else
        while (a[same] == b[same]) ++same;
      return done + same;
    }
    done += n;
  }
  return Length;
}

namespace {

constexpr std::int64_t RawBlock = 131072;

// How many of the bytes from Done on to Stop (FromEnd: counted back) are
// equal, read by Read(buffer A, buffer B, offset from the start (negative
// from the end), count) a block at a time into buffers that stay in the
// caches.
template <typename TRead>
std::int64_t RawSameRun(std::int64_t Done, std::int64_t Stop, bool FromEnd, const TRead& Read)
{
  constexpr std::int64_t block = RawBlock;
  const std::unique_ptr<char[]> a(new char[block]), b(new char[block]);
  while (Done < Stop) {
    const std::int64_t n = std::min(block, Stop - Done);
    const std::int64_t at = FromEnd ? -Done - n : Done;
    if (!Read(a.get(), b.get(), at, n)) return Done;
    const std::size_t equal = VtEqualBytes(a.get(), b.get(), static_cast<std::size_t>(n), FromEnd);
    Done += static_cast<std::int64_t>(equal);
    if (equal < static_cast<std::size_t>(n)) return Done;
  }
  return Done;
}

// The threads RawSameAt compares Limit bytes on.
std::size_t RawSameParts(std::int64_t Limit)
{
  const std::int64_t partBytes =
      std::max<std::int64_t>(VtRawSamePartBytes.load(), RawBlock);
  return static_cast<std::size_t>(std::min<std::int64_t>({VtHardwareThreads(), 8, Limit / partBytes}));
}

// Stretch Part of Parts of Limit bytes starts here.
std::int64_t RawBound(std::int64_t Limit, std::size_t Part, std::size_t Parts)
{
  return Limit * static_cast<std::int64_t>(Part) / static_cast<std::int64_t>(Parts);
}

// RawSame for long ends, in Parts stretches, each on a thread of its
// own reading the sources by pread from HandleA and HandleB: the first
// stretch that differs tells.
std::int64_t RawSameAt(int HandleA, std::int64_t A, int HandleB, std::int64_t B, std::int64_t Limit,
                                bool FromEnd, std::size_t Parts)
{
  std::vector<std::int64_t> reached(Parts);
  const auto bound = [&](std::size_t P) { return RawBound(Limit, P, Parts); };
  VtRunParts(Parts, [&](std::size_t Part) {
    reached[Part] = RawSameRun(
        bound(Part), bound(Part + 1), FromEnd, [&](char* BufA, char* BufB, std::int64_t At, std::int64_t N) {
          return A + At >= 0 && B + At >= 0 && VtPreadAll(HandleA, BufA, N, A + At) == N &&
                 VtPreadAll(HandleB, BufB, N, B + At) == N;
        });
  });
  for (std::size_t p = 0; p < Parts; ++p)
    if (reached[p] < bound(p + 1)) return reached[p];
  return Limit;
}

// What the stretches of RawSameBoth read, told to another use of
// the same bytes, on the stretches' threads: each block (source A's N bytes
// from At, source B's NB from At, one of them the longer by at most a
// block's read), and each stretch's end (Read: every block was).
struct TRawReads {
  std::function<void(std::size_t Part, std::int64_t At, const char* A, std::int64_t NA, const char* B,
                     std::int64_t NB)>
      Block;
  std::function<void(std::size_t Part, bool Read)> Done;
};

// The bytes equal at the start and at the end of two whole sources of
// SizeA and SizeB bytes (as TVtWholeSame's Head and Tail), in Parts
// stretches of the shorter one, each on a thread of its own reading the
// sources by pread: byte x of the shorter meets byte x of the longer from
// the start and byte x plus the difference of the sizes from the end, so
// each block of the longer is read once, a little longer, for both. Reads
// hears of the blocks read.
void RawSameBoth(int HandleA, std::int64_t SizeA, int HandleB, std::int64_t SizeB, std::size_t Parts,
                          std::int64_t& Head, std::int64_t& Tail, const TRawReads* Reads = nullptr)
{
  const bool shorterA = SizeA <= SizeB;
  const int shorter = shorterA ? HandleA : HandleB, longer = shorterA ? HandleB : HandleA;
  const std::int64_t limit = std::min(SizeA, SizeB), delta = std::max(SizeA, SizeB) - limit;
  // A part's first byte differing from the start and last from the end.
  struct TDiffers {
    std::int64_t First = -1, Last = -1;
  };
  std::vector<TDiffers> differs(Parts);
  const auto bound = [&](std::size_t P) { return RawBound(limit, P, Parts); };
  VtRunParts(Parts, [&](std::size_t Part) {
    constexpr std::int64_t block = RawBlock;
    // The longer source's bytes for both in one read when they overlap.
    const bool joined = delta <= block;
    const std::unique_ptr<char[]> s(new char[block]), l(new char[2 * block]);
    char* const fromEnd = l.get() + (joined ? delta : block);
    TDiffers& d = differs[Part];
    const std::int64_t end = bound(Part + 1);
    for (std::int64_t x = bound(Part); x < end;) {
      const std::int64_t n = std::min(block, end - x);
      const bool read = VtPreadAll(shorter, s.get(), n, x) == n &&
                        (joined ? VtPreadAll(longer, l.get(), n + delta, x) == n + delta
                                : VtPreadAll(longer, l.get(), n, x) == n &&
                                      VtPreadAll(longer, fromEnd, n, x + delta) == n);
      if (!read) {
        // What could not be read counts as differing.
        if (d.First < 0) d.First = x;
        d.Last = end - 1;
        if (Reads) Reads->Done(Part, false);
        return;
      }
      if (Reads) {
        const std::int64_t longerRead = joined ? n + delta : n;
        if (shorterA) Reads->Block(Part, x, s.get(), n, l.get(), longerRead);
        else Reads->Block(Part, x, l.get(), longerRead, s.get(), n);
      }
      const auto length = static_cast<std::size_t>(n);
      if (d.First < 0) {
        const std::size_t same = VtEqualBytes(s.get(), l.get(), length, false);
        if (same < length) d.First = x + static_cast<std::int64_t>(same);
      }
      const std::size_t same = VtEqualBytes(s.get(), fromEnd, length, true);
      if (same < length) d.Last = x + n - 1 - static_cast<std::int64_t>(same);
      x += n;
    }
    if (Reads) Reads->Done(Part, true);
  });
  Head = Tail = limit;
  for (const TDiffers& d : differs)
    if (d.First >= 0) {
      Head = d.First;
      break;
    }
  for (auto d = differs.rbegin(); d != differs.rend(); ++d)
    if (d->Last >= 0) {
      Tail = limit - 1 - d->Last;
      break;
    }
}

// How many bytes are equal in two sources from offsets A and B on (FromEnd:
// in the bytes before them, going back), at most Limit; long ends on threads
// reading the sources' handles (the caller holds both fill locks).
std::int64_t RawSame(TVtLineList& ListA, std::int64_t A, TVtLineList& ListB, std::int64_t B, std::int64_t Limit,
                     bool FromEnd)
{
  const std::size_t parts = RawSameParts(Limit);
  const int handleA = parts > 1 ? ListA.GetRawHandle() : -1, handleB = parts > 1 ? ListB.GetRawHandle() : -1;
  if (handleA >= 0 && handleB >= 0) return RawSameAt(handleA, A, handleB, B, Limit, FromEnd, parts);
  return RawSameRun(0, Limit, FromEnd, [&](char* BufA, char* BufB, std::int64_t At, std::int64_t N) {
    return ListA.ReadRaw(A + At, BufA, N) == N && ListB.ReadRaw(B + At, BufB, N) == N;
  });
}

// The largest K in 0..Max for which Fits(K) holds, Fits(0) holding, found by
// halving: Fits need not hold for every smaller K, the answer always fits.
std::int32_t RawLargest(std::int32_t Max, const std::function<bool(std::int32_t)>& Fits)
{
  std::int32_t low = 0, high = Max;
  while (low < high) {
    const std::int32_t mid = low + (high - low + 1) / 2;
    if (Fits(mid)) low = mid;
    else high = mid - 1;
  }
  return low;
}

}  // namespace

std::int32_t VtRawEqualLines(TVtLineList& A, std::int32_t FirstA, std::int32_t LastA, TVtLineList& B,
                             std::int32_t FirstB, std::int32_t LastB, std::int32_t Max, bool FromEnd,
                             const TVtWholeSame& Whole)
{
  if (Max <= 0) return 0;
  const std::int64_t startA = A.GetOrigLineOffset(FirstA), startB = B.GetOrigLineOffset(FirstB);
  const std::int64_t endA = A.GetOrigLineOffset(LastA + 1), endB = B.GetOrigLineOffset(LastB + 1);
  if (startA < 0 || startB < 0 || endA < startA || endB < startB) return 0;
  // The lines whose endings pair up, run by run of one ending.
  std::int32_t endings = 0;
  while (endings < Max) {
    const std::int32_t a = FromEnd ? LastA - endings : FirstA + endings;
    const std::int32_t b = FromEnd ? LastB - endings : FirstB + endings;
    if (A.GetOrigEnding(a) != B.GetOrigEnding(b)) break;
    const std::int32_t left = Max - endings;
    const std::int32_t run = std::min(A.GetOrigEndingRun(a, left, FromEnd), B.GetOrigEndingRun(b, left, FromEnd));
    if (run <= 0) break;
    endings += run;
  }
  if (endings == 0) return 0;
  const std::int64_t limit = std::min(endA - startA, endB - startB);
  std::int64_t same = Whole.Known(startA, endA, startB, endB, limit, FromEnd);
  if (same < 0)
    same = FromEnd ? RawSame(A, endA, B, endB, limit, true)
                   : RawSame(A, startA, B, startB, limit, false);
  return RawLargest(endings, [&](std::int32_t K) {
    const std::int64_t a = A.GetOrigLineOffset(FromEnd ? LastA + 1 - K : FirstA + K);
    const std::int64_t b = B.GetOrigLineOffset(FromEnd ? LastB + 1 - K : FirstB + K);
    if (a < 0 || b < 0) return false;
    const std::int64_t distance = FromEnd ? endA - a : a - startA;
    return distance == (FromEnd ? endB - b : b - startB) && distance <= same;
  });
}

// A source's lines counted in stretches (TVtLineList::BeginCount) from the
// blocks that the stretches of RawSameBoth read: each stretch
// scans the lines from the first line start in its bytes on to the next

namespace {

// stretch's first, reading on past its bytes for the last of them.
class TFedCount {
public:
  std::vector<TVtPlainLineScan> Scans;
  // The first stretch that stopped short (TVtLineCountParts::StoppedAt).
  std::atomic<std::int64_t> Cut;

  // Limit: the bytes the stretches of Parts read (the shorter source's size).
  TFedCount(const TVtLineCountParts& ACount, std::int64_t Limit, std::size_t Parts)
      : Scans(Parts), Cut(static_cast<std::int64_t>(Parts)), FCount(ACount), FFeeds(Parts), FFed(Parts)
  {
    FBounds.push_back(FCount.From);
    for (std::size_t p = 1; p < Parts; ++p) {
      const std::int64_t at = std::max(RawBound(Limit, p, Parts), FCount.From);
      FBounds.push_back(VtPlainLineStart(FCount.Handle, at, FCount.Size));
    }
    FBounds.push_back(FCount.Size);
    for (std::size_t p = 0; p < Parts; ++p) {
      FFed[p] = FBounds[p];
      // What VtScanPlainLines scans at most at once, and what it can read.
      if (FBounds[p] < 0 || FBounds[p + 1] - FBounds[p] > TVtPlainLineScan::MaxBytes) FReady = false;
    }
  }

  bool Ready() const { return FReady; }

  // Stretch Part's N bytes of the source from At on.
  void Block(std::size_t Part, std::int64_t At, const char* Bytes, std::int64_t N)
  {
    const std::int64_t from = std::max(At, FFed[Part]), to = std::min(At + N, FBounds[Part + 1]);
    if (from < to && Scanning(Part)) {
      if (!FFeeds[Part]->Feed(Bytes + (from - At), static_cast<std::size_t>(to - from))) FCount.StoppedAt(Cut, Part);
      FFed[Part] = to;
    }
  }

  // Stretch Part's blocks are read (Read: every one): its lines past them
  // are read on, and the scan ends.
  void Done(std::size_t Part, bool Read)
  {
    if (!Read) {
      FCount.StoppedAt(Cut, Part);
      return;
    }
    std::unique_ptr<char[]> buffer;
    for (std::int64_t& at = FFed[Part]; at < FBounds[Part + 1] && Scanning(Part);) {
      if (!buffer) buffer.reset(new char[RawBlock]);
      const std::int64_t n = std::min(RawBlock, FBounds[Part + 1] - at);
      if (VtPreadAll(FCount.Handle, buffer.get(), n, at) != n ||
          !FFeeds[Part]->Feed(buffer.get(), static_cast<std::size_t>(n))) {
        FCount.StoppedAt(Cut, Part);
        return;
      }
      at += n;
    }
    if (Scanning(Part) && !FFeeds[Part]->Finish()) FCount.StoppedAt(Cut, Part);
  }

private:
  const TVtLineCountParts& FCount;
  std::vector<std::int64_t> FBounds;  // the stretches' first line starts, and the source's size
  std::vector<std::unique_ptr<TVtPlainLineFeed>> FFeeds;
  std::vector<std::int64_t> FFed;  // a stretch's bytes fed up to here
  bool FReady = true;

  // Whether stretch Part is still scanned: not once it or one before it
  // stopped short; its feed is made on its first bytes.
  bool Scanning(std::size_t Part)
  {
    const auto part = static_cast<std::int64_t>(Part);
    if (Cut.load(std::memory_order_relaxed) < part) return false;
    if (!FFeeds[Part]) {
      TVtPlainScanOptions own = FCount.Options;
      own.Stopped = [this, part] { return Cut.load(std::memory_order_relaxed) < part; };
      FFeeds[Part] = std::make_unique<TVtPlainLineFeed>(own, Scans[Part], FBounds[Part]);
    }
    return FFeeds[Part]->Plain();
  }
};

// Two lists' locks, taken in one fixed order (by address) so that two
// threads that lock the same two never wait for each other; one list's once.
class TBothLocked {
public:
  TBothLocked(std::recursive_mutex& A, std::recursive_mutex& B)
      : FFirst(std::less<>()(&A, &B) ? A : B), FSecond(&A == &B ? nullptr : std::less<>()(&A, &B) ? &B : &A)
  {
    FFirst.lock();
    if (FSecond) FSecond->lock();
  }
  ~TBothLocked()
  {
    if (FSecond) FSecond->unlock();
    FFirst.unlock();
  }
  TBothLocked(const TBothLocked&) = delete;
  TBothLocked& operator=(const TBothLocked&) = delete;

private:
  std::recursive_mutex& FFirst;
  std::recursive_mutex* const FSecond;
};

// Two sources counted in stretches and their whole ends compared (into
// Whole, which holds their sizes) in one read of each byte, under both fill
// locks: the blocks RawSameBoth reads are scanned for the lines as
// well. False, with nothing done, unless both would count in stretches and
// their sizes differ by at most a block read (a stretch reads its bytes of
// both sources at once).
bool CountBoth(const TVtLockedLines& A, int HandleA, const TVtLockedLines& B, int HandleB, std::size_t Parts,
               std::int32_t Every, const std::function<void(std::int32_t)>& Counted, TVtWholeSame& Whole)
{
  if (std::abs(Whole.SizeA - Whole.SizeB) > RawBlock) return false;
  const TBothLocked fill(A.Lock, B.Lock);
  TVtLineCountParts countA, countB;
  if (!A.Lines.BeginCount(countA, Every, Counted) || !B.Lines.BeginCount(countB, Every, Counted) ||
      countA.Size != Whole.SizeA || countB.Size != Whole.SizeB)
    return false;
  const std::int64_t limit = std::min(Whole.SizeA, Whole.SizeB);
  TFedCount fedA(countA, limit, Parts), fedB(countB, limit, Parts);
  if (!fedA.Ready() || !fedB.Ready()) return false;
  const TRawReads reads{
      [&](std::size_t Part, std::int64_t At, const char* BytesA, std::int64_t NA, const char* BytesB,
          std::int64_t NB) {
        fedA.Block(Part, At, BytesA, NA);
        fedB.Block(Part, At, BytesB, NB);
      },
      [&](std::size_t Part, bool Read) {
        fedA.Done(Part, Read);
        fedB.Done(Part, Read);
      }};
  RawSameBoth(HandleA, Whole.SizeA, HandleB, Whole.SizeB, Parts, Whole.Head, Whole.Tail, &reads);
  A.Lines.EndCount(countA, fedA.Scans, fedA.Cut.load());
  B.Lines.EndCount(countB, fedB.Scans, fedB.Cut.load());
  return true;
}

}  // namespace

void VtCountAtOnce(const TVtLockedLines& A, const TVtLockedLines& B, const std::function<void(std::int32_t)>& Counted,
                   bool RawEnds, TVtWholeSame& Whole)
{
  if (&A.Lines == &B.Lines) return;
  const auto uncounted = [](const TVtLockedLines& List) {
    std::lock_guard fill(List.Lock);
    return !List.Lines.GetLoaded() && List.Lines.GetStreamSize() > TVtLineList::CountOnlyBytes;
  };
  if (!uncounted(A) || !uncounted(B)) return;
  // Each side's count: Counted keeps the larger itself.
  constexpr std::int32_t every = 1 << 16;
  const auto count = [&](const TVtLockedLines& List) {
    std::lock_guard fill(List.Lock);
    (void)List.Lines.CountAll(every, Counted);
  };
  const auto handle = [RawEnds](const TVtLockedLines& List, std::int64_t& Size) {
    std::lock_guard fill(List.Lock);
    const int raw = RawEnds ? List.Lines.GetRawHandle() : -1;
    const int copy = raw >= 0 ? ::fcntl(raw, F_DUPFD_CLOEXEC, 0) : -1;
    struct stat st;
    Size = copy >= 0 && VtGetFStat(copy, st) && S_ISREG(st.st_mode) ? st.st_size : -1;
    return copy;
  };
  std::int64_t sizeA = -1, sizeB = -1;
  const TVtFdGuard handleA(handle(A, sizeA)), handleB(handle(B, sizeB));
  const std::int64_t limit = std::min(sizeA, sizeB);
  const std::size_t parts = RawSameParts(limit);
  if (sizeA < 0 || sizeB < 0 || parts < 2) {
    VtRunBoth([&] { count(A); }, [&] { count(B); });
    return;
  }
  TVtWholeSame whole{sizeA, sizeB};
  // Counted and compared in one read where they can be; each side's last
  // lines are counted on after that.
  if (CountBoth(A, handleA.Fd(), B, handleB.Fd(), parts, every, Counted, whole))
    VtRunBoth([&] { count(A); }, [&] { count(B); });
  else
    VtRunBoth([&] { VtRunBoth([&] { count(A); }, [&] { count(B); }); },
              [&] { RawSameBoth(handleA.Fd(), sizeA, handleB.Fd(), sizeB, parts, whole.Head, whole.Tail); });
  // Taken only when both files still have the size and modification time
  // they were loaded with (what a copy of a source is checked by too).
  const auto unchanged = [](const TVtLockedLines& List, int Handle) {
    std::lock_guard fill(List.Lock);
    std::int64_t size = 0;
    std::timespec time{};
    return List.Lines.GetSourceStamp(size, time) && VtFStatHasStamp(Handle, size, time);
  };
  if (unchanged(A, handleA.Fd()) && unchanged(B, handleB.Fd())) Whole = whole;
}
