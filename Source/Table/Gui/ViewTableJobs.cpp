// The table view's thread jobs: the common frame, column width detection
// and the sort of selected rows.
#include "ViewTableJobs.h"

#include "TableDetect.h"
#include "TableMapEdit.h"
#include "TableSession.h"
#include "ViewTable.h"
#include "ViewTableEditor.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TTableJob

TTableJob::TTableJob(TJobContext* AContext, TTableView* AView)
    : TThreadJob(AContext), Sheet(AView->CurSheetIndex()), FView(AView), FSession(AView->GetSession()),
      FAlive(AView->TableAliveRef())
{
  FView->Disable();
}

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
  if (LastRow >= 0) rows = std::min(rows, LastRow + 1);
  TTableColWidthsDetector detector(*source, Cols);
  detector.CalcPrep();
  // In runs, so that a cancel is noticed on a long sheet.
  constexpr std::int32_t Run = 256;
  for (std::int32_t first = std::max(FirstRow, 0); first < rows; first += Run) {
    CheckForCancel(this);
    detector.Calc(first, std::min(first + Run, rows) - 1);
  }
  Widths = detector.Widths;
}

void TTableColDetectSizeJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded() || Widths.size() != Cols.size()) return;
  TTableSession& session = Session();
  if (Sheet >= session.GetSheetCount()) return;
  TTableMap& map = session.GetMap();
  for (std::size_t i = 0; i < Cols.size(); ++i) {
    const std::int32_t col = Cols[i];
    {
      session.Lock();
      auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
      if (col >= map.GetColCount(Sheet)) continue;
      if (map.GetColDetectedWidth(Sheet, col) != Widths[i]) map.SetColDetectedWidth(Sheet, col, Widths[i]);
    }
    // The stored width goes back to automatic: the column follows the
    // detected width.
    session.SetMapColWidth(Sheet, col, 0);
  }
  session.ProcessChanges();
  View()->ColWidthsChanged();
}

TTableColDetectSizeAllJob::TTableColDetectSizeAllJob(TJobContext* AContext, TTableView* AView)
    : TTableColDetectSizeJob(AContext, AView, {})
{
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
  if (High.Col < 0 || High.Col >= cols) High.Col = cols - 1;
  High.Line = std::min(High.Line, rows - 1);
  if (HasNames) ++Low.Line;
}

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

void TTableSortJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded() || Order.empty()) return;
  TTableSession& session = Session();
  TTableEditor* grid = View()->GetEditor(Side, false);
  if (!grid || Sheet != View()->CurSheetIndex() || Sheet >= session.GetSheetCount()) return;
  // Every text first: the writes below change the rows they come from.
  std::vector<std::vector<std::string>> texts(Order.size());
  std::vector<std::vector<std::string>> old(Order.size());
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (High.Line >= session.GetCount(Sheet) || High.Col >= session.GetColCount(Sheet)) return;
    auto textOf = [&](std::int32_t Row, std::int32_t Col) {
      const TVtInteger2Pos cell{Row, Col};
      return session.GetCellMissing(Side, Sheet, cell) ? std::string() : session.GetCellStr(Side, Sheet, cell);
    };
    for (std::size_t i = 0; i < Order.size(); ++i)
      for (std::int32_t col = Low.Col; col <= High.Col; ++col) {
        texts[i].push_back(textOf(Order[i], col));
        old[i].push_back(textOf(Low.Line + static_cast<std::int32_t>(i), col));
      }
  }
  TVtEditStack& stack = session.EditStack();
  bool lost = false;
  bool open = false;
  auto end = VtOnScopeExit([&] {
    if (open) stack.EndAdd([grid] { return grid->PosCreate(); }, TableGrpSort);
  });
  for (std::size_t i = 0; i < Order.size(); ++i)
    for (std::size_t c = 0; c < texts[i].size(); ++c) {
      // A cell that keeps its text is left alone: no edit, no new row.
      if (texts[i][c] == old[i][c]) continue;
      if (!open) {
        stack.BeginAdd(TableGrpSort, [grid] { return grid->PosCreate(); });
        open = true;
      }
      bool cellLost = false;
      grid->ModifyCell({Low.Line + static_cast<std::int32_t>(i), Low.Col + static_cast<std::int32_t>(c)}, texts[i][c],
                       cellLost);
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
  Ranges[Side] = AView->AlignWithMapRange();
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  if (Sheet < session.GetMap().GetSheetCount()) FMapCount = session.GetMap().GetCount(Sheet);
}

TTableAlignWithJob::~TTableAlignWithJob() = default;

void TTableAlignWithJob::Execute()
{
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  if (FMapCount < 0 || Ranges[fsLeft][0] < 0 || Ranges[fsRight][0] < 0) return;
  Item = session.GetMap().AlignCreate(this, Sheet, Ranges);
}

void TTableAlignWithJob::DoCompleted()
{
  TTableJob::DoCompleted();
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
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    same = Sheet == view.CurSheetIndex() && Sheet < session.GetMap().GetSheetCount() &&
           session.GetMap().GetCount(Sheet) == FMapCount;
  }
  if (!Item || !grid || !same) return;
  TVtEditStack& stack = session.EditStack();
  stack.BeginAdd(TableGrpAlignWith, [grid] { return grid->PosCreate(); });
  auto end = VtOnScopeExit([&stack, grid] { stack.EndAdd([grid] { return grid->PosCreate(); }, TableGrpAlignWith); });
  // The cursor stays on its content row.
  TTableViewPos pos;
  view.PosInitEx(pos, Side, false, Sheet);
  stack.Add(std::move(Item), true);
  view.PosApply(pos, ssVertical);
}

TTableSortList::TTableSortList(TTableSortJob& AJob) : FJob(AJob), FRow(AJob.Low.Line) {}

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

void TTableSortList::CheckForCancel() { ::CheckForCancel(&FJob); }

void* TTableSortList::CreateItem() { return new TTableSortItem; }

void TTableSortList::DestroyItem(void* Item) { delete static_cast<TTableSortItem*>(Item); }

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
    item.Row = FRow++;
    {
      session.Lock();
      auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
      for (const TTableSortKey& key : FJob.Keys) {
        const TVtInteger2Pos cell{item.Row, key.Col};
        const bool gone = FJob.Sheet >= session.GetSheetCount() || item.Row >= session.GetCount(FJob.Sheet) ||
                          key.Col >= session.GetColCount(FJob.Sheet);
        TTableVal val;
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
  std::sort(FChunk.begin(), FChunk.end(),
            [this](const TTableSortItem& A, const TTableSortItem& B) { return Compare(A, B) < 0; });
}

void* TTableSortList::GetNextItem()
{
  if (FChunkNext >= FChunk.size()) {
    FillChunk();
    if (FChunk.empty()) return nullptr;
  }
  return &FChunk[FChunkNext++];
}
