/*
 * Pins down the behaviour of three related string lists: the base list, a variant with a
 * configurable text delimiter and a name lookup for sorted lists, and a most-recently-used list
 * that trims itself to a capacity. Tests drive a list through its public calls and compare its
 * items, attached objects and change counts with expected values. Two tests use random data
 * instead and check the results against a simpler model. The capacity is one process-wide value,
 * so each test that relies on it holds a scope object that puts the old value back.
 */
#include "VtStringLists.h"
#include "TestChangeCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::vector<std::string> Items(const TStringList& List)
{
  std::vector<std::string> result;
  for (int i = 0; i < List.Count(); ++i) result.push_back(List.Strings(i));
  return result;
}

// Turns a small number into a distinguishable pointer. Such pointers are only stored and compared;
// they point to nothing and must not be dereferenced.
void* ObjectOf(std::uintptr_t N) { return reinterpret_cast<void*>(N); }

// Makes the comparison callable from a test, so that its result can be checked directly and not
// just through the sort order.
class TTestList : public TStringList {
public:
  using TStringList::DoCompareText;
};

// Restores the process-wide MRU capacity after a test changed it.
struct TMRUCapacityScope {
  // The member initializer runs before the constructor body, so this reads the old capacity before
  // it is overwritten. The destructor also runs when a failed ASSERT leaves the test early.
  int Saved = VtMRUCapacity.load();
  explicit TMRUCapacityScope(int Capacity) { VtMRUCapacity = Capacity; }
  ~TMRUCapacityScope() { VtMRUCapacity = Saved; }
};

// ---------------------------------------------------------------------------
// TStringList

TEST(StringListsBase, EditingKeepsObjectsWithTheirStrings)
{
  TStringList list;
  EXPECT_EQ(list.AddObject("a", ObjectOf(1)), 0);
  EXPECT_EQ(list.Add("b"), 1);
  list.InsertObject(0, "c", ObjectOf(3));
  // Index 3 equals the count at this point, so this appends. An insertion may name the place just
  // past the end.
  list.Insert(3, "d");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "a", "b", "d"}));
  list.Move(0, 3);  // c to the end
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "d", "c"}));
  // The second index is the item's final position: "c" leaves 3 and ends at 1, and the items
  // between shift down by one place.
  list.Move(3, 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_EQ(list.Objects(1), ObjectOf(3));
  list.Exchange(0, 3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(list.Objects(3), ObjectOf(1));
  EXPECT_EQ(list.IndexOfObject(ObjectOf(3)), 1);
  EXPECT_EQ(list.IndexOfObject(ObjectOf(9)), -1);
  // Replaces the text only; the object stored with the item must survive, as the next check shows.
  list.SetStrings(1, "C");
  EXPECT_EQ(list.Objects(1), ObjectOf(3));
  list.Delete(1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"d", "b", "a"}));
  EXPECT_EQ(list.IndexOf("A"), 2);  // not case-sensitive by default
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("A"), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListsBase, BadIndexesRaise)
{
  TStringList list;
  list.Add("a");
  list.Add("b");
  struct TCase {
    const char* Name;
    std::function<void()> Call;
    int Index;
  };
  // The list has two items, so 2 is the first bad index for reading, but for Insert it is 3. Where
  // a call takes two indexes, the message must name the bad one.
  const std::vector<TCase> cases = {
      {"Strings(-1)", [&] { list.Strings(-1); }, -1},
      {"Strings(2)", [&] { list.Strings(2); }, 2},
      {"Objects(2)", [&] { list.Objects(2); }, 2},
      {"SetObjects(5)", [&] { list.SetObjects(5, nullptr); }, 5},
      {"SetStrings(2)", [&] { list.SetStrings(2, "x"); }, 2},
      {"Insert(3)", [&] { list.Insert(3, "x"); }, 3},
      {"Delete(2)", [&] { list.Delete(2); }, 2},
      {"Exchange(0, 2)", [&] { list.Exchange(0, 2); }, 2},
      {"Move(0, 2)", [&] { list.Move(0, 2); }, 2},
      {"Names(-1)", [&] { list.Names(-1); }, -1},
      {"Ints(7)", [&] { list.Ints(7); }, 7},
      {"GetInts(2)", [&] { list.GetInts(2); }, 2},
      {"GetUInts(-1)", [&] { list.GetUInts(-1); }, -1},
  };
  for (const TCase& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Name << " did not raise";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(c.Index) + ")") << c.Name;
    }
  }
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  // Unlike the calls above, this one answers an empty string for a bad index and does not raise.
  EXPECT_EQ(list.ValueFromIndex(-1), "");
}

TEST(StringListsBase, SortedListsHonourDuplicates)
{
  struct TCase {
    TDuplicates Duplicates;
    std::vector<std::string> Expected;
    std::vector<int> Indexes;  // Add's answers
  };
  // Both cases add b, a, B, c. With dupIgnore, "B" meets "b" at index 1 and that index is returned
  // without an insertion. With dupAccept, "B" is inserted at 1, pushing "b" to 2, so "c" lands at
  // 3.
  const std::vector<TCase> cases = {
      {dupIgnore, {"a", "b", "c"}, {0, 0, 1, 2}},  // the equal item's index
      {dupAccept, {"a", "B", "b", "c"}, {0, 0, 1, 3}},  // an equal string goes before its equals
  };
  for (const TCase& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.Duplicates);
    std::vector<int> indexes;
    for (const char* s : {"b", "a", "B", "c"}) indexes.push_back(list.Add(s));
    EXPECT_EQ(Items(list), c.Expected) << int(c.Duplicates);
    EXPECT_EQ(indexes, c.Indexes) << int(c.Duplicates);
  }

  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.Add("b");
  list.Add("a");
  EXPECT_THAT([&] { list.AddObject("B", ObjectOf(1)); }, ThrowsMessage<EStringListError>(StrEq("String list does not allow duplicates")));
  // The refused item must not have been inserted before the exception was raised.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));

  // Placing an item by index would break the order.
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);
  EXPECT_THROW(list.Move(0, 1), EStringListError);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListsBase, FindAnswersFirstEqualOrInsertionPlace)
{
  TStringList list;
  list.SetDuplicates(dupAccept);
  list.SetSorted(true);
  // Each equal string goes before its equals, so the list becomes b, d, D, d, f.
  for (const char* s : {"b", "d", "D", "d", "f"}) list.Add(s);
  int index = -1;
  EXPECT_TRUE(list.Find("D", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.IndexOf("d"), 1);
  // When nothing matches, the index tells where the text would have to be inserted: 1 for "c", the
  // count 5 for "g", and 0 for "a".
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("g", index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(list.Find("a", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf("e"), -1);
}

TEST(StringListsBase, SortingFollowsTheCaseRule)
{
  TStringList list;
  for (const char* s : {"b", "A", "a2", "B1", "_"}) list.Add(s);
  list.SetSorted(true);
  // Without case, letters sort by their lower-case form, so "_" comes first.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"_", "A", "a2", "b", "B1"}));
  // Changing the case rule on a sorted list must re-sort it at once, or binary searches would run
  // over items in the wrong order. By character code, capitals come before "_" and "_" before
  // small letters.
  list.SetCaseSensitive(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "B1", "_", "a2", "b"}));
  EXPECT_EQ(list.IndexOf("b1"), -1);
  EXPECT_EQ(list.IndexOf("B1"), 1);
  // Leaving Sorted keeps the order; sorting again is then possible.
  list.SetSorted(false);
  list.Add("0");
  // The callback gets item indexes, not strings, and a negative answer puts the first item
  // earlier. For "A" and "B1" it gives 2 - 1 = 1, so "A" goes after "B1".
  list.CustomSort([](TStringList& L, int I1, int I2) {
    return static_cast<int>(L.Strings(I2).size()) - static_cast<int>(L.Strings(I1).size());
  });
  EXPECT_EQ(Items(list), (std::vector<std::string>{"B1", "a2", "A", "_", "b", "0"}));  // longest first, stable
}

TEST(StringListsBase, CaseInsensitiveComparisonFoldsUnicode)
{
  struct TCase {
    const char* S1;
    const char* S2;
    int Expected;
  };
  // Results are exactly -1, 0 or 1, not just a sign, because the loop below compares them for
  // equality.
  const std::vector<TCase> cases = {
      {"abc", "ABC", 0},
      {"abc", "ABD", -1},
      {"ab", "AB\xC3\xA9", -1},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 0},                   // été, ÉTÉ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", 0},      // ΣΑΣ, σας (final sigma)
      {"\xE2\x84\xAA", "k", 0},                                         // Kelvin sign
      {"stra\xC3\x9F" "e", "STRASSE", 1},                               // ß stays one letter
      {"z", "\xC3\xA9", -1},                                            // code point order
      {"\xFF", "\xC3\xBF", 1},                                          // a bad byte is no "ÿ"
      {"a\xFF", "A\xFF", 0},
      {"\xFE", "\xFF", -1},
      {"\xC3", "\xC3\xA9", 1},                                          // a cut sequence is a bad byte
      {"\xED\xA0\x80", "\xED\xA0\x80", 0},                              // encoded surrogate: bad bytes
      {"", "a", -1},
  };
  TTestList list;
  // Each pair is also compared the other way round, where the result must be negated. An
  // inconsistent comparison would make sorting and binary search unreliable.
  for (const TCase& c : cases) {
    EXPECT_EQ(list.DoCompareText(c.S1, c.S2), c.Expected) << c.S1 << " / " << c.S2;
    EXPECT_EQ(list.DoCompareText(c.S2, c.S1), -c.Expected) << c.S2 << " / " << c.S1;
  }
  // With case sensitivity on, small letters rank above their capitals: "a" is 0x61 and "A" is
  // 0x41.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.DoCompareText("abc", "ABC"), 1);
  EXPECT_EQ(list.DoCompareText("\xC3\xA9", "\xC3\x89"), 1);
}

// Builds random texts from pieces whose folded form is known, and checks the
// sorted order against those forms and that Find finds every item.
TEST(StringListsBase, SortsAndFindsManyRandomStrings)
{
  struct TPiece {
    const char* Text;
    char32_t Folded;
  };
  // The bad byte 0xFF is modelled as 0x110000 + 0xFF, beyond the last code point 0x10FFFF, so it
  // must sort after all valid characters and can equal none of them. The three sigma forms share
  // one folded value, as do the Kelvin sign and both forms of "k".
  const std::vector<TPiece> pieces = {
      {"a", U'a'}, {"A", U'a'}, {"b", U'b'}, {"B", U'b'}, {"k", U'k'}, {"K", U'k'},
      {"\xE2\x84\xAA", U'k'}, {"_", U'_'}, {"0", U'0'}, {"\xC3\xA9", U'\xE9'}, {"\xC3\x89", U'\xE9'},
      {"\xCF\x83", U'\x3C3'}, {"\xCE\xA3", U'\x3C3'}, {"\xCF\x82", U'\x3C3'}, {"\xF0\x9F\x98\x80", U'\x1F600'},
      {"\xFF", char32_t(0x110000 + 0xFF)},
  };
  // A fixed seed repeats the same texts from run to run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  const int count = 100000;
  std::vector<std::u32string> folded(count);
  TStringList list;
  list.SetDuplicates(dupAccept);
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      const TPiece& piece = pieces[pick(random)];
      text += piece.Text;
      folded[i] += piece.Folded;
    }
    // The list is not sorted yet, so items are appended cheaply. The number i travels with its
    // text through the sort and later leads back to the model entry folded[i].
    list.AddInt(text, i);
  }
  list.SetSorted(true);
  ASSERT_EQ(list.Count(), count);
  // Neighbours may be equal, as many short texts fold to the same form, hence "less or equal".
  for (int i = 1; i < count; ++i)
    ASSERT_LE(folded[list.Ints(i - 1)], folded[list.Ints(i)]) << i;
  for (int i = 0; i < count; ++i) {
    int index = -1;
    ASSERT_TRUE(list.Find(list.Strings(i), index)) << i;
    ASSERT_LE(index, i);  // the first of the equal items
    ASSERT_EQ(folded[list.Ints(index)], folded[list.Ints(i)]) << i;
  }
}

// A line break ends a line here and does not open another, so "a\r\nb\r\n" gives two items and an
// empty text gives none. CR LF counts as one break, but LF CR counts as two, which leaves an empty
// item after "a".
TEST(StringListsBase, TextSplitsAtAnyLineBreak)
{
  struct TCase {
    const char* Text;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"\n", {""}},
  };
  TStringList list;
  for (const TCase& c : cases) {
    list.SetText(c.Text);
    EXPECT_EQ(Items(list), c.Expected) << c.Text;
  }
  // Text writes LF after every item, the last one included, whatever breaks were read.
  list.SetText("x\r\ny");
  EXPECT_EQ(list.Text(), "x\ny\n");
}

TEST(StringListsBase, NamesAndValues)
{
  TStringList list;
  // The first separator divides name and value, so "Beta=2=3" has the value "2=3".
  list.SetText("alpha=1\nplain\nBeta=2=3\n=empty name\n");
  EXPECT_EQ(list.Names(0), "alpha");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.ValueFromIndex(2), "2=3");
  EXPECT_EQ(list.IndexOfName("beta"), 2);
  EXPECT_EQ(list.IndexOfName("plain"), -1);  // no separator, no name
  // The empty name matches "=empty name" at 3 but not "plain" at 1: an item without a separator
  // has no name, which differs from having an empty one.
  EXPECT_EQ(list.IndexOfName(""), 3);
  EXPECT_EQ(list.Values("BETA"), "2=3");
  EXPECT_EQ(list.Values("gamma"), "");

  list.SetObjects(0, ObjectOf(7));
  list.SetValues("ALPHA", "10");  // replaces in place, keeping the object
  EXPECT_EQ(list.Strings(0), "ALPHA=10");
  EXPECT_EQ(list.Objects(0), ObjectOf(7));
  // An unknown name is appended as a new item, here at index 4.
  list.SetValues("gamma", "3");
  EXPECT_EQ(list.Strings(4), "gamma=3");
  // Setting an empty value deletes the item, which takes the count from five back to four.
  list.SetValues("beta", "");
  EXPECT_EQ(list.IndexOfName("beta"), -1);
  EXPECT_EQ(list.Count(), 4);

  list.SetNameValueSeparator(':');
  list.Add("key:value");
  EXPECT_EQ(list.Values("key"), "value");

  TVtStringList sorted;
  sorted.SetSorted(true);
  sorted.AddObject("b=1", ObjectOf(1));
  sorted.Add("c=1");
  // Replacing by index raises on a sorted list, so the changed item has to be taken out and placed
  // again with its object. "a=0" then goes in front, which moves "b=9" to index 1.
  sorted.SetValues("b", "9");  // moves to its new place, keeping the object
  sorted.SetValues("a", "0");
  EXPECT_EQ(Items(sorted), (std::vector<std::string>{"a=0", "b=9", "c=1"}));
  EXPECT_EQ(sorted.Objects(1), ObjectOf(1));
}

TEST(StringListsBase, ChangeNotifications)
{
  TStringList list;
  TChangeCounter counter;
  counter.Attach(list);
  list.Add("a");
  list.Add("b");
  list.SetObjects(0, ObjectOf(1));
  list.Delete(1);
  // Outside an update, each of the four edits raises one pair of notifications.
  EXPECT_EQ(counter.Changing, 4);
  EXPECT_EQ(counter.Changed, 4);

  list.BeginUpdate();
  EXPECT_EQ(counter.Changing, 5);  // once when the update begins
  list.BeginUpdate();
  list.Add("c");
  list.Clear();
  // Ends only the inner update. The count drops from 2 to 1, and the notification waits for the
  // outer one.
  list.EndUpdate();
  EXPECT_EQ(list.UpdateCount(), 1);
  EXPECT_EQ(counter.Changed, 4);
  list.EndUpdate();
  EXPECT_EQ(counter.Changed, 5);  // once when it ends
  list.EndUpdate();               // unbalanced: ignored
  EXPECT_EQ(list.UpdateCount(), 0);

  // The list was emptied inside the update, so this call does nothing, and SetText alone takes
  // both counters from 5 to 6.
  list.Clear();  // already empty: no change
  list.SetText("x\ny");
  EXPECT_EQ(counter.Changing, 6);
  EXPECT_EQ(counter.Changed, 6);
}

TEST(StringListsBase, AssignAddStringsEquals)
{
  TStringList source;
  source.SetCaseSensitive(true);
  source.SetDuplicates(dupAccept);
  source.SetSorted(true);
  source.SetNameValueSeparator(':');
  source.AddObject("b", ObjectOf(2));
  source.AddObject("B", ObjectOf(1));

  TStringList copy;
  copy.Add("old");
  TChangeCounter counter;
  counter.Attach(copy);
  // Takes over the sort, case, duplicate and separator settings as well as items and objects,
  // drops "old", and notifies once for the whole operation.
  copy.Assign(source);
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"B", "b"}));
  EXPECT_EQ(copy.Objects(0), ObjectOf(1));
  EXPECT_TRUE(copy.Sorted());
  EXPECT_TRUE(copy.CaseSensitive());
  EXPECT_EQ(copy.Duplicates(), dupAccept);
  EXPECT_EQ(copy.NameValueSeparator(), ':');
  EXPECT_EQ(counter.Changed, 1);
  EXPECT_TRUE(copy.Equals(source));
  // Assigning a list to itself must not clear the items before they are copied.
  copy.Assign(copy);
  EXPECT_TRUE(copy.Equals(source));

  // The source grows while it is being read, so the loop must not follow its live count. The
  // copied settings, sorted with duplicates accepted, put the new items beside their equals.
  copy.AddStrings(copy);  // adding a list to itself doubles it
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"B", "B", "b", "b"}));
  EXPECT_FALSE(copy.Equals(source));

  TStringList unsorted;
  unsorted.Add("z");
  unsorted.AddStrings(source);
  EXPECT_EQ(Items(unsorted), (std::vector<std::string>{"z", "B", "b"}));
  EXPECT_EQ(unsorted.Objects(2), ObjectOf(2));
  TStringList other;
  other.SetText("Z\nB\nb\n");
  // The lists differ only in "z" against "Z". Equals must tell them apart although both lists
  // ignore case in lookups.
  EXPECT_FALSE(unsorted.Equals(other));  // Equals compares exactly
}

TEST(StringListsBase, IntegersInTheObjectSlot)
{
  TStringList list;
  EXPECT_EQ(list.AddInt("minus", -5), 0);
  EXPECT_EQ(list.AddUInt("max", 0xFFFFFFFFu), 1);
  list.InsertInt(0, "first", 42);
  EXPECT_EQ(list.Ints(1), -5);
  EXPECT_EQ(list.UInts(2), 0xFFFFFFFFu);
  // The same 32 bits read as signed: 0xFFFFFFFF becomes -1. The extreme values below check that
  // nothing is lost at the sign bit.
  EXPECT_EQ(list.Ints(2), -1);
  EXPECT_EQ(list.GetInts(1), -5);
  EXPECT_EQ(list.GetUInts(2), 0xFFFFFFFFu);
  EXPECT_EQ(list.IndexOfInt(42), 0);
  EXPECT_EQ(list.IndexOfInt(-5), 1);
  EXPECT_EQ(list.IndexOfUInt(0xFFFFFFFFu), 2);
  EXPECT_EQ(list.IndexOfInt(7), -1);
  list.SetInts(0, INT32_MIN);
  EXPECT_EQ(list.Ints(0), INT32_MIN);
  list.SetUInts(0, 0x80000000u);
  EXPECT_EQ(list.UInts(0), 0x80000000u);
  EXPECT_EQ(list.IndexOfUInt(0x80000000u), 0);
}

// ---------------------------------------------------------------------------
// TVtStringList

TEST(StringListsVt, DelimitedText)
{
  struct TCase {
    const char* Delimiter;
    const char* Text;
    std::vector<std::string> Expected;
    const char* TextBack;
  };
  // Empty pieces are dropped, so leading, trailing and doubled delimiters leave no items, and Text
  // puts the delimiter only between items. Line breaks are ordinary characters in this mode. In
  // "<>a<<>>b<>" the search runs from the left and matches "<>" after "a<", so the next piece is
  // ">b".
  const std::vector<TCase> cases = {
      {";", ";one;;two;", {"one", "two"}, "one;two"},
      {";", "one", {"one"}, "one"},
      {";", ";;", {}, ""},
      {"\x04", "a\x04" "b\nc", {"a", "b\nc"}, "a\x04" "b\nc"},
      {"<>", "<>a<<>>b<>", {"a<", ">b"}, "a<<>>b"},
  };
  for (const TCase& c : cases) {
    TVtStringList list;
    list.TextDelimiter = c.Delimiter;
    list.Add("old");
    list.SetText(c.Text);
    EXPECT_EQ(Items(list), c.Expected) << c.Text;
    EXPECT_EQ(list.Text(), c.TextBack) << c.Text;
  }

  TVtStringList list;
  list.LoadFromDelimited("/src//lib/", "/");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"src", "lib"}));
  list.LoadFromDelimited("a b", "");  // no delimiter: one piece
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a b"}));
  list.LoadFromDelimited(list.Strings(0), " ");  // the text may be an item of the list
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListsVt, LineText)
{
  // An empty delimiter and "\n" both select line mode, in which Text ends the last item with a
  // break too.
  for (const char* delimiter : {"", "\n"}) {
    TVtStringList list;
    list.TextDelimiter = delimiter;
    list.SetText("one\ntwo");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(list.Text(), "one\ntwo\n");
  }
}

TEST(StringListsVt, SettingTheCurrentTextChangesNothing)
{
  for (const char* delimiter : {"", ";"}) {
    TVtStringList list;
    list.TextDelimiter = delimiter;
    list.AddObject("a", ObjectOf(1));
    list.AddObject("b", ObjectOf(2));
    TChangeCounter counter;
    counter.Attach(list);
    // Text equal to the current one must not be reloaded: a reload would notify and lose the
    // objects. That loss shows below, when the different text "a" leaves the first item without
    // its object.
    list.SetText(list.Text());
    EXPECT_EQ(counter.Changing + counter.Changed, 0) << delimiter;
    EXPECT_EQ(list.Objects(0), ObjectOf(1));
    EXPECT_EQ(list.Objects(1), ObjectOf(2));
    list.SetText("a");
    EXPECT_EQ(counter.Changed, 1) << delimiter;
    EXPECT_EQ(list.Objects(0), nullptr);
  }
}

TEST(StringListsVt, IndexOfNameOnSortedListsSearchesBinary)
{
  TVtStringList list;
  list.SetSorted(true);
  for (const char* s : {"gamma=3", "alpha=1", "beta=2"}) list.Add(s);
  EXPECT_EQ(list.IndexOfName("beta"), 1);
  EXPECT_EQ(list.IndexOfName("BETA"), 1);
  // The name lookup makes the comparison look at names only for its duration. If that mode stayed
  // on, "beta" would wrongly match "beta=2" here.
  EXPECT_EQ(list.IndexOf("beta"), -1);  // whole items again
  EXPECT_EQ(list.IndexOfName("delta"), -1);
  EXPECT_EQ(list.IndexOf("beta=2"), 1);
  EXPECT_EQ(list.IndexOfName("bet"), -1);
  EXPECT_EQ(list.IndexOfName("beta=2"), -1);

  // A name that is the start of another name, followed by characters that sort
  // before the separator: the items' order differs from their names' order.
  list.SetText("a=2\na.b=1\na b=0\nplain\n");
  // Space (0x20) and "." (0x2E) sort before "=" (0x3D), so "a=2" comes third although "a" is the
  // shortest name. A binary search that assumed name order could miss it.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a b=0", "a.b=1", "a=2", "plain"}));
  EXPECT_EQ(list.IndexOfName("a"), 2);
  EXPECT_EQ(list.IndexOfName("a.b"), 1);
  EXPECT_EQ(list.IndexOfName("plain"), -1);  // no separator, as on an unsorted list
}

// Whether Item's name part is Name, by the unsorted list's linear lookup.
bool HasName(const std::string& Item, const std::string& Name)
{
  // A list of one unsorted item answers 0 exactly when the item has that name, so the check does
  // not depend on the sorted lookup under test.
  TStringList one;
  one.Add(Item);
  return one.IndexOfName(Name) == 0;
}

TEST(StringListsVt, SortedAndLinearNameLookupsAgree)
{
  std::mt19937 random(99);
  // Holds characters that sort on either side of "=", and the two bytes of "é" separately, so
  // texts contain both whole letters and cut sequences.
  const std::string alphabet = "aAb.= _-\xC3\xA9";
  auto randomText = [&](int MaxLength) {
    std::string s;
    for (int n = std::uniform_int_distribution<int>(0, MaxLength)(random); n > 0; --n)
      s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return s;
  };
  TVtStringList sorted, linear;
  // Accepting duplicates keeps all 3000 items in both lists; otherwise the two could not be
  // compared.
  sorted.SetDuplicates(dupAccept);
  sorted.SetSorted(true);
  for (int i = 0; i < 3000; ++i) {
    const std::string s = randomText(6);
    sorted.Add(s);
    linear.Add(s);
  }
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = randomText(3);
    const int found = sorted.IndexOfName(name), expected = linear.IndexOfName(name);
    // Only whether a name is found can be compared, because the two lists order their items
    // differently.
    ASSERT_EQ(found >= 0, expected >= 0) << name;
    if (found >= 0) {
      ++hits;
      // An item of that name, and the first of them in the sorted order.
      ASSERT_TRUE(HasName(sorted.Strings(found), name)) << name;
      ASSERT_TRUE(found == 0 || !HasName(sorted.Strings(found - 1), name)) << name;
    }
  }
  // Guards against a test that passes because almost no random name occurs in the list.
  EXPECT_GT(hits, 300);
}

// A list whose comparison fails on one item, to check that the name lookup
// cleans up after an exception.
class TFailingList : public TVtStringList {
public:
  bool Armed = false;

protected:
  int DoCompareText(const std::string& S1, const std::string& S2) const override
  {
    // Throws only when the item arrives as the second argument, the side on which the lookup is
    // expected to pass it.
    if (Armed && S2 == "boom=1") throw std::runtime_error("comparison failed");
    return TVtStringList::DoCompareText(S1, S2);
  }
};

TEST(StringListsVt, NameLookupEndsAlsoWhenAnExceptionPasses)
{
  TFailingList list;
  list.SetSorted(true);
  for (const char* s : {"alpha=1", "boom=1", "gamma=3"}) list.Add(s);
  // Armed only after filling, as adding to a sorted list compares items too. With three items,
  // halving the range reaches "boom=1" at index 1 first.
  list.Armed = true;
  EXPECT_THROW(list.IndexOfName("beta"), std::runtime_error);
  list.Armed = false;
  EXPECT_EQ(list.IndexOf("alpha"), -1);  // whole items again, not name prefixes
  EXPECT_EQ(list.IndexOf("alpha=1"), 0);
}

TEST(StringListsVt, RemoveDeletesFirstEqualItem)
{
  TVtStringList list;
  list.SetText("a\nB\nb\n");
  // "B" at index 1 is the first item equal to "b" without case, so it is deleted and the later "b"
  // stays. A text that is not found changes nothing.
  list.Remove("b");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  list.Remove("x");
  EXPECT_EQ(list.Count(), 2);
}

// ---------------------------------------------------------------------------
// TVtMRUStringList

TEST(StringListsMRU, AddMovesToTopAndTrims)
{
  TMRUCapacityScope capacity(9);
  TVtMRUStringList list;
  // Each Add puts its entry at index 0, so counting down leaves e1 on top and e9 at the bottom,
  // where it is the first to be dropped.
  for (int i = 9; i >= 1; --i) list.Add("e" + std::to_string(i));  // e1 on top
  ASSERT_EQ(list.Count(), 9);
  list.Add("new");
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Strings(0), "new");
  EXPECT_EQ(list.Strings(8), "e8");  // e9 dropped
  EXPECT_EQ(list.Strings(5), "e5");
  // An entry already present moves to the top, so the count stays at nine and nothing is trimmed.
  list.Add("e5");
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"e5", "new", "e1", "e2", "e3", "e4", "e6", "e7", "e8"}));

  // Re-adding refreshes the object, also of the entry on top.
  list.Add("e2", ObjectOf(2));
  EXPECT_EQ(list.Objects(0), ObjectOf(2));
  // Matches "e2" without case: the stored spelling stays and only the object is replaced. Omitting
  // the object, as below, resets it to null.
  list.Add("E2", ObjectOf(3));
  EXPECT_EQ(list.Strings(0), "e2");
  EXPECT_EQ(list.Objects(0), ObjectOf(3));
  list.Add("e2");
  EXPECT_EQ(list.Objects(0), nullptr);

  // A smaller capacity takes effect at the next add.
  VtMRUCapacity = 3;
  EXPECT_EQ(list.Count(), 9);
  // Moving comes before trimming: "e8" was last and goes to the top, then everything below the
  // third entry is cut.
  list.Add("e8");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"e8", "e2", "e5"}));
  VtMRUCapacity = 0;  // the new entry always stays
  list.Add("x");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"x"}));
}

TEST(StringListsMRU, AddingAnotherSpellingKeepsTheStoredOne)
{
  TMRUCapacityScope capacity(9);
  TVtMRUStringList list;
  list.SetText("a\nb\nfoo\nc\n");
  list.Add("Foo");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"foo", "a", "b", "c"}));
  list.SetCaseSensitive(true);
  // With case sensitivity on, "A" no longer equals "a" and becomes an entry of its own.
  list.Add("A");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "foo", "a", "b", "c"}));
  // The base class's Add does not apply the rules.
  static_cast<TStringList&>(list).Add("foo");
  // The call went through a base reference, so "foo" was appended at the end, although an equal
  // entry exists.
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Strings(5), "foo");
}

TEST(StringListsMRU, FixUpKeepsTopmostOfEqualEntries)
{
  TMRUCapacityScope capacity(9);
  TVtMRUStringList list;
  // Loads the text without the fix-up, so the duplicate is still there for MRUFixUp to remove.
  list.OrigSetTextStr("x\ny\nx\n");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y", "x"}));
  list.MRUFixUp();
  EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y"}));

  // Setting Text fixes up: trims to the capacity and drops lower duplicates.
  VtMRUCapacity = 4;
  list.SetText("a\nB\nb\nc\nA\nd\n");
  // Trimming comes first: the six lines are cut to a, B, b, c, and then "b" goes as a duplicate of
  // "B". Removing duplicates first would have left four entries, with "d" among them.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "B", "c"}));
  list.TextDelimiter = "\x04";
  list.SetText("p\x04q\x04p\x04r\x04s\x04t");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"p", "q", "r"}));
  // Also when the text is unchanged, so a lowered capacity applies.
  VtMRUCapacity = 1;
  list.SetText(list.Text());
  EXPECT_EQ(Items(list), (std::vector<std::string>{"p"}));
}

}  // namespace
