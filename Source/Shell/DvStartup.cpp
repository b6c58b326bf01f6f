#include "DvStartup.h"

#include "DvActions.h"
#include "DvAdminPolicies.h"
#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvCmdLineArgs.h"
#include "DvColors.h"
#include "DvDisplay.h"
#include "DvExitCodes.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "DvShellEx.h"
#include "DvShellExLinux.h"
#include "DvShellWindows.h"
#include "DvState.h"
#include "DvUsage.h"
#include "DvVcsArgs.h"
#include "DvVersion.h"
#include "DvWorkspaces.h"
#include "VfsArchive7z.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveZip.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsSvn.h"
#include "VfsHttp.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VfsNetUtils.h"
#include "VfsSSLCertValidator.h"
#include "VfsSnapshot.h"
#include "VfsSyncMemory.h"
#include "VfsDropboxResourceImpl.h"
#include "VfsOneDrive.h"
#include "VfsAmazonS3ResourceImpl.h"
#include "VfsWebDAV.h"
#include "VtEvent.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtSysUtils.h"
#include "VtThreads.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The saved sessions load on a thread of their own while the other stores
// load; the main thread takes the manager only once the event is set. A
// store file up to this size (or none) loads at once on the main thread: a
// thread would cost more than the load.
constexpr off_t StartupInlineSessionBytes = 64 * 1024;

struct TStartupSessionLoad {
  TVtEvent Loaded;
  std::unique_ptr<TSessionManager> Manager;
  std::string Msg;
  std::exception_ptr Error;
};
std::shared_ptr<TStartupSessionLoad> StartupSessionLoad;
std::unique_ptr<TSessionManager> StartupSessionManager;
std::string StartupWarnings;

// The descriptors standard output and error had before the redirection.
int StartupSavedOut = -1;
int StartupSavedErr = -1;

void StartupAddMsg(const std::string& Text)
{
  if (Text.empty()) return;
  if (!StartupWarnings.empty()) StartupWarnings += "\n\n";
  StartupWarnings += Text;
}

// Writes the whole of Text to Fd; false when a write failed or wrote nothing.
bool StartupWriteAll(int Fd, std::string_view Text)
{
  while (!Text.empty()) {
    const ssize_t n = ::write(Fd, Text.data(), Text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void StartupLoadSessionManagerAsync()
{
  auto load = std::make_shared<TStartupSessionLoad>();
  // Made here: a settings manager joins the main thread's activation list.
  load->Manager = std::make_unique<TSessionManager>();
  StartupSessionLoad = load;
  const auto run = [load] {
    try {
      load->Msg = load->Manager->LoadGlobal();
    } catch (...) {
      load->Error = std::current_exception();
    }
    load->Loaded.SetEvent();
  };
  struct stat file {};
  if (::stat(load->Manager->FilenameOf(DvSettingsDir()).c_str(), &file) != 0 ||
      file.st_size <= StartupInlineSessionBytes)
    run();
  else
    TVtThread::ExecuteInThread(run);
}

// Waits for the session thread; answers its manager or raises what its load
// raised.
std::unique_ptr<TSessionManager> StartupTakeSessionManager(std::string& Msg)
{
  std::shared_ptr<TStartupSessionLoad> load = std::move(StartupSessionLoad);
  if (!load) return nullptr;
  while (!load->Loaded.WaitFor(std::chrono::milliseconds(1000))) {
  }
  if (load->Error) std::rethrow_exception(load->Error);
  Msg = load->Msg;
  return std::move(load->Manager);
}

// The comparison kinds register from static objects of their libraries; a
// program that lost them to the linker would compare nothing.
void StartupCheckRegistrations()
{
  if (!DirCompareSessionClass || !DirSyncSessionClass || !TextCompareSessionClass || !HexCompareSessionClass)
    throw EVtAssertionFailed("The folder, folder sync, text and hex comparison kinds are not registered");
  // The external-tool kind adds its format class itself when it registers.
  if (!ExternalFormatClass()) throw EVtAssertionFailed("The external-tool comparison kind is not registered");
}

// Text as one line on stderr: its line breaks become blanks.
void StartupStderrLine(std::string Text)
{
  for (char& c : Text)
    if (c == '\n' || c == '\r') c = ' ';
  StartupWriteAll(STDERR_FILENO, Text + "\n");
}

// Headless, messages for the user go to stderr, one line each.
void StartupMessageToStderr(TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t)
{
  StartupStderrLine(Text);
}

}  // namespace

TDvStartupWindowSteps DvStartupWindowSteps;

bool DvStartupInit(int Argc, char** Argv, int& ExitCode)
{
  // Nothing but main threads and windows can veto the end; headless there
  // are no windows, so a run in progress is all that keeps the program.
  DvCanTerminate = [] { return DvInProcessCmdLine == 0; };
  // The arguments as given: joining them into one line and splitting that
  // again would lose their double quotes.
  TDvCmdLineArgs args = Argc > 1 ? TDvCmdLineArgs(Argv + 1, Argv + Argc) : TDvCmdLineArgs();
  // Started by the launcher: the arguments after "-sudodvcli" are the
  // request, and a waiting launcher learns first which process serves it.
  std::uint64_t launcher = 0;
  DvTakeLauncherRequest(args, launcher);
  // The windowless program that handed this request over (the same
  // process) told the launcher already.
  const char* handedOver = std::getenv(DvHandedOverEnv);
  const bool told = handedOver && std::to_string(getpid()) == handedOver;
  ::unsetenv(DvHandedOverEnv);
  if (launcher != 0 && !told) MacOSSendPidChangeEvent(launcher, static_cast<std::int32_t>(getpid()));
  // A version-control tool's command line becomes the program's options;
  // its converter then gives the process's exit code the tool's meaning.
  DvVcsArgsInit();
  DvExitCodeConverter = VcsCmdLineInit(Argc > 0 ? Argv[0] : "", args);
  // The instance that keeps a launcher's request names the launcher in it.
  if (launcher != 0) args.push_back("-dvcliwnd=" + std::to_string(launcher));
  // The request is parsed once, from the converted arguments.
  DvSetProcessCmdLine(std::move(args));
  DvSolo = false;
  ExitCode = 0;
  if (DvCmdLineRequest.ArgCount() == (launcher != 0 ? 2u : 1u) && DvCmdLineRequest.Given(dcoHelp)) {
    // Before any store or settings folder is made.
    if (!StartupWriteAll(STDOUT_FILENO, DvProgramUsageStr())) {
      const int error = errno;
      StartupWriteAll(STDERR_FILENO, "The usage text could not be written: " + SysErrorMessage(error) + "\n");
      ExitCode = 100;
    }
    if (launcher != 0) MacOSSendExitCodeEvent(launcher, ExitCode);
    return true;
  }
  return false;
}

void DvInitialize()
{
  StartupWarnings.clear();
  DvSetMessageDlgReceiver(&StartupMessageToStderr);
  DvInstallExitCodeDelivery();
  // Steps 2 and 3: the comparison kinds and their formats.
  StartupCheckRegistrations();
  // The file system's stores and archive kinds, as the units of a windowed
  // program register theirs: http and https URLs and the sync memory after
  // the local files; zip and tar first among the archives (their names decide
  // between a gzipped tar and a plain stream), then the other archive
  // formats and snapshots.
  VfsFtpRegisterProfileKinds(DvAdminPolicies);
  VfsRegisterFtpResource(*VfsManager(), DvAdminPolicies);
  VfsRegisterSvn(*VfsManager(), DvAdminPolicies);
  VfsRegisterWebDAV(*VfsManager(), DvAdminPolicies);
  VfsRegisterOneDrive(*VfsManager(), DvAdminPolicies);
  VfsRegisterDropbox(*VfsManager(), DvAdminPolicies);
  VfsRegisterAmazonS3(*VfsManager(), DvAdminPolicies);
  VfsRegisterHttpResource(*VfsManager());
  VfsRegisterSyncMemory(*VfsManager());
  VfsRegisterZipArchiveKinds(*VfsManager());
  VfsRegisterLibarchiveKinds();
  VfsRegister7zzKinds();
  VfsRegisterSnapshotKind();
  // Step 4: the saved sessions load meanwhile.
  StartupLoadSessionManagerAsync();
  // Step 12 first, so that loading the preferences already hands over the
  // archive masks.
  DvShellExLinuxInstall();
  DvShellExInstallPrefsHook();
  // Steps 5 to 9.
  ColorsManager = std::make_unique<TColorsManager>();
  StartupAddMsg(ColorsManager->LoadGlobal());
  CommandsManager = std::make_unique<TCommandsManager>();
  StartupAddMsg(CommandsManager->LoadGlobal());
  SetFileFormatManager(std::make_unique<TFileFormatManager>());
  StartupAddMsg(FileFormatManager().LoadGlobal());
  PrefsManager = std::make_unique<TPrefsManager>();
  StartupAddMsg(PrefsManager->LoadGlobal());
  StateManager = std::make_unique<TStateManager>();
  StartupAddMsg(StateManager->LoadGlobal());
  // Steps 10 and 11.
  if (DvStartupWindowSteps.AfterStores) DvStartupWindowSteps.AfterStores();
  // Step 12: the file-manager integration's viewer kinds.
  DvShellExUpdateFeatures();
  // Step 13.
  ProfileManager = DvNewProfileManager();
  StartupAddMsg(ProfileManager->LoadGlobal());
  // Step 14.
  FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
  FtpDefaultProfile->Open();
  ProfileManager->InstanceAdd(FtpDefaultProfile.get());
  // Step 17.
  MacOSRedirectInitialize();
  // Steps 16 and 18.
  if (DvStartupWindowSteps.AfterProfiles) DvStartupWindowSteps.AfterProfiles();
  // Step 19.
  std::string sessionMsg;
  StartupSessionManager = StartupTakeSessionManager(sessionMsg);
  DvSetSessionManager(StartupSessionManager.get());
  DvSessionStoreLoaded = true;
  StartupAddMsg(sessionMsg);
  // Step 20: one box with the windows, else the warnings go to stderr together.
  if (!StartupWarnings.empty()) {
    if (DvStartupWindowSteps.ShowWarnings)
      DvStartupWindowSteps.ShowWarnings(StartupWarnings);
    else
      StartupWriteAll(STDERR_FILENO, StartupWarnings + "\n");
  }
  // Steps 21 to 23.
  TDvPrefs& prefs = GetDvPrefs();
  prefs.LoadWorkspaces();
  StartupSessionManager->SetAutoSavedCapacity(prefs.Ints(TDvPrefs::ipSessionAutoSavedCapacity));
  StartupSessionManager->SetSharedFilename(prefs.Strs(TDvPrefs::ipSharedSessionFilename));
  StartupSessionManager->ListenToProfiles(ProfileManager.get());
}

void DvFinalize()
{
  // A start that failed early may leave the session thread running: its
  // manager goes only once it is done.
  if (StartupSessionLoad) {
    std::string ignored;
    try {
      if (!StartupSessionManager) StartupSessionManager = StartupTakeSessionManager(ignored);
    } catch (...) {
    }
    StartupSessionLoad.reset();
  }
  if (DvStartupWindowSteps.CloseWindows) DvStartupWindowSteps.CloseWindows();
  ShutdownVfs();
  ShutdownJobManager();
  MacOSRedirectFinalize();
  if (DvStartupWindowSteps.FreeWindowStores) DvStartupWindowSteps.FreeWindowStores();
  ColorsManager.reset();
  CommandsManager.reset();
  SetFileFormatManager(nullptr);
  PrefsManager.reset();
  if (StartupSessionManager) {
    StartupSessionManager->ListenToProfiles(nullptr);
    DvSetSessionManager(nullptr);
    DvSessionStoreLoaded = false;
    StartupSessionManager.reset();
  }
  StateManager.reset();
  VfsFreeSSLCertValidator();
  VfsFreeMimeTypes();
  // The default profile leaves the manager's open instances before both go.
  if (FtpDefaultProfile && ProfileManager) ProfileManager->InstanceRemove(FtpDefaultProfile.get());
  FtpDefaultProfile.reset();
  ProfileManager.reset();
  DvSetMessageDlgReceiver({});
  // Whatever the run left in it went with its owners.
  VtRemoveEmptyPrivateTempPath();
}

void MacOSRedirectInitialize()
{
  const std::string dir = DvSettingsPath();
  if (!VtFileExists(dir + "DvDoLog")) return;
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  const int out = ::open((dir + "DvOut.log").c_str(), flags, 0600);
  const int err = ::open((dir + "DvErr.log").c_str(), flags, 0600);
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  StartupSavedOut = ::dup(STDOUT_FILENO);
  StartupSavedErr = ::dup(STDERR_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::close(out);
  ::close(err);
}

void MacOSRedirectFinalize()
{
  std::fflush(stdout);
  std::fflush(stderr);
  // The error file first, as it was opened last.
  if (StartupSavedErr >= 0) {
    ::dup2(StartupSavedErr, STDERR_FILENO);
    ::close(StartupSavedErr);
    StartupSavedErr = -1;
  }
  if (StartupSavedOut >= 0) {
    ::dup2(StartupSavedOut, STDOUT_FILENO);
    ::close(StartupSavedOut);
    StartupSavedOut = -1;
  }
}

namespace {

// An exception ended the run: one line on stderr, and 100 for the process
// and for a launcher that waits.
void StartupRunFailed(const std::string& Line)
{
  StartupStderrLine(Line);
  std::uint64_t self = DvProcessExitCodeReceiver;
  DvSetExitCode(self, 100);
  // The converter may map 100 to a tool's own code; an error never ends as 0.
  if (DvProcessExitCode() == 0) DvSetProcessExitCode(100);
  std::uint64_t launcher = DvCmdLineRequest.LauncherId;
  if (launcher != 0) DvSetExitCode(launcher, 100);
}

}  // namespace

int DvRunProgram(const std::function<void()>& Body)
{
  try {
    DvInitialize();
    Body();
  } catch (const EDvNoWindow& E) {
    // The message names the request and the missing window already.
    StartupRunFailed(E.Message());
  } catch (const Exception& E) {
    StartupRunFailed(E.ClassName() + ": " + E.Message());
  } catch (const std::exception& E) {
    StartupRunFailed(VtClassName(typeid(E)) + ": " + E.what());
  }
  try {
    DvFinalize();
  } catch (const Exception& E) {
    StartupRunFailed(E.ClassName() + ": " + E.Message());
  }
  return DvProcessExitCode();
}
