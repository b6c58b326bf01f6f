// Checks a difference engine's runs against its inputs: used by the unit tests
// and the fuzz target.
#pragma once

#include "DvDiff.h"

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
