// The folder operations' dialogs on real trees loaded into a folder
// session, shown offscreen and answered from the session queue: what each
// shows of its model, the user's clicks, and the file system after OK.
#include "DirScript.h"
#include "DlgDirScript.h"
#include "DvMessageDlg.h"
#include "DlgOpAttrib.h"
#include "DlgOpBase.h"
#include "DlgOpCompare.h"
#include "DlgOpCopy.h"
#include "DlgOpCopyTo.h"
#include "DlgOpDelete.h"
#include "DlgOpFiltered.h"
#include "DlgOpMerge.h"
#include "DlgOpMove.h"
#include "DlgOpPrompts.h"
#include "OpPrompts.h"
#include "DlgOpRename.h"
#include "DlgOpReplace.h"
#include "DlgOpSync.h"
#include "DlgOpTouch.h"

#include "DirLoadTestSupport.h"
#include "DvGuiStoresTestSupport.h"
#include "DirFilters.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvColors.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvRuntimeVars.h"
#include "DvState.h"
#include "FrameLog.h"
#include "DvLog.h"
#include "VtDateTime.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"
#include "DvVersion.h"
#include "LclTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiCalendar.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "UiSimpleTree.h"
#include "UiSpecCtrls.h"
#include "UiText.h"
#include "UiWindowShape.h"
#include "Views/DvSessionAnswers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

// Receives a dialog's OnRunCompleted.
struct TDlgOpCompletion {
  bool Completed = false;
  void Done(void*) { Completed = true; }
};

class DlgOpTest : public TDirLoadTest {
protected:
  ~DlgOpTest() override
  {
    OpSetReplaceAnswerer({});
    Dialog.reset();
    Session.reset();
  }

  // <Pair>L and <Pair>R: d/a, d/x.tmp (hidden by the name filter), f1
  // ("left" and "right!"); lonly on the left only. A test that loads
  // several trees takes a new pair for each.
  void LoadTree(const std::string& Pair = "")
  {
    const std::string l = Pair + "L", r = Pair + "R";
    MakeFile(l + "/d/a", "a");
    MakeFile(r + "/d/a", "a");
    MakeFile(l + "/d/x.tmp", "hidden");
    MakeFile(r + "/d/x.tmp", "hidden");
    MakeFile(l + "/f1", "left");
    MakeFile(r + "/f1", "right!");
    MakeFile(l + "/lonly", "12345");
    Load<TDirCompareSession>({{l, r}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
    Tree().SetExpanded(Find("d"), true);
  }


  // Runs Dialog: when it shows, Answer acts in it (and presses a button);
  // waits for the operation's completion and the folder's notices. False
  // when it never completed.
  bool RunDialog(const std::string& Caption, std::function<void(TOpBaseDialog&)> Answer,
                 std::function<void(TCustomForm&)> Then = {})
  {
    TDlgOpCompletion completion;
    Dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
    TDvSessionAnswers answers;
    if (Answer)
      answers.Add(Caption, mrNone, [this, Answer](TCustomForm&) { Answer(*Dialog); });
    // A dialog the first one opens.
    if (Then) answers.Add("", mrNone, Then);
    Dialog->Run();
    const bool done = Until([&] { return completion.Completed; });
    Until([this] { return Tree().Work().GetIsBkgndIdle(); });
    return done;
  }
  static bool Until(const std::function<bool()>& Done)
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Done() && std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      DvApplication->AppIdle();
    }
    return Done();
  }
  // The light and the dark screenshot of Form.
  void Shot(TCustomForm& Form, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      // As the theme manager shows a change of the appearance.
      Images->SetAliasTarget(DvGetImageManager(dark));
      UiDarkViews = dark;
      LclTestSetDark(dark);
      Form.Perform(CM_STYLECHANGED, 0, 0);
      QApplication::processEvents();
      const QString path = QStringLiteral(DV_TEST_SHOTS_DIR) + "/" + QString::fromStdString(Name) +
                           (dark ? "-dark.png" : "-light.png");
      QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR));
      EXPECT_TRUE(Form.Widget()->grab().save(path)) << path.toStdString();
    }
    Images->SetAliasTarget(DvGetImageManager(false));
    UiDarkViews = false;
    LclTestSetDark(false);
    Form.Perform(CM_STYLECHANGED, 0, 0);
  }

  TDvTestGuiStores Stores{Folder.File("settings")};
  std::unique_ptr<TDvImages>& Images = Stores.Images;
  std::unique_ptr<TOpBaseDialog> Dialog;
};

// A copy to a side (single source): radio buttons; a click on the right half
// of the picture checks Right and the copy goes right to left; a selection
// with nothing on the right disables Right and checks Left.
TEST_F(DlgOpTest, TheCopyDialogsSidesFollowTheSelectionAndThePicture)
{
  LoadTree();
  SelectRows({{"f1", "LR"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocUnknown);
  ASSERT_TRUE(RunDialog("Copy to Side", [](TOpBaseDialog& D) {
    EXPECT_TRUE(D.RadioEdits[0]->Visible());
    EXPECT_FALSE(D.CheckEdits[0]->Visible());
    EXPECT_TRUE(D.RadioEdits[0]->Checked());
    QTest::mouseClick(D.WindowShape->Widget(), Qt::LeftButton, {}, QPoint(D.WindowShape->Width() * 3 / 4, 40));
    EXPECT_TRUE(D.RadioEdits[1]->Checked());
    EXPECT_FALSE(D.RadioEdits[0]->Checked());
    EXPECT_TRUE(D.WindowShape->ImageVisible(wsiRight));
    EXPECT_FALSE(D.WindowShape->ImageVisible(wsiLeft));
    EXPECT_EQ(D.FilesLbls[1]->Caption(), "1 file(s)");
    D.OkBtn->Click();
  }));
  EXPECT_EQ(ReadTestFile(Folder.File("L/f1")), "right!");

  SelectRows({{"lonly", "L"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocUnknown);
  ASSERT_TRUE(RunDialog("Copy to Side", [](TOpBaseDialog& D) {
    EXPECT_TRUE(D.RadioEdits[0]->Checked());
    EXPECT_FALSE(D.RadioEdits[1]->Enabled());
    QTest::mouseClick(D.WindowShape->Widget(), Qt::LeftButton, {}, QPoint(D.WindowShape->Width() * 3 / 4, 40));
    EXPECT_TRUE(D.RadioEdits[0]->Checked());
    D.CancelBtn->Click();
  }));
  EXPECT_FALSE(VtFileExists(Folder.File("R/lonly")));
}

// Each dialog end to end: its options set, OK, and the trees afterwards.
TEST_F(DlgOpTest, EachDialogRunsItsOperationOnOk)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Selected;
    std::function<std::unique_ptr<TOpBaseDialog>(TComponent*, TDirSession&)> Make;
    const char* Caption;
    std::function<void(TOpBaseDialog&)> Options;
    std::function<void()> Check;
  };
  int pair = 0;
  std::string Pair;
  const auto file = [&](const std::string& Rel) { return Folder.File(Pair + Rel); };
  const std::vector<TCase> cases = {
      {"copy right", {{"lonly", "L"}},
       [](TComponent* O, TDirSession& S) { return std::make_unique<TOpCopyDialog>(O, S, ocLeftToRight); },
       "Copy to Side", {}, [&] { EXPECT_EQ(ReadTestFile(file("R/lonly")), "12345"); }},
      {"move left", {{"f1", "R"}},
       [](TComponent* O, TDirSession& S) { return std::make_unique<TOpMoveDialog>(O, S, omRightToLeft); },
       "Move to Side", {},
       [&] {
         EXPECT_EQ(ReadTestFile(file("L/f1")), "right!");
         EXPECT_FALSE(VtFileExists(file("R/f1")));
       }},
      {"exchange", {{"f1", "LR"}},
       [](TComponent* O, TDirSession& S) { return std::make_unique<TOpMoveBothDialog>(O, S); }, "Exchange", {},
       [&] {
         EXPECT_EQ(ReadTestFile(file("L/f1")), "right!");
         EXPECT_EQ(ReadTestFile(file("R/f1")), "left");
       }},
      {"delete permanently", {{"lonly", "L"}},
       [](TComponent* O, TDirSession& S) {
         return std::make_unique<TOpDeleteDialog>(O, S, TOpDeleteOptions{doDontUseRecycleBin});
       },
       "Delete",
       [](TOpBaseDialog& D) {
         auto& dialog = static_cast<TOpDeleteDialog&>(D);
         EXPECT_EQ(dialog.OkBtn->Caption(), "&Delete");
         // A permanent delete asked for: the trash box is not checked.
         EXPECT_FALSE(dialog.UseRecycleBinEdit->Checked());
       },
       [&] { EXPECT_FALSE(VtFileExists(file("L/lonly"))); }},
      {"copy to a folder", {{"d", "L"}},
       [](TComponent* O, TDirSession& S) { return std::make_unique<TOpCopyToDialog>(O, S); }, "Copy to Folder",
       [&](TOpBaseDialog& D) {
         MakeDir(Pair + "out");
         static_cast<TOpCopyToDialog&>(D).DirEdit->ChangeText(file("out"));
       },
       [&] {
         EXPECT_EQ(ReadTestFile(file("out/d/a")), "a");
         EXPECT_FALSE(VtFileExists(file("out/d/x.tmp")));  // hidden, not included
       }},
      {"move to a folder, flattened", {{"d/a", "L"}},
       [](TComponent* O, TDirSession& S) { return std::make_unique<TOpMoveToDialog>(O, S); }, "Move to Folder",
       [&](TOpBaseDialog& D) {
         MakeDir(Pair + "out");
         auto& dialog = static_cast<TOpMoveToDialog&>(D);
         dialog.DirEdit->ChangeText(file("out"));
         // A row below the top level: the structure is asked for.
         EXPECT_TRUE(dialog.DirStructurePanel->Visible());
         dialog.DirStructureEdits[ctFlatten]->ClickChecked(true);
       },
       [&] {
         EXPECT_EQ(ReadTestFile(file("out/a")), "a");
         EXPECT_FALSE(VtFileExists(file("out/d")));
         EXPECT_FALSE(VtFileExists(file("L/d/a")));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialog.reset();  // its operation reads the session
    Session.reset();
    ++pair;
    Pair = std::to_string(pair);
    LoadTree(Pair);
    SelectRows(c.Selected);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMove, true);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmDelete, true);
    Dialog = c.Make(&LogOwner, *Session);
    ASSERT_TRUE(RunDialog(c.Caption, [&c](TOpBaseDialog& D) {
      if (c.Options) c.Options(D);
      EXPECT_TRUE(D.OkBtn->Enabled());
      D.OkBtn->Click();
    }));
    c.Check();
  }
}

// "Don't show again" turns the confirmation off: the next copy in that
// direction starts without the dialog.
TEST_F(DlgOpTest, DontShowAgainSkipsTheNextDialog)
{
  LoadTree();
  SelectRows({{"lonly", "L"}});
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocLeftToRight);
  ASSERT_TRUE(RunDialog("Copy to Side", [](TOpBaseDialog& D) {
    ASSERT_TRUE(D.DontShowAgainEdit->Visible());
    D.DontShowAgainEdit->ClickChecked(true);
    D.OkBtn->Click();
  }));
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmCopy));
  std::filesystem::remove(Folder.File("R/lonly"));
  ASSERT_TRUE(Until([this] { return Tree().Work().GetIsBkgndIdle(); }));
  SelectRows({{"lonly", "L"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocLeftToRight);
  ASSERT_TRUE(RunDialog("Copy to Side", {}));  // no session may start
  EXPECT_TRUE(VtFileExists(Folder.File("R/lonly")));
}

// Hidden items in the selected folder: the warning panel shows and the
// dialog is taller by its height; its list holds the operation's lines.
TEST_F(DlgOpTest, HiddenItemsShowTheWarningAndTheirList)
{
  LoadTree();
  SelectRows({{"f1", "L"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocUnknown);
  int plainHeight = 0;
  ASSERT_TRUE(RunDialog("Copy to Side", [&](TOpBaseDialog& D) {
    EXPECT_FALSE(D.FilteredWarnPanel->Visible());
    plainHeight = D.ClientHeight();
    D.CancelBtn->Click();
  }));
  SelectRows({{"d", "L"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocUnknown);
  std::vector<std::string> listed;
  ASSERT_TRUE(RunDialog(
      "Copy to Side",
      [&](TOpBaseDialog& D) {
        EXPECT_TRUE(Until([&] { return D.FilteredWarnPanel->Visible(); }));
        EXPECT_EQ(D.ClientHeight(), plainHeight + D.FilteredWarnPanel->Height());
        Shot(D, "copy-dialog");
        D.ShowFilteredBtn->Click();
        EXPECT_TRUE(Until([&] { return !listed.empty(); }));
        D.CancelBtn->Click();
      },
      [&](TCustomForm& F) {
        auto& list = dynamic_cast<TOpFilteredDialog&>(F);
        EXPECT_EQ(F.Caption(), "Hidden Items");
        EXPECT_TRUE(Until([&] { return !list.Scanning(); }));
        EXPECT_EQ(list.Lines(), OpHiddenItemLines(Dialog->Op()));
        Shot(list, "hidden-items");
        for (int i = 0; i < list.ListBox->Items().Count(); ++i) listed.push_back(list.ListBox->Items().Strings(i));
        list.CloseBtn->Click();
      }));
  EXPECT_THAT(listed, ElementsAre("d/x.tmp"));
}

// The replace question shows both files and offers the to-all buttons only
// when asked; the answer reaches the operation.
TEST_F(DlgOpTest, TheReplaceQuestionShowsBothFilesAndItsAnswerCounts)
{
  MakeFile("L/one", "old", 0);
  MakeFile("R/one", "newer", 100);
  MakeFile("L/two", "old2", 0);
  MakeFile("R/two", "newer2", 100);
  Load<TDirCompareSession>({{"L", "R"}});
  OpInstallReplaceDialog();
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Selected;
    bool ToAll;
    TModalResult Answer;
    const char* One;
    const char* Two;
  };
  const TCase cases[] = {
      {{{"one", "L"}}, false, mrNo, "newer", "newer2"},
      {{{"one", "L"}, {"two", "L"}}, true, mrYesToAll, "old", "old2"},
  };
  int widths[2] = {};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ToAll);
    SelectRows(c.Selected);
    Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocLeftToRight);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
    TDvSessionAnswers questions;
    int asked = 0;
    questions.Add("", mrNone, [&](TCustomForm& F) {
      // The copy dialog itself.
      static_cast<TOpBaseDialog&>(F).OkBtn->Click();
    });
    questions.Add("Confirm File Replace", mrNone, [&](TCustomForm& F) {
      auto& q = dynamic_cast<TOpConfirmReplaceFileDialog&>(F);
      ++asked;
      EXPECT_EQ(q.YesToAllBtn != nullptr, c.ToAll);
      EXPECT_EQ(q.NoToAllBtn != nullptr, c.ToAll);
      EXPECT_THAT(q.ConfirmLbl->Caption(), testing::HasSubstr("NEWER file named \"one\""));
      EXPECT_EQ(q.TgtSizeLbl->Caption(), VtByteCountToStr(5, true));
      EXPECT_EQ(q.SrcSizeLbl->Caption(), VtByteCountToStr(3, true));
      EXPECT_EQ(q.TgtPathLbl->Hint(), Folder.File("R/one"));
      if (c.ToAll) Shot(q, "replace-question");
      widths[c.ToAll] = q.ClientWidth();
      q.SetModalResult(c.Answer);
    });
    TDlgOpCompletion completion;
    Dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
    Dialog->Run();
    ASSERT_TRUE(Until([&] { return completion.Completed; }));
    EXPECT_EQ(asked, 1);  // Yes to All answers the second file too
    EXPECT_EQ(ReadTestFile(Folder.File("R/one")), c.One);
    EXPECT_EQ(ReadTestFile(Folder.File("R/two")), c.Two);
    Until([this] { return Tree().Work().GetIsBkgndIdle(); });
  }
  // Without the to-all buttons narrower, every other button still shown.
  EXPECT_LT(widths[false], widths[true]);
}

// Copy to the output of a folder merge: a center column, the picture with
// three panes, and the checked sources' rows copied to the output folder.
TEST_F(DlgOpTest, CopyToOutputOffersTheCenterAndCopiesTheCheckedSides)
{
  MakeFile("L/lonly", "l");
  MakeFile("C/conly", "c");
  MakeFile("R/ronly", "r");
  MakeDir("O");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) {
    S.SetBaseSpecs(0, dsCenter, Folder.File("C"));
    S.SetBaseSpecs(0, dsOutput, Folder.File("O"));
  });
  Tree().SelectAll({});
  Tree().SetSelected(Find("lonly"), {vtsLeft});
  Tree().SetSelected(Find("conly"), {vtsCenter});
  Tree().SetSelected(Find("ronly"), {vtsRight});
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
  Dialog = std::make_unique<TOpCopyToOutputDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Copy to Output", [this](TOpBaseDialog& D) {
    ASSERT_TRUE(D.CheckEdits[2]);
    EXPECT_TRUE(D.CheckEdits[2]->Visible());
    EXPECT_TRUE(D.WindowShape->ShowCenter());
    // The center with selected items comes checked, the others are offered.
    EXPECT_TRUE(D.CheckEdits[2]->Checked());
    EXPECT_FALSE(D.CheckEdits[0]->Checked() || D.CheckEdits[1]->Checked());
    EXPECT_TRUE(D.CheckEdits[0]->Enabled() && D.CheckEdits[1]->Enabled());
    D.CheckEdits[0]->ClickChecked(true);  // the left side too
    EXPECT_TRUE(D.Model().SideEdit(dsLeft).Checked);
    EXPECT_TRUE(D.WindowShape->ImageVisible(wsiLeft) && D.WindowShape->ImageVisible(wsiCenter));
    EXPECT_FALSE(D.WindowShape->ImageVisible(wsiRight));
    Shot(D, "copy-to-output-dialog");
    D.OkBtn->Click();
  }));
  EXPECT_EQ(ReadTestFile(Folder.File("O/lonly")), "l");
  EXPECT_EQ(ReadTestFile(Folder.File("O/conly")), "c");
  EXPECT_FALSE(VtFileExists(Folder.File("O/ronly")));
}

// Screenshots of the other dialogs, each with its options and the warning
// the selection brings.
TEST_F(DlgOpTest, ScreenshotsOfTheMoveDeleteAndCopyToDialogs)
{
  LoadTree();
  SelectRows({{"d", "L"}, {"f1", "L"}});
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<TOpBaseDialog>()>>> dialogs = {
      {"move-dialog", [&] { return std::make_unique<TOpMoveDialog>(&LogOwner, *Session, omUnknown); }},
      {"delete-dialog", [&] { return std::make_unique<TOpDeleteDialog>(&LogOwner, *Session, TOpDeleteOptions{}); }},
      {"copy-to-folder-dialog", [&] { return std::make_unique<TOpCopyToDialog>(&LogOwner, *Session); }},
      {"move-to-folder-dialog", [&] { return std::make_unique<TOpMoveToDialog>(&LogOwner, *Session); }},
  };
  for (const auto& [name, make] : dialogs) {
    SCOPED_TRACE(name);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMove, true);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmDelete, true);
    Dialog = make();
    ASSERT_TRUE(RunDialog("", [&, name = name](TOpBaseDialog& D) {
      EXPECT_TRUE(Until([&] { return D.FilteredWarnPanel->Visible(); }));
      Shot(D, name);
      D.CancelBtn->Click();
    }));
  }
}


// Rename: the DOS mask proposed for x.txt and y.txt, an expression with a
// group, and one that does not compile (its reason shown, OK off).
TEST_F(DlgOpTest, RenameByMaskByExpressionAndAnInvalidExpression)
{
  MakeFile("L/x.txt", "x");
  MakeFile("L/y.txt", "y");
  MakeFile("L/a1.log", "a");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectRows({{"x.txt", "L"}, {"y.txt", "L"}});
  Dialog = std::make_unique<TOpRenameDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Rename", [](TOpBaseDialog& B) {
    auto& D = static_cast<TOpRenameDialog&>(B);
    EXPECT_TRUE(D.IsDOSEdit->Checked());
    EXPECT_EQ(D.NewMaskEdit->Text(), "?.txt");
    EXPECT_FALSE(D.OldMaskEdit->Enabled());
    D.NewMaskEdit->ChangeText("?.md");
    EXPECT_TRUE(D.OkBtn->Enabled());
    D.OkBtn->Click();
  }));
  EXPECT_EQ(ReadTestFile(Folder.File("L/x.md")), "x");
  EXPECT_EQ(ReadTestFile(Folder.File("L/y.md")), "y");
  ASSERT_TRUE(Until([this] { return Tree().Work().GetIsBkgndIdle() && Find("x.md"); }));

  SelectRows({{"a1.log", "L"}, {"x.md", "L"}});
  Dialog = std::make_unique<TOpRenameDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Rename", [this](TOpBaseDialog& B) {
    auto& D = static_cast<TOpRenameDialog&>(B);
    D.IsRegExpEdit->Click();
    EXPECT_TRUE(D.OldMaskEdit->Enabled());
    D.OldMaskEdit->ChangeText("([a-z])(1?)\\.(log|md)");
    EXPECT_FALSE(D.ErrorLbl->Parent()->Visible());
    D.OldMaskEdit->ChangeText("(");
    EXPECT_TRUE(D.ErrorLbl->Parent()->Visible());
    EXPECT_THAT(D.ErrorLbl->Caption(), testing::StartsWith("Invalid regular expression"));
    EXPECT_FALSE(D.OkBtn->Enabled());
    Shot(D, "rename-dialog");
    D.OldMaskEdit->ChangeText("([a-z])(1?)\\.(log|md)");
    D.NewMaskEdit->ChangeText("$1-done.$3");
    EXPECT_TRUE(D.OkBtn->Enabled());
    D.OkBtn->Click();
  }));
  EXPECT_EQ(ReadTestFile(Folder.File("L/a-done.log")), "a");
  EXPECT_EQ(ReadTestFile(Folder.File("L/x-done.md")), "x");
}

// Attributes: a mixed selection grays the boxes where its modes differ; the
// three octal digits set every box; OK gives the files that mode.
TEST_F(DlgOpTest, AttributesFollowTheSelectionAndTheOctalDigits)
{
  MakeFile("L/a", "a", 0, 0644);
  MakeFile("L/b", "b", 0, 0600);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectRows({{"a", "L"}, {"b", "L"}});
  Dialog = std::make_unique<TOpUnixAttribDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Attributes", [this](TOpBaseDialog& B) {
    auto& D = static_cast<TOpUnixAttribDialog&>(B);
    EXPECT_EQ(D.PermissionEdits[upRUsr]->State(), cbChecked);
    EXPECT_EQ(D.PermissionEdits[upXUsr]->State(), cbUnchecked);
    EXPECT_EQ(D.PermissionEdits[upRGrp]->State(), cbGrayed);  // 644 and 600
    EXPECT_EQ(D.PermissionsEdit->Text(), "");
    Shot(D, "attributes-dialog");
    D.PermissionsEdit->ChangeText("640");
    EXPECT_EQ(D.PermissionEdits[upRGrp]->State(), cbChecked);
    EXPECT_EQ(D.PermissionEdits[upROth]->State(), cbUnchecked);
    D.PermissionEdits[upWGrp]->Click();  // the box's own rule: unchecked to checked
    EXPECT_EQ(D.PermissionsEdit->Text(), "660");
    D.OkBtn->Click();
  }));
  struct stat st{};
  ASSERT_EQ(::stat(Folder.File("L/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  ASSERT_EQ(::stat(Folder.File("L/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// The script window on a real run: the script's lines, the log as it ran,
// "Script completed" with Close offered, and the exit code a silent run of
// the same script gives; a fatal error listed on the Errors page once its
// message is answered; a script file that cannot be read answers 105 with a
// message; "closescript" closes the window after this run without storing
// the close box.
TEST_F(DlgOpTest, TheScriptWindowShowsItsRunAndEndsWithTheSilentCode)
{
  MakeFile("L/same", "s");
  MakeFile("R/same", "s");
  MakeFile("L/diff", "1");
  MakeFile("R/diff", "22");
  MakeFile("L/lonly", "x");
  const std::string script = Folder.File("run.script");
  WriteTestFile(script, "load %1 %2\nexpand all\nfolder-report layout:summary output-to:%3\n");
  TStringList params;
  for (const char* param : {"L", "R", "report.txt"}) params.Add(Folder.File(param));
  TDirScriptData data;
  data.ScriptFile = script;
  data.Params = &params;
  data.Silent = true;
  const int silentCode = TDirScriptDialog::Execute(data);
  EXPECT_EQ(silentCode, 0);
  const auto run = [&](const std::string& Script, bool CloseScript, const std::function<void(TDirScriptDialog&)>& Then) {
    TDirScriptEngine engine(nullptr);
    engine.SetParams(&params);
    WriteTestFile(script, Script);
    engine.LoadFromFile(script);
    auto dialog = std::make_unique<TDirScriptDialog>(nullptr);
    const int code = dialog->Run(engine, CloseScript);
    EXPECT_EQ(dialog->Engine(), &engine);
    Then(*dialog);
    return code;
  };
  EXPECT_EQ(run(ReadTestFile(script), false, [this](TDirScriptDialog& D) {
    EXPECT_TRUE(D.Visible());
    EXPECT_EQ(D.Caption(), "Duvessa");
    EXPECT_EQ(D.ScriptListBox->Items().Count(), 3);
    EXPECT_EQ(D.ScriptListBox->Items().Strings(0), "load %1 %2");
    EXPECT_EQ(D.ProgressLbl->Caption(), "Script completed");
    EXPECT_FALSE(D.CancelBtn->Visible());
    EXPECT_TRUE(D.CloseBtn->Visible());
    EXPECT_EQ(D.ErrorLogListBox->Items().Count(), 0);
    std::string log;
    for (int i = 0; i < D.LogFrame->Log()->Count(); ++i) log += D.LogFrame->RowText(i) + "\n";
    EXPECT_THAT(log, testing::HasSubstr(">> load " + Folder.File("L") + " " + Folder.File("R")));
    EXPECT_THAT(log, testing::HasSubstr("Script completed in"));
    Shot(D, "script-window");
    D.CloseBtn->Click();
    EXPECT_FALSE(D.Visible());
  }), silentCode);
  EXPECT_EQ(ReadTestFile(Folder.File("report.txt")).find("lonly") != std::string::npos, true);

  {
    TDvSessionAnswers answers;
    EXPECT_EQ(run("frobnicate\n", false, [this](TDirScriptDialog& D) {
      ASSERT_EQ(D.ErrorLogListBox->Items().Count(), 1);
      EXPECT_EQ(D.ErrorLogListBox->Items().Strings(0), "Fatal Scripting Error: Unknown command \"frobnicate\"");
      D.PageControl->SetActivePage(D.ErrorsPage);
      Shot(D, "script-window-errors");
    }), 106);

    // The program's error box, naming the file.
    std::vector<std::string> asked;
    DvSetMessageDlgAnswerer([&](const TDvMessageDlgQuestion& Q) {
      asked.push_back(Q.Text);
      return dmbOK;
    });
    const auto unhook = VtOnScopeExit([] { DvSetMessageDlgAnswerer({}); });
    TDirScriptData missing;
    missing.ScriptFile = Folder.File("missing.script");
    EXPECT_EQ(TDirScriptDialog::Execute(missing), 105);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("missing.script"), std::string::npos) << asked[0];
  }

  WriteTestFile(script, "load %1 %2\n");
  data.Silent = false;
  data.CloseScript = true;
  EXPECT_EQ(TDirScriptDialog::Execute(data), 0);
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipScriptCloseWhenFinished));
  EXPECT_EQ(run("load %1 %2\n", true, [](TDirScriptDialog& D) { EXPECT_FALSE(D.Visible()); }), 0);
}

// Closing the script window while its script runs (two files far too large
// to compare) cancels the script and closes the window once it has stopped,
// the close box not stored; the window freed while the script runs stops the
// script and hears nothing of it afterwards (the run still answers its code).
TEST_F(DlgOpTest, ClosingOrFreeingTheScriptWindowWhileItRunsStopsTheScript)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/big", "");
    ASSERT_EQ(::truncate(Folder.File(std::string(side) + "/big").c_str(), std::int64_t{256} << 30), 0);
  }
  const std::string script = Folder.File("long.script");
  WriteTestFile(script, "criteria binary\nload \"" + Folder.File("L") + "\" \"" + Folder.File("R") + "\"\n");
  for (const bool free : {false, true}) {
    TDirScriptEngine engine(nullptr);
    engine.LoadFromFile(script);
    auto* dialog = new TDirScriptDialog(nullptr);
    bool acted = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (acted || engine.LogText().find(">> load ") == std::string::npos) return;
      acted = true;
      if (free) {
        delete dialog;
        dialog = nullptr;
        return;
      }
      dialog->Close();
      EXPECT_TRUE(dialog->Visible());
      EXPECT_EQ(dialog->CloseWhenFinishedEdit->State(), cbGrayed);
    });
    timer.start();
    EXPECT_EQ(dialog->Run(engine, false), DirScriptExitCancelled) << (free ? "freed" : "closed");
    timer.stop();
    EXPECT_TRUE(acted);
    EXPECT_THAT(engine.LogText(), testing::HasSubstr(">> User Cancelled"));
    if (!free) {
      EXPECT_FALSE(dialog->Visible());
      delete dialog;
    }
  }
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipScriptCloseWhenFinished));
}

// The hidden-items list cannot close while it scans: Close says it is
// cancelling and the scan's end closes it.
TEST_F(DlgOpTest, ClosingTheHiddenItemsListWhileItScansCancelsTheScanFirst)
{
  // Enough folders that the scan outlasts a loop turn.
  for (int i = 0; i < 1500; ++i) MakeDir("L/big/" + std::to_string(i));
  MakeFile("L/big/x.tmp", "hidden");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
  SelectRows({{"big", "L"}});
  Dialog = std::make_unique<TOpCopyDialog>(&LogOwner, *Session, ocUnknown);
  bool asked = false, refused = false;
  ASSERT_TRUE(RunDialog(
      "Copy to Side",
      [&](TOpBaseDialog& D) {
        D.ShowFilteredBtn->Click();
        // The list's session ends once its cancelled scan has.
        EXPECT_TRUE(Until([&] { return asked && D.ModalCount() == 0; }));
        D.CancelBtn->Click();
      },
      [&](TCustomForm& F) {
        auto& list = dynamic_cast<TOpFilteredDialog&>(F);
        ASSERT_TRUE(list.Scanning());
        list.CloseBtn->Click();
        // Read in the turn the close is refused: the scan's end frees the list.
        EXPECT_TRUE(Until([&] {
          if (list.ProgressLbl->Caption() != "Cancelling") return false;
          refused = list.ModalResult() == mrNone;
          return true;
        }));
        asked = true;
      }));
  EXPECT_TRUE(refused);
}

// The exclude prompt shows the caller's last answers and hands back the
// new ones, also after Cancel (OK false); the file type's caption shows an
// ampersand as itself.
TEST_F(DlgOpTest, TheExcludePromptShowsAndAnswersItsChoices)
{
  struct TAnswer {
    int Calls = 0;
    bool Ok = false, AllOfFileType = false, RelativeToBase = false, DontShowAgain = false;
  };
  TDvSessionAnswers answers;
  TAnswer a;
  answers.Add("Exclude from Session", mrNone, [](TCustomForm& F) {
    auto& d = dynamic_cast<TOpExcludeDialog&>(F);
    EXPECT_EQ(d.AllOfFileTypeEdit->Caption(), "&All .a&&b file types");
    EXPECT_TRUE(d.AllOfFileTypeEdit->Checked());
    EXPECT_FALSE(d.SelFilenamesEdit->Checked());
    EXPECT_TRUE(d.RelativeToBaseEdit->Checked());
    EXPECT_FALSE(d.DontShowAgainEdit->Checked());
    d.SelFilenamesEdit->ClickChecked(true);
    d.DontShowAgainEdit->ClickChecked(true);
    d.OkBtn->Click();
  });
  TOpExcludeDialog::ShowModalAsyncEx(nullptr, ".a&b", true, true, false, [&a](bool Ok, bool All, bool Rel, bool Dont) {
    a = {a.Calls + 1, Ok, All, Rel, Dont};
  });
  ASSERT_TRUE(Until([&] { return a.Calls == 1; }));
  EXPECT_TRUE(a.Ok);
  EXPECT_FALSE(a.AllOfFileType);
  EXPECT_TRUE(a.RelativeToBase);
  EXPECT_TRUE(a.DontShowAgain);

  answers.Add("Exclude from Session", mrNone, [this](TCustomForm& F) {
    auto& d = dynamic_cast<TOpExcludeDialog&>(F);
    EXPECT_EQ(d.AllOfFileTypeEdit->Caption(), "&All files without an extension");
    Shot(d, "exclude-prompt");
    d.CancelBtn->Click();
  });
  TOpExcludeDialog::ShowModalAsyncEx(nullptr, "", false, false, false, [&a](bool Ok, bool All, bool Rel, bool Dont) {
    a = {a.Calls + 1, Ok, All, Rel, Dont};
  });
  ASSERT_TRUE(Until([&] { return a.Calls == 2; }));
  EXPECT_FALSE(a.Ok);
}

// Touch with the other side's times: the left file takes the right one's
// modification time.
TEST_F(DlgOpTest, TouchCopiesTheOtherSidesTimes)
{
  MakeFile("L/a", "a", 0);
  MakeFile("R/a", "a", -86400 * 40);
  Load<TDirCompareSession>({{"L", "R"}});
  SelectRows({{"a", "L"}});
  Dialog = std::make_unique<TOpTouchDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Touch", [](TOpBaseDialog& B) {
    auto& D = static_cast<TOpTouchDialog&>(B);
    D.UseOtherSideEdit->ClickChecked(true);
    EXPECT_FALSE(D.Calendar->Enabled());
    D.OkBtn->Click();
  }));
  struct stat left{}, right{};
  ASSERT_EQ(::stat(Folder.File("L/a").c_str(), &left), 0);
  ASSERT_EQ(::stat(Folder.File("R/a").c_str(), &right), 0);
  EXPECT_EQ(left.st_mtime, right.st_mtime);
}

// The exclude prompt's answers, handed to the caller that adds the masks:
// by file type, by name anywhere, and by name only in the item's folder;
// the rows they name are filtered out, the others stay.
TEST_F(DlgOpTest, TheExcludePromptsAnswersExcludeByTypeAndByName)
{
  MakeFile("L/d/a.log", "1");
  MakeFile("R/d/a.log", "1");
  MakeFile("L/d/b.log", "1");
  MakeFile("L/d/keep", "1");
  MakeFile("L/keep", "1");
  MakeFile("L/e/keep", "1");
  MakeFile("R/e/keep", "1");
  Load<TDirCompareSession>({{"L", "R"}});
  Tree().Expand(Find("d"), -1);
  Tree().Expand(Find("e"), -1);
  ASSERT_TRUE(WaitIdle());
  struct TCase {
    const char* Row;
    bool ByType, InFolder;
    std::vector<const char*> Gone, Kept;
  };
  const TCase cases[] = {
      {"d/a.log", true, false, {"d/a.log", "d/b.log"}, {"d/keep", "keep"}},
      {"d/keep", false, true, {"d/keep"}, {"keep", "e/keep"}},
      {"keep", false, false, {"keep", "e/keep"}, {"d"}},
  };
  for (const TCase& c : cases) {
    TDvSessionAnswers answers;
    answers.Add("Exclude from Session", mrNone, [&c](TCustomForm& F) {
      auto& d = dynamic_cast<TOpExcludeDialog&>(F);
      (c.ByType ? d.AllOfFileTypeEdit : d.SelFilenamesEdit)->ClickChecked(true);
      d.RelativeToBaseEdit->ClickChecked(c.InFolder);
      d.OkBtn->Click();
    });
    const TOpSelectionRecDynArray items{{Find(c.Row), TDirSides{dsLeft}}};
    const std::string ext = std::filesystem::path(c.Row).extension();
    bool done = false;
    TOpExcludeDialog::ShowModalAsyncEx(nullptr, ext, false, false, false,
                                       [&](bool Ok, bool AllOfFileType, bool RelativeToBase, bool) {
                                         if (Ok) OpExcludeItems(*Session->GetFilters(), Tree(), items, AllOfFileType, RelativeToBase);
                                         done = true;
                                       });
    ASSERT_TRUE(Until([&] { return done; })) << c.Row;
    Session->ProcessChanges();
    ASSERT_TRUE(WaitIdle());
    const auto shown = [this](const char* Row) { return Find(Row) && !Tree().IsCompletelyDisplayFiltered(Find(Row)); };
    for (const char* gone : c.Gone) EXPECT_FALSE(shown(gone)) << c.Row << ": " << gone;
    for (const char* kept : c.Kept) EXPECT_TRUE(shown(kept)) << c.Row << ": " << kept;
  }
}

// The new-folder prompt: OK only with a name that can be one, a refused
// name says why, two folders show two lines, a long one is shortened with
// the whole paths as the hint.
TEST_F(DlgOpTest, TheNewFolderPromptTakesOnlyANameThatCanBeAFolder)
{
  const std::vector<std::string> paths = {"/tmp/left/sub",
                                          "/tmp/" + std::string(200, 'r') + "/a very long folder name/sub"};
  int calls = 0;
  bool ok = false;
  std::string name;
  TDvSessionAnswers answers;
  answers.Add("Create New Folder", mrNone, [this, &paths](TCustomForm& F) {
    auto& d = dynamic_cast<TOpNewFolderDialog&>(F);
    EXPECT_FALSE(d.OkBtn->Enabled());  // empty, freshly shown
    EXPECT_EQ(d.PathLbl->Caption().find('\n') != std::string::npos, true);
    EXPECT_NE(d.PathLbl->Caption(), paths[0] + "\n" + paths[1]);
    EXPECT_EQ(d.PathLbl->Hint(), paths[0] + "\n" + paths[1]);
    for (const char* bad : {"a/b", ".", ".."}) {
      d.NameEdit->ChangeText(bad);
      EXPECT_FALSE(d.OkBtn->Enabled()) << bad;
      EXPECT_FALSE(d.BadNameLbl->Caption().empty()) << bad;
    }
    Shot(d, "new-folder-prompt");
    d.NameEdit->ChangeText("new");
    EXPECT_TRUE(d.OkBtn->Enabled());
    EXPECT_TRUE(d.BadNameLbl->Caption().empty());
    d.OkBtn->Click();
  });
  TOpNewFolderDialog::ShowModalAsyncEx(nullptr, paths, [&](bool AOk, const std::string& AName) {
    ++calls;
    ok = AOk;
    name = AName;
  });
  ASSERT_TRUE(Until([&] { return calls == 1; }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, "new");
}

// The merge dialog shows the model's summary, every line of it, and the
// force box; OK merges into the output folder: a clean merge is what
// `git merge-file -p` makes, the forced one keeps its conflict markers, each
// take and the delete are done, the box is remembered.
TEST_F(DlgOpTest, TheMergeDialogShowsItsSummaryAndMergesOnOk)
{
  const auto triple = [this](const std::string& Name, const char* L, const char* C, const char* R) {
    MakeFile("L/" + Name, L, 10);
    MakeFile("C/" + Name, C, 0);
    MakeFile("R/" + Name, R, 20);
  };
  triple("clean.txt", "x\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\n5\ny\n");
  triple("conflict.txt", "left\n", "base\n", "right\n");
  triple("take.txt", "changed on the left\n", "base\n", "base\n");
  triple("center.txt", "base\n", "changed in the center\n", "base\n");
  triple("right.txt", "base\n", "base\n", "changed on the right\n");
  triple("gone.txt", "base\n", "base\n", "base\n");
  MakeFile("O/gone.txt", "output");
  const std::string merged = TestShellOutput("git merge-file -p '" + Folder.File("L/clean.txt") + "' '" +
                                             Folder.File("C/clean.txt") + "' '" + Folder.File("R/clean.txt") + "'");
  ASSERT_EQ(merged, "x\n2\n3\n4\n5\ny\n");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) {
    S.SetBaseSpecs(0, dsCenter, Folder.File("C"));
    S.SetBaseSpecs(0, dsOutput, Folder.File("O"));
    S.SetMergeSide(msOutput);
  });
  Tree().SetMergeAction(Find("clean.txt"), dmaAutoMerge);
  Tree().SetMergeAction(Find("conflict.txt"), dmaAutoMerge);
  Tree().SetMergeAction(Find("take.txt"), dmaTakeLeft);
  Tree().SetMergeAction(Find("center.txt"), dmaTakeCenter);
  Tree().SetMergeAction(Find("right.txt"), dmaTakeRight);
  Tree().SetMergeAction(Find("gone.txt"), dmaDelete);
  Tree().SelectAll({vtsLeft, vtsRight, vtsCenter});
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMerge, true);
  Dialog = std::make_unique<TOpMergeDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Merge", [this](TOpBaseDialog& B) {
    auto& D = static_cast<TOpMergeDialog&>(B);
    auto& model = static_cast<TOpMergeDialogModel&>(D.Model());
    EXPECT_TRUE(Until([&] { return !D.Op().BuildContext() || D.Op().BuildContext()->IsCompleted(); }));
    EXPECT_EQ(D.SummaryLbl->Caption(), "Merge changes from 2 file pair(s)\nCopy 1 file(s) from left\n"
                                       "Copy 1 file(s) from center\nCopy 1 file(s) from right\nDelete 1 file(s)\n");
    EXPECT_EQ(D.SummaryLbl->Caption(), model.SummaryText());
    // Five lines, none clipped, the force box below them.
    EXPECT_GE(D.SummaryLbl->Height(), 5 * UiTextHeight(D.SummaryLbl->Font()));
    EXPECT_GE(D.ForceEdit->Parent()->Top(), D.SummaryLbl->Parent()->Top() + D.SummaryLbl->Height());
    EXPECT_LE(D.ForceEdit->Parent()->Top() + D.ForceEdit->Parent()->Height(), D.ActionPanel->Height());
    EXPECT_EQ(D.OkBtn->Caption(), "&Merge");
    EXPECT_TRUE(D.ForceEdit->Enabled());
    EXPECT_FALSE(D.ForceEdit->Checked());
    D.ForceEdit->ClickChecked(true);
    EXPECT_TRUE(model.ForceEdit().Checked);
    Shot(D, "merge-dialog");
    D.OkBtn->Click();
  }));
  EXPECT_EQ(ReadTestFile(Folder.File("O/clean.txt")), merged);
  EXPECT_EQ(ReadTestFile(Folder.File("O/take.txt")), "changed on the left\n");
  EXPECT_EQ(ReadTestFile(Folder.File("O/center.txt")), "changed in the center\n");
  EXPECT_EQ(ReadTestFile(Folder.File("O/right.txt")), "changed on the right\n");
  EXPECT_FALSE(VtFileExists(Folder.File("O/gone.txt")));
  EXPECT_THAT(ReadTestFile(Folder.File("O/conflict.txt")), testing::HasSubstr("<<<<<<<"));
  EXPECT_TRUE(GetInstance<TOpMergeState>(*StateManager).ForceOutput());
}

// Touch with a chosen date: February 29 moved to a year without one keeps
// the month's last day; the file gets that local time.
TEST_F(DlgOpTest, TouchSetsTheChosenDateWithTheDayClampedToTheMonth)
{
  MakeFile("L/a", "a");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectRows({{"a", "L"}});
  Dialog = std::make_unique<TOpTouchDialog>(&LogOwner, *Session);
  ASSERT_TRUE(RunDialog("Touch", [this](TOpBaseDialog& B) {
    auto& D = static_cast<TOpTouchDialog&>(B);
    D.UseDateTimeEdit->ClickChecked(true);
    EXPECT_TRUE(D.Calendar->Enabled());
    D.Calendar->SetValue(EncodeDate(2024, 2, 29));
    D.Calendar->OnChange(D.Calendar);
    EXPECT_EQ(D.MonthEdit->ItemIndex(), 1);
    EXPECT_EQ(D.YearEdit->Position(), 2024);
    D.YearEdit->SetValue(2023);  // as typed: runs its change
    EXPECT_EQ(D.Calendar->Value(), EncodeDate(2023, 2, 28));
    D.TimeEdit->SetTime(EncodeTime(10, 20, 30, 0));
    D.TimeEdit->OnChange(D.TimeEdit);
    Shot(D, "touch-dialog");
    D.OkBtn->Click();
  }));
  struct tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 28;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  const time_t expected = mktime(&local);
  struct stat st{};
  ASSERT_EQ(::stat(Folder.File("L/a").c_str(), &st), 0);
  // Within the hour the daylight-saving adjustment may move it.
  EXPECT_LE(std::abs(static_cast<long long>(st.st_mtime) - static_cast<long long>(expected)), 3600);
}

// The texts of the sync preview's leaves, in order.
static std::vector<std::string> PreviewLeaves(const TOpSyncDialog& D)
{
  std::vector<std::string> texts;
  const TUiSimpleTree& items = D.PreviewTree->GetItems();
  for (int g = 0; g < items.GetChildCount(nullptr); ++g) {
    PVtNode group = items.GetChild(nullptr, g);
    for (int i = 0; i < items.GetChildCount(group); ++i) texts.push_back(items.GetText(items.GetChild(group, i)));
  }
  return texts;
}

// The synchronise dialog under each preset, on a tree with a folder, a name
// that is not UTF-8 and one holding an ampersand: the form shows the model's
// groups with their counted texts and images, the leaves are the items the
// run does (its summary counts as many), names are plain text with the bad
// byte escaped, the trash box is there, checked, for the mirrors only (their
// deletions land in the trash), and after Sync rsync finds nothing left to
// do for a mirror.
TEST_F(DlgOpTest, TheSyncDialogPreviewsAndRunsEachPreset)
{
  Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
  // The trash is the test's own.
  MakeDir("home");
  const TScopedEnv home("HOME", Folder.File("home")), data("XDG_DATA_HOME", Folder.File("data"));
  const std::string bad = "bad\xff";
  struct TCase {
    TDirSyncPreset Preset;
    bool Mirror;
    std::vector<std::string> Left, Right;  // names afterwards
    std::vector<std::string> Trashed;
  };
  const std::vector<std::string> all = {"a&b", bad, "changed", "dir", "onlyleft", "onlyright"};
  const std::vector<TCase> cases = {
      {spUpdateRight, false, {bad, "changed", "dir", "onlyleft"}, all, {}},
      {spUpdateLeft, false, all, {"a&b", "changed", "onlyright"}, {}},
      {spUpdateBoth, false, all, all, {}},
      {spMirrorToRight, true, {bad, "changed", "dir", "onlyleft"}, {bad, "changed", "dir", "onlyleft"},
       {"a&b", "onlyright"}},
      {spMirrorToLeft, true, {"a&b", "changed", "onlyright"}, {"a&b", "changed", "onlyright"},
       {bad, "dir", "onlyleft"}},
  };
  // A mirror writes over a newer file after the replace question: Yes.
  OpSetReplaceAnswerer([](TComponent*, const TOpReplaceQuestion&) { return dmbYes; });
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(DirSyncPresetNames[c.Preset]);
    Session.reset();
    Log->Clear();
    const std::string l = "s" + std::to_string(++round) + "L", r = "s" + std::to_string(round) + "R";
    MakeFile(l + "/onlyleft", "l");
    MakeFile(l + "/dir/inner", "i");
    MakeFile(l + "/" + bad, "not UTF-8");
    MakeFile(r + "/onlyright", "r");
    MakeFile(r + "/a&b", "ampersand");
    MakeFile(l + "/changed", "new", 100);
    MakeFile(r + "/changed", "old", 0);
    Load<TDirCompareSession>({{l, r}});
    GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, false);  // every row
    auto dialog = std::make_unique<TOpSyncDialog>(&LogOwner, *Session, c.Preset);
    TDlgOpCompletion completion;
    dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
    std::vector<std::string> leaves;
    TDvSessionAnswers answers;
    answers.Add("", mrNone, [&](TCustomForm&) {
      TOpSyncDialog& D = *dialog;
      ASSERT_TRUE(Until([&] { return !D.Model().ProgressVisible(); }));
      EXPECT_EQ(D.Caption(), D.Model().Caption());
      EXPECT_FALSE(D.PresetDescLbl->Caption().empty());
      EXPECT_EQ(D.UseRecycleBinEdit->Visible(), c.Mirror);
      // The tree holds the model's groups with their leaves and images.
      const TUiSimpleTree& items = D.PreviewTree->GetItems();
      ASSERT_EQ(items.GetChildCount(nullptr), static_cast<int>(D.Model().Preview().size()));
      for (int g = 0; g < items.GetChildCount(nullptr); ++g) {
        const TOpSyncPreviewGroup& group = D.Model().Preview()[static_cast<std::size_t>(g)];
        PVtNode node = items.GetChild(nullptr, g);
        EXPECT_EQ(items.GetText(node), group.Text);
        EXPECT_THAT(group.Text, testing::HasSubstr(std::to_string(group.Leaves.size())));
        EXPECT_EQ(items.GetImageIndex(node), group.ImageIndex);
        EXPECT_GE(group.ImageIndex, 0);
        ASSERT_EQ(items.GetChildCount(node), static_cast<int>(group.Leaves.size()));
        for (int i = 0; i < items.GetChildCount(node); ++i) {
          EXPECT_EQ(items.GetText(items.GetChild(node, i)), group.Leaves[static_cast<std::size_t>(i)].Text);
          EXPECT_EQ(items.GetImageIndex(items.GetChild(node, i)), group.Leaves[static_cast<std::size_t>(i)].ImageIndex);
        }
      }
      leaves = PreviewLeaves(D);
      if (c.Preset == spMirrorToRight) Shot(D, "sync-dialog");
      if (c.Preset == spUpdateLeft) Shot(D, "sync-dialog-update-left");
      if (c.Mirror) {
        EXPECT_TRUE(D.UseRecycleBinEdit->Checked());
      }
      EXPECT_TRUE(D.OkBtn->Enabled());
      D.OkBtn->Click();
    });
    dialog->Run();
    ASSERT_TRUE(Until([&] { return completion.Completed; }));
    // Names as shown: plain, the byte that is not UTF-8 escaped.
    const bool badListed = c.Preset != spUpdateLeft, ampersandListed = c.Preset != spUpdateRight;
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "bad\\xFF"), badListed ? 1 : 0);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "a&b"), ampersandListed ? 1 : 0);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), bad), 0);
    // As many items as the run did (its summary follows the completion).
    std::vector<std::string> summaries;
    Until([&] {
      summaries.clear();
      for (int i = 0; i < Log->Count(); ++i)
        if (Log->Items(i).MessageType == lmtOpSummary) summaries.push_back(Log->Messages(i));
      return !summaries.empty();
    });
    EXPECT_THAT(summaries,
                ElementsAre(HasSubstr("Successfully synchronized " + std::to_string(leaves.size()) + " items.")));
    EXPECT_EQ(TestFolderNames(Folder.File(l)), c.Left);
    EXPECT_EQ(TestFolderNames(Folder.File(r)), c.Right);
    if (c.Mirror) {
      const std::string source = Folder.File(c.Preset == spMirrorToRight ? l : r);
      const std::string target = Folder.File(c.Preset == spMirrorToRight ? r : l);
      EXPECT_EQ(TestShellOutput("rsync -rcn --delete -i '" + source + "/' '" + target + "/' 2>&1"), "");
      EXPECT_EQ(TestFolderNames(Folder.File("data/Trash/files")), c.Trashed);
      std::filesystem::remove_all(Folder.File("data/Trash"));
    }
    Until([this] { return Tree().Work().GetIsBkgndIdle(); });
  }
}

// Just selection: the preview is built again for the selected rows only, and
// for every row once the box is cleared; Sync then does what the preview
// last showed and the box is remembered.
TEST_F(DlgOpTest, JustSelectionRebuildsTheSyncPreview)
{
  MakeFile("L/a", "a");
  MakeFile("L/b", "b");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectRows({{"a", "L"}});
  GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, false);
  auto dialog = std::make_unique<TOpSyncDialog>(&LogOwner, *Session, spUpdateRight);
  TDlgOpCompletion completion;
  dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
  TDvSessionAnswers answers;
  answers.Add("", mrNone, [&](TCustomForm&) {
    TOpSyncDialog& D = *dialog;
    const auto shows = [&](const std::vector<std::string>& Leaves) {
      return Until([&] { return !D.Model().ProgressVisible() && PreviewLeaves(D) == Leaves; });
    };
    EXPECT_FALSE(D.SelOnlyEdit->Checked());
    EXPECT_TRUE(shows({"a", "b"}));
    D.SelOnlyEdit->ClickChecked(true);
    EXPECT_TRUE(shows({"a"}));
    D.SelOnlyEdit->ClickChecked(false);
    EXPECT_TRUE(shows({"a", "b"}));
    D.SelOnlyEdit->ClickChecked(true);
    EXPECT_TRUE(shows({"a"}));
    D.OkBtn->Click();
  });
  dialog->Run();
  ASSERT_TRUE(Until([&] { return completion.Completed; }));
  EXPECT_THAT(TestFolderNames(Folder.File("R")), ElementsAre("a"));
  EXPECT_TRUE(GetInstance<TOpSyncState>(*StateManager).Bools(TOpSyncState::ipSelOnly));
}

// Cancel while the folders still load: the loading is cancelled and waited
// for before the dialog goes, and nothing is synchronised.
TEST_F(DlgOpTest, CancellingTheSyncDialogWhileItLoadsWaitsForTheLoading)
{
  // Enough folders that the loading outlasts the dialog's first loop turns.
  for (int i = 0; i < 2000; ++i) MakeDir("L/big/" + std::to_string(i));
  MakeFile("L/big/f", "f");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, false);
  auto dialog = std::make_unique<TOpSyncDialog>(&LogOwner, *Session, spMirrorToRight);
  TDlgOpCompletion completion;
  dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
  bool loading = false;
  TDvSessionAnswers answers;
  answers.Add("", mrNone, [&](TCustomForm&) {
    TOpSyncDialog& D = *dialog;
    const TJobContext* build = D.Model().Op().BuildContext();
    loading = D.Model().ProgressVisible() && build && !build->IsCompleted();
    D.CancelBtn->Click();
  });
  dialog->Run();
  ASSERT_TRUE(Until([&] { return completion.Completed; }));
  EXPECT_TRUE(loading);
  // Completed only once the loading has ended, "Cancelling" shown meanwhile.
  const TJobContext* build = dialog->Model().Op().BuildContext();
  EXPECT_TRUE(!build || build->IsCompleted());
  EXPECT_EQ(dialog->ProgressLbl->Caption(), "Cancelling");
  EXPECT_TRUE(dialog->Model().Op().GetCancelled());
  EXPECT_TRUE(TestFolderNames(Folder.File("R")).empty());
}

// Nothing to do: the preview says so and Sync is off.
TEST_F(DlgOpTest, TheSyncDialogWithNothingToDoOffersNoSync)
{
  MakeFile("L/same", "x");
  MakeFile("R/same", "x");
  Load<TDirCompareSession>({{"L", "R"}});
  GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, false);
  auto dialog = std::make_unique<TOpSyncDialog>(&LogOwner, *Session, spUpdateBoth);
  TDlgOpCompletion completion;
  dialog->OnRunCompleted = VtMethod<&TDlgOpCompletion::Done>(&completion);
  TDvSessionAnswers answers;
  answers.Add("", mrNone, [&](TCustomForm&) {
    TOpSyncDialog& D = *dialog;
    EXPECT_TRUE(Until([&] { return D.ProgressLbl->Caption() == "Nothing to do!"; }));
    EXPECT_TRUE(D.ProgressPanel->Visible());
    EXPECT_EQ(D.OkBtn->Caption(), "&Sync");
    EXPECT_FALSE(D.OkBtn->Enabled());
    Shot(D, "sync-dialog-nothing-to-do");
    D.CancelBtn->Click();
  });
  dialog->Run();
  ASSERT_TRUE(Until([&] { return completion.Completed; }));
}

// A folder view's part in the results window: it makes and owns the window
// when the compare dialog asks, learns when the window is freed and records
// the pairs it is asked to open.
class TResultsOwner : public TComponent {
public:
  explicit TResultsOwner(TDirSession& ASession) : TComponent(nullptr), FSession(ASession) {}
  TOpCompareResultsDialog* Get()
  {
    if (!Results) {
      Results = new TOpCompareResultsDialog(this, FSession);
      Results->FreeNotification(this);
      Results->OnOpenRequest = [this](const TFileSessionData& Data) {
        Opened.push_back(Data.Entries[fsLeft] ? Data.Entries[fsLeft]->Name() : std::string());
      };
    }
    return Results;
  }
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Results) Results = nullptr;
  }
  TOpCompareResultsDialog* Results = nullptr;
  std::vector<std::string> Opened;

private:
  TDirSession& FSession;
};

// The tree node of the results window showing item Index.
static PVtNode ResultsNode(const TOpCompareResultsDialog& D, int Index)
{
  const TUiSimpleTree& items = D.TreeView->GetItems();
  for (PVtNode node = items.Next(true, items.Root()); node; node = items.Next(true, node))
    if (items.GetTag(node) == Index) return node;
  return nullptr;
}

class DlgOpCompareTest : public DlgOpTest {
protected:
  // L and R below Pair: a same pair, two differing ones (one below the top
  // level, one whose name is not UTF-8) and a file on each side only.
  void LoadPair(const std::string& Pair)
  {
    const std::string l = Pair + "L/", r = Pair + "R/";
    MakeFile(l + "same.txt", "same");
    MakeFile(r + "same.txt", "same");
    MakeFile(l + "diff.txt", "left");
    MakeFile(r + "diff.txt", "rite");
    MakeFile(l + "sub/deep.txt", "deep left");
    MakeFile(r + "sub/deep.txt", "deep rite");
    MakeFile(l + Bad, "x");
    MakeFile(r + Bad, "y");
    MakeFile(l + "lonly", "l");
    MakeFile(r + "ronly", "r");
    Load<TDirCompareSession>({{Pair + "L", Pair + "R"}});
    SelectRows({{"same.txt", "LR"}, {"diff.txt", "LR"}, {"sub", "LR"}, {Bad, "LR"}, {"lonly", "L"}, {"ronly", "R"}});
  }
  // Runs the compare dialog with Kind and the results window, owned by Owner.
  void RunCompare(TResultsOwner& Owner, TDirContentCompareKind Kind, const std::string& ShotName = "")
  {
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCompare, true);
    auto* dialog = new TOpCompareDialog(&LogOwner, *Session);
    Dialog.reset(dialog);
    dialog->OnGetResultsDlg = [&Owner] { return Owner.Get(); };
    ASSERT_TRUE(RunDialog("Compare Contents", [&](TOpBaseDialog& B) {
      auto& D = static_cast<TOpCompareDialog&>(B);
      D.KindEdits[Kind]->ClickChecked(true);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(D.KindEdits[static_cast<std::size_t>(k)]->Checked(), k == Kind);
      D.ShowResultsDlgEdit->ClickChecked(true);
      if (!ShotName.empty()) Shot(D, ShotName);
      D.OkBtn->Click();
    }));
    ASSERT_TRUE(Until([&] { return Owner.Results && Owner.Results->Model().ItemCount() > 0; }));
    EXPECT_TRUE(Owner.Results->Visible());
    EXPECT_FALSE(Owner.Results->FormState().Contains(fsModal));
  }
  // What `diff -rq` reports for the pair: the relative paths of the files
  // that differ or lie on one side only, shown escaped.
  std::set<std::string> DiffReport(const std::string& Pair) const
  {
    const std::string l = Folder.File(Pair + "L"), r = Folder.File(Pair + "R");
    std::set<std::string> reported;
    std::istringstream lines(TestShellOutput("diff -rq '" + l + "' '" + r + "'"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Only in ", 0) == 0) {
        const std::size_t colon = line.find(": ");
        std::string dir = line.substr(8, colon - 8);
        dir = dir.size() > l.size() ? dir.substr((dir.rfind(l, 0) == 0 ? l : r).size() + 1) + "/" : "";
        reported.insert(VtUtf8Escaped(dir + line.substr(colon + 2)));
      } else if (line.rfind("Files ", 0) == 0) {
        reported.insert(VtUtf8Escaped(line.substr(6 + l.size() + 1, line.find(" and ") - 6 - l.size() - 1)));
      }
    }
    return reported;
  }
  // The texts of the items that are no heading, in the groups given.
  static std::set<std::string> Listed(const TOpCompareResultsModel& M, const std::set<TOpCompareResult>& Groups)
  {
    std::set<std::string> listed;
    for (int i = 0; i < M.ItemCount(); ++i)
      if (!M.Items(i).Heading && Groups.contains(M.Items(i).Group)) listed.insert(M.Items(i).Text);
    return listed;
  }
  // Double-clicks the row of item Index in the window's tree.
  static void DoubleClick(TOpCompareResultsDialog& D, int Index)
  {
    PVtNode node = ResultsNode(D, Index);
    ASSERT_NE(node, nullptr);
    const int row = D.TreeView->GetItems().VisibleIndex(node) - D.TreeView->TopRow();
    const QPoint at(40, row * D.TreeView->RowHeight() + D.TreeView->RowHeight() / 2);
    // As a hand does it: a click, then the second press as a double-click;
    // the tree finds the row under the pointer.
    QWidget* body = D.TreeView->Body().Handle();
    QCursor::setPos(body->mapToGlobal(at));
    QTest::mouseClick(body, Qt::LeftButton, {}, at);
    QTest::mouseDClick(body, Qt::LeftButton, {}, at);
  }
  const std::string Bad = "bad\xff.txt";
};

// Compare contents through its dialog, by each kind: the results window,
// non-modal and owned by the view that asked for it, is captioned by the
// kind and lists by group what `diff -rq` reports (a path below the top
// level with it, a name that is not UTF-8 escaped); Next Difference steps
// through each difference and stops at the last; a double-click on a pair
// asks the view to open it; Escape closes and frees the window, whose
// position is stored under its class name.
TEST_F(DlgOpCompareTest, EachKindListsWhatDiffReports)
{
  StateManager->LoadGlobal();
  DvInstallFormPositionHooks();
  const auto unhook = VtOnScopeExit([] {
    DvFormPositionLoad = {};
    DvFormPositionSave = {};
  });
  struct TCase {
    TDirContentCompareKind Kind;
    const char* Caption;
  };
  const TCase cases[] = {{ccCRC32, "CRC Comparison Results"},
                         {ccBinary, "Binary Comparison Results"},
                         {ccRulesBased, "Rules-Based Comparison Results"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    Dialog.reset();
    Session.reset();
    const std::string pair = "k" + std::to_string(c.Kind);
    LoadPair(pair);
    TResultsOwner owner(*Session);
    RunCompare(owner, c.Kind, c.Kind == ccBinary ? "compare-dialog" : "");
    TOpCompareResultsDialog& results = *owner.Results;
    const TOpCompareResultsModel& model = results.Model();
    EXPECT_EQ(results.Caption(), c.Caption);
    EXPECT_EQ(results.FormPositionName(), "TOpCompareResultsDialog");
    // The window of the round before left its size for this one.
    if (c.Kind != cases[0].Kind) {
      EXPECT_EQ(std::pair(results.Width(), results.Height()), std::pair(380, 300));
    }
    const std::set<std::string> reported = DiffReport(pair);
    EXPECT_EQ(reported, (std::set<std::string>{"bad\\xFF.txt", "diff.txt", "lonly", "ronly", "sub/deep.txt"}));
    EXPECT_EQ(Listed(model, {resDiff, resLeftOrphan, resRightOrphan}), reported);
    EXPECT_EQ(Listed(model, {resLeftOrphan}), std::set<std::string>{"lonly"});
    EXPECT_EQ(Listed(model, {resRightOrphan}), std::set<std::string>{"ronly"});
    EXPECT_EQ(Listed(model, {resSame}), std::set<std::string>{"same.txt"});
    // The window's tree shows the model's items: headings holding their rows.
    const TUiSimpleTree& items = results.TreeView->GetItems();
    for (int i = 0; i < model.ItemCount(); ++i) {
      PVtNode node = ResultsNode(results, i);
      ASSERT_NE(node, nullptr) << i;
      EXPECT_EQ(items.GetText(node), model.Items(i).Text);
      EXPECT_EQ(items.GetImageIndex(node), model.Items(i).ImageIndex);
      EXPECT_EQ(TVtMapTree::Parent(node) == items.Root(), model.Items(i).Heading);
    }
    if (c.Kind == ccBinary) Shot(results, "compare-results");
    // Next Difference through every difference; none after the last.
    int moves = 0;
    while (results.MoveToDiff(true)) {
      ++moves;
      EXPECT_EQ(results.TreeView->Cur().Node, ResultsNode(results, model.Selected()));
    }
    EXPECT_EQ(moves, static_cast<int>(reported.size()));
    const int last = model.Selected();
    EXPECT_FALSE(results.MoveToDiff(true));
    EXPECT_EQ(model.Selected(), last);
    EXPECT_TRUE(results.MoveToDiff(false));
    EXPECT_LT(model.Selected(), last);
    // A double-click on the differing pair: the view is asked to open it.
    int pairItem = -1;
    PVtNode row = Find("diff.txt");
    ASSERT_TRUE(model.FindNode(Tree().GetEntry(row, dsLeft), Tree().GetEntry(row, dsRight), pairItem));
    DoubleClick(results, pairItem);
    EXPECT_EQ(model.Selected(), pairItem);
    EXPECT_THAT(owner.Opened, ElementsAre("diff.txt"));
    // Escape closes the window and frees it; its position stays.
    results.SetBounds(30, 40, 380, 300);
    QTest::keyClick(results.TreeView->Body().Handle(), Qt::Key_Escape);
    ASSERT_TRUE(Until([&] { return owner.Results == nullptr; }));
    int index = 0;
    EXPECT_TRUE(GetDvState().FormPositions().Find("TOpCompareResultsDialog", "", index));
  }
}

// The results window outlives rows and its session: a row another process
// deletes is forgotten, a rebuild of the tree forgets every row, and once
// the session has gone the window is inert (nothing found, selected or
// opened) until it is closed.
TEST_F(DlgOpCompareTest, TheResultsWindowForgetsFreedRowsAndItsSession)
{
  LoadPair("");
  auto owner = std::make_unique<TResultsOwner>(*Session);
  RunCompare(*owner, ccBinary);
  TOpCompareResultsDialog& results = *owner->Results;
  const TOpCompareResultsModel& model = results.Model();
  const auto itemOf = [&](const std::string& Text) {
    for (int i = 0; i < model.ItemCount(); ++i)
      if (!model.Items(i).Heading && model.Items(i).Text == Text) return i;
    return -1;
  };
  const int ronly = itemOf("ronly"), diff = itemOf("diff.txt");
  ASSERT_GE(ronly, 0);
  ASSERT_GE(diff, 0);
  std::filesystem::remove(Folder.File("R/ronly"));
  ASSERT_TRUE(Until([&] { return !Find("ronly"); }));
  EXPECT_EQ(model.Items(ronly).Node, nullptr);
  EXPECT_NE(model.Items(diff).Node, nullptr);
  DoubleClick(results, ronly);
  EXPECT_TRUE(owner->Opened.empty());
  // A rebuild frees every row.
  Tree().Work().FullRefresh();
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(Find("diff.txt"), nullptr);
  for (int i = 0; i < model.ItemCount(); ++i) EXPECT_EQ(model.Items(i).Node, nullptr) << model.Items(i).Text;
  DoubleClick(results, diff);
  EXPECT_TRUE(owner->Opened.empty());
  EXPECT_FALSE(results.MoveToDiff(true));
  EXPECT_FALSE(model.SessionClosed());
  // The session goes while the window stays.
  Dialog.reset();
  Session.reset();
  EXPECT_TRUE(model.SessionClosed());
  EXPECT_EQ(results.TreeView->GetItems().GetText(ResultsNode(results, diff)), "diff.txt");
  DoubleClick(results, diff);
  EXPECT_FALSE(results.MoveToDiff(false));
  results.OpenSelected();
  EXPECT_TRUE(owner->Opened.empty());
  results.Close();
  ASSERT_TRUE(Until([&] { return owner->Results == nullptr; }));
}
