// The difference engine over bytes and 32-bit integers: run shapes, nil and
// identical inputs, cancellation, and random inputs whose runs must turn A
// into B with a shortest script.
#include "DvDiff.h"
#include "DvDiffCheck.h"
#include "DvJobsTestSupport.h"
#include "VtThreads.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::Throws;

namespace {

// Letters as elements: bytes as they are, integers spread over the whole
// range (negative ones too), so that nothing depends on small values.
template <typename T>
std::vector<T> DiffElementsOf(const std::string& Letters)
{
  std::vector<T> out;
  for (const char c : Letters) {
    if constexpr (sizeof(T) == 1) out.push_back(static_cast<T>(c));
    else out.push_back(static_cast<T>((c - 'a') * 0x1234567 - 0x40000000));
  }
  return out;
}

std::string DiffRunText(const TChangeRec& R)
{
  static const char* const kinds[] = {"add", "delete", "modify"};
  return std::string(kinds[R.Kind]) + "(" + std::to_string(R.PosA) + "," + std::to_string(R.PosB) + "," +
         std::to_string(R.Length) + ")";
}

std::string DiffRunsText(const std::vector<TChangeRec>& Runs)
{
  std::string out;
  for (const TChangeRec& r : Runs) out += (out.empty() ? "" : " ") + DiffRunText(r);
  return out;
}

// Raises EJobCancelled on its Limit-th call, as a cancelled job's check does.
struct TDiffCancelProbe {
  int Calls = 0;
  int Limit = 1;
  void Check(void*)
  {
    if (++Calls >= Limit) throw EJobCancelled("cancelled");
  }
};

// Calls Cancel on the engine at its first check.
template <typename TDiff>
struct TDiffCancelCaller {
  TDiff* Engine = nullptr;
  void Check(void*) { Engine->Cancel(); }
};

template <typename TDiff>
std::vector<TChangeRec> DiffRunLetters(TDiff& Engine, const std::string& A, const std::string& B, bool& Result)
{
  using T = typename TDiff::TElement;
  Result = DiffExecute(Engine, DiffElementsOf<T>(A), DiffElementsOf<T>(B));
  return Engine.Changes();
}

}  // namespace

TEST(DvDiff, RunShapesForBothWidths)
{
  struct TCase {
    const char* A;
    const char* B;
    const char* Runs;
  };
  const TCase cases[] = {
      {"abc", "abxc", "add(2,2,1)"},
      {"abc", "ac", "delete(1,0,1)"},
      {"abcd", "axyd", "modify(1,1,2)"},  // additions turned into modifications
      {"acd", "abd", "modify(1,1,1)"},
      {"abc", "abc", ""},
      {"", "", ""},
      {"", "ab", "add(0,0,2)"},
      {"ab", "", "delete(0,0,2)"},
      {"xab", "ab", "delete(0,0,1)"},
      {"ab", "abx", "add(2,2,1)"},
      {"aaaXbbb", "aaaYZbbb", "modify(3,3,1) add(4,4,1)"},  // prefix and suffix never in the script
      {"aXYb", "aZb", "modify(1,1,1) delete(2,0,1)"},
      {"abcabba", "cbabac", ""},  // shape free; checked for length below
  };
  for (const TCase& c : cases) {
    auto check = [&]<typename TDiff>(TDiff& engine, const char* width) {
      using T = typename TDiff::TElement;
      bool result = false;
      const std::vector<TChangeRec> runs = DiffRunLetters(engine, c.A, c.B, result);
      EXPECT_TRUE(result) << width << " " << c.A << " / " << c.B;
      std::int64_t length = -1;
      EXPECT_EQ(DiffCheckRuns(DiffElementsOf<T>(c.A), DiffElementsOf<T>(c.B), runs, &length), "");
      EXPECT_EQ(length, DiffShortestLength(DiffElementsOf<T>(c.A), DiffElementsOf<T>(c.B)));
      if (std::string(c.A) != "abcabba") {
        EXPECT_EQ(DiffRunsText(runs), c.Runs) << width << " " << c.A << " / " << c.B;
      }
    };
    DiffUnitBytes::TDiff bytes;
    DiffUnitInts::TDiff ints;
    check(bytes, "bytes");
    check(ints, "ints");
  }
}

// Arrays of megabytes start on a large page; smaller ones and every size
// the vector passes through on its way are given back to their own
// allocator (AddressSanitizer reports a mismatch).
TEST(DvDiff, LargeArraysStartOnALargePage)
{
  TDvLargeVector<std::int32_t> values;
  for (std::int32_t i = 0; i < (1 << 20); ++i) values.push_back(i);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % DvLargePageBytes, 0u);
  EXPECT_EQ(values[123456], 123456);
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values.back(), 9);
}

// Faulting pages in ahead changes no byte: neither of an array that holds
// data already nor of one being written meanwhile.
TEST(DvDiff, FaultingAheadLeavesTheArraysAsTheyAre)
{
  std::vector<std::uint32_t> held(std::size_t{3} << 20);
  for (std::size_t i = 0; i < held.size(); ++i) held[i] = static_cast<std::uint32_t>(i * 2654435761u);
  std::string written;
  written.reserve(std::size_t{24} << 20);
  {
    const TDvFaultAhead ahead{{held.data(), held.size() * sizeof(std::uint32_t)},
                              {written.data(), written.capacity()},
                              {nullptr, std::size_t{1} << 30}};
    for (std::size_t i = 0; i < (std::size_t{24} << 20); ++i) written += static_cast<char>('a' + i % 26);
  }
  for (std::size_t i = 0; i < held.size(); ++i)
    ASSERT_EQ(held[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
  ASSERT_EQ(written.size(), std::size_t{24} << 20);
  for (std::size_t i = 0; i < written.size(); i += 4093) ASSERT_EQ(written[i], static_cast<char>('a' + i % 26)) << i;
}

// Both passes always end before VtRunBoth returns, also when either raises;
// the second's error wins over the first's.
TEST(DvDiff, RunningBothEndsBothAndRaisesTheSecondsErrorFirst)
{
  struct TCase {
    bool FirstRaises, SecondRaises;
    const char* Raised;
  };
  for (const TCase& c : {TCase{false, false, ""}, TCase{true, false, "first"}, TCase{false, true, "second"},
                         TCase{true, true, "second"}}) {
    std::atomic<int> ended{0};
    std::string raised;
    try {
      VtRunBoth(
          [&] {
            ++ended;
            if (c.FirstRaises) throw std::runtime_error("first");
          },
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++ended;
            if (c.SecondRaises) throw std::runtime_error("second");
          });
    } catch (const std::runtime_error& E) {
      raised = E.what();
    }
    EXPECT_EQ(ended.load(), 2) << c.Raised;
    EXPECT_EQ(raised, c.Raised);
  }
}

TEST(DvDiff, NilInputAnswersFalseAndClearsEarlierChanges)
{
  DiffUnitInts::TDiff engine;
  const std::vector<std::int32_t> a{1, 2, 3}, b{1, 5, 3};
  ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  ASSERT_EQ(engine.GetChangeCount(), 1u);
  EXPECT_EQ(engine.GetChanges(0), (TChangeRec{ckModify, 1, 1, 1}));
  EXPECT_FALSE(engine.Execute(nullptr, b.data(), 0, b.size()));
  EXPECT_EQ(engine.GetChangeCount(), 0u);
  EXPECT_FALSE(engine.Execute(a.data(), nullptr, a.size(), 0));
  EXPECT_EQ(engine.GetChangeCount(), 0u);
}

TEST(DvDiff, LengthsBeyondTheLimitAreRefused)
{
  DiffUnitBytes::TDiff engine;
  const std::uint8_t byte = 0;
  // Refused before anything is read, so one byte stands for a huge input.
  EXPECT_THAT([&] { engine.Execute(&byte, &byte, std::size_t{1} << 31, 1); }, Throws<EVtException>());
  EXPECT_THAT([&] { engine.Execute(&byte, &byte, 1, std::size_t{1} << 32); }, Throws<EVtException>());
}

TEST(DvDiff, CancellationThroughTheEventOrCancel)
{
  // Long enough, and different enough, that the search takes many steps.
  std::mt19937 random(7);
  std::vector<std::int32_t> a(3000), b(3000);
  for (auto& v : a) v = static_cast<std::int32_t>(random() % 4);
  for (auto& v : b) v = static_cast<std::int32_t>(random() % 4);

  DiffUnitInts::TDiff engine;
  TDiffCancelProbe probe{0, 5};
  engine.OnCancelCheck = VtMethod<&TDiffCancelProbe::Check>(&probe);
  EXPECT_THAT([&] { engine.Execute(a.data(), b.data(), a.size(), b.size()); }, Throws<EJobCancelled>());
  EXPECT_EQ(probe.Calls, 5);
  EXPECT_EQ(engine.GetChangeCount(), 0u);

  TDiffCancelCaller<DiffUnitInts::TDiff> caller{&engine};
  engine.OnCancelCheck = VtMethod<&TDiffCancelCaller<DiffUnitInts::TDiff>::Check>(&caller);
  EXPECT_FALSE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  EXPECT_EQ(engine.GetChangeCount(), 0u);

  // The next run starts afresh.
  engine.OnCancelCheck = {};
  EXPECT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  EXPECT_EQ(DiffCheckRuns(a, b, engine.Changes()), "");
}

class DvDiffJob : public TJobsTest {};

TEST_F(DvDiffJob, CancellingTheJobEndsItsSearchThroughTheCancelCheck)
{
  std::mt19937 random(8);
  std::vector<std::int32_t> a(20000), b(20000);
  for (auto& v : a) v = static_cast<std::int32_t>(random() % 4);
  for (auto& v : b) v = static_cast<std::int32_t>(random() % 4);
  TTestGate started;
  std::atomic<bool> raised{false};
  auto* job = NewContext()->MakeJob<TTestJob>([&](TTestJob& J) {
    DiffUnitInts::TDiff engine;
    engine.Minimal = true;  // long enough that the cancellation finds it searching
    engine.OnCancelCheck = CheckForCancelEvent(&J);
    started.Open();
    try {
      for (int i = 0; i < 1000; ++i) engine.Execute(a.data(), b.data(), a.size(), b.size());
    } catch (const EJobCancelled&) {
      raised = engine.GetChangeCount() == 0;
      throw;
    }
  });
  job->Context()->Run();
  ASSERT_TRUE(RunUntil([&] { return started.IsOpen(); }));
  job->Cancel();
  ASSERT_TRUE(RunUntil([&] { return job->Finalized(); }));
  EXPECT_EQ(job->Status(), jsCancelled);
  EXPECT_TRUE(raised);
}

TEST(DvDiff, RandomInputsGiveAValidAndBelowTheBoundShortestScript)
{
  std::mt19937 random(20240518);
  auto make = [&](std::size_t Length, std::uint32_t Alphabet) {
    std::vector<std::int32_t> v(Length);
    for (auto& x : v) x = static_cast<std::int32_t>(random() % Alphabet);
    return v;
  };
  DiffUnitBytes::TDiff bytes;
  DiffUnitInts::TDiff ints;
  int round = 0;
  auto check = [&](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    const std::int64_t shortest = DiffShortestLength(a, b);
    // Every other round the integers are spread over the whole range, where
    // telling values of one side only from shared ones takes another way.
    const bool spreadOut = ++round % 2 == 0;
    auto spread = [&](std::vector<std::int32_t> v) {
      if (spreadOut)
        for (auto& x : v) x = x * 0x100000 - 0x40000000;
      return v;
    };
    const std::vector<std::int32_t> a32 = spread(a), b32 = spread(b);
    ASSERT_TRUE(DiffExecute(ints, a32, b32));
    std::int64_t length = -1;
    ASSERT_EQ(DiffCheckRuns(a32, b32, ints.Changes(), &length), "") << DiffRunsText(ints.Changes());
    ASSERT_EQ(length, shortest);

    const std::vector<std::uint8_t> a8(a.begin(), a.end()), b8(b.begin(), b.end());
    ASSERT_TRUE(DiffExecute(bytes, a8, b8));
    ASSERT_EQ(DiffCheckRuns(a8, b8, bytes.Changes(), &length), "") << DiffRunsText(bytes.Changes());
    ASSERT_EQ(length, shortest);

    // Searched to a few steps a box: boxes split where the searches got
    // furthest, and the script stays valid.
    TDiffBounded<DiffUnitInts::TDiff> bounded(1 + round % 8);
    ASSERT_TRUE(DiffExecute(bounded, a32, b32));
    ASSERT_EQ(DiffCheckRuns(a32, b32, bounded.Changes(), &length), "") << DiffRunsText(bounded.Changes());
    ASSERT_GE(length, shortest);
  };
  // Short pairs over two to five values: many ties among shortest scripts.
  for (int i = 0; i < 4000; ++i) {
    const auto alphabet = static_cast<std::uint32_t>(2 + i % 4);
    check(make(random() % 13, alphabet), make(random() % 13, alphabet));
  }
  // Longer ones, unrelated or edited copies, over small and larger alphabets.
  for (int i = 0; i < 40; ++i) {
    const auto alphabet = static_cast<std::uint32_t>(i % 2 == 0 ? 4 : 200);
    std::vector<std::int32_t> a = make(random() % 2001, alphabet), b;
    if (i % 3 == 0) b = make(random() % 2001, alphabet);
    else {
      b = a;
      for (int edits = static_cast<int>(random() % 60); edits > 0; --edits) {
        const std::size_t at = b.empty() ? 0 : random() % b.size();
        switch (random() % 3) {
        case 0:
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::int32_t>(random() % alphabet));
          break;
        case 1:
          if (!b.empty()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          if (!b.empty()) b[at] = static_cast<std::int32_t>(random() % alphabet);
        }
      }
    }
    check(a, b);
  }
}

TEST(DvDiff, IntegersWithoutAnEqualOnTheOtherSideAreSetAside)
{
  // The same 10,000 values on both sides, each followed by a value of its own
  // side only: 20,000 steps apart, far beyond the search bound, yet once the
  // own values are set aside the rest is equal. The search gives up after
  // about as many steps as there are elements (searched to the bound it
  // would take tens of millions), and every own value becomes a one-element
  // modification.
  // Values close together (line classes) and spread over the range are told
  // apart by different means; long sides are set aside side by side.
  for (const std::int32_t pairs : {10000, 70000})
    for (const std::int32_t scale : {1, 0x1000}) {
      SCOPED_TRACE(pairs);
      std::mt19937 random(5);
      std::vector<std::int32_t> a, b;
      for (std::int32_t i = 0; i < pairs; ++i) {
        const auto shared = static_cast<std::int32_t>(random() % 4);
        a.insert(a.end(), {shared * scale, (1000 + 2 * i) * scale});
        b.insert(b.end(), {shared * scale, (1001 + 2 * i) * scale});
      }
      DiffUnitInts::TDiff engine;
      ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
      std::int64_t length = -1;
      ASSERT_EQ(DiffCheckRuns(a, b, engine.Changes(), &length), "");
      EXPECT_EQ(length, 2 * pairs);
      EXPECT_LT(engine.DiagonalSteps(), 2 * (a.size() + b.size()));
      ASSERT_EQ(engine.GetChangeCount(), static_cast<std::size_t>(pairs));
      EXPECT_EQ(engine.GetChanges(pairs - 1), (TChangeRec{ckModify, 2 * pairs - 1, 2 * pairs - 1, 1}));
    }
}

TEST(DvDiff, UnrelatedLongInputsStayWithinTheWorkBound)
{
  // Far beyond the search bound: some 200,000 edit steps apart. The
  // sanitizers slow the search some twentyfold, so they get shorter inputs,
  // still well beyond the bound.
#ifdef DV_SANITIZED_TESTS
  const std::size_t length = 20000;
#else
  const std::size_t length = 300000;
#endif
  std::mt19937 random(99);
  std::vector<std::int32_t> a(length), b(length);
  for (auto& v : a) v = static_cast<std::int32_t>(random() % 4);
  for (auto& v : b) v = static_cast<std::int32_t>(random() % 4);
  DiffUnitInts::TDiff engine;
  ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  ASSERT_EQ(DiffCheckRuns(a, b, engine.Changes()), "");
  const auto size = static_cast<std::int64_t>(a.size() + b.size());
  EXPECT_GT(engine.DiagonalSteps(), 0u);
  EXPECT_LE(engine.DiagonalSteps(), static_cast<std::uint64_t>(size * DiffUnitInts::TDiff::CostBound(size)));
}

TEST(DvDiff, MinimalSearchesBeyondTheBound)
{
  // Unrelated inputs some 200 steps apart, searched to 8 steps a box.
  std::mt19937 random(11);
  std::vector<std::uint8_t> a(300), b(300);
  for (auto& v : a) v = static_cast<std::uint8_t>(random() % 4);
  for (auto& v : b) v = static_cast<std::uint8_t>(random() % 4);
  const std::int64_t shortest = DiffShortestLength(a, b);

  TDiffBounded<DiffUnitBytes::TDiff> engine(8);
  std::int64_t length = -1;
  ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  ASSERT_EQ(DiffCheckRuns(a, b, engine.Changes(), &length), "");
  EXPECT_GT(length, shortest);
  engine.Minimal = true;
  ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  ASSERT_EQ(DiffCheckRuns(a, b, engine.Changes(), &length), "");
  EXPECT_EQ(length, shortest);
}

TEST(DvDiff, LongBytesDifferingAtBothEndsAndTheMiddle)
{
  // Longer than 16,777,215 elements. The inputs' own bytes are below 128 and
  // the changed ones above, so the shortest script is this one only.
  const std::size_t length = 17000000, middle = 8500000;
  std::vector<std::uint8_t> a(length);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < length; i += 4) {
    const std::uint32_t word = random() & 0x7F7F7F7F;
    std::memcpy(a.data() + i, &word, std::min<std::size_t>(4, length - i));
  }
  std::vector<std::uint8_t> b = a;
  b.front() = 0x80;
  b.back() = 0x81;
  b.insert(b.begin() + middle, {0x90, 0x91, 0x92});
  DiffUnitBytes::TDiff engine;
  ASSERT_TRUE(engine.Execute(a.data(), b.data(), a.size(), b.size()));
  EXPECT_THAT(engine.Changes(),
              ElementsAre(TChangeRec{ckModify, 0, 0, 1}, TChangeRec{ckAdd, int(middle), int(middle), 3},
                          TChangeRec{ckModify, int(length - 1), int(length + 2), 1}));
}
