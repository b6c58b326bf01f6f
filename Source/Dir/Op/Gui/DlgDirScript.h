// The script window: runs a folder script with its log, its text and its
// errors in view, the progress of the running operation, Cancel, and the two
// boxes "&Beep when finished" and "&Close when finished" (the preferences
// ScriptBeepWhenFinished and ScriptCloseWhenFinished; the close box's grayed
// state closes after this run only and is stored as off).
//
// Execute is the one entry point of a command-line script: a silent run has
// no window (DirScriptExecute); otherwise the window shows, the script runs,
// and Execute returns once the window has closed, with the script's exit
// code, the same a silent run of the script gives.
//
// The engine is the caller's (Execute keeps it on its stack), never the
// window's: the window may be freed while the script runs (the program's
// end), and then stops the script and detaches from it, so nothing of the
// run reaches the freed window; Run answers the code all the same.
#pragma once

#include "DirScriptRun.h"
#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>

class Exception;
class TDirScriptEngine;
class TJob;
class TLogFrame;
class TUiBtnPanel;
class TUiButton;
class TUiCheckBox;
class TUiCloseBtn;
class TUiDlgIcon;
class TUiLabel;
class TUiListBox;
class TUiPageControl;
class TUiPanel;
class TUiPopupMenu;
class TUiProgressBar;
class TUiTabSheet;

inline constexpr TVtResourceString SDirScriptLogPage{"dlgdirscript.slogpage", "Log"};
inline constexpr TVtResourceString SDirScriptScriptPage{"dlgdirscript.sscriptpage", "Script"};
inline constexpr TVtResourceString SDirScriptErrorsPage{"dlgdirscript.serrorspage", "Errors"};
inline constexpr TVtResourceString SDirScriptBeepWhenFinished{"dlgdirscript.sbeepwhenfinished",
                                                              "&Beep when finished"};
inline constexpr TVtResourceString SDirScriptCloseWhenFinished{"dlgdirscript.sclosewhenfinished",
                                                               "&Close when finished"};
inline constexpr TVtResourceString SDirScriptCompleted{"dlgdirscript.scompleted", "Script completed"};
inline constexpr TVtResourceString SDirScriptLogCopy{"dlgdirscript.slogcopy", "&Copy"};
inline constexpr TVtResourceString SDirScriptLogSelectAll{"dlgdirscript.slogselectall", "Select &All"};

class TDirScriptDialog : public TDvDialog {
public:
  explicit TDirScriptDialog(TComponent* AOwner);
  ~TDirScriptDialog() override;

  // Runs the script of Data and answers its exit code: silent without a
  // window, else in a new window owned by the application, returning once it
  // has closed. A script file that cannot be read answers 105, its error
  // shown in a message box (on stderr when silent).
  static int Execute(const TDirScriptData& Data);

  // Attaches AEngine (prepared: script loaded, parameters set), shows the
  // window with the script's lines, runs the script and answers its code.
  // Afterwards the beep, then the window closes (the close box checked or
  // grayed, or ACloseScript) or says "Script completed" and offers Close.
  // The window may be gone when this returns (closed and freed meanwhile):
  // the code is the engine's all the same. The engine stays attached, its
  // log in view, until the window is freed: it must outlive the window.
  int Run(TDirScriptEngine& AEngine, bool ACloseScript);
  // The engine Run attached; nullptr before.
  TDirScriptEngine* Engine() const { return FEngine; }

  // While the script runs the window stays: the close box turns grayed
  // (unless checked) and the script is cancelled, so the window closes once
  // it has stopped.
  bool CloseQuery() override;
  // Stores the two boxes (grayed as off).
  void DoClose(TCloseAction& Action) override;
  void DoShow() override;
  // The log's own keys first (Ctrl+C copies its selection).
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;

  // Handlers, reachable for tests.
  void CancelClick(void* Sender);
  void LogCopyClick(void* Sender);
  void LogSelectAllClick(void* Sender);

  TUiPanel* TopPanel = nullptr;
  TUiDlgIcon* IconImage = nullptr;
  TUiLabel* ProgressLbl = nullptr;
  TUiProgressBar* ProgressBar = nullptr;
  TUiPageControl* PageControl = nullptr;
  TUiTabSheet* LogPage = nullptr;
  TLogFrame* LogFrame = nullptr;
  TUiTabSheet* ScriptPage = nullptr;
  TUiListBox* ScriptListBox = nullptr;
  TUiTabSheet* ErrorsPage = nullptr;
  TUiListBox* ErrorLogListBox = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCheckBox* BeepWhenFinishedEdit = nullptr;
  TUiCheckBox* CloseWhenFinishedEdit = nullptr;
  TUiButton* CancelBtn = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;
  TUiPopupMenu* LogPopup = nullptr;

private:
  void AttachEngine(TDirScriptEngine* AEngine);
  void FatalError(void* Sender, const Exception& E);
  void OpError(void* Sender, TJob* Job);
  void ProgressHide(void* Sender);
  void ProgressShow(void* Sender);
  void ProgressShowing(void* Sender, bool& Showing);
  void ProgressUpdate(void* Sender, const std::string& Description, const std::string& Remaining,
                      std::int64_t Completed, std::int64_t Total, std::int32_t PercentDone);

  TDirScriptEngine* FEngine = nullptr;  // not owned
  // False once the window is being freed; Run holds a copy across the run.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
