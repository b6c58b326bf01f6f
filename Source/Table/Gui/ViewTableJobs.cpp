// The table view's thread jobs: the common frame, column width detection,
// the sort of selected rows and the find bar's searches.
#include "ViewTableJobs.h"

#include "DvMsgDlgs.h"
#include "TableDetect.h"
#include "TableMapEdit.h"
#include "TableSession.h"
#include "ViewTable.h"
#include "ViewTableEditor.h"
#include "VtScopeGuard.h"
#include "VtFormat.h"
#include "VtStreams.h"

#include <algorithm>
#include <numeric>

// ---------------------------------------------------------------------------
// TTableJob

TTableJob::TTableJob(TJobContext* AContext, TTableView* AView)
    : TThreadJob(AContext), Sheet(AView->CurSheetIndex()), FView(AView), FSession(AView->GetSession()),
      FAlive(AView->TableAliveRef())
{
  // Pairs with the Enable in DoCompleted. FAlive is taken here, while the view surely exists,
  // because the completion may run after the view is gone and must not touch FView to find that
  // out.
  FView->Disable();
}

// Derived completions call this before their own work, so the view is already enabled when they
// apply a result or return early. FView is dereferenced only after the flag says that the view
// still exists; a failed or cancelled job takes the same path, so the disabling is undone for
// every outcome.
void TTableJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  if (*FAlive) FView->Enable();
}

// ---------------------------------------------------------------------------
// Column width detection

TTableColDetectSizeJob::TTableColDetectSizeJob(TJobContext* AContext, TTableView* AView, std::vector<int> ACols)
    : TTableJob(AContext, AView), Cols(std::move(ACols))
{
}

// Fills Widths by position in Cols, and only after the last run. An early return leaves it empty,
// and the completion then sees the sizes differ and applies nothing. The lock scope covers just
// the sheet check and the row count.
void TTableColDetectSizeJob::Execute()
{
  TTableSession& session = Session();
  ITableColWidthsSource* source = session.ColWidthsSource(Sheet);
  if (!source || Cols.empty()) return;
  std::int32_t rows = 0;
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (Sheet >= session.GetMap().GetSheetCount()) return;
    rows = session.GetMap().GetCount(Sheet);
  }
  // LastRow is inclusive while rows is an exclusive bound, hence the + 1. With FirstRow and
  // LastRow both 7 on a longer sheet, rows becomes 8 and the loop makes the single call Calc(7,
  // 7).
  if (LastRow >= 0) rows = std::min(rows, LastRow + 1);
  TTableColWidthsDetector detector(*source, Cols);
  detector.CalcPrep();
  // In runs, so that a cancel is noticed on a long sheet.
  constexpr std::int32_t Run = 256;
  // Both ends given to Calc are inclusive. For 600 rows the runs are 0 to 255, 256 to 511 and 512
  // to 599; the min cuts the last one to the sheet.
  for (std::int32_t first = std::max(FirstRow, 0); first < rows; first += Run) {
    CheckForCancel(this);
    detector.Calc(first, std::min(first + Run, rows) - 1);
  }
  Widths = detector.Widths;
}

void TTableColDetectSizeJob::DoCompleted()
{
  TTableJob::DoCompleted();
  // Unequal sizes mean that Execute stopped before storing its measurements. The test also guards
  // the Widths[i] accesses below.
  if (!Succeeded() || Widths.size() != Cols.size()) return;
  TTableSession& session = Session();
  // The sheet index dates from the construction, so it is tested again before the map is asked
  // about it.
  if (Sheet >= session.GetSheetCount()) return;
  TTableMap& map = session.GetMap();
  for (std::size_t i = 0; i < Cols.size(); ++i) {
    const std::int32_t col = Cols[i];
    {
      // The lock is taken anew for each column and released at the end of this inner block, also
      // by the continue, before SetMapColWidth is called. A column that no longer exists is
      // skipped without giving up the others.
      session.Lock();
      auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
      if (col >= map.GetColCount(Sheet)) continue;
      if (map.GetColDetectedWidth(Sheet, col) != Widths[i]) map.SetColDetectedWidth(Sheet, col, Widths[i]);
    }
    // The stored width goes back to automatic: the column follows the
    // detected width.
    session.SetMapColWidth(Sheet, col, 0);
  }
  // Runs once after all the columns rather than per column; the view is told of the new widths
  // after that.
  session.ProcessChanges();
  View()->ColWidthsChanged();
}

TTableColDetectSizeAllJob::TTableColDetectSizeAllJob(TJobContext* AContext, TTableView* AView)
    : TTableColDetectSizeJob(AContext, AView, {})
{
  // The base gets an empty list because Sheet is known only once it is constructed. The columns
  // are collected here, under the lock and before Execute reads them; if the sheet is gone the
  // list stays empty and nothing is measured.
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  if (Sheet < session.GetMap().GetSheetCount())
    for (int col = 0; col < session.GetMap().GetColCount(Sheet); ++col) Cols.push_back(col);
}

TTableColDetectSizeDetailsJob::TTableColDetectSizeDetailsJob(TJobContext* AContext, TTableView* AView)
    : TTableColDetectSizeAllJob(AContext, AView)
{
  FirstRow = LastRow = AView->DetailsSizingItem;
}

// Calls the completion of TTableJob and skips that of TTableColDetectSizeJob, which would write
// the widths into the map and reset the stored ones. As long as the view exists, DetailsSized is
// called for every outcome, with empty lists standing for no usable result, so the view also
// learns of a failure or a change of sheet.
void TTableColDetectSizeDetailsJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!ViewAlive()) return;
  if (!Succeeded() || Widths.size() != Cols.size() || Sheet != View()->CurSheetIndex())
    View()->DetailsSized({}, {});
  else
    View()->DetailsSized(Cols, Widths);
}

// ---------------------------------------------------------------------------
// Sorting rows

TTableSortJob::TTableSortJob(TJobContext* AContext, TTableView* AView, bool HasNames, TTableSortKeyDynArray AKeys)
    : TTableJob(AContext, AView), Keys(std::move(AKeys)), Side(AView->CurSide)
{
  TTableEditor* editor = AView->GetCurEditor();
  if (!editor) {
    High.Line = -1;
    return;
  }
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  Low = editor->Sel().GetCurLowC();
  High = editor->Sel().GetCurHighC();
  const std::int32_t cols = Sheet < session.GetSheetCount() ? session.GetColCount(Sheet) : 0;
  const std::int32_t rows = Sheet < session.GetSheetCount() ? session.GetCount(Sheet) : 0;
  // A column that is negative or past the end stands for the last column, and the row is cut to
  // the sheet. With no rows High.Line becomes -1, which leaves no block to sort.
  if (High.Col < 0 || High.Col >= cols) High.Col = cols - 1;
  High.Line = std::min(High.Line, rows - 1);
  // Done after High is settled, so that only the block's start moves. A selection of rows 3 to 4
  // with names becomes 4 to 4, a single row, and Execute then sorts nothing.
  if (HasNames) ++Low.Line;
}

// Runs on the worker and produces only row numbers; no cell is written here. The sorter pulls rows
// from TTableSortList and hands them back in order. Order is assigned after Run has returned, so a
// sort broken off midway leaves it empty and the completion does nothing.
void TTableSortJob::Execute()
{
  if (High.Line - Low.Line < 1 || Keys.empty()) return;
  TTableSortList list(*this);
  std::vector<std::int32_t> order;
  order.reserve(static_cast<std::size_t>(High.Line - Low.Line + 1));
  list.Run([&order](void* /*Sender*/, void* AItem) {
    if (AItem) order.push_back(static_cast<const TTableSortItem*>(AItem)->Row);
  });
  Order = std::move(order);
}

// Works in three steps: map the display rows to map rows, copy the old and the new text of every
// cell, then write the cells that differ. Mapping and copying happen under the lock, and any sign
// that the sheet has changed ends the method before an edit is begun.
void TTableSortJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded() || Order.empty()) return;
  TTableSession& session = Session();
  TTableEditor* grid = View()->GetEditor(Side, false);
  if (!grid || Sheet != View()->CurSheetIndex() || Sheet >= session.GetSheetCount()) return;
  TTableMap& map = session.GetMap();
  // Every text first: the writes below change the rows they come from.
  std::vector<std::int32_t> targets;  // the side's rows of the block, by map row
  std::vector<std::int32_t> sources;  // the same rows in sorted order
  std::int32_t mapLow = 0, mapHigh = -1;
  std::vector<std::vector<std::string>> texts(Order.size());
  std::vector<std::vector<std::string>> old(Order.size());
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    const std::int32_t cols = session.GetColCount(Sheet);
    if (High.Line >= session.GetCount(Sheet) || High.Col >= cols) return;
    // Lists the rows to fill from top to bottom, leaving out the gaps just as FillChunk does, so
    // both lists pair up by index. For rows 2 to 5 with row 4 missing and Order 5, 2, 3, the
    // targets are rows 2, 3 and 5: row 2 gets the text of row 5, row 3 that of row 2, and row 5
    // that of row 3.
    for (std::int32_t row = Low.Line; row <= High.Line; ++row)
      if (!session.GetMissing(Side, Sheet, row)) targets.push_back(session.ToMapIndex(Sheet, row));
    // The map changed meanwhile: nothing is written.
    if (targets.size() != Order.size()) return;
    for (const std::int32_t row : Order) sources.push_back(session.ToMapIndex(Sheet, row));
    // The block's map columns, with the hidden ones between the selected
    // columns; a block from the first or to the last shown column reaches
    // the sheet's edge, so that whole rows move whole.
    mapLow = Low.Col <= 0 ? 0 : session.ToMapColIndex(Sheet, Low.Col);
    mapHigh = High.Col >= cols - 1 ? map.GetColCount(Sheet) - 1 : session.ToMapColIndex(Sheet, High.Col);
    // A cell the side lacks reads as empty text, so it compares equal to an empty cell and causes
    // no edit between the two.
    auto textOf = [&](std::int32_t MapRow, std::int32_t MapCol) {
      return map.GetCellMissing(Side, Sheet, MapRow, MapCol) ? std::string()
                                                             : map.GetCellVal(Side, Sheet, MapRow, MapCol, true).Str;
    };
    for (std::size_t i = 0; i < Order.size(); ++i)
      for (std::int32_t col = mapLow; col <= mapHigh; ++col) {
        texts[i].push_back(textOf(sources[i], col));
        old[i].push_back(textOf(targets[i], col));
      }
  }
  TVtEditStack& stack = session.EditStack();
  bool lost = false;
  bool open = false;
  // Closes the undo group if an exception leaves the loop while it is open. The normal path clears
  // open before its own EndAdd, so the group is ended exactly once.
  auto end = VtOnScopeExit([&] {
    if (open) stack.EndAdd([grid] { return grid->PosCreate(); }, TableGrpSort);
  });
  for (std::size_t i = 0; i < Order.size(); ++i)
    for (std::size_t c = 0; c < texts[i].size(); ++c) {
      // A cell that keeps its text is left alone: no edit.
      if (texts[i][c] == old[i][c]) continue;
      const std::int32_t mapCol = mapLow + static_cast<std::int32_t>(c);
      // A column the side lacks holds no text on any of its rows.
      if (map.GetConColIndex(Side, Sheet, mapCol) < 0) continue;
      // The group is begun at the first cell that really changes. A block that is already in order
      // therefore adds no undo group.
      if (!open) {
        stack.BeginAdd(TableGrpSort, [grid] { return grid->PosCreate(); });
        open = true;
      }
      bool cellLost = false;
      map.ModifyCell(Side, Sheet, targets[i], mapCol, texts[i][c], cellLost);
      // Collected over the whole sort, so that ErrorDlg comes up once, after the group is closed,
      // and not for every cell.
      lost = lost || cellLost;
    }
  if (open) {
    open = false;
    stack.EndAdd([grid] { return grid->PosCreate(); }, TableGrpSort);
  }
  if (lost) grid->ErrorDlg();
}

// ---------------------------------------------------------------------------
// Manual realignment

TTableAlignWithJob::TTableAlignWithJob(TJobContext* AContext, TTableView* AView)
    : TTableJob(AContext, AView), Ranges(AView->AlignWithRanges),
      Side(AView->CurSide == fsRight ? fsRight : fsLeft)
{
  // Ranges starts as a copy of the view's marked ranges; the entry of the current side is replaced
  // by its selection. Side was narrowed to left or right above, which keeps it a valid index into
  // the two entries.
  Ranges[Side] = AView->AlignWithMapRange();
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  // Kept for the completion, which compares it with the count at that time. It stays -1 when the
  // sheet is gone, and Execute then makes no item.
  if (Sheet < session.GetMap().GetSheetCount()) FMapCount = session.GetMap().GetCount(Sheet);
}

TTableAlignWithJob::~TTableAlignWithJob() = default;

void TTableAlignWithJob::Execute()
{
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  // A negative first element in either range means that this side has no rows to align, so Item
  // stays null and the completion only cancels the marking.
  if (FMapCount < 0 || Ranges[fsLeft][0] < 0 || Ranges[fsRight][0] < 0) return;
  Item = session.GetMap().AlignCreate(this, Sheet, Ranges);
}

void TTableAlignWithJob::DoCompleted()
{
  TTableJob::DoCompleted();
  // The view may be gone here, so it is touched only behind ViewAlive. Past this block Succeeded
  // has already vouched for it.
  if (!Succeeded()) {
    Item.reset();
    if (ViewAlive()) View()->AlignWithCancelClick(nullptr);
    return;
  }
  TTableView& view = *View();
  TTableSession& session = Session();
  TTableEditor* grid = view.ActivateEditor(Side, false);
  view.AlignWithCancelClick(nullptr);
  bool same = false;
  {
    // The item was built from map rows as they were at construction, so it is used only if the
    // view still shows that sheet and its row count is unchanged.
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    same = Sheet == view.CurSheetIndex() && Sheet < session.GetMap().GetSheetCount() &&
           session.GetMap().GetCount(Sheet) == FMapCount;
  }
  if (!Item || !grid || !same) return;
  TVtEditStack& stack = session.EditStack();
  stack.BeginAdd(TableGrpAlignWith, [grid] { return grid->PosCreate(); });
  // Set up only after BeginAdd, so it never ends a group that was not begun. It fires on leaving
  // the method, thus after PosApply, and the group's end position is requested with the cursor
  // already restored.
  auto end = VtOnScopeExit([&stack, grid] { stack.EndAdd([grid] { return grid->PosCreate(); }, TableGrpAlignWith); });
  // The cursor stays on its content row.
  TTableViewPos pos;
  // Must be taken before Add, which performs the realignment and so may move rows; PosApply then
  // finds the row again from this position. Add also takes over ownership, and Item is null
  // afterwards.
  view.PosInitEx(pos, Side, false, Sheet);
  stack.Add(std::move(Item), true);
  view.PosApply(pos, ssVertical);
}

TTableSortList::TTableSortList(TTableSortJob& AJob) : FJob(AJob), FRow(AJob.Low.Line) {}

// The first key that differs decides, and Down flips only that key's result. The row comparison at
// the end is never flipped: rows 4 and 9 with equal keys stay in that order even when sorting
// down. Two different rows thus never compare equal, which keeps the order stable through both the
// chunk sort and the merge.
int TTableSortList::Compare(const TTableSortItem& A, const TTableSortItem& B) const
{
  const std::size_t count = std::min(A.Vals.size(), B.Vals.size());
  for (std::size_t i = 0; i < count && i < FJob.Keys.size(); ++i)
    if (const int result = TableValCompare(A.Vals[i], B.Vals[i]); result != 0)
      return FJob.Keys[i].Down ? -result : result;
  return A.Row < B.Row ? -1 : A.Row > B.Row ? 1 : 0;
}

void TTableSortList::AssignItem(void* Dest, void* Source)
{
  *static_cast<TTableSortItem*>(Dest) = *static_cast<const TTableSortItem*>(Source);
}

bool TTableSortList::Bigger(void* A, void* B)
{
  return Compare(*static_cast<const TTableSortItem*>(A), *static_cast<const TTableSortItem*>(B)) > 0;
}

// The leading :: picks the free function; without it the name would resolve to this member.
void TTableSortList::CheckForCancel() { ::CheckForCancel(&FJob); }

void* TTableSortList::CreateItem() { return new TTableSortItem; }

void TTableSortList::DestroyItem(void* Item) { delete static_cast<TTableSortItem*>(Item); }

// Must read exactly what SaveItem writes, in the same order. The number of values is not in the
// stream: it is taken from the job's keys, which are const, so every item has as many values as
// there are keys.
void TTableSortList::LoadItem(void* Item, TStream& Stream)
{
  auto& item = *static_cast<TTableSortItem*>(Item);
  item.Row = VtReadInt(Stream);
  item.Vals.resize(FJob.Keys.size());
  for (TTableVal& val : item.Vals) val.Load(Stream);
}

void TTableSortList::SaveItem(void* Item, TStream& Stream)
{
  const auto& item = *static_cast<const TTableSortItem*>(Item);
  VtWriteInt(Stream, item.Row);
  for (const TTableVal& val : item.Vals) val.Save(Stream);
}

// Reads rows from FRow on until the block ends or the estimated size reaches the budget, then
// sorts them. The last row may take the chunk over the budget. Since the budget is at least 1, a
// chunk holds at least one row as long as the side has one left, so an empty chunk can mean only
// that the rows are used up.
void TTableSortList::FillChunk()
{
  FChunk.clear();
  FChunkNext = 0;
  std::int64_t bytes = 0;
  const std::int64_t budget = std::max<std::int64_t>(ChunkBytes.load(), 1);
  TTableSession& session = FJob.Session();
  while (FRow <= FJob.High.Line && bytes < budget) {
    if (ReadFault) ReadFault(FRow);
    CheckForCancel();
    TTableSortItem item;
    // FRow moves on before the row is looked at, so the continue for a missing row below cannot
    // read the same row again.
    item.Row = FRow++;
    {
      // Locked per row, so the session is free again between rows of a long sort. Because the
      // sheet may change in those gaps, its size is asked again for each row and key.
      session.Lock();
      auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
      // A row the side lacks is no data of the side: it stays a gap.
      if (FJob.Sheet < session.GetSheetCount() && item.Row < session.GetCount(FJob.Sheet) &&
          session.GetMissing(FJob.Side, FJob.Sheet, item.Row))
        continue;
      for (const TTableSortKey& key : FJob.Keys) {
        const TVtInteger2Pos cell{item.Row, key.Col};
        const bool gone = FJob.Sheet >= session.GetSheetCount() || item.Row >= session.GetCount(FJob.Sheet) ||
                          key.Col >= session.GetColCount(FJob.Sheet);
        TTableVal val;
        // A row or key column that has vanished still gives an empty value, which keeps Vals as
        // long as Keys, as SaveItem and LoadItem need. The completion checks the block again
        // before writing.
        if (gone || session.GetCellMissing(FJob.Side, FJob.Sheet, cell))
          val.Init({});
        else
          val = session.GetCellVal(FJob.Side, FJob.Sheet, cell);
        item.Vals.push_back(std::move(val));
      }
    }
    bytes += static_cast<std::int64_t>(sizeof(TTableSortItem));
    for (const TTableVal& val : item.Vals)
      bytes += static_cast<std::int64_t>(sizeof(TTableVal) + val.Str.size() + val.Data.size());
    FChunk.push_back(std::move(item));
  }
  // std::sort does not keep equal elements in order by itself; the row comparison in Compare does
  // that.
  std::sort(FChunk.begin(), FChunk.end(),
            [this](const TTableSortItem& A, const TTableSortItem& B) { return Compare(A, B) < 0; });
}

void* TTableSortList::GetNextItem()
{
  // The returned pointer leads into FChunk and is valid only until the next refill, which clears
  // the vector. Null tells the sorter that there are no more items.
  if (FChunkNext >= FChunk.size()) {
    FillChunk();
    if (FChunk.empty()) return nullptr;
  }
  return &FChunk[FChunkNext++];
}

// ---------------------------------------------------------------------------
// Searches

std::string TableReplaceCellStr(TVtFind& Find, const std::string& Text)
{
  // Positions in Text are 1-based and never shift, because replacements go into result only;
  // replaced text is therefore not searched again. Replacing "-" by "--" in "a-b-c" finds matches
  // at 2 and 4. The first goes in at index 1 and makes shift 1, the second at index 4 - 1 + 1 = 4,
  // giving "a--b--c".
  std::string result = Text;
  std::ptrdiff_t shift = 0;
  Find.SetInputStr(Text);
  int from = 1;
  while (from <= static_cast<int>(Text.size())) {
    Find.SetInputStrIndex(from);
    if (!Find.Match(true)) break;
    const int at = Find.GetMatchStrIndex();
    const int len = Find.GetMatchStrLen();
    // An empty match would leave from at the same place and repeat forever, so it ends the
    // replacing.
    if (len <= 0) break;
    const std::string replacement = Find.MatchReplaced();
    result.replace(static_cast<std::size_t>(at - 1 + shift), static_cast<std::size_t>(len), replacement);
    shift += static_cast<std::ptrdiff_t>(replacement.size()) - len;
    from = at + len;
  }
  return result;
}

TTableFindBaseJob::TTableFindBaseJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AFromCurrent)
    : TTableJob(AContext, AView), Find(AView->Find), Details(AView->CurDetails() && AView->GetShowDetails()),
      FromCurrent(AFromCurrent), Next(ANext), StartSide(AView->CurSide == fsRight ? fsRight : fsLeft)
{
  TTableEditor* editor = AView->GetEditor(StartSide, Details);
  TTableSession& session = Session();
  // Leaves StartPos at row -1, which FindCell takes as nothing to search.
  if (!editor || Sheet >= session.GetSheetCount()) return;
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  const std::int32_t rows = session.GetCount(Sheet), cols = session.GetColCount(Sheet);
  if (rows <= 0 || cols <= 0) return;
  // Going forwards from the current cell starts at the low corner, while plain find next starts at
  // the high corner and steps past it, so a hit that is still selected is not found again. Going
  // backwards the corners swap.
  TVtInteger2Pos pos = Next == FromCurrent ? editor->Sel().GetCurLowC() : editor->Sel().GetCurHighC();
  if (pos.Col < 0) pos.Col = Next == FromCurrent ? 0 : cols - 1;
  // The early return for an empty sheet comes first because std::clamp needs its upper bound to be
  // no less than its lower one.
  StartPos = {std::clamp(pos.Line, 0, rows - 1), std::clamp(pos.Col, 0, cols - 1)};
}

// Needs the session lock, which the Execute methods hold. FindCell skips empty text, so a row or
// cell the side lacks is never a hit.
std::string TTableFindBaseJob::CellStr(TFile2Side Side, const TVtInteger2Pos& Pos) const
{
  const TTableSession& session = Session();
  if (session.GetMissing(Side, Sheet, Pos.Line) || session.GetCellMissing(Side, Sheet, Pos)) return {};
  return session.GetCellStr(Side, Sheet, Pos);
}

std::string TTableFindBaseJob::NotFoundText() const
{
  return ::Format(VtLoadResString(STableNotFound), {Find.GetFindStr()});
}

bool TTableFindBaseJob::Advance(TFile2Side& Side, TVtInteger2Pos& Pos, bool& Wrapped, std::int32_t Rows,
                                std::int32_t Cols) const
{
  // Steps by column, then side, then row. Forwards with three columns and the order left, right,
  // left (5, 2) leads to right (5, 0), and right (5, 2) to left (6, 0). Running off the last row
  // wraps at most once, since Wrapped stays set.
  Pos.Col += Next ? 1 : -1;
  if (Pos.Col >= 0 && Pos.Col < Cols) return true;
  const std::int32_t edge = Next ? 0 : Cols - 1;
  // SideNext works on a copy, so Side changes only when the next side is one of the two a table
  // has here.
  if (TFileSide side = Side; Find.SideNext(side, Next) && side <= fsRight) {
    Side = side;
    Pos.Col = edge;
    return true;
  }
  const std::optional<TFileSide> first = Find.SideFirst(Next);
  if (!first || *first > fsRight) return false;
  Side = *first;
  Pos.Col = edge;
  Pos.Line += Next ? 1 : -1;
  if (Pos.Line >= 0 && Pos.Line < Rows) return true;
  // Past the end: once round to the other end with the wrap option.
  if (!Find.Wrap || Wrapped) return false;
  Wrapped = true;
  Pos.Line = Next ? 0 : Rows - 1;
  return true;
}

// Side, Pos and Wrapped carry the state between calls: a caller that passes them back unchanged
// continues just after the last hit. FromCurrent applies to the first cell only and is cleared
// here, so later rounds and calls step on first.
bool TTableFindBaseJob::FindCell(TFile2Side& Side, TVtInteger2Pos& Pos, bool& Wrapped)
{
  TTableSession& session = Session();
  if (Pos.Line < 0 || Sheet >= session.GetSheetCount()) return false;
  const std::int32_t rows = session.GetCount(Sheet), cols = session.GetColCount(Sheet);
  if (rows <= 0 || cols <= 0) return false;
  for (;;) {
    CheckForCancel(this);
    if (!FromCurrent && !Advance(Side, Pos, Wrapped, rows, cols)) return false;
    FromCurrent = false;
    if (Pos.Line >= rows || Pos.Col >= cols) return false;
    if (!Find.Sides.Contains(Side)) continue;
    // Remembers the first cell tested over the whole job, not per call, so repeated calls share
    // one end point. On a sheet with one cell and one side the wrap leads straight back to it and
    // the search ends after a single test.
    if (!FTested) {
      FTested = true;
      FFirstSide = Side;
      FFirst = Pos;
    } else if (Wrapped && Side == FFirstSide && Pos == FFirst) {
      // Every cell was tested.
      return false;
    }
    const std::string text = CellStr(Side, Pos);
    if (text.empty()) continue;
    Find.SetInputStr(text);
    Find.SetInputStrIndex(1);
    if (Find.Match(true)) return true;
  }
}

void TTableFindJob::Execute()
{
  TTableSession& session = Session();
  // Held for the whole search, because FindCell and CellStr read the session without locking it
  // themselves.
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  TFile2Side side = StartSide;
  TVtInteger2Pos pos = StartPos;
  bool wrapped = false;
  if (!FindCell(side, pos, wrapped)) return;
  Found = true;
  Pos = pos;
  Side = side;
  Wrapped = wrapped;
}

void TTableFindJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded()) return;
  TTableView* view = View();
  view->FindSetSuccess(Found);
  if (Found) {
    view->FindShowHit(Side, Details, Pos);
    if (Wrapped) view->ShowNoneMessage({}, Next, true);
    return;
  }
  // Without a hit the selection is collapsed towards the search direction, and the message is
  // shown only when the find bar is not there.
  view->FindCollapseSel(StartSide, Details, Next);
  if (!view->FindBarShowing()) view->ShowNoneMessage(NotFoundText(), Next, false);
}

void TTableFindAllJob::Execute()
{
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  const std::int32_t cols = Sheet < session.GetSheetCount() ? session.GetColCount(Sheet) : 0;
  TFile2Side side = StartSide;
  TVtInteger2Pos pos = StartPos;
  bool wrapped = false;
  while (FindCell(side, pos, wrapped)) {
    // After a wrap the search comes back to the row of the first hit. If that hit was in row 5,
    // column 3, a match in row 5, column 0 would be reached only now, and the row is already
    // listed.
    if (wrapped && !Rows.empty() && pos.Line == Rows.front()) break;
    if (Rows.size() == Rows.capacity()) Rows.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(Rows.size()), 10)));
    Rows.push_back(pos.Line);
    // The rest of this side's row is done: on with the row's next side.
    pos.Col = Next ? cols - 1 : 0;
  }
  Rows.shrink_to_fit();
}

void TTableFindAllJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded()) return;
  TTableView* view = View();
  view->FindSetSuccess(!Rows.empty());
  if (Rows.empty()) {
    view->ShowNoneMessage(NotFoundText(), Next, false);
    return;
  }
  view->FindSelectRows(StartSide, Rows);
  view->ShowMessage(::Format(VtLoadResString(STableSelectedOccurrences), {static_cast<std::int32_t>(Rows.size())}),
                    mtInformation);
}

TTableReplaceAllJob::TTableReplaceAllJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AWholeSheet)
    : TTableFindBaseJob(AContext, AView, ANext, true)
{
  // Row -1 marks an empty sheet and must survive, so only a valid start is moved to the first
  // cell. The base is given AFromCurrent as true, which makes that cell itself be tested.
  if (AWholeSheet && StartPos.Line >= 0) {
    Next = true;
    StartPos = {0, 0};
  }
}

void TTableReplaceAllJob::Execute()
{
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  TFile2Side side = StartSide;
  TVtInteger2Pos pos = StartPos;
  bool wrapped = false;
  // One item per cell: the search goes on at the next cell.
  while (FindCell(side, pos, wrapped)) {
    if (Items.size() == Items.capacity()) Items.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(Items.size()), 10)));
    // The new text is computed on the worker while the lock is held. This changes the input string
    // of Find, which does no harm as FindCell sets it anew for each cell. The map row and column
    // are stored for the undo positions.
    Items.push_back({pos, side, TableReplaceCellStr(Find, CellStr(side, pos)), session.ToMapIndex(Sheet, pos.Line),
                     session.ToMapColIndex(Sheet, pos.Col)});
  }
  Items.shrink_to_fit();
  // The last cell in the order of the search, which need not be the last one by row.
  Index = Items.empty() ? 0 : Items.size() - 1;
}

void TTableReplaceAllJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded()) return;
  TTableView* view = View();
  TTableSession& session = Session();
  view->FindSetSuccess(!Items.empty());
  if (Items.empty()) {
    view->ShowNoneMessage(NotFoundText(), true, false);
    return;
  }
  if (Sheet != view->CurSheetIndex()) return;
  // Sorts indices and leaves Items alone, because the undo group needs the first and last item in
  // the order they were found.
  std::vector<std::size_t> order(Items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [this](std::size_t A, std::size_t B) {
    const TItem& a = Items[A];
    const TItem& b = Items[B];
    if (a.Side != b.Side) return a.Side < b.Side;
    if (a.Pos.Line != b.Pos.Line) return a.Pos.Line < b.Pos.Line;
    return a.Pos.Col < b.Pos.Col;
  });
  // The group's positions: the first and the last cell found, by map row
  // and column.
  const auto posOf = [this, view](const TItem& Item) {
    // The position is made only when the undo stack calls the function. Everything is captured by
    // value, so the function does not depend on the item it was made from.
    return [view, side = Item.Side, sheet = Sheet, row = Item.MapRow, col = Item.MapCol]() -> void* {
      TTableViewPos* pos = view->PosCreate(side, false);
      pos->Anchor = -1;
      pos->Sheet = sheet;
      pos->Row = row;
      pos->Col = col;
      return pos;
    };
  };
  if (TTableEditor* start = view->GetEditor(StartSide, Details)) start->CmdSelect(TUiTableEditor::skClear);
  TVtEditStack& stack = session.EditStack();
  bool lost = false;
  std::int32_t changed = 0;
  stack.BeginAdd(TableGrpReplace, posOf(Items.front()));
  {
    // The inner block makes the group end before the error dialog or the message comes up, and
    // also when a write throws.
    auto end = VtOnScopeExit([&] { stack.EndAdd(posOf(Items[Index]), TableGrpReplace); });
    // Runs from the last side, row and column back to the first: left (2, 1), left (5, 0) and
    // right (1, 3) are written in the order right (1, 3), left (5, 0), left (2, 1).
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const TItem& item = Items[*it];
      TTableEditor* grid = view->GetEditor(item.Side, false);
      if (!grid) continue;
      bool cellLost = false;
      grid->ModifyCell(item.Pos, item.Text, cellLost);
      lost = lost || cellLost;
      // Counts cells written, not matches: a cell with three matches adds one.
      ++changed;
    }
  }
  if (lost)
    if (TTableEditor* grid = view->GetEditor(StartSide, false)) grid->ErrorDlg();
  view->ShowMessage(::Format(VtLoadResString(SFileInfoReplace), {changed}), mtInformation);
}

TTableReplacePromptJob::TTableReplacePromptJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AFromCurrent,
                                               bool AContinue)
    : TTableFindJob(AContext, AView, ANext, AFromCurrent), Continue(AContinue)
{
}

void TTableReplacePromptJob::DoCompleted()
{
  // Shows the hit or the not-found message first, so the prompt refers to a hit that is already on
  // display.
  TTableFindJob::DoCompleted();
  if (!Succeeded() || !Found) return;
  TTableView* view = View();
  // The prompt is posted and not called from within the completion. The callback captures values
  // and not the job, so it does not rely on the job still existing, and it holds its own reference
  // to the alive flag, since the view may go before it runs.
  view->PostCallback([view, alive = view->TableAliveRef(), next = Next, more = Continue] {
    if (*alive) view->ReplacePrompt(next, more);
  });
}
