// Feeds pairs of sequences to both difference engines: the runs must turn A
// into B, with a shortest script (the inputs are far below the search bound),
// and again with a search bound of a few steps, where boxes are split where
// the searches got furthest, with a valid one.
//
// Input: one byte picking the alphabet (2 to 9 values), the small bound (1 to
// 8) and whether the integers are spread over their whole range, two bytes
// giving A's share of the rest, then the elements (each byte taken modulo the
// alphabet). Small
// alphabets give long equal runs and many equally short scripts, where the
// search's end cases lie.

#include "DvDiff.h"
#include "DvDiffCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <typename T>
void FuzzCheck(TDiffEngine<T>& Engine, const std::vector<T>& A, const std::vector<T>& B, std::int64_t Shortest,
               bool Bounded)
{
  if (!DiffExecute(Engine, A, B)) {
    std::fprintf(stderr, "Execute answered false\n");
    std::abort();
  }
  std::int64_t length = -1;
  const std::string problem = DiffCheckRuns(A, B, Engine.Changes(), &length);
  if (!problem.empty()) {
    std::fprintf(stderr, "runs do not turn A into B: %s\n", problem.c_str());
    std::abort();
  }
  if (Shortest >= 0 && length != Shortest && (length < Shortest || !Bounded)) {
    std::fprintf(stderr, "script of %lld, shortest %lld\n", static_cast<long long>(length),
                 static_cast<long long>(Shortest));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size < 3) return 0;
  const unsigned alphabet = 2 + Data[0] % 8;
  const bool spread = (Data[0] & 0x80) != 0;
  const std::size_t rest = Size - 3;
  const std::size_t lengthA = rest == 0 ? 0 : (Data[1] | (Data[2] << 8)) % (rest + 1);
  std::vector<std::uint8_t> a, b;
  for (std::size_t i = 0; i < rest; ++i) (i < lengthA ? a : b).push_back(Data[3 + i] % alphabet);

  // The full search and the table check cost up to |A|·|B| each (and every
  // comparison is traced here): larger pairs get the bounded search only,
  // which must still give valid runs.
  const bool full = a.size() * b.size() <= 250000;
  const std::int64_t shortest = full ? DiffShortestLength(a, b) : -1;
  const std::int64_t bound = 1 + (Data[0] >> 3) % 8;
  std::vector<std::int32_t> a32(a.begin(), a.end()), b32(b.begin(), b.end());
  if (spread) {
    for (auto& v : a32) v = v * 0x1000000 - 0x7F000000;
    for (auto& v : b32) v = v * 0x1000000 - 0x7F000000;
  }
  if (full) {
    DiffUnitBytes::TDiff bytes;
    FuzzCheck(bytes, a, b, shortest, false);
    DiffUnitInts::TDiff ints;
    FuzzCheck(ints, a32, b32, shortest, false);
  }
  TDiffBounded<DiffUnitBytes::TDiff> boundedBytes(bound);
  FuzzCheck(boundedBytes, a, b, shortest, true);
  TDiffBounded<DiffUnitInts::TDiff> boundedInts(bound);
  FuzzCheck(boundedInts, a32, b32, shortest, true);
  return 0;
}
