// The text editor's model: positions, the layout cache, the page, the layout
// walker, the data-source calls, notification, update brackets, changed
// lines and hit testing; the editor's construction.
#include "UiTextEditor.h"

#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiStatusBar.h"

#include "LclImageList.h"
#include "LclTimer.h"

#include "VtStrProcs.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Positions and lists

void UiUpdateStrW(TVtInteger2Pos& Pos, int Line, int Delta)
{
  // Columns are 1-based, so the result is held at 1 or more: column 3 with Delta -5 becomes 1, not
  // -2. A position on another line is left alone.
  if (Pos.Line == Line) Pos.Col = std::max(1, Pos.Col + Delta);
}

int TVtTextSegList::IndexOf(int X) const
{
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (X < Starts[mid])
      high = mid - 1;
    else if (X >= Starts[mid + 1])
      low = mid + 1;
    else
      return mid;
  }
  return low;
}

bool TVtTextSegList::Matches(int I, int X) const
{
  return I >= 0 && I < Count() && Starts[I] <= X && X <= Starts[I + 1] - 1;
}

// Unlike the segment search, the last row has no end, so with rows starting at 1, 11 and 21 an X
// of 20 gives row 1 and an X of 500 gives row 2. An X before the first row, or an empty list,
// gives 0.
int TUiTextRowList::IndexOf(int X) const
{
  const int count = GetCount();
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (X < GetStrWIndex(mid))
      high = mid - 1;
    else if (mid + 1 < count && X >= GetStrWIndex(mid + 1))
      low = mid + 1;
    else
      return mid;
  }
  return low;
}

void TUiTextLineList::SetCapacity(int N)
{
  // At least 128 entries, and twice N from 64 on: N = 63 and 64 both give 128, N = 100 gives 200.
  const int length = N < 64 ? 128 : 2 * N;
  if (length == Capacity()) return;
  // Shrinking may drop the entry last used, so its index must not survive the resize.
  FLastIndex = -1;
  FItems.resize(length);
}

// A least-recently-used cache: the entry last used is tried first, then a linear scan looks for
// the line and notes the lowest stamp on the way. On a miss that oldest entry is reinitialised for
// Index. The pointer returned may therefore describe another line after the next call, and dangle
// after SetCapacity.
TUiTextLine* TUiTextLineList::GetLines(int Index)
{
  if (FItems.empty()) SetCapacity(0);
  int found = -1;
  if (FLastIndex >= 0 && FItems[FLastIndex].Index == Index) found = FLastIndex;
  if (found < 0) {
    int oldest = 0;
    for (int i = 0; i < Capacity(); ++i) {
      if (FItems[i].Index == Index) {
        found = i;
        break;
      }
      if (FItems[i].Stamp < FItems[oldest].Stamp) oldest = i;
    }
    if (found < 0) {
      found = oldest;
      FItems[found].Line.Init();
      FItems[found].Index = Index;
    }
  }
  FItems[found].Stamp = ++FCounter;
  FLastIndex = found;
  return &FItems[found].Line;
}

void TUiTextLineList::Invalidate(int Low, int High, TUiTextLineParts Parts)
{
  // With the whole range dropped, the entries in it get stamp 0 below, so counting can start again
  // without an old stamp outranking a new one.
  if (Low == 0 && High == MaxStrWIndex) FCounter = 0;
  if (FLastIndex >= 0 && FItems[FLastIndex].Index >= Low && FItems[FLastIndex].Index <= High) FLastIndex = -1;
  for (TEntry& e : FItems)
    if (e.Index >= Low && e.Index <= High) {
      // Stamp 0 makes the entry one of the first to be reused. Its line index stays, so if the
      // line is asked for before that, the record is found again.
      e.Stamp = 0;
      e.Line.Invalidate(Parts);
    }
}

void TUiTextPage::Init(int Low)
{
  Gaps.clear();
  Total = 0;
  // High one below Low is the empty range, which lets the first Add start at Low.
  Range.Init(Low, Low - 1);
}

// Appends the line after the current range; its Y is the total height before it. After Init(5) and
// two lines of height 16 the range is 5 to 6, the tops are 0 and 16, and Total is 32.
void TUiTextPage::Add(TVtTriBoolean Expanded, int Height)
{
  const int n = Range.Count();
  Gaps.resize(n);
  Gaps.push_back({Expanded, Total});
  Range.High = Range.Low + n;
  Total += Height;
}

// The top of Line on the page. A line above the page fails with Y 0, while a line below it
// succeeds with the page's total height.
bool TUiTextPage::FindY(int Line, int& Y) const
{
  Y = 0;
  if (Line < Range.Low) return false;
  Y = Total;
  if (Line <= Range.High) Y = Gaps[Line - Range.Low].Y;
  return true;
}

bool TUiTextPage::FindNextY(int Line, int& Y) const
{
  if (Range.High < Line) {
    Y = MaxStrWIndex;
    return false;
  }
  Y = Total;
  if (Line < Range.High) Y = Gaps[Line < Range.Low ? 0 : Line - Range.Low + 1].Y;
  return true;
}

TVtTriBoolean TUiTextPage::GapExpandedOf(int Line) const
{
  return Range.Contains(Line) ? Gaps[Line - Range.Low].Expanded : boolUnknown;
}

void TUiTextHitData::Init(TUiTextHitPart APart, int ALine, int AIndex)
{
  Index = AIndex;
  Hint.clear();
  Part = APart;
  Pos = {ALine, 1};
  Row = 0;
}

bool TUiTextHitData::Equals(const TUiTextHitData& Other) const
{
  if (Index != Other.Index || Part != Other.Part || Pos.Line != Other.Pos.Line) return false;
  // Row and column matter just for the text and the plain gutter; moving the mouse within one
  // button or gap bar stays the same hit. The hint is not compared.
  if (Part == hpBody || Part == hpGutter) return Row == Other.Row && Pos.Col == Other.Pos.Col;
  return true;
}

// Moves the 1-based Pos left over units whose Pred result equals Value. It can end at Low - 1, so
// with Low 1 a result of 0 means the run reached the start of the text. A Pos outside the text
// does not move.
void VtDecW(int& Pos, const std::u16string& Text, TVtIsCharWFunc Pred, bool Value, int Low)
{
  const int length = static_cast<int>(Text.size());
  while (Pos >= Low && Pos >= 1 && Pos <= length && Pred(Text[Pos - 1]) == Value) --Pos;
}

// The counterpart to the right; it can end one past the text's last unit, which is the position
// after the text.
void VtIncW(int& Pos, const std::u16string& Text, TVtIsCharWFunc Pred, bool Value, int High)
{
  const int high = std::min(High, static_cast<int>(Text.size()));
  while (Pos >= 1 && Pos <= high && Pred(Text[Pos - 1]) == Value) ++Pos;
}

// ---------------------------------------------------------------------------
// Walker: positioning and cached data

void TUiTextEnum::Init(TUiTextEditor* AEditor)
{
  *this = TUiTextEnum();
  Editor = AEditor;
}

// Drops what the walker itself holds for its line, the gap state and the text copy. The records in
// the editor's cache are untouched.
void TUiTextEnum::Invalidate()
{
  GapValid = false;
  Line = nullptr;
  LineWValid = false;
}

void TUiTextEnum::SetPos(int ALine, int AChar, int ARow)
{
  // Moves within one line keep the fetched text and gap state, which saves asking the data source
  // again.
  if (ALine != Pos.Line) Invalidate();
  Pos = {ALine, AChar};
  RowIndex = ARow;
}

// The walker may also stand on line FLineCount, which has no text but can carry the gap that
// follows the last line.
bool TUiTextEnum::GetHasChars() const { return Pos.Line >= 0 && Pos.Line < Editor->FLineCount; }

TUiTextLine& TUiTextEnum::GetLine()
{
  // The cache hands out the record of the walker's line; a walker fetches
  // it again for every use, since another walker or a capacity change may
  // have reused the entry meanwhile (GetLines of the line last asked for is
  // a single compare).
  Line = Editor->FLineList.GetLines(Pos.Line);
  return *Line;
}

const TVtLineW& TUiTextEnum::GetLineW()
{
  // The text is copied from the data source once per line visited and kept until the walker
  // changes line or is invalidated.
  if (!LineWValid) {
    LineW = GetHasChars() ? Editor->LockLineW(Pos.Line) : TVtLineW();
    LineWValid = true;
  }
  return LineW;
}

const TUiTextWidthList& TUiTextEnum::GetWidths()
{
  if (!GetLine().Parts.Contains(lpWidths)) {
    const TVtLineW& text = GetLineW();
    TUiTextWidthList widths;
    Editor->UpdateWidths(widths, Pos.Line, text);
    // The record is fetched again after the calculation, because the calls in between may have
    // given the cache entry to another line. GetRows and GetMaxRowCount store their results the
    // same way.
    TUiTextLine& l = GetLine();
    l.Widths = std::move(widths);
    l.Parts.Include(lpWidths);
  }
  return GetLine().Widths;
}

const TUiTextRowList& TUiTextEnum::GetRows()
{
  if (!GetLine().Parts.Contains(lpRows)) {
    TUiTextRowList rows;
    Editor->UpdateRows(rows, Pos.Line, GetLineW(), GetWidths());
    TUiTextLine& l = GetLine();
    l.Rows = std::move(rows);
    l.Parts.Include(lpRows);
  }
  return GetLine().Rows;
}

// The number of rows the line takes on screen when wrapping: its own rows, or more if the editor
// asks for more. With 2 rows of its own and 5 from the editor it takes 5, and rows 2 to 4 are
// extra rows without text.
int TUiTextEnum::GetMaxRowCount()
{
  if (!Editor->FWrap) return 1;
  TUiTextLine& l = GetLine();
  if (!l.Parts.Contains(lpMaxRowCount)) {
    const int own = GetRowCount();
    const int count = GetHasChars() ? Editor->GetMaxRowCount(Pos.Line) : 1;
    TUiTextLine& m = GetLine();
    m.MaxRowCount = std::max({1, own, count});
    m.Parts.Include(lpMaxRowCount);
  }
  return GetLine().MaxRowCount;
}

const TUiTextFragDynArray& TUiTextEnum::GetFrags()
{
  if (!GetLine().Parts.Contains(lpFrags)) {
    // The horizontal count can grow when a line is first laid out, so it is checked here, and a
    // notification goes out only if it did grow.
    if (!Editor->FDetails && Editor->IncreaseHorzCount(GetHorzCount())) Editor->Notify({needHorzCount});
    // The row count may visit other lines; the widths and rows are taken after
    // it, by reference: nothing below reuses the cache entry.
    const int maxRows = GetMaxRowCount();
    const TVtLineW& text = GetLineW();
    const TUiTextWidthList& widths = GetWidths();
    const TUiTextRowList& rows = GetRows();
    TUiTextLine built;
    Editor->UpdateFrags(built, Pos.Line, text, widths, rows, maxRows);
    TUiTextLine& l = GetLine();
    l.Frags = std::move(built.Frags);
    l.Parts.Include(lpFrags);
  }
  // Rows without fragments, such as extra rows, get this shared empty array, so the reference
  // returned stays valid.
  static const TUiTextFragDynArray none;
  const int row = GetRowIndex();
  const TUiTextLine& l = GetLine();
  return row >= 0 && row < static_cast<int>(l.Frags.size()) ? l.Frags[row] : none;
}

int TUiTextEnum::GetRowCount() { return Editor->FWrap ? GetRows().GetCount() : 1; }

// A negative RowIndex means not known yet; it is then derived from the column and kept. Code that
// assigns Pos.Col directly afterwards leaves the row as it is.
int TUiTextEnum::GetRowIndex()
{
  if (RowIndex >= 0) return RowIndex;
  RowIndex = 0;
  if (Editor->FWrap && Pos.Col > 1) RowIndex = GetRows().IndexOf(Pos.Col);
  return RowIndex;
}

TVtTriBoolean TUiTextEnum::GetGapExpanded(bool FirstRowOnly)
{
  // A gap lies above the first row of its line, so the later rows report none.
  if (FirstRowOnly && GetRowIndex() != 0) return boolUnknown;
  if (!GapValid) {
    GapExpanded = Editor->LockGapExpanded(Pos.Line);
    GapValid = true;
  }
  return GapExpanded;
}

int TUiTextEnum::GetGapHeight(bool FirstRowOnly)
{
  // Only a collapsed gap (boolFalse) takes up height. An expanded gap and a line without one add
  // nothing.
  return GetGapExpanded(FirstRowOnly) == boolFalse ? Editor->FGapHeight : 0;
}

// ---------------------------------------------------------------------------
// Walker: metrics

int TUiTextEnum::GetCharsHeight() const { return GetHasChars() ? Editor->FLineHeight : 0; }
int TUiTextEnum::GetRowHeight() { return GetGapHeight(true) + GetCharsHeight(); }
// With a gap of 10, a line height of 16 and 3 rows, the line is 10 + 3 × 16 = 58 high; its first
// row is 26 high and the others 16.
int TUiTextEnum::GetLineHeight() { return GetGapHeight(false) + GetMaxRowCount() * GetCharsHeight(); }
int TUiTextEnum::GetCharsY() { return Y + GetGapHeight(true); }
int TUiTextEnum::GetNextY() { return Y + GetRowHeight(); }
bool TUiTextEnum::GetIsLastY() { return GetNextY() >= ClipBottom; }
float TUiTextEnum::GetCharWidth() { return GetWidths().GetVals(Pos.Col); }
int TUiTextEnum::GetStrWHigh() { return std::max(1, static_cast<int>(GetWidths().Vals.size())); }

bool TUiTextEnum::IsExtraRow() { return GetRowIndex() >= GetRowCount(); }

int TUiTextEnum::GetRowStrWLow()
{
  if (!Editor->FWrap) return 1;
  const TUiTextRowList& rows = GetRows();
  // An extra row lies past the row list, so it borrows the start of the last real row instead of
  // indexing beyond the end.
  return rows.GetStrWIndex(std::min(GetRowIndex(), rows.GetCount() - 1));
}

int TUiTextEnum::GetRowStrWHigh()
{
  const int row = GetRowIndex();
  if (row + 1 >= GetRowCount()) return GetStrWHigh();
  return GetRows().GetStrWIndex(row + 1) - 1;
}

int TUiTextEnum::GetHorzCount()
{
  const TUiTextWidthList& w = GetWidths();
  double sum = 0;
  for (float v : w.MissingVals) sum += v;
  for (float v : w.Vals) sum += v;
  return Editor->DocXToHorzIndex(sum, true);
}

int TUiTextEnum::GetHorzIndex(bool RoundUp) { return Editor->DocXToHorzIndex(GetDocX(), RoundUp); }

// The left edge of the column, measured from the start of its row. Entry 0 of the missing widths
// lies before column 1 and entry i after column i. With widths of 8 and no missing widths column 3
// is at 16; a missing width of 10 at entry 0 moves it to 26.
double TUiTextEnum::GetDocX()
{
  if (IsExtraRow()) return 0;
  const int lo = GetRowStrWLow();
  const int high = std::min(GetStrWHigh(), Pos.Col);
  const TUiTextWidthList& w = GetWidths();
  double sum = lo == 1 ? w.GetMissingVals(0) : 0.0;
  for (int i = lo; i < high; ++i) sum += static_cast<double>(w.GetVals(i)) + w.GetMissingVals(i);
  return sum;
}

// The reverse of GetDocX: takes the column whose cell holds X, where a right edge already belongs
// to the next cell. With widths of 8, X = 7 gives column 1, 8 gives 2 and 16 gives 3. An X past
// the row stops at the row's last column, so the walker does not slip into the next row.
void TUiTextEnum::SetDocX(double X)
{
  if (IsExtraRow()) {
    Pos.Col = GetStrWHigh();
    return;
  }
  int i = GetRowStrWLow();
  const int hi = GetRowStrWHigh();
  const TUiTextWidthList& w = GetWidths();
  double sum = i == 1 ? w.GetMissingVals(0) : 0.0;
  while (i < hi) {
    sum += static_cast<double>(w.GetVals(i)) + w.GetMissingVals(i);
    if (X >= sum)
      ++i;
    else
      break;
  }
  Pos.Col = i;
}

// The 0-based column with tabs expanded to the next tab stop. In "a", tab, "b" with tab size 4,
// the "a" ends at 1 and the tab at 4 × (1 / 4 + 1) = 4, so position 3 gives column 4.
int TUiTextEnum::GetColIndex()
{
  if (Pos.Col <= 1) return 0;
  const std::u16string& text = GetLineW().Text;
  const int tab = std::max(1, Editor->FTabSize);
  const int high = std::min(Pos.Col - 1, static_cast<int>(text.size()));
  int col = 0;
  for (int k = 1; k <= high; ++k) col = text[k - 1] == u'\t' ? tab * (col / tab + 1) : col + 1;
  return col;
}

// The reverse of GetColIndex. A column inside a tab lands after the tab: with the same text,
// column 2 gives position 3. A line that is too short gives the position after its text.
void TUiTextEnum::SetColIndex(int Column, bool ResetRow)
{
  const std::u16string& text = GetLineW().Text;
  const int tab = std::max(1, Editor->FTabSize);
  int k = 1;
  int col = 0;
  while (col < Column && k <= static_cast<int>(text.size())) {
    col = text[k - 1] == u'\t' ? tab * (col / tab + 1) : col + 1;
    ++k;
  }
  if (ResetRow)
    SetStrWIndex(k);
  else
    Pos.Col = k;
}

// ---------------------------------------------------------------------------
// Walker: lines, rows and pages

bool TUiTextEnum::LineNext(int Extra)
{
  // Extra moves the limit: 0 lets the walker reach line FLineCount, the place of the gap after the
  // text, and -1 stops it on the last line with text.
  if (Pos.Line >= Editor->FLineCount + Extra) return false;
  SetPosW(Pos.Line + 1, 1);
  return true;
}

bool TUiTextEnum::LinePrev()
{
  if (Pos.Line <= 0) return false;
  SetPosW(Pos.Line - 1, 1);
  return true;
}

// Steps through the extra rows too, since the limit is the row count on screen and not the text's
// own.
bool TUiTextEnum::RowNext(int Extra)
{
  const int row = GetRowIndex();
  if (row < GetMaxRowCount() - 1) {
    SetRowIndex(row + 1);
    return true;
  }
  if (Pos.Line >= Editor->FLineCount + Extra) return false;
  SetPosR(Pos.Line + 1, 0);
  return true;
}

bool TUiTextEnum::RowPrev()
{
  const int row = GetRowIndex();
  if (row == 0) {
    if (Pos.Line <= 0) return false;
    SetPosR(Pos.Line - 1, 0);
    // The last row can be asked for only after the move, because the row count is that of the line
    // the walker stands on.
    RowIndex = GetMaxRowCount() - 1;
  } else {
    SetRowIndex(row - 1);
  }
  return true;
}

// Counts the steps that fit into the body's height. At height 100 with rows of 16 the rest falls
// to 4 after six rows, giving 6 steps; at height 96 the sixth row uses up the height exactly and
// is not stepped over, giving 5.
int TUiTextEnum::PageStep(bool Forward)
{
  int h = Editor->FBody->Height();
  int count = 0;
  bool moved = true;
  while (moved) {
    h -= GetRowHeight();
    if (h <= 0) break;
    moved = Forward ? RowNext(-1) : RowPrev();
    ++count;
  }
  return count;
}

int TUiTextEnum::PageNext() { return PageStep(true); }
int TUiTextEnum::PagePrev() { return PageStep(false); }

// ---------------------------------------------------------------------------
// Walker with y

void TUiTextEnum::InitBodyY(int Bottom)
{
  SetPosR(Editor->FTopLine, 0);
  ClipTop = 0;
  ClipBottom = Bottom < 0 ? Editor->FBody->Height() : Bottom;
  Y = 0;
}

// Places the walker on the row where the clip area begins, given that the top line starts at AY.
// From a start at or below Top it walks back up; otherwise it walks down past the rows that end
// above Top.
void TUiTextEnum::InitClipY(int Top, int Bottom, int AY)
{
  SetPosR(Editor->FTopLine, 0);
  ClipTop = Top;
  ClipBottom = Bottom;
  Y = AY;
  if (Y >= Top) {
    while (RowYPrev()) {
    }
    return;
  }
  while (Y + GetRowHeight() < Top) {
    const int h = GetRowHeight();
    if (!RowNext(0)) {
      // The text ends above Top. The walker stays on line FLineCount, whose gap also lies above
      // the clip, so the gap is marked as none and the row has height 0 at Top.
      GapExpanded = boolUnknown;
      GapValid = true;
      Y = Top;
      return;
    }
    Y += h;
  }
}

bool TUiTextEnum::RowYNext(int Extra)
{
  if (GetIsLastY()) return false;
  // The height is that of the row being left, so it must be read before the move. RowYPrev
  // subtracts after the move for the same reason: there the row entered counts.
  const int h = GetRowHeight();
  if (!RowNext(Extra)) return false;
  Y += h;
  return true;
}

bool TUiTextEnum::RowYPrev()
{
  if (ClipTop >= Y) return false;
  if (!RowPrev()) return false;
  Y -= GetRowHeight();
  return true;
}

// Walks forward only, so the target must not lie before the walker. It fails when the clip's
// bottom or the end of the text comes first, or the target was already passed, and leaves the
// walker where it stopped.
bool TUiTextEnum::FindY(TVtInteger2Pos APos, int ARow)
{
  const auto compare = [&] {
    if (Pos.Line != APos.Line) return Pos.Line < APos.Line ? -1 : 1;
    const int row = GetRowIndex();
    return row < ARow ? -1 : row > ARow ? 1 : 0;
  };
  int c = compare();
  while (c < 0) {
    if (!RowYNext(0)) return false;
    c = compare();
  }
  if (c > 0) return false;
  Pos.Col = APos.Col;
  return true;
}

// ---------------------------------------------------------------------------
// Walker: characters and words

namespace {

bool IsSpace(char16_t C) { return VtIsSpaceCharW(C); }
bool IsWord(char16_t C) { return VtIsWordCharW(C); }
bool IsOp(char16_t C) { return VtIsOpCharW(C); }

// The class of the run a word operation takes at C: words, and when
// extended also spaces or operators; none for a non-word character else.
TVtIsCharWFunc RunClassOf(char16_t C, bool Extended)
{
  if (IsWord(C)) return IsWord;
  if (Extended) return IsSpace(C) ? IsSpace : IsOp;
  return nullptr;
}

}  // namespace

bool TUiTextEnum::CharWNext()
{
  if (Pos.Col >= GetLineW().GetCount()) return false;
  SetStrWIndex(Pos.Col + 1);
  return true;
}

bool TUiTextEnum::CharWPrev()
{
  if (Pos.Col <= 1) return false;
  SetStrWIndex(Pos.Col - 1);
  return true;
}

bool TUiTextEnum::LineBegin()
{
  if (Pos.Col <= 1) return false;
  SetStrWIndex(1);
  return true;
}

bool TUiTextEnum::LineEnd()
{
  const int count = GetLineW().GetCount();
  if (Pos.Col >= count) return false;
  SetStrWIndex(count);
  return true;
}

void TUiTextEnum::NonWSBegin()
{
  int k = 1;
  VtIncW(k, GetLineW().Text, VtIsWSCharW, true, MaxStrWIndex);
  SetStrWIndex(k);
}

// The start of the run at the column. Between words, unless extended, the nearest word to the left
// is taken, then the next one to the right, and column 1 if the line has none. In "foo  bar"
// column 5 gives 1, the start of "foo". It returns false when the position would not change.
bool TUiTextEnum::WordBegin(bool Extended)
{
  const std::u16string& text = GetLineW().Text;
  const int length = static_cast<int>(text.size());
  if (length == 0) return false;
  const int c = Pos.Col;
  int x = std::clamp(c, 1, length);
  TVtIsCharWFunc cls = RunClassOf(text[x - 1], Extended);
  if (!cls) {
    x -= 1;
    VtDecW(x, text, IsWord, false, 1);
    if (x >= 1) {
      cls = IsWord;
    } else {
      x = std::clamp(c, 1, length) + 1;
      VtIncW(x, text, IsWord, false, MaxStrWIndex);
      if (x > length) x = 1;
    }
  }
  if (cls) {
    x -= 1;
    VtDecW(x, text, cls, true, 1);
    x += 1;
  }
  if (x == c) return false;
  SetStrWIndex(x);
  return true;
}

// Picks the same word as WordBegin, so the two together can bound it: in "foo  bar" column 5 gives
// 4, right after "foo". Without a word to the left it goes to the end of the next word.
bool TUiTextEnum::WordEnd(bool Extended)
{
  const std::u16string& text = GetLineW().Text;
  const int length = static_cast<int>(text.size());
  const int c = Pos.Col;
  if (c > length || c < 1) return false;
  int x = c;
  TVtIsCharWFunc cls = RunClassOf(text[x - 1], Extended);
  if (!cls) {
    x -= 1;
    VtDecW(x, text, IsWord, false, 1);
    if (x >= 1) {
      // The scan stopped on the last letter of the word to the left, so one step right is already
      // its end and no class is set for a further scan.
      x += 1;
    } else {
      x = c + 1;
      VtIncW(x, text, IsWord, false, MaxStrWIndex);
      if (x <= length) cls = IsWord;
    }
  }
  if (cls) {
    x += 1;
    VtIncW(x, text, cls, true, MaxStrWIndex);
  }
  if (x == c) return false;
  SetStrWIndex(x);
  return true;
}

// Skips the rest of the word or operator run and then the spaces behind it: in "foo  bar" column 1
// goes to 6. On a space it skips just the spaces.
bool TUiTextEnum::WordNext()
{
  const std::u16string& text = GetLineW().Text;
  const int c = Pos.Col;
  if (c > static_cast<int>(text.size()) || c < 1) return false;
  int x = c + 1;
  if (IsWord(text[c - 1]))
    VtIncW(x, text, IsWord, true, MaxStrWIndex);
  else if (IsOp(text[c - 1]))
    VtIncW(x, text, IsOp, true, MaxStrWIndex);
  VtIncW(x, text, IsSpace, true, MaxStrWIndex);
  SetStrWIndex(x);
  return true;
}

// Skips spaces to the left and then the run before them, so in "foo  bar" column 6 goes to 1. A
// column past the text counts as the position right after it.
bool TUiTextEnum::WordPrev()
{
  const std::u16string& text = GetLineW().Text;
  const int c = std::min(Pos.Col, static_cast<int>(text.size()) + 1);
  if (c < 2) return false;
  int x = c - 1;
  VtDecW(x, text, IsSpace, true, 1);
  if (x > 0) {
    const TVtIsCharWFunc cls = IsWord(text[x - 1]) ? IsWord : IsOp;
    x -= 1;
    VtDecW(x, text, cls, true, 1);
  }
  SetStrWIndex(x + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Editor: construction

TUiTextEditor::TUiTextEditor(TComponent* AOwner, bool ADetails, int ASide, bool ASideEditor)
    : TUiCustomControl(AOwner), FDetails(ADetails)
{
  SetTag(ASide);
  FActiveTimer = new TTimer(this);
  FActiveTimer->SetEnabled(false);
  FActiveTimer->SetInterval(40);
  FActiveTimer->SetOnTimer(VtMethod<&TUiTextEditor::ActiveTimerTimer>(this));
  FBody = new TUiTextBody(this);
  FBody->SetParent(this);
  FGutter = new TUiTextGutter(this);
  FGutter->SetParent(this);
  FGutterImageChangeLink = std::make_unique<TChangeLink>();
  FGutterImageChangeLink->OnChange = VtMethod<&TUiTextEditor::GutterImageListChange>(this);
  FHScrollBar = new TUiScrollBar(this);
  FHScrollBar->SetParent(this);
  FHScrollBar->SetEnabled(false);
  FHScrollBar->OnScroll = VtMethod<&TUiTextEditor::HScrollBarScroll>(this);
  FLineList.SetCapacity(1);
  FNav = new TUiTextNav(this);
  FNav->SetVisible(false);
  FNav->SetParent(this);
  FPage.Init(0);
  // The page starts with one line of a provisional height, so lookups find a non-empty page before
  // the first real layout.
  FPage.Add(boolUnknown, 16);
  FPostCallbackHandler = new TUiPostCallbackHandler(this);
  FRuler = new TUiTextRuler(this);
  FRuler->SetVisible(false);
  FRuler->SetParent(this);
  FStatusBar = new TUiStatusBar(this);
  FStatusBar->SetAlign(alNone);
  FStatusBar->SetVisible(!FDetails);
  FStatusBar->SetParent(this);
  FVScrollBar = new TUiScrollBar(this);
  FVScrollBar->SetKind(sbVertical);
  FVScrollBar->SetVisible(!FDetails);
  FVScrollBar->SetParent(this);
  FVScrollBar->SetEnabled(false);
  FVScrollBar->OnScroll = VtMethod<&TUiTextEditor::VScrollBarScroll>(this);
  if (ASideEditor) {
    if (FDetails)
      FGutterBtnCount = 1;
    else
      FBorderKind = bkLowered;
  }
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  SetParentFont(true);
  SetRedrawOnKeyWindowChange(true);
  if (ASideEditor) {
    if (!FDetails) SetAlign(alClient);
    SetTabStop(false);
  }
  UpdateGutterWidth();
}

TUiTextEditor::~TUiTextEditor()
{
  FClosing = true;
  // The image list outlives the editor and refers to the change link, which the editor owns, so
  // the link must be taken off the list before it is destroyed.
  if (FGutterImages) FGutterImages->UnRegisterChanges(FGutterImageChangeLink.get());
}

void TUiTextEditor::SetCurAnchor(TVtInteger2Pos Cur, TVtInteger2Pos Anchor)
{
  FCurPos = Cur;
  FAnchorPos = Anchor;
}

// ---------------------------------------------------------------------------
// Editor: data source

TVtTriBoolean TUiTextEditor::LockGapExpanded(int Line)
{
  // Line FLineCount is allowed here, unlike for the text, because a gap can follow the last line.
  // The details editor has no gaps.
  if (FDetails || Line < 0 || Line > FLineCount) return boolUnknown;
  return Locked([&] { return GetGapExpanded(Line); });
}

TVtLineW TUiTextEditor::LockLineW(int Line)
{
  if (Line < 0 || Line >= FLineCount) return {};
  return Locked([&] { return GetLineW(Line); });
}

int TUiTextEditor::LockSectionStart(int Line)
{
  if (Line < 0 || Line >= FLineCount) return Line;
  return Locked([&] { return SectionStart(Line); });
}

int TUiTextEditor::LockSectionStop(int Line)
{
  if (Line < 0 || Line >= FLineCount) return Line;
  return Locked([&] { return SectionStop(Line); });
}

// ---------------------------------------------------------------------------
// Editor: notification and updates

void TUiTextEditor::Notify(TUiTextChangedNeeds Needs)
{
  // Merges the new needs with those collected earlier. During an update they are stored, and
  // RunPendingWork sends them later by calling Notify with an empty set.
  if (Destroying()) return;
  TUiTextChangedNeeds all = Needs + FChangedNeeds;
  if (FWrap) all.Exclude(needTopHorz);
  if (FDetails) all = all - TUiTextChangedNeeds{needPage, needTopLine};
  if (FUpdateCount > 0) {
    FChangedNeeds = FChangedNeeds + all;
    return;
  }
  // Cleared before the handlers run, so a Notify made from a handler does not send the same needs
  // a second time.
  FChangedNeeds = {};
  // A notification may free the editor: stop at once then.
  const auto alive = FAlive.Watch();
  if (all.Contains(needTopLine) || all.Contains(needTopHorz)) CharacterCoordinatesChanged();
  if (all.Contains(needCur)) CurChanged();
  if (*alive && !Destroying() && all.Contains(needTopLine)) TopLineChanged();
  if (*alive && !Destroying() && all.Contains(needHorzCount)) HorzCountChanged();
  if (*alive && !Destroying() && all.Contains(needTopHorz)) TopHorzChanged();
  if (*alive && !Destroying() && all.Contains(needPage)) PageChanged();
  if (*alive && !Destroying() && all.Contains(needSel)) SelChanged();
}

void TUiTextEditor::EndUpdate()
{
  if (--FUpdateCount > 0 || Destroying()) return;
  // An unmatched EndUpdate would leave the count negative; it goes back to 0.
  FUpdateCount = 0;
  RunPendingWork();
}

// Catches up on work put off during an update. Wrapping goes first because it decides the rows,
// then the current position and scrolling, and the scroll bars and caret follow once the positions
// are settled. Results are gathered in FChangedNeeds so the handlers run after the work is done,
// through the final Notify.
void TUiTextEditor::RunPendingWork()
{
  if (FWrapPending) UpdateWrap();
  if (FCurPending && UpdateCur()) FChangedNeeds = FChangedNeeds + TUiTextChangedNeeds{needCur, needSel};
  if (FVScrollPending && VScrollToCur()) FChangedNeeds = FChangedNeeds + TUiTextChangedNeeds{needPage, needTopLine};
  // A negative maximum marks it as out of date; setting the same top line again brings it up to
  // date. The horizontal maximum below works likewise.
  if (FMaxTopLine < 0 && SetTopLineIndex(FTopLine, false)) FChangedNeeds.Include(needPage);
  if (FLinesInPagePending && UpdateLinesInPage()) FChangedNeeds.Include(needPage);
  if (FHorzCountPending && ResetHorzCount()) FChangedNeeds.Include(needHorzCount);
  if (FHScrollPending && HScrollToCur()) FChangedNeeds.Include(needTopHorz);
  if (FMaxTopHorz < 0) SetTopHorzIndex(FTopHorz, false);
  if (FHorzInPagePending) UpdateHorzInPage();
  if (FVScrollBarPending) UpdateVScrollBar();
  if (FHScrollBarPending) UpdateHScrollBar();
  if (FCaretPending) UpdateCaret();
  if (FDocWidthPending) UpdateDocWidth();
  Notify({});
}

// ---------------------------------------------------------------------------
// Editor: changed lines and caches

void TUiTextEditor::InvalidateAll()
{
  FLineList.Invalidate(0, MaxStrWIndex, AllTextLineParts);
  FBody->Invalidate();
  FGutter->Invalidate();
}

void TUiTextEditor::InvalidateFrags(int Low, int High)
{
  if (High < 0) High = Low;
  // Only the drawn fragments are dropped; widths and rows stay, as the text has not changed. A
  // negative High stands for the single line Low.
  FLineList.Invalidate(Low, High, {lpFrags});
  FBody->InvalidateLines(Low, High);
  FGutter->InvalidateLines(Low, High);
}

void TUiTextEditor::InvalidateWrap()
{
  // The fragments are built from the row count on screen, so the two are dropped together, while
  // the text's own rows are kept.
  FLineList.Invalidate(0, MaxStrWIndex, {lpFrags, lpMaxRowCount});
  UpdateWrap();
}

int TUiTextEditor::GetRowCount(int Line)
{
  if (!FWrap || Line < 0 || Line >= FLineCount) return 1;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosR(Line, 0);
  return e.GetRowCount();
}

// Adjusts the stored positions, the selection, the caches and the page after Delta lines came or
// went at Index. The positions must be put in order first, because the page range below is built
// from the new top line.
void TUiTextEditor::LineCountChanged(int Index, int Delta)
{
  const int old = FLineCount;
  // A drag would go on selecting from ranges saved for the old lines.
  if (Delta != 0) CancelMode();
  FLineCount = std::max(0, FLineCount + Delta);
  const int last = FLineCount - 1;
  if (FLineCount == 0) {
    FCurColIndex = -1;
    FCurPos = {0, 1};
    FCurRow = 0;
    FDesiredX = 0;
    FAnchorPos = FCurPos;
    FSel.ClearEx();
    FTopLine = 0;
  } else if (old > 0) {
    if (!VtCountChanged(FCurPos.Line, Index, Delta)) {
      FCurColIndex = -1;
      FCurPos.Line = std::min(last, Index);
      UpdateCur();
    }
    if (!VtCountChanged(FAnchorPos.Line, Index, Delta)) FAnchorPos = FCurPos;
    FSel.UpdateLine(Index, Delta);
    if (FDetails) {
      // The details editor shows the current line, so its top line follows it.
      FTopLine = FCurPos.Line;
    } else if (!VtCountChanged(FTopLine, Index, Delta)) {
      FTopLine = std::min(last, Index);
    }
  }
  // Whatever the change reported, no stored line lies past the side's end.
  FCurPos.Line = std::clamp(FCurPos.Line, 0, std::max(0, last));
  FAnchorPos.Line = std::clamp(FAnchorPos.Line, 0, std::max(0, last));
  FTopLine = std::clamp(FTopLine, 0, std::max(0, last));

  // Lines from Index on have new numbers, so their records no longer fit; earlier lines keep
  // theirs.
  FLineList.Invalidate(Index, MaxStrWIndex, AllTextLineParts);
  FBody->InvalidateLines(Index, MaxStrWIndex);
  FGutter->Invalidate();

  const int e = FDetails ? 0 : std::max(0, FPage.Range.Count() - 1);
  const int high = std::min(FTopLine + e, FLineCount);
  const int count = high - FTopLine + 1;
  FPage.Range.Init(FTopLine, high);
  if (static_cast<int>(FPage.Gaps.size()) > count) FPage.Gaps.resize(count);
  while (static_cast<int>(FPage.Gaps.size()) < count) FPage.Gaps.push_back({boolUnknown, FPage.Total});

  FBody->PosToDrawCoordsMappingChanged();
  FGutter->PosToDrawCoordsMappingChanged();
  FRuler->PosToDrawCoordsMappingChanged();
  if (FShowLineNum) UpdateGutterWidth();
  if (!FDetails) {
    FMaxTopLine = -1;
    UpdateLinesInPage();
  }
  if (FDetails || FLineCount == 0) ResetHorzCount();
  UpdateVScrollBar();
  UpdateCaret();
  Notify({needPage, needSel});
}

void TUiTextEditor::LineRangeChanged(int Low, int High)
{
  FLineList.Invalidate(Low, High, AllTextLineParts);
  FBody->InvalidateLines(Low, High);
  FGutter->Invalidate();
  if (FWrap) {
    UpdateWrap();
    // Changed text may wrap into a different number of rows, so the furthest top line has to be
    // worked out again.
    FMaxTopLine = -1;
  }
  if (FCurPos.Line >= Low && FCurPos.Line <= High) {
    FCurColIndex = -1;
    UpdateCur();
    if (FDetails) ResetHorzCount();
  }
}

// ---------------------------------------------------------------------------
// Editor: hit testing

TRect TUiTextEditor::GutterBtnRect(int Button, int CharsY) const
{
  const int column = ScaleValue(this, 14);
  const int margin = ScaleValue(this, 4);
  int left;
  if (FRightGutter)
    left = FGutterWidth - column * FGutterBtnCount - (FDetails ? 0 : margin);
  else
    left = FDetails ? 0 : margin;
  left += Button * column;
  return {left, CharsY, left + column, CharsY + FLineHeight};
}

TRect TUiTextEditor::GapBtnRect(int RowY) const
{
  int s = ScaleValue(this, 9);
  // The size is made odd so that the button has an exact middle pixel: 14 becomes 13.
  if (s % 2 == 0) --s;
  const int left = FRightGutter ? FGutterWidth - s : 0;
  const int top = (FGapHeight - s) / 2 + RowY;
  return {left, top, left + s, top + s};
}

// Walks the visible rows from the top and stops at the first thing under the point. Gap buttons
// and bars are tested before gutter buttons and text, and a point outside the child's client area
// leaves hpNone.
void TUiTextEditor::HitTest(TUiTextChild* Child, TPoint Point, TUiTextHitData& Hit)
{
  Hit.Init(hpNone, -1, -1);
  if (Destroying()) return;
  const TRect client = Child->ClientRect();
  if (Point.X < client.Left || Point.Y < client.Top || Point.X >= client.Right || Point.Y >= client.Bottom) return;
  const bool gutter = Child == FGutter;
  Hit.Part = gutter ? hpGutter : hpBody;
  TUiTextEnum e;
  e.Init(this);
  e.InitBodyY(-1);
  const auto inRect = [&](const TRect& R) {
    return Point.X >= R.Left && Point.X < R.Right && Point.Y >= R.Top && Point.Y < R.Bottom;
  };
  for (;;) {
    Hit.Pos.Line = e.Pos.Line;
    const int row = e.GetRowIndex();
    const TVtTriBoolean gap = e.GetGapExpanded(true);
    if (gap == boolFalse) {
      if (gutter && inRect(GapBtnRect(e.Y))) {
        Hit.Part = hpGapBtn;
        Hit.Hint = VtLoadResString(SGapExpandShortHint);
        // Without gap bars the number of hidden lines is not shown elsewhere, so the hint gives
        // it.
        if (!FShowGapBars) {
          const int size = Locked([&] { return GetGapSize(e.Pos.Line); });
          Hit.Hint += " " + Format(VtLoadResString(SGapSize), {size});
        }
        return;
      }
      if (FShowGapBars && Point.Y >= e.Y && Point.Y < e.GetCharsY()) {
        Hit.Part = hpGapBar;
        return;
      }
    }
    if (!e.GetHasChars()) {
      if (e.Pos.Line == 0) return;
      e.RowYPrev();
      Hit.Pos.Line = e.Pos.Line;
      break;
    }
    // An expanded gap has no height of its own, so its button lies over the first row of the
    // line's text.
    if (gutter && row == 0 && gap == boolTrue && inRect(GapBtnRect(e.Y))) {
      Hit.Part = hpGapBtn;
      Hit.Hint = VtLoadResString(SGapCollapseShortHint);
      return;
    }
    if (gutter && row == 0)
      for (int b = 0; b < FGutterBtnCount; ++b) {
        if (!inRect(GutterBtnRect(b, e.GetCharsY()))) continue;
        std::string hint;
        // The data source decides under the lock whether the button exists on this line; if not,
        // the search goes on.
        if (Locked([&] { return GutterBtnHit(e.Pos.Line, b, hint); })) {
          Hit.Part = hpGutterBtn;
          Hit.Index = b;
          Hit.Hint = hint;
          return;
        }
      }
    if (Point.Y >= e.GetCharsY() && Point.Y < e.GetNextY()) break;
    // If the walk can go no further, the last row reached takes the hit.
    if (!e.RowYNext(0)) break;
  }
  if (gutter) {
    Hit.Part = hpGutter;
    return;
  }
  // SetDocX changes the column but not the row, so on an extra row the hit has the line's end
  // column together with that extra row's index.
  e.SetDocX(BodyXToDocX(Point.X));
  Hit.Pos.Col = e.Pos.Col;
  Hit.Row = e.GetRowIndex();
}
