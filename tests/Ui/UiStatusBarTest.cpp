// The status bar lays out its panels' texts inset 6 on both sides with
// separators between them, moves a text right by its image, shows hints as
// simple text and forgets an image list that is freed.
#include "UiStatusBar.h"

#include "LclActions.h"
#include "LclBitmaps.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class UiStatusBarTest : public TLclWindowTest {
protected:
  UiStatusBarTest() : TLclWindowTest(360, 60) {}
  // The window owns the bar, while the image list has no owner and is freed by the unique_ptr
  // alone. A test can therefore drop the list while the bar lives on.
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Bar = new TUiStatusBar(Window.get());
    Bar->SetParent(Window.get());
    Bar->SetHeight(22);
    Images = std::make_unique<TCustomImageList>(nullptr);
    Images->SetWidth(16);
    Images->SetHeight(16);
    TBitmap image;
    // A solid red image lets the drawing test recognise it by a single pixel.
    LclTestFillBitmap(image, 16, 16, clRed);
    Images->Add(&image, nullptr);
  }
  // The returned pointer belongs to the bar's collection and must not be deleted by the test.
  TUiStatusPanel* AddPanel(int Width, const std::string& Text)
  {
    TUiStatusPanel* panel = Bar->Panels().Add();
    panel->SetWidth(Width);
    panel->SetText(Text);
    return panel;
  }
  TUiStatusBar* Bar = nullptr;
  std::unique_ptr<TCustomImageList> Images;
};

TEST_F(UiStatusBarTest, PanelLayout)
{
  // The first panel spans 0 to 100, so its text runs from 6 to 94. A 16 pixel image takes the
  // place at 6 and moves the text's left to 6 + 16 = 22, while its right end stays.
  const struct {
    const char* Name;
    bool MacBottomBar;
    bool Image;
    double FirstTextLeft;
    double Inset;
  } cases[] = {
      {"plain", false, false, 6, 2},
      {"an image shifts the text", false, true, 22, 2},
      {"bottom bar insets the separators", true, false, 6, 5},
  };
  TUiStatusPanel* first = AddPanel(100, "Ln 1");
  AddPanel(50, "UTF-8");
  // The cases share the same two panels, so each one sets the image and its index either way;
  // otherwise the image of the second case would carry over into the third.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bar->SetMacBottomBar(c.MacBottomBar);
    first->SetImages(c.Image ? Images.get() : nullptr);
    first->SetImageIndex(c.Image ? 0 : -1);
    const TUiStatusBarLayout layout = Bar->Layout();
    ASSERT_EQ(layout.Panels.size(), 2u);
    EXPECT_DOUBLE_EQ(layout.Panels[0].Text.left(), c.FirstTextLeft);
    EXPECT_DOUBLE_EQ(layout.Panels[0].Text.right(), 94);
    EXPECT_EQ(layout.Panels[0].HasImage, c.Image);
    if (c.Image) {
      EXPECT_DOUBLE_EQ(layout.Panels[0].ImageLeft, 6);
    }
    // The second panel spans 100 to 150, and the inset of 6 on both sides gives 106 to 144. The
    // first panel's image must not move it.
    EXPECT_DOUBLE_EQ(layout.Panels[1].Text.left(), 106);
    EXPECT_DOUBLE_EQ(layout.Panels[1].Text.right(), 144);
    ASSERT_EQ(layout.Separators.size(), 1u);  // none after the last panel
    // Half a pixel past the panel's edge is the middle of pixel column 100, where a line one pixel
    // wide fills just that column.
    EXPECT_DOUBLE_EQ(layout.Separators[0].X, 100.5);
    EXPECT_DOUBLE_EQ(layout.Separators[0].Top, c.Inset);
    EXPECT_DOUBLE_EQ(layout.Separators[0].Bottom, Bar->ClientHeight() - c.Inset);
  }
}

// A panel's text wider than its text area, or reaching past the bar's edge,
// shows shortened with an ellipsis; one that fits shows whole; a panel past
// the edge shows nothing.
TEST_F(UiStatusBarTest, ATextTooWideForItsPanelEndsWithAnEllipsis)
{
  // The panel widths below are chosen for 360: their right edges are at 100, 160, 400 and 500. The
  // third is thus cut by the bar's edge and the fourth starts past it.
  ASSERT_EQ(Bar->ClientWidth(), 360);
  AddPanel(100, "Fits");
  AddPanel(60, "Editing disabled");
  AddPanel(240, "Past the right edge of the bar: a text long enough not to fit the rest of it");
  AddPanel(100, "Out");
  const std::string ellipsis = "\u2026";
  EXPECT_EQ(Bar->ShownText(0), "Fits");
  for (const int i : {1, 2}) {
    const std::string shown = Bar->ShownText(i);
    const std::string& text = Bar->Panels().Items(i)->Text();
    // Sizes are in bytes, and a longer result means that some of the text is left before the
    // ellipsis.
    ASSERT_GT(shown.size(), ellipsis.size()) << i << " " << shown;
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << i;
    // Searching backward from position 0 can match only at the start, so this tests that the kept
    // part is a prefix of the full text.
    EXPECT_EQ(text.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
  }
  EXPECT_EQ(Bar->ShownText(3), "");
}

TEST_F(UiStatusBarTest, DrawsPanelsImagesAndSeparators)
{
  TUiStatusPanel* first = AddPanel(120, "Ln 12, Col 4");
  first->SetImages(Images.get());
  first->SetImageIndex(0);
  AddPanel(70, "UTF-8");
  AddPanel(90, "3 differences");
  Window->Handle()->repaint();
  LclTestShot(*Window->Handle(), "status-bar");
  // The image sits at the first text area's left, vertically centred.
  const QImage whole = Window->Handle()->grab().toImage();
  const int top = Bar->Top();
  // The image's centre: 6 for the inset plus half of its 16 pixels. The grab is of the whole
  // window, so the bar's own position is added.
  EXPECT_EQ(whole.pixelColor(Bar->Left() + 6 + 8, top + Bar->Height() / 2), QColor(Qt::red));
}

TEST_F(UiStatusBarTest, AutoHintShowsHintsAsSimpleText)
{
  AddPanel(100, "Ln 1");
  Bar->SetAutoHint(true);
  THintAction hint(nullptr);
  hint.SetHint("Opens a file");
  EXPECT_TRUE(Bar->ExecuteAction(&hint));
  EXPECT_TRUE(Bar->SimplePanel());
  EXPECT_EQ(Bar->SimpleText(), "Opens a file");
  LclTestShot(*Window->Handle(), "status-bar-hint");
  // An empty hint ends the simple mode, so the panels show again. The action still counts as
  // handled.
  hint.SetHint("");
  EXPECT_TRUE(Bar->ExecuteAction(&hint));
  EXPECT_FALSE(Bar->SimplePanel());
}

TEST_F(UiStatusBarTest, FreedImageListIsClearedFromEveryPanel)
{
  TUiStatusPanel* a = AddPanel(100, "a");
  TUiStatusPanel* b = AddPanel(100, "b");
  // Both panels share one list, so clearing only the first user of it would leave the second with
  // a dangling pointer.
  for (TUiStatusPanel* p : {a, b}) {
    p->SetImages(Images.get());
    p->SetImageIndex(0);
  }
  Images.reset();
  EXPECT_EQ(a->Images(), nullptr);
  EXPECT_EQ(b->Images(), nullptr);
  // The image index is still as the test set it; without a list it must not count as an image.
  EXPECT_FALSE(Bar->Layout().Panels[0].HasImage);
  Window->Handle()->repaint();  // draws without the freed list
}

TEST_F(UiStatusBarTest, PanelsAddItemAndChangeNotification)
{
  AddPanel(10, "a");
  AddPanel(20, "b");
  int changes = 0;
  struct TCounter {
    int* N;
    void Changed(void*) { ++*N; }
  } counter{&changes};
  Bar->Panels().OnChange = VtMethod<&TCounter::Changed>(&counter);
  TUiStatusPanels other(nullptr, VtCollectionItemClass<TUiStatusPanel>());
  TUiStatusPanel* moved = other.Add();
  moved->SetText("moved");
  // AddItem moves the panel instead of copying it: it leaves its old collection, which then no
  // longer frees it. Index 0 puts it in front, and -1 below appends.
  Bar->Panels().AddItem(moved, 0);
  EXPECT_EQ(other.Count(), 0);
  ASSERT_EQ(Bar->Panels().Count(), 3);
  EXPECT_EQ(Bar->Panels().Items(0)->Text(), "moved");
  EXPECT_GT(changes, 0);
  TUiStatusPanel* last = other.Add();
  Bar->Panels().AddItem(last, -1);
  EXPECT_EQ(Bar->Panels().Items(3), last);
  // The counter is local and the bar outlives this body, so a later change, such as freeing the
  // panels, would otherwise call into a dead object.
  Bar->Panels().OnChange = {};
}

}  // namespace
