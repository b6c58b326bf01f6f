// The patch tree's build from the items' paths and descriptions, and its
// tree control (ViewTextPatch.h).
#include "ViewTextPatch.h"

#include "UiControls.h"
#include "UiSimpleTree.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <array>
#include <regex>
#include <utility>

namespace {

// The other side of a left-right pair.
constexpr std::size_t OtherOf(std::size_t Side) { return 1 - Side; }

// The most rows the tree shows before it scrolls.
constexpr int PatchTreeMaxRows = 10;

// A file's row (a folder's tag is -1; the root is no row).
bool PatchNodeIsFile(const TUiSimpleTreeView& Tree, PVtNode Node)
{
  return Node && Node != Tree.GetItems().Root() && TVtMapTree::IsLeaf(Node) && Tree.GetItems().GetTag(Node) >= 0;
}

// The entries under Parent, in order; an explicit stack walks any depth.
void PatchTreeAddEntries(TUiSimpleTree& Tree, PVtNode Parent, const std::vector<TTextPatchEntry>& Entries)
{
  struct TFrame {
    const std::vector<TTextPatchEntry>* Entries;
    std::size_t Next;
    PVtNode Parent;
  };
  std::vector<TFrame> stack{{&Entries, 0, Parent}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Entries->size()) {
      stack.pop_back();
      continue;
    }
    const TTextPatchEntry& entry = (*top.Entries)[top.Next++];
    PVtNode node = Tree.AddNode(top.Parent, entry.Index >= 0, entry.Caption, -1, entry.Index);
    if (!entry.Children.empty()) stack.push_back({&entry.Children, 0, node});
  }
}

// The root's own rule: without both names its children go to the top; with
// one child it hands its names to that child's caption.
void PatchEntriesRootNames(TTextPatchNode& Root)
{
  if (Root.Ids[0].empty() || Root.Ids[1].empty()) {
    Root.Ids = {};
  } else if (Root.Children.size() == 1) {
    TTextPatchNode& child = Root.Children.front();
    if (const std::string caption = TextPatchIdToCaption(child.Ids, &Root.Ids); !caption.empty()) {
      child.Ids = {caption, caption};
      Root.Ids = {};
    }
  }
}

// The entries of Root and everything below it, appended to Entries: a node
// without a caption adds its children in its place. The stack holds, per
// node being walked, where its children's entries go; only the top target
// grows while deeper ones are walked, so no pointer on it moves.
void PatchEntriesAdd(std::vector<TTextPatchEntry>& Entries, TTextPatchNode& Root, const std::string& Unnamed)
{
  PatchEntriesRootNames(Root);
  struct TFrame {
    TTextPatchNode* Node;
    std::size_t Next;
    std::vector<TTextPatchEntry>* Target;
  };
  std::vector<TFrame> stack;
  const auto enter = [&](TTextPatchNode& Node, std::vector<TTextPatchEntry>& Parent, bool IsRoot) {
    std::string caption = TextPatchIdToCaption(Node.Ids, nullptr);
    if (caption.empty() && !IsRoot && Node.Index >= 0) caption = Format(Unnamed, {Node.Index + 1});
    std::vector<TTextPatchEntry>* target = &Parent;
    if (!caption.empty()) {
      Parent.push_back({std::move(caption), Node.Index, {}});
      target = &Parent.back().Children;
    }
    stack.push_back({&Node, 0, target});
  };
  enter(Root, Entries, true);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    TTextPatchNode& child = top.Node->Children[top.Next++];
    enter(child, *top.Target, false);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Building the nodes

std::vector<std::string> TTextPatchTreeBuilder::SpecToIds(const std::string& Spec)
{
  if (!FDelim) {
    if (Spec.find('\\') != std::string::npos)
      FDelim = '\\';
    else if (Spec.find('/') != std::string::npos)
      FDelim = '/';
  }
  std::vector<std::string> ids;
  if (!FDelim) {
    if (!Spec.empty()) ids.push_back(Spec);
    return ids;
  }
  const bool leading = !Spec.empty() && Spec.front() == FDelim;
  std::size_t start = 0;
  while (start <= Spec.size()) {
    std::size_t end = Spec.find(FDelim, start);
    if (end == std::string::npos) end = Spec.size();
    if (end > start) ids.push_back(Spec.substr(start, end - start));
    start = end + 1;
  }
  if (leading) {
    if (ids.empty())
      ids.emplace_back(1, FDelim);
    else
      ids.front().insert(ids.front().begin(), FDelim);
  }
  return ids;
}

TTextPatchNode& TTextPatchTreeBuilder::PatchNodeAdd(TTextPatchNode& Node, const TTextPatchIds& Ids,
                                                    std::int32_t Index)
{
  Node.Children.push_back({Ids, Index, {}});
  return Node.Children.back();
}

TTextPatchNode* TTextPatchTreeBuilder::PatchNodeOfDir(TTextPatchNode& Node, const TTextPatchIds& Ids)
{
  for (std::size_t side = 0; side < 2; ++side) {
    if (Ids[side].empty()) continue;
    for (TTextPatchNode& child : Node.Children) {
      if (child.Index >= 0 || child.Ids[side] != Ids[side]) continue;
      std::string& other = child.Ids[OtherOf(side)];
      const std::string& wanted = Ids[OtherOf(side)];
      if (other.empty())
        other = wanted;
      else if (!wanted.empty() && other != wanted)
        return nullptr;  // the folder pairs with two different folders
      return &child;
    }
  }
  return &PatchNodeAdd(Node, Ids, -1);
}

void TTextPatchTreeBuilder::PatchNodeSimplify(TTextPatchNode& Node, bool IsRoot)
{
  // Merging a node into its only child until it has none or several gives
  // what merging innermost first gives; each side's names are joined once,
  // so a chain of any length costs its length. An explicit stack walks the
  // folders below.
  std::vector<TTextPatchNode*> stack{&Node};
  while (!stack.empty()) {
    TTextPatchNode& node = *stack.back();
    stack.pop_back();
    if (!(IsRoot && &node == &Node) && node.Children.size() == 1) {
      std::array<std::vector<std::string>, 2> parts;
      for (std::size_t side = 0; side < 2; ++side)
        if (!node.Ids[side].empty()) parts[side].push_back(std::move(node.Ids[side]));
      while (node.Children.size() == 1) {
        TTextPatchNode child = std::move(node.Children.front());
        for (std::size_t side = 0; side < 2; ++side)
          if (!child.Ids[side].empty()) parts[side].push_back(std::move(child.Ids[side]));
        node.Index = child.Index;
        node.Children = std::move(child.Children);
      }
      for (std::size_t side = 0; side < 2; ++side) {
        std::string joined;
        for (const std::string& part : parts[side]) {
          if (!joined.empty()) joined += Delimiter();
          joined += part;
        }
        node.Ids[side] = std::move(joined);
      }
    }
    for (TTextPatchNode& child : node.Children)
      if (child.Index < 0) stack.push_back(&child);
  }
}

TTextPatchNode TTextPatchTreeBuilder::Build(const std::vector<TTextPatchItemNames>& Items)
{
  FDelim = 0;
  TTextPatchNode root;
  bool failed = false;
  for (std::size_t i = 0; i < Items.size() && !failed; ++i) {
    std::vector<std::string> left = SpecToIds(Items[i].Specs[0]);
    std::vector<std::string> right = SpecToIds(Items[i].Specs[1]);
    const std::size_t m = std::max(left.size(), right.size());
    // Aligned from the file name: the shorter path has no outer folders.
    left.insert(left.begin(), m - left.size(), std::string());
    right.insert(right.begin(), m - right.size(), std::string());
    const auto index = static_cast<std::int32_t>(i);
    if (m == 0) {
      PatchNodeAdd(root, {}, index);
      continue;
    }
    TTextPatchNode* node = &root;
    for (std::size_t k = 0; k + 1 < m && node; ++k) node = PatchNodeOfDir(*node, {left[k], right[k]});
    if (!node) {
      failed = true;
      break;
    }
    PatchNodeAdd(*node, {left[m - 1], right[m - 1]}, index);
  }
  if (failed) {
    root.Children.clear();
    for (std::size_t i = 0; i < Items.size(); ++i) PatchNodeAdd(root, Items[i].Specs, static_cast<std::int32_t>(i));
  } else {
    PatchNodeSimplify(root, true);
  }
  // The root's names: a description every item shares, not a time stamp.
  if (!Items.empty())
    for (std::size_t side = 0; side < 2; ++side) {
      const std::string& first = Items.front().Descs[side];
      bool common = !TextPatchDescIsTimeStamp(first);
      for (std::size_t i = 1; i < Items.size() && common; ++i) common = Items[i].Descs[side] == first;
      root.Ids[side] = common ? first : std::string();
    }
  return root;
}

bool TextPatchDescIsTimeStamp(const std::string& Desc)
{
  static const std::regex year(R"(\b(19|20)\d\d\b)");
  static const std::regex time(R"(\b\d\d:\d\d:\d\d\b)");
  return std::regex_search(Desc, year) && std::regex_search(Desc, time);
}

std::string TextPatchIdToCaption(const TTextPatchIds& Ids, const TTextPatchIds* Other)
{
  const std::string& l = Ids[0];
  const std::string& r = Ids[1];
  if (l.empty()) return r;
  if (r.empty()) return l;
  if (Other && !(*Other)[0].empty() && !(*Other)[1].empty() && (*Other)[0] != (*Other)[1])
    return l + " " + (*Other)[0] + " <--> " + (r != l ? r + " " : std::string()) + (*Other)[1];
  return l == r ? l : l + " <--> " + r;
}

std::vector<TTextPatchEntry> TextPatchEntries(TTextPatchNode Root, const std::string& Unnamed)
{
  std::vector<TTextPatchEntry> entries;
  PatchEntriesAdd(entries, Root, Unnamed);
  return entries;
}


// ---------------------------------------------------------------------------
// The tree control

TUiSimpleTreeView* TextPatchTreeCreate(TComponent* Owner, TWinControl* Parent,
                                       const std::vector<TTextPatchEntry>& Entries)
{
  auto* tree = new TUiSimpleTreeView(Owner);
  tree->SetName("PatchTreeView");
  tree->SetAlign(alTop);
  tree->SetHeight(UiScaleFrom96(tree, 21));
  tree->SetParent(Parent);
  tree->SetTabOrder(0);
  tree->SetTop(0);
  TUiSimpleTree& nodes = tree->GetItems();
  tree->BeginUpdate();
  PatchTreeAddEntries(nodes, nullptr, Entries);
  nodes.ExpandAll(nodes.Root());
  tree->EndUpdate();
  tree->SetClientHeight(std::min(nodes.VisibleCount(), PatchTreeMaxRows) * tree->RowHeight());
  return tree;
}

TWinControl* TextPatchTreeControl(TUiSimpleTreeView& Tree) { return &Tree; }

void TextPatchTreeSetOnCurChanged(TUiSimpleTreeView& Tree, TNotifyEvent Event) { Tree.OnCurChanged = Event; }

std::int32_t TextPatchTreeCurIndex(TUiSimpleTreeView& Tree)
{
  PVtNode node = Tree.Cur().Node;
  return PatchNodeIsFile(Tree, node) ? static_cast<std::int32_t>(Tree.GetItems().GetTag(node)) : -1;
}

bool TextPatchTreeMoveToIndex(TUiSimpleTreeView& Tree, std::int32_t Index)
{
  const TUiSimpleTree& nodes = Tree.GetItems();
  for (PVtNode node = nodes.Next(true, nullptr); node; node = nodes.Next(true, node))
    if (PatchNodeIsFile(Tree, node) && nodes.GetTag(node) == Index) {
      Tree.CmdMoveToNode(node);
      return true;
    }
  return false;
}

bool TextPatchTreeStep(TUiSimpleTreeView& Tree, bool Next)
{
  const TUiSimpleTree& nodes = Tree.GetItems();
  for (PVtNode node = nodes.Next(Next, Tree.Cur().Node); node; node = nodes.Next(Next, node))
    if (PatchNodeIsFile(Tree, node)) {
      Tree.CmdMoveToNode(node);
      return true;
    }
  return false;
}

std::vector<TTextPatchTreeRow> TextPatchTreeRows(TUiSimpleTreeView& Tree)
{
  std::vector<TTextPatchTreeRow> rows;
  TUiSimpleTree& nodes = Tree.GetItems();
  for (PVtNode node = nodes.NextVisible(true, nullptr); node; node = nodes.NextVisible(true, node)) {
    const bool file = PatchNodeIsFile(Tree, node);
    rows.push_back({nodes.GetText(node), TVtMapTree::Level(node), file ? static_cast<std::int32_t>(nodes.GetTag(node)) : -1});
  }
  return rows;
}

int TextPatchTreeRowHeight(TUiSimpleTreeView& Tree) { return Tree.RowHeight(); }

TWinControl* TextPatchTreeBody(TUiSimpleTreeView& Tree) { return &Tree.Body(); }
