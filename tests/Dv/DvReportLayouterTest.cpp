// Layouters: segments, section treatments, print widths, CSS of colour
// styles, line heights, and the rows the file-report header renders.
#include "DvReportLayouter.h"

#include "Dv/DvReportTestSupport.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvSettingsTestSupport.h"
#include "DvState.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each row as its cells' texts joined by "|" (line breaks shown as "\n").
class TLayouterTestRenderer : public TRenderer {
public:
  using TRenderer::TRenderer;
  // Rows accumulate here until a test clears them. The fixture reads this vector through a raw
  // pointer after the report has taken the renderer.
  std::vector<std::string> Rows;
  void Gap() override { Rows.push_back("<gap>"); }
  void Row(TRenderedRow& ARow) override
  {
    std::string text;
    for (std::int32_t i = 0; i < ARow.GetCount(); ++i) {
      if (i > 0) text += '|';
      // Walking the UTF-8 bytes is enough to find line breaks: a zero unit encodes as one zero
      // byte, and no multi-byte sequence contains one. The break appears as a backslash and an n,
      // so the expected strings stay printable.
      for (char c : VtUtf16ToUtf8(ARow.GetCells(i).Text())) text += c == '\0' ? std::string("\\n") : std::string(1, c);
    }
    Rows.push_back(text);
  }
};

// A print renderer whose page is PrintableWidth pixels wide.
class TLayouterTestPrintRenderer : public TPrintRendererBase {
public:
  using TPrintRendererBase::TPrintRendererBase;
  // Public, so a test can change the page width through a reference after the report has taken the
  // renderer.
  std::int32_t Width = 1000;
  void Gap() override {}
  void Row(TRenderedRow&) override {}
  void ForcePageBreak() override {}
  std::int32_t GetCompletedPageCount() const override { return 0; }
  std::int32_t PrintableWidth() const override { return Width; }
  std::int32_t PageNo() const override { return 0; }
  void SetPageNo(std::int32_t) override {}
  void PrintPass(std::int32_t, std::int32_t) override {}
  void PreviewPass(std::int32_t, TReportPicture&) override {}
};

std::u16string LayouterSegText(std::string_view Text)
{
  TRenderedCell cell;
  // Text goes in with segment style 0. The returned string is a copy, because the cell ends with
  // this function.
  TLayouter::CellAddSeg(cell, Text, 0);
  return cell.Segs.at(0).Text;
}

}  // namespace

// A report component on the fixture state, with a recording renderer.
class DvReportLayouterTest : public TDvSettingsFolderTest {
protected:
  DvReportLayouterTest()
  {
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    Report = std::make_unique<TDvReport>(nullptr, TReportFixtureState::ClassRec);
    auto renderer = std::make_unique<TLayouterTestRenderer>(*Report);
    // The pointer is taken before the move because the local unique_ptr is null afterwards. The
    // renderer itself does not change address, so Rows stays good only while the report keeps this
    // renderer; a test that sets another one must not use Rows.
    Rows = &renderer->Rows;
    Report->SetRenderer(std::move(renderer));
  }
  ~DvReportLayouterTest() override
  {
    // The report goes before the state manager, the reverse of the order in which the constructor
    // makes them.
    Report.reset();
    StateManager.reset();
  }

  // A fixture layouter rendering the header of a meta report with these names.
  std::vector<std::string> Header(const std::string& Left, const std::string& Right, bool InBody)
  {
    // The counter gives each call within a test its own file name: meta1, meta2 and so on.
    TMetaReport meta(Folder.File("meta" + std::to_string(++FMetaCount)));
    meta.LeftSpec = Left;
    meta.RightSpec = Right;
    // An error is set for every header, so a missing "Error: broken" row in a result means the
    // layouter left it out.
    meta.Error = "broken";
    TReportFixtureLayouter layouter(Report->State());
    layouter.SetMeta(&meta);
    layouter.SetInBody(InBody);
    // The qualified name bypasses virtual dispatch, so the header code of TFileBaseLayouter runs
    // whatever the fixture layouter overrides.
    layouter.TFileBaseLayouter::RenderHeader();
    // The rows are copied out before clearing, so consecutive calls in one test each return just
    // their own header.
    std::vector<std::string> rows = *Rows;
    Rows->clear();
    return rows;
  }

  std::unique_ptr<TDvReport> Report;
  std::vector<std::string>* Rows = nullptr;

private:
  int FMetaCount = 0;
};

TEST(DvReportLayouterRows, SegmentsTurnEveryLineBreakIntoOneZero)
{
  // CR LF counts as one break, and a lone CR or LF as one each, so the 7 input bytes become 6
  // units. The expected string is built from a list because a plain literal would be cut at its
  // first zero.
  EXPECT_EQ(LayouterSegText("a\r\nb\rc\n"), (std::u16string{u'a', 0, u'b', 0, u'c', 0}));
  EXPECT_EQ(LayouterSegText("\n\n"), (std::u16string{0, 0}));
  EXPECT_EQ(LayouterSegText("\xC3\xA4x"), u"\u00E4x");
  // The literal is split because the b would otherwise be read as another hex digit of the \xFF
  // escape.
  EXPECT_EQ(LayouterSegText("a\xFF" "b"), u"a\uFFFDb") << "invalid UTF-8 shows as U+FFFD";

  TRenderedCell cell;
  // The label and the path become separate segments, with the blank between them belonging to the
  // label. The call also sets the kind of the whole cell.
  TLayouter::CellAddPath(cell, "File:", "/a/b");
  ASSERT_EQ(cell.SegCount(), 2);
  EXPECT_EQ(cell.Segs[0].Text, u"File: ");
  EXPECT_EQ(cell.Segs[1].Text, u"/a/b");
  EXPECT_EQ(cell.Kind, CellKindPath);
}

TEST(DvReportLayouterRows, TreatmentsFromFirstLastAndSub)
{
  struct TCase {
    bool First, Last, Sub;
    TRenderedRowTreatment Expected;
    std::string_view Class;
  };
  // All eight combinations are listed. Sub changes the result only when Last is set: first and
  // last gives rowSubAll instead of rowAll, last alone gives rowSubEnd instead of rowEnd. Without
  // Last, both values of Sub give the same treatment.
  const TCase cases[] = {
      {true, true, true, rowSubAll, "SubsectionAll"}, {true, true, false, rowAll, "SectionAll"},
      {true, false, true, rowBegin, "SectionBegin"},  {true, false, false, rowBegin, "SectionBegin"},
      {false, true, true, rowSubEnd, "SubsectionEnd"}, {false, true, false, rowEnd, "SectionEnd"},
      {false, false, true, rowMiddle, "SectionMiddle"}, {false, false, false, rowMiddle, "SectionMiddle"},
  };
  for (const TCase& c : cases) {
    TRenderedRow row;
    row.SetTreatmentEx(c.First, c.Last, c.Sub);
    EXPECT_EQ(row.Treatment, c.Expected) << c.First << c.Last << c.Sub;
    EXPECT_EQ(RowTreatmentClass(row.Treatment), c.Class);
  }
  EXPECT_EQ(RowTreatmentClass(rowNormal), "");
}

TEST(DvReportLayouterRows, LineHeights)
{
  // The sign of the height does not count, so 14 and -14 both give 20. Neighbouring heights can
  // share a result, as 12 and 13 do with 18, and a height of 0 still yields 2.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{12, 18}, {13, 18}, {14, 20}, {-14, 20}, {0, 2}, {8, 12}};
  for (const auto& [height, expected] : cases) EXPECT_EQ(TLayouter::GetLineHeight(height), expected) << height;
}

TEST(DvReportLayouterRows, CssOfColourStyles)
{
  struct TCase {
    TVtColorStyle Style;
    std::string Expected;
  };
  // A default colour and the plain or inherited font style add no declaration. The others come in
  // the fixed order text colour, background, weight, slant, and each ends in "; " so that further
  // declarations can be appended directly.
  const TCase cases[] = {
      {{clDefault, clDefault, fssPlain}, ""},
      {{clDefault, clDefault, fssInherit}, ""},
      {{RGBToColor(255, 0, 0), clDefault, fssBoldItalic}, "color: #FF0000; font-weight: bold; font-style: italic; "},
      {{clDefault, RGBToColor(0x12, 0xAB, 0xEF), fssItalic}, "background-color: #12ABEF; font-style: italic; "},
      {{clBlack, clWhite, fssBold}, "color: #000000; background-color: #FFFFFF; font-weight: bold; "},
  };
  for (const TCase& c : cases) EXPECT_EQ(TLayouter::ColorStyleToCssStr(c.Style), c.Expected);
}

TEST_F(DvReportLayouterTest, StretchCellsShareTheWidthTheFixedOnesLeave)
{
  auto renderer = std::make_unique<TLayouterTestPrintRenderer>(*Report);
  // This reference is taken before ownership moves to the report, so that the page width can be
  // changed later in the test.
  TLayouterTestPrintRenderer& print = *renderer;
  Report->SetRenderer(std::move(renderer));
  TReportFixtureLayouter layouter(Report->State());

  const auto widths = [&](std::vector<std::pair<bool, std::int32_t>> Cells) {
    TRenderedRow row;
    for (const auto& [stretch, width] : Cells) {
      layouter.AddCellEx(row, caLeft, fBody, CellKindPlain, stretch, 0);
      // The width is written after AddCellEx, on the cell just added, so the row enters Normalize
      // with exactly the widths of the case.
      row.GetCells(row.GetCount() - 1).Width = width;
    }
    layouter.Normalize(row);
    std::vector<std::int32_t> result;
    for (std::int32_t i = 0; i < row.GetCount(); ++i) result.push_back(row.GetCells(i).Width);
    return result;
  };
  // The fixed cells take 170 + 150 = 320 of the 1000 pixels, leaving 680 for three stretch cells.
  // 680 / 3 is 226 with 2 left over, and the last stretch cell takes that remainder: 228. The
  // widths then add up to 1000 again.
  EXPECT_THAT(widths({{false, 170}, {true, 0}, {false, 150}, {true, 0}, {true, 0}}),
              testing::ElementsAre(170, 226, 150, 226, 228));
  // The 1600 pixels exceed the page width of 1000, yet the fixed cells are not shrunk.
  EXPECT_THAT(widths({{false, 700}, {false, 900}}), testing::ElementsAre(700, 900))
      << "a row without stretch cells keeps its widths";
  print.Width = 0;
  EXPECT_THAT(widths({{false, 10}, {true, 5}}), testing::ElementsAre(10, 5)) << "no printable width: nothing changes";

  // The report replaces its print renderer here, so the print reference must not be used after
  // this line.
  Report->SetRenderer(std::make_unique<TLayouterTestRenderer>(*Report));
  EXPECT_THAT(widths({{false, 0}, {true, 0}}), testing::ElementsAre(0, 0)) << "only the print renderer normalises";
}

TEST_F(DvReportLayouterTest, TextOutputKeepsEveryWidthZero)
{
  Report->State().SetOutputFormat(ofHTML);
  TReportFixtureLayouter layouter(Report->State());
  for (TFontType type : {fHeader, fFooter, fBody}) {
    const TRenderedRow& row = layouter.GetFontRow(type);
    for (std::int32_t i = 0; i < row.GetCount(); ++i) EXPECT_EQ(row.GetCells(i).Width, 0);
  }
  EXPECT_EQ(layouter.PageHeaderRow().GetCount(), 3);
  EXPECT_EQ(layouter.GetFontRow(fHeader).Treatment, rowAll);
  // Addresses are compared, not contents: the body cell must point at the header row's own cell,
  // not at an equal copy.
  EXPECT_EQ(layouter.GetFontRow(fBody).GetCells(1).HeaderCell, &layouter.GetFontRow(fHeader).GetCells(1));
}

TEST_F(DvReportLayouterTest, BaseFolderLines)
{
  TReportFixtureLayouter layouter(Report->State());
  struct TCase {
    std::string Left, Right;
    std::vector<std::string> Rows;
  };
  // Two lines appear only for two non-empty folders that differ by more than letter case. "A/x"
  // and "a/X" count as the same folder and are shown in the left spelling; if one side is empty,
  // the other is shown.
  const TCase cases[] = {
      {"A/x", "a/X", {"Base folder: A/x"}},
      {"/l", "", {"Base folder: /l"}},
      {"", "/r", {"Base folder: /r"}},
      {"/l", "/r", {"Left base folder: /l", "Right base folder: /r"}},
  };
  for (const TCase& c : cases) {
    Rows->clear();
    layouter.RenderSpecs(c.Left, c.Right);
    EXPECT_EQ(*Rows, c.Rows) << c.Left << " / " << c.Right;
  }
}

TEST_F(DvReportLayouterTest, FileHeaderOnOneLineUpToFortyBytesAName)
{
  // The limit applies to each name separately and counts UTF-8 bytes, not characters. One name of
  // 41 bytes on either side is enough to put the two names on separate rows.
  const std::string forty(40, 'l');
  const std::string fortyOne(41, 'l');
  const std::string fortyChars = std::string(39, 'l') + "\xC3\xA4";  // 40 characters, 41 bytes
  // Three rows are the left name, the right name and the error; on one line there would be two.
  EXPECT_EQ(Header(forty, forty + "R", false).size(), 3u) << "41 bytes on the right";
  EXPECT_THAT(Header(forty, std::string(40, 'r'), false),
              testing::ElementsAre("Left file: " + forty + "     Right file: " + std::string(40, 'r'), "Error: broken"));
  EXPECT_THAT(Header(fortyOne, "r", false),
              testing::ElementsAre("Left file: " + fortyOne, "Right file: r", "Error: broken"));
  EXPECT_THAT(Header(fortyChars, "r", false),
              testing::ElementsAre("Left file: " + fortyChars, "Right file: r", "Error: broken"));
  // Names that differ only in letter case share one "File:" row in the left spelling, just as a
  // single non-empty name does.
  EXPECT_THAT(Header("same", "SAME", false), testing::ElementsAre("File: same", "Error: broken"));
  EXPECT_THAT(Header("", "r", false), testing::ElementsAre("File: r", "Error: broken"));
  EXPECT_THAT(Header("l", "", false), testing::ElementsAre("File: l", "Error: broken"));
}

TEST_F(DvReportLayouterTest, ContinuedHeaderRepeatsTheNamesWithoutErrors)
{
  const std::string fortyOne(41, 'l');
  // The mark is appended to the row when the names fit on one line, but gets a row of its own when
  // they take two, as in the last case here.
  EXPECT_THAT(Header("l", "r", true), testing::ElementsAre("Left file: l     Right file: r (continued)"));
  EXPECT_THAT(Header("l", "", true), testing::ElementsAre("File: l (continued)"));
  EXPECT_THAT(Header(fortyOne, "r", true),
              testing::ElementsAre("Left file: " + fortyOne, "Right file: r", "(continued)"));
}

TEST_F(DvReportLayouterTest, DisplayFilterLineAndLinesWithEndings)
{
  TReportState& state = Report->State();
  TReportFixtureLayouter layouter(state);
  state.SetLayout(layoutSummary);
  layouter.RenderDisplayFilter();
  EXPECT_THAT(*Rows, testing::IsEmpty()) << "the summary uses no display filter and nothing is ignored";
  state.SetBools(TReportState::ipInsigIgnored, true);
  state.SetBools(TReportState::ipSelectionOnly, true);
  // Both notes go into one row, joined by a comma, although the layout is still the summary.
  layouter.RenderDisplayFilter();
  EXPECT_THAT(*Rows, testing::ElementsAre("Ignoring Unimportant, Just Selection"));

  Rows->clear();
  // The ending passed in holds for this one call. LineRow is a shared row, so an ending left on it
  // would carry over to the next line rendered.
  layouter.RenderLine(layouter.LineRow(), "a\r\nb", leCRLF);
  EXPECT_THAT(*Rows, testing::ElementsAre("a\\nb"));
  EXPECT_EQ(layouter.LineRow().LineEnding, leLF) << "the ending is set back";
}

TEST_F(DvReportLayouterTest, BodyReleasesEveryItemAndStopsAtTheFirstError)
{
  TMetaReport meta(Folder.File("meta"));
  for (int i = 1; i <= 3; ++i) {
    auto item = std::make_unique<TReportFixtureItem>();
    item->Number = i;
    item->Text = i == 2 ? "bad" : "line " + std::to_string(i);
    meta.Add(std::move(item));
  }
  // One stream reference is held across both body renderings and balanced by StreamRelease at the
  // end. The second rendering has to get the items again, since the first leaves none loaded.
  meta.StreamAddRef();

  // Fails on the item whose text is "bad".
  class TFailingLayouter : public TReportFixtureLayouter {
  public:
    using TReportFixtureLayouter::TReportFixtureLayouter;
    void RenderItem(TMetaItem& Item, std::int32_t Index) override
    {
      // The throw comes before the inherited call, so the failing item adds no row. The cast to a
      // reference would itself throw for an item of another type.
      if (dynamic_cast<TReportFixtureItem&>(Item).Text == "bad") throw EVtException("bad item");
      TReportFixtureLayouter::RenderItem(Item, Index);
    }
  };
  TReportFixtureLayouter layouter(Report->State());
  layouter.SetMeta(&meta);
  layouter.RenderBody();
  // The plain fixture layouter gives "bad" no special meaning, so the same three items first
  // render completely.
  EXPECT_THAT(*Rows, testing::ElementsAre("1|line 1", "2|bad", "3|line 3"));
  EXPECT_EQ(meta.LoadedCount(), 0);

  Rows->clear();
  TFailingLayouter failing(Report->State());
  failing.SetMeta(&meta);
  EXPECT_THAT([&] { failing.RenderBody(); }, testing::ThrowsMessage<EVtException>("bad item"));
  // The exception leaves RenderBody at item 2, so item 3 is not rendered although it is valid.
  EXPECT_THAT(*Rows, testing::ElementsAre("1|line 1"));
  EXPECT_EQ(meta.LoadedCount(), 0) << "the failing item was released";
  meta.StreamRelease();
}

TEST_F(DvReportLayouterTest, StyleSheetHelpersFollowTheStyleKind)
{
  // Cell kind 3 is red on yellow, bold; segment kind 1 italic.
  class TStyledLayouter : public TReportFixtureLayouter {
  public:
    using TReportFixtureLayouter::TReportFixtureLayouter;
    TVtColorStyle CellColorStyles(std::int32_t Kind, bool Mono) const override
    {
      if (Kind != 3) return TReportFixtureLayouter::CellColorStyles(Kind, Mono);
      // The two variants differ on purpose: the monochrome one has black text and no background,
      // which lets the checks below tell which one was used.
      return Mono ? TVtColorStyle{clBlack, clDefault, fssBold} : TVtColorStyle{RGBToColor(255, 0, 0), RGBToColor(255, 255, 0), fssBold};
    }
    TVtColorStyle SegColorStyles(std::int32_t Kind, bool Mono) const override
    {
      return Kind == 1 ? TVtColorStyle{clDefault, clDefault, fssItalic} : TReportFixtureLayouter::SegColorStyles(Kind, Mono);
    }
    std::string HTMLCellNames(std::int32_t Kind) const override { return Kind == 3 ? "Changed" : ""; }
    std::string HTMLSegNames(std::int32_t Kind) const override { return Kind == 1 ? "Em" : ""; }
  };
  TReportState& state = Report->State();
  state.SetOutputFormat(ofHTML);
  TStyledLayouter layouter(state);
  std::vector<std::string> lines;
  // In the colour kind the rule takes its colours and bold from CellColorStyles and ends with the
  // last argument. Bold is in the style and in the third argument, yet appears once.
  layouter.HTMLCellBuild(3, lines, "font-weight: bold; ", "text-decoration: none; ");
  layouter.HTMLSegBuild(1, lines, "");
  // A placeholder is the kind's name between dollar signs. The bare "Changed" in the selector
  // stays, and each replace call fills only the placeholder of its own kind.
  std::string line = "td.Changed { $Changed$} .Em { $Em$}";
  layouter.HTMLCellReplace(3, line);
  layouter.HTMLSegReplace(1, line);
  EXPECT_THAT(lines, testing::ElementsAre(
                         "td.Changed { color: #FF0000; background-color: #FFFF00; font-weight: bold; text-decoration: none; }",
                         ".Em { font-style: italic; }"));
  EXPECT_EQ(line, "td.Changed { color: #FF0000; background-color: #FFFF00; font-weight: bold; } .Em { font-style: italic; }");

  // The existing layouter follows this change, so the style kind is read at each call and no new
  // layouter is needed.
  state.SetStyleKind(skEmbeddedMono);
  lines.clear();
  // In the monochrome kind the built rule is just the third argument; the black of CellColorStyles
  // is absent. HTMLCellReplace below does use that style and so writes color: #000000 as well.
  layouter.HTMLCellBuild(3, lines, "font-weight: bold; ", "");
  line = "$Changed$";
  layouter.HTMLCellReplace(3, line);
  EXPECT_THAT(lines, testing::ElementsAre("td.Changed { font-weight: bold; }"));
  EXPECT_EQ(line, "color: #000000; font-weight: bold; ");
}
