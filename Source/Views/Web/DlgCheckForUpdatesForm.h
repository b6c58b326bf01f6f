// The "Program Updates and News" dialog: the update site's page for this
// program in the web browser control, with the "Download to Desktop only"
// choice below it.
//
// What a link on the page does is decided by UpdateLinkAction:
// - "inline://HOST/PATH" loads https://HOST/PATH inside, only on the
//   configured update site;
// - "download://" and "install://" likewise name a package on the site: the
//   Download Update dialog opens for it and this dialog closes (mrOK);
// - the update page itself (its "checkupdates.php" on the site) loads inside;
// - any other http, https or mailto address goes to the desktop's handler
//   (VtLaunchURL), anything else is refused with a beep.
// A page that cannot be loaded closes the dialog and says so. Showing the
// dialog also runs a silent check; closing it stores ToDesktop.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <string>

class TCheckForUpdatesState;
class TUiCheckBox;
class TUiPanel;
class TUiStatusBar;
class TUiWebBrowser;

inline constexpr TVtResourceString SCheckForUpdatesCaption{"dlgcheckforupdates.scaption",
                                                           "Program Updates and News"};
inline constexpr TVtResourceString SCheckForUpdatesToDesktop{"dlgcheckforupdates.stodesktop",
                                                             "&Download to Desktop only"};
inline constexpr TVtResourceString SWarnConnect{
    "dlgcheckforupdates.swarnconnect",
    "There was a problem connecting to the update site.\n\nPlease try again later, or contact Veltrano."};

enum class TUpdateLinkAction {
  Inside,    // loads in the dialog
  Inline,    // Target loads in the dialog
  Download,  // Target is the package to download
  Desktop,   // goes to the desktop's handler
  Refused    // a beep
};

// What a navigation request for URL does; Target is the https address of an
// inline page or a package. InlinePending: the request follows an inline
// link (the load it started).
TUpdateLinkAction UpdateLinkAction(const std::string& URL, bool InlinePending, std::string& Target);

class TCheckForUpdatesDialog : public TDvDialog {
public:
  explicit TCheckForUpdatesDialog(TComponent* AOwner);

  TUiWebBrowser* WebBrowser = nullptr;
  TUiPanel* ToDesktopPanel = nullptr;
  TUiCheckBox* ToDesktopEdit = nullptr;
  TUiStatusBar* StatusBar = nullptr;

  // The state store's update state (nullptr without a store).
  static TCheckForUpdatesState* State();

  void WebBrowserCanNavigate(void* Sender, const std::string& URL, bool& Allow);
  void WebBrowserNavigateError(void* Sender);
  void WebBrowserStatusTextChange(void* Sender, const std::string& Text);

protected:
  void DoCreate() override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void Navigate();
  void ToDesktopPanelPaint(void* Sender);

  bool FInlinePending = false;
  bool FFailed = false;
};

// Installs the dialog as DvShowUpdatesDialog (the windowed program's start).
void CheckForUpdatesDialogInstall();
