// The folder script engine: reading, variables, the command table, the run
// loop with its exit codes, and the log, option and beep commands.
#include "DirScript.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirTreeWork.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "OpCompare.h"
#include "VfsManagerImpl.h"
#include "VtBeep.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

TDirScriptClock DirScriptClockHook = nullptr;

namespace {

inline constexpr TVtResourceString SScriptInterrupted{"dirscript.sscriptinterrupted", "Interrupted by %s"};

TVtTime ScriptNow() { return DirScriptClockHook ? DirScriptClockHook() : VtNow(); }

struct TScriptArg {
  std::string Text;
  bool Quoted = false;  // held a double quote
};

// Splits a line as written: blanks and tabs separate arguments outside
// double quotes, and each double quote switches quoting and is dropped. An
// unquoted "#" that starts an argument starts a trailing comment. Continued:
// the text ends with an unquoted "&", which is removed.
std::vector<TScriptArg> SplitScriptLine(std::string_view Line, bool& Continued)
{
  std::vector<TScriptArg> args;
  TScriptArg arg;
  bool inArg = false, quoted = false, lastUnquotedAmp = false;
  for (const char c : Line) {
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArg) args.push_back(std::move(arg));
      arg = {};
      inArg = false;
      continue;
    }
    if (!quoted && !inArg && c == '#') break;
    inArg = true;
    if (c == '"') {
      quoted = !quoted;
      arg.Quoted = true;
      lastUnquotedAmp = false;
      continue;
    }
    arg.Text += c;
    lastUnquotedAmp = c == '&' && !quoted;
  }
  if (inArg) args.push_back(std::move(arg));
  Continued = lastUnquotedAmp && !args.empty();
  if (Continued) {
    args.back().Text.pop_back();
    if (args.back().Text.empty() && !args.back().Quoted) args.pop_back();
  }
  return args;
}

// Spaces and control characters off both ends.
std::string_view TrimScriptLine(std::string_view S)
{
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

// The password of a URL's user information ("scheme://user:password@host"),
// empty when it has none.
std::string URLPassword(std::string_view Arg)
{
  const std::size_t scheme = Arg.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t start = scheme + 3;
  const std::string_view authority = Arg.substr(start, Arg.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  const std::size_t colon = authority.find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) return {};
  return std::string(authority.substr(colon + 1, at - colon - 1));
}

// ISO 8601: "2024-03-05", "2024-03-05 14:00", "2024-03-05T14:00:05".
bool TryISOToDateTime(const std::string& S, TDateTime& Value)
{
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(S.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) return false;
  std::string rest = S.substr(10);
  if (!rest.empty()) {
    if (rest[0] != ' ' && rest[0] != 'T') return false;
    rest.erase(0, 1);
    if (std::sscanf(rest.c_str(), "%2d:%2d%n", &hour, &minute, &used) != 2 || used != 5) return false;
    rest.erase(0, 5);
    if (!rest.empty() && (std::sscanf(rest.c_str(), ":%2d%n", &second, &used) != 1 || used != 3 || rest.size() != 3))
      return false;
  }
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return false;
  Value = date + time;
  return true;
}

// SIGINT and SIGTERM while a script runs: the first is noted here (and the
// default disposition comes back, so a second one ends the process); the
// main loop reads it.
std::atomic<int> ScriptSignal{0};
struct sigaction SavedSigInt, SavedSigTerm;

void ScriptSignalHandler(int Sig)
{
  int none = 0;
  ScriptSignal.compare_exchange_strong(none, Sig);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGINT, &byDefault, nullptr);
  sigaction(SIGTERM, &byDefault, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TDirScriptEngine::TDirScriptEngine(TComponent* AOwner) : TComponent(AOwner)
{
  if (const TOpCompareState* state = TOpCompareDialogModel::State()) FCompareKind = state->Kind();
  FLog = new TDvLog(this);
  FLog->SetMaxSize(PrefsManager ? GetDvPrefs().Ints(TDvPrefs::ipLogMaxSize) : 100000);
  TDvLogIncludes includes;
  if (OpPrefBool(TDvPrefs::ipLogIncludeConnection, true)) includes.Include(liConnection);
  if (OpPrefBool(TDvPrefs::ipLogIncludeDebug, false)) includes.Include(liDebug);
  if (OpPrefBool(TDvPrefs::ipLogIncludeOpDetails, false)) includes.Include(liOpDetails);
  if (OpPrefBool(TDvPrefs::ipLogIncludeOpSummary, true)) includes.Include(liOpSummary);
  if (OpPrefBool(TDvPrefs::ipLogIncludeWarning, true)) includes.Include(liWarning);
  FLog->SetIncludes(includes);
  FLog->SetEnabled(true);

  std::unique_ptr<TVtPersistent> made = DirCompareSessionClass->Create();
  FSession.reset(static_cast<TDirSession*>(made.release()));
  // Its contexts log into the engine's log.
  FSession->SetViewOwner(this);
  if (SessionManagerAssigned()) FSession->New(nullptr);
  FSession->GetRules().SetBools(TDirRules::ipAutoBuild, false);

  const auto add = [this](const char* Name, void (TDirScriptEngine::*Handler)(const TVtStringList&)) {
    AddCommand(Name, [this, Handler](const TVtStringList& Args) { (this->*Handler)(Args); });
  };
  const auto addFileReport = [this](const char* Name) {
    AddCommand(Name, [this, Name](const TVtStringList& Args) { CmdFileReportKind(Name, Args); });
  };
  add("beep", &TDirScriptEngine::CmdBeep);
  add("collapse", &TDirScriptEngine::CmdCollapse);
  add("compare", &TDirScriptEngine::CmdCompare);
  add("copy", &TDirScriptEngine::CmdCopy);
  add("copyto", &TDirScriptEngine::CmdCopyTo);
  add("criteria", &TDirScriptEngine::CmdCriteria);
  add("delete", &TDirScriptEngine::CmdDelete);
  add("folder-report", &TDirScriptEngine::CmdDirReport);
  add("expand", &TDirScriptEngine::CmdExpand);
  add("file-report", &TDirScriptEngine::CmdFileReport);
  add("filter", &TDirScriptEngine::CmdFilter);
  add("filters", &TDirScriptEngine::CmdFilter);
  addFileReport("hex-report");
  add("load", &TDirScriptEngine::CmdLoad);
  add("log", &TDirScriptEngine::CmdLog);
  addFileReport("media-report");
  addFileReport("mp3-report");
  add("move", &TDirScriptEngine::CmdMove);
  add("moveto", &TDirScriptEngine::CmdMoveTo);
  add("option", &TDirScriptEngine::CmdOption);
  addFileReport("picture-report");
  add("rename", &TDirScriptEngine::CmdRename);
  add("select", &TDirScriptEngine::CmdSelect);
  add("snapshot", &TDirScriptEngine::CmdSnapshot);
  add("sync", &TDirScriptEngine::CmdSync);
  add("synch", &TDirScriptEngine::CmdSync);
  addFileReport("table-report");
  addFileReport("data-report");
  addFileReport("text-report");
  add("touch", &TDirScriptEngine::CmdTouch);
}

TDirScriptEngine::~TDirScriptEngine()
{
  *FAlive = false;
  // Work still running refers to the session and logs to the engine's log.
  FSession->CancelAndWaitFor();
  FSession->Tree().Work().CancelAndClear();
  FSession.reset();
}

void TDirScriptEngine::AddCommand(const std::string& Name, TCommandHandler Handler)
{
  FCommands.push_back(TCommand{Name, std::move(Handler)});
}

std::string TDirScriptEngine::LogText() const
{
  std::string text;
  for (int i = 0; i < FLog->Count(); ++i) text += FLog->Messages(i) + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// The script and its parameters

void TDirScriptEngine::LoadFromFile(const std::string& FileName)
{
  const std::string sharedDir = PrefsManager ? GetDvPrefs().Strs(TDvPrefs::ipScriptSharedDir) : std::string();
  std::string name;
  if (FileName.find('/') != std::string::npos || sharedDir.empty() || VtFileExists(FileName)) {
    name = VtNormalizeFilename(FileName, false);
  } else {
    // A bare name not in the current folder: the shared script folder's.
    name = VtNormalizeFilename(VtIncludeTrailingPathDelimiter(sharedDir) + FileName, false);
    if (!VtFileExists(name)) name = FileName;
  }
  FLines.LoadFromFile(name);
  // The line ending of the last line starts no further line: a last line
  // ending in "&" has no successor.
  if (FLines.Count() > 0 && FLines.Strings(FLines.Count() - 1).empty()) FLines.Delete(FLines.Count() - 1);
  FLineIndex = 0;
}

void TDirScriptEngine::SetParams(const TStringList* Strings)
{
  FParams.Clear();
  if (Strings) FParams.Assign(*Strings);
}

void TDirScriptEngine::SetNoEdit(TDirSide Side, bool Value)
{
  if (Side == dsLeft || Side == dsRight) FNoEdit[Side] = Value;
}

// ---------------------------------------------------------------------------
// Reading

std::string TDirScriptEngine::ExpandVariables(const std::string& Text) const
{
  std::string s = Text;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t open = s.find('%', pos);
    if (open == std::string::npos || open + 1 >= s.size()) break;
    const char next = s[open + 1];
    std::string value;
    std::size_t end = open + 2;
    if (next >= '1' && next <= '9') {
      const int index = next - '1';
      if (index < FParams.Count()) value = FParams.Strings(index);
    } else if (next == '%') {
      value = "%";
    } else {
      const std::size_t close = s.find('%', open + 1);
      if (close == std::string::npos) break;
      const std::string name = s.substr(open + 1, close - open - 1);
      const std::string lower = LowerArg(name);
      if (lower == "date") {
        value = FormatDateTime("yyyy-mm-dd", ScriptNow(), FormatSettingsEn());
      } else if (lower == "time") {
        value = FormatDateTime(DefaultFormatSettings().ShortTimeFormat, ScriptNow(), DefaultFormatSettings());
      } else if (lower == "fn_time") {
        value = FormatDateTime("hh-nn-ss", ScriptNow(), FormatSettingsEn());
      } else if (!VtGetEnvironmentVariable(name, value)) {
        // Not set: the text stays, and the closing "%" may open another.
        pos = close;
        continue;
      }
      end = close + 1;
    }
    s.replace(open, end - open, value);
    pos = open + value.size();
  }
  return s;
}

std::string TDirScriptEngine::MaskPasswords(const std::string& Echo, const std::vector<std::string>& Args) const
{
  std::string echo = Echo;
  for (const std::string& arg : Args) {
    const std::string password = URLPassword(arg);
    if (password.empty()) continue;
    const std::size_t at = echo.find(":" + password + "@");
    if (at != std::string::npos) echo.replace(at + 1, password.size(), "********");
  }
  return echo;
}

std::vector<std::string> TDirScriptEngine::GetNextLine(bool& Continued)
{
  if (FLineIndex >= FLines.Count()) throw ESyntaxError(VtLoadResString(SScriptUnterminated));
  std::string line = FLines.Strings(FLineIndex);
  line = VtStringReplace(VtStringReplace(line, "\u201C", "\""), "\u201D", "\"");
  ++FLineIndex;
  // Split as written; the values expand inside each argument.
  std::vector<std::string> args;
  for (const TScriptArg& arg : SplitScriptLine(TrimScriptLine(line), Continued)) {
    std::string text = ExpandVariables(arg.Text);
    // An unquoted argument that expands to nothing is no argument.
    if (!text.empty() || arg.Quoted) args.push_back(std::move(text));
  }
  FLog->Add(">> " + MaskPasswords(ExpandVariables(line), args), lmtInfo);
  return args;
}

bool TDirScriptEngine::GetNextCommand(TVtStringList& Args)
{
  Args.Clear();
  while (Args.Count() == 0) {
    std::vector<std::string> args;
    bool continued = false;
    while (args.empty() && !continued) {
      if (FLineIndex >= FLines.Count()) return false;
      // A log file starts with the echo of the command's first line.
      FLogWritten = FLog->Count();
      args = GetNextLine(continued);
    }
    while (continued) {
      std::vector<std::string> more = GetNextLine(continued);
      args.insert(args.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    for (std::string& arg : args) Args.Add(arg);
  }
  return true;
}

void TDirScriptEngine::RunCommand(TVtStringList& Args)
{
  if (Args.Count() == 0) return;
  const std::string name = LowerArg(Args.Strings(0));
  Args.Delete(0);
  for (const TCommand& command : FCommands)
    if (command.Name == name) {
      const TCommandHandler handler = command.Handler;
      handler(Args);
      return;
    }
  throw ESyntaxError(Format(VtLoadResString(SScriptUnknownCommand), {name}));
}

// ---------------------------------------------------------------------------
// Helpers of the handlers

std::string TDirScriptEngine::LowerArg(std::string_view Arg)
{
  std::string lower(Arg);
  for (char& c : lower) c = VtAsciiLower(c);
  return lower;
}

void TDirScriptEngine::CheckArgCount(const TVtStringList& Args, int Min, int Max)
{
  if (Args.Count() < Min) throw ESyntaxError(VtLoadResString(SScriptNotEnoughArgs));
  if (Max >= 0 && Args.Count() > Max) throw ESyntaxError(VtLoadResString(SScriptTooManyArgs));
}

void TDirScriptEngine::RaiseUnexpectedArg(const std::string& Arg)
{
  throw ESyntaxError(Format(VtLoadResString(SScriptUnexpectedArg), {Arg}));
}

bool TDirScriptEngine::IsRptSpec(const std::string& Arg)
{
  const std::string lower = LowerArg(Arg);
  return !lower.starts_with("output-to:") && !lower.starts_with("output-options:");
}

TVtTime TDirScriptEngine::ScriptArgToDateTime(const std::string& Text)
{
  TDateTime value = 0;
  if (TryStrToDateTime(Text, value, DefaultFormatSettings()) || TryISOToDateTime(Text, value))
    return DateTimeToVtTime(value);
  throw ESyntaxError(Format(VtLoadResString(SScriptBadTimestamp), {VtDateTimeToStr(ScriptNow())}));
}

// ---------------------------------------------------------------------------
// Operations

void TDirScriptEngine::RunOperation(TOpBase& Op)
{
  FCurrentOp = &Op;
  const auto noOp = VtOnScopeExit([this] { FCurrentOp = nullptr; });
  // Silent: nothing that needs a question is overwritten or deleted.
  Op.SetConfirmationMode(FSilent && FConfirmMode == cmPrompt ? cmNoToAll : FConfirmMode);
  Op.SetNoRefresh(true);
  Op.OnError = VtMethod<&TDirScriptEngine::OpError>(this);
  Op.OnProgressHide = OnProgressHide;
  Op.OnProgressShow = OnProgressShow;
  Op.OnProgressShowing = OnProgressShowing;
  Op.OnProgressUpdate = OnProgressUpdate;
  try {
    Op.Run(true);
  } catch (...) {
    // Its jobs stop before the caller frees it.
    Op.CancelAndWaitFor();
    throw;
  }
  FFailedCount += Op.FailedItemCount();
  const bool cancelled = Op.GetCancelled();
  if (TVfsManager* manager = VfsManager()) manager->WaitForPendingChangeNotifications();
  FSession->WaitForBad();
  // Cancelled while the script was not: the operation could not do its work.
  if (cancelled && !FCancelled) {
    const std::string summary = Op.GetSummary();
    throw EScriptError(VtLoadResString(SScriptOpCancelled) + (summary.empty() ? "" : ": " + summary));
  }
}

void TDirScriptEngine::OpError(void* /*Sender*/, TJob* Job)
{
  if (OnOpError) OnOpError(this, Job);
  if (!FStopOnError) return;
  if (FSilent) {
    StopRun();
    return;
  }
  if (FContinueAll || FCancelled) return;
  PauseJobManager();
  const auto resume = VtOnScopeExit([] { UnpauseJobManager(); });
  const TDvMsgDlgBtn answer =
      DvMessageDlg(this, Format(VtLoadResString(SScriptOpErrorPrompt), {Job->GetErrorString()}), dmtWarning,
                   DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo) | DvMsgDlgButton(dmbYesToAll));
  if (answer == dmbYesToAll)
    FContinueAll = true;
  else if (answer != dmbYes)
    Cancel();
}

// ---------------------------------------------------------------------------
// Running

int TDirScriptEngine::ExitCodeOf(const std::exception_ptr& E)
{
  try {
    std::rethrow_exception(E);
  } catch (const ESyntaxError&) {
    return DirScriptExitSyntaxError;
  } catch (const ESpecError&) {
    return DirScriptExitSpecError;
  } catch (...) {
    return DirScriptExitError;
  }
}

void TDirScriptEngine::NoteFatal(int Code)
{
  if (FFatalCode == 0) FFatalCode = Code;
}

int TDirScriptEngine::Execute()
{
  FExecuting = true;
  FSavedOnException = VtGetApplicationExceptionHandler();
  const TDvModalStartedHook savedModalStarted = DvGetModalStartedHook();
  const auto restore = VtOnScopeExit([this, savedModalStarted] {
    RestoreSignals();
    DvSetModalStartedHook(savedModalStarted);
    VtSetApplicationExceptionHandler(FSavedOnException);
    FSavedOnException = {};
    FExecuting = false;
  });
  VtSetApplicationExceptionHandler(
      [this](void* Sender, const std::exception_ptr& E) { AppHandleException(Sender, E); });
  if (FSilent) DvSetModalStartedHook([this](TComponent* Sender) { AppModalStarted(Sender); });
  InstallSignals();

  const auto start = std::chrono::steady_clock::now();
  try {
    TVtStringList args;
    for (;;) {
      CheckSignals();
      if (FCancelled || !GetNextCommand(args)) break;
      RunCommand(args);
      FLogWritten = FLog->Count();
      if (FSession->Tree().Work().GetFailedRowCount() > 0) FRowsFailed = true;
    }
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    AppHandleException(this, e);
  }
  if (FUserCancelled) FLog->Add(VtLoadResString(SScriptUserCancelled), lmtInfo);
  const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - start;
  FLog->Add(Format(VtLoadResString(SScriptCompletedIn), {VtElapsedToStr(elapsed.count())}), lmtInfo);
  if (FFatalCode != 0) return FFatalCode;
  if (FFailedCount > 0 || FRowsFailed) return DirScriptExitFailedItems;
  if (FUserCancelled) return DirScriptExitCancelled;
  return DirScriptExitOK;
}

void TDirScriptEngine::AppHandleException(void* Sender, const std::exception_ptr& E)
{
  if (!VtIsMainThread()) {
    // The handler is called on the raising thread.
    std::weak_ptr<bool> alive = FAlive;
    VtQueueOnMainThread([this, alive, Sender, E] {
      if (alive.lock() && FExecuting) AppHandleException(Sender, E);
    });
    return;
  }
  const std::shared_ptr<Exception> error = VtCaptureException(E);
  FLog->Add(VtLoadResString(SScriptFatalError) + " " + error->Message(), lmtWarning);
  if (OnFatalError) OnFatalError(this, *error);
  if (dynamic_cast<const EControlC*>(error.get())) {
    Cancel();
    return;
  }
  // The error ends the script, also when it reached the engine from the
  // main loop's calls.
  NoteFatal(ExitCodeOf(E));
  StopRun();
  if (VtIsBadException(E) && FSavedOnException) {
    FSavedOnException(Sender, E);
    return;
  }
  if (!FSilent)
    DvMessageDlg(this, Format(VtLoadResString(SScriptFatalErrorPrompt), {error->Message()}), dmtError,
                 DvMsgDlgButton(dmbOK));
}

void TDirScriptEngine::AppModalStarted(TComponent* Sender)
{
  std::string name = Sender ? VtClassName(typeid(*Sender)) : std::string("Message");
  if (name.starts_with('T')) name.erase(0, 1);
  if (name.ends_with("Dialog")) name.resize(name.size() - 6);
  throw EScriptError(Format(VtLoadResString(SScriptSilentDialog), {name}));
}

void TDirScriptEngine::StopRun()
{
  FCancelled = true;
  if (FCurrentOp) FCurrentOp->Cancel();
  if (FJobContext) FJobContext->Cancel();
  FSession->Cancel();
}

void TDirScriptEngine::Cancel()
{
  FUserCancelled = true;
  StopRun();
}

// ---------------------------------------------------------------------------
// Signals

void TDirScriptEngine::InstallSignals()
{
  ScriptSignal = 0;
  FSignalHandled = false;
  struct sigaction action {};
  action.sa_handler = ScriptSignalHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &SavedSigInt);
  sigaction(SIGTERM, &action, &SavedSigTerm);
  // The main loop serves the timer while the engine waits for its work.
  FSignalTimer = std::make_unique<TVtMainThreadTimer>([this] { CheckSignals(); });
  FSignalTimer->SetInterval(50);
  FSignalTimer->SetEnabled(true);
}

void TDirScriptEngine::RestoreSignals()
{
  if (!FSignalTimer) return;
  FSignalTimer.reset();
  sigaction(SIGINT, &SavedSigInt, nullptr);
  sigaction(SIGTERM, &SavedSigTerm, nullptr);
  ScriptSignal = 0;
}

void TDirScriptEngine::CheckSignals()
{
  const int signal = ScriptSignal.load();
  if (signal == 0 || FSignalHandled) return;
  FSignalHandled = true;
  throw EControlC(Format(VtLoadResString(SScriptInterrupted), {signal == SIGINT ? "SIGINT" : "SIGTERM"}));
}

// ---------------------------------------------------------------------------
// The engine's commands

void TDirScriptEngine::CmdBeep(const TVtStringList& Args)
{
  CheckArgCount(Args, 0, 0);
  VtBeep();
}

void TDirScriptEngine::CmdLog(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 2);
  TDirScriptLogVerbosity level = lvVerbose;
  int fileIndex = 0;
  const std::string first = LowerArg(Args.Strings(0));
  if (first == "none" || first == "normal" || first == "verbose") {
    level = first == "none" ? lvNone : first == "normal" ? lvNormal : lvVerbose;
    fileIndex = 1;
  }
  // With the level none, a file is one argument too many.
  if (Args.Count() > fileIndex + 1 || (level == lvNone && Args.Count() > 1))
    throw ESyntaxError(VtLoadResString(SScriptTooManyArgs));
  for (const TDvLogInclude group : {liConnection, liOpSummary, liWarning}) FLog->SetIncludes(group, level != lvNone);
  FLog->SetIncludes(liOpDetails, level == lvVerbose);

  std::string name = "Log.txt";
  bool append = false;
  if (fileIndex < Args.Count()) {
    name = Args.Strings(fileIndex);
    if (LowerArg(name).starts_with("append:")) {
      append = true;
      name.erase(0, 7);
    }
  }
  if (level == lvNone) {
    FLog->SetAutoSaveFilename({});
    return;
  }
  FLogFileName = VtNormalizeFilename(name, false);
  VtForceDirs(VtExtractFileDir(FLogFileName));
  // A final link is never followed.
  const int fd = open(FLogFileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                      0600);
  if (fd < 0) throw EFCreateError(Format("Unable to create file \"%s\": %s", {FLogFileName, SysErrorMessage(errno)}));
  std::string lines;
  for (int i = FLogWritten; i < FLog->Count(); ++i) {
    const TDvLogItem item = FLog->Items(i);
    std::string text = item.Text;
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    lines += VtDateTimeToStr(item.Time) + "  " + text + "\n";
  }
  const bool written = VtWriteAll(fd, lines.data(), lines.size());
  const int savedErrno = errno;
  if (close(fd) != 0 || !written)
    throw EWriteError(Format("Unable to write file \"%s\": %s", {FLogFileName, SysErrorMessage(savedErrno)}));
  FLog->SetAutoSaveFilename(FLogFileName);
}

void TDirScriptEngine::CmdOption(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 1);
  const std::string arg = LowerArg(Args.Strings(0));
  if (arg.starts_with("confirm:")) {
    const std::string mode = arg.substr(8);
    if (mode == "prompt") {
      if (FSilent) throw EScriptError(VtLoadResString(SScriptSilentPrompt));
      FConfirmMode = cmPrompt;
    } else if (mode == "yes-to-all") {
      FConfirmMode = cmYesToAll;
    } else if (mode == "no-to-all") {
      FConfirmMode = cmNoToAll;
    } else {
      RaiseUnexpectedArg(Args.Strings(0));
    }
  } else if (arg == "stop-on-error") {
    FStopOnError = true;
  } else {
    RaiseUnexpectedArg(Args.Strings(0));
  }
}
