// Views, the view registry and the main window with tabs, on real windows
// offscreen, with view classes of the tests' own that record their calls.
#include "DvViews.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAppHooks.h"
#include "DvConfirmClose.h"
#include "DvDialogs.h"
#include "DvExternalSessions.h"
#include "DvFileFormatManager.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvHomePlaceholder.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvWorkspaceWindows.h"
#include "DvWorkspaces.h"
#include "ViewHome.h"
#include "LclButtons.h"
#include "LclStdCtrls.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "UiMenus.h"
#include "UiTabHeader.h"
#include "VtBeep.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

// One log shared by the recording views of a test. It outlives every fixture, so views freed
// during teardown can still write to it; the fixture's constructor empties it.
std::vector<std::string>& Calls()
{
  static std::vector<std::string> calls;
  return calls;
}

// A view of the test session kind that records its calls; its session is a
// view-less one of its own, never run.
class TRecView : public TView {
public:
  static const TViewClassRec ClassRec;
  explicit TRecView(TComponent* AOwner) : TView(AOwner) { SetCaption("Rec"); }
  // The session is detached here because the body runs before Own is destroyed. Otherwise the base
  // class would still point at a freed session while its own destructor runs.
  ~TRecView() override
  {
    Calls().push_back("free");
    SetSession(nullptr);
  }

  void Deactivate() override {}
  void InvalidateTaskbarThumbnail(bool /*Value*/) override {}
  void PropsChanged(void* /*Sender*/) override {}
  void Parented() override
  {
    if (ThrowWhenParented) throw EVtException("cannot be parented");
  }
  // The hook runs first, so a test can act in the middle of a close query. The call is logged
  // before the exception, so a failing query leaves its entry too.
  bool CloseQueryEx() override
  {
    if (OnQuery) OnQuery(this);
    Calls().push_back("query " + Caption());
    if (Throw) throw EVtException("close query failed");
    return !Refuse;
  }
  void Close() override
  {
    Calls().push_back("close " + Caption());
    if (ThrowOnClose) throw EVtException("close failed");
  }
  void ActiveChanged() override { ++ActiveChanges; }
  bool NeedsSave() override { return Edited; }
  // The session is made without a view and then taken over. The side specs are set after Take,
  // since GetFileSession works on the session the view holds; empty specs are passed over.
  void FileNew(const TFileSessionData& Data, TDirBaseSession* Parent) override
  {
    Calls().push_back("FileNew");
    Take(CreateViewlessFileSession(Data.SessionClass, Parent, Data.Specs));
    for (const TFileSide side : {fsLeft, fsRight})
      if (!Data.Specs[side].empty()) GetFileSession()->SetSpecs(side, Data.Specs[side]);
  }
  // Makes a fresh session of the same class and copies the source into it, so the two views share
  // no session object and can close in either order.
  void Clone(TSession* ASession, bool Duplicate) override
  {
    Calls().push_back(Duplicate ? "Duplicate" : "Clone");
    std::unique_ptr<TSession> session = ASession->SessionClass()->CreateSession();
    session->Assign(*ASession);
    Take(std::move(session));
  }
  // The class comes from the node, so the session is created first and then reads its own settings
  // from the same node.
  void Open(TVtXMLElement* Node) override
  {
    Calls().push_back("Open");
    std::unique_ptr<TSession> session = SessionManager().GetSessionClass(Node)->CreateSession();
    session->Open(Node);
    Take(std::move(session));
  }
  // Own keeps the ownership and the base class gets the bare pointer. The caption is refreshed
  // last because the window title names the session's kind and needs the new session in place.
  void Take(std::unique_ptr<TSession> ASession)
  {
    Own = std::move(ASession);
    Own->SetViewOwner(this);
    SetSession(Own.get());
    CaptionChanged();
  }

  bool Refuse = false;
  bool Throw = false;
  bool ThrowOnClose = false;
  bool Edited = false;
  int ActiveChanges = 0;
  // Called at the start of each close query with the view itself. A hook that captures a test's
  // locals must be cleared before that test returns.
  std::function<void(TRecView*)> OnQuery;
  std::unique_ptr<TSession> Own;
  // The next views made raise from Parented.
  static inline bool ThrowWhenParented = false;
};
const TViewClassRec TRecView::ClassRec = ViewClassRecOf<TRecView>("TRecView", &TFileTestSession::ClassRec);

// Registered after TRecView for the same session class: never chosen.
class TRecLaterView : public TRecView {
public:
  static const TViewClassRec ClassRec;
  using TRecView::TRecView;
};
const TViewClassRec TRecLaterView::ClassRec =
    ViewClassRecOf<TRecLaterView>("TRecLaterView", &TFileTestSession::ClassRec);

// The view of the merge kind, a subclass of the test kind.
class TRecMergeView : public TRecView {
public:
  static const TViewClassRec ClassRec;
  using TRecView::TRecView;
};
const TViewClassRec TRecMergeView::ClassRec =
    ViewClassRecOf<TRecMergeView>("TRecMergeView", &TFileTestMergeSession::ClassRec);

// Registers once per process although each fixture calls it, because the list is not emptied
// between tests. The order matters: TRecView has to come before TRecLaterView, which the registry
// test expects to lose.
void RegisterTestViews()
{
  static const bool registered = [] {
    GetViewClasses().Add(&TRecView::ClassRec);
    GetViewClasses().Add(&TRecLaterView::ClassRec);
    GetViewClasses().Add(&TRecMergeView::ClassRec);
    return true;
  }();
  (void)registered;
}

// A job that runs until it is cancelled (at most 10 s).
class TWaitingJob : public TThreadJob {
public:
  using TThreadJob::TThreadJob;

protected:
  void Execute() override
  {
    // Looks for the cancel flag about every millisecond, so a cancelled job ends quickly and one
    // nobody cancels still ends by itself.
    for (int i = 0; i < 10000 && !IsCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// A results panel whose job context the window must stop.
class TTestResultsPanel : public TResultsPanel {
public:
  // The panel owns the context through the unique_ptr and hands the base class a plain pointer to
  // it. The base then works with a context that the test can start and inspect.
  explicit TTestResultsPanel(TComponent* AOwner) : TResultsPanel(AOwner), Context(std::make_unique<TJobContext>(nullptr))
  {
    FJobContext = Context.get();
  }
  std::unique_ptr<TJobContext> Context;
};

// Runs a real event loop for Ms milliseconds rather than handling the pending events once, so
// timers and work posted by other handlers also get their turn. Closing a window finishes in such
// later turns, hence the many calls after Close.
void Process(int Ms = 30)
{
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// What a close confirmation shows: message, informative text, suppression
// box, the buttons' captions in order, whether it is a sheet.
struct TConfirmShown {
  std::string Message, Informative, Suppression;
  std::vector<std::string> Buttons;
  bool Sheet = false;
};

// Reads the box without changing it. A missing suppression box gives an empty string, and window
// modality is what marks the box as a sheet.
TConfirmShown ConfirmShown(QMessageBox& Box)
{
  TConfirmShown shown{Box.text().toStdString(), Box.informativeText().toStdString(),
                      Box.checkBox() ? Box.checkBox()->text().toStdString() : "", {},
                      Box.windowModality() == Qt::WindowModal};
  for (QAbstractButton* b : Box.buttons()) shown.Buttons.push_back(b->text().toStdString());
  EXPECT_EQ(Box.icon(), QMessageBox::Warning);
  return shown;
}

// Answers a close confirmation with the button of Result, the suppression
// box set to Tick first.
void AnswerConfirm(QDialog& Dialog, TModalResult Result, bool Tick, TConfirmShown* Shown = nullptr)
{
  // The cast is unchecked: the dialog answered here must be a message box.
  auto& box = static_cast<QMessageBox&>(Dialog);
  // Taken before the tick and the click, so it holds what the user would see first.
  if (Shown) *Shown = ConfirmShown(box);
  // An ASSERT leaves this helper and not the calling test, and the box then stays unanswered.
  ASSERT_NE(box.checkBox(), nullptr);
  box.checkBox()->setChecked(Tick);
  QAbstractButton* button = DvAlertButtonOf(box, Result);
  ASSERT_NE(button, nullptr);
  button->click();
}

// Exit codes sent to launchers, with receiver and code packed into one number: receiver 7 with
// code 13 is stored as 7013.
std::vector<std::int64_t>& ExitCodes()
{
  static std::vector<std::int64_t> codes;
  return codes;
}

}  // namespace

// Gives each test new preference and state managers plus hooks that record beeps and exit codes.
// Teardown first closes whatever windows the test left open and then takes the managers and hooks
// away.
class DvViewsTest : public TDvSettingsFolderTest {
protected:
  DvViewsTest()
  {
    DvApplication->Install();
    RegisterTestViews();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    DvInstallFormPositionHooks();
    // Fixed to false so that captions do not gain " (Root Session)" when the tests themselves run
    // as root.
    DvIsSuperuser = [] { return false; };
    // The hook captures the fixture, so the destructor has to remove it before Beeps goes away.
    VtSetBeepHook([this] { ++Beeps; });
    DvSetExitCodeHook([](std::uint64_t Receiver, std::int32_t Code) {
      ExitCodes().push_back(static_cast<std::int64_t>(Receiver) * 1000 + Code);
    });
    Calls().clear();
    ExitCodes().clear();
  }
  ~DvViewsTest() override
  {
    // Windows go first, while the preferences and state they may still use exist. The loop then
    // runs so that closed forms are really freed before the list is checked.
    DvForceQuit();
    Process();
    EXPECT_TRUE(ViewForms().empty());
    ResultsPanelClass = nullptr;
    DvSetExitCodeHook(nullptr);
    VtSetBeepHook({});
    DvIsSuperuser = [] { return false; };
    // The position hooks are dropped before the state manager is destroyed, so a late form event
    // cannot reach them without it.
    DvFormPositionLoad = {};
    DvFormPositionSave = {};
    StateManager.reset();
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
  }

  // Goes through the live preferences, so windows already open react at once, as the tab header
  // test shows.
  static void SetPref(std::int32_t Index, bool Value) { GetDvPrefs().SetBools(Index, Value); }
  static bool Pref(std::int32_t Index) { return GetDvPrefs().Bools(Index); }

  // A comparison of the test kind opened as the command line opens one.
  TView* OpenPair(TView* Source = nullptr, TSessionClass Class = &TFileTestSession::ClassRec)
  {
    // Fills the left and right side and leaves the other two empty. With no Source the target
    // window is left to FileViewNew, which may return null when no view is opened.
    TFileSessionData data;
    data.SessionClass = Class;
    data.Specs = {Folder.File("a.txt"), Folder.File("b.txt"), "", ""};
    return FileViewNew(data, Source, nullptr, false);
  }
  // No view class means a Home tab. The window is not owned by the test: it goes when it is
  // closed, at the latest in the fixture's forced quit.
  static TViewForm* NewHomeWindow() { return new TViewForm(nullptr, false, 0); }

  TFileTestFormatStore Formats;
  int Beeps = 0;
};

TEST_F(DvViewsTest, RegistryMatchesBySessionClassIdentityFirstRegisteredWins)
{
  // TRecLaterView is registered for the same session class, so this also shows that a later
  // registration does not replace an earlier one.
  EXPECT_EQ(GetSessionViewClass(&TFileTestSession::ClassRec), &TRecView::ClassRec);
  // The parent kind's view was registered first; the subclass still finds its own.
  EXPECT_EQ(GetSessionViewClass(&TFileTestMergeSession::ClassRec), &TRecMergeView::ClassRec);
  // The base session class has no view of its own, and the lookup gives null rather than a
  // subclass's view.
  EXPECT_EQ(GetSessionViewClass(&TSession::ClassRec), nullptr);
  // The index equal to the count is the first one out of range.
  EXPECT_THROW(GetViewClasses().Items(GetViewClasses().Count()), EListError);
}

// With the preference off each comparison gets its own window. With it on, the source view's
// window takes a new tab, which also becomes the active one.
TEST_F(DvViewsTest, ViewNewTabDecidesBetweenTabsAndWindows)
{
  SetPref(TDvPrefs::ipViewNewTab, false);
  OpenPair();
  TView* second = OpenPair();
  EXPECT_EQ(ViewForms().size(), 2u);
  EXPECT_EQ(second->GetForm()->GetTabCount(), 1);

  SetPref(TDvPrefs::ipViewNewTab, true);
  TView* third = OpenPair(second);
  EXPECT_EQ(third->GetForm(), second->GetForm());
  EXPECT_EQ(second->GetForm()->GetTabCount(), 2);
  EXPECT_EQ(second->GetForm()->ActiveView, third);
  // Without a source view, the front main window takes it.
  BringWindowToFront(ViewForms().front());
  Process();
  TView* fourth = OpenPair();
  EXPECT_EQ(fourth->GetForm(), DvActiveViewForm());
  EXPECT_EQ(ViewForms().size(), 2u);
  // No view was queried, closed or freed on the way: opening is the single kind of call logged.
  EXPECT_THAT(Calls(), testing::Each(testing::Eq("FileNew")));
}

TEST_F(DvViewsTest, ModalDialogOrEmbeddingWindowGetsANewWindow)
{
  TView* first = OpenPair();
  TViewForm* form = first->GetForm();
  // Marks the window as having a modal dialog without showing one. ModalFinished has to follow, or
  // the window would go on counting as blocked.
  form->ModalStarted();
  TView* second = OpenPair(first);
  form->ModalFinished();
  EXPECT_NE(second->GetForm(), form);
  EXPECT_EQ(ViewForms().size(), 2u);

  // An embedding window's id (no X11 here: the window opens on its own).
  TFileSessionData data;
  data.SessionClass = &TFileTestSession::ClassRec;
  data.Specs = {Folder.File("a.txt"), Folder.File("b.txt"), "", ""};
  data.ParentWindow = 12345;
  // Grouping is asked for on purpose, so that the null LastGroupedView below shows the request
  // being ignored for an embedded window.
  data.Grouped = true;
  TView* embedded = FileViewNew(data, first, nullptr, false);
  EXPECT_EQ(ViewForms().size(), 3u);
  EXPECT_EQ(embedded->GetForm()->ParentWindow(), 12345u);
  EXPECT_EQ(embedded->GetForm()->BorderStyle(), bsNone);
  // An embedded window never joins the shared grouping.
  EXPECT_EQ(LastGroupedView, nullptr);
}

TEST_F(DvViewsTest, AComparisonOpenedWhileTheTargetClosesGetsANewWindow)
{
  TView* view = OpenPair();
  TView* opened = nullptr;
  // The refusal keeps the closing window alive, so its address can still be compared after Close.
  static_cast<TRecView*>(view)->Refuse = true;
  static_cast<TRecView*>(view)->OnQuery = [&](TRecView* V) {
    // Opened once even if the query runs again, since each call would otherwise add another
    // window.
    if (!opened) opened = OpenPair(V);
  };
  view->GetForm()->Close();
  ASSERT_NE(opened, nullptr);
  EXPECT_NE(opened->GetForm(), view->GetForm());
  static_cast<TRecView*>(view)->Refuse = false;
  // The hook captures a local of this test, so it is removed before the local goes out of scope.
  static_cast<TRecView*>(view)->OnQuery = {};
}

TEST_F(DvViewsTest, AViewThatFailsToBeAddedLeavesNoTab)
{
  TViewForm* form = NewHomeWindow();
  TView* home = form->ActiveView;
  // The flag is static and would make later views fail as well. EXPECT_THROW catches the
  // exception, so the reset below is reached.
  TRecView::ThrowWhenParented = true;
  EXPECT_THROW(form->AddTab(&TRecView::ClassRec, -1, false), EVtException);
  TRecView::ThrowWhenParented = false;
  EXPECT_EQ(form->GetTabCount(), 1);
  EXPECT_EQ(form->ActiveView, home);
  EXPECT_FALSE(form->TabHeader->Visible());
  // The view whose parenting failed was destroyed and got no close query.
  EXPECT_THAT(Calls(), testing::ElementsAre("free"));
}

TEST_F(DvViewsTest, AnOutsideToolPairOpensNoView)
{
  FileFormatManager().LoadGlobal();
  TSessionManager sessions;
  sessions.LoadGlobal();
  // The global takes the address of a local, so it is set back to null at the end of the test.
  DvSetSessionManager(&sessions);
  const std::string marker = Folder.File("viewer-ran");
  TExternalFormat format;
  format.Open("");
  format.SetMask("*.cad");
  // The outside viewer is replaced by a command that creates the marker file, which proves that it
  // ran with no view or window involved.
  format.SetViewCmdLine("/usr/bin/touch \"" + marker + "\"");
  format.Save("CAD");
  WriteTestFile(Folder.File("a.cad"), "x");
  WriteTestFile(Folder.File("b.cad"), "y");
  TFileSessionData data;
  data.SessionClass = &TExternalCompareSession::ClassRec;
  data.Specs = {Folder.File("a.cad"), Folder.File("b.cad"), "", ""};
  EXPECT_EQ(FileViewNew(data, nullptr, nullptr, false), nullptr);
  EXPECT_TRUE(ViewForms().empty());
  // The command runs on its own, so the marker is polled for up to 500 x 10 ms, about 5 s.
  for (int i = 0; i < 500 && !VtFileExists(marker); ++i) Process(10);
  EXPECT_TRUE(VtFileExists(marker));
  DvSetSessionManager(nullptr);
}

TEST_F(DvViewsTest, CloneReplacesTheHomeTabOrOpensANewTab)
{
  TViewForm* form = NewHomeWindow();
  TView* home = form->ActiveView;
  TView* source = OpenPair(home);
  ASSERT_EQ(form->GetTabCount(), 2);
  // From the home view: its tab takes the clone.
  TView* clone = SessionViewClone(home, nullptr, source->Session());
  Process();
  EXPECT_EQ(form->GetTabCount(), 2);
  EXPECT_EQ(form->TabIndexOfView(home), -1);
  EXPECT_EQ(form->GetViews(0), clone);
  EXPECT_EQ(clone->Session()->SessionClass(), &TFileTestSession::ClassRec);
  // From a session view: a new tab.
  TView* again = SessionViewClone(source, nullptr, nullptr);
  EXPECT_EQ(form->GetTabCount(), 3);
  EXPECT_NE(again, source);
  // Passing no session in the second call still led to a Clone, and neither call was a Duplicate.
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Clone"), 2);
}

TEST_F(DvViewsTest, TwoViewsOfOneClassHaveDistinctNamesAndTheTitleNamesTheKind)
{
  TView* a = OpenPair();
  TView* b = OpenPair(a);
  EXPECT_NE(a->Name(), b->Name());
  EXPECT_THAT(a->Name(), testing::StartsWith("TRecView_"));
  TViewForm* form = a->GetForm();
  // The second view is the active one, so the caption takes its session's kind.
  EXPECT_EQ(form->Caption(), "Rec - " + b->Session()->ClassTitle());
  // "[*]" is Qt's placeholder: it is shown as the modified mark while the window is flagged as
  // modified and is otherwise left out.
  EXPECT_EQ(form->Widget()->windowTitle().toStdString(), form->Caption() + "[*]");
  EXPECT_FALSE(form->Widget()->isWindowModified());
  // The edited view is in the background tab here, so the mark stands for the whole window and not
  // just for the active view.
  static_cast<TRecView*>(a)->Edited = true;
  form->UpdateNeedsSave();
  EXPECT_TRUE(form->Widget()->isWindowModified());
  static_cast<TRecView*>(a)->Edited = false;
  form->UpdateNeedsSave();
  DvIsSuperuser = [] { return true; };
  // The superuser answer is replaced after the caption was built, so the caption has to be rebuilt
  // for the suffix to appear.
  form->FormCaptionChanged();
  EXPECT_EQ(form->Caption(), "Rec - " + b->Session()->ClassTitle() + " (Root Session)");
  // The home view has no session: no kind.
  form->SetActiveView(form->AddTab(nullptr, -1, false));
  EXPECT_EQ(form->Caption(), "Home (Root Session)");
  EXPECT_EQ(form->Constraints().MinWidth(), 350);
  EXPECT_EQ(form->Constraints().MinHeight(), 200);
}

// With the preference off, the last tab is replaced by a Home tab and the window stays. With it
// on, the window goes too, even when it is the last one open.
TEST_F(DvViewsTest, ClosingTheOnlyTab)
{
  SetPref(TDvPrefs::ipTabSingleCloseWindow, false);
  TView* view = OpenPair();
  TViewForm* form = view->GetForm();
  form->CloseTab(0);
  Process();
  ASSERT_EQ(form->GetTabCount(), 1);
  EXPECT_NE(dynamic_cast<THomeView*>(form->ActiveView), nullptr);
  // The full life of the closed view in order: asked first, then closed, then freed.
  EXPECT_THAT(Calls(), testing::ElementsAre("FileNew", "query Rec", "close Rec", "free"));

  SetPref(TDvPrefs::ipTabSingleCloseWindow, true);
  TViewForm* other = NewHomeWindow();
  // Another window closes itself; the last one goes through DvExit.
  form->CloseTab(0);
  Process();
  ASSERT_EQ(ViewForms().size(), 1u);
  EXPECT_EQ(ViewForms().front(), other);
  other->CloseTab(0);
  Process();
  EXPECT_TRUE(ViewForms().empty());
}

// One tab hides the header, two show it, and closing back to one hides it again. Turning off the
// hiding preference shows it for a single tab as well.
TEST_F(DvViewsTest, TabHeaderVisibility)
{
  TViewForm* form = NewHomeWindow();
  EXPECT_FALSE(form->TabHeader->Visible());
  form->AddTab(nullptr, -1, false);
  EXPECT_TRUE(form->TabHeader->Visible());
  form->CloseTab(1);
  Process();
  EXPECT_FALSE(form->TabHeader->Visible());
  // A second window makes sure that a changed preference reaches more than one open window.
  TViewForm* second = NewHomeWindow();
  // Changing the preference: the open windows follow.
  SetPref(TDvPrefs::ipTabSingleHide, false);
  EXPECT_TRUE(form->TabHeader->Visible());
  EXPECT_TRUE(second->TabHeader->Visible());
  EXPECT_GT(form->TitlebarPanel()->Height(), 0);
  SetPref(TDvPrefs::ipTabSingleHide, true);
  EXPECT_FALSE(second->TabHeader->Visible());
  EXPECT_EQ(second->TitlebarPaintBox()->Height(), 0);
}

TEST_F(DvViewsTest, NewTabPositions)
{
  TViewForm* form = NewHomeWindow();
  TView* first = form->ActiveView;
  TView* second = form->AddTab(nullptr, -1, false);
  TView* third = form->AddTab(nullptr, -1, false);
  // The new tab goes next to the active one, so the first tab is made active to get index 1 as the
  // expected place.
  form->SetActiveView(first);
  SetPref(TDvPrefs::ipTabNewNext, true);
  TView* next = form->AddTab(nullptr, -1, false);
  EXPECT_EQ(form->TabIndexOfView(next), 1);
  // A double click on the empty header always appends.
  form->TabHeaderDezedaTabsDblClick(form->TabHeader);
  // The order is now first, next, second, third and the appended tab, at 0 to 4. The double click
  // appended although the preference asks for the place beside the active tab, and it activated
  // the new tab.
  EXPECT_EQ(form->GetTabCount(), 5);
  EXPECT_EQ(form->TabIndexOfView(second), 2);
  EXPECT_EQ(form->TabIndexOfView(third), 3);
  EXPECT_EQ(form->ActiveView, form->GetViews(4));
}

TEST_F(DvViewsTest, DraggingTabs)
{
  TViewForm* form = NewHomeWindow();
  form->AddTab(nullptr, -1, false);
  // Starts as true, so the first check shows that the handler really writes a refusal.
  bool accept = true;
  // The active tab over its own place is refused, another tab of the same header is accepted, and
  // a drag with no source header is refused.
  form->TabHeaderTabDragOver(form->TabHeader, form->TabHeader, form->GetActiveTabIndex(), dsDragMove, accept);
  EXPECT_FALSE(accept);
  form->TabHeaderTabDragOver(form->TabHeader, form->TabHeader, 0, dsDragMove, accept);
  EXPECT_TRUE(accept);
  form->TabHeaderTabDragOver(form->TabHeader, nullptr, 0, dsDragMove, accept);
  EXPECT_FALSE(accept);

  // The dragged view is the sole one in its window, so the preference decides what is left behind:
  // nothing when true, a window with a fresh Home tab when false.
  for (const bool closeWindow : {true, false}) {
    SetPref(TDvPrefs::ipTabSingleCloseWindow, closeWindow);
    TViewForm* single = new TViewForm(&TRecView::ClassRec, false, 0);
    TView* moved = single->ActiveView;
    const int before = form->GetTabCount();
    form->TabHeaderTabDragDrop(form->TabHeader, single->TabHeader, 1);
    Process();
    EXPECT_EQ(form->GetTabCount(), before + 1);
    EXPECT_EQ(form->GetViews(1), moved);
    EXPECT_EQ(form->ActiveView, moved);
    // Ownership moves along with the tab. Left with the old window, the view would be freed when
    // that window closes.
    EXPECT_EQ(moved->Owner(), form);
    // The window may be gone, so its address is just looked up in the list and used again after it
    // was found there.
    const bool singleOpen = std::find(ViewForms().begin(), ViewForms().end(), single) != ViewForms().end();
    EXPECT_EQ(singleOpen, !closeWindow);
    if (singleOpen) {
      EXPECT_EQ(single->GetTabCount(), 1);
      EXPECT_NE(dynamic_cast<THomeView*>(single->ActiveView), nullptr);
    }
  }
}

TEST_F(DvViewsTest, TabMenuOffersAndDoes)
{
  TViewForm* form = new TViewForm(&TRecView::ClassRec, false, 0);
  // Right-clicks inside tab Tab, or well outside the tabs for -1, then has the menu built and
  // returns its captions. The clicked tab is remembered by the form, and menu entries clicked
  // later act on it.
  auto names = [&](int Tab) {
    bool handled = false;
    const TRect r = Tab >= 0 ? form->TabHeader->TabRect(Tab) : TRect{0, 0, 0, 0};
    form->TabHeader->DoContextPopup(Tab >= 0 ? TPoint{r.Left + 5, r.Top + 5} : TPoint{-50, -50}, handled);
    form->TabHeaderListClick(form->TabHeaderPopup);
    std::vector<std::string> captions;
    TMenuItem& items = *form->TabHeaderPopup->Items();
    for (int i = 0; i < items.Count(); ++i) captions.push_back(items.Items(i)->Caption());
    return captions;
  };
  // The click points come from TabRect, so the header gets a known size before the first one.
  form->TabHeader->SetBounds(0, 0, 800, 29);
  // A single tab has nothing to select, move away or keep apart from others, so those entries are
  // missing; a click beside the tabs leaves out everything that needs a tab.
  EXPECT_THAT(names(0), testing::ElementsAre("New Tab", "-", "Close Tab"));
  TView* second = OpenPair(form->ActiveView);
  TView* third = OpenPair(second);
  EXPECT_THAT(names(1), testing::ElementsAre("New Tab", "Duplicate Tab", "Select Tab", "-", "Move Tab to New Window",
                                             "Close Tab", "Close Other Tabs"));
  EXPECT_THAT(names(-1), testing::ElementsAre("New Tab", "Select Tab"));

  // Close Other Tabs on the middle tab, the first refusing.
  static_cast<TRecView*>(form->GetViews(0))->Refuse = true;
  // The call above was made off the tabs, so the middle tab is right-clicked again before its menu
  // entry is used.
  names(1);
  TMenuItem& items = *form->TabHeaderPopup->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (items.Items(i)->Caption() == "Close Other Tabs") items.Items(i)->Click();
  Process();
  // The refusing first tab and the clicked one remain. A refusal saves its own tab and does not
  // stop the third from closing.
  ASSERT_EQ(form->GetTabCount(), 2);
  EXPECT_EQ(form->GetViews(1), second);
  EXPECT_EQ(form->ActiveView, second);
  EXPECT_EQ(form->TabIndexOfView(third), -1);

  // Move Tab to New Window: the new window shows only the moved view.
  form->MoveTabToForm(1, nullptr);
  Process();
  ASSERT_EQ(ViewForms().size(), 2u);
  TViewForm* made = ViewForms().back();
  EXPECT_EQ(made->GetTabCount(), 1);
  EXPECT_EQ(made->ActiveView, second);
  EXPECT_EQ(form->GetTabCount(), 1);
}

TEST_F(DvViewsTest, ClosingSeveralTabsAsksUntilTheBoxIsTicked)
{
  TDvSessionAnswers answers;
  TViewForm* form = NewHomeWindow();
  form->AddTab(nullptr, -1, false);
  form->AddTab(nullptr, -1, false);
  // Cancel keeps every tab and the preference, ticked box or not.
  TConfirmShown shown;
  std::string shot;
  answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
    shot = LclTestShot(Dialog, "TabsConfirmClose");
    // Cancelled with the box ticked: the tick must not reach the preference, which is still true
    // below.
    AnswerConfirm(Dialog, mrCancel, true, &shown);
  });
  form->Close();
  Process();
  EXPECT_EQ(ViewForms().size(), 1u);
  EXPECT_EQ(form->GetTabCount(), 3);
  EXPECT_TRUE(Pref(TDvPrefs::ipTabsConfirmClose));
  EXPECT_FALSE(shot.empty());
  EXPECT_EQ(shown.Message, "Are you sure you want to close this window?");
  EXPECT_EQ(shown.Informative, "3 tabs are open in this window.  Do you want to close the window anyway?");
  EXPECT_EQ(shown.Suppression, "Do not warn when closing multiple tabs");
  EXPECT_EQ(shown.Buttons, (std::vector<std::string>{"Close", "Cancel"}));
  EXPECT_TRUE(shown.Sheet);
  // mrYesToAll picks the "Close" button; together with the tick it closes the window and turns the
  // question off.
  answers.AddDialog("TDvCocoaAlert", [](QDialog& Dialog) { AnswerConfirm(Dialog, mrYesToAll, true); });
  form->Close();
  Process();
  EXPECT_TRUE(ViewForms().empty());
  EXPECT_FALSE(Pref(TDvPrefs::ipTabsConfirmClose));
  // Never asked again.
  TViewForm* again = NewHomeWindow();
  again->AddTab(nullptr, -1, false);
  again->AddTab(nullptr, -1, false);
  again->Close();
  Process();
  EXPECT_TRUE(ViewForms().empty());
  // Still the two questions from before, so the last window with three tabs closed unasked.
  EXPECT_EQ(answers.Sessions.size(), 2u);
}

TEST_F(DvViewsTest, AFailingCloseQueryIsReportedAndTheActiveTabCloses)
{
  struct TLog {
    void Take(void* /*Sender*/, Exception& E) { Messages.push_back(E.Message()); }
    std::vector<std::string> Messages;
  } log;
  std::vector<std::string>& reported = log.Messages;
  // The handler points at a local object, so it is cleared before the checks that could leave the
  // test early.
  DvApplication->OnException = VtMethod<&TLog::Take>(&log);
  TViewForm* form = NewHomeWindow();
  // Turns off the question about several tabs, which would otherwise come up for these three.
  SetPref(TDvPrefs::ipTabsConfirmClose, false);
  TView* failing = form->AddTab(&TRecView::ClassRec, -1, false);
  form->AddTab(nullptr, -1, false);
  static_cast<TRecView*>(failing)->Throw = true;
  form->Close();
  Process();
  DvApplication->OnException = {};
  EXPECT_THAT(reported, testing::ElementsAre("close query failed"));
  ASSERT_EQ(ViewForms().size(), 1u);
  // Three tabs became two: the exception kept the window open, but its active tab, the last one
  // added, was closed.
  EXPECT_EQ(form->GetTabCount(), 2);
  static_cast<TRecView*>(failing)->Throw = false;
}

// The opposite of a failing query: by the time Close throws the view has already agreed, so the
// error is reported once and the window is freed all the same.
TEST_F(DvViewsTest, AFailingCloseIsReportedAndTheWindowStillGoes)
{
  struct TLog {
    void Take(void* /*Sender*/, Exception& E) { Messages.push_back(E.Message()); }
    std::vector<std::string> Messages;
  } log;
  DvApplication->OnException = VtMethod<&TLog::Take>(&log);
  TView* view = OpenPair();
  static_cast<TRecView*>(view)->ThrowOnClose = true;
  view->GetForm()->Close();
  Process();
  DvApplication->OnException = {};
  EXPECT_THAT(log.Messages, testing::ElementsAre("close failed"));
  EXPECT_TRUE(ViewForms().empty());
}

TEST_F(DvViewsTest, FocusChangesReachTheActiveView)
{
  auto* view = static_cast<TRecView*>(OpenPair());
  auto* edit = new TEdit(view);
  edit->SetParent(view);
  edit->SetBounds(10, 10, 100, 24);
  auto* other = new TEdit(view);
  other->SetParent(view);
  other->SetBounds(10, 40, 100, 24);
  Process();
  // Picks the edit without the focus. Choosing the focused one would be no change, and the first
  // count would not move.
  TWinControl* next = view->GetForm()->ActiveControl() == edit ? other : edit;
  const int before = view->ActiveChanges;
  view->GetForm()->SetFocusedControl(next);
  EXPECT_EQ(view->ActiveChanges, before + 1);
  // Focusing the same control again must not be passed on as a change.
  view->GetForm()->SetFocusedControl(next);
  EXPECT_EQ(view->ActiveChanges, before + 1);
}

TEST_F(DvViewsTest, QuitAsksOnceAndStoresTheAutomaticWorkspace)
{
  TDvSessionAnswers answers;
  GetDvPrefs().SetStrs(TDvPrefs::ipWorkspaceAutoSaveName, "Last");
  TView* a = OpenPair();
  // Switched off after the first view, so the second gets its own window and the workspace has two
  // windows to store.
  SetPref(TDvPrefs::ipViewNewTab, false);
  TView* b = OpenPair();
  // A refusing view keeps every window; no workspace is stored.
  static_cast<TRecView*>(a)->Refuse = true;
  answers.Add("TDvCocoaAlert", mrOK);
  // The question is answered with OK, but the first view refuses its query, so the whole quit is
  // dropped.
  DvExit();
  Process();
  EXPECT_EQ(ViewForms().size(), 2u);
  EXPECT_EQ(GetDvPrefs().Workspaces().GetCount(), 0);
  // A modal dialog open: only a beep, and that window raised.
  b->GetForm()->ModalStarted();
  DvExit();
  b->GetForm()->ModalFinished();
  EXPECT_EQ(Beeps, 1);
  // The beep replaces the question: the count is unchanged since the first attempt.
  EXPECT_EQ(answers.Sessions.size(), 1u);
  static_cast<TRecView*>(a)->Refuse = false;
  answers.Add("TDvCocoaAlert", mrOK);
  DvExit();
  Process();
  EXPECT_TRUE(ViewForms().empty());
  EXPECT_EQ(answers.Sessions.size(), 2u);
  int index = -1;
  // The index is valid after a successful Find, so a miss has to stop the test here.
  ASSERT_TRUE(GetDvPrefs().Workspaces().Find("Last", index));
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(index)->Windows().size(), 2u);
}

TEST_F(DvViewsTest, QuitQuestionCountsWindowsAndTabsAndReportsTheBox)
{
  TDvSessionAnswers answers;
  TViewForm* first = NewHomeWindow();
  TViewForm* second = NewHomeWindow();
  // One question: a change to make first, the text expected and the answer given. Quit and
  // DontShowAgain are the expected results.
  struct TStep {
    std::function<void()> Change;
    std::string Informative;
    TModalResult Answer;
    bool Tick, Quit, DontShowAgain;
  };
  // The steps build on each other. Two windows with one tab each give the short text, a third tab
  // adds the total, and closing the second window leaves one window with two tabs, so windows are
  // no longer mentioned. In the first step the tick is given with a cancel and must not be
  // reported.
  const TStep steps[] = {
      {[] {}, "2 windows are open in Duvessa.  Do you want to quit anyway?", mrCancel, true, false, false},
      {[&] { first->AddTab(nullptr, -1, false); },
       "2 windows are open in Duvessa, containing a total of 3 tabs.  Do you want to quit anyway?", mrOK, false, true,
       false},
      {[&] {
         second->Close();
         Process();
       },
       "2 tabs are open in Duvessa.  Do you want to quit anyway?", mrOK, true, true, true},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Informative);
    step.Change();
    TConfirmShown shown;
    answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) { AnswerConfirm(Dialog, step.Answer, step.Tick, &shown); });
    bool dontShowAgain = false;
    EXPECT_EQ(TWindowsConfirmCloseDialog::ShowModalEx(first, dontShowAgain), step.Quit);
    EXPECT_EQ(dontShowAgain, step.DontShowAgain);
    EXPECT_EQ(shown.Message, "Are you sure you want to quit Duvessa?");
    EXPECT_EQ(shown.Informative, step.Informative);
    EXPECT_EQ(shown.Suppression, "Do not warn when closing multiple comparisons");
    EXPECT_EQ(shown.Buttons, (std::vector<std::string>{"Quit", "Cancel"}));
    // Quitting concerns the whole application, so the box is no sheet even though a window is
    // passed in.
    EXPECT_FALSE(shown.Sheet);
  }
  // Suppressed: yes without asking.
  bool dontShowAgain = true;
  EXPECT_TRUE(TWindowsConfirmCloseDialog::ShowModalEx(first, dontShowAgain));
  // Still three: the last call came back without a question.
  EXPECT_EQ(answers.Sessions.size(), 3u);
  EXPECT_EQ(DvApplication->ModalCount(), 0);
}

// Three views in two windows go, each freed once, with no question put to the user and no close
// query put to a view.
TEST_F(DvViewsTest, ForceQuitCancelsEverySessionUnasked)
{
  TDvSessionAnswers answers;
  TView* a = OpenPair();
  OpenPair(a);
  SetPref(TDvPrefs::ipViewNewTab, false);
  OpenPair();
  DvForceQuit();
  Process();
  EXPECT_TRUE(ViewForms().empty());
  EXPECT_TRUE(answers.Sessions.empty());
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "free"), 3);
  EXPECT_EQ(std::count_if(Calls().begin(), Calls().end(), [](const std::string& S) { return S.starts_with("query"); }),
            0);
}

TEST_F(DvViewsTest, ResultsPanelJobsStopWhenTheWindowCloses)
{
  // Set before the window is made, since the window creates its panel from this factory. The
  // fixture's destructor clears it.
  ResultsPanelClass = [](TComponent* AOwner) -> TResultsPanel* { return new TTestResultsPanel(AOwner); };
  TViewForm* form = NewHomeWindow();
  auto* panel = static_cast<TTestResultsPanel*>(form->ResultsPanel);
  ASSERT_NE(panel, nullptr);
  panel->Context->MakeJob<TWaitingJob>();
  panel->Context->Run();
  form->Close();
  // Checked before the loop runs again: Close itself must stop the jobs, and the panel can still
  // be read because the form is freed later. Without that the job would go on for its full ten
  // seconds.
  EXPECT_NE(panel->Context->Status(), jcsRunning);
  Process();
  EXPECT_TRUE(ViewForms().empty());
}

namespace {
// A small dialog with no content of its own, used as a sheet and as a dialog that can be open just
// once.
class TSingleDialog : public TDvDialog {
public:
  explicit TSingleDialog(TComponent* AOwner) : TDvDialog(AOwner, 0) { SetBounds(10, 10, 200, 100); }
};
}  // namespace

TEST_F(DvViewsTest, ActiveViewFormSkipsAMinimisedWindowReachedThroughItsSheet)
{
  TViewForm* back = NewHomeWindow();
  TViewForm* front = NewHomeWindow();
  Process();
  TDvSessionAnswers answers;
  std::vector<TViewForm*> seen;
  // The same steps run twice. With the window visible, raising its sheet makes it the active view
  // form; with the window minimised, it must not be chosen.
  for (const bool minimised : {false, true}) {
    // Raised in this order so that the other window lies on top. The back window can then come
    // first just through its sheet.
    BringWindowToFront(back);
    Process();
    BringWindowToFront(front);
    Process();
    answers.Add("TSingleDialog", mrCancel, [&](TCustomForm& W) {
      W.BringToFront();
      QApplication::processEvents();
      seen.push_back(DvActiveViewForm());
      // Ends ShowModal below; without a result the test would stay in it.
      W.SetModalResult(mrCancel);
    });
    if (minimised) back->SetWindowState(wsMinimized);
    TSingleDialog sheet(back);
    sheet.ShowModal();
    // Restored so that the next pass and the teardown find a normal window.
    back->SetWindowState(wsNormal);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], back);
  // Asks merely that the minimised window is skipped, not which window is taken instead.
  EXPECT_NE(seen[1], back);
}

TEST_F(DvViewsTest, ShowDlgAsyncRaisesTheOpenDialog)
{
  int shown = 0;
  // Counts the dialogs shown but gives no modal result, so the first one stays open while it is
  // asked for again.
  DvSetModalAnswerer([&](TCustomForm&) { ++shown; });
  DvShowDlgAsync<TSingleDialog>();
  Process();
  TSingleDialog* open = DvBringDlgToFront<TSingleDialog>();
  ASSERT_NE(open, nullptr);
  DvShowDlgAsync<TSingleDialog>();
  Process();
  EXPECT_EQ(shown, 1);
  // The answerer captures a local counter, so it is removed before the dialog is closed and the
  // test ends.
  DvSetModalAnswerer({});
  open->SetModalResult(mrCancel);
  Process();
  EXPECT_EQ(DvBringDlgToFront<TSingleDialog>(), nullptr);
}

// While comparisons open as tabs, a window's place is stored under the shared name "TView". With
// tabs switched off it is stored under the name of the view's class.
TEST_F(DvViewsTest, PositionsUnderTViewAndPerViewClass)
{
  auto stored = [](const std::string& Name) {
    int index = 0;
    return GetDvState().FormPositions().Find(Name, "", index);
  };
  TView* view = OpenPair();
  view->GetForm()->SetBounds(60, 70, 640, 480);
  Process();
  EXPECT_TRUE(stored("TView"));
  EXPECT_FALSE(stored("TRecView"));
  SetPref(TDvPrefs::ipViewNewTab, false);
  TView* own = OpenPair();
  own->GetForm()->SetBounds(90, 100, 700, 500);
  Process();
  EXPECT_TRUE(stored("TRecView"));
  // A one-tab window of that class opens where the last one was.
  TView* next = OpenPair();
  Process();
  // The size is that of the last window of this class, 700 x 500, and not the 640 x 480 stored
  // under the shared name.
  EXPECT_EQ(next->GetForm()->Width(), 700);
  EXPECT_EQ(next->GetForm()->Height(), 500);
}

TEST_F(DvViewsTest, WorkspaceStoredAndRestoredEqual)
{
  TSessionManager sessions;
  sessions.LoadGlobal();
  DvSetSessionManager(&sessions);
  // Clears the global through a guard because the ASSERTs below may leave the test early, and the
  // manager is a local.
  const auto unset = VtOnScopeExit([] { DvSetSessionManager(nullptr); });
  TView* a = OpenPair();
  // Saved under a name so that the stored tab can refer to its session by it.
  a->Session()->Save("first");
  TViewForm* first = a->GetForm();
  first->AddTab(nullptr, -1, false);
  // Adding the Home tab may have moved the active tab, and the restored window is expected to come
  // back with its first tab active.
  first->SetActiveView(a);
  first->SetBounds(40, 50, 600, 420);
  SetPref(TDvPrefs::ipViewNewTab, false);
  TView* b = OpenPair();
  b->Session()->Save("second");
  b->GetForm()->SetBounds(300, 200, 500, 400);
  Process();
  TWorkspaceItem stored;
  WorkspaceStore(stored);
  ASSERT_EQ(stored.Windows().size(), 2u);
  EXPECT_EQ(stored.Windows()[0].Tabs.size(), 2u);
  EXPECT_EQ(stored.Windows()[0].Tabs[0].SessionClass, "TFileTestSession");

  // A refusing window stops the restore: nothing is rebuilt.
  static_cast<TRecView*>(a)->Refuse = true;
  TDvSessionAnswers answers;
  answers.Add("TDvCocoaAlert", mrOK);
  WorkspaceRestore(stored);
  Process();
  EXPECT_EQ(ViewForms().size(), 2u);
  static_cast<TRecView*>(a)->Refuse = false;

  answers.Add("TDvCocoaAlert", mrOK);
  WorkspaceRestore(stored);
  Process();
  ASSERT_EQ(ViewForms().size(), 2u);
  EXPECT_FALSE(WorkspaceLoading);
  EXPECT_FALSE(WorkspaceReloading);
  TWorkspaceItem again;
  WorkspaceStore(again);
  // Storing the rebuilt windows again and comparing covers their tabs, sessions and order at once.
  EXPECT_EQ(again.Windows(), stored.Windows());
  EXPECT_EQ(stored.Windows()[1].Tabs[0].SessionName, "second");
  EXPECT_EQ(ViewForms()[0]->ActiveView, ViewForms()[0]->GetViews(0));
  // One Open for each of the two session tabs. The Home tab has no session, and the refused
  // restore added none.
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Open"), 2);
}

TEST_F(DvViewsTest, PlaceholderRunsTheSessionAndAnswersTheLauncher)
{
  WriteTestFile(Folder.File("left.txt"), "one\ntwo\n");
  WriteTestFile(Folder.File("right.txt"), "one\nthree\n");
  TFileSessionData data;
  data.SessionClass = &TFileTestSession::ClassRec;
  // The view of a kind without one of its own.
  TView* home = (new TViewForm(SessionFallbackViewClass, false, 0))->ActiveView;
  auto* placeholder = dynamic_cast<TDvHomePlaceholderView*>(home);
  ASSERT_NE(placeholder, nullptr);
  data.Specs = {Folder.File("left.txt"), Folder.File("right.txt"), "", ""};
  data.LauncherId = 7;
  placeholder->FileNew(data, nullptr);
  // The comparison does not finish inside FileNew: -1 stands for no result yet, and the loop below
  // waits up to about 2 s for one.
  EXPECT_EQ(placeholder->ResultCode(), -1);
  for (int i = 0; i < 200 && placeholder->ResultCode() < 0; ++i) Process(10);
  // The second lines differ, "two" against "three", which gives 13. With launcher 7 it is recorded
  // as 7013.
  EXPECT_EQ(placeholder->ResultCode(), 13);
  EXPECT_THAT(placeholder->Text(), testing::HasSubstr("Important differences (exit code 13)"));
  EXPECT_THAT(placeholder->Text(), testing::HasSubstr(Folder.File("right.txt")));
  EXPECT_EQ(placeholder->GetForm()->TabHeader->TabText(0), placeholder->Session()->GetCaption());
  EXPECT_THAT(ExitCodes(), testing::ElementsAre(7013));
  // Closing later sends nothing more.
  placeholder->Close();
  EXPECT_THAT(ExitCodes(), testing::ElementsAre(7013));
  // A session still running when the view closes: the launcher gets 102 once.
  data.LauncherId = 8;
  // The view is used again for launcher 8 and closed with no turn of the loop in between, so its
  // session cannot have reported a result. The first Close sends 102, recorded as 8102, and the
  // second sends nothing.
  placeholder->FileNew(data, nullptr);
  placeholder->Close();
  placeholder->Close();
  EXPECT_THAT(ExitCodes(), testing::ElementsAre(7013, 8102));
}

TEST_F(DvViewsTest, ScreenshotOfThreeTabsWithTheTabMenu)
{
  TViewForm* form = NewHomeWindow();
  form->SetBounds(80, 60, 760, 420);
  TView* home = form->ActiveView;
  OpenPair(home);
  OpenPair(home);
  form->SetActiveView(home);
  Process();
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    Process();
    bool handled = false;
    const TRect r = form->TabHeader->TabRect(1);
    // Prepares the menu for the middle tab; Popup then opens it at the same point in screen
    // coordinates.
    form->TabHeader->DoContextPopup({r.Left + 10, r.Top + 10}, handled);
    const TPoint at = form->TabHeader->ClientToScreen({r.Left + 10, r.Top + 10});
    form->TabHeaderPopup->Popup(at.X, at.Y);
    Process(100);
    QWidget* window = form->Widget();
    QPixmap shot = window->grab();
    // The menu is a top-level window of its own and is not part of the form's grab, so each
    // visible menu is painted in at its offset from the form.
    QPainter painter(&shot);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMenu*>(w) && w->isVisible())
        painter.drawPixmap(w->geometry().topLeft() - window->geometry().topLeft(), w->grab());
    // Painting has to be finished before the pixmap is saved.
    painter.end();
    EXPECT_TRUE(shot.save(folder + (dark ? "/ViewFormTabs-dark.png" : "/ViewFormTabs-light.png")));
    // Hides the menu so that the light one does not show up in the dark picture.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMenu*>(w)) w->hide();
    Process();
  }
  // The look applies to the whole process, so it is set back for the tests that follow.
  LclTestSetDark(false);
}
