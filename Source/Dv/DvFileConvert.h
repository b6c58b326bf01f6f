// Outside programs that convert files (file formats' load and save
// conversions) or compare them (external-tool sessions), and the command
// templates that name them.
//
// A template is an argument vector written as one line, never a text for a
// shell. It is split into words first (DvExpandCmdTemplate): blanks and tabs
// outside quotes separate words; double quotes group and are dropped; single
// quotes group too, are dropped, and what they enclose is taken as it stands
// (no placeholder, no environment reference). Then, inside each word, every
// "$NAME" of a defined environment variable is replaced, and every "%"
// followed by a placeholder's key by the placeholder's value; a "%" before any
// other character, and one that ends a word, stays. A value is always part of
// one argument, whatever it holds (blanks, quotes, "$(...)", ";", newlines).
// A shell runs only when the template names one, with the values as its
// positional parameters:
//
//   sh -c 'tool "$1" > "$2"' sh %s %t
//
// A program named "Helpers/..." is the settings folder's (DvSettingsPath).
// A value that is a URL loses the password of its user information, as
// argument lists can be read by every user of the machine.
#pragma once

#include "DvExternalCmdJob.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFileFormat;
class TJobContext;

inline constexpr TVtResourceString SFileConvertNotStarted{"dvfileconvert.snotstarted",
                                                          "\"%s\" could not be started (exit code %d)"};

// One placeholder of a template: "%" followed by Key stands for Value.
struct TDvCmdPlaceholder {
  char Key;
  std::string Value;
};

// The argument vector of Template with Placeholders expanded (see the top of
// this file); empty for a template without words.
std::vector<std::string> DvCmdTemplateArgv(std::string_view Template, const std::vector<TDvCmdPlaceholder>& Placeholders);

// A new external-command job in Context (which owns it) that runs Argv
// with Options in WorkingDir.
TExternalCmdJob* DvNewCmdJob(TJobContext* Context, std::vector<std::string> Argv, TExternalCmdOptions Options,
                             const std::string& WorkingDir);
// The exit code of a completed command job (always 0 for a job that did not
// wait for its program). Raises the job's error when it failed (cancelled,
// ended by a signal, no child process) and EVtException when the program
// could not be started (exit code 126 or 127).
std::int32_t DvCmdJobExitCode(TExternalCmdJob* Job);
// Runs Argv as a command job (DvNewCmdJob) with Options plus ecWaitFor,
// waits for it and answers DvCmdJobExitCode. Nothing runs, and the answer is
// 0, for an empty Argv.
std::int32_t DvRunCmdAndWait(TJobContext* Context, std::vector<std::string> Argv, TExternalCmdOptions Options,
                             const std::string& WorkingDir);

// Runs the conversion template CmdLine with "%s" the source, "%t" the target
// and "%o" the original spec, in the settings folder (options ecHideWindow,
// ecUseThreadGroup, ecWaitFor) and waits. True when the program exited with
// 0 and left a target file (a local path) of more than 0 bytes; raises as
// DvRunCmdAndWait. Format is the format whose conversion runs (nullptr
// allowed): paths go to programs of every conversion kind unchanged here.
bool FileConvert(TJobContext* Context, const std::string& CmdLine, const std::string& SourceSpec,
                 const std::string& TargetSpec, const std::string& OriginalSpec, const TFileFormat* Format);
