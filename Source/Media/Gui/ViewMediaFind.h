// The media view's find jobs: the value texts of the tag rows, side after
// side within a row and row after row, searched on a job worker thread
// under the session's lock while a busy dialog can cancel. The view is
// disabled from a job's creation to its completion, where the results are
// applied on the main thread (only when the job succeeded and the view is
// still there).
#pragma once

#include "DvFileFind.h"
#include "DvJobs.h"
#include "DvFileSessionHelpers.h"
#include "VtMapTree.h"

#include <memory>
#include <vector>

class TMediaCompareSession;
class TMediaView;

class TMediaJob : public TThreadJob {
public:
  TMediaJob(TJobContext* AContext, TMediaView* AView);

  TMediaView* View() const { return FView; }
  TMediaCompareSession& Session() const { return *FSession; }
  // The job ended well and the view is still there.
  bool Succeeded() const;
  void DoCompleted() override;

private:
  TMediaView* FView;
  TMediaCompareSession* FSession;
  std::shared_ptr<bool> FAlive;
};

// Starts at the first selected row in the direction, else at the current
// tree's cursor row, on the current side (or the first side searched).
class TMediaFindBaseJob : public TMediaJob {
public:
  TMediaFindBaseJob(TJobContext* AContext, TMediaView* AView, bool AForward);

  bool Forward;
  PVtNode StartNode = nullptr;
  TFile2Side StartSide = fsLeft;
  // The view's search (the view stays disabled while the job runs).
  TFileFind& Find;

  // One search step from (Side, Node): the next match, or false at the end
  // (without wrap) or back at the start (after wrapping). Under the lock.
  bool FindStep(TFile2Side& Side, PVtNode& Node, bool& Wrapped);
};

class TMediaFindJob : public TMediaFindBaseJob {
public:
  using TMediaFindBaseJob::TMediaFindBaseJob;

  bool Found = false;
  PVtNode FoundNode = nullptr;
  TFile2Side FoundSide = fsLeft;
  bool Wrapped = false;

  void Execute() override;
  void DoCompleted() override;
};

class TMediaFindAllJob : public TMediaFindBaseJob {
public:
  using TMediaFindBaseJob::TMediaFindBaseJob;

  struct TResult {
    PVtNode Node;
    TFile2Side Side;
  };
  std::vector<TResult> Results;

  void Execute() override;
  void DoCompleted() override;
};
