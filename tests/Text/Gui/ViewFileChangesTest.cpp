// The file view's change checks, reload, recompare and save on real windows
// offscreen over real text sessions: the files are changed on disk by a
// second process, activation is what a tab switch runs, and every question
// is answered (and its words checked) through the test's modal answers.
#include "ViewTextTestSupport.h"

#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvMsgDlgs.h"
#include "TestRunChild.h"
#include "VfsChangeNotifier.h"
#include "VfsManagerImpl.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <map>

class ViewFileChangesTest : public ViewTextTest {
protected:
  ViewFileChangesTest()
  {
    // The file formats' own store, in the test's settings folder.
    FOldFormats = SetFileFormatManager(std::make_unique<TFileFormatManager>());
    FileFormatManager().LoadGlobal();
  }
  ~ViewFileChangesTest() override
  {
    // The views go first: they hold formats of the store.
    DvForceQuit();
    FvProcess();
    SetFileFormatManager(std::move(FOldFormats));
  }

  // Runs Script with /bin/sh in a second process (its arguments $1...) and
  // waits for it to end.
  static void Shell(const std::string& Script, const std::vector<std::string>& Args)
  {
    std::vector<std::string> argv{"/bin/sh", "-c", Script, "sh"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    const int status = TestRunChild(argv, {"PATH=/usr/bin:/bin"});
    ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << Script;
  }
  // Another process writes Data to Path.
  static void Rewrite(const std::string& Path, const std::string& Data)
  {
    Shell("printf '%s' \"$1\" > \"$2\"", {Data, Path});
  }

  static void SetChecks(bool Check, bool AutoReload)
  {
    GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChanges, Check);
    GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChangesAutoReload, AutoReload);
  }

  static std::string BoxText(QMessageBox& Box) { return FvBoxText(Box); }
  // Queues the answer Result to a message box that must say Text.
  void Reply(const std::string& Text, TModalResult Result)
  {
    Answers.AddDialog({}, [this, Text, Result](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr) << "not a message box";
      Asked.push_back(BoxText(*box));
      EXPECT_EQ(Asked.back(), Text);
      QAbstractButton* button = DvAlertButtonOf(*box, Result);
      ASSERT_NE(button, nullptr) << Text;
      button->click();
    });
  }
  bool Answered() const { return Answers.Answers.empty(); }

  // Screenshots of View's window, light and dark (Shots made before the
  // view, so it draws with their images), active as after a question on a
  // desktop.
  static void Shoot(TFvShots& Shots, TTextView* View, const char* Name)
  {
    View->GetForm()->Widget()->activateWindow();
    EXPECT_TRUE(FvUntil([View] { return QApplication::activeWindow() == View->GetForm()->Widget(); }));
    for (const bool dark : {false, true}) {
      FvSetAppearance(*Shots.Images, dark);
      for (const TFileSide side : View->PresentSides()) View->GetEditor(side, 0)->InvalidateAll();
      FvProcess(80);
      EXPECT_TRUE(View->GetForm()->Widget()->grab().toImage().save(Shots.Folder + "/" + Name +
                                                                    (dark ? "-dark.png" : "-light.png")));
    }
    Shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  }

  // The line count of Side's content: the rewrites add lines, so a side that
  // was read again shows more.
  static int Lines(TFvView* View, TFileSide Side) { return View->GetSession()->GetCon(Side)->GetList()->GetCount(); }
  static TVtLineEndingStyle Endings(TFvView* View, TFileSide Side)
  {
    return View->GetSession()->GetCon(Side)->GetList()->GetEndingStyle();
  }

  // Activates the view as a tab switch does and waits until its change
  // check has ended (questions answered).
  static void ActivateAndWait(TFvView* View)
  {
    View->Activate();
    EXPECT_TRUE(FvUntil(std::function<bool()>([View] { return View->ActivateContext == nullptr; })));
    FvProcess();
  }

  TDvSessionAnswers Answers;
  std::vector<std::string> Asked;
  std::unique_ptr<TFileFormatManager> FOldFormats;
};

// ---------------------------------------------------------------------------
// Activation

TEST_F(ViewFileChangesTest, BothFilesRewrittenAskLeftThenRightAndNoToLeftStillReloadsRight)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  const int leftLines = Lines(view, fsLeft);
  const int rightLines = Lines(view, fsRight);
  // Nothing changed: activation asks nothing.
  ActivateAndWait(view);
  EXPECT_TRUE(Asked.empty());

  Rewrite(left, "one\nmore\n");
  Rewrite(right, "two\nmore\nstill more\n");
  Reply("Left file changed on disk.  Reload?", mrNo);
  Reply("Right file changed on disk.  Reload?", mrYes);
  const int finished = view->Finished;
  ActivateAndWait(view);
  EXPECT_TRUE(Answered());
  WaitLoaded(view, finished);
  EXPECT_EQ(Lines(view, fsLeft), leftLines);
  EXPECT_EQ(Lines(view, fsRight), rightLines + 2);
  // The left change that was declined is not asked about again.
  ActivateAndWait(view);
  EXPECT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Lines(view, fsLeft), leftLines);
}

TEST_F(ViewFileChangesTest, SettingsDecideWhetherAChangedSideIsAskedAboutReloadedOrLeft)
{
  const struct {
    const char* Name;
    bool Check, AutoReload, Edited;
    const char* Question;  // nullptr: none
    TModalResult Answer;
    bool Reloaded;
  } cases[] = {
      {"asked", true, false, false, "Left file changed on disk.  Reload?", mrYes, true},
      {"auto-reload, unedited: silent", true, true, false, nullptr, mrNone, true},
      {"auto-reload, edited: warned", true, true, true,
       "Left file changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrYes, true},
      {"edited, warning declined", true, false, true,
       "Left file changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrNo, false},
      {"checks off", false, false, false, nullptr, mrNone, false},
      {"checks off, auto-reload on", false, true, true, nullptr, mrNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetChecks(c.Check, c.AutoReload);
    const std::string left = Write("left.txt", "one\n");
    const std::string right = Write("right.txt", "two\n");
    TFvView* view = NewView();
    Load(view, {{fsLeft, left}, {fsRight, right}});
    if (c.Edited) Edit(view, fsLeft);
    const int lines = Lines(view, fsLeft);
    const int finished = view->Finished;
    Rewrite(left, "one\nchanged\n");
    if (c.Question) Reply(c.Question, c.Answer);
    const std::size_t asked = Asked.size();
    ActivateAndWait(view);
    EXPECT_TRUE(Answered());
    EXPECT_EQ(Asked.size(), asked + (c.Question ? 1 : 0));
    if (c.Reloaded) WaitLoaded(view, finished);
    else FvProcess(100);
    EXPECT_EQ(Lines(view, fsLeft), lines + (c.Reloaded ? 1 : 0));
    TFileContent* con = view->GetSession()->GetCon(fsLeft);
    // A side that was not reloaded keeps its edit.
    EXPECT_EQ(con->GetNeedsSave(), c.Edited && !c.Reloaded);
    if (con->GetNeedsSave()) Answers.Add("TFileConfirmSaveDialog", mrNo);
    view->GetForm()->Close();
    FvProcess();
    EXPECT_TRUE(Answered());
  }
}

TEST_F(ViewFileChangesTest, AChangeFoundWhileADialogIsUpIsAskedAtTheNextActivation)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  const int lines = Lines(view, fsLeft);
  Rewrite(left, "one\nchanged\n");

  // A dialog opens before the check's jobs have been heard of; it stays up.
  QMessageBox* busy = nullptr;
  Answers.AddDialog({}, [&busy](QDialog& Dialog) { busy = qobject_cast<QMessageBox*>(&Dialog); });
  view->Activate();
  DvMessageDlgAsync(view, "Busy", mtInformation, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return busy && view->ActivateContext == nullptr; })));
  FvProcess(100);
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(Lines(view, fsLeft), lines);
  ASSERT_NE(busy, nullptr);

  // The window's activation when the dialog closes is the next one.
  Reply("Left file changed on disk.  Reload?", mrYes);
  const int finished = view->Finished;
  DvAlertButtonOf(*busy, mrOK)->click();
  FvProcess(100);
  if (!Answered()) ActivateAndWait(view);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && view->ActivateContext == nullptr; })));
  WaitLoaded(view, finished);
  EXPECT_EQ(Lines(view, fsLeft), lines + 1);
  EXPECT_EQ(Asked.size(), 1u);
}

// ---------------------------------------------------------------------------
// Changes seen while the view is open

TEST_F(ViewFileChangesTest, AFileChangedWhileTheTextCompareIsOpenIsNoticedWithoutAnActivation)
{
  const struct {
    const char* Name;
    bool Replace;     // written beside and renamed over, as editors save; else written in place
    bool AutoReload;
    bool Edited;      // the left side has an unsaved edit
    const char* Question;  // nullptr: none
    TModalResult Answer;
    bool Reloaded;
  } cases[] = {
      {"written in place: asked", false, false, false, "Left file changed on disk.  Reload?", mrYes, true},
      {"replaced, auto-reload: silent", true, true, false, nullptr, mrNone, true},
      {"replaced, edited, auto-reload: warned, kept", true, true, true,
       "Left file changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrNo, false},
      {"written in place, edited: warned, reloaded", false, false, true,
       "Left file changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrYes, true},
  };
  TFvShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetChecks(true, c.AutoReload);
    const std::string left = Write("left.txt", "one\n");
    const std::string right = Write("right.txt", "two\n");
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, left}, {fsRight, right}});
    // The view's folder is watched once its listing ran.
    IVfsEntryRef folder = view->GetSession()->GetEntry(fsLeft)->Parent();
    ASSERT_TRUE(FvUntil([&] { return VfsManager()->ChangeNotifier().LocalWatch().IsWatched(folder.get()); }));
    if (c.Edited) Edit(view, fsLeft);
    if (c.Question) Reply(c.Question, c.Answer);
    const int finished = view->Finished;
    if (c.Replace) FvReplaceFile(left, "one\nnew\n");
    else Rewrite(left, "one\nnew\n");
    auto shows = [view] {
      TTextViewSession& text = view->TextSession();
      for (int row = 0; row < text.Text().GetCount(fsLeft); ++row)
        if (text.HasLine(fsLeft, row) && text.Text().GetStrW(fsLeft, row) == u"new") return true;
      return false;
    };
    if (c.Reloaded) {
      EXPECT_TRUE(FvUntil([&] { return Answered() && view->Finished > finished && shows(); }));
      if (c.Replace) Shoot(shots, view, "TextCompareReloadedAfterReplace");
    } else {
      // The warning was declined: the edit and the text shown stay.
      EXPECT_TRUE(FvUntil([&] { return Answered() && view->ActivateContext == nullptr; }));
      FvProcess();
      EXPECT_FALSE(shows());
      EXPECT_TRUE(view->GetSession()->GetCon(fsLeft)->GetNeedsSave());
      Answers.Add("TFileConfirmSaveDialog", mrNo);
    }
    view->GetForm()->Close();
    FvProcess();
    EXPECT_TRUE(Answered());
  }
  EXPECT_EQ(Asked.size(), 3u);
  // With the checks off the folder is not watched.
  SetChecks(false, false);
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", "one\n")}, {fsRight, Write("right.txt", "two\n")}});
  EXPECT_FALSE(VfsManager()->ChangeNotifier().LocalWatch().IsWatched(view->GetSession()->GetEntry(fsLeft)->Parent().get()));
}

// ---------------------------------------------------------------------------
// Reload and recompare

TEST_F(ViewFileChangesTest, ReloadAsksAboutUnsavedSidesAndThenDropsEditsAndUnacceptedPaths)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string other = Write("other.txt", "other\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  Edit(view, fsLeft);
  view->Specs().Edits[fsRight]->SetText(other);

  // Cancel: nothing changes.
  Answers.Add("TFileConfirmSaveDialog", mrCancel);
  view->ReloadExecute(nullptr);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered(); })));
  FvProcess(100);
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), other);
  EXPECT_EQ(Endings(view, fsLeft), lesWindows);
  EXPECT_EQ(ReadTestFile(left), "one\n");

  // Discard: both sides are read again, the path edits show the specs.
  Answers.Add("TFileConfirmSaveDialog", mrNo);
  const int finished = view->Finished;
  view->ReloadExecute(nullptr);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered(); })));
  WaitLoaded(view, finished);
  EXPECT_FALSE(session->GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(Endings(view, fsLeft), lesUnix);
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), right);
  EXPECT_FALSE(view->Specs().AcceptBtns[fsRight]->Enabled());
  EXPECT_EQ(session->GetSpecs(fsRight), right);
  EXPECT_EQ(ReadTestFile(left), "one\n");
}

TEST_F(ViewFileChangesTest, RecompareComparesAgainWithoutReading)
{
  // Without the checks, which would ask about the change below.
  SetChecks(false, false);
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  const int lines = Lines(view, fsLeft);
  const std::string status = Panel(view, 0);
  // Even a file changed on disk is not read again.
  Rewrite(left, "one\ntwo\n");
  const int finished = view->Finished;
  view->RecompareExecute(nullptr);
  WaitLoaded(view, finished);
  EXPECT_EQ(Lines(view, fsLeft), lines);
  EXPECT_EQ(Panel(view, 0), status);
  EXPECT_FALSE(status.empty());
  EXPECT_TRUE(Asked.empty());
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(ViewFileChangesTest, SavingAnEditedSideWritesItsBytesAndAsksNothingAtTheNextActivation)
{
  const std::string left = Write("left.txt", "one\ntwo\n");
  const std::string right = Write("right.txt", "one\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  Edit(view, fsLeft);
  ASSERT_NE(view->Specs().SaveBtns[fsLeft], nullptr);
  const TFileStringArray specs = session->GetSpecArray();

  // The path bar's save button saves its side.
  view->Specs().SaveBtns[fsLeft]->Click();
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return !session->GetCon(fsLeft)->GetNeedsSave(); })));
  FvProcess(100);
  EXPECT_EQ(ReadTestFile(left), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadTestFile(right), "one\n");
  EXPECT_EQ(view->DisabledCount(), 0);
  EXPECT_EQ(session->GetSpecArray(), specs);
  // Its own save is no change on disk.
  ActivateAndWait(view);
  EXPECT_TRUE(Asked.empty());
}

TEST_F(ViewFileChangesTest, SavingOneSideOfAFileComparedWithItselfOffersToReloadTheOther)
{
  const struct {
    const char* Name;
    bool AutoReload, OtherEdited;
    const char* Question;  // nullptr: none
    TModalResult Answer;
    bool Reloaded;
  } cases[] = {
      {"asked, yes", false, false, "Right file changed on disk.  Reload?", mrYes, true},
      {"asked, no", false, false, "Right file changed on disk.  Reload?", mrNo, false},
      {"auto-reload", true, false, nullptr, mrNone, true},
      {"other edited: warned even with auto-reload", true, true,
       "Right file changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrNo, false},
  };
  TFvShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetChecks(true, c.AutoReload);
    const std::string file = Write("same.txt", "one\ntwo\n");
    TFvView* view = NewView();
    Load(view, {{fsLeft, file}, {fsRight, file}});
    TFileSession* session = view->GetSession();
    ASSERT_EQ(session->GetEntry(fsLeft), session->GetEntry(fsRight));
    Edit(view, fsLeft);
    // The right side's own edit is another line ending change.
    if (c.OtherEdited) Edit(view, fsRight, lesMac);
    const int finished = view->Finished;
    if (c.Question) Reply(c.Question, c.Answer);
    view->SpecSave(fsLeft);
    EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && view->DisabledCount() == 0; })));
    // The reload is a run of its own after the save's: wait for what it reads.
    if (c.Reloaded) {
      WaitLoaded(view, finished);
      EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Endings(view, fsRight) == lesWindows; })));
    } else {
      FvProcess(100);
    }
    EXPECT_EQ(ReadTestFile(file), "one\r\ntwo\r\n");
    // Read again, the right side shows the saved line endings.
    EXPECT_EQ(Endings(view, fsRight), c.Reloaded ? lesWindows : c.OtherEdited ? lesMac : lesUnix);
    // The info bars follow in the view's next batched refresh.
    if (c.Reloaded) {
      EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return view->Specs().InfoBars[fsRight]->Text(siiLineStyle) == "PC"; })));
    }
    // Either way the next activation does not ask about the saved file.
    const std::size_t asked = Asked.size();
    ActivateAndWait(view);
    EXPECT_EQ(Asked.size(), asked);
    if (session->GetCon(fsRight)->GetNeedsSave()) Answers.Add("TFileConfirmSaveDialog", mrNo);
    view->GetForm()->Close();
    FvProcess();
    EXPECT_TRUE(Answered());
  }
}

TEST_F(ViewFileChangesTest, AFailedSaveKeepsTheEditTheSpecsAndThePathTexts)
{
  ASSERT_TRUE(std::filesystem::create_directory(Files.File("folder")));
  const std::string left = Write("folder/left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  Edit(view, fsLeft);
  const TFileStringArray specs = session->GetSpecArray();
  // The file's folder becomes a regular file: no file can be written there.
  Shell("rm -r \"$1\" && printf 'x' > \"$1\"", {Files.File("folder")});

  std::string error;
  Answers.AddDialog({}, [&error](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    ASSERT_NE(box, nullptr);
    error = BoxText(*box);
    DvAlertButtonOf(*box, mrOK)->click();
  });
  view->SpecSave(fsLeft);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && view->DisabledCount() == 0; })));
  FvProcess(100);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(session->GetSpecArray(), specs);
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), left);
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), right);
  EXPECT_EQ(ReadTestFile(Files.File("folder")), "x");
  Answers.Add("TFileConfirmSaveDialog", mrNo);
}

// ---------------------------------------------------------------------------
// Saved formats

TEST_F(ViewFileChangesTest, ASavedFormatChangedOnDiskIsReopenedOnYesAndADeletedOneWarnsOnceAndSkipsThatCheck)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  TFileFormatManager& store = FileFormatManager();
  // Two saved formats of the session's kind; the left side uses "Mine".
  const std::unique_ptr<TFileFormat> made = session->FormatClass()->CreateFormat();
  made->Open({});
  made->SetMask("*.other");
  made->Save("Other");
  const std::string withoutMine = ReadTestFile(store.GetFileName());
  made->Open({});
  made->SetMask("*.one");
  made->Save("Mine");
  const std::string withMine = ReadTestFile(store.GetFileName());
  ASSERT_NE(withMine.find("*.one"), std::string::npos) << withMine;
  session->FormatOpen(fsLeft, false, "Mine");
  FvProcess();
  TFileFormat* format = session->GetFormats(fsLeft);
  ASSERT_EQ(format->Name(), "Mine");
  ASSERT_EQ(format->Mask(), "*.one");
  auto storeRewritten = [&](const std::string& Text) {
    Rewrite(store.GetFileName(), Text);
    store.AppActivate();
  };
  auto withMask = [&](const std::string& Mask) {
    std::string text = withMine;
    text.replace(text.find("*.one"), 5, Mask);
    return text;
  };

  // Changed by another program: Yes reopens it, and the session runs again;
  // asked with the file checks off too.
  SetChecks(false, false);
  storeRewritten(withMask("*.changed"));
  ASSERT_TRUE(format->NeedsReopen());
  Reply("File Format(s) changed on disk.  Reopen?", mrYes);
  int finished = view->Finished;
  ActivateAndWait(view);
  EXPECT_TRUE(Answered());
  WaitLoaded(view, finished);
  EXPECT_EQ(format->Mask(), "*.changed");
  // No keeps the definition it has, and is not asked again.
  storeRewritten(withMask("*.changed.again"));
  Reply("File Format(s) changed on disk.  Reopen?", mrNo);
  ActivateAndWait(view);
  EXPECT_TRUE(Answered());
  EXPECT_EQ(format->Mask(), "*.changed");
  ActivateAndWait(view);
  EXPECT_EQ(Asked.size(), 2u);

  SetChecks(true, false);

  // Deleted by another program while the left file changed too: the warning
  // alone (no file check starts); the file check waits for the next
  // activation, which the window's own comes to when the warning closes.
  storeRewritten(withoutMine);
  ASSERT_TRUE(format->NeedsDeleted());
  Rewrite(left, "one\nchanged\n");
  Reply("File Format(s) no longer exist on disk.", mrOK);
  Reply("Left file changed on disk.  Reload?", mrNo);
  view->Activate();
  EXPECT_EQ(view->ActivateContext, nullptr);
  FvUntil(std::function<bool()>([&] { return Answered() && view->ActivateContext == nullptr; }));
  if (!Answered()) ActivateAndWait(view);
  EXPECT_TRUE(Answered());
  ActivateAndWait(view);
  EXPECT_EQ(Asked, (std::vector<std::string>{"File Format(s) changed on disk.  Reopen?",
                                             "File Format(s) changed on disk.  Reopen?",
                                             "File Format(s) no longer exist on disk.",
                                             "Left file changed on disk.  Reload?"}));
}

// ---------------------------------------------------------------------------
// Merges

TEST_F(ViewFileChangesTest, AMergeAsksOnceForItsChangedInputsAndWarnsForAnEditedOutput)
{
  const struct {
    const char* Name;
    bool AutoReload, OutputEdited;
    const char* Question;  // nullptr: none
    TModalResult Answer;
    bool Reloaded;
  } cases[] = {
      {"asked", false, false, "File(s) changed on disk.  Reload?", mrYes, true},
      {"declined", false, false, "File(s) changed on disk.  Reload?", mrNo, false},
      {"auto-reload", true, false, nullptr, mrNone, true},
      {"edited output", true, true,
       "File(s) changed on disk.  Reloading will discard changes.\n\nReload anyway?", mrNo, false},
  };
  TFvShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetChecks(true, c.AutoReload);
    const std::string base = Write("base.txt", "one\n");
    const std::string left = Write("left.txt", "one\nleft\n");
    const std::string right = Write("right.txt", "one\nright\n");
    TFvView* view = NewView(true, 900);
    view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
    Load(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
    if (c.OutputEdited) Edit(view, fsOutput);
    ASSERT_EQ(view->GetSession()->GetCon(fsOutput)->GetNeedsSave(), c.OutputEdited);
    const int leftLines = Lines(view, fsLeft);
    const int rightLines = Lines(view, fsRight);
    Rewrite(left, "one\nleft\nmore\n");
    Rewrite(right, "one\nright\nmore\n");
    if (c.Question) Reply(c.Question, c.Answer);
    const int finished = view->Finished;
    const std::size_t asked = Asked.size();
    ActivateAndWait(view);
    EXPECT_TRUE(Answered());
    EXPECT_EQ(Asked.size(), asked + (c.Question ? 1 : 0));
    if (c.Reloaded) WaitLoaded(view, finished);
    else FvProcess(100);
    EXPECT_EQ(Lines(view, fsLeft), leftLines + (c.Reloaded ? 1 : 0));
    EXPECT_EQ(Lines(view, fsRight), rightLines + (c.Reloaded ? 1 : 0));

    if (c.OutputEdited) {
      // Recompare drops the edited output: Cancel keeps it.
      Reply("Changes will be discarded.", mrCancel);
      view->RecompareExecute(nullptr);
      EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered(); })));
      FvProcess(100);
      EXPECT_TRUE(view->GetSession()->GetCon(fsOutput)->GetNeedsSave());
      EXPECT_EQ(view->Finished, finished);
    }
    // A merge with an output path asks when it closes.
    Answers.Add("TFileConfirmSaveDialog", mrNo);
    view->GetForm()->Close();
    FvProcess();
    EXPECT_TRUE(Answered());
  }
}

TEST_F(ViewFileChangesTest, SaveAsOfTheCurrentSideGoesThroughTheSavePanel)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string target = Files.File("saved-as.txt");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  Edit(view, fsRight);
  view->CurSide = fsRight;
  const TFileStringArray specs = session->GetSpecArray();

  // Cancelled: nothing is written and nothing changes.
  std::string title;
  Answers.AddDialog("TDvSaveTextFileDialog", [&](QDialog& Dialog) {
    title = Dialog.windowTitle().toStdString();
    Dialog.reject();
  });
  view->SaveAsExecute(nullptr);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered(); })));
  FvProcess(100);
  EXPECT_EQ(title, "Save File on File System As - Right Side");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(session->GetSpecArray(), specs);
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), right);
  EXPECT_TRUE(session->GetCon(fsRight)->GetNeedsSave());

  // A name chosen: the side is written there, the old file is left alone.
  Answers.AddDialog("TDvSaveTextFileDialog", [&](QDialog& Dialog) {
    static_cast<QFileDialog&>(Dialog).selectFile(QString::fromStdString(target));
    Dialog.accept();
  });
  view->SaveAsExecute(nullptr);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && !session->GetCon(fsRight)->GetNeedsSave(); })));
  FvProcess(100);
  EXPECT_EQ(ReadTestFile(target), "two\r\n");
  EXPECT_EQ(ReadTestFile(right), "two\n");
  EXPECT_EQ(ReadTestFile(left), "one\n");
  EXPECT_TRUE(Asked.empty());
}

TEST_F(ViewFileChangesTest, ASideThatCannotBeEditedHidesItsSaveButtonAndItsPathEditTakesTheRoom)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  TUiToolButton* save = view->Specs().SaveBtns[fsLeft];
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->Visible());
  const int width = view->Specs().Edits[fsLeft]->Width();

  // Hidden at once, and still after the toolbar's own visibility pass.
  session->SetNoEdit(fsLeft, true);
  ASSERT_TRUE(session->GetAnyNoEdit(fsLeft));
  session->ConNeedsSaveChanged(fsLeft);
  EXPECT_FALSE(save->Visible());
  FvProcess();
  view->EnableControls();
  EXPECT_FALSE(save->Visible());
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Width(), width + save->Width());
  EXPECT_TRUE(view->Specs().SaveBtns[fsRight]->Visible());

  session->SetNoEdit(fsLeft, false);
  session->ConNeedsSaveChanged(fsLeft);
  FvProcess();
  EXPECT_TRUE(save->Visible());
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Width(), width);
}

TEST_F(ViewFileChangesTest, AReadOnlyFileIsOverwrittenOnlyAfterYes)
{
  for (const TModalResult answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "yes" : "no");
    const std::string left = Write("locked.txt", "one\n");
    ASSERT_EQ(chmod(left.c_str(), 0444), 0);
    const std::string right = Write("right.txt", "two\n");
    TFvView* view = NewView();
    Load(view, {{fsLeft, left}, {fsRight, right}});
    TFileSession* session = view->GetSession();
    Edit(view, fsLeft);
    // The overwrite question, answered while the view is disabled.
    Answers.Add({}, answer, [view, answer](TCustomForm& Form) {
      EXPECT_GT(view->DisabledCount(), 0);
      Form.SetModalResult(answer);
    });
    view->SpecSave(fsLeft);
    EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && view->DisabledCount() == 0; })));
    FvProcess(100);
    EXPECT_EQ(ReadTestFile(left), answer == mrYes ? "one\r\n" : "one\n");
    EXPECT_EQ(session->GetCon(fsLeft)->GetNeedsSave(), answer != mrYes);
    EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), left);
    if (session->GetCon(fsLeft)->GetNeedsSave()) Answers.Add("TFileConfirmSaveDialog", mrNo);
    view->GetForm()->Close();
    FvProcess();
    EXPECT_TRUE(Answered());
    std::filesystem::remove(left);
  }
}

TEST_F(ViewFileChangesTest, AFormatChangeThatAffectsAnEditedSideIsReopenedOnlyAfterItsSavePrompt)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  TFileFormatManager& store = FileFormatManager();
  const std::unique_ptr<TFileFormat> made = session->FormatClass()->CreateFormat();
  auto* lineFormat = dynamic_cast<TLineFileFormat*>(made.get());
  ASSERT_NE(lineFormat, nullptr);
  made->Open({});
  lineFormat->SetCodePage(1252);
  made->Save("Mine");
  const std::string saved = ReadTestFile(store.GetFileName());
  ASSERT_EQ(saved.find("65001"), std::string::npos);
  ASSERT_NE(saved.find("1252"), std::string::npos) << saved;
  session->FormatOpen(fsLeft, false, "Mine");
  FvProcess();
  auto* format = dynamic_cast<TLineFileFormat*>(session->GetFormats(fsLeft));
  ASSERT_NE(format, nullptr);
  ASSERT_EQ(format->CodePage(), 1252u);
  Edit(view, fsLeft);

  // Another program gives it another code page: reading the side again would
  // lose the edit, so its save prompt comes first; Cancel changes nothing.
  std::string changed = saved;
  changed.replace(changed.find("1252"), 4, "65001");
  Rewrite(store.GetFileName(), changed);
  store.AppActivate();
  ASSERT_TRUE(format->NeedsReopen());
  Reply("File Format(s) changed on disk.  Reopen?", mrYes);
  Answers.Add("TFileConfirmSaveDialog", mrCancel);
  const int finished = view->Finished;
  ActivateAndWait(view);
  EXPECT_TRUE(Answered());
  FvProcess(100);
  EXPECT_EQ(format->CodePage(), 1252u);
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(view->Finished, finished);
  EXPECT_EQ(ReadTestFile(left), "one\n");
  Answers.Add("TFileConfirmSaveDialog", mrNo);
}

// A side opened through a link to its folder: a change another program
// makes through the file's own path is noticed while the view is open, and
// the view's own save through the link asks nothing, once the folder's
// notices came in and at the next activation.
TEST_F(ViewFileChangesTest, ThroughALinkToTheFolderOwnSavesAskNothingAndOtherChangesAreNoticed)
{
  SetChecks(true, false);
  const std::string real = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string linked = Files.File("linked");
  ASSERT_EQ(symlink(Files.File("").c_str(), linked.c_str()), 0);
  TFvView* view = NewView();
  Load(view, {{fsLeft, linked + "/left.txt"}, {fsRight, right}});
  IVfsEntryRef folder = view->GetSession()->GetEntry(fsLeft)->Parent();
  ASSERT_TRUE(FvUntil(std::function<bool()>(
      [&] { return VfsManager()->ChangeNotifier().LocalWatch().IsWatched(folder.get()); })));

  Edit(view, fsLeft);
  view->Specs().SaveBtns[fsLeft]->Click();
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return !view->GetSession()->GetCon(fsLeft)->GetNeedsSave(); })));
  FvProcess(300);
  ActivateAndWait(view);
  EXPECT_TRUE(Asked.empty());

  const int finished = view->Finished;
  Reply("Left file changed on disk.  Reload?", mrYes);
  FvReplaceFile(real, "one\nnew\n");
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return Answered() && view->Finished > finished; })));
  EXPECT_EQ(Asked, (std::vector<std::string>{"Left file changed on disk.  Reload?"}));
}
