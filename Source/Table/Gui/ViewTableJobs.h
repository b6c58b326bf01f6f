// The table view's background work, each a thread job made in a
// jobs-cancel dialog's context: column width detection over every row of
// the sheet ("Resize Columns to Fit", the column resize dialog's Detect).
//
// A job disables its view from its construction to its completion
// (disabling nests), reads the session on a worker only under the session
// lock, and applies its result on the main thread when it completes; a job
// that failed or was cancelled applies nothing.
#pragma once

#include "DvJobs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTableSession;
class TTableView;

inline constexpr TVtResourceString STableResizing{"viewtablejobs.sresizing", "Resizing Columns"};
inline constexpr TVtResourceString STableResizingDesc{"viewtablejobs.sresizingdesc", "Measuring the columns' cells"};

class TTableJob : public TThreadJob {
public:
  // Disables View until the completion; Sheet is its current sheet.
  TTableJob(TJobContext* AContext, TTableView* AView);
  TTableView* View() const { return FView; }
  TTableSession& Session() const { return *FSession; }
  const std::int32_t Sheet;

protected:
  // Enables the view again; every completion calls it first.
  void DoCompleted() override;
  // The job ran to its end and its view still exists.
  bool Succeeded() const { return Status() == jsSuccess && *FAlive; }

private:
  TTableView* FView;
  TTableSession* FSession;
  std::shared_ptr<bool> FAlive;
};

// Measures the map columns Cols over every map row of the sheet; the
// completion makes the measurements the columns' detected widths and resets
// their stored widths to automatic.
class TTableColDetectSizeJob : public TTableJob {
public:
  TTableColDetectSizeJob(TJobContext* AContext, TTableView* AView, std::vector<int> ACols);
  std::vector<int> Cols;
  // By position in Cols.
  std::vector<int> Widths;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Every map column of the view's current sheet.
class TTableColDetectSizeAllJob : public TTableColDetectSizeJob {
public:
  TTableColDetectSizeAllJob(TJobContext* AContext, TTableView* AView);
};

// The map columns the caller gives.
class TTableColDetectSizeRangeJob : public TTableColDetectSizeJob {
public:
  using TTableColDetectSizeJob::TTableColDetectSizeJob;
};
