// The folder script engine: TDirScriptEngine runs a script file of commands
// top to bottom, unattended, on one Folder Compare session it owns, and ends
// with an exit code.
//
// Reading: each line is split into arguments first (blanks separate them, a
// double quote switches quoting), a trailing "# comment" and a final "&"
// (continuation) are found on the text as written, and only then do "%1" to
// "%9", "%%" and "%NAME%" ("date", "time", "fn_time", else the environment)
// expand inside each argument; so a parameter holding blanks, quotes, "#" or
// a final "&" stays one argument. Every line read is echoed to the log as
// ">> " and the expanded line, each URL's password masked (":********@").
//
// Commands are looked up by lower-cased name in the table (AddCommand, in
// order; the first equal name wins); a handler gets the arguments without
// the name. Script errors are EScriptError and its descendants; the class
// decides the exit code.
//
// Exit codes (Execute): 0 the script ran to its end and no item failed;
// 103 cancelled from outside (Cancel, SIGINT, SIGTERM); 104 it ran to its end,
// or stop-on-error stopped it, with failed items (an operation's, or a row
// the comparison could not compare or list after any command); 105 the script file cannot
// be read (the caller's); 106 a syntax error; 107 a folder or spec error; 100
// any other error (a dialog in a silent run, an operation that ended
// cancelled while the engine did not cancel). A fatal code wins over 104,
// 104 over 103. Items an operation's confirmation mode declined are skipped,
// not failed.
//
// Execute runs on the main thread and serves the main loop while it waits;
// meanwhile the engine takes the application's exception handler, the
// modal-started hook of the questions (silent runs: a question ends the
// script) and SIGINT / SIGTERM (the first cancels, a second ends the
// process), and gives them back at its end.
#pragma once

#include "DirRules.h"          // TDirContentCompareKind
#include "DvGeneralPrefs.h"    // TOpConfirmationMode
#include "DvReportScript.h"    // TDirScriptReportArgType, the report kinds
#include "DvSessions.h"        // TDirSide
#include "OpBase.h"            // TOpErrorEvent, progress events
#include "VtClasses.h"
#include "VtComponent.h"
#include "VtException.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDirSession;
class TDvReport;
class TDvLog;
class TJob;
class TJobContext;
class TVtMainThreadTimer;

VT_DECLARE_EXCEPTION(EScriptError, EVtException)
VT_DECLARE_EXCEPTION(ESyntaxError, EScriptError)
VT_DECLARE_EXCEPTION(ESpecError, EScriptError)

// The exit codes of a script run.
inline constexpr int DirScriptExitOK = 0;
inline constexpr int DirScriptExitError = 100;
inline constexpr int DirScriptExitCancelled = 103;
inline constexpr int DirScriptExitFailedItems = 104;
inline constexpr int DirScriptExitFileError = 105;
inline constexpr int DirScriptExitSyntaxError = 106;
inline constexpr int DirScriptExitSpecError = 107;

// The levels of the log command.
enum TDirScriptLogVerbosity : std::uint8_t { lvNone, lvNormal, lvVerbose };

inline constexpr TVtResourceString SScriptUnknownCommand{"dirscript.sscriptunknowncommand", "Unknown command \"%s\""};
inline constexpr TVtResourceString SScriptNotEnoughArgs{"dirscript.sscriptnotenoughargs", "Not enough arguments"};
inline constexpr TVtResourceString SScriptTooManyArgs{"dirscript.sscripttoomanyargs", "Too many arguments"};
inline constexpr TVtResourceString SScriptUnexpectedArg{"dirscript.sscriptunexpectedarg",
                                                        "Unexpected argument(s) \"%s\""};
inline constexpr TVtResourceString SScriptUnterminated{"dirscript.sscriptunterminated",
                                                       "Unterminated line continuation"};
inline constexpr TVtResourceString SScriptBadTimestamp{
    "dirscript.sscriptbadtimestamp", "Invalidate timestamp argument.  Try \"now\" or an explicit date like \"%s\""};
inline constexpr TVtResourceString SScriptUserCancelled{"dirscript.sscriptusercancelled", ">> User Cancelled"};
inline constexpr TVtResourceString SScriptCompletedIn{"dirscript.sscriptcompletedin", "Script completed in %s"};
inline constexpr TVtResourceString SScriptFatalError{"dirscript.sscriptfatalerror", "Fatal Scripting Error:"};
inline constexpr TVtResourceString SScriptFatalErrorPrompt{
    "dirscript.sscriptfatalerrorprompt", "A fatal error has occurred:\n\n%s\n\nThe script will now exit."};
inline constexpr TVtResourceString SScriptOpErrorPrompt{
    "dirscript.sscriptoperrorprompt", "The following error has occurred:\n\n%s\n\nContinue script?"};
inline constexpr TVtResourceString SScriptSilentDialog{"dirscript.sscriptsilentdialog",
                                                       "Attempted to open a \"%s\" dialog when running silently"};
inline constexpr TVtResourceString SScriptSilentPrompt{
    "dirscript.sscriptsilentprompt", "\"prompt\" is not a supported confirm type when running silently"};
inline constexpr TVtResourceString SScriptOpCancelled{"dirscript.sscriptopcancelled",
                                                      "The operation was cancelled before its end"};

// Test hook: the clock of "%date%", "%time%", "%fn_time%" and the timestamp
// message; nullptr means VtNow.
using TDirScriptClock = TVtTime (*)();
extern TDirScriptClock DirScriptClockHook;

// (Sender, the exception that ended the script or reached the engine)
using TDirScriptFatalErrorEvent = TVtMethodEvent<const Exception&>;

class TDirScriptEngine : public TComponent {
public:
  // A command's handler: the arguments without the command name.
  using TCommandHandler = std::function<void(const TVtStringList& Args)>;

  explicit TDirScriptEngine(TComponent* AOwner);
  ~TDirScriptEngine() override;

  // Reads the script. A name with a folder part, or without a shared script
  // folder set, is read as it is (made absolute); a bare name is read from
  // the current folder when it exists there, else from the shared script
  // folder. A file that cannot be read raises the file layer's error.
  void LoadFromFile(const std::string& FileName);
  // The script parameters %1 to %9 (nullptr clears them).
  void SetParams(const TStringList* Strings);
  void SetNoEdit(TDirSide Side, bool Value);
  // Runs the script once; the exit code.
  int Execute();
  // Stops the script before its next command and cancels what runs.
  void Cancel();

  TVtStringList& Lines() { return FLines; }
  const TVtStringList& Params() const { return FParams; }
  TDirSession& Session() const { return *FSession; }
  TDvLog& Log() const { return *FLog; }
  // The log's entries, one per line.
  std::string LogText() const;
  const std::string& LogFileName() const { return FLogFileName; }
  bool Silent() const { return FSilent; }
  void SetSilent(bool Value) { FSilent = Value; }
  bool Cancelled() const { return FCancelled; }
  bool Executing() const { return FExecuting; }
  TOpConfirmationMode ConfirmMode() const { return FConfirmMode; }
  TDirContentCompareKind CompareKind() const { return FCompareKind; }
  bool StopOnError() const { return FStopOnError; }
  // Failed items of the operations run so far.
  std::int32_t FailedCount() const { return FFailedCount; }

  TDirScriptFatalErrorEvent OnFatalError;
  TOpErrorEvent OnOpError;
  TNotifyEvent OnProgressHide;
  TNotifyEvent OnProgressShow;
  TOpProgressShowingEvent OnProgressShowing;
  TOpProgressUpdateEvent OnProgressUpdate;

protected:
  // Appends one command to the table.
  void AddCommand(const std::string& Name, TCommandHandler Handler);

  // --- reading ---
  // The next command's arguments, the command name first; false when no
  // command is left. Lines are split first (a trailing "# comment" dropped,
  // a final "&" joining the next line, both found on the text as written),
  // then variables expand inside each argument; each line read is echoed.
  bool GetNextCommand(TVtStringList& Args);
  // Looks the name (Args' first, lower-cased) up and calls the handler with
  // the rest.
  void RunCommand(TVtStringList& Args);

  // --- helpers of every handler ---
  // Arg with its ASCII letters lower-cased (keywords are ASCII).
  static std::string LowerArg(std::string_view Arg);
  // Fewer than Min arguments: "Not enough arguments"; more than Max (-1:
  // unbounded): "Too many arguments" (ESyntaxError).
  static void CheckArgCount(const TVtStringList& Args, int Min, int Max);
  [[noreturn]] static void RaiseUnexpectedArg(const std::string& Arg);
  // Not an "output-to:" or "output-options:" argument.
  static bool IsRptSpec(const std::string& Arg);
  // The locale's date-time form, then ISO 8601 ("2024-03-05", "2024-03-05
  // 14:00", "2024-03-05T14:00:05"); else ESyntaxError. "now" is the
  // commands' own.
  static TVtTime ScriptArgToDateTime(const std::string& Text);
  // Runs Op on the session with the script's confirmation mode and events,
  // waits for it, its change notices and the session; the caller frees it.
  void RunOperation(TOpBase& Op);

  // --- the commands ---
  void CmdBeep(const TVtStringList& Args);
  void CmdLog(const TVtStringList& Args);
  void CmdOption(const TVtStringList& Args);
  // In DirScriptCmds.cpp:
  void CmdLoad(const TVtStringList& Args);
  void CmdCriteria(const TVtStringList& Args);
  void CmdFilter(const TVtStringList& Args);
  void CmdSelect(const TVtStringList& Args);
  void CmdExpand(const TVtStringList& Args);
  void CmdCollapse(const TVtStringList& Args);
  void CmdCompare(const TVtStringList& Args);
  // File commands (DirScriptOps.cpp)
  void CmdCopy(const TVtStringList& Args);
  void CmdMove(const TVtStringList& Args);
  void CmdCopyTo(const TVtStringList& Args);
  void CmdMoveTo(const TVtStringList& Args);
  void CmdDelete(const TVtStringList& Args);
  void CmdRename(const TVtStringList& Args);
  void CmdTouch(const TVtStringList& Args);
  void CmdSync(const TVtStringList& Args);
  void CmdSnapshot(const TVtStringList& Args);
  void CmdCopyOrMove(const TVtStringList& Args, bool Move);
  void CmdCopyToOrMoveTo(const TVtStringList& Args, bool Move);
  // Report commands (DirScriptReports.cpp)
  void CmdDirReport(const TVtStringList& Args);
  void CmdFileReport(const TVtStringList& Args);
  // text-report, hex-report and the other file report kinds: Command names
  // the kind.
  void CmdFileReportKind(const std::string& Command, const TVtStringList& Args);

private:
  struct TCommand {
    std::string Name;
    TCommandHandler Handler;
  };

  // The next line's arguments, expanded, and whether it ends with "&";
  // empty for a blank or comment line. Past the end: "Unterminated line
  // continuation".
  std::vector<std::string> GetNextLine(bool& Continued);
  std::string ExpandVariables(const std::string& Text) const;
  std::string MaskPasswords(const std::string& Echo, const std::vector<std::string>& Args) const;
  // Stops the run before its next command and cancels what runs, without
  // counting as a cancel from outside.
  void StopRun();
  void OpError(void* Sender, TJob* Job);
  void AppHandleException(void* Sender, const std::exception_ptr& E);
  void AppModalStarted(TComponent* Sender);
  void InstallSignals();
  void RestoreSignals();
  void CheckSignals();
  // The exit code of an exception that ended the script.
  static int ExitCodeOf(const std::exception_ptr& E);
  void NoteFatal(int Code);

  TVtExceptionHandler FSavedOnException;
  bool FCancelled = false;
  // Cancelled from outside (Cancel, a signal), not by an error.
  bool FUserCancelled = false;
  // A command's job context, made and freed by the command (load, report).
  std::unique_ptr<TJobContext> FJobContext;
  std::vector<TCommand> FCommands;
  TOpConfirmationMode FConfirmMode = cmPrompt;
  TDirContentCompareKind FCompareKind = ccBinary;
  // Log entries before the current command's first line: the log command's
  // file starts after them, with the command's own echo.
  int FLogWritten = 0;
  TDvLog* FLog = nullptr;  // owned as a component
  std::string FLogFileName = "Log.txt";
  std::array<bool, 2> FNoEdit{};
  TOpBase* FCurrentOp = nullptr;
  TVtStringList FParams;
  bool FExecuting = false;
  TVtStringList FLines;
  int FLineIndex = 0;
  std::unique_ptr<TDirSession> FSession;
  bool FSilent = false;
  bool FStopOnError = false;
  bool FContinueAll = false;
  std::int32_t FFailedCount = 0;
  bool FRowsFailed = false;  // a command left rows whose comparison or listing failed
  // The exit code of a fatal error that reached the engine outside the
  // command (through the application's exception handler); 0: none.
  int FFatalCode = 0;
  std::unique_ptr<TVtMainThreadTimer> FSignalTimer;
  bool FSignalHandled = false;
  // Held while the engine lives: a call queued from another thread finds
  // the engine gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  // Helpers of the commands in DirScriptCmds.cpp
  // The session's ProcessChanges, then WaitForSession.
  void ProcessAndWait();
  // Serves the main loop until the session has no job context left.
  void WaitForSession();
  // load create:: each side's base folder made when missing, in FJobContext.
  void CreateBaseFolders(TDirSides Sides);
  // One selector of select, added to the selection.
  void SelectArg(const std::string& Arg);
  void CmdCollapseOrExpand(const TVtStringList& Args, bool Expand);

  // Report commands (DirScriptReports.cpp)
  // The script defaults, the arguments read into the report's state in
  // their order, then the report written to its target. Compared answers
  // the files the report compares (an existing target must be none of them).
  void CmdReportEx(TDvReport& Report, const TReportScriptKind& Kind, const TVtStringList& Args,
                   const std::function<std::vector<std::string>()>& Compared);
};
