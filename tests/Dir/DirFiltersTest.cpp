/*
 * Exercises the directory filters from both ends: as plain objects that are set, stored, reloaded
 * and asked about single entries, and through the include marks they give to rows of a comparison
 * tree. The entries come from real files in a temporary folder, listed through a local tree, so
 * each test writes its files before it loads the folder that holds them. The tree tests build two
 * identical sides, set a filter on the session that owns the tree, then add rows and read their
 * marks as one letter per side. The filters' clock and the settings problem reporter are shared by
 * the whole process, so whatever replaces them is put back.
 */
#include "DirFilters.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"

#include "DvVersion.h"
#include "TestFiles.h"
#include "Vfs/VfsLocalTree.h"
#include "VfsResource.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

// Records the index paths that reach the filters.
class FiltersTestRecorder : public TDirFilters {
public:
  using TDirFilters::TDirFilters;
  // Records the call without forwarding it to the base, so the tests see the raw notices in the
  // order the filters send them.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    Paths.push_back({Path, AChanging});
  }
  // The defaulted comparison lets a whole vector of notices be checked at once, order included.
  // Path holds the index path, and Changing is true before a change and false after it.
  struct Notice {
    TVtIntegerDynArray Path;
    bool Changing;
    bool operator==(const Notice&) const = default;
  };
  std::vector<Notice> Paths;
};

// DirSetFilterToday takes a plain function, which cannot capture a test's locals, so the clock
// reads this variable. The value outlives a test, so set it before installing the clock.
TVtTime FiltersTestClockValue = 0;
TVtTime FiltersTestClock() { return FiltersTestClockValue; }

// The class names of a list's items, in order.
std::vector<std::string> FiltersTestClassNames(const TDirOtherFilterList& List)
{
  std::vector<std::string> names;
  for (int i = 0; i < List.Count(); ++i) names.emplace_back(List.GetItems(i)->ClassName());
  return names;
}

// The stored value at a path of element names ("a/b"); "-" when absent.
std::string FiltersTestStored(TVtXMLElement& Root, const std::string& Path)
{
  // Walks one element per path part. For "a/b" the first pass looks up "a" and moves start to 2;
  // the second finds no slash, looks up "b" and stops. A missing element makes node null, which
  // ends the loop and gives "-".
  TVtXMLElement* node = &Root;
  std::size_t start = 0;
  while (node) {
    const std::size_t slash = Path.find('/', start);
    node = node->ElementOf(Path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return node ? node->AttrStr("Value") : "-";
}

}  // namespace

// Real entries of a temporary folder, listed through a private local tree.
class DirFiltersTest : public ::testing::Test {
protected:
  // Path() ends with a slash, which other code here relies on when it appends names; this drops
  // it.
  std::string Dir() const { return FFolder.Path().substr(0, FFolder.Path().size() - 1); }
  IVfsEntryExRef Listed(const std::string& Name)
  {
    // The folder is loaded on the first call and kept for the rest of the test, so files made
    // after that call are not picked up here. Create all entries first, then ask for them.
    if (!FDir) {
      FDir = FTree.Get(Dir());
      TVfsLocalTree::Load(FDir.get());
    }
    // Stays null when the folder has no such name, which is why callers assert on the result
    // before using it.
    IVfsEntryExRef child;
    FDir->FindChild(Name, child, false);
    return child;
  }
  // Runs even when an ASSERT ends a test early, so a replaced clock cannot leak into later tests.
  void TearDown() override { DirSetFilterToday(nullptr); }

  // Members are destroyed in reverse order: the entry reference goes first, then the tree, and the
  // folder on disk last. Keep this order when adding members.
  TTestFolder FFolder;
  TVfsLocalTree FTree;
  IVfsEntryExRef FDir;
};

// The 56 classes, alphabetical, each re-created by its class name from a
// stored session with its properties.
TEST_F(DirFiltersTest, ItemClassesStoredAndRecreatedByName)
{
  TDirFilters filters;
  TDirOtherFilterList& list = filters.OtherFilters();
  ASSERT_EQ(list.ItemClassCount(), 56);
  std::vector<std::string> names;
  // One item is added per class in class order, so item i has class i, and names[i] can label the
  // item checks further down.
  for (int i = 0; i < list.ItemClassCount(); ++i) {
    names.emplace_back(list.ItemClasses(i)->ClassName);
    EXPECT_EQ(list.ItemClassOf(names.back()), list.ItemClasses(i));
    list.Add(list.ItemClasses(i));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The sort check accepts equal neighbours, so the set is what catches a duplicate name.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 56u);
  for (const char* name : {"TDirNonDOSUnpinnedFilterItem", "TDirUnixSocketFileTypeFilterItem", "TDirNonVcsModifiedFilterItem",
                           "TDirOlderThanDaysFilterItem", "TDirSmallerThanSizeFilterItem", "TDirNonContentFilterItem"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

  // Gives each item a value that depends on its index, so two items whose values were swapped on
  // loading would show up. The sizes start at 5,000,000,000, beyond 32 bits, and the dates end in
  // .5 to carry a time of day.
  for (int i = 0; i < list.Count(); ++i) {
    if (auto content = dynamic_cast<TDirContentFilterItem*>(list.GetItems(i)))
      content->SetFindDef({true, "needle " + std::to_string(i), true, true});
    if (auto size = dynamic_cast<TDirSizeFilterItem*>(list.GetItems(i))) size->SetSize(5'000'000'000 + i);
    // Days items are tried before date items because a days item has a date too. The else keeps
    // its computed date from being set directly.
    if (auto days = dynamic_cast<TDirDaysFilterItem*>(list.GetItems(i))) days->SetDays(i);
    else if (auto date = dynamic_cast<TDirDateFilterItem*>(list.GetItems(i))) date->SetDate(45000.5 + i);
  }
  // Both values differ from their defaults; a default would not be written, and the reload would
  // prove nothing about it.
  filters.SetNameFilter("*.c;-bin/");
  filters.SetExcludeHiddenSystem(false);

  TVtSettingsTree tree("junk");
  filters.SaveEx(&tree, false);
  TDirFilters loaded;
  loaded.LoadEx(&tree);
  EXPECT_EQ(FiltersTestClassNames(loaded.OtherFilters()), FiltersTestClassNames(list));
  EXPECT_TRUE(loaded.Equals(filters));
  EXPECT_EQ(loaded.GetNameFilter(), "*.c;-bin/");
  EXPECT_FALSE(loaded.ExcludeHiddenSystem());
  // Comparing item by item on top of Equals names the class whose text came back different.
  for (int i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
    EXPECT_EQ(loaded.OtherFilters().GetItems(i)->ToStr(), list.GetItems(i)->ToStr());
  }
}

// Only values that differ from the defaults are written; the days item's
// date is computed, never stored.
TEST_F(DirFiltersTest, StoresOnlyNonDefaults)
{
  TDirFilters filters;
  TVtSettingsTree tree("junk");
  filters.SaveEx(&tree, false);
  // Untouched filters write no elements at all, not even empty ones for the lists.
  EXPECT_EQ(tree.ChildCount(), 0);

  filters.OtherFilters().Add(&TDirNewerThanDaysFilterItem::ClassRec);
  static_cast<TDirDaysFilterItem*>(filters.OtherFilters().GetItems(0))->SetDays(3);
  filters.SetNameFilter("*.c");
  TVtSettingsTree tree2("junk");
  filters.SaveEx(&tree2, false);
  // An item is stored under its index, "_0" for the first, with its class name as the value and
  // its properties as children.
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0"), "TDirNewerThanDaysFilterItem");
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0/Days"), "3");
  // The item does have a date, today minus 3 days, but a stored one would be out of date by the
  // next day.
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0/Date"), "-");
  EXPECT_EQ(FiltersTestStored(tree2, "NameFilter"), "*.c");
  EXPECT_EQ(FiltersTestStored(tree2, "ExcludeHiddenSystem"), "-");
}

// Sentences of the summary; sizes past 2^31 keep their digits.
TEST(DirFiltersToStr, Texts)
{
  // The list is built with a null owner, so it has to change items without any filters object to
  // notify.
  TDirOtherFilterList list(nullptr);
  // Add answers the index of the new item, which is turned into the item at once so that its value
  // can be set.
  const auto add = [&list](TVtPersistentClass Class) { return list.GetItems(list.Add(Class)); };
  static_cast<TDirContentFilterItem*>(add(&TDirContentFilterItem::ClassRec))->SetFindText("TODO");
  static_cast<TDirContentFilterItem*>(add(&TDirNonContentFilterItem::ClassRec))->SetFindText("x");
  static_cast<TDirSizeFilterItem*>(add(&TDirLargerThanSizeFilterItem::ClassRec))->SetSize(3'000'000'000);
  // A negative size is raised to 0, so the expected text reads "smaller than 0 bytes".
  static_cast<TDirSizeFilterItem*>(add(&TDirSmallerThanSizeFilterItem::ClassRec))->SetSize(-5);
  static_cast<TDirDaysFilterItem*>(add(&TDirOlderThanDaysFilterItem::ClassRec))->SetDays(7);
  add(&TDirNonDOSHiddenFilterItem::ClassRec);
  add(&TDirDOSContentNotIndexedFilterItem::ClassRec);
  add(&TDirUnixFIFOFileTypeFilterItem::ClassRec);
  add(&TDirNonUnixLinkFileTypeFilterItem::ClassRec);
  add(&TDirVcsCheckedOutFilterItem::ClassRec);
  add(&TDirNonVcsModifiedFilterItem::ClassRec);
  const std::vector<std::string> texts = {
      "Files containing \"TODO\" are excluded.",
      "Files not containing \"x\" are excluded.",
      "Files larger than 3000000000 bytes are excluded.",
      "Files smaller than 0 bytes are excluded.",
      "Files older than 7 day(s) ago are excluded.",
      "Files without hidden attribute are excluded.",
      "Files with \"content not indexed\" attribute are excluded.",
      "FIFOs are excluded.",
      "Files that are not symbolic links are excluded.",
      "Files with checked source control out status are excluded.",
      "Files without modified source control status are excluded.",
  };
  // The list's own text is the item sentences in order with two spaces between them and none at
  // either end.
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(list.GetItems(static_cast<int>(i))->ToStr(), texts[i]);
    joined += (i ? "  " : "") + texts[i];
  }
  EXPECT_EQ(list.ToStr(), joined);
  EXPECT_TRUE(list.ContentExists());
  // Deleting index 0 twice removes both content items: after the first deletion the second one
  // moves down from index 1 to 0.
  list.Delete(0);
  list.Delete(0);
  EXPECT_FALSE(list.ContentExists());
  // The second argument picks the negated class: true gives the "without" item for hidden, false
  // the plain item for unpinned.
  EXPECT_EQ(DosAttrToFilterItemClass(dosHidden, true), &TDirNonDOSHiddenFilterItem::ClassRec);
  EXPECT_EQ(DosAttrToFilterItemClass(dosUnpinned, false), &TDirDOSUnpinnedFilterItem::ClassRec);
  EXPECT_EQ(UnixFileTypeToFilterItemClass(duftSocket, false), &TDirUnixSocketFileTypeFilterItem::ClassRec);
  EXPECT_EQ(UnixFileTypeToFilterItemClass(duftBlock, true), &TDirNonUnixBlockFileTypeFilterItem::ClassRec);
}

// Type items on a real FIFO, socket, link, folder and file, and a character device.
TEST_F(DirFiltersTest, UnixTypeItemsOnRealEntries)
{
  const std::string dir = Dir();
  WriteTestFile(dir + "/file", "data");
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  // The target is relative, so the link resolves to "file" beside it. The entry must still be
  // typed as a link and not as the regular file it points to.
  ASSERT_EQ(symlink("file", (dir + "/link").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/socket";
  // The strict comparison leaves room for the terminating zero that strcpy writes into the
  // fixed-size sun_path.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // bind created the socket's file, and closing the descriptor does not remove it, so the entry
  // can still be listed.
  close(sock);

  struct Case {
    std::string Name;
    TDirUnixFileType Type;  // the one type it is
  };
  const Case cases[] = {{"file", duftRegular}, {"fifo", duftFIFO}, {"link", duftLink}, {"socket", duftSocket}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const IVfsEntryExRef entry = Listed(c.Name);
    ASSERT_TRUE(entry);
    // Steps through the enum by number, so duftBlock and duftSocket must stay its first and last
    // values, without gaps, for the loop to cover each type.
    for (int t = duftBlock; t <= duftSocket; ++t) {
      for (bool negated : {false, true}) {
        // Create hands back an owning pointer to a more general type. It is released, cast down
        // and owned again here, so that the item is freed on each pass.
        const auto item = std::unique_ptr<TDirOtherFilterItem>(static_cast<TDirOtherFilterItem*>(
            UnixFileTypeToFilterItemClass(static_cast<TDirUnixFileType>(t), negated)->Create().release()));
        // The inequality acts as an exclusive or. For "fifo", the plain FIFO item gives true !=
        // false, so it filters, and the negated one gives true != true, so it does not. For a type
        // the entry does not have, the two answers swap.
        EXPECT_EQ(item->IsFiltered(entry.get()), (t == c.Type) != negated) << item->ClassName();
      }
    }
  }
  const IVfsEntryExRef folder = Listed("folder");
  ASSERT_TRUE(folder);
  TDirUnixRegularFileTypeFilterItem regular;
  TDirNonUnixRegularFileTypeFilterItem nonRegular;
  // A folder is not a regular file, so the plain item leaves it alone and the negated one filters
  // it.
  EXPECT_FALSE(regular.IsFiltered(folder.get()));
  EXPECT_TRUE(nonRegular.IsFiltered(folder.get()));

  // A character device, where the machine lets the tree reach one.
  const IVfsEntryExRef null = FTree.Get("/dev/null");
  // The name is checked as well as the pointer, so the device checks are skipped unless the entry
  // reached is really the one asked for.
  if (null && null->Name() == "null") {
    TVfsLocalTree::Load(FTree.Get("/dev").get());
    TDirUnixCharFileTypeFilterItem charItem;
    TDirUnixBlockFileTypeFilterItem blockItem;
    EXPECT_TRUE(charItem.IsFiltered(null.get()));
    EXPECT_FALSE(blockItem.IsFiltered(null.get()));
  }
}

// Date, days, size, attribute and status items on a real file.
TEST_F(DirFiltersTest, ValueItemsOnARealFile)
{
  WriteTestFile(Dir() + "/f", std::string(10, 'x'));
  const IVfsEntryExRef entry = Listed("f");
  ASSERT_TRUE(entry);
  const TDateTime modified = entry->LastModified();
  ASSERT_GT(modified, 0);

  // Dates: newer-than excludes a later file, older-than an earlier one; nil excludes nothing.
  TDirNewerThanDateFilterItem newer;
  TDirOlderThanDateFilterItem older;
  // TDateTime counts in days, so the limit lies a full day before the file and then a full day
  // after it, far from any rounding of the file time.
  newer.SetDate(modified - 1);
  older.SetDate(modified - 1);
  EXPECT_TRUE(newer.IsFiltered(entry.get()));
  EXPECT_FALSE(older.IsFiltered(entry.get()));
  newer.SetDate(modified + 1);
  older.SetDate(modified + 1);
  EXPECT_FALSE(newer.IsFiltered(entry.get()));
  EXPECT_TRUE(older.IsFiltered(entry.get()));
  // Zero stands for no date. Taken as a real limit, it would make the newer-than item filter this
  // file.
  newer.SetDate(0);
  older.SetDate(0);
  EXPECT_FALSE(newer.IsFiltered(entry.get()));
  EXPECT_FALSE(older.IsFiltered(entry.get()));

  // Sizes: strictly larger or smaller; 0 with smaller-than and unknown sizes exclude nothing.
  struct SizeCase {
    std::int64_t Limit;
    std::int64_t EntrySize;
    bool Larger, Smaller;
  };
  // Each row is the limit, the entry's size, then the larger and smaller answers. With 10 against
  // 10 both are false. The -1 is an unknown size, which a bare comparison would call smaller than
  // 0. A limit of 3,000,000,000 cut to 32 signed bits would become -1,294,967,296, and both
  // answers for 10 would flip.
  const SizeCase sizes[] = {{5, 10, true, false}, {10, 10, false, false}, {11, 10, false, true},
                            {0, 0, false, false}, {0, -1, false, false}, {3'000'000'000, 10, false, true}};
  TDirLargerThanSizeFilterItem larger;
  TDirSmallerThanSizeFilterItem smaller;
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.Limit);
    // The size is overwritten on the entry alone; the file on disk keeps its 10 bytes. This allows
    // an unknown size to be tried.
    entry->SetSize(c.EntrySize);
    larger.SetSize(c.Limit);
    smaller.SetSize(c.Limit);
    EXPECT_EQ(larger.IsFiltered(entry.get()), c.Larger);
    EXPECT_EQ(smaller.IsFiltered(entry.get()), c.Smaller);
  }

  // No file attributes on this system: with-items never exclude, without-items always.
  TDirOtherFilterList list(nullptr);
  // Relies on dosReadOnly and dosUnpinned being the ends of a gapless enum, as each number between
  // them is turned into an item class.
  for (int a = dosReadOnly; a <= dosUnpinned; ++a)
    for (bool negated : {false, true}) {
      TDirOtherFilterItem* item = list.GetItems(list.Add(DosAttrToFilterItemClass(static_cast<TDirDOSAttr>(a), negated)));
      EXPECT_EQ(item->IsFiltered(entry.get()), negated) << item->ClassName();
    }

  // Status bits.
  entry->SetVcsStatus(TVcsStatus{vcsModified, vcsControlled});
  EXPECT_TRUE(TDirVcsModifiedFilterItem().IsFiltered(entry.get()));
  EXPECT_FALSE(TDirNonVcsModifiedFilterItem().IsFiltered(entry.get()));
  EXPECT_TRUE(TDirVcsControlledFilterItem().IsFiltered(entry.get()));
  EXPECT_FALSE(TDirVcsLockedFilterItem().IsFiltered(entry.get()));
  EXPECT_TRUE(TDirNonVcsLockedFilterItem().IsFiltered(entry.get()));
  // This content item, which has no text set, does not filter the entry. Results of a content
  // search reach the rows through SetContentFiltered instead.
  EXPECT_FALSE(TDirContentFilterItem().IsFiltered(entry.get()));
}

// Days items against a settable clock: the cut-off is today minus Days and
// moves when the day dates are updated on a later day.
TEST_F(DirFiltersTest, DaysItemsFollowTheClock)
{
  WriteTestFile(Dir() + "/f", "x");
  const IVfsEntryExRef entry = Listed("f");
  ASSERT_TRUE(entry);
  // Dropping the fraction gives midnight of the file's day, so the expected dates below are exact
  // whole days.
  const TDateTime day = std::floor(entry->LastModified());
  FiltersTestClockValue = day + 1;  // the file is from yesterday
  DirSetFilterToday(&FiltersTestClock);

  FiltersTestRecorder filters;
  TDirOtherFilterList& list = filters.OtherFilters();
  auto& newer = *static_cast<TDirDaysFilterItem*>(list.GetItems(list.Add(&TDirNewerThanDaysFilterItem::ClassRec)));
  auto& older = *static_cast<TDirDaysFilterItem*>(list.GetItems(list.Add(&TDirOlderThanDaysFilterItem::ClassRec)));
  newer.SetDays(3);
  older.SetDays(3);
  // Today is day + 1, so 3 days back is day - 2. The file lies after that, hence newer filters it
  // and older does not.
  EXPECT_EQ(newer.Date(), day - 2);
  EXPECT_TRUE(newer.IsFiltered(entry.get()));
  EXPECT_FALSE(older.IsFiltered(entry.get()));
  // False means that no date moved, as the clock still shows the day on which the dates were
  // computed.
  EXPECT_FALSE(list.UpdateDayDates());

  FiltersTestClockValue = day + 5;
  // At day + 5 the limit becomes day + 2, which is now later than the file, so the two answers
  // below swap.
  EXPECT_TRUE(list.UpdateDayDates());
  EXPECT_EQ(newer.Date(), day + 2);
  EXPECT_FALSE(newer.IsFiltered(entry.get()));
  EXPECT_TRUE(older.IsFiltered(entry.get()));

  // An equal value whose date moved sends an empty notice; negative values are 0.
  FiltersTestClockValue = day + 6;
  filters.Paths.clear();
  // Days is already 3, but its date still belongs to day + 5. Setting the same number recomputes
  // it to day + 3 and sends one before-and-after pair; the repeat below finds nothing to move and
  // sends none.
  newer.SetDays(3);
  EXPECT_EQ(newer.Date(), day + 3);
  EXPECT_EQ(filters.Paths.size(), 2u);
  newer.SetDays(3);
  EXPECT_EQ(filters.Paths.size(), 2u);
  newer.SetDays(-4);
  EXPECT_EQ(newer.Days(), 0);
  EXPECT_EQ(newer.Date(), day + 6);
}

// Change notices: each mask list by its index, the other filters as 5, and
// content conditions also as 6 after the fact.
TEST(DirFiltersNotices, IndexPaths)
{
  using N = FiltersTestRecorder::Notice;
  FiltersTestRecorder filters;
  filters.IncludeFolders().Add("src");
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{4}, true}, {{4}, false}}));
  EXPECT_TRUE(filters.Modified());

  filters.Paths.clear();
  filters.SetNameFilter("*.c;-*.o");
  // The new masks go to lists 1 and 3. List 4 is reported too, because the new filter replaces the
  // old one whole and so drops the "src" added above.
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{1}, true}, {{1}, false}, {{3}, true}, {{3}, false}, {{4}, true}, {{4}, false}}));

  filters.Paths.clear();
  const int size = filters.OtherFilters().Add(&TDirLargerThanSizeFilterItem::ClassRec);
  static_cast<TDirSizeFilterItem*>(filters.OtherFilters().GetItems(size))->SetSize(4);
  // Adding the item and setting its size are two changes, so the pair for 5 appears twice.
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{5}, false}, {{5}, true}, {{5}, false}}));

  filters.Paths.clear();
  const int content = filters.OtherFilters().Add(&TDirNonContentFilterItem::ClassRec);
  // The notice for 6 falls inside the pair for 5, and it has no "before" counterpart.
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{6}, false}, {{5}, false}}));
  filters.Paths.clear();
  static_cast<TDirContentFilterItem*>(filters.OtherFilters().GetItems(content))->SetFindText("x");
  // Changing the text of an existing content item sends a further 6 after the pair has closed,
  // unlike adding or deleting the item.
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{6}, false}, {{5}, false}, {{6}, false}}));
  filters.Paths.clear();
  filters.OtherFilters().Delete(content);
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{6}, false}, {{5}, false}}));
  filters.Paths.clear();
  filters.SetExcludeHiddenSystem(false);
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{0}, true}, {{0}, false}}));
}

// A mask that does not compile: refused by the setter, naming it, with
// nothing changed; read from a stored session it is kept, reported once and
// matches nothing.
TEST(DirFiltersNameFilter, BadMaskRefusedOrReported)
{
  TDirFilters filters;
  // A filter is in place before the bad one is tried, so the check after the catch can tell
  // "unchanged" from "emptied".
  filters.SetNameFilter("*.txt;-bin/");
  try {
    // The range z-a runs backwards, so the mask cannot compile. The valid "*.c" in front of it
    // must not take effect either: the filter is replaced whole or not at all.
    filters.SetNameFilter("*.c;-[z-a]/");
    FAIL() << "no exception";
  } catch (const EDirNameFilter& e) {
    // The message quotes the bare mask, without the leading minus and the trailing slash that only
    // mark it as an excluded folder.
    EXPECT_NE(std::string(e.Message()).find("\"[z-a]\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(filters.GetNameFilter(), "*.txt;-bin/");

  TVtSettingsTree tree("junk");
  // Writes the value straight into the stored tree, creating the element, because the setter would
  // refuse this text.
  tree.ElementOf("NameFilter", true)->AttrSetStr("Value", "*.c;-[z-a]/");
  std::vector<std::string> problems;
  // The reporter refers to the local vector, so it has to be cleared before that vector goes out
  // of scope.
  DvSetSettingsProblemReporter([&problems](const std::string& Text) { problems.push_back(Text); });
  TDirFilters loaded;
  loaded.LoadEx(&tree);
  DvSetSettingsProblemReporter({});
  EXPECT_EQ(loaded.GetNameFilter(), "*.c;-[z-a]/");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"[z-a]\""), std::string::npos);
  EXPECT_EQ(loaded.NameFilterError(), problems[0]);
  // Asserted before the indexing below: the bad mask still takes its place in the list.
  ASSERT_EQ(loaded.ExcludeFolders().ItemCount(), 1);
  EXPECT_FALSE(loaded.ExcludeFolders().GetFilters(0)->MatchesSpec("./z"));
}

// Which subfolders a flattened tree lists.
TEST(DirFiltersFlattened, IncludeFlattenedFolder)
{
  struct Case {
    std::string Filter;
    std::string Folder;
    bool Included;
  };
  const Case cases[] = {
      {"*.*", "./a", true},
      {"*.*", "./a/b", true},
      {"*.*;-bin/", "./a/bin", false},
      {"*.*;-bin/", "./a/binx", true},
      {"*.*;./src/", "./src/x", true},
      {"*.*;./src/", "./doc", false},
      {"src/*.c", "./src", true},
      {"src/*.c", "./doc", false},
      {"*.txt;y/", "./x", false},
      {"*.txt;y/", "./y", true},
      {"*.*", "./d\xFF", true},
      {"*.*;-d*/", "./d\xFF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter + " " + c.Folder);
    TDirFilters filters;
    filters.SetNameFilter(c.Filter);
    EXPECT_EQ(filters.IncludeFlattenedFolder(c.Folder), c.Included);
  }
}

// ---------------------------------------------------------------------------
// Row marks on a real tree

namespace {

// A folder session and the filters it owns.
template <typename TBase>
class FiltersTestSession : public TBase {
public:
  // Bound once the base session is constructed, so GetFilters can already be called. The this-> is
  // needed because the base depends on the template parameter.
  TDirFilters& Filters = *this->GetFilters();
};

// Makes the items of Paths below Root ("a/" a folder, anything else a file
// holding its own path).
void FiltersTestMake(const std::string& Root, const std::vector<std::string>& Paths)
{
  // mkdir creates one level, so a folder must come before its contents in Paths. A file's size
  // equals the length of its path: "a.txt" has 5 bytes and "x/a.txt" has 7, which the size test
  // counts on.
  for (const std::string& path : Paths) {
    if (path.ends_with('/'))
      ASSERT_EQ(mkdir((Root + path).c_str(), 0755), 0) << path;
    else
      WriteTestFile(Root + path, path);
  }
}

// What the marks say of a row on a side: "I" included, "M" implied (folders
// shown as a path), "X" excluded.
std::string FiltersTestMark(TDirTree& Tree, PVtNode Row, TDirSide Side)
{
  // The order decides the letter: files have their own mark, and for folders the explicit mark is
  // asked before the implied one.
  if (Tree.GetIsFile(Row)) return Tree.GetFileFiltered(Row, Side) ? "X" : "I";
  if (Tree.GetExplInclude(Row, Side)) return "I";
  return Tree.GetImplInclude(Row, Side) ? "M" : "X";
}

// Parents precede their children, as creating them requires. The same names recur at several
// depths ("bin/" and "x/bin/", "a.txt" and "x/a.txt") to tell masks for one place from masks for
// all.
const std::vector<std::string> FiltersTestLayout = {
    "a.txt", "b.c",   "x/",      "x/a.txt", "x/b.c",   "y/",      "y/c.txt",      "src/",        "src/a.c",
    "src/sub/", "src/sub/d.c", "doc/", "doc/a.c", "bin/", "bin/e.txt", "x/bin/", "x/bin/f.txt", "d\xFF/", "d\xFF/g.txt",
};

}  // namespace

class DirFiltersTreeTest : public DirFiltersTest {
protected:
  void SetUp() override
  {
    // Both sides get the same items, so the row builder can pair them by name and the tests can
    // expect equal marks left and right.
    for (const char* side : {"L/", "R/"}) {
      ASSERT_EQ(mkdir((FFolder.Path() + side).c_str(), 0755), 0);
      FiltersTestMake(FFolder.Path() + side, FiltersTestLayout);
    }
  }

  IVfsEntryExRef Folder(const std::string& Side)
  {
    IVfsEntryExRef folder = FTree.Get(Dir() + "/" + Side);
    TVfsLocalTree::Load(folder.get());
    return folder;
  }

  // Rows for everything below the two folders: a tree of rows, or (Flat) one
  // row per file under the root. Answers the rows by relative path ("x/a.txt").
  std::map<std::string, PVtNode> Build(TDirTree& Tree, bool Flat)
  {
    std::map<std::string, PVtNode> rows;
    const IVfsEntryExRef left = Folder("L"), right = Folder("R");
    // The root gets its two folders before any row is added below it.
    Tree.SetEntry(Tree.Root(), dsLeft, left.get());
    Tree.SetEntry(Tree.Root(), dsRight, right.get());
    AddRows(Tree, Flat, Tree.Root(), left, right, "", rows);
    return rows;
  }

private:
  void AddRows(TDirTree& Tree, bool Flat, PVtNode Parent, const IVfsEntryExRef& Left, const IVfsEntryExRef& Right,
               const std::string& Prefix, std::map<std::string, PVtNode>& Rows)
  {
    // The left side drives the walk and the right entry is looked up by the same name. Both are
    // used without a null check, so each item must exist on both sides.
    for (const std::string& name : TVfsLocalTree::Names(Left.get())) {
      IVfsEntryExRef l, r;
      Left->FindChild(name, l, false);
      Right->FindChild(name, r, false);
      if (l->IsDir()) {
        TVfsLocalTree::Load(l.get());
        TVfsLocalTree::Load(r.get());
        // When flat, a folder gets no row and passes its parent on, so files from all depths end
        // up under the root. The prefix still grows, so a file has the same key in both modes,
        // while keys such as "x/" exist only in the row tree.
        PVtNode row = Flat ? Parent : Tree.AddChildCompare(Parent, {l, r, nullptr, nullptr});
        if (!Flat) Rows[Prefix + name + "/"] = row;
        AddRows(Tree, Flat, row, l, r, Prefix + name + "/", Rows);
      } else {
        Rows[Prefix + name] = Tree.AddChildCompare(Parent, {l, r, nullptr, nullptr});
      }
    }
  }
};

// The filters' cases as one table of (filter, path) to included, implied or
// excluded, in a normal tree and (files only) in a flattened one.
TEST_F(DirFiltersTreeTest, NameFilterMarksNormalAndFlattened)
{
  struct Case {
    std::string Filter;
    std::vector<std::pair<std::string, std::string>> Marks;  // path, mark
  };
  const Case cases[] = {
      {"*.*", {{"a.txt", "I"}, {"x/", "I"}, {"x/a.txt", "I"}, {"src/sub/", "I"}, {"src/sub/d.c", "I"}, {"d\xFF/", "I"},
               {"d\xFF/g.txt", "I"}}},
      {"*.txt", {{"a.txt", "I"}, {"b.c", "X"}, {"x/", "I"}, {"x/a.txt", "I"}, {"x/b.c", "X"}, {"d\xFF/g.txt", "I"}}},
      {"*.txt;y/", {{"a.txt", "I"}, {"x/", "X"}, {"x/a.txt", "X"}, {"y/", "I"}, {"y/c.txt", "I"}}},
      {"*.*;-bin/", {{"bin/", "X"}, {"bin/e.txt", "X"}, {"x/bin/", "X"}, {"x/bin/f.txt", "X"}, {"x/a.txt", "I"}}},
      {"*.*;./src/", {{"a.txt", "I"}, {"src/", "I"}, {"src/sub/", "I"}, {"src/sub/d.c", "I"}, {"src/a.c", "I"},
                      {"x/", "X"}, {"x/a.txt", "X"}, {"x/bin/", "X"}}},
      {"src/*.c", {{"src/", "M"}, {"src/a.c", "I"}, {"doc/", "X"}, {"doc/a.c", "X"}, {"b.c", "X"}, {"src/sub/", "X"},
                   {"src/sub/d.c", "X"}}},
      {"*.*;-x/", {{"x/", "X"}, {"x/a.txt", "X"}, {"y/c.txt", "I"}}},
      {"*.*;-*.c", {{"b.c", "X"}, {"src/a.c", "X"}, {"a.txt", "I"}}},
      {"*.*;-x/*.c", {{"x/b.c", "X"}, {"b.c", "I"}, {"src/a.c", "I"}}},
      {"*.*;-d*/", {{"d\xFF/", "X"}, {"d\xFF/g.txt", "X"}, {"doc/", "X"}, {"x/", "I"}}},
      {".../sub/*.c", {{"src/", "M"}, {"src/sub/", "M"}, {"src/sub/d.c", "I"}, {"src/a.c", "X"}, {"x/", "M"}}},
  };
  for (bool flat : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(flat ? "flat " : "tree ") + c.Filter);
      FiltersTestSession<TDirCompareSession> session;
      // Flattening and the filter are both set before the rows are built, and each case has its
      // own session, so no marks carry over.
      if (flat) session.GetState().SetDirHandling(dirFlatten);
      session.Filters.SetNameFilter(c.Filter);
      TDirTree& tree = session.Tree();
      const std::map<std::string, PVtNode> rows = Build(tree, flat);
      for (const auto& [path, mark] : c.Marks) {
        // A flattened tree has no folder rows, so a lookup for these paths would fail.
        if (flat && path.ends_with('/')) continue;
        SCOPED_TRACE(path);
        const auto row = rows.find(path);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(FiltersTestMark(tree, row->second, dsLeft), mark);
        EXPECT_EQ(FiltersTestMark(tree, row->second, dsRight), mark);
      }
    }
  }
}

// Other filters and content marks filter file rows only; a side without an
// entry is filtered.
TEST_F(DirFiltersTreeTest, OtherFiltersAndMissingSides)
{
  FiltersTestSession<TDirCompareSession> session;
  TDirOtherFilterList& other = session.Filters.OtherFilters();
  // The limit of 6 lies between the 5 bytes of a.txt and the 7 bytes of x/a.txt.
  static_cast<TDirSizeFilterItem*>(other.GetItems(other.Add(&TDirLargerThanSizeFilterItem::ClassRec)))->SetSize(6);
  TDirTree& tree = session.Tree();
  const std::map<std::string, PVtNode> rows = Build(tree, false);
  EXPECT_EQ(FiltersTestMark(tree, rows.at("a.txt"), dsLeft), "I");     // 5 bytes
  EXPECT_EQ(FiltersTestMark(tree, rows.at("x/a.txt"), dsLeft), "X");   // 7 bytes
  EXPECT_EQ(FiltersTestMark(tree, rows.at("src/sub/"), dsLeft), "I");  // folders are not sized

  tree.SetContentFiltered(rows.at("b.c"), dsRight, true);
  // The row's status is updated after the content mark is set and before the marks are read. At 3
  // bytes b.c passes the size filter, so the X on the right comes from the content mark alone.
  tree.UpdateCompareStatus(rows.at("b.c"));
  EXPECT_EQ(FiltersTestMark(tree, rows.at("b.c"), dsLeft), "I");
  EXPECT_EQ(FiltersTestMark(tree, rows.at("b.c"), dsRight), "X");

  const IVfsEntryExRef left = Folder("L");
  IVfsEntryExRef onlyLeft;
  left->FindChild("b.c", onlyLeft, false);
  IVfsEntryExRef folderLeft;
  left->FindChild("x", folderLeft, false);
  // The entries are given in the order left, right, center, so both rows lack a right side.
  PVtNode file = tree.AddChildCompare(nullptr, {onlyLeft, nullptr, nullptr, nullptr});
  PVtNode folder = tree.AddChildCompare(nullptr, {folderLeft, nullptr, nullptr, nullptr});
  EXPECT_EQ(FiltersTestMark(tree, file, dsRight), "X");
  EXPECT_EQ(FiltersTestMark(tree, folder, dsRight), "X");
  EXPECT_EQ(FiltersTestMark(tree, folder, dsLeft), "I");
}

// In a tree with a center, a row only on the center lends its marks to the
// left and right.
TEST_F(DirFiltersTreeTest, CenterOnlyRowLendsItsMarks)
{
  FiltersTestSession<TDirMergeSession> session;
  session.Filters.SetNameFilter("*.txt;-bin/");
  TDirTree& tree = session.Tree();
  ASSERT_TRUE(tree.HasCenter());
  const IVfsEntryExRef center = Folder("L");
  // The root and the rows below get a center entry and nothing else, so a mark on the left or
  // right cannot come from an entry there.
  tree.SetEntry(tree.Root(), dsCenter, center.get());
  struct Case {
    std::string Name;
    std::string Mark;
  };
  for (const Case& c : {Case{"a.txt", "I"}, Case{"b.c", "X"}, Case{"x", "I"}, Case{"bin", "X"}}) {
    SCOPED_TRACE(c.Name);
    IVfsEntryExRef entry;
    center->FindChild(c.Name, entry, false);
    ASSERT_TRUE(entry);
    PVtNode row = tree.AddChildCompare(nullptr, {nullptr, nullptr, entry, nullptr});
    for (TDirSide side : {dsCenter, dsLeft, dsRight}) EXPECT_EQ(FiltersTestMark(tree, row, side), c.Mark) << side;
  }
}

// An archive's store on a file entry, so that the entry is a container.
class FiltersTestArchiveResource : public TVfsResource {
public:
  // The smallest resource that will do: a fixed spec, no features and just the stream operation.
  // No archive is ever read through it.
  std::string GetSpec(IVfsEntry* /*AEntry*/) override { return "archive://filters"; }
  TVfsResourceFeatures Features() override { return {}; }
  TVfsResourceOperations Operations() override { return TVfsResourceOperations{vroGetStream}; }
};

// An archive shown as a file takes the file masks; once opened as a folder,
// the folder masks.
TEST_F(DirFiltersTreeTest, ArchiveRowsTakeFileMarksUntilOpened)
{
  // Written before Folder loads the two sides, so that the new files are among the listed entries.
  WriteTestFile(FFolder.Path() + "L/a.zip", "zip");
  WriteTestFile(FFolder.Path() + "R/a.zip", "zip");
  const IVfsEntryExRef left = Folder("L"), right = Folder("R");
  IVfsEntryExRef l, r;
  left->FindChild("a.zip", l, false);
  right->FindChild("a.zip", r, false);
  ASSERT_TRUE(l && r);
  // Each entry receives a resource of its own, since SetResource takes over the pointer. This
  // comes before any row is added, so the rows see a container from the start.
  for (IVfsEntryEx* entry : {l.get(), r.get()}) AsTVfsEntry(entry)->SetResource(std::make_unique<FiltersTestArchiveResource>());
  struct Case {
    std::string Filter;
    std::string Closed, Opened;
  };
  // "*.txt" rejects the closed archive by its file name, yet names no folder mask, so the opened
  // one is included. "*.*;-a.zip/" does the reverse: its exclusion ends in a slash and applies to
  // folders.
  for (const Case& c : {Case{"*.zip", "I", "I"}, Case{"*.txt", "X", "I"}, Case{"*.*;-*.zip", "X", "I"},
                        Case{"*.*;-a.zip/", "I", "X"}}) {
    SCOPED_TRACE(c.Filter);
    FiltersTestSession<TDirCompareSession> session;
    session.GetRules().SetArchiveHandling(ahFolderWhenOpened);
    session.Filters.SetNameFilter(c.Filter);
    TDirTree& tree = session.Tree();
    tree.SetEntry(tree.Root(), dsLeft, left.get());
    tree.SetEntry(tree.Root(), dsRight, right.get());
    PVtNode row = tree.AddChildCompare(nullptr, {l, r, nullptr, nullptr});
    // All that follows needs a row recognised as an archive, which depends on the archive handling
    // set on the rules before the row was added.
    ASSERT_TRUE(tree.GetFlag(row, dirFlagArchive));
    EXPECT_EQ(FiltersTestMark(tree, row, dsLeft), c.Closed);
    // The row is marked as built although no children were added, then switched to a folder, and
    // its status is updated before the new mark is read.
    tree.SetFlag(row, dirFlagBuilt, true);
    tree.SwitchArchiveToFolder(row);
    tree.UpdateCompareStatus(row);
    // Asks for the explicit folder mark directly, so a folder that was merely implied would count
    // as "X" here.
    EXPECT_EQ(tree.GetExplInclude(row, dsLeft) ? "I" : "X", c.Opened);
  }
  // Detaches the resources once the sessions, which live inside the loop, are gone.
  for (IVfsEntryEx* entry : {l.get(), r.get()}) AsTVfsEntry(entry)->SetResource(nullptr);
}
