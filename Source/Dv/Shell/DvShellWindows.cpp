/*
 * Holds the one current TDvShellWindows object, through which windows are requested. Until another
 * is installed, it is a headless object that answers each request by throwing EDvNoWindow with a
 * text naming what was asked for.
 */
#include "DvShellWindows.h"

#include "DirScript.h"
#include "DirScriptRun.h"
#include "DvDisplay.h"
#include "DvSessions.h"
#include "VtFormat.h"

#include <string>

namespace {

constexpr const char* ShellWindowsRefusedText = "%s needs a window, and this build of Duvessa has none";
constexpr const char* ShellWindowsNoDisplayText = "%s needs a window, and none can be shown: %s";
constexpr const char* ShellWindowsScriptRefusedText = "%s needs a window; add -silent";

std::string ShellWindowsScriptRequest(const TDirScriptData& Data)
{
  return "Running the script \"" + Data.ScriptFile + "\"";
}

// Open throws on both of its paths, so none of the requests here returns to its caller.
class TDvHeadlessWindows final : public TDvShellWindows {
public:
  bool Available() const override { return false; }
  void DirViewNew(const TDirSessionData&) override { Open("A folder comparison"); }
  void FileViewNew(const TFileSessionData&) override { Open("A file comparison"); }
  void QuickCompareDialog(const TFileSessionData&) override { Open("The Quick Compare dialog"); }
  // Overrides the base version to suggest -silent, the way to run a script without a window,
  // whatever the display's state.
  int ScriptRun(const TDirScriptData& Data) override
  {
    throw EDvNoWindow(Format(ShellWindowsScriptRefusedText, {ShellWindowsScriptRequest(Data)}));
  }
  void Open(std::string_view Request) override
  {
    // A known reason for the missing display goes into the message; an empty one means the build
    // itself has no windows.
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
  // The error code below is reached only when the installed object's Open returns instead of
  // throwing.
  Open(ShellWindowsScriptRequest(Data));
  return DirScriptExitError;
}

TDvShellWindows& DvShellWindows() { return *ShellWindowsInstalled; }

// Only the pointer is kept, so the object must outlive its installation; installing nullptr before
// destroying it brings the headless one back.
void DvSetShellWindows(TDvShellWindows* Windows) { ShellWindowsInstalled = Windows ? Windows : &ShellWindowsHeadless; }
