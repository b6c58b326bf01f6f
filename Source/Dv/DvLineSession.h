// Line sessions: the file comparisons whose sides are lists of text lines
// (text and table comparisons derive from TLineSession).
//
// - TLineAlignDef and TLineRules: how the lines of two sides are aligned,
//   stored with the rules of every line kind.
// - TLineMapList: a compact snapshot of aligned rows (which row holds a line
//   of which side), stored and restored through callbacks.
#pragma once

#include "DvAlignLines.h"
#include "DvFileMods.h"
#include "DvSessions.h"
#include "VtValueLists.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

class TVtSettingsFiler;

inline constexpr std::string_view AlignKindNames[] = {"alignNone", "alignPatience", "alignQuick", "alignSmart"};
inline constexpr TVtEnumTypeInfo AlignKindInfo{"TDvAlignKind", AlignKindNames};

// ---------------------------------------------------------------------------
// Alignment settings

struct TLineAlignDef {
  TDvAlignKind AlignKind = alignNone;
  bool NeverAlignDiffs = false;
  std::int32_t SkewTolerance = 1;
  bool UseCloseness = false;

  // Reads "Kind" (ShortKey) or "AlignKind", "NeverAlignDiffs",
  // "SkewTolerance" and "UseCloseness" at the filer's current level; missing
  // values give alignSmart, false, 2000 and true. With ShortKey the result
  // is fixed up.
  void Read(TVtSettingsFiler& Filer, bool ShortKey);
  // Writes the same keys, leaving out those defaults; no fixing up.
  void Write(TVtSettingsFiler& Filer, bool ShortKey) const;
  // NeverAlignDiffs turns UseCloseness off; a SkewTolerance below 2 becomes 1.
  void FixUp();

  friend bool operator==(const TLineAlignDef&, const TLineAlignDef&) = default;
};

// The rules every line kind shares: one alignment definition, property index 0.
class TLineRules : public TVtPersistentOf<TLineRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t { ipAlignDef = 0 };

  const TLineAlignDef& AlignDef() const { return FAlignDef; }
  // Stores Def fixed up; a change is announced as ipAlignDef.
  void SetAlignDef(TLineAlignDef Def);

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  TLineAlignDef FAlignDef;
};

// ---------------------------------------------------------------------------
// Snapshots of aligned rows

// The line index of an input side at a row of a sheet; -1 for none.
using TLineMapGetConIndexFunc = std::function<std::int32_t(TFileInSide Side, std::int32_t Sheet, std::int32_t Index)>;
using TLineMapSetConIndexProc =
    std::function<void(TFileInSide Side, std::int32_t Sheet, std::int32_t Index, std::int32_t ConIndex)>;

// For every stored row and input side, whether the row holds a line of that
// side. The lines of one side follow each other row by row, so the first
// line index of each side and the flags give every line index back.
class TLineMapList {
public:
  static constexpr int InSideCount = 3;
  using TIndices = std::array<std::int32_t, InSideCount>;

  std::int32_t Count() const { return FCount; }
  // The first line index of Side; -1 when no row holds one.
  std::int32_t First(TFileInSide Side) const { return FFirst[Side]; }
  bool GetExists(std::int32_t Row, TFileInSide Side) const { return FExists[Side].Items(Row); }

  // Appends a row holding the sides whose index is not negative.
  void Add(const TIndices& Indices);
  void Clear();
  // Clears, then adds the rows First to Last of Sheet as GetIndex tells them.
  void Store(const TLineMapGetConIndexFunc& GetIndex, std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  // Tells SetIndex the line index of every stored row and input side, rows
  // numbered from Start; with SwapSides left and right trade places.
  void Restore(const TLineMapSetConIndexProc& SetIndex, std::int32_t Sheet, std::int32_t Start, bool SwapSides) const;
  // Row holds the end-of-file line LineIndex of Side.
  void UpdateEOF(std::int32_t Row, std::int32_t LineIndex, TFileInSide Side);

private:
  std::int32_t FCount = 0;
  std::array<TVtBooleanList, InSideCount> FExists;
  TIndices FFirst{-1, -1, -1};
};
