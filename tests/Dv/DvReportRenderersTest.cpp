// HTML and plain-text renderers: pages and texts compared byte for byte with
// the reference files in tests/Dv/reports/ (one per feature), escaping of
// every text and link, the report images beside the page, the clipboard, and
// a save that fails or is cancelled keeping the old file.
#include "DvReportRenderers.h"

#include "DvColors.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvReport.h"
#include "DvReportLayouter.h"
#include "DvReportStates.h"
#include "DvSyntaxElements.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvReportTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "TestFiles.h"
#include "VtClipboard.h"
#include "VtComponent.h"
#include "VtFileAPI.h"
#include "VtMainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Cell kind 3 is a changed cell, segment styles 1 and 2 inserted and deleted text.
constexpr std::int32_t RenderKindChanged = 3;

// A file-report layout with a cell kind and two segment kinds of its own and
// style-sheet rules for them.
class TRenderTestLayouter : public TFileBaseLayouter {
public:
  using TFileBaseLayouter::TFileBaseLayouter;

  std::string HTMLCellNames(std::int32_t Kind) const override { return Kind == RenderKindChanged ? "Changed" : ""; }
  std::string HTMLSegNames(std::int32_t Kind) const override { return Kind == 1 ? "Ins" : "Del"; }
  void HTMLStylesheetBuild(std::vector<std::string>& Lines) override
  {
    Lines.emplace_back("td.Changed { background-color: #FFFF00; }");
  }
  void HTMLStylesheetReplace(std::string& Line) override
  {
    Line = VtStringReplace(Line, "$Changed$", "background-color: #FFFF00; ");
  }
  bool SuppressTitle() const override { return Suppress; }

  bool Suppress = false;
};

namespace {

struct TRenderCellSpec {
  TContentAlign Align = caLeft;
  std::vector<std::pair<std::string, std::int32_t>> Segs;  // text and style
  std::int32_t Kind = 0;
  std::string Link;
  std::int32_t ImageIndex = -1;
  std::int32_t LineImageCount = 0;
};

std::unique_ptr<TRenderedRow> RenderTestRow(std::initializer_list<TRenderCellSpec> Cells,
                                            TRenderedRowTreatment Treatment = rowNormal)
{
  auto row = std::make_unique<TRenderedRow>();
  row->Treatment = Treatment;
  for (const TRenderCellSpec& spec : Cells) {
    auto cell = std::make_unique<TRenderedCell>();
    cell->Align = spec.Align;
    cell->Kind = spec.Kind;
    cell->Link = spec.Link;
    cell->ImageIndex = spec.ImageIndex;
    cell->LineImageCount = spec.LineImageCount;
    for (const auto& [text, style] : spec.Segs) TLayouter::CellAddSeg(*cell, text, style);
    row->Add(std::move(cell));
  }
  return row;
}

// A cell of one plain segment.
TRenderCellSpec RenderText(std::string Text, TContentAlign Align = caLeft)
{
  TRenderCellSpec spec;
  spec.Align = Align;
  spec.Segs.emplace_back(std::move(Text), 0);
  return spec;
}

// The first bytes of a PNG picture of the given size (all a page needs of it).
std::string RenderTestPng(std::uint8_t Width, std::uint8_t Height)
{
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  png += std::string("\0\0\0", 3) + static_cast<char>(Width) + std::string("\0\0\0", 3) + static_cast<char>(Height);
  png += std::string("\x08\x06\0\0\0\x01\x02\x03\x04", 9);
  return png;
}

std::string ReportReference(const std::string& Name)
{
  const std::string text = ReadTestFile(std::string(DV_REPORT_REFERENCES) + "/" + Name);
  EXPECT_FALSE(text.empty()) << "missing reference " << Name;
  return text;
}

void ExpectReportReference(const std::string& Name, const std::string& Actual, const std::string& Head = {})
{
  EXPECT_EQ(Actual, Head + ReportReference(Name)) << "differs from " << Name;
}

// The head of a page up to its style sheet: the built-in sheet and the test
// layouter's rule ("head.html"); with HTMLWrap off the sheet has the Wrap
// rule, and on the clipboard the page has neither doctype nor charset. Then,
// unless the test has a title of its own, the title block of the default
// title.
enum TRenderHead : std::uint8_t { rhPage, rhNoWrap, rhClipboard, rhOwnTitle };
std::string RenderHeadReference(TRenderHead Kind)
{
  std::string head = ReportReference("head.html");
  if (Kind == rhNoWrap)
    head = VtStringReplace(head, "text-align: right; }\n", "text-align: right; }\n.Wrap { white-space: nowrap; }\n");
  if (Kind == rhClipboard) {
    head = VtStringReplace(head, "<!DOCTYPE HTML>\n", "");
    head = VtStringReplace(head, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n", "");
  }
  if (Kind == rhOwnTitle) return head;
  return head + "<title>File Compare</title>\n</head>\n<body>\n" + (Kind == rhClipboard ? "<!--StartFragment-->\n" : "") +
         "File Compare<br>\nProduced: <br>\n";
}

}  // namespace

// A report with a mixed-report state ("File Compare"), its renderer driven
// directly by the test on the main thread, and a recording clipboard.
class DvReportRenderersTest : public testing::Test {
protected:
  DvReportRenderersTest()
  {
    VtSetClipboardHandler([this](const std::string& Text) {
      Clipboard.push_back(Text);
      ClipboardOnMainThread = ClipboardOnMainThread && VtIsMainThread();
    });
  }
  ~DvReportRenderersTest() override
  {
    VtSetClipboardHandler(nullptr);
    DvSetReportTemplateFolder({});
  }

  template <class T>
  T& Use()
  {
    auto renderer = std::make_unique<T>(Report);
    T& result = *renderer;
    result.SetLayouter(&Layouter);
    Report.SetRenderer(std::move(renderer));
    return result;
  }

  // A page in the test folder: head, what Body renders, table end and foot.
  std::string SaveHTML(const std::function<void(THTMLRenderer&)>& Body)
  {
    THTMLRenderer& renderer = Use<THTMLRenderer>();
    renderer.WriteToFileBegin(Page());
    EXPECT_TRUE(renderer.MultiHeader());
    Body(renderer);
    renderer.TableEnd();
    renderer.MultiFooter();
    renderer.WriteCommit();
    renderer.WriteEnd();
    return ReadTestFile(Page());
  }

  // The same to the clipboard: the text it received.
  std::string CopyHTML(const std::function<void(THTMLRenderer&)>& Body)
  {
    THTMLRenderer& renderer = Use<THTMLRenderer>();
    renderer.WriteToClipboardBegin();
    renderer.MultiHeader();
    Body(renderer);
    renderer.TableEnd();
    renderer.MultiFooter();
    renderer.WriteEnd();
    EXPECT_EQ(Clipboard.size(), 1U);
    return Clipboard.empty() ? std::string() : Clipboard.back();
  }

  // A text report: the rows once measuring when asked, then for real.
  std::string SaveText(const std::function<void(TPlainTextRenderer&)>& Body, bool Measure)
  {
    TPlainTextRenderer& renderer = Use<TPlainTextRenderer>();
    renderer.WriteToFileBegin(Folder.File("report.txt"));
    if (Measure) {
      Layouter.CellMeasuringBegin();
      renderer.MultiHeader();
      Body(renderer);
      Layouter.CellMeasuringEnd();
    }
    renderer.MultiHeader();
    Body(renderer);
    renderer.MultiFooter();
    renderer.WriteCommit();
    renderer.WriteEnd();
    return ReadTestFile(Folder.File("report.txt"));
  }

  std::string Page() const { return Folder.File("report.html"); }

  TTestFolder Folder;
  TDvReport Report{nullptr, TMixedReportState::ClassRec};
  TRenderTestLayouter Layouter{Report.State()};
  std::vector<std::string> Clipboard;
  std::atomic<bool> ClipboardOnMainThread{true};
};

// ---------------------------------------------------------------------------
// HTML pages

// Rows outside any section make no table: each cell a line ending in
// " &nbsp;", each row closed by "<br>".
TEST_F(DvReportRenderersTest, NormalRowsMakeNoTable)
{
  auto first = RenderTestRow({RenderText("Left file: a.txt"), RenderText("Right file: b.txt")});
  auto second = RenderTestRow({RenderText("")});
  const std::string page = SaveHTML([&](THTMLRenderer& R) {
    R.Row(*first);
    R.Row(*second);
    R.Gap();
  });
  ExpectReportReference("normal-rows.html", page, RenderHeadReference(rhPage));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("<table")));
}

// Sections and subsections open one table; each row carries the class of
// its treatment, cells their kind's and alignment's classes, segments their
// style's span; a gap spans the last row's cells.
TEST_F(DvReportRenderersTest, SectionsSubsectionsAndGaps)
{
  TRenderCellSpec changed = RenderText("changed", caRight);
  changed.Kind = RenderKindChanged;
  TRenderCellSpec styled;
  styled.Align = caWrap;
  styled.Segs = {{"keep", 0}, {" new", 1}, {"old ", 2}};
  std::vector<std::unique_ptr<TRenderedRow>> rows;
  rows.push_back(RenderTestRow({RenderText("before the table")}));
  rows.push_back(RenderTestRow({RenderText("#", caRight), RenderText("Text", caWrap)}, rowAll));
  rows.push_back(RenderTestRow({RenderText("1", caRight), styled}, rowBegin));
  rows.push_back(RenderTestRow({RenderText("2", caCenter), changed}, rowMiddle));
  rows.push_back(RenderTestRow({RenderText("3", caRight), RenderText("last")}, rowEnd));
  rows.push_back(RenderTestRow({RenderText("4", caRight), RenderText("sub")}, rowSubAll));
  rows.push_back(RenderTestRow({RenderText("5", caRight), RenderText("sub end")}, rowSubEnd));
  const std::string page = SaveHTML([&](THTMLRenderer& R) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      R.Row(*rows[i]);
      if (i == 4) R.Gap();
    }
    EXPECT_TRUE(R.TableOpen());
    EXPECT_EQ(R.LastRowCellCount(), 2);
  });
  ExpectReportReference("sections.html", page, RenderHeadReference(rhPage));
}

// Tree-line characters become line images, a cell's image comes next; the
// images are written once, beside the page, with their bytes unchanged.
TEST_F(DvReportRenderersTest, ImagesAndTreeLineImages)
{
  const std::int32_t user = Report.AddUserImage("pic", "a picture", RenderTestPng(2, 3), {}, false);
  const std::int32_t scaled = Report.AddUserImage("wide", "scaled", RenderTestPng(200, 10), {}, true);
  TRenderCellSpec tree = RenderText(" |\\+x name");
  tree.LineImageCount = 5;
  tree.ImageIndex = ReportImageBoxPlus;
  TRenderCellSpec picture = RenderText("with picture");
  picture.ImageIndex = user;
  TRenderCellSpec wide = RenderText("");
  wide.ImageIndex = scaled;
  auto first = RenderTestRow({tree, picture}, rowBegin);
  auto second = RenderTestRow({wide, picture}, rowEnd);
  const std::string page = SaveHTML([&](THTMLRenderer& R) {
    R.Row(*first);
    EXPECT_TRUE(R.ImagesWritten());
    // Written once: a file removed now stays away.
    ASSERT_TRUE(VtDeleteFile(Folder.File("DvImages/pic.png")));
    R.Row(*second);
  });
  ExpectReportReference("images.html", page, RenderHeadReference(rhPage));
  EXPECT_THAT(TestFolderNames(Folder.File("DvImages")),
              testing::ElementsAre("BOX_MINUS.png", "BOX_PLUS.png", "LINE_I.png", "LINE_L.png", "LINE_NONE.png",
                                   "LINE_T.png", "wide.png"));
  for (std::int32_t i : {ReportImageBoxPlus, ReportImageLineBase + lineT, scaled})
    EXPECT_EQ(ReadTestFile(Folder.File("DvImages/" + Report.GetImageNames(i) + ".png")), *Report.GetImageBitmaps(i))
        << Report.GetImageNames(i);
}

// Links of the allowed kinds are percent-encoded where needed and escaped as
// attributes; any other address is shown as text.
TEST_F(DvReportRenderersTest, LinksAreWrittenOnlyForSafeAddresses)
{
  auto linked = [](std::string Link, std::string Text) {
    TRenderCellSpec spec = RenderText(std::move(Text));
    spec.Segs.emplace_back(" more", 1);
    spec.Link = std::move(Link);
    return spec;
  };
  auto row = RenderTestRow({linked("https://x/?a=1&b=2", "query"), linked("file:///tmp/a b", "space"),
                            linked("javascript:alert(1)", "script"), linked("sub dir/f%20.txt", "relative"),
                            linked(" JavaScript:alert(2)", "blank"), linked("DATA:text/html,x", "data")},
                           rowAll);
  const std::string page = SaveHTML([&](THTMLRenderer& R) { R.Row(*row); });
  ExpectReportReference("links.html", page, RenderHeadReference(rhPage));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("href=\"javascript")));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("href=\"DATA")));
}

// With HTMLWrap off the built-in sheet has the Wrap rule and every cell of a
// table carries the class.
TEST_F(DvReportRenderersTest, WrapOff)
{
  Report.State().SetBools(TReportState::ipHTMLWrap, false);
  auto header = RenderTestRow({RenderText("#", caRight), RenderText("Text", caWrap)}, rowAll);
  TRenderCellSpec changed = RenderText("x");
  changed.Kind = RenderKindChanged;
  auto body = RenderTestRow({RenderText("1", caRight), changed}, rowAll);
  const std::string page = SaveHTML([&](THTMLRenderer& R) {
    R.Row(*header);
    R.Row(*body);
  });
  ExpectReportReference("nowrap.html", page, RenderHeadReference(rhNoWrap));
}

// A style-sheet template in the template folder replaces the built-in
// sheet: its first "$WRAP$" per line follows HTMLWrap and the layouter fills
// its own placeholders; a template that cannot be read gives no sheet.
TEST_F(DvReportRenderersTest, StyleSheetTemplate)
{
  TTestFolder templates;
  WriteTestFile(templates.File("HTMLColor.css"),
                "td { $WRAP$padding: 2px; }\ntd.Changed { $Changed$$WRAP$}\nbody { $WRAP$$WRAP$}\n");
  WriteTestFile(templates.File("HTMLMono.css"), "mono { $WRAP$}\n");
  DvSetReportTemplateFolder(templates.Path());
  Report.State().SetBools(TReportState::ipHTMLWrap, false);
  auto row = RenderTestRow({RenderText("x")}, rowAll);
  ExpectReportReference("template.html", SaveHTML([&](THTMLRenderer& R) { R.Row(*row); }));

  // Wrapping on: the placeholder goes; the monochrome kind takes its own file.
  Report.State().SetBools(TReportState::ipHTMLWrap, true);
  Report.State().SetStyleKind(skEmbeddedMono);
  const std::string mono = SaveHTML([](THTMLRenderer&) {});
  EXPECT_THAT(mono, testing::HasSubstr("<style>\nmono { }\n</style>\n"));

  // A template that is there but cannot be read: no sheet, no failure.
  ASSERT_EQ(chmod(templates.File("HTMLMono.css").c_str(), 0), 0);
  if (access(templates.File("HTMLMono.css").c_str(), R_OK) != 0) {
    const std::string bare = SaveHTML([](THTMLRenderer&) {});
    EXPECT_THAT(bare, testing::Not(testing::HasSubstr("<style>")));
    EXPECT_THAT(bare, testing::HasSubstr("<title>File Compare</title>"));
  }
}

// Two spaces become "&nbsp; " (twice over, so three become two and a
// space), leading and trailing spaces of a cell and spaces at a span's edge
// become "&nbsp;", a soft hyphen anywhere becomes "-", and a line break
// inside a cell breaks the line.
TEST_F(DvReportRenderersTest, SpaceAndSoftHyphenRules)
{
  TRenderCellSpec spans;
  spans.Segs = {{"a ", 0}, {" b", 1}, {"c ", 2}, {" d", 0}};
  auto row = RenderTestRow({RenderText(" a  b   c "), spans, RenderText("co\xC2\xADop\r\nnext")}, rowAll);
  Report.State().SetStrs(TReportState::ipTitle, "Soft\xC2\xADhyphen");
  ExpectReportReference("spaces.html", SaveHTML([&](THTMLRenderer& R) { R.Row(*row); }),
                        RenderHeadReference(rhOwnTitle));
}

// The title (also in <title>), cells and image cues and names are escaped;
// bytes that are no UTF-8 show as U+FFFD.
TEST_F(DvReportRenderersTest, EveryTextIsEscaped)
{
  Report.State().SetStrs(TReportState::ipTitle, "<script>alert(\"t&t\")</script> \xFF");
  const std::int32_t image = Report.AddUserImage("x&y", "<script>&\"", RenderTestPng(1, 1), {}, false);
  TRenderCellSpec cell = RenderText("<script>alert(1)</script> & \"q\"");
  cell.ImageIndex = image;
  auto row = RenderTestRow({cell}, rowAll);
  const std::string page = SaveHTML([&](THTMLRenderer& R) { R.Row(*row); });
  ExpectReportReference("escaping.html", page, RenderHeadReference(rhOwnTitle));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("<script>")));
  EXPECT_TRUE(VtFileExists(Folder.File("DvImages/x&y.png")));
}

// The clipboard gets the page without doctype and charset, the body between
// the fragment comments, and no image files are written.
TEST_F(DvReportRenderersTest, ClipboardPage)
{
  TRenderCellSpec cell = RenderText("boxed");
  cell.ImageIndex = ReportImageBoxMinus;
  auto row = RenderTestRow({cell, RenderText("second")}, rowAll);
  bool imagesWritten = true;
  const std::string text = CopyHTML([&](THTMLRenderer& R) {
    R.Row(*row);
    imagesWritten = R.ImagesWritten();
  });
  ExpectReportReference("clipboard.html", text, RenderHeadReference(rhClipboard));
  EXPECT_FALSE(imagesWritten);
  EXPECT_FALSE(VtDirExists("DvImages"));
  EXPECT_TRUE(ClipboardOnMainThread);
}

// The title block is left out when the layouter suppresses it.
TEST_F(DvReportRenderersTest, SuppressedTitle)
{
  Layouter.Suppress = true;
  const std::string page = SaveHTML([](THTMLRenderer&) {});
  EXPECT_THAT(page, testing::HasSubstr("<title>File Compare</title>\n</head>\n<body>\n</body>\n</html>\n"));
}

// ---------------------------------------------------------------------------
// Plain text

// Cells are padded to their column's width by alignment (as a layouter
// does, one body row is filled again for every line), a body cell sharing
// its header cell's width; a single-cell row is not padded; trailing blanks
// go. Measured first, every row has the final widths.
TEST_F(DvReportRenderersTest, TextPaddingByAlignmentAfterMeasuring)
{
  auto header = RenderTestRow({RenderText("#", caRight), RenderText("Text", caWrap), RenderText("Mid", caCenter)},
                              rowAll);
  auto body = RenderTestRow({RenderText("", caRight), RenderText("", caLeft), RenderText("", caCenter)});
  body->GetCells(0).HeaderCell = &header->GetCells(0);
  body->GetCells(1).HeaderCell = &header->GetCells(1);
  auto single = RenderTestRow({RenderText("single cell  ")});
  const std::vector<std::vector<std::string>> lines = {
      {"A", "bc", "m"}, {"Num", "x", "mid"}, {"1", "", "wider"}, {"12345", "t", ""}};
  auto renderAll = [&](TPlainTextRenderer& R) {
    R.Row(*header);
    for (const auto& line : lines) {
      body->ClearSegs();
      for (std::size_t c = 0; c < line.size(); ++c)
        TLayouter::CellAddSeg(body->GetCells(static_cast<std::int32_t>(c)), line[c], 0);
      R.Row(*body);
    }
    R.Row(*single);
  };
  ExpectReportReference("padding.txt", SaveText(renderAll, true));
  EXPECT_EQ(header->GetCells(0).MaxWidth, 5);
  EXPECT_EQ(header->GetCells(2).MaxWidth, 3) << "an unlinked body cell keeps its own width";

  // Without measuring the widths grow while the rows are written.
  for (TRenderedRow* row : {header.get(), body.get()})
    for (std::int32_t c = 0; c < row->GetCount(); ++c) row->GetCells(c).MaxWidth = 0;
  EXPECT_THAT(SaveText(renderAll, false), testing::HasSubstr("\n# Text Mid\n----------\nA bc   m\n"));
}

// A section's last row is followed by a rule as wide as its columns and the
// separators (10 + 20 + 1 = 31); a gap repeats it; rows end as they ask.
TEST_F(DvReportRenderersTest, TextRulesAndGaps)
{
  auto header = RenderTestRow({RenderText("0123456789"), RenderText("01234567890123456789")}, rowBegin);
  auto last = RenderTestRow({RenderText("a"), RenderText("b")}, rowEnd);
  last->GetCells(0).HeaderCell = &header->GetCells(0);
  last->GetCells(1).HeaderCell = &header->GetCells(1);
  auto crlf = RenderTestRow({RenderText("crlf")});
  crlf->LineEnding = leCRLF;
  auto none = RenderTestRow({RenderText("no end")});
  none->LineEnding = leNone;
  std::int32_t ruleWidth = 0;
  const std::string text = SaveText(
      [&](TPlainTextRenderer& R) {
        R.Row(*header);
        R.Row(*last);
        ruleWidth = R.LastRuleWidth();
        R.Gap();
        R.Row(*crlf);
        R.Row(*none);
      },
      true);
  EXPECT_EQ(ruleWidth, 31);
  ExpectReportReference("rules.txt", text);
}

// Each line ending writes its characters; nothing is written while the
// layouter measures.
TEST_F(DvReportRenderersTest, LineEndingsAndMeasuringSilence)
{
  const std::vector<std::pair<TVtLineEnding, std::string>> cases = {
      {leNone, "x"}, {leFake, "x"}, {leCRLF, "x\r\n"}, {leLF, "x\n"}, {leCR, "x\r"}, {leCRCRLF, "x\r\r\n"}};
  for (const auto& [ending, expected] : cases) {
    SCOPED_TRACE(static_cast<int>(ending));
    TPlainTextRenderer& renderer = Use<TPlainTextRenderer>();
    renderer.WriteToFileBegin(Folder.File("line.txt"));
    Layouter.CellMeasuringBegin();
    renderer.WriteLine("measured", ending);
    Layouter.CellMeasuringEnd();
    renderer.WriteLine("x", ending);
    renderer.WriteCommit();
    renderer.WriteEnd();
    EXPECT_EQ(ReadTestFile(Folder.File("line.txt")), expected);
  }
}

// ---------------------------------------------------------------------------
// The output file

// A save that fails half-way, or whose rename fails, keeps the old file and
// leaves no new file behind; a save that succeeds keeps the old file's mode.
TEST_F(DvReportRenderersTest, FailedSaveKeepsTheOldFile)
{
  WriteTestFile(Page(), "old report");
  ASSERT_EQ(chmod(Page().c_str(), 0640), 0);
  auto row = RenderTestRow({RenderText("new")});

  THTMLRenderer& renderer = Use<THTMLRenderer>();
  try {
    renderer.WriteToFileBegin(Page());
    renderer.MultiHeader();
    renderer.Row(*row);
    throw EAbort("half-way");
  } catch (const EAbort&) {
    renderer.WriteEnd();
  }
  EXPECT_EQ(ReadTestFile(Page()), "old report");
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("report.html"));

  VtReplaceFileFaultHook = [](TVtReplaceStep Step) { return Step == rsRename ? EIO : 0; };
  THTMLRenderer& failing = Use<THTMLRenderer>();
  failing.WriteToFileBegin(Page());
  failing.MultiHeader();
  EXPECT_THAT([&] { failing.WriteCommit(); }, testing::Throws<EFCreateError>());
  failing.WriteEnd();
  VtReplaceFileFaultHook = nullptr;
  EXPECT_EQ(ReadTestFile(Page()), "old report");
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("report.html"));

  const std::string page = SaveHTML([&](THTMLRenderer& R) { R.Row(*row); });
  EXPECT_THAT(page, testing::HasSubstr("new &nbsp;"));
  struct stat st {};
  ASSERT_EQ(stat(Page().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("report.html"));
}

// A new file gets the mode any new file gets; a file that cannot be made
// raises at once.
TEST_F(DvReportRenderersTest, NewFileModeAndCreateFailure)
{
  const mode_t mask = umask(022);
  SaveHTML([](THTMLRenderer&) {});
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(Page().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644U);

  THTMLRenderer& renderer = Use<THTMLRenderer>();
  EXPECT_THAT([&] { renderer.WriteToFileBegin(Folder.File("missing/report.html")); },
              testing::ThrowsMessage<EFCreateError>(testing::HasSubstr("missing/report.html")));
}

// A copy that fails leaves the clipboard alone; one rendered on a worker
// thread without a job reaches the clipboard on the main thread.
TEST_F(DvReportRenderersTest, ClipboardHandOff)
{
  auto row = RenderTestRow({RenderText("text")});
  TPlainTextRenderer& renderer = Use<TPlainTextRenderer>();
  renderer.WriteToClipboardBegin();
  try {
    renderer.Row(*row);
    throw EAbort("failed");
  } catch (const EAbort&) {
    renderer.WriteEnd();
  }
  EXPECT_THAT(Clipboard, testing::IsEmpty());

  std::atomic<bool> done{false};
  std::thread worker([&] {
    renderer.WriteToClipboardBegin();
    renderer.MultiHeader();
    renderer.Row(*row);
    renderer.WriteEnd();
    done = true;
  });
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_THAT(Clipboard, testing::ElementsAre("File Compare\nProduced: \ntext\n"));
  EXPECT_TRUE(ClipboardOnMainThread);
}

// A refused address is written to the log of the report job's context.
TEST_F(DvReportRenderersTest, RefusedLinkIsLogged)
{
  TComponent owner(nullptr);
  auto* log = new TDvLog(&owner);
  log->SetEnabled(true);
  log->SetIncludes(liWarning, true);
  TJobContext context(&owner);
  Report.SaveToFileJobCreate(&context, Page());
  TRenderCellSpec cell = RenderText("x");
  cell.Link = "javascript:alert(1)";
  auto row = RenderTestRow({cell});
  SaveHTML([&](THTMLRenderer& R) { R.Row(*row); });
  ASSERT_EQ(log->Count(), 1);
  EXPECT_EQ(log->Items(0).MessageType, lmtWarning);
  EXPECT_THAT(log->Items(0).Text, testing::HasSubstr("\"javascript:alert(1)\""));
}

// ---------------------------------------------------------------------------
// Through the report component's output jobs

// The fixture report kind over a file session, saved and copied by jobs.
class DvReportRenderersJobTest : public TDvSettingsFolderTest {
protected:
  DvReportRenderersJobTest()
  {
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    Report = std::make_unique<TDvReport>(nullptr, TReportFixtureState::ClassRec);
    for (int i = 1; i <= 12; ++i) State().Lines.push_back(i == 2 ? "a longer <second> line" : "line " + std::to_string(i));
    Report->Init(&Session);
    VtSetClipboardHandler([this](const std::string& Text) { Clipboard.emplace_back(Text, VtIsMainThread()); });
  }
  ~DvReportRenderersJobTest() override
  {
    VtSetClipboardHandler(nullptr);
    Report.reset();
    ColorsManager.reset();
    DvInstallSyntaxElementCodes();
    StateManager.reset();
  }

  TReportFixtureState& State() { return static_cast<TReportFixtureState&>(Report->State()); }

  void RunJob(TJobContext& Context)
  {
    Context.Run();
    EXPECT_TRUE(Context.WaitFor());
    EXPECT_EQ(Context.Status(), jcsSuccess);
  }

  // Saves the report in Format by a job; the file's bytes.
  std::string SaveByJob(TOutputFormat Format, const std::string& Name)
  {
    State().SetOutputFormat(Format);
    TJobContext context(nullptr);
    Report->SaveToFileJobCreate(&context, Folder.File(Name));
    RunJob(context);
    return ReadTestFile(Folder.File(Name));
  }

  TFileTestSession Session;
  std::unique_ptr<TDvReport> Report;
  std::vector<std::pair<std::string, bool>> Clipboard;  // text, set on the main thread
};

// A text report is measured before it is written: the first rows are
// already padded to the widths of the last ones. The clipboard gets the same
// text, on the main thread.
TEST_F(DvReportRenderersJobTest, TextReportIsMeasuredFirst)
{
  const std::string text = SaveByJob(ofPlainText, "report.txt");
  EXPECT_THAT(text, testing::StartsWith(State().GetUseTitle() + "\nProduced: " + Report->Meta()->Produced + "\n"));
  EXPECT_THAT(text, testing::HasSubstr("\n # Text\n"));
  EXPECT_THAT(text, testing::HasSubstr("\n 1 line 1\n 2 a longer <second> line\n"));
  EXPECT_THAT(text, testing::HasSubstr("\n12 line 12\n" + std::string(25, '-') + "\n"));

  TJobContext copy(nullptr);
  Report->CopyToClipboardJobCreate(&copy);
  RunJob(copy);
  ASSERT_EQ(Clipboard.size(), 1U);
  EXPECT_EQ(Clipboard[0].first, text);
  EXPECT_TRUE(Clipboard[0].second);
}

// The page of the same report escapes the item texts.
TEST_F(DvReportRenderersJobTest, HTMLReportEscapesItemTexts)
{
  const std::string page = SaveByJob(ofHTML, "report.html");
  EXPECT_THAT(page, testing::HasSubstr("a longer &lt;second&gt; line"));
  EXPECT_THAT(page, testing::HasSubstr("<table class=\"fc\""));
  EXPECT_THAT(page, testing::EndsWith("</table>\n<br>\n</body>\n</html>\n"));
}
