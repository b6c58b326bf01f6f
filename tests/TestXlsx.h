// Workbooks (XLSX) the tests write: sheets of text and number cells.
#pragma once

#include "VtStreams.h"
#include "VtZipArchive.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// A sheet: its name and its rows of cells.
using TTestXlsxSheet = std::pair<std::string, std::vector<std::vector<std::string>>>;

// A workbook of inline-string and number cells (a cell of digits, "." and
// "-" is a number), one part per sheet, in the order given.
inline void WriteTestXlsx(const std::string& Path, const std::vector<TTestXlsxSheet>& Sheets)
{
  std::string sheets, rels;
  std::map<std::string, std::string> members;
  for (std::size_t s = 0; s < Sheets.size(); ++s) {
    const std::string n = std::to_string(s + 1);
    sheets += "<sheet name=\"" + Sheets[s].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string data;
    for (std::size_t r = 0; r < Sheets[s].second.size(); ++r) {
      data += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (const std::string& cell : Sheets[s].second[r]) {
        const bool number = !cell.empty() && cell.find_first_not_of("0123456789.-") == std::string::npos;
        data += number ? "<c><v>" + cell + "</v></c>" : "<c t=\"inlineStr\"><is><t>" + cell + "</t></is></c>";
      }
      data += "</row>";
    }
    members["xl/worksheets/sheet" + n + ".xml"] = "<worksheet><sheetData>" + data + "</sheetData></worksheet>";
  }
  members["xl/workbook.xml"] =
      R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" + sheets +
      "</sheets></workbook>";
  members["xl/_rels/workbook.xml.rels"] = "<Relationships>" + rels + "</Relationships>";
  TVtZipArchive zip(Path, zmCreate);
  for (const auto& [name, data] : members) {
    TVtFixedMemoryStream stream(data.data(), static_cast<std::int64_t>(data.size()));
    zip.AddFromStream(name, stream);
  }
  zip.Save();
}

