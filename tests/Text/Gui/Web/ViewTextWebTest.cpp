// The text views' web previews on the real web frame, installed as the
// windowed program does: no web view until a preview is shown; an unedited
// local page from its own path and a text file from a plain HTML copy (its
// script does not run), with screenshots; the frame's refresh bringing edits
// and a swap of the sides reaching the pages; a web address shown directly;
// the write errors of both sides in one box.
#include "ViewTextTestSupport.h"

#include "DvGuiWebPreviews.h"
#include "FrameWebBrowser.h"
#include "UiButtons.h"
#include "UiPanels.h"
#include "UiWebBrowser.h"
#include "UiWebTestServer.h"
#include "VtFileAPI.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <sys/stat.h>

#include <cstdlib>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int KWait = 30000;  // Chromium's first start on a busy machine

// A blue page with a title, and a text file whose script would rename its page.
const char* const KSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"300\"><title>Picture</title>"
    "<rect width=\"600\" height=\"300\" fill=\"#3366cc\"/></svg>\n";
const char* const KText = "<title>Notes</title>\n<script>document.title = 'Ran'</script>\n<p>plain notes</p>\n";

class ViewTextWebTest : public ViewTextTest {
protected:
  ViewTextWebTest() { DvGuiInstallWebPreviews(); }
  ~ViewTextWebTest() override { DvGuiRemoveWebPreviews(); }

  static TWebBrowserFrame* Frame(TTextView* View, TFileSide Side)
  {
    return dynamic_cast<TWebBrowserFrame*>(View->WebFrames[Side]);
  }
  static QWebEngineView* Web(TTextView* View, TFileSide Side) { return UiWebViewOf(*Frame(View, Side)->WebBrowser); }
  static QUrl FileUrl(const std::string& Path) { return QUrl::fromLocalFile(QString::fromStdString(Path)); }
  // Waits until Side's page shows Url with Title.
  static bool Shows(TTextView* View, TFileSide Side, const QUrl& Url, const QString& Title)
  {
    QWebEngineView* web = Web(View, Side);
    return QTest::qWaitFor([&] { return web->url() == Url && web->title() == Title; }, KWait);
  }
  static void ShowPreviews(TTextView* View)
  {
    TUiAction* web = View->FindAction("WebBrowser");
    ASSERT_NE(web, nullptr);
    web->SetChecked(true);
    RunHandler(View, "WebBrowser");
  }
  static bool Exists(const std::string& Path)
  {
    struct stat info{};
    return ::stat(Path.c_str(), &info) == 0;
  }
  // A copy of the private temporary folder with the extension Ext.
  static bool IsCopy(const std::string& Path, const std::string& Ext)
  {
    return WebBrowserFrameOwnsFile(Path) && Path.ends_with(Ext);
  }

  // Message boxes are answered from here; one with no answer queued fails.
  TDvSessionAnswers Answers;
};

TEST_F(ViewTextWebTest, PagesFromTheirPathsAndTextAsPlainCopies)
{
  const std::string svg = Write("page.svg", KSvg);
  const std::string text = Write("notes.txt", KText);
  // The frames take the program's images when they are made.
  TFvShots shots;
  auto* view = NewTextView<TTextCompareView>(900, 600);
  LoadText(view, {{fsLeft, svg}, {fsRight, text}});
  ASSERT_NE(Frame(view, fsLeft), nullptr);
  ASSERT_NE(Frame(view, fsRight), nullptr);
  // Hidden previews have made no web view: the web engine has not started.
  for (TFileSide side : {fsLeft, fsRight}) {
    EXPECT_FALSE(Frame(view, side)->HandleAllocated());
    EXPECT_FALSE(Frame(view, side)->WebBrowser->HandleAllocated());
  }

  ShowPreviews(view);
  EXPECT_EQ(Frame(view, fsLeft)->URL(), svg);
  EXPECT_FALSE(Frame(view, fsLeft)->WebBrowser->PlainContent());
  const std::string copy = Frame(view, fsRight)->URL();
  EXPECT_TRUE(IsCopy(copy, ".html")) << copy;
  EXPECT_TRUE(Frame(view, fsRight)->WebBrowser->PlainContent());
  ASSERT_TRUE(Shows(view, fsLeft, FileUrl(svg), "Picture"));
  QSignalSpy loaded(Web(view, fsRight), &QWebEngineView::loadFinished);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Web(view, fsRight)->url() == FileUrl(copy) && !loaded.isEmpty(); }, KWait));
  // The text's script did not run.
  EXPECT_EQ(Web(view, fsRight)->title().toStdString(), "Notes");

  // Screenshots: the page is painted below the left editor in both appearances.
  QWidget* window = view->GetForm()->Widget();
  TWebBrowserFrame* left = Frame(view, fsLeft);
  const QPoint inPage = left->WebBrowser->Handle()->mapTo(window, QPoint(40, 40));
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FvSetAppearance(*shots.Images, dark);
    for (TFileSide side : view->PresentSides()) view->GetEditor(side, 0)->InvalidateAll();
    QImage shot;
    const bool painted = QTest::qWaitFor(
        [&] {
          shot = window->grab().toImage();
          return shot.pixelColor(inPage) == QColor(0x33, 0x66, 0xcc);
        },
        KWait);
    EXPECT_TRUE(painted) << shot.pixelColor(inPage).name().toStdString();
    EXPECT_TRUE(shot.save(shots.Folder + (dark ? "/ViewTextWebPreviews-dark.png" : "/ViewTextWebPreviews-light.png")));
  }
}

TEST_F(ViewTextWebTest, EditsRefreshAndSwapReachThePages)
{
  const std::string svg = Write("page.svg", KSvg);
  const std::string text = Write("notes.txt", KText);
  auto* view = NewTextView<TTextCompareView>(900, 600);
  LoadText(view, {{fsLeft, svg}, {fsRight, text}});
  ShowPreviews(view);
  ASSERT_TRUE(Shows(view, fsLeft, FileUrl(svg), "Picture"));

  // An edit reaches the page once the typing pauses, from a copy with the
  // page's extension; the frame's Refresh asks the view for the page again:
  // a new copy, and the old one goes.
  TTextEditor* editor = view->GetEditor(fsLeft, 0);
  editor->CmdMoveScrollToLine(0);
  editor->CmdInsert(ikStrW, u"<!-- edited -->");
  ASSERT_TRUE(FvUntil([&] {
    const std::string url = Frame(view, fsLeft)->URL();
    return IsCopy(url, ".svg") && ReadAll(url).rfind("<!-- edited -->", 0) == 0;
  }));
  const std::string edited = Frame(view, fsLeft)->URL();
  EXPECT_FALSE(Frame(view, fsLeft)->WebBrowser->PlainContent());
  ASSERT_TRUE(Shows(view, fsLeft, FileUrl(edited), "Picture"));
  Frame(view, fsLeft)->RefreshBtn->Click();
  const std::string again = Frame(view, fsLeft)->URL();
  EXPECT_TRUE(IsCopy(again, ".svg")) << again;
  EXPECT_NE(again, edited);
  EXPECT_FALSE(Exists(edited));
  EXPECT_EQ(ReadAll(again).rfind("<!-- edited -->", 0), 0u);
  ASSERT_TRUE(Shows(view, fsLeft, FileUrl(again), "Picture"));

  // Swapped sides: each preview shows its new side's page, the text still plain.
  view->SwapExecute(nullptr);
  ASSERT_TRUE(FvUntil([&] { return view->GetSession()->GetAllJobStatus() == jcsSuccess; }));
  EXPECT_TRUE(IsCopy(Frame(view, fsLeft)->URL(), ".html")) << Frame(view, fsLeft)->URL();
  EXPECT_TRUE(Frame(view, fsLeft)->WebBrowser->PlainContent());
  EXPECT_TRUE(IsCopy(Frame(view, fsRight)->URL(), ".svg")) << Frame(view, fsRight)->URL();
  EXPECT_FALSE(Frame(view, fsRight)->WebBrowser->PlainContent());
  ASSERT_TRUE(Shows(view, fsRight, FileUrl(Frame(view, fsRight)->URL()), "Picture"));
  ASSERT_TRUE(Shows(view, fsLeft, FileUrl(Frame(view, fsLeft)->URL()), "Notes"));
}

TEST_F(ViewTextWebTest, WebAddressShownDirectly)
{
  TTestHttpServer server;
  server.Pages["/page.html"] = {200, "<html><title>Served</title><body>served page</body></html>\n"};
  const std::string url = server.Url("/page.html");
  const std::string text = Write("notes.txt", KText);
  auto* view = NewTextView<TTextCompareView>(900, 600);
  LoadText(view, {{fsLeft, url}, {fsRight, text}});
  ShowPreviews(view);
  EXPECT_EQ(Frame(view, fsLeft)->URL(), url);
  EXPECT_TRUE(Frame(view, fsLeft)->TempFile().empty());
  EXPECT_FALSE(Frame(view, fsLeft)->WebBrowser->PlainContent());
  ASSERT_TRUE(Shows(view, fsLeft, QUrl(QString::fromStdString(url)), "Served"));
}

// Copies that cannot be written (the temporary folder is a file): each side
// shows a blank page, and both errors come in one box, one line each.
TEST_F(ViewTextWebTest, WriteErrorsOfBothSidesInOneBox)
{
  const std::string left = Write("left.txt", "left\n");
  const std::string right = Write("right.txt", "right\n");
  const std::string notFolder = Write("not-a-folder", "");
  auto* view = NewTextView<TTextCompareView>(900, 600);
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  std::string boxText;
  Answers.AddDialog({}, [&boxText](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    ASSERT_NE(box, nullptr);
    boxText = box->text().toStdString();
    QAbstractButton* ok = DvAlertButtonOf(*box, mrOK);
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  const char* temp = std::getenv("TMPDIR");
  const std::string oldTemp = temp ? temp : "";
  ::setenv("TMPDIR", notFolder.c_str(), 1);
  ShowPreviews(view);
  if (oldTemp.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", oldTemp.c_str(), 1);
  ASSERT_TRUE(FvUntil([&] { return !boxText.empty(); }));
  const std::size_t newline = boxText.find('\n');
  ASSERT_NE(newline, std::string::npos) << boxText;
  EXPECT_FALSE(boxText.substr(0, newline).empty());
  EXPECT_FALSE(boxText.substr(newline + 1).empty()) << boxText;
  for (TFileSide side : {fsLeft, fsRight}) {
    EXPECT_EQ(Frame(view, side)->URL(), "about:blank");
    EXPECT_TRUE(Frame(view, side)->TempFile().empty());
  }
  FvProcess(100);  // a second box would fail the test here: no answer is queued
}

}  // namespace
