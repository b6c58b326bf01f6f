#include "TableXls.h"

#include "VtCodePage.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a freexl status means.
std::string TableXlsStatusText(int Status)
{
  switch (Status) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "the compound file header is damaged";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "the file ends early or is damaged";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "the compound file's allocation table is damaged";
    case FREEXL_BIFF_INVALID_BOF: return "a BOF record is damaged";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "the shared string table is damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "there is no workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "a worksheet is missing";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "a text is not in the workbook's code page";
    case FREEXL_ILLEGAL_CELL_ROW_COL: return "a cell lies outside its worksheet";
    case FREEXL_ILLEGAL_RK_VALUE: return "a number record is damaged";
    case FREEXL_CRAFTED_FILE: return "the records are damaged";
    default: return "error " + std::to_string(Status);
  }
}

[[noreturn]] void TableXlsFail(const std::string& FileName, const std::string& Where, int Status)
{
  throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, Where, TableXlsStatusText(Status)}));
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as freexl writes them.
std::string TableXlsDateText(const char* Text, int Type)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  TDateTime value = 0;
  if (Type != FREEXL_CELL_TIME) {
    if (std::sscanf(Text, "%d-%d-%d", &y, &mo, &d) != 3 || !TryEncodeDate(y, mo, d, value)) return Text;
  }
  if (Type != FREEXL_CELL_DATE) {
    const char* time = Type == FREEXL_CELL_TIME ? Text : std::strchr(Text, ' ');
    if (!time || std::sscanf(time, "%d:%d:%d", &h, &mi, &s) != 3) return Text;
    TDateTime t;
    if (!TryEncodeTime(h, mi, s, 0, t)) return Text;
    value += t;
  }
  return TableDateTimeText(value, Type != FREEXL_CELL_TIME, Type != FREEXL_CELL_DATE);
}


// ---------------------------------------------------------------------------
// BIFF2: one worksheet as a plain record stream, read here (freexl reads
// compound files only).

// The error codes of BOOLERR and FORMULA records.
std::string TableXlsErrorText(std::uint8_t Code)
{
  switch (Code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR" + std::to_string(Code);
  }
}

std::uint16_t TableXlsU16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }

double TableXlsDouble(const std::uint8_t* P)
{
  double value;
  std::memcpy(&value, P, sizeof value);
  return value;
}

TTableSheetDynArray TableBiff2Read(TStream& Stream, const std::string& FileName)
{
  Stream.SetPosition(0);
  TVtCodePage codePage = 1252;
  std::vector<std::pair<bool, bool>> formats;  // FORMAT records by index
  TTableSheetBuilder builder("Sheet1");
  std::int64_t formulaRow = -1, formulaCol = -1;  // a formula awaiting its STRING
  std::vector<std::uint8_t> data;
  std::int64_t offset = 0;
  bool first = true;
  const auto text = [&](const std::uint8_t* P, std::size_t Count) {
    bool error = false;
    return VtUtf16ToUtf8(VtAnsiToWideStr(error, std::string_view(reinterpret_cast<const char*>(P), Count), codePage));
  };
  const auto number = [&](std::size_t Attr, double Value) {
    const std::size_t format = data[Attr + 1] & 0x3F;
    if (format < formats.size() && (formats[format].first || formats[format].second))
      return TableDateTimeText(Value, formats[format].first, formats[format].second);
    return TableNumberText(Value);
  };
  for (;;) {
    std::uint8_t head[4];
    if (Stream.Read(head, 4) != 4)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart),
                                      {FileName, "offset " + std::to_string(offset), "the stream ends before its EOF record"}));
    const std::uint16_t type = TableXlsU16(head);
    const std::uint16_t length = TableXlsU16(head + 2);
    data.resize(length);
    const std::string where = "the record at offset " + std::to_string(offset);
    if (length > 0 && Stream.Read(data.data(), length) != length)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the record is cut short"}));
    offset += 4 + length;
    if (first && type != 0x0009)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "no BOF record"}));
    first = false;
    // The cell records start with row, column and three attribute bytes.
    const bool cell = type >= 0x0001 && type <= 0x0006;
    if (cell && length < 7)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the cell record is too short"}));
    const std::int64_t row = cell ? TableXlsU16(data.data()) : 0;
    const std::int64_t col = cell ? TableXlsU16(data.data() + 2) : 0;
    const auto need = [&](std::size_t Count) {
      if (length < Count)
        throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the record is too short"}));
    };
    switch (type) {
      case 0x000A: {  // EOF
        TTableSheetDynArray sheets;
        sheets.push_back(builder.Build(FileName));
        return sheets;
      }
      case 0x0000:                                   // DIMENSIONS
        need(8);
        builder.CheckRange(TableXlsU16(data.data() + 2), TableXlsU16(data.data() + 6), FileName);
        break;
      case 0x0002:  // INTEGER
        need(9);
        builder.Add(row, col, number(2, TableXlsU16(data.data() + 7)));
        break;
      case 0x0003:  // NUMBER
        need(15);
        builder.Add(row, col, number(2, TableXlsDouble(data.data() + 7)));
        break;
      case 0x0004:  // LABEL
        need(8);
        need(8 + data[7]);
        builder.Add(row, col, text(data.data() + 8, data[7]));
        break;
      case 0x0005:  // BOOLERR
        need(9);
        builder.Add(row, col, data[8] ? TableXlsErrorText(data[7]) : TableBoolText(data[7] != 0));
        break;
      case 0x0006:  // FORMULA: the cached result
        need(15);
        if (TableXlsU16(data.data() + 13) != 0xFFFF) builder.Add(row, col, number(2, TableXlsDouble(data.data() + 7)));
        else if (data[7] == 0) formulaRow = row, formulaCol = col;
        else if (data[7] == 1) builder.Add(row, col, TableBoolText(data[9] != 0));
        else if (data[7] == 2) builder.Add(row, col, TableXlsErrorText(data[9]));
        break;
      case 0x0007:  // STRING, the text result of the formula before it
        need(1);
        need(1 + data[0]);
        if (formulaRow >= 0) builder.Add(formulaRow, formulaCol, text(data.data() + 1, data[0]));
        formulaRow = -1;
        break;
      case 0x001E:  // FORMAT
        need(1);
        need(1 + data[0]);
        formats.push_back(TableNumberFormatParts(text(data.data() + 1, data[0])));
        break;
      case 0x0042:  // CODEPAGE
        need(2);
        if (const std::uint16_t cp = TableXlsU16(data.data()); cp != 0x8000 && cp != 0x8001) codePage = cp == 0x04B0 ? 1252 : cp;
        break;
      default: break;
    }
  }
}

}  // namespace

TTableSheetDynArray TableXlsRead(TStream& Stream, const std::string& FileName)
{
  std::uint8_t head[2] = {};
  Stream.SetPosition(0);
  const bool biff2 = Stream.Read(head, 2) == 2 && head[0] == 0x09 && head[1] == 0x00;
  Stream.SetPosition(0);
  if (biff2) return TableBiff2Read(Stream, FileName);

  // freexl reads a path: a local file through its descriptor, anything else
  // through a private copy.
  std::string path;
  std::string copy;
  const auto removeCopy = VtOnScopeExit([&] {
    if (!copy.empty()) ::unlink(copy.c_str());
  });
  struct stat st{};
  const int handle = Stream.PreadHandle();
  if (handle >= 0 && ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
    path = "/proc/self/fd/" + std::to_string(handle);
  } else {
    copy = VtGetTempFilename("", "xls");
    TVtFileStream out(copy, fmOpenWrite);
    Stream.SetPosition(0);
    char buffer[65536];
    for (std::int64_t n; (n = Stream.Read(buffer, sizeof buffer)) > 0;) out.WriteBuffer(buffer, n);
    Stream.SetPosition(0);
    path = copy;
  }

  const void* handleXl = nullptr;
  const auto close = VtOnScopeExit([&] {
    if (handleXl) freexl_close(handleXl);
  });
  const int opened = freexl_open(path.c_str(), &handleXl);
  if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND) return {};
  if (opened != FREEXL_OK) TableXlsFail(FileName, "its start", opened);

  unsigned int sheetCount = 0;
  if (const int rc = freexl_get_info(handleXl, FREEXL_BIFF_SHEET_COUNT, &sheetCount); rc != FREEXL_OK)
    TableXlsFail(FileName, "its sheet list", rc);

  TTableSheetDynArray sheets;
  for (unsigned short index = 0; index < sheetCount; ++index) {
    const char* name = nullptr;
    if (const int rc = freexl_get_worksheet_name(handleXl, index, &name); rc != FREEXL_OK)
      TableXlsFail(FileName, "worksheet " + std::to_string(index + 1), rc);
    const std::string sheetName = name ? name : "";
    const std::string where = "worksheet \"" + sheetName + "\"";
    if (const int rc = freexl_select_active_worksheet(handleXl, index); rc != FREEXL_OK) TableXlsFail(FileName, where, rc);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (const int rc = freexl_worksheet_dimensions(handleXl, &rows, &cols); rc != FREEXL_OK)
      TableXlsFail(FileName, where, rc);
    TTableSheetBuilder builder(sheetName);
    builder.CheckRange(rows, cols, FileName);
    for (unsigned int row = 0; row < rows; ++row) {
      for (unsigned short col = 0; col < cols; ++col) {
        FreeXL_CellValue value;
        if (const int rc = freexl_get_cell_value(handleXl, row, col, &value); rc != FREEXL_OK)
          TableXlsFail(FileName, where + " at " + TableCellName(row, col), rc);
        switch (value.type) {
          case FREEXL_CELL_INT: builder.Add(row, col, TableNumberText(value.value.int_value)); break;
          case FREEXL_CELL_DOUBLE: builder.Add(row, col, TableNumberText(value.value.double_value)); break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            if (value.value.text_value) builder.Add(row, col, value.value.text_value);
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (value.value.text_value) builder.Add(row, col, TableXlsDateText(value.value.text_value, value.type));
            break;
          default: break;
        }
      }
    }
    sheets.push_back(builder.Build(FileName));
  }
  return sheets;
}
