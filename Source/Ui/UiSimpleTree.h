// The simple tree view of dialogs and panels: a one-column tree list on the
// map tree view with no visible header, a single selection that follows the
// mouse, case-insensitive type-ahead on the item texts and an optional
// underlined highlight inside each text. The view owns its tree, whose nodes
// carry a text, an image index and a tag; siblings sort by their texts
// ignoring case, in the root locale's order (as written files are sorted).
#pragma once

#include "UiMapTreeView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TUiSimpleTreeView;

struct TUiSimpleTreeData {
  std::int32_t ImageIndex = -1;
  std::intptr_t Tag = 0;
  std::string Text;
};

class TUiSimpleTree : public TVtMapTree {
public:
  explicit TUiSimpleTree(TUiSimpleTreeView* AView);
  ~TUiSimpleTree() override;

  static TUiSimpleTreeData& NodeData(PVtNode ANode) { return DataAs<TUiSimpleTreeData>(ANode); }
  // A leaf or folder under AParent (nullptr: the root), at its sorted place when sorted.
  PVtNode AddNode(PVtNode AParent, bool ALeaf, const std::string& AText, int AImageIndex = -1,
                  std::intptr_t ATag = 0);
  void Clear() { ClearAll(); }
  void Delete(PVtNode ANode) { DeleteNode(ANode); }
  PVtNode GetChild(PVtNode ANode, int AIndex) const;
  int GetChildCount(PVtNode ANode) const;
  bool GetExpanded(PVtNode ANode) const { return Expanded(ANode ? ANode : Root()); }
  void SetExpanded(PVtNode ANode, bool AExpanded) { TVtMapTree::SetExpanded(ANode ? ANode : Root(), AExpanded); }
  const std::string& GetText(PVtNode ANode) const { return NodeData(ANode).Text; }
  // Setting the text or the image index repaints the node's row; the tag does not.
  void SetText(PVtNode ANode, const std::string& AText);
  int GetImageIndex(PVtNode ANode) const { return NodeData(ANode).ImageIndex; }
  void SetImageIndex(PVtNode ANode, int AIndex);
  std::intptr_t GetTag(PVtNode ANode) const { return NodeData(ANode).Tag; }
  void SetTag(PVtNode ANode, std::intptr_t ATag) { NodeData(ANode).Tag = ATag; }

  int NodeCompare(PVtNode A, PVtNode B) const override;
  void DetachView() { FView = nullptr; }

protected:
  void Updating(bool AStarting) override;

private:
  TUiSimpleTreeView* FView;  // the owning view
};

using TUiSimpleTreeGetHighlightEvent =
    TVtMethodEvent<PVtNode /*ANode*/, std::int32_t& /*AStrIndex*/, std::int32_t& /*AStrLen*/>;

// One piece of an item's text as drawn: plain or underlined.
struct TUiSimpleTreePiece {
  std::string Text;
  bool Underlined = false;
};

// The pieces of AText with AStrLen characters (UTF-16 units) from the
// 1-based AStrIndex underlined; the whole text when AStrLen is not above 0.
std::vector<TUiSimpleTreePiece> UiSimpleTreePieces(const std::string& AText, int AStrIndex, int AStrLen);

namespace UiSimpleTreeDetail {
// Made before the view so the view's base can observe it.
struct TTreeHolder {
  explicit TTreeHolder(TUiSimpleTreeView* AView) : Tree(std::make_unique<TUiSimpleTree>(AView)) {}
  std::unique_ptr<TUiSimpleTree> Tree;
};
}  // namespace UiSimpleTreeDetail

class TUiSimpleTreeView : private UiSimpleTreeDetail::TTreeHolder, public TUiMapTreeView {
public:
  explicit TUiSimpleTreeView(TComponent* AOwner);
  ~TUiSimpleTreeView() override;

  TUiSimpleTree& GetItems() const { return *Tree; }
  PVtNode GetChild(PVtNode ANode, int AIndex) const { return Tree->GetChild(ANode, AIndex); }
  int GetChildCount(PVtNode ANode) const { return Tree->GetChildCount(ANode); }

  TNotifyEvent OnCurChanged;
  TUiSimpleTreeGetHighlightEvent OnGetHighlight;

  bool IsSimpleTree() const override { return true; }
  std::string GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth) override;
  int GetItemImageIndex(PVtNode ANode, int ARow, int AHdr) override;
  TVtSides GetSearchSides(PVtNode ANode) override;
  void NotifyEx(TUiTreeChangedNeed ANeed) override;
  void DrawColBG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override;

  // Rectangles of the pieces drawn last (body coordinates), for inspection.
  const std::vector<TRect>& LastPieceRects() const { return FPieceRects; }

private:
  std::vector<TRect> FPieceRects;
};
