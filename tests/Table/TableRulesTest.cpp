/*
 * Checks lists of paired indexes and the table rules built on them: how lists are repaired,
 * detected, compared and resized, and how rules store, announce, swap, save and load settings.
 * Most rule tests run setters on a recorder, whose TakePaths returns the notices gathered since
 * its last call and forgets them. A notice path starts with the number of the kind of change,
 * followed by the sheet when the change concerns a single one. Expected lists are compared through
 * Items where order and length matter, because operator== also accepts a list that only spells out
 * more of the same pairing.
 */
#include "TableRules.h"

#include "Dv/DvSettingsTestSupport.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using TableRulesRecorder = TDvPropChangeRecorder<TTableRules>;
using TTableItems = std::vector<TFile2IntegerArray>;

// Each item is a {left, right} pair of indexes, with -1 where a side has no partner. The pairs
// stay as given: nothing is repaired here, so a test can build a broken list on purpose and call
// Fixup itself.
TTableAlignList TableList(TTableItems Items) { return TTableAlignList{std::move(Items)}; }

// Rules written to a tree and read into new ones, which must announce
// nothing beyond what differs from new rules.
void TableRulesReread(const TTableRules& From, TableRulesRecorder& To)
{
  TVtSettingsTree tree("junk");
  From.SaveEx(&tree, false);
  To.LoadEx(&tree);
}

}  // namespace

TEST(TTableAlignListTest, FixupInitDetectAndMinCountFollowTheirExamples)
{
  // Left 0 is named twice, so the second pair loses its left and becomes {-1, 1}, and the pair
  // without either side is dropped. Left 3 implies lefts 1 and 2, which nobody named, so they are
  // appended. Rights 0 and 1 are both taken, which leaves the appended entries without a partner.
  TTableAlignList fixed = TableList({{0, 0}, {0, 1}, {-1, -1}, {3, -1}});
  fixed.Fixup();
  EXPECT_EQ(fixed.Items, (TTableItems{{0, 0}, {-1, 1}, {3, -1}, {1, -1}, {2, -1}}));
  // Unnamed right indexes fill the appended left entries, then stand alone.
  TTableAlignList filled = TableList({{2, 3}});
  filled.Fixup();
  EXPECT_EQ(filled.Items, (TTableItems{{2, 3}, {0, 0}, {1, 1}, {-1, 2}}));

  // An exact match wins over an earlier loose one: left "Name" takes right 1, although "NAME"
  // comes first. What remains is matched without regard to case or the trailing space, so "name "
  // pairs with "NAME". "Id" and "Extra" find nothing and stand alone.
  const std::vector<std::string> names[2] = {{"Id", "Name", "name "}, {"NAME", "Name", "Extra"}};
  TTableAlignList detected;
  detected.InitDetect(names, false);
  EXPECT_EQ(detected.Items, (TTableItems{{0, -1}, {1, 1}, {2, 0}, {-1, 2}}));
  // The right side leading: its order, the left's leftovers appended.
  detected.InitDetect(names, true);
  EXPECT_EQ(detected.Items, (TTableItems{{2, 0}, {1, 1}, {-1, 2}, {0, -1}}));
  // Repeated names pair in order.
  const std::vector<std::string> twice[2] = {{"a", "a", "b"}, {"a", "b", "a"}};
  detected.InitDetect(twice, false);
  EXPECT_EQ(detected.Items, (TTableItems{{0, 0}, {1, 2}, {2, 1}}));

  struct TCase {
    TTableItems A, B;
    bool Equal;
  };
  // A list goes on implicitly after its last pair, one index further on each side, and an empty
  // list pairs equal positions. So {0, 1}, {1, 2} already implies {2, 3}, and naming it changes
  // nothing. After {0, 0} the implied next pair is {1, 1}, which is why {2, 1} makes a difference.
  const TCase cases[] = {
      {{{0, 0}, {1, 1}}, {}, true},
      {{{0, 1}, {1, 2}}, {{0, 1}, {1, 2}, {2, 3}}, true},
      {{{1, 0}, {0, 1}}, {}, false},
      {{{0, -1}}, {}, false},
      {{{0, 0}, {2, 1}}, {{0, 0}}, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TableList(c.A) == TableList(c.B), c.Equal) << c.A.size() << " against " << c.B.size();
    EXPECT_EQ(TableList(c.A) != TableList(c.B), !c.Equal);
  }
  EXPECT_EQ(TableList({{0, 1}, {1, 2}}).MinCount(), 0);
  // After {1, 0} and {0, 1} the next free index is 2 on both sides, so the pair {2, 2} is implied
  // and need not be counted.
  EXPECT_EQ(TableList({{1, 0}, {0, 1}, {2, 2}}).MinCount(), 2);

  // A repaired list needs no more repair.
  std::mt19937 random(7);
  // The fixed seed makes a failure repeatable, and the indexes run from -1 to 4 over at most five
  // pairs, so duplicates, gaps and pairs without either side come up often. The list as it was
  // before the repair is printed on failure.
  for (int round = 0; round < 2000; ++round) {
    TTableAlignList list;
    for (int k = static_cast<int>(random() % 6); k > 0; --k)
      list.Add({static_cast<std::int32_t>(random() % 6) - 1, static_cast<std::int32_t>(random() % 6) - 1});
    const TTableItems given = list.Items;
    list.Fixup();
    TTableAlignList again = list;
    again.Fixup();
    ASSERT_EQ(again.Items, list.Items) << ::testing::PrintToString(given);
  }

  // Grow pairs by position past the shorter side; Shrink drops what points past.
  const std::vector<std::string> sizes[2] = {{"a", "b", "c"}, {"a"}};
  // The left side has three names and the right one. Grow runs to the longer side and so names
  // rights 1 and 2, which do not exist; Shrink turns just those into -1 and keeps the pairs,
  // because their left columns are real.
  TTableAlignList grown = TableList({{0, 0}});
  grown.Grow(sizes);
  EXPECT_EQ(grown.Items, (TTableItems{{0, 0}, {1, 1}, {2, 2}}));
  grown.Shrink(sizes);
  EXPECT_EQ(grown.Items, (TTableItems{{0, 0}, {1, -1}, {2, -1}}));
}

TEST(TTableRulesTest, HandlingChangesAnnounceJudgingOrRealigning)
{
  TTableHandling tolerance;
  tolerance.NumTolerance = 1;
  TTableHandling insig;
  insig.Insig = true;
  TTableHandling asText;
  asText.AsText = true;
  struct TCase {
    const char* Name;
    bool SheetKeys;  // column 0 of sheet 2 is a key first
    std::int32_t Col;
    TTableHandling Handling;
    bool IsKey;
    std::int32_t Number;
  };
  // Number 4 means that rows are only judged again, 5 that they must be aligned again. A tolerance
  // gives 4 even on a key column. Insig depends on the sheet: with a key elsewhere it gives 4,
  // without keys it gives 5, so the same setting can cost more or less work.
  const TCase cases[] = {
      {"a tolerance of a plain column", false, 1, tolerance, false, 4},
      {"a tolerance of a key column", true, 0, tolerance, true, 4},
      {"Insig of a non-key column beside keys", true, 1, insig, false, 4},
      {"Insig of a column without keys", false, 1, insig, false, 5},
      {"AsText of a key column", true, 0, asText, true, 5},
      {"a column becoming a key", false, 1, TTableHandling{}, true, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TableRulesRecorder rules;
    // Passing the address of the default handling means that the column gets no entry of its own,
    // so this call only makes column 0 a key. The notice it causes is taken away before the call
    // under test.
    if (c.SheetKeys) rules.SetColHandlings(2, 0, &rules.GetCols()->Handling, true);
    rules.TakePaths();
    rules.SetColHandlings(2, c.Col, &c.Handling, c.IsKey);
    EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{c.Number, 2}));
    // The same again changes nothing.
    rules.SetColHandlings(2, c.Col, &c.Handling, c.IsKey);
    EXPECT_THAT(rules.TakePaths(), IsEmpty());
  }
}

TEST(TTableRulesTest, ColumnEntriesKeysAndCountsComeAndGo)
{
  TableRulesRecorder rules;
  // A reference to the live settings, not a copy: the expectations below see each change as soon
  // as a setter returns.
  const TTableCols& cols = *rules.GetCols();
  TTableHandling insig;
  insig.Insig = true;
  rules.SetColHandlings(0, 4, &insig, false);
  rules.SetColHandlings(0, 1, &cols.Handling, true);
  // The count is one past the highest column that has an entry or is a key, here column 4. A sheet
  // without either still counts one column, as sheet 3 shows.
  EXPECT_EQ(cols.GetCount(0), 5);
  EXPECT_EQ(cols.GetSheetCount(), 1);
  EXPECT_EQ(cols.GetCount(3), 1);

  // A key made of an unimportant column keeps Insig stored.
  rules.SetColInsig(0, 4, true, true);
  EXPECT_TRUE(cols.GetIsKey(0, 4));
  EXPECT_TRUE(cols.GetHandlings(0, 4)->Insig);
  EXPECT_THAT(cols.GetKeys(0), ElementsAre(1, 4));
  // Insig true without key on it only ends the key membership.
  rules.TakePaths();
  // Losing a key changes how rows are matched, hence number 5, although the stored handling stays
  // the same.
  rules.SetColInsig(0, 4, true, false);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{5, 0}));
  EXPECT_FALSE(cols.GetIsKey(0, 4));
  EXPECT_TRUE(cols.GetHandlings(0, 4)->Insig);
  // Insig off leaves an entry of its own, all zero.
  rules.SetColInsig(0, 4, false, false);
  // Compared by address, because GetHandlings returns the shared default when a column has no
  // entry. An entry full of zeros is therefore not the same as no entry: it keeps overriding a
  // default that may change later.
  EXPECT_NE(cols.GetHandlings(0, 4), &cols.Handling);
  EXPECT_EQ(*cols.GetHandlings(0, 4), TTableHandling{});
  // The default's address removes the last entry, and the sheet's list.
  rules.SetColHandlings(0, 4, &cols.Handling, false);
  EXPECT_EQ(cols.GetHandlingLists(0), nullptr);
  EXPECT_EQ(cols.GetCount(0), 2);
  rules.SetColHandlings(0, 1, &cols.Handling, false);
  EXPECT_EQ(cols.Keys.Count(), 0);
  EXPECT_EQ(cols.GetCount(0), 1);
  // An entry passed in by its own address survives its removal's copy.
  rules.SetColHandlings(1, 0, &insig, false);
  rules.SetColInsig(1, 0, true, true);
  // The pointer leads into the very list the setter is about to change, so its content has to be
  // taken before the old entry goes. The call also ends the key membership that the line before
  // set up.
  rules.SetColHandlings(1, 0, cols.GetHandlings(1, 0), false);
  EXPECT_TRUE(cols.GetHandlings(1, 0)->Insig);
}

TEST(TTableRulesTest, SettersAnnounceTheirNumbersOnlyForChanges)
{
  TableRulesRecorder rules;
  // A skew tolerance of 0 is raised to 1 and the last flag is cleared when the definition is
  // stored. Setting the same raw definition again must stay silent, so the setter has to compare
  // the adjusted values and not the ones passed in.
  TLineAlignDef def{alignQuick, true, 0, true};
  rules.SetAlignDefs(3, &def);
  EXPECT_EQ(*rules.GetAlignDefs(3), (TLineAlignDef{alignQuick, true, 1, false}));
  rules.SetAlignDefs(3, &def);
  // The default's own address removes the sheet's definition, which is a change the first time and
  // none the second.
  rules.SetAlignDefs(3, &rules.AlignDef());
  rules.SetAlignDefs(3, &rules.AlignDef());
  rules.SetAlignSort(2, true);
  rules.SetAlignSort(2, true);
  rules.SetAlignSortList({2});
  rules.SetColAlignKinds(1, alignDetect);
  rules.SetColAlignKinds(1, alignDetect);
  const TTableAlignList list = TableList({{1, 0}, {0, 1}});
  rules.SetColAlignLists(1, &list);
  const TTableAlignList same = TableList({{1, 0}, {0, 1}, {2, 2}});
  rules.SetColAlignLists(1, &same);
  rules.SetSheetAlignKind(alignDetectRight);
  rules.SetSheetAlignList(list);
  rules.SetSheetAlignList(same);
  // Fourteen setter calls leave seven notices. The lists named "same" add only the implied pair
  // {2, 2} and therefore count as unchanged.
  EXPECT_THAT(rules.TakePaths(),
              ElementsAre(TVtIntegerDynArray{1, 3}, TVtIntegerDynArray{1, 3}, TVtIntegerDynArray{2, 2},
                          TVtIntegerDynArray{3, 1}, TVtIntegerDynArray{3, 1}, TVtIntegerDynArray{7},
                          TVtIntegerDynArray{7}));

  // SetCols: the alignment as 6, then the handlings as 4 or 5.
  TTableCols cols = *rules.GetCols();
  cols.AlignKinds.Clear();
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{6}, TVtIntegerDynArray{4}));
  cols.Handling.DateTimeTolerance = 2;
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{4}));
  cols.Handling.StrCaseInsig = true;
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{5}));
  // A key moving to another column realigns; the same key only judges.
  cols.Keys.Set(0, {2});
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{5}));
  cols.Keys.Set(0, {3});
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{5}));
  cols.Handling.NumTolerance = 3;
  rules.SetCols(&cols);
  EXPECT_THAT(rules.TakePaths(), ElementsAre(TVtIntegerDynArray{4}));
  rules.SetCols(rules.GetCols());
  EXPECT_THAT(rules.TakePaths(), IsEmpty());
}

TEST(TTableRulesTest, SwapExchangesKindsAndListsOnly)
{
  TTableRules rules;
  rules.SetColAlignKinds(0, alignDetect);
  rules.SetColAlignKinds(1, alignDetectRight);
  // The two pairs mirror each other, so the expected Items show that each pair is turned in place
  // and the order of the list is kept.
  const TTableAlignList list = TableList({{2, 5}, {5, 2}});
  rules.SetColAlignLists(0, &list);
  rules.SetSheetAlignKind(alignDetect);
  rules.SetSheetAlignList(list);
  rules.SetColHandlings(0, 2, &rules.GetCols()->Handling, true);
  rules.Swap();
  EXPECT_EQ(rules.GetCols()->GetAlignKinds(0), alignDetectRight);
  EXPECT_EQ(rules.GetCols()->GetAlignKinds(1), alignDetect);
  EXPECT_EQ(rules.GetCols()->GetAlignLists(0)->Items, (TTableItems{{5, 2}, {2, 5}}));
  EXPECT_EQ(rules.SheetAlignKind(), alignDetectRight);
  EXPECT_EQ(rules.SheetAlignList().Items, (TTableItems{{5, 2}, {2, 5}}));
  // Keys do not belong to a side, so column 2 is still the key after the swap.
  EXPECT_THAT(rules.GetCols()->GetKeys(0), ElementsAre(2));
}

TEST(TTableRulesTest, StoredRulesReadBackEqualAndSilent)
{
  // An empty element: new rules, no notice.
  {
    TVtSettingsTree tree("junk");
    TableRulesRecorder rules;
    rules.LoadEx(&tree);
    EXPECT_THAT(rules.TakePaths(), IsEmpty());
    // The line rules read their stored defaults, the table's own parts none.
    TTableRules fresh;
    fresh.SetAlignDef(rules.AlignDef());
    EXPECT_TRUE(rules.Equals(fresh));
  }
  // Rules filled at random, written and read back.
  std::mt19937 random(20261230);
  // Yields 0 to N - 1. The remainder is taken unsigned and converted afterwards, so it cannot turn
  // negative.
  const auto pick = [&random](int N) { return static_cast<std::int32_t>(random() % static_cast<unsigned>(N)); };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TTableRules rules;
    // The loop may run zero times, so rules with hardly any entries are covered as well.
    for (int i = pick(4); i > 0; --i) {
      TLineAlignDef def{static_cast<TDvAlignKind>(pick(4)), pick(2) == 1, pick(3000), pick(2) == 1};
      rules.SetAlignDefs(pick(6), &def);
      rules.SetAlignSort(pick(6), true);
      rules.SetColAlignKinds(pick(6), static_cast<TTableAlignKind>(pick(3)));
      TTableAlignList list;
      for (int k = pick(5); k > 0; --k) list.Add({pick(6) - 1, pick(6) - 1});
      // Loading repairs lists, so an unrepaired one would come back different from what was
      // written.
      list.Fixup();
      rules.SetColAlignLists(pick(6), &list);
      rules.SetSheetAlignList(list);
      // Tolerances are read back in single precision. Eighths up to 124.875 fit it exactly, as
      // does the 0.5 set below; a value such as 0.1 would not compare equal after the round trip.
      TTableHandling h{pick(2) == 1, pick(100), pick(2) == 1, pick(1000) / 8.0, pick(2) == 1, pick(2) == 1,
                       pick(2) == 1};
      if (pick(3) == 0) h = {};
      rules.SetColHandlings(pick(4), pick(8), &h, pick(3) == 0);
    }
    TTableCols cols = *rules.GetCols();
    cols.Handling.NumTolerance = 0.5;
    cols.Handling.StrWSInsig = pick(2) == 1;
    rules.SetCols(&cols);
    rules.SetSheetAlignKind(static_cast<TTableAlignKind>(pick(3)));

    TableRulesRecorder again;
    // The reader starts with the same rules, so any notice during the load would mean that a value
    // was lost or changed on its way through the tree.
    again.Assign(rules);
    again.TakePaths();
    TableRulesReread(rules, again);
    EXPECT_THAT(again.TakePaths(), IsEmpty());
    EXPECT_TRUE(again.Equals(rules));
    EXPECT_EQ(*again.GetCols()->GetHandlings(0, 0), *rules.GetCols()->GetHandlings(0, 0));
  }
}

TEST(TTableRulesTest, DamagedStoredRulesAreRepairedOrSkipped)
{
  TVtSettingsTree tree("junk");
  // Creates the missing elements along the path and sets the value as plain text, which allows
  // content that the rules themselves would not write.
  const auto value = [&tree](const std::vector<std::string>& Path, const std::string& Value) {
    TVtXMLElement* node = &tree;
    for (const std::string& name : Path) node = node->ElementOf(name, true);
    node->AttrSetVal("Value", Value, false);
  };
  value({"ColNumTolerance"}, "0.1");
  value({"ColDateTimeTolerance"}, "-5");
  value({"ColHandling", "_0", "_2", "NumTolerance"}, "-1");
  value({"ColHandling", "_0", "_3", "Insig"}, "True");
  value({"ColHandling", "_-1", "_0", "Insig"}, "True");
  value({"ColHandling", "_0", "_2000000", "Insig"}, "True");
  value({"ColHandling", "_2000000", "_0", "Insig"}, "True");
  value({"ColHandling", "Other", "_0", "Insig"}, "True");
  value({"ColKeys", "_1"}, "4;-2;2000000;1;4");
  value({"ColKeys", "_9999999"}, "1");
  value({"ColKeys", "_2"}, "");
  value({"ColAlignKind", "_0"}, "alignUnknown");
  value({"ColAlignKind", "_1"}, "alignDetectRight");
  value({"ColAlign", "_0", "_0", "Left"}, "0");
  value({"ColAlign", "_0", "_1", "Left"}, "0");
  value({"ColAlign", "_0", "_1", "Right"}, "3000000");
  value({"ColAlign", "_0", "_3", "Left"}, "5");
  value({"AlignSort"}, "3;-1;2000000;1");
  value({"SheetAlign", "_0", "Right"}, "1");

  TableRulesRecorder rules;
  rules.LoadEx(&tree);
  const TTableCols& cols = *rules.GetCols();
  // The text is read as a float and widened, so the expected value is 0.1f as a double and not
  // 0.1. The negative date tolerance below becomes 0.
  EXPECT_EQ(cols.Handling.NumTolerance, static_cast<double>(0.1f));
  EXPECT_EQ(cols.Handling.DateTimeTolerance, 0);
  // Sheet names that are negative, too large or not a number are skipped with everything under
  // them. In sheet 0 the same goes for column 2000000, while column 2 keeps its entry and only its
  // negative tolerance becomes 0.
  ASSERT_EQ(cols.HandlingLists.Count(), 1);
  EXPECT_EQ(cols.HandlingLists.Items(0).Index, 0);
  const TTableHandlingList& sheet0 = cols.HandlingLists.Items(0).Data;
  ASSERT_EQ(sheet0.Count(), 2);
  EXPECT_EQ(sheet0.Items(0).Index, 2);
  EXPECT_EQ(sheet0.Items(0).Data.NumTolerance, 0);
  EXPECT_TRUE(sheet0.Items(1).Data.Insig);
  ASSERT_EQ(cols.Keys.Count(), 1);
  // Stored as 4, -2, 2000000, 1, 4: the values out of range and the repeated 4 are dropped, and
  // the rest is sorted.
  EXPECT_THAT(cols.GetKeys(1), ElementsAre(1, 4));
  EXPECT_EQ(cols.GetAlignKinds(0), alignDefault);
  EXPECT_EQ(cols.GetAlignKinds(1), alignDetectRight);
  // Read up to the first missing entry, then repaired.
  ASSERT_NE(cols.GetAlignLists(0), nullptr);
  // Entry _2 is missing, so _3 is not read. Entry _1 repeats left 0 and has a right far out of
  // range, so nothing of it remains.
  EXPECT_EQ(cols.GetAlignLists(0)->Items, (TTableItems{{0, -1}}));
  EXPECT_THAT(rules.GetAlignSortList(), ElementsAre(1, 3));
  // The only stored pair names right 1 alone; the repair adds right 0 behind it, since an index
  // below the highest one may not be left out.
  EXPECT_EQ(rules.SheetAlignList().Items, (TTableItems{{-1, 1}, {-1, 0}}));

  // The placeholders fill every key and read back as they are.
  TTableRules dummy;
  dummy.PropsDummy();
  EXPECT_THAT(dummy.GetAlignSortList(), ElementsAre(1));
  TableRulesRecorder reread;
  TableRulesReread(dummy, reread);
  EXPECT_TRUE(reread.Equals(dummy));
  // Differing addresses show that column 1 came back with an entry of its own and does not merely
  // fall back to the default.
  EXPECT_NE(reread.GetCols()->GetHandlings(0, 1), &reread.GetCols()->Handling);
}
