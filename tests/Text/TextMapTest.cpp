// The text map: the row store (blocks, 32-bit counts), modifications of two-
// and three-way rows, section kinds, parts, transitions, statuses, show
// conditions and take sides, conflicts by row pattern, end-of-file rows,
// bookmarks, the streaming verdict, compare information on real files, and a
// job appending and classifying rows while the main thread reads them.
#include "TextMap.h"

#include "../TestFiles.h"
#include "TextTestSessions.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Sessions of the tests

class TTextMapTestSession : public TVtPersistentOf<TTextMapTestSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextMapTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  // Loads the sides with pending needs, nothing more.
  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    for (TFileSide side : {fsLeft, fsRight, fsCenter})
      if (TTextContent* con = Supports(side) ? GetCon(side) : nullptr; con && con->GetHasNeeds())
        con->JobCreate(Context, Options);
  }
  void MapChanging(std::int32_t MapRow) override { Changing.push_back(MapRow); }
  void MapRangeChanged(std::int32_t First, std::int32_t Last) override { Redrawn.emplace_back(First, Last); }
  void MapCountEdited(std::int32_t MapRow, std::int32_t Amt) override { CountEdits.emplace_back(MapRow, Amt); }

  std::vector<std::int32_t> Changing;
  std::vector<std::pair<std::int32_t, std::int32_t>> Redrawn, CountEdits;

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextMapTestMergeSession : public TVtPersistentOf<TTextMapTestMergeSession, TTextMapTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextMapTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec TTextMapTestSession::ClassRec{
    VtClassRecInit<TTextMapTestSession>("TTextMapTestSession"),
    TextTestSessionInfo({"texttests.stextmaptest", "Test Text Map"}, "Test Text Map")};

constinit const TSessionClassRec TTextMapTestMergeSession::ClassRec{
    VtClassRecInit<TTextMapTestMergeSession>("TTextMapTestMergeSession"),
    TextTestSessionInfo({"texttests.stextmapmerge", "Test Text Map Merge"}, "Test Text Map Merge")
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetVerb(verbMerge)
        .SetFileSides({fsLeft, fsRight, fsCenter})};

// Line comparison of the tests, from the texts alone: equal texts are the
// same, texts equal once case and blanks are dropped differ unimportantly,
// other texts importantly; a line of blanks only is unimportant on its own.
// Overrides give a pair of texts any answer.
class TTextMapTestOps : public TTextMapLineOps {
public:
  std::map<std::pair<std::u16string, std::u16string>, TFileDiff> Overrides;

  static std::u16string Folded(const std::u16string& Text)
  {
    std::u16string folded;
    for (char16_t c : Text)
      if (c != u' ' && c != u'\t') folded += c < 128 ? static_cast<char16_t>(std::tolower(c)) : c;
    return folded;
  }
  TFileDiff CompareTo(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B, std::int32_t LineB) override
  {
    const std::u16string a = A.GetStrW(LineA), b = B.GetStrW(LineB);
    if (auto it = Overrides.find({a, b}); it != Overrides.end()) return it->second;
    if (auto it = Overrides.find({b, a}); it != Overrides.end()) return it->second;
    if (a == b) return diffNo;
    if (a.empty()) return OrphanOf(B, LineB);
    if (b.empty()) return OrphanOf(A, LineA);
    return Folded(a) == Folded(b) ? diffInsig : diffSig;
  }
  TFileDiff OrphanOf(TTextConLineList& List, std::int32_t Line) override
  {
    const std::u16string text = List.GetStrW(Line);
    return text.empty() ? diffNo : Folded(text).empty() ? diffInsig : diffSig;
  }
  bool GetIsSig(TTextConLineList& List, std::int32_t Line) override { return !Folded(List.GetStrW(Line)).empty(); }
  bool OrphanIsNo(TTextConLineList& List, std::int32_t Line) override { return List.GetStrW(Line).empty(); }
  void SegsReset(TTextConLineList&, std::int32_t) override {}
};

// The rows of a test: the line index of each side (-1: none).
struct TTextMapTestRow {
  std::int32_t Left, Right, Center = -1;
};

// Each side's lines (each with a line feed, then the empty end-of-file
// line), rows as given (by default line i of every side on row i), and the
// test's line comparison.
class TTextMapTest : public ::testing::Test {
protected:
  template <typename Kind = TTextMapTestSession>
  TTextMap& Make(const std::vector<std::string>& Left, const std::vector<std::string>& Right,
                 const std::vector<std::string>& Center = {}, std::vector<TTextMapTestRow> Rows = {})
  {
    return MakeEx<Kind>(false, Left, Right, Center, std::move(Rows));
  }
  // The same with the line lists' own comparison (tokenizer and importance
  // table built); a line ending in "\r" gets a CRLF ending.
  template <typename Kind = TTextMapTestSession>
  TTextMap& MakeReal(const std::vector<std::string>& Left, const std::vector<std::string>& Right,
                     const std::vector<std::string>& Center = {})
  {
    return MakeEx<Kind>(true, Left, Right, Center, {});
  }
  template <typename Kind>
  TTextMap& MakeEx(bool Real, const std::vector<std::string>& Left, const std::vector<std::string>& Right,
                   const std::vector<std::string>& Center, std::vector<TTextMapTestRow> Rows)
  {
    Session = std::make_unique<Kind>();
    if (Session->Supports(fsCenter)) Session->SetSpecs(fsCenter, "center.txt");
    // Settings change before the rows exist: a change of rules or formats
    // drops every row.
    if (Prepare) Prepare(*Session);
    const std::vector<std::string>* lines[] = {&Left, &Right, &Center};
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      if (!Session->Supports(side)) continue;
      TTextConLineList& list = Session->GetCon(side)->GetList2();
      for (const std::string& text : *lines[side]) {
        if (Real && !text.empty() && text.back() == '\r')
          list.LoadAdd(text.substr(0, text.size() - 1), leCRLF);
        else
          list.LoadAdd(text, leLF);
      }
      list.LoadAdd({}, leNone);
      if (Real) {
        list.TokenizerInit(nullptr, 8);
        list.HandlingsInit();
      }
    }
    if (Rows.empty()) {
      const std::size_t n = std::max({Left.size(), Right.size(), Center.size()});
      for (std::size_t i = 0; i < n; ++i) {
        auto line = [&](const std::vector<std::string>& Side) { return i < Side.size() ? std::int32_t(i) : -1; };
        Rows.push_back({line(Left), line(Right), Session->Supports(fsCenter) ? line(Center) : -1});
      }
    }
    TTextMap& map = Session->GetMap();
    Ops = Real ? nullptr : new TTextMapTestOps;
    map.SetLineOps(std::unique_ptr<TTextMapLineOps>(Ops));
    map.InsertEx(0, static_cast<std::int32_t>(Rows.size()));
    for (std::size_t r = 0; r < Rows.size(); ++r) {
      const auto row = static_cast<std::int32_t>(r);
      map.SetConIndex(fsLeft, row, Rows[r].Left);
      map.SetConIndex(fsRight, row, Rows[r].Right);
      map.SetConIndex(fsCenter, row, Rows[r].Center);
    }
    return map;
  }
  TTextMapTestSession& S() { return *Session; }
  // Run on each new session before its lines and rows are filled.
  std::function<void(TTextMapTestSession&)> Prepare;
  // A thread appending rows (line i of every side on row i), as an
  // alignment job does, classifying each and marking conflicts and adding
  // compare information under the session lock every Batch rows.
  std::thread AppendInJob(TTextMap& Map, std::int32_t Lines, std::int32_t Batch, std::atomic<bool>& Done)
  {
    return std::thread([this, &Map, Lines, Batch, &Done] {
      for (std::int32_t i = 0; i < Lines; ++i) {
        Map.AddRow({i, i, i});
        (void)Map.GetMod(i, false);
        if (i % Batch == Batch - 1) {
          std::lock_guard lock(S().LockObject());
          Map.UpdateConflicts(i - Batch + 1, i);
          Map.UpdateCompareInfo(i - Batch + 1);
        }
      }
      Done = true;
    });
  }

  std::unique_ptr<TTextMapTestSession> Session;
  TTextMapTestOps* Ops = nullptr;
};

// ---------------------------------------------------------------------------
// Row store

TEST_F(TTextMapTest, RowsAreSixteenBytesInBlocksThatNeverMove)
{
  TTextMap& map = Make({"a", "b"}, {"a", "b"});
  ASSERT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Capacity(), 1024);
  // Capacity grows by whole blocks: rows already there keep their place.
  map.InsertEx(2, 1023);
  EXPECT_EQ(map.Capacity(), 1024 + 2048);
  EXPECT_EQ(map.GetConIndex(fsLeft, 1), 1);
  EXPECT_EQ(map.GetConIndex(fsLeft, 2), -1);
  EXPECT_EQ(map.GetMod(2, false), modNo);

  // Insert in the middle moves the rows after it; delete moves them back.
  map.DeleteEx(2, 1023);
  map.InsertEx(1, 2);
  EXPECT_EQ(map.GetConIndex(fsRight, 3), 1);
  EXPECT_EQ(map.GetConIndex(fsRight, 1), -1);
  map.DeleteEx(1, 2);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.GetConIndex(fsRight, 1), 1);

  // Update moves only the indices of the side's present lines.
  map.InsertEx(1, 1);
  map.Update(fsLeft, 1, 5);
  EXPECT_EQ(map.GetConIndex(fsLeft, 0), 0);
  EXPECT_EQ(map.GetConIndex(fsLeft, 1), -1);
  EXPECT_EQ(map.GetConIndex(fsLeft, 2), 6);
}

// A map sized past the blocks below a large page at once (an alignment's
// rows) takes those blocks from one shared page: rows on both sides of every
// block boundary keep their values, and clearing and sizing again, small or
// large, reuses nothing freed.
TEST_F(TTextMapTest, RowsSizedAtOnceAcrossTheSmallBlocksKeepTheirPlaces)
{
  TTextMap& map = Make({"a"}, {"a"});
  for (const std::int64_t size : {std::int64_t{200000}, std::int64_t{1000}, std::int64_t{140000}}) {
    map.SetNeeds(needMapItems);
    ASSERT_EQ(map.Capacity(), 0);
    map.SetCapacity(size);
    EXPECT_GE(map.Capacity(), size);
    const auto rows = static_cast<std::int32_t>(size);
    std::vector<std::array<std::int32_t, 3>> add(static_cast<std::size_t>(rows));
    for (std::int32_t i = 0; i < rows; ++i) add[static_cast<std::size_t>(i)] = {i, rows - i, -1};
    map.AddRows(add.data(), rows, false);
    ASSERT_EQ(map.Count(), rows);
    for (std::int32_t block = 0; (std::int32_t{1024} << block) - 1024 < rows; ++block)
      for (const std::int32_t r : {(std::int32_t{1024} << block) - 1025, (std::int32_t{1024} << block) - 1024}) {
        if (r < 0 || r >= rows) continue;
        EXPECT_EQ(map.GetConIndex(fsLeft, r), r) << size << " " << r;
        EXPECT_EQ(map.GetConIndex(fsRight, r), rows - r) << size << " " << r;
      }
    EXPECT_EQ(map.GetConIndex(fsLeft, rows - 1), rows - 1);
  }
}

// Rows made ahead (from any thread, for a lower bound of what SetCapacity
// asks next) become the map's blocks in order, also when less is asked, or
// when the map has rows already; those of a map cleared meanwhile are freed.
TEST_F(TTextMapTest, RowsMadeAheadAreTakenInOrderOrLeft)
{
  TTextMap& map = Make({"a"}, {"a"});
  const auto fill = [&](std::int32_t From, std::int32_t Rows) {
    std::vector<std::array<std::int32_t, 3>> add(static_cast<std::size_t>(Rows - From));
    for (std::int32_t i = From; i < Rows; ++i) add[static_cast<std::size_t>(i - From)] = {i, Rows - i, -1};
    map.AddRows(add.data(), Rows - From, false);
    ASSERT_EQ(map.Count(), Rows);
  };
  const auto check = [&](std::int32_t Rows) {
    for (std::int32_t r = 0; r < Rows; r += 997) ASSERT_EQ(map.GetConIndex(fsLeft, r), r) << r;
    EXPECT_EQ(map.GetConIndex(fsLeft, Rows - 1), Rows - 1);
  };
  struct TCase {
    const char* Name;
    std::int64_t Ahead, Size;
  };
  for (const TCase& c : {TCase{"exactly", 600000, 600000}, TCase{"a lower bound", 300000, 600000},
                         TCase{"within the small page", 5000, 600000}, TCase{"asked twice", 0, 600000}}) {
    SCOPED_TRACE(c.Name);
    map.SetNeeds(needMapItems);
    ASSERT_EQ(map.Capacity(), 0);
    std::thread other([&] {
      map.ReserveAhead(c.Ahead ? c.Ahead : 200000);
      if (!c.Ahead) map.ReserveAhead(c.Size);
    });
    other.join();
    EXPECT_EQ(map.Capacity(), 0);
    map.SetCapacity(c.Size);
    EXPECT_GE(map.Capacity(), c.Size);
    fill(0, static_cast<std::int32_t>(c.Size));
    check(static_cast<std::int32_t>(c.Size));
  }

  // Less asked than made ahead: what was made so far is taken on.
  map.SetNeeds(needMapItems);
  map.ReserveAhead(600000);
  map.SetCapacity(150000);
  fill(0, 150000);
  map.SetCapacity(600000);
  fill(150000, 600000);
  check(600000);
  // Made ahead on top of rows there: taken on after them.
  map.ReserveAhead(1200000);
  map.SetCapacity(1200000);
  fill(600000, 1200000);
  check(1200000);
  // Made ahead and cleared: freed (the leak checker sees the rest).
  map.ReserveAhead(2400000);
  map.SetNeeds(needMapItems);
  EXPECT_EQ(map.Capacity(), 0);
}

// Long runs of rows (the equal stretches an alignment appends) are kept as
// runs until a row of theirs changes; every row answers as a written one
// through appends that continue, break and restart runs, marks, updates,
// resets, swaps, deletions and insertions.
TEST_F(TTextMapTest, RowsAppendedAsRunsAnswerAsWrittenRowsThroughEveryChange)
{
  TTextMap& map = Make({"a"}, {"a"});
  map.SetNeeds(needMapItems);
  struct TModelRow {
    std::array<std::int32_t, 3> Lines;
    bool Ignored = false, Conflict = false;
  };
  std::vector<TModelRow> model;
  std::mt19937 random(31);
  std::array<std::int32_t, 2> next{0, 0};
  // Runs of both sides or of one, some long, some of one row; listed rows
  // or runs; a few rows off their run.
  const auto append = [&](std::int32_t Rows) {
    const std::size_t end = model.size() + static_cast<std::size_t>(Rows);
    while (model.size() < end) {
      const std::uint32_t kind = random() % 4;
      const std::array<std::int32_t, 3> first{kind == 2 ? -1 : next[0], kind == 1 ? -1 : next[1], -1};
      const auto n = static_cast<std::int32_t>(
          std::min<std::size_t>(end - model.size(), random() % 3 == 0 ? 1 + random() % 5 : 1 + random() % 30000));
      std::vector<std::array<std::int32_t, 3>> rows;
      for (std::int32_t k = 0; k < n; ++k) {
        std::array<std::int32_t, 3> row{first[0] < 0 ? -1 : first[0] + k, first[1] < 0 ? -1 : first[1] + k, -1};
        if (random() % 5000 == 0) row[2] = 7;
        rows.push_back(row);
        model.push_back({row});
      }
      for (std::size_t s = 0; s < 2; ++s)
        if (first[s] >= 0) next[s] += n;
      if (random() % 2 && std::none_of(rows.begin(), rows.end(), [](const auto& R) { return R[2] >= 0; }))
        map.AddRun(first, n);
      else
        map.AddRows(rows.data(), n);
    }
  };
  const auto check = [&](const char* Step) {
    SCOPED_TRACE(Step);
    ASSERT_EQ(map.Count(), static_cast<std::int32_t>(model.size()));
    for (std::int32_t r = 0; r < map.Count(); ++r) {
      const TModelRow& row = model[static_cast<std::size_t>(r)];
      for (TFileInSide side : {fsLeft, fsRight, fsCenter})
        ASSERT_EQ(map.GetConIndex(side, r), row.Lines[side]) << "row " << r << " side " << static_cast<int>(side);
      ASSERT_EQ(map.GetIgnored(r), row.Ignored) << "row " << r;
      ASSERT_EQ(map.GetConflict(r, false), row.Conflict) << "row " << r;
    }
  };
  append(400000);
  check("appended");
  for (int k = 0; k < 40; ++k) {
    const auto r = static_cast<std::int32_t>(random() % model.size());
    map.SetIgnored(r, true);
    model[static_cast<std::size_t>(r)].Ignored = true;
    map.SetConflict(r + 1 < map.Count() ? r + 1 : r, false, true);
    model[static_cast<std::size_t>(r + 1 < map.Count() ? r + 1 : r)].Conflict = true;
  }
  // Marks already as they are change nothing.
  map.SetIgnored(300000, model[300000].Ignored);
  check("marked");
  map.Update(fsRight, 200000, 5);
  map.Update(fsLeft, 140001, -3);
  for (std::size_t r = 0; r < model.size(); ++r) {
    std::array<std::int32_t, 3>& lines = model[r].Lines;
    if (r >= 200000 && lines[fsRight] >= 0) lines[fsRight] += 5;
    if (r >= 140001 && lines[fsLeft] >= 0) lines[fsLeft] -= 3;
  }
  check("updated");
  map.Swap();
  for (TModelRow& row : model) std::swap(row.Lines[fsLeft], row.Lines[fsRight]);
  check("swapped");
  map.Reset(150000, 389999);
  for (std::size_t r = 150000; r < 390000; ++r) model[r].Ignored = model[r].Conflict = false;
  check("reset");
  // Deleted into a run, then appended after it: the runs go on from there.
  map.DeleteEx(333333, 66667);
  model.erase(model.begin() + 333333, model.end());
  append(100000);
  check("deleted and appended");
  map.InsertEx(135000, 3);
  model.insert(model.begin() + 135000, 3, TModelRow{{-1, -1, -1}});
  map.DeleteEx(10, 2);
  model.erase(model.begin() + 10, model.begin() + 12);
  check("inserted and deleted");
}

// Rows appended as runs by a job while other threads read them and fill
// their cached answers (writing the runs out): every answer is the rows'.
TEST_F(TTextMapTest, RunsOfRowsAreReadAndClassifiedWhileAJobAppendsThem)
{
  constexpr std::int32_t lines = 300000;
  const std::vector<std::string> texts(lines, "a");
  TTextMap& map = Make(texts, texts, {}, {{0, 0}});
  map.DeleteEx(0, 1);
  // Rows of both sides in runs, with a row of one side now and then.
  std::vector<std::array<std::int32_t, 3>> rows;
  std::mt19937 random(5);
  for (std::int32_t l = 0, r = 0; l < lines - 1 && r < lines - 1;) {
    if (random() % 997 == 0)
      rows.push_back(random() % 2 ? std::array<std::int32_t, 3>{l++, -1, -1} : std::array<std::int32_t, 3>{-1, r++, -1});
    else
      rows.push_back({l++, r++, -1});
  }
  const auto rowCount = static_cast<std::int32_t>(rows.size());
  std::atomic<bool> done{false};
  std::thread job([&] {
    for (std::int32_t i = 0; i < rowCount;) {
      std::int32_t n = 1;
      while (i + n < rowCount && n < 20000 && rows[static_cast<std::size_t>(i + n)][0] >= 0 &&
             rows[static_cast<std::size_t>(i + n)][1] >= 0 && rows[static_cast<std::size_t>(i)][0] >= 0 &&
             rows[static_cast<std::size_t>(i)][1] >= 0)
        ++n;
      map.AddRun(rows[static_cast<std::size_t>(i)], n);
      i += n;
    }
    done = true;
  });
  const auto expected = [&](std::int32_t Row) {
    const auto& row = rows[static_cast<std::size_t>(Row)];
    return row[0] < 0 ? modSigRight : row[1] < 0 ? modSigLeft : modNo;
  };
  std::thread reader([&] {
    while (!done) {
      const std::int32_t count = map.Count();
      for (std::int32_t r = 0; r < count; r += 61) {
        ASSERT_EQ(map.GetConIndex(fsLeft, r), rows[static_cast<std::size_t>(r)][0]) << r;
        ASSERT_EQ(map.GetMod(r, false), expected(r)) << r;
      }
    }
  });
  while (!done) {
    const std::int32_t count = map.Count();
    for (std::int32_t r = count > 5000 ? count - 5000 : 0; r < count; r += 7)
      ASSERT_EQ(map.GetConIndex(fsRight, r), rows[static_cast<std::size_t>(r)][1]) << r;
  }
  job.join();
  reader.join();
  ASSERT_EQ(map.Count(), rowCount);
  for (std::int32_t r = 0; r < rowCount; ++r) {
    ASSERT_EQ(map.GetConIndex(fsLeft, r), rows[static_cast<std::size_t>(r)][0]) << r;
    ASSERT_EQ(map.GetConIndex(fsRight, r), rows[static_cast<std::size_t>(r)][1]) << r;
    ASSERT_EQ(map.GetMod(r, false), expected(r)) << r;
  }
  // The stretches of rows the same on both sides are passed at once.
  for (std::int32_t r = 0; r < rowCount;) {
    const std::int32_t end = map.SameRowsEnd(r);
    ASSERT_LE(end, rowCount);
    for (std::int32_t k = r; k < end; ++k) ASSERT_EQ(expected(k), modNo) << k;
    if (end < rowCount) {
      ASSERT_NE(expected(end), modNo) << end;
    }
    r = end + 1;
  }
  // Backwards, to the first row of each stretch.
  for (std::int32_t r = rowCount; r > 0;) {
    const std::int32_t start = map.SameRowsStart(r);
    ASSERT_GE(start, 0);
    ASSERT_LE(start, r);
    for (std::int32_t k = start; k < r; ++k) ASSERT_EQ(expected(k), modNo) << k;
    if (start > 0) {
      ASSERT_NE(expected(start - 1), modNo) << start;
    }
    r = start - 1;
  }
  // A bound ends the forward pass there.
  for (std::int32_t r = 0; r < rowCount; r += 37)
    ASSERT_EQ(map.SameRowsEnd(r, r + 100), std::min(map.SameRowsEnd(r), r + 100)) << r;
}

TEST_F(TTextMapTest, MoreThanTwoToTheThirtyOneRowsAreRefusedAndNothingChanges)
{
  TTextMap& map = Make({"a"}, {"b"});
  const std::int64_t capacity = map.Capacity();
  EXPECT_THROW(map.InsertEx(1, TTextMap::MaxRows), EVtException);
  try {
    map.InsertEx(0, TTextMap::MaxRows);
    FAIL();
  } catch (const EVtException& E) {
    EXPECT_NE(E.Message().find("2147483647 rows"), std::string::npos) << E.Message();
  }
  EXPECT_THROW(map.SetCapacity(std::int64_t{TTextMap::MaxRows} + 1), EVtException);
  EXPECT_EQ(map.Count(), 1);
  EXPECT_EQ(map.Capacity(), capacity);
  EXPECT_EQ(map.GetConIndex(fsRight, 0), 0);
  EXPECT_EQ(map.GetMod(0, false), modSigDiff);
}

TEST_F(TTextMapTest, FindSkipsRowsWithoutALineOfTheSide)
{
  TTextMap& map = Make({"a", "b", "c"}, {"x", "y"}, {},
                       {{0, -1}, {-1, 0}, {1, 1}, {-1, -1}, {-1, -1}, {2, -1}, {3, -1}});
  struct TCase {
    TFileSide Side;
    std::int32_t Line, Row;
    bool Found;
  } cases[] = {{fsLeft, 0, 0, true}, {fsLeft, 1, 2, true}, {fsLeft, 2, 5, true}, {fsLeft, 3, 6, true},
               {fsLeft, 4, 7, false}, {fsRight, 0, 1, true}, {fsRight, 1, 2, true}, {fsRight, 2, 3, false}};
  for (const TCase& c : cases) {
    std::int32_t row = -7;
    EXPECT_EQ(map.Find(c.Side, c.Line, row), c.Found) << c.Side << " " << c.Line;
    EXPECT_EQ(row, c.Row) << c.Side << " " << c.Line;
  }
}

TEST_F(TTextMapTest, SwapExchangesIndicesDifferencesAndModificationsButKeepsMarks)
{
  TTextMap& map = Make({"x", "a"}, {"y"}, {}, {{0, -1}, {1, 0}});
  map.SetEOFRow(fsLeft, 1);
  EXPECT_EQ(map.GetMod(0, false), modSigLeft);
  EXPECT_EQ(map.GetToCenterDiff(fsLeft, 0), diffSig);
  map.SetConflict(0, false, true);
  map.Swap();
  EXPECT_EQ(map.GetConIndex(fsRight, 0), 0);
  EXPECT_EQ(map.GetConIndex(fsLeft, 0), -1);
  EXPECT_EQ(map.GetEOFRow(fsRight), 1);
  EXPECT_EQ(map.GetEOFRow(fsLeft), -1);
  EXPECT_EQ(map.GetMod(0, false), modSigRight);
  EXPECT_EQ(map.GetToCenterDiff(fsRight, 0), diffSig);
  EXPECT_EQ(map.GetToCenterDiff(fsLeft, 0), diffNo);
  EXPECT_TRUE(map.GetConflict(0, false));
  // Reset forgets the caches and the marks.
  map.Reset(0, 1);
  EXPECT_FALSE(map.GetConflict(0, false));
  EXPECT_EQ(map.GetMod(0, false), modSigRight);
}

// ---------------------------------------------------------------------------
// Modifications

TEST_F(TTextMapTest, TwoWayModifications)
{
  // Row 4 holds the right side's empty end-of-file line: missing.
  TTextMap& map = Make({"a", "a", "a", "x", " ", "", "q"}, {"a", "A ", "b", "", "", "z"}, {},
                       {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {4, -1}, {-1, 5}, {-1, 6}});
  const TFileMod want[] = {modNo, modInsigDiff, modSigDiff, modSigLeft, modInsigLeft, modSigRight, modNo};
  for (std::int32_t r = 0; r < map.Count(); ++r) EXPECT_EQ(map.GetMod(r, false), want[r]) << r;
  EXPECT_TRUE(map.GetMissing(fsRight, 6));
  EXPECT_EQ(map.GetMod(1, true), modNo);
  EXPECT_EQ(map.GetMod(4, true), modNo);
  EXPECT_EQ(map.GetMod(3, true), modSigLeft);
  // The left-only line of blanks: its orphan value.
  EXPECT_EQ(map.GetLeftToRightDiff(4), diffInsig);
  EXPECT_EQ(map.GetTakeSide(2), fsLeft);
  EXPECT_EQ(map.GetTakeSide(5), fsRight);
}

TEST_F(TTextMapTest, ThreeWayModificationsTakeSidesAndFavour)
{
  // Center "c"; "C" and "c " are unimportant changes, "x" and "y" important.
  struct TCase {
    const char *Left, *Right;
    TFileMod Mod;
    TFileSide Take;
  } cases[] = {
      {"c", "c", modNo, fsLeft},
      {"c", "C", modInsigRight, fsRight},
      {"c", "x", modSigRight, fsRight},
      {"x", "c", modSigLeft, fsLeft},
      {"x", "C", modSigLeftInsigRight, fsLeft},
      {"x", "x", modSigSame, fsLeft},
      {"x", "X", modSigSimilar, fsLeft},
      {"x", "y", modSigDiff, fsCenter},
      {"C", "c", modInsigLeft, fsLeft},
      {"C", "x", modSigRightInsigLeft, fsRight},
      {"C", "C", modInsigSame, fsLeft},
      {"C", "c ", modInsigDiff, fsCenter},
      {"C", " c", modSigDiff, fsCenter},  // an override makes the pair important
  };
  std::vector<std::string> left, right, center;
  for (const TCase& c : cases) {
    left.push_back(c.Left);
    right.push_back(c.Right);
    center.push_back("c");
  }
  TTextMap& map = Make<TTextMapTestMergeSession>(left, right, center);
  Ops->Overrides[{u"C", u" c"}] = diffSig;
  ASSERT_TRUE(map.IsThreeWay());
  for (std::int32_t r = 0; r < map.Count(); ++r) {
    const TCase& c = cases[r];
    EXPECT_EQ(map.GetMod(r, false), c.Mod) << c.Left << "|" << c.Right;
    EXPECT_EQ(map.GetMod(r, true), FileInsigIgnoredMod(c.Mod)) << c.Left << "|" << c.Right;
    EXPECT_EQ(map.GetTakeSide(r), c.Take) << c.Left << "|" << c.Right;
  }
  S().GetState().SetMergeFavorSide(mfsRight);
  EXPECT_EQ(map.GetTakeSide(5), fsRight);  // modSigSame takes the favoured side
  EXPECT_EQ(map.GetTakeSide(3), fsLeft);
  EXPECT_EQ(map.GetTakeSide(7), fsCenter);
}

// ---------------------------------------------------------------------------
// Section kinds, statuses, show conditions

TEST_F(TTextMapTest, SectionKindsByVerbWithFavourAndSameModIgnored)
{
  // Rows: unchanged, left, right, same change, both differently, unimportant
  // left, left ignored by the user, both differently and marked conflict.
  TTextMap& map = Make<TTextMapTestMergeSession>({"c", "x", "c", "x", "x", "C", "x", "x"},
                                                 {"c", "c", "x", "x", "y", "c", "c", "y"},
                                                 {"c", "c", "c", "c", "c", "c", "c", "c"});
  map.SetIgnored(6, true);
  map.SetConflict(6, false, true);
  map.SetConflict(7, false, true);
  struct TCase {
    const char* Name;
    bool InsigIgnored, SameIgnored, Favor;
    TMergeFavorSide Side;
    std::vector<TTextSectionKind> Kinds;
  } cases[] = {
      {"plain", false, false, false, mfsNeither,
       {sectNo, sectLeft, sectRight, sectSame, sectDiff, sectLeft, sectIgnored, sectConflict}},
      {"same ignored", false, true, false, mfsNeither,
       {sectNo, sectLeft, sectRight, sectSameIgnored, sectDiff, sectLeft, sectIgnored, sectConflict}},
      {"insig ignored", true, false, false, mfsNeither,
       {sectNo, sectLeft, sectRight, sectSame, sectDiff, sectInsigIgnored, sectIgnored, sectDiff}},
      {"favour left", false, false, true, mfsLeft,
       {sectNo, sectNo, sectRight, sectSame, sectDiff, sectNo, sectIgnored, sectConflict}},
      {"favour right", false, false, true, mfsRight,
       {sectNo, sectLeft, sectNo, sectSame, sectDiff, sectLeft, sectIgnored, sectConflict}},
      {"favour flag off", false, false, false, mfsRight,
       {sectNo, sectLeft, sectRight, sectSame, sectDiff, sectLeft, sectIgnored, sectConflict}},
  };
  for (const TCase& c : cases) {
    S().State().SetSameModIgnored(c.SameIgnored);
    S().GetState().SetMergeFavorSide(c.Side);
    map.SetFavor(c.Favor);
    for (std::int32_t r = 0; r < map.Count(); ++r)
      EXPECT_EQ(map.GetSectionKind(r, c.InsigIgnored, false), c.Kinds[r]) << c.Name << " row " << r;
  }
  map.SetFavor(false);
  S().State().SetSameModIgnored(false);

  // A comparison answers sectDiff for every change unless asked by verb.
  TTextMap& compare = Make({"a", "x", "A"}, {"a", "y", "a"}, {}, {{0, 0}, {1, -1}, {-1, 1}, {2, 2}});
  const TTextSectionKind plain[] = {sectNo, sectDiff, sectDiff, sectDiff};
  const TTextSectionKind byVerb[] = {sectNo, sectLeft, sectRight, sectDiff};
  for (std::int32_t r = 0; r < compare.Count(); ++r) {
    EXPECT_EQ(compare.GetSectionKind(r, false, false), plain[r]) << r;
    EXPECT_EQ(compare.GetSectionKind(r, false, true), byVerb[r]) << r;
  }
  EXPECT_EQ(compare.GetSectionKind(3, true, false), sectInsigIgnored);
}

TEST_F(TTextMapTest, StatusesShowConditionsAndTheDisplayFilter)
{
  TTextMap& map = Make<TTextMapTestMergeSession>({"c", "x", "c", "x", "x", "C", "x", "x", "x"},
                                                 {"c", "c", "x", "x", "y", "c", "c", "y", "X"},
                                                 {"c", "c", "c", "c", "c", "c", "c", "c", "c"});
  map.SetIgnored(6, true);
  map.SetConflict(7, false, true);
  struct TCase {
    TFileStat Stat0, Stat1;
    TFileShowCondition Show0, Show1;
  } cases[] = {
      {statNo, statNo, showNoMod, showNoMod},
      {statSigLeft, statSigLeft, showLeftMod, showLeftMod},
      {statSigRight, statSigRight, showRightMod, showRightMod},
      {statSigSame, statSigSame, showSameMod, showSameMod},
      {statSigDiff, statSigDiff, showDiffMod, showDiffMod},
      {statInsigLeft, statInsigIgnored, showLeftMod, showNoMod},
      {statIgnored, statIgnored, showNoMod, showNoMod},
      {statSigDiff, statSigDiff, showConflict, showDiffMod},
      {statSigSimilar, statSigSimilar, showDiffMod, showSameMod},
  };
  for (std::int32_t r = 0; r < map.Count(); ++r) {
    const TCase& c = cases[r];
    EXPECT_EQ(map.GetStat(r, false), c.Stat0) << r;
    EXPECT_EQ(map.GetStat(r, true), c.Stat1) << r;
    EXPECT_EQ(map.GetShowCondition(r, false), c.Show0) << r;
    EXPECT_EQ(map.GetShowCondition(r, true), c.Show1) << r;
  }
  // A comparison's state keeps only the conditions a comparison has.
  S().GetState().SetDisplayFilter({showLeftMod, showDiffMod, showConflict});
  const bool canShow[] = {false, true, false, false, true, true, false, false, true};
  for (std::int32_t r = 0; r < map.Count(); ++r) EXPECT_EQ(map.GetCanShow(r), canShow[r]) << r;
  S().State().SetInsigIgnored(true);
  EXPECT_FALSE(map.GetCanShow(5));  // unimportant: no change shown
  EXPECT_TRUE(map.GetCanShow(7));   // the conflict mark of mode 1 is not set: a difference
}

TEST_F(TTextMapTest, SectionPartsAndTransitions)
{
  // Kinds: no, diff, diff, diff, no, diff, no.
  TTextMap& map = Make({"a", "x", "y", "z", "a", "q", "a"}, {"a", "1", "2", "3", "a", "r", "a"});
  const TVtRangePart parts[] = {rpNone, rpBegin, rpMiddle, rpEnd, rpNone, rpSingle, rpNone};
  const bool transitions[] = {false, true, false, false, true, true, true, false};
  for (std::int32_t r = 0; r < map.Count(); ++r) EXPECT_EQ(map.GetSectionPart(r, false), parts[r]) << r;
  for (std::int32_t r = 0; r <= map.Count(); ++r)
    EXPECT_EQ(map.GetSectionTransition(r, false), transitions[r]) << r;

  // Line based: every changed row is a section of its own.
  for (TFileSide side : {fsLeft, fsRight}) S().GetFormats(side)->SetLineBased(true);
  ASSERT_TRUE(S().GetLineBased());
  const bool lineTransitions[] = {false, true, true, true, true, true, true, false};
  for (std::int32_t r = 0; r < map.Count(); ++r)
    EXPECT_EQ(map.GetSectionPart(r, false), parts[r] == rpNone ? rpNone : rpSingle) << r;
  for (std::int32_t r = 0; r <= map.Count(); ++r)
    EXPECT_EQ(map.GetSectionTransition(r, false), lineTransitions[r]) << r;

  // Different kinds next to each other are different sections (merge), and
  // the position after a last changed row is a transition.
  TTextMap& merge = Make<TTextMapTestMergeSession>({"x", "c"}, {"c", "x"}, {"c", "c"});
  EXPECT_EQ(merge.GetSectionPart(0, false), rpSingle);
  EXPECT_EQ(merge.GetSectionPart(1, false), rpSingle);
  EXPECT_TRUE(merge.GetSectionTransition(1, false));
  EXPECT_TRUE(merge.GetSectionTransition(2, false));
}

// ---------------------------------------------------------------------------
// Conflicts

TEST_F(TTextMapTest, ConflictsByRowPattern)
{
  // Row patterns: "." unchanged, "L"/"R" an important one-sided change,
  // "l" an unimportant left change, "B" both sides changed differently, "S"
  // both the same way. Marks: "X" conflict.
  struct TCase {
    std::int32_t Scan;
    bool LineBased;
    const char *Rows, *Mode0, *Mode1;
  } cases[] = {
      {1, false, "L.R", "XXX", "XXX"},
      {1, false, "L..R", "....", "...."},
      {1, false, "..........L.R", "..........XXX", "..........XXX"},
      {1, false, "..........L..R", "..............", ".............."},
      {1, false, ".B.", ".X.", ".X."},
      {1, false, "LR", "XX", "XX"},
      {1, false, "L.L", "...", "..."},
      {1, false, "L.L.R", "XXXXX", "XXXXX"},
      {1, false, "LL.R", "XXXX", "XXXX"},
      {1, false, "LSR", "XXX", "XXX"},
      {1, false, "l.R", "XXX", "..."},
      {1, false, "R.B", "XXX", "XXX"},
      {1, false, "B.L", "XXX", "XXX"},
      {0, false, "LR", "XX", "XX"},
      {0, false, "L.R", "...", "..."},
      {2, false, "L..R", "XXXX", "XXXX"},
      {2, false, "L...R", ".....", "....."},
      {-1, false, "L.R", "...", "..."},
      {-1, false, "LRB.", "..X.", "..X."},
      {1, true, "LR", "..", ".."},
      {1, true, "LB", ".X", ".X"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> left, right, center;
    for (const char* p = c.Rows; *p; ++p) {
      const std::string n = std::to_string(p - c.Rows);
      center.push_back("c" + n);
      left.push_back(*p == 'L' || *p == 'B' || *p == 'S' ? "x" + n : *p == 'l' ? "C" + n : "c" + n);
      right.push_back(*p == 'R' || *p == 'S' ? "x" + n : *p == 'B' ? "y" + n : "c" + n);
    }
    Prepare = [&c](TTextMapTestSession& Session) {
      Session.GetRules().SetConflictScanLines(c.Scan);
      for (TFileSide side : {fsLeft, fsRight, fsCenter}) Session.GetFormats(side)->SetLineBased(c.LineBased);
    };
    TTextMap& map = Make<TTextMapTestMergeSession>(left, right, center);
    map.UpdateConflicts(0, map.Count() - 1);
    std::string marks[2];
    for (const bool mode : {false, true})
      for (std::int32_t r = 0; r < map.Count(); ++r) marks[mode] += map.GetConflict(r, mode) ? 'X' : '.';
    EXPECT_EQ(marks[0], c.Mode0) << c.Rows << " scan " << c.Scan;
    EXPECT_EQ(marks[1], c.Mode1) << c.Rows << " scan " << c.Scan;
  }
}

TEST_F(TTextMapTest, AConflictFoundFromAppendedRowsReachesBackAndTellsTheSession)
{
  TTextMap& map = Make<TTextMapTestMergeSession>({"x0", "c1", "c2"}, {"c0", "c1", "x2"}, {"c0", "c1", "c2"});
  // Rows 0 and 1 were classified before; row 2 was appended.
  map.UpdateConflicts(0, 1);
  EXPECT_FALSE(map.GetConflict(0, false));
  // Last at the count: the scan may reach rows before First.
  map.UpdateConflicts(2, map.Count());
  for (std::int32_t r = 0; r < 3; ++r) EXPECT_TRUE(map.GetConflict(r, false)) << r;
  // Each of the two earlier rows was announced once per mode.
  EXPECT_EQ(S().Changing, (std::vector<std::int32_t>{1, 0, 1, 0}));
  // A comparison never marks conflicts.
  TTextMap& compare = Make({"x"}, {"y"});
  compare.UpdateConflicts(0, 0);
  EXPECT_FALSE(compare.GetConflict(0, false));
}

// ---------------------------------------------------------------------------
// End-of-file rows and bookmarks

TEST_F(TTextMapTest, AddEOFPlacesTheEndOfFileRows)
{
  // Left "a\nb\n" (lines a, b, empty end line 2), right "a\n" (a, empty 1).
  // Rows appended: (0,0), (1,-1); the end lines are not placed yet.
  TTextMap& map = Make({"a", "b"}, {"a"}, {}, {{0, 0}, {1, -1}});
  EXPECT_FALSE(map.GetDezedaEOF(fsLeft, 5));
  map.AddEOF(0);
  // The right side's end line fits into row 1, where the right is missing.
  EXPECT_EQ(map.GetEOFRow(fsRight), 1);
  EXPECT_EQ(map.GetConIndex(fsRight, 1), 1);
  EXPECT_EQ(map.GetEOFRow(fsLeft), -1);
  map.AddEOF(map.Count());  // nothing new
  EXPECT_EQ(map.Count(), 2);
  // At completion a row is appended for the left side's end line.
  map.AddEOF(-1);
  ASSERT_EQ(map.Count(), 3);
  EXPECT_EQ(map.GetEOFRow(fsLeft), 2);
  EXPECT_EQ(map.GetConIndex(fsLeft, 2), 2);
  EXPECT_EQ(map.GetConIndex(fsRight, 2), -1);
  EXPECT_TRUE(map.GetDezedaEOF(fsLeft, 2));
  EXPECT_FALSE(map.GetDezedaEOF(fsLeft, 1));
  EXPECT_TRUE(map.GetDezedaEOF(fsRight, 2));
  EXPECT_TRUE(map.GetMissing(fsLeft, 2));

  // A row that already holds the side's last line is its end-of-file row.
  TTextMap& full = Make({"a"}, {"b"}, {}, {{0, 0}, {1, 1}});
  full.AddEOF(0);
  EXPECT_EQ(full.GetEOFRow(fsLeft), 1);
  EXPECT_EQ(full.GetEOFRow(fsRight), 1);
  EXPECT_EQ(full.Count(), 2);
}

TEST_F(TTextMapTest, BookmarksFollowInsertedAndDeletedRows)
{
  TTextMap& map = Make(std::vector<std::string>(12, "a"), std::vector<std::string>(12, "a"));
  map.SetBookmarks(0, 9);
  map.SetBookmarks(1, 6);
  map.SetBookmarks(2, 4);
  map.SetBookmarks(3, 9);
  map.SetBookmarks(3, 2);
  EXPECT_EQ(S().Redrawn, (std::vector<std::pair<std::int32_t, std::int32_t>>{{9, 9}, {6, 6}, {4, 4}, {9, 9}, {9, 9}, {2, 2}}));
  // Rows 5 to 7 deleted.
  map.DeleteEx(5, 3);
  map.CountEdited(5, -3);
  EXPECT_EQ(map.GetBookmarks(0), 6);
  EXPECT_EQ(map.GetBookmarks(1), -1);
  EXPECT_EQ(map.GetBookmarks(2), 4);
  // Two rows inserted at 4.
  map.InsertEx(4, 2);
  map.CountEdited(4, 2);
  EXPECT_EQ(map.GetBookmarks(0), 8);
  EXPECT_EQ(map.GetBookmarks(2), 6);
  EXPECT_EQ(map.GetBookmarks(3), 2);
  EXPECT_EQ(map.GetBookmarks(10), -1);
  EXPECT_EQ(S().CountEdits, (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, -3}, {4, 2}}));
}

// ---------------------------------------------------------------------------
// Compare information and the jobs

TEST_F(TTextMapTest, CompareInformationPerModeAndNeeds)
{
  TTextMap& map = Make({"a", "B", "c", "x", "e"}, {"a", "b", "c", "y", "e"});
  map.SetIgnored(4, true);
  map.UpdateCompareInfo(-1);
  const TFileCompareInfoArray& info = S().GetCompareInfo();
  EXPECT_EQ(info[0].Status[fsCenter], fcsSigMod);
  EXPECT_EQ(map.GetSectionCountOf(false), 2);
  EXPECT_EQ(map.GetSectionCountOf(true), 1);
  EXPECT_TRUE(map.GetHasIgnoredOf(false));

  TTextMap& insig = Make({"a", "B", "c"}, {"a", "b", "c"});
  insig.UpdateCompareInfo(-1);
  EXPECT_EQ(S().GetCompareInfo()[0].Status[fsCenter], fcsInsigMod);
  EXPECT_EQ(S().GetCompareInfo()[1].Status[fsCenter], fcsNoMod);
  EXPECT_FALSE(insig.GetHasIgnoredOf(false));
  EXPECT_TRUE(insig.GetHasIgnoredOf(true));
  EXPECT_EQ(insig.GetSectionCountOf(false), 1);
  EXPECT_EQ(insig.GetSectionCountOf(true), 0);

  // Three-way: each pair rises on its own; conflicts are counted per section.
  TTextMap& merge = Make<TTextMapTestMergeSession>({"x", "x", "c", "C"}, {"y", "y", "c", "c"}, {"c", "c", "c", "c"});
  merge.UpdateConflicts(0, merge.Count() - 1);
  merge.UpdateCompareInfo(-1);
  const TFileCompareInfoArray& three = S().GetCompareInfo();
  EXPECT_EQ(three[0].ConflictCount, 1);
  EXPECT_EQ(three[0].Status[fsLeft], fcsSigMod);
  EXPECT_EQ(three[0].Status[fsRight], fcsSigMod);
  EXPECT_EQ(three[0].Status[fsCenter], fcsSigMod);
  EXPECT_EQ(S().GetConflictCount(), 1);

  // Needs: items drop every row and the compare information.
  EXPECT_TRUE(merge.Needs().Contains(needMapItems));
  merge.ClearNeeds();
  merge.SetNeeds(needMapInfo);
  EXPECT_EQ(merge.Count(), 4);
  merge.SetNeeds(needMapItems);
  EXPECT_EQ(merge.Count(), 0);
  EXPECT_EQ(merge.Capacity(), 0);
  EXPECT_EQ(S().GetCompareInfo()[0].Status[fsLeft], fcsNoMod);
  EXPECT_EQ(S().GetCompareInfo()[0].ConflictCount, 0);
}

TEST_F(TTextMapTest, ProcessInfoReclassifiesInAJobAndClearsTheMarks)
{
  TTextMap& map = Make<TTextMapTestMergeSession>({"x", "c", "c"}, {"c", "c", "x"}, {"c", "c", "c"});
  map.SetIgnored(0, true);
  S().GetRules().SetConflictScanLines(1);
  TJobContext context(nullptr);
  TThreadJob* job = map.ProcessInfoJobCreate(&context, {});
  ASSERT_NE(job, nullptr);
  EXPECT_NE(job->InfoString().find("Map.ProcessInfo"), std::string::npos);
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_FALSE(map.GetIgnored(0));
  for (std::int32_t r = 0; r < 3; ++r) EXPECT_TRUE(map.GetConflict(r, false)) << r;
  EXPECT_EQ(S().GetCompareInfo()[0].ConflictCount, 1);
  EXPECT_TRUE(map.Needs().Empty());
}

TEST_F(TTextMapTest, TheStreamingVerdictStopsAfterTheFirstImportantLine)
{
  struct TCase {
    std::vector<std::string> Left, Right;
    bool OrphansSig;
    TFileCompareStatus Status;
    std::int64_t Read;  // lines taken or passed, both sides, the end lines included
  } cases[] = {
      {{"a", "b"}, {"a", "b"}, false, fcsNoMod, 6},
      {{"a", "b", "  "}, {"a", "b"}, false, fcsInsigMod, 7},
      {{"a", "B"}, {"a", "b"}, false, fcsInsigMod, 6},
      {{"a", "", "b"}, {"a", "b"}, false, fcsNoMod, 7},
      {{"a", "", "b"}, {"a", "b"}, true, fcsSigMod, 4},
      {{"x", "b", "c", "d", "e"}, {"y", "b", "c", "d", "e"}, false, fcsSigMod, 2},
      {{"a", " ", "b", "c"}, {"a", "b", "X"}, false, fcsSigMod, 7},
  };
  for (const TCase& c : cases) {
    TTextMap& map = Make(c.Left, c.Right, {}, {{0, 0}});
    S().GetRules().SetOrphansAlwaysSig(c.OrphansSig);
    TJobContext context(nullptr);
    ASSERT_NE(map.ProcessInfoOnlyJobCreate(&context, {}), nullptr);
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(+S().GetCompareStatus2(), +c.Status) << &c - cases;
    EXPECT_EQ(map.InfoOnlyLinesRead(), c.Read) << &c - cases;
  }
}

TEST_F(TTextMapTest, CompareInformationOfRealFilesWithTheByteIdentityUpgrade)
{
  TTestFolder folder;
  struct TCase {
    const char* Name;
    std::string Left, Right;
    bool LeftLink;
    TFileCompareStatus Mode0, Mode1;
  } cases[] = {
      {"identical", "a\nb\n", "a\nb\n", false, fcsBinaryNoMod, fcsBinaryNoMod},
      {"identical through a link", "a\nb\n", "a\nb\n", true, fcsNoMod, fcsNoMod},
      {"endings only", "a\r\nb\r\n", "a\nb\n", false, fcsNoMod, fcsNoMod},
      {"case", "a\nB\n", "a\nb\n", false, fcsInsigMod, fcsNoMod},
      {"text", "a\nx\n", "a\nb\n", false, fcsSigMod, fcsSigMod},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string left = folder.File("l" + std::to_string(n) + ".txt");
    const std::string right = folder.File("r" + std::to_string(n) + ".txt");
    ++n;
    WriteTestFile(right, c.Right);
    if (c.LeftLink) {
      WriteTestFile(left + ".target", c.Left);
      ASSERT_EQ(::symlink((left + ".target").c_str(), left.c_str()), 0);
    } else {
      WriteTestFile(left, c.Left);
    }
    Session = std::make_unique<TTextMapTestSession>();
    S().SetSpecs(fsLeft, left);
    S().SetSpecs(fsRight, right);
    TJobContext load(nullptr);
    std::string error;
    ASSERT_TRUE(S().Generate(&load, genCompareFull, error)) << error;
    ASSERT_TRUE(load.WaitFor());
    TTextMap& map = S().GetMap();
    TTextConLineList& l = S().GetCon(fsLeft)->GetList2();
    TTextConLineList& r = S().GetCon(fsRight)->GetList2();
    for (std::int32_t i = 0; l.Exists(i) || r.Exists(i); ++i)
      map.AddRow({l.Exists(i) ? i : -1, r.Exists(i) ? i : -1, -1});
    TJobContext context(nullptr);
    map.ProcessInfoJobCreate(&context, {});
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(+S().GetCompareStatus(false), +c.Mode0) << c.Name;
    EXPECT_EQ(+S().GetCompareStatus(true), +c.Mode1) << c.Name;
    // A row the user ignored keeps the comparison from calling the files the same.
    if (c.Mode0 == fcsBinaryNoMod) {
      map.SetIgnored(0, true);
      map.UpdateCompareInfo(-1);
      S().ProcessCompareInfo(nullptr);
      EXPECT_EQ(+S().GetCompareStatus(false), +fcsNoMod) << c.Name;
    }
  }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(TTextMapTest, AJobAppendsAndClassifiesRowsWhileTheMainThreadReadsThem)
{
  std::vector<std::string> left, right, center;
  std::mt19937 random(26);
  const char* texts[] = {"c", "C", "x", "y", " c"};
  constexpr int lines = 4000;
  for (int i = 0; i < lines; ++i) {
    center.push_back("c");
    left.push_back(texts[random() % 5]);
    right.push_back(texts[random() % 5]);
  }
  TTextMap& map = Make<TTextMapTestMergeSession>(left, right, center, {{0, 0, 0}});
  map.DeleteEx(0, 1);
  std::atomic<bool> done{false};
  std::thread job = AppendInJob(map, lines, 100, done);
  std::int64_t seen = 0;
  while (!done || seen < lines) {
    const std::int32_t count = map.Count();
    for (std::int32_t r = static_cast<std::int32_t>(seen); r < count; ++r) {
      EXPECT_EQ(map.GetConIndex(fsCenter, r), r);
      (void)map.GetSectionKind(r, false, true);
      (void)map.GetMod(r, true);
      (void)map.GetConflict(r, false);
    }
    seen = count;
    if (done && seen == lines) break;
  }
  job.join();
  // Every row's modification agrees with a fresh computation.
  ASSERT_EQ(map.Count(), lines);
  std::vector<TFileMod> cached;
  for (std::int32_t r = 0; r < lines; ++r) cached.push_back(map.GetMod(r, false));
  map.Reset(0, lines - 1);
  for (std::int32_t r = 0; r < lines; ++r) EXPECT_EQ(map.GetMod(r, false), cached[r]) << r;
}

// ---------------------------------------------------------------------------
// The byte-equal shortcut

TEST_F(TTextMapTest, ShortcutsAnswerAsTheLineComparison)
{
  // Random lines over a small alphabet, half of the pairs byte-equal, some
  // with CRLF endings, some empty; classified in a job (byte-equal shortcut
  // on, orphan values left out where lines are compared) and checked
  // against the line lists' answers row by row.
  std::mt19937 random(2610);
  const char alphabet[] = {'a', 'A', ' ', '\t', 'b', ';'};
  auto line = [&] {
    std::string text;
    for (std::uint32_t n = random() % 6; n > 0; --n) text += alphabet[random() % 6];
    if (random() % 5 == 0) text += '\r';
    return text;
  };
  std::vector<std::string> left, right;
  for (int i = 0; i < 400; ++i) {
    left.push_back(line());
    right.push_back(random() % 2 ? left.back() : line());
  }
  // The end-of-file placeholder of the right side stands opposite an empty
  // line of the left.
  left.push_back("");
  for (const bool endings : {false, true})
    for (const bool orphans : {false, true}) {
      Prepare = [&](TTextMapTestSession& Session) {
        Session.GetRules().SetCompareEndings(endings);
        Session.GetRules().SetOrphansAlwaysSig(orphans);
      };
      TTextMap& map = MakeReal(left, right);
      TJobContext context(nullptr);
      map.ProcessInfoJobCreate(&context, {});
      context.Run();
      ASSERT_TRUE(context.WaitFor());
      TTextConLineList& l = S().GetCon(fsLeft)->GetList2();
      TTextConLineList& r = S().GetCon(fsRight)->GetList2();
      for (std::int32_t row = 0; row < map.Count(); ++row) {
        const std::int32_t a = map.GetConIndex(fsLeft, row), b = map.GetConIndex(fsRight, row);
        // The left-to-right rule from the orphan values, asked in full.
        const TFileDiff lo = a < 0 ? diffNo : l.OrphanOf(a), ro = b < 0 ? diffNo : r.OrphanOf(b);
        const TFileDiff want = lo == diffNo ? ro : ro == diffNo ? lo : l.CompareTo(a, r, b);
        ASSERT_EQ(+map.GetLeftToRightDiff(row), +want) << row << " endings " << endings << " orphans " << orphans;
      }
    }
}

TEST_F(TTextMapTest, SegmentsOfRowsWithOneSideMissing)
{
  // Rows: both lines, left only, right only.
  TTextMap& map = MakeReal({"int a;", "gone"}, {"int  b;", "new one"});
  map.DeleteEx(0, map.Count());
  map.AddRow({0, 0, -1});
  map.AddRow({1, -1, -1});
  map.AddRow({-1, 1, -1});
  struct TCase {
    TFileSide Side;
    std::int32_t Row;
  } cases[] = {{fsLeft, 1}, {fsRight, 2}};
  for (const TCase& c : cases) {
    std::vector<TFileDiff> diffs;
    for (std::int32_t seg = 0; seg < map.GetSegCount(c.Side, c.Row); ++seg) diffs.push_back(map.GetSegDiff(c.Side, c.Row, seg, false));
    // An orphan's words are important, its inner blanks not.
    EXPECT_NE(std::find(diffs.begin(), diffs.end(), diffSig), diffs.end()) << c.Row;
    for (TFileDiff d : diffs) EXPECT_TRUE(d == diffSig || d == diffInsig) << c.Row << " " << +d;
  }
  // The pair: "a" against "b" is an important segment, the blanks are not.
  bool sig = false, insig = false;
  for (std::int32_t seg = 0; seg < map.GetSegCount(fsRight, 0); ++seg) {
    sig |= map.GetSegDiff(fsRight, 0, seg, false) == diffSig;
    insig |= map.GetSegDiff(fsRight, 0, seg, false) == diffInsig;
    EXPECT_NE(+map.GetSegDiff(fsRight, 0, seg, true), +diffInsig);
  }
  EXPECT_TRUE(sig);
  EXPECT_TRUE(insig);
  // A reset clears the segments with the row.
  map.Reset(0, map.Count() - 1);
  EXPECT_TRUE(S().GetCon(fsRight)->GetList2().GetNeedsSegs(1));
}

// ---------------------------------------------------------------------------
// Threads with the line lists' comparison and segments

TEST_F(TTextMapTest, AJobClassifiesRowsWhileTheMainThreadReadsTheirSegments)
{
  std::vector<std::string> left, right, center;
  std::mt19937 random(126);
  const char* texts[] = {"int a = 1;", "int  a = 1;", "Int a = 1;", "int b = 2;", "  int a = 1; // x"};
  constexpr int lines = 1500;
  for (int i = 0; i < lines; ++i) {
    center.push_back(texts[0]);
    left.push_back(texts[random() % 5]);
    right.push_back(texts[random() % 5]);
  }
  TTextMap& map = MakeReal<TTextMapTestMergeSession>(left, right, center);
  map.DeleteEx(0, map.Count());
  std::atomic<bool> done{false};
  std::thread job = AppendInJob(map, lines, 50, done);
  std::int32_t seen = 0;
  std::int64_t segments = 0;
  while (!done || seen < lines) {
    const std::int32_t count = map.Count();
    for (std::int32_t r = seen; r < count; ++r) {
      (void)map.GetSectionKind(r, false, true);
      for (TFileSide side : {fsLeft, fsCenter, fsRight}) {
        const std::int32_t n = map.GetSegCount(side, r);
        for (std::int32_t seg = 0; seg < n; ++seg) (void)map.GetSegDiff(side, r, seg, true);
        segments += n;
      }
    }
    seen = count;
  }
  job.join();
  EXPECT_GT(segments, lines);
  // Where left and right both differ from the center importantly the row is
  // a difference, and its left line has an important segment.
  for (std::int32_t r = 0; r < lines; ++r) {
    if (left[r] != texts[3] || right[r] != texts[3]) continue;
    EXPECT_EQ(map.GetMod(r, false), modSigSame) << r;
    bool sig = false;
    for (std::int32_t seg = 0; seg < map.GetSegCount(fsLeft, r); ++seg) sig |= map.GetSegDiff(fsLeft, r, seg, false) == diffSig;
    EXPECT_TRUE(sig) << r;
  }
}

TEST_F(TTextMapTest, TheStreamingVerdictAgreesWithTheWalkAsWrittenOnRandomFiles)
{
  // The walk as first written: the importance of both lines asked at every
  // pair, and lines without important text skipped ahead once the verdict
  // is no longer "same".
  auto reference = [](TTextConLineList& L, TTextConLineList& R, bool OrphansSig) {
    std::int32_t i = 0, j = 0;
    TFileDiff result = diffNo;
    for (;;) {
      bool takeLeft = L.Exists(i), takeRight = R.Exists(j);
      if (!takeLeft && !takeRight) break;
      if (takeLeft && takeRight && !OrphansSig) {
        const bool sigLeft = L.GetIsSig(i), sigRight = R.GetIsSig(j);
        if (sigRight && !sigLeft) takeRight = false;
        else if (sigLeft && !sigRight) takeLeft = false;
      }
      const TFileDiff d = takeLeft && takeRight ? L.CompareTo(i, R, j) : takeLeft ? L.OrphanOf(i) : R.OrphanOf(j);
      result = Max(result, d);
      if (result == diffSig) break;
      if (takeLeft) ++i;
      if (takeRight) ++j;
      if (result != diffNo && !OrphansSig) {
        if (takeLeft) while (L.Exists(i) && !L.GetIsSig(i)) ++i;
        if (takeRight) while (R.Exists(j) && !R.GetIsSig(j)) ++j;
      }
    }
    return FileDiffToCompareStatus(result);
  };
  std::mt19937 random(1226);
  const char* pieces[] = {"a", "A", " ", "b", "\t", ""};
  int seen[6] = {};
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> left, right;
    const int n = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < n; ++k) {
      std::string text;
      for (std::uint32_t c = random() % 3; c > 0; --c) text += pieces[random() % 6];
      left.push_back(text);
      // Mostly the same line, now and then another or none.
      const std::uint32_t pick = random() % 4;
      if (pick == 0) continue;
      right.push_back(pick == 1 ? std::string(pieces[random() % 6]) + text : text);
    }
    const bool orphans = round % 4 == 0;
    TTextMap& map = MakeReal(left, right);
    map.DeleteEx(0, map.Count());
    S().GetRules().SetOrphansAlwaysSig(orphans);
    map.ProcessInfoOnly2Run(nullptr, nullptr);
    TTextConLineList& l = S().GetCon(fsLeft)->GetList2();
    TTextConLineList& r = S().GetCon(fsRight)->GetList2();
    const TFileCompareStatus want = reference(l, r, orphans);
    ASSERT_EQ(+S().GetCompareStatus(false), +want) << round;
    ++seen[want];
  }
  // Every verdict came up.
  EXPECT_GT(seen[fcsNoMod], 0);
  EXPECT_GT(seen[fcsInsigMod], 0);
  EXPECT_GT(seen[fcsSigMod], 0);
}
