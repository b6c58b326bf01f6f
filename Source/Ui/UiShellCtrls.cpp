/*
 * Lists a folder tree's entries through two filters: a node takes the inherited decision first,
 * then asks its tree's CanAdd. CreateNode and CreateNodes supply the node types that the static
 * casts to TUiDirectoryNode depend on.
 */
#include "UiShellCtrls.h"

bool TUiDirectoryNode::FileFound(TFileInfo& FileInfo)
{
  if (!TDirectoryNode::FileFound(FileInfo)) return false;
  auto* tree = dynamic_cast<TUiDirectoryTreeView*>(DirectoryTree());
  return !tree || tree->CanAdd(FileInfo);
}

TUiDirectoryTreeView::TUiDirectoryTreeView(TComponent* AOwner) : TPTShellTree(AOwner) {}

bool TUiDirectoryTreeView::CanAdd(const TFileInfo& FileInfo)
{
  const std::string& name = FileInfo.SearchRec.Name;
  // Must come before the folder rule, which would accept "dev"; one whose Path is not "/" still
  // passes.
  if (name == "dev" && FileInfo.Path == "/") return false;
  if (FileInfo.SearchRec.Attr & faSrDirectory) return true;
  return FFileMask.GetCount() == 0 || FFileMask.Matches(name);
}

TTreeNode* TUiDirectoryTreeView::CreateNode()
{
  return new TUiDirectoryNode(&Items());
}

TTreeNodes* TUiDirectoryTreeView::CreateNodes()
{
  return new TUiDirectoryNodes(this);
}

void TUiDirectoryTreeView::Edited(TTreeNode* Node, std::string& S)
{
  TPTShellTree::Edited(Node, S);
  // S goes by reference after the inherited handling, so the handler has the last word on the
  // text.
  if (OnEdited) OnEdited(this, static_cast<TUiDirectoryNode*>(Node), S);
}

void TUiDirectoryTreeView::ClearEvents()
{
  TPTShellTree::ClearEvents();
  OnEdited = {};
}
