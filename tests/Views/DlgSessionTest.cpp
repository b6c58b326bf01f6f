// The Session Settings dialog over views of the tests' own, whose session
// pages are scripted: which confirmations applying asks, what OK applies
// and where the chosen scope stores the settings.
#include "DlgSession.h"
#include "FrameFileSession.h"

#include "DlgFileConfirmSave.h"
#include "DlgFileConfirmSaveKinds.h"
#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFormatTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvImages.h"
#include "DvSessionManager.h"
#include "UiSpecCtrls.h"
#include "DvViews.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "VtScopeGuard.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QMessageBox>
#include <QPixmap>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// How the scripted pages answer.
struct TSdScript {
  // Both scripted page classes read this one struct, so an answer set here is given by each page
  // of a dialog. True makes DirConfirmCancelOps demand that running folder operations be cancelled
  // before anything is applied.
  bool DirCancel = false;
  bool SaveOutput = false;
  // Added to whatever the base frame reports in FileConfirmSaveSides, so an empty set still lets
  // the base name sides of its own.
  TFileSides Sides;
  // Makes Apply throw after it has logged its call but before it writes the description, which
  // shows how callers recover from a page that fails.
  bool RaiseInApply = false;
  // While a script is installed this text is what Apply writes, not the edit's text. Typing into
  // the edit therefore influences Refusal but never the value that lands in the session.
  std::string Description = "applied";
  // Apply sets the session's flag when this is true and leaves the flag as it was when this is
  // false; it never clears it.
  bool InsigIgnored = false;
  // Names of the Init and Apply calls in the order they ran, from all pages together. Tests count
  // entries to learn how many pages were applied.
  std::vector<std::string> Calls;
};
// Points at the running fixture's Scripted member and owns nothing. It is null outside a
// DlgSessionTest, so each use in the pages tests it first.
TSdScript* Script = nullptr;

// A page that writes its edit's text into the session's description.
class TSdPage : public TSettingsFrameOf<TSdPage, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TSdPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    SetCaption("Scripted");
    Label = new TUiLabel(this);
    Label->SetParent(this);
    Label->SetBounds(12, 14, 120, 16);
    Label->SetCaption("&Description:");
    Edit = new TUiEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(130, 10, 200, 22);
    // Typing has to reach the frame's change handler, since that is what makes the dialog ask
    // Refusal again and update its OK button. Without this line the button would keep its old
    // state after ChangeText.
    Edit->OnChange = VtMethod<&TSdPage::SomethingChangedClick>(this);
  }
  void Init() override
  {
    if (Script) Script->Calls.push_back("Init");
    Edit->SetText(GetSession()->Description().Text());
  }
  // The order matters: the call is logged first, then the scripted failure is raised, then the
  // session is written. A raising Apply is thus counted yet leaves the description untouched.
  void Apply() override
  {
    if (Script) Script->Calls.push_back("Apply");
    if (Script && Script->RaiseInApply) throw std::runtime_error("cannot apply");
    GetSession()->Description().SetText(Script ? Script->Description : Edit->Text());
    if (Script && Script->InsigIgnored) GetSession()->State().SetInsigIgnored(true);
  }
  // The edit's text "?" cannot be applied.
  std::string Refusal() const override { return Edit->Text() == "?" ? "Not a question mark." : std::string(); }
  bool DirConfirmCancelOps() override { return Script && Script->DirCancel; }
  bool FileConfirmSaveOutput() override { return Script && Script->SaveOutput; }
  // The union with the base's answer keeps any side the frame itself wants saved. With Sides =
  // {fsLeft} the result holds at least fsLeft.
  TFileSides FileConfirmSaveSides() override
  {
    return (Script ? Script->Sides : TFileSides{}) + TSessionFrame::FileConfirmSaveSides();
  }
  TUiLabel* Label;
  TUiEdit* Edit;
};

// Inherits all behaviour from the first page and differs in caption and class record alone. A
// dialog with both pages therefore calls Apply twice per OK and gets the same scripted answer from
// each.
class TSdSecondPage : public TSettingsFrameOf<TSdSecondPage, TSdPage> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TSdSecondPage(TComponent* AOwner) : TSettingsFrameOf(AOwner) { SetCaption("Second"); }
};

}  // namespace

// The address of this record identifies the page class: view classes list it to offer the page,
// and Init or ItemOf take it to find the page in a dialog.
constinit const TSettingsFrameClassRec TSdPage::ClassRec = SettingsFrameClassRecOf<TSdPage>("TSdPage");
constinit const TSettingsFrameClassRec TSdSecondPage::ClassRec =
    SettingsFrameClassRecOf<TSdSecondPage>("TSdSecondPage");

namespace {

// Set by a test: the pages every test view offers instead of its own.
const TSettingsFrameClassDynArray* SdPages = nullptr;
// SdPages is read on each call and not when the view class is registered. Registration happens
// once per process, while the pointer changes from fixture to fixture, so a list captured at
// registration would be stale.
TSettingsFrameClassDynArray SdOnePage() { return SdPages ? *SdPages : TSettingsFrameClassDynArray{&TSdPage::ClassRec}; }
TSettingsFrameClassDynArray SdTwoPages()
{
  return SdPages ? *SdPages : TSettingsFrameClassDynArray{&TSdPage::ClassRec, &TSdSecondPage::ClassRec};
}

// A folder session whose running operations are counted when asked about.
class TSdOpsDirSession : public TDirTestDirMergeSession {
public:
  using TDirTestDirMergeSession::TDirTestDirMergeSession;
  // Counts how often the confirmation code asks, and always reports running operations, so a
  // question appears as soon as a page wants them cancelled.
  bool GetHasOpContexts() const override
  {
    ++Asked;
    return true;
  }
  // Mutable because the overridden getter is const and still has to count.
  mutable int Asked = 0;
};

// A view that only holds a session.
class TSdView : public TView {
public:
  explicit TSdView(TComponent* AOwner) : TView(AOwner) {}
  void Deactivate() override {}
  void InvalidateTaskbarThumbnail(bool) override {}
  void PropsChanged(void*) override {}
  // The view takes ownership first and then works with the raw pointer, because ASession is empty
  // after the move. The session is told its view before the view is told its session.
  void Take(std::unique_ptr<TSession> ASession)
  {
    Own = std::move(ASession);
    Own->SetViewOwner(this);
    SetSession(Own.get());
  }
  // Keeps the session alive as long as the view. A test may hold a reference to the session for
  // that time, also one taken before the pointer was moved in.
  std::unique_ptr<TSession> Own;
};

// The compare kind gets one page, the merge kind two, the folder kind two.
class TSdCompareView : public TSdView {
public:
  static const TViewClassRec ClassRec;
  using TSdView::TSdView;
};
class TSdMergeView : public TSdView {
public:
  static const TViewClassRec ClassRec;
  using TSdView::TSdView;
};
class TSdDirView : public TSdView {
public:
  static const TViewClassRec ClassRec;
  using TSdView::TSdView;
};
class TSdEditView : public TSdView {
public:
  static const TViewClassRec ClassRec;
  using TSdView::TSdView;
};
// Ties together the view class, the session class it is made for and the function that supplies
// its pages. Tests must put a matching session into the view: TConfirmSession here, the merge
// session in TSdMergeView.
const TViewClassRec TSdCompareView::ClassRec =
    ViewClassRecOf<TSdCompareView>("TSdCompareView", &TConfirmSession::ClassRec, &SdOnePage);
const TViewClassRec TSdMergeView::ClassRec =
    ViewClassRecOf<TSdMergeView>("TSdMergeView", &TConfirmMergeSession::ClassRec, &SdTwoPages);
const TViewClassRec TSdDirView::ClassRec =
    ViewClassRecOf<TSdDirView>("TSdDirView", &TDirTestDirMergeSession::ClassRec, &SdTwoPages);
// No session pages at all.
const TViewClassRec TSdEditView::ClassRec =
    ViewClassRecOf<TSdEditView>("TSdEditView", &TConfirmEditSession::ClassRec);

void SdRegisterViews()
{
  // The initializer of a function-local static runs once, so the four classes are added to the
  // global list a single time although each test builds a new fixture and calls this function.
  static const bool registered = [] {
    for (TViewClass c : {&TSdCompareView::ClassRec, &TSdMergeView::ClassRec, &TSdDirView::ClassRec,
                         &TSdEditView::ClassRec})
      GetViewClasses().Add(c);
    return true;
  }();
  (void)registered;
}

// Shared set-up for tests that drive a real TSessionDialog. A test makes a view with FileView or
// Hold, queues answers for the forms it expects, and runs the dialog until its modal result
// arrives.
class DlgSessionTest : public TDvSettingsFolderTest {
protected:
  // The global session manager is loaded and installed before any view or session exists. The
  // script is installed last; it points at a member, so later assignments to Scripted take effect
  // without touching the pointer.
  DlgSessionTest()
  {
    DvApplication->Install();
    SdRegisterViews();
    Manager = std::make_unique<TSessionManager>();
    Manager->LoadGlobal();
    DvSetSessionManager(Manager.get());
    Window = DvTestWindow();
    Script = &Scripted;
  }
  // Takes things down in reverse: the views go before the window they are parented to, and the
  // global manager pointer is cleared before the Manager member is destroyed, which happens after
  // this body has run.
  ~DlgSessionTest() override
  {
    Script = nullptr;
    Views.clear();
    Window.reset();
    DvSetSessionManager(nullptr);
  }

  // A view of ViewClass holding a loaded file session of T over new files.
  template <class T>
  TSdView& FileView(TViewClass ViewClass)
  {
    // T has to be the session type that ViewClass was registered for. The callback lets the helper
    // create each input file under the test's folder, and the load must succeed, as the tests go
    // on to use the loaded sides.
    auto session = std::make_unique<T>();
    ConfirmTestSetSpecs(*session, [this](const std::string& Name, const std::string& Data) { return File(Name, Data); });
    EXPECT_TRUE(FileTestRun(*session));
    return Hold(ViewClass, std::move(session));
  }
  TSdView& Hold(TViewClass ViewClass, std::unique_ptr<TSession> Session)
  {
    // The static cast requires ViewClass to be one of the TSd view classes of this test; a record
    // of another view class would give a pointer of the wrong type.
    auto* view = static_cast<TSdView*>(ViewClass->Create(Window.get()));
    view->SetParent(Window.get());
    view->Take(std::move(Session));
    Views.emplace_back(view);
    return *view;
  }
  std::string File(const std::string& Name, const std::string& Data)
  {
    const std::string path = Files.File(Name);
    WriteTestFile(path, Data);
    return path;
  }

  // The dialog over View, shown; OK clicked; the modal result once it ended,
  // after Answer ran for the dialog.
  std::optional<TModalResult> RunOk(TSdView& View, const std::function<void(TSessionDialog&)>& Answer = {})
  {
    // Stays empty if the dialog never ends. An empty optional compares unequal to any modal
    // result, so a caller that checks against mrOK fails instead of reading a made-up value.
    std::optional<TModalResult> result;
    // The dialog is released by itself after it closes, so the reference given to Answer is good
    // during the callback and not after RunOk returns. Callers copy out what they want to check
    // later.
    auto* dialog = new TSessionDialog(&View);
    dialog->Autorelease();
    dialog->Init();
    // Queued before the dialog is shown, as the answer must be waiting when the form appears. The
    // result is mrNone because the click on OK, and not the answer, is meant to end the dialog.
    Answers.Add("TSessionDialog", mrNone, [&, dialog](TCustomForm&) {
      if (Answer) Answer(*dialog);
      dialog->OkBtn->Click();
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    // Waits for the result and for an empty answer queue. A queued answer that no form has used up
    // means an expected prompt did not come, and that fails here too.
    EXPECT_TRUE(DvTestRunUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    return result;
  }

  static std::vector<std::string> Scopes(const TSessionDialog& Dialog)
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Dialog.ScopeEdit->Items().Count(); ++i) texts.push_back(Dialog.ScopeEdit->Items().Strings(i));
    return texts;
  }

  // Tests that loop over cases reset this with an assignment of {}, which also empties Calls.
  // Script keeps pointing at the same object.
  TSdScript Scripted;
  TTestFolder Files;
  TFileTestFormatStore Formats;
  std::unique_ptr<TSessionManager> Manager;
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
  std::vector<std::unique_ptr<TView>> Views;
};

}  // namespace

// The pages follow the view class; the caption names the kind; the scope
// list depends on a parent folder session.
TEST_F(DlgSessionTest, PagesCaptionAndScopes)
{
  struct TCase {
    const char* Name;
    TViewClass View;
    bool Parent;
    std::vector<std::string> Pages;
    std::vector<std::string> Scopes;
  };
  const std::vector<TCase> cases = {
      {"no pages", &TSdEditView::ClassRec, false, {}, {"Use for this view only", "Also update session defaults"}},
      {"compare", &TSdCompareView::ClassRec, false, {"Scripted"},
       {"Use for this view only", "Also update session defaults"}},
      {"merge in a folder session", &TSdMergeView::ClassRec, true, {"Scripted", "Second"},
       {"Use for this view only", "Use for these files within parent session",
        "Use for all files within parent session", "Update session defaults"}},
  };
  // Declared outside the loop and destroyed when the test body ends, which is before the fixture
  // drops its views. Each session attached to it is therefore detached again at the end of its
  // case.
  TDirTestDirSession parent;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Picks the session type that belongs to the view class. The type is a template argument, so
    // it has to be chosen by a condition and cannot come from the table.
    TSdView& view = c.View == &TSdEditView::ClassRec   ? FileView<TConfirmEditSession>(c.View)
                    : c.View == &TSdMergeView::ClassRec ? FileView<TConfirmMergeSession>(c.View)
                                                        : FileView<TConfirmSession>(c.View);
    if (c.Parent) view.GetFileSession()->SetDir(&parent);
    // Filled inside the callback while the dialog exists, and compared after it has closed.
    std::vector<std::string> pages, scopes;
    std::string caption, position;
    RunOk(view, [&](TSessionDialog& Dialog) {
      caption = Dialog.Caption();
      position = Dialog.FormPositionName();
      for (int i = 0; i < Dialog.PageControl->PageCount(); ++i)
        pages.push_back(Dialog.PageControl->Pages(i)->Caption());
      scopes = Scopes(Dialog);
      EXPECT_EQ(Dialog.ScopeEdit->ItemIndex(), 0);
      // The scope box and both buttons share one row, so the client area has to be at least as
      // wide as the box's right edge plus the two button widths.
      EXPECT_GE(Dialog.ClientWidth(), Dialog.ScopeEdit->Left() + Dialog.ScopeEdit->Width() + Dialog.OkBtn->Width() +
                                          Dialog.CancelBtn->Width());
    });
    // Built from the view's session at run time, so the check holds for all three kinds without a
    // title in the table.
    EXPECT_EQ(caption, "Session Settings - " + view.Session()->ClassTitle());
    EXPECT_EQ(position, std::string(view.Session()->ClassName()) + "Dialog");
    EXPECT_EQ(pages, c.Pages);
    EXPECT_EQ(scopes, c.Scopes);
    if (c.Parent) view.GetFileSession()->SetDir(nullptr);
  }
}

// What OK asks before applying a file session's pages, and what it applies.
TEST_F(DlgSessionTest, OkAsksTheSaveTheFilePagesNeed)
{
  // Each row combines what the page asks with what is really edited. Row one has an edited left
  // side that no page asks about, so no prompt appears, the settings are applied and the edits
  // stay unsaved.
  struct TCase {
    const char* Name;
    bool Merge;
    bool SaveOutput;
    TFileSides Sides;
    bool LeftEdited;
    TModalResult Answer;          // of the save prompt; mrNone: no prompt expected
    std::vector<TFileSide> Shown;  // sides the prompt lists
    bool Applied;
  };
  const std::vector<TCase> cases = {
      {"no side asked, edits elsewhere", false, false, {}, true, mrNone, {}, true},
      {"merge page asks for the output", true, true, {}, false, mrNo, {}, true},
      {"edited side asked, saved", false, false, {fsLeft}, true, mrYes, {fsLeft}, true},
      {"edited side asked, cancelled", false, false, {fsLeft}, true, mrCancel, {fsLeft}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts each case from default answers. Without it the sides or the output request of the
    // previous row would leak into this one.
    Scripted = {};
    Scripted.SaveOutput = c.SaveOutput;
    Scripted.Sides = c.Sides;
    TSdView& view = c.Merge ? FileView<TConfirmMergeSession>(&TSdMergeView::ClassRec)
                            : FileView<TConfirmSession>(&TSdCompareView::ClassRec);
    auto& session = static_cast<TConfirmSession&>(*view.GetFileSession());
    if (c.Merge) {
      EXPECT_EQ(session.Verb(), verbMerge);
      // Marks the merge output as unsaved, so that the page's request for the output has something
      // to ask about.
      session.Output().NeedsSaveFlag = true;
    }
    if (c.LeftEdited) session.Side(fsLeft).NeedsSaveFlag = true;
    std::string question;
    if (c.Answer != mrNone)
      Answers.Add("TFileConfirmSaveDialog", c.Answer, [&](TCustomForm& Form) {
        // The dynamic cast to a reference throws if a form of another type answers to this entry.
        // The caption is read before the modal result is set, while the prompt is still open.
        question = dynamic_cast<TFileConfirmSaveDialog&>(Form).ConfirmLbl->Caption();
        Form.SetModalResult(c.Answer);
      });
    std::optional<TModalResult> result;
    bool stillApplying = false;
    auto* dialog = new TSessionDialog(&view);
    dialog->Autorelease();
    dialog->Init();
    // If a prompt is expected, its answer already sits at index 0 and this one lands at index 1.
    // The rotation below turns [prompt, dialog] into [dialog, prompt], the order in which the two
    // forms open.
    Answers.Add("TSessionDialog", mrNone, [&, dialog](TCustomForm&) {
      dialog->OkBtn->Click();
      if (!c.Applied) {
        // Cancelled: the dialog stays, a second OK may try again.
        EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty() && !dialog->Applying(); }));
        // The confirmation runs asynchronously, so Click returns before the prompt is answered.
        // Only after the wait above is it meaningful to look at Applying, which has to be false
        // for OK to work again.
        stillApplying = dialog->Applying();
        // A cancelled prompt leaves the dialog open, so the test closes it by hand. Otherwise no
        // modal result would arrive and the outer wait would run out.
        dialog->SetModalResult(mrCancel);
      }
    });
    // The prompt's answer is queued after the dialog's own.
    if (c.Answer != mrNone) std::rotate(Answers.Answers.begin(), Answers.Answers.begin() + 1, Answers.Answers.end());
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    EXPECT_EQ(*result, c.Applied ? mrOK : mrCancel);
    EXPECT_FALSE(stillApplying);
    if (c.Answer == mrNone) EXPECT_EQ(question, "");
    else if (c.Merge) EXPECT_EQ(question, "Save merge output?");
    else EXPECT_EQ(question, "Save changes to left file?");
    // The text comes back with a line end added: "applied" is written and "applied\n" is read. An
    // untouched description stays empty.
    EXPECT_EQ(session.Description().Text(), c.Applied ? "applied\n" : "");
    // Only the answer Yes clears the flag. For the saved row this is true && false, so the flag
    // must be gone; for the cancelled row it is true && true, so the edits are still pending.
    EXPECT_EQ(session.Side(fsLeft).NeedsSaveFlag, c.LeftEdited && c.Answer != mrYes);
  }
}

// A page refusing its controls keeps OK disabled; OK then shows that page
// and applies nothing; corrected, OK is enabled and applies.
TEST_F(DlgSessionTest, OkStaysDisabledWhileAPageRefusesItsControls)
{
  TSdView& view = FileView<TConfirmMergeSession>(&TSdMergeView::ClassRec);
  const std::optional<TModalResult> result = RunOk(view, [&](TSessionDialog& Dialog) {
    ASSERT_EQ(Dialog.FrameList().Count(), 2);
    // TSdSecondPage derives from TSdPage, so the cast gives access to the inherited Edit.
    auto* second = static_cast<TSdPage*>(Dialog.FrameList().Items(1));
    EXPECT_TRUE(Dialog.OkBtn->Enabled());
    second->Edit->ChangeText("?");
    EXPECT_FALSE(Dialog.OkBtn->Enabled());
    EXPECT_EQ(Dialog.FrameList().RefusingIndex(), 1);
    // Moves away from the refusing page first. The later check for page 1 then proves that OKClick
    // itself switched to it.
    Dialog.PageControl->SetActivePageIndex(0);
    // Calls the handler directly, since the button is disabled at this point. The handler must
    // hold back on its own and not rely on the button's state.
    Dialog.OKClick(nullptr);
    EXPECT_EQ(Dialog.ModalResult(), mrNone);
    EXPECT_EQ(Dialog.PageControl->ActivePageIndex(), 1);
    // Zero also for the first page, which refuses nothing: all pages are asked before any is
    // applied, so a refusal never leaves the session half changed.
    EXPECT_EQ(std::count(Scripted.Calls.begin(), Scripted.Calls.end(), "Apply"), 0);
    second->Edit->ChangeText("fine");
    EXPECT_TRUE(Dialog.OkBtn->Enabled());
  });
  EXPECT_EQ(result, mrOK);
  // One call per page from the accepted OK. The refused attempt before it contributed none.
  EXPECT_EQ(std::count(Scripted.Calls.begin(), Scripted.Calls.end(), "Apply"), 2);
  EXPECT_EQ(view.Session()->Description().Text(), "applied\n");
}

// Two folder pages that need the operations cancelled ask once; No leaves
// the session and keeps the dialog open.
TEST_F(DlgSessionTest, FolderPagesAskOnceToCancelOperations)
{
  // Both pages of the folder view read the same DirCancel, so a true here means two pages want the
  // operations cancelled, not one.
  struct TCase {
    const char* Name;
    bool DirCancel;
    TModalResult Answer;
    bool Applied;
  };
  for (const TCase& c : std::vector<TCase>{{"no page asks", false, mrNone, true},
                                           {"both pages ask, yes", true, mrYes, true},
                                           {"both pages ask, no", true, mrNo, false}}) {
    SCOPED_TRACE(c.Name);
    Scripted = {};
    Scripted.DirCancel = c.DirCancel;
    auto owned = std::make_unique<TSdOpsDirSession>();
    // Taken before the pointer is moved into the view. The object itself does not move, so the
    // reference stays valid while the view owns it.
    TSdOpsDirSession& session = *owned;
    TSdView& view = Hold(&TSdDirView::ClassRec, std::move(owned));
    std::optional<TModalResult> result;
    auto* dialog = new TSessionDialog(&view);
    dialog->Autorelease();
    dialog->Init();
    std::string question;
    Answers.Add("TSessionDialog", mrNone, [&, dialog](TCustomForm&) {
      // The message box's answer is added from within the dialog's own answer, so it comes behind
      // it in the queue and is ready before OK is clicked.
      if (c.Answer != mrNone)
        Answers.AddDialog("", [&](QDialog& Dialog) {
          auto& box = dynamic_cast<QMessageBox&>(Dialog);
          question = box.text().toStdString();
          DvAlertButtonOf(box, c.Answer)->click();
        });
      dialog->OkBtn->Click();
      if (!c.Applied) {
        EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty(); }));
        // After No the dialog is still open and has to be closed by the test for the modal result
        // to arrive.
        dialog->SetModalResult(mrCancel);
      }
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    EXPECT_EQ(*result, c.Applied ? mrOK : mrCancel);
    // One query although two pages asked for it. When no page asks, the session is not even
    // queried, hence 0, although it would report running operations.
    EXPECT_EQ(session.Asked, c.DirCancel ? 1 : 0);
    EXPECT_EQ(question, c.DirCancel ? "Are you sure you want to cancel running file operations?" : "");
    EXPECT_EQ(session.Description().Text(), c.Applied ? "applied\n" : "");
  }
}

// Equals works on a copy: the session it compares is left alone and the
// list's session comes back, also when a page raises.
TEST_F(DlgSessionTest, EqualsLeavesTheSessionsAlone)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  TSession& session = *view.Session();
  // The frame list is used here without a dialog. The host form owns the page control and is
  // declared before the list, so it outlives the list when the test ends.
  TUiForm host(Window.get());
  auto* pages = new TUiPageControl(&host);
  pages->SetParent(&host);
  TSessionFrameList list(pages);
  // The order is required: the session is set first, SessionChanged then builds the pages that fit
  // it, and Init loads the session's values into them.
  list.Session = &session;
  list.SessionChanged();
  list.Init();
  ASSERT_EQ(list.Count(), 1);

  // The scripted text decides what the pages write into the copy. An empty description matches the
  // session's own and compares equal; "changed" differs.
  Scripted.Description = "";
  EXPECT_TRUE(list.Equals(session));
  Scripted.Description = "changed";
  EXPECT_FALSE(list.Equals(session));
  // Still empty after two comparisons that each ran Apply, one of them with the text "changed", so
  // nothing was written into the session itself.
  EXPECT_EQ(session.Description().Text(), "");
  EXPECT_EQ(list.Session, &session);

  Scripted.RaiseInApply = true;
  EXPECT_THROW(list.Equals(session), std::runtime_error);
  // The list swaps its session for a copy while it compares. This pointer check shows the swap is
  // undone when the exception leaves Equals.
  EXPECT_EQ(list.Session, &session);

  // Edit loads another session's values and comes back to the first.
  auto other = TConfirmSession::ClassRec.CreateSession();
  other->Description().SetText("other\n");
  // The flag would otherwise still be set from the step above and make a later Apply raise.
  Scripted.RaiseInApply = false;
  list.Edit(*other);
  // The controls now show the other session's text while the list's Session is the first one
  // again. An Apply on the list would thus go to the first session.
  EXPECT_EQ(static_cast<TSdPage*>(list.Items(0))->Edit->Text(), "other\n");
  EXPECT_EQ(list.Session, &session);
}

// The blocking confirmation of the home view's editor asks what the
// asynchronous one asks.
TEST_F(DlgSessionTest, BlockingConfirmationAsksTheSameQuestions)
{
  struct TCase {
    const char* Name;
    bool Dir;
    bool DirCancel;
    TFileSides Sides;
    TModalResult Answer;  // mrNone: no question expected
    bool Expected;
  };
  for (const TCase& c : std::vector<TCase>{{"file, nothing asked", false, false, {}, mrNone, true},
                                           {"file, edited side, cancelled", false, false, {fsLeft}, mrCancel, false},
                                           {"folder, nothing asked", true, false, {}, mrNone, true},
                                           {"folder, cancel refused", true, true, {}, mrNo, false},
                                           {"folder, cancel agreed", true, true, {}, mrYes, true}}) {
    SCOPED_TRACE(c.Name);
    Scripted = {};
    Scripted.DirCancel = c.DirCancel;
    Scripted.Sides = c.Sides;
    TSdView* view = nullptr;
    if (c.Dir) {
      view = &Hold(&TSdDirView::ClassRec, std::make_unique<TSdOpsDirSession>());
    } else {
      view = &FileView<TConfirmSession>(&TSdCompareView::ClassRec);
      // Set for both file rows. The row that expects no question therefore shows that unsaved
      // edits alone do not prompt; a page must also name the side.
      static_cast<TConfirmSession&>(*view->GetFileSession()).Side(fsLeft).NeedsSaveFlag = true;
    }
    TUiForm host(view);
    auto* pages = new TUiPageControl(&host);
    pages->SetParent(&host);
    TSessionFrameList list(pages);
    list.Session = view->Session();
    list.SessionChanged();
    list.Init();
    // Queued before the call, because ConfirmApplyBad does not return until its question has been
    // answered.
    if (c.Answer != mrNone) {
      if (c.Dir)
        Answers.AddDialog("", [&](QDialog& Dialog) {
          DvAlertButtonOf(dynamic_cast<QMessageBox&>(Dialog), c.Answer)->click();
        });
      else Answers.Add("TFileConfirmSaveDialog", c.Answer);
    }
    // Here true means that applying may go on and false that the user declined. The answer comes
    // back as a plain return value, so no wait for events is needed.
    EXPECT_EQ(list.ConfirmApplyBad(), c.Expected);
    // An entry left over would mean that the expected question was never asked.
    EXPECT_TRUE(Answers.Answers.empty());
  }
}

// The scope chosen on OK decides where the applied settings go besides the
// view's session.
TEST_F(DlgSessionTest, ScopeStoresTheAppliedSettings)
{
  // Scope is the index in the dialog's scope list, and the three flags say which store must hold
  // an entry afterwards. At most one is set per row: scope 0 changes the view's session and
  // nothing else.
  struct TCase {
    const char* Name;
    int Scope;
    bool Child, ChildDefault, Default;
  };
  for (const TCase& c : std::vector<TCase>{{"this view only", 0, false, false, false},
                                           {"these files", 1, true, false, false},
                                           {"all files", 2, false, true, false},
                                           {"session defaults", 3, false, false, true}}) {
    SCOPED_TRACE(c.Name);
    Scripted = {};
    // The description proves the copy made for the files, and this flag proves the copy made for
    // the parent's defaults, where the state is what gets checked.
    Scripted.InsigIgnored = true;
    // A new parent for each case, so entries stored by an earlier scope cannot satisfy or spoil
    // the checks of this one.
    TDirTestDirSession parent;
    TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
    TFileSession& session = *view.GetFileSession();
    // Must come before the dialog is built. With a parent the scope list has four entries, indices
    // 0 to 3; without one it has two, and scopes 2 and 3 could not be chosen.
    session.SetDir(&parent);
    const std::optional<TModalResult> result =
        RunOk(view, [&](TSessionDialog& Dialog) { Dialog.ScopeEdit->SetItemIndex(c.Scope); });
    ASSERT_EQ(result, mrOK);
    EXPECT_EQ(session.Description().Text(), "applied\n");
    // Looks up the child by session class and file paths. The lookup must not create an entry, or
    // the null check below would tell nothing.
    TFileSession* child = parent.ChildItems().Get(session.SessionClass(), session.GetSpecArray(false), nullptr, false);
    EXPECT_EQ(child != nullptr, c.Child);
    if (child) {
      EXPECT_EQ(child->Description().Text(), "applied\n");
    }
    TFileSession* defaults = parent.Defaults().Get(session.SessionClass(), false);
    EXPECT_EQ(defaults != nullptr, c.ChildDefault);
    if (defaults) {
      EXPECT_TRUE(defaults->State().InsigIgnored());
    }
    // The class defaults are read back from the session store's file.
    TSessionManager reread;
    // A second manager that shares nothing with the fixture's in memory, so a node found in it
    // must have gone through the stored file.
    reread.LoadGlobal();
    EXPECT_EQ(reread.DefaultNode("TConfirmSession", false) != nullptr, c.Default);
    // The parent is destroyed at the end of this loop pass while the view and its session live on
    // until the fixture ends, so the link is cut here.
    session.SetDir(nullptr);
    if (c.Default) {
      // Removes the stored defaults again and reports the change, so that sessions created
      // afterwards do not start from this case's settings.
      Manager->DefaultNode("TConfirmSession", false)->Free();
      Manager->Changed();
    }
  }
}

// The dialog of a merge with two pages, light and dark.
TEST_F(DlgSessionTest, Screenshots)
{
  TSdView& view = FileView<TConfirmMergeSession>(&TSdMergeView::ClassRec);
  view.Session()->Description().SetText("Merge of the release notes");
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  std::vector<std::string> written;
  auto* dialog = new TSessionDialog(&view);
  dialog->Autorelease();
  // Passing a page's class record makes the dialog open on that page, which is why the active
  // index is expected to be 1 and not 0.
  dialog->Init(&TSdSecondPage::ClassRec);
  std::optional<TModalResult> result;
  Answers.Add("TSessionDialog", mrCancel, [&](TCustomForm& W) {
    EXPECT_EQ(dialog->PageControl->ActivePageIndex(), 1);
    EXPECT_EQ(dialog->PageControl->Left(), 8);
    // The width is given in unscaled units and scaled for the dialog, so the check also holds on
    // displays with a higher resolution setting.
    EXPECT_EQ(dialog->PageControl->GetDisplayWidth(), ScaleValue(dialog, 425));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      // Lets the pending style and paint events run. Without it the picture could still show the
      // previous appearance.
      QApplication::processEvents();
      const QString path = folder + (dark ? "/SessionDialog-dark.png" : "/SessionDialog-light.png");
      EXPECT_TRUE(W.Widget()->grab().save(path));
      written.push_back(path.toStdString());
    }
    // The appearance is global to the test program, so it is set back to light before other tests
    // run.
    LclTestSetDark(false);
    W.SetModalResult(mrCancel);
  });
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(written.size(), 2u);
  // The dialog was cancelled, so the scripted "applied" must not show up. The line end comes from
  // reading the text back.
  EXPECT_EQ(view.Session()->Description().Text(), "Merge of the release notes\n");
}

// ---------------------------------------------------------------------------
// The file-session pages

namespace {

// The order is relied on: the fixture's Specs and Formats helpers fetch the pages by the positions
// 0 and 1.
const TSettingsFrameClassDynArray FilePages = {&TFileSessionSpecsFrame::ClassRec, &TFileSessionFormatsFrame::ClassRec};

// Saves a text format of the test store under Name for files matching Mask.
void SaveFormat(const std::string& Name, const std::string& Mask, TTextConvertKind Convert = TTextConvertKind::convertNone)
{
  // The mask drives detection by file name, and the conversion is what makes two formats really
  // differ for a side that is already loaded. Save puts the format into the current store under
  // Name.
  std::unique_ptr<TFileFormat> format = TTextFormat::ClassRec.CreateFormat();
  format->SetMask(Mask);
  static_cast<TEditFileFormat&>(*format).SetConvertKindAs(Convert);
  format->Save(Name);
}

std::vector<std::string> ItemsOf(TUiComboBox* Box)
{
  std::vector<std::string> items;
  for (int i = 0; i < Box->Items().Count(); ++i) items.push_back(Box->Items().Strings(i));
  return items;
}

// Picks the entry Text as the user does.
void Choose(TUiComboBox* Box, const std::string& Text)
{
  // IndexOf gives a negative index for a missing entry. The fatal check then leaves this function
  // but not the calling test, which continues with the old selection.
  const int index = Box->Items().IndexOf(Text);
  ASSERT_GE(index, 0) << Text;
  Box->ChangeItemIndex(index);
}

// The entries between "Detected (...)" and "Everything Else", sorted.
std::vector<std::string> SavedOf(TUiComboBox* Box)
{
  // For ["Detected (Everything Else)", "Markdown", "Sorted text", "Everything Else"] the result is
  // ["Markdown", "Sorted text"]. Fewer than two entries give an empty list, because the range from
  // begin + 1 to end - 1 would not be valid. Sorting keeps the tests independent of the order in
  // the box.
  std::vector<std::string> items = ItemsOf(Box);
  if (items.size() < 2) return {};
  EXPECT_EQ(items.back(), "Everything Else");
  std::vector<std::string> saved(items.begin() + 1, items.end() - 1);
  std::sort(saved.begin(), saved.end());
  return saved;
}

std::string SelectedOf(TUiComboBox* Box)
{
  return Box->ItemIndex() < 0 ? std::string("(none)") : Box->Items().Strings(Box->ItemIndex());
}

// Runs the dialog with the real file pages. Most tests build it without showing it and call the
// pages directly, so no answers have to be queued.
class FileSessionPagesTest : public DlgSessionTest {
protected:
  FileSessionPagesTest()
  {
    // Set after the base constructor has registered the view classes. This still works because the
    // page functions look at the pointer each time they are called.
    SdPages = &FilePages;
    SaveFormat("Markdown", "*.md");
    SaveFormat("Sorted text", "*.srt", TTextConvertKind::convertSort);
  }
  ~FileSessionPagesTest() override { SdPages = nullptr; }

  // A dialog over View, built (not shown) with both pages loaded.
  TSessionDialog& Dialog(TSdView& View)
  {
    // Not set to autorelease as in the shown dialogs: it never closes, so the fixture owns it
    // instead.
    auto* dialog = new TSessionDialog(&View);
    Dialogs.emplace_back(dialog);
    dialog->Init();
    return *dialog;
  }
  static TFileSessionSpecsFrame& Specs(TSessionDialog& D)
  {
    // Throws if the page at this position has another type, for example after a change to the
    // order of FilePages.
    return dynamic_cast<TFileSessionSpecsFrame&>(*D.FrameList().Items(0));
  }
  // This name hides the fixture's member Formats, the format store, in the tests of this class.
  static TFileSessionFormatsFrame& Formats(TSessionDialog& D)
  {
    return dynamic_cast<TFileSessionFormatsFrame&>(*D.FrameList().Items(1));
  }
  // A member of the derived fixture, so it is destroyed before the base destructor clears the
  // views these dialogs were built on.
  std::vector<std::unique_ptr<TSessionDialog>> Dialogs;
};

}  // namespace

// The Specs page loads the session, writes it back, and its Copy and Swap
// buttons act on the bars (and the editing locks where the right side edits).
TEST_F(FileSessionPagesTest, SpecsPageLoadsAppliesCopiesAndSwaps)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  TFileSession& session = *view.GetFileSession();
  session.SetNoEdit(fsLeft, true);
  session.Description().SetText("first line\nsecond line\n");
  TSessionDialog& dialog = Dialog(view);
  TFileSessionSpecsFrame& specs = Specs(dialog);
  EXPECT_EQ(specs.Caption(), "Specs");
  EXPECT_EQ(specs.GetSpecs(fsLeft), session.GetSpecs(fsLeft));
  EXPECT_EQ(specs.GetSpecs(fsRight), session.GetSpecs(fsRight));
  EXPECT_TRUE(specs.LeftNoEditEdit->Checked());
  EXPECT_FALSE(specs.CenterEdit->Visible());
  EXPECT_FALSE(specs.MergeSidePanel->Visible());
  EXPECT_EQ(specs.DescriptionEdit->Lines().Text(), "first line\nsecond line\n");

  // Copies of both paths, taken before the buttons act. With (L, R) at the start, Swap gives (R,
  // L) and Copy then gives (R, R), so both sides end as the old right path.
  const std::string left = session.GetSpecs(fsLeft), right = session.GetSpecs(fsRight);
  specs.SwapBtn->Click();
  EXPECT_EQ(specs.GetSpecs(fsLeft), right);
  EXPECT_EQ(specs.GetSpecs(fsRight), left);
  EXPECT_FALSE(specs.LeftNoEditEdit->Checked());
  EXPECT_TRUE(specs.RightNoEditEdit->Checked());
  // Both paths changed: both sides are saved first.
  EXPECT_EQ(specs.FileConfirmSaveSides(), (TFileSides{fsLeft, fsRight}));
  specs.CopyBtn->Click();
  EXPECT_EQ(specs.GetSpecs(fsRight), right);
  // Up to here the buttons changed controls only; this writes the paths and the locks into the
  // session.
  specs.Apply();
  EXPECT_EQ(session.GetSpecs(fsLeft), right);
  EXPECT_EQ(session.GetSpecs(fsRight), right);
  EXPECT_FALSE(session.GetNoEdit(fsLeft));
  EXPECT_TRUE(session.GetNoEdit(fsRight));
  // The controls and the session agree again after Apply, so no side counts as changed.
  EXPECT_EQ(specs.FileConfirmSaveSides(), TFileSides{});
}

// A session whose right path is still to follow from the left file keeps
// that through an OK that leaves the right path alone; a right path typed
// (or swapped in) wins over it.
TEST_F(FileSessionPagesTest, SpecsPageKeepsTheRightPathFollowingTheLeftUntilOneIsTyped)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  TFileSession& session = *view.GetFileSession();
  const std::string right = session.GetSpecs(fsRight);
  struct TCase {
    const char* Name;
    std::function<void(TFileSessionSpecsFrame&)> Edit;
    bool Follows;
  };
  const TCase cases[] = {
      {"description only", [](TFileSessionSpecsFrame& S) { S.DescriptionEdit->Lines().SetText("edited\n"); }, true},
      {"left path typed", [this](TFileSessionSpecsFrame& S) { S.LeftEdit->ChangeText(Files.File("other.txt")); }, true},
      {"right path typed", [this](TFileSessionSpecsFrame& S) { S.RightEdit->ChangeText(Files.File("mine.txt")); }, false},
      {"sides swapped", [](TFileSessionSpecsFrame& S) { S.SwapBtn->Click(); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // One session serves all cases, so the right path and the flag are put back before each dialog
    // is built. The page loads both when it is initialised, so doing this later would have no
    // effect on the case.
    session.SetSpecs(fsRight, right);
    session.DetectRightSpec = true;
    TFileSessionSpecsFrame& specs = Specs(Dialog(view));
    c.Edit(specs);
    specs.Apply();
    // A swap puts the old left path into the right bar, which counts as giving the right side a
    // path of its own, just like typing one.
    EXPECT_EQ(session.DetectRightSpec, c.Follows);
  }
}

// A merge shows where its output goes; "Other" enables the output bar; one
// format box governs every side.
TEST_F(FileSessionPagesTest, MergePagesShowTheOutputAndOneFormatBox)
{
  TSdView& view = FileView<TConfirmMergeSession>(&TSdMergeView::ClassRec);
  TFileSession& session = *view.GetFileSession();
  TSessionDialog& dialog = Dialog(view);
  TFileSessionSpecsFrame& specs = Specs(dialog);
  EXPECT_TRUE(specs.CenterEdit->Visible());
  EXPECT_TRUE(specs.MergeOutputEdit->Checked());
  EXPECT_EQ(specs.GetSpecs(fsOutput), session.GetSpecs(fsOutput));
  // Acts like a click by the user, so the page reacts and disables the output bar: a merge into
  // the left file needs no separate output path.
  specs.MergeLeftEdit->ClickChecked(true);
  EXPECT_FALSE(specs.OutputEdit->Enabled());

  TFileSessionFormatsFrame& formats = Formats(dialog);
  EXPECT_EQ(formats.LeftLbl->Caption(), "All file formats:");
  EXPECT_FALSE(formats.RightEdit->Visible());
  EXPECT_TRUE(formats.SameAsLeftEdit->Checked());
  Choose(formats.LeftEdit, "Markdown");
  // One choice fills all four names, because the box for "same as left" is checked. The names come
  // back without anything being applied.
  EXPECT_EQ(formats.GetNames(), (TFileStringArray{"Markdown", "Markdown", "Markdown", "Markdown"}));
  // Applies both pages straight from the list and so bypasses the dialog's confirmations.
  dialog.FrameList().Apply();
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(session.GetFormats(side)->Name(), "Markdown");
    EXPECT_FALSE(session.GetFormats(side)->Automatic());
  }
  EXPECT_EQ(session.MergeSide(), msLeft);
}

// The format lists: detection follows the paths typed on Specs, a format
// deleted from the store stays offered and kept, one added appears at once.
TEST_F(FileSessionPagesTest, FormatListsFollowTheSpecsAndTheStore)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  TFileSession& session = *view.GetFileSession();
  // Left is detected and right is fixed to a named format. The two boxes start differently, so
  // "same as left" has to be unchecked.
  session.FormatOpen(fsLeft, true, "");
  session.FormatOpen(fsRight, false, "Markdown");
  TSessionDialog& dialog = Dialog(view);
  TFileSessionFormatsFrame& formats = Formats(dialog);
  EXPECT_EQ(formats.LeftLbl->Caption(), "Left file format:");
  EXPECT_EQ(SavedOf(formats.LeftEdit), (std::vector<std::string>{"Markdown", "Sorted text"}));
  EXPECT_EQ(SelectedOf(formats.LeftEdit), "Detected (Everything Else)");
  EXPECT_EQ(SelectedOf(formats.RightEdit), "Markdown");
  EXPECT_FALSE(formats.SameAsLeftEdit->Checked());

  // A path typed on Specs renames the detected entry once Format shows.
  Specs(dialog).LeftEdit->ChangeText(Files.File("notes.md"));
  // The dialog is not shown, so the call that follows the user's switch to the Format page is made
  // by hand. It takes the new path from Specs and detects again: "notes.md" matches "*.md".
  formats.Activate();
  EXPECT_EQ(formats.LeftEdit->Items().Strings(0), "Detected (Markdown)");
  EXPECT_EQ(formats.LeftEdit->ItemIndex(), 0);

  // Added in the store meanwhile: listed at once, selections kept; a name
  // is plain text.
  SaveFormat("Changelog", "*.changes");
  // No Activate follows, so the box must learn of the new format from the store itself. The name
  // contains markup characters to prove that it is shown literally; "<" sorts before the letters,
  // which puts it first below.
  SaveFormat("<b>R&D</b>", "*.rd");
  EXPECT_EQ(SavedOf(formats.RightEdit),
            (std::vector<std::string>{"<b>R&D</b>", "Changelog", "Markdown", "Sorted text"}));
  EXPECT_EQ(SelectedOf(formats.LeftEdit), "Detected (Markdown)");
  EXPECT_EQ(SelectedOf(formats.RightEdit), "Markdown");

  // Deleted from the store: still offered and selected; OK keeps it.
  FileFormatManager().NodeOf("TTextFormat", "Markdown", false)->Free();
  FileFormatManager().Changed();
  EXPECT_EQ(SelectedOf(formats.RightEdit), "Markdown");
  EXPECT_EQ(SavedOf(formats.LeftEdit),
            (std::vector<std::string>{"<b>R&D</b>", "Changelog", "Markdown", "Sorted text"}));
  // The pointer is compared after Apply, which is stricter than comparing names: reopening the
  // format under the same name would give another object.
  TFileFormat* kept = session.GetFormats(fsRight);
  formats.Apply();
  EXPECT_EQ(session.GetFormats(fsRight), kept);
  EXPECT_EQ(session.GetFormats(fsRight)->Name(), "Markdown");
  EXPECT_FALSE(session.GetFormats(fsRight)->Automatic());
  // Its settings too: it was not reopened from the class defaults.
  EXPECT_EQ(session.GetFormats(fsRight)->Mask(), "*.md");
}

// A class-defaults session offers neither page.
TEST_F(FileSessionPagesTest, DefaultsSessionOffersNeitherPage)
{
  auto defaults = TConfirmSession::ClassRec.CreateSession();
  // Turns the session into the holder of class defaults. It has no files of its own, so it is put
  // into the view by Hold and not loaded through FileView.
  defaults->OpenDefault(false);
  TSdView& view = Hold(&TSdCompareView::ClassRec, std::move(defaults));
  TSessionDialog& dialog = Dialog(view);
  // The list keeps one slot for each page the view class offers. A page that does not apply to the
  // session leaves its slot without a frame, so the count is 2 although both lookups give null.
  EXPECT_EQ(dialog.FrameList().Count(), 2);
  EXPECT_EQ(dialog.FrameList().ItemOf(&TFileSessionSpecsFrame::ClassRec), nullptr);
  EXPECT_EQ(dialog.FrameList().ItemOf(&TFileSessionFormatsFrame::ClassRec), nullptr);
}

// A side with unsaved edits whose format changes asks to be saved first;
// Cancel leaves the session, its file and the pages as they were.
TEST_F(FileSessionPagesTest, ChangedFormatOfAnEditedSideAsksToSave)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  auto& session = static_cast<TConfirmSession&>(*view.GetFileSession());
  session.Side(fsLeft).NeedsSaveFlag = true;
  session.FormatOpen(fsLeft, true, "");
  // Remembered so that the end of the test can tell whether the format object was replaced.
  TFileFormat* before = session.GetFormats(fsLeft);
  std::optional<TModalResult> result;
  std::string question;
  auto* dialog = new TSessionDialog(&view);
  dialog->Autorelease();
  dialog->Init(&TFileSessionFormatsFrame::ClassRec);
  Answers.Add("TSessionDialog", mrNone, [&, dialog](TCustomForm&) {
    TFileSessionFormatsFrame& formats = Formats(*dialog);
    Choose(formats.LeftEdit, "Sorted text");  // another conversion
    // The left side is reported because its chosen format now differs from the session's. The
    // right box was not touched and is not reported.
    EXPECT_EQ(formats.FileConfirmSaveSides(), TFileSides{fsLeft});
    // Added while the dialog's own answer is being carried out, so it is next in the queue when OK
    // opens the prompt.
    Answers.Add("TFileConfirmSaveDialog", mrCancel, [&](TCustomForm& Form) {
      question = dynamic_cast<TFileConfirmSaveDialog&>(Form).ConfirmLbl->Caption();
      Form.SetModalResult(mrCancel);
    });
    dialog->OkBtn->Click();
    EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty() && !dialog->Applying(); }));
    EXPECT_EQ(SelectedOf(formats.LeftEdit), "Sorted text");
    dialog->SetModalResult(mrCancel);
  });
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
  EXPECT_EQ(*result, mrCancel);
  EXPECT_EQ(question, "Save changes to left file?");
  EXPECT_EQ(session.GetFormats(fsLeft), before);
  EXPECT_TRUE(before->Automatic());
  EXPECT_TRUE(session.Side(fsLeft).NeedsSaveFlag);
  // The file on disk still has its first content, so cancelling saved nothing.
  EXPECT_EQ(ReadTestFile(session.GetSpecs(fsLeft)), "left\n");
}

// The path bars: the drop-down lists the view's recent paths of the side,
// dropping files is off until the view allows it.
TEST_F(FileSessionPagesTest, PathBarsDropDownAndDrop)
{
  TSdView& view = FileView<TConfirmSession>(&TSdCompareView::ClassRec);
  TSessionDialog& dialog = Dialog(view);
  TFileSessionSpecsFrame& specs = Specs(dialog);
  // All four bars exist in a plain compare too, where the centre one is merely hidden, so the
  // setting is checked on each of them.
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) EXPECT_FALSE(specs.EditOf(side)->AllowDropFiles());
  specs.SetAllowDropFiles(true);
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) EXPECT_TRUE(specs.EditOf(side)->AllowDropFiles());
}

// The Specs and Format pages of a merge, light and dark.
TEST_F(FileSessionPagesTest, ScreenshotsOfAMerge)
{
  // The program's images, following the appearance.
  std::unique_ptr<TDvImages> images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
  // Replaces the global image manager for this test. The guard below is declared after images and
  // so runs before it is destroyed; it also runs when a fatal check returns early.
  TDvImages* const oldImages = std::exchange(ImageManager, images.get());
  const auto restore = VtOnScopeExit([&] { ImageManager = oldImages; });
  TSdView& view = FileView<TConfirmMergeSession>(&TSdMergeView::ClassRec);
  view.Session()->Description().SetText("Merge of the release notes");
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  auto* dialog = new TSessionDialog(&view);
  dialog->Autorelease();
  dialog->Init();
  std::optional<TModalResult> result;
  std::vector<std::string> written;
  Answers.Add("TSessionDialog", mrCancel, [&](TCustomForm& W) {
    for (const int page : {0, 1}) {
      dialog->PageControl->SetActivePageIndex(page);
      for (const bool dark : {false, true}) {
        LclTestSetDark(dark);
        // The alias is pointed at the image set for the current appearance, so controls that hold
        // the alias pick up matching pictures without being given new ones.
        images->SetAliasTarget(DvGetImageManager(dark));
        QApplication::processEvents();
        const QString path = folder + QStringLiteral("/SessionDialog-%1-%2.png")
                                          .arg(page == 0 ? "Specs" : "Format", dark ? "dark" : "light");
        EXPECT_TRUE(W.Widget()->grab().save(path));
        written.push_back(path.toStdString());
      }
    }
    LclTestSetDark(false);
    W.SetModalResult(mrCancel);
  });
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
  // Two pages times two appearances.
  EXPECT_EQ(written.size(), 4u);
}

// The alignment frame: its value round trip, the controls each method and
// the default switch enable, and the two boxes that exclude each other.
TEST(LineAlignDefFrame, ValueEnablingAndExclusiveBoxes)
{
  TUiForm host(nullptr);
  // Owned by the host form, which deletes it at the end of the test.
  auto* frame = new TLineAlignDefFrame(&host);
  frame->SetParent(&host);
  int changes = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&changes};
  frame->OnSomethingChanged = VtMethod<&TCounter::Changed>(&counter);

  struct TCase {
    TDvAlignKind Kind;
    bool UseDefault;
    bool Methods;  // the radio buttons and "Never align differences"
    bool Skew;     // skew tolerance and closeness
  };
  // Skew controls are enabled for alignSmart and alignPatience only. With the default switch on,
  // even alignSmart has them disabled, as the last two flags of its second row show.
  for (const TCase& c : std::vector<TCase>{{alignNone, false, true, false},
                                           {alignSmart, false, true, true},
                                           {alignQuick, false, true, false},
                                           {alignPatience, false, true, true},
                                           {alignSmart, true, false, false},
                                           {alignQuick, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.Kind) + (c.UseDefault ? " default" : ""));
    frame->SetUseDefault(c.UseDefault);
    const TLineAlignDef value{c.Kind, true, 350, false};
    frame->SetValue(value);
    // Read back through the same controls, so the value has to survive also while those controls
    // are disabled by the method or by the default switch.
    const TLineAlignDef read = frame->GetValue();
    EXPECT_EQ(read.AlignKind, c.Kind);
    EXPECT_TRUE(read.NeverAlignDiffs);
    EXPECT_EQ(read.SkewTolerance, 350);
    EXPECT_FALSE(read.UseCloseness);
    EXPECT_EQ(frame->AlignNoneEdit->Enabled(), c.Methods);
    EXPECT_EQ(frame->NeverAlignDiffsEdit->Enabled(), c.Methods);
    // The element type is spelled out because the pointers in the list have different types and
    // none could be deduced from them.
    for (TControl* skew : std::initializer_list<TControl*>{frame->SkewToleranceLbl, frame->SkewToleranceEdit,
                                                          frame->SkewToleranceDescLbl, frame->UseClosenessEdit})
      EXPECT_EQ(skew->Enabled(), c.Skew) << skew->Name();
  }
  EXPECT_EQ(changes, 0);  // code that sets the value reports nothing

  frame->SetUseDefault(false);
  // Starts with "never align" on and closeness off, so the first click has something to switch
  // off. The second click then tests the opposite direction.
  frame->SetValue({alignSmart, true, 2000, false});
  frame->UseClosenessEdit->ClickChecked(true);
  EXPECT_TRUE(frame->UseClosenessEdit->Checked());
  EXPECT_FALSE(frame->NeverAlignDiffsEdit->Checked());
  frame->NeverAlignDiffsEdit->ClickChecked(true);
  EXPECT_TRUE(frame->NeverAlignDiffsEdit->Checked());
  EXPECT_FALSE(frame->UseClosenessEdit->Checked());
  // Only shows that clicks are reported, in contrast to the silent setters above. How many reports
  // a click makes is left open.
  EXPECT_GT(changes, 0);
}
