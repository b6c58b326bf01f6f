// Hex reports of real comparisons: the meta report's rows, gaps and groups,
// the spilled items read back, and each layout written headless as text
// and HTML against its reference file in tests/Hex/reports/ (written anew
// with DV_UPDATE_REFERENCES=1).
#include "HexTestSupport.h"

#include "DvColors.h"
#include "DvVersion.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvReportScript.h"
#include "HexReport.h"
#include "HexSessionState.h"
#include "VtComponent.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

const TFileShowConditions HexReportAll{showNoMod, showLeftMod, showRightMod, showDiffMod};
const TFileShowConditions HexReportDiffs{showLeftMod, showRightMod, showDiffMod};

// The reference file Name of tests/Hex/reports, dates made stable.
void ExpectHexReportReference(const std::string& Name, const std::string& Actual)
{
  static const std::regex produced("(Produced: )[^<\r\n]*");
  const std::string stable = std::regex_replace(Actual, produced, "$1DATE");
  EXPECT_EQ(stable, ReadReferenceFile(std::string(DV_HEX_REPORT_REFERENCES) + "/" + Name, stable))
      << "differs from " << Name;
}

class THexReportTest : public THexTest {
protected:
  THexReportTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~THexReportTest() override
  {
    Report.reset();
    Session.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  void Compare(const TVtBytes& Left, const TVtBytes& Right, TFileShowConditions Filter = HexReportAll,
               std::int32_t GroupBytes = 8, std::int32_t Groups = 2)
  {
    Report.reset();
    Session = Create(File("left.bin", Left), File("right.bin", Right));
    Session->SetTitles(fsLeft, "left.bin");
    Session->SetTitles(fsRight, "right.bin");
    Session->GetState().SetDisplayFilter(Filter);
    Session->GetState().SetGroupByteCount(GroupBytes);
    Session->GetState().SetGroupCount(Groups);
    ASSERT_EQ(Run(*Session), jcsSuccess);
    Report = std::make_unique<TDvReport>(&Owner, THexReportState::ClassRec);
    Report->Init(Session.get());
  }
  THexReportState& State() const { return static_cast<THexReportState&>(Report->State()); }

  std::string Save(TOutputFormat Format, THexLayout Layout, bool Nums = true)
  {
    State().SetOutputFormat(Format);
    State().SetHexLayout(Layout);
    State().SetBools(TReportState::ipIncludeNums, Nums);
    const std::string target = Folder.File("report.out");
    TJobContext context(nullptr);
    TReportJob* job = Report->SaveToFileJobCreate(&context, target);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return ReadTestFile(target);
  }

  // The meta report as the engine builds it, each item read back from the
  // item file: "gap", "sum", or a row "[<>|=]L:offset R:offset|" with the
  // group marks.
  std::vector<std::string> Build()
  {
    Multi = std::make_unique<TMetaMultiReport>();
    Meta = Multi->NewReport();
    {
      const std::scoped_lock lock(Session->LockObject());
      State().BuildMetaReport(nullptr, *Meta, *Session);
    }
    std::vector<std::string> items;
    for (int i = 0; i < Meta->Count(); ++i) {
      TMetaItem& item = Meta->AddRef(i);
      if (dynamic_cast<THexMetaGap*>(&item)) {
        items.push_back("gap");
      } else if (dynamic_cast<THexMetaSummary*>(&item)) {
        items.push_back("sum");
      } else {
        const auto& row = dynamic_cast<THexMetaItem&>(item);
        items.push_back(std::string(row.GroupStart ? (row.HasDiff ? "<>" : "=") : "") + std::to_string(row.Offsets[fsLeft]) +
                        "," + std::to_string(row.Offsets[fsRight]) + (row.GroupEnd ? "|" : ""));
      }
      Meta->Release(i, false);
    }
    return items;
  }

  TTestFolder Settings;
  TComponent Owner{nullptr};
  std::unique_ptr<THexSession> Session;
  std::unique_ptr<TDvReport> Report;
  std::unique_ptr<TMetaMultiReport> Multi;
  std::unique_ptr<TMetaReport> Meta;
};

TVtBytes HexReportBytes(std::size_t Size, std::uint8_t Seed)
{
  TVtBytes bytes(Size);
  for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + (i * 7 + Seed) % 60);
  return bytes;
}

// ---------------------------------------------------------------------------
// The meta report

TEST_F(THexReportTest, RowsGapsAndGroupsOfTheMetaReport)
{
  const TVtBytes base = HexReportBytes(1600, 0);
  const auto changed = [&](std::vector<std::size_t> At) {
    TVtBytes bytes = base;
    for (const std::size_t at : At) bytes[at] ^= 0x40;
    return bytes;
  };
  struct TCase {
    const char* Name;
    TVtBytes Right;
    TFileShowConditions Filter;
    std::vector<std::string> Items;
  } cases[] = {
      // 16 bytes a row; the context 16 rows (one report row) on each side;
      // rows with and without differences make groups of their own.
      {"one difference with its context", changed({800}), HexReportDiffs,
       {"=784,784|", "<>800,800|", "=816,816|", "sum"}},
      {"differences 40 rows apart are two stretches", changed({480, 520}), HexReportDiffs,
       {"=464,464|", "<>480,480|", "=496,496|", "gap", "=504,504|", "<>520,520|", "=536,536|", "sum"}},
      {"differences 20 rows apart are one", changed({480, 500}), HexReportDiffs,
       {"=464,464|", "<>480,480", "496,496|", "=512,512|", "sum"}},
      {"equal files, all rows: one group", base, HexReportAll, {}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Compare(base, c.Right, c.Filter);
    const std::vector<std::string> items = Build();
    if (c.Items.empty()) {
      ASSERT_EQ(items.size(), 101u);
      EXPECT_EQ(items.front(), "=0,0");
      EXPECT_EQ(items[99], "1584,1584|");
      EXPECT_EQ(items.back(), "sum");
    } else {
      EXPECT_EQ(items, c.Items);
    }
  }
}

// With the selection option only the selected map rows are reported, each
// range a stretch of its own with a gap between; the summary counts all.
TEST_F(THexReportTest, SelectedRangesAreReportedWithGapsBetween)
{
  const TVtBytes base = HexReportBytes(1600, 0);
  TVtBytes right = base;
  right[40] ^= 0x40;
  Compare(base, right);
  State().MapSelection = {{0, 31}, {100, 120}, {1590, 5000}};
  State().SetBools(TReportState::ipSelectionOnly, true);
  EXPECT_EQ(Build(), (std::vector<std::string>{"=0,0", "16,16|", "gap", "=100,100", "116,116|", "gap", "=1590,1590|", "sum"}));
  const THexMetaSummary& summary = Meta->AddRefAs<THexMetaSummary>(Meta->Count() - 1);
  EXPECT_EQ(summary.StatAmt(statNo), 1599);
  EXPECT_EQ(summary.StatAmt(statSigDiff), 1);
  Meta->Release(Meta->Count() - 1, false);
}

// Every item written to the item file reads back equal.
TEST_F(THexReportTest, SpilledItemsReadBackEqual)
{
  THexMetaItem item;
  item.HasDiff = true;
  item.GroupStart = true;
  item.Offsets = {std::int64_t{5} << 33, -1};
  item.Segs[fsLeft] = {{"ab", "61 62", HexSegEqual}, {".", " FF", HexSegDiff}};
  item.Segs[fsRight] = {{"   ", "        ", HexSegFiller}};
  TMemoryStream stream;
  item.Save(stream);
  stream.SetPosition(0);
  THexMetaItem back;
  back.Load(stream);
  EXPECT_EQ(back.HasDiff, item.HasDiff);
  EXPECT_EQ(back.GroupStart, item.GroupStart);
  EXPECT_EQ(back.GroupEnd, item.GroupEnd);
  EXPECT_EQ(back.Offsets, item.Offsets);
  EXPECT_EQ(back.Segs, item.Segs);

  THexMetaSummary summary;
  summary.Counts = {std::int64_t{1} << 40, 2, 3, 4};
  TMemoryStream summaryStream;
  summary.Save(summaryStream);
  summaryStream.SetPosition(0);
  THexMetaSummary summaryBack;
  summaryBack.Load(summaryStream);
  EXPECT_EQ(summaryBack.Counts, summary.Counts);
  EXPECT_EQ(summaryBack.StatAmt(statNo), std::int64_t{1} << 40);
  EXPECT_EQ(summaryBack.StatAmt(statSigDiff), 4);
  EXPECT_EQ(summaryBack.StatAmt(statInsigDiff), 0);
}

// ---------------------------------------------------------------------------
// The layouts

TEST_F(THexReportTest, LayoutsMatchTheirReferenceFiles)
{
  // 40 bytes: a non-printable byte, a changed byte, the right side longer
  // by 3 bytes inserted, and the left side's last bytes alone.
  TVtBytes left = HexReportBytes(40, 3), right = left;
  left[2] = 0x07;
  right[2] = 0x07;
  left[5] = 0xE9;
  right[9] = 'Z';
  right.insert(right.begin() + 20, {'x', 'y', 'z'});
  right.resize(right.size() - 6);
  Compare(left, right);
  struct TCase {
    const char* Name;
    TOutputFormat Format;
    THexLayout Layout;
    bool Nums;
  } cases[] = {
      {"sidebyside.txt", ofPlainText, THexLayout::layoutSideBySide, true},
      {"sidebyside-nonums.txt", ofPlainText, THexLayout::layoutSideBySide, false},
      {"sidebyside.html", ofHTML, THexLayout::layoutSideBySide, true},
      {"interleaved.txt", ofPlainText, THexLayout::layoutInterleaved, true},
      {"summary.txt", ofPlainText, THexLayout::layoutSummary, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectHexReportReference(c.Name, Save(c.Format, c.Layout, c.Nums));
  }
}

// The summary of two equal 100-byte files is one line; an empty
// comparison prints no rows and no summary line.
TEST_F(THexReportTest, SummariesCountOnlyWhatIsThere)
{
  const TVtBytes same = HexReportBytes(100, 1);
  Compare(same, same);
  const std::string summary = Save(ofPlainText, THexLayout::layoutSummary);
  // The body is the one line after the file names.
  const std::size_t body = summary.find('\n', summary.find("Right file:"));
  ASSERT_NE(body, std::string::npos) << summary;
  EXPECT_EQ(summary.substr(body + 1), "100 same byte(s)\n") << summary;

  Compare({}, {});
  EXPECT_EQ(Build(), (std::vector<std::string>{"sum"}));
  const std::string empty = Save(ofPlainText, THexLayout::layoutSummary);
  EXPECT_EQ(empty.find("byte(s)"), std::string::npos) << empty;
  const std::string rows = Save(ofPlainText, THexLayout::layoutSideBySide);
  EXPECT_EQ(rows.find("00000000"), std::string::npos) << rows;
}

// The folder script's command names the hex report kind, its state class
// and the layouts by their words.
TEST_F(THexReportTest, TheScriptCommandSetsTheLayoutByItsWord)
{
  const TReportScriptKind* kind = ReportScriptKindOf("hex-report");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Kind, "hex");
  EXPECT_EQ(kind->StateClass, &THexReportState::ClassRec);
  EXPECT_EQ(*kind->SessionClass, HexCompareSessionClass);
  THexReportState state;
  kind->Init(state);
  std::string warning;
  for (const auto& [word, layout] : {std::pair{"interleaved", THexLayout::layoutInterleaved},
                                     std::pair{"summary", THexLayout::layoutSummary},
                                     std::pair{"side-by-side", THexLayout::layoutSideBySide}}) {
    ASSERT_TRUE(kind->ParseArg(state, word, ratLayout, warning)) << word;
    EXPECT_EQ(state.Layout(), layout) << word;
  }
  EXPECT_FALSE(kind->ParseArg(state, "patch", ratLayout, warning));
  ASSERT_TRUE(kind->ParseArg(state, "display-mismatches", ratOption, warning));
  EXPECT_EQ(state.DisplayFilter(), HexReportDiffs);
  EXPECT_TRUE(warning.empty());
}

}  // namespace
