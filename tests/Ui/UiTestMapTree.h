// A small map tree for the tree view's tests and benchmark: every node has a
// text and an existence flag per side (left 0, right 1) and a sort key;
// folders sort before files, then by the sort side's text (descending when
// asked), ties by key. Also the view tests' starting folders and a layout
// helper.
#pragma once

#include "LclControls.h"
#include "UiDraw.h"
#include "VtMapTree.h"

#include <initializer_list>
#include <string>
#include <utility>

struct TTestMapItem {
  std::string Text[2];
  bool Exists[2] = {true, true};
  int Key = 0;
};

class TTestMapTree : public TVtMapTree {
public:
  TTestMapTree() { SetDataTypes<TTestMapItem>(); }
  ~TTestMapTree() override { ClearAll(); }

  static TTestMapItem& Item(PVtNode Node) { return DataAs<TTestMapItem>(Node); }

  // A new child of Parent (appended, or at its sorted place when Sorted);
  // a side without a text is missing there.
  PVtNode Add(PVtNode Parent, bool AFolder, const std::string& ALeft, const std::string& ARight, int AKey = 0)
  {
    PVtNode node = CreateNode(!AFolder);
    TTestMapItem& item = Item(node);
    item.Text[0] = ALeft;
    item.Text[1] = ARight;
    item.Exists[0] = !ALeft.empty();
    item.Exists[1] = !ARight.empty();
    item.Key = AKey;
    AddChild(Parent, node);
    return node;
  }

  bool GetExists(PVtNode Node, TVtSide Side) const override
  {
    return Side >= 0 && Side < 2 && Item(Node).Exists[Side];
  }

  int NodeCompare(PVtNode A, PVtNode B) const override
  {
    if (A->IsLeaf != B->IsLeaf) return A->IsLeaf ? 1 : -1;
    const int side = SortSide() == 1 ? 1 : 0;
    const TTestMapItem &a = Item(A), &b = Item(B);
    int result = SortColumn() == 0 ? a.Text[side].compare(b.Text[side]) : 0;
    if (result == 0) result = a.Key < b.Key ? -1 : a.Key > b.Key ? 1 : 0;
    return SortDescending() ? -result : result;
  }
};

// The folders the view tests start from, on the tree's root:
//   A    both       (a1, a2 both; a3 left only)
//   B    both       (b1 both)
// A test adds its root files after them, then Expand shows A and keeps B
// collapsed.
struct TTestMapFolders {
  PVtNode A = nullptr, A2 = nullptr, A3 = nullptr, B = nullptr;

  explicit TTestMapFolders(TTestMapTree& ATree)
  {
    PVtNode r = ATree.Root();
    A = ATree.Add(r, true, "A", "A");
    ATree.Add(A, false, "a1", "a1", 1);
    A2 = ATree.Add(A, false, "a2", "a2", 2);
    A3 = ATree.Add(A, false, "a3", "", 3);
    B = ATree.Add(r, true, "B", "B");
    ATree.Add(B, false, "b1", "b1", 4);
  }
  void Expand(TTestMapTree& ATree) const
  {
    ATree.Expand(ATree.Root(), -1);
    ATree.Expand(A, 0);
  }
};

// For view tests: puts AView on AParent at 0, 0, 600 x 300 without a border,
// with AHeaders headers on sides 0, 1, ... and, with two or more, the spacer
// group before header 1 shown; then the columns, each with its caption and
// width (column 0 fills the rest).
template <typename TView>
void UiTestLayOutView(TView& AView, TWinControl& AParent, int AHeaders,
                      std::initializer_list<std::pair<const char*, int>> ACols)
{
  AView.SetParent(&AParent);
  AView.SetBorderKind(bkNone);
  AView.SetBounds(0, 0, 600, 300);
  AView.SetHeaderCount(AHeaders);
  for (int i = 1; i < AHeaders; ++i) AView.SetHeaderSide(i, i);
  if (AHeaders > 1) AView.SetSpacersVisible(1, true);
  AView.ColBeginUpdate();
  for (const auto& [caption, width] : ACols) {
    const int col = AView.ColAdd();
    AView.SetColText(col, caption);
    if (col > 0) AView.SetColWidth(col, width);
  }
  AView.SetColIsVariable(0, true);
  AView.ColAutoSize();
  AView.ColEndUpdate();
}
