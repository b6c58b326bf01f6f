// The folder views' information and report dialogs on real folders, opened
// through the views' Info and Report commands and answered from the queue:
// the files by status with their counts and images, the unscanned folders,
// the merge wording; the report dialog's filters, columns and links box
// against the report state, and the files it saves held against the report
// engine's own output for the same options. Screenshots light and dark.
#include "DirReport.h"
#include "DlgDirInfo.h"
#include "DlgDirReport.h"
#include "DvSessionAnswers.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiListBox.h"
#include "UiSimpleTree.h"
#include "ViewDirSync.h"
#include "ViewDirTestSupport.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QFileDialog>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

// A group as the dialog lists it: text, image and its files (sorted).
struct TInfoGroup {
  std::string Text;
  int Image = -1;
  std::vector<std::string> Files;
  friend bool operator==(const TInfoGroup&, const TInfoGroup&) = default;
  friend std::ostream& operator<<(std::ostream& Os, const TInfoGroup& G)
  {
    Os << '"' << G.Text << "\" " << G.Image << " {";
    for (const std::string& f : G.Files) Os << f << ' ';
    return Os << '}';
  }
};

std::vector<TInfoGroup> GroupsOf(TDirInfoDialog& Dialog)
{
  TUiSimpleTree& items = Dialog.TreeView->GetItems();
  std::vector<TInfoGroup> groups;
  for (int i = 0; i < items.GetChildCount(nullptr); ++i) {
    const PVtNode top = items.GetChild(nullptr, i);
    TInfoGroup group{items.GetText(top), items.GetImageIndex(top), {}};
    for (int j = 0; j < items.GetChildCount(top); ++j) {
      const PVtNode file = items.GetChild(top, j);
      EXPECT_EQ(items.GetImageIndex(file), group.Image) << items.GetText(file);
      group.Files.push_back(items.GetText(file));
    }
    std::sort(group.Files.begin(), group.Files.end());
    groups.push_back(std::move(group));
  }
  return groups;
}

// The production time masked: a report's text as two runs can compare it.
std::string Masked(std::string Text)
{
  Text = std::regex_replace(Text, std::regex("Produced: [^\n]*"), "Produced: TIME");
  return std::regex_replace(Text, std::regex("created=\"[^\"]*\""), "created=\"TIME\"");
}

class DlgDirInfoReportTest : public TViewDirFixture {
protected:
  // Loop passes with the application's idle pass, which ends and starts the
  // dialogs' sessions, until Done.
  static bool IdleUntil(const std::function<bool()>& Done)
  {
    return RunUntil([&] {
      QApplication::processEvents();
      DvApplication->AppIdle();
      return Done();
    });
  }
  static void Settle()
  {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      DvApplication->AppIdle();
      VtProcessMainThreadCalls(5);
    }
  }
  // Runs Action on the information dialog the view's Info command opens.
  void WithInfo(TDirBaseView* View, const std::function<void(TDirInfoDialog&)>& Action, const char* Expected)
  {
    bool ran = false;
    Answers.Add(Expected, mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TDirInfoDialog&>(W);
      Action(dialog);
      dialog.CloseBtn->Click();
      ran = true;
    });
    View->InfoExecute(nullptr);
    EXPECT_TRUE(IdleUntil([&] { return ran; })) << ::testing::PrintToString(Answers.Sessions);
    Settle();
  }
  std::vector<TInfoGroup> Info(TDirBaseView* View, const char* Expected = "TDirInfoDialog")
  {
    std::vector<TInfoGroup> groups;
    WithInfo(View, [&](TDirInfoDialog& D) { groups = GroupsOf(D); }, Expected);
    return groups;
  }

  // Runs Action on the report dialog of the view's Report command; the
  // dialog closes afterwards unless Action closed it.
  void WithReport(TDirBaseView* View, const std::function<void(TDirReportDialog&)>& Action)
  {
    bool ran = false;
    Answers.Add("TDirReportDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TDirReportDialog&>(W);
      Action(dialog);
      if (dialog.ModalResult() == mrNone) dialog.CloseBtn->Click();
      ran = true;
    });
    View->ReportExecute(nullptr);
    EXPECT_TRUE(IdleUntil([&] { return ran; })) << ::testing::PrintToString(Answers.Sessions);
    Settle();
  }
  static void ChooseLayout(TDirReportDialog& D, int Layout)
  {
    D.LayoutListBox->SetItemIndex(Layout);
    D.SomethingChangedClick(nullptr);
  }
  static void ChooseColumns(TDirReportDialog& D, TDirCols Cols)
  {
    const auto edits = D.ColumnEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
      edits[i]->ClickChecked(Cols.Contains(static_cast<TDirCol>(colVcsStatus + i)));
  }

  // The report of the view's session with these options, saved by the
  // engine itself.
  std::string EngineReport(TDirBaseView* View, TDirLayout Layout, TDirCols Cols, TDirShowConditions Filter,
                           const std::string& Title)
  {
    TComponent owner(nullptr);
    TDvReport report(&owner, TDirReportState::ClassRec);
    report.Init(View->GetSession());
    auto& state = static_cast<TDirReportState&>(report.State());
    state.SetLayout(Layout);
    state.SetOutputFormat(ofPlainText);
    state.SetCols(Cols);
    state.SetDisplayFilter(Filter);
    state.SetUseTitle(Title);
    const std::string target = Folder.File("engine.out");
    TJobContext context(&owner);
    TReportJob* job = report.SaveToFileJobCreate(&context, target);
    context.Run();
    EXPECT_TRUE(IdleUntil([&] { return context.IsCompleted(); }));
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return Masked(ReadTestFile(target));
  }

  TDvSessionAnswers Answers;
};

TEST_F(DlgDirInfoReportTest, InfoListsTheFilesByStatusWithTheirCounts)
{
  // Only same files and right orphans: two groups.
  MakeFile("L/same.txt", "abc");
  MakeFile("R/same.txt", "abc");
  MakeFile("L/sub/also.txt", "x");
  MakeFile("R/sub/also.txt", "x");
  MakeFile("R/ronly.txt", "r");
  MakeFile("R/sub/d\xE9" "ep.txt", "deep");
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  for (const char* command : {"Info", "Report"})
    EXPECT_TRUE(view->FindAction(command) && view->FindAction(command)->Visible()) << command;
  EXPECT_EQ(Info(view), (std::vector<TInfoGroup>{{"2 same file(s)", 151, {"same.txt", "sub/also.txt"}},
                                                 {"2 right orphan file(s)", 252, {"ronly.txt", VtUtf8Escaped("sub/d\xE9" "ep.txt")}}}));
}

// A sync view's Info is the sync dialog, over the same groups.
TEST_F(DlgDirInfoReportTest, SyncInfoListsTheFilesOfTheSyncView)
{
  MakeFile("L/same.txt", "abc");
  MakeFile("R/same.txt", "abc");
  MakeFile("L/lonly.txt", "l");
  auto* view = Open<TDirSyncView>({{dsLeft, "L"}, {dsRight, "R"}}, 1100, 560);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  view->EnableControls();
  ASSERT_NE(view->FindAction("Info"), nullptr);
  EXPECT_TRUE(view->FindAction("Info")->Visible());
  EXPECT_EQ(Info(view, "TDirSyncInfoDialog"),
            (std::vector<TInfoGroup>{{"1 same file(s)", 151, {"same.txt"}}, {"1 left orphan file(s)", 251, {"lonly.txt"}}}));
}

// The words of each group: a comparison's own, the merge's where a
// comparison has none (a sync memory's deleted files), and the images.
TEST(DirInfoWords, EveryGroupHasWordsInEveryKindOfSession)
{
  const struct {
    TDirStat Stat;
    const char* Compare;
    int CompareImage;
    const char* Merge;
    int MergeImage;
  } cases[] = {
      {statSame, "%d same file(s)", 151, "%d same file(s)", 151},
      {statSameDiff, "%d same changed file(s)", -1, "%d same changed file(s)", 257},
      {statLeftAdded, "%d left orphan file(s)", 251, "%d left added file(s)", 258},
      {statRightAdded, "%d right orphan file(s)", 252, "%d right added file(s)", 259},
      {statLeftDeleted, "%d left deleted file(s)", -1, "%d left deleted file(s)", 260},
      {statRightDeleted, "%d right deleted file(s)", -1, "%d right deleted file(s)", 261},
      {statLeftChanged, "%d left newer file(s)", 253, "%d left changed file(s)", 262},
      {statRightChanged, "%d right newer file(s)", 254, "%d right changed file(s)", 263},
      {statMergeable, "%d mergeable file(s)", -1, "%d mergeable file(s)", 264},
      {statConflict, "%d difference file(s)", 150, "%d conflict file(s)", 265},
      {statUnknown, "%d uncompared file(s)", -1, "%d uncompared file(s)", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirStatText(c.Stat, false), c.Compare) << c.Stat;
    EXPECT_EQ(DirStatImage(c.Stat, false), c.CompareImage) << c.Stat;
    EXPECT_EQ(DirStatText(c.Stat, true), c.Merge) << c.Stat;
    EXPECT_EQ(DirStatImage(c.Stat, true), c.MergeImage) << c.Stat;
  }
}

TEST_F(DlgDirInfoReportTest, InfoGroupsEveryCompareStatusInOrder)
{
  MakeFile("L/same.txt", "abc");
  MakeFile("R/same.txt", "abc");
  MakeFile("L/lnew.txt", "left newer", 100);
  MakeFile("R/lnew.txt", "old", 0);
  MakeFile("L/rnew.txt", "old", 0);
  MakeFile("R/rnew.txt", "right newer", 100);
  MakeFile("L/lonly.txt", "l");
  MakeFile("L/sub/lonly2.txt", "l");
  MakeFile("R/sub/x", "");
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  const std::vector<TInfoGroup> groups = Info(view);
  EXPECT_EQ(groups, (std::vector<TInfoGroup>{{"1 same file(s)", 151, {"same.txt"}},
                                             {"2 left orphan file(s)", 251, {"lonly.txt", "sub/lonly2.txt"}},
                                             {"1 right orphan file(s)", 252, {"sub/x"}},
                                             {"1 left newer file(s)", 253, {"lnew.txt"}},
                                             {"1 right newer file(s)", 254, {"rnew.txt"}}}));
  // The dialog's look with the view's images.
  WithInfo(view, [&](TDirInfoDialog& D) {
    EXPECT_EQ(D.Caption(), "Folder Compare Info");
    D.SetBounds(D.Left(), D.Top(), 360, 300);
    TUiSimpleTree& items = D.TreeView->GetItems();
    items.SetExpanded(items.GetChild(nullptr, 1), true);
    SaveShot(&D, "info-dialog");
  }, "TDirInfoDialog");
}

TEST_F(DlgDirInfoReportTest, InfoNamesUnscannedFoldersAndFiltersOut)
{
  MakeFile("L/top.txt", "a");
  MakeFile("R/top.txt", "a");
  MakeFile("L/sub/inner.txt", "x");
  MakeFile("R/sub/inner.txt", "x");
  MakeFile("L/skip.log", "x");
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}}, 1000, 420,
                                     [](TDirSessionData& D) { D.ExpandAll = false; });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  TDirSession* session = view->GetSession();
  // Folders listed only when opened, and the log files filtered out.
  session->GetRules().SetBools(TDirRules::ipAutoBuild, false);
  session->SetNameFilter("-*.log");
  session->Tree().Work().FullRefresh();
  session->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const PVtNode sub = RowOf(session->Tree(), "sub");
  ASSERT_NE(sub, nullptr);
  ASSERT_FALSE(session->Tree().GetFlag(sub, dirFlagBuilt));
  std::vector<TInfoGroup> groups = Info(view);
  EXPECT_EQ(groups, (std::vector<TInfoGroup>{{"1 same file(s)", 151, {"top.txt"}},
                                             {"Unscanned Folders", DirInfoUnscannedImage, {}}}));
  // Once the folder is listed, its files count and the entry goes.
  session->Tree().Expand(sub, session->Tree().VisibleIndex(sub));
  ASSERT_TRUE(Until([&] { return session->Tree().GetFlag(sub, dirFlagBuilt) && Loaded(view); }));
  Pump();
  groups = Info(view);
  EXPECT_EQ(groups, (std::vector<TInfoGroup>{{"2 same file(s)", 151, {"sub/inner.txt", "top.txt"}}}));
}

TEST_F(DlgDirInfoReportTest, MergeInfoUsesTheMergeWordsAndTheCenterPath)
{
  for (const char* side : {"L", "C", "R"}) MakeFile(std::string(side) + "/same.txt", "base");
  MakeFile("C/gone.txt", "base");
  MakeFile("R/gone.txt", "base");
  MakeFile("L/added.txt", "new");
  auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsCenter, "C"}, {dsRight, "R"}}, 1000, 420,
                                   [](TDirSessionData& D) { D.ExpandAll = true; });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const PVtNode gone = RowOf(view->GetSession()->Tree(), "gone.txt", dsCenter);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(view->GetSession()->Tree().GetStatus(gone), dcsLeftDeleted);
  EXPECT_EQ(Info(view, "TDirMergeInfoDialog"),
            (std::vector<TInfoGroup>{{"1 same file(s)", 151, {"same.txt"}},
                                     {"1 left added file(s)", 258, {"added.txt"}},
                                     {"1 left deleted file(s)", 260, {"gone.txt"}}}));
  // A merge has no folder report.
  EXPECT_FALSE(view->FindAction("Report") && view->FindAction("Report")->Visible());
}

TEST_F(DlgDirInfoReportTest, ReportDialogEditsFilterColumnsAndLinks)
{
  MakeFolders();
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  // A filter that is no favourite: same and right newer.
  const TDirShowConditions custom{TDirShowCondition::showSame, TDirShowCondition::showRightChanged};
  view->GetSession()->GetState().SetDisplayFilter(custom);
  WithReport(view, [&](TDirReportDialog& D) {
    EXPECT_EQ(D.Caption(), "Folder Compare Report");
    EXPECT_EQ(D.SelOnlyEdit, nullptr);
    EXPECT_EQ(D.InsigIgnoredEdit, nullptr);
    EXPECT_EQ(D.IncludeNumsEdit, nullptr);
    ASSERT_EQ(D.LayoutListBox->Items().Count(), 3);
    EXPECT_EQ(D.LayoutListBox->Items().Strings(2), "XML Dump");
    ASSERT_EQ(D.DisplayFilterEdit->Items().Count(), 14);
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(0), "All");
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(12), "None");
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(13), "[Same, Right Newer]");
    EXPECT_EQ(D.DisplayFilterEdit->ItemIndex(), 13);
    EXPECT_EQ(D.CustomFilter(), custom);
    // The links box: HTML side by side only.
    D.HTMLEdit->ClickChecked(true);
    ChooseLayout(D, layoutSideBySide);
    EXPECT_TRUE(D.CompoundEdit->Visible());
    ChooseLayout(D, layoutSummary);
    EXPECT_FALSE(D.CompoundEdit->Visible());
    ChooseLayout(D, layoutSideBySide);
    D.CompoundEdit->ClickChecked(true);
    ChooseColumns(D, {colCRC, colUnixOwner});
    SaveShot(&D, "report-dialog");
    D.Apply();
    auto& state = static_cast<TDirReportState&>(D.Report()->State());
    EXPECT_EQ(state.DisplayFilter(), custom);
    EXPECT_EQ(state.Cols(), (TDirCols{colCRC, colUnixOwner}));
    EXPECT_TRUE(state.Compound());
    // A favourite chosen instead.
    D.DisplayFilterEdit->ChangeItemIndex(static_cast<int>(TDirCompareFavDisplayFilter::favLeftNewer));
    D.Apply();
    EXPECT_EQ(state.DisplayFilter(),
              DirCompareFavShowConditions[static_cast<int>(TDirCompareFavDisplayFilter::favLeftNewer)]);
  });
  // A favourite filter has no 14th entry; the stored options show again,
  // a stored raw layout, which the list does not offer, as the first.
  view->GetSession()->GetState().SetDisplayFilter(
      DirCompareFavShowConditions[static_cast<int>(TDirCompareFavDisplayFilter::favDiff)]);
  {
    TDirReportState stored;
    stored.Load();
    stored.SetLayout(layoutRaw);
    stored.Save(true);
  }
  WithReport(view, [&](TDirReportDialog& D) {
    EXPECT_EQ(D.LayoutListBox->ItemIndex(), layoutSideBySide);
    EXPECT_EQ(D.DisplayFilterEdit->Items().Count(), 13);
    EXPECT_EQ(D.DisplayFilterEdit->ItemIndex(), static_cast<int>(TDirCompareFavDisplayFilter::favDiff));
    EXPECT_TRUE(D.CompoundEdit->Checked());
    EXPECT_TRUE(D.HTMLEdit->Checked());
  });
}

TEST_F(DlgDirInfoReportTest, ReportDialogSavesWhatTheEngineWrites)
{
  MakeFolders();
  MakeFile("L/sub/newer.txt", "left newer", 100);
  MakeFile("R/sub/newer.txt", "old");
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  const TDirCols cols{colSize, colCRC};
  const TDirShowConditions all = DirCompareFavShowConditions[0];
  for (const TDirLayout layout : {TDirLayout{layoutSideBySide}, TDirLayout{layoutSummary}, layoutXML}) {
    SCOPED_TRACE(layout);
    const std::string target = Folder.File("dialog-" + std::to_string(layout) + ".out");
    std::string proposed, suffix, title;
    bool saved = false;
    WithReport(view, [&](TDirReportDialog& D) {
      ChooseLayout(D, layout);
      D.PlainTextEdit->ClickChecked(true);
      D.DisplayFilterEdit->ChangeItemIndex(0);
      ChooseColumns(D, cols);
      title = D.TitleEdit->Text();
      Answers.AddDialog("TDvSaveDialog", [&](QDialog& Dialog) {
        auto& files = static_cast<QFileDialog&>(Dialog);
        if (auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          proposed = name->text().toStdString();
          name->setText(QString::fromStdString(target));
        }
        suffix = files.defaultSuffix().toStdString();
        files.selectFile(QString::fromStdString(target));
        Dialog.accept();
        saved = true;
      });
      D.SaveBtn->Click();
    });
    ASSERT_TRUE(IdleUntil([&] { return saved && std::filesystem::exists(target); }));
    // The file is complete once the busy dialog's jobs are done.
    ASSERT_TRUE(IdleUntil([&] { return ReadTestFile(target).find(layout == layoutXML ? "</dvreport>" : "\n") != std::string::npos; }));
    Settle();
    EXPECT_EQ(proposed, layout == layoutXML ? "Report.xml" : "Report.txt");
    EXPECT_EQ(suffix, layout == layoutXML ? "xml" : "txt");
    const std::string written = Masked(ReadTestFile(target));
    EXPECT_EQ(written, EngineReport(view, layout, cols, all, title));
    if (layout == layoutSideBySide) {
      EXPECT_NE(written.find("newer.txt"), std::string::npos) << written;
      EXPECT_NE(written.find("CRC"), std::string::npos) << written;
    }
  }
}

// File Compare Report over a pair whose kind registered no dialog of its own
// (only the text session is linked here, not its view): the mixed dialog
// reports it.
TEST_F(DlgDirInfoReportTest, FileReportOfAPairWithoutItsKindsDialogUsesTheMixedOne)
{
  MakeFolders();
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  Select(view, {{RowOf(tree, "diff.txt"), TVtSides{dsLeft, dsRight}}});
  std::string caption;
  Answers.Add("TMixedReportDialog", mrCancel, [&](TCustomForm& W) { caption = W.Caption(); });
  view->FileReportExecute(nullptr);
  EXPECT_TRUE(IdleUntil([&] { return !caption.empty(); }));
  EXPECT_EQ(caption, "File Compare Report");
  // The window goes before the dialog's closing is reported: the report
  // dialog, freed with it, is not touched then.
  DvForceQuit();
  Pump();
  for (int i = 0; i < 5; ++i) IdleUntil([] { return true; });
}

}  // namespace
