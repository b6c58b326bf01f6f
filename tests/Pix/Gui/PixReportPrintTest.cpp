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

#include <climits>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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

  // Compares the pictures (as a script does, through the state's Apply) and
  // prints the side-by-side report to a PDF; its path.
  std::string Print(const std::string& Left, const std::string& Right)
  {
    Session = Create(File("left.png", Left), File("right.png", Right));
    Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
    auto& state = static_cast<TPixReportState&>(Report->State());
    state.Apply(*Session);
    {
      TJobContext context(nullptr);
      const auto finished = VtOnScopeExit([&context] { context.WaitFor(); });
      std::string error;
      EXPECT_TRUE(Session->Generate(&context, genCompareFull, error)) << error;
    }
    Report->Init(Session.get());
    state.SetOutputFormat(ofPrinter);
    state.SetLayout(layoutSideBySide);
    EXPECT_TRUE(Report->PrinterInit(&Owner));
    const std::string pdf = Folder.File("report.pdf");
    Report->Printer()->SetOutputFileName(pdf);
    TJobContext context(nullptr);
    TReportJob* job = Report->PrintJobCreate(&context, 1, INT32_MAX, 1);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return pdf;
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
  const std::string pdf = Print(PixTestPng(40, 30, left, PixTestExif({{0x010F, "Maker"}})),
                                PixTestPng(40, 30, right, PixTestExif({{0x010F, "Other"}})));
  const std::string images = TestShellOutput("pdfimages -list -f 1 -l 1 '" + pdf + "' 2>&1");
  EXPECT_THAT(images, testing::ContainsRegex("\n +1 +[0-9]+ +image +40 +30 ")) << images;
  const std::string text = PdfLayoutText(pdf);
  const std::size_t header = text.find("Name"), make = text.find("Make");
  ASSERT_NE(header, std::string::npos) << text;
  EXPECT_LT(header, make) << text;
  EXPECT_THAT(text, testing::ContainsRegex("Maker +<> +\\+?Make +Other")) << text;
}

// A report longer than a page: every further page starts with the column
// header, below the page's own header; the first page has it once, below
// the picture.
TEST_F(PixReportPrintTest, FurtherPagesRepeatTheColumnHeader)
{
  std::vector<std::pair<std::uint16_t, std::string>> left, right;
  for (std::uint16_t tag = 0xC000; tag < 0xC000 + 150; ++tag) {
    left.emplace_back(tag, "left " + std::to_string(tag));
    right.emplace_back(tag, "right " + std::to_string(tag));
  }
  const auto pixel = [](std::int32_t X, std::int32_t Y) { return PixReportPairPixel(X % 4, Y % 3); };
  const std::string pdf = Print(PixTestPng(8, 8, pixel, PixTestExif(left)), PixTestPng(8, 8, pixel, PixTestExif(right)));
  ASSERT_GE(PdfPageCount(pdf), 2);
  const std::string text = PdfLayoutText(pdf);
  const std::regex header("\n *Name +Value +Name +Value *\n");
  std::size_t pages = 0;
  for (std::size_t start = 0; start < text.size(); ++pages) {
    std::size_t end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    const std::string page = text.substr(start, end - start);
    start = end + 1;
    if (page.find("right ") == std::string::npos) continue;
    SCOPED_TRACE("page " + std::to_string(pages + 1));
    const auto found = std::distance(std::sregex_iterator(page.begin(), page.end(), header), std::sregex_iterator());
    EXPECT_EQ(found, 1) << page;
    // The header comes before the page's first tag row.
    EXPECT_LT(page.find("Name"), page.find("right ")) << page;
  }
  EXPECT_GE(pages, 2u);
}

}  // namespace
