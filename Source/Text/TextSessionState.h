// The per-session display state of the text sessions.
//
// TTextSessionState adds to the file state: ShowContext (Boolean 4, stored),
// the show-center flag (Boolean 5) and the number of context rows (integer
// 6, default 6). Indices 5 and 6 follow the view and never mark a saved
// session modified. TTextCompareSessionState keeps the comparison's display
// filter (IsCompare); TTextMergeSessionState the merge's.
#pragma once

#include "DvFileSession.h"

#include <cstdint>

class TTextSessionState : public TVtPersistentOf<TTextSessionState, TFileSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TTextSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipShowContext = 4, ipShowCenter = 5, ipContextLines = 6 };
  static constexpr std::int32_t ContextLinesDefault = 6;

  bool ShowContext() const { return Bools(ipShowContext); }
  void SetShowContext(bool Value) { SetBools(ipShowContext, Value); }
  bool ShowCenter() const { return Bools(ipShowCenter); }
  void SetShowCenter(bool Value) { SetBools(ipShowCenter, Value); }
  std::int32_t ContextLines() const { return Ints(ipContextLines); }
  void SetContextLines(std::int32_t Value) { SetUInts(ipContextLines, Value); }

  bool PropModified(std::int32_t Index) const override;
};

class TTextCompareSessionState : public TVtPersistentOf<TTextCompareSessionState, TTextSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  // The display filter starts as the comparison's: no same or conflict rows.
  explicit TTextCompareSessionState(TVtPersistent* AOwner = nullptr);
};

class TTextMergeSessionState : public TVtPersistentOf<TTextMergeSessionState, TTextSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
