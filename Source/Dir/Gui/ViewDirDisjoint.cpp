#include "ViewDirDisjoint.h"

#include "DirRules.h"
#include "VfsMain.h"
#include "VtFileFilters.h"
#include "VtUtf8.h"

bool DirCanAlignWith(TDirTree& Tree, TDirSide Side1, TDirSide Side2, PVtNode Node1, PVtNode Node2)
{
  if (Side1 == Side2 || Node1 == Node2 || !Node1 || !Node2) return false;
  if (!Tree.GetExists2(Node1, Side1) || !Tree.GetExists2(Node2, Side2)) return false;
  if (Tree.IsLeaf(Node1) != Tree.IsLeaf(Node2)) return false;
  return TDirTree::Parent(Node1) == TDirTree::Parent(Node2);
}

bool DirAlignWithWrite(TDirRules& Rules, TDirTree& Tree, PVtNode LeftNode, PVtNode RightNode)
{
  IVfsEntry* left = LeftNode ? Tree.GetEntry(LeftNode, dsLeft) : nullptr;
  IVfsEntry* right = RightNode ? Tree.GetEntry(RightNode, dsRight) : nullptr;
  if (!left || !right) return false;
  // The forms the rules match names and folder paths in.
  const std::string leftName = VtUtf8Escaped(left->NormalizedName());
  const std::string rightName = VtUtf8Escaped(right->NormalizedName());
  const std::string path = VtUtf8Escaped(Tree.GetPath(LeftNode, dsLeft));
  TDirAlignWithList& list = Rules.AlignWiths();
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TDirAlignWithItem* item = list.Items(i);
    if (item->IsRegExp() || !VtAnsiSameText(item->PathMask(), path)) continue;
    const std::string& src = item->LeftIsSrc() ? leftName : rightName;
    const std::string& dst = item->LeftIsSrc() ? rightName : leftName;
    if (VtAnsiSameText(item->FindText(), src) || VtAnsiSameText(item->ReplaceText(), dst)) list.Delete(i);
  }
  if (!VtAnsiSameText(leftName, rightName)) {
    list.Insert(0, &TDirAlignWithItem::ClassRec);
    TDirAlignWithItem* item = list.Items(0);
    item->SetFindStr(leftName);
    item->SetIsRegExp(false);
    item->SetLeftIsSrc(true);
    item->SetPathMask(path);
    item->SetReplaceStr(rightName);
  }
  return true;
}

std::string DirMenuCaptionName(std::string_view Name)
{
  std::string out;
  out.reserve(Name.size());
  for (const char c : Name) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}
