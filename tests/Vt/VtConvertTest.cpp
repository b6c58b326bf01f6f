/*
 * Runs the document converters on input built by the tests and compares the text they write or the
 * exception they raise. Converted drives a converter on a string, ZipOf and Word97Document make
 * the container formats, and TPathOverride decides which outside programs can be found. Some
 * converters start command-line tools, so the tests for Word 97, PalmDoc and WordPerfect need
 * antiword, txt2pdbdoc and wpd2text on the PATH. The last tests cover the sorting of lines and the
 * tidying and sorting of XML.
 */
#include "VtConvert.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"
#include "VtXML.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::Throws;
using ::testing::ThrowsMessage;

std::string MemoryString(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

// What a converter writes for Input.
template <typename TConvert>
std::string Converted(const std::string& Input, TConvert Convert)
{
  TVtFixedMemoryStream input(Input.data(), static_cast<std::int64_t>(Input.size()));
  TMemoryStream output;
  // A result of Convert is dropped and its exceptions pass through, so tests that need the bool of
  // VtMSWordToTextU call it directly.
  Convert(input, output);
  return MemoryString(output);
}

// A zip container holding the members, made in Folder.
std::string ZipOf(const TTestFolder& Folder, const std::map<std::string, std::string>& Members)
{
  // Every call uses this one name, so the folder holds just the latest container. Callers work
  // with the returned bytes.
  const std::string file = Folder.File("container.zip");
  {
    // The inner block ends the archive's life before the file is read back.
    TVtZipArchive zip(file, zmCreate);
    for (const auto& [name, data] : Members) {
      // The member stream dies at the end of its round, before Save, so AddFromStream must be done
      // with it when it returns.
      TVtFixedMemoryStream member(data.data(), static_cast<std::int64_t>(data.size()));
      zip.AddFromStream(name, member);
    }
    zip.Save();
  }
  return ReadTestFile(file);
}

// Writes the low byte first: A5EC in two bytes becomes EC A5. It overwrites in place and does not
// grow Data, which must already reach Offset + Bytes.
void PutLE(std::string& Data, std::size_t Offset, std::uint64_t Value, int Bytes)
{
  for (int i = 0; i < Bytes; ++i) Data[Offset + static_cast<std::size_t>(i)] = static_cast<char>(Value >> (8 * i));
}

// A minimal Word 97 document holding Text (code page 1252, paragraphs ended
// by CR): a compound file of 512-byte sectors (header, one FAT sector, one
// directory sector) with the streams WordDocument and 1Table of 4096 bytes
// each, so that both live in ordinary sectors. WordDocument holds the file
// information block and the text; 1Table the piece table and an empty style
// sheet (antiword reads past the end of a missing one).
std::string Word97Document(const std::string& Text)
{
  constexpr std::uint32_t EndOfChain = 0xFFFFFFFE, FreeSect = 0xFFFFFFFF, FatSect = 0xFFFFFFFD, NoStream = 0xFFFFFFFF;
  constexpr std::size_t TextOffset = 0x400, StreamSize = 4096;
  std::string word(StreamSize, '\0');
  PutLE(word, 0x00, 0xA5EC, 2);  // wIdent
  PutLE(word, 0x02, 0x00C1, 2);  // nFib: Word 97
  PutLE(word, 0x06, 0x0409, 2);  // lid
  PutLE(word, 0x0A, 1 << 9, 2);  // fWhichTblStm: the table stream is 1Table
  PutLE(word, 0x0C, 0x00BF, 2);  // nFibBack
  PutLE(word, 0x20, 14, 2);      // csw
  PutLE(word, 0x3E, 22, 2);      // cslw
  // The end of the text as an offset in the stream: five characters give 0x405.
  PutLE(word, 0x40, TextOffset + Text.size(), 4);  // cbMac
  PutLE(word, 0x4C, Text.size(), 4);               // ccpText
  PutLE(word, 0x98, 93, 2);                        // cbRgFcLcb
  // Text may have at most 3072 bytes (4096 - 0x400). A longer one would lengthen the stream beyond
  // the eight sectors that the tables below give it.
  word.replace(TextOffset, Text.size(), Text);
  // The piece table: one piece of 8-bit text at TextOffset.
  std::string plc(16, '\0');
  // The piece table starts with two character positions, 0 and the text's length, in eight bytes.
  // The piece's descriptor follows, with its file offset two bytes in, hence 10.
  PutLE(plc, 4, Text.size(), 4);
  // Bit 30 marks 8-bit text, whose offset is stored doubled: 0x400 becomes 0x40000800.
  PutLE(plc, 10, (TextOffset * 2) | 0x40000000, 4);
  const std::string clx = "\x02" + std::string(4, '\0') + plc;
  std::string table(StreamSize, '\0');
  table.replace(0, clx.size(), clx);
  // The length after the 02 byte, here 16. The whole structure takes 1 + 4 + 16 = 21 bytes at the
  // start of the table stream, well clear of the style sheet at 0x100.
  PutLE(table, 1, plc.size(), 4);
  PutLE(word, 0x1A2, 0, 4);           // fcClx
  PutLE(word, 0x1A6, clx.size(), 4);  // lcbClx
  // A style sheet without styles: its header (18 bytes, 10-byte style bases).
  constexpr std::size_t StyleSheetOffset = 0x100, StyleSheetSize = 20;
  // The header's length field itself takes 2 bytes, which with the 18 makes the 20 of
  // StyleSheetSize. The style count at offset 2 stays zero.
  PutLE(table, StyleSheetOffset, 18, 2);
  PutLE(table, StyleSheetOffset + 4, 10, 2);
  PutLE(word, 0xA2, StyleSheetOffset, 4);  // fcStshf
  PutLE(word, 0xA6, StyleSheetSize, 4);    // lcbStshf

  std::string header(512, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  PutLE(header, 24, 0x3E, 2);
  // Sector sizes are stored as powers of two: 9 for 512, and 6 for 64 below.
  PutLE(header, 26, 3, 2);
  PutLE(header, 28, 0xFFFE, 2);
  PutLE(header, 30, 9, 2);  // 512-byte sectors
  PutLE(header, 32, 6, 2);  // 64-byte mini sectors
  PutLE(header, 44, 1, 4);  // FAT sectors
  PutLE(header, 48, 1, 4);  // first directory sector
  // Streams shorter than this would live in the mini stream. StreamSize is exactly 4096, so a
  // smaller value there would need mini sectors, which this file does not have.
  PutLE(header, 56, 4096, 4);
  PutLE(header, 60, EndOfChain, 4);
  PutLE(header, 68, EndOfChain, 4);
  // The header has room for 109 FAT sector numbers, which fill it to byte 512. The first names
  // sector 0, the others are free.
  for (std::size_t i = 0; i < 109; ++i) PutLE(header, 76 + 4 * i, i == 0 ? 0 : FreeSect, 4);
  // Sector 0 the FAT, 1 the directory, 2-9 WordDocument, 10-17 1Table.
  std::string fat(512, '\0');
  for (std::size_t s = 0; s < 128; ++s) {
    // Each entry names the next sector of its chain: 2 leads to 3 and so on to 9, which ends
    // WordDocument, and 10 to 17 does the same for 1Table. From 18 on the sectors are free.
    const std::uint32_t next = s == 0 ? FatSect : s == 1 || s == 9 || s == 17 ? EndOfChain : s < 17 ? s + 1 : FreeSect;
    PutLE(fat, 4 * s, next, 4);
  }
  auto entry = [&](const std::u16string& Name, int Type, std::uint32_t Left, std::uint32_t Child, std::uint32_t Start,
                   std::uint32_t Size) {
    std::string e(128, '\0');
    for (std::size_t i = 0; i < Name.size(); ++i) PutLE(e, 2 * i, Name[i], 2);
    // The name's length in bytes, with its terminating zero: "1Table" gives 2 * 6 + 2 = 14.
    PutLE(e, 64, 2 * Name.size() + 2, 2);
    e[66] = static_cast<char>(Type);
    e[67] = 1;  // black
    PutLE(e, 68, Left, 4);
    PutLE(e, 72, NoStream, 4);
    PutLE(e, 76, Child, 4);
    PutLE(e, 116, Start, 4);
    PutLE(e, 120, Size, 4);
    return e;
  };
  // The root's child is entry 1, WordDocument, and 1Table hangs to its left because shorter names
  // sort first in a compound file. Four entries of 128 bytes fill the one directory sector.
  std::string directory = entry(u"Root Entry", 5, NoStream, 1, EndOfChain, 0) +
                          entry(u"WordDocument", 2, 2, NoStream, 2, StreamSize) +
                          entry(u"1Table", 2, NoStream, NoStream, 10, StreamSize) + entry(u"", 0, NoStream, NoStream, 0, 0);
  // The order of the parts fixes their sector numbers, so it must agree with the FAT and the start
  // sectors in the directory.
  return header + fat + directory + word + table;
}

// PATH set for the life of the object.
class TPathOverride {
public:
  // The old value is copied before setenv can invalidate the pointer from getenv. An unset PATH is
  // remembered as empty. The change holds for the whole process, so these objects must be nested
  // and not overlap.
  explicit TPathOverride(const std::string& Path) : FOld(std::getenv("PATH") ? std::getenv("PATH") : "")
  {
    setenv("PATH", Path.c_str(), 1);
  }
  ~TPathOverride() { setenv("PATH", FOld.c_str(), 1); }

private:
  std::string FOld;
};

// ---------------------------------------------------------------------------

TEST(OpenOfficeConvert, ParagraphsAndHeadingsBecomeLines)
{
  TTestFolder folder;
  // What the expected text shows: an empty paragraph still gives a line, the newline between
  // heading and paragraph is dropped, and entities are decoded once, so that &amp;amp; stays
  // &amp;. A paragraph inside a note does not end the line of the one around it.
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-content><office:body><office:text>"
      "<text:sequence-decls/>"
      "<text:h text:outline-level=\"1\">Title</text:h>\n"
      "<text:p text:style-name=\"P1\">First <text:span text:style-name=\"T1\">para</text:span>graph</text:p>"
      "<text:p>&lt;b&gt; &amp;amp; &quot;q&quot; &apos;a&apos;</text:p>"
      "<text:p/>"
      "<text:p>line<text:line-break/>break</text:p>"
      "<text:p>Note<text:note><text:note-body><text:p>inside</text:p></text:note-body></text:note> after</text:p>"
      "<text:list><text:list-item><text:p>item</text:p></text:list-item></text:list>"
      "</office:text></office:body></office:document-content>";
  const std::string odt = ZipOf(folder, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}});
  EXPECT_EQ(Converted(odt, VtOpenOfficeToTextU),
            "Title\nFirst paragraph\n<b> &amp; \"q\" 'a'\n\nline\nbreak\nNoteinside after\nitem\n");
}

TEST(OpenOfficeConvert, ContentInALegacyEncodingIsDecoded)
{
  TTestFolder folder;
  // A lone E9 is not valid UTF-8, so the right letter comes out only if the XML declaration is
  // obeyed.
  const std::string odt = ZipOf(folder, {{"content.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                                         "<r><text:p>caf\xE9</text:p></r>"}});
  EXPECT_EQ(Converted(odt, VtOpenOfficeToTextU), "caf\xC3\xA9\n");
}

TEST(OpenOfficeConvert, ContainersWithoutContentRaise)
{
  TTestFolder folder;
  // A sound zip without the needed member must be reported by that member's name; the bytes
  // further down are no zip at all. Both raise EVtZipError.
  const std::string noContent = ZipOf(folder, {{"styles.xml", "<x/>"}});
  EXPECT_THAT([&] { Converted(noContent, VtOpenOfficeToTextU); }, ThrowsMessage<EVtZipError>(HasSubstr("content.xml")));
  EXPECT_THAT([&] { Converted("not a zip at all", VtOpenOfficeToTextU); }, Throws<EVtZipError>());
}

TEST(MSWordConvert, Word2007TextOfTheMainDocumentPart)
{
  TTestFolder folder;
  // The w:tab inside w:tabs defines a tab stop and must not appear as text, unlike the one in a
  // run. Deleted text and field instructions are left out too.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n"
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Hello</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\"> world  </w:t></w:r></w:p>\n"
      "<w:p><w:r><w:t>line</w:t><w:br/><w:t>break</w:t></w:r></w:p>\n"
      "<w:p><w:r><w:delText>gone</w:delText></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
      "<w:r><w:t>kept&amp;&lt;</w:t></w:r></w:p>\n"
      "<w:p/>\n"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>\n"
      "<w:p><w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t></w:r></w:p>\n"
      "</w:body></w:document>";
  const std::string expected = "Hello\t world  \nline\nbreak\nkept&<\n\ncell\na-b\n";
  // The main part where the package relationships point, or at its usual place.
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/word/main.xml\"/>"
      "</Relationships>";
  // The document.xml here is an empty decoy: a converter that ignored the relationships would
  // write nothing. The main part is listed second, so it has to be found by its type and not by
  // its place.
  const std::string docx = ZipOf(folder, {{"_rels/.rels", rels}, {"word/main.xml", body}, {"word/document.xml", "<w:document/>"}});
  TMemoryStream output;
  TVtFixedMemoryStream input(docx.data(), static_cast<std::int64_t>(docx.size()));
  EXPECT_TRUE(VtMSWordToTextU(input, output));
  EXPECT_EQ(MemoryString(output), expected);

  // Without relationships the usual name is used.
  const std::string plain = ZipOf(folder, {{"word/document.xml", body}});
  EXPECT_EQ(Converted(plain, [](TStream& I, TStream& O) { VtMSWordToTextU(I, O); }), expected);
  const std::string broken = ZipOf(folder, {{"word/document.xml", "<w:document><w:p>"}});
  EXPECT_THAT([&] { Converted(broken, [](TStream& I, TStream& O) { VtMSWordToTextU(I, O); }); }, Throws<EVtXMLError>());
}

TEST(MSWordConvert, RtfAndOtherFilesByTheirContent)
{
  // Gives back both the written text and the converter's answer, since unknown content is reported
  // by false and empty output, not by an exception.
  auto word = [](const std::string& Input, bool& Result) {
    TVtFixedMemoryStream input(Input.data(), static_cast<std::int64_t>(Input.size()));
    TMemoryStream output;
    Result = VtMSWordToTextU(input, output);
    return MemoryString(output);
  };
  bool result = false;
  EXPECT_EQ(word(R"({\rtf1\ansi caf\'e9\par})", result), "caf\xC3\xA9\r\n");  // a ".doc" that is really RTF
  EXPECT_TRUE(result);
  EXPECT_EQ(word("plain text", result), "");
  EXPECT_FALSE(result);
}

TEST(MSWordConvert, Word97ThroughAntiword)
{
  const std::string doc = Word97Document("Hello Word\rSecond line caf\xE9\r");
  TMemoryStream output;
  TVtFixedMemoryStream input(doc.data(), static_cast<std::int64_t>(doc.size()));
  EXPECT_TRUE(VtMSWordToTextU(input, output));
  EXPECT_EQ(MemoryString(output), "\nHello Word\nSecond line caf\xC3\xA9\n");

  // A damaged document: the tool's own words reach the message.
  const std::string damaged = doc.substr(0, 3000);
  EXPECT_THAT([&] { Converted(damaged, [](TStream& I, TStream& O) { VtMSWordToTextU(I, O); }); },
              ThrowsMessage<EVtConvertError>(AllOf(HasSubstr("Word 97-2003"), HasSubstr("is not a Word Document"))));
}

TEST(ToolConvert, PalmDocMadeByTxt2pdbdoc)
{
  TTestFolder folder;
  const struct {
    std::string Text;
    std::string Expected;
  } cases[] = {{"Palm line\ncaf\xC3\xA9\n", "Palm line\ncaf\xC3\xA9\n"},  // UTF-8 stays
               {"caf\xE9\n", "caf\xC3\xA9\n"}};                          // else Windows Latin
  for (const auto& c : cases) {
    WriteTestFile(folder.File("in.txt"), c.Text);
    TVtConsoleRunOptions options;
    // The tool makes the input that the converter then reads back. The arguments go as a list, the
    // program first.
    VtRunConsoleArgv({"txt2pdbdoc", "Title", folder.File("in.txt"), folder.File("out.pdb")}, options);
    EXPECT_EQ(Converted(ReadTestFile(folder.File("out.pdb")), VtPalmDocToTextU), c.Expected);
  }
  EXPECT_THAT([&] { Converted(std::string(100, 'x'), VtPalmDocToTextU); },
              ThrowsMessage<EVtConvertError>(AllOf(StartsWith("Cannot read the PalmDoc document: "), HasSubstr("not a Doc file"))));
}

TEST(ToolConvert, WordPerfect5)
{
  // The 16-byte prefix: signature, where the text starts, product 1
  // (WordPerfect), file type 10 (document), version 0.1 (5.1), no encryption.
  const std::string prefix("\xFFWPC\x10\x00\x00\x00\x01\x0A\x00\x01\x00\x00\x00\x00", 16);
  // The 10 hex after the signature is the text's offset, 16, so the text must follow the prefix
  // directly.
  EXPECT_EQ(Converted(prefix + "Hello WordPerfect\nSecond line\n", VtWordPerfectToTextU),
            "Hello WordPerfect\nSecond line\n");
  EXPECT_THAT([&] { Converted("\x01\x02\x03 no WordPerfect", VtWordPerfectToTextU); },
              ThrowsMessage<EVtConvertError>(StartsWith("Cannot read the WordPerfect document: ")));
}

TEST(ToolConvert, MissingToolNamesItsPackage)
{
  TTestFolder folder;
  // The folder is empty, so no tool can be found on this PATH.
  const TPathOverride path(folder.Path());
  const struct {
    void (*Convert)(TStream&, TStream&);
    const char* Message;
  } cases[] = {
      {VtPalmDocToTextU, "the program txt2pdbdoc is not installed (Debian package txt2pdbdoc)"},
      {VtWordPerfectToTextU, "the program wpd2text is not installed (Debian package libwpd-tools)"},
      {[](TStream& I, TStream& O) { VtMSWordToTextU(I, O); }, "the program antiword is not installed (Debian package antiword)"},
  };
  // All three converters get this Word document. VtMSWordToTextU needs it to choose antiword; for
  // the other two it shows that the missing tool is reported ahead of the wrong content.
  const std::string doc = Word97Document("x\r");
  for (const auto& c : cases) EXPECT_THAT([&] { Converted(doc, c.Convert); }, ThrowsMessage<EVtConvertError>(HasSubstr(c.Message)));
}

TEST(ToolConvert, ToolsReadAPrivateCopyThatIsRemovedAfterwards)
{
  TTestFolder folder;
  // A stand-in tool that tells where its file is and what it holds.
  WriteTestFile(folder.File("wpd2text"), "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\"\ncat \"$1\"\n");
  // Without the execute permission the script could not be started as a program.
  chmod(folder.File("wpd2text").c_str(), 0755);
  std::string output;
  {
    // The test folder comes first, so that the script hides an installed wpd2text. The system
    // folders are still needed for cat.
    const TPathOverride path(folder.Path() + ":/usr/bin:/bin");
    // The document is full of shell syntax, which must arrive unchanged.
    output = Converted("document $(text) `x`; *", VtWordPerfectToTextU);
  }
  const std::size_t bar = output.find('|'), newline = output.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // The tool gets one argument, the file's path, even if that path should hold blanks.
  EXPECT_EQ(output.substr(0, bar), "1");
  const std::string copy = output.substr(bar + 1, newline - bar - 1);
  EXPECT_THAT(copy, StartsWith(VtGetPrivateTempPath()));
  EXPECT_EQ(output.substr(newline + 1), "document $(text) `x`; *");
  EXPECT_FALSE(VtFileExists(copy));
  // The copy has a folder of its own, which must go as well.
  EXPECT_FALSE(VtDirExists(VtExtractFilePath(copy)));
}

TEST(TextSort, LinesKeepTheirEndingsAndTheLastGetsTheFirstEnding)
{
  // The a comes before A although it stood after it in the input. The final c has no ending and
  // takes the CRLF of the input's first line, not that of its new neighbour; with no ending
  // anywhere, as in the next case, none is added.
  EXPECT_EQ(Converted("b\r\nA\na\nc", VtTextSort), "a\nA\nb\r\nc\r\n");
  EXPECT_EQ(Converted("only", VtTextSort), "only");
  EXPECT_EQ(Converted("", VtTextSort), "");
  // The input's encoding is kept, byte-order mark included.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("b\0\n\0a\0\n\0", 8);
  EXPECT_EQ(Converted(utf16, VtTextSort), std::string("\xFF\xFE", 2) + std::string("a\0\n\0b\0\n\0", 8));
}

TEST(XMLTidy, WrittenInTheTreesLayoutAndSortedOnRequest)
{
  const std::string xml = "<?xml version=\"1.0\"?><r><b x=\"1\"/><a/></r>";
  const std::string tidy = Converted(xml, VtXMLTidy);
  const std::string sorted = Converted(xml, VtXMLSort);
  // Only the order of the elements is compared, so the layout may change freely: tidying keeps b
  // before a, sorting swaps them.
  EXPECT_LT(tidy.find("<b"), tidy.find("<a"));
  EXPECT_GT(sorted.find("<b"), sorted.find("<a"));
  EXPECT_THAT([&] { Converted("<r><unclosed></r>", VtXMLTidy); }, Throws<EVtXMLError>());
}

}  // namespace
