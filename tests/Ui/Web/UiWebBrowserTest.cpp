// Mouse moves reach the window as the platform would send them.
#define QTEST_QPA_MOUSE_HANDLING
#include "UiWebBrowser.h"

#include "LclTestSupport.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"
#include "UiWebTestServer.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int KWait = 30000;  // Chromium's first start on a busy machine

// Block links at fixed places: "next" to b.html, a picture link to c.html,
// new-window links, and plain text below them.
const char* const KPageA = R"(<html><head><title>A</title><style>
body { margin: 0; font: 16px sans-serif; background: #eef4ff }
a { position: absolute; left: 0; display: block; width: 200px; height: 40px; background: #cde }
</style></head><body>
<a id="next" href="b.html" style="top: 0">next page</a>
<a id="pic" href="c.html" style="top: 60px"><img width="200" height="40" src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='200' height='40'%3E%3Crect width='200' height='40' fill='%2348c'/%3E%3C/svg%3E"></a>
<a id="web" href="WEB" target="_blank" style="top: 120px">new window</a>
<a id="mail" href="mailto:someone@example.org" target="_blank" style="top: 180px">mail</a>
<a id="file" href="file:///bin/sh" target="_blank" style="top: 240px">program</a>
<a id="mailhere" href="mailto:here@example.org" style="left: 210px; top: 0; width: 180px">mail here</a>
<a id="custom" href="vnc://host/" style="left: 210px; top: 60px; width: 180px">custom scheme</a>
<p style="position: absolute; left: 0; top: 300px">plain text</p>
</body></html>)";

class UiWebBrowserTest : public TLclWindowTest {
protected:
  UiWebBrowserTest() : TLclWindowTest(400, 360) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    ASSERT_TRUE(Dir.isValid());
    std::string a = KPageA;
    a.replace(a.find("WEB"), 3, Server.Url("/new"));
    Write("a.html", a);
    Write("b.html", "<html><title>B</title><body>second page</body></html>");
    Write("c.html", "<html><title>C</title><body>third page</body></html>");
    Server.Pages["/"] = {200, "<html><title>Server</title><body>served</body></html>"};
    Browser = Make<TUiWebBrowser>(0, 0, 400, 360);
    Browser->OnCanNavigate = VtMethod<&UiWebBrowserTest::CanNavigate>(this);
    Browser->OnHistoryChange = VtMethod<&UiWebBrowserTest::History>(this);
    Browser->OnNavigateComplete = VtMethod<&UiWebBrowserTest::Complete>(this);
    Browser->OnNavigateError = VtMethod<&UiWebBrowserTest::Error>(this);
    Browser->OnStatusTextChange = VtMethod<&UiWebBrowserTest::StatusText>(this);
    TVtDesktopHandoffs handoffs;
    handoffs.LaunchURL = [this](const std::string& URL) {
      Launched.push_back(URL);
      return true;
    };
    FHandoffs = VtSetDesktopHandoffs(handoffs);
  }
  void TearDown() override
  {
    VtSetDesktopHandoffs(FHandoffs);
    TLclWindowTest::TearDown();
  }

  void Write(const std::string& Name, const std::string& Text)
  {
    QFile f(Dir.filePath(QString::fromStdString(Name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text.data(), static_cast<qint64>(Text.size()));
  }
  QString Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)); }
  std::string FileUrl(const std::string& Name) const
  {
    return QUrl::fromLocalFile(Path(Name)).toString(QUrl::FullyEncoded).toStdString();
  }
  QWebEngineView& View() { return *UiWebViewOf(*Browser); }
  // The widget Chromium takes input on.
  QWidget* Input()
  {
    QWidget* w = View().focusProxy();
    EXPECT_TRUE(w);
    return w ? w : &View();
  }
  // Waits until the page shows Title (and has finished loading).
  bool WaitTitle(const QString& Title)
  {
    return QTest::qWaitFor([&] { return View().title() == Title && !Completed.empty(); }, KWait);
  }
  void Load(const std::string& Name)
  {
    Completed.clear();
    Browser->Navigate(Path(Name));
    ASSERT_TRUE(WaitTitle(QString::fromStdString(Name).section('.', 0, 0).toUpper()));
  }
  void Click(QPoint At)
  {
    QTest::mouseMove(Input(), At);
    QTest::mouseClick(Input(), Qt::LeftButton, {}, At);
  }

  void CanNavigate(void* /*Sender*/, const std::string& AURL, bool& AResult)
  {
    Asked.push_back(AURL);
    if (Refused.count(AURL)) AResult = false;
  }
  void History(void* /*Sender*/)
  {
    Events.push_back(std::string("history") + (Browser->CanGoBack() ? " back" : "") +
                     (Browser->CanGoForward() ? " forward" : ""));
  }
  void Error(void* /*Sender*/) { Events.push_back("error"); }
  int Errors() const { return static_cast<int>(std::count(Events.begin(), Events.end(), "error")); }
  void Complete(void* /*Sender*/, const std::string& AURL) { Completed.push_back(AURL); }
  void StatusText(void* /*Sender*/, const std::string& AText) { Status.push_back(AText); }

  QTemporaryDir Dir;
  TTestHttpServer Server;
  TUiWebBrowser* Browser = nullptr;
  std::vector<std::string> Asked;
  std::set<std::string> Refused;
  std::vector<std::string> Events;
  std::vector<std::string> Completed;
  std::vector<std::string> Status;
  std::vector<std::string> Launched;

private:
  TVtDesktopHandoffs FHandoffs;
};

// Web addresses in any case load from the web; anything else is a file path,
// also an address of another scheme (relative to the current folder here).
TEST_F(UiWebBrowserTest, NavigateTakesWebAddressesAndFilePaths)
{
  ASSERT_TRUE(QDir().mkpath(Path("ftp:")));
  Write("ftp:/x.html", "<html><title>Ftp</title></html>");
  const QString cwd = QDir::currentPath();
  const auto back = VtOnScopeExit([&] { QDir::setCurrent(cwd); });
  ASSERT_TRUE(QDir::setCurrent(Dir.path()));
  const std::string server = Server.Url("/");
  struct TCase {
    QString Address;
    QString Title;
    std::string Url;
  } cases[] = {
    {QString::fromStdString("HTTP" + server.substr(4)), "Server", server},
    {Path("a.html"), "A", FileUrl("a.html")},
    {"ftp://x.html", "Ftp", FileUrl("ftp://x.html")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address.toStdString());
    Completed.clear();
    Asked.clear();
    Browser->Navigate(c.Address);
    ASSERT_TRUE(WaitTitle(c.Title));
    EXPECT_EQ(Completed.back(), c.Url);
    EXPECT_EQ(Asked, std::vector<std::string>{c.Url});  // the typed load asked the host too
  }
  EXPECT_EQ(Server.Requests.front(), "/");
}

// A refused address keeps the current page and raises nothing; the same link
// loads once the host allows it.
TEST_F(UiWebBrowserTest, HostDecidesWhatLoadsInside)
{
  Load("a.html");
  Refused.insert(FileUrl("b.html"));
  Asked.clear();
  Events.clear();
  Click({20, 20});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Asked.empty(); }, KWait));
  EXPECT_EQ(Asked, std::vector<std::string>{FileUrl("b.html")});
  Refused.clear();
  Completed.clear();
  Click({20, 20});
  ASSERT_TRUE(WaitTitle("B"));
  EXPECT_EQ(Completed, std::vector<std::string>{FileUrl("b.html")});
  // Neither the refused load nor the allowed one raised an error.
  EXPECT_EQ(Errors(), 0);
}

// The address under the mouse: a link, a picture inside a link, no link.
TEST_F(UiWebBrowserTest, StatusTextFollowsTheLinkUnderTheMouse)
{
  Load("a.html");
  // Qt sends no move to where the pointer already is (an earlier test may have left it on a link).
  QTest::mouseMove(Input(), {390, 350});
  const struct {
    QPoint At;
    std::string Text;
  } cases[] = {
    {{20, 20}, FileUrl("b.html")},
    {{20, 80}, FileUrl("c.html")},
    {{300, 330}, ""},
    {{150, 70}, FileUrl("c.html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Status.clear();
    QTest::mouseMove(Input(), c.At);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Status.empty(); }, KWait));
    EXPECT_EQ(Status.back(), c.Text);
  }
  // Chromium shows its frame a moment after the load.
  const auto painted = [&] { return Window->Handle()->grab().toImage().pixelColor(390, 130) == QColor(0xee, 0xf4, 0xff); };
  ASSERT_TRUE(QTest::qWaitFor(painted, KWait));
  LclTestShot(*Window->Handle(), "UiWebBrowser");
}

TEST_F(UiWebBrowserTest, HistoryFlagsFollowThePage)
{
  Load("a.html");
  EXPECT_FALSE(Browser->CanGoBack());
  Events.clear();
  Load("b.html");
  EXPECT_TRUE(Browser->CanGoBack());
  EXPECT_FALSE(Browser->CanGoForward());
  EXPECT_EQ(Events, std::vector<std::string>{"history back"});  // once, for the one flag that changed
  Events.clear();
  Completed.clear();
  Browser->GoBack();
  ASSERT_TRUE(WaitTitle("A"));
  EXPECT_EQ(Events, std::vector<std::string>{"history forward"});  // one event for both flags
  EXPECT_FALSE(Browser->CanGoBack());
  EXPECT_TRUE(Browser->CanGoForward());
  Completed.clear();
  Browser->GoForward();
  ASSERT_TRUE(WaitTitle("B"));
  EXPECT_TRUE(Browser->CanGoBack());
  EXPECT_FALSE(Browser->CanGoForward());
}

// New-window links go to the desktop for web and mail addresses only; a
// script without a user gesture opens nothing; the page stays.
TEST_F(UiWebBrowserTest, NewWindowLinksGoToTheDesktop)
{
  Load("a.html");
  const std::string scripted = Server.Url("/scripted");
  View().page()->runJavaScript(QString::fromStdString("window.open('" + scripted + "')"));
  Click({20, 260});  // file:///bin/sh: never started
  Click({20, 140});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Launched.empty(); }, KWait));
  Click({20, 200});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Launched.size() >= 2; }, KWait));
  EXPECT_EQ(Launched, (std::vector<std::string>{Server.Url("/new"), "mailto:someone@example.org"}));
  EXPECT_EQ(View().title().toStdString(), "A");
  EXPECT_EQ(View().url(), QUrl::fromLocalFile(Path("a.html")));
  EXPECT_TRUE(Server.Requests.empty());  // the new-window address was not loaded here
}

// Links the page cannot show itself reach the desktop only through the launch
// hook, and only mail addresses among them.
TEST_F(UiWebBrowserTest, OutsideSchemesGoThroughTheLaunchHook)
{
  Load("a.html");
  Click({220, 80});  // vnc://host/: never started
  Click({220, 20});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Launched.empty(); }, KWait));
  EXPECT_EQ(Launched, std::vector<std::string>{"mailto:here@example.org"});
  EXPECT_EQ(View().url(), QUrl::fromLocalFile(Path("a.html")));
}

// A load that fails before content arrives raises OnNavigateError; an error
// status with content shows the page and completes.
TEST_F(UiWebBrowserTest, FailedLoadsRaiseNavigateError)
{
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  Browser->Navigate(QString("http://127.0.0.1:%1/").arg(closedPort));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Errors() > 0; }, KWait));
  EXPECT_EQ(Errors(), 1);
  EXPECT_TRUE(Completed.empty());

  Events.clear();
  Browser->Navigate(QString::fromStdString(Server.Url("/gone")));
  ASSERT_TRUE(WaitTitle("Missing"));
  EXPECT_EQ(Completed.back(), Server.Url("/gone"));
  EXPECT_EQ(Errors(), 0);
}

// Once the control is gone, its view loads nothing and raises nothing.
TEST_F(UiWebBrowserTest, ViewWithoutItsControlRefusesEverything)
{
  Load("a.html");
  QWebEngineView& view = View();
  LclBridgeAttach(*Browser, nullptr);  // as while the control's widget is being deleted
  Asked.clear();
  Completed.clear();
  Events.clear();
  Status.clear();
  QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
  view.load(QUrl::fromLocalFile(Path("b.html")));
  ASSERT_TRUE(finished.wait(KWait));
  QTest::mouseMove(view.focusProxy(), {20, 20});
  QApplication::processEvents();
  EXPECT_EQ(view.title().toStdString(), "A");
  EXPECT_TRUE(Asked.empty());
  EXPECT_TRUE(Completed.empty());
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(Status.empty());
  LclBridgeAttach(*Browser, &view);
}

// A local page may not read remote addresses.
TEST_F(UiWebBrowserTest, LocalPagesCannotReachRemoteAddresses)
{
  Server.Pages["/data"] = {200, "secret"};
  Write("fetch.html", "<html><title>FETCH</title><script>fetch('" + Server.Url("/data") +
                          "').then(r => r.text()).then(t => document.title = t, e => document.title = 'blocked')"
                          "</script></html>");
  Browser->Navigate(Path("fetch.html"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return View().title() == "blocked" || View().title() == "secret"; }, KWait));
  EXPECT_EQ(View().title().toStdString(), "blocked");
}

// Plain content (a text file shown as HTML) runs no script and loads
// nothing from another machine, neither inside it nor by a click; the same
// markup as a page runs its script and follows its link; history does not
// take the page back to the plain copy under the page's settings.
TEST_F(UiWebBrowserTest, PlainContentRunsNoScriptsAndLoadsNothingRemote)
{
  Server.Pages["/page"] = {200, "<html><title>Remote</title><body>remote</body></html>"};
  const std::string markup =
      "<html><head><title>Plain</title><link rel='stylesheet' href='" + Server.Url("/style.css") +
      "'></head><body style='margin: 0'>"
      "<a id='remote' href='" + Server.Url("/page") + "' style='display: block; width: 200px; height: 40px'>remote</a>"
      "<a id='outside' href='" + Server.Url("/new") + "' target='_blank' "
      "style='display: block; width: 200px; height: 40px'>new window</a>"
      "<img src='" + Server.Url("/pic.svg") + "'><iframe src='" + Server.Url("/frame") + "'></iframe>"
      "<script>document.title = 'Ran'</script></body></html>";
  Write("page.html", markup);
  Write("plain.html", markup);

  // As a page the script runs (a local page fetches nothing remote either way).
  Browser->Navigate(Path("page.html"));
  ASSERT_TRUE(WaitTitle("Ran"));
  EXPECT_FALSE(Browser->PlainContent());

  // As plain content: the title stays and the server hears nothing.
  Completed.clear();
  Browser->Navigate(Path("plain.html"), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Completed.empty(); }, KWait));
  EXPECT_EQ(View().title().toStdString(), "Plain");
  EXPECT_TRUE(Browser->PlainContent());
  // Neither link leaves: the host is asked, then the load is refused.
  Asked.clear();
  Click({20, 60});
  Click({20, 20});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Asked.empty(); }, KWait));
  EXPECT_EQ(Asked, std::vector<std::string>{Server.Url("/page")});
  // The page again, then back and forward: each shows under its own settings.
  Completed.clear();
  Browser->Navigate(Path("page.html"));
  ASSERT_TRUE(WaitTitle("Ran"));
  Completed.clear();
  Browser->GoBack();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Completed == std::vector<std::string>{FileUrl("plain.html")}; }, KWait));
  EXPECT_EQ(View().title().toStdString(), "Plain");
  EXPECT_TRUE(Browser->PlainContent());
  Completed.clear();
  Browser->GoBack();
  ASSERT_TRUE(WaitTitle("Ran"));
  EXPECT_FALSE(Browser->PlainContent());
  EXPECT_TRUE(Server.Requests.empty()) << Server.Requests.front();
  EXPECT_TRUE(Launched.empty());
  // The page's own link leaves.
  Completed.clear();
  Click({20, 20});
  ASSERT_TRUE(WaitTitle("Remote"));
  EXPECT_EQ(Server.Requests, std::vector<std::string>{"/page"});
}

}  // namespace
