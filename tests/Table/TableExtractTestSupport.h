// Workbooks written by a real spreadsheet program for the detection and
// extraction tests: ssconvert (gnumeric) turns one workbook of our own into
// XLSX, Excel 95 and Excel 97 files and exports each as CSV, which the
// extracted sheets are held to.
#pragma once

#include "TableExtract.h"
#include "TableVal.h"
#include "VtFileAPIRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline std::string TableSsconvert() { return VtWhich("ssconvert"); }

inline void TableRunSsconvert(std::vector<std::string> Args)
{
  Args.insert(Args.begin(), TableSsconvert());
  TVtConsoleRunOptions options;
  options.TimeLimit = std::chrono::seconds(120);
  VtRunConsoleArgv(Args, options);
}

// The workbook: "Data" with texts (blanks, quotes, a line break), integers,
// decimals, dates and times, Booleans and formulas (a number, a text, an
// error) around an empty middle column; "Sheet2" empty between
// named sheets; "Notes"; and a trailing empty "Sheet4".
inline void TableWriteTestWorkbook(const std::string& Path)
{
  const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex>
    <gnm:SheetName>Data</gnm:SheetName>
    <gnm:SheetName>Sheet2</gnm:SheetName>
    <gnm:SheetName>Notes</gnm:SheetName>
    <gnm:SheetName>Sheet4</gnm:SheetName>
  </gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet>
      <gnm:Name>Data</gnm:Name>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">Name</gnm:Cell>
        <gnm:Cell Row="0" Col="2" ValueType="60">Count</gnm:Cell>
        <gnm:Cell Row="0" Col="3" ValueType="60">Price</gnm:Cell>
        <gnm:Cell Row="0" Col="4" ValueType="60">Day</gnm:Cell>
        <gnm:Cell Row="1" Col="0" ValueType="60">  two  blanks "quoted"</gnm:Cell>
        <gnm:Cell Row="1" Col="2" ValueType="40">42</gnm:Cell>
        <gnm:Cell Row="1" Col="3" ValueType="40">3.25</gnm:Cell>
        <gnm:Cell Row="1" Col="4" ValueType="40" ValueFormat="yyyy-mm-dd">45306</gnm:Cell>
        <gnm:Cell Row="2" Col="0" ValueType="60">line
break</gnm:Cell>
        <gnm:Cell Row="2" Col="2" ValueType="40">-7</gnm:Cell>
        <gnm:Cell Row="2" Col="3" ValueType="40">-0.1</gnm:Cell>
        <gnm:Cell Row="2" Col="4" ValueType="40" ValueFormat="yyyy-mm-dd">36526</gnm:Cell>
        <gnm:Cell Row="3" Col="0" ValueType="60">last, with comma</gnm:Cell>
        <gnm:Cell Row="3" Col="2" ValueType="40">1000000</gnm:Cell>
        <gnm:Cell Row="3" Col="3" ValueType="40">1234.5678</gnm:Cell>
        <gnm:Cell Row="4" Col="0" ValueType="20">TRUE</gnm:Cell>
        <gnm:Cell Row="4" Col="2">=2+3</gnm:Cell>
        <gnm:Cell Row="4" Col="3">="a"&amp;"b"</gnm:Cell>
        <gnm:Cell Row="4" Col="4" ValueType="40" ValueFormat="yyyy-mm-dd hh:mm">45306.5</gnm:Cell>
        <gnm:Cell Row="5" Col="0" ValueType="20">FALSE</gnm:Cell>
        <gnm:Cell Row="5" Col="2">=1/0</gnm:Cell>
        <gnm:Cell Row="5" Col="4" ValueType="40" ValueFormat="h:mm:ss">0.75</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
    <gnm:Sheet><gnm:Name>Sheet2</gnm:Name><gnm:Cells/></gnm:Sheet>
    <gnm:Sheet>
      <gnm:Name>Notes</gnm:Name>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">note</gnm:Cell>
        <gnm:Cell Row="2" Col="1" ValueType="60">below</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
    <gnm:Sheet><gnm:Name>Sheet4</gnm:Name><gnm:Cells/></gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
)";
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << text;
}

// The rows of a CSV file as ssconvert writes it: "," between cells, quotes
// around cells that need them, doubled inside. An empty file has no rows.
inline std::vector<std::vector<std::string>> TableReadCsv(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      if (c != '"') cell += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') cell += c, ++i;
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      cell += c;
    }
  }
  if (any) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether our cell text and ssconvert's stand for the same value: the same
// text, or numbers of the same double, or the same date and time (ssconvert
// writes dates year first with "/").
inline bool TableSameCell(const std::string& Ours, const std::string& Theirs)
{
  if (Ours == Theirs) return true;
  TTableVal ours, theirs;
  ours.Init(Ours);
  ours.Detect(TTableRgn());
  TTableRgn ymd;
  ymd.DateOrder = dateYMD;
  ymd.DateSeparator = u'/';
  ymd.DecimalSeparator = u'.';
  ymd.ThousandSeparator = u',';
  theirs.Init(Theirs);
  theirs.Detect(ymd);
  if (ours.Kind == valNum && theirs.Kind == valNum) {
    const TFormatSettings& settings = DefaultFormatSettings();
    std::string dotted = Ours;
    if (settings.DecimalSeparator != ".")
      for (std::size_t at; (at = dotted.find(settings.DecimalSeparator)) != std::string::npos;)
        dotted.replace(at, settings.DecimalSeparator.size(), ".");
    return std::strtod(dotted.c_str(), nullptr) == std::strtod(Theirs.c_str(), nullptr);
  }
  if (ours.Kind == valDateTime && theirs.Kind == valDateTime)
    return std::abs(ours.GetDateTime() - theirs.GetDateTime()) < 1.0 / 86'400'000;
  return false;
}

// Our sheet against ssconvert's CSV of it, cell for cell; the CSV's rows
// are trimmed of empty trailing cells, as are ours.
inline void TableExpectSheetIsCsv(const TTableSheet& Sheet, const std::string& CsvPath)
{
  std::vector<std::vector<std::string>> csv = TableReadCsv(CsvPath);
  std::vector<std::vector<std::string>> ours = Sheet.Rows;
  const auto trim = [](std::vector<std::vector<std::string>>& Rows) {
    for (auto& row : Rows)
      while (!row.empty() && row.back().empty()) row.pop_back();
    while (!Rows.empty() && Rows.back().empty()) Rows.pop_back();
  };
  trim(csv);
  trim(ours);
  ASSERT_EQ(ours.size(), csv.size()) << Sheet.Name;
  for (std::size_t r = 0; r < ours.size(); ++r) {
    ASSERT_EQ(ours[r].size(), csv[r].size()) << Sheet.Name << " row " << r;
    for (std::size_t c = 0; c < ours[r].size(); ++c)
      EXPECT_TRUE(TableSameCell(ours[r][c], csv[r][c]))
          << Sheet.Name << " " << TableCellName(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)) << ": ours \""
          << ours[r][c] << "\", ssconvert's \"" << csv[r][c] << "\"";
  }
}
