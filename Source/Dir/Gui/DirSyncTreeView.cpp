/*
 * Decides which operation image and which memory mark a row of the sync tree shows, and paints
 * them through the spacer hooks of the base control. The two free functions work out the answer
 * from the tree alone; the view turns spacer numbers into sides, 0 for left and 2 for right, and
 * leaves spacer 1 to the base class. Sorting by spacer uses indexes past the last column, so the
 * two mapping methods have to agree on them.
 */
#include "DirSyncTreeView.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "UiImgList.h"
#include "UiUtils.h"
#include "VtGraphics.h"

TDirSyncMemoryMark DirSyncMemoryMark(TDirSyncTree& Tree, PVtNode Node, TDirSide Side)
{
  if (!Tree.HasCenter() || !Tree.HasOutput() || (Side != dsLeft && Side != dsRight)) return smmNone;
  const bool left = Side == dsLeft;
  const TDirSide memory = left ? dsCenter : dsOutput;
  const bool present = Tree.GetExists2(Node, Side), remembered = Tree.GetExists2(Node, memory);
  // A folder is judged by presence alone and so is never red: on the side but not in its memory
  // gives smmGreen, the reverse gives smmHollow.
  if (Tree.GetIsFolder(Node)) {
    if (present) return remembered ? smmGrey : smmGreen;
    return remembered ? smmHollow : smmNone;
  }
  const TDirCompareStatus status = Tree.GetStatus(Node);
  if (status == (left ? dcsLeftChanged : dcsRightChanged)) return smmRed;
  if (status == (left ? dcsLeftAdded : dcsRightAdded)) return smmGreen;
  if (status == (left ? dcsLeftDeleted : dcsRightDeleted)) return smmHollow;
  switch (status) {
    // In a conflict, a side that is present but not remembered counts as new; every other case,
    // also a side that is gone, shows as changed.
    case dcsConflict: return present && !remembered ? smmGreen : smmRed;
    case dcsNone:
    case dcsUnknown:
    case dcsLeftUnbuiltAdded:
    case dcsRightUnbuiltAdded:
    case dcsSameDiff:
    case dcsMergeable: return smmNone;
    default: return remembered ? smmGrey : smmNone;
  }
}

int DirSyncSpacerImage(TDirSyncTree& Tree, PVtNode Node, int Spacer)
{
  const bool left = Spacer == 0;
  switch (Tree.GetSyncOp(Node)) {
    case soCopyLeft: return left ? -1 : imgCopyLeft;
    case soCopyRight: return left ? imgCopyRight : -1;
    case soDeleteLeft: return left ? imgDelete : -1;
    case soDeleteRight: return left ? -1 : imgDelete;
    case soPrompt: return imgSyncPrompt;
    case soLeave: break;
  }
  // Only soLeave rows get here. An expanded folder shows nothing, because its rows then carry
  // their own images.
  if (TDirTree::IsLeaf(Node) || !Tree.GetIsFolder(Node) || TDirTree::Expanded(Node)) return -1;
  // Copies from this side, deletions on it.
  const bool copies = Tree.GetSyncOpCount(Node, left ? soCopyRight : soCopyLeft) > 0;
  const bool deletes = Tree.GetSyncOpCount(Node, left ? soDeleteLeft : soDeleteRight) > 0;
  if (copies && deletes) return left ? imgSyncCopyDeleteLeft : imgSyncCopyDeleteRight;
  if (deletes) return imgSyncDelete;
  if (copies) return left ? imgSyncCopyLeft : imgSyncCopyRight;
  return -1;
}

TDirSyncTreeView::TDirSyncTreeView(TComponent* AOwner, TDirSyncTree& ATree) : TDirTreeView(AOwner, ATree)
{
  // The memory sides are no headers: one group of three spacers between
  // the two sides.
  SetSpacerCount(3);
  SetSpacersVisible(0, false);
  SetSpacersVisible(1, true);
  SetSpacersVisible(2, false);
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    SetSpacerImages(0, images->MainImages);
    SetSpacerImages(1, images->ContentImages);
    SetSpacerImages(2, images->MainImages);
  }
}

// With 12 columns the operation sorts as index 12 and the compare status as 13. Index 14, the
// right spacer, also means the operation in SortKindOf, but this method answers 12 for it.
int TDirSyncTreeView::SortIndexOf(int ASortKey)
{
  if (ASortKey == static_cast<int>(TDirSortCol::colSyncOp)) return ColCount();
  if (ASortKey == static_cast<int>(TDirSortCol::colCompareStatus)) return ColCount() + 1;
  return TDirTreeView::SortIndexOf(ASortKey);
}

int TDirSyncTreeView::SortKindOf(int AIndex)
{
  if (AIndex == ColCount() || AIndex == ColCount() + 2) return static_cast<int>(TDirSortCol::colSyncOp);
  if (AIndex == ColCount() + 1) return static_cast<int>(TDirSortCol::colCompareStatus);
  return TDirTreeView::SortKindOf(AIndex);
}

int TDirSyncTreeView::GetSpacerImageIndex(PVtNode ANode, int AHdr, int ASpacer)
{
  if (ASpacer == 1) return TDirTreeView::GetSpacerImageIndex(ANode, AHdr, ASpacer);
  return DirSyncSpacerImage(SyncItems(), ANode, ASpacer);
}

void TDirSyncTreeView::DrawSpacer(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ASpacer)
{
  TDirTreeView::DrawSpacer(R, ANode, ARow, AHdr, ASpacer);
  if (ASpacer == 1) return;
  const TDirSyncMemoryMark mark = DirSyncMemoryMark(SyncItems(), ANode, ASpacer == 0 ? dsLeft : dsRight);
  if (mark == smmNone) return;
  const int size = 7;
  // For R from 100 to 130 the left mark starts at 101 and the right one at 130 - 8 - 7 = 115.
  const int left = ASpacer == 0 ? R.Left + 1 : R.Right - 8 - size;
  const int top = (R.Top + R.Bottom - size) / 2;
  TCanvas& canvas = Body().Canvas();
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(DimColor(mark == smmHollow ? clGray : clWhite));
  if (mark == smmHollow) {
    canvas.Brush().SetStyle(bsClear);
  } else {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(mark == smmGreen ? RGBToColor(140, 251, 94) : mark == smmRed ? clRed : clGray));
  }
  canvas.Rectangle(left, top, left + size, top + size);
  // A hollow mark left the brush clear; later drawing on the shared body canvas would otherwise
  // lose its fill.
  canvas.Brush().SetStyle(bsSolid);
}
