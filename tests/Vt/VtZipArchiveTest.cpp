/*
 * Checks folder-to-zip saving and loading against real files on disk. Each test works in its own
 * TTestFolder, where it builds a tree or a hand-made archive, runs VtZipSave, VtZipLoad or
 * TVtZipArchive, and looks at what is on disk or in the member list afterwards. Trees are compared
 * as text maps from TreeOf, so a refused load can be checked by taking one map before and one
 * after. Helpers that use fatal assertions return to their caller on failure, so the tests wrap
 * them in ASSERT_NO_FATAL_FAILURE to stop there too.
 */
#include "VtZipArchive.h"
#include "TestFiles.h"
#include "TestZip.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A tree as text: every entry below Root with its type, and a file's mode and
// contents.
std::map<std::string, std::string> TreeOf(const std::string& Root)
{
  // Names are relative to Root, so trees in two different places compare equal when their contents
  // match.
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(Root)) {
    const std::string name = fs::relative(item.path(), Root).string();
    struct stat st;
    // lstat does not follow a link, so a link is entered as "other" instead of passing for the
    // file or folder it points to.
    lstat(item.path().c_str(), &st);
    // The mode is written in decimal: a file of mode 0640 holding "top" and a newline becomes
    // "416:top" plus that newline. The mask 07777 keeps the set-id and sticky bits in the
    // comparison.
    if (S_ISDIR(st.st_mode)) tree[name] = "folder";
    else if (S_ISREG(st.st_mode)) tree[name] = std::to_string(st.st_mode & 07777) + ":" + ReadTestFile(item.path());
    else tree[name] = "other";
  }
  return tree;
}

// A tree with nested folders, an empty folder, non-ASCII names, an empty
// file and a file of a few MB.
void MakeTree(const std::string& Root)
{
  // Root must end in a slash, because names are appended to it directly.
  for (const char* folder : {"a", "a/b", "a/b/c", "empty", "caf\xC3\xA9"}) ASSERT_TRUE(VtForceDirs(Root + folder));
  WriteTestFile(Root + "top.txt", "top\n");
  WriteTestFile(Root + "a/b/c/deep.txt", "deep\n");
  WriteTestFile(Root + "caf\xC3\xA9/na\xC3\xAFve \xE2\x82\xAC.txt", "non-ASCII\n");
  WriteTestFile(Root + "a/zero", "");
  std::string big;
  // The fixed seed gives the same bytes in each run. Random digits also keep the data from
  // shrinking to almost nothing, which the damage test needs when it flips bytes well past the
  // middle of the archive.
  std::mt19937 random(7);
  while (big.size() < (3u << 20)) big += "line " + std::to_string(random() % 100000) + "\n";
  WriteTestFile(Root + "a/b/big.txt", big);
  // Set by chmod, so the umask has no say in the source modes. Neither mode has a bit that a umask
  // of 022 clears, so they survive a load that applies such a umask.
  chmod((Root + "top.txt").c_str(), 0640);
  chmod((Root + "a/zero").c_str(), 0755);
}

// Runs a program with Args (no shell) and LC_ALL=C.UTF-8; its exit status and
// standard output.
std::pair<int, std::string> RunProgram(std::vector<std::string> Args)
{
  std::vector<char*> argv;
  // The pointers lead into the strings of Args, which is this function's own copy and stays
  // unchanged until the program has been started.
  for (auto& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText{"LC_ALL=C.UTF-8"};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 7) != "LC_ALL=") envText.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken once envText is complete, since adding a string could move the earlier ones
  // and leave the pointers dangling.
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the started program. The copy made on its standard
  // output below does not inherit that flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that asks a question reads end of file here instead of waiting for an answer.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never report the end of
  // the output.
  close(fds[1]);
  std::string output;
  char buffer[4096];
  // Output is drained before waitpid, because a program that fills the pipe would block and never
  // exit. A read interrupted by a signal is tried again, and other errors end the loop.
  for (ssize_t n; rc == 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  close(fds[0]);
  int status = -1;
  if (rc == 0) waitpid(pid, &status, 0);
  // The result is -1 when the program could not be started or was ended by a signal, so it cannot
  // be mistaken for a real exit status.
  return {rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The umask can be read through this call only by setting it, so it is changed for a moment and
// put back. It belongs to the whole process: no other thread should create files meanwhile.
mode_t CurrentUmask()
{
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

TEST(ZipArchive, TreeRoundTripsThroughSaveAndLoad)
{
  TTestFolder folder;
  const std::string source = folder.File("source/"), dest = folder.File("new/dest"), zip = folder.File("tree.zip");
  ASSERT_NO_FATAL_FAILURE(MakeTree(source));
  VtZipSave(source, zip);
  struct stat st;
  ASSERT_EQ(lstat(zip.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  VtZipLoad(zip, dest);  // made with its missing parent
  EXPECT_EQ(TreeOf(dest), TreeOf(source));
  // Nothing is left beside the archive: the new file took its name.
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder.Path())) names.insert(item.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"source", "new", "tree.zip"}));
}

TEST(ZipArchive, UnzipReadsOurArchive)
{
  TTestFolder folder;
  const std::string source = folder.File("source/"), zip = folder.File("tree.zip");
  ASSERT_NO_FATAL_FAILURE(MakeTree(source));
  VtZipSave(source, zip);
  // With -Z1 unzip prints one bare name per line. Folders end in a slash, and the source folder
  // itself has no entry.
  const auto [status, names] = RunProgram({"unzip", "-Z1", zip});
  ASSERT_EQ(status, 0);
  std::istringstream lines(names);
  std::set<std::string> listed;
  for (std::string line; std::getline(lines, line);) listed.insert(line);
  EXPECT_EQ(listed, (std::set<std::string>{"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt", "a/b/big.txt", "a/zero",
                                           "caf\xC3\xA9/", "caf\xC3\xA9/na\xC3\xAFve \xE2\x82\xAC.txt", "empty/",
                                           "top.txt"}));
  EXPECT_EQ(RunProgram({"unzip", "-tqq", zip}).first, 0) << "unzip finds the data damaged";
}

TEST(ZipArchive, SaveStoresNoLinksAndReplacesTheTargetItself)
{
  TTestFolder folder;
  const std::string source = folder.File("source/");
  ASSERT_TRUE(VtForceDirs(source + "sub"));
  WriteTestFile(source + "file", "data");
  WriteTestFile(folder.File("outside"), "outside");
  ASSERT_TRUE(VtCreateSymlink(folder.File("outside"), source + "link"));
  ASSERT_TRUE(VtCreateSymlink(folder.File("source/sub"), source + "folderlink"));
  // A plain open of a fifo for reading waits for a writer, so a save that tried to store it would
  // hang.
  ASSERT_EQ(mkfifo((source + "fifo").c_str(), 0600), 0);
  // The archive is made inside the folder it stores, over a link to another file.
  ASSERT_TRUE(VtCreateSymlink(folder.File("outside"), source + "out.zip"));
  VtZipSave(source, source + "out.zip");

  // Writing through the link at out.zip would have changed this file. The link itself must give
  // way to a regular file.
  EXPECT_EQ(ReadTestFile(folder.File("outside")), "outside");
  struct stat st;
  ASSERT_EQ(lstat((source + "out.zip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::set<std::string> names;
  for (const TVtZipItem& item : TVtZipArchive(source + "out.zip", zmRead).Items()) names.insert(item.Name);
  // Missing from the list are both links, the fifo and out.zip itself, although it lies in the
  // stored folder.
  EXPECT_EQ(names, (std::set<std::string>{"file", "sub/"}));
}

TEST(ZipArchive, HostileArchivesAreRefusedWithoutWritingAnything)
{
  TTestFolder folder;
  const std::string dest = folder.File("dest/"), outside = folder.File("outside/");
  ASSERT_TRUE(VtForceDirs(dest));
  ASSERT_TRUE(VtForceDirs(outside));
  WriteTestFile(dest + "keep.txt", "kept");
  ASSERT_TRUE(VtCreateSymlink(outside, dest + "planted"));
  // Placed first in each case, so a loader that wrote members before checking the later ones would
  // leave good.txt behind.
  const TZipMember good{"good.txt", AE_IFREG, "good"};
  struct TCase {
    const char* What;
    std::vector<TZipMember> Members;
  } cases[] = {
      {"a dot-dot step", {good, {"../outside/x", AE_IFREG, "x"}}},
      {"a dot-dot step inside", {good, {"a/../../outside/x", AE_IFREG, "x"}}},
      {"an absolute name", {good, {outside + "y", AE_IFREG, "y"}}},
      {"a link out, then a file through it", {good, {"link", AE_IFLNK, "", outside}, {"link/z", AE_IFREG, "z"}}},
      {"a file through a link already there", {good, {"planted/z", AE_IFREG, "z"}}},
      {"1 GB of zeros", {good, {"zeros", AE_IFREG, "", "", 0644, 1LL << 30}}},
  };
  const auto before = TreeOf(dest);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string zip = folder.File("hostile.zip");
    ASSERT_NO_FATAL_FAILURE(WriteZip(zip, c.Members));
    // The message has to contain the archive's path, so that the user can tell which file was
    // refused.
    EXPECT_THAT([&] { VtZipLoad(zip, dest); }, testing::ThrowsMessage<EVtZipError>(testing::HasSubstr(zip)));
    EXPECT_EQ(TreeOf(dest), before);
    EXPECT_TRUE(TreeOf(outside).empty());
    EXPECT_EQ(TreeOf(folder.Path()).count("x"), 0u);
  }
}

TEST(ZipArchive, LoadKeepsNoSetIdBitsAndLeavesFilesOpenToTheOwner)
{
  TTestFolder folder;
  const std::string zip = folder.File("perm.zip"), dest = folder.File("dest");
  ASSERT_NO_FATAL_FAILURE(WriteZip(zip, {{"setuid", AE_IFREG, "s", "", 06755},
                                         {"locked", AE_IFREG, "l", "", 0},
                                         {"shut/", AE_IFDIR, "", "", 0},
                                         {"shut/inside", AE_IFREG, "i", "", 0444}}));
  const mode_t mask = CurrentUmask();
  VtZipLoad(zip, dest);
  // Set-id bits are part of the returned mode, so one that survived the load would fail the
  // comparison.
  auto mode = [&](const char* Name) {
    struct stat st;
    EXPECT_EQ(lstat((dest + "/" + Name).c_str(), &st), 0) << Name;
    return st.st_mode & 07777;
  };
  // From 06755 the set-id bits go and the umask applies: 0755 under a umask of 022, 0700 under
  // 077.
  EXPECT_EQ(mode("setuid"), 0755u & ~mask);
  // A stored mode of 0 still gives the owner read and write, and a folder also search, without
  // which its member could not be reached.
  EXPECT_EQ(mode("locked"), 0600u);
  EXPECT_EQ(mode("shut"), 0700u);
  // The stored 0444 gains owner write and becomes 0644 before the umask applies.
  EXPECT_EQ(mode("shut/inside"), 0644u & ~mask);
}

TEST(ZipArchive, LoadIntoAFolderWithContents)
{
  TTestFolder folder;
  const std::string zip = folder.File("in.zip"), outside = folder.File("outside/");
  ASSERT_TRUE(VtForceDirs(outside));
  // "./" steps name the folder itself.
  ASSERT_NO_FATAL_FAILURE(
      WriteZip(zip, {{"./", AE_IFDIR}, {"./new.txt", AE_IFREG, "new"}, {"sub/", AE_IFDIR}, {"sub/./x", AE_IFREG, "x"}}));
  struct TCase {
    const char* What;
    std::function<void(const std::string& Dest)> Prepare;
    bool Refused;
  } cases[] = {
      {"an older file is replaced, a folder takes members, others stay",
       [](const std::string& Dest) {
         WriteTestFile(Dest + "new.txt", "old");
         ASSERT_TRUE(VtForceDirs(Dest + "sub"));
         WriteTestFile(Dest + "sub/mine", "mine");
         WriteTestFile(Dest + "other", "other");
       },
       false},
      {"a file where the archive has a folder", [](const std::string& Dest) { WriteTestFile(Dest + "sub", "file"); },
       true},
      {"a folder where the archive has a file",
       [](const std::string& Dest) { ASSERT_TRUE(VtForceDirs(Dest + "new.txt")); }, true},
      {"a link to a folder outside where the archive has a folder",
       [&](const std::string& Dest) { ASSERT_TRUE(VtCreateSymlink(outside, Dest + "sub")); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string dest = folder.File("dest/");
    // Clears what the previous case left, so that each starts from an empty folder.
    VtEraseDir(dest);
    ASSERT_TRUE(VtForceDirs(dest));
    ASSERT_NO_FATAL_FAILURE(c.Prepare(dest));
    // Taken after Prepare and before the load. A refused load must leave exactly this, so even
    // new.txt, which comes before sub in the archive, may not appear.
    auto expected = TreeOf(dest);
    if (c.Refused) {
      EXPECT_THAT([&] { VtZipLoad(zip, dest); }, testing::Throws<EVtZipError>());
    } else {
      VtZipLoad(zip, dest);
      // Decimal, as TreeOf writes it: a umask of 022 leaves 0644, giving "420:new".
      const std::string mode = std::to_string(0644 & ~CurrentUmask());
      expected["new.txt"] = mode + ":new";
      expected["sub/x"] = mode + ":x";
    }
    EXPECT_EQ(TreeOf(dest), expected);
    EXPECT_TRUE(TreeOf(outside).empty());
  }
}

TEST(ZipArchive, DamagedOrMissingArchivesRaise)
{
  TTestFolder folder;
  const std::string source = folder.File("source/"), zip = folder.File("good.zip");
  ASSERT_NO_FATAL_FAILURE(MakeTree(source));
  VtZipSave(source, zip);
  const std::string bytes = ReadTestFile(zip);
  std::string flipped = bytes;
  // XOR with a nonzero value changes each of the 100 bytes for certain, while the directory at the
  // archive's end stays intact.
  for (std::size_t i = 1000; i < 1100; ++i) flipped[bytes.size() / 2 + i] ^= 0x55;  // inside the big file's data
  // The cut loses the central directory, which a zip keeps at its end.
  WriteTestFile(folder.File("cut.zip"), bytes.substr(0, bytes.size() / 2));
  WriteTestFile(folder.File("flipped.zip"), flipped);
  WriteTestFile(folder.File("text.zip"), "no archive at all");
  for (const char* name : {"cut.zip", "flipped.zip", "text.zip"}) {
    SCOPED_TRACE(name);
    const std::string dest = folder.File(std::string("dest-") + name);
    EXPECT_THAT([&] { VtZipLoad(folder.File(name), dest + "/new"); },
                testing::ThrowsMessage<EVtZipError>(testing::HasSubstr(name)));
    // Neither dest nor the "new" folder below it existed, so a failed load has to remove both.
    EXPECT_FALSE(VtDirExists(dest)) << "the folders made for it are gone again";
  }
  // A missing file raises a different type from a damaged one, so callers can tell them apart.
  EXPECT_THAT([&] { VtZipLoad(folder.File("missing.zip"), folder.File("dest")); }, testing::Throws<EFOpenError>());
}

TEST(ZipArchive, MembersReadFromAStream)
{
  TTestFolder folder;
  const std::string zip = folder.File("doc.odt");
  {
    TVtZipArchive writer(zip, zmCreate);
    TMemoryStream mime, content;
    mime.WriteBuffer("application/test", 16);
    mime.SetPosition(0);
    const std::string xml = "<office:document-content>caf\xC3\xA9</office:document-content>";
    content.WriteBuffer(xml.data(), static_cast<std::int64_t>(xml.size()));
    content.SetPosition(0);
    writer.AddFromStream("mimetype", mime);
    writer.AddFromStream("content.xml", content);
    EXPECT_FALSE(VtFileExists(zip)) << "the file appears only when saved";
    writer.Save();
  }
  TMemoryStream stream;
  const std::string bytes = ReadTestFile(zip);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  auto archive = TVtZipArchive::CreateFromStream(stream, "doc.odt");
  std::vector<std::string> names;
  for (const TVtZipItem& item : archive->Items()) names.push_back(item.Name);
  // A vector, unlike a set, also checks that members keep the order in which they were added.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "content.xml"}));
  EXPECT_EQ(archive->ExtractToString("content.xml"), "<office:document-content>caf\xC3\xA9</office:document-content>");
  EXPECT_EQ(archive->ExtractToString("mimetype"), "application/test");
  // A cap on the member's size: exactly its size passes, one byte less refuses it.
  EXPECT_EQ(archive->ExtractToString("mimetype", 16), "application/test");
  EXPECT_THAT([&] { archive->ExtractToString("mimetype", 15); },
              testing::ThrowsMessage<EVtZipError>(testing::HasSubstr("expands to more than 15 bytes")));
  // The name given to CreateFromStream stands in for a path in error messages.
  EXPECT_THAT([&] { archive->ExtractToString("styles.xml"); },
              testing::ThrowsMessage<EVtZipError>(testing::HasSubstr("doc.odt")));
  // An archive opened from a stream is for reading, and adding to it raises.
  EXPECT_THAT([&] { archive->AddFromStream("x", stream); }, testing::Throws<EVtZipError>());
}

TEST(ZipArchive, UnsavedArchiveLeavesTheOldFile)
{
  TTestFolder folder;
  const std::string zip = folder.File("old.zip");
  WriteTestFile(zip, "old");
  {
    TVtZipArchive writer(zip, zmCreate);
    TMemoryStream data;
    // The writer goes out of scope without Save, so its new archive must be dropped.
    writer.AddFromStream("a", data);
  }
  EXPECT_EQ(ReadTestFile(zip), "old");
  // One entry means that no partly written file stays beside the old one.
  EXPECT_EQ(TreeOf(folder.Path()).size(), 1u);
}

}  // namespace
