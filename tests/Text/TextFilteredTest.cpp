// The displayed rows of a text session: the refresh with context rows and
// the closing end-of-file row, incremental refreshes and in-place rebuilds
// kept in step with a view through the batched count changes, gaps expanded
// and collapsed, section navigation, edits of the map, the refresh timer's
// back-off and its ticks from the plain main loop, and a job appending rows
// while the main thread refreshes.
#include "TextFiltered.h"

#include "TextTestSessions.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "TextSessionState.h"
#include "VtClasses.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Sessions of the tests

// Records the map rows to redraw instead of passing them on.
class TTextFilteredTestSession : public TVtPersistentOf<TTextFilteredTestSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextFilteredTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  void JobsCreate(TJobContext*, TJobOptions) override {}
  void MapRangeChanged(std::int32_t First, std::int32_t Last) override { MapRanges.emplace_back(First, Last); }

  std::vector<std::pair<std::int32_t, std::int32_t>> MapRanges;

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextFilteredTestMergeSession : public TVtPersistentOf<TTextFilteredTestMergeSession, TTextFilteredTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextFilteredTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TTextFilteredTestPatchSession : public TVtPersistentOf<TTextFilteredTestPatchSession, TTextFilteredTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextFilteredTestPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec TTextFilteredTestSession::ClassRec{
    VtClassRecInit<TTextFilteredTestSession>("TTextFilteredTestSession"),
    TextTestSessionInfo({"texttests.stextfilteredtest", "Test Text Rows"}, "Test Text Rows")};

constinit const TSessionClassRec TTextFilteredTestMergeSession::ClassRec{
    VtClassRecInit<TTextFilteredTestMergeSession>("TTextFilteredTestMergeSession"),
    TextTestSessionInfo({"texttests.stextfilteredmerge", "Test Text Rows Merge"}, "Test Text Rows Merge")
        .SetStateClass(&TTextMergeSessionState::ClassRec)
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetVerb(verbMerge)
        .SetFileSides({fsLeft, fsRight, fsCenter})};

constinit const TSessionClassRec TTextFilteredTestPatchSession::ClassRec{
    VtClassRecInit<TTextFilteredTestPatchSession>("TTextFilteredTestPatchSession"),
    TextTestSessionInfo({"texttests.stextfilteredpatch", "Test Text Rows Patch"}, "Test Text Rows Patch")
        .SetVerb(verbPatch)};

// Lines compare by their texts alone: equal texts are the same, others
// differ importantly; an empty line alone is no difference.
class TTextFilteredTestOps : public TTextMapLineOps {
public:
  TFileDiff CompareTo(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B, std::int32_t LineB) override
  {
    return A.GetStrW(LineA) == B.GetStrW(LineB) ? diffNo : diffSig;
  }
  TFileDiff OrphanOf(TTextConLineList& List, std::int32_t Line) override
  {
    return List.GetStrW(Line).empty() ? diffNo : diffSig;
  }
  bool GetIsSig(TTextConLineList& List, std::int32_t Line) override { return !List.GetStrW(Line).empty(); }
  void SegsReset(TTextConLineList&, std::int32_t) override {}
};

// The session's notices, and a view that follows the count changes of the
// displayed rows: a row it already had keeps its map row, a row inserted is
// unknown (-1) until the view reads it.
class TTextFilteredTestEvents {
public:
  void CountChanged(void*, TTextSessionScope Scope, std::int32_t Index, std::int32_t Amt)
  {
    Counts.emplace_back(Scope, Index, Amt);
    if (Scope != tsIn) return;
    if (Amt > 0)
      View.insert(View.begin() + Index, static_cast<std::size_t>(Amt), -1);
    else
      View.erase(View.begin() + Index, View.begin() + Index - Amt);
  }
  void RangeChanged(void*, TTextSessionScope Scope, std::int32_t Start, std::int32_t Stop)
  {
    Ranges.emplace_back(Scope, Start, Stop);
  }

  // The view reads every row; true when the rows it kept are the ones shown.
  bool ViewMatches(const TTextFiltered& Rows)
  {
    if (static_cast<std::int32_t>(View.size()) != Rows.Count()) return false;
    for (std::int32_t i = 0; i < Rows.Count(); ++i) {
      std::int32_t& row = View[static_cast<std::size_t>(i)];
      if (row >= 0 && row != Rows.GetItems(i)) return false;
      row = Rows.GetItems(i);
    }
    return true;
  }
  void ClearNotices()
  {
    Counts.clear();
    Ranges.clear();
  }

  std::vector<std::tuple<TTextSessionScope, std::int32_t, std::int32_t>> Counts, Ranges;
  std::vector<std::int32_t> View;
};

// A map from a pattern, one character per row: '.' the same line on every
// side, 'x' different lines on every side, '<' a line on the left only, '>'
// on the right only, 'c' on the center only, 'L' ('R') a line on every
// side that differs on the left (right) only; then the closing end-of-file
// row holding every side's empty last line. Every line is loaded first;
// the rows are appended up to RowsNow (-1: all), the rest with AppendRow,
// as an alignment job adds them.
class TTextFilteredTest : public ::testing::Test {
protected:
  template <typename Kind = TTextFilteredTestSession>
  TTextMap& Make(const std::string& Pattern, std::int32_t RowsNow = -1)
  {
    Session = std::make_unique<Kind>();
    if (Session->Supports(fsCenter)) Session->SetSpecs(fsCenter, "center.txt");
    Session->GetState().SetDisplayFilter({showLeftMod, showRightMod, showDiffMod, showConflict});
    TTextMap& map = Session->GetMap();
    if (!RealLines) map.SetLineOps(std::make_unique<TTextFilteredTestOps>());
    std::array<std::int32_t, 3> lines{0, 0, 0};
    Indices.clear();
    for (std::size_t r = 0; r <= Pattern.size(); ++r) {
      const char c = r < Pattern.size() ? Pattern[r] : 'E';
      std::array<std::int32_t, 3> indices{-1, -1, -1};
      const std::string same = "line " + std::to_string(r);
      for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
        if (!Session->Supports(side)) continue;
        const bool has = c == '.' || c == 'x' || c == 'E' || c == 'L' || c == 'R' || (c == '<' && side == fsLeft) ||
                         (c == '>' && side == fsRight) || (c == 'c' && side == fsCenter);
        if (!has) continue;
        TTextConLineList& list = Session->GetCon(side)->GetList2();
        if (c == 'E') {
          list.LoadAdd({}, leNone);
          map.SetEOFRow(side, static_cast<std::int32_t>(r));
        } else {
          const bool differs = c == 'x' || (c == 'L' && side == fsLeft) || (c == 'R' && side == fsRight);
          list.LoadAdd(differs ? same + " side " + std::to_string(side) : same, leLF);
        }
        indices[side] = lines[side]++;
      }
      Indices.push_back(indices);
    }
    if (RealLines)
      for (TFileSide side : {fsLeft, fsRight, fsCenter})
        if (Session->Supports(side)) {
          Session->GetCon(side)->GetList2().TokenizerInit(nullptr, 8);
          Session->GetCon(side)->GetList2().HandlingsInit();
        }
    const auto all = static_cast<std::int32_t>(Indices.size());
    for (std::int32_t r = 0; r < (RowsNow < 0 ? all : std::min(RowsNow, all)); ++r) AppendRow();
    Events = std::make_unique<TTextFilteredTestEvents>();
    Session->OnCountChanged = VtMethod<&TTextFilteredTestEvents::CountChanged>(Events.get());
    Session->OnRangeChanged = VtMethod<&TTextFilteredTestEvents::RangeChanged>(Events.get());
    Rows = &static_cast<TTextFiltered&>(Session->GetFiltered());
    return map;
  }
  // Appends the next row under the session lock.
  void AppendRow()
  {
    std::lock_guard lock(Session->LockObject());
    TTextMap& map = Session->GetMap();
    map.AddRow(Indices[static_cast<std::size_t>(map.Count())]);
  }
  TTextSessionState& State() { return Session->GetState(); }
  // Without notices: the tests say when the list rebuilds.
  void SetContext(bool Show, std::int32_t Rows)
  {
    State().SetBoolsEx(TTextSessionState::ipShowContext, Show);
    State().SetIntsEx(TTextSessionState::ipContextLines, Rows);
  }
  void SetCenterShown(bool Value) { State().SetBoolsEx(TTextSessionState::ipShowCenter, Value); }
  std::vector<std::int32_t> Shown() const
  {
    std::vector<std::int32_t> shown;
    for (std::int32_t i = 0; i < Rows->Count(); ++i) shown.push_back(Rows->GetItems(i));
    return shown;
  }
  // Asks for a rebuild and refreshes.
  void Rebuild()
  {
    Rows->ClearNeeds();
    Rows->AddNeeds(needFilteredItems);
    Rows->NeedsChanged(true);
    Rows->TimerTimer();
  }
  static std::vector<std::int32_t> Span(std::int32_t First, std::int32_t Last)
  {
    std::vector<std::int32_t> rows;
    for (std::int32_t r = First; r <= Last; ++r) rows.push_back(r);
    return rows;
  }

  std::unique_ptr<TTextFilteredTestSession> Session;
  std::unique_ptr<TTextFilteredTestEvents> Events;
  TTextFiltered* Rows = nullptr;
  std::vector<std::array<std::int32_t, 3>> Indices;
  // The line lists' own comparison (tokenizer and importance table built).
  bool RealLines = false;
};

// ---------------------------------------------------------------------------
// Refresh

TEST_F(TTextFilteredTest, RefreshShowsFilteredRowsWithContextAndTheClosingRow)
{
  using V = std::vector<std::int32_t>;
  struct TCase {
    const char* Pattern;
    bool ShowContext;
    std::int32_t Context;
    TFileShowConditions Filter;
    V Expected;
  } cases[] = {
      // Two empty files: only the closing row, shown.
      {"", false, 0, {showDiffMod}, {0}},
      // Nothing differs: nothing shown, the closing row neither.
      {"....", true, 3, {showDiffMod}, {}},
      // A changed last line brings the closing row along.
      {"...x", false, 0, {showDiffMod}, {3, 4}},
      {"...<", false, 0, {showLeftMod}, {3, 4}},
      // Context 3 around one changed row r: r - 3 to r + 3.
      {"......x.....", true, 3, {showDiffMod}, Span(3, 9)},
      // Context clipped at the top, and reaching the closing row.
      {".x....x..", true, 3, {showDiffMod}, Span(0, 9)},
      // Two changed rows 5 apart join into one block.
      {"....x....x.....", true, 3, {showDiffMod}, Span(1, 12)},
      // Seven apart leave a gap of one row.
      {"....x.......x....", true, 3, {showDiffMod}, [] { V v = Span(1, 7); V w = Span(9, 15); v.insert(v.end(), w.begin(), w.end()); return v; }()},
      // ShowContext off: no context.
      {"..x..", false, 3, {showDiffMod}, {2}},
      // A filter of showNoMod alone shows no context rows even with ShowContext.
      {"..x..", true, 3, {showNoMod}, {0, 1, 3, 4, 5}},
      // Only the kinds the filter holds.
      {".<.>.x", false, 0, {showRightMod}, {3}},
      // Unmodified rows with others, with and without context.
      {".<.>.x", false, 0, {showNoMod, showRightMod}, {0, 2, 3, 4}},
      {"..x....x..", true, 1, {showNoMod, showDiffMod}, Span(0, 10)},
      {"....<<....", true, 1, {showNoMod}, {0, 1, 2, 3, 6, 7, 8, 9, 10}},
  };
  for (const TCase& c : cases) {
    Make(c.Pattern);
    SetContext(c.ShowContext, c.Context);
    Session->GetState().SetDisplayFilter(c.Filter);
    Rows->TimerTimer();
    EXPECT_EQ(Shown(), c.Expected) << c.Pattern;
    EXPECT_EQ(Rows->MapCount(), static_cast<std::int32_t>(std::string(c.Pattern).size()) + 1) << c.Pattern;
    EXPECT_TRUE(Events->ViewMatches(*Rows)) << c.Pattern;
    // A second refresh without new rows changes nothing.
    Events->ClearNotices();
    Rows->TimerTimer();
    EXPECT_EQ(Shown(), c.Expected) << c.Pattern;
    EXPECT_TRUE(Events->Counts.empty()) << c.Pattern;
    // Rebuilt once the rows are classified (stretches of rows known the
    // same taken at once): the same rows.
    Rebuild();
    EXPECT_EQ(Shown(), c.Expected) << c.Pattern;
    EXPECT_TRUE(Events->ViewMatches(*Rows)) << c.Pattern;
  }
}

TEST_F(TTextFilteredTest, IncrementalRefreshesWhileRowsArriveEqualOneRefreshAtTheEnd)
{
  const std::string pattern = "..x.....x..x.........<<..>...........x.x..c...";
  for (std::size_t batch : {1u, 3u, 7u}) {
    for (bool context : {false, true}) {
      Make(pattern, 0);
      SetContext(context, 2);
      for (std::size_t r = 0; r <= pattern.size(); ++r) {
        AppendRow();
        if (r % batch == batch - 1) Rows->TimerTimer();
      }
      Rows->TimerTimer();
      const std::vector<std::int32_t> incremental = Shown();
      EXPECT_TRUE(Events->ViewMatches(*Rows));
      // The map count reached the views in steps that add up.
      std::int32_t mapCount = 0;
      for (const auto& [scope, index, amt] : Events->Counts)
        if (scope == tsMap) {
          EXPECT_EQ(index, mapCount);
          mapCount += amt;
        }
      EXPECT_EQ(mapCount, Rows->MapCount());

      Make(pattern);
      SetContext(context, 2);
      Rows->TimerTimer();
      EXPECT_EQ(incremental, Shown()) << "batch " << batch << " context " << context;
    }
  }
}

TEST_F(TTextFilteredTest, RebuildEditsTheListInPlaceAndReportsOnlyRowsThatComeAndGo)
{
  Make("......x..........x......x.");
  SetContext(true, 3);
  Rows->TimerTimer();
  ASSERT_TRUE(Events->ViewMatches(*Rows));
  // Fewer context rows: only removals, in batches, and the view keeps its rows.
  Events->ClearNotices();
  SetContext(true, 1);
  Rebuild();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{5, 6, 7, 16, 17, 18, 23, 24, 25, 26}));
  EXPECT_TRUE(Events->ViewMatches(*Rows));
  for (const auto& [scope, index, amt] : Events->Counts) EXPECT_LT(amt, 0);
  // Back to three: only insertions, each stretch of new rows reported once:
  // 3-4, then 8-9 and 14-15 (adjacent in the list), then 19-22.
  Events->ClearNotices();
  SetContext(true, 3);
  Rebuild();
  EXPECT_TRUE(Events->ViewMatches(*Rows));
  std::int32_t inserted = 0, notices = 0;
  for (const auto& [scope, index, amt] : Events->Counts) {
    EXPECT_EQ(scope, tsIn);
    EXPECT_GT(amt, 0);
    inserted += amt;
    ++notices;
  }
  EXPECT_EQ(inserted, 10);
  EXPECT_EQ(notices, 3);
  // Every row shown, then a filter that hides the same rows.
  Session->GetState().SetDisplayFilter({showNoMod, showDiffMod});
  Rebuild();
  EXPECT_EQ(Shown(), Span(0, 26));
  EXPECT_TRUE(Events->ViewMatches(*Rows));
  SetContext(false, 0);
  Session->GetState().SetDisplayFilter({showDiffMod});
  Rebuild();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{6, 17, 24}));
  EXPECT_TRUE(Events->ViewMatches(*Rows));
}

TEST_F(TTextFilteredTest, RefreshReportsRowsAnnouncedAsChangingAndRedrawsNewRows)
{
  Make("..x..xx", 5);
  Rows->AddNeeds(needFilteredMap);
  Rows->TimerTimer();
  Session->MapChanging(3);
  Session->MapChanging(4);
  Session->MapChanging(1);
  Events->ClearNotices();
  AppendRow();
  Rows->TimerTimer();
  EXPECT_EQ(Session->MapRanges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {3, 4}}));
  using T = std::tuple<TTextSessionScope, std::int32_t, std::int32_t>;
  EXPECT_EQ(Events->Counts, (std::vector<T>{{tsIn, 1, 1}, {tsMap, 5, 1}}));
  EXPECT_EQ(Events->Ranges, (std::vector<T>{{tsMap, 5, 5}, {tsIn, 1, 1}}));
  // Without needFilteredRefresh the new rows are not redrawn.
  Rows->ClearNeeds();
  Events->ClearNotices();
  AppendRow();
  Rows->TimerTimer();
  EXPECT_TRUE(Events->Ranges.empty());
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 5, 6}));
}

TEST_F(TTextFilteredTest, NeedsDropTheRowsOrAskForARebuild)
{
  Make(".x.x");
  Rows->TimerTimer();
  ASSERT_EQ(Rows->Count(), 3);
  Rows->ClearNeeds();
  // needFilteredItems alone keeps the rows until the next refresh.
  EXPECT_FALSE(Rows->AddNeeds(needFilteredItems));
  EXPECT_TRUE(Rows->AddNeeds(needFilteredItems));
  Rows->NeedsChanged(true);
  EXPECT_EQ(Rows->Count(), 3);
  // needFilteredMap brings the others and drops every row at once.
  Rows->ClearNeeds();
  Rows->AddNeeds(needFilteredMap);
  EXPECT_EQ(Rows->Needs(), (TTextFilteredNeeds{needFilteredMap, needFilteredRefresh, needFilteredItems}));
  Events->ClearNotices();
  Rows->NeedsChanged(true);
  EXPECT_EQ(Rows->Count(), 0);
  EXPECT_EQ(Rows->MapCount(), 0);
  using T = std::tuple<TTextSessionScope, std::int32_t, std::int32_t>;
  EXPECT_EQ(Events->Counts, (std::vector<T>{{tsIn, 0, -3}, {tsMap, 0, -5}}));
  Rows->TimerTimer();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{1, 3, 4}));
}

// ---------------------------------------------------------------------------
// Gaps

TEST_F(TTextFilteredTest, GapsExpandAndCollapseExactly)
{
  Make("...x....x..x...");
  Rows->TimerTimer();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{3, 8, 11}));
  struct TCase {
    std::int32_t I;
    TVtIntegerRange Range;
    TVtTriBoolean Marker;
    std::int32_t Size;
  } cases[] = {{0, {0, 2}, boolFalse, 3}, {1, {4, 7}, boolFalse, 4}, {2, {9, 10}, boolFalse, 2},
               // The closing row has no line of its own.
               {3, {12, 15}, boolFalse, 3}};
  for (const TCase& c : cases) {
    EXPECT_EQ(Rows->GetMapRange(c.I), c.Range) << c.I;
    EXPECT_EQ(Rows->GetGapExpanded(c.I), c.Marker) << c.I;
    EXPECT_EQ(Rows->GetGapSize(fsLeft, c.I), c.Size) << c.I;
  }
  // A hidden row above the first displayed row maps to row 0 both ways.
  EXPECT_EQ(Rows->IndexOf(1, true), 0);
  EXPECT_EQ(Rows->IndexOf(1, false), 0);
  EXPECT_EQ(Rows->IndexOf(5, true), 0);
  EXPECT_EQ(Rows->IndexOf(5, false), 1);
  EXPECT_EQ(Rows->IndexOf(14, false), 2);

  Rows->ToggleGapExpanded(1);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 11}));
  EXPECT_EQ(Rows->GetGapExpanded(1), boolTrue);
  EXPECT_EQ(Rows->GetGapSize(fsLeft, 1), -1);
  Rows->ToggleGapExpanded(0);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11}));
  ASSERT_EQ(Rows->ExpandedCount(), 2);
  EXPECT_EQ(Rows->Expanded(0), (TVtIntegerRange{0, 2}));
  // Collapsing removes exactly what expanding inserted.
  EXPECT_EQ(Rows->GetGapExpanded(3), boolUnknown);
  EXPECT_EQ(Rows->GetGapExpanded(4), boolTrue);
  Rows->ToggleGapExpanded(4);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{0, 1, 2, 3, 8, 11}));
  Rows->ToggleGapExpanded(0);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 8, 11}));
  EXPECT_EQ(Rows->ExpandedCount(), 0);
  EXPECT_TRUE(Events->ViewMatches(*Rows));
  // Nothing to expand between adjacent rows.
  Rows->ToggleGapExpanded(1);
  Rows->ToggleGapExpanded(1);
  Rows->ToggleGapExpanded(2);
  Rows->ToggleGapExpanded(2);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 8, 11}));
  // A refresh after an expansion keeps it; a rebuild drops it.
  Rows->ToggleGapExpanded(3);
  Rows->TimerTimer();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 8, 11, 12, 13, 14, 15}));
  Rebuild();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 8, 11}));
  EXPECT_TRUE(Events->ViewMatches(*Rows));
}

TEST_F(TTextFilteredTest, CenterOnlyGapsWithTheCenterHidden)
{
  // Rows 1-2 and 7-8 hold a line of the center only (deleted on both sides).
  Make<TTextFilteredTestMergeSession>(".ccx<.xccx");
  SetCenterShown(false);
  Rows->TimerTimer();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 6, 9, 10}));
  struct TCase {
    std::int32_t I;
    TVtTriBoolean Marker;
    std::int32_t LeftSize;
  } cases[] = {{0, boolFalse, 1}, {1, boolUnknown, -1}, {2, boolFalse, 1}, {3, boolUnknown, -1}};
  for (const TCase& c : cases) {
    EXPECT_EQ(Rows->GetGapExpanded(c.I), c.Marker) << c.I;
    EXPECT_EQ(Rows->GetGapSize(fsLeft, c.I), c.LeftSize) << c.I;
  }
  // Expanding a gap inserts only its rows that are not center-only rows.
  Rows->ToggleGapExpanded(0);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{0, 3, 4, 6, 9, 10}));
  EXPECT_EQ(Rows->GetGapExpanded(0), boolTrue);
  Rows->ToggleGapExpanded(0);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 6, 9, 10}));
  // A gap of center-only rows has nothing to expand.
  Rows->ToggleGapExpanded(3);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 6, 9, 10}));
  EXPECT_EQ(Rows->ExpandedCount(), 0);
  EXPECT_TRUE(Events->ViewMatches(*Rows));
  // With the center pane shown the same gap has its marker and sizes.
  SetCenterShown(true);
  Rebuild();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 6, 9, 10}));
  EXPECT_EQ(Rows->GetGapExpanded(3), boolFalse);
  EXPECT_EQ(Rows->GetGapSize(fsLeft, 3), 0);
  EXPECT_EQ(Rows->GetGapSize(fsCenter, 3), 2);
  Rows->ToggleGapExpanded(3);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{3, 4, 6, 7, 8, 9, 10}));
}

// ---------------------------------------------------------------------------
// Sections

TEST_F(TTextFilteredTest, SectionNavigation)
{
  // Rows 2-3 changed on the left, 4-5 on the right, 8-9 on the left (after
  // hidden rows), 12 on the right, 13 the closing row.
  Make<TTextFilteredTestMergeSession>("..LLRR..LL..R");
  Rows->TimerTimer();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{2, 3, 4, 5, 8, 9, 12, 13}));
  TTextMap& map = Session->GetMap();
  ASSERT_EQ(map.GetSectionKind2(3), sectLeft);
  ASSERT_EQ(map.GetSectionKind2(4), sectRight);
  struct TStartStop {
    std::int32_t I, Start, Stop;
  } spans[] = {{0, 0, 1}, {1, 0, 1}, {2, 2, 3}, {3, 2, 3}, {4, 4, 5}, {6, 6, 6}, {7, 7, 7}};
  for (const TStartStop& c : spans) {
    EXPECT_EQ(Rows->SectionStart(c.I), c.Start) << c.I;
    EXPECT_EQ(Rows->SectionStop(c.I), c.Stop) << c.I;
  }
  struct TNav {
    std::int32_t From;
    bool NextFound;
    std::int32_t Next;
    bool PrevFound;
    std::int32_t Prev;
  };
  const auto navigate = [&](const std::vector<TNav>& Navs, const char* Shown) {
    for (const TNav& c : Navs) {
      std::int32_t i = -5;
      EXPECT_EQ(Rows->NextDiffSection(i, c.From), c.NextFound) << Shown << c.From;
      if (c.NextFound) {
        EXPECT_EQ(i, c.Next) << Shown << c.From;
      }
      i = -5;
      EXPECT_EQ(Rows->PrevDiffSection(i, c.From), c.PrevFound) << Shown << c.From;
      if (c.PrevFound) {
        EXPECT_EQ(i, c.Prev) << Shown << c.From;
      }
    }
  };
  navigate({{-1, true, 0, false, -1}, {0, true, 2, false, -1}, {1, true, 2, false, -1}, {2, true, 4, true, 0},
            {4, true, 6, true, 2}, {6, false, 8, true, 4}, {7, false, 8, true, 6}, {8, false, 8, true, 6}},
           "changed rows: ");
  // Every row shown, the rows known the same between the sections passed
  // at once both ways.
  Session->GetState().SetDisplayFilter({showNoMod, showLeftMod, showRightMod, showDiffMod, showConflict});
  Rebuild();
  ASSERT_EQ(Shown(), Span(0, 13));
  navigate({{-1, true, 2, false, -1}, {0, true, 2, false, -1}, {2, true, 4, false, -1}, {4, true, 8, true, 2},
            {8, true, 12, true, 4}, {12, false, 14, true, 8}, {13, false, 14, true, 12}, {14, false, 14, true, 12}},
           "every row: ");
}

TEST_F(TTextFilteredTest, IntraLineDifferencesAcrossDisplayedRows)
{
  // Rows 2 and 5 differ ("line N side S": the side number at column 13);
  // the rows between them are hidden.
  RealLines = true;
  Make("..x..x.");
  Rows->TimerTimer();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{2, 5}));
  const TFileDiffs kinds{diffInsig, diffReplaced, diffSig};
  std::int32_t i = 0, column = 0;
  ASSERT_TRUE(Rows->NextDiffW(fsLeft, i, column, kinds));
  EXPECT_EQ(i, 0);
  const std::int32_t first = column;
  EXPECT_GT(first, 1);
  // On from there: the same place on the next displayed row, then none.
  ASSERT_TRUE(Rows->NextDiffW(fsLeft, i, column, kinds));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(column, first);
  EXPECT_FALSE(Rows->NextDiffW(fsLeft, i, column, kinds));
  EXPECT_EQ(i, 2);
  // Backwards from past the end: row 1, then row 0, then none.
  i = Rows->Count();
  ASSERT_TRUE(Rows->PrevDiffW(fsRight, i, column, kinds));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(column, first);
  ASSERT_TRUE(Rows->PrevDiffW(fsRight, i, column, kinds));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(Rows->PrevDiffW(fsRight, i, column, kinds));
  EXPECT_EQ(i, -1);
}

TEST_F(TTextFilteredTest, PatchRowsAndTheFileLinesTheirGapsHide)
{
  // Ten lines per side; the patch shows lines 3-4 and 8, each hunk after a
  // row without lines.
  TTextMap& map = Make<TTextFilteredTestPatchSession>("..........", 0);
  for (const std::array<std::int32_t, 3>& row :
       {std::array{-1, -1, -1}, std::array{3, 3, -1}, std::array{4, 4, -1}, std::array{-1, -1, -1},
        std::array{8, 8, -1}})
    map.AddRow(row);
  Rows->ProcessPatch();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(Rows->MapCount(), 5);
  EXPECT_TRUE(Events->Counts.empty());
  struct TCase {
    std::int32_t I, Size;
  } cases[] = {{0, 3}, {1, -1}, {2, 3}, {3, -1}};
  for (const TCase& c : cases) EXPECT_EQ(Rows->GetGapSize(fsLeft, c.I), c.Size) << c.I;
}

// ---------------------------------------------------------------------------
// Following edits of the map

TEST_F(TTextFilteredTest, EditsOfTheMapAreFollowedAtOnce)
{
  Make("..x...x...");
  Rows->TimerTimer();
  ASSERT_EQ(Shown(), (std::vector<std::int32_t>{2, 6}));
  // The jobs completed; the session passes the edits on.
  Rows->ClearNeeds();
  using T = std::tuple<TTextSessionScope, std::int32_t, std::int32_t>;
  // Two map rows inserted at row 4: shown, later rows moved down.
  Events->ClearNotices();
  Session->MapCountEdited(4, 2);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 4, 5, 8}));
  EXPECT_EQ(Rows->MapCount(), 13);
  EXPECT_EQ(Events->Counts, (std::vector<T>{{tsMap, 4, 2}, {tsIn, 1, 2}}));
  // Rows 4 to 8 removed: the three shown among them go.
  Events->ClearNotices();
  Session->MapCountEdited(4, -5);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Events->Counts, (std::vector<T>{{tsMap, 4, -5}, {tsIn, 1, -3}}));
  // Rows 1 to 3 changed in place: all shown; the one already shown redrawn.
  Events->ClearNotices();
  Session->MapRangeEdited(1, 3);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(Events->Counts, (std::vector<T>{{tsIn, 0, 1}, {tsIn, 2, 1}}));
  EXPECT_EQ(Events->Ranges, (std::vector<T>{{tsIn, 1, 1}, {tsMap, 1, 3}}));
  EXPECT_TRUE(Events->ViewMatches(*Rows));
}

// ---------------------------------------------------------------------------
// Refresh timer

TEST_F(TTextFilteredTest, RefreshIntervalBacksOffToEightSeconds)
{
  Make("x");
  EXPECT_EQ(Rows->TimerInterval(), 0);
  // The ticks run at these intervals: ten each at 250 to 4000 ms, then 8000.
  std::vector<int> expected;
  for (int ms : {250, 500, 1000, 2000, 4000})
    for (int k = 0; k < 10; ++k) expected.push_back(ms);
  for (int k = 0; k < 20; ++k) expected.push_back(8000);
  for (int round = 0; round < 2; ++round) {
    Rows->TimerEnable();
    EXPECT_TRUE(Rows->TimerEnabled());
    std::vector<int> intervals;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      intervals.push_back(Rows->TimerInterval());
      Rows->TimerTimer();
    }
    EXPECT_EQ(intervals, expected);
    EXPECT_EQ(Rows->Ticks(), -1);
    Rows->TimerDisable();
    EXPECT_FALSE(Rows->TimerEnabled());
  }
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(TTextFilteredTest, TimerRefreshesFromThePlainMainLoop)
{
  Make("..xx", 3);
  Rows->TimerEnable();
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return Rows->Count() == 1; }, 5000));
  AppendRow();
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return Rows->Count() == 2; }, 5000));
  Rows->TimerDisable();
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 3}));
}

// ---------------------------------------------------------------------------
// A job appending rows

TEST_F(TTextFilteredTest, RowsFollowAJobAppendingUnderTheSessionLock)
{
#ifdef DV_SANITIZED_TESTS
  constexpr std::int32_t lines = 3000;
#else
  constexpr std::int32_t lines = 20000;
#endif
  std::string pattern;
  for (std::int32_t r = 0; r < lines; ++r) pattern += (r * 7919) % 13 == 0 ? 'x' : (r % 101 == 0 ? '<' : '.');
  for (bool context : {false, true}) {
    Make(pattern, 0);
    SetContext(context, 2);
    Rows->AddNeeds(needFilteredMap);
    std::atomic<bool> done{false};
    std::thread job([&] {
      for (std::int32_t r = 0; r <= lines; ++r) {
        AppendRow();
        // The conflict update announces rows about to change.
        if (r % 97 == 0) Session->MapChanging(r);
      }
      done = true;
    });
    while (!done) {
      Rows->TimerTimer();
      // Rows below the published count are read without the lock.
      for (std::int32_t i = std::max(0, Rows->Count() - 5); i < Rows->Count(); ++i)
        (void)Session->GetMap().GetCanShow(Rows->GetItems(i));
      std::this_thread::yield();
    }
    job.join();
    Rows->TimerTimer();
    const std::vector<std::int32_t> followed = Shown();
    EXPECT_TRUE(Events->ViewMatches(*Rows));
    for (std::size_t k = 1; k < followed.size(); ++k) ASSERT_LT(followed[k - 1], followed[k]);

    Make(pattern);
    SetContext(context, 2);
    Rows->TimerTimer();
    EXPECT_EQ(followed, Shown()) << "context " << context;
  }
}
