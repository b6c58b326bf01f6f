#include "DirScriptRun.h"

#include "DirScript.h"
#include "DvGeneralPrefs.h"
#include "DvLog.h"
#include "OpBase.h"
#include "VtBeep.h"
#include "VtClasses.h"
#include "VtException.h"
#include "VtStreams.h"
#include "VtStrProcs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Text as one line on stderr: its line breaks become blanks.
void ScriptStderrLine(std::string Text)
{
  for (char& c : Text)
    if (c == '\n' || c == '\r') c = ' ';
  Text += '\n';
  std::string_view rest = Text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the log's warnings to stderr as they are added, each once. The
// fatal error goes there through the engine's event instead: its log entry
// is left out (the log may not include warnings at all).
class TScriptWarningsToStderr {
public:
  explicit TScriptWarningsToStderr(TDirScriptEngine& Engine) : FEngine(Engine)
  {
    FEngine.Log().OnAdded = VtMethod<&TScriptWarningsToStderr::LogAdded>(this);
    FEngine.OnFatalError = VtMethod<&TScriptWarningsToStderr::FatalError>(this);
  }
  ~TScriptWarningsToStderr()
  {
    FEngine.Log().OnAdded = {};
    FEngine.OnFatalError = {};
  }
  TScriptWarningsToStderr(const TScriptWarningsToStderr&) = delete;
  TScriptWarningsToStderr& operator=(const TScriptWarningsToStderr&) = delete;

  // The warnings added since the last call (those the log's ring already
  // dropped are lost).
  void Flush()
  {
    const TDvLog& log = FEngine.Log();
    const int dropped = log.OverwrittenCount();
    const int total = dropped + log.Count();
    const std::string fatal = VtLoadResString(SScriptFatalError) + " ";
    for (int i = std::max(FWritten, dropped); i < total; ++i) {
      const TDvLogItem item = log.Items(i - dropped);
      if (item.MessageType == lmtWarning && !item.Text.starts_with(fatal)) ScriptStderrLine(item.Text);
    }
    FWritten = total;
  }

private:
  void LogAdded(void*, std::int32_t) { Flush(); }
  void FatalError(void*, const Exception& E)
  {
    ScriptStderrLine(VtLoadResString(SScriptFatalError) + " " + E.Message());
  }

  TDirScriptEngine& FEngine;
  int FWritten = 0;
};

}  // namespace

int DirScriptExecute(const TDirScriptData& Data)
{
  int code = DirScriptExitOK;
  {
    TDirScriptEngine engine(nullptr);
    TScriptWarningsToStderr warnings(engine);
    engine.SetNoEdit(dsLeft, Data.NoEdit[dsLeft]);
    engine.SetNoEdit(dsRight, Data.NoEdit[dsRight]);
    engine.SetParams(Data.Params);
    try {
      engine.LoadFromFile(Data.ScriptFile);
    } catch (const EStreamError& E) {
      ScriptStderrLine(E.Message());
      return DirScriptExitFileError;
    }
    engine.SetSilent(Data.Silent);
    code = engine.Execute();
    warnings.Flush();
  }
  if (OpPrefBool(TDvPrefs::ipScriptBeepWhenFinished, false)) VtBeep();
  return code;
}
