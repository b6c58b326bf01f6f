// Hex reports: the report state of Hex Compare, its meta items and the three
// layouts (side by side, summary, interleaved).
//
// THexReportState (a TFileReportState, DvFileReport.h) copies the session
// state's context rows, bytes per group and groups per row when it is bound
// to a session. Its BuildMetaReport runs on the report job's worker while
// the engine holds the session lock and turns the map rows into report rows
// of bytes-per-row map rows (THexMetaItem): for each side the hex digits and
// the characters of its bytes, as segments of equal (0), differing (3) and
// filler (4) bytes. With the differences-only filter the context rows show
// around differences and hidden stretches become THexMetaGap items; a
// THexMetaSummary with the rows counted by kind closes every meta report.
//
// Characters: a byte is its ANSI character (VtAnsiByteToWideChar) when it
// prints in the body font, else "."; the test goes through a hook that the
// GUI's print support installs. Without one, printable ASCII prints itself
// and every other byte prints ".".
#pragma once

#include "DvFileReport.h"
#include "DvMetaReport.h"
#include "DvReportStates.h"
#include "DvFileSessionHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStream;

enum class THexLayout : std::int32_t { layoutSideBySide, layoutSummary, layoutInterleaved };
inline constexpr std::int32_t HexLayoutCount = 3;

inline constexpr TVtResourceString SHexSummaryNo{"dlghexreport.ssummaryno", "%d same byte(s)"};
inline constexpr TVtResourceString SHexSummarySigLeft{"dlghexreport.ssummarysigleft", "%d left orphan byte(s)"};
inline constexpr TVtResourceString SHexSummarySigRight{"dlghexreport.ssummarysigright", "%d right orphan byte(s)"};
inline constexpr TVtResourceString SHexSummarySigDiff{"dlghexreport.ssummarysigdiff", "%d difference byte(s)"};

// Whether Char (UTF-8) prints in a report body of font Font: its glyph is as
// wide as ".".
using THexReportPrintsHook = bool (*)(const TVtFontDef& Font, std::string_view Char);
void HexReportSetPrintsHook(THexReportPrintsHook Hook);

// ---------------------------------------------------------------------------
// Meta items

// A run of one side's bytes of one kind: 0 equal, 3 differing, 4 filler.
struct THexMetaSeg {
  std::string Chars;
  std::string Hex;
  std::int32_t Kind = 0;
  friend bool operator==(const THexMetaSeg&, const THexMetaSeg&) = default;
};
using THexMetaSegs = std::vector<THexMetaSeg>;

inline constexpr std::int32_t HexSegEqual = 0;
inline constexpr std::int32_t HexSegDiff = 3;
inline constexpr std::int32_t HexSegFiller = 4;

// One report row; the arrays are indexed by fsLeft and fsRight.
class THexMetaItem : public TMetaItem {
public:
  bool HasDiff = false;
  // The row begins or ends a group of rows with the same HasDiff.
  bool GroupStart = false;
  bool GroupEnd = false;
  // The content index of the side's first byte in the row; -1 for none.
  std::array<std::int64_t, 2> Offsets{-1, -1};
  std::array<THexMetaSegs, 2> Segs;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// Hidden rows between two shown stretches.
class THexMetaGap : public TMetaItem {};

// Always the last item: every map row counted by kind, in TFile1Mod order.
class THexMetaSummary : public TMetaItem {
public:
  std::array<std::int64_t, 4> Counts{};
  // The count of statNo, statSigLeft, statSigRight, statSigDiff; 0 else.
  std::int64_t StatAmt(TFileStat Stat) const;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// ---------------------------------------------------------------------------
// THexReportState

class THexReportState : public TVtPersistentOf<THexReportState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  explicit THexReportState(TVtPersistent* AOwner = nullptr);

  THexLayout Layout() const { return static_cast<THexLayout>(GetLayout()); }
  void SetHexLayout(THexLayout Value) { SetLayout(static_cast<std::int32_t>(Value)); }
  // Copied from the session state by SessionInit.
  std::int32_t ContextCount() const { return FContextCount; }
  std::int32_t GroupByteCount() const { return FGroupByteCount; }
  std::int32_t GroupCount() const { return FGroupCount; }
  void SetRowLayout(std::int32_t AContextCount, std::int32_t AGroupByteCount, std::int32_t AGroupCount);
  // Map-row ranges (first, last), reported when SelectionOnly is on.
  std::vector<std::pair<std::int64_t, std::int64_t>> MapSelection;

  TLayouterClass GetLayouterClass() const override;
  bool HasInsigIgnored(std::int32_t /*Layout*/) const override { return false; }
  bool HasNums() const override { return true; }
  bool UsesStyleKind(std::int32_t Layout) const override;
  // The inherited rule; a change of the body font also drops the built meta
  // report (the font decides which characters print).
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void SessionInit(TSession& Session) override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;

  std::string ID() const override { return "Hex"; }
  std::string SummaryStr(TFileStat Stat, bool Merge) const override;

private:
  std::int32_t FContextCount = 16;
  std::int32_t FGroupByteCount = 8;
  std::int32_t FGroupCount = 1;
};
