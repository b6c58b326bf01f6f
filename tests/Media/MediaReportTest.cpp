// Media reports over real Media Compare sessions run without a view: the
// side-by-side and summary layouts against their reference files in
// tests/Media/reports/, the tree cues and box images of the rows, the
// display filter, the info lines, and the meta item's stream form.
#include "MediaTestSupport.h"

#include "DvColors.h"
#include "DvPrefs.h"
#include "DvReport.h"
#include "MediaReport.h"
#include "VtComponent.h"
#include "VtStreams.h"

#include <cstdlib>
#include <regex>

namespace {

// The reference file Name; DV_UPDATE_REFERENCES=1 writes Actual there instead.
void ExpectMediaReportReference(const std::string& Name, const std::string& Actual)
{
  const std::string path = std::string(DV_MEDIA_REPORT_REFERENCES) + "/" + Name;
  if (const char* update = std::getenv("DV_UPDATE_REFERENCES"); update && std::string(update) == "1")
    WriteTestFile(path, Actual);
  EXPECT_EQ(Actual, ReadTestFile(path)) << "differs from " << Name;
}

std::string StableTimes(const std::string& Text)
{
  static const std::regex produced("(Produced: )[^<\r\n]*");
  return std::regex_replace(Text, produced, "$1DATE");
}

const std::string ReportAudio(300, '\x55');

}  // namespace

class TMediaReportTest : public TMediaTest {
protected:
  TMediaReportTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~TMediaReportTest() override
  {
    Report.reset();
    Session.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  // Compares the files, titled "left.mp3" and "right.mp3" (a run without a
  // view expands every row; Collapse folds the top-level rows), and makes a
  // report on the comparison.
  void Compare(const std::string& Left, const std::string& Right, bool Collapse = false)
  {
    Report.reset();
    Session = Create(File("left.mp3", Left), File("right.mp3", Right));
    Session->SetTitles(fsLeft, "left.mp3");
    Session->SetTitles(fsRight, "right.mp3");
    std::string error;
    ASSERT_TRUE(Session->Generate(NewContext(), genCompareFull, error)) << error;
    TMediaMapTree& map = Session->GetMap();
    for (int i = 0; Collapse && i < TVtMapTree::ChildCount(map.Root()); ++i)
      map.SetExpanded(TVtMapTree::Child(map.Root(), i), false);
    Report = std::make_unique<TDvReport>(&Owner, TMediaReportState::ClassRec);
    Report->Init(Session.get());
  }
  TMediaReportState& State() const { return static_cast<TMediaReportState&>(Report->State()); }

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
    return StableTimes(ReadTestFile(target));
  }

  // The meta items of the report as built now.
  std::vector<std::unique_ptr<TTagMetaItem>> Items()
  {
    TMetaMultiReport multi;
    std::unique_ptr<TMetaReport> built = multi.NewReport();
    State().BuildMetaReport(nullptr, *built, *Session);
    TMetaReport& meta = multi.Items(multi.Add(std::move(built)));
    meta.StreamAddRef();
    std::vector<std::unique_ptr<TTagMetaItem>> items;
    for (int i = 0; i < meta.Count(); ++i) {
      auto* item = dynamic_cast<TTagMetaItem*>(&meta.AddRef(i));
      if (item) {
        auto copy = std::make_unique<TTagMetaItem>();
        TMemoryStream stream;
        item->Save(stream);
        stream.SetPosition(0);
        copy->Load(stream);
        items.push_back(std::move(copy));
      }
      meta.Release(i, false);
    }
    meta.StreamRelease();
    return items;
  }

  TTestFolder Settings;
  TComponent Owner{nullptr};
  std::unique_ptr<TMediaSession> Session;
  std::unique_ptr<TDvReport> Report;
};

// A pair with same, changed, one-sided and hostile values, in both layouts
// and formats: the values reach HTML escaped and text as written.
TEST_F(TMediaReportTest, TheLayoutsMatchTheirReferences)
{
  Compare(MediaReportPairLeft(), MediaReportPairRight());
  ExpectMediaReportReference("sidebyside.html", Save(ofHTML, layoutSideBySide));
  ExpectMediaReportReference("sidebyside.txt", Save(ofPlainText, layoutSideBySide));
  ExpectMediaReportReference("summary.txt", Save(ofPlainText, layoutSummary));
  const std::string html = Save(ofHTML, layoutSideBySide);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp;x"), std::string::npos);
  EXPECT_NE(Save(ofPlainText, layoutSideBySide).find("<script>&x"), std::string::npos);
}

// Every row counts in the summary; 3 same and 2 important differences are two
// lines in status order. The info lines count the same way.
TEST_F(TMediaReportTest, TheSummaryCountsEveryLeafByStatus)
{
  const std::string same = Id3Text("TIT2", "a") + Id3Text("TALB", "b");
  Compare(Id3Tag(same + Id3Text("TPE1", "x") + Id3Text("TCOM", "y")) + ReportAudio,
          Id3Tag(same + Id3Text("TPE1", "X!") + Id3Text("TCOM", "Y!")) + ReportAudio, true);
  const std::string summary = Save(ofPlainText, layoutSummary);
  const std::size_t sameAt = summary.find("3 same item(s)"), diffAt = summary.find("2 important difference item(s)");
  ASSERT_NE(sameAt, std::string::npos) << summary;
  ASSERT_NE(diffAt, std::string::npos) << summary;
  EXPECT_LT(sameAt, diffAt);
  EXPECT_EQ(TagInfoLines(*Session, State()),
            (std::vector<std::string>{"3 same item(s)", "2 important difference item(s)"}));
}

// With "Differences" collapsed parents without differences go with their
// children; expanded ones show their differing children only.
TEST_F(TMediaReportTest, TheDisplayFilterLeavesOutRowsWithoutDifferences)
{
  Compare(Id3Tag(Id3Text("TIT2", "a") + Id3Text("TPE1", "x")) + ReportAudio,
          Id3Tag(Id3Text("TIT2", "a") + Id3Text("TPE1", "y")) + ReportAudio, true);
  State().SetDisplayFilter(FileCompareFavShowConditions[1]);
  State().SetLayout(layoutSideBySide);
  std::vector<std::string> names;
  for (const auto& item : Items()) names.push_back(item->Names[fsLeft]);
  // The Audio key row holds no difference; Metadata is collapsed.
  EXPECT_EQ(names, std::vector<std::string>{"Metadata"});

  Session->GetMap().ExpandAll(Session->GetMap().Root());
  names.clear();
  for (const auto& item : Items()) names.push_back(item->Names[fsLeft]);
  EXPECT_EQ(names, (std::vector<std::string>{"Metadata", "Artist"}));
}

// A key row only on the left: its box image there, none on the right, style 6
// in both right cells; the last child on a side gets "\".
TEST_F(TMediaReportTest, CuesAndImagesFollowTheSides)
{
  Compare(Id3Tag(Id3Text("TIT2", "a") + Id3Text("TPE1", "x")) + ReportAudio, ReportAudio);
  State().SetLayout(layoutSideBySide);
  const auto items = Items();
  ASSERT_GE(items.size(), 4u);
  const TTagMetaItem& metadata = *items[0];
  EXPECT_EQ(metadata.Names[fsLeft], "Metadata");
  EXPECT_EQ(metadata.Names[fsRight], "");
  EXPECT_FALSE(metadata.IsLeaf);
  // Title, then Artist: the last child on the left; neither on the right.
  EXPECT_EQ(items[1]->Cues, (std::array<std::string, 2>{"+", " "}));
  EXPECT_EQ(items[2]->Cues, (std::array<std::string, 2>{"\\", " "}));
  EXPECT_EQ(items[3]->Names[fsLeft], "Audio");

  TTagSideBySideLayouter layouter(State());
  layouter.RenderItem(const_cast<TTagMetaItem&>(metadata), 0);
  TRenderedRow& row = layouter.GetFontRow(fBody);
  EXPECT_EQ(row.GetCells(TTagSideBySideLayouter::CiName(fsLeft)).ImageIndex, ReportImageBoxMinus);
  EXPECT_EQ(row.GetCells(TTagSideBySideLayouter::CiName(fsRight)).ImageIndex, -1);
  EXPECT_EQ(row.GetCells(TTagSideBySideLayouter::CiName(fsRight)).Kind, FileCellSame);
  EXPECT_EQ(row.GetCells(TTagSideBySideLayouter::CiValue(fsRight)).Kind, FileCellSame);
}

TEST(TagMetaItemTest, SavedAndLoadedItemsAreEqual)
{
  for (const bool withSegs : {false, true}) {
    TTagMetaItem item;
    item.Expanded = true;
    item.IsLeaf = withSegs;
    item.Cues = {"|+", "\\ "};
    item.Names = {"Title", ""};
    if (withSegs) item.Segs[fsLeft] = {{"ab", diffSig}, {"c", diffNo}};
    item.Level = 2;
    item.Mods = TFileMods{modSigDiff};
    item.Stat = statSigDiff;
    TMemoryStream stream;
    item.Save(stream);
    stream.SetPosition(0);
    TTagMetaItem loaded;
    loaded.Load(stream);
    EXPECT_EQ(loaded.Expanded, item.Expanded);
    EXPECT_EQ(loaded.IsLeaf, item.IsLeaf);
    EXPECT_EQ(loaded.Cues, item.Cues);
    EXPECT_EQ(loaded.Names, item.Names);
    for (const TFile2Side side : {fsLeft, fsRight}) {
      ASSERT_EQ(loaded.Segs[side].size(), item.Segs[side].size());
      for (std::size_t i = 0; i < item.Segs[side].size(); ++i) {
        EXPECT_EQ(loaded.Segs[side][i].Text, item.Segs[side][i].Text);
        EXPECT_EQ(loaded.Segs[side][i].Diff, item.Segs[side][i].Diff);
      }
    }
    EXPECT_EQ(loaded.Level, item.Level);
    EXPECT_EQ(loaded.Mods, item.Mods);
    EXPECT_EQ(loaded.Stat, item.Stat);
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}
