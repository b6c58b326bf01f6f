// The combo box: silent and firing setters, the separator item, the
// presented value and placeholder, accepting from the list and by Return,
// widths, and the toolbar face for the commands store.
#include "UiComboBox.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiActions.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiText.h"
#include "UiToolbars.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

class UiComboBoxTest : public TLclWindowTest {
protected:
  UiComboBoxTest() : TLclWindowTest(420, 300) {}

  // Makes a box of the given style and fills it. OnChange is attached last, so nothing that
  // happens while filling can reach the Changes counter.
  TUiComboBox* MakeBox(TComboBoxStyle Style, std::vector<std::string> Items, int Left = 10, int Top = 10)
  {
    auto* box = Make<TUiComboBox>(Left, Top, 160, 24);
    box->SetStyle(Style);
    for (const std::string& item : Items) box->Items().Add(item);
    box->OnChange = VtMethod<&UiComboBoxTest::Changed>(this);
    return box;
  }

  // Gives the Qt combo box behind the control, for opening the list and reading what Qt itself
  // holds.
  static QComboBox& Widget(TUiComboBox& Box) { return *static_cast<QComboBox*>(Box.Handle()); }

  // Opens the list and clicks item Index, as the user picks it.
  static void Pick(TUiComboBox& Box, int Index)
  {
    QComboBox& combo = Widget(Box);
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // The list must be on screen before its item is located and clicked. The assertion leaves just
    // this helper when it fails; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect r = view->visualRect(view->model()->index(Index, 0));
    // The rectangle from visualRect is in viewport coordinates, so the click goes to the viewport
    // and not to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  }

  // Lets the posted calls run.
  static void Settle()
  {
    // Several rounds, so that a call posted while another one runs gets its turn too.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

public:
  using TLclWindowTest::Key;
  // The handlers and counters are public because a test body is a class derived from the fixture.
  // C++ would not let it form a pointer such as &UiComboBoxTest::Accepted, or call Key through a
  // fixture reference, if they were protected.
  void Changed(void* /*Sender*/) { ++Changes; }
  void Accepted(void* /*Sender*/) { ++Accepts; }
  int Changes = 0;
  int Accepts = 0;
};

// ---------------------------------------------------------------------------
// Silent and firing setters

struct TSetterCase {
  const char* Name;
  TComboBoxStyle Style;
  std::vector<std::string> Items;
  // Runs on a new box whose handler is attached and whose widget exists; the three values below
  // are compared after it.
  std::function<void(TUiComboBox&)> Act;
  int Changes;
  int ItemIndex;
  std::string Text;
};

TEST_F(UiComboBoxTest, SettersFireOnlyForTheFiringOperations)
{
  const std::vector<std::string> abc = {"Alpha", "Beta", "Gamma", "Delta"};
  // Index and text are tied together: setting "Beta" finds item 1, while "Other" matches no item,
  // so the index becomes -1 and the text stays. An index beyond the list, as 3 on an empty one,
  // ends as -1 with empty text.
  const std::vector<TSetterCase> cases = {
      {"SetText2 is silent", csDropDown, abc, [](TUiComboBox& B) { B.SetText2("Beta"); }, 0, 1, "Beta"},
      {"SetItemIndex is silent", csDropDownList, abc, [](TUiComboBox& B) { B.SetItemIndex(2); }, 0, 2, "Gamma"},
      {"ChangeText with the same text and no force runs nothing", csDropDown, abc,
       [](TUiComboBox& B) {
         // Silent, so any change counted in this case would come from the ChangeText that follows.
         B.SetText2("Beta");
         B.ChangeText("Beta");
       },
       0, 1, "Beta"},
      {"ChangeText forced runs once", csDropDown, abc,
       [](TUiComboBox& B) {
         B.SetText2("Beta");
         B.ChangeText("Beta", true);
       },
       1, 1, "Beta"},
      {"ChangeText with another text runs once", csDropDown, abc, [](TUiComboBox& B) { B.ChangeText("Other"); }, 1,
       -1, "Other"},
      {"ChangeItemIndex runs once", csDropDownList, abc, [](TUiComboBox& B) { B.ChangeItemIndex(3); }, 1, 3,
       "Delta"},
      {"ChangeItemIndex to the current index runs all the same", csDropDownList, abc,
       [](TUiComboBox& B) {
         // Puts the box on item 1 first, so that the firing call meets an index that does not
         // change.
         B.SetItemIndex(1);
         B.ChangeItemIndex(1);
       },
       1, 1, "Beta"},
      {"SetItemIndex(3) on an empty list selects nothing", csDropDownList, {},
       [](TUiComboBox& B) { B.SetItemIndex(3); }, 0, -1, ""},
  };
  for (const TSetterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The counter belongs to the fixture and is shared by the cases, so it starts again from 0 for
    // each.
    Changes = 0;
    TUiComboBox* box = MakeBox(c.Style, c.Items);
    // Asks for the widget before acting, so that the setters are tried with a live Qt box whose
    // own signals could reach OnChange.
    box->Handle();
    c.Act(*box);
    EXPECT_EQ(Changes, c.Changes);
    EXPECT_EQ(box->ItemIndex(), c.ItemIndex);
    EXPECT_EQ(box->Text(), c.Text);
    delete box;
  }
}

// ---------------------------------------------------------------------------
// Items

TEST_F(UiComboBoxTest, FillingAReadOnlyBoxSelectsNothing)
{
  TUiComboBox* box = MakeBox(csDropDownList, {});
  box->Handle();
  // The items are added after the widget exists. A plain QComboBox makes the first item put into
  // an empty read-only box current, so the control has to prevent or undo that, and without an
  // event.
  for (const char* item : {"One", "Two", "Three"}) box->Items().Add(item);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(Widget(*box).currentIndex(), -1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(UiComboBoxTest, SeparatorItemIsTallerByTheSeparatorHeight)
{
  for (const TComboBoxStyle style : {csDropDownList, csDropDown}) {
    SCOPED_TRACE(style == csDropDown ? "editable" : "read-only");
    TUiComboBox* box = MakeBox(style, {"Alpha", "Beta", "Gamma", "Delta"});
    // The extra height goes to the item at the separator index alone: row 2 is row 1 plus 5
    // pixels, and row 3 is back to normal.
    box->SetSeparatorIndex(2);
    EXPECT_EQ(box->SeparatorHeight(), 5);
    QComboBox& combo = Widget(*box);
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // Row heights are measured from the open list, as laid out by the view, and not from the
    // control's own figures.
    const auto height = [&](int Row) { return view->visualRect(view->model()->index(Row, 0)).height(); };
    EXPECT_EQ(height(2), height(1) + 5);
    EXPECT_EQ(height(3), height(1));
    combo.hidePopup();
    delete box;
  }
}

TEST_F(UiComboBoxTest, ItemTextsAndImagesComeFromTheEvents)
{
  struct TEvents {
    // S comes in holding the item's own text, so "b" at index 1 turns into "1:b".
    void Text(void* /*Sender*/, int Index, std::string& S) { S = std::to_string(Index) + ":" + S; }
    // Leaves the image index as it came in for items other than 1, which is how item 0 still
    // answers -1.
    void Image(void* /*Sender*/, int Index, TImageIndex& I) { I = Index == 1 ? 0 : I; }
  } events;
  TUiComboBox* box = MakeBox(csDropDownList, {"a", "b"});
  EXPECT_EQ(box->GetText(1), "b");
  EXPECT_EQ(box->GetImageIndex(1), -1);
  box->SetOnGetText(VtMethod<&TEvents::Text>(&events));
  box->SetOnGetImageIndex(VtMethod<&TEvents::Image>(&events));
  EXPECT_EQ(box->GetText(1), "1:b");
  EXPECT_EQ(box->GetImageIndex(0), -1);
  EXPECT_EQ(box->GetImageIndex(1), 0);
  // With the events attached the box reports that its items need measuring.
  EXPECT_TRUE(box->NeedsMeasureItem());
}

// ---------------------------------------------------------------------------
// Presented value

// Pixels of the box near Colour (each channel within 40).
int PixelsNear(QWidget& Widget, TColor Colour)
{
  const QImage shot = Widget.grab().toImage();
  // TColor and QColor order their channels differently, so the colour is taken apart and put
  // together again by channel.
  const QColor want(Red(Colour), Green(Colour), Blue(Colour));
  int count = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The tolerance lets the blended edges of drawn text count. It is strict: a channel that is
      // off by 39 passes, one off by 40 does not.
      if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
          std::abs(c.blue() - want.blue()) < 40)
        ++count;
    }
  return count;
}

TEST_F(UiComboBoxTest, TitleShowsUntilTheUserPicks)
{
  // Takes the focus away from the box, so that the pictures before and after the pick are both
  // taken with the focus elsewhere.
  auto* other = Make<TUiEdit>(10, 250, 100, 24);
  for (const TComboBoxStyle style : {csDropDownList, csDropDown}) {
    SCOPED_TRACE(style == csDropDown ? "editable" : "read-only");
    TUiComboBox* box = MakeBox(style, {"Alpha", "Beta", "Gamma"});
    // Item 0 is selected by code, which must not displace the title: it goes away on the user's
    // pick.
    box->SetItemIndex(0);
    box->SetTitle("Chosen by code");
    box->SetPreTitle("Sort: ");
    other->SetFocus();
    EXPECT_TRUE(box->NeedsDrawEditText());
    // The title is recognised by its link colour. More than 10 such pixels mean that text was
    // drawn, and none may remain after the pick.
    EXPECT_GT(PixelsNear(*box->Handle(), clBlueLink), 10);
    Pick(*box, 2);
    // Closing the list posts work, which has to run before the text and the drawing are read.
    Settle();
    other->SetFocus();
    EXPECT_EQ(box->Text(), "Gamma");
    EXPECT_FALSE(box->NeedsDrawEditText());
    EXPECT_EQ(PixelsNear(*box->Handle(), clBlueLink), 0);
    delete box;
  }
}

TEST_F(UiComboBoxTest, EmptyTextShowsGreyUntilTyping)
{
  auto* other = Make<TUiEdit>(10, 250, 100, 24);
  TUiComboBox* box = MakeBox(csDropDown, {"Alpha"});
  box->SetEmptyText("Type a name");
  other->SetFocus();
  EXPECT_TRUE(box->NeedsDrawEmptyText());
  // Frame and arrow of the box may hold similar greys. The pixels are therefore counted with and
  // without the empty text, and the difference must exceed 10.
  const int grey = PixelsNear(*box->Handle(), TColor(0xA0A0A0));
  box->SetEmptyText("");
  EXPECT_GT(grey, PixelsNear(*box->Handle(), TColor(0xA0A0A0)) + 10);
  box->SetEmptyText("Type a name");
  box->SetFocus();
  // Types into the inner line edit, as the user would, because setting the text by code would not
  // exercise the change made by typing.
  QTest::keyClicks(Widget(*box).lineEdit(), "x");
  other->SetFocus();
  EXPECT_EQ(box->Text(), "x");
  EXPECT_FALSE(box->NeedsDrawEmptyText());
  // Nothing visible may be left lying over the line edit, where it would cover the typed text. No
  // child at all is fine as well.
  EXPECT_FALSE(Widget(*box).lineEdit()->findChild<QWidget*>() &&
               Widget(*box).lineEdit()->findChild<QWidget*>()->isVisible());
}

// ---------------------------------------------------------------------------
// Accepting

struct TAcceptCase {
  const char* Name;
  TComboBoxStyle Style;
  // Gets the fixture besides the box, because Return is sent through the fixture's Key.
  std::function<void(UiComboBoxTest&, TUiComboBox&)> Act;
  int Changes;
  int Accepts;
};

TEST_F(UiComboBoxTest, AcceptFiresOnceForAPickOrReturnAfterTyping)
{
  // Builds a step that focuses the box and types Keys. With an empty string it just moves the
  // focus, which the last case uses.
  const auto type = [](const char* Keys) {
    return [Keys](UiComboBoxTest&, TUiComboBox& B) {
      B.SetFocus();
      QTest::keyClicks(static_cast<QComboBox*>(B.Handle())->lineEdit(), Keys);
    };
  };
  const auto key = [](Qt::Key K) {
    return [K](UiComboBoxTest& T, TUiComboBox&) { T.Key(K); };
  };
  // Joins two steps into one and can be nested for three. The steps are captured by value, since
  // the returned one is run long after the parameters are gone.
  const auto then = [](auto First, auto Second) {
    return [=](UiComboBoxTest& T, TUiComboBox& B) {
      First(T, B);
      Second(T, B);
    };
  };
  const auto pick = [](int Index) { return [Index](UiComboBoxTest&, TUiComboBox& B) { Pick(B, Index); }; };
  const auto openClose = [](UiComboBoxTest&, TUiComboBox& B) {
    B.SetDroppedDown(true);
    B.SetDroppedDown(false);
  };
  // The columns are OnChange and OnAccept. Typing "ab" gives two changes, one for each key, and
  // Return adds the accept. A second Return finds nothing new typed and adds none. Opening and
  // closing the list without a pick counts one change but no accept.
  const std::vector<TAcceptCase> cases = {
      {"a pick from a read-only list", csDropDownList, pick(1), 1, 1},
      {"a pick from an editable list", csDropDown, pick(2), 1, 1},
      {"opening and closing without a pick", csDropDownList, openClose, 1, 0},
      {"typing and Return", csDropDown, then(type("ab"), key(Qt::Key_Return)), 2, 1},
      {"a second Return without typing", csDropDown,
       then(then(type("ab"), key(Qt::Key_Return)), key(Qt::Key_Return)), 2, 1},
      {"Return without typing", csDropDown, then(type(""), key(Qt::Key_Return)), 0, 0},
  };
  for (const TAcceptCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Changes = 0;
    Accepts = 0;
    LclTestShowActive(*Window);  // a closed list may leave no window active
    TUiComboBox* box = MakeBox(c.Style, {"Alpha", "Beta", "Gamma"});
    box->OnAccept = VtMethod<&UiComboBoxTest::Accepted>(this);
    box->Handle();
    c.Act(*this, *box);
    // The accept of a pick is posted, so the counters are read after it has run. Deleting the box
    // first would drop it.
    Settle();
    EXPECT_EQ(Changes, c.Changes);
    EXPECT_EQ(Accepts, c.Accepts);
    delete box;
  }
}

TEST_F(UiComboBoxTest, PickAcceptsOnlyAfterTheListHasClosed)
{
  TUiComboBox* box = MakeBox(csDropDownList, {"Alpha", "Beta"});
  // Starts as true, so the last check passes just if the handler has run and found the list
  // closed.
  bool openAtAccept = true;
  int accepts = 0;
  // A local receiver that notes, at the moment of the accept, whether the list is still open, and
  // counts the calls.
  struct TWatch {
    TUiComboBox* Box;
    bool* Open;
    int* Count;
    void Accept(void* /*Sender*/)
    {
      *Open = Box->DroppedDown();
      ++*Count;
    }
  } watch{box, &openAtAccept, &accepts};
  box->OnAccept = VtMethod<&TWatch::Accept>(&watch);
  Pick(*box, 1);
  EXPECT_EQ(accepts, 0);  // posted, not yet run
  // The one pending call is the posted accept; it waits in the box's own queue.
  EXPECT_EQ(box->PostCallbacks().PendingCount(), 1);
  Settle();
  EXPECT_EQ(accepts, 1);
  EXPECT_FALSE(openAtAccept);
}

TEST_F(UiComboBoxTest, PostedCloseUpIsDroppedWithTheBox)
{
  TUiComboBox* box = MakeBox(csDropDownList, {"Alpha", "Beta"});
  box->OnAccept = VtMethod<&UiComboBoxTest::Accepted>(this);
  Pick(*box, 1);
  // The pick has left a posted call waiting. Deleting the box must cancel it, since it would
  // otherwise run on a freed object.
  delete box;
  Settle();
  EXPECT_EQ(Accepts, 0);
}

TEST_F(UiComboBoxTest, OnClickRunsWhenAnItemIsPicked)
{
  TUiComboBox* box = MakeBox(csDropDownList, {"Alpha", "Beta"});
  // Accepted serves as a plain counter here: Accepts counts the clicks, and OnAccept is not
  // attached.
  box->SetOnClick(VtMethod<&UiComboBoxTest::Accepted>(this));
  box->SetItemIndex(0);
  EXPECT_EQ(Accepts, 0);
  Pick(*box, 1);
  // Read without Settle: the click event runs within the pick, unlike OnAccept, which is posted.
  EXPECT_EQ(Accepts, 1);
}

// ---------------------------------------------------------------------------
// Widths

TEST_F(UiComboBoxTest, DetectWidthStaysWithinTheLimit)
{
  // Eighty wide letters need far more than the limit of 200 pixels, so this box must end exactly
  // at it.
  const std::string longItem(80, 'W');
  struct TCase {
    std::vector<std::string> Items;
    bool AtLimit;
  };
  for (const TCase& c : std::vector<TCase>{{{"a", "bb"}, false}, {{"a", longItem}, true}}) {
    TUiComboBox* box = MakeBox(csDropDownList, c.Items);
    box->DetectWidth(200);
    EXPECT_LE(box->Width(), 200);
    // Works in both directions: the long item must reach 200, and the short ones must stay below
    // it.
    EXPECT_EQ(box->Width() == 200, c.AtLimit);
    // There is a lower bound too: a box with short items is still three buttons wide.
    EXPECT_GE(box->Width(), 3 * box->BtnWidth());
    delete box;
  }
}

TEST_F(UiComboBoxTest, AutoSizeDropDownWidensTheListToAtMostTwiceTheBox)
{
  struct TCase {
    const char* Name;
    std::vector<std::string> Items;
    bool AutoSize;
    int MinWidth;  // in box widths, times 100
    int MaxWidth;
  };
  const std::string longItem(120, 'W');
  const std::vector<TCase> cases = {
      {"short items keep the box width", {"a", "b"}, true, 100, 100},
      {"one long item widens to twice the box", {"a", longItem}, true, 200, 200},
      {"without AutoSizeDropDown the list keeps the box width", {"a", longItem}, false, 100, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiComboBox* box = MakeBox(csDropDownList, c.Items);
    box->SetAutoSizeDropDown(c.AutoSize);
    QComboBox& combo = Widget(*box);
    combo.showPopup();
    // The width is that of the list's own window, read while it is open.
    const int popupWidth = combo.view()->window()->width();
    combo.hidePopup();
    // The list's frame may add a few pixels.
    EXPECT_GE(popupWidth * 100, c.MinWidth * box->Width() - 400);
    // Both sides are in hundredths, so 400 allows 4 pixels. For a box of 160 and a limit of twice
    // its width, the list may be 316 to 324 wide.
    EXPECT_LE(popupWidth * 100, c.MaxWidth * box->Width() + 400);
    delete box;
  }
}

// ---------------------------------------------------------------------------
// Toolbar face

TEST_F(UiComboBoxTest, ToolbarCommandsShowAndHideTheBoxWithItsLabel)
{
  auto* dock = new TUiDock(Window.get());
  dock->SetParent(Window.get());
  dock->SetAlign(alTop);
  auto* bar = new TUiToolbar(Window.get());
  bar->SetParent(dock);
  auto* label = new TUiLabel(Window.get());
  label->SetCaption("Zoom ");
  label->SetParent(bar);
  auto* box = new TUiComboBox(Window.get());
  box->SetName("Zoom");
  // The label is linked before the box joins the toolbar. The link makes the box the label's focus
  // control, and the label is expected to use the toolbar font.
  box->SetLbl(label);
  box->SetParent(bar);
  EXPECT_TRUE(label->UseToolbarFont());
  EXPECT_EQ(label->FocusControl(), box);
  auto* action = new TUiAction(Window.get());
  box->SetAction(action);

  IUiComboBox* face = nullptr;
  // Finds the box the way a commands store would, through the toolbar's list of controls and their
  // interface, and not through the pointer at hand.
  for (IUiToolControl* control : bar->Commands().Controls())
    if (auto* combo = dynamic_cast<IUiComboBox*>(control)) face = combo;
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Name(), "Zoom");
  EXPECT_EQ(face->Action(), action);
  // Box and label have a switch each: SetVisible acts on the box and SetCompanionVisible on the
  // label, so both calls are needed to hide the pair.
  face->SetVisible(false);
  face->SetCompanionVisible(false);
  EXPECT_FALSE(box->Visible());
  EXPECT_FALSE(label->Visible());
  face->SetVisible(true);
  face->SetCompanionVisible(true);
  EXPECT_TRUE(face->Visible());
  EXPECT_TRUE(label->Visible());

  delete label;  // a freed label leaves the box
  // The box must forget the freed label, or the next call would reach a dead object.
  EXPECT_EQ(box->Lbl(), nullptr);
  // Has no expectation of its own: without a label the call simply has to return.
  face->SetCompanionVisible(false);
}

}  // namespace
