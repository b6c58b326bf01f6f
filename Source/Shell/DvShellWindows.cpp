/*
 * Stands in for the windows while none are installed: a request is turned into a phrase that names
 * it, and the refusal built from that phrase is thrown. The base class defaults call the virtual
 * Open, so an installed implementation also decides what becomes of the requests it does not
 * override.
 */
#include "DvShellWindows.h"

#include "DirScript.h"
#include "DirScriptRun.h"
#include "DvDisplay.h"
#include "DvFileSessionHelpers.h"
#include "DvSessions.h"
#include "VtFormat.h"

#include <string>
#include <vector>

namespace {

constexpr const char* ShellWindowsRefusedText = "%s needs a window, and this build of Duvessa has none";
constexpr const char* ShellWindowsNoDisplayText = "%s needs a window, and none can be shown: %s";
constexpr const char* ShellWindowsScriptRefusedText = "%s needs a window; add -silent";

std::string ShellWindowsScriptRequest(const TDirScriptData& Data)
{
  return "Running the script \"" + Data.ScriptFile + "\"";
}

// A file request named as the user gave it, by its files: "The comparison
// of "a.txt" and "b.txt"" (what a view or the Quick Compare dialog would
// show is the program's choice).
std::string ShellWindowsFileRequest(const TFileSessionData& Data)
{
  std::vector<std::string> named;
  for (const TFileSide side : {fsLeft, fsRight, fsCenter})
    if (!Data.Specs[side].empty()) named.push_back("\"" + Data.Specs[side] + "\"");
  if (named.empty()) return Data.Merge ? "A file merge" : "A file comparison";
  // A single file "a.txt" reads as opening it, but a merge skips this case and becomes "The merge
  // of" that file.
  if (named.size() == 1 && !Data.Merge) return "Opening " + named[0];
  std::string files = named[0];
  // Only the last name is joined with "and": three files read as "a", "b" and "c", two as "a" and
  // "b".
  for (std::size_t i = 1; i < named.size(); ++i) files += (i + 1 == named.size() ? " and " : ", ") + named[i];
  return (Data.Merge ? "The merge of " : "The comparison of ") + files;
}

class TDvHeadlessWindows final : public TDvShellWindows {
public:
  bool Available() const override { return false; }
  void DirViewNew(const TDirSessionData&) override { Open("A folder comparison"); }
  void FileViewNew(const TFileSessionData& Data) override { Open(ShellWindowsFileRequest(Data)); }
  void QuickCompareDialog(const TFileSessionData& Data) override { Open(ShellWindowsFileRequest(Data)); }
  int ScriptRun(const TDirScriptData& Data) override
  {
    // Thrown here instead of through Open, so the hint to add -silent appears even when a reason
    // for the missing display is known.
    throw EDvNoWindow(Format(ShellWindowsScriptRefusedText, {ShellWindowsScriptRequest(Data)}));
  }
  void Open(std::string_view Request) override
  {
    if (!DvNoDisplayReason().empty())
      throw EDvNoWindow(Format(ShellWindowsNoDisplayText, {std::string(Request), DvNoDisplayReason()}));
    throw EDvNoWindow(Format(ShellWindowsRefusedText, {std::string(Request)}));
  }
};

TDvHeadlessWindows ShellWindowsHeadless;
TDvShellWindows* ShellWindowsInstalled = &ShellWindowsHeadless;

}  // namespace

void TDvShellWindows::SessionViewNew(const TSessionClassRec& Class)
{
  Open("A new " + Class.ClassTitleEn() + " view");
}

int TDvShellWindows::ScriptRun(const TDirScriptData& Data)
{
  Open(ShellWindowsScriptRequest(Data));
  // Reached only when an implementation's Open returns instead of throwing.
  return DirScriptExitError;
}

TDvShellWindows& DvShellWindows() { return *ShellWindowsInstalled; }

// Only the pointer is kept, so the object must stay alive while installed; null brings back the
// headless one.
void DvSetShellWindows(TDvShellWindows* Windows) { ShellWindowsInstalled = Windows ? Windows : &ShellWindowsHeadless; }
