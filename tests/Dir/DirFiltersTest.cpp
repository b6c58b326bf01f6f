#include "DirFilters.h"

#include "DvVersion.h"
#include "TestFiles.h"
#include "Vfs/VfsLocalTree.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the index paths that reach the filters.
class FiltersTestRecorder : public TDirFilters {
public:
  using TDirFilters::TDirFilters;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    Paths.push_back({Path, AChanging});
  }
  struct Notice {
    TVtIntegerDynArray Path;
    bool Changing;
    bool operator==(const Notice&) const = default;
  };
  std::vector<Notice> Paths;
};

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
  std::string Dir() const { return FFolder.Path().substr(0, FFolder.Path().size() - 1); }
  IVfsEntryExRef Listed(const std::string& Name)
  {
    if (!FDir) {
      FDir = FTree.Get(Dir());
      TVfsLocalTree::Load(FDir.get());
    }
    IVfsEntryExRef child;
    FDir->FindChild(Name, child, false);
    return child;
  }
  void TearDown() override { DirSetFilterToday(nullptr); }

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
  for (int i = 0; i < list.ItemClassCount(); ++i) {
    names.emplace_back(list.ItemClasses(i)->ClassName);
    EXPECT_EQ(list.ItemClassOf(names.back()), list.ItemClasses(i));
    list.Add(list.ItemClasses(i));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 56u);
  for (const char* name : {"TDirNonDOSUnpinnedFilterItem", "TDirUnixSocketFileTypeFilterItem", "TDirNonVcsModifiedFilterItem",
                           "TDirOlderThanDaysFilterItem", "TDirSmallerThanSizeFilterItem", "TDirNonContentFilterItem"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

  for (int i = 0; i < list.Count(); ++i) {
    if (auto content = dynamic_cast<TDirContentFilterItem*>(list.GetItems(i)))
      content->SetFindDef({true, "needle " + std::to_string(i), true, true});
    if (auto size = dynamic_cast<TDirSizeFilterItem*>(list.GetItems(i))) size->SetSize(5'000'000'000 + i);
    if (auto days = dynamic_cast<TDirDaysFilterItem*>(list.GetItems(i))) days->SetDays(i);
    else if (auto date = dynamic_cast<TDirDateFilterItem*>(list.GetItems(i))) date->SetDate(45000.5 + i);
  }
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
  EXPECT_EQ(tree.ChildCount(), 0);

  filters.OtherFilters().Add(&TDirNewerThanDaysFilterItem::ClassRec);
  static_cast<TDirDaysFilterItem*>(filters.OtherFilters().GetItems(0))->SetDays(3);
  filters.SetNameFilter("*.c");
  TVtSettingsTree tree2("junk");
  filters.SaveEx(&tree2, false);
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0"), "TDirNewerThanDaysFilterItem");
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0/Days"), "3");
  EXPECT_EQ(FiltersTestStored(tree2, "OtherFilters/_0/Date"), "-");
  EXPECT_EQ(FiltersTestStored(tree2, "NameFilter"), "*.c");
  EXPECT_EQ(FiltersTestStored(tree2, "ExcludeHiddenSystem"), "-");
}

// Sentences of the summary; sizes past 2^31 keep their digits.
TEST(DirFiltersToStr, Texts)
{
  TDirOtherFilterList list(nullptr);
  const auto add = [&list](TVtPersistentClass Class) { return list.GetItems(list.Add(Class)); };
  static_cast<TDirContentFilterItem*>(add(&TDirContentFilterItem::ClassRec))->SetFindText("TODO");
  static_cast<TDirContentFilterItem*>(add(&TDirNonContentFilterItem::ClassRec))->SetFindText("x");
  static_cast<TDirSizeFilterItem*>(add(&TDirLargerThanSizeFilterItem::ClassRec))->SetSize(3'000'000'000);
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
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(list.GetItems(static_cast<int>(i))->ToStr(), texts[i]);
    joined += (i ? "  " : "") + texts[i];
  }
  EXPECT_EQ(list.ToStr(), joined);
  EXPECT_TRUE(list.ContentExists());
  list.Delete(0);
  list.Delete(0);
  EXPECT_FALSE(list.ContentExists());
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
  ASSERT_EQ(symlink("file", (dir + "/link").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/socket";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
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
    for (int t = duftBlock; t <= duftSocket; ++t) {
      for (bool negated : {false, true}) {
        const auto item = std::unique_ptr<TDirOtherFilterItem>(static_cast<TDirOtherFilterItem*>(
            UnixFileTypeToFilterItemClass(static_cast<TDirUnixFileType>(t), negated)->Create().release()));
        EXPECT_EQ(item->IsFiltered(entry.get()), (t == c.Type) != negated) << item->ClassName();
      }
    }
  }
  const IVfsEntryExRef folder = Listed("folder");
  ASSERT_TRUE(folder);
  TDirUnixRegularFileTypeFilterItem regular;
  TDirNonUnixRegularFileTypeFilterItem nonRegular;
  EXPECT_FALSE(regular.IsFiltered(folder.get()));
  EXPECT_TRUE(nonRegular.IsFiltered(folder.get()));

  // A character device, where the machine lets the tree reach one.
  const IVfsEntryExRef null = FTree.Get("/dev/null");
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
  newer.SetDate(modified - 1);
  older.SetDate(modified - 1);
  EXPECT_TRUE(newer.IsFiltered(entry.get()));
  EXPECT_FALSE(older.IsFiltered(entry.get()));
  newer.SetDate(modified + 1);
  older.SetDate(modified + 1);
  EXPECT_FALSE(newer.IsFiltered(entry.get()));
  EXPECT_TRUE(older.IsFiltered(entry.get()));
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
  const SizeCase sizes[] = {{5, 10, true, false}, {10, 10, false, false}, {11, 10, false, true},
                            {0, 0, false, false}, {0, -1, false, false}, {3'000'000'000, 10, false, true}};
  TDirLargerThanSizeFilterItem larger;
  TDirSmallerThanSizeFilterItem smaller;
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.Limit);
    entry->SetSize(c.EntrySize);
    larger.SetSize(c.Limit);
    smaller.SetSize(c.Limit);
    EXPECT_EQ(larger.IsFiltered(entry.get()), c.Larger);
    EXPECT_EQ(smaller.IsFiltered(entry.get()), c.Smaller);
  }

  // No file attributes on this system: with-items never exclude, without-items always.
  TDirOtherFilterList list(nullptr);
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
  EXPECT_FALSE(TDirContentFilterItem().IsFiltered(entry.get()));
}

// Days items against a settable clock: the cut-off is today minus Days and
// moves when the day dates are updated on a later day.
TEST_F(DirFiltersTest, DaysItemsFollowTheClock)
{
  WriteTestFile(Dir() + "/f", "x");
  const IVfsEntryExRef entry = Listed("f");
  ASSERT_TRUE(entry);
  const TDateTime day = std::floor(entry->LastModified());
  FiltersTestClockValue = day + 1;  // the file is from yesterday
  DirSetFilterToday(&FiltersTestClock);

  FiltersTestRecorder filters;
  TDirOtherFilterList& list = filters.OtherFilters();
  auto& newer = *static_cast<TDirDaysFilterItem*>(list.GetItems(list.Add(&TDirNewerThanDaysFilterItem::ClassRec)));
  auto& older = *static_cast<TDirDaysFilterItem*>(list.GetItems(list.Add(&TDirOlderThanDaysFilterItem::ClassRec)));
  newer.SetDays(3);
  older.SetDays(3);
  EXPECT_EQ(newer.Date(), day - 2);
  EXPECT_TRUE(newer.IsFiltered(entry.get()));
  EXPECT_FALSE(older.IsFiltered(entry.get()));
  EXPECT_FALSE(list.UpdateDayDates());

  FiltersTestClockValue = day + 5;
  EXPECT_TRUE(list.UpdateDayDates());
  EXPECT_EQ(newer.Date(), day + 2);
  EXPECT_FALSE(newer.IsFiltered(entry.get()));
  EXPECT_TRUE(older.IsFiltered(entry.get()));

  // An equal value whose date moved sends an empty notice; negative values are 0.
  FiltersTestClockValue = day + 6;
  filters.Paths.clear();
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
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{1}, true}, {{1}, false}, {{3}, true}, {{3}, false}, {{4}, true}, {{4}, false}}));

  filters.Paths.clear();
  const int size = filters.OtherFilters().Add(&TDirLargerThanSizeFilterItem::ClassRec);
  static_cast<TDirSizeFilterItem*>(filters.OtherFilters().GetItems(size))->SetSize(4);
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{5}, false}, {{5}, true}, {{5}, false}}));

  filters.Paths.clear();
  const int content = filters.OtherFilters().Add(&TDirNonContentFilterItem::ClassRec);
  EXPECT_EQ(filters.Paths, (std::vector<N>{{{5}, true}, {{6}, false}, {{5}, false}}));
  filters.Paths.clear();
  static_cast<TDirContentFilterItem*>(filters.OtherFilters().GetItems(content))->SetFindText("x");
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
  filters.SetNameFilter("*.txt;-bin/");
  try {
    filters.SetNameFilter("*.c;-[z-a]/");
    FAIL() << "no exception";
  } catch (const EDirNameFilter& e) {
    EXPECT_NE(std::string(e.Message()).find("\"[z-a]\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(filters.GetNameFilter(), "*.txt;-bin/");

  TVtSettingsTree tree("junk");
  tree.ElementOf("NameFilter", true)->AttrSetStr("Value", "*.c;-[z-a]/");
  std::vector<std::string> problems;
  DvSetSettingsProblemReporter([&problems](const std::string& Text) { problems.push_back(Text); });
  TDirFilters loaded;
  loaded.LoadEx(&tree);
  DvSetSettingsProblemReporter({});
  EXPECT_EQ(loaded.GetNameFilter(), "*.c;-[z-a]/");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"[z-a]\""), std::string::npos);
  EXPECT_EQ(loaded.NameFilterError(), problems[0]);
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
