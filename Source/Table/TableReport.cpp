/*
 * Builds table comparison reports: it turns the rows of a table map into meta items, stores and
 * reads those items, and holds the report's options. BuildMetaReport hands the session to
 * TTableMetaBuilder, which adds a header, then for each reported sheet a sheet item followed by
 * its rows. The state also picks the layouter class and supplies summary texts and header images.
 * The folder script's report commands set the same state from words. Load and Save of an item must
 * keep the same field order, since the stream has no field names.
 */
#include "TableReport.h"

#include "DvReport.h"
#include "DvReportScript.h"
#include "DvSessions.h"
#include "TableMap.h"
#include "TableReportLayouts.h"
#include "TableSession.h"
#include "VtException.h"
#include "VtStreams.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace {

const TMetaItemClassRegistration<TTableMetaHeader> TableMetaHeaderRegistration("TTableMetaHeader");
const TMetaItemClassRegistration<TTableMetaItem> TableMetaItemRegistration("TTableMetaItem");
const TMetaItemClassRegistration<TTableMetaLastItem> TableMetaLastItemRegistration("TTableMetaLastItem");
const TMetaItemClassRegistration<TTableMetaSheet> TableMetaSheetRegistration("TTableMetaSheet");

// Indexed by TFileStat; null means the value has no text, and SummaryStr then returns an empty
// string. The table has 15 entries, so the assertion below holds only while statSigDiff is 14; a
// value added before it stops the build until the table is brought into step.
constexpr const TVtResourceString* TableSummaryTexts[] = {
    &STableSummaryNo,        nullptr, &STableSummaryInsigIgnored, nullptr, &STableSummaryInsigLeft,
    &STableSummaryInsigRight, nullptr, &STableSummaryInsigDiff,   &STableSummarySigLeft, &STableSummarySigRight,
    nullptr,                 nullptr, nullptr,                    nullptr, &STableSummarySigDiff};
static_assert(std::size(TableSummaryTexts) == statSigDiff + 1);

std::int32_t TableReadCount(TStream& AStream)
{
  const std::int32_t count = VtReadInt(AStream);
  // Checked before callers cast to size_t, where -1 would become a huge size for resize.
  if (count < 0) throw EMetaReportError("A table report item holds a negative count");
  return count;
}

// Last is the highest value accepted, and 0 the lowest. The check comes before the cast, so no
// number outside that range becomes an enum value.
template <typename T>
T TableReadEnum(TStream& AStream, T Last)
{
  const std::int32_t value = VtReadInt(AStream);
  if (value < 0 || value > static_cast<std::int32_t>(Last))
    throw EMetaReportError("A table report item holds an unknown value");
  return static_cast<T>(value);
}

// Turns the map rows of a table session into meta items (TableReport.h).
class TTableMetaBuilder {
public:
  // Options are read once here and hold for the whole run. FReport is null when the owner is not a
  // TDvReport, and then there are no cancel checks. FSelection is set only if the report is
  // limited to a selection and there is one; null therefore means whole sheets.
  TTableMetaBuilder(TTableReportState& AState, IReportStateOwner* AReport, TMetaReport& AMeta, TTableSession& ASession)
      : FState(AState), FOwner(AReport), FReport(dynamic_cast<TDvReport*>(AReport)), FMeta(AMeta),
        FMap(ASession.GetMap()), FInsig(AState.InsigIgnored()),
        FSummary(AState.Layout() == TTableLayout::layoutSummary), FFilter(AState.DisplayFilter()),
        FSelection(AState.SelectionOnly() && AState.Selection() ? AState.Selection() : nullptr)
  {}

  void Run()
  {
    const std::int32_t sheets = FMap.GetSheetCount();
    // A selection belongs to the current sheet, so it limits the report to one sheet just as
    // CurSheetOnly does.
    const bool one = FState.CurSheetOnly() || FSelection;
    const std::int32_t reported = one && sheets > 0 ? 1 : sheets;
    auto header = std::make_unique<TTableMetaHeader>();
    header->SheetItems.assign(static_cast<std::size_t>(reported), -1);
    // The header goes in first, before the sheet items' indices are known. They are gathered in a
    // separate list and stored once all sheets are done.
    const std::int32_t headerIndex = FMeta.Add(std::move(header));
    std::vector<std::int32_t> items(static_cast<std::size_t>(reported), -1);
    for (std::int32_t sheet = 0; sheet < sheets; ++sheet) {
      if (one && sheet != FState.CurSheet) continue;
      // With a single sheet the list has one slot, whatever the sheet's number: with CurSheet 2 of
      // 4 sheets its index goes into slot 0. A slot for which no sheet was added keeps -1.
      items[one ? 0 : static_cast<std::size_t>(sheet)] = AddSheet(sheet);
      if (FSelection) break;
    }
    // The header was moved into FMeta, so it has to be fetched again by its index. The reference
    // taken here is given back by Release below.
    auto& stored = FMeta.AddRefAs<TTableMetaHeader>(headerIndex);
    stored.SheetItems = std::move(items);
    FMeta.Release(headerIndex, true);
  }

private:
  void CheckForCancel() const
  {
    if (FReport) FReport->CheckForCancel();
  }

  // The sheet item and the sheet's rows; the sheet item's index.
  std::int32_t AddSheet(std::int32_t Sheet)
  {
    auto item = std::make_unique<TTableMetaSheet>();
    // The columns the display shows, asked of the map as the display asks:
    // without a view nothing runs the display's rescans.
    for (std::int32_t mapCol = 0; mapCol < FMap.GetColCount(Sheet); ++mapCol) {
      // Hidden columns get no entry, so a cell's place in a row item is not its map column. If map
      // columns 0, 2 and 3 are shown, cell 1 is map column 2; MapCol and FCols hold that link.
      if (!FMap.GetColCanShow(Sheet, mapCol)) continue;
      TTableMetaCol& col = item->Columns.emplace_back();
      col.MapCol = mapCol;
      for (const TFile2Side side : {fsLeft, fsRight}) col.SideNames[side] = FMap.GetConColNames(side, Sheet, mapCol);
      // A key column shows the key image even if its cells differ.
      const std::int32_t image = FMap.GetRules().GetCols()->GetIsKey(Sheet, mapCol)
                                     ? TableHeaderImageKey
                                     : TableHeaderImageOf(FMap.GetColMod(Sheet, mapCol, FInsig));
      col.Image = FState.ReportImage(FOwner, image);
      col.Names = FMap.GetColNames(Sheet, mapCol);
    }
    if (FMap.GetHasSheets()) {
      item->Image = FState.ReportImage(FOwner, TableHeaderImageOf(FMap.GetSheetMod(Sheet, FInsig)));
      item->Name = FMap.GetSheetNames(Sheet);
    }
    // Must be done before the item is moved into FMeta, after which the pointer here is empty.
    FCols.clear();
    for (const TTableMetaCol& col : item->Columns) FCols.push_back(col.MapCol);
    const std::int32_t index = FMeta.Add(std::move(item));

    // Line numbers remembered from the sheet before must not carry over to missing rows of this
    // one.
    FLastRow = {-1, -1};
    FLastNum = {0, 0};
    const std::int32_t last = FMap.GetCount(Sheet) - 1;
    FNames = FMap.GetColNameSides(Sheet) != 0;
    if (FSelection) {
      // Ranges are clipped to the sheet's rows: -2 to 100 in a sheet of 10 rows becomes 0 to 9. In
      // an empty sheet the last row is -1 and the walk does nothing.
      for (const TVtIntegerRange& range : FSelection->Ranges) Walk(Sheet, std::max(range.Low, 0), std::min(range.High, last));
    } else {
      Walk(Sheet, 0, last);
    }
    return index;
  }

  void Walk(std::int32_t Sheet, std::int32_t First, std::int32_t Last)
  {
    for (std::int32_t row = First; row <= Last; ++row) {
      CheckForCancel();
      // The summary layout takes every row, whatever the display filter says. Otherwise row 0 also
      // gets past the filter when the sheet's column names come from a side, and other rows must
      // match it.
      if (!FSummary && !(row == 0 && FNames) && !FFilter.Contains(FMap.GetShowCondition(Sheet, row, FInsig))) continue;
      // A reported row that closes its walk gets the last-item type. With a selection that goes
      // for each range, as each has its own walk.
      std::unique_ptr<TTableMetaItem> item =
          row == Last ? std::make_unique<TTableMetaLastItem>() : std::make_unique<TTableMetaItem>();
      FillRow(Sheet, row, *item);
      FMeta.Add(std::move(item));
    }
  }

  // Fills both sides to the same number of cells as there are shown columns. A missing side keeps
  // empty cells, so index c means the same column in Cells and CellMods.
  void FillRow(std::int32_t Sheet, std::int32_t Row, TTableMetaItem& Item)
  {
    const auto count = FCols.size();
    const TFile2Mod mod = FMap.GetMod(Sheet, Row, FInsig);
    for (const TFile2Side side : {fsLeft, fsRight}) {
      const bool missing = FMap.GetMissing(side, Sheet, Row);
      Item.Missing[side] = missing;
      // NumOf remembers the row it was last asked for, so it is called for each reported row,
      // missing or not.
      Item.Nums[side] = NumOf(side, Sheet, Row, missing);
      TTableMetaCellDynArray& cells = Item.Cells[side];
      cells.resize(count);
      if (!missing)
        for (std::size_t c = 0; c < count; ++c) {
          cells[c].Segs = FMap.GetCellSegs(side, Sheet, Row, FCols[c], FInsig);
          const TTableValKind kind = FMap.GetCellVal(side, Sheet, Row, FCols[c], false).Kind;
          // The item's Load accepts no kind above valStr, so an undecided kind is stored as plain
          // text.
          cells[c].Kind = kind == valDetect ? valStr : kind;
        }
      Item.Images[side] = missing ? -1 : FState.ReportImage(FOwner, TableHeaderImageOf(mod));
    }
    Item.CellMods.resize(count);
    for (std::size_t c = 0; c < count; ++c) Item.CellMods[c] = FMap.GetCellMod(Sheet, Row, FCols[c], FInsig);
    Item.Stat = FMap.GetStat(Sheet, Row, FInsig);
  }

  // Gives a missing row the number of the nearest line above it, or 0 if there is none. It looks
  // back only as far as the last row handled, whose number already covers all that lies above. If
  // row 4 gave number 5 and rows 5 and 6 were filtered out, a missing row 7 takes the number of
  // row 6 or row 5, whichever has a line first, and otherwise 5.
  std::int32_t NumOf(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, bool Missing)
  {
    std::int32_t num;
    if (!Missing) {
      num = FMap.GetNum(Side, Sheet, Row);
    } else {
      // A row before the last one handled starts a new walk.
      if (Row < FLastRow[Side]) {
        FLastRow[Side] = -1;
        FLastNum[Side] = 0;
      }
      num = FLastNum[Side];
      for (std::int32_t before = Row - 1; before > FLastRow[Side]; --before)
        if (!FMap.GetMissing(Side, Sheet, before)) {
          num = FMap.GetNum(Side, Sheet, before);
          break;
        }
    }
    // Set for present rows as well, so that the next missing row starts its search from here.
    FLastRow[Side] = Row;
    FLastNum[Side] = num;
    return num;
  }

  TTableReportState& FState;
  IReportStateOwner* FOwner;
  TDvReport* FReport;
  TMetaReport& FMeta;
  const TTableMap& FMap;
  const bool FInsig;
  const bool FSummary;
  const TFileShowConditions FFilter;
  const TReportSelection* FSelection;
  // The current sheet's map columns, in the sheet item's order.
  std::vector<std::int32_t> FCols;
  bool FNames = false;
  // Per side: the last row handled in the walk (-1 none) and its number.
  std::array<std::int32_t, 2> FLastRow{-1, -1};
  std::array<std::int32_t, 2> FLastNum{};
};

// ---------------------------------------------------------------------------
// The folder script's table-report

void CmdTableReportInit(TReportState& State)
{
  auto& state = static_cast<TTableReportState&>(State);
  state.SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
  state.SetBools(TReportState::ipIncludeNums, false);
  state.SetBools(TReportState::ipInsigIgnored, false);
}

// Returns false for a word it does not know, leaving the state as it was. Layout words are
// accepted only for ratLayout; for any other type the word is tried as a display choice and then
// as a switch.
bool CmdTableReportParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                            std::string& /*Warning*/)
{
  auto& state = static_cast<TTableReportState&>(State);
  if (Type == ratLayout) {
    static constexpr std::pair<std::string_view, TTableLayout> layouts[] = {
        {"side-by-side", TTableLayout::layoutSideBySide},
        {"summary", TTableLayout::layoutSummary},
        {"interleaved", TTableLayout::layoutInterleaved}};
    for (const auto& [name, layout] : layouts)
      if (Word == name) {
        state.SetTableLayout(layout);
        return true;
      }
    return false;
  }
  // In the order of the file compare favourites: all, mismatches, matches.
  static constexpr std::string_view displays[] = {"display-all", "display-mismatches", "display-matches"};
  // The position in the list is also the index into FileCompareFavShowConditions, so the words
  // cannot be reordered on their own: display-matches must stay at 2.
  for (std::size_t i = 0; i < std::size(displays); ++i)
    if (Word == displays[i]) {
      state.SetDisplayFilter(FileCompareFavShowConditions[i]);
      return true;
    }
  if (Word == "line-numbers") {
    state.SetBools(TReportState::ipIncludeNums, true);
  } else if (Word == "ignore-unimportant") {
    state.SetBools(TReportState::ipInsigIgnored, true);
  } else {
    return false;
  }
  return true;
}

// Both command names lead to the same state class and parser, so they take the same arguments.
const TReportScriptRegistration TableReportScriptRegistration({
    .Kind = "table",
    .Commands = {"table-report", "data-report"},
    .StateClass = &TTableReportState::ClassRec,
    .SessionClass = &TableCompareSessionClass,
    .Init = CmdTableReportInit,
    .ParseArg = CmdTableReportParseArg,
});

// The image codes that can appear in a report, with the names they are stored under.
// TableHeaderImageOf returns the four numbered ones; a code returned there but not listed here
// would make ReportImage give -1.
constexpr std::pair<std::int32_t, const char*> TableHeaderImageNames[] = {
    {TableHeaderImageKey, "TableHeaderKey"},
    {1, "TableHeaderInsigAdd"},
    {4, "TableHeaderInsigMod"},
    {9, "TableHeaderSigAdd"},
    {12, "TableHeaderSigMod"}};

}  // namespace

// Left-only and right-only share an image, because the picture tells that something was added and
// not where. Results without an image give -1, which ReportImage passes on as no image.
std::int32_t TableHeaderImageOf(TFile2Mod Mod)
{
  switch (Mod) {
    case modSigLeft:
    case modSigRight: return 9;
    case modSigDiff: return 12;
    case modInsigLeft:
    case modInsigRight: return 1;
    case modInsigDiff: return 4;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Meta items

void TTableMetaHeader::Load(TStream& AStream)
{
  // The base part comes first in both Load and Save; swapping it in one of them would shift
  // everything read after it.
  TMetaItem::Load(AStream);
  SheetItems.resize(static_cast<std::size_t>(TableReadCount(AStream)));
  for (std::int32_t& index : SheetItems) index = VtReadInt(AStream);
}

void TTableMetaHeader::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteInt(AStream, static_cast<std::int32_t>(SheetItems.size()));
  for (const std::int32_t index : SheetItems) VtWriteInt(AStream, index);
}

void TTableMetaSheet::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  // The column count comes first, since it tells how many groups of five fields to read before the
  // sheet's own image and name.
  Columns.resize(static_cast<std::size_t>(TableReadCount(AStream)));
  for (TTableMetaCol& col : Columns) {
    col.SideNames[fsLeft] = VtReadStrU(AStream);
    col.SideNames[fsRight] = VtReadStrU(AStream);
    col.Image = VtReadInt(AStream);
    col.MapCol = VtReadInt(AStream);
    col.Names = VtReadStrU(AStream);
  }
  Image = VtReadInt(AStream);
  Name = VtReadStrU(AStream);
}

void TTableMetaSheet::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteInt(AStream, static_cast<std::int32_t>(Columns.size()));
  for (const TTableMetaCol& col : Columns) {
    VtWriteStrU(AStream, col.SideNames[fsLeft]);
    VtWriteStrU(AStream, col.SideNames[fsRight]);
    VtWriteInt(AStream, col.Image);
    VtWriteInt(AStream, col.MapCol);
    VtWriteStrU(AStream, col.Names);
  }
  VtWriteInt(AStream, Image);
  VtWriteStrU(AStream, Name);
}

void TTableMetaItem::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  // One count serves both sides' cells and CellMods, so a loaded item has equal lengths in all
  // three even if a side was shorter when saved.
  const auto count = static_cast<std::size_t>(TableReadCount(AStream));
  for (TTableMetaCellDynArray& cells : Cells) {
    cells.resize(count);
    for (TTableMetaCell& cell : cells) {
      // Each cell holds its own segment count, then the segments, then the kind. An empty cell
      // still takes up a count of 0 and a kind, so the next cell starts in the right place.
      cell.Segs.resize(static_cast<std::size_t>(TableReadCount(AStream)));
      for (TFileSeg& seg : cell.Segs) {
        seg.Diff = TableReadEnum(AStream, diffSig);
        seg.Text = VtReadStrU(AStream);
      }
      cell.Kind = TableReadEnum(AStream, valStr);
    }
  }
  Images[fsLeft] = VtReadInt(AStream);
  Images[fsRight] = VtReadInt(AStream);
  Missing[fsLeft] = VtReadBool(AStream);
  Missing[fsRight] = VtReadBool(AStream);
  CellMods.resize(count);
  // Enum values go through a range check on reading, while images and line numbers are taken as
  // they are, as -1 is a normal image value.
  for (TFile2Mod& mod : CellMods) mod = TableReadEnum(AStream, modSigSimilar);
  Nums[fsLeft] = VtReadInt(AStream);
  Nums[fsRight] = VtReadInt(AStream);
  Stat = TableReadEnum(AStream, statSigDiff);
}

void TTableMetaItem::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  // CellMods sets the count, not Cells. A side with fewer cells is filled up with empty ones: with
  // 3 mods and no cells on the left, three empty cells are written there. Cells beyond the count
  // are not written.
  const std::size_t count = CellMods.size();
  VtWriteInt(AStream, static_cast<std::int32_t>(count));
  for (const TTableMetaCellDynArray& cells : Cells)
    for (std::size_t c = 0; c < count; ++c) {
      // A side holds a cell per column, an empty one where it has none.
      static const TTableMetaCell none;
      const TTableMetaCell& cell = c < cells.size() ? cells[c] : none;
      VtWriteInt(AStream, static_cast<std::int32_t>(cell.Segs.size()));
      for (const TFileSeg& seg : cell.Segs) {
        VtWriteInt(AStream, seg.Diff);
        VtWriteStrU(AStream, seg.Text);
      }
      VtWriteInt(AStream, cell.Kind);
    }
  VtWriteInt(AStream, Images[fsLeft]);
  VtWriteInt(AStream, Images[fsRight]);
  VtWriteBool(AStream, Missing[fsLeft]);
  VtWriteBool(AStream, Missing[fsRight]);
  for (const TFile2Mod mod : CellMods) VtWriteInt(AStream, mod);
  VtWriteInt(AStream, Nums[fsLeft]);
  VtWriteInt(AStream, Nums[fsRight]);
  VtWriteInt(AStream, Stat);
}

// ---------------------------------------------------------------------------
// TTableReportState

constinit const TSessionReportStateClassRec TTableReportState::ClassRec{
    VtClassRecInit<TTableReportState>(
        "TTableReportState",
        [] {
          return VtProps(VtProp<&TTableReportState::FCurSheetOnly, &TTableReportState::SetCurSheetOnly>("CurSheetOnly")
                             .Default(false));
        }),
    &TTableCompareSession::ClassRec};

namespace {
const TPrefsClassRegistration<TTableReportState> TableReportStateRegistration(GetStateClasses());
}  // namespace

TTableReportState::TTableReportState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner, TFileColors::ipEditorFont) {}

// Passes the property's index along, the one PropChangingEx looks for.
void TTableReportState::SetCurSheetOnly(bool Value) { SetField(FCurSheetOnly, Value, ipCurSheetOnly); }

TLayouterClass TTableReportState::GetLayouterClass() const
{
  // The switch has no default; a stored layout number outside the enum falls through to the
  // exception.
  switch (Layout()) {
    case TTableLayout::layoutSideBySide: return LayouterClassOf<TTableSideBySideLayouter>;
    case TTableLayout::layoutSummary: return LayouterClassOf<TTableSummaryLayouter>;
    case TTableLayout::layoutInterleaved: return LayouterClassOf<TTableInterleavedLayouter>;
  }
  throw EVtAssertionFailed("No table report layout " + std::to_string(GetLayout()));
}

// Side by side and interleaved use the style kind, and the summary uses the wrap mode instead, so
// each of the three layouts uses exactly one of the two settings.
bool TTableReportState::UsesStyleKind(std::int32_t Layout) const
{
  return Layout == static_cast<std::int32_t>(TTableLayout::layoutSideBySide) ||
         Layout == static_cast<std::int32_t>(TTableLayout::layoutInterleaved);
}

bool TTableReportState::UsesWrapMode(std::int32_t Layout) const
{
  return Layout == static_cast<std::int32_t>(TTableLayout::layoutSummary);
}

void TTableReportState::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // Acts once the change is done, not while it is announced, and only for this property itself.
  // The meta items must be built again because the choice decides which sheets are in them.
  if (!AChanging && Path.size() == 1 && Path[0] == ipCurSheetOnly) MetaChanged();
}

void TTableReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TInherited::BuildMetaReport(Report, Meta, Session);
  auto* table = dynamic_cast<TTableSession*>(&Session);
  // The cast gives null for any other kind of session, and the builder takes a reference, so this
  // must be checked first.
  if (!table) throw EVtAssertionFailed("A table report needs a table session");
  TTableMetaBuilder(*this, Report, Meta, *table).Run();
}

std::string TTableReportState::SummaryStr(TFileStat Stat, bool Merge) const
{
  // The range test guards the array access below; a value above statSigDiff has no entry in the
  // table.
  if (Merge || Stat > statSigDiff) return {};
  const TVtResourceString* text = TableSummaryTexts[Stat];
  return text ? VtLoadResString(*text) : std::string();
}

// Returns the report's own index for a header image, adding the image on first use. The result is
// -1 when there is no image source, the owner is not a TDvReport, or the code is negative or not
// listed in TableHeaderImageNames.
std::int32_t TTableReportState::ReportImage(IReportStateOwner* Report, std::int32_t Image)
{
  auto* report = dynamic_cast<TDvReport*>(Report);
  if (!FImages || !report || Image < 0) return -1;
  const auto name = std::ranges::find(TableHeaderImageNames, Image, &std::pair<std::int32_t, const char*>::first);
  if (name == std::end(TableHeaderImageNames)) return -1;
  // A cached image whose report image is gone (the meta report was
  // cleared) is made again.
  const auto cached = std::ranges::find(FImageCodes, Image, &std::pair<std::int32_t, std::int32_t>::first);
  if (cached != FImageCodes.end()) {
    // The index must still exist and still carry this name. After a clear, index 3 may lie past
    // the end or belong to another image; in both cases the entry is dropped and a new one made
    // below.
    if (cached->second < report->GetImageCount() && report->GetImageNames(cached->second) == name->second)
      return cached->second;
    FImageCodes.erase(cached);
  }
  const std::string bitmap = FImages->HeaderImage(Image);
  // Nothing is remembered for an image without a bitmap, so the next call asks the source again.
  if (bitmap.empty()) return -1;
  const std::int32_t code = report->AddUserImage(name->second, "<COL>", bitmap, {}, false);
  FImageCodes.emplace_back(Image, code);
  return code;
}
