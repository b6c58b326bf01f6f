// The BIFF workbook reader of table extraction: Excel 2 to Excel 97 files.
// A BIFF2 file is one worksheet ("Sheet1") as a plain record stream, read
// here (BOF, DIMENSIONS, the cell records INTEGER, NUMBER, LABEL, BOOLERR,
// FORMULA with its STRING, FORMAT for dates, CODEPAGE, EOF). BIFF5 and
// BIFF8 compound files (their "Book" and "Workbook" streams) are read
// through freexl.
//
// freexl opens a path: a stream that is not a local file is first copied
// into a private temporary file (0600, in the program's temporary folder)
// that is removed on every path. A compound file without a workbook stream
// holds no sheets. Errors name the file and what failed.
#pragma once

#include "TableExtract.h"

#include <string>

TTableSheetDynArray TableXlsRead(TStream& Stream, const std::string& FileName);
