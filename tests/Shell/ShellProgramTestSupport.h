// Runs the program build/duvessa as a user would: with arguments, standard
// input, and HOME and the XDG folders pointing into a temporary folder of the
// test's own (the runtime folder 0700), capturing standard output, standard
// error and the exit code, within a time limit.
//
//   class MyProgramTest : public ShellProgramTest {};
//   TEST_F(MyProgramTest, X) {
//     TShellRun run = RunProgram({"-qc", WriteFile("a.txt", "x\n"), WriteFile("b.txt", "x\n")});
//     EXPECT_EQ(run.ExitCode, 1) << run.Err;
//   }
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

// What one run of the program gave.
struct TShellRun {
  int ExitCode = -1;  // 128 + N when a signal N ended it
  std::string Out;
  std::string Err;
  bool TimedOut = false;
};

struct TShellRunOptions {
  // Standard input: /dev/null when unset, else a pipe fed with this text.
  std::optional<std::string> Stdin;
  // When set, standard output goes to this file (opened for writing, not
  // created), e.g. "/dev/full"; Out stays empty then.
  std::string StdoutPath;
  // The working folder; the test's root when empty.
  std::string WorkDir;
  // Variables set (or, with an empty value and Unset, removed) after the
  // temporary folders were put in place.
  std::vector<std::pair<std::string, std::string>> Env;
  std::vector<std::string> Unset;
  // The program to run; build/duvessa when empty (a link to it, for
  // instance).
  std::string Program;
  int TimeoutMs = 60000;
};

// One datagram a launcher received, with the sender the kernel vouches for.
struct TShellLauncherMessage {
  std::uint32_t MsgId = 0;
  std::int32_t ProcessId = 0;
  std::uint32_t Value = 0;
  pid_t Sender = 0;
  std::size_t Size = 0;
};

class ShellProgramTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "dvshell-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    Root = pattern;
    Home = Root + "/home";
    ConfigHome = Root + "/config";
    DataHome = Root + "/data";
    CacheHome = Root + "/cache";
    RuntimeDir = Root + "/runtime";
    Files = Root + "/files";
    for (const std::string& dir : {Home, ConfigHome, DataHome, CacheHome, RuntimeDir, Files})
      ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir << ": " << std::strerror(errno);
  }

  void TearDown() override
  {
    if (Socket >= 0) ::close(Socket);
    if (Socket2 >= 0) ::close(Socket2);
    std::error_code ec;
    if (!Root.empty()) std::filesystem::remove_all(Root, ec);
  }

  // The program's settings folder under the temporary XDG_CONFIG_HOME.
  std::string SettingsDir() const { return ConfigHome + "/Duvessa 5"; }

  // Writes Contents to Name under the test's file folder (parents made);
  // answers the full path.
  std::string WriteFile(const std::string& Name, const std::string& Contents) const
  {
    const std::filesystem::path path = std::filesystem::path(Files) / Name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Contents;
    return path.string();
  }

  static std::string ReadFile(const std::string& Path)
  {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static bool Exists(const std::string& Path)
  {
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0;
  }

  // The environment of a run: this process's, without the variables that
  // would lead the program out of the temporary folders or shard it, with
  // HOME and the XDG folders pointing into them.
  std::vector<std::string> ProgramEnv(const TShellRunOptions& Options) const
  {
    static const char* const dropped[] = {"HOME",
                                          "XDG_CONFIG_HOME",
                                          "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME",
                                          "XDG_RUNTIME_DIR",
                                          "XDG_CONFIG_DIRS",
                                          "XDG_DATA_DIRS",
                                          "DISPLAY",
                                          "WAYLAND_DISPLAY",
                                          "QT_QPA_PLATFORM",
                                          "DBUS_SESSION_BUS_ADDRESS",
                                          "GTEST_SHARD_INDEX",
                                          "GTEST_TOTAL_SHARDS",
                                          "GTEST_SHARD_STATUS_FILE"};
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool drop = false;
      for (const char* d : dropped) drop = drop || name == d;
      for (const std::string& u : Options.Unset) drop = drop || name == u;
      for (const auto& [k, v] : Options.Env) drop = drop || name == k;
      if (!drop) env.push_back(entry);
    }
    env.push_back("HOME=" + Home);
    env.push_back("XDG_CONFIG_HOME=" + ConfigHome);
    env.push_back("XDG_DATA_HOME=" + DataHome);
    env.push_back("XDG_CACHE_HOME=" + CacheHome);
    env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir);
    for (const auto& [k, v] : Options.Env) {
      for (auto it = env.begin(); it != env.end();)
        it = it->compare(0, k.size() + 1, k + "=") == 0 ? env.erase(it) : it + 1;
      env.push_back(k + "=" + v);
    }
    for (const std::string& u : Options.Unset)
      for (auto it = env.begin(); it != env.end();)
        it = it->compare(0, u.size() + 1, u + "=") == 0 ? env.erase(it) : it + 1;
    return env;
  }

  // Spawns Program with Args and the run's environment, every signal at its
  // default and none blocked; answers posix_spawn's error number.
  int SpawnProgram(const std::string& Program, const std::vector<std::string>& Args, const TShellRunOptions& Options,
                   const posix_spawn_file_actions_t& Actions, pid_t& Pid) const
  {
    std::vector<std::string> env = ProgramEnv(Options);
    std::vector<char*> argv{const_cast<char*>(Program.c_str())};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = ::posix_spawn(&Pid, Program.c_str(), &Actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    return rc;
  }

  // Runs the program with Args (the program path not among them).
  TShellRun RunProgram(const std::vector<std::string>& Args, const TShellRunOptions& Options = {}) const
  {
    TShellRun result;
    const std::string program = Options.Program.empty() ? std::string(DV_DUVESSA_PROGRAM) : Options.Program;

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return result;
    }
    if (Options.Stdin && ::pipe2(inPipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (Options.Stdin)
      posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!Options.StdoutPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Options.StdoutPath.c_str(), O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const std::string workDir = Options.WorkDir.empty() ? Root : Options.WorkDir;
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    const int rc = SpawnProgram(program, Args, Options, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (inPipe[0] >= 0) ::close(inPipe[0]);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
      ::close(outPipe[0]);
      ::close(errPipe[0]);
      if (inPipe[1] >= 0) ::close(inPipe[1]);
      return result;
    }

    std::string_view input = Options.Stdin ? std::string_view(*Options.Stdin) : std::string_view();
    int inFd = inPipe[1];
    if (inFd >= 0) {
      ::fcntl(inFd, F_SETFL, O_NONBLOCK);
      if (input.empty()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    int outFd = outPipe[0], errFd = errPipe[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Options.TimeoutMs);
    while (outFd >= 0 || errFd >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.TimedOut = true;
        ::kill(pid, SIGKILL);
        break;
      }
      pollfd fds[3];
      int n = 0;
      if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
      if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
      if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
      if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
      for (int i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == inFd) {
          const ssize_t w = ::write(inFd, input.data(), input.size());
          if (w > 0) input.remove_prefix(static_cast<std::size_t>(w));
          if (w < 0 && errno != EAGAIN && errno != EINTR) input = {};
          if (input.empty()) {
            ::close(inFd);
            inFd = -1;
          }
          continue;
        }
        char buf[65536];
        const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
        if (r > 0) {
          (fds[i].fd == outFd ? result.Out : result.Err).append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          ::close(fds[i].fd);
          (fds[i].fd == outFd ? outFd : errFd) = -1;
        }
      }
    }
    for (int fd : {outFd, errFd, inFd})
      if (fd >= 0) ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
      result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result.ExitCode = 128 + WTERMSIG(status);
    return result;
  }

  // Starts the program with Args in the background, its standard output
  // and error going to ErrPath (created), standard input /dev/null; answers
  // its pid (-1 when it could not start). The caller reaps it (WaitProgram).
  pid_t StartProgram(const std::vector<std::string>& Args, const std::string& ErrPath,
                     const TShellRunOptions& Options = {}) const
  {
    const std::string program = Options.Program.empty() ? std::string(DV_DUVESSA_PROGRAM) : Options.Program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, ErrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string workDir = Options.WorkDir.empty() ? Root : Options.WorkDir;
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    const int rc = SpawnProgram(program, Args, Options, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
      return -1;
    }
    return pid;
  }

  // Waits at most TimeoutMs for Pid to end (killed with SIGKILL then):
  // answers its exit code, 128 + N for a signal N, -1 when it was killed
  // for the time.
  static int WaitProgram(pid_t Pid, int TimeoutMs)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(Pid, &status, WNOHANG);
      if (r == Pid) break;
      if (r < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(Pid, SIGKILL);
        while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
      }
      ::usleep(10000);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  // Binds launcher Id's socket where the program sends to: the runtime
  // folder's private folder of the program. Into Socket, or Socket2 when
  // Second is set.
  void BindLauncher(std::uint32_t Id, bool Second = false)
  {
    const std::string dir = RuntimeDir + "/duvessa-5";
    ASSERT_TRUE(::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    int& sock = Second ? Socket2 : Socket;
    sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "/dvcli." + std::to_string(Id);
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    const int on = 1;
    ASSERT_EQ(::setsockopt(sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
  }

  // Every message waiting on the launcher's socket (Socket2's when Second is
  // set).
  std::vector<TShellLauncherMessage> Received(bool Second = false) const
  {
    const int sock = Second ? Socket2 : Socket;
    std::vector<TShellLauncherMessage> messages;
    for (;;) {
      unsigned char buf[64];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec iov{buf, sizeof buf};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(sock, &msg, MSG_DONTWAIT);
      if (n < 0) break;
      TShellLauncherMessage m;
      m.Size = static_cast<std::size_t>(n);
      if (n >= 12) {
        std::memcpy(&m.MsgId, buf, 4);
        std::memcpy(&m.ProcessId, buf + 4, 4);
        std::memcpy(&m.Value, buf + 8, 4);
      }
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred cred;
          std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
          m.Sender = cred.pid;
        }
      messages.push_back(m);
    }
    return messages;
  }

  // Takes what arrives on the launcher's socket (Socket2's when Second is
  // set) into Into until it holds Count messages, for at most 20 s.
  void WaitForMessages(std::vector<TShellLauncherMessage>& Into, std::size_t Count, bool Second = false) const
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Into.size() < Count && std::chrono::steady_clock::now() < end) {
      for (const TShellLauncherMessage& m : Received(Second)) Into.push_back(m);
      if (Into.size() < Count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // A file of another process under /proc, or "" once it has gone: read
  // with plain calls (a stream's read of a file whose process ended throws).
  static std::string ReadProcFile(const std::string& Path)
  {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return n < 0 ? std::string() : text;
  }

  // Waits until a launcher follows Server: it holds a process descriptor of
  // Server, which the launcher opens when Server names itself ("DVnp"), just
  // as Server queues the launcher's request. Only processes Launcher when it
  // is given. False after 20 s.
  static bool WaitForLauncherFollowing(pid_t Server, pid_t Launcher = -1)
  {
    const std::string line = "\nPid:\t" + std::to_string(Server) + "\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      std::vector<std::filesystem::path> procs;
      std::error_code ec;
      if (Launcher > 0) {
        procs.push_back("/proc/" + std::to_string(Launcher));
      } else {
        // Processes come and go meanwhile: every step of the walks takes the
        // error code (the plain increment throws for a vanished entry).
        for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec))
          if (std::isdigit(static_cast<unsigned char>(it->path().filename().string()[0])))
            procs.push_back(it->path());
      }
      for (const std::filesystem::path& proc : procs) {
        if (proc.filename() == std::to_string(::getpid())) continue;
        std::error_code fdEc;
        for (std::filesystem::directory_iterator it(proc / "fdinfo", fdEc), end; !fdEc && it != end; it.increment(fdEc))
          if (ReadProcFile(it->path().string()).find(line) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

#if defined(DV_DUVESSA_GUI_PROGRAM) && defined(DV_DVCLI_PROGRAM)
  // Options for the windowed program on Qt's offscreen platform. Its
  // preferences turn the Quick Compare dialog off, so two files named open
  // their view directly (nobody answers a dialog here).
  TShellRunOptions Offscreen() const
  {
    // Written whole under its name (a running instance may be reading it
    // while a launcher is set up), and only when it says something else.
    const std::string prefs =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVPreferences Version=\"2\" MinVersion=\"2\">\n"
        "\t<TDvPrefs>\n\t\t<QuickCompareShow Value=\"False\"/>\n\t</TDvPrefs>\n</DVPreferences>\n";
    const std::string file = SettingsDir() + "/DVPreferences.xml";
    if (ReadFile(file) != prefs) {
      std::filesystem::create_directories(SettingsDir());
      std::ofstream(file + ".new") << prefs;
      std::filesystem::rename(file + ".new", file);
    }
    TShellRunOptions options;
    options.Env = {{"QT_QPA_PLATFORM", "offscreen"}};
    return options;
  }

  // Waits until a single-instance socket exists below the runtime folder:
  // the instance started serves others then.
  bool WaitForInstance(pid_t Pid) const
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(Pid, &status, WNOHANG) == Pid) return false;
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(RuntimeDir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with("lock-") && it->is_socket()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A comparison through the launcher, which the running instance answers
  // from its event loop.
  TShellRun Launch(const std::vector<std::string>& Args) const
  {
    TShellRunOptions options = Offscreen();
    options.Program = DV_DVCLI_PROGRAM;
    options.TimeoutMs = 20000;
    return RunProgram(Args, options);
  }

  // Whether the instance Pid answers a launcher's request from its event
  // loop: a launcher without arguments, which it answers at once with 102
  // (nothing to wait for) while its window is open. Requests it took before
  // have run then.
  bool Serves(pid_t Pid, std::string& Why) const
  {
    const TShellRun launched = Launch({});
    int status = 0;
    if (launched.ExitCode == 102 && ::waitpid(Pid, &status, WNOHANG) == 0) return true;
    Why = "the launcher answered " + std::to_string(launched.ExitCode) + (launched.TimedOut ? ", timed out" : "") +
          ": " + launched.Out + launched.Err;
    return false;
  }

  // Starts the windowed program with a comparison (a.txt with itself; c.txt
  // written beside it) and waits until its event loop serves a launcher's
  // request (its signal handling is in place then).
  pid_t StartServing(const std::string& Log) const
  {
    const std::string a = WriteFile("a.txt", "one\ntwo\n");
    WriteFile("c.txt", "one\nthree\n");
    TShellRunOptions options = Offscreen();
    options.Program = DV_DUVESSA_GUI_PROGRAM;
    // A socket left by an instance ended before (killed) would pass for this
    // one's: only the new instance's own counts.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(RuntimeDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename().string().starts_with("lock-") && it->is_socket()) std::filesystem::remove(it->path(), ec);
    const pid_t pid = StartProgram({a, a}, Log, options);
    if (pid <= 0) return -1;
    std::string why = "no socket";
    if (!WaitForInstance(pid) || !Serves(pid, why)) {
      ADD_FAILURE() << "the instance does not serve (" << why << "): " << ReadFile(Log);
      ::kill(pid, SIGKILL);
      WaitProgram(pid, 5000);
      return -1;
    }
    return pid;
  }
#endif

  std::string Root, Home, ConfigHome, DataHome, CacheHome, RuntimeDir, Files;
  // The launcher sockets bound (BindLauncher).
  int Socket = -1;
  int Socket2 = -1;
};
