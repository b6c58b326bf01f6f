#include "VtCodePage.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <cerrno>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace std::string_literals;

std::string Bytes(const TVtBytes& B)
{
  return std::string(B.begin(), B.end());
}

std::string Repeat(std::string_view S, int Count)
{
  std::string result;
  for (int i = 0; i < Count; ++i) result += S;
  return result;
}

std::u16string Repeat(std::u16string_view S, int Count)
{
  std::u16string result;
  for (int i = 0; i < Count; ++i) result += S;
  return result;
}

// Rows whose encoding this system's iconv does not know.
const std::set<TVtCodePage> MissingInIconv = {
  720, 853, 10001, 10002, 10003, 10004, 10005, 10006, 10008, 10010, 10021, 10081, 10082,
  20000, 20001, 20002, 20003, 20004, 20005, 20105, 20106, 20107, 20108, 20269, 20833, 20838,
  20924, 20949, 29001, 50931, 52936, 57002, 57003, 57004, 57005, 57006, 57007, 57008, 57009,
  57010, 57011};

bool IconvOpens(const std::string& From, const std::string& To)
{
  const iconv_t cd = iconv_open(To.c_str(), From.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// ---------------------------------------------------------------------------

// The table's size and order are checked where it is defined; these are the
// rows that name no charset, which no lookup by name can reach.
TEST(CodePageTable, OnlyThreeRowsHaveNoName)
{
  std::vector<TVtCodePage> unnamed;
  for (const TVtEncodingRec& rec : VtEncodings())
    if (rec.NamesCount() == 0) unnamed.push_back(rec.CodePage);
  EXPECT_EQ(unnamed, (std::vector<TVtCodePage>{710, 21027, 50936}));
}

TEST(CodePageTable, EveryNamedRowOpensInIconvOrIsKnownMissing)
{
  for (const TVtEncodingRec& rec : VtEncodings()) {
    if (rec.NamesCount() == 0) continue;
    const std::string name(rec.ConverterName());
    const bool opens = IconvOpens(name, "UTF-16LE") && IconvOpens("UTF-16LE", name);
    EXPECT_EQ(opens, !MissingInIconv.contains(rec.CodePage)) << rec.CodePage << " " << name;
  }
}

// The rows whose printable ASCII bytes are not all ASCII: EBCDIC, the wide
// Unicode encodings, UTF-7 ("+" starts a shift), a 7-bit Arabic set, T.61,
// and two that put a sign of their own in place of one ASCII character (the
// Arabic percent sign of 864, the won sign of Johab).
bool AsciiBased(const TVtEncodingRec& Rec)
{
  static const std::set<TVtCodePage> others = {709, 864, 1200, 1201, 1361, 12000, 12001, 20261, 65000, 65005, 65006};
  return !std::string_view(Rec.Caption).starts_with("IBM EBCDIC") && !others.contains(Rec.CodePage);
}

// Microsoft's multi-byte code pages as ICU carries their tables.
const std::map<TVtCodePage, const char*> MicrosoftTables = {
  {874, "windows-874-2000"}, {932, "ibm-943_P15A-2003"}, {936, "windows-936-2000"},
  {949, "windows-949-2000"}, {950, "windows-950-2000"}};

// Every character an ICU table maps both ways, with its bytes; not the
// controls and private use characters, to which Microsoft's tables give the
// bytes that the published mapping tables (and iconv) leave undefined.
std::vector<std::pair<std::u16string, std::string>> Repertoire(const char* IcuTable)
{
  std::vector<std::pair<std::u16string, std::string>> result;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(IcuTable, &status);
  USet* set = uset_openEmpty();
  ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_SET, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << IcuTable;
  for (int32_t item = 0; U_SUCCESS(status) && item < uset_getItemCount(set); ++item) {
    UChar32 first, last;
    uset_getItem(set, item, &first, &last, nullptr, 0, &status);
    for (UChar32 c = first; c <= last; ++c) {
      if (c < 0xA0 || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) continue;
      std::u16string chars;
      if (c >= 0x10000)
        chars = {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
      else
        chars = {static_cast<char16_t>(c)};
      char bytes[8];
      const int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes, reinterpret_cast<const UChar*>(chars.data()),
                                        static_cast<int32_t>(chars.size()), &status);
      result.emplace_back(chars, std::string(bytes, n));
    }
  }
  uset_close(set);
  ucnv_close(converter);
  return result;
}

// Bytes that a converter reads as characters it does not write back as
// them: this iconv's IBM930 and IBM939 read "~" and "\\" where IBM's tables
// put them but write them where those tables put the overline and the yen
// sign.
const std::map<TVtCodePage, std::set<std::string>> OneWayBytes = {{50930, {"\xA0", "\xB2"}},
                                                                   {50939, {"\xA1", "\xE0"}}};

// The escape and shift controls, which stateful encodings keep for their own use.
bool ShiftControl(std::u16string_view Chars)
{
  return Chars == u"\x1B" || Chars == u"\x0E" || Chars == u"\x0F";
}

std::string Hex(std::string_view Bytes)
{
  std::string result;
  for (unsigned char b : Bytes) result += "0123456789ABCDEF"[b >> 4], result += "0123456789ABCDEF"[b & 15];
  return result;
}

std::string Hex(std::u16string_view Units)
{
  std::string result;
  for (char16_t u : Units) result += (result.empty() ? "U+" : " U+") + Hex(std::string{char(u >> 8), char(u)});
  return result;
}

// Each row's converter holds that code page: every byte, and every pair
// after a byte that does not decode alone, that decodes without error
// encodes back to bytes that decode to the same characters; the printable
// ASCII bytes are ASCII where the code page is built on it; and Microsoft's
// multi-byte code pages hold their whole table.
TEST(CodePageTable, EveryConverterRoundTripsItsCodePage)
{
  for (const TVtEncodingRec& rec : VtEncodings()) {
    TVtAnsiDecoder decoder(rec.CodePage);
    TVtAnsiEncoder encoder(rec.CodePage);
    if (!decoder.Opened()) continue;  // the rows this iconv lacks, tested above
    ASSERT_TRUE(encoder.Opened()) << rec.CodePage;
    std::vector<std::string> faults;
    const auto oneWay = OneWayBytes.find(rec.CodePage);
    const auto roundTrips = [&](const std::string& Bytes, const std::u16string& Chars) {
      if (Chars.empty() || ShiftControl(Chars)) return;
      if (oneWay != OneWayBytes.end() && oneWay->second.contains(Bytes)) return;
      bool error = false;
      std::string bytes;
      std::u16string again;
      encoder.Convert(error, Chars, bytes);
      decoder.Convert(error, bytes, again);
      if (!error && again == Chars) return;
      faults.push_back(Hex(Bytes) + " " + Hex(Chars) + " comes back as " + Hex(bytes) + " " + Hex(again));
    };
    std::string sequence;
    std::u16string chars;
    for (int first = 0; first < 256; ++first) {
      bool error = false;
      sequence.assign(1, static_cast<char>(first));
      decoder.Convert(error, sequence, chars);
      if (!error) {
        roundTrips(sequence, chars);
        continue;
      }
      for (int second = 0; second < 256; ++second) {
        error = false;
        sequence = {static_cast<char>(first), static_cast<char>(second)};
        decoder.Convert(error, sequence, chars);
        if (!error) roundTrips(sequence, chars);
      }
    }
    if (AsciiBased(rec)) {
      for (char c = ' '; c < 0x7F; ++c) {
        bool error = false;
        decoder.Convert(error, std::string(1, c), chars);
        if (error || chars != std::u16string(1, c)) faults.push_back(Hex(std::string(1, c)) + " is " + Hex(chars));
      }
    }
    if (const auto table = MicrosoftTables.find(rec.CodePage); table != MicrosoftTables.end()) {
      for (const auto& [expected, bytes] : Repertoire(table->second)) {
        bool error = false;
        decoder.Convert(error, bytes, chars);
        if (error || chars != expected)
          faults.push_back(Hex(bytes) + " is " + Hex(chars) + ", not " + Hex(expected));
        else
          roundTrips(bytes, chars);
      }
    }
    std::string shown;
    for (std::size_t i = 0; i < faults.size() && i < 8; ++i) shown += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << rec.CodePage << " through " << rec.ConverterName() << ", " << faults.size()
                                << " faults:" << shown;
  }
}

TEST(CodePageTable, CodePageWithoutConverterConvertsNothing)
{
  for (TVtCodePage cp : {TVtCodePage{52936}, TVtCodePage{710}, TVtCodePage{99999}}) {
    bool error = false;
    errno = 0;
    EXPECT_EQ(VtAnsiToWideStr(error, "abc", cp), u"") << cp;
    EXPECT_TRUE(error) << cp;
    EXPECT_NE(errno, 0) << cp;
    error = false;
    EXPECT_EQ(VtWideToAnsiStr(error, u"abc", cp), "") << cp;
    EXPECT_TRUE(error) << cp;
    error = false;
    char16_t dest[8];
    EXPECT_EQ(VtAnsiToWideChar(error, cp, "abc", 3, dest, 8), 0u) << cp;
    EXPECT_TRUE(error) << cp;
  }
}

TEST(CodePageTable, CharsetToCodePage)
{
  const struct {
    const char* Name;
    TVtCodePage Expected;
  } cases[] = {
    {"iso-8859-6", 708},  // shared with 28596: the lower number wins
    {"gb2312", 936},
    {"EUC-JP", 20932},
    {"ISO-2022-JP", 50220},
    {"UTF-16", 1200},
    {"utf8", 65001},
    {"ISO-8859-1", 28591},
    // names the statistical detector reports
    {"WINDOWS-1252", 1252},
    {"SHIFT_JIS", 932},
    {"EUC-KR", 51949},
    {"GB18030", 54936},
    {"BIG5", 950},
    {"ASCII", 20127},
    {"MAC-CENTRALEUROPE", 10029},
    {"MAC-CYRILLIC", 10007},
    {"UTF-32", 65005},
  };
  for (const auto& c : cases) {
    TVtCodePage cp = 1;
    EXPECT_TRUE(VtCharsetToCodePage(c.Name, cp)) << c.Name;
    EXPECT_EQ(cp, c.Expected) << c.Name;
  }
  for (const char* unknown : {"", "UTF-8x", "utf", "VISCII"}) {
    TVtCodePage cp = 1234;
    EXPECT_FALSE(VtCharsetToCodePage(unknown, cp)) << unknown;
    EXPECT_EQ(cp, 1234u);
  }
}

TEST(CodePageTable, CodePageToCharset)
{
  EXPECT_EQ(VtCodePageToCharset(CP_UTF8_BOM), "UTF-8");
  EXPECT_EQ(VtCodePageToCharset(CP_DEFAULT), "UTF-8");
  EXPECT_EQ(VtCodePageToCharset(CP_UTF16BE_BOM), "UTF-16BE");
  EXPECT_EQ(VtCodePageToCharset(949), "KSC_5601");  // the table's name, not iconv's
  EXPECT_EQ(VtCodePageToCharset(37), "IBM037");
  EXPECT_EQ(VtCodePageToCharset(65006), "UTF-32BE");
  EXPECT_EQ(VtCodePageToCharset(710), "");
  EXPECT_EQ(VtCodePageToCharset(99999), "");
  EXPECT_EQ(VtCodePageToCharset(CP_DETECT), "");
}

// ---------------------------------------------------------------------------

TEST(CodePageNumbers, DefaultsAndMarks)
{
  const struct {
    TVtCodePage In, Def, ToDef, Added, Removed;
    bool HasBOM, UTF16;
  } cases[] = {
    {0, 65001, 0, 0, 0, false, false},
    {20127, 20127, 0, 20127, 20127, false, false},
    {65001, 65001, 65001, CP_UTF8_BOM, 65001, false, false},
    {1200, 1200, 1200, CP_UTF16LE_BOM, 1200, false, true},
    {1201, 1201, 1201, CP_UTF16BE_BOM, 1201, false, true},
    {CP_UTF16LE_BOM, CP_UTF16LE_BOM, CP_UTF16LE_BOM, CP_UTF16LE_BOM, 1200, true, false},
    {CP_UTF16BE_BOM, CP_UTF16BE_BOM, CP_UTF16BE_BOM, CP_UTF16BE_BOM, 1201, true, false},
    {CP_UTF8_BOM, CP_UTF8_BOM, CP_UTF8_BOM, CP_UTF8_BOM, 65001, true, false},
    {CP_DETECT, CP_DETECT, CP_DETECT, CP_DETECT, CP_DETECT, false, false},
    {1252, 1252, 1252, 1252, 1252, false, false},
  };
  for (const auto& c : cases) {
    TVtCodePage def = c.In, toDef = c.In, added = c.In, removed = c.In;
    VtDefToCodePage(def);
    VtCodePageToDef(toDef);
    VtAddBOM(added);
    VtRemoveBOM(removed);
    EXPECT_EQ(def, c.Def) << c.In;
    EXPECT_EQ(toDef, c.ToDef) << c.In;
    EXPECT_EQ(added, c.Added) << c.In;
    EXPECT_EQ(removed, c.Removed) << c.In;
    EXPECT_EQ(VtHasBOM(c.In), c.HasBOM) << c.In;
    EXPECT_EQ(VtCodePageIsUTF16(c.In), c.UTF16) << c.In;
  }
  EXPECT_EQ(GetACP(), 65001u);
}

TEST(CodePageNumbers, DetectAndWriteBOM)
{
  const struct {
    std::string Block;
    TVtCodePage CodePage;
    bool Expected;
  } cases[] = {
    {"\xFF\xFE", 1200, true},
    {"\xFF", 1200, false},
    {"\xFE\xFF" "a", 1201, true},
    {"\xFF\xFE", 1201, false},
    {"\xEF\xBB\xBF", 65001, true},
    {"\xEF\xBB", 65001, false},
    {"\xEF\xBB\xBF", CP_UTF8_BOM, false},  // mark variants are not plain code pages
    {"\xFF\xFE", 1252, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtDetectBOM(c.Block.data(), c.Block.size(), c.CodePage), c.Expected) << c.CodePage;

  TVtUtf8MemoryStream stream;
  for (TVtCodePage cp : {TVtCodePage{1200}, TVtCodePage{1201}, TVtCodePage{65001}, TVtCodePage{1252}, CP_UTF8_BOM})
    VtWriteBOM(stream, cp);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), stream.Size()), "\xFF\xFE\xFE\xFF\xEF\xBB\xBF");
}

TEST(CodePageNumbers, Union)
{
  const struct {
    std::vector<TVtCodePage> In;
    TVtCodePage Expected;
  } cases[] = {
    {{1252}, 1252},
    {{1252, 1252}, 1252},
    {{1252, 1250}, 65001},
    {{1252, 1200}, 1200},
    {{1201, 1252}, 1201},
    {{CP_UTF8_BOM, 1252}, CP_UTF8_BOM},
    {{1252, 1252, CP_UTF16BE_BOM, 1250}, CP_UTF16BE_BOM},
    {{1252, 1250, 1200}, 65001},  // decided by the first value that differs
    {{}, 65001},
  };
  for (const auto& c : cases) EXPECT_EQ(VtCodePageUnion(c.In), c.Expected) << ::testing::PrintToString(c.In);
}

TEST(CodePageNumbers, FontCharsetsAndUtf8Lengths)
{
  const std::pair<int, TVtCodePage> charsets[] = {{0, 1252}, {1, 0}, {2, 42}, {128, 932}, {238, 1250}, {255, 850}};
  for (const auto& [charset, expected] : charsets) {
    TVtCodePage cp = 7;
    EXPECT_TRUE(VtFontCharsetToCodePage(charset, cp)) << charset;
    EXPECT_EQ(cp, expected) << charset;
  }
  TVtCodePage cp = 7;
  EXPECT_FALSE(VtFontCharsetToCodePage(3, cp));
  EXPECT_EQ(cp, 7u);

  const std::pair<std::uint8_t, int> lengths[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
                                                  {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                                                  {0xFC, 6}, {0xFD, 6}, {0xFE, 1}, {0xFF, 1}};
  for (const auto& [lead, expected] : lengths) EXPECT_EQ(VtUtf8ByteCount(lead), expected) << int(lead);
}

// ---------------------------------------------------------------------------

TEST(CodePageLists, CommonList)
{
  const TVtStringList& list = VtComCodePages();
  ASSERT_EQ(list.Count(), 53);
  const std::pair<const char*, TVtCodePage> unicode[] = {
    {"Unicode (UTF-8)", 65001},     {"Unicode (UTF-8) BOM", CP_UTF8_BOM}, {"Unicode (UTF-16LE)", 1200},
    {"Unicode (UTF-16LE) BOM", CP_UTF16LE_BOM}, {"Unicode (UTF-16BE)", 1201},  {"Unicode (UTF-16BE) BOM", CP_UTF16BE_BOM}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list.Strings(i), unicode[i].first);
    EXPECT_EQ(list.UInts(i), unicode[i].second);
  }
  // A separator before each of the fourteen groups; every other row names a
  // code page of the table.
  std::vector<std::string> groupStarts;
  for (int i = 6; i < list.Count(); ++i) {
    if (list.UInts(i) == CP_DETECT) {
      EXPECT_EQ(list.Strings(i), "");
      ASSERT_LT(i + 1, list.Count());
      groupStarts.push_back(list.Strings(i + 1));
    } else {
      EXPECT_NE(VtCodePageToCharset(list.UInts(i)), "") << list.Strings(i);
    }
  }
  EXPECT_EQ(list.UInts(6), CP_DETECT);
  EXPECT_EQ(groupStarts, (std::vector<std::string>{
                             "Arabic (ASMO 708)", "Baltic (ISO)", "Central European (DOS)",
                             "Chinese Simplified (GB18030)", "Chinese Traditional (Big5)", "Cyrillic (DOS)",
                             "Greek (DOS)", "Hebrew (DOS)", "Japanese (EUC)", "Korean", "Thai (Windows)",
                             "Turkish (ISO)", "Vietnamese (Windows)", "Western European (ISO)"}));
  EXPECT_EQ(list.Strings(list.IndexOfUInt(869)), "Greek (DOS)");
}

TEST(CodePageLists, StandardAndSystemLists)
{
  const TVtStringList& std = VtStdCodePages();
  ASSERT_EQ(std.Count(), 1);
  EXPECT_EQ(std.Strings(0), "Current Locale (UTF-8)");
  EXPECT_EQ(std.UInts(0), 0u);

  const TVtStringList& sys = VtSysCodePages();
  ASSERT_EQ(sys.Count(), 82);
  EXPECT_EQ(sys.Strings(0), "IBM437: OEM - United States");
  EXPECT_EQ(sys.UInts(0), 437u);
  EXPECT_EQ(sys.Strings(sys.Count() - 1), "UTF-32BE: Unicode UTF-32, big endian");
  EXPECT_EQ(sys.IndexOfUInt(37), -1);  // not listed
  EXPECT_EQ(&VtSysCodePages(), &sys);  // built once
}

TEST(CodePageLists, Captions)
{
  const std::pair<TVtCodePage, const char*> com[] = {
    {1252, "Western European (Windows)"}, {437, "IBM437: OEM - United States"}, {0, "Current Locale (UTF-8)"},
    {99999, "99999"}, {CP_UTF8_BOM, "Unicode (UTF-8) BOM"}, {1250, "Central European (Windows)"},
    {65001, "Unicode (UTF-8)"}};
  for (const auto& [cp, expected] : com) EXPECT_EQ(VtComCodePageCaption(cp), expected) << cp;
  const std::pair<TVtCodePage, const char*> sys[] = {
    {1252, "windows-1252: ANSI - Latin I"}, {0, "Current Locale (UTF-8)"}, {65001, "UTF-8: Unicode UTF-8"},
    {37, "37"}};
  for (const auto& [cp, expected] : sys) EXPECT_EQ(VtSysCodePageCaption(cp), expected) << cp;
}

// ---------------------------------------------------------------------------

TEST(CodePageDetect, UTF16WithoutMark)
{
  const std::string le = Repeat("a\0"s, 32);
  const std::string be = Repeat("\0a"s, 32);
  // 100 bytes: 1 zero in 50 even positions (2%), 30 zeros in 50 odd ones (60%).
  std::string edge(100, 'a');
  edge[0] = 0;
  for (int i = 0; i < 30; ++i) edge[2 * i + 1] = 0;
  std::string belowEdge = edge;
  belowEdge[59] = 'a';  // 58% at odd positions
  std::string overEdge = edge;
  overEdge[2] = 0;  // 4% at even positions
  const struct {
    std::string Block;
    TVtCodePage Expected;  // 0: not UTF-16
  } cases[] = {
    {le, 1200}, {be, 1201}, {edge, 1200}, {belowEdge, 0}, {overEdge, 0},
    {"a\0b\0c"s, 0},         // odd length
    {"a\0"s, 0},             // too short
    {Repeat("ab", 32), 0},   // no zeros
    {Repeat("\0\0"s, 32), 0},
  };
  for (const auto& c : cases) {
    TVtCodePage cp = 7;
    EXPECT_EQ(VtDetectUTF16(c.Block.data(), c.Block.size(), cp), c.Expected != 0) << ::testing::PrintToString(c.Block);
    EXPECT_EQ(cp, c.Expected ? c.Expected : 7u);
  }
}

TEST(CodePageDetect, XMLDeclaration)
{
  const struct {
    std::string Block;
    bool Result;
    TVtCodePage Expected;
  } cases[] = {
    {R"(<?xml version="1.0" encoding="windows-1252"?><a/>)", true, 1252},
    {R"(<?xml version='1.0' encoding='windows-1252'?>)", true, 1252},
    {R"(<?xml version="1.0" encoding="Shift_JIS"?>)", true, 932},
    {R"(<?xml version="1.0" encoding="UTF-16"?>)", true, 65001},
    {R"(<?xml version="1.0" encoding="UTF-16BE"?>)", true, 65001},
    {R"(<?xml version="1.0" encoding="UTF-32"?>)", true, 65001},
    {R"(<?xml version="1.0"?><a encoding="windows-1252"/>)", true, 65001},  // after the ">"
    {R"(<?xml version="1.0" encoding = "windows-1252"?>)", true, 65001},
    {R"(<?xml version="1.0" ENCODING="windows-1252"?>)", true, 65001},
    {R"(<?xml version="1.0" encoding="no-such-thing"?>)", true, 65001},
    {R"(<?xml version="1.0" encoding="windows-1252?>)", true, 65001},  // no closing quote before ">"
    {R"(<?xml version="1.0" encoding=>)", true, 65001},
    {R"(<?xml version="1.0" encoding="windows-1252")", true, 65001},  // no ">"
    {R"(<?xm)", true, 65001},
    {R"(<?XML version="1.0" encoding="windows-1252"?>)", false, 7},
    {R"( <?xml version="1.0" encoding="windows-1252"?>)", false, 7},
    {"<?x", false, 7},
    {"+ADw?xml version+AD0AIg-1.0+ACI?+AD4", true, 65000},  // "<?xml" written in UTF-7
    {"+ADwAPw-xml", true, 65000},
  };
  for (const auto& c : cases) {
    TVtCodePage cp = 7;
    EXPECT_EQ(VtDetectXMLCodePage(c.Block.data(), c.Block.size(), cp), c.Result) << c.Block;
    EXPECT_EQ(cp, c.Expected) << c.Block;
  }
}

TEST(CodePageDetect, MultiByte)
{
  const std::string ascii = Repeat("The quick brown fox jumps over the lazy dog. ", 20);
  const std::string sample = "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e";
  constexpr bool more = false, end = true;  // whether the block ends the stream
  const struct {
    std::string Block;
    bool EndOfStream;
    bool Result;
    TVtCodePage Expected;
  } cases[] = {
    {ascii, end, false, 7},
    {"", end, false, 7},
    {ascii + "\xC3\xA9" + ascii, end, true, 65001},
    {sample + "\xE2\x82", more, true, 65001},              // cut off in a sequence
    {sample + "\xF0\x9F\x98", more, true, 65001},
    {"Name\r\nJos\xC3\xA9", end, true, 65001},            // only a sequence at the very end
    {"Name\r\nJos\xC3\xA9", more, true, 65001},
    // UTF-8 cut by the end of the stream (a file cut while written).
    {sample + "\xE2\x82", end, true, 65001},
    {sample + "\xF0\x9F\x98", end, true, 65001},
    {"\xC3\xA9\xE9", end, true, 65001},
    // Only the start of a character that the next block completes: no decision.
    {ascii + "\xC3", more, false, 7},
    {ascii + "\xF0\x9F\x98", more, false, 7},
    // Not UTF-8, and too short for the statistical detector.
    {"a\xE2\x82", end, true, 0},                            // cut off by the end of the stream
    {"ab\xE9", end, true, 0},
    {"a\xC3\xE9", more, true, 0},                            // a Latin-1 byte where a continuation must be
    {"\xC3\xA9\xFF", more, true, 0},
    {"\xC3\xA9\x80", more, true, 0},                         // a stray byte after the last sequence
    {"\xC3\xE9" "c", end, true, 0},
    {"\xA9" "bc", end, true, 0},                             // a continuation byte where a character begins
    // What the reader would refuse is no UTF-8 here either.
    {"\xC0\x80" "a", end, true, 0},                             // overlong
    {"\xED\xA0\x80", end, true, 0},                              // a surrogate
    {"\xF8\x88\x80", more, true, 0},                             // the start of five bytes
  };
  for (const auto& c : cases) {
    TVtCodePage cp = 7;
    EXPECT_EQ(VtDetectMultiCodePage(c.Block.data(), c.Block.size(), cp, c.EndOfStream), c.Result)
        << ::testing::PrintToString(c.Block) << " " << c.EndOfStream;
    EXPECT_EQ(cp, c.Expected) << ::testing::PrintToString(c.Block) << " " << c.EndOfStream;
  }
}

TEST(CodePageDetect, LatinOneGoesToStatisticalDetector)
{
  const std::string text = Repeat("The quick brown fox jumps over the lazy dog. ", 20) +
                           "Caf\xE9 au lait, cr\xE8me br\xFBl\xE9" "e et g\xE2teau \xE0 la fran\xE7" "aise.";
  TVtCodePage cp = 7;
  EXPECT_TRUE(VtDetectMultiCodePage(text.data(), text.size(), cp));
  EXPECT_TRUE(cp == 1252 || cp == 28591 || cp == 28605) << cp;
}

TEST(CodePageDetect, TheLocalesOwnCodePage)
{
  const struct {
    const char* Locale;
    TVtCodePage CodePage;
  } cases[] = {
      {"C", 1252},           {"en_GB.UTF-8", 1252}, {"de_DE.UTF-8", 1252}, {"cs_CZ.UTF-8", 1250},
      {"pl_PL", 1250},       {"ru_RU.UTF-8", 1251}, {"sr_RS.UTF-8@latin", 1250}, {"sr_RS.UTF-8", 1251},
      {"el_GR.UTF-8", 1253}, {"ja_JP.UTF-8", 932},  {"zh_TW.UTF-8", 950}, {"zh_CN.UTF-8", 936},
      {"xx_YY.UTF-8", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Locale);
    const TScopedEnv locale("LC_ALL", c.Locale);
    EXPECT_EQ(VtLocaleCodePage(), c.CodePage);
  }
}

// Texts whose code pages could only be guessed, guessed differently: the
// guess of the locale's own script, else the detector over all texts, else
// the locale's own code page, else the first guess.
TEST(CodePageDetect, OneCodePageForDifferentGuesses)
{
  const std::string naive = "The na\xEFve approach\n";  // alone taken for DOS Central European (852)
  const std::string cafe = "The caf\xE9\n";             // alone taken for ISO Central European (28592)
  const struct {
    const char* Name;
    const char* Locale;
    std::vector<TVtCodePage> Guesses;
    std::vector<std::string_view> Samples;
    TVtCodePage Shared;
  } cases[] = {
      {"neither the locale's: both texts together", "en_US.UTF-8", {852, 28592}, {naive, cafe}, 28591},
      {"the locale's script, whichever side", "en_US.UTF-8", {28592, 28591}, {cafe, naive}, 28591},
      {"the locale's script, Central European", "cs_CZ.UTF-8", {28591, 28592}, {naive, cafe}, 28592},
      {"nothing to weigh: the locale's own", "el_GR.UTF-8", {852, 28592}, {"", ""}, 1253},
      {"nothing to weigh, no own code page: the first", "xx_YY.UTF-8", {852, 28592}, {"", ""}, 852},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TScopedEnv locale("LC_ALL", c.Locale);
    EXPECT_EQ(VtSharedCodePage(c.Guesses, c.Samples), c.Shared);
  }
  EXPECT_TRUE(VtCodePageSameScript(1252, 28591));
  EXPECT_TRUE(VtCodePageSameScript(28592, 1250));
  EXPECT_FALSE(VtCodePageSameScript(28591, 28592));
  for (TVtCodePage cp : {CP_UTF8, CP_UTF8_BOM, CP_UTF16LE, CP_UTF16BE_BOM, CP_DEFAULT, CP_DETECT, CP_US_ASCII})
    EXPECT_FALSE(VtCodePageIsGuess(cp)) << cp;
  EXPECT_TRUE(VtCodePageIsGuess(28592));
}

TEST(CodePageDetect, StatisticalDetectorFindsShiftJIS)
{
  bool error = false;
  const std::string text = VtWideToAnsiStr(
      error, Repeat(u"日本語のテキストです。これは文字コードの判定に使う文章です。", 10), 932);
  ASSERT_FALSE(error);
  TVtCodePage cp = 7;
  EXPECT_TRUE(VtDetectMultiCodePage(text.data(), text.size(), cp));
  EXPECT_EQ(cp, 932u);
}

TEST(CodePageDetect, Binary)
{
  auto with = [](std::string Block, std::initializer_list<std::pair<int, char>> Bytes) {
    for (const auto& [at, b] : Bytes) Block[at] = b;
    return Block;
  };
  const std::string text(100, 'a');
  const struct {
    std::string Block;
    bool Expected;
  } cases[] = {
    {"", false},
    {text, false},
    {with(text, {{10, 1}, {20, 1}, {30, 1}}), true},  // 3%
    {with(text, {{10, 1}, {20, 1}}), false},          // 2%
    {with(text, {{0, 1}, {1, 1}, {2, 1}}), false},    // the first byte is not examined
    {with(text, {{99, 26}}), false},                  // one Ctrl-Z
    {with(text, {{97, 26}, {98, 26}, {99, 26}}), false},
    {with(text, {{96, 26}, {97, 26}, {98, 26}, {99, 26}}), true},
    {with(text, {{10, 9}, {11, 10}, {12, 12}, {13, 13}, {14, 9}}), false},
    {Repeat("a\0"s, 50), false},                      // UTF-16 text without a mark
    {with(text, {{50, 0}, {51, 0}, {52, 0}, {53, 0}}), true},  // zero runs count after the first zero
    {with(Repeat("\0\0"s, 50), {{0, '\xFF'}, {1, '\xFE'}}), false},  // UTF-16 mark
    {with(Repeat("\0\0"s, 50), {{0, '\xFE'}, {1, '\xFF'}}), false},
    {"\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0"s, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtDetectBinary(c.Block.data(), c.Block.size()), c.Expected) << ::testing::PrintToString(c.Block);
}

// ---------------------------------------------------------------------------

TEST(CodePageConvert, RoundTrips)
{
  const struct {
    TVtCodePage CodePage;
    std::u16string Text;
    std::string Bytes;
  } cases[] = {
    {1200, u"A\u00E9\u4E00", "A\0\xE9\0\x00\x4E"s},
    {1201, u"A\u00E9\u4E00", "\0A\0\xE9\x4E\x00"s},
    {CP_UTF16LE_BOM, u"A\u00E9", "A\0\xE9\0"s},
    {65001, u"A\u00E9\u4E00\U0001F600", "A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80"},
    {0, u"\u00E9", "\xC3\xA9"},
    {1252, u"Gr\u00FC\u00DFe \u20AC", "Gr\xFC\xDF" "e \x80"},
    {28595, u"\u041C\u0438\u0440", "\xBC\xD8\xE0"},
    {932, u"\u65E5\u672C\u8A9E abc", "\x93\xFA\x96\x7B\x8C\xEA abc"},
    // Windows' own code pages, not the standards they extend.
    {932, u"\u2460\u3231\u2116\u2161~\\\u2170", "\x87\x40\x87\x8A\x87\x82\x87\x55~\\\xFA\x40"},
    {936, u"\u20AC\u4E02\u00B7", "\x80\x81\x40\xA1\xA4"},
    {874, u"\u20AC\u2026\u2018\u0E01", "\x80\x85\x91\xA1"},
    {51932, u"\uFF5E\u2460", "\xA1\xC1\xAD\xA1"},
    {12000, u"\U0001F600", "\x00\xF6\x01\x00"s},
    // The final escape returns to ASCII.
    {50220, u"abc\u65E5\u672C", "abc\x1B$BF|K\\\x1B(B"},
    {50220, u"\u65E5\u672Cabc\u65E5", "\x1B$BF|K\\\x1B(Babc\x1B$BF|\x1B(B"},
    {37, u"AB", "\xC1\xC2"},
  };
  for (const auto& c : cases) {
    bool error = false;
    EXPECT_EQ(VtWideToAnsiStr(error, c.Text, c.CodePage), c.Bytes) << c.CodePage;
    EXPECT_EQ(VtAnsiToWideStr(error, c.Bytes, c.CodePage), c.Text) << c.CodePage;
    EXPECT_FALSE(error) << c.CodePage;
    // The buffer forms agree, counting and converting.
    EXPECT_EQ(VtWideToAnsiChar(error, c.CodePage, c.Text.data(), c.Text.size()), c.Bytes.size()) << c.CodePage;
    EXPECT_EQ(VtAnsiToWideChar(error, c.CodePage, c.Bytes.data(), c.Bytes.size()), c.Text.size()) << c.CodePage;
    std::string bytes(c.Bytes.size(), '\0');
    EXPECT_EQ(VtWideToAnsiChar(error, c.CodePage, c.Text.data(), c.Text.size(), bytes.data(), bytes.size()),
              c.Bytes.size());
    EXPECT_EQ(bytes, c.Bytes) << c.CodePage;
    EXPECT_FALSE(error) << c.CodePage;
  }
}

TEST(CodePageConvert, TooSmallDestinationIsAnError)
{
  const struct {
    TVtCodePage CodePage;
    std::u16string Text;
    std::size_t Capacity;
    std::string Fitted;
  } encodes[] = {
    {1252, u"abcdef", 3, "abc"},
    {65001, u"a\u00E9", 2, "a"},                             // no room for the whole sequence
    {50220, u"abc\u65E5", 8, "abc\x1B$BF|"},                 // no room for the final escape
  };
  for (const auto& c : encodes) {
    bool error = false;
    std::string dest(c.Capacity, '\0');
    const std::size_t n = VtWideToAnsiChar(error, c.CodePage, c.Text.data(), c.Text.size(), dest.data(), dest.size());
    EXPECT_TRUE(error) << c.CodePage;
    EXPECT_EQ(dest.substr(0, n), c.Fitted) << c.CodePage;
  }
  bool error = false;
  char16_t dest[3];
  EXPECT_EQ(VtAnsiToWideChar(error, 1252, "abcdef", 6, dest, 3), 3u);
  EXPECT_TRUE(error);
  EXPECT_EQ(std::u16string(dest, 3), u"abc");
}

TEST(CodePageConvert, LargeInputsConvertWhole)
{
  // Three bytes per unit in UTF-8 and ISO-2022-JP: more than any first guess.
  const std::u16string text = Repeat(u"\u65E5\u672C\u8A9E", 100000) + u"end";
  for (TVtCodePage cp : {TVtCodePage{65001}, TVtCodePage{50220}, TVtCodePage{932}}) {
    bool error = false;
    const std::string bytes = VtWideToAnsiStr(error, text, cp);
    EXPECT_FALSE(error) << cp;
    EXPECT_EQ(VtWideToAnsiChar(error, cp, text.data(), text.size()), bytes.size()) << cp;
    EXPECT_TRUE(bytes.ends_with("end")) << cp;
    EXPECT_EQ(VtAnsiToWideStr(error, bytes, cp), text) << cp;
    EXPECT_EQ(VtAnsiToWideChar(error, cp, bytes.data(), bytes.size()), text.size()) << cp;
    EXPECT_FALSE(error) << cp;
  }
  // A surrogate pair from four bytes, and a U+FFFD for every bad byte.
  const std::string emoji = Repeat("\xF0\x9F\x98\x80", 50000);
  const std::string bad(100000, '\xFF');
  bool error = false;
  EXPECT_EQ(VtAnsiToWideStr(error, emoji, 65001), Repeat(u"\U0001F600", 50000));
  EXPECT_FALSE(error);
  EXPECT_EQ(VtAnsiToWideStr(error, bad, 65001), std::u16string(100000, u'\uFFFD'));
  EXPECT_TRUE(error);
}

TEST(CodePageConvert, BadInputIsReplaced)
{
  bool error = false;
  EXPECT_EQ(VtAnsiToWideStr(error, "a\xFF" "b\xC3", 65001), u"a\uFFFDb\uFFFD");
  EXPECT_TRUE(error);
  error = false;
  const std::u16string loneSurrogate = u"a"s + char16_t(0xD800) + u"b";
  EXPECT_EQ(VtWideToAnsiStr(error, loneSurrogate, 1252), "a?b");
  EXPECT_TRUE(error);
  // The question mark is written in the target encoding.
  EXPECT_EQ(VtWideToAnsiStr(error, loneSurrogate, 1201), "\0a\0?\0b"s);
  EXPECT_EQ(VtWideToAnsiStr(error, loneSurrogate, 37), "\x81\x6F\x82");
  error = false;
  // Characters that the code page lacks are not replaced by look-alikes.
  EXPECT_EQ(VtWideToAnsiStr(error, u"\u201Cx\u201D \u00C5\u0141", 28591), "?x? \xC5?");
  EXPECT_TRUE(error);
  // This iconv's CP949 steps over the undefined pair A2 E8 before it rejects
  // it: the byte after it is kept.
  error = false;
  EXPECT_EQ(VtAnsiToWideStr(error, "\xA2\xE8" "A\xB0\xA1", 949), u"\uFFFDA\uAC00");
  EXPECT_TRUE(error);
  // A bad byte in ISO-2022-JP text, and the converter starts over in ASCII.
  error = false;
  EXPECT_EQ(VtAnsiToWideStr(error, "\x1B$BF|\xFF" "ab", 50220), u"\u65E5\uFFFDab");
  EXPECT_TRUE(error);
}

// Every byte of a single-byte Windows code page reads as a character and
// writes back as the same byte, through the converters and the byte tables:
// the bytes the code page leaves undefined read as the C1 control of their
// number, or above 9F hex as the private-use character U+F700 + the byte.
TEST(CodePageConvert, WindowsCodePagesRoundTripEveryByte)
{
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const TVtCodePage codePage : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
    SCOPED_TRACE(codePage);
    bool error = false;
    const std::u16string wide = VtAnsiToWideStr(error, all, codePage);
    EXPECT_FALSE(error);
    EXPECT_EQ(wide.find(u'\xFFFD'), std::u16string::npos);
    EXPECT_EQ(VtWideToAnsiStr(error, wide, codePage), all);
    EXPECT_FALSE(error);
    // Byte by byte, as the line reader's table and the writer see them.
    const TVtByteTable* table = VtByteTable(codePage);
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::u16string ch = VtAnsiToWideStr(error, byte, codePage);
      EXPECT_EQ(VtWideToAnsiStr(error, ch, codePage), byte) << b;
      if (table) {
        EXPECT_FALSE(table->Bad[b]) << b;
        EXPECT_EQ(std::u16string(1, table->Chars[b]), ch) << b;
      }
    }
    EXPECT_FALSE(error);
  }
  // Windows-1252's five, and one of Greek's above 9F.
  bool error = false;
  EXPECT_EQ(VtAnsiToWideStr(error, "\x81\x8D\x8F\x90\x9D\x80", 1252), u"\u0081\u008D\u008F\u0090\u009D\u20AC");
  EXPECT_EQ(VtAnsiToWideStr(error, "\xAA", 1253), u"\uF7AA");
  EXPECT_FALSE(error);
  // Other code pages keep refusing what they lack.
  EXPECT_EQ(VtWideToAnsiStr(error, u"\u0081", 1256), "?");  // 1256 defines every byte
  EXPECT_TRUE(error);
  error = false;
  EXPECT_EQ(VtWideToAnsiStr(error, u"\uF7AA", 1252), "?");
  EXPECT_TRUE(error);
}

TEST(CodePageConvert, EmptyInput)
{
  bool error = false;
  EXPECT_EQ(VtAnsiToWideChar(error, 1252, "", 0), 0u);
  EXPECT_EQ(VtWideToAnsiChar(error, 710, u"", 0), 0u);
  EXPECT_EQ(VtAnsiToWideStr(error, "", 1252), u"");
  EXPECT_EQ(VtWideToAnsiStr(error, u"", 1252), "");
  EXPECT_FALSE(error);
}

TEST(CodePageConvert, StrWToBytes)
{
  EXPECT_EQ(Bytes(VtStrWToBytes(u"A\u20AC", 1200)), "A\0\xAC\x20"s);
  EXPECT_EQ(Bytes(VtStrWToBytes(u"A\u20AC", 1201)), "\0A\x20\xAC"s);
  EXPECT_EQ(Bytes(VtStrWToBytes(u"A\u20AC", 1252)), "A\x80");
  EXPECT_EQ(Bytes(VtStrWToBytes(u"A\u20AC", 0)), "A\xE2\x82\xAC");
  EXPECT_TRUE(VtStrWToBytes(u"", 1200).empty());
  EXPECT_TRUE(VtStrWToBytes(u"", 1252).empty());
}

TEST(CodePageConvert, SingleBytesOfTheSystemCodePage)
{
  const std::pair<std::uint8_t, char16_t> bytes[] = {{65, u'A'}, {32, u' '}, {126, u'~'}, {9, u'.'}, {0, u'.'},
                                                     {127, u'.'}, {128, u'.'}, {200, u'.'}, {255, u'.'}};
  for (const auto& [b, expected] : bytes) EXPECT_EQ(VtAnsiByteToWideChar(b), expected) << int(b);
  EXPECT_EQ(VtAnsiBytesToStr({72, 105, 0, 200, 33}), "Hi..!");

  const std::pair<char16_t, std::uint8_t> chars[] = {{u'A', 65}, {u'~', 126}, {u'\u00E9', 0}, {u'\u4E00', 0}};
  for (const auto& [ch, expected] : chars) EXPECT_EQ(VtWideCharToAnsiByte(ch), expected) << int(ch);

  std::u16string units = u"\u1234A";
  VtWideSwap(units.data(), units.size());
  EXPECT_EQ(units, u"\u3412\u4100");
}

}  // namespace
