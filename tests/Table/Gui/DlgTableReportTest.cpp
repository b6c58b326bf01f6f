// The table view's report and information dialogs on real files, opened
// through the view's commands: the dialog's form, "Just current sheet" only
// for several sheets and placed beside the basic boxes, the three layouts
// saved through the dialog's report equal to the table report references,
// the current sheet alone, and the per-sheet statistic lines of Info;
// screenshots in the light and dark appearance.
#include "ViewTableTestFixture.h"

#include "DlgTableInfo.h"
#include "DlgTableReport.h"
#include "DvJobs.h"
#include "DvReport.h"
#include "TableReport.h"
#include "TestFiles.h"
#include "UiListBox.h"

#include <regex>

namespace {

// The comparison of the table report references.
const char* const ReportLeftCsv =
    "Name,Count,Active,Day\nalpha,1,TRUE,1/5/2024\nbeta,2,FALSE,2/6/2024\ngamma,3,TRUE,3/7/2024\n"
    "delta,4,FALSE,4/8/2024\n";
// Against the left table, beta's count goes from 2 to 20, gamma is gone and epsilon is new. The
// angle brackets and ampersand in epsilon's name are markup characters, so the HTML references
// also cover how such a cell is written.
const char* const ReportRightCsv =
    "Name,Count,Active,Day\nalpha,1,TRUE,1/5/2024\nbeta,20,FALSE,2/6/2024\ndelta,4,FALSE,4/8/2024\n"
    "epsilon <i> & co,5,TRUE,5/9/2024\n";

// Replaces the two parts of a report that change from run to run or build to build. Both patterns
// stop at "<" or a line end, so the markup after them is kept: "Produced: today</p>" becomes
// "Produced: DATE</p>".
std::string ReportStable(const std::string& Text)
{
  // The version pattern needs a digit after the name, so the name in other text is left alone.
  static const std::regex produced("(Produced: )[^<\r\n]*"), version("Duvessa [0-9][^<\r\n]*");
  return std::regex_replace(std::regex_replace(Text, produced, "$1DATE"), version, "Duvessa VERSION");
}

void TableShotOf(TCustomForm& Form, const std::string& Name)
{
  TFvShots shots;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    const QString path = shots.Folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Form.Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  // Back to the light appearance, or whatever runs next would inherit the dark one from the loop's
  // last round.
  FvSetAppearance(*shots.Images, false);
  FvProcess();
}

}  // namespace

class DlgTableReportTest : public ViewTableTest {
protected:
  // Gives the sides fixed titles, so what they are called does not depend on the folder the test
  // writes its files to.
  TCountedTableView* OpenReportPair()
  {
    TCountedTableView* view = OpenPair(ReportLeftCsv, ReportRightCsv);
    view->GetSession()->SetTitles(fsLeft, "left.csv");
    view->GetSession()->SetTitles(fsRight, "right.csv");
    return view;
  }
  // Sheet One is the same on both sides. In Two, b changes from 2 to 20 and e is on the right
  // only; in Three, f is on the left only. The statistics expected below follow from these rows,
  // with each sheet's k,v line counted as a same row.
  TCountedTableView* OpenBooks()
  {
    WriteTestXlsx(Files.File("left.xlsx"), {{"One", {{"k", "v"}, {"a", "1"}}},
                                            {"Two", {{"k", "v"}, {"b", "2"}, {"c", "3"}}},
                                            {"Three", {{"k", "v"}, {"d", "4"}, {"f", "6"}}}});
    WriteTestXlsx(Files.File("right.xlsx"), {{"One", {{"k", "v"}, {"a", "1"}}},
                                             {"Two", {{"k", "v"}, {"b", "20"}, {"c", "3"}, {"e", "5"}}},
                                             {"Three", {{"k", "v"}, {"d", "4"}}}});
    TCountedTableView* view = NewTableView();
    LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
    return view;
  }

  // Applies the dialog's controls to its report and saves the report to a
  // file, read back made stable.
  std::string SaveThrough(TTableReportDialog& Dialog)
  {
    // The report is saved from its own state, so the controls have to be applied before the job is
    // created.
    Dialog.Apply();
    TJobContext context(nullptr);
    // Every call writes to this one name; the text is read back before returning, so the next call
    // may overwrite it.
    const std::string path = Files.File("report.out");
    TReportJob* job = Dialog.Report()->SaveToFileJobCreate(&context, path);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return ReportStable(ReadAll(path));
  }

  // Runs the Report command with Body answering the dialog, then closes it.
  void WithReport(TTableView* View, const std::function<void(TTableReportDialog&)>& Body)
  {
    bool answered = false;
    // The answer is queued before the command runs, because it is what handles the dialog once it
    // shows. It captures this function's locals by reference, so the wait below must not end
    // before it has run.
    Answers.Add("TTableReportDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableReportDialog&>(W);
      // A fatal assertion inside Body returns from Body alone; the lines after it still run and
      // close the dialog.
      Body(dialog);
      answered = true;
      dialog.CloseBtn->Click();
    });
    ASSERT_NE(View->FindAction("Report"), nullptr);
    View->FindAction("Report")->Execute();
    EXPECT_TRUE(FvUntil([&] { return answered && Answers.Answers.empty(); }));
    FvProcess(40);
  }

  // Prepared answers, queued by the class name of the dialog they are for. The tests wait for the
  // queue to be empty as the sign that each expected dialog has come.
  TDvSessionAnswers Answers;
};

TEST_F(DlgTableReportTest, TheLayoutsThroughTheDialogEqualTheReferences)
{
  TCountedTableView* view = OpenReportPair();
  WithReport(view, [&](TTableReportDialog& D) {
    EXPECT_EQ(D.Caption(), "Table Compare Report");
    std::vector<std::string> layouts;
    for (int i = 0; i < D.LayoutListBox->Count(); ++i) layouts.push_back(D.LayoutListBox->Items().Strings(i));
    EXPECT_EQ(layouts, (std::vector<std::string>{"Side-by-side", "Summary", "Interleaved"}));
    ASSERT_NE(D.IncludeNumsEdit, nullptr);
    EXPECT_EQ(D.IncludeNumsEdit->Caption(), "Include row &numbers");
    ASSERT_NE(D.InsigIgnoredEdit, nullptr);
    // One sheet: no "Just current sheet".
    EXPECT_EQ(D.CurSheetOnlyEdit, nullptr);
    ASSERT_NE(D.Report(), nullptr);
    EXPECT_NE(dynamic_cast<TTableReportState*>(&D.Report()->State()), nullptr);
    // The table is built inside the body because Output points at the radio buttons of the dialog
    // that is open now.
    struct TCase {
      const char* Name;
      TTableLayout Layout;
      TUiRadioButton* Output;
      bool Nums;
    } cases[] = {
        {"sidebyside-nums.txt", TTableLayout::layoutSideBySide, D.PlainTextEdit, true},
        {"sidebyside.txt", TTableLayout::layoutSideBySide, D.PlainTextEdit, false},
        {"sidebyside-nums.html", TTableLayout::layoutSideBySide, D.HTMLEdit, true},
        {"interleaved.txt", TTableLayout::layoutInterleaved, D.PlainTextEdit, false},
        {"interleaved.html", TTableLayout::layoutInterleaved, D.HTMLEdit, false},
        {"summary.txt", TTableLayout::layoutSummary, D.PlainTextEdit, false},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      // The layout's enum value serves as the list index, so the enum must keep the order of the
      // list checked above.
      D.LayoutListBox->SetItemIndex(static_cast<int>(c.Layout));
      c.Output->ClickChecked(true);
      // One dialog serves all the cases and keeps its controls between them, so each case sets
      // every control it relies on: the first turns row numbers on, the second has to turn them
      // off.
      D.IncludeNumsEdit->SetChecked2(c.Nums);
      D.DisplayFilterEdit->SetItemIndex(favCompareAll);
      const std::string text = SaveThrough(D);
      const std::string reference = std::string(DV_TABLE_REPORT_REFERENCES) + "/" + c.Name;
      EXPECT_EQ(text, ReadReferenceFile(reference, text)) << "differs from " << c.Name;
    }
  });
}

TEST_F(DlgTableReportTest, JustTheCurrentSheetOfAWorkbookAndItsStatistics)
{
  TCountedTableView* view = OpenBooks();
  ASSERT_EQ(view->GetSession()->GetSheetCount(), 3);
  // Sheet indexes start at 0, so this is "Two", the sheet expected alone further down.
  view->SetCurSheetIndex(1);
  FvProcess();
  WithReport(view, [&](TTableReportDialog& D) {
    ASSERT_NE(D.CurSheetOnlyEdit, nullptr);
    EXPECT_EQ(D.CurSheetOnlyEdit->Caption(), "Just curr&ent sheet");
    EXPECT_FALSE(D.CurSheetOnlyEdit->Checked());
    // After "Just selection" (gone here: nothing is selected), before the
    // unimportant-differences box.
    EXPECT_EQ(D.SelOnlyEdit, nullptr);
    EXPECT_LT(D.CurSheetOnlyEdit->TabOrder(), D.InsigIgnoredEdit->TabOrder());
    // Right of the wider basic box, 8 pixels (scaled) off.
    int right = 0;
    // The selection box is null here and is skipped, leaving the right edge of the
    // unimportant-differences box. Unscaled, a box at 10 that is 200 wide gives 210, and the sheet
    // box belongs at 218.
    for (const TUiCheckBox* box : {D.SelOnlyEdit, D.InsigIgnoredEdit})
      if (box) right = std::max(right, box->Left() + box->Width());
    EXPECT_EQ(D.CurSheetOnlyEdit->Left(), right + ScaleValue(&D, 8));
    EXPECT_TRUE(D.CurSheetOnlyEdit->Visible());
    // A reference into the report's own state, so it also shows what the later saves apply.
    auto& state = dynamic_cast<TTableReportState&>(D.Report()->State());
    EXPECT_EQ(state.CurSheet, 1);
    D.LayoutListBox->SetItemIndex(static_cast<int>(TTableLayout::layoutSummary));
    D.PlainTextEdit->ClickChecked(true);
    // The handler is called directly, so the check that follows does not depend on whether setting
    // the index notifies the dialog.
    D.SomethingChangedClick(nullptr);
    EXPECT_TRUE(D.CurSheetOnlyEdit->Visible());
    D.LayoutListBox->SetItemIndex(static_cast<int>(TTableLayout::layoutSideBySide));
    D.SomethingChangedClick(nullptr);
    TableShotOf(D, "report-dialog");
    // Every sheet, then the current one alone.
    D.LayoutListBox->SetItemIndex(static_cast<int>(TTableLayout::layoutSummary));
    std::string text = SaveThrough(D);
    EXPECT_NE(text.find("[One]"), std::string::npos);
    EXPECT_NE(text.find("[Three]"), std::string::npos);
    D.CurSheetOnlyEdit->ClickChecked(true);
    text = SaveThrough(D);
    EXPECT_TRUE(state.CurSheetOnly());
    EXPECT_EQ(text.find("[One]"), std::string::npos);
    EXPECT_EQ(text.find("[Three]"), std::string::npos);
    // The same rows are the k,v line and c, the right orphan is e and the difference is b.
    EXPECT_NE(text.find("[Two]\n2 same row(s)\n1 important right orphan row(s)\n1 important difference row(s)"),
              std::string::npos)
        << text;
    // Unchecked and applied again, so the report's state is not left limited to one sheet when the
    // dialog closes.
    D.CurSheetOnlyEdit->ClickChecked(false);
    D.Apply();
  });

  bool informed = false;
  Answers.Add("TTableInfoDialog", mrNone, [&](TCustomForm& W) {
    auto& D = dynamic_cast<TTableInfoDialog&>(W);
    // Sheets are separated by an empty line and counts of zero are left out: One has only its same
    // rows.
    EXPECT_EQ(D.Memo->Text(),
              "[One]\n2 same row(s)\n\n"
              "[Two]\n2 same row(s)\n1 important right orphan row(s)\n1 important difference row(s)\n\n"
              "[Three]\n2 same row(s)\n1 important left orphan row(s)");
    TableShotOf(D, "info-dialog");
    informed = true;
    D.CloseBtn->Click();
  });
  ASSERT_NE(view->FindAction("Info"), nullptr);
  view->FindAction("Info")->Execute();
  EXPECT_TRUE(FvUntil([&] { return informed && Answers.Answers.empty(); }));
  FvProcess(40);
}

TEST_F(DlgTableReportTest, ATableWithoutSheetsHasNoSheetLinesInItsInfo)
{
  TCountedTableView* view = OpenReportPair();
  // The same rows are the heading line, alpha and delta; gamma is the left orphan, epsilon the
  // right one and beta the difference.
  EXPECT_EQ(TableInfoLines(*view->GetSession()),
            "3 same row(s)\n1 important left orphan row(s)\n1 important right orphan row(s)\n"
            "1 important difference row(s)");
}

// Selected rows reach the report as map row ranges; "Just selection"
// reports only them.
TEST_F(DlgTableReportTest, TheSelectedRowsMakeTheSelectionOnlyReport)
{
  TCountedTableView* view = OpenReportPair();
  TTableEditor* left = Grid(view, fsLeft);
  MoveTo(left, 1, 0);
  // Positions are row first, counted from 0 with the heading line as row 0. Extending from row 1
  // to row 2 selects alpha and beta, which arrive below as one range with both ends included.
  left->CmdMoveTo(TVtInteger2Pos{2, 0}, {TUiTableEditor::mfSelect}, ssBoth);
  FvProcess();
  WithReport(view, [&](TTableReportDialog& D) {
    ASSERT_NE(D.SelOnlyEdit, nullptr);
    auto& state = dynamic_cast<TTableReportState&>(D.Report()->State());
    ASSERT_NE(state.Selection(), nullptr);
    ASSERT_EQ(state.Selection()->Ranges.size(), 1u);
    EXPECT_EQ(state.Selection()->Ranges[0].Low, 1);
    EXPECT_EQ(state.Selection()->Ranges[0].High, 2);
    D.LayoutListBox->SetItemIndex(static_cast<int>(TTableLayout::layoutSideBySide));
    D.PlainTextEdit->ClickChecked(true);
    // Alpha is the same on both sides, so a filter that shows only differences would drop it
    // although it is selected.
    D.DisplayFilterEdit->SetItemIndex(favCompareAll);
    D.SelOnlyEdit->ClickChecked(true);
    const std::string text = SaveThrough(D);
    EXPECT_NE(text.find("alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("beta"), std::string::npos) << text;
    // Delta and epsilon lie below the selected range, and the filter shows all rows, so only the
    // selection can keep them out.
    EXPECT_EQ(text.find("delta"), std::string::npos) << text;
    EXPECT_EQ(text.find("epsilon"), std::string::npos) << text;
    D.SelOnlyEdit->ClickChecked(false);
    D.Apply();
  });
}
