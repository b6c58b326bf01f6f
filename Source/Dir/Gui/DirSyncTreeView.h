// The folder tree control of the folder sync view: three spacer columns
// between the sides. The left and right ones show each row's sync operation
// (TDirSyncTree) with the main images, a collapsed folder that is left alone
// what the rows beneath it will do; the middle one shows what the folder
// tree control shows there. With sync memory both outer spacers carry a
// 7 x 7 mark per row saying how the row's side stands against the memory
// (DirSyncMemoryMark). The outer spacers sort by operation, the middle one
// by compare status.
#pragma once

#include "DirSyncTree.h"
#include "DirTreeView.h"

#include <cstdint>

// How a row's side stands against the side's memory.
enum TDirSyncMemoryMark : std::uint8_t {
  smmNone,    // no mark
  smmGrey,    // present and remembered (unchanged)
  smmGreen,   // new on the side since the last run
  smmRed,     // changed on the side since the last run
  smmHollow,  // gone from the side, still remembered
};

// The mark of Node's Side (dsLeft or dsRight) in a tree with both memory
// sides; smmNone without them.
TDirSyncMemoryMark DirSyncMemoryMark(TDirSyncTree& Tree, PVtNode Node, TDirSide Side);

// The image a spacer of a row shows: Spacer 0 the left side's operation, 2
// the right side's; -1 for none. A collapsed folder that is left alone shows
// its rows' copies and deletions: imgSyncCopyDeleteLeft, imgSyncDelete or
// imgSyncCopyLeft on the left (copies to the right, deletions on the left),
// the ...Right ones on the right.
int DirSyncSpacerImage(TDirSyncTree& Tree, PVtNode Node, int Spacer);

class TDirSyncTreeView : public TDirTreeView {
public:
  TDirSyncTreeView(TComponent* AOwner, TDirSyncTree& ATree);

  TDirSyncTree& SyncItems() const { return static_cast<TDirSyncTree&>(Items()); }

  int SortIndexOf(int ASortKey) override;
  int SortKindOf(int AIndex) override;
  int GetSpacerImageIndex(PVtNode ANode, int AHdr, int ASpacer) override;
  void DrawSpacer(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ASpacer) override;
};
