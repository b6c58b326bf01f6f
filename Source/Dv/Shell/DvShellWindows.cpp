#include "DvShellWindows.h"

#include "DvSessions.h"
#include "VtFormat.h"

namespace {

constexpr const char* ShellWindowsRefusedText = "%s needs a window, and this build of Duvessa has none";

class TDvHeadlessWindows final : public TDvShellWindows {
public:
  bool Available() const override { return false; }
  void DirViewNew(const TDirSessionData&) override { Open("A folder comparison"); }
  void FileViewNew(const TFileSessionData&) override { Open("A file comparison"); }
  void QuickCompareDialog(const TFileSessionData&) override { Open("The Quick Compare dialog"); }
  void Open(std::string_view Request) override
  {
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

TDvShellWindows& DvShellWindows() { return *ShellWindowsInstalled; }

void DvSetShellWindows(TDvShellWindows* Windows) { ShellWindowsInstalled = Windows ? Windows : &ShellWindowsHeadless; }
