// The difference engine under the byte and integer aligners: a shortest edit
// script between two sequences of equal-width elements (Myers' O(ND) search in
// its linear-space form), compacted into runs of additions, deletions and
// modifications. DiffUnitBytes::TDiff compares bytes, DiffUnitInts::TDiff
// 32-bit signed integers; element equality is plain value equality.
//
// Runs come in order of position. Between two runs lies at least one equal
// element, except that a modification may be followed directly by the addition
// or deletion of the same stretch: a stretch of m removed and n inserted
// elements becomes one modification of min(m, n) elements, then the addition
// (n > m) or deletion (m > n) of the rest.
//
// Cost. Each box of the search (a stretch between elements known to be on a
// common subsequence) is searched up to a bound of edit steps from either end
// that grows with the box (CostBound: 2·√size, never below MinCostBound); a
// box that would cost more is split where its searches reached furthest, so
// the script stays valid but may be longer than the shortest. The work is
// O((N+M)·bound) and the memory linear. Below the bound, and always with
// Minimal, the script is a shortest one. When a short search does not align
// two integer sequences, the integer engine sets aside the elements that have
// no equal on the other side (no common subsequence holds them, so the script
// stays shortest), searches the rest and puts them back as changes.
//
// One engine is used by one thread at a time; Cancel may come from another.
//
// The integer engine's setting aside works on both sides at once, on two
// threads, from 2^18 elements together. Tests reach the bound with small
// inputs through TDiffBounded (tests/Dv/DvDiffCheck.h, the protected
// FFixedBound), and the fuzz target checks every script against its inputs.
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Asks the system for large pages under an array of Bytes at Data that is
// about to be written for the first time: a fresh array of megabytes costs a
// page fault every 4 KB otherwise. Only advice; nothing else changes.
void DvAdviseLargePages(const void* Data, std::size_t Bytes);

inline constexpr std::size_t DvLargePageBytes = std::size_t{2} << 20;

// Faults in the pages under arrays about to be written for the first time,
// on a thread of its own while the caller fills them (joined when it goes):
// where the system backs memory lazily (a virtual machine's host) the first
// write to a page costs more than filling it. Only the page tables change;
// arrays under DvFaultAheadBytes are left alone.
class TDvFaultAhead {
public:
  static constexpr std::size_t DvFaultAheadBytes = std::size_t{4} << 20;
  TDvFaultAhead(std::initializer_list<std::pair<const void*, std::size_t>> Arrays);
  ~TDvFaultAhead();
  TDvFaultAhead(const TDvFaultAhead&) = delete;
  TDvFaultAhead& operator=(const TDvFaultAhead&) = delete;

private:
  std::thread FThread;
};

// Storage for arrays of megabytes written once: from 2 MB on an array
// starts on a large page and carries the large-page advice, so all of it,
// not only the large pages that happen to lie inside it, faults once per
// 2 MB. Smaller arrays come from the ordinary allocator.
template <typename T>
struct TDvLargeAllocator {
  using value_type = T;
  TDvLargeAllocator() = default;
  template <typename U>
  TDvLargeAllocator(const TDvLargeAllocator<U>&) noexcept
  {
  }
  T* allocate(std::size_t N)
  {
    if (N * sizeof(T) < DvLargePageBytes) return std::allocator<T>().allocate(N);
    void* block = ::operator new(N * sizeof(T), std::align_val_t{DvLargePageBytes});
    DvAdviseLargePages(block, N * sizeof(T));
    return static_cast<T*>(block);
  }
  void deallocate(T* P, std::size_t N) noexcept
  {
    if (N * sizeof(T) < DvLargePageBytes)
      std::allocator<T>().deallocate(P, N);
    else
      ::operator delete(P, std::align_val_t{DvLargePageBytes});
  }
  friend bool operator==(const TDvLargeAllocator&, const TDvLargeAllocator&) { return true; }
};
template <typename T>
using TDvLargeVector = std::vector<T, TDvLargeAllocator<T>>;

// Reserves room for Count elements in V, with that advice for its storage.
template <typename T, typename A>
void DvLargeReserve(std::vector<T, A>& V, std::size_t Count)
{
  V.reserve(Count);
  DvAdviseLargePages(V.data(), V.capacity() * sizeof(T));
}

// Resizes V to Count elements, the new ones Value, the same way.
template <typename T, typename A>
void DvLargeResize(std::vector<T, A>& V, std::size_t Count, const T& Value = T{})
{
  DvLargeReserve(V, Count);
  V.resize(Count, Value);
}

inline constexpr TVtResourceString SDiffTooLong{"dvdiff.sdifftoolong",
                                               "Sequences of more than 2147483647 elements cannot be compared"};

enum TChangeKind : std::uint8_t { ckAdd, ckDelete, ckModify };

// One run of the script.
//   ckAdd:    B[PosB, PosB+Length) is inserted before A[PosA].
//   ckDelete: A[PosA, PosA+Length) is removed; PosB is 0.
//   ckModify: A[PosA, PosA+Length) is replaced by B[PosB, PosB+Length).
struct TChangeRec {
  TChangeKind Kind = ckAdd;
  std::int32_t PosA = 0;
  std::int32_t PosB = 0;
  std::int32_t Length = 0;
  friend bool operator==(const TChangeRec&, const TChangeRec&) = default;
};

template <typename T>
class TDiffEngine {
public:
  using TElement = T;
  // The longest sequence either side may have.
  static constexpr std::size_t MaxLength = 0x7FFFFFFF;
  // The smallest search bound of a box, in edit steps from either end.
  static constexpr std::int64_t MinCostBound = 4096;

  TDiffEngine() = default;
  TDiffEngine(const TDiffEngine&) = delete;
  TDiffEngine& operator=(const TDiffEngine&) = delete;

  // Clears earlier changes and computes the script turning A into B. False,
  // with no changes, when A or B is nil or when Cancel was called during the
  // run; true otherwise (identical inputs: true with no changes). Raises
  // EVtException for a length above MaxLength. An exception of the
  // cancel-check event passes through; the changes are then empty.
  bool Execute(const T* A, const T* B, std::size_t LengthA, std::size_t LengthB);

  const std::vector<TChangeRec>& Changes() const { return FChanges; }
  std::size_t GetChangeCount() const { return FChanges.size(); }
  TChangeRec GetChanges(std::size_t Index) const { return FChanges.at(Index); }
  void ClearChanges() { FChanges.clear(); }

  // Makes the running Execute answer false at its next cancel check.
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }

  // Called once per edit step of each box's search; aligners set it to the
  // job's cancel check, which raises when the job is cancelled.
  TNotifyEvent OnCancelCheck;

  // Search every box to the end: always a shortest script, at up to
  // O((N+M)·D) work.
  bool Minimal = false;

  // Diagonals the last Execute visited (its work, without following equal
  // elements).
  std::uint64_t DiagonalSteps() const { return FDiagonalSteps; }

  // The search bound of a box with Size elements on both sides together.
  static std::int64_t CostBound(std::int64_t Size);

protected:
  // When above 0, the search bound of every box instead of CostBound: lets
  // tests reach the bound with small inputs.
  std::int64_t FFixedBound = 0;

private:
  struct TSearch;

  std::vector<TChangeRec> FChanges;
  std::atomic<bool> FCancelled{false};
  std::uint64_t FDiagonalSteps = 0;
};

extern template class TDiffEngine<std::uint8_t>;
extern template class TDiffEngine<std::int32_t>;

namespace DiffUnitBytes {
using TElement = std::uint8_t;
using TDiff = TDiffEngine<TElement>;
}  // namespace DiffUnitBytes

namespace DiffUnitInts {
using TElement = std::int32_t;
using TDiff = TDiffEngine<TElement>;
}  // namespace DiffUnitInts
