// The table view's jobs on real CSV files, offscreen: "Resize Columns to
// Fit" measures every row of the sheet and returns each column to its
// detected width.
#include "ViewTableTestFixture.h"

#include "ViewTableJobs.h"
#include "DlgJobsCancel.h"
#include "DlgTableSort.h"
#include "ViewTableEditor.h"

#include "VtScopeGuard.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

class ViewTableJobsTest : public ViewTableTest {
protected:
  // Runs the command and waits until its job gave the view back.
  static void RunJob(TCountedTableView* View, const char* Name)
  {
    Run(View, Name);
    EXPECT_TRUE(FvUntil([View] { return View->DisabledCount() == 0 && View->GetSession()->GetAllJobStatus() != jcsRunning; }));
    FvProcess();
  }
};

TEST_F(ViewTableJobsTest, ResizeColumnsToFitMeasuresEveryRowAndResetsStoredWidths)
{
  // A long cell far below the rows the load measures.
  std::ostringstream left;
  left << "id,name\n";
  for (int i = 1; i <= 120; ++i) left << i << "," << (i == 110 ? std::string(60, 'w') : "n" + std::to_string(i)) << "\n";
  TCountedTableView* view = OpenPair(left.str(), left.str());
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  const std::int32_t loaded = session->GetMap().GetColDetectedWidth(0, 1);
  session->SetMapColWidth(0, 0, 200);
  session->SetMapColWidth(0, 1, 15);
  session->ProcessChanges();
  FvProcess();
  RunJob(view, "ColDetectSize");
  for (std::int32_t col = 0; col < session->GetMapColCount(0); ++col)
    EXPECT_EQ(session->GetMapColWidth(0, col), 0) << col;
  EXPECT_GT(session->GetMap().GetColDetectedWidth(0, 1), loaded);
  // The grids follow the detected width.
  EXPECT_EQ(Grid(view, fsLeft)->GetColWidth(1), session->GetMap().GetColDetectedWidth(0, 1));
  EXPECT_EQ(view->DisabledCount(), 0);
}

// ---------------------------------------------------------------------------
// Sorting selected rows

namespace {

// Sorts the selection of the current side's grid by Keys, as the sort
// dialog's OK does.
void RunSort(TTableView* View, bool HasNames, TTableSortKeyDynArray Keys)
{
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(View, VtLoadResString(STableSorting), VtLoadResString(STableSortingDesc));
  dialog->Context()->MakeJob<TTableSortJob>(View, HasNames, std::move(Keys));
  dialog->ShowDelayed();
  EXPECT_TRUE(FvUntil([View] { return View->DisabledCount() == 0; }));
  FvProcess();
}

void Select(TTableEditor* Editor, TVtIntegerRange Rows, TVtIntegerRange Cols)
{
  Editor->Sel().SetRangesC(Rows, Cols, false);
  FvProcess();
}

std::vector<std::string> Column(TTableSession* Session, TFile2Side Side, int Col)
{
  std::vector<std::string> texts;
  for (int row = 0; row < Session->GetCount(0); ++row)
    texts.push_back(Session->GetCellStr(Side, 0, TVtInteger2Pos{row, Col}));
  return texts;
}

std::atomic<TJob*> CancelledSort{nullptr};

}  // namespace

TEST_F(ViewTableJobsTest, SortRewritesOnlyTheSelectedCellsAndUndoesAsOneGroup)
{
  const std::string csv = "k,v,w\nz,1,a\nc,2,b\nb,3,c\na,4,d\nm,5,e\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  // Rows c, b, a (display 2..4) by the first column, two columns wide.
  Select(l, {2, 4}, {0, 1});
  RunSort(view, false, {{0, false}});
  EXPECT_EQ(Column(session, fsLeft, 0), (std::vector<std::string>{"k", "z", "a", "b", "c", "m"}));
  EXPECT_EQ(Column(session, fsLeft, 1), (std::vector<std::string>{"v", "1", "4", "3", "2", "5"}));
  // The third column and the other side are not touched.
  EXPECT_EQ(Column(session, fsLeft, 2), (std::vector<std::string>{"w", "a", "b", "c", "d", "e"}));
  EXPECT_EQ(Column(session, fsRight, 0), (std::vector<std::string>{"k", "z", "c", "b", "a", "m"}));
  EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Sort");
  Run(view, "Undo");
  EXPECT_EQ(Column(session, fsLeft, 0), (std::vector<std::string>{"k", "z", "c", "b", "a", "m"}));
  EXPECT_EQ(Column(session, fsLeft, 1), (std::vector<std::string>{"v", "1", "2", "3", "4", "5"}));
  EXPECT_FALSE(session->EditStack().GetCan(ekUndo)) << "one group";
}

TEST_F(ViewTableJobsTest, SortKeepsTheNamesRowAndTheOrderOfEqualKeysAcrossOneRowChunks)
{
  // Numbers compare as numbers; "2" twice keeps its rows' order (x before
  // y) both ways, also when every row is a chunk of its own.
  const std::string csv = "n,t\n10,p\n2,x\n9,q\n2,y\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* r = view->ActivateEditor(fsRight, false);
  const std::int64_t chunk = TTableSortList::ChunkBytes.exchange(1);
  for (const bool down : {false, true}) {
    Select(r, {0, 4}, {0, 1});
    RunSort(view, true, {{0, down}});
    const std::vector<std::string> want = down ? std::vector<std::string>{"n", "10", "9", "2", "2"}
                                               : std::vector<std::string>{"n", "2", "2", "9", "10"};
    const std::vector<std::string> wantT = down ? std::vector<std::string>{"t", "p", "q", "x", "y"}
                                                : std::vector<std::string>{"t", "x", "y", "q", "p"};
    EXPECT_EQ(Column(session, fsRight, 0), want) << down;
    EXPECT_EQ(Column(session, fsRight, 1), wantT) << down;
    EXPECT_EQ(Column(session, fsLeft, 0), (std::vector<std::string>{"n", "10", "2", "9", "2"}));
    Run(view, "Undo");
  }
  TTableSortList::ChunkBytes = chunk;
  EXPECT_EQ(Column(session, fsRight, 1), (std::vector<std::string>{"t", "p", "x", "q", "y"}));
}

TEST_F(ViewTableJobsTest, ACancelledOrSingleRowSortChangesNothing)
{
  const std::string csv = "k\nc\nb\na\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  const std::vector<std::string> before = Column(session, fsLeft, 0);
  // Cancelled while reading the second row.
  TTableSortList::ReadFault = [](std::int32_t Row) {
    TJob* job = CancelledSort.load();
    if (Row == 2 && job) job->Cancel();
  };
  Select(l, {1, 3}, {0, 0});
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(view, VtLoadResString(STableSorting), VtLoadResString(STableSortingDesc));
  CancelledSort = dialog->Context()->MakeJob<TTableSortJob>(view, false, TTableSortKeyDynArray{{0, false}});
  dialog->ShowDelayed();
  EXPECT_TRUE(FvUntil([view] { return view->DisabledCount() == 0; }));
  FvProcess();
  TTableSortList::ReadFault = nullptr;
  CancelledSort = nullptr;
  EXPECT_EQ(Column(session, fsLeft, 0), before);
  EXPECT_FALSE(session->EditStack().GetCan(ekUndo));
  // One selected row: nothing to sort.
  Select(l, {2, 2}, {0, 0});
  RunSort(view, false, {{0, false}});
  EXPECT_EQ(Column(session, fsLeft, 0), before);
  EXPECT_FALSE(session->EditStack().GetCan(ekUndo));
}

// ---------------------------------------------------------------------------
// The sort dialog

namespace {

void ClickBox(TUiCheckBox* Box) { static_cast<QAbstractButton*>(Box->Handle())->click(); }

std::vector<std::string> ItemsOf(const TTableSortItemFrame& Frame)
{
  std::vector<std::string> items;
  for (int i = 0; i < Frame.ColEdit->Items().Count(); ++i) items.push_back(Frame.ColEdit->Items().Strings(i));
  return items;
}

}  // namespace

TEST_F(ViewTableJobsTest, SortDialogProposesColumnsFollowsTheNamesBoxAndSortsOnOk)
{
  // The third column has no name.
  const std::string csv = "name,price,\npen,4,x\nink,1,y\npad,3,z\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  ASSERT_TRUE(session->GetMap().GetColNameSides(0) & (1u << fsLeft));
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  Select(l, {0, 3}, {0, 2});
  view->EnableControls();
  ASSERT_TRUE(Enabled(view, "Sort"));
  TFvShots shots;
  TDvSessionAnswers answers;
  bool answered = false;
  answers.Add("TTableSortDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableSortDialog&>(W);
    EXPECT_TRUE(dialog.HasNamesEdit->Checked());
    ASSERT_EQ(dialog.Frames().size(), 1u);
    EXPECT_EQ(dialog.Frames()[0]->ColLbl->Caption(), "Sort by:");
    EXPECT_EQ(ItemsOf(*dialog.Frames()[0]), (std::vector<std::string>{"name", "price", "Column C"}));
    EXPECT_FALSE(dialog.DeleteBtn->Enabled());
    // New proposes the next columns, then there are as many keys as columns.
    dialog.NewBtn->Click();
    dialog.NewBtn->Click();
    ASSERT_EQ(dialog.Frames().size(), 3u);
    EXPECT_FALSE(dialog.NewBtn->Enabled());
    EXPECT_TRUE(dialog.DeleteBtn->Enabled());
    EXPECT_EQ(dialog.Frames()[1]->ColLbl->Caption(), "Then by:");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.Frames()[static_cast<std::size_t>(i)]->GetValue().Col, i);
    // Without names: letters, the chosen columns stay.
    ClickBox(dialog.HasNamesEdit);
    EXPECT_EQ(ItemsOf(*dialog.Frames()[1]), (std::vector<std::string>{"Column A", "Column B", "Column C"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.Frames()[static_cast<std::size_t>(i)]->GetValue().Col, i);
    ClickBox(dialog.HasNamesEdit);
    // Two keys left: price descending, then name.
    dialog.DeleteBtn->Click();
    ASSERT_EQ(dialog.Frames().size(), 2u);
    EXPECT_TRUE(dialog.NewBtn->Enabled());
    dialog.Frames()[0]->ColEdit->SetItemIndex(1);
    dialog.Frames()[0]->DownEdit->ClickChecked(true);
    dialog.Frames()[1]->ColEdit->SetItemIndex(0);
    FvProcess();
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      const QString path = shots.Folder + (dark ? "/sort-dialog-dark.png" : "/sort-dialog-light.png");
      EXPECT_TRUE(dialog.Widget()->grab().toImage().save(path)) << path.toStdString();
    }
    FvSetAppearance(*shots.Images, false);
    answered = true;
    dialog.OkBtn->Click();
  });
  Run(view, "Sort");
  // The job starts once the dialog has gone, and applies its edits as one group.
  EXPECT_TRUE(FvUntil([&] {
    return answered && view->DisabledCount() == 0 && session->EditStack().GetGrp(ekUndo) == TableGrpSort;
  }));
  FvProcess();
  EXPECT_EQ(Column(session, fsLeft, 0), (std::vector<std::string>{"name", "pen", "pad", "ink"}));
  EXPECT_EQ(Column(session, fsLeft, 2), (std::vector<std::string>{"", "x", "z", "y"}));
  EXPECT_EQ(Column(session, fsRight, 0), (std::vector<std::string>{"name", "pen", "ink", "pad"}));
}

TEST_F(ViewTableJobsTest, SortDialogCancelReturnsNoKeys)
{
  TDvSessionAnswers answers;
  answers.Add("TTableSortDialog", mrNone, [](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableSortDialog&>(W);
    dialog.NewBtn->Click();
    dialog.CancelBtn->Click();
  });
  bool done = false;
  bool ok = true;
  TTableSortKeyDynArray keys{{1, true}};
  TTableSortDialog::ShowModalAsyncEx(nullptr, {{"a", 0}, {"b", 1}}, false, [&](bool Ok, bool, TTableSortKeyDynArray Keys) {
    done = true;
    ok = Ok;
    keys = std::move(Keys);
  });
  EXPECT_TRUE(FvUntil([&] { return done; }));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(keys.empty());
}

// ---------------------------------------------------------------------------
// A sort loses nothing

namespace {

// The side's rows as the file holds them, hidden columns included.
std::vector<std::string> SideRows(TTableSession* Session, TFile2Side Side)
{
  const TTableMap& map = Session->GetMap();
  std::vector<std::string> rows;
  for (std::int32_t row = 0; row < map.GetCount(0); ++row) {
    if (map.GetMissing(Side, 0, row)) continue;
    std::string text;
    for (std::int32_t col = 0; col < map.GetColCount(0); ++col)
      text += (col ? "," : "") + map.GetCellVal(Side, 0, row, col, true).Str;
    rows.push_back(text);
  }
  return rows;
}

}  // namespace

TEST_F(ViewTableJobsTest, SortMovesWholeRowsWithTheirHiddenColumnsAndLeavesGapsAlone)
{
  // Columns k and v are the same on both sides and hidden; only w shows.
  const std::string left = "k,v,w\na,1,x\nb,2,z\nc,3,y\n";
  const std::string right = "k,v,w\na,1,xx\nb,2,zz\nc,3,yy\n";
  TCountedTableView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  session->GetState().SetColHideSame(true);
  session->ProcessChanges();
  FvProcess();
  ASSERT_EQ(session->GetColCount(0), 1);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  Select(l, {1, 3}, {0, 0});
  RunSort(view, false, {{0, false}});
  EXPECT_EQ(SideRows(session, fsLeft), (std::vector<std::string>{"k,v,w", "a,1,x", "c,3,y", "b,2,z"}));
  Run(view, "Undo");
  EXPECT_EQ(SideRows(session, fsLeft), (std::vector<std::string>{"k,v,w", "a,1,x", "b,2,z", "c,3,y"}));
  session->GetState().SetColHideSame(false);
  session->ProcessChanges();
  FvProcess();

  // A row only the right side has sits among the left's selected rows: it
  // stays a gap, and the left keeps exactly its rows.
  TCountedTableView* gap = OpenPair("id,n\nc,3\na,1\n", "id,n\nc,3\nzz,99\na,1\n");
  ASSERT_NE(gap, nullptr);
  TTableSession* gapSession = gap->GetSession();
  ASSERT_EQ(gapSession->GetCount(0), 4);
  ASSERT_TRUE(gapSession->GetMissing(fsLeft, 0, 2));
  TTableEditor* g = gap->ActivateEditor(fsLeft, false);
  Select(g, {1, 3}, {0, 1});
  const std::vector<bool> missing{gapSession->GetMissing(fsLeft, 0, 1), gapSession->GetMissing(fsLeft, 0, 2),
                                  gapSession->GetMissing(fsLeft, 0, 3)};
  RunSort(gap, false, {{1, false}});
  EXPECT_EQ(SideRows(gapSession, fsLeft), (std::vector<std::string>{"id,n", "a,1", "c,3"}));
  EXPECT_EQ((std::vector<bool>{gapSession->GetMissing(fsLeft, 0, 1), gapSession->GetMissing(fsLeft, 0, 2),
                               gapSession->GetMissing(fsLeft, 0, 3)}),
            missing);
  // Saved, the file holds the same rows in the new order, nothing added.
  const std::string path = gapSession->GetSpecs(fsLeft);
  std::string error;
  gapSession->ConSave(error, fsLeft, path, false, false, nullptr);
  FvUntil([gap] { return gap->GetSession()->JobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(path), "id,n\na,1\nc,3\n");
}

namespace {

std::atomic<int> SortEntered{0};
// The closing view's alive flag, read by the held sort.
std::shared_ptr<bool> ClosingAlive;

}  // namespace

TEST_F(ViewTableJobsTest, ClosingTheTabStopsARunningJobBeforeTheViewGoes)
{
  const std::string csv = "k\nc\nb\na\n";
  TCountedTableView* view = OpenPair(csv, csv);
  ASSERT_NE(view, nullptr);
  const std::string path = view->GetSession()->GetSpecs(fsLeft);
  Select(view->ActivateEditor(fsLeft, false), {1, 3}, {0, 0});
  // The sort waits on its worker, reading the second row, until it is
  // cancelled or the view starts to go; then it reads on.
  SortEntered = 0;
  ClosingAlive = view->TableAliveRef();
  TTableSortList::ReadFault = [](std::int32_t Row) {
    TJob* job = CancelledSort.load();
    if (Row != 2 || !job) return;
    SortEntered = 1;
    while (job->Status() != jsCancelling && job->Status() != jsCancelled && *ClosingAlive)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto reset = VtOnScopeExit([] {
    TTableSortList::ReadFault = nullptr;
    CancelledSort = nullptr;
    ClosingAlive.reset();
  });
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(view, VtLoadResString(STableSorting), VtLoadResString(STableSortingDesc));
  CancelledSort = dialog->Context()->MakeJob<TTableSortJob>(view, false, TTableSortKeyDynArray{{0, false}});
  dialog->ShowDelayed();
  ASSERT_TRUE(FvUntil([] { return SortEntered.load() == 1; }));
  delete view->GetForm();
  FvProcess();
  EXPECT_EQ(ReadAll(path), csv);
}
