/*
 * Runs a table comparison to its end on the calling thread, pumping the main-thread calls itself.
 * One owner component holds the log and serves as the session's view owner, so it is made first
 * and freed last. Specs must be set before Run, and Rows and Cell read the session's map as it
 * stands when they are called.
 */
#include "TableDriver.h"

#include "DvLog.h"
#include "VtClasses.h"
#include "VtMainThread.h"

#include <chrono>

namespace {

std::int64_t TableDriverNowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TTableDriver::TTableDriver() : FOwner(std::make_unique<TComponent>(nullptr))
{
  FLog = new TDvLog(FOwner.get());
  FLog->SetMaxSize(100000);
  FLog->SetIncludes(TDvLogIncludes{liWarning});
  FLog->SetEnabled(true);
  std::unique_ptr<TVtPersistent> made = TTableCompareSession::ClassRec.Create();
  // Create answers the base class, so the cast relies on this class record making a TTableSession;
  // release leaves FSession as the sole owner.
  FSession.reset(static_cast<TTableSession*>(made.release()));
  FSession->SetViewOwner(FOwner.get());
}

TTableDriver::~TTableDriver()
{
  // Jobs still running refer to the session and log to the owner's log.
  FSession->CancelAndWaitFor();
  FSession.reset();
  FOwner.reset();
}

void TTableDriver::SetSpecs(const std::string& Left, const std::string& Right)
{
  FSession->SetSpecs(fsLeft, Left);
  FSession->SetSpecs(fsRight, Right);
}

bool TTableDriver::Run(int TimeoutMs)
{
  FSession->ProcessChanges();
  return WaitIdle(TimeoutMs);
}

bool TTableDriver::WaitIdle(int TimeoutMs)
{
  const std::int64_t deadline = TableDriverNowMs() + TimeoutMs;
  for (;;) {
    const bool ran = VtProcessMainThreadCalls(10);
    if (!ran && FSession->JobStatus() != jcsRunning && !FSession->ChangesContext() && VtMainThreadMsUntilDue() != 0)
      return true;
    // Tested after a pass, so calls are pumped at least once even with a TimeoutMs of 0, and
    // idleness found in that pass wins over the deadline.
    if (TableDriverNowMs() > deadline) {
      FSession->CancelAndWaitFor();
      return false;
    }
  }
}

std::vector<TTableDriverRow> TTableDriver::Rows(std::int32_t Sheet) const
{
  const TTableMap& map = FSession->GetMap();
  std::vector<TTableDriverRow> rows;
  for (std::int32_t row = 0; row < map.GetCount(Sheet); ++row)
    rows.push_back({map.GetConIndex(fsLeft, Sheet, row), map.GetConIndex(fsRight, Sheet, row), map.GetMod(Sheet, row, false)});
  return rows;
}

std::string TTableDriver::Cell(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col) const
{
  return FSession->GetMap().GetCellVal(Side, Sheet, Row, Col, true).Str;
}
