/*
 * Checks a regular expression engine stage by stage, from the parsed tree through the compiled
 * state table to the tokens found in a line. Data runs from a list of TREDef through ParseRE and
 * GenerateREStateTable into a TREStateTable, which a TREParser walks after Init, SetInputStrW and
 * repeated calls of Match. The helpers at the top turn trees, sets, tokens and lists into short
 * text or comparable values, so that expectations can be written as literals and failures can be
 * read. Further tests hold the engine to its complexity caps and to linear matching, compare it
 * with a slower reference matcher on random input, and exercise the cache of compiled tables.
 */
#include "TextRegex.h"

#include "DvJobs.h"
#include "VtCRC.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

// Printable ASCII stands for itself and the rest becomes four hex digits, so U+00E9 gives \x00E9.
// The space (32) falls on the hex side, which keeps it visible in expected strings and failure
// messages.
std::string TextRegexCharText(char16_t Ch)
{
  if (Ch > 32 && Ch < 127)
    return std::string(1, static_cast<char>(Ch));
  static const char digits[] = "0123456789ABCDEF";
  return std::string("\\x") + digits[(Ch >> 12) & 15] + digits[(Ch >> 8) & 15] + digits[(Ch >> 4) & 15] + digits[Ch & 15];
}

// A set as "a" for one character, "[a-c x]" for several, "[^...]" when it
// holds more than half of all characters.
std::string TextRegexSetText(const TVtCharSet& Set)
{
  if (Set.Count() == 1)
    return TextRegexCharText(Set.Items(0));
  // Printing the smaller side keeps the text short. The full set has 65536 members, so it counts
  // as negated, its complement is empty and the result is "[^]".
  const bool negated = Set.Count() > 32768;
  const TVtCharSet chars = negated ? -Set : Set;
  std::string out = negated ? "[^" : "[";
  const auto& c = chars.Chars();
  // Joins neighbouring codes into runs, which relies on Chars() being in ascending order. For *,
  // +, ?, a the first run covers * and +, and the text is "[*-+?a]"; a run of just two still gets
  // a dash.
  for (std::size_t i = 0; i < c.size();) {
    std::size_t j = i;
    while (j + 1 < c.size() && c[j + 1] == c[j] + 1)
      ++j;
    out += TextRegexCharText(c[i]);
    if (j > i)
      out += "-" + TextRegexCharText(c[j]);
    i = j + 1;
  }
  return out + "]";
}

// Writes the tree in prefix form by recursion, left operand first. A negative index means that
// there is no node and prints as "()". A mark prints its kind and its definition number, such as
// "end0" or "la7".
std::string TextRegexNodeText(const TRETree& Tree, int N)
{
  if (N < 0)
    return "()";
  const TRETreeNode& node = Tree.Node(N);
  switch (node.Kind) {
    case rnkAlternative: return "alt(" + TextRegexNodeText(Tree, node.A) + "," + TextRegexNodeText(Tree, node.B) + ")";
    case rnkConcat: return "cat(" + TextRegexNodeText(Tree, node.A) + "," + TextRegexNodeText(Tree, node.B) + ")";
    case rnkCharSet: return TextRegexSetText(node.CharSet);
    case rnkMark: return (node.B == rmkEnd ? "end" : "la") + std::to_string(node.A);
    case rnkOptional: return "opt(" + TextRegexNodeText(Tree, node.A) + ")";
    case rnkStar: return "star(" + TextRegexNodeText(Tree, node.A) + ")";
  }
  return "?";
}

// The expression's own tree, without the end and lookahead marks the parser
// wraps every root in.
std::string TextRegexTreeText(const TREDef& Def, bool* Anchored = nullptr)
{
  TRETree tree;
  // ParseRE reports failure through its returned text, and an empty string means success. On an
  // error the function returns before it touches the tree, so Anchored keeps the caller's value.
  const std::string error = ParseRE(Def, &tree);
  if (!error.empty())
    return "error: " + error;
  if (Anchored)
    *Anchored = tree.Anchored;
  // The root has the shape cat(cat(expression, la0), end0), so the expression is two steps down on
  // the A side. These checks are EXPECT and not ASSERT because the fatal form can't be used in a
  // function that returns a value.
  const TRETreeNode& root = tree.Node(tree.Root);
  EXPECT_EQ(root.Kind, rnkConcat);
  EXPECT_EQ(TextRegexNodeText(tree, root.B), "end0");
  const TRETreeNode& inner = tree.Node(root.A);
  EXPECT_EQ(TextRegexNodeText(tree, inner.B), "la0");
  return TextRegexNodeText(tree, inner.A);
}

// One match as the tests compare it: the index of the definition in its list, the position counted
// from 1, and the length in UTF-16 units. The stream operator lets a failed comparison print the
// numbers.
struct TextRegexToken {
  int Item, Index, Length;
  friend bool operator==(const TextRegexToken&, const TextRegexToken&) = default;
  friend std::ostream& operator<<(std::ostream& S, const TextRegexToken& T)
  {
    return S << "(" << T.Item << "," << T.Index << "," << T.Length << ")";
  }
};

// Collects the matches of a line from left to right until Match fails. The parser must already
// have been given its table by Init. The loop can end because empty matches are not reported, so
// each token moves the parser forward.
std::vector<TextRegexToken> TextRegexTokens(TREParser& Parser, std::u16string_view Line)
{
  std::vector<TextRegexToken> tokens;
  Parser.SetInputStrW(Line);
  while (Parser.Match())
    tokens.push_back({Parser.Item(), Parser.Index(), Parser.Length()});
  return tokens;
}

// Compiles the list and returns the first match. The result of Match is ignored on purpose, since
// the fields are meaningful after a failure too: Item is -1, Length is 0 and Index is one past the
// line, so "xab" without a match gives (-1,4,0).
TextRegexToken TextRegexFirst(const TREDefDynArray& Defs, std::u16string_view Line)
{
  TREStateTable table;
  GenerateREStateTable(nullptr, Defs, table);
  TREParser parser;
  parser.Init(&table, static_cast<int>(Defs.size()));
  parser.SetInputStrW(Line);
  parser.Match();
  return {parser.Item(), parser.Index(), parser.Length()};
}

// Compares the tables field by field, including the numbering of the states and the order of the
// ranges. Two tables that accept the same text but number their states differently count as
// different here.
bool TextRegexSameTable(const TREStateTable& A, const TREStateTable& B)
{
  if (A.StateCount() != B.StateCount() || A.EndMarkers() != B.EndMarkers() || A.Lookaheads() != B.Lookaheads())
    return false;
  for (int s = 0; s < A.StateCount(); ++s) {
    const TREState& x = A.State(s);
    const TREState& y = B.State(s);
    if (std::memcmp(x.Next, y.Next, sizeof x.Next) != 0 || x.NextW.size() != y.NextW.size() ||
        x.FirstEnd != y.FirstEnd || x.LastEnd != y.LastEnd || x.FirstLookahead != y.FirstLookahead ||
        x.LastLookahead != y.LastLookahead)
      return false;
    for (std::size_t i = 0; i < x.NextW.size(); ++i)
      if (x.NextW[i].First != y.NextW[i].First || x.NextW[i].Last != y.NextW[i].Last || x.NextW[i].Next != y.NextW[i].Next)
        return false;
  }
  return true;
}

// Used in failure messages: a definition that ignores case gets an i before its opening quote, so
// a failing random list can be typed in again.
std::string TextRegexListText(const TREDefDynArray& Defs)
{
  std::string out;
  for (const TREDef& d : Defs)
    out += (d.IgnoreCase ? "i\"" : "\"") + d.Spec + "\" ";
  return out;
}

std::string TextRegexLineText(std::u16string_view Line)
{
  std::string out;
  for (char16_t ch : Line)
    out += TextRegexCharText(ch);
  return out;
}

// Prefix of the syntax errors that name a position. The messages about caps and the one for an
// empty expression do not carry it.
const std::string TextRegexInvalid = "Invalid regular expression:\n\n";

}  // namespace

// ---------------------------------------------------------------------------
// Parser

TEST(TextRegexParse, ExpressionsBecomeTrees)
{
  // Each case is the ignore-case flag, the expression and its expected tree. A "$" turns into a
  // lookahead mark followed by a carriage return, so "ab$" holds a la0 of its own besides the one
  // that wraps every root. Octal \123 is 64 + 16 + 3 = 83, the letter S, which leaves the 4 of
  // "\1234" as a separate character.
  const std::vector<std::tuple<bool, std::string, std::string>> cases = {
      {false, "ab", "cat(a,b)"},
      {false, "a|b|c", "alt(alt(a,b),c)"},
      {false, "(a)|(b)", "alt(a,b)"},
      {false, "a*", "star(a)"},
      {false, "a+", "cat(a,star(a))"},
      {false, "a?", "opt(a)"},
      {false, "x{2}", "cat(x,x)"},
      {false, "x{3,1}", "cat(cat(x,opt(x)),opt(x))"},  // a reversed pair is swapped
      {false, "x{2,}", "cat(cat(x,x),star(x))"},
      {false, "x{0,}", "star(x)"},
      {false, "x{0,2}", "cat(opt(x),opt(x))"},
      {false, ".", "[^]"},
      {false, "[]a]", "[]a]"},
      {false, "[a-]", "[-a]"},
      {false, "[z-a]", "[a-z]"},
      {false, "[^a]", "[^a]"},
      {false, "[a*+?]", "[*-+?a]"},
      {false, "[\\d_]", "[" + TextRegexSetText(DecimalCharsW() + TVtCharSet(u'_')).substr(1)},
      {false, "[a-\\s]", "[\\x0009\\x000C\\x0020-a]"},
      {false, "\\n", "n"},
      {false, "\\x41", "A"},
      {false, "\\x{41}", "A"},
      {false, "\\101", "A"},
      {false, "\\x", "\\x0000"},
      {false, "\\x4g", "cat(\\x0004,g)"},
      {false, "\\1234", "cat(S,4)"},  // at most three octal digits
      {false, "\\a\\e\\f\\t", "cat(cat(cat(\\x0007,\\x001B),\\x000C),\\x0009)"},
      {false, "\\*", "*"},
      {false, "a^", "cat(a,^)"},
      {false, "ab$", "cat(cat(cat(a,b),la0),\\x000D)"},
      {true, "a", "[Aa]"},
      {true, "[a-c]", "[A-Ca-c]"},
      {true, "[^a]", "[^]"},  // the widening of the complement adds "a" back
      {true, "\\x{e9}", "[\\x00C9\\x00E9]"},
  };
  for (const auto& [ignoreCase, spec, tree] : cases)
    EXPECT_EQ(TextRegexTreeText({ignoreCase, spec}), tree) << spec;

  // Escape classes outside a class are not widened.
  TRETree tree;
  ASSERT_EQ(ParseRE({true, "\\w"}, &tree), "");
  // Root.A drops the end mark and the next A drops the lookahead mark, which leaves the node of
  // the expression itself. Its set is compared directly, because equal sets are what matters and
  // not their printed form.
  EXPECT_EQ(tree.Node(tree.Node(tree.Node(tree.Root).A).A).CharSet, WordCharsW());
  ASSERT_EQ(ParseRE({false, "\\W"}, &tree), "");
  EXPECT_EQ(tree.Node(tree.Node(tree.Node(tree.Root).A).A).CharSet, -WordCharsW());

  // A leading "^" sets the flag and leaves no node in the tree. Anywhere else it is an ordinary
  // character, and the flag, still true from the first call, must come back false.
  bool anchored = false;
  EXPECT_EQ(TextRegexTreeText({false, "^ab"}, &anchored), "cat(a,b)");
  EXPECT_TRUE(anchored);
  EXPECT_EQ(TextRegexTreeText({false, "a^b"}, &anchored), "cat(cat(a,^),b)");
  EXPECT_FALSE(anchored);

  // A repetition uses its operand's node again; every mark carries the
  // definition being parsed.
  tree.Definition = 7;
  ASSERT_EQ(ParseRE({false, "x{3}"}, &tree), "");
  EXPECT_EQ(TextRegexNodeText(tree, tree.Root), "cat(cat(cat(cat(x,x),x),la7),end7)");
  // Nodes are counted once but positions once per use. For x{3} the nodes are x, two joins, the
  // two marks and the two joins that attach them, 7 in all; the positions are three times x plus
  // two marks, 5.
  EXPECT_EQ(tree.NodeCount, 7);
  EXPECT_EQ(tree.PositionCount, 5);
  EXPECT_EQ(tree.Definition, 7);
}

TEST(TextRegexParse, ErrorsNameTheItemAndPosition)
{
  // Reaching the end of the expression is reported as an unexpected character zero. The string is
  // built with a length because a literal "\0" would convert to an empty string.
  const std::string nul(1, '\0');
  // Positions count from 1, and one past the last character means that the expression ended too
  // soon: "(a" has two characters and fails at position 3. A number that breaks a limit is
  // reported where it starts, so "a{1001}" names position 3.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a**", "* not expected at position 3"},
      {"a+?", "? not expected at position 3"},
      {"a{2}{3}", "{ not expected at position 5"},
      {"x{0}", "0 not expected at position 4"},
      {"x{0,0}", "0 not expected at position 6"},
      {"(a", ") expected at position 3"},
      {"(a|b", ") expected at position 5"},
      {"[ab", "] expected at position 4"},
      {"[", "] expected at position 2"},
      {"a{2", "} expected at position 4"},
      {"a{2,3", "} expected at position 6"},
      {"\\x{41", "} expected at position 6"},
      {"\\x{10000}", "} expected at position 8"},
      {"a{", "Decimal digit expected at position 3"},
      {"a{x}", "Decimal digit expected at position 3"},
      {"a{2,x}", "Decimal digit expected at position 5"},
      {"*a", "Character expected at position 1"},
      {"a|+", "Character expected at position 3"},
      {"a\\", "Character expected at position 3"},
      {"[a\\", "Character expected at position 4"},
      {"a|", nul + " not expected at position 3"},
      {"^", nul + " not expected at position 2"},
      {"(", nul + " not expected at position 2"},
      {"|a", "| not expected at position 1"},
      {"()", ") not expected at position 2"},
      {"$", "$ not expected at position 1"},
      {"a)", ") not expected at position 2"},
      {"a$b", "b not expected at position 3"},
      {"a$$", "$ not expected at position 3"},
      {"(a$)", ") expected at position 3"},
      {"a{1001}", "Number up to 1000 expected at position 3"},
      {"a{2,1001}", "Number up to 1000 expected at position 5"},
      {"a{99999999999999999999}", "Number up to 1000 expected at position 3"},
  };
  for (const auto& [spec, text] : cases) {
    // Passing no tree only validates the expression. CheckRESpec has to give the same message for
    // every case.
    EXPECT_EQ(ParseRE({false, spec}, nullptr), TextRegexInvalid + text) << spec;
    EXPECT_EQ(CheckRESpec(spec), TextRegexInvalid + text) << spec;
  }
  EXPECT_EQ(ParseRE({false, ""}, nullptr), "Invalid regular expression");
  // The limit of 1000 repetitions is inclusive.
  EXPECT_EQ(ParseRE({false, "a{1000}"}, nullptr), "");

  // The tree is cleared first.
  TRETree tree;
  // "^abc" leaves the flag set and 9 nodes behind. Parsing "a" into the same tree must give the
  // plain 5: the character, two marks and two joins.
  ASSERT_EQ(ParseRE({false, "^abc"}, &tree), "");
  ASSERT_EQ(ParseRE({false, "a"}, &tree), "");
  EXPECT_FALSE(tree.Anchored);
  EXPECT_EQ(tree.NodeCount, 5);
}

TEST(TextRegexParse, CapsRefuseExpressionsThatWouldGrowPastThem)
{
  // The parentheses alone drive the nesting here, as the expression inside is a single character.
  // 300 levels pass the limit of 256 and 200 stay below it.
  const std::string deep = std::string(300, '(') + "a" + std::string(300, ')');
  EXPECT_EQ(ParseRE({false, deep}, nullptr), "Regular expression too complex: more than 256 nested groups");
  const std::string fine = std::string(200, '(') + "a" + std::string(200, ')');
  EXPECT_EQ(ParseRE({false, fine}, nullptr), "");

  // A repetition of a repetition multiplies positions: refused before its
  // copies are made.
  EXPECT_EQ(ParseRE({false, "(a{1000}){1000}"}, nullptr),
            "Regular expression too complex: more than 8192 positions");
  // Positions multiply: 9 times 1000 is 9000, over 8192, while 8 times 1000 plus the two marks
  // still fits. Adding b{200} brings the sum to 8200 and over the cap again.
  EXPECT_EQ(ParseRE({false, "(a{1000}){9}"}, nullptr), "Regular expression too complex: more than 8192 positions");
  EXPECT_EQ(ParseRE({false, "(a{1000}){8}"}, nullptr), "");
  EXPECT_EQ(ParseRE({false, "(a{1000}){8}b{200}"}, nullptr),
            "Regular expression too complex: more than 8192 positions");
}

// ---------------------------------------------------------------------------
// Compiler and matcher

TEST(TextRegexMatch, DefinitionListsOnInputs)
{
  using D = TREDefDynArray;
  // Each case is a list, a line and the expected first token. Expressions are UTF-8 and lines are
  // UTF-16, so lengths count UTF-16 units. At the end of a line "$" matches without adding to the
  // length, so "ab$" on "ab" gives 2. For "x*y" on "xxxz" the path runs over all three x without
  // finding its y, and the match falls back to the single x of the other definition.
  const std::vector<std::tuple<D, std::u16string, TextRegexToken>> cases = {
      {D{{false, "a"}, {false, "ab"}}, u"abc", {1, 1, 2}},        // the longest
      {D{{false, "ab"}, {false, "[a-z]b"}}, u"ab", {0, 1, 2}},    // a tie goes to the first listed
      {D{{false, "b"}, {false, "abc"}}, u"xabc", {1, 2, 3}},      // the leftmost first
      {D{{false, "a|b"}}, u"cb", {0, 2, 1}},
      {D{{false, "^ab"}}, u"ab", {0, 1, 2}},
      {D{{false, "^ab"}}, u"xab", {-1, 4, 0}},
      {D{{false, "^ab"}, {false, "b"}}, u"xab", {1, 3, 1}},
      {D{{false, "ab$"}}, u"ab", {0, 1, 2}},                      // the end is not counted
      {D{{false, "ab$"}}, u"abc", {-1, 4, 0}},
      {D{{false, "ab$"}}, u"xab", {0, 2, 2}},
      {D{{false, "a$"}}, u"a\rb", {0, 1, 2}},                     // a carriage return inside is counted
      {D{{false, "x?"}}, u"zxx", {0, 2, 1}},                      // empty matches are never reported
      {D{{false, "x?"}, {false, "y"}}, u"zzy", {1, 3, 1}},
      {D{{false, "[^\\x00-\\x{ffff}]?"}}, u"abc", {-1, 4, 0}},  // only the empty match
      {D{{false, "x*y"}, {false, "x"}}, u"xxxz", {1, 1, 1}},      // longer paths without an end give way
      {D{{false, "\\n"}}, u"n", {0, 1, 1}},
      {D{{false, "\\x41\\x{41}\\101"}}, u"AAA", {0, 1, 3}},
      {D{{false, "[^a]"}}, u"\n", {0, 1, 1}},
      {D{{false, "."}}, u"\r", {0, 1, 1}},
      {D{{false, "[α-ω]+"}}, u"xαβγ", {0, 2, 3}},
      {D{{false, "[^a]+"}}, u"a\U0001F600", {0, 2, 2}},             // a surrogate pair is two units
      {D{{false, ""}, {false, "b"}}, u"ab", {1, 2, 1}},           // an empty definition keeps its index
      {D{{false, "a**"}, {false, "a"}}, u"ba", {1, 2, 1}},        // an invalid one is left out
      {D{{true, "abc"}}, u"xAbC", {0, 2, 3}},
      {D{{true, "[a-c]+"}}, u"ABC", {0, 1, 3}},
      {D{{true, "[^a]"}}, u"a", {0, 1, 1}},
      {D{{true, "é"}}, u"É", {0, 1, 1}},
      {D{{false, "abc"}}, u"xAbC", {-1, 5, 0}},
      {D{{false, "[a-c]+"}}, u"ABC", {-1, 4, 0}},
      {D{{false, "\\d+"}}, u"x١٢", {0, 2, 2}},
      {D{{false, "\\s\\S"}}, u"a\tb", {0, 2, 2}},
  };
  for (const auto& [defs, line, token] : cases)
    EXPECT_EQ(TextRegexFirst(defs, line), token) << defs[0].Spec << " / " << VtUtf16ToUtf8(line);
}

TEST(TextRegexMatch, TokensOfALineAndRestarts)
{
  const TREDefDynArray defs = {{false, "[a-z]+"}, {false, "[0-9]+"}, {false, "\\s+"}, {false, "^#.*"}};
  TREStateTable table;
  GenerateREStateTable(nullptr, defs, table);
  TREParser parser;
  parser.Init(&table, 4);
  // The tokens cover the line without gaps: "ab" at 1, a space at 3, "12" at 4, a space at 6 and
  // "c" at 7.
  EXPECT_THAT(TextRegexTokens(parser, u"ab 12 c"),
              testing::ElementsAre(TextRegexToken{0, 1, 2}, TextRegexToken{2, 3, 1}, TextRegexToken{1, 4, 2},
                                   TextRegexToken{2, 6, 1}, TextRegexToken{0, 7, 1}));
  EXPECT_THAT(TextRegexTokens(parser, u"#x 1"), testing::ElementsAre(TextRegexToken{3, 1, 4}));
  EXPECT_THAT(TextRegexTokens(parser, u""), testing::IsEmpty());

  // A restart inside the line: anchored definitions no longer start.
  parser.SetInputStrW(u"a#x 1");
  // Index 2 is the "#". Only the anchored definition could take it, and that one starts at the
  // first character alone, so the match moves on to the "x" at 3.
  parser.SetInputStrWIndex(2);
  ASSERT_TRUE(parser.Match());
  EXPECT_EQ((TextRegexToken{parser.Item(), parser.Index(), parser.Length()}), (TextRegexToken{0, 3, 1}));
  // Index 0 behaves like the beginning of the line. The token "a" is at 1 with length 1, so the
  // next search would start at 2.
  parser.SetInputStrWIndex(0);
  ASSERT_TRUE(parser.Match());
  EXPECT_EQ(parser.Index(), 1);
  EXPECT_EQ(parser.GetNextInputStrWIndex(), 2);
}

TEST(TextRegexCompile, TablesAreMinimalAndShared)
{
  TREStateTable a, b;
  GenerateREStateTable(nullptr, {{false, "a|b"}}, a);
  GenerateREStateTable(nullptr, {{false, "(a)|(b)"}}, b);
  EXPECT_TRUE(TextRegexSameTable(a, b));
  // Start, start at the first character, and the end.
  EXPECT_EQ(a.StateCount(), 3);
  ASSERT_EQ(a.EndMarkers(), std::vector<std::int32_t>{0});
  // Entries hold the number of the target state plus one, so 3 leads to state 2, the last of the
  // three. SetNextState and GetNextState work with the plain numbers.
  EXPECT_EQ(a.State(0).Next[u'a'], 3);
  // FirstEnd and LastEnd are inclusive indexes into EndMarkers, so 0 and 0 select its one entry,
  // definition 0.
  EXPECT_EQ(a.State(2).FirstEnd, 0);
  EXPECT_EQ(a.State(2).LastEnd, 0);

  // The classic four states of (a|b)*abb, plus the start at the first character.
  GenerateREStateTable(nullptr, {{false, "(a|b)*abb"}}, a);
  EXPECT_EQ(a.StateCount(), 5);
  GenerateREStateTable(nullptr, {{false, "[ab]*a[ab]{6}"}}, a);
  // The table has to remember which of the last seven characters were "a", which takes 2^7 = 128
  // states. The extra one is the start at the first character.
  EXPECT_EQ(a.StateCount(), 128 + 1);

  // Characters from 128 up are kept as coalesced ranges.
  GenerateREStateTable(nullptr, {{false, "[^a]"}}, a);
  ASSERT_EQ(a.State(0).NextW.size(), 1u);
  EXPECT_EQ(a.State(0).NextW[0].First, 128);
  EXPECT_EQ(a.State(0).NextW[0].Last, 0xFFFF);
  int state = 0;
  EXPECT_TRUE(a.GetNextState(state, u'\x4e00'));
  // GetNextState writes the new state into its argument, so it must be set back to the start
  // before the next check.
  state = 0;
  EXPECT_FALSE(a.GetNextState(state, u'a'));

  // Lists without a single expression give a table without states.
  GenerateREStateTable(nullptr, {{false, ""}, {true, ""}}, a);
  EXPECT_TRUE(a.Empty());
  // An invalid definition is not treated like an empty one: the two start states are there, but
  // without an end marker nothing can match.
  GenerateREStateTable(nullptr, {{false, "a**"}}, a);
  EXPECT_EQ(a.StateCount(), 2);
  EXPECT_TRUE(a.EndMarkers().empty());
}

TEST(TextRegexCompile, SetNextStateCoalescesRanges)
{
  TREStateTable table;
  table.AddState();
  table.AddState();
  // Six neighbouring characters with the same target grow into one range, 0x100 to 0x105.
  for (char16_t ch = 0x100; ch <= 0x105; ++ch)
    table.SetNextState(0, ch, 1);
  table.SetNextState(0, 0x107, 1);
  // 0x106 fills the gap but leads elsewhere, so it must not be merged with either side. It also
  // arrives after 0x107, so it has to be inserted between the two ranges.
  table.SetNextState(0, 0x106, 0);
  table.SetNextState(0, u'z', 1);
  const auto& w = table.State(0).NextW;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].First, 0x100);
  EXPECT_EQ(w[0].Last, 0x105);
  EXPECT_EQ(w[1].First, 0x106);
  EXPECT_EQ(w[2].First, 0x107);
  int state = 0;
  EXPECT_TRUE(table.GetNextState(state, 0x106));
  // A target of state 0 is a real transition: the call returns true although the state does not
  // change. Only the return value tells it from a missing one.
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(table.GetNextState(state, u'z'));
  EXPECT_EQ(state, 1);
  EXPECT_FALSE(table.GetNextState(state, 0x108));
}

// ---------------------------------------------------------------------------
// Caps

TEST(TextRegexCaps, HostileExpressionsStopAtACap)
{
  const std::string states = "Regular expression too complex: more than 8192 states";
  // An expression (a|b)*a(a|b){n} needs 2^(n+1) states plus the start at the first character. With
  // n = 12 that is 8193, one over the cap, and with n = 11 it is 4097.
  EXPECT_EQ(CheckRESpec("(a|b)*a(a|b){20}"), states);
  EXPECT_EQ(CheckRESpec("(a|b)*a(a|b){12}"), states);
  EXPECT_EQ(CheckRESpec("(a|b)*a(a|b){11}"), "");
  // Looks as bad but stays small, since a state only has to record how many "a" have been seen so
  // far.
  EXPECT_EQ(CheckRESpec("(.*a){1000}"), "");
  TREStateTable table;
  EXPECT_THROW(GenerateREStateTable(nullptr, {{false, "(a|b)*a(a|b){20}"}}, table), ERECapacityError);
  EXPECT_TRUE(table.Empty());

  // Every hostile list ends, compiled or at a cap, within a generous limit.
  const std::vector<std::string> hostile = {
      "(a|b)*a(a|b){30}", "(.*a.*b.*c){300}", "([ab]*[bc]*[ca]*){500}", "((a|b|c|d|e|f)*x){200}",
      "(\\w|\\W|\\d)*a[^b]{1000}", "(a?){1000}a{1000}", "(((a*)*)*){1000}"};
  for (const std::string& spec : hostile) {
    const auto started = std::chrono::steady_clock::now();
    // Both outcomes are accepted, a finished table or a capacity error. What is tested is the time
    // until one of them.
    try {
      GenerateREStateTable(nullptr, {{false, spec}}, table);
    } catch (const ERECapacityError&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << spec;
  }
}

TEST(TextRegexCaps, AListCanPassACapOnlyTogether)
{
  TREDefDynArray defs;
  for (char c : std::string("abcde")) {
    // Each definition takes 2000 positions plus its two marks and passes alone. All five need
    // 10010 positions, over 8192, and the three left after the two removals need 6006.
    const std::string spec = std::string(1, c) + "{1000}x{1000}";
    EXPECT_EQ(CheckRESpec(spec), "") << spec;
    defs.push_back({false, spec});
  }
  TREStateTableList list;
  try {
    // The call has to throw, so reaching the next line is the failure. The list must still be
    // empty afterwards, as a failed compilation is not cached.
    list.GetItem(nullptr, defs);
    ADD_FAILURE() << "no cap";
  } catch (const ERECapacityError& E) {
    EXPECT_EQ(E.Message(), "Regular expression too complex: more than 8192 positions");
  }
  EXPECT_EQ(list.Count(), 0);
  defs.pop_back();
  defs.pop_back();
  EXPECT_NE(list.GetItem(nullptr, defs), nullptr);
  EXPECT_EQ(list.Count(), 1);
}

// ---------------------------------------------------------------------------
// Linear matching

TEST(TextRegexLinear, ALongLineCostsLinearWork)
{
  const int n = 65536;
  struct TCase {
    TREDefDynArray Defs;
    std::u16string Line;
  };
  std::u16string letters;
  for (int i = 0; i < n; ++i)
    letters += static_cast<char16_t>(u'a' + i % 26);
  // Each case tempts a matcher to run far ahead and then start again one character later. For
  // "[a-z]*X" on 65536 letters that would come to about 65536 * 65536 / 2, over two billion steps.
  const std::vector<TCase> cases = {
      {{{false, "[a-z]*X"}}, letters},                       // no match anywhere
      {{{false, "a"}, {false, "a[^X]*X"}}, std::u16string(n, u'a')},  // a match everywhere, paths to the end
      {{{false, "[a-z]*$"}, {false, "[a-z]*X"}}, letters + u"1"},     // lookaheads without their end
      {{{false, "(ab|[a-z])*ab1"}, {false, "b"}}, letters},
  };
  for (const TCase& c : cases) {
    TREStateTable table;
    GenerateREStateTable(nullptr, c.Defs, table);
    TREParser parser;
    parser.Init(&table, static_cast<int>(c.Defs.size()));
    const auto tokens = TextRegexTokens(parser, c.Line);
    // The budget is four steps per character, 262144 for a line of 65536. It is read before the
    // same parser is used on the short line below.
    EXPECT_LE(parser.Steps(), 4 * static_cast<std::int64_t>(c.Line.size())) << c.Defs[0].Spec;

    // The reference gives the same tokens on a shorter line (it is quadratic).
    const std::u16string shortLine = c.Line.substr(c.Line.size() - 700);
    TREReferenceParser reference;
    reference.Init(&table, static_cast<int>(c.Defs.size()));
    // Both matchers walk the same table, so this compares the way of matching and says nothing
    // about the compiler.
    EXPECT_EQ(TextRegexTokens(parser, shortLine), TextRegexTokens(reference, shortLine)) << c.Defs[0].Spec;
  }
}

// ---------------------------------------------------------------------------
// Properties

namespace {

// Builds random expressions and lines from a fixed seed. Expression, Term and Factor call each
// other like the grammar does, and Depth falls by one with each group, which ends the recursion.
// The syntax produced has to be valid, since a test asserts that every definition parses.
class TextRegexGen {
public:
  explicit TextRegexGen(std::uint32_t Seed) : FRandom(Seed) {}

  // Gives 0 to N - 1, so N must be greater than zero.
  int Below(int N) { return static_cast<int>(FRandom() % static_cast<std::uint32_t>(N)); }

  std::string Expression(int Depth)
  {
    std::string s = Term(Depth);
    for (int i = Below(3); i > 0 && Below(2) == 0; --i)
      s += "|" + Term(Depth);
    return s;
  }

  std::string Definition()
  {
    // One definition in five is anchored and one in five ends in "$". Both are put on from
    // outside, since "^" has its special meaning only in front and "$" is refused in a group or
    // before further text.
    std::string s = Below(5) == 0 ? "^" : "";
    s += Expression(2);
    if (Below(5) == 0)
      s += "$";
    return s;
  }

  std::u16string Line()
  {
    static const char16_t alphabet[] = u"abcAB\r";
    std::u16string line;
    const int n = Below(24);
    // The carriage return is the sixth character and is reachable only in one draw of twenty, and
    // then with a chance of one in six, so it turns up about once in 120 characters.
    for (int i = 0; i < n; ++i)
      line += alphabet[Below(Below(20) == 0 ? 6 : 5)];
    return line;
  }

private:
  std::string Term(int Depth)
  {
    std::string s;
    for (int i = 1 + Below(3); i > 0; --i)
      s += Factor(Depth);
    return s;
  }

  std::string Factor(int Depth)
  {
    static const char* atoms[] = {"a", "b", "c", "A", ".", "[ab]", "[^a]", "[a-c]", "\\w", "[^\\w]", "\\x{62}"};
    // The 11 is the number of atoms and has to change with the list.
    std::string s = Depth > 0 && Below(4) == 0 ? "(" + Expression(Depth - 1) + ")" : atoms[Below(11)];
    // At most one repetition is added, since a second one in a row is a syntax error; values 6 and
    // 7 add none. The upper bounds start at 1 because {0} and {0,0} are refused, while a reversed
    // pair such as {4,2} is allowed and gets swapped.
    switch (Below(8)) {
      case 0: s += "*"; break;
      case 1: s += "+"; break;
      case 2: s += "?"; break;
      case 3: s += "{" + std::to_string(1 + Below(5)) + "}"; break;
      case 4: s += "{" + std::to_string(Below(5)) + "," + std::to_string(1 + Below(5)) + "}"; break;
      case 5: s += "{" + std::to_string(Below(5)) + ",}"; break;
      default: break;
    }
    return s;
  }

  std::mt19937 FRandom;
};

}  // namespace

TEST(TextRegexProperty, TableAndReferenceAgreeOnEveryToken)
{
#ifdef DV_SANITIZED_TESTS
  const int lists = 40;
#else
  const int lists = 150;
#endif
  TextRegexGen gen(20251217);
  for (int l = 0; l < lists; ++l) {
    TREDefDynArray defs;
    for (int d = 1 + gen.Below(4); d > 0; --d) {
      defs.push_back({gen.Below(3) == 0, gen.Definition()});
      ASSERT_EQ(ParseRE(defs.back(), nullptr), "") << defs.back().Spec;
    }
    TREStateTable table;
    try {
      GenerateREStateTable(nullptr, defs, table);
    } catch (const ERECapacityError&) {
      // A list that hits a cap has no table to compare, so it is skipped and the generator goes on
      // with the next one.
      continue;
    }
    TREParser parser;
    parser.Init(&table, static_cast<int>(defs.size()));
    TREReferenceParser reference;
    reference.Init(&table, static_cast<int>(defs.size()));
    for (int k = 0; k < 25; ++k) {
      const std::u16string line = gen.Line();
      ASSERT_EQ(TextRegexTokens(parser, line), TextRegexTokens(reference, line))
          << TextRegexListText(defs) << " on " << TextRegexLineText(line);
      // Restarts at any index agree too (the memory of the line is kept).
      const int at = 1 + gen.Below(static_cast<int>(line.size()) + 2);
      parser.SetInputStrWIndex(at);
      // The reference gets the line anew, while the parser restarts on what it kept from the scan
      // above. Leftover memory that changed a result would show up in the next four checks.
      reference.SetInputStrW(line);
      reference.SetInputStrWIndex(at);
      ASSERT_EQ(parser.Match(), reference.Match());
      ASSERT_EQ(parser.Item(), reference.Item());
      ASSERT_EQ(parser.Index(), reference.Index());
      ASSERT_EQ(parser.Length(), reference.Length());
    }
  }
}

TEST(TextRegexProperty, RandomListsEndAtACapWithinATimeLimit)
{
#ifdef DV_SANITIZED_TESTS
  const int lists = 5;
#else
  const int lists = 20;
#endif
  TextRegexGen gen(4711);
  for (int l = 0; l < lists; ++l) {
    TREDefDynArray defs;
    // The lower bound lies between 200 and 999, within the limit of 1000 for a single number. The
    // open end adds a star on top of the copies.
    for (int d = 0; d < 6; ++d)
      defs.push_back({false, "(" + gen.Expression(2) + "){" + std::to_string(200 + gen.Below(800)) + ",}"});
    const auto started = std::chrono::steady_clock::now();
    TREStateTable table;
    try {
      GenerateREStateTable(nullptr, defs, table);
    } catch (const ERECapacityError&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << defs[0].Spec;
  }
}

// ---------------------------------------------------------------------------
// Cache

TEST(TextRegexCache, KeyIsTheCrcOfTheList)
{
  // Each definition adds one byte for its flag and then its text: 1 and "ab", 0 and nothing, 0 and
  // "c". The empty one counts as 0 although its flag is set, since case means nothing there. The
  // zero bytes are appended one at a time because a string literal would end at the first.
  std::string bytes;
  bytes += '\1';
  bytes += "ab";
  bytes += '\0';
  bytes += '\0';
  bytes += "c";
  EXPECT_EQ(REDefListCrc({{true, "ab"}, {true, ""}, {false, "c"}}), CRC32Bit(bytes));
}

TEST(TextRegexCache, TwoThreadsGetOneTableCompiledOnce)
{
  TREStateTableList list;
  const TREDefDynArray defs = {{false, "[a-z_][a-z0-9_]*"}, {false, "[0-9]+"}, {true, "begin|end"}};
  std::atomic<int> ready{0};
  const TREStateTable* tables[2] = {};
  std::vector<std::thread> threads;
  // The number t is captured by value because the loop changes it. Everything else is captured by
  // reference and outlives the threads, which are joined below.
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      // Spins until both threads are here, so that the two calls of GetItem overlap as far as
      // possible.
      while (ready < 2) {
      }
      tables[t] = list.GetItem(nullptr, defs);
      TREParser parser;
      parser.Init(tables[t], 3);
      parser.SetInputStrW(u"BEGIN x1 42");
      EXPECT_TRUE(parser.Match());
      // "BEGIN" can only come from the third definition, since the first one takes lower case
      // alone.
      EXPECT_EQ(parser.Item(), 2);
    });
  // Each thread writes its own element of tables, and the join makes both visible here before they
  // are compared.
  for (auto& t : threads)
    t.join();
  EXPECT_NE(tables[0], nullptr);
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(list.CompileCount(), 1);
  EXPECT_EQ(list.Count(), 1);
}

TEST(TextRegexCache, ListsSharingAKeyGetTablesOfTheirOwn)
{
  // The constant function gives every list the key 42, so only a comparison of the definitions
  // themselves can keep them apart. Lists a and c differ in nothing but the ignore-case flag.
  TREStateTableList list([](const TREDefDynArray&) { return 42u; });
  const TREDefDynArray a = {{false, "a"}}, b = {{false, "b"}}, c = {{true, "a"}};
  const TREStateTable* ta = list.GetItem(nullptr, a);
  const TREStateTable* tb = list.GetItem(nullptr, b);
  const TREStateTable* tc = list.GetItem(nullptr, c);
  EXPECT_NE(ta, tb);
  EXPECT_NE(ta, tc);
  // Looking the lists up again returns the earlier pointers and compiles nothing, which is why the
  // count below stays at 3.
  EXPECT_EQ(list.GetItem(nullptr, b), tb);
  EXPECT_EQ(list.GetItem(nullptr, a), ta);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.CompileCount(), 3);
  TREParser parser;
  parser.Init(tb, 1);
  parser.SetInputStrW(u"ab");
  ASSERT_TRUE(parser.Match());
  // Finding "b" at 2 shows that the table really belongs to list b; the table of list a would have
  // matched at 1.
  EXPECT_EQ(parser.Index(), 2);
}

TEST(TextRegexCache, ACancelledCompilationCachesNothing)
{
  auto context = std::make_unique<TJobContext>(nullptr);
  auto* job = context->MakeJob<TJob>();
  // Cancelled before the compilation begins, so GetItem has to notice it and throw instead of
  // returning a table.
  job->Cancel();
  TREStateTableList list;
  const TREDefDynArray defs = {{false, "abc"}};
  EXPECT_THROW(list.GetItem(job, defs), EJobCancelled);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(list.GetItem(nullptr, defs), nullptr);
  EXPECT_EQ(list.Count(), 1);
  // The cancelled attempt counts as a compilation, so there are two although one table is stored.
  EXPECT_EQ(list.CompileCount(), 2);
  context->Cancel();
  context->WaitFor();
}

TEST(TextRegexCache, TheProcessCacheServesMatchers)
{
  const TREDefDynArray defs = {{false, "TextRegexCache"}, {false, "[0-9]+"}};
  TREParser first, second;
  // This form of Init takes the definitions and gets the table from the process-wide list, so two
  // matchers with equal definitions share one table.
  first.Init(nullptr, defs);
  second.Init(nullptr, defs);
  EXPECT_EQ(first.Table(), second.Table());
  EXPECT_EQ(first.Table(), REStateTableList().GetItem(nullptr, defs));
  second.SetInputStrW(u"x 12");
  ASSERT_TRUE(second.Match());
  EXPECT_EQ(second.Item(), 1);
}
