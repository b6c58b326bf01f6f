// The cell parser: splits one line of delimited or fixed-width text into cells
// and builds a delimited line back from cell values. Lines are UTF-8; quote,
// delimiters and widths work on characters (code points). A TVtCharSet holds
// 16-bit characters only, so a character beyond U+FFFF is never a delimiter.
#pragma once

#include "VtValueLists.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The format of a line: delimited when Widths is empty, else fixed-width.
struct TVtCellFmt {
  TVtCharSet Delimiters;      // the characters that separate cells
  char16_t Quote = 0;         // 0 for none
  TVtIntegerDynArray Widths;  // column widths in characters

  void Clear();
  // With widths the delimiters are emptied; the quote is dropped when there are
  // no delimiters or when it is itself a delimiter.
  void FixUp();
  bool GetIsEmpty() const;
  friend bool operator==(const TVtCellFmt&, const TVtCellFmt&) = default;
};
using PVtCellFmt = TVtCellFmt*;

struct TVtCellFmtEx {
  bool DlmIgnoreMultipleDelims = false;  // a run of delimiters separates like one
  bool DlmTrimSpace = false;             // spaces around a cell are trimmed
  bool DlmTrimTab = false;               // tabs around a cell are trimmed

  // Either trim option; setting it sets both.
  bool DlmTrimWS() const { return DlmTrimSpace || DlmTrimTab; }
  void SetDlmTrimWS(bool Value) { DlmTrimSpace = DlmTrimTab = Value; }
};
using PVtCellFmtEx = TVtCellFmtEx*;

struct TVtCellParser {
  TVtCellFmt Fmt;
  TVtCellFmtEx FmtEx;

  // For a delimited format, keeps a trim option only when its character is
  // neither a delimiter nor the quote.
  void FixUp();
  bool DlmTrim(char32_t C) const { return (C == U'\t' && FmtEx.DlmTrimTab) || (C == U' ' && FmtEx.DlmTrimSpace); }

  // Takes the next cell off the front of Line. Cell receives its value, Raw its
  // text as it stood in the line (quotes and trimmed white space included), and
  // Delim the delimiters taken after it; InQuote tells whether the line ended
  // inside an open quote, so that the line ending belongs to the cell. Every
  // output given starts empty; an empty line gives nothing.
  // Fixed-width: the cell is the next Widths[Column] characters as they are
  // (a negative width counts as 0); a Column outside Widths takes the rest of
  // the line.
  void NextCellW(std::string& Line, bool* InQuote = nullptr, std::string* Cell = nullptr,
                 std::string* Delim = nullptr, std::string* Raw = nullptr, int Column = 0) const;
  // Where the next cell of Line ends, in bytes, without taking it off: its raw
  // text is Line[0, CellEnd), the delimiters after it Line[CellEnd, End).
  // Value and InQuote as NextCellW's Cell and InQuote.
  struct TSpan {
    std::size_t CellEnd = 0;
    std::size_t End = 0;
  };
  TSpan CellSpan(std::string_view Line, int Column = 0, std::string* Value = nullptr, bool* InQuote = nullptr) const;
  // Whether the line ends inside an open quote (NextCellW's InQuote for its
  // last cell), found without building any cell.
  bool EndsInQuote(std::string_view Line) const;
  // All cells of a line; "a,b," gives three, the last empty; "" gives none.
  std::vector<std::string> CellsOf(std::string_view Line) const;
  // A value as it must be written in a line: quoted, inner quotes doubled, when
  // reading it back would otherwise give something else.
  std::string RawOf(std::string_view Value) const;
  // The values through RawOf, separated by the lowest delimiter (by nothing
  // when there is none, which writes fixed-width cells back as they were read).
  std::string RawOf(const std::vector<std::string>& Cells) const;
};
