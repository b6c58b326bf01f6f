// The view base on real main windows offscreen: handlers bound by name,
// menus and toolbars built from a small command module of the tests' own and
// customised by three commands stores (general, session, view kind), the
// window-closing keys, the message bar, disabling, the settings batch, the
// dynamic menus and the command-line tools in a temporary home folder.
#include "ViewGeneral.h"

#include "DlgAbout.h"
#include "DlgCheckForUpdates.h"
#include "DlgWorkspace.h"
#include "DvVersion.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSessionAnswers.h"
#include "DvGuiTestSupport.h"
#include "DvState.h"
#include "DvThemes.h"
#include "DvWorkspaceWindows.h"
#include "DvWorkspaces.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "LclTimer.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "VtCocoaVirtKeys.h"
#include "VtBeep.h"
#include "VtScopeGuard.h"
#include "ViewEmpty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One log shared by the handlers below and by the fixture's workspace hook, which append a line
// per call. Tests compare it whole, so the order and the number of calls count as much as the
// text. The fixture empties it at the start; a test that checks one step clears it again just
// before that step.
std::vector<std::string>& VgCalls()
{
  // A local static is built on first use, so the log exists whenever a handler first asks for it.
  static std::vector<std::string> calls;
  return calls;
}

// The module of the test views: general commands (scope "Dv"), one session
// command, the edit commands and two commands of the view kind itself.
class TVgActions : public TActions {
public:
  // Fills the list of commands first and then the tree that places them. Tree nodes name a command
  // without its "Action" ending, and the parts built from them carry an ending by kind: "Swap"
  // gives SwapAction, SwapItem in the menu and SwapBtn on the toolbar, "Main" gives MainBar,
  // "Session" gives SessionMenu. Tests find the parts by these names.
  TVgActions()
  {
    // The caption also serves as the short caption, so the toolbar has a text to show once
    // captions are turned on. The returned pointer lets a single entry be adjusted in place.
    auto add = [this](const char* Name, const char* Scope, const char* Caption, const char* Key, int Image = -1) {
      TUiAction& a = List.Add(Name, "Test", Caption, Caption, Image, Scope, Key);
      a.SetShortCaption(Caption);
      return &a;
    };
    add("TabNewAction", "Dv", "New &Tab", "Ctrl+T");
    add("WindowNewAction", "Dv", "New &Window", "Shift+Ctrl+N");
    add("CloseTabAction", "Dv", "Close Tab", "Ctrl+W");
    add("WorkspaceSaveAsAction", "Dv", "Sa&ve Workspace As...", "");
    add("WorkspaceLoadListAction", "Dv", "Load Wor&kspace", "")->DynVisible = true;
    add("WorkspaceManagerAction", "Dv", "Manage Workspaces...", "");
    // The only command of the session scope. Its customisation comes from TVgSessionCommands and
    // reaches a view just because TVgView applies the session's commands itself.
    add("ReloadAction", "Session", "&Reload", "F5", imgFullRefresh);
    // None of these has a handler in the test views, so they are bound to the dummy and start
    // disabled. Copy and Select All stay visible and the other four are hidden, which is the
    // difference the dialog test depends on.
    for (const auto& [name, caption, image] :
         {std::tuple<const char*, const char*, int>{"UndoAction", "Undo", imgUndo},
          {"RedoAction", "Redo", imgRedo},
          {"CutAction", "Cu&t", imgCut},
          {"CopyAction", "&Copy", imgCopy},
          {"PasteAction", "&Paste", imgPaste},
          {"SelectAllAction", "Select &All", -1}}) {
      TUiAction* a = add(name, "", caption, "", image);
      a->SetEnabled(false);
      // The string_view makes this a comparison of the text; two plain char pointers would be
      // compared by address.
      a->SetVisible(std::string_view(name) == "CopyAction" || std::string_view(name) == "SelectAllAction");
    }
    // An empty scope puts this command and the next in the view kind's own store, TVgViewCommands.
    // Swap has a handler in TVgView; Rename gets one in TVgChildView, so a plain TVgView binds it
    // to the dummy.
    add("SwapAction", "", "&Swap Sides", "Ctrl+K", imgCopy);
    add("RenameAction", "", "Re&name", "F2");
    add("MacWindowNextAction", "Dv", "Cycle Through Windows", "");

    TUiActionNode& session = Tree.Root.Add("Session", actnMenu);
    session.Add("TabNew", actnMenuItem);
    session.Add("WindowNew", actnMenuItem);
    session.Add("Workspace", actnSeparatorItem);
    // The fixed part of the submenu is the separator and the manager. Opening it puts the saved
    // workspaces in front, so with two workspaces the separator stands at index 2 and the manager
    // at index 3.
    TUiActionNode& load = session.Add("WorkspaceLoadList", actnSubmenuItem);
    load.Add("N1", actnSeparatorItem);
    load.Add("WorkspaceManager", actnMenuItem);
    session.Add("WorkspaceSaveAs", actnMenuItem);
    session.Add("Settings", actnSeparatorItem);
    // Must stay the last fixed entry: the closing items made when the menu opens follow it, and
    // the test of them reads from here to the menu's end.
    session.Add("CloseTab", actnMenuItem);
    TUiActionNode& edit = Tree.Root.Add("Edit", actnMenu);
    for (const char* name : {"Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll"}) edit.Add(name, actnMenuItem);
    TUiActionNode& view = Tree.Root.Add("View", actnMenu);
    view.Add("Reload", actnMenuItem);
    view.Add("Swap", actnMenuItem);
    view.Add("Rename", actnMenuItem);
    // No MissingAction is in the list. The node is here on purpose, to see what becomes of a menu
    // entry whose command does not exist.
    view.Add("Missing", actnMenuItem);
    Tree.Root.Add("MacWindow", actnMenu).Add("MacWindowNext", actnMenuItem);
    // The toolbar takes some of the commands the menus have, so one change of an action can be
    // checked on the item and on the button. Rename and Swap are the pair used for that.
    TUiActionNode& bar = Tree.Root.Add("Main", actnToolbar);
    bar.Add("Reload", actnToolButton);
    bar.Add("Edit", actnSeparatorButton);
    bar.Add("Undo", actnToolButton);
    bar.Add("Copy", actnToolButton);
    bar.Add("Swap", actnToolButton);
    bar.Add("Rename", actnToolButton);
  }

  // Takes effect while the module's Disjoint is set: the Swap menu item goes then, but its toolbar
  // button stays.
  bool DisjointHide(const TUiAction& Action) const override { return Action.Name() == "SwapAction"; }
  bool SupportsToolbar() const override { return true; }
};

// The three commands classes below all return this function's address, so each store describes the
// same set of commands and differs in its scope alone.
std::unique_ptr<TActions> NewVgActions() { return std::make_unique<TVgActions>(); }

// The class records are declared here and defined after the macro's uses, where each class is
// complete. The scope texts have to match those given to the commands in TVgActions, or a
// customisation would find no command of its scope.
#define VG_COMMANDS(Class, ScopeName)                                       \
  class Class : public TVtPersistentOf<Class, TCommands> {                  \
  public:                                                                   \
    static const TVtPersistentClassRec ClassRec;                            \
    using TVtPersistentOf::TVtPersistentOf;                                 \
    TActionsFactory ActionsClass() const override { return &NewVgActions; } \
    std::string Scope() const override { return ScopeName; }                \
  };
VG_COMMANDS(TVgDvCommands, "Dv")
VG_COMMANDS(TVgSessionCommands, "Session")
VG_COMMANDS(TVgViewCommands, "")
#undef VG_COMMANDS
constinit const TVtPersistentClassRec TVgDvCommands::ClassRec = VtClassRec<TVgDvCommands>("TVgDvCommands");
// With constinit the record is filled before any code runs, so its address can be used by the
// registrations below and by the fixture whatever the order of start-up.
constinit const TVtPersistentClassRec TVgSessionCommands::ClassRec =
    VtClassRec<TVgSessionCommands>("TVgSessionCommands");
constinit const TVtPersistentClassRec TVgViewCommands::ClassRec = VtClassRec<TVgViewCommands>("TVgViewCommands");
// These three objects exist for their constructors, which run before the tests start and name the
// classes to the list of commands classes. The commands manager made by the fixture comes later
// and is asked for their instances by Store.
const TPrefsClassRegistration<TVgDvCommands> TVgDvCommandsRegistration(GetCommandsClasses());
const TPrefsClassRegistration<TVgSessionCommands> TVgSessionCommandsRegistration(GetCommandsClasses());
const TPrefsClassRegistration<TVgViewCommands> TVgViewCommandsRegistration(GetCommandsClasses());

// A view kind with the session scope, as session views apply it.
class TVgView : public TDvView {
public:
  static const TViewClassRec ClassRec;
  static const TDvViewHandler HandlerItems[];
  static const TDvViewHandlers Handlers;
  // The caption ends up in the log line of SwapExecute, so the expected text "swap Vg" in many
  // tests depends on it.
  explicit TVgView(TComponent* AOwner) : TDvView(AOwner) { SetCaption("Vg"); }

  // Gives the table where the search for a handler starts. The table points on to that of TDvView,
  // so names not found here are looked for there.
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  // Names the store with the empty scope, so customising Swap or Rename goes through
  // TVgViewCommands.
  TVtPersistentClass ViewCommandsClass() const override { return &TVgViewCommands::ClassRec; }
  // The test kind has no state of its own and borrows the empty view's class for it.
  TVtPersistentClass ViewStateClass() const override { return &TEmptyViewState::ClassRec; }
  // Runs each time the general commands are applied and adds the session scope after them. Without
  // the second step a key stored for Reload would not reach its menu item.
  void UpdateDvCommands() override
  {
    TDvView::UpdateDvCommands();
    // There may be no session commands to apply, hence the test of the pointer before it is used.
    if (TCommands* session = DvSessionCommands()) AssignCommands(*session);
  }
  // Writes the caption as well as the name, so the log shows that the handler ran on the expected
  // view and not just that it ran.
  void SwapExecute(void* /*Sender*/) { VgCalls().push_back("swap " + Caption()); }
  void ReloadExecute(void* /*Sender*/) { VgCalls().push_back("reload"); }
};
const TViewClassRec TVgView::ClassRec = ViewClassRecOf<TVgView>("TVgView", nullptr);
// The text is the command's name without "Action". A wrong text here would raise no error by
// itself; the command would fall to the dummy, which is why a test compares the full list of
// dummy-bound names.
const TDvViewHandler TVgView::HandlerItems[] = {DvHandler<&TVgView::SwapExecute>("Swap"),
                                                DvHandler<&TVgView::ReloadExecute>("Reload")};
// The first member links to the parent's table and the second holds this class's own entries. That
// link is what lets TabNew and the other general commands work in a test view.
const TDvViewHandlers TVgView::Handlers{&TDvView::Handlers, HandlerItems};

// A kind derived from it that adds one handler of its own.
class TVgChildView : public TVgView {
public:
  static const TViewClassRec ClassRec;
  static const TDvViewHandler HandlerItems[];
  static const TDvViewHandlers Handlers;
  using TVgView::TVgView;
  // Needed besides the table itself: without this override the search would begin at TVgView's
  // table and Rename would stay on the dummy.
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  void RenameExecute(void* /*Sender*/) { VgCalls().push_back("rename"); }
};
const TViewClassRec TVgChildView::ClassRec = ViewClassRecOf<TVgChildView>("TVgChildView", nullptr);
const TDvViewHandler TVgChildView::HandlerItems[] = {DvHandler<&TVgChildView::RenameExecute>("Rename")};
// Chained to TVgView's table, so Swap and Reload are inherited, and through it to the general
// handlers.
const TDvViewHandlers TVgChildView::Handlers{&TVgView::Handlers, HandlerItems};

// Runs a real event loop for the given time, so that posted calls, deferred deletes and short
// timers are carried out before the test looks at the result. The default of 30 ms does for most
// steps; the tests that pop up a menu wait 100 ms before they take its picture.
void VgProcess(int Ms = 30)
{
  QEventLoop loop;
  // The loop is the timer's context object, so the shot cannot reach a loop that is already gone.
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Gives null both when no component has the name and when the component is no menu item. Most
// callers use the result at once, so a misspelt name ends in a crash and not in a failed check.
TMenuItem* VgItem(TComponent* Owner, const std::string& Name)
{
  return dynamic_cast<TMenuItem*>(Owner->FindComponent(Name));
}

// Looks the item up through the menu's owner, which is the view, since the index depends on what
// stands before it in the menu.
int VgIndexOfCloseTab(TMenuItem* Menu) { return Menu->IndexOf(VgItem(Menu->Owner(), "CloseTabItem")); }

// The shortcut text Qt shows after the tab of an item's text.
std::string VgShownKey(TMenuItem* Item)
{
  // Reads what Qt displays and not the action's stored key, so the whole way from the store to the
  // menu is checked. "Close Tab", a tab and "Ctrl+W" give "Ctrl+W"; a text without a tab gives an
  // empty string.
  const QString text = Item->Handle()->text();
  const int tab = text.indexOf('\t');
  return tab < 0 ? std::string() : text.mid(tab + 1).toStdString();
}

}  // namespace

// Gives each test fresh managers and the test's own command classes, and puts the program's global
// variables back afterwards. These globals are shared by the whole process, so anything replaced
// in the constructor has to be restored in the destructor, or later tests would run with this
// fixture's values.
class ViewGeneralTest : public TDvSettingsFolderTest {
protected:
  // The managers come first because windows read preferences, state and commands from them. The
  // command classes are switched before the first NewWindow, as a view applies the commands when
  // it is made.
  ViewGeneralTest()
  {
    DvApplication->Install();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    // The values in force are kept before the next lines overwrite them. One test puts FOldDv back
    // by itself to work with the real general commands.
    FOldDv = DvCommandsClass;
    FOldSession = SessionCommandsClass;
    FOldShortcut = DvDefaultIsShortcut;
    DvCommandsClass = &TVgDvCommands::ClassRec;
    SessionCommandsClass = &TVgSessionCommands::ClassRec;
    // Counts beeps in place of sounding them. The hook holds a pointer to this fixture, so the
    // destructor must take it away before the object goes.
    VtSetBeepHook([this] { ++Beeps; });
    // Restoring a workspace only writes its name to the log, so the tests of keys and menus need
    // no saved windows.
    DvWorkspaceRestore = [](const TWorkspaceItem& Item) { VgCalls().push_back("restore " + Item.Name()); };
    VgCalls().clear();
  }
  // Closes the windows while the managers still exist, checks that nothing stayed behind and then
  // undoes the set-up. A window that outlived the managers would be left with preferences and
  // commands that are gone.
  ~ViewGeneralTest() override
  {
    // Closing is finished by events, so the loop has to run before the list of windows can be
    // expected to be empty.
    DvForceQuit();
    VgProcess();
    // Run after each test: a view form or an input hook left over is reported in the test that
    // caused it and not in the next one.
    EXPECT_TRUE(ViewForms().empty());
    EXPECT_EQ(TViewEvents::HookedCount(), 0);
    DvWorkspaceRestore = [](const TWorkspaceItem& Item) { WorkspaceRestore(Item); };
    VtSetBeepHook({});
    DvCommandsClass = FOldDv;
    SessionCommandsClass = FOldSession;
    DvDefaultIsShortcut = FOldShortcut;
    // The reverse of the order in which the constructor made them.
    CommandsManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
  }

  // Makes a main window with one view of the class, brings it to the front and lets the events
  // run, after which the view also hears changes of the stores and preferences. The caller does
  // not own the result; the window goes when it is closed or at DvForceQuit. The cast is
  // unchecked, so the class has to be TVgView or one derived from it.
  static TVgView* NewWindow(TViewClass Class = &TVgView::ClassRec)
  {
    auto* form = new TViewForm(Class, false, 0);
    form->SetBounds(60, 60, 720, 400);
    BringWindowToFront(form);
    VgProcess();
    return static_cast<TVgView*>(form->ActiveView);
  }

  // Sets a command's stored data in a store (one change of property 0).
  static void Customise(TCommands& Commands, const std::string& Name, const std::string& Text)
  {
    // Setting the data alone tells no one; the PropsChanged that follows ends the batch and makes
    // the views apply it. The text is in the stored form, for example "Ctrl+1" for a key, or
    // "F2;0;0" in the test that hides a command.
    Commands.SetDataStrs(Name, Text);
    Commands.PropsChanged();
  }

  // Gives the manager's own instance for the class, so a change made through the reference is seen
  // by all views that use that store.
  static TCommands& Store(TVtPersistentClass Class)
  {
    return static_cast<TCommands&>(*CommandsManager->GetInstances(Class));
  }

  // Globals as they were before the test, written back by the destructor.
  TVtPersistentClass FOldDv = nullptr;
  TVtPersistentClass FOldSession = nullptr;
  std::function<bool(std::uint16_t, TShiftState)> FOldShortcut;
  // Raised by the beep hook; the message bar test reads it.
  int Beeps = 0;
};

// A build above this one shows "New version available..." at the right end
// of every main window's menu bar and in About at once; the site's next
// answer of this build hides them again.
TEST_F(ViewGeneralTest, ANewerBuildShowsTheUpdateLinkInEveryMainWindow)
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  ASSERT_NE(state, nullptr);
  // Two windows, because the link has to appear in each open window and not just in the active
  // one.
  const std::vector<TViewForm*> forms{NewWindow()->GetForm(), NewWindow()->GetForm()};
  for (TViewForm* form : forms) {
    ASSERT_NE(form->UpdateAvailableButton, nullptr);
    EXPECT_FALSE(form->UpdateAvailableButton->Visible());
  }
  // One above the running build is the smallest number that counts as newer. The dialog is made
  // after this and the windows before it, so both ways are covered: a link shown from the start
  // and one that appears while its window is open.
  state->SetBuild(DvGetVersion().Build + 1);
  TAboutDialog about(nullptr);
  about.Show();
  VgProcess();
  ASSERT_NE(about.UpdateAvailableLinkLbl, nullptr);
  EXPECT_TRUE(about.UpdateAvailableLinkLbl->Visible());
  for (TViewForm* form : forms) {
    TDvUpdateAvailableButton& link = *form->UpdateAvailableButton;
    EXPECT_TRUE(link.Visible());
    EXPECT_EQ(link.Caption(), "New version available...");
    auto* bar = form->Widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // Qt keeps a corner widget at the bar's end by itself, so this shows where the link will stay
    // when the window is resized.
    EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), link.Widget());
    EXPECT_TRUE(link.Widget()->isVisible());
    // At the bar's right end, beside the menus.
    EXPECT_GT(link.Widget()->x(), bar->width() / 2);
  }
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    VgProcess();
    EXPECT_TRUE(forms[0]->Widget()->grab().save(folder + (dark ? "/ViewUpdateLink-dark.png" : "/ViewUpdateLink-light.png")));
  }
  // The look is global to the process, so it goes back to light for the tests that follow.
  LclTestSetDark(false);
  about.Close();
  // The same build as the running one is not newer, so the link must go. Both the control and its
  // Qt widget are asked, as one could be hidden while the other is still on screen.
  state->SetBuild(DvGetVersion().Build);
  for (TViewForm* form : forms) {
    EXPECT_FALSE(form->UpdateAvailableButton->Visible());
    EXPECT_FALSE(form->UpdateAvailableButton->Widget()->isVisible());
  }
}

TEST_F(ViewGeneralTest, HandlersAreFoundFromTheMostDerivedClassUpAndTheRestGetTheDummy)
{
  // What each kind binds to the dummy: a misspelt handler name shows here.
  const struct {
    TViewClass Class;
    // The expected names in the order in which TVgActions adds the commands. RenameAction is the
    // one difference between the two kinds.
    std::vector<std::string> Dummy;
  } cases[] = {
      {&TVgView::ClassRec,
       {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction", "SelectAllAction", "RenameAction"}},
      {&TVgChildView::ClassRec,
       {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction", "SelectAllAction"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Class->Name));
    TVgView* view = NewWindow(c.Class);
    // Swap and Reload are missing from the list because TVgView handles them, and the commands of
    // scope "Dv" because TDvView's table does.
    EXPECT_EQ(view->DummyBound(), c.Dummy);
    VgCalls().clear();
    // Inherited, own and general handlers run on this view; the dummy does nothing.
    view->Actions()->FindAction("SwapAction")->Execute();
    view->Actions()->FindAction("RenameAction")->Execute();
    // For the plain kind Rename runs the dummy and leaves no line; the derived kind adds "rename"
    // after the inherited swap.
    EXPECT_EQ(VgCalls(), (c.Class == &TVgChildView::ClassRec ? std::vector<std::string>{"swap Vg", "rename"}
                                                            : std::vector<std::string>{"swap Vg"}));
    // Opening a tab shows that a handler of the base class is reached through the chain and acts
    // on this view's window.
    const int tabs = view->GetForm()->GetTabCount();
    view->Actions()->FindAction("TabNewAction")->Execute();
    EXPECT_EQ(view->GetForm()->GetTabCount(), tabs + 1);
  }
}

TEST_F(ViewGeneralTest, MenusAndToolbarComeFromTheTreeAndANodeWithoutActionIsLeftOut)
{
  TVgView* view = NewWindow();
  TViewForm* form = view->GetForm();
  EXPECT_EQ(form->Menu(), view->Menu);
  std::vector<std::string> top;
  for (int i = 0; i < view->Menu->Items()->Count(); ++i) top.push_back(view->Menu->Items()->Items(i)->Caption());
  EXPECT_EQ(top, (std::vector<std::string>{"&Session", "&Edit", "&View", "Window"}));
  // The item is there although its command is not: it is a menu item without an action, so the
  // call on it is valid.
  EXPECT_EQ(VgItem(view, "MissingItem")->Action(), nullptr);
  EXPECT_EQ(VgItem(view, "SwapItem")->Action(), view->Actions()->FindAction("SwapAction"));
  auto* bar = dynamic_cast<TUiToolbar*>(view->FindComponent("MainBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Parent(), view->TopDock);
  EXPECT_NE(view->FindComponent("SwapBtn"), nullptr);
}

TEST_F(ViewGeneralTest, EachScopesCustomisationReachesItsMenuItem)
{
  // One customisation in each of the three stores, made before the window exists, so they have to
  // arrive with the first application of the commands. Three different keys show that no store's
  // value lands on another scope's item.
  Customise(Store(&TVgDvCommands::ClassRec), "TabNewAction", "Ctrl+1");
  Customise(Store(&TVgSessionCommands::ClassRec), "ReloadAction", "Ctrl+2");
  Customise(Store(&TVgViewCommands::ClassRec), "SwapAction", "Ctrl+3");
  TVgView* view = NewWindow();
  EXPECT_EQ(VgShownKey(VgItem(view, "TabNewItem")), "Ctrl+1");
  EXPECT_EQ(VgShownKey(VgItem(view, "ReloadItem")), "Ctrl+2");
  EXPECT_EQ(VgShownKey(VgItem(view, "SwapItem")), "Ctrl+3");
  VgProcess();  // the view now hears the stores

  // Later changes of the general and the view's own store reach it too,
  // once their change batch ends.
  Customise(Store(&TVgDvCommands::ClassRec), "TabNewAction", "Ctrl+4");
  // No events are run between this and the checks: ending the batch updates the menu items at
  // once.
  Customise(Store(&TVgViewCommands::ClassRec), "SwapAction", "Ctrl+5");
  EXPECT_EQ(VgShownKey(VgItem(view, "TabNewItem")), "Ctrl+4");
  EXPECT_EQ(VgShownKey(VgItem(view, "SwapItem")), "Ctrl+5");
  // The customised key runs the command.
  VgCalls().clear();
  // Sent to the window as a real key press, so it goes through the key handling of the window and
  // not straight to the action.
  QTest::keyClick(view->GetForm()->Widget(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"swap Vg"});
}

// A linked action follows its master when the commands are applied: its
// texts, image, state and handler, and the master's shortcut only where it
// has none of its own; a freed master is let go.
TEST_F(ViewGeneralTest, LinkedActionsFollowTheirMaster)
{
  TVgView* view = NewWindow();
  TUiAction* master = view->Actions()->FindAction("SwapAction");
  // SelectAll has no key and Rename has F2, so the pair covers both sides of the shortcut rule.
  TUiAction* keyless = view->Actions()->FindAction("SelectAllAction");
  TUiAction* keyed = view->Actions()->FindAction("RenameAction");
  ASSERT_TRUE(master && keyless && keyed);
  // A tag of its own on the master makes a copied tag recognisable on the linked actions.
  master->SetTag(7);
  master->SetEnabled(true);
  keyless->SetMaster(master);
  keyed->SetMaster(master);
  // The properties are taken over in this pass, so the checks below come after it.
  view->UpdateCommands();
  for (TUiAction* linked : {keyless, keyed}) {
    SCOPED_TRACE(linked->Name());
    EXPECT_EQ(linked->Caption(), "&Swap Sides");
    EXPECT_EQ(linked->Hint(), master->Hint());
    EXPECT_EQ(linked->ImageIndex(), master->ImageIndex());
    EXPECT_EQ(linked->ShortCaption(), master->ShortCaption());
    EXPECT_EQ(linked->Tag(), 7);
    EXPECT_TRUE(linked->Visible());
    EXPECT_TRUE(linked->Enabled());
    VgCalls().clear();
    linked->Execute();
    // The linked action's calls are kept and compared with those of the master run on its own. The
    // check that they are not empty rules out that both did nothing.
    const std::vector<std::string> byLinked = VgCalls();
    VgCalls().clear();
    master->Execute();
    EXPECT_EQ(byLinked, VgCalls());
    EXPECT_FALSE(byLinked.empty());
  }
  // Ctrl+K comes from the master because there was no own key to keep, while F2 is kept.
  EXPECT_EQ(keyless->ShortCutStr(), "Ctrl+K");
  EXPECT_EQ(keyed->ShortCutStr(), "F2");

  master->SetEnabled(false);
  view->UpdateCommands();
  EXPECT_FALSE(keyless->Enabled());
  // Deleting the master must clear the link by itself. The pass after it would otherwise read the
  // freed action.
  delete master;
  EXPECT_EQ(keyless->Master(), nullptr);
  view->UpdateCommands();
}

TEST_F(ViewGeneralTest, HiddenCommandsAndDisjointHideTheirItemsAndButtons)
{
  TVgView* view = NewWindow();
  auto* renameButton = dynamic_cast<TControl*>(view->FindComponent("RenameBtn"));
  auto* swapButton = dynamic_cast<TControl*>(view->FindComponent("SwapBtn"));
  ASSERT_TRUE(renameButton && swapButton);
  EXPECT_TRUE(VgItem(view, "RenameItem")->Visible());
  EXPECT_TRUE(renameButton->Visible());

  // The key F2 is still in the stored text, so what changes is the visibility. It must reach the
  // menu item and the toolbar button alike, as both follow the same action.
  Customise(Store(&TVgViewCommands::ClassRec), "RenameAction", "F2;0;0");
  view->UpdateCommands();
  EXPECT_FALSE(VgItem(view, "RenameItem")->Visible());
  EXPECT_FALSE(renameButton->Visible());

  // Unlike a hidden command this touches the menu alone, and just for commands that DisjointHide
  // names. Switching it off and applying the commands again brings the item back.
  view->Actions()->Disjoint = true;
  view->UpdateCommands();
  EXPECT_FALSE(VgItem(view, "SwapItem")->Visible());
  EXPECT_TRUE(swapButton->Visible());
  view->Actions()->Disjoint = false;
  view->UpdateCommands();
  EXPECT_TRUE(VgItem(view, "SwapItem")->Visible());
}

TEST_F(ViewGeneralTest, CtrlWClosesTheTabOrTheWindowButNothingUnderADialog)
{
  // Holds prepared answers for dialogs, so that a modal dialog opened in a case below is handled
  // by its callback and does not block the test.
  TDvSessionAnswers answers;
  const struct {
    const char* Name;
    int Tabs;
    bool Dialog;
    // Windows expected to be open after the key press. With none left TabsAfter has nothing to be
    // compared with.
    std::size_t Windows;
    int TabsAfter;
  } cases[] = {
      {"one tab", 1, false, 0, 0},
      {"two tabs", 2, false, 1, 1},
      {"dialog up", 2, true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVgView* view = NewWindow();
    TViewForm* form = view->GetForm();
    // Starts at 1 since a new window already has a tab: two tabs need one more.
    for (int i = 1; i < c.Tabs; ++i) form->AddTab(&TVgView::ClassRec, -1, false);
    BringWindowToFront(form);
    VgProcess();
    if (c.Dialog) {
      bool pressed = false;
      // Runs while the dialog is modal, which is the only moment in which the key can be pressed
      // under it. It has to set a modal result, or ShowModal would not come back.
      answers.Add("", mrCancel, [&](TCustomForm& Dialog) {
                     QTest::keyClick(Dialog.Widget(), Qt::Key_W, Qt::ControlModifier);
                     // Asks the key handler directly as well: it must report the key as not taken,
                     // so that the windows behind the dialog keep their tabs.
                     EXPECT_TRUE(DvWindowKeysIsShortcut('W', TShiftState{ssCtrl}) == false);
                     pressed = true;
                     Dialog.SetModalResult(mrCancel);
                   });
      TDvDialog dialog(form);
      dialog.SetCaption("Dialog");
      dialog.ShowModal();
      // Shows that the callback did run; otherwise this case would pass without any key having
      // been pressed.
      EXPECT_TRUE(pressed);
    } else {
      QTest::keyClick(form->Widget(), Qt::Key_W, Qt::ControlModifier);
    }
    VgProcess();
    EXPECT_EQ(OpenViewForms().size(), c.Windows);
    // The list is asked for its first window only when it has one, as front() of an empty vector
    // is undefined.
    if (!OpenViewForms().empty()) {
      EXPECT_EQ(OpenViewForms().front()->GetTabCount(), c.TabsAfter);
    }
    // Removes what the case left open, so that the next one counts its own window alone.
    DvForceQuit();
    VgProcess();
  }
}

TEST_F(ViewGeneralTest, MessageBarShowsPlainTextAndGoesOnTheNextKeyOrClick)
{
  TVgView* view = NewWindow();
  QWidget* window = view->GetForm()->Widget();
  view->ShowMessage("Difference not <b>found</b> & more.", mtInformation);
  EXPECT_TRUE(view->MessagePanel->Visible());
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference not <b>found</b> & more.");
  EXPECT_FALSE(view->MessageActionLinkLbl->Visible());
  // The bar listens for keys and clicks through one hook, held just while a message shows.
  EXPECT_EQ(TViewEvents::HookedCount(), 1);
  // The panel's lower edge meets the status bar's upper edge, with no gap and no overlap.
  EXPECT_EQ(view->MessagePanel->Top() + view->MessagePanel->Height(), view->StatusBar->Top());
  // A second message replaces the first without hooking again.
  view->ShowMessage("Search passed end of file.", mtWarning, "Wrap", {});
  EXPECT_EQ(view->MessageLbl->Caption(), "Search passed end of file.");
  EXPECT_TRUE(view->MessageActionLinkLbl->Visible());
  EXPECT_EQ(TViewEvents::HookedCount(), 1);
  // One beep for each message shown so far, the information as well as the warning.
  EXPECT_EQ(Beeps, 2);

  // Moves and left-button releases keep it.
  QTest::mouseMove(window, QPoint(200, 120));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 120));
  VgProcess();
  EXPECT_TRUE(view->MessagePanel->Visible());

  // A key hides it; so does a click.
  const struct {
    const char* Name;
    // A key without any text, Shift, is enough to hide the bar, and the click uses the right
    // button, as left-button releases alone are ignored.
    std::function<void()> Input;
  } inputs[] = {
      {"key", [&] { QTest::keyClick(window, Qt::Key_Shift); }},
      {"click", [&] { QTest::mouseClick(window, Qt::RightButton, {}, QPoint(200, 120)); }},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.Name);
    view->ShowMessage("Difference not found.", mtInformation);
    input.Input();
    // The hide is posted by the input and not done within it, so it is visible after the loop has
    // run.
    VgProcess();
    EXPECT_FALSE(view->MessagePanel->Visible());
    EXPECT_EQ(TViewEvents::HookedCount(), 0);
  }

  // Hidden by the program, the bar lets its hooks go, and the next message
  // shows again; a message shown before a posted hide runs stays.
  view->ShowMessage("Difference not found.", mtInformation);
  // Called by the program the hide acts at once: the hook count is already 0 without any events in
  // between.
  view->HideMessagePanel();
  EXPECT_EQ(TViewEvents::HookedCount(), 0);
  view->ShowMessage("Search passed end of file.", mtInformation);
  EXPECT_TRUE(view->MessagePanel->Visible());
  EXPECT_EQ(TViewEvents::HookedCount(), 1);
  QTest::keyClick(window, Qt::Key_Shift);
  // The key press above has posted a hide that is still waiting. This new message has to outlive
  // it, or a message caused by a key would vanish as soon as it appeared.
  view->ShowMessage("Difference not found.", mtInformation);
  VgProcess();
  EXPECT_TRUE(view->MessagePanel->Visible());
  EXPECT_EQ(TViewEvents::HookedCount(), 1);
}

TEST_F(ViewGeneralTest, ALinkClickHidesTheBarThenRunsItsHandlerOnce)
{
  TVgView* view = NewWindow();
  // Notes at the time of the click whether the panel is still visible, which tells the order of
  // hiding and handling apart.
  struct TRecorder {
    TVgView* View;
    void Click(void* /*Sender*/)
    {
      VgCalls().push_back(View->MessagePanel->Visible() ? "click while shown" : "click after hide");
    }
  } recorder{view};
  view->ShowMessage("Reached the last difference.", mtInformation, "Wrap around",
                    VtMethod<&TRecorder::Click>(&recorder));
  VgProcess();
  TUiLinkLabel* link = view->MessageActionLinkLbl;
  ASSERT_NE(link->Widget(), nullptr);
  // Four pixels from the left edge and half way down, to hit the start of the link's text.
  QTest::mouseClick(link->Widget(), Qt::LeftButton, {}, QPoint(4, link->Height() / 2));
  VgProcess();
  EXPECT_FALSE(view->MessagePanel->Visible());
  // A single entry covers both promises: the bar was gone before the handler ran, and the handler
  // ran once although the click also counts as input that hides the bar.
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"click after hide"});
}

TEST_F(ViewGeneralTest, DisablingNestsShowsTheBusyCursorLateAndDefersActivation)
{
  TVgView* view = NewWindow();
  TViewForm* form = view->GetForm();
  // The second tab is made active so that the first can be activated again later, while it is
  // disabled.
  TVgView* other = static_cast<TVgView*>(form->AddTab(&TVgView::ClassRec, -1, false));
  form->SetActiveView(other);
  VgProcess();

  // Disable and Enable are counted: two calls less one leave 1, so the view is still disabled.
  view->Disable();
  view->Disable();
  view->Enable();
  EXPECT_EQ(view->DisabledCount(), 1);
  // Disabled: the commands do not take their keys and no cursor yet.
  VgCalls().clear();
  // A key that is taken also runs its command. False here and the cleared log show that the
  // disabled view did neither.
  EXPECT_FALSE(view->IsShortcut('K', TShiftState{ssCtrl}));
  EXPECT_EQ(view->Cursor(), crDefault);
  ASSERT_NE(view->CursorTimer(), nullptr);
  EXPECT_TRUE(view->CursorTimer()->Enabled());
  // The delay in milliseconds before the hourglass shows, so short work does not make the cursor
  // flicker.
  EXPECT_EQ(view->CursorTimer()->Interval(), 150);
  // The timer's period ends: the hourglass shows.
  view->CursorTimer()->OnTimer()(view->CursorTimer());
  EXPECT_EQ(view->Cursor(), crHourGlass);
  EXPECT_FALSE(view->CursorTimer()->Enabled());

  // Activated while disabled: carried out at the last Enable.
  form->SetActiveView(view);
  EXPECT_TRUE(view->PendingActivate());
  view->Enable();
  EXPECT_FALSE(view->PendingActivate());
  EXPECT_EQ(view->Cursor(), crDefault);
  EXPECT_FALSE(view->CursorTimer()->Enabled());
  EXPECT_TRUE(view->IsShortcut('K', TShiftState{ssCtrl}));
  // Exactly one entry: the key pressed while disabled was dropped and not kept for later.
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"swap Vg"});
}

TEST_F(ViewGeneralTest, DuringADialogTheHiddenEditCommandsShowDisabled)
{
  TDvSessionAnswers answers;
  TVgView* view = NewWindow();
  TActions& actions = *view->Actions();
  std::vector<std::string> forced;
  answers.Add("", mrCancel, [&](TCustomForm& Dialog) {
                 // The list is read while the dialog is up, since it is empty again once the
                 // dialog has closed.
                 for (TUiAction* a : view->ForcedVisibleActions()) forced.push_back(a->Name());
                 EXPECT_TRUE(VgItem(view, "UndoItem")->Visible());
                 EXPECT_FALSE(actions.FindAction("UndoAction")->Enabled());
                 Dialog.SetModalResult(mrCancel);
               });
  TDvDialog dialog(view->GetForm());
  dialog.ShowModal();
  // The four edit commands that TVgActions hides. Copy and Select All were visible already and so
  // are not forced; after the dialog the four are hidden again.
  EXPECT_EQ(forced, (std::vector<std::string>{"UndoAction", "RedoAction", "CutAction", "PasteAction"}));
  EXPECT_FALSE(actions.FindAction("UndoAction")->Visible());
  EXPECT_TRUE(actions.FindAction("CopyAction")->Visible());
  EXPECT_TRUE(view->ForcedVisibleActions().empty());
}

TEST_F(ViewGeneralTest, FiftyPreferenceChangesInOneBatchRefreshTheToolbarsOnce)
{
  TVgView* view = NewWindow();
  VgProcess();  // the view now hears the preferences
  auto* bar = dynamic_cast<TUiToolbar*>(view->FindComponent("MainBar"));
  const int before = view->ToolbarRefreshCount();
  // The value changes on each round and ends false, as 49 is odd. Without PropsChanged nothing is
  // refreshed, so the counter must still have its old value.
  for (int i = 0; i < 50; ++i) GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, i % 2 == 0);
  EXPECT_EQ(view->ToolbarRefreshCount(), before);
  GetDvPrefs().PropsChanged();
  // One refresh for the whole batch, and the toolbar ends with the last value set.
  EXPECT_EQ(view->ToolbarRefreshCount(), before + 1);
  EXPECT_EQ(bar->UseShortCaptions(), GetDvPrefs().Bools(TDvPrefs::ipToolbarShowCaptions));
}

TEST_F(ViewGeneralTest, TheTitleAreaFollowsTheToolbarWhateverTheTabCount)
{
  // Whether every shown button of the view's toolbar is wholly on screen
  // (nothing of it clipped by the toolbar, the dock or the title area) and
  // the title area ends where the dock does (no clipping, no gap).
  auto check = [](TVgView* View) {
    TViewForm* form = View->GetForm();
    auto* bar = dynamic_cast<TUiToolbar*>(View->FindComponent("MainBar"));
    ASSERT_NE(bar, nullptr);
    // The part of the toolbar that is really on screen, after clipping by the controls around it.
    // The sizes alone would not show a row that is cut off.
    const QRegion shown = bar->Widget()->visibleRegion();
    int buttons = 0;
    for (int i = 0; i < bar->ControlCount(); ++i) {
      auto* button = dynamic_cast<TUiToolButton*>(bar->Controls(i));
      if (!button || !button->Visible()) continue;
      ++buttons;
      const QRect r(button->Left(), button->Top(), button->Width(), button->Height());
      // Takes the visible region away from the button's rectangle; a remainder means that some of
      // the button is hidden. Both are in the toolbar's coordinates.
      EXPECT_TRUE(QRegion(r).subtracted(shown).isEmpty())
          << button->Name() << " shows " << shown.intersected(r).boundingRect().height() << " of " << r.height()
          << " pixels";
    }
    // Without this a toolbar with no visible buttons would pass, as the loop would have checked
    // none.
    EXPECT_GT(buttons, 0);
    TUiPanel* title = form->TitlebarPanel();
    EXPECT_EQ(View->TopDock->Parent(), title);
    // The dock's lower edge is the height of the title area and the view starts right below that,
    // which leaves neither a gap nor an overlap.
    EXPECT_EQ(title->Height(), View->TopDock->Top() + View->TopDock->Height());
    EXPECT_EQ(View->Top(), title->Top() + title->Height());
  };
  const struct {
    const char* Name;
    int Tabs;
    // Whether the captions are on when the window is made; if not, they are first turned on while
    // it is shown, which takes another way through the layout.
    bool CaptionsBeforeShow;
  } cases[] = {
      {"one tab, captions from the start", 1, true},
      {"one tab, captions turned on while shown", 1, false},
      {"two tabs, captions from the start", 2, true},
      {"two tabs, captions turned on while shown", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, c.CaptionsBeforeShow);
    GetDvPrefs().PropsChanged();
    TVgView* view = NewWindow();
    TViewForm* form = view->GetForm();
    if (c.Tabs > 1) {
      form->AddTab(&TVgView::ClassRec, -1, false);
      // Adding a tab changes the layout of the title area; the first view is made active again
      // because its toolbar is the one measured.
      form->SetActiveView(view);
    }
    VgProcess();
    int height[2] = {};
    // On, off and on again: the third round shows that the area grows back after it has shrunk.
    for (const bool captions : {true, false, true}) {
      GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, captions);
      GetDvPrefs().PropsChanged();
      VgProcess();
      SCOPED_TRACE(captions ? "with captions" : "without captions");
      // Indexed by the flag itself: 0 without captions, 1 with them.
      height[captions] = view->TopDock->Height();
      check(view);
    }
    EXPECT_GT(height[true], height[false]);
    DvForceQuit();
    VgProcess();
  }
}

TEST_F(ViewGeneralTest, AKeyOfSeveralWorkspacesRestoresTheFirstInListOrder)
{
  TVgView* view = NewWindow();
  TWorkspaceList& list = GetDvPrefs().Workspaces();
  const TShortCut key = VtShortcut('9', TShiftState{ssShift, ssCtrl});
  // Beta is added before Alpha and both have the key, so restoring Alpha shows that the list's
  // order decides and not the order of adding. Gamma has no key.
  for (const char* name : {"Beta", "Alpha", "Gamma"}) {
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName(name);
    item->SetShortCut(std::string_view(name) == "Gamma" ? 0 : key);
    list.Add(std::move(item));
  }
  EXPECT_TRUE(view->IsShortcut('9', TShiftState{ssShift, ssCtrl}));
  // A key that belongs to no workspace is not taken, and the log below still holds one entry.
  EXPECT_FALSE(view->IsShortcut('8', TShiftState{ssShift, ssCtrl}));
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"restore Alpha"});
}

TEST_F(ViewGeneralTest, WorkspaceMenuShowsAmpersandsAndFindsTheWorkspace)
{
  TVgView* view = NewWindow();
  for (const char* name : {"A&B", "Plain"}) {
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName(name);
    GetDvPrefs().Workspaces().Add(std::move(item));
  }
  TMenuItem* load = VgItem(view, "WorkspaceLoadListItem");
  // Opening the submenu fills it, so the entries can be read only after this click.
  load->Click();
  // Two workspaces, the separator and the manager.
  ASSERT_GE(load->Count(), 4);
  TMenuItem* first = load->Items(0);
  // Qt takes a single ampersand as the mark of an access key, so it has to be doubled in the text.
  // The hint is plain text and keeps one.
  EXPECT_EQ(first->Handle()->text().section('\t', 0, 0).toStdString(), "A&&B");  // Qt shows "A&B"
  EXPECT_EQ(first->Hint(), "Restores \"A&B\" saved view configuration.");
  first->Click();
  // The workspace is found by its real name, not by the doubled text of the item.
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"restore A&B"});
  // Opening again rebuilds, it does not add.
  load->Click();
  // Index 2 is the separator again. Had the second opening added to the first, a workspace would
  // stand there.
  EXPECT_EQ(load->Items(2)->Caption(), "-");
}

TEST_F(ViewGeneralTest, WindowMenuListsWindowsWithMarksAndShortensLongCaptions)
{
  TVgView* view = NewWindow();
  TVgView* second = NewWindow();
  // 200 characters in all, with two spaces on each side of the middle word, which lets the checks
  // below see whether spaces next to the cut are removed.
  const std::string longCaption = std::string(96, 'L') + "  middle  " + std::string(94, 'R');
  second->GetForm()->SetCaption(longCaption);
  // The minimised window is expected to get the diamond and the active one the tick.
  second->GetForm()->SetWindowState(wsMinimized);
  BringWindowToFront(view->GetForm());
  VgProcess();
  TMenuItem* menu = VgItem(view, "MacWindowMenu");
  menu->Click();
  std::vector<TUiMenuItem*> windows;
  // Picks the items made for windows; the menu also holds the fixed command Cycle Through Windows,
  // which is no window.
  for (int i = 0; i < menu->Count(); ++i)
    if (UiIsDynName(menu->Items(i)->Name(), "MacWindow")) windows.push_back(static_cast<TUiMenuItem*>(menu->Items(i)));
  ASSERT_EQ(windows.size(), 2u);
  for (TUiMenuItem* item : windows) {
    // Each window item carries its form's address in the tag, which ties the item to a window even
    // when captions are alike or shortened.
    if (item->Tag() == reinterpret_cast<std::intptr_t>(view->GetForm())) {
      EXPECT_EQ(item->Mark(), mimCheck);
      continue;
    }
    EXPECT_EQ(item->Mark(), mimDiamond);
    const std::string& caption = item->Caption();
    // The ellipsis in UTF-8, three bytes long. That is why the character after it is found at dots
    // + 3.
    const std::size_t dots = caption.find("\xE2\x80\xA6");
    ASSERT_NE(dots, std::string::npos) << caption;
    EXPECT_LT(caption.size(), longCaption.size());
    EXPECT_EQ(caption.front(), 'L');
    EXPECT_EQ(caption.back(), 'R');
    EXPECT_NE(caption[dots - 1], ' ');
    EXPECT_NE(caption[dots + 3], ' ');
  }
}

TEST_F(ViewGeneralTest, ShorteningInTheMiddleKeepsComposedCharactersAndTrims)
{
  // Stands in for a font: each UTF-16 unit is one wide. The combining accent counts separately, so
  // the last text measures 9 and is above its limit of 8 although it shows eight characters.
  auto width = [](const std::string& S) { return static_cast<int>(QString::fromStdString(S).size()); };
  const struct {
    std::string Text;
    int Limit;
    std::string Expected;
  } cases[] = {
      {"short", 10, "short"},
      {"abcdefghij", 8, "abc\xE2\x80\xA6hij"},
      {"abc    xyz", 9, "abc\xE2\x80\xA6xyz"},
      // "e" with a combining acute accent stays one character.
      {"aaae\xCC\x81" "bbbb", 8, "aaa\xE2\x80\xA6" "bbb"},
  };
  // The result must not be wider than the limit, and the sides stay equal. For ten letters and a
  // limit of 8, three on each side and the ellipsis make 7, while four on each side would make 9.
  // Spaces next to the ellipsis are dropped.
  for (const auto& c : cases) EXPECT_EQ(DvShortenMiddle(c.Text, c.Limit, width), c.Expected) << c.Text;
}

TEST_F(ViewGeneralTest, WindowNextStopsAfterOneCycleWhenNoWindowQualifies)
{
  TVgView* view = NewWindow();
  TVgView* second = NewWindow();
  BringWindowToFront(view->GetForm());
  VgProcess();
  EXPECT_EQ(WindowNext(1), second->GetForm());
  // With all windows minimised there is none to go to. The search has to end after one round in
  // both directions and give null, where a plain loop would never finish.
  for (TViewForm* form : OpenViewForms()) form->SetWindowState(wsMinimized);
  VgProcess();
  EXPECT_EQ(WindowNext(1), nullptr);
  EXPECT_EQ(WindowNext(-1), nullptr);
}

TEST_F(ViewGeneralTest, TabNextWrapsAroundBothWays)
{
  TVgView* view = NewWindow();
  TViewForm* form = view->GetForm();
  form->AddTab(&TVgView::ClassRec, -1, false);
  form->AddTab(&TVgView::ClassRec, -1, false);
  // Starts at the last of three tabs, so the first step already has to wrap: 2 to 0, then 1, back
  // to 0 and round to 2.
  form->SetActiveView(form->GetViews(2));
  BringWindowToFront(form);
  VgProcess();
  const struct {
    int Delta, Expected;
  } steps[] = {{1, 0}, {1, 1}, {-1, 0}, {-1, 2}};
  for (const auto& step : steps) {
    // Works on the window in front and takes none as an argument, so the form was brought to the
    // front first.
    TabNext(step.Delta);
    EXPECT_EQ(form->GetActiveTabIndex(), step.Expected);
  }
}

TEST_F(ViewGeneralTest, ATabGetsBackTheControlThatHadTheFocus)
{
  TVgView* view = NewWindow();
  TViewForm* form = view->GetForm();
  // Two fields, with the focus put in the second, so that simply focusing the first control of the
  // view would not pass.
  auto* first = new TUiEdit(view);
  auto* second = new TUiEdit(view);
  for (TUiEdit* edit : {first, second}) {
    edit->SetParent(view);
    edit->SetWidth(120);
  }
  second->SetLeft(140);
  VgProcess();
  second->SetFocus();
  VgProcess();
  TView* other = form->AddTab(&TVgView::ClassRec, -1, false);
  form->SetActiveView(other);
  VgProcess();
  // On leaving the tab the view keeps the control that had the focus.
  EXPECT_EQ(view->LastActiveControl(), second);
  form->SetActiveView(view);
  VgProcess();
  EXPECT_EQ(form->ActiveControl(), second);
  // The remembered control is used up once the focus is back.
  EXPECT_EQ(view->LastActiveControl(), nullptr);
  // A control asked for while the tab is in the back waits for it.
  form->SetActiveView(other);
  VgProcess();
  // The tab is in the back, so the control cannot take the focus now; the call notes it and still
  // reports success.
  EXPECT_TRUE(view->ActivateControl(first));
  EXPECT_EQ(view->LastActiveControl(), first);
  form->SetActiveView(view);
  VgProcess();
  EXPECT_EQ(form->ActiveControl(), first);
  // A remembered control that goes is forgotten.
  form->SetActiveView(other);
  VgProcess();
  EXPECT_EQ(view->LastActiveControl(), first);
  // The view holds a bare pointer to the field. It has to be cleared when the field is destroyed,
  // or coming back to the tab would focus a freed control.
  delete first;
  EXPECT_EQ(view->LastActiveControl(), nullptr);
}

TEST_F(ViewGeneralTest, OnlyWebAddressesOfTheMakerAreOpened)
{
  // None of these is a web address: an empty text, other schemes and a plain path. Each has to be
  // answered with false.
  for (const char* url : {"", "file:///etc/passwd", "mailto:someone@example.org", "javascript:alert(1)",
                          "/usr/bin/xterm", "ftp://example.org/"})
    EXPECT_FALSE(DvOpenMakerURL(url)) << url;
}

TEST_F(ViewGeneralTest, SessionMenuOffersThePlainClosingItems)
{
  TVgView* view = NewWindow();
  TMenuItem* menu = VgItem(view, "SessionMenu");
  const struct {
    int Tabs;
    // Close Other Tabs makes sense just when there is another tab; Close Window can be used in
    // both cases.
    bool OthersEnabled;
  } cases[] = {{1, false}, {2, true}};
  for (const auto& c : cases) {
    if (c.Tabs == 2) view->GetForm()->AddTab(&TVgView::ClassRec, -1, false);
    BringWindowToFront(view->GetForm());
    VgProcess();
    // Opened twice, since the closing items are made at each opening. Comparing the whole rest of
    // the menu would show any that were added a second time.
    menu->Click();
    menu->Click();  // rebuilt, not added again
    std::vector<std::string> shown;
    std::vector<bool> enabled;
    for (int i = VgIndexOfCloseTab(menu); i < menu->Count(); ++i) {
      shown.push_back(menu->Items(i)->Caption() + " " + VgShownKey(menu->Items(i)));
      enabled.push_back(menu->Items(i)->Enabled());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Close Tab Ctrl+W", "Close Other Tabs Ctrl+Alt+W",
                                               "Close Window Ctrl+Shift+W", "Close All Windows Ctrl+Alt+Shift+W"}));
    // Index 1 is Close Other Tabs and index 2 Close Window, in the order of the list above.
    EXPECT_EQ(enabled[1], c.OthersEnabled);
    EXPECT_TRUE(enabled[2]);
  }
}

TEST_F(ViewGeneralTest, EditMenuBridgeActsOnTheFocusedTextField)
{
  TVgView* view = NewWindow();
  auto* edit = new TUiEdit(view);
  edit->SetParent(view);
  edit->SetBounds(10, 10, 200, 24);
  edit->SetText("bridge");
  VgProcess();
  edit->SetFocus();
  VgProcess();
  // The focus is in the Qt field inside the edit control, and that is the widget the menu has to
  // act on.
  auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(line, nullptr);
  line->selectAll();
  TMenuItem* menu = VgItem(view, "EditMenu");
  // Opening the menu is the moment at which the items take over the field's state, so a change of
  // the selection shows only after another opening.
  menu->Click();
  // The view's Copy is disabled: the item takes the field's state and acts on it.
  EXPECT_TRUE(VgItem(view, "CopyItem")->Enabled());
  EXPECT_TRUE(VgItem(view, "SelectAllItem")->Enabled());
  // Emptied first, so the text found afterwards can come from this Copy alone.
  QApplication::clipboard()->clear();
  VgItem(view, "CopyItem")->Click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "bridge");
  line->deselect();
  menu->Click();
  EXPECT_FALSE(VgItem(view, "CopyItem")->Enabled());
  // An enabled command keeps its own handling.
  VgCalls().clear();
  view->Actions()->FindAction("CopyAction")->SetEnabled(true);
  // With the command enabled and given a handler of its own, the item must run that handler and
  // leave the text field alone. Swap's handler is borrowed because it leaves a line in the log.
  view->Actions()->FindAction("CopyAction")->OnExecute = VtMethod<&TVgView::SwapExecute>(view);
  menu->Click();
  VgItem(view, "CopyItem")->Click();
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"swap Vg"});
}

TEST_F(ViewGeneralTest, CommandLineToolsAreLinkedIntoTheHomeFolder)
{
  const std::string home = Folder.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  std::string message;
  // A strict umask still gives a folder others can run the tools from.
  const mode_t mask = ::umask(077);
  const bool installed = DvInstallCommandLineTools(home, "/opt/duvessa/bin", message);
  ::umask(mask);
  // The umask was put back before this check: it holds for the whole process, and a failing ASSERT
  // leaves the test at once.
  ASSERT_TRUE(installed) << message;
  struct stat st{};
  ASSERT_EQ(::stat((home + "/.local/bin").c_str(), &st), 0);
  // With a umask of 077 a folder created with 0755 would end up as 0700. The expected 0755
  // therefore means that the mode is set regardless of the mask.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  for (const char* name : {"dvcli", "duvessa"}) {
    const std::string link = home + "/.local/bin/" + name;
    // Both names lead to the same program, dvcli. The link is read and not followed, so the target
    // need not exist.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "/opt/duvessa/bin/dvcli");
    EXPECT_THAT(message, testing::HasSubstr(link + ":\n"));
  }
  // Installing again replaces the links.
  ASSERT_TRUE(DvInstallCommandLineTools(home, "/usr/lib/duvessa", message));
  // The second run points to another folder, so an old link left in place would be noticed.
  EXPECT_EQ(std::filesystem::read_symlink(home + "/.local/bin/duvessa").string(), "/usr/lib/duvessa/dvcli");

  // A regular file is never replaced, and nothing else changes.
  const std::string file = home + "/.local/bin/duvessa";
  ::unlink(file.c_str());
  // The link was removed first; opening the file through it would have written to the link's
  // target and left the link as it was.
  std::ofstream(file) << "#!/bin/sh\n";
  EXPECT_FALSE(DvInstallCommandLineTools(home, "/elsewhere", message));
  EXPECT_THAT(message, testing::StartsWith("Failed to install command line tools.\n\n"));
  EXPECT_THAT(message, testing::HasSubstr(file));
  // The dvcli link could have been replaced, yet it keeps its target: one name that cannot be
  // installed stops the change of both.
  EXPECT_EQ(std::filesystem::read_symlink(home + "/.local/bin/dvcli").string(), "/usr/lib/duvessa/dvcli");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
}

TEST_F(ViewGeneralTest, TheEmptyViewHasItsStateAndTheGeneralCommands)
{
  TVgView* vg = NewWindow();
  TView* view = vg->GetForm()->AddTab(&TEmptyView::ClassRec, -1, false);
  auto* empty = dynamic_cast<TEmptyView*>(view);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty->ViewState(), nullptr);
  // The empty view has no commands store of its own, and yet its module contains the general
  // commands checked below.
  EXPECT_EQ(empty->ViewCommandsClass(), nullptr);
  ASSERT_NE(empty->Actions(), nullptr);
  EXPECT_NE(empty->Actions()->FindAction("TabNewAction"), nullptr);
}

TEST_F(ViewGeneralTest, EditTextFileOpensAnEditViewBesideTheActiveOne)
{
  TVgView* view = NewWindow();
  const TSessionClass old = TextEditSessionClass;
  TextEditSessionClass = &TFileTestSession::ClassRec;
  // Puts the global class back on each way out of the test, including a failing ASSERT.
  auto restore = VtOnScopeExit([old] { TextEditSessionClass = old; });
  // With this preference the file opens as a tab of the same window, which the tab count below
  // relies on.
  GetDvPrefs().SetBools(TDvPrefs::ipViewNewTab, true);
  view->Actions()->List.Add("EditTextFileAction", "Tools", "E&dit Text File", {}, -1, "Dv", {});
  // The command was added after the view had bound its handlers, so the binding has to be done
  // again for the new entry to find its handler in the base class.
  DvBindHandlers(*view->Actions(), *view);
  view->Actions()->FindAction("EditTextFileAction")->Execute();
  VgProcess();
  ASSERT_EQ(view->GetForm()->GetTabCount(), 2);
  TView* opened = view->GetForm()->ActiveView;
  ASSERT_NE(opened, view);
  ASSERT_NE(opened->Session(), nullptr);
  // The class comes from the global set above, so the command has asked for a text edit session
  // and not for some fixed kind.
  EXPECT_EQ(opened->Session()->SessionClass(), &TFileTestSession::ClassRec);
}

TEST_F(ViewGeneralTest, ViewPatchOpensEachChosenPatchFile)
{
  TDvSessionAnswers answers;
  TVgView* view = NewWindow();
  const TSessionClass old = TextPatchSessionClass;
  TextPatchSessionClass = &TFileTestSession::ClassRec;
  auto restore = VtOnScopeExit([old] { TextPatchSessionClass = old; });
  GetDvPrefs().SetBools(TDvPrefs::ipViewNewTab, true);
  for (const char* name : {"a.patch", "b.diff"}) std::ofstream(Folder.File(name)) << "--- a\n+++ b\n";
  QStringList filters;
  // Plays the user in the file dialog. The filters are copied out because the dialog is gone by
  // the time they are checked.
  answers.AddDialog("TDvOpenDialog", [&](QDialog& Dialog) {
    auto& panel = static_cast<QFileDialog&>(Dialog);
    filters = panel.nameFilters();
    EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFiles);
    panel.setDirectory(QString::fromStdString(Folder.Path()));
    // Several names in quotes, separated by a space, are how the Qt file dialog takes more than
    // one file in its name field.
    panel.selectFile(QStringLiteral("\"a.patch\" \"b.diff\""));
    Dialog.accept();
  });
  view->Actions()->List.Add("ViewPatchAction", "Tools", "View P&atch...", {}, -1, "Dv", {});
  DvBindHandlers(*view->Actions(), *view);
  view->Actions()->FindAction("ViewPatchAction")->Execute();
  TViewForm* form = view->GetForm();
  // The views open after the command has returned, so the test waits: the first tab and one for
  // each of the two files make 3.
  ASSERT_TRUE(DvTestRunUntil([&] { return form->GetTabCount() == 3; }));
  EXPECT_THAT(filters.join(';').toStdString(), testing::HasSubstr("Patch files"));
  std::vector<std::string> lefts;
  for (int i = 1; i < 3; ++i)
    if (TFileSession* session = form->GetViews(i)->GetFileSession()) lefts.push_back(session->GetSpecs(fsLeft));
  // Each file is on the left side of its own session, in the order in which they were chosen.
  EXPECT_EQ(lefts, (std::vector<std::string>{Folder.File("a.patch"), Folder.File("b.diff")}));
}

TEST_F(ViewGeneralTest, TheLastUsedSessionReachesTheHomeViewOnlyWhenItCounts)
{
  std::vector<std::string> told;
  // The hook refers to the local list, so the guard on the next line removes it before the list is
  // destroyed.
  DvSetMRUSessionEx = [&](const std::string& Class, const std::string& Name) { told.push_back(Class + " " + Name); };
  auto clear = VtOnScopeExit([] { DvSetMRUSessionEx = {}; });
  TFileTestSession named, unnamed;
  named.SetLongName("Work/Pair");
  const struct {
    const char* Name;
    const TSession* Session;
    // Each of these alone is enough to keep even a named session from being reported.
    bool MRUOnly, Loading;
    std::vector<std::string> Told;
  } cases[] = {
      {"named", &named, false, false, {"TFileTestSession Work/Pair"}},
      {"unnamed and empty", &unnamed, false, false, {}},
      {"preference on", &named, true, false, {}},
      {"workspace loading", &named, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    told.clear();
    GetDvPrefs().SetBools(TDvPrefs::ipHomeMRUSessionOnly, c.MRUOnly);
    WorkspaceLoading = c.Loading;
    DvSetMRUSession(*c.Session);
    // Reset right after the call, as the flag is global and would affect the next case and later
    // tests.
    WorkspaceLoading = false;
    EXPECT_EQ(told, c.Told);
  }
}

TEST_F(ViewGeneralTest, TheGeneralModuleInTheEmptyViewBindsTheseToTheDummy)
{
  // The one test here that uses the program's real general commands. The class has to be put back
  // before the window is made.
  DvCommandsClass = FOldDv;
  ASSERT_NE(DvCommandsClass, nullptr);
  auto* form = new TViewForm(&TEmptyView::ClassRec, false, 0);
  VgProcess();
  auto* empty = dynamic_cast<TEmptyView*>(form->ActiveView);
  ASSERT_NE(empty, nullptr);
  // The submenu, the edit commands the views enable, and the commands whose
  // dialogs are not part of the view base; a misspelt name shows up here.
  EXPECT_EQ(empty->DummyBound(),
            (std::vector<std::string>{"SessionNewListAction", "UndoAction", "RedoAction", "CutAction", "CopyAction",
                                      "PasteAction", "SelectAllAction"}));
  // Save Snapshot has its handler; its dialog belongs to the folder views,
  // which are not linked here.
  EXPECT_FALSE(empty->Actions()->FindAction("SaveSnapshotAction")->Enabled());
  // Choosing one would do nothing: each is disabled, but for the submenu,
  // which opens its items.
  for (const std::string& name : empty->DummyBound()) {
    const TUiAction* action = empty->Actions()->FindAction(name);
    ASSERT_NE(action, nullptr) << name;
    // The submenu command has no work of its own and must stay enabled, or its items could not be
    // reached.
    EXPECT_EQ(action->Enabled(), name == "SessionNewListAction") << name;
  }
  std::vector<std::string> menus;
  for (int i = 0; i < empty->Menu->Items()->Count(); ++i) menus.push_back(empty->Menu->Items()->Items(i)->Name());
  EXPECT_EQ(menus, (std::vector<std::string>{"SessionMenu", "EditMenu", "ViewMenu", "ToolsMenu", "MacWindowMenu",
                                             "HelpMenu"}));
  // No two visible commands share a key.
  std::map<TShortCut, std::string> keys;
  // Collects the main and the secondary keys of each visible command. Hidden commands are left
  // out, and 0 stands for no key, so it may occur many times.
  for (TUiAction* action : empty->Actions()->Actions()) {
    if (!action->Visible()) continue;
    std::vector<TShortCut> own{action->ShortCut()};
    for (int i = 0; i < action->SecondaryShortCuts().Count(); ++i)
      own.push_back(static_cast<TShortCut>(action->SecondaryShortCuts().Ints(i)));
    for (const TShortCut key : own)
      if (key != 0) {
        // The insertion fails when the key is already there; the entry found then names the first
        // command that has it, for the message.
        const auto [at, fresh] = keys.emplace(key, action->Name());
        EXPECT_TRUE(fresh) << action->Name() << " and " << at->second << " share " << action->ShortCutStr();
      }
  }

  // The Window menu lists the windows after the window commands.
  form->SetCaption("Empty window");
  form->SetBounds(60, 60, 640, 360);
  VgProcess();
  TMenuItem* window = VgItem(empty, "MacWindowMenu");
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    VgProcess();
    QWidget* widget = form->Widget();
    QMenu* menu = window->SubMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(widget->mapToGlobal(QPoint(200, 24)));
    VgProcess(100);
    EXPECT_TRUE(menu->isVisible());
    // The popup is a window of its own and is missing from the picture of the form. Its picture is
    // painted in at its distance from the form's corner.
    QPixmap shot = widget->grab();
    QPainter painter(&shot);
    painter.drawPixmap(menu->geometry().topLeft() - widget->geometry().topLeft(), menu->grab());
    painter.end();
    EXPECT_TRUE(shot.save(folder + (dark ? "/EmptyViewWindowMenu-dark.png" : "/EmptyViewWindowMenu-light.png")));
    menu->hide();
    VgProcess();
  }
  DvSetSharedViewColors(false);
  LclTestSetDark(false);
}

TEST_F(ViewGeneralTest, ScreenshotsOfMenuBarAndToolbar)
{
  std::unique_ptr<TDvImages> images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
  // The global holds a plain pointer to the local alias. The guard on the next line is declared
  // after the alias and so runs first, which clears the global before the images are freed.
  ImageManager = images.get();
  auto clear = VtOnScopeExit([] { ImageManager = nullptr; });
  GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, true);
  TVgView* view = NewWindow();
  view->GetForm()->SetBounds(60, 60, 640, 300);
  view->GetForm()->AddTab(&TVgView::ClassRec, -1, false);
  view->GetForm()->SetActiveView(view);
  view->PropsChanged(nullptr);
  view->ShowMessage("Difference not found.", mtInformation, "Wrap around", {});
  VgProcess();
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    images->SetAliasTarget(DvGetImageManager(dark));
    // Builds the link label anew, so that the picture shows it in the colours of the look just
    // switched to.
    view->MessageActionLinkLbl->Rebuild();
    view->MessageActionLinkLbl->Invalidate();
    VgProcess();
    QWidget* window = view->GetForm()->Widget();
    EXPECT_TRUE(window->grab().save(folder + (dark ? "/ViewToolbar-dark.png" : "/ViewToolbar-light.png")));
    QMenu* session = VgItem(view, "SessionMenu")->SubMenu();
    ASSERT_NE(session, nullptr);
    auto* bar = window->findChild<QMenuBar*>();
    // Below the menu bar when the window has one, else 24 pixels under the window's upper edge.
    const QPoint at = bar ? bar->mapToGlobal(QPoint(0, bar->height())) : window->mapToGlobal(QPoint(0, 24));
    session->popup(at);
    VgProcess(100);
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    painter.drawPixmap(session->geometry().topLeft() - window->geometry().topLeft(), session->grab());
    painter.end();
    EXPECT_TRUE(shot.save(folder + (dark ? "/ViewSessionMenu-dark.png" : "/ViewSessionMenu-light.png")));
    session->hide();
    VgProcess();
  }
  // The shared colours and the look are global and are both set back to light.
  DvSetSharedViewColors(false);
  LclTestSetDark(false);
}

TEST_F(ViewGeneralTest, ScreenshotsOfASingleTabWindowWithItsToolbar)
{
  std::unique_ptr<TDvImages> images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
  ImageManager = images.get();
  auto clear = VtOnScopeExit([] { ImageManager = nullptr; });
  GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, true);
  TVgView* view = NewWindow();
  view->GetForm()->SetBounds(60, 60, 640, 240);
  VgProcess();
  // The pictures are meant to show the toolbar without a row of tabs, so a second tab would make
  // them worthless.
  ASSERT_EQ(view->GetForm()->GetTabCount(), 1);
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    // The icons come in two sets; moving the alias to the other set changes them without making
    // the toolbar again.
    images->SetAliasTarget(DvGetImageManager(dark));
    VgProcess();
    QWidget* window = view->GetForm()->Widget();
    EXPECT_TRUE(window->grab().save(folder + (dark ? "/SingleTabToolbar-dark.png" : "/SingleTabToolbar-light.png")));
  }
  DvSetSharedViewColors(false);
  LclTestSetDark(false);
}

// The workspace commands open their dialogs; a key the manager gives a
// workspace restores it from a view and shows in the Load Workspace menu,
// and a key a command of the view has is refused, naming the command.
TEST_F(ViewGeneralTest, WorkspaceCommandsOpenTheirDialogsAndAManagedKeyRestoresFromAView)
{
  TDvSessionAnswers answers;
  TVgView* view = NewWindow();
  for (const char* name : {"Alpha", "Beta"}) {
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName(name);
    GetDvPrefs().Workspaces().Add(std::move(item));
  }
  TWorkspaceManagerDialog* manager = nullptr;
  // With mrNone the dialog is not closed by the answer: the callback just keeps its address, so
  // the test can work in it. The pointer becoming set is also the sign that it has opened.
  answers.Add("TWorkspaceManagerDialog", mrNone,
              [&manager](TCustomForm& Form) { manager = dynamic_cast<TWorkspaceManagerDialog*>(&Form); });
  view->Actions()->FindAction("WorkspaceManagerAction")->Execute();
  ASSERT_TRUE(DvTestRunUntil([&] { return manager != nullptr; }));
  // The first workspace, Alpha, is selected, so the keys entered below are meant for it.
  ASSERT_EQ(manager->ListView->ItemIndex(), 0);

  std::string question;
  // Answers the message about the key in use, and keeps its text for the check.
  answers.AddDialog("", [&question](QDialog& Dialog) {
    auto& box = static_cast<QMessageBox&>(Dialog);
    question = box.text().toStdString();
    DvAlertButtonOf(box, mrOK)->click();
  });
  // Ctrl+T belongs to New Tab in TVgActions.
  const TShortCut taken = VtShortcut('T', TShiftState{ssCtrl});
  manager->ShortCutEdit->ChangeValue(taken);
  EXPECT_TRUE(DvTestRunUntil([&] { return !question.empty(); }));
  // The command is named without the ampersand of its caption "New &Tab".
  EXPECT_EQ(question, VtShortcutToText(taken) + " is already the shortcut of the command \"New Tab\".");
  // The refused key was not stored: Alpha still has none.
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(0)->ShortCut(), 0);

  const TShortCut key = VtShortcut('9', TShiftState{ssShift, ssCtrl});
  manager->ShortCutEdit->ChangeValue(key);
  // An accepted key is written to the preferences at once, before the dialog is closed.
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(0)->ShortCut(), key);
  manager->Close();
  // The dialog is closed by events, so the test waits until it can no longer be found.
  ASSERT_TRUE(DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceManagerDialog>(); }));
  EXPECT_TRUE(view->IsShortcut('9', TShiftState{ssShift, ssCtrl}));
  EXPECT_EQ(VgCalls(), std::vector<std::string>{"restore Alpha"});
  TMenuItem* load = VgItem(view, "WorkspaceLoadListItem");
  load->Click();
  ASSERT_GE(load->Count(), 2);
  // The menu shows the key on Alpha alone; Beta was never given one.
  EXPECT_EQ(load->Items(0)->ShortCut(), key);
  EXPECT_EQ(load->Items(1)->ShortCut(), 0);

  answers.Add("TWorkspaceSaveAsDialog", mrCancel);
  view->Actions()->FindAction("WorkspaceSaveAsAction")->Execute();
  // The prepared answers are used up once the dialog has come and been cancelled. Had the command
  // opened nothing, the answer would still be waiting.
  EXPECT_TRUE(DvTestRunUntil([&] { return answers.Answers.empty(); }));
  EXPECT_TRUE(DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceSaveAsDialog>(); }));
}
