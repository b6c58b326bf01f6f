// Checks a difference engine's runs against its inputs: used by the unit tests
// and the fuzz target.
#pragma once

#include "DvDiff.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Walks A and B along the runs: runs in order and inside both sequences, each
// addition and modification taking B's elements where the walk stands, a
// deletion's PosB 0, every element between runs equal on both sides and the
// walk ending at both ends. Answers "" when the runs turn A into B, else what
// is wrong. Length gets the script's length (additions plus deletions, a
// modified element counting as one of each).
template <typename T>
std::string DiffCheckRuns(const std::vector<T>& A, const std::vector<T>& B, const std::vector<TChangeRec>& Runs,
                          std::int64_t* Length = nullptr)
{
  std::int64_t a = 0, b = 0, length = 0;
  const auto n = static_cast<std::int64_t>(A.size()), m = static_cast<std::int64_t>(B.size());
  auto equalStretch = [&](std::int64_t Count) {
    for (std::int64_t i = 0; i < Count; ++i)
      if (A[a + i] != B[b + i]) return false;
    return true;
  };
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    const TChangeRec& run = Runs[i];
    const std::string at = "run " + std::to_string(i) + ": ";
    if (run.Length <= 0) return at + "empty";
    if (run.PosA < a) return at + "out of order";
    const std::int64_t same = run.PosA - a;
    if (a + same > n || b + same > m) return at + "beyond the end";
    if (!equalStretch(same)) return at + "unequal elements left unchanged before it";
    a += same;
    b += same;
    switch (run.Kind) {
    case ckAdd:
      if (run.PosB != b) return at + "addition takes the wrong elements of B";
      if (b + run.Length > m) return at + "addition beyond B";
      b += run.Length;
      length += run.Length;
      break;
    case ckDelete:
      if (run.PosB != 0) return at + "deletion with a PosB";
      if (a + run.Length > n) return at + "deletion beyond A";
      a += run.Length;
      length += run.Length;
      break;
    case ckModify:
      if (run.PosB != b) return at + "modification takes the wrong elements of B";
      if (a + run.Length > n || b + run.Length > m) return at + "modification beyond an end";
      a += run.Length;
      b += run.Length;
      length += 2 * static_cast<std::int64_t>(run.Length);
      break;
    default:
      return at + "unknown kind";
    }
  }
  if (n - a != m - b) return "the walk does not end at both ends";
  if (!equalStretch(n - a)) return "unequal elements left unchanged at the end";
  if (Length) *Length = length;
  return {};
}

// Shortest script length by the textbook table over all prefixes: |A|+|B|
// less twice the longest common subsequence.
template <typename T>
std::int64_t DiffShortestLength(const std::vector<T>& A, const std::vector<T>& B)
{
  std::vector<std::int32_t> row(B.size() + 1, 0), prev(B.size() + 1, 0);
  for (std::size_t i = 1; i <= A.size(); ++i) {
    std::swap(row, prev);
    for (std::size_t j = 1; j <= B.size(); ++j)
      row[j] = A[i - 1] == B[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
  }
  return static_cast<std::int64_t>(A.size() + B.size()) - 2 * row[B.size()];
}

// Execute on two vectors. An empty vector's data() may be nil, which the
// engine reads as "no input": an empty one is passed as a pointer to nothing.
template <typename TDiff, typename T>
bool DiffExecute(TDiff& Engine, const std::vector<T>& A, const std::vector<T>& B)
{
  static const T none{};
  return Engine.Execute(A.empty() ? &none : A.data(), B.empty() ? &none : B.data(), A.size(), B.size());
}

// An engine whose every box is searched to Bound edit steps at most, so that
// small inputs reach the bound.
template <typename TDiff>
class TDiffBounded : public TDiff {
public:
  explicit TDiffBounded(std::int64_t Bound) { this->FFixedBound = Bound; }
};
