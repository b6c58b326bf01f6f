// Table formats: the saved file format of table comparisons, the line format
// (masks, code page, Ctrl+Z, conversions) plus what turns lines into cells:
// the cell format (delimiters, qualifier, fixed widths), two parsing options,
// whether the first line holds column names, the regional settings that
// numbers and dates are read with, and the conversions of HTML tables and
// spreadsheets. Every table setting has an unset value decided when a side
// loads: an empty cell format is detected from the file, firstDetect detects
// the header row, and empty regional settings are the system's.
//
// Property indexes of the format's own values (change notices carry them):
// 8 DlmIgnoreMultipleDelims, 9 DlmTrimWS, 10 FirstKind, 11 Fmt, 12 Rgn.
//
// Stored keys besides the published ones ("ConvertKind",
// "DlmIgnoreMultipleDelims", "DlmTrimWS", "FirstKind"): "DlmDelimiters" (the
// delimiters' character codes joined by ";"), "DlmQualifier" (a character
// code, 0 none), "FxdWidths" (widths joined by ";"), "NumUseSystem" (true
// when the regional settings are empty), and only when it is false
// "DateOrder", "DateSeparator", "DecimalSeparator", "ThousandSeparator".
//
// The class joins the registered format classes with the table session kind
// (TableSession.cpp), so the built-in "CSV" and "MSEXCEL" formats open Table
// Compare.
#pragma once

#include "DvFileFormats.h"
#include "VtCellParse.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings;

inline constexpr TVtResourceString STableFormatTitle{"tableformat.stableformat", "Table Format"};

// Whether the first line of each sheet holds column names.
enum TTableFirstKind : std::uint8_t { firstDetect, firstNames, firstData };
inline constexpr std::string_view TableFirstKindNames[] = {"firstDetect", "firstNames", "firstData"};
inline constexpr TVtEnumTypeInfo TableFirstKindInfo{"TTableFirstKind", TableFirstKindNames};

// How a side is converted on load; the first three kinds are every
// converting format's. Scoped, as the text conversion kinds (VtConvert.h)
// share the first three names.
enum class TTableConvertKind : std::uint8_t { convertNone, convertApp, convertAppAnsi, convertHTMLTable, convertMSExcel };
inline constexpr std::string_view TableConvertKindNames[] = {"convertNone", "convertApp", "convertAppAnsi",
                                                             "convertHTMLTable", "convertMSExcel"};
inline constexpr TVtEnumTypeInfo TableConvertKindInfo{"TTableConvertKind", TableConvertKindNames};

// The order of day, month and year in dates written without month names.
enum TTableDateOrder : std::uint8_t { dateMDY, dateDMY, dateYMD };
inline constexpr std::string_view TableDateOrderNames[] = {"dateMDY", "dateDMY", "dateYMD"};
inline constexpr TVtEnumTypeInfo TableDateOrderInfo{"TTableDateOrder", TableDateOrderNames};

// Regional settings for numbers and dates. Empty when any separator is the
// zero character; the empty value (all zero) stands for the system's.
struct TTableRgn {
  TTableDateOrder DateOrder = dateMDY;
  char16_t DateSeparator = 0;
  char16_t DecimalSeparator = 0;
  char16_t ThousandSeparator = 0;

  void Clear() { *this = TTableRgn(); }
  bool GetIsEmpty() const { return DateSeparator == 0 || DecimalSeparator == 0 || ThousandSeparator == 0; }
  // Clears a value that is empty, so a partly filled one never survives.
  void Fixup()
  {
    if (GetIsEmpty()) Clear();
  }
  // The system's settings: the date order from the first of D, M, Y or E in
  // the upper-cased short date format (D dateDMY, M dateMDY, Y and E dateYMD,
  // none dateMDY), the three separators as they are when each is one 16-bit
  // character, else zero. The overload without settings reads the process's
  // (DefaultFormatSettings, as the locale fills them).
  void Init(const TFormatSettings& Settings);
  void Init();

  friend bool operator==(const TTableRgn&, const TTableRgn&) = default;
};

// The delimiters a delimited layout starts with (the comma), and the widths
// a fixed-width layout starts with (one column of 65536).
const TVtCharSet& TableDefaultDelimiters();
const TVtIntegerDynArray& TableDefaultWidths();

class TTableFormat : public TVtPersistentOf<TTableFormat, TLineFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;

  enum : std::int32_t {
    ipDlmIgnoreMultipleDelims = 8,
    ipDlmTrimWS = 9,
    ipFirstKind = 10,
    ipFmt = 11,
    ipRgn = 12,
  };

  explicit TTableFormat(TVtPersistent* AOwner = nullptr);

  // The two Booleans from 8.
  std::int32_t GetBoolLow() const override { return ipDlmIgnoreMultipleDelims; }

  bool DlmIgnoreMultipleDelims() const { return Bools(ipDlmIgnoreMultipleDelims); }
  void SetDlmIgnoreMultipleDelims(bool Value) { SetBools(ipDlmIgnoreMultipleDelims, Value); }
  bool DlmTrimWS() const { return Bools(ipDlmTrimWS); }
  void SetDlmTrimWS(bool Value) { SetBools(ipDlmTrimWS, Value); }
  // The parsing options as the cell parser takes them.
  TVtCellFmtEx GetFmtEx() const;

  TTableFirstKind FirstKind() const { return FFirstKind; }
  void SetFirstKind(TTableFirstKind Value);
  const TVtCellFmt& Fmt() const { return FFmt; }
  // Fixed up first (widths win over delimiters; a qualifier without
  // delimiters or that is itself a delimiter goes).
  void SetFmt(TVtCellFmt Value);
  const TTableRgn& Rgn() const { return FRgn; }
  // Fixed up first: a value with a zero separator is the empty one.
  void SetRgn(TTableRgn Value);

  TTableConvertKind GetConvertKind() const { return ConvertKindAs<TTableConvertKind>(); }
  void SetConvertKind(TTableConvertKind Value) { SetConvertKindAs(Value); }
  std::int32_t ConvertKindIntHigh() const override { return static_cast<std::int32_t>(TTableConvertKind::convertMSExcel); }
  // Extracted tables can never be saved back.
  bool ConvertKindToNoEdit(std::int32_t Kind) const override;

  std::int32_t ImageIndex() const override { return 206; }

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  // Five placeholder variants: delimited by "|"; by the default delimiters
  // with the double quote; one column of width 1; the default widths; the
  // cell format as it is. Each with the regional settings MDY "/" "." ",".
  int DummyCount() const override { return 5; }
  using TVtPersistentOf::PropsDummy;
  void PropsDummy(int DummyIndex) override;

private:
  TTableFirstKind FFirstKind = firstDetect;
  TVtCellFmt FFmt;
  TTableRgn FRgn;
};
