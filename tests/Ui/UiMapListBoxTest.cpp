// The map list box over a generated list with coloured runs: count changes
// clamp cursor, anchor and selection; clicks, Ctrl-drags and the right
// button; page keys; the horizontal extent; hints; screenshots.
#include "UiMapListBox.h"

#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiDrawTestSupport.h"
#include "UiPanels.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// Items "item N"; every third from 1 in coloured runs; Wide is one long item.
class TTestListBox : public TUiMapListBox {
public:
  using TUiMapListBox::TUiMapListBox;

  // Logs every index asked for, which lets a test prove that items out of view are not read.
  std::string GetText(int AItem) override
  {
    Asked.push_back(AItem);
    if (AItem == Wide) return std::string(300, 'w');
    return "item " + std::to_string(AItem);
  }
  // Items 1, 4, 7 and so on get runs; an empty result means plain text. The wide item is kept
  // plain so that its width can be predicted from its text alone.
  TUiDrawSegDynArray GetSegs(int AItem) override
  {
    if (AItem % 3 != 1 || AItem == Wide) return {};
    return {TUiDrawSeg{clNone, clDefault, {}, "item "}, TUiDrawSeg{TColor(0xC0FFFF), clRed, {}, std::to_string(AItem)},
            TUiDrawSeg{TColor(0xFFE0C0), TColor(0x008000), {}, " runs"}};
  }
  void NotifyEx(TUiListChangedNeed ANeed) override { Needs.push_back(ANeed); }

  // No item has index -1, so by default there is no wide item.
  int Wide = -1;
  std::vector<int> Asked;
  std::vector<TUiListChangedNeed> Needs;
};

// The members are public because the case tables hold lambdas that reach them through a
// UiMapListBoxTest reference, which protected access would not allow from the generated test
// classes.
class UiMapListBoxTest : public TLclWindowTest {
public:
  UiMapListBoxTest() : TLclWindowTest(320, 260) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    List = new TTestListBox(Window.get());
    List->SetParent(Window.get());
    List->SetBorderKind(bkNone);
    List->SetBounds(0, 0, 300, 240);
    List->SetScrollBars(ssBoth);
    List->ItemCountChanged(0, 100);
    List->Body().SetFocus();
    QApplication::processEvents();
  }
  QWidget* Body() const { return List->Body().Handle(); }
  // The middle of the item's row in body coordinates. It counts from TopItem, so it stays right
  // after scrolling, but the item has to be in view for a click to hit it.
  QPoint At(int Item) const { return {40, (Item - List->TopItem()) * List->ItemHeight() + List->ItemHeight() / 2}; }
  // Writes the selected ranges as text, such as "0-3,7-99"; one item gives "3-3" and no selection
  // gives "".
  std::string Sel() const
  {
    std::string s;
    for (int i = 0; i < List->SelItems().RangeCount(); ++i) {
      const TVtIntegerRange& r = List->SelItems().Ranges(i);
      s += (s.empty() ? "" : ",") + std::to_string(r.Low) + "-" + std::to_string(r.High);
    }
    return s;
  }

  TTestListBox* List = nullptr;  // owned by Window
};

TEST_F(UiMapListBoxTest, CountChangesClampCursorAnchorAndSelection)
{
  // At and Count are passed to ItemCountChanged, where a negative Count deletes. Deleting 20 at 80
  // leaves items 0 to 79, so cursor and anchor stop at 79, and with the old range gone the
  // cursor's item is selected. Inserting 3 at 5 moves 10 to 13 and 12 to 15. In the last case item
  // 29 goes and the selected item 30 becomes 29.
  const struct {
    const char* Name;
    int Cur, Anchor;  // before: cursor and anchor (range selected)
    int At, Count;
    int NewCur, NewAnchor;
    std::string NewSel;
  } cases[] = {
      {"the cursor and all after it deleted", 90, 85, 80, -20, 79, 79, "79-79"},
      {"all deleted", 50, 40, 0, -100, 0, 0, ""},
      {"inserted before", 10, 12, 5, 3, 13, 15, "13-15"},
      {"deleted before", 10, 12, 0, -5, 5, 7, "5-7"},
      {"the selection deleted, the cursor after it", 30, 30, 29, -1, 29, 29, "29-29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Brings the list back to 100 items from whatever the last case left: 80 gives +20, 103 gives
    // -3. Where this moves the cursor does not matter, as the next two calls place it again.
    List->ItemCountChanged(0, 100 - List->ItemCount());
    // The first move sets cursor and anchor together; the second moves just the cursor and selects
    // the range between them.
    List->CmdMoveToItem(c.Anchor, false);
    List->CmdMoveToItem(c.Cur, true);
    List->ItemCountChanged(c.At, c.Count);
    EXPECT_EQ(List->Cur(), c.NewCur);
    EXPECT_EQ(List->Anchor(), c.NewAnchor);
    EXPECT_EQ(Sel(), c.NewSel);
    // The max lets index 0 pass when the list is empty, as after the case that deletes everything.
    EXPECT_LE(List->TopItem(), std::max(0, List->ItemCount() - 1));
    EXPECT_LT(List->Cur(), std::max(1, List->ItemCount()));
  }
  EXPECT_EQ(List->TopHorz(), 0);
  // Without selection nothing is selected after a count change.
  List->ItemCountChanged(0, 10);
  List->SetSelAllowed(false);
  List->ItemCountChanged(0, 5);
  List->CmdMoveToItem(3, false);
  EXPECT_EQ(Sel(), "");
}

TEST_F(UiMapListBoxTest, ClicksDragsAndTheRightButton)
{
  const struct {
    const char* Name;
    std::function<void(UiMapListBoxTest&)> Act;
    int Cur;
    std::string Sel;
  } cases[] = {
      {"a click", [](UiMapListBoxTest& T) { QTest::mouseClick(T.Body(), Qt::LeftButton, {}, T.At(3)); }, 3, "3-3"},
      {"shift click extends from the anchor",
       [](UiMapListBoxTest& T) {
         QTest::mouseClick(T.Body(), Qt::LeftButton, {}, T.At(2));
         QTest::mouseClick(T.Body(), Qt::LeftButton, Qt::ShiftModifier, T.At(5));
       },
       5, "2-5"},
      {"ctrl-click and drag on a selected item deselects on release",
       [](UiMapListBoxTest& T) {
         // With all selected, Ctrl-pressing 4 starts a deselecting drag. Moving to 6 marks 4 to 6
         // as pending: SelFind already answers for the pending state while SelItems still holds
         // 0-99. The release takes the three items out and leaves 0-3 and 7-99.
         T.List->CmdSelectAll();
         QTest::mousePress(T.Body(), Qt::LeftButton, Qt::ControlModifier, T.At(4));
         EXPECT_EQ(T.List->ActiveMode(), TUiMapListBox::amDeselect);
         T.List->SetCur(6, true, true, true);  // where the drag timer moves the cursor
         EXPECT_EQ(T.Sel(), "0-99");           // pending: only drawn so far
         EXPECT_FALSE(T.List->SelFind(5));
         QTest::mouseRelease(T.Body(), Qt::LeftButton, Qt::ControlModifier, T.At(6));
       },
       6, "0-3,7-99"},
      {"a right press during a drag applies it first",
       [](UiMapListBoxTest& T) {
         // The left drag from 1 to 3 is still pending when the right button goes down. It is
         // committed first, so item 2 counts as selected and the right press leaves cursor and
         // selection alone; the later left release changes nothing more.
         QTest::mousePress(T.Body(), Qt::LeftButton, {}, T.At(1));
         T.List->SetCur(3, true, true, true);
         QTest::mousePress(T.Body(), Qt::RightButton, {}, T.At(2));
         EXPECT_EQ(T.List->ActiveMode(), TUiMapListBox::amNone);
         QTest::mouseRelease(T.Body(), Qt::RightButton, {}, T.At(2));
         QTest::mouseRelease(T.Body(), Qt::LeftButton, {}, T.At(2));
       },
       3, "1-3"},
      {"a right click on a selected item keeps the selection",
       [](UiMapListBoxTest& T) {
         T.List->CmdMoveToItem(2, false);
         T.List->CmdMoveToItem(6, true);
         QTest::mouseClick(T.Body(), Qt::RightButton, {}, T.At(4));
       },
       6, "2-6"},
      {"a right click elsewhere moves the cursor",
       [](UiMapListBoxTest& T) {
         T.List->CmdMoveToItem(2, false);
         QTest::mouseClick(T.Body(), Qt::RightButton, {}, T.At(8));
       },
       8, "8-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives each case the same start, with item 0 as cursor, anchor and whole selection.
    List->CmdMoveToItem(0, false);
    c.Act(*this);
    EXPECT_EQ(List->Cur(), c.Cur);
    EXPECT_EQ(Sel(), c.Sel);
    EXPECT_EQ(List->ActiveMode(), TUiMapListBox::amNone);
  }
}

TEST_F(UiMapListBoxTest, Keys)
{
  // The page size depends on the item height, so the expected positions are built from it. With a
  // page of 8, Shift+PageDown from item 10 ends at 17.
  const int page = List->ItemsInPage();
  ASSERT_GT(page, 2);
  const struct {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Cur, Top;
    std::string Sel;
  } cases[] = {
      {"shift page down moves and scrolls by a page less one", Qt::Key_PageDown, Qt::ShiftModifier, 10 + page - 1,
       10 + page - 1, ""},
      {"page down scrolls only", Qt::Key_PageDown, {}, 10, 10 + page, "10-10"},
      {"ctrl down to the end", Qt::Key_Down, Qt::ControlModifier, 99, 100 - page, "99-99"},
      {"ctrl shift up to the start, extending", Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, "0-10"},
      {"ctrl a selects all", Qt::Key_A, Qt::ControlModifier, 10, 10, "0-99"},
      {"end scrolls, the cursor stays", Qt::Key_End, {}, 10, 100 - page, "10-10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Scrolling comes first: item 10 is then in view, and moving the cursor to it leaves the top
    // at 10.
    List->CmdVScrollTo(10, false);
    List->CmdMoveToItem(10, false);
    QTest::keyClick(Body(), c.Key, c.Mods);
    EXPECT_EQ(List->Cur(), c.Cur);
    EXPECT_EQ(List->TopItem(), c.Top);
    // An empty Sel in a moved case stands for the range from 10 to the new cursor, which cannot be
    // written as a constant because it depends on the page size.
    if (!c.Sel.empty() || c.Cur != 10) {
      EXPECT_EQ(Sel(), c.Sel.empty() ? "10-" + std::to_string(c.Cur) : c.Sel);
    }
  }
}

TEST_F(UiMapListBoxTest, HorizontalExtentIsTheWidestVisibleItemAndHintsOnlyWhenWider)
{
  List->Wide = 2;
  // Painting brings the visible items' text widths into the extent, so it must come before
  // HorzCount is read.
  List->Body().Repaint();
  const int unit = List->HorzUnit();
  const int wide = UiTextWidth(List->Body().Font(), std::string(300, 'w'));
  // The extent is counted in whole units, so the division drops a remainder narrower than one
  // unit.
  EXPECT_EQ(List->HorzCount(), wide / unit);
  // Only visible items were asked.
  for (const int i : List->Asked) EXPECT_LE(i, List->TopItem() + List->ItemsInPage());
  // A target far past the end is clamped so that the last page stays full: 90 units with 10 in
  // view would stop at 80.
  List->CmdHScrollTo(1000000, false);
  EXPECT_EQ(List->TopHorz(), List->HorzCount() - List->HorzInPage());
  // Hints: the wide item, not a short one.
  const struct {
    int Item;
    bool Hint;
  } hints[] = {{2, true}, {3, false}, {1, false}};
  // Item 1 has coloured runs but still fits the body, so runs alone bring no hint.
  for (const auto& h : hints) {
    THintInfo info;
    info.CursorPos = TPoint{10, (h.Item - List->TopItem()) * List->ItemHeight() + 2};
    List->BodyHintShow(info);
    EXPECT_EQ(info.HintStr.empty(), !h.Hint) << h.Item;
  }
}

// Stands in for the owner of an event-fed list. Prepared keeps the indexes in the order in which
// they were painted.
class TListHandlers {
public:
  void GetText(void*, int AIndex, std::string& AText) { AText = "line " + std::to_string(AIndex); }
  void DrawPrep(void*, int AIndex) { Prepared.push_back(AIndex); }
  std::vector<int> Prepared;
};

TEST_F(UiMapListBoxTest, TheEventFedListTakesTextAndColoursFromItsEvents)
{
  auto* list = new TUiVirtualListBox(Window.get());
  list->SetParent(Window.get());
  list->SetBounds(0, 0, 200, 120);
  EXPECT_EQ(list->BorderKind(), bkFlat);
  EXPECT_EQ(list->ScrollBars(), ssVertical);
  list->ItemCountChanged(0, 50);
  // Without a handler the text is empty, so a list can be filled before its events are connected.
  EXPECT_EQ(list->GetText(3), "");
  TListHandlers handlers;
  list->OnGetText = VtMethod<&TListHandlers::GetText>(&handlers);
  list->OnDrawPrep = VtMethod<&TListHandlers::DrawPrep>(&handlers);
  EXPECT_EQ(list->GetText(3), "line 3");
  list->Body().Repaint();
  // Guards the calls of front and back below, which are undefined on an empty vector.
  ASSERT_FALSE(handlers.Prepared.empty());
  EXPECT_EQ(handlers.Prepared.front(), 0);
  // The limit is ItemsInPage itself, not one less, to allow for a partly visible row at the
  // bottom.
  EXPECT_LE(handlers.Prepared.back(), list->ItemsInPage());
}

TEST_F(UiMapListBoxTest, ShotWithRunsAndASelection)
{
  // Selecting 2 to 5 takes in item 4, which has runs, and leaves out item 1, which has them too,
  // so the shots show runs both with and without the selection.
  List->CmdMoveToItem(2, false);
  List->CmdMoveToItem(5, true);
  UiTestWindowShots(*Window, "map-list-box");
}

}  // namespace
