#include "TableDetect.h"

#include "TableExtractTestSupport.h"
#include "TestFiles.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The detected format as "dlm ; quote \"" or "fxd 4 6".
std::string TableDetectFmtText(const TVtCellFmt& Fmt)
{
  if (!Fmt.Widths.empty()) {
    std::string result = "fxd";
    for (const int width : Fmt.Widths) result += " " + std::to_string(width);
    return result;
  }
  std::string result = "dlm";
  for (const char16_t c : Fmt.Delimiters.Chars()) result += " " + std::string(1, static_cast<char>(c));
  if (Fmt.Quote) result += " quote " + std::string(1, static_cast<char>(Fmt.Quote));
  return result;
}

std::string TableDetectFmtOf(const std::string& Text)
{
  TMemoryStream stream;
  stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  TTableFmtDetector detector(stream, CP_DETECT);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(detector.Sample, Text);
  detector.Calc();
  return TableDetectFmtText(detector.Fmt);
}

// Two tabs in every line; commas counted 1, 1, 2, 2, 3, 3 (three counts
// seen twice: too varied, though more frequent).
std::string TableDetectSteadyTabs()
{
  std::string text = "a\tb\tc\n";
  for (const int commas : {1, 1, 2, 2, 3, 3}) text += "a\tb\tc" + std::string(static_cast<std::size_t>(commas) * 3, ',') + "\n";
  return text;
}

// 20 lines: the first four hold ten commas each, the rest one semicolon;
// counted from the first line the commas would win.
std::string TableDetectTwentyLines()
{
  std::string text;
  for (int i = 0; i < 20; ++i) text += i < 4 ? "a,b,c,d,e,f,g,h,i,j,k\n" : "x;y\n";
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Format

TEST(TableFmtDetectorTest, ChoosesDelimiterQualifierOrWidthsFromTheSample)
{
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {"one line without ending: no rows, the comma", "a;b;c", "dlm , quote \""},
      {"one line with ending: the most frequent candidate", "a;b;c|d\n", "dlm ; quote \""},
      {"one line with ending, equal counts: the earlier", "a|b;c\n", "dlm ; quote \""},
      {"one line with ending, no candidate: one fixed column", "abc def\n", "fxd 7"},
      {"quoted commas inside semicolon rows", "\"1,5\";\"2,5\";x\n\"a,b,c\";\"d\";y\n\"e\";\"f,g\";z\n",
       "dlm ; quote \""},
      {"steady tabs over varying commas", TableDetectSteadyTabs(), "dlm \t quote \""},
      {"space-padded lines of equal length", "ab   cde  f\nxyz  k    g\nq    lmn  h\n", "fxd 5 5 1"},
      {"the single quote when it is at least as frequent", "'a;b','c'\n'd','e'\n", "dlm , quote '"},
      {"twenty lines skip their first four", TableDetectTwentyLines(), "dlm ; quote \""},
      {"CR LF endings and a quoted line break", "a,\"b\r\nc\",d\r\ne,f,g\r\nh,i,j\r\n", "dlm , quote \""},
  };
  for (const TCase& c : cases) EXPECT_EQ(TableDetectFmtOf(c.Text), c.Expected) << c.Name;
}

TEST(TableFmtDetectorTest, FixedWidthsSplitAtTheMostSpacedPositionOfEachGap)
{
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    TVtIntegerDynArray Widths;
  };
  const TCase cases[] = {
      // Positions 3 and 4 are spaces in every line: the later one ends the column.
      {"equal counts: after the last", {"abc  de", "fgh  ij", "klm  no", "pqr  st"}, {5, 2}},
      // Position 3 is a space in all four lines, position 4 in three.
      {"the highest count wins", {"abc  de", "fgh  ij", "klm Xno", "pqr  st"}, {4, 3}},
      {"trailing spaces run to the line's end", {"ab  ", "cd  "}, {4}},
      {"lines of different lengths give none", {"ab cd", "ab cde"}, {}},
      {"an empty line gives none", {"ab cd", ""}, {}},
  };
  for (const TCase& c : cases) {
    std::string sample;
    for (const std::string& line : c.Lines) sample += line + "\n";
    TTableFmtDetector detector(sample);
    detector.CalcFxd();
    EXPECT_EQ(detector.Fmt.Widths, c.Widths) << c.Name;
  }
}

TEST(TableFmtDetectorTest, TheSampleStopsAtItsLimitAndKeepsEndings)
{
  std::string text;
  while (text.size() < 70000) text += "aaaa;bbbb;cccc\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.SetPosition(100);
  TTableFmtDetector detector(stream, CP_DETECT);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_GE(detector.Sample.size(), static_cast<std::size_t>(TTableFmtDetector::SampleLimit));
  EXPECT_LT(detector.Sample.size(), static_cast<std::size_t>(TTableFmtDetector::SampleLimit) + 16);
  EXPECT_EQ(detector.Sample, text.substr(0, detector.Sample.size()));
  detector.Calc();
  EXPECT_EQ(TableDetectFmtText(detector.Fmt), "dlm ; quote \"");

  // One line without a break is read no further than the limit.
  const std::string line(1'000'000, 'a');
  TMemoryStream one;
  one.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
  TTableFmtDetector single(one, CP_DETECT);
  EXPECT_EQ(single.Sample.size(), static_cast<std::size_t>(TTableFmtDetector::SampleLimit));
}

TEST(TableFmtDetectorTest, ReadsCsvFilesOfASpreadsheetProgram)
{
  const std::string ssconvert = TableSsconvert();
  if (ssconvert.empty()) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  TTestFolder folder;
  TableWriteTestWorkbook(folder.File("book.gnumeric"));
  TableRunSsconvert({"-S", folder.File("book.gnumeric"), folder.File("book-%s.csv")});
  // And one with CR LF endings, a quoted line break and semicolons.
  WriteTestFile(folder.File("crlf.csv"), "Name;Note;Qty\r\n\"Bob\";\"two\r\nlines; here\";3\r\n\"Ann\";\"\";4\r\n");
  for (const auto& [file, expected] : {std::pair{"book-Data.csv", "dlm , quote \""}, std::pair{"crlf.csv", "dlm ; quote \""}}) {
    TVtFileStream stream(folder.File(file), fmOpenRead);
    TTableFmtDetector detector(stream, CP_DETECT);
    EXPECT_EQ(detector.Sample, ReadTestFile(folder.File(file))) << file;
    detector.Calc();
    EXPECT_EQ(TableDetectFmtText(detector.Fmt), expected) << file;
  }
}

// ---------------------------------------------------------------------------
// Header row

TEST(TableHasColNamesDetectorTest, NamesAreTextsOverValuesOfAnotherKind)
{
  TTableRgn rgn;
  rgn.DateOrder = dateMDY;
  rgn.DateSeparator = u'/';
  rgn.DecimalSeparator = u'.';
  rgn.ThousandSeparator = u',';
  TVtCellParser parser;
  parser.Fmt.Delimiters.Add(u',');
  parser.Fmt.Quote = u'"';
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    bool Names;
  };
  const TCase cases[] = {
      {"a number column under a text", {"Name,Age", "Bob,30", "Ann,41"}, true},
      {"texts only", {"Name,City", "Bob,Paris"}, false},
      {"a single row", {"Name,Age"}, false},
      {"a number over numbers votes for data", {"Name,7", "Bob,30", "Ann,41"}, false},
      {"a date column under a text", {"Name,Born", "Bob,1/2/2003"}, true},
      {"an empty first cell does not vote", {",Age", "Bob,30"}, true},
      {"a first row longer than the data", {"x,Age,Extra", "a,1"}, true},
  };
  for (const TCase& c : cases) {
    TTableHasColNamesDetector detector(parser, rgn);
    detector.Lines = c.Lines;
    detector.Calc();
    EXPECT_EQ(detector.Result, c.Names) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Column widths

namespace {

// A side of a comparison as the widths detector reads it: headers, and per
// row the cells with their difference and their partner's value.
class TTableWidthsTestSource : public ITableColWidthsSource {
public:
  struct TCell {
    std::string Value;
    TTableCellDiff Diff = cdNone;
    std::string Other;
  };

  void Lock() override { ++Locks; }
  void Unlock() override { --Locks; }
  std::string HeaderName(int Col) override { return Headers.at(static_cast<std::size_t>(Col)); }
  int HeaderExtraWidth() override { return HeaderExtra; }
  bool Cell(int Row, int Col, TTableCellDiff& Diff, std::string& Value, std::string& Other) override
  {
    EXPECT_EQ(Locks, 1);
    const auto found = Cells.find({Row, Col});
    if (found == Cells.end()) return false;
    Diff = found->second.Diff;
    Value = found->second.Value;
    Other = found->second.Other;
    return true;
  }
  TTableTextSegDynArray Segments(int /*Row*/, int /*Col*/, const std::string& Value, TTableCellDiff Diff) override
  {
    SegmentsAsked.push_back(Value);
    return {{Value, Diff != cdNone}};
  }
  bool ShowWhiteSpace() override { return WhiteSpace; }
  bool IgnoreUnimportant() override { return false; }
  bool UnimportantStyleIsPlain() override { return false; }
  bool ImportantStyleIsPlain() override { return false; }

  std::vector<std::string> Headers;
  int HeaderExtra = 0;
  std::map<std::pair<int, int>, TCell> Cells;
  bool WhiteSpace = false;
  int Locks = 0;
  std::vector<std::string> SegmentsAsked;
};

}  // namespace

TEST(TableColWidthsDetectorTest, WidensEachColumnToItsHeaderAndCells)
{
  constexpr int advance = TTableTextMeasure::FixedAdvance;
  TTableWidthsTestSource source;
  source.Headers = {"Name", "Qty", "Note"};
  source.HeaderExtra = 5;
  source.Cells[{0, 0}] = {"Bo", cdNone, ""};
  source.Cells[{1, 0}] = {"Alexandra", cdNone, ""};
  source.Cells[{0, 1}] = {"1", cdImportant, "123456"};
  source.Cells[{0, 2}] = {"a\tb", cdNone, ""};
  TTableColWidthsDetector detector(source, {0, 1});
  detector.Add(1);
  EXPECT_THAT(detector.Cols, ElementsAre(0, 1, 2));
  EXPECT_THAT(detector.Widths, ElementsAre(0, 0, 0));

  detector.CalcPrep();
  EXPECT_EQ(source.Locks, 0);
  const int pad = TableColWidthPadding;
  EXPECT_THAT(detector.Widths, ElementsAre(4 * advance + pad + 5, 3 * advance + pad + 5, 4 * advance + pad + 5));

  detector.Calc(0, 1);
  EXPECT_EQ(source.Locks, 0);
  // Alexandra beats the header; the pair's wider text counts for a
  // difference; the tab reaches column 8 through the segments.
  EXPECT_THAT(detector.Widths, ElementsAre(9 * advance + pad, 6 * advance + pad, 9 * advance + pad));
  EXPECT_THAT(source.SegmentsAsked, ElementsAre("1", "123456", "a\tb"));

  // Widths only grow.
  source.Cells[{1, 0}] = {"x", cdNone, ""};
  detector.Calc(1, 1);
  EXPECT_EQ(detector.Widths[0], 9 * advance + pad);
}

TEST(TableColWidthsDetectorTest, ShownWhiteSpaceMeasuresSpacesThroughSegments)
{
  TTableWidthsTestSource source;
  source.Headers = {"A"};
  source.Cells[{0, 0}] = {"a b", cdNone, ""};
  for (const bool shown : {false, true}) {
    source.WhiteSpace = shown;
    source.SegmentsAsked.clear();
    TTableColWidthsDetector detector(source, {0});
    detector.CalcPrep();
    detector.Calc(0, 0);
    EXPECT_EQ(source.SegmentsAsked.size(), shown ? 1u : 0u);
    EXPECT_EQ(detector.Widths[0], 3 * TTableTextMeasure::FixedAdvance + TableColWidthPadding);
  }
}

TEST(TableTextMeasureTest, CountsCharactersAndTabStops)
{
  const TTableTextMeasure& measure = TableDefaultTextMeasure();
  constexpr int advance = TTableTextMeasure::FixedAdvance;
  EXPECT_EQ(measure.TextWidth(TableFontBody, ""), 0);
  EXPECT_EQ(measure.TextWidth(TableFontBody, "\xC3\xA9t\xC3\xA9"), 3 * advance);
  EXPECT_EQ(measure.SegmentsWidth(TableFontBody, {{"abcdefgh", false}, {"\t", true}, {"x", false}}, false),
            17 * advance);
  EXPECT_EQ(measure.SegmentsWidth(TableFontBody, {{"ab\t", false}, {"\tc", true}}, false), 17 * advance);
}
