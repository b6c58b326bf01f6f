// Snapshots of real trees: written with WriteSnapshot, opened again as
// read-only folders and compared entry by entry; folders that could not be
// read; cancelling the scan; damaged snapshot files; GenerateSnapshotName.

#include "VfsArchiveTestSupport.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "VfsSnapshot.h"
#include "VfsSnapshotFormat.h"
#include "VfsSnapshotWrite.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Runs snapshots through their whole life: the fixture builds a small tree with shell commands,
// saves it on a job context, and opens the resulting file through the same VFS as an ordinary
// container. Snapshot entries are compared with the disk's own entries and with CRCs computed
// directly by zlib, so writer and reader cannot hide a shared mistake. A save has to be waited for
// before its status or its file is looked at. The fixture registers the snapshot and zip kinds
// that make such files openable, and its destructor removes them again.
std::uint32_t SnapTestCrc(const std::string& AText)
{
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(AText.data()), static_cast<uInt>(AText.size())));
}

// Cancels a context once a folder of the given name was listed.
class TSnapTestCancelSink : public IVfsChangeSink {
public:
  TSnapTestCancelSink(TJobContext* AContext, std::string AName) : FContext(AContext), FName(std::move(AName)) {}
  void AddChange(IVfsEntryEx*, TVfsEntryChangeType) override {}
  void FolderLoaded(IVfsEntry* AEntry) override
  {
    // The match is on the bare name, so a folder of that name at any depth triggers the cancel.
    if (AEntry->Name() != FName) return;
    TJobContext* context = FContext;
    // Queued instead of called from inside the notification. The lambda copies the context pointer
    // and not this, so it does not touch the sink; the context itself must still exist when the
    // queued call runs.
    VtQueueOnMainThread([context] { context->Cancel(); });
  }

private:
  TJobContext* FContext;
  std::string FName;
};

// Runs as another user (effective ids) while it lives.
class TSnapTestAsUser {
public:
  TSnapTestAsUser(uid_t AUid, gid_t AGid)
  {
    // The group goes first: once the effective user is no longer root, the process may not switch
    // to an arbitrary group.
    EXPECT_EQ(setegid(AGid), 0);
    EXPECT_EQ(seteuid(AUid), 0);
  }
  ~TSnapTestAsUser()
  {
    // The reverse order, for the same reason: user 0 has to be regained before setegid(0) is
    // permitted. This works because only the effective ids were changed, so the saved user id is
    // still root's.
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
  }
};

}  // namespace

class TVfsSnapshotTest : public TVfsArchiveTestBase {
protected:
  // Members are initialised in declaration order, so the snapshot kind is registered before the
  // zip kinds; the destructor unregisters them the other way round.
  TVfsSnapshotTest() : SnapshotKind(VfsRegisterSnapshotKind()), ZipKinds(VfsRegisterZipArchiveKinds(*VfsManager())) {}
  ~TVfsSnapshotTest() override
  {
    // Jobs may still be using entries of these kinds, so every context is finished before the
    // kinds are unregistered.
    for (auto& context : Contexts) context->WaitFor();
    VfsUnregisterZipArchiveKinds(*VfsManager(), ZipKinds);
    VfsManager()->UnregisterArchiveResource(SnapshotKind);
  }

  void Sh(const std::string& ACommand)
  {
    const auto [code, output] = RunTool({"sh", "-c", ACommand});
    // A fatal assertion leaves only this helper. The calling test carries on after a failed
    // command, though it is marked as failed.
    ASSERT_EQ(code, 0) << ACommand << ": " << output;
  }

  // The test tree "src/".
  void MakeSource()
  {
    // Each entry is there for a case: a name with the lone byte 0xE9, which is not valid UTF-8,
    // two names differing only in case, a link to a file and one to a folder, an empty folder, a
    // zip, and a time with milliseconds. inner.txt lies outside src, so it can turn up in a
    // snapshot only through the zip.
    Sh("mkdir -p src/sub/deeper src/empty && printf alpha > src/a.txt && printf 'beta!!' > src/sub/b.bin && "
       "printf c > src/sub/deeper/c && printf x > \"src/n$(printf '\\351').txt\" && printf A > src/Case && "
       "printf a > src/case && ln -s a.txt src/lnk && ln -s sub src/dlnk && printf inner > inner.txt && "
       "zip -q src/z.zip inner.txt && touch -d '2021-03-04 05:06:07.891' src/a.txt");
  }

  // Writes the snapshot of AFolder; the context's error text ("" when none).
  std::string Save(const std::string& AFolder, const std::string& ATarget, TDvssWriteOpts AOptions)
  {
    TJobContext* context = NewContext();
    WriteSnapshot(context, Folder.File(AFolder), ATarget, AOptions);
    // WriteSnapshot starts the context itself, so there is no Run here; the status is final only
    // after the wait.
    context->WaitFor();
    return context->Status() == jcsSuccess ? "" : context->ErrorMessage();
  }

  // The entry of "src/" + APath as a listing of its folders shows it.
  IVfsEntryExRef SourceEntry(const std::string& APath)
  {
    IVfsEntryExRef entry = LocalEntry("src");
    for (const std::string& name : VfsArchiveCanonicalPath(APath)) {
      // A folder must be listed before FindChild can see its children. For "sub/deeper/c" this
      // lists src, sub and deeper in turn; the last entry found is returned without being listed.
      if (!entry->IsLoaded()) {
        EXPECT_EQ(List(entry.get()), "");
      }
      IVfsEntryExRef child;
      if (!entry->FindChild(name, child, false)) return nullptr;
      entry = child;
    }
    return entry;
  }

  // Opens the snapshot file AName (relative to the test folder) as a folder.
  IVfsEntryExRef Open(const std::string& AName)
  {
    const IVfsEntryExRef host = LocalEntry(AName);
    // EXPECT is used because gtest's ASSERT macros cannot return from a function with a result.
    // Callers check the returned reference themselves before using it.
    EXPECT_TRUE(host && host->IsContainer()) << AName;
    if (host) {
      EXPECT_EQ(List(host.get()), "");
    }
    return host;
  }

  const int SnapshotKind;
  const std::vector<int> ZipKinds;
};

TEST_F(TVfsSnapshotTest, ARealTreeReadsBackEntryByEntry)
{
  MakeSource();
  ASSERT_EQ(Save("src", Folder.File("out/plain.dvss"), {bwoIncludeCRCs, bwoIncludeEmptyFolders}), "");
  ASSERT_EQ(Save("src", Folder.File("out/arc.dvss"), {bwoIncludeArchiveContents, bwoIncludeCRCs}), "");
  EXPECT_EQ(GetSnapshotPath(Folder.File("out/plain.dvss")), Folder.File("src"));

  const IVfsEntryExRef plain = Open("out/plain.dvss");
  ASSERT_TRUE(plain);
  // The list is exact and in byte order, hence "Case" before "a.txt". Links that were not followed
  // have no trailing slash, even dlnk, which points to a folder.
  EXPECT_THAT(Tree(plain.get()),
              ElementsAre("Case", "a.txt", "case", "dlnk", "empty/", "lnk", "n\xE9.txt", "sub/", "sub/b.bin",
                          "sub/deeper/", "sub/deeper/c", "z.zip"));
  EXPECT_EQ(Inner(plain.get(), "dlnk")->LinkPath(), "sub");
  EXPECT_EQ(Inner(plain.get(), "lnk")->LinkPath(), "a.txt");
  // Every file as the disk has it.
  for (const std::string& path : Tree(plain.get())) {
    if (path.ends_with("/")) continue;
    SCOPED_TRACE(path);
    const IVfsEntryExRef snap = Inner(plain.get(), path);
    const IVfsEntryExRef disk = SourceEntry(path);
    ASSERT_TRUE(snap && disk);
    EXPECT_EQ(snap->Size(), disk->Size());
    const std::int32_t attrs = disk->DosAttr();
    // A link is expected to differ from the disk's value in two bits: 0x10 is cleared and 0x400 is
    // set. A disk value of 0x30 would thus read back as 0x420.
    EXPECT_EQ(snap->DosAttr(), disk->EntryType() == etLink ? (attrs & ~0x10) | 0x400 : attrs);
    EXPECT_EQ(snap->IsLink(), disk->IsLink());
    EXPECT_EQ(snap->LinkPath(), disk->LinkPath());
    // Times are counted in days, and a day has 86,400,000 milliseconds, so the tolerance is one
    // millisecond.
    EXPECT_NEAR(snap->LastModified(), disk->LastModified(), 1.0 / 86400000);
    std::uint32_t crc = 0;
    ASSERT_EQ(snap->GetCRC32(crc), gaValid);
    EXPECT_EQ(crc, SnapTestCrc(ReadTestFile(Folder.File("src/" + path))));
  }
  // The file's time ends in 07.891 and the encoded one in 07.000; the 0.891 seconds between them
  // count as zero whole seconds.
  EXPECT_EQ(VtSecondsDifference(Inner(plain.get(), "a.txt")->LastModified(), VtEncodeDateTime(2021, 3, 4, 5, 6, 7, 0)),
            0);
  EXPECT_TRUE(Inner(plain.get(), "z.zip")->IsFile());

  // Archive contents: the zip is a folder; a listed folder is kept even
  // when empty.
  const IVfsEntryExRef arc = Open("out/arc.dvss");
  ASSERT_TRUE(arc);
  const std::vector<std::string> tree = Tree(arc.get());
  EXPECT_THAT(tree, testing::Contains("z.zip/"));
  EXPECT_THAT(tree, testing::Contains("z.zip/inner.txt"));
  EXPECT_THAT(tree, testing::Contains("empty/"));
  std::uint32_t crc = 0;
  ASSERT_EQ(Inner(arc.get(), "z.zip/inner.txt")->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, SnapTestCrc("inner"));

  // Links followed: the folder link is a folder with the target's content.
  ASSERT_EQ(Save("src", Folder.File("out/follow.dvss"), {bwoIncludeSymlinkTargets}), "");
  const IVfsEntryExRef follow = Open("out/follow.dvss");
  ASSERT_TRUE(follow);
  EXPECT_THAT(Tree(follow.get()), testing::IsSupersetOf({"dlnk/", "dlnk/b.bin", "dlnk/deeper/c"}));

  // No content comes out of a snapshot.
  TJobContext* context = NewContext();
  TJob* read = VfsManager()->GetReadFile(context, Inner(plain.get(), "a.txt").get());
  context->Run();
  context->WaitFor();
  EXPECT_NE(read->Status(), jsSuccess);
}

TEST_F(TVfsSnapshotTest, WithoutCRCsFilesReportAValidCRCOfZero)
{
  MakeSource();
  ASSERT_EQ(Save("src/sub", Folder.File("s.dvs"), {}), "");
  const IVfsEntryExRef host = Open("s.dvs");
  ASSERT_TRUE(host);
  EXPECT_THAT(Tree(host.get()), ElementsAre("b.bin", "deeper/", "deeper/c"));
  // Starts at 1, so that the 0 checked below must have been stored by the call.
  std::uint32_t crc = 1;
  EXPECT_EQ(Inner(host.get(), "b.bin")->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0u);
}

// Checksums of a tree with more files than the process may hold open: the
// reads are kept within the limit, so every file gets its true CRC (a read
// refused for want of descriptors would leave it without one, silently).
TEST_F(TVfsSnapshotTest, ChecksumsOfMoreFilesThanMayBeOpenAreAllStored)
{
  constexpr int Files = 3000;
  for (int d = 0; d < 30; ++d) {
    const std::string dir = Folder.File("many/d" + std::to_string(d));
    ASSERT_TRUE(VtForceDirs(dir));
    // 30 folders of 100 files make the 3000. The text is unique to each file, for example "2007"
    // for d = 2 and f = 7, so a checksum stored with the wrong file would not go unnoticed.
    for (int f = 0; f < Files / 30; ++f) WriteTestFile(dir + "/f" + std::to_string(f), std::to_string(d * 1000 + f));
  }
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  int open = 0;
  // F_GETFD fails on a number that is not open, which makes it a cheap way to count descriptors.
  // The cap of 65536 keeps the loop short where the limit is huge or infinite.
  for (int fd = 0; fd < static_cast<int>(std::min<rlim_t>(old.rlim_cur, 65536)); ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++open;
  rlimit low = old;
  // Room for what is open already, the content jobs allowed at once, and 200 to spare. Only the
  // soft limit is lowered, so it can be raised again without privileges.
  low.rlim_cur = static_cast<rlim_t>(open) + DvssContentJobsInFlight + 200;
  // With a limit of 3000 or more, all files could be open together and the test would prove
  // nothing.
  ASSERT_LT(low.rlim_cur, static_cast<rlim_t>(Files));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // The result is kept and asserted only after the old limit is back; an assertion before that
  // would leave the low limit to the tests that follow.
  const std::string error = Save("many", Folder.File("many.dvss"), {bwoIncludeCRCs});
  ::setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_EQ(error, "");
  const IVfsEntryExRef host = Open("many.dvss");
  ASSERT_TRUE(host);
  int checked = 0;
  for (const std::string& path : Tree(host.get())) {
    if (path.ends_with("/")) continue;
    const std::string content = ReadTestFile(Folder.File("many/" + path));
    std::uint32_t crc = 0;
    ASSERT_EQ(Inner(host.get(), path)->GetCRC32(crc), gaValid) << path;
    EXPECT_EQ(crc, ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())))
        << path;
    ++checked;
  }
  // Without this count, a snapshot that lost files would pass, since the loop checks only what the
  // tree lists.
  EXPECT_EQ(checked, Files);
}

TEST_F(TVfsSnapshotTest, AFolderThatCouldNotBeReadFailsWithAccessDenied)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  MakeSource();
  // The other user needs to pass through the test folder and its parent to reach src, and to
  // create files in out. Mode 700 closes sub alone.
  Sh("chmod 755 .. . src && chmod 700 src/sub && mkdir out && chmod 777 out");
  {
    const TSnapTestAsUser nobody(65534, 65534);
    // An unreadable subfolder does not fail the save; it is recorded on that folder's entry and
    // comes up when the folder is listed. The block ends here so that root's ids are back before
    // the snapshot is opened.
    ASSERT_EQ(Save("src", Folder.File("out/s.dvss"), {bwoIncludeEmptyFolders}), "");
  }
  const IVfsEntryExRef host = Open("out/s.dvss");
  ASSERT_TRUE(host);
  const IVfsEntryExRef sub = Inner(host.get(), "sub");
  ASSERT_TRUE(sub);
  EXPECT_TRUE(sub->ExAttr().GetFlagAttr(VfsSnapshotOpenErrorAttr()));
  EXPECT_THAT(List(sub.get()), HasSubstr("Access denied"));
  // An empty folder and an unreadable one both lack children; the flag is what tells them apart.
  EXPECT_FALSE(Inner(host.get(), "empty")->ExAttr().GetFlagAttr(VfsSnapshotOpenErrorAttr()));
  EXPECT_EQ(List(Inner(host.get(), "empty").get()), "");
}

TEST_F(TVfsSnapshotTest, ACancelledScanWritesNoFile)
{
  MakeSource();
  Sh("mkdir out");
  TJobContext* context = NewContext();
  // When sub has been listed, deeper below it is still to be scanned, so the cancel arrives in the
  // middle of the work.
  TSnapTestCancelSink sink(context, "sub");
  VfsManager()->SetChangeSink(&sink);
  WriteSnapshot(context, Folder.File("src"), Folder.File("out/s.dvss"), {bwoIncludeEmptyFolders});
  context->WaitFor();
  // The manager outlives this local sink, so the pointer is taken back before the test returns,
  // and only after the wait, when the scan no longer reports to it.
  VfsManager()->SetChangeSink(nullptr);
  EXPECT_EQ(context->Status(), jcsCancelled);
  EXPECT_THAT(TestFolderNames(Folder.File("out")), testing::IsEmpty());
}

TEST_F(TVfsSnapshotTest, AMissingSourceIsReportedAndWritesNothing)
{
  // This error arrives through the context, unlike the depth error in
  // AFailedSaveKeepsTheOldSnapshot, which WriteSnapshot throws to its caller.
  EXPECT_THAT(Save("nothing", Folder.File("s.dvss"), {}), HasSubstr("Folder does not exist"));
  EXPECT_FALSE(VtFileExists(Folder.File("s.dvss")));
}

TEST_F(TVfsSnapshotTest, DamagedSnapshotFilesFailTheirListing)
{
  WriteTestFile(Folder.File("not.dvss"), "PK\3\4 something else");
  EXPECT_THAT(List(LocalEntry("not.dvss").get()), HasSubstr("Unable to read snapshot"));
  // A file record cut short.
  std::string bad = std::string("DVSS\1\1\1\0", 8) + std::string(8, '\0') + std::string("\2\0\0\0", 4) +
                    std::string("\2\1f", 3) + std::string(8, '\0');
  // The pieces are built with explicit lengths because a plain literal would end at its first zero
  // byte; together they are 31 bytes. The start is accepted here, so the error differs from that
  // of the file above.
  WriteTestFile(Folder.File("cut.dvss"), bad);
  EXPECT_THAT(List(LocalEntry("cut.dvss").get()), HasSubstr("Stream read error"));
}

TEST_F(TVfsSnapshotTest, GenerateSnapshotNameTable)
{
  const std::string today = FormatDateTime("yyyy-mm-dd", VtDate(), FormatSettingsEn());
  const std::string dir = Folder.Path();
  WriteTestFile(dir + "taken_" + today + ".dvss", "");
  WriteTestFile(dir + "twice_" + today + ".dvss", "");
  WriteTestFile(dir + "twice_" + today + "_0.dvss", "");
  // A target that is an existing folder gets a name made from the source's last part and the date,
  // with characters such as ':' and '*' dropped. If that name is taken, _0 is tried, then _1. Any
  // other target is used as the file name, with .dvss added only when it has no extension, and an
  // empty target means the current directory.
  const struct {
    std::string Source, Target, Expected;
  } cases[] = {
      {"/data/project/", dir, dir + "project_" + today + ".dvss"},
      {"/data/project", dir.substr(0, dir.size() - 1), dir + "project_" + today + ".dvss"},
      {"/data/we:ird*na?me|\"<>", dir, dir + "weirdname_" + today + ".dvss"},
      {"/data/taken", dir, dir + "taken_" + today + "_0.dvss"},
      {"/data/twice", dir, dir + "twice_" + today + "_1.dvss"},
      {"/data/project", "", VtIncludeTrailingPathDelimiter(VtGetCurrentDir()) + "project_" + today + ".dvss"},
      {"/data/project", dir + "named", dir + "named.dvss"},
      {"/data/project", dir + "named.snap", dir + "named.snap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " -> " + c.Target);
    EXPECT_EQ(GenerateSnapshotName(c.Source, c.Target), c.Expected);
  }
}

// A tree deeper than a snapshot may nest fails the save; a snapshot already
// at the target stays byte for byte, and no temporary file is left.
TEST_F(TVfsSnapshotTest, AFailedSaveKeepsTheOldSnapshot)
{
  std::string deep = "deep";
  // The loop includes its upper bound, so there is one folder too many below the source: a limit
  // of 3 would give deep/d/d/d/d.
  for (int i = 0; i <= DvssMaxDepth; ++i) deep += "/d";
  Sh("mkdir -p " + deep + " out && printf old > out/s.dvss");
  TJobContext* context = NewContext();
  // The exception leaves WriteSnapshot itself, so Save, which reads the context's error, would not
  // return it.
  EXPECT_THAT([&] { WriteSnapshot(context, Folder.File("deep"), Folder.File("out/s.dvss"), {}); },
              ThrowsMessage<EResourceError>(HasSubstr("folders deep to be saved in a snapshot")));
  context->WaitFor();
  EXPECT_EQ(ReadTestFile(Folder.File("out/s.dvss")), "old");
  EXPECT_THAT(TestFolderNames(Folder.File("out")), ElementsAre("s.dvss"));

  // One level less is saved over it in one rename.
  Sh("mkdir -p " + deep.substr(0, deep.size() - 2).replace(0, 4, "less"));
  ASSERT_EQ(Save("less", Folder.File("out/s.dvss"), {}), "");
  EXPECT_THAT(TestFolderNames(Folder.File("out")), ElementsAre("s.dvss"));
  const IVfsEntryExRef host = Open("out/s.dvss");
  ASSERT_TRUE(host);
  // Each level holds just one folder and the source itself is not listed, so the number of entries
  // equals the depth.
  EXPECT_EQ(Tree(host.get()).size(), static_cast<std::size_t>(DvssMaxDepth));
}
