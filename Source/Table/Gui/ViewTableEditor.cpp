#include "ViewTableEditor.h"

#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "TableDetect.h"
#include "TableReport.h"
#include "TableSession.h"
#include "UiStatusBar.h"
#include "UiImgList.h"
#include "UiUtils.h"
#include "ViewTable.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// The drawing kind of a byte (UiDrawSegs.h): text, spaces, tab, line end
// or control.
enum TRunKind : std::uint8_t { rkText, rkSpace, rkTab, rkLineEnd, rkCtrl };

TRunKind RunKindOf(unsigned char C)
{
  if (C > 32) return rkText;
  if (C == 32) return rkSpace;
  if (C == '\t') return rkTab;
  if (C == '\n' || C == '\r') return rkLineEnd;
  return rkCtrl;
}

}  // namespace

TFileSegDynArray TableSplitRuns(const TFileSegDynArray& Runs)
{
  TFileSegDynArray out;
  out.reserve(Runs.size());
  for (const TFileSeg& run : Runs) {
    const std::string& s = run.Text;
    std::size_t i = 0;
    while (i < s.size()) {
      const TRunKind kind = RunKindOf(static_cast<unsigned char>(s[i]));
      std::size_t j = i + 1;
      if (kind == rkTab) {
        // One tab per run.
      } else if (kind == rkLineEnd) {
        // CR LF is one line end; any other break is its own.
        if (s[i] == '\r' && j < s.size() && s[j] == '\n') ++j;
      } else {
        while (j < s.size() && RunKindOf(static_cast<unsigned char>(s[j])) == kind) ++j;
      }
      out.push_back({s.substr(i, j - i), run.Diff});
      i = j;
    }
  }
  return out;
}

namespace {

// Runs Proc under Editor's lock.
template <class TProc>
auto Locked(TTableEditor& Editor, TProc&& Proc)
{
  Editor.Lock();
  auto unlock = VtOnScopeExit([&Editor] { Editor.Unlock(); });
  return Proc();
}

}  // namespace

TTableEditor::TTableEditor(TTableView* AView, TFile2Side ASide) : TUiTableEditor(AView, ASide, true), FView(AView), FSide(ASide)
{
  if (TDvImages* images = DvGetOwnerImageManager(this)) SetHeaderImages(images->HeaderImages);
}

TTableSession& TTableEditor::Session() const { return *FView->GetSession(); }

std::int32_t TTableEditor::CurSheetIndex() const { return FView->CurSheetIndex(); }

std::int32_t TTableEditor::MapCol(int ACol) const { return Session().ToMapColIndex(CurSheetIndex(), ACol); }

// ---------------------------------------------------------------------------
// Cell content

std::string TTableEditor::GetCellStr(const TVtInteger2Pos& ACell)
{
  if (const TPaintCell* cell = PaintCell(ACell)) return cell->Cell.Str;
  return Session().GetCellStr(FSide, CurSheetIndex(), ACell);
}

TAlignment TTableEditor::GetCellAlignment(const TVtInteger2Pos& ACell)
{
  const TPaintCell* cell = PaintCell(ACell);
  switch (cell ? cell->Cell.Kind : Session().GetCellVal(FSide, CurSheetIndex(), ACell).Kind) {
  case valBool: return taCenter;
  case valCurrency:
  case valDateTime:
  case valNum: return taRightJustify;
  default: return TUiTableEditor::GetCellAlignment(ACell);
  }
}

TUiDrawSegDynArray TTableEditor::GetCellSegs(const TVtInteger2Pos& ACell)
{
  const TCellLook& look = LookOf(ACell);
  if (look.Missing) return {};
  if (const TPaintCell* cell = PaintCell(ACell)) return GetFileColors().GetSegs(cell->Runs, look.Conditions, TableFontBody);
  const TFileSegDynArray runs = TableSplitRuns(Session().GetCellSegs(FSide, CurSheetIndex(), ACell));
  return GetFileColors().GetSegs(runs, look.Conditions, TableFontBody);
}

const TTableEditor::TCellLook& TTableEditor::LookOf(const TVtInteger2Pos& ACell)
{
  if (FPainting && FLook.Cell == ACell) return FLook;
  FLook.Cell = FPainting ? ACell : TVtInteger2Pos{-1, -1};
  FLook.Conditions = GetConditions(ACell);
  const TPaintCell* cell = PaintCell(ACell);
  FLook.Missing = cell ? cell->Cell.Missing : Session().GetCellMissing(FSide, CurSheetIndex(), ACell);
  return FLook;
}

void TTableEditor::PaintCacheCheck()
{
  TPaintCache& cache = FPaintCache;
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const bool insig = session.GetState().InsigIgnored();
  const std::int32_t cols = sheet < session.GetSheetCount() ? session.GetColCount(sheet) : 0;
  bool same = cache.Stamp == session.CellsStamp() && cache.Sheet == sheet && cache.InsigIgnored == insig &&
              cache.MapCols.size() == static_cast<std::size_t>(cols);
  for (std::int32_t c = 0; same && c < cols; ++c) same = cache.MapCols[static_cast<std::size_t>(c)] == session.ToMapColIndex(sheet, c);
  if (!same) {
    cache.Rows.clear();
    cache.Stamp = session.CellsStamp();
    cache.Sheet = sheet;
    cache.InsigIgnored = insig;
    cache.MapCols.resize(static_cast<std::size_t>(cols));
    for (std::int32_t c = 0; c < cols; ++c) cache.MapCols[static_cast<std::size_t>(c)] = session.ToMapColIndex(sheet, c);
    return;
  }
  // Only the rows about the shown page are kept.
  const int page = ItemsInPage() + FrozenItemCount() + 1;
  if (cache.Rows.size() <= static_cast<std::size_t>(4 * page + 16)) return;
  const int low = TopItem() - page, high = TopItem() + 2 * page;
  for (auto i = cache.Rows.begin(); i != cache.Rows.end();)
    i = (i->first >= FrozenItemCount() && (i->first < low || i->first > high)) ? cache.Rows.erase(i) : std::next(i);
}

const TTableEditor::TPaintCell* TTableEditor::PaintCell(const TVtInteger2Pos& ACell)
{
  if (!FPainting) return nullptr;
  TPaintCache& cache = FPaintCache;
  TTableSession& session = Session();
  const std::int32_t sheet = cache.Sheet;
  if (sheet < 0 || sheet >= session.GetSheetCount() || ACell.Line < 0 || ACell.Line >= session.GetCount(sheet) ||
      ACell.Col < 0 || static_cast<std::size_t>(ACell.Col) >= cache.MapCols.size())
    return nullptr;
  TPaintRow& row = cache.Rows[ACell.Line];
  if (row.Row.Sheet != sheet || row.Row.Row != session.ToMapIndex(sheet, ACell.Line)) {
    session.ReadRow(sheet, ACell.Line, row.Row);
    row.Cells.assign(cache.MapCols.size(), TPaintCell());
  }
  TPaintCell& cell = row.Cells[static_cast<std::size_t>(ACell.Col)];
  if (!cell.Read) {
    cell.Cell = session.GetMap().RowCell(row.Row, FSide, cache.MapCols[static_cast<std::size_t>(ACell.Col)],
                                         cache.InsigIgnored);
    cell.Runs = TableSplitRuns(cell.Cell.Segs);
    cell.Read = true;
  }
  return &cell;
}

bool TTableEditor::PaintedCellText(const TVtInteger2Pos& ACell, std::string& Text) const
{
  const auto row = FPaintCache.Rows.find(ACell.Line);
  if (row == FPaintCache.Rows.end() || ACell.Col < 0 || static_cast<std::size_t>(ACell.Col) >= row->second.Cells.size())
    return false;
  const TPaintCell& cell = row->second.Cells[static_cast<std::size_t>(ACell.Col)];
  if (!cell.Read) return false;
  Text.clear();
  if (!cell.Cell.Missing)
    for (const TFileSeg& run : cell.Runs) Text += run.Text;
  return true;
}

void TTableEditor::BodyPaint()
{
  FPainting = true;
  FLook.Cell = TVtInteger2Pos{-1, -1};
  auto done = VtOnScopeExit([this] {
    FPainting = false;
    FLook.Cell = TVtInteger2Pos{-1, -1};
  });
  {
    Lock();
    auto unlock = VtOnScopeExit([this] { Unlock(); });
    PaintCacheCheck();
  }
  TUiTableEditor::BodyPaint();
}

std::string TTableEditor::GetColName(int ACol) { return Session().GetColNames(CurSheetIndex(), ACol); }

int TTableEditor::GetColNum(int ACol)
{
  TTableSession& session = Session();
  if (ACol < 0) return session.GetMap().GetConColCount(FSide, CurSheetIndex());
  return session.GetColNum(FSide, CurSheetIndex(), ACol);
}

int TTableEditor::GetItemNum(int AItem)
{
  TTableSession& session = Session();
  if (AItem < 0) return session.GetMap().GetMaxNum(CurSheetIndex());
  return session.GetNum(FSide, CurSheetIndex(), AItem);
}

int TTableEditor::GetColWidth(int ACol)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  // While a reload drops the shown rows and columns the editor still counts
  // the old columns until it is told: those have the least width.
  if (ACol < 0 || sheet >= session.GetSheetCount() || ACol >= session.GetColCount(sheet)) return TableMinColWidth;
  const std::int32_t mapCol = session.ToMapColIndex(sheet, ACol);
  std::int32_t width = 0;
  const std::vector<std::int32_t>& details = FView->DetailsColWidths();
  if (Details() && !details.empty() && mapCol < static_cast<std::int32_t>(details.size()))
    width = details[static_cast<std::size_t>(mapCol)];
  else
    width = session.GetMapColWidth(sheet, mapCol);
  if (width <= 0) width = session.GetMap().GetColDetectedWidth(sheet, mapCol);
  return std::max(width, TableMinColWidth);
}

void TTableEditor::SetColWidth(int ACol, int AWidth)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const std::int32_t mapCol = session.ToMapColIndex(sheet, ACol);
  if (Details() && !FView->DetailsColWidths().empty())
    FView->SetDetailsMapColWidth(mapCol, AWidth);
  else
    session.SetMapColWidth(sheet, mapCol, AWidth);
}

TVtEditStack* TTableEditor::GetEditStack() { return &Session().EditStack(); }

int TTableEditor::GetHeaderImageIndex(int ACol)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const std::int32_t mapCol = session.ToMapColIndex(sheet, ACol);
  if (session.GetRules().GetCols()->GetIsKey(sheet, mapCol)) return TableHeaderImageKey;
  if (!Details() && session.GetMap().GetConColIndex(FSide, sheet, mapCol) < 0)
    return TUiTableEditor::GetHeaderImageIndex(ACol);
  return TableHeaderImageOf(session.GetMap().GetColMod(sheet, mapCol, session.GetState().InsigIgnored()));
}

int TTableEditor::GetGutterImageIndex(int AItem)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (session.GetMissing(FSide, sheet, AItem)) return TUiTableEditor::GetGutterImageIndex(AItem);
  return TableHeaderImageOf(session.GetMod(sheet, AItem));
}

// ---------------------------------------------------------------------------
// Colours

TFileColorConditions TTableEditor::GetConditions(const TVtInteger2Pos& ACell)
{
  TFileColorConditions c;
  if (!Details()) {
    if (ACell.Line == CurPosC().Line) {
      c.Include(fcCur);
      if (FView->GetOverUnder()) c.Include(fcOverUnder);
    }
    if (ACell.Line % 2 == 1) c.Include(fcStripe);
  }
  if (Sel().FindC(ACell, hpBody)) {
    c.Include(fcSel);
    if (FView->GetCurEditor() == this) {
      if (FView->GetFindHighlight())
        c.Include(fcFind);
      else if (UiIsWindowHighlighted(this))
        c.Include(fcActive);
    }
  }
  const TPaintCell* cell = PaintCell(ACell);
  const TFile2Mod mod = cell ? cell->Cell.Mod : Session().GetCellMod(CurSheetIndex(), ACell);
  FileColorConditionsUpdate(c, TFileMods{static_cast<TFileMod>(mod)}, FSide, false);
  return c;
}

void TTableEditor::DrawCellPrep(const TVtInteger2Pos& ACell)
{
  TUiTableEditor::DrawCellPrep(ACell);
  const TFileColors& colors = GetFileColors();
  const TCellLook& look = LookOf(ACell);
  const TFileColorConditions c = look.Conditions;
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetColor(colors.GetBGColor(c, -1));
  if (look.Missing) {
    canvas.Brush().SetStyle(bsBDiagonal);
    canvas.Font().SetColor(colors.GetDiagonalColor(c, false, -1));
  } else {
    canvas.Font().SetColor(colors.GetFGColor(c, -1));
    canvas.Font().SetStyle(colors.GetFontStyle(c, TableFontBody, -1));
  }
}

void TTableEditor::DrawGutterPrep(int AItem)
{
  TUiTableEditor::DrawGutterPrep(AItem);
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const TFileColors& colors = GetFileColors();
  TCanvas& canvas = Body().Canvas();
  if (!Details() && FView->AlignWithMarked(FSide, AItem))
    canvas.Brush().SetColor(colors.GetViewColors(fiAligned));
  else if (session.GetMap().GetSaved(FSide, sheet, session.ToMapIndex(sheet, AItem)))
    canvas.Brush().SetColor(colors.GetViewColors(fiSaved));
  else if (session.GetEdited(FSide, sheet, AItem))
    canvas.Brush().SetColor(colors.GetViewColors(fiEdited));
}

// ---------------------------------------------------------------------------
// Editing

bool TTableEditor::EditAllowed()
{
  if (!FView->AlignWithSides().Empty()) return false;
  return Session().GetEditAllowed(FSide, CurSheetIndex());
}

void TTableEditor::ErrorDlg()
{
  DvMessageDlgAsync(FView, VtLoadResString(STableDataLost), mtError, {mbOK}, TVtModalResultProc());
}

void TTableEditor::InsertItem(int AItem)
{
  TUiTableEditor::InsertItem(AItem);
  Session().Insert(FSide, CurSheetIndex(), AItem);
}

void TTableEditor::DeleteItem(int AItem)
{
  TUiTableEditor::DeleteItem(AItem);
  Session().Delete(FSide, CurSheetIndex(), AItem);
}

void TTableEditor::InsertCol(int ACol)
{
  TUiTableEditor::InsertCol(ACol);
  Session().InsertCol(FSide, CurSheetIndex(), ACol);
}

void TTableEditor::DeleteCol(int ACol)
{
  TUiTableEditor::DeleteCol(ACol);
  Session().DeleteCol(FSide, CurSheetIndex(), ACol);
}

void TTableEditor::ModifyCell(const TVtInteger2Pos& ACell, const std::string& AText, bool& ALost)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const std::int32_t rows = session.GetCount(sheet);
  if (ACell.Line >= rows || session.GetMissing(FSide, sheet, ACell.Line)) session.Insert(FSide, sheet, ACell.Line);
  const std::int32_t cols = session.GetColCount(sheet);
  if (ACell.Col >= cols) {
    session.InsertCol(FSide, sheet, ACell.Col);
  } else if (session.GetMap().GetConColIndex(FSide, sheet, session.ToMapColIndex(sheet, ACell.Col)) < 0) {
    ALost = true;
    return;
  }
  bool lost = false;
  session.ModifyCell(FSide, sheet, ACell, AText, lost);
  if (lost) ALost = true;
}

// ---------------------------------------------------------------------------
// Notifications

void TTableEditor::Lock() { Session().Lock(); }

void TTableEditor::Unlock() { Session().Unlock(); }

void TTableEditor::NotifyEx(TUiTableChangedNeed ANeed)
{
  TUiTableEditor::NotifyEx(ANeed);
  if (!Alive()) return;
  switch (ANeed) {
  case needCur: FView->EditorCurChanged(this); break;
  case needTopItem:
    if (!Details()) FView->EditorTopItemChanged(this);
    break;
  case needTopCol: FView->EditorTopColChanged(this); break;
  case needPage:
    if (!Details()) FView->EditorPageChanged(this);
    break;
  case needSel: FView->EditorSelChanged(this); break;
  }
}

void TTableEditor::BodyHeightChanged()
{
  TUiTableEditor::BodyHeightChanged();
  if (Alive() && !Details()) FView->EditorBodyHeightChanged(this);
}

void TTableEditor::BodyWidthChanged()
{
  TUiTableEditor::BodyWidthChanged();
  if (Alive() && !Details()) FView->EditorBodyWidthChanged(this);
}

void* TTableEditor::PosCreate()
{
  TTableViewPos* pos = FView->PosCreate(FSide, Details());
  FView->PosInit(*pos);
  return pos;
}

void TTableEditor::VScrollUpdate()
{
  TUiTableEditor::VScrollUpdate();
  if (!Alive()) return;
  for (TFile2Side side : {fsLeft, fsRight})
    if (TTableEditor* editor = FView->GetEditor(side, false)) editor->Update();
}

void TTableEditor::CmdColResize(int ACol, int AWidth)
{
  TUiTableEditor::CmdColResize(ACol, AWidth);
  Session().ProcessChanges();
}

void TTableEditor::ColDetectSize(int ACol)
{
  // The column follows its detected width again.
  TTableSession& session = Session();
  session.SetMapColWidth(CurSheetIndex(), MapCol(ACol), 0);
  session.ProcessChanges();
}

void TTableEditor::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiTableEditor::BodyMouseUp(Button, Shift, X, Y);
  if (!Alive() || Details() || Button != mbLeft || FView->AlignWithSides().Empty()) return;
  switch (FView->AlignWithState()) {
  case awMissing: FView->AlignWithClick(nullptr); break;
  case awReady: FView->AlignWithMarkedClick(nullptr); break;
  default: break;
  }
}

bool TTableEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (FView->EditorMouseWheel(Shift, WheelDelta)) return true;
  bool handled = false;
  FView->EditorUserInput(this, [&] { handled = TUiTableEditor::DoMouseWheel(Shift, WheelDelta, MousePos); });
  return handled;
}

void TTableEditor::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (FView->EditorKeyDown(Key, Shift)) {
    Key = 0;
    return;
  }
  FView->EditorUserInput(this, [&] { TUiTableEditor::BodyKeyDown(Key, Shift); });
}

void TTableEditor::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  FView->EditorUserInput(this, [&] { TUiTableEditor::BodyMouseDown(Button, Shift, X, Y); });
}

void TTableEditor::CmdReplace()
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (sheet >= session.GetSheetCount() || session.GetCount(sheet) <= 0 || session.GetColCount(sheet) <= 0) return;
  const TVtInteger2Pos cell = CurPosC();
  std::string old;
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (!session.GetMissing(FSide, sheet, cell.Line) && !session.GetCellMissing(FSide, sheet, cell))
      old = session.GetCellStr(FSide, sheet, cell);
  }
  const std::string text = FView->ReplaceCellStr(FSide, cell);
  if (old.empty() || text == old) return;
  TVtEditStack& stack = session.EditStack();
  bool lost = false;
  stack.BeginAdd(TableGrpReplace, [this] { return PosCreate(); });
  {
    auto end = VtOnScopeExit([this, &stack] { stack.EndAdd([this] { return PosCreate(); }, TableGrpReplace); });
    ModifyCell(cell, text, lost);
  }
  if (lost) ErrorDlg();
}

// ---------------------------------------------------------------------------
// Copying to the other side

void TTableEditor::CmdCopyTo(TFile2Side Target)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (session.GetCount(sheet) == 0) return;
  const TFile2Side source = File2OtherSide[Target];
  const TVtIntegerRangeDynArray ranges = Sel().GetCurItemRanges();
  bool lost = false;
  TVtEditStack& stack = session.EditStack();
  stack.BeginAdd(TableGrpCopyToSide, [this] { return PosCreate(); });
  {
    auto end = VtOnScopeExit([this, &stack] { stack.EndAdd([this] { return PosCreate(); }, TableGrpCopyToSide); });
    for (const TVtIntegerRange& range : ranges)
      for (int row = std::min(range.High, session.GetCount(sheet) - 1); row >= range.Low; --row) {
        bool rowLost = false;
        session.CopyToSide(source, Target, sheet, row, rowLost);
        lost = lost || rowLost;
      }
  }
  if (lost) {
    ErrorDlg();
    return;
  }
  if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffAfterCopy) || Details() || session.GetCount(sheet) == 0) return;
  const bool same = Locked(*this, [&] {
    const int cur = std::min(CurPosC().Line, session.GetCount(sheet) - 1);
    return session.GetMod(sheet, cur) == modNo;
  });
  if (!same) return;
  if (TUiAction* next = FView->FindAction("DiffItemNext"); next && next->Enabled())
    next->Execute();
  else
    CmdMoveToDiffItem(true, false);
}

void TTableEditor::CmdCopyCellTo(TFile2Side Target)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (session.GetCount(sheet) == 0 || session.GetColCount(sheet) == 0) return;
  TTableEditor* target = FView->GetEditor(Target, false);
  if (!target) return;
  const TFile2Side source = File2OtherSide[Target];
  const TVtIntegerRangeDynArray ranges = Sel().GetCurItemRanges();
  TVtIntegerRange cols = Sel().GetCurColRange();
  if (cols.High < 0) cols = {0, session.GetColCount(sheet) - 1};
  bool lost = false;
  bool open = false;
  TVtEditStack& stack = session.EditStack();
  auto end = VtOnScopeExit([&] {
    if (open) stack.EndAdd([this] { return PosCreate(); }, TableGrpCopyToSide);
  });
  for (const TVtIntegerRange& range : ranges)
    for (int row = range.Low; row <= std::min(range.High, session.GetCount(sheet) - 1); ++row)
      for (int col = cols.Low; col <= std::min(cols.High, session.GetColCount(sheet) - 1); ++col) {
        const TVtInteger2Pos cell{row, col};
        std::string text;
        bool copy = false;
        Locked(*this, [&] {
          text = session.GetCellMissing(source, sheet, cell) ? std::string() : session.GetCellStr(source, sheet, cell);
          // Empty cells never make rows or columns.
          copy = !text.empty() || !session.GetCellMissing(Target, sheet, cell);
          return 0;
        });
        if (!copy) continue;
        if (!open) {
          stack.BeginAdd(TableGrpCopyToSide, [this] { return PosCreate(); });
          open = true;
        }
        bool cellLost = false;
        target->ModifyCell(cell, text, cellLost);
        lost = lost || cellLost;
      }
  if (open) {
    open = false;
    stack.EndAdd([this] { return PosCreate(); }, TableGrpCopyToSide);
  }
  if (lost) {
    target->ErrorDlg();
    return;
  }
  if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffAfterCopy) || Details() || session.GetCount(sheet) == 0) return;
  const bool same = Locked(*this, [&] {
    const TVtInteger2Pos cur = CurPosC();
    return cur.Line < session.GetCount(sheet) && cur.Col < session.GetColCount(sheet) &&
           session.GetCellMod(sheet, cur) == modNo;
  });
  if (!same) return;
  if (TUiAction* next = FView->FindAction("DiffNext"); next && next->Enabled())
    next->Execute();
  else
    CmdMoveToDiff(true);
}

// ---------------------------------------------------------------------------
// Navigation

void TTableEditor::CmdMoveToDiff(bool Next)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (session.GetCount(sheet) == 0 || session.GetColCount(sheet) == 0) {
    FView->ShowDiffNoneMessage(Next, false, false);
    return;
  }
  TVtInteger2Pos pos = Next ? Sel().GetCurHighC() : Sel().GetCurLowC();
  bool found = Locked(*this, [&] { return session.NextDiff(Next, sheet, pos); });
  if (!found) {
    FView->ShowDiffNoneMessage(Next, true, false);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    pos = Next ? TVtInteger2Pos{0, -1} : TVtInteger2Pos{session.GetCount(sheet) - 1, session.GetColCount(sheet)};
    found = Locked(*this, [&] { return session.NextDiff(Next, sheet, pos); });
    if (!found) return;
  }
  CmdMoveTo(pos, {}, ssBoth);
}

bool TTableEditor::CmdMoveToDiffItem(bool Next, bool Quiet)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  if (session.GetCount(sheet) == 0) {
    if (!Quiet) FView->ShowDiffNoneMessage(Next, false, false);
    return false;
  }
  std::int32_t index = Quiet ? -1 : CurPosC().Line;
  bool found = Locked(*this, [&] { return session.NextDiffItem(Next, sheet, index); });
  if (!found) {
    if (Quiet) return false;
    FView->ShowDiffNoneMessage(Next, true, false);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return false;
    index = Next ? -1 : session.GetCount(sheet);
    found = Locked(*this, [&] { return session.NextDiffItem(Next, sheet, index); });
    if (!found) return false;
  }
  CmdMoveToItem(index);
  // The row's first differing cell shown in the side's details pane.
  TVtInteger2Pos cell{index, -1};
  const bool hasCell = Locked(*this, [&] { return session.NextDiff(true, sheet, cell) && cell.Line == index; });
  if (hasCell)
    if (TTableEditor* details = FView->GetEditor(FSide, true); details && details != this)
      details->CmdHScrollTo(cell.Col, false);
  return true;
}

bool TTableEditor::CmdMoveToDiffSheet(bool Next, bool Quiet)
{
  TTableSession& session = Session();
  if (!session.GetMap().GetHasSheets()) {
    if (Quiet) return true;
    FView->ShowDiffNoneMessage(Next, false, false);
    return false;
  }
  std::int32_t sheet = Quiet ? -1 : CurSheetIndex();
  bool found = Locked(*this, [&] { return session.NextDiffSheet(Next, sheet); });
  if (!found) {
    if (Quiet) return false;
    FView->ShowDiffNoneMessage(Next, true, false);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return false;
    sheet = Next ? -1 : session.GetSheetCount();
    found = Locked(*this, [&] { return session.NextDiffSheet(Next, sheet); });
    if (!found) return false;
  }
  FView->SetCurSheetIndex(sheet);
  return true;
}

void TTableEditor::CmdMoveToEdit(bool Next)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const std::string message = VtLoadResString(SFileInfoEditNone);
  if (session.GetCount(sheet) == 0) {
    FView->ShowOtherNoneMessage(message, Next, false);
    return;
  }
  std::int32_t index = CurPosC().Line;
  bool found = Locked(*this, [&] { return session.NextEdit(Next, FSide, sheet, index); });
  if (!found) {
    FView->ShowOtherNoneMessage(message, Next, true);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    index = Next ? -1 : session.GetCount(sheet);
    found = Locked(*this, [&] { return session.NextEdit(Next, FSide, sheet, index); });
    if (!found) return;
  }
  CmdMoveToItem(index);
}

void TTableEditor::CmdMoveToExists(bool Next)
{
  TTableSession& session = Session();
  const std::int32_t sheet = CurSheetIndex();
  const std::string message = VtLoadResString(STableExistsNotFound);
  if (session.GetCount(sheet) == 0) {
    FView->ShowOtherNoneMessage(message, Next, false);
    return;
  }
  std::int32_t index = CurPosC().Line;
  bool found = Locked(*this, [&] { return session.NextExists(Next, FSide, sheet, index); });
  if (!found) {
    FView->ShowOtherNoneMessage(message, Next, true);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    index = Next ? -1 : session.GetCount(sheet);
    found = Locked(*this, [&] { return session.NextExists(Next, FSide, sheet, index); });
    if (!found) return;
  }
  CmdMoveToItem(index);
}

void TTableEditor::CmdMoveScrollToItem(int Row)
{
  Row = std::clamp(Row, 0, std::max(ItemCount() - 1, 0));
  BeginUpdate();
  auto end = VtOnScopeExit([this] { EndUpdate(); });
  CmdMoveToItem(Row);
  CmdVScrollTo(Row - 3, false);
}
