#include "VtRegExpr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(RegExpr, DefaultOptions)
{
  TVtRegExpr re;
  EXPECT_TRUE(re.GetIgnoreCase());
  re.SetExpression("abc");
  EXPECT_TRUE(re.Match("xABC"));
  EXPECT_EQ(re.GetMatchStrIndex(), 2);
  re.SetIgnoreCase(false);
  EXPECT_FALSE(re.Match("xABC"));
  re.SetIgnoreCase(true);

  // Case folding reaches beyond ASCII.
  re.SetExpression("\xC3\xA9t\xC3\xA9");  // "été"
  EXPECT_TRUE(re.Match("\xC3\x89T\xC3\x89"));

  // Dot matches every newline.
  re.SetExpression("a.b");
  EXPECT_TRUE(re.Match("a\nb"));
  EXPECT_FALSE(re.Match("a\r\nb"));  // two characters between
  re.SetExpression("a..b");
  EXPECT_TRUE(re.Match("a\r\nb"));

  // Every Unicode line break is a newline; "^" and "$" stay single-line
  // unless the expression asks for multi-line mode.
  re.SetExpression("a$");
  EXPECT_TRUE(re.Match("a\xE2\x80\xA8"));  // line separator
  EXPECT_TRUE(re.Match("a\r\n"));
  re.SetExpression("^b");
  EXPECT_FALSE(re.Match("a\x0B" "b"));
  re.SetExpression("(?m)^b");
  EXPECT_TRUE(re.Match("a\x0B" "b"));
  EXPECT_TRUE(re.Match("a\xC2\x85" "b"));  // next line
  EXPECT_EQ(re.GetMatchStrIndex(), 4);
}

TEST(RegExpr, EmptyMatchesAdvanceByWholeCharacters)
{
  struct TCase {
    std::string Subject;
    std::vector<int> Positions;  // of the empty matches of "x*", 1-based bytes
  };
  const std::vector<TCase> cases = {
      {"a\xC3\xA9", {1, 2, 4}},                  // é takes two bytes
      {"\xE2\x82\xAC" "b", {1, 4, 5}},           // € three
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {1, 5, 9}},  // two emoji, four each
      {"", {1}},
  };
  for (const auto& c : cases) {
    TVtRegExpr re;
    re.SetExpression("x*");
    std::vector<int> found;
    for (bool ok = re.Match(c.Subject); ok; ok = re.MatchNext(0)) {
      EXPECT_EQ(re.GetMatchStrLen(), 0);
      found.push_back(re.GetMatchStrIndex());
    }
    EXPECT_EQ(found, c.Positions) << c.Subject;
    EXPECT_EQ(re.GetMatchStrIndex(), 0);
    EXPECT_EQ(re.GetMatchStrLen(), 0);
  }
}

TEST(RegExpr, StartPositions)
{
  TVtRegExpr re;
  re.SetExpression("b|$");
  const std::string s = "ab\xC3\xA9";  // 4 bytes
  ASSERT_TRUE(re.Match(s, 1));
  EXPECT_EQ(re.GetMatchStrIndex(), 2);
  EXPECT_EQ(re.GetNextInputStrIndex(), 3);
  // Continue after the match, and from an explicit position.
  ASSERT_TRUE(re.MatchNext(0));
  EXPECT_EQ(re.GetMatchStrIndex(), 5);
  EXPECT_EQ(re.GetMatchStrLen(), 0);
  ASSERT_TRUE(re.MatchNext(2));
  EXPECT_EQ(re.GetMatchStrIndex(), 2);

  // Length + 1 still finds the empty match at the end; Length + 2 nothing.
  EXPECT_TRUE(re.Match(s, 5));
  EXPECT_EQ(re.GetMatchStrIndex(), 5);
  EXPECT_FALSE(re.Match(s, 6));
  EXPECT_EQ(re.GetMatchStrIndex(), 0);
  EXPECT_FALSE(re.MatchNext(0));

  // A start inside a character finds nothing, quietly.
  EXPECT_FALSE(re.Match(s, 4));

  // Setting the subject clears the match and restarts at 1.
  ASSERT_TRUE(re.Match(s, 3));
  re.SetInputStr("bb");
  EXPECT_EQ(re.GetMatchStrIndex(), 0);
  EXPECT_EQ(re.GetSubStr(0), "");
  ASSERT_TRUE(re.MatchNext(0));
  EXPECT_EQ(re.GetMatchStrIndex(), 1);
}

// A part of the subject is searched as if it were all of it, with positions
// in the whole subject.
TEST(RegExpr, SearchInAPart)
{
  TVtRegExpr re;
  re.SetExpression("^(b+)$|(?<=a)c");
  re.SetInputStr("abb\nac\nbb");
  re.SetInputPart(2, 4);  // "bb": anchored at both of its ends
  ASSERT_TRUE(re.MatchNext(2));
  EXPECT_EQ(re.GetMatchStrIndex(), 2);
  EXPECT_EQ(re.GetMatchStrLen(), 2);
  EXPECT_EQ(re.GetSubStr(1), "bb");
  EXPECT_EQ(re.Substitute("<$1>"), "<bb>");
  EXPECT_FALSE(re.MatchNext(0));
  // The look-behind does not see the "a" before the part.
  re.SetInputPart(6, 7);
  EXPECT_FALSE(re.MatchNext(6));
  // MatchNext(0) starts at the part; a start outside it finds nothing.
  re.SetInputPart(5, 7);
  ASSERT_TRUE(re.MatchNext(0));
  EXPECT_EQ(re.GetMatchStrIndex(), 6);
  EXPECT_FALSE(re.MatchNext(1));
  // Setting the subject searches all of it again.
  re.SetInputStr("bb");
  EXPECT_TRUE(re.MatchNext(1));

  // A valid part of an invalid subject is searched; a part that ends inside
  // a character or holds an invalid byte is not.
  struct TPart {
    const char* Subject;
    bool SubjectValid;
    int From, To;
    bool Found;
  };
  const TPart parts[] = {
      {"a\xFF\nb\xC3\xA9", false, 4, 7, true},
      {"a\xFF\nb\xC3\xA9", false, 1, 3, false},
      {"b\xC3\xA9", true, 1, 3, false},
      {"b\xC3\xA9", true, 2, 4, true},
  };
  re.SetExpression(".");
  for (const TPart& p : parts) {
    re.SetInputStr(p.Subject);
    EXPECT_EQ(re.InputIsValid(), p.SubjectValid);
    re.SetInputPart(p.From, p.To);
    EXPECT_EQ(re.MatchNext(0), p.Found) << testing::PrintToString(p.Subject) << " " << p.From << "-" << p.To;
  }
}

TEST(RegExpr, RequiredChar)
{
  const std::vector<std::pair<std::string, int>> cases = {
      {"\\d{4}-\\d", '-'},  // the one character every match holds
      {",x", ','},            // the first
      {"ab", -1},             // letters may match their other case
      {"a|b,", -1},           // not in every alternative
  };
  for (const auto& [expression, required] : cases) {
    TVtRegExpr re;
    re.SetExpression(expression);
    EXPECT_EQ(re.RequiredChar(), required) << expression;
  }
}

TEST(RegExpr, TakeInputStrHandsTheSubjectBack)
{
  TVtRegExpr re;
  re.SetExpression("b");
  ASSERT_TRUE(re.Match("abc"));
  EXPECT_EQ(re.TakeInputStr(), "abc");
  EXPECT_EQ(re.GetInputStr(), "");
  EXPECT_EQ(re.GetMatchStrIndex(), 0);
  EXPECT_FALSE(re.MatchNext(1));
}

TEST(RegExpr, InvalidUtf8SubjectFindsNothing)
{
  struct TCase {
    std::string Subject;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"a\x80" "a", false},                   // stray continuation byte
      {"a\xC0\x80" "a", false},               // overlong NUL
      {"a\xC3", false},                       // cut off at the end
      {"a\xE2\x82" "a", false},               // cut off before an ASCII byte
      {"a\xED\xA0\x80" "a", false},           // surrogate
      {"a\xF4\x90\x80\x80" "a", false},       // above U+10FFFF
      {"a\xF5\x80\x80\x80" "a", false},
      {"a\xE0\x9F\xBF" "a", false},           // overlong three-byte form
      {"aaaaaaaaaaaaaaaa\xFF", false},        // after a long ASCII run
      {"a\xF4\x8F\xBF\xBF" "a", true},        // U+10FFFF
      {"a\xEF\xBF\xBF" "a", true},            // U+FFFF
      {std::string("a\0a", 3), true},
  };
  for (const auto& c : cases) {
    TVtRegExpr re;
    re.SetExpression("a");
    EXPECT_EQ(re.Match(c.Subject), c.Valid) << testing::PrintToString(c.Subject);
    if (!c.Valid) {
      EXPECT_EQ(re.GetMatchStrIndex(), 0);
      EXPECT_FALSE(re.MatchNext(2));
    }
  }
}

// The subject check works on blocks of bytes: every faulty sequence must be
// caught at every place relative to the block edges, in ASCII and in
// multi-byte surroundings, and valid characters must pass everywhere.
TEST(RegExpr, Utf8CheckAtEveryOffset)
{
  const std::vector<std::string> invalid = {"\x80", "\xC1\xBF", "\xC3", "\xE2\x82", "\xED\xBF\xBF",
                                            "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                                            "\xE0\x80\x80", "\xC3\xA9\xA9", "\xFF"};
  const std::vector<std::string> valid = {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                          "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
  const std::vector<std::pair<std::string, std::string>> fillers = {{"x", "x"}, {"\xC3\xA9", "\xE2\x82\xAC"}};
  TVtRegExpr re;
  re.SetExpression("x|\\x{E9}");
  for (const auto& [unitA, unitB] : fillers) {
    // Whole filler characters, at least Size bytes.
    auto fill = [&, &unitA = unitA, &unitB = unitB](int Size) {
      std::string text;
      for (int i = 0; text.size() < static_cast<std::size_t>(Size); ++i) text += i % 2 ? unitB : unitA;
      return text;
    };
    for (int before = 0; before < 70; ++before) {
      const std::string head = fill(before), tail = fill(before % 40);
      for (const auto& bad : invalid)
        EXPECT_FALSE(re.Match(head + bad + tail)) << before << " " << testing::PrintToString(bad);
      for (const auto& good : valid) EXPECT_TRUE(re.Match("x" + head + good + tail)) << before;
    }
  }
}

TEST(RegExpr, RunawayBacktrackingStopsWithAnError)
{
  // With the JIT and in the interpreter.
  for (const char* expr : {"(a+)+$", "(*NO_JIT)(a+)+$"}) {
    TVtRegExpr re;
    re.SetExpression(expr);
    ASSERT_TRUE(re.Match("baaa"));
    EXPECT_EQ(re.GetMatchStrIndex(), 2);
    try {
      re.Match(std::string(40, 'a') + "b");
      ADD_FAILURE() << expr << " did not stop";
    } catch (const EVtRegExpr& e) {
      EXPECT_NE(std::string(e.Message()).find("limit"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(re.GetMatchStrIndex(), 0);
  }
}

TEST(RegExpr, LongRepetitionOutgrowsTheDefaultJitStack)
{
  TVtRegExpr re;
  re.SetExpression("(a|bc)*d");
  const std::string s = std::string(200000, 'a') + "d";
  ASSERT_TRUE(re.Match(s));
  EXPECT_EQ(re.GetMatchStrLen(), 200001);
  EXPECT_EQ(re.GetSubStr(1), "a");
}

TEST(RegExpr, Groups)
{
  TVtRegExpr re;
  re.SetExpression("(a)|(b)(c)?");
  ASSERT_TRUE(re.Match("xb"));
  EXPECT_EQ(re.GetSubStrCount(), 2);  // the highest group that took part
  EXPECT_EQ(re.GetSubStr(0), "b");
  EXPECT_EQ(re.GetSubStr(1), "");     // did not take part
  EXPECT_EQ(re.GetSubStr(2), "b");
  EXPECT_EQ(re.GetSubStr(3), "");
  EXPECT_EQ(re.GetSubStr(-1), "");
  EXPECT_EQ(re.GetSubStr(100), "");

  re.SetExpression("(a)");
  ASSERT_TRUE(re.Match("a"));
  EXPECT_EQ(re.GetSubStr(2), "");
  EXPECT_EQ(re.Substitute("$2"), "");
  EXPECT_EQ(re.Substitute("$10"), "a0");

  // After a failed search everything is empty.
  EXPECT_FALSE(re.Match("b"));
  EXPECT_EQ(re.GetSubStr(0), "");
  EXPECT_EQ(re.GetSubStrCount(), 0);
  EXPECT_EQ(re.Substitute("[$0]"), "");
}

TEST(RegExpr, Substitute)
{
  struct TCase {
    std::string Expr, Subject, Pattern, Expected;
  };
  const std::string hw = "-- hello world ++";
  const std::vector<TCase> cases = {
      {"(\\w+) (\\w+)", hw, "$2 $1", "world hello"},
      {"(\\w+) (\\w+)", hw, "\\2-\\1", "world-hello"},
      {"(\\w+) (\\w+)", hw, "$0|$&|\\&|\\0", "hello world|hello world|hello world|hello world"},
      {"(\\w+) (\\w+)", hw, "\\\\ \\$1 $$1", "\\ $1 $1"},
      {"(\\w+) (\\w+)", hw, "a\\nb\\tc\\r", "a\nb\tc\r"},
      {"(\\w+) (\\w+)", hw, "[$3][\\9]", "[][]"},
      {"(\\w+) (\\w+)", hw, "$12 $21 $02", "hello2 world1 world"},
      {"(\\w+) (\\w+)", hw, "${2}${12}${1}", "worldhello"},
      {"(\\w+) (\\w+)", hw, "$`|$'|\\`|\\'|$_", "-- | ++|-- | ++|" + hw},
      {"(\\w+) (\\w+)", hw, "$+ \\+", "world world"},
      {"(\\w+) (\\w+)", hw, "\\U1 \\u2", "HELLO WORLD"},
      {"(\\w+) (\\w+)", hw, "end$", "end$"},
      {"(\\w+) (\\w+)", hw, "end\\", "end\\"},
      {"(\\w+) (\\w+)", hw, "$x \\q \\_ ${ ${} \\g \\g<1 \\Ux", "$x \\q \\_ ${ ${} \\g \\g<1 \\Ux"},
      {"(?<first>\\w+) (?<second>\\w+)", hw, "${second} ${first}", "world hello"},
      {"(?<first>\\w+) (?<second>\\w+)", hw, "\\g<second>\\g<first>", "worldhello"},
      {"(?<first>\\w+) (?<second>\\w+)", hw, "[\\g<nope>][${nope}]", "[][]"},
      {"(a)|(b)", "b", "[$1][$2][$+]", "[][b][b]"},
      {"(a)|(b)", "a", "[$1][$2][$+]", "[a][][a]"},
      {"(.+)", "\xC3\xA9lan DON'T stop-now", "\\U1", "\xC3\x89LAN DON'T STOP-NOW"},
      {"(.+)", "\xC3\xA9lan DON'T stop-now", "\\l1", "\xC3\xA9lan don't stop-now"},
      {"(.+)", "\xC3\xA9lan DON'T stop-now", "\\F1", "\xC3\x89lan don't stop-now"},
      {"(.+)", "\xC3\xA9lan DON'T stop-now", "\\i1", "\xC3\x89lan Don't Stop-Now"},
      {"(.+)", "\"two\" words_here", "\\F1|\\I1", "\"Two\" words_here|\"Two\" Words_Here"},
      {"(.+)", "stra\xC3\x9F" "e", "\\U1", "STRASSE"},
  };
  for (const auto& c : cases) {
    TVtRegExpr re;
    re.SetExpression(c.Expr);
    ASSERT_TRUE(re.Match(c.Subject)) << c.Expr;
    EXPECT_EQ(re.Substitute(c.Pattern), c.Expected) << c.Expr << " with " << c.Pattern;
  }
}

TEST(RegExpr, ErrorsAndValidate)
{
  TVtRegExpr re;
  EXPECT_THROW(re.Match("a"), EVtRegExpr);
  EXPECT_EQ(re.Validate().rfind("Invalid regular expression:\n\n", 0), 0u);

  // Errors show on the first search, not when the expression is set.
  re.SetExpression("ab(c");
  try {
    re.Match("abc");
    ADD_FAILURE();
  } catch (const EVtRegExpr& e) {
    EXPECT_NE(std::string(e.Message()).find("offset 4"), std::string::npos) << e.Message();
    EXPECT_NE(std::string(e.Message()).find("missing closing parenthesis"), std::string::npos) << e.Message();
  }
  const std::string message = re.Validate();
  EXPECT_EQ(message.rfind("Invalid regular expression:\n\n", 0), 0u);
  EXPECT_NE(message.find("offset 4"), std::string::npos) << message;

  re.SetExpression("ab(c)");
  EXPECT_EQ(re.Validate(), "");
  EXPECT_TRUE(re.Match("abc"));
  EXPECT_EQ(re.GetSubStr(1), "c");

  EXPECT_TRUE(VtIsRegExprMatch("B+", "abbc"));
  EXPECT_FALSE(VtIsRegExprMatch("d", "abbc"));
  EXPECT_THROW(VtIsRegExprMatch("[", "abbc"), EVtRegExpr);
}

TEST(RegExpr, EscapeMetaChars)
{
  struct TCase {
    std::string Text, Escaped;
  };
  const std::vector<TCase> cases = {
      {"a.b*c", "a\\.b\\*c"},
      {"$()*+.?[\\]^{|}", "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}"},
      {"a-b c#/", "a-b c#/"},
      {std::string("a\0b", 3), "a\\0b"},
      {std::string("a\0" "1", 3), "a\\0001"},  // "\01" would read as octal 1
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VtEscapeMetaChars(c.Text), c.Escaped);
    if (c.Text.empty()) continue;
    // The escaped text finds the text literally and only that.
    TVtRegExpr re;
    re.SetExpression(VtEscapeMetaChars(c.Text));
    ASSERT_TRUE(re.Match("<" + c.Text + ">")) << c.Escaped;
    EXPECT_EQ(re.GetMatchStrIndex(), 2);
    EXPECT_EQ(re.GetMatchStrLen(), static_cast<int>(c.Text.size()));
  }
  EXPECT_FALSE(VtIsRegExprMatch(VtEscapeMetaChars("a.b"), "axb"));
}

TEST(RegExpr, PositionConversions)
{
  const std::string e = "\xC3\xA9";                  // é: 2 bytes, 1 unit
  const std::string euro = "\xE2\x82\xAC";           // €: 3 bytes, 1 unit
  const std::string smile = "\xF0\x9F\x98\x80";      // U+1F600: 4 bytes, 2 units
  EXPECT_EQ(VtStrToWideIndex(e + "a", 3), 2);
  EXPECT_EQ(VtWideToStrIndex(u"\u00E9a", 2), 3);

  // Every character boundary of a mixed text converts both ways.
  const std::string s = "a" + e + euro + smile + "b";
  const std::u16string w = u"a\u00E9\u20AC\U0001F600b";
  const std::vector<std::pair<int, int>> boundaries = {{1, 1}, {2, 2}, {4, 3}, {7, 4}, {11, 6}, {12, 7}};
  for (const auto& [bytePos, widePos] : boundaries) {
    EXPECT_EQ(VtStrToWideIndex(s, bytePos), widePos) << bytePos;
    EXPECT_EQ(VtWideToStrIndex(w, widePos), bytePos) << widePos;
  }
  EXPECT_EQ(VtStrToWideLen(s, 7, 4), 2);
  EXPECT_EQ(VtStrToWideLen(s, 2, 9), 4);
  EXPECT_EQ(VtStrToWideLen(s, 12, 0), 0);
  EXPECT_EQ(Utf8ToWideLen(s, 4, 12), 5);
  EXPECT_EQ(WideToUtf8Index(w, 3, 6), 8);
  // A position inside a surrogate pair counts the whole pair.
  EXPECT_EQ(VtWideToStrIndex(w, 5), 11);
  // Walks stop at the end of the text.
  EXPECT_EQ(VtStrToWideIndex(s, 100), 7);
  EXPECT_EQ(VtWideToStrIndex(w, 100), 12);
  EXPECT_EQ(VtWideToStrIndex(u"\xD83D", 2), 5);  // a lone surrogate at the end
}

}  // namespace

// Without machine code the interpreter finds the same matches, groups and
// limit errors.
TEST(RegExpr, WithoutJitTheSameMatchesAreFound)
{
  struct TCase {
    const char* Expression;
    const char* Subject;
    int Start;
  };
  const TCase cases[] = {
      {"^.*\\.txt$", "dir/Name.TXT", 1},         {"(a+)(b*)c", "xxaabbbc", 1}, {"\\bword\\b", "a word here", 3},
      {"^(?:[^/]*/)*[^/]*\\.c$", "src/x/y.c", 1}, {"é+", "aÉéé", 1},         {"x?", "abc", 2},
      {"(?<n>\\d+)-\\k<n>", "12-12 3-4", 1},     {"nothing", "else", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    TVtRegExpr jit, plain;
    plain.SetJit(false);
    jit.SetExpression(c.Expression);
    plain.SetExpression(c.Expression);
    const bool found = jit.Match(c.Subject, c.Start);
    ASSERT_EQ(plain.Match(c.Subject, c.Start), found);
    EXPECT_EQ(plain.GetMatchStrIndex(), jit.GetMatchStrIndex());
    EXPECT_EQ(plain.GetMatchStrLen(), jit.GetMatchStrLen());
    ASSERT_EQ(plain.GetSubStrCount(), jit.GetSubStrCount());
    for (int i = 0; i <= jit.GetSubStrCount(); ++i) EXPECT_EQ(plain.GetSubStr(i), jit.GetSubStr(i));
  }
  // The backtracking limit holds without machine code too.
  TVtRegExpr runaway;
  runaway.SetJit(false);
  runaway.SetExpression("(a+)+$");
  EXPECT_THROW(runaway.Match(std::string(40, 'a') + "b"), EVtRegExpr);
}
