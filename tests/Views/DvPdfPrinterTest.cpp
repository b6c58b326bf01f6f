// The PDF printer: paper, orientation, resolution and the document file.
#include "DvPdfPrinter.h"

#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

TEST(DvPdfPrinterTest, PaperOrientationAndResolutionGiveThePageInPixels)
{
  TPdfReportPrinter printer(100);
  EXPECT_EQ(printer.PaperName(), "Letter / ANSI A");  // QPageSize's name
  // Letter is 8.5 by 11 inches, which gives 850 by 1100 at 100 pixels per inch.
  EXPECT_EQ(printer.PageWidth(), 850);
  EXPECT_EQ(printer.PageHeight(), 1100);
  printer.SetPaperName("A4");
  printer.SetOrientation(poLandscape);
  EXPECT_EQ(printer.PageWidth(), 1169);  // 297 mm at 100 pixels per inch
  // 210 mm are 8.27 inches, so 826.8 pixels, rounded to 827.
  EXPECT_EQ(printer.PageHeight(), 827);
  const std::vector<std::string> names = printer.PaperNames();
  EXPECT_THAT(names, testing::Contains("A4"));
  EXPECT_THAT(names, testing::Contains("Legal"));
  EXPECT_THAT(names, testing::Each(testing::Not(testing::IsEmpty())));
  EXPECT_THAT(names, testing::Not(testing::Contains("Custom")));
  printer.SetPaperName(names.back());
  EXPECT_EQ(printer.PaperName(), names.back()) << "names map to their own sizes";
  printer.SetPaperName("A4");
  EXPECT_THAT([&] { printer.SetPaperName("No Such Paper"); }, testing::Throws<EPrinter>());
  // A refused name leaves the paper as it was.
  EXPECT_EQ(printer.PaperName(), "A4");
  EXPECT_THAT([&] { printer.SetResolution(0); }, testing::Throws<EPrinter>());
}

// Preview mode is what the report printer shows without a printer; the
// conversions round and never give 0 for a positive length.
TEST(DvPdfPrinterTest, PreviewModeAndScaling)
{
  TPdfReportPrinter printer(300);
  printer.SetPreviewMode(true);
  // Called after each change of mode and before sizes are read, so that the conversions use the
  // resolution of the current mode.
  printer.CacheDpi();
  // The preview uses 96 pixels per inch whatever the printer was created with: 8.5 * 96 = 816 and
  // 11 * 96 = 1056.
  EXPECT_EQ(printer.GetPhysicalW(), 816);
  EXPECT_EQ(printer.GetPhysicalH(), 1056);
  EXPECT_EQ(printer.GetPhysicalX(), 24);
  EXPECT_EQ(printer.GetPhysicalY(), 16);
  // 0.001 inches are 0.096 pixels and would round to 0; a positive length is raised to 1, so thin
  // lines do not vanish.
  EXPECT_EQ(printer.ScaleX(0.001), 1);
  EXPECT_EQ(printer.ScaleX(0), 0);
  EXPECT_EQ(printer.ScaleY(0.5), 48);
  printer.SetPreviewMode(false);
  printer.CacheDpi();
  // Outside the preview the printer's own 300 applies: 0.5 * 300 = 150.
  EXPECT_EQ(printer.ScaleX(0.5), 150);
  EXPECT_EQ(printer.GetPhysicalX(), 0);
}

// The document replaces an existing file only when it is complete.
TEST(DvPdfPrinterTest, AbortKeepsTheOldFileAndEndDocReplacesIt)
{
  TTestFolder folder;
  const std::string target = folder.File("report.pdf");
  WriteTestFile(target, "old");
  TPdfReportPrinter printer(72);
  EXPECT_THAT([&] { printer.BeginDoc(); }, testing::Throws<EPrinter>());  // no file name yet
  printer.SetOutputFileName(target);
  printer.SetTitle("A title");
  printer.BeginDoc();
  ASSERT_TRUE(printer.Printing());
  printer.Canvas()->drawText(100, 100, QStringLiteral("Hello"));
  printer.NewPage();
  printer.Abort();
  EXPECT_TRUE(printer.Aborted());
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(ReadTestFile(target), "old");
  // Nothing but the old file is left in the folder, so the aborted document leaves no partial file
  // behind.
  EXPECT_EQ(TestFolderNames(folder.Path()), std::vector<std::string>{"report.pdf"});

  // The same printer starts again after the abort, with its file name kept and the aborted state
  // cleared.
  printer.BeginDoc();
  printer.Canvas()->drawText(100, 100, QStringLiteral("Hello"));
  printer.EndDoc();
  EXPECT_FALSE(printer.Aborted());
  EXPECT_EQ(ReadTestFile(target).substr(0, 5), "%PDF-");
  EXPECT_EQ(TestFolderNames(folder.Path()), std::vector<std::string>{"report.pdf"});
}
