// The text session's row queries as the text views call them: counts and
// index conversions between output rows, displayed rows and map rows (each
// round trip), row content per side, line numbers, segments and the
// replacement prefill, section and intra-line navigation (kinds under
// InsigIgnored and with replacement rules), edited, existing and taken rows,
// and the range check of the views.
#include "TextSession.h"

#include "../TestFiles.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextFiltered.h"
#include "TextMap.h"
#include "TextOutput.h"
#include "TextRules.h"
#include "TextSessionState.h"
#include "VtClasses.h"
#include "VtValueLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

void QueriesAddReplacement(TTextSession& S, const std::string& Find, const std::string& Replace)
{
  TTextReplacementList& list = S.GetRules().Replacements();
  auto* item = static_cast<TTextReplacementItem*>(list.Items(list.Add(&TTextReplacementItem::ClassRec)));
  item->SetFindText(Find);
  item->SetReplaceText(Replace);
}

// The bytes of a side's lines.
std::string QueriesSideText(TTextSession& S, TFileSide Side)
{
  TTextConLineList& list = S.GetCon(Side)->GetList2();
  std::string text;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const TVtLine* line = list.GetItems(i);
    text += line->Text;
    text += SLineEnding[line->Ending];
  }
  return text;
}

// Counts the session's bulk updates and checks they nest.
struct TQueriesUpdates {
  int Begins = 0, Ends = 0, Depth = 0, MaxDepth = 0;
  void Updating(void*, bool Begin)
  {
    if (Begin) {
      ++Begins;
      MaxDepth = std::max(MaxDepth, ++Depth);
    } else {
      ++Ends;
      --Depth;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Fixture: real sessions over files, run through their queued job chain.

class TTextQueriesTest : public ::testing::Test {
protected:
  // A comparison (no Center) or a merge (with Center, writing out.txt),
  // showing only rows that differ when DiffsOnly, else every row.
  TTextSession& Make(const std::string& Left, const std::string& Right, const std::string* Center = nullptr,
                     bool DiffsOnly = false)
  {
    ++FileNo;
    const std::string prefix = std::to_string(FileNo);
    WriteTestFile(Folder.File(prefix + "l.txt"), Left);
    WriteTestFile(Folder.File(prefix + "r.txt"), Right);
    std::unique_ptr<TSession> made = (Center ? TextMergeSessionClass : TextCompareSessionClass)->CreateSession();
    Session.reset(static_cast<TTextSession*>(made.release()));
    Session->SetSpecs(fsLeft, Folder.File(prefix + "l.txt"));
    Session->SetSpecs(fsRight, Folder.File(prefix + "r.txt"));
    if (Center) {
      WriteTestFile(Folder.File(prefix + "c.txt"), *Center);
      Session->SetSpecs(fsCenter, Folder.File(prefix + "c.txt"));
      Session->SetSpecs(fsOutput, Folder.File(prefix + "out.txt"));
    }
    TLineAlignDef quick;
    quick.AlignKind = alignQuick;
    Session->GetRules().SetAlignDef(quick);
    Session->GetState().SetShowContext(false);
    if (DiffsOnly)
      Session->GetState().SetDisplayFilter({showLeftMod, showRightMod, showDiffMod, showConflict});
    else
      Session->GetState().SetDisplayFilter({showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict});
    Run();
    return *Session;
  }
  // Runs the pending work and waits for it.
  void Run()
  {
    Session->ProcessChanges();
    TJobContext* context = Session->ChangesContext();
    ASSERT_NE(context, nullptr);
    context->WaitFor();
    ASSERT_EQ(Session->JobStatus(), jcsSuccess) << Session->ChangesMessage();
  }
  TTextSession& S() { return *Session; }
  TTextFiltered& Rows() { return static_cast<TTextFiltered&>(Session->GetFiltered()); }

  // The texts of a side's displayed rows, "-" for a row without a line.
  std::vector<std::string> Texts(TFileSide Side)
  {
    std::vector<std::string> texts;
    for (std::int32_t row = 0; row < S().GetCount(Side); ++row) {
      const std::u16string text = S().GetStrW(Side, row);
      texts.push_back(S().GetConIndex(Side, row) < 0 ? "-" : std::string(text.begin(), text.end()));
    }
    return texts;
  }

  TTestFolder Folder;
  std::unique_ptr<TTextSession> Session;
  int FileNo = 0;
};

// ---------------------------------------------------------------------------
// Counts and index conversion

TEST_F(TTextQueriesTest, ASessionWithoutOutputAnswersZeroForOutputRows)
{
  Make("a\nb\n", "a\nc\n");
  EXPECT_EQ(S().GetCount(fsOutput), 0);
  EXPECT_EQ(S().MapToIndex(fsOutput, 1), 0);
  EXPECT_EQ(S().InToOutIndex(1), 0);
  EXPECT_EQ(S().OutToInIndex(0), 0);
  EXPECT_EQ(S().ToMapIndex(fsOutput, 0), -1);
  EXPECT_EQ(S().GetCount(fsLeft), S().GetInCount());
  EXPECT_EQ(S().GetMapCount(), S().GetMap().Count());
}

TEST_F(TTextQueriesTest, IndexConversionsRoundTripBetweenTheThreeSpaces)
{
  // Left and right change different lines, so the merge's output has a row
  // for every map row; with only differences shown, unchanged rows hide.
  const std::string center = "1\n2\n3\n4\n5\n6\n7\n8\n";
  Make("1\nL\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\n5\nR\n7\n8\n", &center, true);
  TTextMap& map = S().GetMap();
  const std::int32_t inCount = S().GetInCount(), outCount = S().GetCount(fsOutput);
  ASSERT_GT(outCount, 0);
  ASSERT_GT(inCount, 0);
  ASSERT_LT(inCount, map.Count());  // some rows are hidden

  // Displayed rows: map row and back.
  for (std::int32_t row = 0; row < inCount; ++row) {
    const std::int32_t mapRow = S().ToMapIndex(fsLeft, row);
    std::int32_t back = -1;
    EXPECT_TRUE(S().InFind(mapRow, back));
    EXPECT_EQ(back, row);
    EXPECT_EQ(S().MapToIndex(fsRight, mapRow), row);
    // Through the output and back.
    EXPECT_EQ(S().OutToInIndex(S().InToOutIndex(row)), row) << row;
  }
  // Output rows: every row that comes from a map row finds it again.
  for (std::int32_t row = 0; row < outCount; ++row) {
    const std::int32_t mapRow = S().ToMapIndex(fsOutput, row);
    ASSERT_GE(mapRow, 0);
    ASSERT_LT(mapRow, map.Count());
    if (static_cast<TTextOutput*>(S().GetOutput())->Item(row).MapIndex >= 0) {
      EXPECT_EQ(S().ToMapIndex(fsOutput, S().MapToIndex(fsOutput, mapRow)), mapRow);
    }
  }
  // Hidden map rows: the next displayed row going in, the displayed row
  // before them coming back from the output.
  for (std::int32_t mapRow = 0; mapRow < map.Count(); ++mapRow) {
    std::int32_t row = -1;
    if (S().InFind(mapRow, row)) continue;
    const std::int32_t next = S().MapToIndex(fsLeft, mapRow);
    EXPECT_TRUE(S().ToMapIndex(fsLeft, next) > mapRow || next == inCount - 1) << mapRow;
    const std::int32_t outRow = S().MapToIndex(fsOutput, mapRow);
    const std::int32_t before = S().OutToInIndex(outRow);
    EXPECT_TRUE(S().ToMapIndex(fsLeft, before) < mapRow || before == 0) << mapRow;
  }
  // Rows outside the space answer -1.
  EXPECT_EQ(S().ToMapIndex(fsLeft, inCount), -1);
  EXPECT_EQ(S().ToMapIndex(fsOutput, -1), -1);
}

// ---------------------------------------------------------------------------
// Row content and line numbers

TEST_F(TTextQueriesTest, RowContentPerSide)
{
  Make("a\nb\nc\n", "a\nB\nC\nd\n");
  // Rows: a, b/B, c/C, the left's empty last line against d, the right's
  // empty last line alone.
  ASSERT_EQ(S().GetInCount(), 5);
  EXPECT_EQ(Texts(fsLeft), (std::vector<std::string>{"a", "b", "c", "", "-"}));
  EXPECT_EQ(Texts(fsRight), (std::vector<std::string>{"a", "B", "C", "d", ""}));
  struct TCase {
    TFileSide Side;
    std::int32_t Row;
    std::int32_t ConIndex, Num;
    bool Dezeda;
    TTextSectionKind Kind;
    TVtRangePart Part;
  } cases[] = {
      {fsLeft, 0, 0, 1, false, sectNo, rpNone},      {fsLeft, 1, 1, 2, false, sectDiff, rpBegin},
      {fsRight, 1, 1, 2, false, sectDiff, rpBegin},  {fsLeft, 2, 2, 3, false, sectDiff, rpMiddle},
      {fsLeft, 3, 3, 0, true, sectDiff, rpEnd},      {fsRight, 3, 3, 4, false, sectDiff, rpEnd},
      {fsLeft, 4, -1, -1, true, sectNo, rpNone},     {fsRight, 4, 4, 0, true, sectNo, rpNone},
      {fsLeft, 5, -1, -1, false, sectNo, rpNone},    {fsCenter, 0, -1, -1, false, sectNo, rpNone},
      {fsLeft, -1, -1, -1, false, sectNo, rpNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Side) + " row " + std::to_string(c.Row));
    EXPECT_EQ(S().GetConIndex(c.Side, c.Row), c.ConIndex);
    EXPECT_EQ(S().GetNum(c.Side, c.Row), c.Num);
    EXPECT_EQ(S().GetDezedaEOF(c.Side, c.Row), c.Dezeda);
    if (c.Side != fsCenter) {
      EXPECT_EQ(+S().GetSectionKind(c.Side, c.Row), +c.Kind);
      EXPECT_EQ(+S().GetSectionPart(c.Side, c.Row), +c.Part);
    }
    EXPECT_EQ(S().GetLines(c.Side, c.Row) == &NilLine, c.ConIndex < 0);
    EXPECT_FALSE(S().GetEdited(c.Side, c.Row));
    EXPECT_EQ(S().GetSaved(c.Side, c.Row), false);
  }
  EXPECT_EQ(S().SectionStart(fsLeft, 3), 1);
  EXPECT_EQ(S().SectionStop(fsRight, 1), 3);
  EXPECT_EQ(S().SectionStart(fsLeft, 0), 0);
  // The whole text of each side, up to the start of the row after the last.
  TVtInteger2Range all;
  all.Init(0, 1, 5, 0);
  EXPECT_EQ(S().FetchW(fsLeft, all), u"a\nb\nc\n");
  EXPECT_EQ(S().FetchW(fsRight, all), u"a\nB\nC\nd\n");
  all.Init(0, 1, 6, 0);
  EXPECT_EQ(S().FetchW(fsRight, all), u"");  // does not fit the rows
  EXPECT_EQ(S().GetMaxNum(), 4);
}

TEST_F(TTextQueriesTest, LineNumbersAreFoundOnTheirDisplayedRows)
{
  // Only the differing rows show: 2 (b/B) and 4 (d/D).
  Make("a\nb\nc\nd\n", "a\nB\nc\nD\n", nullptr, true);
  struct TCase {
    TFileSide Side;
    std::int32_t Num;
    bool Exists, Found;
    std::int32_t Row;
  } cases[] = {
      {fsLeft, 2, true, true, 0},   {fsRight, 4, true, true, 1},  {fsLeft, 1, true, false, 0},
      {fsLeft, 5, false, false, 0},  // the empty end-of-file line
      {fsLeft, 0, false, false, 0},  {fsRight, 99, false, false, 0}, {fsCenter, 1, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Side) + " num " + std::to_string(c.Num));
    EXPECT_EQ(S().NumExists(c.Side, c.Num), c.Exists);
    std::int32_t row = -7;
    EXPECT_EQ(S().NumFind(c.Side, c.Num, row), c.Found);
    EXPECT_EQ(row, c.Row);
  }
}

TEST_F(TTextQueriesTest, OutputRowsAnswerFromTheOutput)
{
  const std::string center = "1\n2\n3\n4\n5\n";
  Make("1\nL\n3\n4\n5\n", "1\n2\n3\n4\n5\nR\n", &center);
  // Output: 1, L (from the left), 3, 4, 5, R (from the right), end of file.
  ASSERT_EQ(Texts(fsOutput), (std::vector<std::string>{"1", "L", "3", "4", "5", "R", ""}));
  EXPECT_EQ(S().GetNum(fsOutput, 5), 6);
  EXPECT_TRUE(S().GetDezedaEOF(fsOutput, 6));
  EXPECT_FALSE(S().GetDezedaEOF(fsOutput, 5));
  EXPECT_EQ(+S().GetSectionKind(fsOutput, 1), +sectLeft);
  EXPECT_EQ(+S().GetSectionKind(fsOutput, 5), +sectRight);
  EXPECT_EQ(+S().GetSectionPart(fsOutput, 5), +rpSingle);
  std::int32_t row = -1;
  EXPECT_TRUE(S().NumFind(fsOutput, 6, row));
  EXPECT_EQ(row, 5);
  EXPECT_TRUE(S().NumExists(fsOutput, 6));
  EXPECT_FALSE(S().NumExists(fsOutput, 7));
  // Every token of an output line is a segment.
  EXPECT_EQ(S().GetSegCount(fsOutput, 1), 1);
  EXPECT_EQ(S().GetSegStrWIndexArray(fsOutput, 1), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(S().GetSegAlignCountArray(fsOutput, 1), (std::vector<std::int32_t>{1}));
  TVtInteger2Range range;
  range.Init(0, 1, 2, 0);
  EXPECT_EQ(S().FetchW(fsOutput, range), u"1\nL\n");
  range.Init(5, 1, 7, 0);
  EXPECT_EQ(S().FetchW(fsOutput, range), u"R\n");

  // Intra-line differences of the output move by rows to column 1.
  struct TDiffW {
    bool Forward;
    TVtInteger2Pos From;
    bool Found;
    TVtInteger2Pos To;
  } diffs[] = {
      {true, {0, 0}, true, {1, 1}},     {true, {1, 0}, true, {1, 1}},  {true, {1, 1}, true, {5, 1}},
      {true, {5, 1}, false, {5, 1}},    {false, {6, 2147483647}, true, {5, 1}},
      {false, {5, 1}, true, {1, 1}},    {false, {1, 1}, false, {1, 1}},
  };
  for (const TDiffW& d : diffs) {
    TVtInteger2Pos pos = d.From;
    EXPECT_EQ(S().NextDiffW(d.Forward, fsOutput, pos, false), d.Found) << d.Forward << d.From.Line << "," << d.From.Col;
    EXPECT_EQ(pos, d.To) << d.Forward << d.From.Line << "," << d.From.Col;
  }

  // Taken blocks, forward and back, from outside and inside a block.
  struct TCase {
    bool Forward;
    TFileSide Side;
    std::int32_t From;
    bool Found;
    std::int32_t Row;
  } cases[] = {
      {true, fsLeft, -1, true, 1},  {true, fsLeft, 1, false, 1},  {true, fsRight, -1, true, 5},
      {true, fsRight, 0, true, 5},  {false, fsRight, -1, true, 5}, {false, fsLeft, 5, true, 1},
      {false, fsLeft, 1, false, 1}, {true, fsCenter, -1, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Forward) + " " + std::to_string(c.Side) + " from " + std::to_string(c.From));
    std::int32_t r = c.From;
    EXPECT_EQ(S().NextTaken(c.Forward, c.Side, r), c.Found);
    EXPECT_EQ(r, c.Found ? c.Row : c.From);
  }
}

TEST_F(TTextQueriesTest, NextExistsStepsOverRowsWithoutALine)
{
  Make("a\nb\nc\n", "a\nx\ny\nb\nc\n");
  // Left rows: a, -, -, b, c, eof (the aligner pairs b and c).
  std::vector<std::string> left = Texts(fsLeft);
  ASSERT_EQ(left.size(), 6u);
  ASSERT_EQ(left[1], "-");
  ASSERT_EQ(left[2], "-");
  struct TCase {
    bool Forward;
    std::int32_t From;
    bool Found;
    std::int32_t Row;
  } cases[] = {
      {true, 0, true, 3}, {true, -1, true, 0}, {false, 3, true, 0}, {false, -1, true, 5}, {false, 0, false, 0},
      {true, 5, false, 5},
  };
  for (const TCase& c : cases) {
    std::int32_t r = c.From;
    EXPECT_EQ(S().NextExists(c.Forward, fsLeft, r), c.Found) << c.Forward << c.From;
    EXPECT_EQ(r, c.Row) << c.Forward << c.From;
  }
  std::int32_t r = 0;
  EXPECT_FALSE(S().NextEdit(true, fsLeft, r));
}

// ---------------------------------------------------------------------------
// Sections

TEST_F(TTextQueriesTest, SectionNavigationAndItsCachedEnds)
{
  // Sections at rows 1 and 3-4; row 0, 2 and 5 (and end of file) the same.
  Make("a\nb\nc\nd\ne\nf\n", "a\nB\nc\nD\nE\nf\n");
  struct TCase {
    bool Forward;
    std::int32_t From;
    bool Found;
    std::int32_t Row;
    bool Exists;
  } cases[] = {
      {true, -1, true, 1, true},   {true, 0, true, 1, true},   {true, 1, true, 3, true},  {true, 3, false, 3, false},
      {true, 4, false, 4, false},  {false, -1, true, 3, true}, {false, 6, true, 3, true}, {false, 3, true, 1, true},
      {false, 1, false, 1, false}, {false, 0, false, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Forward) + " from " + std::to_string(c.From));
    std::int32_t row = c.From;
    EXPECT_EQ(S().NextDiffSection(c.Forward, fsLeft, row, false), c.Found);
    EXPECT_EQ(row, c.Row);
    if (c.From >= 0) {
      EXPECT_EQ(S().NextDiffSectionExists(c.Forward, fsLeft, c.From, false), c.Exists);
    }
  }
  EXPECT_EQ(S().MRULastSectionStart, 3);
  EXPECT_EQ(S().MRUFirstSectionStop, 1);
  std::int32_t row = -1;
  EXPECT_FALSE(S().NextDiffSection(true, fsLeft, row, true));  // no conflicts in a comparison
  EXPECT_EQ(row, -1);
}

TEST_F(TTextQueriesTest, WithoutDifferencesNoSectionExists)
{
  Make("a\nb\n", "a\nb\n");
  for (std::int32_t row = 0; row < S().GetInCount(); ++row) {
    EXPECT_FALSE(S().NextDiffSectionExists(true, fsLeft, row, false));
    EXPECT_FALSE(S().NextDiffSectionExists(false, fsLeft, row, false));
  }
  EXPECT_EQ(S().MRULastSectionStart, 0);
  EXPECT_EQ(S().MRUFirstSectionStop, 2147483647);
}

TEST_F(TTextQueriesTest, ConflictsOnlySkipsOtherSections)
{
  // A left-only change at line 1, a conflict at line 4 (both changed).
  const std::string center = "1\n2\n3\n4\n5\n6\n7\n";
  Make("L\n2\n3\n4\nX\n6\n7\n", "1\n2\n3\n4\nY\n6\n7\n", &center);
  std::int32_t row = -1;
  ASSERT_TRUE(S().NextDiffSection(true, fsLeft, row, false));
  EXPECT_EQ(+S().GetSectionKind(fsLeft, row), +sectLeft);
  row = -1;
  ASSERT_TRUE(S().NextDiffSection(true, fsLeft, row, true));
  EXPECT_EQ(+S().GetSectionKind(fsLeft, row), +sectConflict);
  EXPECT_TRUE(S().NextDiffSectionExists(true, fsLeft, 0, true));
  EXPECT_FALSE(S().NextDiffSectionExists(true, fsLeft, row, true));
  // The output: the conflict's rows, found as a whole section.
  std::int32_t out = -1;
  ASSERT_TRUE(S().NextDiffSection(true, fsOutput, out, true));
  EXPECT_EQ(+S().GetSectionKind(fsOutput, out), +sectConflict);
  EXPECT_FALSE(S().NextDiffSectionExists(true, fsOutput, out, true));
  EXPECT_TRUE(S().NextDiffSectionExists(false, fsOutput, out, false));
}

// ---------------------------------------------------------------------------
// Intra-line differences, segments and replacements

TEST_F(TTextQueriesTest, TheKindsSoughtFollowInsigIgnoredAndTheReplacementRules)
{
  Make("a\n", "b\n");
  const TVtSet<TFileDiff> all{diffUnknown, diffInsig, diffReplaced, diffSig};
  struct TCase {
    bool InsigIgnored, ReplacedOnly, HasReplacement;
    TVtSet<TFileDiff> Kinds;
  } cases[] = {
      {false, false, false, all},
      {true, false, false, {diffUnknown, diffSig}},
      {false, true, false, {}},
      {false, true, true, {diffReplaced}},
      {true, true, true, {}},
  };
  for (const TCase& c : cases) {
    S().GetState().SetInsigIgnored(c.InsigIgnored);
    TTextReplacementList& list = S().GetRules().Replacements();
    while (list.Count() > 0) list.Delete(0);
    if (c.HasReplacement) {
      QueriesAddReplacement(S(), "colour", "color");
    }
    EXPECT_EQ(S().DiffWKinds(c.ReplacedOnly), c.Kinds) << c.InsigIgnored << c.ReplacedOnly << c.HasReplacement;
    TVtInteger2Pos pos{0, 0};
    if (c.Kinds.Empty()) {
      EXPECT_FALSE(S().NextDiffW(true, fsLeft, pos, c.ReplacedOnly));
      EXPECT_EQ(pos, (TVtInteger2Pos{0, 0}));
    }
  }
}

TEST_F(TTextQueriesTest, NextDiffWFindsReplacedAndImportantRuns)
{
  // The rule makes colour/color a replacement; trailing blanks are an
  // unimportant difference.
  Make("x colour y z  \n", "x color y w\n");
  QueriesAddReplacement(S(), "colour", "color");
  Run();
  ASSERT_EQ(S().GetInCount(), 2);
  // All kinds, forward from the start: colour (3), then z with the blanks
  // after it, one run (12).
  std::vector<std::int32_t> found;
  TVtInteger2Pos pos{0, 0};
  while (S().NextDiffW(true, fsLeft, pos, false) && pos.Line == 0) found.push_back(pos.Col);
  EXPECT_EQ(found, (std::vector<std::int32_t>{3, 12}));
  // Replacements only.
  pos = {0, 0};
  ASSERT_TRUE(S().NextDiffW(true, fsLeft, pos, true));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 3}));
  EXPECT_FALSE(S().NextDiffW(true, fsLeft, pos, true));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 3}));
  // Backward from the end: the run's start, then colour.
  pos = {1, 2147483647};
  ASSERT_TRUE(S().NextDiffW(false, fsLeft, pos, false));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 12}));
  ASSERT_TRUE(S().NextDiffW(false, fsLeft, pos, false));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 3}));
  // Unimportant and replaced runs drop out under InsigIgnored.
  S().GetState().SetInsigIgnored(true);
  pos = {0, 0};
  ASSERT_TRUE(S().NextDiffW(true, fsLeft, pos, false));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 12}));
  EXPECT_FALSE(S().NextDiffW(true, fsLeft, pos, false));
}

TEST_F(TTextQueriesTest, SegmentsAndTheReplacementPrefill)
{
  Make("x = colour + 1\n", "x = color + 1\n");
  ASSERT_EQ(S().GetInCount(), 2);
  const std::vector<std::int32_t> starts = S().GetSegStrWIndexArray(fsLeft, 0);
  const std::int32_t count = S().GetSegCount(fsLeft, 0);
  ASSERT_GT(count, 1);
  ASSERT_EQ(static_cast<std::int32_t>(starts.size()), count + 1);
  EXPECT_EQ(starts.back(), 15);  // length + 1
  EXPECT_EQ(S().GetSegConIndex(fsLeft, 0), 0);
  EXPECT_EQ(static_cast<std::int32_t>(S().GetSegAlignCountArray(fsLeft, 0).size()), count);
  EXPECT_EQ(S().GetSegElements(fsLeft, 0, count), -1);
  EXPECT_EQ(S().GetSegElements(fsLeft, 9, 0), -1);
  EXPECT_EQ(S().GetSegCount(fsLeft, 9), 0);
  EXPECT_TRUE(S().GetSegStrWIndexArray(fsRight, -1).empty());

  // Every column finds the segment that covers it; past the end, false and
  // the count.
  for (std::int32_t col = 1; col <= 14; ++col) {
    std::int32_t seg = -1;
    ASSERT_TRUE(S().SegFind(fsLeft, {0, col}, seg)) << col;
    EXPECT_GE(col, starts[static_cast<std::size_t>(seg)]) << col;
    EXPECT_LT(col, starts[static_cast<std::size_t>(seg) + 1]) << col;
  }
  std::int32_t seg = -1;
  EXPECT_FALSE(S().SegFind(fsLeft, {0, 15}, seg));
  EXPECT_EQ(seg, count);
  EXPECT_FALSE(S().SegFind(fsLeft, {5, 1}, seg));
  EXPECT_EQ(seg, 0);

  // Segments on both sides: x, blank, =, blank, colo, then the left's u
  // against an empty segment of the right, then r, blank, +, blank, 1, all
  // unchanged but the u. The prefill runs from the unchanged anchor before
  // the selection to the end of the changed run after it, on both sides.
  struct TCase {
    TFileSide Side;
    TVtInteger2Pos Pos;
    std::int32_t Count;
    std::u16string Text, Replacement;
  } cases[] = {
      {fsLeft, {0, 6}, 1, u"colou", u"colo"},     // the anchor colo, the u after it
      {fsLeft, {0, 9}, 1, u"colou", u"colo"},     // on the u itself
      {fsLeft, {0, 5}, 6, u"colour", u"color"},   // over the u into the r
      {fsRight, {0, 7}, 1, u"colo", u"colou"},    // the other way round
      {fsLeft, {0, 14}, 1, u"1", u"1"},           // the last anchor
  };
  for (const TCase& c : cases) {
    std::u16string text, replacement;
    S().ReplacementOfW(c.Side, c.Pos, c.Count, text, replacement);
    EXPECT_EQ(text, c.Text) << c.Pos.Col;
    EXPECT_EQ(replacement, c.Replacement) << c.Pos.Col;
  }
  // A column past the end starts from the last segment.
  std::u16string text, replacement;
  S().ReplacementOfW(fsLeft, {0, 40}, 1, text, replacement);
  EXPECT_EQ(text, u"1");
  EXPECT_EQ(replacement, u"1");
  // A row without a line on the other side gives the whole line alone.
  S().ReplacementOfW(fsLeft, {1, 1}, 1, text, replacement);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(replacement.empty());
}

// ---------------------------------------------------------------------------
// Gaps and ranges

TEST_F(TTextQueriesTest, GapsOfTheDisplayedRows)
{
  Make("a\nb\nc\nd\ne\n", "a\nb\nc\nD\ne\n", nullptr, true);
  ASSERT_EQ(S().GetInCount(), 1);
  EXPECT_EQ(S().GetFilteredGapSize(fsLeft, 0), 3);
  EXPECT_EQ(+S().GetFilteredGapExpanded(0), +boolFalse);
  EXPECT_EQ(S().GetFilteredGapSize(fsLeft, 7), -1);
  S().ToggleFilteredGapExpanded(0);
  EXPECT_EQ(S().GetInCount(), 4);
  EXPECT_EQ(+S().GetFilteredGapExpanded(0), +boolTrue);
  S().ToggleFilteredGapExpanded(0);
  EXPECT_EQ(S().GetInCount(), 1);
}

TEST(TTextQueriesRangeTest, IsValidExFitsRangesToARowCount)
{
  struct TCase {
    std::int32_t L1, C1, L2, C2, Rows;
    bool Valid;
  } cases[] = {
      {0, 1, 0, 1, 1, true},  {0, 1, 0, 0, 1, false}, {0, 2, 0, 1, 1, false}, {0, 0, 0, 1, 1, false},
      {-1, 1, 0, 1, 1, false}, {0, 1, 1, 0, 1, true},  {0, 1, 1, 1, 1, false}, {0, 1, 1, 1, 2, true},
      {0, 1, 2, 0, 1, false}, {1, 1, 0, 5, 3, false}, {0, 3, 0, 3, 1, true},  {2, 1, 2, 1, 2, false},
  };
  for (const TCase& c : cases) {
    TVtInteger2Range range;
    range.Init(c.L1, c.C1, c.L2, c.C2);
    EXPECT_EQ(TTextRangeHelper::IsValidEx(range, c.Rows), c.Valid)
        << c.L1 << "," << c.C1 << " " << c.L2 << "," << c.C2 << " of " << c.Rows;
  }
}

// ---------------------------------------------------------------------------
// Edits through the session

TEST_F(TTextQueriesTest, EditsRefuseWhileTheJobsRunAndLeaveTheTextAsItWas)
{
  Make("a\nb\n", "a\nc\n");
  const std::string left = QueriesSideText(S(), fsLeft), right = QueriesSideText(S(), fsRight);
  // A new run: until it completed on the main thread, no edit goes in.
  S().SetMapNeeds(needMapItems);
  S().ProcessChanges();
  ASSERT_EQ(S().JobStatus(), jcsRunning);
  TVtInteger2Pos pos{0, 1};
  TVtInteger2Range range;
  range.Init(0, 1, 1, 0);
  const std::vector<TVtIntegerRange> rows{{0, 1}};
  EXPECT_FALSE(S().InsertW(fsLeft, pos, u"x"));
  EXPECT_EQ(pos, (TVtInteger2Pos{0, 1}));
  EXPECT_FALSE(S().DeleteW(fsLeft, range));
  EXPECT_FALSE(S().CopyToSide(fsLeft, fsRight, 1));
  EXPECT_FALSE(S().ModifyEndingStyle(fsLeft, lesWindows));
  EXPECT_FALSE(S().ModifyIsConflict(fsLeft, rows, true));
  EXPECT_FALSE(S().ModifyIsIgnored(fsLeft, rows, true));
  S().ChangesContext()->WaitFor();
  ASSERT_EQ(S().JobStatus(), jcsSuccess);
  EXPECT_EQ(QueriesSideText(S(), fsLeft), left);
  EXPECT_EQ(QueriesSideText(S(), fsRight), right);
  EXPECT_TRUE(S().EditStack().GetEmpty());
  // Completed, the same edit goes in; bad positions and ranges do not.
  EXPECT_TRUE(S().InsertW(fsLeft, pos, u"x"));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "xa\nb\n");
  TVtInteger2Pos outside{9, 1};
  EXPECT_FALSE(S().InsertW(fsLeft, outside, u"x"));
  range.Init(1, 1, 0, 1);
  EXPECT_FALSE(S().DeleteW(fsLeft, range));
  EXPECT_FALSE(S().ModifyEndingStyle(fsLeft, lesNone));
  EXPECT_FALSE(S().CopyToSide(fsLeft, fsOutput, 0));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "xa\nb\n");
}

TEST_F(TTextQueriesTest, FetchAndDeleteAcrossAHiddenGapTouchOnlyTheDisplayedRows)
{
  Make("a\nb\nc\nd\ne\nf\n", "a\nB\nc\nd\nE\nf\n", nullptr, true);
  // Displayed: b/B and e/E.
  ASSERT_EQ(S().GetInCount(), 2);
  struct TCase {
    TFileSide Side;
    std::int32_t L1, C1, L2, C2;
    std::u16string Text;
  } fetches[] = {
      {fsLeft, 0, 1, 2, 0, u"b\ne\n"}, {fsLeft, 0, 1, 1, 1, u"b\ne"}, {fsRight, 0, 1, 1, 0, u"B\n"},
      {fsRight, 1, 1, 1, 1, u"E"},      {fsLeft, 0, 2, 1, 0, u"\n"},    {fsLeft, 1, 1, 3, 0, u""},
  };
  for (const TCase& c : fetches) {
    TVtInteger2Range range;
    range.Init(c.L1, c.C1, c.L2, c.C2);
    EXPECT_EQ(S().FetchW(c.Side, range), c.Text) << c.Side << " " << c.L1 << "," << c.C1 << "-" << c.L2 << "," << c.C2;
  }

  const int groups = S().EditStack().GroupCount();
  TVtInteger2Range range;
  range.Init(0, 1, 2, 0);
  ASSERT_TRUE(S().DeleteW(fsLeft, range));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nc\nd\nf\n");
  EXPECT_EQ(QueriesSideText(S(), fsRight), "a\nB\nc\nd\nE\nf\n");
  EXPECT_EQ(S().EditStack().GroupCount(), groups + 1);  // one undo step
  ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nb\nc\nd\ne\nf\n");
  ASSERT_TRUE(S().EditStack().GetSuccess(ekRedo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nc\nd\nf\n");
}

TEST_F(TTextQueriesTest, InsertReturnsTheEndInDisplayedRowsAndMarksTheRowEdited)
{
  Make("a\nb\n", "a\nc\n");
  const std::int32_t rows = S().GetInCount();
  TVtInteger2Pos pos{1, 2};
  ASSERT_TRUE(S().InsertW(fsLeft, pos, u"x\ny"));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nbx\ny\n");
  EXPECT_EQ(pos, (TVtInteger2Pos{2, 2}));
  EXPECT_EQ(S().GetStrW(fsLeft, 2), u"y");
  std::int32_t row = -1;
  ASSERT_TRUE(S().NextEdit(true, fsLeft, row));
  EXPECT_EQ(row, 1);
  ASSERT_TRUE(S().NextEdit(true, fsLeft, row));
  EXPECT_EQ(row, 2);
  row = -1;
  ASSERT_TRUE(S().NextEdit(false, fsLeft, row));
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(S().NextEdit(true, fsRight, row));

  ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nb\n");
  EXPECT_EQ(S().GetInCount(), rows);
  EXPECT_EQ(S().GetStrW(fsLeft, 1), u"b");
}

TEST_F(TTextQueriesTest, TextTypedIntoTheEmptyLastLineEndsTheFileAsTyped)
{
  Make("a\n", "a\nb\nc\n");
  std::int32_t row = 0;
  while (row < S().GetInCount() && !S().GetDezedaEOF(fsLeft, row)) ++row;
  ASSERT_EQ(row, 1);
  TVtInteger2Pos pos{row, 1};
  ASSERT_TRUE(S().InsertW(fsLeft, pos, u"x\ny"));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nx\ny");
  EXPECT_EQ(pos, (TVtInteger2Pos{2, 2}));
  EXPECT_EQ(S().GetStrW(fsLeft, 1), u"x");
  EXPECT_EQ(S().GetStrW(fsLeft, 2), u"y");
  ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\n");
}

TEST_F(TTextQueriesTest, CopyToSideAndEndingStyleAreUndoneWhole)
{
  Make("a\nb\nc\n", "a\nB\nc\n");
  ASSERT_TRUE(S().CopyToSide(fsLeft, fsRight, 1));
  EXPECT_EQ(QueriesSideText(S(), fsRight), "a\nb\nc\n");
  ASSERT_TRUE(S().ModifyEndingStyle(fsLeft, lesWindows));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\r\nb\r\nc\r\n");
  ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft), "a\nb\nc\n");
  ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsRight), "a\nB\nc\n");
  EXPECT_EQ(S().GetStrW(fsRight, 1), u"B");
}

TEST_F(TTextQueriesTest, UserMarksTouchTheRowsOfTheirKindsInOneBulkUpdate)
{
  Make("a\nb\nc\n", "a\nB\nc\n");
  TQueriesUpdates updates;
  S().OnUpdating = VtMethod<&TQueriesUpdates::Updating>(&updates);
  TTextMap& map = S().GetMap();
  // Ignoring rows 0 to 3: the unchanged rows stay as they are.
  ASSERT_TRUE(S().ModifyIsIgnored(fsLeft, {{0, 3}}, true));
  EXPECT_FALSE(map.GetIgnored(0));
  EXPECT_TRUE(map.GetIgnored(1));
  EXPECT_FALSE(map.GetIgnored(2));
  EXPECT_EQ(updates.Begins, updates.Ends);
  EXPECT_GE(updates.Begins, 1);
  EXPECT_EQ(updates.Depth, 0);
  EXPECT_TRUE(S().GetFiltered().Needs().Contains(needFilteredItems));
  S().GetFiltered().ClearNeeds();
  // A conflict mark clears the ignored mark; unmarking gives the difference back.
  ASSERT_TRUE(S().ModifyIsConflict(fsLeft, {{1, 1}}, true));
  EXPECT_FALSE(map.GetIgnored(1));
  EXPECT_EQ(+S().GetSectionKind(fsLeft, 1), +sectConflict);
  ASSERT_TRUE(S().ModifyIsConflict(fsLeft, {{1, 1}, {-5, -1}, {7, 9}}, false));
  EXPECT_EQ(+S().GetSectionKind(fsLeft, 1), +sectDiff);
  ASSERT_TRUE(S().ModifyIsIgnored(fsLeft, {{1, 1}}, true));
  ASSERT_TRUE(S().ModifyIsIgnored(fsLeft, {{0, 2}}, false));
  EXPECT_FALSE(map.GetIgnored(1));
  EXPECT_EQ(updates.Begins, updates.Ends);
  EXPECT_EQ(updates.Depth, 0);
  S().OnUpdating = {};
}

TEST_F(TTextQueriesTest, OutputEditsGoThroughTheSessionOneUndoStepEach)
{
  const std::string center = "1\n2\n3\n4\n5\n";
  Make("1\nL\n3\n4\n5\n", "1\n2\n3\n4\n5\nR\n", &center);
  const std::string before = QueriesSideText(S(), fsOutput);
  ASSERT_EQ(before, "1\nL\n3\n4\n5\nR\n");
  const int groups = S().EditStack().GroupCount();

  TVtInteger2Pos pos{2, 2};
  ASSERT_TRUE(S().InsertW(fsOutput, pos, u"x\ny"));
  EXPECT_EQ(QueriesSideText(S(), fsOutput), "1\nL\n3x\ny\n4\n5\nR\n");
  EXPECT_EQ(pos, (TVtInteger2Pos{3, 2}));
  EXPECT_EQ(S().GetStrW(fsOutput, 3), u"y");
  std::int32_t row = -1;
  ASSERT_TRUE(S().NextEdit(true, fsOutput, row));
  EXPECT_EQ(row, 2);

  TVtInteger2Range range;
  range.Init(0, 1, 2, 0);
  ASSERT_TRUE(S().DeleteW(fsOutput, range));
  EXPECT_EQ(QueriesSideText(S(), fsOutput), "3x\ny\n4\n5\nR\n");
  ASSERT_TRUE(S().ModifyEndingStyle(fsOutput, lesWindows));
  EXPECT_EQ(QueriesSideText(S(), fsOutput), "3x\r\ny\r\n4\r\n5\r\nR\r\n");
  EXPECT_EQ(S().EditStack().GroupCount(), groups + 3);

  // Positions and ranges outside the output's rows change nothing.
  TVtInteger2Pos outside{99, 1};
  EXPECT_FALSE(S().InsertW(fsOutput, outside, u"z"));
  range.Init(3, 1, 1, 1);
  EXPECT_FALSE(S().DeleteW(fsOutput, range));
  EXPECT_EQ(S().EditStack().GroupCount(), groups + 3);

  for (int step = 0; step < 3; ++step) ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(QueriesSideText(S(), fsOutput), before);
  EXPECT_EQ(S().GetStrW(fsOutput, 1), u"L");
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(S().EditStack().GetSuccess(ekRedo));
  EXPECT_EQ(QueriesSideText(S(), fsOutput), "3x\r\ny\r\n4\r\n5\r\nR\r\n");
}

TEST_F(TTextQueriesTest, ARandomWalkOfEditsOverDisplayedRowsDeletesWhatItFetchesAndUndoesWhole)
{
  // Thirty lines, every fourth one different on the right: with only the
  // differences shown, the displayed rows are separated by hidden gaps.
  std::string left, right;
  for (int i = 0; i < 30; ++i) {
    left += "line " + std::to_string(i) + "\n";
    right += (i % 4 == 1 ? "LINE " : "line ") + std::to_string(i) + "\n";
  }
  Make(left, right, nullptr, true);
  ASSERT_GT(S().GetInCount(), 3);
  const auto length = [&](TFileSide Side) {
    const std::string text = QueriesSideText(S(), Side);
    return static_cast<std::int32_t>(text.size());  // ASCII: one unit per byte
  };
  std::mt19937 random(1234);
  const auto pick = [&](std::int32_t Low, std::int32_t High) {
    return std::uniform_int_distribution<std::int32_t>(Low, High)(random);
  };
  std::vector<std::string> states{QueriesSideText(S(), fsLeft) + "|" + QueriesSideText(S(), fsRight)};
  int inserts = 0, deletes = 0, gapDeletes = 0;
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const TFileSide side = pick(0, 1) ? fsRight : fsLeft;
    const std::int32_t count = S().GetInCount();
    ASSERT_GT(count, 0);
    const std::int32_t before = length(side);
    const int groups = S().EditStack().GroupCount();
    if (count < 4 || pick(0, 2) != 0) {
      // Typing into a displayed row that holds a line of the side (its empty
      // last line too: what is typed there ends the file as typed).
      const std::int32_t row = pick(0, count - 1);
      if (S().GetConIndex(side, row) < 0) continue;
      TVtInteger2Pos pos{row, pick(1, static_cast<std::int32_t>(S().GetStrW(side, row).size()) + 1)};
      const std::u16string text = pick(0, 2) == 0 ? u"ab\ncd" : u"x";
      ASSERT_TRUE(S().InsertW(side, pos, text));
      EXPECT_EQ(length(side), before + static_cast<std::int32_t>(text.size()));
      ++inserts;
      ASSERT_GE(pos.Line, 0);
      ASSERT_LT(pos.Line, S().GetInCount());
    } else {
      // Deleting between two displayed positions, across hidden gaps.
      const std::int32_t first = pick(0, count - 1), last = std::min(count, first + pick(0, 3));
      TVtInteger2Range range;
      range.Init(first, 1, last, last < count ? pick(0, 1) : 0);
      if (range.EndPos.Line == first) range.EndPos.Col = std::max(range.EndPos.Col, 1);
      if (!TTextRangeHelper::IsValidEx(range, count)) continue;
      const std::u16string fetched = S().FetchW(side, range);
      if (fetched.empty()) continue;
      const bool gap = range.EndPos.Line > first && S().ToMapIndex(side, range.EndPos.Line - 1) >
                                                        S().ToMapIndex(side, first) + range.EndPos.Line - 1 - first;
      ASSERT_TRUE(S().DeleteW(side, range));
      ++deletes;
      gapDeletes += gap;
      EXPECT_EQ(length(side), before - static_cast<std::int32_t>(fetched.size()));
    }
    EXPECT_EQ(S().EditStack().GroupCount(), groups + 1);
    // The displayed rows stay in map order on map rows that exist.
    for (std::int32_t row = 0; row < S().GetInCount(); ++row) {
      const std::int32_t mapRow = S().ToMapIndex(fsLeft, row);
      ASSERT_LT(mapRow, S().GetMap().Count());
      if (row > 0) {
        ASSERT_GT(mapRow, S().ToMapIndex(fsLeft, row - 1));
      }
    }
    states.push_back(QueriesSideText(S(), fsLeft) + "|" + QueriesSideText(S(), fsRight));
  }
  EXPECT_GE(inserts, 10);
  EXPECT_GE(deletes, 10);
  EXPECT_GE(gapDeletes, 3);
  // Undone step by step, every earlier state comes back, and redone again.
  for (std::size_t k = states.size() - 1; k > 0; --k) {
    ASSERT_TRUE(S().EditStack().GetSuccess(ekUndo));
    ASSERT_EQ(QueriesSideText(S(), fsLeft) + "|" + QueriesSideText(S(), fsRight), states[k - 1]) << k;
  }
  for (std::size_t k = 1; k < states.size(); ++k) ASSERT_TRUE(S().EditStack().GetSuccess(ekRedo));
  EXPECT_EQ(QueriesSideText(S(), fsLeft) + "|" + QueriesSideText(S(), fsRight), states.back());
}
