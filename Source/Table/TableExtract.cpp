/*
 * Turns HTML pages and workbooks into sheets of cell texts, and holds the helpers that place cells
 * and word their values. The two parse functions clear the result, examine the stream and hand the
 * content to the scanner or reader for its format. TTableSheetBuilder gathers cells in any order,
 * checks the range they reach before it grows, and evens out the rows in Build. The text functions
 * at the end share one rule for numbers, Booleans and dates, so equal values read alike whatever
 * the format.
 */
#include "TableExtract.h"

#include "TableHTML.h"
#include "TableXls.h"
#include "TableXlsx.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtLineParse.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>


// ---------------------------------------------------------------------------
// HTML

namespace {

// Notes the line reader's verdict that a stream is binary.
struct TTableHTMLBinary {
  bool IsBinary = false;
  void Found(void* /*Sender*/) { IsBinary = true; }
};

}  // namespace

void TableHTMLParse(TStream& Stream, const std::string& FileName, TTableSheetDynArray& Sheets)
{
  Sheets.clear();
  std::string text;
  {
    TTableHTMLBinary binary;
    TVtLineParser parser(Stream);
    parser.OnIsBinary = VtMethod<&TTableHTMLBinary::Found>(&binary);
    TVtLine line;
    for (;;) {
      parser.NextLine(line);
      // The parser calls Found from within NextLine, so the flag is tested before the line's text
      // is used. The parser must not outlive the flag's struct, which is therefore declared first.
      if (binary.IsBinary)
        throw ETableExtractError(Format(VtLoadResString(STableBinaryPage), {FileName}));
      if (line.GetIsEmpty()) break;
      text += line.Text;
      if (line.Ending == leNone) break;
      // A line break becomes one blank, so words on adjoining lines do not run together: "a" and
      // "b" on two lines give "a b".
      text += ' ';
    }
  }
  if (text.empty()) return;
  Sheets = TableHTMLScan(text);
}

// ---------------------------------------------------------------------------
// Workbooks

namespace {

bool TableIsDefaultSheet(const TTableSheet& Sheet, std::size_t Index)
{
  return Sheet.Rows.empty() && Sheet.Name == "Sheet" + std::to_string(Index + 1);
}

}  // namespace

void TableMSExcelParse(TStream& Stream, const std::string& FileName, TTableSheetDynArray& Sheets)
{
  Sheets.clear();
  std::uint8_t head[8] = {};
  Stream.SetPosition(0);
  std::int64_t got = 0;
  // A read may answer fewer bytes than asked for, so it is repeated until 8 are there or the
  // stream ends. A stream shorter than that gives no sheets.
  while (got < 8) {
    const std::int64_t n = Stream.Read(head + got, 8 - got);
    if (n <= 0) break;
    got += n;
  }
  // Back to the start, as the signature is part of what the reader gets.
  Stream.SetPosition(0);
  if (got < 8) return;
  static constexpr std::uint8_t biff2[] = {0x09, 0x00, 0x04, 0x00};
  static constexpr std::uint8_t compound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (head[0] == 'P' && head[1] == 'K') Sheets = TableXlsxRead(Stream, FileName);
  else if (std::memcmp(head, biff2, sizeof biff2) == 0 || std::memcmp(head, compound, sizeof compound) == 0)
    Sheets = TableXlsRead(Stream, FileName);
  else return;

  // Trailing empty sheets with their default names go, never the first.
  while (Sheets.size() > 1 && TableIsDefaultSheet(Sheets.back(), Sheets.size() - 1)) Sheets.pop_back();
  bool allDefault = true;
  for (std::size_t i = 0; i < Sheets.size() && allDefault; ++i) allDefault = TableIsDefaultSheet(Sheets[i], i);
  // After the loop above a last sheet beyond the first is not a default one, so this clears just a
  // single empty "Sheet1". With a filled "Data" followed by empty "Sheet2" and "Sheet3", the loop
  // drops the two and "Data" stays.
  if (allDefault) Sheets.clear();
}

// ---------------------------------------------------------------------------
// TTableSheetBuilder

void TTableSheetBuilder::Add(std::int64_t Row, std::int64_t Col, std::string Text)
{
  if (Text.empty()) return;
  const std::int64_t rows = std::max(FRows, Row + 1);
  const std::int64_t cols = std::max(FCols, Col + 1);
  if (rows != FRows || cols != FCols) {
    // Checked before the members change, so a cell that raises leaves the builder as it was, and
    // nothing is allocated for it.
    CheckRange(rows, cols);
    FRows = rows;
    FCols = cols;
    if (static_cast<std::int64_t>(FRowsData.size()) < rows) FRowsData.resize(static_cast<std::size_t>(rows));
  }
  std::vector<std::string>& row = FRowsData[static_cast<std::size_t>(Row)];
  if (static_cast<std::int64_t>(row.size()) <= Col) row.resize(static_cast<std::size_t>(Col + 1));
  row[static_cast<std::size_t>(Col)] = std::move(Text);
}

void TTableSheetBuilder::CheckRange(std::int64_t Rows, std::int64_t Cols) const
{
  if (Rows <= 0 || Cols <= 0) return;
  // The order matters: the product is formed only once both factors are within their caps, so it
  // cannot overflow. At 16384 columns 6103 rows pass (99,991,552 cells) and 6104 do not
  // (100,007,936).
  const bool tooLarge = Cols > TableMaxColumns || Rows > MaxCells || Rows * Cols > MaxCells;
  if (!tooLarge) return;
  const std::string range = "A1:" + TableCellName(Rows - 1, Cols - 1);
  throw ETableExtractError(Format(VtLoadResString(STableSheetTooLarge), {FName, FFileName, range}));
}

// Pads each row to the common width and moves the rows out. The builder is then empty again but
// keeps its name.
TTableSheet TTableSheetBuilder::Build()
{
  TTableSheet sheet;
  sheet.Name = FName;
  for (std::vector<std::string>& row : FRowsData) row.resize(static_cast<std::size_t>(FCols));
  sheet.Rows = std::move(FRowsData);
  FRowsData.clear();
  FRows = FCols = 0;
  return sheet;
}

std::string TableCellName(std::int64_t Row, std::int64_t Col)
{
  std::string letters;
  // Letters count from 1 without a zero digit, hence the c - 1 in both places. Column 27 starts
  // with c = 28: 27 % 26 gives "B", then c = 1 gives "A", so the name is "AB"; column 25 is still
  // "Z".
  for (std::int64_t c = Col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(Row + 1);
}

// ---------------------------------------------------------------------------
// Display texts

std::pair<bool, bool> TableNumberFormatParts(std::string_view Code)
{
  bool date = false;
  bool time = false;
  bool month = false;
  for (std::size_t i = 0; i < Code.size(); ++i) {
    const char c = Code[i];
    if (c == '"') {
      const std::size_t close = Code.find('"', i + 1);
      // An unclosed quote or bracket ends the scan; what was found before it counts.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after one of these is no format letter: in "\d" the d is skipped.
      ++i;
    } else if (c == '[') {
      const std::size_t close = Code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inner = Code.substr(i + 1, close - i - 1);
      if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                             inner[0] == 's' || inner[0] == 'S'))
        time = true;
      i = close;
    } else {
      // Setting this bit makes an ASCII capital small, so "D" and "d" fall together.
      switch (c | 0x20) {
        case 'y':
        case 'd': date = true; break;
        case 'h':
        case 's': time = true; break;
        case 'm': month = true; break;
        default: break;
      }
    }
  }
  // Whether "m" means months is known only after the whole code is read: "mmm" is a date, "h:mm"
  // only a time. In "yyyy-mm-dd hh:mm" the y and d have set the date already.
  if (month && !time) date = true;
  return {date, time};
}


std::pair<bool, bool> TableBuiltInFormatParts(int Id)
{
  // Dates, times, both, and the East Asian dates.
  if ((Id >= 14 && Id <= 17) || (Id >= 27 && Id <= 31) || (Id >= 34 && Id <= 36) || (Id >= 50 && Id <= 58))
    return {true, false};
  if ((Id >= 18 && Id <= 21) || Id == 32 || Id == 33 || (Id >= 45 && Id <= 47)) return {false, true};
  if (Id == 22) return {true, true};
  return {false, false};
}

std::string TableNumberText(double Value)
{
  // Whole numbers, most cells, as FloatToStrF writes them but at once.
  if (Value > -1e15 && Value < 1e15 && Value == std::floor(Value)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(Value)).ptr;
    return std::string(digits, end);
  }
  return FloatToStrF(Value, ffGeneral, 17, 0, DefaultFormatSettings());
}

std::string TableBoolText(bool Value) { return Value ? "TRUE" : "FALSE"; }

std::string TableDateTimeText(double DateTime, bool HasDate, bool HasTime)
{
  // Outside the years 1 to 9999 no date can be shown: the number stands.
  if (!(DateTime >= -693593.0 && DateTime < 2958466.0)) return TableNumberText(DateTime);
  const TFormatSettings& settings = DefaultFormatSettings();
  // With neither part asked for, the value is shown as a date rather than as an empty text.
  if (!HasDate && !HasTime) HasDate = true;
  std::string result;
  // The whole days go to the date and the rest to the time: 2.75 gives day 2 and 0.75 of a day,
  // which is 18:00.
  if (HasDate) result = FormatDateTime(settings.ShortDateFormat, std::floor(DateTime), settings);
  if (HasTime) {
    if (!result.empty()) result += ' ';
    result += FormatDateTime(settings.LongTimeFormat, DateTime - std::floor(DateTime), settings);
  }
  // The locale's formats may part the time from its AM or PM by a no-break
  // space (U+00A0, U+202F), which cell values do not read as a blank.
  for (const std::string_view blank : {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF")})
    for (std::size_t at; (at = result.find(blank)) != std::string::npos;) result.replace(at, blank.size(), " ");
  return result;
}
