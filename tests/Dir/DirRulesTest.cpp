/*
 * Checks the comparison rules and their align-with items: derived and clamped values, change
 * notices, saving and loading, and the matching of names. Most tests set values on a rules object
 * and read back the effect, either directly or through a TDirSettingsTestSession, whose
 * TakeNotices hands over the notices gathered so far. Align-with tests go through DirRulesAddItem
 * and then Matches, which answers whether an item applies and gives the other side's name. Tests
 * that expect a reported problem keep a DirRulesProblemCatcher alive around the code that reports
 * it.
 */
#include "DirRules.h"

#include "DirSettingsTestSupport.h"
#include "DvVersion.h"
#include "VtRegExpr.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Receives the settings problems reported while it lives.
class DirRulesProblemCatcher {
public:
  // The reporter captures this, so the catcher has to stay at one address while it is installed;
  // that is why copying is deleted, which also rules out moving.
  DirRulesProblemCatcher()
  {
    DvSetSettingsProblemReporter([this](const std::string& Text) { Problems.push_back(Text); });
  }
  // Installs an empty reporter, not the one that was there before, so catchers are not meant to be
  // nested.
  ~DirRulesProblemCatcher() { DvSetSettingsProblemReporter({}); }
  DirRulesProblemCatcher(const DirRulesProblemCatcher&) = delete;
  DirRulesProblemCatcher& operator=(const DirRulesProblemCatcher&) = delete;
  std::vector<std::string> Problems;
};

// Appends an item to the list in Rules and fills it. The reference points at the list's own item,
// so callers can go on changing it, but only as long as the list keeps it.
TDirAlignWithItem& DirRulesAddItem(TDirRules& Rules, std::string Find, std::string Replace, bool IsRegExp = false,
                                   std::string PathMask = {})
{
  TDirAlignWithItem& item = *Rules.AlignWiths().Items(Rules.AlignWiths().Add(&TDirAlignWithItem::ClassRec));
  // The kind is set before the text, so an expression is checked as an expression when SetFindStr
  // gets it. In the other order the text would first be taken as wildcards.
  item.SetIsRegExp(IsRegExp);
  item.SetFindStr(std::move(Find));
  item.SetReplaceStr(std::move(Replace));
  item.SetPathMask(std::move(PathMask));
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

TEST(DirRulesTest, DerivedValuesFollowTheirRules)
{
  TDirRules rules;
  // ArchiveAsFolder is exactly ahFolderAlways; writing false gives ahFileAlways.
  for (const auto& [handling, asFolder] : std::vector<std::pair<TDirArchiveHandling, bool>>{
           {ahFileAlways, false}, {ahFolderWhenOpened, false}, {ahFolderAlways, true}, {ahFolderExcludingSnapshots, false}}) {
    rules.SetArchiveHandling(handling);
    EXPECT_EQ(rules.ArchiveAsFolder(), asFolder) << handling;
  }
  // ArchiveAsFolder already reads false for ahFolderWhenOpened, yet writing false still moves the
  // handling to ahFileAlways: the setter does not compare with the derived value first.
  rules.SetArchiveHandling(ahFolderWhenOpened);
  rules.SetArchiveAsFolder(false);
  EXPECT_EQ(rules.ArchiveHandling(), ahFileAlways);
  rules.SetArchiveAsFolder(true);
  EXPECT_EQ(rules.ArchiveHandling(), ahFolderAlways);

  // Skipping equal files needs a quick criterion that can find them equal.
  struct TCase {
    bool Skip, Size, Time;
    TDirDOSAttrs Attrs;
    bool Valid;
  };
  // Valid needs Skip and at least one of size, time or a non-empty attribute set. The first row
  // fails for want of Skip although both criteria are on; the third has Skip but no criterion; the
  // last passes on dosHidden alone.
  for (const TCase& c : std::vector<TCase>{{false, true, true, {}, false},
                                           {true, true, true, {}, true},
                                           {true, false, false, {}, false},
                                           {true, true, false, {}, true},
                                           {true, false, true, {}, true},
                                           {true, false, false, {dosHidden}, true}}) {
    rules.SetBools(TDirRules::ipContentCompareSkipSame, c.Skip);
    rules.SetBools(TDirRules::ipUseSizeComparison, c.Size);
    rules.SetBools(TDirRules::ipUseTimestampComparison, c.Time);
    rules.SetDOSAttrs(c.Attrs);
    EXPECT_EQ(rules.ContentCompareSkipSameValid(), c.Valid) << c.Skip << c.Size << c.Time << c.Attrs.Bits();
  }

  // Integer rules below 0 are 0, set or read.
  rules.SetRefreshInterval(-3);
  rules.SetTimestampTolerance(-1);
  EXPECT_EQ(rules.RefreshInterval(), 0);
  EXPECT_EQ(rules.TimestampTolerance(), 0);
  // The write by index has to clamp just like the named setter, so -9 reads as 0 too.
  rules.SetInts(TDirRules::ipRefreshInterval, -9);
  EXPECT_EQ(rules.RefreshInterval(), 0);
  // A saved value bypasses the setters, so loading is checked by itself: -7 becomes 0, while 30
  // next to it is kept as it is.
  TVtSettingsTree tree("junk");
  tree.AddElement("TimestampTolerance")->AttrSetStr("Value", "-7");
  tree.AddElement("RefreshInterval")->AttrSetStr("Value", "30");
  TDirRules read;
  read.LoadEx(&tree);
  EXPECT_EQ(read.TimestampTolerance(), 0);
  EXPECT_EQ(read.RefreshInterval(), 30);
}

TEST(DirRulesTest, EveryRuleReachesTheSessionAsOneAndItsIndexOnlyWhenItChanges)
{
  struct TCase {
    const char* What;
    std::function<void(TDirRules&)> Change;
    TVtIntegerDynArray Path;
  };
  std::vector<TCase> cases;
  // Flipping the current value makes each case a real change whatever the default of that Boolean
  // is. The path holds 1 for the rules and then the index of the rule.
  for (std::int32_t i = 0; i < TDirRules::BoolCount; ++i)
    cases.push_back({"Boolean", [i](TDirRules& R) { R.SetBools(i, !R.Bools(i)); }, {1, i}});
  cases.push_back({"RefreshInterval", [](TDirRules& R) { R.SetRefreshInterval(60); }, {1, 23}});
  cases.push_back({"TimestampTolerance", [](TDirRules& R) { R.SetTimestampTolerance(5); }, {1, 24}});
  cases.push_back({"AlignWiths", [](TDirRules& R) { R.AlignWiths().Add(&TDirAlignWithItem::ClassRec); }, {1, 25}});
  // This case and the next share index 26, as ArchiveAsFolder is stored in ArchiveHandling. Both
  // expect notices, so the starting value has to be neither ahFolderAlways nor ahFileAlways.
  cases.push_back({"ArchiveHandling", [](TDirRules& R) { R.SetArchiveHandling(ahFolderAlways); }, {1, 26}});
  cases.push_back({"ArchiveAsFolder", [](TDirRules& R) { R.SetArchiveAsFolder(false); }, {1, 26}});
  cases.push_back({"ContentCompareKind", [](TDirRules& R) { R.SetContentCompareKind(ccBinary); }, {1, 27}});
  cases.push_back({"DOSAttrs", [](TDirRules& R) { R.SetDOSAttrs({dosReadOnly, dosArchive}); }, {1, 28}});

  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.What << " " << c.Path[1]);
    // A new session for each case, so that the notices and the modified flag can come only from
    // this one change.
    TDirSettingsTestSession session;
    c.Change(session.DirRules());
    // ElementsAre checks order and count: one notice with true, then one with false, both with the
    // same path. A further notice would fail the case.
    EXPECT_THAT(session.TakeNotices(), ElementsAre(std::pair{c.Path, true}, std::pair{c.Path, false}));
    EXPECT_TRUE(session.Modified());
    if (c.Path[1] != TDirRules::ipAlignWiths && c.Path[1] < TDirRules::BoolCount) continue;
    // Setting the value it has now is no change (Booleans flip, lists grow).
    if (c.Path[1] != TDirRules::ipAlignWiths) {
      c.Change(session.DirRules());
      EXPECT_THAT(session.TakeNotices(), IsEmpty());
    }
  }
}

TEST(DirRulesTest, AnAlignWithEditReachesTheSessionWithTheItemsIndex)
{
  TDirSettingsTestSession session;
  TDirRules& rules = session.DirRules();
  DirRulesAddItem(rules, "a", "b");
  DirRulesAddItem(rules, "c", "d");
  // Adding the items has already sent notices and marked the session. Both are cleared here so
  // that the checks below see the edits alone.
  session.TakeNotices();
  session.SetModified(false);

  // Every setter of the second item, then the same values again.
  TDirAlignWithItem& item = *rules.AlignWiths().Items(1);
  // Each edit differs from the item's present value, or the first call would send nothing. The
  // find text is a valid expression before SetIsRegExp(true) comes, as that call would throw
  // otherwise.
  const std::vector<std::function<void()>> edits{
      [&] { item.SetFindStr("(.*)\\.txt"); }, [&] { item.SetReplaceStr("$1.bak"); }, [&] { item.SetPathMask("sub"); },
      [&] { item.SetIsRegExp(true); },          [&] { item.SetLeftIsSrc(false); }};
  for (const auto& edit : edits) {
    // The path {1, 25, 1} reads as rules, align-with list, second item; a change of the list
    // itself stops at {1, 25}.
    edit();
    EXPECT_THAT(session.TakeNotices(),
                ElementsAre(std::pair{TVtIntegerDynArray{1, 25, 1}, true}, std::pair{TVtIntegerDynArray{1, 25, 1}, false}));
    edit();
    EXPECT_THAT(session.TakeNotices(), IsEmpty());
  }
  EXPECT_TRUE(session.Modified());
  EXPECT_TRUE(rules.Modified());

  // Swap flips every item silently.
  session.Swap();
  // Item 0 still had LeftIsSrc true and item 1 was set to false by the edits, so after the swap
  // the two values are exchanged.
  EXPECT_THAT(session.TakeNotices(), IsEmpty());
  EXPECT_TRUE(rules.AlignWiths().Items(0)->LeftIsSrc() == false);
  EXPECT_TRUE(rules.AlignWiths().Items(1)->LeftIsSrc());

  // Removing an item is a change of the list.
  rules.AlignWiths().Delete(0);
  EXPECT_THAT(session.TakeNotices(),
              ElementsAre(std::pair{TVtIntegerDynArray{1, 25}, true}, std::pair{TVtIntegerDynArray{1, 25}, false}));
}

TEST(DirRulesTest, SettingsRoundTripThroughAFileWritingOnlyWhatDiffersFromTheDefaults)
{
  TDirMergeRules rules;
  // Non-defaults: one Boolean each way, an integer, the three own values and
  // two items, one with a name that is not UTF-8.
  rules.SetBools(TDirRules::ipUseContentComparison, false);
  rules.SetBools(TDirRules::ipFollowSymLinks, true);
  rules.SetTimestampTolerance(7);
  rules.SetArchiveHandling(ahFolderExcludingSnapshots);
  rules.SetContentCompareKind(ccCRC32);
  rules.SetDOSAttrs({dosHidden, dosSystem, dosUnpinned});
  DirRulesAddItem(rules, "(\\w+)\\.c", "$1.cpp", true, "src;.../lib/");
  // This item leaves IsRegExp and PathMask at their defaults, so the saved node _1 below holds
  // just three children.
  DirRulesAddItem(rules, "a\xFF*", "b*").SetLeftIsSrc(false);

  TVtSettingsTree again("Root");
  TVtXMLElement* node = DirSettingsSaveAndReload(rules, "Rules", again);
  ASSERT_NE(node, nullptr);
  // ContentCompareSkipSame is missing from the list because the test never set it; its value of
  // true after loading comes from the default.
  EXPECT_THAT(DirSettingsChildNames(*node),
              UnorderedElementsAre("AlignWiths", "ArchiveHandling", "ContentCompareKind", "DOSAttrs", "FollowSymLinks",
                                   "TimestampTolerance", "UseContentComparison"));
  EXPECT_THAT(DirSettingsChildNames(*node->ElementOf("AlignWiths")->ElementOf("_1")),
              UnorderedElementsAre("FindText", "LeftIsSrc", "ReplaceText"));

  TDirMergeRules loaded;
  loaded.LoadEx(node);
  EXPECT_TRUE(loaded.Equals(rules));
  EXPECT_FALSE(loaded.UseContentComparison());
  EXPECT_TRUE(loaded.ContentCompareSkipSame());
  EXPECT_EQ(loaded.TimestampTolerance(), 7);
  EXPECT_EQ(loaded.ArchiveHandling(), ahFolderExcludingSnapshots);
  EXPECT_EQ(loaded.ContentCompareKind(), ccCRC32);
  EXPECT_EQ(loaded.DOSAttrs(), (TDirDOSAttrs{dosHidden, dosSystem, dosUnpinned}));
  ASSERT_EQ(loaded.AlignWiths().GetCount(), 2);
  TDirAlignWithItem& first = *loaded.AlignWiths().Items(0);
  EXPECT_TRUE(first.IsRegExp());
  EXPECT_EQ(first.PathMask(), "src;.../lib/");
  std::string newName;
  // The path ends in lib, which the second mask of the list accepts. Group 1 takes "main", so
  // "$1.cpp" gives "main.cpp".
  EXPECT_TRUE(first.Matches("a/lib/", "main.c", newName));
  EXPECT_EQ(newName, "main.cpp");
  TDirAlignWithItem& second = *loaded.AlignWiths().Items(1);
  EXPECT_EQ(second.FindText(), "a\xFF*");
  EXPECT_FALSE(second.LeftIsSrc());
  // The star takes "z", which gives "bz". Matches goes from find text to replacement even though
  // LeftIsSrc is false here.
  EXPECT_TRUE(second.Matches("", "a\xFFz", newName));
  EXPECT_EQ(newName, "bz");

  // Back at the defaults, nothing is written.
  TDirMergeRules fresh;
  TVtSettingsTree empty("Root");
  TVtXMLElement* emptyNode = empty.AddElement("Rules");
  fresh.SaveEx(emptyNode, false);
  EXPECT_EQ(emptyNode->ChildCount(), 0);
}

// ---------------------------------------------------------------------------
// Wildcards and align-with items

TEST(DirRulesTest, WildcardsTranslateToOneGroupPerWildcard)
{
  // The result is anchored at both ends so that it covers whole names. Characters with a meaning
  // in expressions are escaped, while "-", "," and "~" stay as they are.
  const std::vector<std::pair<std::string, std::string>> expressions{
      {"a.b*", "^a\\.b(.*)$"},
      {"", "^$"},
      {"?x*", "^(.)x(.*)$"},
      {"$()+.[\\]^{|}", "^\\$\\(\\)\\+\\.\\[\\\\\\]\\^\\{\\|\\}$"},
      {"a-b,c~d\xFF", "^a-b,c~d\xFF$"},
  };
  for (const auto& [text, expression] : expressions) EXPECT_EQ(DirWildcardsToRegExpr(text), expression) << text;

  struct TCase {
    std::string Find, Replace, Template;
  };
  // Each wildcard of Find is a group, numbered from the left and written with two digits. In "*.?"
  // the star is group 1 and the question mark group 2, so "*_?" becomes "$01_$02". A literal "$"
  // or "\" in Replace gets a backslash so that it is not read as part of a group.
  for (const TCase& c : std::vector<TCase>{
           {"*.?", "*_?", "$01_$02"},
           {"a?c", "x?z", "x$01z"},
           // "?" before the first "*" copy the leading "?" groups; those after
           // a "*" the "?" after that "*".
           {"??*?*", "?*??*?", "$01$03$04$05$05$06"},
           {"*", "$*\\", "\\$$01\\\\"},
           // Two-digit groups: the eleventh wildcard.
           {"??????????*", "*", "$11"},
           {"*.txt", "notes.md", "notes.md"},
       })
    EXPECT_EQ(DirWildcardTemplate(c.Find, c.Replace), c.Template) << c.Find << " -> " << c.Replace;
}

TEST(DirRulesTest, AlignWithItemsMatchWholeNamesAndMakeTheOtherName)
{
  struct TCase {
    std::string Find, Replace;
    bool IsRegExp;
    std::string PathMask, Path, Name;
    bool Matches;
    std::string NewName;
  };
  // In "a-b-c" the first star of "*-*" takes as much as it can, "a-b", and the second gets "c",
  // hence "a-b+c". Rows with an empty name ask about the path alone and get no new name. A byte
  // that is not UTF-8 shows as text such as \xFF, four characters, which "d*" covers and "d?" does
  // not. The literal "a\xFF" "b" is split because the b would otherwise count as a hex digit.
  const std::vector<TCase> cases{
      // Wildcards, letter case ignored.
      {"*.txt", "*.bak", false, "", "", "Report.TXT", true, "Report.bak"},
      {"*.txt", "notes.md", false, "", "", "a.txt", true, "notes.md"},
      {"*.txt", "notes.md", false, "", "", "a.md", false, ""},
      {"a?c", "x?z", false, "", "", "abc", true, "xbz"},
      {"a?c", "x?z", false, "", "", "abcd", false, ""},
      {"*.?", "*_?", false, "", "", "main.c", true, "main_c"},
      {"*-*", "*+*", false, "", "", "a-b-c", true, "a-b+c"},
      // "$" and brackets are literal on both sides.
      {"a$b*", "c$*", false, "", "", "a$bX", true, "c$X"},
      {"[x]*", "y*[", false, "", "", "[x]1", true, "y1["},
      {"[x]*", "y*", false, "", "", "x1", false, ""},
      // Regular expressions: a substitution, whole names only.
      {"(\\w+)-(\\d+)\\.log", "$2_$1.log", true, "", "", "app-12.log", true, "12_app.log"},
      {"b", "x", true, "", "", "abc", false, ""},
      {"ab", "x", true, "", "", "abc", false, ""},
      {"AB.", "x", true, "", "", "abc", true, "x"},
      // An empty find or replacement text never applies.
      {"", "x", false, "", "sub/", "", false, ""},
      {"*", "", false, "", "", "a", false, ""},
      // Path masks: "sub" and "sub/" alike, at any folder boundary, with or
      // without the path's trailing "/"; every mask of a list names a folder.
      {"*", "x", false, "sub", "sub/", "", true, ""},
      {"*", "x", false, "sub/", "sub", "", true, ""},
      {"*", "x", false, "sub", "a/sub/", "", true, ""},
      {"*", "x", false, "sub", "subway/", "", false, ""},
      {"*", "x", false, "sub", "sub/deeper/", "", false, ""},
      {"*", "x", false, "./sub;other", "other/", "", true, ""},
      {"*", "x", false, "docs;src", "docs/", "", true, ""},
      {"*", "x", false, ".../lib", "a/b/lib/", "", true, ""},
      {"*", "x", false, "sub", "", "", true, ""},
      // Path and name together.
      {"*.c", "*.cpp", false, "src", "src/", "m.c", true, "m.cpp"},
      {"*.c", "*.cpp", false, "src", "doc/", "m.c", false, ""},
      // Names and paths that are not UTF-8 match in their display form.
      {"a*b", "c*", false, "", "", "a\xFF" "b", true, "c\xFF"},
      {"*.*", "*.bak", false, "", "", "x\xFE.txt", true, "x\xFE.bak"},
      {"(.*)\xFF", "$1!", true, "", "", "\xC3\xA9\xFF", true, "\xC3\xA9!"},
      {"(.*)\\\\xFF", "$1!", true, "", "", "z\xFF", true, "z!"},
      {"a*", "\\x80", false, "", "", "a\xFF", true, "\\x80"},
      {"*", "x", false, "d\xFF", "d\xFF/", "", true, ""},
      {"*", "x", false, "*", "d\xFF/", "", true, ""},
      {"*", "x", false, "d*", "a/d\xFF\xFE/", "", true, ""},
      {"*", "x", false, "d?", "d\xFF/", "", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Find << " -> " << c.Replace << " in " << c.PathMask << " at " << c.Path
                                    << " for " << c.Name);
    TDirRules rules;
    TDirAlignWithItem& item = DirRulesAddItem(rules, c.Find, c.Replace, c.IsRegExp, c.PathMask);
    // Starts with text in it to prove that Matches empties the name when it finds no match or was
    // given no name.
    std::string newName = "left over";
    EXPECT_EQ(item.Matches(c.Path, c.Name, newName), c.Matches);
    EXPECT_EQ(newName, c.NewName);
  }
}

TEST(DirRulesTest, ExpressionsThatDoNotCompileAreRefusedWhenSetAndReportedWhenRead)
{
  TDirSettingsTestSession session;
  TDirRules& rules = session.DirRules();
  TDirAlignWithItem& item = DirRulesAddItem(rules, "a(b*", "x*");
  session.TakeNotices();

  // As wildcards "a(b*" is fine; as an expression it is refused, naming it,
  // and nothing changes.
  try {
    // The setter has to compile the text before it stores anything, as the checks after the catch
    // expect the old kind, no problem text and no notice.
    item.SetIsRegExp(true);
    ADD_FAILURE() << "no exception";
  } catch (const EVtRegExpr& E) {
    EXPECT_THAT(E.Message(), HasSubstr("\"a(b*\""));
  }
  EXPECT_FALSE(item.IsRegExp());
  EXPECT_THAT(item.Problem(), IsEmpty());
  EXPECT_THAT(session.TakeNotices(), IsEmpty());
  std::string newName;
  // Still wildcards, so the bracket is literal and the star takes "c".
  EXPECT_TRUE(item.Matches("", "a(bc", newName));
  EXPECT_EQ(newName, "xc");

  // The text is made a valid expression first; with "a(b*" still in place the next call would
  // throw again.
  item.SetFindStr("(\\d+)");
  item.SetIsRegExp(true);
  EXPECT_THROW(item.SetFindStr("(["), EVtRegExpr);
  EXPECT_EQ(item.FindText(), "(\\d+)");
  // A path mask whose expression does not compile: a class out of order.
  EXPECT_THROW(item.SetPathMask("[z-a]"), EVtRegExpr);
  EXPECT_THAT(item.PathMask(), IsEmpty());
  session.TakeNotices();

  // Read from a saved session, the text stays, the item matches nothing and
  // the session reports the problem once, naming it.
  TVtSettingsTree tree("junk");
  // The tree is built by hand because the setters refuse such an expression, so it can get into an
  // item only by loading.
  TVtXMLElement* saved = tree.AddElement("Rules")->AddElement("AlignWiths")->AddElement("_0");
  saved->AddElement("FindText")->AttrSetStr("Value", "a(b");
  saved->AddElement("IsRegExp")->AttrSetStr("Value", "True");
  saved->AddElement("ReplaceText")->AttrSetStr("Value", "x");
  // Has to be in place before LoadEx, which is where the problem is reported.
  DirRulesProblemCatcher catcher;
  TDirSettingsTestSession opened;
  opened.LoadEx(&tree);
  TDirRules& read = opened.DirRules();
  ASSERT_EQ(read.AlignWiths().GetCount(), 1);
  TDirAlignWithItem& bad = *read.AlignWiths().Items(0);
  EXPECT_EQ(bad.FindText(), "a(b");
  EXPECT_TRUE(bad.IsRegExp());
  EXPECT_THAT(bad.Problem(), HasSubstr("\"a(b\""));
  EXPECT_EQ(read.AlignWithProblem(), bad.Problem());
  ASSERT_THAT(catcher.Problems, ElementsAre(bad.Problem()));
  EXPECT_FALSE(bad.Matches("", "a(b", newName));
  // An empty name normally asks about the path alone, but an item with a problem refuses that as
  // well.
  EXPECT_FALSE(bad.Matches("sub/", "", newName));
  // A copy outside a session keeps the problem quietly.
  TDirRules copy;
  copy.Assign(read);
  EXPECT_EQ(copy.AlignWithProblem(), bad.Problem());
  // The count is still one, so neither the two failed matches nor Assign reported anything again.
  EXPECT_EQ(catcher.Problems.size(), 1u);

  // Mending it clears the problem.
  bad.SetFindStr("a\\(b");
  EXPECT_THAT(bad.Problem(), IsEmpty());
  // The escaped bracket is literal now, and letter case is ignored for expressions as it is for
  // wildcards.
  EXPECT_TRUE(bad.Matches("", "A(B", newName));
  EXPECT_THAT(read.AlignWithProblem(), IsEmpty());
}

TEST(DirRulesTest, AMatchPastTheEnginesLimitsIsReportedAndNoMatch)
{
  TDirRules rules;
  TDirAlignWithItem& item = DirRulesAddItem(rules, "(a|aa)+$", "x", true);
  DirRulesProblemCatcher catcher;
  // Forty letters can be split into pieces of one and two in 165,580,141 ways, and the "!" makes
  // the "$" fail after each. A backtracking engine therefore runs into its limit long before it
  // has tried them all.
  const std::string name = std::string(40, 'a') + "!";
  std::string newName;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(item.Matches("", name, newName));
  // The same call again shows that the item does not report the problem a second time.
  EXPECT_FALSE(item.Matches("", name, newName));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Once, with the expression and the name.
  ASSERT_EQ(catcher.Problems.size(), 1u);
  EXPECT_THAT(catcher.Problems[0], HasSubstr("(a|aa)+$"));
  EXPECT_THAT(catcher.Problems[0], HasSubstr(name));
  // Going past the limit does not disable the item: a short name that the expression fits still
  // matches.
  EXPECT_TRUE(item.Matches("", "aaa", newName));
}

TEST(DirRulesTest, OneItemMatchesOnSeveralThreadsAtOnce)
{
  // The alignment's jobs of several folders may ask the same item at once.
  TDirRules rules;
  TDirAlignWithItem& item = DirRulesAddItem(rules, "*.txt", "*.bak", false, "src");
  std::vector<std::thread> threads;
  // The threads only count their failures, and the total is checked once all of them have been
  // joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&item, &wrong, t] {
      // Names differ by thread and round, so a result mixed up between threads would show. For
      // "f2_7.txt" the expected name is "f2_7.bak": the last three characters are cut and "bak" is
      // added.
      for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(t) + "_" + std::to_string(i) + ".txt";
        std::string newName;
        if (!item.Matches("a/src/", name, newName) || newName != name.substr(0, name.size() - 3) + "bak") ++wrong;
        // The mask "src" does not name the folder doc, so a match here counts as wrong. Mixing the
        // two paths makes threads ask the item for opposite answers at the same time.
        if (item.Matches("a/doc/", name, newName)) ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}
