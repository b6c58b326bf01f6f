/*
 * Builds and renders the report of a picture comparison, and the text lines of a session's info.
 * BuildMetaReport puts one TPixMetaBody, holding an image number or the pixel counts, in front of
 * the tag rows that the inherited step adds. The layouter chosen by GetLayouterClass later
 * recognises that body by dynamic_cast and draws its part around the inherited rendering.
 * SummaryStrEx supplies the count lines of both the summary layout and PixInfoLines, so the two
 * read alike.
 */
#include "PixReport.h"

#include "DvPrefs.h"
#include "DvReport.h"
#include "DvReportScript.h"
#include "PixColors.h"
#include "PixContent.h"
#include "PixSession.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtPersistent.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <mutex>

// ---------------------------------------------------------------------------
// The meta item

namespace {

const TMetaItemClassRegistration<TPixMetaBody> PixMetaBodyRegistration;

}  // namespace

void TPixMetaBody::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  ImageId = VtReadInt(AStream);
  // The counts carry no names or length in the stream, so the order and number of PixStats is the
  // format. Save has to walk the same list.
  for (const TPixStat stat : PixStats) StatCounts[stat] = VtReadInt64(AStream);
}

void TPixMetaBody::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteInt(AStream, ImageId);
  for (const TPixStat stat : PixStats) VtWriteInt64(AStream, StatCounts[stat]);
}

// ---------------------------------------------------------------------------
// The state

constinit const TSessionReportStateClassRec TPixReportState::ClassRec{
    VtClassRecInit<TPixReportState>("TPixReportState"), &TPixCompareSession::ClassRec};

namespace {

const TPrefsClassRegistration<TPixReportState> PixReportStateRegistration(GetStateClasses());

const TReportScriptRegistration PixReportScriptRegistration({
    .Kind = "picture",
    .Commands = {"picture-report"},
    .StateClass = &TPixReportState::ClassRec,
    .SessionClass = &PixCompareSessionClass,
    .Init = TagReportScriptInit,
    .ParseArg = TagReportScriptParseArg,
});

}  // namespace

TPixReportState::TPixReportState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Without the colours file (tools, tests) the defaults of the picture colours.
  if (!ColorsManager) {
    FColors = {TPixColors::BGColorDefault, TPixColors::DiffColorDefault, TPixColors::SameColorDefault,
               TPixColors::SimilarColorDefault};
    return;
  }
  const TPixColors& colors = GetPixColors();
  // Same order as the TPixStateColor slots, because Apply and PixColor match positions in this
  // array with slots by number.
  FColors = {colors.BGColor(), colors.DiffColor(), colors.SameColor(), colors.SimilarColor()};
}

TLayouterClass TPixReportState::GetLayouterClass() const
{
  switch (GetLayout()) {
    case layoutSideBySide: return LayouterClassOf<TPixSideBySideLayouter>;
    case layoutSummary: return LayouterClassOf<TPixSummaryLayouter>;
    default: return nullptr;
  }
}

void TPixReportState::Apply(TSession& Session)
{
  TInherited::Apply(Session);
  auto* pix = dynamic_cast<TPixSession*>(&Session);
  if (!pix) return;
  for (std::size_t slot = 0; slot < FColors.size(); ++slot)
    pix->GetState().SetStateColor(static_cast<TPixStateColor>(slot), FColors[slot]);
}

std::string TPixReportState::SummaryStrEx(TPixStat Stat)
{
  switch (Stat) {
    case statNo: return VtLoadResString(SSummarySamePixels);
    case statInsigIgnored: return VtLoadResString(SSummaryInsigIgnoredPixels);
    case statInsigDiff: return VtLoadResString(SSummaryInsigDiffPixels);
    case statSigLeft: return VtLoadResString(SSummaryLeftPixels);
    case statSigRight: return VtLoadResString(SSummaryRightPixels);
    default: return VtLoadResString(SSummarySigDiffPixels);
  }
}

std::string TPixReportState::NewImageName()
{
  static std::mutex lock;
  static std::string last;
  const std::scoped_lock guard(lock);
  std::string name;
  // Two calls in the same millisecond format the same text, so the second spins here until the
  // clock moves on. It keeps the lock meanwhile, and other threads wait their turn.
  do {
    name = "Pix" + FormatDateTime("yyyy-mm-dd_hh-nn-ss-z", VtTimeToDateTime(VtNow()), FormatSettingsEn());
  } while (name == last);
  last = name;
  return name;
}

void TPixReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  // Null when the owner is not a TDvReport. Then there is no cancel check and nowhere to put the
  // image, and ImageId stays -1.
  auto* dvReport = dynamic_cast<TDvReport*>(Report);
  if (dvReport) dvReport->CheckForCancel();
  auto* pix = dynamic_cast<TPixSession*>(&Session);
  if (!pix) throw EVtAssertionFailed("A picture report needs a picture session");
  const TPixMapTree& map = pix->GetMap();
  auto body = std::make_unique<TPixMetaBody>();
  // The image name is made from the time alone, never from the files.
  if (GetLayout() == layoutSideBySide && dvReport)
    if (const TPixBitmap* diff = map.DiffBitmap(); diff && !diff->Empty())
      body->ImageId = dvReport->AddUserImage(NewImageName(), "<IMG>", PixEncodePng(*diff), {}, false);
  if (GetLayout() == layoutSummary) body->StatCounts = map.GetStatCounts(InsigIgnored());
  // Added before the inherited step, so that the body gets index 0 and the first tag row index 1,
  // which is what IsFirst tests for.
  Meta.Add(std::move(body));
  TInherited::BuildMetaReport(Report, Meta, Session);
}

// ---------------------------------------------------------------------------
// Layouters

TPixSideBySideLayouter::TPixSideBySideLayouter(TReportState& AState) : TTagSideBySideLayouter(AState)
{
  AddCellEx(FImageRow, caLeft, fBody, CellKindPlain, true, 0);
  Normalize(FImageRow);
}

void TPixSideBySideLayouter::RenderHeaderEx(bool Extended)
{
  if (!InBody() || FExtended) return;
  FExtended = Extended;
  // Runs on every way out, exceptions included; a flag left set would suppress all later headers
  // of this layouter.
  const auto cleared = VtOnScopeExit([this] { FExtended = false; });
  TTagSideBySideLayouter::RenderHeaderEx(Extended);
}

void TPixSideBySideLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  const bool plainText = OutputIsPlainText();
  // The header has to come before the inherited call below, which renders the row itself.
  if (IsFirst(Index) && dynamic_cast<const TTagMetaItem*>(&Item)) {
    if (!plainText) RenderGap();
    RenderHeaderEx(true);
  }
  TTagSideBySideLayouter::RenderItem(Item, Index);
  const auto* body = dynamic_cast<const TPixMetaBody*>(&Item);
  if (!body || plainText) return;
  if (body->ImageId < 0) {
    RenderLine(VtLoadResString(SPixReportNoPicture));
    return;
  }
  TRenderedCell& cell = FImageRow.GetCells(0);
  // The one row object is used again for each picture, so the segment of an earlier render has to
  // go before a new one is added.
  FImageRow.ClearSegs();
  cell.ImageIndex = body->ImageId;
  // An empty text, so the renderers draw the cell's image.
  CellAddSeg(cell, "", 0);
  FImageRow.LineEnding = leLF;
  Render(FImageRow);
}

void TPixSummaryLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  TTagSummaryLayouter::RenderItem(Item, Index);
  const auto* body = dynamic_cast<const TPixMetaBody*>(&Item);
  if (!body) return;
  bool counted = false;
  // With 120 same and 5 left orphan pixels this gives two lines; a status with a count of 0 prints
  // nothing.
  for (const TPixStat stat : PixStats)
    if (const std::int64_t count = body->StatCounts[stat]; count > 0) {
      RenderLine(Format(TPixReportState::SummaryStrEx(stat), {count}));
      counted = true;
    }
  // The picture body is itself an item, so a count of 1 means there are no tag rows and the
  // heading would stand over nothing.
  if (!Meta() || Meta()->Count() <= 1) return;
  if (counted) RenderGap();
  RenderLine(VtLoadResString(SSummaryTags));
}

std::vector<std::string> PixInfoLines(const TPixSession& Session, const TPixReportState& State)
{
  std::vector<std::string> lines;
  const TPixMapTree& map = Session.GetMap();
  const TPixStatCounts counts = map.GetStatCounts2();
  for (const TPixStat stat : PixStats)
    if (counts[stat] > 0) lines.push_back(Format(TPixReportState::SummaryStrEx(stat), {counts[stat]}));
  if (!map.GetMods2(map.Root()).Empty()) {
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(VtLoadResString(SSummaryTags));
  }
  for (std::string& line : TagInfoLines(Session, State)) lines.push_back(std::move(line));
  return lines;
}
