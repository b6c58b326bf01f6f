// Picture reports printed to PDF by the print library, read back with
// poppler's tools: the first page holds the difference picture, above the
// column header and the tag rows.
#include "DvColors.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvReport.h"
#include "Pix/PixTestSupport.h"
#include "PixImageApi.h"
#include "PixReport.h"
#include "VtComponent.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

class PixReportPrintTest : public TPixTest {
protected:
  PixReportPrintTest()
  {
    // The module is linked (a call of it keeps it so), where the engine finds it.
    EXPECT_GT(PixImageFormats(nullptr, 0), 0u);
    DvRegisterReportPrintSupport();
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~PixReportPrintTest() override
  {
    Report.reset();
    Session.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
    DvSetReportPrintSupport(nullptr);
  }

  TTestFolder Settings;
  TComponent Owner{nullptr};
  std::unique_ptr<TPixSession> Session;
  std::unique_ptr<TDvReport> Report;
};

// The pictures are 40 x 30, so the difference picture is the page's only
// image of that size: the box and line images are smaller.
TEST_F(PixReportPrintTest, TheFirstPageHoldsTheDifferencePicture)
{
  const auto left = [](std::int32_t X, std::int32_t Y) { return PixReportPairPixel(X % 4, Y % 3); };
  const auto right = [&](std::int32_t X, std::int32_t Y) { return X < 20 ? left(X, Y) : 0xFF0000U; };
  Session = Create(File("left.png", PixTestPng(40, 30, left, PixTestExif({{0x010F, "Maker"}}))),
                   File("right.png", PixTestPng(40, 30, right, PixTestExif({{0x010F, "Other"}}))));
  Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
  auto& state = static_cast<TPixReportState&>(Report->State());
  state.Apply(*Session);
  {
    TJobContext context(nullptr);
    const auto finished = VtOnScopeExit([&context] { context.WaitFor(); });
    std::string error;
    ASSERT_TRUE(Session->Generate(&context, genCompareFull, error)) << error;
  }
  Report->Init(Session.get());
  state.SetOutputFormat(ofPrinter);
  state.SetLayout(layoutSideBySide);
  ASSERT_TRUE(Report->PrinterInit(&Owner));
  const std::string pdf = Folder.File("report.pdf");
  Report->Printer()->SetOutputFileName(pdf);
  TJobContext context(nullptr);
  TReportJob* job = Report->PrintJobCreate(&context, 1, 1, 1);
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  ASSERT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();

  const std::string images = TestShellOutput("pdfimages -list -f 1 -l 1 '" + pdf + "' 2>&1");
  EXPECT_THAT(images, testing::ContainsRegex("\n +1 +[0-9]+ +image +40 +30 ")) << images;
  const std::string text = PdfLayoutText(pdf);
  const std::size_t header = text.find("Name"), make = text.find("Make");
  ASSERT_NE(header, std::string::npos) << text;
  EXPECT_LT(header, make) << text;
  EXPECT_THAT(text, testing::ContainsRegex("Maker +<> +\\+?Make +Other")) << text;
}

}  // namespace
