// Printed table reports, read back from the PDF with pdftotext: every
// sheet's name line and its rows on both sides, and the measured columns
// wide enough for their texts.
#include "DvColors.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvReport.h"
#include "DvVersion.h"
#include "TableDriver.h"
#include "TableReport.h"
#include "TestFiles.h"
#include "TestXlsx.h"
#include "VtComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using testing::ContainsRegex;

namespace {

// The constructor prepares everything a test needs: settings, colours, two small workbooks and a
// finished comparison of them. Print then renders the one report in the layout asked for and
// returns the PDF's text, which the tests match with regular expressions. The report reads the
// driver's session, so the comparison runs before Init. Managers and print support live outside
// the fixture, so the destructor takes them down again.
class TableReportPrintTest : public testing::Test {
protected:
  TableReportPrintTest()
  {
    DvRegisterReportPrintSupport();
    DvSetSettingsDir(Settings.Path());
    auto formats = std::make_unique<TFileFormatManager>();
    formats->LoadGlobal();
    SetFileFormatManager(std::move(formats));
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    WriteTestXlsx(Folder.File("left.xlsx"), {{"Prices", {{"item", "price"}, {"fountain pen", "12.5"}, {"ink", "2"}}},
                                            {"Stock", {{"item", "count"}, {"pen", "10"}}}});
    // Against the left book, one price differs (ink 2 and 5) and one Stock row, nib, exists here
    // only; the expected counts below follow from this.
    WriteTestXlsx(Folder.File("right.xlsx"), {{"Prices", {{"item", "price"}, {"fountain pen", "12.5"}, {"ink", "5"}}},
                                             {"Stock", {{"item", "count"}, {"pen", "10"}, {"nib", "4"}}}});
    Driver.Session().LoadEx(nullptr);
    Driver.SetSpecs(Folder.File("left.xlsx"), Folder.File("right.xlsx"));
    Driver.Session().SetTitles(fsLeft, "left.xlsx");
    Driver.Session().SetTitles(fsRight, "right.xlsx");
    // EXPECT, because ASSERT cannot be used in a constructor; after a failed run the setup still
    // goes on.
    EXPECT_TRUE(Driver.Run(60000));
    Report = std::make_unique<TDvReport>(&Owner, TTableReportState::ClassRec);
    Report->Init(&Driver.Session());
  }
  ~TableReportPrintTest() override
  {
    // Reset by hand: members are destroyed only after this body, when the managers below would
    // already be gone.
    Report.reset();
    ColorsManager.reset();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
    DvSetReportPrintSupport(nullptr);
  }

  // The report of Layout printed to a PDF, read back laid out.
  std::string Print(TTableLayout Layout)
  {
    auto& state = static_cast<TTableReportState&>(Report->State());
    state.SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
    state.SetOutputFormat(ofPrinter);
    state.SetTableLayout(Layout);
    EXPECT_TRUE(Report->PrinterInit(&Owner));
    const std::string pdf = Folder.File("report.pdf");
    Report->Printer()->SetOutputFileName(pdf);
    TJobContext context(nullptr);
    TReportJob* job = Report->PrintJobCreate(&context, 1, INT32_MAX, 1);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    // The status is final only after the wait, and job is read while context is still in scope.
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return PdfLayoutText(pdf);
  }

  TTestFolder Settings;
  TTestFolder Folder;
  TComponent Owner{nullptr};
  TTableDriver Driver;
  std::unique_ptr<TDvReport> Report;
};

TEST_F(TableReportPrintTest, SideBySidePagesHoldEverySheetAndItsRows)
{
  const std::string text = Print(TTableLayout::layoutSideBySide);
  EXPECT_THAT(text, ContainsRegex("\n *Prices\n"));
  EXPECT_THAT(text, ContainsRegex("\n *Stock\n"));
  // A measured column keeps its text on one line.
  EXPECT_THAT(text, ContainsRegex("fountain pen +12.5 += +fountain pen +12.5"));
  EXPECT_THAT(text, ContainsRegex("ink +2 +<> +ink +5"));
  // The marker is a literal "-+", with the right side's cells after it.
  EXPECT_THAT(text, ContainsRegex("-\\+ +nib +4"));
  // A missing "Stock" would give npos and pass here, so the matches above are needed too.
  EXPECT_LT(text.find("Prices"), text.find("Stock"));
}

TEST_F(TableReportPrintTest, InterleavedAndSummaryPagesHoldTheirRows)
{
  const std::string interleaved = Print(TTableLayout::layoutInterleaved);
  // Rows count from 1 with the header included, so ink is row 3, printed once per side.
  EXPECT_THAT(interleaved, ContainsRegex("\n *3 +ink +2\n"));
  EXPECT_THAT(interleaved, ContainsRegex("\n *3 +ink +5\n"));
  const std::string summary = Print(TTableLayout::layoutSummary);
  // The header counts as a row: item and fountain pen are the same, ink differs.
  EXPECT_THAT(summary, ContainsRegex("\\[Prices\\]\n+ *2 same row\\(s\\)\n+ *1 important difference row\\(s\\)"));
  EXPECT_THAT(summary, ContainsRegex("\\[Stock\\]\n+ *2 same row\\(s\\)\n+ *1 important right orphan row\\(s\\)"));
}

}  // namespace
