// The view state of picture sessions: besides the tag state (display
// filter, InsigIgnored, NameColWidth), whether the tags are compared too,
// the difference mode and tolerance, ghosting, and the four colours the
// difference picture is painted with.
//
// Property indexes: 5 CompareTags, 6 Ghost, 7 to 10 the background,
// significant-difference, same and similar colours, 11 Tolerance, 12
// DiffMode. The colours are working copies the picture view fills from the
// picture colours (PixColors.h) before each comparison: they are not stored
// and never make the state modified.
#pragma once

#include "DvTagSession.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <string_view>

enum TPixDiffMode : std::uint8_t { diffTolerance, diffRange, diffBlend };
inline constexpr std::string_view PixDiffModeNames[] = {"diffTolerance", "diffRange", "diffBlend"};
inline constexpr TVtEnumTypeInfo PixDiffModeInfo{"TPixDiffMode", PixDiffModeNames};

// The colour slots of the state, in index order from ipBGColor.
enum TPixStateColor : std::uint8_t { pscBG, pscSigDiff, pscSame, pscSimilar };

class TPixSessionState : public TVtPersistentOf<TPixSessionState, TTagSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TPixSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t {
    ipCompareTags = 5,
    ipGhost = 6,
    ipBGColor = 7,
    ipSigDiffColor = 8,
    ipSameColor = 9,
    ipSimilarColor = 10,
    ipTolerance = 11,
    ipDiffMode = 12,
  };
  static constexpr std::int32_t ToleranceDefault = 25;

  bool CompareTags() const { return FCompareTags; }
  void SetCompareTags(bool Value) { SetField(ipCompareTags, FCompareTags, Value); }
  bool Ghost() const { return FGhost; }
  void SetGhost(bool Value) { SetField(ipGhost, FGhost, Value); }
  // Clamped to 0..255.
  std::int32_t Tolerance() const { return FTolerance; }
  void SetTolerance(std::int32_t Value);
  TPixDiffMode DiffMode() const { return FDiffMode; }
  void SetDiffMode(TPixDiffMode Value) { SetField(ipDiffMode, FDiffMode, Value); }
  TColor StateColor(TPixStateColor Slot) const { return FColors[Slot]; }
  void SetStateColor(TPixStateColor Slot, TColor Value) { SetField(ipBGColor + static_cast<std::int32_t>(Slot), FColors[Slot], Value); }

  // The whole index space: indexes from 5 are the fields above.
  std::int32_t GetInts(std::int32_t Index) const;
  // Index 11 is clamped before it is stored.
  void SetInts(std::int32_t Index, std::int32_t Value) override;
  bool PropModified(std::int32_t Index) const override;

private:
  template <typename T>
  void SetField(std::int32_t Index, T& Field, T Value) { VtSetIndexedProp(*this, Index, Field, Value); }

  bool FCompareTags = true;
  bool FGhost = true;
  std::array<TColor, 4> FColors{};
  std::int32_t FTolerance = ToleranceDefault;
  TPixDiffMode FDiffMode = diffTolerance;
};

class TPixCompareSessionState : public TVtPersistentOf<TPixCompareSessionState, TPixSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
