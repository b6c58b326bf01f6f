#include "UiWebBrowser.h"

#include "LclWidgets.h"
#include "VtFileAPIShell.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <string>

namespace {

std::string UrlText(const QUrl& Url) { return Url.toString(QUrl::FullyEncoded).toStdString(); }

// Hands Url to the desktop when it is a web or mail address; files, programs
// and other schemes never start from a page.
void LaunchOutside(const QUrl& Url)
{
  const QString scheme = Url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
    LclDispatch(nullptr, [&] { VtLaunchURL(UrlText(Url)); });
}

// Whether Chromium shows Url itself; it would pass any other scheme (mail,
// registered handlers) to the desktop on its own.
bool ShownInside(const QUrl& Url)
{
  static const QStringList inside = {"http", "https", "file", "data", "about", "blob", "qrc"};
  return inside.contains(Url.scheme().toLower());
}

// Addresses that never leave the machine: what plain content may load.
bool LocalUrl(const QUrl& Url)
{
  static const QStringList local = {"file", "data", "about", "blob", "qrc"};
  return local.contains(Url.scheme().toLower());
}

// The hidden page that answers a request for a new window: its first
// navigation goes to LaunchOutside and is refused; then the page goes.
class TUiNewWindowPage final : public QWebEnginePage {
public:
  using QWebEnginePage::QWebEnginePage;

protected:
  bool acceptNavigationRequest(const QUrl& Url, NavigationType /*Type*/, bool /*IsMainFrame*/) override
  {
    if (FDone) return false;
    FDone = true;
    deleteLater();
    LaunchOutside(Url);
    return false;
  }

private:
  bool FDone = false;
};

// The browser's page: asks the control before every load and reports links
// under the mouse, history and results to it. The control is the one its view
// stands for; once the control is gone nothing loads and nothing is raised.
class TUiWebPage final : public QWebEnginePage {
public:
  explicit TUiWebPage(QWebEngineView& View) : QWebEnginePage(&View), FView(&View)
  {
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& Url) {
      if (TUiWebBrowser* b = Target()) LclDispatch(b, [&] { b->StatusTextChange(Url.toStdString()); });
    });
    connect(this, &QWebEnginePage::urlChanged, this, [this] { UpdateHistory(); });
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& Info) {
      UpdateHistory();
      TUiWebBrowser* b = Target();
      if (!b) return;
      // An HTTP error status came with its content: the page is shown.
      const bool shown = Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                         (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                          Info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
      if (shown) {
        LclDispatch(b, [&] { b->NavigateComplete(UrlText(url())); });
      } else if (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        LclDispatch(b, [&] {
          bool cancel = false;
          b->NavigateError(UrlText(url()), cancel, 0);
        });
      }
    });
  }

protected:
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool /*IsMainFrame*/) override
  {
    TUiWebBrowser* b = Target();
    bool result = false;
    if (b) LclDispatch(b, [&] { result = b->CanNavigate(UrlText(Url)); });
    // The host may have freed the control meanwhile.
    b = Target();
    if (!result || !b) return false;
    // Plain content reaches no other machine.
    if (b->PlainContent() && !LocalUrl(Url)) return false;
    // Back or forward between plain content and a page: loaded afresh under
    // its own settings instead of the current ones.
    if (Type == NavigationTypeBackForward && b->ShownAsPlainContent(UrlText(Url)) != b->PlainContent()) {
      const QString address = Url.isLocalFile() ? Url.toLocalFile() : Url.toString();
      const bool plain = !b->PlainContent();
      QMetaObject::invokeMethod(
          this,
          [this, address, plain] {
            if (TUiWebBrowser* target = Target()) target->Navigate(address, plain);
          },
          Qt::QueuedConnection);
      return false;
    }
    if (ShownInside(Url)) return true;
    // An allowed address Chromium would hand to the desktop itself goes through ours.
    LaunchOutside(Url);
    return false;
  }

  QWebEnginePage* createWindow(WebWindowType /*Type*/) override
  {
    if (!Target() || Target()->PlainContent()) return nullptr;
    return new TUiNewWindowPage(profile(), this);
  }

private:
  TUiWebBrowser* Target() const { return FView ? dynamic_cast<TUiWebBrowser*>(LclControlOf(FView)) : nullptr; }

  void UpdateHistory()
  {
    TUiWebBrowser* b = Target();
    if (!b) return;
    const QWebEngineHistory* h = history();
    const bool back = h->canGoBack();
    const bool forward = h->canGoForward();
    LclDispatch(b, [&] { b->HistoryChanged(back, forward); });
  }

  QPointer<QWebEngineView> FView;
};

// The browser's widget; it takes the keyboard focus.
class TUiCocoaWebBrowser final : public QWebEngineView {
public:
  explicit TUiCocoaWebBrowser(QWidget* Parent) : QWebEngineView(Parent)
  {
    setPage(new TUiWebPage(*this));
    setFocusPolicy(Qt::StrongFocus);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TUiWebBrowser

TUiWebBrowser::TUiWebBrowser(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

TUiWebBrowser::~TUiWebBrowser() = default;

void TUiWebBrowser::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TUiWebBrowser)))
    LclRegisterWidgetFactory<TUiWebBrowser>(&TUiCocoaWSWebBrowser::CreateHandle);
}

QWidget* TUiCocoaWSWebBrowser::CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  return LclMakeWidget<TUiCocoaWebBrowser>(AWinControl, AParams);
}

QWebEngineView* UiWebViewOf(TUiWebBrowser& Browser) { return static_cast<QWebEngineView*>(Browser.Handle()); }

void TUiWebBrowser::Init(const std::string& AURL, bool APlainContent)
{
  Navigate(QString::fromStdString(AURL), APlainContent);
}

void TUiWebBrowser::Navigate(const QString& AURL, bool APlainContent)
{
  const bool web = AURL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                   AURL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                   AURL.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
  const QUrl url = web ? QUrl(AURL) : QUrl::fromLocalFile(QDir::current().absoluteFilePath(AURL));
  QWebEngineView* view = UiWebViewOf(*this);
  FPlainContent = APlainContent;
  if (APlainContent)
    FPlainUrls.insert(UrlText(url));
  else
    FPlainUrls.erase(UrlText(url));
  // Set before the load, so that its document starts under them.
  QWebEngineSettings* settings = view->page()->settings();
  if (APlainContent) {
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  } else {
    settings->resetAttribute(QWebEngineSettings::JavascriptEnabled);
    settings->resetAttribute(QWebEngineSettings::PluginsEnabled);
  }
  view->load(url);
}

bool TUiWebBrowser::ShownAsPlainContent(const std::string& AURL) const { return FPlainUrls.count(AURL) > 0; }

void TUiWebBrowser::GoBack() { UiWebViewOf(*this)->back(); }
void TUiWebBrowser::GoForward() { UiWebViewOf(*this)->forward(); }
void TUiWebBrowser::Refresh() { UiWebViewOf(*this)->reload(); }

bool TUiWebBrowser::CanNavigate(const std::string& AURL)
{
  bool result = true;
  if (OnCanNavigate) OnCanNavigate(this, AURL, result);
  return result;
}

void TUiWebBrowser::HistoryChange()
{
  if (OnHistoryChange) OnHistoryChange(this);
}

void TUiWebBrowser::NavigateComplete(const std::string& AURL)
{
  if (OnNavigateComplete) OnNavigateComplete(this, AURL);
}

void TUiWebBrowser::NavigateError(const std::string& /*AURL*/, bool& ACancel, int /*ACode*/)
{
  if (OnNavigateError) OnNavigateError(this);
  ACancel = true;
}

void TUiWebBrowser::StatusTextChange(const std::string& AText)
{
  if (OnStatusTextChange) OnStatusTextChange(this, AText);
}

void TUiWebBrowser::HistoryChanged(bool ACanGoBack, bool ACanGoForward)
{
  if (ACanGoBack == FCanGoBack && ACanGoForward == FCanGoForward) return;
  FCanGoBack = ACanGoBack;
  FCanGoForward = ACanGoForward;
  HistoryChange();
}

void TUiWebBrowser::ClearEvents()
{
  TWinControl::ClearEvents();
  OnCanNavigate = {};
  OnHistoryChange = {};
  OnNavigateComplete = {};
  OnNavigateError = {};
  OnRefresh = {};
  OnStatusTextChange = {};
}
