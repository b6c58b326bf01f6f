/*
 * Runs table comparisons on small files written to a temporary folder and checks what a session
 * shows, stores and reports. A changed setting adds needs to the map of aligned rows, to the
 * filtered rows and columns on display, or to the content of a side; a run of the driver then
 * works these needs off in jobs. Tests therefore change something, run the driver to its end and
 * look at the shown counts, or call the filter's timer themselves to step it without waiting.
 * Handlers bound to the session's events record the notices for comparison.
 */
#include "TableSession.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "DvVersion.h"
#include "TableDriver.h"
#include "TableMapEdit.h"
#include "VtMainThread.h"
#include "VtSettingsFiler.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Collects what a session sends through its events. Counted serves row and column counts alike and
// keeps sheet, first index and amount; a negative amount means removal.
struct TTableSessionTestCounter {
  void Notify(void*) { ++Count; }
  void PropChanged(void*, const TVtIntegerDynArray& Path) { Paths.push_back(Path); }
  void Counted(void*, std::int32_t Sheet, std::int32_t Index, std::int32_t Amount)
  {
    Notices.push_back({Sheet, Index, Amount});
  }
  int Count = 0;
  std::vector<TVtIntegerDynArray> Paths;
  std::vector<std::array<std::int32_t, 3>> Notices;
};

// The view's position requests, with the shown rows of sheet 0 at each.
struct TTableSessionTestPosLog {
  // Read when a request arrives, so the number in the text tells whether the old or the new rows
  // were showing at that moment.
  TTableSession* Session = nullptr;
  std::vector<std::string> Calls;
  void Store(void*) { Calls.push_back("store " + std::to_string(Session->GetCount(0))); }
  void Restore(void*) { Calls.push_back("restore " + std::to_string(Session->GetCount(0))); }
};

}  // namespace

// Gives each test its own settings folder and file formats, so that nothing from the user's
// settings takes part. The format manager is global, which makes the order of setting up and
// taking down matter.
class TTableSessionTest : public ::testing::Test {
protected:
  TTableSessionTest()
  {
    // The folder must be set before LoadGlobal, which reads the formats from the settings.
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  ~TTableSessionTest() override
  {
    // The sessions go first, while the format manager they work with still exists; the manager
    // goes before the settings folder is reset.
    Drivers.clear();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }
  std::string File(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Folder.File(Name), Data);
    return Folder.File(Name);
  }
  // A session over two files, its jobs run to their end.
  TTableDriver& Open(const std::string& Left, const std::string& Right)
  {
    // Held by pointer, so the reference returned here stays valid when a later call makes the
    // vector grow. The new size numbers the files, which keeps those of two sessions in one test
    // apart.
    Drivers.push_back(std::make_unique<TTableDriver>());
    TTableDriver& driver = *Drivers.back();
    const std::string n = std::to_string(Drivers.size());
    driver.SetSpecs(File("left" + n + ".csv", Left), File("right" + n + ".csv", Right));
    // An ASSERT would not compile here, because it returns without a value and this method returns
    // a reference.
    EXPECT_TRUE(driver.Run(60000));
    return driver;
  }

  TTestFolder Settings;
  TTestFolder Folder;
  std::vector<std::unique_ptr<TTableDriver>> Drivers;
};

TEST_F(TTableSessionTest, ARunAlignsJudgesAndShowsTheRows)
{
  // The trailing comma gives the left file a third column without text. The right file lacks that
  // column, which counts as a difference but an unimportant one: row 1 is insignificant, and row 2
  // is significant because b stands against c.
  TTableDriver& driver = Open("id,v,\n1,a,\n2,b,\n", "id,v\n1,a\n2,c\n");
  TTableSession& session = driver.Session();
  EXPECT_EQ(session.JobStatus(), jcsSuccess);
  ASSERT_EQ(session.GetSheetCount(), 1);
  const std::vector<TTableDriverRow> rows = driver.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Mod, modInsigDiff);  // the empty third column on the left only
  EXPECT_EQ(rows[2].Mod, modSigDiff);
  EXPECT_EQ(session.GetCompareStatus(false), fcsSigMod);
  // Shown: every row but those without differences (the header always).
  EXPECT_EQ(session.GetCount(0), 3);
  EXPECT_EQ(session.GetColCount(0), 3);
  EXPECT_EQ(session.GetCellStr(fsRight, 0, {2, 1}), "c");
}

// A property path is reported twice, before and after the change. The small session shows which
// needs the later report sets; the large one shows whether the earlier report stops a pass that is
// still running.
TEST_F(TTableSessionTest, EachPropertyPathSetsItsNeedAndRulesAndFormatsCancelFirst)
{
  struct TCase {
    const char* Name;
    TVtIntegerDynArray Path;
    TTableMapNeeds Map;
    TTableFilteredNeeds Filtered;
    int ConSide;  // the side whose content reloads; -1 none
    bool Cancels;
  };
  const TTableMapNeeds all = TableMapAllNeeds;
  // Rows that are aligned again must also be judged again, so the two bits go together.
  const TTableMapNeeds items = TableMapNeedBit(needMapItems) | TableMapNeedBit(needMapInfo);
  const TTableFilteredNeeds shown = TableFilteredAllNeeds;
  const TTableFilteredNeeds rebuilt = TableFilteredNeedBit(needFilteredItems);
  // Paths starting with 1 carry on with the numbers the rules announce. Number 6 asks only for the
  // columns, because SetCols sends a 4 or 5 after it that brings the rest. Cancelling goes with
  // the map needs: a path that leaves the map alone affects only the display, so a running pass
  // may go on.
  const TCase cases[] = {
      {"alignment definition", {1, 0}, items, shown, -1, true},
      {"a sheet's alignment", {1, 1}, items, shown, -1, true},
      {"sorting", {1, 2}, items, shown, -1, true},
      {"column alignment", {1, 3}, TableMapNeedBit(needMapCols) | items, shown, -1, true},
      {"a handling that moves no row", {1, 4}, TableMapNeedBit(needMapInfo), shown, -1, true},
      {"a handling that moves rows", {1, 5}, items, shown, -1, true},
      {"all column settings", {1, 6}, TableMapNeedBit(needMapCols), shown, -1, true},
      {"sheet alignment", {1, 7}, all, shown, -1, true},
      {"DisplayFilter", {3, 0}, 0, rebuilt, -1, false},
      {"InsigIgnored", {3, 1}, 0, TableFilteredNeedBit(needFilteredRefresh) | rebuilt, -1, false},
      {"ColHideSame", {3, 4}, 0, rebuilt, -1, false},
      {"the left format's FirstKind", {8, 10}, all, shown, fsLeft, true},
      {"the right format's cell format", {9, 11}, all, shown, fsRight, true},
      {"the left first-line kinds", {31}, all, shown, fsLeft, true},
      {"the right cell format override", {34}, all, shown, fsRight, true},
      {"the left regional override", {35}, all, shown, fsLeft, true},
      {"column widths", {37}, 0, 0, -1, false},
      {"hidden columns", {38}, 0, rebuilt, -1, false},
      {"unhidden columns", {39}, 0, rebuilt, -1, false},
  };
  std::string big = "id,v\n";
  // Enough rows for a pass to be still running when the test looks at it.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",value " + std::to_string(i) + "\n";
  TTableDriver& small = Open("a,b\n1,2\n", "a,b\n1,3\n");
  Drivers.push_back(std::make_unique<TTableDriver>());
  TTableDriver& running = *Drivers.back();
  running.SetSpecs(File("big-left.csv", big), File("big-right.csv", big));
  TTableSessionTestCounter counter;
  int& cancels = counter.Count;
  running.Session().OnCancellingChanged = VtMethod<&TTableSessionTestCounter::Notify>(&counter);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableSession& session = small.Session();
    // Starts each case without leftover needs, so those found below come from this path alone. The
    // run at the end of the first half restores this state.
    ASSERT_EQ(session.GetMap().Needs(), 0);
    session.PropChangingEx(c.Path, false);
    EXPECT_EQ(session.GetMap().Needs(), c.Map);
    EXPECT_EQ(session.GetFiltered().Needs(), c.Filtered);
    // With -1 as the side, neither content may need a reload.
    for (TFileSide side : {fsLeft, fsRight}) EXPECT_EQ(session.GetCon(side)->GetHasNeeds(), side == c.ConSide);
    ASSERT_TRUE(small.Run(60000));

    // Before the change: a running pass is cancelled and waited for, or not.
    running.Session().ProcessChanges();
    ASSERT_EQ(running.Session().JobStatus(), jcsRunning);
    // The counter also took in the cancelling at the end of the previous case.
    cancels = 0;
    running.Session().PropChangingEx(c.Path, true);
    EXPECT_EQ(cancels > 0, c.Cancels);
    // Ends the pass also where the path did not cancel it. A cancelled pass leaves needs behind,
    // which gives ProcessChanges something to start in the next case.
    running.Session().CancelAndWaitFor();
    ASSERT_TRUE(running.WaitIdle(60000));
  }
}

TEST_F(TTableSessionTest, ColumnWidthsAndVisibilityStoreOnlyWhatDiffersFromTheDefault)
{
  // Column a is the same on both sides, b differs.
  TTableDriver& driver = Open("a,b\n1,2\n", "a,b\n1,3\n");
  TTableSession& session = driver.Session();
  TTableSessionTestCounter counter;
  session.OnPropChanged = VtMethod<&TTableSessionTestCounter::PropChanged>(&counter);

  // A width of 0 stands for the default, so setting it on an untouched column is no change, and
  // setting it later removes the stored width.
  session.SetMapColWidth(0, 1, 0);
  session.SetMapColVisible(0, 0, true);
  EXPECT_TRUE(counter.Paths.empty());  // the current values: nothing sent
  session.SetMapColWidth(0, 1, 40);
  EXPECT_EQ(session.GetMapColWidth(0, 1), 40);
  session.SetMapColWidth(0, 1, 0);
  EXPECT_EQ(session.ColWidths().Count(), 0);  // the sheet's entry goes with its last column
  EXPECT_EQ(counter.Paths.size(), 2u);

  session.GetState().SetColHideSame(true);
  // Hidden by the setting, not by an entry: a has the same content on both sides. That is why
  // hiding it by hand stores nothing, while showing it has to be stored as an exception.
  EXPECT_FALSE(session.GetMapColVisible(0, 0));
  EXPECT_TRUE(session.GetMapColVisible(0, 1));
  counter.Paths.clear();
  session.SetMapColVisible(0, 0, false);  // hidden already
  EXPECT_TRUE(counter.Paths.empty());
  EXPECT_EQ(session.HiddenCols().Count(), 0);
  session.SetMapColVisible(0, 0, true);
  EXPECT_EQ(session.UnhiddenCols().Get(0), (TVtIntegerDynArray{0}));
  EXPECT_TRUE(session.GetMapColVisible(0, 0));
  // Turning the setting off does not clear the exception, so column a would still be shown if the
  // setting came back.
  session.GetState().SetColHideSame(false);
  EXPECT_TRUE(session.GetMapColVisible(0, 0));
  EXPECT_EQ(session.UnhiddenCols().Get(0), (TVtIntegerDynArray{0}));
  session.SetMapColVisible(0, 1, false);
  EXPECT_EQ(session.HiddenCols().Get(0), (TVtIntegerDynArray{1}));
  // The stored choice answers GetMapColVisible at once, but the count of shown columns follows
  // only after a run.
  ASSERT_TRUE(driver.Run(60000));
  EXPECT_EQ(session.GetColCount(0), 1);  // b hidden, a shown
  EXPECT_EQ(session.GetColNames(0, 0), "A");
}

TEST_F(TTableSessionTest, AStoredSessionReadsBackKeyForKey)
{
  TTableDriver& driver = Open("a;b\n1;2\n", "a\tb\n1\t2\n");
  TTableSession& session = driver.Session();
  session.SetMapColWidth(0, 1, 44);
  // Sheet 2 does not exist in these files; widths are kept by index whether or not there is such a
  // sheet.
  session.SetMapColWidth(2, 0, 7);
  session.SetMapColVisible(0, 1, false);
  // Has to come before column 0 is set visible: showing a column that is visible anyway stores
  // nothing, and UnhiddenCols would have no entry to test.
  session.GetState().SetColHideSame(true);
  session.SetMapColVisible(0, 0, true);
  TTableContent& left = *session.GetCon(fsLeft);
  TTableContent& right = *session.GetCon(fsRight);
  // The sides get different overrides on purpose, a delimiter and quote on the left, fixed widths
  // and regional settings on the right, so a mix-up of the two sides would show.
  left.SetFirstKindAlt(0, firstData);
  right.SetFirstKindAlt(3, firstNames);
  TVtCellFmt fmt;
  fmt.Delimiters = TVtCharSet(u';');
  fmt.Quote = u'\'';
  left.SetFmtAlt(fmt);
  TVtCellFmt fixed;
  fixed.Widths = {3, 5};
  right.SetFmtAlt(fixed);
  right.SetRgnAlt({dateDMY, u'.', u',', u'.'});

  TVtSettingsTree tree("session");
  session.SaveEx(&tree, false);
  TTableDriver other;
  TTableSession& read = other.Session();
  // Read into a session without any files, so what it holds afterwards comes from the tree.
  read.LoadEx(&tree);
  EXPECT_EQ(read.ColWidths(), session.ColWidths());
  EXPECT_EQ(read.HiddenCols(), session.HiddenCols());
  EXPECT_EQ(read.UnhiddenCols(), session.UnhiddenCols());
  for (TFileSide side : {fsLeft, fsRight}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(read.GetCon(side)->FirstKindAltList(), session.GetCon(side)->FirstKindAltList());
    EXPECT_EQ(read.GetCon(side)->FmtAlt(), session.GetCon(side)->FmtAlt());
    EXPECT_EQ(read.GetCon(side)->RgnAlt(), session.GetCon(side)->RgnAlt());
  }
  EXPECT_TRUE(read.GetState().ColHideSame());

  // Damaged widths are skipped one by one.
  TVtSettingsTree damaged("session");
  const auto value = [&damaged](const std::vector<std::string>& Path, const std::string& Value) {
    TVtXMLElement* node = &damaged;
    for (const std::string& name : Path) node = node->ElementOf(name, true);
    node->AttrSetVal("Value", Value, false);
  };
  // Only this width can stay. 0 is the default and is not kept as an entry, -4 is no width, and
  // "x", "_-1" and "sheet" do not give a usable index.
  value({"ColWidths", "_0", "_1"}, "30");
  value({"ColWidths", "_0", "_2"}, "0");
  value({"ColWidths", "_0", "_3"}, "-4");
  value({"ColWidths", "_0", "x"}, "9");
  value({"ColWidths", "_-1", "_0"}, "9");
  value({"ColWidths", "sheet", "_0"}, "9");
  value({"HiddenCols", "_0"}, "3;-1;1;3");
  TTableDriver repaired;
  repaired.Session().LoadEx(&damaged);
  ASSERT_EQ(repaired.Session().ColWidths().Count(), 1);
  EXPECT_EQ(repaired.Session().ColWidths().Get(0).ItemList().size(), 1u);
  EXPECT_EQ(repaired.Session().GetMapColWidth(0, 1), 30);
  // Stored as 3, -1, 1, 3: the negative index and the repeated 3 are dropped, and the rest is
  // sorted.
  EXPECT_EQ(repaired.Session().HiddenCols().Get(0), (TVtIntegerDynArray{1, 3}));

  // A defaults session writes none of the per-file keys.
  session.SetDefaultsMode(true);
  TVtSettingsTree defaults("session");
  session.SaveEx(&defaults, false);
  session.SetDefaultsMode(false);
  for (const char* key : {"ColWidths", "HiddenCols", "UnhiddenCols", "FirstKind", "DlmDelimiters", "DlmQualifier",
                          "FxdWidths", "DateOrder", "DateSeparator", "DecimalSeparator", "ThousandSeparator"})
    EXPECT_EQ(defaults.ElementOf(key, false), nullptr) << key;
  // The ordinary tree from above does have such keys, which shows that the names looked for are
  // the ones in use.
  EXPECT_NE(tree.ElementOf("ColWidths", false), nullptr);
  EXPECT_NE(tree.ElementOf("FxdWidths", false), nullptr);
}

TEST_F(TTableSessionTest, NavigationOnSheetsWithoutRowsOrDifferences)
{
  TTableDriver& same = Open("a,b\n1,2\n3,4\n", "a,b\n1,2\n3,4\n");
  TTableSession& session = same.Session();
  // Includes rows without differences, so there are rows to walk over but none to stop at. The
  // indexes tried next also lie before the first row and after the last.
  session.GetState().SetDisplayFilter({showNoMod, showLeftMod, showRightMod, showDiffMod});
  for (std::int32_t index : {-1, 0, 1, 2, 5}) {
    EXPECT_FALSE(session.NextDiffItemExists(true, 0, index));
    EXPECT_FALSE(session.NextDiffItemExists(false, 0, index));
  }
  TVtInteger2Pos pos{0, 0};
  EXPECT_FALSE(session.NextDiff(true, 0, pos));
  EXPECT_FALSE(session.NextDiff(true, 5, pos));  // a sheet that is not there
  EXPECT_EQ(pos.Line, 0);

  TTableDriver& diff = Open("k,v\n1,x\n2,y\n", "k,v\n1,x\n2,z\n");
  TTableSession& other = diff.Session();
  TTableHandling key;
  // With k as the key, the rows with 2 are paired whatever their values, and y against z becomes a
  // difference within one row.
  other.GetRules().SetColHandlings(0, 0, &key, true);
  ASSERT_TRUE(diff.Run(60000));
  ASSERT_EQ(other.GetCount(0), 3);
  TVtInteger2Pos at{0, 0};
  ASSERT_TRUE(other.NextDiff(true, 0, at));
  EXPECT_EQ(at.Line, 2);
  EXPECT_EQ(at.Col, 1);
  // The search starts after the given position, so repeating it from the last difference finds
  // nothing.
  EXPECT_FALSE(other.NextDiff(true, 0, at));
  // Starting at -1 lets the search include row 0. Going forward from 1 or back from 3 reaches row
  // 2, while starting on 2 itself finds nothing in either direction.
  std::int32_t index = -1;
  EXPECT_TRUE(other.NextDiffItem(true, 0, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(other.NextDiffItemExists(true, 0, 1));
  EXPECT_FALSE(other.NextDiffItemExists(true, 0, 2));
  EXPECT_TRUE(other.NextDiffItemExists(false, 0, 3));
  EXPECT_FALSE(other.NextDiffItemExists(false, 0, 2));
  // Appending at the shown count inserts after the last map row.
  const std::int32_t rows = other.GetMap().GetCount(0);
  other.Insert(fsLeft, 0, other.GetCount(0));
  EXPECT_EQ(other.GetMap().GetCount(0), rows + 1);
  EXPECT_TRUE(other.GetMap().GetMissing(fsRight, 0, rows));
}

// Rows aligned again (a key column set) rebuild the shown rows: the view is
// asked to remember its position while the old rows still show, once, and
// to put it back after the new ones do.
TEST_F(TTableSessionTest, TheViewPositionIsKeptAcrossARebuildOfTheShownRows)
{
  TTableDriver& driver = Open("k,v\n1,a\n2,b\n3,c\n", "k,v\n3,c\n1,a\n2,x\n4,d\n");
  TTableSession& session = driver.Session();
  // Counted after the first pass, before the key is set, and thus the number the store request
  // must still see.
  const std::int32_t lineRows = session.GetCount(0);
  ASSERT_GT(lineRows, 0);
  TTableSessionTestPosLog log{&session, {}};
  session.OnStorePos = VtMethod<&TTableSessionTestPosLog::Store>(&log);
  session.OnRestorePos = VtMethod<&TTableSessionTestPosLog::Restore>(&log);
  TTableHandling key;
  session.GetRules().SetColHandlings(0, 0, &key, true);
  ASSERT_TRUE(driver.Run(60000));
  // Key 1 is the same on both sides, 2 differs, 3 is found in spite of its other place, and 4
  // exists on the right only.
  ASSERT_EQ(session.GetCount(0), 5);  // the names, then keys 1 to 4
  ASSERT_FALSE(log.Calls.empty());
  // The first call must be the store with the old count, and the last the restore with the new
  // one. Restores in between are allowed, a second store is not: it would replace the remembered
  // position with one from half-built rows.
  EXPECT_EQ(log.Calls.front(), "store " + std::to_string(lineRows));
  EXPECT_EQ(std::count_if(log.Calls.begin(), log.Calls.end(), [](const std::string& C) { return C.starts_with("store"); }), 1);
  EXPECT_EQ(log.Calls.back(), "restore 5");
  // The log ends with this test body, but the session lives until the fixture is taken down, so
  // the handlers have to be removed first.
  session.OnStorePos = {};
  session.OnRestorePos = {};
}

TEST_F(TTableSessionTest, TheDisplayFilterBacksOffAndReportsRowsInContiguousRuns)
{
  std::string text = "id,v\n";
  for (int i = 1; i < 1000; ++i) text += std::to_string(i) + ",x\n";
  TTableDriver& driver = Open(text, text);
  TTableSession& session = driver.Session();
  TTableFiltered& filtered = session.GetFiltered();
  TTableMap& map = session.GetMap();
  // One line of names and 999 lines of data.
  ASSERT_EQ(session.GetCount(0), 1000);

  // The pacing, on the ticks themselves.
  filtered.TimerEnable();
  std::vector<int> intervals;
  for (int tick = 1; tick <= 50; ++tick) {
    filtered.TimerTimer();
    intervals.push_back(filtered.TimerInterval());
  }
  filtered.TimerDisable();
  EXPECT_EQ(intervals[8], 250);
  EXPECT_EQ(intervals[9], 500);
  EXPECT_EQ(intervals[48], 4000);
  EXPECT_EQ(intervals[49], 8000);

  // The rows arrive a hundred at a time: one notice per tick, contiguous.
  std::vector<TFile2IntegerArray> rows;
  for (std::int32_t row = 0; row < map.GetCount(0); ++row)
    rows.push_back({map.GetConIndex(fsLeft, 0, row), map.GetConIndex(fsRight, 0, row)});
  {
    // The map is changed under the session's lock, here and below. The inner block releases it
    // before the filter is called.
    const std::scoped_lock lock(session.LockObject());
    map.DeleteEx(0, 0, map.GetCount(0));
  }
  // Lets the filter take in the emptied map and then clears its needs, so that the later rows
  // reach it through the ticks alone and not as a rebuild.
  filtered.AddNeeds(TableFilteredNeedBit(needFilteredMap));
  filtered.NeedsChanged(true);
  filtered.SetNeeds(0);
  EXPECT_EQ(session.GetCount(0), 0);
  TTableSessionTestCounter counter;
  session.OnCountChanged = VtMethod<&TTableSessionTestCounter::Counted>(&counter);
  for (std::int32_t at = 0; at < 1000; at += 100) {
    {
      const std::scoped_lock lock(session.LockObject());
      map.InsertEx(0, at, 100);
      // New rows get their lines while the lock is still held, so the filter does not meet rows
      // that are only half set up.
      for (std::int32_t i = at; i < at + 100; ++i)
        for (TFile2Side side : {fsLeft, fsRight}) map.SetConIndex(side, 0, i, rows[static_cast<std::size_t>(i)][side]);
    }
    filtered.TimerTimer();
  }
  // An ASSERT, because the loop below indexes the notices. The third one, for example, must be {0,
  // 200, 100}: sheet 0, first shown row 200, a hundred rows.
  ASSERT_EQ(counter.Notices.size(), 10u);
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(counter.Notices[static_cast<std::size_t>(i)], (std::array<std::int32_t, 3>{0, i * 100, 100}));
  EXPECT_EQ(session.GetCount(0), 1000);
}

TEST_F(TTableSessionTest, EditedHiddenRowsShowAndIndexOfFindsTheNearestShownRow)
{
  // No names: rows 1 and 3 differ, 0, 2 and 4 are the same.
  TTableDriver& driver = Open("1,a\n2,b\n3,c\n4,d\n5,e\n", "1,a\n2,x\n3,c\n4,y\n5,e\n");
  TTableSession& session = driver.Session();
  // Makes the first line data; otherwise it would be taken for names and the row numbers below
  // would not fit.
  for (TFileSide side : {fsLeft, fsRight}) session.GetCon(side)->SetFirstKindAlt(0, firstData);
  session.GetRules().SetAlignDef({.AlignKind = alignSmart, .NeverAlignDiffs = false, .SkewTolerance = 2000});
  ASSERT_TRUE(driver.Run(60000));
  session.GetState().SetDisplayFilter({showLeftMod, showRightMod, showDiffMod});
  // One tick applies the new filter without a run.
  session.GetFiltered().TimerTimer();
  TTableFiltered& filtered = session.GetFiltered();
  ASSERT_EQ(session.GetCount(0), 2);
  EXPECT_EQ(filtered.GetItems(0, 0), 1);
  EXPECT_EQ(filtered.GetItems(0, 1), 3);
  EXPECT_EQ(filtered.IndexOf(0, 0, true), 0);   // before the first shown row
  EXPECT_EQ(filtered.IndexOf(0, 4, false), 1);  // after the last: the last
  // Row 2 is hidden between shown rows 1 and 3. True picks the neighbour before it, at shown index
  // 0, and false the one after it, at 1. A row beyond either end gets the nearest end whatever the
  // flag would prefer, and a shown row gets its own index.
  EXPECT_EQ(filtered.IndexOf(0, 2, true), 0);
  EXPECT_EQ(filtered.IndexOf(0, 2, false), 1);
  EXPECT_EQ(filtered.IndexOf(0, 3, true), 1);

  TTableSessionTestCounter counter;
  session.OnCountChanged = VtMethod<&TTableSessionTestCounter::Counted>(&counter);
  bool lost = false;
  // The edit makes row 2 differ, so it has to appear between rows 1 and 3 at once, without a run
  // or a tick. The notice {0, 1, 1} says one row inserted at shown index 1 of sheet 0.
  session.GetMap().ModifyCell(fsLeft, 0, 2, 1, "changed", lost);
  ASSERT_EQ(session.GetCount(0), 3);
  EXPECT_EQ(filtered.GetItems(0, 1), 2);
  EXPECT_EQ(counter.Notices, (std::vector<std::array<std::int32_t, 3>>{{0, 1, 1}}));
}

TEST_F(TTableSessionTest, NoVerdictFromAPassThatFailedOrWasCancelled)
{
  // A side that does not load: no verdict, the reason passed on.
  TTableDriver driver;
  TTableSession& session = driver.Session();
  session.SetSpecs(fsLeft, File("here.csv", "a,b\n1,2\n"));
  session.SetSpecs(fsRight, Folder.File("missing.csv"));
  TJobContext context(nullptr);
  std::string error;
  // Called directly instead of through the driver, to get at both the result and the error text,
  // which must name the file that failed.
  EXPECT_FALSE(session.Generate(&context, genCompareFull, error));
  EXPECT_NE(error.find("missing.csv"), std::string::npos) << error;
  EXPECT_EQ(session.GetCompareStatus(false), fcsUnknownMod);
  EXPECT_EQ(session.ExitCode(), 100);

  // Cancelled midway: the rows aligned so far give no verdict.
  std::string big = "id,v\n";
  for (int i = 0; i < 300000; ++i) big += std::to_string(i) + ",v" + std::to_string(i % 7) + "\n";
  TTableDriver cancelled;
  // The only difference is the very last line. A verdict drawn from the rows done before the
  // cancelling could call the files the same, so the status has to stay unknown.
  cancelled.SetSpecs(File("big-l.csv", big), File("big-r.csv", big + "x,y\n"));
  cancelled.Session().ProcessChanges();
  ASSERT_EQ(cancelled.Session().JobStatus(), jcsRunning);
  cancelled.Session().CancelAndWaitFor();
  ASSERT_TRUE(cancelled.WaitIdle(60000));
  EXPECT_EQ(cancelled.Session().JobStatus(), jcsCancelled);
  EXPECT_EQ(cancelled.Session().GetCompareStatus(false), fcsUnknownMod);
  EXPECT_EQ(cancelled.Session().ExitCode(), 100);
  // The work not done stays noted as needs, so a later pass can take it up.
  EXPECT_NE(cancelled.Session().GetMap().Needs(), 0);
}

namespace {

// A session whose column visibility the test decides.
class TTableSessionTestColumns : public TTableCompareSession {
public:
  using TTableCompareSession::TTableCompareSession;
  // Jobs must end while this class is still whole: once its destructor is through, a call of
  // GetMapColVisible would reach the base class instead of the override.
  ~TTableSessionTestColumns() override { EndJobsForDestruction(); }
  bool GetMapColVisible(std::int32_t Sheet, std::int32_t MapCol) override
  {
    // Can only hide more: a column hidden by the base stays hidden. With Hidden at -1 the answer
    // is that of the base.
    return MapCol != Hidden && TTableCompareSession::GetMapColVisible(Sheet, MapCol);
  }
  std::int32_t Hidden = -1;
};

}  // namespace

TEST_F(TTableSessionTest, ColumnsAreRescannedFromTheFirstAfterTheirDifferencesChanged)
{
  TComponent owner(nullptr);
  // Declared after its owner and therefore destroyed before it.
  TTableSessionTestColumns session;
  session.SetViewOwner(&owner);
  session.SetSpecs(fsLeft, File("cols-l.csv", "a,b,c\n1,2,3\n"));
  session.SetSpecs(fsRight, File("cols-r.csv", "a,b,c\n1,2,4\n"));
  session.ProcessChanges();
  // The session runs without a driver here, so the test turns the main loop itself until no job is
  // running and no changes are being processed.
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return session.JobStatus() != jcsRunning && !session.ChangesContext(); }, 60000));
  ASSERT_EQ(session.GetColCount(0), 3);
  TTableSessionTestCounter counter;
  session.OnColCountChanged = VtMethod<&TTableSessionTestCounter::Counted>(&counter);
  // Changes the answer of the override without any notice, so the session cannot know that its
  // shown columns are out of date.
  session.Hidden = 1;
  session.GetFiltered().TimerTimer();
  EXPECT_EQ(session.GetColCount(0), 3);  // only new columns are examined
  // Makes the next tick start again from the first column. Column 1 then drops out, shown column 1
  // becomes map column 2, and a single notice reports one column removed at index 1.
  session.MapColDiffsChanged();
  session.GetFiltered().TimerTimer();
  EXPECT_EQ(session.GetColCount(0), 2);
  EXPECT_EQ(session.ToMapColIndex(0, 1), 2);
  EXPECT_EQ(counter.Notices, (std::vector<std::array<std::int32_t, 3>>{{0, 1, -1}}));
}
