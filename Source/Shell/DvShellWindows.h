// Everything a request does that needs a window: views, dialogs, main
// windows, workspaces. The GUI installs its implementation at start-up;
// without one (no display, tests, scripts) the headless implementation
// refuses each call by raising EDvNoWindow, which names the request.
#pragma once

#include "VtClasses.h"

#include <string>
#include <string_view>

class TVtXMLElement;
struct TDirScriptData;
struct TDirSessionData;
struct TFileSessionData;
struct TSessionClassRec;

// A request that needs a window while none can be shown. The message names
// the request and says that this build has no windows.
VT_DECLARE_EXCEPTION(EDvNoWindow, EVtException)

class TDvShellWindows {
public:
  virtual ~TDvShellWindows() = default;
  // False in the headless implementation: callers that must change nothing
  // before a refusal ask first.
  virtual bool Available() const = 0;
  virtual void DirViewNew(const TDirSessionData& Data) = 0;
  virtual void FileViewNew(const TFileSessionData& Data) = 0;
  virtual void QuickCompareDialog(const TFileSessionData& Data) = 0;
  // Any other request needing a window (a new main window, a saved
  // workspace or session, a script, a settings import, a message box),
  // named for the refusal.
  virtual void Open(std::string_view Request) = 0;

  // The requests of the command line that open windows. Each refuses
  // through Open, naming itself, until an implementation does more.
  // The main windows open now.
  virtual int MainWindowCount() const { return 0; }
  // A new main window with its default view, brought to the front.
  virtual void MainWindowNew() { Open("A new main window"); }
  // Restores the saved workspace of that name.
  virtual void WorkspaceRestore(const std::string& Name) { Open("Restoring the workspace \"" + Name + "\""); }
  // Opens the saved session Node (the session store's) in a view.
  virtual void SessionViewOpen(TVtXMLElement& Node, const std::string& Name)
  {
    Open("Opening the saved session \"" + Name + "\"");
  }
  // A new, empty view of the session class.
  virtual void SessionViewNew(const TSessionClassRec& Class);
  // Runs a script in the script window (not silent) and answers its exit
  // code. Headless: refused, "needs a window; add -silent".
  virtual int ScriptRun(const TDirScriptData& Data);
  // Opens the import wizard on the settings file FileName.
  virtual void ImportSettings(const std::string& FileName)
  {
    Open("Importing the settings package \"" + FileName + "\"");
  }
  // Offers to import the settings of an older version from its state file
  // (asks first); the first start-up's offer.
  virtual void OfferSettingsImport(const std::string& StateFile) { Open("The offer to import older settings"); }

  // The developers' switches; the program ends after each.
  // -exportdummy: asks where to write the placeholder settings package and
  // writes it (a failure is shown and ends the program with 100).
  virtual void ExportDummy() { Open("The developer switch -exportdummy"); }
  // -showdfm: shows the designed window or frame of the class named exactly
  // ClassName; false, showing nothing, when no such class is registered.
  virtual bool ShowDfm(const std::string& ClassName)
  {
    Open("The developer switch -showdfm");
    return true;
  }
  // -showdfms: the list of the designed windows to open from.
  virtual void ShowDfms() { Open("The developer switch -showdfms"); }
};

// The installed implementation; the headless one until the GUI sets its own.
TDvShellWindows& DvShellWindows();
void DvSetShellWindows(TDvShellWindows* Windows);
