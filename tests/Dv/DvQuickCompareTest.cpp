// Quick compare on real files: local ones through the disk store, remote ones
// through the small stream store of the file-system tests, whose operations
// (reading, serving CRC-32 sums) a test switches on and off.
#include "DvDirSessionTestSupport.h"
#include "DvFileSessionTestSupport.h"
#include "DvFormatTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "DvQuickCompare.h"
#include "DvRuntimeVars.h"
#include "../TestFiles.h"
#include "Vfs/VfsTestStreamResource.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtCRC.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using testing::HasSubstr;

// A remote store whose reading and CRC-32 service can be switched: without
// reading, contents are unavailable; with sums, the store answers CRC-32
// values itself (or fails to).
class TQcStreamResource : public TTestStreamResource {
public:
  using TTestStreamResource::TTestStreamResource;

  TVfsResourceOperations Operations() override
  {
    TVfsResourceOperations ops = DeclaredOperations;
    if (!Readable) ops.Exclude(vroGetStream);
    if (ServesCRC) ops.Include(vroGetCRC32);
    return ops;
  }
  std::uint32_t GetCRC32(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry) override
  {
    ++CRCCalls;
    if (CRCFails) throw EResourceError("No sums on this server");
    return CRC32Bit(ReadTestFile(DiskPath(AEntry)));
  }

  std::atomic<bool> Readable{true};
  std::atomic<bool> ServesCRC{false};
  std::atomic<bool> CRCFails{false};
  std::atomic<int> CRCCalls{0};
};

// Sets the byte comparison's block size for the life of the object.
class TQcBlockSize {
public:
  explicit TQcBlockSize(std::int32_t Value) : FOld(DvBinaryCompareBufSize.load()) { DvBinaryCompareBufSize = Value; }
  ~TQcBlockSize() { DvBinaryCompareBufSize = FOld; }

private:
  std::int32_t FOld;
};

class TQuickCompareTest : public TJobsTest {
protected:
  TQuickCompareTest()
  {
    std::filesystem::create_directory(Folder.File("remote"));
    auto resource = std::make_unique<TQcStreamResource>(Folder.File("remote"));
    Remote = resource.get();
    Store = std::make_unique<TTestStreamStore>(std::move(resource), "stream://test");
  }
  ~TQuickCompareTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
  }

  // A local file with Content, resolved to its entry.
  TDvEntryRef Local(const std::string& Name, const std::string& Content)
  {
    WriteTestFile(Folder.File(Name), Content);
    return Resolve(Folder.File(Name));
  }
  // A file of the remote store with Content.
  TDvEntryRef RemoteFile(const std::string& Name, const std::string& Content)
  {
    WriteTestFile(Folder.File("remote/" + Name), Content);
    Store->Load(Store->Root.get());
    return Store->Find(Name);
  }
  TDvEntryRef Resolve(const std::string& Spec)
  {
    TJobContext* context = NewContext();
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, Spec);
    context->Run();
    context->WaitFor();
    return job->Entry();
  }
  // Runs a quick compare job to its end.
  TQuickCompareJob* Compare(const TFileInEntryArray& Entries, bool ThreeWay, TQuickCompareKind Kind)
  {
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TQuickCompareJob>(nullptr, Entries, ThreeWay, Kind);
    job->Run();
    context->Run();
    context->WaitFor();
    return job;
  }

  TTestFolder Folder;
  TQcStreamResource* Remote;
  std::unique_ptr<TTestStreamStore> Store;
};

// Every case of the comparison's choices, over the kinds. A case names the
// contents of the sides (empty text: no file there, "-": an empty file),
// where they live, the sums cached on them beforehand, and what the store
// can do; the answer is the status of each slot and whether the remote
// store was read.
TEST_F(TQuickCompareTest, EveryKindAnswersFromSizesSumsOrBytesAsCheaplyAsItCan)
{
  enum TWhere : std::uint8_t { wLocal, wRemote, wLeftLocal };
  struct TCase {
    const char* Name;
    std::vector<TQuickCompareKind> Kinds;
    std::array<std::string, 3> Contents;  // left, right, center ("" none, "-" empty file)
    TWhere Where;
    std::array<std::int64_t, 3> CachedCRC;  // -1: none
    bool Readable, ServesCRC, CRCFails;
    std::array<TFileCompareStatus, 3> Expected;  // slots fsLeft, fsRight, fsCenter
    int Conflicts;
    int MaxStreamReads;  // of the remote store
  };
  const std::vector<TQuickCompareKind> all = {qcSize, qcCRC32, qcBinary, qcBinaryOrCRC32};
  const std::array<std::int64_t, 3> none = {-1, -1, -1};
  const TFileCompareStatus U = fcsUnknownMod, S = fcsBinaryNoMod, D = fcsBinaryMod;
  const std::vector<TCase> cases = {
      {"two empty files", all, {"-", "-", ""}, wLocal, none, true, false, false, {U, U, S}, 0, 0},
      {"two empty remote files are not read", all, {"-", "-", ""}, wRemote, none, true, false, false, {U, U, S}, 0, 0},
      {"different sizes", all, {"abc", "abcd", ""}, wLocal, none, true, false, false, {U, U, D}, 1, 0},
      {"different remote sizes are not read", all, {"abc", "abcd", ""}, wRemote, none, true, false, false, {U, U, D}, 1, 0},
      {"equal sizes and contents", all, {"same", "same", ""}, wLocal, none, true, false, false, {U, U, S}, 0, 0},
      {"equal sizes, other contents", all, {"abcd", "abce", ""}, wLocal, none, true, false, false, {U, U, D}, 1, 0},
      {"remote, equal contents", all, {"same", "same", ""}, wRemote, none, true, false, false, {U, U, S}, 0, 2},
      {"remote, other contents", all, {"abcd", "abce", ""}, wRemote, none, true, false, false, {U, U, D}, 1, 2},
      // Sums cached on the entries decide without reading: the contents
      // are the same, the sums say otherwise.
      {"cached sums differ", {qcSize, qcCRC32, qcBinaryOrCRC32}, {"same", "same", ""}, wLocal, {1, 2, -1}, true, false,
       false, {U, U, D}, 1, 0},
      {"cached sums differ, remote", {qcSize, qcCRC32, qcBinaryOrCRC32}, {"same", "same", ""}, wRemote, {1, 2, -1}, true,
       false, false, {U, U, D}, 1, 0},
      // The byte comparison reads whatever the sums say.
      {"bytes asked for, sums ignored", {qcBinary}, {"same", "same", ""}, wLocal, {1, 2, -1}, true, false, false,
       {U, U, S}, 0, 0},
      // Nothing can be read and no sum had: equal sizes count as different.
      {"unreadable, no sums", all, {"same", "same", ""}, wRemote, none, false, false, false, {U, U, D}, 1, 0},
      {"unreadable, the store sums", {qcSize, qcCRC32, qcBinaryOrCRC32}, {"same", "same", ""}, wRemote, none, false,
       true, false, {U, U, S}, 0, 0},
      {"unreadable, summed differently", {qcCRC32, qcBinary}, {"abcd", "abce", ""}, wRemote, none, false, true, false,
       {U, U, D}, 1, 0},
      // The store's sums are cheaper than reading.
      {"readable, the store sums", {qcSize, qcBinaryOrCRC32}, {"same", "same", ""}, wRemote, none, true, true, false,
       {U, U, S}, 0, 0},
      // A sum that cannot be had leaves the pair unknown.
      {"the store's sums fail", {qcCRC32}, {"same", "same", ""}, wRemote, none, true, true, true, {U, U, U}, 0, 0},
      // Three-way: each side against the center, then left against right.
      {"three-way, both like the center", all, {"same", "same", "same"}, wLocal, none, true, false, false, {S, S, S}, 0, 0},
      {"three-way, left changed", all, {"left", "same", "same"}, wLocal, none, true, false, false, {D, S, D}, 0, 0},
      {"three-way, all differ", all, {"aaaa", "bbbb", "cccc"}, wLocal, none, true, false, false, {D, D, D}, 1, 0},
      {"three-way remote, both like the center", all, {"same", "same", "same"}, wRemote, none, true, false, false,
       {S, S, S}, 0, 3},
      {"three-way remote, right changed", {qcBinary, qcCRC32}, {"same", "righ", "same"}, wRemote, none, true, false,
       false, {S, D, D}, 0, 3},
      // A missing side leaves its pairs unknown.
      {"right missing", all, {"same", "", ""}, wLocal, none, true, false, false, {U, U, U}, 0, 0},
  };
  int n = 0;
  for (const TCase& c : cases) {
    for (const TQuickCompareKind kind : c.Kinds) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::string(QuickCompareKindNames[kind]));
      const std::string prefix = "c" + std::to_string(n++) + "_";
      Remote->Readable = c.Readable;
      Remote->ServesCRC = c.ServesCRC;
      Remote->CRCFails = c.CRCFails;
      Remote->GetStreamCalls = 0;
      TFileInEntryArray entries;
      for (int side = fsLeft; side <= fsCenter; ++side) {
        if (c.Contents[side].empty()) continue;
        const std::string content = c.Contents[side] == "-" ? std::string() : c.Contents[side];
        const std::string name = prefix + std::to_string(side);
        const bool remote = c.Where == wRemote || (c.Where == wLeftLocal && side != fsLeft);
        entries[side] = remote ? RemoteFile(name, content) : Local(name, content);
        ASSERT_TRUE(entries[side]);
        if (c.CachedCRC[side] >= 0) AsTVfsEntry(entries[side].get())->SetCRC32(std::uint32_t(c.CachedCRC[side]));
      }
      const bool threeWay = !c.Contents[fsCenter].empty();
      TQuickCompareJob* job = Compare(entries, threeWay, kind);
      EXPECT_EQ(job->CompareInfo().Status[fsCenter], c.Expected[fsCenter]) << job->GetErrorString();
      if (threeWay) {
        EXPECT_EQ(job->CompareInfo().Status[fsLeft], c.Expected[fsLeft]);
        EXPECT_EQ(job->CompareInfo().Status[fsRight], c.Expected[fsRight]);
      }
      EXPECT_EQ(job->CompareInfo().ConflictCount, c.Conflicts);
      EXPECT_LE(Remote->GetStreamCalls.load(), c.MaxStreamReads);
    }
  }
  Remote->Readable = true;
  Remote->ServesCRC = false;
}

TEST_F(TQuickCompareTest, TheSameEntryOnBothSidesIsSameWithoutReading)
{
  const TDvEntryRef file = RemoteFile("one", "content");
  for (const TQuickCompareKind kind : {qcSize, qcCRC32, qcBinary, qcBinaryOrCRC32, qcRulesBased}) {
    TQuickCompareJob* job = Compare({file, file, nullptr}, false, kind);
    EXPECT_EQ(job->Status(), jsSuccess);
    EXPECT_EQ(job->CompareInfo().Status[fsCenter], fcsBinaryNoMod);
  }
  EXPECT_EQ(Remote->GetStreamCalls, 0);
}

TEST_F(TQuickCompareTest, AComparisonAcrossStoresSumsTheRemoteSideOnTheServer)
{
  Remote->ServesCRC = true;
  const TDvEntryRef local = Local("local", "the same bytes");
  const TDvEntryRef remote = RemoteFile("remote", "the same bytes");
  TQuickCompareJob* job = Compare({local, remote, nullptr}, false, qcBinaryOrCRC32);
  EXPECT_EQ(job->CompareInfo().Status[fsCenter], fcsBinaryNoMod) << job->GetErrorString();
  EXPECT_EQ(Remote->GetStreamCalls, 0);
  EXPECT_EQ(Remote->CRCCalls, 1);
}

TEST_F(TQuickCompareTest, ACancelledComparisonLeavesThePairUnknown)
{
  const TDvEntryRef left = RemoteFile("l", "same content");
  const TDvEntryRef right = RemoteFile("r", "same content");
  Remote->HoldGetStream = true;
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TQuickCompareJob>(nullptr, TFileInEntryArray{left, right, nullptr}, false, qcBinary);
  job->Run();
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return Remote->Holding.IsOpen(); }));
  context->Cancel();
  Remote->Release.Open();
  context->WaitFor();
  EXPECT_EQ(job->Status(), jsCancelled);
  EXPECT_EQ(job->CompareInfo().Status[fsCenter], fcsUnknownMod);
  EXPECT_EQ(FileExitCode(job->CompareInfo().Status[fsCenter]), 100);
}

TEST_F(TQuickCompareTest, AFolderIsNotComparedAsAFile)
{
  std::filesystem::create_directory(Folder.File("dir"));
  const TDvEntryRef dir = Resolve(Folder.File("dir"));
  const TDvEntryRef file = Local("file", "x");
  TQuickCompareJob* job = Compare({dir, file, nullptr}, false, qcBinary);
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_THAT(job->GetErrorString(), HasSubstr("Path is not a valid file."));
  EXPECT_THAT(job->GetErrorString(), HasSubstr("Unable to compare"));
  EXPECT_EQ(job->CompareInfo().Status[fsCenter], fcsUnknownMod);
}

// By the rules the comparison kind of the files decides (the tests' text
// kind: "Same" for equal bytes, "Important differences" otherwise); equal
// bytes never start a session, and unreadable files stay binary.
TEST_F(TQuickCompareTest, ByRulesTheFilesComparisonKindDecides)
{
  struct TCase {
    const char* Name;
    std::array<std::string, 3> Contents;  // left, right, center
    bool Remote, Readable, ServesCRC;
    std::array<TFileCompareStatus, 3> Expected;
    int Conflicts;
  };
  const TFileCompareStatus S = fcsBinaryNoMod, D = fcsBinaryMod, Sig = fcsSigMod, U = fcsUnknownMod;
  const std::string X(FileTestNoText);
  const std::vector<TCase> cases = {
      {"equal bytes", {"same", "same", ""}, false, true, false, {U, U, S}, 0},
      {"different sizes", {"abc", "abcd", ""}, false, true, false, {U, U, Sig}, 1},
      {"equal sizes", {"abcd", "abce", ""}, false, true, false, {U, U, Sig}, 1},
      {"remote", {"abcd", "abce", ""}, true, true, false, {U, U, Sig}, 1},
      {"remote sums differ, then the rules", {"abcd", "abce", ""}, true, true, true, {U, U, Sig}, 1},
      {"remote sums agree", {"same", "same", ""}, true, true, true, {U, U, S}, 0},
      {"unreadable", {"abcd", "abce", ""}, true, false, false, {U, U, D}, 1},
      {"unreadable, the store sums", {"abcd", "abce", ""}, true, false, true, {U, U, D}, 1},
      // Three-way: a side equal to the center takes the other's answer.
      {"three-way, left changed", {"left", "same", "same"}, false, true, false, {Sig, S, Sig}, 0},
      {"three-way, right changed", {"same", "righ", "same"}, false, true, false, {S, Sig, Sig}, 0},
      // Sides the kind cannot read keep the bytes' answer, whatever the sizes.
      {"no text, sizes differ", {X + "abc", X + "abcd", ""}, false, true, false, {U, U, D}, 1},
      {"no text, equal sizes", {X + "abcd", X + "abce", ""}, false, true, false, {U, U, D}, 1},
      {"no text on one side", {"abcd", X + "a", ""}, false, true, false, {U, U, D}, 1},
      {"no text, remote", {X + "abcd", X + "abce", ""}, true, true, false, {U, U, D}, 1},
      {"three-way, no text", {X + "left", X + "righ", X + "cent"}, false, true, false, {D, D, D}, 1},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Remote->Readable = c.Readable;
    Remote->ServesCRC = c.ServesCRC;
    TFileInEntryArray entries;
    for (int side = fsLeft; side <= fsCenter; ++side) {
      if (c.Contents[side].empty()) continue;
      const std::string name = "rules" + std::to_string(n++) + ".txt";
      entries[side] = c.Remote ? RemoteFile(name, c.Contents[side]) : Local(name, c.Contents[side]);
    }
    const bool threeWay = !c.Contents[fsCenter].empty();
    TQuickCompareJob* job = Compare(entries, threeWay, qcRulesBased);
    EXPECT_EQ(job->Status(), jsSuccess) << job->GetErrorString();
    EXPECT_EQ(job->CompareInfo().Status[fsCenter], c.Expected[fsCenter]);
    if (threeWay) {
      EXPECT_EQ(job->CompareInfo().Status[fsLeft], c.Expected[fsLeft]);
      EXPECT_EQ(job->CompareInfo().Status[fsRight], c.Expected[fsRight]);
    }
    EXPECT_EQ(job->CompareInfo().ConflictCount, c.Conflicts);
  }
  Remote->Readable = true;
  Remote->ServesCRC = false;
}

// All three differ: the merge kind's answer replaces the pairs'.
TEST_F(TQuickCompareTest, ByRulesAConflictAsksTheMergeKind)
{
  const TDvEntryRef left = Local("l.txt", "aaaa");
  const TDvEntryRef right = Local("r.txt", "bbbb");
  const TDvEntryRef center = Local("c.txt", "cccc");
  TQuickCompareJob* job = Compare({left, right, center}, true, qcRulesBased);
  ASSERT_EQ(job->Status(), jsSuccess) << job->GetErrorString();
  // What the tests' merge kind answers for these files, run by itself.
  TFileTestMergeSession merge;
  merge.SetEntry(fsLeft, left.get());
  merge.SetEntry(fsRight, right.get());
  merge.SetEntry(fsCenter, center.get());
  std::string error;
  ASSERT_TRUE(merge.Generate(NewContext(), genCompareInfo, error)) << error;
  EXPECT_EQ(job->CompareInfo(), merge.GetCompareInfo()[false]);
  EXPECT_EQ(job->CompareInfo().Status[fsCenter], fcsSigMod);
}

// The command line's quick compare: the answer and its exit code.
TEST_F(TQuickCompareTest, QuickCompareFilesAnswersEveryFailureAsUnknown)
{
  WriteTestFile(Folder.File("a"), "same");
  WriteTestFile(Folder.File("b"), "same");
  WriteTestFile(Folder.File("c"), "diff");
  std::filesystem::create_directory(Folder.File("dir"));
  // No text to the files' kind: by rules as by bytes.
  const std::string noText(FileTestNoText);
  WriteTestFile(Folder.File("n1.txt"), noText + "abc");
  WriteTestFile(Folder.File("n2.txt"), noText + "abc" + "tail");
  WriteTestFile(Folder.File("n3.txt"), noText + "abd");
  struct TCase {
    std::string Spec1, Spec2;
    TQuickCompareKind Kind;
    TFileCompareStatus Status;
    int ExitCode;
  };
  const std::vector<TCase> cases = {
      {Folder.File("a"), Folder.File("b"), qcBinary, fcsBinaryNoMod, 1},
      {Folder.File("a"), Folder.File("c"), qcBinary, fcsBinaryMod, 11},
      {Folder.File("a"), Folder.File("c"), qcCRC32, fcsBinaryMod, 11},
      {Folder.File("a"), Folder.File("b"), qcSize, fcsBinaryNoMod, 1},
      {Folder.File("n1.txt"), Folder.File("n2.txt"), qcRulesBased, fcsBinaryMod, 11},
      {Folder.File("n1.txt"), Folder.File("n3.txt"), qcRulesBased, fcsBinaryMod, 11},
      {Folder.File("n1.txt"), Folder.File("n2.txt"), qcBinary, fcsBinaryMod, 11},
      {Folder.File("a"), Folder.File("missing"), qcBinary, fcsUnknownMod, 100},
      {Folder.File("missing"), Folder.File("a"), qcSize, fcsUnknownMod, 100},
      {Folder.File("a"), Folder.File("dir"), qcBinary, fcsUnknownMod, 100},
      {Folder.File("a"), "nosuchscheme://x/y", qcBinary, fcsUnknownMod, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec1 + " " + c.Spec2);
    const TFileCompareStatus status = QuickCompareFiles(nullptr, c.Spec1, c.Spec2, c.Kind);
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(FileExitCode(status), c.ExitCode);
  }
}

TEST(DvQuickCompare, CommandLineOptionsNameKinds)
{
  const std::vector<std::pair<std::string, TQuickCompareKind>> cases = {
      {"size", qcSize}, {"SIZE", qcSize}, {"crc", qcCRC32}, {"Binary", qcBinary}, {"rules", qcRulesBased},
      {"", qcRulesBased}};
  for (const auto& [option, kind] : cases) {
    TQuickCompareKind given = qcSize == kind ? qcBinary : qcSize;
    EXPECT_TRUE(QuickCompareKindFromOption(option, given)) << option;
    EXPECT_EQ(given, kind) << option;
  }
  // A value that names no kind is no kind, never the rules taken silently.
  for (const std::string option : {"crc32", "bin", "bogus", " binary"}) {
    TQuickCompareKind given = qcSize;
    EXPECT_FALSE(QuickCompareKindFromOption(option, given)) << option;
    EXPECT_EQ(given, qcSize) << option;
  }
}

// ---------------------------------------------------------------------------
// The byte comparison

// A file stream that lets the file change right after its size was taken:
// grown or cut by a number of bytes.
class TQcChangingStream : public TVtFileStream {
public:
  // AChangeOnCall: the call of GetSize after which the file changes.
  TQcChangingStream(const std::string& AFileName, std::int64_t AChange, int AChangeOnCall = 1)
      : TVtFileStream(AFileName, fmOpenRead | fmShareDenyNone), FChange(AChange), FCallsLeft(AChangeOnCall)
  {
  }
  std::int64_t GetSize() override
  {
    const std::int64_t size = TVtFileStream::GetSize();
    if (FChange != 0 && --FCallsLeft == 0) {
      if (FChange > 0) {
        std::ofstream(FileName(), std::ios::binary | std::ios::app) << std::string(std::size_t(FChange), 'x');
      } else {
        std::filesystem::resize_file(FileName(), std::uintmax_t(size + FChange));
      }
      FChange = 0;
    }
    return size;
  }

private:
  std::int64_t FChange;
  int FCallsLeft;
};

// The same for a stream in memory.
class TQcGrowingMemoryStream : public TMemoryStream {
public:
  std::int64_t GetSize() override
  {
    const std::int64_t size = TMemoryStream::GetSize();
    if (!FGrown) {
      FGrown = true;
      const std::int64_t position = Position();
      SetPosition(size);
      WriteBuffer("more", 4);
      SetPosition(position);
    }
    return size;
  }

private:
  bool FGrown = false;
};

TEST_F(TQuickCompareTest, BytesAreComparedAndSummedAcrossBlocks)
{
  // Sizes around the widths the sum folds, the smallest block (16 KiB) and
  // the pieces a 4 MiB block is read in; a difference in the last byte of
  // each.
  struct TCase {
    std::size_t Size;
    std::int32_t Block;
  };
  std::vector<TCase> cases;
  for (const std::size_t size : {1, 15, 63, 64, 65, 127, 129, 1000, 16383, 16384, 16385, 200001})
    cases.push_back({size, 16384});
  for (const std::size_t size : {600001, 4 * 1048576 + 5}) cases.push_back({size, 4 * 1048576});
  for (const auto [size, block] : cases) {
    SCOPED_TRACE(size);
    const TQcBlockSize blockSize(block);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = char(i * 7 + i / 251);
    std::string last = data;
    last.back() = char(last.back() + 1);
    const std::string name = "s" + std::to_string(size);
    WriteTestFile(Folder.File(name + "a"), data);
    WriteTestFile(Folder.File(name + "b"), data);
    WriteTestFile(Folder.File(name + "c"), last);
    for (const bool files : {true, false}) {
      SCOPED_TRACE(files ? "files" : "memory");
      std::unique_ptr<TStream> a, b, c;
      if (files) {
        a = std::make_unique<TVtFileStream>(Folder.File(name + "a"), fmOpenRead);
        b = std::make_unique<TVtFileStream>(Folder.File(name + "b"), fmOpenRead);
        c = std::make_unique<TVtFileStream>(Folder.File(name + "c"), fmOpenRead);
      } else {
        const auto memory = [](const std::string& Text) {
          auto stream = std::make_unique<TMemoryStream>();
          stream->WriteBuffer(Text.data(), std::int64_t(Text.size()));
          return stream;
        };
        a = memory(data);
        b = memory(data);
        c = memory(last);
      }
      const TDvEntryRef entryA = Local(name + "a", data);
      const TDvEntryRef entryB = Local(name + "b", data);
      TJobContext* context = NewContext();
      EXPECT_EQ(CompareBinaryStreams(context, a.get(), b.get(), entryA.get(), entryB.get()), BinaryStreamsEqual);
      EXPECT_EQ(CompareBinaryStreams(context, a.get(), c.get(), nullptr, nullptr), BinaryStreamsDifferent);
      // The sum computed while reading is stored on both entries.
      for (const TDvEntryRef& entry : {entryA, entryB}) {
        std::uint32_t crc = 0;
        EXPECT_EQ(entry->GetCRC32(crc), gaValid);
        EXPECT_EQ(crc, CRC32Bit(data));
        AsTVfsEntry(entry.get())->ClearCRC32();
      }
    }
  }
}

TEST_F(TQuickCompareTest, AFileThatChangesDuringTheComparisonIsNeverEqual)
{
  const TQcBlockSize small(16384);
  const std::string data(100000, 'd');
  struct TCase {
    const char* Name;
    std::int64_t Change;
  };
  for (const TCase c : {TCase{"grown", 10}, TCase{"cut", -5000}, TCase{"cut to nothing", -100000}}) {
    SCOPED_TRACE(c.Name);
    WriteTestFile(Folder.File("x"), data);
    WriteTestFile(Folder.File("y"), data);
    TQcChangingStream changing(Folder.File("x"), c.Change);
    TVtFileStream other(Folder.File("y"), fmOpenRead);
    const TDvEntryRef entry = Resolve(Folder.File("x"));
    TJobContext* context = NewContext();
    TSimpleJob* job = context->MakeJob<TSimpleJob>();
    EXPECT_EQ(CompareBinaryStreams(job, &changing, &other, entry.get(), nullptr), BinaryStreamsUnknown);
    EXPECT_THAT(job->ErrorMessage(), HasSubstr("changed while it was compared"));
    std::uint32_t crc = 0;
    EXPECT_NE(entry->GetCRC32(crc), gaValid);
    job->Completed();
  }
  // A stream in memory that grows.
  TQcGrowingMemoryStream growing;
  growing.WriteBuffer(data.data(), std::int64_t(data.size()));
  TMemoryStream same;
  same.WriteBuffer(data.data(), std::int64_t(data.size()));
  TJobContext* context = NewContext();
  TSimpleJob* job = context->MakeJob<TSimpleJob>();
  EXPECT_EQ(CompareBinaryStreams(job, &growing, &same, nullptr, nullptr), BinaryStreamsUnknown);
  EXPECT_THAT(job->ErrorMessage(), HasSubstr("changed while it was compared"));
  job->Completed();
  // The form with a context of its own: the error is the context's.
  WriteTestFile(Folder.File("x"), data);
  TQcChangingStream changing(Folder.File("x"), 10, 2);
  TVtFileStream other(Folder.File("y"), fmOpenRead);
  context = NewContext();
  EXPECT_EQ(CompareBinaryStreams(context, &changing, &other, nullptr, nullptr), BinaryStreamsUnknown);
  context->WaitFor();
  EXPECT_EQ(context->Status(), jcsError);
  EXPECT_THAT(context->ErrorMessage(), HasSubstr("changed while it was compared"));
}

// Two local files listed equal and rewritten before the job reads them, by
// bytes and by sums: the job answers by what the files hold when read, never
// "same" for files that differ, and by bytes keeps a sum only for the
// contents the entries describe. The paths a maker gives are the ones
// opened.
TEST_F(TQuickCompareTest, LocalFilesAreComparedAsTheyAreWhenRead)
{
  const std::string data(3000, 'q');
  std::string otherByte = data;
  otherByte[1500] = 'r';
  struct TCase {
    const char* Name;
    std::string Left, Right;  // written after listing; "" deletes the left file
    TFileCompareStatus Status;
    bool Fails, SumKept;
    std::string GivenLeft;  // a path given to the job instead of the entry's
  };
  const TCase cases[] = {
      {"unchanged", data, data, fcsBinaryNoMod, false, true, ""},
      {"same size, other byte", otherByte, data, fcsBinaryMod, false, false, ""},
      {"left grew", data + "x", data, fcsBinaryMod, false, false, ""},
      {"left cut", data.substr(0, 100), data, fcsBinaryMod, false, false, ""},
      {"both grew alike", data + "xy", data + "xy", fcsBinaryNoMod, false, false, ""},
      {"both grew past a whole read", data + std::string(2 << 20, 'z'), data + std::string(2 << 20, 'z'),
       fcsBinaryNoMod, false, false, ""},
      {"left gone", "", data, fcsUnknownMod, true, false, ""},
      {"given path of other contents", data, data, fcsBinaryMod, false, false, "given"},
  };
  int serial = 0;
  for (const TQuickCompareKind kind : {qcBinary, qcCRC32})
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (kind == qcCRC32 ? " (sums)" : ""));
    const std::string left = "wl" + std::to_string(serial), right = "wr" + std::to_string(serial++);
    const TDvEntryRef a = Local(left, data);
    const TDvEntryRef b = Local(right, data);
    if (c.Left.empty())
      std::filesystem::remove(Folder.File(left));
    else
      WriteTestFile(Folder.File(left), c.Left);
    WriteTestFile(Folder.File(right), c.Right);
    WriteTestFile(Folder.File("given"), otherByte);
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TQuickCompareJob>(nullptr, TFileInEntryArray{a, b, nullptr}, false, kind);
    if (!c.GivenLeft.empty()) job->SetLocalSpecs(Folder.File(c.GivenLeft), Folder.File(right));
    job->Run();
    context->Run();
    context->WaitFor();
    EXPECT_TRUE(job->OptimizedLocal());
    EXPECT_EQ(job->Status() == jsSuccess, !c.Fails);
    EXPECT_EQ(job->CompareInfo().Status[fsCenter], c.Status);
    std::uint32_t crc = 0;
    const bool kept = a->GetCRC32(crc) == gaValid;
    if (c.SumKept) {
      EXPECT_TRUE(kept);
      EXPECT_EQ(crc, CRC32Bit(data));
      EXPECT_EQ(b->GetCRC32(crc), gaValid);
      EXPECT_EQ(crc, CRC32Bit(data));
    } else if (c.Status != fcsBinaryNoMod && kind == qcBinary) {
      EXPECT_FALSE(kept);
    }
  }
}

// Two local files compared on the caller's thread, as the folder tree's
// batches compare them: opened through their folder's descriptor or by
// path, each read as it is now against the listed size, sums handed back
// or stored, and every failure raised with the file's path, never "equal".
TEST_F(TQuickCompareTest, LocalPairsAreComparedOnTheCallersThread)
{
  const std::string data(3000, 'q');
  std::string otherByte = data;
  otherByte[1500] = 'r';
  struct TCase {
    const char* Name;
    std::string Left, Right;  // written after listing; "" deletes the left file, "|" makes it a FIFO
    TFileCompareStatus Status;  // fcsUnknownMod: raises
    bool SumFound;
  };
  const TCase cases[] = {
      {"unchanged", data, data, fcsBinaryNoMod, true},
      {"same size, other byte", otherByte, data, fcsBinaryMod, false},
      {"left grew", data + "x", data, fcsBinaryMod, false},
      {"left cut", data.substr(0, 100), data, fcsBinaryMod, false},
      {"both grew alike", data + "xy", data + "xy", fcsBinaryNoMod, false},
      {"both grew past a whole read", data + std::string(2 << 20, 'z'), data + std::string(2 << 20, 'z'),
       fcsBinaryNoMod, false},
      {"left gone", "", data, fcsUnknownMod, false},
      {"left became a FIFO", "|", data, fcsUnknownMod, false},
  };
  const int folderFd = ::open(Folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  int serial = 0;
  for (const TQuickCompareKind kind : {qcBinary, qcCRC32})
    for (const bool throughFolder : {true, false})
      for (const bool handBack : {true, false})
        for (const TCase& c : cases) {
          SCOPED_TRACE(std::string(c.Name) + (kind == qcCRC32 ? ", sums" : ", bytes") +
                       (throughFolder ? ", through the folder" : ", by path") + (handBack ? ", handed back" : ""));
          const std::string left = "pl" + std::to_string(serial), right = "pr" + std::to_string(serial++);
          const TDvEntryRef a = Local(left, data);
          const TDvEntryRef b = Local(right, data);
          if (c.Left.empty() || c.Left == "|") std::filesystem::remove(Folder.File(left));
          if (c.Left == "|")
            ASSERT_EQ(::mkfifo(Folder.File(left).c_str(), 0644), 0);
          else if (!c.Left.empty())
            WriteTestFile(Folder.File(left), c.Left);
          WriteTestFile(Folder.File(right), c.Right);
          TJobContext* context = NewContext();
          auto* job = context->MakeJob<TSimpleJob>();
          const int fd = throughFolder ? folderFd : -1;
          TQuickCompareLocalSums sums;
          TFileCompareStatus status = fcsUnknownMod;
          std::string error;
          try {
            status = QuickCompareLocalFiles(job, kind, {a.get(), fd, Folder.Path(), left},
                                            {b.get(), fd, Folder.Path(), right}, std::int64_t(data.size()), nullptr,
                                            nullptr, handBack ? &sums : nullptr);
          } catch (const Exception& e) {
            error = e.Message();
          }
          job->Completed();
          EXPECT_EQ(status, c.Status);
          EXPECT_EQ(error.empty(), c.Status != fcsUnknownMod);
          if (c.Left.empty()) {
            EXPECT_THAT(error, HasSubstr(left));
          }
          std::uint32_t crc = 0;
          const bool stored = a->GetCRC32(crc) == gaValid;
          if (handBack) {
            // By sums each file of the listed size has its own; by bytes
            // equal contents share one. A file read at another size than
            // listed stores its own.
            const bool listedSize = c.Left.size() == data.size();
            EXPECT_EQ(sums.Found[0], kind == qcCRC32 ? listedSize : c.SumFound);
            if (sums.Found[0]) {
              EXPECT_EQ(sums.Values[0], CRC32Bit(c.Left));
            }
            if (c.SumFound) {
              EXPECT_FALSE(stored);
            }
          } else if (c.SumFound) {
            EXPECT_TRUE(stored);
            EXPECT_EQ(crc, CRC32Bit(data));
            EXPECT_EQ(b->GetCRC32(crc), gaValid);
          }
        }
  ::close(folderFd);
}

// What the listing answers without reading: sizes, empty files, and sums
// unless the bytes are asked for.
TEST(DvQuickCompare, LocalPairsSettleWhatTheListingAnswers)
{
  const std::uint32_t one = 1, two = 2;
  struct TCase {
    TQuickCompareKind Kind;
    std::int64_t Size1, Size2;
    const std::uint32_t *CRC1, *CRC2;
    TFileCompareStatus Status;
  };
  const TCase cases[] = {
      {qcBinary, 5, 6, nullptr, nullptr, fcsBinaryMod},    {qcBinary, 0, 0, nullptr, nullptr, fcsBinaryNoMod},
      {qcBinary, 5, 5, &one, &two, fcsUnknownMod},         {qcCRC32, 5, 5, &one, &two, fcsBinaryMod},
      {qcCRC32, 5, 5, &one, &one, fcsBinaryNoMod},         {qcCRC32, 5, 5, &one, nullptr, fcsUnknownMod},
      {qcBinaryOrCRC32, 5, 5, &two, &two, fcsBinaryNoMod},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(QuickCompareLocalSettled(c.Kind, c.Size1, c.Size2, c.CRC1, c.CRC2), c.Status)
        << int(c.Kind) << " " << c.Size1 << "/" << c.Size2;
}

TEST_F(TQuickCompareTest, ACancelledByteComparisonIsUnknownAndStoresNoSum)
{
  const TQcBlockSize small(16384);
  const std::string data(100000, 'c');
  const TDvEntryRef a = Local("a", data);
  const TDvEntryRef b = Local("b", data);
  TVtFileStream streamA(Folder.File("a"), fmOpenRead), streamB(Folder.File("b"), fmOpenRead);
  TMemoryStream memoryA, memoryB;
  memoryA.WriteBuffer(data.data(), std::int64_t(data.size()));
  memoryB.WriteBuffer(data.data(), std::int64_t(data.size()));
  for (auto [first, second] : {std::pair<TStream*, TStream*>{&streamA, &streamB}, std::pair<TStream*, TStream*>{&memoryA, &memoryB}}) {
    TJobContext* context = NewContext();
    TSimpleJob* job = context->MakeJob<TSimpleJob>();
    job->Cancel();
    EXPECT_EQ(CompareBinaryStreams(job, first, second, a.get(), b.get()), BinaryStreamsUnknown);
    std::uint32_t crc = 0;
    EXPECT_NE(a->GetCRC32(crc), gaValid);
    job->Completed();
  }
}

// ---------------------------------------------------------------------------
// FileSameBinary

TEST_F(TQuickCompareTest, FileSameBinaryDecidesBySizeSumOrBytes)
{
  const TDvEntryRef a = Local("a", "same text");
  const TDvEntryRef b = Local("b", "same text");
  const TDvEntryRef c = Local("c", "same tExt");
  const TDvEntryRef longer = Local("longer", "same text!");
  const TDvEntryRef r1 = RemoteFile("r1", "same text");
  const TDvEntryRef r2 = RemoteFile("r2", "same text");
  TJobContext* context = NewContext();
  struct TCase {
    const char* Name;
    IVfsEntry* Entry1;
    IVfsEntry* Entry2;
    bool Same;
  };
  const std::vector<TCase> cases = {
      {"the same entry", a.get(), a.get(), true},
      {"no entries", nullptr, nullptr, true},
      {"one missing", a.get(), nullptr, false},
      {"sizes differ", a.get(), longer.get(), false},
      {"same bytes", a.get(), b.get(), true},
      {"one byte differs", a.get(), c.get(), false},
      {"remote, same bytes", r1.get(), r2.get(), true},
      {"local against remote", c.get(), r1.get(), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(FileSameBinary(context, c.Entry1, c.Entry2), c.Same) << c.Name;

  // Cached sums decide without reading: different sums on the same bytes.
  AsTVfsEntry(r1.get())->SetCRC32(1);
  AsTVfsEntry(r2.get())->SetCRC32(2);
  Remote->GetStreamCalls = 0;
  EXPECT_FALSE(FileSameBinary(context, r1.get(), r2.get()));
  EXPECT_EQ(Remote->GetStreamCalls, 0);
  // A side that cannot be read is not the same.
  const TDvEntryRef r3 = RemoteFile("r3", "same text");
  Remote->Readable = false;
  Remote->FailGetStream = true;
  EXPECT_FALSE(FileSameBinary(context, r3.get(), a.get()));
  Remote->FailGetStream = false;
  Remote->Readable = true;
}
