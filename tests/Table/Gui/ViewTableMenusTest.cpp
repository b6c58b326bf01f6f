// The table view's header, details and sheet-tab menus, Align With and the
// column-handling dialogs, on real files and workbooks offscreen, dialogs
// answered from the queue.
#include "ViewTableTestFixture.h"

#include "DlgTableAlignDef.h"
#include "DlgTableColHandling.h"
#include "FrameFileSession.h"
#include "TableMapEdit.h"
#include "UiControls.h"
#include "UiMenus.h"
#include "UiSpeedBar.h"
#include "ViewFileSpecs.h"
#include "ViewTableEditor.h"
#include "ViewTableMenus.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <set>

namespace {

// ---------------------------------------------------------------------------
// The pure parts

struct TAlignWithCase {
  const char* Name;
  // Each entry is a pair {left index, right index}, and -1 means that side has no column in the
  // entry. {1, -1} is left column 1 standing alone.
  std::vector<TFile2IntegerArray> Before;
  TFile2Side Side;
  // Both count entries of Before, not columns of a file. In the "right empty removed" case, Picked
  // 1 means the entry {1, -1}, whose left column 1 moves to entry 0.
  std::int32_t Sel, Picked;
  std::vector<TFile2IntegerArray> After;
};

// The entry Sel keeps its column on Side and takes the other side's column from the entry Picked.
// What it gave up goes into Picked if Picked has no column left on Side, else into a new entry at
// the end. An entry left without columns is removed, so the list can grow by one, keep its length
// or shrink by one.
TEST(TableAlignWith, RePairsKeepingAppendingOrRemovingTheDisplacedEntry)
{
  const TAlignWithCase cases[] = {
      // Left 0 takes right 1; right 0 goes to an entry of its own.
      {"displaced appended", {{0, 0}, {1, 1}}, fsLeft, 0, 1, {{0, 1}, {1, -1}, {-1, 0}}},
      // Picked had only a right column and nothing was displaced: it goes.
      {"empty entry removed", {{0, -1}, {-1, 0}, {1, 1}}, fsLeft, 0, 1, {{0, 0}, {1, 1}}},
      // Picked had only a right column: it keeps the displaced one.
      {"displaced kept", {{0, 2}, {-1, 0}, {1, 1}}, fsLeft, 0, 1, {{0, 0}, {-1, 2}, {1, 1}}},
      // Picked keeps its left column, nothing displaced: nothing appended.
      {"nothing displaced", {{0, -1}, {1, 1}}, fsLeft, 0, 1, {{0, 1}, {1, -1}}},
      // The right side re-paired the same ways.
      {"right side", {{0, 0}, {1, 1}}, fsRight, 1, 0, {{-1, 0}, {0, 1}, {1, -1}}},
      {"right empty removed", {{-1, 0}, {1, -1}}, fsRight, 0, 1, {{1, 0}}},
      // Nothing to do.
      {"same entry", {{0, 0}, {1, 1}}, fsLeft, 1, 1, {{0, 0}, {1, 1}}},
      {"out of range", {{0, 0}}, fsLeft, 0, 3, {{0, 0}}},
  };
  // A new list for each case, because TableAlignWith changes the list in place. Expecting the
  // exact vector also fixes the order: the displaced entry comes last, and the untouched ones keep
  // their places.
  for (const TAlignWithCase& c : cases) {
    TTableAlignList list;
    list.Items = c.Before;
    TableAlignWith(list, c.Side, c.Sel, c.Picked);
    EXPECT_EQ(list.Items, c.After) << c.Name;
  }
}

// The input may come unsorted: {4, 0, 1} is read as 0, 1, 4 and gives "A:B,E". Two neighbours
// already make a run, and letters go on after Z, so {25, 26} is "Z:AA". No columns give an empty
// text.
TEST(TableColRunsName, RunsOfConsecutiveColumnsJoinFirstAndLast)
{
  const std::pair<std::vector<std::int32_t>, std::string> cases[] = {
      {{0}, "A"}, {{0, 1, 2, 4}, "A:C,E"}, {{4, 0, 1}, "A:B,E"}, {{1, 3, 5}, "B,D,F"}, {{25, 26}, "Z:AA"}, {{}, ""}};
  for (const auto& [cols, name] : cases) EXPECT_EQ(TableColRunsName(cols), name);
}

// A single ampersand in a menu caption marks the next letter as the shortcut, so names taken from
// files need it doubled to show as typed. The hint goes through GetLongHint because a bar within a
// sheet name must not be read as the divider between short and long hint.
TEST(TableMenuCaption, AmpersandsAreDoubledAndHintsKeepTheirBars)
{
  EXPECT_EQ(TableMenuCaption("R&D"), "R&&D");
  EXPECT_EQ(TableMenuCaption("&&"), "&&&&");
  EXPECT_EQ(TableMenuCaption("Sales"), "Sales");
  EXPECT_EQ(GetLongHint(TableMenuHint("Switches to \"a|b\" sheet.")), "Switches to \"a|b\" sheet.");
}

TEST(TableToleranceUnit, SecondsOpenInTheirLargestExactUnitAndComeBack)
{
  // The unit chosen is the largest that divides the seconds without a rest. 5400 is 1.5 hours, so
  // it opens as 90 minutes; 90000 is 25 hours but no whole number of days. 0 divides by every unit
  // and so opens as days.
  const std::tuple<std::int32_t, std::int32_t, TTableToleranceUnit> cases[] = {
      {0, 0, tolDays},        {90, 90, tolSeconds},   {120, 2, tolMinutes}, {5400, 90, tolMinutes},
      {7200, 2, tolHours},    {86400, 1, tolDays},    {3600 * 25, 25, tolHours}};
  for (const auto& [seconds, value, unit] : cases) {
    // No case expects -1, so a conversion that left the value unset would fail here.
    std::int32_t v = -1;
    TTableToleranceUnit u = tolSeconds;
    TableToleranceToUnit(seconds, v, u);
    EXPECT_EQ(v, value) << seconds;
    EXPECT_EQ(u, unit) << seconds;
    // The way back must give exactly the seconds put in, or opening and confirming a dialog would
    // change a stored tolerance.
    EXPECT_EQ(TableToleranceSeconds(v, u), seconds) << seconds;
  }
  // A count of days past the 32-bit range stops at its largest value.
  EXPECT_EQ(TableToleranceSeconds(999999999, tolDays), std::numeric_limits<std::int32_t>::max());
}

// ---------------------------------------------------------------------------
// Menus

struct TMenuEntry {
  std::string Caption;
  bool Checked = false;
  // Points into the menu that was listed. Captions and check marks are copies taken at that moment
  // and don't follow later changes to the menu.
  TMenuItem* Item = nullptr;
};

std::vector<TMenuEntry> MenuItemsOf(TMenuItem& Menu)
{
  std::vector<TMenuEntry> items;
  for (int i = 0; i < Menu.Count(); ++i) items.push_back({Menu.Items(i)->Caption(), Menu.Items(i)->Checked(), Menu.Items(i)});
  return items;
}

// Looks through the direct children only, so an entry of a submenu needs the submenu passed in.
// The caption must match exactly, with its ampersands and trailing dots, and the first match wins.
// Null means that the menu doesn't offer the item, which many tests here check for.
TMenuItem* FindItem(TMenuItem& Menu, const std::string& Caption)
{
  for (int i = 0; i < Menu.Count(); ++i)
    if (Menu.Items(i)->Caption() == Caption) return Menu.Items(i);
  return nullptr;
}

// Captions in menu order. A separator counts as an entry and reads "-", which the test for hidden
// columns relies on.
std::vector<std::string> CaptionsOf(TMenuItem& Menu)
{
  std::vector<std::string> captions;
  for (const TMenuEntry& item : MenuItemsOf(Menu)) captions.push_back(item.Caption);
  return captions;
}

// The header menu depends on the current selection, so tests select first and then ask for the
// menu.
void SelectCells(TTableEditor* Editor, TVtIntegerRange Rows, TVtIntegerRange Cols)
{
  Editor->Sel().SetRangesC(Rows, Cols, false);
  FvProcess();
}

// Each map row as "left|right" of the first cells ("-" for a missing side).
std::vector<std::string> MapRowsOf(TTableSession* Session, std::int32_t Sheet = 0)
{
  // The strings are copied while the session is locked, so the result stays valid after a
  // realignment and can be compared with a later call. Rows are counted in the map, not on
  // display; ToMapIndex leads from one to the other.
  std::vector<std::string> rows;
  Session->Lock();
  const TTableMap& map = Session->GetMap();
  for (std::int32_t row = 0; row < map.GetCount(Sheet); ++row) {
    std::string text;
    for (TFile2Side side : {fsLeft, fsRight}) {
      if (side == fsRight) text += '|';
      // A cell whose text is "-" would look like a gap, so test data must not use that text in its
      // first column. The result for a left m1 without a partner is "m1|-".
      text += map.GetMissing(side, Sheet, row) ? "-" : map.GetCellVal(side, Sheet, row, 0, true).Str;
    }
    rows.push_back(text);
  }
  Session->Unlock();
  return rows;
}

void HideQtMenus()
{
  // Hides each top-level Qt menu without destroying it, so the menu objects can still be filled
  // and read afterwards.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMenu*>(w)) w->hide();
  FvProcess();
}

}  // namespace

// The helpers bring a menu into the state it has when a user opens it and return its items, so
// tests can read or click entries without a visible popup. Take the menu from a new call after
// each change of selection, rules or sheets, since its content is made for the state at the time
// of the call.
class ViewTableMenusTest : public ViewTableTest {
protected:
  static TPopupMenu* Popup(TTableView* View, const char* Name)
  {
    // Gives null both for an unknown name and for a component of another class.
    return dynamic_cast<TPopupMenu*>(View->FindComponent(Name));
  }
  // The header menu as it opens for the current editor's selection.
  static TMenuItem& HeaderMenu(TTableView* View)
  {
    TPopupMenu* popup = Popup(View, "HeaderPopup");
    // Fills the menu for the current editor and its selection. Without this call the items would
    // still reflect an earlier state.
    View->HeaderListClick(popup);
    return *popup->Items();
  }
  // The sheet-tab menu as it opens on tab Tab (-1: away from the tabs).
  static TMenuItem& FooterMenu(TTableView* View, int Tab)
  {
    bool handled = false;
    const TRect last = View->Footer->TabRect(View->Footer->TabCount() - 1);
    // Only Left and Top of this rectangle are used below. With 40 here and 4 added at the click,
    // the point lies 44 to the right of the last tab, so the footer must be wider than that for
    // Tab -1 to hit it.
    const TRect r = Tab >= 0 ? View->Footer->TabRect(Tab) : TRect{last.Right + 40, last.Top, 0, 0};
    // The context popup comes before the list is filled: it settles which tab the menu is for, as
    // PopupTabIndex shows later with -1. The list click then builds the entries for that tab.
    View->Footer->DoContextPopup({r.Left + 4, r.Top + 4}, handled);
    HideQtMenus();
    View->FooterListClick(View->FooterPopup);
    return *View->FooterPopup->Items();
  }
  void WaitIdle(TCountedTableView* View)
  {
    // Both conditions hold as well when no job has started yet. A change that begins later, such
    // as one made by a dialog's OK, needs a wait of its own first, as the row alignment test does
    // with its rule.
    EXPECT_TRUE(FvUntil([View] {
      return View->DisabledCount() == 0 && View->GetSession()->GetAllJobStatus() != jcsRunning;
    }));
    FvProcess();
  }
  // Two workbooks: the left "R&D" then "Sales", the right "Sales" then "R&D"
  // (the workbook writer takes the names as XML text).
  TCountedTableView* OpenBooks()
  {
    // The two books hold the same sheets in opposite order. Paired by number, "R&D" therefore
    // meets "Sales" on both tabs, which gives the alignment tests something to put right.
    const std::vector<TTestXlsxSheet> left = {{"R&amp;D", {{"item", "cost"}, {"lab", "5"}}},
                                              {"Sales", {{"item", "price"}, {"pen", "2"}}}};
    const std::vector<TTestXlsxSheet> right = {{"Sales", {{"item", "price"}, {"pen", "2"}}},
                                               {"R&amp;D", {{"item", "cost"}, {"lab", "5"}}}};
    WriteTestXlsx(Files.File("left.xlsx"), left);
    WriteTestXlsx(Files.File("right.xlsx"), right);
    TCountedTableView* view = NewTableView();
    LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
    return view;
  }
};

TEST_F(ViewTableMenusTest, HeaderMenuChecksTheCommonKindOnly)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  struct TCase {
    TVtIntegerRange Cols;
    const char* Checked;  // nullptr: none of the three
  };
  // Column 3 becomes the unimportant one, so the cases below have a column of each kind: 0 is the
  // key, 1 and 2 are standard, 3 is unimportant. The rule takes effect with ProcessChanges, and
  // the menu is read after the resulting work is done.
  view->GetSession()->GetRules().SetColInsig(0, 3, true, false);
  view->GetSession()->ProcessChanges();
  WaitIdle(view);
  // A selection of mixed kinds checks nothing: {0, 1} joins key and standard, {2, 3} standard and
  // unimportant. {1, 2} covers two columns of one kind and keeps the check mark.
  const TCase cases[] = {{{0, 0}, "Key Column"}, {{1, 2}, "Standard Column"}, {{3, 3}, "Unimportant Column"},
                         {{0, 1}, nullptr},      {{2, 3}, nullptr}};
  for (const TCase& c : cases) {
    SelectCells(l, {1, 1}, c.Cols);
    TMenuItem& menu = HeaderMenu(view);
    for (const char* kind : {"Key Column", "Standard Column", "Unimportant Column"}) {
      TMenuItem* item = FindItem(menu, kind);
      ASSERT_NE(item, nullptr) << kind;
      // The null test has to come first, since a std::string must not be built from a null
      // pointer. For a mixed selection the expected value is thus false for all three kinds.
      EXPECT_EQ(item->Checked(), c.Checked && std::string(c.Checked) == kind) << kind << " " << c.Cols.Low;
    }
    // The command module's items stay, the view's own close the menu.
    EXPECT_NE(FindItem(menu, "Column Handling..."), nullptr);
    EXPECT_NE(FindItem(menu, "&Delete Column"), nullptr);
    EXPECT_EQ(CaptionsOf(menu).back(), "Hide Column");
  }
}

// An entry needs a single selected column with a name on the side to align, and some other column
// with a name on the opposite side. The files have no more than two columns, so each case fails or
// passes on one of these conditions.
TEST_F(ViewTableMenusTest, AlignColumnWithIsOfferedForOneColumnWithANameAndAnotherOpposite)
{
  // Left A and B, right A only.
  TCountedTableView* view = OpenPair("1,7\n2,8\n3,9\n", "7\n8\n9\n");
  ASSERT_NE(view, nullptr);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  TTableEditor* r = view->ActivateEditor(fsRight, false);
  struct TCase {
    TTableEditor* Editor;
    TVtIntegerRange Cols;
    bool Left, Right;
  };
  const TCase cases[] = {
      {l, {1, 1}, true, false},   // B has a left name, A a right one
      {l, {0, 0}, false, false},  // no other column has a right name
      {l, {0, 1}, false, false},  // two columns
      {r, {0, 0}, false, true},   // the right side's A, B has a left name
      {r, {1, 1}, false, false},  // B has no right name
  };
  for (const TCase& c : cases) {
    // The menu follows the current editor, so the case's side is made active before its cells are
    // selected.
    view->ActivateEditor(c.Editor->Side(), false);
    SelectCells(c.Editor, {0, 0}, c.Cols);
    TMenuItem& menu = HeaderMenu(view);
    EXPECT_EQ(FindItem(menu, "Align Left Column With") != nullptr, c.Left) << c.Editor->Side() << c.Cols.Low;
    EXPECT_EQ(FindItem(menu, "Align Right Column With") != nullptr, c.Right) << c.Editor->Side() << c.Cols.Low;
  }
  view->ActivateEditor(fsLeft, false);
  SelectCells(l, {0, 0}, {1, 1});
  TMenuItem* sub = FindItem(HeaderMenu(view), "Align Left Column With");
  ASSERT_NE(sub, nullptr);
  // B is the selected column itself and has no right name, which leaves A as the single choice.
  EXPECT_EQ(CaptionsOf(*sub), (std::vector<std::string>{"A"}));
}

TEST_F(ViewTableMenusTest, RePairedColumnsCompareAsOne)
{
  // The right side has the two columns the other way round.
  TCountedTableView* view = OpenPair("1,x\n2,y\n3,z\n", "x,1\ny,2\nz,3\n");
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableMap& map = session->GetMap();
  // Paired by number, the first row compares "1" with "x". This must differ at the start, or the
  // equality checked after re-pairing would prove nothing.
  ASSERT_NE(map.GetCellDiff(0, 0, 0, false), diffNo);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  SelectCells(l, {0, 0}, {0, 0});
  TMenuItem* sub = FindItem(HeaderMenu(view), "Align Left Column With");
  ASSERT_NE(sub, nullptr);
  TMenuItem* b = FindItem(*sub, "B");
  ASSERT_NE(b, nullptr);
  b->Click();
  WaitIdle(view);
  // Left A with right B; the left B and the right A on their own.
  ASSERT_EQ(map.GetColCount(0), 3);
  // Map column 0 now shows the right file's column 1. Map columns and file columns no longer have
  // the same numbers once a pairing is set.
  EXPECT_EQ(map.GetConColIndex(fsRight, 0, 0), 1);
  EXPECT_EQ(session->GetRules().GetCols()->GetAlignLists(0)->Items,
            (std::vector<TFile2IntegerArray>{{0, 1}, {1, -1}, {-1, 0}}));
  ASSERT_EQ(map.GetCount(0), 3);
  for (std::int32_t row = 0; row < 3; ++row) EXPECT_EQ(map.GetCellDiff(0, row, 0, false), diffNo) << row;
  // An explicit pairing: no alignment kind is checked.
  for (const char* kind : {"Align Columns by Number", "Align Columns by Left Name", "Align Columns by Right Name"})
    EXPECT_FALSE(FindItem(HeaderMenu(view), kind)->Checked()) << kind;
  // Back to pairing by number.
  FindItem(HeaderMenu(view), "Align Columns by Number")->Click();
  WaitIdle(view);
  // Null means that the sheet has no explicit pairing. Choosing an alignment kind has to drop the
  // list, or the list would go on overriding the kind.
  EXPECT_EQ(session->GetRules().GetCols()->GetAlignLists(0), nullptr);
  EXPECT_TRUE(FindItem(HeaderMenu(view), "Align Columns by Number")->Checked());
}

TEST_F(ViewTableMenusTest, HiddenColumnsAreOfferedBackOneByOneAndAll)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  EXPECT_EQ(FindItem(HeaderMenu(view), "Unhide Column"), nullptr);
  struct TCase {
    TVtIntegerRange Cols;
    std::vector<std::string> Offered;
  };
  // Hiding B, then what is shown as B and C (C and D before).
  const TCase cases[] = {{{1, 1}, {"B"}}, {{1, 2}, {"B", "C", "D", "-", "All"}}};
  for (const TCase& c : cases) {
    SelectCells(l, {1, 1}, c.Cols);
    FindItem(HeaderMenu(view), "Hide Column")->Click();
    WaitIdle(view);
    TMenuItem* unhide = FindItem(HeaderMenu(view), "Unhide Column");
    ASSERT_NE(unhide, nullptr);
    EXPECT_EQ(CaptionsOf(*unhide), c.Offered);
  }
  // Five columns less the three hidden. Each step below counts display columns again: 3 after C is
  // back, 5 after all are.
  EXPECT_EQ(session->GetColCount(0), 2);
  // One back, then all.
  FindItem(*FindItem(HeaderMenu(view), "Unhide Column"), "C")->Click();
  WaitIdle(view);
  EXPECT_EQ(session->GetColCount(0), 3);
  FindItem(*FindItem(HeaderMenu(view), "Unhide Column"), "All")->Click();
  WaitIdle(view);
  EXPECT_EQ(session->GetColCount(0), 5);
  EXPECT_EQ(FindItem(HeaderMenu(view), "Unhide Column"), nullptr);
}

// Miller, a separate program, joins the same data on "id", and its three sets of ids are compared
// with those of the view. The right file has its rows in another order, so pairing by position
// could not give this result.
TEST_F(ViewTableMenusTest, AKeyColumnFromTheMenuPairsRowsAsAJoinOnItDoes)
{
  const std::string left = "id,name\n1,apple\n2,banana\n3,cherry\n4,date\n";
  const std::string right = "id,name\n4,dates\n2,banana\n1,apple\n5,elder\n";
  TCountedTableView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  SelectCells(view->ActivateEditor(fsLeft, false), {1, 1}, {0, 0});
  FindItem(HeaderMenu(view), "Key Column")->Click();
  WaitIdle(view);
  EXPECT_TRUE(session->GetRules().GetCols()->GetIsKey(0, 0));
  // The pairs, and each side's unpaired ids, as Miller's join finds them.
  std::set<std::string> paired, leftOnly, rightOnly;
  for (const std::string& row : MapRowsOf(session)) {
    // A row reads "left|right", and the ids contain no bar, so the first bar splits it. "3|-"
    // becomes l "3" and r "-" and goes to leftOnly.
    const std::string l = row.substr(0, row.find('|')), r = row.substr(row.find('|') + 1);
    // The view shows the header line as a row, while Miller takes it as field names and doesn't
    // put it out.
    if (l == "id") continue;
    (l == "-" ? rightOnly : r == "-" ? leftOnly : paired).insert(l == "-" ? r : l);
    if (l != "-" && r != "-") {
      EXPECT_EQ(l, r);
    }
  }
  ASSERT_FALSE(VtWhich("mlr").empty()) << "Miller (mlr) is not installed (scripts/install-deps)";
  const std::string lPath = Files.File("left.csv"), rPath = Files.File("right.csv");
  // Builds "mlr --icsv --onidx join [Args] -j id -f left.csv then cut -f id right.csv". The file
  // after -f is the join's left side and the main input its right. The index output has no header
  // line, so each line is one id.
  const auto join = [&](std::vector<std::string> Args) {
    TMemoryStream out;
    TVtConsoleRunOptions options;
    // Ends a hanging program instead of letting it block the whole test run.
    options.TimeLimit = std::chrono::seconds(60);
    options.StdOut = &out;
    std::vector<std::string> argv{VtWhich("mlr"), "--icsv", "--onidx", "join"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    for (const char* a : {"-j", "id", "-f"}) argv.emplace_back(a);
    argv.push_back(lPath);
    for (const char* a : {"then", "cut", "-f", "id"}) argv.emplace_back(a);
    argv.push_back(rPath);
    VtRunConsoleArgv(argv, options);
    std::set<std::string> ids;
    std::string text(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
    for (std::size_t at = 0; at < text.size();) {
      // A last line without a line break ends at the size of the text, because find then returns
      // npos and min picks the size. The next start lies past the end and stops the loop.
      const std::size_t end = std::min(text.find('\n', at), text.size());
      if (end > at) ids.insert(text.substr(at, end - at));
      at = end + 1;
    }
    return ids;
  };
  EXPECT_EQ(paired, join({}));
  // --np leaves out the paired records, and --ul and --ur put out the unpaired ones of the left
  // and the right file. Here that is 3 for the left and 5 for the right.
  EXPECT_EQ(leftOnly, join({"--np", "--ul"}));
  EXPECT_EQ(rightOnly, join({"--np", "--ur"}));
  // Names the ids outright, since the comparisons above would also hold if both ways found
  // nothing.
  EXPECT_EQ(paired, (std::set<std::string>{"1", "2", "4"}));
}

TEST_F(ViewTableMenusTest, ANumericToleranceFromTheDialogMakesSmallDifferencesUnimportantWithoutRealigning)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  // Taken before the change: the tolerance may alter how cells compare but not which rows stand
  // side by side.
  const std::vector<std::string> rows = MapRowsOf(session);
  const int banana = RowOf(view, "2");
  // The display row is turned into a map row once and used again after the change, which works
  // because the rows aren't realigned.
  const std::int32_t mapRow = session->ToMapIndex(0, banana);
  ASSERT_EQ(session->GetMap().GetCellDiff(0, mapRow, 2, false), diffSig);
  SelectCells(view->ActivateEditor(fsLeft, false), {banana, banana}, {2, 2});
  TDvSessionAnswers answers;
  bool answered = false;
  // The answer has to be queued before the click that opens the dialog. The callback then presses
  // OK itself, after its edits.
  answers.Add("TTableColHandlingDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableColHandlingDialog&>(W);
    EXPECT_EQ(dialog.Caption(), "Column C Handling");
    EXPECT_TRUE(dialog.UseDefaultEdit->Checked());
    // The column's own fields count only with this box cleared; while it is checked, the dialog
    // returns the default handling.
    dialog.UseDefaultEdit->ClickChecked(false);
    dialog.NumToleranceEdit->SetFloatValue(0.1);
    answered = true;
    dialog.OkBtn->Click();
  });
  FindItem(HeaderMenu(view), "Column Handling...")->Click();
  // Waits for the dialog before waiting for the view: until OK is pressed no job runs, and the
  // view would already look idle.
  EXPECT_TRUE(FvUntil([&] { return answered; }));
  WaitIdle(view);
  EXPECT_DOUBLE_EQ(session->GetRules().GetCols()->GetHandlings(0, 2)->NumTolerance, 0.1);
  EXPECT_EQ(session->GetMap().GetCellDiff(0, mapRow, 2, false), diffInsig);
  EXPECT_EQ(MapRowsOf(session), rows) << "the rows stay as they were";
}

TEST_F(ViewTableMenusTest, SheetTabMenuRePairsSheetsAndDoublesAmpersandsInNames)
{
  TCountedTableView* view = OpenBooks();
  TTableSession* session = view->GetSession();
  ASSERT_EQ(session->GetSheetCount(), 2);
  ASSERT_TRUE(view->Footer->Visible());
  // The first tab pairs "R&D" with "Sales", so it has to count as changed. That makes the later
  // result without changes meaningful.
  ASSERT_NE(session->GetMap().GetSheetMod(0, false), modNo);
  TMenuItem& menu = FooterMenu(view, 0);
  TMenuItem* left = FindItem(menu, "Align Left Sheet With");
  ASSERT_NE(left, nullptr);
  // The submenu lists the right side's sheets other than the one already paired with this tab. The
  // caption doubles the ampersand, while the hint below shows the name with a single one.
  EXPECT_EQ(CaptionsOf(*left), (std::vector<std::string>{"R&&D"}));
  EXPECT_EQ(GetLongHint(FindItem(*left, "R&&D")->Hint()), "Aligns selected sheet with \"R&D\".");
  TMenuItem* select = FindItem(menu, "Select Sheet");
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(CaptionsOf(*select), (std::vector<std::string>{"R&&D/Sales", "Sales/R&&D"}));
  EXPECT_TRUE(FindItem(*select, "R&&D/Sales")->Checked());
  EXPECT_TRUE(FindItem(menu, "Align Sheets by Number")->Checked());
  EXPECT_NE(FindItem(menu, "Row Alignment..."), nullptr);
  FindItem(*left, "R&&D")->Click();
  WaitIdle(view);
  // Left R&D with right R&D: the same; both Sales on their own.
  EXPECT_EQ(session->GetMap().GetSheetNames(0), "R&D");
  EXPECT_EQ(session->GetMap().GetSheetMod(0, false), modNo);
  // Left sheet 0 is paired with right sheet 1, and the former partners follow as entries of their
  // own, the same scheme as for columns.
  EXPECT_EQ(session->GetRules().SheetAlignList().Items, (std::vector<TFile2IntegerArray>{{0, 1}, {1, -1}, {-1, 0}}));
  EXPECT_FALSE(FindItem(FooterMenu(view, 0), "Align Sheets by Number")->Checked());
  // Away from the tabs: the kinds and the sheet choice only.
  ASSERT_LT(view->Footer->TabRect(1).Right + 44, view->Footer->Width());
  EXPECT_EQ(FindItem(FooterMenu(view, -1), "Align Left Sheet With"), nullptr);
  EXPECT_EQ(view->Footer->PopupTabIndex(), -1);
  FindItem(FooterMenu(view, -1), "Align Sheets by Left Name")->Click();
  WaitIdle(view);
  // Picking an alignment kind clears the explicit list. The first tab still shows "R&D", now
  // because the names match.
  EXPECT_EQ(session->GetRules().SheetAlignList().Count(), 0);
  EXPECT_EQ(session->GetMap().GetSheetNames(0), "R&D");
  FindItem(*FindItem(FooterMenu(view, 0), "Select Sheet"), "Sales")->Click();
  EXPECT_EQ(view->CurSheetIndex(), 1);
}

TEST_F(ViewTableMenusTest, ASheetWithKeyColumnsOffersNoRowAlignmentItems)
{
  TCountedTableView* view = NewTableView();
  // The key is set before loading. It applies to the first sheet but not to the second, so one
  // book offers both cases.
  KeyFirstColumn(view);
  const std::vector<TTestXlsxSheet> book = {{"Keyed", {{"id", "v"}, {"1", "a"}}}, {"Plain", {{"id", "v"}, {"1", "b"}}}};
  WriteTestXlsx(Files.File("book.xlsx"), book);
  WriteTestXlsx(Files.File("book2.xlsx"), book);
  LoadTable(view, {{fsLeft, Files.File("book.xlsx")}, {fsRight, Files.File("book2.xlsx")}});
  for (const int tab : {0, 1}) {
    TMenuItem& menu = FooterMenu(view, tab);
    // Key columns decide by themselves how the rows pair, so the items for row alignment appear
    // for tab 1 only.
    EXPECT_EQ(FindItem(menu, "Row Alignment...") != nullptr, tab == 1) << tab;
    EXPECT_EQ(FindItem(menu, "Sort Rows Before Alignment") != nullptr, tab == 1) << tab;
  }
  FindItem(FooterMenu(view, 1), "Sort Rows Before Alignment")->Click();
  WaitIdle(view);
  EXPECT_TRUE(view->GetSession()->GetRules().GetAlignSort(1));
  EXPECT_TRUE(FindItem(FooterMenu(view, 1), "Sort Rows Before Alignment")->Checked());
}

TEST_F(ViewTableMenusTest, DetailsMenuLocksWhitespaceAndHides)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  ASSERT_NE(view, nullptr);
  TPopupMenu* popup = Popup(view, "DetailsEditPopup");
  ASSERT_NE(popup, nullptr);
  view->DetailsEditListClick(popup);
  ASSERT_FALSE(view->TableViewState()->ShowWS());
  // The starting value is read, not assumed, and the checks below ask just for its opposite after
  // the click.
  const bool locked = view->TableViewState()->Bools(TTableViewState::ipShowDetailsWS);
  TMenuItem* lock = FindItem(*popup->Items(), "Lock Visible &Whitespace");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Checked(), locked);
  lock->Click();
  FvProcess();
  EXPECT_EQ(view->TableViewState()->Bools(TTableViewState::ipShowDetailsWS), !locked);
  // The second argument picks the details editor. The setting has to reach that editor too, not
  // just the stored state.
  EXPECT_EQ(view->GetEditor(fsLeft, true)->ShowWS(), !locked);
  // The list is filled again before the check mark is read, as it is when the menu opens.
  view->DetailsEditListClick(popup);
  EXPECT_EQ(FindItem(*popup->Items(), "Lock Visible &Whitespace")->Checked(), !locked);
  // With white space shown everywhere, there is nothing to lock.
  view->TableViewState()->SetShowWS(true);
  view->DetailsEditListClick(popup);
  EXPECT_EQ(FindItem(*popup->Items(), "Lock Visible &Whitespace"), nullptr);
  FindItem(*popup->Items(), "&Hide Details")->Click();
  FvProcess();
  EXPECT_FALSE(view->GetShowDetails());
  EXPECT_FALSE(view->DetailsPanel->Visible());
}

TEST_F(ViewTableMenusTest, DetailsColumnsFitTheCurrentRowWhileAutoResizeIsOn)
{
  // A long name far below the rows the load measures.
  std::string csv = "id,name\n";
  for (int i = 1; i <= 70; ++i) csv += std::to_string(i) + "," + (i == 60 ? std::string(50, 'w') : "n") + "\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  TTableEditor* details = view->GetEditor(fsLeft, true);
  // The width from loading, when the long name in row 60 had not been measured. All later widths
  // are compared with it.
  const int narrow = l->GetColWidth(1);
  TPopupMenu* popup = Popup(view, "DetailsEditPopup");
  TMenuItem* item = FindItem(*popup->Items(), "&Auto Resize Columns to Fit");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->Checked());
  item->Click();
  WaitIdle(view);
  EXPECT_TRUE(view->TableViewState()->Bools(TTableViewState::ipDetailsColDetectSize));
  const int row60 = RowOf(view, "60");
  MoveTo(l, row60, 1);
  WaitIdle(view);
  // The details are measured after the row change and may finish later than the view's jobs, so
  // this waits for the width itself. The check is repeated below because the result of the wait
  // isn't used, and a failure there prints both widths.
  FvUntil([&] { return view->DetailsSizingItem < 0 && details->GetColWidth(1) > narrow; });
  EXPECT_GT(details->GetColWidth(1), narrow);
  EXPECT_EQ(l->GetColWidth(1), narrow) << "the main grids keep their widths";
  // Another row, its own widths; switched off, the columns' widths again.
  MoveTo(l, row60 + 1, 1);
  WaitIdle(view);
  FvUntil([&] { return view->DetailsSizingItem < 0 && details->GetColWidth(1) <= narrow; });
  EXPECT_LE(details->GetColWidth(1), narrow);
  // Back to the wide row before switching off. On any other row the details would already be
  // narrow, and the last check couldn't tell whether the switch had worked.
  MoveTo(l, row60, 1);
  WaitIdle(view);
  FvUntil([&] { return view->DetailsSizingItem < 0 && details->GetColWidth(1) > narrow; });
  item->Click();
  WaitIdle(view);
  EXPECT_FALSE(item->Checked());
  EXPECT_EQ(details->GetColWidth(1), narrow);
}

// ---------------------------------------------------------------------------
// Align With

namespace {

// Left: k, a1..a3, m1..m3 (rows 5 to 7), c1..c3, z. Right: k, a1..a3,
// c1..c3, d, m1, m2 (rows 9 and 10), z. The c rows pair, the m rows do not.
const std::string AlignLeft = "k\na1\na2\na3\nm1\nm2\nm3\nc1\nc2\nc3\nz\n";
const std::string AlignRight = "k\na1\na2\na3\nc1\nc2\nc3\nd\nm1\nm2\nz\n";

// The display rows whose numbers on Side run from First to Last.
TVtIntegerRange RowsNumbered(TTableSession* Session, TFile2Side Side, int First, int Last)
{
  // Both ends stay -1 if no row has the number. The range counts display rows, gaps between them
  // included, and First equal to Last gives a single row.
  TVtIntegerRange range{-1, -1};
  for (int row = 0; row < Session->GetCount(0); ++row) {
    // A gap has no row number on this side, so it is passed over before the number is asked for.
    if (Session->GetMissing(Side, 0, row)) continue;
    const int num = Session->GetNum(Side, 0, row);
    if (num == First) range.Low = row;
    if (num == Last) range.High = row;
  }
  return range;
}

// Empty while no marking is going on, which is how the tests see that it ended.
std::string PathText(TTableView* View, TFile2Side Side) { return View->Specs().InfoBars[Side]->SimpleText(); }

}  // namespace

TEST_F(ViewTableMenusTest, AlignWithMarkedRangesRealignsUndoesAndTellsInThePathBars)
{
  TCountedTableView* view = OpenPair(AlignLeft, AlignRight);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  const std::vector<std::string> before = MapRowsOf(session);
  ASSERT_EQ(before, (std::vector<std::string>{"k|k", "a1|a1", "a2|a2", "a3|a3", "m1|-", "m2|-", "m3|-", "c1|c1",
                                             "c2|c2", "c3|c3", "-|d", "-|m1", "-|m2", "z|z"}));
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  // Numbers 5 to 7 on the left are m1 to m3. The file's row numbers are used because gaps shift
  // the display rows.
  SelectCells(l, RowsNumbered(session, fsLeft, 5, 7), {0, 0});
  EXPECT_EQ(view->AlignWithState(), awMissing);
  Run(view, "AlignWith");
  // The first run of the command just marks the left rows. The rows move once the other side has a
  // selection and the alignment is started.
  EXPECT_EQ(view->AlignWithSides(), TFileSides{fsLeft});
  EXPECT_EQ(PathText(view, fsLeft), "Row 5 is marked");
  EXPECT_EQ(PathText(view, fsRight), "Select row(s) to align");
  EXPECT_TRUE(l->Disjoint());
  // The edit menu offers to cancel, the right side to mark.
  TMenuItem* edit = Popup(view, "EditPopup")->Items();
  view->EditPopupPopup(Popup(view, "EditPopup"));
  EXPECT_EQ(CaptionsOf(*edit)[0], "&Cancel \"Align With\"");
  TTableEditor* r = view->ActivateEditor(fsRight, false);
  // Numbers 9 and 10 on the right are m1 and m2, one row fewer than marked. The ranges may differ
  // in length: m3 ends up opposite a gap.
  SelectCells(r, RowsNumbered(session, fsRight, 9, 10), {0, 0});
  EXPECT_EQ(view->AlignWithState(), awReady);
  view->EditPopupPopup(Popup(view, "EditPopup"));
  EXPECT_EQ(CaptionsOf(*edit)[0], "&Align with Marked");
  // Return starts the realignment.
  ASSERT_TRUE(view->GetEditActive());
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  WaitIdle(view);
  // Each side keeps the order of its own file. On the left the m rows stand before the c rows, on
  // the right after them, so pairing the m rows forces the c rows apart. The rows before and
  // after, a1 to a3 and z, stay paired.
  const std::vector<std::string> aligned{"k|k", "a1|a1", "a2|a2", "a3|a3", "-|c1", "-|c2", "-|c3", "-|d",
                                         "m1|m1", "m2|m2", "m3|-", "c1|-",  "c2|-",  "c3|-",  "z|z"};
  EXPECT_EQ(MapRowsOf(session), aligned);
  EXPECT_TRUE(view->AlignWithSides().Empty());
  EXPECT_EQ(PathText(view, fsLeft), "");
  EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Align With");
  // The whole realignment is one step in the history: a single Undo restores all rows, and a
  // single Redo brings them back.
  Run(view, "Undo");
  EXPECT_EQ(MapRowsOf(session), before);
  Run(view, "Redo");
  EXPECT_EQ(MapRowsOf(session), aligned);
}

TEST_F(ViewTableMenusTest, EscapeAChangedRowCountOrAnotherSheetCancelsTheMarking)
{
  TCountedTableView* view = OpenPair(AlignLeft, AlignRight);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  // A gap on the left is marked as such.
  const int gap = RowsNumbered(session, fsRight, 8, 8).Low;
  SelectCells(l, {gap, gap}, {0, 0});
  Run(view, "AlignWith");
  EXPECT_EQ(PathText(view, fsLeft), "Gap is marked");
  ASSERT_TRUE(view->GetEditActive());
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_TRUE(view->AlignWithSides().Empty());
  EXPECT_EQ(PathText(view, fsRight), "");
  // While marking, the command's own key on the marked rows unmarks them.
  Run(view, "AlignWith");
  // VK_F1 + 6 is F7. The shortcut is checked first, so that the key press below is known to be the
  // command's own.
  ASSERT_EQ(view->FindAction("AlignWith")->ShortCut(), ShortCut(VK_F1 + 6, {}));
  EXPECT_TRUE(view->IsShortcut(VK_F1 + 6, {}));
  EXPECT_TRUE(view->AlignWithSides().Empty());
  // A row inserted, the mark set, the insertion undone: the rows changed.
  MoveTo(l, 2, 0);
  // The insertion exists just to be undone later. Undo then changes the number of rows under a
  // mark that was set in between, and the mark must go, since its rows may no longer be the ones
  // chosen.
  Run(view, "InsertItemAfter");
  SelectCells(l, {1, 1}, {0, 0});
  Run(view, "AlignWith");
  ASSERT_FALSE(view->AlignWithSides().Empty());
  Run(view, "Undo");
  EXPECT_TRUE(view->AlignWithSides().Empty());
  EXPECT_EQ(PathText(view, fsLeft), "");
}

TEST_F(ViewTableMenusTest, GoingToACellTheFilterHidesOnAnotherSheetSwitchesAndSaysSo)
{
  const std::vector<TTestXlsxSheet> left = {
      {"First", {{"a", "1"}, {"b", "2"}}},
      {"Second", {{"id", "x", "y"}, {"1", "p", "q"}, {"2", "p", "q"}, {"3", "p", "q"}, {"4", "p", "q"},
                  {"5", "p", "q"}, {"6", "p", "q"}, {"7", "p", "q"}, {"8", "p", "q"}, {"9", "p", "q"},
                  {"10", "p", "q"}, {"11", "p", "q"}, {"12", "p", "r"}}}};
  WriteTestXlsx(Files.File("left.xlsx"), left);
  // Both sides get the same book, so the sheets have no differences and the filter for differences
  // hides the row looked for.
  WriteTestXlsx(Files.File("right.xlsx"), left);
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  Run(view, "FavDiff");
  FvProcess();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  // Where the cursor stands on the other sheet just by switching to it.
  view->SetCurSheetIndex(1);
  // Records where the cursor lands after a plain switch of sheets. A failed jump must leave it in
  // that place and not move it to some other cell.
  const TVtInteger2Pos cur = l->CurPosC();
  view->SetCurSheetIndex(0);
  MoveTo(l, 1, 1);
  // The numbers count from 1: row 12, column 3 (C), sheet 2, which is index 1 below. The call
  // returns false because the cell can't be shown, yet it still switches the sheet.
  EXPECT_FALSE(view->GoToNum(fsLeft, 12, 3, 2));
  EXPECT_EQ(view->CurSheetIndex(), 1);
  EXPECT_EQ(Message(view), "Cell C12 hidden by display filter.");
  EXPECT_EQ(Grid(view, fsLeft)->CurPosC(), cur);
}

// ---------------------------------------------------------------------------
// The column-handling dialogs

namespace {

// Clicks the Qt button as a user would, so the dialog's handlers run. Qt ignores the click if the
// box is disabled.
void Tick(TUiCheckBox* Box) { static_cast<QAbstractButton*>(Box->Handle())->click(); }

// The order here must match the lists in the cases, which have no names for their places. The
// default dialog passes through here too, as it derives from this class.
std::vector<bool> EnabledOf(const TTableColHandlingDialog& D)
{
  return {D.AsTextEdit->Enabled(),       D.InsigEdit->Enabled(),      D.StrCaseInsigEdit->Enabled(),
          D.StrWSInsigEdit->Enabled(),   D.DateTimeToleranceEdit->Enabled(), D.DateTimeToleranceKindEdit->Enabled(),
          D.NumToleranceEdit->Enabled(), D.NumToleranceRelativeEdit->Enabled()};
}

}  // namespace

TEST_F(ViewTableMenusTest, ColumnDialogEnablesByKeyDefaultAndType)
{
  TTableHandling own;
  own.DateTimeTolerance = 5400;
  own.NumTolerance = 2.5;
  own.StrCaseInsig = true;
  // Differs from own in each field that matters, so the result tells which of the two the dialog
  // returned.
  TTableHandling stored;
  stored.Insig = true;
  stored.NumTolerance = 7;
  struct TCase {
    const char* Name;
    TTableHandlingEx Value;
    // An empty function leaves the dialog as it opened, and the result must then equal the
    // handling put in.
    std::function<void(TTableColHandlingDialog&)> Change;
    // type, unimportant, case, white space, date, date unit, number, relative
    std::vector<bool> Enabled;
  };
  // A key column keeps type, case and white space but loses the unimportant mark and the
  // tolerances. Text as type switches off the four date and number fields. An unimportant column
  // leaves just its type and its own box enabled.
  const std::vector<TCase> cases = {
      {"own", {false, false, own}, {}, {true, true, true, true, true, true, true, true}},
      {"key", {true, false, own}, {}, {true, false, true, true, false, false, false, false}},
      {"default", {false, true, own}, {}, {false, false, false, false, false, false, false, false}},
      {"text", {false, false, own}, [](TTableColHandlingDialog& D) { D.AsTextEdit->ChangeItemIndex(1); },
       {true, true, true, true, false, false, false, false}},
      {"unimportant", {false, false, own}, [](TTableColHandlingDialog& D) { Tick(D.InsigEdit); },
       {true, true, false, false, false, false, false, false}},
  };
  for (const TCase& c : cases) {
    TDvSessionAnswers answers;
    bool done = false;
    TTableHandlingEx result;
    answers.Add("TTableColHandlingDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableColHandlingDialog&>(W);
      EXPECT_EQ(dialog.Caption(), "Column A:C Handling") << c.Name;
      if (c.Change) c.Change(dialog);
      EXPECT_EQ(EnabledOf(dialog), c.Enabled) << c.Name;
      dialog.OkBtn->Click();
    });
    TTableColHandlingDialog::ShowModalAsyncEx(nullptr, "A:C", c.Value, stored, [&](bool Ok, const TTableHandlingEx& R) {
      // Set on OK only, so a dialog closed in another way lets the wait below run out.
      done = Ok;
      result = R;
    });
    ASSERT_TRUE(FvUntil([&] { return done; })) << c.Name;
    EXPECT_EQ(result.IsKey, c.Value.IsKey) << c.Name;
    // Use default returns the stored default, whatever the fields show.
    if (c.Value.UseDefault) {
      EXPECT_EQ(result.Handling, stored) << c.Name;
    } else if (!c.Change) {
      EXPECT_EQ(result.Handling, own) << c.Name;
    }
  }
  // Checking Use default shows the default; clearing it keeps that start.
  TDvSessionAnswers answers;
  bool done = false;
  TTableHandlingEx result;
  answers.Add("TTableColHandlingDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableColHandlingDialog&>(W);
    // The first tick loads the default into the fields, and the second makes them editable without
    // bringing the old values back. The column ends with a handling of its own that equals the
    // default.
    Tick(dialog.UseDefaultEdit);
    EXPECT_TRUE(dialog.InsigEdit->Checked());
    EXPECT_DOUBLE_EQ(dialog.NumToleranceEdit->FloatValue(), 7);
    Tick(dialog.UseDefaultEdit);
    EXPECT_TRUE(dialog.InsigEdit->Enabled());
    dialog.OkBtn->Click();
  });
  TTableColHandlingDialog::ShowModalAsyncEx(nullptr, "B", {false, false, own}, stored,
                                            [&](bool Ok, const TTableHandlingEx& R) {
                                              done = Ok;
                                              result = R;
                                            });
  ASSERT_TRUE(FvUntil([&] { return done; }));
  EXPECT_FALSE(result.UseDefault);
  EXPECT_EQ(result.Handling, stored);
}

TEST_F(ViewTableMenusTest, DefaultDialogHasNoKeyOrDefaultBoxAndItsTypeSitsHigher)
{
  TTableHandling value;
  value.DateTimeTolerance = 0;
  TDvSessionAnswers answers;
  int columnTypeTop = 0, defaultTypeTop = 0, columnKeyTop = 0, columnLabelTop = 0, defaultLabelTop = 0;
  answers.Add("TTableColHandlingDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableColHandlingDialog&>(W);
    // The column dialog is opened first just to measure its layout, then cancelled. The default
    // dialog is compared with these positions further down.
    columnTypeTop = dialog.AsTextEdit->Top();
    columnKeyTop = dialog.IsKeyEdit->Top();
    columnLabelTop = dialog.AsTextLbl->Top();
    dialog.CancelBtn->Click();
  });
  bool cancelled = false;
  TTableColHandlingDialog::ShowModalAsyncEx(nullptr, "A", {}, {}, [&](bool Ok, const TTableHandlingEx&) { cancelled = !Ok; });
  ASSERT_TRUE(FvUntil([&] { return cancelled; }));
  bool done = false;
  TTableHandling result;
  // Differs from the 0 expected at the end, so that 0 must have come from the dialog.
  result.DateTimeTolerance = -1;
  answers.Add("TTableDefaultColHandlingDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableDefaultColHandlingDialog&>(W);
    EXPECT_EQ(dialog.Caption(), "Default Column Handling");
    // The two boxes don't exist in this dialog, so code shared with the column dialog has to
    // expect null pointers for them.
    EXPECT_EQ(dialog.IsKeyEdit, nullptr);
    EXPECT_EQ(dialog.UseDefaultEdit, nullptr);
    EXPECT_EQ(dialog.FindComponent("IsKeyEdit"), nullptr);
    defaultTypeTop = dialog.AsTextEdit->Top();
    defaultLabelTop = dialog.AsTextLbl->Top();
    // A tolerance of 0 opens as 0 days.
    EXPECT_EQ(dialog.DateTimeToleranceEdit->Position(), 0);
    EXPECT_EQ(dialog.DateTimeToleranceKindEdit->ItemIndex(), tolDays);
    EXPECT_EQ(EnabledOf(dialog), (std::vector<bool>{true, true, true, true, true, true, true, true}));
    dialog.OkBtn->Click();
  });
  TTableDefaultColHandlingDialog::ShowModalAsyncEx(nullptr, value, [&](bool Ok, const TTableHandling& R) {
    done = Ok;
    result = R;
  });
  ASSERT_TRUE(FvUntil([&] { return done; }));
  EXPECT_EQ(result.DateTimeTolerance, 0);
  // Up by the distance from the key box to the type label (50 pixels in
  // the design): the type label stands where the key box was.
  EXPECT_EQ(columnTypeTop - defaultTypeTop, columnLabelTop - columnKeyTop);
  EXPECT_EQ(defaultLabelTop, columnKeyTop);
  EXPECT_NEAR(columnLabelTop - columnKeyTop, 50, 5);
}

TEST_F(ViewTableMenusTest, ToleranceOpensInItsLargestExactUnit)
{
  struct TCase {
    std::int32_t Seconds, Value;
    const char* Unit;
  };
  const TCase cases[] = {
      {90, 90, "seconds"}, {120, 2, "minutes"}, {5400, 90, "minutes"}, {7200, 2, "hours"}, {86400, 1, "days"}};
  for (const TCase& c : cases) {
    const std::int32_t seconds = c.Seconds, value = c.Value;
    const char* unit = c.Unit;
    TTableHandling handling;
    handling.DateTimeTolerance = seconds;
    TDvSessionAnswers answers;
    bool done = false;
    TTableHandling result;
    answers.Add("TTableDefaultColHandlingDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableDefaultColHandlingDialog&>(W);
      EXPECT_EQ(dialog.DateTimeToleranceEdit->Position(), value) << seconds;
      EXPECT_EQ(dialog.DateTimeToleranceKindEdit->Text(), unit) << seconds;
      dialog.OkBtn->Click();
    });
    TTableDefaultColHandlingDialog::ShowModalAsyncEx(nullptr, handling, [&](bool Ok, const TTableHandling& R) {
      done = Ok;
      result = R;
    });
    ASSERT_TRUE(FvUntil([&] { return done; })) << seconds;
    // Confirmed without an edit, the tolerance must come back as the same number of seconds.
    EXPECT_EQ(result.DateTimeTolerance, seconds);
  }
}

// "Row Alignment..." sets the tab's sheet's own definition or gives it the
// default again, and realigns; a sheet with key columns does not offer it.
TEST_F(ViewTableMenusTest, RowAlignmentFromTheSheetTabSetsTheSheetsDefinition)
{
  TFvShots shots;
  TCountedTableView* view = OpenBooks();
  TTableSession* session = view->GetSession();
  ASSERT_EQ(session->GetSheetCount(), 2);
  TDvSessionAnswers answers;
  answers.Add("TTableAlignDefDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableAlignDefDialog&>(W);
    EXPECT_EQ(dialog.Caption(), "Row Alignment");
    EXPECT_TRUE(dialog.UseDefaultEdit->Checked());
    EXPECT_FALSE(dialog.Frame->AlignNoneEdit->Enabled());
    dialog.UseDefaultEdit->ClickChecked(false);
    EXPECT_TRUE(dialog.Frame->AlignNoneEdit->Enabled());
    dialog.Frame->AlignNoneEdit->ClickChecked(true);
    // Every control shows within the dialog.
    const TControl* last = dialog.Frame->UseClosenessEdit;
    // The control's position is relative to the frame, so the frame's own top is added before
    // comparing with the button panel.
    EXPECT_LE(dialog.Frame->Top() + last->Top() + last->Height(), dialog.BtnPanel->Top());
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(dialog.Widget()->grab().toImage().save(shots.Folder + "/TableAlignDefDialog" +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    FvSetAppearance(*shots.Images, false);
    dialog.OkBtn->Click();
  });
  const TTableRules& rules = session->GetRules();
  // The sheets stand again once the realignment ran.
  const auto settled = [&] {
    // No answer left in the queue means that the dialog was opened and used. The number of tabs is
    // checked because they are missing for a while during the realignment.
    return answers.Answers.empty() && view->Footer->TabCount() == 2 && session->GetAllJobStatus() != jcsRunning;
  };
  FindItem(FooterMenu(view, 1), "Row Alignment...")->Click();
  // The rule is part of the wait, since the other conditions can hold before the new definition
  // has been set.
  EXPECT_TRUE(FvUntil([&] { return settled() && rules.GetAlignDefs(1)->AlignKind == alignNone; }));
  WaitIdle(view);
  EXPECT_EQ(rules.GetAlignDefs(1)->AlignKind, alignNone);
  // Compares addresses: a sheet without a definition of its own gets a pointer to the shared
  // default. Changing tab 1 must leave tab 0 on it.
  EXPECT_EQ(rules.GetAlignDefs(0), &rules.AlignDef());

  // Back to the default.
  answers.Add("TTableAlignDefDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableAlignDefDialog&>(W);
    EXPECT_FALSE(dialog.UseDefaultEdit->Checked());
    // The dialog opens with what the first round stored for the sheet, not with the default.
    EXPECT_TRUE(dialog.Frame->AlignNoneEdit->Checked());
    dialog.UseDefaultEdit->ClickChecked(true);
    dialog.OkBtn->Click();
  });
  FindItem(FooterMenu(view, 1), "Row Alignment...")->Click();
  EXPECT_TRUE(FvUntil([&] { return settled() && rules.GetAlignDefs(1) == &rules.AlignDef(); }));
  WaitIdle(view);

  TTableHandling handling;
  // Makes column 0 of the second sheet a key column. The item then disappears for that tab and
  // stays for the first one.
  session->GetRules().SetColHandlings(1, 0, &handling, true);
  session->ProcessChanges();
  EXPECT_TRUE(FvUntil(settled));
  WaitIdle(view);
  EXPECT_EQ(FindItem(FooterMenu(view, 1), "Row Alignment..."), nullptr);
  EXPECT_NE(FindItem(FooterMenu(view, 0), "Row Alignment..."), nullptr);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewTableMenusTest, Screenshots)
{
  TFvShots shots;
  const auto shotWithMenus = [&](TTableView* View, const QString& Name, bool Dark) {
    QWidget* window = View->GetForm()->Widget();
    // An open menu is a window of its own and isn't part of the grab, so each visible one is
    // painted on top, at its offset from the main window.
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMenu*>(w) && w->isVisible())
        painter.drawPixmap(w->geometry().topLeft() - window->geometry().topLeft(), w->grab());
    // The painter has to finish before the picture is saved, as it is still drawing on it until
    // then.
    painter.end();
    const QString path = shots.Folder + "/" + Name + (Dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
  };
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  SelectCells(l, {1, 1}, {1, 1});
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    view->PropsChanged(nullptr);
    FvProcess(60);
    const TPoint at = l->ClientToScreen({l->GetColWidth(0) + 60, 8});
    Popup(view, "HeaderPopup")->Popup(at.X, at.Y);
    FvProcess(100);
    shotWithMenus(view, "header-menu", dark);
    HideQtMenus();
  }
  // A marked range and the path bars.
  SelectCells(l, {2, 3}, {0, 0});
  Run(view, "AlignWith");
  view->ActivateEditor(fsRight, false);
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    view->PropsChanged(nullptr);
    FvProcess(80);
    shotWithMenus(view, "align-with-marked", dark);
  }
  // Ends the marking, which would otherwise still be active on this view after its pictures are
  // taken.
  view->AlignWithCancelClick(nullptr);
  FvSetAppearance(*shots.Images, false);

  TCountedTableView* book = OpenBooks();
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    book->PropsChanged(nullptr);
    FvProcess(60);
    const TRect r = book->Footer->TabRect(0);
    bool handled = false;
    book->Footer->DoContextPopup({r.Left + 4, r.Top + 4}, handled);
    // The context popup is needed to set the tab, but the menu it opens is hidden. It is opened
    // again below at a chosen place, 170 higher, for the picture.
    HideQtMenus();
    const TPoint at = book->Footer->ClientToScreen({r.Left + 4, r.Top + 4});
    book->FooterPopup->Popup(at.X, at.Y - 170);
    FvProcess(100);
    shotWithMenus(book, "sheet-tab-menu", dark);
    HideQtMenus();
  }
  FvSetAppearance(*shots.Images, false);

  // Both dialogs.
  TTableHandling handling;
  handling.DateTimeTolerance = 7200;
  handling.NumTolerance = 0.5;
  handling.StrWSInsig = true;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    TDvSessionAnswers answers;
    // Counts closed dialogs, 1 after the first and 2 after the second. Waiting for each count
    // keeps the two from being open at the same time.
    int closed = 0;
    const auto grab = [&](const char* Name) {
      // Name is captured by value because it is a parameter of grab, which has returned when the
      // callback runs. The other captures live until the end of the loop's pass.
      return [&, Name](TCustomForm& W) {
        FvProcess(40);
        const QString path = shots.Folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
        EXPECT_TRUE(W.Widget()->grab().toImage().save(path)) << path.toStdString();
        // The cast fits both dialogs, because the one for the default derives from the column
        // dialog. Cancel is enough, as just the picture matters.
        dynamic_cast<TTableColHandlingDialog&>(W).CancelBtn->Click();
      };
    };
    answers.Add("TTableColHandlingDialog", mrNone, grab("column-handling-dialog"));
    TTableColHandlingDialog::ShowModalAsyncEx(nullptr, "B:C", {true, false, handling}, {},
                                              [&](bool, const TTableHandlingEx&) { ++closed; });
    ASSERT_TRUE(FvUntil([&] { return closed == 1; }));
    answers.Add("TTableDefaultColHandlingDialog", mrNone, grab("default-column-handling-dialog"));
    TTableDefaultColHandlingDialog::ShowModalAsyncEx(nullptr, handling, [&](bool, const TTableHandling&) { ++closed; });
    ASSERT_TRUE(FvUntil([&] { return closed == 2; }));
  }
  // The appearance is shared by the whole program, so the light one is set again for whatever runs
  // next.
  FvSetAppearance(*shots.Images, false);
}
