// A folder comparison without a view: a session given its specs and rules,
// loaded by ProcessChanges and the plain main loop until its background work
// is done, then read as one (relative path, status) pair per row. Tests and
// benchmarks run comparisons through it; the script commands will too.
//
// Without a view the driver stands in for one: it owns the component that
// owns the session's job contexts and their log (the session's ViewOwner),
// so messages of the load ("Skipping ...", listing errors) are kept in Log().
//
//   TDirDriver driver;
//   driver.SetSpecs("/a", "/b");
//   driver.Rules().SetTimestampTolerance(2);
//   if (driver.Run()) for (const TDirDriverRow& row : driver.Rows()) ...
//
// DirDriverDiffList gives the rows that are not the same in the peers' form
// ("L"/"R"/"D" and the path, rows beneath a one-sided folder left out): the
// end-to-end tests and bench/DirCompareBench.cpp hold it to rsync -rtn
// --itemize-changes --delete --modify-window=2 (by size and time) and diff -rq
// (by content) over trees tests/Dir/DirPeerLists generates from a fixed seed.
#pragma once

#include "DirTree.h"
#include "DvJobs.h"
#include "DvSessions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TDvLog;
class TDirRules;
class TDirSession;

struct TDirDriverRow {
  // The names from the base folders down, "/" between them; a folder row's
  // path ends with "/" (an archive shown as a file is a file row).
  std::string Path;
  // A file row's status. A folder row on one side only answers
  // dcsLeftAdded / dcsRightAdded (or the unbuilt form while its children
  // were never listed); a folder row on both sides dcsSame (what differs in
  // it is told by the rows beneath).
  TDirCompareStatus Status = dcsNone;
  bool Folder = false;
  // The row's own listing failed on a side.
  bool OpenError = false;
};

// Milliseconds from Run's start to the end of each kind of background work
// (0: none ran).
struct TDirDriverTimes {
  std::int64_t Build = 0;    // listing, alignment and installing rows
  std::int64_t Compare = 0;  // content comparisons (and version reading)
  std::int64_t Total = 0;
};

class TDirDriver {
public:
  // A session of Class (nullptr: a folder comparison).
  explicit TDirDriver(TSessionClass Class = nullptr);
  ~TDirDriver();
  TDirDriver(const TDirDriver&) = delete;
  TDirDriver& operator=(const TDirDriver&) = delete;

  TDirSession& Session() const { return *FSession; }
  TDirRules& Rules() const;
  TDirTree& Tree() const;
  // Every message the session's jobs logged (enabled, all groups).
  TDvLog& Log() const { return *FLog; }
  // The log's messages, one per line.
  std::string LogText() const;

  void SetSpecs(const std::string& Left, const std::string& Right);

  // ProcessChanges, then the main loop until no background work is left
  // (the session's contexts and the tree's are gone and no main-thread call
  // is due). False when TimeoutMs passed first; the work is then cancelled.
  bool Run(int TimeoutMs = 600000);
  // The main loop until no background work is left, without processing
  // changes first (after a change the caller processed itself).
  bool WaitIdle(int TimeoutMs = 600000);
  const TDirDriverTimes& Times() const { return FTimes; }

  // Every row below the root in tree order (a folder before its children).
  std::vector<TDirDriverRow> Rows() const;
  // The tree's answer: jcsError while a listing, comparison or search failed.
  TJobContextStatus JobStatus() const;

private:
  bool Idle() const;
  void NoteTimes();

  std::unique_ptr<TComponent> FOwner;
  TDvLog* FLog = nullptr;  // owned by FOwner
  std::unique_ptr<TDirSession> FSession;
  TDirDriverTimes FTimes;
  std::int64_t FStart = 0;
};

// The rows that are not the same, as "L path" (left only), "R path" (right
// only) and "D path" (on both sides, different), plus "? path" for a row
// still undecided; rows beneath a one-sided folder are left out (the folder
// stands for them). Sorted by path.
std::vector<std::string> DirDriverDiffList(const std::vector<TDirDriverRow>& Rows);
