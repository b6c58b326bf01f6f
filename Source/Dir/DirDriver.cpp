// The headless folder comparison: a session, its load through the main loop,
// and its rows as (relative path, status).
#include "DirDriver.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirTreeWork.h"
#include "DvLog.h"
#include "VfsEntryImpl.h"
#include "VtComponent.h"
#include "VtMainThread.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

std::int64_t DirDriverNowMs()
{
  // The steady clock keeps deadlines and measured times right when the system time is changed
  // during a run.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TDirDriver::TDirDriver(TSessionClass Class) : FOwner(std::make_unique<TComponent>(nullptr))
{
  // The log has to be in place before the session starts a job, or the first messages would be
  // lost. FOwner owns it, so FLog is never deleted here.
  FLog = new TDvLog(FOwner.get());
  FLog->SetMaxSize(100000);
  FLog->SetIncludes(TDvLogIncludes{liConnection, liDebug, liOpDetails, liOpSummary, liWarning});
  FLog->SetEnabled(true);
  // Create answers the persistent base, and the cast is unchecked: Class has to be TDirSession or
  // a descendant.
  std::unique_ptr<TVtPersistent> made = (Class ? Class : DirCompareSessionClass)->Create();
  FSession.reset(static_cast<TDirSession*>(made.release()));
  FSession->SetViewOwner(FOwner.get());
}

TDirDriver::~TDirDriver()
{
  // Work still running refers to the session and logs to the owner's log.
  FSession->CancelAndWaitFor();
  // The tree's background work is separate from the session's job contexts, so it is cancelled by
  // itself. The session then goes before the owner that holds its log.
  FSession->Tree().Work().CancelAndClear();
  FSession.reset();
  FOwner.reset();
}

TDirRules& TDirDriver::Rules() const { return FSession->GetRules(); }

TDirTree& TDirDriver::Tree() const { return FSession->Tree(); }

std::string TDirDriver::LogText() const
{
  std::string text;
  for (int i = 0; i < FLog->Count(); ++i) text += FLog->Messages(i) + "\n";
  return text;
}

void TDirDriver::SetSpecs(const std::string& Left, const std::string& Right)
{
  FSession->SetSpecs(dsLeft, Left);
  FSession->SetSpecs(dsRight, Right);
}

bool TDirDriver::Idle() const
{
  // Two kinds of work count: the tree's own, and the session's context slots, where a null slot
  // holds no work.
  if (!FSession->Tree().Work().GetIsBkgndIdle()) return false;
  for (int i = 0; i < FSession->GetJobContextCount(); ++i)
    if (FSession->GetJobContexts(i)) return false;
  return true;
}

void TDirDriver::NoteTimes()
{
  // Each round overwrites the time while the context exists, so the last round that saw it stays.
  // A build seen at 120 and 130 ms and gone at 140 gives 130; one too short to be seen by a round
  // gives 0.
  const std::int64_t now = DirDriverNowMs() - FStart;
  const TDirTree& tree = FSession->Tree();
  if (tree.Work().GetBkgndContextIfAny(dctxBuild)) FTimes.Build = now;
  if (tree.Work().GetBkgndContextIfAny(dctxCompare)) FTimes.Compare = now;
}

bool TDirDriver::Run(int TimeoutMs)
{
  FTimes = {};
  // Taken before ProcessChanges, so that work done inside that call is part of the times.
  FStart = DirDriverNowMs();
  FSession->ProcessChanges();
  return WaitIdle(TimeoutMs);
}

bool TDirDriver::WaitIdle(int TimeoutMs)
{
  // Only a driver that never ran starts the clock here. After a Run the times go on counting from
  // that Run's start, while the deadline counts from this call.
  if (FStart == 0) FStart = DirDriverNowMs();
  const std::int64_t deadline = DirDriverNowMs() + TimeoutMs;
  // A context that completed leaves its slot in its own notice: the loop
  // ends only after a round without calls finds everything idle.
  for (;;) {
    const bool ran = VtProcessMainThreadCalls(10);
    NoteTimes();
    // Zero from VtMainThreadMsUntilDue means a call is due now and may start new work. This test
    // comes before the deadline's, so work found finished a little late still returns true.
    if (!ran && Idle() && VtMainThreadMsUntilDue() != 0) break;
    if (DirDriverNowMs() > deadline) {
      FSession->CancelAndWaitFor();
      return false;
    }
  }
  FTimes.Total = DirDriverNowMs() - FStart;
  return true;
}

std::vector<TDirDriverRow> TDirDriver::Rows() const
{
  std::vector<TDirDriverRow> rows;
  const TDirTree& tree = FSession->Tree();
  {
    // Counted first: a long list grown step by step moves every row again.
    std::size_t count = 0;
    std::vector<PVtNode> folders{tree.Root()};
    while (!folders.empty()) {
      PVtNode folder = folders.back();
      folders.pop_back();
      count += static_cast<std::size_t>(TDirTree::ChildCount(folder));
      for (int i = 0; i < TDirTree::ChildCount(folder); ++i)
        if (TDirTree::ChildCount(TDirTree::Child(folder, i)) > 0) folders.push_back(TDirTree::Child(folder, i));
    }
    rows.reserve(count);
  }
  // Depth first with an explicit stack of (row, path of its children).
  std::vector<std::pair<PVtNode, std::string>> stack;
  // Pushed last to first, so that the first child is popped first: children a, b, c go on as c, b,
  // a.
  const auto pushChildren = [&](PVtNode Node, const std::string& Path) {
    for (int i = TDirTree::ChildCount(Node) - 1; i >= 0; --i) stack.emplace_back(TDirTree::Child(Node, i), Path);
  };
  pushChildren(tree.Root(), "");
  // The names are read under one hold of the entry lock.
  TVfsEntryLockGuard lock;
  while (!stack.empty()) {
    auto [node, path] = std::move(stack.back());
    stack.pop_back();
    IVfsEntry* left = tree.GetEntry(node, dsLeft);
    IVfsEntry* right = tree.GetEntry(node, dsRight);
    IVfsEntry* named = left ? left : right;
    if (!named)
      for (int side = dsCenter; side <= dsOutput && !named; ++side) named = tree.GetEntry(node, static_cast<TDirSide>(side));
    TDirDriverRow row;
    row.Path = path + (named ? named->Name() : std::string());
    row.Folder = !tree.GetIsFile(node);
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (tree.Supports(static_cast<TDirSide>(side)) && tree.GetOpenError(node, static_cast<TDirSide>(side)))
        row.OpenError = true;
    if (!row.Folder) {
      row.Status = tree.GetStatus(node);
    } else {
      row.Path += "/";
      // The sides that have the folder decide its status; the set only tells the unbuilt form
      // apart.
      const TDirCompareStatusSet set = tree.GetStatusSet(node);
      if (left && !right)
        row.Status = set.Contains(dcsLeftUnbuiltAdded) ? dcsLeftUnbuiltAdded : dcsLeftAdded;
      else if (right && !left)
        row.Status = set.Contains(dcsRightUnbuiltAdded) ? dcsRightUnbuiltAdded : dcsRightAdded;
      else
        row.Status = left ? dcsSame : dcsNone;
      // The children copy row.Path as their prefix, so this has to come before the row is moved
      // away.
      pushChildren(node, row.Path);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TJobContextStatus TDirDriver::JobStatus() const { return FSession->Tree().Work().GetJobStatus(); }

std::vector<std::string> DirDriverDiffList(const std::vector<TDirDriverRow>& Rows)
{
  std::vector<std::string> list;
  std::string orphanFolder;  // the one-sided folder whose rows are left out
  for (const TDirDriverRow& row : Rows) {
    // Needs the rows in tree order, a folder directly before its contents. The "/" that ends the
    // folder's path keeps the test exact: "lib/" drops "lib/x" but not "library".
    if (!orphanFolder.empty() && row.Path.starts_with(orphanFolder)) continue;
    orphanFolder.clear();
    char kind = 0;
    switch (row.Status) {
      case dcsSame:
      case dcsNone: break;
      case dcsLeftAdded:
      case dcsLeftUnbuiltAdded: kind = 'L'; break;
      case dcsRightAdded:
      case dcsRightUnbuiltAdded: kind = 'R'; break;
      case dcsUnknown: kind = '?'; break;
      default: kind = 'D'; break;
    }
    if (!kind) continue;
    if (row.Folder && (kind == 'L' || kind == 'R')) orphanFolder = row.Path;
    list.push_back(std::string(1, kind) + " " + row.Path);
  }
  // Sorted by the path behind the kind and the space; the kind breaks ties, so the result does not
  // depend on the order of the rows.
  std::sort(list.begin(), list.end(), [](const std::string& A, const std::string& B) {
    return std::string_view(A).substr(2) < std::string_view(B).substr(2) ||
           (std::string_view(A).substr(2) == std::string_view(B).substr(2) && A < B);
  });
  return list;
}
