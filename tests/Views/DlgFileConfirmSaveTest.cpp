// The save prompts on real widgets and real files: which question is asked,
// what the check boxes and buttons save, the save panel for sides that are no
// file, read-only targets with and without "Keep file read-only", a failed
// save ending the chain, and the encoding question. Every prompt is answered
// through TDvSessionAnswers; the files are read back byte for byte.
#include "DlgFileCodePageError.h"
#include "DlgFileConfirmSave.h"

#include "DlgFileConfirmSaveKinds.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvLineSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvGuiTestSupport.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiEdits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives the permission bits as four octal digits, such as "0440", or "missing" if the path cannot
// be examined.
std::string ModeOf(const std::string& Path)
{
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return "missing";
  // The mask 07777 leaves at most four octal digits, so eight bytes hold the text and its
  // terminator.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// The file system's write test is the process's own, and the superuser may
// write every file: while this lives a superuser runs as user nobody.
class TAsNobody {
public:
  // Only the effective user changes. The real user stays the superuser, which is what allows the
  // destructor to switch back. For an ordinary user nothing happens in either direction.
  TAsNobody() : FRoot(::geteuid() == 0)
  {
    if (FRoot) {
      EXPECT_EQ(::seteuid(65534), 0);
    }
  }
  ~TAsNobody()
  {
    if (FRoot) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  TAsNobody(const TAsNobody&) = delete;
  TAsNobody& operator=(const TAsNobody&) = delete;

private:
  // Remembered from the start, because geteuid() no longer answers 0 while the object lives.
  bool FRoot;
};

// Lets others pass through the folders above Path (the private temporary
// folder) while it lives.
class TPassableFolders {
public:
  // Takes the two folders above Path, not Path itself. For "/tmp/a/b/" the trailing slash goes
  // first, then "/tmp/a" and "/tmp" are opened. The loop ends early at the root, where the cut
  // leaves an empty name.
  explicit TPassableFolders(const std::string& Path)
  {
    std::string folder = Path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (int i = 0; i < 2; ++i) {
      folder = folder.substr(0, folder.rfind('/'));
      struct stat st {};
      if (folder.empty() || ::stat(folder.c_str(), &st) != 0) break;
      // The old mode is stored before the change, so that the destructor can restore it. The added
      // bits 0111 let others pass through a folder but not list it.
      FModes.emplace_back(folder, st.st_mode & 07777);
      ::chmod(folder.c_str(), (st.st_mode & 07777) | 0111);
    }
  }
  ~TPassableFolders()
  {
    for (const auto& [folder, mode] : FModes) ::chmod(folder.c_str(), mode);
  }
  TPassableFolders(const TPassableFolders&) = delete;
  TPassableFolders& operator=(const TPassableFolders&) = delete;

private:
  std::vector<std::pair<std::string, mode_t>> FModes;
};

// A file of nobody's (when the test runs as the superuser) in a folder all
// may write.
void GiveToNobody(const std::string& Path)
{
  // Only the superuser can give a file away. It is needed because code running as nobody can
  // change the mode of a file only if nobody owns it; without the superuser the file already
  // belongs to the user running the test.
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown(Path.c_str(), 65534, 65534), 0);
  }
}

}  // namespace

class DlgFileConfirmSaveTest : public TDvSettingsFolderTest {
protected:
  DlgFileConfirmSaveTest()
  {
    DvApplication->Install();
    // The managers are loaded before the window and the sessions are made, and the destructor
    // takes everything down in the reverse order.
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    Window = DvTestWindow();
  }
  ~DlgFileConfirmSaveTest() override
  {
    // The sessions have the window as their view owner, so they go before it.
    Sessions.clear();
    Window.reset();
    StateManager.reset();
    PrefsManager.reset();
  }

  // Writes into Files, not into the settings folder. A name used again is overwritten, so each
  // session made by NewSession starts with the original texts even when an earlier case saved over
  // them.
  std::string File(const std::string& Name, const std::string& Data)
  {
    const std::string path = Files.File(Name);
    WriteTestFile(path, Data);
    return path;
  }

  // A loaded session of Class over files "l.txt" and "r.txt" (and for a merge
  // "c.txt" and the output "o.txt").
  template <class T>
  T& NewSession()
  {
    auto session = std::make_unique<T>();
    session->SetViewOwner(Window.get());
    ConfirmTestSetSpecs(*session, [this](const std::string& Name, const std::string& Data) { return File(Name, Data); });
    EXPECT_TRUE(FileTestRun(*session));
    // The reference is taken before the pointer moves into Sessions. It stays valid when the
    // vector grows, since only the pointers move and not the sessions, which live until the
    // fixture ends.
    T& result = *session;
    Sessions.push_back(std::move(session));
    return result;
  }

  // The confirmation, asynchronous; its answer.
  std::optional<bool> Confirm(TFileSession& Session, TFileSides Sides = {fsLeft, fsRight, fsCenter, fsOutput},
                              bool Force = false)
  {
    // Stays empty until the callback runs, so a confirmation that never answers differs from one
    // that answers false.
    std::optional<bool> result;
    TFileConfirmSaveDialog::ShowModalAsyncEx(Window.get(), Session, Sides, Force, [&](bool Ok) { result = Ok; });
    // Waits for the answer and also for the queue to run empty: a prompt that was expected but
    // never shown fails here, even if the confirmation itself has answered.
    EXPECT_TRUE(DvTestRunUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    return result;
  }

  // The cast to a reference throws if another form took the answer, so the test cannot go on with
  // the wrong dialog.
  static TFileConfirmSaveDialog& ConfirmDialog(TCustomForm& Window)
  {
    return dynamic_cast<TFileConfirmSaveDialog&>(Window);
  }

  TTestFolder Files;
  TFileTestFormatStore Formats;
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
  std::vector<std::unique_ptr<TFileSession>> Sessions;
};

// The question the confirmation asks, by kind and modified sides; Cancel
// saves nothing and answers false.
TEST_F(DlgFileConfirmSaveTest, TheQuestionFollowsTheKindAndTheModifiedSides)
{
  // Boxes and Yes are written without the "&" of their shortcut letters; the test adds it before
  // comparing.
  struct TCase {
    const char* Name;
    TSessionClass Class;
    TFileSides Modified;
    bool ForceOutput;
    std::string Question;
    std::vector<std::string> Boxes;  // the check boxes shown
    std::string Yes;
  };
  // In the first case the left and right sides are modified too, yet the forced output alone
  // decides the question and no box is shown. Boxes appear only in the last case, where there are
  // two sides to choose between.
  const TCase cases[] = {
      {"merge output forced", &TConfirmMergeSession::ClassRec, {fsLeft, fsRight}, true, "Save merge output?", {},
       "Yes"},
      {"edit session", &TConfirmEditSession::ClassRec, {fsLeft}, false, "Save changes to file?", {}, "Yes"},
      {"compare, right side", &TConfirmSession::ClassRec, {fsRight}, false, "Save changes to right file?", {}, "Yes"},
      {"compare, two sides", &TConfirmSession::ClassRec, {fsLeft, fsRight}, false, "Save changes?",
       {"Left file", "Right file"}, "Save Checked"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConfirmSession* session = nullptr;
    // The class record selects which template instance is made. The edit and merge kinds derive
    // from TConfirmSession, so one pointer serves all the cases.
    if (c.Class == &TConfirmMergeSession::ClassRec) session = &NewSession<TConfirmMergeSession>();
    else if (c.Class == &TConfirmEditSession::ClassRec) session = &NewSession<TConfirmEditSession>();
    else session = &NewSession<TConfirmSession>();
    for (TFileSide side : {fsLeft, fsRight})
      if (c.Modified.Contains(side)) session->Side(side).NeedsSaveFlag = true;
    if (c.ForceOutput) {
      session->Output().ForceSave = true;
      session->Output().NeedsSaveFlag = true;
    }
    std::string question, yes;
    std::vector<std::string> boxes;
    Answers.Add("TFileConfirmSaveDialog", mrCancel, [&](TCustomForm& Form) {
      TFileConfirmSaveDialog& dialog = ConfirmDialog(Form);
      question = dialog.ConfirmLbl->Caption();
      yes = dialog.YesBtn->Caption();
      // Collected in the order left, right, center, the order in which the expected captions are
      // listed.
      for (TUiCheckBox* box : {dialog.LeftEdit, dialog.RightEdit, dialog.CenterEdit})
        if (box->Visible()) boxes.push_back(box->Caption());
      Form.SetModalResult(mrCancel);
    });
    // The comparison with false also fails for an empty result, so a confirmation without an
    // answer does not pass as a cancelled one.
    EXPECT_EQ(Confirm(*session), false);
    EXPECT_EQ(question, c.Question);
    std::vector<std::string> expectedBoxes;
    for (const std::string& b : c.Boxes) expectedBoxes.push_back("&" + b);
    EXPECT_EQ(boxes, expectedBoxes);
    EXPECT_EQ(yes, "&" + c.Yes);
    // NewSession has just written these texts, so any other content would come from this case's
    // prompt.
    EXPECT_EQ(ReadTestFile(Files.File("l.txt")), "left\n");
    EXPECT_EQ(ReadTestFile(Files.File("r.txt")), "right\n");
  }
  // Nothing modified: true at once, no question.
  EXPECT_EQ(Confirm(NewSession<TConfirmSession>()), true);
}

// What the buttons and boxes of the two-side question save.
TEST_F(DlgFileConfirmSaveTest, SaveCheckedDiscardAllAndCancelWithTwoModifiedSides)
{
  struct TCase {
    const char* Name;
    TModalResult Button;
    bool UncheckRight;
    bool Result;
    std::string Left, Right;
  };
  // Every file ends with either its marker or its first text. With the right box unchecked, for
  // example, "l.txt" holds "L saved" while "r.txt" is still "right\n". Discard All also answers
  // true, because the caller may go on; only Cancel answers false.
  const TCase cases[] = {
      {"both saved", mrYes, false, true, "L saved", "R saved"},
      {"right unchecked", mrYes, true, true, "L saved", "right\n"},
      {"discard all", mrNo, false, true, "left\n", "right\n"},
      {"cancel", mrCancel, false, false, "left\n", "right\n"},
  };
  bool shot = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConfirmSession& session = NewSession<TConfirmSession>();
    session.Side(fsLeft).NeedsSaveFlag = session.Side(fsRight).NeedsSaveFlag = true;
    session.Side(fsLeft).Data = "L saved";
    session.Side(fsRight).Data = "R saved";
    Answers.Add("TFileConfirmSaveDialog", c.Button, [&](TCustomForm& Form) {
      TFileConfirmSaveDialog& dialog = ConfirmDialog(Form);
      // Both boxes start checked, so a plain Save Checked saves everything.
      EXPECT_TRUE(dialog.LeftEdit->Checked());
      EXPECT_TRUE(dialog.RightEdit->Checked());
      if (!shot) {
        EXPECT_FALSE(LclTestShot(*Form.Widget(), "FileConfirmSaveTwoSides").empty());
        shot = true;
      }
      if (c.UncheckRight) dialog.RightEdit->SetChecked2(false);
      Form.SetModalResult(c.Button);
    });
    EXPECT_EQ(Confirm(session), c.Result);
    EXPECT_EQ(ReadTestFile(Files.File("l.txt")), c.Left);
    EXPECT_EQ(ReadTestFile(Files.File("r.txt")), c.Right);
  }
}

// The question answers from the keyboard by its buttons' letters, typed
// alone or with Alt, whichever control has the focus; Escape cancels. A
// letter no button has answers nothing.
TEST_F(DlgFileConfirmSaveTest, TheButtonsAnswerTheirLettersFromTheKeyboard)
{
  // TwoSides selects the buttons: with one modified side they are Yes and No, with two they are
  // Save Checked and Discard All, and the letters change with them.
  struct TCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool TwoSides;
    std::optional<bool> Result;  // none: still open after the key
    std::string Right;
  };
  const TCase cases[] = {
      {"N", Qt::Key_N, Qt::NoModifier, false, true, "right\n"},
      {"Alt+N", Qt::Key_N, Qt::AltModifier, false, true, "right\n"},
      {"Y", Qt::Key_Y, Qt::NoModifier, false, true, "R saved"},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, false, false, "right\n"},
      {"Q, no button's", Qt::Key_Q, Qt::NoModifier, false, std::nullopt, "right\n"},
      {"D of Discard All", Qt::Key_D, Qt::NoModifier, true, true, "right\n"},
      {"S of Save Checked", Qt::Key_S, Qt::NoModifier, true, true, "R saved"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConfirmSession& session = NewSession<TConfirmSession>();
    session.Side(fsRight).NeedsSaveFlag = true;
    session.Side(fsLeft).NeedsSaveFlag = c.TwoSides;
    // Equal to the text already in the file, so saving the left side changes nothing there and the
    // right file alone shows what the key did.
    session.Side(fsLeft).Data = "left\n";
    session.Side(fsRight).Data = "R saved";
    bool open = false;
    // The handler passes on no button's result; apart from the fallback below, the key itself has
    // to close the prompt.
    Answers.Add("TFileConfirmSaveDialog", mrNone, [&](TCustomForm& Form) {
      Form.Widget()->activateWindow();
      // The key goes to the focused control, as a real key press would, or to the form if nothing
      // has the focus.
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.Widget();
      QTest::keyClick(target, c.Key, c.Modifiers);
      // Read right after the key. If the prompt is still open, the handler cancels it, because the
      // confirmation would otherwise never finish.
      open = Form.ModalResult() == mrNone;
      if (open) Form.SetModalResult(mrCancel);
    });
    const std::optional<bool> result = Confirm(session);
    EXPECT_EQ(open, !c.Result.has_value());
    // When the prompt stayed open, the result comes only from the handler's own cancel and says
    // nothing about the key, so it is not compared.
    if (c.Result) {
      EXPECT_EQ(result, c.Result);
    }
    EXPECT_EQ(ReadTestFile(Files.File("r.txt")), c.Right);
  }
}

// The blocking confirmation saves the same way.
TEST_F(DlgFileConfirmSaveTest, BlockingConfirmationSavesTheCheckedSides)
{
  TConfirmSession& session = NewSession<TConfirmSession>();
  session.Side(fsLeft).NeedsSaveFlag = session.Side(fsRight).NeedsSaveFlag = true;
  session.Side(fsLeft).Data = "L blocking";
  // Queued first, because ShowModalEx returns only after the prompt has been answered and the save
  // has run.
  Answers.Add("TFileConfirmSaveDialog", mrYes, [&](TCustomForm& Form) {
    ConfirmDialog(Form).RightEdit->SetChecked2(false);
    Form.SetModalResult(mrYes);
  });
  EXPECT_TRUE(TFileConfirmSaveDialog::ShowModalEx(Window.get(), session, {fsLeft, fsRight}, false));
  EXPECT_EQ(ReadTestFile(Files.File("l.txt")), "L blocking");
  EXPECT_EQ(ReadTestFile(Files.File("r.txt")), "right\n");
  EXPECT_TRUE(Answers.Answers.empty());
}

// A side that is no file goes to the save panel, in the asynchronous and
// the blocking confirmation alike.
TEST_F(DlgFileConfirmSaveTest, ClipboardSideGoesToTheSavePanel)
{
  for (bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "asynchronous");
    TConfirmSession& session = NewSession<TConfirmSession>();
    // Replaces the file after loading, so the side keeps its content but no longer has a file to
    // write to.
    session.SetSpecs(fsLeft, "clipboard://");
    session.Side(fsLeft).NeedsSaveFlag = true;
    session.Side(fsLeft).Data = "from the clipboard";
    // Each pass has its own target, so the second one does not meet the file that the first one
    // wrote.
    const std::string target = Files.File(blocking ? "chosen-blocking.txt" : "chosen.txt");
    std::string title;
    Answers.Add("TFileConfirmSaveDialog", mrYes);
    Answers.AddDialog("TDvSaveTextFileDialog", [&](QDialog& Dialog) {
      title = Dialog.windowTitle().toStdString();
      auto& panel = static_cast<QFileDialog&>(Dialog);
      panel.selectFile(QString::fromStdString(target));
      Dialog.accept();
    });
    if (blocking) EXPECT_TRUE(TFileConfirmSaveDialog::ShowModalEx(Window.get(), session, {fsLeft, fsRight}, false));
    else EXPECT_EQ(Confirm(session), true);
    EXPECT_EQ(title, "Save File on File System As - Left Side");
    EXPECT_EQ(ReadTestFile(target), "from the clipboard");
    // After the save the side belongs to the chosen file and no longer to the clipboard.
    EXPECT_EQ(session.GetSpecs(fsLeft), target);
    EXPECT_TRUE(Answers.Answers.empty());
  }
}

TEST_F(DlgFileConfirmSaveTest, SavePanelProposals)
{
  TConfirmSession& session = NewSession<TConfirmSession>();
  const std::string left = Files.File("l.txt");
  // An ordinary file side proposes its own full path.
  EXPECT_EQ(DvFileSaveProposedName(session, fsLeft), left);
  // A converted side that cannot be written back proposes ".txt".
  auto* format = dynamic_cast<TEditFileFormat*>(session.GetFormats(fsLeft));
  ASSERT_NE(format, nullptr);
  session.SetSpecs(fsLeft, Files.File("report.pdf"));
  format->SetConvertKindInt(4);  // a document converter: text only
  session.Side(fsLeft).SetConverted(true);
  // Checks that the two settings above really make the side one that cannot be written back; the
  // next expectation rests on it.
  ASSERT_TRUE(session.Side(fsLeft).GetConvertNoEdit());
  // The folder and the base name stay and only the extension changes, from "report.pdf" to
  // "report.txt".
  EXPECT_EQ(DvFileSaveProposedName(session, fsLeft), Files.File("report.txt"));
  // Clipboard, pipe and standard input propose nothing.
  for (const char* spec : {"clipboard://", "pipe://", "stdin://"}) {
    session.SetSpecs(fsRight, spec);
    EXPECT_EQ(DvFileSaveProposedName(session, fsRight), "") << spec;
  }
}

// A read-only target: No keeps it; Yes with the box unchecked leaves it
// writable, with the box checked exactly as read-only as it was; the box's
// state is stored.
TEST_F(DlgFileConfirmSaveTest, ReadOnlyTargetAsksAndKeepsItsModeOnlyWhenAsked)
{
  // Keep is the state of the check box, Writable whether the owner may write the file afterwards.
  // A No leaves both the bytes and the mode alone, whatever the box says.
  struct TCase {
    const char* Name;
    TModalResult Answer;
    bool Keep;
    bool Blocking;
    bool Result;
    std::string Bytes;
    bool Writable;
  };
  const TCase cases[] = {
      {"no", mrNo, true, false, false, "left\n", false},
      {"yes, not kept", mrYes, false, false, true, "new", true},
      {"yes, kept", mrYes, true, false, true, "new", false},
      {"blocking, kept", mrYes, true, true, true, "new", false},
      {"blocking, not kept", mrYes, false, true, true, "new", true},
  };
  // Nobody reaches the files and stores the settings.
  const TPassableFolders passable(Files.Path());
  // The prompt's code runs as nobody when the test runs as the superuser, so others must be able
  // to enter the files' folder and, with the next line, to write in the settings folder.
  ASSERT_EQ(::chmod(Files.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Folder.Path().c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(Files.File("shared").c_str(), 0777), 0);
  // The mode given to mkdir is reduced by the umask, for example 0777 to 0755 under 022, so the
  // full mode is set separately.
  ASSERT_EQ(::chmod(Files.File("shared").c_str(), 0777), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConfirmSession& session = NewSession<TConfirmSession>();
    // Written while the target is still writable; only afterwards is it handed over and made
    // read-only. The file is unlinked at the end of each pass, so this write creates a new one
    // instead of meeting a 0440 file.
    const std::string path = File("shared/l.txt", "left\n");
    session.SetSpecs(fsLeft, path);
    // The session was loaded with the first "l.txt", so it is run again for the new path.
    ASSERT_TRUE(FileTestRun(session));
    session.Side(fsLeft).Data = "new";
    GiveToNobody(path);
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    std::string question;
    Answers.Add("TDvMessageForm", c.Answer, [&](TCustomForm& Form) {
      auto& form = dynamic_cast<TDvMessageForm&>(Form);
      question = form.Message()->Caption();
      ASSERT_NE(form.CheckBox(), nullptr);
      EXPECT_EQ(form.CheckBox()->Caption(), "Keep file read-only");
      form.CheckBox()->SetChecked2(c.Keep);
      Form.SetModalResult(c.Answer);
    });
    bool result = false;
    {
      // Limited to this block: making, reading and removing the files around it needs the test's
      // own user.
      const TAsNobody nobody;
      if (c.Blocking) {
        result = DvFileConfirmOverwriteDlg(Window.get(), session, fsLeft);
      } else {
        std::optional<bool> done;
        DvFileConfirmOverwriteDlgAsync(Window.get(), session, fsLeft, [&](bool Ok) { done = Ok; });
        EXPECT_TRUE(DvTestRunUntil([&] { return done.has_value(); }));
        // A callback that never came counts as false here, and the expectation above has already
        // recorded that failure.
        result = done.value_or(false);
      }
    }
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(question, path + " is read-only.  Are you sure you want to overwrite it?");
    EXPECT_EQ(ReadTestFile(path), c.Bytes);
    // The write adds the owner's write bit: 0440 with 0200 gives 0640. With the box checked the
    // mode returns to exactly 0440.
    if (c.Writable) EXPECT_EQ(ModeOf(path), "0640");
    else EXPECT_EQ(ModeOf(path), "0440");
    // The state is compared only after a Yes; for a No this test claims nothing about the stored
    // setting.
    if (c.Answer == mrYes) {
      EXPECT_EQ(GetDvState().BackupOnSaveKeepReadOnly(), c.Keep);
    }
    EXPECT_TRUE(Answers.Answers.empty());
    ::unlink(path.c_str());
  }
}

// A left save that fails ends the chain: its error is shown, the right side
// is not saved, the answer is false.
TEST_F(DlgFileConfirmSaveTest, FailedLeftSaveLeavesTheRightUnsaved)
{
  TConfirmSession& session = NewSession<TConfirmSession>();
  ASSERT_EQ(::mkdir(Files.File("ro").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Files.File("rw").c_str(), 0777), 0);
  const std::string left = File("ro/l.txt", "left in a read-only folder\n");
  const std::string right = File("rw/r.txt", "right\n");
  // Both files are writable by all, so the failure comes from the closed folder and not from a
  // read-only target, which would bring up a different question.
  ASSERT_EQ(::chmod(left.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(right.c_str(), 0666), 0);
  // The folder is closed only after its file has been written.
  ASSERT_EQ(::chmod(Files.File("ro").c_str(), 0555), 0);
  const TPassableFolders passable(Files.Path());
  ASSERT_EQ(::chmod(Files.Path().c_str(), 0755), 0);
  session.SetSpecs(fsLeft, left);
  session.SetSpecs(fsRight, right);
  ASSERT_TRUE(FileTestRun(session));
  // Both sides are modified, so the right one would be saved as well if the chain went on.
  session.Side(fsLeft).NeedsSaveFlag = session.Side(fsRight).NeedsSaveFlag = true;
  std::string error;
  Answers.Add("TFileConfirmSaveDialog", mrYes);
  Answers.AddDialog("", [&](QDialog& Dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
      error = box->text().toStdString();
      // The error box must be closed, as the confirmation answers only after that.
      if (QAbstractButton* ok = DvAlertButtonOf(*box, mrOK)) ok->click();
    }
  });
  std::optional<bool> result;
  {
    // The superuser writes into any folder.
    const TAsNobody nobody;
    result = Confirm(session);
  }
  EXPECT_EQ(result, false);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadTestFile(left), "left in a read-only folder\n");
  EXPECT_EQ(ReadTestFile(right), "right\n");
  // The right side still counts as unsaved, so its edits can be saved later; a completed save
  // would have cleared the flag.
  EXPECT_TRUE(session.Side(fsRight).NeedsSaveFlag);
  ::chmod(Files.File("ro").c_str(), 0755);
}

// A character that Latin-1 cannot hold: the encoding question offers the
// code page; choosing UTF-8 writes UTF-8, Cancel leaves the file.
TEST_F(DlgFileConfirmSaveTest, EncodingQuestionWritesTheChosenCodePage)
{
  // The bytes E2 82 AC are the euro sign, U+20AC, in UTF-8. Latin-1 ends at U+00FF, so it has no
  // place for it.
  struct TCase {
    const char* Name;
    TModalResult Answer;
    bool Saved;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"UTF-8 chosen", mrOK, true, "price \xE2\x82\xAC 5\n"},
      {"cancelled", mrCancel, false, "old\n"},
  };
  bool shot = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A session that handles real text lines, unlike the prompt kinds, which write fixed bytes and
    // so never meet a character they cannot encode.
    auto session = std::make_unique<TLineTestSession>();
    session->SetViewOwner(Window.get());
    session->SetSpecs(fsLeft, File("l.txt", "price \xE2\x82\xAC 5\n"));
    session->SetSpecs(fsRight, File("r.txt", "price 5\n"));
    ASSERT_TRUE(FileTestRun(*session));
    TFileCodePageErrorAsker asker{Window.get()};
    // Connects the session to the asker, which puts the question on the test's window when a save
    // hits such a character.
    session->OnCodePageError = VtMethod<&TFileCodePageErrorAsker::CodePageError>(&asker);
    std::string caption;
    std::uint32_t offered = 0;
    Answers.Add("TFileCodePageErrorDialog", c.Answer, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TFileCodePageErrorDialog&>(Form);
      caption = Form.Caption();
      // The offered code page is read before the field is changed to UTF-8. The change is made in
      // the cancelled case too, which shows that a value left in the field has no effect without
      // OK.
      offered = dialog.CodePageEdit->Value();
      dialog.CodePageEdit->SetValue(CP_UTF8);
      if (!shot) {
        EXPECT_FALSE(LclTestShot(*Form.Widget(), "FileCodePageError").empty());
        shot = true;
      }
      Form.SetModalResult(c.Answer);
    });
    const std::string target = File("out.txt", "old\n");
    // 28591 is the code page number of ISO 8859-1, Latin-1.
    const TFileSaveData latin1{28591, lesUnix};
    const std::string error = session->GetCon(fsLeft)->SaveAs(target, &latin1);
    // SaveAs answers an empty text on success, so a cancelled question has to come back as an
    // error.
    EXPECT_EQ(error.empty(), c.Saved) << error;
    EXPECT_EQ(caption, "Encoding Error - Left Side");
    EXPECT_EQ(offered, 28591u);
    // After Cancel the target still holds "old\n", so the failed encoding has not emptied or
    // shortened it.
    EXPECT_EQ(ReadTestFile(target), c.Bytes);
    EXPECT_TRUE(Answers.Answers.empty());
  }
}

// A merge asks before dropping changes; other kinds run the confirmation.
TEST_F(DlgFileConfirmSaveTest, DiscardQuestionOfMergesAndOtherKinds)
{
  TConfirmMergeSession& merge = NewSession<TConfirmMergeSession>();
  std::optional<bool> result;
  DvFileConfirmDiscardDlgAsync(Window.get(), merge, [&](bool Ok) { result = Ok; });
  // Checked without processing events: with nothing to drop the callback has already run when the
  // call returns.
  EXPECT_EQ(result, true) << "nothing to drop";

  merge.Output().NeedsSaveFlag = true;
  // Both answers work on the same session. The second pass is asked again although the first one
  // agreed, so agreeing does not itself clear the output's unsaved state.
  for (TModalResult answer : {mrOK, mrCancel}) {
    std::string text;
    Answers.AddDialog("", [&](QDialog& Dialog) {
      auto& box = static_cast<QMessageBox&>(Dialog);
      text = box.text().toStdString();
      DvAlertButtonOf(box, answer)->click();
    });
    // Cleared so that the wait below ends on this pass's answer and not on the one before.
    result.reset();
    DvFileConfirmDiscardDlgAsync(Window.get(), merge, [&](bool Ok) { result = Ok; });
    ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, answer == mrOK);
    EXPECT_EQ(text, "Changes will be discarded.");
  }
  // Agreeing to discard touches only the changes in memory; the output file keeps its old text.
  EXPECT_EQ(ReadTestFile(Files.File("o.txt")), "old output\n");

  TConfirmSession& compare = NewSession<TConfirmSession>();
  compare.Side(fsRight).NeedsSaveFlag = true;
  // For a compare the same call brings up the save prompt. No discards the change and answers
  // true, so the caller may go on while the file stays as it was.
  Answers.Add("TFileConfirmSaveDialog", mrNo);
  result.reset();
  DvFileConfirmDiscardDlgAsync(Window.get(), compare, [&](bool Ok) { result = Ok; });
  ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, true);
  EXPECT_EQ(ReadTestFile(Files.File("r.txt")), "right\n");
}
