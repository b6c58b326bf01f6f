// The crash report: a dialog that lists what support needs to know of an
// error the program could not recover from (version, paths, time, build
// identifier, the caller's error text and back-trace, a summary of the
// machine) and lets the user save it, continue, quit or restart.
//
// The list is filled when the dialog shows; every line of the caller's text
// and of the machine summary is an item of its own. The summary is read in
// this process from the system's files (each read capped, a file that
// cannot be read leaves its line out) and from Qt; no program is run.
//
// Exit ends the process at once with exit code 100, so a comparison that
// crashed never reports success to a script or version-control tool
// waiting for it. Restart starts "/bin/sh" in a session of its own, which
// kills this process, waits until it is gone (its single-instance lock
// released with it) and then runs the executable; the process identifier and
// the executable's path reach the shell as positional parameters, never as
// shell text.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBevel;
class TDvSaveDialog;
class TUiAdvancedBtn;
class TUiBtnPanel;
class TUiCloseBtn;
class TUiLabel;
class TUiListBox;
class TUiOkBtn;
class TUiPanel;
class TUiYesBtn;

inline constexpr TVtResourceString SUnixCrash{"dlgunixcrash.sunixcrash", "Crash Report"};
inline constexpr TVtResourceString SUnixCrashDesc{
    "dlgunixcrash.sunixcrashdesc",
    "Click the \"Save Report\" button to save this crash report so that it can be emailed to Veltrano support.  "
    "All information in the email will be treated confidentially and not shown to anyone else.  However, feel "
    "free to edit the file before sending it off."};
inline constexpr TVtResourceString SUnixCrashSave{"dlgunixcrash.sunixcrashsave", "Save Report"};
inline constexpr TVtResourceString SUnixCrashContinue{"dlgunixcrash.sunixcrashcontinue", "Continue"};
inline constexpr TVtResourceString SUnixCrashExit{"dlgunixcrash.sunixcrashexit", "Exit"};
inline constexpr TVtResourceString SUnixCrashRestart{"dlgunixcrash.sunixcrashrestart", "Restart"};

// The exit code of Exit: the program's code for an error.
inline constexpr int UnixCrashExitCode = 100;

class TUnixCrashDialog : public TDvDialog {
public:
  explicit TUnixCrashDialog(TComponent* AOwner);
  // An open save dialog closes without writing.
  ~TUnixCrashDialog() override;

  // Shows a crash dialog owned by AOwner with Report (the error text and its
  // back-trace) blocking, and frees it, also after an exception.
  static void ShowModalEx(TComponent* AOwner, const std::string& Report);

  // The report text the list shows after the time and identifier lines.
  std::string Report;

  TUiPanel* TopPanel = nullptr;
  TUiLabel* Lbl = nullptr;
  TBevel* TopSpacer = nullptr;
  TUiListBox* ListBox = nullptr;
  TBevel* BottomSpacer = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiAdvancedBtn* SaveBtn = nullptr;
  TUiOkBtn* ContinueBtn = nullptr;
  TUiCloseBtn* ExitBtn = nullptr;
  TUiYesBtn* RestartBtn = nullptr;

  // Fills the list (also what showing the dialog does).
  void FillList();
  // Asks for a file through a save dialog owned by this dialog and writes the
  // list to it, one line per item, replacing an existing file in one step.
  void SaveClick(void* Sender);
  // Ends the process with UnixCrashExitCode.
  void ExitClick(void* Sender);
  // Starts the restart helper; this process is killed by it.
  void RestartClick(void* Sender);

  // The save dialog while it is open, else nullptr.
  TDvSaveDialog* SaveDialog() const { return FSaveDialog; }

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  TDvSaveDialog* FSaveDialog = nullptr;  // owned by the dialog while open
  // Gone with the dialog: a save run that ends after it touches nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The lines of the list for Report: the version, executable and settings
// lines (each left out when its value is empty), an empty line, the time,
// the identifier, the report's lines, an empty line and the machine
// summary.
std::vector<std::string> UnixCrashReportLines(const std::string& Report);
// The machine summary: kernel, distribution, processor and count, memory,
// Qt version and platform, one line per screen. The system's files are read
// below Root ("" for the real ones), each up to a cap; a file that cannot be
// read or lacks its value leaves its line out.
std::vector<std::string> UnixCrashProfileLines(const std::string& Root = {});
// The file name the save dialog proposes at Now: "DVCrash", the time as a
// file date in decimal, ".txt".
std::string UnixCrashFileName(TVtTime Now);
// The shell text of the restart helper; "$1" is the process to end, "$2" the
// program to run after it.
extern const char* const UnixCrashRestartScript;

// Seams for tests. The settings folder's source (DvSettingsDir when empty);
// an exception or an empty answer leaves its line out.
void UnixCrashSetSettingsDirHook(std::function<std::string()> Hook);
// The program Restart runs (VtExeName when empty).
void UnixCrashSetRestartExe(std::string Path);
