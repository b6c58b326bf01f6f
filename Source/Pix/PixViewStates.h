// The remembered state of the picture views (TPixViewState, and the state
// class of the picture comparison view, TPixCompareState): the share of the
// difference row, of the left pane and of the tag tree's left value column
// (per mille), the metadata panel's width and the zoom, besides the file
// views' keys. Each key is a property; a change notifies the view.
#pragma once

#include "DvViewStates.h"

#include <cstdint>

class TPixViewState : public TVtPersistentOf<TPixViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TPixViewState(TVtPersistent* AOwner = nullptr);

  // No Booleans; the integers from index 10: the ratios 0 .. 1000, TagWidth
  // at least 1, ZoomPct 1 .. 2000.
  enum : std::int32_t {
    ipCenterRatio = ipShowWS + 1,
    ipLeftRatio,
    ipTagLeftRatio,
    ipTagWidth,
    ipZoomPct,
  };
  static constexpr std::int32_t ZoomPctMin = 1, ZoomPctMax = 2000;

  std::int32_t GetBoolLow() const override { return ipCenterRatio; }
  // Clamps ZoomPct and TagWidth before storing.
  void SetInts(std::int32_t Index, std::int32_t Value) override;

protected:
  // The property table.
  static constexpr auto Props();
};

class TPixCompareState : public TVtPersistentOf<TPixCompareState, TPixViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
