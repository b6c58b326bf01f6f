// The tree of local folders (and, when asked for, files) that dialogs show to
// pick a local item: the shell tree with a file mask for the files it lists,
// the system folder "/dev" kept out of the root, and an edit event typed with
// its own nodes. Its change event is the tree view's OnChange.
#pragma once

#include "UnixFileTree.h"
#include "VtFileFilters.h"

#include <string>

class TUiDirectoryTreeView;

class TUiDirectoryNode : public TDirectoryNode {
public:
  using TDirectoryNode::TDirectoryNode;
  // The shell tree's decision, then the tree's CanAdd.
  bool FileFound(TFileInfo& FileInfo) override;
};

class TUiDirectoryNodes : public TUiTreeNodes {
public:
  using TUiTreeNodes::TUiTreeNodes;
  TUiDirectoryNode* GetFirstNode() const { return static_cast<TUiDirectoryNode*>(TUiTreeNodes::GetFirstNode()); }
  // By index in tree order; nullptr out of range.
  TUiDirectoryNode* GetItems(int Index) const { return static_cast<TUiDirectoryNode*>(TUiTreeNodes::GetItems(Index)); }
  // By Mode relative to Node; nullptr for a mode that adds nothing.
  TUiDirectoryNode* AddNode(TUiDirectoryNode* Node, const std::string& Text, void* Data, TNodeAttachMode Mode)
  {
    return static_cast<TUiDirectoryNode*>(TUiTreeNodes::AddNode(Node, Text, Data, Mode));
  }
};

using TUiDirectoryTreeViewEditedEvent = TVtMethodEvent<TUiDirectoryNode*, std::string&>;

class TUiDirectoryTreeView : public TPTShellTree {
public:
  explicit TUiDirectoryTreeView(TComponent* AOwner);

  // Masks separated by ";"; folders already listed keep their lists.
  std::string GetFileMask() const { return FFileMask.GetSemiText(); }
  void SetFileMask(const std::string& Value) { FFileMask.SetSemiText(Value); }
  // Not "dev" of the root; any folder; a file when the mask set is empty or
  // matches its name.
  bool CanAdd(const TFileInfo& FileInfo);

  TUiDirectoryNodes& GetItems() { return static_cast<TUiDirectoryNodes&>(TUiTreeView::GetItems()); }
  TUiDirectoryNode* GetSelected() const { return static_cast<TUiDirectoryNode*>(TUiTreeView::GetSelected()); }
  void SetSelected(TUiDirectoryNode* Node) { TUiTreeView::SetSelected(Node); }

  TTreeNode* CreateNode() override;
  TTreeNodes* CreateNodes() override;
  void Edited(TTreeNode* Node, std::string& S) override;
  void ClearEvents() override;

  // Stands in for the tree view's edit event, which stays unassigned.
  TUiDirectoryTreeViewEditedEvent OnEdited;

private:
  TVtFileMaskSet FFileMask;
};
