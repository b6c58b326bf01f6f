// Line aligners: the quick, smart and patience aligners over a small real
// adapter, their runs, their reads, cancellation in a job, and the quick
// aligner's script against diffutils and git on generated source files.
#include "DvAlign.h"
#include "DvAlignLines.h"
#include "DvAlignBuffersCheck.h"
#include "DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VtException.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Throws;

namespace {

// Indexes into the arrays kept per side, here and in TDvAlignInput: source first, target second.
constexpr int AlignSrc = 0, AlignTgt = 1;

int SideIndex(TDvAlignSide Side)
{
  return Side == TDvAlignSide::src ? AlignSrc : AlignTgt;
}

// Two lists of lines. A line starting with "#" is unimportant (its important
// text is empty), as is an empty line. Every read is checked to happen
// between Lock and Unlock and is counted.
class TTestAlignLines : public TDvAlignLines {
public:
  TTestAlignLines(std::vector<std::string> Src, std::vector<std::string> Tgt) : Lines{std::move(Src), std::move(Tgt)} {}

  std::array<std::vector<std::string>, 2> Lines;
  TDvAlignKind Kind = alignSmart;
  bool NeverAlignDiffs = false;
  bool OrphansAlwaysSig = false;
  bool ClosenessSameOnly = false;
  // Chooses how Prepare works: true hands over the texts of the whole range in one buffer, false
  // leaves the work to the base class. The runs must be the same either way.
  bool Bulk = false;
  std::int32_t SkewTolerance = 2000;
  // The highest line read per side, the reads of line texts, reads outside a lock.
  std::array<std::int32_t, 2> LastRead{-1, -1};
  // How often the text of a line was read, per side. It gets its full size at the first counted
  // read, so a line that was skipped shows as 0.
  std::array<std::vector<int>, 2> TextReads;
  int UnlockedReads = 0;
  // Called on a read, before the index is checked; the cancellation test uses it to stop an
  // aligner in the middle of its work.
  std::function<void()> OnRead;

  // Built from the public fields at the moment of asking, so a test can change them between two
  // runs of one object.
  TDvAlignSettings GetSettings() override
  {
    return {.Kind = Kind,
            .NeverAlignDiffs = NeverAlignDiffs,
            .OrphansAlwaysSig = OrphansAlwaysSig,
            .ClosenessSameOnly = ClosenessSameOnly,
            .SkewTolerance = SkewTolerance};
  }
  void Lock() override { ++FLockDepth; }
  void Unlock() override { --FLockDepth; }

  // A question about existence raises LastRead, even past the end, but is not counted as a read of
  // the text. A negative index becomes a huge unsigned number and so does not exist.
  bool GetExists(TDvAlignSide Side, std::int32_t Index) override
  {
    Read(Side, Index, false);
    return static_cast<std::size_t>(Index) < Lines[SideIndex(Side)].size();
  }
  // For closeness the whole line is given, "#" lines included, and the read is not counted.
  // Otherwise a "#" line gives an empty text: "#note" becomes "", while "b = 1;" stays as it is.
  std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness) override
  {
    const std::string& line = Read(Side, Index, !Closeness);
    return Closeness || !line.starts_with('#') ? line : std::string();
  }
  std::string GetStr(TDvAlignSide Side, std::int32_t Index) override { return Read(Side, Index, false); }

  // Joins the texts of a side's range into FBuffer and notes in FEnds the offset where each one
  // ends. The lines "ab" and "c" give the buffer "aheadabc", the start 5 and the ends 7 and 8. The
  // input only points into these members, so it holds until the next Prepare or the end of this
  // object.
  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override
  {
    if (!Bulk) return TDvAlignLines::Prepare(Job, First, Last, Input);
    for (const TDvAlignSide Side : {TDvAlignSide::src, TDvAlignSide::tgt}) {
      const int side = SideIndex(Side);
      const std::vector<std::string>& lines = Lines[side];
      // A negative last index means up to the last line there is; for an empty side that is -1 and
      // the loop adds nothing.
      const std::int32_t last = Last[side] < 0 ? static_cast<std::int32_t>(lines.size()) - 1 : Last[side];
      // Behind something else, so that the texts start inside the buffer.
      FBuffer[side] = "ahead";
      FEnds[side].clear();
      for (std::int32_t i = First[side]; i <= last; ++i) {
        // The result is not needed: the call is made to count the read and to check that the lock
        // is held.
        Read(Side, i, true);
        FBuffer[side] += lines[static_cast<std::size_t>(i)];  // the important text, or the whole line
        FEnds[side].push_back(FBuffer[side].size());
      }
      // Set after the loop, because appending can move both the buffer and the array of ends.
      Input.Texts[side] = {FBuffer[side].data(), 5, FEnds[side]};
      Input.Ends.Count[side] = static_cast<std::int32_t>(FEnds[side].size());
    }
  }


private:
  // All access to the lines goes through here, so the lock check, the highest index and the counts
  // cover every way of reading. An index outside the lines gives a reference to a static empty
  // string, which stays valid after the return.
  const std::string& Read(TDvAlignSide Side, std::int32_t Index, bool CountText)
  {
    static const std::string none;
    const int side = SideIndex(Side);
    if (FLockDepth <= 0) ++UnlockedReads;
    LastRead[side] = std::max(LastRead[side], Index);
    if (OnRead) OnRead();
    const std::vector<std::string>& lines = Lines[side];
    if (Index < 0 || static_cast<std::size_t>(Index) >= lines.size()) return none;
    if (CountText) {
      TextReads[side].resize(lines.size());
      ++TextReads[side][static_cast<std::size_t>(Index)];
    }
    return lines[static_cast<std::size_t>(Index)];
  }

  // A depth instead of a flag, so a nested Lock and Unlock pair does not look like the end of the
  // outer one.
  int FLockDepth = 0;
  std::array<std::string, 2> FBuffer;
  std::array<std::vector<std::size_t>, 2> FEnds;
};

struct TLineRun {
  std::int32_t Src, Tgt, Amt;
  friend bool operator==(const TLineRun&, const TLineRun&) = default;
  friend void PrintTo(const TLineRun& R, std::ostream* Os) { *Os << "(" << R.Src << ", " << R.Tgt << ", " << R.Amt << ")"; }
};

// The runs an aligner reports, and how far the adapter had read at each.
class TLineRunLog {
public:
  // Keeps a reference, so the adapter has to outlive the log.
  explicit TLineRunLog(const TTestAlignLines& Lines) : FLines(Lines) {}
  std::vector<TLineRun> Runs;
  // Parallel to Runs: entry i is the adapter's LastRead when run i was reported, which shows how
  // much an aligner read before it gave a result.
  std::vector<std::array<std::int32_t, 2>> ReadAt;

  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    Runs.push_back({Src, Tgt, Amt});
    ReadAt.push_back(FLines.LastRead);
  }

private:
  const TTestAlignLines& FLines;
};

// The defaults align everything on both sides. A log passed in is added to, not cleared, and gives
// the caller ReadAt as well. When Run throws, nothing is returned, even if some runs had already
// been reported.
std::vector<TLineRun> AlignRuns(TTestAlignLines& Lines, std::int32_t SrcFirst = 0, std::int32_t TgtFirst = 0,
                                std::int32_t SrcLast = -1, std::int32_t TgtLast = -1, TJob* Job = nullptr,
                                TLineRunLog* Log = nullptr)
{
  TLineRunLog own(Lines);
  TLineRunLog& log = Log ? *Log : own;
  Lines.Run(Job, VtMethod<&TLineRunLog::Add>(&log), SrcFirst, TgtFirst, SrcLast, TgtLast);
  return log.Runs;
}

// Empty when the runs rise on both sides, cover each line of both ranges
// once and no two neighbours could have been one run; else what is wrong.
std::string CoverageProblem(const std::vector<TLineRun>& Runs, std::int32_t SrcFirst, std::int32_t TgtFirst,
                            std::int32_t SrcEnd, std::int32_t TgtEnd)
{
  // The next line expected on each side. For the runs (0, 0, 1), (1, -1, 2), (-1, 1, 2), (3, 3, 1)
  // they go from 0/0 over 1/1, 3/1 and 3/3 to 4/4, which must be the two ends.
  std::int32_t src = SrcFirst, tgt = TgtFirst;
  const TLineRun* previous = nullptr;
  for (const TLineRun& run : Runs) {
    std::ostringstream where;
    where << "run (" << run.Src << ", " << run.Tgt << ", " << run.Amt << ") at " << src << "/" << tgt;
    if (run.Amt < 1 || (run.Src < 0 && run.Tgt < 0)) return "empty " + where.str();
    if (run.Src >= 0 && run.Src != src) return "source gap or overlap at " + where.str();
    if (run.Tgt >= 0 && run.Tgt != tgt) return "target gap or overlap at " + where.str();
    // The checks above have shown that this run starts where the last one stopped, so two runs in
    // a row that use the same sides would be one longer run: (0, 0, 2) and (2, 2, 1) should have
    // come as (0, 0, 3).
    if (previous && (previous->Src < 0) == (run.Src < 0) && (previous->Tgt < 0) == (run.Tgt < 0))
      return "not joined: " + where.str();
    if (run.Src >= 0) src += run.Amt;
    if (run.Tgt >= 0) tgt += run.Amt;
    previous = &run;
  }
  // Both ends are exclusive. This catches lines left out after the last run, which the checks
  // inside the loop cannot see.
  if (src != SrcEnd || tgt != TgtEnd)
    return "ends at " + std::to_string(src) + "/" + std::to_string(tgt) + " instead of " + std::to_string(SrcEnd) +
           "/" + std::to_string(TgtEnd);
  return {};
}

// The number makes the lines differ from one another, so a test gets equal lines only where it
// repeats a block or a prefix.
std::vector<std::string> NumberedLines(const std::string& Prefix, int Count)
{
  std::vector<std::string> lines;
  for (int i = 0; i < Count; ++i) lines.push_back(Prefix + std::to_string(i));
  return lines;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> Parts)
{
  std::vector<std::string> lines;
  for (const auto& part : Parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

const std::array<TDvAlignKind, 3> LineAligners{alignQuick, alignSmart, alignPatience};

const char* AlignKindName(TDvAlignKind Kind)
{
  switch (Kind) {
    case alignNone: return "none";
    case alignPatience: return "patience";
    case alignQuick: return "quick";
    case alignSmart: return "smart";
  }
  return "?";
}

}  // namespace

TEST(DvAlignLines, WeightsAndHashes)
{
  struct TCase {
    bool NoText, Important;
    std::int32_t W, Expected;
  };
  // A line without text weighs 2 whatever its importance and W. With text, W works in opposite
  // directions in these rows: an important line drops from 70 to 56 when W goes from 0 to 3, an
  // unimportant one rises from 31 to 35 when W goes from 0 to 5.
  const TCase cases[] = {
      {true, true, 7, 2}, {true, false, 0, 2}, {false, true, 0, 70}, {false, false, 0, 31},
      {false, true, 3, 56}, {false, false, 5, 35},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DvWeightOf(c.NoText, c.Important, c.W), c.Expected) << c.NoText << c.Important << c.W;
  // CRC-32 without the final inversion: an empty text hashes to all ones.
  EXPECT_EQ(DvAlignHash(""), 0xFFFFFFFFu);
  // Inverting the result gives the usual CRC-32, whose published check value for these nine digits
  // is the number on the right.
  EXPECT_EQ(~DvAlignHash("123456789"), 0xCBF43926u);
  // Two different texts with one CRC-32. The alignment cases use the pair again to show that equal
  // hashes alone do not pair lines.
  EXPECT_EQ(DvAlignHash("plumless"), DvAlignHash("buckeroo"));
  TTestAlignLines lines({"#x", "y"}, {});
  EXPECT_EQ(lines.GetHash(TDvAlignSide::src, 0), DvAlignHash("#x"));  // an unimportant line hashes whole
}

TEST(DvAlignLines, EveryAlignerMeetsItsCases)
{
  using TExpected = std::vector<std::pair<TDvAlignKind, std::vector<TLineRun>>>;
  struct TCase {
    const char* Name;
    std::vector<std::string> Src, Tgt;
    // With alignNone every kind listed in Expected is run; the runs are taken from that list, not
    // from this field.
    TDvAlignKind Kind;  // alignNone: each aligner of the expectations
    bool NeverAlignDiffs;
    std::array<std::int32_t, 4> Range;  // first and last per side
    TExpected Expected;
  };
  const std::vector<std::string> mixed{"int a;", "", "{", "#note", "b = 1;", "}", "", "return a;"};
  const std::vector<std::string> block = NumberedLines("moved ", 100);
  const std::vector<TLineRun> one{{0, 0, 8}};
  const std::vector<TLineRun> alone{{3, -1, 5}};
  const std::vector<TLineRun> split{{0, 0, 1}, {1, -1, 2}, {-1, 1, 2}, {3, 3, 1}};
  const std::vector<TLineRun> moved{{-1, 0, 30}, {0, 30, 100}, {-1, 130, 3000}};
  const std::vector<TLineRun> collision{{0, -1, 1}, {-1, 0, 1}};
  // Source "ab", "c" and target "a", "bc" are the same three bytes in a row. In the bulk buffer
  // only the ends tell them apart, so a comparison that ignored the ends would pair them.
  const std::vector<TLineRun> twoAlone{{0, -1, 2}, {-1, 0, 2}};
  const std::vector<TCase> cases{
      {"identical", mixed, mixed, alignNone, false, {0, 0, -1, -1},
       {{alignQuick, one}, {alignSmart, one}, {alignPatience, one}}},
      {"empty target range", NumberedLines("s", 9), {}, alignNone, false, {3, 0, 7, -1},
       {{alignQuick, alone}, {alignSmart, alone}, {alignPatience, alone}}},
      {"different lines never paired", {"a", "b", "c", "d"}, {"a", "x", "y", "d"}, alignNone, true, {0, 0, -1, -1},
       {{alignQuick, split}, {alignSmart, split}, {alignPatience, split}}},
      {"one CRC-32, two lines", {"plumless"}, {"buckeroo"}, alignNone, true, {0, 0, -1, -1},
       {{alignQuick, collision}, {alignSmart, collision}, {alignPatience, collision}}},
      // The same bytes, cut into other lines.
      {"lines of equal bytes", {"ab", "c", "d", "e"}, {"a", "bc", "d", "e"}, alignNone, true, {0, 0, 1, 1},
       {{alignQuick, twoAlone}, {alignSmart, twoAlone}, {alignPatience, twoAlone}}},
      {"a moved block", block, Joined({NumberedLines("before ", 30), block, NumberedLines("after ", 3000)}), alignNone,
       false, {0, 0, -1, -1}, {{alignQuick, moved}, {alignSmart, moved}, {alignPatience, moved}}},
      {"no alignment pairs one to one", {"a", "b", "c", "d", "e"}, {"a", "x", "y"}, alignNone, false, {0, 0, -1, -1},
       {{alignNone, {{0, 0, 3}, {3, -1, 2}}}}},
      {"the only unique common line in the middle", {"a", "b", "M", "a", "b"}, {"b", "a", "M", "b", "a"},
       alignPatience, false, {0, 0, -1, -1},
       {{alignPatience, {{-1, 0, 1}, {0, 1, 1}, {1, -1, 1}, {2, 2, 1}, {-1, 3, 1}, {3, 4, 1}, {4, -1, 1}}}}},
  };
  for (const TCase& c : cases)
    for (const auto& [kind, runs] : c.Expected)
      for (const bool bulk : {false, true}) {
        TTestAlignLines lines(c.Src, c.Tgt);
        lines.Kind = kind;
        lines.NeverAlignDiffs = c.NeverAlignDiffs;
        lines.Bulk = bulk;
        // A log of its own, because ReadAt is looked at below and AlignRuns returns only the runs.
        TLineRunLog log(lines);
        AlignRuns(lines, c.Range[0], c.Range[1], c.Range[2], c.Range[3], nullptr, &log);
        EXPECT_THAT(log.Runs, ElementsAreArray(runs)) << c.Name << ", " << AlignKindName(kind) << (bulk ? ", bulk" : "");
        EXPECT_EQ(lines.UnlockedReads, 0) << c.Name;
        // The contents of the source pick out the moved block case; no other row has these 100
        // lines.
        if (c.Src == block && kind == alignSmart) {
          // Taken as soon as its weight passed 4999: far less than a window read.
          ASSERT_GE(log.Runs.size(), 2U);
          // Run 0 is the 30 target lines ahead of the block, so run 1 is the block itself. The
          // target has 3130 lines, and fewer than 500 may have been read by then.
          EXPECT_LT(log.ReadAt[1][AlignTgt], 500) << "target lines read when the moved block arrived";
        }
      }
}

// Source texts take the index of an occurrence, equal texts one number;
// target texts the source lacks the next numbers, found again however often
// the slots grew, in one part or four.
TEST(DvAlignLines, FirstNumbersGiveEqualTextsOneNumberAndFindThemAgain)
{
  // 300 texts of which 100 differ: "s0" to "s99", three times over, written one after another with
  // only their end offsets to separate them.
  std::string buffer;
  std::vector<std::size_t> ends;
  for (int i = 0; i < 300; ++i) {
    buffer += "s" + std::to_string(i % 100);
    ends.push_back(buffer.size());
  }
  const TDvAlignTexts texts{buffer.data(), 0, ends};
  for (const std::int32_t threadedLines : {1, 1 << 16}) {
    SCOPED_TRACE(threadedLines);
    // At 1 the numbering is split into parts even for this small input, at 65536 the 300 texts
    // stay below the limit. The setting is static and shared with the other tests, so it is put
    // back right after NumberSource, before an ASSERT can leave the test.
    TDvAlignLines::QuickThreadedLines = threadedLines;
    TDvFirstNumbers numbers(texts, 0, texts.Count(), 4);
    TDvIntArray out;
    numbers.NumberSource(nullptr, out);
    TDvAlignLines::QuickThreadedLines = 1 << 16;
    ASSERT_EQ(out.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i) {
      ASSERT_EQ(out[i], out[i % 100]) << i;
      // The number is the index of a text equal to this one. Which of the equal occurrences is
      // taken is left open.
      EXPECT_EQ(texts.Text(static_cast<std::size_t>(out[i])), texts.Text(i)) << i;
    }
    std::vector<std::string> targets;
    for (int k = 0; k < 1000; ++k) targets.push_back("t" + std::to_string(k));
    const auto hash = [](const std::string& Text) { return TDvFirstNumbers::HashOf(Text); };
    // New target texts are numbered from the count of source texts upwards: "t0" gets 300 and
    // "t999" gets 1299, so End is 1300 afterwards.
    for (std::size_t k = 0; k < targets.size(); ++k)
      ASSERT_EQ(numbers.NumberTarget(targets[k], hash(targets[k])), static_cast<std::int32_t>(300 + k)) << k;
    EXPECT_EQ(numbers.End(), 1300);
    for (std::size_t k = 0; k < targets.size(); ++k) {
      ASSERT_EQ(numbers.Find(targets[k], hash(targets[k])), static_cast<std::int32_t>(300 + k)) << k;
      // Numbering a known target text again gives its old number and uses up no new one; the End
      // check below would show it otherwise.
      ASSERT_EQ(numbers.NumberTarget(targets[k], hash(targets[k])), static_cast<std::int32_t>(300 + k)) << k;
    }
    // A target text that the source has takes the source's number, which is how lines of the two
    // sides come to compare equal as plain integers.
    EXPECT_EQ(numbers.NumberTarget("s7", hash("s7")), out[7]);
    // Find only looks: an absent text gives -1 and is not added, so End stays at 1300.
    EXPECT_EQ(numbers.Find("absent", hash("absent")), -1);
    EXPECT_EQ(numbers.End(), 1300);
  }
}

TEST(DvAlignLines, TheQuickAlignerReadsEachLineOnceInBulkWhenOffered)
{
  // "#c" occurs twice on both sides, next to an empty line, so repeated and unimportant lines are
  // counted as well as unique ones.
  std::vector<std::string> src = Joined({{"#c", "x", ""}, NumberedLines("l", 50), {"#c", "tail"}});
  std::vector<std::string> tgt = Joined({{"#c", "y", ""}, NumberedLines("l", 40), {"#c", "tail", "more"}});
  for (const bool bulk : {false, true}) {
    TTestAlignLines lines(src, tgt);
    lines.Kind = alignQuick;
    lines.Bulk = bulk;
    AlignRuns(lines);
    // A count of 0 would be a line never looked at, 2 a line read again after its text had been
    // handed over. Both fail here.
    for (int side : {AlignSrc, AlignTgt})
      EXPECT_THAT(lines.TextReads[side], testing::Each(1)) << (bulk ? "bulk, side " : "line by line, side ") << side;
    EXPECT_EQ(lines.UnlockedReads, 0);
  }
}

namespace {

// Offers the source lines of its input numbered ahead, in a table
// that also holds texts the source range lacks (Extra), as an adapter that
// aligns one source with several targets does.
class TTestSharedAlignLines : public TTestAlignLines {
public:
  using TTestAlignLines::TTestAlignLines;

  std::vector<std::string> Extra;
  // Counts how often numbered source lines were offered, so a test can tell that this path was
  // really taken.
  int SharedAnswers = 0;

  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override
  {
    // The base must fill Input.Texts first: the table is built from the source texts it leaves
    // there.
    TTestAlignLines::Prepare(Job, First, Last, Input);
    FSrcTexts = Input.Texts[AlignSrc];
    SrcClasses(Input.SrcClasses);
  }

private:
  // The table numbers Extra's texts, then the source's; Classes answers for
  // the source's.
  void SrcClasses(TDvAlignSrcClasses& Classes)
  {
    // The table needs Extra and the source texts in one buffer with one list of ends, so the
    // source is copied out of the adapter's own buffer.
    FTexts.clear();
    FEnds.clear();
    for (const std::string& text : Extra) {
      FTexts += text;
      FEnds.push_back(FTexts.size());
    }
    for (std::size_t i = 0; i < FSrcTexts.Count(); ++i) {
      FTexts += FSrcTexts.Text(i);
      FEnds.push_back(FTexts.size());
    }
    const TDvAlignTexts texts{FTexts.data(), 0, FEnds};
    // The texts are views into FTexts and FEnds. Both are members and are complete at this point,
    // so the views stay good while the table is in use; a change to either one later would need a
    // new table.
    FTable = std::make_unique<TDvFirstNumbers>(texts, 0, texts.Count(), texts.Count());
    auto classes = std::make_shared<TDvIntArray>();
    FTable->NumberSource(nullptr, *classes);
    Classes.Table = FTable.get();
    // Leaves out the entries of Extra. With three texts in Extra and a source of "b" and "a", the
    // table numbers five texts and the span shows the last two. An entry may still hold the number
    // of a text in Extra when the two are equal.
    Classes.Classes = std::span<const std::int32_t>(*classes).subspan(Extra.size());
    // The span does not own its numbers; this shared pointer keeps the array alive for as long as
    // the input is used.
    Classes.Keep = classes;
    ++SharedAnswers;
  }

  TDvAlignTexts FSrcTexts;
  std::string FTexts;
  std::vector<std::size_t> FEnds;
  std::unique_ptr<TDvFirstNumbers> FTable;
};

}  // namespace

TEST(DvAlignLines, TheQuickAlignerGivesTheSameRunsWithTheSourceNumberedAhead)
{
  // Target texts the source lacks, repeated, some of them in the table.
  std::mt19937 random(2704);
  const std::vector<std::string> common{"a", "b", "c", "{", "}", "#c", ""};
  const std::vector<std::string> targetOnly{"x", "y", "z"};
  for (int round = 0; round < 300; ++round) {
    auto randomLines = [&](bool Target) {
      std::vector<std::string> lines;
      for (std::size_t n = random() % 40; n > 0; --n) {
        // About one target line in four comes from the texts the source never has, so both shared
        // and foreign texts repeat.
        const bool own = Target && random() % 4 == 0;
        lines.push_back(own ? targetOnly[random() % targetOnly.size()] : common[random() % common.size()]);
      }
      return lines;
    };
    const std::vector<std::string> src = randomLines(false), tgt = randomLines(true);
    // The start may equal the number of lines, which leaves an empty source range. The guard
    // avoids a modulo by 1 on nothing to choose from and fixes the start at 0 for an empty source.
    const auto srcFirst = static_cast<std::int32_t>(src.empty() ? 0 : random() % (src.size() + 1));
    const std::int32_t tgtFirst = round % 3 == 0 ? 0 : static_cast<std::int32_t>(tgt.empty() ? 0 : random() % (tgt.size() + 1));
    TTestAlignLines plain(src, tgt);
    plain.Kind = alignQuick;
    plain.Bulk = true;
    TTestSharedAlignLines shared(src, tgt);
    shared.Kind = alignQuick;
    shared.Bulk = true;
    // "y" is a text only the target can have, "a" can be on both sides, and the middle one is on
    // neither. Together with the round % 4 choice below, a table with and without Extra is tried
    // both in parts and in one piece.
    if (round % 2 == 0) shared.Extra = {"y", "only in the table", "a"};
    // The result without a shared table is the reference, computed while the threading limit still
    // has its usual value.
    const std::vector<TLineRun> expected = AlignRuns(plain, srcFirst, tgtFirst);
    // Every other pair of rounds the shared table is numbered in parts.
    TDvAlignLines::QuickThreadedLines = round % 4 < 2 ? 1 : 1 << 16;
    const std::vector<TLineRun> runs = AlignRuns(shared, srcFirst, tgtFirst);
    TDvAlignLines::QuickThreadedLines = 1 << 16;
    ASSERT_EQ(runs, expected) << "round " << round;
    // An empty source range leaves nothing to number, so the count is checked only when the range
    // has lines.
    if (static_cast<std::size_t>(srcFirst) < src.size()) {
      EXPECT_EQ(shared.SharedAnswers, 1) << "round " << round;
    }
  }
}

TEST(DvAlignLines, RandomInputsGiveRunsThatCoverEachLineOnceInOrder)
{
  // The fixed seed repeats the same inputs at each run, so the aligner and round number in a
  // failure message are enough to find the case again.
  std::mt19937 random(18);
  const std::vector<std::string> alphabet{"", "#c", "{", "}", "a", "b", "c", "d", "e", "f"};
  auto randomLines = [&](int Count) {
    std::vector<std::string> lines;
    for (int i = 0; i < Count; ++i) lines.push_back(alphabet[random() % alphabet.size()]);
    return lines;
  };
  // A base file and its edit: blocks kept, dropped, replaced and moved.
  auto edited = [&](const std::vector<std::string>& Base) {
    std::vector<std::string> out;
    // Walks over the base in blocks of 1 to 40 lines. The last block may reach past the end, which
    // is why the copies below are cut with std::min. An empty base never enters the loop, so the
    // modulo by its size is not reached.
    for (std::size_t i = 0; i < Base.size();) {
      const std::size_t length = 1 + random() % 40;
      switch (random() % 6) {
        case 0: break;  // dropped
        case 1: {
          const auto fresh = randomLines(static_cast<int>(random() % 10));
          out.insert(out.end(), fresh.begin(), fresh.end());
          break;
        }
        case 2: {  // a copy of some other block
          const std::size_t from = random() % Base.size();
          out.insert(out.end(), Base.begin() + static_cast<std::ptrdiff_t>(from),
                     Base.begin() + static_cast<std::ptrdiff_t>(std::min(Base.size(), from + length)));
          // The block at i is still kept after the inserted copy, so its lines can occur twice in
          // the result.
          [[fallthrough]];
        }
        default:
          out.insert(out.end(), Base.begin() + static_cast<std::ptrdiff_t>(i),
                     Base.begin() + static_cast<std::ptrdiff_t>(std::min(Base.size(), i + length)));
      }
      i += length;
    }
    return out;
  };

  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> src, tgt;
    // Even rounds use two unrelated short lists, odd rounds a longer list and its edit. In the
    // latter about a quarter of the numbered lines are overwritten from the alphabet, so unique
    // lines stand among repeated ones.
    if (round % 2 == 0) {
      src = randomLines(static_cast<int>(random() % 40));
      tgt = randomLines(static_cast<int>(random() % 40));
    } else {
      src = NumberedLines("line ", static_cast<int>(random() % 300));
      for (std::string& line : src)
        if (random() % 4 == 0) line = alphabet[random() % alphabet.size()];
      tgt = edited(src);
    }
    // Can lie past a very short list: one line and a start of 2 give an empty range that begins
    // and ends at 2.
    const std::int32_t srcFirst = src.empty() ? 0 : static_cast<std::int32_t>(random() % 3);
    const std::int32_t tgtFirst = tgt.empty() ? 0 : static_cast<std::int32_t>(random() % 3);
    const auto srcCount = static_cast<std::int32_t>(src.size()), tgtCount = static_cast<std::int32_t>(tgt.size());
    // A range ends at its last line, or (-1) at the last line there is.
    std::int32_t srcLast = -1, tgtLast = -1;
    if (random() % 2 == 0) {
      // At least one less than the start, which means an empty range. With start 0 this can come
      // out as -1 and then means an open range: one line, start 0 and 1 taken off gives -1, and
      // the line is aligned after all. The ends below go by the final value and so cover this.
      srcLast = std::max(srcFirst, srcCount - static_cast<std::int32_t>(random() % 3)) - 1;
      tgtLast = std::max(tgtFirst, tgtCount - static_cast<std::int32_t>(random() % 3)) - 1;
    }
    const std::int32_t srcEnd = srcLast >= 0 ? srcLast + 1 : std::max(srcFirst, srcCount);
    const std::int32_t tgtEnd = tgtLast >= 0 ? tgtLast + 1 : std::max(tgtFirst, tgtCount);
    for (const TDvAlignKind kind : {alignQuick, alignSmart, alignPatience, alignNone}) {
      TTestAlignLines lines(src, tgt);
      lines.Kind = kind;
      lines.NeverAlignDiffs = random() % 3 == 0;
      lines.OrphansAlwaysSig = random() % 3 == 0;
      lines.ClosenessSameOnly = random() % 3 == 0;
      lines.Bulk = random() % 2 == 0;
      // Small values make the limit matter even for lists of a few lines, where 2000 would be out
      // of reach.
      lines.SkewTolerance = std::array{1, 2, 3, 7, 30, 2000}[random() % 6];
      const std::vector<TLineRun> runs = AlignRuns(lines, srcFirst, tgtFirst, srcLast, tgtLast);
      const std::string context = std::string(AlignKindName(kind)) + " round " + std::to_string(round);
      ASSERT_EQ(CoverageProblem(runs, srcFirst, tgtFirst, srcEnd, tgtEnd), "") << context;
      // Without this setting an aligner may pair different lines, so only the coverage can be
      // checked.
      if (!lines.NeverAlignDiffs) continue;
      // Paired lines are equal lines.
      for (const TLineRun& run : runs) {
        if (run.Src < 0 || run.Tgt < 0) continue;
        for (std::int32_t k = 0; k < run.Amt; ++k) {
          ASSERT_EQ(src[static_cast<std::size_t>(run.Src + k)], tgt[static_cast<std::size_t>(run.Tgt + k)]) << context;
        }
      }
    }
  }
}

TEST(DvAlignLines, TheQuickAlignerLeavesTheFewestLinesAlone)
{
  std::mt19937 random(6104);
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> src, tgt;
    // At most 12 lines from three letters: many equal lines give many possible scripts, while the
    // table below stays small.
    for (std::size_t n = random() % 13; n > 0; --n) src.push_back(std::string(1, static_cast<char>('a' + random() % 3)));
    for (std::size_t n = random() % 13; n > 0; --n) tgt.push_back(std::string(1, static_cast<char>('a' + random() % 3)));
    // Entry [i][j] is the length of the longest common subsequence of the source from i and the
    // target from j. It is filled from the end, and the extra row and column of zeros stand for a
    // side that has run out.
    std::vector<std::vector<int>> lcs(src.size() + 1, std::vector<int>(tgt.size() + 1, 0));
    for (std::size_t i = src.size(); i-- > 0;)
      for (std::size_t j = tgt.size(); j-- > 0;)
        lcs[i][j] = src[i] == tgt[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    TTestAlignLines lines(src, tgt);
    lines.Kind = alignQuick;
    // Otherwise different lines could be paired and would not be counted as alone.
    lines.NeverAlignDiffs = true;
    std::size_t alone = 0;
    for (const TLineRun& run : AlignRuns(lines))
      if (run.Src < 0 || run.Tgt < 0) alone += static_cast<std::size_t>(run.Amt);
    // Each common line saves one on both sides. Source a, b and target b, c have one line in
    // common, so 2 + 2 - 2 = 2 lines are left alone.
    ASSERT_EQ(alone, src.size() + tgt.size() - 2 * static_cast<std::size_t>(lcs[0][0])) << "round " << round;
  }
}

class DvAlignLinesJobTest : public TJobsTest {};

TEST_F(DvAlignLinesJobTest, CancellingTheJobRaisesEJobCancelledInEveryAligner)
{
  for (const TDvAlignKind kind : {alignQuick, alignSmart, alignPatience, alignNone}) {
    // No line is common to both sides and there are thousands of them, so an aligner has far more
    // than 100 reads to do.
    TTestAlignLines lines(NumberedLines("a", 3000), NumberedLines("b", 3000));
    lines.Kind = kind;
    TTestGate reading;
    bool sawCancel = false;
    std::vector<TLineRun> runs;
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) {
      int reads = 0;
      // Holds a reference to the job body's counter, so the adapter must not be read again once
      // the body has ended.
      lines.OnRead = [&] {
        // Only the 100th read stops: it opens the gate and waits for the cancellation, so Cancel
        // arrives in the middle of the alignment and not before or after it. Later reads return at
        // once and leave it to the aligner to notice.
        if (++reads != 100) return;
        reading.Open();
        while (!J.IsCancelled()) std::this_thread::yield();
      };
      try {
        runs = AlignRuns(lines, 0, 0, -1, -1, &J);
      } catch (const EJobCancelled&) {
        sawCancel = true;
        // Thrown on, so that the job itself ends as cancelled; the status is checked below.
        throw;
      }
    });
    context->Run();
    // Without this wait the job could be cancelled before it had begun to align.
    ASSERT_TRUE(RunUntil([&] { return reading.IsOpen(); })) << AlignKindName(kind);
    job->Cancel();
    // sawCancel and runs are written inside the job, so they are looked at only after it has
    // ended.
    ASSERT_TRUE(context->WaitFor());
    EXPECT_TRUE(sawCancel) << AlignKindName(kind);
    EXPECT_EQ(job->Status(), jsCancelled) << AlignKindName(kind);
    // The assignment from AlignRuns was never reached, because the exception left it first.
    EXPECT_TRUE(runs.empty()) << AlignKindName(kind);
  }
}

TEST(DvAlignLines, BadRangesAreRefused)
{
  TTestAlignLines lines({"a"}, {"b"});
  // A negative start, a last index below -1, and a range from 5 to 2, which ends more than one
  // line before its start.
  for (const auto& range : std::vector<std::array<std::int32_t, 4>>{{-1, 0, -1, -1}, {0, 0, -2, -1}, {5, 0, 2, -1}})
    EXPECT_THAT([&] { AlignRuns(lines, range[0], range[1], range[2], range[3]); }, Throws<EArgumentException>());
  // A range that ends just before it starts is empty.
  EXPECT_THAT(AlignRuns(lines, 1, 0, 0, -1), ElementsAre(TLineRun{-1, 0, 1}));
}

namespace {

// Prepares the quick aligner's input in bulk, or the smart aligner's
// stretches, and then spoils it.
class TSpoiledInputAlignLines : public TTestAlignLines {
public:
  using TTestAlignLines::TTestAlignLines;
  // While the functions are empty the adapter behaves as its base does, so a test can align once
  // unspoiled and then spoil the same object.
  std::function<void(TDvAlignInput&)> Spoil;
  std::function<void(std::int32_t&, TDvAlignLineData&)> SpoilStretch;
  std::int32_t ExtraLines = 0;  // prepared past those asked for
  std::function<void(TDvAlignLineData&)> SpoilCloseness;

  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override
  {
    TTestAlignLines::Prepare(Job, First, Last, Input);
    if (Spoil) Spoil(Input);
  }
  std::int32_t PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                            TDvAlignLineData& Data) override
  {
    // With ExtraLines set the base is asked for more than the aligner wanted and can answer with
    // more, provided that the side has that many lines left.
    std::int32_t prepared = TTestAlignLines::PrepareLines(Job, Side, First, Count + ExtraLines, Data);
    // The count goes in by reference, so it can be made to disagree with the texts while the data
    // stay intact.
    if (SpoilStretch) SpoilStretch(prepared, Data);
    return prepared;
  }
  void PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                             TDvAlignLineData& Data) override
  {
    TTestAlignLines::PrepareClosenessTexts(Job, Side, First, Count, Data);
    if (SpoilCloseness) SpoilCloseness(Data);
  }
};

}  // namespace

// An adapter's input that does not fit the lines asked for is refused before
// anything is aligned: a text missing, texts out of order or without their
// buffer, equal ends past the lines, more lines than a line number holds.
TEST(DvAlignLines, TheQuickAlignerRefusesAnInputThatDoesNotFitItsLines)
{
  struct TCase {
    const char* Name;
    std::function<void(TDvAlignInput&)> Spoil;
    bool TooMany;  // EArgumentException, else EVtAssertionFailed
  };
  // Each row breaks one agreement between counts and texts. Cutting the ends to 2 leaves a text
  // too few for 3 source lines, lowering the target count to 2 leaves one too many, and a head of
  // 3 with a tail of 1 claims 4 lines out of 3.
  const std::vector<TCase> cases{
      {"a text missing", [](TDvAlignInput& In) { In.Texts[0].Ends = In.Texts[0].Ends.first(2); }, false},
      {"a text too many", [](TDvAlignInput& In) { In.Ends.Count[1] -= 1; }, false},
      {"texts that end before they start", [](TDvAlignInput& In) { In.Texts[1].Start = 1000; }, false},
      {"texts without a buffer", [](TDvAlignInput& In) { In.Texts[0].Buffer = nullptr; }, false},
      {"equal ends past the lines", [](TDvAlignInput& In) { In.Ends.Head = 3; In.Ends.Tail = 1; }, false},
      {"a negative equal end", [](TDvAlignInput& In) { In.Ends.Tail = -1; }, false},
      {"more lines than a line number holds",
       [](TDvAlignInput& In) { In.Ends.Count[0] = std::numeric_limits<std::int32_t>::max(); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSpoiledInputAlignLines lines({"a", "b", "c"}, {"a", "x", "c"});
    lines.Kind = alignQuick;
    lines.Bulk = true;
    // Unspoiled, the same input is accepted; "b" and "x" are paired because different lines may be
    // here. A later refusal is therefore due to the spoiling.
    EXPECT_THAT(AlignRuns(lines), ElementsAre(TLineRun{0, 0, 3}));
    lines.Spoil = c.Spoil;
    if (c.TooMany)
      EXPECT_THAT([&] { AlignRuns(lines, 1, 0); }, Throws<EArgumentException>());
    else
      EXPECT_THAT([&] { AlignRuns(lines); }, Throws<EVtAssertionFailed>());
  }
}

// A stretch of lines that does not fit what the smart and patience aligners
// asked for is refused: more lines than asked, a count below zero, texts out
// of order or without their buffer, or fewer texts, weights, lengths or
// importances than the lines answered; closeness texts that do not fit
// their block.
TEST(DvAlignLines, TheSmartAlignersRefuseAStretchThatDoesNotFitItsLines)
{
  struct TCase {
    const char* Name;
    std::function<void(std::int32_t&, TDvAlignLineData&)> Spoil;
    // The first row uses this instead of a function: its stretch is consistent in itself and only
    // longer than asked.
    std::int32_t ExtraLines = 0;
  };
  const std::vector<TCase> cases{
      {"more lines than asked", {}, 1},
      {"a count below zero", [](std::int32_t& Prepared, TDvAlignLineData&) { Prepared = -1; }},
      {"a line more than the texts", [](std::int32_t& Prepared, TDvAlignLineData&) { ++Prepared; }},
      {"a text missing", [](std::int32_t&, TDvAlignLineData& Data) { Data.Texts.Ends = Data.Texts.Ends.first(2); }},
      {"texts that end before they start", [](std::int32_t&, TDvAlignLineData& Data) { Data.Texts.Start = 1000; }},
      {"texts without a buffer", [](std::int32_t&, TDvAlignLineData& Data) { Data.Texts.Buffer = nullptr; }},
      {"a weight missing", [](std::int32_t&, TDvAlignLineData& Data) { Data.Weight.pop_back(); }},
      {"a length missing", [](std::int32_t&, TDvAlignLineData& Data) { Data.Length.pop_back(); }},
      {"an importance missing", [](std::int32_t&, TDvAlignLineData& Data) { Data.Important.pop_back(); }},
  };
  for (const TDvAlignKind kind : {alignSmart, alignPatience})
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", " + AlignKindName(kind));
      // More lines than a stretch asks for at first.
      TSpoiledInputAlignLines lines(NumberedLines("s", 200), NumberedLines("s", 200));
      lines.Kind = kind;
      EXPECT_THAT(AlignRuns(lines), ElementsAre(TLineRun{0, 0, 200}));
      // Empty for the row that works through ExtraLines, and then nothing is called.
      lines.SpoilStretch = c.Spoil;
      lines.ExtraLines = c.ExtraLines;
      EXPECT_THAT([&] { AlignRuns(lines); }, Throws<EVtAssertionFailed>());
    }
  // The closeness texts of a block whose lines are paired by similarity.
  TSpoiledInputAlignLines lines({"a", "bb", "c"}, {"a", "bx", "c"});
  EXPECT_THAT(AlignRuns(lines), ElementsAre(TLineRun{0, 0, 3}));
  // Removes all the ends, so the block has lines but no texts to compare for closeness.
  lines.SpoilCloseness = [](TDvAlignLineData& Data) { Data.Texts.Ends = Data.Texts.Ends.first(0); };
  EXPECT_THAT([&] { AlignRuns(lines); }, Throws<EVtAssertionFailed>());
}

// ---------------------------------------------------------------------------
// Against diffutils and git

namespace {

// Source-like text: statements, with blank and brace lines that repeat.
std::vector<std::string> SourceLikeLines(std::mt19937& Random, int Count)
{
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) lines.push_back([&]() -> std::string {
      // Of ten outcomes two are blank, three are brace lines and five are statements with 400,000
      // possible texts. About half the lines thus repeat often, and the others are mostly rare.
      switch (Random() % 10) {
        case 0: case 1: return "";
        case 2: return "{";
        case 3: return "}";
        case 4: return "  }";
        default:
          return "    value" + std::to_string(Random() % 4000) + " = compute(" + std::to_string(Random() % 100) + ");";
      }
    }());
  return lines;
}

// About one line in a hundred changed, inserted or deleted.
std::vector<std::string> EditedLines(std::mt19937& Random, const std::vector<std::string>& Base)
{
  std::vector<std::string> out;
  out.reserve(Base.size() + Base.size() / 100);
  for (const std::string& line : Base) {
    // Three outcomes of 300 edit the line: one replaces it, one puts a new line ahead of it and
    // one drops it.
    switch (Random() % 300) {
      case 0: out.push_back("changed " + std::to_string(Random())); break;
      case 1: out.push_back("inserted " + std::to_string(Random())); out.push_back(line); break;
      case 2: break;
      default: out.push_back(line);
    }
  }
  return out;
}

std::string FileTextOf(const std::vector<std::string>& Lines)
{
  std::string text;
  // The last line gets its line feed too, so neither tool reports a missing newline at the end of
  // a file.
  for (const std::string& line : Lines) text += line + "\n";
  return text;
}

// Lines of Argv's output that start with one of Marks, after Skip lines.
std::size_t CountMarkedLines(const std::vector<std::string>& Argv, const std::string& Marks, const std::string& After)
{
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  // diff exits with 1 when the files differ, which is the expected result here; 2 or more means
  // trouble and fails the check below.
  options.RaiseOnError = false;
  const TVtProcessExit exit = VtRunConsoleArgv(Argv, options);
  EXPECT_LE(exit.ExitCode, 1) << Argv[0];
  std::istringstream lines(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())));
  std::size_t count = 0;
  bool started = After.empty();
  for (std::string line; std::getline(lines, line);) {
    if (!started) {
      // The line that starts the counting is not counted itself. For git this passes over the
      // "---" and "+++" file headers, which begin with the same marks as changed lines.
      started = line.starts_with(After);
      continue;
    }
    if (!line.empty() && Marks.find(line[0]) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

TEST(DvAlignLines, TheQuickAlignersScriptIsDiffutilsMinimalOneAndNoLongerThanGits)
{
  std::mt19937 random(20240);
  TTestFolder folder;
  for (const int count : {10000, 60000}) {
    const std::vector<std::string> src = SourceLikeLines(random, count);
    const std::vector<std::string> tgt = EditedLines(random, src);
    WriteTestFile(folder.File("a.c"), FileTextOf(src));
    WriteTestFile(folder.File("b.c"), FileTextOf(tgt));

    TTestAlignLines lines(src, tgt);
    lines.Kind = alignQuick;
    // The tools never pair different lines, so the counts can be compared only when the aligner
    // does not either.
    lines.NeverAlignDiffs = true;
    lines.Bulk = true;
    std::size_t ours = 0;
    for (const TLineRun& run : AlignRuns(lines))
      if (run.Src < 0 || run.Tgt < 0) ours += static_cast<std::size_t>(run.Amt);

    // Scripts of the least length can differ in which lines they choose, but not in how many, so
    // the counts have to be equal.
    const std::size_t diff = CountMarkedLines({"diff", "--minimal", folder.File("a.c"), folder.File("b.c")}, "<>", "");
    // The options keep pagers, colours and external diff programs set up on the machine out of the
    // output. Without a request for a minimal script git may give a longer one, hence the check
    // for no more than git's count.
    const std::size_t git = CountMarkedLines({"git", "--no-pager", "diff", "--no-index", "--no-color", "--no-ext-diff",
                                              "--diff-algorithm=myers", folder.File("a.c"), folder.File("b.c")},
                                             "+-", "@@");
    // Keeps the comparison from passing on two empty results, as when a command printed nothing.
    EXPECT_GT(diff, 0U);
    EXPECT_EQ(ours, diff) << count << " lines";
    EXPECT_LE(ours, git) << count << " lines";
  }
}

// A rewrite: a fifth of 15,000 lines replaced in blocks of 1 to 4 lines,
// aligned as texts in memory. The smart aligner gives up its search for
// heavy runs where no run of equal lines is heavy enough and takes the quick
// aligner's result up to where one is, then aligns on its own way, joining
// the quick aligner's script again where it left it: every aligner's runs
// still cover each line once in order, pair only equal lines when different
// lines must not be paired, and (the smart aligner's) leave about as few
// lines changed as the quick aligner's.
TEST(DvAlignLines, ALargeRewriteStillGivesAValidAlignment)
{
  std::mt19937 random(105);
  const std::vector<std::string> src = SourceLikeLines(random, 15000);
  std::vector<bool> rewritten(src.size());
  // Counts lines newly marked, not blocks, so overlapping blocks are not counted twice and the
  // loop stops at exactly 3000 lines.
  for (std::size_t count = 0; count < src.size() / 5;) {
    const std::size_t start = random() % src.size(), length = 1 + random() % 4;
    for (std::size_t i = start; i < std::min(src.size(), start + length) && count < src.size() / 5; ++i)
      if (!rewritten[i]) {
        rewritten[i] = true;
        ++count;
      }
  }
  // The target keeps the number of lines. A rewritten line has a form that SourceLikeLines does
  // not produce, so it equals no source line at all.
  std::vector<std::string> tgt = src;
  for (std::size_t i = 0; i < tgt.size(); ++i)
    if (rewritten[i])
      tgt[i] = "    result" + std::to_string(random() % 4000) + " = transform(" + std::to_string(random() % 100) +
               ", value" + std::to_string(random() % 4000) + ");";
  const std::string srcText = FileTextOf(src), tgtText = FileTextOf(tgt);
  const auto srcCount = static_cast<std::int32_t>(src.size()), tgtCount = static_cast<std::int32_t>(tgt.size());

  for (const bool neverAlignDiffs : {false, true}) {
    // Set by the quick aligner, which has to stay first in the list below for the smart aligner's
    // check to have its reference.
    std::size_t quickChanged = 0;
    for (const TDvAlignKind kind : {alignQuick, alignSmart, alignPatience})
      for (const bool bounded : {false, true}) {
        TDvBufferAlignLines lines(srcText, tgtText);
        lines.Kind = kind;
        lines.NeverAlignDiffs = neverAlignDiffs;
        std::vector<TLineRun> runs;
        // Bounded names the last lines and open passes -1. Both mean the same lines, so the same
        // demands apply to both.
        for (const TBufferRun& run : BufferRuns(lines, 0, 0, bounded ? srcCount - 1 : -1, bounded ? tgtCount - 1 : -1))
          runs.push_back({run.Src, run.Tgt, run.Amt});
        const std::string context = std::string(AlignKindName(kind)) + (neverAlignDiffs ? ", never pairing" : "") +
                                    (bounded ? ", bounded" : ", open");
        ASSERT_EQ(CoverageProblem(runs, 0, 0, srcCount, tgtCount), "") << context;
        // Lines not paired with an equal line, on both sides.
        std::size_t changed = 0;
        for (const TLineRun& run : runs)
          for (std::int32_t k = 0; k < run.Amt; ++k) {
            const bool equal = run.Src >= 0 && run.Tgt >= 0 &&
                               src[static_cast<std::size_t>(run.Src + k)] == tgt[static_cast<std::size_t>(run.Tgt + k)];
            if (neverAlignDiffs && run.Src >= 0 && run.Tgt >= 0) {
              ASSERT_TRUE(equal) << context << " at " << run.Src + k;
            }
            // A pair of different lines counts 2, a line left alone 1, so pairing different lines
            // does not make a result look better.
            if (!equal) changed += (run.Src >= 0) + (run.Tgt >= 0);
          }
        if (kind == alignQuick) quickChanged = changed;
        // The 3000 rewritten target lines have no equal in the source, so at most 12,000 pairs of
        // equal lines exist and 3000 lines stay over on both sides: 6000 is the least an aligner
        // can reach.
        EXPECT_GE(changed, src.size() / 5 * 2) << context;
        if (kind == alignSmart) {
          // Allows a tenth more than the quick aligner: if that one left 6000 lines changed, up to
          // 6600 would pass.
          EXPECT_LE(changed * 10, quickChanged * 11) << context;
        }
      }
  }
}
