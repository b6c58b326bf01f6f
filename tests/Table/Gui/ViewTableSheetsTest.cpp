// The table view's sheets, status texts, info bars, thumbnail and kept
// positions on real CSV files and workbooks, offscreen: the footer by the
// sides' kinds and its scroll-button images, the frozen names row, the cell
// names and row status, the difference rows over all sheets, "Modified" and
// "Editing disabled", the format and first-line items with the first-line
// drop-down, the thumbnail's gutter colour and click target, the position
// kept across a reload by another process, and screenshots in the light and
// dark appearance.
#include "ViewTableTestFixture.h"

#include "UiMenus.h"
#include "UiSpeedBar.h"
#include "UiThumbnail.h"

#include <sstream>

namespace {

// A comma-separated file of Rows rows under a names line: row i holds
// "i,name<i>,<i*10>".
std::string LongCsv(int Rows, int ChangedRow = -1)
{
  std::ostringstream out;
  out << "id,name,amount\n";
  for (int i = 1; i <= Rows; ++i) out << i << ",name" << i << "," << (i == ChangedRow ? i * 10 + 1 : i * 10) << "\n";
  return out.str();
}

}  // namespace

class ViewTableSheetsTest : public ViewTableTest {
protected:
  // Runs Reload and waits for the jobs it starts.
  static void Reload(TCountedTableView* View)
  {
    const int finished = View->Finished;
    Run(View, "Reload");
    EXPECT_TRUE(FvUntil([View, finished] { return View->Finished > finished; }));
    FvUntil([View] { return View->GetSession()->GetAllJobStatus() != jcsRunning; });
    FvProcess();
  }

  static std::string StatusText(TTableView* View, int Panel) { return View->StatusBar->Panels().Items(Panel)->Text(); }
};

// ---------------------------------------------------------------------------
// Pure rules

TEST(TableFooterScrollImage, StrongestHiddenModificationPicksTheImage)
{
  struct TCase {
    int Side;
    std::vector<TFile2Mod> Mods;
    int Image;
  };
  const TCase cases[] = {
      {0, {}, 7},
      {1, {}, 8},
      {0, {modNo, modUnknown}, 7},
      {0, {modInsigLeft}, 2},
      {1, {modInsigRight, modInsigDiff}, 6},
      {0, {modInsigDiff, modSigRight}, 10},
      {1, {modSigLeft, modSigDiff, modInsigLeft}, 14},
      // Equal ranks keep the first: left and right orphans share one image.
      {0, {modSigRight, modSigLeft}, 10},
  };
  for (const TCase& c : cases) EXPECT_EQ(TableFooterScrollImage(c.Side, c.Mods), c.Image) << c.Side << c.Mods.size();
}

TEST(TableThumbnailRowOf, ClickBetweenShownRowsTakesTheNearerTheLaterOnATie)
{
  // Display rows show map rows 0, 4, 10 and 11.
  const std::vector<std::int32_t> shown = {0, 4, 10, 11};
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0}, {1, 0}, {2, 1},  // 2 lies at the same distance from 0 and 4: the later
      {3, 1}, {4, 1}, {6, 1}, {7, 2},  // 7 is as near 4 as 10: the later
      {8, 2}, {11, 3}, {12, 3}, {40, 3}};
  for (const auto& [target, row] : cases) EXPECT_EQ(TableThumbnailRowOf(shown, target), row) << target;
  EXPECT_EQ(TableThumbnailRowOf({}, 5), 0);
  // All shown rows before the target: the target clamped to the last row.
  EXPECT_EQ(TableThumbnailRowOf({0, 1, 2}, 2), 2);
}

// ---------------------------------------------------------------------------
// Footer

TEST_F(ViewTableSheetsTest, FooterShowsForWorkbooksEvenWithOneSheetAndImagesEachTab)
{
  // Two delimited files: no footer.
  TCountedTableView* csv = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(csv, nullptr);
  EXPECT_FALSE(csv->Footer->Visible());
  csv->GetForm()->Close();
  FvProcess();

  // A workbook on one side, with a single sheet: the footer shows its tab.
  WriteTestXlsx(Files.File("one.xlsx"), {{"Only", {{"a", "b"}, {"1", "2"}}}});
  TCountedTableView* one = NewTableView();
  LoadTable(one, {{fsLeft, Files.File("one.xlsx")}, {fsRight, Write("one.csv", "a,b\n1,3\n")}});
  EXPECT_TRUE(one->Footer->Visible());
  EXPECT_EQ(one->Footer->TabCount(), 1);
  one->GetForm()->Close();
  FvProcess();

  // Three sheets: one tab each, imaged by the sheet's modification.
  const std::vector<TTestXlsxSheet> left = {
      {"Same", {{"k", "v"}, {"a", "1"}}}, {"Changed", {{"k", "v"}, {"a", "1"}}}, {"Grown", {{"k", "v"}, {"a", "1"}}}};
  const std::vector<TTestXlsxSheet> right = {{"Same", {{"k", "v"}, {"a", "1"}}},
                                             {"Changed", {{"k", "v"}, {"a", "2"}}},
                                             {"Grown", {{"k", "v"}, {"a", "1"}, {"b", "2"}}}};
  WriteTestXlsx(Files.File("left.xlsx"), left);
  WriteTestXlsx(Files.File("right.xlsx"), right);
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  ASSERT_EQ(view->Footer->TabCount(), 3);
  EXPECT_EQ(view->Footer->TabText(2), "Grown");
  EXPECT_EQ(view->Footer->TabImageIndex(0), -1);
  EXPECT_EQ(view->Footer->TabImageIndex(1), TableHeaderImageOf(modSigDiff));
  EXPECT_EQ(view->Footer->TabImageIndex(2), TableHeaderImageOf(modSigDiff));
  // One difference row in each of two sheets, counted over all of them.
  EXPECT_EQ(StatusText(view, 0), "2 difference row(s)");
  // A workbook cannot be written back: both sides say so.
  for (TFile2Side side : {fsLeft, fsRight})
    EXPECT_EQ(Grid(view, side)->StatusPanels().Items(1)->Text(), "Editing disabled") << side;
  // Choosing a tab makes it the current sheet.
  view->Footer->SetActiveTabIndex(2);
  view->FooterChange(nullptr);
  EXPECT_EQ(view->CurSheetIndex(), 2);
  EXPECT_EQ(Grid(view, fsRight)->ItemCount(), 3);
}

TEST_F(ViewTableSheetsTest, ASignificantSheetScrolledOutOnTheLeftImagesTheLeftButton)
{
  std::vector<TTestXlsxSheet> left, right;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Sheet number " + std::to_string(i + 1);
    left.push_back({name, {{"k", "v"}, {"a", "1"}}});
    right.push_back({name, {{"k", "v"}, {"a", i == 0 ? "2" : "1"}}});
  }
  WriteTestXlsx(Files.File("left.xlsx"), left);
  WriteTestXlsx(Files.File("right.xlsx"), right);
  TCountedTableView* view = NewTableView(600, 400);
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  ASSERT_EQ(view->Footer->TabCount(), 12);
  ASSERT_LT(view->Footer->VisibleTabs(), 12);
  // All same sheets hidden on the right: the plain image.
  EXPECT_EQ(view->Footer->ScrollImageIndex(1), 8);
  view->Footer->CmdScrollBy(3);
  FvProcess();
  ASSERT_GT(view->Footer->FirstTab(), 0);
  EXPECT_EQ(view->Footer->ScrollImageIndex(0), 13);
  view->Footer->CmdScrollBy(-view->Footer->FirstTab());
  FvProcess();
  EXPECT_EQ(view->Footer->ScrollImageIndex(0), 7);
}

// ---------------------------------------------------------------------------
// Status texts and info bars

TEST_F(ViewTableSheetsTest, NamesRowFreezesAndStatusNamesTheCellAndTheRow)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  for (TFile2Side side : {fsLeft, fsRight}) EXPECT_EQ(Grid(view, side)->FrozenItemCount(), 1) << side;
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  // A row only on the left: no cell on the right.
  MoveTo(left, RowOf(view, "3"), 1);
  EXPECT_EQ(Grid(view, fsLeft)->StatusPanels().Items(0)->Text(), "B4");
  EXPECT_EQ(Grid(view, fsRight)->StatusPanels().Items(0)->Text(), "");
  const std::string orphan = StatusText(view, 1);
  EXPECT_FALSE(orphan.empty());
  MoveTo(left, RowOf(view, "1"), 0);
  EXPECT_EQ(Grid(view, fsRight)->StatusPanels().Items(0)->Text(), "A2");
  EXPECT_NE(StatusText(view, 1), orphan);
  // Four rows differ: the changed two and one orphan on each side.
  EXPECT_EQ(StatusText(view, 0), "4 difference row(s)");

  // An edit marks its side as modified.
  EXPECT_EQ(Grid(view, fsLeft)->StatusPanels().Items(1)->Text(), "");
  bool lost = false;
  view->GetSession()->ModifyCell(fsLeft, 0, TVtInteger2Pos{RowOf(view, "1"), 1}, "apricot", lost);
  view->GetSession()->ProcessChanges();
  FvUntil([view] { return view->GetSession()->GetAllJobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(Grid(view, fsLeft)->StatusPanels().Items(1)->Text(), "Modified");
  EXPECT_EQ(Grid(view, fsRight)->StatusPanels().Items(1)->Text(), "");
}

TEST_F(ViewTableSheetsTest, InfoBarsTellFormatAndFirstLineWhichItsDropDownOverrides)
{
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Write("left.csv", LeftCsv)}, {fsRight, Write("right.txt", "id;name\n1;apple\n2;pear\n")}});
  TUiSpeedBar* leftBar = view->Specs().InfoBars[fsLeft];
  TUiSpeedBar* rightBar = view->Specs().InfoBars[fsRight];
  ASSERT_NE(leftBar, nullptr);
  ASSERT_GE(leftBar->Count(), TableInfoCount);
  EXPECT_EQ(leftBar->Text(TableInfoFmt), "Comma");
  EXPECT_EQ(rightBar->Text(TableInfoFmt), "Semicolon");
  for (TUiSpeedBar* bar : {leftBar, rightBar}) {
    EXPECT_EQ(bar->Text(TableInfoFirstKind), "Column Names");
    const std::string rgn = bar->Text(TableInfoRgn);
    EXPECT_TRUE(rgn == "MDY" || rgn == "DMY" || rgn == "YMD") << rgn;
  }
  ASSERT_TRUE(leftBar->AllowDropdown(TableInfoFirstKind));

  // The drop-down offers the three choices, the side's override checked.
  view->SpecInfoFirstKindListClick(leftBar);
  TMenuItem& menu = *view->Specs().InfoPopup->Items();
  ASSERT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Items(0)->Caption(), "Don't Override");
  EXPECT_EQ(menu.Items(1)->Caption(), "Column Names");
  EXPECT_EQ(menu.Items(2)->Caption(), "Cell Data");
  EXPECT_TRUE(menu.Items(0)->Checked());
  // Cell Data on the left: its first line becomes a row of data.
  const int finished = view->Finished;
  menu.Items(2)->Click();
  FvUntil([view, finished] { return view->Finished > finished; });
  FvUntil([view] { return view->GetSession()->GetAllJobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(leftBar->Text(TableInfoFirstKind), "Cell Data");
  EXPECT_EQ(rightBar->Text(TableInfoFirstKind), "Column Names");
  EXPECT_EQ(view->GetSession()->GetMap().GetColNameSides(0) & 1, 0);
  view->SpecInfoFirstKindListClick(leftBar);
  EXPECT_TRUE(view->Specs().InfoPopup->Items()->Items(2)->Checked());
}

// ---------------------------------------------------------------------------
// Thumbnail

TEST_F(ViewTableSheetsTest, ThumbnailRunWithAnUnsavedEditTakesTheEditedGutterColour)
{
  TCountedTableView* view = OpenPair(LongCsv(20), LongCsv(20, 12));
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  auto edit = [&](int Row, const std::string& Text) {
    bool lost = false;
    session->ModifyCell(fsRight, 0, TVtInteger2Pos{Row, 1}, Text, lost);
    session->ProcessChanges();
    FvUntil([session] { return session->GetAllJobStatus() != jcsRunning; });
    FvProcess();
  };
  // Row 3 edited and saved, row 6 edited since.
  edit(3, "three");
  std::string error;
  session->ConSave(error, fsRight, session->GetSpecs(fsRight), false, false, nullptr);
  ASSERT_EQ(error, "");
  FvUntil([session] { return session->GetAllJobStatus() != jcsRunning; });
  FvProcess();
  edit(6, "six");
  const TFileColors& colors = GetFileColors();
  auto gutter = [&](std::int64_t First, std::int64_t Last) {
    TUiThumbnailColors out{};
    view->ThumbnailLock(nullptr);
    view->ThumbnailGetColors(nullptr, First, Last, out);
    view->ThumbnailUnlock(nullptr);
    return out;
  };
  EXPECT_EQ(gutter(0, 20)[0], colors.GetViewColors(fiEdited));
  EXPECT_EQ(gutter(2, 4)[0], colors.GetViewColors(fiSaved));
  EXPECT_EQ(gutter(8, 10)[0], colors.GetViewColors(fiGutterBG));
  // The changed row colours both sides; a same run colours neither.
  const TUiThumbnailColors changed = gutter(12, 12), same = gutter(14, 16);
  EXPECT_NE(changed[1], same[1]);
  EXPECT_NE(changed[2], same[2]);
  // Merged rows keep the strongest colour.
  int edited = 0, saved = 0, sig = 0, insig = 0;
  view->ThumbnailGetPriority(nullptr, 0, colors.GetViewColors(fiEdited), edited);
  view->ThumbnailGetPriority(nullptr, 0, colors.GetViewColors(fiSaved), saved);
  view->ThumbnailGetPriority(nullptr, 1, colors.GetViewColors(fiSigDiff), sig);
  view->ThumbnailGetPriority(nullptr, 2, colors.GetViewColors(fiInsigOrphan), insig);
  EXPECT_GT(edited, saved);
  EXPECT_GT(sig, insig);
  // A click moves the left grid to that row.
  view->ThumbnailRequestMoveTo(nullptr, 15);
  FvProcess();
  EXPECT_EQ(Grid(view, fsLeft)->CurPosC().Line, 15);
}

TEST_F(ViewTableSheetsTest, ThumbnailClickUnderTheDisplayFilterMovesToTheNearerShownRow)
{
  // Rows 5 and 15 differ (map rows 5 and 15 under the names row).
  std::string right = LongCsv(30, 5);
  right.replace(right.find("15,name15,150"), 13, "15,name15,999");
  TCountedTableView* view = OpenPair(LongCsv(30), right);
  ASSERT_NE(view, nullptr);
  Run(view, "FavDiff");
  FvUntil([view] { return view->GetSession()->GetCount(0) < view->GetSession()->GetMapCount(0); });
  FvProcess();
  TTableSession* session = view->GetSession();
  ASSERT_EQ(session->GetCount(0), 3);
  ASSERT_EQ(session->ToMapIndex(0, 1), 5);
  ASSERT_EQ(session->ToMapIndex(0, 2), 15);
  TTableEditor* left = Grid(view, fsLeft);
  const std::pair<std::int64_t, int> clicks[] = {{9, 1}, {10, 2}, {12, 2}, {2, 0}, {3, 1}, {29, 2}};
  for (const auto& [mapRow, row] : clicks) {
    view->ThumbnailRequestMoveTo(nullptr, mapRow);
    FvProcess();
    EXPECT_EQ(left->CurPosC().Line, row) << mapRow;
  }
}

// ---------------------------------------------------------------------------
// Positions

TEST_F(ViewTableSheetsTest, ReloadKeepsTheContentCellAndItsDistanceFromTheTop)
{
  TCountedTableView* view = OpenPair(LongCsv(80), LongCsv(80, 70));
  ASSERT_NE(view, nullptr);
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  MoveTo(left, 50, 2);
  left->Notify(left->VScrollTo(44, false));
  FvProcess();
  const int distance = left->CurPosC().Line - left->TopItem();
  ASSERT_GT(distance, 0);
  TTableSession* session = view->GetSession();
  const auto conRow = [&] {
    session->Lock();
    const std::int32_t row = session->GetConIndex(fsLeft, 0, left->CurPosC().Line);
    session->Unlock();
    return row;
  };
  const std::int32_t before = conRow();
  ASSERT_GE(before, 0);

  // Another process puts three rows before them on the right only: the map
  // rows move, the left content row does not.
  std::string right = LongCsv(80, 70);
  right.insert(right.find('\n') + 1, "901,extra1,1\n902,extra2,2\n903,extra3,3\n");
  Write("right.csv", right);
  Reload(view);
  EXPECT_EQ(conRow(), before);
  EXPECT_EQ(left->CurPosC().Col, 2);
  EXPECT_EQ(left->CurPosC().Line - left->TopItem(), distance);
  EXPECT_EQ(view->CurSide, fsLeft);
  EXPECT_EQ(Grid(view, fsLeft)->StatusPanels().Items(0)->Text(), "C" + std::to_string(before + 1));
}

TEST_F(ViewTableSheetsTest, UndoPutsTheCursorBackOnTheEditedCell)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  // A copy that moves on to the next difference.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, true);
  const int two = RowOf(view, "2");
  MoveTo(left, two, 2);
  view->EnableControls();
  Run(view, "CopyRight");
  ASSERT_NE(left->CurPosC().Line, two);
  Run(view, "Undo");
  EXPECT_EQ(left->CurPosC().Line, two);
  EXPECT_EQ(left->CurPosC().Col, 2);
  // A deleted row: undo brings it back and the cursor onto it.
  const int four = RowOf(view, "4");
  MoveTo(left, four, 1);
  Run(view, "DeleteItem");
  FvUntil([session] { return session->GetAllJobStatus() != jcsRunning; });
  FvProcess();
  ASSERT_TRUE(session->GetMissing(fsLeft, 0, four));
  MoveTo(left, 0, 0);
  Run(view, "Undo");
  EXPECT_EQ(session->GetCellStr(fsLeft, 0, TVtInteger2Pos{left->CurPosC().Line, 0}), "4");
  EXPECT_EQ(left->CurPosC().Col, 1);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewTableSheetsTest, Screenshots)
{
  TFvShots shots;
  // A three-sheet workbook with its tab images.
  const std::vector<TTestXlsxSheet> left = {{"Prices", {{"item", "price"}, {"pen", "1.5"}, {"ink", "4"}}},
                                            {"Stock", {{"item", "count"}, {"pen", "10"}}},
                                            {"Notes", {{"item", "note"}, {"pen", "blue"}}}};
  const std::vector<TTestXlsxSheet> right = {{"Prices", {{"item", "price"}, {"pen", "1.75"}, {"ink", "4"}}},
                                             {"Stock", {{"item", "count"}, {"pen", "10"}, {"pad", "3"}}},
                                             {"Notes", {{"item", "note"}, {"pen", "blue"}}}};
  WriteTestXlsx(Files.File("shot-left.xlsx"), left);
  WriteTestXlsx(Files.File("shot-right.xlsx"), right);
  TCountedTableView* book = NewTableView(1000, 460);
  LoadTable(book, {{fsLeft, Files.File("shot-left.xlsx")}, {fsRight, Files.File("shot-right.xlsx")}});
  MoveTo(book->ActivateEditor(fsLeft, false), 1, 1);
  // A long comparison with the thumbnail beside it.
  std::string longLeft = LongCsv(300, 40), longRight = LongCsv(300, 220);
  longRight.insert(longRight.find("\n120,"), "\n999,inserted,0");
  TCountedTableView* strip = OpenPair(longLeft, longRight);
  MoveTo(strip->ActivateEditor(fsLeft, false), 100, 1);
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    for (TCountedTableView* view : {book, strip}) {
      view->PropsChanged(nullptr);
      FvProcess(80);
      const QString path =
          shots.Folder + (view == book ? "/sheets-three" : "/sheets-thumbnail") + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(path)) << path.toStdString();
    }
  }
  FvSetAppearance(*shots.Images, false);
}
