// The difference engine over bytes and 32-bit integers: run shapes, nil and
// identical inputs, cancellation, and random inputs whose runs must turn A
// into B with a shortest script.
#include "DvDiff.h"
#include "DvDiffCheck.h"
#include "DvJobs.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <string>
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

// Shortest script length by the textbook table over all prefixes.
template <typename T>
std::int64_t DiffShortestLength(const std::vector<T>& A, const std::vector<T>& B)
{
  std::vector<std::int32_t> row(B.size() + 1, 0), prev(B.size() + 1, 0);
  for (std::size_t i = 1; i <= A.size(); ++i) {
    std::swap(row, prev);
    for (std::size_t j = 1; j <= B.size(); ++j)
      row[j] = A[i - 1] == B[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
  }
  return static_cast<std::int64_t>(A.size() + B.size()) - 2 * row[B.size()];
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

// An empty vector's data() may be nil, which the engine reads as "no input".
template <typename TDiff, typename T>
bool DiffExecute(TDiff& Engine, const std::vector<T>& A, const std::vector<T>& B)
{
  static const T none{};
  return Engine.Execute(A.empty() ? &none : A.data(), B.empty() ? &none : B.data(), A.size(), B.size());
}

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

TEST(DvDiff, RandomInputsGiveAShortestScript)
{
  std::mt19937 random(20240518);
  auto make = [&](std::size_t Length, std::uint32_t Alphabet) {
    std::vector<std::int32_t> v(Length);
    for (auto& x : v) x = static_cast<std::int32_t>(random() % Alphabet);
    return v;
  };
  DiffUnitBytes::TDiff bytes;
  DiffUnitInts::TDiff ints;
  auto check = [&](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    const std::int64_t shortest = DiffShortestLength(a, b);
    ASSERT_TRUE(DiffExecute(ints, a, b));
    std::int64_t length = -1;
    ASSERT_EQ(DiffCheckRuns(a, b, ints.Changes(), &length), "") << DiffRunsText(ints.Changes());
    ASSERT_EQ(length, shortest);

    const std::vector<std::uint8_t> a8(a.begin(), a.end()), b8(b.begin(), b.end());
    ASSERT_TRUE(DiffExecute(bytes, a8, b8));
    ASSERT_EQ(DiffCheckRuns(a8, b8, bytes.Changes(), &length), "") << DiffRunsText(bytes.Changes());
    ASSERT_EQ(length, shortest);
  };
  // Every pair up to 12 elements is small enough to check exhaustively in
  // spirit: many random ones over two to five values.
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
