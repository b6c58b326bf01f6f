/*
 * Turns unhandled exceptions into reports, fatal signals into a short trace on stderr, and quit
 * signals into an exception on the main thread. Exceptions come in through the application's
 * OnException or the engine handler and meet in DvExceptionHandler, which builds the text, prints
 * it, writes the file and shows the dialog. The signal handlers share file-level state with normal
 * code, so DvCrashInstall prepares descriptors, semaphore and unwinder before it installs the
 * handler that needs them. DvCrashUninstall restores the saved actions before it closes those
 * descriptors.
 */
#include "DvCrashHandler.h"

#include "DlgUnixCrash.h"
#include "DvForms.h"
#include "DvVersion.h"
#include "LclApplication.h"
#include "UnixUtils.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileMapping.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QSocketNotifier>

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::string_view CrashPrefix = "DvCrashReport-";
constexpr std::string_view CrashSuffix = ".log";
// SIGBUS gets a handler of its own at installation but stays in this list, because
// DvCrashUninstall restores every signal named here.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int ThreadStackFrames = 64;

std::function<void()> CrashForceQuit;
std::string CrashReportDirOverride;

pid_t CrashGetTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// ---------------------------------------------------------------------------
// Other threads' stacks

// The one slot a signalled thread writes its stack into. The reporter asks
// one thread at a time under StackLock: Phase goes Idle -> Asked (by the
// reporter) -> Writing (by the thread, only when Tid is its own) -> Done.
// A reporter that gives up takes Asked back to Idle; a thread already
// writing is waited for, so no late answer writes into the next thread's turn.
enum : int { StackIdle, StackAsked, StackWriting, StackDone };
// Self, Count and Frames are plain fields guarded by Phase: the signalled thread fills them while
// Phase is StackWriting, and the reporter reads them after it has seen StackDone. The frame array
// has a fixed size so that the handler need not allocate.
struct TStackSlot {
  std::atomic<int> Phase{StackIdle};
  std::atomic<pid_t> Tid{0};
  pthread_t Self{};
  int Count = 0;
  void* Frames[ThreadStackFrames];
  sem_t Answered;
};
TStackSlot StackSlot;
// Held by DvThreadStackStr for its whole walk, so two threads that report at once take turns with
// the slot.
std::mutex StackLock;
// 0 means that no stack signal is installed; DvThreadStackStr then asks no thread.
int StackSignal = 0;

void StackSignalHandler(int /*Signal*/)
{
  // The handler interrupts arbitrary code, which may be about to look at errno.
  const int saved = errno;
  int asked = StackAsked;
  // A signal that arrives after the reporter gave up finds another Tid or a Phase that is not
  // StackAsked, and leaves the slot alone.
  if (StackSlot.Tid.load() == CrashGetTid() && StackSlot.Phase.compare_exchange_strong(asked, StackWriting)) {
    StackSlot.Self = pthread_self();
    StackSlot.Count = backtrace(StackSlot.Frames, ThreadStackFrames);
    StackSlot.Phase.store(StackDone);
    sem_post(&StackSlot.Answered);
  }
  errno = saved;
}

// Asks thread Tid for its stack; true with the frames copied when it answered.
bool AskThreadStack(pid_t Tid, pthread_t& Self, std::vector<void*>& Frames)
{
  // A thread that finished after the timed wait had ended leaves its post behind; it is drained so
  // that it does not count as the next thread's answer.
  while (sem_trywait(&StackSlot.Answered) == 0) {}
  // Tid and Phase are set before the signal goes out, since the handler can run before tgkill
  // returns.
  StackSlot.Tid.store(Tid);
  StackSlot.Phase.store(StackAsked);
  // Fails, for example, when the thread has ended since it was listed.
  if (syscall(SYS_tgkill, getpid(), Tid, StackSignal) != 0) {
    StackSlot.Phase.store(StackIdle);
    return false;
  }
  // sem_timedwait takes an absolute CLOCK_REALTIME time with nanoseconds below one second, hence
  // the carry: 950,000,000 ns plus 100,000,000 gives 50,000,000 ns in the next second.
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += 100'000'000;
  if (until.tv_nsec >= 1'000'000'000) {
    until.tv_nsec -= 1'000'000'000;
    ++until.tv_sec;
  }
  // The deadline is absolute, so a retry after an interruption does not lengthen the wait.
  while (sem_timedwait(&StackSlot.Answered, &until) != 0 && errno == EINTR) {}
  // Phase decides, not the result of the wait. Still StackAsked: the exchange withdraws the
  // request. StackWriting: the thread was late but has begun, and its end is awaited. StackDone:
  // the frames are ready.
  int asked = StackAsked;
  if (StackSlot.Phase.compare_exchange_strong(asked, StackIdle)) return false;  // no answer
  while (StackSlot.Phase.load() != StackDone) sched_yield();                   // finishing now
  Self = StackSlot.Self;
  // The handler's own frame first: left out.
  Frames.assign(StackSlot.Frames + (StackSlot.Count > 0 ? 1 : 0), StackSlot.Frames + StackSlot.Count);
  // Released after the copy above, as the next request may overwrite the frames.
  StackSlot.Phase.store(StackIdle);
  StackSlot.Tid.store(0);
  return true;
}

// ---------------------------------------------------------------------------
// Signals

int QuitEventFd = -1;
std::atomic<int> QuitSignals{0};
int FatalReportFd = -1;
QSocketNotifier* QuitNotifier = nullptr;  // owned by the Qt application
// Indexed by signal number; Linux numbers signals from 1 to 64.
struct sigaction SavedActions[65];
bool SignalsInstalled = false;

void QuitSignalHandler(int Signal)
{
  // fetch_add gives the count before this signal: 0 for the first, which goes on to wake the main
  // thread, and 1 or more for a later one, which restores the default action. The raised signal is
  // blocked while this handler runs and takes effect when it returns.
  if (QuitSignals.fetch_add(1) > 0) {
    // The first one is still on its way: end now.
    signal(Signal, SIG_DFL);
    raise(Signal);
    return;
  }
  const int saved = errno;
  const std::uint64_t one = 1;
  (void)!write(QuitEventFd, &one, sizeof one);
  errno = saved;
}

void WriteText(int Fd, const char* Text) { VtWriteAll(Fd, Text, std::strlen(Text)); }

// Async-signal-safe: fixed texts, a number written by hand, backtrace (made
// ready at installation) and backtrace_symbols_fd.
void FatalSignalHandler(int Signal)
{
  // Digits are filled in from the end: for 11 the terminator goes to index 15 and the two digits
  // to 14 and 13, and the text starts at number + 13.
  char number[16];
  int pos = sizeof number;
  number[--pos] = '\0';
  unsigned value = static_cast<unsigned>(Signal);
  do {
    number[--pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && pos > 0);
  WriteText(FatalReportFd, "\nDuvessa crashed: fatal signal ");
  WriteText(FatalReportFd, number + pos);
  WriteText(FatalReportFd, " (");
  const char* name = Signal == SIGSEGV ? "SIGSEGV"
                     : Signal == SIGBUS ? "SIGBUS"
                     : Signal == SIGFPE ? "SIGFPE"
                     : Signal == SIGILL ? "SIGILL"
                     : Signal == SIGABRT ? "SIGABRT"
                                         : "signal";
  WriteText(FatalReportFd, name);
  WriteText(FatalReportFd, ")\nCrashed Thread BackTrace:\n");
  void* frames[ThreadStackFrames];
  const int count = backtrace(frames, ThreadStackFrames);
  backtrace_symbols_fd(frames, count, FatalReportFd);
  // The default action, which SA_RESETHAND has put back.
  raise(Signal);
}

// SIGBUS: a fault inside a mapped file that another program shortened is
// repaired by the mapping registry and the read goes on; any other is fatal.
// Installed without SA_RESETHAND, so that a repaired fault keeps the handler.
void FatalBusHandler(int Signal, siginfo_t* Info, void* /*Context*/)
{
  // A positive si_code marks a fault raised by the kernel. A SIGBUS sent by a process has no fault
  // address and goes straight to the report.
  if (Info && Info->si_code > 0 && MappingFaultHandled(Info->si_addr)) return;
  // FatalSignalHandler ends by raising the signal again. With this handler still in place that
  // would come back here instead of ending the process.
  signal(Signal, SIG_DFL);
  FatalSignalHandler(Signal);
}

void InstallSignal(int Signal, void (*Handler)(int), int Flags)
{
  struct sigaction action{};
  action.sa_handler = Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = Flags;
  // The former action is kept for DvCrashUninstall.
  sigaction(Signal, &action, &SavedActions[Signal]);
}

void QuitRequested()
{
  // Reading resets the eventfd to zero; otherwise the notifier would fire again and again.
  std::uint64_t count = 0;
  (void)!read(QuitEventFd, &count, sizeof count);
  // Thrown and caught on the spot so that EControlC is the current exception while HandleException
  // runs.
  try {
    throw EControlC("Control-C hit");
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Reports

std::string CrashReportDir() { return CrashReportDirOverride.empty() ? DvSettingsDir() : CrashReportDirOverride; }

// "DvCrashReport-dd-mm-yyyy-hhmmss.log" exactly.
bool IsCrashReportName(std::string_view Name)
{
  // A '0' in the shape stands for any digit and every other character must match itself. Day and
  // time ranges are not checked. DvRotateAndWriteLog deletes by this test, so loosening it would
  // widen what gets removed.
  constexpr std::string_view shape = "DvCrashReport-00-00-0000-000000.log";
  if (Name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '0' ? (Name[i] < '0' || Name[i] > '9') : Name[i] != shape[i]) return false;
  return true;
}

void ShowCrashDialog(const std::string& Report)
{
  // Failures of the dialog end here on stderr; by then the report has been printed and its file
  // attempted.
  try {
    TUnixCrashDialog::ShowModalEx(nullptr, Report);
  } catch (...) {
    if (const auto e = VtCaptureException())
      std::fprintf(stderr, "The crash report could not be shown: %s\n", e->Message().c_str());
  }
}

void EngineExceptionHandler(void* Sender, const std::exception_ptr& E)
{
  if (VtIsMainThread()) {
    // Rethrowing makes E the current exception again for HandleException, which receives only the
    // sender.
    try {
      std::rethrow_exception(E);
    } catch (...) {
      if (Application) Application->HandleException(Sender);
    }
    return;
  }
  // A worker reports on its own thread and waits for the dialog.
  if (const auto e = VtCaptureException(E)) DvExceptionHandler(Sender, *e);
}

TVtExceptionHandler SavedEngineHandler;
std::terminate_handler SavedTerminate = nullptr;
TExceptionEvent SavedOnException;

}  // namespace

std::string DvExceptionString(const Exception& E)
{
  std::string text;
  if (VtIsBadException(E)) {
    text = "Duvessa " + DvVersionLongStr() + "\n" + Format(VtLoadResString(SExceptionAt), {E.ExceptAddr()}) + "\n" +
           E.ClassName() + ": " + E.Message() + "\n" + BacktraceStr(E.ExceptAddr());
  } else {
    text = E.Message();
  }
  // The empty test comes first because back() is undefined on an empty string.
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string DvBacktraceLines(const void* const* Addresses, int Count)
{
  std::string lines;
  bool lastHadNone = false;
  for (int i = 0; i < Count; ++i) {
    Dl_info info{};
    // dladdr only tells whether a loaded image holds the address. A known address, two unknown
    // ones and another known one give three entries: line, placeholder, line.
    if (!Addresses[i] || dladdr(Addresses[i], &info) == 0) {
      if (!lastHadNone) lines += "\n   <No Symbols Available>";
      lastHadNone = true;
      continue;
    }
    lines += "\n" + BacktraceStr(Addresses[i]);
    lastHadNone = false;
  }
  return lines;
}

std::string DvExceptionReport(const Exception& E)
{
  std::string msg = DvExceptionString(E) + "\n";
  if (const auto* assertion = dynamic_cast<const EVtAssertionFailed*>(&E))
    msg += "\nDebug Context:\n" + assertion->DebugContext;
  msg += VtIsMainThread() ? "\nCrashed Thread (MainThread) BackTrace:" : "\nCrashed Thread (Non-MainThread) BackTrace:";
  // The trace is the one stored in the exception, not the current stack, which by now is that of
  // the handler.
  msg += DvBacktraceLines(E.Trace(), E.TraceCount());
  // Each silent thread costs up to 100 ms, so 20 of them can delay the report by 2 seconds.
  msg += "\n" + DvThreadStackStr();
  return msg;
}

std::string DvThreadStackStr()
{
  std::string text;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return text;
  // The numbers are collected and the directory closed before any thread is asked. A thread that
  // ends in between keeps its heading, with "unknown" as its id.
  std::vector<pid_t> tids;
  while (const dirent* entry = readdir(dir)) {
    std::int32_t tid = 0;
    // Skips "." and "..", which are not numbers.
    if (TryStrToInt(entry->d_name, tid) && tid > 0) tids.push_back(tid);
  }
  closedir(dir);
  const pid_t self = CrashGetTid();
  const std::lock_guard lock(StackLock);
  for (const pid_t tid : tids) {
    if (tid == self) continue;
    pthread_t thread{};
    std::vector<void*> frames;
    const bool answered = StackSignal != 0 && AskThreadStack(tid, thread, frames);
    text += Format("\nThread %d (PThread: ", {tid});
    text += answered ? Format("%p", {reinterpret_cast<const void*>(thread)}) : std::string("unknown");
    // On Linux the main thread's id equals the process id.
    if (tid == getpid()) text += " MainThread";
    text += ") Stack Trace";
    for (const void* frame : frames) text += "\n" + BacktraceStr(frame);
    text += "\n";
  }
  return text;
}

bool DvRotateAndWriteLog(const std::string& Report, std::string& Error)
{
  const std::string folder = CrashReportDir();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The stamp has 18 characters and begins with its own hyphen, so the finished name fits the
  // shape that IsCrashReportName tests.
  std::strftime(stamp, sizeof stamp, "-%d-%m-%Y-%H%M%S", &local);
  const std::string name = "DvCrashReport" + std::string(stamp) + std::string(CrashSuffix);
  const std::string path = VtIncludeTrailingPathDelimiter(folder) + name;
  // The code comes in as an argument, so building the message cannot change the errno being
  // reported.
  const auto fail = [&](int Code) {
    Error = "\"" + path + "\": " + SysErrorMessage(Code);
    return false;
  };
  if (folder.empty()) return fail(ENOENT);
  VtForceDirs(folder, 0700);
  // The steps below work relative to this descriptor, so they stay in the same folder even if its
  // path is renamed meanwhile. A folder that could not be created shows up here as the error.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(errno);
  const auto closeDir = VtOnScopeExit([dirFd] { close(dirFd); });
  // A report of the same second is replaced: only a regular file goes.
  struct stat st{};
  // A link or directory of that name is left in place, and the exclusive create below then fails
  // with EEXIST.
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    unlinkat(dirFd, name.c_str(), 0);
  const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno);
  const std::string text = Report + "\n";
  const bool written = VtWriteAll(fd, text.data(), text.size());
  // EIO stands in when errno is 0, so that a failed write is never taken for success.
  const int writeError = written ? 0 : (errno ? errno : EIO);
  // close comes first in the condition, so the descriptor is released after a failed write too;
  // the write's error takes precedence. Returning here is what keeps the older reports.
  if (close(fd) != 0 || writeError) return fail(writeError ? writeError : errno);
  // The older reports: regular files of exactly the report's name pattern.
  if (DIR* listing = fdopendir(dup(dirFd))) {
    // Names are gathered first and deleted after the listing is closed, so the directory does not
    // change while it is being read.
    std::vector<std::string> older;
    while (const dirent* entry = readdir(listing))
      if (IsCrashReportName(entry->d_name) && name != entry->d_name) older.emplace_back(entry->d_name);
    // Closes only the duplicate descriptor; dirFd is still needed for the deletions.
    closedir(listing);
    for (const std::string& old : older)
      if (fstatat(dirFd, old.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        unlinkat(dirFd, old.c_str(), 0);
  }
  return true;
}

void DvExceptionHandler(void* /*Sender*/, Exception& E)
{
  try {
    if (dynamic_cast<EControlC*>(&E)) {
      // On a worker thread the quit request is dropped, as the steps below belong to the main
      // thread.
      if (!VtIsMainThread()) return;
      if (CrashForceQuit) CrashForceQuit();
      if (Application) Application->Terminate();
      return;
    }
    // Built on the thread that raised E, before any hand-over, because the heading and the choice
    // of other threads depend on the caller.
    const std::string msg = DvExceptionReport(E);
    std::fwrite(msg.data(), 1, msg.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::string error;
    // A failed write does not stop the handler; the dialog still gets the full text.
    if (!DvRotateAndWriteLog(msg, error))
      std::fprintf(stderr, "The crash report could not be written to %s\n", error.c_str());
    if (VtIsMainThread())
      ShowCrashDialog(msg);
    else
      VtSynchronize([&msg] { ShowCrashDialog(msg); });
  } catch (...) {
    // Nothing may leave the handler: the process is in the middle of Qt.
    std::fputs("The crash report failed\n", stderr);
  }
}

void DvExceptProc()
{
  std::fputs("Unhandled exception:\n", stdout);
  // Empty when std::terminate was called with no exception in flight; then only the heading is
  // printed.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      if (const auto e = VtCaptureException(current)) {
        std::fputs((DvExceptionString(*e) + "\n").c_str(), stdout);
        for (int i = 0; i < e->TraceCount(); ++i) {
          Dl_info info{};
          // An address outside every loaded image prints as an empty line.
          const bool known = e->Trace()[i] && dladdr(e->Trace()[i], &info) != 0;
          std::fputs(((known ? BacktraceStr(e->Trace()[i]) : std::string()) + "\n").c_str(), stdout);
        }
      }
    } catch (...) {
    }
  }
  // _Exit does not flush stdio and runs no destructors or exit handlers, so the text has to be
  // flushed here.
  std::fflush(stdout);
  std::_Exit(UnixCrashExitCode);
}

void DvCrashSetForceQuit(std::function<void()> Proc) { CrashForceQuit = std::move(Proc); }

void DvCrashSetReportDir(std::string Folder) { CrashReportDirOverride = std::move(Folder); }

void DvCrashInstall()
{
  if (DvApplication) {
    SavedOnException = DvApplication->OnException;
    DvApplication->OnException.Code = [](void*, void* Sender, Exception& E) { DvExceptionHandler(Sender, E); };
    DvApplication->OnException.Object = nullptr;
    DvApplication->Install();
  }
  SavedEngineHandler = VtGetApplicationExceptionHandler();
  VtSetApplicationExceptionHandler(&EngineExceptionHandler);
  SavedTerminate = std::set_terminate(&DvExceptProc);
  // Running the part below twice would store this code's own handlers in SavedActions and lose the
  // former ones.
  if (SignalsInstalled) return;
  SignalsInstalled = true;
  // backtrace loads its unwinder on first use, which a signal handler must
  // not do.
  void* warm[2];
  backtrace(warm, 2);
  // Static, so the semaphore is initialised once per process even if the hooks are removed and
  // installed again.
  static const bool semReady = sem_init(&StackSlot.Answered, 0, 0) == 0;
  StackSignal = semReady ? SIGRTMIN + 4 : 0;
  // SA_RESTART resumes many of the system calls that the stack request interrupts in other
  // threads.
  if (StackSignal) InstallSignal(StackSignal, &StackSignalHandler, SA_RESTART);
  // The duplicate is 3 or higher, which lets DvCrashUninstall tell it from the fallback and leave
  // stderr open.
  FatalReportFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (FatalReportFd < 0) FatalReportFd = STDERR_FILENO;
  // SA_RESETHAND and SA_NODEFER together let the raise at the end of the handler act at once with
  // the default action.
  for (const int s : FatalSignals)
    if (s != SIGBUS) InstallSignal(s, &FatalSignalHandler, SA_RESETHAND | SA_NODEFER);
  {
    struct sigaction action{};
    action.sa_sigaction = &FatalBusHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &SavedActions[SIGBUS]);
  }
  // Non-blocking, so neither the signal handler's write nor the main thread's read can hang.
  QuitEventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without a Qt application nothing could read the eventfd, so SIGINT and SIGTERM keep their
  // former actions.
  if (QuitEventFd >= 0 && QCoreApplication::instance()) {
    QuitSignals = 0;
    QuitNotifier = new QSocketNotifier(QuitEventFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(QuitNotifier, &QSocketNotifier::activated, QuitNotifier, [] {
      QuitRequested();
      // Reset after QuitRequested, so a signal that arrives while it still runs counts as the
      // second and ends the process.
      QuitSignals = 0;
    });
    // Comes last because the handler writes to QuitEventFd and relies on the notifier.
    InstallSignal(SIGINT, &QuitSignalHandler, SA_RESTART);
    InstallSignal(SIGTERM, &QuitSignalHandler, SA_RESTART);
  }
}

void DvCrashUninstall()
{
  if (DvApplication) DvApplication->OnException = SavedOnException;
  VtSetApplicationExceptionHandler(SavedEngineHandler);
  std::set_terminate(SavedTerminate);
  if (!SignalsInstalled) return;
  SignalsInstalled = false;
  // The signal actions go back before the notifier and descriptors are released; a handler still
  // installed could otherwise write to a closed descriptor.
  if (StackSignal) sigaction(StackSignal, &SavedActions[StackSignal], nullptr);
  for (const int s : FatalSignals) sigaction(s, &SavedActions[s], nullptr);
  if (QuitNotifier) {
    sigaction(SIGINT, &SavedActions[SIGINT], nullptr);
    sigaction(SIGTERM, &SavedActions[SIGTERM], nullptr);
    delete QuitNotifier;
    QuitNotifier = nullptr;
  }
  if (QuitEventFd >= 0) close(QuitEventFd);
  QuitEventFd = -1;
  if (FatalReportFd > STDERR_FILENO) close(FatalReportFd);
  FatalReportFd = -1;
}
