/*
 * Tests the numbering of syntax elements and the settings lists that refer to them. One element
 * list maps names and codes to numbers and gives unknown names new numbers; the importance lists
 * store values by number in memory but by code or name in files, so they depend on it for loading
 * and saving. Tests of numbering use a list of their own. Tests of stored settings go through the
 * shared GetSyntaxElements list, where added names stay, so they look numbers up or take them from
 * the call instead of assuming them.
 */
#include "DvSyntaxElements.h"

#include "DvColors.h"
#include "DvSettingsTestSupport.h"
#include "VtSettingsTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

TEST(SyntaxElementList, BuiltInElementsHaveNamesCodesAndDefaults)
{
  struct TCase {
    std::int32_t Element;
    const char* Name;
    const char* Code;
    bool Important;
  };
  // The code is the character 2 followed by a name that can differ from the display name, as for
  // "Compiler Directive". The literals are split because a hex escape takes in every hex digit
  // after it: written in one piece, "\x02Comment" would read the C as part of the number.
  const TCase cases[] = {
      {seKeyword, "Keyword", "\x02" "Keyword", true},
      {seIdentifier, "Identifier", "\x02" "Identifier", true},
      {seNumber, "Number", "\x02" "Number", true},
      {seString, "String", "\x02" "String", true},
      {seDirective, "Compiler Directive", "\x02" "Directive", true},
      {seEnvironVar, "Environment Variable", "\x02" "EnvironmentVar", true},
      {seComment, "Comment", "\x02" "Comment", false},
      {seOperator, "Operator", "\x02" "Operator", true},
      {seLabel, "Label", "\x02" "Label", true},
      {seLineNum, "Line Number", "\x02" "LineNum", false},
      {seIndent, "Indentation", "\x02" "Indent", true},
  };
  TSyntaxElementList list;
  ASSERT_EQ(list.GetCount(), static_cast<int>(std::size(cases)));
  for (const TCase& c : cases) {
    EXPECT_EQ(list.GetName(c.Element), c.Name);
    EXPECT_EQ(list.GetCode(c.Element), c.Code);
    EXPECT_EQ(list.CodeToElement(c.Code), c.Element) << c.Name;
    EXPECT_EQ(list.IndexOf(c.Name), c.Element) << c.Name;
    EXPECT_EQ(TSyntaxElementSigList::GetItemsDefault(c.Element), c.Important) << c.Name;
  }
  // One control character and the seven letters of "Keyword".
  EXPECT_EQ(list.GetCode(seKeyword).size(), 8u);
  // An element that was never named still has a default: user elements count as important.
  EXPECT_TRUE(TSyntaxElementSigList::GetItemsDefault(SyntaxElementUserLow + 5));
  // Finding built-in codes must not add anything, so the count still equals the first user number,
  // 11.
  EXPECT_EQ(list.GetCount(), SyntaxElementUserLow);  // nothing was added
}

TEST(SyntaxElementList, UnknownCodesBecomeUserElementsOnce)
{
  TSyntaxElementList list;
  // Below the range, just past the last built-in element and far beyond it: each gives an empty
  // string instead of failing.
  for (const std::int32_t e : {-1, 11, 100}) {
    EXPECT_EQ(list.GetName(e), "") << e;
    EXPECT_EQ(list.GetCode(e), "") << e;
  }
  EXPECT_EQ(list.CodeToElement(""), SyntaxElementNone);
  EXPECT_EQ(list.NameToElement(""), SyntaxElementNone);
  EXPECT_EQ(list.CodeToElement("Keyword"), seKeyword);  // a display name without the control character
  // IndexOf just looks a name up, while CodeToElement and NameToElement add one they do not find.
  // That is why the count is still 11 on the next line.
  EXPECT_EQ(list.IndexOf("keyword"), SyntaxElementNone);  // letter case counts
  EXPECT_EQ(list.GetCount(), 11);

  EXPECT_EQ(list.CodeToElement("Heading"), 11);
  // The second request finds the element added by the first and returns the same number.
  EXPECT_EQ(list.CodeToElement("Heading"), 11);
  EXPECT_EQ(list.CodeToElement("\x02" "Nope"), 12);  // not a built-in code: a user name like any other
  // "heading" and "Heading" differ in letter case, so they are two elements.
  EXPECT_EQ(list.NameToElement("heading"), 13);
  EXPECT_EQ(list.GetCount(), 14);
  EXPECT_EQ(list.GetName(11), "Heading");
  // A user element has no separate code; its name serves as one.
  EXPECT_EQ(list.GetCode(11), "Heading");
  EXPECT_EQ(list.IndexOf("Heading"), 11);
}

TEST(SyntaxElementList, UniqueNamesCountFromTwo)
{
  TSyntaxElementList list;
  // NameUnique proposes a name without adding it, so the test has to add each name itself.
  EXPECT_EQ(list.NameUnique(), "New Element");
  list.NameToElement("New Element");
  list.NameToElement("New Element (2)");
  EXPECT_EQ(list.NameUnique(), "New Element (3)");
  list.NameToElement("New Element (4)");
  // The first free number is taken: (4) is in use, but the gap at (3) comes before it.
  EXPECT_EQ(list.NameUnique(), "New Element (3)");
}

// Grammars are read on job threads: every thread naming one new element gets
// the same number, while others read the list.
TEST(SyntaxElementList, ThreadsNamingOneNewElementGetOneNumber)
{
  constexpr int threadCount = 8;
  constexpr int namesPerThread = 200;
  TSyntaxElementList list;
  // Each thread appends to its own vector, so the results need no lock. The outer vector has its
  // full size before the threads start and is not resized.
  std::vector<std::vector<std::int32_t>> numbers(threadCount);
  // Counts the eight threads and the main thread, so that they all start on the names together and
  // collide as often as possible.
  std::latch start(threadCount + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int n = 0; n < namesPerThread; ++n) {
        numbers[static_cast<std::size_t>(t)].push_back(list.NameToElement("Element " + std::to_string(n)));
        // Elements are added and not removed, so the last index stays valid while other threads
        // add more. Its name must be readable as soon as the count includes it.
        EXPECT_FALSE(list.GetName(list.GetCount() - 1).empty());
      }
    });
  start.arrive_and_wait();
  // The results may be read after all threads have ended, not before.
  for (std::thread& thread : threads) thread.join();

  // Eight threads ask for the same 200 names, so 200 elements are added and not 1600.
  EXPECT_EQ(list.GetCount(), SyntaxElementUserLow + namesPerThread);
  for (int n = 0; n < namesPerThread; ++n) {
    const std::int32_t number = numbers[0][static_cast<std::size_t>(n)];
    EXPECT_EQ(list.GetName(number), "Element " + std::to_string(n));
    // Which number a name gets depends on timing. What must hold is that all threads got the
    // number the first one has.
    for (int t = 1; t < threadCount; ++t) EXPECT_EQ(numbers[static_cast<std::size_t>(t)][static_cast<std::size_t>(n)], number);
  }
}

TEST(DefinedElementList, AddKeepsASortedSetWithoutNone)
{
  TDefinedElementList list;
  for (const std::int32_t e : {5, 3, 5, -1}) list.Add(e);
  // The second 5 is dropped as a duplicate, and -1 is not taken in at all.
  EXPECT_THAT(list.Items, ElementsAre(3, 5));
  EXPECT_EQ(list.Count(), 2);
}

namespace {

// Owns an importance list and a list of user elements, as text rules and
// text formats do; counts the change notices.
class TSigListHolder : public TVtPersistentOf<TSigListHolder, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  // Both lists get the holder as owner, so changes in either one reach PropChangingEx and land in
  // the same Notices.
  explicit TSigListHolder(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(AOwner), FSigs(std::make_unique<TSyntaxElementSigList>(this)),
        FCustomSigs(std::make_unique<TSyntaxElementCustomSigList>(this))
  {
  }
  void PropChangingEx(const TVtIntegerDynArray& /*Path*/, bool AChanging) override { Notices.push_back(AChanging); }

  std::unique_ptr<TSyntaxElementSigList> FSigs;
  std::unique_ptr<TSyntaxElementCustomSigList> FCustomSigs;
  std::vector<bool> Notices;
};
constinit const TVtPersistentClassRec TSigListHolder::ClassRec = VtClassRec<TSigListHolder>("TSigListHolder", [] {
  // These names become the element names in the settings file and differ from the field names. The
  // XML text in the tests below relies on them.
  return VtProps(VtProp<&TSigListHolder::FCustomSigs>("CustomSigs"), VtProp<&TSigListHolder::FSigs>("ElementSigs"));
});

}  // namespace

// A settings folder of the test's own; the colours store is let go afterwards.
class SyntaxElementsFile : public TDvSettingsFolderTest {
protected:
  // This runs before the base destructor, so the colours store goes while the settings folder and
  // the problem reporter are still set.
  ~SyntaxElementsFile() override { ColorsManager.reset(); }
};

TEST(SyntaxElementSigList, OnlyValuesOtherThanTheDefaultAreKept)
{
  TSigListHolder holder;
  TSyntaxElementSigList& sigs = *holder.FSigs;
  EXPECT_FALSE(sigs.GetItems(seComment));
  EXPECT_TRUE(sigs.GetItems(seKeyword));
  EXPECT_EQ(sigs.Count(), 0);

  sigs.SetItems(seComment, true);
  sigs.SetItems(seComment, true);
  sigs.SetItems(seKeyword, true);  // its default: nothing to store
  // Three calls, one change: the second repeats a value, and the third sets what is already the
  // default.
  EXPECT_THAT(holder.Notices, ElementsAre(true, false));
  EXPECT_TRUE(sigs.GetItems(seComment));
  EXPECT_THAT(sigs.Stored(), ElementsAre(seComment));
  // Count is the highest stored element plus one, not the number of stored values. With element 20
  // stored it becomes 21, though just three values are kept.
  EXPECT_EQ(sigs.Count(), seComment + 1);

  sigs.SetItems(20, false);
  sigs.SetItems(seKeyword, false);
  EXPECT_THAT(sigs.Stored(), ElementsAre(seKeyword, seComment, 20));
  EXPECT_EQ(sigs.Count(), 21);
  int position;
  EXPECT_TRUE(sigs.Find(seComment, position));
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(sigs.Find(seLineNum, position));
  // When the element is missing, position tells where it would be inserted: seLineNum belongs
  // between seComment at 1 and element 20 at 2.
  EXPECT_EQ(position, 2);

  sigs.SetItems(seComment, false);
  sigs.SetItems(20, true);
  sigs.SetItems(seKeyword, true);
  EXPECT_EQ(sigs.Count(), 0);
  // Six calls really changed a value, three away from the default and three back, and each sends
  // two notices.
  EXPECT_EQ(holder.Notices.size(), 12u);
}

// Built-in elements are stored by their control-character codes, user elements
// by name, in code order; both come back from the file.
TEST_F(SyntaxElementsFile, SyntaxElementSigListsRoundTripThroughASettingsFile)
{
  TSyntaxElementList& elements = GetSyntaxElements();
  // The shared list keeps this name for the rest of the process, so its number depends on which
  // tests ran before.
  const std::int32_t user = elements.NameToElement("SigTest Heading");
  TSigListHolder holder;
  holder.FSigs->SetItems(seComment, true);
  holder.FSigs->SetItems(seKeyword, false);
  holder.FSigs->SetItems(user, false);
  holder.FCustomSigs->SetItems(user, false);

  TVtSettingsTree tree("Root");
  holder.SaveEx(tree.AddElement("Holder"), false);
  bool failed = false;
  tree.SaveToFile(File("sigs.xml"), failed);
  ASSERT_FALSE(failed);
  const std::string text = ReadTestFile(File("sigs.xml"));
  const std::size_t comment = text.find("<ElementStr Value=\"&#2;Comment\"/>");
  const std::size_t keyword = text.find("<ElementStr Value=\"&#2;Keyword\"/>");
  // The same name also stands in CustomSigs, which is written first, so the search starts at
  // ElementSigs. Otherwise it would find the earlier entry and the order check would fail.
  const std::size_t heading = text.find("<ElementStr Value=\"SigTest Heading\"/>", text.find("<ElementSigs"));
  ASSERT_NE(comment, std::string::npos) << text;
  EXPECT_LT(comment, keyword);
  // The file is ordered by code, not by number: Comment precedes Keyword although seKeyword is the
  // lower number. User names follow because the control character sorts before letters.
  EXPECT_LT(keyword, heading);
  EXPECT_THAT(text, HasSubstr("<ValueBool Value=\"True\"/>"));

  TVtSettingsTree again("Root");
  again.LoadFromFile(File("sigs.xml"));
  TSigListHolder loaded;
  loaded.LoadEx(again.ElementOf("Holder"));
  // In memory the values are back in number order, whatever order the file had.
  EXPECT_THAT(loaded.FSigs->Stored(), ElementsAre(seKeyword, seComment, user));
  EXPECT_THAT(loaded.FCustomSigs->Stored(), ElementsAre(user));
  EXPECT_TRUE(loaded.Equals(holder));
}

TEST_F(SyntaxElementsFile, SyntaxElementSigListsReadNewNamesAndSkipWhatTheyDoNotHold)
{
  // CustomSigs offers a built-in code, a new name and an empty name; ElementSigs has one item
  // without a value and one with a value other than its default. One item of each list should
  // survive.
  WriteTestFile(File("sigs.xml"),
                DvSettingsFileText("Root", "\t<Holder>\n"
                                           "\t\t<CustomSigs>\n"
                                           "\t\t\t<Item><ElementStr Value=\"&#2;Keyword\"/><ValueBool Value=\"False\"/></Item>\n"
                                           "\t\t\t<Item><ElementStr Value=\"SigTest Fresh\"/><ValueBool Value=\"False\"/></Item>\n"
                                           "\t\t\t<Item><ElementStr Value=\"\"/><ValueBool Value=\"False\"/></Item>\n"
                                           "\t\t</CustomSigs>\n"
                                           "\t\t<ElementSigs>\n"
                                           "\t\t\t<Item><ElementStr Value=\"&#2;Comment\"/></Item>\n"
                                           "\t\t\t<Item><ElementStr Value=\"&#2;LineNum\"/><ValueBool Value=\"True\"/></Item>\n"
                                           "\t\t</ElementSigs>\n"
                                           "\t</Holder>\n"));
  TVtSettingsTree tree("Root");
  tree.LoadFromFile(File("sigs.xml"));
  TSigListHolder holder;
  holder.LoadEx(tree.ElementOf("Holder"));
  // IndexOf does not add names, so finding this one proves that loading the file did.
  const std::int32_t fresh = GetSyntaxElements().IndexOf("SigTest Fresh");
  ASSERT_GE(fresh, SyntaxElementUserLow);
  EXPECT_THAT(holder.FCustomSigs->Stored(), ElementsAre(fresh));  // Keyword is not a user element
  // Comment without a value gets its default, false, and so is not stored. LineNum is false by
  // default, so True is kept.
  EXPECT_THAT(holder.FSigs->Stored(), ElementsAre(seLineNum));     // a missing value is the default
}

TEST(SyntaxElementSigList, PlaceholdersForASampleOfAllSettings)
{
  TSyntaxElementSigList sigs;
  TSyntaxElementCustomSigList custom;
  sigs.PropsDummy();
  custom.PropsDummy();
  TSyntaxElementList& elements = GetSyntaxElements();
  const std::int32_t dummy = elements.IndexOf("Dummy"), aDummy = elements.IndexOf("ADummy");
  ASSERT_GE(dummy, SyntaxElementUserLow);
  ASSERT_GE(aDummy, SyntaxElementUserLow);
  // Stored values are in number order, but which of the two names has the lower number depends on
  // which was added first, hence min and max.
  EXPECT_THAT(sigs.Stored(), ElementsAre(seKeyword, seIdentifier, std::min(dummy, aDummy), std::max(dummy, aDummy)));
  EXPECT_THAT(custom.Stored(), ElementsAre(std::min(dummy, aDummy), std::max(dummy, aDummy)));
}

// The colours store names element styles by the same codes.
TEST_F(SyntaxElementsFile, ElementColourStylesAreStoredByElementCode)
{
  const std::int32_t user = GetSyntaxElements().NameToElement("ColorTest Heading");
  ColorsManager = std::make_unique<TColorsManager>();
  ASSERT_EQ(ColorsManager->LoadGlobal(), "");
  TFileColorStyle style = TFileElementColorStyleList::GetItemsDefault(seComment);
  // One changed colour makes the style differ from the default for comments; an unchanged style
  // would have nothing to store.
  style.BG[0] = 0xABCDEF;
  GetFileColors().ElementPSs().SetItems(seComment, style);
  GetFileColors().ElementPSs().SetItems(user, style);
  GetFileColors().Save();
  const std::string text = ReadTestFile(File("DVColors.xml"));
  EXPECT_THAT(text, HasSubstr("<ElementStr Value=\"&#2;Comment\"/>"));
  EXPECT_THAT(text, HasSubstr("<ElementStr Value=\"ColorTest Heading\"/>"));

  // A fresh manager replaces the first, so the styles compared below come from the file and not
  // from memory.
  ColorsManager = std::make_unique<TColorsManager>();
  ASSERT_EQ(ColorsManager->LoadGlobal(), "");
  EXPECT_EQ(GetFileColors().ElementPSs().GetItems(seComment), style);
  // The user element was given the comment style as well, so the whole style must come back under
  // its name.
  EXPECT_EQ(GetFileColors().ElementPSs().GetItems(user), style);
  EXPECT_TRUE(Problems.empty());
}
