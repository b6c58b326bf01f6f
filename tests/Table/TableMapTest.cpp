#include "TableMap.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvVersion.h"
#include "TableAlign.h"
#include "TableContent.h"
#include "TableFormat.h"
#include "TableRules.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TTableVal TableCellVal(const std::string& Text)
{
  TTableVal val;
  val.Init(Text);
  return val;
}

}  // namespace

TEST(TableCellDiffTest, ValuesAreJudgedUnderTheColumnsHandling)
{
  const TTableRgn us{dateMDY, u'/', u'.', u','};
  const TTableRgn german{dateDMY, u'.', u',', u'.'};
  const auto with = [](auto Set) {
    TTableHandling h;
    Set(h);
    return h;
  };
  const TTableHandling plain;
  const TTableHandling tolerance1 = with([](TTableHandling& h) { h.NumTolerance = 1; });
  const TTableHandling tolerance05 = with([](TTableHandling& h) { h.NumTolerance = 0.5; });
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
    bool Key;
    TFileDiff Want;
  };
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
    const TTableCellSide left{c.Left != nullptr, TableCellVal(c.Left ? c.Left : ""), c.LeftRgn};
    const TTableCellSide right{c.Right != nullptr, TableCellVal(c.Right ? c.Right : ""), c.RightRgn};
    const bool sameRgn = *c.LeftRgn == *c.RightRgn;
    EXPECT_EQ(TableCellDiff(left, right, sameRgn, *c.Handling, c.Key), c.Want);
    // The judgement is the same either way round.
    EXPECT_EQ(TableCellDiff(right, left, sameRgn, *c.Handling, c.Key), c.Want);
  }
}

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
  rules.SetColHandlings(3, 1, &caseInsig, false);
  TTableHandling insig;
  insig.Insig = true;
  rules.SetColHandlings(3, 2, &insig, false);
  // Columns: both, both, both, right only, left only (past the left row).
  const std::vector<TFile2IntegerArray> cols{{0, 0}, {1, 1}, {2, 2}, {-1, 3}, {5, -1}};
  const TTableRgn* const rgns[2] = {&us, &us};
  const TTableValDynArray* const both[2] = {&left, &right};
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffNo, diffInsig, diffInsig, diffSig, diffInsig}));
  // Sheet 0 has none of those handlings.
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 0),
            (TFileDiffDynArray{diffNo, diffSig, diffSig, diffSig, diffInsig}));
  // A row of one side: its cells against nothing.
  const TTableValDynArray* const leftOnly[2] = {&shortRow, nullptr};
  EXPECT_EQ(TableRowDiffs(leftOnly, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffSig, diffInsig, diffInsig, diffNo, diffInsig}));
}

namespace {

// A two-sided table comparison that loads its sides; the map runs in the
// tests' thread.
class TTableMapTestSession : public TVtPersistentOf<TTableMapTestSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTableMapTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  ~TTableMapTestSession() override { EndJobsForDestruction(); }

  TTableContent& Con(TFileSide Side) const { return static_cast<TTableContent&>(*GetCon(Side)); }
  TTableRules& Rules() const { return static_cast<TTableRules&>(GetRules()); }
  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    for (TFileSide side : {fsLeft, fsRight})
      if (GetCon(side)->GetHasNeeds()) GetCon(side)->JobCreate(Context, Options);
  }
};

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

class TTableMapTestOwner : public TTableMapOwner {
public:
  explicit TTableMapTestOwner(TLineSession& Session) : FSession(Session) {}
  TLineSession& MapSession() override { return FSession; }
  void MapColDiffsChanged() override { ++ColDiffsChanged; }
  int ColDiffsChanged = 0;

private:
  TLineSession& FSession;
};

}  // namespace

class TTableMapTest : public ::testing::Test {
protected:
  TTableMapTest()
  {
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liWarning});
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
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
    Sessions.push_back(std::move(session));
    const std::string n = std::to_string(Sessions.size());
    result.SetSpecs(fsLeft, File("left" + n + ".csv", Left));
    result.SetSpecs(fsRight, File("right" + n + ".csv", Right));
    for (TFileSide side : {fsLeft, fsRight}) result.Con(side).SetFirstKindAlt(0, Names[side] ? firstNames : firstData);
    result.Rules().SetAlignDef({.AlignKind = alignSmart, .SkewTolerance = 2000, .UseCloseness = true});
    result.ProcessChanges();
    EXPECT_TRUE(VtRunMainLoopUntil([&] { return result.JobStatus() != jcsRunning; }, 20000));
    return result;
  }
  // The session's map, its needs run.
  TTableMap& Map(TTableMapTestSession& Session)
  {
    Owners.push_back(std::make_unique<TTableMapTestOwner>(Session));
    Maps.push_back(std::make_unique<TTableMap>(*Owners.back()));
    TTableMap& map = *Maps.back();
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
        text += Map.GetMissing(side, Sheet, row) ? "-" : Map.GetCellVal(side, Sheet, row, 0, true).Str;
      }
      rows.push_back(text);
    }
    return rows;
  }
  static void SetKey(TTableMapTestSession& Session, std::int32_t Col, bool AsText = false)
  {
    TTableHandling handling;
    handling.AsText = AsText;
    Session.Rules().SetColHandlings(0, Col, &handling, true);
  }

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
  EXPECT_TRUE(lines.GetCanShow(0, 0, TFileShowConditions{}, false));
  EXPECT_EQ(lines.GetMod(0, 1, false), modNo);
  EXPECT_EQ(lines.GetMod(0, 2, false), modSigRight);
  EXPECT_EQ(oneHeader.GetCompareStatus(false), fcsSigMod);

  TTableMapTestSession& sorted = Open("k,v\nb,2\na,1\nc,3\n", "k,v\nc,3\na,1\nb,9\n");
  sorted.Rules().SetAlignSort(0, true);
  TTableMap& map = Map(sorted);
  const TTableMapRows rows = Rows(map);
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
  for (int i = 0; i < 200; ++i) {
    left += std::to_string(i) + ",x" + (i == 180 ? ",extra" : "") + "\n";
    right += std::to_string(i) + ",x\n";
  }
  TTableMapTestSession& session = Open(left, right);
  TTableMap& map = Map(session);
  ASSERT_EQ(map.GetColCount(0), 3);
  EXPECT_EQ(map.GetColNames(0, 2), "C");
  EXPECT_EQ(map.GetConColIndex(fsRight, 0, 2), 2);
  EXPECT_EQ(map.GetCount(0), 201);
  EXPECT_EQ(map.GetMod(0, 181, false), modSigDiff);
  EXPECT_EQ(map.GetMod(0, 180, false), modNo);

  // By name with the left's order leading: a column only the left has.
  TTableMapTestSession& named = Open("id,c,b\n1,3,2\n", "id,b\n1,2\n");
  named.Rules().SetColAlignKinds(0, alignDetect);
  TTableMap& byName = Map(named);
  ASSERT_EQ(byName.GetColCount(0), 3);
  EXPECT_EQ(byName.GetColNames(0, 1), "B/-");
  EXPECT_EQ(byName.GetColNames(0, 2), "C/B");
  EXPECT_EQ(byName.GetCellDiff(0, 1, 1, false), diffSig);
  EXPECT_EQ(byName.GetColMod(0, 1, false), modSigLeft);
  EXPECT_EQ(byName.GetColMod(0, 2, false), modNo);
  EXPECT_EQ(byName.GetMod(0, 1, false), modSigDiff);
}
