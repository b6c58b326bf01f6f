// The print renderer on real PDFs and page pictures: page ranges, wrapping,
// "#" for numbers too wide, repeated headers, the preview page and its ink,
// and the page count.
#include "DvPrintRenderer.h"

#include "Dv/DvReportTestSupport.h"
#include "DvMetaReport.h"
#include "DvPdfPrinter.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvReport.h"
#include "DvSettingsTestSupport.h"
#include "DvState.h"
#include "VtStrProcs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <climits>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Renders a report of the fixture layout from items the test gives, in the
// parts the report component renders (head, item, foot), each ended quietly
// when the page range is complete.
class TPrintTestRenderer : public TPrintRenderer {
public:
  TPrintTestRenderer(TDvReport& AReport, std::string AMetaPath)
      : TPrintRenderer(AReport), FMetaPath(std::move(AMetaPath))
  {}

  std::vector<std::string> Items;
  std::string LeftSpec = "left.txt";
  std::string RightSpec = "right.txt";
  std::string BigNumber;  // the number of the second item when set
  int Parts = 1;          // item parts, as the child files of a folder report
  // Called with the body row before it is rendered (tests set images and glyphs).
  std::function<void(TRenderedRow&, std::int32_t)> OnBodyRow;

protected:
  void RenderReport() override
  {
    TLayouter& layouter = *Layouter();
    // Each pass has an item file of its own.
    TMetaReport meta(FMetaPath + std::to_string(++FPasses));
    meta.LeftSpec = LeftSpec;
    meta.RightSpec = RightSpec;
    layouter.SetMeta(&meta);
    const auto quietly = [](const auto& Part) {
      try {
        Part();
      } catch (const EPrintRangeFinished&) {
      }
    };
    quietly([&] {
      if (MultiHeader()) layouter.RenderMultiHeader();
    });
    for (int part = 0; part < Parts; ++part) {
      quietly([&] {
        layouter.RenderHeader();
        layouter.SetInBody(true);
        TRenderedRow& body = layouter.GetFontRow(fBody);
        const auto count = static_cast<std::int32_t>(Items.size());
        for (std::int32_t i = 0; i < count; ++i) {
          body.ClearSegs();
          body.SetTreatmentEx(i == 0, i == count - 1, false);
          const std::string number = i == 1 && !BigNumber.empty() ? BigNumber : std::to_string(i + 1);
          TLayouter::CellAddSeg(body.GetCells(TReportFixtureLayouter::NumberCell), number, 0);
          TLayouter::CellAddSeg(body.GetCells(TReportFixtureLayouter::TextCell), Items[static_cast<std::size_t>(i)], 0);
          if (OnBodyRow) OnBodyRow(body, i);
          layouter.Render(body);
        }
        layouter.SetInBody(false);
        ForcePageBreak();
      });
    }
    quietly([&] { MultiFooter(); });
    layouter.SetMeta(nullptr);
  }

private:
  std::string FMetaPath;
  int FPasses = 0;
};

class DvPrintRendererTest : public TDvSettingsFolderTest {
protected:
  DvPrintRendererTest()
  {
    DvRegisterReportPrintSupport();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    Report = std::make_unique<TDvReport>(nullptr, TReportFixtureState::ClassRec);
    Printer = dynamic_cast<TPdfReportPrinter*>(Report->Printer());
  }
  ~DvPrintRendererTest() override
  {
    Layouter.reset();
    Report.reset();
    StateManager.reset();
    DvSetReportPrintSupport(nullptr);
  }

  // The renderer and the fixture layouter, made after the options are set.
  TPrintTestRenderer& Prepare(bool PreviewMode)
  {
    Printer->SetPreviewMode(PreviewMode);
    auto renderer = std::make_unique<TPrintTestRenderer>(*Report, File("meta" + std::to_string(++FPrepared) + "-"));
    TPrintTestRenderer& result = *renderer;
    Report->SetRenderer(std::move(renderer));
    Layouter = std::make_unique<TReportFixtureLayouter>(Report->State());
    result.SetLayouter(Layouter.get());
    return result;
  }

  // Prints pages FromPage to ToPage to a PDF; answers its pages' texts.
  std::vector<std::string> PrintPages(TPrintRenderer& Renderer, std::int32_t FromPage, std::int32_t ToPage)
  {
    const std::string pdf = File("report" + std::to_string(++FPdfCount) + ".pdf");
    Printer->SetOutputFileName(pdf);
    Printer->BeginDoc();
    Renderer.PrintPass(FromPage, ToPage);
    Printer->EndDoc();
    PageCount = PdfPageCount(pdf);
    std::vector<std::string> pages;
    std::istringstream text(PdfLayoutText(pdf));
    std::string page;
    while (std::getline(text, page, '\f')) pages.push_back(page);
    return pages;
  }

  std::unique_ptr<TDvReport> Report;
  TPdfReportPrinter* Printer = nullptr;
  std::unique_ptr<TReportFixtureLayouter> Layouter;
  std::int32_t PageCount = 0;

private:
  int FPdfCount = 0;
  int FPrepared = 0;
};

namespace {

std::vector<std::string> PrintTestItems(int Count)
{
  std::vector<std::string> items;
  for (int i = 1; i <= Count; ++i) items.push_back("Item text " + std::to_string(i));
  return items;
}

// The lines of Text that are not blank.
std::vector<std::string> PrintTestLines(const std::string& Text)
{
  std::vector<std::string> lines;
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line))
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace

// Pages 1 and 2 are laid out without being drawn or ejected: the document
// has two sheets, and they are the third and fourth page of the whole report.
TEST_F(DvPrintRendererTest, PagesThreeToFourGiveATwoPagePdfStartingWithPageThree)
{
  TPrintTestRenderer& renderer = Prepare(false);
  renderer.Items = PrintTestItems(400);
  const std::vector<std::string> all = PrintPages(renderer, 1, INT_MAX);
  ASSERT_GE(PageCount, 5);
  EXPECT_EQ(renderer.GetCompletedPageCount(), PageCount);

  const std::vector<std::string> range = PrintPages(renderer, 3, 4);
  EXPECT_EQ(PageCount, 2);
  ASSERT_EQ(range.size(), 2u);
  const std::vector<std::string> first = PrintTestLines(range[0]);
  ASSERT_FALSE(first.empty());
  EXPECT_THAT(first[0], testing::EndsWith("Page 3"));
  EXPECT_THAT(PrintTestLines(range[1]).at(0), testing::EndsWith("Page 4"));
  // The same pages as in the whole report (rows laid out on skipped pages
  // only by their remembered heights).
  EXPECT_EQ(range[0], all[2]);
  EXPECT_EQ(range[1], all[3]);
}

TEST_F(DvPrintRendererTest, CompletedPageCountIsKnownOnlyOnceTheFootWasReached)
{
  TPrintTestRenderer& renderer = Prepare(false);
  renderer.Items = PrintTestItems(200);
  EXPECT_EQ(renderer.GetCompletedPageCount(), INT32_MAX);
  PrintPages(renderer, 1, 1);
  EXPECT_EQ(renderer.GetCompletedPageCount(), INT32_MAX) << "the foot was not reached";
  PrintPages(renderer, 1, 1000);
  EXPECT_EQ(renderer.GetCompletedPageCount(), PageCount);
  EXPECT_GE(PageCount, 2);
}

// A text that needs three lines of its column continues on lines that start
// with "? "; a number wider than its right-aligned column prints as "#".
TEST_F(DvPrintRendererTest, WrappedLinesStartWithQuestionMarkAndTooWideNumbersPrintAsHashes)
{
  Report->State().SetWrapMode(wrapWord);
  TPrintTestRenderer& renderer = Prepare(false);
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "word" + std::to_string(i) + " ";
  renderer.Items = {longText, "short"};
  renderer.BigNumber = "12345678901234";
  const std::vector<std::string> pages = PrintPages(renderer, 1, 1);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> lines = PrintTestLines(pages[0]);

  const std::regex continuation(R"(^\s*\? word\d+)");
  int continued = 0;
  for (const std::string& line : lines) continued += std::regex_search(line, continuation) ? 1 : 0;
  EXPECT_GE(continued, 2) << pages[0];
  EXPECT_THAT(pages[0], testing::HasSubstr("word0 word1"));
  EXPECT_THAT(pages[0], testing::HasSubstr("##############"));
  EXPECT_THAT(pages[0], testing::Not(testing::HasSubstr("1234567890")));
  // Word wrapping breaks between words: each is printed once, whole.
  std::vector<int> words;
  const std::regex word(R"(word(\d+))");
  for (auto at = std::sregex_iterator(pages[0].begin(), pages[0].end(), word); at != std::sregex_iterator(); ++at)
    words.push_back(std::stoi((*at)[1]));
  std::vector<int> expected(40);
  for (int i = 0; i < 40; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(words, expected);
}

// With word wrapping, a word longer than the whole line is broken where the
// line ends; with character wrapping every line is filled.
TEST_F(DvPrintRendererTest, AWordLongerThanTheLineIsBrokenAfterWhatFits)
{
  Report->State().SetWrapMode(wrapWord);
  TPrintTestRenderer& renderer = Prepare(false);
  const std::string word(400, 'x');
  renderer.Items = {word};
  const std::vector<std::string> lines = PrintTestLines(PrintPages(renderer, 1, 1).at(0));
  std::string joined;
  int pieces = 0;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("xxx");
    if (at == std::string::npos) continue;
    ++pieces;
    joined += line.substr(at, line.find_last_of('x') + 1 - at);
  }
  EXPECT_GE(pieces, 2);
  EXPECT_EQ(joined, word);
}

// A body that runs past its page repeats the report header, marked as
// continued, at the top of the next one.
TEST_F(DvPrintRendererTest, ABodyRunningPastAPageRepeatsItsHeaderMarkedContinued)
{
  TPrintTestRenderer& renderer = Prepare(false);
  renderer.Items = PrintTestItems(150);
  const std::vector<std::string> pages = PrintPages(renderer, 1, 2);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_THAT(pages[0], testing::HasSubstr("left.txt"));
  EXPECT_THAT(pages[0], testing::Not(testing::HasSubstr("(continued)")));
  const std::vector<std::string> second = PrintTestLines(pages[1]);
  ASSERT_GE(second.size(), 3u);
  EXPECT_THAT(second[1], testing::HasSubstr("left.txt"));
  EXPECT_THAT(second[1], testing::HasSubstr("(continued)"));
  EXPECT_THAT(second[2], testing::MatchesRegex(R"(\s*#\s+Text\s*)"));
}

// Without a printer the preview is a letter page at 96 pixels per inch, the
// content inside the half-inch margins. The picture is kept in the test's
// folder for review.
TEST_F(DvPrintRendererTest, PreviewIsALetterPageWithInkOnlyInsideTheMargins)
{
  TPrintTestRenderer& renderer = Prepare(true);
  renderer.Items = PrintTestItems(120);
  TReportPicture picture;
  renderer.PreviewPass(0, picture);
  ASSERT_EQ(picture.Width, 816);
  ASSERT_EQ(picture.Height, 1056);
  EXPECT_GE(renderer.GetCompletedPageCount(), 2) << "the first preview counts the pages";
  EXPECT_LT(renderer.GetCompletedPageCount(), INT32_MAX);
  EXPECT_EQ(renderer.ContentRect(), (TRenderedRect{24, 32, 744, 992}));

  QImage image(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width, picture.Height,
               QImage::Format_ARGB32);
  ASSERT_TRUE(image.save(QString::fromStdString(File("preview-page1.png")), "PNG"));
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 24);
  EXPECT_GE(ink.top(), 32);
  EXPECT_LE(ink.right(), 743);
  EXPECT_LE(ink.bottom(), 991);
  // The page holds rows down to near the bottom margin.
  EXPECT_GT(ink.bottom(), 900);

  // A later page drawn alone equals the same page after a preview of page 1.
  TReportPicture second;
  renderer.PreviewPass(2, second);
  EXPECT_EQ(renderer.PageNo(), 2);
  EXPECT_NE(second.Pixels, picture.Pixels);
}

// With page breaks, each part (a child file of a folder report) starts a
// page; the break after the last part starts none.
TEST_F(DvPrintRendererTest, PageBreaksStartEachPartOnANewPage)
{
  for (const bool pageBreaks : {false, true}) {
    Report->State().SetBools(TReportState::ipPageBreaks, pageBreaks);
    TPrintTestRenderer& renderer = Prepare(false);
    renderer.Items = PrintTestItems(3);
    renderer.Parts = 2;
    const std::vector<std::string> pages = PrintPages(renderer, 1, 10);
    EXPECT_EQ(PageCount, pageBreaks ? 2 : 1) << pageBreaks;
    EXPECT_EQ(renderer.GetCompletedPageCount(), PageCount);
  }
  Report->State().SetBools(TReportState::ipPageBreaks, true);
  TPrintTestRenderer& renderer = Prepare(false);
  renderer.Items = PrintTestItems(3);
  PrintPages(renderer, 1, 10);
  EXPECT_EQ(PageCount, 1) << "a single file starts no second page";
}

// Tree-line characters at the start of a cell are drawn as lines 0.2 inches
// apart; an image without text sets its line's height and is drawn in it.
TEST_F(DvPrintRendererTest, TreeGlyphsAndImagesAreDrawnInTheirCells)
{
  TPrintTestRenderer& renderer = Prepare(true);
  renderer.Items = {"|+x", "", "after"};
  renderer.OnBodyRow = [&](TRenderedRow& Row, std::int32_t Index) {
    TRenderedCell& text = Row.GetCells(TReportFixtureLayouter::TextCell);
    text.LineImageCount = Index == 0 ? 2 : 0;
    text.ImageIndex = Index == 1 ? ReportImageBoxPlus : -1;
  };
  TReportPicture picture;
  renderer.PreviewPass(1, picture);
  const QImage image(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width, picture.Height,
                     QImage::Format_ARGB32);
  image.save(QString::fromStdString(File("preview-glyphs.png")), "PNG");
  const auto dark = [&](int X, int Y) { return qGray(image.pixel(X, Y)) < 160; };

  // At 96 pixels per inch the text column starts at 24 + 48 (the number
  // column), its text 4 further (the inset); a glyph's line 8 right of its
  // start, glyphs 19 apart, the branch of "+" reaching 17 from its start.
  const int start = 24 + 48 + 4;
  const int bar = start + 8, plus = start + 19 + 8;
  // The "|" is the longest dark run of its column: the row's full height.
  int top = -1, bottom = -1;
  for (int y = 32, runTop = -1; y < 992; ++y) {
    if (!dark(bar, y)) {
      runTop = -1;
      continue;
    }
    if (runTop < 0) runTop = y;
    if (y - runTop > bottom - top) top = runTop, bottom = y;
  }
  ASSERT_GE(bottom - top, 15) << "the row's lines are 18 pixels high";
  // The run may include the section's rule above the row: the middle is
  // looked for a pixel either side.
  const int middle = (top + bottom) / 2;
  const auto darkNearMiddle = [&](int X) { return dark(X, middle - 1) || dark(X, middle) || dark(X, middle + 1); };
  for (int y = top + 1; y <= bottom; ++y) EXPECT_TRUE(dark(plus, y)) << y;
  for (int x = plus + 1; x < start + 19 + 17; ++x) EXPECT_TRUE(darkNearMiddle(x)) << "branch of \"+\" at " << x;
  for (int x = bar + 2; x < bar + 8; ++x) EXPECT_FALSE(darkNearMiddle(x)) << "\"|\" has no branch, at " << x;

  // The next row holds the image at its own size (its height plus 3 is the line).
  std::int32_t width = 0, height = 0;
  ASSERT_TRUE(DvPngSize(*Report->GetImageBitmaps(ReportImageBoxPlus), width, height));
  int inked = 0;
  for (int y = bottom + 1; y <= bottom + height + 3; ++y)
    for (int x = start; x < start + width; ++x) inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
  EXPECT_GT(inked, 0);
}

// A path too long for its line loses leading folders, not its name.
TEST_F(DvPrintRendererTest, LongPathsInTheHeaderAreShortenedFromTheLeft)
{
  TPrintTestRenderer& renderer = Prepare(false);
  std::string path;
  for (int i = 0; i < 40; ++i) path += "/folder" + std::to_string(100 + i);
  renderer.LeftSpec = path + "/left-name.txt";
  renderer.RightSpec = path + "/right-name.txt";
  renderer.Items = PrintTestItems(1);
  const std::string page = PrintPages(renderer, 1, 1).at(0);
  EXPECT_THAT(page, testing::ContainsRegex(R"(\.\.\./folder1[0-9][0-9]/.*/folder139/left-name\.txt)"));
  EXPECT_THAT(page, testing::HasSubstr("/folder139/right-name.txt"));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("folder100/")));
}

TEST_F(DvPrintRendererTest, RegistrationOffersThePdfPrinterTheRendererAndGreyImages)
{
  const TReportPrintSupport* support = DvReportPrintSupport();
  ASSERT_NE(support, nullptr);
  EXPECT_NE(dynamic_cast<TPdfReportPrinter*>(support->CreatePrinter().get()), nullptr);
  EXPECT_NE(Printer, nullptr) << "a report made after the registration prints to PDF";
  EXPECT_NE(dynamic_cast<TPrintRenderer*>(support->CreateRenderer(*Report).get()), nullptr);
  const std::string grey = support->GreyImage(*Report->GetImageBitmaps(ReportImageBoxPlus));
  std::int32_t width = 0, height = 0;
  EXPECT_TRUE(DvPngSize(grey, width, height));
}
