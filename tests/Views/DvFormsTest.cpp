// The window base and the application object on real forms.
#include "DvForms.h"

#include "DvPrefs.h"
#include "DvSettingsTestSupport.h"
#include "DvState.h"
#include "LclApplication.h"
#include "LclExtCtrls.h"
#include "LclScreen.h"
#include "LclStdCtrls.h"
#include "UiActions.h"
#include "UiMenus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The class name matters: it is the key under which the tests expect the position to be stored.
// The bounds set here are the defaults that a restored position has to replace.
class TSizeableForm : public TDvForm {
public:
  explicit TSizeableForm(TComponent* AOwner) : TDvForm(AOwner, 0) { SetBounds(100, 120, 400, 300); }
};

// The dialog border makes the size fixed, and for such a form the owner decides whether a position
// is kept at all.
class TFixedForm : public TDvForm {
public:
  explicit TFixedForm(TComponent* AOwner) : TDvForm(AOwner, 0) { SetBorderStyle(bsDialog); }
};

// Runs the loop for a moment, waiting for events in between, so idle passes run.
void ProcessEvents()
{
  // A nested loop is used instead of a single processEvents call, because idle passes and posted
  // calls need the loop to run dry and wait. It always ends after about 30 ms.
  QEventLoop loop;
  QTimer::singleShot(30, &loop, &QEventLoop::quit);
  loop.exec();
}

// Collects what reaches the application's exception handler.
struct TExceptionLog {
  // The handler is one global event. The destructor clears it and does not put an earlier one
  // back, so two logs must not be alive at the same time.
  TExceptionLog() { DvApplication->OnException = VtMethod<&TExceptionLog::Take>(this); }
  ~TExceptionLog() { DvApplication->OnException = {}; }
  void Take(void* /*Sender*/, Exception& E) { Messages.push_back(E.Message()); }
  std::vector<std::string> Messages;
};

}  // namespace

class DvFormsTest : public testing::Test {
protected:
  DvFormsTest() { DvApplication->Install(); }
  ~DvFormsTest() override
  {
    // The hooks are globals and the tests fill them with lambdas that refer to their own locals,
    // so they have to be empty before the next test starts.
    DvFormPositionLoad = {};
    DvFormPositionSave = {};
  }
};

TEST_F(DvFormsTest, BurstOfMovesSavesOnce)
{
  auto form = std::make_unique<TSizeableForm>(nullptr);
  int saves = 0;
  DvFormPositionSave = [&](TCustomForm*, const std::string& Name) {
    EXPECT_EQ(Name, "TSizeableForm");
    ++saves;
  };
  form->Show();
  ProcessEvents();
  // Showing the form may save a position too, so the count starts again from zero once it has
  // settled.
  saves = 0;
  // No events are handled between the thirty moves, so they must share one posted notice, and a
  // single save follows when the loop runs.
  for (int i = 0; i < 30; ++i) form->SetBounds(100 + i, 120 + i, 400, 300);
  ProcessEvents();
  EXPECT_EQ(saves, 1);
  // The flag has to fall once the notice is handled; if it stayed set, the next move would post
  // nothing and the second save below would be missing.
  EXPECT_FALSE(form->PositionChangePosted());
  form->SetBounds(50, 60, 400, 300);
  ProcessEvents();
  EXPECT_EQ(saves, 2);
}

TEST_F(DvFormsTest, PositionKeyByKindOfWindow)
{
  TSizeableForm sizeable(nullptr);
  TFixedForm fixed(nullptr);
  TFixedForm appOwned(Application);
  EXPECT_EQ(sizeable.FormPositionName(), "TSizeableForm");
  // An empty name means that the form has no position key. The same class gets one when
  // Application owns it, as the next check shows.
  EXPECT_EQ(fixed.FormPositionName(), "");
  EXPECT_EQ(appOwned.FormPositionName(), "TFixedForm");
  // This form is a local variable, so it is taken off its owner's list before it goes; Application
  // must not be left to delete it.
  appOwned.Owner()->RemoveComponent(&appOwned);
}

class DvFormsStateTest : public TDvSettingsFolderTest {
protected:
  DvFormsStateTest()
  {
    DvApplication->Install();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    // The hooks go in last, when the state manager they work with exists and has loaded its state.
    DvInstallFormPositionHooks();
  }
  ~DvFormsStateTest() override
  {
    // The hooks are cleared before the state manager is deleted, so that no form can save or load
    // through a manager that is gone.
    DvFormPositionLoad = {};
    DvFormPositionSave = {};
    StateManager.reset();
  }
  static bool Stored(const std::string& Name)
  {
    // Find also reports a place in the list through index; only whether the name was found matters
    // here.
    int index = 0;
    return GetDvState().FormPositions().Find(Name, "", index);
  }
};

TEST_F(DvFormsStateTest, SavedPositionSurvivesAReload)
{
  {
    TSizeableForm form(nullptr);
    form.Show();
    ProcessEvents();
    form.SetBounds(140, 150, 420, 310);
    ProcessEvents();
    form.Close();
  }
  EXPECT_TRUE(Stored("TSizeableForm"));
  StateManager = std::make_unique<TStateManager>();
  // The load runs on a fresh manager after the old one has been replaced, so the bounds checked
  // below must come from saved state and not from memory.
  StateManager->LoadGlobal();
  TSizeableForm again(nullptr);
  again.Show();
  ProcessEvents();
  // The constructor set 100, 120, 400 and 300, so 140, 150, 420 and 310 can only appear if the
  // stored position was applied on showing.
  EXPECT_EQ(again.Left(), 140);
  EXPECT_EQ(again.Top(), 150);
  EXPECT_EQ(again.Width(), 420);
  EXPECT_EQ(again.Height(), 310);
  again.Close();

  // A fixed-size dialog owned by a window stores none.
  TSizeableForm owner(nullptr);
  auto* dialog = new TFixedForm(&owner);
  dialog->Show();
  ProcessEvents();
  dialog->Close();
  EXPECT_FALSE(Stored("TFixedForm"));
  EXPECT_TRUE(Problems.empty());
}

TEST_F(DvFormsTest, NestedModalSessionsDisableActionsOnce)
{
  TSizeableForm form(nullptr);
  auto* list = new TUiActionList(&form);
  TUiAction& plain = list->Add("Plain", "", "Plain", "", -1, "", "");
  TUiAction& off = list->Add("Off", "", "Off", "", -1, "", "");
  off.SetEnabled(false);
  TUiAction& general = list->Add("General", "", "General", "", -1, "Dv", "");
  // An exempt action is left alone by modal sessions and has to be enabled at the end.
  general.FModalExempt = true;
  auto* first = new TComponent(&form);
  // The second session's component belongs to the first one's, so its chain of owners leads to the
  // same form and the form counts two sessions.
  auto* second = new TComponent(first);
  // The application object is shared by the tests, so its count is compared with the value found
  // here and not with zero.
  const int appCount = DvApplication->ModalCount();

  DvApplication->ModalStarted(first);
  EXPECT_FALSE(plain.Enabled());
  plain.SetEnabled(true);  // changed meanwhile: the second session leaves it
  DvApplication->ModalStarted(second);
  EXPECT_TRUE(plain.Enabled());
  EXPECT_EQ(form.ModalCount(), 2);
  EXPECT_EQ(DvApplication->ModalCount(), appCount + 2);
  // Ending the inner session must change nothing, so the action stays off. Only the end of the
  // outer session turns back on what that session had turned off.
  plain.SetEnabled(false);
  DvApplication->ModalFinished(second);
  EXPECT_FALSE(plain.Enabled());
  DvApplication->ModalFinished(first);
  EXPECT_TRUE(plain.Enabled());
  // This action was already off when the first session began, so it is not among those to turn on
  // again.
  EXPECT_FALSE(off.Enabled());
  EXPECT_TRUE(general.Enabled());
  EXPECT_EQ(form.ModalCount(), 0);
  EXPECT_EQ(DvApplication->ModalCount(), appCount);
}

TEST_F(DvFormsTest, WaitersRunInOnePass)
{
  TExceptionLog log;
  std::vector<std::string> ran;
  bool blocked = true;
  DvApplication->AsyncWait([&] { return blocked; }, [&] { ran.push_back("blocked"); });
  // A waiter added while the pass is running goes to the end of the queue and still runs in the
  // same pass, which is why "queued" comes after "after".
  DvApplication->AsyncWait({}, [&] {
    ran.push_back("first");
    DvApplication->AsyncWait({}, [&] { ran.push_back("queued"); });
  });
  // An exception from one waiter goes to the application's handler and must not stop the waiters
  // behind it.
  DvApplication->AsyncWait({}, [] { throw Exception("waiter failed"); });
  DvApplication->AsyncWait({}, [&] { ran.push_back("after"); });
  DvApplication->AppIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "after", "queued"}));
  EXPECT_EQ(log.Messages, std::vector<std::string>{"waiter failed"});
  // Only the waiter whose test still says blocked remains; it is kept for a later pass and not
  // dropped.
  EXPECT_EQ(DvApplication->AsyncWaiterCount(), 1);
  blocked = false;
  ProcessEvents();
  EXPECT_EQ(ran.back(), "blocked");
  EXPECT_EQ(DvApplication->AsyncWaiterCount(), 0);
}

TEST_F(DvFormsTest, AutoReleaseQueue)
{
  struct TCounted : TComponent {
    TCounted(TComponent* AOwner, int& ACount) : TComponent(AOwner), Count(ACount) {}
    ~TCounted() override { ++Count; }
    int& Count;
  };
  int freed = 0;
  auto* twice = new TCounted(nullptr, freed);
  DvApplication->AutoRelease(twice);
  // A second request for the same component must add no entry, since two entries would delete it
  // twice.
  DvApplication->AutoRelease(twice);
  EXPECT_EQ(DvApplication->AutoReleaseList(), std::vector<TComponent*>{twice});

  // Freed by its owner: the entry goes.
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* owned = new TCounted(owner.get(), freed);
  DvApplication->AutoRelease(owned);
  // Deleting the owner deletes the owned component as well. Its entry has to leave the list then,
  // or the next pass would delete it again.
  owner.reset();
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(DvApplication->AutoReleaseList(), std::vector<TComponent*>{twice});

  // While being destroyed: nothing.
  struct TSelfQueuing : TComponent {
    TSelfQueuing() : TComponent(nullptr) {}
    ~TSelfQueuing() override { DvApplication->AutoRelease(this); }
  };
  // The destructor asks for its own release. When delete returns, no entry may be left, as it
  // would point at freed memory.
  delete new TSelfQueuing;
  EXPECT_EQ(DvApplication->AutoReleaseList(), std::vector<TComponent*>{twice});

  ProcessEvents();
  // One was freed by its owner and one by this pass, which makes two; the component queued twice
  // was deleted once.
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(DvApplication->AutoReleaseList().empty());
}

TEST_F(DvFormsTest, TerminateWaitsForABlockedWaiter)
{
  bool blocked = true;
  bool ran = false;
  DvApplication->OnStartup = [&] {
    DvApplication->AsyncWait([&] { return blocked; }, [&] { ran = true; });
    // Terminate comes while the waiter is still blocked, for about 20 ms more. Run may return only
    // after the waiter has run, so ran must be true afterwards.
    Application->Terminate();
    QTimer::singleShot(20, [&] { blocked = false; });
  };
  DvApplication->Run();
  DvApplication->OnStartup = {};
  // Terminate was called on an application object that later tests go on using, so it is
  // initialized again.
  Application->Initialize();
  EXPECT_TRUE(ran);
}

TEST_F(DvFormsTest, IdleLoopWithABlockedWaiterSleeps)
{
  bool blocked = true;
  std::timespec start{}, end{};
  DvApplication->OnStartup = [&] {
    DvApplication->AsyncWait([&] { return blocked; }, [] {});
    Application->Terminate();
    QTimer::singleShot(1000, [&] { blocked = false; });
    // The clock counts the processor time of the whole process, not time passed, and it is read
    // last so that the start-up work is left out.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  };
  DvApplication->Run();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  DvApplication->OnStartup = {};
  Application->Initialize();
  // The nanosecond part may be negative and still adds up: from 1 s 995,000,000 ns to 2 s
  // 5,000,000 ns gives 1000 - 990 = 10 ms. A loop that polled during the second of waiting would
  // use far more than 20.
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  EXPECT_LT(ms, 20.0);
}

TEST_F(DvFormsTest, WaitForAnOwnersModalDialog)
{
  TSizeableForm form(nullptr);
  auto* shown = new TComponent(&form);
  auto* waiting = new TComponent(&form);
  int runs = 0;
  // With no dialog open the answer is false and the callback is dropped: the caller is to go on by
  // itself. The final count of 1 comes from the later call alone.
  EXPECT_FALSE(DvApplication->AsyncWaitIfOwnerHasModal(waiting, [&] { ++runs; }));
  DvApplication->ModalStarted(shown);
  DvApplication->AutoRelease(waiting);
  EXPECT_TRUE(DvApplication->AsyncWaitIfOwnerHasModal(waiting, [&] { ++runs; }));
  // Waiting takes the component off the release list; otherwise the next idle pass would free it
  // before its callback could run.
  EXPECT_TRUE(DvApplication->AutoReleaseList().empty());
  ProcessEvents();
  EXPECT_EQ(runs, 0);
  DvApplication->ModalFinished(shown);
  DvApplication->AppIdle();
  EXPECT_EQ(runs, 1);
  // Queued for release again before it ran; the pass freed it.
  EXPECT_TRUE(DvApplication->AutoReleaseList().empty());
  EXPECT_EQ(form.FindComponent("x"), nullptr);
}

TEST_F(DvFormsTest, AComponentFreedWhileItWaitsForTheOwnersDialogRunsNothing)
{
  TSizeableForm form(nullptr);
  auto* shown = new TComponent(&form);
  auto* waiting = new TComponent(&form);
  int runs = 0;
  DvApplication->ModalStarted(shown);
  EXPECT_TRUE(DvApplication->AsyncWaitIfOwnerHasModal(waiting, [&] { ++runs; }));
  // The wait is tied to the component, so deleting it must also drop the callback, even though the
  // dialog it waited for ends normally.
  delete waiting;
  DvApplication->ModalFinished(shown);
  DvApplication->AppIdle();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(DvApplication->AutoReleaseList().empty());
}

TEST_F(DvFormsTest, OwnerFormsAndWindows)
{
  TSizeableForm form(nullptr);
  auto* dialog = new TFixedForm(&form);
  auto* inner = new TComponent(dialog);
  // The search stops at the nearest form among the owners. The dialog is itself owned by a form,
  // yet the dialog is the answer.
  EXPECT_EQ(DvGetOwnerForm(inner), dialog);
  EXPECT_EQ(DvGetOwnerForm(&form), &form);
  EXPECT_EQ(DvGetOwnerForm(nullptr), nullptr);
  // The ownership of the components must carry over to the windows: the dialog's owner window is
  // the form's, and ancestry holds in that direction only.
  EXPECT_EQ(GetWindow(dialog->Handle()), form.Handle());
  EXPECT_TRUE(IsAncestorOfWindow(form.Handle(), dialog->Handle()));
  EXPECT_FALSE(IsAncestorOfWindow(dialog->Handle(), form.Handle()));
}

namespace {

class TShortcutForm : public TDvForm {
public:
  explicit TShortcutForm(TComponent* AOwner) : TDvForm(AOwner, 0)
  {
    SetBounds(100, 100, 300, 200);
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(10, 10, 200, 24);
    Panel = new TPanel(this);
    Panel->SetParent(this);
    Panel->SetBounds(10, 50, 100, 50);
    auto* list = new TUiActionList(this);
    // Ctrl+X is chosen because it is also the cut key of the edit, so the shortcut and the focused
    // control compete for it.
    for (const char* text : {"Ctrl+K", "Ctrl+X"})
      list->Add(text, "", text, "", -1, "", text, VtMethod<&TShortcutForm::Execute>(this)).SetName("");
    Edit->OnKeyDown = VtMethod<&TShortcutForm::EditKeyDown>(this);
  }
  // The list passes the action itself as Sender, which the unchecked cast relies on.
  void Execute(void* Sender) { Executed.push_back(static_cast<TUiAction*>(Sender)->Caption()); }
  // Pressing Ctrl sends a key press of its own. It is left out, so Ctrl+X counts as one.
  void EditKeyDown(void*, std::uint16_t& Key, TShiftState) { EditKeys += Key != VK_CONTROL; }

  TEdit* Edit;
  TPanel* Panel;
  std::vector<std::string> Executed;
  int EditKeys = 0;  // Key presses that reached the edit
};

}  // namespace

TEST_F(DvFormsTest, ModifiedKeysWhileTheMouseIsCaptured)
{
  struct TCase {
    bool Captured;
    Qt::Key Key;
    const char* Action;  // the action run, "" for none
    const char* Text;    // the edit's text afterwards
    int EditKeys;
  };
  const TCase cases[] = {
      {false, Qt::Key_K, "Ctrl+K", "abc", 0},  // a shortcut
      {true, Qt::Key_K, "", "abc", 0},         // swallowed during the drag
      {true, Qt::Key_X, "", "", 1},            // the focused edit takes its editing key
      {false, Qt::Key_X, "", "", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Captured << " " << c.Key);
    TShortcutForm form(nullptr);
    form.Show();
    form.SetActiveControl(form.Edit);
    QApplication::setActiveWindow(form.Widget());
    // The key goes to the application's focus widget, which is settled only after the window is
    // active and its events have been handled.
    ProcessEvents();
    form.Edit->SetText("abc");
    // With all the text selected, a cut leaves the edit empty, so the text shows whether the edit
    // handled Ctrl+X.
    form.Edit->SelectAll();
    if (c.Captured) form.Panel->SetMouseCapture(true);
    QTest::keyClick(QApplication::focusWidget(), c.Key, Qt::ControlModifier);
    // The capture is released in either case, before the form goes out of scope.
    form.Panel->SetMouseCapture(false);
    EXPECT_EQ(form.Executed, *c.Action ? std::vector<std::string>{c.Action} : std::vector<std::string>{});
    EXPECT_EQ(form.Edit->Text(), c.Text);
    EXPECT_EQ(form.EditKeys, c.EditKeys);
  }
}

TEST_F(DvFormsTest, ShortcutOrder)
{
  struct TCase {
    bool DefaultTakes;  // the general commands' test claims the key
    bool HandlerTakes;  // the form's OnShortCut claims it
    bool FrameVisible;  // a frame owning a list with Ctrl+J
    Qt::Key Key;
    std::vector<std::string> Executed;
    int Asked;          // times the general test was asked
  };
  // The general test is asked once in each row, even where the form's handler claims the key. The
  // last two rows differ only in the frame: the actions of a hidden frame are not reached.
  const TCase cases[] = {
      {true, false, true, Qt::Key_K, {}, 1},
      {false, true, true, Qt::Key_K, {}, 1},
      {false, false, true, Qt::Key_K, {"Ctrl+K"}, 1},
      {false, false, true, Qt::Key_J, {"Ctrl+J"}, 1},
      {false, false, false, Qt::Key_J, {}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.DefaultTakes << c.HandlerTakes << c.FrameVisible << " " << c.Key);
    int asked = 0;
    // The hook refers to this round's locals. Each round replaces it, and it is cleared after the
    // loop.
    DvDefaultIsShortcut = [&](std::uint16_t, TShiftState) {
      ++asked;
      return c.DefaultTakes;
    };
    TShortcutForm form(nullptr);
    struct THandler {
      bool Takes;
      void ShortCut(void*, std::uint16_t, TShiftState, bool& Handled) { Handled = Takes; }
    } handler{c.HandlerTakes};
    form.OnShortCut = VtMethod<&THandler::ShortCut>(&handler);
    auto* frame = new TUiFrame(&form);
    frame->SetParent(&form);
    frame->SetVisible(c.FrameVisible);
    auto* list = new TUiActionList(frame);
    // The frame's action calls the form's own method, so both lists report into the same Executed
    // vector.
    list->Add("J", "", "Ctrl+J", "", -1, "", "Ctrl+J", VtMethod<&TShortcutForm::Execute>(&form));
    form.Show();
    QApplication::setActiveWindow(form.Widget());
    form.SetActiveControl(form.Edit);
    ProcessEvents();
    QTest::keyClick(QApplication::focusWidget(), c.Key, Qt::ControlModifier);
    EXPECT_EQ(form.Executed, c.Executed);
    EXPECT_EQ(asked, c.Asked);
  }
  DvDefaultIsShortcut = {};
}

TEST_F(DvFormsTest, DisableFormWindowsForAModalSession)
{
  TSizeableForm owner(nullptr);
  auto* tool = new TSizeableForm(&owner);  // a window of the owner's
  TSizeableForm other(nullptr);            // another top window
  auto* dialog = new TFixedForm(&owner);
  auto* hidden = new TSizeableForm(&owner);
  for (TCustomForm* f : std::initializer_list<TCustomForm*>{&owner, tool, &other, dialog}) f->Show();
  // Asking for the handle creates the window without showing it. The list below must leave it out,
  // so having a window is not enough to be disabled.
  hidden->Handle();
  ProcessEvents();

  // Without an owner window there is nothing to disable.
  EXPECT_TRUE(DisableFormWindows(nullptr, dialog->Handle()).empty());
  std::vector<TCustomForm*> list = DisableFormWindows(owner.Handle(), dialog->Handle());
  // The owner and the dialog themselves are left out, and the other top window is not the owner's;
  // that leaves the tool window.
  EXPECT_EQ(list, std::vector<TCustomForm*>{tool});
  EXPECT_TRUE(FormWindowDisabled(tool));
  EXPECT_FALSE(FormWindowDisabled(&owner));
  EXPECT_TRUE(tool->Widget()->isEnabled());  // no greyed children
  EnableFormWindows(list);
  EXPECT_FALSE(FormWindowDisabled(tool));

  DvApplication->SetDialogsAreAppModal(true);
  list = DisableFormWindows(owner.Handle(), dialog->Handle());
  // The setting is global, so it is put back right after the one call that needs it. With it on,
  // the other top window joins the tool window in the list.
  DvApplication->SetDialogsAreAppModal(false);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(FormWindowDisabled(&other));
  delete tool;  // freed meanwhile: re-enabling skips it
  // The list still holds the address of the deleted window, so entries must be checked against the
  // living forms before they are used.
  EnableFormWindows(list);
  EXPECT_FALSE(FormWindowDisabled(&other));
}

TEST_F(DvFormsTest, ActiveMenuAndWindowListNotices)
{
  TSizeableForm owner(nullptr);
  auto* dialog = new TFixedForm(&owner);
  auto* fallback = new TUiMainMenu(&owner);
  // The default menu is a global that points at a menu owned by this form, so it has to be reset
  // before the form is destroyed.
  DvDefaultMenu = fallback;
  EXPECT_EQ(dialog->GetActiveMenu(), fallback);
  auto* ownMenu = new TUiMainMenu(&owner);
  owner.SetMenu(ownMenu);
  EXPECT_EQ(dialog->GetActiveMenu(), ownMenu);  // the nearest owner's
  EXPECT_EQ(owner.GetActiveMenu(), ownMenu);
  DvDefaultMenu = nullptr;

  struct TListener {
    int Notices = 0;
    void Changed(void*) { ++Notices; }
  } listener;
  DvWindowMenuChangedList.Add(VtMethod<&TListener::Changed>(&listener));
  owner.Show();
  ProcessEvents();
  // Showing the window may send notices too, so counting starts after it.
  listener.Notices = 0;
  owner.SetWindowState(wsMaximized);
  owner.SetWindowState(wsMaximized);  // unchanged: no notice
  EXPECT_EQ(listener.Notices, 1);
  // A window that goes away changes the window list, which must send one more notice.
  delete dialog;
  EXPECT_EQ(listener.Notices, 2);
  // The listener is a local variable and has to leave the global list before it goes out of scope.
  DvWindowMenuChangedList.Remove(VtMethod<&TListener::Changed>(&listener));
}

// A window or dialog activated never takes its owner's menu bar from it; a
// window with no owner's menu shows the default menu, a dialog none.
TEST_F(DvFormsTest, AWindowActivatedLeavesTheMenuBarWithItsOwner)
{
  TSizeableForm owner(nullptr);
  auto* menu = new TUiMainMenu(&owner);
  owner.SetMenu(menu);
  auto* window = new TSizeableForm(&owner);
  auto* dialog = new TFixedForm(&owner);
  owner.Show();
  window->Show();
  dialog->Show();
  ProcessEvents();
  for (TDvForm* form : std::initializer_list<TDvForm*>{window, dialog}) {
    form->Activate();
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_EQ(owner.Menu(), menu);
  }

  TSizeableForm alone(nullptr);
  TFixedForm aloneDialog(nullptr);
  auto* fallback = new TUiMainMenu(&alone);
  DvDefaultMenu = fallback;
  alone.Show();
  aloneDialog.Show();
  ProcessEvents();
  // The dialog is activated while a default menu is set and still must not take it; the plain
  // window activated next does.
  aloneDialog.Activate();
  EXPECT_EQ(aloneDialog.Menu(), nullptr);
  alone.Activate();
  EXPECT_EQ(alone.Menu(), fallback);
  DvDefaultMenu = nullptr;
}

TEST_F(DvFormsTest, ActivatingADisabledWindowPassesItOn)
{
  TSizeableForm owner(nullptr);
  auto* tool = new TSizeableForm(&owner);
  auto* dialog = new TFixedForm(&owner);
  for (TCustomForm* f : std::initializer_list<TCustomForm*>{&owner, tool, dialog}) f->Show();
  ProcessEvents();
  const std::vector<TCustomForm*> list = DisableFormWindows(owner.Handle(), dialog->Handle());
  int saves = 0;
  // Saving a position stands in for the window being remembered as active. The hook is set after
  // the windows are shown, so that their own saves are not counted.
  DvFormPositionSave = [&](TCustomForm*, const std::string&) { ++saves; };
  tool->Activate();
  EXPECT_EQ(saves, 0);  // a disabled window does not become the remembered one
  // Anything the refused activation has posted runs while the window is still disabled; the total
  // of 1 below shows that it saved nothing either.
  ProcessEvents();
  EnableFormWindows(list);
  tool->Activate();
  EXPECT_EQ(saves, 1);
}

TEST_F(DvFormsTest, RaisesInTheLoopReachTheExceptionEvent)
{
  TExceptionLog log;
  TSizeableForm form(nullptr);
  bool after = false;
  QTimer::singleShot(0, [] { throw Exception("timer failed"); });
  form.PostCallback([] { throw Exception("call failed"); });
  // Posted behind the call that throws, this one shows that an exception does not cost the calls
  // after it their turn.
  form.PostCallback([&] { after = true; });
  ProcessEvents();
  // The timer and the posted call come through the loop separately, so the check does not depend
  // on which is reported first.
  EXPECT_THAT(log.Messages, testing::UnorderedElementsAre("timer failed", "call failed"));
  EXPECT_TRUE(after);
}
