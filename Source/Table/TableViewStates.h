// The remembered state of the table views (TTableViewState, and the state
// class of the table comparison view, TTableCompareState): the details
// strip, row numbers, the thumbnail and the left pane's share, besides the
// file views' keys. Each key is a property; a change notifies the view.
// The table view's find bar keeps its options in TTableFindState: the file
// views' find options with the replace row (Replace) and the recent
// replacement texts (ReplaceItems).
#pragma once

#include "DvFileFind.h"
#include "DvViewStates.h"

#include <cstdint>

class TTableViewState : public TVtPersistentOf<TTableViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTableViewState(TVtPersistent* AOwner = nullptr);

  // The Booleans from index 10, then LeftRatio (0 .. 1000, default 500).
  enum : std::int32_t {
    ipDetailsColDetectSize = ipShowWS + 1,
    ipShowDetails,
    ipShowDetailsWS,
    ipShowItemNum,
    ipShowThumbnail,
    ipLeftRatio,
  };

  std::int32_t GetBoolLow() const override { return ipDetailsColDetectSize; }

protected:
  static constexpr auto Props();
};

class TTableCompareState : public TVtPersistentOf<TTableCompareState, TTableViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TTableFindState : public TVtPersistentOf<TTableFindState, TFileFindState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
