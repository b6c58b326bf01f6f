// The Office Open XML workbook reader of table extraction: the worksheets of
// an ".xlsx" file in the order and with the names of its workbook part, with
// shared strings (rich runs joined), dates told by the cells' number formats
// in the styles part, and cells placed by their references.
//
// Every zip is read as such a workbook: one without a workbook part raises
// STableNoWorkbook with the file's name. The zip reader's caps (members,
// sizes, expansion ratio) hold for every part; XML is read by the event
// reader, which knows only the five predefined entities and nests at most
// VtXMLMaxDepth deep. Errors name the file and the part.
#pragma once

#include "TableExtract.h"

#include <string>

// The most bytes one part may expand to.
inline constexpr std::int64_t TableXlsxMaxPartBytes = 2LL << 30;

TTableSheetDynArray TableXlsxRead(TStream& Stream, const std::string& FileName);
