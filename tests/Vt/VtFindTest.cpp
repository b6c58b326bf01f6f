/*
 * Checks TVtFind, which turns a plain text or an expression plus its options into a regular
 * expression and searches an input with it. The tests set a definition, an input and a start, call
 * Match forward or backward, and read where the match lies; positions count from 1, in UTF-8 bytes
 * or in UTF-16 units, and 0 means no match. For whole streams, MatchLines is held against a simple
 * search that treats each line as an input of its own, and both must report the same line numbers
 * and texts.
 */
#include "VtFind.h"
#include "VtStreams.h"
#include "../TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the text first and lets the options default to off, unlike the order in TVtFindDef.
TVtFindDef Def(std::string Text, bool IsRegExp = false, bool WholeWords = false, bool CaseSensitive = false)
{
  // The braces follow the member order of TVtFindDef: case, text, expression, whole words.
  // Swapping two of the flags would still compile and quietly change what the tests search for.
  return {CaseSensitive, std::move(Text), IsRegExp, WholeWords};
}

// The byte positions of all matches, continuing forward after each.
std::vector<int> AllForward(TVtFind& Find)
{
  // The input must be set before the call; the start is put back to 1 here, so earlier searches do
  // not matter.
  std::vector<int> found;
  Find.SetInputStrIndex(1);
  while (Find.Match(true)) {
    found.push_back(Find.GetMatchStrIndex());
    // Match leaves the start alone, so without this step the loop would find the first match for
    // ever.
    Find.SetInputStrIndex(Find.GetNextInputStrIndex());
  }
  return found;
}

TEST(Find, DefinitionAndOptions)
{
  TVtFind find;
  const TVtFindDef initial = find.GetFindDef();
  EXPECT_FALSE(initial.CaseSensitive);
  EXPECT_EQ(initial.FindStr, "");
  EXPECT_FALSE(initial.IsRegExp);
  EXPECT_FALSE(initial.WholeWords);
  EXPECT_EQ(find.GetInputStrIndex(), 1);

  find.SetFindStr("abc");
  find.SetInputStr("xAbc");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 2);
  // An option changed after a search takes effect at the next Match without setting the input
  // again, and a failed search resets the position to 0.
  find.SetCaseSensitive(true);
  EXPECT_FALSE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 0);

  // As plain text the dot stands for itself, so "a.c" is not in "abc". Turning on IsRegExp alone
  // makes the same text match.
  find.SetFindDef(Def("a.c", false, false, true));
  find.SetInputStr("abc");
  EXPECT_FALSE(find.Match(true));
  find.SetIsRegExp(true);
  EXPECT_TRUE(find.Match(true));

  const TVtFindDef def = Def("x+", true, true, true);
  find.SetFindDef(def);
  const TVtFindDef back = find.GetFindDef();
  EXPECT_EQ(back.FindStr, "x+");
  EXPECT_TRUE(back.CaseSensitive && back.IsRegExp && back.WholeWords);
}

TEST(Find, FindReSpec)
{
  // For a plain "a.b" as a whole word the dot is escaped first, then \b is put on both sides, and
  // (*UCP) in front makes \b go by Unicode letters rather than ASCII ones. An empty text stays
  // empty instead of turning into two bare word boundaries.
  struct TCase {
    TVtFindDef Def;
    std::string Spec;
  };
  const std::vector<TCase> cases = {
      {Def("a.b"), "a\\.b"},
      {Def("a.b", false, true), "(*UCP)\\ba\\.b\\b"},
      {Def("a.b", true, true), "a.b"},  // whole words only for plain text
      {Def("", false, true), ""},
  };
  for (const auto& c : cases) {
    TVtFind find;
    find.SetFindDef(c.Def);
    EXPECT_EQ(find.GetFindReSpec(), c.Spec) << c.Def.FindStr;
  }
}

TEST(Find, WholeWordsAndCase)
{
  struct TCase {
    TVtFindDef Def;
    std::string Input;
    // Byte positions. In "cat_cat 2cat cat2 (cat)" only the last "cat" has no word character next
    // to it; the bracket is byte 19, so the match is at 20.
    std::vector<int> Found;
  };
  const std::vector<TCase> cases = {
      {Def("cat", false, true), "a cat.", {3}},
      {Def("cat", false, true), "concatenate", {}},
      {Def("cat", false, false), "concatenate", {4}},
      {Def("caf", false, true), "caf\xC3\xA9", {}},                   // é is a letter
      {Def("caf\xC3\xA9", false, true), "CAF\xC3\x89 caf\xC3\xA9s", {1}},
      {Def("cat", false, true), "cat_cat 2cat cat2 (cat)", {20}},      // underscore and digits join words
      {Def("\xD0\xB4\xD0\xB0", false, true), "\xD0\x94\xD0\x90, \xD0\xB4\xD0\xB0\xD0\xB0", {1}},  // "да"
      {Def("cat", true, true), "concatenate", {4}},                    // no effect on expressions
      {Def("Cat", false, true, true), "cat Cat CAT", {5}},
      {Def("a+b", false, false), "aab a+b", {5}},
  };
  for (const auto& c : cases) {
    TVtFind find;
    find.SetFindDef(c.Def);
    find.SetInputStr(c.Input);
    EXPECT_EQ(AllForward(find), c.Found) << c.Def.FindStr << " in " << c.Input;
  }
}

TEST(Find, ForwardSkipsEmptyMatches)
{
  // In this input a, b and x are bytes 1 to 3, é takes 4 and 5, and the last two x are 6 and 7.
  // "x*" matches emptily at 1 and 2, which is passed over, so the first find is at 3. Going on
  // from 4 has to step over é as a whole to reach 6.
  TVtFind find;
  find.SetFindDef(Def("x*", true));
  find.SetInputStr("abx\xC3\xA9xx");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 3);
  EXPECT_EQ(find.GetMatchStrLen(), 1);
  EXPECT_EQ(find.GetInputStrIndex(), 1);  // searching never moves the start
  EXPECT_EQ(AllForward(find), (std::vector<int>{3, 6}));

  // Only empty matches: nothing is found, and the end is reached.
  find.SetInputStr("ab");
  EXPECT_FALSE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 0);

  // A start of 0 continues after the previous match.
  find.SetFindDef(Def("b"));
  find.SetInputStr("abab");
  find.SetInputStrIndex(1);
  ASSERT_TRUE(find.Match(true));
  find.SetInputStrIndex(0);
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 4);
  // The start is still 0, so this search goes on after the match at 4 and finds nothing.
  EXPECT_FALSE(find.Match(true));
}

TEST(Find, Backward)
{
  // In "xab.ab x.ab" the plain "ab" is at 2, 5 and 10; a past-the-end start is allowed.
  struct TCase {
    TVtFindDef Def;
    // The search returns the last match that begins at or before this position. From 9 the "ab" at
    // 10 is too far on, so 5 is found. From 3 the one at 2 counts although it reaches over the
    // start.
    int Start;
    int Found;  // 0: none
  };
  const std::vector<TCase> cases = {
      {Def("ab"), 12, 10}, {Def("ab"), 10, 10}, {Def("ab"), 9, 5}, {Def("ab"), 5, 5},
      {Def("ab"), 4, 2},   {Def("ab"), 2, 2},   {Def("ab"), 1, 0}, {Def("ab"), 0, 0},
      {Def("AB", false, false, true), 12, 0},
      {Def("AB"), 3, 2},
      {Def("b*", true), 12, 11},  // empty matches are passed over
      {Def("b*", true), 10, 6},
      {Def("ab", false, true), 12, 10},
      {Def("ab", false, true), 4, 0},  // "xab" is no whole word
      {Def("x.ab", false, true), 12, 8},
  };
  for (const auto& c : cases) {
    TVtFind find;
    find.SetFindDef(c.Def);
    find.SetInputStr("xab.ab x.ab");
    find.SetInputStrIndex(c.Start);
    // The return value and the position must tell the same story, as callers may use either.
    EXPECT_EQ(find.Match(false), c.Found != 0) << c.Def.FindStr << " from " << c.Start;
    EXPECT_EQ(find.GetMatchStrIndex(), c.Found) << c.Def.FindStr << " from " << c.Start;
    EXPECT_EQ(find.GetInputStrIndex(), c.Start);
  }
}

TEST(Find, ExpressionIsRebuiltOnlyWhenTheDefinitionChanges)
{
  TVtFind find;
  find.SetFindStr("a.b");
  // Still empty, because setting the text does not build anything; the first Match does.
  EXPECT_EQ(find.RegExpr().GetExpression(), "");
  find.SetInputStr("a.b axb");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.RegExpr().GetExpression(), "a\\.b");

  find.SetFindStr("a.b");
  find.SetIsRegExp(false);
  find.SetWholeWords(false);
  // Unlike the three calls before it, this one does change an option, but case sensitivity is not
  // part of the expression text, so the built expression stays.
  find.SetCaseSensitive(true);
  EXPECT_EQ(find.RegExpr().GetExpression(), "a\\.b");

  // A new input keeps the expression.
  find.SetInputStr("xa.b");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 2);

  find.SetIsRegExp(true);
  // A real change empties the expression at once, and the next Match builds the new one: "a.b"
  // unescaped, which now finds "axb".
  EXPECT_EQ(find.RegExpr().GetExpression(), "");
  find.SetInputStr("axb");
  EXPECT_TRUE(find.Match(true));
  EXPECT_EQ(find.RegExpr().GetExpression(), "a.b");

  find.SetFindStr("x");
  EXPECT_EQ(find.RegExpr().GetExpression(), "");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 2);
}

TEST(Find, Validate)
{
  // An empty search text is invalid in every mode. "a(" fails only as an expression, since as
  // plain text the bracket is escaped.
  struct TCase {
    TVtFindDef Def;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {Def(""), false},
      {Def("", true), false},
      {Def("", false, true), false},
      {Def("a(", true), false},
      {Def("a("), true},
      {Def("a(", false, true), true},
      {Def("(?<n>a)\\k<n>", true), true},
  };
  for (const auto& c : cases) {
    // "$9" refers to a group that none of the definitions has, and the valid rows must still give
    // an empty message. For the others only the beginning of the message is checked.
    const std::string message = TVtFind::ValidateEx(c.Def, "$9");
    if (c.Valid)
      EXPECT_EQ(message, "") << c.Def.FindStr;
    else
      EXPECT_EQ(message.rfind("Invalid regular expression", 0), 0u) << c.Def.FindStr;
  }

  TVtFind find;
  find.SetFindDef(Def("a(", true));
  find.SetInputStr("a(");
  // The same definition raises when searched with but only returns a message from Validate, so a
  // caller can check it first without handling an exception.
  EXPECT_THROW(find.Match(true), EVtRegExpr);
  EXPECT_NE(find.Validate(), "");
}

TEST(Find, MatchReplaced)
{
  TVtFind find;
  // As plain text "(b+)" is found literally at 2, and "$1" in the replacement is not expanded. As
  // an expression it finds the single b at 3, since a plus sign follows it, and group 1 fills in
  // to give "<b>".
  find.SetFindStr("(b+)");
  find.SetInputStr("x(b+)bb");
  find.SetReplaceStr("<$1>");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 2);
  EXPECT_EQ(find.MatchReplaced(), "<$1>");

  find.SetIsRegExp(true);
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 3);
  EXPECT_EQ(find.MatchReplaced(), "<b>");
  // "\U1" inserts group 1 in upper case, turning b into B; the rest of the replacement passes
  // through unchanged.
  find.SetReplaceStr("\\U1 \xC3\xA9");
  EXPECT_EQ(find.MatchReplaced(), "B \xC3\xA9");
  EXPECT_EQ(find.MatchReplacedW(), u"B \u00E9");
  find.SetReplaceStr("");
  EXPECT_EQ(find.MatchReplaced(), "");
}

TEST(Find, WidePositions)
{
  TVtFind find;
  // "é😀 cat é cat": é 2 bytes/1 unit, 😀 4 bytes/2 units.
  find.SetInputStrW(u"\u00E9\U0001F600 cat \u00E9 cat");
  // The UTF-16 input is kept as UTF-8, so each position has two counts. Before the first "cat" lie
  // 2+4+1 bytes but only 1+2+1 units, which gives 8 in bytes and 5 in units.
  EXPECT_EQ(find.GetInputStr(), "\xC3\xA9\xF0\x9F\x98\x80 cat \xC3\xA9 cat");
  find.SetFindStr("CAT");
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 8);
  EXPECT_EQ(find.GetMatchStrLen(), 3);
  EXPECT_EQ(find.GetMatchStrWIndex(), 5);
  EXPECT_EQ(find.GetMatchStrWLen(), 3);
  EXPECT_EQ(find.GetNextInputStrWIndex(), 8);

  // Continue from the wide position just after the first match.
  find.SetInputStrWIndex(find.GetNextInputStrWIndex());
  // Unit 8 is the space after the first "cat", which is byte 11.
  EXPECT_EQ(find.GetInputStrIndex(), 11);
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrWIndex(), 11);

  // A match over the emoji counts two units for it.
  find.SetFindDef(Def("\xF0\x9F\x98\x80 c"));
  // The start was moved for the previous search and has to go back to the beginning, or the emoji
  // would lie before it.
  find.SetInputStrWIndex(1);
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrWIndex(), 2);
  EXPECT_EQ(find.GetMatchStrWLen(), 4);

  // Without a match the wide values are all 0, the next start included, so that start is only
  // useful after a successful search.
  find.SetFindStr("dog");
  EXPECT_FALSE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrWIndex(), 0);
  EXPECT_EQ(find.GetMatchStrWLen(), 0);
  EXPECT_EQ(find.GetNextInputStrWIndex(), 0);
}

// A stream over a text that hands out at most Piece bytes per read, as
// pipes and network files may.
class TTrickleFindStream : public TVtFixedMemoryStream {
public:
  TTrickleFindStream(const std::string& Text, std::int64_t Piece)
      : TVtFixedMemoryStream(Text.data(), static_cast<std::int64_t>(Text.size())), FPiece(Piece)
  {
  }
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    // Returning fewer bytes than asked for does not mean the end of the stream; a reader that
    // stops at the first short read would lose the rest of the text.
    return TVtFixedMemoryStream::Read(Buffer, std::min(Count, FPiece));
  }

private:
  // Has to be above 0, as a read that gives nothing looks like the end of the stream.
  std::int64_t FPiece;
};

// The numbers and texts of the lines MatchLines reports.
std::vector<std::pair<std::int64_t, std::string>> MatchedLines(TVtFind& Find, TStream& Stream)
{
  std::vector<std::pair<std::int64_t, std::string>> lines;
  // The callback gets a view, which is stored as a string of its own here, so the list does not
  // depend on how long the view stays valid.
  const std::int64_t count =
      Find.MatchLines(Stream, [&](std::int64_t Number, std::string_view Line) { lines.emplace_back(Number, Line); });
  EXPECT_EQ(count, static_cast<std::int64_t>(lines.size()));
  return lines;
}

// The same found by searching each line as the whole input.
std::vector<std::pair<std::int64_t, std::string>> LineByLine(TVtFind& Find, const std::string& Text)
{
  std::vector<std::pair<std::int64_t, std::string>> lines;
  std::int64_t number = 0;
  // Stops once begin reaches the size, so a line feed at the very end does not open another, empty
  // line: "x\n" is one line. Empty lines in between are still counted.
  for (std::size_t begin = 0; begin < Text.size();) {
    std::size_t end = Text.find('\n', begin);
    if (end == std::string::npos) end = Text.size();
    // Cuts off the line feed but keeps a carriage return, which therefore belongs to the line that
    // is searched and reported.
    Find.SetInputStr(Text.substr(begin, end - begin));
    Find.SetInputStrIndex(1);
    ++number;
    if (Find.Match(true)) lines.emplace_back(number, Find.GetInputStr());
    begin = end + 1;
  }
  return lines;
}

TEST(FindLines, EachLineIsATextOfItsOwn)
{
  using TLines = std::vector<std::pair<std::int64_t, std::string>>;
  struct TCase {
    const char* Name;
    TVtFindDef Def;
    std::string Text;
    TLines Expected;
  };
  const std::vector<TCase> cases = {
      {"plain, any case", Def("needle"), "needful\nNEEDLE\nneedl\ne\nhay needle", {{2, "NEEDLE"}, {5, "hay needle"}}},
      {"one count per line", Def("a"), "aaa\nb\na", {{1, "aaa"}, {3, "a"}}},
      {"whole words", Def("cat", false, true), "concat\ncat.\ncaf\xC3\xA9", {{2, "cat."}}},
      {"a line break in the text never matches", Def("a\nb"), "a\nb\nab", {}},
      {"CR stays in the line", Def("x\r"), "x\r\nx\n", {{1, "x\r"}}},
      {"no line end at the end", Def("z"), "a\nz", {{2, "z"}}},
      {"empty text and lines", Def("x"), "\n\n\n", {}},
      {"line starts", Def("^b", true), "ab\nba\nb", {{2, "ba"}, {3, "b"}}},
      {"line ends, CRLF too", Def("b$", true), "ab\r\nba\nb", {{1, "ab\r"}, {3, "b"}}},
      {"look-behind stops at the line start", Def("(?<!a\n)b", true), "a\nb", {{2, "b"}}},
      {"dot-all stays in the line", Def("a.*b", true), "a\nb\naxb", {{3, "axb"}}},
      {"empty matches do not count", Def("x*", true), "ab\nx\n", {{2, "x"}}},
      {"a needed character", Def("(\\d)-\\1", true), "1-2 2-\n1-1", {{2, "1-1"}}},
      {"inline case option", Def("(?i)ab", true, false, true), "AB\nb", {{1, "AB"}}},
      {"invalid UTF-8 lines find nothing, plain", Def("a"), "a\xFF\na", {{2, "a"}}},
      {"invalid UTF-8 lines find nothing, expression", Def("a", true), "a\xC3\na\xE2\x82", {}},
  };
  for (const auto& c : cases) {
    TVtFind find;
    find.SetFindDef(c.Def);
    TVtFixedMemoryStream stream(c.Text.data(), static_cast<std::int64_t>(c.Text.size()));
    EXPECT_EQ(MatchedLines(find, stream), c.Expected) << c.Name;
    // Runs on the same object after MatchLines, which must leave the definition in place for
    // ordinary searches.
    EXPECT_EQ(LineByLine(find, c.Text), c.Expected) << c.Name << " (line by line)";
  }
}

// Lines of every length around the size of a block, one of them several
// blocks long, read from a file and through a stream that gives out odd
// pieces: a line is never cut where a block or a read ends.
TEST(FindLines, LinesAcrossBlocksAndReads)
{
  std::string text;
  unsigned seed = 7;
  // A small generator with a fixed seed, so every run builds the same text. Unsigned arithmetic
  // wraps by definition; dividing by 65536 keeps the upper bits, and the remainder gives 0 to
  // Range - 1.
  auto next = [&seed](unsigned Range) { return (seed = seed * 1103515245u + 12345u) / 65536 % Range; };
  static const char* const words[] = {"needle", "Needless", "hay", "x", "caf\xC3\xA9",
                                      "\xF0\x9F\x98\x80", "2024-05-06"};
  while (text.size() < 1200 * 1024) {
    // Zero words is possible, which puts empty lines into the text.
    const unsigned count = next(40);
    for (unsigned i = 0; i < count; ++i) (text += words[next(7)]) += ' ';
    text += next(5) == 0 ? "\r\n" : "\n";
    // Adds one line of more than 700 KiB, exactly once. Lines of at most 39 short words cannot
    // jump over the 10 KiB window, and the long line itself takes the size past it.
    if (text.size() > 300 * 1024 && text.size() < 310 * 1024) text += std::string(700 * 1024, 'y') + "needle\n";
  }
  text += "needle at the end";

  TTestFolder folder;
  WriteTestFile(folder.File("text.txt"), text);
  for (const auto& def : {Def("needle"), Def("needle", false, true, true), Def("^needle|\\d{4}-\\d\\d-06 $", true),
                          Def("\\d-06\\b", true)}) {
    TVtFind find;
    find.SetFindDef(def);
    const auto expected = LineByLine(find, text);
    // Makes sure the comparison is not between two empty or nearly empty lists.
    ASSERT_GT(expected.size(), 100u) << def.FindStr;
    TVtFileStream file(folder.File("text.txt"), fmOpenRead);
    // Compared inside EXPECT_TRUE, so a failure prints the definition rather than two lists that
    // may hold a line of 700 KiB.
    EXPECT_TRUE(MatchedLines(find, file) == expected) << def.FindStr << " from a file";
    // At most 4093 bytes come per read, so reads end at places that do not line up with round
    // block sizes.
    TTrickleFindStream trickle(text, 4093);
    EXPECT_TRUE(MatchedLines(find, trickle) == expected) << def.FindStr << " in pieces";
  }
}

TEST(FindLines, InvalidDefinitionRaisesEvenForAnEmptyStream)
{
  // An empty stream has no line that would cause a search, so the exception must come from
  // preparing the expression before reading.
  TVtFind find;
  find.SetFindDef(Def("a(", true));
  TVtFixedMemoryStream stream("", 0);
  EXPECT_THAT([&] { find.MatchLines(stream); }, testing::Throws<EVtRegExpr>());
}

}  // namespace
