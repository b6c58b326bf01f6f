// The patch tree of the text patch view: the files of a patch of several
// items as a tree of their paths, built from each item's left (old) and right
// (new) path and description.
//
// A build splits every path at one delimiter, fixed at the first path that
// holds a backslash (tried first) or a slash; folders are paired from the
// file name outwards (a shorter path gets empty outer names), a chain of
// single folders, or a folder holding a single file, becomes one node of
// joined names, and a folder name that pairs with two different names on the
// other side makes the whole build a flat list of whole path pairs. The root
// names are the descriptions common to every item that are not time stamps.
// The entries for the tree control then carry one caption each, with
// " <--> " between the two names where they differ.
//
// The build is plain values, no control and no session. The tree control
// is reached through the functions at the end, so that the text view's
// units need not include the control's header (ViewTextPatchTree.cpp).
#pragma once

#include "VtClasses.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class TComponent;
class TUiSimpleTreeView;
class TWinControl;

// Left (old) and right (new).
using TTextPatchIds = std::array<std::string, 2>;

// The children of a tree value (TTextPatchNode, TTextPatchEntry): a vector
// that frees the whole subtree below it through a list of its own, never by
// recursion, since a patch names paths of any depth. Moved, never copied.
template <class T>
class TTextPatchChildren : public std::vector<T> {
public:
  TTextPatchChildren() = default;
  TTextPatchChildren(const TTextPatchChildren&) = delete;
  TTextPatchChildren& operator=(const TTextPatchChildren&) = delete;
  TTextPatchChildren(TTextPatchChildren&&) noexcept = default;
  TTextPatchChildren& operator=(TTextPatchChildren&& Other) noexcept
  {
    TTextPatchChildren old(std::move(static_cast<std::vector<T>&>(*this)));
    std::vector<T>::operator=(std::move(Other));
    return *this;
  }
  ~TTextPatchChildren()
  {
    std::vector<T> pending(std::make_move_iterator(this->begin()), std::make_move_iterator(this->end()));
    this->clear();
    while (!pending.empty()) {
      T last = std::move(pending.back());
      pending.pop_back();
      for (T& child : last.Children) pending.push_back(std::move(child));
      last.Children.clear();
    }
  }

private:
  explicit TTextPatchChildren(std::vector<T>&& Items) : std::vector<T>(std::move(Items)) {}
};

// One node of a build: a folder (Index -1; also the root) or a file (the
// patch item's index), its children in insertion order.
struct TTextPatchNode {
  TTextPatchIds Ids;
  std::int32_t Index = -1;
  TTextPatchChildren<TTextPatchNode> Children;
};

// What the build reads of one patch item.
struct TTextPatchItemNames {
  TTextPatchIds Specs;
  TTextPatchIds Descs;
};

// One entry of the tree control: its caption, the item index of a file
// (-1 for a folder) and the entries under it.
struct TTextPatchEntry {
  std::string Caption;
  std::int32_t Index = -1;
  TTextPatchChildren<TTextPatchEntry> Children;
};

class TTextPatchTreeBuilder {
public:
  // The root of the tree of Items (see the head of this file).
  TTextPatchNode Build(const std::vector<TTextPatchItemNames>& Items);

  // The components of Spec: split at the delimiter (fixed by the first path
  // that has one), empty ones dropped, a leading delimiter kept on the first.
  std::vector<std::string> SpecToIds(const std::string& Spec);
  // The folder child of Node that Ids names on either side (taking the other
  // side's name when it had none), a new folder when none does; nullptr when
  // the found folder already pairs with another name on the other side.
  TTextPatchNode* PatchNodeOfDir(TTextPatchNode& Node, const TTextPatchIds& Ids);
  static TTextPatchNode& PatchNodeAdd(TTextPatchNode& Node, const TTextPatchIds& Ids, std::int32_t Index);
  // Merges every non-root node with exactly one child into that child,
  // innermost first (an explicit stack, for any depth).
  void PatchNodeSimplify(TTextPatchNode& Node, bool IsRoot);
  // The delimiter of this build ('/' until a path has one).
  char Delimiter() const { return FDelim ? FDelim : '/'; }

private:
  char FDelim = 0;
};

// The caption of Ids: one name when the other is empty or both are equal,
// else both with " <--> " between; with Other's two different names (the
// root's descriptions) each name followed by its description.
std::string TextPatchIdToCaption(const TTextPatchIds& Ids, const TTextPatchIds* Other);

// The entries of a built root: a root without both names adds its children
// at the top; a root with one child hands its names to that child's caption.
// A file whose caption would be empty (an item without paths) is captioned
// Unnamed with its 1-based item number in place of "%d".
std::vector<TTextPatchEntry> TextPatchEntries(TTextPatchNode Root, const std::string& Unnamed);

// A description holding a four-digit year and a time of day.
bool TextPatchDescIsTimeStamp(const std::string& Desc);

// --- The tree control of a patch view

// A simple tree view owned by Owner and parented to Parent, aligned to its
// top, of Entries (every folder expanded; a file's tag is its item index),
// as high as its rows but at most ten rows (more scroll). Nothing is current.
TUiSimpleTreeView* TextPatchTreeCreate(TComponent* Owner, TWinControl* Parent,
                                       const std::vector<TTextPatchEntry>& Entries);
TWinControl* TextPatchTreeControl(TUiSimpleTreeView& Tree);
// The current-node notice (a move by key, mouse or command).
void TextPatchTreeSetOnCurChanged(TUiSimpleTreeView& Tree, TNotifyEvent Event);
// The item index of the current node; -1 when it is no file (or none).
std::int32_t TextPatchTreeCurIndex(TUiSimpleTreeView& Tree);
// Moves to the file of item Index; false when the tree has none.
bool TextPatchTreeMoveToIndex(TUiSimpleTreeView& Tree, std::int32_t Index);
// Moves to the next (previous) file in tree order from the current node (from
// the start without one); false when there is none.
bool TextPatchTreeStep(TUiSimpleTreeView& Tree, bool Next);

// One row of the tree as shown: its caption, level (0 at the top) and item
// index (-1 a folder).
struct TTextPatchTreeRow {
  std::string Caption;
  std::int32_t Level = 0;
  std::int32_t Index = -1;
};
std::vector<TTextPatchTreeRow> TextPatchTreeRows(TUiSimpleTreeView& Tree);
int TextPatchTreeRowHeight(TUiSimpleTreeView& Tree);
// The control that takes the tree's mouse and paints its rows.
TWinControl* TextPatchTreeBody(TUiSimpleTreeView& Tree);
