// Feeds pairs of texts to the line aligners over texts in memory: the equal
// ends found by bytes must be the lines equal one by one, and the quick
// aligner's runs must pair only equal lines, cover both texts in order and,
// for texts of a few hundred lines, leave a shortest script's lines alone.
//
// Input: one byte picking the alphabet (line feeds and one to three letters)
// and whether the second text is the first with a stretch replaced, two bytes
// giving the first text's share of the rest, two bytes placing the replaced
// stretch, then the bytes (each taken modulo the alphabet). Few letters and
// many line feeds give short lines that repeat, and empty lines.

#include "DvAlignBuffers.h"
#include "DvAlignBuffersCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void FuzzFail(const std::string& What)
{
  std::fprintf(stderr, "%s\n", What.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size < 5) return 0;
  static const char letters[] = "\nab\n c";
  const unsigned alphabet = 2 + Data[0] % 5;
  const bool edited = (Data[0] & 0x80) != 0;
  const std::size_t rest = Size - 5;
  const std::size_t lengthA = rest == 0 ? 0 : (Data[1] | (Data[2] << 8)) % (rest + 1);
  std::string a, b;
  for (std::size_t i = 0; i < rest; ++i) (i < lengthA ? a : b).push_back(letters[Data[5 + i] % alphabet]);
  if (edited) {
    // The first text with a stretch replaced by the second's bytes.
    const std::size_t from = Data[3] % (a.size() + 1), to = from + Data[4] % (a.size() - from + 1);
    b = a.substr(0, from) + b + a.substr(to);
  }

  TDvBufferAlignLines lines(a, b);
  lines.NeverAlignDiffs = true;
  const std::vector<std::string> linesA = BufferLinesOf(a), linesB = BufferLinesOf(b);
  const TBufferEnds ends = BufferEndsOneByOne(linesA, linesB);
  if (lines.EqualHead() != ends.Head || lines.EqualTail() != ends.Tail)
    FuzzFail("equal ends " + std::to_string(lines.EqualHead()) + "/" + std::to_string(lines.EqualTail()) +
             ", line by line " + std::to_string(ends.Head) + "/" + std::to_string(ends.Tail));
  const auto countA = static_cast<std::int32_t>(linesA.size()), countB = static_cast<std::int32_t>(linesB.size());
  if (lines.LineCount(TDvAlignSide::src) != countA || lines.LineCount(TDvAlignSide::tgt) != countB)
    FuzzFail("line counts differ");
  std::size_t alone = 0;
  const std::string problem = BufferRunProblem(lines, BufferRuns(lines), 0, 0, countA, countB, alone);
  if (!problem.empty()) FuzzFail(problem);
  // The table check costs |A|·|B|.
  if (linesA.size() * linesB.size() <= 100000 && alone != ShortestAlone(linesA, linesB))
    FuzzFail("script of " + std::to_string(alone) + " lines, shortest " +
             std::to_string(ShortestAlone(linesA, linesB)));
  return 0;
}
