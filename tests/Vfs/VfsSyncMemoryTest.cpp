// The sync memory: the bytes written for one-sided, large and empty items,
// a round trip of two real folder trees, saves that fail (names the format
// cannot hold) keeping the old file, hostile files refused, GUIDs checked by
// every entry point, clearing, and "sync:" specs resolved through the
// manager.
#include "Dv/DvJobsTestSupport.h"
#include "DvVersion.h"
#include "TestFiles.h"
#include "VfsArchiveTestSupport.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsSyncMemory.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing::HasSubstr;

// The bytes of a memory file, spelled out.
struct TSyncMemoryBytes {
  // Every writer below appends here and returns the object itself, so a whole file can be spelled
  // as one chain that ends in .Data.
  std::string Data;
  TSyncMemoryBytes& Byte(std::uint8_t A)
  {
    Data += static_cast<char>(A);
    return *this;
  }
  TSyncMemoryBytes& Word(std::uint16_t A) { return Le(A, 2); }
  TSyncMemoryBytes& U32(std::uint32_t A) { return Le(A, 4); }
  TSyncMemoryBytes& I64(std::int64_t A) { return Le(static_cast<std::uint64_t>(A), 8); }
  TSyncMemoryBytes& Name(const std::string& A)
  {
    // The length takes one byte, so 255 is the longest name this can spell; 256 would wrap to 0
    // while the characters were still appended.
    Byte(static_cast<std::uint8_t>(A.size()));
    Data += A;
    return *this;
  }
  TSyncMemoryBytes& Le(std::uint64_t A, int ACount)
  {
    // Lowest byte first: Word(0x0102) appends 02 01, and I64(-5) appends FB followed by seven FF
    // bytes.
    for (int i = 0; i < ACount; ++i) Byte(static_cast<std::uint8_t>(A >> (8 * i)));
    return *this;
  }
};

// A sync root of the test's own, outside the manager.
struct TSyncMemoryRoot {
  explicit TSyncMemoryRoot(const std::string& AGuid)
  {
    // The spec names the left tree, yet this one resource serves both: left and right are children
    // of the same root.
    auto resource = std::make_unique<TVfsSyncMemoryResource>("sync:" + AGuid + ":left");
    // The plain pointer has to be taken before the move below, which hands the resource to the
    // root and leaves the unique_ptr null.
    Resource = resource.get();
    Root = TVfsEntry::CreateRoot(std::move(resource), "sync:" + AGuid);
  }
  ~TSyncMemoryRoot()
  {
    // Finalize runs while the root and its entries still exist. The Root reference itself is
    // released only after this body, when the members are destroyed.
    Resource->Finalize();
    Root->DestroyRoot();
  }
  // A copy would finalize the same resource and destroy the same root a second time.
  TSyncMemoryRoot(const TSyncMemoryRoot&) = delete;
  TSyncMemoryRoot& operator=(const TSyncMemoryRoot&) = delete;

  IVfsEntryExRef Tree(const char* AName) { return Root->GetChild(AName, etRoot, false); }
  // Loads from AData; "" on success, else the error.
  std::string Load(const std::string& AData)
  {
    TVtFixedMemoryStream stream(AData.data(), static_cast<std::int64_t>(AData.size()));
    try {
      // Reads from the given bytes instead of the file that belongs to the GUID, so a test can
      // feed in any content without touching the disk.
      Resource->LoadMemory(Root.get(), stream);
    } catch (const Exception& E) {
      return E.Message();
    }
    return "";
  }
  std::string Written()
  {
    TMemoryStream stream;
    Resource->WriteMemory(Root.get(), stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }

  TVfsSyncMemoryResource* Resource;
  TVfsRef<TVfsEntry> Root;
};

class TVfsSyncMemoryTest : public TVfsArchiveTestBase {
protected:
  TVfsSyncMemoryTest()
  {
    static std::once_flag registered;
    // gtest builds a new fixture object for each test, but the registration must happen once per
    // process, hence the static flag.
    std::call_once(registered, [] { VfsRegisterSyncMemory(*VfsManager()); });
    DvSetSettingsDir(Settings.Path());
  }
  // The body runs before the members are destroyed, so the settings directory is reset while the
  // Settings folder object still exists.
  ~TVfsSyncMemoryTest() override { DvSetSettingsDir({}); }

  // A GUID of its own for each call, so roots left open in the manager by one
  // test never meet another's.
  static std::string NewGuid()
  {
    static int counter = 0;
    char text[40];
    // The process number fills the digits above the lowest four and the counter counts up in those
    // four. With pid 5000, 5000 % 4096 = 904 = 0x388, so the first call ends in 000003880001. The
    // text is 38 characters plus the terminator and fits the 40 bytes.
    std::snprintf(text, sizeof text, "{5A1E0000-0000-4000-8000-%012X}", ++counter + getpid() % 4096 * 65536);
    return text;
  }

  // Creates the item in memory only. ASize is ignored for a folder, and a time left at 0 is later
  // written as no time at all, without its flag.
  static IVfsEntryExRef Add(IVfsEntryEx* AFolder, const std::string& AName, TVfsEntryType AType, std::int64_t ASize,
                            TVtTime ATime = 0)
  {
    const IVfsEntryExRef entry = AFolder->GetChild(AName, AType, false);
    if (AType != etDir) entry->SetSize(ASize);
    entry->SetLastModified(VtTimeToDateTime(ATime));
    return entry;
  }

  // Runs the lookup as a job and blocks until it is done; status and entry are read only after
  // WaitFor. On success AError is set to an empty string, so a caller can print it in either case.
  IVfsEntryExRef Resolve(const std::string& ASpec, std::string* AError = nullptr)
  {
    TJobContext* context = NewContext();
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, ASpec);
    context->Run();
    context->WaitFor();
    if (AError) *AError = job->Status() == jsSuccess ? "" : job->GetErrorString();
    return job->Entry();
  }

  // Built before the constructor body that uses its path. Each test has its own, which the checks
  // on the number of memory files and on a folder that does not exist rely on.
  TTestFolder Settings;
};

TEST_F(TVfsSyncMemoryTest, OneSidedLargeAndEmptyItemsWriteTheirBytesAndReadBack)
{
  const TVtTime time = VtEncodeDateTime(2024, 3, 9, 7, 5, 0, 0);
  const std::int64_t ft = VtTimeToFILETIME(time);
  // The 5 must be 64 bits wide before the shift, as 5 << 30 = 5368709120 does not fit an int.
  constexpr std::int64_t GiB5 = std::int64_t{5} << 30;
  const std::string guid = NewGuid();
  TSyncMemoryRoot memory(guid);
  const IVfsEntryExRef left = memory.Tree("left");
  const IVfsEntryExRef right = memory.Tree("right");
  // Only on the right, with a CRC: kind 2 + 16 * 2, right-side flags.
  Add(right.get(), "r.txt", etFile, 10, time)->SetCRC32(0xCAFEF00D);
  // 5 GiB on both sides: 64-bit, the equal size once.
  Add(left.get(), "big", etFile, GiB5, time);
  Add(right.get(), "big", etFile, GiB5, time);
  // 5 GiB and 6 GiB: both sizes.
  Add(left.get(), "big2", etFile, GiB5);
  // 1 << 30 still fits an int and is widened by the addition, giving 6 GiB.
  Add(right.get(), "big2", etFile, GiB5 + (1 << 30));
  // Empty on the left only: its size is written.
  Add(left.get(), "empty", etFile, 0);
  // A folder on both sides with a file on the left only inside.
  const IVfsEntryExRef dl = Add(left.get(), "d", etDir, 0);
  Add(right.get(), "d", etDir, 0);
  Add(dl.get(), "in", etFile, 3);

  // Items come sorted by name, not in the order they were added. The kind byte holds the type in
  // its upper half (2 file, 3 folder) and the sides in its lower half (1 left, 2 right, 3 both).
  // Flags: 0x0001 and 0x0002 left and right time, 0x0004 equal times, 0x0008 and 0x0010 left and
  // right size, 0x0020 equal sizes, 0x0040 64-bit sizes, 0x0080 and 0x0100 left and right CRC. An
  // equal value is written once, and 0xFF ends each folder's list and the whole listing.
  const std::string expected =
      TSyncMemoryBytes()
          .Byte(0x23).Name("big").Word(0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040).I64(ft).I64(GiB5)
          .Byte(0x23).Name("big2").Word(0x0008 | 0x0010 | 0x0040).I64(GiB5).I64(GiB5 + (1 << 30))
          .Byte(0x33).Name("d").Word(0)
            .Byte(0x21).Name("in").Word(0x0008).U32(3)
          .Byte(0xFF)
          // The CRC of an empty file is known without reading it.
          .Byte(0x21).Name("empty").Word(0x0008 | 0x0080).U32(0).U32(0)
          .Byte(0x22).Name("r.txt").Word(0x0002 | 0x0010 | 0x0100).I64(ft).U32(10).U32(0xCAFEF00D)
          .Byte(0xFF)
          .Data;
  EXPECT_EQ(memory.Written(), expected);

  // The right tree is passed, but the file must hold both sides: the entry only tells which sync
  // to save.
  memory.Resource->SaveMemory(right.get());
  const std::string file = SyncMemoryFileName(guid);
  EXPECT_EQ(ReadTestFile(file), expected);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the owner may read or write the file; the mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second root for the same GUID with entries of its own, so what is found below can only come
  // from the file.
  TSyncMemoryRoot loaded(guid);
  loaded.Resource->LoadMemory(loaded.Root.get());
  const IVfsEntryExRef l = loaded.Tree("left");
  const IVfsEntryExRef r = loaded.Tree("right");
  IVfsEntryExRef e;
  // An item present on one side only must get no entry at all in the other tree.
  EXPECT_FALSE(l->FindChild("r.txt", e, false));
  ASSERT_TRUE(r->FindChild("r.txt", e, false));
  EXPECT_EQ(e->Size(), 10);
  EXPECT_EQ(VtTimeToFILETIME(e->LastModified()), ft);
  std::uint32_t crc = 0;
  EXPECT_EQ(e->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0xCAFEF00Du);
  ASSERT_TRUE(l->FindChild("big", e, false));
  EXPECT_EQ(e->Size(), GiB5);
  // No CRC was kept: marked as failed, so nobody computes one.
  EXPECT_EQ(e->GetCRC32(crc), gaError);
  ASSERT_TRUE(r->FindChild("big2", e, false));
  EXPECT_EQ(e->Size(), GiB5 + (1 << 30));
  // No time flag was written for big2, so its time reads back as 0.
  EXPECT_EQ(e->LastModified(), 0);
  ASSERT_TRUE(l->FindChild("empty", e, false));
  EXPECT_EQ(e->Size(), 0);
  EXPECT_FALSE(r->FindChild("empty", e, false));
  ASSERT_TRUE(r->FindChild("d", e, false));
  // The right-hand d has no items, since its only file is on the left, but it must still count as
  // loaded rather than as a folder yet to be listed.
  EXPECT_TRUE(e->IsLoaded());
  EXPECT_EQ(Tree(l.get()), (std::vector<std::string>{"big", "big2", "d/", "d/in", "empty"}));
  EXPECT_EQ(Tree(r.get()), (std::vector<std::string>{"big", "big2", "d/", "r.txt"}));
  // What was read is written again byte for byte.
  EXPECT_EQ(loaded.Written(), expected);
}

TEST_F(TVfsSyncMemoryTest, TwoRealTreesRoundTrip)
{
  namespace fs = std::filesystem;
  const std::string a = Folder.File("A");
  const std::string b = Folder.File("B");
  for (const std::string& side : {a, b}) {
    fs::create_directories(side + "/sub/deeper");
    fs::create_directories(side + "/empty");
    WriteTestFile(side + "/same.txt", "same");
    WriteTestFile(side + "/sub/deeper/x", "x");
  }
  WriteTestFile(a + "/changed.txt", "short");
  WriteTestFile(b + "/changed.txt", "a little longer");
  WriteTestFile(a + "/left-only", "");
  fs::create_directories(b + "/right-dir/inner");
  WriteTestFile(b + "/right-dir/inner/f", "f");
  // The byte E9 alone is not valid UTF-8, so this name survives only if names are kept as raw
  // bytes.
  WriteTestFile(a + "/caf\xE9", "latin-1 name");
  // Names that differ in letter case only stay two items.
  WriteTestFile(a + "/Case", "upper");
  WriteTestFile(a + "/case", "lower!");
  fs::create_symlink("same.txt", b + "/link");
  // A folder on the left where the right has a file.
  fs::create_directories(a + "/clash");
  // A kind byte has room for one type, so the folder and the file named clash cannot share a
  // record.
  WriteTestFile(b + "/clash", "file");

  TSyncMemoryRoot memory(NewGuid());
  const IVfsEntryExRef trees[2] = {memory.Tree("left"), memory.Tree("right")};
  const std::string paths[2] = {"A", "B"};
  for (int side = 0; side < 2; ++side) {
    // A stack of folders still to copy, each paired with its counterpart in the memory tree.
    std::vector<std::pair<IVfsEntryExRef, IVfsEntryExRef>> todo{{LocalEntry(paths[side]), trees[side]}};
    while (!todo.empty()) {
      // Both references are copied out before pop_back; bindings into the vector would dangle
      // after the pop.
      auto [from, to] = todo.back();
      todo.pop_back();
      // The folder has to be listed first, because the children enumerated below are those already
      // loaded.
      ASSERT_EQ(List(from.get()), "");
      const IVfsEnumEntriesExRef children = from->EnumChildren(false);
      for (IVfsEntryExRef child; children->Next(child);) {
        const IVfsEntryExRef copy = Add(to.get(), child->Name(), child->EntryType(), child->Size(),
                                        DateTimeToVtTime(child->LastModified()));
        // A made-up CRC on both sides; the other files get none, so both outcomes are compared
        // after loading.
        if (child->Name() == "same.txt") copy->SetCRC32(0x1234);
        if (child->IsDir()) todo.emplace_back(child, copy);
      }
    }
  }
  // Seven files (same.txt, sub/deeper/x, changed.txt, left-only, the latin-1 name, Case, case) and
  // four folders (sub, sub/deeper, empty, clash). This guards against a copy loop that silently
  // skipped something.
  ASSERT_EQ(Tree(trees[0].get()).size(), 11u);
  memory.Resource->SaveMemory(trees[0].get());

  TSyncMemoryRoot loaded(memory.Resource->Guid());
  loaded.Resource->LoadMemory(loaded.Root.get());
  for (const char* side : {"left", "right"}) {
    const IVfsEntryExRef from = memory.Tree(side);
    const IVfsEntryExRef to = loaded.Tree(side);
    ASSERT_EQ(Tree(to.get()), Tree(from.get())) << side;
    for (const std::string& path : Tree(from.get())) {
      const IVfsEntryExRef f = Inner(from.get(), path);
      const IVfsEntryExRef t = Inner(to.get(), path);
      ASSERT_TRUE(f && t) << path;
      EXPECT_EQ(t->EntryType(), f->EntryType()) << path;
      // Compared as FILETIME, the unit the file stores, so finer digits that saving cannot keep do
      // not count as a difference.
      EXPECT_EQ(VtTimeToFILETIME(t->LastModified()), VtTimeToFILETIME(f->LastModified())) << path;
      if (f->IsDir()) continue;
      EXPECT_EQ(t->Size(), f->Size()) << path;
      std::uint32_t fc = 0;
      std::uint32_t tc = 0;
      // A CRC that is not valid in the source must load as gaError. same.txt stays valid, and so
      // does left-only, because an empty file's CRC is known to be 0.
      const bool valid = f->GetCRC32(fc) == gaValid;
      EXPECT_EQ(t->GetCRC32(tc), valid ? gaValid : gaError) << path;
      EXPECT_EQ(tc, fc) << path;
    }
  }
  EXPECT_EQ(loaded.Written(), memory.Written());
}

TEST_F(TVfsSyncMemoryTest, NamesTheFormatCannotHoldFailTheSaveAndKeepTheOldFile)
{
  const std::string guid = NewGuid();
  TSyncMemoryRoot memory(guid);
  const IVfsEntryExRef left = memory.Tree("left");
  Add(left.get(), std::string(255, 'n'), etFile, 1);
  memory.Resource->SaveMemory(left.get());
  const std::string file = SyncMemoryFileName(guid);
  const std::string saved = ReadTestFile(file);
  // Kind, name length, 255 name bytes, two flag bytes, a 32-bit size and the end marker: 264
  // bytes. The item has no time, so none is stored. This also shows that 255 is still accepted.
  ASSERT_EQ(saved.size(), 1 + 1 + 255 + 2 + 4 + 1u);

  struct TCase {
    const char* What;
    // Gets the left and the right tree, in that order, and puts the offending items into them.
    std::function<void(IVfsEntryEx*, IVfsEntryEx*)> Make;
    const char* Error;
  };
  const TCase cases[] = {
      {"a name of 256 bytes on the right",
       [](IVfsEntryEx*, IVfsEntryEx* R) { Add(R, std::string(256, 'x'), etFile, 1); }, "longer than 255 bytes"},
      {"a folder name of 256 bytes, deep down on the left",
       [](IVfsEntryEx* L, IVfsEntryEx*) { Add(Add(L, "d", etDir, 0).get(), std::string(300, 'y'), etDir, 0); },
       "longer than 255 bytes"},
      {"folders nested deeper than the reader accepts",
       [](IVfsEntryEx* L, IVfsEntryEx*) {
         IVfsEntryExRef folder = L;
         // The loop makes SyncMemoryMaxDepth + 2 nested folders, a depth the reader would refuse.
         // Each pass moves folder down to the one just created.
         for (int i = 0; i <= SyncMemoryMaxDepth + 1; ++i) folder = Add(folder.get(), "n", etDir, 0);
       },
       "levels deep"},
  };
  for (const TCase& c : cases) {
    // The same GUID as the good save, so a failed save that wrote straight to its target would
    // damage that file.
    TSyncMemoryRoot bad(guid);
    const IVfsEntryExRef l = bad.Tree("left");
    const IVfsEntryExRef r = bad.Tree("right");
    c.Make(l.get(), r.get());
    // The left tree is passed even where the bad name is on the right; the save must fail all the
    // same, as it writes both sides.
    EXPECT_THAT([&] { bad.Resource->SaveMemory(l.get()); }, testing::ThrowsMessage<EResourceError>(HasSubstr(c.Error)))
        << c.What;
    EXPECT_EQ(ReadTestFile(file), saved) << c.What;
  }
  // No temporary file was left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(SyncMemoryDir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(TVfsSyncMemoryTest, HostileFilesFailWithAReadErrorNeverACrash)
{
  const auto record = [](std::uint8_t AKind, const std::string& AName, std::uint16_t AFlags) {
    // The chain yields a reference to a temporary, but the lambda's deduced return type is a plain
    // value, so the bytes are copied out before the temporary dies.
    return TSyncMemoryBytes().Byte(AKind).Name(AName).Word(AFlags);
  };
  std::string deep;
  for (int i = 0; i <= SyncMemoryMaxDepth; ++i) deep += record(0x33, "d", 0).Data;
  // SyncMemoryMaxDepth + 1 folders, each with its end marker, plus one for the listing itself. The
  // file is complete, so depth alone can be the reason it is refused.
  std::string deepest = deep + std::string(SyncMemoryMaxDepth + 2, '\xFF');
  std::string allowed;
  for (int i = 0; i < SyncMemoryMaxDepth; ++i) allowed += record(0x33, "d", 0).Data;
  // One folder fewer than above and again fully closed: the deepest file that must load.
  allowed += std::string(SyncMemoryMaxDepth + 1, '\xFF');

  struct TCase {
    const char* What;
    std::string Data;
    const char* Error;  // "" when the file is good
  };
  // Each bad file differs from a good one in one respect. The abc record cut to three bytes is 21
  // 03 61: it promises three characters and has one. The size limit counts both sides: the first
  // such file holds 1 + 1 + 1 = 3 EiB, as an equal size is written once but counts twice, and the
  // second 1 + 1 = 2 EiB, which is still allowed.
  const TCase cases[] = {
      {"empty file", "", "Stream read error"},
      {"only the end marker", "\xFF", ""},
      {"cut after the kind", "\x21", "Stream read error"},
      {"name longer than what remains", record(0x21, "abc", 0).Data.substr(0, 3), "Stream read error"},
      {"cut in the flags", record(0x21, "a", 0).Data.substr(0, 4), "Stream read error"},
      {"size flagged but missing", record(0x21, "a", 0x0008).Data + "\x01\x02", "Stream read error"},
      {"time flagged but cut", record(0x21, "a", 0x0001).Data + "\x01\x02\x03", "Stream read error"},
      {"no end marker", record(0x21, "a", 0).Data, "Stream read error"},
      {"folder without its end marker", record(0x33, "d", 0).Data + "\xFF", "Stream read error"},
      {"bytes after the listing", std::string("\xFF\x00", 2), "Stream read error"},
      {"unknown flag bits", record(0x21, "a", 0x0400).Data + "\xFF", "Stream read error"},
      {"on neither side", record(0x20, "a", 0).Data + "\xFF", "Stream read error"},
      {"presence bits out of range", record(0x25, "a", 0).Data + "\xFF", "Stream read error"},
      {"a root inside a tree", record(0x13, "a", 0).Data + "\xFF\xFF", "Stream read error"},
      {"an unknown type", record(0x53, "a", 0).Data + "\xFF", "Stream read error"},
      // Folders sum their items' sizes in 64 bits.
      {"sizes adding up past 2 EiB",
       record(0x23, "a", 0x0078).I64(std::int64_t{1} << 60).Byte(0x21).Name("b").Word(0x0048).I64(std::int64_t{1} << 60)
           .Byte(0xFF).Data,
       "Stream read error"},
      {"sizes adding up to 2 EiB",
       record(0x21, "a", 0x0048).I64(std::int64_t{1} << 60).Byte(0x22).Name("b").Word(0x0050).I64(std::int64_t{1} << 60)
           .Byte(0xFF).Data,
       ""},
      {"a negative 64-bit size", record(0x21, "a", 0x0048).I64(-5).Byte(0xFF).Data, "Stream read error"},
      {"an empty name", record(0x21, "", 0).Data + "\xFF", "Invalid name"},
      {"a name with a slash", record(0x21, "../x", 0).Data + "\xFF", "Invalid name"},
      {"the name ..", record(0x23, "..", 0).Data + "\xFF\xFF", "Invalid name"},
      {"folders nested too deep", deepest, "Stream read error"},
      {"folders nested as deep as allowed", allowed, ""},
  };
  for (const TCase& c : cases) {
    // A new root per case, so whatever a failed load left behind cannot influence the next one.
    TSyncMemoryRoot memory(NewGuid());
    const std::string error = memory.Load(c.Data);
    // Good files need the exact comparison in the other branch, because every string contains the
    // empty string and HasSubstr would accept any error.
    if (*c.Error)
      EXPECT_THAT(error, HasSubstr(c.Error)) << c.What;
    else
      EXPECT_EQ(error, "") << c.What;
  }
}

TEST_F(TVfsSyncMemoryTest, OnlyWellFormedBracedGuidsAreAccepted)
{
  struct TCase {
    std::string Guid;
    bool Valid;
  };
  // A valid GUID has 38 characters with hex digits and dashes in fixed places. Several bad ones
  // keep that length and break only one rule, such as a dash one place too late. The last has a
  // zero byte for its final digit and needs the explicit length, or the string would end there.
  const TCase cases[] = {
      {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", true},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
      {"", false},
      {"{}", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"{0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"{0F8FAD5B-D9CB-469F-A165-70867728950EE}", false},
      {"{0F8FAD5BD-9CB-469F-A165-70867728950E}", false},
      {"{------------------------------------}", false},
      {"{0G8FAD5B-D9CB-469F-A165-70867728950E}", false},
      {"{../../../../../../../../../etc/passwd}", false},
      {"{0F8FAD5B-D9CB-469F-A165-70867728950/}", false},
      {std::string("{0F8FAD5B-D9CB-469F-A165-70867728950\0}", 38), false},
  };
  for (const TCase& c : cases) {
    // Escaped for the failure messages, since one GUID contains a zero byte.
    const std::string shown = VtUtf8Escaped(c.Guid);
    EXPECT_EQ(VfsIsValidSyncGuid(c.Guid), c.Valid) << shown;
    if (c.Valid) {
      EXPECT_NO_THROW(ClearSyncMemory(c.Guid)) << shown;
      // Both spellings must give the same upper-case file name, or one sync could end up with two
      // files.
      EXPECT_EQ(SyncMemoryFileName(c.Guid), SyncMemoryDir() + "/{0F8FAD5B-D9CB-469F-A165-70867728950E}");
      continue;
    }
    EXPECT_THROW(ClearSyncMemory(c.Guid), EResourceError) << shown;
    EXPECT_THROW(SyncMemoryFileName(c.Guid), EResourceError) << shown;
    EXPECT_THROW(TVfsSyncMemoryResource("sync:" + c.Guid + ":left"), EResourceError) << shown;
    // The manager finds no store for such a spec.
    std::string spec = "sync:" + c.Guid + ":left";
    EXPECT_THROW(VfsManager()->GetRootEntry(spec), EResourceError) << shown;
  }
  // Nothing but the sync memory folder (made by no one here) was touched.
  EXPECT_FALSE(VtDirExists(SyncMemoryDir()));
}

TEST_F(TVfsSyncMemoryTest, ClearingForgetsTheTreesAndDeletesTheFile)
{
  // A sync never loaded: only its file goes.
  const std::string never = NewGuid();
  {
    // This root lives outside the manager and is gone at the end of the block, so the sync counts
    // as never opened when it is cleared.
    TSyncMemoryRoot memory(never);
    Add(memory.Tree("left").get(), "a", etFile, 1);
    memory.Resource->SaveMemory(memory.Root.get());
  }
  ASSERT_TRUE(VtFileExists(SyncMemoryFileName(never)));
  ClearSyncMemory(never);
  EXPECT_FALSE(VtFileExists(SyncMemoryFileName(never)));
  // Clearing must not open the sync in the manager as a side effect.
  EXPECT_FALSE(VfsManager()->GetExistingRoot("sync:" + never));
  // Clearing again is no error.
  EXPECT_NO_THROW(ClearSyncMemory(never));

  // An open sync: its trees are emptied too.
  const std::string open = NewGuid();
  {
    TSyncMemoryRoot memory(open);
    Add(memory.Tree("right").get(), "b", etFile, 1);
    memory.Resource->SaveMemory(memory.Root.get());
  }
  const IVfsEntryExRef right = Resolve("sync:" + open + ":right");
  ASSERT_TRUE(right);
  IVfsEntryExRef b;
  // Finding b shows that the tree was really loaded from the file; otherwise the check after
  // clearing would prove nothing.
  ASSERT_TRUE(right->FindChild("b", b, false));
  ClearSyncMemory(open);
  // The reference taken before clearing stays usable: the tree remains and only its items are
  // gone.
  EXPECT_FALSE(right->FindChild("b", b, false));
  EXPECT_FALSE(VtFileExists(SyncMemoryFileName(open)));
}

TEST_F(TVfsSyncMemoryTest, SpecsResolveThroughTheManager)
{
  const std::string guid = NewGuid();
  {
    TSyncMemoryRoot memory(guid);
    const IVfsEntryExRef sub = Add(memory.Tree("left").get(), "sub", etDir, 0);
    Add(sub.get(), "a.txt", etFile, 4);
    Add(memory.Tree("right").get(), "r", etLink, 1);
    memory.Resource->SaveMemory(memory.Root.get());
  }
  // The GUID in lower case names the same sync.
  std::string lower = guid;
  // tolower is undefined for negative values, hence the detour through unsigned char. Braces,
  // dashes and digits stay as they are.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  std::string error;
  const IVfsEntryExRef file = Resolve("sync:" + lower + ":left/sub/a.txt", &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Size(), 4);
  // The entry reports the GUID in upper case although it was asked for in lower case.
  EXPECT_EQ(file->Spec(), "sync:" + guid + ":left/sub/a.txt");
  const IVfsEntryExRef left = Resolve("sync:" + guid + ":left");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->EntryType(), etRoot);
  EXPECT_EQ(left->Spec(), "sync:" + guid + ":left");
  // The search upwards stops at the left tree, which is itself of type etRoot, and not at the
  // parent that holds both trees.
  EXPECT_EQ(GetRootEntry(file.get()).get(), static_cast<IVfsEntry*>(left.get()));
  EXPECT_TRUE(left->IsReadOnly() || left->Resource()->Features().Contains(vrfReadOnly));
  const IVfsEntryExRef right = Resolve("sync:" + guid + ":right");
  ASSERT_TRUE(right);
  EXPECT_EQ(Tree(right.get()), std::vector<std::string>{"r"});
  // Both trees hang under one root, which the manager finds by the lower-case GUID too, so no
  // second root was opened for that spelling.
  EXPECT_EQ(VfsManager()->GetExistingRoot("sync:" + lower).get(), left->ParentEx().get());

  // Listing through a job.
  EXPECT_EQ(List(left.get()), "");
  EXPECT_EQ(Tree(left.get()), (std::vector<std::string>{"sub/", "sub/a.txt"}));

  // Anything but the two trees is no sync spec, or an invalid path.
  for (const std::string bad : {":middle", ":leftover", ":", ""}) {
    std::string spec = "sync:" + guid + bad;
    // The name leftover begins with left, so comparing only the start of the tree name would
    // wrongly accept it.
    EXPECT_THROW(VfsManager()->GetRootEntry(spec), EResourceError) << bad;
    std::string rest;
    // Asks the resource directly, past the manager's search for a matching store, so its own path
    // check has to refuse the spec.
    EXPECT_THAT([&] { left->Resource()->GetEntry(nullptr, nullptr, left->ParentEx().get(), spec, rest); },
                testing::ThrowsMessage<EResourceError>(HasSubstr("Invalid path")))
        << bad;
  }
  // Read-only.
  EXPECT_THROW(left->Resource()->RaiseExceptionIfReadOnly(), EResourceError);
}
