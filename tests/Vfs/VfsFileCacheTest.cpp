#include "VfsFileCache.h"
#include "VfsTestStreamResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(VfsCacheNames, CounterValuesInBase37)
{
  const struct {
    std::uint32_t Value;
    const char* Text;
  } cases[] = {{0, "0"}, {1, "1"}, {10, "A"}, {35, "Z"}, {36, "_"}, {37, "10"}, {37 * 37, "100"}, {37 * 37 - 1, "__"}};
  for (const auto& c : cases) EXPECT_EQ(VfsCacheBase37(c.Value), c.Text) << c.Value;
}

TEST(VfsCacheNames, ExtensionsAreCleaned)
{
  EXPECT_EQ(VfsCacheExtension("report.txt"), ".txt");
  EXPECT_EQ(VfsCacheExtension("archive.tar.gz"), ".gz");
  EXPECT_EQ(VfsCacheExtension("Makefile"), "");
  EXPECT_EQ(VfsCacheExtension(std::string("a.b\x01" "c\x7F", 6)), ".b_c_");
  EXPECT_EQ(VfsCacheExtension("a." + std::string(80, 'x')), "");
}

// The test store moves content only through streams and lists what is on
// disk.
class TVfsTestStreamStoreTest : public TJobsTest {
protected:
  TTestFolder Folder;
};

TEST_F(TVfsTestStreamStoreTest, ServesAFolderThroughStreamsOnly)
{
  ::mkdir(Folder.File("sub").c_str(), 0755);
  WriteTestFile(Folder.File("sub/a.txt"), "alpha");
  TTestStreamStore store(Folder.Path());
  const IVfsEntryExRef file = store.Find("sub/a.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Spec(), "stream://test/sub/a.txt");
  EXPECT_EQ(file->Size(), 5);
  EXPECT_FALSE(file->IsLocal());
  EXPECT_THAT([&] { (void)file->LocalSpec(); }, testing::Throws<EUnsupportedResourceOp>());
  EXPECT_EQ(store.Resource->LoadDirCount(""), 1);
  EXPECT_EQ(store.Resource->LoadDirCount("sub"), 1);

  TMemoryStream content;
  store.Resource->GetStream(nullptr, nullptr, file.get(), &content);
  EXPECT_EQ(std::string(static_cast<const char*>(content.Memory()), 5), "alpha");
  store.Resource->PutStream(nullptr, nullptr, &content, store.Find("sub").get(), "b.txt", nullptr);
  EXPECT_EQ(ReadTestFile(Folder.File("sub/b.txt")), "alpha");
  EXPECT_TRUE(store.Find("sub/b.txt"));
  EXPECT_EQ(store.Resource->GetStreamCalls, 1);
  EXPECT_EQ(store.Resource->PutStreamCalls, 1);
}
