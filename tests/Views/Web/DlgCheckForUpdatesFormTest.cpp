// The "Program Updates and News" dialog over the real web view: what each
// kind of link does (a table of the decisions, then the dialog following
// them against a local HTTPS update site under the tests' own root), the
// connection warning, and no request at all without a site.
#include "DlgCheckForUpdatesForm.h"

#include "DlgAbout.h"
#include "DlgCheckForUpdates.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "TestEnv.h"
#include "TestServers.h"
#include "UiButtons.h"
#include "UiStatusBar.h"
#include "UiWebBrowser.h"
#include "VtBeep.h"
#include "VtFileAPIShell.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int KPageWait = 30000;  // Chromium's first start on a busy machine

// Runs the loop with the application's idle work (where modal sessions end)
// until Done, at most KPageWait ms.
bool RunUntil(const std::function<bool()>& Done)
{
  return QTest::qWaitFor(
      [&] {
        DvApplication->AppIdle();
        return Done();
      },
      KPageWait);
}

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

// The desktop hand-offs and beeps a test causes.
class THandoffRecorder {
public:
  THandoffRecorder()
  {
    TVtDesktopHandoffs handoffs;
    handoffs.LaunchURL = [this](const std::string& URL) {
      Launched.push_back(URL);
      return true;
    };
    FOld = VtSetDesktopHandoffs(handoffs);
    VtSetBeepHook([this] { ++Beeps; });
  }
  ~THandoffRecorder()
  {
    VtSetDesktopHandoffs(FOld);
    VtSetBeepHook({});
  }
  std::vector<std::string> Launched;
  int Beeps = 0;

private:
  TVtDesktopHandoffs FOld;
};

TEST(DlgCheckForUpdatesFormTest, WhatEachLinkDoes)
{
  DvSetUpdateSite("https://updates.example.org");
  const auto reset = VtOnScopeExit([] { DvSetUpdateSite(""); });
  using A = TUpdateLinkAction;
  struct TCase {
    const char* URL;
    bool Pending;
    A Action;
    const char* Target;
  };
  const TCase cases[] = {
      {"inline://updates.example.org/news.html", false, A::Inline, "https://updates.example.org/news.html"},
      {"INLINE://updates.example.org/news.html", false, A::Inline, "https://updates.example.org/news.html"},
      {"inline://other.example.org/news.html", false, A::Refused, "https://other.example.org/news.html"},
      // A host that only begins like the site's.
      {"inline://updates.example.org.evil.example/x", false, A::Refused, "https://updates.example.org.evil.example/x"},
      {"download://updates.example.org/duvessa-5.1-linux-x86_64.tar.xz", false, A::Download,
       "https://updates.example.org/duvessa-5.1-linux-x86_64.tar.xz"},
      {"install://updates.example.org/p.tar.xz", false, A::Download, "https://updates.example.org/p.tar.xz"},
      {"download://evil.example/p.tar.xz", false, A::Refused, "https://evil.example/p.tar.xz"},
      {"https://updates.example.org/checkupdates.php?product=duvessa5", false, A::Inside, ""},
      {"https://updates.example.org/news.html", true, A::Inside, ""},
      // Without an inline link before it a page of the site opens outside.
      {"https://updates.example.org/buy.html", false, A::Desktop, ""},
      {"https://evil.example/checkupdates.php", false, A::Desktop, ""},
      {"https://evil.example/page", true, A::Desktop, ""},
      {"http://example.org/", false, A::Desktop, ""},
      {"mailto:help@example.org", false, A::Desktop, ""},
      {"about:blank", false, A::Inside, ""},
      {"file:///etc/passwd", false, A::Refused, ""},
      {"javascript:alert(1)", false, A::Refused, ""},
      {"", false, A::Refused, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.URL);
    std::string target = "stale";
    EXPECT_EQ(UpdateLinkAction(c.URL, c.Pending, target), c.Action);
    EXPECT_EQ(target, c.Target);
  }
  // No site: nothing of it is taken.
  DvSetUpdateSite("");
  std::string target;
  EXPECT_EQ(UpdateLinkAction("inline://updates.example.org/news.html", false, target), A::Refused);
  EXPECT_EQ(UpdateLinkAction("https://updates.example.org/checkupdates.php", false, target), A::Desktop);
}

// A local HTTPS server under the tests' own root as the update site; the
// web view accepts that server's certificate (for the test only).
class CheckForUpdatesDialogTest : public ::testing::Test {
protected:
  CheckForUpdatesDialogTest()
      : FTrusted("SSL_CERT_FILE", FCertificates.File("root.pem")),
        FServer("https", {FCertificates.File("chain.pem"), FCertificates.File("leaf.key")})
  {
    DvSetUpdateSite(Site());
    CheckForUpdatesDialogInstall();
  }
  ~CheckForUpdatesDialogTest() override
  {
    DvSetUpdateSite("");
    DvShowUpdatesDialog = nullptr;
  }

  std::string Site() const { return "https://127.0.0.1:" + std::to_string(FServer.Port()); }
  int Checks()
  {
    TMemoryStream text;
    VtHTTPDownload(Site() + "/count", &text);
    return std::stoi(std::string(static_cast<const char*>(text.Memory()), static_cast<std::size_t>(text.Size())));
  }

  // Opens the dialog as the hook does; it stays open for the test.
  TCheckForUpdatesDialog* Open()
  {
    Answers.Add("TCheckForUpdatesDialog", mrNone);
    Dialog = new TCheckForUpdatesDialog(nullptr);
    // Chromium does not take the tests' root: the loads fail, and the
    // failure's warning is tested on its own.
    Dialog->WebBrowser->OnNavigateError = {};
    Dialog->Autorelease();
    Dialog->ShowModalAsync(TVtModalDoneProc([this](bool Downloading) { Result = Downloading ? 1 : 0; }));
    // The dialog's answers, recorded as the browser asks.
    FCanNavigate = Dialog->WebBrowser->OnCanNavigate;
    Dialog->WebBrowser->OnCanNavigate = VtMethod<&CheckForUpdatesDialogTest::Record>(this);
    return Dialog;
  }
  void Record(void* Sender, const std::string& URL, bool& Allow)
  {
    FCanNavigate(Sender, URL, Allow);
    Asked.emplace_back(URL, Allow);
  }
  bool AllowedInside(const std::string& URL) const
  {
    for (const auto& [url, allow] : Asked)
      if (url == URL && allow) return true;
    return false;
  }

  TTestCertificates FCertificates;
  TScopedEnv FTrusted;
  TTestHTTPServer FServer;
  TDvSessionAnswers Answers;
  THandoffRecorder Handoffs;
  TCheckForUpdatesDialog* Dialog = nullptr;
  int Result = -1;
  std::vector<std::pair<std::string, bool>> Asked;

private:
  TUiWebBrowserCanNavigateEvent FCanNavigate;
};

TEST_F(CheckForUpdatesDialogTest, TheUpdatePageLoadsAndLinksGoWhereTheyBelong)
{
  TCheckForUpdatesDialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Caption(), "Program Updates and News");
  EXPECT_EQ(d->ToDesktopEdit->Caption(), "&Download to Desktop only");
  // The update page itself, asked with this program's query, loads inside.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Asked.empty(); }, KPageWait));
  EXPECT_TRUE(Asked.front().first.starts_with(Site() + "/checkupdates.php?product=")) << Asked.front().first;
  EXPECT_TRUE(Asked.front().second);
  LclTestShot(*d->Widget(), "check-for-updates");

  // Foreign links go to the desktop; other schemes are refused with a beep.
  struct TStep {
    std::string URL;
    std::vector<std::string> Launched;
    int Beeps;
  };
  const TStep steps[] = {
      {"https://example.org/about", {"https://example.org/about"}, 0},
      {"mailto:help@example.org", {"https://example.org/about", "mailto:help@example.org"}, 0},
      {"file:///etc/passwd", {"https://example.org/about", "mailto:help@example.org"}, 1},
      {"javascript:alert(1)", {"https://example.org/about", "mailto:help@example.org"}, 2},
      {"inline://wrong.example/page", {"https://example.org/about", "mailto:help@example.org"}, 3},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.URL);
    EXPECT_FALSE(d->WebBrowser->CanNavigate(s.URL));
    EXPECT_EQ(Handoffs.Launched, s.Launched);
    EXPECT_EQ(Handoffs.Beeps, s.Beeps);
  }
  // The status line shows the link under the mouse as plain text.
  d->WebBrowser->StatusTextChange("https://example.org/<b>x</b>");
  EXPECT_EQ(d->StatusBar->SimpleText(), "https://example.org/<b>x</b>");

  // An inline link to the site loads inside.
  const std::string inlinePage = Site() + "/file";
  EXPECT_FALSE(d->WebBrowser->CanNavigate("inline://" + inlinePage.substr(8)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllowedInside(inlinePage); }, KPageWait));
  // Only once: the next request for it is a link again.
  EXPECT_FALSE(d->WebBrowser->CanNavigate(inlinePage));
  EXPECT_EQ(Handoffs.Launched.back(), inlinePage);
  Handoffs.Launched.pop_back();
  EXPECT_EQ(Handoffs.Launched.size(), 2u);

  // Closing stores the choice; Escape closes with Cancel.
  d->ToDesktopEdit->SetChecked(true);
  char escape = char(VK_ESCAPE);
  d->KeyPress(escape);
  ASSERT_TRUE(RunUntil([&] { return Result >= 0; }));
  EXPECT_EQ(Result, 0);
}

TEST_F(CheckForUpdatesDialogTest, ADownloadLinkOpensTheDownloadAndClosesTheDialog)
{
  TCheckForUpdatesDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // This test program is no portable installation: the notice, then the
  // package's address goes to the browser.
  std::string notice;
  Answers.AddDialog("", [&notice](QDialog& Box) {
    notice = dynamic_cast<QMessageBox&>(Box).text().toStdString();
    Box.done(QMessageBox::Ok);
  });
  const std::string package = Site() + "/duvessa-5.2-linux-x86_64.tar.xz";
  EXPECT_FALSE(d->WebBrowser->CanNavigate("download://" + package.substr(8)));
  ASSERT_TRUE(RunUntil([&] { return Result >= 0; }));
  EXPECT_EQ(Result, 1);  // a download was started from it
  ASSERT_TRUE(RunUntil([&] { return !Handoffs.Launched.empty(); }));
  EXPECT_EQ(Handoffs.Launched, std::vector<std::string>{package});
  EXPECT_NE(notice.find("cannot update itself"), std::string::npos) << notice;
}

TEST_F(CheckForUpdatesDialogTest, APageThatCannotLoadClosesTheDialogWithAWarning)
{
  DvSetUpdateSite("https://127.0.0.1:" + std::to_string(ClosedPort()));
  std::string warning;
  Answers.Add("TCheckForUpdatesDialog", mrNone, [this](TCustomForm& W) {
    Dialog = dynamic_cast<TCheckForUpdatesDialog*>(&W);
  });
  Answers.AddDialog("", [&warning](QDialog& Box) {
    // The alert shows the first paragraph as its text, the rest below it.
    auto& box = dynamic_cast<QMessageBox&>(Box);
    warning = (box.text() + "\n\n" + box.informativeText()).toStdString();
    Box.done(QMessageBox::Ok);
  });
  DvShowUpdatesDialog(nullptr, [this](bool Downloading) { Result = Downloading ? 1 : 0; });
  ASSERT_TRUE(RunUntil([&] { return Result >= 0 && !warning.empty(); })) << Result << " " << (Dialog != nullptr);
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(warning,
            "There was a problem connecting to the update site.\n\nPlease try again later, or contact Veltrano.");
}

TEST_F(CheckForUpdatesDialogTest, NoSiteOpensNothingAndAsksNothing)
{
  DvSetUpdateSite("");
  bool done = false, downloading = true;
  DvShowUpdatesDialog(nullptr, [&](bool Downloading) {
    done = true;
    downloading = Downloading;
  });
  EXPECT_TRUE(done);
  EXPECT_FALSE(downloading);
  QTest::qWait(200);
  EXPECT_TRUE(Answers.Sessions.empty());
  DvSetUpdateSite(Site());
  EXPECT_EQ(Checks(), 0);
}
