// The archive kinds read through the 7-Zip program, on images and archives
// that the real tools make at test time: what a listing shows and what a
// read gives, held to the program's own extraction; names that leave the
// archive; passwords fed through the prompt; and the program missing.
#include "DvRuntimeVars.h"
#include "VfsArchive7z.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveTestSupport.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtDateTime.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// 7z archives through the program, for the cases that need names and
// passwords only a 7z made by the program holds.
const TVfs7zzKind SevenZipBy7zz{"7-zip", "*.7z", {"7z"}};

// Sets PATH for one test and puts the old one back.
class TPathOverride {
public:
  explicit TPathOverride(const std::string& AValue)
  {
    if (const char* old = std::getenv("PATH")) FOld = old;
    ::setenv("PATH", AValue.c_str(), 1);
  }
  ~TPathOverride() { ::setenv("PATH", FOld.c_str(), 1); }
  TPathOverride(const TPathOverride&) = delete;
  TPathOverride& operator=(const TPathOverride&) = delete;

private:
  std::string FOld;
};

}  // namespace

class TVfsArchive7zzTest : public TVfsArchiveTestBase {
protected:
  TVfsArchive7zzTest() : Kinds(VfsRegister7zzKinds())
  {
    Kinds.push_back(VfsRegister7zzKind(Vfs7zzDiskImageKind()));
    Kinds.push_back(VfsRegister7zzKind(SevenZipBy7zz));
  }
  ~TVfsArchive7zzTest() override { UnregisterKinds(Kinds); }

  // The tree "src": docs/readme.txt ("hello\n"), bin/run.sh (0755), the
  // empty folder empty/.
  void MakeSource()
  {
    for (const char* dir : {"src", "src/docs", "src/bin", "src/empty"}) ::mkdir((Folder.Path() + dir).c_str(), 0755);
    WriteTestFile(Folder.File("src/docs/readme.txt"), "hello\n");
    WriteTestFile(Folder.File("src/bin/run.sh"), "#!/bin/sh\n");
    ::chmod(Folder.File("src/bin/run.sh").c_str(), 0755);
  }

  // What the program itself extracts from AArchive as format AFormat: the
  // tree as Tree shows it, and the content of every regular file.
  std::pair<std::vector<std::string>, std::map<std::string, std::string>> Extracted(const std::string& AArchive,
                                                                                      const std::string& AFormat)
  {
    const std::string out = "x-" + std::to_string(++Extracts);
    Tool({"7zz", "x", "-bd", "-y", "-t" + AFormat, "-o" + Folder.File(out), "--", Folder.File(AArchive)});
    std::vector<std::string> tree;
    std::map<std::string, std::string> files;
    const std::filesystem::path root = Folder.File(out);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      const std::string path = std::filesystem::relative(item.path(), root).string();
      if (item.is_directory() && !item.is_symlink()) {
        tree.push_back(path + "/");
      } else {
        tree.push_back(path);
        if (item.is_regular_file() && !item.is_symlink()) files[path] = ReadTestFile(item.path().string());
      }
    }
    std::sort(tree.begin(), tree.end());
    return {tree, files};
  }

  std::vector<int> Kinds;
  int Extracts = 0;
};

TEST_F(TVfsArchive7zzTest, ImagesListAndReadAsTheProgramExtractsThem)
{
  ASSERT_FALSE(Vfs7zzProgram().empty()) << "the 7zip package is not installed";
  MakeSource();
  struct TCase {
    const char* Archive;
    const char* Format;  // the one that opens it
    std::vector<std::vector<std::string>> Make;  // run in the test folder
    const char* Masks = nullptr;                 // given to a kind without masks
    const char* Kind = nullptr;
  };
  const TCase cases[] = {
      {"a.fat",
       "FAT",
       {{"mkfs.vfat", "-C", "a.fat", "256"},
        {"mcopy", "-i", "a.fat", "-s", "src/docs", "src/bin", "src/empty", "::/"}}},
      // A FAT image named ".img": the disk-image kind tries UDF and ISO first.
      {"b.img", "FAT", {{"mkfs.vfat", "-C", "b.img", "256"}, {"mcopy", "-i", "b.img", "-s", "src/docs", "::/"}}},
      {"a.squashfs", "SquashFS", {{"mksquashfs", "src", "a.squashfs", "-quiet", "-noappend", "-all-root"}}},
      // UDF beside ISO 9660: UDF answers first.
      {"u.iso", "Udf", {{"genisoimage", "-quiet", "-udf", "-R", "-o", "u.iso", "src"}}},
      // ISO 9660 alone: UDF refuses it, ISO opens it.
      {"x.iso", "Iso", {{"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", "x.iso", "src"}}},
      {"a.elf", "ELF", {{"cp", "/bin/true", "a.elf"}}, "*.elf", "ELF Executable"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Archive);
    for (const auto& argv : c.Make) Tool(argv);
    if (c.Masks) {
      for (int i = 0; i < VfsManager()->ArchiveResourceCount(); ++i)
        if (VfsManager()->GetArchiveResourceName(i) == c.Kind) VfsManager()->SetArchiveResourceMasks(i, c.Masks);
    }
    const auto [tree, files] = Extracted(c.Archive, c.Format);
    ASSERT_FALSE(files.empty());
    const IVfsEntryExRef host = LocalEntry(c.Archive);
    ASSERT_TRUE(host->Resource()) << "not opened as an archive";
    ASSERT_EQ(List(host.get()), "");
    auto* resource = dynamic_cast<TVfs7zzResource*>(host->Resource());
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->OpenedFormat(), c.Format);
    EXPECT_THAT(Tree(host.get()), ElementsAreArray(tree));
    for (const auto& [path, content] : files) {
      EXPECT_EQ(Read(host.get(), path), content) << path;
      if (const IVfsEntryExRef inner = Inner(host.get(), path)) {
        EXPECT_EQ(inner->Size(), static_cast<std::int64_t>(content.size())) << path;
      }
    }
    // A second listing keeps the format found.
    ASSERT_EQ(List(host.get()), "");
    EXPECT_EQ(resource->OpenedFormat(), c.Format);
  }
}

TEST_F(TVfsArchive7zzTest, AFileOfNoFormatOfTheKindAnswersItsMessage)
{
  struct TCase {
    const char* Archive;
    const char* Message;
  };
  const TCase cases[] = {
      {"junk.img", "Unrecognized disk format"},
      {"junk.squashfs", "Not a valid SquashFS archive"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Archive);
    const IVfsEntryExRef host = LocalArchive(c.Archive, std::string(70000, 'x'));
    ASSERT_TRUE(host->Resource());
    EXPECT_EQ(List(host.get()), c.Message);
  }
}

TEST_F(TVfsArchive7zzTest, AnItemNamedOutsideTheArchiveIsNeitherListedNorExtractedAndNamesStayNames)
{
  ::mkdir(Folder.File("in").c_str(), 0755);
  WriteTestFile(Folder.File("x"), "outside\n");
  WriteTestFile(Folder.File("in/ok.txt"), "inside\n");
  // Names the program must not take for a switch or a wildcard.
  WriteTestFile(Folder.File("in/-x.txt"), "dash\n");
  WriteTestFile(Folder.File("in/a*.txt"), "star\n");
  WriteTestFile(Folder.File("in/ab.txt"), "other\n");
  // -spf keeps the names as given: "../x" climbs out of the archive.
  Tool({"7zz", "a", "-bd", "-spf", "../evil.7z", "../x", "ok.txt"}, "in");
  Tool({"7zz", "a", "-bd", "-spd", "../evil.7z", "--", "-x.txt", "a*.txt", "ab.txt"}, "in");
  const auto [code, listing] = RunTool({"7zz", "l", "-ba", "-slt", "evil.7z"});
  ASSERT_EQ(code, 0);
  ASSERT_THAT(listing, HasSubstr("Path = ../x"));
  VtDeleteFile(Folder.File("x"));
  const IVfsEntryExRef host = LocalEntry("evil.7z");
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("-x.txt", "a*.txt", "ab.txt", "ok.txt"));
  EXPECT_EQ(Read(host.get(), "ok.txt"), "inside\n");
  EXPECT_EQ(Read(host.get(), "-x.txt"), "dash\n");
  EXPECT_EQ(Read(host.get(), "a*.txt"), "star\n");
  EXPECT_EQ(Read(host.get(), "ab.txt"), "other\n");
  EXPECT_FALSE(VtFileExists(Folder.File("x")));
}

TEST_F(TVfsArchive7zzTest, AnItemPastTheCapFailsAndLeavesNoPartialFile)
{
  MakeSource();
  WriteTestFile(Folder.File("src/docs/big.txt"), std::string(100000, 'b'));
  Tool({"mksquashfs", "src", "a.squashfs", "-quiet", "-noappend", "-all-root"});
  const IVfsEntryExRef host = LocalEntry("a.squashfs");
  ASSERT_EQ(List(host.get()), "");
  const TVfsArcCapOverride<std::int64_t> cap(VfsArchiveMaxItemBytes, 1000);
  EXPECT_THAT(Read(host.get(), "docs/big.txt"), HasSubstr("unpacks to more than 1000 bytes"));
  EXPECT_EQ(Read(host.get(), "docs/readme.txt"), "hello\n");
}

TEST_F(TVfsArchive7zzTest, PasswordsComeFromThePromptAndAWrongOneAsksAgain)
{
  MakeSource();
  struct TCase {
    const char* Archive;
    std::vector<std::string> Switches;
    bool ListingAsks;  // the names are encrypted too
  };
  const TCase cases[] = {
      {"c.7z", {"-pSECRET"}, false},
      {"h.7z", {"-pSECRET", "-mhe=on"}, true},
  };
  // The program as found first in PATH: it writes down its arguments, then
  // runs the real one. Neither password may show in them.
  const std::string real = Vfs7zzProgram();
  ASSERT_FALSE(real.empty());
  ::mkdir(Folder.File("wrap").c_str(), 0755);
  WriteTestFile(Folder.File("wrap/7zz"), "#!/bin/sh\necho \"$@\" >> \"$0.args\"\nexec '" + real + "' \"$@\"\n");
  ::chmod(Folder.File("wrap/7zz").c_str(), 0755);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Archive);
    std::vector<std::string> argv{"7zz", "a", "-bd"};
    argv.insert(argv.end(), c.Switches.begin(), c.Switches.end());
    argv.insert(argv.end(), {std::string("../") + c.Archive, "docs/readme.txt", "bin/run.sh"});
    Tool(argv, "src");
    TVfsArcPromptScript prompt;
    prompt.Answers = {{"WRONG", true}, {"SECRET", true}};
    const TPathOverride path(Folder.File("wrap") + ":" + std::getenv("PATH"));
    const IVfsEntryExRef host = LocalEntry(c.Archive);
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre("bin/", "bin/run.sh", "docs/", "docs/readme.txt"));
    EXPECT_EQ(prompt.Prompts.size(), c.ListingAsks ? 2u : 0u);
    EXPECT_EQ(Read(host.get(), "docs/readme.txt"), "hello\n");
    ASSERT_EQ(prompt.Initials.size(), 2u);
    EXPECT_EQ(prompt.Initials[0], "");
    EXPECT_EQ(prompt.Initials[1], "WRONG");
    EXPECT_TRUE(Inner(host.get(), "bin/run.sh")->IsEncrypted());
    // Remembered: no further prompt.
    EXPECT_EQ(Read(host.get(), "bin/run.sh"), "#!/bin/sh\n");
    EXPECT_EQ(prompt.Prompts.size(), 2u);
    const std::string args = ReadTestFile(Folder.File("wrap/7zz.args"));
    EXPECT_THAT(args, HasSubstr(c.Archive));
    EXPECT_THAT(args, testing::Not(HasSubstr("SECRET")));
    EXPECT_THAT(args, testing::Not(HasSubstr("WRONG")));
  }
}

TEST_F(TVfsArchive7zzTest, ACancelledPromptCancelsTheRead)
{
  MakeSource();
  Tool({"7zz", "a", "-bd", "-pSECRET", "../c.7z", "docs/readme.txt"}, "src");
  TVfsArcPromptScript prompt;
  prompt.Answers = {{"", false}};
  const IVfsEntryExRef host = LocalEntry("c.7z");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef entry = Inner(host.get(), "docs/readme.txt");
  ASSERT_TRUE(entry);
  const std::string target = Folder.File("cancelled");
  TJobContext* context = NewContext();
  TJob* job = context->MakeJob<TVfsGetFileJob>(entry.get(), target);
  context->Run();
  context->WaitFor();
  EXPECT_NE(job->Status(), jsSuccess);
  EXPECT_FALSE(VtFileExists(target));
}

TEST_F(TVfsArchive7zzTest, ACancelStopsAProgramThatWritesNothing)
{
  // A program that says it started, then waits for ever without a word.
  ::mkdir(Folder.File("wrap").c_str(), 0755);
  ASSERT_EQ(::mkfifo(Folder.File("wrap/7zz.fifo").c_str(), 0600), 0);
  WriteTestFile(Folder.File("wrap/7zz"), "#!/bin/sh\necho started > \"$0.fifo\"\nexec sleep 600\n");
  ::chmod(Folder.File("wrap/7zz").c_str(), 0755);
  const IVfsEntryExRef host = LocalArchive("a.squashfs", "not read");
  ASSERT_TRUE(host->Resource());
  const TPathOverride path(Folder.File("wrap") + ":" + std::getenv("PATH"));
  const int fifo = ::open(Folder.File("wrap/7zz.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  TJobContext* context = NewContext();
  TJob* job = host->EnumChildren(context, false);
  context->Run();
  // The job starts on the main loop's turns; the program's word ends the wait.
  ASSERT_TRUE(VtRunMainLoopUntil(
      [fifo] {
        pollfd started{fifo, POLLIN, 0};
        return ::poll(&started, 1, 0) == 1;
      },
      60000));
  ::close(fifo);
  context->Cancel();
  context->WaitFor();
  EXPECT_EQ(job->Status(), jsCancelled);
}

TEST_F(TVfsArchive7zzTest, WithoutTheProgramKindsStayPlainFilesAndOpenResourcesSaySo)
{
  MakeSource();
  Tool({"mksquashfs", "src", "a.squashfs", "-quiet", "-noappend", "-all-root"});
  // Made while the program is found, listed after it went.
  const IVfsEntryExRef host = LocalEntry("a.squashfs");
  ASSERT_TRUE(host->Resource());
  ::mkdir(Folder.File("empty-path").c_str(), 0755);
  const TPathOverride path(Folder.File("empty-path"));
  ASSERT_EQ(Vfs7zzProgram(), "");
  EXPECT_EQ(List(host.get()), host->LogSpec() + " cannot be opened: the 7-Zip program \"7zz\" is not installed");
  EXPECT_THAT(VfsRegister7zzKinds(), ElementsAre());
  // Disk images go back to libarchive, which reads ISO 9660 only.
  const std::vector<int> libarchive = VfsRegisterLibarchiveKinds();
  for (const int i : libarchive)
    if (VfsManager()->GetArchiveResourceName(i) == "Disk Image") {
      EXPECT_EQ(VfsManager()->GetArchiveResourceMasksDefault(i), "*.iso");
    }
  UnregisterKinds(libarchive);
}

TEST_F(TVfsArchive7zzTest, WithTheProgramDiskImagesIncludeImgFiles)
{
  ASSERT_FALSE(Vfs7zzProgram().empty());
  const std::vector<int> libarchive = VfsRegisterLibarchiveKinds();
  int found = 0;
  for (const int i : libarchive)
    if (VfsManager()->GetArchiveResourceName(i) == "Disk Image") {
      ++found;
      EXPECT_EQ(VfsManager()->GetArchiveResourceMasksDefault(i), "*.img;*.iso");
    }
  EXPECT_EQ(found, 1);
  UnregisterKinds(libarchive);
}

namespace {

void SwfPut16(std::string& S, unsigned V)
{
  S += static_cast<char>(V & 0xff);
  S += static_cast<char>((V >> 8) & 0xff);
}
void SwfPut32(std::string& S, std::uint32_t V)
{
  SwfPut16(S, V & 0xffff);
  SwfPut16(S, V >> 16);
}

// The body of a Flash file (after its 8-byte header) holding one JPEG
// image (a DefineBitsJPEG2 tag), and its header.
std::string SwfBody(const std::string& AJpeg)
{
  std::string body(1, '\0');  // an empty frame rectangle
  SwfPut16(body, 24 << 8);     // frame rate 24
  SwfPut16(body, 1);           // one frame
  SwfPut16(body, (21 << 6) | 0x3f);
  SwfPut32(body, static_cast<std::uint32_t>(2 + AJpeg.size()));
  SwfPut16(body, 1);  // its character id
  body += AJpeg;
  SwfPut16(body, 0);  // end
  return body;
}
std::string SwfHeader(char ASignature, std::size_t ABodySize)
{
  std::string header{ASignature, 'W', 'S', 10};
  SwfPut32(header, static_cast<std::uint32_t>(8 + ABodySize));
  return header;
}

}  // namespace

TEST_F(TVfsArchive7zzTest, CompressedFlashFilesListAndReadAsTheUncompressedOne)
{
  std::string jpeg = "\xff\xd8\xff\xe0";
  for (int i = 0; i < 200; ++i) jpeg += "image data " + std::to_string(i);
  jpeg += "\xff\xd9";
  const std::string body = SwfBody(jpeg);
  WriteTestFile(Folder.File("f.swf"), SwfHeader('F', body.size()) + body);
  // zlib ("CWS").
  std::string packed(compressBound(static_cast<uLong>(body.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                     reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size())),
            Z_OK);
  WriteTestFile(Folder.File("c.swf"), SwfHeader('C', body.size()) + packed.substr(0, packedSize));
  // LZMA ("ZWS"): the packed length, the 5 property bytes of an ".lzma"
  // file, then its data.
  WriteTestFile(Folder.File("body"), body);
  Tool({"xz", "--format=lzma", "-k", "body"});
  const std::string lzma = ReadTestFile(Folder.File("body.lzma"));
  ASSERT_GT(lzma.size(), 13u);
  std::string zws = SwfHeader('Z', body.size());
  SwfPut32(zws, static_cast<std::uint32_t>(lzma.size() - 13));
  zws += lzma.substr(0, 5) + lzma.substr(13);
  WriteTestFile(Folder.File("z.swf"), zws);
  // What the program extracts from the uncompressed file: the image.
  const auto [tree, files] = Extracted("f.swf", "SWF");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_THAT(files.begin()->second, HasSubstr(jpeg));
  for (const char* name : {"f.swf", "c.swf", "z.swf"}) {
    SCOPED_TRACE(name);
    const IVfsEntryExRef host = LocalEntry(name);
    ASSERT_TRUE(host->Resource());
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAreArray(tree));
    EXPECT_EQ(Read(host.get(), files.begin()->first), files.begin()->second);
  }
  // A file that only looks like one.
  WriteTestFile(Folder.File("bad.swf"), SwfHeader('C', body.size()) + "not zlib at all");
  EXPECT_EQ(List(LocalEntry("bad.swf").get()), "Not a valid Shockwave Flash");
  // One that inflates past the length its header declares.
  WriteTestFile(Folder.File("long.swf"), SwfHeader('C', 10) + packed.substr(0, packedSize));
  EXPECT_THAT(List(LocalEntry("long.swf").get()), HasSubstr("unpacks to more than its declared 10 bytes"));
}

TEST(TVfs7zzListingTest, RecordsParseFromTheProgramsText)
{
  const std::string text =
      "\nEnter password (will not be echoed):\n"
      "Path = docs\nFolder = +\nSize = \nModified = 2021-03-04 05:06:07\nMode = drwxr-xr-x\n\n"
      "Path = docs/latest\nFolder = -\nSize = 0\nMode = lrwxrwxrwx\nSymbolic Link = readme.txt\n\n"
      "Path = a b = c.txt\nSize = 12\nModified = 2021-03-04 05:06:07.1234567\nAttributes = A -rwsr-x---\n"
      "Encrypted = +\n\n"
      "Path = sub\nSize = 0\nAttributes = D drwxr-xr-x\n\n"
      "Path = plain\nSize = 3\nAttributes = A\nModified = not a time\n";
  const std::vector<TVfs7zzItem> items = Vfs7zzParseListing(text);
  ASSERT_EQ(items.size(), 5u);
  struct TExpect {
    const char* Path;
    bool IsDir;
    bool Encrypted;
    std::int64_t Size;
    std::uint16_t Mode;
    const char* Link;
    bool Timed;
  };
  const TExpect expected[] = {
      {"docs", true, false, -1, 040755, "", true},
      {"docs/latest", false, false, 0, 0120777, "readme.txt", false},
      {"a b = c.txt", false, true, 12, 0100750, "", true},
      {"sub", true, false, 0, 040755, "", false},
      {"plain", false, false, 3, 0, "", false},
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(expected[i].Path);
    EXPECT_EQ(items[i].Path, expected[i].Path);
    EXPECT_EQ(items[i].IsDir, expected[i].IsDir);
    EXPECT_EQ(items[i].Encrypted, expected[i].Encrypted);
    EXPECT_EQ(items[i].Size, expected[i].Size);
    EXPECT_EQ(items[i].Mode, expected[i].Mode);
    EXPECT_EQ(items[i].Link, expected[i].Link);
    EXPECT_EQ(items[i].Modified != 0, expected[i].Timed);
  }
  EXPECT_DOUBLE_EQ(items[0].Modified, EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0));
}
