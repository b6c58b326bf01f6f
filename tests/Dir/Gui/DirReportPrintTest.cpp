// Folder reports printed to PDF: a summary longer than a page repeats its
// section header on the next page as "(continued)".
#include "DirReportTestSupport.h"
#include "DvColors.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvPrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

using testing::HasSubstr;

// Adds what printing needs to the report fixture: the global print support and a colors manager.
// The settings folder is switched before the colors load, so they are not read from the user's own
// settings, and the destructor takes all three back.
class TDirReportPrintTest : public TDirReportTest {
protected:
  TDirReportPrintTest()
  {
    DvRegisterReportPrintSupport();
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~TDirReportPrintTest() override
  {
    ColorsManager.reset();
    DvSetSettingsDir({});
    DvSetReportPrintSupport(nullptr);
  }
  TTestFolder Settings;
};

TEST_F(TDirReportPrintTest, SummaryHeadersRepeatOnANewPageAsContinued)
{
  // Names run from f1000.txt to f1119.txt, all of one length. The two sides always differ, as in
  // "left 0" against "right 0", which gives the 120 difference files expected in the header.
  for (int i = 0; i < 120; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".txt";
    File("A/" + name, "left " + std::to_string(i));
    File("B/" + name, "right " + std::to_string(i));
  }
  Load();
  std::unique_ptr<TDvReport> report = NewReport(layoutSummary, ofPrinter);
  static_cast<TDirReportState&>(report->State()).SetCols({});
  ASSERT_TRUE(report->PrinterInit(&Owner));
  const std::string pdf = Folder.File("report.pdf");
  report->Printer()->SetOutputFileName(pdf);
  TJobContext* context = NewContext();
  TReportJob* job = report->PrintJobCreate(context, 1, INT32_MAX, 1);
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return context->IsCompleted(); }, 30000));
  ASSERT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  ASSERT_GE(PdfPageCount(pdf), 2);
  const std::string text = PdfLayoutText(pdf);
  EXPECT_THAT(text, HasSubstr("Difference Files (120)"));
  // Each later page starts its body with the section's header again.
  const std::size_t secondPage = text.find('\f');
  ASSERT_NE(secondPage, std::string::npos);
  EXPECT_THAT(text.substr(secondPage), HasSubstr("Difference Files (continued)"));
  EXPECT_THAT(text.substr(0, secondPage), testing::Not(HasSubstr("(continued)")));
}
