// Workbook extraction against ssconvert (gnumeric) turning the same file into
// CSV: a generated sheet of 200,000 rows by 10 columns (texts, integers,
// decimals and dates from a fixed seed), saved by ssconvert as XLSX and as
// Excel 97 (which holds at most 65,536 rows, so that file keeps the first
// ones). Both sides are whole processes; each answers the rows and columns
// of its first sheet and a sum of its cells' lengths, which must agree (dates
// and numbers written alike on both sides; only their texts' count is
// compared, not their lengths, as ssconvert's date texts are its own).
//
// Before the cases, format detection of a 64 K sample of the generated CSV
// is timed in process (median of five), to be held to its 2 ms.

#include "BenchSupport.h"
#include "TableDetect.h"
#include "TableExtract.h"
#include "VtFileAPI.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int TableBenchRows = 200000;
constexpr int TableBenchCols = 10;

// Row 1 names the columns; every row then holds two texts, two integers,
// two decimals, two dates and two more texts.
void TableBenchWriteCsv(const std::string& FileName)
{
  std::mt19937 random(20260101);
  static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::string text = "t1,t2,n1,n2,d1,d2,date1,date2,t3,t4\n";
  for (int row = 0; row < TableBenchRows; ++row) {
    for (int col = 0; col < TableBenchCols; ++col) {
      if (col) text += ',';
      char cell[64];
      switch (col) {
        case 2:
        case 3: std::snprintf(cell, sizeof cell, "%d", static_cast<int>(random() % 100000)); break;
        case 4:
        case 5: std::snprintf(cell, sizeof cell, "%d.%02d", static_cast<int>(random() % 10000), static_cast<int>(random() % 100)); break;
        case 6:
        case 7:
          std::snprintf(cell, sizeof cell, "%04d-%02d-%02d", 1990 + static_cast<int>(random() % 35),
                        1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
          break;
        default: std::snprintf(cell, sizeof cell, "%s %d", words[random() % 8], static_cast<int>(random() % 1000)); break;
      }
      text += cell;
    }
    text += '\n';
  }
  WriteWholeFile(FileName, text);
}

void Prepare(const std::string& Folder)
{
  TableBenchWriteCsv(Folder + "/book.csv");
  for (const auto& [file, exporter] :
       {std::pair{"book.xlsx", "Gnumeric_Excel:xlsx"}, std::pair{"book.xls", "Gnumeric_Excel:excel_biff8"}}) {
    if (RunPeer({"ssconvert", "-T", exporter, Folder + "/book.csv", Folder + "/" + file}) != 0)
      throw std::runtime_error(std::string("ssconvert cannot write ") + file);
  }
}

// "rows R cols C cells N": the first sheet's size and its non-empty cells.
std::string TableBenchSummary(const std::vector<std::vector<std::string>>& Rows)
{
  std::size_t cols = 0, cells = 0;
  for (const auto& row : Rows) {
    std::size_t used = row.size();
    while (used > 0 && row[used - 1].empty()) --used;
    cols = std::max(cols, used);
    cells += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }));
  }
  return "rows " + std::to_string(Rows.size()) + " cols " + std::to_string(cols) + " cells " + std::to_string(cells);
}

// The rows of ssconvert's CSV (quotes around cells that need them).
std::vector<std::vector<std::string>> TableBenchReadCsv(const std::string& Text)
{
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (quoted) {
      if (c != '"') cell += c;
      else if (i + 1 < Text.size() && Text[i + 1] == '"') cell += c, ++i;
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n') {
      rows.back().push_back(std::move(cell));
      cell.clear();
      if (c == '\n') rows.emplace_back();
    } else if (c != '\r') {
      cell += c;
    }
  }
  if (!cell.empty()) rows.back().push_back(std::move(cell));
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  for (const std::string file : {"book.xlsx", "book.xls"}) {
    const std::string path = Folder + "/" + file;
    const std::string csv = Folder + "/peer-" + file + ".csv";
    cases.push_back({file + "/ssconvert",
                     {.Run = [path](TBenchTimer&) {
                        TVtFileStream stream(path, fmOpenRead);
                        TTableSheetDynArray sheets;
                        TableMSExcelParse(stream, path, sheets);
                        if (sheets.empty()) throw std::runtime_error("no sheets in " + path);
                        return TableBenchSummary(sheets.front().Rows);
                      }},
                     {.Command = {"ssconvert", path, csv},
                      .Result = [csv](const std::string&) { return TableBenchSummary(TableBenchReadCsv(ReadWholeFile(csv))); }}});
  }
  return cases;
}

// The detection of a 64 K sample, median of five runs.
void TableBenchDetect(const std::string& Folder)
{
  const std::string text = ReadWholeFile(Folder + "/book.csv");
  std::string sample = text.substr(0, TTableFmtDetector::SampleLimit);
  std::vector<double> times;
  for (int round = 0; round < 5; ++round) {
    TTableFmtDetector detector(sample);
    const auto start = std::chrono::steady_clock::now();
    detector.Calc();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (detector.Fmt.Delimiters.Chars() != std::vector<char16_t>{u','}) throw std::runtime_error("the comma was not found");
  }
  std::sort(times.begin(), times.end());
  std::printf("detect-64K: median %.3f ms (5 rounds), the comma found\n", times[2]);
}

}  // namespace

int main(int argc, char** argv)
{
  bool driver = true;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--side=", 7) == 0) driver = false;
  if (driver) {
    // The detection runs on a sample of its own, before the driver's cases.
    const std::string folder = VtCreateTempDir();
    TableBenchWriteCsv(folder + "/book.csv");
    TableBenchDetect(folder);
    VtEraseDir(folder);
  }
  return BenchMain(argc, argv, Prepare, Cases);
}
