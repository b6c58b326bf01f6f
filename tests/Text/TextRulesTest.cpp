/*
 * Checks the rules that steer a text comparison: their defaults, the notices they send on a
 * change, their storage in a settings tree, and the searches their list items prepare. A recorder
 * derived from the rules logs change notices as before/after pairs; taking the paths checks the
 * pairing, returns the index paths and empties the log. Tests drain that log after their setup, so
 * that the next call reports just the change under test. The storage tests save rules to a tree,
 * load them into another object and compare, in one case by way of a file on disk.
 */
#include "TextRules.h"

#include "TestFiles.h"
#include "TextSettingsTestSupport.h"
#include "VtFind.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Rules that record every change notice they hear: (index path, before).
class TextRulesRecorder : public TTextRules {
public:
  using TTextRules::TTextRules;
  // In order of arrival. A single change is expected to add two neighbours with the same path, for
  // example ({8}, true) and then ({8}, false).
  std::vector<std::pair<TVtIntegerDynArray, bool>> Notices;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    Notices.emplace_back(Path, AChanging);
    // The notice is passed on after logging, so the recorder adds to the rules' own handling and
    // does not replace it.
    TTextRules::PropChangingEx(Path, AChanging);
  }
  // The paths heard since the last call, each once (before and after must pair).
  std::vector<TVtIntegerDynArray> TakePaths()
  {
    std::vector<TVtIntegerDynArray> result;
    // Steps over whole pairs. Writing the bound as i + 1 keeps an empty log from wrapping the
    // unsigned size, and it leaves out an unpaired last notice, which the parity check after the
    // loop reports.
    for (std::size_t i = 0; i + 1 < Notices.size(); i += 2) {
      EXPECT_TRUE(Notices[i].second);
      EXPECT_FALSE(Notices[i + 1].second);
      EXPECT_EQ(Notices[i].first, Notices[i + 1].first);
      result.push_back(Notices[i].first);
    }
    EXPECT_EQ(Notices.size() % 2, 0u);
    // Emptying the log is what lets a test call this once to discard its setup and again to see
    // the next change.
    Notices.clear();
    return result;
  }
};

}  // namespace

TEST(TextRulesTest, NewRulesHaveOnlyOtherTextImportantAndStoreNothing)
{
  TTextRules rules;
  // A change of indentation alone is unimportant.
  EXPECT_FALSE(rules.GetDefaultSigs(sigLeadWS));
  EXPECT_FALSE(rules.GetDefaultSigs(sigEmbeddedWS));
  EXPECT_FALSE(rules.GetDefaultSigs(sigTrailWS));
  EXPECT_TRUE(rules.GetDefaultSigs(sigNonWS));
  EXPECT_FALSE(rules.GetDefaultSigs(sigCase));
  EXPECT_FALSE(rules.CompareEndings());
  EXPECT_FALSE(rules.OrphansAlwaysSig());
  EXPECT_TRUE(rules.ElementSigs().GetItems(seKeyword));
  EXPECT_FALSE(rules.ElementSigs().GetItems(seComment));
  EXPECT_EQ(rules.Insigs().GetCount(), 0);
  EXPECT_EQ(rules.Replacements().GetCount(), 0);
  EXPECT_EQ(rules.ConflictScanLines(), 1);
  EXPECT_FALSE(rules.Modified());

  // Only the alignment settings of the line rules are written.
  TVtSettingsTree tree("junk");
  rules.SaveEx(&tree, false);
  EXPECT_THAT(TextSettingsChildNames(tree), ElementsAre("AlignKind", "SkewTolerance", "UseCloseness"));
}

TEST(TextRulesTest, EveryValueAnnouncesItsPropertyIndexOnlyWhenItChanges)
{
  struct TCase {
    const char* What;
    std::function<void(TTextRules&)> Change;
    TVtIntegerDynArray Path;
  };
  // Each change moves a value away from its default, since setting an equal value sends no notice.
  // That is why NonWSSig is set to false here while the other flags are set to true.
  const std::vector<TCase> cases{
      {"CompareEndings", [](TTextRules& R) { R.SetCompareEndings(true); }, {1}},
      {"OrphansAlwaysSig", [](TTextRules& R) { R.SetOrphansAlwaysSig(true); }, {2}},
      {"LeadWSSig", [](TTextRules& R) { R.SetDefaultSigs(sigLeadWS, true); }, {3}},
      {"EmbeddedWSSig", [](TTextRules& R) { R.SetDefaultSigs(sigEmbeddedWS, true); }, {4}},
      {"TrailWSSig", [](TTextRules& R) { R.SetDefaultSigs(sigTrailWS, true); }, {5}},
      {"NonWSSig", [](TTextRules& R) { R.SetDefaultSigs(sigNonWS, false); }, {6}},
      {"CaseSig", [](TTextRules& R) { R.SetDefaultSigs(sigCase, true); }, {7}},
      {"ConflictScanLines", [](TTextRules& R) { R.SetConflictScanLines(4); }, {8}},
      {"ElementSigs", [](TTextRules& R) { R.ElementSigs().SetItems(seComment, true); }, {9}},
      {"Insigs", [](TTextRules& R) { R.Insigs().Add(&TTextInsigItem::ClassRec); }, {10}},
      {"Replacements", [](TTextRules& R) { R.Replacements().Add(&TTextReplacementItem::ClassRec); }, {11}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // New rules for each case, so the value starts at its default and no notices are left over
    // from the case before.
    TextRulesRecorder rules;
    c.Change(rules);
    EXPECT_THAT(rules.TakePaths(), ElementsAre(c.Path));
    EXPECT_TRUE(rules.Modified());
    // The same value again is no change.
    c.Change(rules);
    // Indexes below ipInsigs are plain values or flags, and repeating the call sets what is
    // already there. From ipInsigs on, the call adds one more item to a list, which is a real
    // change again; there the log is drained and only its pairing is checked.
    if (c.Path[0] < TTextRules::ipInsigs) {
      EXPECT_THAT(rules.TakePaths(), IsEmpty());
    } else {
      rules.TakePaths();
    }
  }

  // A change inside an item of a list is a change of the list.
  TextRulesRecorder rules;
  rules.Replacements().Add(&TTextReplacementItem::ClassRec);
  rules.Insigs().Add(&TTextInsigItem::ClassRec);
  rules.TakePaths();
  rules.Replacements().GetItems(0)->SetReplaceText("b");
  rules.Insigs().GetItems(0)->SetWholeWords(true);
  // The second call with the same value must stay silent: three setter calls give two paths, {11}
  // for the replacement and {10} for the unimportant text.
  rules.Insigs().GetItems(0)->SetWholeWords(true);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{11}, TVtIntegerDynArray{10}));
}

TEST(TextRulesTest, ConflictScanLinesIsStoredByMergeRulesAndNegativesBecomeMinusOne)
{
  TTextMergeRules merge;
  EXPECT_EQ(merge.ConflictScanLines(), 1);
  // The setter clamps: -5 is kept as -1, so equal meanings also compare and store as equal values.
  merge.SetConflictScanLines(-5);
  EXPECT_EQ(merge.ConflictScanLines(), -1);

  TVtSettingsTree tree("junk");
  merge.SaveEx(&tree, false);
  ASSERT_NE(tree.ElementOf("ConflictScanLines"), nullptr);
  TTextMergeRules reread;
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.ConflictScanLines(), -1);

  // A stored value below -1 (written by hand) reads as -1 too.
  tree.ElementOf("ConflictScanLines")->AttrSetStr("Value", "-7");
  // Writing to the element goes round the setter, so this shows that loading clamps by itself. The
  // same object is loaded a second time.
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.ConflictScanLines(), -1);

  // Two-way rules keep the value but never store it.
  TTextRules rules;
  // 3 differs from the default of 1, so the missing element below cannot be explained by default
  // values being left out of the tree.
  rules.SetConflictScanLines(3);
  TVtSettingsTree plain("junk");
  rules.SaveEx(&plain, false);
  EXPECT_EQ(plain.ElementOf("ConflictScanLines"), nullptr);
}

TEST(TextRulesTest, EveryKeyRoundTripsThroughASettingsFile)
{
  TTestFolder folder;
  TTextMergeRules rules;
  // The flags and the line count below are set away from their defaults, for example 7 scan lines
  // in place of 1. A key lost on the way would then fall back to its default and show up as a
  // difference.
  rules.SetAlignDef({alignPatience, false, 3, true});
  rules.SetCompareEndings(true);
  rules.SetOrphansAlwaysSig(true);
  rules.SetDefaultSigs(sigLeadWS, true);
  rules.SetDefaultSigs(sigEmbeddedWS, true);
  rules.SetDefaultSigs(sigTrailWS, true);
  rules.SetDefaultSigs(sigNonWS, false);
  rules.SetDefaultSigs(sigCase, true);
  rules.SetConflictScanLines(7);
  rules.ElementSigs().SetItems(seComment, true);
  TTextInsigItem* insig = rules.Insigs().GetItems(rules.Insigs().Add(&TTextInsigItem::ClassRec));
  // The fields are CaseSensitive, FindStr, IsRegExp and WholeWords, in that order.
  insig->SetFindDef({true, "TODO.*", true, false});
  TTextReplacementItem* repl = rules.Replacements().GetItems(rules.Replacements().Add(&TTextReplacementItem::ClassRec));
  repl->SetFindDef({false, "colour", false, true});
  repl->SetReplaceText("color");
  repl->SetLeftIsSrc(false);

  TVtSettingsTree tree("Root");
  rules.SaveEx(tree.AddElement("Rules"), false);
  bool failed = false;
  tree.SaveToFile(folder.File("rules.xml"), failed);
  ASSERT_FALSE(failed);

  // A second tree, so that what is checked comes from the file and not from elements still in
  // memory.
  TVtSettingsTree again("Root");
  again.LoadFromFile(folder.File("rules.xml"));
  TVtXMLElement* node = again.ElementOf("Rules");
  ASSERT_NE(node, nullptr);
  EXPECT_THAT(TextSettingsChildNames(*node),
              ::testing::IsSupersetOf({"CaseSig", "CompareEndings", "ElementSigs", "EmbeddedWSSig", "Insigs",
                                       "LeadWSSig", "NonWSSig", "OrphansAlwaysSig", "Replacements", "TrailWSSig",
                                       "ConflictScanLines"}));
  // List items are stored as child elements named by position, so "_0" is the first. The list of
  // names below is exact: the two search flags that are false leave no element, whereas LeftIsSrc
  // does because false is not its default.
  TVtXMLElement* replNode = node->ElementOf("Replacements")->ElementOf("_0");
  ASSERT_NE(replNode, nullptr);
  EXPECT_THAT(TextSettingsChildNames(*replNode),
              ::testing::UnorderedElementsAre("FindText", "LeftIsSrc", "ReplaceText", "WholeWords"));

  TTextMergeRules loaded;
  loaded.LoadEx(node);
  EXPECT_TRUE(loaded.Equals(rules));
  // The single values are compared as well, so the test does not rest on Equals alone to notice a
  // lost setting.
  EXPECT_EQ(loaded.AlignDef(), rules.AlignDef());
  EXPECT_FALSE(loaded.GetDefaultSigs(sigNonWS));
  EXPECT_EQ(loaded.ConflictScanLines(), 7);
  ASSERT_EQ(loaded.Replacements().GetCount(), 1);
  EXPECT_EQ(loaded.Replacements().GetItems(0)->ReplaceText(), "color");
  EXPECT_FALSE(loaded.Replacements().GetItems(0)->LeftIsSrc());
  ASSERT_EQ(loaded.Insigs().GetCount(), 1);
  const TVtFindDef def = loaded.Insigs().GetItems(0)->GetFindDef();
  EXPECT_TRUE(def.CaseSensitive && def.IsRegExp && !def.WholeWords);
  EXPECT_EQ(def.FindStr, "TODO.*");
}

TEST(TextRulesTest, SwappingFlipsEveryReplacementSilentlyAndTwiceRestoresIt)
{
  TextRulesRecorder rules;
  auto& list = rules.Replacements();
  list.GetItems(list.Add(&TTextReplacementItem::ClassRec))->SetFindText("a");
  list.GetItems(list.Add(&TTextReplacementItem::ClassRec))->SetLeftIsSrc(false);
  // Builds the search of the first item up front, so that the test can tell whether swapping keeps
  // it.
  list.GetItems(0)->FindInit("xay");
  rules.TakePaths();
  // The setup has marked the rules as modified. Without this reset, the check after the swap could
  // not show that swapping leaves the flag alone.
  rules.SetModified(false);

  rules.Swap();
  EXPECT_FALSE(list.GetItems(0)->LeftIsSrc());
  EXPECT_TRUE(list.GetItems(1)->LeftIsSrc());
  EXPECT_THAT(rules.TakePaths(), IsEmpty());
  EXPECT_FALSE(rules.Modified());
  EXPECT_NE(list.GetItems(0)->FindObject(), nullptr);  // the search stays

  rules.Swap();
  EXPECT_TRUE(list.GetItems(0)->LeftIsSrc());
  EXPECT_FALSE(list.GetItems(1)->LeftIsSrc());
}

TEST(TextRulesTest, SearchItemsRebuildTheirSearchAfterAnyChange)
{
  TTextReplacementItem item;
  item.SetFindDef({true, "ab", false, false});
  item.SetReplaceText("cd");
  // Setting the definition builds nothing; the search object first exists after FindInit.
  EXPECT_EQ(item.FindObject(), nullptr);

  TVtFind& find = item.FindInit("xxab ab");
  EXPECT_EQ(find.GetReplaceStr(), "cd");
  ASSERT_TRUE(find.Match(true));
  // Match positions count from 1: in "xxab ab" the first "ab" starts at character 3 and the second
  // at character 6.
  EXPECT_EQ(find.GetMatchStrIndex(), 3);
  // With the index at 0, the next Match goes on behind the match just found, and so reaches 6 and
  // not 3 again.
  find.SetInputStrIndex(0);
  ASSERT_TRUE(find.Match(true));
  EXPECT_EQ(find.GetMatchStrIndex(), 6);
  // Prepared again on the same text, the next match is the first one.
  ASSERT_TRUE(item.FindInit("xxab ab").Match(true));
  EXPECT_EQ(item.FindObject()->GetMatchStrIndex(), 3);

  // A change frees the search; the next FindInit builds it from the new text.
  item.SetFindText("b a");
  EXPECT_EQ(item.FindObject(), nullptr);
  ASSERT_TRUE(item.FindInit("xxab ab").Match(true));
  // "b a" spans the space: the characters are x, x, a, b, space, a, b, so the match starts at 4.
  EXPECT_EQ(item.FindObject()->GetMatchStrIndex(), 4);
  // Case: the search follows CaseSensitive.
  item.SetFindText("AB");
  // The item is still case sensitive from its first definition, because SetFindText replaces the
  // text and leaves the flags.
  EXPECT_FALSE(item.FindInit("xxab").Match(true));
  item.SetCaseSensitive(false);
  EXPECT_TRUE(item.FindInit("xxab").Match(true));

  // Setting an equal definition changes nothing and keeps the search.
  TVtFind* kept = item.FindObject();
  // Comparing the pointers shows that the search was neither freed nor rebuilt. Code holding the
  // reference from FindInit relies on this, as a real change ends that object's life.
  item.SetFindDef(item.GetFindDef());
  EXPECT_EQ(item.FindObject(), kept);

  TTextInsigItem insig;
  insig.SetFindDef({false, "\\d+", true, false});
  TVtFind& digits = insig.FindInit("abc 123");
  ASSERT_TRUE(digits.Match(true));
  EXPECT_EQ(digits.GetMatchStrIndex(), 5);
  EXPECT_EQ(digits.GetMatchStrLen(), 3);
}
