// The views' web frame over the real web view: what Init shows, which
// temporary files it deletes, and the status line as plain text.
#include "FrameWebBrowser.h"
#include "DvGuiTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiWebBrowser.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int KWait = 30000;  // Chromium's first start on a busy machine

// lstat looks at the name itself and does not follow a symbolic link, so a link counts as present
// whatever became of its target. The deletion test needs that to tell a removed link from a
// removed target.
bool Exists(const std::string& Path)
{
  struct stat info{};
  return ::lstat(Path.c_str(), &info) == 0;
}

// A failed ASSERT_TRUE leaves just this helper: the failure is recorded, but the calling test runs
// on. The file is closed when f goes out of scope, so the text is on disk before the caller hands
// the path to a frame.
void Write(const std::string& Path, const std::string& Text)
{
  QFile f(QString::fromStdString(Path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Text.data(), static_cast<qint64>(Text.size()));
}

// A new file of the private temporary folder holding Text.
std::string PrivateFile(const std::string& Text)
{
  const std::string path = VtGetTempFilename({}, "html");
  Write(path, Text);
  return path;
}

}  // namespace

// Gives each test a folder, a window and a frame of its own. Files in Dir stand for a user's
// files, which the frame must leave alone; those from PrivateFile stand for temporary pages it may
// delete.
class FrameWebBrowserTest : public testing::Test {
protected:
  // The window has to exist before NewFrame, which uses it for the constructor and as the parent.
  void SetUp() override
  {
    ASSERT_TRUE(Dir.isValid());
    Window = DvTestWindow();
    Frame = NewFrame();
  }
  void TearDown() override
  {
    // The frame is deleted before the window it is parented to. A test that frees the frame itself
    // must leave nullptr here, which delete ignores.
    delete Frame;
    Window.reset();
  }
  // The caller deletes the result, and must do so while Window still exists.
  TWebBrowserFrame* NewFrame()
  {
    auto* frame = new TWebBrowserFrame(Window.get());
    frame->SetParent(Window.get());
    frame->SetAlign(alClient);
    return frame;
  }
  std::string Path(const char* Name) const { return Dir.filePath(Name).toStdString(); }
  // The address the view ends up on.
  static QUrl ViewUrl(TWebBrowserFrame& F, const QUrl& Expected)
  {
    // Loading is asynchronous, so this waits up to KWait for the address. The outcome of the wait
    // is dropped on purpose: returning the real address lets the caller's comparison print both
    // values on a timeout.
    QWebEngineView* view = UiWebViewOf(*F.WebBrowser);
    (void)QTest::qWaitFor([&] { return view->url() == Expected; }, KWait);
    return view->url();
  }

  QTemporaryDir Dir;
  std::unique_ptr<TDvForm> Window;
  TWebBrowserFrame* Frame = nullptr;
};

TEST_F(FrameWebBrowserTest, NothingToShowOrAnEmptyFileShowsAboutBlank)
{
  Write(Path("empty.html"), "");
  Write(Path("page.html"), "<html><title>P</title><body>page</body></html>");
  const std::string emptyTemp = PrivateFile("");
  struct TCase {
    std::string Address, TempFile, Shown;
  };
  // The last two rows share an address and differ in the temporary file: an empty one blanks the
  // view although page.html has content.
  const TCase cases[] = {
      {"", "", "about:blank"},
      {Path("empty.html"), "", "about:blank"},
      {Path("page.html"), emptyTemp, "about:blank"},
      {Path("page.html"), "", Path("page.html")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address + " | " + c.TempFile);
    Frame->Init(c.Address, c.TempFile);
    EXPECT_EQ(Frame->URL(), c.Shown);
    // The frame reports a plain path while the view holds a file URL, so the expected value is
    // converted for the second check.
    const QUrl expected = c.Shown == "about:blank" ? QUrl("about:blank")
                                                   : QUrl::fromLocalFile(QString::fromStdString(c.Shown));
    EXPECT_EQ(ViewUrl(*Frame, expected), expected);
  }
}

TEST_F(FrameWebBrowserTest, DeletesOnlyItsOwnTemporaryFiles)
{
  const std::string first = PrivateFile("<p>first</p>");
  const std::string second = PrivateFile("<p>second</p>");
  const std::string outside = Path("outside.html");
  Write(outside, "<p>outside</p>");
  // Names that lead out of the private folder.
  const std::string folder = VtGetPrivateTempPath();
  // For a folder /tmp/abc/ this gives /tmp/abc/../abc/../abcx, which resolves to /tmp/abcx. The
  // text begins with the folder's path, and so does the resolved name up to the x, so comparing
  // prefixes without a separator would wrongly accept it.
  const std::string escaping = folder + "../" + QDir(QString::fromStdString(folder)).dirName().toStdString() +
                               "/../" + QDir(QString::fromStdString(folder)).dirName().toStdString() + "x";
  const std::string link = folder + "link-to-outside.html";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);

  // Gone lists files that must have vanished after the step's Init, Kept those that must still
  // exist.
  struct TStep {
    const char* What;
    std::string TempFile;
    std::vector<std::string> Gone, Kept;
  };
  // The order matters, since one frame runs through the steps and each Init decides the fate of
  // the file given before it. Setting second removes first, and setting outside removes second;
  // leaving outside or the link removes neither.
  const TStep steps[] = {
      {"a temporary page", first, {}, {first, second}},
      {"the same page again", first, {}, {first}},
      {"another one replaces it", second, {first}, {second}},
      {"a file elsewhere", outside, {second}, {outside}},
      {"a link in the private folder", link, {}, {outside, link}},
      {"an address only", "", {}, {outside, link}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.What);
    Frame->Init(Path("page.html"), s.TempFile);
    for (const std::string& f : s.Gone) EXPECT_FALSE(Exists(f)) << f;
    for (const std::string& f : s.Kept) EXPECT_TRUE(Exists(f)) << f;
  }
  EXPECT_FALSE(WebBrowserFrameOwnsFile(escaping));

  // Freed: its own file goes, nothing else.
  const std::string last = PrivateFile("<p>last</p>");
  // Naming the same file twice must not delete it early or make the frame forget it: it still goes
  // with the frame.
  TWebBrowserFrame* other = NewFrame();
  other->Init({}, last);
  other->Init({}, last);
  delete other;
  EXPECT_FALSE(Exists(last));
  Frame->Init({}, outside);
  // Clearing Frame keeps TearDown from deleting it a second time.
  delete std::exchange(Frame, nullptr);
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(Exists(link));
  ::unlink(link.c_str());
}

TEST_F(FrameWebBrowserTest, StatusTextAndButtons)
{
  Frame->WebBrowser->StatusTextChange("http://example.org/?a=1&b=<b>bold</b>");
  // Shown as it is: no "&" taken for an accelerator mark, no markup.
  EXPECT_EQ(Frame->StatusLbl->Caption(), "http://example.org/?a=1&b=<b>bold</b>");
  EXPECT_FALSE(Frame->StatusLbl->ShowAccelChar());
  // No page has been visited yet, so there is no history in either direction.
  EXPECT_FALSE(Frame->BackBtn->Enabled());
  EXPECT_FALSE(Frame->ForwardBtn->Enabled());
  EXPECT_EQ(Frame->BackBtn->Hint(), "Back");
  EXPECT_EQ(Frame->ForwardBtn->Hint(), "Forward");
  EXPECT_EQ(Frame->RefreshBtn->Hint(), "Refresh");

  // Refresh: the owner makes the page again under a new name.
  const std::string first = PrivateFile("<p>one</p>");
  const std::string second = PrivateFile("<p>two</p>");
  Frame->Init({}, first);
  int refreshes = 0;
  // Plays the part of the frame's owner: the handler calls Init from inside the button's click, so
  // the frame must cope with its file being replaced during its own event.
  struct TOwner {
    TWebBrowserFrame* Frame;
    std::string Next;
    int* Count;
    void Refresh(void*)
    {
      ++*Count;
      Frame->Init({}, Next);
    }
  } owner{Frame, second, &refreshes};
  Frame->OnRefresh = VtMethod<&TOwner::Refresh>(&owner);
  // The click runs owner.Refresh once, which passes second to Init; that switches the address and
  // deletes first.
  Frame->RefreshBtn->Click();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Frame->URL(), second);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(ViewUrl(*Frame, QUrl::fromLocalFile(QString::fromStdString(second))),
            QUrl::fromLocalFile(QString::fromStdString(second)));
}

// A file that is no web page stays plain content through the frame's
// refresh: its script runs neither at the first load nor at the reload.
TEST_F(FrameWebBrowserTest, PlainContentStaysPlainOnRefresh)
{
  const std::string copy = PrivateFile("<title>Text</title><script>document.title = 'Ran'</script>");
  QWebEngineView* view = UiWebViewOf(*Frame->WebBrowser);
  int loads = 0;
  // Connected before Init so that the first load is counted.
  QObject::connect(view, &QWebEngineView::loadFinished, view, [&loads] { ++loads; });
  Frame->Init({}, copy, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, KWait));
  // The title reveals whether the script ran: the markup sets Text, and the script would change it
  // to Ran.
  EXPECT_EQ(view->title().toStdString(), "Text");
  // OnRefresh is not set here, so the frame reloads the page by itself, and must keep the plain
  // mode while doing so.
  Frame->RefreshBtn->Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 2; }, KWait));
  EXPECT_EQ(view->title().toStdString(), "Text");
  EXPECT_TRUE(Frame->WebBrowser->PlainContent());
  // The same file as a page runs it.
  Frame->Init({}, copy, false);
  // Proves that the script can change the title, without which the two checks for Text would mean
  // nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == "Ran"; }, KWait));
}
