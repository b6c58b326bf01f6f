/*
 * Checks file and path masks from three sides: the regular expression a mask translates to, the
 * answers of single masks and mask sets, and whether the matchers that avoid the expression engine
 * agree with it. Most tests walk a table of rows and stream the mask and name into the failure
 * message, so a failing row can be told from its neighbours. Many rows go through both an object
 * and the free function that takes plain text, and the two must agree. Notification tests attach a
 * TChangeCounter and expect each Take to cover only what happened since the previous one.
 */
#include "VtFileFilters.h"
#include "TestChangeCounter.h"

#include "VtRegExpr.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "é" composed and decomposed, "É" composed.
const std::string eNFC = "\u00e9";
// The letter e followed by a combining accent: two code points in three bytes, against one code
// point in two bytes for the composed form. Comparing bytes or counting code points without
// normalising therefore tells the two spellings apart.
const std::string eNFD = "e\u0301";
const std::string EUpperNFC = "\u00c9";

// Copies the masks out in index order, so one comparison covers count, order and texts together.
std::vector<std::string> Masks(const TVtFileMaskSet& Set)
{
  std::vector<std::string> result;
  for (int i = 0; i < Set.GetCount(); ++i) result.push_back(Set.Get(i));
  return result;
}

// Expected results of TChangeCounter::Take. Both counts of the pair have to agree, so a change
// announced twice, or with only one half of its notification, fails against Once.
const std::pair<int, int> None{0, 0};
const std::pair<int, int> Once{1, 1};

// ---------------------------------------------------------------------------
// Translation

TEST(FileFiltersTranslation, FileMasksGiveExpressions)
{
  // In "*.tar.*" the first star becomes a run without separators, while the final ".*" becomes an
  // optional group, so "x.tar" fits as well as "x.tar.gz". A final dot, as in "file*.", is not
  // written out; it bars dots from the wildcards before it instead. "*" alone gives "+" rather
  // than "*", which keeps the empty name out.
  struct TCase {
    const char* Mask;
    // Holds no anchors. A caller that wants the whole name covered adds "^" and "$" itself, as
    // MatchLikeTheirExpressions does.
    const char* Expected;
  };
  // Archive masks first: their expressions are also written for other
  // engines, so they keep to classes, groups, "?", "*", "+" and anchors.
  const std::vector<TCase> cases = {
      {"*.zip", R"([^\\/]*\.zip)"},
      {"*.tar.gz", R"([^\\/]*\.tar\.gz)"},
      {"*.tar.*", R"([^\\/]*\.tar(\.[^\\/]*)?)"},
      {"*.7z", R"([^\\/]*\.7z)"},
      {"*.t?z", R"([^\\/]*\.t[^\\/]z)"},
      {"*.[jw]ar", R"([^\\/]*\.[jw]ar)"},
      {"*.r[0-9][0-9]", R"([^\\/]*\.r[0-9][0-9])"},
      {"*", R"([^\\/]+)"},
      {"*.*", R"([^\\/]+)"},
      {"readme.*", R"(readme(\.[^\\/]*)?)"},
      {"file*.", R"(file[^\\/.]*)"},
      {"a?b*.", R"(a[^\\/.]b[^\\/.]*)"},
      {"[!a-c]*", R"([^a-c][^\\/]*)"},
      {"[a\\]", R"([a\\])"},         // a backslash in a class stands for itself
      {"[abc", R"([abc])"},          // an open class is closed at the end
      {"a[b.", R"(a[b.])"},          // a dot in an open class is no final dot
      {"a\\b", R"(a\\b)"},
      {"x+(1)^$|{}", R"(x\+\(1\)\^\$\|\{\})"},
      {"-x ]", R"(-x \])"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(VtFileMaskToRegExpr(c.Mask), c.Expected) << c.Mask;
}

TEST(FileFiltersTranslation, PathMasksGiveAnchoredExpressions)
{
  struct TCase {
    const char* Mask;
    // When false, the expression opens with (^|[/]), so the mask may begin at the start of the
    // path or after any slash. When true, only the start of the path will do.
    bool AnchorAtStart;
    // Replaces the closing "$" by ([/]|$). "docs" then accepts "docs/x" as well as "docs", but
    // still not "docsx", because a slash or the end must follow.
    bool AllowDeeper;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"*.c", false, false, R"((^|[/])[^\\/]*\.c$)"},
      {"src/*.c", false, false, R"((^|[/])src[/][^\\/]*\.c$)"},
      {"a/.../b/*", false, false, R"((^|[/])a[/](.*[/])?b[/][^\\/]+$)"},
      {".../*.h", false, false, R"((^|[/])(.*[/])?[^\\/]*\.h$)"},
      {"/src/*.c", false, false, R"((^|[/])[/]src[/][^\\/]*\.c$)"},
      {"s?c*/x.y", false, false, R"((^|[/])s[^\\/]c[^\\/]*[/]x\.y$)"},
      {"docs/", false, false, R"((^|[/])docs[/]$)"},
      {"docs", false, true, R"((^|[/])docs([/]|$))"},
      {"docs", true, true, R"(^docs([/]|$))"},
      {"/a.b/c", true, false, R"(^[/]a\.b[/]c$)"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VtPathMaskToRegExpr(c.Mask, c.AnchorAtStart, c.AllowDeeper), c.Expected) << c.Mask;
  // The mask is brought to NFC first.
  EXPECT_EQ(VtPathMaskToRegExpr("caf" + eNFD + "/x", true, false), "^caf" + eNFC + "[/]x$");
}

// ---------------------------------------------------------------------------
// TVtFileMask

TEST(FileFiltersMask, ClassifiesMasks)
{
  // A dot is enough to make a mask without wildcards an expression: "read.me" and ".txt" are
  // fmkExpression, while "Makefile" and the empty mask are fmkLiteral. "*." followed by plain
  // letters is fmkExtension, but a second dot or a wildcard in the tail, as in "*.tar.gz" or
  // "*.t?t", makes it an expression again.
  struct TCase {
    const char* Text;
    TVtFileMaskKind Kind;
    // The text after "*." with its case kept, so "*.TXT" gives "TXT"; empty for masks of every
    // other kind in the table.
    const char* Ext;
  };
  const std::vector<TCase> cases = {
      {"*", fmkAll, ""},           {"*.*", fmkAll, ""},          {"*.", fmkNoExtension, ""},
      {"*.txt", fmkExtension, "txt"}, {"*.TXT", fmkExtension, "TXT"}, {"Makefile", fmkLiteral, ""},
      {"-x", fmkLiteral, ""},      {"!x", fmkLiteral, ""},       {"", fmkLiteral, ""},
      {"read.me", fmkExpression, ""}, {"*.tar.gz", fmkExpression, ""}, {"*.t?t", fmkExpression, ""},
      {"*.[ch]", fmkExpression, ""}, {"a*", fmkExpression, ""},    {"file*.", fmkExpression, ""},
      {".txt", fmkExpression, ""},
  };
  for (const TCase& c : cases) {
    TVtFileMask mask(c.Text);
    EXPECT_EQ(mask.GetKind(), c.Kind) << c.Text;
    EXPECT_EQ(mask.GetAsText(), c.Text) << c.Text;
    EXPECT_EQ(mask.GetAsExt(), c.Ext) << c.Text;
  }
  // A mask changes kind with its text.
  TVtFileMask mask("*.txt");
  // Switching from an extension to an expression and back shows that nothing derived from the old
  // text survives: "ABC" fits "a*" and must be refused again once the mask is "*.c".
  mask.SetAsText("a*");
  EXPECT_EQ(mask.GetKind(), fmkExpression);
  EXPECT_TRUE(mask.Matches("ABC"));
  mask.SetAsText("*.c");
  EXPECT_EQ(mask.GetKind(), fmkExtension);
  EXPECT_FALSE(mask.Matches("ABC"));
  EXPECT_TRUE(mask.Matches("x.C"));
}

// An empty name fails even for "*", while ".txt" fits "*.txt" because the star may stand for
// nothing. Case is ignored inside negated classes too: "[!a-c]*" refuses "B1", since B counts as b
// and lies in the excluded range.
TEST(FileFiltersMask, MatchesNamesIgnoringCase)
{
  struct TCase {
    const char* Mask;
    // A std::string, as some rows put the name together from the constants above.
    std::string Name;
    bool Expected;
  };
  // Names are matched without regard to case although the file system tells
  // "a.txt" from "a.TXT".
  const std::vector<TCase> cases = {
      {"*.txt", "Notes.TXT", true},  {"*.txt", "a.b.txt", true},   {"*.txt", ".txt", true},
      {"*.txt", "txt", false},       {"*.txt", "a.txt.bak", false}, {"*.txt", "", false},
      {"*.TXT", "a.tXt", true},      {"*.txt", "a.txtx", false},
      {"*.", "Makefile", true},      {"*.", "a.b", false},          {"*.", ".hidden", false},
      {"file*.", "file12", true},    {"file*.", "FILE", true},      {"file*.", "file.x", false},
      {"readme.*", "readme", true},  {"readme.*", "README.md", true}, {"readme.*", "readme.tar.gz", true},
      {"readme.*", "readmeX", false},
      {"Makefile", "makefile", true}, {"Makefile", "Makefile.am", false}, {"Makefile", "Make", false},
      {"read.me", "READ.ME", true},  {"read.me", "readXme", false},
      {"*", "", false},              {"*", ".hidden", true},        {"*.*", "noext", true},
      {"[!a-c]*", "d1", true},       {"[!a-c]*", "b1", false},      {"[!a-c]*", "B1", false},
      {"*.t?t", "a.txt", true},      {"*.t?t", "a.tt", false},      {"a?c", "abc", true},
      {"a?c", "a/c", false},         {"a?c", "a\\c", false},        {"a*c", "ab/c", false},
      {"*.tar.gz", "x.TAR.GZ", true}, {"*.tar.gz", "x.tar", false},
      // The last character decides first: case, several bytes, bytes that are no character.
      {"a*.gz", "A.gz.GZ", true},    {"a*.gz", "a.gz.g", false},    {"a*\u00e4", "ab\u00c4", true},
      {"a*\u00e4", "ab\u00e5", false}, {"a*z", "a\xffz", false},     {"a*z", "az\xc3", false},
      // No exclusion syntax: "-" and "!" are ordinary characters.
      {"-x", "-x", true},            {"-x", "x", false},            {"!*.bak", "a.bak", false},
      {"!*.bak", "!a.bak", true},
      // Unicode letters ignore case too, also when the byte lengths differ.
      {"*.txt", "\u00c4rger.TXT", true}, {"\u00e4rger", "\u00c4RGER", true},
      {"\u00e4*", "\u00c4rger", true}, {"*.\u00e9t\u00e9", "a." + EUpperNFC + "T" + EUpperNFC, true},
      {"kelvin", "\u212aelvin", true},   // KELVIN SIGN folds to k
      {"\u00e4rger", "arger", false},
  };
  for (const TCase& c : cases) {
    TVtFileMask mask(c.Mask);
    EXPECT_EQ(mask.Matches(c.Name), c.Expected) << c.Mask << " / " << c.Name;
    // The free function takes the name first and the mask second, the reverse of the table's
    // order.
    EXPECT_EQ(VtMatchesMask(c.Name, c.Mask), c.Expected) << c.Mask << " / " << c.Name;
  }
}

TEST(FileFiltersMask, DecomposedNamesMatchComposedMasks)
{
  // File systems may hand out names decomposed; masks are typed composed.
  struct TCase {
    std::string Mask;
    std::string Name;
  };
  const std::vector<TCase> cases = {
      {"caf" + eNFC, "CAF" + eNFD},                  // literal
      {"*.caf" + eNFC, "menu.caf" + eNFD},           // extension
      {"caf" + eNFC + "*", "caf" + eNFD + "s"},      // expression
      {"caf?", "caf" + eNFD},                        // one character, not two code points
      {"caf" + eNFC + ".*", "Caf" + eNFD + ".txt"},  // with or without extension
      {"caf" + eNFD + "*", "caf" + eNFC},            // a decomposed mask is composed too
      {"*", "caf" + eNFD},                           // all
      {"*.", "caf" + eNFD},                          // no extension
  };
  // Each row must hold for a single mask, which normalises the name itself, and for a set, which
  // does it on behalf of its members.
  for (const TCase& c : cases) {
    EXPECT_TRUE(TVtFileMask(c.Mask).Matches(c.Name)) << c.Mask;
    EXPECT_TRUE(TVtFileMaskSet(c.Mask).Matches(c.Name)) << c.Mask;
  }
  // Masks of a set leave normalising to the set.
  TVtFileMaskSet set("caf?");
  // Taken alone, a member mask sees the decomposed name as five code points: "caf?" uses up c, a,
  // f and e and leaves the accent over, so it does not match. The set gets a match for the same
  // name only because it composes the name before asking its members.
  EXPECT_FALSE(set.GetMask(0).GetNormalize());
  EXPECT_FALSE(set.GetMask(0).Matches("caf" + eNFD));
  EXPECT_TRUE(TVtFileMask("caf?").GetNormalize());
}

// After "a[" nothing is left to fill the class, so no valid expression can be built, whereas
// "[abc" is simply closed at the end. Setting the text and asking for the kind both succeed, so
// callers have to expect the exception from Matches.
TEST(FileFiltersMask, OpenClassRaisesOnFirstMatch)
{
  TVtFileMask mask("a[");  // not checked when set
  EXPECT_EQ(mask.GetKind(), fmkExpression);
  EXPECT_THROW(mask.Matches("a"), EVtRegExpr);
  // A default mask has no text and matches nothing, the empty name included.
  TVtFileMask empty;
  EXPECT_FALSE(empty.Matches("a"));
  EXPECT_FALSE(empty.Matches(""));
}

TEST(FileFiltersMask, NotifiesOnlyRealChanges)
{
  // Whether a text counts as changed is decided on the normalised mask text, not on the bytes
  // passed in or on the form the mask stores for matching.
  TVtFileMask mask("*.txt");
  TChangeCounter counter;
  counter.Attach(mask);
  mask.SetAsText("*.txt");  // an extension mask stores ".txt", yet this is the same text
  EXPECT_EQ(counter.Take(), None);
  mask.SetAsText("*.log");
  EXPECT_EQ(counter.Take(), Once);
  // Set in decomposed form first, so that the next call passes different bytes for the same text.
  mask.SetAsText("Read" + eNFD);
  EXPECT_EQ(counter.Take(), Once);
  mask.SetAsText("Read" + eNFC);  // the same text once normalised
  EXPECT_EQ(counter.Take(), None);
  EXPECT_EQ(mask.GetAsText(), "Read" + eNFC);
}

// ---------------------------------------------------------------------------
// Wildcard matcher

// The wildcard matcher against the expression it stands for, on the same
// masks and names; on the last ones, names of 200 letters whose stars make it
// backtrack for ever, the engine gives up.
TEST(FileFiltersWildcards, MatchLikeTheirExpressions)
{
  struct TCase {
    // Rows pick out how the special parts interact. "?" and "*" refuse separators, yet "[!a-c]"
    // accepts "/", as a class excludes only what it lists. A final dot reaches into classes as
    // well: "a[!\/]." refuses "a.", while the same mask without the dot accepts it.
    std::string Mask;
    std::string Name;
    // The one answer that the wildcard matcher and the anchored expression must both give.
    bool Expected;
    // Set where the engine raises instead of answering. The matcher still has to return Expected
    // there; the default lets ordinary rows leave the field out.
    bool EngineGivesUp = false;
  };
  // Against "*a*a*a*a*a*a*a*b" seven letters can be picked out of these 200 in more than a million
  // million ways, and a name ending in "bc" makes each attempt fail at the end.
  const std::string as(200, 'a');
  // "*x[/x]*" needs a matcher that goes back. On "xx/", letting the first star stand for nothing
  // gives the second x to the class and leaves "/" to the last star, which refuses it. With the
  // star taking the first x, the class takes "/" and the mask fits.
  const std::vector<TCase> cases = {
      {"read.me", "READ.ME", true},       {"read.me", "readXme", false},   {"*.tar.gz", "x.TAR.gz", true},
      {"*.tar.gz", "x.tar", false},       {"*.t?t", "a.TXT", true},        {"*.t?t", "a.tt", false},
      {"a*", "ABC", true},                {"a*", "a/b", false},            {"a?c", "a/c", false},
      {"a?c", "a\\c", false},             {"a*c", "ab\\c", false},         {"*", "", false},
      {"*", "x", true},                   {"*.*", "noext", true},          {"*", "a/b", false},
      {"readme.*", "readme", true},       {"readme.*", "README.md", true}, {"readme.*", "readme.tar.gz", true},
      {"readme.*", "readmeX", false},     {"readme.*", "readme.x/y", false}, {".*", "", true},
      {".*", ".cfg", true},               {"file*.", "file12", true},      {"file*.", "file.x", false},
      {"file*.", "FILE", true},           {"a?b*.", "aXb", true},          {"a?b*.", "a.b", false},
      {"a[!\\/].", "ab", true},           {"a[!\\/].", "a.", false},       {"a[!\\/]", "a.", true},
      {".", "", true},                    {"[!a-c]*", "d1", true},         {"[!a-c]*", "B1", false},
      {"[a-c]x", "Bx", true},             {"[^a]x", "Ax", false},          {"[^a]x", "bx", true},
      {"[!^a]x", "^x", false},            {"[!^a]x", "bx", true},          {"[-a]", "-", true},
      {"[a-]", "-", true},                {"[a-]", "b", false},            {"a[bc", "aC", true},
      {"[\\]", "\\", true},               {"[!a-c]", "/", true},           {"*x[/x]*", "xx/", true},
      {"*x[/x]*", "x/x", true},           {"*x[/x]*", "/x", false},
      // Letters of every script, matched one code point at a time.
      {"\u00e4*", "\u00c4rger", true},     {"?", "\u00e9", true},            {"??", "\u00e9", false},
      {"caf?", "caf" + eNFD, false},      {"k*", "\u212aelvin", true},       {"[\u00e0-\u00e5]*", "\u00c5x", true},
      {"stra\u00dfe*", "STRASSE", false}, {"a*", "a\xff", false},
      {"*a*a*a*a*a*a*a*b", as + "b", true},
      {"*a*a*a*a*a*a*a*b", as + "bc", false, true},
      {"*a?*a?*a?*a?*a?*a?*a?*", as + "/", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask + " / " + c.Name.substr(0, 20));
    TVtWildcardMask wildcards;
    // Compile returns false for a mask the matcher does not read, and Matches would then prove
    // nothing, so the row is abandoned at this point.
    ASSERT_TRUE(wildcards.Compile(c.Mask));
    EXPECT_EQ(wildcards.Matches(c.Name), c.Expected);
    TVtRegExpr regExpr;
    // The translation is unanchored; without these anchors "a?c" could be found in the middle of a
    // longer name.
    regExpr.SetExpression("^" + VtFileMaskToRegExpr(c.Mask) + "$");
    if (c.EngineGivesUp)
      EXPECT_THAT([&] { regExpr.Match(c.Name); }, testing::Throws<EVtRegExpr>());
    else
      EXPECT_EQ(regExpr.Match(c.Name), c.Expected);
    TVtFileMask mask(c.Mask);
    // The matcher and the expression above were given the name as it is. A normalising mask would
    // compose it first, and "caf?" would then accept the decomposed name that this table expects
    // to fail.
    mask.SetNormalize(false);
    // Only masks of the expression kind are compared here; "*" and "*.*" are of another kind. In
    // the rows where the engine gives up Expected is false, so the mask has to answer without
    // raising.
    if (mask.GetKind() == fmkExpression) {
      EXPECT_EQ(mask.Matches(c.Name), c.Expected && !c.Name.empty());  // an empty name never matches
    }
  }
  // A mask covers the whole name, as masks of the other kinds do; the
  // engine's "$" also matches before a final line break.
  EXPECT_FALSE(TVtFileMask("read.me").Matches("read.me\n"));
  EXPECT_FALSE(TVtFileMask("*.txt").Matches("a.txt\n"));
}

// Classes the matcher does not read leave the mask to the expression engine,
// where a name that makes it give up simply does not match; masks that do not
// compile still raise.
TEST(FileFiltersWildcards, OtherMasksKeepTheirExpression)
{
  // Long enough to make the engine give up on the masks with many stars below, with "c" after "b"
  // so that no mask ending in "b" can fit.
  const std::string name = std::string(200, 'a') + "bc";
  // In order: a class left open with nothing in it, an empty class, a reversed range, a named
  // class, a hyphen straight after a range, and a byte that is not valid UTF-8. Compile has to
  // refuse each of them rather than read it differently from the engine.
  for (const char* text : {"a[", "[]x", "[z-a]", "[[:alpha:]]", "[a-c-e]x", "a\xff*"}) {
    TVtWildcardMask wildcards;
    EXPECT_FALSE(wildcards.Compile(text)) << text;
  }
  // After the range a-c the second hyphen stands for itself, so the class holds a, b, c, "-" and
  // e. That is why "-x" fits and "dx" does not.
  TVtFileMask hyphens("[a-c-e]x");
  EXPECT_TRUE(hyphens.Matches("Bx"));
  EXPECT_TRUE(hyphens.Matches("-x"));
  EXPECT_FALSE(hyphens.Matches("dx"));

  TVtFileMask odd("[a-c-e]*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(odd.Matches(name));
  // The same mask still finds ordinary names: the class takes e, the seven letters a follow one by
  // one, b ends the name and every star stays empty.
  EXPECT_TRUE(odd.Matches("eaaaaaaab"));
  // "*.c" does not fit and the second mask gives up, so the answer true can only come from "*a*".
  // Giving up on one mask must not end the search through the set.
  TVtFileMaskSet set("*.c;[a-c-e]*a*a*a*a*a*a*a*b;*a*");
  EXPECT_TRUE(set.Matches(name));
  // A mask that cannot compile is a different case from a name that is too costly: it raises and
  // is not turned into a plain mismatch.
  EXPECT_THAT([] { TVtFileMask("a[").Matches("a"); }, testing::Throws<EVtRegExpr>());
}

TEST(FileFiltersWildcards, PathMasksGiveUpWithoutRaising)
{
  const std::string path = "/x/" + std::string(200, 'a') + "bc";
  const std::string text = ".../*a*a*a*a*a*a*a*b";
  // The engine is first run on its own to show that this path really makes it give up; otherwise
  // the two checks after it would prove little.
  TVtRegExpr regExpr;
  regExpr.SetExpression(VtPathMaskToRegExpr(text, false, false));
  EXPECT_THAT([&] { regExpr.Match(path); }, testing::Throws<EVtRegExpr>());
  EXPECT_FALSE(TVtPathMaskSet(text).Matches(path));
  EXPECT_TRUE(VtMatchesPathMaskSet(path, text + ";x/*"));  // the next mask is still tried
}

// ---------------------------------------------------------------------------
// VtAnsiSameText

TEST(FileFiltersSameText, ComparesWithoutCase)
{
  // The whole folded texts are compared here, so "straße" equals "STRASSE" although their lengths
  // differ. The wildcard matcher goes one code point at a time and refuses that same pair, so the
  // two cannot stand in for each other.
  struct TCase {
    std::string A;
    std::string B;
    // Counts from 1 and applies to B only: A must equal everything from there to the end of B.
    // ".txt" at 2 equals the rest of "a.TXT". Past the end the rest is empty, so at 10 in "abc"
    // the empty text is equal and "a" is not.
    int Pos;
    bool Expected;
  };
  const std::vector<TCase> cases = {
      {"abc", "ABC", 1, true},
      {"abc", "xABC", 2, true},
      {"abc", "ABD", 1, false},
      {"abc", "AB", 1, false},
      {".txt", "a.TXT", 2, true},
      {"", "abc", 4, true},    // nothing left from the position on
      {"", "abc", 10, true},
      {"a", "abc", 10, false},
      {"[", "{", 1, false},    // only letters change case
      {eNFC, EUpperNFC, 1, true},  // same byte length, differing non-ASCII bytes
      {"x" + eNFC, "X" + eNFD, 1, true},  // canonically equivalent
      {"stra\u00dfe", "STRASSE", 1, true},  // full case folding changes the length
      {"k", "\u212a", 1, true},
      {eNFC, "e", 1, false},
      {"\xff", "\xfe", 1, false},  // ill-formed UTF-8 compares by its bytes
      {"\xff", "\xff", 1, true},
      {"a\xff", "A\xef\xbf\xbd", 1, false},  // not taken for the replacement character
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VtAnsiSameText(c.A, c.B, c.Pos), c.Expected) << c.A << " / " << c.B << " @" << c.Pos;
}

// ---------------------------------------------------------------------------
// TVtFileMaskSet

TEST(FileFiltersMaskSet, SplitsMaskSetText)
{
  // Splitting happens at semicolons outside classes; each piece then loses blanks and control
  // characters at both ends, and empty pieces are dropped. " *.c ;; *.h " falls into three pieces,
  // of which the middle one vanishes.
  struct TCase {
    const char* Text;
    std::vector<std::string> Masks;
  };
  const std::vector<TCase> cases = {
      {" *.c ;; *.h ", {"*.c", "*.h"}},
      {"a[;]b;c", {"a[;]b", "c"}},
      {"\t*.c\r\n;\x01*.h;", {"*.c", "*.h"}},
      {"[!;x];;", {"[!;x]"}},
      {"a[;", {"a[;"}},  // an open class runs to the end
      {"", {}},
      {" ; ; ", {}},
  };
  for (const TCase& c : cases) {
    TVtFileMaskSet set(c.Text);
    EXPECT_EQ(Masks(set), c.Masks) << c.Text;
    TVtStringList list;
    // Present beforehand to show that VtMaskSetToList replaces what the list holds instead of
    // adding to it.
    list.Add("old");
    VtMaskSetToList(c.Text, list);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
    EXPECT_EQ(items, c.Masks) << c.Text;
  }
  EXPECT_EQ(TVtFileMaskSet("*.TXT;Read?me").GetSemiText(), "*.TXT;Read?me");
  // "a;b" is the name here. Only the class in "a[;]b" can take its semicolon, so a split inside
  // the class would lose this match.
  EXPECT_TRUE(VtMatchesMaskSet("a;b", "a[;]b;c"));
}

TEST(FileFiltersMaskSet, MaskSetToListIsOneChange)
{
  TStringList list;
  TChangeCounter counter;
  counter.Attach(list);
  list.Add("old");
  // Discards the notification for "old", which would otherwise be counted together with the call
  // under test.
  counter.Take();
  VtMaskSetToList("*.a;*.b;*.c", list);
  // Removing one line and adding three would notify several times if each step were announced on
  // its own.
  EXPECT_EQ(counter.Take(), Once);
  EXPECT_EQ(list.Count(), 3);
}

TEST(FileFiltersMaskSet, MatchesWhenAnyMaskMatches)
{
  // A set without masks matches nothing, unlike "*". "README" passes "*.;*.c" through its first
  // mask, which takes names without a dot.
  struct TCase {
    const char* Text;
    std::string Name;
    bool Expected;
  };
  const std::vector<TCase> cases = {
      {"*.txt;*.log", "a.LOG", true},  {"*.txt;*.log", "a.doc", false}, {"*.txt;*.log", "", false},
      {"", "a.txt", false},            {"Makefile;*.mk", "rules.MK", true}, {"*.;*.c", "README", true},
      {"a*;*.[ch]", "x.h", true},      {"a*;*.[ch]", "x.o", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TVtFileMaskSet(c.Text).Matches(c.Name), c.Expected) << c.Text << " / " << c.Name;
    EXPECT_EQ(VtMatchesMaskSet(c.Name, c.Text), c.Expected) << c.Text << " / " << c.Name;
  }
}

TEST(FileFiltersMaskSet, EditingNotifiesOnce)
{
  TVtFileMaskSet set;
  TChangeCounter counter;
  counter.Attach(set);

  set.Clear();  // empty: nothing to tell
  EXPECT_EQ(counter.Take(), None);
  // Add returns the index of the new mask, so the third one further down gets 2.
  EXPECT_EQ(set.Add("*.c"), 0);
  EXPECT_EQ(counter.Take(), Once);
  set.Insert(0, "*.h");
  EXPECT_EQ(counter.Take(), Once);
  EXPECT_EQ(set.Add("x"), 2);
  counter.Take();
  EXPECT_EQ(Masks(set), (std::vector<std::string>{"*.h", "*.c", "x"}));
  set.Delete(1);
  EXPECT_EQ(counter.Take(), Once);
  EXPECT_EQ(Masks(set), (std::vector<std::string>{"*.h", "x"}));

  // Editing a member mask tells the set's listeners, with the set as sender.
  set.GetMask(1).SetAsText("*.y");
  EXPECT_EQ(counter.Take(), Once);
  set.GetMask(1).SetAsText("*.y");
  EXPECT_EQ(counter.Take(), None);
  EXPECT_TRUE(set.Matches("a.Y"));

  // Replacing two masks by three is a single change for listeners.
  set.SetSemiText("a;b;c");
  EXPECT_EQ(counter.Take(), Once);
  // Updates nest: the inner EndUpdate must stay silent, and the outer one sends a single
  // notification for both the added mask and the edited member.
  set.BeginUpdate();
  set.Add("d");
  set.BeginUpdate();
  set.GetMask(0).SetAsText("z");
  set.EndUpdate();
  // Reads the count directly instead of through Take, so whatever has been counted stays for the
  // check after the outer EndUpdate.
  EXPECT_EQ(counter.Changed, 0);
  set.EndUpdate();
  EXPECT_EQ(counter.Take(), Once);

  // One mask per line, the last line ended too. Setting exactly this text again is no change.
  EXPECT_EQ(set.GetTextStr(), "z\nb\nc\nd\n");
  set.SetTextStr("z\nb\nc\nd\n");
  EXPECT_EQ(counter.Take(), None);
  // CRLF separates lines as well, and the last line needs no line end.
  set.SetTextStr("*.a\r\n*.b");
  EXPECT_EQ(counter.Take(), Once);
  EXPECT_EQ(set.GetSemiText(), "*.a;*.b");
  // Masks created from lines, like those from semicolon text, leave normalising to the set.
  EXPECT_FALSE(set.GetMask(0).GetNormalize());

  set.Clear();
  EXPECT_EQ(counter.Take(), Once);
  EXPECT_EQ(set.GetCount(), 0);
}

TEST(FileFiltersMaskSet, BadIndexesRaise)
{
  // With a single mask, index 1 is already out of range for Get and Delete. The last check makes
  // sure that the failed edits left the set as it was.
  TVtFileMaskSet set("*.c");
  EXPECT_THROW(set.Get(1), EStringListError);
  EXPECT_THROW(set.GetMask(-1), EStringListError);
  EXPECT_THROW(set.Delete(1), EStringListError);
  EXPECT_THROW(set.Insert(2, "x"), EStringListError);
  EXPECT_EQ(set.GetSemiText(), "*.c");
}

// ---------------------------------------------------------------------------
// Path masks

TEST(FileFiltersPathMask, MatchesAtFolderBoundaries)
{
  struct TCase {
    std::string Text;
    std::string Path;
    bool Expected;
  };
  const std::vector<TCase> cases = {
      {"src/*.c", "/x/src/a.c", true},      {"src/*.c", "src/a.c", true},
      {"src/*.c", "/x/src/d/a.c", false},   {"src/*.c", "/x/mysrc/a.c", false},
      {"src/*.c", "/X/SRC/A.C", true},      {"src/*.c", "src/a.h", false},
      {"src/.../*.c", "/x/src/a.c", true},  {"src/.../*.c", "src/a.c", true},
      {"src/.../*.c", "/x/src/d/e/a.c", true}, {"src/.../*.c", "/x/srcd/a.c", false},
      {"/src/*.c", "/src/a.c", true},       {"/src/*.c", "/x/src/a.c", false},
      {"/src/*.c", "src/a.c", false},       {"/src/*.c", "/x//src/a.c", true},
      {"*.c", "a/b/c.c", true},             {"*.c", "c.c/d", false},
      {"a/.../b/*", "a/b/x", true},         {"a/.../b/*", "/r/a/1/2/b/x", true},
      {"a/.../b/*", "ab/x", false},         {"docs/", "/a/docs/", true},
      {"docs/", "/a/docs", false},          {"s?c/x", "sac/x", true},
      {"s?c/x", "s/c/x", false},            {"*.h; src/*.c", "src/a.c", true},
      {"*.h;src/*.c", "a.h", true},         {"", "a.c", false},
      {"caf" + eNFC + "/*", "/CAF" + eNFD + "/menu", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TVtPathMaskSet(c.Text).Matches(c.Path), c.Expected) << c.Text << " / " << c.Path;
    EXPECT_EQ(VtMatchesPathMaskSet(c.Path, c.Text), c.Expected) << c.Text << " / " << c.Path;
  }
  TVtPathMaskSet set("*.c");
  // Anything prepared for the old mask must go when the text is replaced or cleared, or "a.c"
  // would still match.
  set.SetSemiText("*.h");
  EXPECT_FALSE(set.Matches("a.c"));
  EXPECT_TRUE(set.Matches("a.h"));
  set.Clear();
  EXPECT_FALSE(set.Matches("a.h"));
}

// Plain names and "*" before a plain tail are answered without the
// expression for printable ASCII paths: every answer is the expression's.
TEST(FileFiltersPathMask, PlainMasksAnswerAsTheirExpressions)
{
  // Next to plain tails stand masks where a shortcut could easily differ: a second star, a
  // backslash, a final dot or slash, and characters that have a meaning in expressions.
  const std::vector<std::string> masks = {"*.c",  "*.C",     "*.tar.gz", "Makefile", "*~",    ".git", "*.",
                                          "a.",   "*.cpy*",  "*x\\y",    "*.c++",    "*.(c)", "*|b",  "*.c$",
                                          "*{1}", "*.^",     "*.c/"};
  // Two paths end in line breaks. The engine's "$" accepts a position before a final line feed, so
  // "*.c" takes "x.c\n" as a path mask, while file masks refuse such a name.
  const std::vector<std::string> paths = {
      "a.c",        "/x/y/A.C",     ".c",          "c",          "x\\a.c",     "dir\\sub/a.c", "a.c/d",
      "a.cc",       "ma.c",         "Makefile",    "/p/makefile", "Makefile.x", "a.tar.gz",     "/a.TAR.GZ",
      "x.c\n",      "x.c\r",        "\xE2\x84\xAA.c", "/caf" + eNFC + "/a.c", "a~",   "/.git",       "a.(c)",
      "a|b",        "x.c$",         "x{1}",        "a.^",        "a.c/",        "",             "/",
      "a.b",        "a",            "K.C",         "a/b\\c.c",    "a.c++"};
  for (const std::string& mask : masks) {
    TVtRegExpr expression;
    // Uses the translation with neither option, the meaning a path mask set has; the loop then
    // compares every mask with every path.
    expression.SetExpression(VtPathMaskToRegExpr(mask, false, false));
    for (const std::string& path : paths)
      EXPECT_EQ(VtMatchesPathMaskSet(path, mask), expression.Match(path)) << mask << " / " << path;
  }
  // A set answers for each of its masks in turn, also when asked again.
  for (int round = 0; round < 2; ++round) {
    // The second round passes the same texts again, so an answer or preparation kept from the
    // first one has to be right as well.
    EXPECT_TRUE(VtMatchesPathMaskSet("/x/a.h", "*.c;*.h"));
    EXPECT_FALSE(VtMatchesPathMaskSet("/x/a.hh", "*.c;*.h"));
  }
}

TEST(FileFiltersPathMask, AnchoringAndDeeperPaths)
{
  // "docs" with deeper paths allowed fits "/x/docs/a": the slash after x is the boundary, and the
  // slash after "docs" satisfies the end, so the rest is not looked at. Anchored, the same mask
  // refuses "x/docs".
  struct TCase {
    const char* Mask;
    bool AnchorAtStart;
    bool AllowDeeper;
    const char* Path;
    bool Expected;
  };
  const std::vector<TCase> cases = {
      {"docs", false, true, "/docs", true},   {"docs", false, true, "/docs/a/b", true},
      {"docs", false, true, "/docsx", false}, {"docs", false, true, "/x/docs/a", true},
      {"docs", true, true, "docs", true},     {"docs", true, true, "docs/x", true},
      {"docs", true, true, "x/docs", false},  {"docs", true, false, "docs/x", false},
      {"/a/b", true, true, "/a/b/c", true},   {"/a/b", true, true, "/x/a/b", false},
  };
  // One object serves all rows, so each SetExpression has to replace the previous expression
  // completely.
  TVtRegExpr regExpr;
  for (const TCase& c : cases) {
    regExpr.SetExpression(VtPathMaskToRegExpr(c.Mask, c.AnchorAtStart, c.AllowDeeper));
    EXPECT_EQ(regExpr.Match(c.Path), c.Expected) << c.Mask << " / " << c.Path;
  }
}

}  // namespace
