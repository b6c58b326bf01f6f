// The map tree view's sorting (header columns and spacer header cells, with
// the arrows kept consistent across headers), type-ahead search over the
// visible rows, in-place renaming in the main control's floating edit, and
// hints showing the full text of truncated cells.
#include "UiMapTreeView.h"

#include "DvRuntimeVars.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTimer.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiText.h"
#include "UnixUtils.h"

#include <algorithm>
#include <limits>

#include <QString>

namespace {

constexpr unsigned BeepAsterisk = 64;
constexpr int WholeText = std::numeric_limits<int>::max();

}  // namespace

// ---------------------------------------------------------------------------
// Sorting

void TUiMapTreeView::CmdSortBy(TVtSide ASide, int AKey, bool ADesc)
{
  // SortIndexOf numbers the columns first and the spacer cells after them, so with 3 columns index
  // 2 is a column and index 4 is spacer 1. A side that no header shows leaves the sort as it is.
  const int hdr = HdrIndexOf(ASide);
  if (hdr < 0) return;
  const int index = SortIndexOf(AKey);
  if (index < ColCount())
    FHeaders[hdr]->CmdSortBy(index, ADesc);
  else
    CmdSortBySpacer(hdr, index - ColCount(), ADesc);
}

// Reached from a header's CmdSort with that header's own sort state, which is why the loop skips
// AHdr. Column 0 is common to all headers: its arrow is copied to the others and the tree is
// sorted by the side of header 0, whichever header was used. For a higher column the other headers
// lose their arrow.
void TUiMapTreeView::CmdSortByCol(int AHdr, int ACol, bool ADesc)
{
  if (AHdr < 0 || AHdr >= FHeaderCount || ACol < 0) return;
  HeaderSetSort(-1, -1, false);
  for (int i = 0; i < FHeaderCount; ++i)
    if (i != AHdr) FHeaders[i]->SetSort(ACol == 0 ? 0 : -1, ADesc);
  FItems->SetSort(ACol == 0 ? HeaderSide(0) : HeaderSide(AHdr), ColKindOf(ACol), ADesc);
}

void TUiMapTreeView::CmdSortBySpacer(int AHdr, int ASpacer, bool ADesc)
{
  // Record the spacer before the tree is told to sort. UpdateHeadersSort, which runs on the tree's
  // sort event, reads these fields to find the cell again.
  HeaderSetSort(AHdr, ASpacer, ADesc);
  for (int i = 0; i < FHeaderCount; ++i) FHeaders[i]->SetSort(-1, false);
  FItems->SetSort(HeaderSide(std::max(0, FSortSpacerHdr)), SortKindOf(ColCount() + FSortSpacer), FSortSpacerDesc);
}

// Rebuilds the arrows from the tree's sort state. At most one of spacer and col ends up set; if
// the tree is unsorted both stay -1 and the arrows are cleared.
void TUiMapTreeView::UpdateHeadersSort()
{
  int spacer = -1, hdr = 0, col = -1;
  bool desc = false;
  if (FItems->Sorted()) {
    int index;
    // The tree keeps a sort kind, not the cell that was pressed, so the remembered spacer is
    // preferred while its kind still matches. This test has to come before HeaderSetSort below,
    // which overwrites FSortSpacer.
    if (FSortSpacer >= 0 && SortKindOf(ColCount() + FSortSpacer) == FItems->SortColumn())
      index = ColCount() + FSortSpacer;
    else
      index = SortIndexOf(FItems->SortColumn());
    if (index >= ColCount())
      spacer = index - ColCount();
    else
      col = index;
    // A column above 0 gets its arrow in the header showing the sorted side, or in header 0 if
    // none does. Column 0 stays with header 0 and is mirrored in the last loop.
    if (col > 0) hdr = std::max(0, HdrIndexOf(FItems->SortSide()));
    desc = FItems->SortDescending();
  }
  if (spacer < 0) {
    HeaderSetSort(-1, -1, false);
    if (FHeaderCount > 0) FHeaders[hdr]->SetSort(col, desc);
  } else {
    HeaderSetSort(FSortSpacerHdr >= 0 ? FSortSpacerHdr : 0, spacer, desc);
    // With no header excepted, the loop clears the column arrow on all of them.
    hdr = -1;
  }
  for (int i = 0; i < FHeaderCount; ++i) {
    // While the tree is unsorted this is false, and the header's Click may then pass the click on
    // to the body.
    FHeaders[i]->AllowSort = FItems->Sorted();
    if (i != hdr) FHeaders[i]->SetSort(col == 0 ? 0 : -1, col == 0 && desc);
  }
}

void TUiMapTreeView::TreeSortChanged(void*)
{
  UpdateHeadersSort();
  if (FItemCount <= 0 || !FCur.Node) return;
  // Sorting moves the current node to another row, but it should stay at the same height on
  // screen. With row 12 under top row 10 the offset is 2; if the node is now row 40, the view
  // scrolls to top row 38.
  const int screenRow = FCur.Row - FTopRow;
  FCur.Row = std::max(0, FItems->VisibleIndex(FCur.Node));
  FAnchor = FCur;
  InvalidateBody();
  const TUiTreeChangedNeeds needs = VScrollTo(FCur.Row - screenRow, false);
  // VScrollTo reports what it changed; if that is nothing, the scroll bar is updated here. The
  // current position is reported either way, because its row may be new.
  if (needs.Empty()) UpdateScrollBar();
  Notify(needs + TUiTreeChangedNeeds{tneedCur});
}

void TUiMapTreeView::Parented() { UpdateHeadersSort(); }

void TUiMapTreeView::HeaderSetHot(int AHdr, int ASpacer)
{
  if (AHdr == FHotSpacerHdr && ASpacer == FHotSpacer) return;
  // The old cell must be invalidated before the fields change, or its highlight would stay on
  // screen. An index of -1 means no cell.
  if (FHotSpacerHdr >= 0) InvalidateHeader(FHotSpacerHdr, FHotSpacer);
  FHotSpacerHdr = AHdr;
  FHotSpacer = ASpacer;
  if (AHdr >= 0) InvalidateHeader(AHdr, ASpacer);
}

void TUiMapTreeView::HeaderSetSort(int AHdr, int ASpacer, bool ADesc)
{
  // The direction is compared too, so a flip on the same cell still repaints its arrow.
  if (AHdr == FSortSpacerHdr && ASpacer == FSortSpacer && ADesc == FSortSpacerDesc) return;
  if (FSortSpacerHdr >= 0) InvalidateHeader(FSortSpacerHdr, FSortSpacer);
  FSortSpacerHdr = AHdr;
  FSortSpacer = ASpacer;
  FSortSpacerDesc = ADesc;
  if (AHdr >= 0) InvalidateHeader(AHdr, ASpacer);
}

// Walks the same left-to-right layout as RepositionControls: a group's spacer cells, then its
// header. With 30-pixel cells, two per group, a 200-pixel header and no border, the second group
// starts at 260, so X 295 gives header 1, spacer 1. The outputs are written on a hit alone, so
// callers preset them to -1.
bool TUiMapTreeView::HitTest(int X, int Y, int& AHdr, int& ASpacer) const
{
  if (FHeaderCount == 0 || FSpacerCount <= 0) return false;
  const int top = FHeaders[0]->Top();
  if (Y < top || Y > top + HeaderHeight()) return false;
  const int s = ScaleValue(this, 30);
  int edge = UiDrawBorderRect(this, BorderKind()).Left;
  for (int i = 0; i < FHeaderCount && X >= edge; ++i) {
    if (SpacersVisible(i))
      for (int j = 0; j < FSpacerCount; ++j, edge += s)
        if (X >= edge && X < edge + s) {
          AHdr = i;
          ASpacer = j;
          return true;
        }
    edge += HeaderWidth(i);
  }
  return false;
}

void TUiMapTreeView::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiMainControl::MouseMove(Shift, X, Y);
  int hdr = -1, spacer = -1;
  if (Enabled()) HitTest(X, Y, hdr, spacer);
  HeaderSetHot(hdr, spacer);
}

void TUiMapTreeView::MouseLeave()
{
  TUiMainControl::MouseLeave();
  HeaderSetHot(-1, -1);
}

void TUiMapTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::MouseDown(Button, Shift, X, Y);
  int hdr = -1, spacer = -1;
  if (Button != mbLeft || !Enabled() || !HitTest(X, Y, hdr, spacer)) return;
  FPressedSpacerHdr = hdr;
  FPressedSpacer = spacer;
  FSpacerPressed = true;
  InvalidateHeader(hdr, spacer);
}

// Ends a press begun in MouseDown and sorts by the pressed cell. MouseUp and CancelMode both come
// here; the flag, cleared before sorting, makes a second call do nothing.
void TUiMapTreeView::EndSpacerPress()
{
  if (!FSpacerPressed) return;
  const int hdr = FPressedSpacerHdr, spacer = FPressedSpacer;
  FSpacerPressed = false;
  FPressedSpacerHdr = FPressedSpacer = -1;
  InvalidateHeader(hdr, spacer);
  // Pressing the cell that is already sorted ascending turns it descending; pressing it again, or
  // pressing another cell, gives ascending.
  CmdSortBySpacer(hdr, spacer, hdr == FSortSpacerHdr && spacer == FSortSpacer && !FSortSpacerDesc);
  Repaint();
}

void TUiMapTreeView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::MouseUp(Button, Shift, X, Y);
  EndSpacerPress();
}

void TUiMapTreeView::CancelMode()
{
  TUiMainControl::CancelMode();
  EndSpacerPress();
}

// ---------------------------------------------------------------------------
// Type-ahead search

bool TUiMapTreeView::Searching() const { return FSearchTimer && FSearchTimer->Enabled(); }

// Ends the search, whether the pause ran out or a key asked for it. SearchStrChanged is skipped if
// there was no text to drop.
void TUiMapTreeView::SearchTimerTimer(void*)
{
  if (FSearchTimer) FSearchTimer->SetEnabled(false);
  if (FSearchStr.empty()) return;
  FSearchStr.clear();
  SearchStrChanged();
}

// True means that the key is dealt with here. Backspace and Enter end the search but return false,
// so they keep their usual effect, while Escape is used up by setting Key to 0.
bool TUiMapTreeView::SearchKeyDown(std::uint16_t& Key)
{
  if (!Searching()) return false;
  switch (Key) {
    case VK_BACK:
    case VK_RETURN:
      SearchTimerTimer(nullptr);
      return false;
    case VK_ESCAPE:
      SearchTimerTimer(nullptr);
      Key = 0;
      return true;
    case VK_SPACE:
      return true;  // arrives as a character and extends the search
    default:
      return false;
  }
}

void TUiMapTreeView::BodyKeyPressW(char16_t& Key)
{
  if (FKeyHandled || FItemCount <= 0 || !FCur.Node) return;
  if (Key < 32) {
    SearchTimerTimer(nullptr);
    return;
  }
  // The base class may consume the character by zeroing it, and then it does not join the search.
  TUiMainControl::BodyKeyPressW(Key);
  if (Key == 0) return;
  if (!FSearchTimer) {
    FSearchTimer = new TTimer(this);
    FSearchTimer->SetEnabled(false);
    FSearchTimer->SetOnTimer(VtMethod<&TUiMapTreeView::SearchTimerTimer>(this));
  }
  // Stopped while the rows are scanned and restarted at the end, so the time allowed counts from
  // the latest character.
  FSearchTimer->SetEnabled(false);
  TUiTreePos pos = FCur;
  // The first character of a search starts looking at the row after the current one. Later
  // characters test the current row first, so if "a" stopped at row 5 and row 5 also fits "ab",
  // the cursor stays there.
  bool examine = !FSearchStr.empty();
  char16_t units[2] = {Key, 0};
  FSearchStr += QString::fromUtf16(units, 1).toStdString();
  Key = 0;
  SearchStrChanged();
  bool wrapped = false;
  for (;;) {
    const TVtSides sides = examine ? GetSearchSides(pos.Node) : TVtSides{};
    int lo = -1, hi = -1;
    for (int i = 0; i < FHeaderCount; ++i)
      if (sides.Contains(HeaderSide(i))) {
        // The new range runs from the lowest to the highest matching header and takes in those
        // between: matches in headers 0 and 2 give 0 to 2.
        if (lo < 0) lo = i;
        hi = i;
      }
    if (lo >= 0) {
      pos.Range.Init(lo, hi);
      CmdMoveTo(pos, false, ssBoth);
      break;
    }
    if (pos.Row + 1 >= FItemCount) {
      pos.Row = 0;
      pos.Node = FItems->NextVisibleEx(nullptr, 1);
      wrapped = true;
    } else {
      IncPos(pos, 1);
    }
    examine = true;
    // Back at the starting node after wrapping, so no row matched. The cursor has not moved and
    // the search text is kept.
    if (wrapped && pos.Node == FCur.Node) {
      MessageBeep(BeepAsterisk);
      break;
    }
  }
  FSearchTimer->SetInterval(std::max(1, UiSearchTimerInterval.load()));
  FSearchTimer->SetEnabled(true);
}

// ---------------------------------------------------------------------------
// In-place renaming

void TUiMapTreeView::Rename(int AHdr)
{
  if (FItemCount <= 0 || !FCur.Node || AHdr < 0 || AHdr >= FHeaderCount) return;
  // Scroll first, since the position of the edit is worked out from FTopRow below.
  CmdScrollToCur();
  // From here on GetColText returns nothing for this cell, so the invalidated row is painted
  // without the text that the edit will cover.
  FRenameHdr = AHdr;
  FRenameNode = FCur.Node;
  InvalidateCur();
  auto* edit = dynamic_cast<TUiFloatEdit*>(Float());
  // The setting of an existing edit is carried over as the starting value, and RenameInit may
  // change it through the reference.
  bool stem = edit && edit->SelectName;
  RenameInit(stem);
  if (!Float()) {
    edit = new TUiFloatEdit(this);
    SetFloat(edit);
  }
  if (edit) edit->SelectName = stem;
  PVtNode node = FRenameNode;
  const bool leaf = TVtMapTree::IsLeaf(node), asLeaf = FItems->GetAsLeaf(node);
  const bool leafLike = leaf || asLeaf;
  const int s = ScaleValue(this, 16);
  // Follows the indent of TextLeft without the cell's 4-pixel inset. A branch gets one step less,
  // as its button width is part of ItemContentWidth: at level 2 with 16-pixel steps and buttons, a
  // leaf is indented 48 and a branch 32.
  int x = HeaderLeft(AHdr);
  if (FShowLevels) x += s * TVtMapTree::Level(node) + (FShowExpandedBtn && leafLike ? s : 0);
  x += ItemContentWidth(node);
  const int top = (FCur.Row - FTopRow) * FRowHeight;
  FloatShow(FRenameText, VtMethod<&TUiMapTreeView::RenameHidden>(this), Rect(x, top, x, top + FRowHeight));
}

void TUiMapTreeView::RenameHidden(void*, const std::string& AText, bool ACancelled)
{
  if (!FRenameNode) return;
  PVtNode node = FRenameNode;
  const int hdr = FRenameHdr;
  // Clear the rename state first, so that the repainted cell shows its text again. FRenameText
  // outlives RenameCleanup and is still there for the comparison below.
  RenameCleanup();
  const int row = FItems->VisibleIndex(node);
  if (row >= 0) InvalidateItems(row, -1);
  if (!ACancelled && AText != FRenameText) RenameApply(node, hdr, AText);
}

// ---------------------------------------------------------------------------
// Hints

int TUiMapTreeView::ItemContentWidth(PVtNode ANode) const
{
  // Width of what PaintCell draws before the text; the two must agree, or hints and the rename
  // edit would be misplaced. Unscaled, a branch with a button takes 16 + 4 = 20 without images,
  // and 16 + 16 + 4 = 36 with 16-pixel ones.
  int width = 0;
  if (TVtMapTree::IsLeaf(ANode) || (FItems->GetAsLeaf(ANode) && FShowExpandedBtn)) {
    if (FShowItemSpot) width += UiScaleFrom96(this, 8);
    if (FShowLeafImage && FImages) width += WidthForControl(*FImages, &Body());
    return width + 4;
  }
  if (FShowExpandedBtn) width += ScaleValue(this, 16) + (FImages ? 0 : 4);
  if (FImages) width += WidthForControl(*FImages, &Body()) + 4;
  return width;
}

int TUiMapTreeView::TextLeft(PVtNode ANode, int ACellLeft) const
{
  const int s = ScaleValue(this, 16);
  int left = ACellLeft + 4;
  if (FShowLevels) left += s * (TVtMapTree::Level(ANode) + (FShowExpandedBtn ? 1 : 0));
  const bool leaf = TVtMapTree::IsLeaf(ANode), asLeaf = FItems->GetAsLeaf(ANode);
  // A branch's button sits in the last indent step, and ItemContentWidth counts it again. At level
  // 1 with buttons and no images, a branch in a cell at 0 gets 4 + 32 - 16 + 20 = 40.
  if (FShowLevels && FShowExpandedBtn && !leaf && !asLeaf) left -= s;
  return left + ItemContentWidth(ANode);
}

void TUiMapTreeView::BodyHintShow(THintInfo& AHintInfo)
{
  TUiTreePos pos;
  const int px = AHintInfo.CursorPos.X;
  if (!FindPos(px, AHintInfo.CursorPos.Y, pos) || !pos.Node) return;
  const int hdr = std::max(0, pos.Range.Low);
  if (!FItems->GetExists(pos.Node, HeaderSide(hdr))) return;
  const int top = (pos.Row - FTopRow) * FRowHeight;
  const TUiMapTreeViewHeader& header = Headers(hdr);
  int left = HeaderPartLeft(hdr), col = -1, right = left;
  for (int c = header.ColNextVisible(true, -1); c >= 0; c = header.ColNextVisible(true, c)) {
    right = left + header.GetColVisibleWidth(c);
    // The first visible column whose right edge lies beyond the pointer is the one under it.
    if (right > px) {
      col = c;
      break;
    }
    left = right;
  }
  if (col < 0 || right <= left) return;
  AHintInfo.CursorRect = Rect(left, top, right, top + FRowHeight);
  // The text area has to match the one PaintCell uses, insets and tree indent included, for the
  // test of what is cut off to be right.
  TRect text = Rect(left + 4, top, right - 4, top + FRowHeight);
  if (col == 0) text.Left = TextLeft(pos.Node, left);
  const TUiDrawSegDynArray segs = GetColSegs(pos.Node, pos.Row, hdr, col);
  TCanvas& canvas = Body().Canvas();
  if (!segs.empty()) {
    if (UiSegsWidth(canvas, segs, GetColShowWS(pos.Node, pos.Row, hdr, col)) > text.Width())
      AHintInfo.HintStr = UiSegsText(segs);
  } else {
    // Asked for without a width limit, then dropped again if it fits the cell.
    AHintInfo.HintStr = GetColText(pos.Node, pos.Row, hdr, col, WholeText);
    if (UiTextWidth(&Body(), AHintInfo.HintStr) <= text.Width()) AHintInfo.HintStr.clear();
  }
  AHintInfo.CursorPos = TPoint{text.Left - 3, top - 2};
}
