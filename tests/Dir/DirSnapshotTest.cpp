// Snapshots written through a folder session: the filters leave out what
// they exclude, folders without files go unless empty folders are asked
// for, checksums are read when asked, a missing source writes nothing. The
// files are read back with the snapshot reader.
#include "DirTreeTestSupport.h"

#include "DirFilters.h"
#include "DirSnapshot.h"
#include "VfsSnapshotFormat.h"
#include "VtMainThread.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class TDirSnapshotTest : public TDirTreeTest {
protected:
  TDirSnapshotTest()
  {
    MakeFile("src/a.txt", "alpha");
    MakeFile("src/o.bin", "object");
    MakeFile("src/keep/b.txt", "beta");
    MakeFile("src/keep/deeper/c.txt", "gamma");
    MakeFile("src/skip/x.txt", "excluded");
    MakeDir("src/empty");
    MakeDir("src/keep/void");
    Filters.SetNameFilter("-skip/;-*.bin");
  }

  // Writes the snapshot of "src" (or Source); the context's error text, ""
  // when none.
  std::string Save(TDvssWriteOpts Options, const std::string& Source = "src")
  {
    TJobContext* context = NewContext();
    WriteSnapshot(context, Folder.File(Source), Target(), Options, Filters);
    context->WaitFor();
    return context->Status() == jcsSuccess ? "" : context->ErrorMessage();
  }
  std::string Target() const { return Folder.File("out/s.dvss"); }

  // The items of the snapshot: folder names end with "/".
  std::vector<TDvssReaderItem> ReadBack()
  {
    const std::string data = ReadTestFile(Target());
    TVtFixedMemoryStream in(data.data(), static_cast<std::int64_t>(data.size()));
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    EXPECT_TRUE(reader->BeginRead(in));
    EXPECT_EQ(reader->StoredPath(), Resolve("src")->Spec());
    std::vector<TDvssReaderItem> items;
    TDvssReaderItem item;
    while (reader->ReadNext(item)) {
      if (item.EntryType == etDir) item.Name += "/";
      items.push_back(item);
    }
    reader->EndRead();
    return items;
  }
  std::vector<std::string> Names()
  {
    std::vector<std::string> names;
    for (const TDvssReaderItem& item : ReadBack()) names.push_back(item.Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  TDirFilters Filters;
};

using TDirSnapStrings = std::vector<std::string>;

TEST_F(TDirSnapshotTest, FiltersLeaveOutExcludedItemsAndFoldersWithoutFiles)
{
  ASSERT_EQ(Save({}), "");
  EXPECT_EQ(Names(), (TDirSnapStrings{"a.txt", "keep/", "keep/b.txt", "keep/deeper/", "keep/deeper/c.txt"}));

  ASSERT_EQ(Save({bwoIncludeEmptyFolders}), "");
  EXPECT_EQ(Names(), (TDirSnapStrings{"a.txt", "empty/", "keep/", "keep/b.txt", "keep/deeper/", "keep/deeper/c.txt",
                                      "keep/void/"}));
}

TEST_F(TDirSnapshotTest, ChecksumsAreReadWhenAsked)
{
  ASSERT_EQ(Save({bwoIncludeCRCs}), "");
  bool found = false;
  for (const TDvssReaderItem& item : ReadBack()) {
    if (item.Name != "keep/b.txt") continue;
    found = true;
    // The entry keeps the value it was given for the snapshot.
    std::uint32_t crc = 0;
    EXPECT_EQ(Resolve("src/keep/b.txt")->GetCRC32(crc), gaValid);
    EXPECT_NE(item.CRC32, 0u);
    EXPECT_EQ(item.CRC32, crc);
    EXPECT_EQ(item.Size, 4);
  }
  EXPECT_TRUE(found);
}

TEST_F(TDirSnapshotTest, AMissingSourceWritesNothing)
{
  EXPECT_EQ(Save({}, "nowhere"), "Folder does not exist");
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(TDirSnapshotTest, CancellingDuringTheScanWritesNothing)
{
  TJobContext* context = NewContext();
  // Runs at the first wait, while the folders are being listed.
  VtQueueOnMainThread([context] { context->Cancel(); });
  WriteSnapshot(context, Folder.File("src"), Target(), {}, Filters);
  context->WaitFor();
  EXPECT_EQ(context->Status(), jcsCancelled);
  EXPECT_FALSE(std::filesystem::exists(Target()));
}
