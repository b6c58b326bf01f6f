#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvDirSessionTestSupport.h"
#include "DvSessionManager.h"
#include "DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "../TestEnv.h"
#include "VtFileAPI.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exit codes delivered through the hook, as (receiver, code).
std::vector<std::pair<std::uint64_t, std::int32_t>> DirTestExitCodes;
void DirTestRecordExitCode(std::uint64_t Receiver, std::int32_t Code) { DirTestExitCodes.emplace_back(Receiver, Code); }

// Records what a session announces.
struct TDirTestEventLog {
  std::vector<TVtIntegerDynArray> PropChanges;
  int PropsChanges = 0;
  void Attach(TSession& Session)
  {
    Session.OnPropChanged = VtMethod<&TDirTestEventLog::PropChanged>(this);
    Session.OnPropsChanged = VtMethod<&TDirTestEventLog::PropsChanged>(this);
  }
  void PropChanged(void*, const TVtIntegerDynArray& Path) { PropChanges.push_back(Path); }
  void PropsChanged(void*) { ++PropsChanges; }
};

// Sets one of the session-class variables for the life of the object.
class TDirTestClassVar {
public:
  TDirTestClassVar(TSessionClass& Var, TSessionClass Value) : FVar(Var), FOld(Var) { Var = Value; }
  ~TDirTestClassVar() { FVar = FOld; }
  TDirTestClassVar(const TDirTestClassVar&) = delete;
  TDirTestClassVar& operator=(const TDirTestClassVar&) = delete;

private:
  TSessionClass& FVar;
  TSessionClass FOld;
};

TFileStringArray DirTestPair(const std::string& Left, const std::string& Right) { return {Left, Right, "", ""}; }

// The element names of Node's child elements, in order.
std::vector<std::string> DirTestChildNames(TVtXMLElement* Node)
{
  std::vector<std::string> names;
  if (!Node) return names;
  for (int i = 0; i < Node->ChildCount(); ++i)
    if (Node->Child(i)->Kind() == xmlElement) names.push_back(Node->Child(i)->Id());
  return names;
}

}  // namespace

// A settings folder of the test's own with a session store whose class
// defaults the child settings start from.
class TDirSessionTest : public TDvSettingsFolderTest {
protected:
  TDirSessionTest() : Manager(NewManager())
  {
    DvSetSessionManager(Manager.get());
    DirTestExitCodes.clear();
    DvSetExitCodeHook(&DirTestRecordExitCode);
  }
  ~TDirSessionTest() override
  {
    DvSetExitCodeHook(nullptr);
    DvSetSessionManager(nullptr);
  }

  static std::unique_ptr<TSessionManager> NewManager()
  {
    auto manager = std::make_unique<TSessionManager>();
    manager->LoadGlobal();
    return manager;
  }

  // Saves Level as the class defaults of the test file session.
  void SaveFileDefaults(std::int32_t Level)
  {
    TDirTestFileSession defaults;
    defaults.SetDefaultsMode(true);
    defaults.Level = Level;
    defaults.SaveEx(Manager->DefaultNode(TDirTestFileSession::ClassRec.ClassName, true), false);
  }

  const TScopedEnv FHome{"HOME", Folder.Path()};
  const TScopedEnv FConfigHome{"XDG_CONFIG_HOME", Folder.Path()};
  std::unique_ptr<TSessionManager> Manager;
};

// ---------------------------------------------------------------------------
// Spec history

TEST(DirSpecsStack, AcceptResetsOrDropsTheForwardHistory)
{
  struct TCase {
    int Before, IndexBefore;
    bool Reset;
    int Count, Index;
  };
  const TCase cases[] = {
      {0, -1, false, 1, 0},  // the first set
      {5, 4, true, 1, 0},    // reset after five
      {5, 1, false, 3, 2},   // back at the second of five: the later three go
      {5, 4, false, 6, 5},   // at the end: appended
  };
  for (const TCase& c : cases) {
    TDirSpecsStack stack;
    for (int i = 0; i < c.Before; ++i) stack.Accept({"L" + std::to_string(i), "R", "", ""}, false);
    stack.SetItemIndex(c.IndexBefore);
    stack.Accept({"new", "R", "", ""}, c.Reset);
    EXPECT_EQ(stack.Count(), c.Count) << c.Before << " " << c.IndexBefore << " " << c.Reset;
    EXPECT_EQ(stack.ItemIndex(), c.Index);
    EXPECT_EQ(stack.Items(stack.ItemIndex())[0], "new");
    if (c.Index > 0) {
      EXPECT_EQ(stack.Items(c.Index - 1)[0], "L" + std::to_string(c.Index - 1));
    }
  }
}

TEST(DirSpecsStack, ChangesAnnouncedAndItemsAreCopies)
{
  struct TCounter {
    int Count = 0;
    void Changed(void*) { ++Count; }
  } counter;
  TDirSpecsStack stack;
  stack.OnChange = VtMethod<&TCounter::Changed>(&counter);
  EXPECT_EQ(stack.ItemIndex(), -1);
  TDirStringArray specs{"a", "b", "", ""};
  stack.Accept(specs, false);
  specs[0] = "changed";
  stack.Accept(stack.Items(0), false);  // a set of its own items
  EXPECT_EQ(counter.Count, 2);
  EXPECT_EQ(stack.Items(1)[0], "a");

  stack.SetItemIndex(1);  // unchanged: no notice
  EXPECT_EQ(counter.Count, 2);
  stack.SetItemIndex(0);
  EXPECT_EQ(counter.Count, 3);

  EXPECT_THAT([&] { stack.Items(2); }, testing::Throws<EListError>());
  EXPECT_THAT([&] { stack.Items(-1); }, testing::Throws<EListError>());
}

// ---------------------------------------------------------------------------
// Records of folder comparisons to open

TEST(DirSessionData, SetToSide)
{
  struct TCase {
    TDirSides Sides;
    bool Result;
    TDirSide Side;
  };
  const TCase cases[] = {
      {{}, false, dsLeft},
      {{dsLeft}, true, dsLeft},
      {{dsCenter}, true, dsCenter},
      {{dsOutput}, true, dsOutput},
      {{dsLeft, dsRight}, false, dsLeft},
      {{dsLeft, dsRight, dsCenter, dsOutput}, false, dsLeft},
  };
  for (const TCase& c : cases) {
    TDirSide side = dsRight;
    EXPECT_EQ(DirSetToSide(c.Sides, side), c.Result) << c.Sides.Bits();
    EXPECT_EQ(side, c.Result ? c.Side : dsRight) << c.Sides.Bits();
  }
}

TEST(DirSessionData, StringsToDirDataTakesUpToFourSpecs)
{
  TStringList specs;
  EXPECT_EQ(StringsToDirData(specs).Specs, TDirStringArray());
  specs.Add("/l");
  specs.Add("/r");
  EXPECT_EQ(StringsToDirData(specs).Specs, (TDirStringArray{"/l", "/r", "", ""}));
  for (const char* s : {"/c", "/o", "/extra"}) specs.Add(s);
  const TDirSessionData data = StringsToDirData(specs);
  EXPECT_EQ(data.Specs, (TDirStringArray{"/l", "/r", "/c", "/o"}));
  EXPECT_EQ(data.SessionClass, nullptr);
  EXPECT_EQ(data.Entries[dsLeft], nullptr);
}

TEST(DirSessionData, NewTakesEntrySpecsAndChoosesTheClass)
{
  const TDirTestEntryHooks hooks;
  const TSessionClass compare = &TDirTestDirSession::ClassRec, merge = &TDirTestDirMergeSession::ClassRec;
  struct TCase {
    TSessionClass MergeClass;  // DirMergeSessionClass
    TSessionClass Preset;
    TDirStringArray Specs;
    bool CenterEntry;
    TSessionClass Result;
  };
  const TCase cases[] = {
      {merge, nullptr, {"/l", "/r", "", ""}, false, compare},
      {merge, nullptr, {"/l", "/r", "", "/o"}, false, merge},
      {merge, nullptr, {"/l", "/r", "", ""}, true, merge},   // the center comes from its entry
      {nullptr, nullptr, {"/l", "/r", "/c", "/o"}, false, compare},  // no merge kind built
      {merge, compare, {"/l", "/r", "/c", ""}, false, compare},      // a class given stays
  };
  for (const TCase& c : cases) {
    const TDirTestClassVar compareVar(DirCompareSessionClass, compare);
    const TDirTestClassVar mergeVar(DirMergeSessionClass, c.MergeClass);
    TDirSessionData data;
    data.Specs = c.Specs;
    data.SessionClass = c.Preset;
    data.Entries[dsLeft] = DirTestEntry("/from/entry");
    if (c.CenterEntry) data.Entries[dsCenter] = DirTestEntry("/center");
    DirDataNew(data);
    EXPECT_EQ(data.Specs[dsLeft], "/from/entry");
    EXPECT_EQ(data.Specs[dsRight], c.Specs[dsRight]);
    EXPECT_EQ(data.SessionClass, c.Result) << c.Specs[dsCenter] << c.Specs[dsOutput] << c.CenterEntry;
  }
}

// ---------------------------------------------------------------------------
// Child settings lists

TEST_F(TDirSessionTest, PairItemsOrderedByClassThenSpecsSideBySide)
{
  TDirTestDirSession dir;
  TDirChildSessionList& items = dir.ChildItems();
  const TFileSessionClass file = &TDirTestFileSession::ClassRec, merge = &TDirTestMergeFileSession::ClassRec;
  items.Add(file, DirTestPair("/a", "/z"), true);
  items.Add(merge, {"/a", "/b", "/c", "/o"}, true);
  items.Add(file, DirTestPair("/a", "/b"), true);  // differs only on the right
  items.Add(file, DirTestPair("/B", "/a"), true);  // file names: "B" before "a"
  EXPECT_EQ(items.Add(file, DirTestPair("/a", "/b"), true), 1);  // found again, not added
  ASSERT_EQ(items.Count(), 4);
  std::vector<std::string> order;
  for (int i = 0; i < items.Count(); ++i)
    order.push_back(std::string(items.Items(i)->ClassName()) + " " + items.Items(i)->GetSpecs(fsLeft) + " " +
                    items.Items(i)->GetSpecs(fsRight));
  EXPECT_THAT(order, testing::ElementsAre("TDirTestFileSession /B /a", "TDirTestFileSession /a /b",
                                          "TDirTestFileSession /a /z", "TDirTestMergeFileSession /a /b"));
  for (int i = 0; i < items.Count(); ++i) EXPECT_EQ(items.Items(i)->Owner(), &items);

  // Sides the class lacks play no part: the center and output are ignored.
  EXPECT_EQ(items.Get(file, {"/a", "/b", "/other", "/other"}, nullptr, false), items.Items(1));
  items.Delete(file, DirTestPair("/a", "/b"));
  items.Delete(file, DirTestPair("/a", "/b"));  // gone already: nothing
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Get(file, DirTestPair("/a", "/b"), nullptr, false), nullptr);
}

TEST_F(TDirSessionTest, NewItemsStartFromSavedDefaultsOrTheirSource)
{
  SaveFileDefaults(7);
  TDirTestDirSession dir;
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;

  TFileSession* saved = dir.ChildItems().Get(file, DirTestPair("/l", "/r"), nullptr, true);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(saved)->Level, 7);
  EXPECT_FALSE(saved->DefaultsMode());

  const int programIndex = dir.ChildItems().Add(file, DirTestPair("/p", "/r"), true);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(dir.ChildItems().Items(programIndex))->Level, 0);

  TDirTestFileSession source;
  source.Level = 3;
  source.SetSpecArray(DirTestPair("/elsewhere", "/x"));
  TFileSession* copy = dir.ChildItems().Get(file, DirTestPair("/s", "/r"), &source, true);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(copy)->Level, 3);
  EXPECT_EQ(copy->GetSpecArray(), DirTestPair("/s", "/r"));  // the pair's own specs, not the source's

  // The defaults list keeps one item per class, without specs, in DefaultsMode.
  TFileSession* def = dir.Defaults().Get(file, true);
  EXPECT_TRUE(def->DefaultsMode());
  EXPECT_EQ(def->GetSpecArray(), TFileStringArray());
  EXPECT_EQ(static_cast<TDirTestFileSession*>(def)->Level, 7);
  EXPECT_EQ(dir.Defaults().Add(file, DirTestPair("/any", "/thing"), false), 0);
  EXPECT_EQ(dir.Defaults().Count(), 1);
}

TEST_F(TDirSessionTest, ChildSettingsPreferThePairThenTheClassAndCreateNothing)
{
  TDirTestDirSession dir;
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), nullptr);
  EXPECT_EQ(dir.ChildItems().Count() + dir.Defaults().Count(), 0);

  TFileSession* def = dir.Defaults().Get(file, true);
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), def);
  TFileSession* pair = dir.ChildItems().Get(file, DirTestPair("/l", "/r"), nullptr, true);
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), pair);
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/other")), def);
  EXPECT_EQ(dir.GetChildSettings(&TDirTestMergeFileSession::ClassRec, DirTestPair("/l", "/r")), nullptr);
}

TEST_F(TDirSessionTest, ChildListChangesReachTheFolderSession)
{
  TDirTestDirSession dir;
  TDirTestEventLog log;
  log.Attach(dir);
  dir.SetModified(false);
  dir.ChildItems().Add(&TDirTestFileSession::ClassRec, DirTestPair("/l", "/r"), true);
  dir.Defaults().Get(&TDirTestFileSession::ClassRec, true);
  EXPECT_THAT(log.PropChanges, testing::ElementsAre(TVtIntegerDynArray{TDirBaseSession::ipItems},
                                                    TVtIntegerDynArray{TDirBaseSession::ipDefaults}));
  EXPECT_TRUE(dir.Modified());
}

TEST_F(TDirSessionTest, ChildListsRoundTrip)
{
  SaveFileDefaults(7);
  TDirTestDirSession dir;
  dir.SetSpecs(dsLeft, "/left");
  dir.SetSpecs(dsRight, "/right");
  const TFileSessionClass file = &TDirTestFileSession::ClassRec, merge = &TDirTestMergeFileSession::ClassRec;
  static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, true))->Level = 2;
  dir.Defaults().Get(merge, true);  // at the saved defaults: still written
  static_cast<TDirTestFileSession*>(dir.ChildItems().Get(file, DirTestPair("/left/a", "/right/a"), nullptr, true))
      ->Level = 0;  // below the saved defaults' 7
  dir.ChildItems().Get(file, DirTestPair("/left/a", "/right/b"), nullptr, true);
  dir.ChildItems().Get(merge, {"/l", "/r", "/c", "/o"}, nullptr, true);

  TVtSettingsTree tree("junk");
  dir.SaveEx(&tree, false);
  EXPECT_THAT(DirTestChildNames(tree.ElementOf("Defaults")),
              testing::ElementsAre("TDirTestFileSession", "TDirTestMergeFileSession"));
  TVtXMLElement* items = tree.ElementOf("Items");
  EXPECT_THAT(DirTestChildNames(items),
              testing::ElementsAre("TDirTestFileSession", "TDirTestFileSession", "TDirTestMergeFileSession"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(static_cast<TVtXMLElement*>(items->Child(1))->ElementOf("Specs")->ElementOf("Right")->AttrStr("Value"),
            "/right/b");
  EXPECT_EQ(tree.ElementOf("Defaults")->ElementOf("TDirTestFileSession")->ElementOf("Specs"), nullptr);
  // Elements of unknown classes and of kinds that are no file comparisons are skipped.
  tree.ElementOf("Items")->AddElement("TNoSuchSession")->AddElement("Level")->AddAttr("Value", "1");
  tree.ElementOf("Items")->AddElement(std::string(TTestCompareSession::ClassRec.ClassName));

  TDirTestDirSession copy;
  copy.LoadEx(&tree);
  EXPECT_EQ(copy.GetSpecs(dsLeft), "/left");
  ASSERT_EQ(copy.Defaults().Count(), 2);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(copy.Defaults().Get(file, false))->Level, 2);
  EXPECT_TRUE(copy.Defaults().Items(0)->DefaultsMode());
  ASSERT_EQ(copy.ChildItems().Count(), 3);
  auto* first = static_cast<TDirTestFileSession*>(copy.ChildItems().Get(file, DirTestPair("/left/a", "/right/a"), nullptr, false));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Level, 0);  // the stored value wins over the saved defaults
  auto* second = static_cast<TDirTestFileSession*>(copy.ChildItems().Get(file, DirTestPair("/left/a", "/right/b"), nullptr, false));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Level, 7);
  TFileSession* merged = copy.ChildItems().Get(merge, {"/l", "/r", "/c", "/o"}, nullptr, false);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetSpecs(fsOutput), "/o");

  // Written again, the tree is the same.
  TVtSettingsTree again("junk");
  copy.SaveEx(&again, false);
  TVtSettingsTree cleaned("junk");
  dir.SaveEx(&cleaned, false);
  EXPECT_TRUE(again.Equals(&cleaned));
}

TEST_F(TDirSessionTest, ClassDefaultsStoreNoChildLists)
{
  TDirTestDirSession dir;
  dir.SetSpecs(dsLeft, "/left");
  dir.Defaults().Get(&TDirTestFileSession::ClassRec, true);
  dir.ChildItems().Get(&TDirTestFileSession::ClassRec, DirTestPair("/l", "/r"), nullptr, true);
  TVtSettingsTree tree("junk");
  dir.SaveEx(&tree, false);
  ASSERT_NE(tree.ElementOf("Items"), nullptr);
  dir.SetDefaultsMode(true);
  dir.SaveEx(&tree, false);
  EXPECT_EQ(tree.ElementOf("Defaults"), nullptr);
  EXPECT_EQ(tree.ElementOf("Items"), nullptr);
  EXPECT_EQ(tree.ElementOf("Specs"), nullptr);
}

TEST_F(TDirSessionTest, DummyChildListsHoldATextAndAHexItem)
{
  const TDirTestClassVar text(TextCompareSessionClass, &TDirTestFileSession::ClassRec);
  const TDirTestClassVar hex(HexCompareSessionClass, &TDirTestMergeFileSession::ClassRec);
  TDirTestDirSession dir;
  dir.ChildItems().PropsDummy();
  dir.Defaults().PropsDummy();
  ASSERT_EQ(dir.ChildItems().Count(), 2);
  EXPECT_EQ(dir.ChildItems().Items(0)->GetSpecArray(), DirTestPair("Dummy", "Dummy"));
  EXPECT_EQ(dir.ChildItems().Items(1)->GetSpecArray(), (TFileStringArray{"Dummy", "Dummy", "Dummy", "Dummy"}));
  ASSERT_EQ(dir.Defaults().Count(), 2);
  EXPECT_EQ(dir.Defaults().Items(1)->GetSpecArray(), TFileStringArray());
}

// ---------------------------------------------------------------------------
// Folder sessions

TEST_F(TDirSessionTest, CaptionFromShortSpecs)
{
  struct TCase {
    TDirStringArray Specs, Titles, VcsSpecs;
    std::string Caption;
  };
  const TCase cases[] = {
      {{"/a/same", "/b/same", "", ""}, {}, {}, "same"},
      {{"/a/left", "/b/right", "", ""}, {}, {}, "left <--> right"},
      {{"", "/b/right", "", ""}, {}, {}, "right"},
      {{"/a/left", "", "", ""}, {}, {}, "left"},
      {{"/a/left", "/b/right", "", ""}, {"Mine", "", "", ""}, {"", "/vcs/base", "", ""}, "Mine <--> base"},
      {{"/a/Same", "/b/same", "", ""}, {}, {}, "Same <--> same"},  // compared exactly
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    for (int side = dsLeft; side <= dsRight; ++side) {
      dir.SetSpecs(static_cast<TDirSide>(side), c.Specs[side]);
      dir.SetTitles(static_cast<TDirSide>(side), c.Titles[side]);
      dir.SetVcsSpecs(static_cast<TDirSide>(side), c.VcsSpecs[side]);
    }
    EXPECT_EQ(dir.GetAutoShortNameEx(), c.Caption);
    EXPECT_EQ(dir.GetCaption(), c.Caption);
  }
  // A merge names its output first, then the center, left and right.
  TDirTestDirMergeSession merge;
  merge.SetSpecs(dsLeft, "/a/left");
  merge.SetSpecs(dsCenter, "/a/base");
  EXPECT_EQ(merge.GetAutoShortNameEx(), "base");
  merge.SetSpecs(dsOutput, "/a/out");
  EXPECT_EQ(merge.GetAutoShortNameEx(), "out");
}

TEST_F(TDirSessionTest, OutputFollowsTheSideTheMergeWritesTo)
{
  TDirTestDirMergeSession merge;
  merge.SetMergeSide(msLeft);
  merge.SetSpecs(dsLeft, "/left");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/left");
  merge.SetSpecs(dsRight, "/right");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/left");
  merge.SetMergeSide(msRight);
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/right");
  merge.SetMergeSide(msOutput);
  merge.SetSpecs(dsRight, "/right2");
  merge.SetSpecs(dsLeft, "/left2");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/right");

  // A compare keeps msOutput and never gets an output.
  TDirTestDirSession compare;
  compare.SetMergeSide(msLeft);
  compare.SetSpecs(dsLeft, "/left");
  EXPECT_EQ(compare.GetSpecs(dsOutput), "");
}

TEST_F(TDirSessionTest, TitlesAndVcsSpecsNeverMarkModified)
{
  TDirTestDirSession dir;
  dir.SetTitles(dsLeft, "Mine");
  dir.SetVcsSpecs(dsRight, "/vcs");
  EXPECT_FALSE(dir.Modified());
  EXPECT_TRUE(dir.CaptionPending());
  dir.SetSpecs(dsLeft, "/left");
  EXPECT_TRUE(dir.Modified());
}

TEST_F(TDirSessionTest, ExitCodeZeroReportedOnceThroughTheHook)
{
  {
    TDirTestDirSession dir;
    dir.SetExitCodeReceiver(42);
    dir.SetSpecs(dsLeft, "/other");
    dir.SetTitles(dsLeft, "t");
    dir.SetSpecs(dsRight, "/other2");
  }
  {
    TDirTestDirSession dir;
    dir.SetExitCodeReceiver(DvProcessExitCodeReceiver);
  }
  EXPECT_THAT(DirTestExitCodes, testing::ElementsAre(std::pair<std::uint64_t, std::int32_t>(42, 0),
                                                     std::pair<std::uint64_t, std::int32_t>(DvProcessExitCodeReceiver, 0)));
  // Nobody waiting: nothing sent.
  { TDirTestDirSession dir; }
  EXPECT_EQ(DirTestExitCodes.size(), 2u);
}

TEST_F(TDirSessionTest, OpenFileSessionsDetachedLastFirstWhenTheFolderSessionGoes)
{
  auto dir = std::make_unique<TDirTestDirSession>();
  TDirTestFileSession file;
  TDirTestMergeFileSession merge;
  TDirTestEventLog fileLog, mergeLog;
  fileLog.Attach(file);
  mergeLog.Attach(merge);
  file.SetDir(dir.get());
  merge.SetDir(dir.get());
  ASSERT_EQ(dir->ChildCount(), 2);
  EXPECT_EQ(dir->Children(1), &merge);
  {
    // A file session that goes first leaves the list.
    TDirTestFileSession shortLived;
    shortLived.SetDir(dir.get());
    EXPECT_EQ(dir->ChildCount(), 3);
  }
  EXPECT_EQ(dir->ChildCount(), 2);

  dir.reset();
  EXPECT_EQ(file.Dir(), nullptr);
  EXPECT_EQ(merge.Dir(), nullptr);
  EXPECT_THAT(fileLog.PropChanges, testing::ElementsAre(TVtIntegerDynArray{TFileSession::ipSpecs + fsLeft},
                                                        TVtIntegerDynArray{TFileSession::ipSpecs + fsRight}));
  EXPECT_EQ(mergeLog.PropChanges.size(), 4u);
  EXPECT_EQ(fileLog.PropsChanges, 1);
  EXPECT_EQ(mergeLog.PropsChanges, 1);
}

TEST_F(TDirSessionTest, AnyNoEdit)
{
  const TDirTestEntryHooks hooks;
  struct TCase {
    TDirSide Side;
    bool NoEdit;
    int Entry;  // 0 none, 1 writable, 2 read-only
    bool Result;
  };
  const TCase cases[] = {
      {dsCenter, true, 2, false},  // a side the class lacks
      {dsLeft, false, 1, false},
      {dsLeft, true, 1, true},
      {dsLeft, false, 0, true},
      {dsRight, false, 2, true},
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    dir.SetNoEdit(c.Side, c.NoEdit);
    if (c.Entry) dir.SetEntry(c.Side, DirTestEntry("/x", c.Entry == 2));
    EXPECT_EQ(dir.GetAnyNoEdit(c.Side), c.Result) << c.Side << c.NoEdit << c.Entry;
  }
}

TEST_F(TDirSessionTest, EmptyAndTemporaryCountOnlySupportedSides)
{
  const std::string temp = VtGetTempPath();  // with a trailing "/"
  struct TCase {
    TDirStringArray Specs;
    bool Empty, Temp;
  };
  const TCase cases[] = {
      {{"", "", "", ""}, true, false},
      {{"", "", "/c", "/o"}, true, false},  // the center and output of a compare do not count
      {{"/home/x", "", "", ""}, false, false},
      {{"", temp + "x", "", ""}, false, true},
      {{"/home/x", temp.substr(0, temp.size() - 1) + "x/y", "", ""}, false, false},  // a sibling of the folder
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    for (int side = dsLeft; side <= dsOutput; ++side) dir.SetSpecs(static_cast<TDirSide>(side), c.Specs[side]);
    EXPECT_EQ(dir.GetIsEmpty(), c.Empty) << c.Specs[0] << "|" << c.Specs[1];
    EXPECT_EQ(dir.GetIsTemp(), c.Temp) << c.Specs[0] << "|" << c.Specs[1];
  }
}

TEST_F(TDirSessionTest, ChildSettingsLiveWithTheSavedSession)
{
  SaveFileDefaults(7);
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;
  {
    TDirTestDirSession dir;
    dir.SetSpecs(dsLeft, "/left");
    dir.SetSpecs(dsRight, "/right");
    static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, true))->Level = 4;
    static_cast<TDirTestFileSession*>(dir.ChildItems().Get(file, DirTestPair("/left/a", "/right/a"), nullptr, true))
        ->Level = 5;
    dir.Save("Project");
    // As class defaults the lists stay behind (the state goes, so the node exists).
    dir.State().SetInsigIgnored(true);
    dir.SaveAsDefault();
  }
  TVtXMLElement* defaults = Manager->DefaultNode(TDirTestDirSession::ClassRec.ClassName, false);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->ElementOf("Defaults"), nullptr);
  EXPECT_EQ(defaults->ElementOf("Items"), nullptr);

  // Another manager reads the file the first one wrote.
  const std::unique_ptr<TSessionManager> second = NewManager();
  DvSetSessionManager(second.get());
  TVtXMLElement* node = second->NodeOf(TDirTestDirSession::ClassRec.ClassName, "Project", false);
  ASSERT_NE(node, nullptr);
  TDirTestDirSession dir;
  dir.Open(node);
  EXPECT_EQ(dir.GetSpecs(dsRight), "/right");
  ASSERT_NE(dir.Defaults().Get(file, false), nullptr);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, false))->Level, 4);
  auto* pair = static_cast<TDirTestFileSession*>(dir.GetChildSettings(file, DirTestPair("/left/a", "/right/a")));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->Level, 5);
  EXPECT_EQ(pair->GetSpecArray(), DirTestPair("/left/a", "/right/a"));
  EXPECT_FALSE(dir.Modified());
  DvSetSessionManager(Manager.get());
}
