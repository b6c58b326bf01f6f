// The file view's whole-file copies and difference-file steps through the
// parent folder view, on real windows offscreen over real text sessions and
// real files; and the status panel's and the focus's rules after a run or a
// new session.
//
// The parent folder view is the tests' stand-in folder view (TFvDirView).
#include "ViewFileTestSupport.h"

#include "DvMsgDlgs.h"
#include "UiButtons.h"

#include <map>
#include <optional>

namespace {

// The text of a message form.
std::string CfFormText(TCustomForm& Form)
{
  // A form of another type gives an empty string, so a test that compares the text fails on the
  // comparison and does not crash.
  auto* form = dynamic_cast<TDvMessageForm*>(&Form);
  return form ? form->Message()->Caption() : std::string();
}

}  // namespace

// Fixture for tests that run a command which may stop at a modal question. The answers are queued
// in Answers first, then RunCopy starts the command and waits for the queue to drain, so a
// question that never comes shows up as a failed wait.
class ViewFileCopyTest : public ViewFileTest {
protected:
  // Files the folder view copies change under the file views: their own
  // checks on activation are the change tests' business, not these.
  ViewFileCopyTest() { GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChanges, false); }

  // A merge's output no longer asks to be saved when its view closes.
  static void NoForcedSave(TFvView* View)
  {
    // A session without an output side is left alone, so compares and merges can both be passed
    // in.
    if (TFileContent* output = View->GetSession()->Supports(fsOutput) ? View->GetSession()->GetCon(fsOutput) : nullptr)
      output->SetForceSave(false);
  }

  // Compares addresses and never reads through View, so it can be asked about a view that has
  // already closed and been destroyed.
  static bool IsOpen(TView* View)
  {
    for (TViewForm* form : ViewForms())
      for (int t = 0; t < form->GetTabCount(); ++t)
        if (form->GetViews(t) == View) return true;
    return false;
  }

  // Runs Command (a copy handler) and waits until the answers queued are
  // used and the loop has settled.
  void RunCopy(TFvView* View, void (TFileView::*Command)(void*))
  {
    (View->*Command)(nullptr);
    // With nothing queued the condition holds from the start, and the processing below is the
    // whole wait. With answers queued, a question that was never asked leaves its answer behind
    // and fails here.
    EXPECT_TRUE(FvUntil(std::function<bool()>([this] { return Answers.Answers.empty(); })));
    // An empty queue shows that the last answer was taken, not that the command is done: saving,
    // copying and opening the next pair come after the answer and need the loop to run on.
    FvProcess(60);
  }

  // An answer to the copy confirmation: records its text, ticks the box
  // when Tick, answers Result.
  void AnswerConfirmation(TModalResult Result, bool Tick, std::string* Text = nullptr)
  {
    // Text is written when the form comes up, long after this method has returned, so the string
    // must live until RunCopy is over. Result and Tick are captured by value for the same reason.
    Answers.Add("TDvMessageForm", Result, [Result, Tick, Text](TCustomForm& Form) {
      if (Text) *Text = CfFormText(Form);
      if (auto* form = dynamic_cast<TDvMessageForm*>(&Form)) {
        // A non-fatal check with its own guard below: a fatal one would leave the lambda before
        // the modal result is set, and the dialog would stay up.
        EXPECT_NE(form->CheckBox(), nullptr);
        if (form->CheckBox()) {
          EXPECT_EQ(form->CheckBox()->Caption(), "Don't show again during this session");
          form->CheckBox()->SetChecked(Tick);
        }
      }
      Form.SetModalResult(Result);
    });
  }

  // An answer to an alert; a window of the program's own that takes it
  // instead is cancelled, so a wrong question never blocks.
  void AnswerAlert(std::function<void(QDialog&)> Action)
  {
    // Action has to end the dialog itself; the ones in these tests do so with done, reject or a
    // click on a button.
    Answers.Answers.push_back({"TDvCocoaAlert", mrCancel, {}, std::move(Action)});
  }

  // Filled before the command runs and emptied as the dialogs appear; RunCopy watches it to know
  // when the questions are over.
  TDvSessionAnswers Answers;
};

// Checks the exact wording for several mixes of command and edited sides, then that answering No
// leaves each of them as it was.
TEST_F(ViewFileCopyTest, TheConfirmationNumbersItsStepsAndNoChangesNothing)
{
  // The numbers in Text depend on which steps apply. With both sides edited, a copy to the right
  // saves (1), discards (2), copies (3) and moves on (4); with nothing edited the copy itself
  // becomes step 1 and moving on step 2. An edited source is saved, an edited target discarded.
  const struct {
    const char* Name;
    bool Merge;
    void (TFileView::*Command)(void*);
    bool EditLeft, EditRight, EditOutput;
    const char* Text;
  } cases[] = {
      {"copy right, both edited", false, &TFileView::CopyFileRightExecute, true, true, false,
       "Perform these steps:\n1.  Save left file changes.\n2.  Discard right file changes.\n"
       "3.  Copy entire left file to right.\n4.  Open next difference files."},
      {"copy left, right edited", false, &TFileView::CopyFileLeftExecute, false, true, false,
       "Perform these steps:\n1.  Save right file changes.\n2.  Copy entire right file to left.\n"
       "3.  Open next difference files."},
      {"copy left, nothing edited", false, &TFileView::CopyFileLeftExecute, false, false, false,
       "Perform these steps:\n1.  Copy entire right file to left.\n2.  Open next difference files."},
      {"take right, nothing edited", true, &TFileView::TakeFileRightExecute, false, false, false,
       "Perform these steps:\n1.  Copy entire right file to output.\n2.  Open next difference files."},
      {"take left, left edited", true, &TFileView::TakeFileLeftExecute, true, false, false,
       "Perform these steps:\n1.  Save left file changes.\n2.  Copy entire left file to output.\n"
       "3.  Open next difference files."},
      {"take right, output edited", true, &TFileView::TakeFileRightExecute, false, false, true,
       "Perform these steps:\n1.  Discard output file changes.\n2.  Copy entire right file to output.\n"
       "3.  Open next difference files."},
  };
  // Gives each case its own file names, so no case reads what an earlier one left on disk.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string tag = std::to_string(n++);
    const std::string left = Write("left" + tag + ".txt", "alpha\nleft\n");
    const std::string right = Write("right" + tag + ".txt", "alpha\nright\n");
    const std::string base = c.Merge ? Write("base" + tag + ".txt", "alpha\n") : std::string();
    const std::string out = c.Merge ? Write("out" + tag + ".txt", "output\n") : std::string();
    TFvDirView* dir = NewDirView(c.Merge);
    TFvView* view = LoadChild(dir, {left, right, base, out});
    // Fatal, because without a parent the copy commands do nothing and the wait for the
    // confirmation would fail with a less clear message.
    ASSERT_EQ(view->ParentDirView(), dir);
    if (c.EditLeft) Edit(view, fsLeft);
    if (c.EditRight) Edit(view, fsRight);
    if (c.EditOutput) Edit(view, fsOutput);
    std::string text;
    // The box is ticked although the answer is No, so the check of CopyFileConfirmOff below also
    // proves that a tick counts for nothing without Yes.
    AnswerConfirmation(mrNo, true, &text);
    RunCopy(view, c.Command);
    EXPECT_EQ(text, c.Text);
    // No: the files, the edits, the folder view and the check box's choice
    // are as they were.
    EXPECT_EQ(ReadTestFile(left), "alpha\nleft\n");
    EXPECT_EQ(ReadTestFile(right), "alpha\nright\n");
    if (c.Merge) {
      EXPECT_EQ(ReadTestFile(out), "output\n");
    }
    // The flag must equal what the case set up: an edited side still needs saving, and an unedited
    // one has not become dirty by being asked about.
    EXPECT_EQ(view->GetSession()->GetCon(fsLeft)->GetNeedsSave(), c.EditLeft);
    EXPECT_EQ(view->GetSession()->GetCon(fsRight)->GetNeedsSave(), c.EditRight);
    if (c.Merge) {
      EXPECT_EQ(view->GetSession()->GetCon(fsOutput)->GetNeedsSave(), c.EditOutput);
    }
    EXPECT_TRUE(dir->CopyCalls.empty());
    EXPECT_FALSE(dir->CopyFileConfirmOff);
    EXPECT_TRUE(IsOpen(view));
    // After No the edits are still pending, so they are dropped before the windows are taken down
    // for the next case.
    view->GetSession()->ConDiscard(fsLeft);
    view->GetSession()->ConDiscard(fsRight);
    DvForceQuit();
    FvProcess();
  }
}

TEST_F(ViewFileCopyTest, YesSavesTheSourceDropsTheTargetsEditsAndCopiesTheFileBytes)
{
  const std::string left = Write("left.txt", "alpha\nleft\n");
  const std::string right = Write("right.txt", "alpha\nright\n");
  const std::string nextLeft = Write("next-left.txt", "one\n");
  const std::string nextRight = Write("next-right.txt", "two\n");
  TFvDirView* dir = NewDirView(false);
  // The view is loaded with the first pair, so the step to the next difference files has the
  // second pair to open.
  dir->Pairs = {{left, right, "", ""}, {nextLeft, nextRight, "", ""}};
  TFvView* view = LoadChild(dir, dir->Pairs[0]);
  Edit(view, fsLeft);
  Edit(view, fsRight);
  // The current side is the target, yet the copy recorded below still runs from left to right: the
  // command decides the direction, not the current side.
  view->CurSide = fsRight;
  AnswerConfirmation(mrYes, false);
  RunCopy(view, &TFileView::CopyFileRightExecute);
  // The left side was saved with its edit, the right side's edit dropped,
  // and the saved left file copied over the right one.
  EXPECT_EQ(ReadTestFile(left), "alpha\r\nleft\r\n");
  // The test wrote both files with plain LF, and the save wrote CRLF. Finding CRLF on the right as
  // well shows that the copy came after the save and took the bytes of the saved file.
  EXPECT_EQ(ReadTestFile(right), "alpha\r\nleft\r\n");
  ASSERT_EQ(dir->CopyCalls.size(), 1u);
  EXPECT_EQ(dir->CopyCalls[0].Source, fsLeft);
  EXPECT_EQ(dir->CopyCalls[0].Side, fsRight);
  // Yes with the box unticked copies this once and leaves the question on for the next copy.
  EXPECT_FALSE(dir->CopyFileConfirmOff);
  // The next pair opened in place of the view.
  EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return !IsOpen(view); })));
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(dir->Opened.size(), 1u);
  EXPECT_EQ(dir->Opened[0]->GetSession()->GetSpecs(fsLeft), nextLeft);
}

TEST_F(ViewFileCopyTest, AFailedSaveOrAFolderViewGoneEndsTheCopyWithNothingChanged)
{
  // A folder has taken the left file's name: saving it fails, and the
  // error is shown.
  const std::string left = Write("left.txt", "alpha\nleft\n");
  // Both halves of this test use this file as the target, so its content must survive the failed
  // save as well as the closed folder view.
  const std::string right = Write("right.txt", "alpha\nright\n");
  TFvDirView* dir = NewDirView(false);
  TFvView* view = LoadChild(dir, {left, right, "", ""});
  Edit(view, fsLeft);
  Edit(view, fsRight);
  // The swap is made after loading, so the view already holds the text and both edits, and the
  // save is what runs into the folder. Both calls are fatal checks: if either failed, the save
  // could succeed and the test would prove nothing.
  ASSERT_TRUE(std::filesystem::remove(left));
  ASSERT_TRUE(std::filesystem::create_directory(left));
  AnswerConfirmation(mrYes, false);
  std::string error;
  // Queued after the confirmation, in the order the dialogs come: first the steps are accepted,
  // then the first of them, the save, fails.
  AnswerAlert([&error](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    if (!box) {
      ADD_FAILURE() << "not an alert";
      Dialog.reject();
      return;
    }
    error = box->text().toStdString();
    EXPECT_NE(DvAlertButtonOf(*box, mrOK), nullptr);
    box->done(mrOK);
  });
  RunCopy(view, &TFileView::CopyFileRightExecute);
  // The wording is not pinned down, since the message comes from the failure itself; it just has
  // to say something.
  EXPECT_FALSE(error.empty());
  // Saving the source is step 1, so its failure must stop the command before the target's edits
  // are discarded and before the copy. Both sides therefore still need saving, and the view stays
  // open with the user's work in it.
  EXPECT_TRUE(dir->CopyCalls.empty());
  EXPECT_EQ(ReadTestFile(right), "alpha\nright\n");
  EXPECT_TRUE(view->GetSession()->GetCon(fsRight)->GetNeedsSave());
  EXPECT_TRUE(view->GetSession()->GetCon(fsLeft)->GetNeedsSave());
  EXPECT_TRUE(IsOpen(view));
  // The first view stays open for the rest of the test; without its edits it has nothing left to
  // save.
  view->GetSession()->ConDiscard(fsLeft);
  view->GetSession()->ConDiscard(fsRight);

  // The folder view closes while the confirmation is up: Yes does nothing.
  const std::string left2 = Write("left2.txt", "two\n");
  TFvView* second = LoadChild(dir, {left2, right, "", ""});
  // The folder view is closed from inside the modal dialog, while the copy command is still
  // waiting for its answer. Processing the loop before setting the result lets the close finish,
  // so the command resumes with a parent that no longer exists.
  Answers.Add("TDvMessageForm", mrYes, [dir](TCustomForm& Form) {
    dir->CloseWindow();
    FvProcess();
    Form.SetModalResult(mrYes);
  });
  RunCopy(second, &TFileView::CopyFileRightExecute);
  EXPECT_FALSE(IsOpen(dir));
  EXPECT_EQ(ReadTestFile(right), "alpha\nright\n");
  EXPECT_TRUE(IsOpen(second));
  // The child must drop its link when the folder view goes; a pointer kept here would dangle in
  // the next command that uses it.
  EXPECT_EQ(second->ParentDirView(), nullptr);
}

// A take reads one input and replaces the output file; neither input may change.
TEST_F(ViewFileCopyTest, ATakeCopiesTheSourceIntoTheOutputAndClearsItsForcedSave)
{
  const std::string left = Write("left.txt", "alpha\nleft\n");
  const std::string right = Write("right.txt", "alpha\nright\n");
  const std::string base = Write("base.txt", "alpha\n");
  const std::string out = Write("out.txt", "old output\n");
  TFvDirView* dir = NewDirView(true);
  // One pair is all there is, so moving on after the copy finds nothing more to open.
  dir->Pairs = {{left, right, base, out}};
  TFvView* view = LoadChild(dir, dir->Pairs[0]);
  // Closing the view would ask to save the output, were its mark not cleared.
  ASSERT_TRUE(view->GetSession()->GetCon(fsOutput)->GetForceSave());
  view->CurSide = fsOutput;
  AnswerConfirmation(mrYes, false);
  RunCopy(view, &TFileView::TakeFileRightExecute);
  // The line ends stay LF here, unlike after a copy with an edited source: nothing was edited, so
  // nothing was saved first and the file's bytes went over as they were.
  EXPECT_EQ(ReadTestFile(out), "alpha\nright\n");
  EXPECT_EQ(ReadTestFile(right), "alpha\nright\n");
  EXPECT_EQ(ReadTestFile(left), "alpha\nleft\n");
  ASSERT_EQ(dir->CopyCalls.size(), 1u);
  EXPECT_EQ(dir->CopyCalls[0].Source, fsRight);
  EXPECT_EQ(dir->CopyCalls[0].Side, fsOutput);
  // The last pair: the view's tab closed, nothing else opened.
  EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return !IsOpen(view); })));
  EXPECT_TRUE(dir->Opened.empty());
}

// The choice not to be asked again is kept by the folder view and not by the file view, so it
// holds for that folder view's children and for no others.
TEST_F(ViewFileCopyTest, TheBoxWithYesStopsTheConfirmationForEveryChildUntilTheFolderSessionClears)
{
  // The first three pairs go to one folder view and the fourth to another. Each left file has its
  // number in it, so a copied right file shows which left file it came from.
  std::vector<TFileStringArray> pairs;
  for (int i = 0; i < 4; ++i) {
    const std::string tag = std::to_string(i);
    pairs.push_back({Write("l" + tag + ".txt", "left " + tag + "\n"), Write("r" + tag + ".txt", "right\n"), "", ""});
  }
  TFvDirView* dir = NewDirView(false);
  TFvDirView* other = NewDirView(false);
  TFvView* first = LoadChild(dir, pairs[0]);
  TFvView* second = LoadChild(dir, pairs[1]);
  TFvView* third = LoadChild(dir, pairs[2]);
  TFvView* stranger = LoadChild(other, pairs[3]);

  // Ticked and No: nothing copied, and the next copy asks again.
  AnswerConfirmation(mrNo, true);
  RunCopy(first, &TFileView::CopyFileRightExecute);
  EXPECT_FALSE(dir->CopyFileConfirmOff);
  EXPECT_EQ(ReadTestFile(pairs[0][fsRight]), "right\n");
  // The same view can be used again because the No before it left the view open.
  AnswerConfirmation(mrYes, true);
  RunCopy(first, &TFileView::CopyFileRightExecute);
  EXPECT_TRUE(dir->CopyFileConfirmOff);
  EXPECT_FALSE(other->CopyFileConfirmOff);
  EXPECT_EQ(ReadTestFile(pairs[0][fsRight]), "left 0\n");

  // Another child of that folder view copies without a question (an
  // unanswered one would fail the test); a child of another folder view asks.
  RunCopy(second, &TFileView::CopyFileRightExecute);
  EXPECT_EQ(ReadTestFile(pairs[1][fsRight]), "left 1\n");
  // If this child wrongly shared the choice made under the other folder view, the answer would
  // stay in the queue and RunCopy would report it.
  AnswerConfirmation(mrNo, false);
  RunCopy(stranger, &TFileView::CopyFileRightExecute);
  EXPECT_EQ(ReadTestFile(pairs[3][fsRight]), "right\n");

  // Until the folder view clears its session.
  dir->SessionClearExecute(nullptr);
  FvProcess();
  EXPECT_FALSE(dir->CopyFileConfirmOff);
  // Clearing the folder session must leave its child open, and the next lines use that child,
  // hence the fatal check.
  ASSERT_TRUE(IsOpen(third));
  AnswerConfirmation(mrNo, false);
  RunCopy(third, &TFileView::CopyFileRightExecute);
  EXPECT_EQ(ReadTestFile(pairs[2][fsRight]), "right\n");
  // Two copies went through this folder view: the first child's after Yes and the second child's
  // without a question. The answers of No added none.
  EXPECT_EQ(dir->CopyCalls.size(), 2u);
}

// The check-out question needs four things at once: a read-only target, version control, no
// check-out yet, and a copy between the two sides, not a take.
TEST_F(ViewFileCopyTest, AReadOnlyTargetUnderVersionControlAsksAndEndsATakeNeverAsks)
{
  // The rows vary those conditions. A row without a value in Asked queues no answer, so an
  // unexpected question fails the test. Yes and No both end without a copy here, and a read-only
  // file that needs no question is still copied over.
  const struct {
    const char* Name;
    bool Merge;
    void (TFileView::*Command)(void*);
    bool ReadOnly;
    TVcsStatus Status;
    std::optional<TModalResult> Asked;  // the answer to the check-out question
    bool Copied;
  } cases[] = {
      {"controlled, Yes: refused here", false, &TFileView::CopyFileRightExecute, true, {vcsControlled}, mrYes, false},
      {"controlled, No", false, &TFileView::CopyFileRightExecute, true, {vcsControlled}, mrNo, false},
      {"checked out", false, &TFileView::CopyFileRightExecute, true, {vcsControlled, vcsCheckedOut}, {}, true},
      {"read-only, not controlled", false, &TFileView::CopyFileRightExecute, true, {}, {}, true},
      {"writable, controlled", false, &TFileView::CopyFileRightExecute, false, {vcsControlled}, {}, true},
      {"the left target", false, &TFileView::CopyFileLeftExecute, true, {vcsControlled}, mrYes, false},
      {"a take", true, &TFileView::TakeFileLeftExecute, true, {vcsControlled}, {}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string tag = std::to_string(n++);
    const std::string left = Write("left" + tag + ".txt", "left\n");
    const std::string right = Write("right" + tag + ".txt", "right\n");
    const std::string base = c.Merge ? Write("base" + tag + ".txt", "base\n") : std::string();
    const std::string out = c.Merge ? Write("out" + tag + ".txt", "output\n") : std::string();
    // The mode is changed before loading, so that the entries the session makes already report it.
    // The base name is empty in a compare and is skipped; the output of a take stays writable.
    if (c.ReadOnly) {
      for (const std::string& f : {left, right, base}) {
        if (!f.empty()) {
          ASSERT_EQ(chmod(f.c_str(), 0444), 0);
        }
      }
    }
    TFvDirView* dir = NewDirView(c.Merge);
    // Turns off the list of steps, which leaves the check-out question as the one dialog that can
    // appear.
    dir->CopyFileConfirmOff = true;
    TFvView* view = LoadChild(dir, {left, right, base, out});
    TFileSession* session = view->GetSession();
    // The status is set by hand on the loaded entries, so no real version control is needed. Each
    // input gets the same one, which lets the rows use either side as the target.
    for (const TFileSide side : {fsLeft, fsRight, fsCenter})
      if (session->Supports(side)) {
        ASSERT_NE(session->GetEntry(side), nullptr);
        EXPECT_EQ(session->GetEntry(side)->IsReadOnly(), c.ReadOnly);
        auto* entry = dynamic_cast<IVfsEntryEx*>(session->GetEntry(side));
        ASSERT_NE(entry, nullptr);
        entry->SetVcsStatus(c.Status);
      }
    // Matters for the two-sided copies alone: a take is never asked, and its result is read from
    // the output file.
    const std::string target = c.Command == &TFileView::CopyFileLeftExecute ? left : right;
    std::string question;
    if (c.Asked)
      AnswerAlert([&question, result = *c.Asked](QDialog& Dialog) {
        auto* box = qobject_cast<QMessageBox*>(&Dialog);
        if (!box) {
          ADD_FAILURE() << "not an alert";
          Dialog.reject();
          return;
        }
        // Joins both parts of the alert, so the checks below do not depend on which part holds
        // which sentence.
        question = box->text().toStdString() + "\n" + box->informativeText().toStdString();
        if (QAbstractButton* b = DvAlertButtonOf(*box, result)) b->click();
      });
    RunCopy(view, c.Command);
    if (c.Asked) {
      // The full path proves that the question is about the target: in the row for the left target
      // it must name the left file.
      EXPECT_THAT(question, testing::HasSubstr(target + " is under source control and is read-only."));
      EXPECT_THAT(question, testing::HasSubstr("Would you like to check it out?"));
    }
    EXPECT_EQ(dir->CopyCalls.size(), c.Copied ? 1u : 0u);
    if (c.Merge) {
      EXPECT_EQ(ReadTestFile(out), c.Copied ? "left\n" : "output\n");
    }
    else if (c.Copied) EXPECT_EQ(ReadTestFile(right), "left\n");
    else EXPECT_EQ(ReadTestFile(target), target == left ? "left\n" : "right\n");
    // A finished copy closes the view, as the folder view has no further pair to open; a refused
    // one leaves it open on the same files.
    EXPECT_EQ(IsOpen(view), !c.Copied);
    DvForceQuit();
    FvProcess();
  }
}

// The folder view knows a left and a right side to move along, so a view standing on its center or
// output has to pass one of these.
TEST_F(ViewFileCopyTest, NextDifferenceFilesGoesThroughTheFolderViewTheCenterAndOutputActingAsTheLeft)
{
  const std::string base = Write("base.txt", "base\n");
  std::vector<TFileStringArray> pairs;
  for (int i = 0; i < 2; ++i) {
    const std::string tag = std::to_string(i);
    pairs.push_back({Write("l" + tag + ".txt", "left\n"), Write("r" + tag + ".txt", "right\n"), base,
                     Files.File("o" + tag + ".txt")});
  }
  TFvDirView* dir = NewDirView(true);
  dir->Pairs = pairs;
  // Cur is the view's current side and Side the one the folder view must receive. Right stays
  // right; left, center and output all arrive as left, whichever way the step goes.
  const struct {
    TFileSide Cur;
    bool Next;
    TFileSide Side;
  } cases[] = {
      {fsLeft, true, fsLeft}, {fsRight, true, fsRight}, {fsCenter, true, fsLeft},
      {fsOutput, true, fsLeft}, {fsCenter, false, fsLeft}, {fsRight, false, fsRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Cur) + (c.Next ? " next" : " previous"));
    // The second pair: Next is after the last and Previous opens the first.
    TFvView* view = LoadChild(dir, pairs[1]);
    // Otherwise the output would ask to be saved when the step closes the view, and no answer is
    // queued for that.
    NoForcedSave(view);
    // One folder view serves all the cases, so its records are emptied to make the counts below
    // those of this case.
    dir->DiffCalls.clear();
    dir->Opened.clear();
    view->CurSide = c.Cur;
    if (c.Next) view->DiffFileNextExecute(nullptr);
    else view->DiffFilePrevExecute(nullptr);
    ASSERT_EQ(dir->DiffCalls.size(), 1u);
    EXPECT_EQ(dir->DiffCalls[0].Child, view);
    EXPECT_EQ(dir->DiffCalls[0].Next, c.Next);
    EXPECT_EQ(dir->DiffCalls[0].Side, c.Side);
    EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return !IsOpen(view); })));
    // The view holds the last of two pairs. Next has nothing to open and just closes the view,
    // while Previous opens the first pair in its place.
    ASSERT_EQ(dir->Opened.size(), c.Next ? 0u : 1u);
    if (!c.Next) {
      EXPECT_EQ(dir->Opened[0]->GetSession()->GetSpecs(fsLeft), pairs[0][fsLeft]);
      // The opened view is still loading; its first run must end before its output's mark is
      // cleared and the view is closed.
      EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return dir->Opened[0]->Finished > 0; })));
      NoForcedSave(dir->Opened[0]);
      dir->Opened[0]->CloseWindow();
    }
    FvProcess();
  }
  // Moving between difference files must never copy anything, in any of the cases above.
  EXPECT_TRUE(dir->CopyCalls.empty());
}

TEST_F(ViewFileCopyTest, TheNotFoundMessageLinksToTheDifferenceFilesOnlyWhenTheSessionCanMoveToThem)
{
  const std::string base = Write("base.txt", "base\n");
  const std::string left = Write("left.txt", "left\n");
  const std::string right = Write("right.txt", "right\n");
  // DirMerge has three states: no value for a view without a parent, false for a folder compare,
  // true for a folder merge. The link is missing without a parent and for a merge inside a folder
  // compare; a compare inside a folder merge still has it.
  const struct {
    const char* Name;
    std::optional<bool> DirMerge;  // no parent without a value
    bool Merge;
    bool Link;
  } cases[] = {
      {"no parent", {}, false, false},
      {"compare in a folder compare", false, false, true},
      {"merge in a folder compare", false, true, false},
      {"merge in a folder merge", true, true, true},
      {"compare in a folder merge", true, false, true},
  };
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffShowMsg, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFvDirView* dir = c.DirMerge ? NewDirView(*c.DirMerge) : nullptr;
    TFvView* view =
        LoadChild(dir, {left, right, c.Merge ? base : "", c.Merge ? Files.File("out.txt") : ""});
    NoForcedSave(view);
    for (const bool next : {true, false}) {
      SCOPED_TRACE(next);
      view->ShowDiffNoneMessage(next, false, false);
      ASSERT_TRUE(view->MessageShowing());
      EXPECT_EQ(view->MessageLbl->Caption(), "Difference not found.");
      EXPECT_EQ(view->MessageActionLinkLbl->Visible(), c.Link);
      if (c.Link) {
        const TUiAction* action = view->FindAction(next ? "DiffFileNext" : "DiffFilePrev");
        // The action is dereferenced next, so a missing one must end the test. Just the start of
        // the caption is compared, which leaves room for more text after the hint.
        ASSERT_NE(action, nullptr);
        EXPECT_THAT(view->MessageActionLinkLbl->Caption(), testing::StartsWith(action->ShortHint()));
      }
    }
    // The take commands are run here too, although this view is a compare without an output: they
    // must stop at the missing parent before they need one.
    if (!dir) {
      // Without a parent folder view the copy commands do nothing (a
      // question would fail the test).
      for (auto command : {&TFileView::CopyFileRightExecute, &TFileView::CopyFileLeftExecute,
                           &TFileView::TakeFileLeftExecute, &TFileView::TakeFileRightExecute})
        RunCopy(view, command);
      EXPECT_EQ(ReadTestFile(left), "left\n");
      EXPECT_EQ(ReadTestFile(right), "right\n");
      EXPECT_TRUE(IsOpen(view));
    }
    // The loop above ended with the message for Previous, so the one for Next has to be shown
    // again before its link is used.
    if (c.Link) {
      // Clicking the link runs Next Difference Files of the view.
      view->ShowDiffNoneMessage(true, false, false);
      FvProcess();
      TUiLinkLabel* link = view->MessageActionLinkLbl;
      // The click goes straight to the view's input handler as a screen position, a point just
      // inside the label's top left corner.
      view->MessageInputSeen(*view->GetForm(), link->ClientToScreen({2, 2}));
      // The step may run after the click's handler has returned, so the test waits for the folder
      // view to record it.
      EXPECT_TRUE(FvUntil(std::function<bool()>([dir] { return !dir->DiffCalls.empty(); })));
      ASSERT_EQ(dir->DiffCalls.size(), 1u);
      EXPECT_TRUE(dir->DiffCalls[0].Next);
    }
    DvForceQuit();
    FvProcess();
  }
}

TEST_F(ViewFileCopyTest, ScreenshotsOfTheCopyConfirmation)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  const std::string left = Write("left.txt", "alpha\nleft\n");
  const std::string right = Write("right.txt", "alpha\nright\n");
  TFvDirView* dir = NewDirView(false);
  TFvView* view = LoadChild(dir, {left, right, "", ""});
  // With both sides edited the text has all four steps, the longest list, which is the hardest
  // case for the layout.
  Edit(view, fsLeft);
  Edit(view, fsRight);
  for (const bool dark : {false, true}) {
    // Images and colours are switched before the command runs, so the dialog is built in the theme
    // being pictured.
    images->SetAliasTarget(DvGetImageManager(dark));
    LclTestSetDark(dark);
    FvProcess(50);
    const QString path = folder + "/ViewFileCopyConfirmation" + (dark ? "-dark.png" : "-light.png");
    Answers.Add("TDvMessageForm", mrNo, [path](TCustomForm& Form) {
      auto* form = dynamic_cast<TDvMessageForm*>(&Form);
      ASSERT_NE(form, nullptr);
      // Ticked for the picture. The answer is No, so the tick has no effect and the second theme
      // is asked again.
      form->CheckBox()->SetChecked(true);
      // Lets the tick be painted before the window is grabbed.
      FvProcess(50);
      EXPECT_TRUE(form->Widget()->grab().save(path));
      // The box lies below the text, inside the dialog.
      EXPECT_GE(form->CheckBox()->Top(), form->Message()->Top() + form->Message()->Height());
      EXPECT_LE(form->CheckBox()->Left() + form->CheckBox()->Width(), form->ClientWidth());
      Form.SetModalResult(mrNo);
    });
    RunCopy(view, &TFileView::CopyFileRightExecute);
  }
  // Image source and dark mode are set outside this view, so they are put back to light for the
  // tests that follow.
  images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
  view->GetSession()->ConDiscard(fsLeft);
  view->GetSession()->ConDiscard(fsRight);
}

// ---------------------------------------------------------------------------
// Status panel 0 and the focus

TEST_F(ViewFileCopyTest, StatusPanelNamesIgnoredDifferencesAndACancelledRun)
{
  // Only unimportant differences (letter case), ignored: "Ignored differences".
  const std::string left = Write("left.txt", "alpha\nBeta\n");
  const std::string right = Write("right.txt", "alpha\nbeta\n");
  TFvView* view = NewView();
  // Set before loading, so that the first comparison already ignores the letter case of "Beta" and
  // "beta".
  view->GetSession()->State().SetInsigIgnored(true);
  Load(view, {{fsLeft, left}, {fsRight, right}});
  EXPECT_EQ(Panel(view, 0), "Ignored differences");
  EXPECT_EQ(view->StatusBar->Panels().Items(0)->ImageIndex(), 2);

  // A run stopped with the cancel button says so; the panels of the run
  // before are cleared when it starts.
  std::string big;
  // A long text keeps the comparison busy enough to be cancelled midway. The second file has one
  // more line at its top, so the two differ and each later line is shifted by one.
  for (int i = 0; i < 400000; ++i) big += "line " + std::to_string(i % 977) + " of a long file\n";
  const std::string a = Write("big-a.txt", big);
  const std::string b = Write("big-b.txt", "x\n" + big);
  TFvView* cancelled = NewView();
  // Read before the run starts, so that the wait below is for an end that comes after this point.
  const int finished = cancelled->Finished;
  // Load comes back with the run over, as the panel checks above rely on. Here the names are
  // entered and accepted as a user would, which returns control while the job is still at work.
  cancelled->Specs().Edits[fsLeft]->SetText(a);
  cancelled->Specs().Edits[fsRight]->SetText(b);
  cancelled->AcceptClick(cancelled->Specs().AcceptBtns[fsLeft]);
  EXPECT_EQ(Panel(cancelled, 0), "");
  cancelled->JobCancelClick(cancelled->JobCancelBtn);
  WaitLoaded(cancelled, finished);
  // Fatal, because a run that finished before the cancel took effect would make the panel checks
  // meaningless.
  ASSERT_EQ(cancelled->GetSession()->JobStatus(), jcsCancelled);
  EXPECT_EQ(Panel(cancelled, 0), "Cancelled");
  EXPECT_NE(cancelled->StatusBar->Panels().Items(0)->ImageIndex(), 7);
}

TEST_F(ViewFileCopyTest, ANewSessionPutsTheFocusWhereTheFirstWorkIs)
{
  const std::string left = Write("left.txt", "left\n");
  const std::string right = Write("right.txt", "right\n");
  const std::string base = Write("base.txt", "base\n");
  const std::string out = Files.File("out.txt");
  // The table is built before any view exists, so it names the places; each case turns the name
  // into a control of its own view.
  enum TTarget { LeftEdit, LeftPane, RightPane, OutputPane };
  // In a compare the focus goes to the left pane if a left file is given, else to the right pane,
  // else to the left edit. In a merge any input, even the center alone, sends it to the output
  // pane; an output name by itself is no input, so the left edit gets it.
  const struct {
    const char* Name;
    TFileStringArray Specs;
    bool Merge;
    TTarget Target;
  } cases[] = {
      {"both given", {left, right, "", ""}, false, LeftPane},
      {"left only", {left, "", "", ""}, false, LeftPane},
      {"right only", {"", right, "", ""}, false, RightPane},
      {"none", {"", "", "", ""}, false, LeftEdit},
      {"merge with inputs", {left, right, base, out}, true, OutputPane},
      {"merge with the center only", {"", "", base, out}, true, OutputPane},
      {"merge without inputs", {"", "", "", out}, true, LeftEdit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFvView* view = NewView(c.Merge);
    // The view takes over a copy of another session of its kind.
    std::unique_ptr<TSession> source = FvActionsClass()->CreateSession();
    auto* file = dynamic_cast<TFileSession*>(source.get());
    ASSERT_NE(file, nullptr);
    for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
      if (file->Supports(side)) file->SetSpecs(side, c.Specs[side]);
    view->Clone(source.get(), false);
    // The focus is read after the loop has run, so that work the new session left for later is
    // done.
    FvProcess(100);
    const std::map<TTarget, TWinControl*> controls = {{LeftEdit, view->Specs().Edits[fsLeft]},
                                                      {LeftPane, view->Panes[fsLeft]},
                                                      {RightPane, view->Panes[fsRight]},
                                                      {OutputPane, view->Panes[fsOutput]}};
    TWinControl* expected = controls.at(c.Target);
    ASSERT_NE(expected, nullptr);
    TWinControl* active = view->GetActiveControl();
    // The focus is on the control or inside it (an edit's inner field).
    bool inside = false;
    // Climbs from the focused control through its parents. With no focused control the loop does
    // not run and the check fails.
    for (TWinControl* w = active; w; w = w->Parent())
      if (w == expected) inside = true;
    EXPECT_TRUE(inside);
    DvForceQuit();
    FvProcess();
  }
}
