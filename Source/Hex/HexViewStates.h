// The remembered state of the hex views (THexViewState, and the state class
// of the hex comparison view, THexCompareState): the byte layout, the left
// pane's share, the typing mode and the shown parts, besides the file
// views' keys. Each key is a property; a change notifies the view.
#pragma once

#include "DvViewStates.h"

#include <cstdint>
#include <string_view>

class THexViewState : public TVtPersistentOf<THexViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit THexViewState(TVtPersistent* AOwner = nullptr);

  // The Booleans from index 10, then the integers (ContextCount at least 0,
  // GroupByteCount and GroupCount at least 1, LeftRatio 0 .. 1000).
  enum : std::int32_t {
    ipGroupCountDetect = ipShowWS + 1,
    ipOverwriting,
    ipShowItemNum,
    ipShowThumbnail,
    ipContextCount,
    ipGroupByteCount,
    ipGroupCount,
    ipLeftRatio,
  };

  std::int32_t GetBoolLow() const override { return ipGroupCountDetect; }

protected:
  // The property table.
  static constexpr auto Props();
};

class THexCompareState : public TVtPersistentOf<THexCompareState, THexViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The number base the Go To dialog last confirmed.
enum THexGoToKind : std::uint8_t { gotoDec, gotoHex };
inline constexpr std::string_view HexGoToKindNames[] = {"gotoDec", "gotoHex"};
inline constexpr TVtEnumTypeInfo HexGoToKindInfo{"THexGoToKind", HexGoToKindNames};

// The Go To dialog's remembered base (stored key Kind, default gotoDec).
class THexGoToState : public TVtPersistentOf<THexGoToState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t { ipKind };
  THexGoToKind Kind() const { return FKind; }
  // Brackets a change with change notices; nothing when unchanged.
  void SetKind(THexGoToKind Value);

private:
  THexGoToKind FKind = gotoDec;
};
