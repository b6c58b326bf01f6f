#include "VtCellParse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Cells = std::vector<std::string>;

struct TFormat {
  std::u16string Delimiters;
  char16_t Quote = 0;
  bool IgnoreMultiple = false;
  bool TrimSpace = false;
  bool TrimTab = false;
};

TVtCellParser MakeParser(const TFormat& F)
{
  TVtCellParser p;
  for (char16_t c : F.Delimiters) p.Fmt.Delimiters.Add(c);
  p.Fmt.Quote = F.Quote;
  p.FmtEx.DlmIgnoreMultipleDelims = F.IgnoreMultiple;
  p.FmtEx.DlmTrimSpace = F.TrimSpace;
  p.FmtEx.DlmTrimTab = F.TrimTab;
  return p;
}

TVtCellParser FixedWidth(TVtIntegerDynArray Widths)
{
  TVtCellParser p;
  p.Fmt.Widths = std::move(Widths);
  return p;
}

const TFormat kCsv{u",", u'\''};

// Whether a line ends inside an open quote, asked as the table reader does:
// cells are taken until the line is used up, and the last one tells.
bool EndsInQuote(const TVtCellParser& Parser, std::string Line)
{
  bool inQuote = false;
  while (!Line.empty()) Parser.NextCellW(Line, &inQuote);
  return inQuote;
}

// ---------------------------------------------------------------------------
// Formats

TEST(CellParseFmt, ClearIsEmptyAndEquality)
{
  TVtCellFmt a = MakeParser(kCsv).Fmt;
  EXPECT_FALSE(a.GetIsEmpty());
  TVtCellFmt b = a;
  EXPECT_EQ(a, b);
  b.Quote = u'"';
  EXPECT_NE(a, b);
  b = a;
  b.Delimiters.Add(u';');
  EXPECT_NE(a, b);
  b = a;
  b.Widths = {1};
  EXPECT_NE(a, b);

  a.Clear();
  EXPECT_TRUE(a.GetIsEmpty());
  EXPECT_EQ(a, TVtCellFmt());
  a.Widths = {4};
  EXPECT_FALSE(a.GetIsEmpty());
}

TEST(CellParseFmt, FixUp)
{
  TVtCellFmt f = MakeParser({u",'", u'\''}).Fmt;  // the quote is also a delimiter
  f.FixUp();
  EXPECT_EQ(f.Quote, 0);
  EXPECT_EQ(f.Delimiters.Count(), 2);

  f = MakeParser({u"", u'"'}).Fmt;  // a quote without delimiters
  f.FixUp();
  EXPECT_EQ(f.Quote, 0);

  f = MakeParser(kCsv).Fmt;
  f.FixUp();
  EXPECT_EQ(f, MakeParser(kCsv).Fmt);

  f.Widths = {3, 2};  // fixed width: delimiters go, and with them the quote
  f.FixUp();
  EXPECT_EQ(f.Delimiters.Count(), 0);
  EXPECT_EQ(f.Quote, 0);
  EXPECT_THAT(f.Widths, ElementsAre(3, 2));
}

TEST(CellParseFmt, ParserFixUpDropsTrimmingOfDelimitersAndQuote)
{
  struct TCase {
    TFormat Format;
    bool Space, Tab;
  } cases[] = {
      {{u",", u'\'', false, true, true}, true, true},
      {{u" ", u'\'', false, true, true}, false, true},
      {{u"\t", u'\'', false, true, true}, true, false},
      {{u",", u' ', false, true, true}, false, true},
      {{u",", u'\t', false, true, true}, true, false},
  };
  for (const TCase& c : cases) {
    TVtCellParser p = MakeParser(c.Format);
    p.FixUp();
    EXPECT_EQ(p.FmtEx.DlmTrimSpace, c.Space);
    EXPECT_EQ(p.FmtEx.DlmTrimTab, c.Tab);
  }

  TVtCellParser p = MakeParser({u" \t", 0, false, true, true});
  p.Fmt.Widths = {2};  // fixed width is left alone
  p.FixUp();
  EXPECT_TRUE(p.FmtEx.DlmTrimSpace);
  EXPECT_TRUE(p.FmtEx.DlmTrimTab);
}

TEST(CellParseFmt, TrimProperties)
{
  TVtCellFmtEx ex;
  EXPECT_FALSE(ex.DlmTrimWS());
  ex.DlmTrimTab = true;
  EXPECT_TRUE(ex.DlmTrimWS());
  ex.SetDlmTrimWS(false);
  EXPECT_FALSE(ex.DlmTrimTab);
  ex.SetDlmTrimWS(true);
  EXPECT_TRUE(ex.DlmTrimSpace && ex.DlmTrimTab);

  TVtCellParser p = MakeParser({u",", 0, false, false, true});
  EXPECT_TRUE(p.DlmTrim(u'\t'));
  EXPECT_FALSE(p.DlmTrim(u' '));
  EXPECT_FALSE(p.DlmTrim(u'x'));
  p.FmtEx.DlmTrimSpace = true;
  EXPECT_TRUE(p.DlmTrim(u' '));
  EXPECT_FALSE(p.DlmTrim(u'\f'));
}

// ---------------------------------------------------------------------------
// Delimited lines

struct TLineCase {
  std::string Line;
  TFormat Format;
  Cells Expected;
};

TEST(CellParseDelimited, CellsOfLines)
{
  const TFormat trim{u",", u'\'', false, true, true};
  const TFormat spaces{u" ", u'\'', true};
  const TLineCase cases[] = {
      // Quotes, doubled quotes and delimiters inside quotes.
      {"a,'b,c','d''e'", kCsv, {"a", "b,c", "d'e"}},
      {"ab'c,d", kCsv, {"ab'c", "d"}},
      {"'''a'", kCsv, {"'a"}},
      {"''", kCsv, {""}},
      {"'a'b'c'", kCsv, {"abc"}},
      {"'a' 'b',c", kCsv, {"a b", "c"}},
      {"'a,b", kCsv, {"a,b"}},  // unclosed: the rest of the line is the cell
      {"'a,b'", {u",", 0}, {"'a", "b'"}},
      // Empty cells and the line's end.
      {"", kCsv, {}},
      {"a,b,", kCsv, {"a", "b", ""}},
      {",,", kCsv, {"", "", ""}},
      {"a,''", kCsv, {"a", ""}},
      // Runs of delimiters.
      {"a   b", spaces, {"a", "b"}},
      {"a   b", {u" ", u'\''}, {"a", "", "", "b"}},
      {"a,;b", {u",;", 0, true}, {"a", "b"}},
      {"a,;b", {u",;", 0}, {"a", "", "b"}},
      {"a,,,", {u",", 0, true}, {"a", ""}},
      {"'a  b'  c", spaces, {"a  b", "c"}},
      // Trimming.
      {"  a , b", trim, {"a", "b"}},
      {" \t", trim, {""}},
      {"' a ' ,b", trim, {" a ", "b"}},
      {"'a'  ,b", trim, {"a", "b"}},
      {" 'x' y ,z", trim, {"x y", "z"}},
      {"'ab  ", trim, {"ab  "}},  // white space inside an open quote stays
      {"\ta \t,b", {u",", u'\'', false, false, true}, {"a ", "b"}},
      {" a\t, b", {u",", u'\'', false, true, false}, {"a\t", "b"}},
      // Non-ASCII delimiters and quotes, and characters that are never delimiters.
      {"a\u00A7b\u00A7", {u"\u00A7", 0}, {"a", "b", ""}},
      {"\u201Da;b\u201D\u201Dc\u201D;d", {u";", u'\u201D'}, {"a;b\u201Dc", "d"}},
      {"a\U0001F600b,c", {u",\xD83D\xDE00", 0}, {"a\U0001F600b", "c"}},
      {"a\xFF,\xE2\x80,b", kCsv, {"a\xFF", "\xE2\x80", "b"}},
      {"a,\xE2\x82", kCsv, {"a", "\xE2\x82"}},  // cut short at the line's end
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE("line \"" + c.Line + "\"");
    EXPECT_EQ(MakeParser(c.Format).CellsOf(c.Line), c.Expected);
  }
}

TEST(CellParseDelimited, NextCellWOutputs)
{
  TVtCellParser p = MakeParser({u",", u'\'', true, true, true});
  std::string line = "  'a '' b' ,,c";
  bool inQuote = true;
  std::string cell, delim, raw;
  p.NextCellW(line, &inQuote, &cell, &delim, &raw);
  EXPECT_FALSE(inQuote);
  EXPECT_EQ(cell, "a ' b");
  EXPECT_EQ(raw, "  'a '' b' ");
  EXPECT_EQ(delim, ",,");
  EXPECT_EQ(line, "c");

  p.NextCellW(line, &inQuote, &cell, &delim, &raw);
  EXPECT_EQ(cell, "c");
  EXPECT_EQ(raw, "c");
  EXPECT_EQ(delim, "");
  EXPECT_EQ(line, "");

  // An empty line gives nothing, and every output given starts empty.
  inQuote = true;
  p.NextCellW(line, &inQuote, &cell, &delim, &raw);
  EXPECT_FALSE(inQuote);
  EXPECT_EQ(cell + delim + raw, "");

  // Outputs may be left out.
  line = "x,y";
  p.NextCellW(line);
  EXPECT_EQ(line, "y");
}

// CellSpan finds what NextCellW takes, without taking it, also with
// delimiters and quotes beyond ASCII and bytes that start no character.
TEST(CellParseDelimited, CellSpanMatchesNextCellW)
{
  const TVtCellParser parsers[] = {MakeParser({u",", u'\'', true, true, true}), MakeParser({u"\u00A7;", u'\u00AB'}),
                                   MakeParser(kCsv)};
  const std::string lines[] = {"  'a '' b' ,,c", "\u00ABx\u00A7y\u00AB\u00A7z;;\xFF\u00A7", "a,'b,c',\xC3,'open"};
  for (const TVtCellParser& p : parsers)
    for (const std::string& text : lines) {
      std::string rest = text;
      std::string_view view = text;
      for (int col = 0; !rest.empty(); ++col) {
        bool inQuote = false, spanQuote = true;
        std::string cell, delim, raw, value = "stale";
        p.NextCellW(rest, &inQuote, &cell, &delim, &raw, col);
        const TVtCellParser::TSpan span = p.CellSpan(view, col, &value, &spanQuote);
        EXPECT_EQ(view.substr(0, span.CellEnd), raw) << text;
        EXPECT_EQ(view.substr(span.CellEnd, span.End - span.CellEnd), delim) << text;
        EXPECT_EQ(value, cell) << text;
        EXPECT_EQ(spanQuote, inQuote) << text;
        view.remove_prefix(span.End);
        ASSERT_EQ(view, rest) << text;
      }
      EXPECT_EQ(p.EndsInQuote(text), EndsInQuote(p, text)) << text;
    }
}

TEST(CellParseDelimited, OpenQuoteQuery)
{
  const TVtCellParser p = MakeParser(kCsv);
  const struct {
    std::string Line;
    bool Open;
  } cases[] = {
      {"'abc", true},     {"abc'", false},  {"'abc'", false}, {"a,'b", true},
      {"'b''", true},     {"'b'''", false}, {"'a' 'b", true}, {"'a,b',c", false},
      {"a'b,c", false},   {"'", true},      {"''", false},    {"a,b,'", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndsInQuote(p, c.Line), c.Open) << c.Line;
    EXPECT_EQ(p.EndsInQuote(c.Line), c.Open) << c.Line;
  }

  // The line reader joins a line that ends in an open quote with the next one;
  // the line ending then belongs to the cell.
  std::string joined = "a,'two";
  ASSERT_TRUE(EndsInQuote(p, joined));
  joined += "\r\nlines',b";
  EXPECT_FALSE(EndsInQuote(p, joined));
  EXPECT_THAT(p.CellsOf(joined), ElementsAre("a", "two\r\nlines", "b"));
}

// ---------------------------------------------------------------------------
// Fixed-width lines

TEST(CellParseFixedWidth, NextCellWTakesColumnWidths)
{
  TVtCellParser p = FixedWidth({3, 2});
  std::string line = "abcdefg";
  std::string cell, delim, raw;
  p.NextCellW(line, nullptr, &cell, &delim, &raw, 0);
  EXPECT_EQ(cell, "abc");
  EXPECT_EQ(raw, "abc");
  EXPECT_EQ(delim, "");
  p.NextCellW(line, nullptr, &cell, nullptr, nullptr, 1);
  EXPECT_EQ(cell, "de");
  EXPECT_EQ(line, "fg");
}

TEST(CellParseFixedWidth, CellsOfLines)
{
  const struct {
    TVtIntegerDynArray Widths;
    std::string Line;
    Cells Expected;
  } cases[] = {
      {{2, 3}, "\u00E4\u00F6\u00FC\u00DF\u20ACx", {"\u00E4\u00F6", "\u00FC\u00DF\u20AC", "x"}},
      {{1, 1, 1}, "\U0001F600x\xFFy", {"\U0001F600", "x", "\xFF", "y"}},
      {{1, 1, 1, 1}, "x\xF0\x9F\x98", {"x", "\xF0", "\x9F", "\x98"}},
      {{3, 3, 3}, "ab", {"ab"}},
      {{3, 3, 3}, "abcd", {"abc", "d"}},
      {{3}, "", {}},
      // Quotes, delimiters and white space are ordinary characters.
      {{3, 3}, " 'a, b", {" 'a", ", b"}},
      // A line longer than the widths: the rest is one more cell.
      {{2}, "abcdef", {"ab", "cdef"}},
      // Widths of 0 or less give empty cells.
      {{0, -1, 2}, "abcd", {"", "", "ab", "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.Line + "\"");
    TVtCellParser p = FixedWidth(c.Widths);
    p.Fmt.Delimiters.Add(u',');
    p.Fmt.Quote = u'\'';
    p.FmtEx.SetDlmTrimWS(true);
    EXPECT_EQ(p.CellsOf(c.Line), c.Expected);
    // Without delimiters the cells are written back as they were read.
    p.Fmt.FixUp();
    EXPECT_EQ(p.RawOf(p.CellsOf(c.Line)), c.Line);
  }
}

TEST(CellParseFixedWidth, ColumnOutsideWidthsTakesTheRest)
{
  TVtCellParser p = FixedWidth({2});
  for (int column : {1, -1}) {
    std::string line = "abc";
    std::string cell;
    p.NextCellW(line, nullptr, &cell, nullptr, nullptr, column);
    EXPECT_EQ(cell, "abc");
    EXPECT_EQ(line, "");
  }
}

// ---------------------------------------------------------------------------
// Writing cells

TEST(CellParseWrite, RawOfValues)
{
  const struct {
    TFormat Format;
    std::string Value;
    std::string Raw;
  } cases[] = {
      {kCsv, "abc", "abc"},
      {kCsv, "a,b", "'a,b'"},
      {kCsv, "it's, ok", "'it''s, ok'"},
      {kCsv, "a\rb", "'a\rb'"},
      {kCsv, "a\nb", "'a\nb'"},
      {kCsv, "a'b", "a'b"},
      {kCsv, "'a", "'''a'"},  // would read back in quoted mode
      {kCsv, " a ", " a "},
      {kCsv, "", ""},
      {{u",", u'\'', false, true}, " a", "' a'"},  // would lose its space
      {{u",", u'\'', false, true}, "a\t", "a\t"},
      {{u",", u'\'', false, false, true}, "a\t", "'a\t'"},
      {{u",", u'\'', true}, "", "''"},  // would merge with the delimiters around it
      {{u",", 0}, "a,b", "a,b"},       // no quote: nothing to quote with
      {{u"\u00A7", u'\u00AB'}, "x\u00A7\u00AB", "\u00ABx\u00A7\u00AB\u00AB\u00AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeParser(c.Format).RawOf(c.Value), c.Raw) << c.Value;
}

TEST(CellParseWrite, RawOfCells)
{
  TVtCellParser p = MakeParser({u";,", u'"'});
  EXPECT_EQ(p.RawOf(Cells{"a", "b;c", "", "d\"e"}), "a,\"b;c\",,d\"e");  // the lowest delimiter joins
  EXPECT_EQ(p.RawOf(Cells{}), "");
  // A row of one empty cell writes the empty line, which holds no cells.
  EXPECT_EQ(p.RawOf(Cells{""}), "");
}

// Random rows written as a line and read back: the same cells, and every value
// that was quoted needed it.
TEST(CellParseWrite, RoundTripOfRandomCells)
{
  const TFormat formats[] = {
      kCsv,
      {u" ", u'"', true, false, true},
      {u";,", u'\'', true, true, true},
      {u"\u00A7", u'\u00AB', false, true, true},
      {u"\t", u'"', false, true, false},
  };
  const char* const pieces[] = {"a",  "bc", "\u00E9", "\U0001F600", " ", "\t", ",", ";", "'",
                                "\"", "\u00A7", "\u00AB", "\r\n", "\n", "\xFF"};
  std::mt19937 random(20240611);
  auto pick = [&](int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(random); };
  for (const TFormat& format : formats) {
    TVtCellParser p = MakeParser(format);
    p.FixUp();
    const std::string xy = p.RawOf(Cells{"x", "y"});
    const std::string delimiter = xy.substr(1, xy.size() - 2);
    for (int row = 0; row < 400; ++row) {
      Cells cells(static_cast<std::size_t>(1 + pick(5)));
      for (std::string& cell : cells)
        for (int n = pick(5); n > 0; --n) cell += pieces[pick(std::size(pieces))];
      if (cells == Cells{""}) continue;
      std::string line = p.RawOf(cells);
      SCOPED_TRACE("line \"" + line + "\"");
      ASSERT_EQ(p.CellsOf(line), cells);
      ASSERT_FALSE(EndsInQuote(p, line));

      for (const std::string& cell : cells) {
        if (p.RawOf(cell) == cell || cell.find_first_of("\r\n") != std::string::npos) continue;
        std::string unquoted = "x" + delimiter + cell + delimiter + "y";
        EXPECT_NE(p.CellsOf(unquoted), (Cells{"x", cell, "y"})) << "needlessly quoted: \"" << cell << "\"";
      }
    }
  }
}

}  // namespace
