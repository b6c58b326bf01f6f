#include "DvDiff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// One edit step more: the diagonals Lo to Hi of a search over a box of M by N
// elements move out by one, or in by one at a side of the box, and the slots
// beyond them read as unreached.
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

}  // namespace

template <typename T>
std::int64_t TDiffEngine<T>::CostBound(std::int64_t Size)
{
  const auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(std::max<std::int64_t>(Size, 0))));
  return std::max(MinCostBound, 4 * root);
}

// One Execute's search over A[0, N) and B[0, M): finds the gaps of a script,
// box by box on an explicit stack, left to right.
template <typename T>
struct TDiffEngine<T>::TSearch {
  enum class TSplit { Point, Whole, Cancelled };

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

  TSearch(TDiffEngine& AEngine, const T* AA, const T* AB, std::int64_t AN, std::int64_t AM)
      : Engine(AEngine), A(AA), B(AB), N(AN), M(AM)
  {
    // Every box lies inside the first, and the limit never grows as boxes shrink.
    Offset = Limit(N + M) + 2;
    Forward.resize(2 * Offset + 1);
    Backward.resize(2 * Offset + 1);
  }

  // The last edit step a box of Size elements is searched to. A middle snake
  // is always found by step Size / 2 + 1.
  std::int64_t Limit(std::int64_t Size) const
  {
    const std::int64_t needed = Size / 2 + 1;
    return Engine.Minimal ? needed : std::min(needed, CostBound(Size));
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

  // False when cancelled.
  bool Run()
  {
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
      std::int64_t x = 0, y = 0;
      switch (Split(box, x, y)) {
      case TSplit::Cancelled:
        return false;
      case TSplit::Whole:
        AddGap(box.X0, box.Y0, box.X1 - box.X0, box.Y1 - box.Y0);
        break;
      case TSplit::Point:
        Boxes.push_back({static_cast<std::int32_t>(x), box.X1, static_cast<std::int32_t>(y), box.Y1});
        Boxes.push_back({box.X0, static_cast<std::int32_t>(x), box.Y0, static_cast<std::int32_t>(y)});
        break;
      }
    }
    return true;
  }

  // A point (X, Y) strictly inside a box whose first and last elements differ
  // on the two sides, on a shortest path through it when its search ended
  // within the bound, else the point either search reached furthest.
  TSplit Split(const TBox& Box, std::int64_t& X, std::int64_t& Y)
  {
    const T* a = A + Box.X0;
    const T* b = B + Box.Y0;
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
      if (Engine.FCancelled.load(std::memory_order_relaxed)) return TSplit::Cancelled;

      DiffWidenDiagonals(fwd, fmin, fmax, n, m);
      Engine.FDiagonalSteps += static_cast<std::uint64_t>((fmax - fmin) / 2 + 1);
      for (std::int64_t k = fmax; k >= fmin; k -= 2) {
        const std::int64_t lo = fwd[k - 1], hi = fwd[k + 1];
        std::int64_t x = std::min({lo >= hi ? lo + 1 : hi, m, n + k});
        std::int64_t y = x - k;
        if (x < m && y < n && a[x] == b[y]) {
          const std::int64_t run = 1 + DiffPrefixLength(a + x + 1, b + y + 1, std::min(m - x, n - y) - 1);
          x += run;
          y += run;
        }
        fwd[k] = static_cast<std::int32_t>(x);
        const std::int64_t r = delta - k;
        if (odd && r >= bmin && r <= bmax && x + bwd[r] >= m) {
          X = Box.X0 + x;
          Y = Box.Y0 + y;
          return TSplit::Point;
        }
      }

      DiffWidenDiagonals(bwd, bmin, bmax, n, m);
      Engine.FDiagonalSteps += static_cast<std::uint64_t>((bmax - bmin) / 2 + 1);
      for (std::int64_t r = bmax; r >= bmin; r -= 2) {
        const std::int64_t lo = bwd[r - 1], hi = bwd[r + 1];
        std::int64_t u = std::min({lo >= hi ? lo + 1 : hi, m, n + r});
        std::int64_t v = u - r;
        if (u < m && v < n && a[m - u - 1] == b[n - v - 1]) {
          const std::int64_t run = 1 + DiffSuffixLength(a + m - u - 1, b + n - v - 1, std::min(m - u, n - v) - 1);
          u += run;
          v += run;
        }
        bwd[r] = static_cast<std::int32_t>(u);
        const std::int64_t k = delta - r;
        if (!odd && k >= fmin && k <= fmax && fwd[k] + u >= m) {
          X = Box.X1 - u;
          Y = Box.Y1 - v;
          return TSplit::Point;
        }
      }
    }

    // Over the bound: split where either search got furthest along.
    std::int64_t fx = 0, fy = 0, bu = 0, bv = 0;
    const std::int64_t bestF = DiffFurthest(fwd, fmin, fmax, fx, fy);
    const std::int64_t bestB = DiffFurthest(bwd, bmin, bmax, bu, bv);
    if (bestF >= bestB) {
      X = Box.X0 + fx;
      Y = Box.Y0 + fy;
    } else {
      X = Box.X1 - bu;
      Y = Box.Y1 - bv;
    }
    const bool atStart = X == Box.X0 && Y == Box.Y0, atEnd = X == Box.X1 && Y == Box.Y1;
    return atStart || atEnd ? TSplit::Whole : TSplit::Point;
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

  TSearch search(*this, a, b, n, m);
  if (!search.Run()) return false;
  for (const typename TSearch::TGap& gap : search.Gaps) DiffAppendRuns(FChanges, head + gap.X, head + gap.Y, gap.LenA, gap.LenB);
  return true;
}

template class TDiffEngine<std::uint8_t>;
template class TDiffEngine<std::int32_t>;
