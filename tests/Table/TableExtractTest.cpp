#include "TableExtract.h"

#include "TableExtractTestSupport.h"
#include "TestFiles.h"
#include "VtCRC.h"
#include "VtStrProcsConvert.h"
#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using TTableRows = std::vector<std::vector<std::string>>;

TTableSheetDynArray TableHTMLOf(const std::string& Text)
{
  TMemoryStream stream;
  stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  TTableSheetDynArray sheets;
  TableHTMLParse(stream, "page.html", sheets);
  return sheets;
}

// The error message of reading Path as a workbook; empty when it reads.
std::string TableExcelError(TStream& Stream, const std::string& Name)
{
  TTableSheetDynArray sheets;
  try {
    TableMSExcelParse(Stream, Name, sheets);
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

TTableSheetDynArray TableExcelOf(const std::string& Path)
{
  TVtFileStream stream(Path, fmOpenRead);
  TTableSheetDynArray sheets;
  TableMSExcelParse(stream, Path, sheets);
  return sheets;
}

std::vector<std::string> TableSheetNames(const TTableSheetDynArray& Sheets)
{
  std::vector<std::string> names;
  for (const TTableSheet& sheet : Sheets) names.push_back(sheet.Name);
  return names;
}

// A zip of the members as they are given.
void TableWriteZip(const std::string& Path, const std::map<std::string, std::string>& Members)
{
  TVtZipArchive zip(Path, zmCreate);
  for (const auto& [name, data] : Members) {
    TVtFixedMemoryStream stream(data.data(), static_cast<std::int64_t>(data.size()));
    zip.AddFromStream(name, stream);
  }
  zip.Save();
}

// The smallest workbook: one sheet "Data" whose part is Sheet.
std::map<std::string, std::string> TableXlsxMembers(const std::string& Sheet)
{
  return {
      {"xl/workbook.xml",
       R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
       R"(relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + Sheet + "</sheetData></worksheet>"},
  };
}

// Bits of a deflate stream, low bit first; Huffman codes go high bit first.
class TTableDeflateBits {
public:
  void Put(std::uint32_t Value, int Count)
  {
    for (int i = 0; i < Count; ++i) PutBit((Value >> i) & 1);
  }
  void PutCode(std::uint32_t Code, int Count)
  {
    for (int i = Count - 1; i >= 0; --i) PutBit((Code >> i) & 1);
  }
  std::string Bytes() const { return FBytes; }

private:
  void PutBit(std::uint32_t Bit)
  {
    if (FBit == 0) FBytes += '\0';
    if (Bit) FBytes.back() = static_cast<char>(FBytes.back() | (1 << FBit));
    FBit = (FBit + 1) % 8;
  }
  std::string FBytes;
  int FBit = 0;
};

// A zip whose workbook part is stored as it is and whose worksheet part
// holds zeros past the zip reader's ratio floor, deflated by hand at the
// format's best ratio, so the test need not compress 64 MB: one block of
// its own codes, a zero and then copies of 258 bytes at distance 1 in two
// bits each. The worksheet's checksum is left 0: the reader refuses the
// part before its end.
std::string TableZipBomb(const std::string& Workbook)
{
  const std::int64_t copies = ZipRatioFloor / 258 + 4096;
  const std::int64_t size = 1 + copies * 258;
  TTableDeflateBits bits;
  bits.Put(1, 1);   // the last block
  bits.Put(2, 2);   // its own codes
  bits.Put(29, 5);  // 286 literal and length codes
  bits.Put(0, 5);   // one distance code
  bits.Put(14, 4);  // 18 code length codes, in the format's order:
  for (const int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) bits.Put(static_cast<std::uint32_t>(length), 3);
  // With them (18 "0", 1 "10", 2 "11"), the code lengths: literal 0 two
  // bits, 256 (end) two, 285 (length 258) one, distance 0 one.
  bits.PutCode(3, 2);
  bits.PutCode(0, 1), bits.Put(138 - 11, 7);
  bits.PutCode(0, 1), bits.Put(117 - 11, 7);
  bits.PutCode(3, 2);
  bits.PutCode(0, 1), bits.Put(28 - 11, 7);
  bits.PutCode(2, 2);
  bits.PutCode(2, 2);
  // The data: 285 "0", 0 "10", 256 "11"; distance 0 "0".
  bits.PutCode(2, 2);
  for (std::int64_t i = 0; i < copies; ++i) bits.PutCode(0, 2);
  bits.PutCode(3, 2);
  const std::string deflated = bits.Bytes();

  const auto u16 = [](std::uint32_t V) { return std::string{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8 & 0xFF)}; };
  const auto u32 = [&](std::uint32_t V) { return u16(V & 0xFFFF) + u16(V >> 16); };
  struct TMember {
    std::string Name, Data;
    std::uint16_t Method;
    std::uint32_t Crc, Size;
  };
  const TMember members[] = {
      {"xl/workbook.xml", Workbook, 0, CRC32Bit(Workbook), static_cast<std::uint32_t>(Workbook.size())},
      {"xl/worksheets/sheet1.xml", deflated, 8, 0, static_cast<std::uint32_t>(size)},
  };
  std::string zip, central;
  for (const TMember& m : members) {
    const std::string common = u16(20) + u16(0) + u16(m.Method) + u32(0) + u32(m.Crc) +
                               u32(static_cast<std::uint32_t>(m.Data.size())) + u32(m.Size) +
                               u16(static_cast<std::uint32_t>(m.Name.size())) + u16(0);
    central += u32(0x02014B50) + u16(20) + common + u16(0) + u16(0) + u16(0) + u32(0) +
               u32(static_cast<std::uint32_t>(zip.size())) + m.Name;
    zip += u32(0x04034B50) + common + m.Name + m.Data;
  }
  const auto offset = static_cast<std::uint32_t>(zip.size());
  zip += central + u32(0x06054B50) + u16(0) + u16(0) + u16(2) + u16(2) +
         u32(static_cast<std::uint32_t>(central.size())) + u32(offset) + u16(0);
  return zip;
}

// The smallest compound file: its header, one allocation sector and one
// directory sector holding the root and an empty stream named Stream.
std::string TableCompoundFile(const std::string& Stream)
{
  const auto put16 = [](std::string& S, std::size_t At, std::uint32_t V) {
    S[At] = static_cast<char>(V & 0xFF);
    S[At + 1] = static_cast<char>(V >> 8 & 0xFF);
  };
  const auto put32 = [&](std::string& S, std::size_t At, std::uint32_t V) {
    put16(S, At, V & 0xFFFF);
    put16(S, At + 2, V >> 16);
  };
  std::string file(3 * 512, '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put16(file, 0x18, 0x3E), put16(file, 0x1A, 3), put16(file, 0x1C, 0xFFFE), put16(file, 0x1E, 9), put16(file, 0x20, 6);
  put32(file, 0x2C, 1), put32(file, 0x30, 1), put32(file, 0x38, 4096), put32(file, 0x3C, 0xFFFFFFFE);
  put32(file, 0x44, 0xFFFFFFFE);
  for (int i = 0; i < 109; ++i) put32(file, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  for (int i = 0; i < 128; ++i) put32(file, 512 + 4 * i, i == 0 ? 0xFFFFFFFD : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
  const auto entry = [&](std::size_t At, const std::string& Name, std::uint8_t Type) {
    for (std::size_t i = 0; i < Name.size(); ++i) put16(file, At + 2 * i, static_cast<unsigned char>(Name[i]));
    put16(file, At + 0x40, static_cast<std::uint32_t>(2 * (Name.size() + 1)));
    file[At + 0x42] = static_cast<char>(Type);
    put32(file, At + 0x74, 0xFFFFFFFE);
  };
  entry(1024, "Root Entry", 5);
  entry(1024 + 128, Stream, 2);
  return file;
}

// A BIFF2 worksheet as the oldest writers made it: BOF, DIMENSIONS, a LABEL
// or NUMBER record per cell, EOF.
class TTableBiff2Writer {
public:
  void Label(int Row, int Col, const std::string& Text)
  {
    std::string data = Place(Row, Col);
    data += static_cast<char>(Text.size());
    data += Text;
    Record(0x0004, data);
    Reach(Row, Col);
  }
  void Number(int Row, int Col, double Value)
  {
    std::string data = Place(Row, Col);
    data.append(reinterpret_cast<const char*>(&Value), sizeof Value);
    Record(0x0003, data);
    Reach(Row, Col);
  }
  std::string Bytes() const
  {
    std::string out;
    Append(out, 0x0009, std::string("\x02\x00\x10\x00", 4));
    std::string dims;
    for (const int v : {0, FRows, 0, FCols}) dims += std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    Append(out, 0x0000, dims);
    out += FCells;
    Append(out, 0x000A, {});
    return out;
  }

private:
  static std::string Place(int Row, int Col)
  {
    return std::string{static_cast<char>(Row & 0xFF), static_cast<char>(Row >> 8), static_cast<char>(Col & 0xFF),
                       static_cast<char>(Col >> 8), 0, 0, 0};
  }
  static void Append(std::string& Out, int Type, const std::string& Data)
  {
    Out += std::string{static_cast<char>(Type & 0xFF), static_cast<char>(Type >> 8),
                       static_cast<char>(Data.size() & 0xFF), static_cast<char>(Data.size() >> 8)};
    Out += Data;
  }
  void Record(int Type, const std::string& Data) { Append(FCells, Type, Data); }
  void Reach(int Row, int Col)
  {
    FRows = std::max(FRows, Row + 1);
    FCols = std::max(FCols, Col + 1);
  }

  std::string FCells;
  int FRows = 0;
  int FCols = 0;
};

// The workbook copies in the private temporary folder (none may be left).
std::vector<std::string> TableTempCopies()
{
  std::vector<std::string> copies;
  for (const std::string& name : TestFolderNames(VtGetPrivateTempPath()))
    if (name.ends_with(".xls")) copies.push_back(name);
  return copies;
}

}  // namespace

// ---------------------------------------------------------------------------
// Display texts

TEST(TableDisplayTextTest, TheSystemsSettingsTypeTheTextsBack)
{
  struct TCase {
    std::string Text;
    TTableValKind Kind;
    double Value;
  };
  const TCase cases[] = {
      {TableNumberText(3.25), valNum, 3.25},
      {TableNumberText(-0.1), valNum, -0.1},
      {TableNumberText(1e15), valNum, 1e15},
      {TableNumberText(0.1 + 0.2), valNum, 0.1 + 0.2},
      {TableDateTimeText(45306, true, false), valDateTime, 45306},
      {TableDateTimeText(0.75, false, true), valDateTime, 0.75},
      {TableDateTimeText(45306.5, true, true), valDateTime, 45306.5},
  };
  for (const TCase& c : cases) {
    TTableVal value;
    value.Init(c.Text);
    value.Detect(TTableRgn());
    ASSERT_EQ(value.Kind, c.Kind) << c.Text;
    if (c.Kind == valDateTime) EXPECT_NEAR(value.GetDateTime(), c.Value, 1e-8) << c.Text;
    else EXPECT_EQ(std::stod(BcdToStr(value.GetBcd(), FormatSettingsEn())), c.Value) << c.Text;
  }
  EXPECT_EQ(TableDateTimeText(1e300, true, true), TableNumberText(1e300));
  EXPECT_EQ(TableDateTimeText(-1e6, true, false), TableNumberText(-1e6));
  EXPECT_EQ(TableBoolText(true), "TRUE");
  // Whole numbers as the general format writes them.
  for (const double whole : {0.0, -0.0, 42.0, -7.0, 1e15 - 1, -(1e15 - 1), 1e15, 123456789012.0})
    EXPECT_EQ(TableNumberText(whole), whole == 0 ? "0" : FloatToStrF(whole, ffGeneral, 17, 0, DefaultFormatSettings()))
        << whole;
}

// ---------------------------------------------------------------------------
// HTML

TEST(TableHTMLParseTest, CutsTablesRowsAndCellsOutOfThePage)
{
  struct TCase {
    const char* Name;
    std::string Html;
    std::vector<std::pair<std::string, TTableRows>> Sheets;
  };
  const TCase cases[] = {
      {"two tables, a th row",
       "<html><body><TABLE border=1><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></TABLE>\n"
       "<p>between</p><table><tr><td>x</td></tr></table></body></html>",
       {{"1", {{"A", "B"}, {"1", "2"}}}, {"2", {{"x"}}}}},
      {"tags inside a cell dropped, entities kept", "<table><tr><td>a<b>b</b> &amp; &lt;c&gt;</td></tr></table>",
       {{"1", {{"ab &amp; &lt;c&gt;"}}}}},
      {"tbody and thead do not matter",
       "<table><thead><tr><td>h</td></tr></thead><tbody><tr><td>v</td></tr></tbody></table>",
       {{"1", {{"h"}, {"v"}}}}},
      {"a td outside rows is ignored", "<table><td>lost</td><tr><td>kept</td></tr></table>", {{"1", {{"kept"}}}}},
      {"rows outside tables are ignored", "<tr><td>lost</td></tr><table><tr><td>x</td></tr></table>",
       {{"1", {{"x"}}}}},
      {"a row start before the row's end joins the open row",
       "<table><tr><td>a</td><tr><td>b</td></tr></table>", {{"1", {{"a", "b"}}}}},
      {"line breaks become spaces, white space as written", "<table><tr><td> a\n  b </td></tr></table>",
       {{"1", {{" a   b "}}}}},
      {"tag names need a blank or the end after them", "<table><tr><td><thx>y</thx><trick>z</td></tr></table>",
       {{"1", {{"yz"}}}}},
      {"the page ends inside a cell", "<table><tr><td>1</td><td>open", {{"1", {{"1", "open"}}}}},
      {"no table", "<html><body>text</body></html>", {}},
      {"empty", "", {}},
  };
  for (const TCase& c : cases) {
    const TTableSheetDynArray sheets = TableHTMLOf(c.Html);
    ASSERT_EQ(sheets.size(), c.Sheets.size()) << c.Name;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      EXPECT_EQ(sheets[i].Name, c.Sheets[i].first) << c.Name;
      EXPECT_EQ(sheets[i].Rows, c.Sheets[i].second) << c.Name;
    }
  }
}

TEST(TableHTMLParseTest, ReadsOtherEncodingsAndRefusesBinaryStreams)
{
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("<table><tr><td>\xE9")) utf16 += std::string{c, '\0'};
  EXPECT_EQ(TableHTMLOf(utf16).at(0).Rows, (TTableRows{{"\xC3\xA9"}}));
  std::string binary(4096, '\0');
  binary.replace(0, 7, "<table>");
  TMemoryStream stream;
  stream.WriteBuffer(binary.data(), static_cast<std::int64_t>(binary.size()));
  TTableSheetDynArray sheets;
  EXPECT_THAT([&] { TableHTMLParse(stream, "page.bin", sheets); },
              ::testing::ThrowsMessage<ETableExtractError>(HasSubstr("page.bin is binary")));
}

// ---------------------------------------------------------------------------
// Workbooks from a spreadsheet program

class TableWorkbookTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    if (TableSsconvert().empty()) return;
    Folder = new TTestFolder;
    TableWriteTestWorkbook(Folder->File("book.gnumeric"));
    for (const auto& [file, exporter] : Files)
      TableRunSsconvert({"-T", exporter, Folder->File("book.gnumeric"), Folder->File(file)});
    for (const auto& [file, exporter] : Files) TableRunSsconvert({"-S", Folder->File(file), Folder->File(file + "-%s.csv")});
  }
  static void TearDownTestSuite()
  {
    delete Folder;
    Folder = nullptr;
  }
  void SetUp() override
  {
    if (!Folder) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  }

  static inline TTestFolder* Folder = nullptr;
  static inline const std::vector<std::pair<std::string, std::string>> Files = {
      {"book.xlsx", "Gnumeric_Excel:xlsx"},
      {"book95.xls", "Gnumeric_Excel:excel_biff7"},
      {"book97.xls", "Gnumeric_Excel:excel_biff8"},
  };
};

TEST_F(TableWorkbookTest, EveryFormatGivesTheSheetsOfTheProgramsOwnCsv)
{
  for (const auto& [file, exporter] : Files) {
    SCOPED_TRACE(file);
    const TTableSheetDynArray sheets = TableExcelOf(Folder->File(file));
    EXPECT_THAT(TableSheetNames(sheets), ElementsAre("Data", "Sheet2", "Notes"));
    for (const TTableSheet& sheet : sheets) {
      for (const auto& row : sheet.Rows) EXPECT_EQ(row.size(), sheet.Rows.front().size()) << sheet.Name;
      TableExpectSheetIsCsv(sheet, Folder->File(file + "-" + sheet.Name + ".csv"));
    }
    ASSERT_GE(sheets.size(), 1u);
    const TTableRows& data = sheets[0].Rows;
    ASSERT_EQ(data.size(), 6u);
    EXPECT_THAT(data[1], ElementsAre("  two  blanks \"quoted\"", "", "42", TableNumberText(3.25),
                                     TableDateTimeText(45306, true, false)));
    EXPECT_EQ(data[2][0], "line\nbreak");
    EXPECT_THAT(data[4], ElementsAre("TRUE", "", "5", "ab", TableDateTimeText(45306.5, true, true)));
    EXPECT_THAT(data[5], ElementsAre("FALSE", "", "#DIV/0!", "", TableDateTimeText(0.75, false, true)));
    EXPECT_THAT(sheets[1].Rows, IsEmpty());
    EXPECT_EQ(sheets[2].Rows, (TTableRows{{"note", ""}, {"", ""}, {"", "below"}}));
  }
}

TEST_F(TableWorkbookTest, StreamsInMemoryReadAsTheirFilesDoAndLeaveNoFiles)
{
  for (const auto& [file, exporter] : Files) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadTestFile(Folder->File(file));
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TTableSheetDynArray sheets;
    TableMSExcelParse(stream, file, sheets);
    EXPECT_EQ(sheets, TableExcelOf(Folder->File(file)));
    EXPECT_THAT(TableTempCopies(), IsEmpty());
  }
}

TEST_F(TableWorkbookTest, ATruncatedBiffStreamFailsNamingTheFile)
{
  const std::string bytes = ReadTestFile(Folder->File("book97.xls"));
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size() / 2));
  EXPECT_THAT(TableExcelError(stream, "cut.xls"), HasSubstr("cut.xls"));
  EXPECT_THAT(TableTempCopies(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Workbooks of our own making

bool operator==(const TTableSheet& A, const TTableSheet& B) { return A.Name == B.Name && A.Rows == B.Rows; }

TEST(TableMSExcelParseTest, ABiff2WorksheetReadsAsItsRecordsSay)
{
  TTableBiff2Writer writer;
  writer.Label(0, 0, "Name");
  writer.Label(0, 2, "Qty");
  writer.Label(1, 0, "Bob");
  writer.Number(1, 2, 30);
  writer.Number(2, 2, 2.5);
  const std::string bytes = writer.Bytes();
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TTableSheetDynArray sheets;
  TableMSExcelParse(stream, "old.xls", sheets);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Rows, (TTableRows{{"Name", "", "Qty"}, {"Bob", "", "30"}, {"", "", TableNumberText(2.5)}}));
  EXPECT_THAT(TableTempCopies(), IsEmpty());
}

TEST(TableMSExcelParseTest, TrailingEmptyDefaultSheetsGoNeverTheFirst)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, bool>> Sheets;  // name, holds a cell
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"Data, Sheet2 and Sheet3 empty", {{"Data", true}, {"Sheet2", false}, {"Sheet3", false}}, {"Data"}},
      {"Data, Sheet2 empty and Notes", {{"Data", true}, {"Sheet2", false}, {"Notes", true}}, {"Data", "Sheet2", "Notes"}},
      {"an empty sheet with another name stays", {{"Data", true}, {"Empty", false}}, {"Data", "Empty"}},
      {"a default name at another position stays", {{"Data", true}, {"Sheet3", false}}, {"Data", "Sheet3"}},
      {"the first sheet is kept when others go", {{"Sheet1", true}, {"Sheet2", false}}, {"Sheet1"}},
      {"only empty default sheets: none", {{"Sheet1", false}, {"Sheet2", false}}, {}},
  };
  TTestFolder folder;
  for (const TCase& c : cases) {
    std::string sheets, rels;
    std::map<std::string, std::string> members;
    for (std::size_t i = 0; i < c.Sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      sheets += "<sheet name=\"" + c.Sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"x/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      members["xl/worksheets/sheet" + n + ".xml"] =
          c.Sheets[i].second ? R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>)"
                             : "<worksheet><sheetData/></worksheet>";
    }
    members["xl/workbook.xml"] = R"(<workbook xmlns:r="r"><sheets>)" + sheets + "</sheets></workbook>";
    members["xl/_rels/workbook.xml.rels"] = "<Relationships>" + rels + "</Relationships>";
    TableWriteZip(folder.File("book.xlsx"), members);
    EXPECT_EQ(TableSheetNames(TableExcelOf(folder.File("book.xlsx"))), c.Expected) << c.Name;
  }
}

TEST(TableMSExcelParseTest, XlsxCellsTakeTheDisplayTextOfTheirKind)
{
  TTestFolder folder;
  std::map<std::string, std::string> members = TableXlsxMembers(
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c></row>)"
      R"(<row r="3"><c r="B3" s="1"><v>45306.5</v></c><c r="C3" s="2"><v>0.25</v></c>)"
      R"(<c r="D3" t="str"><f>A1&amp;"!"</f><v> a b </v></c><c r="E3"><v>1E+20</v></c></row>)");
  members["xl/sharedStrings.xml"] =
      R"(<sst><si><r><t xml:space="preserve">rich </t></r><r><rPr><b/></rPr><t>runs</t></r>)"
      R"(<rPh><t>phonetic</t></rPh></si></sst>)";
  members["xl/styles.xml"] =
      R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="[$-409]h:mm:ss\ AM/PM;@"/></numFmts>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="22"/><xf numFmtId="164"/></cellXfs></styleSheet>)";
  TableWriteZip(folder.File("kinds.xlsx"), members);
  const TTableSheetDynArray sheets = TableExcelOf(folder.File("kinds.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Rows, (TTableRows{{"rich runs", "", "TRUE", "#DIV/0!", ""},
                                        {"", "", "", "", ""},
                                        {"", TableDateTimeText(45306.5, true, true),
                                         TableDateTimeText(0.25, false, true), " a b ", TableNumberText(1e20)}}));
}

TEST(TableMSExcelParseTest, CompoundFilesAreWorkbooksByTheirStreamsName)
{
  struct TCase {
    const char* Stream;
    const char* Error;  // empty: no sheets and no error
  };
  const TCase cases[] = {{"Workbook", "no BOF record"}, {"Book", "no BOF record"}, {"WORKBOOK", "no BOF record"},
                         {"Other", ""}, {"Workbook2", ""}};
  for (const TCase& c : cases) {
    const std::string bytes = TableCompoundFile(c.Stream);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    const std::string message = TableExcelError(stream, "c.xls");
    if (*c.Error) EXPECT_THAT(message, HasSubstr(c.Error)) << c.Stream;
    else EXPECT_EQ(message, "") << c.Stream;
  }
}

TEST(TableMSExcelParseTest, UnknownFilesGiveNoSheets)
{
  for (const std::string& bytes : {std::string("PK\x03"), std::string("plain text, no workbook"),
                                   std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')}) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TTableSheetDynArray sheets;
    try {
      TableMSExcelParse(stream, "x.bin", sheets);
    } catch (const ETableExtractError& e) {
      EXPECT_THAT(e.Message(), HasSubstr("x.bin"));
    }
    EXPECT_THAT(sheets, IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// Hostile files

TEST(TableMSExcelParseTest, HostileBiffFilesFailWithTheirMessage)
{
  TTableBiff2Writer far;
  far.Label(0, 0, "a");
  far.Label(65000, 16000, "far");
  const std::string farBytes = far.Bytes();
  TTableBiff2Writer small;
  small.Label(0, 0, "Name");
  small.Number(1, 0, 3);
  const std::string smallBytes = small.Bytes();
  std::string noEof = smallBytes.substr(0, smallBytes.size() - 4);
  std::string longLabel = smallBytes;
  longLabel[longLabel.find("Name") - 1] = '\x7F';  // a count past the record
  // Compound files: the signature, then a header of zeros but for the
  // sector sizes.
  const auto compound = [](std::uint8_t Shift, std::size_t Size) {
    std::string bytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(Size - 8, '\0');
    bytes[0x1E] = static_cast<char>(Shift);
    bytes[0x20] = 6;
    return bytes;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Message;
  };
  const TCase cases[] = {
      {"a compound file of other sector sizes", compound(7, 512), {"compound file", "sector sizes"}},
      {"a compound file's sectors outside it", compound(12, 600), {"compound file", "outside the file"}},
      {"a used range past the cap", farBytes, {"\"Sheet1\"", "A1:WQK65001"}},
      {"cut inside a record", smallBytes.substr(0, smallBytes.size() - 9), {"cut short"}},
      {"no EOF record", noEof, {"before its EOF record"}},
      {"a text past its record", longLabel, {"too short"}},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string message = TableExcelError(stream, "old.xls");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_THAT(message, HasSubstr("old.xls")) << c.Name;
    for (const std::string& part : c.Message) EXPECT_THAT(message, HasSubstr(part)) << c.Name;
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << c.Name;
  }
}

TEST(TableMSExcelParseTest, HostileWorkbooksFailWithTheirMessage)
{
  TTestFolder folder;
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Members;
    std::vector<std::string> Message;
  };
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<x>";
  std::map<std::string, std::string> twoSheetsOnePart = TableXlsxMembers("");
  twoSheetsOnePart["xl/workbook.xml"] = R"(<workbook xmlns:r="r"><sheets><sheet name="A" sheetId="1" r:id="rId1"/>)"
                                        R"(<sheet name="B" sheetId="2" r:id="rId1"/></sheets></workbook>)";
  std::map<std::string, std::string> withDocType = TableXlsxMembers("");
  withDocType[sheetPart] = R"(<!DOCTYPE worksheet [<!ENTITY big "lots">]><worksheet><sheetData>)"
                           R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&big;</t></is></c></row></sheetData></worksheet>)";
  const TCase cases[] = {
      {"a zip that is no workbook", {{"content.xml", "<office:document/>"}, {"mimetype", "application/x"}},
       {"holds no readable workbook", "xl/workbook.xml"}},
      {"a cell past the cap", TableXlsxMembers(R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)"),
       {"\"Data\"", "A1:XFD1048576"}},
      {"a column past Excel's last", TableXlsxMembers(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"),
       {"\"Data\"", "A1:XFE1"}},
      {"a shared string that does not exist", TableXlsxMembers(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)"),
       {sheetPart}},
      {"a bad reference", TableXlsxMembers(R"(<row r="1"><c r="1A"><v>7</v></c></row>)"), {sheetPart}},
      {"two sheets naming one part", twoSheetsOnePart, {sheetPart, "two sheets"}},
      {"an entity of a document type", withDocType, {sheetPart}},
      {"nesting past the reader's depth", TableXlsxMembers(deep), {sheetPart}},
  };
  for (const TCase& c : cases) {
    const std::string path = folder.File("hostile.xlsx");
    TableWriteZip(path, c.Members);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    TVtFileStream stream(path, fmOpenRead);
    const std::string message = TableExcelError(stream, path);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_THAT(message, HasSubstr(path)) << c.Name;
    for (const std::string& part : c.Message) EXPECT_THAT(message, HasSubstr(part)) << c.Name;
    // No sheet-sized allocation was made (kilobytes).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << c.Name;
  }
}

TEST(TableMSExcelParseTest, AMemberPastTheExpansionRatioFailsNamingIt)
{
  TTestFolder folder;
  const std::string path = folder.File("bomb.xlsx");
  WriteTestFile(path, TableZipBomb(TableXlsxMembers("").at("xl/workbook.xml")));
  TVtFileStream stream(path, fmOpenRead);
  const std::string message = TableExcelError(stream, path);
  EXPECT_THAT(message, HasSubstr(path));
  EXPECT_THAT(message, HasSubstr("xl/worksheets/sheet1.xml"));
  EXPECT_THAT(message, HasSubstr("expands more than"));
}
