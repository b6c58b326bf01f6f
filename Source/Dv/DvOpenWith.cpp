/*
 * Turns an item's command line and one or two files into an argument list, a working directory and
 * a job, and tells which selections the item can take. JobCreate settles the directory first, then
 * ToArgv has DvExpandCmdTemplate split the template into words. That calls back into one
 * TOpenWithExpansion, whose flags carry over from word to word and decide which file or line a
 * placeholder without a digit means. DvRunArgv starts an argument list directly, without a job.
 */
#include "DvOpenWith.h"

#include "DvExternalCmdJob.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtProcess.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <string_view>

// ---------------------------------------------------------------------------
// TOpenWithItem

constinit const TVtPersistentClassRec TOpenWithItem::ClassRec = VtClassRec<TOpenWithItem>("TOpenWithItem", [] {
  return VtProps(VtProp<&TOpenWithItem::CmdLine, &TOpenWithItem::SetCmdLine>("CmdLine"),
                 VtProp<&TOpenWithItem::Description, &TOpenWithItem::SetDescription>("Description"),
                 VtProp<&TOpenWithItem::HandleFiles, &TOpenWithItem::SetHandleFiles>("HandleFiles").Default(true),
                 VtProp<&TOpenWithItem::HandleFolders, &TOpenWithItem::SetHandleFolders>("HandleFolders").Default(false),
                 VtProp<&TOpenWithItem::MultiInstance, &TOpenWithItem::SetMultiInstance>("MultiInstance").Default(false),
                 VtProp<&TOpenWithItem::PathDelim, &TOpenWithItem::SetPathDelim>("PathDelim"),
                 VtProp<&TOpenWithItem::RefreshWhenDone, &TOpenWithItem::SetRefreshWhenDone>("RefreshWhenDone").Default(false),
                 VtProp<&TOpenWithItem::ShortCut, &TOpenWithItem::SetShortCut>("ShortCut").Default(0),
                 VtProp<&TOpenWithItem::WaitFor, &TOpenWithItem::SetWaitFor>("WaitFor").Default(false),
                 VtProp<&TOpenWithItem::WorkingDir, &TOpenWithItem::SetWorkingDir>("WorkingDir"));
});

template <auto Field, typename T>
void TOpenWithItem::SetField(T Value)
{
  // An equal value makes no Changing calls, so setting the same value twice reports one change.
  // Otherwise the two calls must enclose the assignment.
  if (this->*Field == Value) return;
  Changing(true);
  this->*Field = std::move(Value);
  Changing(false);
}

void TOpenWithItem::SetCmdLine(std::string Value) { SetField<&TOpenWithItem::FCmdLine>(std::move(Value)); }
void TOpenWithItem::SetDescription(std::string Value) { SetField<&TOpenWithItem::FDescription>(std::move(Value)); }
void TOpenWithItem::SetHandleFiles(bool Value) { SetField<&TOpenWithItem::FHandleFiles>(Value); }
void TOpenWithItem::SetHandleFolders(bool Value) { SetField<&TOpenWithItem::FHandleFolders>(Value); }
void TOpenWithItem::SetMultiInstance(bool Value) { SetField<&TOpenWithItem::FMultiInstance>(Value); }
void TOpenWithItem::SetPathDelim(std::string Value) { SetField<&TOpenWithItem::FPathDelim>(std::move(Value)); }
void TOpenWithItem::SetRefreshWhenDone(bool Value) { SetField<&TOpenWithItem::FRefreshWhenDone>(Value); }
void TOpenWithItem::SetShortCut(TShortCut Value) { SetField<&TOpenWithItem::FShortCut>(Value); }
void TOpenWithItem::SetWaitFor(bool Value) { SetField<&TOpenWithItem::FWaitFor>(Value); }
void TOpenWithItem::SetWorkingDir(std::string Value) { SetField<&TOpenWithItem::FWorkingDir>(std::move(Value)); }

std::string TOpenWithItem::ToWorkingDir(const std::string& FileName, const std::string& BaseDir) const
{
  // Two resource texts act as special values and must match the whole field; other text is
  // returned as it stands, and an empty field means the current directory.
  if (FWorkingDir == VtLoadResString(SOpenWithBaseFolder)) return BaseDir.empty() ? VtGetCurrentDir() : BaseDir;
  if (FWorkingDir == VtLoadResString(SOpenWithParentFolder)) return VtExtractFileDir(FileName);
  if (!FWorkingDir.empty()) return FWorkingDir;
  return VtGetCurrentDir();
}

namespace {

bool IsFilePlaceholder(char C)
{
  // Case matters, and "l" is absent because it stands for a line number, not a file.
  return std::string_view("FPbfnpx").find(C) != std::string_view::npos;
}

// The expansion state that runs across the words of one template.
struct TOpenWithExpansion {
  // References to the arguments of ToArgv and to the item's field: the object must not outlive
  // that call.
  const std::string& File1;
  const std::string& File2;
  int Line1;
  int Line2;
  std::string BaseDir;  // with a trailing "/"
  const std::string& PathDelim;
  bool FileExpanded = false;  // some %f or %F was expanded: no-digit placeholders take File2
  bool LineExpanded = false;
  bool AnyFile = false;       // some file placeholder occurred

  std::string Delimited(std::string Path) const
  {
    if (PathDelim.empty() || PathDelim == "/") return Path;
    return VtStringReplace(std::move(Path), "/", PathDelim, {rfReplaceAll});
  }

  std::string FileValue(char Letter, const std::string& File) const
  {
    // "F" and "P" are made relative to BaseDir. With base "/w/" and file "/w/a/c.txt", "F" gives
    // "a/c.txt" and "n" gives "c.txt".
    switch (Letter) {
      case 'f': return Delimited(File);
      case 'F': return Delimited(VtExtractRelativePath(BaseDir, File));
      case 'p': return Delimited(VtExtractFilePath(File));
      case 'P': return Delimited(VtExtractRelativePath(BaseDir, VtExtractFilePath(File)));
      case 'n': return VtExtractFileName(File);
      case 'b': return VtChangeFileExt(VtExtractFileName(File), "");
      default: return VtExtractFileExt(File);  // 'x'
    }
  }

  // Text has its "$NAME" references replaced already.
  std::string Word(std::string_view Text)
  {
    const std::string text(Text);
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t percent = text.find('%', i);
      if (percent == std::string::npos || percent + 1 == text.size()) {
        // A "%" that ends the word stays as it is.
        result.append(text, i);
        break;
      }
      result.append(text, i, percent - i);
      i = percent + 1;
      const char letter = text[i];
      if (letter == '%') {
        result += '%';
        ++i;
        continue;
      }
      const std::size_t closing = text.find('%', i);
      std::string value;
      // The text up to the next "%" must be the name of an existing variable. In "%f:%l" the
      // lookup of "f:" normally fails, and "f" is then read as a placeholder.
      if (closing != std::string::npos && VtGetEnvironmentVariable(text.substr(i, closing - i), value)) {
        result += value;
        i = closing + 1;
        continue;
      }
      // Only 1 and 2 select a side; in "%f3" the 3 stays as text after the file.
      const char digit = i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2') ? text[i + 1] : '\0';
      if (letter == 'l') {
        // "%l %l" gives Line1, then Line2. A form with a digit sets the flag too, so "%l2 %l"
        // gives Line2 twice.
        const bool second = digit ? digit == '2' : LineExpanded;
        result += std::to_string(second ? Line2 : Line1);
        LineExpanded = true;
      } else if (IsFilePlaceholder(letter)) {
        const bool second = digit ? digit == '2' : FileExpanded;
        result += FileValue(letter, second ? File2 : File1);
        // Only the full-path forms move on to the second file: "%f %n" gives File1 and the name of
        // File2, but "%n %n" gives the name of File1 twice.
        if (letter == 'f' || letter == 'F') FileExpanded = true;
        AnyFile = true;
      } else {
        // Not a placeholder: the "%" goes, the character stays as text.
        continue;
      }
      i += digit ? 2 : 1;
    }
    return result;
  }
};

}  // namespace

std::vector<std::string> TOpenWithItem::ToArgv(const std::string& File1, const std::string& File2, int Line1, int Line2,
                                               const std::string& BaseDir) const
{
  TOpenWithExpansion expansion{File1, File2, Line1, Line2, VtIncludeTrailingPathDelimiter(BaseDir), FPathDelim};
  std::vector<std::string> words =
      DvExpandCmdTemplate(FCmdLine, false, [&expansion](std::string_view Text) { return expansion.Word(Text); });
  if (!expansion.AnyFile) words.push_back(expansion.Delimited(File1));
  return words;
}

TExternalCmdJob* TOpenWithItem::JobCreate(TJobContext* Context, const std::string& File1, const std::string& File2,
                                          const std::string& BaseDir, int Line1, int Line2) const
{
  auto* job = Context->MakeJob<TExternalCmdJob>();  // owned by Context from here on
  job->SetErrorStringPrefix(Format(VtLoadResString(SOpenWithFailed), {FDescription}));
  job->WorkingDir = ToWorkingDir(File1, BaseDir);
  // Takes the directory just resolved, not the BaseDir argument, so that relative paths from "%F"
  // and "%P" fit the place where the command runs.
  job->Argv = ToArgv(File1, File2, Line1, Line2, job->WorkingDir);
  // A refresh when done needs the end of the command, so it implies waiting.
  if (FRefreshWhenDone || FWaitFor) job->SetOptions({ecWaitFor});
  return job;
}

bool TOpenWithItem::GetIs2Sided() const
{
  // Reads the raw template by the rules of Word: "%f %f" and "%n2" need a second file, "%n %n"
  // doesn't.
  int fileCount = 0;
  for (std::size_t i = 0; i + 1 < FCmdLine.size(); ++i) {
    if (FCmdLine[i] != '%') continue;
    const char letter = FCmdLine[i + 1];
    if (letter == '%') {
      // Skips the second "%", or "%%f" would count as a placeholder.
      ++i;
      continue;
    }
    if (!IsFilePlaceholder(letter)) continue;
    const bool two = i + 2 < FCmdLine.size() && FCmdLine[i + 2] == '2';
    if (two) return true;
    if ((letter == 'f' || letter == 'F') && ++fileCount >= 2) return true;
  }
  return false;
}

bool TOpenWithItem::SupportsSelection(int FileCount, int FolderCount) const
{
  const int total = FileCount + FolderCount;
  if (total <= 0) return false;
  // Two items pass without MultiInstance when the command takes a pair; three always need it. A
  // file with a folder needs both Handle flags below.
  if (total != 1 && !FMultiInstance && !(total == 2 && GetIs2Sided())) return false;
  if (FileCount > 0 && !FHandleFiles) return false;
  if (FolderCount > 0 && !FHandleFolders) return false;
  return true;
}

// ---------------------------------------------------------------------------
// TOpenWithList

constinit const TVtPersistentClassRec TOpenWithList::ClassRec = VtClassRec<TOpenWithList>("TOpenWithList");

// ---------------------------------------------------------------------------
// Command templates

std::vector<std::string> DvExpandCmdTemplate(std::string_view Template, bool SingleQuotes,
                                             const TDvCmdTextExpander& Expand)
{
  const auto isBlank = [](char C) { return C == ' ' || C == '\t'; };
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < Template.size() && isBlank(Template[i])) ++i;
  while (i < Template.size()) {
    std::string word;
    // Both quote kinds keep blanks inside the word, but double-quoted text lands here and is still
    // expanded. A quote that is never closed runs to the end of the template.
    std::string open;  // the part outside single quotes not expanded yet
    char quote = 0;
    for (; i < Template.size(); ++i) {
      const char c = Template[i];
      if (quote == '\'') {
        if (c == quote) quote = 0;
        else word += c;
      } else if (quote == '"') {
        if (c == quote) quote = 0;
        else open += c;
      } else if (c == '"') {
        quote = c;
      } else if (c == '\'' && SingleQuotes) {
        // What came before the quote is expanded and appended first, to keep the order; the quoted
        // text then goes to word untouched. Expand may thus run several times for one word, also
        // with empty text.
        word += Expand(VtReplaceEnvVars(open));
        open.clear();
        quote = c;
      } else if (isBlank(c)) {
        break;
      } else {
        open += c;
      }
    }
    // Expansion follows the splitting, so a value or file name with blanks stays within one
    // argument and needs no quotes. A bare pair of double quotes reaches this point as an empty
    // piece and still yields a word.
    word += Expand(VtReplaceEnvVars(open));
    words.push_back(std::move(word));
    while (i < Template.size() && isBlank(Template[i])) ++i;
  }
  return words;
}

// ---------------------------------------------------------------------------
// Running a command

int DvRunArgv(const std::vector<std::string>& Argv, const std::string& WorkingDir, bool Wait)
{
  TVtProcessStartInfo info;
  info.Argv = Argv;
  info.WorkingDir = WorkingDir;
  TVtProcess process;
  process.Start(info);
  // A failed start raises with the process's own error code, so a caller gets a return value only
  // for a command that did start: its status after waiting, or -1 without Wait.
  if (!process.Started()) RaiseLastOSError(process.StartError());
  // Without Wait the process object reaps the tool in the background.
  return Wait ? process.Wait().ShellStatus() : -1;
}
