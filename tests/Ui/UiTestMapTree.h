// A small map tree for the tree view's tests and benchmark: every node has a
// text and an existence flag per side (left 0, right 1) and a sort key;
// folders sort before files, then by the sort side's text (descending when
// asked), ties by key.
#pragma once

#include "VtMapTree.h"

#include <string>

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
