// A table comparison without a view: a Table Compare session given its
// specs and rules, loaded by ProcessChanges and the plain main loop until
// its jobs are done, then read as rows (left line, right line, modification)
// and cells. Tests and benchmarks run comparisons through it.
//
// Without a view the driver stands in for one: it owns the component that
// owns the session's job contexts and their log (the session's ViewOwner).
//
//   TTableDriver driver;
//   driver.SetSpecs("/a.csv", "/b.csv");
//   driver.Session().GetRules().SetColHandlings(0, 0, &key, true);
//   if (driver.Run()) for (const TTableDriverRow& row : driver.Rows()) ...
#pragma once

#include "DvFileMods.h"
#include "TableSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TDvLog;

struct TTableDriverRow {
  std::int32_t Left = -1, Right = -1;  // line indexes; -1 for a missing side
  TFile2Mod Mod = modUnknown;
  friend bool operator==(const TTableDriverRow&, const TTableDriverRow&) = default;
};

class TTableDriver {
public:
  TTableDriver();
  ~TTableDriver();
  TTableDriver(const TTableDriver&) = delete;
  TTableDriver& operator=(const TTableDriver&) = delete;

  TTableSession& Session() const { return *FSession; }
  TDvLog& Log() const { return *FLog; }
  void SetSpecs(const std::string& Left, const std::string& Right);

  // ProcessChanges, then the main loop until the jobs ended (the session's
  // job status is no longer running and no main-thread call is due). False
  // when TimeoutMs passed first; the jobs are then cancelled.
  bool Run(int TimeoutMs = 600000);
  // The main loop until the jobs ended, without processing changes first.
  bool WaitIdle(int TimeoutMs = 600000);

  // Every map row of Sheet with its judgement (unimportant differences
  // counted).
  std::vector<TTableDriverRow> Rows(std::int32_t Sheet = 0) const;
  // A cell's text (empty for a missing side or column).
  std::string Cell(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col) const;

private:
  std::unique_ptr<TComponent> FOwner;
  TDvLog* FLog = nullptr;  // owned by FOwner
  std::unique_ptr<TTableSession> FSession;
};
