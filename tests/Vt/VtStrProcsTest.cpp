/*
 * Drives the string helpers through tables of inputs and expected results, grouped into paths,
 * URLs, replacing and trimming, delimited fields, encodings and values taken from the process.
 * Many table loops add the input to the failure text, since a row has no line of its own in the
 * report. Several encoders are run back to back with their decoders, so a change on one side has
 * to be matched on the other. The environment, bundle and browser agent tests change state outside
 * the test itself, so their steps depend on order.
 */
#include "VtStrProcs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace {

// ---------------------------------------------------------------------------
// Paths

TEST(StrProcsPath, SplitsIntoFolderNameDirAndExtension)
{
  struct TCase {
    const char* Path;
    const char* FilePath;
    const char* FileName;
    // FileDir is FilePath without its last slash, but the slash stays when nothing or another
    // slash stands before it: "/a/" gives "/a", while "/" and "a//" are kept whole.
    const char* FileDir;
    // The extension starts at the last dot of the file name and includes it, so ".profile" is all
    // extension, "name." gives ".", and the dot in "/dir.d/file" does not count.
    const char* FileExt;
  };
  const std::vector<TCase> cases = {
      {"/a/b.txt", "/a/", "b.txt", "/a", ".txt"},
      {"/a", "/", "a", "/", ""},
      {"a//b", "a//", "b", "a//", ""},
      {"//", "//", "", "//", ""},
      {"name", "", "name", "", ""},
      {"", "", "", "", ""},
      {"/x/", "/x/", "", "/x", ""},
      {"/dir/.profile", "/dir/", ".profile", "/dir", ".profile"},
      {"/dir.d/file", "/dir.d/", "file", "/dir.d", ""},
      {"a.tar.gz", "", "a.tar.gz", "", ".gz"},
      {"name.", "", "name.", "", "."},
      {"back\\slash.txt", "", "back\\slash.txt", "", ".txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(VtExtractFilePath(c.Path), c.FilePath);
    EXPECT_EQ(VtExtractFileName(c.Path), c.FileName);
    EXPECT_EQ(VtExtractFileDir(c.Path), c.FileDir);
    EXPECT_EQ(VtExtractFileExt(c.Path), c.FileExt);
    EXPECT_EQ(VtExtractFileDrive(c.Path), "");
  }
}

TEST(StrProcsPath, ChangesExtensionOnlyAfterTheLastSlash)
{
  EXPECT_EQ(VtChangeFileExt("/dir.d/file", ".txt"), "/dir.d/file.txt");
  EXPECT_EQ(VtChangeFileExt("a.tar.gz", ".zip"), "a.tar.zip");
  EXPECT_EQ(VtChangeFileExt("/d/.profile", ".bak"), "/d/.bak");
  EXPECT_EQ(VtChangeFileExt("x.txt", ""), "x");
  EXPECT_EQ(VtChangeFileExt("", ".txt"), ".txt");
}

TEST(StrProcsPath, TrailingDelimitersAndRelativePaths)
{
  EXPECT_EQ(VtIncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(VtIncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(VtIncludeTrailingPathDelimiter("a/"), "a/");
  EXPECT_EQ(VtExcludeTrailingPathDelimiter("/"), "");
  EXPECT_EQ(VtExcludeTrailingPathDelimiter("a//"), "a/");
  EXPECT_EQ(VtExcludeTrailingPathDelimiter("a"), "a");

  // The index counts from 1, so 2 is the slash in "a/b". Index 0 and an index past the end answer
  // false instead of reading outside the string.
  EXPECT_TRUE(VtIsPathDelimiter("a/b", 2));
  EXPECT_FALSE(VtIsPathDelimiter("a/b", 1));
  EXPECT_FALSE(VtIsPathDelimiter("a/b", 0));
  EXPECT_FALSE(VtIsPathDelimiter("a/", 3));

  EXPECT_FALSE(VtIsRelativePath(""));
  EXPECT_FALSE(VtIsRelativePath("/a"));
  EXPECT_TRUE(VtIsRelativePath("a"));
  EXPECT_TRUE(VtIsRelativePath("./a"));

  EXPECT_TRUE(VtSameFilename("/a/B", "/a/B"));
  EXPECT_FALSE(VtSameFilename("/a/B", "/a/b"));
}

TEST(StrProcsPath, StartsFilenameMatchesWholeElements)
{
  struct TCase {
    const char* Folder;
    const char* Path;
    bool Expected;
  };
  // A match has to end at an element boundary: "/x/y" holds "/x/y/z" but not "/x/yz". A slash at
  // the end of Folder must match too, so "/x/y/" does not hold "/x/y".
  const std::vector<TCase> cases = {
      {"/x/y", "/x/y", true},     {"/x/y", "/x/y/z", true}, {"/x/y", "/x/yz", false},
      {"/x/y", "/x", false},      {"/", "/a/b", true},      {"/x/y/", "/x/y", false},
      {"/x/y/", "/x/y/z", true},  {"/X/y", "/x/y/z", false}, {"/x/y", "/x/y//z", true},
      {"x", "x/y", true},         {"x", "xy/z", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VtStartsFilename(c.Folder, c.Path), c.Expected) << c.Folder << " holds " << c.Path;
}

TEST(StrProcsPath, RelativePathBetweenFolders)
{
  struct TCase {
    const char* Base;
    const char* Dest;
    const char* Expected;
  };
  // The file name at the end of Base is ignored. In the first row the common folder is "/a/", the
  // one base folder left over (b) gives one "../", and the rest of Dest follows. A Base that ends
  // in a slash has an empty file name, so "/a/b/" stands for the folder b itself.
  const std::vector<TCase> cases = {
      {"/a/b/x.txt", "/a/c/d/y.txt", "../c/d/y.txt"},
      {"/a/x", "/a/y", "y"},
      {"/a/b/x", "/a/y", "../y"},
      {"/a/x", "/a/b/c/y", "b/c/y"},
      {"/a/b/", "/a/b/y", "y"},
      {"/a//b/x", "/a/b/c/y", "c/y"},  // a doubled separator is not an extra folder
      {"/a/b/x", "/a//c/y", "../c/y"},
      {"x", "y", "y"},
      {"a/x", "b/y", "../b/y"},
      {"//srv/share/a/x", "//srv/share/b/y", "../b/y"},
      {"//srv/share/a/x", "//srv/other/a/y", "//srv/other/a/y"},  // other drive: unchanged
  };
  for (const TCase& c : cases) EXPECT_EQ(VtExtractRelativePath(c.Base, c.Dest), c.Expected) << c.Base << " -> " << c.Dest;
}

TEST(StrProcsPath, CutFirstDirectoryShortensStepByStep)
{
  std::vector<std::string> steps;
  // There is no step expression: the loop ends because four calls shrink the path to nothing. A
  // call that left the path unchanged would keep it running.
  for (std::string path = "/a/b/c"; !path.empty();) {
    VtCutFirstDirectory(path, "/");
    steps.push_back(path);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"/.../b/c", "/.../c", "/", ""}));

  std::string relative = "a/b/c";
  VtCutFirstDirectory(relative, "/");
  EXPECT_EQ(relative, ".../b/c");
  VtCutFirstDirectory(relative, "/");
  EXPECT_EQ(relative, ".../c");
  VtCutFirstDirectory(relative, "/");
  EXPECT_EQ(relative, "");

  // A folder whose name starts with a dot is cut like any other, only once.
  std::string hidden = "/.a/b/c";
  VtCutFirstDirectory(hidden, "/");
  EXPECT_EQ(hidden, "/.../b/c");
}

// ---------------------------------------------------------------------------
// URLs

struct TURLParts {
  std::string Scheme, User, Password, Host;
  // -1 means that the URL gives no usable port; 0 is a real value and survives the round trip
  // below.
  int Port = -1;
  std::string Path, Query;
  bool operator==(const TURLParts&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TURLParts& P)
{
  return Out << "{" << P.Scheme << ", " << P.User << ", " << P.Password << ", " << P.Host << ", " << P.Port << ", "
             << P.Path << ", " << P.Query << "}";
}

// Collects the outputs of VtParseURL in one value for comparison. Ok may stay null when a test
// looks at the parts alone.
TURLParts Parse(std::string_view URL, bool* Ok = nullptr)
{
  // Start from junk so that clearing is visible.
  TURLParts p{"x", "x", "x", "x", 7, "x", "x"};
  bool ok = VtParseURL(URL, &p.Scheme, &p.User, &p.Password, &p.Host, &p.Port, &p.Path, &p.Query);
  if (Ok) *Ok = ok;
  return p;
}

TEST(StrProcsURL, FindsSchemes)
{
  struct TCase {
    const char* Text;
    bool Found;
    int Len;
  };
  // A scheme needs at least two characters, so "C:/x" is not taken for a URL. The first must be a
  // letter; digits and "+" may follow, while "-" breaks it.
  const std::vector<TCase> cases = {
      {"C:/x", false, 0}, {"ab:", true, 2},   {"sftp://h", true, 4}, {"a+b1:x", true, 4}, {"a1:", true, 2},
      {"1a:x", false, 0}, {"a:", false, 0},   {"ab", false, 0},      {"a-b:x", false, 0}, {"", false, 0},
  };
  for (const TCase& c : cases) {
    int len = -5;
    EXPECT_EQ(VtFindURLScheme(c.Text, len), c.Found) << c.Text;
    EXPECT_EQ(len, c.Len) << c.Text;
    EXPECT_EQ(VtIsURL(c.Text), c.Found) << c.Text;
  }
  EXPECT_EQ(VtExtractURLScheme("SFTP://h"), "sftp");
  EXPECT_EQ(VtExtractURLScheme("C:/x"), "");
}

TEST(StrProcsURL, ParsesEveryPartAndDecodes)
{
  bool ok = false;
  // User and password are split at the first colon before decoding, so "p%3Aw:d" becomes "p:w:d"
  // with both colons kept. The brackets around the address are dropped, the scheme is lowered, and
  // the query is handed over still encoded: "%41" stays.
  TURLParts p = Parse("SFTP://j%40doe:p%3Aw:d@[2001:db8::1]:2121/a%20b/c?x=1&y=%41", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(p, (TURLParts{"sftp", "j@doe", "p:w:d", "2001:db8::1", 2121, "a b/c", "x=1&y=%41"}));

  // The last "@" separates the user information from the host.
  EXPECT_EQ(Parse("ftp://me@corp:pw@host:21/d/f"), (TURLParts{"ftp", "me@corp", "pw", "host", 21, "d/f", ""}));
  EXPECT_EQ(Parse("sftp://u@h"), (TURLParts{"sftp", "u", "", "h", -1, "", ""}));
}

TEST(StrProcsURL, ParsesShortAndOddForms)
{
  // Text after a scheme without "//" goes to the path. A port that is no number or does not fit
  // leaves -1, and the rest is still parsed. The query is cut off before the path is decoded, so
  // "p%3F" yields a question mark inside the path.
  const std::vector<std::pair<const char*, TURLParts>> cases = {
      {"mailto:x", {"mailto", "", "", "", -1, "x", ""}},
      {"sftp://[::1]/x", {"sftp", "", "", "::1", -1, "x", ""}},
      {"sftp://h/", {"sftp", "", "", "h", -1, "", ""}},
      {"sftp://h", {"sftp", "", "", "h", -1, "", ""}},
      {"http://h?q=1", {"http", "", "", "h", -1, "", "q=1"}},
      {"http://h/p%3F?q=%20", {"http", "", "", "h", -1, "p?", "q=%20"}},
      {"sftp://h:abc/x", {"sftp", "", "", "h", -1, "x", ""}},
      {"sftp://h:99999999999/x", {"sftp", "", "", "h", -1, "x", ""}},
      {"sftp://[::1]:22", {"sftp", "", "", "::1", 22, "", ""}},
      {"file:///tmp/x", {"file", "", "", "", -1, "tmp/x", ""}},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(Parse(url), expected) << url;

  // Starts as true, so that the check below shows the call writing false. A rejected text also
  // clears the outputs, which then equal a default TURLParts.
  bool ok = true;
  EXPECT_EQ(Parse("C:/x", &ok), (TURLParts{}));
  EXPECT_FALSE(ok);
  // Every output may be left out.
  EXPECT_TRUE(VtParseURL("sftp://u:p@h:1/x?y"));
}

TEST(StrProcsURL, EncodeAndParseRoundTrip)
{
  // The parts hold characters that separate parts in a URL, such as "@", ":" and "?", so these
  // have to be escaped where they would be misread. The path "/abs/path" keeps its leading slash
  // because parsing removes just the one separator after the host.
  const std::vector<TURLParts> cases = {
      {"sftp", "user", "secret", "example.org", 2222, "d/f", ""},
      {"sftp", "us@r:x/y?", "p:a/s?s@%41", "::1", 22, "dir/sub dir/f%20?.txt", ""},
      {"ftp", "", "", "fe80::1%eth0", -1, "", ""},
      {"webdav", "100%", "", "h", 0, "/abs/path", ""},
      {"s3", "a", "", "odd@host/x?", -1, "%", ""},
  };
  for (const TURLParts& parts : cases) {
    std::string url = VtEncodeURL(parts.Scheme, parts.User, parts.Password, parts.Host, parts.Port, parts.Path);
    EXPECT_EQ(Parse(url), parts) << url;
    EXPECT_EQ(VtEncodeURL(parts.Scheme, parts.User, parts.Password, parts.Host, parts.Port, parts.Path), url);
  }
  EXPECT_EQ(VtEncodeURL("sftp", "u:1", "p/w", "::1", 22, "a?b"), "sftp://u%3A1:p%2Fw@[::1]:22/a%3Fb");
  // A password without a user is not written.
  EXPECT_EQ(VtEncodeURL("ftp", "", "pw", "h", -1, "x"), "ftp://h/x");
}

TEST(StrProcsURL, FindsQueryValues)
{
  std::string value = "junk";
  EXPECT_TRUE(VtFindURLQueryValue("http://h/p?a=1&Name=J%20D&c=", "name", value));
  EXPECT_EQ(value, "J D");
  EXPECT_TRUE(VtFindURLQueryValue("http://h/p?a=1&c=", "C", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(VtFindURLQueryValue("http://h/p?a=1&b=2", "c", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(VtFindURLQueryValue("http://h/p?abc", "abc", value));
  EXPECT_FALSE(VtFindURLQueryValue("http://h/p", "a", value));
  EXPECT_FALSE(VtFindURLQueryValue("no scheme?a=1", "a", value));
  // A key has at least one character, so "=x" holds no empty key.
  EXPECT_FALSE(VtFindURLQueryValue("http://h?=x", "", value));
}

TEST(StrProcsURL, PercentEncodingAndDecoding)
{
  EXPECT_EQ(VtURLPercentEncode("aZ09-._~ /%\xC3\xA9"), "aZ09-._~%20%2F%25%C3%A9");
  EXPECT_EQ(VtPercentEncode("a b", TVtByteSet().set(' ')), "a%20b");
  EXPECT_EQ(VtPercentEncode("ab", TVtByteSet().set(' ')), "ab");

  EXPECT_EQ(VtPercentDecode("%41%4a%4A"), "AJJ");
  EXPECT_EQ(VtPercentDecode("100%"), "100%");
  EXPECT_EQ(VtPercentDecode("%4"), "%4");
  // A "%" without two hexadecimal digits after it is copied, and the scan goes on with the next
  // character. Here "%zz" stays, the "%" before "%41" stays, and "%41" becomes "A".
  EXPECT_EQ(VtPercentDecode("%zz%%41"), "%zz%A");
  EXPECT_EQ(VtPercentDecode("%00x"), std::string("\0x", 2));

  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(VtPercentDecode(VtURLPercentEncode(every)), every);

  EXPECT_TRUE(VtPercentIsEncodingU("a%2f", 2));
  EXPECT_FALSE(VtPercentIsEncodingU("a%2", 2));
  EXPECT_FALSE(VtPercentIsEncodingU("a%2g", 2));
  EXPECT_FALSE(VtPercentIsEncodingU("%20", 0));

  EXPECT_EQ(VtAddURLSlash(""), "/");
  EXPECT_EQ(VtAddURLSlash("http://h/"), "http://h/");
  EXPECT_EQ(VtAddURLSlash("http://h"), "http://h/");
  EXPECT_EQ(VtStripIPv6Brackets("[::1]"), "::1");
  EXPECT_EQ(VtStripIPv6Brackets("[]"), "");
  EXPECT_EQ(VtStripIPv6Brackets("[::1"), "[::1");
  EXPECT_EQ(VtStripIPv6Brackets("]"), "]");
}

// ---------------------------------------------------------------------------
// Replacing, stripping, trimming and case

TEST(StrProcsReplace, ReplacesFirstOrAllWithoutOverlap)
{
  struct TCase {
    const char* S;
    const char* Old;
    const char* New;
    bool All;
    const char* Expected;
  };
  // Matches are taken from left to right and do not overlap: "aaa" holds one "aa", giving "b" plus
  // the leftover "a". Inserted text is not searched again, or "x<a>x" would grow without end, and
  // an empty Old matches nothing.
  const std::vector<TCase> cases = {
      {"a.b.c", ".", "-", false, "a-b.c"},  {"a.b.c", ".", "-", true, "a-b-c"},
      {"aaaa", "aa", "b", true, "bb"},      {"aaa", "aa", "b", true, "ba"},
      {"a--b--c", "--", "", true, "abc"},   {"xax", "a", "<a>", true, "x<a>x"},
      {"abc", "", "x", true, "abc"},        {"ab", "abc", "x", true, "ab"},
      {"abc", "B", "x", true, "abc"},       {"", "a", "b", true, ""},
  };
  for (const TCase& c : cases) {
    TVtReplaceFlags flags = c.All ? TVtReplaceFlags{rfReplaceAll} : TVtReplaceFlags{};
    EXPECT_EQ(VtStringReplace(c.S, c.Old, c.New, flags), c.Expected) << c.S << " " << c.Old << " " << c.New;
  }

  // More occurrences than fit in the inline position list.
  std::string source, expected;
  for (int i = 0; i < 100; ++i) {
    source += "ab" + std::to_string(i);
    expected += "xyz" + std::to_string(i);
  }
  EXPECT_EQ(VtStringReplace(source, "ab", "xyz", {rfReplaceAll}), expected);
  EXPECT_EQ(VtStringReplace(expected, "xyz", "ab", {rfReplaceAll}), source);
}

TEST(StrProcsStrip, WhitespaceAndTrimming)
{
  EXPECT_EQ(VtStripWhitespace("a b\tc\r\n"), "abc");
  EXPECT_EQ(VtStripNonWhitespace("a b\tc\r\n"), " \t\r\n");
  EXPECT_EQ(VtStripEx("a1b2", TVtByteSet().set('1').set('2'), true), "12");
  EXPECT_EQ(VtTrimWhitespace(" \t a  b \r\n"), "a  b");
  EXPECT_EQ(VtTrimWhitespace(" \t\n"), "");
  EXPECT_EQ(VtTrimWhitespace("\va\v"), "\va\v");  // only the four white-space bytes

  // Control characters count as blanks at both ends here, while the no-break space U+00A0 does
  // not, so trimming on the right stops behind it.
  const std::u16string wide = u"\t\x01 a\u00e9 b\u00a0\x1f ";
  EXPECT_EQ(VtTrimLeftW(wide), u"a\u00e9 b\u00a0\x1f ");
  EXPECT_EQ(VtTrimRightW(wide), u"\t\x01 a\u00e9 b\u00a0");
  EXPECT_EQ(VtTrimLeftW(u" \xD800x"), u"\xD800x");  // a lone surrogate survives
  EXPECT_EQ(VtTrimRightW(u" \t"), u"");

  EXPECT_EQ(VtStripTrailLineBreak("a\r\n"), "a\r");
  EXPECT_EQ(VtStripTrailLineBreak("a\n\n"), "a\n");
  EXPECT_EQ(VtStripTrailLineBreak("a"), "a");
  EXPECT_EQ(VtStripEnclosingQuotes("\"a b\""), "a b");
  EXPECT_EQ(VtStripEnclosingQuotes("\"\""), "");
  EXPECT_EQ(VtStripEnclosingQuotes("\""), "\"");
  EXPECT_EQ(VtStripEnclosingQuotes("\"a"), "\"a");
  EXPECT_EQ(VtStripEllipsis("Open..."), "Open");
  EXPECT_EQ(VtStripEllipsis("Open.."), "Open..");
}

TEST(StrProcsStrip, AmpersandsCaptionsAndTitlecase)
{
  EXPECT_EQ(VtStripAmpersand("&Open"), "Open");
  EXPECT_EQ(VtStripAmpersand("Save && &Close"), "Save & Close");
  // Read from the left, the first two ampersands are an escaped one, and the third marks the
  // letter and is dropped, which leaves "&a".
  EXPECT_EQ(VtStripAmpersand("&&&a"), "&a");
  EXPECT_EQ(VtStripAmpersand("a&"), "a");
  EXPECT_EQ(VtAllowAmpersand("R&D & Co"), "R&&D && Co");
  EXPECT_EQ(VtStripAmpersand(VtAllowAmpersand("a&&b&")), "a&&b&");
  EXPECT_EQ(VtHint("&Open...", "Opens a file"), "Open|Opens a file");

  EXPECT_EQ(VtTitlecase("hELLO wORLD  x"), "Hello World  X");
  // The first letter lies outside ASCII and stays as it is, but it still opens the word, so "LAN"
  // is lowered and not capitalized again.
  EXPECT_EQ(VtTitlecase("\xC3\xA9LAN vital"), "\xC3\xA9lan Vital");
  EXPECT_EQ(VtTitlecase(""), "");
}

TEST(StrProcsStrip, NormalizesNonAsciiOnly)
{
  const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
  EXPECT_EQ(VtNormalizeString(decomposed, NFC), composed);
  EXPECT_EQ(VtNormalizeString(composed, NFD), decomposed);
  EXPECT_EQ(VtNormalizeString(composed, NFC), composed);
  EXPECT_EQ(VtNormalizeString("plain", NFD), "plain");

  EXPECT_TRUE(VtIsASCII("abc"));
  EXPECT_FALSE(VtIsASCII(composed));
  // The second argument is the position, counted from 1, where the check starts; past the end
  // nothing is left to fail. The literal is split because "a" and "b" are hexadecimal digits and
  // would be taken into the \x escape.
  EXPECT_TRUE(VtIsASCII("\xC3\xA9" "ab", 3));
  EXPECT_FALSE(VtIsASCII("\xC3\xA9" "ab", 2));
  EXPECT_TRUE(VtIsASCII("\xC3", 2));
}

// ---------------------------------------------------------------------------
// Fields, lists and splitting

TEST(StrProcsFields, RoundTripAndTrailingEmptyFields)
{
  using TFields = std::vector<std::string>;
  struct TCase {
    TFields Fields;
    const char* Text;
  };
  // A semicolon inside a field is written as SEMI_COLON, so the separator stays distinct. Empty
  // fields at the end are dropped, so {"a", "", ""} becomes "a", and the reader needs the field
  // count to restore them.
  const std::vector<TCase> cases = {
      {{"a;b", "c"}, "aSEMI_COLONb;c"},
      {{"a", "", ""}, "a"},
      {{"", "b"}, ";b"},
      {{"a", "", "c"}, "a;;c"},
      {{";", ";;"}, "SEMI_COLON;SEMI_COLONSEMI_COLON"},
      {{}, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VtFieldsToStr(c.Fields), c.Text);
    TFields back = VtStrToFields(c.Text, static_cast<int>(c.Fields.size()));
    EXPECT_EQ(back, c.Fields.empty() ? TFields{""} : c.Fields) << c.Text;
  }

  EXPECT_EQ(VtStrToFields("", 0), TFields{""});
  EXPECT_EQ(VtStrToFields("a;b;c", 1), (TFields{"a", "b", "c"}));
  EXPECT_EQ(VtStrToFields("a", 3), (TFields{"a", "", ""}));
  // A NUL byte ends the cutting: the rest is the last field.
  EXPECT_EQ(VtStrToFields(std::string("a;b\0c;d", 7), 0), (TFields{"a", std::string("b\0c;d", 5)}));
}

TEST(StrProcsFields, IntegerListsAndCharacterSets)
{
  EXPECT_EQ(VtIntListToStr({1, -2, 3}, 0), "1;-2;3");
  EXPECT_EQ(VtIntListToStr({INT32_MAX}, 1), "2147483648");
  EXPECT_EQ(VtIntListToStr({}, 5), "");

  EXPECT_EQ(VtStrToIntListEx("3;1;3;x;2", 0, 10, 0), (TVtIntegerDynArray{1, 2, 3}));
  // Hexadecimal, signs, overflow, leading blanks (allowed, trailing ones are
  // not) and the range after the offset.
  EXPECT_EQ(VtStrToIntList("$10;-5;2147483648; 4;3 ;+7;-$A;50;", -100, 49, 1),
            (TVtIntegerDynArray{17, -4, 5, 8, -9}));
  // The first number leaves the range when 1 is added, so the sum must not wrap before it is
  // compared with the limits.
  EXPECT_EQ(VtStrToIntList("2147483647;-2147483648", INT32_MIN, INT32_MAX, 1), (TVtIntegerDynArray{-2147483647}));
  EXPECT_EQ(VtStrToIntList("", 0, 10, 0), TVtIntegerDynArray{});
  EXPECT_EQ(VtStrToIntList("1;;$;-;$g", -10, 10, 0), TVtIntegerDynArray{1});
  EXPECT_EQ(VtStrToIntList(VtIntListToStr({5, -7, 0}, 0), -10, 10, 0), (TVtIntegerDynArray{5, -7, 0}));

  TVtCharSet set = VtStrToCharSet("97;65;65;70000;x;48;-1");
  EXPECT_EQ(set.Count(), 3);
  EXPECT_TRUE(set.Contains(u'0') && set.Contains(u'A') && set.Contains(u'a'));
  EXPECT_EQ(VtCharSetToStr(set), "48;65;97");
  set.Add(u'\uFFFF');
  EXPECT_EQ(VtStrToCharSet(VtCharSetToStr(set)), set);
  EXPECT_EQ(VtCharSetToStr(TVtCharSet()), "");
}

TEST(StrProcsSplit, QuotedAndWhitespaceDelimitedWords)
{
  using TWords = std::vector<std::string>;
  // A run of blanks is one separator. A leading one yields an empty first word, a trailing one
  // yields nothing. Quotes can close inside a word, so "x y"z is the one word "x yz", and an
  // unclosed quote runs to the end. Empty quotes make an empty word.
  const std::vector<std::pair<const char*, TWords>> cases = {
      {"a \"b c\" d", {"a", "b c", "d"}},
      {" a", {"", "a"}},
      {"a \t  b \t", {"a", "b"}},
      {"\"x y\"z", {"x yz"}},
      {"\"\"", {""}},
      {"\"a b", {"a b"}},
      {"", {}},
  };
  TWords list{"stale"};
  for (const auto& [text, words] : cases) {
    VtSplitQuotedAndWhitespaceDelimited(text, list);
    EXPECT_EQ(list, words) << text;
  }
}

TEST(StrProcsSplit, CommaAddAndFindDelimiter)
{
  std::string s;
  VtCommaAdd(s, "a");
  VtCommaAdd(s, "");
  VtCommaAdd(s, "b");
  EXPECT_EQ(s, "a, b");

  // Positions count from 1 and 0 means not found; a start past the end is allowed and finds
  // nothing.
  EXPECT_EQ(VtFindDelimiter(",;", "a,b;c", 1), 2);
  EXPECT_EQ(VtFindDelimiter(",;", "a,b;c", 3), 4);
  EXPECT_EQ(VtFindDelimiter(",;", "a,b;c", 5), 0);
  EXPECT_EQ(VtFindDelimiter(",;", "a,b;c", 6), 0);
  EXPECT_EQ(VtFindDelimiter("", "a,b", 1), 0);
}

// ---------------------------------------------------------------------------
// Encodings

TEST(StrProcsBase64, StandardVectorsAndRandomRoundTrip)
{
  // The rows cover each padding length. The last one reaches the end of the alphabet: FF FE FD
  // splits into the six-bit values 63, 63, 59 and 61, which are "//79".
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(VtBase64Encode(plain.data(), plain.size()), encoded);
    EXPECT_EQ(VtBase64Decode(encoded), VtBytesOf(plain)) << encoded;
  }

  std::mt19937 random(42);
  for (std::size_t len = 0; len < 200; ++len) {
    TVtBytes bytes(len);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::string text = VtBase64Encode(bytes);
    ASSERT_EQ(text.size() % 4, 0u);
    ASSERT_EQ(VtBase64Decode(text), bytes) << len;
  }
}

TEST(StrProcsBase64, BadLengthsAndForeignCharacters)
{
  for (const char* text : {"Z", "Zg", "Zg=", "Zm9vY", "Zm9vYg="}) EXPECT_TRUE(VtBase64Decode(text).empty()) << text;
  // A character outside the alphabet ends the data, wherever it is.
  EXPECT_EQ(VtBase64Decode("Zm9v*m9v"), VtBytesOf("foo"));
  // "Zm" carries twelve bits: the first eight are "f", and the four left over do not make a byte
  // and are dropped.
  EXPECT_EQ(VtBase64Decode("Zm*vZm9v"), VtBytesOf("f"));
  EXPECT_EQ(VtBase64Decode("*m9vZm9v"), TVtBytes{});
  EXPECT_EQ(VtBase64Decode("Zg==Zm9v"), VtBytesOf("f"));
}

TEST(StrProcsEncodings, HTMLEncodeEscapesOnlyFourCharacters)
{
  EXPECT_EQ(VtHTMLEncode("<a href=\"x\">&amp;'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;'&lt;/a&gt;");
  EXPECT_EQ(VtHTMLEncode("plain \xC3\xA9"), "plain \xC3\xA9");
}

// Scrambles a text the way VtDeobfuscateStr expects, with filler bytes that
// differ from every character.
TVtBytes Obfuscate(std::string_view Text, std::uint16_t Word)
{
  TVtBytes result{static_cast<std::uint8_t>(Word & 0xFF), static_cast<std::uint8_t>(Word >> 8)};
  unsigned control = Word;
  for (char c : Text) {
    result.push_back(static_cast<std::uint8_t>(c));
    result.insert(result.end(), control & 3, 0xEE);
    // Each character uses up two bits of the word, lowest first, as the length of its filler run.
    // When no set bits are left above them, the word starts over: 6 gives a run of 2, then 6 >> 2
    // = 1 gives a run of 1, then 6 is loaded again.
    control = control < 4 ? Word : control >> 2;
  }
  return result;
}

TEST(StrProcsEncodings, DeobfuscatesScrambledBytes)
{
  // Control word 6: runs of 2 and 1 filler bytes, then the word again.
  EXPECT_EQ(VtDeobfuscateStr({0x06, 0x00, 'a', 0, 0, 'b', 0, 'c', 0, 0, 'd'}), "abcd");
  // 0 puts in no filler and 0xFFFF three bytes after each character; 0x8000 has seven empty runs
  // before one of two bytes.
  for (std::uint16_t word : {0x0000, 0x0001, 0xFFFF, 0x8000, 0x1234, 0xB6E5})
    EXPECT_EQ(VtDeobfuscateStr(Obfuscate("p\xC3\xA4ssw0rd;@ long enough to wrap", word)),
              "p\xC3\xA4ssw0rd;@ long enough to wrap")
        << word;
  EXPECT_EQ(VtDeobfuscateStr({}), "");
  EXPECT_EQ(VtDeobfuscateStr({0x05}), "");
  EXPECT_EQ(VtDeobfuscateStr({0x03, 0x00, 'x', 0}), "x");  // filler cut short
}

// ---------------------------------------------------------------------------
// Process, environment and bundle

TEST(StrProcsEnvironment, GetsAndReplacesVariables)
{
  ::setenv("VT_STRPROCS_A", "alpha", 1);
  ::setenv("VT_STRPROCS_SELF", "<$VT_STRPROCS_SELF>", 1);
  ::setenv("VT_STRPROCS_EMPTY", "", 1);
  ::unsetenv("VT_STRPROCS_UNDEFINED");

  std::string value = "junk";
  EXPECT_TRUE(VtGetEnvironmentVariable("VT_STRPROCS_EMPTY", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(VtGetEnvironmentVariable("VT_STRPROCS_UNDEFINED", value));
  EXPECT_TRUE(VtGetEnvironmentVariable("VT_STRPROCS_A", value));
  EXPECT_EQ(value, "alpha");

  // A name runs on over letters, digits and underscores, so "$VT_STRPROCS_A_x" asks for a longer,
  // undefined name and is left as written. A "$" with no name behind it is copied.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"$VT_STRPROCS_UNDEFINED/$VT_STRPROCS_A", "$VT_STRPROCS_UNDEFINED/alpha"},
      {"$VT_STRPROCS_A$VT_STRPROCS_A", "alphaalpha"},
      {"$VT_STRPROCS_SELF!", "<$VT_STRPROCS_SELF>!"},  // values are not expanded again
      {"[$VT_STRPROCS_EMPTY]", "[]"},
      {"$$VT_STRPROCS_A", "$alpha"},
      {"$VT_STRPROCS_A_x", "$VT_STRPROCS_A_x"},
      {"a$", "a$"},
      {"$", "$"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(VtReplaceEnvVars(text), expected) << text;
}

TEST(StrProcsBundle, ExecutableAndResources)
{
  namespace fs = std::filesystem;
  EXPECT_EQ(VtExeName(), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(VtExePath(), VtExtractFilePath(VtExeName()));
  // The lookups below are expected to use the Resources folder beside the test binary, so the test
  // stops here before it changes the disk.
  ASSERT_FALSE(fs::exists(fs::path(VtExePath()) / "../share/duvessa")) << "a real bundle is installed here";

  const fs::path resources = fs::path(VtExePath()) / "Resources";
  fs::remove_all(resources);
  EXPECT_EQ(VtBundleFilePath("icon.png"), "");
  EXPECT_EQ(VtBundleKeyToPath("Icon"), "");

  fs::create_directory(resources);
  std::ofstream(resources / "icon.png") << "png";
  // Line ends are mixed: a "\r" kept in the value would make "icon.png" miss its file. The line
  // without "=" must not disturb the others.
  std::ofstream(resources / "Info.txt") << "Name=Duvessa\r\nIcon=icon.png\r\nHelp=missing.html\nbroken line\n";
  const std::string icon = (resources / "icon.png").string();
  EXPECT_EQ(VtBundleFilePath("icon.png"), icon);
  EXPECT_EQ(VtBundleFilePath("missing.png"), "");
  EXPECT_EQ(VtBundleKeyToPath("Icon"), icon);
  EXPECT_EQ(VtBundleKeyToPath("Help"), "");
  EXPECT_EQ(VtBundleKeyToPath("icon"), "");
  EXPECT_EQ(VtBundleKeyToPath("Nothing"), "");
  fs::remove_all(resources);
}

TEST(StrProcsBundle, UUIDIsTheBuildId)
{
  const std::string uuid = VtBundleUUID();
  // The build-id as the binary tools read it from the file, when they are there.
  std::string expected;
  // The path is quoted for the shell. When readelf is missing, the pipe just delivers no lines,
  // expected stays empty and the comparison is skipped.
  std::string command = "readelf -n '" + VtExeName() + "' 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::cmatch match;
      // 32 hexadecimal digits are the first 16 bytes of the build-id; a longer id still matches
      // and the rest is ignored.
      if (std::regex_search(line, match, std::regex("Build ID: ([0-9a-f]{32})"))) {
        std::string hex = match[1];
        expected = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
                   "-" + hex.substr(20, 12);
      }
    }
    ::pclose(pipe);
  }
  if (!expected.empty()) {
    EXPECT_EQ(uuid, expected);
  }
  if (!uuid.empty()) {
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << uuid;
  }
}

// ---------------------------------------------------------------------------
// Debugging output and unit-level values

TEST(StrProcsDebug, WritesTextLiterallyAsOneLine)
{
  testing::internal::CaptureStdout();
  // Without arguments the text is no format, so "%s" and "%n" are printed as they stand. With
  // arguments "%%" becomes "%".
  VtOutputDebugString("100% %s %d %n done");
  VtOutputDebugString("%d%% of %s", {5, "all"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% %s %d %n done\n5% of all\n");
}

TEST(StrProcsValues, BrowserAgentAndCaptions)
{
  // The agent is shared by the whole process, so the old value is put back for tests that run
  // later.
  const std::string saved = VtBrowserAgent();
  VtSetBrowserAgent("Duvessa/5.0");
  EXPECT_EQ(VtBrowserAgent(), "Duvessa/5.0");
  VtSetBrowserAgent(saved);

  EXPECT_STREQ(SAllDesc.Key, "vtstrprocs.salldesc");
  EXPECT_EQ(VtLoadResString(SAllDesc), "All files");
  EXPECT_EQ(VtLoadResString(SMsgDlgNoToAll), "N&o to All");
  EXPECT_STREQ(SDayHour.Key, "vtstrprocs.sdayhour");
}

}  // namespace
