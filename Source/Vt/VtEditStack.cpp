/*
 * Runs and records undoable edits as one flat list of items, cut into undo steps by groups that
 * store only where they start. FIndex divides the groups already done from those that can be
 * redone; undo and redo move it across one group and run that group's items. New work comes
 * between BeginAdd and EndAdd, whose depth counter lets nested pairs join the outermost one. While
 * editing is on, changes are only noted, and one completion event follows when it goes off.
 */
#include "VtEditStack.h"

// ---------------------------------------------------------------------------
// Compound items

void TVtEditListItem::Edit(TVtEditKind Kind)
{
  if (Kind == ekUndo)
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) (*it)->Edit(Kind);
  else
    for (auto& item : FItems) item->Edit(Kind);
}

void TVtEditParentItem::Edit(TVtEditKind Kind)
{
  if (FChild) FChild->Edit(Kind);
}

void TVtEditParentListItem::Edit(TVtEditKind Kind)
{
  if (FChild) FChild->Edit(Kind);
  TVtEditListItem::Edit(Kind);
}

// ---------------------------------------------------------------------------
// Builders

void TVtEditList::Add(TVtEditItemPtr Item, bool DoEdit)
{
  if (DoEdit) Item->Edit(ekAdd);
  Items.push_back(std::move(Item));
}

void TVtEditList::DeleteEnd(int First)
{
  if (First < Count()) Items.resize(static_cast<std::size_t>(First));
}

void TVtEditList::UndoClear()
{
  for (auto it = Items.rbegin(); it != Items.rend(); ++it) try {
      (*it)->Edit(ekUndo);
    } catch (...) {
      // See the declaration.
    }
  Items.clear();
}

TVtEditItemPtr TVtEditList::ToItem(TVtEditItemPtr Child)
{
  TVtEditItemPtr result;
  switch (Items.size()) {
  case 0:
    return Child;
  case 1:
    // The cast is tested before anything is moved, so a raise here leaves the list as it was.
    if (Child) {
      auto* parent = dynamic_cast<TVtEditParentItem*>(Items[0].get());
      if (!parent) throw EInvalidCast("Invalid class typecast");
      parent->SetChild(std::move(Child));
    }
    result = std::move(Items[0]);
    break;
  default:
    if (Child)
      result = std::make_unique<TVtEditParentListItem>(std::move(Items), std::move(Child));
    else
      result = std::make_unique<TVtEditListItem>(std::move(Items));
  }
  // Moving out a single item leaves an empty pointer in the vector, which would still count as an
  // item.
  Items.clear();
  return result;
}

void TVtEditParentList::SetChild(TVtEditItemPtr Item, bool DoEdit)
{
  if (DoEdit && Item) Item->Edit(ekAdd);
  Child = std::move(Item);
}

void TVtEditParentList::Clear()
{
  Child.reset();
  List.Clear();
}

TVtEditBuilder::~TVtEditBuilder()
{
  FList.List.UndoClear();
  if (FChildDone && FList.Child) try {
      FList.Child->Edit(ekUndo);
    } catch (...) {
      // The undo of a performed item does not fail on the state it left.
    }
}

void TVtEditBuilder::SetChild(TVtEditItemPtr Item, bool Done)
{
  FList.SetChild(std::move(Item), !Done);
  // Reached only once the edit has succeeded, so the destructor never undoes a child whose edit
  // raised.
  FChildDone = true;
}

void TVtEditBuilder::Add(TVtEditItemPtr Item) { FList.Add(std::move(Item)); }

void TVtEditBuilder::Push()
{
  FStack.Add(FList);
  FList.Clear();
  // With the list emptied and this flag off, the destructor finds nothing to undo after a push.
  FChildDone = false;
}

TVtEditGroupScope::TVtEditGroupScope(TVtEditStack& AStack, std::int32_t AId, bool ADropEmpty)
    : FStack(AStack), FId(AId), FDropEmpty(ADropEmpty)
{
  FStack.BeginAdd(FId, nullptr);
}

TVtEditGroupScope::~TVtEditGroupScope()
{
  try {
    FStack.EndAdd(nullptr, FId);
  } catch (...) {
    // Only raised without an open BeginAdd, which the constructor made.
  }
  if (FDropEmpty) FStack.DeleteEmptyEnd();
}

void TVtEditGroupList::Add(std::int32_t Id, std::int32_t First, const TVtPointerFunc& StateFunc)
{
  TVtEditGroup& group = Items.emplace_back();
  group.Id = Id;
  group.First = First;
  if (StateFunc) group.BeginState.reset(StateFunc());
}

void TVtEditGroupList::DeleteEnd(int First)
{
  if (First < Count()) Items.resize(static_cast<std::size_t>(First));
}

// ---------------------------------------------------------------------------
// TVtEditStack

void TVtEditStack::BeginAdd(std::int32_t Id, const TVtPointerFunc& StateFunc)
{
  if (FAddDepth == 0) {
    SetEditing(true);
    if (Id != 0) {
      // Continuing needs an unbroken run and the same identifier on the last done group.
      FMergeable = FMergeable && FIndex > 0 && FGroups.Items[FIndex - 1].Id == Id;
      if (!FMergeable) {
        // The redo tail must go before the group is added, because the item count taken below
        // becomes the new group's First.
        DeleteEnd();
        FMergeable = true;
        FGroups.Add(Id, FItems.Count(), StateFunc);
        FIndex = FGroups.Count();
      }
    }
  }
  ++FAddDepth;
}

void TVtEditStack::EndAdd(const TVtPointerFunc& StateFunc, std::int32_t Id)
{
  if (FAddDepth <= 0) throw EVtException("EndAdd without BeginAdd");
  if (--FAddDepth > 0) return;
  // Only a group that BeginAdd made or continued is closed here.
  if (Id != 0 && FIndex > 0) {
    TVtEditGroup& group = FGroups.Items[FIndex - 1];
    // A continued group replaces its end state at each close but keeps its first begin state, so
    // one undo spans the whole run.
    group.EndState.reset(StateFunc ? StateFunc() : nullptr);
    // Two successive pairs with identifier 3 make two steps; with -3 they make one.
    if (group.Id > 0) FMergeable = false;
  }
  SetEditing(false);
}

void TVtEditStack::Add(TVtEditItemPtr Item, bool DoEdit)
{
  DeleteEnd();
  FItems.Add(std::move(Item), DoEdit);
  Completed();
}

void TVtEditStack::GroupBreak()
{
  if (FAddDepth == 0) FMergeable = false;
}

bool TVtEditStack::GetCan(TVtEditKind Kind) const
{
  return Kind == ekUndo ? FIndex > 0 : FIndex < FGroups.Count();
}

std::int32_t TVtEditStack::GetGrp(TVtEditKind Kind) const
{
  if (!GetCan(Kind)) return 0;
  return FGroups.Items[Kind == ekUndo ? FIndex - 1 : FIndex].Id;
}

bool TVtEditStack::GetSuccess(TVtEditKind Kind)
{
  if (!GetCan(Kind)) return true;
  const bool undo = Kind == ekUndo;
  if (undo) {
    if (FAddDepth == 0) FMergeable = false;
  } else {
    ++FIndex;
  }
  // With groups starting at 0, 3 and 5 over 7 items and FIndex 2, undo takes group 1, items 4 down
  // to 3, and leaves FIndex at 1. Redo then raises it to 2 and runs items 3 and 4.
  const int g = FIndex - 1;
  const int first = FGroups.Items[g].First;
  const int last = (g + 1 < FGroups.Count() ? FGroups.Items[g + 1].First : FItems.Count()) - 1;
  void* state;
  if (undo) {
    --FIndex;
    state = FGroups.Items[g].BeginState.get();
  } else {
    state = FGroups.Items[g].EndState.get();
  }

  // Editing goes back to what it was: an undo inside an open group leaves it on.
  const bool wasEditing = FEditing;
  bool success = true;
  SetEditing(true);
  try {
    auto edit = [&](int I) {
      TVtEditItem& item = *FItems.Items[static_cast<std::size_t>(I)];
      item.Edit(Kind);
      if (item.Error()) success = false;
    };
    if (undo)
      for (int i = last; i >= first; --i) edit(i);
    else
      for (int i = first; i <= last; ++i) edit(i);
    // Editing is on here, so this only marks the change; OnCompleted comes after OnRestore, or
    // waits for the enclosing group to close.
    Completed();
    if (state && OnRestore) OnRestore(this, state);
  } catch (...) {
    SetEditing(wasEditing);
    throw;
  }
  SetEditing(wasEditing);
  return success;
}

void TVtEditStack::Clear()
{
  FGroups.Clear();
  FItems.Clear();
  FIndex = 0;
  FMergeable = false;
}

void TVtEditStack::Completed()
{
  if (FEditing)
    FChangePending = true;
  else if (OnCompleted)
    OnCompleted(this);
}

void TVtEditStack::SetEditing(bool Value)
{
  if (FEditing == Value) return;
  FEditing = Value;
  if (!Value && FChangePending) {
    // Reset before the event, which runs with editing already off, so a handler's own change is
    // signalled at once.
    FChangePending = false;
    if (OnCompleted) OnCompleted(this);
  }
  FChangePending = false;
  if (OnEditingChanged) OnEditingChanged(this);
}

void TVtEditStack::DeleteEmptyEnd()
{
  if (FAddDepth > 0 || FIndex == 0 || FIndex != FGroups.Count()) return;
  // A First of 5 with 5 items stored means nothing was added; a continued group with earlier items
  // starts lower and stays.
  if (FGroups.Items[FIndex - 1].First != FItems.Count()) return;
  FGroups.DeleteEnd(FIndex - 1);
  --FIndex;
  FMergeable = false;
}

void TVtEditStack::DeleteEnd()
{
  if (FIndex >= FGroups.Count()) return;
  // Items go first, since their cut-off is read from the group that the next line removes.
  FItems.DeleteEnd(FGroups.Items[FIndex].First);
  FGroups.DeleteEnd(FIndex);
  if (OnGroupsDeleted) OnGroupsDeleted(this);
}
