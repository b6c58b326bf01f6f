// The tag scanner of HTML table extraction: finds the table, tr, td and th
// tags of a text and cuts it into sheets of rows of cells.
//
// Every start table tag opens a sheet named by its number ("1", "2", ...);
// in it every start row tag opens a row (one met before the open row's end
// tag adds to the open row), in a row every start cell tag (td or th) opens a
// cell, and a cell's text is what stands between its start tag and its end
// tag, other tags dropped, character references and white space as written.
// Cells outside rows and rows outside tables are ignored; a text that ends
// inside a cell, row or table keeps what was read.
#pragma once

#include "TableExtract.h"

#include <string_view>

TTableSheetDynArray TableHTMLScan(std::string_view Text);
