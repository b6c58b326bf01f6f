// The sheet tabs: the active tab kept through inserts and deletes, OnChange
// only for the user's activation (a right click too, before the popup),
// scrolling that stops where the last tabs fit and comes back when room is
// freed, hints for shortened captions, checked indexes and handlers that
// delete tabs or the strip.
#include "UiTabFooter.h"

#include "DvRuntimeVars.h"
#include "LclMenus.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiImages.h"
#include "UiImgList.h"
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

// Places a 300 pixel strip in a 600 pixel window. The window owns the strip, but a test may let
// OnChange free it, so Footer can be null until MakeFooter runs again.
class UiTabFooterTest : public TLclWindowTest {
public:  // the case tables' lambdas drive the fixture
  UiTabFooterTest() : TLclWindowTest(600, 60) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    MakeFooter();
  }
  void MakeFooter()
  {
    Footer = new TUiTabFooter(Window.get());
    // With alNone the bounds set below stay as given; an aligned control would be placed by its
    // parent.
    Footer->SetAlign(alNone);
    Footer->SetParent(Window.get());
    Footer->SetBounds(0, 10, 300, 19);
    Footer->OnChange = VtMethod<&UiTabFooterTest::Changed>(this);
  }
  // Appends, but numbers the captions from 0 on every call.
  void AddTabs(int Count)
  {
    for (int i = 0; i < Count; ++i) Footer->TabInsert(Footer->TabCount(), -1, "Sheet " + std::to_string(i));
  }
  std::vector<std::string> Texts() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Footer->TabCount(); ++i) texts.push_back(Footer->TabText(i));
    return texts;
  }
  // The room for tabs: the client width less the two scroll buttons.
  int Area() const { return Footer->ClientWidth() - 2 * Footer->ScrollBtnWidth(); }
  // The widths of tabs From..end.
  int WidthFrom(int From) const
  {
    int sum = 0;
    for (int i = From; i < Footer->TabCount(); ++i) sum += Footer->TabWidth(i);
    return sum;
  }
  // Counts first and then misbehaves on request. Deleting a tab here does not lead back into this
  // handler, because TabDelete fires no OnChange.
  void Changed(void*)
  {
    ++Changes;
    if (DeleteOnChange) Footer->TabDelete(Footer->TabCount() - 1);
    if (FreeOnChange) {
      delete Footer;
      // Nulled so that tests can see the strip is gone and build a new one.
      Footer = nullptr;
    }
  }
  QWindow* Win() const { return Window->Handle()->windowHandle(); }
  // Mouse events are sent to the top-level window, so strip coordinates are mapped first: with the
  // strip at (0, 10), its point (20, 9) becomes (20, 19).
  QPoint At(TPoint P) const { return Footer->Handle()->mapTo(Window->Handle(), QPoint(P.X, P.Y)); }
  static TPoint Center(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
  void ClickAt(TPoint P, Qt::MouseButton B = Qt::LeftButton) { QTest::mouseClick(Win(), B, {}, At(P)); }

  TUiTabFooter* Footer = nullptr;
  int Changes = 0;
  bool DeleteOnChange = false;
  bool FreeOnChange = false;
};

TEST_F(UiTabFooterTest, Rules)
{
  struct TCase {
    const char* Name;
    int Tabs;
    int Active;
    // A plain function pointer: the lambdas capture nothing and receive the fixture as their
    // argument.
    void (*Act)(UiTabFooterTest&);
    int Count;
    int NewActive;
    int Changes;
  };
  // An active index follows its tab: with tab 1 of 3 active, an insert at 0 makes it 2, and with
  // tab 2 active, a delete at 0 makes it 1. Deleting the active last tab falls back to the new
  // last one. A click on another tab is the one action here that counts as a change.
  const TCase cases[] = {
      {"first insert is active, no change", 0, -1, [](UiTabFooterTest& T) { T.AddTabs(1); }, 1, 0, 0},
      {"insert before the active moves it", 3, 1, [](UiTabFooterTest& T) { T.Footer->TabInsert(0, -1, "x"); }, 4, 2,
       0},
      {"insert after the active keeps it", 3, 1, [](UiTabFooterTest& T) { T.Footer->TabInsert(3, -1, "x"); }, 4, 1,
       0},
      {"delete the active last", 3, 2, [](UiTabFooterTest& T) { T.Footer->TabDelete(2); }, 2, 1, 0},
      {"delete before the active", 3, 2, [](UiTabFooterTest& T) { T.Footer->TabDelete(0); }, 2, 1, 0},
      {"delete the only tab", 1, 0, [](UiTabFooterTest& T) { T.Footer->TabDelete(0); }, 0, -1, 0},
      {"click another tab", 3, 0, [](UiTabFooterTest& T) { T.ClickAt(T.Center(T.Footer->TabRect(1))); }, 3, 1, 1},
      {"click the active tab", 3, 0, [](UiTabFooterTest& T) { T.ClickAt(T.Center(T.Footer->TabRect(0))); }, 3, 0, 0},
      {"set active fires nothing", 3, 0, [](UiTabFooterTest& T) { T.Footer->SetActiveTabIndex(2); }, 3, 2, 0},
  };
  for (const TCase& c : cases) {
    while (Footer->TabCount() > 0) Footer->TabDelete(0);
    AddTabs(c.Tabs);
    // With -1 the selection stays as AddTabs left it.
    if (c.Active >= 0) Footer->SetActiveTabIndex(c.Active);
    // Reset after the setup, so that only the action under test is counted.
    Changes = 0;
    c.Act(*this);
    EXPECT_EQ(Footer->TabCount(), c.Count) << c.Name;
    EXPECT_EQ(Footer->ActiveTabIndex(), c.NewActive) << c.Name;
    EXPECT_EQ(Changes, c.Changes) << c.Name;
  }
}

// Records the strip's state when it would pop up instead of showing.
class TFooterPopupMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  void Popup(int, int) override
  {
    ++Pops;
    // Read while the popup is being requested, which is what shows that activation came first; a
    // check after the click could not tell the order.
    Active = Footer->ActiveTabIndex();
    PopupTab = Footer->PopupTabIndex();
  }
  TUiTabFooter* Footer = nullptr;
  int Pops = 0;
  // -2 means not recorded yet, as -1 is already the answer for no active tab.
  int Active = -2;
  int PopupTab = -2;
};

TEST_F(UiTabFooterTest, RightClickActivatesBeforeThePopup)
{
  // Tab 0 is active after this, so the right click on tab 2 is a real change.
  AddTabs(3);
  TFooterPopupMenu menu(Window.get());
  menu.Footer = Footer;
  Footer->SetPopupMenu(&menu);
  ClickAt(Center(Footer->TabRect(2)), Qt::RightButton);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Footer->ActiveTabIndex(), 2);
  ASSERT_EQ(menu.Pops, 1);
  EXPECT_EQ(menu.Active, 2);
  EXPECT_EQ(menu.PopupTab, 2);
  // The menu is a local that dies before the strip does, so it is detached first.
  Footer->SetPopupMenu(nullptr);
}

TEST_F(UiTabFooterTest, ScrollingStopsWhereTheLastTabsFit)
{
  AddTabs(10);
  // The rest means something only if the ten tabs overflow.
  ASSERT_GT(WidthFrom(0), Area());
  EXPECT_FALSE(Footer->ScrollBtnEnabled(0));
  EXPECT_TRUE(Footer->ScrollBtnEnabled(1));
  int scrolls = 0;
  const TPoint right = Center(Footer->ScrollBtnRect(1));
  // The limit of 20 ends the loop even if the button never becomes disabled.
  for (; Footer->ScrollBtnEnabled(1) && scrolls < 20; ++scrolls) ClickAt(right);
  const int first = Footer->FirstTab();
  EXPECT_EQ(scrolls, first);  // one tab per click
  EXPECT_LE(WidthFrom(first), Area());
  // One tab earlier would no longer fit, so first is the smallest start that shows the last tab
  // whole. It is at least 1, because all the tabs together exceed the area.
  EXPECT_GT(WidthFrom(first - 1), Area());
  EXPECT_EQ(Footer->VisibleTabs(), 10 - first);
  ClickAt(right);  // disabled now
  EXPECT_EQ(Footer->FirstTab(), first);
  EXPECT_TRUE(Footer->ScrollBtnEnabled(0));
  ClickAt(Center(Footer->ScrollBtnRect(0)));
  EXPECT_EQ(Footer->FirstTab(), first - 1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(UiTabFooterTest, WideTabAloneAtTheEnd)
{
  AddTabs(2);
  Footer->TabInsert(2, -1, std::string(200, 'W'));
  EXPECT_EQ(Footer->TabWidth(2), Area());  // measured no wider than the area
  // Far more than there is to scroll: the position stops at tab 2, which fills the area alone.
  Footer->CmdScrollBy(100);
  EXPECT_EQ(Footer->FirstTab(), 2);
  EXPECT_EQ(Footer->VisibleTabs(), 1);
  EXPECT_FALSE(Footer->ScrollBtnEnabled(1));
}

TEST_F(UiTabFooterTest, WideningScrollsBack)
{
  AddTabs(10);
  Footer->CmdScrollBy(100);
  const int first = Footer->FirstTab();
  // At least 3, so that first - 1 and first - 2 are valid tabs and the start after widening still
  // has a tab to its left.
  ASSERT_GT(first, 2);
  // Adds exactly the widths of the two tabs left of the first, so both come back into view.
  Footer->SetWidth(300 + Footer->TabWidth(first - 1) + Footer->TabWidth(first - 2));
  EXPECT_EQ(Footer->FirstTab(), first - 2);  // no empty space after the last tab
  EXPECT_GT(WidthFrom(Footer->FirstTab() - 1), Area());
  Footer->SetWidth(2000);
  EXPECT_EQ(Footer->FirstTab(), 0);
  EXPECT_FALSE(Footer->ScrollBtnEnabled(1));
}

TEST_F(UiTabFooterTest, ActivatingScrollsIntoView)
{
  AddTabs(10);
  Footer->SetActiveTabIndex(9);
  // The tab must end before the scroll button on the right, not merely inside the strip.
  EXPECT_LE(Footer->TabRect(9).Right, Footer->ClientWidth() - Footer->ScrollBtnWidth());
  EXPECT_GT(Footer->FirstTab(), 0);
  Footer->SetActiveTabIndex(1);
  // A tab left of the view becomes the first one, with no further scrolling.
  EXPECT_EQ(Footer->FirstTab(), 1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(UiTabFooterTest, Hints)
{
  // The long caption is set while there is plenty of room, so the later shrink has to measure the
  // tab again.
  Footer->SetWidth(2000);
  AddTabs(2);
  Footer->SetTabText(1, std::string(80, 'W'));
  Footer->SetWidth(300);  // the long caption is cut to the area
  const struct {
    int Tab;
    std::string Hint;
  } cases[] = {{0, ""}, {1, std::string(80, 'W')}};
  for (const auto& c : cases) {
    // Activation scrolls the tab into view, so the centre of its rectangle is a visible point.
    Footer->SetActiveTabIndex(c.Tab);
    THintInfo info;
    // Shows that the handler clears the text for a caption shown in full instead of leaving the
    // old one.
    info.HintStr = "stale";
    info.CursorPos = Center(Footer->TabRect(c.Tab));
    TCMHintShow message;
    message.Msg = CM_HINTSHOW;
    message.HintInfo = &info;
    Footer->CMHintShow(message);
    EXPECT_EQ(info.HintStr, c.Hint) << c.Tab;
  }
}

TEST_F(UiTabFooterTest, BadIndexRaises)
{
  // With two tabs the valid indexes are 0 and 1. An insert may also use 2, the end, so its first
  // bad index is 3.
  AddTabs(2);
  const struct {
    const char* Name;
    void (*Act)(TUiTabFooter&);
  } cases[] = {
      {"text", [](TUiTabFooter& F) { (void)F.TabText(2); }},
      {"set text", [](TUiTabFooter& F) { F.SetTabText(-1, "x"); }},
      {"image", [](TUiTabFooter& F) { F.SetTabImageIndex(2, 0); }},
      {"delete", [](TUiTabFooter& F) { F.TabDelete(2); }},
      {"activate", [](TUiTabFooter& F) { F.SetActiveTabIndex(-1); }},
      {"insert past the end", [](TUiTabFooter& F) { F.TabInsert(3, -1, "x"); }},
      {"insert before the start", [](TUiTabFooter& F) { F.TabInsert(-1, -1, "x"); }},
      {"rect", [](TUiTabFooter& F) { (void)F.TabRect(5); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.Act(*Footer), EListError) << c.Name;
  // The rejected calls, two inserts and a delete among them, left the tabs as they were.
  EXPECT_EQ(Footer->TabCount(), 2);
}

TEST_F(UiTabFooterTest, HandlersDeletingTabsOrTheStrip)
{
  const struct {
    const char* Name;
    bool Delete;
    bool Free;
    Qt::MouseButton Button;
  } cases[] = {
      {"OnChange deletes the clicked last tab", true, false, Qt::LeftButton},
      {"OnChange deletes it on a right click", true, false, Qt::RightButton},
      {"OnChange frees the strip", false, true, Qt::LeftButton},
  };
  for (const auto& c : cases) {
    // A case that frees the strip leaves Footer null, so any case after it starts with a new one.
    if (!Footer) MakeFooter();
    while (Footer->TabCount() > 0) Footer->TabDelete(0);
    // Tab 0 is active again, so the click on tab 2 fires OnChange. The handler then deletes that
    // very tab, which leaves two tabs with index 1 active and no second change.
    AddTabs(3);
    DeleteOnChange = c.Delete;
    FreeOnChange = c.Free;
    Changes = 0;
    ClickAt(Center(Footer->TabRect(2)), c.Button);
    DeleteOnChange = FreeOnChange = false;
    EXPECT_EQ(Changes, 1) << c.Name;
    if (c.Free) {
      EXPECT_EQ(Footer, nullptr) << c.Name;
      // The remaining checks would dereference the freed strip.
      continue;
    }
    EXPECT_EQ(Footer->TabCount(), 2) << c.Name;
    EXPECT_EQ(Footer->ActiveTabIndex(), 1) << c.Name;
  }
}

TEST_F(UiTabFooterTest, Screenshot)
{
  TUiImageList* arrows = TUiImages::ScrollImages(96);
  ASSERT_NE(arrows, nullptr);
  Footer->SetImages(arrows);
  Footer->SetScrollImageIndex(0, 0);
  Footer->SetScrollImageIndex(1, 1);
  Footer->SetBounds(10, 10, 400, 19);
  AddTabs(10);
  Footer->SetTabText(3, "A sheet with a long name");
  Footer->SetActiveTabIndex(4);
  Footer->CmdScrollBy(2);  // both scroll buttons enabled
  ASSERT_TRUE(Footer->ScrollBtnEnabled(0));
  ASSERT_TRUE(Footer->ScrollBtnEnabled(1));
  // QImage::save does not create folders.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR)));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    Window->Perform(CM_STYLECHANGED);
    // Lets the pending repaints happen before the window is grabbed.
    QApplication::processEvents();
    const QImage shot = Window->Handle()->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(DV_TEST_SHOTS_DIR) +
                          (dark ? "/tab-footer-dark.png" : "/tab-footer-light.png")));
  }
  // Both dark settings outlive the test and would colour later ones. The loop uses only EXPECT
  // checks, so a failed save still reaches this reset.
  UiDarkViews = false;
  LclTestSetDark(false);
  Footer->SetImages(nullptr);
}

}  // namespace
