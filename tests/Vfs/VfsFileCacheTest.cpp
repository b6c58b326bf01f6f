#include "VfsFileCache.h"
#include "VfsTestStreamResource.h"
#include "VfsTestSupport.h"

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

// Without vrfPostOpRefresh each change shows in the tree at once; with it,
// only after the next listing.
TEST_F(TVfsTestStreamStoreTest, ReportsChangesAtOnceOrOnlyThroughTheNextListing)
{
  for (const bool postOpRefresh : {false, true}) {
    SCOPED_TRACE(postOpRefresh);
    TTestFolder folder;
    WriteTestFile(folder.File("old.txt"), "old");
    TTestStreamStore store(folder.Path());
    store.Resource->SetFeature(vrfPostOpRefresh, postOpRefresh);
    store.Load(store.Root.get());
    const IVfsEntryExRef old = store.Find("old.txt");
    TMemoryStream content;
    content.WriteBuffer("new", 3);
    store.Resource->PutStream(nullptr, nullptr, &content, store.Root.get(), "put.txt", nullptr);
    store.Resource->MakeDir(nullptr, nullptr, store.Root.get(), "dir", nullptr, {});
    store.Resource->Rename(nullptr, nullptr, old.get(), "renamed.txt");
    EXPECT_EQ(ReadTestFile(folder.File("put.txt")), "new");
    EXPECT_TRUE(VtDirExists(folder.File("dir")));
    EXPECT_EQ(ReadTestFile(folder.File("renamed.txt")), "old");

    IVfsEntryExRef child;
    for (const char* name : {"put.txt", "dir", "renamed.txt"})
      EXPECT_EQ(store.Root->FindChild(name, child, false), !postOpRefresh) << name;
    store.Load(store.Root.get());
    for (const char* name : {"put.txt", "dir", "renamed.txt"}) EXPECT_TRUE(store.Root->FindChild(name, child, false)) << name;
    EXPECT_FALSE(store.Root->FindChild("old.txt", child, false));

    store.Resource->DeleteFile(nullptr, nullptr, store.Find("put.txt").get(), false);
    EXPECT_FALSE(VtFileExists(folder.File("put.txt")));
    EXPECT_EQ(store.Root->FindChild("put.txt", child, false), postOpRefresh);
  }
}

// A resuming store continues after what the stream holds; another one
// writes the whole content.
TEST_F(TVfsTestStreamStoreTest, ResumesAfterWhatTheStreamHolds)
{
  WriteTestFile(Folder.File("r.txt"), "0123456789");
  TTestStreamStore store(Folder.Path());
  const IVfsEntryExRef file = store.Find("r.txt");
  for (const bool resume : {false, true}) {
    store.Resource->SetFeature(vrfResume, resume);
    // What an earlier attempt left, and the position a fill starts from.
    TMemoryStream stream;
    stream.WriteBuffer("abcd", 4);
    stream.SetPosition(0);
    store.Resource->GetStream(nullptr, nullptr, file.get(), &stream);
    EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
              resume ? "abcd456789" : "0123456789")
        << resume;
  }
}

// A cache of its own over the test store, so the manager's cache and other
// tests do not meet it.
class TVfsFileCacheTest : public TJobsTest {
protected:
  ~TVfsFileCacheTest() override
  {
    Store.Resource->Release.Open();
    for (auto& context : Contexts) context->WaitFor();
    // Jobs give their cache references back when freed: before the cache.
    Contexts.clear();
  }

  IVfsEntryExRef Put(const std::string& AName, const std::string& AContent)
  {
    WriteTestFile(Folder.File(AName), AContent);
    Store.Root->ForceReload(false);
    Store.Load(Store.Root.get());
    return Store.Find(AName);
  }
  // A request in a context of its own, run; not waited for.
  TVfsGetCachedStreamJob* RequestStream(IVfsEntry* AEntry)
  {
    TJobContext* context = NewContext();
    TVfsGetCachedStreamJob* job = Cache.GetReadStream(context, AEntry);
    context->Run();
    return job;
  }
  std::shared_ptr<TStream> ReadStream(IVfsEntry* AEntry)
  {
    TVfsGetCachedStreamJob* job = RequestStream(AEntry);
    EXPECT_TRUE(job->WaitFor()) << job->ErrorMessage();
    return job->TakeStream();
  }
  // The name of a temporary file with the content; the caller gives it back
  // with CacheReadComplete.
  std::string ReadFile(IVfsEntry* AEntry)
  {
    TJobContext* context = NewContext();
    TVfsGetCachedFileJob* job = Cache.GetReadFile(context, AEntry);
    context->Run();
    EXPECT_TRUE(job->WaitFor()) << job->ErrorMessage();
    return job->TakeFileName();
  }
  static std::string Content(TStream& AStream)
  {
    std::string data(static_cast<std::size_t>(AStream.Size()), '\0');
    AStream.SetPosition(0);
    if (!data.empty()) AStream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    return data;
  }
  // The names in the cache's temporary folder.
  std::vector<std::string> TempFiles()
  {
    std::vector<std::string> names;
    TVtFindData found;
    if (Cache.TempFolder().empty() || !VtFindFirst(Cache.TempFolder() + "/*", found)) return names;
    do
      if (found.Name != "." && found.Name != "..") names.push_back(found.Name);
    while (VtFindNext(found));
    VtFindClose(found);
    return names;
  }
  static int Mode(const std::string& APath)
  {
    struct stat st {};
    return ::lstat(APath.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }

  TTestFolder Folder;
  TTestStreamStore Store{Folder.Path()};
  TVfsFileCache Cache;
};

TEST_F(TVfsFileCacheTest, EmptyContentIsHeldInMemoryAndReadsAsEmpty)
{
  const IVfsEntryExRef entry = Put("empty.txt", "");
  const std::shared_ptr<TStream> stream = ReadStream(entry.get());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), 0);
  char byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  EXPECT_TRUE(Cache.IsCached(entry.get()));
  EXPECT_EQ(Cache.MemoryBytes(), 0);
  EXPECT_EQ(Cache.FileBytes(), 0);
  EXPECT_EQ(Cache.TempFolder(), "") << "no temporary file for an empty content";
}

TEST_F(TVfsFileCacheTest, LargeContentLivesInAPrivateTemporaryFileWithTheEntrysExtension)
{
  std::string data(100000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  const IVfsEntryExRef entry = Put("big.dat", data);

  const std::string name = ReadFile(entry.get());
  ASSERT_FALSE(name.empty());
  EXPECT_THAT(name, testing::EndsWith(".dat"));
  EXPECT_THAT(name, testing::StartsWith(Cache.TempFolder() + "/" + STempFilePrefix() + "_"));
  EXPECT_EQ(ReadTestFile(name), data);
  EXPECT_EQ(Mode(name), 0600);
  EXPECT_EQ(Mode(Cache.TempFolder()), 0700);
  EXPECT_EQ(Cache.MemoryBytes(), 0) << "large content is not kept in memory";
  EXPECT_EQ(Cache.FileBytes(), 100000);

  // A stream request is served from the same file without a second fetch.
  const std::shared_ptr<TStream> stream = ReadStream(entry.get());
  ASSERT_TRUE(stream);
  EXPECT_EQ(Content(*stream), data);
  EXPECT_THAT([&] { stream->WriteBuffer("x", 1); },
              testing::ThrowsMessage<EStreamError>(testing::HasSubstr("read-only stream")));
  EXPECT_EQ(Store.Resource->GetStreamCalls, 1);
  Cache.CacheReadComplete(entry.get());
}

// Records the filling states it is told (connection threads).
struct TVfsFillProbe {
  std::mutex Lock;
  std::vector<TVfsCacheFillState> States;
  void Filling(void*, IVfsEntry*, TVfsCacheFillState AState)
  {
    std::lock_guard lock(Lock);
    States.push_back(AState);
  }
};

TEST_F(TVfsFileCacheTest, TwoRequestsForAnUncachedEntryShareOneFill)
{
  const IVfsEntryExRef entry = Put("shared.txt", "shared content");
  Store.Resource->HoldGetStream = true;
  TVfsFillProbe probe;
  TJobContext* context = NewContext();
  TVfsGetCachedStreamJob* first = Cache.GetReadStream(context, entry.get(), VtMethod<&TVfsFillProbe::Filling>(&probe));
  context->Run();
  TVfsGetCachedStreamJob* second = RequestStream(entry.get());
  // The fill starts from the main loop.
  ASSERT_TRUE(RunUntil([&] { return Store.Resource->Holding.IsOpen(); }));
  RunFor(50);
  EXPECT_FALSE(first->IsCompleted());
  EXPECT_FALSE(second->IsCompleted());
  Store.Resource->Release.Open();

  ASSERT_TRUE(first->WaitFor());
  ASSERT_TRUE(second->WaitFor());
  EXPECT_EQ(Content(*first->TakeStream()), "shared content");
  EXPECT_EQ(Content(*second->TakeStream()), "shared content");
  EXPECT_EQ(Store.Resource->GetStreamCalls, 1);
  int fills = 0;
  for (const auto& context : Contexts)
    for (int i = 0; i < context->JobCount(); ++i) fills += dynamic_cast<TVfsFillCacheJob*>(context->Jobs(i)) != nullptr;
  EXPECT_EQ(fills, 1);
  EXPECT_THAT(probe.States, testing::ElementsAre(cfsStarted, cfsFinished));
}

TEST_F(TVfsFileCacheTest, AnOpenStreamStaysReadableWhenTheEntryIsInvalidated)
{
  // In memory and in a file.
  for (const std::size_t size : {std::size_t{1000}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    const std::string data(size, 'q');
    const IVfsEntryExRef entry = Put("open" + std::to_string(size) + ".bin", data);
    std::shared_ptr<TStream> stream = ReadStream(entry.get());
    ASSERT_TRUE(stream);
    std::string head(size / 2, '\0');
    stream->ReadBuffer(head.data(), static_cast<std::int64_t>(head.size()));

    Cache.InvalidateCache(entry.get());
    EXPECT_FALSE(Cache.IsCached(entry.get()));
    EXPECT_EQ(Cache.MemoryBytes() + Cache.FileBytes(), 0) << "stale content is not counted";
    std::string tail(size - head.size(), '\0');
    stream->ReadBuffer(tail.data(), static_cast<std::int64_t>(tail.size()));
    EXPECT_EQ(head + tail, data);

    stream.reset();
    Cache.FlushDeletes();
    EXPECT_THAT(TempFiles(), testing::IsEmpty()) << "an old file goes with its last reader";
    // The next request fetches afresh.
    const int before = Store.Resource->GetStreamCalls;
    EXPECT_EQ(Content(*ReadStream(entry.get())), data);
    EXPECT_EQ(Store.Resource->GetStreamCalls, before + 1);
    Cache.InvalidateCache();
  }
}

// 512 contents of 40 KiB (20 MiB), each requested once in order and then left
// unreferenced: the least recently requested lose their memory copies until
// at most 16 MiB remain; a held item stays, whatever its age.
TEST_F(TVfsFileCacheTest, EvictionDropsTheLeastRecentlyRequestedAndKeepsHeldItems)
{
  constexpr int Count = 512;
  constexpr std::int64_t Size = 40960;
  std::vector<IVfsEntryExRef> entries;
  for (int i = 0; i < Count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    WriteTestFile(Folder.File(name), std::string(Size, static_cast<char>('a' + i % 26)));
  }
  Store.Load(Store.Root.get());
  for (int i = 0; i < Count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    entries.push_back(Store.Find(name));
  }
  Cache.AddRefCache(entries[0].get());
  for (const IVfsEntryExRef& entry : entries) ASSERT_TRUE(ReadStream(entry.get()));

  // 409 contents fit into 16 MiB: the held first one and the 408 latest.
  EXPECT_LE(Cache.MemoryBytes(), TVfsFileCache::MemoryLimit);
  EXPECT_EQ(Cache.MemoryBytes(), 409 * Size);
  EXPECT_TRUE(Cache.IsCached(entries[0].get()));
  for (int i = 1; i <= 103; ++i) EXPECT_FALSE(Cache.IsCached(entries[i].get())) << i;
  for (int i = 104; i < Count; ++i) EXPECT_TRUE(Cache.IsCached(entries[i].get())) << i;
  Cache.ReleaseCache(entries[0].get());

  // Held items are kept even though the limit stays exceeded.
  for (const IVfsEntryExRef& entry : entries) Cache.AddRefCache(entry.get());
  for (int i = 0; i <= 103; ++i) ASSERT_TRUE(ReadStream(entries[i].get()));
  EXPECT_EQ(Cache.MemoryBytes(), Count * Size);
  for (const IVfsEntryExRef& entry : entries) EXPECT_TRUE(Cache.IsCached(entry.get()));
  for (const IVfsEntryExRef& entry : entries) Cache.ReleaseCache(entry.get());
  EXPECT_EQ(Cache.MemoryBytes(), 409 * Size);
}

TEST_F(TVfsFileCacheTest, TemporaryNamesCountInBase37)
{
  const IVfsEntryExRef entry = Put("n.txt", "n");
  std::vector<std::string> names;
  for (int i = 0; i < 37; ++i) names.push_back(Cache.GetTempFileName(entry.get()));
  const std::string stem = Cache.TempFolder() + "/" + STempFilePrefix() + "_";
  EXPECT_EQ(names[0], stem + "1.txt");
  EXPECT_EQ(names[9], stem + "A.txt");
  EXPECT_EQ(names[35], stem + "_.txt");
  EXPECT_EQ(names[36], stem + "10.txt");
  for (const std::string& name : names) EXPECT_EQ(Mode(name), 0600) << name;
}

TEST_F(TVfsFileCacheTest, AFailedFillCachesNothingAndTheNextRequestFetchesAgain)
{
  const std::string data(100000, 'f');
  const IVfsEntryExRef entry = Put("bad.bin", data);
  // Past the switch to a file, so a partial temporary file exists.
  Store.Resource->FailGetStream = true;
  Store.Resource->FailAfterBytes = 70000;
  TVfsGetCachedStreamJob* job = RequestStream(entry.get());
  job->WaitFor();
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_EQ(job->GetErrorString(), "Unable to retrieve stream://test/bad.bin: Connection lost");
  EXPECT_FALSE(job->TakeStream());
  EXPECT_FALSE(Cache.IsCached(entry.get()));
  EXPECT_EQ(Cache.MemoryBytes() + Cache.FileBytes(), 0);
  Cache.FlushDeletes();
  EXPECT_FALSE(Cache.TempFolder().empty());
  EXPECT_THAT(TempFiles(), testing::IsEmpty()) << "the partial file is deleted";

  Store.Resource->FailGetStream = false;
  EXPECT_EQ(Content(*ReadStream(entry.get())), data);
  EXPECT_EQ(Store.Resource->GetStreamCalls, 2);
}

TEST_F(TVfsFileCacheTest, AFileRequestWritesMemoryContentToAFileAndRefetchesAVanishedOne)
{
  const IVfsEntryExRef entry = Put("small.txt", "small content");
  ASSERT_TRUE(ReadStream(entry.get()));
  EXPECT_EQ(Cache.MemoryBytes(), 13);

  const std::string name = ReadFile(entry.get());
  EXPECT_EQ(ReadTestFile(name), "small content");
  EXPECT_EQ(Cache.FileBytes(), 13);
  EXPECT_EQ(Cache.MemoryBytes(), 0) << "no reader of the memory copy: it is dropped";
  EXPECT_EQ(Store.Resource->GetStreamCalls, 1);
  Cache.CacheReadComplete(entry.get());

  // The system may clean temporary folders behind the cache's back.
  ASSERT_EQ(::unlink(name.c_str()), 0);
  const std::string again = ReadFile(entry.get());
  EXPECT_EQ(ReadTestFile(again), "small content");
  EXPECT_EQ(Store.Resource->GetStreamCalls, 2);
  Cache.CacheReadComplete(entry.get());
}

TEST_F(TVfsFileCacheTest, ASynchronousFillServesLaterRequests)
{
  const IVfsEntryExRef entry = Put("sync.txt", "fetched inline");
  Cache.SynchronousFillCache(nullptr, nullptr, entry.get());
  EXPECT_TRUE(Cache.IsCached(entry.get()));
  EXPECT_EQ(Content(*ReadStream(entry.get())), "fetched inline");
  EXPECT_EQ(Store.Resource->GetStreamCalls, 1);
}

TEST_F(TVfsFileCacheTest, TheManagersCacheDropsAnEntryWhoseContentChanged)
{
  TVfsFileCache& cache = VfsManager()->FileCache();
  const IVfsEntryExRef entry = Put("changing.txt", "before");
  TJobContext* context = NewContext();
  TVfsGetCachedStreamJob* job = cache.GetReadStream(context, entry.get());
  context->Run();
  ASSERT_TRUE(job->WaitFor());
  job->TakeStream().reset();
  EXPECT_TRUE(cache.IsCached(entry.get()));

  entry->BeginUpdate();
  entry->ContentChanged();
  entry->EndUpdate();
  EXPECT_FALSE(cache.IsCached(entry.get()));
  cache.InvalidateCache();
}

// Contents whose buffer would reach 64 KiB go to a file; the cache's folder
// goes with the cache.
TEST_F(TVfsFileCacheTest, WriteStreamsSwitchToAFileAt64KiBAndTheFolderGoesWithTheCache)
{
  const IVfsEntryExRef entry = Put("w.bin", "");
  std::string folder;
  {
    TVfsFileCache cache;
    const struct {
      std::size_t Size;
      bool InMemory;
    } cases[] = {{57344, true}, {57345, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Size);
      std::unique_ptr<TVfsCacheWriteStream> stream = cache.GetWriteStream(entry.get());
      const std::string data(c.Size, 'w');
      stream->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
      EXPECT_EQ(stream->InMemory(), c.InMemory);
      EXPECT_EQ(stream->Size(), static_cast<std::int64_t>(c.Size));
      stream.reset();
      EXPECT_EQ(cache.MemoryBytes(), c.InMemory ? static_cast<std::int64_t>(c.Size) : 0);
      EXPECT_EQ(cache.FileBytes(), c.InMemory ? 0 : static_cast<std::int64_t>(c.Size));
    }
    folder = cache.TempFolder();
    EXPECT_TRUE(VtDirExists(folder));
  }
  EXPECT_FALSE(VtDirExists(folder));
}

TEST_F(TVfsFileCacheTest, ARequestFromAPrioritizingContextLiftsTheRunningFill)
{
  const IVfsEntryExRef entry = Put("urgent.txt", "urgent");
  Store.Resource->HoldGetStream = true;
  TVfsGetCachedStreamJob* first = RequestStream(entry.get());
  ASSERT_TRUE(RunUntil([&] { return Store.Resource->Holding.IsOpen(); }));
  TVfsFillCacheJob* fill = nullptr;
  for (int i = 0; i < Contexts[0]->JobCount(); ++i)
    if (auto* job = dynamic_cast<TVfsFillCacheJob*>(Contexts[0]->Jobs(i))) fill = job;
  ASSERT_TRUE(fill);
  EXPECT_FALSE(fill->Priority().empty());

  TJobContext* urgent = NewContext();
  urgent->PrioritizeCacheFills = true;
  TVfsGetCachedStreamJob* second = Cache.GetReadStream(urgent, entry.get());
  urgent->Run();
  EXPECT_TRUE(fill->Priority().empty()) << "the empty priority runs ahead of every other";
  Store.Resource->Release.Open();
  ASSERT_TRUE(first->WaitFor());
  ASSERT_TRUE(second->WaitFor());
  EXPECT_EQ(Content(*second->TakeStream()), "urgent");
}

// A store that lists and spells names and delivers no content.
class TVfsNoContentResource : public TVfsResource {
public:
  static constexpr TVfsResourceOperations DeclaredOperations{};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override { return {}; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const IVfsEntryRef parent = AEntry->Parent();
    return parent ? "nocontent:/" + AEntry->Name() : "nocontent:";
  }
};
static_assert(VfsOverriddenOperations<TVfsNoContentResource>() == TVfsNoContentResource::DeclaredOperations);

TEST_F(TVfsFileCacheTest, AStoreWithoutContentAccessFailsTheFill)
{
  auto resource = std::make_unique<TVfsNoContentResource>();
  TVfsNoContentResource* store = resource.get();
  const TVfsRef<TVfsEntry> root = TVfsEntry::CreateRoot(std::move(resource), "nocontent:");
  TTestVfsTree::Load(root.get(), {{"x.txt"}});
  const IVfsEntryExRef entry = TTestVfsTree::Child(root.get(), "x.txt");
  TVfsGetCachedStreamJob* job = RequestStream(entry.get());
  job->WaitFor();
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_EQ(job->GetErrorString(), "Unable to retrieve nocontent:/x.txt: Content of nocontent:/x.txt is not available");
  EXPECT_FALSE(Cache.IsCached(entry.get()));
  for (auto& context : Contexts) context->WaitFor();
  Contexts.clear();
  store->CloseAllConnections();
  root->DestroyRoot();
}
