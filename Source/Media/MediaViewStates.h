// The remembered state of the media views (TMediaViewState, and the state
// class of the Media Compare view, TMediaCompareState): the share of the
// left pane (per mille) and whether the details panel shows, besides the
// file views' keys; and the media find bar's options (TMediaFindState),
// kept apart from the other views'.
#pragma once

#include "DvFileFind.h"
#include "DvViewStates.h"

#include <cstdint>

class TMediaViewState : public TVtPersistentOf<TMediaViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TMediaViewState(TVtPersistent* AOwner = nullptr);

  // ShowDetails the Boolean at index 10, LeftRatio (0 .. 1000) the integer
  // after it.
  enum : std::int32_t {
    ipShowDetails = ipShowWS + 1,
    ipLeftRatio,
  };
  std::int32_t GetBoolLow() const override { return ipShowDetails; }

protected:
  static constexpr auto Props();
};

class TMediaCompareState : public TVtPersistentOf<TMediaCompareState, TMediaViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TMediaFindState : public TVtPersistentOf<TMediaFindState, TFileFindState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
