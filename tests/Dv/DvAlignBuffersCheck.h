// Checks of line alignment over texts in memory, line by line the plain way:
// used by the unit tests and the fuzz target.
#pragma once

#include "DvAlignBuffers.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The lines of Text the plain way: each ends after its line feed.
inline std::vector<std::string> BufferLinesOf(std::string_view Text)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < Text.size()) {
    const std::size_t feed = Text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? Text.size() : feed + 1;
    lines.emplace_back(Text.substr(start, end - start));
    start = end;
  }
  return lines;
}

struct TBufferEnds {
  std::int32_t Head, Tail;
  friend bool operator==(const TBufferEnds&, const TBufferEnds&) = default;
  friend void PrintTo(const TBufferEnds& E, std::ostream* Os) { *Os << "head " << E.Head << ", tail " << E.Tail; }
};

// The most lines equal at the start, then the most equal at the end among
// the rest, compared line by line.
inline TBufferEnds BufferEndsOneByOne(const std::vector<std::string>& A, const std::vector<std::string>& B)
{
  const std::size_t common = std::min(A.size(), B.size());
  std::size_t head = 0, tail = 0;
  while (head < common && A[head] == B[head]) ++head;
  while (tail < common - head && A[A.size() - 1 - tail] == B[B.size() - 1 - tail]) ++tail;
  return {static_cast<std::int32_t>(head), static_cast<std::int32_t>(tail)};
}

struct TBufferRun {
  std::int32_t Src, Tgt, Amt;
};

class TBufferRunLog {
public:
  std::vector<TBufferRun> Runs;
  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    Runs.push_back({Src, Tgt, Amt});
  }
};

inline std::vector<TBufferRun> BufferRuns(TDvBufferAlignLines& Lines, std::int32_t SrcFirst = 0,
                                          std::int32_t TgtFirst = 0, std::int32_t SrcLast = -1,
                                          std::int32_t TgtLast = -1)
{
  TBufferRunLog log;
  Lines.Run(nullptr, VtMethod<&TBufferRunLog::Add>(&log), SrcFirst, TgtFirst, SrcLast, TgtLast);
  return log.Runs;
}

// Lines left alone by a shortest script: |A| + |B| - 2 LCS.
inline std::size_t ShortestAlone(const std::vector<std::string>& A, const std::vector<std::string>& B)
{
  std::vector<std::vector<std::size_t>> lcs(A.size() + 1, std::vector<std::size_t>(B.size() + 1));
  for (std::size_t i = A.size(); i-- > 0;)
    for (std::size_t j = B.size(); j-- > 0;)
      lcs[i][j] = A[i] == B[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  return A.size() + B.size() - 2 * lcs[0][0];
}

// Empty when the runs cover both ranges in order and pair only equal lines;
// else what is wrong. Counts the lines left alone.
inline std::string BufferRunProblem(TDvBufferAlignLines& Lines, const std::vector<TBufferRun>& Runs,
                                    std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcEnd,
                                    std::int32_t TgtEnd, std::size_t& Alone)
{
  std::int32_t src = SrcFirst, tgt = TgtFirst;
  Alone = 0;
  for (const TBufferRun& run : Runs) {
    if ((run.Src >= 0 && run.Src != src) || (run.Tgt >= 0 && run.Tgt != tgt) || run.Amt < 1)
      return "run out of order at " + std::to_string(src) + "/" + std::to_string(tgt);
    if ((run.Src >= 0 && run.Src + run.Amt > SrcEnd) || (run.Tgt >= 0 && run.Tgt + run.Amt > TgtEnd))
      return "run past the end at " + std::to_string(src) + "/" + std::to_string(tgt);
    for (std::int32_t i = 0; run.Src >= 0 && run.Tgt >= 0 && i < run.Amt; ++i)
      if (Lines.Line(TDvAlignSide::src, src + i) != Lines.Line(TDvAlignSide::tgt, tgt + i))
        return "unequal lines paired at " + std::to_string(src + i) + "/" + std::to_string(tgt + i);
    if (run.Src < 0 || run.Tgt < 0) Alone += static_cast<std::size_t>(run.Amt);
    if (run.Src >= 0) src += run.Amt;
    if (run.Tgt >= 0) tgt += run.Amt;
  }
  if (src != SrcEnd || tgt != TgtEnd) return "runs end at " + std::to_string(src) + "/" + std::to_string(tgt);
  return {};
}
