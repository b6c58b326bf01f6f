// Line alignment of two texts in memory: line feed counts, the equal ends
// found by bytes against lines compared one by one, the aligners' runs over
// the adapter, and the quick aligner reading only the lines between the ends.
#include "DvAlignBuffers.h"
#include "DvAlignBuffersCheck.h"
#include "DvAlignLines.h"
#include "VtException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using testing::ElementsAre;
using testing::Throws;

namespace {

// Remembers the ranges whose texts the aligner was given.
class TReadLoggingBufferLines : public TDvBufferAlignLines {
public:
  using TDvBufferAlignLines::TDvBufferAlignLines;
  std::vector<std::array<std::int32_t, 3>> Reads;  // side, first, last
  // The lines of each side the input holds texts of.
  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override
  {
    TDvBufferAlignLines::Prepare(Job, First, Last, Input);
    for (int side : {0, 1})
      if (Input.Texts[side].Count() > 0)
        Reads.push_back({side, First[side] + Input.Ends.Head, First[side] + Input.Ends.Count[side] - Input.Ends.Tail - 1});
  }
};

// Answers equal ends it was given, right or wrong.
class TGivenEndsBufferLines : public TDvBufferAlignLines {
public:
  TGivenEndsBufferLines(std::string_view Src, std::string_view Tgt, TDvAlignEnds Ends)
      : TDvBufferAlignLines(Src, Tgt), FEnds(Ends)
  {
  }
  void Prepare(TJob* /*Job*/, const std::array<std::int32_t, 2>& /*First*/, const std::array<std::int32_t, 2>& /*Last*/,
               TDvAlignInput& Input) override
  {
    Input.Ends = FEnds;
  }

private:
  TDvAlignEnds FEnds;
};

}  // namespace

TEST(DvAlignBuffers, LineFeedsAreCountedInEveryLengthAndPlace)
{
  std::mt19937 random(7);
  // Around the 16-byte blocks and the 255 blocks a lane counts.
  for (const std::size_t size : {0, 1, 15, 16, 17, 4079, 4080, 4081, 8161, 70001}) {
    for (const int feedsIn : {0, 1, 3, 16}) {
      std::string text(size, 'x');
      for (char& c : text) {
        if (feedsIn == 1 || (feedsIn > 1 && static_cast<int>(random() % 16) < feedsIn)) c = '\n';
      }
      const auto expected = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      EXPECT_EQ(DvCountLineFeeds(text), expected) << size << " bytes, " << feedsIn;
      // Starting off the alignment of the buffer.
      if (size > 3) {
        EXPECT_EQ(DvCountLineFeeds(std::string_view(text).substr(3)),
                  static_cast<std::size_t>(std::count(text.begin() + 3, text.end(), '\n')));
      }
    }
  }
}

TEST(DvAlignBuffers, EqualEndsAreTheLinesEqualOneByOne)
{
  struct TCase {
    std::string Src, Tgt;
    TBufferEnds Ends;
  };
  const std::vector<TCase> cases{
      {"", "", {0, 0}},
      {"", "a\n", {0, 0}},
      {"a\nb\n", "a\nb\n", {2, 0}},
      {"a\nb", "a\nb", {2, 0}},                   // equal to the last byte: the last line too
      {"a\nb", "a\nb\n", {1, 0}},                 // a line without its line feed differs
      {"a\nb\n", "a\nb", {1, 0}},
      {"a\n", "a\nb\n", {1, 0}},                  // one the start of the other
      {"a\nb\n", "b\n", {0, 1}},
      {"x\na\nb\n", "y\na\nb\n", {0, 2}},
      {"a\nx\nb\n", "a\ny\nb\n", {1, 1}},
      {"ab\nc\n", "b\nc\n", {0, 1}},              // the equal bytes start inside a line
      {"z\nab\n", "zab\n", {0, 0}},               // equal bytes that start a line on one side only
      {"a\na\na\n", "a\na\n", {2, 0}},            // the tail does not reach into the head
      {"\n\n\n", "\n\n", {2, 0}},
      {"a\nb\nc\n", "a\nc\n", {1, 1}},
      {"a\n\nb\n", "a\nb\n", {1, 1}},
  };
  for (const TCase& c : cases) {
    TDvBufferAlignLines lines(c.Src, c.Tgt);
    const std::vector<std::string> src = BufferLinesOf(c.Src), tgt = BufferLinesOf(c.Tgt);
    EXPECT_EQ((TBufferEnds{lines.EqualHead(), lines.EqualTail()}), c.Ends) << c.Src << "|" << c.Tgt;
    EXPECT_EQ(BufferEndsOneByOne(src, tgt), c.Ends) << "the table itself: " << c.Src << "|" << c.Tgt;
    EXPECT_EQ(lines.LineCount(TDvAlignSide::src), static_cast<std::int32_t>(src.size()));
    EXPECT_EQ(lines.LineCount(TDvAlignSide::tgt), static_cast<std::int32_t>(tgt.size()));
  }
}

TEST(DvAlignBuffers, RandomTextsSplitAndAlignAsTheirLines)
{
  std::mt19937 random(105);
  const std::string alphabet = "ab\n\n";
  auto randomText = [&](std::size_t Max) {
    std::string text(random() % (Max + 1), 'a');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    std::string src = randomText(30), tgt = randomText(30);
    // Often with shared ends, as real edits have.
    if (round % 2 == 0) {
      const std::string head = randomText(20), tail = randomText(20);
      src = head + src + tail;
      tgt = head + tgt + tail;
    }
    const std::vector<std::string> a = BufferLinesOf(src), b = BufferLinesOf(tgt);
    SCOPED_TRACE(testing::PrintToString(src) + " against " + testing::PrintToString(tgt));
    for (const TDvAlignKind kind : {alignQuick, alignSmart, alignPatience}) {
      TDvBufferAlignLines lines(src, tgt);
      lines.Kind = kind;
      lines.NeverAlignDiffs = true;
      ASSERT_EQ((TBufferEnds{lines.EqualHead(), lines.EqualTail()}), BufferEndsOneByOne(a, b));
      std::size_t alone = 0;
      const auto srcCount = static_cast<std::int32_t>(a.size()), tgtCount = static_cast<std::int32_t>(b.size());
      ASSERT_EQ(BufferRunProblem(lines, BufferRuns(lines), 0, 0, srcCount, tgtCount, alone), "") << kind;
      if (kind == alignQuick) {
        EXPECT_EQ(alone, ShortestAlone(a, b));
      }
      for (std::int32_t i = 0; i < srcCount; ++i) {
        ASSERT_EQ(lines.Line(TDvAlignSide::src, i), a[static_cast<std::size_t>(i)]);
      }
      for (std::int32_t i = 0; i < tgtCount; ++i) {
        ASSERT_EQ(lines.Line(TDvAlignSide::tgt, i), b[static_cast<std::size_t>(i)]);
      }
    }
    // Part of the lines: no equal ends are offered, the runs stay right.
    if (a.size() > 2 && b.size() > 1) {
      TDvBufferAlignLines lines(src, tgt);
      lines.NeverAlignDiffs = true;
      std::size_t alone = 0;
      const auto srcLast = static_cast<std::int32_t>(a.size()) - 2, tgtLast = static_cast<std::int32_t>(b.size()) - 1;
      const std::vector<TBufferRun> runs = BufferRuns(lines, 1, 1, srcLast, tgtLast);
      EXPECT_EQ(BufferRunProblem(lines, runs, 1, 1, srcLast + 1, tgtLast + 1, alone), "");
      EXPECT_EQ(alone, ShortestAlone({a.begin() + 1, a.end() - 1}, {b.begin() + 1, b.end()}));
    }
  }
}

// The stretches the smart and patience aligners read, and the closeness texts
// of their blocks, hold what the lines read one by one hold (the base's way),
// inside the equal ends, across them and past the last line.
TEST(DvAlignBuffers, PreparedStretchesHoldTheLinesReadOneByOne)
{
  std::mt19937 random(106);
  const std::string alphabet = "ab\n\n";
  auto randomText = [&](std::size_t Max) {
    std::string text(random() % (Max + 1), 'a');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  struct TStretch {
    std::vector<std::string> Texts;
    std::vector<std::int32_t> Weight, Length;
    std::vector<bool> Important;
    bool operator==(const TStretch&) const = default;
  };
  auto stretchOf = [](const TDvAlignLineData& Data, std::int32_t Count) {
    TStretch out{{}, Data.Weight, Data.Length, Data.Important};
    EXPECT_EQ(Data.Texts.Count(), static_cast<std::size_t>(Count));
    for (std::size_t k = 0; k < Data.Texts.Count(); ++k) out.Texts.emplace_back(Data.Texts.Text(k));
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    const std::string head = randomText(20), tail = randomText(20);
    const std::string src = head + randomText(30) + tail, tgt = head + randomText(30) + tail;
    SCOPED_TRACE(testing::PrintToString(src) + " against " + testing::PrintToString(tgt));
    TDvBufferAlignLines lines(src, tgt);
    for (const TDvAlignSide side : {TDvAlignSide::src, TDvAlignSide::tgt}) {
      const std::int32_t count = lines.LineCount(side);
      for (std::int32_t first = 0; first <= count + 1; ++first) {
        const std::int32_t want = static_cast<std::int32_t>(random() % 8) + 1;
        TDvAlignLineData bulk, oneByOne;
        const std::int32_t got = lines.PrepareLines(nullptr, side, first, want, bulk);
        ASSERT_EQ(got, lines.TDvAlignLines::PrepareLines(nullptr, side, first, want, oneByOne)) << first;
        ASSERT_EQ(got, std::clamp(count - first, 0, want)) << first;
        EXPECT_EQ(stretchOf(bulk, got), stretchOf(oneByOne, got)) << first;
        if (got == 0) continue;
        lines.PrepareClosenessTexts(nullptr, side, first, got, bulk);
        lines.TDvAlignLines::PrepareClosenessTexts(nullptr, side, first, got, oneByOne);
        EXPECT_EQ(stretchOf(bulk, got).Texts, stretchOf(oneByOne, got).Texts) << "closeness from " << first;
      }
    }
  }
}

TEST(DvAlignBuffers, TheQuickAlignerReadsOnlyTheLinesBetweenTheEqualEnds)
{
  std::string src, tgt;
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "line " + std::to_string(i % 37) + "\n";
    src += i == 600 ? "old\n" : line;
    tgt += i == 600 ? "new\nmore\n" : line;
  }
  TReadLoggingBufferLines lines(src, tgt);
  lines.NeverAlignDiffs = true;
  EXPECT_EQ(lines.EqualHead(), 600);
  EXPECT_EQ(lines.EqualTail(), 399);
  using TRow = std::array<std::int32_t, 3>;
  std::vector<TRow> runs;
  for (const TBufferRun& run : BufferRuns(lines)) runs.push_back({run.Src, run.Tgt, run.Amt});
  EXPECT_THAT(runs, ElementsAre(TRow{0, 0, 600}, TRow{600, -1, 1}, TRow{-1, 600, 2}, TRow{601, 602, 399}));
  // Side, first line, last line.
  EXPECT_THAT(lines.Reads, ElementsAre(TRow{0, 600, 600}, TRow{1, 600, 601}));

  // Equal texts: nothing is read at all.
  TReadLoggingBufferLines same(src, src);
  const std::vector<TBufferRun> sameRuns = BufferRuns(same);
  ASSERT_EQ(sameRuns.size(), 1U);
  EXPECT_EQ(sameRuns[0].Amt, 1000);
  EXPECT_THAT(same.Reads, testing::IsEmpty());
}

TEST(DvAlignBuffers, EqualEndsThatDoNotFitAreRefused)
{
  const std::string src = "a\nb\nc\n", tgt = "a\nc\n";
  struct TCase {
    TDvAlignEnds Ends;
    bool GivenLast;  // the lines' last indexes given: 2 and 1
    bool TooMany;    // EArgumentException, else EVtAssertionFailed
  };
  const std::vector<TCase> cases{
      {{{3, 2}, 2, 1}, false, false},  // the ends overlap
      {{{3, 2}, -1, 0}, false, false},
      {{{2, 2}, 0, 0}, true, false},   // another number of lines than asked for
      {{{-1, 2}, 0, 0}, false, true},
  };
  for (const TCase& c : cases) {
    TGivenEndsBufferLines lines(src, tgt, c.Ends);
    auto run = [&] { c.GivenLast ? BufferRuns(lines, 0, 0, 2, 1) : BufferRuns(lines); };
    if (c.TooMany)
      EXPECT_THAT(run, Throws<EArgumentException>());
    else
      EXPECT_THAT(run, Throws<EVtAssertionFailed>());
  }
}
