// The picture colours (class TPixColors of the colours file): whether a
// checkerboard shows behind transparent pixels, and the four colours the
// difference picture is painted with. The picture view copies the colours
// into its session's state (TPixSessionState) before each comparison.
//
// Property indexes: 0 ShowCheckerboard, 1 BGColor, 2 DiffColor, 3 SameColor,
// 4 SimilarColor. Colours are 0x00BBGGRR.
#pragma once

#include "DvColors.h"

#include <cstdint>

class TPixColors : public TVtPersistentOf<TPixColors, TColors> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TPixColors(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipShowCheckerboard = 0, ipBGColor = 1, ipDiffColor = 2, ipSameColor = 3, ipSimilarColor = 4 };
  static constexpr TColor BGColorDefault = 0x232E2E, DiffColorDefault = 0x0000FF, SameColorDefault = 0x000000,
                          SimilarColorDefault = 0xFF0000;

  bool ShowCheckerboard() const { return Bools(ipShowCheckerboard); }
  TColor BGColor() const { return Colors(ipBGColor); }
  TColor DiffColor() const { return Colors(ipDiffColor); }
  TColor SameColor() const { return Colors(ipSameColor); }
  TColor SimilarColor() const { return Colors(ipSimilarColor); }
};

// The colours file's instance, made and loaded on first use; raises
// EVtAssertionFailed before the colours manager exists.
TPixColors& GetPixColors();
