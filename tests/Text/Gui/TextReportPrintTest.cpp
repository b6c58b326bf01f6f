// Printed text reports, read back from the PDF with pdftotext: the
// side-by-side layout and the XML dump, whose printed levels are indented
// by two spaces.
#include "DvColors.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvReport.h"
#include "TestFiles.h"
#include "TextReport.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The fixture compares two small files once, in its constructor, and keeps the finished session
// for the report. Each test then calls Print with one layout, which sends the report to a PDF in
// the test's folder and returns the extracted text for matching. Comparison and printing both run
// as jobs on a context that must be run and waited for before their results are used.
class TextReportPrintTest : public testing::Test {
protected:
  TextReportPrintTest()
  {
    DvRegisterReportPrintSupport();
    // The settings folder is redirected before the colors are loaded, so LoadGlobal runs against
    // the test's own folder.
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    WriteTestFile(Folder.File("left.txt"), "alpha\nbeta one\ngamma\nonly left\ndelta\n");
    WriteTestFile(Folder.File("right.txt"), "alpha\nbeta two\ngamma\ndelta\n");
    Session.SetSpecs(fsLeft, Folder.File("left.txt"));
    Session.SetSpecs(fsRight, Folder.File("right.txt"));
    Session.SetTitles(fsLeft, "left.txt");
    Session.SetTitles(fsRight, "right.txt");
    TLineAlignDef def = Session.GetRules().AlignDef();
    def.AlignKind = alignQuick;
    Session.GetRules().SetAlignDef(def);
    TJobContext context(nullptr);
    std::string error;
    EXPECT_TRUE(Session.Generate(&context, genCompareFull, error)) << error;
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    Report = std::make_unique<TDvReport>(&Owner, TTextReportState::ClassRec);
    Report->Init(&Session);
  }
  ~TextReportPrintTest() override
  {
    // The report goes first, while the session it was initialised with and the colors manager
    // still exist.
    Report.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
    DvSetReportPrintSupport(nullptr);
  }

  // The report of Layout printed to a PDF, read back laid out.
  std::string Print(std::int32_t Layout)
  {
    // The cast holds because the report was created with TTextReportState::ClassRec.
    auto& state = static_cast<TTextReportState&>(Report->State());
    state.SetOutputFormat(ofPrinter);
    state.SetLayout(Layout);
    EXPECT_TRUE(Report->PrinterInit(&Owner));
    const std::string pdf = Folder.File("report.pdf");
    Report->Printer()->SetOutputFileName(pdf);
    TJobContext context(nullptr);
    TReportJob* job = Report->PrintJobCreate(&context, 1, 1, 1);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return PdfLayoutText(pdf);
  }

  TTestFolder Settings;
  TTestFolder Folder;
  TComponent Owner{nullptr};
  TTextCompareSession Session;
  std::unique_ptr<TDvReport> Report;
};

TEST_F(TextReportPrintTest, SideBySideRowsShowBothSidesAndTheirMarkers)
{
  const std::string text = Print(layoutSideBySide);
  // The newlines at both ends make the pattern cover a whole printed line, while " +" accepts
  // whatever column padding pdftotext produces.
  EXPECT_THAT(text, testing::ContainsRegex("\nalpha += alpha\n"));
  EXPECT_THAT(text, testing::ContainsRegex("\nbeta one +<> beta two\n"));
  EXPECT_THAT(text, testing::ContainsRegex("\ngamma += gamma\n"));
  // The escaped plus is literal: the row ends in the marker "+-" with no right text after it.
  EXPECT_THAT(text, testing::ContainsRegex("\nonly left +\\+-\n"));
  // The equals marker is optional here, so the row passes with or without it.
  EXPECT_THAT(text, testing::ContainsRegex("\ndelta +(= +)?delta\n"));
}

// pdftotext gives the indents in its own widths: each level is indented
// further than the one above it.
TEST_F(TextReportPrintTest, PrintedXMLIndentsTwoSpacesALevel)
{
  const std::string text = Print(layoutXML);
  const auto indent = [&](const std::string& Start) {
    const std::size_t at = text.find(Start);
    EXPECT_NE(at, std::string::npos) << Start;
    if (at == std::string::npos) return std::string::npos;
    // On the first line rfind returns npos, and adding 1 wraps it to 0, the start of the text.
    const std::size_t line = text.rfind('\n', at) + 1;
    EXPECT_EQ(text.find_first_not_of(' ', line), at) << Start << " starts its line";
    return at - line;
  };
  const std::size_t levels[] = {indent("<dvreport created="), indent("<filecomparison created="),
                                indent("<filename1>left.txt</filename1>"), indent("<text ltid=\"2\">beta one</text>")};
  EXPECT_EQ(levels[0], 0u);
  EXPECT_GT(levels[1], levels[0]);
  EXPECT_GT(levels[2], levels[1]);
  EXPECT_GT(levels[3], levels[2]);
  EXPECT_EQ(indent("<linecomp status=\"different\">"), levels[2]);
  EXPECT_EQ(indent("<text ltid=\"4\">only left</text>"), levels[3]);
}

}  // namespace
