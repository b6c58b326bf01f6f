/*
 * Turns a line-based content into table sheets, each a list of lines whose cell boundaries are
 * kept per line in one compact block. Loading goes in two steps under the content's needs: need 2
 * either extracts sheets from a converted source or decides the cell format and lets the line
 * loader read the text, and need 3 then splits the first rows and settles region and column names.
 * Later rows are split when their values are first asked for, and value kinds are detected and
 * stored later still. Edits don't touch these blocks: they parse the line's text anew, change its
 * cells and express the result as line edits. The parser, the region and the sheet lists are
 * shared state, replaced under the session's lock.
 */
#include "TableContent.h"

#include "DvJobs.h"
#include "DvLog.h"
#include "TableDetect.h"
#include "VtException.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

inline constexpr TVtResourceString STableNoTable{"tablecontent.snotable", "%s holds no table"};

// ---------------------------------------------------------------------------
// Cell blocks: a header, one slot per cell, then the slots' value bytes.

namespace {

// Offsets and lengths are in bytes, and Start and Len point into the line's own text, so a slot
// means something only together with the text it was made from.
struct TTableCellSlot {
  std::uint32_t Start = 0;    // of the raw text in the line's text
  std::uint32_t Len = 0;
  std::uint32_t DataOff = 0;  // in the value bytes
  std::uint8_t DataLen = 0;
  TTableValKind Kind = valDetect;
  bool Plain = false;  // the value is the raw text itself
  std::uint8_t Pad = 0;
};
static_assert(sizeof(TTableCellSlot) == 16);

}  // namespace

// One allocation holds it all: with 3 cells the slots start at byte 8 and the value bytes at 8 + 3
// * 16 = 56. Both accessors reckon from the object's own address, so a block must not be copied or
// moved by value.
struct TTableCellBlock {
  std::int32_t Count = 0;
  std::uint32_t DataSize = 0;

  TTableCellSlot* Slots() { return reinterpret_cast<TTableCellSlot*>(this + 1); }
  // Depends on Count, which has to be set before the value bytes are addressed.
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(Slots() + Count); }
};
static_assert(sizeof(TTableCellBlock) == 8);

// The block comes from malloc in TableNewBlock, so it goes back through free. Header and slots
// hold plain numbers only and need no destructor.
void TTableCellBlockFree::operator()(TTableCellBlock* Block) const noexcept { std::free(Block); }

namespace {

using TTableCellBlockPtr = std::unique_ptr<TTableCellBlock, TTableCellBlockFree>;

// Slots' DataOff and DataLen must already refer to positions in Data. Throws std::bad_alloc when
// there is no memory; the pointer returned owns the block.
TTableCellBlockPtr TableNewBlock(const std::vector<TTableCellSlot>& Slots, const std::string& Data)
{
  const std::size_t size = sizeof(TTableCellBlock) + Slots.size() * sizeof(TTableCellSlot) + Data.size();
  void* area = std::malloc(size);
  if (!area) throw std::bad_alloc();
  auto* block = new (area) TTableCellBlock;
  block->Count = static_cast<std::int32_t>(Slots.size());
  block->DataSize = static_cast<std::uint32_t>(Data.size());
  std::uninitialized_copy(Slots.begin(), Slots.end(), block->Slots());
  if (!Data.empty()) std::memcpy(block->Data(), Data.data(), Data.size());
  return TTableCellBlockPtr(block);
}

// A value's bytes as a cell keeps them: numbers by their sign and fraction
// byte, their digit count and their used digit bytes only (the currency
// symbol after them); other kinds as they are.
std::string TableCompactData(const TTableVal& Val)
{
  std::string out(Val.Data.begin(), Val.Data.end());
  if ((Val.Kind != valNum && Val.Kind != valCurrency) || Val.Data.size() < sizeof(TVtBcd)) return out;
  TVtBcd bcd;
  std::memcpy(&bcd, Val.Data.data(), sizeof(TVtBcd));
  // Two digits share a byte and an odd count rounds up: 5 digits take 3 bytes, so such a number is
  // stored in 2 + 3 = 5 bytes. The count is capped so that no more than the digit array is read.
  const std::size_t digits = (std::min<std::size_t>(bcd.DigitCount, TVtBcd::MaxDigits) + 1) / 2;
  std::string compact;
  compact += static_cast<char>(bcd.Flags);
  compact += static_cast<char>(bcd.DigitCount);
  compact.append(reinterpret_cast<const char*>(bcd.Digits), digits);
  compact.append(out, sizeof(TVtBcd), std::string::npos);
  return compact;
}

// The reverse of TableCompactData: the number is rebuilt at its full size and whatever follows the
// digits, the currency symbol, is put after it. Digits are bounded by the bytes really present as
// well as by the count.
TVtBytes TableExpandData(TTableValKind Kind, const std::uint8_t* Data, std::size_t Len)
{
  if ((Kind != valNum && Kind != valCurrency) || Len < 2) return TVtBytes(Data, Data + Len);
  TVtBcd bcd;
  bcd.Flags = Data[0];
  bcd.DigitCount = Data[1];
  const std::size_t digits = std::min<std::size_t>((std::min<std::size_t>(bcd.DigitCount, TVtBcd::MaxDigits) + 1) / 2, Len - 2);
  std::memcpy(bcd.Digits, Data + 2, digits);
  TVtBytes result(sizeof(TVtBcd));
  std::memcpy(result.data(), &bcd, sizeof(TVtBcd));
  result.insert(result.end(), Data + 2 + digits, Data + Len);
  return result;
}

// Calls Each(Start, Raw, Value, Delim) for every cell of Text: the raw
// text's offset, the raw text, the value and the delimiters after it. A text
// ending in a delimiter has one more, empty cell.
template <typename F>
void TableSplitCells(const TVtCellParser& Parser, std::string_view Text, const F& Each)
{
  // With ';' as delimiter, "a;b;" gives a at 0, b at 2 and, as the last span took a delimiter, an
  // empty cell at 4. An empty text gives no cell at all. The string views handed to Each are valid
  // only during the call, because the value's buffer is used again for the next cell.
  std::string_view rest = Text;
  std::size_t pos = 0;
  bool delimited = false;
  std::string cell;
  for (int col = 0; !rest.empty(); ++col) {
    TVtCellParser::TSpan span = Parser.CellSpan(rest, col, &cell);
    if (span.End == 0) {
      // Nothing taken: the rest is one cell (never loops).
      cell.assign(rest);
      span = {rest.size(), rest.size()};
    }
    Each(pos, rest.substr(0, span.CellEnd), std::string_view(cell), rest.substr(span.CellEnd, span.End - span.CellEnd));
    pos += span.End;
    rest.remove_prefix(span.End);
    delimited = span.End > span.CellEnd;
  }
  if (delimited) Each(pos, std::string_view(), std::string_view(), std::string_view());
}

// The code point at Pos of S (VtUtf8Bad for a byte that starts none) and its
// length in bytes.
char32_t TableCharAt(std::string_view S, std::size_t Pos, std::size_t& Len)
{
  const char* p = S.data() + Pos;
  const char32_t c = VtUtf8Next(p, S.data() + S.size());
  Len = static_cast<std::size_t>(p - (S.data() + Pos));
  return c;
}

// The first delimiter of a format as text; empty for none.
std::string TableFirstDelimiter(const TVtCellFmt& Fmt)
{
  return Fmt.Delimiters.Count() > 0 ? VtUtf8Of(Fmt.Delimiters.First()) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableConLineList

TTableConLineList::TTableConLineList(TLineContent& AContent) : TLineConLineList(AContent)
{
  SetDataType<TTableLineData>();
}

// The cast holds because the constructor takes any line content but these lists are only made for
// a table content here: as its base list, or by ExtractSheets.
TTableContent& TTableConLineList::GetCon() const { return static_cast<TTableContent&>(Content()); }

void TTableConLineList::DataDestroy(void* Data)
{
  auto* data = static_cast<TTableLineData*>(Data);
  data->Diffs.reset();
  data->Cells.reset();
}

// Answers nullptr for a negative row or one that doesn't exist; callers rely on that instead of
// checking the row themselves.
TTableLineData* TTableConLineList::LineData(std::int32_t Row)
{
  if (Row < 0 || !Exists(Row)) return nullptr;
  return &DataAs<TTableLineData>(GetItems(Row));
}

// Does nothing for a row already split, so it can be called before each access. Only boundaries
// are recorded; finding the kinds of the values is left to DetectCellVals.
void TTableConLineList::Cellize(std::int32_t Row)
{
  TTableLineData* data = LineData(Row);
  if (!data || data->Cells) return;
  const std::string& text = GetItems(Row)->Text;
  std::vector<TTableCellSlot> slots;
  TableSplitCells(GetCon().Parser(), text,
                  [&](std::size_t Start, std::string_view Raw, std::string_view Value, std::string_view) {
                    TTableCellSlot slot;
                    slot.Start = static_cast<std::uint32_t>(Start);
                    slot.Len = static_cast<std::uint32_t>(Raw.size());
                    // An empty cell is text from the start, so DetectCellVals has no work for it.
                    slot.Kind = Value.empty() ? valStr : valDetect;
                    // A plain cell is later copied straight from the line; any other, such as a
                    // quoted one, has to go through the parser again in CellValue.
                    slot.Plain = Value == Raw;
                    slots.push_back(slot);
                  });
  data->Cells = TableNewBlock(slots, {});
  // Only grows here, so it is the widest row split so far, not the widest of the sheet.
  // NeedsChanged sets it back to 0.
  ColCount = std::max(ColCount, static_cast<std::int32_t>(slots.size()));
}

// Parses one cell's raw text again to get its value. The column is passed along because the parser
// is given it when the whole line is split too.
std::string TTableConLineList::CellValue(std::string_view Raw, std::int32_t Col) const
{
  std::string cell;
  if (!Raw.empty()) GetCon().Parser().CellSpan(Raw, Col, &cell);
  return cell;
}

TTableValDynArray TTableConLineList::GetCellVals(std::int32_t Row)
{
  TTableValDynArray vals;
  GetCellVals(Row, vals);
  return vals;
}

// Fills the caller's array, whose strings can be used again from row to row; a row that doesn't
// exist leaves it empty. Kinds are given as stored, so cells not yet detected come back as
// valDetect.
void TTableConLineList::GetCellVals(std::int32_t Row, TTableValDynArray& Vals)
{
  Cellize(Row);
  TTableLineData* data = LineData(Row);
  if (!data || !data->Cells) {
    Vals.clear();
    return;
  }
  const std::string& text = GetItems(Row)->Text;
  TTableCellBlock& block = *data->Cells;
  Vals.resize(static_cast<std::size_t>(block.Count));
  for (std::int32_t i = 0; i < block.Count; ++i) {
    const TTableCellSlot& slot = block.Slots()[i];
    TTableVal& val = Vals[static_cast<std::size_t>(i)];
    const std::string_view raw = std::string_view(text).substr(slot.Start, slot.Len);
    if (slot.Plain) val.Str.assign(raw);
    else val.Str = CellValue(raw, i);
    val.Kind = slot.Kind;
    // Val may still hold the bytes of an earlier row, so a cell without stored bytes has to clear
    // them.
    if (slot.DataLen > 0) val.Data = TableExpandData(slot.Kind, block.Data() + slot.DataOff, slot.DataLen);
    else val.Data.clear();
  }
}

// Like GetCellVals, but with the kinds settled. What is found is written back to the line, so a
// later call finds nothing left to detect and returns at once. The result depends on the region in
// force at the time, which is why stored cells have to go when the region is decided anew.
TTableValDynArray TTableConLineList::DetectCellVals(std::int32_t Row)
{
  TTableValDynArray vals = GetCellVals(Row);
  TTableLineData* data = LineData(Row);
  if (!data || !data->Cells) return vals;
  TTableCellBlock& block = *data->Cells;
  bool changed = false;
  for (TTableVal& val : vals)
    if (val.Kind == valDetect) {
      val.Detect(GetCon().Rgn());
      changed = true;
    }
  if (!changed) return vals;
  // The slots are copied out first, since the new value bytes need a block of another size and
  // storing it frees the old one. After that the reference to the old block must not be used.
  std::vector<TTableCellSlot> slots(block.Slots(), block.Slots() + block.Count);
  std::string bytes;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::string compact = TableCompactData(vals[i]);
    slots[i].Kind = vals[i].Kind;
    slots[i].DataOff = static_cast<std::uint32_t>(bytes.size());
    slots[i].DataLen = static_cast<std::uint8_t>(std::min<std::size_t>(compact.size(), 255));
    bytes.append(compact, 0, slots[i].DataLen);
  }
  data->Cells = TableNewBlock(slots, bytes);
  return vals;
}

// The values of row 0, whether or not HasColNames is set. The list is filled up with empty names
// to ColCount, so a short first row still yields an entry for each known column.
std::vector<std::string> TTableConLineList::GetColNames()
{
  std::vector<std::string> names;
  for (TTableVal& val : GetCellVals(0)) names.push_back(std::move(val.Str));
  if (names.size() < static_cast<std::size_t>(ColCount)) names.resize(static_cast<std::size_t>(ColCount));
  return names;
}

TFileDiffDynArray TTableConLineList::GetDiffs(std::int32_t Row)
{
  TTableLineData* data = LineData(Row);
  return data && data->Diffs ? *data->Diffs : TFileDiffDynArray();
}

// Takes the place of the marks the row had; a row that doesn't exist is passed over silently.
void TTableConLineList::SetDiffs(std::int32_t Row, TFileDiffDynArray Marks)
{
  if (TTableLineData* data = LineData(Row)) data->Diffs = std::make_unique<TFileDiffDynArray>(std::move(Marks));
}

void TTableConLineList::ClearDiffs(std::int32_t Row)
{
  if (TTableLineData* data = LineData(Row); data && data->Diffs) data->Diffs.reset();
}

// Each delimiter is moved to the cell after it: "a;b" gives a with nothing before it and b with
// ";" before it. Joining TextBefore and Raw of the cells therefore gives back the exact line,
// which the edits below build on.
TVtCellExDynArray TTableConLineList::GetCells(std::int32_t Row)
{
  TVtCellExDynArray cells;
  if (Row < 0 || !Exists(Row)) return cells;
  std::string before;
  TableSplitCells(GetCon().Parser(), GetItems(Row)->Text,
                  [&](std::size_t, std::string_view Raw, std::string_view Value, std::string_view Delim) {
                    cells.push_back({std::exchange(before, std::string(Delim)), std::string(Raw), std::string(Value)});
                  });
  return cells;
}

// Appends empty cells until Col exists: with 2 cells and Col 4 three are added. The first cell of
// a line gets no delimiter before it, so an empty line doesn't gain a column too many.
void TTableConLineList::CellsFixUp(TVtCellExDynArray& Cells, std::int32_t Col) const
{
  const std::string delimiter = TableFirstDelimiter(GetCon().GetFmt());
  while (static_cast<std::int32_t>(Cells.size()) <= Col)
    Cells.push_back({Cells.empty() ? std::string() : delimiter, {}, {}});
}

namespace {

// The items that replace the text of line Row by Text.
void TableReplaceRow(TVtLineList& List, TVtEditList& Edits, std::int32_t Row, const std::string& Text)
{
  // Equal texts add no item, so rows an edit leaves as they are don't show up in the list.
  // Positions count bytes from 1 with the end included, and the line ending is left out of both
  // items.
  const std::string& old = List.GetItems(Row)->Text;
  if (old == Text) return;
  if (!old.empty())
    Edits.Add(List.DeleteCreate({{Row, 1}, {Row, static_cast<std::int32_t>(old.size())}}), true);
  if (!Text.empty()) Edits.Add(List.InsertCreate({Row, 1}, {TVtLine{Text, leNone}}), true);
}

std::string TableJoinCells(const TVtCellExDynArray& Cells)
{
  std::string text;
  for (const TVtCellEx& cell : Cells) text += cell.TextBefore + cell.Raw;
  return text;
}

// The UTF-8 text of the code points First to First + Count of S (as far as
// S reaches).
std::string TableCodePoints(std::string_view S, std::int64_t First, std::int64_t Count)
{
  // Steps by whole code points, so a character of several bytes is not cut. A First past the end
  // gives an empty text.
  std::size_t pos = 0, len;
  for (std::int64_t i = 0; i < First && pos < S.size(); ++i, pos += len) TableCharAt(S, pos, len);
  std::size_t end = pos;
  for (std::int64_t i = 0; i < Count && end < S.size(); ++i, end += len) TableCharAt(S, end, len);
  return std::string(S.substr(pos, end - pos));
}

std::int64_t TableCodePointCount(std::string_view S)
{
  std::int64_t n = 0;
  std::size_t len;
  for (std::size_t pos = 0; pos < S.size(); ++n, pos += len) TableCharAt(S, pos, len);
  return n;
}

}  // namespace

// Runs Build on an emptied list. If it throws midway, for instance at a later row of a column
// edit, the items already added are undone before the exception goes on.
template <typename F>
void TTableConLineList::CreateList(TVtEditList& List, const F& Build)
{
  List.Clear();
  try {
    Build();
  } catch (...) {
    List.UndoClear();
    throw;
  }
}

void TTableConLineList::ModifyAdd(TVtEditList& List, std::int32_t Row, const TVtCellExDynArray& Cells)
{
  TableReplaceRow(*this, List, Row, TableJoinCells(Cells));
}

// Lost tells the caller that the cell can't hold Text as given. With fixed widths the characters
// of the column are overwritten in place; otherwise the line is split, the one cell replaced and
// the line joined again. An unchanged cell leaves the list empty.
void TTableConLineList::ModifyCellCreateList(TVtEditList& List, std::int32_t Row, std::int32_t Col,
                                             const std::string& Text, bool& Lost)
{
  Lost = false;
  CreateList(List, [&] {
    if (EditFault) EditFault(Row);
    const TVtCellParser& parser = GetCon().Parser();
    const TVtCellFmt& fmt = parser.Fmt;
    if (!fmt.Widths.empty()) {
      // Fixed widths: the column's characters replaced, right-aligned.
      if (Col < 0 || Col >= static_cast<std::int32_t>(fmt.Widths.size())) {
        Lost = true;
        return;
      }
      std::int64_t start = 0;
      // Negative widths count as 0, as in CharPerLine. With widths 4 and 6, column 1 starts at 4.
      for (std::int32_t c = 0; c < Col; ++c) start += std::max(fmt.Widths[static_cast<std::size_t>(c)], 0);
      const std::int64_t width = std::max(fmt.Widths[static_cast<std::size_t>(Col)], 0);
      if (start + width > GetCon().CharPerLine()) {
        Lost = true;
        return;
      }
      std::string value;
      for (char c : Text)
        if (c == '\r' || c == '\n') Lost = true;
        else value += c;
      // Cutting has to come before the padding below, which takes the width less the value's
      // length as an unsigned count. Lengths are in code points, not bytes.
      if (TableCodePointCount(value) > width) {
        value = TableCodePoints(value, 0, width);
        Lost = true;
      }
      value.insert(0, static_cast<std::size_t>(width - TableCodePointCount(value)), ' ');
      const std::string& old = GetItems(Row)->Text;
      const std::int64_t oldLen = TableCodePointCount(old);
      std::string text = TableCodePoints(old, 0, start);
      // A line ending before the column is filled up with spaces. With widths 4 and 6, writing 42
      // to column 1 of "ab" adds 2 spaces, then the value padded to 6, giving 10 characters.
      if (oldLen < start) text.append(static_cast<std::size_t>(start - oldLen), ' ');
      text += value;
      if (oldLen > start + width) text += TableCodePoints(old, start + width, oldLen - start - width);
      TableReplaceRow(*this, List, Row, text);
      return;
    }
    TVtCellExDynArray cells = GetCells(Row);
    CellsFixUp(cells, Col);
    TVtCellEx& cell = cells[static_cast<std::size_t>(Col)];
    if (cell.Value == Text) return;
    std::string raw;
    if (fmt.Quote != 0) {
      raw = parser.RawOf(Text);
      // A qualifier inside the text is quoted as well, as other readers of
      // delimited files expect (the parser alone would read it back either way).
      const std::string quote = VtUtf8Of(fmt.Quote);
      // RawOf returning the text unchanged means it saw no need to quote; a text such as a"b is
      // then written as "a""b".
      if (raw == Text && Text.find(quote) != std::string::npos)
        raw = quote + VtStringReplace(Text, quote, quote + quote, {rfReplaceAll}) + quote;
    } else {
      // Nothing can quote: what would split or trim the cell goes.
      std::size_t len;
      bool trimmed = !Text.empty() && (parser.DlmTrim(static_cast<unsigned char>(Text.front())) ||
                                       parser.DlmTrim(static_cast<unsigned char>(Text.back())));
      for (std::size_t pos = 0; pos < Text.size(); pos += len) {
        const char32_t c = TableCharAt(Text, pos, len);
        // The range check must come before the cast: delimiters are 16-bit, and U+1003B cut to 16
        // bits would be taken for a semicolon.
        if (c == U'\r' || c == U'\n' || (c <= 0xFFFF && fmt.Delimiters.Contains(static_cast<char16_t>(c)))) {
          Lost = true;
          continue;
        }
        raw.append(Text, pos, len);
      }
      if (trimmed) Lost = true;
    }
    // The new raw text can equal the old one although the values differ, for instance after
    // characters were dropped. No edit is made then, but Lost keeps what was found.
    if (raw == cell.Raw) return;
    // The raw text is what counts for the edit, as TableJoinCells doesn't read Value.
    cell.Raw = raw;
    cell.Value = Text;
    ModifyAdd(List, Row, cells);
  });
}

void TTableConLineList::InsertColCreateList(TVtEditList& List, std::int32_t Col)
{
  CreateList(List, [&] {
    const std::string delimiter = TableFirstDelimiter(GetCon().GetFmt());
    for (std::int32_t row = 0; Exists(row) && !GetIsEmptyEOF(row); ++row) {
      if (EditFault) EditFault(row);
      TVtCellExDynArray cells = GetCells(row);
      // In "a;b" a new column 1 gives "a;;b". Column 0 works too: the new cell brings a delimiter
      // and the old first cell has none before it, so the line becomes ";a;b". Rows too short for
      // Col are filled up to it instead.
      if (static_cast<std::int32_t>(cells.size()) > Col) cells.insert(cells.begin() + Col, TVtCellEx{delimiter, {}, {}});
      else CellsFixUp(cells, Col);
      ModifyAdd(List, row, cells);
    }
  });
}

// Rows without the column stay as they are. The loop ends at the empty line after the last line
// ending, which is no row.
void TTableConLineList::DeleteColCreateList(TVtEditList& List, std::int32_t Col)
{
  CreateList(List, [&] {
    for (std::int32_t row = 0; Exists(row) && !GetIsEmptyEOF(row); ++row) {
      if (EditFault) EditFault(row);
      TVtCellExDynArray cells = GetCells(row);
      if (Col < 0 || static_cast<std::int32_t>(cells.size()) <= Col) continue;
      cells.erase(cells.begin() + Col);
      // The second cell becomes the first and must lose its delimiter, or "a;b" would turn into
      // ";b" and keep an empty column.
      if (Col == 0 && !cells.empty()) cells.front().TextBefore.clear();
      ModifyAdd(List, row, cells);
    }
  });
}

// The new row is blank but has the sheet's shape: spaces over the full width, or ColCount - 1
// delimiters, so 3 columns give two of them.
TVtEditItemPtr TTableConLineList::InsertItemCreate(std::int32_t Row)
{
  const TTableContent& con = GetCon();
  const bool fixed = !con.GetFmt().Widths.empty();
  std::string text;
  if (fixed) text.assign(static_cast<std::size_t>(con.CharPerLine()), ' ');
  else
    for (std::int32_t i = 1; i < ColCount; ++i) text += TableFirstDelimiter(con.GetFmt());
  const TVtLineEnding ending = fixed && !GetValidEndingFound() ? leFake : GetEndingDefault();
  const std::int32_t count = GetCount();
  // The empty line after the last line ending is no row, so appending means inserting before it.
  // Row is pulled back to that line and the branch below is not taken.
  if (Row >= count - 1 && count > 0 && GetIsEmptyEOF(count - 1)) Row = std::min(Row, count - 1);
  if (Row >= count && count > 0) {
    // Appending after a last line without ending: that line gets one first.
    const std::int32_t last = count - 1;
    const auto end = static_cast<std::int32_t>(GetItems(last)->Text.size()) + 1;
    // The first piece ends the old last line, the second is the new row, and the third is the
    // empty remainder after its ending.
    return InsertCreate({last, end}, {TVtLine{{}, ending}, TVtLine{text, ending}, TVtLine{}});
  }
  return InsertCreate({std::max(Row, 0), 1}, {TVtLine{text, ending}, TVtLine{}});
}

// Throws for a row that doesn't exist and for the empty line at the end. A nullptr result means
// that there is nothing to delete.
TVtEditItemPtr TTableConLineList::DeleteItemCreate(std::int32_t Row)
{
  const TVtLine* line = GetItems(Row);
  if (line == &NilLine || GetIsEmptyEOF(Row)) throw EArgumentException("No such row (" + std::to_string(Row) + ")");
  // Reaching to position 0 of the next line takes the ending along, so the row itself goes.
  // Without a next line only the text can be removed.
  if (line->Ending != leNone && Exists(Row + 1)) return DeleteCreate({{Row, 1}, {Row + 1, 0}});
  if (line->Text.empty()) return nullptr;
  return DeleteCreate({{Row, 1}, {Row, static_cast<std::int32_t>(line->Text.size())}});
}

// ---------------------------------------------------------------------------
// TTableContent

TTableContent::TTableContent(TFileSession& ASession)
    : TLineContent(ASession, LineConLineListClass<TTableConLineList>())
{
  InitNeeds();
  // The first sheet is the list the base class owns; further ones belong to FOwnLists and are only
  // pointed to from FLists. Wherever sheets are dropped, FLists is cut to 1 before FOwnLists is
  // cleared, so it holds no pointer to a destroyed list.
  FLists.push_back(&static_cast<TTableConLineList&>(List()));
  FLists.front()->SheetName = "1";
}

TTableContent::~TTableContent()
{
  std::scoped_lock lock(Session().LockObject());
  FLists.resize(1);
  FOwnLists.clear();
}

// Gives nullptr when there is no format or it isn't a table format; callers have to allow for
// both.
TTableFormat* TTableContent::GetFormat() const { return dynamic_cast<TTableFormat*>(Format()); }

bool TTableContent::HasSheets() const
{
  const TTableFormat* format = GetFormat();
  if (!format || !Converted()) return false;
  const TTableConvertKind kind = format->GetConvertKind();
  return kind == TTableConvertKind::convertHTMLTable || kind == TTableConvertKind::convertMSExcel;
}

bool TTableContent::GetCodePageNoEdit() const { return TLineContent::GetCodePageNoEdit() || HasSheets(); }

// The length of a full line: the sum of the fixed widths, or the limit for delimited text. It is
// summed in 64 bits and kept between 1 and the largest 32-bit number.
std::int32_t TTableContent::CharPerLine() const
{
  const TVtIntegerDynArray& widths = FParser.Fmt.Widths;
  if (widths.empty()) return DelimitedLineLimit;
  std::int64_t sum = 0;
  for (std::int32_t width : widths) sum += std::max(width, 0);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 1, std::numeric_limits<std::int32_t>::max()));
}

// Besides the base class's reasons, saving asks for confirmation when both formats are table
// formats and differ in cell format or in their handling of the first line.
bool TTableContent::ConfirmSave(const TFileFormat& Format) const
{
  if (TLineContent::ConfirmSave(Format)) return true;
  const auto* given = dynamic_cast<const TTableFormat*>(&Format);
  const TTableFormat* own = GetFormat();
  return given && own && (!(given->Fmt() == own->Fmt()) || given->FirstKind() != own->FirstKind());
}

// Tells whether a line break belongs to a quoted cell, so that the row goes on in the next line:
// after 1;"two the quote is still open. Ignored is left as it came in wherever the function
// returns early.
void TTableContent::ParserEndingIgnored(const TVtLine& Line, bool& Ignored)
{
  if (!FParser.Fmt.Widths.empty()) return;
  if (Line.Ending == leFake) throw EVtException(VtLoadResString(STableQualifierError));
  if (Line.Text.empty() || FParser.Fmt.Quote == 0) return;
  const char16_t quote = FParser.Fmt.Quote;
  // A plain search first spares lines without a qualifier the parse in EndsInQuote. A qualifier
  // below 0x80 is a single byte in UTF-8; others are looked for as their encoded bytes.
  const bool found = quote < 0x80 ? Line.Text.find(static_cast<char>(quote)) != std::string::npos
                                  : Line.Text.find(VtUtf8Of(quote)) != std::string::npos;
  if (!found) return;
  Ignored = FParser.EndsInQuote(Line.Text);
}

void TTableContent::Announce(std::int32_t Index, const std::function<void()>& Change)
{
  // The index passed in is the left side's; the right side's property is the one after it.
  const std::int32_t index = Index + GetSide();
  Session().PropChanging(index, true);
  Change();
  Session().PropChanging(index, false);
}

void TTableContent::SetFirstKindAlt(std::int32_t Sheet, TTableFirstKind Kind)
{
  if (GetFirstKindAlt(Sheet) == Kind) return;
  Announce(ipFirstKindAlt, [&] { FFirstKindAlt.Set(Sheet, Kind, firstDetect); });
}

void TTableContent::SetFirstKindAltList(const TVtSparseList<TTableFirstKind>& List)
{
  if (List == FFirstKindAlt) return;
  // The copy is made before the announcement, so what is stored doesn't depend on the caller's
  // list staying unchanged meanwhile.
  const TVtSparseList<TTableFirstKind> value = List;
  Announce(ipFirstKindAlt, [&] { FFirstKindAlt = value; });
}

void TTableContent::SetFmtAlt(TVtCellFmt Value)
{
  // Brought into its normal form before comparing, so a value that differs only in what FixUp
  // settles is not announced as a change.
  Value.FixUp();
  if (Value == FFmtAlt) return;
  Announce(ipFmtAlt, [&] { FFmtAlt = std::move(Value); });
}

void TTableContent::SetRgnAlt(TTableRgn Value)
{
  Value.Fixup();
  if (Value == FRgnAlt) return;
  Announce(ipRgnAlt, [&] { FRgnAlt = Value; });
}

void TTableContent::NeedsChanged()
{
  TLineContent::NeedsChanged();
  // FLists is still empty while the constructor runs InitNeeds, and the code below needs its first
  // entry.
  if (FLists.empty() || NeedCount() == 0) return;
  std::scoped_lock lock(Session().LockObject());
  // Loading again makes the extra sheets invalid; cellizing again only drops what was derived from
  // the lines, while the lines stay.
  if (GetNeeds(2)) {
    FLists.resize(1);
    FOwnLists.clear();
    FLists.front()->SheetName.clear();
  }
  if (GetNeeds(3))
    for (TTableConLineList* list : FLists) {
      list->ColCount = 0;
      list->ClearData();
    }
}

void TTableContent::ProcessNeedRun(TJob* Job, int Need)
{
  if (Need == 2) {
    // Extracted sheets already have their lines, so the line loader is passed over and only the
    // basic step of TFileContent runs.
    if (ExtractSheets(Job)) {
      TFileContent::ProcessNeedRun(Job, Need);
      return;
    }
    // Must come before the lines are read, because ParserEndingIgnored decides by the parser's
    // format which line breaks end a row.
    DecideFmt();
    TLineContent::ProcessNeedRun(Job, Need);
  } else if (Need == 3) {
    TFileContent::ProcessNeedRun(Job, Need);
    CellizeSheets();
  } else {
    TLineContent::ProcessNeedRun(Job, Need);
  }
}

// False means that the source isn't a spreadsheet or HTML table to convert, or that there is
// nothing to read, and the normal loading takes over. A conversion that fails or finds no table
// throws instead.
bool TTableContent::ExtractSheets(TJob* Job)
{
  const TTableFormat* format = GetFormat();
  if (!format) return false;
  const TTableConvertKind kind = format->GetConvertKind();
  if (kind != TTableConvertKind::convertHTMLTable && kind != TTableConvertKind::convertMSExcel) return false;
  TStream* source = Stream();
  if (!source && !GetClipStream()) return false;

  ParseReset();
  {
    std::scoped_lock lock(Session().LockObject());
    // The format in which the extracted rows are written below, set whatever format the user
    // chose.
    FParser.Fmt.Clear();
    FParser.Fmt.Delimiters = TVtCharSet(u'\t');
    FParser.Fmt.Quote = u'"';
  }
  if (source && Session().GenerateLevel() != genCompareInfo) {
    // The extraction reads the private copy; the file is let go.
    TStream& tmp = GetTmpStream();
    tmp.SetSize(0);
    source->SetPosition(0);
    VtStreamCopy(*source, tmp);
    // The file's stream is given up only after the copy is complete, and source must then point to
    // the copy.
    SetStreamNil();
    source = &tmp;
  } else if (!source) {
    source = &GetTmpStream();
  }

  const std::string fileName = Entry() ? Entry()->LogSpec() : Spec();
  TTableSheetDynArray sheets;
  std::string reason;
  try {
    source->SetPosition(0);
    if (kind == TTableConvertKind::convertHTMLTable) TableHTMLParse(*source, fileName, sheets);
    else TableMSExcelParse(*source, fileName, sheets);
  } catch (const std::exception& e) {
    if (VtIsBadException(e)) throw;
    // Sheets read before the failure are dropped, so a half-read file is reported as an error and
    // not shown as a shorter table.
    sheets.clear();
    reason = e.what();
  }
  source->SetPosition(0);
  if (sheets.empty()) {
    if (reason.empty()) reason = ::Format(VtLoadResString(STableNoTable), {fileName});
    if (Job && Job->Context())
      Job->Context()->Log(::Format(VtLoadResString(STableConversionLog),
                                   {std::string(FileSideSpecNames[GetSide()]), fileName, reason}),
                          lmtWarning);
    throw EVtException(VtLoadResString(SFileConversionError) + ": " + reason);
  }

  // Parsing was done into a local array without the lock; it is taken only now, to put the
  // finished sheets in place.
  std::scoped_lock lock(Session().LockObject());
  FLists.resize(1);
  FOwnLists.clear();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    TTableConLineList* list = FLists.front();
    if (i > 0) {
      FOwnLists.push_back(std::make_unique<TTableConLineList>(*this));
      list = FOwnLists.back().get();
      list->SheetIndex = static_cast<std::int32_t>(i);
      FLists.push_back(list);
    }
    list->Clear();
    list->SheetName = sheets[i].Name;
    for (const std::vector<std::string>& row : sheets[i].Rows) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) line += '\t';
        // Every cell is quoted with its quotes doubled, so tabs and line breaks inside it don't
        // split the row: a"b becomes "a""b".
        line += '"' + VtStringReplace(row[c], "\"", "\"\"", {rfReplaceAll}) + '"';
      }
      list->LoadAdd(std::move(line), leLF);
    }
    // The empty line without ending closes the list as in a text that ends in a line break; the
    // row loops stop there.
    list->LoadAdd({}, leNone);
    list->SetCodePage(CP_UTF8);
  }
  SetConverted(true);
  SetLoadedPending();
  return true;
}

// The content's own setting comes first, then the format's, and only when both are empty is the
// format detected from the data. Without a stream to read it stays empty until FixUp.
void TTableContent::DecideFmt()
{
  TTableFormat* format = GetFormat();
  TVtCellFmt fmt = FFmtAlt;
  if (fmt.GetIsEmpty() && format) fmt = format->Fmt();
  if (fmt.GetIsEmpty()) {
    TStream* stream = Stream();
    if (!stream && GetClipStream()) stream = &GetTmpStream();
    if (stream) {
      TVtCodePage codePage = CP_DETECT;
      // The code page for the detection follows a similar order, except that a content whose code
      // page can't be edited is read as UTF-8.
      if (GetCodePageNoEdit()) codePage = CP_UTF8;
      else if (CodePageAlt() >= 0) codePage = static_cast<TVtCodePage>(CodePageAlt());
      else if (format && format->CodePage() != TLineFileFormat::CodePageAuto) codePage = format->CodePage();
      TTableFmtDetector detector(*stream, codePage);
      detector.Calc();
      fmt = detector.Fmt;
    }
  }
  // Detection reads the stream and runs before the lock is taken. FixUp comes last, when both
  // parts of the parser's format are set.
  std::scoped_lock lock(Session().LockObject());
  FParser.Fmt = fmt;
  if (format) FParser.FmtEx = format->GetFmtEx();
  FParser.FixUp();
  FLists.front()->SheetName = "1";
  SetLoadedPending();
}

// Settles the region, then the column names sheet by sheet. The region has to come first because
// the names detector uses it.
void TTableContent::CellizeSheets()
{
  const TTableFormat* format = GetFormat();
  std::scoped_lock lock(Session().LockObject());
  if (format) FParser.FmtEx = format->GetFmtEx();
  FParser.FixUp();
  FRgn = FRgnAlt;
  if (FRgn.GetIsEmpty() && format) FRgn = format->Rgn();
  if (FRgn.GetIsEmpty()) FRgn.Init();
  for (TTableConLineList* list : FLists) {
    // Every line is read (or counted) here in the job: when the session's
    // jobs end, a list not read to its end is cut where its reading stopped
    // (TLineSession::JobStatusCompleting), and the map reads past the first
    // chunks later, from other threads.
    list->GetCount();
    std::vector<std::string> texts;
    // Only the first rows are split here, so ColCount covers just these at first and may grow when
    // GetCellVals reaches wider ones.
    for (std::int32_t row = 0; row < TableCellizeRows && list->Exists(row); ++row) {
      list->Cellize(row);
      if (!list->GetIsEmptyEOF(row)) texts.push_back(list->GetItems(row)->Text);
    }
    // The sheet's own setting wins over the format's; only if both leave it open do the texts
    // gathered above decide.
    TTableFirstKind kind = GetFirstKindAlt(list->SheetIndex);
    if (kind == firstDetect && format) kind = format->FirstKind();
    if (kind == firstDetect) {
      TTableHasColNamesDetector detector(FParser, FRgn);
      detector.Lines = std::move(texts);
      detector.Calc();
      list->HasColNames = detector.Result;
    } else {
      list->HasColNames = kind == firstNames;
    }
  }
  SetLoadedPending();
}
