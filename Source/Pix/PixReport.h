// The picture report: the tag report of picture comparisons ("Pix" in its
// HTML class names) with a picture part in front. Side by side, the first
// meta item carries the difference picture as a user image of the report
// (PNG bytes from the picture module's encoder, named "Pix" and the time
// to the millisecond, made again until it differs from the last name of the
// run); the HTML and print outputs show it above the tag rows, plain text
// leaves it out. The summary counts the pixels by status before the tag
// counts, under "Metadata:".
//
// The state copies the picture colours when it is made; Apply puts them
// into the session state's colour slots, so a script's comparison paints
// with them. Registered with the state classes and as the folder script's
// picture-report command.
#pragma once

#include "DvTagReport.h"
#include "PixMap.h"
#include "PixSessionState.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TPixSession;

inline constexpr TVtResourceString SSummarySamePixels{"pixreport.ssummarysame", "%d same pixel(s)"};
inline constexpr TVtResourceString SSummaryInsigIgnoredPixels{"pixreport.ssummaryinsigignored",
                                                              "%d ignored unimportant difference pixel(s)"};
inline constexpr TVtResourceString SSummaryInsigDiffPixels{"pixreport.ssummaryinsigdiff",
                                                           "%d unimportant difference pixel(s)"};
inline constexpr TVtResourceString SSummaryLeftPixels{"pixreport.ssummaryleft", "%d left orphan pixel(s)"};
inline constexpr TVtResourceString SSummaryRightPixels{"pixreport.ssummaryright", "%d right orphan pixel(s)"};
inline constexpr TVtResourceString SSummarySigDiffPixels{"pixreport.ssummarysigdiff",
                                                         "%d important difference pixel(s)"};
inline constexpr TVtResourceString SSummaryTags{"pixreport.ssummarytags", "Metadata:"};
inline constexpr TVtResourceString SPixReportNoPicture{"pixreport.snopicture",
                                                       "The difference picture is not available."};

// The first item of a picture report.
class TPixMetaBody : public TMetaItem {
public:
  // The report image of the difference picture; -1 for none.
  std::int32_t ImageId = -1;
  // Pixels by status; all 0 unless the layout is the summary.
  TPixStatCounts StatCounts;

  // After the base item: ImageId, then the six counts in status order as
  // 64-bit integers.
  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

class TPixReportState : public TVtPersistentOf<TPixReportState, TTagReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  explicit TPixReportState(TVtPersistent* AOwner = nullptr);

  // The picture colours when the state was made, by the session state's
  // slots: background, difference, same and similar.
  TColor PixColor(TPixStateColor Slot) const { return FColors[Slot]; }
  void SetPixColor(TPixStateColor Slot, TColor Value) { FColors[Slot] = Value; }

  std::string ID() const override { return "Pix"; }
  TLayouterClass GetLayouterClass() const override;
  bool UsesDisplayFilter(std::int32_t /*Layout*/) const override { return false; }
  bool UsesInsigIgnored(std::int32_t Layout) const override { return Layout == layoutSummary; }
  // The inherited step, then the four colours into the session state.
  void Apply(TSession& Session) override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;

  // The pixel summary format of Stat ("%d same pixel(s)", ...).
  static std::string SummaryStrEx(TPixStat Stat);
  // The name of the next difference picture of this run: "Pix" and the
  // time as "yyyy-mm-dd_hh-nn-ss-z", never the name made last.
  static std::string NewImageName();

private:
  std::array<TColor, 4> FColors{};
};

class TPixSideBySideLayouter : public TTagSideBySideLayouter {
public:
  explicit TPixSideBySideLayouter(TReportState& AState);
  // Index 0 is the picture; the first tag row opens the section.
  bool IsFirst(std::int32_t Index) const override { return Index == 1; }
  // Only inside the body, and not while the header row of the first tag row
  // is being rendered (a page break there repeats nothing).
  void RenderHeaderEx(bool Extended) override;
  // The picture (or the line saying it is missing) unless the output is
  // plain text; before the first tag row a gap (not in plain text) and the
  // column header.
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

private:
  TRenderedRow FImageRow;
  // Set while the header row of the first tag row is rendered.
  bool FExtended = false;
};

class TPixSummaryLayouter : public TTagSummaryLayouter {
public:
  using TTagSummaryLayouter::TTagSummaryLayouter;
  // The body: a line per pixel count above 0, then with tag rows a gap
  // (after a count line) and "Metadata:".
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;
};

// The lines of a picture session's info: a line per pixel count above 0
// (under the session state's InsigIgnored); when the tag rows differ an
// empty line (after count lines) and "Metadata:"; then the tag lines.
std::vector<std::string> PixInfoLines(const TPixSession& Session, const TPixReportState& State);
