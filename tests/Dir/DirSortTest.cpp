// Folder tree sorting: the row order of every column and side over real
// files, its being a strict weak order on random rows, and the sort key
// kept in the view state.
#include "Dir/DirTreeTestSupport.h"

#include "DirJobs.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "VfsArchiveZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

class TDirSortTest : public TDirTreeTest {
public:
  void PropsNotice(void*) { ++Notices; }
  void SortNotice(void*) { ++Sorts; }

protected:
  int Notices = 0;
  int Sorts = 0;

  // The name of each child of Parent in order (its first side's name).
  std::vector<std::string> Order(PVtNode Parent = nullptr)
  {
    if (!Parent) Parent = Tree().Root();
    std::vector<std::string> names;
    for (int i = 0; i < TVtMapTree::ChildCount(Parent); ++i) {
      PVtNode row = TVtMapTree::Child(Parent, i);
      for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
        if (Tree().Supports(side) && Tree().GetEntry(row, side)) {
          names.push_back(Tree().GetEntry(row, side)->Name());
          break;
        }
    }
    return names;
  }
  // The files part of Order: folders must all come first.
  std::vector<std::string> FileOrder()
  {
    std::vector<std::string> names = Order();
    int folders = 0;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i) {
      const bool file = Tree().GetIsFile(TVtMapTree::Child(Tree().Root(), i));
      EXPECT_TRUE(file || folders == i) << "a folder after a file at " << i;
      if (!file) ++folders;
    }
    names.erase(names.begin(), names.begin() + folders);
    return names;
  }

  // Checks that CompareNodes is a strict weak order over Rows for Column,
  // Side and direction: antisymmetric, transitive, with a transitive
  // equivalence; then that a sort leaves every pair in order.
  void CheckStrictWeakOrder(const std::vector<PVtNode>& Rows, TDirSortCol Column, TDirSide Side, bool Down)
  {
    const std::size_t n = Rows.size();
    std::vector<int> cmp(n * n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        const int c = Tree().CompareNodes(Rows[i], Rows[j], Column, Side, Down);
        cmp[i * n + j] = c < 0 ? -1 : c > 0 ? 1 : 0;
      }
    const std::string what = std::string(DirSortColNames[static_cast<int>(Column)]) + " side " +
                             std::to_string(Side) + (Down ? " down" : " up");
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(cmp[i * n + i], 0) << what;
      for (std::size_t j = 0; j < n; ++j) {
        ASSERT_EQ(cmp[i * n + j], -cmp[j * n + i]) << what << ": not antisymmetric " << i << " " << j;
        for (std::size_t k = 0; k < n; ++k) {
          const int ij = cmp[i * n + j], jk = cmp[j * n + k], ik = cmp[i * n + k];
          if (ij < 0 && jk < 0) {
            ASSERT_LT(ik, 0) << what << ": not transitive " << i << " " << j << " " << k;
          }
          if (ij == 0 && jk == 0) {
            ASSERT_EQ(ik, 0) << what << ": equivalence not transitive " << i << " " << j << " " << k;
          }
        }
      }
    }
  }
};

// The cases of each column and side: folders always first, the sort side's
// entry where a row has one, else its first entry, and the name breaking
// ties (colName itself always reads the first present side).
TEST_F(TDirSortTest, ColumnsAndSidesOrderRows)
{
  MakeFile("L/a.txt", "12345", 0);
  MakeFile("L/b.txt", "abc", 20);
  MakeFile("R/b.txt", "0123456789", 5);
  MakeFile("R/c.txt", "x", 20);
  MakeFile("L/f9.txt", "ab", 10);
  MakeFile("L/f10.txt", "cd", 10);
  MakeFile("L/h.txt", "abcd", 30);
  MakeFile("R/0.txt", "abcdefg", 1);
  MakeFile("L/z.abc", "abcdef", 40);
  MakeDir("L/d");
  MakeDir("R/d");
  MakeDir("L/e");
  SetRoot<TDirCompareSession>("LR");
  for (const char* name : {"a.txt", "b.txt", "f9.txt", "f10.txt", "z.abc", "d", "e"}) AddRow(nullptr, name, "L");
  for (const char* name : {"b.txt", "c.txt", "d"}) {
    // Rows of the same name take the other side too.
    PVtNode row = nullptr;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i) {
      PVtNode child = TVtMapTree::Child(Tree().Root(), i);
      if (Tree().GetEntry(child, dsLeft) && Tree().GetEntry(child, dsLeft)->Name() == name) row = child;
    }
    if (row)
      Tree().SetEntry(row, dsRight, Resolve(std::string("R/") + name).get());
    else
      AddRow(nullptr, name, "R");
  }
  // An inexact pair: left "h.txt", right "0.txt".
  Tree().AddChildCompare(nullptr, TDirEntryArray{Resolve("L/h.txt"), Resolve("R/0.txt"), nullptr, nullptr});

  using C = TDirSortCol;
  const std::vector<std::string> byName{"a.txt", "b.txt", "c.txt", "f9.txt", "f10.txt", "h.txt", "z.abc"};
  struct TCase {
    C Column;
    TDirSide Side;
    bool Down;
    std::vector<std::string> Files;
  } cases[] = {
      {C::colName, dsLeft, false, byName},
      // The right side's name would put the inexact pair ("0.txt") first.
      {C::colName, dsRight, false, byName},
      {C::colName, dsLeft, true, {"z.abc", "h.txt", "f10.txt", "f9.txt", "c.txt", "b.txt", "a.txt"}},
      {C::colExt, dsLeft, false, {"z.abc", "a.txt", "b.txt", "c.txt", "f9.txt", "f10.txt", "h.txt"}},
      // Outside a flattened tree the path is no key: by name only.
      {C::colPath, dsLeft, false, byName},
      {C::colSize, dsLeft, true, {"z.abc", "a.txt", "h.txt", "b.txt", "f10.txt", "f9.txt", "c.txt"}},
      // Left-only rows use their left entry, right-only rows their right one.
      {C::colSize, dsRight, false, {"c.txt", "f9.txt", "f10.txt", "a.txt", "z.abc", "h.txt", "b.txt"}},
      // Equal times order by name.
      {C::colModified, dsLeft, false, {"a.txt", "f9.txt", "f10.txt", "b.txt", "c.txt", "h.txt", "z.abc"}},
      {C::colModified, dsRight, false, {"a.txt", "h.txt", "b.txt", "f9.txt", "f10.txt", "c.txt", "z.abc"}},
  };
  for (const TCase& c : cases) {
    Tree().SetDirSort(c.Side, c.Column, c.Down);
    EXPECT_EQ(FileOrder(), c.Files) << DirSortColNames[static_cast<int>(c.Column)] << " side " << c.Side
                                    << (c.Down ? " down" : "");
    const std::vector<std::string> all = Order();
    const std::set<std::string> folders(all.begin(), all.begin() + 2);
    EXPECT_EQ(folders, (std::set<std::string>{"d", "e"}));
  }
  // Folders keep their own order by name, reversed when descending.
  Tree().SetDirSort(dsLeft, C::colName, true);
  const std::vector<std::string> down = Order();
  EXPECT_EQ(std::vector<std::string>(down.begin(), down.begin() + 2), (std::vector<std::string>{"e", "d"}));
  // A row added later goes to its sorted place.
  MakeFile("L/g.txt", "", 0);
  Tree().SetDirSort(dsLeft, C::colName, false);
  AddRow(nullptr, "g.txt", "L");
  EXPECT_EQ(FileOrder(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "f9.txt", "f10.txt", "g.txt", "h.txt",
                                                   "z.abc"}));
}

// The key goes to the view state (saved with the session), once per change.
TEST_F(TDirSortTest, SortKeyIsKeptInTheState)
{
  MakeFile("L/a.txt", "1", 0);
  SetRoot<TDirCompareSession>("LR");
  AddRow(nullptr, "a.txt", "L");
  Session->OnPropsChanged = VtMethod<&TDirSortTest::PropsNotice>(this);
  int& notices = Notices;
  Tree().SetDirSort(dsRight, TDirSortCol::colSize, true);
  EXPECT_EQ(State().SortCol(), TDirSortCol::colSize);
  EXPECT_EQ(State().SortSide(), dsRight);
  EXPECT_TRUE(State().SortDown());
  EXPECT_EQ(notices, 1);
  // Sorting again by the same key changes no setting.
  Tree().SortChildren(Tree().Root());
  Tree().SetDirSort(dsRight, TDirSortCol::colSize, true);
  EXPECT_EQ(notices, 1);
  Tree().SetDirSort(dsLeft, TDirSortCol::colName, false);
  EXPECT_EQ(State().SortCol(), TDirSortCol::colName);
  EXPECT_EQ(notices, 2);
}

// Random rows of both layouts: every column, side and direction gives a
// strict weak order (std::sort runs out of range on anything else).
TEST_F(TDirSortTest, RandomRowsAreStrictlyWeaklyOrderedByEveryColumn)
{
  for (const bool merge : {false, true}) {
    std::mt19937 random(merge ? 17u : 4u);
    const std::string sides = merge ? "LRC" : "LR";
    if (merge)
      SetRoot<TDirMergeSession>("LRCO");
    else
      SetRoot<TDirCompareSession>("LR");
    const char* stems[] = {"a", "A", "a1", "a01", "a10", "a2", "b", "B1", "x.TXT", "x.txt", "y.c", "y.C", ".rc", "z"};
    const char* layoutDir = merge ? "m" : "t";
    std::vector<PVtNode> rows;
    for (int i = 0; i < 22; ++i) {
      const std::string name = std::string(stems[random() % std::size(stems)]) + (random() % 3 ? "" : "5");
      std::string rowSides;
      for (char side : sides)
        if (random() % 3) rowSides += side;
      if (rowSides.empty()) rowSides = "L";
      const bool folder = random() % 4 == 0;
      const std::string rel = std::string(layoutDir) + std::to_string(i) + "/" + name;
      for (char side : rowSides) {
        const std::string path = std::string(1, side) + "/" + rel;
        if (folder)
          MakeDir(path);
        else
          MakeFile(path, std::string(random() % 4, 'x'), static_cast<int>(random() % 3),
                   random() % 2 ? 0644 : 0600);
      }
      TDirEntryArray entries;
      for (char side : rowSides) entries[SideOf(side)] = Resolve(std::string(1, side) + "/" + rel);
      PVtNode row = Tree().AddChildCompare(nullptr, entries);
      if (Tree().GetIsFile(row)) {
        Tree().SetStatus(row, static_cast<TDirCompareStatus>(random() % (merge ? DirCompareStatusCount : 10)));
        for (TFileInSide pair : {fsLeft, fsRight, fsCenter})
          Tree().SetContentCompareStatus(row, pair, static_cast<TFileCompareStatus>(random() % 6));
        Tree().SetConflictCount(row, static_cast<std::int32_t>(random() % 2));
      }
      rows.push_back(row);
    }
    for (int column = 0; column <= static_cast<int>(TDirSortCol::colSyncOp); ++column)
      for (TDirSide side : {dsLeft, dsRight, dsCenter})
        for (const bool down : {false, true}) {
          CheckStrictWeakOrder(rows, static_cast<TDirSortCol>(column), side, down);
          Tree().SetDirSort(side, static_cast<TDirSortCol>(column), down);
          // CRC and version sorts wait for their values.
          ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
          ASSERT_EQ(Tree().DelayedSortState(), 0);
          const PVtNode root = Tree().Root();
          for (int i = 1; i < TVtMapTree::ChildCount(root); ++i)
            ASSERT_LE(Tree().NodeCompare(TVtMapTree::Child(root, i - 1), TVtMapTree::Child(root, i)), 0);
        }
  }
}

// Sorting by CRC queues the missing values and sorts once their work ended;
// the timer ends the wait early, sorting with the values that are in.
TEST_F(TDirSortTest, CrcSortWaitsForItsJobs)
{
  const char* contents[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
  for (const bool timer : {false, true}) {
    // Files of their own: the file system keeps the values it computed.
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
      names.push_back(std::string(timer ? "t" : "f") + std::to_string(i) + ".txt");
      MakeFile("L/" + names.back(), contents[i]);
    }
    SetRoot<TDirCompareSession>("LR");
    std::vector<PVtNode> rows;
    for (const std::string& name : names) rows.push_back(AddRow(nullptr, name, "L"));
    Sorts = 0;
    int& sorts = Sorts;
    Tree().OnSortChanged.Add(VtMethod<&TDirSortTest::SortNotice>(this));
    std::uint32_t crc = 0;
    ASSERT_EQ(Tree().GetEntry(rows[0], dsLeft)->GetCRC32(crc), gaNotAvailable);

    Tree().SetDirSort(dsLeft, TDirSortCol::colCRC, false);
    EXPECT_EQ(Tree().DelayedSortState(), 1) << "waits for the values";
    EXPECT_TRUE(Tree().DelayedSortTimer().Enabled());
    EXPECT_EQ(Tree().DelayedSortTimer().Interval(), TDirTree::DelayedSortInterval);
    EXPECT_NE(Tree().Work().GetBkgndContextIfAny(dctxFillCols), nullptr) << "CRC jobs started";
    EXPECT_EQ(sorts, 0);
    EXPECT_EQ(Order(), names) << "not sorted yet";
    EXPECT_EQ(State().SortCol(), TDirSortCol::colCRC) << "the key is kept while the rows wait";
    if (timer) {
      // The timer fires before the jobs end: the sort runs now.
      Tree().DelayedSortTimerTimer(&Tree().DelayedSortTimer());
      EXPECT_EQ(sorts, 1);
      EXPECT_EQ(Tree().DelayedSortState(), 0);
      EXPECT_FALSE(Tree().DelayedSortTimer().Enabled());
    }
    ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
    // The end of the work sorts (again) with every value in.
    EXPECT_EQ(sorts, timer ? 2 : 1);
    EXPECT_EQ(Tree().DelayedSortState(), 0);
    EXPECT_FALSE(Tree().DelayedSortTimer().Enabled());
    std::uint32_t previous = 0;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i) {
      std::uint32_t value = 0;
      ASSERT_EQ(Tree().GetEntry(TVtMapTree::Child(Tree().Root(), i), dsLeft)->GetCRC32(value), gaValid);
      EXPECT_LE(previous, value) << "row " << i;
      previous = value;
    }
    // With every value known, a CRC sort runs at once.
    sorts = 0;
    Tree().SetDirSort(dsLeft, TDirSortCol::colCRC, true);
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(Tree().Work().GetBkgndContextIfAny(dctxFillCols), nullptr);
  }
  // A sort by name ends any wait; the next CRC sort of new values waits again.
  Tree().SetDirSort(dsLeft, TDirSortCol::colName, false);
  Tree().DelayedSortTimerTimer(&Tree().DelayedSortTimer());
  EXPECT_EQ(Tree().DelayedSortState(), 0);
  MakeFile("L/new.txt", "golf");
  AddRow(nullptr, "new.txt", "L");
  Tree().SetDirSort(dsLeft, TDirSortCol::colCRC, false);
  EXPECT_EQ(Tree().DelayedSortState(), 1);
  ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  EXPECT_EQ(Tree().DelayedSortState(), 0);
}

namespace {

void DirSortPut(std::string& Out, std::uint32_t Value, int Bytes)
{
  for (int i = 0; i < Bytes; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

std::uint32_t DirSortCrc32(const std::string& Data)
{
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : Data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A zip written on a DOS host: one stored member, DOS attributes only.
std::string DirSortDosZip(const std::string& Name, const std::string& Data)
{
  const std::uint32_t crc = DirSortCrc32(Data);
  const auto size = static_cast<std::uint32_t>(Data.size());
  std::string zip;
  DirSortPut(zip, 0x04034b50, 4);
  for (std::uint32_t v : {20u, 0u, 0u, 0u, 0x5821u}) DirSortPut(zip, v, 2);  // version, flags, stored, time, date
  DirSortPut(zip, crc, 4);
  DirSortPut(zip, size, 4);
  DirSortPut(zip, size, 4);
  DirSortPut(zip, static_cast<std::uint32_t>(Name.size()), 2);
  DirSortPut(zip, 0, 2);
  zip += Name + Data;
  const auto directory = static_cast<std::uint32_t>(zip.size());
  DirSortPut(zip, 0x02014b50, 4);
  for (std::uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x5821u}) DirSortPut(zip, v, 2);  // made by DOS 2.0, ...
  DirSortPut(zip, crc, 4);
  DirSortPut(zip, size, 4);
  DirSortPut(zip, size, 4);
  for (std::uint32_t v : {static_cast<std::uint32_t>(Name.size()), 0u, 0u, 0u, 0u}) DirSortPut(zip, v, 2);
  DirSortPut(zip, 0x20, 4);  // archive attribute
  DirSortPut(zip, 0, 4);     // local header offset
  zip += Name;
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  DirSortPut(zip, 0x06054b50, 4);
  for (std::uint32_t v : {0u, 0u, 1u, 1u}) DirSortPut(zip, v, 2);
  DirSortPut(zip, directorySize, 4);
  DirSortPut(zip, directory, 4);
  DirSortPut(zip, 0, 2);
  return zip;
}

}  // namespace

// Rows whose entries lie in stores with and without Unix attributes: DOS
// attributes and Unix modes never compare with each other, so the rows of
// stores without them come first instead of comparing "equal" (and then by
// name), which ordered a < b < c < a.
TEST_F(TDirSortTest, AttributesOfMixedStoresOrderByKindFirst)
{
  MakeFile("L/z.txt", "1", 0, 0600);
  MakeFile("L/a.txt", "1", 0, 0644);
  MakeDir("R");
  WriteTestFile(Folder.File("R/dos.zip"), DirSortDosZip("m.txt", "zip"));
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  SetRoot<TDirCompareSession>("LR");
  PVtNode z = AddRow(nullptr, "z.txt", "L");
  PVtNode a = AddRow(nullptr, "a.txt", "L");
  const IVfsEntryRef member = Resolve("R/dos.zip/m.txt");
  ASSERT_NE(member, nullptr) << "the zip is listed";
  ASSERT_FALSE(VfsStoreFeatures(member.get()).Contains(vrfUnixAttrs));
  ASSERT_TRUE(VfsStoreFeatures(Tree().GetEntry(z, dsLeft)).Contains(vrfUnixAttrs));
  PVtNode m = Tree().AddChildCompare(nullptr, TDirEntryArray{nullptr, member, nullptr, nullptr});
  for (const bool down : {false, true}) CheckStrictWeakOrder({z, a, m}, TDirSortCol::colAttributes, dsLeft, down);
  Tree().SetDirSort(dsLeft, TDirSortCol::colAttributes, false);
  EXPECT_EQ(Order(), (std::vector<std::string>{"m.txt", "z.txt", "a.txt"}));
}

// In a flattened tree the path is a key of its own: folder paths first,
// the name breaking ties; the name column ignores the paths.
TEST_F(TDirSortTest, FlattenedTreeSortsByPath)
{
  MakeFile("L/y/a.txt", "1");
  MakeFile("L/x/b.txt", "1");
  MakeFile("L/x/a10.txt", "1");
  MakeFile("L/x/a9.txt", "1");
  SetRoot<TDirCompareSession>("LR", [](TDirSession& Session) { Session.GetState().SetDirHandling(dirFlatten); });
  ASSERT_TRUE(Tree().GetFlattened());
  for (const char* rel : {"y/a.txt", "x/b.txt", "x/a10.txt", "x/a9.txt"}) AddRow(nullptr, rel, "L");
  Tree().SetDirSort(dsLeft, TDirSortCol::colPath, false);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a9.txt", "a10.txt", "b.txt", "a.txt"}));
  Tree().SetDirSort(dsLeft, TDirSortCol::colPath, true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a.txt", "b.txt", "a10.txt", "a9.txt"}));
  Tree().SetDirSort(dsLeft, TDirSortCol::colName, false);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a.txt", "a9.txt", "a10.txt", "b.txt"}));
}
