/*
 * Turns edits of the merge output into undo steps that change the line list and the row table
 * together. The OutEdit helpers work out which lines change, describe the effect on the rows as a
 * list of align items, and push both through one builder. Each item replays its row part through
 * an Edit primitive and uses the reverse call for undo. InsertW, DeleteW and Take first check that
 * editing is allowed, open a group on the session's edit stack, note the conflict marks before the
 * text changes and clear them last. Align rebuilds the rows of a changed map stretch with the same
 * helpers.
 */
#include "TextOutputEdit.h"

#include "DvFileSession.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtLineList.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Items

void TTextOutAlignItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  // Undo uses the same primitive with the roles swapped: as many rows as the new list holds go,
  // the old ones return, and the map shift is negated. Replacing 3 map rows by 5 shifts by 2 when
  // done and by -2 when undone.
  if (Kind == ekUndo)
    FOutput.EditAlign(FRow, static_cast<std::int32_t>(FNewRows.size()), FOldRows, -FMapDelta);
  else
    FOutput.EditAlign(FRow, static_cast<std::int32_t>(FOldRows.size()), FNewRows, FMapDelta);
}

void TTextOutDeleteItem::Edit(TVtEditKind Kind)
{
  TTextOutEditAlignItem::Edit(Kind);
  // The same items serve both directions, so they must describe the rows as they stand before the
  // deletion, in row order.
  if (Kind == ekUndo)
    FOutput.EditInsert(FRow, FItems);
  else
    FOutput.EditDelete(FRow, FItems);
}

void TTextOutInsertItem::Edit(TVtEditKind Kind)
{
  TTextOutEditAlignItem::Edit(Kind);
  if (Kind == ekUndo)
    FOutput.EditDelete(FRow, FItems);
  else
    FOutput.EditInsert(FRow, FItems);
}

void TTextOutMoveEOFItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  if (Kind == ekUndo)
    FOutput.EditMoveEOF(FTarget, FRow);
  else
    FOutput.EditMoveEOF(FRow, FTarget);
}

// The old side is read from the row when the item is made, so make the item before another step
// changes that row's side; undo would otherwise restore the wrong one.
TTextOutTakeItem::TTextOutTakeItem(TTextOutput& AOutput, std::int32_t ARow, TFileSide ANewSide)
    : TTextOutEditItem(AOutput, ARow), FOldSide(AOutput.GetMapSide(ARow)), FNewSide(ANewSide)
{
}

void TTextOutTakeItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  FOutput.EditTake(FRow, Kind == ekUndo ? FOldSide : FNewSide);
}

void TTextOutResetItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  // No row field changes here; only the line's text or ending did, so the same notice serves undo
  // and redo.
  FOutput.Session().RangeChanged(tsOut, FRow, FRow);
}

void TTextOutResetAllItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  if (FOutput.RowCount() > 0) FOutput.Session().RangeChanged(tsOut, 0, FOutput.RowCount() - 1);
}

void TTextOutResolveItem::Edit(TVtEditKind Kind)
{
  TTextOutEditItem::Edit(Kind);
  // The range below starts from the first mark, so an empty list has to stop here.
  if (FMarks.empty()) return;
  TTextMap& map = FOutput.GetMap();
  std::int32_t first = FMarks.front().MapRow, last = first;
  for (const TMark& mark : FMarks) {
    // Doing clears both marks. Undo sets only those that were set before: a row noted with Mode0
    // true and Mode1 false gets back exactly that pair.
    map.SetConflict(mark.MapRow, false, Kind == ekUndo && mark.Mode0);
    map.SetConflict(mark.MapRow, true, Kind == ekUndo && mark.Mode1);
    first = std::min(first, mark.MapRow);
    last = std::max(last, mark.MapRow);
  }
  // One notice covers the lowest to the highest map row touched, which may include unmarked rows
  // between them.
  FOutput.Session().MapRangeChanged(first, last);
}

// ---------------------------------------------------------------------------
// Primitives

void TTextOutput::EditTake(std::int32_t Row, TFileSide Side)
{
  FRows[static_cast<std::size_t>(Row)].Side = Side;
  FSession.RangeChanged(tsOut, Row, Row);
}

void TTextOutput::EditMoveEOF(std::int32_t FromRow, std::int32_t ToRow)
{
  // Only the line index moves; map row and side stay with their rows. The target must be a
  // placeholder, since its own index is overwritten, and must differ from the source, which is
  // cleared next.
  FRows[static_cast<std::size_t>(ToRow)].ConIndex = FRows[static_cast<std::size_t>(FromRow)].ConIndex;
  FRows[static_cast<std::size_t>(FromRow)].ConIndex = -1;
  FSession.RangeChanged(tsOut, std::min(FromRow, ToRow), std::max(FromRow, ToRow));
}

void TTextOutput::EditDelete(std::int32_t Row, const std::vector<TTextAlignItem>& Items)
{
  // Runs from the last item to the first, so removing rows never shifts those still to be handled.
  // An alignMissing row stays but loses its line, an alignItem row goes, and an alignSkip row is
  // left alone.
  for (auto k = static_cast<std::int32_t>(Items.size()); k-- > 0;) {
    const TTextAlignItem& item = Items[static_cast<std::size_t>(k)];
    if (item.Kind == alignMissing) {
      // The shift comes before the row's own index is cleared, so it cannot disturb the -1 that
      // marks a placeholder.
      UpdateCon(Row + k, -1);
      FRows[static_cast<std::size_t>(Row + k)].ConIndex = -1;
      FSession.RangeChanged(tsOut, Row + k, Row + k);
    } else if (item.Kind == alignItem) {
      // Neighbouring alignItem entries are removed as one run. For missing, item, item the loop
      // starts at k = 2, finds m = 2, deletes from Row + 1 and leaves k at 1, so the next pass
      // handles entry 0.
      std::int32_t m = 1;
      while (k - m >= 0 && Items[static_cast<std::size_t>(k - m)].Kind == alignItem) ++m;
      const std::int32_t first = Row + k - m + 1;
      DeleteEx(first, m);
      UpdateCon(first, -m);
      // Reported where the rows went (the run's first row).
      FSession.CountChanged(tsOut, first, -m);
      k -= m - 1;
    }
  }
}

// The counterpart of EditDelete. It runs forward, because each item's position counts the rows
// already inserted before it.
void TTextOutput::EditInsert(std::int32_t Row, const std::vector<TTextAlignItem>& Items)
{
  const auto n = static_cast<std::int32_t>(Items.size());
  for (std::int32_t k = 0; k < n;) {
    const TTextAlignItem& item = Items[static_cast<std::size_t>(k)];
    if (item.Kind == alignItem) {
      std::int32_t m = 1;
      while (k + m < n && Items[static_cast<std::size_t>(k + m)].Kind == alignItem) ++m;
      // Later lines are shifted before the new rows exist, as the new rows already carry their
      // final line numbers.
      UpdateCon(Row + k, m);
      InsertEx(Row + k, m);
      // Inserted rows stand for no map row and count as edited text.
      for (std::int32_t j = 0; j < m; ++j)
        FRows[static_cast<std::size_t>(Row + k + j)] = {Items[static_cast<std::size_t>(k + j)].Line, -1, fsOutput};
      FSession.CountChanged(tsOut, Row + k, m);
      k += m;
      continue;
    }
    if (item.Kind == alignMissing) {
      UpdateCon(Row + k, 1);
      FRows[static_cast<std::size_t>(Row + k)].ConIndex = item.Line;
      FSession.RangeChanged(tsOut, Row + k, Row + k);
    }
    ++k;
  }
}

void TTextOutput::EditAlign(std::int32_t Row, std::int32_t RemoveCount, const std::vector<TTextOutItem>& Rows,
                            std::int32_t MapDelta)
{
  if (RemoveCount > 0) {
    DeleteEx(Row, RemoveCount);
    FSession.CountChanged(tsOut, Row, -RemoveCount);
  }
  // The shift falls between removal and insertion: the old rows are gone, and the new ones already
  // hold their final map indexes and must not be shifted again.
  UpdateMap(Row, MapDelta);
  const auto n = static_cast<std::int32_t>(Rows.size());
  if (n == 0) return;
  InsertEx(Row, n);
  std::copy(Rows.begin(), Rows.end(), FRows.begin() + Row);
  FSession.CountChanged(tsOut, Row, n);
}

// ---------------------------------------------------------------------------
// Edits

namespace {

TTextConLineList& OutEditList(const TTextOutput& Output) { return Output.OutCon().GetList2(); }

// Length in UTF-16 units without the line ending; a placeholder's line of -1 counts as 0.
std::int32_t OutEditLen(TTextConLineList& List, std::int32_t Line)
{
  return Line >= 0 ? static_cast<std::int32_t>(List.GetStrW(Line).size()) : 0;
}

// Last row that shows a line, found by stepping back over placeholders; -1 when no row has one.
std::int32_t OutEditLastRow(const TTextOutput& Output)
{
  std::int32_t r = Output.RowCount() - 1;
  while (r >= 0 && Output.GetConIndex(r) < 0) --r;
  return r;
}

bool OutEditAllowed(const TTextOutput& Output)
{
  return Output.Session().GetEditAllowed(fsOutput) && Output.GetCount() > 0;
}

void OutEditInsertW(TTextOutput& Out, TVtInteger2Pos Pos, std::u16string_view Text, TVtInteger2Pos* EndPos);

// Columns count from 1 and the stop column is included. A stop column of 0 takes in the break
// before the stop row, so {2, 1} to {3, 0} removes row 2's line with its ending.
void OutEditDeleteW(TTextOutput& Out, TVtInteger2Range Range)
{
  TTextConLineList& list = OutEditList(Out);
  const std::int32_t count = Out.RowCount();
  std::int32_t startRow = Range.StartPos.Line, stopRow = Range.EndPos.Line;
  // A stop row equal to the row count is allowed: with column 0 it means the end of the last row.
  if (startRow < 0 || stopRow < startRow || stopRow > count) return;
  std::int32_t startCol = std::max(Range.StartPos.Col, 1), stopCol = Range.EndPos.Col;
  // The end: a stop column of 0 ends after the last line above the stop row.
  std::int32_t stopLine = -1;
  if (stopCol > 0 && stopRow < count && Out.GetConIndex(stopRow) >= 0) {
    stopLine = Out.GetConIndex(stopRow);
    stopCol = std::min(stopCol, OutEditLen(list, stopLine));
  } else {
    std::int32_t r = stopRow - 1;
    while (r >= startRow && Out.GetConIndex(r) < 0) --r;
    if (r < startRow) return;
    stopRow = r + 1;
    const std::int32_t line = Out.GetConIndex(r);
    // If a line follows, the range reaches to its start and so includes the break. After the last
    // line there is no break to take, so only its text goes and the line itself stays.
    if (list.Exists(line + 1)) {
      stopLine = line + 1;
      stopCol = 0;
    } else {
      stopLine = line;
      stopCol = OutEditLen(list, line);
      stopRow = r;
    }
  }
  // The start: a placeholder row starts at the next line.
  if (Out.GetConIndex(startRow) < 0) {
    while (startRow < count && Out.GetConIndex(startRow) < 0) ++startRow;
    if (startRow >= count) return;
    startCol = 1;
  }
  const std::int32_t startLine = Out.GetConIndex(startRow);
  // One past the text is a valid start: it deletes from the line break on.
  startCol = std::min(startCol, OutEditLen(list, startLine) + 1);
  // An empty range, such as start column 1 with stop column 0 on one line, leaves text and undo
  // stack untouched.
  if (startLine > stopLine || (startLine == stopLine && stopCol < startCol)) return;
  // This many lines leave the list, since what remains of the first and the last line is joined
  // into one.
  const std::int32_t n = stopLine - startLine;
  TTextAlignItems items;
  std::int32_t firstRow = startRow;
  if (n > 0) {
    if (startCol > 1) {
      firstRow = startRow + 1;
      while (firstRow < count && Out.GetConIndex(firstRow) < 0) ++firstRow;
    }
    std::int32_t covered = 0;
    for (std::int32_t r = firstRow; covered < n && r < count; ++r) {
      const std::int32_t line = Out.GetConIndex(r);
      if (line >= 0) ++covered;
      // A row without a map row has no reason to stay once its line is gone. A row with one
      // becomes a placeholder, and one that already is a placeholder is skipped but keeps its slot
      // in the list.
      if (Out.Item(r).MapIndex < 0)
        items.push_back({line, alignItem});
      else
        items.push_back({line, line >= 0 ? alignMissing : alignSkip});
    }
  }
  // The row whose line survives with changed text. It stays -1 when whole lines go, from column 1
  // to a stop column of 0.
  std::int32_t redraw = -1;
  if (n == 0 || startCol > 1)
    redraw = startRow;
  else if (stopCol > 0)
    redraw = stopRow;
  TVtEditStack& stack = Out.GetEditStack();
  // The start row counts as edited even when its whole line goes. As this step comes first, the
  // test below finds fsOutput if the redraw row is the same one and adds only a redraw.
  if (Out.GetMapSide(startRow) != fsOutput) stack.Add(std::make_unique<TTextOutTakeItem>(Out, startRow, fsOutput), true);
  {
    TTextMapEditBuilder builder(stack);
    TVtInteger2Range lines;
    lines.Init(startLine, startCol, stopLine, stopCol);
    builder.SetChild(list.DeleteWCreate(lines));
    // The row whose line changed in place shows edited text from now on.
    if (redraw >= 0 && Out.GetMapSide(redraw) != fsOutput)
      builder.Add(std::make_unique<TTextOutTakeItem>(Out, redraw, fsOutput));
    else if (redraw >= 0)
      builder.Add(std::make_unique<TTextOutResetItem>(Out, redraw));
    // Added after the redraw item, whose row number is the one before the rows go.
    if (n > 0) builder.Add(std::make_unique<TTextOutDeleteItem>(Out, firstRow, std::move(items)));
    builder.Push();
  }
  // The deletion may have left placeholders between the last text and the empty last line.
  Out.MoveEOF();
  // Rows past the last one with a line or a map row go.
  std::int32_t keep = Out.RowCount();
  while (keep > 0 && Out.GetConIndex(keep - 1) < 0 && Out.Item(keep - 1).MapIndex < 0) --keep;
  if (keep < Out.RowCount()) {
    TTextAlignItems tail(static_cast<std::size_t>(Out.RowCount() - keep), TTextAlignItem{-1, alignItem});
    stack.Add(std::make_unique<TTextOutDeleteItem>(Out, keep, std::move(tail)), true);
  }
}

// Inserts Text at a row and column. The row may hold a line, lie at or below the end of the text,
// or be a placeholder between lines, and each case picks the line, the column and the rows
// differently.
void OutEditInsertW(TTextOutput& Out, TVtInteger2Pos Pos, std::u16string_view Text, TVtInteger2Pos* EndPos)
{
  TTextConLineList& list = OutEditList(Out);
  if (Pos.Line < 0 || Pos.Line >= Out.RowCount()) throw EArgumentException("Row out of bounds");
  // The last entry is the text after the final break, possibly empty, so the entry count less one
  // is the number of breaks.
  TVtLineDynArray lines = list.StrWToLines(Text);
  std::int32_t last = OutEditLastRow(Out);
  const std::int32_t row = Pos.Line;
  std::int32_t line = 0, col = std::max(Pos.Col, 1);
  bool extra = false;
  const bool atEnd = last >= 0 && row >= last;
  if (atEnd) {
    // Below a last line that holds text there is no empty line to type into, so a break is
    // appended first. The inner call works on row last itself, so it does not come back here.
    if (row > last && OutEditLen(list, Out.GetConIndex(last)) > 0) {
      OutEditInsertW(Out, {last, OutEditLen(list, Out.GetConIndex(last)) + 1}, u"\n", nullptr);
      last = OutEditLastRow(Out);
    }
    line = Out.GetConIndex(last);
    if (row > last) col = 1;
    const auto breaks = static_cast<std::int32_t>(lines.size()) - 1;
    std::int32_t target = std::max(row, last);
    // The empty last line moves down to where the typed text will end. Typing one break at row 7
    // of 10 rows sends it to row 8 and leaves row 7 for the typed line.
    if (breaks > 0 && list.GetHasEmptyEOF()) target = std::min(Out.RowCount() - 1, row + breaks);
    if (last < target && list.GetHasEmptyEOF())
      Out.GetEditStack().Add(std::make_unique<TTextOutMoveEOFItem>(Out, last, target), true);
  }
  // The row of the empty last line when typed text ends in it.
  std::int32_t endRow = -1;
  // Looked up again, because the move above may have brought the empty last line to this very row,
  // as it does when no break is typed.
  if (Out.GetConIndex(row) >= 0) {
    line = Out.GetConIndex(row);
    col = std::min(col, OutEditLen(list, line) + 1);
  } else if (atEnd && list.GetIsEmptyEOF(line)) {
    // Typed at the end of the text: it goes into the empty last line, which
    // moved down to where the text's last line shows, and ends as typed.
    col = 1;
    if (!lines.back().Text.empty()) Out.Find(line, endRow);
  } else {
    // A placeholder row receives a line of its own before the next line.
    std::int32_t r = row - 1;
    while (r >= 0 && Out.GetConIndex(r) < 0) --r;
    // The new line goes right after the nearest line above, or to the top when there is none.
    line = r >= 0 ? Out.GetConIndex(r) + 1 : 0;
    col = 1;
    if (!lines.back().Text.empty()) {
      // Text without a final break gets one, so it does not run into the next line: "x" becomes
      // "x" with the default ending plus an empty entry.
      lines.back().Ending = list.GetEndingDefault();
      lines.push_back({std::string(), leNone});
      extra = true;
    } else if (lines.size() == 1) {
      return;
    }
  }
  const auto b = static_cast<std::int32_t>(lines.size()) - 1;
  // Whole lines typed at column 1 only push the existing line down, so its row is not marked as
  // edited.
  const bool inPlace = b == 0 || col > 1 || !lines.back().Text.empty();
  TTextAlignItems items;
  const std::int32_t firstRow = col > 1 ? row + 1 : row;
  const std::int32_t firstLine = col > 1 ? line + 1 : line;
  bool filling = true;
  for (std::int32_t i = 0; i < b; ++i) {
    const std::int32_t r = firstRow + i;
    // Typed lines fill the placeholders directly in their way. From the first row that has a line
    // on, the rest get rows of their own, even if more placeholders follow further down.
    filling = filling && r < Out.RowCount() && Out.GetConIndex(r) < 0;
    items.push_back({firstLine + i, filling ? alignMissing : alignItem});
  }
  TVtInteger2Pos end{line, col};
  TTextConLineList::InsertWInc(end, lines);
  {
    TTextMapEditBuilder builder(Out.GetEditStack());
    builder.SetChild(list.InsertWCreate({line, col}, lines));
    if (inPlace && Out.GetConIndex(row) >= 0) {
      if (Out.GetMapSide(row) == fsOutput)
        builder.Add(std::make_unique<TTextOutResetItem>(Out, row));
      else
        builder.Add(std::make_unique<TTextOutTakeItem>(Out, row, fsOutput));
    }
    if (endRow >= 0) {
      if (Out.GetMapSide(endRow) == fsOutput)
        builder.Add(std::make_unique<TTextOutResetItem>(Out, endRow));
      else
        builder.Add(std::make_unique<TTextOutTakeItem>(Out, endRow, fsOutput));
    }
    // Counted before the items are moved into the insert item below.
    std::int32_t filled = 0;
    while (filled < b && items[static_cast<std::size_t>(filled)].Kind == alignMissing) ++filled;
    if (b > 0) builder.Add(std::make_unique<TTextOutInsertItem>(Out, firstRow, std::move(items)));
    // Placeholder rows that received typed lines show edited text.
    for (std::int32_t i = 0; i < filled; ++i)
      if (Out.GetMapSide(firstRow + i) != fsOutput)
        builder.Add(std::make_unique<TTextOutTakeItem>(Out, firstRow + i, fsOutput));
    builder.Push();
  }
  if (b > 0) Out.MoveEOF();
  if (EndPos) {
    // The added break was not typed, so the end position stays behind the typed text: "x" in
    // placeholder row 5 ends at row 5, column 2.
    if (extra) {
      EndPos->Line = row + b - 1;
      EndPos->Col = OutEditLen(list, Out.GetConIndex(EndPos->Line)) + 1;
    } else {
      EndPos->Line = row + b;
      EndPos->Col = end.Col;
    }
  }
}

// With endings not compared, a real break counts as its list's default, whichever it is. leNone
// and leFake pass through, so a line without a break still differs from one with it.
TVtLineEnding OutEditEnding(const TTextOutput& Out, TVtLineEnding Ending, const TTextConLineList& List)
{
  if (Out.Session().GetRules().CompareEndings() || Ending == leNone || Ending == leFake) return Ending;
  return List.GetEndingDefault();
}

// Rebuilds the row in stages: clear the text, insert the source text, adjust the ending, set the
// side. The helpers each leave the row marked as edited, so the side has to come last.
void OutEditTake(TTextOutput& Out, std::int32_t Row, TFileSide Side)
{
  TTextConLineList& list = OutEditList(Out);
  // Without a map row there is no source line to copy, so the row's line is deleted.
  if (Out.Item(Row).MapIndex < 0) {
    OutEditDeleteW(Out, {{Row, 1}, {Row + 1, 0}});
    return;
  }
  if (const std::int32_t line = Out.GetConIndex(Row); line >= 0 && OutEditLen(list, line) > 0)
    OutEditDeleteW(Out, {{Row, 1}, {Row, OutEditLen(list, line)}});
  TTextMap& map = Out.GetMap();
  TTextConLineList* source = map.GetList(Side);
  // -1 when the side has no list or no line at this map row; the row then ends up without text and
  // ending.
  const std::int32_t sourceLine = source ? map.GetConIndex2(Side, Out.Item(Row).MapIndex) : -1;
  const std::u16string text = sourceLine >= 0 ? source->GetStrW(sourceLine) : std::u16string();
  if (!text.empty()) OutEditInsertW(Out, {Row, 1}, text, nullptr);
  const TVtLineEnding sourceEnding = sourceLine >= 0 ? source->GetItems(sourceLine)->Ending : leNone;
  // Reads the row's line afresh at each call, since the edits in between change its index.
  auto outEnding = [&] {
    const std::int32_t line = Out.GetConIndex(Row);
    return line >= 0 ? list.GetItems(line)->Ending : leNone;
  };
  auto differ = [&] {
    return OutEditEnding(Out, sourceEnding, source ? *source : list) != OutEditEnding(Out, outEnding(), list);
  };
  if (differ()) {
    if (sourceEnding != leNone) {
      // The added break takes the default style, which may already match; hence the second
      // comparison before the ending is modified.
      if (outEnding() == leNone)
        OutEditInsertW(Out, {Row, OutEditLen(list, Out.GetConIndex(Row)) + 1}, u"\n", nullptr);
      const std::int32_t line = Out.GetConIndex(Row);
      if (differ() && line >= 0 && list.Exists(line + 1)) {
        TTextMapEditBuilder builder(Out.GetEditStack());
        builder.SetChild(list.ModifyEndingCreate(line, sourceEnding));
        builder.Add(std::make_unique<TTextOutResetItem>(Out, Row));
        builder.Push();
      }
    } else if (!text.empty()) {
      const std::int32_t line = Out.GetConIndex(Row);
      // The source line ends without a break, so the break is removed by joining the empty last
      // line to this one. If another text line follows, the break stays.
      if (line >= 0 && list.GetIsEmptyEOF(line + 1)) {
        std::int32_t next = 0;
        if (Out.Find(line + 1, next)) OutEditDeleteW(Out, {{Row, OutEditLen(list, line) + 1}, {next, 0}});
      }
    } else if (Out.GetConIndex(Row) >= 0) {
      // Neither text nor ending on the source side: the row's line goes altogether.
      OutEditDeleteW(Out, {{Row, 1}, {Row + 1, 0}});
    }
  }
  // The deletions above can remove the row itself, so it may lie past the end by now.
  if (Row < Out.RowCount() && Out.GetMapSide(Row) != Side)
    Out.GetEditStack().Add(std::make_unique<TTextOutTakeItem>(Out, Row, Side), true);
}

// The conflict marks of the map rows that output rows First to Last stand
// for (rows without a map row and unmarked rows left out).
std::vector<TTextOutResolveItem::TMark> OutEditConflictMarks(const TTextOutput& Out, std::int32_t First,
                                                             std::int32_t Last)
{
  std::vector<TTextOutResolveItem::TMark> marks;
  const TTextMap& map = Out.GetMap();
  for (std::int32_t row = std::max(First, 0); row <= Last && row < Out.RowCount(); ++row) {
    const std::int32_t mapRow = Out.Item(row).MapIndex;
    if (mapRow < 0 || mapRow >= map.Count()) continue;
    const bool mode0 = map.GetConflict(mapRow, false), mode1 = map.GetConflict(mapRow, true);
    // Neighbouring rows of the same map row give one mark.
    if ((mode0 || mode1) && (marks.empty() || marks.back().MapRow != mapRow)) marks.push_back({mapRow, mode0, mode1});
  }
  return marks;
}

// Pushes the step that clears Marks (inside the edit's group).
void OutEditResolve(TTextOutput& Out, std::vector<TTextOutResolveItem::TMark> Marks)
{
  // No marks, no step, so undo has nothing idle to run.
  if (Marks.empty()) return;
  Out.GetEditStack().Add(std::make_unique<TTextOutResolveItem>(Out, std::move(Marks)), true);
}

}  // namespace

bool TTextOutput::InsertW(const TVtInteger2Pos& Pos, std::u16string_view Text, TVtInteger2Pos* EndPos)
{
  if (!OutEditAllowed(*this)) return false;
  // Inserting nothing succeeds without leaving an undo step.
  if (Text.empty()) {
    if (EndPos) *EndPos = Pos;
    return true;
  }
  TTextMapEditGroup group(GetEditStack());
  // Collected before the text changes, because the output rows may move. The marks name map rows,
  // so they still fit when they are cleared afterwards.
  std::vector<TTextOutResolveItem::TMark> marks = OutEditConflictMarks(*this, Pos.Line, Pos.Line);
  OutEditInsertW(*this, Pos, Text, EndPos);
  OutEditResolve(*this, std::move(marks));
  return true;
}

bool TTextOutput::DeleteW(const TVtInteger2Range& Range)
{
  if (!OutEditAllowed(*this)) return false;
  TTextMapEditGroup group(GetEditStack());
  // A stop at column 0 ends before its row.
  const std::int32_t last = Range.EndPos.Col > 0 ? Range.EndPos.Line : Range.EndPos.Line - 1;
  std::vector<TTextOutResolveItem::TMark> marks = OutEditConflictMarks(*this, Range.StartPos.Line, last);
  OutEditDeleteW(*this, Range);
  OutEditResolve(*this, std::move(marks));
  return true;
}

bool TTextOutput::Take(std::int32_t Row, TFileSide Side)
{
  if (!OutEditAllowed(*this) || Row < 0 || Row >= FCount) return false;
  TTextMapEditGroup group(GetEditStack());
  std::vector<TTextOutResolveItem::TMark> marks = OutEditConflictMarks(*this, Row, Row);
  OutEditTake(*this, Row, Side);
  OutEditResolve(*this, std::move(marks));
  return true;
}

bool TTextOutput::TakeBoth(std::int32_t FirstRow, std::int32_t LastRow, TFileSide Side1, TFileSide Side2)
{
  if (!OutEditAllowed(*this) || FirstRow < 0 || LastRow < FirstRow || LastRow >= FCount) return false;
  TTextMap& map = GetMap();
  const std::int32_t m1 = GetMapIndex2(FirstRow), m2 = GetMapIndex2(LastRow);
  // Counted before Isolate changes these map rows. With n1 = 3 and n2 = 2, the first three output
  // rows take Side1 and the next two Side2.
  std::int32_t n1 = 0, n2 = 0;
  for (std::int32_t m = m1; m <= m2; ++m) {
    if (!map.GetMissing(Side1, m)) ++n1;
    if (!map.IsOrphanExists(Side1, m)) ++n2;
  }
  TTextMapEditGroup group(GetEditStack());
  map.Isolate(Side1, m1, m2);
  // The row count is read again on each pass, as taking a side can remove rows.
  for (std::int32_t k = 0; k < n1 + n2 && FirstRow + k < FCount; ++k)
    OutEditTake(*this, FirstRow + k, k < n1 ? Side1 : Side2);
  // The rows as they stand after the isolation.
  OutEditResolve(*this, OutEditConflictMarks(*this, FirstRow, FirstRow + n1 + n2 - 1));
  return true;
}

void TTextOutput::Align(std::int32_t MapRow, std::int32_t OldCount, std::int32_t NewCount)
{
  // With no output rows there is nothing to keep in step with the map.
  if (GetCount() == 0) return;
  TTextMapEditGroup group(GetEditStack());
  const std::int32_t r = IndexOf(MapRow, true);
  std::int32_t oldRows = 0;
  if (OldCount > 0) {
    // The text of the stretch goes first.
    std::int32_t start = r, stop = IndexOf(MapRow + OldCount - 1, false);
    stop = std::min(stop, FCount - 1);
    while (start <= stop && GetConIndex(start) < 0) ++start;
    while (stop >= start && GetConIndex(stop) < 0) --stop;
    if (start <= stop) {
      TTextConLineList& list = OutEditList(*this);
      const std::int32_t line = GetConIndex(stop);
      // The last line's break goes along only if it has one and a row follows. Otherwise the stop
      // column is at least 1, since 0 would end the range before that row.
      if (list.GetItems(line)->Ending != leNone && stop + 1 < FCount)
        OutEditDeleteW(*this, {{start, 1}, {stop + 1, 0}});
      else
        OutEditDeleteW(*this, {{start, 1}, {stop, std::max(OutEditLen(list, line), 1)}});
    }
    // The rows of the old stretch: up to its last map row (the rows without
    // one inside it went with their lines).
    const std::int32_t end = MapRow + OldCount;
    // Rows without a map row count only when a row of the stretch comes after them. For map
    // indexes 4, -1, 5, -1, 6 with MapRow 4 and OldCount 2, three rows are replaced.
    for (std::int32_t k = r; k < FCount; ++k) {
      const std::int32_t m = FRows[static_cast<std::size_t>(k)].MapIndex;
      if (m >= end) break;
      if (m >= MapRow) oldRows = k - r + 1;
    }
  }
  std::vector<TTextOutItem> old(FRows.begin() + r, FRows.begin() + r + oldRows), rows;
  // The lines left in the stretch are handed on, in order.
  std::vector<std::int32_t> lines;
  for (const TTextOutItem& item : old)
    if (item.ConIndex >= 0) lines.push_back(item.ConIndex);
  for (std::int32_t j = 0; j < NewCount; ++j) rows.push_back({-1, MapRow + j, fsOutput});
  // Leftover lines fill the new rows from the top; any surplus gets rows without a map row, so
  // every line keeps a row.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < rows.size())
      rows[i].ConIndex = lines[i];
    else
      rows.push_back({lines[i], -1, fsOutput});
  }
  GetEditStack().Add(std::make_unique<TTextOutAlignItem>(*this, r, std::move(old), std::move(rows), NewCount - OldCount),
                     true);
  // The new rows get their text only now, each from the side the map names for it.
  for (std::int32_t j = 0; j < NewCount; ++j) OutEditTake(*this, r + j, GetMap().GetTakeSide(MapRow + j));
}

bool TTextOutput::ModifyEndingStyle(TVtLineEndingStyle Style)
{
  if (!OutEditAllowed(*this)) return false;
  TTextMapEditGroup group(GetEditStack());
  TTextMapEditBuilder builder(GetEditStack());
  builder.SetChild(OutEditList(*this).ModifyEndingStyleCreate(Style));
  // A change of style can touch any line, so every row is redrawn.
  builder.Add(std::make_unique<TTextOutResetAllItem>(*this));
  builder.Push();
  return true;
}

void TTextOutput::MoveEOF()
{
  if (!OutEditList(*this).GetHasEmptyEOF()) return;
  const std::int32_t e = GetEOFIndex();
  if (e < 0) return;
  // Finds the last row with a line above the empty one. With the empty line at row 9 and text
  // ending at row 5 it moves to row 6; with no line above it moves to row 0.
  std::int32_t p = e - 1;
  while (p >= 0 && FRows[static_cast<std::size_t>(p)].ConIndex < 0) --p;
  if (p + 1 < e) GetEditStack().Add(std::make_unique<TTextOutMoveEOFItem>(*this, e, p + 1), true);
}

void TTextOutput::EditSucceeded()
{
  if (GetCount() == 0) return;
  TVtBooleanList refreshed;
  OutEditList(*this).GetNeedsReset(refreshed);
  for (int i = 0; i < refreshed.RangeCount(); ++i)
    for (std::int32_t line = refreshed.Ranges(i).Low; line <= refreshed.Ranges(i).High; ++line) {
      std::int32_t row = 0;
      // The result is not tested: for a line without a row, Find gives the insertion row, which
      // can equal the row count and is then left out.
      Find(line, row);
      if (row < FCount) FSession.RangeChanged(tsOut, row, row);
    }
}
