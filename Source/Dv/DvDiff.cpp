#include "DvDiff.h"

#include "VtThreads.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>

namespace {

// Equal leading elements of A and B, at most N; compares eight bytes a step.
template <typename T>
std::int64_t DiffPrefixLength(const T* A, const T* B, std::int64_t N)
{
  std::int64_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::int64_t per = sizeof(std::uint64_t) / sizeof(T);
    for (; i + per <= N; i += per) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, A + i, sizeof wa);
      std::memcpy(&wb, B + i, sizeof wb);
      if (wa != wb) return i + std::countr_zero(wa ^ wb) / (8 * static_cast<int>(sizeof(T)));
    }
  }
  while (i < N && A[i] == B[i]) ++i;
  return i;
}

// Equal trailing elements of the N elements before AEnd and BEnd.
template <typename T>
std::int64_t DiffSuffixLength(const T* AEnd, const T* BEnd, std::int64_t N)
{
  std::int64_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::int64_t per = sizeof(std::uint64_t) / sizeof(T);
    for (; i + per <= N; i += per) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, AEnd - i - per, sizeof wa);
      std::memcpy(&wb, BEnd - i - per, sizeof wb);
      if (wa != wb) return i + std::countl_zero(wa ^ wb) / (8 * static_cast<int>(sizeof(T)));
    }
  }
  while (i < N && AEnd[-i - 1] == BEnd[-i - 1]) ++i;
  return i;
}

// The runs of one gap: a modification of the elements both sides lose and
// gain, then the addition or deletion of the rest.
void DiffAppendRuns(std::vector<TChangeRec>& Changes, std::int64_t X, std::int64_t Y, std::int64_t LenA,
                    std::int64_t LenB)
{
  const std::int64_t both = std::min(LenA, LenB);
  auto add = [&](TChangeKind Kind, std::int64_t PosA, std::int64_t PosB, std::int64_t Length) {
    Changes.push_back({Kind, static_cast<std::int32_t>(PosA), static_cast<std::int32_t>(PosB),
                       static_cast<std::int32_t>(Length)});
  };
  if (both > 0) add(ckModify, X, Y, both);
  if (LenB > both) add(ckAdd, X + both, Y + both, LenB - both);
  else if (LenA > both) add(ckDelete, X + both, 0, LenA - both);
}

// One edit step more: the diagonals Lo to Hi of a search over a box of M
// elements of A by N of B move out by one, or in by one at a side of the box,
// and the slots beyond them read as unreached.
void DiffWidenDiagonals(std::int32_t* V, std::int64_t& Lo, std::int64_t& Hi, std::int64_t N, std::int64_t M)
{
  if (Lo > -N) V[--Lo - 1] = -1;
  else ++Lo;
  if (Hi < M) V[++Hi + 1] = -1;
  else --Hi;
}

// The point among diagonals Lo to Hi (every second one) with the most steps
// from the search's start, and that number.
std::int64_t DiffFurthest(const std::int32_t* V, std::int64_t Lo, std::int64_t Hi, std::int64_t& X, std::int64_t& Y)
{
  std::int64_t best = -1;
  for (std::int64_t k = Hi; k >= Lo; k -= 2)
    if (2 * V[k] - k > best) {
      best = 2 * V[k] - k;
      X = V[k];
      Y = V[k] - k;
    }
  return best;
}

// From this many elements on both sides together the sides are set aside on
// two threads.
constexpr std::int64_t DiffSideBySideLength = 1 << 18;

// The elements of two integer sequences that have an equal on the other side,
// with their positions: no common subsequence holds any other element.
struct TDiffShared {
  TDvLargeVector<std::int32_t> A, B;
  TDvLargeVector<std::int32_t> PosA, PosB;
};

// Fills Shared from A and B, given whether a value is held by A (InA) and by
// B (InB); false when every element has an equal on the other side.
template <typename TInA, typename TInB>
bool DiffCollectShared(const std::int32_t* A, std::int64_t N, const std::int32_t* B, std::int64_t M, TInA InA,
                       TInB InB, TDiffShared& Shared)
{
  // Long sequences are gone through side by side, B's on a thread of its
  // own: the passes are memory-bound, and the kept elements fill megabytes
  // written for the first time.
  const auto sideBySide = [&](auto OnA, auto OnB) {
    if (N + M >= DiffSideBySideLength) {
      VtRunBoth(OnA, OnB);
    } else {
      OnA();
      OnB();
    }
  };
  std::int64_t keptA = 0, keptB = 0;
  sideBySide([&] { keptA = std::count_if(A, A + N, InB); }, [&] { keptB = std::count_if(B, B + M, InA); });
  if (keptA == N && keptB == M) return false;
  auto collect = [](const std::int32_t* V, std::int64_t Count, std::int64_t Kept, auto Keep,
                    TDvLargeVector<std::int32_t>& Values, TDvLargeVector<std::int32_t>& Positions) {
    for (TDvLargeVector<std::int32_t>* v : {&Values, &Positions}) {
      v->reserve(static_cast<std::size_t>(Kept));
      DvAdviseLargePages(v->data(), v->capacity() * sizeof(std::int32_t));
    }
    for (std::int64_t i = 0; i < Count; ++i)
      if (Keep(V[i])) {
        Values.push_back(V[i]);
        Positions.push_back(static_cast<std::int32_t>(i));
      }
  };
  sideBySide([&] { collect(A, N, keptA, InB, Shared.A, Shared.PosA); },
             [&] { collect(B, M, keptB, InA, Shared.B, Shared.PosB); });
  return true;
}

// Fills Shared and answers true when some element of A or B has no equal on
// the other side.
bool DiffSetAsideUnique(const std::int32_t* A, std::int64_t N, const std::int32_t* B, std::int64_t M,
                        TDiffShared& Shared)
{
  const auto [loA, hiA] = std::minmax_element(A, A + N);
  const auto [loB, hiB] = std::minmax_element(B, B + M);
  const std::int64_t lo = std::min(*loA, *loB), hi = std::max(*hiA, *hiB);
  if (hi - lo < 2 * (N + M) + 4096) {
    // Dense values (line classes): one table of the sides holding each value.
    std::vector<std::uint8_t> sides;
    DvLargeResize(sides, static_cast<std::size_t>(hi - lo + 1));
    for (std::int64_t i = 0; i < N; ++i) sides[static_cast<std::size_t>(A[i] - lo)] |= 1;
    for (std::int64_t j = 0; j < M; ++j) sides[static_cast<std::size_t>(B[j] - lo)] |= 2;
    const std::uint8_t* side = sides.data();
    return DiffCollectShared(
        A, N, B, M, [side, lo](std::int32_t V) { return (side[V - lo] & 1) != 0; },
        [side, lo](std::int32_t V) { return (side[V - lo] & 2) != 0; }, Shared);
  }
  auto sortedValues = [](const std::int32_t* V, std::int64_t Count) {
    std::vector<std::int32_t> out(V, V + Count);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<std::int32_t> valuesA = sortedValues(A, N), valuesB = sortedValues(B, M);
  return DiffCollectShared(
      A, N, B, M, [&](std::int32_t V) { return std::binary_search(valuesA.begin(), valuesA.end(), V); },
      [&](std::int32_t V) { return std::binary_search(valuesB.begin(), valuesB.end(), V); }, Shared);
}

}  // namespace

template <typename T>
std::int64_t TDiffEngine<T>::CostBound(std::int64_t Size)
{
  const auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(std::max<std::int64_t>(Size, 0))));
  return std::max(MinCostBound, 2 * root);
}

// One Execute's search over A[0, N) and B[0, M): finds the gaps of a script,
// box by box on an explicit stack, left to right.
template <typename T>
struct TDiffEngine<T>::TSearch {
  struct TPoint {
    std::int64_t X, Y;
  };

  // A stretch [X0, X1) of A against [Y0, Y1) of B still to be aligned.
  struct TBox {
    std::int32_t X0, X1, Y0, Y1;
  };

  // LenA elements of A from X removed, LenB elements of B from Y inserted
  // there, with no equal element between them.
  struct TGap {
    std::int32_t X, Y, LenA, LenB;
  };

  TDiffEngine& Engine;
  const T* A;
  const T* B;
  std::int64_t N, M;
  // Furthest x per diagonal, forward from a box's start and (as the distance
  // from the box's end) backward from its end, each addressed by a diagonal
  // number from -Limit-2 to Limit+2 through Offset.
  std::vector<std::int32_t> Forward, Backward;
  std::int64_t Offset = 0;
  std::vector<TBox> Boxes;
  std::vector<TGap> Gaps;
  // Diagonals visited, and an eighth of the elements followed along longer
  // runs of equal ones (compared eight bytes a step), against Run's budget.
  std::uint64_t Effort = 0, EffortLimit = UINT64_MAX;

  TSearch(TDiffEngine& AEngine, const T* AA, const T* AB, std::int64_t AN, std::int64_t AM)
      : Engine(AEngine), A(AA), B(AB), N(AN), M(AM)
  {
    // Every box lies inside the first, and the limit never grows as boxes shrink.
    Offset = Limit(N + M) + 2;
    Forward.resize(2 * Offset + 1);
    Backward.resize(2 * Offset + 1);
  }

  // Starts over on other sequences, no longer than the first, in the same
  // vectors.
  void Restart(const T* AA, const T* AB, std::int64_t AN, std::int64_t AM)
  {
    A = AA;
    B = AB;
    N = AN;
    M = AM;
    Boxes.clear();
    Gaps.clear();
  }

  // The last edit step a box of Size elements is searched to. A middle snake
  // is always found by step Size / 2 + 1.
  std::int64_t Limit(std::int64_t Size) const
  {
    const std::int64_t needed = Size / 2 + 1;
    if (Engine.Minimal) return needed;
    return std::min(needed, Engine.FFixedBound > 0 ? Engine.FFixedBound : CostBound(Size));
  }

  void AddGap(std::int64_t X, std::int64_t Y, std::int64_t LenA, std::int64_t LenB)
  {
    if (LenA == 0 && LenB == 0) return;
    if (!Gaps.empty()) {
      TGap& last = Gaps.back();
      if (last.X + last.LenA == X && last.Y + last.LenB == Y) {
        last.LenA += static_cast<std::int32_t>(LenA);
        last.LenB += static_cast<std::int32_t>(LenB);
        return;
      }
    }
    Gaps.push_back(
        {static_cast<std::int32_t>(X), static_cast<std::int32_t>(Y), static_cast<std::int32_t>(LenA),
         static_cast<std::int32_t>(LenB)});
  }

  enum class TEnd { Done, Cancelled, OverBudget };

  // Budget: effort after which the search gives up; 0 for none.
  TEnd Run(std::uint64_t Budget = 0)
  {
    EffortLimit = Budget == 0 ? UINT64_MAX : Effort + Budget;
    Boxes.push_back({0, static_cast<std::int32_t>(N), 0, static_cast<std::int32_t>(M)});
    while (!Boxes.empty()) {
      TBox box = Boxes.back();
      Boxes.pop_back();
      const std::int64_t head = DiffPrefixLength(A + box.X0, B + box.Y0, std::min(box.X1 - box.X0, box.Y1 - box.Y0));
      box.X0 += static_cast<std::int32_t>(head);
      box.Y0 += static_cast<std::int32_t>(head);
      const std::int64_t tail = DiffSuffixLength(A + box.X1, B + box.Y1, std::min(box.X1 - box.X0, box.Y1 - box.Y0));
      box.X1 -= static_cast<std::int32_t>(tail);
      box.Y1 -= static_cast<std::int32_t>(tail);
      if (box.X0 == box.X1 || box.Y0 == box.Y1) {
        AddGap(box.X0, box.Y0, box.X1 - box.X0, box.Y1 - box.Y0);
        continue;
      }
      // The box splits at its points, into one box more than there are
      // points; the leftmost is taken first.
      TPoint points[2];
      const int count = Split(box, points);
      if (count == -1) return TEnd::Cancelled;
      if (count == -2) return TEnd::OverBudget;
      if (count == 0) {
        AddGap(box.X0, box.Y0, box.X1 - box.X0, box.Y1 - box.Y0);
        continue;
      }
      std::int64_t x1 = box.X1, y1 = box.Y1;
      for (int i = count - 1; i >= 0; --i) {
        Boxes.push_back({static_cast<std::int32_t>(points[i].X), static_cast<std::int32_t>(x1),
                         static_cast<std::int32_t>(points[i].Y), static_cast<std::int32_t>(y1)});
        x1 = points[i].X;
        y1 = points[i].Y;
      }
      Boxes.push_back({box.X0, static_cast<std::int32_t>(x1), box.Y0, static_cast<std::int32_t>(y1)});
    }
    return TEnd::Done;
  }

  // Points strictly inside a box whose first and last elements differ on the
  // two sides, in order: when its search ends within the bound, one point on a
  // shortest path through the box; else the points the two searches reached
  // furthest, both when they are in order, else the further one. Answers how
  // many (0: the box is taken whole), -1 when cancelled, -2 over the budget.
  int Split(const TBox& Box, TPoint (&Points)[2])
  {
    const T* a = A + Box.X0;
    const T* b = B + Box.Y0;
    // m elements of A (along x) against n of B (along y).
    const std::int64_t m = Box.X1 - Box.X0, n = Box.Y1 - Box.Y0, delta = m - n;
    const bool odd = (delta & 1) != 0;
    const std::int64_t limit = Limit(m + n);
    // Diagonal k holds the points with x - y = k. The backward search runs on
    // the reversed box: its diagonal r is delta - k of the box, and it keeps
    // u = m - x, so both searches grow their values.
    std::int32_t* fwd = Forward.data() + Offset;
    std::int32_t* bwd = Backward.data() + Offset;
    fwd[-1] = fwd[1] = -1;
    bwd[-1] = bwd[1] = -1;
    fwd[0] = 0;
    bwd[0] = 0;
    std::int64_t fmin = 0, fmax = 0, bmin = 0, bmax = 0;
    for (std::int64_t d = 1; d <= limit; ++d) {
      if (Engine.OnCancelCheck) Engine.OnCancelCheck(&Engine);
      if (Engine.FCancelled.load(std::memory_order_relaxed)) return -1;
      if (Effort > EffortLimit) return -2;

      DiffWidenDiagonals(fwd, fmin, fmax, n, m);
      Engine.FDiagonalSteps += static_cast<std::uint64_t>((fmax - fmin) / 2 + 1);
      Effort += static_cast<std::uint64_t>((fmax - fmin) / 2 + 1);
      // Diagonals where this pass may meet the backward search's last one.
      const std::int64_t meetLo = odd ? delta - bmax : 1, meetHi = odd ? delta - bmin : 0;
      for (std::int64_t k = fmax; k >= fmin; k -= 2) {
        const std::int64_t lo = fwd[k - 1], hi = fwd[k + 1];
        std::int64_t x = std::min({lo >= hi ? lo + 1 : hi, m, n + k});
        std::int64_t y = x - k;
        if (x < m && y < n && a[x] == b[y]) {
          const std::int64_t run = 1 + DiffPrefixLength(a + x + 1, b + y + 1, std::min(m - x, n - y) - 1);
          Effort += static_cast<std::uint64_t>(run) / 8;
          x += run;
          y += run;
        }
        fwd[k] = static_cast<std::int32_t>(x);
        if (k >= meetLo && k <= meetHi && x + bwd[delta - k] >= m) {
          Points[0] = {Box.X0 + x, Box.Y0 + y};
          return 1;
        }
      }

      DiffWidenDiagonals(bwd, bmin, bmax, n, m);
      Engine.FDiagonalSteps += static_cast<std::uint64_t>((bmax - bmin) / 2 + 1);
      Effort += static_cast<std::uint64_t>((bmax - bmin) / 2 + 1);
      const std::int64_t backLo = odd ? 1 : delta - fmax, backHi = odd ? 0 : delta - fmin;
      for (std::int64_t r = bmax; r >= bmin; r -= 2) {
        const std::int64_t lo = bwd[r - 1], hi = bwd[r + 1];
        std::int64_t u = std::min({lo >= hi ? lo + 1 : hi, m, n + r});
        std::int64_t v = u - r;
        if (u < m && v < n && a[m - u - 1] == b[n - v - 1]) {
          const std::int64_t run = 1 + DiffSuffixLength(a + m - u - 1, b + n - v - 1, std::min(m - u, n - v) - 1);
          Effort += static_cast<std::uint64_t>(run) / 8;
          u += run;
          v += run;
        }
        bwd[r] = static_cast<std::int32_t>(u);
        if (r >= backLo && r <= backHi && fwd[delta - r] + u >= m) {
          Points[0] = {Box.X1 - u, Box.Y1 - v};
          return 1;
        }
      }
    }

    // Over the bound: split where either search got furthest along.
    std::int64_t fx = 0, fy = 0, bu = 0, bv = 0;
    const std::int64_t bestF = DiffFurthest(fwd, fmin, fmax, fx, fy);
    const std::int64_t bestB = DiffFurthest(bwd, bmin, bmax, bu, bv);
    const TPoint fp{Box.X0 + fx, Box.Y0 + fy}, bp{Box.X1 - bu, Box.Y1 - bv};
    // Each search took at least one step, so neither point is the box's own
    // end it started from; the other end it never reaches without meeting the
    // other search. Guarded all the same: the box is then taken whole.
    auto inside = [&](const TPoint& P) {
      return !(P.X == Box.X0 && P.Y == Box.Y0) && !(P.X == Box.X1 && P.Y == Box.Y1);
    };
    if (!inside(fp) || !inside(bp)) return 0;
    if (fp.X <= bp.X && fp.Y <= bp.Y) {
      Points[0] = fp;
      Points[1] = bp;
      return fp.X == bp.X && fp.Y == bp.Y ? 1 : 2;
    }
    Points[0] = bestF >= bestB ? fp : bp;
    return 1;
  }
};

template <typename T>
bool TDiffEngine<T>::Execute(const T* A, const T* B, std::size_t LengthA, std::size_t LengthB)
{
  FChanges.clear();
  FDiagonalSteps = 0;
  FCancelled.store(false, std::memory_order_relaxed);
  if (A == nullptr || B == nullptr) return false;
  if (LengthA > MaxLength || LengthB > MaxLength) throw EVtException(VtLoadResString(SDiffTooLong));

  std::int64_t n = static_cast<std::int64_t>(LengthA), m = static_cast<std::int64_t>(LengthB);
  const std::int64_t head = DiffPrefixLength(A, B, std::min(n, m));
  const std::int64_t tail = DiffSuffixLength(A + n, B + m, std::min(n, m) - head);
  n -= head + tail;
  m -= head + tail;
  const T* a = A + head;
  const T* b = B + head;
  if (n == 0 || m == 0) {
    DiffAppendRuns(FChanges, head, head, n, m);
    return true;
  }

  auto emit = [&](const auto& Gaps) {
    for (const auto& gap : Gaps) DiffAppendRuns(FChanges, head + gap.X, head + gap.Y, gap.LenA, gap.LenB);
  };
  // Integer sequences (lines by class) that a short search does not align
  // are first rid of the elements no common subsequence holds; the check
  // costs a pass over both, more than the search of a few scattered edits.
  TSearch search(*this, a, b, n, m);
  const std::uint64_t budget = std::is_same_v<T, std::int32_t> ? static_cast<std::uint64_t>(n + m + 1024) : 0;
  switch (search.Run(budget)) {
  case TSearch::TEnd::Cancelled:
    return false;
  case TSearch::TEnd::Done:
    emit(search.Gaps);
    return true;
  case TSearch::TEnd::OverBudget:
    break;
  }
  if constexpr (std::is_same_v<T, std::int32_t>) {
    TDiffShared shared;
    if (!DiffSetAsideUnique(a, n, b, m, shared)) {
      search.Restart(a, b, n, m);
      if (search.Run() == TSearch::TEnd::Cancelled) return false;
      emit(search.Gaps);
      return true;
    }
    const auto sharedN = static_cast<std::int64_t>(shared.A.size()), sharedM = static_cast<std::int64_t>(shared.B.size());
    std::vector<typename TSearch::TGap> gaps;
    if (sharedN > 0 && sharedM > 0) {
      search.Restart(shared.A.data(), shared.B.data(), sharedN, sharedM);
      if (search.Run() == TSearch::TEnd::Cancelled) return false;
      gaps = std::move(search.Gaps);
    }
    // Walk the equal elements the search left between its gaps; whatever
    // lies between two of them in the full sequences is one gap there.
    const TDvLargeVector<std::int32_t>&posA = shared.PosA, &posB = shared.PosB;
    std::int64_t i = 0, j = 0, x = 0, y = 0;
    auto equalUpTo = [&](std::int64_t EndI) {
      for (; i < EndI; ++i, ++j) {
        const std::int64_t px = posA[i], py = posB[j];
        DiffAppendRuns(FChanges, head + x, head + y, px - x, py - y);
        x = px + 1;
        y = py + 1;
      }
    };
    for (const typename TSearch::TGap& gap : gaps) {
      equalUpTo(gap.X);
      i = gap.X + gap.LenA;
      j = gap.Y + gap.LenB;
    }
    equalUpTo(sharedN);
    DiffAppendRuns(FChanges, head + x, head + y, n - x, m - y);
  }
  return true;
}

void DvAdviseLargePages(const void* Data, std::size_t Bytes)
{
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the array: the advice must not reach memory
  // the array does not own.
  constexpr std::uintptr_t largePage = DvLargePageBytes;
  const auto start = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t first = (start + largePage - 1) & ~(largePage - 1);
  const std::uintptr_t last = (start + Bytes) & ~(largePage - 1);
  // Only advice: memory the system will not give in large pages stays as it is.
  if (Data && last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Bytes;
#endif
}

TDvFaultAhead::TDvFaultAhead(std::initializer_list<std::pair<const void*, std::size_t>> Arrays)
{
#ifdef MADV_POPULATE_WRITE
  std::vector<std::pair<std::uintptr_t, std::size_t>> ranges;
  for (const auto& [data, bytes] : Arrays) {
    if (!data || bytes < DvFaultAheadBytes) continue;
    // Whole pages inside the array only.
    const auto page = static_cast<std::uintptr_t>(4096);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first) ranges.emplace_back(first, last - first);
  }
  if (ranges.empty() || VtHardwareThreads() < 2) return;
  try {
    FThread = std::thread([ranges] {
      // A megabyte a call, so the writer meets faulted pages early on.
      constexpr std::size_t step = std::size_t{1} << 20;
      for (const auto& [from, size] : ranges)
        for (std::size_t done = 0; done < size; done += step)
          if (madvise(reinterpret_cast<void*>(from + done), std::min(step, size - done), MADV_POPULATE_WRITE) != 0)
            return;
    });
  } catch (const std::system_error&) {
    // Without a thread the writer faults the pages as before.
  }
#else
  (void)Arrays;
#endif
}

TDvFaultAhead::~TDvFaultAhead()
{
  if (FThread.joinable()) FThread.join();
}

template class TDiffEngine<std::uint8_t>;
template class TDiffEngine<std::int32_t>;
