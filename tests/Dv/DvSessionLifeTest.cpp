// A session's life in the saved-sessions store: new, saved, opened, defaults,
// state, auto-saved, closed.
#include "../TestChangeCounter.h"
#include "DvAppHooks.h"
#include "DvSessionManager.h"
#include "DvSessionTestSupport.h"
#include "DvSessions.h"
#include "DvSettingsTestSupport.h"
#include "VtSettingsTree.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Differs from the plain test session by its verb, verbEdit; the auto-save test below expects
// AutoSave to refuse it even with a left side set.
class TTestEditSession : public TVtPersistentOf<TTestEditSession, TTestCompareSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTestEditSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
// The same with verbPatch, also refused by AutoSave.
class TTestPatchSession : public TVtPersistentOf<TTestPatchSession, TTestCompareSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTestPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
// constinit has the record filled before dynamic initialization starts, so the registration
// objects below, which are set up at that stage, cannot meet it half-built.
constinit const TSessionClassRec TTestEditSession::ClassRec{
    VtClassRecInit<TTestEditSession>("TTestEditSession"),
    TSessionClassInfo().SetTitleEn("Edit").SetStateClass(&TSessionState::ClassRec).SetVerb(verbEdit)};
constinit const TSessionClassRec TTestPatchSession::ClassRec{
    VtClassRecInit<TTestPatchSession>("TTestPatchSession"),
    TSessionClassInfo().SetTitleEn("Patch").SetStateClass(&TSessionState::ClassRec).SetVerb(verbPatch)};
const TSessionClassRegistration<TTestEditSession> SessionsTestEditRegistration;
const TSessionClassRegistration<TTestPatchSession> SessionsTestPatchRegistration;

// The names of Node's child elements, in order.
std::vector<std::string> SessionsChildNames(const TVtXMLElement& Node)
{
  std::vector<std::string> names;
  // The cast gives null for a child that is not an element, and such a child is left out of the
  // names.
  for (int i = 0; i < Node.ChildCount(); ++i)
    if (auto* element = dynamic_cast<TVtXMLElement*>(Node.Child(i))) names.push_back(element->GetId());
  return names;
}

}  // namespace

// A settings folder, HOME and XDG_CONFIG_HOME of the test's own, and a loaded
// session store installed as the application's.
class TSessionLifeTest : public TDvSettingsFolderTest {
protected:
  // The old values are read in the initializer list, before the body overwrites the variables.
  // Manager, declared earlier, is constructed while the old environment still holds, so loading
  // has to wait for the body, after both setenv calls.
  TSessionLifeTest() : FOldHome(SessionsGetEnv("HOME")), FOldConfig(SessionsGetEnv("XDG_CONFIG_HOME"))
  {
    setenv("HOME", Folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Folder.File("config").c_str(), 1);
    Manager.LoadGlobal();
    DvSetSessionManager(&Manager);
  }
  ~TSessionLifeTest() override
  {
    // Manager is destroyed after this body, so the application's pointer to it is cleared first;
    // otherwise it would dangle.
    DvSetSessionManager(nullptr);
    SessionsRestoreEnv("HOME", FOldHome);
    SessionsRestoreEnv("XDG_CONFIG_HOME", FOldConfig);
  }

  // The store's file as written, read back.
  std::unique_ptr<TDv3SettingsTree> ReadBack() const
  {
    // A separate tree with the same root id, loaded from disk, so a check on it sees what was
    // written and not what Manager holds in memory. The caller owns it.
    auto tree = std::make_unique<TDv3SettingsTree>(Manager.RootId());
    tree->LoadFromFile(Manager.GetFileName());
    return tree;
  }

  TSessionManager Manager;

private:
  static std::optional<std::string> SessionsGetEnv(const char* Name)
  {
    // The text is copied because a later setenv may invalidate the pointer getenv returned. An
    // unset variable gives nullopt, which stays distinct from one set to an empty string.
    const char* value = std::getenv(Name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void SessionsRestoreEnv(const char* Name, const std::optional<std::string>& Value)
  {
    // A variable that was unset before is removed again, not left behind as an empty one.
    if (Value) setenv(Name, Value->c_str(), 1);
    else unsetenv(Name);
  }
  std::optional<std::string> FOldHome, FOldConfig;
};

TEST_F(TSessionLifeTest, NewSaveOpenAndClose)
{
  // Class defaults first: a new session starts from them.
  TTestCompareSession defaults;
  // Two changes are made, but New below is expected to take over just the tolerance; the
  // description must not reach the class defaults.
  defaults.TestRules().SetTolerance(5);
  defaults.Description().Add("not a default");
  defaults.SaveAsDefault();
  EXPECT_FALSE(defaults.DefaultsMode());

  const int folderIndex = Manager.AddChild(nullptr, nullptr, "Work");
  ASSERT_GE(folderIndex, 0);
  TVtXMLElement* folder = Manager.GetChild(Manager.GetRoot(), folderIndex);

  TTestCompareSession session;
  // Set before New to show that New clears the specs the session already had.
  session.SetLeft("/l/a.txt");
  session.New(folder);
  // A long name is the folder, the separator \x02 and the session's name; nothing after the
  // separator means a session in Work that has no name yet.
  EXPECT_EQ(session.LongName(), "Work\x02");
  EXPECT_TRUE(session.GetUnnamed());
  EXPECT_EQ(session.TestRules().Tolerance(), 5);
  EXPECT_EQ(session.Left(), "");
  EXPECT_EQ(session.Description().Count(), 0);
  EXPECT_FALSE(session.Modified());

  // Saved without a name: an automatic unique one inside the folder.
  session.SetLeft("a.txt");
  session.SetRight("b.txt");
  session.Description().Add("line one");
  session.SetSummary("3 differences");
  // The new node, its time and its summary: one notice, one write.
  TChangeCounter listener;
  listener.Expected = &Manager;
  Manager.ChangeListeners.Add(VtMethod<&TChangeCounter::OnChanged>(&listener));
  session.Save("");
  // Taken off right after the save, so the later saves in this test do not reach the local
  // listener or change its count.
  Manager.ChangeListeners.Remove(VtMethod<&TChangeCounter::OnChanged>(&listener));
  EXPECT_EQ(listener.Changed, 1);
  // The literal is split after \x02 because a hex escape takes in as many hex digits as follow,
  // and the "a" of "a.txt" would become part of it.
  EXPECT_EQ(session.LongName(), "Work\x02" "a.txt | b.txt");
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.LastModifiedText().empty());
  // The same two specs in the same folder lead to the same automatic name, which is taken by now,
  // so " (2)" is appended.
  TTestCompareSession twin;
  twin.New(folder);
  twin.SetLeft("a.txt");
  twin.SetRight("b.txt");
  twin.Save("");
  EXPECT_EQ(twin.LongName(), "Work\x02" "a.txt | b.txt (2)");

  // The file, element by element.
  {
    // A second manager loads the store afresh, so the checks in this block test the written file
    // and not the nodes Manager has in memory.
    TSessionManager reader;
    reader.LoadGlobal();
    TVtXMLElement* node = reader.NodeOf("TTestCompareSession", "Work\x02" "a.txt | b.txt", false);
    ASSERT_NE(node, nullptr);
    const std::vector<std::string> names = SessionsChildNames(*node);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << testing::PrintToString(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Description", "LastModified", "Left", "Right", "Rules", "Summary"}));
    EXPECT_TRUE(IsDateTimeDigitStr(SessionStoredValue(node, "LastModified")));
    // The stamp was taken moments ago during this test, so a difference below 60 seconds is
    // accepted instead of an exact time.
    EXPECT_LT(VtSecondsDifference(reader.GetLastModified(node), VtNow()), 60);
    EXPECT_EQ(SessionStoredValue(node, "Summary"), "3 differences");
    EXPECT_EQ(SessionStoredValue(node->ElementOf("Rules"), "Tolerance"), "5");
  }

  // Saved with a name, at the root; the folder's session stays.
  session.Save("Mine");
  EXPECT_EQ(session.LongName(), "Mine");
  EXPECT_NE(Manager.NodeOf("TTestCompareSession", "Mine", false), nullptr);
  EXPECT_NE(Manager.NodeOf("TTestCompareSession", "Work\x02" "a.txt | b.txt", false), nullptr);

  // Opened again.
  TTestCompareSession opened;
  opened.Open(Manager.NodeOf("TTestCompareSession", "Work\x02" "a.txt | b.txt", false));
  EXPECT_EQ(opened.LongName(), "Work\x02" "a.txt | b.txt");
  EXPECT_EQ(opened.GetCaption(), "a.txt | b.txt");
  EXPECT_EQ(opened.Left(), "a.txt");
  EXPECT_EQ(opened.Description().Text(), "line one\n");
  EXPECT_EQ(opened.Summary(), "3 differences");
  EXPECT_EQ(opened.TestRules().Tolerance(), 5);
  EXPECT_FALSE(opened.LastModifiedText().empty());
  EXPECT_FALSE(opened.Locked());
  EXPECT_FALSE(opened.IsShared());
  EXPECT_FALSE(opened.Modified());
  // NodeOf looks the name up again; the equal pointers show that the session refers to the store's
  // own node and not to a copy.
  EXPECT_EQ(opened.GetNode(), Manager.NodeOf("TTestCompareSession", "Work\x02" "a.txt | b.txt", false));

  // Close drops what ties the session to the store: name, summary, time and node.
  opened.Close();
  EXPECT_EQ(opened.LongName(), "");
  EXPECT_EQ(opened.Summary(), "");
  EXPECT_EQ(opened.LastModifiedText(), "");
  EXPECT_EQ(opened.GetNode(), nullptr);
  EXPECT_EQ(opened.Left(), "a.txt");  // the comparison itself stays
}

TEST_F(TSessionLifeTest, NamesThatCannotBeSavedAreRefused)
{
  TTestCompareSession session;
  session.SetLeft("a");
  // In turn: a control character inside, the \x03 that marks shared sessions, a folder with no
  // name after it, an empty folder before the separator, and a tab.
  for (const std::string& name : {std::string("a\x01" "b"), std::string("\x03" "Team"), std::string("F\x02"),
                                  std::string("\x02" "x"), std::string("a\tb")}) {
    EXPECT_THAT([&] { session.Save(name); }, testing::Throws<EVtException>()) << VtUtf8Escaped(name);
    EXPECT_EQ(session.LongName(), "");
  }
  // Nothing was added at the root, so the refused "F\x02" did not leave a folder F behind either.
  EXPECT_EQ(Manager.GetChildCount(Manager.GetRoot()), 0);
}

TEST_F(TSessionLifeTest, DefaultsOpenedForEditingAndSaved)
{
  TTestMergeSession session;
  session.OpenDefault(false);
  EXPECT_TRUE(session.IsDefault());
  EXPECT_TRUE(session.DefaultsMode());
  session.TestRules().SetTolerance(9);
  // The merge side and the left spec are set so that the list of child names below can prove they
  // were left out.
  session.SetMergeSide(msLeft);
  session.SetLeft("left spec");
  // In defaults mode an empty name writes back to the class defaults; it does not lead to an
  // automatic name as it does for a new session.
  session.Save("");
  EXPECT_TRUE(session.IsDefault());
  EXPECT_EQ(session.LongName(), "");
  TVtXMLElement* node = Manager.DefaultNode("TTestMergeSession", false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(session.GetNode(), node);
  // Class defaults hold no specs, no merge side and no saved-session stamps.
  EXPECT_EQ(SessionsChildNames(*node), (std::vector<std::string>{"Rules"}));

  TTestMergeSession fresh;
  fresh.OpenDefault(false);
  EXPECT_EQ(fresh.TestRules().Tolerance(), 9);
  fresh.OpenDefault(true);  // the program's defaults
  // The stored defaults still hold 9, so 0 shows that OpenDefault(true) passes them over.
  EXPECT_EQ(fresh.TestRules().Tolerance(), 0);
  EXPECT_FALSE(fresh.Modified());

  // A name turns the defaults into a saved session.
  fresh.Save("From defaults");
  EXPECT_FALSE(fresh.IsDefault());
  EXPECT_FALSE(fresh.DefaultsMode());
  EXPECT_NE(Manager.NodeOf("TTestMergeSession", "From defaults", false), nullptr);
}

TEST_F(TSessionLifeTest, SaveStateNamedUnnamedLockedAndShared)
{
  // Unnamed: into the class defaults.
  TTestCompareSession unnamed;
  unnamed.State().SetInsigIgnored(true);
  unnamed.SaveState();
  EXPECT_FALSE(unnamed.State().Modified());
  TVtXMLElement* defaults = Manager.DefaultNode("TTestCompareSession", false);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(SessionStoredValue(defaults->ElementOf("State"), "InsigIgnored"), "True");
  // The absence of Rules shows that SaveState created the defaults node with the state and did not
  // write the rules along with it.
  EXPECT_EQ(defaults->ElementOf("Rules"), nullptr);

  // Named: into its node, and only the state.
  TTestCompareSession named;
  named.SetLeft("x");
  named.Save("Named");
  named.SetRight("not saved");
  named.State().SetInsigIgnored(true);
  named.SaveState();
  TVtXMLElement* node = Manager.NodeOf("TTestCompareSession", "Named", false);
  EXPECT_EQ(SessionStoredValue(node->ElementOf("State"), "InsigIgnored"), "True");
  EXPECT_EQ(SessionStoredValue(node, "Right"), "<none>");
  // The temporary tree lives until the end of this statement, long enough for the element pointer
  // taken from it.
  EXPECT_EQ(SessionStoredValue(ReadBack()->ElementOf("TTestCompareSession"), "Left"), "x");

  // Locked: untouched.
  Manager.SetLocked(node, true);
  TTestCompareSession locked;
  locked.Open(node);
  EXPECT_TRUE(locked.Locked());
  // The node holds True by now, so trying to save False makes an unwanted write visible.
  locked.State().SetInsigIgnored(false);
  locked.SaveState();
  EXPECT_EQ(SessionStoredValue(Manager.NodeOf("TTestCompareSession", "Named", false)->ElementOf("State"), "InsigIgnored"),
            "True");

  // Shared: opened from the shared file, never written back.
  const std::string shared = Folder.File("shared.xml");
  WriteTestFile(shared, DvSettingsFileText(Manager.RootId(), "<TTestCompareSession Value=\"Team\">"
                                                             "<Left Value=\"/team/l\"/><Summary Value=\"theirs\"/>"
                                                             "</TTestCompareSession>\n"));
  Manager.SetSharedFilename(shared);
  // Shared sessions are looked up with \x03 before the name. LongName keeps that mark and
  // GetCaption drops it.
  TVtXMLElement* teamNode = Manager.NodeOf("TTestCompareSession", "\x03Team", false);
  ASSERT_NE(teamNode, nullptr);
  TTestCompareSession team;
  team.Open(teamNode);
  EXPECT_TRUE(team.IsShared());
  EXPECT_EQ(team.LongName(), "\x03Team");
  EXPECT_EQ(team.GetCaption(), "Team");
  EXPECT_EQ(team.Summary(), "");  // a shared node's summary is not taken
  EXPECT_EQ(team.Left(), "/team/l");
  // Kept to compare with the file at the end, after the state, the summary and both saves have
  // been tried.
  const std::string before = ReadTestFile(shared);
  team.State().SetInsigIgnored(true);
  team.SaveState();
  team.SetSummary("mine");
  EXPECT_EQ(team.Summary(), "");
  // An empty name would mean saving onto the shared node itself, so it throws. Giving a name, as
  // below, makes an own copy instead, and the session stops being shared.
  EXPECT_THAT([&] { team.Save(""); }, testing::Throws<EVtException>());
  EXPECT_EQ(Manager.NodeOf("TTestCompareSession", "\x03Team", false)->ElementOf("State"), nullptr);
  team.Save("Team copy");
  EXPECT_FALSE(team.IsShared());
  EXPECT_NE(Manager.NodeOf("TTestCompareSession", "Team copy", false), nullptr);
  EXPECT_EQ(ReadTestFile(shared), before);
}

TEST_F(TSessionLifeTest, AutoSaveRefusalsAndForgettingTheName)
{
  TTestEditSession edit;
  TTestPatchSession patch;
  TTestCompareSession empty, temp, plain;
  // The session called empty is skipped, so it is tried with no specs at all.
  for (TTestCompareSession* s : {static_cast<TTestCompareSession*>(&edit), static_cast<TTestCompareSession*>(&patch),
                                 &temp, &plain})
    s->SetLeft("/home/u/a.txt");
  // A path under /tmp is what sets this session apart from plain.
  temp.SetRight("/tmp/b.txt");
  EXPECT_FALSE(edit.AutoSave());
  EXPECT_FALSE(patch.AutoSave());
  EXPECT_FALSE(empty.AutoSave());
  EXPECT_FALSE(temp.AutoSave());
  DvSolo = true;
  EXPECT_FALSE(plain.AutoSave());
  // DvSolo is a global, so it is put back here; left on, it would affect the checks that follow
  // and other tests in the same run.
  DvSolo = false;
  Manager.SetAutoSavedCapacity(0);
  EXPECT_FALSE(plain.AutoSave());
  // Null shows that none of the refused calls created the auto-saved folder.
  EXPECT_EQ(Manager.AutoSavedFolderNode(false), nullptr);

  Manager.SetAutoSavedCapacity(5);
  plain.Save("Kept");
  plain.SetSummary("same");
  // Changed after the save as "Kept", so the two nodes can be told apart: the auto-saved one gets
  // this right side and the named one stays without it.
  plain.SetRight("/home/u/b.txt");
  // An assertion that stops the test, because the steps below need the node this call stores. On
  // success the session also gives up its name, summary and time, and counts as unmodified.
  ASSERT_TRUE(plain.AutoSave());
  EXPECT_EQ(plain.LongName(), "");
  EXPECT_EQ(plain.Summary(), "");
  EXPECT_EQ(plain.LastModifiedText(), "");
  EXPECT_FALSE(plain.Modified());
  TVtXMLElement* autoSaved = Manager.AutoSavedFolderNode(false);
  ASSERT_NE(autoSaved, nullptr);
  ASSERT_EQ(Manager.GetChildCount(autoSaved), 1);
  // The named node keeps what it was saved with.
  EXPECT_EQ(SessionStoredValue(Manager.NodeOf("TTestCompareSession", "Kept", false), "Right"), "<none>");

  // An auto-saved session opens unnamed.
  TTestCompareSession reopened;
  reopened.Open(Manager.GetChild(autoSaved, 0));
  EXPECT_TRUE(reopened.GetUnnamed());
  EXPECT_EQ(reopened.LongName(), "");
  EXPECT_EQ(reopened.Right(), "/home/u/b.txt");
  EXPECT_FALSE(reopened.LastModifiedText().empty());
}

TEST_F(TSessionLifeTest, DummyStampsAndNoticesToOtherSessions)
{
  TTestCompareSession session;
  TVtSettingsTree tree("junk");
  // Writes into the tree it is given, stamped with VtDummyTime instead of the current time and
  // marked as locked. A session in defaults mode, tried next, writes neither stamp.
  session.SaveDummy(&tree);
  EXPECT_EQ(SessionStoredValue(&tree, "LastModified"), DateTimeToDigitStr(VtDummyTime()));
  EXPECT_EQ(SessionStoredValue(&tree, "Locked"), "True");
  TTestCompareSession defaults;
  defaults.SetDefaultsMode(true);
  TVtSettingsTree defaultsTree("junk");
  defaults.SaveDummy(&defaultsTree);
  EXPECT_EQ(defaultsTree.ElementOf("LastModified"), nullptr);
  EXPECT_EQ(defaultsTree.ElementOf("Locked"), nullptr);

  // Saving tells the other open sessions of the same name, not itself.
  TTestCompareSession first, second, other;
  first.SetLeft("a");
  first.Save("Shared name");
  second.Open(Manager.NodeOf("TTestCompareSession", "Shared name", false));
  other.SetLeft("b");
  other.Save("Other");
  // Registered after the saves above, so that the save of first below is the one whose notices are
  // checked.
  for (TSession* s : {static_cast<TSession*>(&first), static_cast<TSession*>(&second), static_cast<TSession*>(&other)})
    Manager.InstanceAdd(s);
  first.SetRight("c");
  // An empty name on a session that already has one saves under that name again. second was opened
  // from the same node and is told to reopen; other has a different name and is not.
  first.Save("");
  EXPECT_FALSE(first.NeedsReopen());
  EXPECT_TRUE(second.NeedsReopen());
  EXPECT_FALSE(other.NeedsReopen());
  // The sessions are locals and are destroyed before the fixture's Manager, so they are taken out
  // of its instances while they still exist.
  for (TSession* s : {static_cast<TSession*>(&first), static_cast<TSession*>(&second), static_cast<TSession*>(&other)})
    Manager.InstanceRemove(s);
}
