// The drawn bars: tool bar placement with rows and OnButtonsPlaced, separators,
// drop-down buttons, check buttons, and status bar panels.
#include "LclComCtrlsBars.h"

#include "LclActions.h"
#include "LclControls.h"
#include "LclMenus.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// A popup menu that records where it was asked to show.
class TRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  std::vector<TPoint> Shown;
  void Popup(int X, int Y) override { Shown.push_back(Point(X, Y)); }
};

struct TPlacedLog {
  int Calls = 0;
  std::vector<TControl*> Controls;
  int ShiftLast = 0;
  void Placed(void* /*Sender*/, const std::vector<TControl*>& AControls, std::vector<TRect>& Rects)
  {
    ++Calls;
    Controls = AControls;
    if (!Rects.empty()) OffsetRect(Rects.back(), ShiftLast, 0);
  }
  int Clicks = 0;
  void Click(void* /*Sender*/) { ++Clicks; }
};

class LclToolBar : public testing::Test {
protected:
  void SetUp() override
  {
    Form.SetBounds(0, 0, 100, 200);
    Bar = new TToolBar(&Form);
    Bar->SetParent(&Form);
    Bar->SetEdgeBorders({});
    Bar->SetButtonWidth(20);
    Bar->SetButtonHeight(22);
    Bar->OnButtonsPlaced = VtMethod<&TPlacedLog::Placed>(&Log);
  }
  TToolButton* Add(TToolButtonStyle Style = tbsButton)
  {
    auto* b = new TToolButton(&Form);
    b->SetStyle(Style);
    b->SetParent(Bar);
    return b;
  }

  TPlacedLog Log;  // outlives the form, whose freeing still places buttons
  TCustomControl Form{nullptr};
  TToolBar* Bar = nullptr;
};

TEST_F(LclToolBar, PlacesInInsertionOrderWithRows)
{
  Bar->SetNewRowButtonHeight(16);
  std::vector<TToolButton*> b;
  b.push_back(Add());
  b.push_back(Add());
  b.push_back(Add(tbsSeparator));  // 8 wide
  b.push_back(Add());
  b.push_back(Add());               // 68 + 20 > 100: the next row
  b.push_back(Add());
  b[5]->SetWrap(true);
  b.push_back(Add());               // after a Wrap: the third row
  b[0]->SetLeft(300);               // moved by code: the order still counts
  Bar->ReAlign();

  const TRect expected[] = {
      Bounds(0, 0, 20, 22),  Bounds(20, 0, 20, 22), Bounds(40, 0, 8, 22),  Bounds(48, 0, 20, 22),
      Bounds(68, 0, 20, 22), Bounds(0, 22, 20, 16), Bounds(0, 38, 20, 16),
  };
  // The fifth button fits (68 + 20 = 88); rows start with the sixth (a Wrap
  // forces the seventh down).
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i]->BoundsRect(), expected[i]) << i;
  EXPECT_EQ(Bar->RowCount(), 3);
  EXPECT_EQ(Bar->Height(), 22 + 16 + 16);  // AutoSize: the rows' height
  ASSERT_EQ(Log.Controls.size(), b.size());
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(Log.Controls[i], b[i]);

  // A hidden button leaves no gap; not wrapable: one row however long.
  b[1]->Hide();
  EXPECT_EQ(b[2]->Left(), 20);
  Bar->SetWrapable(false);
  b[5]->SetWrap(false);
  EXPECT_EQ(Bar->RowCount(), 1);
  EXPECT_EQ(b.back()->BoundsRect(), Bounds(88, 0, 20, 22));
  EXPECT_EQ(Bar->Height(), 22);
}

TEST_F(LclToolBar, ButtonsPlacedMayMoveThem)
{
  TToolButton* first = Add();
  TToolButton* last = Add();
  Log.ShiftLast = 30;
  const int calls = Log.Calls;
  Bar->ReAlign();
  EXPECT_GT(Log.Calls, calls);
  EXPECT_EQ(first->Left(), 0);
  EXPECT_EQ(last->Left(), 50);  // placed at 20, moved by the handler
}

TEST_F(LclToolBar, ClicksCheckButtonsAndDropDowns)
{
  Form.Show();
  TToolButton* plain = Add();
  TToolButton* check = Add(tbsCheck);
  TToolButton* drop = Add(tbsDropDown);
  TToolButton* dropOnly = Add(tbsButtonDrop);
  auto* menu = new TRecordingMenu(&Form);
  drop->SetDropdownMenu(menu);
  dropOnly->SetDropdownMenu(menu);
  for (TToolButton* b : {plain, check, drop, dropOnly}) b->OnClick = VtMethod<&TPlacedLog::Click>(&Log);
  EXPECT_EQ(drop->Width(), 32);  // the arrow part added

  QTest::mouseClick(plain->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Log.Clicks, 1);
  QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(check->Down());
  QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(check->Down());
  EXPECT_EQ(Log.Clicks, 3);
  // A press that leaves the button before the release is no click.
  QTest::mousePress(plain->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(plain->Widget(), Qt::LeftButton, {}, QPoint(50, 5));
  EXPECT_EQ(Log.Clicks, 3);

  // The drop-down's face clicks; its arrow opens the menu below the button.
  QTest::mouseClick(drop->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Log.Clicks, 4);
  EXPECT_TRUE(menu->Shown.empty());
  QTest::mouseClick(drop->Widget(), Qt::LeftButton, {}, QPoint(drop->Width() - 4, 5));
  EXPECT_EQ(Log.Clicks, 4);
  ASSERT_EQ(menu->Shown.size(), 1u);
  EXPECT_EQ(menu->Shown[0], drop->ClientToScreen(Point(0, drop->Height())));
  EXPECT_EQ(menu->PopupComponent(), drop);
  QTest::mousePress(dropOnly->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(dropOnly->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(menu->Shown.size(), 2u);
  EXPECT_EQ(Log.Clicks, 4);

  delete menu;  // the buttons forget it
  EXPECT_EQ(drop->DropdownMenu(), nullptr);
  EXPECT_FALSE(drop->CheckMenuDropdown());
}

TEST(LclStatusBar, PanelsAndHints)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 100);
  auto* bar = new TStatusBar(&form);
  bar->SetParent(&form);
  EXPECT_EQ(bar->Top(), 100 - bar->Height());  // aligned to the bottom
  bar->Panels().Add()->SetWidth(80);
  bar->Panels().Add()->SetWidth(60);
  bar->Panels().Insert(0)->SetWidth(40);
  EXPECT_EQ(bar->Panels().Count(), 3);
  EXPECT_EQ(bar->Panels().Items(1)->Width(), 80);
  EXPECT_EQ(bar->Panels().Items(1)->Index(), 1);
  EXPECT_EQ(bar->PanelRect(0), Rect(0, 0, 40, bar->ClientHeight()));
  EXPECT_EQ(bar->PanelRect(1), Rect(40, 0, 120, bar->ClientHeight()));
  EXPECT_EQ(bar->PanelRect(2), Rect(120, 0, 300, bar->ClientHeight()));  // the last takes the rest
  EXPECT_TRUE(IsRectEmpty(bar->PanelRect(3)));

  THintAction hint(nullptr);
  hint.SetHint("Copies the file");
  EXPECT_FALSE(bar->ExecuteAction(&hint));  // without AutoHint
  bar->SetAutoHint(true);
  EXPECT_TRUE(bar->ExecuteAction(&hint));
  EXPECT_TRUE(bar->SimplePanel());
  EXPECT_EQ(bar->SimpleText(), "Copies the file");
  EXPECT_TRUE(IsRectEmpty(bar->PanelRect(0)));
  hint.SetHint("");
  EXPECT_TRUE(bar->ExecuteAction(&hint));
  EXPECT_FALSE(bar->SimplePanel());
  TAction other(nullptr);
  EXPECT_FALSE(bar->ExecuteAction(&other));
}

}  // namespace
