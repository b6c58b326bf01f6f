// The report component's print and preview jobs on the print library: the
// report is built and drawn on a worker thread, onto a PDF or a page picture.
#include "DvPdfPrinter.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvReportTestSupport.h"
#include "DvColors.h"
#include "DvReport.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DvPrintJobTest : public TJobsTest {
protected:
  DvPrintJobTest()
  {
    DvRegisterReportPrintSupport();
    DvSetSettingsDir(Settings.Path());
    // Building reads the element colours.
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    WriteTestFile(Folder.File("a.txt"), "alpha");
    WriteTestFile(Folder.File("b.txt"), "beta");
    Session.SetSpecs(fsLeft, Folder.File("a.txt"));
    Session.SetSpecs(fsRight, Folder.File("b.txt"));
    EXPECT_TRUE(FileTestRun(Session));
    Report = std::make_unique<TDvReport>(&Owner, TReportFixtureState::ClassRec);
    for (int i = 1; i <= 300; ++i)
      static_cast<TReportFixtureState&>(Report->State()).Lines.push_back("Line " + std::to_string(i));
    Report->Init(&Session);
  }
  ~DvPrintJobTest() override
  {
    Report.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
    DvSetReportPrintSupport(nullptr);
  }

  // Runs the job to its end; its status.
  TJobStatus RunJob(const std::function<TReportJob*(TJobContext*)>& Create)
  {
    TJobContext* context = NewContext();
    TReportJob* job = Create(context);
    context->Run();
    EXPECT_TRUE(RunUntil([&] { return context->IsCompleted(); }));
    return job->Status();
  }

  TTestFolder Settings;
  TTestFolder Folder;
  TFileTestFormatStore Formats;
  TComponent Owner{nullptr};
  TFileTestSession Session;
  std::unique_ptr<TDvReport> Report;
};

TEST_F(DvPrintJobTest, PrintJobWritesTheRequestedPagesAsPdf)
{
  ASSERT_TRUE(Report->PrinterInit(&Owner)) << "the PDF printer takes the state's paper";
  const std::string pdf = Folder.File("report.pdf");
  Report->Printer()->SetOutputFileName(pdf);
  ASSERT_EQ(RunJob([&](TJobContext* C) { return Report->PrintJobCreate(C, 2, 3, 1); }), jsSuccess);
  EXPECT_EQ(PdfPageCount(pdf), 2);
  const std::string text = PdfLayoutText(pdf);
  EXPECT_THAT(text, testing::HasSubstr("Page 2"));
  EXPECT_THAT(text, testing::HasSubstr("Page 3"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Page 1")));
  EXPECT_THAT(text, testing::HasSubstr("Test Text Compare"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Line 1\n")));
}

// Without a printer the first preview is page 1 of a letter page at screen
// resolution, and it counts the pages; a later preview draws its page only.
TEST_F(DvPrintJobTest, PreviewJobsDrawOnePageAndCountThePages)
{
  Report->Printer()->SetPreviewMode(true);
  TReportPicture first;
  ASSERT_EQ(RunJob([&](TJobContext* C) { return Report->PreviewJobCreate(C, 0, &first); }), jsSuccess);
  EXPECT_EQ(first.Width, 816);
  EXPECT_EQ(first.Height, 1056);
  const std::int32_t pages = Report->GetPrintRenderer()->GetCompletedPageCount();
  EXPECT_GE(pages, 3);
  EXPECT_LT(pages, INT32_MAX);

  TReportPicture second;
  ASSERT_EQ(RunJob([&](TJobContext* C) { return Report->PreviewJobCreate(C, 2, &second); }), jsSuccess);
  EXPECT_EQ(Report->GetPrintRenderer()->PageNo(), 2);
  ASSERT_EQ(second.Pixels.size(), first.Pixels.size());
  EXPECT_NE(second.Pixels, first.Pixels);
}
