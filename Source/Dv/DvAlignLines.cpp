/*
 * Checks the requested line ranges, picks an aligner from the adapter's settings and drives it to
 * the end. The aligner gets the adapter itself and reads lines back through the three Prepare
 * methods. These pull each line through the subclass's accessors and pack the texts into one
 * buffer with an end offset per line. The resulting views point into the storage of the object
 * that was filled, so they last only until it is cleared, refilled or moved.
 */
#include "DvAlignLines.h"

#include "DvJobs.h"
#include "DvLineAlign.h"
#include "VtCRC.h"
#include "VtException.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

std::uint32_t DvAlignHash(std::string_view Str)
{
  return CRC32Bit(0xFFFFFFFFu, Str);
}

std::int32_t DvWeightOf(bool NoText, bool Important, std::int32_t W)
{
  // Checked before importance: a line whose whole text is empty weighs 2 even when it has
  // important text.
  if (NoText) return 2;
  // Widened to 64 bits so that doubling cannot overflow before the clamp: an important W of
  // 2000000000 gives 4000000050, stored as 2147483647. With W = 0 an important line gets 2 * 10 +
  // 50 = 70, another 1 + 30 = 31.
  std::int64_t w = W != 0 ? W : (Important ? 10 : 1);
  w = Important ? 2 * w + 50 : w + 30;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(w, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t TDvAlignLines::GetHash(TDvAlignSide Side, std::int32_t Index)
{
  const std::string hashStr = GetHashStr(Side, Index);
  return DvAlignHash(hashStr.empty() ? GetStr(Side, Index) : hashStr);
}

void TDvAlignLines::Prepare(TJob* Job, const std::array<std::int32_t, 2>& First,
                            const std::array<std::int32_t, 2>& Last, TDvAlignInput& Input)
{
  for (int side : {TDvLineAlign::SrcSide, TDvLineAlign::TgtSide}) {
    const TDvAlignSide alignSide = TDvLineAlign::AlignSideOf(side);
    std::string& buffer = Input.Buffers[side];
    std::vector<std::size_t>& ends = Input.BufferEnds[side];
    // The 64-bit counter can step past a last index of MaxInt without wrapping. Only an open range
    // asks GetExists; with a given last index the lines are read unchecked.
    for (std::int64_t line = First[side]; Last[side] < 0 || line <= Last[side]; ++line) {
      if ((line & 0xFFFF) == 0) CheckForCancel(Job);
      if (line > std::numeric_limits<std::int32_t>::max()) throw EArgumentException("Too many lines to align");
      const auto index = static_cast<std::int32_t>(line);
      if (Last[side] < 0 && !GetExists(alignSide, index)) break;
      std::string text = GetHashStr(alignSide, index);
      if (text.empty()) text = GetStr(alignSide, index);
      buffer += text;
      // An empty line still adds an entry, keeping one per line: "ab", "", "c" give the ends 2, 2,
      // 3.
      ends.push_back(buffer.size());
    }
    Input.Ends.Count[side] = static_cast<std::int32_t>(ends.size());
    // Set after the loop, since appending may reallocate both the buffer and the ends.
    Input.Texts[side] = {buffer.data(), 0, ends};
  }
}

void TDvAlignLineData::Clear()
{
  Texts = {};
  Weight.clear();
  Length.clear();
  Important.clear();
  Buffer.clear();
  BufferEnds.clear();
}

std::int32_t TDvAlignLines::PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                         TDvAlignLineData& Data)
{
  Data.Clear();
  std::int32_t read = 0;
  for (; read < Count; ++read) {
    if ((read & 0xFFFF) == 0) CheckForCancel(Job);
    const std::int32_t line = First + read;
    if (!GetExists(Side, line)) break;
    const std::string hashStr = GetHashStr(Side, line);
    const std::string str = GetStr(Side, line);
    // Importance follows from the matching text alone, while weight and length are taken from the
    // whole line, so both strings are read.
    const bool important = !hashStr.empty();
    Data.Buffer += important ? hashStr : str;
    Data.BufferEnds.push_back(Data.Buffer.size());
    Data.Weight.push_back(DvWeightOf(str.empty(), important, WeightOf(Side, str)));
    Data.Length.push_back(static_cast<std::int32_t>(
        std::min<std::size_t>(str.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
    Data.Important.push_back(important);
  }
  Data.Texts = {Data.Buffer.data(), 0, Data.BufferEnds};
  return read;
}

void TDvAlignLines::PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                          TDvAlignLineData& Data)
{
  Data.Clear();
  for (std::int32_t k = 0; k < Count; ++k) {
    if ((k & 0xFFFF) == 0) CheckForCancel(Job);
    std::string text = GetClosenessStr(Side, First + k);
    if (text.empty()) text = GetStr(Side, First + k);
    Data.Buffer += text;
    Data.BufferEnds.push_back(Data.Buffer.size());
  }
  Data.Texts = {Data.Buffer.data(), 0, Data.BufferEnds};
}

void TDvAlignLines::Run(TJob* AJob, const TDvAlignAddEvent& AOnAdd, std::int32_t SrcFirst, std::int32_t TgtFirst,
                        std::int32_t SrcLast, std::int32_t TgtLast)
{
  const std::array<std::int32_t, 2> first{SrcFirst, TgtFirst}, last{SrcLast, TgtLast};
  // A last index one below the first is an empty range: 5 to 4 passes, 5 to 3 throws. From 0,
  // however, -1 means open.
  for (int side : {TDvLineAlign::SrcSide, TDvLineAlign::TgtSide})
    if (first[side] < 0 || first[side] > TDvLineAlign::OpenEnd || last[side] < -1 || (last[side] >= 0 && last[side] < first[side] - 1) ||
        last[side] > TDvLineAlign::OpenEnd)
      throw EArgumentException("Line ranges to align must start at 0 or later and not end before their start");
  const TDvAlignSettings settings = GetSettings();
  std::unique_ptr<TDvLineAlign> align;
  switch (settings.Kind) {
    case alignPatience:
      align = DvPatienceAlign(AJob, *this, settings, first, last, AOnAdd);
      break;
    case alignQuick:
      align = DvQuickAlign(AJob, *this, settings, first, last, AOnAdd);
      break;
    case alignNone:
    case alignSmart:
      align = DvSmartAlign(AJob, *this, settings, first, last, AOnAdd);
      break;
  }
  align->Run();
  align->Flush();
}

