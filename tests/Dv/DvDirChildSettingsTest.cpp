// The settings of file comparisons that folder sessions keep, read and
// written through the session store, and the file formats matched against
// specs.
#include "DvDirSession.h"
#include "DvDirSessionTestSupport.h"
#include "DvFileFormatManager.h"
#include "DvFormatTestSupport.h"
#include "DvSessionManager.h"
#include "DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "DvSpecStrings.h"
#include "../TestEnv.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A settings folder of the test's own (also as HOME) with a session store
// whose class defaults the child settings start from.
class TDirChildSettingsTest : public TDvSettingsFolderTest {
protected:
  // Manager is built in the initializer list, after the environment members declared above it, and
  // only then published through DvSetSessionManager. The fixture keeps ownership; the global
  // setter gets a bare pointer.
  TDirChildSettingsTest() : Manager(NewManager()) { DvSetSessionManager(Manager.get()); }
  // The body of a destructor runs before the members are destroyed, so the global pointer is
  // cleared while Manager still exists and never refers to a freed store.
  ~TDirChildSettingsTest() override { DvSetSessionManager(nullptr); }

  // Static, as the constructor calls it while the fixture is still being built.
  // ChildSettingsLiveWithTheSavedSession calls it again to get a second store that reads the same
  // folder.
  static std::unique_ptr<TSessionManager> NewManager()
  {
    auto manager = std::make_unique<TSessionManager>();
    manager->LoadGlobal();
    return manager;
  }

  // Saves Level as the class defaults of the test file session.
  void SaveFileDefaults(std::int32_t Level)
  {
    // A separate session object carries the level, so nothing but the class's default node is
    // touched. Tests that rely on the level call this before they create the child items that
    // should start from it.
    TDirTestFileSession defaults;
    defaults.SetDefaultsMode(true);
    defaults.Level = Level;
    defaults.SaveEx(Manager->DefaultNode(TDirTestFileSession::ClassRec.ClassName, true), false);
  }

  // Both variables must be declared before Manager: members are initialized in declaration order,
  // and NewManager calls LoadGlobal at once. Declared later, they would still hold the user's own
  // folders during that load. They are also restored only after Manager is gone.
  const TScopedEnv FHome{"HOME", Folder.Path()};
  const TScopedEnv FConfigHome{"XDG_CONFIG_HOME", Folder.Path()};
  std::unique_ptr<TSessionManager> Manager;
};

// ---------------------------------------------------------------------------
// Child settings lists

TEST_F(TDirChildSettingsTest, PairItemsOrderedByClassThenSpecsSideBySide)
{
  TDirTestDirSession dir;
  TDirChildSessionList& items = dir.ChildItems();
  const TFileSessionClass file = &TDirTestFileSession::ClassRec, merge = &TDirTestMergeFileSession::ClassRec;
  items.Add(file, DirTestPair("/a", "/z"), true);
  items.Add(merge, {"/a", "/b", "/c", "/o"}, true);
  items.Add(file, DirTestPair("/a", "/b"), true);  // differs only on the right
  items.Add(file, DirTestPair("/B", "/a"), true);  // file names: "B" before "a"
  // By now the list runs /B with /a at 0, /a with /b at 1, /a with /z at 2 and the merge item at
  // 3. Add answers the position in this order, not the order of adding, hence 1.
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
  // With false as its last argument Get only looks, so a missing pair gives nullptr and the count
  // stays at 3.
  EXPECT_EQ(items.Get(file, DirTestPair("/a", "/b"), nullptr, false), nullptr);
}

TEST_F(TDirChildSettingsTest, NewItemsStartFromSavedDefaultsOrTheirSource)
{
  // Each origin has a level of its own, so a wrong one shows at once: 7 from the saved class
  // defaults, 3 from the source session and 0 from the class itself.
  SaveFileDefaults(7);
  TDirTestDirSession dir;
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;

  TFileSession* saved = dir.ChildItems().Get(file, DirTestPair("/l", "/r"), nullptr, true);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(saved)->Level, 7);
  EXPECT_FALSE(saved->DefaultsMode());

  // The true passed to Add leaves the saved defaults out: the level is the class's own 0, although
  // 7 is stored. Get without a source, just above, takes the 7.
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
  // The specs play no part in this list. Another pair of the same class finds the item made by Get
  // above, so the index is 0 and the count stays at 1.
  EXPECT_EQ(dir.Defaults().Add(file, DirTestPair("/any", "/thing"), false), 0);
  EXPECT_EQ(dir.Defaults().Count(), 1);
}

TEST_F(TDirChildSettingsTest, ChildSettingsPreferThePairThenTheClassAndCreateNothing)
{
  TDirTestDirSession dir;
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), nullptr);
  // Counts cannot be negative, so a sum of 0 shows both lists still empty after the failed lookup.
  EXPECT_EQ(dir.ChildItems().Count() + dir.Defaults().Count(), 0);

  TFileSession* def = dir.Defaults().Get(file, true);
  // The class item answers for the pair as long as the pair has no item of its own. Once one
  // exists it wins for exactly that pair, while a pair differing on one side still gets the class
  // item.
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), def);
  TFileSession* pair = dir.ChildItems().Get(file, DirTestPair("/l", "/r"), nullptr, true);
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/r")), pair);
  EXPECT_EQ(dir.GetChildSettings(file, DirTestPair("/l", "/other")), def);
  EXPECT_EQ(dir.GetChildSettings(&TDirTestMergeFileSession::ClassRec, DirTestPair("/l", "/r")), nullptr);
}

TEST_F(TDirChildSettingsTest, ChildListChangesReachTheFolderSession)
{
  TDirTestDirSession dir;
  TDirTestEventLog log;
  log.Attach(dir);
  // Cleared after the log is attached and before the lists change, so that the Modified checked at
  // the end can come only from the two child list changes.
  dir.SetModified(false);
  dir.ChildItems().Add(&TDirTestFileSession::ClassRec, DirTestPair("/l", "/r"), true);
  dir.Defaults().Get(&TDirTestFileSession::ClassRec, true);
  // Each list reports under its own property id, and each of the two calls gives exactly one
  // notification with one id.
  EXPECT_THAT(log.PropChanges, testing::ElementsAre(TVtIntegerDynArray{TDirBaseSession::ipItems},
                                                    TVtIntegerDynArray{TDirBaseSession::ipDefaults}));
  EXPECT_TRUE(dir.Modified());
}

TEST_F(TDirChildSettingsTest, ChildListsRoundTrip)
{
  SaveFileDefaults(7);
  TDirTestDirSession dir;
  dir.SetSpecs(dsLeft, "/left");
  dir.SetSpecs(dsRight, "/right");
  const TFileSessionClass file = &TDirTestFileSession::ClassRec, merge = &TDirTestMergeFileSession::ClassRec;
  // Level 2 differs from both the saved 7 and the class's own 0, so after loading it can only have
  // come from the tree.
  static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, true))->Level = 2;
  dir.Defaults().Get(merge, true);  // at the saved defaults: still written
  static_cast<TDirTestFileSession*>(dir.ChildItems().Get(file, DirTestPair("/left/a", "/right/a"), nullptr, true))
      ->Level = 0;  // below the saved defaults' 7
  // Left at the level 7 it was created with, in contrast to the pair above, which is set to 0.
  // After loading, the two must still differ.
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
  // Child 1 is the second file pair: both have /left/a on the left, so /right/a sorts before
  // /right/b.
  EXPECT_EQ(static_cast<TVtXMLElement*>(items->Child(1))->ElementOf("Specs")->ElementOf("Right")->AttrStr("Value"),
            "/right/b");
  // Items of the defaults list are in DefaultsMode and have no specs, so no Specs element is
  // written for them.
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
  // Three items, although the Items element now has five children: the two foreign ones added
  // above are passed over without disturbing the others.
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
  // The original session is saved once more into a fresh tree because the first tree now holds the
  // two foreign elements, which the copy did not load and so cannot write.
  TVtSettingsTree cleaned("junk");
  dir.SaveEx(&cleaned, false);
  EXPECT_TRUE(again.Equals(&cleaned));
}

TEST_F(TDirChildSettingsTest, ClassDefaultsStoreNoChildLists)
{
  TDirTestDirSession dir;
  dir.SetSpecs(dsLeft, "/left");
  dir.Defaults().Get(&TDirTestFileSession::ClassRec, true);
  dir.ChildItems().Get(&TDirTestFileSession::ClassRec, DirTestPair("/l", "/r"), nullptr, true);
  TVtSettingsTree tree("junk");
  dir.SaveEx(&tree, false);
  // The lists have to be in the tree first. The second save goes into the same tree, so the checks
  // below show that saving in DefaultsMode removes elements already there, not merely that it adds
  // none.
  ASSERT_NE(tree.ElementOf("Items"), nullptr);
  dir.SetDefaultsMode(true);
  dir.SaveEx(&tree, false);
  EXPECT_EQ(tree.ElementOf("Defaults"), nullptr);
  EXPECT_EQ(tree.ElementOf("Items"), nullptr);
  EXPECT_EQ(tree.ElementOf("Specs"), nullptr);
}

TEST_F(TDirChildSettingsTest, DummyChildListsHoldATextAndAHexItem)
{
  // The list classes for text and hex are set to the two test classes here. They differ in their
  // sides: the file class takes a pair, the merge class all four specs, which is why the dummy
  // items below are filled differently.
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

TEST_F(TDirChildSettingsTest, ChildSettingsLiveWithTheSavedSession)
{
  SaveFileDefaults(7);
  const TFileSessionClass file = &TDirTestFileSession::ClassRec;
  {
    // The block ends this session before another store takes over. The levels 4 for the class, 5
    // for the first pair and 7 for the saved defaults tell later which place a value was read
    // from.
    TDirTestDirSession dir;
    dir.SetSpecs(dsLeft, "/left");
    dir.SetSpecs(dsRight, "/right");
    static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, true))->Level = 4;
    static_cast<TDirTestFileSession*>(dir.ChildItems().Get(file, DirTestPair("/left/a", "/right/a"), nullptr, true))
        ->Level = 5;
    dir.ChildItems().Get(file, DirTestPair("/left/b", "/right/b"), nullptr, true);  // at the saved defaults
    dir.Save("Project");
    // As class defaults the lists stay behind (the state goes, so the node exists).
    dir.State().SetInsigIgnored(true);
    dir.SaveAsDefault();
  }
  TVtXMLElement* classDefaults = Manager->DefaultNode(TDirTestDirSession::ClassRec.ClassName, false);
  ASSERT_NE(classDefaults, nullptr);
  EXPECT_EQ(classDefaults->ElementOf("Defaults"), nullptr);
  EXPECT_EQ(classDefaults->ElementOf("Items"), nullptr);

  // Another manager reads the file the first one wrote.
  const std::unique_ptr<TSessionManager> second = NewManager();
  // Sessions find their class defaults through the global store, so the second one has to be in
  // place before the session below is created and opened.
  DvSetSessionManager(second.get());
  TVtXMLElement* node = second->NodeOf(TDirTestDirSession::ClassRec.ClassName, "Project", false);
  ASSERT_NE(node, nullptr);
  TDirTestDirSession dir;
  dir.Open(node);
  EXPECT_EQ(dir.GetSpecs(dsRight), "/right");
  // Loading the children must not count as a change, although adding them to a session by hand
  // does.
  EXPECT_FALSE(dir.Modified());
  ASSERT_NE(dir.Defaults().Get(file, false), nullptr);
  EXPECT_EQ(static_cast<TDirTestFileSession*>(dir.Defaults().Get(file, false))->Level, 4);
  auto* pair = static_cast<TDirTestFileSession*>(dir.GetChildSettings(file, DirTestPair("/left/a", "/right/a")));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->Level, 5);
  EXPECT_EQ(pair->GetSpecArray(), DirTestPair("/left/a", "/right/a"));
  // The second store's class defaults (from the file) fill what the pair left out.
  auto* other = static_cast<TDirTestFileSession*>(dir.GetChildSettings(file, DirTestPair("/left/b", "/right/b")));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Level, 7);
  // The second store is destroyed when the test body ends, so the global pointer goes back to the
  // fixture's store before that.
  DvSetSessionManager(Manager.get());
}

// ---------------------------------------------------------------------------
// File formats matched against specs

namespace {

// A file-format store of the test's own in place of the process-wide one,
// holding text formats by name.
class TDirTestFormats {
public:
  // SetFileFormatManager hands back the store it replaces. FOld owns that one until the destructor
  // puts it back, so formats added by a test vanish with this object.
  TDirTestFormats() : FOld(SetFileFormatManager(std::make_unique<TFileFormatManager>())) {}
  ~TDirTestFormats() { SetFileFormatManager(std::move(FOld)); }
  TDirTestFormats(const TDirTestFormats&) = delete;
  TDirTestFormats& operator=(const TDirTestFormats&) = delete;

  // Works on whichever store is installed at the moment, so it is to be called only while a
  // TDirTestFormats object is alive. The index is looked up and used at once, since it may name
  // another format after the store changes.
  static void Add(const std::string& Name, const std::string& Mask, bool Enabled)
  {
    TFileFormatManager& formats = FileFormatManager();
    const int index = formats.IndexOf(TTextFormat::ClassRec.ClassName, Name, true);
    formats.SetMask(index, Mask);
    formats.SetEnabled(index, Enabled);
  }
  // Looks up without adding. Callers check for an index of at least 0 before using it.
  static int IndexOf(const std::string& Name)
  {
    return FileFormatManager().IndexOf(TTextFormat::ClassRec.ClassName, Name, false);
  }

private:
  std::unique_ptr<TFileFormatManager> FOld;
};

// Cuts a version-control decoration "@@..." off a spec.
std::string DirTestVcsBasePath(std::string_view Spec) { return std::string(Spec.substr(0, Spec.find("@@"))); }

}  // namespace

TEST_F(TDirChildSettingsTest, MatchesMaskSetAsksTheFormatsFlagAndPathMasks)
{
  const TDirTestFormats formats;
  formats.Add("Sources", "*.cpp;*.h", true);
  formats.Add("Docs", "docs/.../*.txt", true);
  formats.Add("Off", "*.off", false);
  // The hook gets the spec before the mask is applied. In "/src/a.cpp@@/main/3" the mark stands at
  // position 10, leaving "/src/a.cpp", which matches "*.cpp". Without a mark find answers npos and
  // the spec stays whole.
  DvExtractVcsBasePathEx.store(&DirTestVcsBasePath);
  struct TCase {
    std::string Format, Spec;
    std::optional<bool> DirEnabled;  // none: no folder session
    bool Result;
  };
  const TCase cases[] = {
      {"Sources", "/src/a.cpp", {}, true},
      {"Sources", "/src/A.CPP", {}, true},
      {"Sources", "/src/a.cppx", {}, false},
      {"Sources", "/src/a.cpp@@/main/3", {}, true},  // matched without its decoration
      {"Docs", "/p/docs/x/y/a.txt", {}, true},
      {"Docs", "/p/other/a.txt", {}, false},
      {"Off", "/a.off", {}, false},
      {"Off", "/a.off", true, true},          // the folder session's flag decides
      {"Sources", "/src/a.cpp", false, false},
      {"Sources", "/src/a.cpp", true, true},
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    // An empty optional leaves the decision to the store's own flag. Such cases pass no session at
    // all below; the session with an unset flag is checked after the loop.
    dir.FormatsEnabled = c.DirEnabled;
    const int index = TDirTestFormats::IndexOf(c.Format);
    ASSERT_GE(index, 0);
    EXPECT_EQ(DvMatchesMaskSet(index, c.Spec, c.DirEnabled ? &dir : nullptr), c.Result) << c.Format << " " << c.Spec;
  }
  // The hook is global to the process, so it is taken out again before the remaining checks and
  // before other tests run.
  DvExtractVcsBasePathEx.store(nullptr);
  // With the store's own flag a folder session changes nothing.
  TDirTestDirSession dir;
  EXPECT_FALSE(DvMatchesMaskSet(TDirTestFormats::IndexOf("Off"), "/a.off", &dir));
  EXPECT_TRUE(DvMatchesMaskSet(TDirTestFormats::IndexOf("Sources"), "/a.h", &dir));
}

TEST_F(TDirChildSettingsTest, WorkersMatchFormatsWhileTheMainThreadRenamesAndDeletes)
{
  // Declared before the workers, and they are joined before the test body ends, so the store stays
  // installed for as long as a thread can ask it.
  const TDirTestFormats formats;
  for (int i = 0; i < 8; ++i) formats.Add("F" + std::to_string(i), "*.f" + std::to_string(i), true);
  std::atomic<bool> stop{false};
  std::atomic<int> matches{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      // Indexes 8 and 9 lie beyond the eight formats, so the workers keep asking for missing
      // entries as well as for ones being renamed or deleted.
      while (!stop.load()) {
        // Indexes may name another format by now, or none: never a freed one.
        for (int i = 0; i < 10; ++i)
          if (DvMatchesMaskSet(i, "/x/a.f" + std::to_string(i % 8), nullptr)) matches.fetch_add(1);
      }
    });
  TFileFormatManager& store = FileFormatManager();
  // Each round takes one format out and puts it back under its old name and mask. 200 rounds over
  // 8 names touch each name 25 times.
  for (int round = 0; round < 200; ++round) {
    const int index = TDirTestFormats::IndexOf("F" + std::to_string(round % 8));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(store.Rename(index, "G"));
    // The index is looked up anew under the new name, as the one from before the rename need not
    // name the same format any more.
    store.Delete(TDirTestFormats::IndexOf("G"));
    formats.Add("F" + std::to_string(round % 8), "*.f" + std::to_string(round % 8), true);
  }
  // The flag has to be set before joining: the workers loop until they see it, so join would
  // otherwise never return.
  stop.store(true);
  for (std::thread& worker : workers) worker.join();
  // Every round deletes one format and adds one, so the count is back at 8. This is read after the
  // workers have ended, when nothing else uses the store.
  EXPECT_EQ(store.GetCount(), 8);
  EXPECT_TRUE(DvMatchesMaskSet(TDirTestFormats::IndexOf("F3"), "/x/a.f3", nullptr));
}
