#include "DvCmdLine.h"

#include "DirScriptRun.h"
#include "DvAppHooks.h"
#include "DvCmdLineRequests.h"
#include "DvDirSession.h"
#include "DvExitCodes.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "DvSettingsApply.h"
#include "DvShellWindows.h"
#include "DvState.h"
#include "DvVersion.h"
#include "DvWorkspaces.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

int DvInProcessCmdLine = 0;

namespace {

// Counts one run of DvProcessCmdLine; a run that ends by an exception is no
// longer in progress either (a count left behind would keep the program
// from ever ending).
class TCmdLineRunCount {
public:
  TCmdLineRunCount() { ++DvInProcessCmdLine; }
  ~TCmdLineRunCount()
  {
    if (FCounted) --DvInProcessCmdLine;
  }
  TCmdLineRunCount(const TCmdLineRunCount&) = delete;
  TCmdLineRunCount& operator=(const TCmdLineRunCount&) = delete;
  // The run ends normally: the count goes now.
  void Done()
  {
    if (FCounted) --DvInProcessCmdLine;
    FCounted = false;
  }
  // The run ends by terminating the program: the count stays.
  void Keep() { FCounted = false; }

private:
  bool FCounted = true;
};

// The workspace named Name in the preferences' list.
bool CmdLineFindWorkspace(const std::string& Name, int& Index)
{
  return !Name.empty() && PrefsManager && GetDvPrefs().Workspaces().Find(Name, Index);
}

// Post-update: restores the workspace the update saved (named U+0001) and
// tells the user. Refused without windows before anything changes.
void CmdLinePostUpdate(TDvShellWindows& Windows)
{
  if (!Windows.Available()) Windows.Open("The post-update step");
  const std::string name = "\x01";
  int index = 0;
  if (CmdLineFindWorkspace(name, index)) {
    Windows.WorkspaceRestore(name);
    TDvPrefs& prefs = GetDvPrefs();
    prefs.Workspaces().Delete(index);
    prefs.SetModified(true);
    prefs.Save(true);
  }
  if (Windows.MainWindowCount() == 0) Windows.MainWindowNew();
  DvMessageDlgAsync(nullptr, "Update successful.", dmtInformation);
}

// The first start offers to import the settings of major version 4. Only
// where it can be asked: without windows the flag stays for a later start.
void CmdLineFirstStartup(TDvShellWindows& Windows)
{
  if (!Windows.Available() || !StateManager || !GetDvState().FirstStartup() || DvIsForcedSolo(nullptr)) return;
  const std::string dir = DvSettingsDirEx(4);
  const std::string file = dir.empty() ? std::string() : StateManager->FilenameOf(dir);
  if (!file.empty() && VtFileExists(file)) Windows.OfferSettingsImport(file);
  TDvState& state = GetDvState();
  state.SetBools(TDvState::ipFirstStartup, false);
  state.SetModified(true);
  state.Save(true);
}

// The version-control paths of the sides name folders.
bool CmdLineVcsFolderHint(const TDvCmdLineRequest& Request)
{
  TStringList specs;
  for (const TDvCmdLineOption option : {dcoVcsLeft, dcoVcsRight, dcoVcsCenter, dcoVcsOutput})
    if (!Request.Value(option).empty()) specs.Add(Request.Value(option));
  return specs.Count() > 0 && SpecsAreDirs(specs);
}

// Runs the script of the first argument that begins with "@" and names no
// existing file: silent without a window, else in the script window; the
// other arguments that are no options are its parameters. The exit code goes
// to the process and to the waiting launcher. False when there is none.
bool CmdLineScript(const TDvCmdLineRequest& Request, TDvShellWindows& Windows)
{
  std::vector<std::string> params = Request.Positionals;
  const auto script = std::find_if(params.begin(), params.end(), [](const std::string& Arg) {
    return Arg.starts_with('@') && !VtFileExists(Arg);
  });
  if (script == params.end()) return false;
  TDirScriptData data;
  data.ScriptFile = script->substr(1);
  params.erase(script);
  TStringList paramList;
  for (const std::string& param : params) paramList.Add(param);
  data.Params = &paramList;
  data.CloseScript = Request.Given(dcoCloseScript);
  const bool readOnly = Request.Given(dcoReadOnly);
  data.NoEdit[dsLeft] = readOnly || Request.Given(dcoReadOnlyLeft);
  data.NoEdit[dsRight] = readOnly || Request.Given(dcoReadOnlyRight);
  data.Silent = Request.Given(dcoSilent);
  const int code = data.Silent ? DirScriptExecute(data) : Windows.ScriptRun(data);
  DvSetProcessExitCode(code);
  if (const std::uint64_t launcher = Request.LauncherId) MacOSSendExitCodeEvent(launcher, code);
  return true;
}

}  // namespace

std::string DvShowDfmClassName(const std::string& Value)
{
  const std::size_t dot = Value.find('.');
  return dot != std::string::npos && dot > 0 ? Value.substr(0, dot) : Value;
}

void DvProcessCmdLine(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter)
{
  DvProcessCmdLine(TDvCmdLineRequest(Args), Converter);
}

void DvProcessCmdLine(const TDvCmdLineRequest& Request, TDvExitCodeConvertFunc Converter)
{
  TCmdLineRunCount count;
  TDvShellWindows& windows = DvShellWindows();

  // Post-update.
  if (windows.MainWindowCount() == 0 && Request.ArgCount() == 1 && Request.Given(dcoPostUpdate)) {
    CmdLinePostUpdate(windows);
    return;
  }
  // Developer switches: each ends the program, also when it fails.
  if (Request.Given(dcoExportDummy) || Request.Given(dcoShowDfm) || Request.Given(dcoShowDfms)) {
    const auto terminate = VtOnScopeExit([] { DvTerminate(); });
    if (Request.Given(dcoExportDummy)) {
      windows.ExportDummy();
    } else if (Request.Given(dcoShowDfm)) {
      const std::string name = DvShowDfmClassName(Request.Value(dcoShowDfm));
      if (!windows.ShowDfm(name))
        DvMessageDlg(nullptr, "Duvessa Window for \"" + name + "\" not available.", dmtError,
                     DvMsgDlgButton(dmbOK));
    } else {
      windows.ShowDfms();
    }
    return;
  }

  std::vector<std::string> paths = Request.Paths;
  std::size_t options = Request.OptionCount;
  if (Request.Given(dcoSilent)) --options;
  if (Request.Given(dcoDvcliWnd)) --options;

  // A settings package: imported without a window with -silent (what runs a
  // program and passwords are left out and named on stderr), else the wizard.
  if (options == 0 && paths.size() == 1 && VtAsciiSameText(VtExtractFileExt(paths[0]), ".dvpkg")) {
    const std::string package = DvNormalizeCmdLinePath(paths[0]);
    if (Request.Given(dcoSilent)) {
      const int code = DvSilentImport(package, std::cerr);
      DvSetProcessExitCode(code);
      if (const std::uint64_t launcher = Request.LauncherId) MacOSSendExitCodeEvent(launcher, code);
    } else {
      windows.ImportSettings(package);
    }
    count.Done();
    DvTerminateIfDone();
    return;
  }

  CmdLineFirstStartup(windows);

  TDvCmdLineRun run{Request, Converter};
  run.Registered = false;

  // A script: "@" and a name, when no file of that whole name exists.
  if (CmdLineScript(Request, windows)) {
    count.Done();
    DvTerminateIfDone();
    return;
  }

  // Saved names.
  int workspace = -1;
  TVtXMLElement* session = nullptr;
  if (paths.size() == 1) {
    if (!CmdLineFindWorkspace(paths[0], workspace)) {
      workspace = -1;
      if (SessionManagerAssigned() && SessionManager().NameToNode(paths[0], session) != snFound) session = nullptr;
    }
  }

  bool folderRequest = false;
  if (workspace < 0 && !session)
    folderRequest = Request.Given(dcoClearCaseDDiff) || CmdLineVcsFolderHint(Request);
  const bool viewTypeGiven = Request.Given(dcoFileViewer);
  const std::string& viewType = Request.Value(dcoFileViewer);

  if (workspace >= 0) {
    windows.WorkspaceRestore(paths[0]);
  } else if (session) {
    windows.SessionViewOpen(*session, paths[0]);
  } else if (!paths.empty()) {
    for (std::string& path : paths) path = DvNormalizeCmdLinePath(path);
    if (!folderRequest) {
      NormalizeCmdLinePaths(paths);
      folderRequest = VfsSpecsAreDirs(paths);
    }
    if (folderRequest && viewTypeGiven) {
      TSessionClass cls = StrToSessionClass(viewType);
      folderRequest = cls && cls->InheritsFrom(&TDirBaseSession::ClassRec);
    }
    if (folderRequest && Request.Given(dcoQuickCompare)) folderRequest = false;
    const TDvRequestEnd end =
        folderRequest ? DvCmdLineFolderRequest(run, paths) : DvCmdLineFileRequest(run, paths);
    if (end == dreAnswered) {
      // The builder ended the run itself.
      count.Keep();
      return;
    }
  } else if (viewTypeGiven) {
    if (TSessionClass cls = StrToSessionClass(viewType)) windows.SessionViewNew(*cls);
  } else if (TextEditSessionClass && Request.Given(dcoEdit)) {
    windows.SessionViewNew(*TextEditSessionClass);
  } else {
    int autoLoad = -1;
    const std::string autoName = PrefsManager ? GetDvPrefs().Strs(TDvPrefs::ipWorkspaceAutoLoadName) : std::string();
    if (windows.MainWindowCount() == 0 && CmdLineFindWorkspace(autoName, autoLoad))
      windows.WorkspaceRestore(autoName);
    else
      windows.MainWindowNew();
  }

  // Closing step. There is no update checker yet, so no silent check.
  count.Done();
  DvTerminateIfDone();
  const std::uint64_t launcher = Request.LauncherId;
  if (!DvSolo && !run.Registered && launcher != 0) {
    DvExitCodeConverterTable().erase(launcher);
    MacOSSendExitCodeEvent(launcher, 102);
  }
}
