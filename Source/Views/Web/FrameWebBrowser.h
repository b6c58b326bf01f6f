// The embedded web view of the views: the web browser control filling the
// frame over a bottom row with Back, Forward, Refresh and the status text.
//
// Init shows an address or a temporary file (a page made for the frame);
// the frame owns that file from then on and deletes it when another Init
// replaces it and when the frame is freed. It deletes only a file of its
// own: a regular file directly inside this process's private temporary
// folder; a name elsewhere (or leaving the folder through "..") is shown
// and left alone. Nothing to show, or an empty file, shows "about:blank".
//
// A page made from a file that is no web page is shown as plain content:
// no scripts, no plugins, nothing from other machines (UiWebBrowser.h); a
// refresh keeps it so.
//
// The web view is made when the frame is first shown or given a page, so a
// hidden frame never starts the web engine.
//
// The status text (the address of the link under the mouse) is shown as
// plain text.
#pragma once

#include "UiForms.h"

#include <string>

class TUiLabel;
class TUiPanel;
class TUiSpeedButton;
class TUiWebBrowser;

class TWebBrowserFrame : public TUiFrame {
public:
  explicit TWebBrowserFrame(TComponent* AOwner);
  // Deletes the temporary file (see above).
  ~TWebBrowserFrame() override;

  // Shows ATempFile when given, else AAddress (either may be empty), as
  // plain content when APlainContent is set. A new temporary file name
  // deletes the previous file first.
  void Init(const std::string& AAddress, const std::string& ATempFile, bool APlainContent = false);

  // What is shown.
  const std::string& URL() const { return FURL; }
  const std::string& TempFile() const { return FTempFile; }

  // The owner may make the page again and call Init; when the address is
  // still the same afterwards the web view reloads it.
  TNotifyEvent OnRefresh;
  void ClearEvents() override;

  void BackBtnClick(void* Sender);
  void ForwardBtnClick(void* Sender);
  void RefreshBtnClick(void* Sender);
  void WebBrowserHistoryChange(void* Sender);
  void WebBrowserStatusTextChange(void* Sender, const std::string& AText);
  void WebBrowserRefresh(void* Sender);

  TUiWebBrowser* WebBrowser = nullptr;
  TUiPanel* BottomPanel = nullptr;
  TUiSpeedButton* BackBtn = nullptr;
  TUiSpeedButton* ForwardBtn = nullptr;
  TUiSpeedButton* RefreshBtn = nullptr;
  TUiLabel* StatusLbl = nullptr;

private:
  std::string FTempFile;
  std::string FURL;
};

// True when Path names a regular file directly inside this process's
// private temporary folder (not a link, not through "..").
bool WebBrowserFrameOwnsFile(const std::string& Path);
