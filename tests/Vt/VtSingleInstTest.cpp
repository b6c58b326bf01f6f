#include "VtSingleInst.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Descriptors of an instance process: standard input is the start signal (it
// starts at end of file, so that several start at once), HoldFd keeps it
// running until end of file, AnswerFd takes its answer line.
constexpr int HoldFd = 3;
constexpr int AnswerFd = 4;

void WaitForEndOfFile(int Fd)
{
  char c;
  while (read(Fd, &c, 1) > 0) {}
}

// One instance of the program, run by TInstanceProcess in a child process.
TEST(SingleInst, DISABLED_Instance)
{
  const char* lock = std::getenv("VT_SINGLEINST_LOCK");
  ASSERT_NE(lock, nullptr);
  WaitForEndOfFile(STDIN_FILENO);
  int hookCalls = 0;
  std::int32_t hookPid = 0;
  VtExistingInstanceFound = [&](std::int32_t Pid) {
    ++hookCalls;
    hookPid = Pid;
  };
  // Each request taken: its arguments, one line per request, to the file
  // VT_SINGLEINST_REQUESTS names.
  if (const char* requests = std::getenv("VT_SINGLEINST_REQUESTS")) {
    const std::string file = requests;
    VtInstanceRequestReceived = [file](TVtInstanceRequest&& Request) {
      std::string line = Request.CurDir;
      for (const std::string& arg : Request.Args) line += "|" + arg;
      if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
      }
      return true;
    };
  }
  const bool running = IsAppAlreadyRunning(lock);
  // A second test must not look at the file at all: it would create this one.
  const std::string other = std::string(lock) + ".other";
  const bool again = IsAppAlreadyRunning(other);
  const bool touched = access(other.c_str(), F_OK) == 0;
  dprintf(AnswerFd, "%d %d %d %d %d %d\n", static_cast<int>(getpid()), running, hookCalls, hookPid, again, touched);
  close(AnswerFd);
  WaitForEndOfFile(HoldFd);
  VtExistingInstanceFound = nullptr;
  VtInstanceRequestReceived = nullptr;
}

struct TInstanceAnswer {
  pid_t Pid = 0;
  bool Running = false;
  int HookCalls = 0;
  pid_t HookPid = 0;
  bool SecondCall = false;
  bool SecondCallTouchedFile = false;
};

struct TPipe {
  int Read = -1, Write = -1;
  TPipe()
  {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Read = fds[0];
    Write = fds[1];
  }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;
  ~TPipe()
  {
    CloseRead();
    CloseWrite();
  }
  void CloseRead()
  {
    if (Read >= 0) close(Read);
    Read = -1;
  }
  void CloseWrite()
  {
    if (Write >= 0) close(Write);
    Write = -1;
  }
};

// This test executable in a child process, running SingleInst.DISABLED_Instance
// on a lock file; RuntimeDir is its XDG_RUNTIME_DIR (unset for nullopt). It
// starts its test when Go's write end is closed.
class TInstanceProcess {
public:
  TInstanceProcess(const std::string& LockFile, const std::optional<std::string>& RuntimeDir, TPipe& Go,
                   const std::string& RequestsFile = {})
  {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> args = {exe, "--gtest_filter=SingleInst.DISABLED_Instance",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<std::string> extra = {"VT_SINGLEINST_LOCK=" + LockFile};
    if (RuntimeDir) extra.push_back("XDG_RUNTIME_DIR=" + *RuntimeDir);
    if (!RequestsFile.empty()) extra.push_back("VT_SINGLEINST_REQUESTS=" + RequestsFile);
    std::vector<std::string> envText = TestChildEnv(extra, {"XDG_RUNTIME_DIR="});
    const std::vector<char*> argv = TestExecArray(args), env = TestExecArray(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, Go.Read, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, FHold.Read, HoldFd);
    posix_spawn_file_actions_adddup2(&actions, FAnswer.Write, AnswerFd);
    const int rc = posix_spawn(&FPid, exe.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc != 0) FPid = -1;
    FHold.CloseRead();
    FAnswer.CloseWrite();
  }
  TInstanceProcess(const TInstanceProcess&) = delete;
  TInstanceProcess& operator=(const TInstanceProcess&) = delete;
  // Lets it end; it must end cleanly, its listener stopped.
  ~TInstanceProcess()
  {
    FHold.CloseWrite();
    const pid_t pid = FPid;
    const int status = Wait();
    if (pid > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "instance " << pid << ": " << status;
    }
  }

  pid_t Pid() const { return FPid; }

  // Its answer; a zero Pid when it gave none.
  TInstanceAnswer Answer()
  {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(FAnswer.Read, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    TInstanceAnswer a;
    int pid = 0, running = 0, hookPid = 0, again = 0, touched = 0;
    if (std::sscanf(text.c_str(), "%d %d %d %d %d %d", &pid, &running, &a.HookCalls, &hookPid, &again, &touched) ==
        6) {
      a = {pid, running != 0, a.HookCalls, hookPid, again != 0, touched != 0};
    }
    return a;
  }

  // Ends it without clean-up.
  void Kill()
  {
    if (FPid > 0) kill(FPid, SIGKILL);
    Wait();
  }

private:
  int Wait()
  {
    int status = 0;
    if (FPid > 0) waitpid(FPid, &status, 0);
    FPid = -1;
    return status;
  }

  pid_t FPid = -1;
  TPipe FHold, FAnswer;
};

// Instances started at the same moment, with their answers.
struct TInstances {
  std::vector<std::unique_ptr<TInstanceProcess>> Processes;
  std::vector<TInstanceAnswer> Answers;

  TInstances(int Count, const std::string& LockFile, const std::optional<std::string>& RuntimeDir)
  {
    TPipe go;
    for (int i = 0; i < Count; ++i) Processes.push_back(std::make_unique<TInstanceProcess>(LockFile, RuntimeDir, go));
    go.CloseWrite();
    for (auto& p : Processes) Answers.push_back(p->Answer());
  }
};

TEST(SingleInst, OneOfTwoIsAloneTheOtherFindsItUntilItIsKilled)
{
  TTestFolder folder;
  ASSERT_EQ(mkdir(folder.File("run").c_str(), 0700), 0);
  // The socket in a folder of the runtime folder, else beside the lock file
  // (from a folder deeper than a socket address can name).
  std::string deep = folder.File("settings");
  while (deep.size() < 150) deep += "/Duvessa 5";
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  const std::vector<std::optional<std::string>> runtimeDirs = {folder.File("run"), std::nullopt};
  const std::vector<std::string> lockFiles = {folder.File(".DVLOCK"), deep + "/.DVLOCK"};
  for (std::size_t c = 0; c < runtimeDirs.size(); ++c) {
    const std::string& lock = lockFiles[c];
    SCOPED_TRACE(runtimeDirs[c] ? "runtime folder" : "beside the lock file");

    TInstances pair(2, lock, runtimeDirs[c]);
    ASSERT_GT(pair.Answers[0].Pid, 0);
    ASSERT_GT(pair.Answers[1].Pid, 0);
    ASSERT_NE(pair.Answers[0].Running, pair.Answers[1].Running) << "exactly one is alone";
    const std::size_t holder = pair.Answers[0].Running ? 1 : 0;
    const TInstanceAnswer& first = pair.Answers[holder];
    const TInstanceAnswer& second = pair.Answers[1 - holder];
    EXPECT_EQ(first.Pid, pair.Processes[holder]->Pid());
    EXPECT_EQ(first.HookCalls, 0);
    EXPECT_EQ(second.HookCalls, 1);
    EXPECT_EQ(second.HookPid, first.Pid);
    for (const auto& a : pair.Answers) {
      EXPECT_FALSE(a.SecondCall);
      EXPECT_FALSE(a.SecondCallTouchedFile);
    }

    {
      TScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDirs[c]);
      struct stat st;
      ASSERT_EQ(lstat(VtSingleInstSocketPath(lock).c_str(), &st), 0) << VtSingleInstSocketPath(lock);
      EXPECT_TRUE(S_ISSOCK(st.st_mode));
      if (runtimeDirs[c]) {
        ASSERT_EQ(stat((*runtimeDirs[c] + "/duvessa-5").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(VtSingleInstSocketPath(lock).rfind(*runtimeDirs[c] + "/duvessa-5/lock-", 0), 0u);
      }
    }
    struct stat lockStat;
    ASSERT_EQ(stat(lock.c_str(), &lockStat), 0);
    EXPECT_EQ(lockStat.st_size, 0);
    EXPECT_EQ(lockStat.st_mode & 0777, 0600u);

    // Killed, the holder leaves its lock file and socket behind; the next
    // instance is alone and answers the one after it.
    pair.Processes[holder]->Kill();
    {
      TInstances next(1, lock, runtimeDirs[c]);
      EXPECT_FALSE(next.Answers[0].Running);
      EXPECT_EQ(next.Answers[0].HookCalls, 0);
      TInstances last(1, lock, runtimeDirs[c]);
      EXPECT_TRUE(last.Answers[0].Running);
      EXPECT_EQ(last.Answers[0].HookPid, next.Answers[0].Pid);
    }
    // A holder that ends cleanly takes its socket away.
    TScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDirs[c]);
    EXPECT_NE(access(VtSingleInstSocketPath(lock).c_str(), F_OK), 0);
  }
}

TEST(SingleInst, LockFileThatCannotBeOpenedMeansAlone)
{
  TTestFolder folder;
  WriteTestFile(folder.File("plain"), "not a folder");
  int hookCalls = 0;
  VtExistingInstanceFound = [&](std::int32_t) { ++hookCalls; };
  EXPECT_FALSE(IsAppAlreadyRunning(folder.File("plain/.DVLOCK")));
  VtExistingInstanceFound = nullptr;
  EXPECT_EQ(DvLockH, -1);
  EXPECT_EQ(hookCalls, 0);
}

// The lock is held and the socket answered by a process of another user (a
// stale or planted socket in a shared folder): that is not our instance.
TEST(SingleInst, HolderOfAnotherUserIsNotReported)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TTestFolder folder;
  const std::string lock = folder.File(".DVLOCK");
  TPipe ready, release;
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // A copy of this process: without its copies of the other ends, the
    // pipes reach their ends.
    ready.CloseRead();
    release.CloseWrite();
    // The peer credentials are the listener's when it called listen().
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = lock + ".sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &fl) != 0 || sock < 0 ||
        bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      _exit(1);
    // 's': this system has no other user to become (a user namespace).
    const bool otherUser = setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
    if (otherUser && listen(sock, 4) != 0) _exit(1);
    [[maybe_unused]] const auto n = write(ready.Write, otherUser ? "r" : "s", 1);
    WaitForEndOfFile(release.Read);
    _exit(0);
  }
  ready.CloseWrite();
  release.CloseRead();
  char c = 0;
  const bool started = read(ready.Read, &c, 1) == 1;
  if (c == 'r') {
    TInstances one(1, lock, std::nullopt);
    EXPECT_GT(one.Answers[0].Pid, 0);
    EXPECT_FALSE(one.Answers[0].Running);
    EXPECT_EQ(one.Answers[0].HookCalls, 0);
  }
  release.CloseWrite();
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(started && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (c == 's') GTEST_SKIP() << "cannot listen as another user here";
}

}  // namespace

// A later instance's request reaches the holder whole, from its own user
// only; the sender learns that it was taken.
TEST(SingleInst, RequestsReachTheHolderFromItsOwnUserOnly)
{
  // The socket beside the lock file, in a folder where another user could
  // reach it (the private temporary folder is closed to others).
  std::string dir = "/tmp/vt-singleinst-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  struct TRemove {
    std::string Dir;
    ~TRemove() { std::filesystem::remove_all(Dir); }
  } remove{dir};
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string lock = dir + "/.DVLOCK";
  const std::string requests = dir + "/requests";
  TScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  TPipe go;
  TInstanceProcess holder(lock, std::nullopt, go, requests);
  go.CloseWrite();
  ASSERT_FALSE(holder.Answer().Running);

  const TVtInstanceRequest request{"/some/folder", 4711, {"a b.txt", "", "-title1=\xC3\xA4"}, {}};
  EXPECT_TRUE(VtSendInstanceRequest(lock, request));
  EXPECT_EQ(ReadTestFile(requests), "/some/folder|a b.txt||-title1=\xC3\xA4\n");

  if (geteuid() == 0) {
    // As nobody, with the socket open to everyone: the peer check refuses.
    ASSERT_EQ(chmod(VtSingleInstSocketPath(lock).c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      // Changing the user makes /proc/self root's; the socket is reached
      // through it.
      prctl(PR_SET_DUMPABLE, 1);
      // The sender's own check of the holder refuses first; past it, the
      // holder closes without its acknowledgement.
      if (VtSendInstanceRequest(lock, request)) _exit(1);
      const std::string path = VtSingleInstSocketPath(lock);
      const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
      const std::string message = VtEncodeInstanceRequest(request);
      if (write(sock, message.data(), message.size()) != static_cast<ssize_t>(message.size())) _exit(4);
      char ack = 0;
      _exit(read(sock, &ack, 1) == 1 && ack == 'A' ? 5 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadTestFile(requests), "/some/folder|a b.txt||-title1=\xC3\xA4\n");
  }
}

TEST(SingleInst, RequestCodecRoundTripsAndRefusesMalformedMessages)
{
  const TVtInstanceRequest request{"/d", 77, {"x", "", std::string("n\0ul", 4)}, {}};
  const std::string message = VtEncodeInstanceRequest(request);
  ASSERT_GE(message.size(), 4u);
  TVtInstanceRequest decoded;
  std::string error;
  ASSERT_TRUE(VtDecodeInstanceRequest(std::string_view(message).substr(4), decoded, error)) << error;
  EXPECT_EQ(decoded, request);
  const TVtInstanceRequest noLauncher{"", std::nullopt, {}, {}};
  const std::string plain = VtEncodeInstanceRequest(noLauncher);
  ASSERT_TRUE(VtDecodeInstanceRequest(std::string_view(plain).substr(4), decoded, error));
  EXPECT_EQ(decoded, noLauncher);
  const TVtInstanceRequest mapped{"/d", 78, {"-qc"}, "cc"};
  const std::string withMapping = VtEncodeInstanceRequest(mapped);
  ASSERT_TRUE(VtDecodeInstanceRequest(std::string_view(withMapping).substr(4), decoded, error)) << error;
  EXPECT_EQ(decoded, mapped);

  const std::string body = message.substr(4);
  const std::vector<std::string> malformed = {
      "",
      "XXrq" + body.substr(4),
      body.substr(0, body.size() - 1),                        // the last argument cut short
      body + "DVcd" + std::string("\0\0\0\0", 4),            // a repeated record
      body.substr(0, 4) + "DVzz" + std::string("\0\0\0\0", 4),  // an unknown record
      body + "DVxc" + std::string("\0\0\0\0", 4),            // an empty mapping name
      withMapping.substr(4) + "DVxc" + std::string("\x01\0\0\0x", 5),  // a repeated mapping
      "DVrq" + std::string("DVal\x04\0\0\0\x01\x10\0\0", 12),  // more arguments than allowed
      std::string("DVrq") + std::string(VtInstanceRequestMaxBytes, 'x'),
  };
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    TVtInstanceRequest untouched = request;
    EXPECT_FALSE(VtDecodeInstanceRequest(malformed[i], untouched, error)) << i;
    EXPECT_EQ(untouched, request) << i;
    EXPECT_FALSE(error.empty()) << i;
  }
  TVtInstanceRequest tooMany;
  tooMany.Args.assign(VtInstanceRequestMaxArgs + 1, "a");
  EXPECT_TRUE(VtEncodeInstanceRequest(tooMany).empty());
}
