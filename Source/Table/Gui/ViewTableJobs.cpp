// The table view's thread jobs: the common frame and column width
// detection.
#include "ViewTableJobs.h"

#include "TableDetect.h"
#include "TableSession.h"
#include "ViewTable.h"
#include "VtScopeGuard.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TTableJob

TTableJob::TTableJob(TJobContext* AContext, TTableView* AView)
    : TThreadJob(AContext), Sheet(AView->CurSheetIndex()), FView(AView), FSession(AView->GetSession()),
      FAlive(AView->TableAliveRef())
{
  FView->Disable();
}

void TTableJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  if (*FAlive) FView->Enable();
}

// ---------------------------------------------------------------------------
// Column width detection

TTableColDetectSizeJob::TTableColDetectSizeJob(TJobContext* AContext, TTableView* AView, std::vector<int> ACols)
    : TTableJob(AContext, AView), Cols(std::move(ACols))
{
}

void TTableColDetectSizeJob::Execute()
{
  TTableSession& session = Session();
  ITableColWidthsSource* source = session.ColWidthsSource(Sheet);
  if (!source || Cols.empty()) return;
  std::int32_t rows = 0;
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (Sheet >= session.GetMap().GetSheetCount()) return;
    rows = session.GetMap().GetCount(Sheet);
  }
  TTableColWidthsDetector detector(*source, Cols);
  detector.CalcPrep();
  // In runs, so that a cancel is noticed on a long sheet.
  constexpr std::int32_t Run = 256;
  for (std::int32_t first = 0; first < rows; first += Run) {
    CheckForCancel(this);
    detector.Calc(first, std::min(first + Run, rows) - 1);
  }
  Widths = detector.Widths;
}

void TTableColDetectSizeJob::DoCompleted()
{
  TTableJob::DoCompleted();
  if (!Succeeded() || Widths.size() != Cols.size()) return;
  TTableSession& session = Session();
  if (Sheet >= session.GetSheetCount()) return;
  TTableMap& map = session.GetMap();
  for (std::size_t i = 0; i < Cols.size(); ++i) {
    const std::int32_t col = Cols[i];
    {
      session.Lock();
      auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
      if (col >= map.GetColCount(Sheet)) continue;
      if (map.GetColDetectedWidth(Sheet, col) != Widths[i]) map.SetColDetectedWidth(Sheet, col, Widths[i]);
    }
    // The stored width goes back to automatic: the column follows the
    // detected width.
    session.SetMapColWidth(Sheet, col, 0);
  }
  session.ProcessChanges();
  View()->ColWidthsChanged();
}

TTableColDetectSizeAllJob::TTableColDetectSizeAllJob(TJobContext* AContext, TTableView* AView)
    : TTableColDetectSizeJob(AContext, AView, {})
{
  TTableSession& session = Session();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  if (Sheet < session.GetMap().GetSheetCount())
    for (int col = 0; col < session.GetMap().GetColCount(Sheet); ++col) Cols.push_back(col);
}
