// The table view's jobs on real CSV files, offscreen: "Resize Columns to
// Fit" measures every row of the sheet and returns each column to its
// detected width.
#include "ViewTableTestFixture.h"

#include "ViewTableJobs.h"

#include <sstream>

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
