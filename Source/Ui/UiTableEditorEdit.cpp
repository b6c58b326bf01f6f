// The table editor's editing commands: copy, cut, delete, insert, paste and
// the in-place memo, each change one undo group on the owner's edit stack
// (closed on every path), and the resizing of columns by their header border.
#include "UiTableEditor.h"

#include "UiPostCallback.h"
#include "UiUtils.h"
#include "UnixUtils.h"
#include "VtClipboard.h"
#include "VtClipbrd.h"
#include "VtEditStack.h"
#include "VtLineParse.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Turns editing commands into calls on the descendant (ModifyCell, InsertCol, InsertItem,
// DeleteCol, DeleteItem), bracketed as undo groups on the stack from GetEditStack. Delete, insert
// and paste first accept an open in-place edit, then copy the selection and work from that copy
// while the counts may change. A refused cell is only noted, and ErrorDlg runs once after the
// group has closed. CmdModify opens the memo, and its text comes back through ModifyHidden;
// FModifyPosC.Line below 0 means that no edit is open. A column drag keeps FTrackStartX at the
// border's present x, so each move is measured from the last one.
constexpr int GrpCut = 1, GrpDelete = 2, GrpInsert = 3, GrpModify = -4, GrpPaste = 5;
constexpr int TrackMinWidth = 15;

}  // namespace

std::string UiTableGrpCaption(int Id)
{
  // The sign only affects how the group is opened, so it is dropped here: -4 gives kind 4 and
  // STableGrp[3], "Modify".
  const int kind = std::abs(Id);
  if (kind >= 1 && kind <= 5) return VtLoadResString(STableGrp[kind - 1]);
  return {};
}

std::vector<std::vector<std::string>> UiTableSplitText(const TVtCellParser& AParser, std::string AText)
{
  std::vector<std::vector<std::string>> rows;
  const std::string quote = VtUtf8Of(AParser.Fmt.Quote);
  // Split once (linear in the text); the last line has no ending.
  TVtLineDynArray lines = VtStrToLines(AText);
  // The lines hold the text from here on, so the input is released before the cells are built.
  AText = std::string();
  std::size_t next = 0;
  TVtLine line;
  do {
    if (rows.size() == rows.capacity()) rows.reserve(VtNewLength(static_cast<int>(rows.size()), 10));
    rows.emplace_back();
    std::vector<std::string>& row = rows.back();
    // Reading lines[next++] is in range: a split gives at least one line, and the loop goes on
    // only while next is below the size.
    line = std::move(lines[next++]);
    std::string delim;
    bool any = false;
    while (!line.Text.empty()) {
      bool inQuote = false;
      std::string cell;
      AParser.NextCellW(line.Text, &inQuote, &cell, &delim);
      any = true;
      // A quote still open runs on over the line break into the next line.
      while (inQuote && line.Ending != leNone) {
        const std::string_view ending = SLineEnding[line.Ending];
        line = std::move(lines[next++]);
        // The next line is parsed as if it were a quoted cell of its own: an opening quote, the
        // line break that was cut off, then the line. The parser thus resumes inside the quote,
        // and the break becomes part of the cell. inQuote and delim are reset first so that they
        // describe this continuation only.
        std::string rest = quote;
        rest.append(ending).append(line.Text);
        line.Text = std::move(rest);
        std::string more;
        inQuote = false;
        delim.clear();
        AParser.NextCellW(line.Text, &inQuote, &more, &delim);
        cell += more;
      }
      if (row.size() == row.capacity()) row.reserve(VtNewLength(static_cast<int>(row.size()), 10));
      row.push_back(std::move(cell));
    }
    // A delimiter at the very end of a line leaves no text for the loop, yet it starts one more
    // cell: "a", tab gives "a" and an empty cell. A blank line never enters the loop and stays a
    // row without cells.
    if (any && !delim.empty()) row.emplace_back();
  } while (line.Ending != leNone && next < lines.size());
  return rows;
}

// ---------------------------------------------------------------------------
// The selection's text

bool TUiTableSel::GetCurStrExists() const
{
  // Rows and columns are tested apart: one numbered row and one numbered column are enough, since
  // they cross in a cell that GetCurStr would write.
  const TVtIntegerRangeDynArray rows = GetCurItemRanges();
  if (rows.empty()) return false;
  const TVtIntegerRange cols = GetCurColRange();
  TUiTableEditor::TLockGuard lock(*FOwner);
  bool row = false;
  for (const TVtIntegerRange& r : rows) {
    for (int i = r.Low; i <= r.High && !row; ++i) row = FOwner->GetItemNum(i) >= 1;
    if (row) break;
  }
  if (!row) return false;
  for (int c = cols.Low; c <= cols.High; ++c)
    if (FOwner->GetColNum(c) >= 1) return true;
  return false;
}

std::string TUiTableSel::GetCurStr() const
{
  std::string s;
  const TVtIntegerRangeDynArray rows = GetCurItemRanges();
  if (rows.empty()) return s;
  const TVtIntegerRange cols = GetCurColRange();
  TUiTableEditor::TLockGuard lock(*FOwner);
  const TVtCellParser& parser = FOwner->FParser;
  const std::string tab = VtUtf8Of(parser.Fmt.Delimiters.First());
  std::vector<int> shown;
  // The numbered columns are picked once, before the rows, so each row written has the same number
  // of cells.
  for (int c = cols.Low; c <= cols.High; ++c)
    if (FOwner->GetColNum(c) >= 1) shown.push_back(c);
  bool firstRow = true;
  for (const TVtIntegerRange& r : rows)
    for (int i = r.Low; i <= r.High; ++i) {
      if (FOwner->GetItemNum(i) < 1) continue;
      // Separators depend on flags and not on s being empty, because a first row or cell may
      // itself add no text and must still be followed by its separator. Two rows of two cells give
      // three separators and no line feed at the end.
      if (!firstRow) s += '\n';
      firstRow = false;
      bool firstCell = true;
      for (const int c : shown) {
        if (!firstCell) s += tab;
        firstCell = false;
        s += parser.RawOf(FOwner->GetCellStr(TVtInteger2Pos{i, c}));
      }
    }
  return s;
}

// ---------------------------------------------------------------------------
// Undo groups

void TUiTableEditor::BeginEdit(int AKind)
{
  // The stack is used unchecked here and in EndEdit, so a caller must have found GetEditStack
  // non-null before it opens a group.
  GetEditStack()->BeginAdd(AKind, [this] { return PosCreate(); });
}

void TUiTableEditor::EndEdit()
{
  GetEditStack()->EndAdd([this] { return PosCreate(); }, 1);
}

namespace {

// Opens the group just before the first change and closes it on every
// path; an exception passes on.
class TEditGroup {
public:
  TEditGroup(const std::function<void(int)>& ABegin, const std::function<void()>& AEnd, int AKind)
      : FBegin(ABegin), FEnd(AEnd), FKind(AKind)
  {
  }
  ~TEditGroup()
  {
    if (FOpen) FEnd();
  }
  TEditGroup(const TEditGroup&) = delete;
  TEditGroup& operator=(const TEditGroup&) = delete;
  void Open()
  {
    if (FOpen) return;
    FBegin(FKind);
    // Set only after FBegin returned: if that throws, the destructor must not end a group that
    // never began.
    FOpen = true;
  }
  // Closes an open group now (ErrorDlg runs after it).
  void Close()
  {
    if (!FOpen) return;
    // Cleared before FEnd runs, so that the destructor does not end the group a second time if
    // FEnd throws.
    FOpen = false;
    FEnd();
  }

private:
  std::function<void(int)> FBegin;
  std::function<void()> FEnd;
  int FKind;
  bool FOpen = false;
};

}  // namespace

void TUiTableEditor::ModifyCellEx(const TVtInteger2Pos& ACell, const std::string& AText, bool& AFailed)
{
  // A separate flag for this call, merged afterwards: a later cell that succeeds cannot wipe out
  // an earlier refusal.
  bool failed = false;
  ModifyCell(ACell, AText, failed);
  AFailed = AFailed || failed;
}

// ---------------------------------------------------------------------------
// Commands

void TUiTableEditor::CmdCopy()
{
  // With no numbered cell selected, the clipboard keeps what it holds.
  if (FSel->GetCurStrExists()) VtSetClipboardText(FSel->GetCurStr());
}

void TUiTableEditor::CmdDelete(TUiTableDeleteKind AKind)
{
  if (!EditAllowed()) {
    MessageBeep(0);
    return;
  }
  if (!GetEditStack()) return;
  // Accepted before the selection is read, so text still in the memo reaches its cell and is part
  // of what is cut or deleted.
  ModifyAccept();
  int kind = GrpDelete;
  if (AKind == dkCut) {
    kind = GrpCut;
    // The text must be taken before the loop below empties the cells.
    VtSetClipboardText(FSel->GetCurStr());
  }
  const TVtIntegerRangeDynArray rows = FSel->GetCurItemRanges();
  const TVtIntegerRange cols = FSel->GetCurColRange();
  bool failed = false;
  TEditGroup group([this](int K) { BeginEdit(K); }, [this] { EndEdit(); }, kind);
  // Gaps (numbers below 1) are never deleted.
  const auto numbered = [this](bool ACol, int AAt) {
    // The lock lasts for this one query, so it is released again before DeleteCol or DeleteItem
    // changes the data.
    const TLockGuard lock(*this);
    return (ACol ? GetColNum(AAt) : GetItemNum(AAt)) > 0;
  };
  switch (AKind) {
    case dkCol:
      // From the highest column down, so a deletion does not shift those still to come: for 2 to 4
      // the calls are 4, 3, 2. The count is compared again on each pass because it may shrink
      // meanwhile.
      for (int c = cols.High; c >= cols.Low; --c) {
        if (c >= FColCount || !numbered(true, c)) continue;
        group.Open();
        DeleteCol(c);
      }
      break;
    case dkItem:
      for (const TVtIntegerRange& r : rows)
        for (int i = r.High; i >= r.Low; --i) {
          if (i >= FItemCount || !numbered(false, i)) continue;
          group.Open();
          DeleteItem(i);
        }
      break;
    case dkSel:
    case dkCut:
      for (const TVtIntegerRange& r : rows)
        for (int i = r.Low; i <= r.High; ++i)
          for (int c = cols.Low; c <= cols.High; ++c) {
            if (i >= FItemCount || c >= FColCount) continue;
            bool skip = false;
            {
              const TLockGuard lock(*this);
              // Cells that are already empty are passed over; if all are, the group is never
              // opened and the undo stack gets no entry. The bounds test above must come first, as
              // queries may only name cells inside the counts.
              skip = GetItemNum(i) < 1 || GetCellStr(TVtInteger2Pos{i, c}).empty();
            }
            if (skip) continue;
            group.Open();
            ModifyCellEx(TVtInteger2Pos{i, c}, std::string(), failed);
          }
      break;
  }
  group.Close();
  if (failed) ErrorDlg();
}

void TUiTableEditor::CmdInsert(TUiTableInsertKind AKind)
{
  if (!EditAllowed()) {
    MessageBeep(0);
    return;
  }
  if (!GetEditStack()) return;
  ModifyAccept();
  int kind = GrpInsert;
  std::vector<std::vector<std::string>> cells;
  if (AKind == ikPaste) {
    std::string text = VtGetClipboardText();
    // Leaves before the group is opened, so an empty clipboard adds nothing to undo.
    if (text.empty()) return;
    kind = GrpPaste;
    cells = UiTableSplitText(FParser, std::move(text));
  }
  const TVtIntegerRangeDynArray rows = FSel->GetCurItemRanges();
  const TVtIntegerRange cols = FSel->GetCurColRange();
  const bool after = AKind == ikColAfter || AKind == ikItemAfter;
  // Inserting after starts from the selection's last row and column, inserting before and pasting
  // from its first.
  const TVtInteger2Pos anchor = after ? FSel->GetCurHighC() : FSel->GetCurLowC();
  bool failed = false;
  TEditGroup group([this](int K) { BeginEdit(K); }, [this] { EndEdit(); }, kind);
  group.Open();
  switch (AKind) {
    case ikColAfter:
    // The limit matters in a grid without columns: anchor 0 plus 1 would be 1, and min(0, 1) gives
    // 0, the only valid place.
    case ikColBefore: InsertCol(std::min(FColCount, anchor.Col + (after ? 1 : 0))); break;
    case ikItemAfter:
    case ikItemBefore: InsertItem(std::min(FItemCount, anchor.Line + (after ? 1 : 0))); break;
    case ikPaste:
      // A single value fills the whole selection instead of one cell. The limits are computed anew
      // on each pass, so a count that drops during the writes ends the loops.
      if (cells.size() == 1 && cells[0].size() == 1 && FItemCount > 0 && FColCount > 0) {
        const std::string& value = cells[0][0];
        for (const TVtIntegerRange& r : rows)
          for (int i = r.Low; i <= std::min(r.High, FItemCount - 1); ++i)
            for (int c = cols.Low; c <= std::min(cols.High, FColCount - 1); ++c)
              ModifyCellEx(TVtInteger2Pos{i, c}, value, failed);
        break;
      }
      {
        // The block's size; the owner is asked for the rows and columns it
        // lacks, and nothing is written past the counts it then has.
        int height = 0, width = 0;
        for (int r = 0; r < static_cast<int>(cells.size()); ++r)
          if (!cells[r].empty()) {
            height = r + 1;
            width = std::max(width, static_cast<int>(cells[r].size()));
          }
        const std::int64_t needRows = std::int64_t{anchor.Line} + height;
        const std::int64_t needCols = std::int64_t{anchor.Col} + width;
        // Appends one column at a time until the block fits or a call leaves the count unchanged,
        // which is how a descendant refuses. With 3 columns, anchor 2 and width 3, needCols is 5
        // and two calls are made. Starting count at -1 lets the first pass run even when the grid
        // is empty.
        for (int count = -1; FColCount < needCols && FColCount != count;) {
          count = FColCount;
          InsertCol(FColCount);
        }
        for (int count = -1; FItemCount < needRows && FItemCount != count;) {
          count = FItemCount;
          InsertItem(FItemCount);
        }
        for (int r = 0; r < height && anchor.Line + r < FItemCount; ++r)
          for (int c = 0; c < static_cast<int>(cells[r].size()) && anchor.Col + c < FColCount; ++c)
            ModifyCellEx(TVtInteger2Pos{anchor.Line + r, anchor.Col + c}, cells[r][c], failed);
      }
      break;
  }
  group.Close();
  if (failed) ErrorDlg();
}

// ---------------------------------------------------------------------------
// In-place editing

bool TUiTableEditor::CmdModify()
{
  if (!GetEditStack() || FItemCount <= 0 || FColCount <= 0) return false;
  if (!EditAllowed()) {
    MessageBeep(0);
    return false;
  }
  ModifyAccept();
  // Scrolls before GetCellRect is asked below, because the memo is placed at the rectangle the
  // cell has after scrolling.
  CmdScrollToCur();
  FModifyPosC = FCurPosC;
  InvalidateCur();
  if (!dynamic_cast<TUiFloatMemo*>(Float())) SetFloat(new TUiFloatMemo(this));
  {
    const TLockGuard lock(*this);
    // Kept as the starting text: ModifyHidden compares with it to drop an edit that changed
    // nothing, and a typed character uses it to see whether the memo is untouched.
    FModifyStr = GetCellStr(FCurPosC);
  }
  FloatShow(FModifyStr, VtMethod<&TUiTableEditor::ModifyHidden>(this), GetCellRect(FCurPosC));
  return true;
}

void TUiTableEditor::ModifyAccept()
{
  if (FModifyPosC.Line < 0) return;
  if (auto* memo = dynamic_cast<TUiFloatMemo*>(Float()); memo && memo->Visible())
    memo->FloatHide(false);
  else
    FModifyPosC.Line = -1;
}

void TUiTableEditor::ModifyCountChange(bool ACols, int AAt, int ACount)
{
  if (FModifyPosC.Line < 0) return;
  int& at = ACols ? FModifyPosC.Col : FModifyPosC.Line;
  // ACount is added here, so the caller must still have the old count in place: 10 rows with
  // ACount -2 give the limit 8.
  const int count = (ACols ? FColCount : FItemCount) + ACount;
  if (!VtCountChanged(at, AAt, ACount) || at < 0 || at >= count) {
    // Cleared before the memo is cancelled, so that ModifyHidden finds no open edit and returns at
    // once.
    FModifyPosC.Line = -1;
    FloatCancel();
    return;
  }
  ModifyAccept();
}

void TUiTableEditor::ModifyHidden(void* /*Sender*/, const std::string& AText, bool ACancelled)
{
  if (FModifyPosC.Line < 0) return;
  const TVtInteger2Pos cell = FModifyPosC;
  // Marked closed before anything of the descendant is called, so a ModifyAccept reached from
  // there does nothing. The cell was copied above for that reason.
  FModifyPosC.Line = -1;
  // Freeing hides the memo: nothing of the descendant is called then.
  if (Destroying()) return;
  if (cell.Line < FItemCount) InvalidateItems(cell.Line, cell.Line);
  if (ACancelled || AText == FModifyStr || !GetEditStack()) return;
  if (cell.Line >= FItemCount || cell.Col >= FColCount) return;
  bool failed = false;
  {
    TEditGroup group([this](int K) { BeginEdit(K); }, [this] { EndEdit(); }, GrpModify);
    // This scope ends the group before ErrorDlg is shown.
    group.Open();
    ModifyCellEx(cell, AText, failed);
  }
  if (failed) ErrorDlg();
}

void TUiTableEditor::BodyKeyPressW(char16_t& Key)
{
  TUiMainControl::BodyKeyPressW(Key);
  // A Key of 0 was used up by the inherited handler. Control characters other than tab are left
  // alone and open no edit.
  if (Key == 0 || (Key < 0x20 && Key != u'\t') || Key == 0x7F) return;
  const char16_t ch = Key;
  Key = 0;
  if (!GetEditStack() || FItemCount <= 0 || FColCount <= 0) return;
  UiMouseVanish();
  if (!CmdModify()) return;
  // The character replaces the selected text once the memo runs.
  const std::string text = VtUtf16ToUtf8(std::u16string_view(&ch, 1));
  // By the time this runs the memo may have been closed again, so its state is checked afresh
  // before the text goes in.
  PostCallbackHandler().PostCallback([this, text] {
    auto* memo = dynamic_cast<TUiFloatMemo*>(Float());
    if (!memo || !memo->Visible() || FModifyPosC.Line < 0) return;
    // Untouched since it opened: all of the cell's text is replaced.
    if (memo->Text() == FModifyStr) memo->SelectAll();
    memo->ChangeSelText(text);
  });
}

// ---------------------------------------------------------------------------
// Column resizing

int TUiTableEditor::GetTrackColWidth(int AX)
{
  const int width = ColWidthAt(FTrackCol);
  // With width 80 and the drag begun at x 200, x 230 gives 110, while x 100 would give -20 and is
  // held at 15. The sum is made in 64 bits so that it cannot overflow.
  return static_cast<int>(std::max<std::int64_t>(TrackMinWidth, std::int64_t{width} + AX - FTrackStartX));
}

void TUiTableEditor::TrackMove(int AX, int /*AY*/)
{
  if (FTrackState != tsResizes || FTrackCol < 0 || FTrackCol >= FColCount) return;
  const int width = GetTrackColWidth(AX);
  const int current = ColWidthAt(FTrackCol);
  if (width == current) return;
  // The border's new x, which differs from the pointer's when the minimum held the width. From 200
  // with width 80, a drag to 100 gives 200 + 15 - 80 = 135, so the column grows again only once
  // the pointer is back past 135. The old width must be read before CmdColResize.
  FTrackX = FTrackStartX + width - current;
  const int first = FTopCol;
  CmdColResize(FTrackCol, width);
  // If the resize scrolled the columns, the x computed above no longer matches the border. It is
  // summed again from the gutter and the widths from the new first column, then kept within the
  // body.
  if (FTopCol != first) {
    std::int64_t m = FGutterWidth;
    for (int c = FTopCol; c <= FTrackCol; ++c) m += ColWidthAt(c);
    FTrackX = static_cast<int>(std::clamp<std::int64_t>(m, 0, Body().Width()));
  }
  FTrackStartX = FTrackX;
}
