// The saved-sessions store on a real settings folder: the tree's order and
// names, changes and the open sessions they reach, validation of loaded files,
// auto-saved sessions, reloads, the shared sessions file, profile renames,
// the placeholder and export trees, and readers on other threads.
#include "DvProfilesTestSupport.h"
#include "DvSessionManager.h"
#include "DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtSettingsTree.h"
#include "VtTime.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;

// A kind whose specs live in a "Specs" element with one child per side, as
// the comparison kinds store them.
class TSesManSpecs : public TVtPersistentOf<TSesManSpecs, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Storage follows the order given in the class record below, not the order here. The specs are
  // plain strings, so a side that isn't set stays empty.
  std::string Center, Left, Output, Right;
};

// Holds its specs in a child object that it owns through a unique_ptr and also passes itself to as
// owner. The manager can therefore read and rewrite the specs through the stored "Specs" element,
// without knowing this class.
class TSesManSpecsSession : public TVtPersistentOf<TSesManSpecsSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TSesManSpecsSession(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(ClassRec, AOwner), Specs(std::make_unique<TSesManSpecs>(this))
  {}

  // An auto-saved entry is named after the left side only. Two comparisons that share a left side
  // but differ on the right therefore show the same name, which the capacity test relies on when
  // it expects "/b" twice.
  std::string GetAutoShortNameEx() const override { return Specs->Left; }
  // Only the left and right sides count here. A session that has just Center or Output set still
  // reports itself as empty.
  bool GetIsEmpty() const override { return Specs->Left.empty() && Specs->Right.empty(); }
  bool GetIsTemp() const override { return false; }
  void Swap() override { std::swap(Specs->Left, Specs->Right); }

  std::unique_ptr<TSesManSpecs> Specs;
  // Keeps the "Specs" element out of what is written in defaults mode: class defaults carry
  // settings, while a pair of paths belongs to one session.
  bool SpecsStored() const { return !DefaultsMode(); }
};

// constinit makes the compiler reject this record unless it is initialised at compile time. It is
// therefore complete before dynamic initialisers run, including the registration object further
// down.
constinit const TVtPersistentClassRec TSesManSpecs::ClassRec = VtClassRec<TSesManSpecs>("TSesManSpecs", [] {
  return VtProps(VtProp<&TSesManSpecs::Center>("Center"), VtProp<&TSesManSpecs::Left>("Left"),
                 VtProp<&TSesManSpecs::Output>("Output"), VtProp<&TSesManSpecs::Right>("Right"));
});

constinit const TSessionClassRec TSesManSpecsSession::ClassRec{
    VtClassRecInit<TSesManSpecsSession>("TSesManSpecsSession",
                                        [] {
                                          // SpecsStored is asked at storing time, so the same
                                          // class writes "Specs" for an ordinary session and
                                          // leaves it out for defaults.
                                          return VtProps(VtProp<&TSesManSpecsSession::Specs>("Specs")
                                                             .StoredIf<&TSesManSpecsSession::SpecsStored>());
                                        }),
    TSessionClassInfo()
        .SetCaption({"dvtests.ssesmanspecs", "&Specs Compare"})
        .SetTitleEn("Specs Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})};

// Constructed during static initialisation, before a test body starts. Without it the class would
// be unknown to the manager, and NodeOf with Create set refuses unknown classes, as the
// "TUnknownSession" case below shows.
static const TSessionClassRegistration<TSesManSpecsSession> SesManSpecsSessionRegistration;

class TSessionManagerTest : public TDvSettingsFolderTest {
protected:
  TSessionManagerTest()
  {
    // The old values have to be saved before setenv replaces them. The manager is created after
    // both variables are set, so a path it derives from them while loading leads into the test
    // folder and not into the home of the user running the tests.
    SaveEnv("HOME", FHome);
    SaveEnv("XDG_CONFIG_HOME", FConfigHome);
    setenv("HOME", Folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Folder.Path().c_str(), 1);
    Manager = NewManager();
    DvSetSessionManager(Manager.get());
  }
  ~TSessionManagerTest() override
  {
    // Sessions are taken out of the manager while both sides still exist. The loop uses whichever
    // manager is current, so a test that replaces Manager must do so before it opens sessions; the
    // tests below that replace it open none.
    for (TSession* session : Open) Manager->InstanceRemove(session);
    // The global pointer is cleared here because the manager itself is freed only later, when the
    // members are destroyed. Code running in between then finds no manager instead of a dying one.
    DvSetSessionManager(nullptr);
    RestoreEnv("HOME", FHome);
    RestoreEnv("XDG_CONFIG_HOME", FConfigHome);
  }

  // Loads from disk but does not become the global manager. That lets a test build a second,
  // independent store over the same file, as the reload test does to play another running program.
  static std::unique_ptr<TSessionManager> NewManager()
  {
    auto manager = std::make_unique<TSessionManager>();
    manager->LoadGlobal();
    return manager;
  }

  // The children of a folder as "F:name" for folders and "Class:name".
  std::vector<std::string> Children(const TVtXMLElement* Folder, const TSessionManager* M = nullptr) const
  {
    // M lets a caller list the tree of another manager. Left out, the listing comes from the
    // fixture's own.
    const TSessionManager& manager = M ? *M : *Manager;
    std::vector<std::string> result;
    for (int i = 0; i < manager.GetChildCount(Folder); ++i) {
      const TVtXMLElement* child = manager.GetChild(Folder, i);
      result.push_back((manager.GetIsFolder(child) ? std::string("F") : child->Id()) + ":" + manager.GetShortNames(child));
    }
    return result;
  }

  TVtXMLElement* Root() const { return Manager->GetRoot(); }
  TVtXMLElement* Add(TVtXMLElement* Folder, TSessionClass Class, const std::string& Name)
  {
    // AddChild answers the sorted position of the new child, or a negative number when it refuses.
    // The index is turned into a node at once because the next insertion may shift it: adding
    // folder "Y" after "z" moves "z" from 0 to 1, while the node pointer stays usable.
    const int index = Manager->AddChild(Folder, Class, Name);
    return index < 0 ? nullptr : Manager->GetChild(Folder ? Folder : Root(), index);
  }

  // A session registered with the manager, standing for one opened under
  // LongName.
  template <typename T = TTestCompareSession>
  T* OpenAs(const std::string& LongName)
  {
    // The manager and Open get plain pointers, and FOwned keeps the session alive until the
    // fixture goes. A test can therefore read the flags long after the change that set them. The
    // long name is set before InstanceAdd, so the session is never registered without it.
    auto session = std::make_unique<T>();
    session->SetLongName(LongName);
    T* result = session.get();
    Manager->InstanceAdd(result);
    Open.push_back(result);
    FOwned.push_back(std::move(session));
    return result;
  }

  // The flags of a session as "deleted", "reopen" or "-", each read once.
  static std::string Flags(TSession* Session)
  {
    // Reading a flag also clears it, so both are read before one is chosen. Had the second been
    // read only when the first was false, a leftover "reopen" could surface in a later check. If
    // both are set, "deleted" wins.
    const bool deleted = Session->GetNeedsDeletedReset();
    const bool reopen = Session->GetNeedsReopenReset();
    return deleted ? "deleted" : reopen ? "reopen" : "-";
  }

  std::string FileName() const { return File("VUDuzezuzo.xml"); }
  void WriteSessionsFile(const std::string& Body) const
  {
    // Body is only the inner XML; DvSettingsFileText adds the root element around it. The manager
    // made in the constructor has loaded already, so a test that writes this file has to create a
    // new manager to see the content.
    WriteTestFile(FileName(), DvSettingsFileText("VUDuzezuzo", Body));
  }

  // Declared before FOwned, so it is destroyed after it: the sessions go first, while the manager
  // object still exists.
  std::unique_ptr<TSessionManager> Manager;
  std::vector<TSession*> Open;
  const TSessionClass Compare = &TTestCompareSession::ClassRec;
  const TSessionClass Merge = &TTestMergeSession::ClassRec;
  const TSessionClass Specs = &TSesManSpecsSession::ClassRec;

private:
  static void SaveEnv(const char* Name, std::optional<std::string>& Saved)
  {
    // An unset variable leaves the optional without a value, which differs from a variable set to
    // an empty text. RestoreEnv uses that difference to choose between unsetenv and setenv.
    if (const char* value = std::getenv(Name)) Saved = value;
  }
  static void RestoreEnv(const char* Name, const std::optional<std::string>& Saved)
  {
    if (Saved) setenv(Name, Saved->c_str(), 1);
    else unsetenv(Name);
  }

  std::optional<std::string> FHome, FConfigHome;
  std::vector<std::unique_ptr<TSession>> FOwned;
};

// A tree as one line per element: indentation, the name and its "Value".
static std::string SesManDump(const TVtXMLNode& Node, int Depth = 0)
{
  std::string result;
  for (int i = 0; i < Node.ChildCount(); ++i) {
    const TVtXMLNode* child = Node.Child(i);
    // Text and other nodes that aren't elements are passed over, so line breaks and tabs in a file
    // don't affect the dump.
    if (child->Kind() != xmlElement) continue;
    result += std::string(static_cast<std::size_t>(Depth) * 2, ' ') + child->Id();
    // An attribute that is present but empty still prints the equals sign. The dump thus tells
    // "Summary=" (an empty value) from "Items" (no value at all), and the export test depends on
    // this. Other attributes are not shown.
    if (const TVtXMLAttr* value = child->AttrOf("Value")) result += "=" + value->Val();
    result += "\n" + SesManDump(*child, Depth + 1);
  }
  return result;
}

static std::string SesManFileDump(const std::string& FileName)
{
  // Parses the file into a fresh tree, so a comparison shows what reached the disk and not what
  // the manager holds in memory. The root element is not printed; its children start at depth 0.
  TVtSettingsTree tree("VUDuzezuzo");
  tree.LoadFromFile(FileName);
  return SesManDump(tree);
}

// Joins the folder names and the session name into a long name: session s in folder F is "F", this
// character, "s". Being a control character, it cannot clash with a name, since the manager
// refuses names that contain one.
constexpr char SesManSep = '\x02';
// Stands at the front of a long name and sends the lookup to the shared tree. For "s" in the
// shared folder "Team" the long name is this marker, "Team", the separator and "s".
constexpr char SesManShared = '\x03';

// ---------------------------------------------------------------------------
// Order and names

TEST_F(TSessionManagerTest, ChildrenSortFoldersFirstThenClassesInListOrderThenNamesWithoutCase)
{
  // Added deliberately out of order, with mixed case and with the same name in two kinds, so that
  // the result cannot come from insertion order or from a plain sort by name.
  Add(nullptr, Merge, "b");
  Add(nullptr, Compare, "b");
  Add(nullptr, Compare, "A");
  Add(nullptr, nullptr, "z");
  Add(nullptr, Specs, "a");
  Add(nullptr, nullptr, "Y");
  EXPECT_THAT(Children(Root()), ElementsAre("F:Y", "F:z", "TTestCompareSession:A", "TTestCompareSession:b",
                                            "TTestMergeSession:b", "TSesManSpecsSession:a"));
  int index = -1;
  // FindChild ignores case, so "B" finds "b" at index 3, behind two folders and "A".
  EXPECT_TRUE(Manager->FindChild(Root(), "TTestCompareSession", "B", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(Manager->FindChild(Root(), "TTestCompareSession", "c", index));
  // On a miss the index is the place where the child would be inserted. A compare session "c"
  // belongs after "b" at 3 and before the merge session now at 4, so the answer is 4.
  EXPECT_EQ(index, 4);
  // A folder without children has no "Items" and answers index 0.
  EXPECT_FALSE(Manager->FindChild(Manager->GetChild(Root(), 0), "TSessionFolder", "x", index));
  EXPECT_EQ(index, 0);
}

TEST_F(TSessionManagerTest, EmptyAndTakenNamesBecomeNumberedNames)
{
  Add(nullptr, Compare, "N");
  Add(nullptr, Compare, "N (2)");
  // "N" and "N (2)" are taken, so the count goes on to 3. Names are compared within one kind,
  // which is why the merge kind can still have a plain "N".
  EXPECT_EQ(Manager->ShortNameUnique("TTestCompareSession", "N", Root()), "N (3)");
  EXPECT_EQ(Manager->ShortNameUnique("TTestMergeSession", "N", Root()), "N");
  // Differs from "N" only in case, which counts as taken. It becomes "n (3)": the number comes
  // from the taken names and the letter case from the request.
  Add(nullptr, Compare, "n");
  Add(nullptr, Compare, "");
  Add(nullptr, nullptr, "");
  EXPECT_THAT(Children(Root()), ElementsAre("F:New Folder", "TTestCompareSession:N", "TTestCompareSession:N (2)",
                                            "TTestCompareSession:n (3)", "TTestCompareSession:New Test Compare"));
}

TEST_F(TSessionManagerTest, NamesWithControlCharactersAreNeverCreated)
{
  TVtXMLElement* folder = Add(nullptr, nullptr, "F");
  TVtXMLElement* session = Add(folder, Compare, "s");
  // The literals are split because a hex escape takes in every hex digit that follows. Without the
  // split, "\x02b" would be the single character 0x2B and not 0x02 followed by "b".
  for (const std::string& bad : {std::string("a\x02" "b"), std::string("\x03" "a"), std::string("a\nb"),
                                std::string("tab\there")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Manager->AddChild(nullptr, Compare, bad), -1);
    EXPECT_EQ(Manager->AddChild(folder, nullptr, bad), -1);
    EXPECT_EQ(Manager->Rename(session, bad), -1);
    EXPECT_EQ(Manager->Rename(folder, bad), -1);
  }
  // The folder "F" exists and only the last part holds a tab, so the refusal has to look at each
  // part of a long name that it would create. The listings below confirm that nothing was added on
  // the way.
  EXPECT_EQ(Manager->NodeOf("TTestCompareSession", "F\x02x\ty", true), nullptr);
  EXPECT_THAT(Children(Root()), ElementsAre("F:F"));
  EXPECT_THAT(Children(folder), ElementsAre("TTestCompareSession:s"));
}

TEST_F(TSessionManagerTest, NodeOfWalksFoldersAndCreatesOnlyWhatItMay)
{
  TVtXMLElement* a = Add(nullptr, nullptr, "A");
  TVtXMLElement* s = Add(a, Compare, "s");
  TVtXMLElement* top = Add(nullptr, Compare, "top");
  const std::string sep(1, SesManSep);
  struct TCase {
    std::string ClassName, LongName;
    bool Create;
    TVtXMLElement* Expected;  // nullptr: none
  };
  // The lookups ignore case but insist on the exact kind, so the compare session "top" is not
  // found as a merge session. The rows with Create set are requests that must be refused: a
  // missing name part at the start, middle or end, an unknown class, and the shared marker.
  const TCase cases[] = {
      {"TTestCompareSession", "A" + sep + "s", false, s},
      {"TTestCompareSession", "a" + sep + "S", false, s},
      {"TTestCompareSession", "top", false, top},
      {"TTestMergeSession", "top", false, nullptr},
      {"TSessionFolder", "A", false, a},
      {"TTestCompareSession", "", true, nullptr},
      {"TTestCompareSession", "A" + sep, true, nullptr},
      {"TTestCompareSession", sep + "s", true, nullptr},
      {"TTestCompareSession", "A" + sep + sep + "s", true, nullptr},
      {"TTestCompareSession", "missing", false, nullptr},
      {"TUnknownSession", "new", true, nullptr},
      {"TTestCompareSession", std::string(1, SesManShared) + "x", true, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName + " " + c.LongName);
    EXPECT_EQ(Manager->NodeOf(c.ClassName, c.LongName, c.Create), c.Expected);
  }
  // A refused request must not leave half its path behind, such as a folder made before the bad
  // part was noticed.
  EXPECT_THAT(Children(Root()), ElementsAre("F:A", "TTestCompareSession:top"));

  // Creating makes the missing folders; an existing name takes the given case.
  TSession* opened = OpenAs("A" + sep + "s");
  int captions = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&captions};
  opened->OnCaptionChanged = VtMethod<&TCounter::Changed>(&counter);
  // The entry exists as "s", so the same node comes back, now spelled "S". The session open under
  // that name gets exactly one caption change, because its title shows the name.
  EXPECT_EQ(Manager->NodeOf("TTestCompareSession", "A" + sep + "S", true), s);
  EXPECT_EQ(Manager->GetShortNames(s), "S");
  EXPECT_EQ(captions, 1);
  // "B" does not exist yet. NodeOf creates it as a folder inside "A" and then puts the merge
  // session into it, so the listing of "A" shows "F:B" but not "m".
  TVtXMLElement* deep = Manager->NodeOf("TTestMergeSession", "A" + sep + "B" + sep + "m", true);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Manager->GetLongNames(deep), "A" + sep + "B" + sep + "m");
  EXPECT_THAT(Children(a), ElementsAre("F:B", "TTestCompareSession:S"));
}

TEST_F(TSessionManagerTest, NameToNodeFindsShortFolderAndDotNamesAndTellsClashesAndKinds)
{
  TVtXMLElement* f = Add(nullptr, nullptr, "F");
  TVtXMLElement* g = Add(f, nullptr, "G");
  TVtXMLElement* inF = Add(f, Compare, "one");
  TVtXMLElement* inG = Add(g, Compare, "one");
  TVtXMLElement* merge = Add(nullptr, Merge, "merger");
  TVtXMLElement* only = Add(g, Compare, "only");
  struct TCase {
    std::string Name;
    TSessionClass Class;
    TSessionNameToNodeResult Result;
    TVtXMLElement* Node;
  };
  // Here the separator is a backslash, as a user would type it. A name with folders is followed
  // from the root, so "G\\only" fails although G exists inside F. A bare name is searched for in
  // the folders below as well, so "only" is found in F\G. With a class given, a node of another
  // kind that doesn't derive from it is a mismatch.
  const TCase cases[] = {
      {"F\\one", nullptr, snFound, inF},
      {".\\f\\G\\ONE", nullptr, snFound, inG},
      {"one", nullptr, snDuplicate, inG},  // folders come first: G's "one" was found first
      {"only", Compare, snFound, only},
      {"merger", Compare, snFound, merge},  // the merge kind derives from the compare kind
      {"F\\G\\only", Merge, snTypeMismatch, nullptr},
      {"nothing", nullptr, snNotFound, nullptr},
      {"G\\only", nullptr, snNotFound, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A deliberately invalid pointer that is compared but never followed. If NameToNode left its
    // output alone on a miss, this value would remain and the comparison with nullptr would fail.
    // A duplicate does hand back a node, the first one found.
    TVtXMLElement* node = reinterpret_cast<TVtXMLElement*>(1);
    EXPECT_EQ(Manager->NameToNode(c.Name, node, c.Class), c.Result);
    EXPECT_EQ(node, c.Node);
  }
}

// ---------------------------------------------------------------------------
// Changes and the open sessions they reach

TEST_F(TSessionManagerTest, RenameRefusesClashesChangesCaseInPlaceAndTellsTheRenamedSessionOnly)
{
  const std::string sep(1, SesManSep);
  TVtXMLElement* f = Add(nullptr, nullptr, "F");
  TVtXMLElement* a = Add(f, Compare, "a");
  Add(f, Compare, "b");
  Add(f, Merge, "c");
  // One session for each way of being hit or spared: the renamed one, its neighbour, another kind
  // under the same long name, and one opened under "d", for which no node exists yet.
  TSession* openA = OpenAs("F" + sep + "a");
  TSession* openB = OpenAs("F" + sep + "b");
  TSession* mergeA = OpenAs<TTestMergeSession>("F" + sep + "a");
  TSession* openD = OpenAs("F" + sep + "d");

  EXPECT_EQ(Manager->Rename(a, ""), -1);
  // "b" exists in the same folder and kind, and the clash check ignores case. Renaming "a" to "A"
  // two lines below is no clash, since the only match is the node itself.
  EXPECT_EQ(Manager->Rename(a, "B"), -1);
  EXPECT_EQ(Manager->Rename(Root(), "x"), -1);
  EXPECT_EQ(Manager->Rename(a, "A"), 0);
  EXPECT_EQ(Manager->GetShortNames(a), "A");
  // A change of case keeps the identity of the long name, so there is nothing to reload and no
  // flag is set.
  EXPECT_EQ(Flags(openA), "-");

  // The merge kind's "c" does not clash with a compare session named "c".
  EXPECT_EQ(Manager->Rename(a, "c"), 1);
  EXPECT_THAT(Children(f), ElementsAre("TTestCompareSession:b", "TTestCompareSession:c", "TTestMergeSession:c"));
  // The node has moved on to the name "c", so the session still open as "F", separator, "a" has
  // lost its node. The merge session with the same long name stays untouched because its kind
  // differs.
  EXPECT_EQ(Flags(openA), "deleted");
  EXPECT_EQ(Flags(openB), "-");
  EXPECT_EQ(Flags(mergeA), "-");
  EXPECT_EQ(Flags(openD), "-");
  EXPECT_EQ(Manager->Rename(a, "d"), 1);
  // The opposite effect at the target name: this session was opened as "d" without a node, and the
  // rename now puts one there, so it has to read its content again.
  EXPECT_EQ(Flags(openD), "reopen");

  // A renamed folder tells none of the sessions inside.
  TSession* openInF = OpenAs("F" + sep + "d");
  EXPECT_EQ(Manager->Rename(f, "G"), 0);
  EXPECT_EQ(Flags(openInF), "-");
  EXPECT_THAT(SesManFileDump(FileName()), testing::HasSubstr("TSessionFolder=G\n"));
}

TEST_F(TSessionManagerTest, MoveNodeRefusesItsFolderItsLineageAndClashesAndCleansEmptiedItems)
{
  const std::string sep(1, SesManSep);
  TVtXMLElement* f = Add(nullptr, nullptr, "F");
  TVtXMLElement* g = Add(f, nullptr, "G");
  TVtXMLElement* s = Add(f, Compare, "s");
  Add(nullptr, Compare, "s");
  // Three sessions under the old path, a same-named session in the root, and a path that never
  // gets a node, because G has already left F when s moves into it. Only the first may be told.
  TSession* old = OpenAs("F" + sep + "s");
  TSession* other = OpenAs("s");
  TSession* future = OpenAs("F" + sep + "G" + sep + "s");

  // The refusals, in order: the node is already in that folder, the target holds the same name and
  // kind, and a folder cannot go into its own descendant or into itself, which would cut the
  // branch off from the root.
  EXPECT_EQ(Manager->MoveNode(s, f), -1);
  EXPECT_EQ(Manager->MoveNode(s, nullptr), -1);  // the root holds an "s"
  EXPECT_EQ(Manager->MoveNode(f, g), -1);
  EXPECT_EQ(Manager->MoveNode(f, f), -1);
  // The result is the index in the target folder. In the root, G sorts after F and before the
  // session "s", which gives 1.
  EXPECT_EQ(Manager->MoveNode(g, Root()), 1);
  EXPECT_EQ(Manager->MoveNode(s, g), 0);
  EXPECT_EQ(Manager->GetLongNames(s), "G" + sep + "s");
  // F lost its last child: its "Items" went too.
  EXPECT_EQ(f->ChildCount(), 0);
  EXPECT_EQ(Flags(old), "deleted");
  EXPECT_EQ(Flags(other), "-");
  EXPECT_EQ(Flags(future), "-");
  TSession* moved = OpenAs("G" + sep + "s");
  EXPECT_EQ(Manager->MoveNode(s, nullptr), -1);
  // F is empty and without "Items" at this point, so the move has to create that element again
  // before it can place s at index 0.
  EXPECT_EQ(Manager->MoveNode(s, f), 0);
  EXPECT_EQ(Flags(moved), "deleted");
}

TEST_F(TSessionManagerTest, DeleteNodeTellsEverySessionInsideAndNoOther)
{
  const std::string sep(1, SesManSep);
  TVtXMLElement* f = Add(nullptr, nullptr, "F");
  TVtXMLElement* g = Add(f, nullptr, "G");
  Add(f, Compare, "a");
  Add(g, Merge, "b");
  Add(nullptr, Compare, "a");
  TSession* a = OpenAs("F" + sep + "a");
  // Spelled in a different case from the nodes on purpose: open sessions are matched to deleted
  // nodes without regard to case, in the folder parts as well as in the name.
  TSession* b = OpenAs<TTestMergeSession>("f" + sep + "g" + sep + "B");
  // No compare session exists at this path, only a merge session. Matching by name alone would
  // flag it wrongly.
  TSession* wrongKind = OpenAs<TTestCompareSession>("F" + sep + "G" + sep + "b");
  TSession* outside = OpenAs("a");
  Manager->DeleteNode(f);
  EXPECT_EQ(Flags(a), "deleted");
  EXPECT_EQ(Flags(b), "deleted");
  EXPECT_EQ(Flags(wrongKind), "-");
  EXPECT_EQ(Flags(outside), "-");
  EXPECT_THAT(Children(Root()), ElementsAre("TTestCompareSession:a"));
  EXPECT_EQ(SesManFileDump(FileName()), "TTestCompareSession=a\n");
}

TEST_F(TSessionManagerTest, ManagerElementsAreWrittenOnlyWhenTheyChangeAndKeepTheChildrenSorted)
{
  TVtXMLElement* s = Add(nullptr, Compare, "s");
  const TVtTime time = VtEncodeDateTime(2024, 3, 9, 7, 5, 0, 0);
  // Set in the order Summary, Locked, LastModified, yet the file lists them alphabetically. Each
  // setter therefore has to insert its element at the sorted place and not append it.
  Manager->SetSummary(s, "sum");
  Manager->SetLocked(s, true);
  Manager->SetLastModified(s, time);
  EXPECT_EQ(SesManFileDump(FileName()),
            "TTestCompareSession=s\n  LastModified=2024-03-09 07:05:00\n  Locked=True\n  Summary=sum\n");
  EXPECT_EQ(Manager->GetLastModified(s), time);
  EXPECT_TRUE(Manager->GetLocked(s));
  EXPECT_EQ(Manager->GetSummary(s), "sum");
  const TVtTime fileTime = Manager->FileTime();
  Manager->SetSummary(s, "sum");
  // Setting the value that is already there must not save the file again, since a new file time
  // would make other managers reload for nothing.
  EXPECT_EQ(Manager->FileTime(), fileTime);
  // False and the empty text are the default values and are stored by removing the element. Only
  // LastModified is left in the file.
  Manager->SetLocked(s, false);
  Manager->SetSummary(s, "");
  EXPECT_EQ(SesManFileDump(FileName()), "TTestCompareSession=s\n  LastModified=2024-03-09 07:05:00\n");
}

// ---------------------------------------------------------------------------
// Validation of a loaded file

TEST_F(TSessionManagerTest, ValidationPlacesTheDefaultsFolderLastDropsClashesAndNamelessChildrenAndSorts)
{
  // The folder without a name holds the class defaults, and its children must be nameless too, one
  // per kind. The rest mixes unsorted names, names equal but for case, a nameless session at the
  // top level and an unknown kind.
  WriteSessionsFile(
      "\t<TSessionFolder>\n"
      "\t\t<Items>\n"
      "\t\t\t<TTestMergeSession><Rules/></TTestMergeSession>\n"
      "\t\t\t<TTestCompareSession><Rules/></TTestCompareSession>\n"
      "\t\t\t<TTestCompareSession><State/></TTestCompareSession>\n"
      "\t\t\t<TTestCompareSession Value=\"named\"><Rules/></TTestCompareSession>\n"
      "\t\t\t<TTestMergeSession/>\n"
      "\t\t</Items>\n"
      "\t</TSessionFolder>\n"
      "\t<TTestCompareSession Value=\"b\"/>\n"
      "\t<TTestCompareSession Value=\"a\"><Left Value=\"first\"/></TTestCompareSession>\n"
      "\t<TTestCompareSession Value=\"A\"><Left Value=\"second\"/></TTestCompareSession>\n"
      "\t<TTestCompareSession/>\n"
      "\t<TUnknown Value=\"u\"/>\n"
      "\t<TSessionFolder Value=\"F\"><Items><TTestCompareSession Value=\"z\"/><TTestCompareSession Value=\"y\"/>"
      "<TTestCompareSession Value=\"Y\"/></Items></TSessionFolder>\n");
  Manager = NewManager();
  // The assignment above has destroyed the manager that the global pointer referred to, so the
  // pointer must be set again before code that uses it runs.
  DvSetSessionManager(Manager.get());
  // Where two entries clash, the first in the file wins: "a" keeps "first", and the second compare
  // defaults, with "State", are gone. An unknown kind is kept, so its data survives loading and
  // saving. The corrected tree is read from the file, so validation has also written it back.
  EXPECT_EQ(SesManFileDump(FileName()),
            "TSessionFolder=F\n"
            "  Items\n"
            "    TTestCompareSession=y\n"
            "    TTestCompareSession=z\n"
            "TTestCompareSession=a\n"
            "  Left=first\n"
            "TTestCompareSession=b\n"
            "TUnknown=u\n"
            "TSessionFolder\n"
            "  Items\n"
            "    TTestCompareSession\n"
            "      Rules\n"
            "    TTestMergeSession\n"
            "      Rules\n");
  EXPECT_NE(Manager->DefaultNode("TTestCompareSession", false), nullptr);
  // The file has five elements at the top level, but the defaults folder is not counted as a
  // child: F, a, b and u make 4.
  EXPECT_EQ(Manager->GetChildCount(Root()), 4);
}

TEST_F(TSessionManagerTest, ValidationKeepsAutoSavedSessionsWithSpecsStampsThemAndSortsNewestFirst)
{
  // With an empty Stamp the LastModified element is left out altogether, which is what the
  // "unstamped" entry needs.
  auto entry = [](const std::string& Name, const std::string& Left, const std::string& Stamp, const std::string& Extra = {}) {
    std::string text = "<TSesManSpecsSession Value=\"" + Name + "\">";
    if (!Stamp.empty()) text += "<LastModified Value=\"" + Stamp + "\"/>";
    text += Extra + "<Specs><Left Value=\"" + Left + "\"/></Specs></TSesManSpecsSession>";
    return text;
  };
  // Auto-saved sessions sit in a nameless folder inside the nameless defaults folder. Here an
  // entry needs a name and specs to be kept, and the order of entries matters when two have equal
  // specs: "same" is dropped although its stamp is newer than that of "old".
  WriteSessionsFile("\t<TSessionFolder><Items><TSessionFolder><Items>" + entry("old", "/l1", "2020-01-01 00:00:00") +
                    entry("new", "/l2", "2023-01-01 00:00:00", "<Locked Value=\"True\"/>") +
                    entry("nospecs", "", "2022-01-01 00:00:00") + entry("", "/l3", "2022-01-01 00:00:00") +
                    entry("same", "/l1", "2024-01-01 00:00:00") + entry("unstamped", "/l4", "") +
                    "<TSessionFolder Value=\"f\"/></Items></TSessionFolder></Items></TSessionFolder>\n");
  Manager = NewManager();
  DvSetSessionManager(Manager.get());
  std::vector<std::string> names;
  TVtXMLElement* items = Manager->FolderItemsNode(Manager->AutoSavedFolderNode(false), false);
  ASSERT_NE(items, nullptr);
  for (int i = 0; i < items->ChildCount(); ++i) {
    const auto* child = static_cast<const TVtXMLElement*>(items->Child(i));
    names.push_back(Manager->GetShortNames(child) + (Manager->GetLocked(child) ? "+locked" : ""));
  }
  // "same" repeats the specs of the earlier "old"; the unstamped one is stamped now.
  EXPECT_THAT(names, ElementsAre("unstamped", "new", "old"));
  // The file gave no stamp for this entry, so a time this recent can only have been set during
  // loading. That stamp is also what puts it ahead of "new" from 2023.
  EXPECT_GT(Manager->GetLastModified(static_cast<TVtXMLElement*>(items->Child(0))), VtNow() - 1);
}

TEST_F(TSessionManagerTest, LoadingKeepsAutoSavedSessionsOfMixedKindsNewestFirst)
{
  auto entry = [](const std::string& Kind, const std::string& Name, const std::string& Stamp) {
    return "<" + Kind + " Value=\"" + Name + "\"><LastModified Value=\"" + Stamp + "\"/><Specs><Left Value=\"/" +
           Name + "\"/></Specs></" + Kind + ">";
  };
  // Sorted by kind first, as ordinary folders are, "a" would come before "z". By time, b (3
  // January) and z (2 January) lead. The tie on 1 January is broken by kind, so compare session
  // "a" precedes merge session "m".
  WriteSessionsFile("\t<TTestCompareSession Value=\"named\"/>\n\t<TSessionFolder><Items><TSessionFolder><Items>" +
                    entry("TTestCompareSession", "b", "2024-01-03 00:00:00") +
                    entry("TSesManSpecsSession", "z", "2024-01-02 00:00:00") +
                    entry("TTestCompareSession", "a", "2024-01-01 00:00:00") +
                    entry("TTestMergeSession", "m", "2024-01-01 00:00:00") +
                    "</Items></TSessionFolder><TTestCompareSession><Rules/></TTestCompareSession></Items></TSessionFolder>\n");
  auto names = [](TSessionManager& M) {
    std::vector<std::string> result;
    const TVtXMLElement* folder = M.AutoSavedFolderNode(false);
    // The check for a null folder ends the loop at once, so a missing auto-saved folder shows up
    // as an empty list and not as a crash.
    for (int i = 0; folder && i < M.GetChildCount(folder); ++i) result.push_back(M.GetShortNames(M.GetChild(folder, i)));
    return result;
  };
  // Equal times fall back to the kind and then the name; a second load finds the saved order.
  for (int load = 0; load < 2; ++load) {
    // The second round reads the file as the first one left it. An order that loading and saving
    // disagreed on would show up there.
    Manager = NewManager();
    DvSetSessionManager(Manager.get());
    EXPECT_THAT(names(*Manager), ElementsAre("b", "z", "a", "m")) << "load " << load;
  }
}

// ---------------------------------------------------------------------------
// Auto-saved sessions

TEST_F(TSessionManagerTest, AutoSavingAnEqualComparisonReusesItsEntryAndCapacityTrimsTheOldest)
{
  auto autoSave = [this](const std::string& Left, const std::string& Right) {
    // The session exists only during this call. What is compared and listed afterwards is the
    // entry AutoSaveEx stored in the tree.
    TSesManSpecsSession session;
    session.Specs->Left = Left;
    session.Specs->Right = Right;
    Manager->AutoSaveEx(session);
  };
  auto names = [this] {
    std::vector<std::string> result;
    TVtXMLElement* items = Manager->FolderItemsNode(Manager->AutoSavedFolderNode(false), false);
    for (int i = 0; items && i < items->ChildCount(); ++i)
      result.push_back(Manager->GetShortNames(static_cast<TVtXMLElement*>(items->Child(i))));
    return result;
  };
  for (const char* left : {"/a", "/b", "/c", "/d", "/e"}) autoSave(left, "/r");
  EXPECT_THAT(names(), ElementsAre("/e", "/d", "/c", "/b", "/a"));
  // Both sides equal those of an existing entry, so that entry moves to the top and the list still
  // has five.
  autoSave("/b", "/r");
  EXPECT_THAT(names(), ElementsAre("/b", "/e", "/d", "/c", "/a"));
  // The right side differs, so this is a new comparison and gets its own entry. Unlike in ordinary
  // folders, two entries of one kind may have the same name here.
  autoSave("/b", "/other");
  EXPECT_THAT(names(), ElementsAre("/b", "/b", "/e", "/d", "/c", "/a"));

  // Lowering the capacity trims the existing list at once, from the oldest end: of six entries the
  // two newest remain.
  Manager->SetAutoSavedCapacity(2);
  EXPECT_THAT(names(), ElementsAre("/b", "/b"));
  // Another store's defaults keep the defaults folder alive; without them it goes.
  Manager->DefaultNode("TTestCompareSession", true)->AddElement("Rules");
  Manager->SetAutoSavedCapacity(0);
  // With no entry left, the auto-saved folder is removed, but its parent stays because the compare
  // defaults are still in it. ClearDefault then takes the last child, and the parent goes too.
  EXPECT_EQ(Manager->AutoSavedFolderNode(false), nullptr);
  EXPECT_NE(Manager->DefaultFolderNode(false), nullptr);
  Manager->ClearDefault("TTestCompareSession");
  EXPECT_EQ(Manager->DefaultFolderNode(false), nullptr);
  EXPECT_EQ(SesManFileDump(FileName()), "");
}

TEST_F(TSessionManagerTest, AutoSavedMruNodeMovesTheEntryToTheTop)
{
  for (const char* left : {"/a", "/b"}) {
    TSesManSpecsSession session;
    session.Specs->Left = left;
    Manager->AutoSaveEx(session);
  }
  TVtXMLElement* items = Manager->FolderItemsNode(Manager->AutoSavedFolderNode(false), false);
  // Both stamps are moved back so that a fresh one can be recognised. "/b" was saved last and is
  // child 0, so child 1 is "/a", the entry that is then used.
  Manager->SetLastModified(static_cast<TVtXMLElement*>(items->Child(0)), VtNow() - 1);
  Manager->SetLastModified(static_cast<TVtXMLElement*>(items->Child(1)), VtNow() - 2);
  Manager->AutoSavedMruNode(static_cast<TVtXMLElement*>(items->Child(1)));
  EXPECT_EQ(Manager->GetShortNames(static_cast<TVtXMLElement*>(items->Child(0))), "/a");
  // The old stamp of "/a" was two below the current time, so a value above VtNow() - 0.5 proves
  // that the entry was stamped anew and not just moved.
  EXPECT_GT(Manager->GetLastModified(static_cast<TVtXMLElement*>(items->Child(0))), VtNow() - 0.5);
}

// ---------------------------------------------------------------------------
// The shared sessions file

static const std::string SesManSharedBody =
    "\t<TSessionFolder Value=\"Team\"><Items>"
    "<TTestCompareSession Value=\"s\"><Left Value=\"/team/l\"/><Locked Value=\"True\"/></TTestCompareSession>"
    "<TUnknownSession Value=\"u\"/></Items></TSessionFolder>\n"
    "\t<TTestCompareSession Value=\"t\"><Left Value=\"/t\"/></TTestCompareSession>\n";

TEST_F(TSessionManagerTest, TheSharedFileIsReadOnlyStrippedAndNamedWithItsMarker)
{
  const std::string shared = Folder.File("shared.xml");
  WriteTestFile(shared, DvSettingsFileText("VUDuzezuzo", SesManSharedBody));
  Add(nullptr, Compare, "mine");
  Manager->SetSharedFilename(shared);
  ASSERT_NE(Manager->GetSharedRoot(), nullptr);
  const std::string prefix(1, SesManShared);
  TVtXMLElement* s = Manager->NodeOf("TTestCompareSession", prefix + "Team" + SesManSep + "s", false);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(Manager->GetIsShared(s));
  // The file says "Locked" is True, but the element is stripped on loading: the lock belongs to a
  // user's own sessions, and the shared tree cannot be changed anyway.
  EXPECT_FALSE(Manager->GetLocked(s));
  EXPECT_EQ(Manager->GetLongNames(s), prefix + "Team" + SesManSep + "s");
  // The marker with nothing after it names the shared root itself, when a folder is asked for.
  EXPECT_EQ(Manager->NodeOf("TSessionFolder", prefix, false), Manager->GetSharedRoot());
  EXPECT_THAT(Children(Manager->GetFolderNode(s)), ElementsAre("TTestCompareSession:s"));
  // The shared tree takes nothing new, and lookups fall back to it.
  EXPECT_EQ(Manager->NodeOf("TTestCompareSession", prefix + "new", true), nullptr);
  EXPECT_EQ(Manager->Rename(s, "x"), -1);
  TVtXMLElement* node = nullptr;
  // "t" exists only in the shared tree, so the search ends up there. "mine" is in the user's own
  // tree and is answered from it.
  EXPECT_EQ(Manager->NameToNode("t", node), snFound);
  EXPECT_TRUE(Manager->GetIsShared(node));
  EXPECT_EQ(Manager->NameToNode("mine", node), snFound);
  EXPECT_FALSE(Manager->GetIsShared(node));
  // The shared tree is kept apart from the user's own. Mixing them would copy the team's sessions
  // into the personal file at the next save.
  EXPECT_THAT(SesManFileDump(FileName()), testing::Not(testing::HasSubstr("Team")));
  Manager->SetSharedFilename("");
  EXPECT_EQ(Manager->GetSharedRoot(), nullptr);
}

TEST_F(TSessionManagerTest, ASharedSettingsPackageIsReadThroughItsSessionsEntry)
{
  // The extension is in capitals, so recognising a package by its name has to ignore case.
  const std::string package = Folder.File("team.DVPKG");
  {
    // The block makes sure the archive is saved and the object gone before the manager opens the
    // file. The text and its stream stay in scope until after Save, as the archive is given the
    // stream and not a copy made here.
    TVtZipArchive zip(package, zmCreate);
    const std::string text = DvSettingsFileText("VUDuzezuzo", SesManSharedBody);
    TVtFixedMemoryStream stream(text.data(), static_cast<std::int64_t>(text.size()));
    zip.AddFromStream("VUDuzezuzo.xml", stream);
    zip.Save();
  }
  Manager->SetSharedFilename(package);
  ASSERT_NE(Manager->GetSharedRoot(), nullptr);
  EXPECT_THAT(Children(Manager->GetSharedRoot()), ElementsAre("F:Team", "TTestCompareSession:t"));
  EXPECT_TRUE(Problems.empty());
}

TEST_F(TSessionManagerTest, ABrokenOrTooNewSharedFileActsAsAbsentAndIsReportedOnce)
{
  struct TCase {
    std::string Name, Text;
  };
  const TCase cases[] = {
      {"broken.xml", "<VUDuzezuzo Version=\"2\" MinVersion=\"2\"><TSessionFolder"},
      {"newer.xml", DvSettingsFileText("VUDuzezuzo", SesManSharedBody, 3, 3)},
      {"notzip.dvpkg", "not a zip"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Problems.clear();
    const std::string good = Folder.File("good.xml");
    WriteTestFile(good, DvSettingsFileText("VUDuzezuzo", SesManSharedBody));
    // Each case starts from a shared file that loads. The null root afterwards then proves that
    // the earlier tree was dropped, and not merely that none was ever there.
    Manager->SetSharedFilename(good);
    ASSERT_NE(Manager->GetSharedRoot(), nullptr);
    WriteTestFile(Folder.File(c.Name), c.Text);
    Manager->SetSharedFilename(Folder.File(c.Name));
    EXPECT_EQ(Manager->GetSharedRoot(), nullptr);
    // A forced reload and an activation both give the manager another chance to read the bad file.
    // The user must still see one message, not one more each time the window is activated.
    Manager->SharedReload(true);
    DvAppActivated().Notify(nullptr);
    ASSERT_EQ(Problems.size(), 1u);
    EXPECT_THAT(Problems[0], testing::HasSubstr(c.Name));
  }
}

// ---------------------------------------------------------------------------
// Connection profiles

TEST_F(TSessionManagerTest, ARenamedProfileIsRenamedInTheSpecsOfTheUsersSessions)
{
  TTestProfileKinds kinds;
  TProfileManager profiles;
  profiles.LoadGlobal();
  // Hooks the manager into the OnProfileRenamed event of this local profile manager, so a rename
  // there reaches the stored sessions.
  Manager->ListenToProfiles(&profiles);
  TVtXMLElement* profile = profiles.GetChild(nullptr, profiles.AddChild(nullptr, &TTestFtpProfile::ClassRec, "Srv"));

  auto save = [](TVtXMLElement* Node, const std::string& Left, const std::string& Right) {
    TSesManSpecsSession session;
    session.Specs->Left = Left;
    session.Specs->Right = Right;
    // Output gets the same text as Left, so the check also covers a spec other than the two
    // compared sides.
    session.Specs->Output = Left;
    session.SaveEx(Node, false);
  };
  TVtXMLElement* saved = Manager->NodeOf("TSesManSpecsSession", "F" + std::string(1, SesManSep) + "s", true);
  save(saved, "profile:srv?dir/a.txt", "profile:Other?x");
  TVtXMLElement* top = Manager->NodeOf("TSesManSpecsSession", "t", true);
  save(top, "/local/srv", "profile:SRV");
  {
    TSesManSpecsSession session;
    session.Specs->Left = "profile:Srv?auto";
    Manager->AutoSaveEx(session);
  }
  const std::string shared = Folder.File("shared.xml");
  WriteTestFile(shared, DvSettingsFileText("VUDuzezuzo", "<TSesManSpecsSession Value=\"x\"><Specs><Left "
                                                         "Value=\"profile:Srv?s\"/></Specs></TSesManSpecsSession>"));
  Manager->SetSharedFilename(shared);
  // The specs were written straight into the nodes by SaveEx, so the manager is told here that its
  // tree has changed.
  Manager->Changed();

  std::string newName = "Main";
  ASSERT_GE(profiles.Rename(profile, newName), 0);
  // The profile is found whatever its case ("srv" for "Srv"), and only the name is replaced: the
  // part from "?" on stays. The array holds left, right, center and output, so the empty third
  // item is the center that was never set.
  EXPECT_EQ(Manager->GetSpecArray(saved),
            (TSessionSpecArray{"profile:Main?dir/a.txt", "profile:Other?x", "", "profile:Main?dir/a.txt"}));
  // "/local/srv" contains the name but is no profile spec, so it stays. "profile:SRV" has no "?"
  // part, and the whole rest is the name.
  EXPECT_EQ(Manager->GetSpecArray(top), (TSessionSpecArray{"/local/srv", "profile:Main", "", "/local/srv"}));
  TVtXMLElement* items = Manager->FolderItemsNode(Manager->AutoSavedFolderNode(false), false);
  EXPECT_EQ(Manager->GetSpecArray(static_cast<TVtXMLElement*>(items->Child(0)))[0], "profile:Main?auto");
  // The shared tree is read-only, so its sessions keep the old profile name.
  EXPECT_EQ(Manager->GetSpecArray(Manager->NodeOf("TSesManSpecsSession", std::string(1, SesManShared) + "x", false))[0],
            "profile:Srv?s");
  EXPECT_THAT(ReadTestFile(FileName()), testing::HasSubstr("profile:Main?dir/a.txt"));
  // The profile manager is local and is destroyed before the fixture's manager. Listening ends
  // first, so that neither object keeps a link to the other.
  Manager->ListenToProfiles(nullptr);
  EXPECT_FALSE(profiles.OnProfileRenamed);
}

// ---------------------------------------------------------------------------
// Placeholder and export trees

TEST_F(TSessionManagerTest, ThePlaceholderTreeHoldsDummySessionsAndDefaultsOfEveryClass)
{
  TSessionManager dummy;
  dummy.LoadDummy();
  const TSessionClassList& classes = GetSessionClasses();
  for (int k = 0; k < classes.Count(); ++k) {
    const TSessionClass kind = classes.Items(k);
    // A class without a factory cannot create a session, so it has no dummies to look for.
    if (!kind->Factory) continue;
    SCOPED_TRACE(std::string(kind->ClassName));
    const int count = kind->CreateSession()->DummyCount();
    for (int j = 0; j < count; ++j)
      EXPECT_NE(dummy.NodeOf(kind->ClassName, j == 0 ? "Dummy" : "Dummy" + std::to_string(j), false), nullptr);
    // The first dummy has no number and the second is "Dummy1". With a count of 3 the names are
    // Dummy, Dummy1 and Dummy2, so "Dummy3" must be missing, which shows that there are no more
    // than DummyCount promises.
    EXPECT_EQ(dummy.NodeOf(kind->ClassName, "Dummy" + std::to_string(count), false), nullptr);
    EXPECT_NE(dummy.DefaultNode(kind->ClassName, false), nullptr);
  }
}

TEST_F(TSessionManagerTest, ExportCopiesNamedFoldersAndKnownKindsWithTheManagersElements)
{
  WriteSessionsFile(
      "\t<TSessionFolder Value=\"F\"><Items>"
      "<TTestCompareSession Value=\"s\"><Junk Value=\"1\"/><LastModified Value=\"2024-03-09 07:05:00\"/>"
      "<Left Value=\"/l\"/><Locked Value=\"True\"/><Summary Value=\"sum\"/></TTestCompareSession>"
      "<TUnknownSession Value=\"u\"/></Items></TSessionFolder>\n"
      "\t<TSessionFolder Value=\"Empty\"/>\n"
      "\t<TTestMergeSession Value=\"m\"/>\n"
      "\t<TSessionFolder><Items>"
      "<TSessionFolder><Items><TSesManSpecsSession Value=\"auto\"><LastModified Value=\"2024-01-01 00:00:00\"/>"
      "<Specs><Left Value=\"/a\"/></Specs></TSesManSpecsSession>"
      "<TUnknownSession Value=\"gone\"><Specs><Left Value=\"/g\"/></Specs></TUnknownSession></Items></TSessionFolder>"
      "<TTestCompareSession><Left Value=\"ignored\"/><Rules><Tolerance Value=\"3\"/></Rules></TTestCompareSession>"
      "</Items></TSessionFolder>\n");
  Manager = NewManager();
  DvSetSessionManager(Manager.get());
  TSessionManager target;
  // The target is filled from the other manager only and has not loaded the settings file, so its
  // dump contains nothing but exported nodes.
  target.LoadExport(*Manager);
  // "Junk", the unknown kinds and the folder "Empty" are gone, since the export writes what the
  // known kinds store. In the defaults "Left" is dropped while "Rules" stays. The manager's three
  // elements are written even if the source has none, which gives "m" an empty LastModified,
  // Locked=False and an empty Summary.
  EXPECT_EQ(SesManDump(target.Tree()),
            "TSessionFolder=F\n"
            "  Items\n"
            "    TTestCompareSession=s\n"
            "      LastModified=2024-03-09 07:05:00\n"
            "      Left=/l\n"
            "      Locked=True\n"
            "      Summary=sum\n"
            "TTestMergeSession=m\n"
            "  LastModified=\n"
            "  Locked=False\n"
            "  Summary=\n"
            "TSessionFolder\n"
            "  Items\n"
            "    TSessionFolder\n"
            "      Items\n"
            "        TSesManSpecsSession=auto\n"
            "          LastModified=2024-01-01 00:00:00\n"
            "          Locked=False\n"
            "          Specs\n"
            "            Left=/a\n"
            "          Summary=\n"
            "    TTestCompareSession\n"
            "      Rules\n"
            "        Tolerance=3\n");
}

// ---------------------------------------------------------------------------
// Readers on other threads

TEST_F(TSessionManagerTest, WorkersReadUnderTheLockWhileTheMainThreadRenamesMovesAndDeletes)
{
  // The 300 rounds change the tree several times each. Without this, the changes would be saved to
  // disk and the test would mostly time file writes.
  Manager->SetSuspendSave(true);
  const std::string sep(1, SesManSep);
  Add(nullptr, nullptr, "F");
  TVtXMLElement* g = Add(nullptr, nullptr, "G");
  std::atomic<bool> stop{false};
  std::atomic<int> found{0}, bad{0};
  auto reader = [&] {
    while (!stop.load()) {
      // The manager itself serves as the lock. A node pointer is valid only while the lock is
      // held, because the main thread may delete the node right after, so each pass looks its
      // nodes up again and keeps none.
      std::scoped_lock lock(*Manager);
      for (const std::string& name : {"F" + sep + "s", "G" + sep + "s", "F" + sep + "r"})
        if (TVtXMLElement* node = Manager->NodeOf("TSesManSpecsSession", name, false)) {
          ++found;
          const std::string longName = Manager->GetLongNames(node);
          // The node must still have the name it was found under. A difference would mean that a
          // rename or move slipped in between the two calls, although this thread holds the lock.
          if (longName != name && VtNSStringCompare(longName, name, TVtStringCompareOptions{scoCaseInsensitive}) != 0) ++bad;
          if (Manager->GetSpecArray(node)[0] != "/left") ++bad;
        }
      TVtXMLElement* node = nullptr;
      // The result is not checked, since "s" may or may not exist at this moment. The call is
      // there to walk the whole tree while changes are going on.
      Manager->NameToNode("s", node);
      for (const char* folderName : {"F", "G"})
        if (TVtXMLElement* folder = Manager->NodeOf("TSessionFolder", folderName, false))
          for (int i = 0; i < Manager->GetChildCount(folder); ++i)
            if (Manager->GetShortNames(Manager->GetChild(folder, i)).empty()) ++bad;
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(reader);
  for (int round = 0; round < 300; ++round) {
    TVtXMLElement* node;
    {
      // Readers see the new session with its specs only.
      TSesManSpecsSession session;
      session.Specs->Left = "/left";
      // Creating the node and filling it form one step for the readers. Without the lock around
      // both, a reader could find "s" before SaveEx has written "/left" and count it as bad.
      std::scoped_lock lock(*Manager);
      node = Manager->NodeOf("TSesManSpecsSession", "F" + sep + "s", true);
      session.SaveEx(node, false);
    }
    // Called without a lock here, so these changes have to take it themselves. Readers can get in
    // between them, and so may meet the session as "r" in F or as "s" in F or G.
    Manager->Rename(node, "r");
    Manager->Rename(node, "s");
    Manager->MoveNode(node, g);
    // Even rounds delete the session alone, odd ones the folder G with the session inside. G is
    // then added again and the pointer replaced, since the old node is gone; the next round needs
    // a valid target.
    if (round % 2 == 0) Manager->DeleteNode(node);
    else Manager->DeleteNode(g), g = Add(nullptr, nullptr, "G");
  }
  stop = true;
  // The workers use local variables of this test by reference, so they must have ended before it
  // returns. Joining also makes the final count complete.
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------------------
// Reloads and opened sessions

TEST_F(TSessionManagerTest, AnotherManagersChangeFlagsExactlyTheOpenSessionsWhoseNodesChanged)
{
  for (const char* name : {"Kept", "Changed", "Gone"}) Add(nullptr, Compare, name);
  Manager->DefaultNode("TTestCompareSession", true)->AddElement("Rules")->AttrSetVal("Value", "x", false);
  // The second manager reads the file, so the defaults added directly to the tree have to be saved
  // before it is created.
  Manager->Changed();
  TSession* kept = OpenAs("Kept");
  TSession* changed = OpenAs("changed");
  TSession* gone = OpenAs("Gone");
  TSession* unnamed = OpenAs("");
  auto* defaults = OpenAs("");
  defaults->OpenDefault(false);
  auto* mergeDefaults = OpenAs<TTestMergeSession>("");
  mergeDefaults->OpenDefault(false);

  {
    // Stands for another running program that saves to the same file. It is gone at the end of the
    // block, so the fixture's manager can learn of the changes only from the disk.
    const std::unique_ptr<TSessionManager> other = NewManager();
    other->SetSummary(other->NodeOf("TTestCompareSession", "Changed", false), "new summary");
    other->DeleteNode(other->NodeOf("TTestCompareSession", "Gone", false));
    other->ClearDefault("TTestCompareSession");
  }
  Manager->AppActivate();
  EXPECT_EQ(Flags(kept), "-");
  EXPECT_EQ(Flags(changed), "reopen");
  EXPECT_EQ(Flags(gone), "deleted");
  EXPECT_EQ(Flags(unnamed), "-");
  // Cleared defaults mean "read again", not "deleted": a class can always fall back to its
  // built-in settings, while a named session without its node has nothing left to show.
  EXPECT_EQ(Flags(defaults), "reopen");
  EXPECT_EQ(Flags(mergeDefaults), "-");
  EXPECT_EQ(Manager->GetSummary(Manager->NodeOf("TTestCompareSession", "Changed", false)), "new summary");
  // An unchanged file is not read again.
  Manager->AppActivate();
  EXPECT_EQ(Flags(changed), "-");
}

TEST_F(TSessionManagerTest, ClearDefaultTellsTheEditorsOfThatClassDefaultsOnly)
{
  Manager->DefaultNode("TTestCompareSession", true)->AddElement("Rules");
  Manager->DefaultNode("TTestMergeSession", true)->AddElement("Rules");
  auto* compare = OpenAs("");
  compare->OpenDefault(true);
  auto* merge = OpenAs<TTestMergeSession>("");
  merge->OpenDefault(true);
  // Its long name is the class name of the cleared defaults. That it stays unflagged shows that
  // sessions are matched by whether they edit defaults, not by the text of the name.
  TSession* named = OpenAs("TTestCompareSession");
  Manager->ClearDefault("TTestCompareSession");
  EXPECT_EQ(Manager->DefaultNode("TTestCompareSession", false), nullptr);
  EXPECT_NE(Manager->DefaultNode("TTestMergeSession", false), nullptr);
  EXPECT_EQ(Flags(compare), "reopen");
  EXPECT_EQ(Flags(merge), "-");
  EXPECT_EQ(Flags(named), "-");
}

TEST_F(TSessionManagerTest, SharedFileChangesReachItsOpenSessionsOnActivationOnlyWhenTheFileChanged)
{
  const std::string shared = Folder.File("shared.xml");
  WriteTestFile(shared, DvSettingsFileText("VUDuzezuzo", SesManSharedBody));
  Manager->SetSharedFilename(shared);
  const std::string prefix(1, SesManShared);
  auto* s = OpenAs("");
  s->Open(Manager->NodeOf("TTestCompareSession", prefix + "Team" + SesManSep + "s", false));
  auto* t = OpenAs("");
  t->Open(Manager->NodeOf("TTestCompareSession", prefix + "t", false));
  ASSERT_TRUE(s->IsShared() && t->IsShared());

  // Same size, same time to the nanosecond, same file: not read again.
  struct stat before;
  ASSERT_EQ(stat(shared.c_str(), &before), 0);
  std::string body = SesManSharedBody;
  // Both texts are 7 characters long, so the size of the file stays the same and cannot give the
  // change away.
  body.replace(body.find("/team/l"), 7, "/team/X");
  WriteTestFile(shared, DvSettingsFileText("VUDuzezuzo", body));
  // utimensat takes the access time first and the modification time second. Using the timespec
  // fields keeps the nanoseconds, which a time in whole seconds would lose.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, shared.c_str(), times, 0), 0);
  DvAppActivated().Notify(nullptr);
  EXPECT_EQ(Flags(s), "-");

  ASSERT_TRUE(VtSetFileTime(shared, VtGetFileTime(shared) + 1.0 / 24, true));
  DvAppActivated().Notify(nullptr);
  EXPECT_EQ(Flags(s), "reopen");
  // The new file time causes a reload, but only nodes with different content count: "s" now has
  // "/team/X", while "t" is as before.
  EXPECT_EQ(Flags(t), "-");

  VtDeleteFile(shared);
  DvAppActivated().Notify(nullptr);
  EXPECT_EQ(Manager->GetSharedRoot(), nullptr);
  EXPECT_EQ(Flags(s), "deleted");
  EXPECT_EQ(Flags(t), "deleted");
  EXPECT_FALSE(s->IsShared());
  // A shared file that has gone missing is treated as having no sessions and is not reported as a
  // problem, unlike one that is there but cannot be read.
  EXPECT_TRUE(Problems.empty());
}
