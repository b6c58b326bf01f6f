#include "DvGuiShell.h"
#include "DirColorImages.h"

#include "DlgArchivePassword.h"
#include "DlgCheckForUpdates.h"
#include "DlgCheckForUpdatesForm.h"
#include "DlgDirScript.h"
#include "DlgDownloadUpdate.h"
#include "DlgImport.h"
#include "DlgOpReplace.h"
#include "DlgQuickCompare.h"
#include "DlgSaveSnapshot.h"
#include "DlgVfsPrompts.h"
#include "DvAdminPolicies.h"
#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvCmdLineArgs.h"
#include "DvColors.h"
#include "DvCrashHandler.h"
#include "DvDesktopHandoffs.h"
#include "DvDevSwitches.h"
#include "DvDisplay.h"
#include "DvDynImages.h"
#include "DvExitCodes.h"
#include "DvFileClipboard.h"
#include "DvFileDlgs.h"
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "DvGuiWebPreviews.h"
#include "DvImages.h"
#include "DvInstances.h"
#include "DvMessageDlg.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvPrintSupport.h"
#include "DvRuntimeVars.h"
#include "DvShowDfm.h"
#include "DvStartup.h"
#include "DvThemes.h"
#include "DvViews.h"
#include "DvWorkspaceWindows.h"
#include "DvWorkspaces.h"
#include "FrameVfsFtpProfile.h"
#include "FrameVfsOAuthProfile.h"
#include "LclApplication.h"
#include "LclMenus.h"
#include "LclSystemColors.h"
#include "LclTypes.h"
#include "UiMenus.h"
#include "UiUtils.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <algorithm>
#include <csignal>
#include <signal.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

TDvGuiShellWindows GuiShellWindows;
QMetaObject::Connection GuiShellCommitData;

// Requests handed over while the process's own one has not run yet (the
// single-instance socket listens before the event loop starts): they wait
// for it, so it finds no window of theirs and keeps its exit code.
bool GuiShellOwnRequestRun = false;
std::vector<std::pair<TDvCmdLineArgs, TDvExitCodeConvertFunc>> GuiShellHeldRequests;

// Qt ends the process with exit() when the display goes away (the X
// connection broke) while the event loop runs. The windows, jobs and
// settings stores still live then, and the destructors of the program's
// globals would run jobs' completions and crash reports against a toolkit
// already torn down: the process ends at once instead, with the code of a
// run that did not finish.
bool GuiShellLoopRunning = false;
void GuiShellExitDuringLoop()
{
  if (!GuiShellLoopRunning) return;
  std::fflush(nullptr);
  std::_Exit(100);
}

// The window's view: a new or reused main window shows it in front.
void GuiShellFront(TView* View)
{
  if (!View || !View->GetForm()) return;
  View->GetForm()->BringToFront();
}

// The default menu until the program's command module exists: Close Window
// and Quit.
class TGuiShellCommands : public TComponent {
public:
  explicit TGuiShellCommands(TComponent* AOwner) : TComponent(AOwner) {}
  void CloseWindowClick(void*)
  {
    if (TViewForm* form = DvActiveViewForm()) form->Close();
  }
  void QuitClick(void*) { MacOSQuitApp(); }

protected:
  // A window that held the menu in its menu bar may free it with itself.
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DvDefaultMenu) DvDefaultMenu = nullptr;
  }
};
TGuiShellCommands* GuiShellCommands = nullptr;

void GuiShellMakeMenu()
{
  GuiShellCommands = new TGuiShellCommands(Application);
  DvDefaultMenu = new TUiMainMenu(Application);
  DvDefaultMenu->FreeNotification(GuiShellCommands);
  TUiSubmenuItem* file = UiAddDynSubmenu(*DvDefaultMenu->Items(), "", "&File", "", {}, 0);
  TUiMenuItem* close =
      UiAddDyn(*file, "", "&Close Window", "", VtMethod<&TGuiShellCommands::CloseWindowClick>(GuiShellCommands), 0);
  close->SetShortCut(ShortCut('W', {ssCtrl}));
  TUiMenuItem* quit = UiAddDyn(*file, "", "&Quit", "", VtMethod<&TGuiShellCommands::QuitClick>(GuiShellCommands), 0);
  quit->SetShortCut(ShortCut('Q', {ssCtrl}));
  DvDefaultMenu->AttachToMenuBar(nullptr);
}

// DvInitialize's steps 10 and 11: the theme manager after the colours, then
// the image set of the current appearance and its alias; every set made is
// drawn in the colours and redrawn when they change.
void GuiShellAfterStores()
{
  DvInstallMessageDlgHandlers();
  Application->SetTitle("Duvessa");
  DvInstallDynImages();
  DirInstallColorImages();
  DvInstallFileClipboard();
  DvInstallArchivePasswordDialog();
  VfsGuiInstallPrompts();
  // The profile pages, in this order (the first page class of a profile kind wins).
  VfsGuiRegisterProfilePages();
  VfsGuiRegisterOAuthProfilePages(DvAdminPolicies);
  DvRegisterReportPrintSupport(true);
  OpInstallReplaceDialog();
  TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
  ThemeManager = std::make_unique<TDvThemeManager>();
  try {
    ImageManager = TDvImages::CreateAlias(Application, DvGetImageManager(UiDarkViews));
  } catch (...) {
    if (!DvIsForcedSolo(nullptr)) throw;
  }
}

// Steps 16 and 18: the quit hook on the desktop session's end and the
// default menu.
void GuiShellAfterProfiles()
{
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    app->setQuitOnLastWindowClosed(false);
    GuiShellCommitData = QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) {
      MacOSQuitApp();
    });
  }
  GuiShellMakeMenu();
}

void GuiShellShowWarnings(const std::string& Text)
{
  DvMessageDlg(Application, Text, dmtWarning, DvMsgDlgButton(dmbOK));
}

// DvFinalize's first step: every main window, last first, with its sessions.
void GuiShellCloseWindows()
{
  std::vector<TViewForm*> forms = ViewForms();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it)
    if (std::find(ViewForms().begin(), ViewForms().end(), *it) != ViewForms().end()) delete *it;
}

void GuiShellFreeWindowStores()
{
  EndSilentCheckForUpdates();  // before the stores its reply would go to
  if (GuiShellCommitData) QObject::disconnect(GuiShellCommitData);
  delete DvDefaultMenu;
  DvDefaultMenu = nullptr;
  delete GuiShellCommands;
  GuiShellCommands = nullptr;
  ThemeManager.reset();
  TDvImages::OnLoaded = {};
  DvRemoveDynImages();
  DvRemoveFileClipboard();
}

}  // namespace

void TDvGuiShellWindows::DirViewNew(const TDirSessionData& Data)
{
  ::DirViewNew(Data, nullptr, false);
  GuiShellFront(DvActiveView());
}

void TDvGuiShellWindows::FileViewNew(const TFileSessionData& Data)
{
  GuiShellFront(::FileViewNew(Data, nullptr, nullptr, false));
}

void TDvGuiShellWindows::QuickCompareDialog(const TFileSessionData& Data)
{
  TQuickCompareDialog::ShowModalEx(Application, Data, nullptr);
  GuiShellFront(DvActiveView());
}

void TDvGuiShellWindows::Open(std::string_view Request)
{
  DvMessageDlg(nullptr, Format(DvGuiRefusedText, {std::string(Request)}), dmtError, DvMsgDlgButton(dmbOK));
  // The first request of a process that shows nothing ends it as an error.
  if (MainWindowCount() == 0) DvSetProcessExitCode(100);
}

int TDvGuiShellWindows::MainWindowCount() const { return static_cast<int>(OpenViewForms().size()); }

void TDvGuiShellWindows::MainWindowNew()
{
  auto* form = new TViewForm(nullptr, false, 0);
  form->BringToFront();
}

void TDvGuiShellWindows::WorkspaceRestore(const std::string& Name)
{
  int index = -1;
  if (!PrefsManager || !GetDvPrefs().Workspaces().Find(Name, index)) return;
  ::WorkspaceRestore(*GetDvPrefs().Workspaces().GetItems(index));
}

void TDvGuiShellWindows::SessionViewOpen(TVtXMLElement& Node, const std::string&)
{
  GuiShellFront(::SessionViewOpen(&Node, nullptr, false, false));
}

void TDvGuiShellWindows::SessionViewNew(const TSessionClassRec& Class)
{
  GuiShellFront(::SessionViewNew(&Class, nullptr, false, false));
}

int TDvGuiShellWindows::ScriptRun(const TDirScriptData& Data) { return TDirScriptDialog::Execute(Data); }

void TDvGuiShellWindows::ImportSettings(const std::string& FileName) { TImportDialog::ShowModalEx(nullptr, FileName); }

void TDvGuiShellWindows::OfferSettingsImport(const std::string& StateFile)
{
  if (DvMessageDlg(nullptr, DvGuiImportOfferText, dmtConfirmation, DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo)) ==
      dmbYes)
    ImportSettings(StateFile);
}

void TDvGuiShellWindows::ExportDummy()
{
  auto* form = new TViewForm(nullptr, false, 0);
  form->BringToFront();
  TDvSaveDialog dialog(form);
  dialog.SetDefaultExt("dvpkg");
  dialog.SetFileName("Dummy");
  dialog.SetFilter(FilterOf(DvGuiSettingsPackagesText, "*.dvpkg"));
  if (!dialog.Execute()) return;
  std::string error;
  try {
    DvExportDummyPackage(dialog.FileName());
    return;
  } catch (const Exception& E) {
    error = E.Message();
  } catch (const std::exception& E) {
    error = E.what();
  }
  DvMessageDlg(form, error, dmtError, DvMsgDlgButton(dmbOK));
  DvSetProcessExitCode(100);
}

bool TDvGuiShellWindows::ShowDfm(const std::string& ClassName)
{
  const TDvDfmClass* c = DvFindDfmClass(ClassName);
  if (!c) return false;
  ::ShowDfm(nullptr, *c);
  return true;
}

void TDvGuiShellWindows::ShowDfms() { TDvDialog::ShowModal<TShowDFMsDialog>(nullptr); }

void DvGuiProcessCmdLine(const TDvCmdLineRequest& Request, TDvExitCodeConvertFunc Converter)
{
  // Each request groups only its own tabs: the first tab of a later one,
  // handed over by another launch while this program stays active, comes to
  // the front instead of joining the earlier request's group behind it.
  LastGroupedView = nullptr;
  std::string error;
  try {
    DvProcessCmdLine(Request, Converter);
    CheckForUpdatesAfterCmdLine();
    return;
  } catch (const Exception& E) {
    error = E.Message();
  } catch (const std::exception& E) {
    error = E.what();
  }
  DvMessageDlg(nullptr, error, dmtError, DvMsgDlgButton(dmbOK));
  std::uint64_t launcher = Request.LauncherId;
  if (launcher != 0) DvSetExitCode(launcher, 100);
  if (OpenViewForms().empty()) {
    DvSetProcessExitCode(100);
    DvTerminateIfDone();
  }
}

bool DvCanTerminateEx() { return DvInProcessCmdLine == 0 && ViewForms().empty() && !WorkspaceReloading; }

void MacOSQuitApp()
{
  DvExit();
  if (Application) Application->ProcessMessages();
  DvTerminateIfDone();
}

void DvGuiShellInstall()
{
  DvSetShellWindows(&GuiShellWindows);
  // Reveal goes to the desktop's file manager.
  DvInstallDesktopHandoffs();
  DvCanTerminate = &DvCanTerminateEx;
  DvOnTerminateRequested = [] {
    if (Application) Application->Terminate();
  };
  // The last main window going ends the program once nothing else keeps it
  // (queued: the window is still being freed).
  DvTerminateIfDoneHook = [] { VtQueueOnMainThread([] { DvTerminateIfDone(); }); };
  DvStartupWindowSteps = {&GuiShellAfterStores, &GuiShellAfterProfiles, &GuiShellShowWarnings,
                          &GuiShellCloseWindows, &GuiShellFreeWindowStores};
  DvGuiInstallWebPreviews();
  CheckForUpdatesDialogInstall();
  SnapshotDialogInstall();
}

void DvGuiShellUninstall()
{
  DvSetShellWindows(nullptr);
  DvCanTerminate = [] { return DvInProcessCmdLine == 0; };
  DvOnTerminateRequested = {};
  DvTerminateIfDoneHook = {};
  DvStartupWindowSteps = {};
  DvGuiRemoveWebPreviews();
}

namespace {

void GuiShellPipeSignal(int) {}

}  // namespace

int DvGuiMain(int argc, char** argv, void (*AppReady)())
{
  // A write to a connection whose peer has gone (the display's, a helper's)
  // fails with EPIPE instead of ending the program. A handler, not SIG_IGN:
  // the programs the windows start get the default back when they exec.
  struct sigaction pipe {};
  pipe.sa_handler = GuiShellPipeSignal;
  sigemptyset(&pipe.sa_mask);
  sigaction(SIGPIPE, &pipe, nullptr);
  int exitCode = 0;
  if (DvStartupInit(argc, argv, exitCode)) return exitCode;
  std::string why;
  if (!DvDisplayCanOpen(why)) {
    std::fprintf(stderr, "Duvessa cannot show its windows: %s.\n", why.c_str());
    if (const std::uint64_t launcher = DvCmdLineRequest.LauncherId) MacOSSendExitCodeEvent(launcher, 100);
    return 100;
  }
  // One instance serves the user's requests: a running one takes this one
  // over, else this one takes those of later instances.
  DvForwardedRequestRunner = [](const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter) {
    if (!GuiShellOwnRequestRun) {
      GuiShellHeldRequests.emplace_back(Args, Converter);
      return;
    }
    DvGuiProcessCmdLine(TDvCmdLineRequest(Args), Converter);
  };
  if (DvIsAlreadyRunning()) return 0;
  // The web browser control shares its OpenGL contexts; set before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TLclQApplication app(argc, argv);
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  // Unhandled exceptions, Ctrl-C and fatal signals: the crash report.
  DvCrashSetForceQuit([] { DvForceQuit(); });
  DvCrashInstall();
  DvStartedWithArguments = DvHasCmdLineArgs;
  DvGuiShellInstall();
  RemoveReplacedInstallation();
  if (AppReady) AppReady();
  const int code = DvRunProgram([] {
    // The process's own request is the first the loop runs, then those
    // handed over meanwhile.
    VtQueueOnMainThread([] {
      DvGuiProcessCmdLine(DvCmdLineRequest, DvExitCodeConverter);
      GuiShellOwnRequestRun = true;
      for (const auto& [args, converter] : std::exchange(GuiShellHeldRequests, {}))
        DvGuiProcessCmdLine(TDvCmdLineRequest(args), converter);
    });
    static const bool atExit = std::atexit(GuiShellExitDuringLoop) == 0;
    (void)atExit;
    GuiShellLoopRunning = true;
    const auto stopped = VtOnScopeExit([] { GuiShellLoopRunning = false; });
    DvApplication->Run();
  });
  DvGuiShellUninstall();
  return code;
}
