// The byte alignment on real files: the edge cases as one table, generated
// pairs under every align kind checked against both files (and, by
// position, against cmp -l), large sparse sides, cancellation, a mapped side
// cut by another program, and queries while the job appends.
#include "HexTestSupport.h"

#include "DvAlign.h"
#include "HexAlign.h"
#include "HexContent.h"
#include "VtFileMapping.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

namespace {

TVtBytes HexRandomBytes(std::mt19937& Random, std::size_t Count, int Alphabet = 256)
{
  TVtBytes bytes(Count);
  std::uniform_int_distribution<int> byte(0, Alphabet - 1);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(Random));
  return bytes;
}

TVtBytes HexJoin(std::initializer_list<TVtBytes> Parts)
{
  TVtBytes all;
  for (const TVtBytes& part : Parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TVtBytes HexSlice(const TVtBytes& Bytes, std::size_t From, std::size_t Count)
{
  return TVtBytes(Bytes.begin() + static_cast<std::ptrdiff_t>(From),
                  Bytes.begin() + static_cast<std::ptrdiff_t>(From + Count));
}

// The runs of a positional pairing.
std::vector<THexMapRangeEx> HexPositionalRuns(const TVtBytes& Left, const TVtBytes& Right)
{
  std::vector<THexMapRangeEx> runs;
  const auto add = [&runs](TFile1Mod Mod, std::int64_t Count) {
    if (Count == 0) return;
    if (!runs.empty() && runs.back().Mod == Mod) runs.back().Count += Count;
    else runs.push_back({Count, Mod});
  };
  const std::size_t n = std::min(Left.size(), Right.size());
  for (std::size_t i = 0; i < n; ++i) add(Left[i] == Right[i] ? modNo : modSigDiff, 1);
  add(modSigLeft, static_cast<std::int64_t>(Left.size() - n));
  add(modSigRight, static_cast<std::int64_t>(Right.size() - n));
  return runs;
}

// The runs the byte difference gives for two gaps.
class THexRecordingByteAlign : public TDvByteAlign {
public:
  std::vector<THexMapRangeEx> Runs;

protected:
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    const TFile1Mod mod = !Changed ? modNo : Values[0] < 0 ? modSigRight : Values[1] < 0 ? modSigLeft : modSigDiff;
    if (!Runs.empty() && Runs.back().Mod == mod) Runs.back().Count += Amt;
    else Runs.push_back({Amt, mod});
  }
};

// Every row checked against both files: the rows rebuild them byte for byte,
// modNo rows hold equal bytes and modSigDiff rows unequal ones, each side's
// end of file is its last row.
void HexExpectRowsRebuild(const THexSession& Session, const TVtBytes& Left, const TVtBytes& Right,
                          const std::string& Name)
{
  const THexMap& map = Session.GetMap();
  std::array<std::int64_t, 2> con{0, 0};
  std::array<std::int64_t, 2> last{-1, -1};
  const std::array<const TVtBytes*, 2> bytes{&Left, &Right};
  std::int64_t row = 0, wrongRows = 0;
  for (std::int64_t r = 0; r < map.RangeCount(); ++r) {
    const THexMapRangeEx run = map.GetRanges(r);
    for (std::int64_t k = 0; k < run.Count; ++k, ++row) {
      const bool left = ModExists(run.Mod, fsLeft), right = ModExists(run.Mod, fsRight);
      if ((left && con[fsLeft] >= static_cast<std::int64_t>(Left.size())) ||
          (right && con[fsRight] >= static_cast<std::int64_t>(Right.size()))) {
        ADD_FAILURE() << Name << ": row " << row << " lies past a side's end";
        return;
      }
      if (left && right) {
        const bool equal = Left[static_cast<std::size_t>(con[fsLeft])] == Right[static_cast<std::size_t>(con[fsRight])];
        if (equal != (run.Mod == modNo)) ++wrongRows;
      }
      for (const TFile2Side side : {fsLeft, fsRight})
        if (ModExists(run.Mod, side)) {
          ++con[side];
          last[side] = row;
        }
    }
  }
  EXPECT_EQ(wrongRows, 0) << Name;
  EXPECT_EQ(row, map.Count()) << Name;
  for (const TFile2Side side : {fsLeft, fsRight}) {
    EXPECT_EQ(con[side], static_cast<std::int64_t>(bytes[side]->size())) << Name << " side " << +side;
    EXPECT_EQ(map.GetEOF(side), last[side]) << Name << " side " << +side;
  }
}

// 1-based offsets of the bytes cmp -l reports as different.
std::vector<std::int64_t> HexCmpOffsets(const std::string& Left, const std::string& Right)
{
  std::istringstream out(TestShellOutput("cmp -l '" + Left + "' '" + Right + "' 2>/dev/null"));
  std::vector<std::int64_t> offsets;
  for (std::string line; std::getline(out, line);) offsets.push_back(std::stoll(line));
  return offsets;
}

class THexAlignTest : public THexTest {};

// ---------------------------------------------------------------------------
// Cases

TEST_F(THexAlignTest, EdgeCasesGiveTheirRuns)
{
  std::mt19937 random(1152);
  const TVtBytes base = HexRandomBytes(random, 3000);
  TVtBytes changed = HexSlice(base, 0, 1000);
  changed[100] ^= 0x5A;
  TVtBytes inserted = HexRandomBytes(random, 7);
  // The last inserted byte differs from the byte before the insertion.
  if (inserted[6] == base[999]) inserted[6] ^= 1;
  TVtBytes small = HexSlice(base, 0, 40), smallChanged = small;
  smallChanged[10] ^= 0xFF;
  const TVtBytes shifted = HexJoin({TVtBytes{0xEE}, HexSlice(base, 0, 999)});
  struct TCase {
    const char* Name;
    TVtBytes Left, Right;
    THexAlignKind Kind;
    std::vector<THexMapRangeEx> Runs;
    TFileCompareStatus Status;
  };
  const TCase cases[] = {
      {"identical 200 bytes", HexSlice(base, 0, 200), HexSlice(base, 0, 200), alignComplete, {{200, modNo}},
       fcsBinaryNoMod},
      {"alignFast, byte 100 changed", HexSlice(base, 0, 1000), changed, alignFast,
       {{100, modNo}, {1, modSigDiff}, {899, modNo}}, fcsBinaryMod},
      {"7 bytes inserted at 1,000", base, HexJoin({HexSlice(base, 0, 1000), inserted, HexSlice(base, 1000, 2000)}),
       alignComplete, {{1000, modNo}, {7, modSigRight}, {2000, modNo}}, fcsBinaryMod},
      {"50 bytes or less", small, smallChanged, alignComplete, {{10, modNo}, {1, modSigDiff}, {29, modNo}},
       fcsBinaryMod},
      {"50 bytes or less, one side longer", small, HexJoin({small, HexSlice(base, 500, 300)}), alignComplete,
       {{40, modNo}, {300, modSigRight}}, fcsBinaryMod},
      {"alignNone, one byte inserted at the start", HexSlice(base, 0, 999), shifted, alignNone,
       HexPositionalRuns(HexSlice(base, 0, 999), shifted), fcsBinaryMod},
      {"empty against 100 bytes", {}, HexSlice(base, 0, 100), alignComplete, {{100, modSigRight}}, fcsBinaryMod},
      {"two empty files", {}, {}, alignComplete, {}, fcsBinaryNoMod},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string index = std::to_string(n++);
    auto session = Create(File("l" + index, c.Left), File("r" + index, c.Right), c.Kind);
    ASSERT_EQ(Run(*session), jcsSuccess) << c.Name << ": " << session->ChangesMessage();
    EXPECT_EQ(Runs(session->GetMap()), c.Runs) << c.Name;
    EXPECT_EQ(+session->GetCompareStatus2(), +c.Status) << c.Name;
    HexExpectRowsRebuild(*session, c.Left, c.Right, c.Name);
  }
}

// Gaps below 5,000 bytes on both sides take the byte difference; at 5,000 the
// windowed search aligns them, which pairs two unrelated gaps otherwise.
TEST_F(THexAlignTest, GapsFrom5000BytesOnUseTheWindowedSearch)
{
  std::mt19937 random(4999);
  const TVtBytes prefix = HexRandomBytes(random, 1000), suffix = HexRandomBytes(random, 1000);
  for (const std::size_t gap : {std::size_t{4999}, std::size_t{5000}}) {
    // Two letters: the byte difference's work stays small (long common
    // subsequences), and no 50-byte window is common to both gaps.
    TVtBytes a = HexRandomBytes(random, gap, 2), b = HexRandomBytes(random, gap, 2);
    // The gap ends where it starts: the equal scan and the backward
    // extension leave it whole.
    for (const std::size_t at : {std::size_t{0}, gap - 1})
      if (a[at] == b[at]) b[at] ^= 1;
    THexRecordingByteAlign diff;
    diff.Run(nullptr, {std::span<const std::uint8_t>(a), std::span<const std::uint8_t>(b)});
    std::vector<THexMapRangeEx> expected{{1000, modNo}};
    expected.insert(expected.end(), diff.Runs.begin(), diff.Runs.end());
    expected.push_back({1000, modNo});
    const TVtBytes left = HexJoin({prefix, a, suffix}), right = HexJoin({prefix, b, suffix});
    const std::string name = "gap " + std::to_string(gap);
    auto session = Create(File(name + "l", left), File(name + "r", right));
    ASSERT_EQ(Run(*session), jcsSuccess) << name;
    if (gap < 5000) {
      EXPECT_EQ(JoinedRuns(session->GetMap()), expected) << name;
    } else {
      EXPECT_NE(JoinedRuns(session->GetMap()), expected) << name;
    }
    HexExpectRowsRebuild(*session, left, right, name);
  }
}

// Pairs made from one random file by insertions, deletions and changes, one
// of them of a small alphabet (many equal windows), under every align kind.
TEST_F(THexAlignTest, GeneratedPairsRebuildBothFilesUnderEveryKind)
{
#ifdef DV_SANITIZED_TESTS
  constexpr std::size_t middle = 50000, largest = 256 * 1024;
#else
  constexpr std::size_t middle = 200000, largest = 4 * 1024 * 1024;
#endif
  const bool haveCmp = !TestShellOutput("command -v cmp").empty();
  std::mt19937 random(20261230);
  struct TPair {
    std::size_t Size;
    int Alphabet;
    int Edits;
  };
  int n = 0;
  for (const TPair pair : {TPair{3000, 256, 5}, TPair{middle, 4, 40}, TPair{largest, 256, 200}}) {
    const TVtBytes left = HexRandomBytes(random, pair.Size, pair.Alphabet);
    TVtBytes right = left;
    for (int e = 0; e < pair.Edits; ++e) {
      std::uniform_int_distribution<std::size_t> where(0, right.size());
      const std::size_t at = where(random);
      // Mostly short edits, now and then one past the byte difference's limit.
      const std::size_t length = e % 17 == 16 ? 6000 : std::uniform_int_distribution<std::size_t>(1, 120)(random);
      switch (e % 3) {
        case 0: {
          const TVtBytes bytes = HexRandomBytes(random, length, pair.Alphabet);
          right.insert(right.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
          break;
        }
        case 1:
          right.erase(right.begin() + static_cast<std::ptrdiff_t>(at),
                      right.begin() + static_cast<std::ptrdiff_t>(std::min(right.size(), at + length)));
          break;
        default:
          for (std::size_t k = at; k < std::min(right.size(), at + length); ++k) right[k] ^= 0x81;
      }
    }
    const std::string leftFile = File("gl" + std::to_string(n), left);
    const std::string rightFile = File("gr" + std::to_string(n), right);
    ++n;
    for (const THexAlignKind kind : {alignNone, alignFast, alignComplete}) {
      const std::string name = std::to_string(pair.Size) + " bytes, kind " + std::to_string(+kind);
      auto session = Create(leftFile, rightFile, kind);
      ASSERT_EQ(Run(*session), jcsSuccess) << name << ": " << session->ChangesMessage();
      HexExpectRowsRebuild(*session, left, right, name);
      EXPECT_EQ(+session->GetCompareStatus2(), +fcsBinaryMod) << name;
      if (kind == alignNone) {
        EXPECT_EQ(JoinedRuns(session->GetMap()), HexPositionalRuns(left, right)) << name;
        // cmp lists every shifted byte: the smaller pairs only.
        if (haveCmp && pair.Size <= middle) {
          std::vector<std::int64_t> rows;
          const THexMap& map = session->GetMap();
          for (std::int64_t r = 0, row = 0; r < map.RangeCount(); row += map.GetRangeItemCount(r++))
            if (map.GetRangeMod(r) == modSigDiff)
              for (std::int64_t k = 0; k < map.GetRangeItemCount(r); ++k) rows.push_back(row + k + 1);
          EXPECT_EQ(rows, HexCmpOffsets(leftFile, rightFile)) << name;
        }
      }
    }
  }
}

// 2^30 + 10 zero bytes: more rows than one run holds, against an empty side
// (nothing read: one-sided rows) and, but for the sanitized builds, whose
// memcmp checks take seconds over a gibibyte, against itself.
TEST_F(THexAlignTest, SparseGibibyteSidesTakeSeveralRunsAndOneVerdict)
{
  constexpr std::int64_t size = (std::int64_t{1} << 30) + 10;
  // One file on both sides: its pages are read into the cache once.
  WriteSparseTestFile(Folder.File("sparse"), size);
  const std::string empty = File("empty", std::string());
  struct TCase {
    const char* Name;
    std::string Left;
    TFile1Mod Mod;
    std::int64_t LeftEOF;
    TFileCompareStatus Status;
  };
  std::vector<TCase> cases{{"against an empty side", empty, modSigRight, -1, fcsBinaryMod}};
#ifndef DV_SANITIZED_TESTS
  cases.push_back({"against itself", Folder.File("sparse"), modNo, size - 1, fcsBinaryNoMod});
#endif
  for (const TCase& c : cases) {
    auto session = Create(c.Left, Folder.File("sparse"));
    ASSERT_EQ(Run(*session), jcsSuccess) << c.Name << ": " << session->ChangesMessage();
    const std::vector<THexMapRangeEx> expected{{THexMap::RangeMax, c.Mod}, {size - THexMap::RangeMax, c.Mod}};
    EXPECT_EQ(Runs(session->GetMap()), expected) << c.Name;
    EXPECT_EQ(session->GetMap().GetEOF(fsLeft), c.LeftEOF) << c.Name;
    EXPECT_EQ(session->GetMap().GetEOF(fsRight), size - 1) << c.Name;
    EXPECT_EQ(+session->GetCompareStatus2(), +c.Status) << c.Name;
    EXPECT_FALSE(session->GetCon(fsRight)->OrigCopied()) << c.Name;
    // The cursor walks across the run limit.
    session->Lock();
    EXPECT_EQ(session->GetMap().GetConIndex(fsRight, size - 1), size - 1) << c.Name;
    EXPECT_EQ(session->GetMap().GetConIndex(fsRight, THexMap::RangeMax), THexMap::RangeMax) << c.Name;
    EXPECT_EQ(session->GetMap().ConToIndex(fsRight, size - 2), size - 2) << c.Name;
    session->Unlock();
  }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(THexAlignTest, ACancelledAlignmentKeepsItsNeedAndTheNextRunAlignsWhole)
{
  std::mt19937 random(7);
  const TVtBytes left = HexRandomBytes(random, 300000);
  TVtBytes right = left;
  for (std::size_t k = 1000; k < right.size(); k += 9000) right[k] ^= 0x40;
  auto session = Create(File("cl", left), File("cr", right));
  ASSERT_EQ(Run(*session), jcsSuccess);
  const std::vector<THexMapRangeEx> whole = Runs(session->GetMap());

  session->MapDiscard();
  EXPECT_TRUE(session->GetMap().GetHasNeeds());
  {
    TJobContext context(nullptr);
    TJob* job = context.MakeJob<TJob>();
    job->Cancel();
    EXPECT_THROW(session->GetMap().ProcessNeedsRun(nullptr, job), EJobCancelled);
    context.Cancel();
    context.WaitFor();
  }
  EXPECT_TRUE(session->GetMap().GetHasNeeds());
  EXPECT_FALSE(session->GetMap().Aligned());

  ASSERT_EQ(Run(*session), jcsSuccess);
  EXPECT_EQ(Runs(session->GetMap()), whole);
  EXPECT_FALSE(session->GetMap().GetHasNeeds());
}

// Another program cuts a mapped side: the reads past its new end find
// zeros instead of ending the process, the job fails with the message, and
// the side's mapping goes with its reload need.
TEST_F(THexAlignTest, AMappedSideCutByAnotherProgramFailsTheJobAndIsReleased)
{
#ifdef DV_SANITIZED_TESTS
  constexpr std::int64_t size = std::int64_t{16} << 20;
#else
  constexpr std::int64_t size = std::int64_t{256} << 20;
#endif
  const std::string left = Folder.File("cut-l"), right = Folder.File("cut-r");
  WriteSparseTestFile(left, size);
  WriteSparseTestFile(right, size);
  auto session = Create(left, right, alignNone);
  ASSERT_EQ(Run(*session), jcsSuccess);
  ASSERT_TRUE(HexIsMapped(right));
  const std::size_t mappings = MappingCount();

  ASSERT_EQ(TestShellOutput("truncate -s 4096 '" + right + "' && echo cut"), "cut\n");
  session->GetRules().SetAlignKind(alignComplete);  // realigns the mapped bytes
  EXPECT_EQ(Run(*session), jcsError);
  EXPECT_NE(session->ChangesMessage().find("File changed while it was read"), std::string::npos)
      << session->ChangesMessage();
  EXPECT_TRUE(session->GetCon(fsRight)->GetNeeds(1));
  EXPECT_FALSE(HexIsMapped(right));
  EXPECT_EQ(MappingCount(), mappings - 1);
  EXPECT_EQ(HexOpenDescriptors(right), 0);

  // Read again, the cut side compares as it is now.
  ASSERT_EQ(Run(*session), jcsSuccess) << session->ChangesMessage();
  EXPECT_EQ(session->GetCon(fsRight)->Count(), 4096);
  EXPECT_EQ(+session->GetCompareStatus2(), +fcsBinaryMod);
}

// ---------------------------------------------------------------------------
// Threads

// The job appends runs while the main thread reads rows under the lock (the
// thread checker's case).
TEST_F(THexAlignTest, RowsCanBeQueriedWhileTheJobAppends)
{
#ifdef DV_SANITIZED_TESTS
  constexpr std::size_t size = 256 * 1024;
#else
  constexpr std::size_t size = 2 * 1024 * 1024;
#endif
  std::mt19937 random(99);
  const TVtBytes left = HexRandomBytes(random, size, 2), right = HexRandomBytes(random, size, 2);
  auto session = Create(File("ql", left), File("qr", right), alignNone);
  session->ProcessChanges();
  TJobContext* context = session->ChangesContext();
  ASSERT_NE(context, nullptr);
  std::int64_t seen = 0, reads = 0;
  const THexMap& map = session->GetMap();
  // The main thread serves the job system between its reads, as a view's
  // loop would.
  while (!map.Aligned() && !context->IsCompleted()) {
    VtProcessMainThreadCalls(0);
    session->Lock();
    const std::int64_t count = map.Count();
    if (count > 0) {
      EXPECT_GE(count, seen);
      seen = count;
      const std::int64_t row = count - 1;
      const std::int64_t con = map.GetConIndex(fsLeft, row);
      if (con >= 0) {
        EXPECT_EQ(map.GetBytes(fsLeft, row), left[static_cast<std::size_t>(con)]);
      }
      ++reads;
    }
    session->Unlock();
    std::this_thread::yield();
  }
  context->WaitFor();
  EXPECT_EQ(session->JobStatus(), jcsSuccess);
  EXPECT_EQ(JoinedRuns(map), HexPositionalRuns(left, right));
  RecordProperty("reads", static_cast<int>(reads));
}

}  // namespace
