// Folder reports from real trees: a fixture that writes files with fixed
// times into A and B, loads them through the headless driver (every folder
// expanded) and saves reports of the loaded comparison, with the test
// folder's path and the production time replaced by fixed texts so that the
// output can be held against reference files in tests/Dir/reports/.
#pragma once

#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirReport.h"
#include "Dv/DvJobsTestSupport.h"
#include "DvReport.h"
#include "TestFiles.h"
#include "VtComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDirReportTest : public TJobsTest {
public:
  std::string Left() const { return Folder.File("A"); }
  std::string Right() const { return Folder.File("B"); }

  // A file below the test folder ("A/sub/x"), modified Offset seconds after
  // a fixed time; folders made as needed.
  void File(const std::string& Rel, const std::string& Content, int Offset = 0);
  void Dir(const std::string& Rel);
  void Stamp(const std::string& Rel, int Offset);

  // Loads A against B by content (CRC-32), every folder expanded.
  void Load(const std::function<void(TDirDriver&)>& Setup = {});

  // A report of the loaded comparison.
  std::unique_ptr<TDvReport> NewReport(TDirLayout Layout, TOutputFormat Format);
  // Saves Report to Name in the test folder and answers the text, the test
  // folder's path replaced by "/TEST/" and the production time by "TIME".
  std::string Save(TDvReport& Report, const std::string& Name = "report.out");
  // NewReport, Setup, Save.
  std::string Output(TDirLayout Layout, TOutputFormat Format,
                     const std::function<void(TDirReportState&)>& Setup = {});
  // The meta items of Report's only body (after a save).
  std::vector<const TDirMetaItem*> Items(TDvReport& Report);

  // The text of a reference file in tests/Dir/reports/.
  static std::string Reference(const std::string& Name);

  TTestFolder Folder;
  TComponent Owner{nullptr};
  std::unique_ptr<TDirDriver> Driver;

private:
  std::vector<std::unique_ptr<TDirMetaItem>> FItems;
};
