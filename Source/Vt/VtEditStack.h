// The undo and redo history of every editable component: a flat list of edit
// items with a list of groups over it (undo and redo always act on a whole
// group), the base class of edit items, and the compound items and builders
// with which an owner bundles several items into one.
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// The action asked of an item.
enum TVtEditKind : std::uint8_t {
  ekAdd,   // perform the edit for the first time
  ekRedo,
  ekUndo,
};

// An opaque state (typically caret and selection) captured by the owner. The
// block comes from std::malloc; the stack owns it from then on and frees it.
struct TVtEditStateFree {
  void operator()(void* P) const { std::free(P); }
};
using TVtEditState = std::unique_ptr<void, TVtEditStateFree>;
// Captures a state; may be empty (no state captured).
using TVtPointerFunc = std::function<void*()>;
// Asks the owner to restore a state.
using TVtEditRestoreEvent = TVtMethodEvent<void*>;

// Base of every undoable edit.
class TVtEditItem {
public:
  TVtEditItem() = default;
  TVtEditItem(const TVtEditItem&) = delete;
  TVtEditItem& operator=(const TVtEditItem&) = delete;
  virtual ~TVtEditItem() = default;

  // Performs the edit for ekAdd and ekRedo, reverses it for ekUndo.
  virtual void Edit(TVtEditKind /*Kind*/) {}
  // True when the last Edit failed.
  virtual bool Error() const { return false; }
};
using TVtEditItemPtr = std::unique_ptr<TVtEditItem>;
using TVtEditItemDynArray = std::vector<TVtEditItemPtr>;

// Several items performed as one: first to last, undone last to first.
class TVtEditListItem : public TVtEditItem {
public:
  explicit TVtEditListItem(TVtEditItemDynArray AItems) : FItems(std::move(AItems)) {}
  void Edit(TVtEditKind Kind) override;
  const TVtEditItemDynArray& Items() const { return FItems; }

private:
  TVtEditItemDynArray FItems;
};

// An item with one child (or none); subclasses add their own work before or
// after calling this Edit, which passes the kind to the child.
class TVtEditParentItem : public TVtEditItem {
public:
  void Edit(TVtEditKind Kind) override;
  TVtEditItem* Child() const { return FChild.get(); }
  // Frees a previous child.
  void SetChild(TVtEditItemPtr AChild) { FChild = std::move(AChild); }

private:
  TVtEditItemPtr FChild;
};

// A list item with a child, which runs first for every kind.
class TVtEditParentListItem : public TVtEditListItem {
public:
  TVtEditParentListItem(TVtEditItemDynArray AItems, TVtEditItemPtr AChild)
      : TVtEditListItem(std::move(AItems)), FChild(std::move(AChild)) {}
  void Edit(TVtEditKind Kind) override;
  TVtEditItem* Child() const { return FChild.get(); }

private:
  TVtEditItemPtr FChild;
};

// A list of items being built; it owns them until ToItem hands them over.
struct TVtEditList {
  TVtEditItemDynArray Items;

  int Count() const { return static_cast<int>(Items.size()); }
  // Appends; with DoEdit the item is performed first (ekAdd), so that an
  // item whose edit raised is freed instead of being kept unperformed.
  void Add(TVtEditItemPtr Item, bool DoEdit);
  // Frees the items from First to the end.
  void DeleteEnd(int First);
  void Clear() { Items.clear(); }
  // Takes back the performed items, last first, and frees them: a list that
  // raised while it was built leaves nothing changed. An undo that raises is
  // passed over (it runs on the state its own edit left).
  void UndoClear();
  // One item for the whole list, which is left empty: with no items Child
  // itself (possibly none); with one item that item, with Child as its child
  // (the item must then be a TVtEditParentItem, else EInvalidCast is raised
  // and the list keeps its item); with more, a TVtEditListItem, or a
  // TVtEditParentListItem when Child is given.
  TVtEditItemPtr ToItem(TVtEditItemPtr Child = nullptr);
};

// A list of performed items with one child, being built.
struct TVtEditParentList {
  TVtEditList List;
  TVtEditItemPtr Child;

  // Performs the item and appends it.
  void Add(TVtEditItemPtr Item) { List.Add(std::move(Item), true); }
  // Sets the child (freeing a previous one), performing it when DoEdit.
  void SetChild(TVtEditItemPtr Item, bool DoEdit);
  // Sets AList.ToItem() as the child, not performed.
  void SetChild(TVtEditList& AList) { Child = AList.ToItem(); }
  void Clear();
  TVtEditItemPtr ToItem() { return List.ToItem(std::move(Child)); }
};

// One undo step: the items from First up to the next group's First.
struct TVtEditGroup {
  std::int32_t Id = 0;  // never 0
  std::int32_t First = 0;
  TVtEditState BeginState;
  TVtEditState EndState;
};

struct TVtEditGroupList {
  std::vector<TVtEditGroup> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  // Appends a group with its begin state from StateFunc (when set).
  void Add(std::int32_t Id, std::int32_t First, const TVtPointerFunc& StateFunc);
  // Drops the groups from First on, with their states.
  void DeleteEnd(int First);
  void Clear() { Items.clear(); }
};

// The history. Groups are opened and closed by BeginAdd and EndAdd (nesting
// allowed; the outermost pair makes the group); a group with a negative
// identifier is continued by the next BeginAdd with the same identifier until
// GroupBreak, an undo, or a group of another identifier comes between.
class TVtEditStack {
public:
  TVtEditStack() = default;
  TVtEditStack(const TVtEditStack&) = delete;
  TVtEditStack& operator=(const TVtEditStack&) = delete;
  ~TVtEditStack() = default;

  void BeginAdd(std::int32_t Id, const TVtPointerFunc& StateFunc);
  // Raises EVtException without an open BeginAdd.
  void EndAdd(const TVtPointerFunc& StateFunc, std::int32_t Id);
  // Drops the redo tail, appends the item (performing it when DoEdit), then
  // signals the change.
  void Add(TVtEditItemPtr Item, bool DoEdit);
  // Adds the list's item unperformed: its items were performed while it was built.
  void Add(TVtEditParentList& ParentList) { Add(ParentList.ToItem(), false); }
  // Outside an open group: the next BeginAdd starts a new group.
  void GroupBreak();

  bool GetCan(TVtEditKind Kind) const;
  // The identifier of the group an undo or redo would act on; 0 when none.
  std::int32_t GetGrp(TVtEditKind Kind) const;
  bool GetEmpty() const { return FGroups.Count() == 0; }
  // Undoes (ekUndo) or redoes (else) one whole group; false when an item
  // reported an error (all items still run). True when there is nothing to do.
  bool GetSuccess(TVtEditKind Kind);
  // Drops every group and item; no event.
  void Clear();
  // Signals a change: collected while editing, else OnCompleted.
  void Completed();
  void SetEditing(bool Value);
  bool GetEditing() const { return FEditing; }
  // Drops the groups that can be redone and their items; OnGroupsDeleted.
  void DeleteEnd();
  // Outside an open group: drops the last group when it holds no item (an
  // action that failed, or changed nothing, before it added one).
  void DeleteEmptyEnd();

  std::int32_t Index() const { return FIndex; }
  int GroupCount() const { return FGroups.Count(); }
  int ItemCount() const { return FItems.Count(); }

  TNotifyEvent OnCompleted;
  TNotifyEvent OnEditingChanged;
  TNotifyEvent OnGroupsDeleted;
  TVtEditRestoreEvent OnRestore;

private:
  std::int32_t FAddDepth = 0;
  bool FEditing = false;
  bool FMergeable = false;
  std::int32_t FIndex = 0;  // groups done; those from here on can be redone
  TVtEditGroupList FGroups;
  TVtEditList FItems;
  bool FChangePending = false;
};

// A compound item being assembled on a stack: every item is performed as it
// joins. When the compound is not pushed (an item raised), the performed
// items are undone in reverse order, the child last, before they are freed,
// so a failed edit leaves nothing changed.
class TVtEditBuilder {
public:
  explicit TVtEditBuilder(TVtEditStack& AStack) : FStack(AStack) {}
  TVtEditBuilder(const TVtEditBuilder&) = delete;
  TVtEditBuilder& operator=(const TVtEditBuilder&) = delete;
  ~TVtEditBuilder();

  // The first item; performed here unless Done says it was already.
  void SetChild(TVtEditItemPtr Item, bool Done = false);
  // Performed, then kept.
  void Add(TVtEditItemPtr Item);
  // Pushes the compound on the stack as performed.
  void Push();

private:
  TVtEditStack& FStack;
  TVtEditParentList FList;
  bool FChildDone = false;
};

// Opens one group (one undo step) of identifier Id on a stack for a user
// action, closed when the scope ends; nested actions join the outer group.
// With DropEmpty a group left without items is dropped again.
class TVtEditGroupScope {
public:
  TVtEditGroupScope(TVtEditStack& AStack, std::int32_t AId, bool ADropEmpty = false);
  ~TVtEditGroupScope();
  TVtEditGroupScope(const TVtEditGroupScope&) = delete;
  TVtEditGroupScope& operator=(const TVtEditGroupScope&) = delete;

private:
  TVtEditStack& FStack;
  std::int32_t FId;
  bool FDropEmpty;
};
