#include "DvInstances.h"

#include "DvAppHooks.h"
#include "DvExitCodes.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvShellWindows.h"
#include "DvVcsArgs.h"
#include "DvVersion.h"
#include "DvWorkspaces.h"
#include "VtFileAPI.h"
#include "VtMainThread.h"
#include "VtSingleInst.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

std::function<void(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter)> DvForwardedRequestRunner;

namespace {

constexpr std::string_view InstancesLauncherOption = "-dvcliwnd=";
constexpr std::array<std::string_view, 3> InstancesPathOptions{"center", "mergeoutput", "savetarget"};
// How long the program an update started waits for the one it replaces.
constexpr std::chrono::seconds PostUpdateWait{60};

// A saved workspace or session of that name: it stays a name.
bool InstancesIsSavedName(const std::string& Arg)
{
  int index = 0;
  if (PrefsManager && GetDvPrefs().Workspaces().Find(Arg, index)) return true;
  TVtXMLElement* node = nullptr;
  return SessionManagerAssigned() && SessionManager().NameToNode(Arg, node) == snFound;
}

std::string InstancesAbsolute(const std::string& Path, const std::string& Dir)
{
  if (Path.empty() || Path[0] == '/' || Path[0] == '~' || Path == "-" || Dir.empty() ||
      Path.find("://") != std::string::npos)
    return Path;
  return VtIncludeTrailingPathDelimiter(Dir) + Path;
}

void InstancesRun(const TVtInstanceRequest& Request)
{
  if (!DvForwardedRequestRunner) return;
  // The reopen path: nothing asked while a window is open. A launcher that
  // waits for it has nothing to wait for.
  if (Request.Args.empty() && DvShellWindows().MainWindowCount() > 0) {
    if (Request.LauncherPid && *Request.LauncherPid > 0)
      MacOSSendExitCodeEvent(static_cast<std::uint64_t>(*Request.LauncherPid), 102);
    return;
  }
  DvForwardedRequestRunner(DvForwardedRequestArgs(Request), VcsExitCodeConverterNamed(Request.ExitCodeMapping));
}

}  // namespace

TVtInstanceRequest DvOwnInstanceRequest()
{
  TVtInstanceRequest request;
  char dir[4096];
  if (::getcwd(dir, sizeof dir)) request.CurDir = dir;
  if (DvCmdLineRequest.LauncherId != 0) request.LauncherPid = static_cast<std::int32_t>(DvCmdLineRequest.LauncherId);
  for (const std::string& arg : DvCmdLineArgs)
    if (!arg.starts_with(InstancesLauncherOption)) request.Args.push_back(arg);
  // The arguments went through the tool's conversion here: the converter of
  // their codes goes with them.
  request.ExitCodeMapping = VcsExitCodeConverterName(DvExitCodeConverter);
  return request;
}

TDvCmdLineArgs DvForwardedRequestArgs(const TVtInstanceRequest& Request)
{
  TDvCmdLineArgs args;
  for (const std::string& arg : Request.Args) {
    if (arg.starts_with(InstancesLauncherOption)) continue;
    if (arg.size() > 1 && arg[0] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
      bool isPath = false;
      for (std::string_view option : InstancesPathOptions) isPath = isPath || VtAsciiSameText(name, option);
      if (isPath && eq != std::string::npos)
        args.push_back(arg.substr(0, eq + 1) + InstancesAbsolute(arg.substr(eq + 1), Request.CurDir));
      else
        args.push_back(arg);
    } else if (arg.starts_with('@')) {
      args.push_back("@" + InstancesAbsolute(arg.substr(1), Request.CurDir));
    } else if (InstancesIsSavedName(arg)) {
      args.push_back(arg);
    } else {
      args.push_back(InstancesAbsolute(arg, Request.CurDir));
    }
  }
  if (Request.LauncherPid && *Request.LauncherPid != 0)
    args.push_back(std::string(InstancesLauncherOption) + std::to_string(*Request.LauncherPid));
  return args;
}

bool DvIsAlreadyRunning(bool MayMakeLock)
{
  // The superuser is no reason here: the lock and the socket are per user,
  // so a superuser's instances only ever meet each other.
  if (DvSolo || DvRequestRunsSolo(DvCmdLineRequest)) return false;
  bool forwarded = false;
  const std::string lockFile = DvSettingsPath() + ".DVLOCK";
  if (!MayMakeLock && !VtFileExists(lockFile)) return false;
  // The program an update started waits for the one it replaces to end
  // instead of handing its request to it.
  const bool postUpdate = DvCmdLineRequest.Given(dcoPostUpdate);
  VtExistingInstanceFound = [&forwarded, &lockFile, postUpdate](std::int32_t /*Pid*/) {
    if (!postUpdate) forwarded = VtSendInstanceRequest(lockFile, DvOwnInstanceRequest());
  };
  VtInstanceRequestReceived = [](TVtInstanceRequest&& Request) {
    // A process without a runner (the windowless program before it hands
    // over) takes nothing: the sender serves its request itself.
    if (!DvForwardedRequestRunner) return false;
    // Codes this program cannot map for the asker: the sender keeps the
    // request and answers it itself.
    if (!Request.ExitCodeMapping.empty() && !VcsExitCodeConverterNamed(Request.ExitCodeMapping)) return false;
    // The launcher learns its server before the sender ends.
    if (Request.LauncherPid && *Request.LauncherPid > 0)
      MacOSSendPidChangeEvent(static_cast<std::uint64_t>(*Request.LauncherPid), static_cast<std::int32_t>(::getpid()));
    VtQueueOnMainThread([Request = std::move(Request)] { InstancesRun(Request); });
    return true;
  };
  const bool running = IsAppAlreadyRunning(lockFile);
  VtExistingInstanceFound = {};
  // Once the replaced program ended its lock is free: this one takes it and
  // serves later requests. When it does not end in time this one serves its
  // own request all the same.
  if (running && postUpdate) VtTakeLockWhenFree(PostUpdateWait);
  return running && forwarded;
}
