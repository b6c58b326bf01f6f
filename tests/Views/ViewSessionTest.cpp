// The session view on real main windows offscreen, over the test comparison
// kinds and a session store in a temporary settings folder: saving, the
// close query, the sessions drop-down on a test clock, opening comparisons,
// child views of a folder session, parent folders, the messages and the
// next-difference command states, the temporary file a view owns.
#include "ViewClock.h"
#include "ViewSession.h"

#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DlgSessionSaveAs.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DlgSession.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvThemes.h"
#include "LclTestSupport.h"
#include "UiDropCtrls.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The session commands as the session views bind them, and the toolbar with
// the sessions drop-down.
class TSvActions : public TActions {
public:
  // Registers each command under its name plus "Action", while the layout tree here and the
  // FindAction calls in the tests use the bare name, so "SessionSave" leads to
  // "SessionSaveAction". A command that a test looks up has to be in this table.
  TSvActions()
  {
    const std::pair<const char*, int> commands[] = {
        {"SessionHome", -1},    {"SessionSave", imgSessionSave}, {"SessionSaveAs", imgSessionSaveAs},
        {"SessionEdit", -1},    {"SessionLocked", imgSessionLocked}, {"SessionClear", -1},
        {"Rules", imgRules},    {"Swap", imgSwap},                {"Report", -1},
        {"Info", -1},           {"CompareParents", -1},           {"MergeParents", -1},
        {"InsigIgnored", -1},   {"SameModIgnored", -1},           {"ShowToolbar", -1},
        {"DiffNext", -1}};
    for (const auto& [name, image] : commands) {
      TUiAction& a = List.Add(std::string(name) + "Action", "Session", name, name, image, "Session", "");
      a.SetShortCaption(name);
    }
    // Added outside the loop because its caption differs from its name: the loop would have
    // captioned it "SessionsCombo".
    TUiAction& combo = List.Add("SessionsComboAction", "Session", "Sessions", "Sessions", imgSessionFolder,
                                "Session", "");
    combo.SetShortCaption("Sessions");
    TUiActionNode& session = Tree.Root.Add("Session", actnMenu);
    for (const char* name : {"SessionSave", "SessionSaveAs", "SessionEdit", "SessionLocked", "Rules"})
      session.Add(name, actnMenuItem);
    TUiActionNode& bar = Tree.Root.Add("Main", actnToolbar);
    // The drop-down tests work through view->SessionsCombo, so the toolbar needs this tree button
    // among its plain tool buttons.
    bar.Add("SessionsCombo", actnTreeButton);
    bar.Add("SessionSave", actnToolButton);
    bar.Add("SessionLocked", actnToolButton);
    bar.Add("Swap", actnToolButton);
  }
  bool SupportsToolbar() const override { return true; }
};

// A free function, because ActionsClass() hands out a factory by its address.
std::unique_ptr<TActions> NewSvActions() { return std::make_unique<TSvActions>(); }

// Ties the test actions to a command class that can be registered. The fixture points
// DvCommandsClass at its ClassRec, so the views under test get TSvActions for their menus and
// toolbar.
class TSvCommands : public TVtPersistentOf<TSvCommands, TCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override { return &NewSvActions; }
  std::string Scope() const override { return "Dv"; }
};
// constinit has the record ready before any dynamic initialisation runs, so the registration
// object below can rely on it.
constinit const TVtPersistentClassRec TSvCommands::ClassRec = VtClassRec<TSvCommands>("TSvCommands");
// Registers the class during static initialisation, before a fixture loads the commands manager.
const TPrefsClassRegistration<TSvCommands> TSvCommandsRegistration(GetCommandsClasses());

// Session views of the test kinds.
#define SV_VIEW(Class, Session)                          \
  class Class : public TSessionView {                    \
  public:                                                \
    static const TViewClassRec ClassRec;                 \
    using TSessionView::TSessionView;                    \
  };                                                     \
  const TViewClassRec Class::ClassRec = ViewClassRecOf<Class>(#Class, &Session::ClassRec);
// Each line defines a view class and the record that ties it to one session kind. TSvChildView is
// the one the fixture also adds to GetViewClasses(); the tests open the others by handing their
// ClassRec to a new form.
SV_VIEW(TSvTextView, TFileTestSession)
SV_VIEW(TSvChildView, TDirTestFileSession)
SV_VIEW(TSvMergeView, TDirTestMergeFileSession)
SV_VIEW(TSvDirView, TDirTestDirSession)
#undef SV_VIEW

void Process(int Ms = 30)
{
  // Runs a nested event loop for the full Ms, whatever happens in it, so that queued work such as
  // deferred closes and posted updates gets delivered. It waits for a time and not for a
  // condition; tests that expect a question or a dialog pass 100.
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The texts of Node's children.
std::vector<std::string> Texts(TUiTreeNodes& Items, TUiTreeNode* Node)
{
  std::vector<std::string> texts;
  // A null Node stands for the top level. A failed Child() lookup passed in here therefore gives
  // the top-level texts and not an empty list, which is worth knowing when a group check fails.
  if (!Node) {
    for (int i = 0; i < Items.TopLvlCount(); ++i) texts.push_back(Items.TopLvlItems(i)->Text());
    return texts;
  }
  for (TUiTreeNode* child = Node->GetFirstChild(); child; child = child->GetNextSibling())
    texts.push_back(child->Text());
  return texts;
}

// Looks at the top level only and returns the first exact match, or null.
TUiTreeNode* Top(TUiTreeNodes& Items, const std::string& Text)
{
  for (int i = 0; i < Items.TopLvlCount(); ++i)
    if (Items.TopLvlItems(i)->Text() == Text) return static_cast<TUiTreeNode*>(Items.TopLvlItems(i));
  return nullptr;
}

// Takes a null Node and then returns null, so lookups can be nested, as in Child(Child(autoSaved,
// "Today"), "today"). It searches direct children only.
TUiTreeNode* Child(TUiTreeNode* Node, const std::string& Text)
{
  for (TUiTreeNode* child = Node ? Node->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
    if (child->Text() == Text) return child;
  return nullptr;
}

}  // namespace

// Puts the application's global managers, command classes and hooks into a known state for each
// test and takes them down again afterwards. Sessions is the store the views work on. Save As
// requests and folder views to be opened are recorded in members, and the date comes from Today,
// so tests can check effects without a dialog or the real clock.
class ViewSessionTest : public TDvSettingsFolderTest {
protected:
  ViewSessionTest()
  {
    DvApplication->Install();
    // The fixture is built anew for each test, but the view class list is global. The static
    // initialiser adds the class once per process, where a plain call would add it again with
    // every test.
    static const bool registered = [] {
      GetViewClasses().Add(&TSvChildView::ClassRec);
      return true;
    }();
    (void)registered;
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    Sessions.LoadGlobal();
    DvSetSessionManager(&Sessions);
    // These globals outlive the test, so their values are kept here and put back by the
    // destructor.
    FOldDv = DvCommandsClass;
    FOldSession = SessionCommandsClass;
    DvCommandsClass = &TSvCommands::ClassRec;
    SessionCommandsClass = nullptr;
    FOldSaveAs = DvSessionSaveAsDialog;
    // Takes the place of the Save As dialog: it notes the request and answers at once with the
    // current SaveAsName. The save has thus happened when Execute() returns, and a test must set
    // SaveAsName beforehand.
    DvSessionSaveAsDialog = [this](TSessionView& /*View*/, std::function<void(const std::string&)> Done) {
      SaveAsAsked.push_back(SaveAsName);
      Done(SaveAsName);
    };
    // Folder views are not opened but noted in Opened, where a test can inspect the data they
    // would have been given.
    DvSessionDirViewNew = [this](const TDirSessionData& Data, TView* /*Source*/) { Opened.push_back(Data); };
    // A whole day number, so adding 1 moves the clock to the next day. The hook reads the member
    // at each call and so follows such a change.
    Today = 46000;
    DvViewNowHook = [this] { return Today; };
  }
  ~ViewSessionTest() override
  {
    // The windows have to go first, while the managers, the session store and the hooks they use
    // still exist. The quit is followed by a run of the event loop so that pending closes finish,
    // and the check catches a form that stayed behind.
    DvForceQuit();
    Process();
    EXPECT_TRUE(ViewForms().empty());
    // The hooks set in the constructor capture this fixture, so none of them may stay in place
    // after it is gone.
    DvViewNowHook = {};
    DvSessionSaveAsDialog = FOldSaveAs;
    // The constructor kept no earlier value for this hook, so a forwarding function is set here
    // instead of a saved one being restored.
    DvSessionDirViewNew = [](const TDirSessionData& Data, TView* Source) { DirViewNew(Data, Source, false); };
    DvCommandsClass = FOldDv;
    SessionCommandsClass = FOldSession;
    // Sessions is a member and is destroyed after this body, so the global pointer to it is
    // cleared first. The managers then go in the reverse order of their creation.
    DvSetSessionManager(nullptr);
    CommandsManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
  }

  // Opens a view of kind T in a main window of its own and starts a new session in it. The cast
  // holds because the form was created from T::ClassRec. The caller does not delete the form: it
  // goes with CloseWindow() or with the quit in the fixture's destructor.
  template <class T>
  static T* NewView()
  {
    auto* form = new TViewForm(&T::ClassRec, false, 0);
    form->SetBounds(60, 60, 720, 400);
    BringWindowToFront(form);
    Process();
    // As a new session of the kind opens.
    form->ActiveView->New();
    return static_cast<T*>(form->ActiveView);
  }

  // The session has both paths but no name yet, so its first SessionSave goes to Save As, and it
  // already counts as modified when the window closes.
  TSvChildView* NewPair(const std::string& Left, const std::string& Right)
  {
    auto* view = NewView<TSvChildView>();
    view->GetFileSession()->SetSpecs(fsLeft, Left);
    view->GetFileSession()->SetSpecs(fsRight, Right);
    return view;
  }

  // Looks in the store, not in a view, and gives null when no session of that name was saved.
  TVtXMLElement* Node(const std::string& LongName)
  {
    return Sessions.NodeOf("TDirTestFileSession", LongName, false);
  }

  std::string SavedLeft(const std::string& LongName)
  {
    TVtXMLElement* node = Node(LongName);
    return node ? Sessions.GetSpecArray(node)[0] : "<none>";
  }

  static void SetPref(std::int32_t Index, bool Value) { GetDvPrefs().SetBools(Index, Value); }

  TFileTestFormatStore Formats;
  TSessionManager Sessions;
  TVtPersistentClass FOldDv = nullptr;
  TVtPersistentClass FOldSession = nullptr;
  std::function<void(TSessionView&, std::function<void(const std::string&)>)> FOldSaveAs;
  // The name the Save As replacement answers with; it is read at the moment of the request.
  std::string SaveAsName;
  // One entry for each Save As request, so an empty list proves that nobody asked for a name.
  std::vector<std::string> SaveAsAsked;
  // One entry for each folder view requested, in order.
  std::vector<TDirSessionData> Opened;
  // The current day as the views see it through DvViewNowHook.
  TDateTime Today = 0;
};

// Takes one view through the three cases in turn. Each step builds on the one before: the session
// saved as "Mine" is the one that gets locked, and the same view then opens the shared session.
TEST_F(ViewSessionTest, SaveGoesToSaveAsForUnnamedAndSharedAndAsksForLocked)
{
  TDvSessionAnswers answers;
  // Unnamed: Save As, under the name the dialog gives.
  TSvChildView* view = NewPair("/a/l", "/a/r");
  SaveAsName = "Mine";
  view->FindAction("SessionSave")->Execute();
  EXPECT_THAT(SaveAsAsked, testing::ElementsAre("Mine"));
  EXPECT_EQ(SavedLeft("Mine"), "/a/l");

  // Locked: asked first; No saves nothing, Yes saves under its name.
  Sessions.SetLocked(Node("Mine"), true);
  // The lock was set on the stored node. Opening the node again brings it into the view's own
  // session, which the next check confirms.
  view->Open(Node("Mine"));
  ASSERT_TRUE(view->Session()->Locked());
  view->GetFileSession()->SetSpecs(fsLeft, "/b/l");
  SaveAsAsked.clear();
  // The order matters. After No the edit "/b/l" is still in the view while the store keeps "/a/l";
  // Yes then stores that same edit. With Yes first, the store would already hold "/b/l" and No
  // could not be shown to save nothing.
  for (const auto& [answer, expected] : {std::pair{mrNo, "/a/l"}, std::pair{mrYes, "/b/l"}}) {
    answers.Add("", answer);
    view->FindAction("SessionSave")->Execute();
    Process(100);
    EXPECT_EQ(SavedLeft("Mine"), expected);
  }
  EXPECT_TRUE(SaveAsAsked.empty());
  // Both queued answers are used up, so the question really came both times.
  EXPECT_TRUE(answers.Answers.empty());

  // Shared: Save As again, never the shared file.
  const std::string shared = Folder.File("shared.xml");
  // The shared file holds one session, "team", with just a left path, which is enough to recognise
  // its copy later.
  WriteTestFile(shared, DvSettingsFileText("VUDuzezuzo", "\t<TDirTestFileSession Value=\"team\">"
                                                         "<Specs><Left Value=\"/t/l\"/></Specs>"
                                                         "</TDirTestFileSession>\n"));
  Sessions.SetSharedFilename(shared);
  // A shared session is looked up by its name with the prefix character in front, which sets it
  // apart from an own session called "team".
  TVtXMLElement* team = Sessions.NodeOf("TDirTestFileSession", std::string(1, SessionSharedPrefix) + "team", false);
  ASSERT_NE(team, nullptr);
  view->Open(team);
  ASSERT_TRUE(view->Session()->IsShared());
  SaveAsName = "Copy";
  view->FindAction("SessionSave")->Execute();
  EXPECT_THAT(SaveAsAsked, testing::ElementsAre("Copy"));
  // The path from the shared file is now in the user's own store under the new name.
  EXPECT_EQ(SavedLeft("Copy"), "/t/l");
  Sessions.SetSharedFilename("");
}

// Saves a session with "/old", edits it to "/new" and closes it with each answer. Yes stores the
// edit, No leaves the saved session alone but keeps the edit as an auto-saved copy, and Cancel
// changes nothing and keeps the window.
TEST_F(ViewSessionTest, CloseQueryOfModifiedSessions)
{
  TDvSessionAnswers answers;
  const struct {
    const char* Name;
    TModalResult Answer;  // mrNone: nothing is asked
    bool Closes;
    const char* Saved;      // the saved session's left spec afterwards
    bool AutoSaved;         // an auto-saved copy of the edit exists
  } cases[] = {
      {"Yes", mrYes, true, "/new", false},
      {"No", mrNo, true, "/old", true},
      {"Cancel", mrCancel, false, "/old", false},
  };
  // Leaves room for the copies of several cases, which all go to the same store.
  Sessions.SetAutoSavedCapacity(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The right path carries the case name, such as "/No". The search below uses it to tell this
    // case's auto-saved copy from those of the other cases.
    TSvChildView* view = NewPair("/old", std::string("/") + c.Name);
    // The save gives the session its name, so the edit that follows is a change to a saved session
    // and the close has to ask.
    view->Session()->Save(c.Name);
    view->GetFileSession()->SetSpecs(fsLeft, "/new");
    ASSERT_TRUE(view->Session()->Modified());
    answers.Add("", c.Answer);
    EXPECT_EQ(view->CloseQueryEx(), c.Closes);
    EXPECT_EQ(SavedLeft(c.Name), c.Saved);
    bool autoSaved = false;
    // The folder may not exist yet, as in the Yes case, where nothing was auto-saved; null then
    // counts as no copy.
    if (TVtXMLElement* folder = Sessions.AutoSavedFolderNode(false))
      for (int i = 0; i < Sessions.GetChildCount(folder); ++i)
        if (Sessions.GetSpecArray(Sessions.GetChild(folder, i))[1] == std::string("/") + c.Name) autoSaved = true;
    EXPECT_EQ(autoSaved, c.AutoSaved);
    // After Cancel the view is still open and modified, so CloseWindow() asks once more and needs
    // an answer. The copy this No leaves behind does no harm, as the case's check is already done.
    if (!c.Closes) answers.Add("", mrNo);
    view->CloseWindow();
    Process();
  }
  EXPECT_TRUE(answers.Answers.empty());

  // Unnamed and modified: auto-saved, nothing asked.
  TSvChildView* view = NewPair("/u/l", "/u/r");
  // The query itself does the auto-saving; the window stays open until the fixture quits.
  EXPECT_TRUE(view->CloseQueryEx());
  TVtXMLElement* folder = Sessions.AutoSavedFolderNode(false);
  ASSERT_NE(folder, nullptr);
  // Child 0 is the newest copy. Older ones from the No and Cancel cases may follow it in the
  // folder.
  EXPECT_EQ(Sessions.GetSpecArray(Sessions.GetChild(folder, 0))[0], "/u/l");
}

// Follows the settings of one file pair on their way: stored in the folder session with Level 3,
// handed to the child view, changed there to 7, and written back to the folder session by the
// child's close query.
TEST_F(ViewSessionTest, AChildOfAFolderSessionHandsItsSettingsBackAndAsksNothing)
{
  TDvSessionAnswers answers;
  auto* dirView = NewView<TSvDirView>();
  auto* dir = static_cast<TDirTestDirSession*>(dirView->Session());
  dir->SetSpecs(dsLeft, "/l");
  dir->SetSpecs(dsRight, "/r");
  const TFileStringArray pair = DirTestPair("/l/a.txt", "/r/a.txt");
  // Creates the stored settings for the pair before a child exists, so that the child has
  // something other than defaults to pick up.
  static_cast<TDirTestFileSession*>(dir->ChildItems().Get(&TDirTestFileSession::ClassRec, pair, nullptr, true))
      ->Level = 3;
  TFileSessionData data;
  data.SessionClass = &TDirTestFileSession::ClassRec;
  data.Specs = DirTestPair("/l/a.txt", "/r/a.txt");
  dirView->ChildView(data);
  Process();
  // The new view is found as the active one, so the event loop has to run before this.
  auto* child = dynamic_cast<TSvChildView*>(DvActiveView());
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->GetFileSession()->Dir(), dir);
  // The pair's stored settings came with it.
  EXPECT_EQ(static_cast<TDirTestFileSession*>(child->Session())->Level, 3);
  static_cast<TDirTestFileSession*>(child->Session())->Level = 7;
  child->GetFileSession()->SetTitles(fsLeft, "Mine");
  // The child is modified but no answer is queued, so the close query has to pass without a
  // question.
  ASSERT_TRUE(child->Session()->Modified());
  EXPECT_TRUE(child->CloseQueryEx());
  auto* stored =
      dynamic_cast<TDirTestFileSession*>(dir->GetChildSettings(&TDirTestFileSession::ClassRec, pair));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Level, 7);
  // The change went back to the folder session, so it needs no auto-saved copy of its own.
  EXPECT_EQ(Sessions.AutoSavedFolderNode(false), nullptr);
}

// Checks the grouping, what can be selected, and when the list is built again, all from the same
// three auto-saved sessions.
TEST_F(ViewSessionTest, DropDownGroupsAutoSavedSessionsByDayAndRebuildsOnlyWhenDirty)
{
  Sessions.SetAutoSavedCapacity(20);
  TVtXMLElement* folder = Sessions.AutoSavedFolderNode(true);
  // Added oldest first: each goes to the top, so the folder runs newest first.
  const struct {
    const char* Name;
    double DaysAgo;
  } saved[] = {{"old", 10}, {"yest", 1}, {"today", 0.0}};
  // With Today at 46000 the stamps are 45990.5, 45999.5 and 46000.5. The half day puts them at
  // noon, well away from the day borders, so the groups depend on the day alone.
  for (const auto& s : saved) {
    const int index = Sessions.AddChild(folder, &TDirTestFileSession::ClassRec, s.Name);
    // The node is fetched before it is moved to the top, because the index from AddChild no longer
    // fits afterwards.
    TVtXMLElement* node = Sessions.GetChild(folder, index);
    Sessions.AutoSavedMruNode(node);
    Sessions.SetLastModified(node, Today - s.DaysAgo + 0.5);
  }
  // A null parent puts the session at the root of the store, which shows it beside "Auto-saved"
  // and not inside it.
  Sessions.AddChild(nullptr, &TDirTestFileSession::ClassRec, "kept");
  TSvChildView* view = NewPair("/a", "/b");
  ASSERT_NE(view->SessionsCombo, nullptr);
  TUiTreeNodes& items = view->SessionsCombo->Items();
  // Fills the list as opening it would, without showing the popup.
  view->SessionsComboDropDownInit(nullptr);
  EXPECT_THAT(Texts(items, nullptr), testing::ElementsAre("New", "Auto-saved", "kept"));
  TUiTreeNode* autoSaved = Top(items, "Auto-saved");
  EXPECT_THAT(Texts(items, autoSaved), testing::ElementsAre("Today", "Yesterday", "More than 6 days ago"));
  EXPECT_THAT(Texts(items, Child(autoSaved, "Today")), testing::ElementsAre("today"));
  EXPECT_THAT(Texts(items, Child(autoSaved, "Yesterday")), testing::ElementsAre("yest"));
  EXPECT_THAT(Texts(items, Child(autoSaved, "More than 6 days ago")), testing::ElementsAre("old"));
  EXPECT_EQ(Child(Child(autoSaved, "Today"), "today")->OverlayIndex(), 1);

  // Selecting: a kind under "New" and a session, never "New" or a day group.
  bool can = true;
  // Each expected result is the opposite of the value can holds before the call: true to false,
  // then true, false and true. A handler that left it untouched would fail at every step.
  view->SessionsComboGetCanSelect(nullptr, Top(items, "New"), can);
  EXPECT_FALSE(can);
  view->SessionsComboGetCanSelect(nullptr, Top(items, "New")->GetFirstChild(), can);
  EXPECT_TRUE(can);
  view->SessionsComboGetCanSelect(nullptr, Child(autoSaved, "Today"), can);
  EXPECT_FALSE(can);
  view->SessionsComboGetCanSelect(nullptr, Top(items, "kept"), can);
  EXPECT_TRUE(can);

  // Clean: no rebuild; a new day: the next activation rebuilds.
  const int builds = view->SessionsComboBuildCount();
  view->SessionsComboDropDownInit(nullptr);
  // An activation on the same day must not mark the list as out of date.
  view->ActivateEx();
  view->SessionsComboDropDownInit(nullptr);
  EXPECT_EQ(view->SessionsComboBuildCount(), builds);
  // The clock is now 46001, so the stamp 46000.5 moves from "Today" to "Yesterday" and 45999.5
  // becomes "2 days ago", while 45990.5 stays in the last group.
  Today += 1;
  // The activation notices the new day; the rebuild itself comes with the next drop-down, which
  // the build count shows as exactly one.
  view->ActivateEx();
  view->SessionsComboDropDownInit(nullptr);
  EXPECT_EQ(view->SessionsComboBuildCount(), builds + 1);
  EXPECT_THAT(Texts(items, Top(items, "Auto-saved")),
              testing::ElementsAre("Yesterday", "2 days ago", "More than 6 days ago"));
}

// A full round trip: save under a name, write the file, read it into a second store and open the
// session from the drop-down there.
TEST_F(ViewSessionTest, SavedWithSaveAsAndReopenedFromTheDropDownFromTheSessionFile)
{
  // Through the save-as dialog itself.
  DvSessionSaveAsDialog = FOldSaveAs;
  TDvSessionAnswers answers;
  // The function runs on the dialog once it is up and does what a user would: type the name and
  // press OK.
  answers.Add("TSessionSaveAsDialog", mrOK, [](TCustomForm& Form) {
    auto& dialog = static_cast<TSessionSaveAsDialog&>(Form);
    dialog.Edit->SetText("Kept");
    dialog.OkClick(nullptr);
  });
  TSvChildView* view = NewPair("/s/l", "/s/r");
  // Values other than the defaults, one a setting of the session kind and one a view state, so the
  // reopened session shows that more than its paths came through the file.
  static_cast<TDirTestFileSession*>(view->Session())->Level = 4;
  view->Session()->State().SetInsigIgnored(true);
  view->FindAction("SessionSaveAs")->Execute();
  Process(100);
  EXPECT_TRUE(answers.Answers.empty());
  ASSERT_NE(Node("Kept"), nullptr);
  EXPECT_EQ(view->Session()->LongName(), "Kept");
  // Until now the session is in the memory of the first store; the second store can read it only
  // after this write.
  Sessions.Save();
  view->CloseWindow();
  Process();

  // A store read back from the file.
  DvSetSessionManager(nullptr);
  TSessionManager reread;
  reread.LoadGlobal();
  DvSetSessionManager(&reread);
  // Declared after reread, so it runs first on leaving the scope: the global pointer is back on
  // Sessions before reread is destroyed.
  auto restore = VtOnScopeExit([this] { DvSetSessionManager(&Sessions); });
  TSvChildView* other = NewPair("", "");
  other->SessionsComboDropDownInit(nullptr);
  TUiTreeNode* kept = Top(other->SessionsCombo->Items(), "Kept");
  ASSERT_NE(kept, nullptr);
  // Selecting the item and then calling the handler stands for a user's pick from the open list.
  other->SessionsCombo->SetSelected(kept);
  other->SessionsComboSelect(nullptr);
  Process();
  // Takes whichever view is active, so the test does not depend on whether the session opens in
  // the same view or in another one.
  auto* opened = dynamic_cast<TSvChildView*>(DvActiveView());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetFileSession()->GetSpecs(fsLeft), "/s/l");
  EXPECT_EQ(opened->GetFileSession()->GetSpecs(fsRight), "/s/r");
  EXPECT_EQ(static_cast<TDirTestFileSession*>(opened->Session())->Level, 4);
  EXPECT_TRUE(opened->Session()->State().InsigIgnored());
  EXPECT_EQ(opened->Session()->LongName(), "Kept");
  // Closes the views while reread still exists. The quit in the fixture's destructor would come
  // after this local store is gone.
  DvForceQuit();
  Process();
}

// Hands the same data to a merge view and to a two-sided one and checks which parts each of them
// takes over.
TEST_F(ViewSessionTest, FileNewFillsTheSidesAndAMergeGetsNoSaveTarget)
{
  TFileSessionData data;
  data.Specs = {"/m/l", "/m/r", "/m/c", "/m/o"};
  data.Titles = {"L", "R", "C", "O"};
  data.SaveTargetSpec = "/m/target";
  // Comes back as the session's ExitCodeReceiver, which ties the view to the launcher that asked
  // for it.
  data.LauncherId = 42;
  auto* merge = NewView<TSvMergeView>();
  data.SessionClass = &TDirTestMergeFileSession::ClassRec;
  merge->FileNew(data, nullptr);
  TFileSession* session = merge->GetFileSession();
  EXPECT_EQ(session->GetSpecArray(), data.Specs);
  EXPECT_EQ(session->GetTitles(fsOutput), "O");
  // The merge has an output side of its own, "/m/o", and does not take the separate save target;
  // the two-sided view below does.
  EXPECT_EQ(session->SaveTargetSpec(), "");
  EXPECT_EQ(session->ExitCodeReceiver(), 42u);
  EXPECT_FALSE(session->DetectRightSpec);
  auto* compare = NewView<TSvChildView>();
  data.SessionClass = &TDirTestFileSession::ClassRec;
  data.DetectRightSpec = true;  // the right path follows from the left file
  compare->FileNew(data, nullptr);
  EXPECT_TRUE(compare->GetFileSession()->DetectRightSpec);
  EXPECT_EQ(compare->GetFileSession()->SaveTargetSpec(), "/m/target");
  // The data still carries the centre path "/m/c", which a kind with two sides leaves out.
  EXPECT_EQ(compare->GetFileSession()->GetSpecs(fsCenter), "");
}

TEST_F(ViewSessionTest, ChildViewBringsAnOpenPairForwardAndOpensAnotherForAnotherPath)
{
  // Makes child views open as tabs beside the folder view. The test switches between the two
  // within one form, so they have to share it.
  SetPref(TDvPrefs::ipChildViewNewTab, true);
  auto* dirView = NewView<TSvDirView>();
  TFileSessionData data;
  data.SessionClass = &TDirTestFileSession::ClassRec;
  data.Specs = DirTestPair("/l/a.txt", "/r/a.txt");
  dirView->ChildView(data);
  Process();
  TView* first = DvActiveView();
  ASSERT_NE(first, dirView);
  ASSERT_TRUE(dynamic_cast<TSvChildView*>(first));
  TViewForm* form = first->GetForm();
  const int tabs = form->GetTabCount();
  // Goes back to the folder view first. Otherwise the pair would still be the active view, and
  // nothing would show that the second call brings it forward.
  form->SetActiveView(dirView);
  Process();
  dirView->ChildView(data);
  Process();
  EXPECT_EQ(DvActiveView(), first);
  EXPECT_EQ(form->GetTabCount(), tabs);

  // Only the right path differs, which is enough to make it another pair.
  data.Specs = DirTestPair("/l/a.txt", "/r/b.txt");
  dirView->ChildView(data);
  Process();
  EXPECT_NE(DvActiveView(), first);
  EXPECT_EQ(DvActiveView()->GetFileSession()->GetSpecs(fsRight), "/r/b.txt");
  EXPECT_EQ(DvActiveView()->GetFileSession()->Dir(), dirView->Session());
}

// Two entries are compared by identity and their paths are ignored, even when these are equal. In
// the other cases the paths are compared exactly, letter case included; an entry without a path
// beside it contributes its own, so the entry for "/f/a.txt" equals the bare path "/f/a.txt".
TEST_F(ViewSessionTest, SameEntriesComparesEntriesElsePathsExactly)
{
  TDirTestEntries entries;
  // The references keep the entries alive while the table below holds plain pointers to them.
  const TDvEntryRef a = entries.Entry("/f/a.txt");
  const TDvEntryRef b = entries.Entry("/f/b.txt");
  const struct {
    const char* Name;
    IVfsEntry* EntryA;
    IVfsEntry* EntryB;
    const char* PathA;
    const char* PathB;
    bool Same;
  } cases[] = {
      {"same entry", a.get(), a.get(), "", "", true},
      {"two entries, paths ignored", a.get(), b.get(), "/x", "/x", false},
      {"equal paths", nullptr, nullptr, "/f/a.txt", "/f/a.txt", true},
      {"letter case counts", nullptr, nullptr, "/f/a.txt", "/f/A.txt", false},
      {"entry against its path", a.get(), nullptr, "", "/f/a.txt", true},
      {"entry against another path", a.get(), nullptr, "", "/f/b.txt", false},
      {"a path given beside the entry wins", a.get(), nullptr, "/f/b.txt", "/f/b.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SameEntries(c.EntryA, c.EntryB, c.PathA, c.PathB), c.Same);
  }
}

TEST_F(ViewSessionTest, AddTabOpensAWindowWithViewNewTabOff)
{
  TSvChildView* view = NewPair("/a", "/b");
  for (const bool newTab : {true, false}) {
    SCOPED_TRACE(newTab);
    SetPref(TDvPrefs::ipViewNewTab, newTab);
    // Counted afresh in each round, as the first round itself adds a tab to this window.
    const std::size_t windows = OpenViewForms().size();
    const int tabs = view->GetForm()->GetTabCount();
    TView* added = view->AddTab(&TSvChildView::ClassRec);
    Process();
    ASSERT_NE(added, nullptr);
    // With the preference on, the view joins this form: one more tab, the same number of windows.
    // With it off, it gets a form of its own and the counts change the other way round.
    EXPECT_EQ(added->GetForm() == view->GetForm(), newTab);
    EXPECT_EQ(OpenViewForms().size(), windows + (newTab ? 0 : 1));
    EXPECT_EQ(view->GetForm()->GetTabCount(), tabs + (newTab ? 1 : 0));
  }
}

TEST_F(ViewSessionTest, CompareParentFoldersOfTwoFilesOpensTheirFoldersWithTheFilesSelected)
{
  TDirTestEntries entries;
  // Makes the test kind the class used for folder comparisons, so the requested SessionClass can
  // be checked against it.
  TDirTestClassVar dirClass(DirCompareSessionClass, &TDirTestDirSession::ClassRec);
  auto* view = NewView<TSvTextView>();
  TFileSession* session = view->GetFileSession();
  session->SetEntry(fsLeft, entries.Entry("/left/dir/a.txt").get());
  session->SetEntry(fsRight, entries.Entry("/right/b.txt").get());
  ASSERT_NE(session->GetEntry(fsLeft), nullptr);
  view->FindAction("CompareParents")->Execute();
  ASSERT_EQ(Opened.size(), 1u);
  // The reference is good only until the next command adds to Opened, so the checks through it
  // come before the second view runs its command.
  const TDirSessionData& data = Opened[0];
  EXPECT_EQ(data.SessionClass, &TDirTestDirSession::ClassRec);
  // The files themselves become the selection, while their folders become the sides:
  // "/left/dir/a.txt" is selected in "/left/dir", and "/right/b.txt" in "/right".
  EXPECT_EQ(EntryToSpec(data.SelectEntries[dsLeft].get()), "/left/dir/a.txt");
  EXPECT_EQ(EntryToSpec(data.SelectEntries[dsRight].get()), "/right/b.txt");
  EXPECT_EQ(EntryToSpec(data.Entries[dsLeft].get()), "/left/dir");
  EXPECT_EQ(EntryToSpec(data.Entries[dsRight].get()), "/right");

  // Sides given only as paths give their folders.
  auto* paths = NewPair("/p/q/a.txt", "/s/b.txt");
  paths->FindAction("CompareParents")->Execute();
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(Opened[1].Specs[dsLeft], "/p/q");
  EXPECT_EQ(Opened[1].Specs[dsRight], "/s");
  // A side known only by its path has no entry to select.
  EXPECT_EQ(Opened[1].SelectEntries[dsLeft], nullptr);
}

// Without the message preference nothing is shown. The text about passing the end replaces the
// given one only when wrapping is on and the search did wrap; either alone leaves the given text.
TEST_F(ViewSessionTest, NoneMessagesFollowThePreferences)
{
  const struct {
    bool ShowMsg, Wrap, Wrapped;
    const char* Shown;  // nullptr: no message
  } cases[] = {
      {false, true, true, nullptr},
      {true, false, true, "Difference not found."},
      {true, true, true, "Search passed end of file."},
      {true, true, false, "Difference not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ShowMsg) + std::to_string(c.Wrap) + std::to_string(c.Wrapped));
    // A new view for each case, so a message from an earlier case cannot count as showing.
    TSvChildView* view = NewPair("/a", "/b");
    SetPref(TDvPrefs::ipNextDiffShowMsg, c.ShowMsg);
    SetPref(TDvPrefs::ipNextDiffWrap, c.Wrap);
    view->ShowOtherNoneMessage("Difference not found.", false, c.Wrapped);
    EXPECT_EQ(view->MessageShowing(), c.Shown != nullptr);
    if (c.Shown) {
      EXPECT_EQ(view->MessageLbl->Caption(), c.Shown);
    }
  }
}

TEST_F(ViewSessionTest, NoneMessageSaysTheComparisonIsNotCompleteWhileItsJobsRun)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  WriteTestFile(Folder.File("b.txt"), "b");
  auto* view = NewView<TSvTextView>();
  auto* session = static_cast<TFileTestSession*>(view->GetFileSession());
  session->SetSpecs(fsLeft, Folder.File("a.txt"));
  session->SetSpecs(fsRight, Folder.File("b.txt"));
  auto gate = std::make_shared<std::atomic<bool>>(false);
  // The gate has to be in place before ProcessChanges() starts the work. It holds the left file's
  // content back, which keeps the comparison unfinished for as long as the test needs.
  static_cast<TFileTestContent*>(session->GetCon(fsLeft))->HoldGate = gate;
  session->ProcessChanges();
  Process();
  view->ShowNoneMessage("Difference not found.", true, false);
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference not found.  (Comparison not complete)");
  *gate = true;
  // Waits until the session's work is done after the gate opens; the same call then gives the text
  // without the addition.
  ASSERT_TRUE(FileTestWait(*session));
  view->ShowNoneMessage("Difference not found.", true, false);
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference not found.");
}

// With more differences ahead, or with wrapping on, the command is enabled with its normal image.
// With none left and no wrapping, the message preference decides: on, it stays enabled with a
// "None" image, so a click can show the message; off, it is disabled and keeps the plain image.
TEST_F(ViewSessionTest, DiffEnableShowsTheNoneImageOrDisables)
{
  TUiAction action(nullptr);
  const struct {
    bool Wrap, ShowMsg, HasMore, Conflict, Next;
    int Image;
    bool Enabled;
  } cases[] = {
      {false, true, false, false, true, imgDiffSectionNextNone, true},
      {false, true, false, true, false, imgConflictSectionPrevNone, true},
      {false, false, false, false, true, imgDown, false},
      {false, false, true, false, false, imgUp, true},
      {true, false, false, true, true, imgConflictSectionNext, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Image);
    SetPref(TDvPrefs::ipNextDiffWrap, c.Wrap);
    SetPref(TDvPrefs::ipNextDiffShowMsg, c.ShowMsg);
    // Hidden beforehand, so the last check proves that DiffEnable makes the action visible.
    action.SetVisible(false);
    TSessionView::DiffEnable(action, c.Next, c.HasMore, c.Conflict);
    EXPECT_EQ(action.ImageIndex(), c.Image);
    EXPECT_EQ(action.Enabled(), c.Enabled);
    EXPECT_TRUE(action.Visible());
  }
}

TEST_F(ViewSessionTest, ATemporaryFileGoesWithItsViewOnlyFromThePrivateFolder)
{
  // The test folder lies in the private folder itself: the other file goes
  // beside that folder, in the common temporary folder.
  const std::string inside = VtGetPrivateTempPath() + "view-owned.txt";
  // The process id in the name keeps test runs at the same time from using each other's file.
  const std::string outside = VtGetTempPath() + "dv-view-session-" + std::to_string(getpid()) + ".txt";
  // The view is expected to leave this file alone, so the test removes it itself, also when a
  // check fails.
  auto removeOutside = VtOnScopeExit([outside] { VtDeleteFile(outside); });
  for (const std::string& file : {inside, outside}) {
    SCOPED_TRACE(file);
    WriteTestFile(file, "x");
    auto* view = NewView<TSvChildView>();
    TFileSessionData data;
    data.SessionClass = &TDirTestFileSession::ClassRec;
    data.Specs = DirTestPair(file, "/b");
    // This is what makes the file the view's own; naming it as the left path would not mark it as
    // temporary.
    data.TempFileName = file;
    view->FileNew(data, nullptr);
    view->CloseWindow();
    Process();
    // Expects the file to exist exactly when it is the outside one: the view deletes the private
    // file on closing and leaves the other.
    EXPECT_EQ(VtFileExists(file), file == outside);
  }
}

TEST_F(ViewSessionTest, HiddenCommandsAndToolbarVisibility)
{
  TSvChildView* view = NewPair("/a", "/b");
  // Both commands are in the command table, so they are found, but this view kind hides them.
  for (const char* name : {"Report", "Info"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(view->FindAction(name)->Visible());
  }
  for (const char* name : {"SessionEdit", "Rules"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(view->FindAction(name)->Visible());
    EXPECT_TRUE(view->FindAction(name)->Enabled());
  }
  EXPECT_TRUE(view->FindAction("SessionSave")->Visible());
  ASSERT_NE(view->Toolbar, nullptr);
  // The toolbar's menu is filled afresh each time it opens.
  for (int round = 0; round < 2; ++round) {
    view->ToolbarListClick(nullptr);
    // Collected anew in each round: the second must again give five captions, where a menu that
    // was not emptied would give ten.
    std::vector<std::string> captions;
    for (int i = 0; i < view->ToolbarPopup->Items()->Count(); ++i)
      captions.push_back(view->ToolbarPopup->Items()->Items(i)->Caption());
    EXPECT_THAT(captions,
                testing::ElementsAre("Icons and Text", "Icons Only", "-", "Toolbar Options...", "Hide Toolbar"));
  }
  EXPECT_TRUE(view->FindAction("ShowToolbar")->Checked());
  // Hiding changes the toolbar and also the stored view state, from which the next view takes its
  // setting.
  view->ToolbarHideClick(nullptr);
  EXPECT_FALSE(view->Toolbar->WantVisible());
  EXPECT_FALSE(view->GetViewState()->ShowToolbar());
  // A new view starts from the stored state.
  TSvChildView* next = NewPair("/c", "/d");
  EXPECT_FALSE(next->FindAction("ShowToolbar")->Checked());
  // Setting the check comes before Execute(), because the command applies the checked state it
  // finds.
  next->FindAction("ShowToolbar")->SetChecked(true);
  next->FindAction("ShowToolbar")->Execute();
  EXPECT_TRUE(next->GetViewState()->ShowToolbar());
}

// Session Settings and Rules open the settings dialog of the view's kind;
// OK closes it, Cancel too, and neither leaves a dialog behind.
TEST_F(ViewSessionTest, SessionSettingsAndRulesOpenTheSettingsDialog)
{
  TSvChildView* view = NewPair("/a", "/b");
  for (const char* name : {"SessionEdit", "Rules"})
    for (const TModalResult answer : {mrOK, mrCancel}) {
      SCOPED_TRACE(std::string(name) + (answer == mrOK ? " OK" : " Cancel"));
      // The result is mrNone because the function closes the dialog itself, by clicking the button
      // of the case.
      TDvSessionAnswers answers;
      std::string caption;
      answers.Add("TSessionDialog", mrNone, [&](TCustomForm& Form) {
        caption = Form.Caption();
        auto& dialog = dynamic_cast<TSessionDialog&>(Form);
        // The name under which the position is kept is made from the class name of the session
        // kind, so each kind has its own.
        EXPECT_EQ(dialog.FormPositionName(), "TDirTestFileSessionDialog");
        if (answer == mrOK) dialog.OkBtn->Click();
        else dialog.CancelBtn->Click();
      });
      view->FindAction(name)->Execute();
      // The answer runs from the loop; the dialog goes once it closed.
      EXPECT_TRUE(DvTestRunUntil([&] {
        // Three things must hold before the wait ends: the answer was used, the dialog was seen,
        // and the view owns no settings dialog any more. The last one is what shows that closing
        // also destroys it.
        if (!answers.Answers.empty() || caption.empty()) return false;
        for (int i = 0; i < view->ComponentCount(); ++i)
          if (dynamic_cast<TSessionDialog*>(view->Components(i))) return false;
        return true;
      }));
      EXPECT_EQ(caption, "Session Settings - " + view->Session()->ClassTitle());
    }
}

TEST_F(ViewSessionTest, ScreenshotsOfTheSessionsDropDown)
{
  // The views use this alias throughout, and the loop switches its target between the light and
  // the dark images.
  std::unique_ptr<TDvImages> images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
  ImageManager = images.get();
  // Runs before images is destroyed, as it is declared later, so the global pointer does not
  // outlast the object.
  auto clear = VtOnScopeExit([] { ImageManager = nullptr; });
  Sessions.SetAutoSavedCapacity(20);
  TVtXMLElement* folder = Sessions.AutoSavedFolderNode(true);
  // Gives two day groups, one from three days ago and one from today, added oldest first.
  for (const auto& [name, days] : {std::pair{"src <--> dst", 3.0}, std::pair{"notes.txt <--> notes2.txt", 0.0}}) {
    TVtXMLElement* node = Sessions.GetChild(folder, Sessions.AddChild(folder, &TDirTestFileSession::ClassRec, name));
    Sessions.AutoSavedMruNode(node);
    Sessions.SetLastModified(node, Today - days + 0.5);
  }
  Sessions.AddChild(nullptr, &TDirTestFileSession::ClassRec, "Release review");
  GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, true);
  TSvChildView* view = NewPair("/a", "/b");
  view->GetForm()->SetBounds(60, 60, 640, 420);
  // A second tab gives the picture a tab strip; the first view is then made active again, since
  // its drop-down is the one shown.
  view->GetForm()->AddTab(&TSvChildView::ClassRec, -1, false);
  view->GetForm()->SetActiveView(view);
  view->PropsChanged(nullptr);
  Process();
  const QString shots = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(shots));
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    images->SetAliasTarget(DvGetImageManager(dark));
    // Forces the list to be built again in each pass, so that it takes up the colours and images
    // just switched.
    view->SessionsComboDirty = true;
    view->SessionsCombo->SetDroppedDown(true);
    // Opens the groups but leaves "New" folded, so its list of kinds does not fill the popup.
    for (TUiTreeNode* node = view->SessionsCombo->Items().GetFirstNode(); node; node = node->GetNext())
      node->SetExpanded(node->Text() != "New");
    Process(100);
    QWidget* window = view->GetForm()->Widget();
    QWidget* popup = view->SessionsCombo->TreeView()->Widget()->window();
    ASSERT_TRUE(popup->isVisible());
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    // The popup is a window of its own and is missing from the grab of the main window. It is
    // painted in at the distance between the two windows' corners, where it stands on the screen.
    painter.drawPixmap(popup->geometry().topLeft() - window->geometry().topLeft(), popup->grab());
    painter.end();
    EXPECT_TRUE(shot.save(shots + (dark ? "/SessionsDropDown-dark.png" : "/SessionsDropDown-light.png")));
    view->SessionsCombo->SetDroppedDown(false);
    Process();
  }
  // Colours are global, so the light ones are set again for the tests that follow.
  DvSetSharedViewColors(false);
  LclTestSetDark(false);
}

TEST_F(ViewSessionTest, IgnoreTogglesAndTheLockFollowTheirCommands)
{
  TSvChildView* view = NewPair("/a", "/b");
  for (const char* name : {"InsigIgnored", "SameModIgnored"}) {
    SCOPED_TRACE(name);
    TUiAction* action = view->FindAction(name);
    // On and then off, so each toggle is seen to work in both directions.
    for (const bool on : {true, false}) {
      action->SetChecked(on);
      action->Execute();
      TSessionState& state = view->Session()->State();
      EXPECT_EQ(std::string(name) == "InsigIgnored" ? state.InsigIgnored() : state.SameModIgnored(), on);
    }
  }
  // Unnamed: the lock asks for a name first and locks nothing.
  SaveAsName = "Locked";
  // The session has no name yet, so this first run ends with saving it; the lock needs a second
  // run.
  view->FindAction("SessionLocked")->Execute();
  EXPECT_THAT(SaveAsAsked, testing::ElementsAre("Locked"));
  ASSERT_NE(Node("Locked"), nullptr);
  EXPECT_FALSE(Sessions.GetLocked(Node("Locked")));
  // Saved: it toggles the stored lock.
  for (const bool locked : {true, false}) {
    view->FindAction("SessionLocked")->Execute();
    EXPECT_EQ(Sessions.GetLocked(Node("Locked")), locked);
  }
  // Still the one request from the start: once the session has a name, the lock no longer asks.
  EXPECT_EQ(SaveAsAsked.size(), 1u);
}

TEST_F(ViewSessionTest, MergeSideSelectorSetsTheSessionsSideAndFollowsIt)
{
  auto* view = NewView<TSvMergeView>();
  // Before MergeSideInit() has made the controls, the width is zero.
  EXPECT_EQ(view->MergeSideGetWidth(), 0);
  TUiToolbar* bar = view->AddToolbar(view, {});
  view->MergeSideInit(bar);
  Process();
  TMergeSideControls& controls = *view->MergeSideControls;
  EXPECT_EQ(controls.Label->Caption(), "Merge to:");
  EXPECT_TRUE(controls.Buttons[msOutput]->Checked());
  // Adds up the label, the spacers and the buttons, which together have to give the width the view
  // reports.
  int width = controls.Label->Width();
  for (TBevel* spacer : controls.Spacers) width += spacer->Width();
  for (TUiRadioButton* button : controls.Buttons) width += button->Width();
  EXPECT_EQ(view->MergeSideGetWidth(), width);
  EXPECT_EQ(controls.Spacers[0]->Width() + controls.Spacers[1]->Width(), 14);

  // Calls the handler directly with the button as sender, as a click would.
  controls.Buttons[msLeft]->OnClick(controls.Buttons[msLeft]);
  EXPECT_EQ(view->Session()->MergeSide(), msLeft);
  // A change made elsewhere moves the selection.
  view->Session()->SetMergeSide(msRight);
  // The changed side reaches the view through ProcessChanges(), after which the buttons follow
  // without a click.
  view->Session()->ProcessChanges();
  Process();
  EXPECT_TRUE(controls.Buttons[msRight]->Checked());
  EXPECT_FALSE(controls.Buttons[msLeft]->Checked());
}

TEST_F(ViewSessionTest, PathComboBoxesAndTheirTitles)
{
  TDirTestEntries entries;
  TSvChildView* view = NewPair("/a", "/b");
  TUiToolbar* bar = view->AddToolbar(view, {});
  // The flag chooses between a file box and a folder box, which shows in the hint text and in
  // completing folders only. The side given here is what SpecEditTag() returns later.
  TUiSpecComboBox* file = view->AddSpecEdit(bar, false, fsRight);
  TUiSpecComboBox* dir = view->AddSpecEdit(bar, true, fsLeft);
  EXPECT_EQ(file->EmptyText(), "Enter filename here");
  EXPECT_EQ(dir->EmptyText(), "Enter path here");
  EXPECT_EQ(dir->AutoCompleteEx(), acDirs);
  EXPECT_FALSE(file->AllowDropFiles());
  EXPECT_EQ(view->SpecEditTag(file), fsRight);
  EXPECT_EQ(view->SpecEditTag(dir), fsLeft);

  const TDvEntryRef entry = entries.Entry("/e/x.txt");
  const struct {
    const char* Title;
    const char* Path;
    IVfsEntry* Entry;
    const char* Shown;
    TEllipsisPosition Ellipsis;
  } cases[] = {
      {"Base", "/p/x.txt", entry.get(), "Base (1)", epEndEllipsis},
      {"", "/p/x.txt", entry.get(), "/p/x.txt (1)", epPathEllipsis},
      {"", "", entry.get(), "/e/x.txt (1)", epPathEllipsis},
      {"", "", nullptr, " (1)", epPathEllipsis},
  };
  // The title wins over the path, and the path over the entry's own path; the suffix " (1)" is
  // added in each case, even when nothing else is there. A given title is shortened at its end,
  // while a path uses the path ellipsis.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    TSessionView::SpecUpdateTitles(*file, c.Title, c.Path, " (1)", c.Entry);
    EXPECT_EQ(file->Title(), c.Shown);
    EXPECT_EQ(file->EllipsisPosition(), c.Ellipsis);
    EXPECT_EQ(file->PreTitle(), "");
  }
}
