// Tag reports: the aligned rows of a tag session (picture metadata, media
// tags) side by side, a name and a value per side with a difference token
// between them, or as a summary of counts by status. Picture and media
// reports derive their states from TTagReportState.
//
// BuildMetaReport runs on the report job's worker under the session's lock
// and reads the tag map: the top-level rows in order, a parent's children
// when the layout is the summary or the parent is expanded in the session's
// tree; a row shows when the layout is the summary or its show conditions
// meet the display filter. Each row becomes a TTagMetaItem with the tree
// cues of both sides: "+" a child with a later visible sibling on that side,
// "\" the last such child, "|" a line passing a side that lacks the child,
// " " nothing.
#pragma once

#include "DvFileReport.h"
#include "DvMetaReport.h"
#include "DvReportScript.h"

#include <array>
#include <cstdint>
#include <string>

class TTagSession;

// One row of a tag report; the arrays are indexed by fsLeft and fsRight.
class TTagMetaItem : public TMetaItem {
public:
  bool Expanded = false;
  bool IsLeaf = false;
  std::array<std::string, 2> Cues;
  // Empty where the row lacks the side.
  std::array<std::string, 2> Names;
  // Leaves: the value's difference segments.
  std::array<TFileSegDynArray, 2> Segs;
  std::uint8_t Level = 0;
  // Rows that are not expanded.
  TFileMods Mods;
  // Leaves.
  TFileStat Stat = statNo;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

class TTagReportState : public TVtPersistentOf<TTagReportState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool HasHeader() const override { return true; }
  // Side by side or the summary; nullptr for other layouts.
  TLayouterClass GetLayouterClass() const override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;
};

class TTagLayouter : public TFileLayouter {
public:
  using TFileLayouter::TFileLayouter;
  TTagReportState& GetState() const;
};

class TTagSideBySideLayouter : public TTagLayouter {
public:
  explicit TTagSideBySideLayouter(TReportState& AState);
  void RenderHeader() override;
  // The column names of both sides; Multi for a report of several children.
  virtual void RenderHeaderEx(bool Multi);
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

  // Cells of both rows: name, value per side, the token between them.
  static constexpr std::int32_t CiName(TFile2Side Side) { return Side == fsLeft ? 0 : 3; }
  static constexpr std::int32_t CiValue(TFile2Side Side) { return Side == fsLeft ? 1 : 4; }
  static constexpr std::int32_t CiToken = 2;

private:
  void AddSide(const TTagMetaItem& Item, TFile2Side Side);
};

class TTagSummaryLayouter : public TTagLayouter {
public:
  explicit TTagSummaryLayouter(TReportState& AState);
  // One line per status with leaves, in status order.
  void RenderBody() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

private:
  std::array<std::int64_t, statSigDiff + 1> FCounts{};
};

// The script words of the tag reports (picture and media): defaults of
// display all with unimportant differences shown; layouts "side-by-side"
// and "summary"; the display words and "ignore-unimportant".
void TagReportScriptInit(TReportState& State);
bool TagReportScriptParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                             std::string& Warning);

// The lines of a tag session's info: every leaf row counted by its status
// under the session state's InsigIgnored, one summary line per status.
std::vector<std::string> TagInfoLines(const TTagSession& Session, const TFileReportState& State);
