// Text side contents: tokens of lines under a grammar (single-line and
// multi-line items, columns with tabs, the patch restart), re-tokenizing
// after edits, the entering-state count, the importance table, fills from two
// threads at once, and the in-program conversions on real files.
#include "TextContent.h"

#include "../TestFiles.h"
#include "TextConvert.h"
#include "TextFormat.h"
#include "TextOutput.h"
#include "TextRules.h"
#include "TextSession.h"
#include "TextTestSessions.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "VtComponent.h"
#include "DvVersion.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Sessions of the tests: two sides, compare or patch.

class TTextConTestSession : public TVtPersistentOf<TTextConTestSession, TTextSession> {
public:
  // Declared here and defined further down with constinit; the constructors hand it to the
  // TVtPersistentOf base, which ties each class to its own record.
  static const TSessionClassRec ClassRec;
  explicit TTextConTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  // Loads the sides with pending needs, nothing more.
  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    // Walks both sides in a fixed order. A side without content is skipped, and so is one with no
    // pending need, so a second run over loaded sides creates no jobs.
    for (TFileSide side : {fsLeft, fsRight})
      if (TTextContent* con = GetCon(side); con && con->GetHasNeeds()) con->JobCreate(Context, Options);
  }

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// Behaves like the compare session and inherits its JobsCreate; the difference lies in its class
// record, which sets the patch verb.
class TTextConTestPatchSession : public TVtPersistentOf<TTextConTestPatchSession, TTextConTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextConTestPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// The output side's content: the smaller per-line record, no needs.
// The merge output of the session drives this content as the output's own.
class TTextConTestOutContent : public TTextOutContent {
public:
  // The one empty line without an ending is the end marker that TTextContentTest::Side also adds
  // after its lines, so an output list has the same shape even before it gets any text.
  explicit TTextConTestOutContent(TFileSession& ASession) : TTextOutContent(ASession) { List().LoadAdd({}, leNone); }
};

// Differs from its base through its record alone: four file sides and TTextConTestOutContent as
// the class of the output content. Tests that need fsOutput or fsCenter have to use this session.
class TTextConTestMergeSession : public TVtPersistentOf<TTextConTestMergeSession, TTextConTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextConTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// constinit demands constant initialization, so the record is complete before any dynamic
// initializer or test runs and does not depend on the order in which source files are initialized.
constinit const TSessionClassRec TTextConTestSession::ClassRec{
    VtClassRecInit<TTextConTestSession>("TTextConTestSession"),
    TextTestSessionInfo({"texttests.stextcontest", "Test Text Content"}, "Test Text Content")};

constinit const TSessionClassRec TTextConTestPatchSession::ClassRec{
    VtClassRecInit<TTextConTestPatchSession>("TTextConTestPatchSession"),
    TextTestSessionInfo({"texttests.stextconpatch", "Test Text Content Patch"}, "Test Text Content Patch")
        .SetVerb(verbPatch)};

constinit const TSessionClassRec TTextConTestMergeSession::ClassRec{
    VtClassRecInit<TTextConTestMergeSession>("TTextConTestMergeSession"),
    TextTestSessionInfo({"texttests.stextconmerge", "Test Text Content Merge"}, "Test Text Content Merge")
        .SetOutContentClass(FileContentClass<TTextConTestOutContent>())
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

namespace {

// Grammar items of the tests.
struct TTextConItem {
  // Basic, Regex and NoElement all build a TBasicTextGrammarItem; Regex sets the expression flag
  // and NoElement sets element -1.
  enum TKind { Basic, Regex, Delimited, Lines, Column, NoElement } Kind = Basic;
  std::string Text;
  std::string StopText{};
  char16_t Escape = 0;
  bool StopEOL = false;
  std::int32_t Count = 1;
  bool Item1 = false;
  // Columns count from 1 and StopCol is included: 5 to 8 covers four columns. StopCol 0 means up
  // to the end of the line.
  std::int32_t Col = 0, StopCol = 0;
};

// Appends the items in the given order. The order matters: a token carries the index of its item
// in the grammar, so the expected strings of the tests refer to positions in Items, not to the
// element numbers set here. Fields that a kind does not use are ignored.
void TextConAddItems(TTextGrammar& Grammar, const std::vector<TTextConItem>& Items)
{
  for (const TTextConItem& it : Items) {
    switch (it.Kind) {
      case TTextConItem::Basic:
      case TTextConItem::Regex:
      case TTextConItem::NoElement: {
        // Add returns the index of the new item and GetItems fetches it. The cast is valid because
        // the class record passed to Add belongs to the very type cast to; the two must be changed
        // together.
        auto* item = static_cast<TBasicTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TBasicTextGrammarItem::ClassRec)));
        // With element -1 a match yields no token of its own: in "xy" with x as such an item, x is
        // reported as undefined text, -4.
        item->SetElement(it.Kind == TTextConItem::NoElement ? -1 : 1);
        item->SetIsRegExp(it.Kind == TTextConItem::Regex);
        item->SetStr(it.Text);
        break;
      }
      case TTextConItem::Delimited: {
        auto* item =
            static_cast<TDelimitedTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TDelimitedTextGrammarItem::ClassRec)));
        item->SetElement(6);
        item->SetStr(it.Text);
        item->SetStopStr(it.StopText);
        item->SetEscape(it.Escape);
        item->SetStopEOL(it.StopEOL);
        break;
      }
      case TTextConItem::Lines: {
        auto* item = static_cast<TLinesTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TLinesTextGrammarItem::ClassRec)));
        item->SetElement(4);
        item->SetStr(it.Text);
        item->SetCount(it.Count);
        item->SetItem1(it.Item1);
        break;
      }
      case TTextConItem::Column: {
        auto* item =
            static_cast<TColumnTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TColumnTextGrammarItem::ClassRec)));
        item->SetElement(9);
        item->SetCol(it.Col);
        item->SetStopCol(it.StopCol);
        break;
      }
    }
  }
}

// A line's tokens as "item@start" words.
std::string TextConTokensText(const TTextTokenDynArray& Tokens)
{
  // Items from 0 up are grammar items. The negative ones are text outside of them: -4 undefined
  // text, -3 leading, -2 embedded and -1 trailing whitespace. Starts count from 1 in UTF-16 units,
  // so " x " gives "-3@1 -4@2 -1@3". A line without tokens gives an empty string.
  std::string text;
  for (const TTextToken& token : Tokens) {
    if (!text.empty()) text += ' ';
    text += std::to_string(token.Item) + "@" + std::to_string(token.Start);
  }
  return text;
}

// A line with its ending. LF is the default, so a test names an ending just where it matters, as
// with leFake in the patch test.
struct TTextConLine {
  std::string Text;
  TVtLineEnding Ending = leLF;
};

}  // namespace

// One side of a session: its format's grammar and its lines, loaded without
// a reader.
class TTextContentTest : public ::testing::Test {
protected:
  // Builds a fresh session of type Kind, fills the left side and prepares its tokenizer. The
  // returned list belongs to Session, so the next call of Side destroys it; a test that compares
  // two sides must take what it needs from the first before building the second.
  template <typename Kind = TTextConTestSession>
  TTextConLineList& Side(const std::vector<TTextConItem>& Items, const std::vector<TTextConLine>& Lines,
                         std::int32_t TabSize = 8)
  {
    Session = std::make_unique<Kind>();
    TTextContent& con = *Session->GetCon(fsLeft);
    TTextFormat& format = *con.GetFormat();
    // The items have to be in the grammar before TokenizerInit below, which compiles them.
    TextConAddItems(format.Grammar(), Items);
    TTextConLineList& list = con.GetList2();
    for (const TTextConLine& line : Lines) list.LoadAdd(line.Text, line.Ending);
    // The end marker: an empty last line without an ending. It adds one to GetCount, which
    // AllTokens allows for.
    list.LoadAdd({}, leNone);
    list.TokenizerInit(nullptr, TabSize);
    return list;
  }
  // Tokens of every line but the end marker.
  static std::vector<std::string> AllTokens(TTextConLineList& List)
  {
    std::vector<std::string> result;
    // Writing the bound as i + 1 < count leaves out the end marker and also keeps the loop from
    // running on an empty list. Asking in ascending order means each line finds the state of the
    // line before it already known.
    for (std::int32_t i = 0; i + 1 < List.GetCount(); ++i) result.push_back(TextConTokensText(List.GetTokens(i)));
    return result;
  }
  // Applies one edit the way a user's edit would arrive, as a group of its own on the session's
  // edit stack. The InsertCreate and DeleteCreate calls build the item; the list has its new text
  // once this returns.
  void Edit(TVtEditItemPtr Item)
  {
    TVtEditStack& stack = Session->EditStack();
    stack.BeginAdd(1, nullptr);
    stack.Add(std::move(Item), true);
    stack.EndAdd(nullptr, 1);
  }

  std::unique_ptr<TTextSession> Session;
};

// ---------------------------------------------------------------------------
// Tokens

TEST(TextTokenDynArrayFindTest, FindsTheLastTokenNotStartingAfterTheIndex)
{
  // Three tokens starting at 1, 3 and 7. Index 6 still belongs to the token that starts at 3,
  // position 1, while index 7 already belongs to position 2. An index beyond the last start stays
  // with the last token.
  const TTextTokenDynArray tokens = {{-3, 1}, {0, 3}, {-2, 7}};
  struct TCase {
    std::int32_t Index, Position;
    bool Found;
  } cases[] = {{0, -1, false}, {1, 0, true}, {2, 0, true}, {3, 1, true}, {6, 1, true}, {7, 2, true}, {99, 2, true}};
  for (const TCase& c : cases) {
    // Starts from a value that no case expects, so the check also proves that the position is
    // written when nothing is found: index 0 must give -1.
    std::int32_t position = 7;
    EXPECT_EQ(TextTokenDynArrayFind(tokens, c.Index, position), c.Found) << c.Index;
    EXPECT_EQ(position, c.Position) << c.Index;
  }
  std::int32_t position = 0;
  EXPECT_FALSE(TextTokenDynArrayFind({}, 1, position));
}

TEST_F(TTextContentTest, GrammarsCutLinesIntoTokens)
{
  using I = TTextConItem;
  const I blockComment{I::Delimited, "/*", "*/"};
  struct TCase {
    const char* Name;
    std::vector<I> Items;
    std::vector<TTextConLine> Lines;
    std::vector<std::string> Want;
  };
  const TCase cases[] = {
      {"undefined text", {}, {{"a  b"}, {" x "}, {"   "}, {""}, {"\tx\t"}},
       {"-4@1 -2@2 -4@4", "-3@1 -4@2 -1@3", "-3@1", "", "-3@1 -4@2 -1@3"}},
      {"longer match wins", {{I::Basic, "ab"}, {I::Basic, "abc"}}, {{"abc ab"}}, {"1@1 -2@4 0@5"}},
      {"equal length: lower index", {{I::Regex, "[a-z]+"}, {I::Basic, "if"}}, {{"if x"}}, {"0@1 -2@3 0@4"}},
      {"no element: no tokens", {{I::NoElement, "x"}, {I::Basic, "y"}}, {{"xy"}}, {"-4@1 1@2"}},
      {"lines Count 0: the rest of its line",
       {{I::Lines, "#", "", 0, false, 0}},
       {{"a #b c"}, {"next"}, {"x"}},
       {"-4@1 -2@2 0@3", "-4@1", "-4@1"}},
      {"lines Count 2: two more lines, an empty one too",
       {{I::Lines, "#", "", 0, false, 2}},
       {{"#a"}, {"b c"}, {""}, {"d"}, {"#"}, {"e"}, {"f"}, {"g"}},
       {"0@1", "0@1", "", "-4@1", "0@1", "0@1", "0@1", "-4@1"}},
      {"line 1 and the next line",
       {{I::Lines, "", "", 0, false, 1, true}},
       {{"head"}, {"second"}, {"third"}},
       {"0@1", "0@1", "-4@1"}},
      {"delimited across lines", {blockComment}, {{"a /* b"}, {"c"}, {""}, {"d */ e"}, {"f"}},
       {"-4@1 -2@2 0@3", "0@1", "", "0@1 -2@5 -4@6", "-4@1"}},
      {"delimited closing on its line", {blockComment}, {{"/* b */x"}, {"y"}}, {"0@1 -4@8", "-4@1"}},
      {"StopEOL without a closing text", {{I::Delimited, "//", "", 0, true}}, {{"x // c"}, {"y"}},
       {"-4@1 -2@2 0@3", "-4@1"}},
      {"StopEOL when the closing text is missing",
       {{I::Delimited, "\"", "\"", 0, true}},
       {{"a \"bc"}, {"d\""}},
       {"-4@1 -2@2 0@3", "-4@1 0@2"}},
      {"escape keeps the string open",
       {{I::Delimited, "\"", "\"", u'\\', false}},
       {{"\"a\\\"b\" c"}},
       {"0@1 -2@7 -4@8"}},
      {"column 5 to 8 after a tab", {{I::Column, "", "", 0, false, 1, false, 5, 8}}, {{"\tab"}, {"ab\tcdefghij"}},
       {"-3@1 0@2", "-4@1 -2@3 0@4 -4@8"}},
      {"column to the end of the line", {{I::Column, "", "", 0, false, 1, false, 3, 0}}, {{"abcdef"}, {"a"}},
       {"-4@1 0@3", "-4@1"}},
  };
  for (const TCase& c : cases) {
    // Tab size 4 matters for the column cases. In "ab\tcdefghij" the tab sits in column 3 and c
    // lands in column 5, so the range 5 to 8 takes c to f, which are characters 4 to 7, and the
    // rest starts at 8.
    TTextConLineList& list = Side(c.Items, c.Lines, 4);
    EXPECT_EQ(AllTokens(list), c.Want) << c.Name;
  }
}

// A grammar without items takes the byte path; the matcher over UTF-16 must
// cut every line the same way (surrogate pairs and multi-byte characters
// move the starts).
TEST_F(TTextContentTest, PlainLinesCutFromTheirBytesAsTheMatcherCutsThem)
{
  // The line itself is unimportant; the side is built to get a tokenizer for an empty grammar.
  // IsPlain is asserted first, as the comparison below is about that case.
  TTextConLineList& list = Side({}, {{"x"}});
  ASSERT_TRUE(list.Tokenizer() && list.Tokenizer()->IsPlain());
  // Characters of one, two, three and four UTF-8 bytes. The four-byte one takes two UTF-16 units,
  // so a space right after it at the start of a line is at 3, though it is the second character.
  const char* const pieces[] = {" ", "\t", "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "  ", "b"};
  // The fixed seed produces the same 2000 lines in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    // Zero to eight pieces, so empty lines and lines of whitespace alone come up too.
    for (std::uint32_t k = random() % 9; k > 0; --k) text += pieces[random() % std::size(pieces)];
    TTextTokenDynArray want, got;
    list.Tokenizer()->TokenizeLine(VtUtf8ToUtf16(text), false, -1, 0, want);
    TextPlainTokens(text, got);
    ASSERT_EQ(TextConTokensText(got), TextConTokensText(want)) << text;
  }
}

TEST_F(TTextContentTest, ColumnsCountTabStopsIn64Bits)
{
  // With a tab size near 2^31 the column after a tab lies beyond the 32-bit
  // range: it must not wrap around into the column range 3 to 5.
  using I = TTextConItem;
  // In "a\tbcd" the tab starts in column 2 and the next stop puts b in column 2147483648, one more
  // than a 32-bit signed integer holds. The second line has no tab and shows that the range itself
  // works: c is in column 3.
  TTextConLineList& list = Side({{I::Column, "", "", 0, false, 1, false, 3, 5}}, {{"a\tbcd"}, {"abcd"}}, 2147483647);
  EXPECT_EQ(AllTokens(list), (std::vector<std::string>{"-4@1 -2@2 -4@3", "-4@1 0@3"}));

  TTextColParser parser;
  parser.SetTabSize(2147483647);
  // The range ends at the largest 32-bit value. The first tab starts in column 1, the second in
  // 2147483648 and x in 4294967295, so no character starts inside the range.
  parser.Add(0, 2147483640, 2147483647);
  parser.SetInputStrW(u"\t\tx");
  EXPECT_FALSE(parser.Match());
}

TEST_F(TTextContentTest, ColumnRangesNeverOverlap)
{
  // Ranges are added out of order. One that shares even a single column with an accepted range is
  // refused: 1 to 5 fails because of column 5 alone, whereas 1 to 4 and 9 to 9 fit exactly into
  // the gaps.
  TTextColParser parser;
  parser.Add(0, 5, 8);
  parser.Add(1, 6, 9);    // starts inside 5-8
  parser.Add(2, 1, 5);    // would overlap 5-8
  parser.Add(3, 1, 4);
  parser.Add(4, 10, 12);
  parser.Add(5, 9, 9);
  std::vector<std::int32_t> items;
  for (const TTextColParser::TRange& range : parser.Ranges()) items.push_back(range.Item);
  // The accepted ranges are kept sorted by column, not in the order of adding: 1-4, 5-8, 9-9,
  // 10-12.
  EXPECT_EQ(items, (std::vector<std::int32_t>{3, 0, 5, 4}));
  std::int32_t position = 0;
  EXPECT_TRUE(parser.Find(9, position));
  EXPECT_EQ(position, 2);
  // Find looks for a range that starts at the column, not one that contains it. Column 6 lies
  // inside 5-8 and is still not found; the position is then the place where a range starting at 6
  // would go, after 5-8 and before 9-9.
  EXPECT_FALSE(parser.Find(6, position));
  EXPECT_EQ(position, 2);
}

TEST_F(TTextContentTest, PatchSectionsStartWithoutAnOpenConstruct)
{
  using I = TTextConItem;
  const std::vector<TTextConLine> lines = {{"/* a"}, {"b", leFake}, {"c"}, {"*/"}};
  TTextConLineList& compare = Side({{I::Delimited, "/*", "*/"}}, lines);
  EXPECT_EQ(AllTokens(compare), (std::vector<std::string>{"0@1", "0@1", "0@1", "0@1"}));
  // In a patch session the line ending in leFake enters afresh, and so does
  // the line after it.
  TTextConLineList& patch = Side<TTextConTestPatchSession>({{I::Delimited, "/*", "*/"}}, lines);
  EXPECT_EQ(AllTokens(patch), (std::vector<std::string>{"0@1", "-4@1", "-4@1", "-4@1"}));
}

TEST_F(TTextContentTest, LineInStateIsReadFromTheRuns)
{
  // The walk the count stands for, line by line.
  const auto walk = [](const TVtIntegerList& States, std::int32_t Line, std::int32_t D, std::int32_t Max) {
    std::int64_t g = Line;
    const std::int64_t limit = std::max<std::int64_t>(std::int64_t{Line} - 1 - Max, 2);
    while (g >= limit && States.Items(static_cast<std::int32_t>(g - 2)) == D) --g;
    return static_cast<std::int32_t>(Line - g);
  };
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    TVtIntegerList states;
    // Runs of 0 to 3, set in random order so that equal runs may meet unmerged.
    std::vector<std::int32_t> values(60);
    for (std::int32_t& v : values) v = static_cast<std::int32_t>(random() % 4 == 0 ? random() % 4 : 0);
    // Two of three values on average copy their predecessor, which turns scattered values into
    // runs of varying length.
    for (std::size_t i = 1; i < values.size(); ++i)
      if (random() % 3 != 0) values[i] = values[i - 1];
    std::vector<std::int32_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
    std::shuffle(order.begin(), order.end(), random);
    for (std::int32_t i : order) states.SetItems(i, values[static_cast<std::size_t>(i)]);
    for (std::int32_t line = 0; line <= 62; ++line)
      for (std::int32_t d = 0; d <= 3; ++d)
        for (std::int32_t max : {0, 1, 2, 5, 100}) {
          ASSERT_EQ(TTextConLineList::LineInStateOf(states, line, d, max), walk(states, line, d, max))
              << "round " << round << " line " << line << " d " << d << " max " << max;
        }
  }
  // A count of 2^31 - 1 lines: one run covers them, nothing is walked.
  TVtIntegerList states;
  for (std::int32_t i = 0; i < 4; ++i) states.SetItems(i, 0);
  for (std::int32_t i = 5; i < 2000000; ++i) states.SetItems(i, 3);
  EXPECT_EQ(TTextConLineList::LineInStateOf(states, 1999999, 3, 2147483647), 1999999 - 6);
}

TEST_F(TTextContentTest, AnEditThatOpensACommentRetokenizesUpToItsCloseAndNoFurther)
{
  using I = TTextConItem;
  std::vector<TTextConLine> lines;
  for (int i = 0; i < 12; ++i) lines.push_back({i == 5 ? "x */ y" : "line"});
  TTextConLineList& list = Side({{I::Delimited, "/*", "*/"}}, lines);
  // Asking for the last line first makes the list tokenize all lines before it, as its entering
  // state depends on them. The count of 12 leaves out the end marker.
  ASSERT_EQ(TextConTokensText(list.GetTokens(11)), "-4@1");
  EXPECT_EQ(list.TokenizeCount(), 12);
  EXPECT_EQ(list.TokenizedTo(), 12);

  // A new line 2 opens a comment that the old line 5 (now 6) closes.
  TVtLineDynArray inserted = {{"/* open", leLF}, {"", leNone}};
  Edit(list.InsertCreate({2, 1}, inserted));
  ASSERT_EQ(list.GetStrW(2), u"/* open");
  TVtBooleanList refreshed;
  list.GetNeedsReset(refreshed);
  EXPECT_EQ(list.TokenizeCount(), 12 + 5);  // lines 2 to 6
  ASSERT_EQ(refreshed.RangeCount(), 1);
  EXPECT_EQ(refreshed.Ranges(0).Low, 2);
  EXPECT_EQ(refreshed.Ranges(0).High, 6);
  // Fetching the refreshed ranges also empties the list's own set, so each change is reported
  // once.
  EXPECT_EQ(list.NeedsReset().RangeCount(), 0);
  const std::vector<std::string> want = {"-4@1", "-4@1", "0@1", "0@1", "0@1", "0@1", "0@1 -2@5 -4@6",
                                         "-4@1", "-4@1", "-4@1", "-4@1", "-4@1", "-4@1"};
  EXPECT_EQ(AllTokens(list), want);

  // Taking it out again closes the comment before line 3 once more.
  Edit(list.DeleteCreate({{2, 1}, {3, 0}}));
  TVtBooleanList again;
  list.GetNeedsReset(again);
  EXPECT_EQ(again.Ranges(0).Low, 2);
  EXPECT_EQ(again.Ranges(again.RangeCount() - 1).High, 5);
  std::vector<std::string> plain(12, "-4@1");
  plain[5] = "-4@1 -2@2 -4@3 -2@5 -4@6";
  EXPECT_EQ(AllTokens(list), plain);
}

TEST_F(TTextContentTest, UTF16CoordinatesConvertToBytesOfTheLine)
{
  // The text has four UTF-16 units but seven bytes: one for a, two for é, three for € and one for
  // b. A position mistaken for a byte offset would cut a character in two.
  TTextConLineList& list = Side({}, {{"aé€b"}, {"x"}});
  EXPECT_EQ(list.GetStrW(0), u"aé€b");
  // Both ends of a range are included, so columns 2 to 3 give two characters. Across lines, the
  // line's ending comes back as a line feed.
  EXPECT_EQ(list.FetchW({{0, 2}, {0, 3}}), u"é€");
  EXPECT_EQ(list.FetchW({{0, 4}, {1, 1}}), u"b\nx");
  Edit(list.DeleteWCreate({{0, 2}, {0, 2}}));
  EXPECT_EQ(list.GetStrW(0), u"a€b");  // the cached copy went with the text
  const TVtLineDynArray lines = list.StrWToLines(u"1\n22\r\n€");
  ASSERT_EQ(lines.size(), 3u);
  // The CR LF in the text is recognized as one line break, but the line gets the list's default
  // ending. The last piece has no break after it and therefore none.
  EXPECT_EQ(lines[1].Ending, list.GetEndingDefault());
  EXPECT_EQ(lines[2].Ending, leNone);
  TVtInteger2Pos pos{0, 2};
  Edit(list.InsertWCreate(pos, lines));
  TTextConLineList::InsertWInc(pos, lines);
  EXPECT_EQ(pos, (TVtInteger2Pos{2, 2}));
  EXPECT_EQ(list.GetStrW(2), u"€€b");
}

// ---------------------------------------------------------------------------
// Needs and format changes

TEST_F(TTextContentTest, NeedsBuildAndDropTheTokenizerAndTheTable)
{
  using I = TTextConItem;
  // The comment stays open on the first line, so the second line's tokens depend on a stored
  // state; that makes the drop of the states visible below.
  TTextConLineList& list = Side({{I::Delimited, "/*", "*/"}}, {{"/* a"}, {"b"}});
  TTextContent& con = *Session->GetCon(fsLeft);
  EXPECT_EQ(con.NeedHigh(), 4);
  // The lines were added by hand: nothing is left to load, so the tab
  // size's change only asks for the tokenizer again.
  for (int need = 0; need <= 4; ++need) con.SetNeeds(need, false);
  con.GetFormat()->SetTabSize(3);
  // The tokenizer's need runs before the one for the table, in the order of their numbers. The run
  // takes the tab size from the format, so the new 3 shows up in the list.
  con.ProcessNeedRun(nullptr, TTextContent::NeedTokenizer);
  con.ProcessNeedRun(nullptr, TTextContent::NeedHandlings);
  EXPECT_EQ(list.TabSize(), 3);
  EXPECT_TRUE(list.HasHandlings());
  EXPECT_EQ(TextConTokensText(list.GetTokens(1)), "0@1");
  EXPECT_EQ(list.GetStates(0), 1);
  // Clears the flags again so that the next NeedsChanged acts on the one need set for it and not
  // on leftovers.
  for (int need = 0; need <= 4; ++need) con.SetNeeds(need, false);

  // The table alone is dropped by need 4; need 3 drops the tokenizer, its
  // states and every line's tokens.
  con.SetNeeds(TTextContent::NeedHandlings, true);
  // SetNeeds only marks a need; the data it covers is dropped by NeedsChanged, so the two calls
  // belong together in this order.
  con.NeedsChanged();
  EXPECT_FALSE(list.HasHandlings());
  EXPECT_NE(list.Tokenizer(), nullptr);
  con.SetNeeds(TTextContent::NeedTokenizer, true);
  con.NeedsChanged();
  EXPECT_EQ(list.Tokenizer(), nullptr);
  EXPECT_EQ(list.TokenizedTo(), 0);
  EXPECT_EQ(list.GetStates(0), 0);
  EXPECT_TRUE(list.GetTokens(1).empty());

  // The output side keeps tokens and text only; it has no needs.
  TTextConTestMergeSession merge;
  EXPECT_TRUE(merge.GetCon(fsOutput)->GetList2().IsOutput());
  EXPECT_FALSE(merge.GetCon(fsLeft)->GetList2().IsOutput());
  EXPECT_EQ(merge.GetCon(fsOutput)->NeedCount(), 0);
}

TEST_F(TTextContentTest, SwitchingFormatsAsksWhenTheSideWouldBeReadAnew)
{
  struct TCase {
    const char* Name;
    std::function<void(TTextFormat&)> Change;
    bool Compare, Merge;
  };
  // The rows fall into three groups. Line length, conversion and code page ask in both sessions;
  // tab size, modes, case flags, grammar and weights ask in the merge session alone; no change, or
  // an editor setting, asks in neither.
  const TCase cases[] = {
      {"nothing", [](TTextFormat&) {}, false, false},
      {"line length", [](TTextFormat& F) { F.SetCharPerLine(100); }, true, true},
      {"conversion", [](TTextFormat& F) { F.SetConvertKind(convertSort); }, true, true},
      {"code page", [](TTextFormat& F) { F.SetCodePage(1252); }, true, true},
      {"tab size", [](TTextFormat& F) { F.SetTabSize(3); }, false, true},
      {"column mode", [](TTextFormat& F) { F.SetColBased(true); }, false, true},
      {"line mode", [](TTextFormat& F) { F.SetLineBased(true); }, false, true},
      {"string case", [](TTextFormat& F) { F.SetElementCaseSigs(3, false); }, false, true},
      {"grammar", [](TTextFormat& F) { TextConAddItems(F.Grammar(), {{TTextConItem::Basic, "x"}}); }, false, true},
      {"weights", [](TTextFormat& F) { F.Weights().Add(&TTextWeightItem::ClassRec); }, false, true},
      {"editor setting", [](TTextFormat& F) { F.SetTabAsSpaces(true); }, false, false},
  };
  TTextConTestSession compare;
  TTextConTestMergeSession merge;
  for (const TCase& c : cases) {
    // A fresh copy for each row keeps the changes from adding up. The same copy is put to both
    // sessions, which works because their left formats start out equal; the first row confirms it.
    TTextFormat other;
    other.Assign(*compare.GetFormats(fsLeft));
    c.Change(other);
    EXPECT_EQ(compare.GetCon(fsLeft)->ConfirmSave(other), c.Compare) << c.Name;
    EXPECT_EQ(merge.GetCon(fsLeft)->ConfirmSave(other), c.Merge) << c.Name;
  }
}

TEST_F(TTextContentTest, ColumnAndLineModesNeedEveryPresentSide)
{
  // This session has a center side, but without a spec it counts as absent and does not hold the
  // mode back. Line mode is set on one side only and so stays off.
  TTextConTestMergeSession merge;
  EXPECT_FALSE(merge.GetColBased());
  merge.GetFormats(fsLeft)->SetColBased(true);
  EXPECT_FALSE(merge.GetColBased());
  merge.GetFormats(fsRight)->SetColBased(true);
  EXPECT_TRUE(merge.GetColBased());  // no center spec: two sides
  merge.GetFormats(fsRight)->SetLineBased(true);
  EXPECT_FALSE(merge.GetLineBased());
}

TEST_F(TTextContentTest, ASideLoadsConvertsAndTokenizesInItsContentJob)
{
  TTestFolder folder;
  // The manager loads its global data from the test folder. Manager and settings directory are
  // process-wide, so both are set back at the end for the tests that follow.
  DvSetSettingsDir(folder.Path());
  auto store = std::make_unique<TFileFormatManager>();
  store->LoadGlobal();
  SetFileFormatManager(std::move(store));
  {
    // The inner block ends the session, the job contexts and the log before the format manager is
    // replaced by null.
    TTextConTestSession session;
    const std::string left = folder.File("l.txt"), right = folder.File("r.txt");
    WriteTestFile(left, "pear /* a\nfig */ b\napple\n");
    WriteTestFile(right, "x\n");
    session.SetSpecs(fsLeft, left);
    session.SetSpecs(fsRight, right);
    TTextFormat& format = *session.GetFormats(fsLeft);
    // The second item passes a cap on its own: left out, and logged; the
    // third does not parse: left out silently.
    std::string huge;
    for (int i = 0; i < 10; ++i) huge += "[a-z]{1000}";
    TextConAddItems(format.Grammar(), {{TTextConItem::Delimited, "/*", "*/"}, {TTextConItem::Regex, huge}, {TTextConItem::Regex, "b("}});
    format.SetConvertKind(convertSort);
    TComponent logOwner{nullptr};
    auto* log = new TDvLog(&logOwner);
    log->SetEnabled(true);
    // Warnings alone are recorded, so a count of exactly 1 below shows that the oversized item was
    // reported and the unparsable one was not.
    log->SetIncludes(TDvLogIncludes{liWarning});
    TJobContext context(&logOwner);
    std::string error;
    ASSERT_TRUE(session.Generate(&context, genCompareFull, error)) << error;
    ASSERT_TRUE(context.WaitFor());  // the jobs' completions are done before the context goes
    TTextConLineList& list = session.GetCon(fsLeft)->GetList2();
    EXPECT_TRUE(session.GetCon(fsLeft)->Converted());
    // Three sorted lines and the end marker.
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetStrW(0), u"apple");
    // Sorted, the comment opens on the last line.
    EXPECT_EQ(TextConTokensText(list.GetTokens(1)), "-4@1 -2@4 -4@5 -2@7 -4@8");
    EXPECT_EQ(TextConTokensText(list.GetTokens(2)), "-4@1 -2@5 0@6");
    EXPECT_TRUE(list.HasHandlings());
    ASSERT_EQ(log->Count(), 1);
    // Item numbers in the message count from 0, so 1 is the second item, the oversized one.
    EXPECT_NE(log->Messages(0).find("grammar item 1 is left out"), std::string::npos) << log->Messages(0);

    // A grammar too large to compile fails the side's load, naming its format.
    std::vector<TTextConItem> items;
    for (int i = 0; i < 12; ++i) items.push_back({TTextConItem::Regex, "[a-z]{900}" + std::to_string(i)});
    TextConAddItems(format.Grammar(), items);
    // The side is loaded already and would have no work left; asking for the tokenizer again makes
    // the next run compile the enlarged grammar.
    session.SetConNeeds(fsLeft, TTextContent::NeedTokenizer);
    TJobContext again(nullptr);
    // The return value is ignored because the failure may show up in the content's message or in
    // error. The check below joins the two and looks for the quoted format name in either.
    session.Generate(&again, genCompareFull, error);
    ASSERT_TRUE(again.WaitFor());
    const std::string message = session.GetCon(fsLeft)->ErrorMsg() + error;
    EXPECT_NE(message.find("\"" + FormatNameStr(format.Name()) + "\""), std::string::npos) << message;
  }
  SetFileFormatManager(nullptr);
  DvSetSettingsDir({});
}

// ---------------------------------------------------------------------------
// Compiling the grammar

TEST_F(TTextContentTest, ExpressionsPassingACapAloneAreDroppedTogetherTheyFailTheLoad)
{
  // Alone too large: left out, the other items still match.
  std::string huge;
  for (int i = 0; i < 10; ++i) huge += "[a-z]{1000}";
  TTextConLineList& list = Side({{TTextConItem::Regex, huge}, {TTextConItem::Basic, "b"}}, {{"ab"}});
  // The item left out keeps its place: "b" is still reported as item 1, so token numbers keep
  // matching the grammar.
  EXPECT_EQ(AllTokens(list), (std::vector<std::string>{"-4@1 1@2"}));

  // Each small enough, together too large: the side's load fails naming
  // the format.
  std::vector<TTextConItem> items;
  for (int i = 0; i < 12; ++i) items.push_back({TTextConItem::Regex, "[a-z]{900}" + std::to_string(i)});
  // The session is built by hand and not with Side, because Side calls TokenizerInit itself and
  // the exception would be thrown outside the try block.
  Session = std::make_unique<TTextConTestSession>();
  TTextContent& con = *Session->GetCon(fsLeft);
  TextConAddItems(con.GetFormat()->Grammar(), items);
  // Makes sure that each expression passes alone, where an empty string means no error. Otherwise
  // they would be left out one by one and the limit for all together would not be reached.
  for (const TTextConItem& item : items) ASSERT_EQ(CheckRESpec(item.Text), "");
  try {
    con.GetList2().TokenizerInit(nullptr, 8);
    FAIL() << "no error";
  } catch (const EVtException& E) {
    const std::string name = "\"" + FormatNameStr(con.GetFormat()->Name()) + "\"";
    EXPECT_NE(E.Message().find(name), std::string::npos) << E.Message();
  }
}

// ---------------------------------------------------------------------------
// Importance table

TEST_F(TTextContentTest, ImportanceTableFollowsTheRulesAndTheFormatsCaseFlags)
{
  using I = TTextConItem;
  struct TCase {
    const char* Name;
    std::function<void(TTextSession&)> Set;
    // Sig and CaseSig of items -4 to -1, keyword (0), comment (1), no element (2)
    std::vector<TTextHandling> Want;
  };
  // The first flag is case, the second importance: sig is text that counts while its case does
  // not, both is text that counts with its case.
  const TTextHandling no{false, false}, sig{false, true}, both{true, true};
  // The two keyword rows belong together. With case switched off in the left format alone, the
  // keyword's case still counts; it takes both formats to switch it off.
  const TCase cases[] = {
      {"defaults", [](TTextSession&) {}, {sig, no, no, no, both, no, no}},
      {"case of undefined text",
       [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigCase, true); },
       {both, no, no, no, both, no, no}},
      {"whitespace with case",
       [](TTextSession& S) {
         TTextRules& rules = S.GetRules();
         rules.SetDefaultSigs(sigCase, true);
         rules.SetDefaultSigs(sigLeadWS, true);
         rules.SetDefaultSigs(sigEmbeddedWS, true);
         rules.SetDefaultSigs(sigTrailWS, true);
         rules.SetDefaultSigs(sigNonWS, false);
       },
       {no, both, both, both, both, no, no}},
      {"keyword case off on one side only",
       [](TTextSession& S) { S.GetFormats(fsLeft)->SetElementCaseSigs(0, false); },
       {sig, no, no, no, both, no, no}},
      {"keyword case off on both sides",
       [](TTextSession& S) {
         S.GetFormats(fsLeft)->SetElementCaseSigs(0, false);
         S.GetFormats(fsRight)->SetElementCaseSigs(0, false);
       },
       {sig, no, no, no, sig, no, no}},
      {"comments important, keywords not",
       [](TTextSession& S) {
         S.GetRules().ElementSigs().SetItems(6, true);
         S.GetRules().ElementSigs().SetItems(0, false);
       },
       {sig, no, no, no, no, both, no}},
  };
  for (const TCase& c : cases) {
    // No lines are needed, as the table is indexed by grammar item. The items have the indexes 0
    // to 2 and at first the elements 1, 6 and -1.
    TTextConLineList& list = Side({{I::Basic, "if"}, {I::Delimited, "//", "", 0, true}, {I::NoElement, "x"}}, {});
    // Gives the keyword element 0, the one that the cases above change in the formats and the
    // rules. The cast fits because item 0 was added as a basic item.
    static_cast<TBasicTextGrammarItem*>(Session->GetFormats(fsLeft)->Grammar().GetItems(0))->SetElement(0);
    // The change comes before HandlingsInit, which builds the table from the rules and formats as
    // they are at that moment.
    c.Set(*Session);
    list.HandlingsInit();
    std::vector<TTextHandling> table;
    for (std::int32_t item = -4; item <= 2; ++item) table.push_back(list.GetHandling(item));
    EXPECT_EQ(table, c.Want) << c.Name;
    // One step beyond either end of the table, 3 and -5, reads as unimportant text.
    EXPECT_EQ(list.GetHandling(3), no);
    EXPECT_EQ(list.GetHandling(-5), no);
    list.HandlingsClear();
    EXPECT_FALSE(list.HasHandlings());
  }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(TTextContentTest, AJobAndTheMainThreadReadLinesAtOnce)
{
  using I = TTextConItem;
  std::vector<TTextConLine> lines;
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    const unsigned kind = random() % 10;
    // About one line in ten opens a comment, one closes it and one starts an item of three lines,
    // so the tokens of many lines depend on lines far above them.
    lines.push_back({kind == 0 ? "a /* open" : kind == 1 ? "close */ b" : kind == 2 ? "#x" : "plain \t text"});
  }
  const std::vector<TTextConItem> items = {{I::Delimited, "/*", "*/"}, {I::Lines, "#", "", 0, false, 2}};
  // The tokens read one thread alone.
  TTextConLineList& alone = Side(items, lines);
  const std::vector<std::string> want = AllTokens(alone);

  // Replaces the session, so the list called alone is gone from here on; want holds copies of its
  // tokens. The new list has no tokens yet, so both threads really take part in filling it.
  TTextConLineList& list = Side(items, lines);
  // Each thread writes to a vector of its own that already has its full size, so the list is the
  // only object they both work on.
  std::vector<std::string> fromJob(lines.size()), fromMain(lines.size());
  std::thread job([&] {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      fromJob[i] = TextConTokensText(list.GetTokens(static_cast<std::int32_t>(i)));
      (void)list.GetStrW(static_cast<std::int32_t>(i));
    }
  });
  // Runs from the last line to the first while the job runs the other way. The first request here
  // needs the states of all lines above, just when the job is filling them.
  for (std::size_t i = lines.size(); i-- > 0;) fromMain[i] = TextConTokensText(list.GetTokens(static_cast<std::int32_t>(i)));
  // The join has to come before the comparison, which reads what the job wrote.
  job.join();
  EXPECT_EQ(fromJob, want);
  EXPECT_EQ(fromMain, want);
}

// ---------------------------------------------------------------------------
// Conversions on real files

class TTextContentConvertTest : public TTextContentTest {
protected:
  // Converts File as Kind through the left side's content.
  std::string Convert(TTextConvertKind Kind, const std::string& FileName, bool* Answer = nullptr)
  {
    // The session is kept between calls, so a test can go on with the same content after a
    // conversion, as the form resource test does. Each call sets the kind anew.
    if (!Session) Session = std::make_unique<TTextConTestSession>();
    TTextContent& con = *Session->GetCon(fsLeft);
    con.GetFormat()->SetConvertKind(Kind);
    TVtFileStream in(FileName, fmOpenRead);
    TMemoryStream out;
    // Runs the conversion alone, without jobs or the line list. The answer tells whether a
    // conversion took place; when it is false the tests expect no output.
    const bool answer = con.ConvertLoadEx(in, out);
    if (Answer) *Answer = answer;
    return Bytes(out);
  }

  // A file of the test folder holding Data.
  std::string File(const std::string& Name, const std::string& Data)
  {
    const std::string path = Folder.File(Name);
    WriteTestFile(path, Data);
    return path;
  }
  static void Put(TMemoryStream& Stream, const std::string& Data)
  {
    Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
    // Writing leaves the position at the end; without going back to 0 a conversion would read
    // nothing.
    Stream.SetPosition(0);
  }
  static std::string Bytes(TMemoryStream& Stream)
  {
    return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
  }

  TTestFolder Folder;
};

namespace {
// A one-page PDF showing Text, with a correct cross-reference table.
std::string TextConMinimalPDF(const std::string& Text)
{
  // Text is placed between parentheses as a PDF string, so it must not contain unbalanced
  // parentheses or backslashes.
  const std::string stream = "BT /F1 24 Tf 72 720 Td (" + Text + ") Tj ET";
  // The order is fixed: object numbers are the index plus 1, and references such as "4 0 R" rely
  // on it. The stream's length is computed, so Text can have any size.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is written, as the cross-reference table points to the
    // first byte of each "N 0 obj".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // One entry more than there are objects, because the table begins with the free entry of object
  // 0.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n, a space
    // and the line feed. Readers compute an entry's place from that width, so the space before the
    // line feed must stay.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}
}  // namespace

TEST_F(TTextContentConvertTest, SortsLinesAndTidiesXML)
{
  EXPECT_EQ(Convert(convertSort, File("l.txt", "pear\napple\nfig\n")), "apple\nfig\npear\n");
  const std::string xml = File("d.xml", "<root><z b=\"1\" a=\"2\"/><a/></root>");
  const std::string tidy = Convert(convertXMLTidy, xml);
  const std::string sorted = Convert(convertXMLSort, xml);
  // Tidying keeps the order of the elements, z before a; sorting, checked next, reverses it and
  // also puts attribute a before b.
  EXPECT_LT(tidy.find("<z"), tidy.find("<a/>")) << tidy;
  EXPECT_GT(sorted.find("<z"), sorted.find("<a")) << sorted;
  EXPECT_LT(sorted.find("a=\"2\""), sorted.find("b=\"1\"")) << sorted;
  bool answer = true;
  // Without a conversion kind the output stays empty and the answer is false. The flag starts as
  // true so that the change is visible.
  EXPECT_EQ(Convert(convertNone, xml, &answer), "");
  EXPECT_FALSE(answer);
}

TEST_F(TTextContentConvertTest, FormResourcesConvertToTextAndBack)
{
  const std::string text = "object Form1: TForm1\n  Caption = 'Hello'\n  Width = 320\nend\n";
  std::string binary;
  {
    TMemoryStream in, out;
    Put(in, text);
    // Produces the binary form from text, so the test needs no binary file and has the exact bytes
    // to compare with after the way back.
    TextConvertSaveDFM(in, out, false);
    binary = Bytes(out);
  }
  const std::string file = File("form.dfm", binary);
  bool answer = false;
  const std::string loaded = Convert(convertDFM, file, &answer);
  EXPECT_TRUE(answer);
  EXPECT_NE(loaded.find("Caption = 'Hello'"), std::string::npos) << loaded;

  TTextContent& con = *Session->GetCon(fsLeft);
  // Convert runs the conversion by itself, so the test sets the flag of a converted side before
  // asking how it is to be saved.
  con.SetConverted(true);
  EXPECT_TRUE(con.ConvertNeedsSave());
  EXPECT_TRUE(con.GetCodePageNoEdit());
  TMemoryStream back, saved;
  Put(back, loaded);
  con.ConvertSaveEx(back, saved);
  // Text made from the binary and converted back must give the same bytes, so loading and saving
  // without an edit leaves the file unchanged.
  EXPECT_EQ(Bytes(saved), binary);

  // Text that is no form resource is not converted.
  EXPECT_EQ(Convert(convertDFM, File("plain.dfm", "just text\n"), &answer), "");
  EXPECT_FALSE(answer);
  // Both answers depend on the conversion kind: with sorting, the side needs no conversion on
  // saving and its code page can be edited again.
  con.GetFormat()->SetConvertKind(convertSort);
  EXPECT_FALSE(con.ConvertNeedsSave());
  EXPECT_FALSE(con.GetCodePageNoEdit());
}

TEST_F(TTextContentConvertTest, PDFIsReadByPdftotextAndAMissingOneNamesItsPackage)
{
  // This part runs the real pdftotext, so the program has to be installed where the test runs.
  const std::string pdf = File("page.pdf", TextConMinimalPDF("Hello from a PDF"));
  bool answer = false;
  const std::string text = Convert(convertPDF, pdf, &answer);
  EXPECT_TRUE(answer);
  EXPECT_NE(text.find("Hello from a PDF"), std::string::npos) << text;
  EXPECT_EQ(text.find('\f'), std::string::npos);  // no page breaks

  // Copied into a string at once, because setenv may invalidate the pointer that getenv returned.
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  // With the test folder as the whole search path, pdftotext cannot be found, which stands for a
  // system without the package.
  setenv("PATH", Folder.Path().c_str(), 1);
  try {
    Convert(convertPDF, pdf);
    // ADD_FAILURE records the failure and goes on, whereas FAIL would return from the test and
    // leave PATH changed for the tests after it.
    ADD_FAILURE() << "no error";
  } catch (const EVtException& E) {
    EXPECT_NE(E.Message().find("poppler-utils"), std::string::npos) << E.Message();
  }
  setenv("PATH", saved.c_str(), 1);
}
