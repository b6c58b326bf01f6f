// The web browser control: a windowed control that shows web pages and lets
// its host decide what loads inside it.
// - Navigate takes "http://" and "https://" addresses (any case) and
//   "about:blank" as web addresses; anything else is a local file path
//   (relative to the current folder when not absolute).
// - Every load (typed by Navigate, a clicked link, a redirect, a frame load)
//   asks CanNavigate first; with no OnCanNavigate everything loads inside.
//   A refused load keeps the current page and raises nothing.
// - OnStatusTextChange reports the address of the link under the mouse (also
//   over an element inside the link), empty text when the mouse leaves links.
// - The history flags follow the page's history after each change of
//   address; OnHistoryChange runs only when a flag changed.
// - A finished load raises OnNavigateComplete with the current address (also
//   an HTTP error page whose content arrived); a load that failed before
//   content arrived raises OnNavigateError.
// - A link or script asking for a new window never opens one here: its
//   address goes to VtLaunchURL when it is http, https or mailto, and is
//   dropped otherwise; the control's page never changes.
// - An allowed address of a scheme Chromium does not show itself (mail, a
//   registered handler) is never passed to the desktop by Qt: it goes to
//   VtLaunchURL when it is mailto, and is dropped otherwise.
// - Pages get no access from local files to remote addresses, and scripts
//   open no windows without a user gesture.
// - Plain content (a file that is no web page, shown as HTML: text, not a
//   program): Navigate's APlainContent sets, for that load and those after
//   it until the next Navigate, scripts and plugins off, and only local
//   addresses (file, data, about, blob, qrc) load inside (a link, a
//   redirect, a frame; a local file's pictures and style sheets come from
//   no other machine anyway, see below); no new window is asked for.
//   Back or forward between an address last shown as plain content and one
//   shown as a page loads it afresh (a new Navigate, after the refused one)
//   under its own settings. A page keeps Qt WebEngine's defaults.
// - A view whose control is gone (Chromium may keep the widget a moment)
//   refuses every load and raises nothing.
// Qt WebEngine lives in this library only, so that the other test programs
// never load Chromium.
#pragma once

#include "LclControls.h"

#include <QString>

#include <set>
#include <string>

class QWebEngineView;

// The host's answer whether AURL may load inside; AResult starts true.
using TUiWebBrowserCanNavigateEvent = TVtMethodEvent<const std::string& /*AURL*/, bool& /*AResult*/>;
using TUiWebBrowserNavigateCompleteEvent = TVtMethodEvent<const std::string& /*AURL*/>;
using TUiWebBrowserStatusTextChangeEvent = TVtMethodEvent<const std::string& /*AText*/>;

class TUiWebBrowser : public TWinControl {
public:
  // TabStop true.
  explicit TUiWebBrowser(TComponent* AOwner);
  ~TUiWebBrowser() override;

  // Navigate with AURL (UTF-8).
  void Init(const std::string& AURL, bool APlainContent = false);
  // Loads AURL (see above), as plain content when APlainContent is set; the
  // load asks CanNavigate like any other. Makes the widget when it does not
  // exist.
  void Navigate(const QString& AURL, bool APlainContent = false);
  // Whether the last Navigate was of plain content.
  bool PlainContent() const { return FPlainContent; }
  // Whether AURL (as the view spells it) was last navigated to as plain
  // content.
  bool ShownAsPlainContent(const std::string& AURL) const;
  void GoBack();
  void GoForward();
  void Refresh();

  bool CanGoBack() const { return FCanGoBack; }
  bool CanGoForward() const { return FCanGoForward; }

  // True unless OnCanNavigate is assigned; else its answer.
  bool CanNavigate(const std::string& AURL);
  // Raise their events when assigned.
  void HistoryChange();
  void NavigateComplete(const std::string& AURL);
  // Raises OnNavigateError, then sets ACancel; the address and code are not
  // passed on.
  void NavigateError(const std::string& AURL, bool& ACancel, int ACode);
  void StatusTextChange(const std::string& AText);
  // The view reports its history: the flags are stored, and HistoryChange
  // runs when one of them changed.
  void HistoryChanged(bool ACanGoBack, bool ACanGoForward);

  TUiWebBrowserCanNavigateEvent OnCanNavigate;
  TNotifyEvent OnHistoryChange;
  TUiWebBrowserNavigateCompleteEvent OnNavigateComplete;
  TNotifyEvent OnNavigateError;
  // Stored with the form; never raised by the control.
  TNotifyEvent OnRefresh;
  TUiWebBrowserStatusTextChangeEvent OnStatusTextChange;
  void ClearEvents() override;

  void WSRegisterClass() override;

private:
  bool FCanGoBack = false;
  bool FCanGoForward = false;
  bool FPlainContent = false;
  std::set<std::string> FPlainUrls;
};

// The widget-set class of the browser: its widget is a QWebEngineView with
// our page.
struct TUiCocoaWSWebBrowser {
  static QWidget* CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams);
};

// The browser's view (made when missing).
QWebEngineView* UiWebViewOf(TUiWebBrowser& Browser);
