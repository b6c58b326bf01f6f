/*
 * Runs persistent object lists and string lists through saving, loading, editing and comparison
 * with a base tree, all in memory. TTool and TSpecialTool serve as items; TToolList logs the hooks
 * it receives, and THolder logs the change notices that climb up from the lists it owns. A round
 * trip fills a list, writes it with SaveEx into an element of a TVtSettingsTree and reads that
 * element with LoadEx into a fresh list. Filling a list writes to both logs, so tests that look at
 * hooks or notices clear them before the step under test.
 */
#include "VtPersistentList.h"

#include "VtSettingsTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TTool : public TVtPersistentOf<TTool, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string FName;
  bool FEnabled = true;
};
// The default for Enabled repeats the initialiser of FEnabled. The two must agree, or an untouched
// item would no longer count as being at its defaults when saved.
constinit const TVtPersistentClassRec TTool::ClassRec = VtClassRec<TTool>("TTool", [] {
  return VtProps(VtProp<&TTool::FEnabled>("Enabled").Default(true), VtProp<&TTool::FName>("Name"));
});

// Derives from TTool so that Tools() can cast either kind of item; its table adds Level to the
// inherited Enabled and Name.
class TSpecialTool : public TVtPersistentOf<TSpecialTool, TTool> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t FLevel = 0;
};
constinit const TVtPersistentClassRec TSpecialTool::ClassRec =
    VtClassRec<TSpecialTool>("TSpecialTool", [] { return VtProps(VtProp<&TSpecialTool::FLevel>("Level")); });

// Records the hooks as "+I" (added) and "-I" (deleting).
class TToolList : public TVtPersistentOf<TToolList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // The same class for any index: a list with one item class does not need to store a class name
  // with each item.
  TVtPersistentClass ItemClasses(int) const override { return &TTool::ClassRec; }
  // The cast is unchecked. It holds because the classes offered here and in TMixedList are TTool
  // itself or derive from it.
  TTool* Tools(int Index) const { return static_cast<TTool*>(Items(Index)); }
  void Added(int Index) override { Hooks.push_back("+" + std::to_string(Index)); }
  void Deleting(int Index) override { Hooks.push_back("-" + std::to_string(Index)); }
  std::vector<std::string> Hooks;
};
constinit const TVtPersistentClassRec TToolList::ClassRec = VtClassRec<TToolList>("TToolList");

class TMixedList : public TVtPersistentOf<TMixedList, TToolList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Has to agree with ItemClasses below, which tells two classes apart: index 0 and anything else.
  int ItemClassCount() const override { return 2; }
  TVtPersistentClass ItemClasses(int Index) const override
  {
    return Index == 0 ? &TTool::ClassRec : &TSpecialTool::ClassRec;
  }
};
constinit const TVtPersistentClassRec TMixedList::ClassRec = VtClassRec<TMixedList>("TMixedList");

class TPairs : public TVtPersistentOf<TPairs, TVtPersistentStrList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
constinit const TVtPersistentClassRec TPairs::ClassRec = VtClassRec<TPairs>("TPairs");

class TMultiPairs : public TVtPersistentOf<TMultiPairs, TVtPersistentStrList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Makes the value part of an entry's key; TPairs identifies an entry by its name alone.
  bool CheckVals() const override { return true; }
};
constinit const TVtPersistentClassRec TMultiPairs::ClassRec = VtClassRec<TMultiPairs>("TMultiPairs");

// The owner of a tool list; counts the change notices the list sends.
class THolder : public TVtPersistentOf<THolder, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  // Both lists get this holder as their owner, which is the route their notices and their modified
  // state take to arrive here.
  explicit THolder(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(AOwner), FTools(std::make_unique<TToolList>(this)), FPairs(std::make_unique<TPairs>(this))
  {
  }
  // Keeps the flag and drops the path. The flag is true before a change and false after it, so
  // {true, false} stands for one complete edit.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override { Notices.push_back(AChanging); }
  std::unique_ptr<TToolList> FTools;
  std::unique_ptr<TPairs> FPairs;
  std::vector<bool> Notices;
};
constinit const TVtPersistentClassRec THolder::ClassRec = VtClassRec<THolder>("THolder", [] {
  return VtProps(VtProp<&THolder::FPairs>("Pairs"), VtProp<&THolder::FTools>("Tools"));
});

std::vector<std::string> Names(const TToolList& List)
{
  std::vector<std::string> result;
  for (int i = 0; i < List.Count(); ++i) result.push_back(List.Tools(i)->FName);
  return result;
}

// Gives the entries in the order the list keeps them, so one comparison checks order, names and
// values together.
std::vector<std::string> Pairs(const TVtPersistentStrList& List)
{
  std::vector<std::string> result;
  for (int i = 0; i < List.Count(); ++i) result.push_back(List.Items(i)->Name + "=" + List.Items(i)->Value);
  return result;
}

void AddTools(TToolList& List, std::initializer_list<const char*> ToolNames)
{
  // Add returns the index of the new item. The name goes straight into the field, which sends no
  // notice, so each tool costs exactly the notices of its Add.
  for (const char* name : ToolNames) List.Tools(List.Add(&TTool::ClassRec))->FName = name;
}

}  // namespace

TEST(PersistentObjList, ItemsAreNumberedWithoutGaps)
{
  TToolList list;
  AddTools(list, {"a", "", "c"});
  TVtSettingsTree tree("Root");
  list.SaveEx(tree.AddElement("Tools"), false);
  TVtXMLElement* node = tree.ElementOf("Tools");
  // The element of the middle item holds no data, but it is the only trace that a second item
  // exists, so it has to be written.
  ASSERT_EQ(node->ChildCount(), 3);
  EXPECT_EQ(node->Child(0)->Id(), "_0");
  EXPECT_EQ(static_cast<TVtXMLElement*>(node->Child(1))->NodeCount(), 0);  // all defaults, still there
  EXPECT_EQ(node->Child(2)->Id(), "_2");
  EXPECT_EQ(static_cast<TVtXMLElement*>(node->Child(0))->AttrOf("Value"), nullptr);  // one item class

  TToolList back;
  back.LoadEx(node);
  EXPECT_EQ(Names(back), (std::vector<std::string>{"a", "", "c"}));
  // Items created while reading must belong to the list that read them, or their own changes would
  // not reach its owner.
  EXPECT_EQ(back.Items(1)->Owner(), &back);
  EXPECT_TRUE(back.Equals(list));
}

TEST(PersistentObjList, SeveralItemClassesAreNamedAndAnUnknownOneEndsTheList)
{
  TMixedList list;
  list.Add(&TTool::ClassRec);
  static_cast<TSpecialTool*>(list.Items(list.Add(&TSpecialTool::ClassRec)))->FLevel = 4;
  list.Add(&TTool::ClassRec);
  TVtSettingsTree tree("Root");
  list.SaveEx(tree.AddElement("Tools"), false);
  TVtXMLElement* node = tree.ElementOf("Tools");
  // With more than one item class the class name goes into "Value", from which the reader knows
  // what to create.
  EXPECT_EQ(node->ElementOf("_0")->AttrStr("Value"), "TTool");
  EXPECT_EQ(node->ElementOf("_1")->AttrStr("Value"), "TSpecialTool");

  TMixedList back;
  back.LoadEx(node);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(1)->ClassType(), &TSpecialTool::ClassRec);
  EXPECT_EQ(static_cast<TSpecialTool*>(back.Items(1))->FLevel, 4);

  // Item _0 is read, _1 names no known class, and reading ends there. The valid _2 behind it is
  // not taken either, so the count is 1 and not 2.
  node->ElementOf("_1")->AttrSetStr("Value", "TUnknown");
  TMixedList cut;
  cut.LoadEx(node);
  EXPECT_EQ(cut.Count(), 1);

  EXPECT_EQ(list.ItemClassOf("tspecialtool"), &TSpecialTool::ClassRec);
  EXPECT_EQ(list.ItemClassOf(""), nullptr);
  // A list with a single item class answers with that class even for an unrelated name.
  EXPECT_EQ(TToolList().ItemClassOf("anything"), &TTool::ClassRec);
}

TEST(PersistentObjList, EditingSendsOnePairOfNoticesAndCallsTheHooks)
{
  THolder holder;
  TToolList& list = *holder.FTools;
  AddTools(list, {"A", "B", "C"});
  // Three calls of Add with one pair each make six; setting the names added none.
  EXPECT_EQ(holder.Notices.size(), 6u);
  EXPECT_TRUE(holder.Modified());

  holder.Notices.clear();
  list.Hooks.clear();
  // A move shows up in the hooks as a removal at the old index and an addition at the new one, but
  // the holder sees a single pair of notices around both.
  list.Move(2, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(list.Hooks, (std::vector<std::string>{"-2", "+0"}));
  EXPECT_EQ(holder.Notices, (std::vector<bool>{true, false}));

  holder.Notices.clear();
  list.Hooks.clear();
  // Neither call changes anything: the two indexes are equal, and item 0 already has the class
  // asked for. Hooks and notices must stay silent.
  list.Move(1, 1);
  list.SetItemClass(0, &TTool::ClassRec);
  EXPECT_TRUE(holder.Notices.empty());
  EXPECT_TRUE(list.Hooks.empty());

  // Another class means another object at the same index. The tool named C is replaced by a new
  // TSpecialTool with fresh fields, so a pointer to the old item must not be used after this.
  list.SetItemClass(0, &TSpecialTool::ClassRec);
  EXPECT_EQ(list.Items(0)->ClassType(), &TSpecialTool::ClassRec);
  EXPECT_EQ(list.Tools(0)->FName, "");
  EXPECT_EQ(list.Items(0)->Owner(), &list);
  EXPECT_EQ(list.Hooks, (std::vector<std::string>{"-0", "+0"}));

  list.Hooks.clear();
  list.Delete(1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"", "B"}));
  list.Clear();
  // Delete(1) logs the first -1. Clear then works from the end, removing index 1 and after it
  // index 0, so each logged index is valid at the time of its hook.
  EXPECT_EQ(list.Hooks, (std::vector<std::string>{"-1", "-1", "-0"}));
  EXPECT_EQ(list.Count(), 0);
}

TEST(PersistentObjList, ReadingSendsNoticesOnlyForAChange)
{
  THolder holder;
  AddTools(*holder.FTools, {"x", "y"});
  TVtSettingsTree tree("Root");
  holder.SaveEx(tree.AddElement("Holder"), false);

  holder.Notices.clear();
  holder.LoadEx(tree.ElementOf("Holder"));
  // The stored content equals what the lists hold, so a reload counts as no change.
  EXPECT_TRUE(holder.Notices.empty());

  // The direct write sends nothing. The reload then finds the list different and sends one pair
  // for the list as a whole, not one for each item.
  holder.FTools->Tools(0)->FName = "changed";
  holder.Notices.clear();
  holder.LoadEx(tree.ElementOf("Holder"));
  EXPECT_EQ(holder.Notices, (std::vector<bool>{true, false}));
  EXPECT_EQ(Names(*holder.FTools), (std::vector<std::string>{"x", "y"}));
}

TEST(PersistentList, AgainstABaseTheListIsTakenWhole)
{
  TVtSettingsTree baseTree("Root");
  THolder baseHolder;
  AddTools(*baseHolder.FTools, {"b1", "b2"});
  baseHolder.FPairs->Add("k", "v");
  baseHolder.SaveEx(baseTree.AddElement("Holder"), false);
  TVtXMLElement* base = baseTree.ElementOf("Holder");

  // Equal to the base: nothing written.
  TVtSettingsTree tree("Root");
  THolder holder;
  // The main element is new and has no children, so both lists are filled from the base.
  holder.LoadEx(tree.AddElement("Holder"), base);
  EXPECT_EQ(Names(*holder.FTools), (std::vector<std::string>{"b1", "b2"}));
  holder.SaveEx(tree.ElementOf("Holder"), false, base);
  EXPECT_EQ(tree.ElementOf("Holder")->NodeCount(), 0);

  // Changed: written whole, never merged with the base's entries.
  holder.FTools->Tools(1)->FName = "mine";
  holder.SaveEx(tree.ElementOf("Holder"), false, base);
  TVtXMLElement* tools = tree.ElementOf("Holder")->ElementOf("Tools");
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->ChildCount(), 2);
  // Each property is compared with the base on its own. Pairs still equals it and gets no element,
  // although Tools is written.
  EXPECT_EQ(tree.ElementOf("Holder")->ElementOf("Pairs"), nullptr);
  THolder reread;
  reread.LoadEx(tree.ElementOf("Holder"), base);
  EXPECT_EQ(Names(*reread.FTools), (std::vector<std::string>{"b1", "mine"}));

  // Emptied: an element with an empty "Value", read back as empty.
  holder.FTools->Clear();
  holder.FPairs->Delete(0);
  // Leaving the elements out would mean "same as the base" and bring b1, b2 and k back on reading,
  // so an emptied list needs a mark of its own.
  holder.SaveEx(tree.ElementOf("Holder"), false, base);
  tools = tree.ElementOf("Holder")->ElementOf("Tools");
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->ChildCount(), 0);
  ASSERT_NE(tools->AttrOf("Value"), nullptr);
  EXPECT_EQ(tools->AttrStr("Value"), "");
  THolder empty;
  empty.LoadEx(tree.ElementOf("Holder"), base);
  EXPECT_EQ(empty.FTools->Count(), 0);
  EXPECT_EQ(empty.FPairs->Count(), 0);
}

TEST(PersistentStrList, KeptSortedAndReadInAnyOrder)
{
  TVtSettingsTree tree("Root");
  TVtXMLElement* node = tree.AddElement("Pairs");
  // The names come unsorted and B comes twice. The later entry replaces the value of the earlier
  // one, so four elements give three entries.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"B", "2"}, {"A", "1"}, {"C", ""}, {"B", "late"}}) {
    TVtXMLElement* e = node->AddElement(name);
    if (*value) e->AddAttr("Value", value);
  }
  TPairs pairs;
  pairs.LoadEx(node);
  EXPECT_EQ(Pairs(pairs), (std::vector<std::string>{"A=1", "B=late", "C="}));

  // Find sets index on success and on failure: to the match, or to the place where the name would
  // be inserted. "Bb" sorts after B at 1 and before C, which gives 2.
  int index;
  EXPECT_TRUE(pairs.Find("B", "", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(pairs.Find("Bb", "", index));
  EXPECT_EQ(index, 2);

  TVtSettingsTree out("Root");
  pairs.SaveEx(out.AddElement("Pairs"), false);
  TVtXMLElement* written = out.ElementOf("Pairs");
  ASSERT_EQ(written->ChildCount(), 3);
  EXPECT_EQ(written->ElementOf("B")->AttrStr("Value"), "late");
  EXPECT_EQ(written->ElementOf("C")->AttrOf("Value"), nullptr);

  // With CheckVals one name may hold several values, ordered ignoring case.
  TMultiPairs multi;
  multi.Add("k", "b");
  multi.Add("k", "A");
  multi.Add("k", "B");  // equal to "b" ignoring case: replaces it
  EXPECT_EQ(Pairs(multi), (std::vector<std::string>{"k=A", "k=B"}));

  TPairs copy;
  copy.Assign(pairs);
  EXPECT_EQ(Pairs(copy), Pairs(pairs));
}

TEST(PersistentObjList, DummyHoldsOneItemPerClass)
{
  TMixedList list;
  // The dummy holds one item for each class the list offers, in the order of ItemClasses: two
  // classes here, so a TTool at 0 and a TSpecialTool at 1.
  list.PropsDummy();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->ClassType(), &TTool::ClassRec);
  EXPECT_EQ(list.Items(1)->ClassType(), &TSpecialTool::ClassRec);
}
