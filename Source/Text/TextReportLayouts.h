// The six text report layouts, on TTextLayouter (a TFileLayouter,
// DvFileReport.h), each registered for its TTextLayout at start-up:
//   - side by side: a row per reported row, left and right text with a
//     marker column between ("=", "+-", "-+", "<>" on a section's first row)
//     and, with IncludeNums, a number column before each text;
//   - interleaved: one text column; a changed section's left lines come
//     before its right lines, each with its own number; the strike-out side
//     (LeftIsSrc, RightIsSrc) draws its lines struck out (cells 10, 12);
//   - summary: lines per statistic and the number of difference sections;
//   - patch: normal, context or unified diff lines, each written with its
//     line's own ending; a plain-text file holds each line's own bytes (its
//     code page, whatever the report's), "\ No newline at end of file"
//     after a line without an ending;
//   - statistics: CSV, one header row, a row per comparison, a "Total" row
//     over several;
//   - XML: a "dvreport" document with a "linecomp" element per reported row.
//
// Patch hunks: consecutive changed rows (a statistic from statInsigLeft on,
// or a side without a line) form one change, written as diff writes it (all
// left lines, then all right lines); rows with both lines and a lesser
// statistic are context. A side's range starts at its first line in the
// hunk, or at the line before when it has none there (0 at the top); a hunk
// keeps at most ContextLines context rows after its last change. File names
// in the headers show bytes that are not UTF-8 in their escaped form
// (VtUtf8Escaped) and are C-quoted when they hold a control character (or
// begin with a quote), so a header stays one line.
//
// Text reaches the reports as UTF-8 (TextReport.h); XML shows the control
// characters that XML cannot hold, even as references, as U+FFFD.
#pragma once

#include "DvFileReport.h"
#include "TextReport.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The interleaved layout's cell styles of the side that stays and of the
// struck-out side.
inline constexpr std::int32_t TextCellInsigAdd = 9;
inline constexpr std::int32_t TextCellInsigDel = 10;
inline constexpr std::int32_t TextCellSigAdd = 11;
inline constexpr std::int32_t TextCellSigDel = 12;
// Segment style of grammar element k: TextSegElementBase + k.
inline constexpr std::int32_t TextSegElementBase = 4;

// ---------------------------------------------------------------------------
// Pieces of the file formats

// One side's lines in a patch hunk, fed row by row.
class TTextPatchRange {
public:
  // A row: whether the side has a line there, and its LineNum (for a
  // missing side the line above).
  void Add(bool Present, std::int32_t LineNum);

  // The first line, or the line before the hunk when it has none.
  std::int32_t Start() const { return FStart; }
  std::int32_t Last() const { return FLast; }
  std::int32_t Count() const { return FCount; }
  // Normal form: "5" for one line or none (the line before), "5,7" for
  // several.
  std::string NormalText() const;
  // Context form: as the normal one, but none after line 5 is "6,5": patch
  // reads a lone "5" as line 5, so an empty side written so does not apply.
  std::string ContextText() const;
  // Unified form: "5" for one line, "5,3" for three, "4,0" for none.
  std::string UnifiedText() const;

private:
  std::int32_t FStart = 0;
  std::int32_t FLast = 0;
  std::int32_t FCount = 0;
  bool FSeen = false;
};

// A file name for a patch header: VtUtf8Escaped, then C-quoted ("\"a\\nb\"")
// when it holds a control character or begins with a quote.
std::string TextPatchName(std::string_view Name);
// A CSV row: a value holding a comma, a quote, CR or LF is quoted (quotes
// doubled); empty values at the end add nothing.
std::string TextCsvLine(const std::vector<std::string>& Values);
// Element text of the XML layout: bytes that are not UTF-8 and control
// characters other than tab, LF and CR become U+FFFD, then VtXMLEncode.
std::string TextXMLText(std::string_view Text);

// ---------------------------------------------------------------------------
// TTextLayouter

// The base of the text layouters: the interleaved cells 9 to 12, the
// grammar elements' segment styles (4 + k) and the text of meta segments.
class TTextLayouter : public TFileLayouter {
public:
  explicit TTextLayouter(TReportState& AState);

  TTextReportState& GetState() const;

  // By output format: printer DisplayStr, HTML DisplayStr with U+25A1 as
  // "?", plain text RawStr.
  std::string GetSegStr(const TTextMetaSeg& Seg) const;
  std::string GetStr(const TTextMetaSegDynArray& Segs) const;
  // The segments into Cell (one empty segment when there are none), and
  // CellStyle as the cell's style.
  void CellAddSegs(TRenderedCell& Cell, const TTextMetaSegDynArray& Segs, std::int32_t CellStyle) const;

  TVtColorStyle CellColorStyles(std::int32_t Kind, bool Mono) const override;
  bool CellStrikeout(std::int32_t Kind) const override;
  std::string HTMLCellNames(std::int32_t Kind) const override;
  std::string HTMLSegNames(std::int32_t Kind) const override;
  void HTMLStylesheetBuild(std::vector<std::string>& Lines) override;
  void HTMLStylesheetReplace(std::string& Line) override;
  TVtColorStyle SegColorStyles(std::int32_t Kind, bool Mono) const override;

protected:
  // GetSegStr of Seg appended to Out.
  void AppendSegStr(std::string& Out, const TTextMetaSeg& Seg) const;
  // The preference TextUseOrphanColor, read when the layouter is made.
  bool UseOrphanColor() const { return FUseOrphanColor; }
  // The cell style of a row's statistic (StatToCellStyleIndex).
  std::int32_t StatCellStyle(TFileStat Stat) const { return StatToCellStyleIndex(Stat, FUseOrphanColor); }

private:
  bool FUseOrphanColor;
  // CellAddSegs' text of the plain segments it joins, kept between calls.
  mutable std::string FPlainSegs;
};

class TTextSideBySideLayouter : public TTextLayouter {
public:
  explicit TTextSideBySideLayouter(TReportState& AState);
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

  // Body cell indexes (numbers -1 without IncludeNums).
  std::int32_t CiNum(TFile2Side Side) const { return FNum[Side]; }
  std::int32_t CiText(TFile2Side Side) const { return FText[Side]; }
  std::int32_t CiToken() const { return FToken; }

private:
  std::int32_t FNum[2] = {-1, -1};
  std::int32_t FText[2] = {};
  std::int32_t FToken = 0;
};

class TTextInterleavedLayouter : public TTextLayouter {
public:
  explicit TTextInterleavedLayouter(TReportState& AState);
  void RenderBody() override;

  static constexpr std::int32_t CiNum(TFile2Side Side) { return Side == fsLeft ? 0 : 1; }
  static constexpr std::int32_t CiText = 2;
};

class TTextSummaryLayouter : public TTextLayouter {
public:
  explicit TTextSummaryLayouter(TReportState& AState);
  void RenderBody() override;
};

// The layouts that write whole lines of a file format: one text cell and
// no widths to measure.
class TTextFileFormatLayouter : public TTextLayouter {
public:
  explicit TTextFileFormatLayouter(TReportState& AState);
  bool NeedsCellMeasuring() const override { return false; }
  bool SuppressTitle() const override { return true; }
};

class TTextPatchLayouter : public TTextFileFormatLayouter {
public:
  using TTextFileFormatLayouter::TTextFileFormatLayouter;

  void RenderBody() override;
  void RenderDisplayFilter() override {}
  // Error lines, then (except on a repeated page header) the file lines of
  // the patch style, when the comparison reported any row.
  void RenderHeader() override;

private:
  // Rows of one hunk, loaded while it is written.
  void RenderHunk(std::vector<TTextMetaItem*>& Items);
  // Prefix and the side's line with its ending, and the marker when the
  // line has none; nothing when the side has no line.
  void RenderSide(const TTextMetaItem& Item, TFile2Side Side, std::string_view Prefix);
};

class TTextStatsLayouter : public TTextFileFormatLayouter {
public:
  using TTextFileFormatLayouter::TTextFileFormatLayouter;

  void RenderBody() override;
  void RenderGap() override {}
  void RenderHeader() override {}
  void RenderMultiFooter() override;
  void RenderMultiHeader() override;
  bool SuppressPageBreaks() const override { return true; }

  void RenderCells(const std::vector<std::string>& Values) { RenderLine(TextCsvLine(Values)); }

private:
  // The summary counters summed over the comparisons, in column order.
  std::array<std::int64_t, 8> FTotals{};
};

class TTextXMLLayouter : public TTextFileFormatLayouter {
public:
  using TTextFileFormatLayouter::TTextFileFormatLayouter;

  void RenderFooter() override;
  void RenderGap() override {}
  void RenderHeader() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;
  void RenderMultiFooter() override;
  void RenderMultiHeader() override;

  // Value (element text) encoded; Attrs as given, each with its leading space.
  void RenderNode(std::int32_t Level, std::string_view Name, std::string_view Value, std::string_view Attrs);
  void RenderNodeBegin(std::int32_t Level, std::string_view Text);
  void RenderNodeEnd(std::int32_t Level, std::string_view Name);
  // Level tabs; two spaces a level when printing.
  std::string TabStr(std::int32_t Level) const;
};
