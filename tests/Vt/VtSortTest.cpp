/*
 * Drives an external merge sort, TVtSortList, through a subclass that keeps its input lines in
 * memory, supplies the item callbacks and counts their calls. Run pulls lines from GetNextItem,
 * writes and reads them back through SaveItem and LoadItem, orders them with Bigger, and hands
 * them in order to a callback. The results are compared with std::sort or with the system's sort.
 * The counters show how the work was split and that no item stays allocated, and listings of the
 * temp folder taken before and after show whether a file was left.
 */
#include "VtSort.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace {

VT_DECLARE_EXCEPTION(ETestCancelled, Exception)
VT_DECLARE_EXCEPTION(ETestLoadFailed, Exception)

// Sorts byte strings as memcmp orders them; records are VtWriteStrA's.
class TLineSorter : public TVtSortList {
public:
  explicit TLineSorter(std::vector<std::string> Lines) : FLines(std::move(Lines)) {}

  // Collects the delivered lines; counts the end marks.
  std::vector<std::string> Sorted()
  {
    std::vector<std::string> result;
    Run([&](void* Sender, void* AValue) {
      EXPECT_EQ(Sender, this);
      // An empty line still arrives as a pointer to an empty string, so only the end mark is null.
      // The line is copied, since the string behind the pointer belongs to the sorter.
      if (AValue)
        result.push_back(*static_cast<std::string*>(AValue));
      else
        ++EndMarks;
    });
    return result;
  }

  // Both triggers are compared with counters that are incremented first, so the first call is
  // number 1 and -1 never matches.
  int CancelAt = -1;  // the CheckForCancel call that raises
  int FailLoadAt = -1;  // the LoadItem call that raises
  // Buffers is a balance, not a total: CreateItem adds one and DestroyItem takes one away, so 0
  // after a run means that each created item was destroyed.
  int Checks = 0, Loads = 0, Saves = 0, Buffers = 0, EndMarks = 0;

protected:
  void AssignItem(void* Dest, void* Source) override { Str(Dest) = Str(Source); }
  // Equal lines answer false. std::string compares its bytes as unsigned, so 0x80 and above sort
  // after ASCII, as they do under LC_ALL=C.
  bool Bigger(void* A, void* B) override { return Str(A) > Str(B); }
  void CheckForCancel() override
  {
    if (++Checks == CancelAt) throw ETestCancelled("cancelled");
  }
  void* CreateItem() override
  {
    ++Buffers;
    return new std::string;
  }
  void DestroyItem(void* Item) override
  {
    --Buffers;
    delete static_cast<std::string*>(Item);
  }
  // The pointers into FLines stay valid because the vector is not changed after construction. A
  // null pointer ends the input.
  void* GetNextItem() override { return FNext < FLines.size() ? &FLines[FNext++] : nullptr; }
  void LoadItem(void* Item, TStream& Stream) override
  {
    if (++Loads == FailLoadAt) throw ETestLoadFailed("load failed");
    std::uint32_t len = VtReadWord(Stream);
    // A length below 0x8000 takes one word. A longer one has the top bit set, its low 15 bits in
    // the first word and the rest in the second: 70000 is 2 * 32768 + 4464, so the words are
    // 0x9170 and 2.
    if (len & 0x8000) len = (len & 0x7FFF) | static_cast<std::uint32_t>(VtReadWord(Stream)) << 15;
    std::string& s = Str(Item);
    // The string gets its full size before the read, which writes straight into its storage.
    s.resize(len);
    Stream.ReadBuffer(s.data(), len);
  }
  void SaveItem(void* Item, TStream& Stream) override
  {
    ++Saves;
    VtWriteStrA(Stream, Str(Item));
  }

private:
  static std::string& Str(void* Item) { return *static_cast<std::string*>(Item); }

  std::vector<std::string> FLines;
  // Only moves forward, so a sorter supplies its lines once and each case needs a new one.
  std::size_t FNext = 0;
};

std::vector<std::string> TempFiles()
{
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(VtGetPrivateTempPath()))
    result.push_back(entry.path().filename());
  // A directory is listed in no particular order; sorting lets two listings be compared with ==.
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::string> RandomLines(std::size_t Count, unsigned Seed, int Alphabet, int MaxLen)
{
  // The standard fixes this generator's output, and plain remainders are used instead of a library
  // distribution, so a seed gives the same lines on every platform.
  std::mt19937 random(Seed);
  std::vector<std::string> result(Count);
  for (auto& s : result) {
    s.resize(random() % static_cast<unsigned>(MaxLen + 1));
    for (auto& c : s) c = static_cast<char>('a' + random() % static_cast<unsigned>(Alphabet));
  }
  return result;
}

std::vector<std::string> StdSorted(std::vector<std::string> Lines)
{
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

TEST(Sort, SmallInputsComeOutSorted)
{
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
  };
  std::vector<std::string> descending;
  // The texts run from "1300" down to "1001". With equal lengths, byte order is also number order.
  for (int i = 300; i > 0; --i) descending.push_back(std::to_string(1000 + i));
  std::vector<TCase> cases = {
      {"empty", {}},
      {"one", {"x"}},
      {"equal", std::vector<std::string>(100, "same")},
      {"descending", descending},
      {"empty strings", {"", "b", "", "a", ""}},
      {"long item", {std::string(70000, 'z'), "a", std::string(40000, 'y')}},
  };
  // The sizes meet the first distribution levels with dummy runs in all
  // positions, and some deeper ones; the small alphabet makes many ties.
  for (unsigned n = 0; n <= 120; ++n) cases.push_back({"random", RandomLines(n, n, 3, 4)});
  // The size serves as the seed too. Three letters and at most 4 characters allow 1 + 3 + 9 + 27 +
  // 81 = 121 different lines, so the larger inputs must repeat some.
  for (unsigned n : {250, 500, 1000, 3000}) cases.push_back({"random", RandomLines(n, n, 3, 4)});

  const auto before = TempFiles();
  for (const auto& c : cases) {
    TLineSorter sorter(c.Lines);
    EXPECT_EQ(sorter.Sorted(), StdSorted(c.Lines)) << c.Name << " of " << c.Lines.size();
    // The end mark comes exactly once, for the empty input as well.
    EXPECT_EQ(sorter.EndMarks, 1);
    EXPECT_EQ(sorter.Buffers, 0);
  }
  EXPECT_EQ(TempFiles(), before);
}

TEST(Sort, InputOfEveryOrderAcrossBatches)
{
  // Sizes about the first batches' bounds, in orders whose batches continue
  // each other, reverse each other or interleave.
  struct TOrder {
    const char* Name;
    std::string (*Line)(int I, int N);
  };
  // Starting at 100000 keeps the numbers at six digits, so text order is number order. 7919 leaves
  // remainder 2 when divided by 3, so the last order cycles through a, c, b.
  const std::vector<TOrder> orders = {
      {"ascending", [](int I, int) { return std::to_string(100000 + I); }},
      {"descending", [](int I, int N) { return std::to_string(100000 + N - I); }},
      {"sawtooth", [](int I, int) { return std::to_string(100000 + I % 1500); }},
      {"few values", [](int I, int) { return std::string(1, static_cast<char>('a' + (I * 7919) % 3)); }},
  };
  for (const TOrder& order : orders)
    for (int n : {1023, 1024, 1025, 2049, 20000}) {
      std::vector<std::string> lines;
      for (int i = 0; i < n; ++i) lines.push_back(order.Line(i, n));
      TLineSorter sorter(lines);
      EXPECT_EQ(sorter.Sorted(), StdSorted(lines)) << order.Name << " of " << n;
      EXPECT_EQ(sorter.Buffers, 0);
    }
}

TEST(Sort, InputInOrderIsOneRun)
{
  auto lines = StdSorted(RandomLines(5000, 1, 26, 12));
  TLineSorter sorter(lines);
  EXPECT_EQ(sorter.Sorted(), lines);
  // Written once by the distribution; the single merge pass delivers. Checked
  // once per item distributed and once per item merged and delivered.
  EXPECT_EQ(sorter.Saves, 5000);
  EXPECT_EQ(sorter.Checks, 2 * 5000);
}

// Cancelled at the first item, in the distribution, in a merge pass and in
// the delivery, and a failing LoadItem: the error passes out, no end mark is
// given, and no file or buffer is left.
TEST(Sort, FailureLeavesNothingBehind)
{
  const int n = 20000;
  const auto lines = RandomLines(n, 9, 26, 8);
  // An undisturbed run gives the call counts from which the failure points below are placed. The
  // same lines lead to the same sequence of calls.
  TLineSorter full(lines);
  full.Sorted();
  // Checked once per item distributed and merged; the last merge delivers.
  const int total = full.Checks;
  // Distribution and delivery take n checks each. With more than 3 * n in total, total / 2 lies
  // after the first n and before the last n, which is inside a merge pass that delivers nothing.
  ASSERT_GT(total, 3 * n);

  struct TCase {
    const char* Name;
    int CancelAt;
    int FailLoadAt;
  };
  const std::vector<TCase> cases = {
      {"first item", 1, -1},
      {"distribution", n / 2, -1},
      {"merge", total / 2, -1},
      {"delivery", total - n / 2, -1},
      {"load", -1, full.Loads / 2},
  };
  const auto before = TempFiles();
  for (const auto& c : cases) {
    TLineSorter sorter(lines);
    sorter.CancelAt = c.CancelAt;
    sorter.FailLoadAt = c.FailLoadAt;
    int delivered = 0;
    auto run = [&] {
      sorter.Run([&](void*, void* AValue) {
        // A null value here would be an end mark given by a run that is about to fail.
        EXPECT_NE(AValue, nullptr) << c.Name;
        ++delivered;
      });
    };
    if (c.FailLoadAt > 0) {
      EXPECT_THROW(run(), ETestLoadFailed) << c.Name;
    } else {
      EXPECT_THROW(run(), ETestCancelled) << c.Name;
    }
    // The last n checks belong to the delivery, one ahead of each line. For "delivery" the raising
    // check is number total - 10000, so 20000 - 10000 - 1 = 9999 lines came out before it. The
    // other cases give a negative number, which becomes 0.
    EXPECT_EQ(delivered, std::max(0, c.CancelAt - (total - n) - 1)) << c.Name;
    EXPECT_EQ(sorter.Buffers, 0) << c.Name;
    EXPECT_EQ(TempFiles(), before) << c.Name;
  }
}

// Runs LC_ALL=C sort on InFile into OutFile.
void SystemSort(const std::string& InFile, const std::string& OutFile)
{
  std::vector<std::string> args = {"sort", "-o", OutFile, InFile};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must neither grow nor go away before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // LC_ALL overrides the other locale variables. An inherited LC_ALL is dropped below so that the
  // child sees only this one.
  std::vector<std::string> envText{"LC_ALL=C"};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 7) != "LC_ALL=") envText.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads end of file from standard input and not the input of the test run.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, "sort", &actions, nullptr, argv.data(), env.data());
  // Released before the check, because a failing ASSERT returns from the function at once.
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0) << "cannot start sort";
  int status = 0;
  // Waiting for the child makes sure that the output file is complete when the caller reads it.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Sort, MillionLinesMatchSystemSort)
{
  // Printable and high bytes, lengths 0 to 40.
  std::mt19937 random(42);
#ifdef DV_SANITIZED_TESTS
  std::vector<std::string> lines(200'000);
#else
  std::vector<std::string> lines(1'000'000);
#endif
  for (auto& s : lines) {
    s.resize(random() % 41);
    // About one byte in eight is from 0x80 to 0xFF, the others from 0x20 to 0x7E. A line feed
    // can't occur, so each string is exactly one line of the file.
    for (auto& c : s) c = static_cast<char>(random() % 8 == 0 ? 0x80 + random() % 128 : 0x20 + random() % 95);
  }
  TTestFolder folder;
  const std::string inFile = folder.File("in.txt"), outFile = folder.File("out.txt");
  {
    // The inner block closes the stream, and so flushes it, before sort opens the file.
    std::ofstream in(inFile, std::ios::binary);
    for (const auto& s : lines) in << s << '\n';
  }
  // An ASSERT inside the helper leaves only the helper; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(SystemSort(inFile, outFile));
  std::ifstream out(outFile, std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};

  const auto before = TempFiles();
  TLineSorter sorter(std::move(lines));
  std::string actual;
  actual.reserve(expected.size());
  sorter.Run([&](void*, void* AValue) {
    if (AValue) actual.append(*static_cast<std::string*>(AValue)).push_back('\n');
  });
  // Comparing to a bool keeps a failure from printing both texts, each about 21 MB for a million
  // lines.
  EXPECT_TRUE(actual == expected) << "differs from the system's sort";
  EXPECT_EQ(TempFiles(), before);
}

}  // namespace
