// The list box clamps its index, double-clicks only on a current item, shows
// a drop indicator while its items are dragged and the whole text of clipped
// items as a hint; the check list validates tri-state parents from indent
// levels and checks subtrees; the list view selects by index, keeps quiet
// while IgnoreChanges, edits on F2 and repairs a focused row left unselected.
#include "UiListBox.h"

#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclImageList.h"
#include "LclDrag.h"
#include "LclHints.h"
#include "LclMessages.h"
#include "LclSystemColors.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "VtGraphicsGui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// The colour of a pixel, to compare with ColorToRGB of a (system) colour.
TColor PixelColor(const QImage& Image, int X, int Y)
{
  // The channels are taken out one by one, which drops the image's alpha; a TColor orders its
  // bytes differently from a QRgb.
  const QRgb rgb = Image.pixel(X, Y);
  return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                    static_cast<std::uint8_t>(qBlue(rgb)));
}

// Sends mouse input through the window at points given in a control's own coordinates. Fired and
// Log collect what the handlers report, and tests reset them between cases where they need to.
class UiListBoxTest : public TLclWindowTest {
protected:
  UiListBoxTest() : TLclWindowTest(360, 260) {}
  void TearDown() override
  {
    // A drag or a hint belongs to the application, not to the window, so one left over would reach
    // into the next test.
    LclCancelDrag();
    Application->CancelHint();
  }

  QPoint InWindow(TControl& Control, TPoint P) const
  {
    // Going by way of the screen makes this work for a control at any depth in the window.
    const TPoint s = Control.ClientToScreen(P);
    return Window->Handle()->windowHandle()->mapFromGlobal(QPoint(s.X, s.Y));
  }
  void MoveTo(TControl& Control, TPoint P) { QTest::mouseMove(Window->Handle()->windowHandle(), InWindow(Control, P)); }

public:
  void Count(void* /*Sender*/) { ++Fired; }
  // Accepts at any point, so the drop index depends on the mouse position alone.
  void Accept(void*, void*, int, int, TDragState, bool& Accepted) { Accepted = true; }
  int Fired = 0;
  TLog Log;
};

// ---------------------------------------------------------------------------
// List box

TEST_F(UiListBoxTest, ListBoxItemIndexIsClampedToAnEmptyList)
{
  auto* list = Make<TUiListBox>(10, 10, 200, 100);
  EXPECT_EQ(list->Style(), lbOwnerDrawFixed);
  // The index is held to the last item. An empty list has none, so 5 ends as -1.
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->Items().SetCommaText("a,b");
  list->SetItemIndex(1);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetSelected(1, true);  // unchanged: nothing to do
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetSelected(1, false);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(UiListBoxTest, DoubleClickFiresOnlyWithACurrentItem)
{
  struct TCase {
    const char* Name;
    const char* Items;
    int ItemIndex;
    int ClickY;  // client y of the double click
    int Fired;
  };
  // Below the items the clicks leave the index as it was, so -1 fires nothing and 1 fires once. On
  // an item the first click already makes it current, which is why the last case fires although it
  // starts with -1.
  const TCase cases[] = {
      {"empty list", "", -1, 10, 0},
      {"below the items, none current", "a,b", -1, 90, 0},
      {"below the items, one current", "a,b", 1, 90, 1},
      {"on an item", "a,b", -1, 5, 1},
  };
  for (const TCase& c : cases) {
    auto* list = Make<TUiListBox>(10, 10, 200, 100);
    list->Items().SetCommaText(c.Items);
    list->SetItemIndex(c.ItemIndex);
    list->OnDblClick = VtMethod<&UiListBoxTest::Count>(this);
    Fired = 0;
    auto* qt = static_cast<QListWidget*>(list->Handle());
    QApplication::processEvents();  // the rows laid out
    // A user's double click: a click, then the second press.
    QTest::mouseClick(qt->viewport(), Qt::LeftButton, {}, QPoint(20, c.ClickY));
    QTest::mouseDClick(qt->viewport(), Qt::LeftButton, {}, QPoint(20, c.ClickY));
    EXPECT_EQ(Fired, c.Fired) << c.Name;
    // The next case puts its list in the same place, so this one has to go first.
    delete list;
  }
}

TEST_F(UiListBoxTest, DraggingItemsShowsTheDropIndicator)
{
  auto* list = Make<TUiListBox>(10, 10, 200, 180);
  list->Items().SetCommaText("one,two,three,four,five");
  list->SetItemIndex(0);
  list->SetDragMode(dmAutomatic);
  list->OnDragOver = VtMethod<&UiListBoxTest::Accept>(this);
  LclInstallDragManager();
  // The middle of a row, so that no position falls on the border between two items.
  const auto rowPoint = [&](int Row) {
    const TRect r = list->ItemRect(Row);
    return TPoint{20, r.Top + r.Height() / 2};
  };
  const TRect last = list->ItemRect(4);
  // The drag starts on row 0, which makes the other rows targets further down.
  QTest::mousePress(Window->Handle()->windowHandle(), Qt::LeftButton, {}, InWindow(*list, rowPoint(0)));
  struct TCase {
    const char* Name;
    TPoint At;
    int Index;
  };
  // The index is the place to insert at, from 0 to the item count. Over a row below the dragged
  // one it is that row plus one, so row 1 gives 2 and row 4 gives 5. Below the last row it stays
  // 5, and over the dragged row itself it is 0.
  const TCase cases[] = {
      {"downwards over the second: after it", rowPoint(1), 2},
      {"downwards over the third: after it", rowPoint(2), 3},
      {"over the last: after it", rowPoint(4), 5},
      {"below the last", {20, last.Bottom + 20}, 5},
      {"back over the first", rowPoint(0), 0},
  };
  for (const TCase& c : cases) {
    MoveTo(*list, c.At);
    EXPECT_EQ(list->DragDropIndex(), c.Index) << c.Name;
  }
  // The line runs along the top of the fourth item, in the highlight colour.
  MoveTo(*list, rowPoint(2));
  auto* qt = static_cast<QListWidget*>(list->Handle());
  qt->viewport()->repaint();
  const QImage shot = qt->viewport()->grab().toImage();
  const TRect fourth = list->ItemRect(3);
  EXPECT_EQ(PixelColor(shot, 100, fourth.Top), ColorToRGB(clHighlight));
  // Two pixels further down the colour has ended, so this is a line and not a highlighted row.
  EXPECT_NE(PixelColor(shot, 100, fourth.Top + 2), ColorToRGB(clHighlight));
  QTest::mouseRelease(Window->Handle()->windowHandle(), Qt::LeftButton, {}, InWindow(*list, rowPoint(2)));
  // The drop ends the drag and must clear the index, or the line would stay in the list.
  EXPECT_EQ(list->DragDropIndex(), -1);
}

TEST_F(UiListBoxTest, ClippedItemsShowTheirWholeTextAsHint)
{
  auto* list = Make<TUiListBox>(10, 10, 120, 100);
  const std::string longText = "a rather long item text that cannot fit";
  // The quotes hold the second item together, since spaces separate items in comma text too.
  list->Items().SetCommaText("short,\"" + longText + "\"");
  struct TCase {
    const char* Name;
    int Row;
    std::string Hint;
  };
  const TCase cases[] = {{"fitting", 0, ""}, {"clipped", 1, longText}, {"below the items", 3, ""}};
  for (const TCase& c : cases) {
    THintInfo info;
    info.HintStr = "default";
    // The point is worked out from the row height because row 3 has no item to ask for. With rows
    // 20 high it lies at 63, below both items.
    info.CursorPos = {10, c.Row * list->ItemRect(0).Height() + 3};
    TCMHintShow message;
    message.HintInfo = &info;
    list->CMHintShow(message);
    // A message left alone and one with its hint cleared both count as no hint.
    EXPECT_EQ(info.HintStr == "default" ? "" : info.HintStr, c.Hint) << c.Name;
    if (!c.Hint.empty()) {
      const TRect item = list->ItemRect(c.Row);
      // The hint holds for this rectangle: the item's own row, cut off at the visible width.
      // Moving to another row has to bring a new hint.
      EXPECT_EQ(info.CursorRect.Top, item.Top) << c.Name;
      EXPECT_EQ(info.CursorRect.Bottom, item.Bottom) << c.Name;
      EXPECT_LE(info.CursorRect.Right, list->ClientWidth()) << c.Name;
      EXPECT_EQ(info.HideTimeout, 4000) << c.Name;
    }
  }
}

TEST_F(UiListBoxTest, HintHidesWhenItsItemIsFreed)
{
  auto* list = Make<TUiListBox>(10, 10, 120, 100);
  list->Items().SetCommaText("\"a rather long item text that cannot fit\",b");
  list->SetShowHint(true);
  // The tool-tip request of the items' view, as the hint pause sends it.
  QWidget* viewport = static_cast<QListWidget*>(list->Handle())->viewport();
  const QPoint at(10, 5);
  // A help event carries the same point twice, in the viewport's coordinates and on the screen.
  QHelpEvent request(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QCoreApplication::sendEvent(viewport, &request);
  ASSERT_NE(LclActiveHint(), nullptr);
  EXPECT_EQ(LclActiveHint()->Control, list);
  EXPECT_EQ(LclActiveHint()->Info.HintStr, "a rather long item text that cannot fit");
  // The hint shows the text of this item, so it must not outlast it.
  list->Items().Delete(0);
  EXPECT_EQ(LclActiveHint(), nullptr);
}

// ---------------------------------------------------------------------------
// Check list box

// Items "name:level" with states: - unchecked, X checked, ? grayed.
struct TTreeList {
  // The depth of each item in list order, 0 for a root.
  std::vector<int> Levels;
  // Answers for each column of an item's indent whether its line goes on below. With levels 0, 1,
  // 2, 2, 1, item 2 gets true, true: item 4 continues column 0 and item 3 column 1. Item 3 gets
  // true, false, since item 4 ends column 1.
  void GetNotLast(void*, int Index, TBooleanDynArray& NotLast)
  {
    // One entry for each level, so the length of the array also carries the item's depth. A root
    // gets an empty array.
    NotLast.assign(Levels[Index], false);
    // Column k continues while a later item at depth k + 1 comes before one
    // at a smaller depth.
    for (int k = 0; k < Levels[Index]; ++k)
      for (std::size_t i = Index + 1; i < Levels.size() && Levels[i] > k; ++i)
        if (Levels[i] == k + 1) {
          NotLast[k] = true;
          break;
        }
  }
};

std::string States(TUiCheckListBox& List)
{
  std::string s;
  // Picks the letter by the state's number, so the three letters must stay in the order of the
  // enumeration: unchecked, checked, grayed.
  for (int i = 0; i < List.Count(); ++i) s += "-X?"[List.State(i)];
  return s;
}

// S needs at least one character for each item. A character other than X or ? counts as unchecked.
void SetStates(TUiCheckListBox& List, const std::string& S)
{
  for (int i = 0; i < List.Count(); ++i)
    List.SetState(i, S[i] == 'X' ? cbChecked : S[i] == '?' ? cbGrayed : cbUnchecked);
}

TEST_F(UiListBoxTest, CheckListValidatesParentsFromTheirDescendants)
{
  struct TCase {
    const char* Name;
    std::vector<int> Levels;
    std::string Before;
    std::string After;
  };
  // Parents are settled from the bottom up. In the grandparent case item 1 turns grayed over X and
  // -, and only then does the root see ? and - below it and turn grayed as well. Deeper items
  // count as children even when levels are skipped, so level 3 right after level 0 sets that root.
  const std::vector<TCase> cases = {
      {"mixed children: grayed", {0, 1, 1}, "-X-", "?X-"},
      {"alike children: their state", {0, 1, 1}, "-XX", "XXX"},
      {"no children: kept", {0, 0}, "X?", "X?"},
      {"grandparent sees the validated parent", {0, 1, 2, 2, 1}, "--X--", "??X--"},
      {"a level jump counts as a child", {0, 3, 0}, "-X-", "XX-"},
      {"the last item jumps deeper", {0, 0, 2}, "--X", "-XX"},
  };
  for (const TCase& c : cases) {
    auto* list = Make<TUiCheckListBox>(10, 10, 200, 150);
    // The handler points at this local object, so the list is deleted before the pass ends.
    TTreeList tree{c.Levels};
    list->OnGetNotLast = VtMethod<&TTreeList::GetNotLast>(&tree);
    for (std::size_t i = 0; i < c.Levels.size(); ++i) list->Items().Add("item" + std::to_string(i));
    SetStates(*list, c.Before);
    list->ValidateLevels();
    EXPECT_EQ(States(*list), c.After) << c.Name;
    delete list;
  }
}

TEST_F(UiListBoxTest, CheckingAParentChecksItsSubtreeAndValidatesAncestors)
{
  // root, parent (two children), uncle.
  auto* list = Make<TUiCheckListBox>(10, 10, 200, 150);
  // Item 1 is the parent of items 2 and 3, and item 4 is its sibling.
  TTreeList tree{{0, 1, 2, 2, 1}};
  list->OnGetNotLast = VtMethod<&TTreeList::GetNotLast>(&tree);
  list->Items().SetCommaText("root,parent,child1,child2,uncle");
  list->OnClickCheck = VtMethod<&UiListBoxTest::Count>(this);
  SetStates(*list, "??X--");
  list->SetItemIndex(1);
  list->SetFocus();
  // Checking the grayed parent checks both children. The root stays grayed, since the uncle is
  // still unchecked.
  Key(Qt::Key_Space);  // the user checks the parent
  EXPECT_EQ(States(*list), "?XXX-");
  // One key press is one event, although four items were set or validated again.
  EXPECT_EQ(Fired, 1);
  // Set from code, this change fires no event: the count below is 2, one for each key press.
  list->SetState(4, cbChecked);
  list->SetItemIndex(2);
  Key(Qt::Key_Space);  // unchecks child1: parent and root mixed
  // The backslash breaks up the two question marks and the dash, which older C++ reads as a
  // trigraph.
  EXPECT_EQ(States(*list), "?\?-XX");
  EXPECT_EQ(Fired, 2);

  list->SetAllChecked(false);
  EXPECT_EQ(States(*list), "-----");
  list->SetAllChecked(true);
  EXPECT_EQ(States(*list), "XXXXX");
}

TEST_F(UiListBoxTest, CheckListClippedItemsHintPastIndentAndCheckBox)
{
  auto* list = Make<TUiCheckListBox>(10, 10, 200, 150);
  TTreeList tree{{0, 4}};
  list->OnGetNotLast = VtMethod<&TTreeList::GetNotLast>(&tree);
  // Fits the whole row but not the row less check box and four indents.
  std::string text = "x";
  while (UiTextWidth(list->Font(), text + "x") < 150) text += "x";
  // Both rows hold the same text, so only the four indent levels of the second row can make it too
  // long.
  list->Items().SetCommaText(text + "," + text);
  for (const int row : {0, 1}) {
    THintInfo info;
    info.CursorPos = {30, list->ItemRect(row).Top + 3};
    TCMHintShow message;
    message.HintInfo = &info;
    list->CMHintShow(message);
    EXPECT_EQ(info.HintStr, row == 1 ? text : "") << row;
  }
}

TEST_F(UiListBoxTest, CheckListTreeShot)
{
  auto* list = Make<TUiCheckListBox>(10, 10, 260, 180);
  TTreeList tree{{0, 1, 2, 2, 1, 0}};
  list->OnGetNotLast = VtMethod<&TTreeList::GetNotLast>(&tree);
  list->Items().SetCommaText("Documents,Letters,2025,2026,Invoices,Pictures");
  // Only "2025" is checked. Validation then turns "Letters" and "Documents" grayed, so the picture
  // holds all three states.
  SetStates(*list, "--X---");
  list->ValidateLevels();
  list->SetItemIndex(1);
  auto* qt = static_cast<QListWidget*>(list->Handle());
  LclTestShot(*qt, "check-list-tree");
  // Dotted line of the parent column between the rows of the last two
  // children: window-text pixels at the line's x.
  qt->viewport()->repaint();
  const QImage shot = qt->viewport()->grab().toImage();
  const TRect child = list->ItemRect(2);
  bool dotted = false;
  // The column's exact place is not assumed but searched for past the left edge. Two neighbouring
  // pixel rows are looked at because a dotted line has gaps.
  for (int x = child.Left + 28; x < child.Left + 80 && !dotted; ++x)
    for (const int y : {child.Top, child.Top + 1})
      dotted = dotted || PixelColor(shot, x, y) == ColorToRGB(clWindowText);
  EXPECT_TRUE(dotted);
}

// ---------------------------------------------------------------------------
// List view

struct TViewRecorder {
  // Points at the fixture's log, which the tests clear and compare themselves.
  TLog* Log;
  void Checked(void*, TUiListItem* Item, bool Checked)
  {
    Log->push_back((Checked ? "checked " : "unchecked ") + Item->Caption());
  }
  void Select(void*, TUiListItem* Item, bool Selected)
  {
    Log->push_back((Selected ? "select " : "unselect ") + Item->Caption());
  }
  void Edited(void*, TUiListItem* Item, std::string& Caption)
  {
    // The event comes before the new text is written, so the item still has its old caption:
    // "edited beta BETA".
    Log->push_back("edited " + Item->Caption() + " " + Caption);
  }
};

// Builds a view with two columns and three items, alpha, beta and gamma, each with its caption's
// length as size, such as "5 KB" for alpha.
TUiListView* MakeView(UiListBoxTest& T, TWinControl& Parent, TViewRecorder& Rec)
{
  auto* view = LclTestAdd<TUiListView>(Parent, 10, 10, 300, 200);
  TListColumn* name = view->Columns().Add();
  name->SetCaption("Name");
  name->SetWidth(100);
  view->Columns().Add()->SetCaption("Size");
  for (const char* name : {"alpha", "beta", "gamma"}) {
    TUiListItem* item = view->GetItems().Add();
    item->SetCaption(name);
    item->SubItems().Add(std::to_string(std::string(name).size()) + " KB");
  }
  // The handlers are set after the items were filled in, so building the view leaves the log
  // empty.
  view->OnChecked = VtMethod<&TViewRecorder::Checked>(&Rec);
  view->OnSelectItem = VtMethod<&TViewRecorder::Select>(&Rec);
  view->OnEdited = VtMethod<&TViewRecorder::Edited>(&Rec);
  (void)T;
  return view;
}

TEST_F(UiListBoxTest, ListViewSelectsByIndex)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  struct TCase {
    int Value;
    int ItemIndex;
    bool Focused;
  };
  // Values past the end take the last item, so 100 gives 2, and negative ones clear both selection
  // and focus. Selecting and clearing alternate, so a state left from the case before cannot pass
  // for the right one.
  const TCase cases[] = {{100, 2, true}, {0, 0, true}, {-1, -1, false}, {2, 2, true}, {-5, -1, false}};
  for (const TCase& c : cases) {
    view->SetItemIndex(c.Value);
    EXPECT_EQ(view->ItemIndex(), c.ItemIndex) << c.Value;
    EXPECT_EQ(view->GetSelected() != nullptr, c.ItemIndex >= 0) << c.Value;
    EXPECT_EQ(view->ItemFocused() != nullptr, c.Focused) << c.Value;
  }
  // The collection hands out items by their base type, hence the cast.
  EXPECT_EQ(dynamic_cast<TUiListItem*>(view->GetItems().GetItems(1))->GetListView(), view);
  EXPECT_EQ(view->GetItems().GetItems(1)->GetOwner2(), &view->GetItems());
  EXPECT_EQ(view->GetTopIndex(), 0);
}

TEST_F(UiListBoxTest, ListViewIgnoreChangesSilencesCheckAndSelect)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  view->SetCheckboxes(true);
  struct TCase {
    bool Ignore;
    TLog Events;
  };
  // The silent pass comes first and undoes its own changes, so the second starts with beta
  // unchecked and unselected again.
  const TCase cases[] = {
      {true, {}},
      {false, {"checked beta", "select beta", "unchecked beta", "unselect beta"}},
  };
  for (const TCase& c : cases) {
    view->IgnoreChanges = c.Ignore;
    Log.clear();
    view->GetItems().GetItems(1)->SetChecked(true);
    view->SetItemIndex(1);
    view->GetItems().GetItems(1)->SetChecked(false);
    view->SetItemIndex(-1);
    EXPECT_EQ(Log, c.Events) << c.Ignore;
  }
}

TEST_F(UiListBoxTest, ListViewF2EditsTheCurrentCaption)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  auto* qt = static_cast<QTreeWidget*>(view->Handle());
  view->SetFocus();
  Key(Qt::Key_F2);  // nothing current
  // The qualified call asks the base class whether a caption editor is open.
  EXPECT_FALSE(view->TListView::IsEditing());
  view->SetItemIndex(1);
  // Drops the "select beta" that setting the index has just logged.
  Log.clear();
  Key(Qt::Key_F2);
  ASSERT_TRUE(view->TListView::IsEditing());
  // Qt creates the editor as a child of the viewport and only while editing, so it has to be
  // looked up each time.
  auto* editor = qt->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("BETA");
  Key(Qt::Key_Return);
  EXPECT_EQ(Log, TLog({"edited beta BETA"}));
  EXPECT_EQ(view->GetItems().GetItems(1)->Caption(), "BETA");

  // An item freed while its editor is open: the editor closes unwritten.
  ASSERT_TRUE(view->GetItems().GetItems(1)->EditCaption());
  ASSERT_TRUE(view->TListView::IsEditing());
  // The pointer turns null when Qt destroys the editor, so it may still be asked after the item is
  // gone.
  QPointer<QLineEdit> open = qt->viewport()->findChild<QLineEdit*>();
  ASSERT_FALSE(open.isNull());
  open->setText("lost");
  Log.clear();
  view->GetItems().GetItems(1)->Delete();
  QApplication::processEvents();
  EXPECT_FALSE(view->TListView::IsEditing());
  EXPECT_TRUE(open.isNull() || !open->isVisible());
  // Freeing the item reports the lost selection but no edit: the typed "lost" goes nowhere.
  EXPECT_EQ(Log, TLog({"unselect BETA"}));
  EXPECT_EQ(view->GetItems().Count(), 2);

  // While the owner runs its own editor, Return and Escape stay with it.
  view->SetIsEditing(true);
  std::uint16_t key = VK_RETURN;
  view->KeyDown(key, {});
  // A handler sets the key to 0 when it has used it up. The unchanged value shows that the view
  // left Return to the owner.
  EXPECT_EQ(key, VK_RETURN);
}

TEST_F(UiListBoxTest, ListViewFocusedRowIsNeverLeftUnselected)
{
  for (const bool ignore : {false, true}) {
    TViewRecorder rec{&Log};
    TUiListView* view = MakeView(*this, *Window, rec);
    auto* qt = static_cast<QTreeWidget*>(view->Handle());
    // While changes are ignored the view must not repair the selection either, so the index stays
    // -1.
    view->IgnoreChanges = ignore;
    // The row becomes current without being selected.
    qt->selectionModel()->setCurrentIndex(qt->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    // Lets pending events run before the check, so a repair that was put off gets its turn.
    QApplication::processEvents();
    EXPECT_EQ(view->ItemIndex(), ignore ? -1 : 2) << ignore;
    delete view;
  }
}

TEST_F(UiListBoxTest, ReportListShot)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  view->SetCheckboxes(true);
  view->GetItems().GetItems(0)->SetChecked(true);
  // With equal captions the first and third cells can differ only in their check boxes.
  view->GetItems().GetItems(2)->SetCaption("alpha");  // as the first, unchecked
  view->SetItemIndex(1);
  view->SetFocus();
  auto* qt = static_cast<QTreeWidget*>(view->Handle());
  LclTestShot(*qt, "report-list");
  // The current row of a focused view in the highlight colour.
  qt->viewport()->repaint();
  const QImage shot = qt->viewport()->grab().toImage();
  const QRect cell = qt->visualRect(qt->model()->index(1, 0));
  // Sampled near the right edge of the cell, clear of the short caption, where only the row's
  // background shows.
  EXPECT_EQ(PixelColor(shot, cell.right() - 2, cell.center().y()), ColorToRGB(clHighlight));
  // Custom-drawn rows keep their check boxes: a checked and an unchecked
  // row of the same caption differ.
  const QRect first = qt->visualRect(qt->model()->index(0, 0));
  const QRect third = qt->visualRect(qt->model()->index(2, 0));
  EXPECT_NE(shot.copy(first), shot.copy(third));
}

// The check boxes stand out from the list's base colour in either palette,
// and the current row's highlight starts past the box.
TEST_F(UiListBoxTest, ReportListCheckBoxesOnBase)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  view->SetCheckboxes(true);
  view->SetItemIndex(1);
  view->SetFocus();
  auto* qt = static_cast<QTreeWidget*>(view->Handle());
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    qt->viewport()->repaint();
    const QImage shot = qt->viewport()->grab().toImage();
    // Read again in each pass, since the base colour changes with the palette. Comparing grey
    // values gives one measure for light and dark.
    const int base = qGray(qt->palette().color(QPalette::Base).rgb());
    const QRect unchecked = qt->visualRect(qt->model()->index(2, 0));
    // Looks for the strongest difference from the base within a square as wide as the row is high,
    // at the row's left edge, where the box is drawn. The row is unchecked and not current, so
    // neither a tick nor a highlight can supply it.
    int contrast = 0;
    for (int y = unchecked.top(); y <= unchecked.bottom(); ++y)
      for (int x = unchecked.left(); x < unchecked.left() + unchecked.height(); ++x)
        contrast = std::max(contrast, std::abs(qGray(shot.pixel(x, y)) - base));
    EXPECT_GE(contrast, 48) << (dark ? "dark" : "light");
    const QRect current = qt->visualRect(qt->model()->index(1, 0));
    // One pixel in from the left still shows the base colour, although this row is the highlighted
    // one.
    EXPECT_EQ(qGray(shot.pixel(current.left() + 1, current.center().y())), base) << (dark ? "dark" : "light");
  }
  LclTestSetDark(false);
}

TEST_F(UiListBoxTest, ListViewCurrentRowColours)
{
  TViewRecorder rec{&Log};
  TUiListView* view = MakeView(*this, *Window, rec);
  // Takes the focus in the cases where the view must not have it.
  auto* other = Make<TUiListBox>(10, 220, 100, 30);
  view->SetItemIndex(1);
  auto* qt = static_cast<QTreeWidget*>(view->Handle());
  struct TCase {
    const char* Name;
    bool Focused;
    bool Enabled;
    TColor Row;
  };
  // The disabled row has a fixed grey, whereas the other two colours follow the system palette.
  const TCase cases[] = {
      {"focused", true, true, ColorToRGB(clHighlight)},
      {"not focused", false, true, ColorToRGB(clBtnFace)},
      {"disabled", false, false, static_cast<TColor>(0x808080)},
  };
  for (const TCase& c : cases) {
    // Set before the focus, since a disabled control cannot take it.
    view->SetEnabled(c.Enabled);
    if (c.Focused)
      view->SetFocus();
    else
      other->SetFocus();
    qt->viewport()->repaint();
    const QImage shot = qt->viewport()->grab().toImage();
    const QRect cell = qt->visualRect(qt->model()->index(1, 0));
    EXPECT_EQ(PixelColor(shot, cell.right() - 2, cell.center().y()), c.Row) << c.Name;
  }
}

struct TImageIndexes {
  // Item 0 gets image 0, item 1 none, and item 2 image 1, as 2 / 2.
  void Get(void*, int Index, int& ImageIndex) { ImageIndex = Index == 1 ? -1 : Index / 2; }
};

TEST_F(UiListBoxTest, ListBoxShot)
{
  auto* list = Make<TUiListBox>(10, 10, 200, 120);
  list->Items().SetCommaText("\"Left folder\",\"Right folder\",\"A much longer entry that gets clipped\"");
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  // Teal becomes image 0 and maroon image 1, two colours that tell the images apart by a single
  // pixel.
  for (const TColor color : {clTeal, clMaroon}) {
    TBitmap bitmap;
    LclTestFillBitmap(bitmap, 16, 16, color);
    images.Add(&bitmap, nullptr);
  }
  TImageIndexes indexes;
  list->OnGetImageIndex = VtMethod<&TImageIndexes::Get>(&indexes);
  list->SetImages(&images);
  list->SetItemHeight(18);
  list->SetItemIndex(1);
  auto* qt = static_cast<QListWidget*>(list->Handle());
  LclTestShot(*qt, "list-box");
  // The image column: the first item's image, the second's filled plain.
  qt->viewport()->repaint();
  const QImage shot = qt->viewport()->grab().toImage();
  const TRect first = list->ItemRect(0);
  const TRect second = list->ItemRect(1);
  // Eight pixels in is the middle of the 16 pixel wide image column.
  EXPECT_EQ(PixelColor(shot, first.Left + 8, first.Top + first.Height() / 2), ColorToRGB(clTeal));
  // Item 1 is current and has no image, so its column carries the highlight like the rest of the
  // row.
  EXPECT_EQ(PixelColor(shot, second.Left + 8, second.Top + second.Height() / 2), ColorToRGB(clHighlight));
  // The image list is a local object while the list box lives on until the fixture ends, so it has
  // to be taken away here.
  list->SetImages(nullptr);
}

TEST_F(UiListBoxTest, ItemHeightScalesOnceAndDesignsNameTheClasses)
{
  auto* list = Make<TUiListBox>(10, 10, 200, 120);
  auto* checks = Make<TUiCheckListBox>(10, 10, 200, 120);
  auto* view = Make<TUiListView>(10, 10, 200, 120);
  list->SetItemHeight(16);
  EXPECT_EQ(checks->ItemHeight(), 20);
  // The second round asks for the same scale and must change nothing: 16 * 3 / 2 is 24 and 20 * 3
  // / 2 is 30 both times. Scaling the scaled height again would give 36 and 45.
  for (int round = 0; round < 2; ++round) {
    list->ChangeScale(3, 2);
    checks->ChangeScale(3, 2);
    view->ChangeScale(3, 2);
    EXPECT_EQ(list->ItemHeight(), 24) << round;
    EXPECT_EQ(checks->ItemHeight(), 30) << round;
  }
  TFont small;
  VtMacSmallSystemFont(small);
  // The view keeps the small system font's size after being scaled twice.
  EXPECT_EQ(view->Font().Size(), small.Size());

  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Names: TUiListBox\n  end\n"
               "  object Checks: TUiCheckListBox\n  end\n"
               "  object Report: TUiListView\n  end\n"
               "end\n");
  // The casts show that the design created the very classes it names, not just some control under
  // that name.
  EXPECT_NE(dynamic_cast<TUiListBox*>(form.FindComponent("Names")), nullptr);
  EXPECT_NE(dynamic_cast<TUiCheckListBox*>(form.FindComponent("Checks")), nullptr);
  EXPECT_NE(dynamic_cast<TUiListView*>(form.FindComponent("Report")), nullptr);
}

}  // namespace
