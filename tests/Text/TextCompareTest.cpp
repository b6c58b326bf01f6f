// Character comparison and segments of text lines: line differences and both
// lines' segments under rules, formats and column mode; orphans; replacement
// rules in both directions and not in a merge; failing searches; segment
// navigation and merging; properties of random lines; the cap on replacement
// pairs; two threads building segments of the same lines crosswise.
#include "TextContent.h"

#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "TextTestSessions.h"
#include "DvSessions.h"
#include "VtRegExpr.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A two-sided text session; the merge kind only changes the verb.
class TTextCmpTestSession : public TVtPersistentOf<TTextCmpTestSession, TTextSession> {
public:
  // Declared here and defined below the classes as constinit, so the record is built at compile
  // time and no test depends on the order in which statics are initialised.
  static const TSessionClassRec ClassRec;
  explicit TTextCmpTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // The empty body means that creating this session starts no jobs. The tests call the comparison
  // themselves, and the only concurrency is the thread that one test starts.
  void JobsCreate(TJobContext*, TJobOptions) override {}

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// Derives from the plain test session, so both kinds share the empty JobsCreate. Its class record
// sets verbMerge, and that is enough for ReplacedOfW to return no pairs.
class TTextCmpTestMergeSession : public TVtPersistentOf<TTextCmpTestMergeSession, TTextCmpTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextCmpTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec TTextCmpTestSession::ClassRec{
    VtClassRecInit<TTextCmpTestSession>("TTextCmpTestSession"),
    TextTestSessionInfo({"texttests.stextcmptest", "Test Text Compare"}, "Test Text Compare")};

constinit const TSessionClassRec TTextCmpTestMergeSession::ClassRec{
    VtClassRecInit<TTextCmpTestMergeSession>("TTextCmpTestMergeSession"),
    TextTestSessionInfo({"texttests.stextcmpmerge", "Test Text Compare Merge"}, "Test Text Compare Merge")
        .SetVerb(verbMerge)};

namespace {

// The ending defaults to leLF, so a case can give a line as {"abc"} and name an ending only where
// it matters.
struct TTextCmpLine {
  std::string Text;
  TVtLineEnding Ending = leLF;
};

// Indexed by TFileDiff: n is diffNo, i is diffInsig, r is diffReplaced and s is diffSig. A new or
// reordered enumerator must be matched here, or the expected segment strings stop meaning what
// they say.
const char* const TextCmpDiffNames = "?nirs";

// Segments as "start/width/diff" words.
std::string TextCmpSegsText(TTextConLineList& List, std::int32_t Line)
{
  // The starts array holds one entry more than the widths, the position after the last segment, so
  // the loop below runs over the widths. Starts count from 1. A gap has the same start as the
  // segment after it: "3/1/i 3/1/n" is a gap one column wide standing before character 3.
  const std::vector<std::int32_t> starts = List.GetSegStrWIndexArray(Line);
  const std::vector<std::int32_t> widths = List.GetSegAlignCountArray(Line);
  std::string text;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    if (!text.empty()) text += ' ';
    text += std::to_string(starts[k]) + "/" + std::to_string(widths[k]) + "/" +
            TextCmpDiffNames[List.GetSegDiff(Line, static_cast<std::int32_t>(k))];
  }
  return text;
}

using TTextCmpSetup = std::function<void(TTextSession&)>;

}  // namespace

// Two sides of a fresh session with one line each (or more), rules and
// formats set up by a case.
class TTextCompareTest : public ::testing::Test {
protected:
  // Builds a new session and fills both sides. Kind selects the plain or the merge session. The
  // order is fixed: the rules and formats come first, then the lines, then the tokenizer and the
  // handlings, so that the last two are set up with the rules and text already in place.
  template <typename Kind = TTextCmpTestSession>
  void Make(const TTextCmpSetup& Setup, const std::vector<TTextCmpLine>& Left,
            const std::vector<TTextCmpLine>& Right, std::int32_t TabSize = 8)
  {
    // This destroys the previous session, so a list reference obtained from L() or R() before a
    // call to Make must not be used after it.
    Session = std::make_unique<Kind>();
    if (Setup) Setup(*Session);
    for (TFileSide side : {fsLeft, fsRight}) {
      TTextConLineList& list = Session->GetCon(side)->GetList2();
      for (const TTextCmpLine& line : side == fsLeft ? Left : Right) list.LoadAdd(line.Text, line.Ending);
      list.LoadAdd({}, leNone);
      list.TokenizerInit(nullptr, TabSize);
      list.HandlingsInit();
    }
  }
  TTextConLineList& L() const { return Session->GetCon(fsLeft)->GetList2(); }
  TTextConLineList& R() const { return Session->GetCon(fsRight)->GetList2(); }

  // Owns both sides' lists; L() and R() are valid only after Make has run.
  std::unique_ptr<TTextSession> Session;
};

namespace {

void TextCmpAllSig(TTextSession& S)
{
  // With every default category important, no difference in blanks or letter case can be played
  // down. The random test relies on this when it expects two lines to be equal exactly when their
  // texts are.
  TTextRules& rules = S.GetRules();
  for (TTextDefaultSig sig : {sigLeadWS, sigEmbeddedWS, sigTrailWS, sigNonWS, sigCase}) rules.SetDefaultSigs(sig, true);
}

void TextCmpAddInsig(TTextSession& S, const std::string& Find, bool IsRegExp)
{
  TTextInsigList& list = S.GetRules().Insigs();
  // Add takes the class record of the item to create and returns its index. The downcast is valid
  // because the same class is requested and cast to.
  auto* item = static_cast<TTextInsigItem*>(list.Items(list.Add(&TTextInsigItem::ClassRec)));
  item->SetFindText(Find);
  item->SetIsRegExp(IsRegExp);
}

// A grammar item of both sides' formats that matches Expr as Element.
void TextCmpAddRegexItem(TTextSession& S, std::int32_t Element, const std::string& Expr)
{
  // The item goes into both sides' formats, so that both lines are cut into tokens by the same
  // grammar.
  for (TFileSide side : {fsLeft, fsRight}) {
    TTextGrammar& grammar = S.GetFormats(side)->Grammar();
    auto* item = static_cast<TBasicTextGrammarItem*>(grammar.GetItems(grammar.Add(&TBasicTextGrammarItem::ClassRec)));
    item->SetElement(Element);
    item->SetIsRegExp(true);
    item->SetStr(Expr);
  }
}

void TextCmpColBased(TTextSession& S)
{
  S.GetFormats(fsLeft)->SetColBased(true);
  S.GetFormats(fsRight)->SetColBased(true);
}

// LeftIsSrc gives the direction. When true, Find is sought in the left line and Replace in the
// right one; when false, the sides change places. "colour" to "color" with true thus pairs a left
// "a colour" with a right "a color", but not the reverse.
void TextCmpAddReplacement(TTextSession& S, const std::string& Find, const std::string& Replace, bool LeftIsSrc,
                           bool IsRegExp = false)
{
  TTextReplacementList& list = S.GetRules().Replacements();
  auto* item = static_cast<TTextReplacementItem*>(list.Items(list.Add(&TTextReplacementItem::ClassRec)));
  item->SetFindText(Find);
  item->SetReplaceText(Replace);
  item->SetLeftIsSrc(LeftIsSrc);
  item->SetIsRegExp(IsRegExp);
}

}  // namespace

// ---------------------------------------------------------------------------
// Line differences and segments

TEST_F(TTextCompareTest, LinesCompareUnderTheRulesWithSegmentsOnBothSides)
{
  const auto caseSig = [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigCase, true); };
  const auto wsSig = [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigEmbeddedWS, true); };
  const auto endings = [](TTextSession& S) { S.GetRules().SetCompareEndings(true); };
  // Returns a setup for one direction. LeftIsSrc is captured by value because the returned
  // function runs after this call has ended.
  const auto colour = [](bool LeftIsSrc) {
    return [LeftIsSrc](TTextSession& S) { TextCmpAddReplacement(S, "colour", "color", LeftIsSrc); };
  };
  const auto digits = [](TTextSession& S) { TextCmpAddInsig(S, "[0-9]+", true); };
  const auto cols = TextCmpColBased;
  const auto keyword = [](TTextSession& S) { TextCmpAddRegexItem(S, 0, "[a-z]+"); };
  // One pair of lines with the expected line difference and both segment strings. Ending is the
  // difference expected for the line ending, which is kept apart from the text segments.
  struct TCase {
    const char* Name;
    TTextCmpSetup Setup;
    TTextCmpLine Left, Right;
    TFileDiff Want;
    const char* LeftSegs;
    const char* RightSegs;
    TFileDiff Ending = diffNo;
    std::int32_t TabSize = 8;
  };
  // In the segment strings the widths of both sides add up to the same total. For "a  b" against
  // "a b", the right side has a gap 3/1/i opposite the second blank, and its b follows as 3/1/n.
  // In column mode with tab size 4, the tab in "a\tb" fills columns 2 to 4, so the left side shows
  // the tab as 2/1/i and a gap of two, 3/2/i, opposite the three blanks 2/3/i.
  const TCase cases[] = {
      {"letter case unimportant", nullptr, {"abc"}, {"aBc"}, diffInsig, "1/1/n 2/1/i 3/1/n", "1/1/n 2/1/i 3/1/n"},
      {"letter case important", caseSig, {"abc"}, {"aBc"}, diffSig, "1/1/n 2/1/s 3/1/n", "1/1/n 2/1/s 3/1/n"},
      {"equal lines", nullptr, {"a b"}, {"a b"}, diffNo, "1/1/n 2/1/n 3/1/n", "1/1/n 2/1/n 3/1/n"},
      {"extra inner blank", nullptr, {"a  b"}, {"a b"}, diffInsig, "1/1/n 2/1/n 3/1/i 4/1/n",
       "1/1/n 2/1/n 3/1/i 3/1/n"},
      {"extra inner blank important", wsSig, {"a  b"}, {"a b"}, diffSig, "1/1/n 2/1/n 3/1/s 4/1/n",
       "1/1/n 2/1/n 3/1/s 3/1/n"},
      {"leading blanks", nullptr, {"  x"}, {"x"}, diffInsig, "1/2/i 3/1/n", "1/2/i 1/1/n"},
      {"trailing tab", nullptr, {"x\t"}, {"x"}, diffInsig, "1/1/n 2/1/i", "1/1/n 2/1/i"},
      {"changed letter", nullptr, {"abc"}, {"axc"}, diffSig, "1/1/n 2/1/s 3/1/n", "1/1/n 2/1/s 3/1/n"},
      {"endings compared", endings, {"ab", leLF}, {"ab", leCRLF}, diffSig, "1/2/n", "1/2/n", diffSig},
      {"endings not compared", nullptr, {"ab", leLF}, {"ab", leCRLF}, diffNo, "1/2/n", "1/2/n"},
      {"unimportant text rule", digits, {"v1.x"}, {"v22.x"}, diffInsig, "1/1/n 2/1/i 3/1/i 3/2/n",
       "1/1/n 2/2/i 4/2/n"},
      {"replacement left to right", colour(true), {"a colour"}, {"a color"}, diffReplaced, "1/1/n 2/1/n 3/6/r",
       "1/1/n 2/1/n 3/5/r 8/1/r"},
      {"replacement the other way", colour(false), {"a color"}, {"a colour"}, diffReplaced, "1/1/n 2/1/n 3/5/r 8/1/r",
       "1/1/n 2/1/n 3/6/r"},
      {"replacement in the wrong direction", colour(false), {"a colour"}, {"a color"}, diffSig,
       "1/1/n 2/1/n 3/4/n 7/1/s 8/1/n", "1/1/n 2/1/n 3/4/n 7/1/s 7/1/n"},
      {"columns: a tab opposite blanks", cols, {"a\tb"}, {"a   b"}, diffInsig, "1/1/n 2/1/i 3/2/i 3/1/n",
       "1/1/n 2/3/i 5/1/n", diffNo, 4},
      {"columns: blanks important", [&](TTextSession& S) { cols(S); wsSig(S); }, {"a\tb"}, {"a   b"}, diffSig,
       "1/1/n 2/1/s 3/2/s 3/1/n", "1/1/n 2/3/s 5/1/n", diffNo, 4},
      // A grammar token split in two differs; the segments, cut without token
      // boundaries, show only the blank.
      {"grammar tokens: a split word", keyword, {"ab"}, {"a b"}, diffSig, "1/1/n 2/1/i 2/1/n", "1/1/n 2/1/i 3/1/n"},
  };
  for (const TCase& c : cases) {
    Make(c.Setup, {c.Left}, {c.Right}, c.TabSize);
    // The line difference is found first, because CompareSegsTo takes it as an argument.
    const TFileDiff diff = L().CompareTo(0, R(), 0);
    EXPECT_EQ(TextCmpDiffNames[diff], TextCmpDiffNames[c.Want]) << c.Name;
    // One call fills the segments of both lists, so the right side's are read below without a call
    // of its own.
    L().CompareSegsTo(0, R(), 0, diff);
    EXPECT_EQ(TextCmpSegsText(L(), 0), c.LeftSegs) << c.Name;
    EXPECT_EQ(TextCmpSegsText(R(), 0), c.RightSegs) << c.Name;
    // An index equal to the segment count asks for the difference of the line ending. For "ab"
    // with LF against CRLF the only text segment is 1/2/n, and the important difference shows up
    // here alone.
    EXPECT_EQ(L().GetSegDiff(0, L().GetSegCount(0)), c.Ending) << c.Name;
    EXPECT_EQ(R().GetSegDiff(0, R().GetSegCount(0)), c.Ending) << c.Name;
    EXPECT_FALSE(L().GetNeedsSegs(0)) << c.Name;
  }
}

TEST_F(TTextCompareTest, LinesWithoutAPartnerAreOrphans)
{
  const auto always = [](TTextSession& S) { S.GetRules().SetOrphansAlwaysSig(true); };
  struct TCase {
    const char* Name;
    TTextCmpSetup Setup;
    std::string Text;
    TFileDiff Want;
    const char* Segs;
  };
  // The rule that orphans are important raises the line's difference from insignificant to
  // significant, but its blanks keep their own i segment. The line with no text has no segments at
  // all; its difference lies in the ending.
  const TCase cases[] = {
      {"blanks only", nullptr, " \t ", diffInsig, "1/3/i"},
      {"blanks only, orphans always important", always, " \t ", diffSig, "1/3/i"},
      {"text", nullptr, "a b", diffSig, "1/1/s 2/1/i 3/1/s"},
      {"no text, an ending", nullptr, "", diffInsig, ""},
  };
  for (const TCase& c : cases) {
    // Line 1 of the right side is its end marker, an empty placeholder.
    Make(c.Setup, {{c.Text}}, {});
    EXPECT_EQ(TextCmpDiffNames[L().OrphanOf(0)], TextCmpDiffNames[c.Want]) << c.Name;
    // An orphan must give the same result through OrphanOf and through a comparison with the
    // placeholder, whichever side starts it.
    EXPECT_EQ(TextCmpDiffNames[L().CompareTo(0, R(), 0)], TextCmpDiffNames[c.Want]) << c.Name;
    EXPECT_EQ(TextCmpDiffNames[R().CompareTo(0, L(), 0)], TextCmpDiffNames[c.Want]) << c.Name;
    // GetIsSig looks at the text of the line and not at the orphan rule: it is true for "a b"
    // only, and stays false for blanks even where orphans are always important.
    EXPECT_EQ(L().GetIsSig(0), c.Want == diffSig && c.Setup == nullptr) << c.Name;
    // Called from the placeholder's side, yet the segments read next belong to the left line.
    R().CompareSegsTo(0, L(), 0, c.Want);
    EXPECT_EQ(TextCmpSegsText(L(), 0), c.Segs) << c.Name;
    const bool always = static_cast<bool>(c.Setup);
    // An orphan's ending is insignificant even when its text is significant, as for "a b"; only
    // the orphan rule makes it important.
    EXPECT_EQ(L().GetSegDiff(0, L().GetSegCount(0)), always ? diffSig : diffInsig) << c.Name;
  }
  // Two placeholders are the same; the placeholder itself has no difference.
  Make(nullptr, {}, {});
  EXPECT_EQ(L().CompareTo(0, R(), 0), diffNo);
  EXPECT_EQ(L().OrphanOf(0), diffNo);
  EXPECT_EQ(L().GetSegCount(0), 0);
  EXPECT_FALSE(L().GetNeedsSegs(0));
}

TEST_F(TTextCompareTest, ReplacementsPairRangesInOrderButNotInAMerge)
{
  // Two plain rules with the left side as source, and one expression with the right side as source
  // whose $1 stands for the digit it found.
  const auto rules = [](TTextSession& S) {
    TextCmpAddReplacement(S, "a", "xy", true);
    TextCmpAddReplacement(S, "ab", "Z", true);
    TextCmpAddReplacement(S, "q([0-9])", "n$1", false, true);
  };
  Make(rules, {}, {});
  // Writes each pair as left range, colon, right range. Positions count from 0 and both ends are
  // inclusive, unlike segment starts, which count from 1.
  const auto text = [](const TTextReplacedDynArray& Pairs) {
    std::string out;
    for (const TTextReplaced& p : Pairs)
      out += std::to_string(p.Ranges[0].First) + "-" + std::to_string(p.Ranges[0].Last) + ":" +
             std::to_string(p.Ranges[1].First) + "-" + std::to_string(p.Ranges[1].Last) + " ";
    return out;
  };
  // Case-insensitive rules see the other text upper-cased; the sort puts
  // the longer left range first, then the longer right one.
  EXPECT_EQ(text(L().ReplacedOfW(u"abab", u"XYzXY")), "0-1:2-2 0-0:0-1 0-0:3-4 2-3:2-2 2-2:0-1 2-2:3-4 ");
  // The right side is the source of the third rule; groups are substituted.
  EXPECT_EQ(text(L().ReplacedOfW(u"n1 n2", u"q2")), "3-4:0-1 ");
  // An empty side leaves nothing to pair with, although "xy" occurs on the other.
  EXPECT_EQ(text(L().ReplacedOfW(u"", u"xy")), "");

  // The same lines are compared in both kinds of session. With "a" replaced by "xy" and b equal to
  // b, "ab" against "xyb" is a mere replacement; in the merge the rules yield no pairs and the
  // difference counts as significant.
  Make<TTextCmpTestMergeSession>(rules, {{"ab"}}, {{"xyb"}});
  EXPECT_EQ(text(L().ReplacedOfW(u"abab", u"XYzXY")), "");
  EXPECT_EQ(L().CompareTo(0, R(), 0), diffSig);
  Make(rules, {{"ab"}}, {{"xyb"}});
  EXPECT_EQ(L().CompareTo(0, R(), 0), diffReplaced);
}

TEST_F(TTextCompareTest, ASearchThatFailsFailsTheComparison)
{
  // A pattern that backtracks past the matcher's limits on this line.
  const std::string runaway = "(a+)+c";
  // The b after the 40 letters prevents a match, and the number of ways to split the run between
  // the nested quantifiers grows exponentially. The c at the end keeps the search from being ruled
  // out merely because that letter is absent.
  const std::string line = std::string(40, 'a') + "bc";
  Make([&](TTextSession& S) { TextCmpAddInsig(S, runaway, true); }, {{line}}, {{line + "d"}});
  EXPECT_THROW(L().CompareTo(0, R(), 0), EVtRegExpr);
  // Importance depends on the unimportant text rules too, so this query runs the failing search
  // and must pass the error on instead of answering false.
  EXPECT_THROW(L().GetIsSig(0), EVtRegExpr);
  Make([&](TTextSession& S) { TextCmpAddReplacement(S, runaway, "b", true, true); }, {{line}}, {{line + "d"}});
  EXPECT_THROW(L().CompareTo(0, R(), 0), EVtRegExpr);
  // Handing over a known difference does not spare the search: building the segments needs the
  // replacement ranges as well.
  EXPECT_THROW(L().CompareSegsTo(0, R(), 0, diffSig), EVtRegExpr);
  // An invalid expression fails as well.
  Make([&](TTextSession& S) { TextCmpAddInsig(S, "a(", true); }, {{"a"}}, {{"b"}});
  EXPECT_THROW(L().CompareTo(0, R(), 0), EVtRegExpr);
}

// ---------------------------------------------------------------------------
// Segment queries and three-way segments

TEST_F(TTextCompareTest, DiffSegNextAndPrevWalkRunsOfTheAskedKinds)
{
  Make(nullptr, {{"abcdefghij"}}, {});
  // n n | s s s | i | gap s | s s | n n; the ending is important.
  const TTextSegDynArray segs = {{2, diffNo, 1}, {3, diffSig, 3}, {1, diffInsig, 6}, {1, diffSig, 7},
                                 {2, diffSig, 7}, {2, diffNo, 9}};
  // A stored record holds the ending's difference first and then the segments, each as width,
  // difference and start. The fourth segment has width 1 but shares start 7 with the fifth, which
  // makes it a gap.
  L().SegsRestore(0, {diffSig, segs});
  EXPECT_EQ(TextCmpSegsText(L(), 0), "1/2/n 3/3/s 6/1/i 7/1/s 7/2/s 9/2/n");
  // The kinds asked for decide where runs join. With sig alone, 3 to 5 and 7 to 8 are separate
  // runs; with both kinds, the insignificant character 6 links them into one run from 3 to 8.
  const TFileDiffs sig{diffSig}, insig{diffInsig}, both{diffInsig, diffSig};
  struct TCase {
    std::int32_t Pos;
    TFileDiffs Kinds;
    std::int32_t Next, Prev;
  };
  // Positions count from 1, and a result of 0 means that there is no such run. The line has 10
  // characters, so 11 is its ending. From position 4, within the run 3 to 5, the next significant
  // run starts at 7 and the previous answer is 3, the start of the run itself; from 3 there is
  // none before. The gap at 7 and the characters after it count as one run.
  const TCase cases[] = {
      {0, sig, 3, 0},   {1, sig, 3, 0},     {3, sig, 7, 0},      {4, sig, 7, 3},     {6, sig, 7, 3},
      {7, sig, 11, 3},  {8, sig, 11, 7},    {10, sig, 11, 7},    {11, sig, 0, 7},    {12, sig, 0, 11},
      {0, insig, 6, 0}, {5, insig, 6, 0},   {6, insig, 0, 0},    {9, insig, 0, 6},   {12, insig, 0, 6},
      {4, both, 11, 3}, {9, both, 11, 3},   {11, both, 0, 3},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(L().DiffSegNextW(0, c.Pos, c.Kinds), c.Next) << c.Pos << " " << c.Kinds.Bits();
    EXPECT_EQ(L().DiffSegPrevW(0, c.Pos, c.Kinds), c.Prev) << c.Pos << " " << c.Kinds.Bits();
  }
  EXPECT_EQ(L().GetSegStrW(0, 1), u"cde");
  // Segment 3 is the gap: it has a width but no characters.
  EXPECT_EQ(L().GetSegStrW(0, 3), u"");
  EXPECT_EQ(L().GetSegStrW(0, 5), u"ij");
  EXPECT_EQ(L().GetSegStrWIndex(0, 2), 6);
  // A line index out of range gives diffUnknown instead of an error.
  EXPECT_EQ(L().GetSegDiff(-1, 0), diffUnknown);

  // Store, reset and restore.
  const TTextSegsStored stored = L().SegsStore(0);
  // A reset marks the line as needing segments again. Until they are back, the navigation finds
  // nothing, not even the ending that was important before.
  L().SegsReset(0);
  EXPECT_TRUE(L().GetNeedsSegs(0));
  EXPECT_EQ(L().GetSegCount(0), 0);
  EXPECT_EQ(L().DiffSegNextW(0, 0, sig), 0);
  L().SegsRestore(0, stored);
  EXPECT_EQ(L().GetSegCount(0), 6);
  EXPECT_FALSE(L().GetNeedsSegs(0));
}

TEST_F(TTextCompareTest, SegsMergeTakesTheUnionAndTheLargerDifference)
{
  // SegsRestore puts the segments in directly, so no comparison is run and the right side can stay
  // empty.
  Make(nullptr, {{"abcdef"}}, {});
  struct TCase {
    const char* Name;
    TTextSegsStored Mine, Stored;
    const char* Want;
    TFileDiff WantDiff;
  };
  // In the first case the starts 1 and 4 merge with 1, 2 and 3 into four runs, and the ending
  // becomes significant because the larger of diffNo and diffSig wins. In the second, the
  // significant gap at 3 vanishes as a segment but marks the run from 3 on. A merged segment has
  // width 0, also where nothing was stored, so widths must not be relied on after a merge.
  const TCase cases[] = {
      {"boundaries of both",
       {diffNo, {{3, diffNo, 1}, {3, diffSig, 4}}},
       {diffSig, {{1, diffNo, 1}, {1, diffInsig, 2}, {4, diffNo, 3}, {1, diffReplaced, 7}}},
       "1/0/n 2/0/i 3/0/n 4/0/s",
       diffSig},
      {"a gap raises the run it stands before",
       {diffInsig, {{6, diffNo, 1}}},
       {diffNo, {{2, diffNo, 1}, {2, diffSig, 3}, {4, diffNo, 3}}},
       "1/0/n 3/0/s",
       diffInsig},
      {"nothing stored", {diffNo, {{6, diffInsig, 1}}}, {diffUnknown, {}}, "1/0/i", diffNo},
  };
  for (const TCase& c : cases) {
    L().SegsRestore(0, c.Mine);
    // A copy is handed over, since the case itself is const.
    L().SegsMerge(0, TTextSegsStored(c.Stored));
    EXPECT_EQ(TextCmpSegsText(L(), 0), c.Want) << c.Name;
    EXPECT_EQ(L().GetSegDiff(0, L().GetSegCount(0)), c.WantDiff) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// The important text for the line aligner

TEST_F(TTextCompareTest, SigStrHoldsTheImportantCharacters)
{
  // Folded is the text with unimportant letter case removed by upper-casing, Kept the same text in
  // its own case. Where case is important the two are equal, as " Ab\t" followed by the emoji
  // shows.
  struct TCase {
    const char* Name;
    TTextCmpSetup Setup;
    std::string Text;
    const char* Folded;
    const char* Kept;
  };
  // Unimportant characters are dropped, not replaced: "a12b 3" with unimportant digits becomes
  // "AB". A line of blanks alone counts as leading blanks, so with those important the whole of it
  // stays.
  const TCase cases[] = {
      {"blanks unimportant", nullptr, "  Ab c\xC3\xA9\t", "ABC\xC3\x89", "Abc\xC3\xA9"},
      {"a long line, ASCII a word at a time", nullptr, "  Ab c\tdefGhij kl\xC3\xA9 Mn op qrsT  uv\twx yz01 ",
       "ABCDEFGHIJKL\xC3\x89MNOPQRSTUVWXYZ01", "AbcdefGhijkl\xC3\xA9MnopqrsTuvwxyz01"},
      {"everything important", TextCmpAllSig, " Ab\t\xF0\x9F\x98\x80", " Ab\t\xF0\x9F\x98\x80", " Ab\t\xF0\x9F\x98\x80"},
      {"unimportant digits", [](TTextSession& S) { TextCmpAddInsig(S, "[0-9]+", true); }, "a12b 3", "AB", "ab"},
      {"no text", nullptr, "", "", ""},
      {"ASCII, everything important", TextCmpAllSig, " Ab\t c ", " Ab\t c ", " Ab\t c "},
      {"ASCII, inner blanks important", [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigEmbeddedWS, true); },
       "  Ab \t c9  ", "AB \t C9", "Ab \t c9"},
      {"ASCII, leading and trailing blanks important",
       [](TTextSession& S) {
         S.GetRules().SetDefaultSigs(sigLeadWS, true);
         S.GetRules().SetDefaultSigs(sigTrailWS, true);
       },
       "\t ab  cd \t", "\t ABCD \t", "\t abcd \t"},
      {"ASCII blanks alone, leading blanks important",
       [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigLeadWS, true); }, " \t ", " \t ", " \t "},
      {"ASCII blanks alone", nullptr, " \t ", "", ""},
  };
  for (const TCase& c : cases) {
    Make(c.Setup, {{c.Text}}, {});
    // The fast and the general path must give the same bytes, so each case runs through both.
    for (bool fast : {true, false}) {
      L().SetCompareFastPaths(fast);
      EXPECT_EQ(L().GetSigStr(0, false), c.Folded) << c.Name << fast;
      EXPECT_EQ(L().GetSigStr(0, true), c.Kept) << c.Name << fast;
    }
  }
}

// The important text put into room the size of the line (as the aligner's
// bulk read does) is the one appended, also where upper case lengthens
// UTF-8 and the room must grow; the bytes before it stay. HasPlainSig tells
// whether any is appended, also where blanks stand before a byte above 127
// (a no-break space, which may be a blank, and a letter).
TEST_F(TTextCompareTest, PlainSigStrPutIntoRoomIsTheOneAppended)
{
  // The letter C9 90 takes two bytes and its upper case three. The text of three such letters, a
  // blank and a fourth is 9 bytes long, but folds to 12, more than the room offered. The last text
  // is a byte that is not valid UTF-8.
  const std::string texts[] = {"  Ab c\tdefGhij kl Mn op qrsT  uv\twx yz01 ", "x", "",  " \t ",
                               "ab \xC3\xA9 cd",                            "\xC9\x90\xC9\x90\xC9\x90 \xC9\x90",
                               std::string(40, 'q') + "\xC3\xA9", " \t\xC2\xA0", " \xC2\xA0 ", "\t\xC3\xA9", "\xFF"};
  // Reused from call to call without being cleared, so what an earlier text left in it must not
  // affect a later result.
  std::string scratch;
  // With the usual rules, then with leading blanks important.
  for (const TTextCmpSetup& setup :
       {TTextCmpSetup(), TTextCmpSetup([](TTextSession& S) { S.GetRules().SetDefaultSigs(sigLeadWS, true); })}) {
    Make(setup, {{"plain"}}, {});
    // The plain calls below are meant for rules under which this holds, so the test stops here if
    // it does not.
    ASSERT_TRUE(L().GetPlainSig());
    for (const std::string& text : texts) {
      std::string sig;
      L().AppendPlainSigStr(text, true, sig);
      EXPECT_EQ(L().HasPlainSig(text, scratch), !sig.empty()) << text << (setup ? ", leading blanks important" : "");
    }
  }
  Make(nullptr, {{"plain"}}, {});
  for (const std::string& text : texts)
    for (bool keepCase : {false, true}) {
      std::string appended = "pre";
      L().AppendPlainSigStr(text, keepCase, appended);
      // The room is exactly as long as the text and filled with '#', so bytes that were not
      // written would show up in the comparison.
      std::string put = "pre" + std::string(text.size(), '#');
      // Writing starts at offset 3, behind "pre". The result is the offset after the last byte
      // written; whatever lies beyond it is leftover room and is cut off before comparing.
      const std::size_t end = L().PutPlainSigStr(text, keepCase, put, 3, scratch);
      ASSERT_LE(end, put.size()) << text;
      EXPECT_EQ(put.substr(0, end), appended) << text << " keep case " << keepCase;
    }
}

// Plain ASCII lines under the usual rules are gathered 64 or 16 bytes a
// step where the processor can: the same important text as byte by byte and
// as through character records, at every length around the steps, with the
// letters' edges, blanks at both ends and a byte above 127 anywhere.
TEST_F(TTextCompareTest, SigStrOfLongAsciiLinesIsTheSameHoweverGathered)
{
  // The seed is fixed and the engine's numbers are used with a plain remainder instead of a
  // library distribution, so each run tests the same lines.
  std::mt19937 random(64);
  // Holds the characters directly outside the letter ranges: @ and [ around A to Z, and the
  // backquote and { around a to z. A range check that is off by one would fold one of them.
  const std::string alphabet = "aAzZ`{@[ \t  09#~";
  std::vector<TTextCmpLine> lines;
  for (int length = 0; length <= 200; ++length) {
    std::string text;
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    lines.push_back({text});
    // Puts a two-byte letter after a random prefix, so a step may meet it at any place. Length 0
    // is left out because the remainder by zero is undefined.
    if (length > 0) lines.push_back({text.substr(0, random() % length) + "\xC3\xA9" + text});
  }
  // Blanks that run past two steps of 64, then a trailing tab directly after two full steps:
  // blanks at the ends have to be recognised across the step boundaries.
  lines.push_back({std::string(130, ' ')});
  lines.push_back({std::string(128, 'q') + "\t"});
  Make(nullptr, lines, {});
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(lines.size()); ++k) {
    // 64 and 16 bytes a step, one at a time, and the general path last.
    constexpr std::array<int, 4> steps = {64, 16, 0, 0};
    std::array<std::string, 4> folded, kept;
    for (std::size_t way = 0; way < steps.size(); ++way) {
      // This is a static member shared by all lists, not a setting of this one; the value 0
      // selects the byte-by-byte way.
      TTextConLineList::VectorBytes = steps[way];
      L().SetCompareFastPaths(way < 3);
      folded[way] = L().GetSigStr(k, false);
      kept[way] = L().GetSigStr(k, true);
    }
    // Put back to 64 after each line, since a static value would otherwise carry over into later
    // tests.
    TTextConLineList::VectorBytes = 64;
    for (std::size_t way = 0; way < 3; ++way) {
      // The general path, the last entry, is the reference for the three fast ways.
      EXPECT_EQ(folded[way], folded[3]) << k << " at " << steps[way];
      EXPECT_EQ(kept[way], kept[3]) << k << " at " << steps[way];
    }
  }
}

// ---------------------------------------------------------------------------
// Properties of random lines

namespace {

// Random lines over a small alphabet; about a third of the right lines
// equal their left partner.
void TextCmpRandomLines(std::mt19937& Random, std::size_t Count, std::vector<TTextCmpLine>& Left,
                        std::vector<TTextCmpLine>& Right)
{
  static const char* const alphabet[] = {"a", "A", "b", " ", "\t", "\xC3\xA9", "x", "/*", "*/", "1"};
  const auto line = [&] {
    std::string text;
    // Up to ten pieces, each a whole string of the alphabet, so a two-byte letter or a comment
    // mark is never cut. Zero pieces give an empty line.
    for (unsigned n = Random() % 11; n > 0; --n) text += alphabet[Random() % std::size(alphabet)];
    return text;
  };
  for (std::size_t k = 0; k < Count; ++k) {
    // Members in braces are evaluated from left to right, so the text is drawn before the ending
    // and the seed yields the same lines with any compiler.
    Left.push_back({line(), Random() % 4 == 0 ? leCRLF : leLF});
    // Copying the left line takes its ending along, so these pairs are equal even where endings
    // are compared.
    Right.push_back(Random() % 3 == 0 ? Left.back() : TTextCmpLine{line(), Random() % 4 == 0 ? leCRLF : leLF});
  }
}

// Aligned columns of one line's segments: true for a column of a gap.
// Checks that real segments cover the line exactly.
std::vector<bool> TextCmpColumns(TTextConLineList& List, std::int32_t Line, const std::string& Name)
{
  const std::vector<std::int32_t> starts = List.GetSegStrWIndexArray(Line);
  const std::vector<std::int32_t> widths = List.GetSegAlignCountArray(Line);
  const auto length = static_cast<std::int32_t>(List.GetStrW(Line).size());
  std::vector<bool> columns;
  std::int32_t covered = 0;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    // The length comes from the next start, not from the width: a gap has no characters but a
    // positive width. For k at the last segment this reads the extra entry at the end of the
    // starts.
    const std::int32_t chars = starts[k + 1] - starts[k];
    EXPECT_GE(chars, 0) << Name;
    EXPECT_EQ(starts[k], covered + 1) << Name;
    if (chars == 0) {
      EXPECT_GT(widths[k], 0) << Name;
      // A gap stands opposite text that this line lacks, so it can never be marked as equal.
      EXPECT_GE(List.GetSegDiff(Line, static_cast<std::int32_t>(k)), diffInsig) << Name;
      // The clamp keeps a negative width, already reported above, from turning into a huge
      // unsigned count.
      columns.insert(columns.end(), static_cast<std::size_t>(std::max(widths[k], 0)), true);
    } else {
      EXPECT_EQ(widths[k], chars) << Name;
      columns.insert(columns.end(), static_cast<std::size_t>(std::max(chars, 0)), false);
    }
    covered += std::max(chars, 0);
  }
  // Compared in the units of GetStrW, so the two-byte letter of the alphabet counts once.
  EXPECT_EQ(covered, length) << Name;
  return columns;
}

// Both lines' segments cover them, and each gap stands opposite as many
// characters as it is wide.
void TextCmpCheckSegs(TTextConLineList& A, TTextConLineList& B, std::int32_t Line, const std::string& Name)
{
  const std::vector<bool> a = TextCmpColumns(A, Line, Name + " left");
  const std::vector<bool> b = TextCmpColumns(B, Line, Name + " right");
  // Has to be an assertion: the loop below indexes both vectors by the size of the first.
  ASSERT_EQ(a.size(), b.size()) << Name;
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_FALSE(a[k] && b[k]) << Name << " column " << k;
}

}  // namespace

TEST_F(TTextCompareTest, RandomLinesKeepTheComparisonsProperties)
{
  const auto comments = [](TTextSession& S) {
    for (TFileSide side : {fsLeft, fsRight}) {
      TTextGrammar& grammar = S.GetFormats(side)->Grammar();
      auto* item =
          static_cast<TDelimitedTextGrammarItem*>(grammar.GetItems(grammar.Add(&TDelimitedTextGrammarItem::ClassRec)));
      item->SetElement(6);
      item->SetStr("/*");
      item->SetStopStr("*/");
    }
    TextCmpAddRegexItem(S, 1, "[ab]+");
  };
  struct TCase {
    const char* Name;
    TTextCmpSetup Setup;
    bool AllSig = false;
    // Random pairs differ in unimportant text only now and then.
    bool MeetsInsig = true;
  };
  const TCase cases[] = {
      {"default rules", nullptr},
      {"everything important", TextCmpAllSig, true},
      {"comments and words", comments},
      {"unimportant digits", [](TTextSession& S) { TextCmpAddInsig(S, "1", false); }},
      {"columns", TextCmpColBased, false, false},
      {"endings compared", [](TTextSession& S) { S.GetRules().SetCompareEndings(true); }},
  };
  // One generator serves all cases, so each gets different lines, and inserting a case changes the
  // lines of those after it.
  std::mt19937 random(26);
  for (const TCase& c : cases) {
    std::vector<TTextCmpLine> left, right;
    TextCmpRandomLines(random, 400, left, right);
    Make(c.Setup, left, right, 4);
    // Counts the outcomes per TFileDiff value, so that the checks after the loop can tell whether
    // the random lines reached them.
    std::array<int, 5> seen{};
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(left.size()); ++k) {
      const std::string name = std::string(c.Name) + ": \"" + left[static_cast<std::size_t>(k)].Text + "\" \"" +
                               right[static_cast<std::size_t>(k)].Text + "\"";
      L().SetCompareFastPaths(true);
      R().SetCompareFastPaths(true);
      const TFileDiff diff = L().CompareTo(k, R(), k);
      ++seen[diff];
      // Swapping the sides must not change the difference. This holds here because the cases have
      // no replacement rules, which have a direction.
      EXPECT_EQ(R().CompareTo(k, L(), k), diff) << name;
      const std::string sig = L().GetSigStr(k, false), sigKept = L().GetSigStr(k, true);
      // From here on the general path is used, and it must repeat the results that the fast one
      // gave for this pair.
      L().SetCompareFastPaths(false);
      R().SetCompareFastPaths(false);
      EXPECT_EQ(L().CompareTo(k, R(), k), diff) << name;
      EXPECT_EQ(L().GetSigStr(k, false), sig) << name;
      EXPECT_EQ(L().GetSigStr(k, true), sigKept) << name;
      if (c.AllSig) {
        const bool equal = left[static_cast<std::size_t>(k)].Text == right[static_cast<std::size_t>(k)].Text;
        // Only the texts are compared, because in this case endings are not taken into account:
        // "ab" with LF and with CRLF counts as equal.
        EXPECT_EQ(diff == diffNo, equal) << name;
      }
      L().CompareSegsTo(k, R(), k, diff);
      TextCmpCheckSegs(L(), R(), k, name);
      // Rebuilds the segments of both lines from the other side; cover and gaps must hold again.
      R().CompareSegsTo(k, L(), k, diff);
      TextCmpCheckSegs(L(), R(), k, name + " swapped");
    }
    // The lines meet the outcomes (no replacement rules here).
    EXPECT_GT(seen[diffNo], 0) << c.Name;
    EXPECT_GT(seen[diffSig], 0) << c.Name;
    if (c.AllSig) {
      EXPECT_EQ(seen[diffInsig], 0) << c.Name;
    } else if (c.MeetsInsig) {
      EXPECT_GT(seen[diffInsig], 0) << c.Name;
    }
  }
}

TEST_F(TTextCompareTest, ReplacementPairsAreCappedPerLinePair)
{
  // A rule that replaces a letter by itself pairs each a on the left with each a on the right, so
  // the pairs grow as the product of the two counts.
  const auto rule = [](TTextSession& S) { TextCmpAddReplacement(S, "a", "a", true); };
  Make(rule, {}, {});
  // 256 x 256 pairs are the cap itself; one more occurrence passes it.
  EXPECT_EQ(L().ReplacedOfW(std::u16string(256, u'a'), std::u16string(256, u'a')).size(),
            TTextConLineList::ReplacedPairLimit);
  // 256 times 257 is 65792, above the 65536 allowed. The result is then empty, not a list cut off
  // at the limit, so the comparison goes on as if no rule had matched.
  EXPECT_TRUE(L().ReplacedOfW(std::u16string(256, u'a'), std::u16string(257, u'a')).empty());

  // Without a cap these lines would give 65536 times 65535 pairs, over four billion. They differ
  // in the last character only, a against b.
  const std::string line(65536, 'a');
  Make(rule, {{line}}, {{line.substr(1) + "b"}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(L().ReplacedOfW(L().GetStrW(0), R().GetStrW(0)).empty());
  // With the pairs dropped, the a against b at the end counts as an ordinary significant
  // difference.
  const TFileDiff diff = L().CompareTo(0, R(), 0);
  EXPECT_EQ(diff, diffSig);
  L().CompareSegsTo(0, R(), 0, diff);
  // A generous bound that catches quadratic work without depending on the speed of the machine;
  // the steady clock is not moved by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(TextCmpSegsText(R(), 0), "1/65535/n 65536/1/s");
  EXPECT_EQ(TextCmpSegsText(L(), 0), "1/65535/n 65536/1/s");
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(TTextCompareTest, TwoThreadsBuildSegmentsOfTheSameLinesCrosswise)
{
  std::mt19937 random(7);
  std::vector<TTextCmpLine> left, right;
  TextCmpRandomLines(random, 1500, left, right);
  Make(nullptr, left, right);
  const auto count = static_cast<std::int32_t>(left.size());
  // Goes up through the lines starting from the left list, while the loop below goes down starting
  // from the right, so the two meet on the way. Locks taken in the order of the caller's lists
  // could deadlock there.
  std::thread job([&] {
    for (std::int32_t k = 0; k < count; ++k) L().CompareSegsTo(k, R(), k, L().CompareTo(k, R(), k));
  });
  std::int64_t read = 0;
  for (std::int32_t k = count; k-- > 0;) {
    R().CompareSegsTo(k, L(), k, R().CompareTo(k, L(), k));
    // Reads segments while the other thread may be rebuilding the same line.
    read += L().GetSegCount(k) + R().DiffSegNextW(k, 0, {diffSig});
  }
  // The thread uses the lists and count by reference, so it has to end before the checks read the
  // final segments and before these locals go away.
  job.join();
  EXPECT_GE(read, 0);
  // Whichever thread wrote a line last, both sides must hold segments that fit together, not one
  // half from each thread.
  for (std::int32_t k = 0; k < count; ++k) TextCmpCheckSegs(L(), R(), k, left[static_cast<std::size_t>(k)].Text);
}
