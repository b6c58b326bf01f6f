// Alignment jobs of the text map: two- and three-way rows of small cases, the
// realignment's window check, generated pairs whose rows, written as a normal
// diff and applied with patch, give the right file, and a queued three-way
// alignment (two side jobs at once) that equals the one run at once.
#include "TextAlign.h"

#include "../TestFiles.h"
#include "TextTestSessions.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvLineSession.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtLineListEnds.h"
#include "VtThreads.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// ---------------------------------------------------------------------------
// Sessions of the tests

class TTextAlignTestSession : public TVtPersistentOf<TTextAlignTestSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextAlignTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextAlignTestMergeSession : public TVtPersistentOf<TTextAlignTestMergeSession, TTextAlignTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextAlignTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec TTextAlignTestSession::ClassRec{
    VtClassRecInit<TTextAlignTestSession>("TTextAlignTestSession"),
    TextTestSessionInfo({"texttests.stextaligntest", "Test Text Align"}, "Test Text Align")};

constinit const TSessionClassRec TTextAlignTestMergeSession::ClassRec{
    VtClassRecInit<TTextAlignTestMergeSession>("TTextAlignTestMergeSession"),
    TextTestSessionInfo({"texttests.stextalignmerge", "Test Text Align Merge"}, "Test Text Align Merge")
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetVerb(verbMerge)
        .SetFileSides({fsLeft, fsRight, fsCenter})};

#if defined(DV_SANITIZED_TESTS) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool TextAlignSanitized = true;
#else
constexpr bool TextAlignSanitized = false;
#endif

// Each side's lines (each with a line feed; a side listed as empty is an
// empty file), tokenized, then aligned.
class TTextAlignTest : public ::testing::Test {
protected:
  // A line ending in "\r" gets a CRLF ending.
  template <typename Kind = TTextAlignTestSession>
  TTextMap& Make(const std::vector<std::string>& Left, const std::vector<std::string>& Right,
                 const std::vector<std::string>& Center = {}, TDvAlignKind Kind_ = alignQuick,
                 bool CompareEndings = false)
  {
    return MakeIn<Kind>(Session, Left, Right, Center, Kind_, CompareEndings);
  }
  template <typename Kind = TTextAlignTestSession>
  static TTextMap& MakeIn(std::unique_ptr<TTextAlignTestSession>& Into, const std::vector<std::string>& Left,
                          const std::vector<std::string>& Right, const std::vector<std::string>& Center,
                          TDvAlignKind AlignKind, bool CompareEndings = false)
  {
    Into = std::make_unique<Kind>();
    if (Into->Supports(fsCenter)) Into->SetSpecs(fsCenter, "center.txt");
    TLineAlignDef def = Into->GetRules().AlignDef();
    def.AlignKind = AlignKind;
    Into->GetRules().SetAlignDef(def);
    Into->GetRules().SetCompareEndings(CompareEndings);
    const std::vector<std::string>* lines[] = {&Left, &Right, &Center};
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      if (!Into->Supports(side)) continue;
      TTextConLineList& list = Into->GetCon(side)->GetList2();
      for (const std::string& text : *lines[side]) {
        if (!text.empty() && text.back() == '\r')
          list.LoadAdd(text.substr(0, text.size() - 1), leCRLF);
        else
          list.LoadAdd(text, leLF);
      }
      list.LoadAdd({}, leNone);
      list.TokenizerInit(nullptr, 8);
      list.HandlingsInit();
    }
    TTextMap& map = Into->GetMap();
    map.SetNeeds(needMapItems);
    return map;
  }
  static std::vector<std::array<std::int32_t, 3>> RowIndices(const TTextMap& Map)
  {
    std::vector<std::array<std::int32_t, 3>> rows;
    rows.reserve(static_cast<std::size_t>(Map.Count()));
    for (std::int32_t r = 0; r < Map.Count(); ++r)
      rows.push_back({Map.GetConIndex(fsLeft, r), Map.GetConIndex(fsRight, r), Map.GetConIndex(fsCenter, r)});
    return rows;
  }
  // The rows as "left,right[,center]" with "-" for none.
  static std::vector<std::string> Rows(const TTextMap& Map)
  {
    std::vector<std::string> rows;
    const bool three = Map.Session().Supports(fsCenter);
    auto index = [](std::int32_t I) { return I < 0 ? std::string("-") : std::to_string(I); };
    for (std::int32_t r = 0; r < Map.Count(); ++r) {
      std::string row = index(Map.GetConIndex(fsLeft, r)) + "," + index(Map.GetConIndex(fsRight, r));
      if (three) row += "," + index(Map.GetConIndex(fsCenter, r));
      rows.push_back(row);
    }
    return rows;
  }
  static void AlignAtOnce(TTextMap& Map)
  {
    TJobContext context(nullptr);
    EXPECT_EQ(Map.JobCreate(&context, {joImmediateMode}), nullptr);
    // The jobs run; their finalisation on this thread still reads them.
    context.Run();
    EXPECT_TRUE(context.WaitFor());
  }
  // Queued, with the side contents' stand-in jobs as dependencies (their Tag
  // names their side), as the session's job chain adds them.
  static void AlignQueued(TTextMap& Map)
  {
    TJobContext context(nullptr);
    TThreadJob* job = Map.JobCreate(&context, {});
    ASSERT_NE(job, nullptr);
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      if (!Map.Session().Supports(side)) continue;
      auto* con = context.MakeJob<TThreadJob>(TJobOptions{});
      con->SetTag(side);
      job->AddDependency(con, jdtStrong);
    }
    context.Run();
    ASSERT_TRUE(context.WaitFor());
  }
  TTextAlignTestSession& S() { return *Session; }

  std::unique_ptr<TTextAlignTestSession> Session;
};

// ---------------------------------------------------------------------------
// Small cases

TEST_F(TTextAlignTest, RowsOfSmallTwoAndThreeWayCases)
{
  struct TCase {
    const char* Name;
    std::vector<std::string> Left, Right, Center;
    std::vector<std::string> Rows;
  } cases[] = {
      // Every left line without a right line; the right file's empty
      // end-of-file line is placed on the first row.
      {"empty right file", {"a", "b", "c"}, {}, {}, {"0,0", "1,-", "2,-", "3,-"}},
      {"empty left file", {}, {"a", "b"}, {}, {"0,0", "-,1", "-,2"}},
      {"same files", {"a", "b"}, {"a", "b"}, {}, {"0,0", "1,1", "2,2"}},
      {"one change", {"a", "x", "c"}, {"a", "y", "c"}, {}, {"0,0", "1,1", "2,2", "3,3"}},
      {"one insertion", {"a", "c"}, {"a", "y", "c"}, {}, {"0,0", "-,1", "1,2", "2,3"}},
      // Three-way: identical insertions between the same center lines share
      // one row. An empty end-of-file line goes on the row after its side's
      // last line, whichever lines that row holds.
      {"identical insertions", {"a", "n", "b"}, {"a", "n", "b"}, {"a", "b"}, {"0,0,0", "1,1,-", "2,2,1", "3,3,2"}},
      {"left inserts two", {"a", "n", "m", "b"}, {"a", "b"}, {"a", "b"}, {"0,0,0", "1,-,-", "2,-,-", "3,1,1", "4,2,2"}},
      {"insertions paired by their text", {"a", "x", "n", "b"}, {"a", "n", "y", "b"}, {"a", "b"},
       {"0,0,0", "1,-,-", "2,1,-", "-,2,-", "3,3,1", "4,4,2"}},
      {"right deletes", {"a", "b", "c"}, {"a", "c"}, {"a", "b", "c"}, {"0,0,0", "1,-,1", "2,1,2", "3,2,3"}},
      {"empty center", {"a", "b"}, {"a", "b"}, {}, {"0,0,0", "1,1,-", "2,2,-"}},
      {"insertions at the end", {"a", "x"}, {"a", "x", "y"}, {"a"}, {"0,0,0", "1,1,1", "2,2,-", "-,3,-"}},
  };
  for (const TCase& c : cases) {
    const bool three = c.Rows[0].find(',') != c.Rows[0].rfind(',');
    TTextMap& map = three ? Make<TTextAlignTestMergeSession>(c.Left, c.Right, c.Center)
                          : Make(c.Left, c.Right);
    AlignAtOnce(map);
    EXPECT_EQ(Rows(map), c.Rows) << c.Name;
    EXPECT_TRUE(map.Needs().Empty()) << c.Name;
    if (three) {
      TTextMap& queued = Make<TTextAlignTestMergeSession>(c.Left, c.Right, c.Center);
      AlignQueued(queued);
      EXPECT_EQ(Rows(queued), c.Rows) << c.Name << " (queued)";
    }
  }
}

// The smart and patience aligners at the rules' stored tolerance (2000
// lines, closeness on: what a session loaded from settings aligns with)
// pair equal last lines as the quick aligner and diff do. A session's rules
// start at a tolerance of 1 (TLineRules, before settings are loaded), with
// which the smart aligner's windows are one line a side: it then pairs lines
// by position, leaving an equal last line beside a shifted counterpart.
TEST_F(TTextAlignTest, TheSmartAlignersPairEqualLastLinesAtTheStoredTolerance)
{
  std::vector<std::string> twenty, both;
  for (int i = 1; i <= 20; ++i) twenty.push_back("line " + std::to_string(i));
  both = twenty;
  both.erase(both.begin() + 2, both.begin() + 4);
  both.insert(both.begin() + 2, "both");
  struct TCase {
    const char* Name;
    std::vector<std::string> Left, Right;
    std::vector<std::string> Rows, ByPosition;
  } cases[] = {
      {"a line inserted before a last 7", {"1", "2", "3", "7"}, {"1", "x", "2", "3", "7"},
       {"0,0", "-,1", "1,2", "2,3", "3,4", "4,5"}, {"0,0", "1,1", "2,2", "3,3", "4,4", "-,5"}},
      {"a line deleted before the end of the file", {"a", "b", "end of the file"}, {"a", "end of the file"},
       {"0,0", "1,-", "2,1", "3,2"}, {"0,0", "1,1", "2,2", "3,-"}},
      {"two lines made one", twenty, both, {}, {}},
  };
  for (const TCase& c : cases) {
    TTextMap& quick = Make(c.Left, c.Right);
    AlignAtOnce(quick);
    const std::vector<std::string> quickRows = Rows(quick);
    if (!c.Rows.empty()) {
      EXPECT_EQ(quickRows, c.Rows) << c.Name;
    }
    for (const TDvAlignKind kind : {alignSmart, alignPatience})
      for (const std::int32_t tolerance : {2000, 1}) {
        TTextMap& map = Make(c.Left, c.Right);
        S().GetRules().SetAlignDef({kind, false, tolerance, true});
        AlignAtOnce(map);
        if (tolerance > 1) {
          EXPECT_EQ(Rows(map), quickRows) << c.Name << ", kind " << kind;
        } else if (kind == alignSmart && !c.ByPosition.empty()) {
          EXPECT_EQ(Rows(map), c.ByPosition) << c.Name;
        }
      }
  }
}

TEST_F(TTextAlignTest, EveryAlignerGivesRowsInLineOrder)
{
  for (TDvAlignKind kind : {alignQuick, alignSmart, alignPatience, alignNone}) {
    TTextMap& map = Make({"a", "b", "x", "c", "d"}, {"a", "c", "y", "d", "e"}, {}, kind);
    AlignAtOnce(map);
    std::array<std::int32_t, 2> next{0, 0};
    for (std::int32_t r = 0; r < map.Count(); ++r)
      for (TFileSide side : {fsLeft, fsRight})
        if (const std::int32_t line = map.GetConIndex(side, r); line >= 0) {
          EXPECT_EQ(line, next[side]++) << kind;
        }
    EXPECT_EQ(next[fsLeft], 6) << kind;
    EXPECT_EQ(next[fsRight], 6) << kind;
  }
}

TEST_F(TTextAlignTest, TheJobsAreNamedAndAFailedOrCancelledAlignmentKeepsTheNeeds)
{
  // A content job that fails or is cancelled ends the side jobs and the
  // alignment with it: no rows, no verdict, the needs stay.
  struct TCase {
    const char* Name;
    bool ThreeWay;
    TFileSide Side;
    bool Cancel;
    TJobContextStatus Status;
  } cases[] = {
      {"center fails", true, fsCenter, false, jcsError},
      // A cancelled job leaves its context done.
      {"left cancelled", true, fsLeft, true, jcsSuccess},
      {"two-way right fails", false, fsRight, false, jcsError},
  };
  for (const TCase& c : cases) {
    TTextMap& map = c.ThreeWay ? Make<TTextAlignTestMergeSession>({"a", "b"}, {"a", "c"}, {"a"}) : Make({"a"}, {"b"});
    TJobContext context(nullptr);
    TThreadJob* job = map.JobCreate(&context, {});
    ASSERT_NE(job, nullptr);
    EXPECT_NE(job->InfoString().find("Map.Align"), std::string::npos) << c.Name;
    // Three-way: the base job and its two side jobs.
    EXPECT_EQ(context.JobCount(), c.ThreeWay ? 3 : 1) << c.Name;
    auto* con = context.MakeJob<TThreadJob>(TJobOptions{});
    con->SetTag(c.Side);
    con->OnExecute = c.Cancel ? TJobEvent{[](void*, void*, TJob*) { throw EJobCancelled(); }, nullptr}
                              : TJobEvent{[](void*, void*, TJob*) { throw EVtException("load failed"); }, nullptr};
    job->AddDependency(con, jdtStrong);
    context.Run();
    context.WaitFor();
    EXPECT_EQ(+context.Status(), +c.Status) << c.Name;
    EXPECT_EQ(map.Count(), 0) << c.Name;
    EXPECT_TRUE(map.Needs().Contains(needMapItems)) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Realignment

TEST_F(TTextAlignTest, ARealignmentRejoiningTheRowsStopsThere)
{
  // The existing rows: x alone, then a, b, c paired.
  struct TCase {
    const char* Name;
    std::vector<std::array<std::int32_t, 2>> MapRows;
    std::int32_t FirstRow, LastRow;
    bool Rejoined;
    std::int32_t NewLastRow;
    std::int32_t ResultRows;
  } cases[] = {
      // The first pair (a, a) is the window's second row.
      {"rejoins at the second row", {{0, -1}, {1, 0}, {2, 1}, {3, 2}}, 0, 3, true, 0, 1},
      // x was paired with a: no row of the window holds the new pairs.
      {"never rejoins", {{0, 0}, {1, 1}, {2, 2}, {3, -1}}, 0, 3, false, 3, 4},
      // Without a window nothing is checked.
      {"no window", {{0, -1}, {1, 0}, {2, 1}, {3, 2}}, -1, -1, false, -1, 4},
  };
  for (const TCase& c : cases) {
    TTextMap& map = Make({"x", "a", "b", "c"}, {"a", "b", "c"});
    map.InsertEx(0, static_cast<std::int32_t>(c.MapRows.size()));
    for (std::size_t r = 0; r < c.MapRows.size(); ++r) {
      map.SetConIndex(fsLeft, static_cast<std::int32_t>(r), c.MapRows[r][0]);
      map.SetConIndex(fsRight, static_cast<std::int32_t>(r), c.MapRows[r][1]);
    }
    TJobContext context(nullptr);
    TTextMapRealign2Job& job = *context.MakeJob<TTextMapRealign2Job>(TJobOptions{joImmediateMode}, map);
    job.Start = {0, 0};
    job.Stop = {3, 2};
    job.FirstRow = c.FirstRow;
    job.LastRow = c.LastRow;
    job.Run();
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(job.Rejoined, c.Rejoined) << c.Name;
    EXPECT_EQ(job.LastRow, c.NewLastRow) << c.Name;
    EXPECT_EQ(job.Result.Count(), c.ResultRows) << c.Name;
    EXPECT_TRUE(job.Result.GetExists(0, fsLeft)) << c.Name;
    EXPECT_FALSE(job.Result.GetExists(0, fsRight)) << c.Name;
  }
}

TEST_F(TTextAlignTest, AThreeWayRealignmentRejoinsOnTheSameCenterLine)
{
  TTextMap& map = Make<TTextAlignTestMergeSession>({"x", "a", "b"}, {"a", "b"}, {"a", "b"});
  AlignAtOnce(map);
  ASSERT_EQ(Rows(map), (std::vector<std::string>{"0,-,-", "1,0,0", "2,1,1", "3,2,2"}));
  for (const bool window : {true, false}) {
    TJobContext context(nullptr);
    TTextMapRealign3Job& job = *context.MakeJob<TTextMapRealign3Job>(TJobOptions{joImmediateMode}, map);
    job.Start = {0, 0, 0};
    job.Stop = {2, 1, 1};
    job.FirstRow = window ? 0 : -1;
    job.LastRow = window ? 3 : -1;
    job.Run();
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(job.Rejoined, window);
    EXPECT_EQ(job.Result.Count(), window ? 1 : 3);
    if (window) {
      EXPECT_EQ(job.LastRow, 0);
    }
  }
}

// A three-way realignment whose right side job runs before the left one, as a
// queued alignment's may.
class TTextAlignTestRightFirstJob : public TTextMapRealign3Job {
public:
  using TTextMapRealign3Job::TTextMapRealign3Job;

protected:
  void Execute() override
  {
    Result.Clear();
    Run1(this, fsRight);
    Run1(this, fsLeft);
  }
};

// The rows of a realignment's result as "left,right,center" with "-" for none.
static std::vector<std::string> TextAlignResultRows(const TLineMapList& Result)
{
  std::array<std::int32_t, 3> next{Result.First(fsLeft), Result.First(fsRight), Result.First(fsCenter)};
  std::vector<std::string> rows;
  for (std::int32_t r = 0; r < Result.Count(); ++r) {
    std::string row;
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      row += side == fsLeft ? "" : ",";
      row += Result.GetExists(r, side) ? std::to_string(next[side]++) : "-";
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(TTextAlignTest, SideLinesArePairedTheSameWhicheverSideComesFirst)
{
  // Lines both sides put between the same center lines are paired with the
  // left lines as the source, so the order of the side jobs does not matter.
  struct TCase {
    std::vector<std::string> Left, Right;
  } cases[] = {
      {{"c", "a", "b", "d"}, {"c", "b", "a", "d"}},
      {{"c", "x", "n", "d"}, {"c", "n", "y", "d"}},
      {{"c", "p", "q", "p", "d"}, {"c", "q", "p", "q", "d"}},
      {{"c", "a", "a", "b", "d"}, {"c", "b", "a", "d"}},
  };
  for (const TCase& c : cases) {
    for (TDvAlignKind kind : {alignQuick, alignSmart}) {
      TTextMap& map = Make<TTextAlignTestMergeSession>(c.Left, c.Right, {"c", "d"}, kind);
      std::vector<std::string> rows[2];
      TJobContext context(nullptr);
      for (const bool rightFirst : {false, true}) {
        TTextMapRealign3Job& job = rightFirst
                                       ? *context.MakeJob<TTextAlignTestRightFirstJob>(TJobOptions{joImmediateMode}, map)
                                       : *context.MakeJob<TTextMapRealign3Job>(TJobOptions{joImmediateMode}, map);
        job.Run();
        rows[rightFirst] = TextAlignResultRows(job.Result);
      }
      context.Run();
      ASSERT_TRUE(context.WaitFor());
      EXPECT_EQ(rows[true], rows[false]) << c.Left[1] << c.Left[2] << " " << kind;
      EXPECT_EQ(rows[false].front(), "0,0,0");
    }
  }
}

// ---------------------------------------------------------------------------
// Generated pairs against patch

namespace {

// Runs Argv; its exit status, or -1 when it could not start.
int TextAlignRun(const std::vector<std::string>& Argv)
{
  std::vector<char*> argv;
  for (const std::string& arg : Argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lines of a generated text: words from a small vocabulary, so that lines
// repeat and the aligner has to choose.
std::vector<std::string> TextAlignLines(std::mt19937& Random, std::size_t Count)
{
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < Count; ++i) {
    const int kind = static_cast<int>(Random() % 10);
    if (kind == 0) {
      lines.emplace_back();
    } else if (kind < 4) {
      lines.push_back("  end;");
    } else {
      lines.push_back("line " + std::to_string(Random() % (Count / 2 + 1)) + " of " + std::to_string(i % 7));
    }
  }
  return lines;
}

// A copy with runs of lines changed, inserted and deleted, made in one pass
// (edits at sorted places, none overlapping).
std::vector<std::string> TextAlignEdited(std::mt19937& Random, const std::vector<std::string>& Lines, int Edits,
                                         const std::string& Tag)
{
  std::vector<std::size_t> places;
  for (int e = 0; e < Edits && !Lines.empty(); ++e) places.push_back(Random() % Lines.size());
  std::sort(places.begin(), places.end());
  std::vector<std::string> out;
  out.reserve(Lines.size() + places.size() * 4);
  std::size_t at = 0;
  int e = 0;
  for (const std::size_t place : places) {
    if (place < at) continue;
    out.insert(out.end(), Lines.begin() + static_cast<std::ptrdiff_t>(at), Lines.begin() + static_cast<std::ptrdiff_t>(place));
    at = place;
    const std::size_t n = 1 + Random() % 4;
    ++e;
    switch (Random() % 3) {
    case 0:
      for (std::size_t k = 0; k < n && at < Lines.size(); ++k) out.push_back(Tag + " changed " + Lines[at++]);
      break;
    case 1:
      for (std::size_t k = 0; k < n; ++k) out.push_back(Tag + " new " + std::to_string(e) + "." + std::to_string(k));
      break;
    default:
      at = std::min(Lines.size(), at + n);
      break;
    }
  }
  out.insert(out.end(), Lines.begin() + static_cast<std::ptrdiff_t>(at), Lines.end());
  return out;
}

std::string TextAlignJoin(const std::vector<std::string>& Lines)
{
  std::string text;
  for (const std::string& line : Lines) text += line + "\n";
  return text;
}

}  // namespace

// The rows as a normal diff: every run of rows that are not a pair of equal
// lines is a hunk.
static std::string TextAlignNormalDiff(const TTextMap& Map, const std::vector<std::string>& Left,
                                       const std::vector<std::string>& Right)
{
  std::ostringstream out;
  auto line = [&](TFileSide Side, std::int32_t R) {
    const std::int32_t l = Map.GetConIndex(Side, R);
    const std::vector<std::string>& lines = Side == fsLeft ? Left : Right;
    return l >= 0 && l < static_cast<std::int32_t>(lines.size()) ? l : -1;
  };
  std::int32_t leftDone = 0, rightDone = 0;  // lines before the hunk
  std::int32_t r = 0;
  const std::int32_t count = Map.Count();
  while (r < count) {
    const std::int32_t l = line(fsLeft, r), g = line(fsRight, r);
    if (l >= 0 && g >= 0 && Left[l] == Right[g]) {
      leftDone = l + 1;
      rightDone = g + 1;
      ++r;
      continue;
    }
    if (l < 0 && g < 0) {
      ++r;
      continue;
    }
    std::vector<std::int32_t> ls, gs;
    for (; r < count; ++r) {
      const std::int32_t a = line(fsLeft, r), b = line(fsRight, r);
      if (a >= 0 && b >= 0 && Left[a] == Right[b]) break;
      if (a >= 0) ls.push_back(a);
      if (b >= 0) gs.push_back(b);
    }
    auto range = [](std::int32_t First, std::int32_t Last) {
      return First == Last ? std::to_string(First) : std::to_string(First) + "," + std::to_string(Last);
    };
    if (ls.empty())
      out << leftDone << "a" << range(gs.front() + 1, gs.back() + 1) << "\n";
    else if (gs.empty())
      out << range(ls.front() + 1, ls.back() + 1) << "d" << rightDone << "\n";
    else
      out << range(ls.front() + 1, ls.back() + 1) << "c" << range(gs.front() + 1, gs.back() + 1) << "\n";
    for (std::int32_t a : ls) out << "< " << Left[a] << "\n";
    if (!ls.empty() && !gs.empty()) out << "---\n";
    for (std::int32_t b : gs) out << "> " << Right[b] << "\n";
    if (!ls.empty()) leftDone = ls.back() + 1;
    if (!gs.empty()) rightDone = gs.back() + 1;
  }
  return out.str();
}

TEST_F(TTextAlignTest, GeneratedPairsAsANormalDiffPatchTheLeftIntoTheRight)
{
  TTestFolder folder;
  std::mt19937 random(27105);
  struct TCase {
    std::size_t Lines;
    int Edits;
    TDvAlignKind Kind;
  } cases[] = {{0, 0, alignQuick},     {1, 1, alignQuick},   {40, 5, alignQuick},  {40, 5, alignSmart},
               {40, 5, alignPatience}, {500, 30, alignQuick}, {500, 30, alignSmart}, {5000, 60, alignQuick},
               {2000, 40, alignPatience}};
  int n = 0;
  for (const TCase& c : cases) {
    const std::vector<std::string> left = TextAlignLines(random, c.Lines);
    const std::vector<std::string> right = TextAlignEdited(random, left, c.Edits, "r");
    TTextMap& map = Make(left, right, {}, c.Kind);
    AlignAtOnce(map);
    const std::string name = std::to_string(n++);
    WriteTestFile(folder.File("left" + name), TextAlignJoin(left));
    WriteTestFile(folder.File("diff" + name), TextAlignNormalDiff(map, left, right));
    ASSERT_EQ(TextAlignRun({"patch", "-s", "--normal", "-o", folder.File("out" + name), folder.File("left" + name),
                            folder.File("diff" + name)}),
              0)
        << name;
    EXPECT_EQ(ReadTestFile(folder.File("out" + name)), TextAlignJoin(right)) << name << " lines " << c.Lines;
  }
}

// The alignment classifies byte-equal rows and two-way orphans from the
// lines' bytes as it appends them (three-way, rows the same on both sides
// as unmodified); every row must answer as the line lists do when asked in
// full.
TEST_F(TTextAlignTest, RowsClassifiedOnAppendAnswerAsTheLineLists)
{
  std::mt19937 random(1057);
  const char* const pieces[] = {"a", "A", " ", "\t", "b", ";", "\xC3\xA9", "\xC3\x89"};
  auto line = [&] {
    std::string text;
    for (std::uint32_t n = random() % 5; n > 0; --n) text += pieces[random() % std::size(pieces)];
    if (random() % 8 == 0) text += '\r';
    return text;
  };
  auto edited = [&](const std::vector<std::string>& From) {
    std::vector<std::string> to;
    for (const std::string& text : From) {
      const std::uint32_t k = random() % 10;
      if (k == 0) continue;                   // deleted
      if (k == 1) to.push_back(line());       // inserted before
      to.push_back(k == 2 ? line() : text);   // changed or kept
    }
    return to;
  };
  std::vector<std::string> center;
  for (int i = 0; i < 600; ++i) center.push_back(line());
  // Equal runs at both ends, where the aligner pairs lines before reading
  // the rest, with endings that differ now and then.
  std::vector<std::string> left = edited(center), right = edited(center);
  for (std::vector<std::string>* side : {&left, &right}) {
    side->insert(side->begin(), center.begin(), center.begin() + 40);
    side->insert(side->end(), center.end() - 40, center.end());
    (*side)[7] = center[7] + "\r";
    side->back() = center.back() + "\r";
  }
  center.insert(center.begin(), center.begin(), center.begin() + 40);
  center.insert(center.end(), center.end() - 40, center.end());
  for (const auto& [three, endings] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << "three " << three << " endings " << endings);
    TTextMap& map = three ? Make<TTextAlignTestMergeSession>(left, right, center, alignQuick, endings)
                          : Make(left, right, {}, alignQuick, endings);
    AlignAtOnce(map);
    TTextConLineList& l = S().GetCon(fsLeft)->GetList2();
    TTextConLineList& r = S().GetCon(fsRight)->GetList2();
    for (std::int32_t row = 0; row < map.Count(); ++row) {
      const std::int32_t a = map.GetConIndex(fsLeft, row), b = map.GetConIndex(fsRight, row);
      if (!three) {
        const TFileDiff lo = a < 0 ? diffNo : l.OrphanOf(a), ro = b < 0 ? diffNo : r.OrphanOf(b);
        const TFileDiff want = lo == diffNo ? ro : ro == diffNo ? lo : l.CompareTo(a, r, b);
        ASSERT_EQ(+map.GetLeftToRightDiff(row), +want) << row;
        continue;
      }
      TTextConLineList& c = S().GetCon(fsCenter)->GetList2();
      const std::int32_t m = map.GetConIndex(fsCenter, row);
      std::array<bool, 2> same{};  // the side's line compares the same as the center's
      for (TFileInSide side : {fsLeft, fsRight}) {
        const std::int32_t line = side == fsLeft ? a : b;
        TTextConLineList& list = side == fsLeft ? l : r;
        if (m < 0 && line < 0) continue;
        if (m < 0 || line < 0) {
          // A line without a partner: its orphan value (lines of blanks
          // are unimportant).
          const TFileDiff want = m < 0 ? list.OrphanOf(line) : c.OrphanOf(m);
          ASSERT_EQ(+map.GetToCenterDiff(side, row), +want) << row << " side " << side << " alone";
          continue;
        }
        if (c.GetItems(m)->GetIsEmpty() || list.GetItems(line)->GetIsEmpty()) continue;
        const TFileDiff want = c.CompareTo(m, list, line);
        ASSERT_EQ(+map.GetToCenterDiff(side, row), +want) << row << " side " << side;
        same[side == fsLeft ? 0 : 1] = want == diffNo;
      }
      // Lines the same as the center's on both sides are the same as each
      // other, and the row is unmodified.
      if (same[0] && same[1]) {
        ASSERT_EQ(+map.GetLeftToRightDiff(row), +diffNo) << row;
        ASSERT_EQ(+map.GetMod(row, false), +modNo) << row;
        ASSERT_EQ(+map.GetMod(row, true), +modNo) << row;
      } else if (map.GetToCenterDiff(fsLeft, row) != diffNo || map.GetToCenterDiff(fsRight, row) != diffNo) {
        ASSERT_NE(+map.GetMod(row, false), +modNo) << row;
      }
      if (a >= 0 && b >= 0 && !same[0] && !same[1] && !l.GetItems(a)->GetIsEmpty() &&
                 !r.GetItems(b)->GetIsEmpty()) {
        ASSERT_EQ(+map.GetLeftToRightDiff(row), +l.CompareTo(a, r, b)) << row;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Queued against at once

TEST_F(TTextAlignTest, AQueuedThreeWayAlignmentEqualsTheOneRunAtOnce)
{
  const std::size_t lines = TextAlignSanitized ? 20000 : 200000;
  std::mt19937 random(7105);
  const std::vector<std::string> center = TextAlignLines(random, lines);
  std::vector<std::string> left = TextAlignEdited(random, center, static_cast<int>(lines / 400), "l");
  std::vector<std::string> right = TextAlignEdited(random, center, static_cast<int>(lines / 400), "r");
  // Lines both sides insert at one place, to be paired with each other.
  for (std::size_t k = 20; k >= 1; --k) {
    const std::string text = "both " + std::to_string(k);
    left.insert(left.begin() + static_cast<std::ptrdiff_t>(left.size() * k / 21), text);
    right.insert(right.begin() + static_cast<std::ptrdiff_t>(right.size() * k / 21), text);
  }
  std::unique_ptr<TTextAlignTestSession> once;
  TTextMap& expected = MakeIn<TTextAlignTestMergeSession>(once, left, right, center, alignQuick);
  AlignAtOnce(expected);
  const std::vector<std::array<std::int32_t, 3>> rows = RowIndices(expected);
  ASSERT_GT(rows.size(), lines);
  for (int repeat = 0; repeat < 2; ++repeat) {
    TTextMap& queued = Make<TTextAlignTestMergeSession>(left, right, center);
    AlignQueued(queued);
    ASSERT_EQ(queued.Count(), expected.Count()) << repeat;
    EXPECT_TRUE(RowIndices(queued) == rows) << repeat;
    EXPECT_TRUE(queued.Needs().Empty());
    EXPECT_EQ(S().GetCompareInfo()[0].ConflictCount, once->GetCompareInfo()[0].ConflictCount) << repeat;
  }
}

// ---------------------------------------------------------------------------
// Equal ends of large files told by their bytes

namespace {

// Lines of a text larger than the line store keeps whole (over 2 MB and
// over 32768 lines), so that its source stays open; each with its ending
// ("\n" unless given).
// Past TVtLineList::CountOnlyBytes: the two sides are counted at once, their
// ends compared meanwhile.
std::vector<std::string> TextAlignRawLines()
{
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i)
    lines.push_back("line " + std::to_string(i) + " of the text, long enough for a large file\n");
  return lines;
}

std::string TextAlignRawJoin(const std::vector<std::string>& Lines)
{
  std::string text;
  for (const std::string& line : Lines) text += line;
  return text;
}

// A line's text with another ending.
std::string TextAlignRawEnding(const std::string& Line, const char* Ending)
{
  return Line.substr(0, Line.find_first_of("\r\n")) + Ending;
}

}  // namespace

// Byte-equal ends paired without reading the lines give the rows and the
// classifications of ends compared line by line, whatever makes bytes and
// lines disagree: endings that differ where the texts agree, a mark on one
// side, a last line without an ending, lines cut at the length limit,
// bytes that do not decode, and ends that overlap.
TEST_F(TTextAlignTest, EqualEndsToldByTheBytesGiveTheRowsOfEndsComparedLineByLine)
{
  TTestFolder folder;
  const std::vector<std::string> base = TextAlignRawLines();
  struct TCase {
    const char* Name;
    std::function<void(std::vector<std::string>& Left, std::vector<std::string>& Right)> Edit;
    bool Raw;  // the sources' bytes can tell their lines
    bool CompareEndings;
  };
  const auto changed = [](std::vector<std::string>& Lines, std::size_t I) { Lines[I] = "changed " + Lines[I]; };
  const auto headEnding = [&](std::vector<std::string>& L, std::vector<std::string>& R) {
    L[300] = TextAlignRawEnding(L[300], "\r\n");
    changed(R, 17000);
  };
  const TCase cases[] = {
      {"one changed line", [&](auto&, auto& R) { changed(R, 17000); }, true, false},
      {"one character changed, the lengths kept", [&](auto&, auto& R) { R[17000][0] = 'L'; }, true, false},
      {"identical", [](auto&, auto&) {}, true, false},
      {"changes at both ends", [&](auto&, auto& R) { changed(R, 0); changed(R, R.size() - 1); }, true, false},
      {"an ending differs in the head",
       headEnding,
       true, false},
      {"an ending differs in the head, endings compared",
       headEnding,
       true, true},
      {"an ending differs in the tail",
       [&](auto& L, auto& R) {
         R[33990] = TextAlignRawEnding(R[33990], "\r");
         changed(L, 100);
       },
       true, true},
      {"CR and CR CR LF endings on both sides, at a chunk's end",
       [&](auto& L, auto& R) {
         for (auto* side : {&L, &R}) {
           (*side)[127] = TextAlignRawEnding((*side)[127], "\r");
           (*side)[255] = TextAlignRawEnding((*side)[255], "\r\r\n");
           (*side)[33000] = TextAlignRawEnding((*side)[33000], "\r");
         }
         // A CR on one side that a LF follows on the other.
         L[20000] = TextAlignRawEnding(L[20000], "\r");
         R[20000] = TextAlignRawEnding(R[20000], "\r\n");
       },
       true, false},
      {"a mark on the left", [&](auto& L, auto& R) { L[0] = "\xEF\xBB\xBF" + L[0]; changed(R, 9000); }, true, false},
      {"the right goes on", [&](auto&, auto& R) { R.insert(R.end(), 3, "more\n"); }, true, false},
      {"the left is the right's end",
       [&](auto& L, auto&) { L.erase(L.begin(), L.begin() + 10); }, true, false},
      {"the sizes differ by more than a block read",
       [&](auto&, auto& R) { R.insert(R.begin() + 20000, 5000, "a line the right has five thousand times more\n"); },
       true, false},
      {"the right has no last line feed", [&](auto&, auto& R) { R.back() = TextAlignRawEnding(R.back(), ""); },
       true, true},
      {"repeated lines where the ends overlap",
       [&](auto& L, auto& R) {
         L.assign(40000, "same line, over and over, long enough for a large file\n");
         R = L;
         R.push_back(R.back());
       },
       true, false},
      {"a line past the length limit on both sides",
       [&](auto& L, auto& R) {
         L[5000] = std::string(9000, 'x') + "\n";
         R[5000] = L[5000];
         changed(R, 17000);
       },
       false, false},
      {"a byte that does not decode on both sides",
       [&](auto& L, auto& R) {
         L[30000] = "\xFF" + L[30000];
         R[30000] = L[30000];
         changed(R, 17000);
       },
       false, false},
      {"blanks only differ",
       [&](auto& L, auto& R) {
         L[200] = "  " + L[200];
         changed(R, 17000);
       },
       true, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // Megabytes per case: the sanitized builds take the first few.
    if (TextAlignSanitized && n == 2) break;
    SCOPED_TRACE(c.Name);
    std::vector<std::string> left = base, right = base;
    c.Edit(left, right);
    const std::string name = std::to_string(n++);
    WriteTestFile(folder.File("left" + name), TextAlignRawJoin(left));
    WriteTestFile(folder.File("right" + name), TextAlignRawJoin(right));
    // By the bytes, in one stretch and in stretches on several threads (the
    // lines counted in stretches too), and line by line.
    std::array<std::vector<std::array<std::int32_t, 3>>, 3> rows;
    std::array<std::vector<int>, 3> diffs;
    std::array<TFileCompareStatus, 3> status{};
    for (const int mode : {0, 1, 2}) {
      const bool raw = mode < 2;
      TTextMapAlignLines::RawEnds = raw;
      VtRawSamePartBytes = mode == 1 ? 131072 : std::int64_t{1} << 40;
      TVtLineList::CountPartBytes = 262144;
      TVtLineList::CountMaxParts = mode == 1 ? 4 : 1;
      auto session = std::make_unique<TTextCompareSession>();
      session->GetRules().SetCompareEndings(c.CompareEndings);
      TLineAlignDef def = session->GetRules().AlignDef();
      def.AlignKind = alignQuick;
      session->GetRules().SetAlignDef(def);
      session->SetSpecs(fsLeft, folder.File("left" + name));
      session->SetSpecs(fsRight, folder.File("right" + name));
      TJobContext context(nullptr);
      std::string error;
      const bool done = session->Generate(&context, genCompareFull, error);
      context.Run();
      const bool waited = context.WaitFor();
      TTextMapAlignLines::RawEnds = true;
      VtRawSamePartBytes = std::int64_t{4} << 20;
      TVtLineList::CountPartBytes = std::int64_t{4} << 20;
      TVtLineList::CountMaxParts = 4;
      ASSERT_TRUE(done) << error;
      ASSERT_TRUE(waited);
      EXPECT_EQ(session->GetCon(fsLeft)->GetList2().GetRawLines() && session->GetCon(fsRight)->GetList2().GetRawLines(),
                c.Raw);
      // Plain lines: counted in stretches (a byte past ASCII that would
      // decide the code page, or a line the limit cuts, leaves the count
      // to the line-by-line pass).
      if (mode == 1 && VtHardwareThreads() >= 2) {
        EXPECT_EQ(session->GetCon(fsRight)->GetList2().GetPartsCounted() > 0, c.Raw);
      }
      TTextMap& map = session->GetMap();
      rows[mode] = RowIndices(map);
      for (std::int32_t r = 0; r < map.Count(); ++r) diffs[mode].push_back(map.GetLeftToRightDiff(r));
      status[mode] = session->GetCompareStatus(false);
    }
    for (const int mode : {0, 1}) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(rows[mode], rows[2]);
      EXPECT_EQ(diffs[mode], diffs[2]);
      EXPECT_EQ(+status[mode], +status[2]);
    }
  }
}

// Rows of large files preset on several threads, each reading the files'
// bytes itself, answer as rows preset on one thread from the lines: changed
// lines, lines whose blanks alone differ, endings that differ where the
// texts agree, CR and CR CR LF endings, marks, lines without a partner, a
// last line without an ending; two-way and three-way, endings compared or
// not.
TEST_F(TTextAlignTest, RowsPresetOnSeveralThreadsAnswerAsRowsPresetOnOne)
{
  TTestFolder folder;
  const std::vector<std::string> base = TextAlignRawLines();
  std::mt19937 random(2048);
  const auto edited = [&](const char* Tag) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < base.size(); ++i) {
      const std::string& line = base[i];
      switch (random() % 60) {
        case 0: lines.push_back(std::string(Tag) + " " + line); break;         // changed
        case 1: lines.push_back("  " + line); break;                           // blanks differ
        case 2: lines.push_back(TextAlignRawEnding(line, "\r\n")); break;      // the ending differs
        case 3: break;                                                         // deleted
        case 4: lines.push_back(std::string(Tag) + " new\n"); lines.push_back(line); break;
        case 5: lines.push_back("   \n"); lines.push_back(line); break;       // blanks alone, new
        default: lines.push_back(line); break;
      }
    }
    return lines;
  };
  std::vector<std::string> center = base;
  for (std::size_t i = 1000; i < center.size(); i += 977)
    center[i] = TextAlignRawEnding(center[i], i % 2 ? "\r" : "\r\r\n");
  std::vector<std::string> left = edited("left"), right = edited("right");
  for (auto* side : {&left, &right, &center}) (*side)[0] = "\xEF\xBB\xBF" + (*side)[0];
  right.back() = TextAlignRawEnding(right.back(), "");
  WriteTestFile(folder.File("left"), TextAlignRawJoin(left));
  WriteTestFile(folder.File("right"), TextAlignRawJoin(right));
  WriteTestFile(folder.File("center"), TextAlignRawJoin(center));
  struct TRun {
    std::vector<std::array<std::int32_t, 3>> Rows;
    std::vector<int> Answers;  // per row: left to right, left and right to center, modification
    int Status = 0;
  };
  for (const bool three : {false, true})
    for (const bool endings : {false, true}) {
      SCOPED_TRACE(testing::Message() << "three " << three << " endings " << endings);
      std::array<TRun, 2> runs;
      for (const bool threaded : {false, true}) {
        TTextMap::PresetMaxThreads = threaded ? 8 : 1;
        std::unique_ptr<TTextSession> session;
        if (three) session = std::make_unique<TTextMergeSession>();
        else session = std::make_unique<TTextCompareSession>();
        session->GetRules().SetCompareEndings(endings);
        TLineAlignDef def = session->GetRules().AlignDef();
        def.AlignKind = alignQuick;
        session->GetRules().SetAlignDef(def);
        session->SetSpecs(fsLeft, folder.File("left"));
        session->SetSpecs(fsRight, folder.File("right"));
        if (three) session->SetSpecs(fsCenter, folder.File("center"));
        TJobContext context(nullptr);
        std::string error;
        const bool done = session->Generate(&context, genCompareFull, error);
        context.Run();
        const bool waited = context.WaitFor();
        TTextMap::PresetMaxThreads = 8;
        ASSERT_TRUE(done) << error;
        ASSERT_TRUE(waited);
        ASSERT_TRUE(session->GetCon(fsLeft)->GetList2().GetRawLines());
        TTextMap& map = session->GetMap();
        TRun& run = runs[threaded];
        run.Rows = RowIndices(map);
        for (std::int32_t r = 0; r < map.Count(); ++r) {
          run.Answers.push_back(map.GetLeftToRightDiff(r));
          if (!three) continue;
          run.Answers.push_back(map.GetToCenterDiff(fsLeft, r));
          run.Answers.push_back(map.GetToCenterDiff(fsRight, r));
          run.Answers.push_back(map.GetMod(r, false));
        }
        run.Status = session->GetCompareStatus(false);
      }
      EXPECT_EQ(runs[true].Rows, runs[false].Rows);
      EXPECT_EQ(runs[true].Answers, runs[false].Answers);
      EXPECT_EQ(runs[true].Status, runs[false].Status);
    }
}

// Source lines numbered on several threads give the rows of lines numbered
// on one: lines that repeat, on both sides, among others that do not.
TEST_F(TTextAlignTest, LinesNumberedOnSeveralThreadsGiveTheRowsOfOneThread)
{
  std::mt19937 random(8191);
  for (const std::size_t lines : {std::size_t{40}, std::size_t{5000}}) {
    SCOPED_TRACE(lines);
    const std::vector<std::string> left = TextAlignLines(random, lines);
    const std::vector<std::string> right = TextAlignEdited(random, left, static_cast<int>(lines / 20) + 1, "r");
    std::array<std::vector<std::array<std::int32_t, 3>>, 2> rows;
    for (const bool threaded : {false, true}) {
      TDvAlignLines::QuickThreadedLines = threaded ? 1 : std::numeric_limits<std::int32_t>::max();
      TTextMap& map = Make(left, right, {}, alignQuick);
      AlignAtOnce(map);
      TDvAlignLines::QuickThreadedLines = 1 << 16;
      rows[threaded] = RowIndices(map);
    }
    EXPECT_EQ(rows[true], rows[false]);
  }
}

// Both sides' texts read at once, on two threads, give the rows of the
// sides read one after the other: texts in memory, and large files read
// chunk by chunk while their copies are made.
TEST_F(TTextAlignTest, SidesReadAtOnceGiveTheRowsOfSidesReadInTurn)
{
  struct TRun {
    std::vector<std::array<std::int32_t, 3>> Rows;
    std::vector<int> Diffs;
  };
  const auto run = [](TTextMap& Map, bool AtOnce, const std::function<void()>& Align) {
    TTextMapAlignLines::HashTextsAtOnceLines = AtOnce ? 1 : std::numeric_limits<std::int32_t>::max();
    Align();
    TTextMapAlignLines::HashTextsAtOnceLines = 1 << 16;
    TRun out{RowIndices(Map), {}};
    for (std::int32_t r = 0; r < Map.Count(); ++r) out.Diffs.push_back(Map.GetLeftToRightDiff(r));
    return out;
  };
  std::mt19937 random(4099);
  for (const std::size_t lines : {std::size_t{3}, std::size_t{600}, std::size_t{20000}}) {
    SCOPED_TRACE(lines);
    const std::vector<std::string> left = TextAlignLines(random, lines);
    const std::vector<std::string> right = TextAlignEdited(random, left, static_cast<int>(lines / 50) + 1, "r");
    std::array<TRun, 2> runs;
    for (const bool atOnce : {false, true}) {
      TTextMap& map = Make(left, right, {}, alignQuick);
      runs[atOnce] = run(map, atOnce, [&] { AlignAtOnce(map); });
    }
    EXPECT_EQ(runs[true].Rows, runs[false].Rows);
    EXPECT_EQ(runs[true].Diffs, runs[false].Diffs);
  }
  // Three-way, the center's texts kept for the second side, at once and
  // queued (the side jobs on workers).
  const std::vector<std::string> center = TextAlignLines(random, 3000);
  const std::vector<std::string> leftSide = TextAlignEdited(random, center, 40, "l");
  const std::vector<std::string> rightSide = TextAlignEdited(random, center, 40, "r");
  std::array<std::array<TRun, 2>, 2> threeWay;
  for (const bool queued : {false, true})
    for (const bool atOnce : {false, true}) {
      TTextMap& map = Make<TTextAlignTestMergeSession>(leftSide, rightSide, center);
      threeWay[queued][atOnce] = run(map, atOnce, [&] { queued ? AlignQueued(map) : AlignAtOnce(map); });
    }
  for (const bool queued : {false, true}) {
    EXPECT_EQ(threeWay[queued][true].Rows, threeWay[false][false].Rows) << queued;
    EXPECT_EQ(threeWay[queued][true].Diffs, threeWay[false][false].Diffs) << queued;
  }

  TTestFolder folder;
  // Past the size below which a source is held whole.
  std::vector<std::string> left = TextAlignRawLines();
  for (int i = 0; i < 8000; ++i) left.push_back("more " + left[static_cast<std::size_t>(i)]);
  std::vector<std::string> right = left;
  right[100] = "changed " + right[100];
  right.insert(right.begin() + 17000, 3, "inserted\n");
  right.erase(right.begin() + 30000, right.begin() + 30004);
  WriteTestFile(folder.File("left"), TextAlignRawJoin(left));
  WriteTestFile(folder.File("right"), TextAlignRawJoin(right));
  std::array<TRun, 2> runs;
  for (const bool atOnce : {false, true}) {
    auto session = std::make_unique<TTextCompareSession>();
    TLineAlignDef def = session->GetRules().AlignDef();
    def.AlignKind = alignQuick;
    session->GetRules().SetAlignDef(def);
    session->SetSpecs(fsLeft, folder.File("left"));
    session->SetSpecs(fsRight, folder.File("right"));
    runs[atOnce] = run(session->GetMap(), atOnce, [&] {
      TJobContext context(nullptr);
      std::string error;
      EXPECT_TRUE(session->Generate(&context, genCompareFull, error)) << error;
      context.Run();
      EXPECT_TRUE(context.WaitFor());
    });
  }
  EXPECT_EQ(runs[true].Rows, runs[false].Rows);
  EXPECT_EQ(runs[true].Diffs, runs[false].Diffs);
  EXPECT_EQ(runs[true].Rows.size(), left.size() + 3 + 1);
}

// The smart aligner told the equal ends by the adapter (the start reported
// unread, a run that reaches the end's diagonal followed to both last lines
// unread) and reading its stretches straight from the sources gives the
// rows, differences and verdict of the aligner that reads every line one by
// one: files on disk (sources read chunk by chunk), in memory, and the
// patience and window-less aligners beside it.
TEST_F(TTextAlignTest, TheSmartAlignersShortcutsGiveTheRowsOfReadingEveryLine)
{
  TTestFolder folder;
  std::mt19937 random(60013);
  const std::vector<std::string> base = TextAlignLines(random, 6000);
  const auto changed = [](std::vector<std::string>& Lines, std::size_t I) { Lines[I] = "changed " + Lines[I]; };
  struct TCase {
    const char* Name;
    std::function<void(std::vector<std::string>& Left, std::vector<std::string>& Right)> Edit;
  };
  const TCase cases[] = {
      {"one changed line", [&](auto&, auto& R) { changed(R, 3000); }},
      {"identical", [](auto&, auto&) {}},
      {"the first and the last line changed", [&](auto&, auto& R) { changed(R, 0); changed(R, R.size() - 1); }},
      {"a line changed near the end", [&](auto&, auto& R) { changed(R, R.size() - 3); }},
      {"a line changed near the start", [&](auto&, auto& R) { changed(R, 2); }},
      {"one percent edited", [&](auto& L, auto& R) { R = TextAlignEdited(random, L, 60, "r"); }},
      {"the right goes on", [&](auto&, auto& R) { R.insert(R.end(), 5, "more"); }},
      {"the left is the right's end", [&](auto& L, auto&) { L.erase(L.begin(), L.begin() + 10); }},
      {"the right is the left's start", [&](auto&, auto& R) { R.resize(R.size() - 40); }},
      {"blank lines that differ around a changed line",
       [&](auto& L, auto& R) {
         L[2999] = "   ";
         R[2999] = "\t";
         L[3001] = "";
         R[3001] = "  ";
         changed(R, 3000);
       }},
      {"lines whose blanks alone differ at the start", [&](auto& L, auto& R) { L[0] = "  " + L[0]; R[1] += " "; }},
      {"repeated lines, one more on the right",
       [&](auto& L, auto& R) {
         L.assign(5000, "same line, over and over");
         R = L;
         R.push_back(R.back());
       }},
      {"repeated lines that pair off the equal end's diagonal",
       [&](auto& L, auto& R) {
         L.assign(3001, "same line");
         L.insert(L.begin(), "a");
         L.push_back("z");
         R.assign(3000, "same line");
         R.insert(R.begin(), "b");
         R.push_back("z");
       }},
      {"a rewritten block and a change near the end",
       [&](auto&, auto& R) {
         for (std::size_t i = 1000; i < 1600; ++i) R[i] = "rewritten " + std::to_string(i * 7919 % 1301);
         changed(R, R.size() - 20);
       }},
      {"a moved block", [&](auto&, auto& R) {
         std::rotate(R.begin() + 2000, R.begin() + 2100, R.begin() + 2300);
       }},
      {"the left is empty", [](auto& L, auto&) { L.clear(); }},
  };
  struct TRun {
    std::vector<std::array<std::int32_t, 3>> Rows;
    std::vector<int> Diffs;
    int Status = 0;
    bool operator==(const TRun&) const = default;
  };
  const auto result = [](TTextSession& Session) {
    TTextMap& map = Session.GetMap();
    TRun run{RowIndices(map), {}, +Session.GetCompareStatus(false)};
    for (std::int32_t r = 0; r < map.Count(); ++r) run.Diffs.push_back(map.GetLeftToRightDiff(r));
    return run;
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> left = base, right = base;
    c.Edit(left, right);
    const std::string name = std::to_string(n++);
    const auto join = [](const std::vector<std::string>& Lines) {
      std::string text;
      for (const std::string& line : Lines) text += line + "\n";
      return text;
    };
    WriteTestFile(folder.File("left" + name), join(left));
    WriteTestFile(folder.File("right" + name), join(right));
    // The windows of the stored tolerance (similar lines paired) and of one
    // line.
    for (const auto& window : {std::pair{alignSmart, 2000}, std::pair{alignSmart, 1}, std::pair{alignNone, 1},
                               std::pair{alignPatience, 2000}}) {
      // Plain variables: a lambda may not capture a structured binding.
      const auto kind = window.first;
      const int tolerance = window.second;
      SCOPED_TRACE(static_cast<int>(kind) * 10000 + tolerance);
      std::array<TRun, 2> files, memory;
      const auto rules = [&](TTextSession& Session) {
        TLineAlignDef def = Session.GetRules().AlignDef();
        def.AlignKind = kind;
        def.SkewTolerance = tolerance;
        def.UseCloseness = true;
        Session.GetRules().SetAlignDef(def);
      };
      for (const bool shortcuts : {false, true}) {
        TTextMapAlignLines::SmartShortcuts = shortcuts;
        auto session = std::make_unique<TTextCompareSession>();
        rules(*session);
        session->SetSpecs(fsLeft, folder.File("left" + name));
        session->SetSpecs(fsRight, folder.File("right" + name));
        TJobContext context(nullptr);
        std::string error;
        const bool done = session->Generate(&context, genCompareFull, error);
        context.Run();
        const bool waited = context.WaitFor();
        ASSERT_TRUE(done) << error;
        ASSERT_TRUE(waited);
        files[shortcuts] = result(*session);
        TTextMap& map = Make(left, right, {}, kind);
        rules(S());
        AlignAtOnce(map);
        memory[shortcuts] = result(S());
        TTextMapAlignLines::SmartShortcuts = true;
      }
      EXPECT_EQ(files[true], files[false]);
      EXPECT_EQ(memory[true], memory[false]);
      EXPECT_EQ(files[true].Rows, memory[true].Rows);
    }
  }
}
