/*
 * Tests the check list box and the list view against the Qt widgets behind them. Tables of actions
 * run one after another on one control, and after each step the events fired, the control's own
 * state and the state of the Qt item are compared. Recorder objects bound to the control's events
 * write to the fixture's log, which is emptied at each comparison. Other parts cover edge cases
 * such as bad indexes and objects freed while in use, and look at the painted pixels in the dark
 * palette.
 */
#include "LclBitmaps.h"
#include "LclCheckLst.h"
#include "LclComCtrls.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclInput.h"
#include "LclTestSupport.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LclListsTests {
using TLog = std::vector<std::string>;

class LclLists : public TLclWindowTest {
protected:
  LclLists() : TLclWindowTest(320, 200) {}
  TLog Log;
};

// ---------------------------------------------------------------------------
// Check list box

struct TCheckRecorder {
  TLog* Log;
  void ClickCheck(void* Sender)
  {
    auto* list = static_cast<TCheckListBox*>(Sender);
    std::string states;
    // The state is used as an index into the three characters, so this relies on unchecked,
    // checked and grayed having the values 0, 1 and 2.
    for (int i = 0; i < list->Count(); ++i) states += "-X?"[list->State(i)];
    Log->push_back("clickcheck " + states);
  }
};

TEST_F(LclLists, CheckListBoxStatesAndClicks)
{
  auto* list = Make<TCheckListBox>(10, 10, 200, 150);
  TCheckRecorder rec{&Log};
  // The event is bound to the address of the local recorder, so the list must not fire it after
  // the test function has ended.
  list->OnClickCheck = VtMethod<&TCheckRecorder::ClickCheck>(&rec);
  list->Items().SetCommaText("header,one,two,three");
  // Row 0 becomes a header, leaving rows 1 to 3 with check boxes.
  list->SetHeader(0, true);
  auto* qt = static_cast<QListWidget*>(list->Handle());
  list->SetFocus();
  const auto clickCheck = [&](int Row) {
    const TRect r = list->ItemRect(Row);
    // Aims 10 pixels from the left edge at half the row's height, where the check box lies. The
    // click goes to the viewport, because that is the widget in which Qt's item views receive the
    // mouse.
    QTest::mouseClick(qt->viewport(), Qt::LeftButton, {}, QPoint(r.Left + 10, r.Top + r.Height() / 2));
  };
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    const char* States;  // per item: - unchecked, X checked, ? grayed
  };
  // The rows build on each other and cannot be reordered. The first checks row 1, giving -X--; a
  // click on row 2 gives -XX- and a second click takes it back. Changes made by code must leave
  // the log empty, while clicks and Space must fire the event once.
  const std::vector<TCase> cases = {
      {"Checked by code fires nothing", [&] { list->SetChecked(1, true); }, {}, "-X--"},
      {"a click on a check box", [&] { clickCheck(2); }, {"clickcheck -XX-"}, "-XX-"},
      {"again", [&] { clickCheck(2); }, {"clickcheck -X--"}, "-X--"},
      {"Space on the current item",
       [&] {
         list->SetItemIndex(3);
         Key(Qt::Key_Space);
       },
       {"clickcheck -X-X"},
       "-X-X"},
      {"grayed by code", [&] { list->SetState(3, cbGrayed); }, {}, "-X-?"},
      {"a disabled item takes no clicks",
       [&] {
         list->SetItemEnabled(2, false);
         clickCheck(2);
       },
       {},
       "-X-?"},
      {"a header has no check box", [&] { clickCheck(0); }, {}, "-X-?"},
  };
  for (const TCase& c : cases) {
    c.Act();
    // Reads and empties the log in one step, so that events cannot leak into the next row.
    EXPECT_EQ(std::exchange(Log, {}), c.Events) << c.Name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ("-X?"[list->State(i)], c.States[i]) << c.Name << " " << i;
      const Qt::CheckState qtState = qt->item(i)->checkState();
      // The header has no Qt check state to compare; its missing check box is tested after the
      // loop.
      if (i > 0) {
        EXPECT_EQ(qtState == Qt::Checked ? 'X' : qtState == Qt::PartiallyChecked ? '?' : '-', c.States[i]) << c.Name;
      }
    }
  }
  // An invalid value for this role is what makes Qt show no check box at all, as opposed to an
  // unchecked one.
  EXPECT_FALSE(qt->item(0)->data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(qt->item(2)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(list->Header(0));
  EXPECT_FALSE(list->ItemEnabled(2));
  // AllowGrayed lets clicks cycle through grayed.
  list->SetAllowGrayed(true);
  // Row 2 was disabled by the table above and must be enabled again before it can take the click.
  // It is unchecked at this point, so with grayed allowed the next state is grayed.
  list->SetItemEnabled(2, true);
  clickCheck(2);
  EXPECT_EQ(list->State(2), cbGrayed);
  // The states follow their items.
  list->Items().Delete(1);
  EXPECT_EQ(list->State(1), cbGrayed);
  EXPECT_EQ(list->State(2), cbGrayed);
  list->Items().Insert(1, "new");
  EXPECT_EQ(list->State(1), cbUnchecked);
  EXPECT_EQ(qt->item(1)->checkState(), Qt::Unchecked);
  EXPECT_THROW(list->Checked(5), EListError);
  EXPECT_THROW(list->SetState(-1, cbChecked), EListError);
  // One row was deleted and one inserted, so there are four again and index 4 is the first one out
  // of range.
  EXPECT_THROW(list->SetHeader(4, true), EListError);
  Log.clear();

  // Owner drawn: the check box is Qt's, the rest of the row DrawItem's.
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(22);
  qt->viewport()->repaint();
  LclTestShot(*Window->Handle(), "checklistbox-ownerdrawn");
}

// How far the pixels of Area in View's viewport stray from its base colour
// (in grey levels), with the application in the dark palette.
int DarkContrast(QAbstractItemView& View, const QRect& Area)
{
  LclTestSetDark(true);
  View.viewport()->repaint();
  const QImage shot = View.viewport()->grab().toImage();
  const int base = qGray(View.palette().color(QPalette::Base).rgb());
  LclTestSetDark(false);
  int contrast = 0;
  // The right and bottom edges of a QRect belong to it, hence the inclusive loops. Area must lie
  // inside the viewport, since pixels are read without a range check.
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      contrast = std::max(contrast, std::abs(qGray(shot.pixel(x, y)) - base));
  return contrast;
}

// Leaves the drawing as it is, but having a handler at all makes the list view count as custom
// drawn.
struct TDefaultDraw {
  void Item(void*, TListItem*, TCustomDrawState, bool& DefaultDraw) { DefaultDraw = true; }
};

// An unchecked row's check box stands out from the dark base colour, drawn
// by Qt or by the control.
TEST_F(LclLists, UncheckedBoxesShowOnDarkBase)
{
  // Declared ahead of the cases because one of them binds its event to this object; the views are
  // deleted inside the loop, before it goes.
  TDefaultDraw draw;
  struct TCase {
    const char* Name;
    std::function<QAbstractItemView*()> Make;
  };
  const std::vector<TCase> cases = {
      {"check list box",
       [&] {
         auto* list = Make<TCheckListBox>(10, 10, 200, 150);
         list->Items().SetCommaText("one,two");
         list->SetChecked(0, true);
         return static_cast<QAbstractItemView*>(list->Handle());
       }},
      {"owner-drawn check list box",
       [&] {
         auto* list = Make<TCheckListBox>(10, 10, 200, 150);
         list->SetStyle(lbOwnerDrawFixed);
         list->Items().SetCommaText("one,two");
         list->SetChecked(0, true);
         return static_cast<QAbstractItemView*>(list->Handle());
       }},
      {"list view",
       [&] {
         auto* view = Make<TListView>(10, 10, 200, 150);
         view->Columns().Add()->SetCaption("Name");
         view->SetCheckboxes(true);
         for (const char* s : {"one", "two"}) view->Items().Add()->SetCaption(s);
         view->Items().Item(0)->SetChecked(true);
         return static_cast<QAbstractItemView*>(view->Handle());
       }},
      {"custom-drawn list view",
       [&] {
         auto* view = Make<TListView>(10, 10, 200, 150);
         view->Columns().Add()->SetCaption("Name");
         view->OnCustomDrawItem = VtMethod<&TDefaultDraw::Item>(&draw);
         view->SetCheckboxes(true);
         for (const char* s : {"one", "two"}) view->Items().Add()->SetCaption(s);
         view->Items().Item(0)->SetChecked(true);
         return static_cast<QAbstractItemView*>(view->Handle());
       }},
  };
  for (const TCase& c : cases) {
    QAbstractItemView* view = c.Make();
    const QRect row = view->visualRect(view->model()->index(1, 0));
    // Row 1 is the unchecked one in all four cases. The square measured is as wide as the row is
    // high and starts at its left edge, where the check box is, and must contain a difference of
    // at least 48 out of 255 grey levels.
    EXPECT_GE(DarkContrast(*view, QRect(row.left(), row.top(), row.height(), row.height())), 48) << c.Name;
    // Deletes the control, not just its Qt widget, so that the next case does not lie on top of an
    // old one at the same place.
    delete LclControlOf(view);
  }
}

// ---------------------------------------------------------------------------
// List view

struct TViewRecorder {
  TLog* Log;
  // While this is empty, an edited text is accepted as typed; otherwise it replaces the text
  // through the reference that OnEdited receives.
  std::string EditedText;
  static std::string N(TListItem* Item) { return Item ? Item->Caption() : "nil"; }
  void SelectItem(void*, TListItem* Item, bool Selected)
  {
    Log->push_back((Selected ? "select " : "unselect ") + N(Item));
  }
  void Change(void*, TListItem* Item, TItemChange Change)
  {
    // Other kinds of change are left out, because selection and check marks are recorded by their
    // own events.
    if (Change == ctText) Log->push_back("text " + N(Item));
  }
  void Checked(void*, TListItem* Item) { Log->push_back(std::string(Item->Checked() ? "checked " : "unchecked ") + N(Item)); }
  void Editing(void*, TListItem* Item, bool&) { Log->push_back("editing " + N(Item)); }
  void Edited(void*, TListItem* Item, std::string& S)
  {
    Log->push_back("edited " + N(Item) + " " + S);
    if (!EditedText.empty()) S = EditedText;
  }
  void DrawSub(void* Sender, TListItem* Item, int SubItem, TCustomDrawState State, bool& DefaultDraw)
  {
    auto* view = static_cast<TListView*>(Sender);
    // Colours the first sub-item on even rows that are not selected. Setting DefaultDraw
    // afterwards lets the control draw the text itself with the changed brush and font.
    if (SubItem == 1 && !State.Contains(cdsSelected) && Item->Index() % 2 == 0) {
      // A TColor holds red in its lowest byte, so this is red 255, green 240, blue 208.
      view->Canvas().Brush().SetColor(TColor(0xD0F0FF));
      view->Canvas().Font().SetColor(clMaroon);
    }
    DefaultDraw = true;
  }
};

TEST_F(LclLists, ListViewColumnsItemsAndEvents)
{
  auto* view = Make<TListView>(10, 10, 300, 180);
  TViewRecorder rec{&Log, {}};
  view->OnSelectItem = VtMethod<&TViewRecorder::SelectItem>(&rec);
  view->OnChange = VtMethod<&TViewRecorder::Change>(&rec);
  view->OnItemChecked = VtMethod<&TViewRecorder::Checked>(&rec);
  view->OnEditing = VtMethod<&TViewRecorder::Editing>(&rec);
  view->OnEdited = VtMethod<&TViewRecorder::Edited>(&rec);
  TListColumn* name = view->Columns().Add();
  name->SetCaption("Name");
  name->SetWidth(120);
  TListColumn* size = view->Columns().Add();
  size->SetCaption("Size");
  for (const char* s : {"alpha", "beta", "gamma", "delta"}) {
    TListItem* item = view->Items().Add();
    item->SetCaption(s);
    // Gives the length of the caption as text, so "gamma" becomes "5 kB". Sub-item 0 appears in
    // Qt's column 1, because column 0 holds the caption.
    item->SubItems().Add(std::to_string(std::string(s).size()) + " kB");
  }
  // Filling the list may itself fire change events, which are dropped before the table starts.
  Log.clear();
  auto* qt = static_cast<QTreeWidget*>(view->Handle());
  view->SetFocus();
  EXPECT_EQ(qt->headerItem()->text(1).toStdString(), "Size");
  EXPECT_EQ(qt->columnWidth(0), 120);
  EXPECT_EQ(qt->topLevelItem(2)->text(1).toStdString(), "5 kB");
  const auto clickRow = [&](int Row) {
    const QRect r = qt->visualItemRect(qt->topLevelItem(Row));
    QTest::mouseClick(qt->viewport(), Qt::LeftButton, {}, r.center());
  };
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    int Index;
  };
  // Each row starts from the selection the one before it left: 1, 1, 3, 2, 0, 0 and finally none.
  // A move must report the old item's loss before the new item's gain, and selecting the same
  // index again must report nothing.
  const std::vector<TCase> cases = {
      {"ItemIndex by code", [&] { view->SetItemIndex(1); }, {"select beta"}, 1},
      {"the same index fires nothing", [&] { view->SetItemIndex(1); }, {}, 1},
      {"a click", [&] { clickRow(3); }, {"unselect beta", "select delta"}, 3},
      {"Up", [&] { Key(Qt::Key_Up); }, {"unselect delta", "select gamma"}, 2},
      {"the item's Selected", [&] { view->Items().Item(0)->SetSelected(true); }, {"unselect gamma", "select alpha"}, 0},
      {"a sub-item set by code", [&] { view->Items().Item(0)->SubItems().SetStrings(0, "9 kB"); }, {"text alpha"}, 0},
      {"none", [&] { view->SetItemIndex(-1); }, {"unselect alpha"}, -1},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(std::exchange(Log, {}), c.Events) << c.Name;
    EXPECT_EQ(view->ItemIndex(), c.Index) << c.Name;
    const QList<QTreeWidgetItem*> selected = qt->selectedItems();
    // Qt's own selection is compared too, with -1 standing for no selection, so the two sides
    // cannot drift apart unnoticed.
    EXPECT_EQ(selected.isEmpty() ? -1 : qt->indexOfTopLevelItem(selected.front()), c.Index) << c.Name;
  }
  EXPECT_EQ(qt->topLevelItem(0)->text(1).toStdString(), "9 kB");
  EXPECT_THROW(view->SetItemIndex(4), EListError);
  EXPECT_THROW(view->Items().Item(-1), EListError);
  EXPECT_THROW(view->Items().Insert(9), EListError);
  const QRect r2 = qt->visualItemRect(qt->topLevelItem(2));
  EXPECT_EQ(view->GetItemAt(r2.x() + 2, r2.y() + 2), view->Items().Item(2));
  EXPECT_EQ(view->TopItem(), view->Items().Item(0));
  EXPECT_GE(view->VisibleRowCount(), 4);

  // Check boxes: by code and by a click.
  view->SetCheckboxes(true);
  view->Items().Item(1)->SetChecked(true);
  EXPECT_EQ(qt->topLevelItem(1)->checkState(0), Qt::Checked);
  const QRect r1 = qt->visualItemRect(qt->topLevelItem(1));
  // Hits the check box near the left edge. Row 1 was just checked by code, so the click must
  // uncheck it; unlike in the check list box, both changes fire the event.
  QTest::mouseClick(qt->viewport(), Qt::LeftButton, {}, QPoint(r1.x() + 10, r1.center().y()));
  EXPECT_FALSE(view->Items().Item(1)->Checked());
  EXPECT_EQ(std::exchange(Log, {}), TLog({"checked beta", "unchecked beta"}));

  // Caption editing with F2; Return accepts, OnEdited may change the text.
  view->SetCheckboxes(false);
  view->SetItemIndex(2);
  // Selecting row 2 has just logged an event, which is not part of the editing sequence checked
  // below.
  Log.clear();
  Key(Qt::Key_F2);
  ASSERT_TRUE(view->IsEditing());
  auto* editor = qt->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("GAMMA");
  // Set before Return is pressed, since the handler runs while the editor closes. It is given
  // GAMMA and hands back Gamma, and the text event that follows already shows the final caption.
  rec.EditedText = "Gamma";
  Key(Qt::Key_Return);
  EXPECT_EQ(std::exchange(Log, {}), TLog({"editing gamma", "edited gamma GAMMA", "text Gamma"}));
  EXPECT_FALSE(view->IsEditing());
  EXPECT_EQ(qt->topLevelItem(2)->text(0).toStdString(), "Gamma");

  // An item freed while its editor is open.
  ASSERT_TRUE(view->Items().Item(2)->EditCaption());
  // This pointer turns null by itself if Qt destroys the editor, so the later check is valid
  // whether the editor is gone or merely hidden.
  QPointer<QLineEdit> open = qt->viewport()->findChild<QLineEdit*>();
  Log.clear();
  view->Items().Item(2)->Delete();
  EXPECT_FALSE(view->IsEditing());
  // Lets Qt carry out a deletion it may have put off until the event loop runs.
  QApplication::processEvents();
  EXPECT_TRUE(!open || !open->isVisible());
  Key(Qt::Key_Return);
  // The item was still selected, so its removal reports the loss. No edited entry may follow from
  // Return, because the editor's item no longer exists.
  EXPECT_EQ(std::exchange(Log, {}), TLog({"unselect Gamma"}));
  EXPECT_EQ(view->Items().Count(), 3);
  EXPECT_EQ(qt->topLevelItemCount(), 3);

  // Item images from SmallImages; a freed list is forgotten.
  auto* images = new TImageList(nullptr);
  images->SetWidth(10);
  images->SetHeight(10);
  TBitmap bitmap;
  LclTestFillBitmap(bitmap, 10, 10, clTeal);
  images->Add(&bitmap, nullptr);
  view->SetSmallImages(images);
  view->Items().Item(0)->SetImageIndex(0);
  EXPECT_FALSE(qt->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(qt->topLevelItem(1)->icon(0).isNull());
  delete images;
  EXPECT_EQ(view->SmallImages(), nullptr);
  EXPECT_TRUE(qt->topLevelItem(0)->icon(0).isNull());
  Log.clear();

  // Sub-items drawn by the program.
  view->OnCustomDrawSubItem = VtMethod<&TViewRecorder::DrawSub>(&rec);
  // With row 1 selected, the picture shows both kinds of row: 0 and 2 get the handler's colours
  // and the selected one keeps its own.
  view->SetItemIndex(1);
  qt->viewport()->repaint();
  LclTestShot(*Window->Handle(), "listview-customdrawn");
}
}  // namespace LclListsTests
