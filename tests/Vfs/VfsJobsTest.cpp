#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsTestSupport.h"
#include "VtCRC.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsResource.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

// A store at "disk://t" over a real folder: it lists folders and reads
// files, resolves only its root by itself, and a load can be held at a gate
// or made to fail.
class TVfsDiskListingResource : public TVfsResource {
public:
  static constexpr const char* RootSpec = "disk://t";
  explicit TVfsDiskListingResource(std::string ARoot) : FRoot(std::move(ARoot)) {}

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry, vroGetStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override { return {vrfIsLocalDisk, vrfCaseSensitive}; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const IVfsEntryRef parent = AEntry->Parent();
    return parent ? parent->Spec() + "/" + AEntry->Name() : RootSpec;
  }
  std::string GetLocalSpec(IVfsEntry* AEntry) override
  {
    return FRoot + AEntry->Spec().substr(std::string_view(RootSpec).size());
  }
  IVfsEntryExRef GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& APath,
                          std::string& ARemaining) override
  {
    {
      std::lock_guard lock(AskedLock);
      Asked.push_back(APath);
    }
    ARemaining.clear();
    if (APath != RootSpec) throw EResourceError("Not resolved here");
    return AEntry;
  }
  void GetStream(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, TStream* AStream) override
  {
    if (FailReads) {
      AStream->WriteBuffer("part", 4);
      throw EResourceError("Connection lost");
    }
    const std::string data = ReadTestFile(AEntry->LocalSpec());
    AStream->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  }
  void LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx* AFolder, bool& ARecursive) override
  {
    ARecursive = false;
    ++Loads;
    if (Hold) {
      Holding.Open();
      Release.Wait();
    }
    if (Fail) throw EResourceError("Permission denied");
    AFolder->BeginLoad();
    for (const auto& item : std::filesystem::directory_iterator(AFolder->LocalSpec())) {
      const bool dir = item.is_directory();
      const IVfsEntryExRef child = AFolder->GetChild(item.path().filename().string(), dir ? etDir : etFile, true);
      if (!dir) child->SetSize(static_cast<std::int64_t>(item.file_size()));
      child->EndUpdate();
    }
    AFolder->EndLoad();
  }

  std::mutex AskedLock;
  std::vector<std::string> Asked;
  std::atomic<int> Loads{0};
  std::atomic<bool> Hold{false};
  std::atomic<bool> Fail{false};
  std::atomic<bool> FailReads{false};
  TTestGate Holding;
  TTestGate Release;

private:
  std::string FRoot;
};
static_assert(VfsOverriddenOperations<TVfsDiskListingResource>() == TVfsDiskListingResource::DeclaredOperations);

class TVfsJobsTest : public TJobsTest {
protected:
  TVfsJobsTest()
  {
    auto resource = std::make_unique<TVfsDiskListingResource>(Folder.Path().substr(0, Folder.Path().size() - 1));
    Resource = resource.get();
    Root = TVfsEntry::CreateRoot(std::move(resource), "root");
  }
  ~TVfsJobsTest() override
  {
    Resource->Release.Open();
    for (auto& context : Contexts) context->WaitFor();
    // No connection thread may outlive the resource.
    Resource->CloseAllConnections();
    Root->DestroyRoot();
  }

  // The names an enumerator hands out from where it stands.
  static std::vector<std::string> Names(IVfsEnumEntriesEx* AEnum)
  {
    std::vector<std::string> names;
    IVfsEntryExRef child;
    while (AEnum->Next(child)) names.push_back(child->Name());
    return names;
  }
  // Enumerates AFolder in a context of its own and waits.
  IVfsEnumEntriesExRef Enumerate(IVfsEntryEx* AFolder)
  {
    TJobContext* context = NewContext();
    TJob* job = AFolder->EnumChildren(context, false);
    context->Run();
    EXPECT_TRUE(context->WaitFor());
    return VfsEnumJobResult(job);
  }
  void Refresh(IVfsEntryEx* AFolder, bool ARecursive, TDateTime ASince)
  {
    TJobContext* context = NewContext();
    AFolder->Refresh(context, ARecursive, ASince);
    context->Run();
    EXPECT_TRUE(context->WaitFor());
  }

  TTestFolder Folder;
  TVfsDiskListingResource* Resource;
  TVfsRef<TVfsEntry> Root;
};

TEST_F(TVfsJobsTest, TwoEnumerationsOfAnUnloadedFolderWaitForOneLoad)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  WriteTestFile(Folder.File("b.txt"), "b");
  Resource->Hold = true;
  TJobContext* first = NewContext();
  TJobContext* second = NewContext();
  TJob* one = Root->EnumChildren(first, false);
  TJob* two = Root->EnumChildren(second, false);
  first->Run();
  second->Run();
  ASSERT_TRUE(RunUntil([&] { return Resource->Holding.IsOpen(); }));
  RunFor(50);
  EXPECT_FALSE(one->IsCompleted());
  EXPECT_FALSE(two->IsCompleted());
  Resource->Release.Open();
  ASSERT_TRUE(first->WaitFor());
  ASSERT_TRUE(second->WaitFor());

  EXPECT_EQ(Resource->Loads, 1);
  EXPECT_THAT(Names(VfsEnumJobResult(one).get()), testing::ElementsAre("a.txt", "b.txt"));
  EXPECT_THAT(Names(VfsEnumJobResult(two).get()), testing::ElementsAre("a.txt", "b.txt"));
  // Loaded now: the answer is there at once, without another load.
  TJob* again = Root->EnumChildren(NewContext(), false);
  EXPECT_EQ(again->Status(), jsSuccess);
  EXPECT_THAT(Names(VfsEnumJobResult(again).get()), testing::ElementsAre("a.txt", "b.txt"));
  EXPECT_EQ(Resource->Loads, 1);
}

TEST_F(TVfsJobsTest, AnEnumeratorKeepsItsSnapshotWhileFindSeesTheReloadedList)
{
  WriteTestFile(Folder.File("a"), "");
  WriteTestFile(Folder.File("b"), "");
  const IVfsEnumEntriesExRef before = Enumerate(Root.get());
  ASSERT_TRUE(before);
  IVfsEntryExRef first;
  ASSERT_TRUE(before->Next(first));  // takes the snapshot
  EXPECT_EQ(first->Name(), "a");

  std::filesystem::remove(Folder.File("a"));
  WriteTestFile(Folder.File("c"), "");
  Refresh(Root.get(), false, 0);
  EXPECT_EQ(Resource->Loads, 2);

  EXPECT_THAT(Names(before.get()), testing::ElementsAre("b"));
  before->Reset();
  EXPECT_THAT(Names(before.get()), testing::ElementsAre("a", "b"));
  IVfsEntryExRef found;
  EXPECT_TRUE(before->Find("c", found, false));
  EXPECT_EQ(found->Name(), "c");
  EXPECT_FALSE(before->Find("a", found, false));
  EXPECT_FALSE(found);
  EXPECT_THAT(Names(Enumerate(Root.get()).get()), testing::ElementsAre("b", "c"));
}

TEST_F(TVfsJobsTest, RefreshReloadsOnlyWhatWasLoadedBeforeSince)
{
  std::filesystem::create_directory(Folder.File("loaded"));
  std::filesystem::create_directory(Folder.File("unloaded"));
  WriteTestFile(Folder.File("loaded/x"), "");
  // Never loaded: left to its first enumeration.
  Refresh(Root.get(), false, 0);
  EXPECT_EQ(Resource->Loads, 0);

  Enumerate(Root.get());
  const IVfsEntryExRef loaded = TTestVfsTree::Child(Root.get(), "loaded");
  ASSERT_TRUE(loaded);
  Enumerate(loaded.get());
  ASSERT_EQ(Resource->Loads, 2);

  // Loaded after the time asked about: nothing to do.
  const TDateTime before = Root->ContainerData()->LoadTime - 1.0 / 86400;
  Refresh(Root.get(), true, before);
  EXPECT_EQ(Resource->Loads, 2);
  // Loaded before it, or always: the folder and, recursive, its loaded
  // subfolder are listed again; the unloaded one stays unloaded.
  WriteTestFile(Folder.File("loaded/y"), "");
  Refresh(Root.get(), true, VtNow() + 1.0 / 86400);
  RunUntil([&] { return Resource->Loads == 4; }, 2000);
  EXPECT_EQ(Resource->Loads, 4);
  EXPECT_TRUE(TTestVfsTree::Child(loaded.get(), "y"));
  EXPECT_FALSE(TTestVfsTree::Child(Root.get(), "unloaded")->IsLoaded());
  Refresh(Root.get(), false, 0);
  EXPECT_EQ(Resource->Loads, 5);
}

TEST_F(TVfsJobsTest, AFailedLoadFailsTheEnumerationAndKeepsTheChildren)
{
  WriteTestFile(Folder.File("kept"), "");
  Enumerate(Root.get());
  Resource->Fail = true;
  TJobContext* context = NewContext();
  TJob* job = Root->EnumChildren(context, false);
  TJob* refresh = Root->Refresh(context, false, 0);
  context->Run();
  context->WaitFor();
  // The enumeration answered at once from the loaded list; the refresh failed.
  EXPECT_EQ(job->Status(), jsSuccess);
  EXPECT_EQ(refresh->Status(), jsError);
  EXPECT_TRUE(TTestVfsTree::Child(Root.get(), "kept"));

  std::filesystem::create_directory(Folder.File("sub"));
  Resource->Fail = false;
  Refresh(Root.get(), false, 0);
  const IVfsEntryExRef sub = TTestVfsTree::Child(Root.get(), "sub");
  ASSERT_TRUE(sub);
  Resource->Fail = true;
  context = NewContext(true);
  job = sub->EnumChildren(context, false);
  context->Run();
  context->WaitFor();
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_EQ(job->ErrorMessage(), "Permission denied");
  EXPECT_FALSE(VfsEnumJobResult(job));
  // Reported once, by the load, naming the folder.
  EXPECT_THAT(LogTexts(), testing::ElementsAre("Unable to load disk://t/sub: Permission denied"));
}

TEST_F(TVfsJobsTest, CRC32OfAFileIsStoredOnTheEntry)
{
  const struct {
    const char* Content;
    std::uint32_t CRC;
  } cases[] = {{"abc", 0x352441C2}, {"", 0}, {"The quick brown fox jumps over the lazy dog", 0x414FA339}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "f" + std::to_string(n++);
    WriteTestFile(Folder.File(name), c.Content);
  }
  // Bigger than one block.
  std::string big(40000, 'x');
  WriteTestFile(Folder.File("big"), big);
  Enumerate(Root.get());

  TJobContext* context = NewContext();
  for (int i = 0; i < n; ++i)
    context->MakeJob<TVfsGetCRC32Job>(TTestVfsTree::Child(Root.get(), "f" + std::to_string(i)).get())->Run();
  const IVfsEntryExRef bigEntry = TTestVfsTree::Child(Root.get(), "big");
  context->MakeJob<TVfsGetCRC32Job>(bigEntry.get())->Run();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  for (int i = 0; i < n; ++i) {
    std::uint32_t crc = 1;
    EXPECT_EQ(TTestVfsTree::Child(Root.get(), "f" + std::to_string(i))->GetCRC32(crc), gaValid);
    EXPECT_EQ(crc, cases[i].CRC) << cases[i].Content;
  }
  std::uint32_t crc = 0;
  EXPECT_EQ(bigEntry->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, CRC32Bit(big));

  // A file gone before its content was read.
  WriteTestFile(Folder.File("gone"), "x");
  Refresh(Root.get(), false, 0);
  const IVfsEntryExRef gone = TTestVfsTree::Child(Root.get(), "gone");
  std::filesystem::remove(Folder.File("gone"));
  context = NewContext();
  TJob* job = context->MakeJob<TVfsGetCRC32Job>(gone.get());
  job->Run();
  context->Run();
  context->WaitFor();
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_EQ(gone->GetCRC32(crc), gaError);
}

// Which thread posted the last notice of each entry.
class TVfsNoticeThreads : public IVfsChangeSink {
public:
  TVfsNoticeThreads() { VfsManager()->SetChangeSink(this); }
  ~TVfsNoticeThreads() { VfsManager()->SetChangeSink(nullptr); }
  TVfsNoticeThreads(const TVfsNoticeThreads&) = delete;
  TVfsNoticeThreads& operator=(const TVfsNoticeThreads&) = delete;

  void AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType) override
  {
    std::lock_guard lock(Lock);
    Threads[AEntry->Name()] = std::this_thread::get_id();
  }
  std::mutex Lock;
  std::map<std::string, std::thread::id> Threads;
};

TEST_F(TVfsJobsTest, AContextComputesOneCRC32AtATimeOnOneWorker)
{
  const int count = 8;
  for (int i = 0; i < count; ++i) WriteTestFile(Folder.File("c" + std::to_string(i)), std::string(300000, 'a' + i));
  Enumerate(Root.get());
  std::vector<IVfsEntryExRef> entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back(TTestVfsTree::Child(Root.get(), "c" + std::to_string(i)));
    entries.back()->SetCRC32(1);  // so that the sum computed is a change, posted by the thread that computed it
  }
  TVfsNoticeThreads threads;
  TJobContext* context = NewContext();
  for (const IVfsEntryExRef& entry : entries) context->MakeJob<TVfsGetCRC32Job>(entry.get())->Run();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // The sums of one context follow one another on one worker.
  std::set<std::thread::id> used;
  for (int i = 0; i < count; ++i) {
    std::uint32_t crc = 0;
    EXPECT_EQ(entries[i]->GetCRC32(crc), gaValid);
    EXPECT_EQ(crc, CRC32Bit(std::string(300000, 'a' + i)));
    const std::string name = entries[i]->Name();  // the entry lock is never taken under the recorder's
    std::lock_guard lock(threads.Lock);
    ASSERT_TRUE(threads.Threads.contains(name));
    used.insert(threads.Threads[name]);
  }
  EXPECT_EQ(used.size(), 1u);
  EXPECT_FALSE(used.contains(std::this_thread::get_id()));
}

// Zeros of a given length; its owner hears of every read.
class TVfsReadProbeStream : public TStream {
public:
  explicit TVfsReadProbeStream(std::int64_t ASize) : FSize(ASize) {}
  std::function<void()> OnRead;

  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    Count = std::min(Count, FSize - FPos);
    std::memset(Buffer, 0, static_cast<std::size_t>(Count));
    FPos += Count;
    if (OnRead) OnRead();
    return Count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    FPos = (Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FSize) + Offset;
    return FPos;
  }
  void SetSize(std::int64_t) override {}

private:
  std::int64_t FSize;
  std::int64_t FPos = 0;
};

TEST_F(TVfsJobsTest, ACancelledCRC32LeavesTheEntryUnset)
{
  WriteTestFile(Folder.File("f"), "not summed yet");
  Enumerate(Root.get());
  const IVfsEntryExRef entry = TTestVfsTree::Child(Root.get(), "f");
  TJob* job = NewContext()->MakeJob<TSimpleJob>();
  TVfsReadProbeStream stream(5 * 16384);
  int reads = 0;
  stream.OnRead = [&] {
    if (++reads == 2) job->Cancel();
  };
  VfsCalcCRC32(job, entry.get(), &stream);
  std::uint32_t crc = 0;
  EXPECT_EQ(entry->GetCRC32(crc), gaNotAvailable);
  // It stopped after the block it was reading.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(job->ProgressPosition(), 2 * 16384);

  // A job left alone stores the sum.
  TJob* whole = NewContext()->MakeJob<TSimpleJob>();
  TVfsReadProbeStream zeros(5 * 16384);
  EXPECT_EQ(VfsCalcCRC32(whole, entry.get(), &zeros), CRC32Bit(std::string(5 * 16384, '\0')));
  EXPECT_EQ(entry->GetCRC32(crc), gaValid);
  job->Completed();
  whole->Completed();
}

TEST_F(TVfsJobsTest, GetFileWritesTheStreamToANewFileThatTakesTheNameWhenComplete)
{
  WriteTestFile(Folder.File("a.txt"), "content");
  std::filesystem::create_directory(Folder.File("out"));
  const std::string target = Folder.File("out/copy.txt");
  WriteTestFile(target, "old");
  Enumerate(Root.get());
  const IVfsEntryExRef entry = TTestVfsTree::Child(Root.get(), "a.txt");
  auto download = [&] {
    TJobContext* context = NewContext();
    TJob* job = context->MakeJob<TVfsGetFileJob>(entry.get(), target);
    job->Run();
    context->Run();
    context->WaitFor();
    return job->Status() == jsSuccess ? std::string("ok") : job->ErrorMessage();
  };
  auto folderNames = [&] {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Folder.File("out")))
      names.push_back(item.path().filename().string());
    return names;
  };

  EXPECT_EQ(download(), "ok");
  EXPECT_EQ(ReadTestFile(target), "content");
  EXPECT_THAT(folderNames(), testing::ElementsAre("copy.txt"));
  // A read that breaks off leaves the file as it was and nothing beside it.
  WriteTestFile(target, "old");
  Resource->FailReads = true;
  EXPECT_EQ(download(), "Connection lost");
  EXPECT_EQ(ReadTestFile(target), "old");
  EXPECT_THAT(folderNames(), testing::ElementsAre("copy.txt"));
}

class TVfsGetEntryJobTest : public TVfsJobsTest {
protected:
  TVfsGetEntryJobTest()
  {
    VfsSetResolutionHooks(
        [this](std::string& ASpec) -> IVfsEntryExRef {
          if (ASpec.starts_with("bad:")) throw EResourceError("Unknown scheme");
          return ASpec.starts_with(TVfsDiskListingResource::RootSpec) ? IVfsEntryExRef(Root.get()) : nullptr;
        },
        [this](IVfsEntryEx* AEntry, const std::string& AName) { Opened.push_back(AEntry->Name() + " as " + AName); });
  }
  ~TVfsGetEntryJobTest() override { VfsSetResolutionHooks(nullptr, nullptr); }

  struct TOutcome {
    std::string Name;  // "(nil)" when nothing was found
    std::string Error;
  };
  TOutcome Resolve(const std::string& ASpec, const std::string& AArchiveName = {})
  {
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TVfsGetEntryJob>(ASpec, AArchiveName);
    job->Run();
    context->Run();
    context->WaitFor();
    if (job->Status() != jsSuccess) return {"", job->GetErrorString()};
    const IVfsEntryExRef entry = job->Entry();
    return {entry ? entry->Name() : "(nil)", ""};
  }
  std::vector<std::string> TakeAsked()
  {
    std::lock_guard lock(Resource->AskedLock);
    return std::exchange(Resource->Asked, {});
  }

  std::vector<std::string> Opened;
};

TEST_F(TVfsGetEntryJobTest, TheStoreIsAskedForShorterPrefixesAndTheRestIsWalkedInFreshListings)
{
  std::filesystem::create_directory(Folder.File("sub"));
  WriteTestFile(Folder.File("sub/x.txt"), "x");
  WriteTestFile(Folder.File("a.txt"), "a");
  const struct {
    std::string Spec;
    std::string Name;
    std::string Error;
  } cases[] = {
      {"disk://t", "root", ""},
      {"disk://t/sub/x.txt", "x.txt", ""},
      {"disk://t/sub/missing/more", "(nil)", ""},
      {"disk://t/a.txt/below", "", "Unable to load disk://t/a.txt/below: No such file or directory"},
      {"elsewhere/x", "(nil)", ""},
      {"bad:x", "", "Unable to load bad:x: Unknown scheme"},
  };
  for (const auto& c : cases) {
    const TOutcome outcome = Resolve(c.Spec);
    EXPECT_EQ(outcome.Name, c.Name) << c.Spec;
    EXPECT_EQ(outcome.Error, c.Error) << c.Spec;
  }
  TakeAsked();
  EXPECT_EQ(Resolve("disk://t/sub/x.txt").Name, "x.txt");
  EXPECT_THAT(TakeAsked(), testing::ElementsAre("disk://t/sub/x.txt", "disk://t/sub", "disk://t"));

  // Names below what the store resolved are looked up in a new listing.
  WriteTestFile(Folder.File("sub/late.txt"), "");
  EXPECT_EQ(Resolve("disk://t/sub/late.txt").Name, "late.txt");
  // The entry found is offered as an archive under the name given.
  EXPECT_EQ(Resolve("disk://t/a.txt", "a.zip").Name, "a.txt");
  EXPECT_THAT(Opened, testing::ElementsAre("a.txt as a.zip"));
}

class TVfsLocalJobsTest : public TJobsTest {
protected:
  IVfsEntryExRef Resolve(const std::string& ASpec, std::string* AError = nullptr)
  {
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TVfsGetEntryJob>(ASpec);
    job->Run();
    context->Run();
    context->WaitFor();
    if (AError) *AError = job->Status() == jsSuccess ? "" : job->GetErrorString();
    return job->Entry();
  }
  static bool RunAndWaitLocal(TJobContext* AContext)
  {
    AContext->Run();
    return AContext->WaitFor();
  }

  TTestFolder Folder;
};

TEST_F(TVfsLocalJobsTest, LocalFilesResolveAndSumThroughTheManager)
{
  std::filesystem::create_directory(Folder.File("sub"));
  WriteTestFile(Folder.File("sub/abc.txt"), "abc");
  const IVfsEntryExRef file = Resolve(Folder.File("sub/abc.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Name(), "abc.txt");
  EXPECT_FALSE(Resolve(Folder.File("sub/no/such/name")));
  std::string error;
  EXPECT_FALSE(Resolve(Folder.File("sub/abc.txt/below"), &error));
  EXPECT_THAT(error, testing::HasSubstr("o such file or directory"));

  TJobContext* context = NewContext();
  context->MakeJob<TVfsGetCRC32Job>(file.get())->Run();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  std::uint32_t crc = 0;
  EXPECT_EQ(file->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0x352441C2u);

  // A store that copies files itself is asked for the whole file.
  context = NewContext();
  context->MakeJob<TVfsGetFileJob>(file.get(), Folder.File("copy.txt"))->Run();
  ASSERT_TRUE(RunAndWaitLocal(context));
  EXPECT_EQ(ReadTestFile(Folder.File("copy.txt")), "abc");

  // The folder lists through the shared load job.
  const IVfsEntryExRef sub = file->ParentEx();
  WriteTestFile(Folder.File("sub/new.txt"), "");
  context = NewContext();
  sub->Refresh(context, false, 0);
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  IVfsEntryExRef added;
  EXPECT_TRUE(sub->FindChild("new.txt", added, false));
}
