/*
 * Exercises settings objects that a manager loads from and saves to one XML file, with an element
 * for each class. The test classes register themselves in a list of their own at start-up, and
 * each manager built on that list makes one instance for each class and keeps the settings tree
 * behind them. The tests follow a value from the file into an instance, through change notices and
 * Save, and back to the file. Two managers on the same file play two running programs, where
 * activation brings over what the other one saved.
 */
#include "DvPrefs.h"

#include "../TestChangeCounter.h"
#include "DvSettingsTestSupport.h"
#include "VtException.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <exception>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// The classes of the tests' own preferences file, so that the settings
// classes of the program do not take part.
TPrefsClassList& TestPrefsClasses()
{
  // A static local is built on first use, so the registration objects below can fill the list
  // during static initialization without depending on the order of other globals.
  static TPrefsClassList list;
  return list;
}

}  // namespace

// Has one value of two kinds and its own ValidateAll, to show that registration picks up the
// class's function instead of the inherited one.
class TTestAlphaPrefs : public TVtPersistentOf<TTestAlphaPrefs, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  // Both kinds share one numbering, which is why OnPropChanged can report a flag or an integer by
  // its index alone.
  enum : int { ipFlag, ipCount };
  explicit TTestAlphaPrefs(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    SetArrayLengths(1, 0, 1, 0);
    // Has to agree with Default(5) in the property table: Save leaves out values equal to the
    // declared default, so an object starting with another number would not match what a missing
    // element means.
    SetIntsEx(ipCount, 5);
  }
  // Counts its calls and leaves a mark in the tree.
  static void ValidateAll(TVtSettingsTree& Tree)
  {
    ++ValidateCalls;
    ValidatedTree = &Tree;
  }
  // Shared by all tests of the process and never reset, so a test compares it with the count it
  // read before.
  static inline int ValidateCalls = 0;
  static inline const TVtSettingsTree* ValidatedTree = nullptr;
};

// constinit makes the compiler reject a record that needs run-time initialization, so the record
// is ready before any registration object runs. The property table comes from the function given
// here.
constinit const TVtPersistentClassRec TTestAlphaPrefs::ClassRec = VtClassRec<TTestAlphaPrefs>("TTestAlphaPrefs", [] {
  return VtProps(VtIntsProp("Count", ipCount).Default(5), VtBoolsProp("Flag", ipFlag));
});
const TPrefsClassRegistration<TTestAlphaPrefs> TTestAlphaPrefsRegistration(TestPrefsClasses());

class TTestBetaPrefs : public TVtPersistentOf<TTestBetaPrefs, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  enum : int { ipTitle };
  explicit TTestBetaPrefs(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner) { SetArrayLengths(0, 0, 0, 1); }
};

constinit const TVtPersistentClassRec TTestBetaPrefs::ClassRec =
    VtClassRec<TTestBetaPrefs>("TTestBetaPrefs", [] { return VtProps(VtStrsProp("Title", ipTitle)); });
// This class declares no ValidateAll, so the inherited TPrefs::ValidateAll is what gets registered
// for it.
const TPrefsClassRegistration<TTestBetaPrefs> TTestBetaPrefsRegistration(TestPrefsClasses());

// Registered nowhere.
class TTestLoosePrefs : public TVtPersistentOf<TTestLoosePrefs, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

constinit const TVtPersistentClassRec TTestLoosePrefs::ClassRec = VtClassRec<TTestLoosePrefs>("TTestLoosePrefs");

namespace {

// The notices of one settings object.
struct TPrefsListener {
  int PropsChanged = 0;
  std::vector<std::int32_t> Indexes;
  void OnPropsChanged(void*) { ++PropsChanged; }
  void OnPropChanged(void*, std::int32_t Index) { Indexes.push_back(Index); }
  // The handlers keep a pointer to this listener and nothing removes them, so the settings object
  // must raise no notice after the listener is gone.
  void Attach(TPrefs& Prefs)
  {
    Prefs.OnPropsChanged.Add(VtMethod<&TPrefsListener::OnPropsChanged>(this));
    Prefs.OnPropChanged.Add(VtMethod<&TPrefsListener::OnPropChanged>(this));
  }
};

// Tabs and line breaks match what Save writes, so the fragments read like a file the program
// produced.
const std::string AlphaCount7 = "\t<TTestAlphaPrefs>\n\t\t<Count Value=\"7\"/>\n\t</TTestAlphaPrefs>\n";
const std::string BetaTitled = "\t<TTestBetaPrefs>\n\t\t<Title Value=\"kept\"/>\n\t</TTestBetaPrefs>\n";


// Runs Call on a thread of its own and waits for it; what it raises is raised here.
template <typename F>
void OnWorker(F Call)
{
  // An exception that leaves a thread's function ends the process, so it is caught there and
  // carried over. The join makes reading error afterwards free of a race.
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      Call();
    } catch (...) {
      error = std::current_exception();
    }
  });
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace

// The preferences file of the tests' own classes (outside the anonymous
// namespace: the test classes derive from it).
class DvPrefs : public TDvSettingsFolderTest {
protected:
  std::string FileName() const { return File("DVPreferences.xml"); }
  std::unique_ptr<TPrefsManager> NewManager() const { return std::make_unique<TPrefsManager>(skPrefs, TestPrefsClasses()); }
};

TEST(DvPrefsClassList, SortedByIdentityAndRegisteredOnce)
{
  TPrefsClassList list;
  // The list is ordered by the addresses of the class records, which the linker decides. The test
  // therefore compares the two entries through std::less, which orders unrelated pointers
  // reliably, and asks Find for an index instead of assuming 0 or 1.
  const TVtPersistentClass alpha = &TTestAlphaPrefs::ClassRec, beta = &TTestBetaPrefs::ClassRec;
  list.Add(beta);
  list.Add(alpha, &TTestAlphaPrefs::ValidateAll);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(std::less<TVtPersistentClass>()(list.Items(0), list.Items(1)));
  int index = -1;
  ASSERT_TRUE(list.Find(alpha, index));
  EXPECT_EQ(list.Items(index), alpha);
  EXPECT_EQ(list.ValidateAllOf(index), &TTestAlphaPrefs::ValidateAll);
  EXPECT_FALSE(list.Find(&TTestLoosePrefs::ClassRec, index));
  // A class registered twice and a class that is no settings class are both refused by an
  // assertion, and the count afterwards shows that neither attempt left an entry behind.
  EXPECT_THAT([&] { list.Add(alpha); }, testing::Throws<EVtAssertionFailed>());
  EXPECT_THAT([&] { list.Add(&TVtPersistentParent::ClassRec); }, testing::Throws<EVtAssertionFailed>());
  EXPECT_EQ(list.Count(), 2);

  // The registration objects above filled the tests' own list the same way.
  ASSERT_TRUE(TestPrefsClasses().Find(alpha, index));
  EXPECT_EQ(TestPrefsClasses().ValidateAllOf(index), &TTestAlphaPrefs::ValidateAll);
  ASSERT_TRUE(TestPrefsClasses().Find(beta, index));
  EXPECT_EQ(TestPrefsClasses().ValidateAllOf(index), &TPrefs::ValidateAll);
}

TEST_F(DvPrefs, StartUpMakesEveryInstanceOnceFromTheFile)
{
  WriteTestFile(FileName(), DvSettingsFileText("DVPreferences", AlphaCount7 + BetaTitled));
  const int validated = TTestAlphaPrefs::ValidateCalls;
  const auto manager = NewManager();
  EXPECT_EQ(manager->LoadGlobal(), "");
  EXPECT_EQ(TTestAlphaPrefs::ValidateCalls, validated + 1);
  EXPECT_EQ(TTestAlphaPrefs::ValidatedTree, &manager->Tree());

  TTestAlphaPrefs& alpha = GetInstance<TTestAlphaPrefs>(*manager);
  EXPECT_EQ(alpha.Ints(TTestAlphaPrefs::ipCount), 7);
  EXPECT_EQ(&alpha.Manager(), manager.get());
  EXPECT_EQ(GetInstance<TTestBetaPrefs>(*manager).Strs(TTestBetaPrefs::ipTitle), "kept");
  TPrefsListener listener;
  listener.Attach(alpha);
  // Asking again returns the same object and does not load it a second time; a reload would have
  // reached the listener.
  EXPECT_EQ(manager->GetInstances(&TTestAlphaPrefs::ClassRec), &alpha);
  EXPECT_EQ(listener.PropsChanged, 0);

  int visited = 0;
  manager->ForEach([&](TPrefs&) { ++visited; });
  // Two registered classes, two visits: the instances fetched above are not made again.
  EXPECT_EQ(visited, 2);
  EXPECT_THAT([&] { manager->GetInstances(&TTestLoosePrefs::ClassRec); }, testing::Throws<EVtAssertionFailed>());
}

TEST_F(DvPrefs, WorkersFindTheInstancesStartUpMade)
{
  const auto loaded = NewManager();
  loaded->LoadGlobal();
  TPrefs* seen = nullptr;
  // The main thread only joins: the worker must not wait for it.
  OnWorker([&] { seen = loaded->GetInstances(&TTestBetaPrefs::ClassRec); });
  EXPECT_EQ(seen, &GetInstance<TTestBetaPrefs>(*loaded));

  // This manager never loaded, so it has no instances yet. Making one is reserved for the main
  // thread, and a worker that asks too early gets an assertion instead of an object.
  const auto unloaded = NewManager();
  EXPECT_THAT([&] { OnWorker([&] { unloaded->GetInstances(&TTestBetaPrefs::ClassRec); }); },
              testing::ThrowsMessage<EVtAssertionFailed>(HasSubstr("worker thread")));
  // The main thread still makes one on demand.
  EXPECT_NE(unloaded->GetInstances(&TTestBetaPrefs::ClassRec), nullptr);
}

TEST_F(DvPrefs, ActivationReloadsOnlyTheClassAnotherInstanceChanged)
{
  WriteTestFile(FileName(), DvSettingsFileText("DVPreferences", BetaTitled));
  // Both managers load before the change below, so the second one holds an outdated Count of 5
  // until it is activated.
  const auto first = NewManager(), second = NewManager();
  first->LoadGlobal();
  second->LoadGlobal();
  TTestAlphaPrefs& alpha = GetInstance<TTestAlphaPrefs>(*second);
  TTestBetaPrefs& beta = GetInstance<TTestBetaPrefs>(*second);
  TPrefsListener alphaListener, betaListener;
  alphaListener.Attach(alpha);
  betaListener.Attach(beta);
  TChangeCounter managerListener;
  managerListener.Expected = second.get();
  second->ChangeListeners.Add(VtMethod<&TChangeCounter::OnChanged>(&managerListener));

  TTestAlphaPrefs& firstAlpha = GetInstance<TTestAlphaPrefs>(*first);
  firstAlpha.SetInts(TTestAlphaPrefs::ipCount, 9);
  firstAlpha.Save();
  const std::string written = ReadTestFile(FileName());
  ASSERT_THAT(written, HasSubstr("<Count Value=\"9\"/>"));
  // Equal contents would not prove that the file was left alone. A replacement by renaming gives
  // another inode and a rewrite in place another modification time, so both are compared as well.
  struct stat before, after;
  ASSERT_EQ(stat(FileName().c_str(), &before), 0);

  second->AppActivate();
  // The reload fills the existing object, so references held elsewhere in the program stay valid.
  EXPECT_EQ(&GetInstance<TTestAlphaPrefs>(*second), &alpha);
  EXPECT_EQ(alpha.Ints(TTestAlphaPrefs::ipCount), 9);
  EXPECT_EQ(alphaListener.PropsChanged, 1);
  // Count went from 5 to 9 and Flag stayed the same, so just one index is reported, and Beta,
  // whose element did not change, reports nothing.
  EXPECT_THAT(alphaListener.Indexes, ElementsAre(TTestAlphaPrefs::ipCount));
  EXPECT_FALSE(alpha.Modified());
  EXPECT_EQ(&GetInstance<TTestBetaPrefs>(*second), &beta);
  EXPECT_EQ(betaListener.PropsChanged, 0);
  EXPECT_TRUE(betaListener.Indexes.empty());
  EXPECT_EQ(managerListener.Changed, 1);
  // The second manager saved nothing.
  ASSERT_EQ(stat(FileName().c_str(), &after), 0);
  EXPECT_EQ(ReadTestFile(FileName()), written);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(second->Tree().Modified);

  // The DvAppActivated list reaches every living manager.
  GetInstance<TTestBetaPrefs>(*first).SetStrs(TTestBetaPrefs::ipTitle, "renamed");
  GetInstance<TTestBetaPrefs>(*first).Save();
  // Both managers are reached through the list, without a direct AppActivate. Only Beta's element
  // differs now, so Alpha's listener stays at one notice.
  DvAppActivated().Notify(nullptr);
  EXPECT_EQ(beta.Strs(TTestBetaPrefs::ipTitle), "renamed");
  EXPECT_EQ(alphaListener.PropsChanged, 1);
}

TEST_F(DvPrefs, SaveWritesOnlyChangedValuesAndDropsDefaults)
{
  const auto manager = NewManager();
  manager->LoadGlobal();
  TTestAlphaPrefs& alpha = GetInstance<TTestAlphaPrefs>(*manager);
  TPrefsListener listener;
  listener.Attach(alpha);

  // Passing true raises the notice although nothing was changed, but unchanged values still create
  // no file.
  alpha.Save(true);
  EXPECT_EQ(listener.PropsChanged, 1);
  EXPECT_FALSE(VtFileExists(FileName()));

  alpha.SetInts(TTestAlphaPrefs::ipCount, 7);
  alpha.SetBools(TTestAlphaPrefs::ipFlag, true);
  // Each setter reports at once and in call order, before anything is saved.
  EXPECT_THAT(listener.Indexes, ElementsAre(TTestAlphaPrefs::ipCount, TTestAlphaPrefs::ipFlag));
  EXPECT_TRUE(alpha.Modified());
  alpha.Save();
  EXPECT_FALSE(alpha.Modified());
  EXPECT_THAT(ReadTestFile(FileName()), HasSubstr("\t<TTestAlphaPrefs>\n\t\t<Count Value=\"7\"/>\n"
                                                  "\t\t<Flag Value=\"True\"/>\n\t</TTestAlphaPrefs>\n"));

  // Back to all defaults: the element goes, the other class's stays.
  GetInstance<TTestBetaPrefs>(*manager).SetStrs(TTestBetaPrefs::ipTitle, "t");
  GetInstance<TTestBetaPrefs>(*manager).Save();
  alpha.SetInts(TTestAlphaPrefs::ipCount, 5);
  alpha.SetBools(TTestAlphaPrefs::ipFlag, false);
  alpha.Save();
  // The second argument false asks for a lookup only, so a missing element gives null instead of
  // being created.
  EXPECT_EQ(manager->NodeOf("TTestAlphaPrefs", false), nullptr);
  EXPECT_THAT(ReadTestFile(FileName()), Not(HasSubstr("TTestAlphaPrefs")));
  EXPECT_THAT(ReadTestFile(FileName()), HasSubstr("TTestBetaPrefs"));
}

TEST_F(DvPrefs, ValidateSortsAndClearEmptiesTheStore)
{
  // Beta comes first here, against the sorted order, so that loading has something to rearrange.
  WriteTestFile(FileName(), DvSettingsFileText("DVPreferences", BetaTitled + AlphaCount7));
  const auto manager = NewManager();
  manager->LoadGlobal();
  // Sorting the children was a change, and Validate saved it.
  EXPECT_FALSE(manager->Tree().Modified);
  const std::string sorted = ReadTestFile(FileName());
  EXPECT_LT(sorted.find("TTestAlphaPrefs"), sorted.find("TTestBetaPrefs"));

  TChangeCounter listener;
  listener.Expected = manager.get();
  manager->ChangeListeners.Add(VtMethod<&TChangeCounter::OnChanged>(&listener));
  manager->Clear();
  EXPECT_EQ(listener.Changed, 1);
  EXPECT_EQ(manager->Tree().ChildCount(), 0);
  // Clear removes the children but leaves the root's own attributes in place.
  EXPECT_EQ(manager->Tree().AttrStr("Version"), "2");
  // An emptied settings tree leaves no file; its last contents stay in the backup.
  EXPECT_FALSE(VtFileExists(FileName()));
  EXPECT_EQ(ReadTestFile(FileName() + ".bak"), sorted);
}

TEST(DvPrefsManager, DummyShowsEveryKeyAndExportOnlyKnownOnes)
{
  TPrefsManager dummy(skPrefs, TestPrefsClasses());
  // Fills the tree from the class list without reading a file. Unlike Save, it writes values that
  // equal their defaults too, so Count appears with 5.
  dummy.LoadDummy();
  for (int i = 0; i < TestPrefsClasses().Count(); ++i) {
    const TVtPersistentClass cls = TestPrefsClasses().Items(i);
    TVtXMLElement* node = dummy.NodeOf(std::string(cls->ClassName), false);
    ASSERT_NE(node, nullptr) << cls->ClassName;
    for (PVtPropInfo prop : cls->Table())
      EXPECT_NE(node->ElementOf(prop->Name), nullptr) << cls->ClassName << "." << prop->Name;
  }
  EXPECT_EQ(dummy.NodeOf("TTestAlphaPrefs", false)->ElementOf("Count")->AttrStr("Value"), "5");

  // The source mixes a known value, an unknown key in a known class, and a class that is not
  // registered. Import keeps the unregistered class; export drops it along with the unknown key,
  // and adds the missing Flag.
  TDv3SettingsTree source("DVPreferences");
  source.AttrSetInt("Version", 2);
  TVtXMLElement* alpha = source.AddElement("TTestAlphaPrefs");
  alpha->AddElement("Count")->AttrSetStr("Value", "8");
  alpha->AddElement("Unknown")->AttrSetStr("Value", "x");
  source.AddElement("TGonePrefs")->AddElement("Old");
  TPrefsManager imported(skPrefs, TestPrefsClasses());
  imported.LoadImport(source);
  EXPECT_NE(imported.NodeOf("TGonePrefs", false), nullptr);

  TPrefsManager exported(skPrefs, TestPrefsClasses());
  exported.LoadExport(imported);
  EXPECT_EQ(exported.Tree().AttrStr("MinVersion"), "2");
  TVtXMLElement* alphaOut = exported.NodeOf("TTestAlphaPrefs", false);
  ASSERT_NE(alphaOut, nullptr);
  EXPECT_EQ(alphaOut->ElementOf("Count")->AttrStr("Value"), "8");
  EXPECT_NE(alphaOut->ElementOf("Flag"), nullptr);
  EXPECT_EQ(alphaOut->ElementOf("Unknown"), nullptr);
  EXPECT_EQ(exported.NodeOf("TGonePrefs", false), nullptr);
}

TEST(DvPrefsManager, ObjectsWithoutMakerUseTheirFilesGlobalManager)
{
  TTestAlphaPrefs prefs;
  TTestLoosePrefs state;
  // No maker and no global manager yet: the object has nowhere to read from, and asking is an
  // assertion. This relies on earlier tests leaving the globals empty, as this one does at its
  // end.
  EXPECT_THAT([&] { prefs.Manager(); }, testing::Throws<EVtAssertionFailed>());
  PrefsManager = std::make_unique<TPrefsManager>(skPrefs, TestPrefsClasses());
  StateManager = std::make_unique<TStateManager>();
  // The base class selects the manager: a TPrefs descendant gets the preferences, a TState
  // descendant the state file.
  EXPECT_EQ(&prefs.Manager(), PrefsManager.get());
  EXPECT_EQ(&state.Manager(), StateManager.get());
  EXPECT_EQ(StateManager->RootId(), "DVState");
  // A copy reads the global instance's stored values.
  GetInstance<TTestAlphaPrefs>(*PrefsManager).SetInts(TTestAlphaPrefs::ipCount, 3);
  // Load reads the manager's stored values and not the live instance, so without this Save the
  // copy would not see the 3.
  GetInstance<TTestAlphaPrefs>(*PrefsManager).Save();
  prefs.Load();
  EXPECT_EQ(prefs.Ints(TTestAlphaPrefs::ipCount), 3);
  StateManager.reset();
  PrefsManager.reset();
}
