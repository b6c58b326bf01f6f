/*
 * Keeps a tree of named, typed action nodes and stores it as nested lists of "Name: Kind" strings.
 * WriteNodes can write just the additions and changes against an ancestor tree, and ReadNodes
 * merges such a list into the nodes already present. Both sides identify a node among its siblings
 * by name and kind through UiActionChildIndexOf, and both rely on UiActionKindIsContainer to know
 * where a nested list follows.
 */
#include "UiActionTree.h"

#include "VtClasses.h"
#include "VtStreams.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The position is the numeric value of TUiActionNodeKind, so the order must match the enum. These
// words are also what streams contain, so a changed spelling makes stored trees unreadable.
constexpr std::array<std::string_view, 12> ActionKindNames = {
    "Root",       "Menu",        "MenuItem",        "SeparatorItem", "SubmenuItem", "PopupMenu",
    "Toolbar",    "ToolButton",  "SeparatorButton", "SubmenuButton", "ComboBox",    "TreeButton",
};

constexpr std::string_view NodeSeparator = ": ";

// Last is inclusive: insertion passes the count, access to an existing child the count less one,
// which refuses every index when there are no children.
void CheckIndex(int Index, int Last)
{
  if (Index < 0 || Index > Last) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Copies names and kinds only, not NotEdit, and adds to whatever Dest already holds.
void CopyChildren(TUiActionNode& Dest, const TUiActionNode& Source)
{
  for (const std::unique_ptr<TUiActionNode>& child : Source.Children)
    CopyChildren(Dest.Add(child->Name, child->Kind), *child);
}

void MarkNotEdit(TUiActionNode& Node, const TUiActionNode* Ancestor)
{
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
    const int index = Ancestor ? UiActionChildIndexOf(*Ancestor, child->Name, child->Kind) : -1;
    child->NotEdit = index >= 0;
    // Below a node without a counterpart the ancestor is null, so its whole subtree is marked
    // false.
    MarkNotEdit(*child, index >= 0 ? &Ancestor->Child(index) : nullptr);
  }
}

// Merges one list into Node. A known node is reused and moves the insertion point behind it; a new
// one is inserted at that point. With A, B, C present, reading B, X sets the position to 1, then
// 2, and gives A, B, X, C.
void ReadList(TUiActionTree& Tree, TUiActionNode& Node, IUiNodesReader& Reader)
{
  Reader.ReadListBegin();
  int position = 0;
  while (!Reader.EndOfList()) {
    const std::string text = Reader.ReadString();
    std::string name;
    TUiActionNodeKind kind;
    if (!UiStrToActionNode(text, name, kind)) throw EReadError("Invalid action tree node '" + text + "'");
    const int existing = UiActionChildIndexOf(Node, name, kind);
    if (existing >= 0) position = existing;
    TUiActionNode& child = existing >= 0 ? Node.Child(existing) : Tree.InsertChildEx(Node, position, name, kind);
    // Each container is followed by its own list, even an empty one; skipping it would put the
    // reader out of step.
    if (UiActionKindIsContainer(kind)) ReadList(Tree, child, Reader);
    ++position;
  }
  Reader.ReadListEnd();
}

// Writes Node's list as differences from Ancestor, or in full when Ancestor is null.
void WriteList(const TUiActionNode& Node, const TUiActionNode* Ancestor, IUiNodesWriter& Writer)
{
  Writer.WriteListBegin();
  const auto counterpart = [&](const TUiActionNode& Child) -> const TUiActionNode* {
    const int index = Ancestor ? UiActionChildIndexOf(*Ancestor, Child.Name, Child.Kind) : -1;
    return index >= 0 ? &Ancestor->Child(index) : nullptr;
  };
  for (int i = 0; i < Node.Count(); ++i) {
    const TUiActionNode& child = Node.Child(i);
    const TUiActionNode* match = counterpart(child);
    // With ancestor A, B and tree A, X, B, A is written because X after it is new, then X, while
    // the unchanged B at the end is skipped. Reading that back over A, B finds A at 0 and inserts
    // X at 1.
    if (match && UiActionNodeEquals(child, *match)) {
      // Unchanged: written only as the anchor of the new nodes after it.
      if (i + 1 == Node.Count() || counterpart(Node.Child(i + 1))) continue;
      Writer.WriteString(UiActionNodeToStr(child.Name, child.Kind));
      // ReadList expects a list after every container, and an empty one adds nothing to the
      // existing node.
      if (UiActionKindIsContainer(child.Kind)) {
        Writer.WriteListBegin();
        Writer.WriteListEnd();
      }
      continue;
    }
    Writer.WriteString(UiActionNodeToStr(child.Name, child.Kind));
    // A changed container is compared with its counterpart level by level; a new one has a null
    // match, so everything in it is written.
    if (UiActionKindIsContainer(child.Kind)) WriteList(child, match, Writer);
  }
  Writer.WriteListEnd();
}

}  // namespace

// This decides which nodes have a list in the stream, so reclassifying a kind changes how stored
// trees are read.
bool UiActionKindIsContainer(TUiActionNodeKind Kind)
{
  switch (Kind) {
  case actnRoot:
  case actnMenu:
  case actnSubmenuItem:
  case actnPopupMenu:
  case actnToolbar:
  case actnSubmenuButton:
    return true;
  default:
    return false;
  }
}

TUiActionNode& TUiActionNode::Add(std::string AName, TUiActionNodeKind AKind)
{
  auto node = std::make_unique<TUiActionNode>();
  node->Name = std::move(AName);
  node->Kind = AKind;
  Children.push_back(std::move(node));
  return *Children.back();
}

std::string UiActionKindToStr(TUiActionNodeKind Kind)
{
  return Kind < ActionKindNames.size() ? std::string(ActionKindNames[Kind]) : std::string();
}

bool UiStrToActionKind(std::string_view Text, TUiActionNodeKind& Kind)
{
  const auto it = std::find(ActionKindNames.begin(), ActionKindNames.end(), Text);
  if (it == ActionKindNames.end()) return false;
  Kind = static_cast<TUiActionNodeKind>(it - ActionKindNames.begin());
  return true;
}

std::string UiActionNodeToStr(std::string_view Name, TUiActionNodeKind Kind)
{
  if (Kind == actnRoot) return "Root";
  return std::string(Name) + std::string(NodeSeparator) + UiActionKindToStr(Kind);
}

bool UiStrToActionNode(std::string_view Text, std::string& Name, TUiActionNodeKind& Kind)
{
  if (Text == "Root") {
    Name.clear();
    Kind = actnRoot;
    return true;
  }
  const std::size_t separator = Text.find(NodeSeparator);
  // The text is split at the first separator: "File: Menu" gives the name "File" and the kind
  // actnMenu.
  if (separator == std::string_view::npos) return false;
  // The root is never stored as a node.
  if (!UiStrToActionKind(Text.substr(separator + NodeSeparator.size()), Kind) || Kind == actnRoot) return false;
  Name = Text.substr(0, separator);
  return true;
}

int UiActionChildIndexOf(const TUiActionNode& Node, std::string_view Name, TUiActionNodeKind Kind)
{
  // The search runs from the end, so among siblings with the same name and kind the last one is
  // found.
  for (int i = Node.Count() - 1; i >= 0; --i)
    if (Node.Child(i).Kind == Kind && Node.Child(i).Name == Name) return i;
  return -1;
}

// Compares whole subtrees, order included. NotEdit is left out, so the marks set by NodesStored do
// not affect its answer.
bool UiActionNodeEquals(const TUiActionNode& A, const TUiActionNode& B)
{
  if (A.Count() != B.Count() || A.Name != B.Name || A.Kind != B.Kind) return false;
  for (int i = 0; i < A.Count(); ++i)
    if (!UiActionNodeEquals(A.Child(i), B.Child(i))) return false;
  return true;
}

// ---------------------------------------------------------------------------
// TUiActionTree

TUiActionNode& TUiActionTree::InsertChild(TUiActionNode& Node, int Index)
{
  // An index equal to the count is allowed and appends.
  CheckIndex(Index, Node.Count());
  // Room grows by at least ten entries at a time. The list holds pointers, so references to
  // existing nodes survive the reallocation.
  if (Node.Children.size() == Node.Children.capacity()) Node.Children.reserve(Node.Children.capacity() + 10);
  return **Node.Children.insert(Node.Children.begin() + Index, std::make_unique<TUiActionNode>());
}

TUiActionNode& TUiActionTree::InsertChildEx(TUiActionNode& Node, int Index, std::string AName, TUiActionNodeKind AKind)
{
  TUiActionNode& child = InsertChild(Node, Index);
  child.Name = std::move(AName);
  child.Kind = AKind;
  return child;
}

void TUiActionTree::DeleteChild(TUiActionNode& Node, int Index)
{
  CheckIndex(Index, Node.Count() - 1);
  // Out of the list first, so nothing reaches the child while it goes.
  std::unique_ptr<TUiActionNode> child = std::move(Node.Children[static_cast<std::size_t>(Index)]);
  Node.Children.erase(Node.Children.begin() + Index);
  // Clear and DeleteChild call each other, so the subtree is destroyed from its leaves up;
  // references to any node in it are invalid afterwards.
  Clear(*child);
}

void TUiActionTree::MoveChild(TUiActionNode& Node, int From, int To)
{
  CheckIndex(From, Node.Count() - 1);
  CheckIndex(To, Node.Count() - 1);
  if (From == To) return;
  auto& children = Node.Children;
  // To is the child's final index. In A, B, C, D, moving 0 to 2 gives B, C, A, D, and moving 2 to
  // 0 gives C, A, B, D.
  if (From < To)
    std::rotate(children.begin() + From, children.begin() + From + 1, children.begin() + To + 1);
  else
    std::rotate(children.begin() + To, children.begin() + From, children.begin() + From + 1);
}

void TUiActionTree::Clear(TUiActionNode& Node)
{
  // Going from the last child down, each removal leaves the remaining indexes unchanged.
  for (int i = Node.Count() - 1; i >= 0; --i) DeleteChild(Node, i);
  Node.Children.clear();
  Node.Children.shrink_to_fit();
}

void TUiActionTree::Assign(TPersistent* Source)
{
  const auto* source = dynamic_cast<const TUiActionTree*>(Source);
  if (!source) {
    TComponent::Assign(Source);
    return;
  }
  // Without this, assigning a tree to itself would clear the nodes about to be copied.
  if (source == this) return;
  Clear(Root);
  CopyChildren(Root, source->Root);
}

// Besides answering, this refreshes every NotEdit mark when there is an ancestor; without one the
// marks stay as they were and any child at all makes the tree stored.
bool TUiActionTree::NodesStored(const TUiActionTree* Ancestor)
{
  if (!Ancestor) return Root.Count() > 0;
  MarkNotEdit(Root, &Ancestor->Root);
  return !UiActionNodeEquals(Root, Ancestor->Root);
}

void TUiActionTree::ReadNodes(IUiNodesReader& Reader)
{
  // Root is not cleared first: a list written against an ancestor needs the ancestor's nodes in
  // place to find its anchors.
  ReadList(*this, Root, Reader);
}

void TUiActionTree::WriteNodes(IUiNodesWriter& Writer, const TUiActionTree* Ancestor) const
{
  WriteList(Root, Ancestor ? &Ancestor->Root : nullptr, Writer);
}
