// Line alignment of two texts in memory, mapped files for one: their lines
// end at line feeds, the line feed included (a last line without one differs
// from the same line with one), and are matched by their bytes.
//
// The lines the two texts share at their start and at their end are found by
// comparing bytes and only counted; the lines between are split once, at
// construction, for the quick aligner's input. Lines inside the equal ends
// are split only when lines there are asked for, one or a stretch.
#pragma once

#include "DvAlignLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The number of line feeds in Text.
std::size_t DvCountLineFeeds(std::string_view Text);
// Where each line of Text ends, its line feed included; a last line without
// one ends at the end of Text.
std::vector<std::size_t> DvLineEnds(std::string_view Text);

class TDvBufferAlignLines : public TDvAlignLines {
public:
  // The texts must stay unchanged while this exists. More lines than a
  // 32-bit line number holds raise EArgumentException.
  TDvBufferAlignLines(std::string_view Src, std::string_view Tgt);

  TDvAlignKind Kind = alignQuick;
  bool NeverAlignDiffs = false;

  TDvAlignSettings GetSettings() override { return {.Kind = Kind, .NeverAlignDiffs = NeverAlignDiffs}; }
  bool GetExists(TDvAlignSide Side, std::int32_t Index) override;
  std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness) override;
  std::string GetStr(TDvAlignSide Side, std::int32_t Index) override;
  // The equal ends of the whole texts (none for other ranges), and the
  // lines between them as split at construction.
  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override;

  // The lines as split, whole and important, weighing as any such line.
  std::int32_t PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                            TDvAlignLineData& Data) override;
  // The lines as split.
  void PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                             TDvAlignLineData& Data) override;

  std::int32_t LineCount(TDvAlignSide Side) const { return FCount[Of(Side)]; }
  // The lines both texts share at their start and at their end.
  std::int32_t EqualHead() const { return FHead; }
  std::int32_t EqualTail() const { return FTail; }
  // Line Index of a side with its line feed; raises EArgumentException for a
  // line that does not exist.
  std::string_view Line(TDvAlignSide Side, std::int32_t Index);

private:
  static int Of(TDvAlignSide Side) { return Side == TDvAlignSide::src ? 0 : 1; }
  // The ends of the lines First..Last, which exist.
  TDvAlignTexts Texts(int Side, std::int32_t First, std::int32_t Last);

  std::array<std::string_view, 2> FText;
  std::array<std::int32_t, 2> FCount{};
  std::int32_t FHead = 0, FTail = 0;
  // The lines between the equal ends: from byte FMiddleStart on.
  std::array<std::size_t, 2> FMiddleStart{};
  std::array<std::vector<std::size_t>, 2> FMiddleEnds;
  // Every line, split when first needed.
  std::array<std::once_flag, 2> FAllSplit;
  std::array<std::vector<std::size_t>, 2> FAllEnds;
};
