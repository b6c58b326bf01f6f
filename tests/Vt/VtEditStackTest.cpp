#include "VtEditStack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes "<name><kind>" to a log for every Edit: + add, > redo, < undo.
class TLogItem : public TVtEditItem {
public:
  TLogItem(std::string& ALog, std::string AName, int* AFreed = nullptr)
      : FLog(ALog), FName(std::move(AName)), FFreed(AFreed) {}
  ~TLogItem() override
  {
    if (FFreed) ++*FFreed;
  }
  void Edit(TVtEditKind Kind) override
  {
    FLog += FName + (Kind == ekAdd ? "+" : Kind == ekRedo ? ">" : "<") + " ";
    if (Throws) throw EVtException("edit failed");
  }
  bool Error() const override { return Fails; }

  bool Fails = false;
  bool Throws = false;

private:
  std::string& FLog;
  std::string FName;
  int* FFreed;
};

class TLogParentItem : public TVtEditParentItem {
public:
  TLogParentItem(std::string& ALog, std::string AName) : FLog(ALog), FName(std::move(AName)) {}
  void Edit(TVtEditKind Kind) override
  {
    FLog += FName + " ";
    TVtEditParentItem::Edit(Kind);
  }

private:
  std::string& FLog;
  std::string FName;
};

// A stack with counted events and numbered states.
class EditStackTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Stack.OnCompleted = VtMethod<&EditStackTest::Completed>(this);
    Stack.OnEditingChanged = VtMethod<&EditStackTest::EditingChanged>(this);
    Stack.OnGroupsDeleted = VtMethod<&EditStackTest::GroupsDeleted>(this);
    Stack.OnRestore = VtMethod<&EditStackTest::Restore>(this);
  }

  void Restore(void*, void* State) { Restored.push_back(*static_cast<int*>(State)); }

  void Completed(void*) { ++CompletedCount; }
  void EditingChanged(void*) { ++EditingChangedCount; }
  void GroupsDeleted(void*) { ++GroupsDeletedCount; }

  // A state block holding Value.
  static TVtPointerFunc State(int Value)
  {
    return [Value] {
      void* p = std::malloc(sizeof(int));
      std::memcpy(p, &Value, sizeof(int));
      return p;
    };
  }
  TVtEditItemPtr Item(const std::string& Name) { return std::make_unique<TLogItem>(Log, Name, &Freed); }
  // One group of the given items, performed as they are added.
  void Group(std::int32_t Id, const std::vector<std::string>& Names, int BeginState = 0, int EndState = 0)
  {
    Stack.BeginAdd(Id, State(BeginState));
    for (const std::string& name : Names) Stack.Add(Item(name), true);
    Stack.EndAdd(State(EndState), Id);
  }

  TVtEditStack Stack;
  std::string Log;
  int Freed = 0;
  int CompletedCount = 0, EditingChangedCount = 0, GroupsDeletedCount = 0;
  std::vector<int> Restored;
};

TEST_F(EditStackTest, UndoAndRedoActOnWholeGroupsAndRestoreStates)
{
  Group(1, {"a", "b"}, 10, 11);
  Group(2, {"c"}, 20, 21);
  EXPECT_EQ(Log, "a+ b+ c+ ");
  EXPECT_EQ(CompletedCount, 2);  // one per group, not one per item
  EXPECT_EQ(Stack.GroupCount(), 2);
  EXPECT_EQ(Stack.GetGrp(ekUndo), 2);
  EXPECT_FALSE(Stack.GetCan(ekRedo));

  Log.clear();
  EXPECT_TRUE(Stack.GetSuccess(ekUndo));
  EXPECT_TRUE(Stack.GetSuccess(ekUndo));
  EXPECT_EQ(Log, "c< b< a< ");
  EXPECT_EQ(Restored, (std::vector<int>{20, 10}));
  EXPECT_FALSE(Stack.GetCan(ekUndo));
  EXPECT_TRUE(Stack.GetSuccess(ekUndo));  // nothing to do
  EXPECT_EQ(Stack.GetGrp(ekRedo), 1);

  Log.clear();
  EXPECT_TRUE(Stack.GetSuccess(ekRedo));
  EXPECT_EQ(Log, "a> b> ");
  EXPECT_EQ(Restored.back(), 11);
  EXPECT_EQ(Stack.Index(), 1);
  EXPECT_FALSE(Stack.GetEditing());
  EXPECT_EQ(CompletedCount, 5);
}

TEST_F(EditStackTest, GroupsMergeOnlyForRepeatedNegativeIdentifiers)
{
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Ids;  // 0: GroupBreak between groups
    int Groups;
  };
  const std::vector<TCase> cases = {
      {"typing run", {-1, -1, -1}, 1},
      {"positive ids never merge", {1, 1}, 2},
      {"another id breaks the run", {-1, -2, -1}, 3},
      {"group break", {-1, 0, -1}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stack.Clear();
    int state = 0;
    for (std::int32_t id : c.Ids) {
      if (id == 0)
        Stack.GroupBreak();
      else {
        Group(id, {"x"}, state + 1, state + 2);
        state += 2;
      }
    }
    EXPECT_EQ(Stack.GroupCount(), c.Groups);
  }

  // A merged group keeps its first begin state and takes the last end state.
  Stack.Clear();
  Group(-1, {"a"}, 1, 2);
  Group(-1, {"b"}, 3, 4);
  Restored.clear();
  Stack.GetSuccess(ekUndo);
  Stack.GetSuccess(ekRedo);
  EXPECT_EQ(Restored, (std::vector<int>{1, 4}));

  // After an undo the same identifier starts a new group.
  Stack.GetSuccess(ekUndo);
  Group(-1, {"c"});
  Group(-1, {"d"});
  EXPECT_EQ(Stack.GroupCount(), 1);
  Log.clear();
  Stack.GetSuccess(ekUndo);
  EXPECT_EQ(Log, "d< c< ");
}

TEST_F(EditStackTest, NewEditDropsRedoTail)
{
  Group(1, {"a"});
  Group(2, {"b", "c"});
  Stack.GetSuccess(ekUndo);
  EXPECT_EQ(Freed, 0);
  Group(3, {"d"});
  EXPECT_EQ(GroupsDeletedCount, 1);
  EXPECT_EQ(Freed, 2);
  EXPECT_EQ(Stack.GroupCount(), 2);
  EXPECT_EQ(Stack.ItemCount(), 2);
  EXPECT_EQ(Stack.GetGrp(ekUndo), 3);

  // An item added outside any group joins the last done group.
  Stack.Add(Item("e"), true);
  Log.clear();
  Stack.GetSuccess(ekUndo);
  EXPECT_EQ(Log, "e< d< ");

  Stack.Clear();
  EXPECT_TRUE(Stack.GetEmpty());
  EXPECT_EQ(Freed, 5);
  EXPECT_EQ(GroupsDeletedCount, 1);  // Clear fires nothing
}

TEST_F(EditStackTest, FailuresRunEveryItemAndLeaveEditingOff)
{
  Stack.BeginAdd(1, nullptr);
  auto failing = std::make_unique<TLogItem>(Log, "f");
  TLogItem* f = failing.get();
  Stack.Add(Item("a"), true);
  Stack.Add(std::move(failing), true);
  Stack.Add(Item("b"), true);
  Stack.EndAdd(nullptr, 1);

  f->Fails = true;
  Log.clear();
  EXPECT_FALSE(Stack.GetSuccess(ekUndo));
  EXPECT_EQ(Log, "b< f< a< ");
  EXPECT_EQ(Stack.Index(), 0);

  f->Fails = false;
  f->Throws = true;
  const int changes = EditingChangedCount;
  EXPECT_THROW(Stack.GetSuccess(ekRedo), EVtException);
  EXPECT_FALSE(Stack.GetEditing());
  EXPECT_EQ(EditingChangedCount, changes + 2);
  EXPECT_EQ(Stack.Index(), 1);

  // An item whose first performance raises is not kept.
  f->Throws = false;
  auto bad = std::make_unique<TLogItem>(Log, "x", &Freed);
  bad->Throws = true;
  const int items = Stack.ItemCount();
  EXPECT_THROW(Stack.Add(std::move(bad), true), EVtException);
  EXPECT_EQ(Stack.ItemCount(), items);
  EXPECT_EQ(Freed, 1);
}

// A compound that raises while it is built takes back what it performed,
// last first and its child last, and leaves no item; a group scope that may
// drop its group leaves no empty undo step behind.
TEST_F(EditStackTest, AFailedCompoundIsTakenBackAndLeavesNoEmptyGroup)
{
  Group(1, {"a"});
  Log.clear();
  const int items = Stack.ItemCount();
  EXPECT_THROW(
      {
        const TVtEditGroupScope group(Stack, 2, true);
        TVtEditBuilder builder(Stack);
        builder.SetChild(Item("c"), true);
        builder.Add(std::make_unique<TLogParentItem>(Log, "p"));
        builder.Add(Item("q"));
        auto bad = std::make_unique<TLogItem>(Log, "x");
        bad->Throws = true;
        builder.Add(std::move(bad));
        builder.Push();
      },
      EVtException);
  EXPECT_EQ(Log, "p q+ x+ q< p c< ");
  EXPECT_EQ(Stack.ItemCount(), items);
  EXPECT_EQ(Stack.GroupCount(), 1);
  EXPECT_EQ(Stack.GetGrp(ekUndo), 1);

  // Pushed, the compound is one item of its group; a scope without
  // DropEmpty keeps an empty group.
  Log.clear();
  {
    const TVtEditGroupScope group(Stack, 2, true);
    TVtEditBuilder builder(Stack);
    builder.SetChild(Item("c"));
    builder.Add(std::make_unique<TLogParentItem>(Log, "p"));
    builder.Push();
  }
  EXPECT_EQ(Log, "c+ p ");
  EXPECT_EQ(Stack.ItemCount(), items + 1);
  EXPECT_EQ(Stack.GroupCount(), 2);
  { const TVtEditGroupScope group(Stack, 3); }
  EXPECT_EQ(Stack.GroupCount(), 3);
}

TEST_F(EditStackTest, UndoInsideOpenGroupKeepsEditingOn)
{
  Group(1, {"a"});
  Stack.BeginAdd(0, nullptr);
  EXPECT_TRUE(Stack.GetEditing());
  Stack.GetSuccess(ekUndo);
  EXPECT_TRUE(Stack.GetEditing());
  Stack.EndAdd(nullptr, 0);
  EXPECT_FALSE(Stack.GetEditing());
  EXPECT_THROW(Stack.EndAdd(nullptr, 0), EVtException);
}

TEST_F(EditStackTest, ListsBecomeOneItem)
{
  // No items: the child itself.
  TVtEditList list;
  EXPECT_EQ(list.ToItem(), nullptr);
  TVtEditItemPtr child = Item("c");
  TVtEditItem* c = child.get();
  EXPECT_EQ(list.ToItem(std::move(child)).get(), c);

  // One plain item with a child: invalid cast, the list keeps its item.
  list.Add(Item("a"), false);
  EXPECT_THROW(list.ToItem(Item("c")), EInvalidCast);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();

  // One parent item takes the child.
  list.Add(std::make_unique<TLogParentItem>(Log, "p"), false);
  TVtEditItemPtr one = list.ToItem(Item("c"));
  EXPECT_EQ(list.Count(), 0);
  Log.clear();
  one->Edit(ekUndo);
  EXPECT_EQ(Log, "p c< ");

  // A parent list: its items were performed while built; the child runs first.
  TVtEditParentList parent;
  parent.Add(Item("a"));
  parent.Add(Item("b"));
  TVtEditList childList;
  childList.Add(Item("c1"), false);
  childList.Add(Item("c2"), false);
  parent.SetChild(childList);
  EXPECT_EQ(Log, "p c< a+ b+ ");
  Log.clear();
  Stack.BeginAdd(1, nullptr);
  Stack.Add(parent);
  Stack.EndAdd(nullptr, 1);
  EXPECT_EQ(Log, "");
  Stack.GetSuccess(ekUndo);
  EXPECT_EQ(Log, "c2< c1< b< a< ");
  Log.clear();
  Stack.GetSuccess(ekRedo);
  EXPECT_EQ(Log, "c1> c2> a> b> ");
}

}  // namespace
