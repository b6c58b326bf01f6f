/*
 * Checks the non-visual base classes: persistents, string lists, collections, components and data
 * modules. Small subclasses supply what a base class asks for and write each call they get into a
 * journal of strings. The tests act through the public methods and compare the whole journal, so
 * order and number of calls count as much as the resulting state. A journal is held by reference
 * or pointer, so it has to outlive the objects writing to it. ExpectConvertError serves the
 * persistent, string list and collection tests alike, since they share one Assign protocol.
 */
#include "LclClasses.h"
#include "VtException.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies from another TTestPen through Assign; a TTestBrush copies itself into a
// TTestPen through AssignTo.
class TTestPen : public TPersistent {
public:
  int Width = 1;
  // Copies when the source is a pen and otherwise hands over to the base, which asks the source's
  // AssignTo before it gives up. A new class can thus be made assignable from either side. A null
  // source fails the dynamic_cast and takes the base path too.
  void Assign(TPersistent* Source) override
  {
    if (auto* pen = dynamic_cast<TTestPen*>(Source)) {
      Width = pen->Width;
      return;
    }
    TPersistent::Assign(Source);
  }
};

class TTestBrush : public TPersistent {
public:
  int Style = 0;

protected:
  // The source's half of the protocol, reached through the base Assign when the destination does
  // not know the source. The base version ends in the error that names both classes.
  void AssignTo(TPersistent* Dest) override
  {
    if (auto* pen = dynamic_cast<TTestPen*>(Dest)) {
      pen->Width = Style;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

// Knows no other class, so it neither copies nor can be copied. It also serves as a bare owner for
// a collection.
class TPlain : public TPersistent {};

// An Assign that returns is reported as a failure. Only EConvertError is caught; another exception
// type leaves the function and fails the test. The message is compared in full because it carries
// both class names.
void ExpectConvertError(TPersistent& Dest, TPersistent* Source, const std::string& Message)
{
  try {
    Dest.Assign(Source);
    ADD_FAILURE() << "no error for " << Message;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), Message);
  }
}

}  // namespace

TEST(LclPersistent, AssignCopiesKnownClassesEitherWayAndRefusesTheRest)
{
  TTestPen pen, other;
  other.Width = 5;
  pen.Assign(&other);
  EXPECT_EQ(pen.Width, 5);

  TTestBrush brush;
  brush.Style = 3;
  pen.Assign(&brush);  // TTestPen's Assign does not know TTestBrush: TTestBrush's AssignTo does
  EXPECT_EQ(pen.Width, 3);

  TPlain plain;
  // The pair works in one direction only: TTestBrush has no Assign of its own and TTestPen no
  // AssignTo.
  ExpectConvertError(brush, &pen, "Cannot assign a TTestPen to a TTestBrush");
  ExpectConvertError(pen, &plain, "Cannot assign a TPlain to a TTestPen");
  ExpectConvertError(plain, nullptr, "Cannot assign a nil to a TPlain");
  // Still the value from the brush: a refused Assign leaves its destination as it was.
  EXPECT_EQ(pen.Width, 3);
}

TEST(LclPersistent, ComponentsArePersistentAndRefuseAssignByDefault)
{
  TComponent a(nullptr), b(nullptr);
  TPersistent* persistent = &a;
  ExpectConvertError(*persistent, &b, "Cannot assign a TComponent to a TComponent");
}

// ---------------------------------------------------------------------------
// TStrings through its abstract core

namespace {

// Keeps its items in a vector and records the update state changes.
class TVectorStrings : public TStrings {
public:
  std::vector<std::pair<std::string, void*>> Items;
  std::vector<std::string> Journal;

  // An index equal to the count is valid here and appends, hence the limit of Count() + 1. With
  // one item, 0 and 1 are accepted and 2 raises the list error.
  void Insert(int Index, const std::string& S) override
  {
    CheckIndex(Index, Count() + 1);
    Items.insert(Items.begin() + Index, {S, nullptr});
  }
  void Delete(int Index) override
  {
    CheckIndex(Index, Count());
    Items.erase(Items.begin() + Index);
  }
  void Clear() override { Items.clear(); }

protected:
  // The base checks the index before it calls this. A bad index reaching at() would raise
  // std::out_of_range instead of the EListError that the callers expect.
  std::string Get(int Index) const override { return Items.at(Index).first; }
  int GetCount() const override { return static_cast<int>(Items.size()); }
  void* GetObject(int Index) const override { return Items.at(Index).second; }
  void PutObject(int Index, void* AObject) override { Items.at(Index).second = AObject; }
  // Runs for the outermost BeginUpdate and EndUpdate, not for nested ones, so the journal holds
  // one "begin" and one "end" per update.
  void SetUpdateState(bool Updating) override { Journal.push_back(Updating ? "begin" : "end"); }
};

// Keeps strings only, with the default Put and PutObject.
class TPlainStrings : public TVectorStrings {
protected:
  void* GetObject(int) const override { return nullptr; }
  // Drops the object without an error, so operations that carry objects still work on the strings.
  void PutObject(int, void*) override {}
};

// Makes a recognisable pointer out of a number. It is compared and never followed, so it need not
// point at anything.
void* Obj(std::uintptr_t N) { return reinterpret_cast<void*>(N); }

// Reads through the public interface alone, so it serves every kind of TStrings.
std::vector<std::string> StringsOf(const TStrings& List)
{
  std::vector<std::string> result;
  for (int i = 0; i < List.Count(); ++i) result.push_back(List.Strings(i));
  return result;
}

}  // namespace

TEST(LclStrings, TheCoreCarriesEveryOperation)
{
  TVectorStrings list;
  // Add returns the index of the new item. The list grows as b; b, d; a, b, d; and finally a, b,
  // c, d, with objects on a and d.
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.AddObject("d", Obj(4)), 1);
  list.InsertObject(0, "a", Obj(1));
  list.Insert(2, "c");
  EXPECT_THAT(StringsOf(list), testing::ElementsAre("a", "b", "c", "d"));
  EXPECT_EQ(list.Objects(0), Obj(1));
  EXPECT_EQ(list.Objects(3), Obj(4));

  list.SetStrings(3, "D");  // the default Put keeps the object
  EXPECT_EQ(list.Strings(3), "D");
  EXPECT_EQ(list.Objects(3), Obj(4));
  // Strings and objects swap together: D takes Obj(4) to the front and a takes Obj(1) to the end.
  list.Exchange(0, 3);
  EXPECT_THAT(StringsOf(list), testing::ElementsAre("D", "b", "c", "a"));
  EXPECT_EQ(list.Objects(0), Obj(4));
  EXPECT_EQ(list.Objects(3), Obj(1));

  // The search ignores case: "A" finds the a at index 3 and "d" finds the D at index 0. A string
  // that is missing gives -1.
  EXPECT_EQ(list.IndexOf("A"), 3);
  EXPECT_EQ(list.IndexOf("d"), 0);
  EXPECT_EQ(list.IndexOf("e"), -1);
  list.Delete(1);
  // Each line gets its line break, the last one included.
  EXPECT_EQ(list.Text(), "D\nc\na\n");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);

  // Numbers in the object slots.
  EXPECT_EQ(list.AddInt("minus", -2), 0);
  // The value has the top bit of 32 set, so it would be negative as a signed number; it must come
  // back unchanged as an unsigned one.
  EXPECT_EQ(list.AddUInt("big", 0xFFFFFFF0u), 1);
  list.InsertInt(0, "one", 1);
  // The insertion at 0 moved "minus" from 0 to 1 and "big" from 1 to 2.
  EXPECT_EQ(list.Ints(1), -2);
  EXPECT_EQ(list.UInts(2), 0xFFFFFFF0u);
  EXPECT_EQ(list.IndexOfInt(-2), 1);
  EXPECT_EQ(list.IndexOfUInt(0xFFFFFFF0u), 2);
  EXPECT_EQ(list.IndexOfInt(7), -1);
  list.SetInts(0, 7);
  list.SetUInts(1, 8);
  EXPECT_EQ(list.IndexOfInt(7), 0);
  EXPECT_EQ(list.IndexOfUInt(8), 1);
  EXPECT_THROW(list.Ints(3), EListError);
}

TEST(LclStrings, BadIndexesRaiseListErrors)
{
  TVectorStrings list;
  list.Add("a");
  // These lie just outside both ends of a list with one item.
  for (int index : {-1, 1}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(list.Strings(index), EListError);
    EXPECT_THROW(list.SetStrings(index, "x"), EListError);
    EXPECT_THROW(list.Objects(index), EListError);
    EXPECT_THROW(list.SetObjects(index, nullptr), EListError);
    EXPECT_THROW(list.Exchange(0, index), EListError);
    EXPECT_THROW(list.Delete(index), EListError);
  }
  // Insert takes one index more than the other calls: 1 would append, so 2 is the first bad one.
  EXPECT_THROW(list.Insert(2, "x"), EListError);
  try {
    list.Strings(5);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  // None of the refused calls has changed the list.
  EXPECT_THAT(StringsOf(list), testing::ElementsAre("a"));
}

TEST(LclStrings, TextAndCommaTextRoundTrip)
{
  struct TCase {
    std::vector<std::string> Items;
    std::string CommaText;
  };
  // An item is quoted only when it holds a space, a tab, a comma or a quote, and a quote inside is
  // doubled. Letters outside ASCII need no quotes of their own. A single empty item is written as
  // a pair of quotes, because nothing at all stands for an empty list; beside other items an empty
  // one needs only its comma, as in "a,,b".
  const TCase cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\"", "x,y"}, "\"say \"\"hi\"\"\",\"x,y\""},
      {{"a", "", "b"}, "a,,b"},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"tab\there", "ü,ö"}, "\"tab\there\",\"ü,ö\""},
      {{"ü", "\xe2\x82\xac"}, "ü,\xe2\x82\xac"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CommaText);
    TVectorStrings list;
    for (const std::string& s : c.Items) list.Add(s);
    EXPECT_EQ(list.CommaText(), c.CommaText);
    TVectorStrings back;
    // Has to be gone afterwards: setting the comma text replaces the items and does not add to
    // them.
    back.Add("old");
    back.SetCommaText(c.CommaText);
    EXPECT_EQ(StringsOf(back), c.Items);
    // The same items must survive as plain text too. One empty item becomes a lone line break and
    // reads back as one empty item.
    back.SetText(list.Text());
    EXPECT_EQ(StringsOf(back), c.Items);
  }

  // Setting: spaces outside quotes split too, blanks around items go.
  const std::pair<std::string, std::vector<std::string>> reads[] = {
      {"a b , c", {"a", "b", "c"}},
      {"  \"x y\"  ,z ", {"x y", "z"}},
      {"\"open", {"open"}},
      {"\"a\"\"b\"", {"a\"b"}},
  };
  for (const auto& [text, items] : reads) {
    SCOPED_TRACE(text);
    TVectorStrings list;
    // In "a b , c" the space splits a from b, while the one before the comma adds no empty item. A
    // quote left open runs to the end of the text, and a doubled quote inside quotes stands for
    // one.
    list.SetCommaText(text);
    EXPECT_EQ(StringsOf(list), items);
  }

  TVectorStrings lines;
  // A carriage return with a line feed is one break, and either of them alone is a break as well.
  // The last line counts without one. Writing uses the line feed only, so the original breaks are
  // not kept.
  lines.SetText("one\r\ntwo\rthree\nfour");
  EXPECT_THAT(StringsOf(lines), testing::ElementsAre("one", "two", "three", "four"));
  EXPECT_EQ(lines.Text(), "one\ntwo\nthree\nfour\n");
}

TEST(LclStrings, UpdatesNestAndTellTheStateOnceEachWay)
{
  TVectorStrings list;
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a");
  // Brings the count from 2 to 1, so the update is still open and no "end" is written yet.
  list.EndUpdate();
  EXPECT_THAT(list.Journal, testing::ElementsAre("begin"));
  EXPECT_EQ(list.UpdateCount(), 1);
  list.EndUpdate();
  list.EndUpdate();  // unbalanced: ignored
  EXPECT_THAT(list.Journal, testing::ElementsAre("begin", "end"));
  EXPECT_EQ(list.UpdateCount(), 0);

  // Setting the text, the comma text or assigning is one update.
  list.Journal.clear();
  list.SetText("a\nb\n");
  list.SetCommaText("c,d");
  TVectorStrings other;
  other.Add("e");
  list.Assign(&other);
  // Three calls make three pairs, although each of them clears and adds several times inside. The
  // other list's Add is not here, as it has its own journal.
  EXPECT_THAT(list.Journal, testing::ElementsAre("begin", "end", "begin", "end", "begin", "end"));
}

TEST(LclStrings, AssignCopiesItemsAndObjectsBetweenAnyLists)
{
  TVectorStrings source;
  source.AddObject("b", Obj(2));
  source.AddObject("a", Obj(1));

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("old");
  // The items arrive as b, a and end up as a, b, because the sorted list places them itself. "old"
  // is gone, and each object stays with its string: Obj(1) is now at index 0.
  sorted.Assign(&source);  // a plain TStrings into a TStringList: by the list's own rules
  EXPECT_THAT(StringsOf(sorted), testing::ElementsAre("a", "b"));
  EXPECT_EQ(sorted.Objects(0), Obj(1));
  EXPECT_TRUE(sorted.Sorted());

  TVectorStrings back;
  back.Assign(&sorted);  // and back
  EXPECT_THAT(StringsOf(back), testing::ElementsAre("a", "b"));
  EXPECT_EQ(back.Objects(1), Obj(2));

  TStringList copy;
  // Goes through the TPersistent interface, and the real class of the source still has to be
  // recognised for Sorted to come along.
  copy.Assign(static_cast<TPersistent*>(&sorted));  // list to list keeps the settings
  EXPECT_TRUE(copy.Sorted());
  EXPECT_THAT(StringsOf(copy), testing::ElementsAre("a", "b"));

  TPlainStrings plain;
  plain.Assign(&source);  // a list without objects keeps the strings
  EXPECT_THAT(StringsOf(plain), testing::ElementsAre("b", "a"));
  EXPECT_EQ(plain.Objects(0), nullptr);
  plain.SetStrings(0, "B");  // the default Put: delete and insert
  EXPECT_THAT(StringsOf(plain), testing::ElementsAre("B", "a"));

  // A list assigned to itself must not clear its items before it has read them.
  back.Assign(&back);
  EXPECT_THAT(StringsOf(back), testing::ElementsAre("a", "b"));
  TTestPen pen;
  ExpectConvertError(back, &pen, "Cannot assign a TTestPen to a TVectorStrings");
  // The refusal must come before the list is cleared, or the items would be lost along with the
  // error.
  EXPECT_THAT(StringsOf(back), testing::ElementsAre("a", "b"));
}

TEST(LclStrings, AStringListSeenAsTStringsAnswersByItsOwnRules)
{
  TStringList list;
  list.SetSorted(true);
  // The calls below go through the base interface, and the list's overrides must still apply:
  // sorted placing, a search that ignores case, and its own error class.
  TStrings& strings = list;
  strings.Add("b");
  strings.AddObject("a", Obj(1));
  EXPECT_THAT(StringsOf(strings), testing::ElementsAre("a", "b"));
  EXPECT_EQ(strings.Objects(0), Obj(1));
  EXPECT_EQ(strings.IndexOf("B"), 1);
  // A sorted list picks the place itself, so inserting at a given index is refused even when the
  // index is in range.
  EXPECT_THROW(strings.Insert(0, "c"), EStringListError);
  EXPECT_THROW(strings.Strings(2), EStringListError);
  strings.SetCommaText("z,y");
  EXPECT_THAT(StringsOf(list), testing::ElementsAre("y", "z"));

  int changes = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&changes};
  list.OnChange = VtMethod<&TCounter::Changed>(&counter);
  // Inside the update x is added at the front of y, z and then deleted. The content is the same as
  // before, and still the end reports one change.
  strings.BeginUpdate();
  strings.Add("x");
  strings.Delete(0);
  EXPECT_EQ(changes, 0);
  strings.EndUpdate();
  EXPECT_EQ(changes, 1);
}

// ---------------------------------------------------------------------------
// Collections

namespace {

// Names itself in the journal of its collection's class; the label is set in
// its own constructor, so a collection reporting it before it is complete
// cannot name it.
class TJournalItem : public TCollectionItem {
public:
  // Is built without a collection and joins later, so "added" can already print the label.
  explicit TJournalItem(int Number) : TCollectionItem(nullptr), Label("#" + std::to_string(Number)) {}
  // By the time the base destructor runs, the object is no longer a TJournalItem and the journal
  // would say "?" in place of the label.
  ~TJournalItem() override { SetCollection(nullptr); }  // leaves whole, so Notify can read Label
  std::string Label;
  void Assign(TPersistent* Source) override
  {
    if (auto* item = dynamic_cast<TJournalItem*>(Source)) {
      // The mark shows that the label was copied: "#0" becomes "#0'".
      Label = item->Label + "'";
      return;
    }
    TCollectionItem::Assign(Source);
  }
  // Reports a change from outside the class: false names this item in the Update, true sends a
  // null item that stands for the whole collection.
  void Touch(bool AllItems) { Changed(AllItems); }
};

class TJournalCollection : public TOwnedCollection {
public:
  std::vector<std::string>& Journal;
  // The factory reads Labelled, which gets its value only after the base constructor has finished.
  // That works because the items are made by Add and Insert, not while the collection is being
  // built.
  TJournalCollection(TPersistent* AOwner, std::vector<std::string>& AJournal)
      : TOwnedCollection(AOwner, [this] { return new TJournalItem(Labelled++); }), Journal(AJournal) {}
  TJournalItem* Item(int Index) const { return static_cast<TJournalItem*>(Items(Index)); }
  // Counts the items made and never goes back, so a label tells when an item was made, not where
  // it stands.
  int Labelled = 0;

protected:
  void Update(TCollectionItem* Item) override
  {
    Journal.push_back(Item ? "update " + LabelOf(Item) : "update all");
  }
  // The action is used as an index, so the names must stay in the order of the enumeration.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override
  {
    static const char* const names[] = {"added", "extracting", "deleting"};
    Journal.push_back(std::string(names[Action]) + " " + LabelOf(Item));
  }

private:
  // "?" for an item that is not (or no longer) a complete TJournalItem.
  static std::string LabelOf(TCollectionItem* Item)
  {
    // During destruction the dynamic type shrinks to the class whose destructor is running, so the
    // cast fails once the derived part has gone.
    auto* item = dynamic_cast<TJournalItem*>(Item);
    return item ? item->Label : "?";
  }
};

std::vector<std::string> LabelsOf(const TJournalCollection& C)
{
  std::vector<std::string> result;
  for (int i = 0; i < C.Count(); ++i) result.push_back(C.Item(i)->Label);
  return result;
}

}  // namespace

TEST(LclCollection, ChangesAreNotifiedAndUpdatedInOrder)
{
  std::vector<std::string> journal;
  TPlain owner;
  TJournalCollection c(&owner, journal);
  EXPECT_EQ(c.Owner(), &owner);
  c.Add();
  c.Add();
  EXPECT_THAT(journal, testing::ElementsAre("added #0", "update all", "added #1", "update all"));

  journal.clear();
  // The label is #2 as the third item made, while its place is 0.
  TCollectionItem* inserted = c.Insert(0);
  EXPECT_EQ(inserted->Collection(), &c);
  EXPECT_EQ(inserted->Index(), 0);
  EXPECT_THAT(LabelsOf(c), testing::ElementsAre("#2", "#0", "#1"));
  // Joins at its place, complete: one notification, one update.
  EXPECT_THAT(journal, testing::ElementsAre("added #2", "update all"));

  journal.clear();
  c.Item(1)->Touch(false);
  c.Item(1)->Touch(true);
  EXPECT_THAT(journal, testing::ElementsAre("update #0", "update all"));

  journal.clear();
  // Three entries in a fixed order: deleting while the item is still a member, extracting as it
  // leaves, and the update once it is out.
  c.Delete(0);
  EXPECT_THAT(journal, testing::ElementsAre("deleting #2", "extracting #2", "update all"));
  EXPECT_THAT(LabelsOf(c), testing::ElementsAre("#0", "#1"));

  // An update holds every Update back to one at its end; notifications still come.
  journal.clear();
  c.BeginUpdate();
  c.BeginUpdate();
  c.Add();
  c.Item(0)->Touch(false);
  c.EndUpdate();
  // The item added inside this same update, #3, stands at index 2 after #0 and #1, so this removes
  // it again.
  c.Delete(2);
  c.EndUpdate();
  c.EndUpdate();  // unbalanced: ignored
  EXPECT_THAT(journal, testing::ElementsAre("added #3", "deleting #3", "extracting #3", "update all"));

  journal.clear();
  // Clear works from the last item to the first and sends no "deleting", only "extracting", with
  // one update at the end.
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_THAT(journal, testing::ElementsAre("extracting #1", "extracting #0", "update all"));
  EXPECT_THROW(c.Items(0), EListError);
  EXPECT_THROW(c.Delete(0), EListError);
  // Only index 0 would do for an empty collection. The count checked below shows that the refused
  // item has not stayed in.
  EXPECT_THROW(c.Insert(1), EListError);
  EXPECT_EQ(c.Count(), 0);
}

TEST(LclCollection, AFreedItemLeavesItsCollectionAndItemsMoveBetweenCollections)
{
  std::vector<std::string> journal;
  TJournalCollection a(nullptr, journal), b(nullptr, journal);
  EXPECT_EQ(a.Owner(), nullptr);
  TCollectionItem* first = a.Add();
  TCollectionItem* second = a.Add();
  journal.clear();
  // Freeing an item directly skips "deleting", which belongs to the collection's Delete. The item
  // takes itself out, and the one behind it moves from index 1 to 0.
  delete first;
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.Items(0), second);
  EXPECT_EQ(second->Index(), 0);
  EXPECT_THAT(journal, testing::ElementsAre("extracting #0", "update all"));

  second->SetCollection(&b);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(b.Items(0), second);
  EXPECT_EQ(second->Collection(), &b);
  // Takes the item out without freeing it. From here on no collection would free it, hence the
  // delete below.
  second->SetCollection(nullptr);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(second->Index(), -1);
  delete second;  // without a collection: nothing to leave
  EXPECT_EQ(b.Count(), 0);

  b.Add();
  b.Add();
  // The labels start at #0 because b numbers only the items it makes; the one that came over from
  // a had its number from there.
  b.Item(0)->SetIndex(1);
  EXPECT_THAT(LabelsOf(b), testing::ElementsAre("#1", "#0"));
  EXPECT_THROW(b.Item(0)->SetIndex(2), EListError);
}

TEST(LclCollection, AssignAddsOneItemPerSourceItemAssignedFromIt)
{
  std::vector<std::string> journal;
  TJournalCollection source(nullptr, journal), dest(nullptr, journal);
  source.Add();
  source.Add();
  dest.Add();
  journal.clear();
  // The old item goes, and dest makes its own new ones, numbered #1 and #2, before they copy the
  // source's labels. The result is #0' and #1', in the order of the source.
  dest.Assign(&source);
  EXPECT_THAT(LabelsOf(dest), testing::ElementsAre("#0'", "#1'"));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "update all"), 1);  // one update
  TPlain plain;
  ExpectConvertError(dest, &plain, "Cannot assign a TPlain to a TJournalCollection");
  EXPECT_EQ(dest.Count(), 2);

  // An item that copies nothing refuses, as any persistent.
  TCollection plainItems(VtCollectionItemClass<TCollectionItem>());
  // TCollectionItem has nothing to copy, so the error of the item's Assign must come out of the
  // collection's Assign rather than be swallowed there.
  plainItems.Add();
  TCollection other(VtCollectionItemClass<TCollectionItem>());
  EXPECT_THROW(other.Assign(&plainItems), EConvertError);
}

// Delete and Clear take an item out while it is whole: Notify sees the
// item's own class, not what is left of it in its base destructor.
TEST(LclCollection, DeleteAndClearNotifyTheWholeItem)
{
  // Unlike TJournalItem it does not leave the collection in its own destructor, so "whole" can
  // come only from the collection taking it out before freeing it.
  class TKindItem : public TCollectionItem {
  public:
    using TCollectionItem::TCollectionItem;
  };
  class TKindCollection : public TCollection {
  public:
    TKindCollection() : TCollection(VtCollectionItemClass<TKindItem>()) {}
    std::vector<std::string> Seen;

  protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override
    {
      if (Action != cnAdded) Seen.push_back(dynamic_cast<TKindItem*>(Item) ? "whole" : "part");
    }
  };
  TKindCollection items;
  for (int i = 0; i < 3; ++i) items.Add();
  items.Delete(0);  // deleting, then extracting
  items.Clear();
  // Delete gives two notifications and Clear one for each of the two items left, four in all.
  EXPECT_EQ(items.Seen, std::vector<std::string>(4, "whole"));
}

// ---------------------------------------------------------------------------
// Components

namespace {

class TLoadingComponent : public TComponent {
public:
  using TComponent::TComponent;
  std::vector<std::string>* Journal = nullptr;
  bool LoadingSeen = false;
  void Loaded() override
  {
    // Has to be read before the base Loaded, which clears csLoading.
    LoadingSeen = ComponentState().Contains(csLoading);
    TComponent::Loaded();
    if (Journal) Journal->push_back("loaded " + Name());
  }
  // Told when a component comes or goes. Without a journal it stays silent, which lets the tests
  // leave out parts they do not check.
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    if (Journal && AComponent)
      Journal->push_back(Name() + (Operation == opInsert ? " insert " : " remove ") + AComponent->Name());
  }
};

// Records whether it and its owner were marked destroying when it is freed.
class TDestroyWatcher : public TComponent {
public:
  TDestroyWatcher(TComponent* AOwner, bool& AOwnerDestroying) : TComponent(AOwner), FSeen(AOwnerDestroying) {}
  // Reads the owner here, while the base part is still there. The answer goes to a variable
  // outside, since the object itself is gone when the test looks.
  ~TDestroyWatcher() override { FSeen = Owner() && Owner()->Destroying() && Destroying(); }

private:
  bool& FSeen;
};

}  // namespace

TEST(LclComponent, FindComponentTagAndComponentState)
{
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Alpha");
  auto* b = new TComponent(&owner);
  b->SetName("Beta");
  auto* inner = new TComponent(a);
  inner->SetName("Inner");
  // Names are matched without regard to case, and only among the components owned directly. An
  // empty name finds nothing.
  EXPECT_EQ(owner.FindComponent("alpha"), a);
  EXPECT_EQ(owner.FindComponent("BETA"), b);
  EXPECT_EQ(owner.FindComponent("Inner"), nullptr);  // owned by a, not by owner
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  EXPECT_EQ(a->FindComponent("inner"), inner);

  static_assert(sizeof(std::intptr_t) == sizeof(void*));
  EXPECT_EQ(a->Tag(), 0);
  // A tag is as wide as a pointer, as asserted above, so an address can be kept in it and turned
  // back.
  a->SetTag(reinterpret_cast<std::intptr_t>(&owner));
  EXPECT_EQ(reinterpret_cast<TComponent*>(a->Tag()), &owner);

  EXPECT_EQ(a->ComponentState(), TComponentState());
  a->BeginLoading();
  EXPECT_EQ(a->ComponentState(), TComponentState({csLoading}));
  a->Loaded();
  EXPECT_EQ(a->ComponentState(), TComponentState());
  EXPECT_FALSE(a->Destroying());

  bool destroying = false;
  auto* owner2 = new TComponent(nullptr);
  // Not kept in a variable: the owner frees it, which is the moment under test.
  new TDestroyWatcher(owner2, destroying);
  delete owner2;
  EXPECT_TRUE(destroying);  // the owned component is marked while its owner goes
}

TEST(LclComponent, LoadedOncePerComponentSeesLoadingAndClearsIt)
{
  std::vector<std::string> journal;
  TLoadingComponent form(nullptr);
  form.SetName("form");
  // The design step: each component made carries csLoading until all exist.
  form.BeginLoading();
  for (const char* name : {"a", "b"}) {
    auto* c = new TLoadingComponent(&form);
    c->SetName(name);
    c->Journal = &journal;
    c->BeginLoading();
  }
  // Set only after a and b have been made, so their insert notifications do not get into the
  // journal.
  form.Journal = &journal;
  // The owned components come first and the form last, so the form's Loaded can count on finished
  // components.
  for (int i = 0; i < form.ComponentCount(); ++i) form.Components(i)->Loaded();
  form.Loaded();
  EXPECT_THAT(journal, testing::ElementsAre("loaded a", "loaded b", "loaded form"));
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = static_cast<TLoadingComponent*>(form.Components(i));
    EXPECT_TRUE(c->LoadingSeen);
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
  }
  EXPECT_TRUE(form.LoadingSeen);
  // Detaches the journal, so nothing is written while the form and its components are being freed.
  form.Journal = nullptr;
  for (int i = 0; i < form.ComponentCount(); ++i) static_cast<TLoadingComponent*>(form.Components(i))->Journal = nullptr;
}

TEST(LclComponent, InsertAndRemoveComponentMoveOwnership)
{
  std::vector<std::string> journal;
  TLoadingComponent first(nullptr), second(nullptr);
  first.SetName("first");
  second.SetName("second");
  first.Journal = &journal;
  second.Journal = &journal;
  auto child = std::make_unique<TComponent>(nullptr);
  child->SetName("child");

  first.InsertComponent(child.get());
  EXPECT_EQ(child->Owner(), &first);
  EXPECT_EQ(first.FindComponent("child"), child.get());
  // The move tells both owners: the old one hears the removal before the new one hears the
  // insertion.
  second.InsertComponent(child.get());  // leaves its owner first
  EXPECT_EQ(child->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.Components(0), child.get());
  second.InsertComponent(child.get());  // already there: nothing
  EXPECT_EQ(second.ComponentCount(), 1);

  // Asking the wrong owner must not take the child from its real one, and no notification is sent.
  first.RemoveComponent(child.get());  // not first's: nothing
  second.RemoveComponent(child.get());
  EXPECT_EQ(child->Owner(), nullptr);
  EXPECT_EQ(second.ComponentCount(), 0);
  EXPECT_THAT(journal, testing::ElementsAre("first insert child", "first remove child", "second insert child",
                                            "second remove child"));

  // No cycles: into itself or into a component it owns.
  second.InsertComponent(child.get());
  auto* grandchild = new TComponent(child.get());
  // An owner frees what it owns, so a cycle would have components freeing one another. A refused
  // insertion leaves the owners unchanged, as checked below.
  EXPECT_THROW(child->InsertComponent(child.get()), EInvalidOperation);
  EXPECT_THROW(grandchild->InsertComponent(&second), EInvalidOperation);
  EXPECT_EQ(second.Owner(), nullptr);
  EXPECT_EQ(grandchild->Owner(), child.get());
  // The owner frees what was inserted: take it back from the unique_ptr.
  second.RemoveComponent(child.get());
  first.Journal = second.Journal = nullptr;
}

// ---------------------------------------------------------------------------
// Data modules

namespace {

struct TModuleJournal {
  std::vector<std::string> Lines;
  std::vector<TDataModule*> Registered;
  void Add(void*, TDataModule* Module) { Registered.push_back(Module); }
  void Created(void* Sender) { Lines.push_back("create " + static_cast<TComponent*>(Sender)->Name()); }
  // Notes the destroying mark and the number of owned components, which shows whether the event
  // ran before they were freed.
  void Destroyed(void* Sender)
  {
    auto* module = static_cast<TComponent*>(Sender);
    Lines.push_back(std::string("destroy ") + module->Name() + (module->Destroying() ? " destroying" : "") +
                    " with " + std::to_string(module->ComponentCount()));
  }
};

// Restores the registration hook after a test.
struct THookScope {
  // The hook is global to the program. It is saved when the scope begins, so the scope must come
  // before the hook is changed, and it is restored however the test ends.
  TDataModuleHook Saved = AddDataModule;
  ~THookScope() { AddDataModule = Saved; }
};

}  // namespace

TEST(LclDataModule, RegistersWithTheScreenHookAndRunsItsEventsOnce)
{
  THookScope scope;
  TModuleJournal journal;
  AddDataModule = VtMethod<&TModuleJournal::Add>(&journal);
  TComponent app(nullptr);
  auto* module = new TDataModule(&app);
  module->SetName("images");
  // Gives the module one component, the 1 that is expected in the destroy line.
  new TComponent(module);
  EXPECT_THAT(journal.Registered, testing::ElementsAre(module));

  module->OnCreate = VtMethod<&TModuleJournal::Created>(&journal);
  module->OnDestroy = VtMethod<&TModuleJournal::Destroyed>(&journal);
  // OnCreate is set after the constructor has run, so the event is raised by this call. The second
  // call must not raise it again.
  module->AfterConstruction();
  module->AfterConstruction();
  EXPECT_THAT(journal.Lines, testing::ElementsAre("create images"));
  delete module;  // OnDestroy while its components are still there
  EXPECT_THAT(journal.Lines, testing::ElementsAre("create images", "destroy images destroying with 1"));
  EXPECT_EQ(app.ComponentCount(), 0);

  // With an empty hook a module is still built, but nobody is told, so the count stays at 1.
  AddDataModule = {};
  TDataModule unregistered(nullptr);
  EXPECT_EQ(journal.Registered.size(), 1u);
}

TEST(LclDataModule, AnOnDestroyErrorGoesToTheApplicationsHandlerAndTheModuleIsStillFreed)
{
  struct TThrower {
    void Destroyed(void*) { throw EInvalidOperation("module busy"); }
  } thrower;
  std::vector<std::string> reported;
  // The handler holds for the whole program, so the old one is kept and put back before the final
  // checks; the new one refers to a local vector.
  const TVtExceptionHandler saved = VtGetApplicationExceptionHandler();
  VtSetApplicationExceptionHandler([&](void*, const std::exception_ptr& E) {
    try {
      // An exception_ptr cannot be looked into directly; throwing it again gives access to the
      // class name and the message.
      std::rethrow_exception(E);
    } catch (const Exception& e) {
      reported.push_back(e.ClassName() + ": " + e.Message());
    }
  });
  TComponent app(nullptr);
  auto* module = new TDataModule(&app);
  new TComponent(module);
  module->OnDestroy = VtMethod<&TThrower::Destroyed>(&thrower);
  EXPECT_THROW(module->BeforeDestruction(), EInvalidOperation);  // called directly: the caller sees it
  delete module;  // ran already: not again
  EXPECT_TRUE(reported.empty());

  module = new TDataModule(&app);
  module->OnDestroy = VtMethod<&TThrower::Destroyed>(&thrower);
  // Here the event runs for the first time within the delete. An exception must not leave a
  // destructor, so the error goes to the handler and the module is still freed.
  delete module;
  VtSetApplicationExceptionHandler(saved);
  EXPECT_THAT(reported, testing::ElementsAre("EInvalidOperation: module busy"));
  // Both modules have left their owner, although each raised an error on its way out.
  EXPECT_EQ(app.ComponentCount(), 0);
}
