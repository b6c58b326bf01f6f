// The windowed program's side of the shell: the window seam's implementation
// on the views and main windows (TDvGuiShellWindows) and the windowed steps
// of start-up and shutdown (DvGuiShellInstall).
//
// Requests that open windows open them here: folder and file comparisons,
// new and saved sessions, workspaces and main windows (each brought to the
// front), the first start's offer to import older settings, the developers'
// switches; a file pair from the command line passes the Quick Compare dialog
// (DlgQuickCompare.h), a script without -silent runs in the script window
// (DlgDirScript.h). A refused request shows an error box, and with no main
// window open it ends the program with 100.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"
#include "DvShellWindows.h"

#include <string>

class TDvGuiShellWindows final : public TDvShellWindows {
public:
  bool Available() const override { return true; }
  void DirViewNew(const TDirSessionData& Data) override;
  void FileViewNew(const TFileSessionData& Data) override;
  void QuickCompareDialog(const TFileSessionData& Data) override;
  void Open(std::string_view Request) override;
  int MainWindowCount() const override;
  void MainWindowNew() override;
  void WorkspaceRestore(const std::string& Name) override;
  void SessionViewOpen(TVtXMLElement& Node, const std::string& Name) override;
  void SessionViewNew(const TSessionClassRec& Class) override;
  // The script window; its exit code, the same a silent run gives.
  int ScriptRun(const TDirScriptData& Data) override;
  void ImportSettings(const std::string& FileName) override;
  void OfferSettingsImport(const std::string& StateFile) override;
  // A new main window owns the save dialog ("Dummy.dvpkg"); an accepted
  // name gets the placeholder settings package.
  void ExportDummy() override;
  bool ShowDfm(const std::string& ClassName) override;
  void ShowDfms() override;
};

inline constexpr const char* DvGuiRefusedText = "%s is not available in this version of Duvessa.";
inline constexpr const char* DvGuiImportOfferText =
    "Settings of an older version of Duvessa were found.\n\nDo you want to import them?";
inline constexpr const char* DvGuiSettingsPackagesText = "Settings packages";

// Installs the windows above, the message boxes, the windowed steps of
// DvInitialize and DvFinalize (title, theme manager, image sets, quit hook,
// default menu, the start's warnings in one box, the main windows closed last
// first), the termination rule (DvCanTerminateEx), the end of the event loop
// when the program is to end and the text views' web previews
// (DvGuiWebPreviews.h). Call once the Qt application exists.
void DvGuiShellInstall();
// Takes it all back (tests).
void DvGuiShellUninstall();

// Runs one request as the event loop does: an error that ends it is shown
// in an error box, and with no main window open the program ends with 100.
void DvGuiProcessCmdLine(const TDvCmdLineRequest& Request, TDvExitCodeConvertFunc Converter);

// Nothing keeps the program: no request in progress, no main window, no
// workspace being reloaded.
bool DvCanTerminateEx();
// The quit request (the Quit command, the desktop session's end): closes the
// main windows with their questions, then ends the program unless one stays.
void MacOSQuitApp();

// The windowed program's main: the start-up of the windowless one, the
// display check, the hand-over to a running instance, the Qt application
// with the shell above, and the event loop with the process's own request
// first. AppReady, when given, runs once the shell is installed, before the
// loop (a benchmark notes the first paint there). Answers the exit code.
int DvGuiMain(int argc, char** argv, void (*AppReady)());
