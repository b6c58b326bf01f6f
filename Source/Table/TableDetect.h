// The three detectors of table loading and display:
// - TTableFmtDetector looks at the start of a file whose cell format is empty
//   and decides whether it is delimited (the delimiter and qualifier) or
//   fixed-width (the column widths);
// - TTableHasColNamesDetector decides from the kinds of the values below the
//   first row whether that row holds column names;
// - TTableColWidthsDetector measures how wide each column must be to show its
//   header and its cells, through a TTableTextMeasure.
//
//   TTableFmtDetector detector(stream, CP_DETECT);
//   detector.Calc();
//   parser.Fmt = detector.Fmt;        // ";" with '"', or widths {4, 6}
//
// The sample is UTF-8; its limit counts UTF-16 units, and the fixed-width
// and delimiter counts work on its bytes.
#pragma once

#include "TableFormat.h"
#include "VtCellParse.h"
#include "VtCodePage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;

// ---------------------------------------------------------------------------
// Format detection

class TTableFmtDetector {
public:
  // The most UTF-16 units read into the sample, and the most rows whose
  // delimiters are counted.
  static constexpr std::int32_t SampleLimit = 65536;
  static constexpr std::int32_t RowLimit = 201;

  // Reads the sample from the stream's start: line after line, each with its
  // ending, until the end of the stream, a line without ending (still
  // taken) or a sample of SampleLimit units or more; CodePage CP_DETECT
  // detects the encoding. The stream is rewound afterwards.
  TTableFmtDetector(TStream& Stream, TVtCodePage CodePage);
  // A sample given as it is.
  explicit TTableFmtDetector(std::string ASample) : Sample(std::move(ASample)) {}

  // CalcFxd, then CalcDlm: a delimiter found wins over fixed widths.
  void Calc();
  // Widths when every line of the sample (cut after its last line break) has
  // the same byte length and columns of mostly spaces part them; else none.
  void CalcFxd();
  void CalcDlm();

  TVtCellFmt Fmt;
  std::string Sample;
};

// The delimiter candidates in the order of preference, and the qualifiers.
inline constexpr char TableDelimiterCandidates[] = {',', '\t', ';', '\\', '|', '/', '^', '~', '`', '='};
inline constexpr char TableQualifierCandidates[] = {'"', '\''};

// ---------------------------------------------------------------------------
// Header-row detection

class TTableHasColNamesDetector {
public:
  TTableHasColNamesDetector(const TVtCellParser& AParser, const TTableRgn& ARgn) : Parser(AParser), Rgn(ARgn) {}

  // Result: the first of Lines holds names when more columns vote for names
  // (a text over data of another kind) than for data (a value of one kind
  // over cells all of that kind). One row, or text only, never has names.
  void Calc();

  bool Result = false;
  std::vector<std::string> Lines;  // the row texts, added by the caller
  TVtCellParser Parser;
  TTableRgn Rgn;
};

// ---------------------------------------------------------------------------
// Column widths

// The font definitions of the file colours the widths are measured in.
inline constexpr int TableFontBody = 101;
inline constexpr int TableFontHeader = 103;
// What every measured width gets on top of its text.
inline constexpr int TableColWidthPadding = 12;

// A run of a cell's text as it is drawn: plain text, or a styled run (a
// difference, control characters, shown white space).
struct TTableTextSeg {
  std::string Text;
  bool Styled = false;
};
using TTableTextSegDynArray = std::vector<TTableTextSeg>;

// How texts are measured. The engine's own measure counts characters at a
// fixed advance, so widths without a display are the same everywhere; the
// table display installs one on its fonts.
class TTableTextMeasure {
public:
  static constexpr int FixedAdvance = 7;
  static constexpr int TabColumns = 8;

  virtual ~TTableTextMeasure() = default;
  // The width in pixels of Text in the font definition FontDef: FixedAdvance
  // per character (code point).
  virtual int TextWidth(int FontDef, std::string_view Text) const;
  // The width of coloured segments drawn one after the other: FixedAdvance
  // per column, a tab reaching the next multiple of TabColumns.
  // ShowWhiteSpace is the display's white-space setting (the fixed measure
  // draws shown white space in one column as well).
  virtual int SegmentsWidth(int FontDef, const TTableTextSegDynArray& Segs, bool ShowWhiteSpace) const;
};

// The fixed-advance measure.
const TTableTextMeasure& TableDefaultTextMeasure();
// The measure the widths detector uses: the one installed (the display's,
// on its fonts), else the fixed-advance one. Installed once, before any
// comparison runs; the installed measure must be usable from job threads.
const TTableTextMeasure& TableTextMeasure();
void TableInstallTextMeasure(const TTableTextMeasure* Measure);

// The difference of a cell on one side.
enum TTableCellDiff : std::uint8_t { cdNone, cdUnimportant, cdImportant };

// What the widths detector reads of a comparison: the session implements it
// over its map. Lock and Unlock bracket each read.
class ITableColWidthsSource {
public:
  virtual ~ITableColWidthsSource() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The header name of a map column and the session's extra header width.
  virtual std::string HeaderName(int Col) = 0;
  virtual int HeaderExtraWidth() = 0;
  // The display value of a cell of the measured side and its difference;
  // when it differs, also the paired cell's display value. False when the
  // row has no such cell.
  virtual bool Cell(int Row, int Col, TTableCellDiff& Diff, std::string& Value, std::string& Other) = 0;
  // The coloured segments of a value as the display draws it.
  virtual TTableTextSegDynArray Segments(int Row, int Col, const std::string& Value, TTableCellDiff Diff) = 0;
  // The display state and colour settings the plain measure depends on.
  virtual bool ShowWhiteSpace() = 0;
  virtual bool IgnoreUnimportant() = 0;
  virtual bool UnimportantStyleIsPlain() = 0;
  virtual bool ImportantStyleIsPlain() = 0;
};

class TTableColWidthsDetector {
public:
  // Widths gets the length of ACols, all zero. Neither reference is owned.
  TTableColWidthsDetector(ITableColWidthsSource& ASource, std::vector<int> ACols,
                          const TTableTextMeasure& AMeasure = TableTextMeasure());
  TTableColWidthsDetector(const TTableColWidthsDetector&) = delete;
  TTableColWidthsDetector& operator=(const TTableColWidthsDetector&) = delete;

  // Appends Count columns whose map indexes continue the current length.
  void Add(int Count);
  // Measures the headers (header font, padding and the extra header width)
  // and settles what is measured plainly.
  void CalcPrep();
  // Widens Widths for the cells of the rows First to Last (inclusive).
  void Calc(int First, int Last);

  std::vector<int> Cols;
  std::vector<int> Widths;

private:
  int MeasureValue(int Row, int Col, const std::string& Value, TTableCellDiff Diff);

  ITableColWidthsSource& FSource;
  const TTableTextMeasure& FMeasure;
  bool FShowWhiteSpace = false;
  bool FPlain[3] = {true, false, false};  // by TTableCellDiff
};
