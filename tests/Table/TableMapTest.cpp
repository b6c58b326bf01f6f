/*
 * Checks how two tables are laid side by side: single cell and row judgements first, then whole
 * maps built from generated CSV files and compared with expected row lists or with what diff and
 * Miller report. The map tests share one path: Open writes two files and loads them into a
 * session, the test adjusts the rules, a map is constructed over the session through an owner, and
 * ProcessNeedsRun fills it. Rules are set between loading and that run, so that the run works
 * under them. The rows are then turned into strings, by cell text or by line index, and compared.
 * Manual alignments and edits go through the session's edit stack, and the same map is read again
 * after undo and redo.
 */
#include "TableMap.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvVersion.h"
#include "TableAlign.h"
#include "TableContent.h"
#include "TableFormat.h"
#include "TableMapEdit.h"
#include "TableRules.h"
#include "VtFileAPI.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The value is made from the text alone. Whether "1.000" means one or one thousand is settled only
// when it is compared, by the region that stands beside it in TTableCellSide.
TTableVal TableCellVal(const std::string& Text)
{
  TTableVal val;
  val.Init(Text);
  return val;
}

}  // namespace

TEST(TableCellDiffTest, ValuesAreJudgedUnderTheColumnsHandling)
{
  // After the date order and date separator come the decimal sign and the thousands sign. So
  // "1.000" is 1 under us and 1000 under german, which the two per-side cases in the table depend
  // on.
  const TTableRgn us{dateMDY, u'/', u'.', u','};
  const TTableRgn german{dateDMY, u'.', u',', u'.'};
  // Starts from a default handling and returns a copy, so each constant below differs from plain
  // only in the fields its lambda sets.
  const auto with = [](auto Set) {
    TTableHandling h;
    Set(h);
    return h;
  };
  const TTableHandling plain;
  const TTableHandling tolerance1 = with([](TTableHandling& h) { h.NumTolerance = 1; });
  const TTableHandling tolerance05 = with([](TTableHandling& h) { h.NumTolerance = 0.5; });
  // With the relative flag the same 1 is a percentage. 100 against 101 is within it, 100 against
  // 102 is about 2 percent and outside it, whichever of the two values is taken as the base.
  const TTableHandling percent1 = with([](TTableHandling& h) {
    h.NumTolerance = 1;
    h.NumToleranceRelative = true;
  });
  const TTableHandling seconds2 = with([](TTableHandling& h) { h.DateTimeTolerance = 2; });
  const TTableHandling caseWs = with([](TTableHandling& h) {
    h.StrCaseInsig = true;
    h.StrWSInsig = true;
  });
  const TTableHandling insig = with([](TTableHandling& h) { h.Insig = true; });
  const TTableHandling asText = with([](TTableHandling& h) { h.AsText = true; });
  struct TCase {
    const char* Name;
    const char* Left;   // nullptr: the column is absent on the side
    const char* Right;
    const TTableRgn* LeftRgn;
    const TTableRgn* RightRgn;
    const TTableHandling* Handling;
    // Judges the pair as cells of a key column. Tolerances and the unimportant flag then no longer
    // soften a difference, but the case and white space options still do: "a b" against "AB" stays
    // diffInsig under caseWs.
    bool Key;
    TFileDiff Want;
  };
  // Tolerances include their limit: a distance of exactly 1 passes tolerance 1, and exactly 2
  // seconds passes seconds2. A difference within tolerance is diffInsig, not diffNo, which is kept
  // for equal values such as 1.0 and 1. A date and a date-time differ in kind, so even midnight of
  // the same day is diffSig.
  const TCase cases[] = {
      {"1.0 against 1", "1.0", "1", &us, &us, &plain, false, diffNo},
      {"1.0 against 1 as text", "1.0", "1", &us, &us, &asText, false, diffSig},
      {"100 against 101, tolerance 1", "100", "101", &us, &us, &tolerance1, false, diffInsig},
      {"100 against 101, tolerance 0.5", "100", "101", &us, &us, &tolerance05, false, diffSig},
      {"100 against 101, 1 percent", "100", "101", &us, &us, &percent1, false, diffInsig},
      {"100 against 102, 1 percent", "100", "102", &us, &us, &percent1, false, diffSig},
      {"dates 2 seconds apart", "01/15/2024 10:00:00", "01/15/2024 10:00:02", &us, &us, &seconds2, false, diffInsig},
      {"dates 3 seconds apart", "01/15/2024 10:00:00", "01/15/2024 10:00:03", &us, &us, &seconds2, false, diffSig},
      {"a date against a date-time", "01/15/2024", "01/15/2024 00:00:00", &us, &us, &seconds2, false, diffSig},
      {"a b against AB", "a b", "AB", &us, &us, &caseWs, false, diffInsig},
      {"a b against AB, plain", "a b", "AB", &us, &us, &plain, false, diffSig},
      {"an unimportant column", "x", "y", &us, &us, &insig, false, diffInsig},
      {"an unimportant key column", "x", "y", &us, &us, &insig, true, diffSig},
      {"a key ignores tolerances", "100", "101", &us, &us, &tolerance1, true, diffSig},
      {"a key keeps case and white space", "a b", "AB", &us, &us, &caseWs, true, diffInsig},
      {"1.000 read per side", "1.000", "1.000", &german, &us, &plain, false, diffSig},
      {"1.000 against 1000 per side", "1.000", "1000", &german, &us, &plain, false, diffNo},
      {"an empty cell of a one-sided column", "", nullptr, &us, &us, &plain, false, diffInsig},
      {"a cell of a one-sided column", "x", nullptr, &us, &us, &plain, false, diffSig},
      {"an unimportant one-sided column", "x", nullptr, &us, &us, &insig, false, diffInsig},
      {"two empty cells", "", "", &us, &us, &plain, false, diffNo},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A nullptr also becomes an empty value, so only the first field tells an absent column from
    // an empty cell. That distinction decides between diffNo for two empty cells and diffInsig for
    // an empty cell of a one-sided column.
    const TTableCellSide left{c.Left != nullptr, TableCellVal(c.Left ? c.Left : ""), c.LeftRgn};
    const TTableCellSide right{c.Right != nullptr, TableCellVal(c.Right ? c.Right : ""), c.RightRgn};
    // Compares the regions themselves rather than the pointers. It is false just for the cases
    // that read the left side as german.
    const bool sameRgn = *c.LeftRgn == *c.RightRgn;
    EXPECT_EQ(TableCellDiff(left, right, sameRgn, *c.Handling, c.Key), c.Want);
    // The judgement is the same either way round.
    EXPECT_EQ(TableCellDiff(right, left, sameRgn, *c.Handling, c.Key), c.Want);
  }
}

// The same two rows are judged under sheet 3, which has handlings, and under sheet 0, which has
// none, so a lookup that ignored the sheet number would fail one of the two.
TEST(TableCellDiffTest, ARowIsJudgedColumnByColumnUnderTheSheetsRules)
{
  const TTableRgn us{dateMDY, u'/', u'.', u','};
  const auto row = [](std::vector<std::string> Texts) {
    TTableValDynArray vals;
    for (std::string& text : Texts) vals.push_back(TableCellVal(std::move(text)));
    return vals;
  };
  const TTableValDynArray left = row({"1", "a", "x"}), right = row({"1.0", "A", "y", "z"}), shortRow = row({"1"});
  TTableRules rules;
  TTableHandling caseInsig;
  caseInsig.StrCaseInsig = true;
  // The arguments are sheet, column, handling and whether the column is a key. Neither column here
  // is a key, since a key would turn the unimportant column's difference into a significant one.
  rules.SetColHandlings(3, 1, &caseInsig, false);
  TTableHandling insig;
  insig.Insig = true;
  rules.SetColHandlings(3, 2, &insig, false);
  // Columns: both, both, both, right only, left only (past the left row).
  const std::vector<TFile2IntegerArray> cols{{0, 0}, {1, 1}, {2, 2}, {-1, 3}, {5, -1}};
  const TTableRgn* const rgns[2] = {&us, &us};
  const TTableValDynArray* const both[2] = {&left, &right};
  // Column by column: 1 equals 1.0 as a number; a against A differs in case only; x against y is
  // in the unimportant column; z has no left column to stand against; and index 5 is past the
  // three left cells, so it reads as an empty cell against an absent column, which is diffInsig.
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffNo, diffInsig, diffInsig, diffSig, diffInsig}));
  // Sheet 0 has none of those handlings.
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 0),
            (TFileDiffDynArray{diffNo, diffSig, diffSig, diffSig, diffInsig}));
  // A row of one side: its cells against nothing.
  const TTableValDynArray* const leftOnly[2] = {&shortRow, nullptr};
  // Only "1" has content to lose, hence the single diffSig. Columns 1, 2 and the left-only one lie
  // past the end of the short row and count as empty against nothing. The right-only column has no
  // cell on either side, because the right row is null, and gives diffNo.
  EXPECT_EQ(TableRowDiffs(leftOnly, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffSig, diffInsig, diffInsig, diffNo, diffInsig}));
}

// Outside an anonymous namespace: the fixture below holds these.

// A two-sided table comparison that loads its sides; the map runs in the
// tests' thread.
class TTableMapTestSession : public TVtPersistentOf<TTableMapTestSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTableMapTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // Jobs are ended in this destructor, while the object is still whole: once its body is left,
  // virtual calls such as JobsCreate no longer reach this class.
  ~TTableMapTestSession() override { EndJobsForDestruction(); }

  // The casts here and in Rules are unchecked. They hold because ClassRec names TTableContent and
  // TTableRules as the classes to create, so a change there has to be repeated here.
  TTableContent& Con(TFileSide Side) const { return static_cast<TTableContent&>(*GetCon(Side)); }
  TTableRules& Rules() const { return static_cast<TTableRules&>(GetRules()); }
  // Creates load jobs only, one for each side that has needs. No comparison job is started, which
  // leaves the test to decide when, and in which thread, the map is filled.
  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    for (TFileSide side : {fsLeft, fsRight})
      if (GetCon(side)->GetHasNeeds()) GetCon(side)->JobCreate(Context, Options);
  }
};

// constinit has the record initialised at compile time, so code that runs during static
// initialisation already finds it filled in. Both file sides are listed because Open gives a file
// to each.
constinit const TSessionClassRec TTableMapTestSession::ClassRec{
    VtClassRecInit<TTableMapTestSession>("TTableMapTestSession"),
    TSessionClassInfo()
        .SetCaption({"tablemaptests.stablemaptest", "Table Map Test"})
        .SetTitleEn("Table Map Test")
        .SetNoun(nounTable)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TTableRules::ClassRec)
        .SetFormatClass(&TTableFormat::ClassRec)
        .SetContentClass(FileContentClass<TTableContent>())
        .SetFileSides({fsLeft, fsRight})};

// The widths detector's view of a map: the left side's plain cell texts.
class TTableMapTestWidths : public ITableColWidthsSource {
public:
  TTableMapTestWidths(TLineSession& Session, const TTableMap*& Map) : FSession(Session), FMap(Map) {}
  void Lock() override { FSession.Lock(); }
  void Unlock() override { FSession.Unlock(); }
  std::string HeaderName(int Col) override { return FMap->GetColNames(0, Col); }
  int HeaderExtraWidth() override { return 0; }
  // A gap cell answers false, so it adds no width. Cells are reported without a judgement and with
  // an empty other side, so the measured width depends on the left texts of sheet 0 alone.
  bool Cell(int Row, int Col, TTableCellDiff& Diff, std::string& Value, std::string& Other) override
  {
    if (FMap->GetCellMissing(fsLeft, 0, Row, Col)) return false;
    Diff = cdNone;
    Value = FMap->GetCellVal(fsLeft, 0, Row, Col, true).Str;
    Other.clear();
    return true;
  }
  TTableTextSegDynArray Segments(int, int, const std::string&, TTableCellDiff) override { return {}; }
  bool ShowWhiteSpace() override { return false; }
  bool IgnoreUnimportant() override { return false; }
  bool UnimportantStyleIsPlain() override { return true; }
  bool ImportantStyleIsPlain() override { return true; }

private:
  TLineSession& FSession;
  // A reference to the owner's pointer, not a copy of it. It follows the owner when a test sets
  // Map after construction, and it is dereferenced without a check, so the source may be used only
  // while Map is set.
  const TTableMap*& FMap;
};

class TTableMapTestOwner : public TTableMapOwner {
public:
  // FWidths is bound to this object's own Map member. A copied or moved owner would hand out a
  // source that still looks at the old object, so owners are kept behind unique_ptr and stay at
  // one address.
  explicit TTableMapTestOwner(TLineSession& Session) : FSession(Session), FWidths(Session, Map) {}
  TLineSession& MapSession() override { return FSession; }
  void MapColDiffsChanged() override { ++ColDiffsChanged; }
  void UpdateMapCol(std::int32_t, std::int32_t Col) override { UpdatedCols.push_back(Col); }
  // Null is a valid answer: maps built by the fixture's Map function run with it and are filled
  // completely, only without measured widths.
  ITableColWidthsSource* ColWidthsSource(std::int32_t) override { return Map ? &FWidths : nullptr; }
  int ColDiffsChanged = 0;
  // Holds one entry per call, in call order, so a column measured more than once is listed more
  // than once.
  std::vector<std::int32_t> UpdatedCols;
  // Set: widths are detected over this map.
  const TTableMap* Map = nullptr;

private:
  TLineSession& FSession;
  TTableMapTestWidths FWidths;
};

class TTableMapTest : public ::testing::Test {
protected:
  // The settings directory is set to the test's own folder before the format manager is created
  // and loaded, so that LoadGlobal runs with that folder in force.
  TTableMapTest()
  {
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liWarning});
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  // Maps are built over owners and owners refer to sessions, so they are released in that order.
  // Clearing them by hand also has them gone before the format manager is taken away, which plain
  // member destruction, running after this body, would not. Maps that a test declares as locals
  // are destroyed earlier still, at the end of its body.
  ~TTableMapTest() override
  {
    Maps.clear();
    Owners.clear();
    Sessions.clear();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }

  // A session over two files, loaded; Names sets each side's first row as
  // names (else as data).
  TTableMapTestSession& Open(const std::string& Left, const std::string& Right, std::array<bool, 2> Names = {true, true})
  {
    auto session = std::make_unique<TTableMapTestSession>();
    session->SetViewOwner(&LogOwner);
    TTableMapTestSession& result = *session;
    // Moving the unique_ptr does not move the session, so the reference taken above stays valid,
    // also when a later Open makes the vector grow.
    Sessions.push_back(std::move(session));
    // The number of sessions so far goes into the file names. A second Open in the same test
    // writes left2.csv and right2.csv and leaves the first session's files alone.
    const std::string n = std::to_string(Sessions.size());
    result.SetSpecs(fsLeft, File("left" + n + ".csv", Left));
    result.SetSpecs(fsRight, File("right" + n + ".csv", Right));
    // Whether a first row holds names is decided before ProcessChanges starts the load, so the
    // contents are read with that choice already made.
    for (TFileSide side : {fsLeft, fsRight}) result.Con(side).SetFirstKindAlt(0, Names[side] ? firstNames : firstData);
    // A default that tests may replace after Open returns. The load does not wait for it to be
    // final, because alignment happens in the map's run and not here.
    result.Rules().SetAlignDef({.AlignKind = alignSmart, .SkewTolerance = 2000, .UseCloseness = true});
    result.ProcessChanges();
    // The jobs need the main loop to turn, so it is run until they end or the time is up. EXPECT
    // is used because the ASSERT macros return without a value and cannot stand in a function that
    // returns a reference.
    EXPECT_TRUE(VtRunMainLoopUntil([&] { return result.JobStatus() != jcsRunning; }, 20000));
    return result;
  }
  // The session's map, its needs run.
  TTableMap& Map(TTableMapTestSession& Session)
  {
    // Each call makes a new owner and a new map, so one session can carry several maps, for
    // example to compare two runs under different settings.
    Owners.push_back(std::make_unique<TTableMapTestOwner>(Session));
    Maps.push_back(std::make_unique<TTableMap>(*Owners.back()));
    TTableMap& map = *Maps.back();
    // Without a job context the needs are worked off in the calling thread, so the map is filled
    // on return. Needs of 0 confirms that nothing was left for a later run.
    map.ProcessNeedsRun(nullptr);
    EXPECT_EQ(map.Needs(), 0);
    return map;
  }
  std::string File(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Folder.File(Name), Data);
    return Folder.File(Name);
  }
  // Each row as the first cells of its sides, "-" for a missing side.
  static std::vector<std::string> Rows(const TTableMap& Map, std::int32_t Sheet = 0)
  {
    std::vector<std::string> rows;
    for (std::int32_t row = 0; row < Map.GetCount(Sheet); ++row) {
      std::string text;
      for (TFile2Side side : {fsLeft, fsRight}) {
        if (side == fsRight) text += "|";
        // A gap shows as "-" while an empty cell shows as nothing. "a|" is therefore a right line
        // whose first cell is empty, and "a|-" a row without a right line; the edit cases depend
        // on the difference.
        text += Map.GetMissing(side, Sheet, row) ? "-" : Map.GetCellVal(side, Sheet, row, 0, true).Str;
      }
      rows.push_back(text);
    }
    return rows;
  }
  // Makes the column a key with an otherwise default handling. AsText changes the order and not
  // just the judgement: 9 comes before 10 as numbers, but "10" before "9" as texts.
  static void SetKey(TTableMapTestSession& Session, std::int32_t Col, bool AsText = false)
  {
    TTableHandling handling;
    handling.AsText = AsText;
    Session.Rules().SetColHandlings(0, Col, &handling, true);
  }

  // Declared before Log because members are initialised in declaration order and Log's initialiser
  // takes this object's address.
  TComponent LogOwner{nullptr};
  TDvLog* Log = new TDvLog(&LogOwner);
  TTestFolder Settings;
  TTestFolder Folder;
  std::vector<std::unique_ptr<TTableMapTestSession>> Sessions;
  std::vector<std::unique_ptr<TTableMapTestOwner>> Owners;
  std::vector<std::unique_ptr<TTableMap>> Maps;
};

using TTableMapRows = std::vector<std::string>;

TEST_F(TTableMapTest, KeyColumnsMergeBothSidesSortedRows)
{
  struct TCase {
    const char* Name;
    const char* Left;
    const char* Right;
    bool AsText;
    TTableMapRows Want;
  };
  // The header is row 0 and takes no part in the sort. Then both sides are walked in key order: 1,
  // 2, 4 against 2, 3, 4 gives 1 alone, 2 paired, 3 alone, 4 paired. The last pair holds d and x,
  // which shows that cells outside the key do not affect pairing. Of two left lines with key 5,
  // the first in the file takes the only partner.
  const TCase cases[] = {
      {"keys 1, 2, 4 against 2, 3, 4", "id,v\n1,a\n2,b\n4,d\n", "id,v\n2,b\n3,c\n4,x\n", false,
       {"id|id", "1|-", "2|2", "-|3", "4|4"}},
      {"duplicates pair in order", "id,v\n5,a\n5,b\n", "id,v\n5,a\n", false, {"id|id", "5|5", "5|-"}},
      {"numbers", "id\n10\n9\n", "id\n9\n", false, {"id|id", "9|9", "10|-"}},
      {"texts", "id\n10\n9\n", "id\n9\n", true, {"id|id", "10|-", "9|9"}},
      {"a side without lines", "id,v\n3,c\n1,a\n", "", false, {"id|-", "1|-", "3|-"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableMapTestSession& session = Open(c.Left, c.Right);
    SetKey(session, 0, c.AsText);
    EXPECT_EQ(Rows(Map(session)), c.Want);
  }
}

TEST_F(TTableMapTest, LinesAlignInFileOrderOrSortedBehindTheHeader)
{
  // A header on one side only still forms row 0.
  TTableMapTestSession& oneHeader = Open("name,qty\napple,1\npear,2\n", "apple,1\nplum,3\npear,2\n", {true, false});
  TTableMap& lines = Map(oneHeader);
  EXPECT_EQ(Rows(lines), (TTableMapRows{"name|-", "apple|apple", "-|plum", "pear|pear"}));
  // No show condition is set, so there is none that row 0 could meet, and it is shown all the
  // same: the header is exempt from the filter.
  EXPECT_TRUE(lines.GetCanShow(0, 0, TFileShowConditions{}, false));
  EXPECT_EQ(lines.GetMod(0, 1, false), modNo);
  EXPECT_EQ(lines.GetMod(0, 2, false), modSigRight);
  EXPECT_EQ(oneHeader.GetCompareStatus(false), fcsSigMod);

  TTableMapTestSession& sorted = Open("k,v\nb,2\na,1\nc,3\n", "k,v\nc,3\na,1\nb,9\n");
  sorted.Rules().SetAlignSort(0, true);
  TTableMap& map = Map(sorted);
  const TTableMapRows rows = Rows(map);
  // With four rows for four lines a side, and a and c checked at 1 and 3, row 2 can hold only the
  // two b lines. It is not compared here, as b,2 and b,9 differ in value.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "k|k");
  EXPECT_EQ(rows[1], "a|a");
  EXPECT_EQ(rows[3], "c|c");
  EXPECT_EQ(map.GetMod(0, 3, false), modNo);
}

TEST_F(TTableMapTest, ColumnsPairByNameOrPositionAndLongerLinesAddColumns)
{
  // Past the rows split on loading a longer line adds a column on both sides.
  std::string left = "a,b\n", right = "a,b\n";
  // The long line comes from i = 180, which is line and row 181 because the header takes 0. Row
  // 180, its neighbour, is the control that must stay unchanged.
  for (int i = 0; i < 200; ++i) {
    left += std::to_string(i) + ",x" + (i == 180 ? ",extra" : "") + "\n";
    right += std::to_string(i) + ",x\n";
  }
  TTableMapTestSession& session = Open(left, right);
  TTableMap& map = Map(session);
  ASSERT_EQ(map.GetColCount(0), 3);
  EXPECT_EQ(map.GetColNames(0, 2), "C");
  // The right side gets the added column as well, though none of its lines reaches that far. The
  // cell "extra" then stands against an empty cell, which makes row 181 significant.
  EXPECT_EQ(map.GetConColIndex(fsRight, 0, 2), 2);
  EXPECT_EQ(map.GetCount(0), 201);
  EXPECT_EQ(map.GetMod(0, 181, false), modSigDiff);
  EXPECT_EQ(map.GetMod(0, 180, false), modNo);

  // By name with the left's order leading: a column only the left has.
  TTableMapTestSession& named = Open("id,c,b\n1,3,2\n", "id,b\n1,2\n");
  named.Rules().SetColAlignKinds(0, alignDetect);
  TTableMap& byName = Map(named);
  ASSERT_EQ(byName.GetColCount(0), 3);
  // A name gives the column letters of both sides, or one letter where they agree, as "C" above.
  // The left's c is its column B and has no partner; the left's b, its column C, pairs with the
  // right's column B.
  EXPECT_EQ(byName.GetColNames(0, 1), "B/-");
  EXPECT_EQ(byName.GetColNames(0, 2), "C/B");
  EXPECT_EQ(byName.GetCellDiff(0, 1, 1, false), diffSig);
  EXPECT_EQ(byName.GetColMod(0, 1, false), modSigLeft);
  EXPECT_EQ(byName.GetColMod(0, 2, false), modNo);
  EXPECT_EQ(byName.GetMod(0, 1, false), modSigDiff);
}

namespace {

// A generated table pair (fixed seed): unique ids, cells with commas, quotes
// and line breaks, the right side with rows deleted, inserted and changed,
// never moved. Without ids every row is still unique by its name cell.
struct TTablePair {
  std::string Left, Right;
};

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside,
// so say "hi" becomes "say ""hi""". Plain cells stay unquoted, which puts both forms into the
// generated files.
std::string TableCsvCell(const std::string& Text)
{
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string quoted = "\"";
  for (char c : Text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TTablePair TableGeneratedPair(int Rows, unsigned Seed, const std::string& Eol, bool Shuffled)
{
  // Cell contents, kinds of change and shuffles all draw from this one engine, so adding or
  // dropping a single draw changes the rows that come after it. The fixed seed lets a failing pair
  // be generated again.
  std::mt19937 random(Seed);
  const auto pick = [&](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  // Version goes into the name cell, so a changed row is sure to differ from its original even
  // when the newly drawn amount and note happen to be the same.
  const auto row = [&](int Id, int Version) {
    const std::string notes[] = {"plain", "with, comma", "with \"quotes\"", "two\nlines", "x"};
    return std::to_string(Id) + "," + TableCsvCell("name " + std::to_string(Id) + "-" + std::to_string(Version)) + "," +
           std::to_string(pick(1000)) + "." + std::to_string(pick(100)) + "," + TableCsvCell(notes[pick(5)]) + Eol;
  };
  std::vector<std::string> left, right;
  // Inserted rows take ids from Rows upwards. With 10 rows the left uses 0 to 9 and the first
  // inserted row is 10, so an inserted id can never match a left one.
  int next = Rows;
  for (int id = 0; id < Rows; ++id) {
    const std::string line = row(id, 0);
    left.push_back(line);
    // Out of ten values one deletes, one changes and one inserts; the other seven copy the line,
    // so most lines have an equal partner.
    switch (pick(10)) {
    case 0: break;  // deleted on the right
    case 1: right.push_back(row(id, 1)); break;  // changed
    case 2:
      right.push_back(line);
      right.push_back(row(next++, 0));  // inserted
      break;
    default: right.push_back(line);
    }
  }
  // The sides are shuffled separately, so position says nothing about which rows belong together.
  // The header is put in front afterwards and therefore stays the first line.
  if (Shuffled) {
    std::shuffle(left.begin(), left.end(), random);
    std::shuffle(right.begin(), right.end(), random);
  }
  TTablePair pair{"id,name,amount,note" + Eol, "id,name,amount,note" + Eol};
  for (const std::string& line : left) pair.Left += line;
  for (const std::string& line : right) pair.Right += line;
  return pair;
}

// The lines diff's normal output names between two files, per side
// (1-based).
std::array<std::set<int>, 2> TableDiffRecords(const std::string& Left, const std::string& Right)
{
  std::array<std::set<int>, 2> records;
  std::istringstream out(TestShellOutput("diff '" + Left + "' '" + Right + "'"));
  for (std::string line; std::getline(out, line);) {
    // Only command lines such as 3,5c3,4 begin with a digit. The quoted lines begin with < or >,
    // and the separator with a dash, so they are passed over.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const std::size_t op = line.find_first_of("acd");
    // Turns "3,5" into 3 to 5, and a single "7" into 7 to 7.
    const auto range = [](const std::string& Text, int& First, int& Last) {
      const std::size_t comma = Text.find(',');
      First = std::stoi(Text.substr(0, comma));
      Last = comma == std::string::npos ? First : std::stoi(Text.substr(comma + 1));
    };
    int first[2], last[2];
    range(line.substr(0, op), first[0], last[0]);
    range(line.substr(op + 1), first[1], last[1]);
    // In 5a6,7 the left number only says after which line the addition goes, and in 3d2 the same
    // holds for the right one. Those numbers name unchanged lines, so they must not be recorded
    // for that side.
    if (line[op] != 'a')
      for (int r = first[0]; r <= last[0]; ++r) records[0].insert(r);
    if (line[op] != 'd')
      for (int r = first[1]; r <= last[1]; ++r) records[1].insert(r);
  }
  return records;
}

// The ids Miller's join reports: paired, left only, right only.
std::array<std::set<std::string>, 3> TableJoinIds(const std::string& Left, const std::string& Right)
{
  std::array<std::set<std::string>, 3> ids;
  // Miller takes the file given with -f as the left side and the last file as the right. --np
  // drops the paired records, and --ul or --ur then emits the unpaired ones of one side.
  const std::string join = "mlr --icsv --ojsonl join -j id ";
  const std::string runs[3] = {join + "-f '" + Left + "' then cut -f id '" + Right + "'",
                               join + "--np --ul -f '" + Left + "' then cut -f id '" + Right + "'",
                               join + "--np --ur -f '" + Left + "' then cut -f id '" + Right + "'"};
  for (int i = 0; i < 3; ++i) {
    std::istringstream out(TestShellOutput(runs[i]));
    for (std::string line; std::getline(out, line);) {
      // A record reads {"id": 12}. What follows the first colon, freed of quotes, braces and
      // blanks, is the bare 12 that the map's cell text can be compared with.
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string id = line.substr(colon + 1);
      id.erase(std::remove_if(id.begin(), id.end(), [](char c) { return c == '"' || c == '}' || c == ' '; }), id.end());
      ids[static_cast<std::size_t>(i)].insert(id);
    }
  }
  return ids;
}

// Returns full paths rather than a count, so a comparison of two snapshots also notices when one
// file has been replaced by another.
std::set<std::string> TableTempFiles()
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(VtGetPrivateTempPath())) names.insert(entry.path().string());
  return names;
}

}  // namespace

TEST_F(TTableMapTest, LineModeGivesTheRecordsDiffReportsChanged)
{
  for (const int rows : {10, 1000, 20000})
    for (const std::string eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::to_string(rows) + (eol == "\n" ? " LF" : " CRLF"));
      // The seed depends on the size only. The LF and CRLF runs therefore compare the same
      // records, and a failure in just one of them points to line end handling.
      const TTablePair pair = TableGeneratedPair(rows, 7u + static_cast<unsigned>(rows), eol, false);
      TTableMapTestSession& session = Open(pair.Left, pair.Right);
      session.Rules().SetAlignDef({.AlignKind = alignQuick, .SkewTolerance = 2000, .UseCloseness = true});
      TTableMap& map = Map(session);
      // Miller's CSV records one per line (its JSON lines form escapes the line
      // breaks of quoted cells), then diff over them: line n is the record on
      // line index n behind the header.
      const std::string sides[2] = {Folder.File("left.jsonl"), Folder.File("right.jsonl")};
      const std::string names[2] = {session.GetSpecs(fsLeft), session.GetSpecs(fsRight)};
      for (int s = 0; s < 2; ++s)
        TestShellOutput("mlr --icsv --ojsonl cat '" + names[s] + "' > '" + sides[s] + "'");
      std::array<std::set<int>, 2> want = TableDiffRecords(sides[0], sides[1]);
      // Collects the line indices of every row that is not modNo, for each side present in it. A
      // changed pair adds one index to both sets, a one-sided row to one set, just as c, a and d
      // do in TableDiffRecords.
      std::array<std::set<int>, 2> got;
      for (std::int32_t row = 1; row < map.GetCount(0); ++row) {
        if (map.GetMod(0, row, false) == modNo) continue;
        for (TFile2Side side : {fsLeft, fsRight})
          if (!map.GetMissing(side, 0, row)) got[side].insert(map.GetConIndex(side, 0, row));
      }
      // Guards against a test that passes on nothing: if the external tools gave no output, both
      // expected sets would be empty.
      ASSERT_FALSE(want[0].empty() && want[1].empty());
      for (int s = 0; s < 2; ++s) {
        // set_difference needs sorted input, which iterating a std::set gives. Reporting only the
        // two differences keeps a failure readable with 20000 rows.
        std::vector<int> extra, lacking;
        std::set_difference(got[s].begin(), got[s].end(), want[s].begin(), want[s].end(), std::back_inserter(extra));
        std::set_difference(want[s].begin(), want[s].end(), got[s].begin(), got[s].end(), std::back_inserter(lacking));
        EXPECT_EQ(extra, std::vector<int>{}) << "side " << s;
        EXPECT_EQ(lacking, std::vector<int>{}) << "side " << s;
      }
    }
}

TEST_F(TTableMapTest, ARowsJudgementFollowsItsPairing)
{
  // A row judged while half paired (a reader during the key merge) is
  // judged again once its pairing changes.
  TTableMapTestSession& session = Open("id,v\n1,a\n2,b\n", "id,v\n1,a\n2,x\n");
  TTableMap& map = Map(session);
  ASSERT_EQ(map.GetMod(0, 1, false), modNo);
  ASSERT_EQ(map.GetMod(0, 2, false), modSigDiff);
  map.SetConIndex(fsRight, 0, 1, 2);
  EXPECT_EQ(map.GetMod(0, 1, false), modSigDiff);
  EXPECT_EQ(map.GetCellDiff(0, 1, 1, false), diffSig);
  map.SetConIndex(fsRight, 0, 1, 1);
  EXPECT_EQ(map.GetMod(0, 1, false), modNo);
  EXPECT_EQ(map.GetCellDiff(0, 1, 1, false), diffNo);
}

TEST_F(TTableMapTest, KeyModeGivesMillersJoin)
{
  for (const int rows : {10, 1000, 20000})
    for (const std::string eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::to_string(rows) + (eol == "\n" ? " LF" : " CRLF"));
      const TTablePair pair = TableGeneratedPair(rows, 11u + static_cast<unsigned>(rows), eol, true);
      TTableMapTestSession& session = Open(pair.Left, pair.Right);
      SetKey(session, 0);
      TTableMap& map = Map(session);
      std::array<std::set<std::string>, 3> got;
      for (std::int32_t row = 1; row < map.GetCount(0); ++row) {
        const bool left = !map.GetMissing(fsLeft, 0, row), right = !map.GetMissing(fsRight, 0, row);
        // Slot 0 takes paired ids, 1 left only and 2 right only, the order in which TableJoinIds
        // runs its three joins. The id is read from a side that is present, since a gap has no
        // cell to read.
        got[left && right ? 0 : left ? 1 : 2].insert(map.GetCellVal(left ? fsLeft : fsRight, 0, row, 0, true).Str);
      }
      const auto want = TableJoinIds(session.GetSpecs(fsLeft), session.GetSpecs(fsRight));
      ASSERT_FALSE(want[0].empty());
      EXPECT_EQ(got, want);
    }
}

TEST_F(TTableMapTest, AKeySortSpillsInSmallChunksAndLeavesNoFileWhenCancelled)
{
  const TTablePair pair = TableGeneratedPair(20000, 3u, "\n", true);
  TTableMapTestSession& session = Open(pair.Left, pair.Right);
  SetKey(session, 0);
  const std::vector<std::string> whole = Rows(Map(session));
  // ChunkBytes is static and shared by every map in the process, so the old value is kept and put
  // back before anything else is checked. 4096 bytes is far less than 20000 lines need, so the
  // sort has to go through many chunks, and the order must come out the same.
  const std::int64_t chunk = TTableMapSortList::ChunkBytes;
  TTableMapSortList::ChunkBytes = 4096;
  const std::vector<std::string> chunked = Rows(Map(session));
  TTableMapSortList::ChunkBytes = chunk;
  EXPECT_EQ(chunked, whole);

  // Taken after the two finished maps were built, so any files they may still hold are in both
  // snapshots and do not count as left behind.
  const std::set<std::string> before = TableTempFiles();
  // Raises a cancellation partway, at 15000 lines of a side that has 20000 and a header, when part
  // of the work has already been done. The hook is static like ChunkBytes and is cleared right
  // after the run.
  TTableMapSortList::ReadFault = [](std::int64_t Lines) {
    if (Lines == 15000) throw EJobCancelled();
  };
  Owners.push_back(std::make_unique<TTableMapTestOwner>(session));
  // Constructed here and not through the fixture's Map, which expects a run that completes and
  // leaves no needs.
  TTableMap cancelled(*Owners.back());
  EXPECT_THROW(cancelled.ProcessNeedsRun(nullptr), EJobCancelled);
  TTableMapSortList::ReadFault = nullptr;
  // A cancelled run keeps both needs set, so the rows count as not built and a later run would do
  // the work again.
  EXPECT_EQ(cancelled.Needs(), TableMapNeedBit(needMapItems) | TableMapNeedBit(needMapInfo));
  EXPECT_EQ(TableTempFiles(), before);
}

TEST_F(TTableMapTest, ReadsWhileAlignmentRunsAreConsistent)
{
  std::string left = "id,v\n", right = "id,v\n";
  // The second cells are equal when i % 7 and i % 5 are equal: 36 gives a1 on both sides, 5 gives
  // a5 against a0. Expected results can thus be computed from the row number alone while the map
  // is still growing.
  for (int i = 0; i < 200000; ++i) {
    left += std::to_string(i) + ",a" + std::to_string(i % 7) + "\n";
    right += std::to_string(i) + ",a" + std::to_string(i % 5) + "\n";
  }
  TTableMapTestSession& session = Open(left, right);
  // The second column is unimportant: every row pairs by its id.
  TTableHandling insig;
  insig.Insig = true;
  session.Rules().SetColHandlings(0, 1, &insig, false);
  Owners.push_back(std::make_unique<TTableMapTestOwner>(session));
  TTableMap map(*Owners.back());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    map.ProcessNeedsRun(nullptr);
    done = true;
  });
  std::mt19937 random(5);
  int reads = 0, inconsistent = 0;
  // The second condition covers a worker that ends before the first read: the loop then goes on
  // until one row has been read.
  while (!done || reads == 0) {
    {
      // One row read as a view reads it, under the session's lock.
      std::scoped_lock lock(session.LockObject());
      const std::int32_t count = map.GetCount(0);
      if (count >= 2) {
        // Draws from 1 to count - 1, which leaves out the header. The count is taken under the
        // same lock, so the drawn row exists for as long as it is read.
        const auto row = static_cast<std::int32_t>(1 + random() % static_cast<unsigned>(count - 1));
        const std::string ids[2] = {map.GetCellVal(fsLeft, 0, row, 0, true).Str,
                                    map.GetCellVal(fsRight, 0, row, 0, true).Str};
        const TFileDiffDynArray diffs = map.GetDiffs(0, row);
        // Row r holds the line made from i = r - 1. Any row that can be seen must already be
        // paired with its own id on both sides; a half-built row would be counted as inconsistent.
        // The unimportant column still makes the row differ, as GetMod is asked without ignoring
        // such differences.
        const bool same = (row - 1) % 7 == (row - 1) % 5;
        if (ids[0] != std::to_string(row - 1) || ids[1] != ids[0] || diffs.size() != 2u || diffs[0] != diffNo ||
            (map.GetMod(0, row, false) == modNo) != same)
          ++inconsistent;
        ++reads;
      }
    }
    // A read of a line far away parses its whole chunk again: the worker
    // gets the lock between reads.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The worker uses map and done by reference, so it has to end before they go out of scope; a
  // std::thread destroyed while still joinable would also end the program.
  worker.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(inconsistent, 0);
  EXPECT_EQ(map.GetCount(0), 200001);
}

TEST_F(TTableMapTest, NeedsDiscardWhatTheyRebuildAndSwapExchangesTheSides)
{
  TTableMapTestSession& session = Open("id,v,w\n1,a,x\n2,b,y\n", "id,v\n1,a\n3,c\n");
  SetKey(session, 0);
  session.Rules().SetColAlignKinds(0, alignDetect);
  TTableMap& map = Map(session);
  ASSERT_EQ(Rows(map), (TTableMapRows{"id|id", "1|1", "2|-", "-|3"}));
  EXPECT_EQ(map.GetColNames(0, 2), "C/-");
  EXPECT_EQ(map.GetColMod(0, 2, false), modSigLeft);
  EXPECT_EQ(map.GetMod(0, 1, false), modSigDiff);  // x against a column the right lacks
  EXPECT_EQ(map.GetSheetMod(0, false), modSigDiff);
  EXPECT_TRUE(map.NumExists(fsLeft, 0, 3, 3));
  EXPECT_FALSE(map.NumExists(fsRight, 0, 3, 3));
  EXPECT_EQ(map.GetSheetNames(0), "1");

  // Only the map is exchanged, not the session, and the cells must still come from their own
  // lines: the left's 2 now reads as a right one. The second Swap below restores the sides for the
  // rest of the test.
  map.Swap();
  EXPECT_EQ(Rows(map), (TTableMapRows{"id|id", "1|1", "-|2", "3|-"}));
  EXPECT_EQ(map.GetColNames(0, 2), "-/C");
  EXPECT_EQ(map.GetColMod(0, 2, false), modSigRight);
  EXPECT_EQ(map.GetMod(0, 2, false), modSigRight);
  map.Swap();

  // Rows are discarded at once and rebuilt by the next run; columns stay.
  map.AddNeeds(TableMapNeedBit(needMapItems) | TableMapNeedBit(needMapInfo));
  map.NeedsChanged();
  EXPECT_EQ(map.GetCount(0), 0);
  EXPECT_EQ(map.GetColCount(0), 3);
  EXPECT_EQ(map.GetColMod(0, 2, false), modUnknown);
  // With its rows discarded the map has nothing judged, and the session has to say so instead of
  // repeating an earlier result.
  EXPECT_EQ(session.GetCompareStatus(false), fcsUnknownMod);
  map.ProcessNeedsRun(nullptr);
  EXPECT_EQ(Rows(map), (TTableMapRows{"id|id", "1|1", "2|-", "-|3"}));
  EXPECT_EQ(session.GetCompareStatus(false), fcsSigMod);
}

TEST_F(TTableMapTest, ColumnWidthsAreDetectedFromTheFirstRows)
{
  std::string left = "id,text\n";
  for (int i = 0; i < 60; ++i) left += std::to_string(i) + "," + (i == 55 ? std::string(40, 'w') : "short") + "\n";
  TTableMapTestSession& session = Open(left, left);
  Owners.push_back(std::make_unique<TTableMapTestOwner>(session));
  TTableMap map(*Owners.back());
  // Has to happen between construction and run, since the owner gives out a widths source only
  // when Map is set. The fixture's Map function does both in one go and leaves no room for it.
  Owners.back()->Map = &map;
  map.ProcessNeedsRun(nullptr);
  const int idWidth = map.GetColDetectedWidth(0, 0), textWidth = map.GetColDetectedWidth(0, 1);
  EXPECT_GT(idWidth, 0);
  // "short" and the header widen the text column; row 55 is past the rows measured.
  EXPECT_GT(textWidth, idWidth);
  EXPECT_LT(textWidth, 40 * TTableTextMeasure::FixedAdvance);
  // Measured as the rows came and once more at the end.
  std::vector<std::int32_t> updated = Owners.back()->UpdatedCols;
  // Sorting comes first because std::unique removes only neighbouring duplicates. What remains is
  // the set of columns that were updated, however often each was.
  std::sort(updated.begin(), updated.end());
  updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
  EXPECT_EQ(updated, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(TTableMapTest, ManualAlignmentRangesAreNormalisedPerSide)
{
  // Rows: 0 header, 1 (a,a), 2 (b,-), 3 (-,x), 4 (c,c).
  TTableMapTestSession& session = Open("k\na\nb\nc\n", "k\na\nx\nc\n");
  // NeverAlignDiffs keeps b and x in rows of their own. Without it they could share a row as a
  // changed pair, and there would be no gaps to test.
  session.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  TTableMap& map = Map(session);
  ASSERT_EQ(Rows(map), (TTableMapRows{"k|k", "a|a", "b|-", "-|x", "c|c"}));
  struct TCase {
    const char* Name;
    std::array<TFile2IntegerArray, 2> Ranges, Want;
    bool Can;
  };
  // Each range is a first and last row for one side. In the third case both sides ask for rows 2
  // to 3: row 3 has no left line and row 2 no right one, so the ranges shrink to 2 to 2 and 3 to
  // 3. A single row paired with itself leaves nothing to align and is refused.
  const TCase cases[] = {
      {"b with x", {{{2, 2}, {3, 3}}}, {{{2, 2}, {3, 3}}}, true},
      {"a row with itself", {{{1, 1}, {1, 1}}}, {{{1, 1}, {1, 1}}}, false},
      {"missing ends dropped", {{{2, 3}, {2, 3}}}, {{{2, 2}, {3, 3}}}, true},
      {"a side with none widens and meets", {{{3, 3}, {1, 4}}}, {{{3, 3}, {1, 4}}}, true},
      {"both ranges", {{{1, 4}, {1, 4}}}, {{{1, 4}, {1, 4}}}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // CanAlign rewrites the ranges it is given, so it works on a copy and the case table stays as
    // written.
    std::array<TFile2IntegerArray, 2> ranges = c.Ranges;
    EXPECT_EQ(map.CanAlign(0, ranges), c.Can);
    EXPECT_EQ(ranges, c.Want);
  }
}

namespace {

// Performs the item as one undo step, as the view's align job does.
void TableMapAdd(TVtEditStack& Stack, std::unique_ptr<TTableMapAlignItem> Item)
{
  // A failed ASSERT leaves only this helper and not the calling test, which goes on and then fails
  // on its row comparison.
  ASSERT_NE(Item, nullptr);
  Stack.BeginAdd(1, {});
  Stack.Add(std::move(Item), true);
  Stack.EndAdd({}, 1);
}

}  // namespace

TEST_F(TTableMapTest, ManualAlignmentPairsTwoLinesAndUndoes)
{
  // Rows: 0 header, 1 (a,a), 2 (b,-), 3 (-,x), 4 (c,c).
  TTableMapTestSession& session = Open("k\na\nb\nc\n", "k\na\nx\nc\n");
  session.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  TTableMap& map = Map(session);
  const TTableMapRows before{"k|k", "a|a", "b|-", "-|x", "c|c"};
  ASSERT_EQ(Rows(map), before);
  EXPECT_EQ(map.AlignCreate(nullptr, 0, {{{1, 1}, {1, 1}}}), nullptr);  // a row with itself
  // Rows are selected, not lines: row 2 for the left's b and row 3 for the right's x. The item
  // starts at the earlier of the two.
  std::unique_ptr<TTableMapAlignItem> item = map.AlignCreate(nullptr, 0, {{{2, 2}, {3, 3}}});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Row(), 2);
  TVtEditStack& stack = session.EditStack();
  TableMapAdd(stack, std::move(item));
  const TTableMapRows paired{"k|k", "a|a", "b|x", "c|c"};
  EXPECT_EQ(Rows(map), paired);
  EXPECT_EQ(map.GetMod(0, 2, false), modSigDiff);
  ASSERT_TRUE(stack.GetSuccess(ekUndo));
  EXPECT_EQ(Rows(map), before);
  ASSERT_TRUE(stack.GetSuccess(ekRedo));
  EXPECT_EQ(Rows(map), paired);

  // A line moved: pairing a with a keeps the right lines above as rows of
  // their own and realigns the left lines after a.
  TTableMapTestSession& moved = Open("k\na\nb\nc\n", "k\nb\nc\na\n");
  moved.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  TTableMap& movedMap = Map(moved);
  ASSERT_EQ(Rows(movedMap), (TTableMapRows{"k|k", "a|-", "b|b", "c|c", "-|a"}));
  // Once a stands with a, the right's b and c lie above that row and the left's b and c below it.
  // Pairing them again would cross the a row, so four one-sided rows take the place of the two
  // pairs.
  TableMapAdd(moved.EditStack(), movedMap.AlignCreate(nullptr, 0, {{{1, 1}, {4, 4}}}));
  EXPECT_EQ(Rows(movedMap), (TTableMapRows{"k|k", "-|b", "-|c", "a|a", "b|-", "c|-"}));

  // Undone after the sides were exchanged, the rows come back exchanged.
  moved.Swap();
  // The item on the stack was made before the exchange. Its stored rows have to be turned round
  // when it is undone, so the "a|-" of the first listing comes back as "-|a".
  movedMap.Swap();
  ASSERT_TRUE(moved.EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(Rows(movedMap), (TTableMapRows{"k|k", "-|a", "b|b", "c|c", "a|-"}));
}

TEST_F(TTableMapTest, ManualAlignmentWindowEndsWhereTheOldAlignmentHolds)
{
  // Thirty equal lines follow the differing pair. That makes 33 rows with b and x apart and 32
  // once they share a row, and gives the window plenty of rows it should leave untouched.
  std::string left = "k\nb\n", right = "k\nx\n";
  for (int i = 1; i <= 30; ++i) {
    left += std::to_string(i) + "\n";
    right += std::to_string(i) + "\n";
  }
  TTableMapTestSession& session = Open(left, right);
  session.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  TTableMap& map = Map(session);
  ASSERT_EQ(Rows(map)[1], "b|-");
  ASSERT_EQ(Rows(map)[2], "-|x");
  std::unique_ptr<TTableMapAlignItem> item = map.AlignCreate(nullptr, 0, {{{1, 1}, {2, 2}}});
  ASSERT_NE(item, nullptr);
  // The first realigned pair (1,1) is already a row: only the two rows of
  // b and x are replaced.
  EXPECT_EQ(item->OldRows().Count(), 2);
  EXPECT_EQ(item->NewRows().Count(), 1);
  TableMapAdd(session.EditStack(), std::move(item));
  const TTableMapRows rows = Rows(map);
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows[1], "b|x");
  EXPECT_EQ(rows[2], "1|1");
  EXPECT_EQ(rows[31], "30|30");
}

namespace {

// Each row as its sides' line indices, "-" for a missing side.
TTableMapRows TableMapLines(const TTableMap& Map)
{
  // Indices show which line a row holds even where rows are out of file order, which a comparison
  // of cell texts would not reveal for equal texts.
  TTableMapRows rows;
  for (std::int32_t row = 0; row < Map.GetCount(0); ++row) {
    std::string text;
    for (TFile2Side side : {fsLeft, fsRight}) {
      const std::int32_t line = Map.GetConIndex(side, 0, row);
      text += (side == fsRight ? "|" : "") + (line < 0 ? std::string("-") : std::to_string(line));
    }
    rows.push_back(text);
  }
  return rows;
}

// The row whose first cell on Side reads Text; -1.
std::int32_t TableMapRowOf(const TTableMap& Map, TFile2Side Side, const std::string& Text)
{
  for (std::int32_t row = 0; row < Map.GetCount(0); ++row)
    if (!Map.GetMissing(Side, 0, row) && Map.GetCellVal(Side, 0, row, 0, true).Str == Text) return row;
  return -1;
}

}  // namespace

TEST_F(TTableMapTest, ManualAlignmentOnSortedRowsUndoesToTheExactPairs)
{
  // Sorted alignment: the rows hold the lines out of file order.
  TTableMapTestSession& sorted = Open("k\nd\nb\na\n", "k\na\nc\nd\n");
  sorted.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  sorted.Rules().SetAlignSort(0, true);
  TTableMap& map = Map(sorted);
  ASSERT_EQ(Rows(map), (TTableMapRows{"k|k", "a|a", "b|-", "-|c", "d|d"}));
  const TTableMapRows before = TableMapLines(map);
  ASSERT_EQ(before, (TTableMapRows{"0|0", "3|1", "2|-", "-|2", "1|3"}));
  // b with c; d, after both, is realigned with d.
  TableMapAdd(sorted.EditStack(), map.AlignCreate(nullptr, 0, {{{2, 2}, {3, 3}}}));
  const TTableMapRows paired{"0|0", "3|1", "2|2", "1|3"};
  EXPECT_EQ(TableMapLines(map), paired);
  EXPECT_EQ(map.GetMod(0, 2, false), modSigDiff);
  std::int32_t pos = -1;
  EXPECT_TRUE(map.Find(fsLeft, 0, 1, pos));
  EXPECT_EQ(pos, 3);
  // The second round checks that undo and redo leave the item fit for use again, not just correct
  // once.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(sorted.EditStack().GetSuccess(ekUndo));
    EXPECT_EQ(TableMapLines(map), before);
    EXPECT_EQ(map.GetMod(0, 2, false), modSigLeft);
    ASSERT_TRUE(sorted.EditStack().GetSuccess(ekRedo));
    EXPECT_EQ(TableMapLines(map), paired);
  }

  // Pair mode's window on sorted rows: the first realigned pair is a row
  // already, so only the two selected rows are replaced and the thirty
  // rows after keep their lines (here in reverse file order).
  std::string left = "k\n", right = "k\n";
  // Written from n30 down to n01, so sorted order is the reverse of file order. The zero in n01 to
  // n09 makes the text order agree with the numbers, as n2 would otherwise sort after n10.
  for (int i = 30; i >= 1; --i) {
    const std::string n = (i < 10 ? "n0" : "n") + std::to_string(i) + "\n";
    left += n;
    right += n;
  }
  TTableMapTestSession& window = Open(left + "ab\n", right + "aa\n");
  window.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  window.Rules().SetAlignSort(0, true);
  TTableMap& windowMap = Map(window);
  const std::int32_t ab = TableMapRowOf(windowMap, fsLeft, "ab"), aa = TableMapRowOf(windowMap, fsRight, "aa");
  // Both lines sort before the n lines, but which of the two one-sided rows comes first is left
  // open; the test needs only that they are rows 1 and 2.
  ASSERT_EQ(std::min(ab, aa), 1);
  ASSERT_EQ(std::max(ab, aa), 2);
  TTableMapRows windowRows = TableMapLines(windowMap);
  ASSERT_EQ(windowRows.size(), 33u);
  ASSERT_EQ(windowRows[3], "30|30");  // n01, the last line of each file
  std::unique_ptr<TTableMapAlignItem> item = windowMap.AlignCreate(nullptr, 0, {{{ab, ab}, {aa, aa}}});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->OldRows().Count(), 2);
  EXPECT_EQ(item->NewRows().Count(), 1);
  TableMapAdd(window.EditStack(), std::move(item));
  const TTableMapRows windowBefore = windowRows;
  windowRows.erase(windowRows.begin() + 1, windowRows.begin() + 3);
  windowRows.insert(windowRows.begin() + 1, "31|31");
  EXPECT_EQ(TableMapLines(windowMap), windowRows);
  ASSERT_TRUE(window.EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(TableMapLines(windowMap), windowBefore);
}

TEST_F(TTableMapTest, ManualAlignmentOfARangeOnKeyedRowsUndoesAndRedoes)
{
  // Matched on an unimportant id, the rows pair the wrong fruits; the lines
  // are out of file order on both sides.
  TTableMapTestSession& keyed = Open("id,v\n3,plum\n1,apple\n2,pear\n", "id,v\n2,plum\n3,fig\n1,pear\n");
  keyed.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
  TTableHandling key;
  key.Insig = true;
  keyed.Rules().SetColHandlings(0, 0, &key, true);
  TTableMap& map = Map(keyed);
  const TTableMapRows before{"0|0", "2|3", "3|1", "1|2"};
  ASSERT_EQ(TableMapLines(map), before);
  // Rows 1 to 3 on both sides realign on the fruits.
  TableMapAdd(keyed.EditStack(), map.AlignCreate(nullptr, 0, {{{1, 3}, {1, 3}}}));
  // In row order the left reads apple, pear, plum and the right pear, plum, fig. Matching the
  // fruits pairs pear with pear (3|3) and plum with plum (1|1), and leaves apple and fig alone at
  // the two ends.
  const TTableMapRows realigned{"0|0", "2|-", "3|3", "1|1", "-|2"};
  EXPECT_EQ(TableMapLines(map), realigned);
  ASSERT_TRUE(keyed.EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(TableMapLines(map), before);
  ASSERT_TRUE(keyed.EditStack().GetSuccess(ekRedo));
  EXPECT_EQ(TableMapLines(map), realigned);

  // Undone after the sides were exchanged, the pairs come back exchanged.
  keyed.Swap();
  map.Swap();
  ASSERT_TRUE(keyed.EditStack().GetSuccess(ekUndo));
  EXPECT_EQ(TableMapLines(map), (TTableMapRows{"0|0", "3|2", "1|3", "2|1"}));
}

TEST_F(TTableMapTest, CellSegmentsAndSheetNames)
{
  TTableMapTestSession& session = Open("t,n\nhello world,1\n", "t,n\nhello World,2\n");
  TTableMap& map = Map(session);
  const TFileSegDynArray text = map.GetCellSegs(fsLeft, 0, 1, 0, false);
  std::string joined;
  bool sig = false;
  // Put together, the segments must give back the whole left text, and at least one must be
  // significant: the two cells differ only in the case of one letter, which counts under the
  // default handling.
  for (const TFileSeg& seg : text) {
    joined += seg.Text;
    sig = sig || seg.Diff == diffSig;
  }
  EXPECT_EQ(joined, "hello world");
  EXPECT_TRUE(sig);
  EXPECT_GT(text.size(), 1u);
  // A number is one segment with the cell's judgement.
  const TFileSegDynArray number = map.GetCellSegs(fsRight, 0, 1, 1, false);
  ASSERT_EQ(number.size(), 1u);
  EXPECT_EQ(number[0].Text, "2");
  EXPECT_EQ(number[0].Diff, diffSig);
  const auto names = map.GetConSheetNameArray();
  EXPECT_EQ(names[0].size(), 1u);
  EXPECT_EQ(names[1].size(), 1u);
}

// A row read once answers every cell as the cell queries do: gaps, kinds,
// texts, segments and judgements, on both sides, with and without ignoring
// unimportant differences; the whole-judgement filter shows rows unjudged.
TEST_F(TTableMapTest, TheRowReaderAnswersAsTheCellQueries)
{
  // The data covers the kinds of cell a reader can meet: 1.5 against 1.50, equal as numbers but
  // not as text; a case difference; a text among dates; ids 3 and 4 on one side only; and a flag
  // column that only the left has.
  TTableMapTestSession& session =
      Open("id,name,qty,when,flag\n1,apple,1.5,2024-01-05,true\n2,pear pie,2,2024-02-01,false\n3,plum,3,x,true\n",
           "id,name,qty,when\n1,apple,1.50,2024-01-05\n2,pear Pie,7,2024-02-02\n4,fig,4,2024-04-04\n");
  SetKey(session, 0, false);
  TTableMap& map = Map(session);
  // Writes text and judgement of each segment into one string, so two lists compare equal only if
  // they are split at the same places as well.
  const auto joined = [](const TFileSegDynArray& Segs) {
    std::string out;
    for (const TFileSeg& seg : Segs) out += seg.Text + "/" + std::to_string(static_cast<int>(seg.Diff)) + " ";
    return out;
  };
  ASSERT_GE(map.GetCount(0), 5);
  for (std::int32_t row = 0; row < map.GetCount(0); ++row) {
    TTableMapRow read;
    map.ReadRow(0, row, read);
    for (std::int32_t col = 0; col < map.GetColCount(0); ++col)
      for (TFile2Side side : {fsLeft, fsRight})
        for (bool insig : {false, true}) {
          SCOPED_TRACE(std::to_string(row) + " " + std::to_string(col) + " " + std::to_string(side) +
                       (insig ? " insig" : ""));
          const TTableMapCell cell = map.RowCell(read, side, col, insig);
          EXPECT_EQ(cell.Missing, map.GetCellMissing(side, 0, row, col));
          EXPECT_EQ(cell.Kind, map.GetCellVal(side, 0, row, col, false).Kind);
          EXPECT_EQ(cell.Str, map.GetCellVal(side, 0, row, col, true).Str);
          EXPECT_EQ(joined(cell.Segs), joined(map.GetCellSegs(side, 0, row, col, insig)));
          EXPECT_EQ(cell.Mod, map.GetCellMod(0, row, col, insig));
        }
    const TFile2Mod mod = map.GetMod(0, row, false);
    // Asked after GetMod, which has judged the row by then, so both must agree.
    EXPECT_EQ(map.GetKnownMod(0, row, false), mod);
    EXPECT_TRUE(map.GetCanShow(0, row, {showNoMod, showLeftMod, showRightMod, showDiffMod}, false));
    // With only unchanged rows wanted, a row passes just when its judgement is modNo, except for
    // row 0, the header, which passes regardless.
    EXPECT_EQ(map.GetCanShow(0, row, {showNoMod}, false), row == 0 || mod == modNo);
  }
}

TEST_F(TTableMapTest, WidthsAreMeasuredAsTheFirstRowsArrive)
{
  std::string left = "id,text\n";
  for (int i = 0; i < 60; ++i) left += std::to_string(i) + ",value" + std::to_string(i) + "\n";
  TTableMapTestSession& session = Open(left, left);
  SetKey(session, 0);
  struct TOwner : TTableMapTestOwner {
    using TTableMapTestOwner::TTableMapTestOwner;
    void UpdateMapCol(std::int32_t Sheet, std::int32_t Col) override
    {
      TTableMapTestOwner::UpdateMapCol(Sheet, Col);
      // Notes how many rows the map had at each update. Map is dereferenced without a check, so it
      // has to be set before the run starts.
      Counts.push_back(Map->GetCount(Sheet));
    }
    std::vector<std::int32_t> Counts;
  };
  auto owner = std::make_unique<TOwner>(session);
  TOwner& own = *owner;
  Owners.push_back(std::move(owner));
  TTableMap map(own);
  own.Map = &map;
  map.ProcessNeedsRun(nullptr);
  ASSERT_FALSE(own.Counts.empty());
  // The full map has 61 rows, the header and 60 lines. A smaller count at the first update shows
  // that widths were measured while rows were still being added.
  EXPECT_LT(own.Counts.front(), 61);
  EXPECT_GT(map.GetColDetectedWidth(0, 1), map.GetColDetectedWidth(0, 0));
}

namespace {

// An edit of the map, as the table editor calls it.
using TTableMapEditFunc = std::function<void(TTableMap&)>;

}  // namespace

TEST_F(TTableMapTest, EditsSaveUndoToTheOriginalBytesAndRedo)
{
  struct TCase {
    const char* Name;
    std::string Left, Right;
    TTableMapEditFunc Edit;
    TTableMapRows Want;
    TFile2Side Saved;  // the side whose bytes change
    std::string WantBytes;
  };
  // The last case writes to it through its lambda's reference, so it is declared before the table
  // and checked after the loop. The other copy case uses a local of its own, whose value is not
  // checked.
  bool lost = false;
  // Every table here is two columns wide, so an inserted line is saved as a lone comma. A row
  // vanishes when its last line goes: deleting a from a full row leaves "-|a", while deleting it
  // from a left-only row removes the row.
  const TCase cases[] = {
      {"a left line of a two-sided row deleted", "k,v\na,1\nb,2\n", "k,v\na,1\nb,2\n",
       [](TTableMap& M) { M.Delete(fsLeft, 0, 1); }, {"k|k", "-|a", "b|b"}, fsLeft, "k,v\nb,2\n"},
      {"the last line of a row deleted", "k,v\na,1\nb,2\n", "k,v\nb,2\n", [](TTableMap& M) { M.Delete(fsLeft, 0, 1); },
       {"k|k", "b|b"}, fsLeft, "k,v\nb,2\n"},
      {"a gap row filled", "k,v\na,1\nb,2\n", "k,v\nb,2\n", [](TTableMap& M) { M.Insert(fsRight, 0, 1); },
       {"k|k", "a|", "b|b"}, fsRight, "k,v\n,\nb,2\n"},
      {"a row inserted above a full one", "k,v\na,1\nb,2\n", "k,v\na,1\nb,2\n",
       [](TTableMap& M) { M.Insert(fsLeft, 0, 2); }, {"k|k", "a|a", "|-", "b|b"}, fsLeft, "k,v\na,1\n,\nb,2\n"},
      {"a line appended before the end-of-file line", "k,v\na,1\n", "k,v\na,1\n",
       [](TTableMap& M) { M.Insert(fsLeft, 0, M.GetCount(0)); }, {"k|k", "a|a", "|-"}, fsLeft, "k,v\na,1\n,\n"},
      {"a left column inserted inside the map", "a,b\n1,2\n", "a,b\n1,2\n",
       [](TTableMap& M) { M.InsertCol(fsLeft, 0, 0); }, {"|a", "|1"}, fsLeft, ",a,b\n,1,2\n"},
      {"a row copied from a missing source", "k,v\na,1\nb,2\n", "k,v\nb,2\n",
       [](TTableMap& M) {
         // The right has no line in row 1, so copying right to left takes the left's line away,
         // and the row, now without any line, goes with it.
         bool l = false;
         M.CopyToSide(fsRight, fsLeft, 0, 1, l);
       },
       {"k|k", "b|b"}, fsLeft, "k,v\nb,2\n"},
      {"a row copied onto a missing destination", "k,v\na,1\nb,2\n", "k,v\nb,2\n",
       [&lost](TTableMap& M) { M.CopyToSide(fsLeft, fsRight, 0, 1, lost); }, {"k|k", "a|a", "b|b"}, fsRight,
       "k,v\na,1\nb,2\n"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // First rows are read as data here, so k,v and a,b are ordinary lines and an inserted column
    // shows up in row 0 too.
    TTableMapTestSession& session = Open(c.Left, c.Right, {false, false});
    session.Rules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = true, .SkewTolerance = 2000});
    TTableMap& map = Map(session);
    const TTableMapRows before = Rows(map);
    const std::string bytes = c.Saved == fsLeft ? c.Left : c.Right;
    // Reads n when it is called, after the increment below, so case and step together give each
    // saved file its own name. SaveAs returns an empty text on success.
    const auto saved = [&](const std::string& Step) {
      const std::string file = Folder.File("edit" + std::to_string(n) + "-" + Step + ".csv");
      EXPECT_EQ(session.Con(c.Saved).SaveAs(file, nullptr), "");
      return ReadTestFile(file);
    };
    ++n;
    TVtEditStack& stack = session.EditStack();
    // Whatever the edit puts on the stack between BeginAdd and EndAdd becomes one step, so a
    // single undo has to bring back all of it, down to the file's original bytes.
    stack.BeginAdd(1, {});
    c.Edit(map);
    stack.EndAdd({}, 1);
    map.EditSucceeded();
    EXPECT_EQ(Rows(map), c.Want);
    EXPECT_EQ(saved("saved"), c.WantBytes);
    ASSERT_TRUE(stack.GetSuccess(ekUndo));
    EXPECT_EQ(Rows(map), before);
    EXPECT_EQ(saved("undone"), bytes);
    ASSERT_TRUE(stack.GetSuccess(ekRedo));
    EXPECT_EQ(Rows(map), c.Want);
    EXPECT_EQ(saved("redone"), c.WantBytes);
  }
  EXPECT_FALSE(lost);
}
