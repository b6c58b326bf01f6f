// The file view's command rules, its own keys and undo and redo, on real
// windows offscreen over real text sessions: real files, real edits of the
// text views (a Take), a real tool (a shell script that writes its
// arguments to a file), the alerts answered from the queue.
#include "ViewTextTestSupport.h"

#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtShortCuts.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include <map>

namespace {

// An edit that does its work but reports an error when undone or redone.
class TFailingEditItem : public TVtEditItem {
public:
  // Adding succeeds, while undoing and redoing set the error. The item can therefore be put on the
  // stack without trouble and fails from the first undo on.
  void Edit(TVtEditKind Kind) override { FError = Kind != ekAdd; }
  bool Error() const override { return FError; }

private:
  bool FError = false;
};

}  // namespace

// Fixture for the command rules: it turns the look of commands and menu items into short words,
// adds tools that leave a trace in a file, and answers alerts.
class ViewFileEnableTest : public ViewTextTest {
protected:
  // How a command shows: "none" (the module lacks it), "hidden", "off"
  // (shown, disabled) or "on".
  static std::string State(TSessionView* View, const std::string& Name)
  {
    const TUiAction* action = View->FindAction(Name);
    if (!action) return "none";
    // Hidden is tested first, so an action that is both invisible and disabled reads as "hidden";
    // "off" always means that it can be seen.
    return !action->Visible() ? "hidden" : action->Enabled() ? "on" : "off";
  }
  // The same words for a menu item. A null item reads as "none", so a submenu entry that was never
  // created shows up as a failed comparison and not as a crash.
  static std::string State(const TMenuItem* Item)
  {
    if (!Item) return "none";
    return !Item->Visible() ? "hidden" : Item->Enabled() ? "on" : "off";
  }
  static std::map<std::string, std::string> States(TSessionView* View, const std::vector<std::string>& Names)
  {
    // A map sorted by name, so whole tables can be compared at once and a failure prints the
    // commands with their states.
    std::map<std::string, std::string> states;
    for (const std::string& name : Names) states[name] = State(View, name);
    return states;
  }

  // CurSide becomes Side and the rules run again.
  static void SetCur(TFileView* View, TFileSide Side)
  {
    // The field is set directly, so the rules have to be run by hand afterwards; without that the
    // commands would still show the state for the previous side.
    View->CurSide = Side;
    View->EnableControls();
  }

  // An Open With entry running the test's tool with Args after the output
  // file; the tool writes each argument on a line.
  TOpenWithItem& AddTool(const std::string& Description, const std::string& Args, TShortCut Key)
  {
    // The first argument is the output file; shift drops it and the loop writes the rest one per
    // line. A tool "First" with %f, run on right.txt, leaves the path of right.txt and a line feed
    // in First.out.
    const std::string script =
        Write("run.sh", "OUT=\"$1\"; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n");
    TOpenWithList& list = GetDvPrefs().OpenWiths();
    // The list in the preferences keeps the item; the reference handed back lets a test change it
    // further. Tools are listed in the order they are added, which decides between tools with the
    // same key.
    TOpenWithItem* item = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
    item->SetDescription(Description);
    // The script and the output path are quoted because the test folder may contain spaces. Args
    // comes last and unquoted, so it may hold several arguments.
    item->SetCmdLine("/bin/sh \"" + script + "\" \"" + Files.File(Description + ".out") + "\" " + Args);
    item->SetWaitFor(true);
    item->SetShortCut(Key);
    return *item;
  }
  // What the tool of that description wrote; empty when it did not run.
  std::string ToolOutput(const std::string& Description)
  {
    const std::string out = Files.File(Description + ".out");
    // A missing file gives the text "(not run)", which differs from the empty text of a tool that
    // ran without arguments.
    return std::filesystem::exists(out) ? ReadTestFile(out) : std::string("(not run)");
  }
  static void WaitTool(TFileView* View)
  {
    // ChildContext is set while a tool runs and null otherwise. It is null before a start as well,
    // so this belongs after the key or command that launches the tool.
    EXPECT_TRUE(FvUntil(std::function<bool()>([View] { return View->ChildContext == nullptr; })));
    FvProcess();
  }

  // The text of the next alert, answered with OK.
  void AnswerAlert(std::string& Shown)
  {
    // Has to be queued before the command that raises the alert. Shown is captured by reference
    // and filled in when the alert appears, so the caller's string must live until then.
    Answers.AddDialog({}, [&Shown](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr);
      Shown = box->text().toStdString();
      DvAlertButtonOf(*box, mrOK)->click();
    });
  }

  // The queue of prepared answers; a test can wait for it to become empty to know that its alert
  // has been dealt with.
  TDvSessionAnswers Answers;
};

// ---------------------------------------------------------------------------
// The rule table

TEST_F(ViewFileEnableTest, CommandsFollowTheSessionWhileLoadingLoadedFailedAndEdited)
{
  const std::string left = Write("left.txt", "one\ntwo\n");
  const std::string right = Write("right.txt", "one\nthree\n");
  const std::string missing = Files.File("missing.txt");
  const std::vector<std::string> names = {"Swap", "Report", "Info", "SaveAs", "SaveAsLocal", "Save", "Undo",
                                          "Redo", "Open", "DiffFileNext", "CopyFileRight", "TakeFileLeft"};

  // While the comparison loads: Swap and Save As wait for it.
  TFvView* view = NewView();
  // Read before the load starts, so that the wait below recognises the end of this very run.
  const int finished = view->Finished;
  view->Specs().Edits[fsLeft]->SetText(left);
  view->Specs().Edits[fsRight]->SetText(right);
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  // No events are processed between accepting and this check, so the job is still under way and
  // the states below are those of a loading session.
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsRunning);
  EXPECT_EQ(State(view, "Swap"), "off");
  EXPECT_EQ(State(view, "SaveAs"), "off");
  // Whether the command is hidden or disabled is left open here; it just must not be available
  // during the load.
  EXPECT_NE(State(view, "Report"), "on");
  EXPECT_NE(State(view, "Info"), "on");
  WaitLoaded(view, finished);

  // The comparison stands alone, without a folder view, so the commands that step through or copy
  // files are hidden. Save is shown but off, because nothing has been edited.
  const std::map<std::string, std::string> loaded = {
      {"Swap", "on"},         {"Report", "hidden"},       {"Info", "hidden"},        {"SaveAs", "on"},
      {"SaveAsLocal", "on"},  {"Save", "off"},            {"Undo", "off"},           {"Redo", "off"},
      {"Open", "on"},         {"DiffFileNext", "hidden"}, {"CopyFileRight", "hidden"}, {"TakeFileLeft", "hidden"},
  };
  EXPECT_EQ(States(view, names), loaded);
  EXPECT_FALSE(view->Specs().SaveBtns[fsLeft]->Enabled());
  EXPECT_FALSE(view->Specs().SaveBtns[fsRight]->Enabled());

  // An unsaved edit of the left side: its Save and its save button, and undo.
  Edit(view, fsLeft);
  FvProcess();
  // Save follows the current side, so the same edit gives "on" with the left side current and
  // "off" with the right. The save buttons belong to a side and do not depend on the current one.
  SetCur(view, fsLeft);
  EXPECT_EQ(State(view, "Save"), "on");
  EXPECT_EQ(State(view, "Undo"), "on");
  EXPECT_EQ(State(view, "Redo"), "off");
  EXPECT_TRUE(view->Specs().SaveBtns[fsLeft]->Enabled());
  EXPECT_FALSE(view->Specs().SaveBtns[fsRight]->Enabled());
  SetCur(view, fsRight);
  EXPECT_EQ(State(view, "Save"), "off");
  view->GetSession()->EditStack().Clear();

  // A side that failed to load cannot be saved under another name.
  TFvView* failed = NewView();
  Load(failed, {{fsLeft, missing}, {fsRight, right}});
  // Makes sure the side really failed; otherwise the disabled Save As below could have another
  // reason.
  ASSERT_NE(failed->GetSession()->GetCon(fsLeft)->ErrorMsg(), "");
  SetCur(failed, fsLeft);
  EXPECT_EQ(State(failed, "SaveAs"), "off");
  EXPECT_EQ(State(failed, "SaveAsLocal"), "off");
  // A failed side does not block swapping: the command belongs to the session as a whole and not
  // to the current side.
  EXPECT_EQ(State(failed, "Swap"), "on");
  SetCur(failed, fsRight);
  // The right side of the same session loaded, so Save As is back. The job status is printed on
  // failure to tell a rule problem from an unfinished load.
  EXPECT_EQ(State(failed, "SaveAs"), "on") << "status " << int(failed->GetSession()->JobStatus());
}

// The folder view is asked through a callback, and its answer must show in the child. Once the
// session is cut off from the folder, the same commands have to disappear.
TEST_F(ViewFileEnableTest, AChildOfAFolderComparisonLetsTheFolderViewDecideItsCopyCommands)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  // The folder view offers its children only the copy to the right.
  TFvDirView* dir = NewDirView(false);
  ASSERT_NE(dir->GetDirSession(), nullptr);
  // The two flags are visible and enabled: true, true reads as "on", true, false as "off" and
  // false, false as "hidden". The four commands cover the three outcomes.
  dir->CopyEnable = [](TFileView& Child) {
    UiEnable(Child.FindAction("CopyFileRight"), true, true);
    UiEnable(Child.FindAction("CopyFileLeft"), true, false);
    UiEnable(Child.FindAction("TakeFileLeft"), false, false);
    UiEnable(Child.FindAction("TakeFileRight"), false, false);
  };
  TFvView* view = LoadChild(dir, {left, right, "", ""});
  ASSERT_EQ(view->ParentDirView(), dir);

  // Loading may already have asked the folder view, so the record is emptied first. The check
  // after EnableControls then proves exactly one question, about this view.
  dir->Asked.clear();
  view->EnableControls();
  EXPECT_EQ(dir->Asked, std::vector<TView*>{view});
  const std::vector<std::string> names = {"CopyFileRight", "CopyFileLeft", "TakeFileLeft", "TakeFileRight",
                                          "DiffFileNext", "DiffFilePrev"};
  // The step commands are not touched by the callback, so their "on" comes from the child's own
  // rules for having a folder.
  EXPECT_EQ(States(view, names), (std::map<std::string, std::string>{{"CopyFileRight", "on"},
                                                                     {"CopyFileLeft", "off"},
                                                                     {"TakeFileLeft", "hidden"},
                                                                     {"TakeFileRight", "hidden"},
                                                                     {"DiffFileNext", "on"},
                                                                     {"DiffFilePrev", "on"}}));
  // On its own again: the copy commands and the difference files go.
  view->GetSession()->SetDir(nullptr);
  view->EnableControls();
  EXPECT_EQ(States(view, names), (std::map<std::string, std::string>{{"CopyFileRight", "hidden"},
                                                                     {"CopyFileLeft", "hidden"},
                                                                     {"TakeFileLeft", "hidden"},
                                                                     {"TakeFileRight", "hidden"},
                                                                     {"DiffFileNext", "hidden"},
                                                                     {"DiffFilePrev", "hidden"}}));
}

TEST_F(ViewFileEnableTest, OpenWithCommandsAndSubmenusFollowTheFileOfEachSide)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string patchFile = Write("change.patch", "--- a\n+++ b\n@@ -1 +1 @@\n-one\n+two\n");
  const std::vector<std::string> names = {"AssocApp", "RevealInFinder", "OpenTextEdit", "OpenTextPatch",
                                          "OpenWithList", "Open", "OpenClipboard"};

  TFvView* compare = NewView();
  Load(compare, {{fsLeft, left}, {fsRight, patchFile}});
  TFvView* lonely = NewView();
  Load(lonely, {{fsLeft, left}});
  // Chosen before the form is built, so that its view is created with the commands of a patch
  // session. Some commands of a comparison do not exist there and read as "none".
  FvActionsClass() = TextPatchSessionClass;
  auto* form = new TViewForm(&TFvView::ClassRec, false, 0);
  form->SetBounds(40, 40, 720, 360);
  FvProcess();
  auto* patch = static_cast<TFvView*>(form->ActiveView);
  const int finished = patch->Finished;
  // The path goes straight into the session instead of through a path edit, and ProcessChanges
  // then starts the load.
  patch->GetSession()->SetSpecs(fsLeft, patchFile);
  patch->GetSession()->ProcessChanges();
  WaitLoaded(patch, finished);

  // Each row names a view and the side made current in it. Commands that need a file vanish on an
  // empty side, while Open stays, since it is the way to give that side a file.
  const struct {
    const char* Name;
    TFvView* View;
    TFileSide Cur;
    std::map<std::string, std::string> Expected;
  } cases[] = {
      {"a text file",
       compare,
       fsLeft,
       {{"AssocApp", "on"},
        {"RevealInFinder", "on"},
        {"OpenTextEdit", "on"},
        {"OpenTextPatch", "hidden"},
        {"OpenWithList", "on"},
        {"Open", "on"},
        {"OpenClipboard", "on"}}},
      {"a patch file",
       compare,
       fsRight,
       {{"AssocApp", "on"},
        {"RevealInFinder", "on"},
        {"OpenTextEdit", "on"},
        {"OpenTextPatch", "on"},
        {"OpenWithList", "on"},
        {"Open", "on"},
        {"OpenClipboard", "on"}}},
      {"a side without a file",
       lonely,
       fsRight,
       {{"AssocApp", "hidden"},
        {"RevealInFinder", "hidden"},
        {"OpenTextEdit", "hidden"},
        {"OpenTextPatch", "hidden"},
        {"OpenWithList", "hidden"},
        {"Open", "on"},
        {"OpenClipboard", "on"}}},
      // A patch session's file is its left side's, whatever side is current.
      {"a patch session from its right side",
       patch,
       fsRight,
       {{"AssocApp", "on"},
        {"RevealInFinder", "on"},
        {"OpenTextEdit", "on"},
        {"OpenTextPatch", "none"},
        {"OpenWithList", "on"},
        {"Open", "none"},
        {"OpenClipboard", "none"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetCur(c.View, c.Cur);
    EXPECT_EQ(States(c.View, names), c.Expected);
  }

  // The path bars' submenus, each for its own side's file.
  SetCur(lonely, fsLeft);
  // The submenus belong to fixed sides. With the left side current, the right ones are still
  // hidden because the right side has no file.
  EXPECT_EQ(State(lonely->OpenWithItems[fsLeft]), "on");
  EXPECT_EQ(State(lonely->AssocAppItems[fsLeft]), "on");
  EXPECT_EQ(State(lonely->OpenTextPatchItems[fsLeft]), "hidden");
  EXPECT_EQ(State(lonely->OpenWithItems[fsRight]), "hidden");
  EXPECT_EQ(State(lonely->AssocAppItems[fsRight]), "hidden");
  EXPECT_EQ(State(lonely->OpenTextEditItems[fsRight]), "hidden");
  // Patch opening is offered on the side that holds the patch file and nowhere else, even within
  // one view.
  EXPECT_EQ(State(compare->OpenTextPatchItems[fsRight]), "on");
  EXPECT_EQ(State(compare->OpenTextPatchItems[fsLeft]), "hidden");

  // The output is no side to open; a tool alone shows the Open With list.
  TFvView* merge = NewView(true);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  Load(merge, {{fsLeft, left}, {fsCenter, left}, {fsRight, left}});
  // The merge is loaded and its sides have files, so Open is hidden here because the output is
  // current; switching back to the left side brings it back.
  SetCur(merge, fsOutput);
  EXPECT_EQ(State(merge, "Open"), "hidden");
  EXPECT_EQ(State(merge, "OpenClipboard"), "hidden");
  SetCur(merge, fsLeft);
  EXPECT_EQ(State(merge, "Open"), "on");
}

// The merge is looked at twice with the same command names, first while it loads and then when it
// is done, so the difference between the tables is due to the load alone.
TEST_F(ViewFileEnableTest, AMergeComparesWithItsOutputOnlyOnceLoadedAndItsOutputPathFollowsTheMergeSide)
{
  const std::string base = Write("base.txt", "a\nb\nc\n");
  const std::string left = Write("left.txt", "a\nb left\nc\n");
  const std::string right = Write("right.txt", "a\nb\nc right\n");
  TFvView* merge = NewView(true);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  const int finished = merge->Finished;
  merge->Specs().Edits[fsLeft]->SetText(left);
  merge->Specs().Edits[fsCenter]->SetText(base);
  merge->Specs().Edits[fsRight]->SetText(right);
  merge->AcceptClick(merge->Specs().AcceptBtns[fsLeft]);
  ASSERT_EQ(merge->GetSession()->JobStatus(), jcsRunning);
  const std::vector<std::string> names = {"CompareLeftToOutput", "CompareCenterToOutput", "CompareRightToOutput",
                                          "CompareToOutputList", "Swap"};
  // The entries are off during the load but the list that holds them stays on, so its menu can
  // still be opened.
  EXPECT_EQ(States(merge, names), (std::map<std::string, std::string>{{"CompareLeftToOutput", "off"},
                                                                      {"CompareCenterToOutput", "off"},
                                                                      {"CompareRightToOutput", "off"},
                                                                      {"CompareToOutputList", "on"},
                                                                      {"Swap", "off"}}));
  WaitLoaded(merge, finished);
  EXPECT_EQ(States(merge, names), (std::map<std::string, std::string>{{"CompareLeftToOutput", "on"},
                                                                      {"CompareCenterToOutput", "on"},
                                                                      {"CompareRightToOutput", "on"},
                                                                      {"CompareToOutputList", "on"},
                                                                      {"Swap", "on"}}));

  EXPECT_TRUE(merge->Specs().Edits[fsOutput]->Enabled());
  // The output path can be edited only when the merge shows its output. Left comes first, to see
  // the edit turn off; right keeps it off, and the output turns it on again.
  const struct {
    TMergeSide Side;
    bool Enabled;
  } sides[] = {{msLeft, false}, {msRight, false}, {msOutput, true}};
  for (const auto& s : sides) {
    SCOPED_TRACE(static_cast<int>(s.Side));
    merge->GetSession()->SetMergeSide(s.Side);
    // Waits for the edit state and for the job to end. For the right side the edit is already
    // disabled, so the first condition alone would hold at once and the next side would be set
    // during a running job.
    EXPECT_TRUE(FvUntil(std::function<bool()>(
        [merge, s] { return merge->Specs().Edits[fsOutput]->Enabled() == s.Enabled && merge->GetSession()->JobStatus() != jcsRunning; })));
  }
}

// ---------------------------------------------------------------------------
// Undo and redo

TEST_F(ViewFileEnableTest, UndoAndRedoNameTheTakeTheyActOnAndReadPlainWithNothingToDo)
{
  const std::string base = Write("base.txt", "a\nb\nc\n");
  const std::string left = Write("left.txt", "a\nb left\nc\n");
  const std::string right = Write("right.txt", "a\nb right\nc\n");
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  TUiAction* undo = view->FindAction("Undo");
  TUiAction* redo = view->FindAction("Redo");
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  // Collects the caption, hint and state of both commands in one list, so that a step is checked
  // as a whole and undo and redo cannot disagree unseen.
  const auto captions = [&] {
    return std::vector<std::string>{undo->Caption(), undo->Hint(), State(view, "Undo"),
                                    redo->Caption(), redo->Hint(), State(view, "Redo")};
  };
  // With an empty stack the texts carry no edit name, and both commands are shown but disabled.
  const std::vector<std::string> none = {"&Undo", "Undo|Undoes previous action.", "off",
                                         "&Redo", "Redo|Redoes previously undone action.", "off"};
  EXPECT_EQ(captions(), none);

  TTextEditor* l = view->GetEditor(fsLeft, 0);
  view->ActivateEditor(fsLeft, false);
  // The section at the caret is what gets taken, so the caret has to reach the difference in the
  // second line first. If it does not move, the Take would have nothing sensible to act on.
  ASSERT_TRUE(l->CmdMoveToDiffSection(true, true, true));
  l->CmdTake(tkSection, fsLeft, fsOutput);
  const std::vector<std::string> taken = {"&Undo Take", "Undo Take|Undoes previous action.", "on",
                                          "&Redo", "Redo|Redoes previously undone action.", "off"};
  // The texts are renewed through the event loop, so they are polled. The plain comparison after
  // it prints the lists when the wait has run out.
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return captions() == taken; })));
  EXPECT_EQ(captions(), taken);
  EXPECT_TRUE(view->SideNeedsSave(fsOutput));

  ASSERT_TRUE(UiExecute(undo));
  const std::vector<std::string> undone = {"&Undo", "Undo|Undoes previous action.", "off",
                                           "&Redo Take", "Redo Take|Redoes previously undone action.", "on"};
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return captions() == undone; })));
  EXPECT_EQ(captions(), undone);

  // Redo has to lead to the very same list as the first Take, so taken is used again.
  ASSERT_TRUE(UiExecute(redo));
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return captions() == taken; })));
  EXPECT_EQ(captions(), taken);
}

TEST_F(ViewFileEnableTest, AFailedUndoOrRedoSaysWhichEditAndLeavesTheViewUsable)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TVtEditStack& stack = view->GetSession()->EditStack();
  // The item is added inside a Take group, since the group supplies the name that appears in the
  // captions and in the messages.
  stack.BeginAdd(TextGrpTake, nullptr);
  stack.Add(std::make_unique<TFailingEditItem>(), true);
  stack.EndAdd(nullptr, TextGrpTake);
  EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return view->FindAction("Undo")->Caption() == "&Undo Take"; })));

  // The steps build on each other: the redo in the second row exists because the undo in the first
  // moved the edit over, in spite of its error.
  const struct {
    const char* Command;
    const char* Message;
    const char* NextCaption;  // of the other command afterwards
    const char* Other;
  } steps[] = {
      {"Undo", "Undoing \"Take\" encountered errors.", "&Redo Take", "Redo"},
      {"Redo", "Redoing \"Take\" encountered errors.", "&Undo Take", "Undo"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Command);
    std::string shown;
    // The answer is queued first because the command opens the alert, which would otherwise find
    // nobody to close it.
    AnswerAlert(shown);
    ASSERT_TRUE(UiExecute(view->FindAction(s.Command)));
    // An empty queue means that the alert has come up and been answered, so the text can be
    // compared.
    EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answers.Answers.empty(); })));
    FvProcess();
    EXPECT_EQ(shown, s.Message);
    // What the stack could do is done: the step moved on.
    EXPECT_EQ(view->FindAction(s.Other)->Caption(), s.NextCaption);
    EXPECT_EQ(State(view, s.Other), "on");
    // The view and the session must be usable again after the error, not left disabled from the
    // time the step was running.
    EXPECT_TRUE(view->Enabled());
    EXPECT_FALSE(view->GetSession()->Disabled());
  }
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(ViewFileEnableTest, OpenWithShortcutsRunTheFirstToolForFilesOnTheCurrentFile)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  const TShortCut key = scCtrl | scAlt | 'K';
  // Added first and on the same key as the next two, so this tool would win if the search looked
  // at the key alone and not at what a tool handles.
  TOpenWithItem& folders = AddTool("Folders", "%f", key);
  folders.SetHandleFiles(false);
  folders.SetHandleFolders(true);
  AddTool("First", "%f", key);
  AddTool("Second", "%f", key);
  TOpenWithItem& onlyFolders = AddTool("OnlyFolders", "%f", scCtrl | scAlt | 'J');
  onlyFolders.SetHandleFiles(false);
  onlyFolders.SetHandleFolders(true);

  // The folders-only tool is passed over; the first tool for files runs on
  // the current side's file.
  SetCur(view, fsRight);
  // The return value tells whether the key was taken. True here means that a tool was found, and
  // the output files then show which one.
  EXPECT_TRUE(view->IsShortcut('K', {ssCtrl, ssAlt}));
  WaitTool(view);
  EXPECT_EQ(ToolOutput("First"), right + "\n");
  EXPECT_EQ(ToolOutput("Second"), "(not run)");
  EXPECT_EQ(ToolOutput("Folders"), "(not run)");
  EXPECT_TRUE(view->Enabled());

  // Keys no tool for files has are not taken.
  EXPECT_FALSE(view->IsShortcut('J', {ssCtrl, ssAlt}));
  EXPECT_FALSE(view->IsShortcut('K', {ssCtrl}));
  // Gives a wrongly started tool the chance to show before its absence is checked.
  FvProcess();
  EXPECT_EQ(view->ChildContext, nullptr);
  EXPECT_EQ(ToolOutput("OnlyFolders"), "(not run)");

  // A side without a file to hand on takes no tool's key.
  TFvView* lonely = NewView();
  Load(lonely, {{fsLeft, left}});
  SetCur(lonely, fsRight);
  // The file from the earlier run is removed; otherwise ToolOutput would read the old text and
  // could not tell that the tool stayed idle.
  std::filesystem::remove(Files.File("First.out"));
  EXPECT_FALSE(lonely->IsShortcut('K', {ssCtrl, ssAlt}));
  FvProcess();
  EXPECT_EQ(ToolOutput("First"), "(not run)");
  SetCur(lonely, fsLeft);
  EXPECT_TRUE(lonely->IsShortcut('K', {ssCtrl, ssAlt}));
  WaitTool(lonely);
  EXPECT_EQ(ToolOutput("First"), left + "\n");
}

TEST_F(ViewFileEnableTest, ThePathEditsKeysComeBeforeTheToolsAndModifiersPassThem)
{
  const std::string a = Write("a.txt", "one\n");
  const std::string b = Write("b.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, a}, {fsRight, b}});
  // With closing by Escape turned off, an Escape that reverts nothing has no use left in the view
  // and must be returned as not taken.
  GetDvPrefs().SetBools(TDvPrefs::ipFileEscClose, false);
  // A tool on plain Return competes with accepting a path, which makes the order between the
  // edit's keys and the tools visible.
  AddTool("OnReturn", "%f", VK_RETURN);
  view->ActivateControl(view->Specs().Edits[fsLeft]);
  view->SetLastActiveControl(view->Specs().Edits[fsLeft]);
  SetCur(view, fsLeft);

  // Shift+Escape is no revert: the edited path stays.
  view->Specs().Edits[fsLeft]->SetText(b);
  EXPECT_FALSE(view->IsShortcut(VK_ESCAPE, {ssShift}));
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), b);
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), a);

  // Return with a path to accept loads it; the tool on Return does not run.
  view->Specs().Edits[fsLeft]->SetText(b);
  const int finished = view->Finished;
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  WaitLoaded(view, finished);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), b);
  EXPECT_EQ(ToolOutput("OnReturn"), "(not run)");
  // With nothing to accept the key goes on to the tools.
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  WaitTool(view);
  EXPECT_EQ(ToolOutput("OnReturn"), b + "\n");
  // Escape with nothing to revert and closing off goes on too.
  EXPECT_FALSE(view->IsShortcut(VK_ESCAPE, {}));
  // One form left means that Escape did not close the window either.
  EXPECT_EQ(ViewForms().size(), 1u);
}

// ---------------------------------------------------------------------------
// The stop button

TEST_F(ViewFileEnableTest, TheStopButtonCancelsTheSessionsJobs)
{
  const std::string a = Write("a.txt", "one\n");
  const std::string b = Write("b.txt", "two\n");
  TFvView* view = NewView();
  const int finished = view->Finished;
  view->Specs().Edits[fsLeft]->SetText(a);
  view->Specs().Edits[fsRight]->SetText(b);
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  // The job must still be running, or the click would have nothing to cancel and the test would
  // prove nothing.
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsRunning);
  ASSERT_TRUE(view->JobCancelBtn->OnClick);
  // Calls the button's handler directly, with the button as sender, the way a click does.
  view->JobCancelBtn->OnClick(view->JobCancelBtn);
  // A cancelled run also counts as finished, so the usual wait works here; the status tells the
  // two endings apart.
  WaitLoaded(view, finished);
  EXPECT_EQ(view->GetSession()->JobStatus(), jcsCancelled);
  EXPECT_EQ(Panel(view, 0), "Cancelled");
}

// ---------------------------------------------------------------------------
// Screenshot

TEST_F(ViewFileEnableTest, ScreenshotOfTheOpenButtonsMenuWithItsOpenWithSubmenu)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  // The angle brackets check that a description is shown as plain text. The tool is listed but not
  // run in this test.
  AddTool("Edit in <Editor>", "%f", scCtrl | scAlt | 'E');
  // The tool was added after the load, so the rules are run again before the menu is looked at.
  view->EnableControls();
  TPopupMenu* popup = view->Specs().OpenBtns[fsLeft]->DropdownMenu();
  ASSERT_NE(popup, nullptr);
  // The submenu shows among the open items, its tools filled when it opens.
  ASSERT_EQ(State(view->OpenWithItems[fsLeft]), "on");
  // Filling normally happens when the submenu opens. Calling the handler does it without opening
  // the submenu.
  view->OpenWithListClick(view->OpenWithItems[fsLeft]);
  TMenuItem& items = *popup->Items();
  // Asks for the handle first so that the menu exists before SubMenu is read.
  items.Handle();
  QMenu* menu = items.SubMenu();
  ASSERT_NE(menu, nullptr);
  // popup returns at once, unlike exec, so the test can go on to read and photograph the open
  // menu.
  menu->popup(QPoint(60, 60));
  FvProcess(50);
  const QList<QAction*> actions = menu->actions();
  std::vector<std::string> shown;
  for (const QAction* action : actions)
    if (action->isVisible() && !action->isSeparator()) shown.push_back(action->text().toStdString());
  // QAction keeps the ampersand of the accelerator in its text, so the expected name has it too.
  // The visible texts are printed when it is missing.
  EXPECT_NE(std::ranges::find(shown, "Open &With"), shown.end()) << testing::PrintToString(shown);
  EXPECT_FALSE(LclTestShot(*menu, "FileViewOpenButtonMenu").empty());
  menu->hide();
  FvProcess();
}
