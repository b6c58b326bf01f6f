/*
 * Runs a two-sided table comparison: it turns the sheet, row and column positions of the display
 * into map positions and passes the work on to the map (FMap), while FFiltered decides which rows
 * and columns are displayed. A property change goes through PropChangingEx, which cancels jobs
 * where the change needs it and afterwards sets needs on a side's content, the map or the filter.
 * JobsCreate turns outstanding needs into load jobs and one map job that waits for them, and the
 * verdict is computed once the map has no needs left. The rest steps between differences, keeps
 * per-sheet column widths and visibility, and stores these with the per-side format overrides.
 */
#include "TableSession.h"

#include "DvFileFormats.h"
#include "DvJobs.h"
#include "TableMapEdit.h"
#include "TableReport.h"
#include "VtPersistent.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------
// States

constinit const TFileSessionStateClassRec TTableSessionState::ClassRec{
    VtClassRecInit<TTableSessionState>("TTableSessionState", [] {
      return VtProps(VtBoolsProp("ColHideSame", TTableSessionState::ipColHideSame).Default(false));
    }),
    true};

constinit const TFileSessionStateClassRec TTableCompareSessionState::ClassRec{
    VtClassRecInit<TTableCompareSessionState>("TTableCompareSessionState"), true};

TTableSessionState::TTableSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The first length is one past ipColHideSame, which makes that property number the last index of
  // its array. A property numbered after it needs this length raised too.
  SetArrayLengths(ipColHideSame + 1, 0, 0, 0);
}

TTableCompareSessionState::TTableCompareSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The class record says IsCompare: the setter keeps the comparison's
  // conditions (all but same and conflict).
  SetDisplayFilter(DisplayFilter());
}

// ---------------------------------------------------------------------------
// Classes

namespace {

// The settings both session classes share. Being constexpr, it can feed the constinit class
// records below, which then add what differs: the plain class gets no editable sides, the compare
// class both, along with its captions and report state.
constexpr TSessionClassInfo TableSessionKindInfo()
{
  return TSessionClassInfo()
      .SetNoun(nounTable)
      .SetStateClass(&TTableCompareSessionState::ClassRec)
      .SetRulesClass(&TTableRules::ClassRec)
      .SetFormatClass(&TTableFormat::ClassRec)
      .SetContentClass(FileContentClass<TTableContent>())
      .SetFileSides({fsLeft, fsRight})
      .SetVerb(verbCompare);
}

}  // namespace

constinit const TSessionClassRec TTableSession::ClassRec{VtClassRecInit<TTableSession>("TTableSession"),
                                                         TableSessionKindInfo().SetEditSides({})};

constinit const TSessionClassRec TTableCompareSession::ClassRec{
    VtClassRecInit<TTableCompareSession>("TTableCompareSession"),
    TableSessionKindInfo()
        .SetCaption(STableCompareCaption)
        .SetShortCaption(STableCompareShortCaption)
        .SetLongHint(STableCompareLongHint)
        .SetTitleEn("Table Compare")
        .SetHomeImageIndex(7)
        .SetImageIndex(229)
        .SetEditSides({fsLeft, fsRight})
        .SetCompareSessionClass(&TTableCompareSession::ClassRec)
        .SetReportStateClass(&TTableReportState::ClassRec)};

namespace {

// The constructor of the one static object below does the registration during static
// initialization, before main runs. The class records it hands out are constinit, so they are
// complete by then whatever order the source files are initialized in.
struct TTableSessionRegistration {
  TTableSessionRegistration()
  {
    GetFileFormatClasses().Add(&TTableFormat::ClassRec);
    GetSessionClasses().Add(&TTableCompareSession::ClassRec);
    TableCompareSessionClass = &TTableCompareSession::ClassRec;
  }
};
const TTableSessionRegistration TableSessionRegistration;

}  // namespace

// What the widths detector reads of one sheet: map rows and columns, each
// cell with the value of the side that has it (the left first), and the
// other side's when they differ.
class TTableSession::TWidthsSource final : public ITableColWidthsSource {
public:
  // Binds the reader to one sheet of the session. It holds a plain reference, so it must not
  // outlive the session that owns it in FWidthsSources.
  TWidthsSource(TTableSession& ASession, std::int32_t ASheet) : Sheet(ASheet), FSession(ASession) {}
  const std::int32_t Sheet;

  void Lock() override { FSession.Lock(); }
  void Unlock() override { FSession.Unlock(); }
  std::string HeaderName(int Col) override { return FSession.GetMap().GetColNames(Sheet, Col); }
  int HeaderExtraWidth() override { return FSession.FWidthsHeaderExtra; }
  bool Cell(int Row, int Col, TTableCellDiff& Diff, std::string& Value, std::string& Other) override
  {
    // Row and Col are map positions here, so rows and columns hidden from the display are measured
    // too. False means there is nothing to measure, either because the position lies outside the
    // map or because neither side has the cell.
    const TTableMap& map = FSession.GetMap();
    if (Row < 0 || Row >= map.GetCount(Sheet) || Col < 0 || Col >= map.GetColCount(Sheet)) return false;
    const bool has[2] = {!map.GetCellMissing(fsLeft, Sheet, Row, Col), !map.GetCellMissing(fsRight, Sheet, Row, Col)};
    if (!has[fsLeft] && !has[fsRight]) return false;
    const TFileDiff diff = map.GetCellDiff(Sheet, Row, Col, IgnoreUnimportant());
    // Insignificant differences count as unimportant, significant and replaced ones as important,
    // and whatever else GetCellDiff returns as no difference.
    Diff = diff == diffInsig ? cdUnimportant : diff == diffSig || diff == diffReplaced ? cdImportant : cdNone;
    const TFile2Side side = has[fsLeft] ? fsLeft : fsRight;
    Value = map.GetCellVal(side, Sheet, Row, Col, false).ToStr();
    const TFile2Side other = side == fsLeft ? fsRight : fsLeft;
    // Other is written only for a differing cell that both sides have. With 10 on the left and 12
    // on the right, Value is 10 and Other is 12; if only the right side has the cell, Value is 12
    // and Other stays as the caller passed it.
    if (Diff != cdNone && has[other]) Other = map.GetCellVal(other, Sheet, Row, Col, false).ToStr();
    return true;
  }
  TTableTextSegDynArray Segments(int /*Row*/, int /*Col*/, const std::string& Value, TTableCellDiff Diff) override
  {
    // The value is not split: it comes back as one segment, marked as different when the cell
    // differs at all.
    return {{Value, Diff != cdNone}};
  }
  bool ShowWhiteSpace() override { return FSession.FWidthsShowWhiteSpace; }
  bool IgnoreUnimportant() override { return FSession.GetState().InsigIgnored(); }
  bool UnimportantStyleIsPlain() override { return false; }
  bool ImportantStyleIsPlain() override { return false; }

private:
  TTableSession& FSession;
};

ITableColWidthsSource* TTableSession::ColWidthsSource(std::int32_t Sheet)
{
  std::scoped_lock lock(LockObject());
  // There is no source until SetColWidthsDisplay has been called once, because the white space
  // setting and the extra header width come from there.
  if (!FWidthsDisplayed || Sheet < 0) return nullptr;
  // One reader per sheet, kept while the session lives.
  const auto at = static_cast<std::size_t>(Sheet);
  // Slots are made up to the sheet asked for and filled on demand: asking first for sheet 3 makes
  // four slots and one reader. The readers are held by pointer, so a later resize does not move
  // them and pointers already handed out stay valid. The session keeps ownership; callers must not
  // delete the result.
  if (FWidthsSources.size() <= at) FWidthsSources.resize(at + 1);
  if (!FWidthsSources[at]) FWidthsSources[at] = std::make_unique<TWidthsSource>(*this, Sheet);
  return FWidthsSources[at].get();
}

void TTableSession::SetColWidthsDisplay(bool ShowWhiteSpace, std::int32_t HeaderExtraWidth)
{
  std::scoped_lock lock(LockObject());
  FWidthsDisplayed = true;
  FWidthsShowWhiteSpace = ShowWhiteSpace;
  FWidthsHeaderExtra = std::max(HeaderExtraWidth, 0);
}

TTableSession::TTableSession(const TSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner)
{
  // The map is built before the filter, and the destructor releases them in the reverse order.
  FMap = std::make_unique<TTableMap>(*this);
  MruClear();
  FFiltered = std::make_unique<TTableFiltered>(*this);
}

TTableSession::~TTableSession()
{
  // Jobs must end first, since MapProcessNeeds works on FMap and the job notices drive FFiltered's
  // timer. Releasing either while a job still runs would leave the job with a dangling pointer.
  EndJobsForDestruction();
  // Undo items refer to map rows.
  EditStack().Clear();
  FFiltered.reset();
  FMap.reset();
}

TTableContent* TTableSession::GetCon(TFileSide Side) const
{
  // Sides past fsRight have no table content and give nullptr. The cast relies on the class info
  // above, which names TTableContent as the content class; a null content stays null through it.
  return Side <= fsRight ? static_cast<TTableContent*>(TFileSession::GetCon(Side)) : nullptr;
}

TTableFormat* TTableSession::GetFormats(TFileSide Side) const
{
  TTableContent* con = GetCon(Side);
  return con ? con->GetFormat() : nullptr;
}

// ---------------------------------------------------------------------------
// Notices

void TTableSession::ColCountChanged(std::int32_t Sheet, std::int32_t Index, std::int32_t Amount)
{
  // In this and the following notices CellsChanged runs first and whether or not a handler is set,
  // so a handler that reads cells does so after the session has registered the change.
  CellsChanged();
  if (OnColCountChanged) OnColCountChanged(this, Sheet, Index, Amount);
}

void TTableSession::ColRangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  CellsChanged();
  if (OnColRangeChanged) OnColRangeChanged(this, Sheet, First, Last);
}

void TTableSession::CountChanged(std::int32_t Sheet, std::int32_t Index, std::int32_t Amount)
{
  CellsChanged();
  if (OnCountChanged) OnCountChanged(this, Sheet, Index, Amount);
}

void TTableSession::MapCountChanged(std::int32_t Sheet, std::int32_t Amount)
{
  CellsChanged();
  if (OnMapCountChanged) OnMapCountChanged(this, Sheet, Amount);
}

void TTableSession::MapRangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  CellsChanged();
  if (OnMapRangeChanged) OnMapRangeChanged(this, Sheet, First, Last);
}

void TTableSession::RangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  CellsChanged();
  if (OnRangeChanged) OnRangeChanged(this, Sheet, First, Last);
}

void TTableSession::SheetCountChanged(std::int32_t Amount)
{
  CellsChanged();
  if (OnSheetCountChanged) OnSheetCountChanged(this, Amount);
}

void TTableSession::ColDiffsChanged()
{
  CellsChanged();
  if (OnColDiffsChanged) OnColDiffsChanged(this);
}

// ---------------------------------------------------------------------------
// Display indexes

std::int32_t TTableSession::MapToIndex(std::int32_t Sheet, std::int32_t MapIndex) const
{
  std::int32_t index;
  // A row that the filter does not display gives -1, so callers must test the result before using
  // it as a display index.
  return FFiltered->Find(Sheet, MapIndex, index) ? index : -1;
}

std::int32_t TTableSession::MapToColIndex(std::int32_t Sheet, std::int32_t MapCol) const
{
  std::int32_t col;
  if (FFiltered->ColFind(Sheet, MapCol, col)) return col;
  // For a column that is not displayed, the position ColFind left in col is brought into the
  // displayed range: with 4 columns, 4 becomes 3. The lower bound is applied last, so a sheet
  // without displayed columns gives 0 and not -1; 0 is therefore no proof that a column exists.
  return std::max(std::min(col, GetColCount(Sheet) - 1), 0);
}

void TTableSession::ReadRow(std::int32_t Sheet, std::int32_t Index, TTableMapRow& Out) const
{
  FMap->ReadRow(Sheet, ToMapIndex(Sheet, Index), Out);
}

std::string TTableSession::GetCellStr(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const
{
  return FMap->GetCellVal(Side, Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col), true).Str;
}

TTableVal TTableSession::GetCellVal(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const
{
  return FMap->GetCellVal(Side, Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col), false);
}

TFileSegDynArray TTableSession::GetCellSegs(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const
{
  // The position is translated from display to map, and the current ignore-unimportant state goes
  // along. GetCellMod and GetMod pass the same state, which keeps marked segments, cells and rows
  // in agreement.
  return FMap->GetCellSegs(Side, Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col),
                           GetState().InsigIgnored());
}

TFile2Mod TTableSession::GetCellMod(std::int32_t Sheet, const TVtInteger2Pos& Pos) const
{
  return FMap->GetCellMod(Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col), GetState().InsigIgnored());
}

bool TTableSession::GetCellMissing(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const
{
  return FMap->GetCellMissing(Side, Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col));
}

TFile2Mod TTableSession::GetMod(std::int32_t Sheet, std::int32_t Index) const
{
  return FMap->GetMod(Sheet, ToMapIndex(Sheet, Index), GetState().InsigIgnored());
}

bool TTableSession::GetMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const
{
  return FMap->GetMissing(Side, Sheet, ToMapIndex(Sheet, Index));
}

bool TTableSession::GetEdited(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const
{
  return FMap->GetEdited(Side, Sheet, ToMapIndex(Sheet, Index));
}

std::int32_t TTableSession::GetNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const
{
  return FMap->GetNum(Side, Sheet, ToMapIndex(Sheet, Index));
}

std::int32_t TTableSession::GetConIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const
{
  return FMap->GetConIndex(Side, Sheet, ToMapIndex(Sheet, Index));
}

std::string TTableSession::GetColNames(std::int32_t Sheet, std::int32_t Col) const
{
  return FMap->GetColNames(Sheet, ToMapColIndex(Sheet, Col));
}

std::int32_t TTableSession::GetColNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const
{
  return FMap->GetColNum(Side, Sheet, ToMapColIndex(Sheet, Col));
}

std::int32_t TTableSession::GetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const
{
  return FMap->GetConColIndex(Side, Sheet, ToMapColIndex(Sheet, Col));
}

bool TTableSession::GetEditAllowed(TFile2Side Side, std::int32_t Sheet) const
{
  // Besides the side being editable, that side must have the sheet: a sheet found only on the
  // other side has no line list here and so nothing to edit.
  return TFileSession::GetEditAllowed(Side) && FMap->GetLists(Side, Sheet) != nullptr;
}

// ---------------------------------------------------------------------------
// Edits

std::int32_t TTableSession::InsertMapIndex(std::int32_t Sheet, std::int32_t Index) const
{
  // An index at or past the displayed count means appending, and that must be the end of the whole
  // map. With 10 map rows of which 4 are displayed, index 4 gives map row 10, behind any hidden
  // rows at the end, while index 3 gives the map row displayed there.
  return Index >= GetCount(Sheet) ? FMap->GetCount(Sheet) : ToMapIndex(Sheet, Index);
}

void TTableSession::ModifyCell(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos, const std::string& Text,
                               bool& Lost)
{
  FMap->ModifyCell(Side, Sheet, ToMapIndex(Sheet, Pos.Line), ToMapColIndex(Sheet, Pos.Col), Text, Lost);
}

void TTableSession::Delete(TFile2Side Side, std::int32_t Sheet, std::int32_t Index)
{
  FMap->Delete(Side, Sheet, ToMapIndex(Sheet, Index));
}

void TTableSession::DeleteCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col)
{
  FMap->DeleteCol(Side, Sheet, ToMapColIndex(Sheet, Col));
}

void TTableSession::CopyToSide(TFile2Side Src, TFile2Side Dst, std::int32_t Sheet, std::int32_t Index, bool& Lost)
{
  FMap->CopyToSide(Src, Dst, Sheet, ToMapIndex(Sheet, Index), Lost);
}

void TTableSession::Insert(TFile2Side Side, std::int32_t Sheet, std::int32_t Index)
{
  FMap->Insert(Side, Sheet, InsertMapIndex(Sheet, Index));
}

void TTableSession::InsertCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col)
{
  // Columns follow the same rule as rows: at or past the last displayed column, the new one goes
  // behind all map columns, hidden ones included.
  FMap->InsertCol(Side, Sheet, Col >= GetColCount(Sheet) ? FMap->GetColCount(Sheet) : ToMapColIndex(Sheet, Col));
}

// ---------------------------------------------------------------------------
// Column settings

std::int32_t TTableSession::GetMapColWidth(std::int32_t Sheet, std::int32_t MapCol) const
{
  // A width of 0 stands for no stored width, which is also the answer for a sheet or column
  // without an entry.
  return FColWidths.Get(Sheet).Get(MapCol, 0);
}

void TTableSession::SetMapColWidth(std::int32_t Sheet, std::int32_t MapCol, std::int32_t Width)
{
  Width = std::max(Width, 0);
  if (GetMapColWidth(Sheet, MapCol) == Width) return;
  const TVtIntegerDynArray path{ipColWidths, Sheet};
  PropChanging(path, true);
  // The sheet's widths are changed in a copy and put back as a whole, so between the two notices
  // there is one assignment. Negative widths have already become 0, and an unchanged width has
  // returned before any notice was sent.
  TTableColWidthList cols = FColWidths.Get(Sheet);
  cols.Set(MapCol, Width, 0);
  FColWidths.Set(Sheet, std::move(cols));
  PropChanging(path, false);
}

bool TTableSession::MapColVisibleDefault(std::int32_t Sheet, std::int32_t MapCol)
{
  // Key columns are shown by default even when columns without differences are being hidden.
  // Without ColHideSame the default is to show everything.
  if (GetRules().GetCols()->GetIsKey(Sheet, MapCol) || !GetState().ColHideSame()) return true;
  // The count is tested first, so the map is not asked about a column it does not have, for
  // instance while it is still empty. Such a column counts as visible.
  return MapCol >= FMap->GetColCount(Sheet) || FMap->GetColMod(Sheet, MapCol, false) != modNo;
}

bool TTableSession::GetMapColVisible(std::int32_t Sheet, std::int32_t MapCol)
{
  // The binary search needs each sheet's column numbers in ascending order. SetColListed keeps
  // that order by inserting at the lower bound.
  const auto listed = [&](const TTableColsList& List) {
    const TVtIntegerDynArray cols = List.Get(Sheet);
    return std::binary_search(cols.begin(), cols.end(), MapCol);
  };
  // The unhidden list is asked first and therefore wins if a column stands in both lists. Only a
  // column in neither list falls back to the default.
  if (listed(FUnhiddenCols)) return true;
  if (listed(FHiddenCols)) return false;
  return MapColVisibleDefault(Sheet, MapCol);
}

void TTableSession::SetColListed(TTableColsList& List, std::int32_t Index, std::int32_t Sheet, std::int32_t MapCol,
                                 bool Listed)
{
  TVtIntegerDynArray cols = List.Get(Sheet);
  // The iterator points into the local copy, so handlers that run during PropChanging cannot
  // invalidate it. Adding column 3 to 1 and 4 finds the place of 4 and gives 1, 3, 4; adding 4
  // again changes nothing and sends no notice.
  const auto it = std::lower_bound(cols.begin(), cols.end(), MapCol);
  if ((it != cols.end() && *it == MapCol) == Listed) return;
  const TVtIntegerDynArray path{Index, Sheet};
  PropChanging(path, true);
  if (Listed) cols.insert(it, MapCol);
  else cols.erase(it);
  List.Set(Sheet, std::move(cols));
  PropChanging(path, false);
}

void TTableSession::SetMapColVisible(std::int32_t Sheet, std::int32_t MapCol, bool Visible)
{
  // The lists hold only departures from the default, which is worked out once for both calls. For
  // a column hidden by ColHideSame, showing it adds it to the unhidden list, and hiding it again
  // just takes it out, leaving it in neither. A column set here thus ends in at most one list, and
  // later changes of ColHideSame still reach columns that have no entry.
  const bool shown = MapColVisibleDefault(Sheet, MapCol);
  SetColListed(FHiddenCols, ipHiddenCols, Sheet, MapCol, !Visible && shown);
  SetColListed(FUnhiddenCols, ipUnhiddenCols, Sheet, MapCol, Visible && !shown);
}

// ---------------------------------------------------------------------------
// Navigation

bool TTableSession::NextDiffItem(bool Down, std::int32_t Sheet, std::int32_t& Index) const
{
  // The search starts beside Index, never on it. With 5 rows and differences in rows 1 and 3,
  // going down from 1 gives 3, and from 3 gives false with Index 5; going up from -1 starts behind
  // the last row and gives 3. Pass -1 to search the whole sheet in either direction.
  const std::int32_t count = GetCount(Sheet);
  if (Down) {
    for (++Index; Index < count; ++Index)
      if (GetMod(Sheet, Index) != modNo) return true;
    Index = count;
    return false;
  }
  if (Index < 0 || Index > count) Index = count;
  for (--Index; Index >= 0; --Index)
    if (GetMod(Sheet, Index) != modNo) return true;
  Index = -1;
  return false;
}

bool TTableSession::NextDiffItemExists(bool Down, std::int32_t Sheet, std::int32_t Index)
{
  // The lock covers the two remembered positions, which are filled on the first question. After
  // that an answer takes one comparison instead of a walk over the rows: with the last difference
  // in row 7, going down from 6 is true and from 7 false.
  const std::scoped_lock lock(LockObject());
  if (Down) {
    if (FMruLastDiff == -1) {
      // None differs: below every index (0 would let -1 find row 0).
      std::int32_t last = -1;
      FMruLastDiff = NextDiffItem(false, Sheet, last) ? last : std::numeric_limits<std::int32_t>::min();
    }
    return Index < FMruLastDiff;
  }
  if (FMruFirstDiff < 0) {
    std::int32_t first = -1;
    // The largest number stands for no difference at all, since no index can lie above it. It also
    // differs from the negative value that means not yet searched, so the fruitless search is not
    // repeated.
    FMruFirstDiff = NextDiffItem(true, Sheet, first) ? first : std::numeric_limits<std::int32_t>::max();
  }
  return FMruFirstDiff < Index;
}

bool TTableSession::NextDiff(bool Down, std::int32_t Sheet, TVtInteger2Pos& Pos) const
{
  const std::int32_t rows = GetCount(Sheet), cols = GetColCount(Sheet);
  if (rows == 0 || cols == 0) return false;
  // The walk uses a copy, so Pos keeps its value when no further difference is found.
  TVtInteger2Pos pos = Pos;
  if (Down) {
    // From before the first row, row 0's first cell is the first candidate.
    if (pos.Line < 0) pos.Init(0, -1);
    for (;;) {
      if (++pos.Col >= cols) {
        pos.Col = 0;
        if (++pos.Line >= rows) return false;
      }
      if (GetCellMod(Sheet, pos) != modNo) break;
    }
  } else {
    if (pos.Line < 0 || pos.Line >= rows) pos.Line = rows - 1;
    // The column is set one past the end because the loop steps back before it looks. Going up
    // from line -1, column -1 therefore examines the last cell of the last row first.
    if (pos.Col < 0 || pos.Col > cols) pos.Col = cols;
    for (;;) {
      if (--pos.Col < 0) {
        pos.Col = cols - 1;
        if (--pos.Line < 0) return false;
      }
      if (GetCellMod(Sheet, pos) != modNo) break;
    }
  }
  Pos = pos;
  return true;
}

bool TTableSession::NextDiffSheet(bool Down, std::int32_t& Sheet) const
{
  const std::int32_t count = FMap->GetSheetCount();
  std::int32_t s = Sheet;
  // An index out of range starts behind the last sheet when going up, so -1 searches all sheets in
  // either direction. Unlike NextDiffItem, a failed search leaves Sheet as it was.
  if (!Down && (s < 0 || s > count)) s = count;
  for (s += Down ? 1 : -1; s >= 0 && s < count; s += Down ? 1 : -1)
    if (FMap->GetSheetMod(s, GetState().InsigIgnored()) != modNo) {
      Sheet = s;
      return true;
    }
  return false;
}

namespace {

// The walk behind NextEdit and NextExists, with the conventions of NextDiffItem: it starts beside
// Index, and on failure leaves Index at Count going down or at -1 going up. Stop sees only indexes
// within the range when the caller passes -1 or more.
template <typename F>
bool TableStep(bool Down, std::int32_t Count, std::int32_t& Index, const F& Stop)
{
  if (Down) {
    for (++Index; Index < Count; ++Index)
      if (Stop(Index)) return true;
    Index = Count;
    return false;
  }
  if (Index < 0 || Index > Count) Index = Count;
  for (--Index; Index >= 0; --Index)
    if (Stop(Index)) return true;
  Index = -1;
  return false;
}

}  // namespace

bool TTableSession::NextEdit(bool Down, TFile2Side Side, std::int32_t Sheet, std::int32_t& Index) const
{
  return TableStep(Down, GetCount(Sheet), Index, [&](std::int32_t I) { return GetEdited(Side, Sheet, I); });
}

bool TTableSession::NextExists(bool Down, TFile2Side Side, std::int32_t Sheet, std::int32_t& Index) const
{
  return TableStep(Down, GetCount(Sheet), Index, [&](std::int32_t I) { return !GetMissing(Side, Sheet, I); });
}

bool TTableSession::NumFind(TFile2Side Side, std::int32_t Sheet, std::int32_t RowNum, std::int32_t ColNum,
                            TVtInteger2Pos& Pos) const
{
  TTableConLineList* list = FMap->GetLists(Side, Sheet);
  if (!list || RowNum < 1) return false;
  std::int32_t mapRow, mapCol, row, col;
  // RowNum and ColNum count from 1 in the side's own content. Each goes through two lookups,
  // content to map and map to display, so a row or column that exists but is filtered out also
  // gives false. Pos is written only after both have been found.
  if (!FMap->Find(Side, Sheet, RowNum - 1, mapRow) || !FFiltered->Find(Sheet, mapRow, row)) return false;
  if (!FMap->ColFind(Side, Sheet, ColNum - 1, mapCol) || !FFiltered->ColFind(Sheet, mapCol, col)) return false;
  Pos.Init(row, col);
  return true;
}

void TTableSession::MruClear()
{
  // -1 means not yet searched for both positions; NextDiffItemExists then looks for them again.
  FMruLastDiff = -1;
  FMruFirstDiff = -1;
}

// ---------------------------------------------------------------------------
// Needs and the map's notices

void TTableSession::SetMapNeeds(TTableMapNeed Need, bool Only)
{
  CellsChanged();
  // What is displayed is derived from the map, so any map need makes all of the filter's results
  // outdated as well.
  FFiltered->AddNeeds(TableFilteredAllNeeds);
  FFiltered->NeedsChanged(true);
  if (!(FMap->Needs() & TableMapNeedBit(Need))) {
    TTableMapNeeds needs = TableMapNeedBit(Need);
    // The needs are ordered steps, each later one building on the earlier. Without Only,
    // everything from Need through needMapInfo is marked: a need for items leaves sheets alone but
    // redoes what follows the items. With Only, just the one bit is added.
    if (!Only)
      for (int n = Need + 1; n <= needMapInfo; ++n) needs |= TableMapNeedBit(static_cast<TTableMapNeed>(n));
    FMap->AddNeeds(needs);
  }
  FMap->NeedsChanged();
}

void TTableSession::SetNeeds(TTableFilteredNeed Need)
{
  CellsChanged();
  // When the need is already pending there is nothing to add, and the filter is told so with
  // false; true reports newly added needs.
  if (FFiltered->Needs() & TableFilteredNeedBit(Need)) {
    FFiltered->NeedsChanged(false);
    return;
  }
  for (int n = Need; n <= needFilteredItems; ++n) FFiltered->AddNeeds(TableFilteredNeedBit(static_cast<TTableFilteredNeed>(n)));
  FFiltered->NeedsChanged(true);
}

void TTableSession::SetConNeeds(TFileSide Side, int First)
{
  // Other content can change sheets, columns and rows alike, so the map starts over from its
  // sheets whatever the content's own need is.
  SetMapNeeds(needMapSheets, false);
  TInherited::SetConNeeds(Side, First);
}

void TTableSession::MapDiscard()
{
  TInherited::MapDiscard();
  SetMapNeeds(needMapSheets, false);
}

void TTableSession::NeedsChanged()
{
  CellsChanged();
  TInherited::NeedsChanged();
  FFiltered->NeedsChanged(true);
  FMap->NeedsChanged();
}

void TTableSession::UpdateMapCol(std::int32_t Sheet, std::int32_t Col)
{
  CellsChanged();
  FFiltered->UpdateMapCol(Sheet, Col);
}

void TTableSession::MapColDiffsChanged()
{
  CellsChanged();
  // Only remembered here, as this can come many times during a run. JobStatusChanged sends a
  // single notice once the jobs no longer run.
  FColDiffsChanged = true;
  FFiltered->MapColDiffsChanged();
}

void TTableSession::MapItemEdited(std::int32_t Sheet, std::int32_t Row)
{
  CellsChanged();
  SetNeeds(needFilteredItems);
  FFiltered->MapItemEdited(Sheet, Row);
}

void TTableSession::MapCountEdited(std::int32_t Sheet, std::int32_t Row, std::int32_t Delta)
{
  CellsChanged();
  SetNeeds(needFilteredItems);
  FFiltered->MapCountEdited(Sheet, Row, Delta);
}

void TTableSession::MapColEdited(std::int32_t Sheet, std::int32_t Col, std::int32_t Delta)
{
  CellsChanged();
  SetNeeds(needFilteredItems);
  FFiltered->MapColEdited(Sheet, Col, Delta);
}

void TTableSession::EditSucceeded()
{
  CellsChanged();
  TInherited::EditSucceeded();
  FMap->EditSucceeded();
}

void TTableSession::Swap()
{
  CellsChanged();
  TInherited::Swap();
  FMap->Swap();
}

void TTableSession::ConSaved(TFileSide Side)
{
  TInherited::ConSaved(Side);
  if (Side != fsLeft && Side != fsRight) return;
  // Searches from the last sheet down and announces the first one found that the saved side has.
  // If the right side has sheet 0 but not sheet 1, saving it announces sheet 0.
  for (std::int32_t s = FMap->GetSheetCount() - 1; s >= 0; --s) {
    if (!FMap->GetLists(Side, s)) continue;
    // The map notice covers map rows, the one after it display rows. Both are skipped for zero
    // rows, where the last index would be -1.
    if (GetMapCount(s) > 0) MapRangeChanged(s, 0, GetMapCount(s) - 1);
    if (GetCount(s) > 0) RangeChanged(s, 0, GetCount(s) - 1);
    return;
  }
}

void TTableSession::DisabledChanged()
{
  TInherited::DisabledChanged();
  if (Disabled()) FFiltered->TimerDisable();
  else if (JobStatus() == jcsRunning) FFiltered->TimerEnable();
}

// ---------------------------------------------------------------------------
// Property changes

namespace {

// What a change of Path does: the map need it sets (Only: that need alone),
// the display need, or the side content's need; Cancels: running jobs are
// cancelled and waited for before it.
struct TTableChangeEffect {
  enum TKind : std::uint8_t { ekNone, ekMap, ekFiltered, ekCon } Kind = ekNone;
  TTableMapNeed MapNeed = needMapSheets;
  bool Only = false;
  TTableFilteredNeed FilteredNeed = needFilteredItems;
  TFileSide Side = fsLeft;
  int ConNeed = 0;
  // Map and content changes alter what running jobs work on, so those jobs have to stop first.
  // Filter changes leave that data alone and let the jobs go on.
  bool Cancels() const { return Kind == ekMap || Kind == ekCon; }
};

TTableChangeEffect TableChangeEffect(const TVtIntegerDynArray& Path)
{
  TTableChangeEffect e;
  if (Path.empty()) return e;
  const std::int32_t first = Path[0];
  // A path of one number gives -1 here, which matches no case of the rules, state or format
  // branches, so such a change sets no need.
  const std::int32_t second = Path.size() > 1 ? Path[1] : -1;
  const auto map = [&](TTableMapNeed Need, bool Only) {
    e.Kind = TTableChangeEffect::ekMap;
    e.MapNeed = Need;
    e.Only = Only;
  };
  const auto filtered = [&](TTableFilteredNeed Need) {
    e.Kind = TTableChangeEffect::ekFiltered;
    e.FilteredNeed = Need;
  };
  const auto con = [&](std::int32_t Side, int Need) {
    e.Kind = TTableChangeEffect::ekCon;
    e.Side = static_cast<TFileSide>(Side);
    e.ConNeed = Need;
  };
  if (first == 1) {
    switch (second) {
      // These numbers are the rules' own property numbers. The path 1, 4 gives needMapInfo, which
      // judges cells again and keeps the pairing of rows; 1, 5 goes back to the items and so
      // aligns the rows again.
      case 0: case 1: case 2: case 5: map(needMapItems, false); break;
      case 3: map(needMapCols, false); break;
      case 4: map(needMapInfo, false); break;
      // Only the columns' own need is set, unlike number 3, which also marks every step after the
      // columns.
      case 6: map(needMapCols, true); break;
      case 7: map(needMapSheets, false); break;
      default: break;
    }
  } else if (first == 3) {
    if (second == TFileSessionState::ipDisplayFilter || second == TTableSessionState::ipColHideSame)
      filtered(needFilteredItems);
    else if (second == TSessionState::ipInsigIgnored)
      filtered(needFilteredRefresh);
  } else if (first >= 8 && first <= 9) {
    // The paths starting with 8 and 9 are the left and right formats, so subtracting 8 gives the
    // side. For example 9 followed by ipFmt sets need 2 on the right content.
    if (second == TTableFormat::ipDlmIgnoreMultipleDelims || second == TTableFormat::ipDlmTrimWS ||
        second == TTableFormat::ipFirstKind || second == TTableFormat::ipRgn)
      con(first - 8, 3);
    else if (second == TTableFormat::ipFmt)
      con(first - 8, 2);
  } else if (first == TTableContent::ipFirstKindAlt || first == TTableContent::ipFirstKindAlt + 1) {
    // Each override property takes two consecutive numbers, left then right, and the difference
    // from the first is the side. The need matches the one for the same setting in the format.
    con(first - TTableContent::ipFirstKindAlt, 3);
  } else if (first == TTableContent::ipFmtAlt || first == TTableContent::ipFmtAlt + 1) {
    con(first - TTableContent::ipFmtAlt, 2);
  } else if (first == TTableContent::ipRgnAlt || first == TTableContent::ipRgnAlt + 1) {
    con(first - TTableContent::ipRgnAlt, 3);
  } else if (first == TTableSession::ipHiddenCols || first == TTableSession::ipUnhiddenCols) {
    filtered(needFilteredItems);
  }
  return e;
}

}  // namespace

void TTableSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  CellsChanged();
  TInherited::PropChangingEx(Path, AChanging);
  const TTableChangeEffect effect = TableChangeEffect(Path);
  if (AChanging) {
    // The first call comes before the value is written. Waiting here ensures that no job reads a
    // setting while it changes; the needs follow in the second call, when the new value is in
    // place.
    if (effect.Cancels()) CancelAndWaitFor();
    return;
  }
  switch (effect.Kind) {
    case TTableChangeEffect::ekMap: SetMapNeeds(effect.MapNeed, effect.Only); break;
    case TTableChangeEffect::ekFiltered: SetNeeds(effect.FilteredNeed); break;
    case TTableChangeEffect::ekCon: SetConNeeds(effect.Side, effect.ConNeed); break;
    case TTableChangeEffect::ekNone: break;
  }
}

// ---------------------------------------------------------------------------
// Jobs

std::string TTableSession::SideLoadError() const
{
  // The left side's error comes first if both failed, and an empty string means neither side
  // reports one.
  for (TFileSide side : {fsLeft, fsRight})
    if (const TFileContent* con = TFileSession::GetCon(side); con && !con->ErrorMsg().empty()) return con->ErrorMsg();
  return {};
}

void TTableSession::VerdictUnknown()
{
  for (TFileCompareInfo& info : GetCompareInfo()) info.Status = {fcsUnknownMod, fcsUnknownMod, fcsUnknownMod};
  // With a save target the exit code is left as it is; only the statuses become unknown.
  if (SaveTargetSpec().empty()) SetExitCode(FileExitCode(fcsUnknownMod));
}

void TTableSession::MapProcessNeeds(void*, TJob* Job)
{
  FMap->ProcessNeedsRun(Job);
  // A run that stopped early leaves needs behind, and then no verdict is computed from the partial
  // map. Job may be null, in which case there is no context to pass on.
  if (FMap->Needs() == 0) ProcessCompareInfo(Job ? Job->Context() : nullptr);
}

void TTableSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  TInherited::JobsCreate(Context, Options);
  const bool immediate = Options.Contains(joImmediateMode);
  if (!immediate) {
    JobStatusChanged();
    if (!Disabled() && FMap->Needs() != 0) FFiltered->TimerEnable();
    for (TFileSide side : {fsLeft, fsRight})
      if (TTableContent* con = GetCon(side); con && con->List().GetLoaded() && !con->List().ReadsSource())
        ConLoaded(side);
  }
  try {
    // Collects the load jobs so that the map job can be made dependent on every one of them.
    std::vector<TThreadJob*> loads;
    for (TFileSide side : {fsLeft, fsRight})
      if (TTableContent* con = GetCon(side); con && con->GetHasNeeds())
        if (TThreadJob* job = con->JobCreate(Context, Options)) loads.push_back(job);
    // Run at once, a side that did not load has no rows to compare.
    if (immediate)
      if (const std::string error = SideLoadError(); !error.empty()) throw EJobError(error);
    if (FMap->Needs() != 0) {
      TThreadJob* map = JobCreate(Context, Options, "Map.ProcessNeeds", VtMethod<&TTableSession::MapProcessNeeds>(this),
                                  true, 0, {});
      // The map compares rows of both sides, so it must not start before each load has finished.
      if (map)
        for (TThreadJob* load : loads) map->AddDependency(load, jdtStrong);
    }
    // In immediate mode the work should be done by now. Needs still set mean that the map did not
    // finish, which is reported as a cancellation and leads through the handler below.
    if (immediate && FMap->Needs() != 0) throw EJobCancelled(VtLoadResString(SLineCancelled));
  } catch (...) {
    // No verdict from an unfinished pass.
    if (immediate) VerdictUnknown();
    throw;
  }
  // Reached in immediate mode only after a complete pass. Background jobs report their end through
  // JobStatusCompleting instead.
  if (immediate) CompareInfoChanged();
}

void TTableSession::JobStatusChanged()
{
  TInherited::JobStatusChanged();
  if (JobStatus() != jcsRunning && FColDiffsChanged) {
    // Cleared before the notice goes out, so a handler that leads back here does not send it a
    // second time.
    FColDiffsChanged = false;
    ColDiffsChanged();
  }
}

void TTableSession::JobStatusCompleting(TJobContextStatus Status)
{
  TInherited::JobStatusCompleting(Status);
  // One last tick by hand handles what has gathered since the previous one, before the timer is
  // stopped.
  FFiltered->TimerTimer();
  FFiltered->TimerDisable();
  if (Status == jcsSuccess) {
    // If FColDiffsChanged is set, JobStatusChanged still has that notice to send, so it is not
    // sent here as well. The filter's needs are cleared only on success; after a failure they stay
    // pending.
    if ((FFiltered->Needs() & TableFilteredNeedBit(needFilteredRefresh)) && !FColDiffsChanged) ColDiffsChanged();
    FFiltered->SetNeeds(0);
  } else {
    // No verdict from an unfinished pass, nor an exit code of an earlier one.
    VerdictUnknown();
  }
  FFiltered->NeedsChanged(false);
}

// ---------------------------------------------------------------------------
// Stored form

namespace {

const std::string TableSideNames[2] = {"Left", "Right"};

void TableColsWrite(TVtSettingsFiler& Filer, const std::string& Name, const TTableColsList& List)
{
  // When this answers false no level was opened, so returning without the closing Up is right.
  if (!TableWriteBegin(Filer, Name, List.Count() == 0)) return;
  for (const auto& item : List.ItemList()) {
    Filer.WriteAdd(VtIntToId(item.Index));
    Filer.WriteVal({}, VtIntListToStr(item.Data), false);
  }
  Filer.Up();
}

TTableColsList TableColsRead(TVtSettingsFiler& Filer, const std::string& Name)
{
  TTableColsList list;
  TableReadChildren(Filer, Name, [&](std::int32_t Sheet) {
    // Numbers below 0 are not accepted, and a sheet whose text yields no columns gets no entry,
    // just as if it had not been stored.
    TVtIntegerDynArray cols = VtStrToIntListEx(Filer.ReadStr({}, {}), 0, std::numeric_limits<std::int32_t>::max());
    if (!cols.empty()) TableSparseSet(list, Sheet, std::move(cols));
  });
  return list;
}

// The per-side values of one key: Write(side) or Read(side) with the side's
// element current.
template <typename F>
void TableSidesWrite(TVtSettingsFiler& Filer, const std::string& Name, const F& Write)
{
  Filer.Find(Name);
  Filer.Down();
  for (int side = 0; side < 2; ++side) Write(side, TableSideNames[side]);
  Filer.WriteSort();
  Filer.Up();
}

template <typename F>
void TableSidesRead(TVtSettingsFiler& Filer, const std::string& Name, const F& Read)
{
  Filer.Find(Name);
  Filer.Down();
  for (int side = 0; side < 2; ++side) Read(side, TableSideNames[side]);
  Filer.Up();
}

// The stored overrides of one side.
struct TTableSideOverrides {
  // Default values mean no override. PropsRead starts from them, so a key absent from the stored
  // settings clears an earlier override when the result is applied.
  TVtSparseList<TTableFirstKind> FirstKinds;
  TVtCellFmt Fmt;
  TTableRgn Rgn;
};

}  // namespace

void TTableSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  // These are the same keys that are written below. A new one has to be added in both places, or
  // saving defaults would leave its old value in the settings.
  static const char* const keys[] = {"ColWidths",   "DateOrder",  "DateSeparator", "DecimalSeparator",
                                     "DlmDelimiters", "DlmQualifier", "FirstKind",   "FxdWidths",
                                     "HiddenCols",  "ThousandSeparator", "UnhiddenCols"};
  if (DefaultsMode()) {
    for (const char* key : keys) Filer.WriteDelete(key);
    return;
  }
  // Widths are nested by sheet and then column: a width of 3 for column 2 of sheet 1 ends up in
  // ColWidths under _1 and _2. Both numbers are map positions.
  if (TableWriteBegin(Filer, "ColWidths", FColWidths.Count() == 0)) {
    for (const auto& sheet : FColWidths.ItemList()) {
      TableWriteChild(Filer, sheet.Index);
      Filer.Down();
      for (const auto& col : sheet.Data.ItemList()) {
        Filer.WriteAdd(VtIntToId(col.Index));
        Filer.WriteVal({}, std::to_string(col.Data), col.Data == 0);
      }
      Filer.Up();
    }
    Filer.Up();
  }
  const TTableContent* cons[2] = {GetCon(fsLeft), GetCon(fsRight)};
  // A side without content is written with default values, so the code below needs no null checks
  // for the region and format keys.
  const auto rgn = [&](int Side) { return cons[Side] ? cons[Side]->RgnAlt() : TTableRgn{}; };
  const auto fmt = [&](int Side) { return cons[Side] ? cons[Side]->FmtAlt() : TVtCellFmt{}; };
  TableSidesWrite(Filer, "DateOrder", [&](int Side, const std::string& Name) {
    // The default given here has to match the one in PropsRead, so that a value left out because
    // it is the default reads back unchanged.
    Filer.WriteEnum(Name, TableDateOrderInfo, rgn(Side).DateOrder, dateMDY);
  });
  TableSidesWrite(Filer, "DateSeparator", [&](int Side, const std::string& Name) {
    Filer.WriteCharW(Name, rgn(Side).DateSeparator, 0);
  });
  TableSidesWrite(Filer, "DecimalSeparator", [&](int Side, const std::string& Name) {
    Filer.WriteCharW(Name, rgn(Side).DecimalSeparator, 0);
  });
  TableSidesWrite(Filer, "DlmDelimiters", [&](int Side, const std::string& Name) {
    Filer.WriteStr(Name, VtCharSetToStr(fmt(Side).Delimiters), {});
  });
  TableSidesWrite(Filer, "DlmQualifier", [&](int Side, const std::string& Name) {
    Filer.WriteCharW(Name, fmt(Side).Quote, 0);
  });
  TableSidesWrite(Filer, "FirstKind", [&](int Side, const std::string& Name) {
    Filer.WriteEx(Name, {}, false, true);
    Filer.Down();
    if (cons[Side])
      for (const auto& item : cons[Side]->FirstKindAltList().ItemList()) {
        // Detection is the default and is not stored; reading takes a missing sheet as
        // firstDetect. The name is looked up by the kind's numeric value, so TableFirstKindNames
        // must keep the order of the enumeration.
        if (item.Data == firstDetect) continue;
        Filer.WriteAdd(VtIntToId(item.Index));
        Filer.WriteVal({}, std::string(TableFirstKindNames[item.Data]), false);
      }
    Filer.WriteCleanup();
    Filer.Up();
  });
  TableSidesWrite(Filer, "FxdWidths", [&](int Side, const std::string& Name) {
    Filer.WriteStr(Name, VtIntListToStr(fmt(Side).Widths), {});
  });
  TableColsWrite(Filer, "HiddenCols", FHiddenCols);
  TableSidesWrite(Filer, "ThousandSeparator", [&](int Side, const std::string& Name) {
    Filer.WriteCharW(Name, rgn(Side).ThousandSeparator, 0);
  });
  TableColsWrite(Filer, "UnhiddenCols", FUnhiddenCols);
}

void TTableSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  TTableColWidthsList widths;
  TTableColsList hidden, unhidden;
  TTableSideOverrides sides[2];
  // Everything is read into locals and applied afterwards. In defaults mode the reading is
  // skipped, and applying the empty locals resets the overrides, widths and column lists.
  if (!DefaultsMode()) {
    TableReadChildren(Filer, "ColWidths", [&](std::int32_t Sheet) {
      TTableColWidthList cols;
      TableReadEach(Filer, [&](std::int32_t Col) {
        const std::int32_t width = Filer.ReadInt({}, 0);
        // A width of 0 or less counts as not set and is dropped, which agrees with SetMapColWidth,
        // where 0 means no width. A sheet left without widths gets no entry either.
        if (width > 0) TableSparseSet(cols, Col, width);
      });
      if (cols.Count() != 0) TableSparseSet(widths, Sheet, std::move(cols));
    });
    TableSidesRead(Filer, "DateOrder", [&](int Side, const std::string& Name) {
      sides[Side].Rgn.DateOrder = static_cast<TTableDateOrder>(Filer.ReadEnum(Name, TableDateOrderInfo, dateMDY));
    });
    TableSidesRead(Filer, "DateSeparator", [&](int Side, const std::string& Name) {
      sides[Side].Rgn.DateSeparator = Filer.ReadCharW(Name, 0);
    });
    TableSidesRead(Filer, "DecimalSeparator", [&](int Side, const std::string& Name) {
      sides[Side].Rgn.DecimalSeparator = Filer.ReadCharW(Name, 0);
    });
    TableSidesRead(Filer, "ThousandSeparator", [&](int Side, const std::string& Name) {
      sides[Side].Rgn.ThousandSeparator = Filer.ReadCharW(Name, 0);
    });
    TableSidesRead(Filer, "DlmDelimiters", [&](int Side, const std::string& Name) {
      sides[Side].Fmt.Delimiters = VtStrToCharSet(Filer.ReadStr(Name, {}));
    });
    TableSidesRead(Filer, "DlmQualifier", [&](int Side, const std::string& Name) {
      sides[Side].Fmt.Quote = Filer.ReadCharW(Name, 0);
    });
    TableSidesRead(Filer, "FirstKind", [&](int Side, const std::string& Name) {
      TableReadChildren(Filer, Name, [&](std::int32_t Sheet) {
        const auto kind = static_cast<TTableFirstKind>(Filer.ReadEnum({}, TableFirstKindInfo, firstDetect));
        if (kind != firstDetect) TableSparseSet(sides[Side].FirstKinds, Sheet, kind);
      });
    });
    TableSidesRead(Filer, "FxdWidths", [&](int Side, const std::string& Name) {
      // Fixed column widths start at 1, since a field without characters would not be a column.
      sides[Side].Fmt.Widths = VtStrToIntList(Filer.ReadStr(Name, {}), 1, std::numeric_limits<std::int32_t>::max());
    });
    hidden = TableColsRead(Filer, "HiddenCols");
    unhidden = TableColsRead(Filer, "UnhiddenCols");
  }
  for (TFileSide side : {fsLeft, fsRight})
    if (TTableContent* con = GetCon(side)) {
      con->SetFirstKindAltList(sides[side].FirstKinds);
      con->SetFmtAlt(sides[side].Fmt);
      con->SetRgnAlt(sides[side].Rgn);
    }
  // Replaces a whole list with one pair of notices, or none if it is equal. The path holds just
  // the property number, without a sheet, but TableChangeEffect looks only at that first number
  // for the column lists, so the filter is refreshed as it is after SetColListed.
  const auto replace = [this](std::int32_t Index, auto& Field, auto& Value) {
    if (Field == Value) return;
    PropChanging(Index, true);
    Field = std::move(Value);
    PropChanging(Index, false);
  };
  replace(ipColWidths, FColWidths, widths);
  replace(ipHiddenCols, FHiddenCols, hidden);
  replace(ipUnhiddenCols, FUnhiddenCols, unhidden);
}

void TTableSession::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  if (DefaultsMode()) return;
  // The sample puts an entry into each collection so that its nested form shows up: width 3 for
  // column 2 of sheet 1, and a first-row kind for sheet 0 on each side that has content.
  TTableColWidthList cols;
  cols.Set(2, 3);
  FColWidths.Set(1, cols);
  for (TFileSide side : {fsLeft, fsRight})
    if (TTableContent* con = GetCon(side)) con->SetFirstKindAlt(0, firstNames);
  // Column 1 of sheet 0 goes into both lists, a state SetMapColVisible does not produce. It serves
  // the sample only; GetMapColVisible would call the column visible, since the unhidden list is
  // asked first.
  FHiddenCols.Set(0, TVtIntegerDynArray{1});
  FUnhiddenCols.Set(0, TVtIntegerDynArray{1});
}
