/*
 * Runs benchmark cases by starting each side as a child process, timing it and comparing what the
 * sides print; it also holds the helpers that start programs and make input files. BenchMain takes
 * one of two paths: with --side it runs one function and prints its time and result, otherwise it
 * prepares a temporary folder and hands each chosen case to TDriver. TDriver starts this same
 * program again, or another command, through RunProcess, and takes the time line off the output of
 * its own sides. The Interrupted flag, set by the signal handler, is what the loops and runs check
 * to stop early, so that the folder is still removed.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

// Nanoseconds on a clock that setting the system time does not move; only the difference of two
// readings means anything.
std::int64_t MonotonicNs()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct TProcessRun {
  int Status = -1;  // the exit status; -1 when the program could not run or was killed
  std::string Output;
  std::int64_t WallNs = 0;
  std::int64_t CpuNs = 0;  // user and system time
};

// This process's environment with Env's entries ("NAME=value") added or
// replacing those of the same name.
std::vector<std::string> MergedEnv(const std::vector<std::string>& Env)
{
  std::vector<std::string> envText = Env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // The name keeps its '=', so an own entry "PATH=/x" replaces "PATH=..." but leaves
    // "PATHEXT=..." alone.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& own : Env) replaced = replaced || own.starts_with(name);
    if (!replaced) envText.emplace_back(entry);
  }
  return envText;
}

// Runs Args[0] (looked up in PATH) with stdin from /dev/null and stdout into
// the result; stderr goes to this process's stderr, or to /dev/null.
TProcessRun RunProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Env,
                       bool CaptureOutput, bool ShowErrors)
{
  // argv and envp hold bare pointers into Args and envText, so both must stay alive and unchanged
  // until the spawn returns. Each array ends with a null pointer, as exec requires.
  std::vector<std::string> envText = MergedEnv(Env);
  std::vector<char*> argv, envp;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  TProcessRun run;
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends from leaking into the child; the copy that dup2 makes on
  // its stdout does not carry the flag and stays open. When no pipe can be made, the answer is a
  // run with Status -1.
  if (CaptureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (CaptureOutput) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!ShowErrors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // Read before the spawn, so the wall time covers creating the process as well as running it.
  const std::int64_t start = MonotonicNs();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (CaptureOutput) {
    // This process must give up its write end, or read would never report the end of the output.
    // The output is read to its end before the wait, because a child that fills the pipe blocks
    // until somebody reads and would then never exit.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) run.Output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
  }
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, as it also gives the resource use of this one child. A signal that
  // interrupts the wait only repeats it.
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return run;
  run.WallNs = MonotonicNs() - start;
  // Seconds and microseconds are summed apart: 1 s 500,000 us of user time and 0 s 700,000 us of
  // system time give 1,000,000,000 + 1,200,000 * 1000 = 2,200,000,000 ns.
  run.CpuNs = (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
              (static_cast<std::int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Set by the handler and never cleared; volatile sig_atomic_t is a type that a signal handler may
// write while the program reads it.
volatile sig_atomic_t Interrupted = 0;

extern "C" void OnInterrupt(int)
{
  Interrupted = 1;
}

// The folder of the driver's files, removed with them at the end, also after
// Ctrl+C (the runs stop and the driver returns normally).
class TBenchFolder {
public:
  // mkdtemp overwrites the X's in place, so name is the real path afterwards. The handlers are
  // installed without SA_RESTART, so a blocked read or wait returns with EINTR and its loop tries
  // again. Side processes never construct this class, and exec resets caught signals to their
  // default, so Ctrl+C ends a side while the driver lives on to clean up.
  explicit TBenchFolder(const std::string& Prefix)
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Prefix + ".XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder for " + name);
    FPath = name;
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  ~TBenchFolder()
  {
    // The overload with an error code reports failures there instead of raising, since an
    // exception leaving a destructor would end the program.
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
  }
  // The destructor deletes the folder, so there must be only one owner; a copy would delete it
  // while the other still uses it.
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

std::string LoadAverage()
{
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return in ? one + " " + five + " " + fifteen : "unknown";
}

std::string Trimmed(const std::string& S)
{
  // A text of blanks only gives an empty string. Otherwise both ends are found: in " ab\n" first
  // is 1 and the last is 2, so 2 - 1 + 1 = 2 bytes are kept.
  const auto first = S.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return S.substr(first, S.find_last_not_of(" \t\r\n") - first + 1);
}

// A result as it is shown when two differ: at most 60 bytes.
std::string Shown(const std::string& S)
{
  return "\"" + (S.size() > 60 ? S.substr(0, 60) + "..." : S) + "\"";
}

// Takes a copy because it sorts; Ns must not be empty. An odd count gives the middle value, an
// even one the mean of the two middle ones: 1, 2, 3 and 4 million ns give 2.5 ms.
double MedianMs(std::vector<std::int64_t> Ns)
{
  std::sort(Ns.begin(), Ns.end());
  const std::size_t n = Ns.size();
  const double median = n % 2 ? static_cast<double>(Ns[n / 2]) : (static_cast<double>(Ns[n / 2 - 1]) + Ns[n / 2]) / 2;
  return median / 1e6;
}

std::string ListMs(const std::vector<std::int64_t>& Ns)
{
  std::string text;
  char item[32];
  for (const auto ns : Ns) {
    // Whole milliseconds parted by blanks: 1,600,000 and 12,300,000 ns become "2 12".
    std::snprintf(item, sizeof item, "%s%.0f", text.empty() ? "" : " ", static_cast<double>(ns) / 1e6);
    text += item;
  }
  return text;
}

// An empty Side means that this process is the driver, an empty Case means all cases, and Dir is
// read only by a side process.
struct TOptions {
  std::string Side, Case, Dir;
  int Rounds = 7;
};

// One measured run of a side.
struct TSideRun {
  // Ns is the whole process's wall time, or for an in-process case the time the side measured
  // itself; CpuNs covers the whole process in both.
  std::int64_t Ns = 0, CpuNs = 0;
  std::string Result;
};

class TDriver {
public:
  TDriver(std::string Self, std::string Folder, int Rounds)
      : FSelf(std::move(Self)), FFolder(std::move(Folder)), FRounds(Rounds)
  {
  }

  // Measures one case and prints its lines; false when a run failed or the
  // results differ.
  bool Measure(const TBenchCase& Case)
  {
    // A command prints no time of its own, so it cannot take part in a case that relies on one.
    if (Case.InProcess && (!Case.Ours.Run || !Case.Peer.Run)) {
      std::printf("%s: an in-process case needs two functions\n", Case.Name.c_str());
      return false;
    }
    const std::string loadBefore = LoadAverage();
    std::vector<std::int64_t> ours, peer, oursCpu, peerCpu;
    std::string expected, mismatch, oursResult;
    try {
      // One untimed run of each first: the files are then in the page cache for both.
      expected = Run(Case, Case.Peer, "peer").Result;
      // Every result is held against the peer's first, untimed one, so a peer whose own answer
      // changes between runs is reported too. Agree relaxes the test for our side only. The first
      // mismatch is kept, and measuring goes on so that the times are still printed.
      auto check = [&](const TSideRun& Got, const char* Side) {
        if (Case.Agree && Side == std::string_view("ours")) {
          oursResult = Got.Result;
          const std::string problem = Case.Agree(Got.Result, expected);
          if (mismatch.empty() && !problem.empty()) mismatch = "OUTPUTS DISAGREE: " + problem;
        } else if (mismatch.empty() && Got.Result != expected) {
          mismatch = std::string("OUTPUTS DIFFER: ") + Side + " " + Shown(Got.Result) + ", peer " + Shown(expected);
        }
      };
      check(Run(Case, Case.Ours, "ours"), "ours");
      for (int round = 0; round < FRounds && !Interrupted; ++round) {
        const TSideRun a = Run(Case, Case.Ours, "ours");
        check(a, "ours");
        ours.push_back(a.Ns);
        oursCpu.push_back(a.CpuNs);
        const TSideRun b = Run(Case, Case.Peer, "peer");
        check(b, "peer");
        peer.push_back(b.Ns);
        peerCpu.push_back(b.CpuNs);
      }
    } catch (const std::exception& E) {
      // A failed run ends this case only; BenchMain goes on to the next.
      std::printf("%s: %s\n", Case.Name.c_str(), E.what());
      return false;
    }
    // A signal that arrives between two runs leaves the loop without an exception, perhaps before
    // any round was done, and MedianMs needs at least one value.
    if (Interrupted) return false;

    const double oursMs = MedianMs(ours), peerMs = MedianMs(peer);
    std::printf("%s: ours median %.1f ms, peer median %.1f ms, ratio %.2fx (%zu rounds), %s\n", Case.Name.c_str(),
                oursMs, peerMs, oursMs / peerMs, ours.size(), mismatch.empty() ? "outputs agree" : mismatch.c_str());
    std::printf("  ours ms: %s; peer ms: %s", ListMs(ours).c_str(), ListMs(peer).c_str());
    // CPU time is taken for the whole process, so for an in-process case it would include the
    // set-up that its wall time leaves out.
    if (!Case.InProcess)
      std::printf("; CPU medians: ours %.1f ms, peer %.1f ms", MedianMs(oursCpu), MedianMs(peerCpu));
    std::printf("; load %s -> %s; peer's result %s", loadBefore.c_str(), LoadAverage().c_str(),
                Shown(expected).c_str());
    if (Case.Agree) std::printf("; ours %s", Shown(oursResult).c_str());
    std::printf("\n");
    std::fflush(stdout);
    return mismatch.empty();
  }

private:
  // Starts one process for the side and turns its output into a result. Each kind of failure is
  // raised as an exception, which Measure prints with the case's name.
  TSideRun Run(const TBenchCase& Case, const TBenchSide& Side, const char* SideName)
  {
    const std::vector<std::string> args =
        Side.Run ? std::vector<std::string>{FSelf, std::string("--side=") + SideName, "--case=" + Case.Name,
                                            "--dir=" + FFolder}
                 : Side.Command;
    if (args.empty()) throw std::runtime_error(std::string(SideName) + " has neither a function nor a command");
    const TProcessRun process = RunProcess(args, Side.Env, true, true);
    // Tested before the status, because Ctrl+C in a terminal usually ends the child as well, and
    // that should read as an interruption and not as a failed side.
    if (Interrupted) throw std::runtime_error("interrupted");
    // Even where the status is the answer, -1 stays a failure: the program did not start or was
    // killed.
    if (process.Status != 0 && !(Side.StatusIsAnswer && process.Status > 0))
      throw std::runtime_error(std::string(SideName) + " (" + args[0] + ") failed, exit status " +
                               std::to_string(process.Status));
    TSideRun run{process.WallNs, process.CpuNs, {}};
    std::string printed = process.Output;
    if (Side.Run) {
      // A side in this program prints its own time first.
      const auto lineEnd = printed.find('\n');
      if (lineEnd == std::string::npos) throw std::runtime_error(std::string(SideName) + " printed no time");
      // For "1234567\n42" the time is 1234567 ns and "42" remains as the result. The line is
      // removed in whole-process cases too, where its time is not used. Text that is no number
      // makes stoll raise, which fails the case.
      const std::int64_t ownNs = std::stoll(printed.substr(0, lineEnd));
      if (Case.InProcess) run.Ns = ownNs;
      printed.erase(0, lineEnd + 1);
    }
    // Put in after the time line is gone, so the status comes first: status 1 with output "x"
    // gives "status 1\nx". A Result function gets this text untrimmed.
    if (Side.StatusIsAnswer) printed.insert(0, "status " + std::to_string(process.Status) + "\n");
    run.Result = Side.Result ? Side.Result(printed) : Trimmed(printed);
    return run;
  }

  std::string FSelf, FFolder;
  int FRounds;
};

// In a process started by the driver: runs one side once and prints its time
// and result.
int RunSide(const TOptions& Options, const std::vector<TBenchCase>& Cases)
{
  // The case is looked up by name in a list this process built anew, so Cases must give the same
  // names here as in the driver.
  const auto found =
      std::find_if(Cases.begin(), Cases.end(), [&](const TBenchCase& c) { return c.Name == Options.Case; });
  if (found == Cases.end() || (Options.Side != "ours" && Options.Side != "peer")) {
    std::fprintf(stderr, "no side %s of a case \"%s\"\n", Options.Side.c_str(), Options.Case.c_str());
    return 2;
  }
  const TBenchSide& side = Options.Side == "ours" ? found->Ours : found->Peer;
  if (!side.Run) {
    std::fprintf(stderr, "the %s side of \"%s\" is another program\n", Options.Side.c_str(), Options.Case.c_str());
    return 2;
  }
  TBenchTimer timer;
  const std::string result = side.Run(timer);
  // Read before anything is printed, so writing the result is not part of the time.
  const std::int64_t ns = timer.ElapsedNs();
  std::printf("%lld\n", static_cast<long long>(ns));
  // Written by length, so a result may contain zero bytes. The flush decides the exit status, as
  // output that was lost must count as a failed run.
  std::fwrite(result.data(), 1, result.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The link names the running file whatever argv[0] says, and a path with a slash is not looked up
// in PATH, so the sides run this very program. readlink adds no closing zero; the string is cut to
// the length it answers.
std::string OwnPath()
{
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) throw std::runtime_error("cannot find this program's file");
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

// The caller keeps OutFd and must close its own copy if it waits for the end of a pipe's output.
// The child should be collected with BenchWait, or it stays as a zombie while this process lives.
pid_t BenchSpawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env, int OutFd)
{
  std::vector<std::string> env = MergedEnv(Env);
  std::vector<char*> argv, envp;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (OutFd >= 0) posix_spawn_file_actions_adddup2(&actions, OutFd, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // A failed spawn leaves pid unspecified, so it is set to -1 again.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int BenchWait(pid_t Pid)
{
  int status = 0;
  // Pid must come from a BenchSpawn that succeeded: waitpid takes -1 as any child and would
  // collect a different one.
  if (waitpid(Pid, &status, 0) != Pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without Output no pipe is made at all. With it, the old content is replaced even when the run
// fails.
int RunPeer(const std::vector<std::string>& Args, std::string* Output, const std::vector<std::string>& Env)
{
  TProcessRun run = RunProcess(Args, Env, Output != nullptr, false);
  if (Output) *Output = std::move(run.Output);
  return run.Status;
}

void WriteGeneratedFile(const std::string& FileName, std::int64_t Size,
                        const std::function<void(std::string& Data)>& AddPiece)
{
  // O_EXCL refuses a name that exists already, so an earlier input file is never overwritten.
  const int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + FileName + ": " + std::strerror(errno));
  std::string chunk;
  bool ok = true;
  // Pieces are gathered into chunks of about 1 MiB to save system calls. The last piece is written
  // whole, so 4-byte pieces for a Size of 10 make 12 bytes. AddPiece must add something on each
  // call or the filling loop does not end; for Size 0 it is not called.
  for (std::int64_t written = 0; ok && written < Size;) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && written + static_cast<std::int64_t>(chunk.size()) < Size) AddPiece(chunk);
    for (std::size_t done = 0; ok && done < chunk.size();) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      // write may take only part of the chunk; the next pass goes on after the bytes already
      // written.
      if (ok) done += static_cast<std::size_t>(n);
    }
    written += static_cast<std::int64_t>(chunk.size());
  }
  // close comes first in the condition, so the descriptor is released after a failed write too,
  // and an error reported only at closing still counts.
  if (close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + FileName);
}

void WriteWholeFile(const std::string& FileName, const std::string& Text)
{
  bool done = false;
  // The text is a single piece whose length is exactly Size, so one call fills the file; an empty
  // text needs none.
  WriteGeneratedFile(FileName, static_cast<std::int64_t>(Text.size()), [&](std::string& Data) {
    if (!done) Data += Text;
    done = true;
  });
}

std::string GeneratedCodeLine(std::mt19937& Random)
{
  static const char* const words[] = {"alpha", "beta", "gamma", "delta", "value", "count", "index", "return",
                                      "x",     "y",    "=",     "+",     "(",     ")",     ";",     "42",
                                      "0x1F",  "name", "list",  "item"};
  // The draws happen in a fixed order (indent, word count, words), so a given seed yields the same
  // lines each time; another draw in between would change all benchmark texts that follow.
  std::string text(static_cast<std::size_t>(Random() % 4) * 2, ' ');
  const std::uint32_t count = 3 + Random() % 8;
  for (std::uint32_t w = 0; w < count; ++w) {
    if (w > 0) text += ' ';
    // The 20 is the length of the words list and must change with it.
    text += words[Random() % 20];
  }
  return text + "\n";
}

void WriteComparePairs(const std::string& Folder, int Lines)
{
  // Fixed seeds make the files the same on every run. The choice of edits has its own generator,
  // so it does not depend on how many numbers the lines used up.
  std::mt19937 random(2027), edits(99);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(Lines));
  for (int i = 0; i < Lines; ++i) lines.push_back(GeneratedCodeLine(random));
  std::string left, right, one;
  for (const std::string& line : lines) left += line;
  for (const std::string& line : lines) {
    // About one line in 100 gets past this test; a second draw then picks the edit: 0 changes the
    // line, 1 drops it and 2 puts a new line before it.
    if (edits() % 100 != 0) {
      right += line;
      continue;
    }
    switch (edits() % 3) {
      case 0: right += "changed " + line; break;
      case 1: break;
      default: right += GeneratedCodeLine(random) + line; break;
    }
  }
  // With 5 lines the one at index 2 is changed.
  for (std::size_t i = 0; i < lines.size(); ++i) one += i == lines.size() / 2 ? "changed " + lines[i] : lines[i];
  WriteWholeFile(Folder + "/left.txt", left);
  WriteWholeFile(Folder + "/right.txt", right);
  WriteWholeFile(Folder + "/one.txt", one);
}

std::string ReadWholeFile(const std::string& FileName)
{
  std::ifstream in(FileName, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // The input stream is tested and not out: copying an empty file sets the fail bit of out only,
  // so an empty file is a valid, empty result, while one that could not be opened raises.
  if (!in) throw std::runtime_error("cannot read " + FileName);
  return std::move(out).str();
}

void TBenchTimer::Start()
{
  FStart = MonotonicNs();
}

std::int64_t TBenchTimer::ElapsedNs() const
{
  return MonotonicNs() - FStart;
}

int BenchMain(int argc, char** argv, const std::function<void(const std::string& Folder)>& Prepare,
              const std::function<std::vector<TBenchCase>(const std::string& Folder)>& Cases)
{
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view Name, std::string& Into) {
      if (!arg.starts_with(Name)) return false;
      Into = arg.substr(Name.size());
      return true;
    };
    std::string rounds;
    if (value("--side=", options.Side) || value("--case=", options.Case) || value("--dir=", options.Dir)) continue;
    // atoi gives 0 for text that is no number, so that ends in the usage message just as a count
    // below 5 does.
    if (value("--rounds=", rounds) && (options.Rounds = std::atoi(rounds.c_str())) >= 5) continue;
    std::fprintf(stderr, "usage: %s [--rounds=N (5 or more)] [--case=NAME]\n", argv[0]);
    return 2;
  }
  try {
    // Must come before the folder is made: a side uses the driver's folder, and must neither
    // prepare it again nor remove it at its end.
    if (!options.Side.empty()) return RunSide(options, Cases(options.Dir));

    const std::string name = std::filesystem::path(argv[0]).filename();
    std::printf("%s: %u CPUs, load before %s\n", name.c_str(), std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    std::fflush(stdout);
    // Declared inside the try block, so the folder is removed on a normal return and also when
    // Prepare or a later step raises.
    TBenchFolder folder(name);
    Prepare(folder.Path());
    TDriver driver(OwnPath(), folder.Path(), options.Rounds);
    bool allGood = true, any = false;
    for (const TBenchCase& c : Cases(folder.Path()))
      if (!Interrupted && (options.Case.empty() || options.Case == c.Name)) {
        any = true;
        // Measure stands first in the condition, so later cases are still measured after one has
        // failed.
        allGood = driver.Measure(c) && allGood;
      }
    if (!any) std::printf("no case \"%s\"\n", options.Case.c_str());
    std::printf("%s: load after %s\n", name.c_str(), LoadAverage().c_str());
    return allGood && any && !Interrupted ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}
