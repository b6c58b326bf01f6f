// Text reports: the report state of Text Compare, its meta report and the
// save-panel defaults of its layouts.
//
// TTextReportState (a TFileReportState, DvFileReport.h) holds the text
// options: the layout (side by side, summary, interleaved, patch, CSV
// statistics, XML), the patch style, the strike-out sides of the interleaved
// layout and the context lines. Its BuildMetaReport runs on the report job's
// worker while the engine holds the session lock; it reads the text map
// through its accessors and adds the items one by one, so the engine can
// spill them to its item file:
//   - the rows of the show mask (the layout's, or the display filter), with
//     ContextLines unshown rows before and after each block; blocks at most
//     twice that far apart merge, farther ones get a TTextMetaGap between;
//   - the first row of a block and every section transition of the map
//     start a section (TTextMetaSectionFirstItem, whose SectionKind is
//     rewritten in the item file when a later row of the section changes
//     it); the last row of a section has LastInSection;
//   - the map's closing end-of-file row is neither reported nor counted;
//   - every row of the range, reported or not, is counted into the closing
//     TTextMetaSummary.
// Line text comes from the map's UTF-16 segments (for the patch, statistics
// and summary layouts, which show no segment styles, from its UTF-16 line as
// one segment, no segments computed), so it is always UTF-8: a byte that was
// not UTF-8 in the file arrives as U+FFFD. The patch layout's items also
// carry each line's own bytes and ending (encoded back into the side's code
// page, whatever the rules say of endings), which a patch file holds.
//
// The layouters (TextReportLayouts) register their classes by layout with a
// TTextLayouterRegistration; GetLayouterClass answers them.
#pragma once

#include "DvFileReport.h"
#include "DvReport.h"
#include "DvFileSessionHelpers.h"
#include "DvMetaReport.h"
#include "DvReportStates.h"
#include "VtLineParse.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TSession;
class TStream;
class TTextSession;

// The layouts of text reports: layoutSideBySide and layoutSummary
// (TBasicLayout), then these; the value is the stored Layout.
enum TTextLayout : std::int32_t { layoutInterleaved = 2, layoutPatch, layoutStats, layoutXML };
inline constexpr std::int32_t TextLayoutCount = layoutXML + 1;

inline constexpr TVtResourceString STextReportDiffSections{"textreport.sdiffsections", "%d difference section(s)"};
inline constexpr TVtResourceString STextReportConflictSections{"textreport.sconflictsections",
                                                               "%d conflict section(s)"};
inline constexpr TVtResourceString STextReportWithContext{"textreport.swithcontext", "With Context"};

// ---------------------------------------------------------------------------
// Meta items

// One run of one side's text in a row.
struct TTextMetaSeg {
  std::string DisplayStr;  // as shown: tabs expanded, other controls U+25A1
  std::string RawStr;      // as in the file
  std::int32_t StyleIndex = 0;  // 0 none, 1 to 3 the difference (DiffToSegStyleIndex), 4 + k grammar element k
  friend bool operator==(const TTextMetaSeg&, const TTextMetaSeg&) = default;
};
using TTextMetaSegDynArray = std::vector<TTextMetaSeg>;

// One reported row; the arrays are indexed by fsLeft and fsRight.
class TTextMetaItem : public TMetaItem {
public:
  // The line's own ending when the rules compare endings or the layout is
  // the patch, else leLF.
  std::array<TVtLineEnding, 2> LineEnding{leLF, leLF};
  // The patch layout's: the line's own bytes with its ending, as the file
  // holds them (its code page, a byte-order mark before the first line).
  std::array<std::string, 2> Bytes;
  bool LastInSection = false;
  std::array<bool, 2> Missing{};
  // 1-based; for a missing side the number of the nearest line above (0 at the top).
  std::array<std::int32_t, 2> LineNum{};
  std::array<TTextMetaSegDynArray, 2> Segs;
  TFileStat Stat = statNo;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// The first reported row of a section.
class TTextMetaSectionFirstItem : public TTextMetaItem {
public:
  // statNo same rows, statSigLeft left only, statSigRight right only,
  // statSigDiff changed or mixed rows.
  TFileStat SectionKind = statNo;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// Skipped rows between two reported blocks.
class TTextMetaGap : public TMetaItem {};

// Always the last item: the files' times and the line counts of every row
// of the reported ranges.
class TTextMetaSummary : public TMetaItem {
public:
  // "yyyy-mm-dd hh:nn:ss.000000000 +hhmm" (the zone as diff writes it);
  // empty without a file entry.
  std::array<std::string, 2> Dates;
  std::int32_t InsigAddCount = 0;
  std::int32_t InsigDelCount = 0;
  std::int32_t InsigModCount = 0;
  std::int32_t InsigOrigCount = 0;
  std::int32_t SigAddCount = 0;
  std::int32_t SigDelCount = 0;
  std::int32_t SigModCount = 0;
  std::int32_t SigOrigCount = 0;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// ---------------------------------------------------------------------------
// TTextReportState

class TTextReportState : public TVtPersistentOf<TTextReportState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  // ContextLines from the preference TextContextLines (6 without preferences).
  explicit TTextReportState(TVtPersistent* AOwner = nullptr);

  // Option indexes of the change notices, after the base state's.
  enum : std::int32_t { ipLeftIsSrc = ipWrapMode + 1, ipPatchKind, ipShowContext, ipRightIsSrc };

  // Stored ("LeftIsSrc", "PatchKind", "RightIsSrc"); each setter does
  // nothing when the value is unchanged, else sends its notices before and
  // after. PatchKind and ShowContext drop the built meta report; the
  // strike-out sides only change the rendering.
  bool LeftIsSrc() const { return FLeftIsSrc; }
  void SetLeftIsSrc(bool Value);
  TFilePatchKind PatchKind() const { return FPatchKind; }
  void SetPatchKind(TFilePatchKind Value);
  bool RightIsSrc() const { return FRightIsSrc; }
  void SetRightIsSrc(bool Value);
  // Not stored: the session state's ShowContext when bound to a session.
  bool ShowContext() const { return FShowContext; }
  void SetShowContext(bool Value);
  // Not stored: the context rows around reported blocks; a change drops the
  // built meta report.
  std::int32_t ContextLines() const { return FContextLines; }
  void SetContextLines(std::int32_t Value);

  // The layouter class registered for the current layout; EVtAssertionFailed
  // when none is.
  TLayouterClass GetLayouterClass() const override;
  // The inherited name, then ", With Context" when ShowContext is set.
  std::string GetDisplayFilterName(const TSession* Session) const override;
  // False only for the statistics.
  bool HasInsigIgnored(std::int32_t Layout) const override;
  bool HasNums() const override { return true; }
  // Side by side, interleaved and XML.
  bool UsesDisplayFilter(std::int32_t Layout) const override;
  // Side by side and interleaved.
  bool UsesStyleKind(std::int32_t Layout) const override;
  // The inherited rule, and PatchKind, ShowContext and ContextLines drop
  // the built meta report after they change.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  // The inherited step, then ShowContext from the text session's state.
  void SessionInit(TSession& Session) override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;

  std::string ID() const override { return "Text"; }
  // The line texts ("%d same line(s)", ...); for a merge every statistic
  // has one, else only the nine of two-way comparisons.
  std::string SummaryStr(TFileStat Stat, bool Merge) const override;

private:
  bool FLeftIsSrc = false;
  TFilePatchKind FPatchKind = patchNormal;
  bool FRightIsSrc = false;
  bool FShowContext = false;
  std::int32_t FContextLines;
};

// Registers the layouter class of a text layout, from a namespace-scope
// object of the layouter's unit.
struct TTextLayouterRegistration {
  TTextLayouterRegistration(std::int32_t Layout, TLayouterClass Class);
};

// The save panel's defaults for the state's report: the plain-text or HTML
// values of every report, and for plain-text (or printer) output of the
// patch, statistics and XML layouts "patch", "csv" or "xml" with their file
// name and filter.
TReportSaveDialogInit TextReportSaveDialogInit(const TTextReportState& State);
