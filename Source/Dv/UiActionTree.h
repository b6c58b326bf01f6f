// The action tree: the declared layout of a command module's menus, context
// menus and toolbars, one named node per menu, item, separator, submenu,
// toolbar and toolbar control.
//
// Its stored form ("Nodes") is a nested list of strings: the root's children
// in order, each node one string "Name: Kind", a node of a container kind
// followed by its own nested list (also when empty). A module that inherits
// another's tree stores only what differs; reading merges into the tree read
// before it: a node that exists already is an anchor, and new nodes go right
// after the last anchor named before them.
#pragma once

#include "VtComponent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Stored by name without the "actn" prefix.
enum TUiActionNodeKind : std::uint8_t {
  actnRoot,
  actnMenu,
  actnMenuItem,
  actnSeparatorItem,
  actnSubmenuItem,
  actnPopupMenu,
  actnToolbar,
  actnToolButton,
  actnSeparatorButton,
  actnSubmenuButton,
  actnComboBox,
  actnTreeButton,
};

// Kinds whose node carries a child list in the stored form.
bool UiActionKindIsContainer(TUiActionNodeKind Kind);

// One node. A parent owns its children; names need not be unique (lookups
// match name and kind together).
struct TUiActionNode {
  std::string Name;  // empty for the root
  TUiActionNodeKind Kind = actnRoot;
  // Set while the tree is written against an ancestor, on every node the
  // ancestor's tree also has.
  bool NotEdit = false;
  std::vector<std::unique_ptr<TUiActionNode>> Children;  // in order

  int Count() const { return static_cast<int>(Children.size()); }
  TUiActionNode& Child(int Index) const { return *Children[static_cast<std::size_t>(Index)]; }
  // Appends a child and answers it.
  TUiActionNode& Add(std::string AName, TUiActionNodeKind AKind);
};

// "MenuItem" for actnMenuItem.
std::string UiActionKindToStr(TUiActionNodeKind Kind);
// The kind of that stored name (exact match); false for none.
bool UiStrToActionKind(std::string_view Text, TUiActionNodeKind& Kind);
// "Root" for the root, otherwise "Name: Kind" ("Session: Menu").
std::string UiActionNodeToStr(std::string_view Name, TUiActionNodeKind Kind);
// The inverse; false when the kind part names no kind (or the ": " is missing).
bool UiStrToActionNode(std::string_view Text, std::string& Name, TUiActionNodeKind& Kind);
// The index of the last child with that name and kind; -1 for none.
int UiActionChildIndexOf(const TUiActionNode& Node, std::string_view Name, TUiActionNodeKind Kind);
// Same name, kind and children, recursively.
bool UiActionNodeEquals(const TUiActionNode& A, const TUiActionNode& B);

// What the tree needs of the design reader and writer: the nested string
// lists of a stored property.
class IUiNodesReader {
public:
  virtual ~IUiNodesReader() = default;
  virtual void ReadListBegin() = 0;
  virtual bool EndOfList() = 0;
  virtual std::string ReadString() = 0;
  virtual void ReadListEnd() = 0;
};

class IUiNodesWriter {
public:
  virtual ~IUiNodesWriter() = default;
  virtual void WriteListBegin() = 0;
  virtual void WriteString(const std::string& Value) = 0;
  virtual void WriteListEnd() = 0;
};

class TUiActionTree : public TComponent {
public:
  explicit TUiActionTree(TComponent* AOwner) : TComponent(AOwner) {}

  TUiActionNode Root;

  // A new empty node at Index of Node's children (0..Count); the child list
  // grows by 10 when full. A bad index raises EListError.
  TUiActionNode& InsertChild(TUiActionNode& Node, int Index);
  TUiActionNode& InsertChildEx(TUiActionNode& Node, int Index, std::string AName, TUiActionNodeKind AKind);
  // Frees the child and its subtree. A bad index raises EListError.
  void DeleteChild(TUiActionNode& Node, int Index);
  // Moves a child within Node. A bad index raises EListError.
  void MoveChild(TUiActionNode& Node, int From, int To);
  // Frees Node's children, the last first.
  void Clear(TUiActionNode& Node);
  // Copies another tree node by node; other sources raise EConvertError.
  void Assign(TPersistent* Source) override;

  // Whether the tree is stored: without an ancestor when the root has
  // children; against one, when it differs (NotEdit is set on the way).
  bool NodesStored(const TUiActionTree* Ancestor);
  // Merges a stored list into the tree. A node whose kind is unknown raises
  // EReadError naming its text.
  void ReadNodes(IUiNodesReader& Reader);
  // Writes the tree, against Ancestor's when given: what differs, plus the
  // unchanged node before each run of new ones as their anchor.
  void WriteNodes(IUiNodesWriter& Writer, const TUiActionTree* Ancestor) const;
};
