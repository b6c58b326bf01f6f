// The hex view's thumbnail strip and its positions: the strip's colours and
// moves, the viewport, the caret positions kept with undo groups and across
// a reload, and the jump to the first difference of a fresh comparison.
#include "ViewHex.h"

#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "UiMenus.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Colours

void THexView::ThumbnailGetColors(void* /*Sender*/, std::int64_t First, std::int64_t Last,
                                  TUiThumbnailColors& Colors)
{
  const TFileColors& colors = GetFileColors();
  THexSession* session = GetSession();
  bool seenSame = false;
  bool seenLeft = false;
  bool seenRight = false;
  bool seenDiff = false;
  if (session && Last >= First) {
    // The runs of the map under rows First..Last, not its bytes one row at a
    // time: a pixel of a large file covers hundreds of thousands of rows.
    const THexMap& map = session->GetMap();
    // Rows become a byte span from a up to, but not including, b, cut at the end of the map.
    // ToRange finds the run that holds a and how far into it a lies, so the walk begins at a -
    // offset, which can be before a.
    const std::int64_t a = First * RowBytes;
    const std::int64_t b = std::min((Last + 1) * RowBytes, map.Count());
    std::int64_t r = 0, offset = 0;
    if (a < b && map.ToRange(a, r, offset)) {
      // Once a same row and a difference are both known, no further run can change either column's
      // colour, so the walk stops.
      for (std::int64_t start = a - offset; r < map.RangeCount() && start < b && !(seenSame && seenDiff);
           start += map.GetRangeItemCount(r++)) {
        switch (map.GetRangeMod(r)) {
        case modNo: {
          // A row is the same only when all of its bytes are.
          const std::int64_t stop = std::min(start + map.GetRangeItemCount(r), b);
          // Rounds the run's start up to a row boundary. With 16-byte rows in a long map, a same
          // run over bytes 20 to 49 gives row 32, and its end 48 fits within 50, so a whole same
          // row is seen. A run ending at 40 would not count.
          const std::int64_t row = (std::max(start, a) + RowBytes - 1) / RowBytes * RowBytes;
          if (std::min(row + RowBytes, map.Count()) <= stop) seenSame = true;
          break;
        }
        case modSigLeft: seenLeft = true; break;
        case modSigRight: seenRight = true; break;
        default: seenDiff = true; break;
        }
        // Left-only and right-only bytes together already colour both columns; setting seenDiff
        // just lets the loop end sooner.
        if (seenLeft && seenRight) seenDiff = true;
      }
    }
  }
  Colors[0] = colors.GetViewColors(fiGutterBG);
  const TColor diff = colors.GetThumbnailColor(TFileColorConditions{fcHasSigConflict});
  for (TFile2Side side : {fsLeft, fsRight}) {
    const THexEditor* editor = GetEditor(side);
    const TColor bg = editor ? editor->Color() : colors.GetViewColors(fiBG);
    const bool seen = seenDiff || (side == fsLeft ? seenLeft : seenRight);
    // Column 0 is the gutter, hence side + 1. A stretch that mixes differences with at least one
    // same row gets the dimmed colour, one without same rows the full colour.
    Colors[side + 1] = !seen ? bg : seenSame ? VtDimColor(diff, 50, bg) : diff;
  }
}

void THexView::ThumbnailGetPriority(void* /*Sender*/, int Column, TColor Color, int& Priority)
{
  if (Column < 1 || Column > 2) return;
  const TFileColors& colors = GetFileColors();
  const THexEditor* editor = GetEditor(static_cast<TFile2Side>(Column - 1));
  // Colours are matched by value and the dimmed one depends on the background, so the background
  // has to be chosen exactly as in ThumbnailGetColors.
  const TColor bg = editor ? editor->Color() : colors.GetViewColors(fiBG);
  const TColor diff = colors.GetViewColors(fiSigDiff);
  if (Color == VtDimColor(diff, 50, bg))
    Priority = 2;
  else if (Color == diff)
    Priority = 1;
}

void THexView::ThumbnailLock(void* /*Sender*/)
{
  // ThumbnailGetColors walks the map without locking, while the aligner may be appending runs on
  // its worker; it relies on its caller holding this lock.
  if (THexSession* session = GetSession()) session->Lock();
}

void THexView::ThumbnailUnlock(void* /*Sender*/)
{
  if (THexSession* session = GetSession()) session->Unlock();
}

// ---------------------------------------------------------------------------
// Moves

void THexView::ThumbnailRequestMoveBy(void* /*Sender*/, std::int64_t Delta)
{
  // Delta counts editor rows from the caret's row, not from the top row, and is not converted as
  // ThumbnailRequestMoveTo does.
  if (THexEditor* left = GetEditor(fsLeft)) left->CmdMoveScrollToItem(ByteToItemIndex(left->CurPos().Byte) + Delta);
}

// Inverts ItemToMapItemIndex by binary search, as the editor and the thumbnail can have different
// row counts. With equal counts the two numberings are taken as the same.
std::int64_t THexView::ThumbnailRowToEditorRow(std::int64_t Row)
{
  THexEditor* editor = GetCurEditor();
  if (!editor || !Thumbnail || editor->ItemCount() == Thumbnail->ItemCount()) return Row;
  // Editor rows grow with their thumbnail rows: the first that reaches Row.
  std::int64_t low = 0;
  std::int64_t high = editor->ItemCount();
  while (low < high) {
    const std::int64_t mid = low + (high - low) / 2;
    if (ItemToMapItemIndex(mid) < Row)
      low = mid + 1;
    else
      high = mid;
  }
  // No editor row reaches Row, so there is no neighbour to choose and Row is passed on unchanged.
  if (low >= editor->ItemCount()) return Row;
  const std::int64_t at = ItemToMapItemIndex(low);
  if (at == Row || low == 0) return low;
  // Takes the nearer neighbour, a tie going to the later one. If low - 1 maps to 10 and low to 16,
  // Row 12 gives low - 1 (2 < 4), while Row 13 gives low (3 against 3).
  return Row - ItemToMapItemIndex(low - 1) < at - Row ? low - 1 : low;
}

void THexView::ThumbnailRequestMoveTo(void* /*Sender*/, std::int64_t Row)
{
  if (THexEditor* left = GetEditor(fsLeft)) left->CmdMoveScrollToItem(ThumbnailRowToEditorRow(Row));
}

void THexView::UpdateThumbnailViewport()
{
  THexEditor* left = GetEditor(fsLeft);
  THexEditor* right = GetEditor(fsRight);
  if (!Thumbnail || !left || !right) return;
  THexSession* session = GetSession();
  if (session->GetCount() == 0) {
    Thumbnail->SetViewport(NilViewport);
    return;
  }
  const std::int64_t top = left->TopItem();
  const std::int64_t rows = std::max(left->ItemsInPage(), right->ItemsInPage());
  // Clamped to the last row: with 100 rows, top 90 and pages of 40 and 38, last is 99 rather than
  // 130.
  const std::int64_t last = std::min(left->ItemCount() - 1, top + rows);
  Thumbnail->SetViewport({ItemToMapItemIndex(top), ItemToMapItemIndex(last)});
}

// ---------------------------------------------------------------------------
// Options

void THexView::ShowThumbnailExecute(void* /*Sender*/) { ShowThumbnailChanged(); }

void THexView::ShowThumbnailChanged()
{
  HexNeeds.Include(needViewThumbnail);
  if (THexViewState* state = HexViewState()) {
    const TUiAction* show = FindAction("ShowThumbnail");
    // The action's check mark decides when there is one; without it the stored setting is flipped.
    state->SetBools(THexViewState::ipShowThumbnail,
                    show ? show->Checked() : !state->Bools(THexViewState::ipShowThumbnail));
    state->Save(true);
  }
  PropsChanged(this);
}

void THexView::ThumbnailHideClick(void* /*Sender*/)
{
  // Unchecked first, because ShowThumbnailChanged stores whatever the action then says.
  if (TUiAction* show = FindAction("ShowThumbnail")) show->SetChecked(false);
  ShowThumbnailChanged();
}

// ---------------------------------------------------------------------------
// Positions

THexViewPos* THexView::PosCreate(TFile2Side Side)
{
  // Memory from calloc must be released with free, not delete. It starts as zeros, so HasOffset is
  // false and PosInit will record a map index.
  auto* pos = static_cast<THexViewPos*>(std::calloc(1, sizeof(THexViewPos)));
  pos->Side = Side;
  return pos;
}

void THexView::PosInit(THexViewPos& Pos)
{
  // -1 stands for no held byte and remains on each early return below; PosApply reads it as the
  // end of the rows.
  Pos.Index = -1;
  THexEditor* editor = GetEditor(Pos.Side);
  THexSession* session = GetSession();
  if (!editor || !session) return;
  const TUiHexPos cur = editor->CurPos();
  Pos.Part = cur.Part;
  if (session->GetCount() == 0) return;
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  // The caret may stand behind the last byte: with 100 bytes and the caret at 100, byte 99 is
  // held.
  const std::int64_t c = std::min(cur.Byte, session->GetCount() - 1);
  if (Pos.HasOffset) {
    Pos.OffsetSide = Pos.Side;
    Pos.Index = session->GetConIndex(Pos.OffsetSide, c);
    // The caret's own side has no byte in this place, so the other side's byte is held, and
    // OffsetSide remembers whose offset it is.
    if (Pos.Index < 0) {
      Pos.OffsetSide = File2OtherSide[Pos.Side];
      Pos.Index = session->GetConIndex(Pos.OffsetSide, c);
    }
  } else {
    Pos.Index = session->ToMapIndex(c);
  }
}

bool THexView::PosApply(const THexViewPos& Pos)
{
  THexEditor* editor = GetEditor(Pos.Side);
  THexSession* session = GetSession();
  if (!editor || !session) return false;
  std::int64_t target = 0;
  if (Pos.Index < 0) {
    // Nothing held: the end of the rows, once no more come.
    if (session->JobStatus() == jcsRunning) return false;
    target = session->GetCount();
  } else {
    if (session->GetCount() == 0) return false;
    if (!Pos.HasOffset && Pos.Index >= session->GetMapCount()) return false;
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    if (Pos.HasOffset) {
      const THexContent* con = session->GetCon(Pos.OffsetSide);
      // The content may have become shorter since the position was taken, or its byte may not have
      // reached the map yet. Both fail without moving the caret.
      if (!con || Pos.Index >= con->Count()) return false;
      const std::int64_t mapIndex = session->GetMap().ConToIndex(Pos.OffsetSide, Pos.Index);
      if (mapIndex < 0) return false;
      target = session->MapToIndex(mapIndex);
    } else {
      target = session->MapToIndex(Pos.Index);
    }
  }
  ActivateEditor(Pos.Side);
  editor->CmdMoveTo({target, Pos.Part}, false, true);
  return true;
}

void THexView::PosClear()
{
  FStoredPos.reset();
  PositionAtFirstDiff = false;
}

void THexView::SessionStorePos(void* Sender)
{
  TFileView::SessionStorePos(Sender);
  THexViewPos pos;
  pos.Side = CurSide;
  // A reload rebuilds the map, so the caret is held as an offset in one side's content instead of
  // a map index.
  pos.HasOffset = true;
  PosInit(pos);
  FStoredPos = pos;
  // Remembers how far the caret is below the top row. With the caret in row 120 and top row 100
  // this is 20; if the caret returns in row 130, SessionRestorePos scrolls to 110.
  if (THexEditor* left = GetEditor(fsLeft))
    TopOffset = static_cast<int>(ByteToItemIndex(left->CurPos().Byte) - left->TopItem());
}

void THexView::SessionRestorePos(void* Sender)
{
  TFileView::SessionRestorePos(Sender);
  // The jump to the first difference takes precedence over a stored position, which is dropped
  // even when the preference turns the jump off.
  if (PositionAtFirstDiff) {
    FStoredPos.reset();
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffLoadFirst)) {
      THexEditor* editor = GetCurEditor();
      // None yet: the next restore tries again.
      if (!editor || !editor->CmdMoveToDiffItem(true, true)) return;
    }
    PositionAtFirstDiff = false;
  }
  // A position that can't be applied yet stays stored, so a later restore can use it.
  if (!FStoredPos || !PosApply(*FStoredPos)) return;
  FStoredPos.reset();
  if (THexEditor* left = GetEditor(fsLeft))
    left->CmdVScrollTo(ByteToItemIndex(left->CurPos().Byte) - TopOffset, false);
}

void THexView::SessionRestoreEditPos(void* Sender, void* Data)
{
  TFileView::SessionRestoreEditPos(Sender, Data);
  // The result is ignored: a position that no longer fits leaves the caret where it is.
  if (Data) PosApply(*static_cast<const THexViewPos*>(Data));
}
