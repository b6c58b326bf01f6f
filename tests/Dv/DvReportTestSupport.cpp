/*
 * Streams a two-field meta item, lays it out as a two-column row and fills a report with such
 * items. The state's BuildMetaReport creates the items from its strings, and the layouter's
 * RenderItem turns an item into the cells of the body row. The order of the AddBodyCell calls in
 * the constructor has to match NumberCell and TextCell, since the header and body rows are both
 * addressed through these indexes.
 */
#include "Dv/DvReportTestSupport.h"

#include "DvPrefs.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "DvState.h"
#include "VtStreams.h"

void TReportFixtureItem::Load(TStream& AStream)
{
  // Must read in the order Save writes: the number first, then the text.
  Number = VtReadInt(AStream);
  Text = VtReadStrU(AStream);
}

void TReportFixtureItem::Save(TStream& AStream)
{
  VtWriteInt(AStream, Number);
  VtWriteStrU(AStream, Text);
}

TReportFixtureLayouter::TReportFixtureLayouter(TReportState& AState) : TFileBaseLayouter(AState)
{
  AddHeaderCell(caRight, 0.5, false);
  AddHeaderCell(caWrap, 0, true);
  AddBodyCell(caRight, 0.5, CellKindPlain, NumberCell, false);
  AddBodyCell(caWrap, 0, CellKindPlain, TextCell, true);
  Normalize(GetFontRow(fHeader));
  Normalize(GetFontRow(fBody));
}

void TReportFixtureLayouter::RenderHeader()
{
  TFileBaseLayouter::RenderHeader();
  TRenderedRow& header = GetFontRow(fHeader);
  header.ClearSegs();
  CellAddSeg(header.GetCells(NumberCell), "#", 0);
  CellAddSeg(header.GetCells(TextCell), "Text", 0);
  Render(header);
}

void TReportFixtureLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  const auto& item = dynamic_cast<const TReportFixtureItem&>(Item);
  TRenderedRow& body = GetFontRow(fBody);
  // The one body row serves item after item, so the previous item's segments are cleared before
  // new ones are added.
  body.ClearSegs();
  body.SetTreatmentEx(IsFirst(Index), IsLast(Index), false);
  CellAddSeg(body.GetCells(NumberCell), std::to_string(item.Number), 0);
  CellAddSeg(body.GetCells(TextCell), item.Text, 0);
  Render(body);
}

constinit const TSessionReportStateClassRec TReportFixtureState::ClassRec{
    VtClassRecInit<TReportFixtureState>("TReportFixtureState"), &TFileTestSession::ClassRec};

void TReportFixtureState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TSessionReportState::BuildMetaReport(Report, Meta, Session);
  std::int32_t number = 0;
  for (const std::string& line : Lines) {
    auto item = std::make_unique<TReportFixtureItem>();
    item->Number = ++number;
    item->Text = line;
    Meta.Add(std::move(item));
  }
}

namespace {
const TMetaItemClassRegistration<TReportFixtureItem> ReportFixtureItemRegistration("TReportFixtureItem");
const TPrefsClassRegistration<TReportFixtureState> ReportFixtureStateRegistration(GetStateClasses());
}  // namespace
