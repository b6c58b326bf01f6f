// The archive kinds read through libarchive, on archives that the real tools
// make at test time: what a listing shows per kind, reading items, links
// resolved only inside their archive, hostile names and modes, the caps,
// encrypted 7z contents and ".7z.001" part sets.
#include "DvRuntimeVars.h"
#include "TestEnv.h"
#include "VfsArchive7z.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveTestSupport.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Every kind of the unit registered while a test runs.
class TVfsArchive7zTest : public TVfsArchiveTestBase {
protected:
  TVfsArchive7zTest() : Kinds(VfsRegisterLibarchiveKinds()) {}
  ~TVfsArchive7zTest() override { UnregisterKinds(Kinds); }

  // The tree "src": docs/readme.txt ("hello\n"), docs/latest -> readme.txt,
  // bin/run.sh (0755), the empty folder empty/; every time 2021-03-04
  // 05:06:07 UTC.
  void MakeSource()
  {
    for (const char* dir : {"src", "src/docs", "src/bin", "src/empty"}) ::mkdir((Folder.Path() + dir).c_str(), 0755);
    WriteTestFile(Folder.File("src/docs/readme.txt"), "hello\n");
    WriteTestFile(Folder.File("src/bin/run.sh"), "#!/bin/sh\n");
    ::chmod(Folder.File("src/bin/run.sh").c_str(), 0755);
    ::chmod(Folder.File("src/docs/readme.txt").c_str(), 0644);
    ASSERT_EQ(::symlink("readme.txt", Folder.File("src/docs/latest").c_str()), 0);
    Tool({"find", ".", "-exec", "touch", "-h", "-d", "2021-03-04 05:06:07 UTC", "{}", "+"}, "src");
  }

  // The files of the test folder (no folders), for leftovers.
  std::vector<std::string> Files(const std::string& ASubFolder)
  {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Folder.Path() + ASubFolder))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<int> Kinds;
};

// 2021-03-04 05:06:07 UTC as the entries show it.
static TDateTime Vfs7zSourceTime() { return VtTimeToDateTime(VtUTCToLocalTime(UnixTimeToVtTime(1614834367))); }

TEST_F(TVfsArchive7zTest, EachKindListsNamesSizesTimesModesAndLinks)
{
  MakeSource();
  struct TCase {
    const char* Archive;
    std::vector<std::vector<std::string>> Make;  // run in src/
    std::vector<std::string> Tree;
    bool UnixModes;  // modes and links are stored
    bool UtcTimes;   // times are stored as instants (not local wall time)
  };
  const std::vector<std::string> full{"bin/", "bin/run.sh", "docs/", "docs/latest", "docs/readme.txt", "empty/"};
  const std::vector<std::string> filesOnly{"bin/", "bin/run.sh", "docs/", "docs/readme.txt"};
  const TCase cases[] = {
      {"a.7z", {{"7z", "a", "-bd", "../a.7z", "."}}, full, true, true},
      {"a.cpio", {{"sh", "-c", "find . | cpio -o -H newc --quiet > ../a.cpio"}}, full, true, true},
      {"a.iso", {{"genisoimage", "-quiet", "-R", "-o", "../a.iso", "."}}, full, true, true},
      {"a.xar", {{"bsdtar", "--format", "xar", "-cf", "../a.xar", "."}}, full, true, true},
      {"a.cab", {{"gcab", "-c", "../a.cab", "docs/readme.txt", "bin/run.sh"}}, filesOnly, false, false},
      {"a.lzh", {{"lha", "aq", "../a.lzh", "docs/readme.txt", "bin/run.sh"}}, filesOnly, false, false},
      {"a.taz", {{"tar", "-Zcf", "../a.taz", "."}}, full, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Archive);
    for (const auto& argv : c.Make) Tool(argv, "src");
    const IVfsEntryExRef host = LocalEntry(c.Archive);
    ASSERT_TRUE(host->Resource()) << "not opened as an archive";
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAreArray(c.Tree));
    const IVfsEntryExRef readme = Inner(host.get(), "docs/readme.txt");
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme->Size(), 6);
    EXPECT_EQ(Read(host.get(), "docs/readme.txt"), "hello\n");
    EXPECT_EQ(Read(host.get(), "bin/run.sh"), "#!/bin/sh\n");
    if (c.UtcTimes) {
      EXPECT_DOUBLE_EQ(readme->LastModified(), Vfs7zSourceTime());
    }
    if (!c.UnixModes) continue;
    EXPECT_EQ(Inner(host.get(), "bin/run.sh")->UnixMode() & 07777, 0755);
    EXPECT_EQ(readme->UnixMode() & 07777, 0644);
    const IVfsEntryExRef link = Inner(host.get(), "docs/latest");
    EXPECT_TRUE(link->IsLink());
    EXPECT_FALSE(link->IsLinkBroken());
    EXPECT_EQ(link->LinkPath(), "readme.txt");
    EXPECT_EQ(Read(host.get(), "docs/latest"), "hello\n");
  }
}

TEST_F(TVfsArchive7zTest, SingleStreamsAndPackagesList)
{
  MakeSource();
  WriteTestFile(Folder.File("notes.txt"), "some notes\n");
  Tool({"compress", "-f", "notes.txt"});
  const IVfsEntryExRef z = LocalEntry("notes.txt.Z");
  ASSERT_TRUE(z->Resource());
  ASSERT_EQ(List(z.get()), "");
  EXPECT_THAT(Tree(z.get()), ElementsAre("notes.txt"));
  EXPECT_EQ(Read(z.get(), "notes.txt"), "some notes\n");

  // A Debian package: its members, read as they are stored.
  ::mkdir(Folder.File("pkg").c_str(), 0755);
  ::mkdir(Folder.File("pkg/DEBIAN").c_str(), 0755);
  WriteTestFile(Folder.File("pkg/DEBIAN/control"),
                "Package: vfstest\nVersion: 1.0\nArchitecture: all\nMaintainer: T <t@example.org>\nDescription: t\n");
  Tool({"dpkg-deb", "-Zxz", "--root-owner-group", "--build", "pkg", "p.deb"});
  const IVfsEntryExRef deb = LocalEntry("p.deb");
  ASSERT_TRUE(deb->Resource());
  ASSERT_EQ(List(deb.get()), "");
  EXPECT_THAT(Tree(deb.get()), ElementsAre("control.tar.xz", "data.tar.xz", "debian-binary"));
  EXPECT_EQ(Read(deb.get(), "debian-binary"), "2.0\n");
}

TEST_F(TVfsArchive7zTest, HostileNamesLinksAndModesStayInsideTheArchive)
{
  ::mkdir(Folder.File("h").c_str(), 0755);
  WriteTestFile(Folder.File("h/x"), "x\n");
  WriteTestFile(Folder.File("h/p"), "root\n");
  WriteTestFile(Folder.File("h/pw"), "pw\n");
  WriteTestFile(Folder.File("h/s"), "s\n");
  ::chmod(Folder.File("h/s").c_str(), 04755);
  ASSERT_EQ(::link(Folder.File("h/p").c_str(), Folder.File("h/hl").c_str()), 0);
  ASSERT_EQ(::symlink("../../etc", Folder.File("h/l").c_str()), 0);
  // bsdtar keeps "..", absolute names and outward links as told (-P); the
  // hard link follows its renamed target ("H").
  const std::vector<std::string> names{"x", "p", "hl", "l", "pw", "s"};
  struct TCase {
    const char* Archive;
    const char* Format;
    const char* XName;  // what "x" is stored as
  };
  const TCase cases[] = {{"h.7z", "7zip", "../../x"}, {"h.cpio", "newc", "a/../../b"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Archive);
    std::vector<std::string> argv{"bsdtar", "-c", "--format", c.Format, "-f", std::string("../") + c.Archive, "-P",
                                  "-s", std::string(",^x$,") + c.XName + ",", "-s", ",^p$,/etc/passwd,H",
                                  "-s", ",^pw$,l/passwd,"};
    argv.insert(argv.end(), names.begin(), names.end());
    Tool(argv, "h");
    const IVfsEntryExRef host = LocalEntry(c.Archive);
    ASSERT_EQ(List(host.get()), "");
    const std::string canonicalX = VfsArchiveCanonicalPathText(c.XName);
    const std::vector<std::string> tree = Tree(host.get());
    EXPECT_THAT(tree, testing::Contains(canonicalX));
    EXPECT_THAT(tree, testing::Contains("etc/passwd"));
    EXPECT_EQ(Inner(host.get(), canonicalX)->ExAttr().GetStringAttr(VfsStoredPathAttr()), c.XName);
    EXPECT_EQ(Read(host.get(), canonicalX), "x\n");
    // The hard link reads as its set's data, which is the archive's own.
    EXPECT_EQ(Read(host.get(), "hl"), "root\n");
    EXPECT_EQ(Read(host.get(), "etc/passwd"), "root\n");
    // No set-id bit leaves the archive.
    EXPECT_EQ(Inner(host.get(), "s")->UnixMode() & 07777, 0755);
    // The outward link is broken and reads nothing from the disk.
    const IVfsEntryExRef l = Inner(host.get(), "l");
    ASSERT_TRUE(l);
    if (l->IsLink()) {
      EXPECT_TRUE(l->IsLinkBroken());
      EXPECT_THAT(Read(host.get(), "l"), HasSubstr("error: "));
    }
    // Whatever "l/passwd" became, it is the archive's own content.
    if (Inner(host.get(), "l/passwd")) {
      EXPECT_EQ(Read(host.get(), "l/passwd"), "pw\n");
    }
  }
}

TEST(VfsArchiveResolveLink, TargetsResolveOnlyInsideTheArchive)
{
  struct TCase {
    const char* Link;
    const char* Target;
    const char* Resolved;  // nullptr: broken
  };
  const TCase cases[] = {
      {"docs/latest", "readme.txt", "docs/readme.txt"},
      {"docs/up", "../bin/run.sh", "bin/run.sh"},
      {"a/b/c", "./../d", "a/d"},
      {"l", "../../etc", nullptr},
      {"a/l", "../../x", nullptr},
      {"l", "/etc/passwd", nullptr},
      {"l", "C:\\x", nullptr},
      {"l", "", nullptr},
      {"a/l", "..", ""},
  };
  for (const TCase& c : cases) {
    std::string resolved;
    const bool ok = VfsArchiveResolveLink(c.Link, c.Target, resolved);
    EXPECT_EQ(ok, c.Resolved != nullptr) << c.Link << " -> " << c.Target;
    if (ok && c.Resolved) {
      EXPECT_EQ(resolved, c.Resolved) << c.Link << " -> " << c.Target;
    }
  }
}

TEST_F(TVfsArchive7zTest, AnItemPastTheCapFailsAndLeavesNoPartialFile)
{
  ::mkdir(Folder.File("z").c_str(), 0755);
  WriteTestFile(Folder.File("z/zeros"), std::string(4 << 20, '\0'));
  Tool({"7z", "a", "-bd", "../zeros.7z", "zeros"}, "z");
  const IVfsEntryExRef host = LocalEntry("zeros.7z");
  ASSERT_EQ(List(host.get()), "");
  {
    TVfsArcCapOverride<std::int64_t> cap(VfsArchiveMaxItemBytes, 1 << 20);
    EXPECT_THAT(Read(host.get(), "zeros"), HasSubstr("unpacks to more than"));
  }
  {
    TVfsArcCapOverride<std::int32_t> ratio(VfsArchiveMaxRatio, 10);
    TVfsArcCapOverride<std::int64_t> floor(VfsArchiveRatioFloor, 1 << 16);
    EXPECT_THAT(Read(host.get(), "zeros"), HasSubstr("times larger"));
  }
  EXPECT_EQ(Read(host.get(), "zeros") == std::string(4 << 20, '\0'), true);
  {
    TVfsArcCapOverride<std::int32_t> items(VfsArchiveMaxItems, 0);
    EXPECT_THAT(List(host.get()), HasSubstr("holds more than"));
  }
  // Nothing was left behind by the failed reads but the one that succeeded.
  std::size_t parts = 0;
  for (const std::string& name : Files("")) parts += VtIsSiblingTempName(name);
  EXPECT_EQ(parts, 0u);
}

// Encrypted contents and encrypted names: through the 7-Zip program the
// prompt's password lists and reads them (a wrong one asks again) and the
// archive stays read-only; without the program they fail saying so,
// asking nothing.
TEST_F(TVfsArchive7zTest, EncryptedSevenZipReadsThroughTheProgramWithThePasswordElseFailsSayingSo)
{
  MakeSource();
  Tool({"7z", "a", "-bd", "-pSecret", "../enc.7z", "docs/readme.txt"}, "src");
  Tool({"7z", "a", "-bd", "-pSecret", "-mhe=on", "../enc-names.7z", "docs/readme.txt"}, "src");
  if (Vfs7zzProgram().empty()) GTEST_SKIP() << "the 7-Zip program 7zz is not installed";
  for (const char* name : {"enc.7z", "enc-names.7z"}) {
    SCOPED_TRACE(name);
    TVfsArcPromptScript prompt;
    prompt.Answers = {{"wrong", true}, {"Secret", true}};
    const IVfsEntryExRef host = LocalEntry(name);
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), testing::ElementsAre("docs/", "docs/readme.txt"));
    EXPECT_TRUE(Inner(host.get(), "docs/readme.txt")->IsEncrypted());
    EXPECT_EQ(Read(host.get(), "docs/readme.txt"), "hello\n");
    EXPECT_EQ(prompt.Initials, (std::vector<std::string>{"", "wrong"}));
    EXPECT_TRUE(Inner(host.get(), "docs/readme.txt")->Resource()->Features().Contains(vrfReadOnly));
  }
  {
    const TScopedEnv path("PATH", Folder.Path());
    ASSERT_TRUE(Vfs7zzProgram().empty());
    TVfsArcPromptScript prompt;
    const IVfsEntryExRef host = LocalEntry("enc.7z");
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Read(host.get(), "docs/readme.txt"), HasSubstr("is encrypted"));
    EXPECT_THAT(List(LocalEntry("enc-names.7z").get()), HasSubstr("encrypted"));
    EXPECT_TRUE(prompt.Prompts.empty());
  }
}

TEST_F(TVfsArchive7zTest, SplitSevenZipPartsReadAsOneArchive)
{
  ::mkdir(Folder.File("v").c_str(), 0755);
  std::string data;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245 + 12345;
    data += static_cast<char>(seed >> 16);
  }
  WriteTestFile(Folder.File("v/random.bin"), data);
  Tool({"7z", "a", "-bd", "-mx0", "-v2k", "../vol.7z", "random.bin"}, "v");
  ASSERT_TRUE(VtFileExists(Folder.File("vol.7z.003")));
  const IVfsEntryExRef host = LocalEntry("vol.7z.001");
  ASSERT_TRUE(host->Resource());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("random.bin"));
  EXPECT_EQ(Read(host.get(), "random.bin"), data);

  // The parts end at the first one missing.
  EXPECT_THAT(VfsArchiveVolumeFiles(VfsLibarchiveKinds()[0], Folder.File("vol.7z.001")),
              ElementsAre(Folder.File("vol.7z.001"), Folder.File("vol.7z.002"), Folder.File("vol.7z.003")));
  ::unlink(Folder.File("vol.7z.002").c_str());
  EXPECT_THAT(VfsArchiveVolumeFiles(VfsLibarchiveKinds()[0], Folder.File("vol.7z.001")),
              ElementsAre(Folder.File("vol.7z.001")));
  // Without its middle part the set no longer lists, and says why.
  EXPECT_THAT(List(host.get()), HasSubstr("does not appear to be a valid 7-zip archive"));
}

TEST(VfsArchiveVolumeFiles, RarVolumeNames)
{
  TTestFolder folder;
  for (const char* name : {"a.part1.rar", "a.part2.rar", "a.part3.rar", "b.rar", "b.r00", "b.r01", "c.part01.rar",
                           "c.part02.rar"})
    WriteTestFile(folder.File(name), "x");
  const TVfsLibarchiveKind& rar = VfsLibarchiveKinds()[1];
  EXPECT_THAT(VfsArchiveVolumeFiles(rar, folder.File("a.part1.rar")),
              ElementsAre(folder.File("a.part1.rar"), folder.File("a.part2.rar"), folder.File("a.part3.rar")));
  EXPECT_THAT(VfsArchiveVolumeFiles(rar, folder.File("a.part2.rar")), ElementsAre(folder.File("a.part2.rar")));
  EXPECT_THAT(VfsArchiveVolumeFiles(rar, folder.File("b.rar")),
              ElementsAre(folder.File("b.rar"), folder.File("b.r00"), folder.File("b.r01")));
  EXPECT_THAT(VfsArchiveVolumeFiles(rar, folder.File("c.part01.rar")),
              ElementsAre(folder.File("c.part01.rar"), folder.File("c.part02.rar")));
}

// ---------------------------------------------------------------------------
// RAR: no packaged tool writes RAR, so the tests write stored (uncompressed)
// RAR 4 archives of their own.

static std::uint32_t Vfs7zTestCrc32(const std::string& AData)
{
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char c : AData) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One item of a stored RAR 4 archive made on a Unix host: Mode carries the
// file type (a link's data is its target).
struct TVfsRarTestItem {
  std::string Name;
  std::string Data;
  std::uint32_t Mode;
};

static void VfsRarTestLe(std::string& AOut, std::uint64_t AValue, int ABytes)
{
  for (int i = 0; i < ABytes; ++i) AOut += static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

// A block: its CRC-16 (the low half of the CRC-32 of what follows it).
static std::string VfsRarTestBlock(const std::string& ABody)
{
  std::string out;
  VfsRarTestLe(out, Vfs7zTestCrc32(ABody) & 0xFFFF, 2);
  return out + ABody;
}

// The marker and main header; AFlags 0x0001: a volume, 0x0010: volumes
// named "x.partN.rar", 0x0100: the first volume.
static std::string VfsRarTestStart(std::uint16_t AFlags)
{
  std::string main;
  VfsRarTestLe(main, 0x73, 1);
  VfsRarTestLe(main, AFlags, 2);
  VfsRarTestLe(main, 13, 2);
  VfsRarTestLe(main, 0, 6);
  return std::string("Rar!\x1A\x07\x00", 7) + VfsRarTestBlock(main);
}

// An item's header for APart of its data (the whole item's size AUnpacked);
// AFlags 0x01: continued from the volume before, 0x02: continued in the next.
static std::string VfsRarTestFileHead(const TVfsRarTestItem& AItem, const std::string& APart,
                                      std::uint64_t AUnpacked, std::uint32_t ACrc, std::uint16_t AFlags)
{
  // 2021-03-04 05:06:06 as a DOS time.
  const std::uint32_t dosTime = ((2021 - 1980) << 25) | (3 << 21) | (4 << 16) | (5 << 11) | (6 << 5) | 3;
  const bool dir = (AItem.Mode & S_IFMT) == S_IFDIR;
  std::string head;
  VfsRarTestLe(head, 0x74, 1);
  VfsRarTestLe(head, 0x8000 | (dir ? 0xE0 : 0) | AFlags, 2);
  VfsRarTestLe(head, 32 + AItem.Name.size(), 2);
  VfsRarTestLe(head, APart.size(), 4);
  VfsRarTestLe(head, AUnpacked, 4);
  VfsRarTestLe(head, 3, 1);
  VfsRarTestLe(head, ACrc, 4);
  VfsRarTestLe(head, dosTime, 4);
  VfsRarTestLe(head, 20, 1);
  VfsRarTestLe(head, 0x30, 1);
  VfsRarTestLe(head, AItem.Name.size(), 2);
  VfsRarTestLe(head, AItem.Mode, 4);
  head += AItem.Name;
  return VfsRarTestBlock(head) + APart;
}

// The end block; ANextVolume: the set goes on in another volume.
static std::string VfsRarTestEnd(bool ANextVolume)
{
  std::string end;
  VfsRarTestLe(end, 0x7B, 1);
  VfsRarTestLe(end, 0x4000 | (ANextVolume ? 0x0001 : 0), 2);
  VfsRarTestLe(end, 7, 2);
  return VfsRarTestBlock(end);
}

static std::string VfsRarTestArchive(const std::vector<TVfsRarTestItem>& AItems)
{
  std::string out = VfsRarTestStart(0);
  for (const TVfsRarTestItem& item : AItems)
    out += VfsRarTestFileHead(item, item.Data, item.Data.size(), Vfs7zTestCrc32(item.Data), 0);
  return out + VfsRarTestEnd(false);
}

// A volume set ("x.part1.rar", ...) whose volumes hold at most AVolumeData
// bytes of item data each; an item that does not fit goes on in the next.
// A part that another follows carries the CRC of its own data, the last
// part the CRC of the whole item.
static std::vector<std::string> VfsRarTestVolumes(const std::vector<TVfsRarTestItem>& AItems,
                                                  std::size_t AVolumeData)
{
  std::vector<std::string> volumes{VfsRarTestStart(0x0001 | 0x0010 | 0x0100)};
  std::size_t room = AVolumeData;
  for (const TVfsRarTestItem& item : AItems) {
    std::size_t done = 0;
    do {
      if (room == 0) {
        volumes.back() += VfsRarTestEnd(true);
        volumes.push_back(VfsRarTestStart(0x0001 | 0x0010));
        room = AVolumeData;
      }
      const std::string part = item.Data.substr(done, room);
      const bool last = done + part.size() == item.Data.size();
      const std::uint16_t flags = (done > 0 ? 0x01 : 0) | (last ? 0 : 0x02);
      volumes.back() += VfsRarTestFileHead(item, part, item.Data.size(),
                                           Vfs7zTestCrc32(last ? item.Data : part), flags);
      done += part.size();
      room -= part.size();
    } while (done < item.Data.size());
  }
  volumes.back() += VfsRarTestEnd(false);
  return volumes;
}

TEST_F(TVfsArchive7zTest, StoredRarArchivesListAndRead)
{
  WriteTestFile(Folder.File("r.rar"), VfsRarTestArchive({
                                          {"docs", "", S_IFDIR | 0755},
                                          {"docs/readme.txt", "hello\n", S_IFREG | 0644},
                                          {"docs/latest", "readme.txt", S_IFLNK | 0777},
                                          {"../../up.txt", "up\n", S_IFREG | 04755},
                                          {"out", "../../etc", S_IFLNK | 0777},
                                      }));
  // The fixture is a RAR archive as its own tools see it.
  Tool({"bsdtar", "-tf", "r.rar"});
  Tool({"unrar-free", "-t", "r.rar"});
  const IVfsEntryExRef host = LocalEntry("r.rar");
  ASSERT_TRUE(host->Resource());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("docs/", "docs/latest", "docs/readme.txt", "out", "up.txt"));
  EXPECT_EQ(Read(host.get(), "docs/readme.txt"), "hello\n");
  EXPECT_EQ(Inner(host.get(), "docs/readme.txt")->Size(), 6);
  EXPECT_EQ(Read(host.get(), "docs/latest"), "hello\n");
  EXPECT_EQ(Read(host.get(), "up.txt"), "up\n");
  EXPECT_EQ(Inner(host.get(), "up.txt")->UnixMode() & 07777, 0755);
  EXPECT_EQ(Inner(host.get(), "up.txt")->ExAttr().GetStringAttr(VfsStoredPathAttr()), "../../up.txt");
  EXPECT_TRUE(Inner(host.get(), "out")->IsLinkBroken());
}

TEST_F(TVfsArchive7zTest, ARarVolumeSetReadsAsOneArchive)
{
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + "\n";
  const std::vector<std::string> volumes = VfsRarTestVolumes({{"small.txt", "small\n", S_IFREG | 0644},
                                                              {"docs/big.txt", big, S_IFREG | 0644},
                                                              {"after.txt", "after\n", S_IFREG | 0600}},
                                                             8000);
  ASSERT_GE(volumes.size(), 3u);
  for (std::size_t i = 0; i < volumes.size(); ++i)
    WriteTestFile(Folder.File("set.part" + std::to_string(i + 1) + ".rar"), volumes[i]);
  // The set is one archive to RAR's own tool.
  Tool({"unrar-free", "-t", "set.part1.rar"});
  const IVfsEntryExRef host = LocalEntry("set.part1.rar");
  ASSERT_TRUE(host->Resource());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("after.txt", "docs/", "docs/big.txt", "small.txt"));
  EXPECT_EQ(Inner(host.get(), "docs/big.txt")->Size(), static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(Read(host.get(), "docs/big.txt"), big);
  EXPECT_EQ(Read(host.get(), "after.txt"), "after\n");
  // Without its last volume the set still lists what its volumes name, but
  // the item that ends in the missing one fails, leaving no partial file.
  ::unlink(Folder.File("set.part" + std::to_string(volumes.size()) + ".rar").c_str());
  const IVfsEntryExRef shortSet = LocalEntry("set.part1.rar", NewLocalRoot().get());
  ASSERT_EQ(List(shortSet.get()), "");
  EXPECT_THAT(Read(shortSet.get(), "docs/big.txt"), HasSubstr("Truncated RAR file data"));
}
