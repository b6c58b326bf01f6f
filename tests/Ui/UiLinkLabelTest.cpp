// The link label: the anchor mark-up and its malformed forms, runs with the
// hand cursor and hints only over links, clicks that report or open (only
// web and mail targets, never "%"), growing to the left when right-aligned,
// breaking a word that does not fit, and a rebuild that never re-enters.
#include "UiLinkLabel.h"

#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiDraw.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "LclFiler.h"
#include "VtBeep.h"
#include "VtFileAPIShell.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TRuns = std::vector<TUiLinkMarkupRun>;

// A run is its text, its target and whether it is a link. Malformed mark-up is no error: from the
// broken tag on, the source stays as plain text, so the user sees it rather than losing words.
TEST(UiLinkMarkup, Parse)
{
  const struct {
    const char* Text;
    TRuns Runs;
  } cases[] = {
      {"Visit <a href=\"https://x.org\">the forum</a> today",
       {{"Visit ", "", false}, {"the forum", "https://x.org", true}, {" today", "", false}}},
      {"Visit <a href='https://x.org'>the forum</a> today",
       {{"Visit ", "", false}, {"the forum", "https://x.org", true}, {" today", "", false}}},
      {"Visit <a href=\"https://x.org\">the forum", {{"Visit ", "", false},
                                                     {"<a href=\"https://x.org\">the forum", "", false}}},
      {"a <a href=\"u>b</a>", {{"a ", "", false}, {"<a href=\"u>b</a>", "", false}}},       // no closing quote
      {"a <a href=\"u\" >b</a>", {{"a ", "", false}, {"<a href=\"u\" >b</a>", "", false}}},  // no > after it
      {"<A HREF=\"u\">b</A>", {{"<A HREF=\"u\">b</A>", "", false}}},                        // case-sensitive
      {"<a href=\"u\">x <b>y</b></a>&amp;", {{"x <b>y</b>", "u", true}, {"&amp;", "", false}}},
      {"<a href='1'>a</a><a href=\"2\">b</a>", {{"a", "1", true}, {"b", "2", true}}},
      {"<a href=\"u\"></a>", {}},  // empty runs are left out
      {"", {}},
  };
  // The cases carry no names, so a failure prints the source text.
  for (const auto& c : cases) EXPECT_EQ(UiParseLinkMarkup(c.Text), c.Runs) << c.Text;
}

// Replaces the launching of URLs and the beep with recorders, so a click in a test opens nothing
// on the desktop. Its helpers turn a run's rectangle into a point of the label and then of the
// window.
class UiLinkLabelTest : public TLclWindowTest {
public:
  UiLinkLabelTest() : TLclWindowTest(400, 120) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Label = Make<TUiLinkLabel>(10, 10, 50, 20);
    TVtDesktopHandoffs handoffs;
    // The lambdas here hold the fixture's address, so TearDown has to replace them before the
    // fixture is gone. Returning true reports a successful launch.
    handoffs.LaunchURL = [this](const std::string& URL) {
      Opened.push_back(URL);
      return true;
    };
    // Setting the handoffs returns those in force before, which TearDown puts back.
    Previous = VtSetDesktopHandoffs(handoffs);
    VtSetBeepHook([this] { ++Beeps; });
  }
  void TearDown() override
  {
    VtSetDesktopHandoffs(Previous);
    // The earlier beep hook was not kept, so a plain application beep is set in its place.
    VtSetBeepHook([] { QApplication::beep(); });
  }
  QWindow* Win() const { return Window->Handle()->windowHandle(); }
  // The result is in the label's own coordinates. A run from 40 to 100 gives 70; for a label at
  // 10, At makes that 80 in the window.
  TPoint Middle(int Seg) const
  {
    const TRect r = Label->Seg(Seg).Rect;
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  QPoint At(TPoint P) const { return QPoint(Label->Left() + P.X, Label->Top() + P.Y); }
  void ClickAt(TPoint P) { QTest::mouseClick(Win(), Qt::LeftButton, {}, At(P)); }
  std::string HintAt(TPoint P)
  {
    // The hint text starts as "stale" to tell three outcomes apart: a target means the label gave
    // its hint, an empty text that it cleared the hint, and "stale" that it left the message
    // alone. Calling the handler directly avoids the wait for the hint pause.
    THintInfo info;
    info.HintStr = "stale";
    info.CursorPos = P;
    TCMHintShow message;
    message.Msg = CM_HINTSHOW;
    message.HintInfo = &info;
    Label->CMHintShow(message);
    return info.HintStr;
  }

  TUiLinkLabel* Label = nullptr;
  std::vector<std::string> Opened;
  int Beeps = 0;
  TVtDesktopHandoffs Previous;
};

TEST_F(UiLinkLabelTest, RunsCursorAndHints)
{
  // Splits into "Ask in ", "the forum" and " please", so index 1 is the link and its neighbours
  // are plain text.
  Label->SetCaption("Ask in <a href=\"https://forum.example/t\">the forum</a> please");
  ASSERT_EQ(Label->SegCount(), 3);
  EXPECT_EQ(Label->Seg(1).URL, "https://forum.example/t");
  EXPECT_EQ(Label->Seg(1).Color, clBlueLink);
  EXPECT_EQ(Label->Seg(1).Style, TFontStyles{fsUnderline});
  // Runs on one line adjoin without a gap, so each point of the text belongs to some run.
  EXPECT_EQ(Label->Seg(0).Rect.Right, Label->Seg(1).Rect.Left);
  EXPECT_EQ(Label->Width(), Label->Seg(2).Rect.Right);  // sized to the text
  const struct {
    int Seg;
    TCursor Cursor;
    std::string Hint;
  } cases[] = {{0, crDefault, ""}, {1, crHandPoint, "https://forum.example/t"}, {2, crDefault, ""}};
  for (const auto& c : cases) {
    // The move goes through the window, so the cursor is set by the label's own mouse handling.
    QTest::mouseMove(Win(), At(Middle(c.Seg)));
    EXPECT_EQ(Label->Cursor(), c.Cursor) << c.Seg;
    EXPECT_EQ(HintAt(Middle(c.Seg)), c.Hint) << c.Seg;
  }
  Label->SetHint("Own hint");  // shown as usual, not replaced
  EXPECT_EQ(HintAt(Middle(1)), "stale");
}

TEST_F(UiLinkLabelTest, Clicks)
{
  struct TReporter {
    std::vector<std::string> URLs;
    // The answer the handler gives back in Handled: true ends the click there, false lets the
    // label open the target.
    bool Handle = false;
    int Clicks = 0;
    void URLClick(void*, const std::string& URL, bool& Handled)
    {
      URLs.push_back(URL);
      Handled = Handle;
    }
    void Click(void*) { ++Clicks; }
  };
  // Seg is the run to click; OnURL, Handle and OnClick choose the handlers and their answer. The
  // last four fields are what must come of it: reported targets, OnClick calls, opened targets and
  // beeps.
  struct TCase {
    const char* Name;
    const char* Caption;
    const char* URL;
    int Seg;
    bool OnURL;
    bool Handle;
    bool OnClick;
    std::vector<std::string> Reported;
    int Clicks;
    std::vector<std::string> Opened;
    int Beeps;
  };
  // The order of precedence shows here. OnURLClick is asked first, and if it leaves the click, the
  // target opens without OnClick being called. OnClick takes the place of opening only when there
  // is no OnURLClick.
  const TCase cases[] = {
      {"link opens", "a <a href=\"https://x.org\">b</a>", "", 1, false, false, false, {}, 0, {"https://x.org"}, 0},
      {"plain text opens nothing", "a <a href=\"https://x.org\">b</a>", "", 0, false, false, false, {}, 0, {}, 0},
      {"URL makes one link", "Whole caption", "mailto:me@x.org", 0, false, false, false, {}, 0,
       {"mailto:me@x.org"}, 0},
      {"OnURLClick handles", "<a href=\"https://x.org\">b</a>", "", 0, true, true, false, {"https://x.org"}, 0, {}, 0},
      {"OnURLClick leaves it", "<a href=\"https://x.org\">b</a>", "", 0, true, false, true, {"https://x.org"}, 0,
       {"https://x.org"}, 0},
      {"OnURLClick gets plain text too", "a <a href=\"u\">b</a>", "", 0, true, true, false, {""}, 0, {}, 0},
      {"OnClick handles", "<a href=\"https://x.org\">b</a>", "", 0, false, false, true, {}, 1, {}, 0},
      {"placeholder never opens", "<a href=\"%\">b</a>", "", 0, false, false, false, {}, 0, {}, 0},
      {"file target beeps", "<a href=\"file:///etc/passwd\">b</a>", "", 0, false, false, false, {}, 0, {}, 1},
      {"ftp target beeps", "<a href='ftp://x.org/f'>b</a>", "", 0, false, false, false, {}, 0, {}, 1},
      {"bare path beeps", "<a href=\"/usr/bin/xterm\">b</a>", "", 0, false, false, false, {}, 0, {}, 1},
  };
  for (const TCase& c : cases) {
    TReporter reporter;
    reporter.Handle = c.Handle;
    // A case without a handler assigns an empty event, which drops the one bound to the previous
    // case's reporter.
    Label->OnURLClick = c.OnURL ? VtMethod<&TReporter::URLClick>(&reporter) : TUiLinkLabelURLClickEvent{};
    Label->OnClick = c.OnClick ? VtMethod<&TReporter::Click>(&reporter) : TNotifyEvent{};
    // A URL of its own turns the whole caption into one link; the empty one of most cases hands
    // the choice back to the mark-up.
    Label->SetURL(c.URL);
    Label->SetCaption(c.Caption);
    Opened.clear();
    Beeps = 0;
    // The caption has just changed the runs, so the point is worked out now and not before the
    // loop.
    ClickAt(Middle(c.Seg));
    EXPECT_EQ(reporter.URLs, c.Reported) << c.Name;
    EXPECT_EQ(reporter.Clicks, c.Clicks) << c.Name;
    EXPECT_EQ(Opened, c.Opened) << c.Name;
    EXPECT_EQ(Beeps, c.Beeps) << c.Name;
  }
  // The last reporter ended with the loop, so the label must not keep a handler that points at it.
  Label->OnClick = {};
  Label->OnURLClick = {};
}

// Tells a refused target from a failed launch: a refused one never reaches the launcher, a failed
// one does. Both return false and beep once.
TEST(UiOpenLinkURL, OnlyWebAndMail)
{
  std::vector<std::string> opened;
  TVtDesktopHandoffs handoffs;
  handoffs.LaunchURL = [&opened](const std::string& URL) {
    opened.push_back(URL);
    // One address is made to fail, which stands for a desktop that cannot open an allowed target.
    return URL != "https://fails.example";
  };
  const TVtDesktopHandoffs previous = VtSetDesktopHandoffs(handoffs);
  int beeps = 0;
  VtSetBeepHook([&beeps] { ++beeps; });
  const struct {
    const char* URL;
    bool Reached;
    bool Result;
  } cases[] = {
      {"https://x.org/a?b", true, true},  {"http://x.org", true, true},  {"HTTPS://X.ORG", true, true},
      {"mailto:me@x.org", true, true},    {"file:///bin/sh", false, false}, {"ftp://x.org", false, false},
      {"/usr/bin/xterm", false, false},    {"javascript:alert(1)", false, false},
      {"https://fails.example", true, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    opened.clear();
    beeps = 0;
    EXPECT_EQ(UiOpenLinkURL(c.URL), c.Result) << c.URL;
    EXPECT_EQ(opened.size(), c.Reached ? 1u : 0u) << c.URL;
    EXPECT_EQ(beeps, c.Result ? 0 : 1) << c.URL;
  }
  VtSetDesktopHandoffs(previous);
  VtSetBeepHook([] { QApplication::beep(); });
}

TEST_F(UiLinkLabelTest, PlaceholderNeverHinted)
{
  Label->SetCaption("See <a href=\"%\">here</a>");
  // The run is still a link here; only its target "%" is kept from the user.
  EXPECT_EQ(HintAt(Middle(1)), "");
  Label->SetCaption("Whole");
  Label->SetURL("Whole");  // a target equal to the caption is no hint either
  EXPECT_EQ(HintAt(Middle(0)), "");
}

TEST_F(UiLinkLabelTest, RightAlignedGrowsToTheLeft)
{
  Label->SetAlignment(taRightJustify);
  Label->SetCaption("Short");
  // Read after the first caption, which has already resized the label. With a right edge at 60,
  // growing from 30 to 45 wide must move Left from 30 to 15.
  const int right = Label->Left() + Label->Width();
  const int left = Label->Left();
  Label->SetCaption("A much longer caption");
  EXPECT_EQ(Label->Left() + Label->Width(), right);
  EXPECT_LT(Label->Left(), left);
  // Run rectangles count from the label's left side, so the text ends exactly at the label's
  // width.
  EXPECT_EQ(Label->Seg(0).Rect.Right, Label->Width());
}

TEST_F(UiLinkLabelTest, WordWrapBreaksLongWord)
{
  // Wrapping comes before the width, since a label that does not wrap would size itself to its
  // text again.
  Label->SetWordWrap(true);
  Label->SetWidth(60);
  const std::string word = "Incomprehensibilities";
  Label->SetCaption(word + " ok");
  int fit = 0;
  TSize size;
  const QString text = QString::fromStdString(word + " ok");
  // Measures with the label's own canvas how many characters fit into 60 pixels, so the expected
  // break follows the font of the machine.
  UiGetTextExtentExPointW(Label->Canvas(), text, static_cast<int>(text.size()), 60, fit, {}, size);
  // These two bounds make sure the word really has to be broken. With a font so small that it fits
  // whole, the checks below would say nothing about breaking.
  ASSERT_GT(fit, 0);
  ASSERT_LT(fit, static_cast<int>(word.size()));
  ASSERT_GE(Label->SegCount(), 2);
  // The first piece is the longest beginning that fits. The text is plain ASCII, so the character
  // count serves as a byte count too.
  EXPECT_EQ(Label->Seg(0).Text, word.substr(0, fit));
  EXPECT_EQ(Label->Seg(1).Rect.Top, Label->Seg(0).Rect.Bottom);
  EXPECT_EQ(Label->Width(), 60);  // wrapping keeps the width
  std::string joined;
  for (int i = 0; i < Label->SegCount(); ++i) joined += Label->Seg(i).Text;
  EXPECT_EQ(joined, word + " ok");  // nothing lost
}

// A label whose own resize rescales it (as a form rescaling meanwhile)
// builds once more after the running rebuild instead of inside it.
class TCountingLabel : public TUiLinkLabel {
public:
  using TUiLinkLabel::TUiLinkLabel;
  // Depth is up only while the inherited build runs. A build started from inside another would
  // raise MaxDepth to 2.
  void BuildSegments() override
  {
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    ++Builds;
    TUiLinkLabel::BuildSegments();
    --Depth;
  }
  int Depth = 0;
  int MaxDepth = 0;
  int Builds = 0;
};

TEST_F(UiLinkLabelTest, RebuildNeverReenters)
{
  auto* label = Make<TCountingLabel>(10, 40, 20, 20);
  struct TRescaler {
    TCountingLabel* Label;
    int Resizes = 0;
    void Resized(void*)
    {
      ++Resizes;
      // Scaling one to one changes no measure but still asks for a rebuild, here in the middle of
      // the one that caused the resize.
      Label->DoChangeScale(1, 1, false);
    }
  } rescaler{label};
  label->OnResize = VtMethod<&TRescaler::Resized>(&rescaler);
  // Builds made while the label was being created are not to be counted.
  label->Builds = 0;
  label->SetCaption("A caption that changes the size");
  // Without a resize the rescaler would never have run, and the counts below would prove nothing.
  EXPECT_GE(rescaler.Resizes, 1);
  EXPECT_EQ(label->MaxDepth, 1);
  EXPECT_EQ(label->Builds, 2);  // the rescale's request, after the first
  EXPECT_FALSE(label->Rebuilding());
}

// The default link colour follows a palette change on its own.
TEST_F(UiLinkLabelTest, LinkColourFollowsThePalette)
{
  Label->SetCaption("See <a href=\"https://x.org\">the site</a>");
  ASSERT_EQ(Label->SegCount(), 2);
  // Dark comes first, so the loop ends with the light palette that the last check and later tests
  // expect.
  for (const bool dark : {true, false}) {
    LclTestSetDark(dark);
    const QImage shot = Window->Handle()->grab().toImage();  // painted after the change
    const TUiLinkLabelSeg& link = Label->Seg(1);
    EXPECT_EQ(link.Color, UiLinkColor(clWindowText)) << dark;
    const TColor rgb = ColorToRGB(link.Color);
    // A TColor keeps red in its lowest byte and blue in the third: 0x0000FF is pure red and
    // becomes 255, 0, 0.
    const QColor ink(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    // One pixel of the exact colour is enough, since the smoothed edges of letters are mixed with
    // the background.
    bool drawn = false;
    for (int y = link.Rect.Top; y < link.Rect.Bottom && !drawn; ++y)
      for (int x = link.Rect.Left; x < link.Rect.Right && !drawn; ++x)
        drawn = shot.pixelColor(Label->Left() + x, Label->Top() + y) == ink;
    EXPECT_TRUE(drawn) << dark;
  }
  EXPECT_EQ(Label->Seg(1).Color, clBlueLink);
}

TEST_F(UiLinkLabelTest, Screenshot)
{
  Label->SetCaption("Ask in <a href=\"https://forum.example\">the forum</a> or <a href='mailto:x@y'>write</a>.");
  auto* wrapped = Make<TUiLinkLabel>(10, 40, 150, 20);
  wrapped->SetWordWrap(true);
  wrapped->SetWidth(150);  // an autosized label without wrapping shrank to its empty text
  wrapped->SetCaption("A wrapped caption with <a href=\"https://x.org\">a link across the line end</a> and more.");
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR)));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    // The palette and this flag are separate global switches, and both must change before the
    // labels are told and painted.
    UiDarkViews = dark;
    Label->Perform(CM_STYLECHANGED);
    wrapped->Perform(CM_STYLECHANGED);
    QApplication::processEvents();
    const QImage shot = Window->Handle()->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(DV_TEST_SHOTS_DIR) +
                          (dark ? "/link-label-dark.png" : "/link-label-light.png")));
  }
  // Both switches outlive the test, so they go back to light for the tests that follow.
  UiDarkViews = false;
  LclTestSetDark(false);
}

}  // namespace

// A design sets the label's properties while loading and builds the runs
// once it is loaded; an unknown style fails naming it.
TEST(UiLinkLabelDesign, ReadsProperties)
{
  // The classes have to be registered before a design can name them.
  UiStreamingInitialize();
  UiLinkLabelInitialize();
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Link: TUiLinkLabel\n"
               "    Left = 200\n"
               "    Width = 50\n"
               "    Alignment = taRightJustify\n"
               "    Caption = 'Open the forum'\n"
               "    URL = 'https://forum.example'\n"
               "    LinkFontStyle = [fsBold, fsUnderline]\n"
               "    WordWrap = False\n"
               "  end\n"
               "end\n");
  auto* link = dynamic_cast<TUiLinkLabel*>(form.FindComponent("Link"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Alignment(), taRightJustify);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(link->LinkFontStyle(), (TFontStyles{fsBold, fsUnderline}));
  ASSERT_EQ(link->SegCount(), 1);
  EXPECT_EQ(link->Seg(0).URL, "https://forum.example");
  // The design gives Left 200 and Width 50. That right edge of 250 must hold although the caption,
  // read later, sets another width.
  EXPECT_EQ(link->Left() + link->Width(), 250);  // grown to the left
  TUiForm bad(nullptr);
  bad.SetName("Bad");
  EXPECT_THROW(UiReadDesign(bad,
                            "object Bad: TUiForm\n"
                            "  object Link: TUiLinkLabel\n"
                            "    FontStyle = [fsBlinking]\n"
                            "  end\n"
                            "end\n"),
               EReadError);
}
