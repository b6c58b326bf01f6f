/*
 * Runs the file functions of VtFileAPI against real folders and checks contents, modes, times,
 * links, errno values and the names left behind. Each TEST_F gets its own FileAPITest object with
 * its own TTestFolder; suite names such as FileAPICopy are aliases of that one class, so they
 * share its helpers and clean-up. Error paths are reached through the hooks VtReplaceFileFaultHook
 * and VtExchangeFaultHook, which make a chosen step fail, through TCapabilitiesLowered, which
 * takes root's overrides from the calling thread, and through TFailingStream, which throws during
 * a read. Hooks, umask, environment variables, working folder and descriptor limit belong to the
 * whole process, so a test that changes one has to restore or reset it.
 */
#include "VtFileAPI.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A fresh folder per test, removed afterwards.
class FileAPITest : public ::testing::Test {
protected:
  // Both hooks are globals that outlive a test. Clearing them here, and not at the end of a test
  // body, also covers a body left early by a failed ASSERT; otherwise the next test would meet
  // injected failures.
  void TearDown() override
  {
    VtReplaceFileFaultHook = nullptr;
    VtExchangeFaultHook = nullptr;
  }

  // Plain concatenation, so Dir has to end in a path delimiter. A trailing slash in Name is passed
  // on, which the tests with "docs/sub/" and "link/" rely on.
  std::string P(const std::string& Name) const { return Dir + Name; }

  // Names in a folder, without "." and "..".
  static std::set<std::string> Names(const std::string& Folder)
  {
    std::set<std::string> result;
    TVtFindData data;
    // Lists through the enumeration that FileAPIFind tests, so a mistake there shows in other
    // suites as well. A missing folder gives the empty set, the same answer as an empty folder; a
    // test that must tell the two apart has to check for the folder itself.
    if (VtFindFirst(VtIncludeTrailingPathDelimiter(Folder) + "*", data)) {
      do
        if (data.Name != "." && data.Name != "..") result.insert(data.Name);
      while (VtFindNext(data));
      VtFindClose(data);
    }
    return result;
  }
  // Sets access and modification time alike, to the nanosecond. The flags argument 0 lets
  // utimensat follow a link, so a link's own time is not reached this way. A failed ASSERT leaves
  // only this helper: the failure is recorded, but the calling test goes on.
  static void SetMTime(const std::string& Path, std::time_t Sec, long Nsec)
  {
    const timespec times[2] = {{Sec, Nsec}, {Sec, Nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
  }
  // Uses lstat, so a link answers for itself and S_ISLNK can be true. A failed call is recorded as
  // a test failure without ending the test.
  static struct stat Stat(const std::string& Path)
  {
    struct stat st {};
    EXPECT_EQ(lstat(Path.c_str(), &st), 0) << Path;
    return st;
  }

  // Has to stand before Dir: members are initialised in the order of declaration, and Dir reads
  // Folder.Path().
  TTestFolder Folder;
  const std::string Dir = Folder.Path();
  // Tests look at this before they give files to another user with chown, which an ordinary user
  // may not do.
  const bool Root = getuid() == 0;
};

// Lowers capabilities of the calling thread while it lives, so that a test
// running as root meets the permission checks an ordinary user meets (for an
// ordinary user it changes nothing). They stay permitted and come back after.
class TCapabilitiesLowered {
public:
  // Keeps the thread's present sets in FSaved and clears bits in the effective set alone, since
  // capset lets a thread raise an effective capability again only while it is permitted. If either
  // system call fails, FLowered stays false and the destructor has nothing to undo.
  explicit TCapabilitiesLowered(std::initializer_list<int> Caps)
  {
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
    // The capability bits are spread over two 32-bit words. CAP_FOWNER is 3, so 3 / 32 picks word
    // 0 and 1u << 3 clears bit 3 there; a capability numbered 32 or more would fall in word 1.
    for (const int cap : Caps) lowered[cap / 32].effective &= ~(1u << (cap % 32));
    FLowered = syscall(SYS_capset, &FHeader, lowered) == 0;
  }
  // A copy would restore the saved sets a second time, and whichever object died first would end
  // the lowered state early.
  TCapabilitiesLowered(const TCapabilitiesLowered&) = delete;
  TCapabilitiesLowered& operator=(const TCapabilitiesLowered&) = delete;
  ~TCapabilitiesLowered()
  {
    // Acts on the calling thread, like the constructor, so the object has to be destroyed on the
    // thread that made it.
    if (FLowered) syscall(SYS_capset, &FHeader, FSaved);
  }

private:
  // Version 3 goes with two data elements, which is the size of FSaved and of the constructor's
  // lowered. The second field, 0, means the calling thread.
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2] = {};
  bool FLowered = false;
};

// Permission checks as for an ordinary user: root's overrides lowered.
TCapabilitiesLowered AsOrdinaryUser()
{
  // Returned by value although copying is deleted: the object is built directly in the caller's
  // variable. The caller has to keep it in a named variable, because a discarded result would be
  // destroyed, and the capabilities raised again, at the end of that statement.
  return TCapabilitiesLowered{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN};
}

// Runs Action on another thread and answers whether it ended within a few
// seconds; when it hangs (blocked on a pipe), Unblock is called so that it
// can end.
template <typename TAction, typename TUnblock>
bool EndsPromptly(TAction Action, TUnblock Unblock)
{
  // The launch policy forces a thread of its own. Without it the action could be deferred, and
  // would then run on the test's own thread when it is waited for.
  auto done = std::async(std::launch::async, Action);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    // Calling get() rethrows here whatever the action threw, so an unexpected exception reaches
    // the test instead of being lost.
    done.get();
    return true;
  }
  // Unblock must really free the action. The wait below has no time limit, and it is needed
  // because the action refers to objects of the caller, which must not go away while it still
  // runs.
  Unblock();
  done.wait();
  return false;
}

// Makes a chain of Depth folders named Name below Top with a file "bottom" at
// its end, relative to descriptors, so that it may go past the path limit.
void MakeDeepTree(const std::string& Top, const std::string& Name, int Depth)
{
  int fd = open(Top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < Depth; ++i) {
    ASSERT_EQ(mkdirat(fd, Name.c_str(), 0755), 0) << i;
    // Each call passes one short name relative to the level above, so no path grows with Depth.
    // The next folder is opened before the present one is closed, which keeps at most two
    // descriptors open however deep the chain is.
    const int next = openat(fd, Name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  const int file = openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, "deep", 4), 4);
  close(file);
  close(fd);
}

// The contents of "bottom" at the end of a chain made by MakeDeepTree; empty
// when the chain is shorter or the file is missing.
std::string ReadDeepTree(const std::string& Top, const std::string& Name, int Depth)
{
  int fd = open(Top.c_str(), O_RDONLY | O_DIRECTORY);
  // Stops at the first level that cannot be opened, with fd negative. The descriptor of the level
  // above is closed before the new one is looked at, so nothing stays open whichever level fails.
  for (int i = 0; i < Depth && fd >= 0; ++i) {
    const int next = openat(fd, Name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (fd < 0) return {};
  const int file = openat(fd, "bottom", O_RDONLY);
  close(fd);
  if (file < 0) return {};
  char buffer[16];
  const ssize_t n = read(file, buffer, sizeof buffer);
  close(file);
  // A failed read gives -1, which would become a huge length if it were cast to size_t; it is
  // turned into an empty string instead.
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A stream of Size bytes of "x" whose reading fails past FailAt.
class TFailingStream : public TStream {
public:
  TFailingStream(std::int64_t Size, std::int64_t FailAt) : FSize(Size), FFailAt(FailAt) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    // Refuses the whole request instead of giving a short count, and leaves the position where it
    // was. With FailAt 200000 a reader asking for 65536 bytes at a time would get three pieces,
    // 196608 bytes, and the exception at the fourth, which would end at 262144.
    if (FPosition + Count > FFailAt) throw EReadError("the source went away");
    std::memset(Buffer, 'x', static_cast<std::size_t>(Count));
    FPosition += Count;
    return Count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    // Seeking from the end uses FSize, not FFailAt, so a caller that measures the stream sees the
    // full size. With 1 << 20 and 200000, Seek(0, soEnd) answers 1048576 although reading breaks
    // off much earlier, so the error comes in the middle of a copy.
    FPosition = Origin == soBeginning ? Offset : Origin == soEnd ? FSize + Offset : FPosition + Offset;
    return FPosition;
  }
  void SetSize(std::int64_t) override {}

private:
  std::int64_t FSize, FFailAt, FPosition = 0;
};

// No UTF-8 sequence of Name is cut short or begins mid-character.
bool CutAtCharacterStarts(const std::string& Name)
{
  for (std::size_t i = 0; i < Name.size();) {
    const unsigned char lead = static_cast<unsigned char>(Name[i]);
    // The lead byte tells the length of the sequence: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4.
    // Bytes 0x80 to 0xBF only continue a character; one met here gets 0, which means that the name
    // begins or goes on in the middle of a character.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The second test finds a name cut short: if its last byte is a lone 0xC3, i + 2 is one more
    // than the size.
    if (length == 0 || i + length > Name.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(Name[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// Sets the process umask for the lifetime of the object.
class TUmask {
public:
  // umask returns the former mask as it sets the new one, so one call does both. The mask belongs
  // to the process, so files made by other threads during the object's life are affected too.
  explicit TUmask(mode_t Mask) : FOld(umask(Mask)) {}
  ~TUmask() { umask(FOld); }

private:
  mode_t FOld;
};

// ---------------------------------------------------------------------------
// Copying

using FileAPICopy = FileAPITest;

TEST_F(FileAPICopy, OverExistingFileKeepsBytesTimesModeAndUserXattrs)
{
  WriteTestFile(P("src"), "new contents");
  // Longer than the new contents on purpose: a copy that wrote over the file without cutting it
  // would leave a tail of the old text.
  WriteTestFile(P("dst"), "old and longer contents");
  ASSERT_EQ(chmod(P("src").c_str(), 0640), 0);
  // Whether the file system takes user attributes is found out here but acted on only at the end,
  // so that contents, times, mode and left-over names are checked everywhere and only the
  // attribute part is skipped.
  const bool xattrs = setxattr(P("src").c_str(), "user.origin", "vt", 2, 0) == 0;
  // Comes after the contents are written, because writing would set the modification time to the
  // present.
  SetMTime(P("src"), 1000000000, 123456789);

  VtCopyFile(P("src"), P("dst"), nullptr, {cpMode, cpTimestamp});

  EXPECT_EQ(ReadTestFile(P("dst")), "new contents");
  const struct stat st = Stat(P("dst"));
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"dst", "src"}));  // no temporary file left
  if (!xattrs) GTEST_SKIP() << "the test folder's file system refuses user extended attributes";
  // The attribute holds two bytes and no terminator. The zero-filled buffer supplies the one that
  // EXPECT_STREQ needs.
  char value[8] = {};
  ASSERT_EQ(getxattr(P("dst").c_str(), "user.origin", value, sizeof value), 2);
  EXPECT_STREQ(value, "vt");
}

TEST_F(FileAPICopy, FollowsSourceLinkAndReplacesDestLinkTarget)
{
  WriteTestFile(P("real"), "data");
  WriteTestFile(P("old"), "old");
  ASSERT_TRUE(VtCreateSymlink(P("real"), P("srclink")));
  // The text "old" is relative and is resolved from the folder of the link, not from the working
  // folder. The copy has to write to P("old") and leave this text as it is.
  ASSERT_TRUE(VtCreateSymlink("old", P("dstlink")));
  VtCopyFile(P("srclink"), P("dstlink"), nullptr, {});
  EXPECT_EQ(VtGetSymlinkTarget(P("dstlink")), "old");
  EXPECT_EQ(ReadTestFile(P("old")), "data");
}

TEST_F(FileAPICopy, CancelledCopyLeavesDestinationAsItWas)
{
  const std::string big(3 << 20, 'x');  // several progress steps
  WriteTestFile(P("src"), big);
  WriteTestFile(P("existing"), "keep me");
  for (const std::string name : {"existing", "absent"}) {
    SCOPED_TRACE(name);
    int calls = 0;
    try {
      // Cancels at the first report. The check for exactly one call below shows that no progress
      // is reported once the copy has been cancelled. The same run is made over an existing and
      // over an absent name, since the first must keep its contents and the second must not
      // appear.
      VtCopyFile(P("src"), P(name), [&](std::int64_t Done, std::int64_t Total, bool& Cancel) {
        ++calls;
        EXPECT_GT(Done, 0);
        EXPECT_EQ(Total, static_cast<std::int64_t>(big.size()));
        Cancel = true;
      }, {});
      // Reached only when the copy returned without throwing. If there was no callback, the copy
      // never offered a chance to cancel and the test is skipped; if there was one, its Cancel was
      // ignored, which is a failure.
      if (calls == 0) GTEST_SKIP() << "the file system cloned the file: no progress to cancel";
      FAIL() << "no exception";
    } catch (const EOSError& E) {
      EXPECT_EQ(E.ErrorCode, ECANCELED);
    }
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(ReadTestFile(P("existing")), "keep me");
  EXPECT_FALSE(VtFileExists(P("absent")));
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"existing", "src"}));
}

TEST_F(FileAPICopy, Failures)
{
  WriteTestFile(P("src"), "x");
  ASSERT_TRUE(VtCreateDir(P("folder")));
  EXPECT_THROW(VtCopyFile(P("missing"), P("d"), nullptr, {}), EOSError);
  EXPECT_THROW(VtCopyFile(P("folder"), P("d"), nullptr, {}), EOSError);
  EXPECT_THROW(VtCopyFile(P("src"), P("folder"), nullptr, {}), EOSError);
  EXPECT_THROW(VtCopyFile(P("src"), P("nofolder/d"), nullptr, {}), EOSError);
}

// Source and destination differ in mode and date so that anything taken over from the source would
// show. The source's 0700 has an execute bit, so a new file that copied it would fail the test
// against 0111, while the existing file has to keep its own 0604.
TEST_F(FileAPICopy, StreamCopyIsDataOnly)
{
  WriteTestFile(P("src"), "abc");
  ASSERT_EQ(chmod(P("src").c_str(), 0700), 0);
  SetMTime(P("src"), 1000000000, 0);
  WriteTestFile(P("dst"), "older");
  ASSERT_EQ(chmod(P("dst").c_str(), 0604), 0);
  VtCopyFileStream(P("src"), P("dst"), nullptr);
  EXPECT_EQ(ReadTestFile(P("dst")), "abc");
  EXPECT_EQ(Stat(P("dst")).st_mode & 07777, 0604u);  // the existing file's mode stays
  EXPECT_NE(Stat(P("dst")).st_mtim.tv_sec, 1000000000);
  VtCopyFileStream(P("src"), P("new"), nullptr);
  EXPECT_EQ(Stat(P("new")).st_mode & 0111, 0u);  // default permissions, not the source's
}

TEST_F(FileAPICopy, DirAndFilesCopyTrees)
{
  ASSERT_TRUE(VtForceDirs(P("src/sub/deeper")));
  WriteTestFile(P("src/a"), "A");
  WriteTestFile(P("src/sub/deeper/b"), "B");
  WriteTestFile(P("src/top"), "T");
  ASSERT_TRUE(VtCreateSymlink(P("src/a"), P("src/sub/link")));
  // The answer lists the names that were not found, one to a line and in the order asked. A
  // missing name does not end the work: "top" comes after "missing" and is still copied.
  EXPECT_EQ(VtCopyFiles(P("src"), P("out"), {"sub", "missing", "top", "gone"}), "missing\ngone\n");
  EXPECT_EQ(ReadTestFile(P("out/sub/deeper/b")), "B");
  EXPECT_EQ(ReadTestFile(P("out/top")), "T");
  EXPECT_EQ(VtGetSymlinkTarget(P("out/sub/link")), P("src/a"));  // a link inside a tree stays a link
  // With no names to copy not even the destination folder is made.
  EXPECT_EQ(VtCopyFiles(P("src"), P("none"), {}), "");
  EXPECT_FALSE(VtDirExists(P("none")));
}

TEST_F(FileAPICopy, SparseFilesKeepTheirHoles)
{
  constexpr off_t Size = off_t{1} << 30;
  // Data at the start, the middle and near the end, at 0, 536870912 and 1073737728, leaves holes
  // between the pieces, so a copy has to find more than one stretch of data.
  const std::vector<off_t> dataAt = {0, Size / 2, Size - 4096};
  {
    const int fd = open(P("sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    for (const off_t at : dataAt) ASSERT_EQ(pwrite(fd, "data", 4, at), 4);
    // The last write ends at 1073737732. ftruncate brings the size to the full 1073741824 without
    // writing, so a copy that stopped after the last data would come out too short.
    ASSERT_EQ(ftruncate(fd, Size), 0);
    close(fd);
  }
  // st_blocks counts units of 512 bytes whatever the block size of the file system. Three pieces
  // of four bytes should take far less than 1 MiB; more means that the holes were filled, and the
  // copies could not be judged.
  if (Stat(P("sparse")).st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "this file system keeps no holes";
  VtCopyFile(P("sparse"), P("copy"), nullptr, {});
  VtCopyFileStream(P("sparse"), P("stream"), nullptr);
  for (const std::string name : {"copy", "stream"}) {
    SCOPED_TRACE(name);
    const struct stat st = Stat(P(name));
    EXPECT_EQ(st.st_size, Size);
    EXPECT_LE(st.st_blocks * 512, 1 << 20);  // the data blocks, not a gigabyte of zeros
    const int fd = open(P(name).c_str(), O_RDONLY);
    for (const off_t at : dataAt) {
      char buffer[8] = {};
      EXPECT_EQ(pread(fd, buffer, 6, at), at + 6 > Size ? 4 : 6);
      EXPECT_EQ(std::string(buffer, 4), "data");
    }
    close(fd);
  }
}

TEST_F(FileAPICopy, PipesSocketsAndDevicesAreNeverReadAsContents)
{
  // Reading a pipe with no writer would wait for ever; every operation must
  // answer at once without reading it.
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0640), 0);
  WriteTestFile(P("target"), "old");
  // Opening the write end and closing it again gives a reader that waits on the pipe its end of
  // file. O_NONBLOCK is needed because a plain open for writing would itself wait until a reader
  // appears.
  auto unblock = [&] { close(open(P("fifo").c_str(), O_WRONLY | O_NONBLOCK)); };
  struct TCase {
    const char* Name;
    std::function<void()> Action;
  };
  const std::vector<TCase> cases = {
      {"VtCopyFile",
       [&] { EXPECT_THAT([&] { VtCopyFile(P("fifo"), P("copy"), nullptr, {}); }, testing::Throws<EOSError>()); }},
      {"VtCopyFileStream",
       [&] { EXPECT_THAT([&] { VtCopyFileStream(P("fifo"), P("copy"), nullptr); }, testing::Throws<EOSError>()); }},
      {"VtReplaceFile", [&] { EXPECT_FALSE(VtReplaceFile(P("target"), P("fifo"), "")); }},
      {"VtCopyDir", [&] {
         ASSERT_TRUE(VtForceDirs(P("tree")));
         ASSERT_EQ(mkfifo(P("tree/pipe").c_str(), 0640), 0);
         VtCopyDir(P("tree"), P("tree copy"), nullptr, {});
         const struct stat st = Stat(P("tree copy/pipe"));
         EXPECT_TRUE(S_ISFIFO(st.st_mode));  // made anew, not read
       }},
  };
  // Run on another thread, so a blocked read fails this test after five seconds instead of holding
  // up the whole run. EndsPromptly does not return before its action has ended, so the cases never
  // work in the folder at the same time.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(EndsPromptly(c.Action, unblock)) << "blocked on the pipe";
  }
  EXPECT_EQ(ReadTestFile(P("target")), "old");
  EXPECT_FALSE(VtFileExists(P("copy")));
}

TEST_F(FileAPICopy, XAttrCopy)
{
  WriteTestFile(P("a"), "");
  WriteTestFile(P("b"), "");
  if (setxattr(P("a").c_str(), "user.one", "1", 1, 0) != 0) GTEST_SKIP() << "no user extended attributes here";
  // An empty value is a case of its own: getxattr answers 0 for it but -1 for an attribute that
  // does not exist, so the check for 0 below proves that the attribute was carried over.
  ASSERT_EQ(setxattr(P("a").c_str(), "user.empty", "", 0, 0), 0);
  EXPECT_TRUE(VtCopyFileXAttr(P("a"), P("b"), true));
  char value[4] = {};
  EXPECT_EQ(getxattr(P("b").c_str(), "user.one", value, sizeof value), 1);
  EXPECT_EQ(getxattr(P("b").c_str(), "user.empty", value, sizeof value), 0);
  WriteTestFile(P("plain"), "");
  // The source has no user attribute, and the answer is false, so true means more than the absence
  // of an error.
  EXPECT_FALSE(VtCopyFileXAttr(P("plain"), P("b"), true));
}

TEST_F(FileAPICopy, MoveRenamesAndRaises)
{
  WriteTestFile(P("a"), "A");
  VtMoveFile(P("a"), P("b"), nullptr);
  EXPECT_FALSE(VtFileExists(P("a")));
  EXPECT_EQ(ReadTestFile(P("b")), "A");
  // The first move has taken "a" away, so the same source now has to raise an error.
  EXPECT_THROW(VtMoveFile(P("a"), P("c"), nullptr), EOSError);
}

// Two names swap their items in one step, a file with a folder too; a
// missing name fails with ENOENT and leaves the other where it was.
TEST_F(FileAPICopy, ExchangeSwapsTwoNames)
{
  WriteTestFile(P("a"), "A");
  ASSERT_TRUE(VtCreateDir(P("d")));
  WriteTestFile(P("d/b"), "B");
  // The inode numbers show that the files themselves change places. Equal contents alone could
  // also come from copying.
  const ino_t a = Stat(P("a")).st_ino, b = Stat(P("d/b")).st_ino;
  ASSERT_TRUE(VtExchangeAt(AT_FDCWD, P("a"), AT_FDCWD, P("d/b"))) << std::strerror(errno);
  EXPECT_EQ(Stat(P("a")).st_ino, b);
  EXPECT_EQ(Stat(P("d/b")).st_ino, a);
  EXPECT_EQ(ReadTestFile(P("a")), "B");
  // At this point "a" is the file holding "B" and "d" is a folder. Afterwards "a" has to be the
  // folder and "d" the file, which is why the last listing still shows the same two names.
  ASSERT_TRUE(VtExchangeAt(AT_FDCWD, P("a"), AT_FDCWD, P("d")));
  EXPECT_TRUE(S_ISDIR(Stat(P("a")).st_mode));
  EXPECT_EQ(ReadTestFile(P("d")), "B");
  // Cleared first, so that the ENOENT checked below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_FALSE(VtExchangeAt(AT_FDCWD, P("d"), AT_FDCWD, P("missing")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadTestFile(P("d")), "B");
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"a", "d"}));
}

// Where the file system cannot swap in one step (forced by the hook), files
// and links swap through a kept name beside the second one; folders are
// refused, both names as they were.
TEST_F(FileAPICopy, ExchangeWithoutTheOneStepSwapSwapsFilesAndLinks)
{
  // The hook answers with an errno value to inject, or 0 to let the step go on. EINVAL at esSwap
  // alone sends VtExchangeAt to its other way of swapping while the later steps run undisturbed.
  VtExchangeFaultHook = [](TVtExchangeStep Step) { return Step == esSwap ? EINVAL : 0; };
  ASSERT_TRUE(VtCreateDir(P("d")));
  WriteTestFile(P("a"), "A");
  WriteTestFile(P("d/a"), "B");
  // The mode of one file and the date of the other are markers: each has to arrive under the other
  // name together with its contents.
  ASSERT_EQ(chmod(P("a").c_str(), 0640), 0);
  SetMTime(P("d/a"), 1'000'000'000, 5);
  ASSERT_TRUE(VtExchangeAt(AT_FDCWD, P("a"), AT_FDCWD, P("d/a"))) << std::strerror(errno);
  EXPECT_EQ(ReadTestFile(P("a")), "B");
  EXPECT_EQ(ReadTestFile(P("d/a")), "A");
  EXPECT_EQ(Stat(P("d/a")).st_mode & 07777, 0640u);
  EXPECT_EQ(Stat(P("a")).st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"a", "d"}));
  EXPECT_EQ(Names(P("d")), (std::set<std::string>{"a"}));

  // A taken kept name ("a0") is passed over; a link swaps as a link.
  WriteTestFile(P("d/a0"), "taken");
  // The text "a" leads to whatever "a" lies beside the link. After the swap the link lies at d/a
  // and so names itself; that is why it is checked with lstat and not read, while "l" has become
  // the plain file that holds "A".
  ASSERT_EQ(symlink("a", P("l").c_str()), 0);
  ASSERT_TRUE(VtExchangeAt(AT_FDCWD, P("l"), AT_FDCWD, P("d/a"))) << std::strerror(errno);
  EXPECT_TRUE(S_ISLNK(Stat(P("d/a")).st_mode));
  EXPECT_EQ(ReadTestFile(P("l")), "A");
  EXPECT_EQ(ReadTestFile(P("d/a0")), "taken");
  EXPECT_EQ(Names(P("d")), (std::set<std::string>{"a", "a0"}));

  errno = 0;
  EXPECT_FALSE(VtExchangeAt(AT_FDCWD, P("a"), AT_FDCWD, P("d")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadTestFile(P("a")), "B");
  EXPECT_EQ(Names(P("d")), (std::set<std::string>{"a", "a0"}));
}

// Two files on two file systems swap by copies, metadata kept.
TEST_F(FileAPICopy, ExchangeAcrossFileSystemsSwapsCopies)
{
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the six
  // X.
  char made[] = "/dev/shm/dv-test-XXXXXX";
  struct stat here {}, there {};
  // The device numbers have to differ. Two folders on one file system could be swapped in a single
  // step, and the test would say nothing about swapping by copies.
  if (!mkdtemp(made) || stat(Dir.c_str(), &here) != 0 || stat(made, &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string other = std::string(made) + "/";
  // This folder lies outside Dir, so the fixture does not remove it. The guard also runs when a
  // failed ASSERT leaves the test early.
  const auto erase = VtOnScopeExit([&] { VtEraseDir(other); });
  WriteTestFile(P("a"), "A");
  const std::string b = other + "b";
  WriteTestFile(b, std::string(100'000, 'B'));
  ASSERT_EQ(chmod(b.c_str(), 0604), 0);
  ASSERT_TRUE(VtExchangeAt(AT_FDCWD, P("a"), AT_FDCWD, b)) << std::strerror(errno);
  EXPECT_EQ(ReadTestFile(P("a")), std::string(100'000, 'B'));
  EXPECT_EQ(ReadTestFile(b), "A");
  EXPECT_EQ(Stat(P("a")).st_mode & 07777, 0604u);
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"a"}));
  EXPECT_EQ(Names(other), (std::set<std::string>{"b"}));
}

// A step that fails leaves both names as they were, and nothing beside them;
// a process killed before a step leaves each name its old or its new file and
// every file under some name.
TEST_F(FileAPICopy, ExchangeWithoutTheOneStepSwapLosesNothingWhenAStepFailsOrTheProcessDies)
{
  // Static so that the hook lambdas can read it without capturing it. The child made by fork sees
  // the value that was set just before.
  static TVtExchangeStep stop;
  for (const TVtExchangeStep step : {esKeep, esPlace, esFinish})
    for (const bool kill : {false, true}) {
      SCOPED_TRACE(std::to_string(step) + (kill ? " killed" : " failed"));
      // Each of the six runs has its own folder, since a killed run may leave an extra file that
      // would spoil the listings of the next one.
      TTestFolder folder;
      const std::string a = folder.Path() + "a", d = folder.Path() + "d/", b = d + "b";
      ASSERT_TRUE(VtCreateDir(d));
      WriteTestFile(a, "A");
      WriteTestFile(b, "B");
      stop = step;
      if (kill) {
        // The hook is set in the child's own memory, so the parent's stays as it was. SIGKILL
        // cannot be caught: the child ends at the chosen step without destructors or clean-up.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          VtExchangeFaultHook = [](TVtExchangeStep Step) {
            if (Step == stop) raise(SIGKILL);
            return Step == esSwap ? EINVAL : 0;
          };
          VtExchangeAt(AT_FDCWD, a, AT_FDCWD, b);
          // Reached only if the chosen step never came. _exit leaves without running the exit
          // handlers or the rest of the tests in the child, and the parent then fails at
          // WIFSIGNALED because no signal ended it.
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      } else {
        // The refusal at esSwap comes first, because only the way taken after it has the steps
        // under test. The chosen one of them then fails with EIO.
        VtExchangeFaultHook = [](TVtExchangeStep Step) { return Step == esSwap ? EINVAL : Step == stop ? EIO : 0; };
        errno = 0;
        EXPECT_FALSE(VtExchangeAt(AT_FDCWD, a, AT_FDCWD, b));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(ReadTestFile(a), "A");
        EXPECT_EQ(ReadTestFile(b), "B");
        EXPECT_EQ(Names(d), (std::set<std::string>{"b"}));
      }
      EXPECT_THAT(ReadTestFile(a), testing::AnyOf("A", "B"));
      EXPECT_THAT(ReadTestFile(b), testing::AnyOf("A", "B"));
      // Gathers the contents of both folders, since a killed swap may leave a file under an extra
      // name. It may also leave the same contents under two names, so the checks ask for at least
      // one "A" and one "B" and not for exactly one.
      std::multiset<std::string> contents;
      for (const std::string& name : Names(folder.Path()))
        if (name != "d") contents.insert(ReadTestFile(folder.Path() + name));
      for (const std::string& name : Names(d)) contents.insert(ReadTestFile(d + name));
      EXPECT_GE(contents.count("A"), 1u);
      EXPECT_GE(contents.count("B"), 1u);
    }
}

// ---------------------------------------------------------------------------
// Copying folders

using FileAPICopyDir = FileAPITest;

TEST_F(FileAPICopyDir, LinksAreCopiedAsLinksAndTheWalkGoesOn)
{
  ASSERT_TRUE(VtForceDirs(P("src/sub")));
  WriteTestFile(P("src/sub/f"), "F");
  WriteTestFile(P("src/z"), "Z");
  // One link leads nowhere, one to a folder, and one holds an absolute path back into the source.
  // Their texts are copied unchanged, so the absolute link in the copy still leads to the file in
  // src and not to its copy in out.
  ASSERT_TRUE(VtCreateSymlink("nowhere", P("src/broken")));
  ASSERT_TRUE(VtCreateSymlink("sub", P("src/dirlink")));
  ASSERT_TRUE(VtCreateSymlink(P("src/z"), P("src/sub/abslink")));
  ASSERT_TRUE(VtCreateSymlink(P("src"), P("srclink")));

  VtCopyDir(P("srclink"), P("out"), nullptr, {});  // the folder named is followed
  EXPECT_EQ(Names(P("out")), (std::set<std::string>{"broken", "dirlink", "sub", "z"}));
  EXPECT_EQ(VtGetSymlinkTarget(P("out/broken")), "nowhere");
  EXPECT_EQ(VtGetSymlinkTarget(P("out/dirlink")), "sub");
  EXPECT_EQ(VtGetSymlinkTarget(P("out/sub/abslink")), P("src/z"));
  EXPECT_EQ(ReadTestFile(P("out/sub/f")), "F");
  EXPECT_EQ(ReadTestFile(P("out/z")), "Z");
}

TEST_F(FileAPICopyDir, EveryItemLeftOutIsReported)
{
  // Runs as root too: the unreadable folder is met with root's overrides
  // lowered, and a socket is left out for anyone.
  ASSERT_TRUE(VtForceDirs(P("src/locked")));
  ASSERT_TRUE(VtForceDirs(P("src/open")));
  WriteTestFile(P("src/locked/secret"), "s");
  WriteTestFile(P("src/open/a"), "A");
  WriteTestFile(P("src/b"), "B");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = P("src/sock");
  // sun_path is an array of fixed size. Asking for strictly less leaves room for the terminator
  // that strcpy writes.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closing a bound socket does not remove its name, so the entry stays in the folder for the copy
  // to meet.
  close(sock);
  // Locked only now, since an ordinary user could not have written the file inside afterwards.
  ASSERT_EQ(chmod(P("src/locked").c_str(), 0), 0);

  std::vector<EVtCopyDirError::TItem> items;
  {
    const auto ordinaryUser = AsOrdinaryUser();
    try {
      VtCopyDir(P("src"), P("out"), nullptr, {});
    } catch (const EVtCopyDirError& E) {
      items = E.Items;
      // The exception's own code is that of the first item left out; the other codes are found
      // only in Items.
      EXPECT_EQ(E.ErrorCode, items.front().ErrorCode);
      for (const auto& item : items) EXPECT_NE(E.Message().find(item.Path), std::string::npos) << E.Message();
    }
  }
  // An ordinary user could not clear out a folder with mode 0, so it is opened again for the
  // fixture's clean-up.
  chmod(P("src/locked").c_str(), 0755);
  std::map<std::string, int> leftOut;
  // Made into a map because the order of the items follows the order in which the folder is read,
  // which is not fixed.
  for (const auto& item : items) leftOut[item.Path] = item.ErrorCode;
  EXPECT_EQ(leftOut, (std::map<std::string, int>{{P("src/locked"), EACCES}, {P("src/sock"), ENOTSUP}}));
  EXPECT_EQ(ReadTestFile(P("out/open/a")), "A");
  EXPECT_EQ(ReadTestFile(P("out/b")), "B");
}

TEST_F(FileAPICopyDir, CopyIntoItselfEnds)
{
  ASSERT_TRUE(VtForceDirs(P("src/sub")));
  WriteTestFile(P("src/sub/f"), "F");
  // The destination lies inside the source, so a walk that took in its own output would never end.
  // The other files are still copied, and the exception tells that something was left out; the
  // second listing shows that no further "copy" was made within the copy.
  EXPECT_THAT([&] { VtCopyDir(P("src"), P("src/sub/copy"), nullptr, {}); }, testing::Throws<EVtCopyDirError>());
  EXPECT_EQ(ReadTestFile(P("src/sub/copy/sub/f")), "F");
  EXPECT_EQ(Names(P("src/sub/copy/sub")), (std::set<std::string>{"f"}));
}

// ---------------------------------------------------------------------------
// Writing over files

using FileAPIWrite = FileAPITest;

TEST(FileAPIUmask, IsTheMaskThatIsSetNow)
{
  for (const mode_t m : {0000, 0022, 0027, 0077, 0777}) {
    // Ends with each pass, so the former mask is back before the next one, and 0777 does not reach
    // the files of later tests.
    const TUmask mask(m);
    EXPECT_EQ(VtProcessUmask(), m);
  }
}

TEST_F(FileAPIWrite, DanglingLinkLeadsToANewFileWithTheDefaultMode)
{
  // With this mask a new file asked for with 0666 gets 0644. The source has 0600, so the expected
  // modes tell a default mode from one taken over from the source.
  const TUmask mask(022);
  WriteTestFile(P("src"), "data");
  ASSERT_EQ(chmod(P("src").c_str(), 0600), 0);
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Dest)> Write;
    mode_t Mode;
  };
  const std::vector<TCase> cases = {
      {"VtSaveToFile",
       [](const std::string& Dest) {
         TMemoryStream data;
         data.WriteBuffer("data", 4);
         VtSaveToFile(data, Dest);
       },
       0644},
      {"VtCopyFileStream", [&](const std::string& Dest) { VtCopyFileStream(P("src"), Dest, nullptr); }, 0644},
      {"VtCopyFile", [&](const std::string& Dest) { VtCopyFile(P("src"), Dest, nullptr, {}); }, 0600},  // the source's
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The link holds only a name and no folder, so the file made has to appear beside the link,
    // whatever the working folder is.
    const std::string link = P(std::string(c.Name) + ".link"), made = std::string(c.Name) + ".made";
    ASSERT_TRUE(VtCreateSymlink(made, link));
    c.Write(link);
    EXPECT_EQ(VtGetSymlinkTarget(link), made);  // still a link, now to the file made
    EXPECT_EQ(ReadTestFile(P(made)), "data");
    EXPECT_EQ(Stat(P(made)).st_mode & 07777, c.Mode);
    c.Write(P(std::string(c.Name) + ".new"));
    EXPECT_EQ(Stat(P(std::string(c.Name) + ".new")).st_mode & 07777, c.Mode);
  }
  // Replacing needs a file to replace: a dangling link leads to none.
  ASSERT_TRUE(VtCreateSymlink("absent", P("dangling")));
  WriteTestFile(P("replacement"), "new");
  errno = 0;
  EXPECT_FALSE(VtReplaceFile(P("dangling"), P("replacement"), ""));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(VtGetSymlinkTarget(P("dangling")), "absent");
  EXPECT_FALSE(VtFileExists(P("absent")));
  EXPECT_EQ(ReadTestFile(P("replacement")), "new");
}

TEST_F(FileAPIWrite, FileInAFolderThatTakesNoNewFilesIsRewrittenInPlace)
{
  // The folder refuses new entries to its owner; as root with the overrides
  // lowered, as anyone else by its mode.
  ASSERT_TRUE(VtForceDirs(P("ro")));
  WriteTestFile(P("src"), "copied contents");
  const std::string target = P("ro/file");
  struct TCase {
    const char* Name;
    std::function<TVtWriteResult()> Write;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"VtSaveToFile",
       [&] {
         TMemoryStream data;
         data.WriteBuffer("saved", 5);
         return VtSaveToFile(data, target);
       },
       "saved"},
      {"VtCopyFile", [&] { return VtCopyFile(P("src"), target, nullptr, {}); }, "copied contents"},
      {"VtCopyFileStream", [&] { return VtCopyFileStream(P("src"), target, nullptr); }, "copied contents"},
  };
  const std::string privateDir = VtGetPrivateTempPath();
  // The private folder is compared with what it held before and not with an empty set, since it
  // may hold files that have nothing to do with this test.
  const std::set<std::string> privateBefore = Names(privateDir);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteTestFile(target, "the old and longer contents");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // The same inode afterwards proves that the contents were written into the existing file and
    // that no new file was renamed over it.
    const ino_t inode = Stat(target).st_ino;
    // Takes write permission from the folder while the file keeps 0644. Only this pair asks for a
    // rewrite in place: no temporary file can be made beside the target, yet the target itself can
    // be opened for writing.
    ASSERT_EQ(chmod(P("ro").c_str(), 0555), 0);
    {
      const auto ordinaryUser = AsOrdinaryUser();
      EXPECT_EQ(c.Write(), wrRewrittenInPlace);
      // A name that does not exist yet has nothing to be rewritten, so in the same folder the copy
      // has to fail.
      EXPECT_THAT([&] { VtCopyFile(P("src"), P("ro/new"), nullptr, {}); }, testing::Throws<EOSError>());
    }
    // Gives the folder its write permission back, which the last check below needs to get
    // wrReplaced and the fixture needs to empty the folder.
    ASSERT_EQ(chmod(P("ro").c_str(), 0755), 0);
    EXPECT_EQ(ReadTestFile(target), c.Expected);
    EXPECT_EQ(Stat(target).st_ino, inode);
    EXPECT_EQ(Names(P("ro")), (std::set<std::string>{"file"}));
    EXPECT_EQ(Names(privateDir), privateBefore);  // the kept old contents are gone again
  }
  // A writable folder still gets the one-step replacement.
  TMemoryStream data;
  EXPECT_EQ(VtSaveToFile(data, target), wrReplaced);
}

TEST_F(FileAPIWrite, FailedRewriteInPlacePutsTheOldContentsBack)
{
  ASSERT_TRUE(VtForceDirs(P("ro")));
  const std::string target = P("ro/file");
  // Longer than the 200000 bytes the stream can give before it throws. A rewrite left halfway
  // would be shorter than this or mixed with "x", and the comparison with the whole of the old
  // contents would show it.
  const std::string old(300000, 'o');
  WriteTestFile(target, old);
  const std::set<std::string> privateBefore = Names(VtGetPrivateTempPath());
  ASSERT_EQ(chmod(P("ro").c_str(), 0555), 0);
  {
    const auto ordinaryUser = AsOrdinaryUser();
    TFailingStream broken(1 << 20, 200000);
    EXPECT_THAT([&] { VtSaveToFile(broken, target); }, testing::Throws<EReadError>());
  }
  ASSERT_EQ(chmod(P("ro").c_str(), 0755), 0);
  EXPECT_EQ(ReadTestFile(target), old);
  EXPECT_EQ(Names(VtGetPrivateTempPath()), privateBefore);
}

// ---------------------------------------------------------------------------
// Replacing

using FileAPIReplace = FileAPITest;

TEST_F(FileAPIReplace, ReplacesInOneStepKeepingModeAndOwner)
{
  struct TCase {
    const char* Name;
    mode_t Mode;
    bool WithBackup;
  };
  const std::vector<TCase> cases = {
      {"plain", 0640, false},
      {"readonly", 0444, false},
      {"backup", 0600, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = P(c.Name), repl = P(std::string(c.Name) + ".new"), backup = P(std::string(c.Name) + ".bak");
    WriteTestFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), c.Mode), 0);
    if (Root) {
      // Only root can give the file away; for other users the expected owner below is the caller,
      // and the case checks less.
      ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    }
    // A date long past tells the two files apart: the time afterwards has to be later, so it is
    // the replacement's time that counts, while mode and owner come from the old file.
    SetMTime(target, 1000000000, 0);
    if (c.WithBackup) WriteTestFile(backup, "an earlier backup");
    WriteTestFile(repl, "new");
    // Taken with the replacement and any earlier backup in place. The only change allowed is that
    // the replacement's name is gone, which also rules out temporary files left behind.
    const std::set<std::string> before = Names(Dir);

    ASSERT_TRUE(VtReplaceFile(target, repl, c.WithBackup ? backup : ""));
    EXPECT_EQ(ReadTestFile(target), "new");
    const struct stat st = Stat(target);
    EXPECT_EQ(st.st_mode & 07777, c.Mode);
    EXPECT_EQ(st.st_uid, Root ? 4321u : getuid());
    EXPECT_EQ(st.st_gid, Root ? 8765u : getgid());
    EXPECT_GT(st.st_mtim.tv_sec, 1000000000);
    if (c.WithBackup) {
      EXPECT_EQ(ReadTestFile(backup), "old");
    }
    std::set<std::string> after = before;
    after.erase(std::string(c.Name) + ".new");
    EXPECT_EQ(Names(Dir), after);
  }
}

TEST_F(FileAPIReplace, SymlinkedTargetKeepsTheLink)
{
  ASSERT_TRUE(VtForceDirs(P("real")));
  WriteTestFile(P("real/file"), "old");
  // The link and the file it leads to lie in different folders. A rename over the name that was
  // given would replace the link itself, so the link has to be resolved first and the work done in
  // "real".
  ASSERT_TRUE(VtCreateSymlink("real/file", P("link")));
  WriteTestFile(P("new"), "new");
  ASSERT_TRUE(VtReplaceFile(P("link"), P("new"), ""));
  EXPECT_EQ(VtGetSymlinkTarget(P("link")), "real/file");
  EXPECT_EQ(ReadTestFile(P("real/file")), "new");
  EXPECT_EQ(Names(P("real")), (std::set<std::string>{"file"}));
}

TEST_F(FileAPIReplace, HardLinkedTargetLeavesOtherNamesWithOldContents)
{
  WriteTestFile(P("target"), "old");
  // Both names now share one inode. Writing the new contents into that file would change "other"
  // too; it stays "old" only if a different file is put under the target's name.
  ASSERT_EQ(link(P("target").c_str(), P("other").c_str()), 0);
  WriteTestFile(P("new"), "new");
  ASSERT_TRUE(VtReplaceFile(P("target"), P("new"), P("target.bak")));
  EXPECT_EQ(ReadTestFile(P("target")), "new");
  EXPECT_EQ(ReadTestFile(P("other")), "old");
  EXPECT_EQ(ReadTestFile(P("target.bak")), "old");
}

TEST_F(FileAPIReplace, FailureAtEachStepLeavesOldFileIntact)
{
  static TVtReplaceStep failing;
  for (const TVtReplaceStep step : {rsBackup, rsPrepare, rsRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    // Written again for each step. A backup from the round before may still be there, so the later
    // steps can also meet a backup name that is already taken.
    WriteTestFile(P("target"), "old");
    WriteTestFile(P("new"), "new");
    failing = step;
    VtReplaceFileFaultHook = [](TVtReplaceStep Step) { return Step == failing ? EIO : 0; };
    errno = 0;
    EXPECT_FALSE(VtReplaceFile(P("target"), P("new"), P("target.bak")));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ReadTestFile(P("target")), "old");
    EXPECT_EQ(ReadTestFile(P("new")), "new");
    std::set<std::string> names = Names(Dir);
    names.erase("target.bak");  // a complete backup may already be there
    EXPECT_EQ(names, (std::set<std::string>{"new", "target"}));
  }
}

TEST_F(FileAPIReplace, OwnerIsKeptWherePermittedAndTheModeAlways)
{
  if (!Root) GTEST_SKIP() << "needs root to make files of another user";
  // Another user's target: the replacement stays ours, with the target's mode.
  WriteTestFile(P("theirs"), "old");
  ASSERT_EQ(chmod(P("theirs").c_str(), 0640), 0);
  ASSERT_EQ(chown(P("theirs").c_str(), 4321, 8765), 0);
  WriteTestFile(P("new"), "new");
  {
    const auto ordinaryUser = AsOrdinaryUser();
    EXPECT_TRUE(VtReplaceFile(P("theirs"), P("new"), ""));
  }
  EXPECT_EQ(ReadTestFile(P("theirs")), "new");
  // Lowering capabilities does not change the user id, so the file that took the place belongs to
  // getuid() and not to the former owner.
  EXPECT_EQ(Stat(P("theirs")).st_uid, getuid());
  EXPECT_EQ(Stat(P("theirs")).st_mode & 07777, 0640u);

  // A replacement whose mode cannot be set (another user's file) fails the
  // replace instead of putting a file with the wrong mode in place.
  WriteTestFile(P("target"), "old");
  ASSERT_EQ(chmod(P("target").c_str(), 0600), 0);
  WriteTestFile(P("foreign"), "new");
  // The mode differs from the target's 0600, so it would have to be changed, and chmod needs
  // ownership or CAP_FOWNER. With another owner and the capability lowered it gives the EPERM
  // expected below.
  ASSERT_EQ(chmod(P("foreign").c_str(), 0644), 0);
  ASSERT_EQ(chown(P("foreign").c_str(), 4321, 8765), 0);
  {
    const auto ordinaryUser = AsOrdinaryUser();
    errno = 0;
    EXPECT_FALSE(VtReplaceFile(P("target"), P("foreign"), ""));
    EXPECT_EQ(errno, EPERM);
  }
  EXPECT_EQ(ReadTestFile(P("target")), "old");
  EXPECT_EQ(Stat(P("target")).st_mode & 07777, 0600u);
}

TEST_F(FileAPIReplace, RefusedCases)
{
  WriteTestFile(P("new"), "new");
  EXPECT_FALSE(VtReplaceFile(P("missing"), P("new"), ""));
  EXPECT_EQ(errno, ENOENT);
  WriteTestFile(P("target"), "old");
  ASSERT_TRUE(VtCreateDir(P("bakdir")));
  EXPECT_FALSE(VtReplaceFile(P("target"), P("new"), P("bakdir")));  // a backup name that cannot be taken
  // Neither a bad backup name nor a missing replacement may cost anything: both files are read
  // back after all the refusals.
  EXPECT_FALSE(VtReplaceFile(P("target"), P("absent"), ""));
  EXPECT_EQ(ReadTestFile(P("target")), "old");
  EXPECT_EQ(ReadTestFile(P("new")), "new");
}

// ---------------------------------------------------------------------------
// Trash

using FileAPITrash = FileAPITest;

TEST_F(FileAPITrash, MovesWithRestoreInfoAndNewNamesOnClash)
{
  // Puts the trash inside the test's folder, so the user's own trash is left alone.
  TScopedEnv dataHome("XDG_DATA_HOME", P("data"));
  ASSERT_TRUE(VtForceDirs(P("docs/sub")));
  WriteTestFile(P("docs/a b.txt"), "first");
  ASSERT_EQ(VtDeleteToRecycle(P("docs/a b.txt")), rrTrashed);
  WriteTestFile(P("docs/a b.txt"), "second");
  ASSERT_EQ(VtDeleteToRecycle(P("docs/a b.txt")), rrTrashed);
  // Given with a trailing slash; the entry still has to be named "sub".
  ASSERT_EQ(VtDeleteToRecycle(P("docs/sub/")), rrTrashed);
  EXPECT_FALSE(VtFileExists(P("docs/a b.txt")));
  EXPECT_FALSE(VtDirExists(P("docs/sub")));

  const std::string trash = P("data/Trash/");
  EXPECT_EQ(ReadTestFile(trash + "files/a b.txt"), "first");
  // On a clash the number goes before the extension, so "a b.txt" becomes "a b.2.txt" and keeps
  // its type.
  EXPECT_EQ(ReadTestFile(trash + "files/a b.2.txt"), "second");
  EXPECT_TRUE(VtDirExists(trash + "files/sub"));
  EXPECT_EQ(Names(trash + "info"),
            (std::set<std::string>{"a b.txt.trashinfo", "a b.2.txt.trashinfo", "sub.trashinfo"}));
  std::string real;
  // The info file holds the resolved path, which differs from P("docs") when the temporary folder
  // is reached through a link.
  ASSERT_TRUE(VtRealPath(P("docs"), real));
  std::string encoded;
  for (const char c : real + "/a b.txt") encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  const std::regex info("\\[Trash Info\\]\nPath=" + encoded +
                        "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  // Checks the second entry, whose name in the trash has changed: Path= still has to give "a
  // b.txt", the name to restore, and not "a b.2.txt".
  EXPECT_TRUE(std::regex_match(ReadTestFile(trash + "info/a b.2.txt.trashinfo"), info)) << ReadTestFile(trash + "info/a b.2.txt.trashinfo");
  EXPECT_EQ(Stat(trash + "files").st_mode & 0777, 0700u);
}

TEST_F(FileAPITrash, NamesTooLongForTheTrashGetShortenedEntries)
{
  TScopedEnv dataHome("XDG_DATA_HOME", P("data"));
  ASSERT_TRUE(VtForceDirs(P("docs")));
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // "é", two bytes each
  // The names have 246, 255, 254 and 255 bytes. The suffix ".trashinfo" adds 10, and a file name
  // may have 255, so an entry can have 245 at most; even the shortest name here is one byte too
  // long.
  const std::vector<std::string> names = {std::string(242, 'a') + ".txt", std::string(251, 'b') + ".txt",
                                          accented + ".txt", std::string(255, 'c')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    // The second time the shortened name is taken already, so a new name has to be found that
    // still fits the limit.
    for (int twice = 0; twice < 2; ++twice) {
      WriteTestFile(P("docs/" + name), name);
      ASSERT_EQ(VtDeleteToRecycle(P("docs/" + name)), rrTrashed);
    }
  }
  const std::string trash = P("data/Trash/");
  std::string real;
  ASSERT_TRUE(VtRealPath(P("docs"), real));
  std::multiset<std::string> restored;
  for (const std::string& entry : Names(trash + "files")) {
    SCOPED_TRACE(entry);
    EXPECT_LE(entry.size() + std::strlen(".trashinfo"), 255u);
    EXPECT_TRUE(CutAtCharacterStarts(entry));
    const std::string info = ReadTestFile(trash + "info/" + entry + ".trashinfo");
    const std::string prefix = "[Trash Info]\nPath=" + real + "/";
    // rfind with start 0 tests whether the text begins with the prefix, without searching the
    // rest.
    ASSERT_EQ(info.rfind(prefix, 0), 0u) << info;
    std::string name = info.substr(prefix.size(), info.find('\n', prefix.size()) - prefix.size());
    // Undoes the percent-encoding of the accented letter, the only character in these names that
    // needs it, so that the result can be compared with the original name.
    for (std::size_t at; (at = name.find("%C3%A9")) != std::string::npos;) name.replace(at, 6, "\xC3\xA9");
    // Each file was written with its own name as contents, so comparing them with Path= proves
    // that an entry and its info file belong together, however the entry's name was shortened.
    EXPECT_EQ(ReadTestFile(trash + "files/" + entry), name);  // Path= names the original
    restored.insert(name);
  }
  EXPECT_EQ(restored.size(), 2 * names.size());
  for (const std::string& name : names) EXPECT_EQ(restored.count(name), 2u);
}

TEST_F(FileAPITrash, ATrashRemovedBetweenDeletionsIsMadeAgain)
{
  TScopedEnv dataHome("XDG_DATA_HOME", P("data"));
  ASSERT_TRUE(VtForceDirs(P("docs")));
  for (const char* name : {"one", "two"}) {
    SCOPED_TRACE(name);
    WriteTestFile(P("docs/") + name, name);
    ASSERT_EQ(VtDeleteToRecycle(P("docs/") + name), rrTrashed);
    EXPECT_EQ(ReadTestFile(P("data/Trash/files/") + name), name);
    EXPECT_EQ(Names(P("data/Trash/info")), std::set<std::string>{std::string(name) + ".trashinfo"});
    EXPECT_EQ(Stat(P("data/Trash/info")).st_mode & 0777, 0700u);
    // Takes away the whole trash that the first pass made, so the second pass fails if it relies
    // on folders remembered from before.
    ASSERT_TRUE(VtEraseDir(P("data")));
  }
}

TEST_F(FileAPITrash, MissingItemFailsWithoutSideEffects)
{
  TScopedEnv dataHome("XDG_DATA_HOME", P("data"));
  EXPECT_EQ(VtDeleteToRecycle(P("nothing")), rrFailed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(VtDeleteToRecycle(""), rrFailed);
}

// ---------------------------------------------------------------------------
// Temporary files

using FileAPITemp = FileAPITest;

TEST_F(FileAPITemp, NamesAreUniqueAcrossThreadsAndFilesExist)
{
  constexpr int Threads = 8, PerThread = 100;
  // Sized before the threads start. Each thread adds to its own list only, so no lock is needed.
  std::vector<std::vector<std::string>> names(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      // The remainders mix the arguments: i = 0 gives no folder and no extension, 1 and 3 give Dir
      // with ".tmp", 2 gives no folder with ".tmp".
      for (int i = 0; i < PerThread; ++i) names[t].push_back(VtGetTempFilename(i % 2 ? Dir : "", i % 4 ? ".tmp" : ""));
    });
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : names) all.insert(list.begin(), list.end());
  // A set drops repeated names, so one duplicate among the 800 would make it smaller.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(Threads * PerThread));
  for (const std::string& name : all) {
    ASSERT_TRUE(VtFileExists(name)) << name;
    EXPECT_EQ(Stat(name).st_mode & 0777, 0600u);
    EXPECT_EQ(VtExtractFileName(name).rfind(STempFilePrefix(), 0), 0u);
    // Half of the files were asked for without a folder and do not lie in Dir, so the fixture
    // would not remove them.
    unlink(name.c_str());
  }
}

TEST_F(FileAPITemp, ExtensionsAndPrivateFolder)
{
  // An extension without a dot gets one. The "%s" in the last case shows that the extension is
  // taken as text and not as part of a format.
  const std::vector<std::pair<std::string, std::string>> cases = {{".tmp", ".tmp"}, {"tmp", ".tmp"}, {"a%sb", ".a%sb"}};
  for (const auto& [ext, ending] : cases) {
    const std::string name = VtGetTempFilename(Dir, ext);
    EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
    EXPECT_EQ(VtGetFilesize(name), 0);
  }
  const std::string privateDir = VtGetPrivateTempPath();
  EXPECT_EQ(privateDir.rfind(VtGetTempPath(), 0), 0u);
  EXPECT_EQ(Stat(privateDir).st_mode & 0777, 0700u);
  EXPECT_EQ(VtExtractFilePath(VtGetTempFilename("", "")), privateDir);
  const std::string folder = VtCreateTempDir();
  EXPECT_EQ(VtExtractFilePath(folder), privateDir);
  EXPECT_TRUE(Names(folder).empty());
  EXPECT_TRUE(VtRemoveDir(folder));
  EXPECT_THROW(VtGetTempFilename(P("missing"), "x"), EOSError);
  EXPECT_THROW(VtGetTempFilename(P("missing"), ""), EOSError);
}

// The program's end removes its private folder only when nothing is left
// in it; a later use makes a new one.
TEST_F(FileAPITemp, TheEndRemovesThePrivateFolderOnlyWhenEmpty)
{
  // Makes the private folder of this test lie in Dir, apart from the one other tests use, so it
  // holds just what is written below.
  const TScopedEnv temp("TMPDIR", Dir);
  const std::string folder = VtGetPrivateTempPath();
  ASSERT_EQ(folder.rfind(VtIncludeTrailingPathDelimiter(Dir), 0), 0u);
  WriteTestFile(folder + "page.html", "shown");
  VtRemoveEmptyPrivateTempPath();
  EXPECT_EQ(ReadTestFile(folder + "page.html"), "shown");
  ASSERT_EQ(unlink((folder + "page.html").c_str()), 0);
  VtRemoveEmptyPrivateTempPath();
  struct stat st;
  EXPECT_NE(lstat(folder.c_str(), &st), 0);
  const std::string again = VtGetPrivateTempPath();
  EXPECT_EQ(Stat(again).st_mode & 0777, 0700u);
}

TEST_F(FileAPITemp, NeverFollowsAPlantedSymlink)
{
  WriteTestFile(P("victim"), "precious");
  // Learn the counter (after the prefix and the process id), then plant links
  // at the next names it would give.
  char pid[16];
  std::snprintf(pid, sizeof pid, "%X", static_cast<unsigned>(getpid()));
  // A temporary name is the prefix, the process id in hexadecimal, a counter in hexadecimal and
  // the extension. The check below that the first name begins this way guards the parsing after
  // it.
  const std::string base = Dir + STempFilePrefix() + pid;
  const std::string first = VtGetTempFilename(Dir, "x");
  ASSERT_EQ(first.rfind(base, 0), 0u);
  // stoul stops at the first character that is not a hexadecimal digit. A name that goes on with
  // "1F.x" after the base gives 31, and the first link is planted at "20.x".
  std::uint32_t counter = static_cast<std::uint32_t>(std::stoul(first.substr(base.size()), nullptr, 16));
  std::set<std::string> planted;
  for (int i = 0; i < 64; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%X.x", ++counter);
    ASSERT_TRUE(VtCreateSymlink(P("victim"), base + name));
    planted.insert(base + name);
  }
  const std::string name = VtGetTempFilename(Dir, "x");
  // The new name has to lie beyond all 64 planted ones: a taken name is passed over, even when it
  // is a link that could be opened for writing.
  EXPECT_EQ(planted.count(name), 0u);
  EXPECT_TRUE(S_ISREG(Stat(name).st_mode));
  EXPECT_EQ(ReadTestFile(P("victim")), "precious");
  for (const std::string& link : planted) EXPECT_EQ(VtGetSymlinkTarget(link), P("victim"));
}

TEST_F(FileAPITemp, CleanUpRemovesOnlyThisUsersFoldersOfEndedProcesses)
{
  TScopedEnv tmp("TMPDIR", P("tmp"));
  ASSERT_TRUE(VtCreateDir(P("tmp")));
  const std::string prefix = STempFilePrefix();
  char parent[16];
  // The parent process is another process that is known to be running, so a folder that carries
  // its id has to stay.
  std::snprintf(parent, sizeof parent, "%X", static_cast<unsigned>(getppid()));
  const std::string dead = prefix + "7FFFFFF0_abc123";  // above any process id
  const std::string alive = prefix + parent + "_abc123";
  const std::string foreign = prefix + "7FFFFFF1_abc123";
  // Its ending has three characters where the others have six, so it does not have the form of a
  // private folder and has to stay although its process id is just as dead.
  const std::string oddName = prefix + "7FFFFFF2_abc";
  for (const std::string& name : {dead, alive, foreign, oddName}) {
    ASSERT_TRUE(VtCreateDir(P("tmp/" + name)));
    WriteTestFile(P("tmp/" + name + "/file"), "x");
  }
  if (!Root) GTEST_SKIP() << "needs root to make a folder of another user";
  ASSERT_EQ(chown(P("tmp/" + foreign).c_str(), 4321, 4321), 0);
  WriteTestFile(P("tmp/" + prefix + "7FFFFFF3_abc123"), "a plain file");
  ASSERT_TRUE(VtCreateDir(P("elsewhere")));
  // A link with a matching name. It has to stay, and the file in the folder it leads to is checked
  // at the end.
  ASSERT_TRUE(VtCreateSymlink(P("elsewhere"), P("tmp/" + prefix + "7FFFFFF4_abc123")));
  WriteTestFile(P("elsewhere/keep"), "x");

  // The clean-up is expected to come with this call. Of the names made above only "dead" may be
  // gone, and the new private folder is added.
  const std::string mine = VtGetPrivateTempPath();
  std::set<std::string> expected = {alive, foreign, oddName, prefix + "7FFFFFF3_abc123", prefix + "7FFFFFF4_abc123",
                                    VtExtractFileName(VtExcludeTrailingPathDelimiter(mine))};
  EXPECT_EQ(Names(P("tmp")), expected);
  EXPECT_TRUE(VtFileExists(P("elsewhere/keep")));
}

TEST_F(FileAPITemp, FlushesBeforeRenamesFromManyThreadsAtOnceAllEndAndLeaveOnlyTheFiles)
{
  const TVtFdGuard dir(open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(dir.Fd(), 0);
  constexpr int threads = 6, files = 4;
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int f = 0; f < files; ++f) {
        const std::string name = "f" + std::to_string(t) + "_" + std::to_string(f), data = "data of " + name;
        std::string temp;
        const int fd = VtCreateSiblingTempAt(dir.Fd(), name, temp);
        // The order keeps a final name from ever leading to unfinished data: write, flush, close,
        // and only then rename. The chain stops at the first failure, which is counted and not
        // asserted, because a failed ASSERT would merely leave the lambda.
        const bool done = fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) &&
                          VtFlushBeforeRename(fd, dir.Fd()) && close(fd) == 0 &&
                          renameat(dir.Fd(), temp.c_str(), dir.Fd(), name.c_str()) == 0;
        if (!done) ++failed;
      }
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failed, 0);
  std::set<std::string> expected;
  for (int t = 0; t < threads; ++t)
    for (int f = 0; f < files; ++f) expected.insert("f" + std::to_string(t) + "_" + std::to_string(f));
  EXPECT_EQ(Names(Dir), expected);
  EXPECT_EQ(ReadTestFile(P("f3_2")), "data of f3_2");

  int pipe[2];
  // The local array hides the function of the same name, hence the leading colons.
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_FALSE(VtFlushBeforeRename(pipe[1], dir.Fd()));  // no file to flush
  close(pipe[0]);
  close(pipe[1]);
}

TEST_F(FileAPITemp, SiblingTemporaryNamesAreRecognisedExactly)
{
  const std::string p = "." + STempFilePrefix();
  struct TCase {
    std::string Name;
    bool Is;
    pid_t Owner;
  };
  // The refused forms lack the counter, the process id or the leading dot, use lower-case digits
  // or a leading zero, have nine digits in the process id, or go on after the counter. In the
  // first accepted one, 1A2B gives the owner 6699.
  for (const TCase& c : {TCase{p + "1A2B_1", true, 0x1A2B}, TCase{p + "7FFFFFF0_FFFFFFFF", true, 0x7FFFFFF0},
                         TCase{p + "1A2B_", false, 0}, TCase{p + "_1", false, 0}, TCase{p + "1a2b_1", false, 0},
                         TCase{p + "01A2B_1", false, 0}, TCase{p + "1A2B_01", false, 0},
                         TCase{p + "1A2B_1.new", false, 0},
                         TCase{p + "123456789_1", false, 0}, TCase{p + "1A2B_1_2", false, 0},
                         TCase{p.substr(1) + "1A2B_1", false, 0}, TCase{p + "zip_ABCDEF", false, 0},
                         TCase{".vfsarcw-ABCDEF", false, 0}}) {
    SCOPED_TRACE(c.Name);
    // Starts at 0 and has to be 0 still after a refusal, so an owner is given only together with
    // the answer true.
    pid_t owner = 0;
    EXPECT_EQ(VtIsSiblingTempName(c.Name, &owner), c.Is);
    EXPECT_EQ(owner, c.Owner);
  }
  // What the writers make has that form, beside the target.
  const std::string made = VtGetSiblingTempFilename(P("target"));
  EXPECT_EQ(VtExtractFilePath(made), Dir);
  pid_t owner = 0;
  EXPECT_TRUE(VtIsSiblingTempName(VtExtractFileName(made), &owner));
  EXPECT_EQ(owner, getpid());
  EXPECT_EQ(Stat(made).st_mode & 07777, 0600u);
}

// A write into a folder removes the temporaries that dead writers left
// there, and nothing else: not those of running processes (ours included),
// not names of another form, not a link (nor what it leads to), not a folder.
TEST_F(FileAPITemp, AWriteRemovesOnlyStaleSiblingTemporaries)
{
  const std::string p = "." + STempFilePrefix();
  char alive[16], self[16];
  std::snprintf(alive, sizeof alive, "%X", static_cast<unsigned>(getppid()));
  std::snprintf(self, sizeof self, "%X", static_cast<unsigned>(getpid()));
  ASSERT_TRUE(VtCreateDir(P("w")));
  const std::string dead = p + "7FFFFFF0_1";  // above any process id
  // All the names made below except "dead", together with the copy's own target. The names ending
  // in 0_2 and 0_3 carry the dead process id in the right form; they stay because one is a link
  // and the other a folder.
  const std::set<std::string> kept = {p + alive + "_1",      p + self + "_7FFFFFFF", p + "7FFFFFF0_1.part",
                                      STempFilePrefix() + "7FFFFFF0_1", p + "7FFFFFF0_2", p + "7FFFFFF0_3", "target"};
  for (const std::string& name : {dead, p + alive + "_1", p + self + "_7FFFFFFF", p + "7FFFFFF0_1.part",
                                  STempFilePrefix() + "7FFFFFF0_1"})
    WriteTestFile(P("w/" + name), "half");
  WriteTestFile(P("victim"), "precious");
  ASSERT_TRUE(VtCreateSymlink(P("victim"), P("w/" + p + "7FFFFFF0_2")));
  ASSERT_TRUE(VtCreateDir(P("w/" + p + "7FFFFFF0_3")));
  WriteTestFile(P("source"), "new");
  // The write that sets off the clean-up: an ordinary copy to another name in the same folder.
  VtCopyFile(P("source"), P("w/target"), nullptr, {});
  EXPECT_EQ(Names(P("w")), kept);
  EXPECT_EQ(ReadTestFile(P("victim")), "precious");
  EXPECT_EQ(ReadTestFile(P("w/target")), "new");
}

// ---------------------------------------------------------------------------
// Enumeration and facts

using FileAPIFind = FileAPITest;

TEST_F(FileAPIFind, EntriesAndTheirRecords)
{
  WriteTestFile(P("file.txt"), "12345");
  WriteTestFile(P(".hidden"), "");
  WriteTestFile(P("ro"), "");
  ASSERT_EQ(chmod(P("ro").c_str(), 0444), 0);
  ASSERT_TRUE(VtCreateDir(P("sub")));
  ASSERT_TRUE(VtCreateSymlink("sub", P("dirlink")));
  ASSERT_TRUE(VtCreateSymlink("file.txt", P("filelink")));
  SetMTime(P("file.txt"), 1000000000, 0);

  // The facts of each entry; a record owns its enumeration and is not copied.
  struct TFacts {
    std::int32_t Attr;
    bool IsLink;
    std::int64_t Size;
    std::uint16_t Mode;
    std::int64_t Inode;
    TVtTime Time;
  };
  std::map<std::string, TFacts> byName;
  TVtFindData data;
  // The mask "*.*" is turned into "*", as the check of data.Mask shows. Taken literally it would
  // miss the names without a dot, such as "ro" and "sub".
  ASSERT_TRUE(VtFindFirst(Dir + "*.*", data));
  EXPECT_EQ(data.FolderPath, Dir);
  EXPECT_EQ(data.Mask, "*");
  do byName[data.Name] = {data.Attr, data.IsLink, data.Size, data.Mode, data.Inode, data.Time};
  while (VtFindNext(data));
  VtFindClose(data);
  EXPECT_TRUE(data.DirHandle == nullptr);

  struct TExpect {
    const char* Name;
    std::int32_t Attr;
    bool IsLink;
  };
  const std::vector<TExpect> expected = {
      {".", faDirectory, false},     {"..", faDirectory, false}, {"file.txt", 0, false}, {".hidden", 0, false},
      {"ro", faReadOnly, false},     {"sub", faDirectory, false}, {"dirlink", faSymLink, true},
      {"filelink", faSymLink, true},
  };
  EXPECT_EQ(byName.size(), expected.size());
  for (const TExpect& e : expected) {
    SCOPED_TRACE(e.Name);
    ASSERT_EQ(byName.count(e.Name), 1u);
    EXPECT_EQ(byName[e.Name].Attr, e.Attr);
    EXPECT_EQ(byName[e.Name].IsLink, e.IsLink);
  }
  const TFacts& file = byName["file.txt"];
  EXPECT_EQ(file.Size, 5);
  EXPECT_TRUE(S_ISREG(file.Mode));
  EXPECT_EQ(file.Inode, VtGetFileInode(P("file.txt")));
  EXPECT_EQ(file.Time, FileDateToVtTime(1000000000));
  // The link was made just now and has a recent time of its own, so equality with the old date
  // shows that VtGetFileTime follows it.
  EXPECT_EQ(VtGetFileTime(P("filelink")), file.Time);

  ASSERT_TRUE(VtFindFirst(Dir + "*.txt", data));
  EXPECT_EQ(data.Name, "file.txt");
  EXPECT_FALSE(VtFindNext(data));
  VtFindClose(data);
  EXPECT_FALSE(VtFindFirst(Dir + "*.none", data));
  // A search that finds nothing leaves no open handle, so it needs no VtFindClose.
  EXPECT_TRUE(data.DirHandle == nullptr);
  EXPECT_FALSE(VtFindFirst(P("missing/*"), data));
}

TEST_F(FileAPIFind, LinksToFoldersAreFilesToTheWalks)
{
  ASSERT_TRUE(VtForceDirs(P("target/inner")));
  WriteTestFile(P("target/inner/f"), "x");
  ASSERT_TRUE(VtForceDirs(P("tree/a/")));
  ASSERT_TRUE(VtCreateSymlink(P("target"), P("tree/a/link")));
  // The questions about existence follow the link and see a folder. The records below describe the
  // link itself, and that is what the erasing walk has to go by.
  EXPECT_FALSE(VtFileExists(P("tree/a/link")));
  EXPECT_TRUE(VtDirExists(P("tree/a/link")));

  TVtFindData data;
  ASSERT_TRUE(VtGetFileAttributesEx(P("tree/a/link"), data));
  EXPECT_EQ(data.Name, "link");
  EXPECT_EQ(data.Attr, faSymLink);
  ASSERT_TRUE(VtGetSymlinkTargetAttributes(P("tree/a/link"), data));
  // The record about a link's target gives its attributes but no name.
  EXPECT_EQ(data.Name, "");
  EXPECT_EQ(data.Attr, faDirectory);

  EXPECT_TRUE(VtEraseDir(P("tree")));
  EXPECT_FALSE(VtDirExists(P("tree")));
  EXPECT_EQ(ReadTestFile(P("target/inner/f")), "x");
  EXPECT_FALSE(VtEraseDir(""));
}

TEST_F(FileAPIFind, RecordOwnsItsEnumeration)
{
  for (const char* name : {"a", "b", "c"}) WriteTestFile(P(name), "");
  // The listing holds a descriptor of its own while it counts. It is in both counts, so it does
  // not disturb the comparison.
  auto openDescriptors = [] { return Names("/proc/self/fd").size(); };
  const std::size_t before = openDescriptors();
  std::set<std::string> seen;
  {
    TVtFindData first;
    ASSERT_TRUE(VtFindFirst(Dir + "*", first));
    seen.insert(first.Name);
    TVtFindData moved = std::move(first);
    // Moving hands the handle over and leaves null behind, so the two destructors cannot close the
    // same enumeration twice.
    EXPECT_TRUE(first.DirHandle == nullptr);
    while (VtFindNext(moved)) seen.insert(moved.Name);
    TVtFindData abandoned;
    ASSERT_TRUE(VtFindFirst(Dir + "*", abandoned));  // never closed by hand
  }
  EXPECT_EQ(seen, (std::set<std::string>{".", "..", "a", "b", "c"}));
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(FileAPIFind, FactsAndSetters)
{
  WriteTestFile(P("f"), "abc");
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(VtIsPipe(P("fifo")));
  EXPECT_FALSE(VtIsPipe(P("f")));
  EXPECT_EQ(VtGetFilesize(P("f")), 3);
  EXPECT_EQ(VtGetFilesize(P("missing")), -1);
  EXPECT_EQ(VtGetFileInode(P("missing")), -1);
  EXPECT_EQ(VtGetSymlinkTarget(P("f")), "");

  TScopedEnv zone("TZ", "UTC");  // file times are converted with the current offset
  tzset();
  const TVtTime when = VtEncodeDateTime(2021, 3, 4, 5, 6, 7, 0);
  ASSERT_TRUE(VtSetFileTime(P("f"), when, true));
  EXPECT_EQ(VtGetFileTime(P("f")), when);
  ASSERT_TRUE(VtCreateSymlink("f", P("l")));
  // With false as the last argument the time of the link itself is set, which the unchanged time
  // of "f" on the next line shows.
  ASSERT_TRUE(VtSetFileTime(P("l"), VtEncodeDateTime(2020, 1, 1, 0, 0, 0, 0), false));
  EXPECT_EQ(VtGetFileTime(P("f")), when);  // the link itself changed

  ASSERT_TRUE(VtSetFileMode(P("f"), 0400));
  VtClearReadonly(P("f"));
  std::uint16_t mode = 0;
  ASSERT_TRUE(VtGetFileMode(P("f"), mode));
  // Clearing read-only gives the write bit back to the owner alone: 0400 becomes 0600, and group
  // and others gain nothing.
  EXPECT_EQ(mode & 07777, 0600);
  errno = 0;
  EXPECT_FALSE(VtSetFileFlags(P("f"), 2));
  EXPECT_EQ(errno, ENOTSUP);

  ASSERT_TRUE(VtForceDirs(P("m/n")));
  WriteTestFile(P("m/n/zero"), "");
  ASSERT_EQ(chmod(P("m/n/zero").c_str(), 0), 0);
  // Given the top folder, this has to reach a file two levels down; its mode 0 becomes 0666.
  VtFileModeFixUp(P("m"));
  ASSERT_TRUE(VtGetFileMode(P("m/n/zero"), mode));
  EXPECT_EQ(mode & 07777, 0666);
}

// A file time takes the offset of its own date: in Berlin a summer noon is
// 10:00 UTC and a winter noon 11:00 UTC whatever the season today, and each
// reads back as it was set.
TEST_F(FileAPIFind, FileTimesTakeTheOffsetOfTheirDate)
{
  // Objects are destroyed in reverse order, so zone puts TZ back first and this tzset then makes
  // the C library take it. Declared the other way round, later tests would go on with Berlin time.
  const auto rezone = VtOnScopeExit([] { tzset(); });  // after the zone is restored
  TScopedEnv zone("TZ", "Europe/Berlin");
  tzset();
  // timegm reads the fields as UTC whatever TZ says, so the expected values do not depend on the
  // conversion under test. Years count from 1900 and months from 0, so July is stored as 6.
  const auto utc = [](int Month, int Hour) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = Month - 1;
    t.tm_mday = 1;
    t.tm_hour = Hour;
    return timegm(&t);
  };
  WriteTestFile(P("f"), "");
  for (const auto& [month, hour] : {std::pair{7, 10}, std::pair{1, 11}}) {
    const TVtTime noon = VtEncodeDateTime(2025, month, 1, 12, 0, 0, 250);
    const timespec when = VtTimeToTimespec(noon);
    EXPECT_EQ(when.tv_sec, utc(month, hour)) << month;
    EXPECT_EQ(when.tv_nsec, 250000000) << month;
    ASSERT_TRUE(VtSetFileTime(P("f"), noon, true));
    struct stat st {};
    ASSERT_EQ(stat(P("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, utc(month, hour)) << month;
    // The time set had 250 milliseconds, which give the 250000000 nanoseconds above. It is
    // compared here with whole seconds, since reading a file time drops the fraction.
    EXPECT_EQ(VtGetFileTime(P("f")), VtEncodeDateTime(2025, month, 1, 12, 0, 0, 0)) << month;
  }
}

TEST_F(FileAPIFind, FoldersRenameAndDelete)
{
  EXPECT_TRUE(VtForceDirs(P("x/y/z/")));
  EXPECT_TRUE(VtDirExists(P("x/y/z")));
  // Folders that exist already are a success, while a plain file in the way, as in "file/sub"
  // below, is a failure.
  EXPECT_TRUE(VtForceDirs(P("x/y")));
  WriteTestFile(P("file"), "");
  EXPECT_FALSE(VtForceDirs(P("file/sub")));
  EXPECT_FALSE(VtCreateDir(""));
  EXPECT_TRUE(VtRenameFile(P("nothing"), P("nothing")));  // identical: no call at all
  EXPECT_TRUE(VtRenameFile(P("file"), P("renamed")));
  EXPECT_FALSE(VtDeleteFile(""));
  EXPECT_TRUE(VtDeletePermanently(P("renamed")));
  // Takes away a whole tree as well as a single file; "x" still holds y/z.
  EXPECT_TRUE(VtDeletePermanently(P("x")));
  EXPECT_TRUE(Names(Dir).empty());
}

// ---------------------------------------------------------------------------
// Erasing and walking trees

using FileAPIErase = FileAPITest;

TEST_F(FileAPIErase, LinkToAFolderIsRemovedNeverFollowed)
{
  ASSERT_TRUE(VtForceDirs(P("target/inner")));
  WriteTestFile(P("target/inner/f"), "x");
  // A trailing slash makes the system resolve the link to its folder, so "link/" is the form in
  // which the target could be emptied by mistake. Both forms have to remove just the link.
  for (const std::string name : {"link", "link/"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(VtCreateSymlink(P("target"), P("link")));
    EXPECT_TRUE(VtEraseDir(P(name)));
    EXPECT_EQ(Names(Dir), (std::set<std::string>{"target"}));
    EXPECT_EQ(ReadTestFile(P("target/inner/f")), "x");
  }
  WriteTestFile(P("file"), "");
  errno = 0;
  EXPECT_FALSE(VtEraseDir(P("file")));  // not a folder: left alone
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_TRUE(VtFileExists(P("file")));
}

TEST_F(FileAPIErase, FolderSwappedForALinkDuringTheWalkIsNeverEntered)
{
  // Another thread keeps exchanging folders of the tree with links to a
  // folder outside it, while the tree is erased or copied.
  const std::vector<std::string> files = {"1", "2", "3", "4"};
  constexpr int Pairs = 8;
  ASSERT_TRUE(VtForceDirs(P("outside")));
  for (const std::string& name : files) WriteTestFile(P("outside/") + name, "keep");
  for (int round = 0; round < 16; ++round) {
    const std::string tree = P("tree" + std::to_string(round));
    for (int pair = 0; pair < Pairs; ++pair) {
      const std::string sub = tree + "/sub" + std::to_string(pair);
      ASSERT_TRUE(VtForceDirs(sub));
      for (const std::string& name : files) WriteTestFile(sub + "/" + name, "inside");
      ASSERT_TRUE(VtCreateSymlink(P("outside"), tree + "/swap" + std::to_string(pair)));
    }
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int pair = 0; !stop; pair = (pair + 1) % Pairs) {
        const std::string sub = tree + "/sub" + std::to_string(pair), swap = tree + "/swap" + std::to_string(pair);
        // Swaps the two names in one step, so both exist all the time and only the kind of item
        // behind them changes. The result is ignored, because the erasing thread may have removed
        // either name already.
        renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
      }
    });
    // Even rounds erase and odd rounds copy, eight of each.
    if (round % 2) {
      try {
        VtCopyDir(tree, tree + ".copy", nullptr, {});
      } catch (const EOSError&) {  // an item that vanished mid-copy
      }
    } else {
      VtEraseDir(tree);
    }
    // No ASSERT may stand between the start of the thread and its join: returning from the test
    // with a joinable std::thread would end the whole program. The swapping also has to be over
    // before the folders are judged.
    stop = true;
    swapper.join();
    ASSERT_EQ(Names(P("outside")), std::set<std::string>(files.begin(), files.end())) << "round " << round;
    for (const std::string& name : files) ASSERT_EQ(ReadTestFile(P("outside/") + name), "keep");
    // After an erasing round this folder does not exist, so Names gives the empty set and the loop
    // does nothing.
    for (const std::string& copied : Names(tree + ".copy")) {
      const std::string folder = tree + ".copy/" + copied;
      // Which of the two names was a folder when the copy met it is a matter of chance. In a real
      // folder the contents "keep" would show that the copy had gone through a link to the
      // outside.
      if (!S_ISDIR(Stat(folder).st_mode)) continue;  // a link stays one
      for (const std::string& name : Names(folder))
        ASSERT_EQ(ReadTestFile(folder + "/" + name), "inside") << "round " << round;
    }
  }
}

TEST_F(FileAPIErase, TreesPastThePathLimitAndTheDescriptorLimit)
{
  // 1,500 levels: paths of 6,000 bytes, more folders than descriptors allowed.
  constexpr int Depth = 1500;
  ASSERT_TRUE(VtForceDirs(P("deep")));
  MakeDeepTree(P("deep"), "dir", Depth);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Lowers the soft limit only. The hard limit stays, which is what allows the old value to be set
  // again below.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  VtCopyDir(P("deep"), P("copy"), nullptr, {});
  const bool erased = VtEraseDir(P("deep"));
  // Put back before any check is made, so the result of the erasing is first kept in a variable.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(ReadDeepTree(P("copy"), "dir", Depth), "deep");
  EXPECT_TRUE(erased);
  EXPECT_TRUE(VtEraseDir(P("copy")));
  EXPECT_TRUE(Names(Dir).empty());
}

// ---------------------------------------------------------------------------
// File streams

using FileAPIStream = FileAPITest;

TEST_F(FileAPIStream, ReadWriteSeekAndSize)
{
  {
    TVtFileStream out(P("f"), fmCreate);
    out.WriteBuffer("0123456789", 10);
    EXPECT_EQ(out.Size(), 10);
    EXPECT_EQ(out.Seek(-3, soEnd), 7);
    // The position is 7, beyond the new size of 4, so it has to move. The later growth to 6 leaves
    // it alone.
    out.SetSize(4);
    EXPECT_EQ(out.Position(), 4);  // moved back to the new end
    out.SetSize(6);
    EXPECT_EQ(out.Position(), 4);
    EXPECT_THROW(out.Seek(-1, soBeginning), EStreamError);
  }
  TVtFileStream in(P("f"), fmOpenRead);
  char buffer[8] = {};
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 6);
  // The length is given because the text contains zero bytes. Cutting to 4 and growing to 6 keeps
  // "0123" and adds two zeros; the read asked for 8 bytes and got the 6 there are.
  EXPECT_EQ(std::string(buffer, 6), std::string("0123\0\0", 6));
  EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
  EXPECT_FALSE(VtIsPipe(in));
}

TEST_F(FileAPIStream, OpenErrorsNameTheAbsolutePath)
{
  // Relative names are opened from here, so the absolute path expected in the message is known.
  // The test leaves the folder again at its end, before the fixture removes it.
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  try {
    TVtFileStream s("missing", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), "Unable to open file \"" + P("missing") + "\": " + SysErrorMessage(ENOENT));
  }
  ASSERT_TRUE(VtCreateDir(P("folder")));
  EXPECT_THROW(TVtFileStream(P("folder"), fmOpenRead), EFOpenError);
  try {
    TVtFileStream s("nofolder/new", fmCreate);
    FAIL();
  } catch (const EFCreateError& E) {
    EXPECT_NE(E.Message().find(P("nofolder/new")), std::string::npos);
  }
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(FileAPIStream, SharingModesLockAsAsked)
{
  WriteTestFile(P("f"), "x");
  {
    TVtFileStream first(P("f"), fmOpenRead);
    // Both opens come from one process and still have to conflict. A kind of lock that belongs to
    // the process would let the second one through.
    EXPECT_THROW(TVtFileStream(P("f"), fmOpenRead), EFOpenError);
    // An open without share bits is exclusive, so it is not enough that the newcomer is willing to
    // share. Only fmNoLocking, on the next line, gets past it.
    EXPECT_THROW(TVtFileStream(P("f"), fmOpenRead | fmShareDenyNone), EFOpenError);
    TVtFileStream unlocked(P("f"), fmOpenRead | fmNoLocking);
  }
  for (const std::uint16_t share : {fmShareDenyWrite, fmShareDenyNone}) {
    TVtFileStream a(P("f"), fmOpenRead | share);
    EXPECT_NO_THROW(TVtFileStream(P("f"), fmOpenReadWrite | share));
    // The exclusive request has to fail against a shared holder too, so the order in which the two
    // are opened does not matter.
    EXPECT_THROW(TVtFileStream(P("f"), fmOpenRead | fmShareExclusive), EFOpenError);
  }
  // Reports through the result and errno, where TVtFileStream throws. The refused share value must
  // not be taken for one of the valid ones.
  EXPECT_EQ(VtFileOpen(P("f"), fmOpenRead | 0x30), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(FileAPIStream, SaveToFileReplacesKeepingModeAndLink)
{
  WriteTestFile(P("f"), "old contents");
  ASSERT_EQ(chmod(P("f").c_str(), 0640), 0);
  ASSERT_TRUE(VtCreateSymlink("f", P("link")));
  TMemoryStream data;
  data.WriteBuffer("new", 3);
  VtSaveToFile(data, P("link"));
  EXPECT_EQ(ReadTestFile(P("f")), "new");
  EXPECT_EQ(Stat(P("f")).st_mode & 07777, 0640u);
  EXPECT_EQ(VtGetSymlinkTarget(P("link")), "f");
  EXPECT_THROW(VtSaveToFile(data, P("missing/x")), EOSError);
  // Covers both saves: neither the one that worked nor the one into a missing folder may leave a
  // temporary file here.
  EXPECT_EQ(Names(Dir), (std::set<std::string>{"f", "link"}));
}

}  // namespace
