// The BIFF workbook reader of table extraction: Excel 2 to Excel 97 files.
//
// A BIFF2 file is one worksheet ("Sheet1") as a plain record stream. Excel 5
// (BIFF5) and Excel 97 (BIFF8) files are compound files whose "Book" or
// "Workbook" stream holds the records: the globals (sheet list, shared
// strings, formats and cell styles, date system, code page), then each
// worksheet's cells. Cells come out by the display rule of TableExtract.h,
// formulas by their cached value.
//
// The file is read into memory (at most TableXlsMaxFileBytes); every sector,
// chain, record and count is checked against what is there, and errors name
// the file and the record or sheet.
#pragma once

#include "TableExtract.h"

#include <string>

inline constexpr std::int64_t TableXlsMaxFileBytes = 1LL << 31;

TTableSheetDynArray TableXlsRead(TStream& Stream, const std::string& FileName);
