/*
 * Turns a command template into an argument vector, runs it as a job in the caller's context and
 * judges the result. DvRunCmdAndWait makes the job, runs it, waits and hands it to
 * DvCmdJobExitCode, which separates failures to run from the program's own exit status.
 * FileConvert joins these steps and adds a check of the target file.
 */
#include "DvFileConvert.h"

#include "DvJobs.h"
#include "DvOpenWith.h"
#include "DvVersion.h"
#include "VtClasses.h"
#include "VtFormat.h"
#include "VtHTTPSClient.h"
#include "VtSysUtils.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

// A value as it may appear in an argument list every user can read.
std::string CmdPlaceholderValue(const std::string& Value)
{
  return VtIsURL(Value) ? VtURLWithoutPassword(Value) : Value;
}

// Text with each "%KEY" of Placeholders replaced; any other "%" stays.
std::string CmdExpandPlaceholders(std::string_view Text, const std::vector<TDvCmdPlaceholder>& Placeholders)
{
  std::string result;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 1 < Text.size()) {
      const char key = Text[i + 1];
      const auto found = std::find_if(Placeholders.begin(), Placeholders.end(),
                                      [key](const TDvCmdPlaceholder& P) { return P.Key == key; });
      if (found != Placeholders.end()) {
        result += CmdPlaceholderValue(found->Value);
        // Steps over the key. The inserted value is not scanned again, so a source path that holds
        // "%t" keeps it as text.
        ++i;
        continue;
      }
    }
    result += Text[i];
  }
  return result;
}

}  // namespace

std::vector<std::string> DvCmdTemplateArgv(std::string_view Template, const std::vector<TDvCmdPlaceholder>& Placeholders)
{
  std::vector<std::string> argv = DvExpandCmdTemplate(
      Template, true, [&Placeholders](std::string_view Text) { return CmdExpandPlaceholders(Text, Placeholders); });
  // Only the program word is looked at, after expansion; the settings path goes in front and
  // "Helpers/" stays part of the name.
  if (!argv.empty() && argv.front().starts_with("Helpers/")) argv.front().insert(0, DvSettingsPath());
  return argv;
}

TExternalCmdJob* DvNewCmdJob(TJobContext* Context, std::vector<std::string> Argv, TExternalCmdOptions Options,
                             const std::string& WorkingDir)
{
  auto* job = Context->MakeJob<TExternalCmdJob>();  // owned by Context from here on
  job->Argv = std::move(Argv);
  job->WorkingDir = WorkingDir;
  job->SetOptions(Options);
  return job;
}

std::int32_t DvCmdJobExitCode(TExternalCmdJob* Job)
{
  // Checked before the exit code, since a command ended by a signal has a code too: signal 9
  // leaves 137, which would pass for an ordinary exit status.
  if (Job->Status() != jsSuccess) Job->RaiseException();
  const std::int32_t code = Job->ProcessExitCode();
  // What a shell answers for a program it could not find or execute.
  if (code == 126 || code == 127)
    throw EVtException(Format(VtLoadResString(SFileConvertNotStarted), {Job->Argv.front(), code}));
  return code;
}

std::int32_t DvRunCmdAndWait(TJobContext* Context, std::vector<std::string> Argv, TExternalCmdOptions Options,
                             const std::string& WorkingDir)
{
  // Must come first: the job and its error text use Argv.front(), which needs at least one word.
  if (Argv.empty()) return 0;
  TExternalCmdJob* job = DvNewCmdJob(Context, std::move(Argv), Options.Include(ecWaitFor), WorkingDir);
  job->Run();
  job->WaitFor2();
  return DvCmdJobExitCode(job);
}

bool FileConvert(TJobContext* Context, const std::string& CmdLine, const std::string& SourceSpec,
                 const std::string& TargetSpec, const std::string& OriginalSpec, const TFileFormat* /*Format*/)
{
  std::vector<std::string> argv =
      DvCmdTemplateArgv(CmdLine, {{'s', SourceSpec}, {'t', TargetSpec}, {'o', OriginalSpec}});
  if (argv.empty()) return false;
  const std::int32_t code =
      DvRunCmdAndWait(Context, std::move(argv), {ecHideWindow, ecUseThreadGroup, ecWaitFor}, DvSettingsDir());
  struct stat target{};
  // The target is looked at only after a successful exit; a folder or an empty file does not count
  // as a result.
  return code == 0 && stat(TargetSpec.c_str(), &target) == 0 && S_ISREG(target.st_mode) && target.st_size > 0;
}
