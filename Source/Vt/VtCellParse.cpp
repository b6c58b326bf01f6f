#include "VtCellParse.h"

#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <cstring>

namespace {

// Stands for a byte that does not start a well-formed UTF-8 sequence; it counts
// as one character and matches no delimiter or quote.
constexpr char32_t kBadChar = 0x110000;

// The character at Pos and its length in bytes.
[[gnu::always_inline]] inline char32_t CharAt(std::string_view S, std::size_t Pos, std::size_t& Length)
{
  if (static_cast<unsigned char>(S[Pos]) < 0x80) {
    Length = 1;
    return static_cast<unsigned char>(S[Pos]);
  }
  const char* p = S.data() + Pos;
  const char32_t c = VtUtf8Next(p, S.data() + S.size());
  Length = static_cast<std::size_t>(p - (S.data() + Pos));
  return c == VtUtf8Bad ? kBadChar : c;
}

[[gnu::always_inline]] inline bool IsDelimiter(const TVtCellFmt& Fmt, char32_t C)
{
  return C <= 0xFFFF && Fmt.Delimiters.Contains(static_cast<char16_t>(C));
}

using TCellSpan = TVtCellParser::TSpan;

// Takes one cell off the front of a non-empty line; Value (empty on entry) and
// InQuote are written when given.
TVtCellParser::TSpan TakeCell(const TVtCellParser& Parser, std::string_view Line, int Column, std::string* Value, bool* InQuote)
{
  const TVtCellFmt& fmt = Parser.Fmt;
  const std::size_t n = Line.size();
  std::size_t pos = 0;
  std::size_t len;

  if (!fmt.Widths.empty()) {
    if (Column >= 0 && static_cast<std::size_t>(Column) < fmt.Widths.size()) {
      for (std::int32_t w = fmt.Widths[static_cast<std::size_t>(Column)]; w > 0 && pos < n; --w) {
        CharAt(Line, pos, len);
        pos += len;
      }
    } else {
      pos = n;
    }
    if (Value) Value->assign(Line.substr(0, pos));
    return {pos, pos};
  }

  // Trim characters are ASCII, so white space is trimmed byte by byte.
  const bool trim = Parser.FmtEx.DlmTrimWS();
  auto trimAt = [&](char C) { return trim && Parser.DlmTrim(static_cast<unsigned char>(C)); };
  while (pos < n && trimAt(Line[pos])) ++pos;
  const std::size_t start = pos;

  if (pos < n && fmt.Quote != 0 && CharAt(Line, pos, len) == fmt.Quote) {
    // Quoted mode: the value is copied in runs between quote characters; a
    // doubled quote inside a section starts the next run with its second half.
    // Trailing trimming stops at the end of the last quoted section (keep).
    // Without Value only the cell's end and the quote state are found.
    std::string* value = Value;
    std::size_t keep = 0;
    bool inQuote = false;
    std::size_t run = pos;
    while (pos < n) {
      if (inQuote && fmt.Quote < 0x80) {
        // Inside quotes only the quote counts; an ASCII byte is never part
        // of another character.
        const void* hit = std::memchr(Line.data() + pos, static_cast<char>(fmt.Quote), n - pos);
        if (!hit) {
          pos = n;
          break;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - Line.data());
      }
      char32_t c = CharAt(Line, pos, len);
      if (c == fmt.Quote) {
        if (value) value->append(Line.substr(run, pos - run));
        pos += len;
        run = pos;
        if (inQuote && pos < n && CharAt(Line, pos, len) == fmt.Quote) {
          pos += len;
          continue;
        }
        inQuote = !inQuote;
        if (!inQuote && value) keep = value->size();
      } else if (!inQuote && IsDelimiter(fmt, c)) {
        break;
      } else {
        pos += len;
      }
    }
    if (value) {
      value->append(Line.substr(run, pos - run));
      if (inQuote) keep = value->size();
      std::size_t end = value->size();
      while (end > keep && trimAt((*value)[end - 1])) --end;
      value->resize(end);
    }
    if (InQuote) *InQuote = inQuote;
  } else {
    if (fmt.Delimiters.Count() == 1 && fmt.Delimiters.Items(0) < 0x80) {
      const void* hit = std::memchr(Line.data() + pos, static_cast<char>(fmt.Delimiters.Items(0)), n - pos);
      pos = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - Line.data()) : n;
    }
    while (pos < n) {
      char32_t c = CharAt(Line, pos, len);
      if (IsDelimiter(fmt, c)) break;
      pos += len;
    }
    std::size_t end = pos;
    while (end > start && trimAt(Line[end - 1])) --end;
    if (Value) Value->assign(Line.substr(start, end - start));
  }

  // The cell stopped at the end of the line or at a delimiter.
  TCellSpan span{pos, pos};
  if (pos < n) {
    CharAt(Line, pos, len);
    pos += len;
    if (Parser.FmtEx.DlmIgnoreMultipleDelims)
      while (pos < n && IsDelimiter(fmt, CharAt(Line, pos, len))) pos += len;
    span.End = pos;
  }
  return span;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVtCellFmt

void TVtCellFmt::Clear()
{
  *this = TVtCellFmt();
}

void TVtCellFmt::FixUp()
{
  if (!Widths.empty()) Delimiters = TVtCharSet();
  if (Quote != 0 && (Delimiters.Count() == 0 || Delimiters.Contains(Quote))) Quote = 0;
}

bool TVtCellFmt::GetIsEmpty() const
{
  return Delimiters.Count() == 0 && Quote == 0 && Widths.empty();
}

// ---------------------------------------------------------------------------
// TVtCellParser

void TVtCellParser::FixUp()
{
  if (!Fmt.Widths.empty()) return;
  if (Fmt.Delimiters.Contains(u' ') || Fmt.Quote == u' ') FmtEx.DlmTrimSpace = false;
  if (Fmt.Delimiters.Contains(u'\t') || Fmt.Quote == u'\t') FmtEx.DlmTrimTab = false;
}

void TVtCellParser::NextCellW(std::string& Line, bool* InQuote, std::string* Cell, std::string* Delim,
                              std::string* Raw, int Column) const
{
  if (InQuote) *InQuote = false;
  if (Cell) Cell->clear();
  if (Delim) Delim->clear();
  if (Raw) Raw->clear();
  if (Line.empty()) return;
  TCellSpan span = TakeCell(*this, Line, Column, Cell, InQuote);
  if (Raw) Raw->assign(Line, 0, span.CellEnd);
  if (Delim) Delim->assign(Line, span.CellEnd, span.End - span.CellEnd);
  Line.erase(0, span.End);
}

TVtCellParser::TSpan TVtCellParser::CellSpan(std::string_view Line, int Column, std::string* Value, bool* InQuote) const
{
  if (InQuote) *InQuote = false;
  if (Value) Value->clear();
  if (Line.empty()) return {};
  return TakeCell(*this, Line, Column, Value, InQuote);
}

bool TVtCellParser::EndsInQuote(std::string_view Line) const
{
  bool inQuote = false;
  for (int column = 0; !Line.empty(); ++column) {
    inQuote = false;
    const TSpan span = TakeCell(*this, Line, column, nullptr, &inQuote);
    if (span.End == 0) break;
    Line.remove_prefix(span.End);
  }
  return inQuote;
}

std::vector<std::string> TVtCellParser::CellsOf(std::string_view Line) const
{
  std::vector<std::string> cells;
  bool delimited = false;
  for (int column = 0; !Line.empty(); ++column) {
    if (cells.size() == cells.capacity()) cells.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(cells.size()), 8)));
    TCellSpan span = TakeCell(*this, Line, column, &cells.emplace_back(), nullptr);
    delimited = span.End > span.CellEnd;
    Line.remove_prefix(span.End);
  }
  if (delimited) cells.emplace_back();
  cells.shrink_to_fit();
  return cells;
}

std::string TVtCellParser::RawOf(std::string_view Value) const
{
  if (Fmt.Quote == 0) return std::string(Value);
  // Quoted: values holding a delimiter or a line break, values that would read
  // back in quoted mode or lose white space to trimming, and empty values that
  // would merge with the delimiters around them.
  bool quote = Value.empty() ? FmtEx.DlmIgnoreMultipleDelims
                             : DlmTrim(static_cast<unsigned char>(Value.front())) ||
                                   DlmTrim(static_cast<unsigned char>(Value.back()));
  std::size_t len;
  for (std::size_t pos = 0; !quote && pos < Value.size(); pos += len) {
    char32_t c = CharAt(Value, pos, len);
    quote = c == U'\r' || c == U'\n' || IsDelimiter(Fmt, c) || (pos == 0 && c == Fmt.Quote);
  }
  if (!quote) return std::string(Value);
  const std::string q = VtUtf8Of(Fmt.Quote);
  return q + VtStringReplace(std::string(Value), q, q + q, {rfReplaceAll}) + q;
}

std::string TVtCellParser::RawOf(const std::vector<std::string>& Cells) const
{
  const std::string delimiter = Fmt.Delimiters.Count() > 0 ? VtUtf8Of(Fmt.Delimiters.First()) : std::string();
  std::string line;
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    if (i > 0) line += delimiter;
    line += RawOf(Cells[i]);
  }
  return line;
}
