// The speed bar: items shrink from the right down to 16 pixels, clicks and
// drop-downs count only when press and release hit the same item (and an
// item that neither clicks nor drops down is never hot), the drop-down menu
// opens under the item's left edge, cut texts give hints, simple mode hides
// the items, checked indexes and a bar freed by its own handlers.
#include "UiSpeedBar.h"

#include "DvRuntimeVars.h"
#include "LclMenus.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiText.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

namespace {

// Records where it would pop up instead of showing.
class TSpeedBarMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override
  {
    ++Pops;
    At = TPoint{X, Y};
  }
  int Pops = 0;
  TPoint At;
};

class UiSpeedBarTest : public TLclWindowTest {
public:  // the case tables' lambdas drive the fixture
  UiSpeedBarTest() : TLclWindowTest(600, 60) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    MakeBar();
  }
  void MakeBar()
  {
    Bar = new TUiSpeedBar(Window.get());
    Bar->SetParent(Window.get());
    Bar->SetBounds(10, 10, 500, 21);
  }
  // Items "Click", "Drop" (drop-down only), "Plain"; laid out in 500.
  void AddItems()
  {
    Bar->SetCount(3);
    Bar->SetText(0, "Click");
    Bar->SetText(1, "Drop");
    Bar->SetText(2, "Plain");
    Bar->SetOnClick(0, VtMethod<&UiSpeedBarTest::Clicked>(this));
    Bar->SetOnDropDown(1, VtMethod<&UiSpeedBarTest::DroppedDown>(this));
    Relayout();
  }
  void Relayout()
  {
    Bar->SetWidth(Bar->Width() + 1);
    Bar->SetWidth(Bar->Width() - 1);
  }
  void Clicked(void*)
  {
    ++Clicks;
    if (FreeInHandler) FreeBar();
  }
  void DroppedDown(void*)
  {
    ++Drops;
    if (FreeInHandler) FreeBar();
  }
  void FreeBar()
  {
    delete Bar;
    Bar = nullptr;
  }
  QWindow* Win() const { return Window->Handle()->windowHandle(); }
  QPoint At(TPoint P) const { return QPoint(P.X + 10, P.Y + 10); }
  TPoint Middle(int Index) const
  {
    const TRect r = Bar->ItemRect(Index);
    return TPoint{(r.Left + r.Right) / 2, 10};
  }
  void Press(TPoint P) { QTest::mousePress(Win(), Qt::LeftButton, {}, At(P)); }
  void Release(TPoint P) { QTest::mouseRelease(Win(), Qt::LeftButton, {}, At(P)); }
  std::string HintAt(int X)
  {
    THintInfo info;
    info.HintStr = "stale";
    info.CursorPos = TPoint{X, 10};
    TCMHintShow message;
    message.Msg = CM_HINTSHOW;
    message.HintInfo = &info;
    Bar->CMHintShow(message);
    return info.HintStr;
  }

  TUiSpeedBar* Bar = nullptr;
  int Clicks = 0;
  int Drops = 0;
  bool FreeInHandler = false;
};

TEST(UiSpeedBarLayout, ShrinksFromTheRight)
{
  const struct {
    std::vector<int> Ideal;
    int Client;
    std::vector<int> Widths;
  } cases[] = {
      {{100, 80, 60}, 200, {100, 80, 20}},    // the last shrinks first
      {{100, 80, 60}, 150, {100, 34, 16}},    // then the one before
      {{100, 80, 60}, 30, {16, 16, 16}},      // more excess than room: 16 each, overflowing
      {{100, 80, 60}, 300, {100, 80, 60}},    // room to spare
      {{0, 10, 60}, 20, {0, 10, 16}},         // at or below the margin: kept
      {{}, 100, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UiSpeedBarLayout(c.Ideal, c.Client, 16), c.Widths) << c.Client << " " << c.Ideal.size();
}

TEST_F(UiSpeedBarTest, ResizeLaysOutIdealWidths)
{
  AddItems();
  const int a = Bar->IdealWidths(0);
  const int b = Bar->IdealWidths(1);  // no popup menu: no arrow
  const int c = Bar->IdealWidths(2);
  EXPECT_EQ(a, TextWidth(Bar->Canvas(), "Click") + 16);
  EXPECT_EQ(c, TextWidth(Bar->Canvas(), "Plain") + 16);
  Bar->SetWidth(a + b + c - 10);
  EXPECT_EQ(Bar->Widths(0), a);
  EXPECT_EQ(Bar->Widths(1), b);
  EXPECT_EQ(Bar->Widths(2), c - 10);
  // A text change measures again but lays out only at the next resize.
  Bar->SetText(0, "Click me please");
  EXPECT_GT(Bar->IdealWidths(0), a);
  EXPECT_EQ(Bar->Widths(0), a);
  TSpeedBarMenu menu(Window.get());
  Bar->SetPopupMenu(&menu);  // the drop-down item gets its arrow
  EXPECT_EQ(Bar->IdealWidths(1), b + GetUiBtnDropdownWidth(Bar));
  Bar->SetPopupMenu(nullptr);
}

TEST_F(UiSpeedBarTest, Mouse)
{
  struct TCase {
    const char* Name;
    bool Menu;
    int PressItem;
    int ReleaseItem;
    int Pressed;  // PressedIndex while the button is down
    int Clicks;
    int Drops;
    int Pops;
  };
  const TCase cases[] = {
      {"click item", false, 0, 0, 0, 1, 0, 0},
      {"click item released elsewhere", false, 0, 2, 0, 0, 0, 0},
      {"drop-down without a popup menu", false, 1, 1, -1, 0, 0, 0},
      {"drop-down with a popup menu", true, 1, 1, 1, 0, 1, 1},
      {"drop-down released elsewhere", true, 1, 0, 1, 0, 0, 0},
      {"plain item", true, 2, 2, -1, 0, 0, 0},
  };
  AddItems();
  for (const TCase& c : cases) {
    TSpeedBarMenu menu(Window.get());
    Bar->SetPopupMenu(c.Menu ? &menu : nullptr);
    Relayout();
    Clicks = Drops = 0;
    QTest::mouseMove(Win(), At(TPoint{0, 40}));  // off the bar, then onto the item
    QTest::mouseMove(Win(), At(Middle(c.PressItem)));
    bool hot = false;
    bool pressed = false;
    Bar->ItemLook(c.PressItem, hot, pressed);
    EXPECT_EQ(hot, c.Pressed >= 0) << c.Name;
    Press(Middle(c.PressItem));
    EXPECT_EQ(Bar->PressedIndex(), c.Pressed) << c.Name;
    Bar->ItemLook(c.PressItem, hot, pressed);
    EXPECT_EQ(pressed, c.Pressed >= 0) << c.Name;
    Release(Middle(c.ReleaseItem));
    EXPECT_EQ(Bar->PressedIndex(), -1) << c.Name;
    EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    EXPECT_EQ(Drops, c.Drops) << c.Name;
    EXPECT_EQ(menu.Pops, c.Pops) << c.Name;
    if (c.Pops) {  // under the item's left edge
      const TPoint expected = Bar->ClientToScreen(TPoint{Bar->ItemRect(1).Left, Bar->Height()});
      EXPECT_EQ(menu.At.X, expected.X) << c.Name;
      EXPECT_EQ(menu.At.Y, expected.Y) << c.Name;
    }
    Bar->SetPopupMenu(nullptr);
  }
}

TEST_F(UiSpeedBarTest, FreedByItsOwnHandler)
{
  const struct {
    const char* Name;
    int Item;
  } cases[] = {{"OnClick", 0}, {"OnDropDown", 1}};
  for (const auto& c : cases) {
    if (!Bar) MakeBar();
    AddItems();
    TSpeedBarMenu menu(Window.get());
    Bar->SetPopupMenu(&menu);
    Relayout();
    FreeInHandler = true;
    const TPoint p = Middle(c.Item);
    QTest::mouseMove(Win(), At(p));
    Press(p);
    Release(p);
    FreeInHandler = false;
    EXPECT_EQ(Bar, nullptr) << c.Name;
    EXPECT_EQ(menu.Pops, 0) << c.Name;
  }
}

TEST_F(UiSpeedBarTest, HintsOnlyForCutTexts)
{
  Bar->SetCount(2);
  Bar->SetText(0, "Short");
  Bar->SetText(1, "A rather long text that will not fit");
  const int a = Bar->IdealWidths(0);
  Bar->SetWidth(a + 40);
  const struct {
    int X;
    std::string Hint;
  } cases[] = {
      {a / 2, ""},
      {a + 20, "A rather long text that will not fit"},
      {a + 100, ""},  // right of the last item
  };
  for (const auto& c : cases) EXPECT_EQ(HintAt(c.X), c.Hint) << c.X;
  Bar->SetText(1, "Another text");  // stale ideal width: no hint
  EXPECT_EQ(HintAt(a + 20), "");
}

// Items that still reach past the bar after the layout are drawn inside it:
// the one across the right edge shortened to the edge, those past it not at
// all. A shortened text ends with an ellipsis (only the ellipsis where no
// character fits) and gives its full text as the hint.
TEST_F(UiSpeedBarTest, ItemsStayInsideTheBarShortenedWithAnEllipsis)
{
  Bar->SetCount(3);
  Bar->SetText(0, "First");
  Bar->SetText(1, "Second item text");
  Bar->SetText(2, "Third");
  const int a = Bar->IdealWidths(0);
  const int b = Bar->IdealWidths(1);
  const std::string ellipsis = "\u2026";
  // How each item shows: "=" its text, "+" shortened with the ellipsis,
  // "." the ellipsis alone, "" not drawn (past the edge).
  const struct {
    const char* Name;
    int Width;
    std::vector<std::string> Shown;
  } cases[] = {
      {"all fit", a + b + Bar->IdealWidths(2), {"=", "=", "="}},
      {"the layout shortens the second, the third keeps 16 pixels", a + b / 2, {"=", "+", "."}},
      {"16 pixels each, the third across the edge", 40, {".", ".", "."}},
      {"the third past the edge", 30, {".", ".", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bar->SetWidth(c.Width);
    Relayout();
    ASSERT_EQ(Bar->ClientWidth(), c.Width);
    for (int i = 0; i < Bar->Count(); ++i) {
      const TRect r = Bar->ShownRect(i);
      EXPECT_LE(r.Right, c.Width) << i;
      const std::string shown = Bar->ShownText(i);
      const std::string& text = Bar->Text(i);
      if (c.Shown[i].empty()) {
        EXPECT_EQ(r.Width(), 0) << i;
        EXPECT_EQ(shown, "") << i;
        continue;
      }
      ASSERT_GT(r.Width(), 0) << i;
      if (c.Shown[i] == "=") {
        EXPECT_EQ(shown, text) << i;
      } else if (c.Shown[i] == ".") {
        EXPECT_EQ(shown, ellipsis) << i;
      } else {
        ASSERT_GT(shown.size(), ellipsis.size()) << i << " " << shown;
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << i;
        EXPECT_EQ(text.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
      }
      EXPECT_EQ(HintAt((r.Left + r.Right) / 2), shown == text ? "" : text) << i;
    }
  }
}

TEST_F(UiSpeedBarTest, SimpleTextHidesItems)
{
  AddItems();
  QApplication::processEvents();
  const QImage items = Window->Handle()->grab().toImage();
  int index = -1;
  EXPECT_TRUE(Bar->Find(5, index));
  Bar->SetSimpleText("Comparing...");
  QApplication::processEvents();
  EXPECT_FALSE(Bar->Find(5, index));
  EXPECT_NE(Window->Handle()->grab().toImage(), items);
  Bar->SetSimpleText("");
  QApplication::processEvents();
  EXPECT_TRUE(Bar->Find(5, index));
  EXPECT_EQ(Window->Handle()->grab().toImage(), items);
}

TEST_F(UiSpeedBarTest, BadIndexRaises)
{
  Bar->SetCount(2);
  const struct {
    const char* Name;
    void (*Act)(TUiSpeedBar&);
  } cases[] = {
      {"negative count", [](TUiSpeedBar& B) { B.SetCount(-1); }},
      {"text", [](TUiSpeedBar& B) { (void)B.Text(2); }},
      {"set text", [](TUiSpeedBar& B) { B.SetText(-1, "x"); }},
      {"image", [](TUiSpeedBar& B) { B.SetImageIndex(2, 0); }},
      {"underline", [](TUiSpeedBar& B) { B.SetUnderlineColor(5, clRed); }},
      {"widths", [](TUiSpeedBar& B) { B.SetWidths(2, 10); }},
      {"ideal widths", [](TUiSpeedBar& B) { (void)B.IdealWidths(-1); }},
      {"on click", [](TUiSpeedBar& B) { B.SetOnClick(2, {}); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.Act(*Bar), EListError) << c.Name;
  EXPECT_EQ(Bar->Count(), 2);
}

TEST_F(UiSpeedBarTest, Screenshot)
{
  AddItems();
  Bar->SetUnderlineColor(2, clRed);
  TSpeedBarMenu menu(Window.get());
  Bar->SetPopupMenu(&menu);
  Bar->SetCount(4);
  Bar->SetText(3, "A last item with a text too long for the bar, cut at its end");
  Bar->SetWidth(400);
  QTest::mouseMove(Win(), At(Middle(0)));  // the click item hot
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR)));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    Window->Perform(CM_STYLECHANGED);
    Bar->Perform(CM_STYLECHANGED);
    QApplication::processEvents();
    const QImage shot = Window->Handle()->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(DV_TEST_SHOTS_DIR) +
                          (dark ? "/speed-bar-dark.png" : "/speed-bar-light.png")));
  }
  UiDarkViews = false;
  LclTestSetDark(false);
  Bar->Perform(CM_STYLECHANGED);
}

}  // namespace
