// Sequence alignment driver, the exact text numbering, and the character,
// word and column maps of two lines.
#include "DvAlign.h"
#include "DvJobsTestSupport.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Throws;

namespace {

// One reported run: Amt items that start at Src and Tgt. A side with no items in the run has -1,
// so {-1, 2, 1, true} is one item found in the target alone, at index 2.
struct TSeqRun {
  std::int32_t Src, Tgt, Amt;
  bool Changed;
  friend bool operator==(const TSeqRun&, const TSeqRun&) = default;
  // GoogleTest finds this by argument-dependent lookup, so a failed match prints a readable run
  // instead of raw bytes.
  friend void PrintTo(const TSeqRun& R, std::ostream* Os)
  {
    *Os << "(" << R.Src << ", " << R.Tgt << ", " << R.Amt << (R.Changed ? ", changed)" : ")");
  }
};

// Records what the driver reports.
class TRecordingIntAlign : public TDvIntAlign {
public:
  // One entry per SetCapacity call, so a test can require that the count was announced exactly
  // once.
  std::vector<std::int64_t> Capacities;
  std::vector<TSeqRun> Runs;

protected:
  void SetCapacity(std::int64_t Count) override { Capacities.push_back(Count); }
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    Runs.push_back({Values[0], Values[1], Amt, Changed});
  }
};

// Leaves SetCapacity alone and keeps the runs, as the byte test checks nothing else.
class TRecordingByteAlign : public TDvByteAlign {
public:
  std::vector<TSeqRun> Runs;

protected:
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    Runs.push_back({Values[0], Values[1], Amt, Changed});
  }
};

// Builds the codes of two UTF-8 lines through UTF-16, the form DvCharInitW takes. The ignore flags
// are computed either way and copied out only when the caller passes Ignore.
TDvCharCodes CharCodesOf(const std::string& Src, const std::string& Tgt, bool IgnoreSpace = false,
                         TDvCharIgnore* Ignore = nullptr)
{
  TDvCharCodes codes;
  TDvCharIgnore ignore;
  DvCharInitW({VtUtf8ToUtf16(Src), VtUtf8ToUtf16(Tgt)}, false, IgnoreSpace, codes, ignore);
  if (Ignore) *Ignore = ignore;
  return codes;
}

}  // namespace

TEST(DvAlignRunEx, ReportsRowsOfEveryShapeAfterAnnouncingTheirNumber)
{
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Src, Tgt;
    bool NeverAlignDiffs;
    // The expected row total, which equals the sum of Amt over Runs. The split modification gives
    // 1 + 1 + 1 + 1 = 4 rows where the paired one gives 3, and two empty sides still announce 0.
    std::int64_t Capacity;
    std::vector<TSeqRun> Runs;
  };
  // In "added", 1 and 2 match as (0, 0, 2), 7 stands alone as (-1, 2, 1), and the last item
  // resumes at source 2 against target 3. With NeverAlignDiffs the change of 2 into 9 becomes a
  // deletion (1, -1) followed by an insertion (-1, 1); without it a change is one paired run.
  const TCase cases[] = {
      {"both empty", {}, {}, false, 0, {}},
      {"empty source", {}, {4, 5}, false, 2, {{-1, 0, 2, true}}},
      {"empty target", {4, 5, 6}, {}, false, 3, {{0, -1, 3, true}}},
      {"equal", {1, 2, 3}, {1, 2, 3}, false, 3, {{0, 0, 3, false}}},
      {"modified, split", {1, 2, 3}, {1, 9, 3}, true, 4,
       {{0, 0, 1, false}, {1, -1, 1, true}, {-1, 1, 1, true}, {2, 2, 1, false}}},
      {"modified, paired", {10, 20, 30}, {10, 25, 30}, false, 3,
       {{0, 0, 1, false}, {1, 1, 1, true}, {2, 2, 1, false}}},
      {"added", {1, 2, 3}, {1, 2, 7, 3}, false, 4, {{0, 0, 2, false}, {-1, 2, 1, true}, {2, 3, 1, false}}},
      {"deleted", {1, 2, 3}, {1, 3}, false, 3, {{0, 0, 1, false}, {1, -1, 1, true}, {2, 1, 1, false}}},
  };
  for (const TCase& c : cases) {
    TRecordingIntAlign align;
    align.NeverAlignDiffs = c.NeverAlignDiffs;
    align.Run(nullptr, {c.Src, c.Tgt});
    EXPECT_THAT(align.Capacities, ElementsAre(c.Capacity)) << c.Name;
    EXPECT_THAT(align.Runs, ElementsAreArray(c.Runs)) << c.Name;
  }
}

TEST(DvAlignRunEx, BytesAlignLikeIntegers)
{
  // Two neighbouring changed bytes, b and c against x and y, must come back as one run of 2 and
  // not as two runs of 1.
  const std::vector<std::uint8_t> src{'a', 'b', 'c', 'd'}, tgt{'a', 'x', 'y', 'd'};
  TRecordingByteAlign align;
  align.Run(nullptr, {src, tgt});
  EXPECT_THAT(align.Runs, ElementsAre(TSeqRun{0, 0, 1, false}, TSeqRun{1, 1, 2, true}, TSeqRun{3, 3, 1, false}));
}

namespace {

// An engine that gives up without a script, as a cancelled one does.
class TGivingUpAlign : public TDvAlign {
public:
  // Tell whether the driver called the create and destroy hooks, which must stay paired even when
  // the run throws.
  bool Created = false, Destroyed = false;
  int Runs = 0;

protected:
  void DiffCreate(TJob*) override { Created = true; }
  // Matches the std::int32_t arrays that the test hands to RunEx.
  int SizeOfItem() const override { return 4; }
  void DiffDestroy() override { Destroyed = true; }
  bool DiffExecute(const std::array<const void*, 2>&, const std::array<std::int32_t, 2>&) override { return false; }
  // A count of 0 by itself would read as two equal sequences, so the false from DiffExecute is the
  // one sign that no script exists.
  std::int32_t GetDiffChangeCount() const override { return 0; }
  TChangeRec GetDiffChanges(std::int32_t) const override { return {}; }
  void Add(const TDvAlignValues&, std::int32_t, bool) override { ++Runs; }
};

}  // namespace

class DvAlignCancelTest : public TJobsTest {};

TEST_F(DvAlignCancelTest, AnEngineWithoutAScriptOrACancelledJobRaisesInsteadOfReportingNoChanges)
{
  const std::int32_t a[] = {1, 2, 3}, b[] = {1, 9, 3};
  TGivingUpAlign givingUp;
  // RunEx takes bare pointers with their lengths, hence the explicit {3, 3}.
  EXPECT_THAT([&] { givingUp.RunEx(nullptr, {a, b}, {3, 3}); }, Throws<EJobCancelled>());
  EXPECT_TRUE(givingUp.Created && givingUp.Destroyed);
  EXPECT_EQ(givingUp.Runs, 0);

  // The job's cancel check reaches into the engine's search.
  auto* job = NewContext()->MakeJob<TJob>();
  // Cancelled before the run starts, so the first check during the search already finds the flag
  // set.
  job->Cancel();
  std::vector<std::int32_t> src(5000), tgt(5000);
  // Cycles of 7 and 5 values disagree almost everywhere, so the engine has a long search to do and
  // cannot finish on a common prefix.
  for (std::size_t i = 0; i < src.size(); ++i) {
    src[i] = static_cast<std::int32_t>(i % 7);
    tgt[i] = static_cast<std::int32_t>(i % 5);
  }
  TRecordingIntAlign align;
  EXPECT_THAT([&] { align.Run(job, {src, tgt}); }, Throws<EJobCancelled>());
  EXPECT_TRUE(align.Runs.empty());
  // The same input completes without a job, which ties the exception above to the cancellation and
  // not to the data.
  TRecordingIntAlign withoutJob;
  withoutJob.Run(nullptr, {src, tgt});
  EXPECT_FALSE(withoutJob.Runs.empty());
}

TEST(DvIntAlignEx, MapsSourceItemsToTheirPartners)
{
  // The map is indexed by source item. Item 2 has no partner and gets -1, 3 sits at target index 1
  // and 4 at index 3; the inserted 9 shows up nowhere.
  EXPECT_THAT(TDvIntAlignEx::Get({std::vector<std::int32_t>{1, 2, 3, 4}, std::vector<std::int32_t>{1, 3, 9, 4}}, false),
              ElementsAre(0, -1, 1, 3));
  // Split modifications leave the modified items unmapped.
  EXPECT_THAT(TDvIntAlignEx::Get({std::vector<std::int32_t>{1, 2, 3}, std::vector<std::int32_t>{1, 9, 3}}, true),
              ElementsAre(0, -1, 2));
  EXPECT_THAT(TDvIntAlignEx::Get({std::vector<std::int32_t>{1, 2}, std::vector<std::int32_t>{}}, false),
              ElementsAre(-1, -1));
}

TEST(DvTextClasses, EqualTextsShareANumberAndCollidingHashesDoNot)
{
  for (const bool keepCopies : {false, true}) {
    TDvTextClasses classes(keepCopies);
    std::vector<std::string> texts;
    // The vector is filled before the first Classify call, so no reallocation moves the strings
    // while they are being numbered.
    for (int i = 0; i < 5000; ++i) texts.push_back("line " + std::to_string(i % 1700));
    std::vector<std::int32_t> numbers;
    for (const std::string& text : texts) numbers.push_back(classes.Classify(text));
    ASSERT_EQ(classes.Count(), 1700);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(numbers[i], numbers[i % 1700]);
      EXPECT_EQ(classes.Text(numbers[i]), texts[i]);
    }
    // One CRC-32, two texts.
    EXPECT_NE(classes.Classify("plumless"), classes.Classify("buckeroo"));
    EXPECT_EQ(classes.Classify(""), classes.Classify(std::string()));
  }
}

TEST(DvTextClasses, KeptCopiesOutliveTheClassifiedTexts)
{
  TDvTextClasses classes(true);
  const std::string large(1 << 19, 'x');
  {
    std::string temporary = "short text";
    classes.Classify(temporary);
    classes.Classify(large + "y");
    // Overwrites the characters in place, so a class that had kept a reference to them would now
    // read question marks. The long text was a temporary that is gone already.
    temporary.assign(temporary.size(), '?');
  }
  EXPECT_EQ(classes.Text(0), "short text");
  EXPECT_EQ(classes.Text(1), large + "y");
  // Looking the text up again compares it with the kept copy and returns the number it got first.
  EXPECT_EQ(classes.Classify("short text"), 0);
}

TEST(DvCharAlign, MapsCharactersWordsAndColumns)
{
  // The result has one entry per source column. Extra target columns leave no trace, while source
  // columns without a counterpart get -1.
  EXPECT_THAT(DvColAlign({TDvIntArray{1, 2, 3}, TDvIntArray{1, 2, 3, 4, 5}}), ElementsAre(0, 1, 2));
  EXPECT_THAT(DvColAlign({TDvIntArray{1, 2, 3, 4}, TDvIntArray{1}}), ElementsAre(0, -1, -1, -1));

  struct TCase {
    const char* Src;
    const char* Tgt;
    std::vector<std::int32_t> Chars, Words;
  };
  // In "foo(bar)" the target has an extra blank at index 3, so the bracket maps to 4 and what
  // follows shifts by one; r still pairs with z at 7, as differing characters in a gap may pair.
  // In "one+two" the inserted "*zzz" moves the plus sign to 7.
  const TCase cases[] = {
      {"same line", "same line", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"", "abc", {}, {}},
      {"abc", "", {-1, -1, -1}, {-1, -1, -1}},
      // Case does not matter: codes are upper-cased.
      {"Abc", "aBC", {0, 1, 2}, {0, 1, 2}},
      // Words pair only when equal; the characters between are aligned after.
      {"foo(bar)", "foo (baz)", {0, 1, 2, 4, 5, 6, 7, 8}, {0, 1, 2, 4, 5, 6, 7, 8}},
      {"xay", "zaw", {0, 1, 2}, {0, 1, 2}},
      {"one+two", "one*zzz+two", {0, 1, 2, 7, 8, 9, 10}, {0, 1, 2, 7, 8, 9, 10}},

  };
  for (const TCase& c : cases) {
    const TDvCharCodes codes = CharCodesOf(c.Src, c.Tgt);
    EXPECT_THAT(DvCharAlign(codes, {}), ElementsAreArray(c.Chars)) << c.Src << " / " << c.Tgt;
    EXPECT_THAT(DvWordAlign(codes), ElementsAreArray(c.Words)) << c.Src << " / " << c.Tgt;
  }
  // A word pairs only with an equal word, never with pieces of others.
  EXPECT_THAT(DvWordAlign(CharCodesOf("abc abd", "abd")), ElementsAre(-1, -1, -1, -1, 0, 1, 2));
}

TEST(DvCharAlign, IgnoredSpacesAreLeftForTheSecondPass)
{
  TDvCharIgnore ignore;
  const TDvCharCodes codes = CharCodesOf("a b", "ab", true, &ignore);
  EXPECT_THAT(ignore[0], ElementsAre(false, true, false));
  // a and b align while the space is ignored; the gap facing it is empty.
  EXPECT_THAT(DvCharAlign(codes, ignore), ElementsAre(0, -1, 1));

  TDvCharCodes all;
  // The third argument flags the whole line as ignored, letters and line end included, which
  // leaves nothing for the first pass.
  DvCharInitW({u"a\tb\r\n", u"x"}, true, false, all, ignore);
  EXPECT_THAT(ignore[0], ElementsAre(true, true, true, true, true));
  // The second pass aligns what the first one ignored.
  EXPECT_THAT(DvCharAlign(all, ignore), ElementsAre(0, -1, -1, -1, -1));
}

TEST(DvCharAlign, AGivenMapKeepsItsPairsAndMustFitTheLines)
{
  const TDvCharCodes codes = CharCodesOf("abcabc", "abc");
  // The given pair holds; only the gaps around it are aligned.
  TDvIntArray map{-1, -1, -1, 0, -1, -1};
  // The map is both input and output. Source 3 is tied to target 0, so the three characters before
  // it have no target left and stay -1, while 4 and 5 take targets 1 and 2.
  DvCharAlignEx(codes, {}, map);
  EXPECT_THAT(map, ElementsAre(-1, -1, -1, 0, 1, 2));

  // The source has six characters and the target three, so a valid map has six entries from -1 to
  // 2, and its mapped targets must strictly rise.
  const std::vector<TDvIntArray> bad{
      {-1, -1, -1},                // not the source length
      {-1, -1, -1, 3, -1, -1},     // past the target
      {-1, -2, -1, -1, -1, -1},    // below -1
      {1, 0, -1, -1, -1, -1},      // falling
      {1, 1, -1, -1, -1, -1},      // one target twice
  };
  // Copied by value because DvCharAlignEx takes a map it can change, and the list is const.
  for (TDvIntArray m : bad) EXPECT_THAT([&] { DvCharAlignEx(codes, {}, m); }, Throws<EArgumentException>());
  // Starts from a map that fits the lines, so the exception can come only from the ignore flags:
  // one flag for six source characters.
  TDvIntArray m = DvCharAlignEmpty(codes);
  EXPECT_THAT([&] { DvCharAlignEx(codes, {std::vector<bool>{true}, {}}, m); }, Throws<EArgumentException>());
}
