// Table extraction: the tables of an HTML page and the worksheets of a
// workbook (Excel 2 to Excel 97 BIFF files and Office Open XML), each as a
// named sheet of rows of cell texts, for the loading conversions
// convertHTMLTable and convertMSExcel.
//
//   TTableSheetDynArray sheets;
//   TableMSExcelParse(stream, "/home/u/book.xlsx", sheets);
//   sheets[0].Name;                  // "Data"
//   sheets[0].Rows[1][2];            // "3.25"
//
// Both parsers leave the sheets empty for a file without a table. Every
// reading error raises ETableExtractError (or the zip reader's EVtZipError)
// naming the file and the member or record; the caller shows "Conversion
// Error" with it.
//
// Workbook cells become display texts by one rule for every format, so the
// same data gives the same texts in each and the system's regional settings
// type them back (TTableVal): strings as stored; numbers in the shortest text
// that reads back to the same double, with the system's decimal separator
// and no grouping; Booleans "TRUE" and "FALSE"; dates and times in the
// system's short date and long time formats; error cells as their code
// ("#DIV/0!"); formulas by their cached value.
//
// A worksheet's used range is outside input: rows are built from the cells
// present, and the rows times columns they reach is checked against
// TableMaxColumns and TableMaxCells before anything is allocated.
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStream;

// A reading error of extraction; the message names the file and the member
// or record.
VT_DECLARE_EXCEPTION(ETableExtractError, EVtException)

inline constexpr TVtResourceString STableSheetTooLarge{
    "tableextract.ssheettoolarge", "The sheet \"%0:s\" of %1:s is too large: its cells reach %2:s"};
inline constexpr TVtResourceString STableNoWorkbook{"tableextract.snoworkbook",
                                                    "%0:s holds no readable workbook: %1:s"};
inline constexpr TVtResourceString STableBinaryPage{"tableextract.sbinarypage", "%s is binary, not a page of text"};
inline constexpr TVtResourceString STableWorkbookPart{"tableextract.sworkbookpart",
                                                      "Unable to read %0:s at %1:s: %2:s"};

// The most columns and cells of one sheet.
inline constexpr std::int64_t TableMaxColumns = 16384;
inline constexpr std::int64_t TableMaxCells = 100'000'000;

struct TTableSheet {
  std::string Name;
  std::vector<std::vector<std::string>> Rows;  // UTF-8 cell texts
};
using TTableSheetDynArray = std::vector<TTableSheet>;

// Reads the whole stream as text (any encoding the line reader detects) and
// answers its tables, named "1", "2", ... A stream that reads as binary
// raises.
void TableHTMLParse(TStream& Stream, const std::string& FileName, TTableSheetDynArray& Sheets);

// Reads a workbook, told by its first bytes: "PK" Office Open XML, 09 00 04
// 00 Excel 2, the compound file signature Excel 5 or 97 by its "Book" or
// "Workbook" stream; anything else gives no sheets. Trailing worksheets that
// are empty and still carry their default name ("Sheet" + their position)
// are dropped, never the first; a workbook of nothing but such worksheets
// gives no sheets.
void TableMSExcelParse(TStream& Stream, const std::string& FileName, TTableSheetDynArray& Sheets);

// ---------------------------------------------------------------------------
// For the readers

// The cells of one worksheet as a reader finds them, made into a sheet once
// complete. Cells may come in any order; a later one at the same place wins.
// Each cell is checked against the caps before its row is made, so a sheet
// never holds more than MaxCells places.
class TTableSheetBuilder {
public:
  // FileName names the file in messages.
  TTableSheetBuilder(std::string AName, std::string AFileName) : FName(std::move(AName)), FFileName(std::move(AFileName)) {}

  // Row and Col are 0-based. Empty texts are no cells. Raises as CheckRange
  // for the range the cells then reach.
  void Add(std::int64_t Row, std::int64_t Col, std::string Text);
  bool Empty() const { return FRows == 0; }
  // Raises STableSheetTooLarge when Rows x Cols is past MaxCells; Cols past
  // TableMaxColumns always is.
  void CheckRange(std::int64_t Rows, std::int64_t Cols) const;
  // The rows: one per row index up to the last used one, each as long as
  // the widest.
  TTableSheet Build();

  // The cells cap: TableMaxCells, lowered only by the fuzz targets, whose
  // runs have 2 GB (an empty cell of a sheet takes 32 bytes).
  static inline std::int64_t MaxCells = TableMaxCells;

private:
  std::string FName;
  std::string FFileName;
  std::vector<std::vector<std::string>> FRowsData;  // each as long as its last cell
  std::int64_t FRows = 0;
  std::int64_t FCols = 0;
};

// "A1" style name of a cell, 0-based: TableCellName(0, 0) is "A1".
std::string TableCellName(std::int64_t Row, std::int64_t Col);

// The display texts of the rule above, under the process's settings.
std::string TableNumberText(double Value);
std::string TableBoolText(bool Value);
// Whether a number format code shows a date and whether a time: its letters
// outside quotes, brackets and escapes ("m" is minutes beside hours or
// seconds); "[h]" elapsed hours are a time.
std::pair<bool, bool> TableNumberFormatParts(std::string_view Code);
// The same for the workbook formats' built-in format ids.
std::pair<bool, bool> TableBuiltInFormatParts(int Id);
// Days since 1899-12-30 (TDateTime), shown as a date, a time or both, with
// no-break spaces as plain ones; a value outside the years 1 to 9999 as its
// number.
std::string TableDateTimeText(double DateTime, bool HasDate, bool HasTime);
