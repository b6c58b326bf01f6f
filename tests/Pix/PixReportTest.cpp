// Picture reports over real picture comparisons run without a view (PNGs
// with EXIF written here): the layouts against their reference files in
// tests/Pix/reports/, the difference picture as the report's image, the
// pixel summary and the info lines, a failed comparison without a picture,
// the image names, the colours the state hands to the session, and the
// body item's stream form.
#include "PixTestSupport.h"

#include "DvColors.h"
#include "DvPrefs.h"
#include "DvReport.h"
#include "DvRuntimeVars.h"
#include "PixColors.h"
#include "PixContent.h"
#include "PixReport.h"
#include "VtComponent.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The reference file Name; DV_UPDATE_REFERENCES=1 writes Actual there instead.
void ExpectPixReportReference(const std::string& Name, const std::string& Actual)
{
  const std::string path = std::string(DV_PIX_REPORT_REFERENCES) + "/" + Name;
  if (const char* update = std::getenv("DV_UPDATE_REFERENCES"); update && std::string(update) == "1")
    WriteTestFile(path, Actual);
  EXPECT_EQ(Actual, ReadTestFile(path)) << "differs from " << Name;
}

// The report without the time it was made and the time in the picture's name.
std::string StableTimes(const std::string& Text)
{
  static const std::regex produced("(Produced: )[^<\r\n]*");
  static const std::regex image("Pix[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]+");
  return std::regex_replace(std::regex_replace(Text, produced, "$1DATE"), image, "PixTIME");
}

// Every pixel its own colour.
std::uint32_t PairLeft(std::int32_t X, std::int32_t Y) { return PixReportPairPixel(X, Y); }

// A recording renderer: a line per row (its cells' texts joined by "|",
// "[image N]" for a cell's image) and "<gap>" per gap.
class TRecordingRenderer : public TRenderer {
public:
  using TRenderer::TRenderer;
  std::vector<std::string> Lines;
  void Gap() override { Lines.emplace_back("<gap>"); }
  void Row(TRenderedRow& Row) override
  {
    std::string line;
    for (std::int32_t c = 0; c < Row.GetCount(); ++c) {
      const TRenderedCell& cell = Row.GetCells(c);
      if (c > 0) line += "|";
      if (cell.ImageIndex >= 0) line += "[image " + std::to_string(cell.ImageIndex) + "]";
      line += VtUtf16ToUtf8(cell.Text());
    }
    Lines.push_back(line);
  }
};

}  // namespace

class TPixReportTest : public TPixTest {
protected:
  static void SetUpTestSuite() { PixReaderOfName("png"); }
  TPixReportTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~TPixReportTest() override
  {
    Report.reset();
    Session.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  // Compares the files, titled "left.png" and "right.png", through the
  // report state's Apply, as a script does, and makes a report on them.
  void Compare(const std::string& Left, const std::string& Right)
  {
    Report.reset();
    Session = Create(File("left.png", Left), File("right.png", Right));
    Session->SetTitles(fsLeft, "left.png");
    Session->SetTitles(fsRight, "right.png");
    Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
    State().Apply(*Session);
    TJobContext context(nullptr);
    const auto finished = VtOnScopeExit([&context] { context.WaitFor(); });
    std::string error;
    ASSERT_TRUE(Session->Generate(&context, genCompareFull, error)) << error;
    Report->Init(Session.get());
  }
  void ComparePair()
  {
    Compare(PixReportPairLeft(), PixReportPairRight());
  }
  TPixReportState& State() const { return static_cast<TPixReportState&>(Report->State()); }

  std::string Save(TOutputFormat Format, std::int32_t Layout)
  {
    State().SetOutputFormat(Format);
    State().SetLayout(Layout);
    const std::string target = Folder.File("report.out");
    TJobContext context(nullptr);
    TReportJob* job = Report->SaveToFileJobCreate(&context, target);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return ReadTestFile(target);
  }

  // The lines Layouter renders of Items (a meta report of them).
  std::vector<std::string> Rendered(TLayouter& Layouter, std::vector<std::unique_ptr<TMetaItem>> Items)
  {
    TMetaMultiReport multi;
    std::unique_ptr<TMetaReport> built = multi.NewReport();
    for (auto& item : Items) built->Add(std::move(item));
    TMetaReport& meta = multi.Items(multi.Add(std::move(built)));
    auto recorder = std::make_unique<TRecordingRenderer>(*Report);
    TRecordingRenderer& lines = *recorder;
    Report->SetRenderer(std::move(recorder));
    meta.StreamAddRef();
    Layouter.SetMeta(&meta);
    Layouter.SetInBody(true);
    Layouter.RenderBody();
    Layouter.SetInBody(false);
    Layouter.SetMeta(nullptr);
    meta.StreamRelease();
    return lines.Lines;
  }

  TTestFolder Settings;
  TComponent Owner{nullptr};
  std::unique_ptr<TPixSession> Session;
  std::unique_ptr<TDvReport> Report;
};

// A pair with same, unimportant and important pixels and same, changed,
// one-sided and hostile tags, in both layouts: side by side in HTML the
// picture comes first (its file holds the difference picture's pixels),
// then a gap and the column header; plain text has neither picture nor gap.
TEST_F(TPixReportTest, TheLayoutsMatchTheirReferences)
{
  ComparePair();
  const std::string html = Save(ofHTML, layoutSideBySide);
  ExpectPixReportReference("sidebyside.html", StableTimes(html));
  ExpectPixReportReference("sidebyside.txt", StableTimes(Save(ofPlainText, layoutSideBySide)));
  ExpectPixReportReference("summary.txt", StableTimes(Save(ofPlainText, layoutSummary)));

  const std::size_t image = html.find("<img src=\"DvImages/Pix"), gap = html.find("<br>", image),
                    header = html.find(">Name</td>");
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(image, gap);
  EXPECT_LT(gap, header);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_THAT(html, HasSubstr("&lt;script&gt;&amp;x"));

  const std::smatch name = [&] {
    std::smatch m;
    std::regex_search(html, m, std::regex("DvImages/(Pix[^\"]+)\\.png"));
    return m;
  }();
  ASSERT_FALSE(name.empty());
  const std::string png = ReadTestFile(Folder.File("DvImages/" + name[1].str() + ".png"));
  const TPixDecoded decoded =
      PixDecode(PixPngReader(), reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  ASSERT_NE(decoded.Bitmap, nullptr);
  ASSERT_NE(Session->GetMap().DiffBitmap(), nullptr);
  EXPECT_EQ(PixTestRgba(*decoded.Bitmap), PixTestRgba(*Session->GetMap().DiffBitmap()));

  // Built again after the summary: one picture, not one per build.
  const std::string text = Save(ofPlainText, layoutSideBySide);
  EXPECT_EQ(Report->GetImageCount(), ReportImageUserBase + 1);
  EXPECT_THAT(text, Not(HasSubstr("<IMG>")));
  EXPECT_THAT(text, HasSubstr("<script>&x"));
  EXPECT_THAT(text, testing::ContainsRegex("Right file: right.png\nName +Value"));
}

// Two equal 10 x 10 pictures without metadata: the summary is one line.
TEST_F(TPixReportTest, TheSummaryOfEqualPicturesIsTheSamePixelLine)
{
  const std::string picture = PixTestPng(10, 10, [](auto X, auto Y) { return PairLeft(X % 4, Y % 3); });
  Compare(picture, picture);
  const std::string text = Save(ofPlainText, layoutSummary);
  EXPECT_THAT(text, testing::EndsWith("Right file: right.png\n100 same pixel(s)\n")) << text;
}

// The summary: pixel lines in status order, a gap only after one, then
// "Metadata:" and the tag counts.
TEST_F(TPixReportTest, TheSummaryHeadsTheTagRowsWithMetadata)
{
  Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
  State().SetLayout(layoutSummary);
  const auto items = [](const TPixStatCounts& Counts) {
    std::vector<std::unique_ptr<TMetaItem>> list;
    auto body = std::make_unique<TPixMetaBody>();
    body->StatCounts = Counts;
    list.push_back(std::move(body));
    auto row = std::make_unique<TTagMetaItem>();
    row->IsLeaf = true;
    row->Names = {"Make", "Make"};
    list.push_back(std::move(row));
    return list;
  };
  TPixStatCounts counts;
  counts[statSigDiff] = 2;
  counts[statNo] = 5'000'000'000;
  TPixSummaryLayouter layouter(State());
  EXPECT_EQ(Rendered(layouter, items(counts)),
            (std::vector<std::string>{"5000000000 same pixel(s)", "2 important difference pixel(s)", "<gap>",
                                      "Metadata:", "1 same item(s)"}));
  TPixSummaryLayouter none(State());
  EXPECT_EQ(Rendered(none, items({})), (std::vector<std::string>{"Metadata:", "1 same item(s)"}));
}

// The info of two pictures that differ in their tags alone: the same
// pixels, an empty line, "Metadata:" and the tag counts.
TEST_F(TPixReportTest, TheInfoListsPixelsThenTheTags)
{
  Compare(PixTestPng(4, 3, PairLeft, PixTestExif({{0x010F, "Maker"}, {0x0110, "One"}})),
          PixTestPng(4, 3, PairLeft, PixTestExif({{0x010F, "Maker"}, {0x0110, "Two"}})));
  const std::vector<std::string> lines = PixInfoLines(*Session, State());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "12 same pixel(s)");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Metadata:");
  EXPECT_THAT(lines, testing::Contains("1 important difference item(s)"));
}

// A comparison whose picture job failed: the report names no image and
// says the picture is missing; the summary keeps the totals.
TEST_F(TPixReportTest, AFailedComparisonReportsThatThePictureIsMissing)
{
  const std::string a = File("a.png", PixTestPng(4, 3, PairLeft));
  Session = Create(a, a);
  Session->SetOffsetX(50000);
  Session->SetOffsetY(50000);
  ASSERT_TRUE(Run(*Session));
  ASSERT_EQ(Session->GetMap().DiffBitmap(), nullptr);
  Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
  Report->Init(Session.get());
  const std::string html = Save(ofHTML, layoutSideBySide);
  EXPECT_THAT(html, Not(HasSubstr("DvImages/Pix")));
  EXPECT_THAT(html, HasSubstr("The difference picture is not available."));
  EXPECT_EQ(Report->GetImageCount(), ReportImageUserBase);
  const std::string summary = Save(ofPlainText, layoutSummary);
  EXPECT_THAT(summary, HasSubstr("12 left orphan pixel(s)\n12 right orphan pixel(s)\n"));
}

// Side by side, directly: the picture row, then before the first tag row a
// gap and the header; the header at the top of the body is left out.
TEST_F(TPixReportTest, TheSideBySideBodyPutsThePictureAboveTheHeader)
{
  Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
  State().SetLayout(layoutSideBySide);
  std::vector<std::unique_ptr<TMetaItem>> items;
  auto body = std::make_unique<TPixMetaBody>();
  body->ImageId = ReportImageUserBase;
  items.push_back(std::move(body));
  auto row = std::make_unique<TTagMetaItem>();
  row->IsLeaf = true;
  row->Names = {"Make", "Make"};
  row->Segs[fsLeft] = row->Segs[fsRight] = {{"Maker", diffNo}};
  items.push_back(std::move(row));
  TPixSideBySideLayouter layouter(State());
  layouter.RenderHeaderEx(false);
  const std::vector<std::string> lines = Rendered(layouter, std::move(items));
  EXPECT_EQ(lines, (std::vector<std::string>{"[image 6]", "<gap>", "Name|Value||Name|Value", "Make|Maker||Make|Maker"}));
}

// Names are the time to the millisecond, never the same twice in a row.
TEST_F(TPixReportTest, ImageNamesDifferWithinOneMillisecond)
{
  std::string last = TPixReportState::NewImageName();
  EXPECT_THAT(last, testing::MatchesRegex("Pix[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]+"));
  for (int i = 0; i < 20; ++i) {
    const std::string name = TPixReportState::NewImageName();
    EXPECT_NE(name, last);
    last = name;
  }
  // Two reports one after the other.
  ComparePair();
  Save(ofHTML, layoutSideBySide);
  const std::string first = Report->GetImageNames(ReportImageUserBase);
  ComparePair();
  Save(ofHTML, layoutSideBySide);
  EXPECT_NE(Report->GetImageNames(ReportImageUserBase), first);
}

// The state's colours are the picture colours when made; Apply hands them
// to the session state, whose background paints the uncovered canvas.
TEST_F(TPixReportTest, ApplyPaintsWithTheStatesColours)
{
  Report = std::make_unique<TDvReport>(&Owner, TPixReportState::ClassRec);
  EXPECT_EQ(State().PixColor(pscBG), GetPixColors().BGColor());
  EXPECT_EQ(State().PixColor(pscSimilar), GetPixColors().SimilarColor());
  State().SetPixColor(pscBG, RGBToColor(1, 2, 3));
  State().SetPixColor(pscSigDiff, RGBToColor(4, 5, 6));
  auto session = Create(File("a.png", PixTestPng(4, 3, PairLeft)), File("b.png", PixReportPairRight()));
  session->SetOffsetX(1);
  session->SetOffsetY(1);
  State().Apply(*session);
  EXPECT_EQ(session->GetState().StateColor(pscBG), RGBToColor(1, 2, 3));
  EXPECT_EQ(session->GetState().StateColor(pscSigDiff), RGBToColor(4, 5, 6));
  EXPECT_EQ(session->GetState().StateColor(pscSame), GetPixColors().SameColor());
  ASSERT_TRUE(Run(*session));
  ASSERT_NE(session->GetMap().DiffBitmap(), nullptr);
  // The right picture is one pixel right and down: (4, 0) is uncovered.
  EXPECT_EQ(session->GetMap().DiffBitmap()->ScanLine(0)[4].GetVal(), RGBToColor(1, 2, 3));
}

TEST(PixMetaBodyTest, SavedAndLoadedBodiesAreEqual)
{
  TPixMetaBody body;
  body.ImageId = 7;
  std::int64_t n = 1;
  for (const TPixStat stat : PixStats) body.StatCounts[stat] = (n *= 3) << 32;
  TMemoryStream stream;
  body.Save(stream);
  stream.SetPosition(0);
  TPixMetaBody loaded;
  loaded.Load(stream);
  EXPECT_EQ(loaded.ImageId, 7);
  EXPECT_EQ(loaded.StatCounts, body.StatCounts);
  EXPECT_EQ(stream.Position(), stream.Size());
}
