#include "VtLineParse.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <set>
#include <string>
#include <vector>

// Lines as text with their ending in failure messages.
inline void PrintTo(const TVtLine& Line, std::ostream* Os)
{
  static const char* const names[] = {"leNone", "leCRLF", "leLF", "leCR", "leCRCRLF", "leFake"};
  *Os << testing::PrintToString(Line.Text) << "/" << names[Line.Ending];
}

namespace {

using namespace std::string_literals;

constexpr std::int64_t Block = TVtLineParser::BlockSize;

// A memory stream that hands out at most Chunk bytes per read, as pipes and
// sockets do.
class TTrickleStream : public TMemoryStream {
public:
  std::int64_t Chunk = 1000;
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    return TMemoryStream::Read(Buffer, std::min(Count, Chunk));
  }
};

template <typename TStreamClass = TMemoryStream>
std::unique_ptr<TStreamClass> StreamOf(std::string_view Bytes)
{
  auto result = std::make_unique<TStreamClass>();
  result->Write(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  return result;
}

std::string WrittenText(TMemoryStream& S)
{
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

// Every line up to and including the first one without an ending.
TVtLineDynArray ReadAll(TVtLineParser& Parser)
{
  TVtLineDynArray result;
  do result.push_back(Parser.NextLine());
  while (result.back().Ending != leNone);
  return result;
}

TVtLineDynArray ReadAll(std::string_view Bytes, TVtCodePage CodePage = CP_DETECT, std::int32_t CharPerLine = 0)
{
  auto stream = StreamOf(Bytes);
  TVtLineParser parser(*stream);
  parser.CodePage = CodePage;
  parser.CharPerLine = CharPerLine;
  return ReadAll(parser);
}

std::string WriteAll(const TVtLineDynArray& Lines, TVtCodePage CodePage, bool* Error = nullptr)
{
  TMemoryStream stream;
  bool error = false;
  {
    TVtLineWriter writer(stream, CodePage);
    for (const TVtLine& line : Lines) writer.NextLine(error, line);
    writer.Flush();
  }
  if (Error) *Error = error;
  return WrittenText(stream);
}

// Joins the pieces of lines cut at the length limit.
TVtLineDynArray Joined(const TVtLineDynArray& Pieces)
{
  TVtLineDynArray result;
  bool open = false;
  for (const TVtLine& piece : Pieces) {
    if (open)
      result.back().Text += piece.Text;
    else
      result.push_back({piece.Text, leNone});
    result.back().Ending = piece.Ending;
    open = piece.Ending == leFake;
  }
  return result;
}

std::size_t Utf16Length(std::string_view Utf8)
{
  std::size_t result = 0;
  for (unsigned char c : Utf8)
    if ((c & 0xC0) != 0x80) result += c >= 0xF0 ? 2 : 1;
  return result;
}

// A text of more than three blocks whose lines end in every way, mix ASCII
// with two-, three- and four-byte characters, and that has an ending or a
// character straddling each block boundary; the last line has no ending.
std::string MixedText()
{
  static const char* const words[] = {"alpha", "B\xC3\xA9ta", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z", ""};
  static const char* const endings[] = {"\n", "\r\n", "\r", "\r\r\n"};
  // What stands across each boundary: the bytes before it | the bytes after it.
  static const std::pair<const char*, const char*> straddles[] = {
    {"\r", "\n"},                   // CR LF
    {"x\xF0\x9F", "\x98\x80y"},     // a four-byte character
    {"\r\r", "\nq"},                // CR CR LF
    {"\r", "\r\nw"},                // CR CR LF
    {"\xE2", "\x82\xAC\r\r"},       // a three-byte character, then CR CR and text
    {"\r\r", "\rv\n"},              // CR, then CR CR followed by text
  };
  std::mt19937 random(7);
  std::string text;
  for (const auto& [before, after] : straddles) {
    const std::size_t boundary = (text.size() / Block + 1) * Block;
    while (text.size() < boundary - 300) {
      const int count = static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i) text += words[random() % std::size(words)];
      text += endings[random() % std::size(endings)];
    }
    text.append(boundary - std::strlen(before) - text.size(), 'p');
    text += before;
    text += after;
  }
  return text + "last line";
}

// ---------------------------------------------------------------------------

TEST(LineParseRecords, StrToLinesAndNext)
{
  struct TCase {
    std::string Text;
    TVtLineDynArray Lines;
  };
  const std::vector<TCase> cases = {
    {"", {{"", leNone}}},
    {"a\r\nb", {{"a", leCRLF}, {"b", leNone}}},
    {"a\n", {{"a", leLF}, {"", leNone}}},
    {"a\r\r\nb\rc", {{"a", leCRCRLF}, {"b", leCR}, {"c", leNone}}},
    {"a\r\rb", {{"a", leCR}, {"", leCR}, {"b", leNone}}},
    {"\r\r\r\n", {{"", leCR}, {"", leCRCRLF}, {"", leNone}}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VtStrToLines(c.Text), c.Lines) << c.Text;
    std::string rest = c.Text;
    TVtLine line;
    line.Next(rest);
    EXPECT_EQ(line, c.Lines.front()) << c.Text;
    EXPECT_EQ(rest, c.Text.substr(c.Lines.front().Text.size() + SLineEnding[c.Lines.front().Ending].size()));
  }
}

TEST(LineParseRecords, WideLineCount)
{
  TVtLineW line;
  EXPECT_EQ(line.GetCount(), 0);
  line.Init(u"abc", leNone);
  EXPECT_EQ(line.GetCount(), 4);
  line.Init(u"", leLF);
  EXPECT_EQ(line.GetCount(), 1);
  EXPECT_FALSE(line.GetIsEmpty());
}

// ---------------------------------------------------------------------------

TEST(LineParseReader, EndingsAsTheSplitterSeesThem)
{
  for (const char* text : {"", "a\n", "a", "a\r\nb\r\n", "a\r\r\nb", "a\r\rb", "a\r\r\r\nb", "\r", "\r\r", "\n\n",
                           "x\r\r\r\r"}) {
    EXPECT_EQ(ReadAll(text), VtStrToLines(text)) << text;
  }
}

TEST(LineParseReader, EmptyStream)
{
  TMemoryStream stream;
  TVtLineParser parser(stream);
  EXPECT_TRUE(parser.NextLine().GetIsEmpty());
  EXPECT_TRUE(parser.NextLine().GetIsEmpty());
  EXPECT_EQ(parser.GetCodePage(), CP_UTF8);
}

// The lead's round trip: copying through reader and writer gives the same
// bytes, with and without a line length limit, whole blocks or trickled.
TEST(LineParseReader, CopyIsByteIdentical)
{
  const std::string text = MixedText();
  ASSERT_GT(text.size(), 5 * Block);
  const TVtLineDynArray expected = VtStrToLines(text);
  for (std::int32_t charPerLine : {0, 1, 7, 64}) {
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(testing::Message() << "CharPerLine " << charPerLine << " trickle " << trickle);
      auto stream = trickle ? StreamOf<TTrickleStream>(text) : StreamOf(text);
      TVtLineParser parser(*stream);
      parser.CharPerLine = charPerLine;
      const TVtLineDynArray lines = ReadAll(parser);
      EXPECT_FALSE(parser.CodePageError);
      EXPECT_EQ(parser.GetCodePage(), CP_UTF8);
      EXPECT_EQ(WriteAll(lines, CP_UTF8), text);
      EXPECT_EQ(Joined(lines), expected);
      if (charPerLine > 0) {
        const auto tooLong = std::find_if(lines.begin(), lines.end(), [&](const TVtLine& L) {
          // a four-byte character may exceed a limit of 1
          return Utf16Length(L.Text) > static_cast<std::size_t>(std::max(charPerLine, 2));
        });
        EXPECT_EQ(tooLong, lines.end());
      }
    }
  }
}

TEST(LineParseReader, OtherCodePagesReadBackTheSameLines)
{
  // 1252 lacks the emoji: keep to Latin-1 letters and the euro sign there.
  std::string text = MixedText();
  const TVtLineDynArray lines = VtStrToLines(text);
  TVtLineDynArray latin = lines;
  for (TVtLine& line : latin) {
    std::string& s = line.Text;
    for (std::size_t i; (i = s.find("\xF0\x9F\x98\x80")) != std::string::npos;) s.replace(i, 4, "\xC3\xBC");
  }
  struct TCase {
    TVtCodePage Write, Read, Reported;
    const TVtLineDynArray& Lines;
  };
  const std::vector<TCase> cases = {
    // without a mark this text has too many non-Latin characters to be
    // recognised as UTF-16 by its zero bytes
    {1200, 1200, 1200, lines},
    {CP_UTF16LE_BOM, CP_DETECT, CP_UTF16LE_BOM, lines},
    {1201, 1201, 1201, lines},
    {CP_UTF16BE_BOM, CP_DETECT, CP_UTF16BE_BOM, lines},
    {CP_UTF8_BOM, CP_DETECT, CP_UTF8_BOM, lines},
    {1252, 1252, 1252, latin},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << static_cast<std::int32_t>(c.Write));
    bool error = true;
    const std::string bytes = WriteAll(c.Lines, c.Write, &error);
    EXPECT_FALSE(error);
    for (std::int32_t charPerLine : {0, 5}) {
      auto stream = StreamOf(bytes);
      TVtLineParser parser(*stream);
      parser.CodePage = c.Read;
      parser.CharPerLine = charPerLine;
      EXPECT_EQ(Joined(ReadAll(parser)), c.Lines);
      EXPECT_EQ(parser.CodePage, c.Reported);
      EXPECT_FALSE(parser.CodePageError);
    }
  }
}

TEST(LineParseReader, Utf16PairsAndEndingsAcrossBlocks)
{
  // A stream without a mark: its first block ends after unit 32767, its
  // second after unit 65535.
  std::u16string wide = std::u16string(10, u'\n') + std::u16string(32757, u'a') + u"\U0001F600\r\nb";
  wide.resize(65535, u'c');
  wide += u"\r\r\nend";
  std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  const TVtLineDynArray lines = ReadAll(bytes);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[10].Text, std::string(32757, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(lines[10].Ending, leCRLF);
  EXPECT_EQ(lines[11].Ending, leCRCRLF);
  EXPECT_EQ(lines[12], (TVtLine{"end", leNone}));
}

TEST(LineParseReader, DetectionOnTheFirstBlock)
{
  struct TCase {
    std::string Bytes;
    TVtCodePage Requested, Reported;
    std::string FirstLine;
  };
  const std::vector<TCase> cases = {
    {"\xEF\xBB\xBFx\xC3\xA9\n", CP_DETECT, CP_UTF8_BOM, "x\xC3\xA9"},
    {"\xEF\xBB\xBFx\n", CP_UTF8, CP_UTF8_BOM, "x"},
    {"\xEF\xBB\xBFx\n", CP_UTF8_BOM, CP_UTF8_BOM, "x"},
    {"\xEF\xBB\xBFx\n", 1252, 1252, "\xC3\xAF\xC2\xBB\xC2\xBFx"},
    {"\xFF\xFEh\0i\0\n\0"s, CP_DETECT, CP_UTF16LE_BOM, "hi"},
    {"\xFE\xFF\0h\0i\0\n"s, CP_DETECT, CP_UTF16BE_BOM, "hi"},
    {"\0h\0e\0l\0l\0o\0\r\0\n"s, CP_DETECT, 1201, "hello"},
    {"h\0e\0l\0l\0o\0\r\0\n\0"s, CP_DETECT, 1200, "hello"},
    {"<?xml version=\"1.0\" encoding='windows-1252'?>\n\xE9", CP_DETECT, 1252,
     "<?xml version=\"1.0\" encoding='windows-1252'?>"},
    {"plain ASCII\n", CP_DETECT, CP_UTF8, "plain ASCII"},
    {"x\xC3\xA9\n", 0, 0, "x\xC3\xA9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FirstLine);
    auto stream = StreamOf(c.Bytes);
    TVtLineParser parser(*stream);
    parser.CodePage = c.Requested;
    EXPECT_EQ(parser.GetCodePage(), c.Reported);
    EXPECT_EQ(parser.NextLine().Text, c.FirstLine);
  }
}

// A stream whose only bad UTF-8 is a character cut by its very end (a log
// cut while it was written) is UTF-8 with one character that does not
// decode at its end, wherever its other non-ASCII text lies; a bad byte
// before the end is what it was.
TEST(LineParseReader, AStreamCutInACharacterIsUtf8)
{
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string ascii(Block + 100, 'a');
  struct TCase {
    const char* Name;
    std::string Bytes;
    TVtCodePage Requested, Found;
    std::string LastLine;
    bool Error;
  };
  const std::vector<TCase> cases = {
    {"one block", "Gr\xC3\xBC\xC3\x9F" "e\ncut \xE2\x82", CP_DETECT, CP_UTF8, "cut " + fffd, false},
    {"only in the last block", ascii + "\ncaf\xC3\xA9\ncut \xF0\x9F\x98", CP_DETECT, CP_UTF8, "cut " + fffd, false},
    {"found in the first block", "caf\xC3\xA9\n" + ascii + "\ncut \xC3", CP_DETECT, CP_UTF8, "cut " + fffd, false},
    {"given", "caf\xC3\xA9\ncut \xE2\x82", CP_UTF8, CP_UTF8, "cut " + fffd, false},
    {"a bad byte before", "caf\xC3\xA9\ncut \xFF\n\xE2\x82", CP_UTF8, CP_UTF8, fffd, true},
    // Nothing else says UTF-8: the statistical detector's (too short here:
    // none, read as UTF-8).
    {"nothing before", "a\xE2\x82", CP_DETECT, CP_DEFAULT, "a" + fffd, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto stream = StreamOf(c.Bytes);
    TVtLineParser parser(*stream);
    parser.CodePage = c.Requested;
    const TVtLineDynArray lines = ReadAll(parser);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Text, c.LastLine);
    EXPECT_EQ(parser.GetCodePage(), c.Found);
    EXPECT_EQ(parser.CodePageError, c.Error);
  }
}

TEST(LineParseReader, Utf8MemoryStreamSkipsDetection)
{
  // Looks like UTF-16 and like binary, but the stream's class says UTF-8.
  const std::string bytes = "a\0b\0c\0\1\1\1"s;
  int binary = 0;
  auto stream = StreamOf<TVtUtf8MemoryStream>(bytes);
  TVtLineParser parser(*stream);
  parser.OnIsBinary = {[](void* Object, void*) { ++*static_cast<int*>(Object); }, &binary};
  EXPECT_EQ(parser.GetCodePage(), CP_UTF8);
  EXPECT_EQ(parser.NextLine().Text, bytes);
  EXPECT_EQ(binary, 0);

  auto plain = StreamOf(bytes + std::string(20, '\2'));
  TVtLineParser other(*plain);
  other.OnIsBinary = parser.OnIsBinary;
  other.NextLine();
  EXPECT_EQ(binary, 1);
}

TEST(LineParseReader, Latin1AfterAnAsciiBlockSwitchesOnce)
{
  std::string text;
  while (text.size() < Block + 100) text += "An ASCII line that is long enough to fill the first block.\n";
  const std::size_t latinLine = std::count(text.begin(), text.end(), '\n');
  for (int i = 0; i < 50; ++i) text += "Le caf\xE9 de la r\xE9publique, \xE0 c\xF4t\xE9 de l'\xE9glise.\n";

  struct TSeen {
    std::vector<TVtCodePage> CodePages;
    TVtLineParser* Parser;
  } seen;
  auto stream = StreamOf(text);
  TVtLineParser parser(*stream);
  seen.Parser = &parser;
  parser.OnCodePageChanged = {[](void* Object, void*) {
                                auto* s = static_cast<TSeen*>(Object);
                                s->CodePages.push_back(s->Parser->CodePage);
                              },
                              &seen};
  EXPECT_EQ(parser.GetCodePage(), CP_UTF8);
  EXPECT_EQ(parser.CodePage, CP_DETECT);
  const TVtLineDynArray lines = ReadAll(parser);
  ASSERT_EQ(seen.CodePages.size(), 2u);
  EXPECT_EQ(seen.CodePages[0], CP_DETECT);
  const TVtCodePage found = seen.CodePages[1];
  EXPECT_TRUE(found == 1252 || found == 28591) << found;
  EXPECT_EQ(parser.GetCodePage(), found);
  EXPECT_EQ(lines[latinLine].Text, "Le caf\xC3\xA9 de la r\xC3\xA9publique, \xC3\xA0 c\xC3\xB4t\xC3\xA9 de l'\xC3\xA9glise.");
  EXPECT_FALSE(parser.CodePageError);
}

// A text's own bytes in UTF-8, each byte above 127 read as Latin-1.
std::string Latin1ToUtf8(std::string_view Latin1)
{
  std::string result;
  for (unsigned char b : Latin1)
    if (b < 0x80)
      result += static_cast<char>(b);
    else
      result += {static_cast<char>(0xC0 | b >> 6), static_cast<char>(0x80 | (b & 0x3F))};
  return result;
}

// The code page is decided on whole characters: a short UTF-8 text whose only
// non-ASCII character ends it, and one whose first non-ASCII character
// straddles the end of the first block, are UTF-8; a Latin-1 byte at the end
// of the first block is decided by the block that follows it.
TEST(LineParseReader, DetectionWaitsForWholeCharacters)
{
  std::string ascii;
  while (ascii.size() < Block - 100) ascii += "A line of ASCII text.\n";
  ascii.append(Block - 1 - ascii.size(), 'p');  // the next byte is the last of the first block
  std::string utf8 = ascii + "\xC3\xA9 ol\xC3\xA9\n", latin1 = ascii + "\xE9\n";
  for (int i = 0; i < 20; ++i) {
    utf8 += "se\xC3\xB1or, \xC2\xBF" "d\xC3\xB3nde est\xC3\xA1 la estaci\xC3\xB3n?\n";
    latin1 += "Caf\xE9 au lait, cr\xE8me br\xFBl\xE9" "e, g\xE2teau \xE0 la fran\xE7" "aise.\n";
  }
  struct TCase {
    std::string Bytes, Text;
    std::set<TVtCodePage> CodePages;
  };
  const std::vector<TCase> cases = {
    {"Name\r\nJos\xC3\xA9", "Name\r\nJos\xC3\xA9", {CP_UTF8}},
    {utf8, utf8, {CP_UTF8}},
    {latin1, Latin1ToUtf8(latin1), {1252, 28591}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 12) + "... of " + std::to_string(c.Bytes.size()) + " bytes");
    auto stream = StreamOf(c.Bytes);
    TVtLineParser parser(*stream);
    EXPECT_EQ(ReadAll(parser), VtStrToLines(c.Text));
    EXPECT_TRUE(c.CodePages.contains(parser.GetCodePage())) << parser.GetCodePage();
    EXPECT_FALSE(parser.CodePageError);
  }
}

TEST(LineParseReader, LengthLimit)
{
  struct TCase {
    std::string Text;
    TVtLineDynArray Lines;
  };
  const std::string ten = "0123456789";
  const std::string padding(Block - 11, 'p');
  const std::vector<TCase> cases = {
    {std::string(25, 'x'), {{std::string(10, 'x'), leFake}, {std::string(10, 'x'), leFake}, {"xxxxx", leNone}}},
    {ten + "\nz", {{ten, leLF}, {"z", leNone}}},
    {ten + "\r\n", {{ten, leCRLF}, {"", leNone}}},
    {ten, {{ten, leFake}, {"", leNone}}},
    // a surrogate pair is never split, not even by room for one unit more
    {"abcdefghi\xF0\x9F\x98\x80\n", {{"abcdefghi", leFake}, {"\xF0\x9F\x98\x80", leLF}, {"", leNone}}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ReadAll(c.Text, CP_DETECT, 10), c.Lines) << c.Text;
  }
  // the LF is the first byte of the second block
  auto stream = StreamOf(padding + "\n" + ten + "\n" + "end");
  TVtLineParser parser(*stream);
  parser.CharPerLine = 10;
  TVtLine line;
  do parser.NextLine(line);
  while (line.Ending == leFake);
  static_assert((Block - 11) % 10 != 0, "the first block ends inside a piece");
  EXPECT_EQ(line, (TVtLine{std::string(static_cast<std::size_t>((Block - 11) % 10), 'p'), leLF}));
  EXPECT_EQ(parser.NextLine(), (TVtLine{ten, leLF}));
  EXPECT_EQ(parser.NextLine(), (TVtLine{"end", leNone}));

  // A limit of one unit still reads a four-byte character whole.
  EXPECT_EQ(ReadAll("\xF0\x9F\x98\x80", CP_DETECT, 1), (TVtLineDynArray{{"\xF0\x9F\x98\x80", leFake}, {"", leNone}}));
}

TEST(LineParseReader, CtrlZEndsTheText)
{
  auto stream = StreamOf("A\x1A" "B\nC");
  TVtLineParser parser(*stream);
  parser.CtrlZIsEOF = true;
  EXPECT_EQ(parser.NextLine(), (TVtLine{"A", leNone}));
  EXPECT_TRUE(parser.NextLine().GetIsEmpty());
  EXPECT_TRUE(parser.NextLine().GetIsEmpty());
  EXPECT_EQ(ReadAll("A\x1A" "B"), (TVtLineDynArray{{"A\x1A" "B", leNone}}));
}

TEST(LineParseReader, BadBytesBecomeReplacementCharacters)
{
  struct TCase {
    std::string Bytes, Text;
    bool Error;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<TCase> cases = {
    {"a\xFF" "b", "a" + fffd + "b", true},
    {"\xC0\xAF", fffd + fffd, true},                     // overlong
    {"\xED\xA0\x80", fffd + fffd + fffd, true},          // a surrogate
    // A character cut by the end of the stream is one character, no error.
    {"a\xC3", "a" + fffd, false},
    {"a\xE2\x82", "a" + fffd, false},
    {"a\xF0\x9F\x98", "a" + fffd, false},
    {"a\xFF\xE2\x82", "a" + fffd + fffd, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    auto stream = StreamOf(c.Bytes);
    TVtLineParser parser(*stream);
    parser.CodePage = CP_UTF8;
    EXPECT_EQ(parser.NextLine().Text, c.Text);
    EXPECT_EQ(parser.CodePageError, c.Error);
  }
  // A sequence cut by an ending is bad, the ending stays one.
  EXPECT_EQ(ReadAll("a\xE2\x82\r\nb", CP_UTF8), (TVtLineDynArray{{"a" + fffd + fffd, leCRLF}, {"b", leNone}}));
}

// The length of the well-formed UTF-8 sequence at P[0, N), or 0; with
// Cut, whether P[0, N) is the start of one that N cuts short.
int WellFormedLength(const unsigned char* P, std::size_t N, bool* Cut = nullptr)
{
  struct TRow {
    unsigned char First, Last;  // the lead bytes of the row
    int Length;
    unsigned char SecondLo, SecondHi;
  };
  static const TRow rows[] = {{0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
                              {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
                              {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F}};
  if (Cut) *Cut = false;
  for (const TRow& row : rows) {
    if (P[0] < row.First || P[0] > row.Last) continue;
    const int have = static_cast<int>(std::min<std::size_t>(N, static_cast<std::size_t>(row.Length)));
    for (int k = 1; k < have; ++k) {
      const unsigned char lo = k == 1 ? row.SecondLo : 0x80, hi = k == 1 ? row.SecondHi : 0xBF;
      if (P[k] < lo || P[k] > hi) return 0;
    }
    if (have == row.Length) return row.Length;
    if (Cut) *Cut = true;
    return 0;
  }
  return 0;
}

// The lines a reader gives for Bytes read as UTF-8 with CharPerLine Limit,
// worked out character by character: each byte outside a well-formed
// sequence is U+FFFD, and so is a sequence the end of Bytes cuts short; a
// line longer than the limit comes in pieces.
TVtLineDynArray ExpectedLines(std::string_view Bytes, int Limit)
{
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t n = Bytes.size();
  TVtLineDynArray result;
  std::string piece;
  int units = 0;
  const auto endLine = [&](TVtLineEnding Ending) {
    if (Limit > 0 && units >= Limit && Ending == leNone) {
      result.push_back({piece, leFake});
      piece.clear();
    }
    result.push_back({piece, Ending});
    piece.clear();
    units = 0;
  };
  for (std::size_t i = 0; i < n;) {
    if (p[i] == '\n' || p[i] == '\r') {
      TVtLineEnding ending = leLF;
      std::size_t size = 1;
      if (p[i] == '\r') {
        ending = leCR;
        if (i + 1 < n && p[i + 1] == '\n')
          ending = leCRLF, size = 2;
        else if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n')
          ending = leCRCRLF, size = 3;
      }
      endLine(ending);
      i += size;
      continue;
    }
    bool cut;
    int length = WellFormedLength(p + i, n - i, &cut);
    const std::string character = length ? std::string(Bytes.substr(i, length)) : "\xEF\xBF\xBD";
    if (cut) length = static_cast<int>(n - i);
    const int characterUnits = length == 4 ? 2 : 1;
    if (Limit > 0 && units > 0 && units + characterUnits > Limit) {
      result.push_back({piece, leFake});
      piece.clear();
      units = 0;
    }
    piece += character;
    units += characterUnits;
    i += length ? length : 1;
  }
  endLine(leNone);
  return result;
}

// Random texts of several blocks, from long ASCII runs to dense non-ASCII and
// bad bytes, so that lines start, end and break at every kind of place within
// and across blocks: the reader must give what the text says, character by
// character, also with a length limit.
TEST(LineParseReader, Utf8TextsMatchACharacterByCharacterReading)
{
  static const unsigned char oddBytes[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                           0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  static const char32_t points[] = {0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  static const char* const endings[] = {"\n", "\r\n", "\r", "\r\r\n", "\r\r"};
#ifdef DV_SANITIZED_TESTS
  constexpr unsigned seedStep = 3;  // seeds 1, 4, 7 and 10: whole and cut, well-formed and bad
#else
  constexpr unsigned seedStep = 1;
#endif
  for (unsigned seed = 1; seed <= 10; seed += seedStep) {
    std::mt19937 random(seed);
    // seeds 1 to 4 write well-formed text only, the others more and more bad bytes
    const unsigned badShare = seed <= 4 ? 0 : 4 * (seed - 4);
    std::string text;
    while (text.size() < 3 * Block + 5000) {
      const unsigned kind = random() % 100;
      if (kind < 40) {
        text.append(random() % 200, static_cast<char>('a' + random() % 26));
      } else if (kind < 70) {
        for (unsigned k = random() % 8; k > 0; --k) {
          const char32_t c = points[random() % std::size(points)];
          if (c < 0x800)
            text += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
          else if (c < 0x10000)
            text += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
          else
            text += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
      } else if (kind < 70 + badShare) {
        for (unsigned k = 1 + random() % 3; k > 0; --k) text += static_cast<char>(oddBytes[random() % std::size(oddBytes)]);
      } else {
        text += endings[random() % std::size(endings)];
      }
    }
    // Half of them cut in a character by their end (no error).
    if (seed % 2 == 1) text += "\xF0\x9F\x98";
    for (const int limit : {0, 1, 7, 150}) {
      auto stream = StreamOf(text);
      TVtLineParser parser(*stream);
      parser.CodePage = CP_UTF8;
      parser.CharPerLine = limit;
      const TVtLineDynArray expected = ExpectedLines(text, limit);
      TVtLineDynArray lines;
      do lines.push_back(parser.NextLine());
      while (lines.back().Ending != leNone && lines.size() <= expected.size());
      ASSERT_EQ(lines, expected) << "seed " << seed << ", limit " << limit;
      EXPECT_EQ(parser.CodePageError, seed > 4);
      // Skipping lines passes the same endings and ends in the same place.
      auto again = StreamOf(text);
      TVtLineParser skipper(*again);
      skipper.CodePage = CP_UTF8;
      skipper.CharPerLine = limit;
      TVtLine scratch;
      for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(skipper.SkipLine(scratch), expected[k].Ending) << "seed " << seed << ", limit " << limit << ", line " << k;
      EXPECT_EQ(skipper.CodePageError, seed > 4);
    }
  }
}

// Joins lines while a double quote is open, as the table reader does.
struct TQuoteJoiner {
  void EndingIgnored(void*, const TVtLine& Line, bool& Ignored)
  {
    Ignored = std::count(Line.Text.begin(), Line.Text.end(), '"') % 2 == 1;
  }
};

TEST(LineParseReader, EndingIgnoredJoinsLines)
{
  TQuoteJoiner joiner;
  const auto openQuote = VtMethod<&TQuoteJoiner::EndingIgnored>(&joiner);
  auto stream = StreamOf("a,\"b\r\nc\nd\",e\nf\n");
  TVtLineParser parser(*stream);
  parser.OnEndingIgnored = openQuote;
  EXPECT_EQ(ReadAll(parser), (TVtLineDynArray{{"a,\"b\r\nc\nd\",e", leLF}, {"f", leLF}, {"", leNone}}));

  // With the limit used up the joined line is cut, its ending kept in the text.
  auto limited = StreamOf("\"abc\ndef\"\n");
  TVtLineParser cut(*limited);
  cut.CharPerLine = 4;
  cut.OnEndingIgnored = openQuote;
  const TVtLineDynArray lines = ReadAll(cut);
  EXPECT_EQ(lines.front(), (TVtLine{"\"abc\n", leFake}));
  EXPECT_EQ(WriteAll(lines, CP_UTF8), "\"abc\ndef\"\n");
}

TEST(LineParseReader, CopyStreamReceivesTheSource)
{
  const std::string text = MixedText();
  auto source = StreamOf<TTrickleStream>(text);
  TMemoryStream copy;
  copy.Write("old", 3);
  int copied = 0;
  TVtLineParser parser(*source);
  parser.CopyStream = &copy;
  parser.OnCopied = {[](void* Object, void*) { ++*static_cast<int*>(Object); }, &copied};
  const TVtLineParserPos start = parser.GetPos();
  const TVtLineDynArray lines = ReadAll(parser);
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(parser.Stream(), nullptr);
  EXPECT_EQ(WrittenText(copy).substr(0, text.size()), text);

  // Once released, rereading comes from the copy and copies nothing twice.
  source->Clear();
  parser.SetPos(start);
  EXPECT_EQ(ReadAll(parser), lines);
  EXPECT_EQ(copied, 1);
}

TEST(LineParseReader, PositionsRereadLines)
{
  const std::string text = MixedText();
  for (TVtCodePage codePage : {CP_UTF8, TVtCodePage{1201}}) {
    const std::string bytes = codePage == CP_UTF8 ? text : WriteAll(VtStrToLines(text), codePage);
    auto stream = StreamOf(bytes);
    TVtLineParser parser(*stream);
    parser.CharPerLine = 9;
    std::vector<std::pair<TVtLineParserPos, TVtLine>> seen;
    do {
      const TVtLineParserPos pos = parser.GetPos();
      seen.emplace_back(pos, parser.NextLine());
    } while (seen.back().second.Ending != leNone);
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
      const auto& [pos, line] = seen[random() % seen.size()];
      parser.SetPos(pos);
      ASSERT_EQ(parser.NextLine(), line) << pos.Offset << " " << pos.Index;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(LineParseWriter, MarksAndUnencodableCharacters)
{
  const TVtLineDynArray lines = {{"h\xC3\xA9", leCRLF}, {"x", leNone}};
  EXPECT_EQ(WriteAll(lines, CP_UTF16LE_BOM), "\xFF\xFEh\0\xE9\0\r\0\n\0x\0"s);
  EXPECT_EQ(WriteAll(lines, CP_UTF16BE_BOM), "\xFE\xFF\0h\0\xE9\0\r\0\n\0x"s);
  EXPECT_EQ(WriteAll(lines, CP_UTF8_BOM), "\xEF\xBB\xBFh\xC3\xA9\r\nx");
  EXPECT_EQ(WriteAll(lines, 0), "h\xC3\xA9\r\nx");

  bool error = false;
  EXPECT_EQ(WriteAll(lines, 1252, &error), "h\xE9\r\nx");
  EXPECT_FALSE(error);
  EXPECT_EQ(WriteAll({{"\xE4\xB8\xAD", leLF}}, 1252, &error), "?\n");
  EXPECT_TRUE(error);

  TMemoryStream stream;
  EXPECT_THROW(TVtLineWriter(stream, CP_DETECT), EArgumentException);
}

// Sets the process locale for a scope; Set is false when the system lacks it.
class TLocaleScope {
public:
  explicit TLocaleScope(const char* Name) : FOld(std::setlocale(LC_ALL, nullptr)) { Set = std::setlocale(LC_ALL, Name); }
  ~TLocaleScope() { std::setlocale(LC_ALL, FOld.c_str()); }
  bool Set;

private:
  std::string FOld;
};

// A character the code page lacks is written as a question mark and reported,
// never replaced by a look-alike, whatever the process locale; a question mark
// byte in what the code page writes is no error.
TEST(LineParseWriter, ExactlyTheUnencodableCharactersAreReported)
{
  struct TCase {
    TVtCodePage CodePage;
    std::string Text, Bytes;
    bool Error;
  };
  const std::vector<TCase> cases = {
    {1252, "\xCE\xA9", "?", true},                              // Omega, not "O"
    {28591, "\xE2\x82\xAC", "?", true},                         // the euro sign, not "EUR"
    {1252, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?", true},  // Lodz with its accents
    {1252, "a?b", "a?b", false},
    {50220, "\xE3\x81\x9F\xE4\xBA\xBA", "\x1B$B$??M\x1B(B", false},  // JIS codes holding "?" bytes
    {65005, "\xD0\xBF", "?\x04\0\0"s, false},                  // U+043F in UTF-32
    {1201, "\xE3\xBC\xBF", "\x3F\x3F"s, false},                 // U+3F3F in UTF-16
  };
  for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
    const TLocaleScope scope(locale);
    if (!scope.Set) continue;
    for (const TCase& c : cases) {
      bool error = false;
      EXPECT_EQ(WriteAll({{c.Text, leNone}}, c.CodePage, &error), c.Bytes) << locale << " " << c.CodePage;
      EXPECT_EQ(error, c.Error) << locale << " " << c.CodePage;
    }
  }
}

TEST(LineParseWriter, EmptiesTheStreamAndWritesWholeBuffers)
{
  struct TCountingStream : TMemoryStream {
    std::vector<std::int64_t> Writes;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override
    {
      Writes.push_back(Count);
      return TMemoryStream::Write(Buffer, Count);
    }
  } stream;
  stream.TMemoryStream::Write("previous contents", 17);
  {
    TVtLineWriter writer(stream, CP_UTF8);
    bool error = false;
    const TVtLine line{std::string(99, 'x'), leLF};
    for (int i = 0; i < 1000; ++i) writer.NextLine(error, line);
  }
  EXPECT_EQ(stream.Writes, (std::vector<std::int64_t>{65536, 100000 - 65536}));
  EXPECT_EQ(stream.Size(), 100000);
}

// The byte table of a single-byte or double-byte code page decodes every byte,
// and every lead byte with each byte after it, as the converter does,
// rejected bytes included; code pages whose characters are not such bytes or
// pairs, decoded at once into one unit, have none.
TEST(LineParseCodePage, ByteTablesDecodeAsTheConverter)
{
  const auto decoded = [](TVtCodePage CodePage, std::string_view Bytes, bool& Error) {
    char16_t ch[4] = {};
    Error = false;
    const std::size_t count = VtAnsiToWideChar(Error, CodePage, Bytes.data(), Bytes.size(), ch, 4);
    return std::u16string(ch, count);
  };
  for (const TVtCodePage codePage : {1252u, 1253u, 1251u, 28591u, 437u, 20866u, 874u, 37u, 932u, 936u, 949u, 950u}) {
    const TVtByteTable* table = VtByteTable(codePage);
    ASSERT_NE(table, nullptr) << codePage;
    EXPECT_EQ(VtByteTable(codePage), table);
    for (int b = 0; b < 256; ++b) {
      bool error;
      const std::string byte(1, static_cast<char>(b));
      EXPECT_EQ(std::u16string(1, table->Chars[b]), decoded(codePage, byte, error)) << codePage << " " << b;
      EXPECT_EQ(table->Bad[b], error) << codePage << " " << b;
      EXPECT_EQ(table->Pairs[b] != nullptr, table->Lead[b]) << codePage << " " << b;
      if (!table->Lead[b]) continue;
      for (int t = 0; t < 256; ++t) {
        const std::u16string pair = decoded(codePage, byte + static_cast<char>(t), error);
        const TVtByteTable::TPairs& pairs = *table->Pairs[b];
        if (pairs.Bad[t])
          EXPECT_TRUE(error && pair.size() == 2 && pair[0] == u'\xFFFD') << codePage << " " << b << " " << t;
        else
          EXPECT_TRUE(error == pairs.BadPair[t] && pair == std::u16string(1, pairs.Chars[t]))
              << codePage << " " << b << " " << t;
      }
    }
    EXPECT_EQ(table->Lead.any(), codePage >= 932 && codePage <= 950) << codePage;
  }
  EXPECT_FALSE(VtByteTable(1253)->Bad[0xAA]);  // undefined, read as U+F7AA
  EXPECT_TRUE(VtByteTable(28596)->Bad[0xA1]);
  for (const TVtCodePage codePage : {CP_UTF8, CP_UTF16LE, 1255u, 1258u, 710u, 20932u, 50220u, 54936u, 50930u})
    EXPECT_EQ(VtByteTable(codePage), nullptr) << codePage;
}

// A text holding every byte of a single-byte Windows code page, those it
// leaves undefined too, reads without an encoding error and writes back
// byte for byte.
TEST(LineParseCodePage, WindowsCodePagesReadAndWriteBackEveryByte)
{
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  text = text + "\r\n" + text;
  for (const TVtCodePage codePage : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
    SCOPED_TRACE(codePage);
    auto stream = StreamOf(text);
    TVtLineParser parser(*stream);
    parser.CodePage = codePage;
    const TVtLineDynArray lines = ReadAll(parser);
    EXPECT_FALSE(parser.CodePageError);
    bool error = true;
    EXPECT_EQ(WriteAll(lines, codePage, &error), text);
    EXPECT_FALSE(error);
  }
}

// Lines of a legacy code page come out as the converter decodes the whole
// text, across block boundaries and with rejected bytes: single- and
// double-byte code pages through their tables, others through the reader's
// converter. A length limit never splits a character of a double-byte table.
TEST(LineParseCodePage, LegacyTextsReadAsTheConverterDecodes)
{
  std::string text;
  std::mt19937 random(3);
  while (text.size() < 2 * Block + 1000) {
    const auto b = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 128 : 'a' + random() % 26);
    text += random() % 50 == 0 ? '\n' : b;
  }
  text.replace(Block - 1, 2, "\x93\xFA");  // a kanji in 932, and a pair elsewhere, across the first block's end
  for (const TVtCodePage codePage : {1253u, 1251u, 932u, 936u, 949u, 950u, 20932u, 54936u}) {
    bool error = false;
    const std::u16string wide = VtAnsiToWideStr(error, text, codePage);
    for (const std::int32_t charPerLine : {0, 7}) {
      if (charPerLine > 0 && !VtByteTable(codePage)) continue;  // the others are cut byte by byte
      SCOPED_TRACE(testing::Message() << "code page " << codePage << ", limit " << charPerLine);
      auto stream = StreamOf(text);
      TVtLineParser parser(*stream);
      parser.CodePage = codePage;
      parser.CharPerLine = charPerLine;
      std::u16string read;
      for (;;) {
        const TVtLine line = parser.NextLine();
        bool lineError = false;
        read += VtAnsiToWideStr(lineError, line.Text + std::string(SLineEnding[line.Ending]), CP_UTF8);
        if (line.Ending == leNone) break;
      }
      EXPECT_TRUE(read == wide);
      EXPECT_EQ(parser.CodePageError, error);
    }
  }
}

// Only a byte above 127 anywhere in a block starts multi-byte detection.
TEST(LineParseCodePage, MultiByteDetectionFindsAHighByteAnywhere)
{
  for (std::size_t length : {1u, 7u, 8u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 256u, 300u}) {
    std::string block(length, 'a');
    TVtCodePage codePage = 1252;
    EXPECT_FALSE(VtDetectMultiCodePage(block.data(), block.size(), codePage)) << length;
    EXPECT_EQ(codePage, 1252u);
    for (std::size_t at = 0; at < length; ++at) {
      block[at] = '\xE9';
      EXPECT_TRUE(VtDetectMultiCodePage(block.data(), block.size(), codePage)) << length << " " << at;
      block[at] = 'a';
    }
  }
}

// A code page guessed from statistics keeps the block it was guessed from;
// one found otherwise, or set by the owner, keeps none.
TEST(LineParseCodePage, AGuessKeepsTheBlockItWasGuessedFrom)
{
  const std::string latin = "ascii first\nThe na\xEFve caf\xE9 on the Stra\xDF" "e\n";
  const struct {
    const char* Name;
    std::string Bytes;
    TVtCodePage Given;
    bool Sample;
  } cases[] = {
      {"Latin-1, detected", latin, CP_DETECT, true},
      {"Latin-1, given", latin, 28591, false},
      {"UTF-8", "The na\xC3\xAFve caf\xC3\xA9\n", CP_DETECT, false},
      {"ASCII", "plain\n", CP_DETECT, false},
      {"UTF-8 with a mark", "\xEF\xBB\xBFna\xC3\xAFve\n", CP_DETECT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto stream = StreamOf(c.Bytes);
    TVtLineParser parser(*stream);
    parser.CodePage = c.Given;
    ReadAll(parser);
    EXPECT_EQ(parser.CodePageSample, c.Sample ? c.Bytes : std::string());
    if (c.Sample) {
      EXPECT_TRUE(VtCodePageIsGuess(parser.CodePage)) << parser.CodePage;
    }
  }
}

// Bytes handed on in pieces of any size scan as the file read by pread in
// blocks: lines, endings and long lines, where the scan stops and why, with
// lines and characters cut wherever the pieces end.
TEST(LineParsePlainScan, FedBytesScanAsTheFileReadInBlocks)
{
  std::string mixed;
  for (int i = 0; mixed.size() < 300000; ++i) {
    static const char* const endings[] = {"\n", "\r\n", "\r", "\r\r\n", "\n"};
    mixed += "line " + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9 \xE2\x82\xAC" : "") +
             (i % 11 == 0 ? std::string(300, 'w') : "") + (i % 13 == 0 ? "\x1A" : "") + endings[i % 5];
  }
  std::string plain;
  while (plain.size() < 300000) plain += "an ascii line of text\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::int32_t CharPerLine;
    bool AsciiOnly;
  };
  const TCase cases[] = {
      {"every ending, UTF-8, long lines and Ctrl-Z", mixed, 0, false},
      {"the last line without an ending", mixed + "last", 0, false},
      {"a CR at the very end", mixed + "last\r", 0, false},
      {"a line longer than a block", plain + std::string(400000, 'y') + "\n" + plain, 0, false},
      {"a line the limit stops", plain + std::string(5000, 'x') + "\n" + plain, 4096, false},
      {"a byte that does not decode", plain + "bad \xFF\n" + plain, 0, false},
      {"a character cut by the file's end", plain + "\xE2\x82", 0, false},
      {"a byte above 127 while only ASCII is plain", plain + "caf\xC3\xA9\n" + plain, 0, true},
      {"only ASCII", plain, 0, true},
      {"empty", "", 0, false},
  };
  TTestFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteTestFile(folder.File("t"), c.Bytes);
    const int handle = ::open(folder.File("t").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    TVtPlainScanOptions options;
    options.CharPerLine = c.CharPerLine;
    options.AsciiOnly = c.AsciiOnly;
    std::int64_t toldPulled = 0;
    options.Progress = [&](std::int32_t N) { toldPulled += N; };
    TVtPlainLineScan pulled;
    const auto size = static_cast<std::int64_t>(c.Bytes.size());
    // From the second line on, as a stretch that starts after an LF.
    const std::int64_t from = std::min<std::int64_t>(VtPlainLineStart(handle, 1, size), size);
    const bool pulledPlain = VtScanPlainLines(handle, from, size, options, pulled);
    ::close(handle);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{131073},
                                    std::size_t{1} << 20}) {
      SCOPED_TRACE(piece);
      std::int64_t told = 0;
      options.Progress = [&](std::int32_t N) { told += N; };
      TVtPlainLineScan fed;
      fed.Lengths.push_back(9);  // a scan fed starts afresh
      TVtPlainLineFeed feed(options, fed, from);
      bool plain = true;
      for (std::size_t at = static_cast<std::size_t>(from); plain && at < c.Bytes.size(); at += piece)
        plain = feed.Feed(c.Bytes.data() + at, std::min(piece, c.Bytes.size() - at));
      if (plain) plain = feed.Finish();
      EXPECT_EQ(plain, pulledPlain);
      // A byte above 127 while only ASCII is plain voids the whole scan.
      if (c.AsciiOnly && !plain) continue;
      EXPECT_EQ(fed.End, pulled.End);
      EXPECT_EQ(fed.Lengths, pulled.Lengths);
      EXPECT_EQ(fed.Long, pulled.Long);
      EXPECT_EQ(fed.Usual, pulled.Usual);
      EXPECT_EQ(fed.Odd, pulled.Odd);
      EXPECT_EQ(told, toldPulled);
    }
  }
}

}  // namespace
