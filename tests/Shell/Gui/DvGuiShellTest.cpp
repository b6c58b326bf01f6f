// Requests of the command line with windows, in process: the real start-up
// (DvInitialize with its windowed steps), the views and main windows, the
// comparison kinds on real files, and a waiting launcher's socket. Message
// boxes are answered by a recorder, the quick compare dialog through the
// answer queue of the window tests.
#include "DvGuiShell.h"

#include "DlgDirReport.h"
#include "DlgImport.h"
#include "DlgSessionSaveAs.h"
#include "DlgQuickCompare.h"
#include "DlgWorkspace.h"
#include "DirTreeView.h"
#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvColors.h"
#include "DvExitCodes.h"
#include "DvFileSession.h"
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "DvHomePlaceholder.h"
#include "DvImages.h"
#include "DvLauncherSocket.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvProfiles.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "FrameTextSession.h"
#include "DvStartup.h"
#include "DvState.h"
#include "DvThemes.h"
#include "DvVersion.h"
#include "DvViews.h"
#include "DvWorkspaces.h"
#include "LclApplication.h"
#include "LclBitmaps.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiForms.h"
#include "UiSpecCtrls.h"
#include "UiTreeView.h"
#include "ViewDirSync.h"
#include "ViewHome.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "UiHexEditor.h"
#include "ViewFile.h"
#include "ViewDir.h"
#include "ViewText.h"
#include "Views/DvSessionAnswers.h"
#include "Shell/DvCmdLineTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VfsFtpProfile.h"
#include "VtFileAPI.h"
#include "VtGraphics.h"
#include "VtZipArchive.h"
#include "VtScopeGuard.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

}  // namespace

// A message the program showed; a fixture member's type, so outside the
// file's anonymous namespace.
struct TAskedMessage {
  std::string Text;
  TDvMsgDlgType Type;
};

class DvGuiShellTest : public ::testing::Test {
protected:
  TTestFolder Folder;
  std::optional<TScopedEnv> Runtime;
  std::vector<TAskedMessage> Asked;
  // What the next questions answer (then dmbNo, or dmbOK for one button).
  std::vector<TDvMsgDlgBtn> Answers;

  void SetUp() override
  {
    ASSERT_EQ(mkdir(Folder.File("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder.File("settings").c_str(), 0700), 0);
    Runtime.emplace("XDG_RUNTIME_DIR", Folder.File("run"));
    DvSetSettingsDir(Folder.File("settings"));
    DvGuiShellInstall();
    DvInitialize();
    // The boxes are recorded and answered here.
    DvSetMessageDlgAnswerer([this](const TDvMessageDlgQuestion& Q) {
      Asked.push_back({Q.Text, Q.Type});
      if (!Answers.empty()) {
        const TDvMsgDlgBtn answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
      }
      return (Q.Buttons & DvMsgDlgButton(dmbNo)) ? dmbNo : dmbOK;
    });
    DvSetMessageDlgReceiver([this](TComponent*, const std::string& Text, TDvMsgDlgType Type, std::uint32_t) {
      Asked.push_back({Text, Type});
    });
  }
  void TearDown() override
  {
    DvFinalize();
    DvSetMessageDlgAnswerer({});
    DvGuiShellUninstall();
    DvExitCodeConverterTable().clear();
    // The windows closed above queued their check whether the program ends:
    // it runs before the request to end is taken back, so none reaches the
    // next test.
    Application->ProcessMessages();
    DvClearTerminateRequest();
    DvSetProcessExitCode(0);
    DvSolo = false;
    // A request that ended the program asked the loop to end.
    Application->Initialize();
    DvSetSettingsDir("");
  }

  std::string Write(const std::string& Name, const std::string& Text) const
  {
    const std::string path = Folder.File(Name);
    std::ofstream(path, std::ios::binary) << Text;
    return path;
  }
  static void Run(const TDvCmdLineArgs& Args) { DvGuiProcessCmdLine(TDvCmdLineRequest(Args), nullptr); }
  // Another run of the program after one that ended it.
  void NewRun()
  {
    Asked.clear();
    DvSetProcessExitCode(0);
    DvClearTerminateRequest();
    Application->ProcessMessages();
    Application->Initialize();
  }

  // Runs the loop until Done answers true (at most 10 s).
  static bool WaitFor(const std::function<bool()>& Done)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static TDvHomePlaceholderView* Placeholder(int Window = 0, int Tab = 0)
  {
    std::vector<TViewForm*> forms = OpenViewForms();
    if (static_cast<int>(forms.size()) <= Window || forms[Window]->GetTabCount() <= Tab) return nullptr;
    return dynamic_cast<TDvHomePlaceholderView*>(forms[Window]->GetViews(Tab));
  }
  // The text comparison of the tab, nullptr when it shows something else.
  static TFileView* FileView(int Window = 0, int Tab = 0)
  {
    std::vector<TViewForm*> forms = OpenViewForms();
    if (static_cast<int>(forms.size()) <= Window || forms[Window]->GetTabCount() <= Tab) return nullptr;
    return dynamic_cast<TFileView*>(forms[Window]->GetViews(Tab));
  }
  // The one text comparison open in any window and tab.
  static TFileView* OpenFileView()
  {
    TFileView* found = nullptr;
    for (TViewForm* form : OpenViewForms())
      for (int tab = 0; tab < form->GetTabCount(); ++tab)
        if (auto* view = dynamic_cast<TFileView*>(form->GetViews(tab))) {
          EXPECT_EQ(found, nullptr) << "more than one";
          found = view;
        }
    return found;
  }
  // Runs the loop until the view's comparison has its result.
  static bool WaitForResult(TFileView* View)
  {
    return WaitFor([View] {
      const TFileSession* session = View->GetFileSession();
      return session && session->JobStatus() != jcsRunning && session->GetAllJobStatus() == jcsSuccess &&
             session->ExitCode() != 0;
    });
  }
  static void AddWorkspace(const std::string& Name) { DvTestAddWorkspace(Name); }
  static bool WorkspaceSaved(const std::string& Name) { return DvTestWorkspaceSaved(Name); }

  int Bind(std::uint32_t Id) { return Launchers.Bind(Id); }
  static std::vector<std::uint32_t> ExitCodes(int Sock) { return TDvTestLauncherSockets::ExitCodes(Sock); }

private:
  TDvTestLauncherSockets Launchers;
};

TEST_F(DvGuiShellTest, StartUpMakesTheWindowedServicesAndNoArgumentsOpenAWindow)
{
  EXPECT_EQ(Application->Title(), "Duvessa");
  // Step 14: the FTP default profile, opened and known to the profile manager.
  ASSERT_NE(FtpDefaultProfile, nullptr);
  EXPECT_TRUE(FtpDefaultProfile->IsFTPDefault());
  EXPECT_TRUE(ProfileManager->HasInstance(FtpDefaultProfile.get()));
  EXPECT_NE(ThemeManager, nullptr);
  EXPECT_NE(ImageManager, nullptr);
  ASSERT_NE(DvDefaultMenu, nullptr);
  EXPECT_TRUE(OpenViewForms().empty());
  Run({});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  EXPECT_EQ(OpenViewForms()[0]->GetTabCount(), 1);
  EXPECT_FALSE(DvTerminateRequested());
  // The auto-load workspace instead, when one is set and no window is open.
  delete OpenViewForms()[0];
  AddWorkspace("auto");
  GetDvPrefs().SetStrs(TDvPrefs::ipWorkspaceAutoLoadName, "auto");
  Run({});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  EXPECT_TRUE(Asked.empty());
}

// The image set the windows show has its dynamic images drawn in the file
// colours, and they follow a colour change.
TEST_F(DvGuiShellTest, StartUpDrawsTheDynamicImagesInTheFileColoursAndTheyFollowAChange)
{
  ASSERT_NE(ImageManager, nullptr);
  TDvImages* set = ImageManager->AliasTarget();
  ASSERT_NE(set, nullptr);
  const bool dark = set->Dark();
  TFileColors& colors = GetFileColors();
  // The left spot of the left-change toggle.
  auto spot = [&] {
    TBitmap bitmap;
    set->MainImages->GetItems(0, 347, bitmap);
    return bitmap.Image().pixel(4, 7);
  };
  auto hueOf = [](TColor Color) { return int{VtRGBToHSL(ColorToRGB(Color)).H}; };
  auto spotHue = [&] { return hueOf(RGBToColor(qRed(spot()), qGreen(spot()), qBlue(spot()))); };
  EXPECT_EQ(qAlpha(spot()), 255);
  EXPECT_NEAR(spotHue(), hueOf(colors.GetColorsEx(fiSigLeft, dark)), 3);
  const int hueBefore = spotHue();

  const TColor stored = colors.GetColorsEx(fiHasSigLeftBG, dark);
  const auto restore = VtOnScopeExit([&] {
    colors.SetColorsEx2(fiHasSigLeftBG, dark, stored);
    colors.Save(true);
  });
  colors.SetColorsEx2(fiHasSigLeftBG, dark, 0x00C000);
  colors.Save(true);
  EXPECT_NEAR(spotHue(), hueOf(colors.GetColorsEx(fiSigLeft, dark)), 3);
  EXPECT_GT(std::abs(spotHue() - hueBefore), 10);
}

// Two text files open the text comparison in one tab; the process's own
// request gets its code when the tab closes, not when the result comes.
TEST_F(DvGuiShellTest, TwoTextFilesOpenOneTabThatShowsTheVerdict)
{
  const std::string a = Write("a.txt", "one\ntwo\n");
  const std::string b = Write("b.txt", "one\nthree\n");
  Run({a, b});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  EXPECT_EQ(OpenViewForms()[0]->GetTabCount(), 1);
  TFileView* view = FileView();
  ASSERT_NE(view, nullptr);
  TFileSession* session = view->GetFileSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetSpecs(fsLeft), a);
  EXPECT_EQ(session->GetSpecs(fsRight), b);
  ASSERT_TRUE(WaitForResult(view));
  EXPECT_EQ(session->GetCompareStatus2(), fcsSigMod);
  EXPECT_EQ(session->ExitCode(), 13);
  EXPECT_EQ(DvProcessExitCode(), 0);
  EXPECT_EQ(DvInProcessCmdLine, 0);
  TViewForm* form = OpenViewForms()[0];
  form->SetBounds(80, 60, 760, 420);
  Application->ProcessMessages();
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(form->Widget()->grab().save(folder + "/CommandLineFilePair-light.png"));
  view->CloseTab();
  Application->ProcessMessages();
  EXPECT_EQ(DvProcessExitCode(), 13);
}

// Two binary files on the command line open the hex comparison; a byte typed
// over and saved reaches the file, and undo then save gives the original.
TEST_F(DvGuiShellTest, TwoBinaryFilesOpenTheHexViewWhoseEditsAreSaved)
{
  if (std::system("command -v cmp > /dev/null 2>&1") != 0) GTEST_SKIP() << "cmp is not installed";
  std::string original;
  for (int i = 0; i < 256; ++i) original.push_back(static_cast<char>(i));
  std::string other = original;
  other[40] = '\x7F';
  const std::string a = Write("a.bin", original);
  const std::string b = Write("b.bin", other);
  Run({a, b});
  TFileView* view = FileView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ViewClass()->Name, "THexCompareView");
  TFileSession* session = view->GetFileSession();
  ASSERT_TRUE(WaitFor([session] { return session->GetAllJobStatus() == jcsSuccess; }));
  Application->ProcessMessages();
  auto* left = dynamic_cast<TUiHexEditor*>(view->GetMainControl(fsLeft));
  ASSERT_NE(left, nullptr);
  left->SetOverwriting(true);
  left->CmdMoveToByte(7, {});
  left->CmdInsert(TUiHexEditor::ikByte, u'c');
  left->CmdInsert(TUiHexEditor::ikByte, u'd');
  Application->ProcessMessages();
  const auto saveAndCompare = [&](const std::string& Expected) {
    std::string error;
    session->ConSave(error, fsLeft, a, false, false, nullptr);
    EXPECT_TRUE(WaitFor([session] { return session->JobStatus() != jcsRunning; }));
    EXPECT_EQ(error, "");
    const std::string expected = Write("expected.bin", Expected);
    const std::string command = "cmp -s '" + expected + "' '" + a + "'";
    return std::system(command.c_str());
  };
  std::string edited = original;
  edited[7] = '\xCD';
  EXPECT_EQ(saveAndCompare(edited), 0);
  const TNotifyEvent undo = view->GetHandlers().Find(view, "Undo");
  ASSERT_TRUE(static_cast<bool>(undo));
  undo(nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(saveAndCompare(original), 0);
  view->CloseTab();
  Application->ProcessMessages();
}

// A file pair passes the quick compare dialog: with a result to show it stays
// until it is closed, and the waiting launcher gets the result's code.
TEST_F(DvGuiShellTest, TheQuickCompareDialogShowsTheResultAndTellsTheLauncher)
{
  struct TCase {
    const char* Name;
    std::string Right;
    bool SkipDiff;
    std::string Result;
    std::uint32_t Code;
  };
  const TCase cases[] = {
      {"identical", "same\n", true, "Binary same", 1},
      {"different, shown", "other\n", false, "Binary differences", 11},
  };
  std::uint32_t id = 4720;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GetDvPrefs().SetBools(TDvPrefs::ipQuickCompareSkipDiff, c.SkipDiff);
    TDvSessionAnswers answers;
    std::string result;
    answers.Add("TQuickCompareDialog", mrCancel, [&](TCustomForm& Form) {
      result = dynamic_cast<TQuickCompareDialog&>(Form).ResultsLbl->Caption();
      Form.SetModalResult(mrCancel);
    });
    const int sock = Bind(++id);
    Run({Write("a.txt", "same\n"), Write("b.txt", c.Right), "-dvcliwnd=" + std::to_string(id)});
    EXPECT_EQ(result, c.Result);
    std::vector<std::uint32_t> codes;
    ASSERT_TRUE(WaitFor([&] {
      for (std::uint32_t code : ExitCodes(sock)) codes.push_back(code);
      return !codes.empty();
    }));
    EXPECT_EQ(codes, std::vector<std::uint32_t>{c.Code});
    EXPECT_TRUE(OpenViewForms().empty());
    EXPECT_TRUE(answers.Answers.empty());
  }
}

TEST_F(DvGuiShellTest, TwoFoldersOpenAFolderComparison)
{
  ASSERT_EQ(mkdir(Folder.File("l").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder.File("r").c_str(), 0700), 0);
  Run({Folder.File("l"), Folder.File("r")});
  std::vector<TViewForm*> forms = OpenViewForms();
  ASSERT_EQ(forms.size(), 1u);
  auto* view = dynamic_cast<TDirCompareView*>(forms[0]->GetViews(0));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetSession(), nullptr);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("l"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), Folder.File("r"));
}

TEST_F(DvGuiShellTest, SyncOfTwoFoldersOpensTheSyncViewOnThem)
{
  ASSERT_EQ(mkdir(Folder.File("l").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder.File("r").c_str(), 0700), 0);
  Run({"-sync", Folder.File("l") + "/", Folder.File("r") + "/"});
  std::vector<TViewForm*> forms = OpenViewForms();
  ASSERT_EQ(forms.size(), 1u);
  auto* view = dynamic_cast<TDirSyncView*>(forms[0]->GetViews(0));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetSession(), nullptr);
  EXPECT_EQ(view->GetSession()->SessionClass(), DirSyncSessionClass);
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), view->GetSession()->GetSpecs(dsLeft));
  EXPECT_NE(view->GetSession()->GetSpecs(dsLeft).find(Folder.File("l")), std::string::npos);
  EXPECT_NE(view->GetSession()->GetSpecs(dsRight).find(Folder.File("r")), std::string::npos);
  ASSERT_NE(view->TopPanel, nullptr);
  EXPECT_TRUE(view->RunBtn->Visible());
}

// The views of every tab of every window, in order.
static std::vector<TView*> AllViews()
{
  std::vector<TView*> out;
  for (TViewForm* form : OpenViewForms())
    for (int tab = 0; tab < form->GetTabCount(); ++tab) out.push_back(form->GetViews(tab));
  return out;
}

// The row of Tree whose left or right entry is named Name (top level).
static PVtNode TopRow(TDirTree& Tree, const std::string& Name)
{
  for (PVtNode n = Tree.NextVisible(true, nullptr); n; n = Tree.NextVisible(true, n))
    for (const TDirSide side : {dsLeft, dsRight})
      if (IVfsEntry* e = Tree.GetEntry(n, side); e && e->Name() == Name) return n;
  return nullptr;
}

TEST_F(DvGuiShellTest, AFolderViewsFilesOpenInTheKindsOfTheirFormatsAndAChildStepsOnToTheNextDifference)
{
  ASSERT_EQ(mkdir(Folder.File("l").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder.File("r").c_str(), 0700), 0);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  std::string other = bytes;
  other[9] = '\x7F';
  Write("l/a.bin", bytes);
  Write("r/a.bin", other);
  Write("l/b.txt", "left one\n");
  Write("r/b.txt", "right one, longer\n");
  Write("l/c.txt", "same\n");
  Write("r/c.txt", "same\n");
  Write("l/d.txt", "left two\n");
  Write("r/d.txt", "right two, longer\n");
  TDvPrefs& prefs = GetDvPrefs();
  prefs.SetBools(TDvPrefs::ipNextDiffWrap, false);
  prefs.SetBools(TDvPrefs::ipNextDiffFileSameDir, false);
  Run({Folder.File("l"), Folder.File("r")});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  auto* view = dynamic_cast<TDirCompareView*>(OpenViewForms()[0]->GetViews(0));
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  ASSERT_TRUE(WaitFor([&] {
    const PVtNode d = TopRow(tree, "d.txt");
    return d && tree.GetStatus(d) != dcsUnknown && tree.GetStatus(TopRow(tree, "a.bin")) != dcsUnknown;
  }));
  const auto open = [&](const std::string& Name) -> TFileView* {
    view->Tree->CmdMoveToNode(TopRow(tree, Name));
    view->UpdateSelectionCounts();
    const std::size_t before = AllViews().size();
    view->ViewUsing(nullptr);
    if (!WaitFor([&] { return AllViews().size() == before + 1; })) return nullptr;
    return dynamic_cast<TFileView*>(AllViews().back());
  };
  // Each file row opens the kind its format chooses, as a child of the folder session.
  TFileView* hex = open("a.bin");
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->ViewClass()->Name, "THexCompareView");
  hex->CloseTab();
  ASSERT_TRUE(WaitFor([&] { return AllViews().size() == 1; }));
  TFileView* child = open("b.txt");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ViewClass()->Name, "TTextCompareView");
  ASSERT_TRUE(WaitForResult(child));

  // Past its last difference the child steps on to d.txt (c.txt is the same),
  // in its place: one child, now of d.txt, the folder cursor on its row.
  // Hiding the folder view for the child's tab reloaded nothing: the
  // child's files are still the rows' entries.
  const PVtNode b = TopRow(tree, "b.txt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(tree.GetChildNode(*child->GetFileSession(), nullptr), b);
  view->ChildDiffFile(child, true, fsLeft);
  const auto childOf = [&](const std::string& Name) {
    const std::vector<TView*> views = AllViews();
    const TFileSession* s = views.size() == 2 ? views.back()->GetFileSession() : nullptr;
    return s && s->GetSpecs(fsLeft) == Folder.File("l/" + Name);
  };
  ASSERT_TRUE(WaitFor([&] { return childOf("d.txt"); }));
  auto* next = dynamic_cast<TFileView*>(AllViews().back());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->ViewClass()->Name, "TTextCompareView");
  ASSERT_NE(next->GetFileSession(), nullptr);
  EXPECT_EQ(next->GetFileSession()->GetSpecs(fsLeft), Folder.File("l/d.txt"));
  EXPECT_EQ(view->Tree->Cur().Node, TopRow(tree, "d.txt"));
  ASSERT_TRUE(WaitForResult(next));
  // No different file after d.txt and no wrap: the child closes.
  view->ChildDiffFile(next, true, fsLeft);
  EXPECT_TRUE(WaitFor([&] { return AllViews().size() == 1; }));

  // Files dropped on the folder view open a file comparison of their own.
  TStringList dropped;
  dropped.Add(Folder.File("l/b.txt"));
  dropped.Add(Folder.File("r/b.txt"));
  view->DropFiles(10, 10, dropped, false);
  ASSERT_TRUE(WaitFor([&] { return AllViews().size() == 2; }));
  auto* droppedView = dynamic_cast<TFileView*>(AllViews().back());
  ASSERT_NE(droppedView, nullptr);
  EXPECT_EQ(droppedView->ViewClass()->Name, "TTextCompareView");
  EXPECT_EQ(droppedView->GetFileSession()->GetSpecs(fsRight), Folder.File("r/b.txt"));
  // The text views' deferred updates run while the preferences are there.
  ASSERT_TRUE(WaitForResult(droppedView));
  droppedView->CloseTab();
  EXPECT_TRUE(WaitFor([&] { return AllViews().size() == 1; }));
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

// File Compare Report: pairs of one kind report through that kind's own
// dialog, pairs of several kinds through the mixed one; the folder report
// made through its dialog with file-report links links only the files a row
// has, each to a report that was written.
TEST_F(DvGuiShellTest, AFolderViewsFileReportsUseTheKindsDialogsAndItsCompoundReportLinksOnlyWhatExists)
{
  ASSERT_EQ(mkdir(Folder.File("l").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder.File("r").c_str(), 0700), 0);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  Write("l/a.bin", bytes);
  bytes[9] = '\x7F';
  Write("r/a.bin", bytes);
  Write("l/b.txt", "left one\n");
  Write("r/b.txt", "right one, longer\n");
  Write("l/c.txt", "same\n");
  Write("r/c.txt", "same\n");
  Write("l/only.txt", "left only\n");
  Write("l/t.csv", "id,n\n1,a\n");
  Write("r/t.csv", "id,n\n1,b\n");
  Run({Folder.File("l"), Folder.File("r")});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  auto* view = dynamic_cast<TDirCompareView*>(OpenViewForms()[0]->GetViews(0));
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  ASSERT_TRUE(WaitFor([&] {
    for (const char* name : {"a.bin", "b.txt", "c.txt", "only.txt", "t.csv"})
      if (const PVtNode row = TopRow(tree, name); !row || tree.GetStatus(row) == dcsUnknown) return false;
    return true;
  }));
  const auto idleUntil = [](const std::function<bool()>& Done) {
    return WaitFor([&] {
      DvApplication->AppIdle();
      return Done();
    });
  };
  const auto select = [&](std::initializer_list<const char*> Names) {
    view->Tree->CmdSelect(tskClear);
    for (const char* name : Names) tree.SetSelected(TopRow(tree, name), TVtSides{dsLeft, dsRight});
    view->UpdateSelectionCounts();
  };
  TDvSessionAnswers answers;
  const auto reportThrough = [&](const char* Dialog, std::initializer_list<const char*> Names) {
    select(Names);
    bool ran = false;
    answers.Add(Dialog, mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TReportDialog&>(W);
      EXPECT_TRUE(dialog.Report() && dialog.Report()->IsChild());
      EXPECT_EQ(dialog.Report() ? dialog.Report()->ChildCount() : 0, static_cast<int>(Names.size()));
      dialog.CloseBtn->Click();
      ran = true;
    });
    view->FileReportExecute(nullptr);
    EXPECT_TRUE(idleUntil([&] { return ran; })) << Dialog << ::testing::PrintToString(answers.Sessions);
    idleUntil([] { return true; });
  };
  reportThrough("TTextReportDialog", {"b.txt", "c.txt"});
  reportThrough("TMixedReportDialog", {"a.bin", "b.txt"});
  reportThrough("TTableReportDialog", {"t.csv"});

  // The folder report with links to the file reports, saved as HTML.
  const std::string target = Folder.File("out/report.html");
  ASSERT_EQ(mkdir(Folder.File("out").c_str(), 0700), 0);
  select({});
  bool saved = false;
  answers.Add("TDirReportDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TDirReportDialog&>(W);
    dialog.LayoutListBox->SetItemIndex(layoutSideBySide);
    dialog.HTMLEdit->ClickChecked(true);
    dialog.DisplayFilterEdit->ChangeItemIndex(0);
    dialog.CompoundEdit->ClickChecked(true);
    answers.AddDialog("TDvSaveDialog", [&](QDialog& Dialog) {
      if (auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QString::fromStdString(target));
      static_cast<QFileDialog&>(Dialog).selectFile(QString::fromStdString(target));
      Dialog.accept();
      saved = true;
    });
    dialog.SaveBtn->Click();
  });
  view->ReportExecute(nullptr);
  ASSERT_TRUE(idleUntil([&] { return saved && VtFileExists(target) && ReadTestFile(target).find("</html>") != std::string::npos; }));
  const std::string html = ReadTestFile(target);
  std::vector<std::string> links;
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it)
    links.push_back((*it)[1]);
  // Both names of each of the four pairs, the one name of the orphan.
  EXPECT_EQ(links.size(), 9u) << html;
  for (const std::string& link : links) {
    EXPECT_TRUE(link.starts_with("DvFiles/")) << link;
    EXPECT_NE(ReadTestFile(Folder.File("out/" + link)).find("<html>"), std::string::npos) << link;
  }
}

TEST_F(DvGuiShellTest, EditOpensOneGroupedTabPerPathAndAnswersAWaitingLauncher102)
{
  const int sock = Bind(4711);
  Run({"-edit", Write("1.txt", "1"), Write("2.txt", "2"), Write("3.txt", "3"), "-dvcliwnd=4711"});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  EXPECT_EQ(OpenViewForms()[0]->GetTabCount(), 3);
  EXPECT_EQ(ExitCodes(sock), std::vector<std::uint32_t>{102});
}

// A request handed over while a window shows an earlier one's tab: its tab
// is the window's current one and the window is active, whether it opens
// files or folders; the tabs of one request stay one group behind its first.
TEST_F(DvGuiShellTest, AHandedOverRequestsTabComesToTheFront)
{
  GetDvPrefs().SetBools(TDvPrefs::ipTabsConfirmClose, false);
  ASSERT_EQ(mkdir(Folder.File("l").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder.File("r").c_str(), 0700), 0);
  Run({Write("a.txt", "one\n"), Write("b.txt", "two\n")});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  TViewForm* form = OpenViewForms()[0];
  ASSERT_TRUE(WaitFor([form] { return form->Widget()->isActiveWindow(); }));
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    int Tabs;  // the request's own
  } cases[] = {
      {"files", {Write("c.txt", "three\n"), Write("d.txt", "four\n")}, 1},
      {"folders", {Folder.File("l"), Folder.File("r")}, 1},
      {"edit of two files", {"-edit", Write("e.txt", "e\n"), Write("f.txt", "f\n")}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Another window in front first: the request's window comes back.
    auto* other = new TViewForm(nullptr, false, 0);
    other->BringToFront();
    ASSERT_TRUE(WaitFor([other] { return other->Widget()->isActiveWindow(); }));
    other->Close();
    form->BringToFront();
    ASSERT_TRUE(WaitFor([form] { return form->Widget()->isActiveWindow(); }));
    std::vector<TView*> before;
    for (int tab = 0; tab < form->GetTabCount(); ++tab) before.push_back(form->GetViews(tab));
    Run(c.Args);
    ASSERT_EQ(form->GetTabCount(), static_cast<int>(before.size()) + c.Tabs);
    // The request's first tab: the first new one (new tabs open after the
    // current one).
    TView* first = nullptr;
    for (int tab = form->GetTabCount() - 1; tab >= 0; --tab)
      if (std::find(before.begin(), before.end(), form->GetViews(tab)) == before.end()) first = form->GetViews(tab);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(form->ActiveView, first);
    EXPECT_EQ(DvActiveView(), first);
    EXPECT_TRUE(WaitFor([form] { return form->Widget()->isActiveWindow(); }));
  }
  delete form;
  Application->ProcessMessages();
}

TEST_F(DvGuiShellTest, ASavedWorkspaceByNameOpensItsWindows)
{
  AddWorkspace("work");
  Run({"work"});
  EXPECT_EQ(OpenViewForms().size(), 1u);
  EXPECT_TRUE(Asked.empty());
}

// Two windows of text comparisons saved as a workspace through its dialog
// come back, from a view, by the key the manager gave the workspace: each
// window's sessions, its active tab and the front window.
TEST_F(DvGuiShellTest, AWorkspaceKeyFromTheManagerRestoresTheTextWindows)
{
  GetDvPrefs().SetBools(TDvPrefs::ipViewNewTab, false);
  GetDvPrefs().SetBools(TDvPrefs::ipTabsConfirmClose, false);
  GetDvPrefs().SetBools(TDvPrefs::ipWindowsConfirmClose, false);
  Run({Write("a.txt", "one\ntwo\n"), Write("b.txt", "one\nthree\n")});
  Run({Write("c.txt", "x\n"), Write("d.txt", "y\n")});
  ASSERT_EQ(OpenViewForms().size(), 2u);
  for (int w = 0; w < 2; ++w) {
    ASSERT_NE(FileView(w), nullptr);
    ASSERT_TRUE(WaitForResult(FileView(w)));
    FileView(w)->Session()->Save(w == 0 ? "one" : "two");
  }
  TViewForm* first = OpenViewForms()[0];
  first->AddTab(nullptr, -1, false);
  first->SetActiveView(first->GetViews(1));
  BringWindowToFront(first);
  Application->ProcessMessages();

  TDvSessionAnswers answers;
  TWorkspaceSaveAsDialog* saveAs = nullptr;
  answers.Add("TWorkspaceSaveAsDialog", mrNone,
              [&saveAs](TCustomForm& Form) { saveAs = dynamic_cast<TWorkspaceSaveAsDialog*>(&Form); });
  auto* view = dynamic_cast<TDvView*>(first->ActiveView);
  ASSERT_NE(view, nullptr);
  view->Actions()->FindAction("WorkspaceSaveAsAction")->Execute();
  ASSERT_TRUE(WaitFor([&] { return saveAs != nullptr; }));
  saveAs->Edit->SetText("Both");
  ASSERT_TRUE(saveAs->OkBtn->Enabled());
  saveAs->OkBtn->Click();
  int index = -1;
  ASSERT_TRUE(WaitFor([&index] { return GetDvPrefs().Workspaces().Find("Both", index); }));
  // A closed dialog is released on an idle pass.
  ASSERT_TRUE(WaitFor([] {
    DvApplication->AppIdle();
    return !DvBringDlgToFront<TWorkspaceSaveAsDialog>();
  }));

  TWorkspaceManagerDialog* manager = nullptr;
  answers.Add("TWorkspaceManagerDialog", mrNone,
              [&manager](TCustomForm& Form) { manager = dynamic_cast<TWorkspaceManagerDialog*>(&Form); });
  view->Actions()->FindAction("WorkspaceManagerAction")->Execute();
  ASSERT_TRUE(WaitFor([&] { return manager != nullptr; }));
  const TShortCut key = VtShortcut('7', TShiftState{ssCtrl, ssAlt});
  manager->ShortCutEdit->ChangeValue(key);
  ASSERT_TRUE(Asked.empty());
  manager->Close();
  ASSERT_TRUE(WaitFor([] {
    DvApplication->AppIdle();
    return !DvBringDlgToFront<TWorkspaceManagerDialog>();
  }));
  ASSERT_TRUE(GetDvPrefs().Workspaces().Find("Both", index));
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(index)->ShortCut(), key);

  // Other windows now: one window with one comparison's tab.
  delete OpenViewForms()[1];
  first->SetActiveView(first->GetViews(0));
  Application->ProcessMessages();
  view = dynamic_cast<TDvView*>(first->ActiveView);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsShortcut('7', TShiftState{ssCtrl, ssAlt}));
  ASSERT_TRUE(WaitFor([] {
    const std::vector<TViewForm*> forms = OpenViewForms();
    return forms.size() == 2u && forms[0]->GetTabCount() == 2 && forms[1]->GetTabCount() == 1 && FileView(0) &&
           FileView(1) && !WorkspaceLoading;
  }));
  EXPECT_EQ(FileView(0, 0)->Session()->LongName(), "one");
  EXPECT_EQ(FileView(1, 0)->Session()->LongName(), "two");
  TViewForm* restored = OpenViewForms()[0];
  EXPECT_EQ(restored->ActiveView, restored->GetViews(1)) << "the home tab was active";
  EXPECT_TRUE(WaitFor([restored] { return restored->Widget()->isActiveWindow(); })) << "the front window";
  EXPECT_TRUE(Asked.empty());
}

// The home view edits a saved text comparison in place on the text kind's
// own pages: files dropped onto the right path field fill right, then left
// (a comparison has no center or output); Save stores them; Save As a text
// merge stores a converted copy and leaves the comparison.
TEST_F(DvGuiShellTest, TheHomeViewEditsASavedTextComparisonInPlace)
{
  {
    std::unique_ptr<TSession> pair = TextCompareSessionClass->CreateSession();
    pair->New(nullptr);
    auto& file = dynamic_cast<TFileSession&>(*pair);
    file.SetSpecs(fsLeft, Write("a.txt", "one\n"));
    file.SetSpecs(fsRight, Write("b.txt", "two\n"));
    pair->Save("Pair");
  }
  Run({});
  ASSERT_EQ(OpenViewForms().size(), 1u);
  auto* home = dynamic_cast<THomeView*>(OpenViewForms()[0]->GetViews(0));
  ASSERT_NE(home, nullptr);
  TUiTreeNode* pairNode = nullptr;
  for (TUiTreeNode* n = home->SessionsTreeView->GetItems().GetFirstNode(); n; n = n->GetNext())
    if (n->Text() == "Pair") pairNode = n;
  ASSERT_NE(pairNode, nullptr);
  home->SessionsTreeView->ChangeSelected(pairNode);
  home->SessionsEditClick(nullptr);
  Application->ProcessMessages();
  ASSERT_GT(home->SessionFrames().Count(), 3);
  auto* specs = dynamic_cast<TTextSessionSpecsFrame*>(home->SessionFrames().Items(0));
  ASSERT_NE(specs, nullptr);
  TStringList files;
  for (const char* name : {"c.txt", "d.txt", "e.txt", "f.txt"}) files.Add(Write(name, "x\n"));
  const TPoint p = home->ScreenToClient(specs->RightEdit->Field().ClientToScreen(TPoint{3, 3}));
  home->DropFiles(p.X, p.Y, files, false);
  EXPECT_EQ(specs->RightEdit->Text(), files.Strings(0));
  EXPECT_EQ(specs->LeftEdit->Text(), files.Strings(1));
  ASSERT_TRUE(home->ManageModified());
  home->ManageSaveBtn->Click();
  ASSERT_TRUE(WaitFor([home] { return !home->ManageModified(); }));
  const auto storedSpecs = [](TSessionClass Class, const std::string& Name) {
    TVtXMLElement* node = SessionManager().NodeOf(Class->ClassName, Name, false);
    if (!node) return std::string("(none)");
    std::unique_ptr<TSession> session = Class->CreateSession();
    session->Open(node);
    auto& file = dynamic_cast<TFileSession&>(*session);
    return file.GetSpecs(fsLeft) + "|" + file.GetSpecs(fsRight);
  };
  const std::string edited = files.Strings(1) + "|" + files.Strings(0);
  EXPECT_EQ(storedSpecs(TextCompareSessionClass, "Pair"), edited);

  TDvSessionAnswers answers;
  answers.Add("TSessionSaveAsDialog", mrNone, [](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TSessionSaveAsDialog&>(Form);
    for (std::size_t i = 0; i < dialog.Classes().size(); ++i) {
      if (dialog.Classes()[i] == TextMergeSessionClass) dialog.ClassEdit->SetItemIndex(static_cast<int>(i));
    }
    dialog.Edit->SetText("Merged");
    dialog.OkClick(nullptr);
  });
  home->ManageSaveAsBtn->Click();
  // The dialog's end is taken on an idle pass.
  ASSERT_TRUE(WaitFor([] {
    DvApplication->AppIdle();
    return SessionManager().NodeOf(TextMergeSessionClass->ClassName, "Merged", false) != nullptr;
  }));
  Application->ProcessMessages();
  EXPECT_EQ(storedSpecs(TextMergeSessionClass, "Merged"), edited);
  EXPECT_EQ(storedSpecs(TextCompareSessionClass, "Pair"), edited);
  EXPECT_EQ(home->ManagedSession()->SessionClass(), TextMergeSessionClass);
  EXPECT_TRUE(dynamic_cast<TTextMergeSessionSpecsFrame*>(home->SessionFrames().Items(0)));
}

TEST_F(DvGuiShellTest, PostUpdateRestoresAndDeletesTheUpdatesWorkspaceAndSaysSo)
{
  AddWorkspace("\x01");
  Run({"-postupdate"});
  EXPECT_EQ(OpenViewForms().size(), 1u);
  EXPECT_FALSE(WorkspaceSaved("\x01"));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Text, "Update successful.");
  EXPECT_EQ(Asked[0].Type, dmtInformation);
}

// A script that cannot be read: the error names it and the first request
// ends with the script's file error.
TEST_F(DvGuiShellTest, AScriptThatCannotBeReadShowsAnErrorAndEndsTheFirstRequestWith105)
{
  DvSetProcessExitCode(0);
  DvClearTerminateRequest();
  Run({"@nothing-here"});
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Type, dmtError);
  EXPECT_NE(Asked[0].Text.find("nothing-here"), std::string::npos) << Asked[0].Text;
  EXPECT_EQ(DvProcessExitCode(), 105);
  EXPECT_TRUE(OpenViewForms().empty());
}

// A settings package without -silent opens the import wizard on it, loaded:
// a package of one kind shows that kind's page.
TEST_F(DvGuiShellTest, ASettingsPackageOpensTheImportWizard)
{
  VtForceDirs(Folder.File("pkg"));
  Write("pkg/VUDuzezuzo.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VUDuzezuzo Version=\"2\" MinVersion=\"2\">\n"
                              "\t<TTextCompareSession Value=\"Imported\"/>\n</VUDuzezuzo>\n");
  const std::string package = Folder.File("x.dvpkg");
  VtZipSave(Folder.File("pkg"), package);
  TDvSessionAnswers answers;
  bool shown = false;
  answers.Add("Import Settings", mrCancel, [&](TCustomForm& Form) {
    auto& wizard = dynamic_cast<TImportDialog&>(Form);
    shown = wizard.SessionsPanel->Visible();
    ASSERT_FALSE(wizard.Import().Sessions.empty());
    EXPECT_EQ(wizard.Import().Sessions.back().Caption, "Imported");
    Form.SetModalResult(mrCancel);
  });
  Run({package});
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Asked.empty());
  EXPECT_TRUE(answers.Answers.empty());
}

// The offer to import the settings of version 4: Yes opens the wizard on
// them, the old state refused in red, the rest offered.
TEST_F(DvGuiShellTest, TheOfferOfOlderSettingsOpensTheWizardOnYes)
{
  const std::string old = Folder.File("config/Duvessa 4");
  VtForceDirs(old);
  for (const char* root : {"DVState", "VUDuzezuzo"})
    Write(std::string("config/Duvessa 4/") + root + ".xml",
          std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + " Version=\"1\" MinVersion=\"1\"/>\n");
  Answers = {dmbYes};
  TDvSessionAnswers answers;
  std::string error;
  std::vector<TDvSettingsKind> kinds;
  answers.Add("Import Settings", mrCancel, [&](TCustomForm& Form) {
    auto& wizard = dynamic_cast<TImportDialog&>(Form);
    error = wizard.Import().StateError();
    kinds = wizard.Import().Kinds();
    Form.SetModalResult(mrCancel);
  });
  // The first start's offer (which the start-up makes only for a user
  // other than root) with the old state file.
  DvShellWindows().OfferSettingsImport(old + "/DVState.xml");
  ASSERT_FALSE(Asked.empty());
  EXPECT_EQ(Asked[0].Text, DvGuiImportOfferText);
  EXPECT_EQ(error, "Duvessa 4 State not importable.");
  EXPECT_EQ(kinds, std::vector<TDvSettingsKind>{skSessions});
  EXPECT_TRUE(answers.Answers.empty());
}

TEST_F(DvGuiShellTest, AnEmbedValueThatIsNoNumberShowsTheConversionError)
{
  const int sock = Bind(4712);
  Run({Write("a.txt", "a"), Write("b.txt", "b"), "-embed=x", "-dvcliwnd=4712"});
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Type, dmtError);
  EXPECT_NE(Asked[0].Text.find("x"), std::string::npos);
  EXPECT_TRUE(OpenViewForms().empty());
  EXPECT_EQ(DvProcessExitCode(), 100);
  EXPECT_EQ(ExitCodes(sock), std::vector<std::uint32_t>{100});
}

// A launcher waits while the comparison's tab is open (a version-control
// tool removes its copies when the launcher returns): the session answers it
// once, when its tab closes, its window closes or the program quits.
TEST_F(DvGuiShellTest, WithAWindowOpenALaunchersRequestGetsItsCodeFromTheSession)
{
  struct TCase {
    const char* Name;
    std::function<void(TFileView&)> End;
  };
  const TCase cases[] = {
      {"tab closed", [](TFileView& View) { View.CloseTab(); }},
      {"window closed", [](TFileView& View) { View.CloseWindow(); }},
      {"program quits", [](TFileView&) { MacOSQuitApp(); }},
  };
  // The window with its two tabs closes without asking (nobody answers here).
  GetDvPrefs().SetBools(TDvPrefs::ipTabsConfirmClose, false);
  std::uint32_t id = 4740;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRun();
    Run({});
    const int sock = Bind(++id);
    Run({Write("a.txt", "same\n"), Write("b.txt", "other\n"), "-dvcliwnd=" + std::to_string(id)});
    TFileView* view = OpenFileView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForResult(view));
    EXPECT_EQ(view->GetFileSession()->ExitCode(), 13);
    Application->ProcessMessages();
    EXPECT_TRUE(ExitCodes(sock).empty()) << "answered while the tab is open";
    c.End(*view);
    std::vector<std::uint32_t> codes;
    ASSERT_TRUE(WaitFor([&] {
      for (std::uint32_t code : ExitCodes(sock)) codes.push_back(code);
      return !codes.empty();
    }));
    Application->ProcessMessages();
    for (std::uint32_t code : ExitCodes(sock)) codes.push_back(code);
    EXPECT_EQ(codes, std::vector<std::uint32_t>{13});
    EXPECT_EQ(DvProcessExitCode(), 0);
    for (TViewForm* form : OpenViewForms()) delete form;
    Application->ProcessMessages();
  }
}

// A merge that a waiting launcher (a version-control tool) started in a
// window: the launcher learns whether the output it asked for is merged.
// Saved with its conflict unresolved ("Save anyway") the code stays 101;
// resolved (the right line taken) and saved it is 0.
TEST_F(DvGuiShellTest, ALaunchersWindowMergeEndsWithTheCodeOfWhatWasSaved)
{
  const struct {
    const char* Name;
    bool Resolve;
    const char* Saved;
    std::uint32_t Code;
  } cases[] = {
      {"saved unresolved", false, "a\nb\nc\n", 101},
      {"resolved and saved", true, "a\nB2\nc\n", 0},
  };
  std::uint32_t id = 4760;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRun();
    Run({});
    const int sock = Bind(++id);
    const std::string output = Folder.File(std::string("merged-") + std::to_string(id) + ".txt");
    Run({Write("left.txt", "a\nB1\nc\n"), Write("right.txt", "a\nB2\nc\n"), Write("base.txt", "a\nb\nc\n"), output,
         "-dvcliwnd=" + std::to_string(id)});
    auto* view = dynamic_cast<TTextView*>(OpenFileView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForResult(view));
    TFileSession* session = view->GetFileSession();
    ASSERT_EQ(session->GetConflictCount(), 1);
    TDvSessionAnswers answers;
    std::vector<std::string> asked;
    if (c.Resolve) {
      view->ActivateEditor(fsLeft, false);
      view->ConflictSectionNextExecute(nullptr);
      view->TakeRightExecute(nullptr);
      Application->ProcessMessages();
      EXPECT_EQ(session->GetConflictCount(), 0);
    } else {
      answers.AddDialog("TDvCocoaAlert", [&asked](QDialog& Dialog) {
        auto* box = qobject_cast<QMessageBox*>(&Dialog);
        ASSERT_NE(box, nullptr);
        asked.push_back(box->text().toStdString());
        DvAlertButtonOf(*box, mrYes)->click();
      });
    }
    view->SetCur(fsOutput, false);
    view->SaveExecute(nullptr);
    // The sheet's answer comes from an idle pass, which runs when the loop
    // waits.
    ASSERT_TRUE(WaitFor([&] {
      QEventLoop loop;
      QTimer::singleShot(5, &loop, &QEventLoop::quit);
      loop.exec();
      return answers.Answers.empty() && access(output.c_str(), F_OK) == 0;
    }));
    Application->ProcessMessages();
    EXPECT_EQ(asked, c.Resolve ? std::vector<std::string>{}
                               : std::vector<std::string>{"1 conflict section(s) are unresolved. Save anyway?"});
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.Saved);
    EXPECT_TRUE(ExitCodes(sock).empty()) << "answered while the tab is open";
    view->CloseTab();
    std::vector<std::uint32_t> codes;
    ASSERT_TRUE(WaitFor([&] {
      for (std::uint32_t code : ExitCodes(sock)) codes.push_back(code);
      return !codes.empty();
    }));
    EXPECT_EQ(codes, std::vector<std::uint32_t>{c.Code});
    for (TViewForm* form : OpenViewForms()) delete form;
    Application->ProcessMessages();
  }
}

TEST_F(DvGuiShellTest, TheLastMainWindowGoingEndsTheProgram)
{
  Run({});
  Run({});
  EXPECT_EQ(OpenViewForms().size(), 2u);
  delete OpenViewForms()[1];
  ASSERT_TRUE(WaitFor([] { return OpenViewForms().size() == 1; }));
  Application->ProcessMessages();
  EXPECT_FALSE(DvTerminateRequested());
  delete OpenViewForms()[0];
  EXPECT_TRUE(WaitFor([] { return DvTerminateRequested(); }));
}

// The developers' switches end the program whatever they do.
TEST_F(DvGuiShellTest, ExportDummyWritesThePackageOnlyWhenAFileIsChosen)
{
  ASSERT_EQ(mkdir(Folder.File("out").c_str(), 0700), 0);
  const std::string target = Folder.File("out/Dummy.dvpkg");
  struct TCase {
    const char* Name;
    bool Accept;
    bool RemoveFolder;  // the chosen folder goes before the package is written
    std::string Files;  // what unzip lists, sorted; empty: no package
    int ExitCode;
  };
  for (const TCase& c : std::vector<TCase>{
           {"cancelled", false, false, "", 0},
           // The profiles file holds the placeholders of the FTP kinds.
           {"accepted", true, false,
            "DVColors.xml\nDVCommands.xml\nDVFileFormats.xml\nDVPreferences.xml\nDVProfiles.xml\nDVState.xml\n"
            "VUDuzezuzo.xml\n",
            0},
           {"folder gone", true, true, "", 100},
       }) {
    SCOPED_TRACE(c.Name);
    NewRun();
    TDvSessionAnswers answers;
    answers.AddDialog("TDvSaveDialog", [&](QDialog& Dialog) {
      auto& files = static_cast<QFileDialog&>(Dialog);
      EXPECT_EQ(files.selectedFiles().value(0).section('/', -1).toStdString(), "Dummy.dvpkg");
      if (!c.Accept) return Dialog.reject();
      files.selectFile(QString::fromStdString(target));
      Dialog.accept();
      if (c.RemoveFolder) {
        EXPECT_EQ(rmdir(Folder.File("out").c_str()), 0);
      }
    });
    Run({"-exportdummy"});
    EXPECT_EQ(answers.Sessions, std::vector<std::string>{"TDvSaveDialog"});
    EXPECT_TRUE(DvTerminateRequested());
    EXPECT_EQ(DvProcessExitCode(), c.ExitCode);
    // The dialog's owner: a new main window.
    EXPECT_FALSE(OpenViewForms().empty());
    if (c.Files.empty()) {
      EXPECT_FALSE(VtFileExists(target));
    } else {
      EXPECT_EQ(TestShellOutput("unzip -Z1 '" + target + "' 2>&1 | sort"), c.Files);
      EXPECT_EQ(TestFolderNames(Folder.File("out")), std::vector<std::string>{"Dummy.dvpkg"});
      unlink(target.c_str());
    }
    ASSERT_EQ(Asked.size(), c.ExitCode == 100 ? 1u : 0u) << (Asked.empty() ? "" : Asked[0].Text);
    if (!Asked.empty()) {
      EXPECT_EQ(Asked[0].Type, dmtError) << Asked[0].Text;
    }
    for (TViewForm* form : OpenViewForms()) delete form;
    Application->ProcessMessages();
  }
}

TEST_F(DvGuiShellTest, ShowDfmShowsTheNamedClassAsADummyOrSaysItIsNotAvailable)
{
  struct TCase {
    std::string Arg;
    std::string Shown;    // the class shown, or empty
    std::string Message;  // the error box, or empty
  };
  for (const TCase& c : std::vector<TCase>{
           {"-showdfm=TUnixCrashDialog", "TUnixCrashDialog", ""},
           {"-showdfm=TDvMessageForm.dfm", "TDvMessageForm", ""},
           {"-showdfm=TUnixCrashDialog.x.y", "TUnixCrashDialog", ""},
           {"-showdfm=tunixcrashdialog", "", "Duvessa Window for \"tunixcrashdialog\" not available."},
           {"-showdfm=TNoSuchWindow.dfm", "", "Duvessa Window for \"TNoSuchWindow\" not available."},
           {"-showdfm=.TUnixCrashDialog", "", "Duvessa Window for \".TUnixCrashDialog\" not available."},
       }) {
    SCOPED_TRACE(c.Arg);
    NewRun();
    TDvSessionAnswers answers;
    bool dummy = false;
    if (!c.Shown.empty())
      answers.Add(c.Shown, mrCancel, [&](TCustomForm& Window) {
        dummy = dynamic_cast<TUiForm&>(Window).IsDummy();
        Window.SetModalResult(mrCancel);
      });
    Run({c.Arg});
    EXPECT_EQ(answers.Sessions, c.Shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Shown});
    EXPECT_EQ(dummy, !c.Shown.empty());
    if (c.Message.empty()) {
      EXPECT_TRUE(Asked.empty());
    } else {
      ASSERT_EQ(Asked.size(), 1u);
      EXPECT_EQ(Asked[0].Text, c.Message);
      EXPECT_EQ(Asked[0].Type, dmtError);
    }
    EXPECT_TRUE(DvTerminateRequested());
    EXPECT_TRUE(OpenViewForms().empty());
    EXPECT_EQ(DvInProcessCmdLine, 0);
  }
}

TEST_F(DvGuiShellTest, ShowDfmsShowsTheListAndEndsTheProgram)
{
  TDvSessionAnswers answers;
  answers.Add("TShowDFMsDialog", mrCancel);
  Run({"-showdfms"});
  EXPECT_EQ(answers.Sessions, std::vector<std::string>{"TShowDFMsDialog"});
  EXPECT_TRUE(DvTerminateRequested());
  EXPECT_TRUE(Asked.empty());
}
