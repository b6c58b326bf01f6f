// The text report state and its meta report: which rows of a real Text
// Compare are reported, how they group into sections and gaps, their line
// numbers and text, the line counts, the options that drop a built meta
// report, and the registrations.
#include "TextReport.h"

#include "DvColors.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvVersion.h"
#include "DvState.h"
#include "TestFiles.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtComponent.h"
#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Counts the meta reports a state drops.
class TTextReportTestOwner : public IReportStateOwner {
public:
  void MetaClear() override { ++Clears; }
  int Clears = 0;
};

// One side of a row: its line number, "-" in front for a missing side.
std::string TextReportTestSide(const TTextMetaItem& Item, TFile2Side Side)
{
  return (Item.Missing[Side] ? "-" : "") + std::to_string(Item.LineNum[Side]);
}

const TFileShowConditions TextReportTestAll = FileCompareFavShowConditions[favCompareAll];
const TFileShowConditions TextReportTestDiff = FileCompareFavShowConditions[favDiff];

}  // namespace

class TTextReportTest : public ::testing::Test {
protected:
  // Compares the two texts (lines, each ended by LF) in a Text Compare.
  void Compare(const std::vector<std::string>& Left, const std::vector<std::string>& Right)
  {
    CompareText(Join(Left), Join(Right));
  }
  // A comparison whose side fails to load (Ok false) keeps what it read.
  void CompareText(const std::string& Left, const std::string& Right, bool CompareEndings = false, bool Ok = true)
  {
    WriteTestFile(Folder.File("left.txt"), Left);
    WriteTestFile(Folder.File("right.txt"), Right);
    Session = std::make_unique<TTextCompareSession>();
    TLineAlignDef def = Session->GetRules().AlignDef();
    def.AlignKind = AlignKind;
    Session->GetRules().SetAlignDef(def);
    Session->GetRules().SetCompareEndings(CompareEndings);
    Session->SetSpecs(fsLeft, Folder.File("left.txt"));
    Session->SetSpecs(fsRight, Folder.File("right.txt"));
    TJobContext context(nullptr);
    std::string error;
    ASSERT_EQ(Session->Generate(&context, genCompareFull, error), Ok) << error;
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    if (!Setup) return;
    // The formats are opened by the first run: changed then, and run again.
    Setup(*Session);
    ASSERT_EQ(Session->Generate(&context, genCompareFull, error), Ok) << error;
    context.Run();
    ASSERT_TRUE(context.WaitFor());
  }
  static std::string Join(const std::vector<std::string>& Lines)
  {
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    return text;
  }

  // Builds State's meta report of the session as the engine does (under the
  // session lock) and answers its items, each read back from the item file:
  // "gap", "sum", or a row "left,right" with "[token]" in front for a
  // section's first item (its SectionKind) and "|" after the last of a
  // section.
  std::vector<std::string> Build(TTextReportState& State, IReportStateOwner* Report = nullptr)
  {
    Meta.reset();
    Multi = std::make_unique<TMetaMultiReport>();
    Meta = Multi->NewReport();
    {
      std::lock_guard lock(Session->LockObject());
      State.BuildMetaReport(Report, *Meta, *Session);
    }
    std::vector<std::string> items;
    for (int i = 0; i < Meta->Count(); ++i) {
      TMetaItem& item = Meta->AddRef(i);
      if (dynamic_cast<TTextMetaGap*>(&item)) {
        items.push_back("gap");
      } else if (dynamic_cast<TTextMetaSummary*>(&item)) {
        items.push_back("sum");
      } else {
        const auto& row = dynamic_cast<TTextMetaItem&>(item);
        std::string text;
        if (const auto* first = dynamic_cast<const TTextMetaSectionFirstItem*>(&row))
          text = "[" + StatToTokenStr(first->SectionKind) + "]";
        text += TextReportTestSide(row, fsLeft) + "," + TextReportTestSide(row, fsRight);
        if (row.LastInSection) text += "|";
        items.push_back(text);
      }
      Meta->Release(i, false);
    }
    return items;
  }
  // Item Index of the last build, as a copy.
  template <class T>
  std::unique_ptr<T> Item(int Index)
  {
    auto copy = std::make_unique<T>();
    T& item = Meta->AddRefAs<T>(Index);
    TMemoryStream stream;
    item.Save(stream);
    Meta->Release(Index, false);
    stream.SetPosition(0);
    copy->Load(stream);
    return copy;
  }
  std::unique_ptr<TTextMetaSummary> Summary() { return Item<TTextMetaSummary>(Meta->Count() - 1); }

  TTestFolder Folder;
  std::unique_ptr<TTextCompareSession> Session;
  TDvAlignKind AlignKind = alignQuick;
  // Changes the session's settings after its first comparison.
  std::function<void(TTextCompareSession&)> Setup;
  std::unique_ptr<TMetaMultiReport> Multi;
  std::unique_ptr<TMetaReport> Meta;
};

// Which rows are reported, as sections and gaps: the display filter with
// and without context, the context merging blocks, the closing
// end-of-file row.
TEST_F(TTextReportTest, RowsSectionsAndGapsOfTheMetaReport)
{
  const std::vector<std::string> six = {"1", "2", "3", "4", "5", "6"};
  std::vector<std::string> sixLeft = {"a"}, sixRight = {"p"};
  sixLeft.insert(sixLeft.end(), six.begin(), six.end());
  sixRight.insert(sixRight.end(), six.begin(), six.end());
  std::vector<std::string> sevenLeft = sixLeft, sevenRight = sixRight;
  sevenLeft.push_back("7");
  sevenRight.push_back("7");
  sixLeft.push_back("b");
  sixRight.push_back("q");
  sevenLeft.push_back("b");
  sevenRight.push_back("q");

  struct TCase {
    const char* Name;
    std::vector<std::string> Left, Right;
    TFileShowConditions Filter;
    bool ShowContext;
    std::int32_t Context;
    std::vector<std::string> Items;
  } cases[] = {
      {"an empty comparison holds only the summary", {}, {}, TextReportTestAll, false, 3, {"sum"}},
      {"the closing end-of-file row is left out", {"a", "b"}, {"a", "b"}, TextReportTestAll, false, 3,
       {"[=]1,1", "2,2|", "sum"}},
      {"6 same rows between two differences: one run", sixLeft, sixRight, TextReportTestDiff, true, 3,
       {"[<>]1,1|", "[=]2,2", "3,3", "4,4", "5,5", "6,6", "7,7|", "[<>]8,8|", "sum"}},
      {"7 same rows: two blocks with 3 + 3 context rows and a gap", sevenLeft, sevenRight, TextReportTestDiff, true,
       3, {"[<>]1,1|", "[=]2,2", "3,3", "4,4|", "gap", "[=]6,6", "7,7", "8,8|", "[<>]9,9|", "sum"}},
      {"context 0: a gap between every two blocks", {"a", "1", "b", "2", "c"}, {"p", "1", "q", "2", "r"},
       TextReportTestDiff, false, 3, {"[<>]1,1|", "gap", "[<>]3,3|", "gap", "[<>]5,5|", "sum"}},
      {"same rows only", {"a", "1", "b"}, {"p", "1", "q"}, FileCompareFavShowConditions[favSame], true, 3,
       {"[=]2,2|", "sum"}},
      {"left orphans at the top and below line 12", {"x", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "y"},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, TextReportTestDiff, false, 3,
       {"[+-]1,-0|", "gap", "[+-]14,-12|", "sum"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Compare(c.Left, c.Right);
    TTextReportState state;
    state.SetDisplayFilter(c.Filter);
    state.SetShowContext(c.ShowContext);
    state.SetContextLines(c.Context);
    EXPECT_EQ(Build(state), c.Items);
  }
  // The context rows after the gap open a section where the map has none.
  Compare(sevenLeft, sevenRight);
  EXPECT_FALSE(Session->GetMap().GetSectionTransition(5, false));
}

// A section of left orphans followed by a changed row is a changed section,
// also on its first item, which was written before the change came.
TEST_F(TTextReportTest, ASectionOfOrphansAndChangesIsAChangedSection)
{
  // With line endings compared, the lines the aligner pairs after the
  // orphans differ by their ending.
  CompareText("same\norphan one\norphan two\nchanged\r\nlast\n", "same\nchanged\nlast\n", true);
  TTextReportState state;
  state.SetDisplayFilter(TextReportTestDiff);
  const std::vector<std::string> items = Build(state);
  ASSERT_EQ(items.size(), 4u) << testing::PrintToString(items);
  EXPECT_THAT(items[0], testing::StartsWith("[<>]"));
  EXPECT_THAT(items[2], testing::EndsWith("|"));
  const auto first = Item<TTextMetaSectionFirstItem>(0);
  const auto second = Item<TTextMetaItem>(1);
  EXPECT_EQ(first->Stat, statSigLeft) << "the section opens with orphans";
  EXPECT_EQ(second->Stat, statSigLeft);
  EXPECT_EQ(first->SectionKind, statSigDiff);
}

// Text: tabs to the next multiple of the tab size in DisplayStr, other
// control characters U+25A1; RawStr as in the file.
TEST_F(TTextReportTest, TabsAndControlCharactersOfTheDisplayText)
{
  Compare({"abc\tx\fy", "\tz"}, {"abc\tx\fy", "\tz"});
  TTextReportState state;
  ASSERT_EQ(Build(state), (std::vector<std::string>{"[=]1,1", "2,2|", "sum"}));
  const auto row = Item<TTextMetaSectionFirstItem>(0);
  std::string display, raw;
  for (const TTextMetaSeg& seg : row->Segs[fsRight]) {
    display += seg.DisplayStr;
    raw += seg.RawStr;
  }
  EXPECT_EQ(display, "abc     x\u25A1y");
  EXPECT_EQ(raw, "abc\tx\fy");
  std::string second;
  const auto next = Item<TTextMetaItem>(1);
  for (const TTextMetaSeg& seg : next->Segs[fsLeft]) second += seg.DisplayStr;
  EXPECT_EQ(second, "        z");
}

// Segment styles: the difference of a changed row's text; in same rows the
// grammar element (4 + its index), marked used in the report's element list
// so the style sheet defines it.
TEST_F(TTextReportTest, SegmentStylesAreDifferencesOrGrammarElements)
{
  TTestFolder settings;
  DvSetSettingsDir(settings.Path());
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  const auto restore = VtOnScopeExit([] {
    ColorsManager.reset();
    DvSetSettingsDir({});
  });
  constexpr std::int32_t element = 1;
  Setup = [](TTextCompareSession& S) {
    for (TFileSide side : {fsLeft, fsRight}) {
      TTextGrammar& grammar = S.GetFormats(side)->Grammar();
      auto* item = static_cast<TBasicTextGrammarItem*>(grammar.GetItems(grammar.Add(&TBasicTextGrammarItem::ClassRec)));
      item->SetElement(element);
      item->SetIsRegExp(true);
      item->SetStr("[0-9]+");
    }
  };
  Compare({"abc 123", "same"}, {"abc 123", "sane"});
  TComponent owner(nullptr);
  TDvReport report(&owner, TTextReportState::ClassRec);
  report.UpdateElements();
  ASSERT_GT(report.ElementCount(), element);
  auto& state = static_cast<TTextReportState&>(report.State());
  ASSERT_EQ(Build(state, &report), (std::vector<std::string>{"[=]1,1|", "[<>]2,2|", "sum"}));
  const auto same = Item<TTextMetaSectionFirstItem>(0);
  std::vector<std::pair<std::string, std::int32_t>> styles;
  for (const TTextMetaSeg& seg : same->Segs[fsLeft]) styles.emplace_back(seg.RawStr, seg.StyleIndex);
  EXPECT_THAT(styles, testing::Contains(std::pair<std::string, std::int32_t>{"123", element + 4}));
  EXPECT_TRUE(report.GetElements(element).Used);
  const auto changed = Item<TTextMetaSectionFirstItem>(1);
  styles.clear();
  for (const TTextMetaSeg& seg : changed->Segs[fsRight]) styles.emplace_back(seg.RawStr, seg.StyleIndex);
  EXPECT_THAT(styles, testing::Contains(std::pair<std::string, std::int32_t>{"n", 3}));
}

// Bytes that are not UTF-8 in a UTF-8 file (a byte-order mark says it is
// one) never reach the report raw: the text shows U+FFFD.
TEST_F(TTextReportTest, BytesThatAreNotUtf8ShowAsReplacementCharacters)
{
  CompareText("\xEF\xBB\xBF" "a\xFF" "b\n", "\xEF\xBB\xBF" "a\xFE" "c\n", false, false);
  TTextReportState state;
  ASSERT_EQ(Build(state), (std::vector<std::string>{"[<>]1,1|", "sum"}));
  const auto row = Item<TTextMetaSectionFirstItem>(0);
  for (TFile2Side side : {fsLeft, fsRight}) {
    std::string display, raw;
    for (const TTextMetaSeg& seg : row->Segs[side]) {
      display += seg.DisplayStr;
      raw += seg.RawStr;
      EXPECT_TRUE(VtUtf8Valid(seg.DisplayStr) && VtUtf8Valid(seg.RawStr));
    }
    EXPECT_EQ(raw, side == fsLeft ? "a\uFFFDb" : "a\uFFFDc");
    EXPECT_EQ(display, raw);
  }
}

// The patch, statistics and summary layouts show no segment styles and take
// each line whole; their text is that of the segments the other layouts
// take: tabs after text that is not ASCII, control characters, bytes that
// are not UTF-8, changed rows of several segments.
TEST_F(TTextReportTest, EveryLayoutShowsTheSameLineText)
{
  CompareText("\xEF\xBB\xBF" "\xC3\xA9\tx\fy\n" "a\xFF" "b\tc d\n" "same\n" "one two\tthree\n",
              "\xEF\xBB\xBF" "\xC3\xA9\tx\fy\n" "a\xFE" "c\tc d\n" "same\n" "one 2\tthree four\n", false, false);
  // Per reported row: its line numbers, then each side's shown and raw text.
  const auto texts = [&](std::int32_t Layout) {
    TTextReportState state;
    state.SetLayout(Layout);
    state.SetDisplayFilter(TextReportTestAll);
    state.SetPatchKind(patchUnified);
    Build(state);
    std::vector<std::string> rows;
    for (int i = 0; i + 1 < Meta->Count(); ++i) {
      const auto row = Item<TTextMetaItem>(i);
      std::string text = TextReportTestSide(*row, fsLeft) + "," + TextReportTestSide(*row, fsRight);
      for (TFile2Side side : {fsLeft, fsRight}) {
        std::string display, raw;
        for (const TTextMetaSeg& seg : row->Segs[side]) {
          display += seg.DisplayStr;
          raw += seg.RawStr;
        }
        text += " [" + display + "|" + raw + "]";
      }
      rows.push_back(text);
    }
    return rows;
  };
  const std::vector<std::string> segments = texts(layoutSideBySide);
  ASSERT_EQ(segments.size(), 4u) << testing::PrintToString(segments);
  EXPECT_EQ(segments[0], "1,1 [\xC3\xA9       x\u25A1y|\xC3\xA9\tx\fy] [\xC3\xA9       x\u25A1y|\xC3\xA9\tx\fy]");
  EXPECT_EQ(segments[1], "2,2 [a\uFFFDb     c d|a\uFFFDb\tc d] [a\uFFFDc     c d|a\uFFFDc\tc d]");
  for (const std::int32_t layout : std::vector<std::int32_t>{layoutPatch, layoutSummary})
    EXPECT_EQ(texts(layout), segments) << layout;
}

// The line counts, by the importance of each side (whitespace is
// unimportant by default): a missing side adds, a present one is original
// and deletes when the other is missing; sides of different importance add
// and delete; a statistics report never ignores unimportant differences.
TEST_F(TTextReportTest, LineCountsByImportance)
{
  struct TCounts {
    std::int32_t SigOrig, SigAdd, SigDel, SigMod, InsigOrig, InsigAdd, InsigDel, InsigMod;
    bool operator==(const TCounts&) const = default;
  };
  struct TCase {
    const char* Name;
    std::vector<std::string> Left, Right;
    std::int32_t Layout;
    bool InsigIgnored;
    TCounts Counts;
  } cases[] = {
      {"same lines", {"a", "b"}, {"a", "b"}, layoutSideBySide, false, {2, 0, 0, 0, 0, 0, 0, 0}},
      {"important left, unimportant right", {"a", "x"}, {"a", "   "}, layoutSideBySide, false, {2, 0, 1, 0, 0, 1, 0, 0}},
      {"unimportant left, important right", {"a", "  "}, {"a", "y"}, layoutSideBySide, false, {1, 1, 0, 0, 1, 0, 1, 0}},
      {"an important right orphan", {"a"}, {"a", "y"}, layoutSideBySide, false, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"an unimportant left orphan", {"a", "  "}, {"a"}, layoutSideBySide, false, {1, 0, 0, 0, 1, 0, 1, 0}},
      {"blanks before a letter that is not ASCII", {"a", " \t\xC3\xA9"}, {"a", "   "}, layoutPatch, false,
       {2, 0, 1, 0, 0, 1, 0, 0}},
      {"an important change", {"a"}, {"b"}, layoutSideBySide, false, {1, 0, 0, 1, 0, 0, 0, 0}},
      {"an unimportant change", {"a b"}, {"a  b"}, layoutSideBySide, false, {1, 0, 0, 0, 0, 0, 0, 1}},
      {"an unimportant change, ignored", {"a b"}, {"a  b"}, layoutSideBySide, true, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"an unimportant change, ignored, in the statistics", {"a b"}, {"a  b"}, layoutStats, true,
       {1, 0, 0, 0, 0, 0, 0, 1}},
      {"unreported stretches of same rows with blank lines", {"a", "", "b", "c", "x", "d", "  ", "e"},
       {"a", "", "b", "c", "y", "d", "  ", "e"}, layoutPatch, false, {6, 0, 0, 1, 2, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Compare(c.Left, c.Right);
    TTextReportState state;
    state.SetLayout(c.Layout);
    state.SetBools(TReportState::ipInsigIgnored, c.InsigIgnored);
    const std::vector<std::string> items = Build(state);
    if (c.Layout == layoutStats) {
      EXPECT_EQ(items, std::vector<std::string>{"sum"}) << "statistics make no rows";
    }
    const auto sum = Summary();
    EXPECT_EQ((TCounts{sum->SigOrigCount, sum->SigAddCount, sum->SigDelCount, sum->SigModCount, sum->InsigOrigCount,
                       sum->InsigAddCount, sum->InsigDelCount, sum->InsigModCount}),
              c.Counts);
  }
}

// Rows outside the reported blocks are counted all the same; the summary
// carries the files' times.
TEST_F(TTextReportTest, TheSummaryCountsUnreportedRowsAndCarriesTheTimes)
{
  Compare({"a", "1", "b", "2", "c"}, {"p", "1", "q", "2", "r"});
  TTextReportState state;
  state.SetDisplayFilter(TextReportTestDiff);
  Build(state);
  const auto sum = Summary();
  EXPECT_EQ(sum->SigOrigCount, 5);
  EXPECT_EQ(sum->SigModCount, 3);
  for (TFile2Side side : {fsLeft, fsRight})
    EXPECT_THAT(sum->Dates[side], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.000000000 [-+][0-9]{4}"));
}

// A selection report: each range on its own, a gap between; a missing
// side's number starts again for each range.
TEST_F(TTextReportTest, SelectionRangesAreReportedWithGapsBetween)
{
  Compare({"a", "b", "c", "d"}, {"a", "x", "c", "d"});
  TTextReportState state;
  TReportSelection selection;
  selection.Ranges = {{2, 3}, {0, 1}};
  state.SetSelection(&selection);
  state.SetBools(TReportState::ipSelectionOnly, true);
  const bool lastChoice = DvReportSelOnly();
  EXPECT_EQ(Build(state), (std::vector<std::string>{"[=]3,3", "4,4|", "gap", "[=]1,1|", "[<>]2,2|", "sum"}));
  DvSetReportSelOnly(lastChoice);
}

TEST_F(TTextReportTest, ItemsReadBackWhatTheyWrote)
{
  TTextMetaSectionFirstItem item;
  item.LineEnding = {leCRLF, leNone};
  item.LastInSection = true;
  item.Missing = {false, true};
  item.LineNum = {7, 6};
  item.Segs[fsLeft] = {{"a   b", "a\tb", 3}, {"\u25A1", "\f", 5}};
  item.Stat = statSigLeft;
  item.SectionKind = statSigDiff;
  TMemoryStream stream;
  item.Save(stream);
  stream.SetPosition(0);
  TTextMetaSectionFirstItem copy;
  copy.Load(stream);
  EXPECT_EQ(copy.LineEnding, item.LineEnding);
  EXPECT_TRUE(copy.LastInSection);
  EXPECT_EQ(copy.Missing, item.Missing);
  EXPECT_EQ(copy.LineNum, item.LineNum);
  ASSERT_EQ(copy.Segs[fsLeft].size(), 2u);
  EXPECT_EQ(copy.Segs[fsLeft][1].RawStr, "\f");
  EXPECT_EQ(copy.Segs[fsLeft][0].StyleIndex, 3);
  EXPECT_TRUE(copy.Segs[fsRight].empty());
  EXPECT_EQ(copy.SectionKind, statSigDiff);
  EXPECT_EQ(stream.Position(), stream.Size());

  // A damaged record: an unknown statistic is refused.
  std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  bytes[bytes.size() - 4] = 99;
  TVtFixedMemoryStream damaged(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_THROW(copy.Load(damaged), EMetaReportError);
}

// PatchKind and ShowContext change what the meta report holds; the
// strike-out sides only change the rendering; an unchanged value sends no
// notice.
TEST_F(TTextReportTest, OptionsThatDropTheBuiltMetaReport)
{
  TTextReportTestOwner owner;
  TTextReportState state;
  state.SetReport(&owner);
  const auto counting = [&](auto Set) {
    const int before = owner.Clears;
    Set();
    return owner.Clears - before;
  };
  EXPECT_EQ(counting([&] { state.SetLeftIsSrc(false); }), 0);
  EXPECT_EQ(counting([&] { state.SetRightIsSrc(true); }), 0);
  EXPECT_TRUE(state.RightIsSrc());
  EXPECT_EQ(counting([&] { state.SetPatchKind(patchUnified); }), 1);
  EXPECT_EQ(counting([&] { state.SetPatchKind(patchUnified); }), 0);
  EXPECT_EQ(counting([&] { state.SetShowContext(true); }), 1);
  EXPECT_EQ(counting([&] { state.SetContextLines(2); }), 1);
  EXPECT_EQ(counting([&] { state.SetLayout(layoutPatch); }), 1);
}

TEST_F(TTextReportTest, StateOptionsAndTexts)
{
  TTextReportState state;
  EXPECT_EQ(state.ContextLines(), 6) << "the preference's default";
  EXPECT_EQ(state.ID(), "Text");
  EXPECT_EQ(state.GetBodyFontProp(), TFileColors::ipEditorFont);
  state.SetDisplayFilter(TextReportTestDiff);
  EXPECT_EQ(state.GetDisplayFilterName(nullptr), "Differences");
  state.SetShowContext(true);
  EXPECT_EQ(state.GetDisplayFilterName(nullptr), "Differences, With Context");
  EXPECT_EQ(TFileReportState::DisplayFilterNameOf(state.DisplayFilter()), "Differences") << "the dialog's list";
  state.SetDisplayFilter({showSameMod});
  EXPECT_EQ(state.GetDisplayFilterName(nullptr), "[], With Context");

  // Which options each layout uses.
  for (std::int32_t layout = layoutSideBySide; layout < TextLayoutCount; ++layout) {
    SCOPED_TRACE(layout);
    EXPECT_EQ(state.HasInsigIgnored(layout), layout != layoutStats);
    EXPECT_EQ(state.UsesDisplayFilter(layout),
              layout == layoutSideBySide || layout == layoutInterleaved || layout == layoutXML);
    EXPECT_EQ(state.UsesStyleKind(layout), layout == layoutSideBySide || layout == layoutInterleaved);
  }
  EXPECT_TRUE(state.UsesIncludeNums(layoutSideBySide));
  EXPECT_FALSE(state.UsesIncludeNums(layoutInterleaved));

  // Summary texts: the nine of two-way comparisons, all for a merge.
  EXPECT_EQ(state.SummaryStr(statNo, false), "%d same line(s)");
  EXPECT_EQ(state.SummaryStr(statInsigIgnored, false), "%d ignored unimportant difference line(s)");
  EXPECT_EQ(state.SummaryStr(statSigDiff, false), "%d important difference line(s)");
  EXPECT_EQ(state.SummaryStr(statSigSimilar, false), "");
  EXPECT_EQ(state.SummaryStr(statSigSimilar, true), "%d important similar change line(s)");
  EXPECT_EQ(state.SummaryStr(statSigLeftInsigRight, true), "%d important left, unimportant right change line(s)");
  int merge = 0, twoWay = 0;
  for (int stat = statNo; stat <= statSigDiff; ++stat) {
    merge += !state.SummaryStr(static_cast<TFileStat>(stat), true).empty();
    twoWay += !state.SummaryStr(static_cast<TFileStat>(stat), false).empty();
  }
  EXPECT_EQ(merge, 15);
  EXPECT_EQ(twoWay, 9);
  state.SetLayout(99);
  EXPECT_THROW(state.GetLayouterClass(), EAssertionFailed) << "no layouter for an unknown layout";
}

TEST_F(TTextReportTest, BindingToASessionTakesItsFilterAndContext)
{
  Compare({"a"}, {"b"});
  Session->GetState().SetShowContext(true);
  Session->GetState().SetDisplayFilter({showLeftMod});
  TTextReportState state;
  state.SessionInit(*Session);
  EXPECT_TRUE(state.ShowContext());
  EXPECT_EQ(state.DisplayFilter(), TFileShowConditions{showLeftMod});
}

TEST_F(TTextReportTest, SavePanelDefaultsByLayoutAndOutput)
{
  struct TCase {
    std::int32_t Layout;
    TOutputFormat Output;
    TReportSaveDialogInit Expected;
  } cases[] = {
      {layoutPatch, ofPlainText, {"patch", "Report.patch", "Patch files|*.patch"}},
      {layoutStats, ofPlainText, {"csv", "Report.csv", "CSV files|*.csv"}},
      {layoutXML, ofPrinter, {"xml", "Report.xml", "XML files|*.xml"}},
      {layoutStats, ofHTML, {"html", "Report.html", "HTML files|*.html"}},
      {layoutSideBySide, ofPlainText, {"txt", "Report.txt", "Text files|*.txt"}},
      {layoutInterleaved, ofHTML, {"html", "Report.html", "HTML files|*.html"}},
  };
  for (const TCase& c : cases) {
    TTextReportState state;
    state.SetLayout(c.Layout);
    state.SetOutputFormat(c.Output);
    const TReportSaveDialogInit init = TextReportSaveDialogInit(state);
    EXPECT_EQ(init.DefaultExt, c.Expected.DefaultExt);
    EXPECT_EQ(init.FileName, c.Expected.FileName);
    EXPECT_EQ(init.Filter, c.Expected.Filter);
  }
}

// Registered at start-up: the item classes (to reload spilled items), the
// state class, and Text Compare's report state.
TEST(TextReportRegistration, ItemStateAndSessionClassesAreRegistered)
{
  for (const char* name : {"TTextMetaItem", "TTextMetaSectionFirstItem", "TTextMetaGap", "TTextMetaSummary"})
    EXPECT_NO_THROW(GetMetaItemClasses().ByName(name)) << name;
  int index = -1;
  EXPECT_TRUE(GetStateClasses().Find(&TTextReportState::ClassRec, index));
  EXPECT_EQ(GetSessionReportStateClass(&TTextCompareSession::ClassRec), &TTextReportState::ClassRec);
}

// Stored: the strike-out sides and the patch style (and the base options,
// Layout among them); the display filter and the context are not.
TEST(TextReportStateStore, StoredKeysAndTheirDefaults)
{
  TTextReportState state;
  {
    TVtSettingsTree tree("DVState");
    state.SaveEx(tree.AddElement("TTextReportState"), false);
    EXPECT_EQ(tree.ElementOf("TTextReportState")->ChildCount(), 0) << "defaults write nothing";
  }
  state.SetLeftIsSrc(true);
  state.SetPatchKind(patchContext);
  state.SetLayout(layoutXML);
  state.SetShowContext(true);
  state.SetDisplayFilter({showLeftMod});
  TVtSettingsTree tree("DVState");
  state.SaveEx(tree.AddElement("TTextReportState"), false);
  TVtXMLElement* node = tree.ElementOf("TTextReportState");
  std::vector<std::string> names;
  for (int i = 0; i < node->ChildCount(); ++i) names.push_back(node->Child(i)->Id());
  EXPECT_THAT(names, testing::UnorderedElementsAre("LeftIsSrc", "PatchKind", "Layout"));
  EXPECT_EQ(node->ElementOf("PatchKind")->AttrStr("Value"), "patchContext");
}
