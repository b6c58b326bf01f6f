/*
 * Changes a map that pairs the lines of two or three texts row by row, with undo for text and row
 * edits. Methods such as InsertW, CopyToSide and Isolate first work out which lines and rows are
 * touched, then put items on the session's edit stack; an item's Edit calls the primitives of
 * TTextMap, with the arguments or the primitive swapped for ekUndo. A cell holds a line index of
 * its side or a negative number for a gap, so text and rows must change together. After a text
 * edit, passes put the empty last lines and the end-of-file rows back in place. Manual alignment
 * builds its new rows aside and swaps them in as one item.
 */
#include "TextMapEdit.h"

#include "DvFileSession.h"
#include "TextAlign.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextOutput.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "DvAlignLines.h"
#include "DvJobs.h"
#include "VtLineList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Items

TTextMapEditSideItem::TTextMapEditSideItem(TTextMap& AMap, std::int32_t ARow, TFileInSide ASide)
    : TTextMapEditItem(AMap, ARow), FCon(AMap.Session().GetCon(ASide))
{
}

// The item remembers the content object and looks up which side holds it now. An edit recorded on
// the left thus acts on the right once the two contents have been exchanged.
TFileInSide TTextMapEditSideItem::Side() const
{
  // Supports is asked before GetCon, so a side the session does not have is never looked up here.
  for (TFileInSide side : {fsLeft, fsRight, fsCenter})
    if (FMap.Session().Supports(side) && FMap.Session().GetCon(side) == FCon) return side;
  // When no side holds the content any more, left is the answer, the same value as for a real
  // match on the left.
  return fsLeft;
}

// The side is always left and serves as a marker: Edit compares Side() with fsLeft to learn
// whether the contents have changed places since. The lists are moved into the item, which needs
// both of them for each later undo and redo.
TTextMapAlignItem::TTextMapAlignItem(TTextMap& AMap, std::int32_t ARow, TLineMapList AOldRows,
                                     TLineMapList ANewRows)
    : TTextMapEditSideItem(AMap, ARow, fsLeft), FOldRows(std::move(AOldRows)), FNewRows(std::move(ANewRows))
{
}

void TTextMapAlignItem::Edit(TVtEditKind Kind)
{
  TTextMapEditSideItem::Edit(Kind);
  // The stored rows keep the column order they had when recorded. If the content that was on the
  // left is now elsewhere, EditAlign is told to put the columns back exchanged.
  const bool exchanged = Side() != fsLeft;
  // Undo is the same replacement with the lists swapped: the new rows are the ones to take out and
  // the old ones come back.
  if (Kind == ekUndo)
    FMap.EditAlign(FRow, FNewRows, FOldRows, exchanged);
  else
    FMap.EditAlign(FRow, FOldRows, FNewRows, exchanged);
}

void TTextMapInsertItem::Edit(TVtEditKind Kind)
{
  // The inherited Edit runs first in both directions; the order is not reversed for undo, so the
  // rows are changed last either way.
  TTextMapEditAlignItem::Edit(Kind);
  // The same items describe both directions. EditDelete walks them from the end and reverses, kind
  // by kind, what EditInsert did from the front.
  if (Kind == ekUndo)
    FMap.EditDelete(Side(), FRow, FItems);
  else
    FMap.EditInsert(Side(), FRow, FItems);
}

void TTextMapDeleteItem::Edit(TVtEditKind Kind)
{
  TTextMapEditAlignItem::Edit(Kind);
  if (Kind == ekUndo)
    FMap.EditInsert(Side(), FRow, FItems);
  else
    FMap.EditDelete(Side(), FRow, FItems);
}

void TTextMapMoveEOFItem::Edit(TVtEditKind Kind)
{
  TTextMapMoveItem::Edit(Kind);
  // FRow is the row moved from and FTarget the row moved to; undo passes them the other way round.
  if (Kind == ekUndo)
    FMap.EditMoveEOF(Side(), FTarget, FRow);
  else
    FMap.EditMoveEOF(Side(), FRow, FTarget);
}

void TTextMapMoveEmptyEOFItem::Edit(TVtEditKind Kind)
{
  TTextMapMoveItem::Edit(Kind);
  if (Kind == ekUndo)
    FMap.EditMoveEmptyEOF(Side(), FTarget, FRow);
  else
    FMap.EditMoveEmptyEOF(Side(), FRow, FTarget);
}

// This item moves no line. It has one row classified again after the text of a line in it changed,
// which is needed on undo just as on redo, so Kind makes no difference to the row part.
void TTextMapResetItem::Edit(TVtEditKind Kind)
{
  TTextMapEditItem::Edit(Kind);
  FMap.RangeEdited(FRow, FRow);
}

void TTextMapResetAllItem::Edit(TVtEditKind Kind)
{
  TTextMapEditItem::Edit(Kind);
  // In an empty map the range is 0 to -1, which RangeEdited ignores.
  FMap.RangeEdited(0, FMap.Count() - 1);
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// The last row holding a line of Side; -1 when none does.
std::int32_t MapEditLastRow(const TTextMap& Map, TFileInSide Side)
{
  std::int32_t r = Map.Count() - 1;
  while (r >= 0 && Map.GetConIndex(Side, r) < 0) --r;
  return r;
}

// The nearest row above Row (not above Stop) holding a line of Side; -1.
std::int32_t MapEditRowAbove(const TTextMap& Map, TFileInSide Side, std::int32_t Row, std::int32_t Stop = 0)
{
  // Row itself is not examined. A caller that wants it included passes Row + 1, as AlignCreate and
  // MapEditAlignEOF do.
  std::int32_t r = Row - 1;
  while (r >= Stop && Map.GetConIndex(Side, r) < 0) --r;
  return r >= Stop ? r : -1;
}

// UTF-16 length of a line's text.
std::int32_t MapEditLen(TTextConLineList& List, std::int32_t Line)
{
  return static_cast<std::int32_t>(List.GetStrW(Line).size());
}

// Turns a range of (row, column) positions into line positions of Side's
// list; false when it covers no text.
bool MapEditLineRange(const TTextMap& Map, TFileInSide Side, const TVtInteger2Range& Range, TVtInteger2Range& Lines)
{
  // Columns count from 1 and the end column is inclusive, so an end column of 0 takes nothing from
  // its own line but does take the break of the line before. The result follows the same
  // convention, with lines in place of rows.
  TTextConLineList* list = Map.GetList(Side);
  if (!list) return false;
  const std::int32_t count = Map.Count();
  const std::int32_t startRow = Range.StartPos.Line, endRow = Range.EndPos.Line;
  // Both rows must exist: an end row equal to Count() is refused, not clipped.
  if (startRow < 0 || endRow < startRow || endRow >= count) return false;
  // The end.
  std::int32_t endLine = -1, endCol = 0;
  // The end row counts only if it has a line and at least one column of it is wanted. The column
  // is cut to the length of the text, so a selection drawn beyond the text ends at its last
  // character.
  if (Range.EndPos.Col > 0 && Map.GetConIndex(Side, endRow) >= 0) {
    endLine = Map.GetConIndex(Side, endRow);
    endCol = std::min(Range.EndPos.Col, MapEditLen(*list, endLine));
  } else {
    // Otherwise the range ends with the nearest line above, but not above the start row. If there
    // is none, the range holds only gaps and covers no text.
    const std::int32_t above = MapEditRowAbove(Map, Side, endRow, startRow);
    if (above < 0) return false;
    const std::int32_t line = Map.GetConIndex(Side, above);
    if (list->Exists(line + 1)) {
      endLine = line + 1;
      endCol = 0;
    } else {
      // The side's last line has no following line to end in, so the range stops at its last
      // character.
      endLine = line;
      endCol = MapEditLen(*list, line);
    }
  }
  // The start.
  std::int32_t startLine = Map.GetConIndex(Side, startRow), startCol = std::max(Range.StartPos.Col, 1);
  // A start in a gap moves down to the next line of the side and takes it from its first column,
  // whatever column was given.
  if (startLine < 0) {
    std::int32_t r = startRow;
    while (r <= endRow && Map.GetConIndex(Side, r) < 0) ++r;
    if (r > endRow) return false;
    startLine = Map.GetConIndex(Side, r);
    startCol = 1;
  }
  // One past the last character is allowed, as the place before the line break. A range from there
  // to column 0 of the next line covers the break alone.
  startCol = std::min(startCol, MapEditLen(*list, startLine) + 1);
  if (startLine > endLine) return false;
  // The end column is inclusive, so equal columns cover one character and only a smaller end
  // column means an empty range.
  if (startLine == endLine && (endCol < startCol)) return false;
  Lines.Init(startLine, startCol, endLine, endCol);
  return true;
}

// A line counts as empty here only without text and without an ending, as the empty last line is.
// A blank line in the middle of a file has an ending and so is not empty.
bool MapEditNotEmpty(const TVtLine& Line) { return !Line.Text.empty() || Line.Ending != leNone; }

}  // namespace

// ---------------------------------------------------------------------------
// Primitives

void TTextMap::RangeEdited(std::int32_t First, std::int32_t Last)
{
  // An empty range is let through quietly, so callers may pass 0 to Count() - 1 without checking
  // for an empty map.
  if (Last < First) return;
  // The rows are reset before the session is told, so that anything it reads in response already
  // reflects the edit.
  Reset(First, Last);
  FSession.MapRangeEdited(First, Last);
}

void TTextMap::EditInsert(TFileInSide Side, std::int32_t Row, const std::vector<TTextAlignItem>& Items)
{
  const auto n = static_cast<std::int32_t>(Items.size());
  // Item k belongs to row Row + k as the map stands once the items before it are in place, hence
  // the walk from front to back.
  for (std::int32_t k = 0; k < n;) {
    const TTextAlignItem& item = Items[static_cast<std::size_t>(k)];
    const std::int32_t at = Row + k;
    switch (item.Kind) {
    case alignItem: {
      // Neighbouring new rows are inserted in one go, so the row count is reported once for the
      // run. With items {item, item, missing} at row 5, rows 5 and 6 are inserted together and the
      // third line then goes into the gap at row 7.
      std::int32_t m = 1;
      while (k + m < n && Items[static_cast<std::size_t>(k + m)].Kind == alignItem) ++m;
      Update(Side, at, m);
      InsertEx(at, m);
      for (std::int32_t j = 0; j < m; ++j) SetConIndex(Side, at + j, Items[static_cast<std::size_t>(k + j)].Line);
      CountEdited(at, m);
      k += m;
      // k already stands after the run, so the increment at the end of the loop must be skipped.
      continue;
    }
    case alignMissing:
      // No row is inserted here: the line fills a gap in an existing row, so only that row is
      // reported as edited and the row count stays.
      Update(Side, at, 1);
      SetConIndex(Side, at, item.Line);
      RangeEdited(at, at);
      break;
    case alignEOF: {
      const TFileInSide other = Side == fsLeft ? fsRight : fsLeft;
      Update(Side, 0, 1);
      InsertEx(0, 1);
      SetConIndex(fsLeft, 0, 0);
      SetConIndex(fsRight, 0, 0);
      SetConIndex(other, 1, -1);
      CountEdited(0, 1);
      RangeEdited(1, 1);
      break;
    }
    case alignSkip:
      // The row is a gap that was passed over when the items were collected. It is left alone but
      // still counts, which keeps the later items on their rows.
      break;
    }
    ++k;
  }
}

void TTextMap::EditDelete(TFileInSide Side, std::int32_t Row, const std::vector<TTextAlignItem>& Items)
{
  // The walk goes backwards because removing a row shifts the rows below it. From the end, Row + k
  // still names the right row for the items not yet handled.
  for (auto k = static_cast<std::int32_t>(Items.size()); k-- > 0;) {
    const TTextAlignItem& item = Items[static_cast<std::size_t>(k)];
    switch (item.Kind) {
    case alignItem: {
      // The run is gathered upwards from k. With k = 4 and items 2 to 4 of this kind, m is 3 and
      // the first row to go is Row + 2.
      std::int32_t m = 1;
      while (k - m >= 0 && Items[static_cast<std::size_t>(k - m)].Kind == alignItem) ++m;
      const std::int32_t first = Row + k - m + 1;
      DeleteEx(first, m);
      Update(Side, first, -m);
      CountEdited(first, -m);
      // The loop header takes off the last one itself, so only m - 1 is subtracted here.
      k -= m - 1;
      break;
    }
    case alignMissing:
      // The cell is emptied before Update runs, the reverse of EditInsert, where Update comes
      // before the cell is filled.
      SetConIndex(Side, Row + k, -1);
      Update(Side, Row + k, -1);
      RangeEdited(Row + k, Row + k);
      break;
    case alignEOF: {
      const TFileInSide other = Side == fsLeft ? fsRight : fsLeft;
      DeleteEx(0, 1);
      Update(Side, 0, -1);
      if (Count() > 0) SetConIndex(other, 0, 0);
      CountEdited(0, -1);
      if (Count() > 0) RangeEdited(0, 0);
      break;
    }
    case alignSkip:
      break;
    }
  }
}

void TTextMap::EditMoveEOF(TFileInSide Side, std::int32_t From, std::int32_t To)
{
  // Either row can be -1 when a side has no line, and From can lie past the end once rows at the
  // tail were dropped. The row is stored in any case, but only rows in the map are reported.
  SetEOFRow(Side, To);
  if (From >= 0 && From < Count()) FSession.MapRangeChanged(From, From);
  if (To >= 0 && To < Count()) FSession.MapRangeChanged(To, To);
}

void TTextMap::EditMoveEmptyEOF(TFileInSide Side, std::int32_t From, std::int32_t To)
{
  // The line index is read before the cell is cleared, because it exists nowhere else in the map.
  const std::int32_t line = GetConIndex(Side, From);
  SetConIndex(Side, From, -1);
  SetConIndex(Side, To, line);
  // Both rows changed what they pair: their classification is redone.
  RangeEdited(std::min(From, To), std::max(From, To));
}

void TTextMap::EditAlign(std::int32_t Row, const TLineMapList& OldRows, const TLineMapList& NewRows, bool Exchanged)
{
  // The old rows go first, and their removal is reported before the new ones come in at the same
  // place. The two lists may differ in length, so Count() can change.
  if (OldRows.Count() > 0) {
    DeleteEx(Row, OldRows.Count());
    CountEdited(Row, -OldRows.Count());
  }
  const std::int32_t n = NewRows.Count();
  if (n == 0) return;
  InsertEx(Row, n);
  // The stored rows count from 0 and are written from Row on. Exchanged makes the lines of one
  // side land in the column its content occupies now.
  NewRows.Restore([this](TFileInSide Side, std::int32_t, std::int32_t Index,
                         std::int32_t ConIndex) { SetConIndex(Side, Index, ConIndex); },
                  0, Row, Exchanged);
  CountEditing(Row, n);
  // In a merge the conflicts of the new rows are worked out before the session hears of the
  // changed count.
  if (IsMerge()) UpdateConflicts(Row, Row + n - 1);
  FSession.MapCountEdited(Row, n);
}

void TTextMap::MoveEOFs()
{
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    if (!GetList(side)) continue;
    // The end-of-file row is meant to be the last row with a line of the side, or -1 without one.
    // An item is added only if it has drifted, so calling this again changes nothing.
    const std::int32_t last = MapEditLastRow(*this, side), eof = GetEOFRow(side);
    if (last != eof) FSession.EditStack().Add(std::make_unique<TTextMapMoveEOFItem>(*this, eof, side, last), true);
  }
}

void TTextMap::MoveEmptyEOFs()
{
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    TTextConLineList* list = GetList(side);
    if (!list || !list->GetHasEmptyEOF()) continue;
    const std::int32_t last = MapEditLastRow(*this, side);
    // Only a side whose last line in the map is the empty one is handled.
    if (last < 0 || !list->GetIsEmptyEOF(GetConIndex(side, last))) continue;
    const std::int32_t above = MapEditRowAbove(*this, side, last);
    // The empty line belongs right below the side's last other line. With that one in row 2 and
    // the empty line in row 5, the target is row 3; if the side has no other line, above is -1 and
    // the target is row 0.
    const std::int32_t target = above + 1;
    if (target < last)
      FSession.EditStack().Add(std::make_unique<TTextMapMoveEmptyEOFItem>(*this, last, side, target), true);
  }
}

// ---------------------------------------------------------------------------
// Edits

namespace {

// Whether the session lets Side be edited now.
bool MapEditAllowed(const TTextMap& Map, TFileInSide Side)
{
  return Map.GetList(Side) && Map.Session().GetEditAllowed(Side);
}

// Rows at the end that hold no line on any side go, as a step of their own.
void MapEditDropEmptyTail(TTextMap& Map)
{
  std::int32_t first = Map.Count();
  while (first > 0) {
    bool any = false;
    for (TFileInSide side : {fsLeft, fsRight, fsCenter})
      if (Map.GetList(side) && Map.GetConIndex(side, first - 1) >= 0) any = true;
    if (any) break;
    --first;
  }
  if (first == Map.Count()) return;
  // Whole rows are removed, so each item is of the row kind with no line. The rows are empty on
  // every side, and left is given merely because the item needs a side.
  TTextAlignItems items(static_cast<std::size_t>(Map.Count() - first), TTextAlignItem{-1, alignItem});
  Map.Session().EditStack().Add(std::make_unique<TTextMapDeleteItem>(Map, first, fsLeft, std::move(items)), true);
}

void MapEditInsertW(TTextMap& Map, TFileInSide Side, TVtInteger2Pos Pos, std::u16string_view Text,
                    TVtInteger2Pos* EndPos);

void MapEditDeleteW(TTextMap& Map, TFileInSide Side, const TVtInteger2Range& Range)
{
  TTextConLineList& list = *Map.GetList(Side);
  TVtInteger2Range lines;
  // The range is checked again although DeleteW has done so, because CopyToSide comes here
  // directly.
  if (!MapEditLineRange(Map, Side, Range, lines)) return;
  const std::int32_t startLine = lines.StartPos.Line, startCol = lines.StartPos.Col;
  const std::int32_t endLine = lines.EndPos.Line, endCol = lines.EndPos.Col;
  // As many lines vanish as the range crosses line breaks; zero means an edit within one line that
  // leaves the rows as they are.
  const std::int32_t n = endLine - startLine;
  std::int32_t startRow = 0, endRow = 0, firstRow = 0;
  // Rows are looked up before anything is edited, while the line numbers in the range still match
  // the map.
  Map.Find(Side, startLine, startRow);
  Map.Find(Side, endLine, endRow);
  TTextAlignItems items;
  if (n >= 1) {
    Map.Find(Side, startCol >= 2 ? startLine + 1 : startLine, firstRow);
    const bool twoWay = !Map.IsThreeWay();
    std::int32_t counted = 0;
    for (std::int32_t r = firstRow; counted < n && r < Map.Count(); ++r) {
      const std::int32_t line = Map.GetConIndex(Side, r);
      if (line < 0) {
        // A gap on this side lies between the deleted lines. It gets a placeholder so that the
        // item's position still gives its row.
        items.push_back({-1, alignSkip});
        continue;
      }
      ++counted;
      TTextAlignKind kind = alignMissing;
      // A row with no line on another side disappears entirely. Otherwise only this side's cell is
      // emptied, and the other sides' lines stay where they are.
      if (Map.IsOrphan(Side, r))
        kind = alignItem;
      else if (twoWay && r == 0 && Map.GetMissing(Side == fsLeft ? fsRight : fsLeft, 0))
        kind = alignEOF;
      items.push_back({line, kind});
    }
  }
  {
    TTextMapEditBuilder builder(Map.Session().EditStack());
    builder.SetChild(list.DeleteWCreate(lines));
    // Only the surviving line can have new text. When the range starts at column 1 and ends at
    // column 0, whole lines go and that line is untouched, so no row needs a reset.
    if (startCol >= 2)
      builder.Add(std::make_unique<TTextMapResetItem>(Map, startRow));
    else if (endCol >= 1)
      builder.Add(std::make_unique<TTextMapResetItem>(Map, endRow));
    if (n >= 1) builder.Add(std::make_unique<TTextMapDeleteItem>(Map, firstRow, Side, std::move(items)));
    builder.Push();
  }
  // The order matters: moving an empty last line up can leave the tail of the map without lines,
  // dropping that tail changes the row count, and only then is the last row of each side settled.
  Map.MoveEmptyEOFs();
  MapEditDropEmptyTail(Map);
  Map.MoveEOFs();
}

void MapEditInsertW(TTextMap& Map, TFileInSide Side, TVtInteger2Pos Pos, std::u16string_view Text,
                    TVtInteger2Pos* EndPos)
{
  TTextConLineList& list = *Map.GetList(Side);
  if (Pos.Line < 0 || Pos.Line >= Map.Count()) throw EArgumentException("Row out of bounds");
  TVtLineDynArray lines = list.StrWToLines(Text);
  // The number of breaks is one less than the number of lines, as text that ends in a break yields
  // an empty last line.
  const auto breaks = static_cast<std::int32_t>(lines.size()) - 1;

  // Past the last line the text goes to the end of the file, shown in the
  // row where it was typed.
  std::int32_t last = MapEditLastRow(Map, Side);
  const bool atEnd = last >= 0 && Pos.Line >= last;
  if (atEnd) {
    if (Pos.Line > last) {
      const std::int32_t line = Map.GetConIndex(Side, last);
      // A last line with text has no break after it, so one is added first to give an empty last
      // line to type into. The inner call is made for the last row itself, so it does not come
      // through here again.
      if (MapEditLen(list, line) > 0) {
        MapEditInsertW(Map, Side, {last, MapEditLen(list, line) + 1}, u"\n", nullptr);
        last = MapEditLastRow(Map, Side);
      }
      Pos.Col = 1;
    }
    std::int32_t target = std::max(Pos.Line, last);
    // With breaks in the text, the empty line is sent down to where the last typed piece will
    // show, but not beyond the map. If it stood in row 4 and "a\nb" is typed in row 6 of ten rows,
    // it goes to row 7, leaving row 6 for "a".
    if (breaks >= 1 && list.GetHasEmptyEOF()) target = std::min(Pos.Line + breaks, Map.Count() - 1);
    if (target > last && list.GetHasEmptyEOF())
      Map.Session().EditStack().Add(std::make_unique<TTextMapMoveEmptyEOFItem>(Map, last, Side, target), true);
  }

  const std::int32_t row = Pos.Line;
  std::int32_t line = Map.GetConIndex(Side, row), col = Pos.Col;
  bool addedEmpty = false;
  // The row of the empty last line when typed text ends in it.
  std::int32_t endRow = -1;
  std::int32_t firstNew = 0, firstRow = row;
  if (line < 0) {
    // A gap receives whole lines, before the side's next line.
    const std::int32_t above = MapEditRowAbove(Map, Side, row);
    line = above >= 0 ? Map.GetConIndex(Side, above) + 1 : 0;
    col = 1;
    // Typed at the end of the file, the text goes into the empty last line,
    // which moved down to where the text's last line shows: that line ends
    // as the typed text does, with no break of its own.
    if (atEnd && list.GetIsEmptyEOF(line) && !lines.back().Text.empty()) {
      // The last typed piece becomes the text of the empty last line, so the row of that line has
      // to be classified again too.
      Map.Find(Side, line, endRow);
    } else if (!lines.back().Text.empty()) {
      // Without a break, the last typed piece would run into the next line of the side. It gets
      // the default ending and an empty piece after it, which makes it a whole line.
      lines.back().Ending = list.GetEndingDefault();
      lines.push_back({std::string(), leNone});
      addedEmpty = true;
    } else if (lines.size() == 1) {
      return;  // nothing to insert
    }
    firstNew = line;
  } else {
    col = std::clamp(col, 1, MapEditLen(list, line) + 1);
    // At column 1 the new lines go in front and push the existing line down, starting in its own
    // row. Further right, the head of the line stays in its row and the new lines start in the row
    // below.
    firstNew = col > 1 ? line + 1 : line;
    firstRow = col > 1 ? row + 1 : row;
  }
  const auto n = static_cast<std::int32_t>(lines.size()) - 1;
  TTextAlignItems items;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t r = firstRow + k;
    // New lines first use up the gaps that follow directly, and from the first occupied row on
    // they get rows of their own. Three lines at row 5 with gaps in rows 5 and 6 only fill those
    // two and insert one row at 7. Once a row has been inserted no later gap is used, since r no
    // longer matches the map's present rows.
    const bool fills = static_cast<std::int32_t>(items.size()) == k &&
                       (items.empty() || items.back().Kind == alignMissing) && r < Map.Count() &&
                       Map.GetConIndex(Side, r) < 0;
    items.push_back({firstNew + k, fills ? alignMissing : alignItem});
  }
  // Whole lines put in at column 1 leave the existing line's text as it was, merely lower down, so
  // its row needs no reset. In all other cases that line is altered.
  const bool rowChanges = n == 0 || col > 1 || !lines.back().Text.empty();
  TVtInteger2Pos end{line, col};
  // This works out the position after the inserted text, counted in lines; only its column is used
  // below, as the row follows from n.
  TTextConLineList::InsertWInc(end, lines);
  {
    TTextMapEditBuilder builder(Map.Session().EditStack());
    builder.SetChild(list.InsertWCreate({line, col}, lines));
    // The resets are added ahead of the row insertion because their row numbers are those from
    // before it.
    if (rowChanges && Map.GetConIndex(Side, row) >= 0) builder.Add(std::make_unique<TTextMapResetItem>(Map, row));
    if (endRow >= 0) builder.Add(std::make_unique<TTextMapResetItem>(Map, endRow));
    if (n >= 1) builder.Add(std::make_unique<TTextMapInsertItem>(Map, firstRow, Side, std::move(items)));
    builder.Push();
  }
  if (n >= 1) Map.MoveEmptyEOFs();
  Map.MoveEOFs();
  if (EndPos) {
    if (addedEmpty) {
      // The extra empty piece is not part of the typed text, so the position goes back to the end
      // of the last typed line. Typing "ab" into a gap in row 5 gives n = 1 and the position row
      // 5, column 3.
      EndPos->Line = row + n - 1;
      const std::int32_t at = Map.GetConIndex(Side, EndPos->Line);
      EndPos->Col = at >= 0 ? MapEditLen(list, at) + 1 : 1;
    } else {
      EndPos->Line = row + n;
      EndPos->Col = end.Col;
    }
  }
}

// The ending a line counts with when endings are compared for a copy.
TVtLineEnding MapEditEndingOf(const TTextMap& Map, TVtLineEnding Ending, TTextConLineList& Target)
{
  // If endings are not compared, all real endings count as the target's default, so CRLF and LF
  // are equal. Having no ending remains a difference, because it decides whether another line
  // follows.
  if (Map.Session().GetRules().CompareEndings() || Ending == leNone || Ending == leFake) return Ending;
  return Target.GetEndingDefault();
}

}  // namespace

bool TTextMap::InsertW(TFileInSide Side, const TVtInteger2Pos& Pos, std::u16string_view Text, TVtInteger2Pos* EndPos)
{
  // False means that editing is refused; text or ranges with nothing in them still count as
  // success.
  if (!MapEditAllowed(*this, Side)) return false;
  if (Text.empty()) {
    // Nothing to do, and no empty undo step.
    if (EndPos) *EndPos = Pos;
    return true;
  }
  TTextMapEditGroup group(FSession.EditStack());
  MapEditInsertW(*this, Side, Pos, Text, EndPos);
  return true;
}

bool TTextMap::DeleteW(TFileInSide Side, const TVtInteger2Range& Range)
{
  if (!MapEditAllowed(*this, Side)) return false;
  TVtInteger2Range lines;
  if (!MapEditLineRange(*this, Side, Range, lines)) return true;  // no text in the range: no undo step
  TTextMapEditGroup group(FSession.EditStack());
  MapEditDeleteW(*this, Side, Range);
  return true;
}

std::u16string TTextMap::FetchW(TFileInSide Side, const TVtInteger2Range& Range) const
{
  TVtInteger2Range lines;
  if (!MapEditLineRange(*this, Side, Range, lines)) return {};
  // A range that ends at column 0 of the line it starts in holds no characters.
  if (lines.EndPos.Col <= 0 && lines.StartPos.Line >= lines.EndPos.Line) return {};
  return GetList(Side)->FetchW(lines);
}

bool TTextMap::CopyToSide(TFileInSide From, TFileInSide To, std::int32_t Row)
{
  if (!MapEditAllowed(*this, To) || !GetList(From) || Row < 0 || Row >= Count()) return false;
  TTextConLineList& source = *GetList(From);
  TTextConLineList& target = *GetList(To);
  TTextMapEditGroup group(FSession.EditStack());
  const std::int32_t fromLine = GetConIndex(From, Row);
  if (fromLine < 0) {
    // Nothing stands on the source side: the target's line goes too.
    if (GetConIndex(To, Row) >= 0) MapEditDeleteW(*this, To, {{Row, 1}, {Row + 1 < Count() ? Row + 1 : Row, 0}});
    return true;
  }
  // Text and ending of the source are copied before the target is edited.
  const std::u16string text = source.GetStrW(fromLine);
  const TVtLineEnding fromEnding = source.GetItems(fromLine)->Ending;
  // 1. The text.
  if (std::int32_t toLine = GetConIndex(To, Row); toLine >= 0) {
    const std::int32_t len = MapEditLen(target, toLine);
    // Only the characters go, so the target line keeps its ending and its row while the new text
    // is put in.
    if (len > 0) MapEditDeleteW(*this, To, {{Row, 1}, {Row, len}});
    if (!text.empty()) MapEditInsertW(*this, To, {Row, 1}, text, nullptr);
  } else {
    // An empty string would insert nothing into a gap, so a blank source line is entered as a
    // single break, which creates a blank line.
    MapEditInsertW(*this, To, {Row, 1}, text.empty() ? std::u16string(u"\n") : text, nullptr);
  }
  // The line index is read again, as the edits above may have filled a gap. The lambda holds
  // toLine by reference and so follows later changes to it.
  std::int32_t toLine = GetConIndex(To, Row);
  if (toLine < 0) return true;
  auto toEnding = [&] { return target.GetItems(toLine)->Ending; };
  // 2. The endings.
  if (MapEditEndingOf(*this, fromEnding, target) == MapEditEndingOf(*this, toEnding(), target)) return true;
  if (fromEnding != leNone) {
    // 3.
    if (toEnding() == leNone) MapEditInsertW(*this, To, {Row, MapEditLen(target, toLine) + 1}, u"\n", nullptr);
    toLine = GetConIndex(To, Row);
    // The inserted break may differ in style from the source's. The ending is set outright only if
    // a line follows, so that the last line never gets one without a line after it.
    if (MapEditEndingOf(*this, fromEnding, target) != MapEditEndingOf(*this, toEnding(), target) &&
        target.Exists(toLine + 1)) {
      TTextMapEditBuilder builder(FSession.EditStack());
      builder.SetChild(target.ModifyEndingCreate(toLine, fromEnding));
      builder.Add(std::make_unique<TTextMapResetItem>(*this, Row));
      builder.Push();
    }
    return true;
  }
  // 4. The source is the last line of its file.
  const bool realFollows = target.Exists(toLine + 1) && MapEditNotEmpty(*target.GetItems(toLine + 1));
  if (text.empty() || !realFollows) {
    std::int32_t next = 0;
    // The range covers just the break after the target line. If the line has text, the following
    // empty line is absorbed; if it is blank, the blank line itself goes.
    if (Find(To, toLine + 1, next))
      MapEditDeleteW(*this, To, {{Row, MapEditLen(target, toLine) + 1}, {next, 0}});
  }
  return true;
}

bool TTextMap::ModifyEndingStyle(TFileInSide Side, TVtLineEndingStyle Style)
{
  if (!MapEditAllowed(*this, Side)) return false;
  TTextMapEditGroup group(FSession.EditStack());
  TTextMapEditBuilder builder(FSession.EditStack());
  builder.SetChild(GetList(Side)->ModifyEndingStyleCreate(Style));
  // An ending can change in any line of the side, so the whole map is classified again and not
  // just one row.
  builder.Add(std::make_unique<TTextMapResetAllItem>(*this));
  builder.Push();
  return true;
}

bool TTextMap::ModifyIsConflict(std::int32_t Row, bool Value)
{
  if (FSession.JobStatus() != jcsSuccess || Row < 0 || Row >= Count()) return false;
  const bool mode = Mode2();
  const bool wasConflict = GetConflict(Row, mode), wasIgnored = GetIgnored(Row);
  // The flag is set for both modes, while the result tells only whether the row looks different in
  // the current one.
  SetConflict(Row, false, Value);
  SetConflict(Row, true, Value);
  // A row marked as a conflict cannot stay ignored at the same time.
  if (Value) SetIgnored(Row, false);
  if (wasConflict == GetConflict(Row, mode) && wasIgnored == GetIgnored(Row)) return false;
  FSession.MapRangeChanged(Row, Row);
  // No item goes on the stack for this change, so the stack is notified directly.
  FSession.EditStack().Completed();
  return true;
}

bool TTextMap::ModifyIsIgnored(std::int32_t Row, bool Value)
{
  if (FSession.JobStatus() != jcsSuccess || Row < 0 || Row >= Count()) return false;
  if (GetIgnored(Row) == Value) return false;
  SetIgnored(Row, Value);
  FSession.MapRangeChanged(Row, Row);
  FSession.EditStack().Completed();
  return true;
}

void TTextMap::EditSucceeded()
{
  // Nothing is updated row by row while the map's items as a whole are still needed.
  if (Needs().Contains(needMapItems)) return;
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    TTextConLineList* list = GetList(side);
    if (!list) continue;
    TVtBooleanList refreshed;
    list->GetNeedsReset(refreshed);
    for (int i = 0; i < refreshed.RangeCount(); ++i) {
      std::int32_t first = -1, last = -1;
      for (std::int32_t line = refreshed.Ranges(i).Low; line <= refreshed.Ranges(i).High; ++line) {
        std::int32_t row = 0;
        // A line without a row is skipped and does not by itself end the current stretch.
        if (!Find(side, line, row)) continue;
        if (first >= 0 && row != last + 1) {
          RangeEdited(first, last);
          first = -1;
        }
        if (first < 0) first = row;
        last = row;
      }
      if (first >= 0) RangeEdited(first, last);
    }
  }
  const TFileCompareInfoArray& infos = FSession.GetCompareInfo();
  // This is a copy, while infos is a reference that shows the new values once UpdateCompareInfo
  // has run.
  const TFileCompareInfo before = infos[0];
  const bool ignored0 = GetHasIgnoredOf(false), ignored1 = GetHasIgnoredOf(true);
  const std::int32_t sections = GetSectionCountOf(false);
  UpdateCompareInfo(-1);
  const bool changed = before.ConflictCount != infos[0].ConflictCount || before.Status != infos[0].Status ||
                       ignored0 != GetHasIgnoredOf(false) || ignored1 != GetHasIgnoredOf(true) ||
                       sections != GetSectionCountOf(false);
  // The session is told only of a real change in the totals, and only if its job ended
  // successfully.
  if (changed && FSession.JobStatus() == jcsSuccess) FSession.CompareInfoChanged();
}

// ---------------------------------------------------------------------------
// Isolation and manual alignment

bool TTextMap::CanIsolate(TFileInSide Side, std::int32_t First, std::int32_t Last) const
{
  if (!GetList(Side)) return false;
  Last = std::min(Last, Count() - 1);
  // Lines at the top of the range that already stand alone would stay put. Only a line of the side
  // further down, below a gap or a paired row, gives isolation something to change.
  std::int32_t r = std::max(First, 0);
  while (r <= Last && GetConIndex(Side, r) >= 0 && IsOrphan(Side, r)) ++r;
  for (; r <= Last; ++r)
    if (GetConIndex(Side, r) >= 0) return true;
  return false;
}

namespace {

using TMapEditRow = std::array<std::int32_t, 3>;
using TMapEditRows = std::vector<TMapEditRow>;

// The order is left, right, center, and the center is used only in a three-way map, even if it has
// a list otherwise.
std::vector<TFileInSide> MapEditSides(const TTextMap& Map)
{
  std::vector<TFileInSide> sides;
  for (TFileInSide side : {fsLeft, fsRight, fsCenter})
    if (Map.GetList(side) && (side != fsCenter || Map.IsThreeWay())) sides.push_back(side);
  return sides;
}

void MapEditAddRow(TMapEditRows& Rows, const TMapEditRow& Row)
{
  // A row without a line on any side is dropped, so callers can blank out cells without checking
  // what remains.
  if (Row[0] >= 0 || Row[1] >= 0 || Row[2] >= 0) Rows.push_back(Row);
}

// The rows of the map from First to Last as they are.
void MapEditAddRows(const TTextMap& Map, TMapEditRows& Rows, std::int32_t First, std::int32_t Last)
{
  for (std::int32_t r = First; r <= Last; ++r)
    MapEditAddRow(Rows, {Map.GetConIndex(fsLeft, r), Map.GetConIndex(fsRight, r), Map.GetConIndex(fsCenter, r)});
}

// Each side's empty end-of-file line within the window (rows Lo to End)
// goes to the row right after the side's last other line in Rows, or to a
// row of its own after them. When the row after the window holds such a
// line, that row joins the window first.
void MapEditAlignEOF(const TTextMap& Map, TMapEditRows& Rows, std::int32_t Lo, std::int32_t& End)
{
  const std::vector<TFileInSide> sides = MapEditSides(Map);
  if (End + 1 < Map.Count())
    for (TFileInSide side : sides) {
      const std::int32_t line = Map.GetConIndex(side, End + 1);
      if (line >= 0 && Map.GetList(side)->GetIsEmptyEOF(line)) {
        // End belongs to the caller and grows with the window. Without that, the added row would
        // be in the new rows but not among the old ones to be replaced.
        ++End;
        MapEditAddRows(Map, Rows, End, End);
        break;
      }
    }
  for (TFileInSide side : sides) {
    TTextConLineList& list = *Map.GetList(side);
    if (!list.GetHasEmptyEOF()) continue;
    const std::int32_t above = MapEditRowAbove(Map, side, End + 1, Lo);
    if (above < 0) continue;
    const std::int32_t eof = Map.GetConIndex(side, above);
    if (!list.GetIsEmptyEOF(eof)) continue;
    std::int32_t lastOther = -1;
    for (std::size_t r = 0; r < Rows.size(); ++r) {
      // The line is taken out wherever it is now, and the last row with another line of the side
      // is noted in the same pass. After a realignment it may not be in Rows at all, and is then
      // simply added.
      if (Rows[r][side] == eof) Rows[r][side] = -1;
      else if (Rows[r][side] >= 0) lastOther = static_cast<std::int32_t>(r);
    }
    // Below the side's last other line its cells are free, so nothing is overwritten in the target
    // row.
    const auto target = static_cast<std::size_t>(lastOther + 1);
    if (target < Rows.size())
      Rows[target][side] = eof;
    else
      Rows.push_back(side == fsLeft ? TMapEditRow{eof, -1, -1} : side == fsRight ? TMapEditRow{-1, eof, -1}
                                                                              : TMapEditRow{-1, -1, eof});
  }
  // Taking out an empty last line can leave a row with no lines; such rows go once all sides have
  // been placed.
  std::erase_if(Rows, [](const TMapEditRow& Row) { return Row[0] < 0 && Row[1] < 0 && Row[2] < 0; });
}

// Realigns each side's lines First to Last (inclusive; Last below First for
// none) at once; with Window (FirstRow < LastRow) the realignment stops
// where it rejoins the map's rows, and LastRow becomes the row before.
void MapEditRealign(TTextMap& Map, const TFileInIntegerArray& First, const TFileInIntegerArray& Last,
                    std::int32_t FirstRow, std::int32_t& LastRow, TMapEditRows& Rows)
{
  TFileInIntegerArray start = First, stop = Last;
  for (TFileInSide side : MapEditSides(Map)) {
    // The empty end-of-file line is no line to align (the aligner's reads
    // stop before it); MapEditAlignEOF places it.
    if (stop[side] >= start[side] && Map.GetList(side)->GetIsEmptyEOF(stop[side])) --stop[side];
    if (stop[side] < start[side]) {
      // An empty range past the side's end (a stop of -1 means "to the end").
      start[side] = Map.GetList(side)->GetCount();
      stop[side] = start[side] - 1;
    }
  }
  TJobContext context(nullptr);
  TLineMapList result;
  if (Map.IsThreeWay()) {
    TTextMapRealign3Job& job = *context.MakeJob<TTextMapRealign3Job>(TJobOptions{joImmediateMode}, Map);
    job.Start = start;
    job.Stop = stop;
    job.FirstRow = FirstRow;
    job.LastRow = LastRow;
    job.Run();
    result = job.Result;
    LastRow = job.LastRow;
  } else {
    TTextMapRealign2Job& job = *context.MakeJob<TTextMapRealign2Job>(TJobOptions{joImmediateMode}, Map);
    job.Start = {start[fsLeft], start[fsRight]};
    job.Stop = {stop[fsLeft], stop[fsRight]};
    job.FirstRow = FirstRow;
    job.LastRow = LastRow;
    job.Run();
    result = job.Result;
    LastRow = job.LastRow;
  }
  context.Run();
  context.WaitFor();
  result.Restore(
      [&](TFileInSide Side, std::int32_t, std::int32_t Index, std::int32_t ConIndex) {
        // Index goes on from the size Rows had at the call. One row is added at a time, which
        // relies on the indices not jumping ahead by more than one.
        if (static_cast<std::size_t>(Index) >= Rows.size()) Rows.push_back({-1, -1, -1});
        Rows[static_cast<std::size_t>(Index)][Side] = ConIndex;
      },
      0, static_cast<std::int32_t>(Rows.size()), false);
}

// The alignment weight of a row: the largest of its lines' weights.
std::int32_t MapEditRowWeight(const TTextMap& Map, std::int32_t Row)
{
  std::int32_t weight = 0;
  for (TFileInSide side : MapEditSides(Map)) {
    const std::int32_t line = Map.GetConIndex(side, Row);
    if (line < 0) continue;
    const std::string text = Map.GetList(side)->GetItems(line)->Text;
    const TTextFormat* format = Map.Session().GetFormats(side);
    const std::int32_t w = text.empty() || !format ? 0 : format->Weights().WeightOf(text);
    weight = std::max(weight, DvWeightOf(text.empty(), Map.GetIsSig(side, Row), w));
  }
  return weight;
}

std::unique_ptr<TTextMapAlignItem> MapEditAlignItem(TTextMap& Map, std::int32_t Lo, std::int32_t End,
                                                    const TMapEditRows& Rows)
{
  // The old rows are read from the map as it is, so the item must be built before any row of the
  // stretch changes.
  TLineMapList oldRows, newRows;
  oldRows.Store([&Map](TFileInSide Side, std::int32_t, std::int32_t Index) { return Map.GetConIndex(Side, Index); }, 0,
                Lo, End);
  for (const TMapEditRow& row : Rows) newRows.Add(row);
  return std::make_unique<TTextMapAlignItem>(Map, Lo, std::move(oldRows), std::move(newRows));
}

}  // namespace

std::int32_t TextMapAlignWindowEnd(const TTextMap& Map, std::int32_t Row)
{
  // Ten rows, then on until a run of rows without an important difference
  // weighs more than 499: the run starts where the old alignment holds.
  const std::int32_t count = Map.Count();
  const std::vector<TFileInSide> sides = MapEditSides(Map);
  std::int32_t runStart = -1, sum = 0;
  // A run can begin at Row + 11 at the earliest. With Row = 20 and equal rows of weight 100 from
  // row 31 on, the sum reaches 500 at row 35 and the window ends at row 30.
  for (std::int32_t r = Row + 11; r < count; ++r) {
    bool breaks = false;
    for (TFileInSide side : sides) breaks = breaks || Map.GetMissing(side, r);
    breaks = breaks || Map.GetLeftToRightDiff(r) == diffSig;
    if (Map.IsThreeWay())
      breaks = breaks || Map.GetToCenterDiff(fsLeft, r) == diffSig || Map.GetToCenterDiff(fsRight, r) == diffSig;
    if (breaks) {
      // An important difference or a gap discards the weight gathered so far: it has to come from
      // one unbroken run.
      runStart = -1;
      sum = 0;
      continue;
    }
    if (runStart < 0) runStart = r;
    sum += MapEditRowWeight(Map, r);
    if (sum > 499) return runStart - 1;
  }
  return count - 1;
}

bool TTextMap::Isolate(TFileInSide Side, std::int32_t First, std::int32_t Last)
{
  // Only rows change: the sides' texts need not be editable.
  if (FSession.JobStatus() != jcsSuccess || !GetList(Side)) return false;
  Last = std::min(Last, Count() - 1);
  if (!CanIsolate(Side, First, Last)) return false;
  TMapEditRows rows;
  for (std::int32_t r = First; r <= Last; ++r)
    if (const std::int32_t line = GetConIndex(Side, r); line >= 0) {
      TMapEditRow row{-1, -1, -1};
      row[Side] = line;
      rows.push_back(row);
    }
  for (std::int32_t r = First; r <= Last; ++r) {
    TMapEditRow row{GetConIndex(fsLeft, r), GetConIndex(fsRight, r), GetConIndex(fsCenter, r)};
    row[Side] = -1;
    MapEditAddRow(rows, row);
  }
  std::int32_t end = Last;
  MapEditAlignEOF(*this, rows, First, end);
  return AlignAdd(MapEditAlignItem(*this, First, end, rows));
}

bool TTextMap::CanAlign(TFileInIntegerArray& Starts, TFileInIntegerArray& Stops) const
{
  const std::vector<TFileInSide> sides = MapEditSides(*this);
  const std::int32_t count = Count();
  std::array<bool, 3> insertion{};
  for (TFileInSide side : sides) {
    std::int32_t& start = Starts[side];
    std::int32_t& stop = Stops[side];
    // The map must have at least one row, or the bounds would cross; AlignCreate checks this
    // before it calls. Starts and Stops are narrowed in place for the caller.
    start = std::clamp(start, 0, count - 1);
    stop = std::clamp(stop, start, count - 1);
    const std::int32_t first = start;
    while (start <= stop && GetMissing(side, start)) ++start;
    if (start <= stop) {
      while (GetMissing(side, stop)) --stop;
      continue;
    }
    // No line in the range: an insertion point after the side's last line
    // above it, over the missing rows that follow.
    insertion[side] = true;
    std::int32_t above = first - 1;
    while (above >= 0 && GetMissing(side, above)) --above;
    // With left lines in rows 2 and 8 only and a range of 5 to 6, the insertion point covers all
    // the gaps between them, rows 3 to 7.
    start = above + 1;
    stop = start;
    while (stop + 1 < count && GetMissing(side, stop + 1)) ++stop;
  }
  // Insertion points are drawn down towards the other sides' starts, but no further than their
  // last gap. If the right side starts with a line in row 5, a left insertion point of 3 to 7
  // becomes 5 to 7.
  std::int32_t a = count;
  for (TFileInSide side : sides) a = std::min(a, insertion[side] ? Stops[side] : Starts[side]);
  for (TFileInSide side : sides)
    if (insertion[side]) {
      Starts[side] = std::max(Starts[side], a);
      Stops[side] = std::max(Stops[side], a);
    }
  // If each side is down to one row and it is the same one, the lines are already aligned.
  for (TFileInSide side : sides)
    if (Stops[side] > Starts[side] || Starts[side] != Starts[sides.front()]) return true;
  return false;
}

std::unique_ptr<TTextMapAlignItem> TTextMap::AlignCreate(TJob*, TFileInIntegerArray& Starts,
                                                         TFileInIntegerArray& Stops)
{
  if (Count() == 0 || !CanAlign(Starts, Stops)) return nullptr;
  const std::vector<TFileInSide> sides = MapEditSides(*this);
  std::int32_t lo = Count(), hi = 0, minStop = Count(), maxStop = 0;
  bool several = false;
  for (TFileInSide side : sides) {
    lo = std::min(lo, Starts[side]);
    hi = std::max(hi, Starts[side]);
    minStop = std::min(minStop, Stops[side]);
    maxStop = std::max(maxStop, Stops[side]);
    several = several || Stops[side] > Starts[side];
  }
  // Rows above the highest start, without each side's lines from its start on.
  TMapEditRows rows;
  // With left starting in row 4 and right in row 7, rows 4 to 6 keep only the right lines. The
  // left line of row 4 moves down to meet the right line of row 7.
  for (std::int32_t r = lo; r < hi; ++r) {
    TMapEditRow row{-1, -1, -1};
    for (TFileInSide side : sides)
      if (r < Starts[side]) row[side] = GetConIndex(side, r);
    MapEditAddRow(rows, row);
  }
  // A side's aligned line: its line at the start row, else the one above.
  auto lineAbove = [this](TFileInSide Side, std::int32_t Row) {
    const std::int32_t r = MapEditRowAbove(*this, Side, Row + 1);
    return r >= 0 ? GetConIndex(Side, r) : -1;
  };
  std::int32_t end = 0;
  if (several) {
    TFileInIntegerArray first{0, 0, 0}, last{-1, -1, -1};
    for (TFileInSide side : sides) {
      const bool present = !GetMissing(side, Starts[side]);
      // A side without a line at its start gets an empty range, from the next line to the one
      // before it, which MapEditRealign takes as nothing to align.
      first[side] = present ? GetConIndex(side, Starts[side]) : lineAbove(side, Starts[side]) + 1;
      last[side] = present ? lineAbove(side, Stops[side]) : first[side] - 1;
    }
    // A LastRow of -1 means no window: the chosen lines are realigned in full.
    std::int32_t none = -1;
    MapEditRealign(*this, first, last, -1, none, rows);
    // Sides that stop earlier have lines below their stop that were not realigned; they are added
    // after the result, so no line of the stretch is lost.
    for (std::int32_t r = minStop + 1; r <= maxStop; ++r) {
      TMapEditRow row{-1, -1, -1};
      for (TFileInSide side : sides)
        if (Stops[side] < r) row[side] = GetConIndex(side, r);
      MapEditAddRow(rows, row);
    }
    end = maxStop;
  } else {
    TMapEditRow aligned{-1, -1, -1};
    for (TFileInSide side : sides)
      if (!GetMissing(side, Starts[side])) aligned[side] = GetConIndex(side, Starts[side]);
    MapEditAddRow(rows, aligned);
    end = TextMapAlignWindowEnd(*this, hi);
    TFileInIntegerArray first{0, 0, 0}, last{-1, -1, -1};
    for (TFileInSide side : sides) {
      first[side] = lineAbove(side, Starts[side]) + 1;
      // If a side has no line between its start and the end of the window, its range is made
      // empty, not reversed.
      last[side] = std::max(lineAbove(side, end), first[side] - 1);
    }
    bool any = false;
    for (TFileInSide side : sides) any = any || last[side] >= first[side];
    if (any) {
      // Lines between a side's start and the aligned row are realigned too,
      // however short the window.
      const bool window = end > hi + 1;
      std::int32_t windowEnd = window ? end : -1;
      MapEditRealign(*this, first, last, window ? hi + 1 : -1, windowEnd, rows);
      // The realignment may rejoin the old rows early, and the item then replaces only the rows up
      // to there. The end never falls above hi, whose row is always rebuilt.
      if (window) end = std::max(windowEnd, hi);
    }
  }
  MapEditAlignEOF(*this, rows, lo, end);
  return MapEditAlignItem(*this, lo, end, rows);
}

bool TTextMap::AlignAdd(std::unique_ptr<TTextMapAlignItem> Item)
{
  // AlignCreate returns null when there is nothing to align, so its result can be passed on
  // unchecked.
  if (!Item || FSession.JobStatus() != jcsSuccess) return false;
  TTextMapEditGroup group(FSession.EditStack());
  // Row and counts are read now because the item is given away to the stack on the next line.
  const std::int32_t row = Item->Row(), oldCount = Item->OldRows().Count(), newCount = Item->NewRows().Count();
  FSession.EditStack().Add(std::move(Item), true);
  // The merge output rebuilds its rows of the stretch.
  if (auto* output = dynamic_cast<TTextOutput*>(FSession.GetOutput()); output && output->GetCount() > 0)
    output->Align(row, oldCount, newCount);
  // The new rows may have moved the last line of a side, so the end-of-file rows are adjusted
  // within the same group.
  MoveEOFs();
  return true;
}
