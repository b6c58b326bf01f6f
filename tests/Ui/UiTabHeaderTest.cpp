// The tab strip: one width for all tabs with scroll buttons on overflow, the
// active tab kept through inserts, deletes, moves and closes, clicks that
// count only when press and release hit the same target, hints for shortened
// captions, drop indexes and drags between two windows' strips, checked
// indexes and a strip freed by its own handlers.
#include "UiTabHeader.h"

#include "DvRuntimeVars.h"
#include "LclDrag.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace {

// Places a 500 pixel strip in a 1000 pixel window and wires both handlers to counters. Allow is
// the answer given to a close request; FreeOnClose makes that same handler delete the strip, after
// which Header is null.
class UiTabHeaderTest : public TLclWindowTest {
public:  // the case tables' lambdas drive the fixture
  UiTabHeaderTest() : TLclWindowTest(1000, 60) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Header = new TUiTabHeader(Window.get());
    Header->SetAlign(alNone);
    Header->SetParent(Window.get());
    Header->SetBounds(0, 0, 500, 29);
    Header->OnChange = VtMethod<&UiTabHeaderTest::Changed>(this);
    Header->OnTabClose = VtMethod<&UiTabHeaderTest::Closing>(this);
  }
  // Expects an empty strip: tabs are inserted at the end, while captions and tags go to index i,
  // and the two agree only when counting starts at 0.
  void AddTabs(int Count)
  {
    for (int i = 0; i < Count; ++i) {
      Header->TabInsert(Header->TabCount());
      Header->SetTabText(i, "Tab " + std::to_string(i));
      // The tag keeps naming the tab after moves and deletes have changed its index.
      Header->SetTabTag(i, i);
    }
  }
  // The tags in display order (each tab is made with its first index).
  std::vector<int> Tags() const
  {
    std::vector<int> tags;
    for (int i = 0; i < Header->TabCount(); ++i) tags.push_back(static_cast<int>(Header->TabTag(i)));
    return tags;
  }
  void Changed(void*) { ++Changes; }
  void Closing(void*, int, bool& AAllow)
  {
    ++Asks;
    // The answer is written before the strip may be deleted below; after the delete only fixture
    // members are touched.
    AAllow = Allow;
    if (FreeOnClose) {
      delete Header;
      Header = nullptr;
    }
  }
  QWindow* Win() const { return Window->Handle()->windowHandle(); }
  QPoint At(TPoint P) const { return Header->Handle()->mapTo(Window->Handle(), QPoint(P.X, P.Y)); }
  static TPoint Center(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
  // Press and Release are separate so that a test can let go over a different target.
  void Press(TPoint P, Qt::MouseButton B = Qt::LeftButton) { QTest::mousePress(Win(), B, {}, At(P)); }
  void Release(TPoint P, Qt::MouseButton B = Qt::LeftButton) { QTest::mouseRelease(Win(), B, {}, At(P)); }

  TUiTabHeader* Header = nullptr;
  int Changes = 0;
  int Asks = 0;
  bool Allow = true;
  bool FreeOnClose = false;
};

TEST_F(UiTabHeaderTest, Layout)
{
  // The width is divided evenly, but kept between 75 and 250. Ten tabs in 500 would get 50 each,
  // so they take 75 and need scroll buttons, leaving room for six. Two in 1000 stop at 250 instead
  // of 500, and four in 500 get 125.
  const struct {
    int Tabs;
    int Width;
    int TabWidth;
    bool Buttons;
    // How many tabs the strip has room for, not how many it holds: an empty strip of 500 reports
    // 2. It does not drop below 1, even at a width of 40.
    int Visible;
  } cases[] = {
      {10, 500, 75, true, 6},
      {2, 1000, 250, false, 4},
      {4, 500, 125, false, 4},
      {1, 40, 75, true, 1},
      {0, 500, 250, false, 2},
  };
  for (const auto& c : cases) {
    Header->TabClear();
    Header->SetWidth(c.Width);
    AddTabs(c.Tabs);
    Header->TabsResize();
    const std::string name = std::to_string(c.Tabs) + " in " + std::to_string(c.Width);
    EXPECT_EQ(Header->TabWidth(), c.TabWidth) << name;
    EXPECT_EQ(Header->ScrollButtonsVisible(), c.Buttons) << name;
    EXPECT_EQ(Header->VisibleTabs(), c.Visible) << name;
  }
}

TEST_F(UiTabHeaderTest, ActivatingScrollsAndResizeReturnsToFirst)
{
  AddTabs(10);
  Header->SetActiveTabIndex(8);  // past the six visible: the last whole tab
  // Six tabs fit, so showing tab 8 as the last of them makes the first one 8 - 6 + 1 = 3.
  EXPECT_EQ(Header->FirstTab(), 3);
  EXPECT_EQ(Header->TabRect(8).Right, 6 * 75);
  Header->SetActiveTabIndex(4);  // visible already: no scroll
  EXPECT_EQ(Header->FirstTab(), 3);
  Header->SetActiveTabIndex(1);  // left of the first: becomes the first
  EXPECT_EQ(Header->FirstTab(), 1);
  EXPECT_EQ(Changes, 0);
  Header->SetActiveTabIndex(9);
  // Any new width serves; the scroll position goes back to the start although active tab 9 is then
  // out of view.
  Header->SetWidth(490);
  EXPECT_EQ(Header->FirstTab(), 0);
  EXPECT_EQ(Header->ActiveTabIndex(), 9);
}

TEST_F(UiTabHeaderTest, Rules)
{
  struct TCase {
    const char* Name;
    int Tabs;
    int Active;
    void (*Act)(UiTabHeaderTest&);
    std::vector<int> Tags;
    int NewActive;
    int Changes;
  };
  // Deleting is silent, while closing the active tab fires OnChange. That holds even when the
  // index stays the same: closing tab 0 of 3 leaves index 0 active, but it is now the tab tagged
  // 1. A moved tab ends up at the target index, so moving 0 to 2 gives 1, 2, 0 and the active tab
  // at 2 slides to 1. A newly inserted tab has tag 0, hence the two zeros after the insert at 0.
  const TCase cases[] = {
      {"first insert is active, no change", 0, -1, [](UiTabHeaderTest& T) { T.AddTabs(1); }, {0}, 0, 0},
      {"insert before the active moves it", 3, 1, [](UiTabHeaderTest& T) { T.Header->TabInsert(0); }, {0, 0, 1, 2}, 2,
       0},
      {"deleting the last leaves -1", 1, 0, [](UiTabHeaderTest& T) { T.Header->TabDelete(0); }, {}, -1, 0},
      {"delete the active last", 3, 2, [](UiTabHeaderTest& T) { T.Header->TabDelete(2); }, {0, 1}, 1, 0},
      {"close the active last", 3, 2, [](UiTabHeaderTest& T) { EXPECT_TRUE(T.Header->TabClose(2)); }, {0, 1}, 1, 1},
      {"close the active first", 3, 0, [](UiTabHeaderTest& T) { EXPECT_TRUE(T.Header->TabClose(0)); }, {1, 2}, 0, 1},
      {"close an inactive one", 3, 2, [](UiTabHeaderTest& T) { EXPECT_TRUE(T.Header->TabClose(0)); }, {1, 2}, 1, 0},
      {"vetoed close", 3, 1,
       [](UiTabHeaderTest& T) {
         T.Allow = false;
         EXPECT_FALSE(T.Header->TabClose(1));
       },
       {0, 1, 2}, 1, 0},
      {"move 0 to 2 with 2 active", 3, 2, [](UiTabHeaderTest& T) { T.Header->TabMove(0, 2); }, {1, 2, 0}, 1, 0},
      {"move the active", 4, 0, [](UiTabHeaderTest& T) { T.Header->TabMove(0, 3); }, {1, 2, 3, 0}, 3, 0},
      {"move 3 to 0 with 1 active", 4, 1, [](UiTabHeaderTest& T) { T.Header->TabMove(3, 0); }, {3, 0, 1, 2}, 2, 0},
      {"activate fires once", 3, 0,
       [](UiTabHeaderTest& T) {
         T.Header->TabActivate(2);
         // The tab is already active, so this second call must not fire again.
         T.Header->TabActivate(2);
       },
       {0, 1, 2}, 2, 1},
      {"clear", 3, 1, [](UiTabHeaderTest& T) { T.Header->TabClear(); }, {}, -1, 0},
  };
  for (const TCase& c : cases) {
    Header->TabClear();
    AddTabs(c.Tabs);
    if (c.Active >= 0) Header->SetActiveTabIndex(c.Active);
    Changes = 0;
    // The vetoed case leaves this false, which would block closes in a later case.
    Allow = true;
    c.Act(*this);
    EXPECT_EQ(Tags(), c.Tags) << c.Name;
    EXPECT_EQ(Header->ActiveTabIndex(), c.NewActive) << c.Name;
    EXPECT_EQ(Changes, c.Changes) << c.Name;
  }
}

TEST_F(UiTabHeaderTest, BadIndexRaises)
{
  AddTabs(2);
  // The target of a move must be an existing tab, so 2 is already too far with two tabs. An insert
  // accepts 2 as the end and fails from 3 on.
  const struct {
    const char* Name;
    void (*Act)(TUiTabHeader&);
  } cases[] = {
      {"text", [](TUiTabHeader& H) { (void)H.TabText(2); }},
      {"set text", [](TUiTabHeader& H) { H.SetTabText(-1, "x"); }},
      {"tag", [](TUiTabHeader& H) { (void)H.TabTag(5); }},
      {"delete", [](TUiTabHeader& H) { H.TabDelete(2); }},
      {"close", [](TUiTabHeader& H) { H.TabClose(-1); }},
      {"move", [](TUiTabHeader& H) { H.TabMove(0, 2); }},
      {"activate", [](TUiTabHeader& H) { H.TabActivate(3); }},
      {"insert past the end", [](TUiTabHeader& H) { H.TabInsert(3); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.Act(*Header), EListError) << c.Name;
  EXPECT_EQ(Header->TabCount(), 2);
  // The index is checked before OnTabClose is asked.
  EXPECT_EQ(Asks, 0);
}

TEST_F(UiTabHeaderTest, Mouse)
{
  struct TCase {
    const char* Name;
    void (*Act)(UiTabHeaderTest&);
    int Tabs;
    int Active;
    int FirstTab;
  };
  // The strip holds ten tabs of 75 pixels with tab 0 active and first, so the left scroll button
  // starts out disabled. Closing a tab to the right of the active one leaves the active index at
  // 0.
  const TCase cases[] = {
      {"press on a tab activates it",
       [](UiTabHeaderTest& T) {
         T.Press(T.Center(T.Header->TabRect(3)));
         T.Release(T.Center(T.Header->TabRect(3)));
       },
       10, 3, 0},
      {"close button click closes",
       [](UiTabHeaderTest& T) {
         // Kept in a variable so that press and release use the same point.
         const TPoint p = T.Center(T.Header->CloseBtnRect(2));
         T.Press(p);
         T.Release(p);
       },
       9, 0, 0},
      {"close pressed, released elsewhere",
       [](UiTabHeaderTest& T) {
         T.Press(T.Center(T.Header->CloseBtnRect(2)));
         // Neither target reacts: tab 2 is not closed, and tab 4 is not activated by a release
         // alone.
         T.Release(T.Center(T.Header->TabRect(4)));
       },
       10, 0, 0},
      {"middle click closes",
       [](UiTabHeaderTest& T) {
         const TPoint p = T.Center(T.Header->TabRect(1));
         T.Press(p, Qt::MiddleButton);
         T.Release(p, Qt::MiddleButton);
       },
       9, 0, 0},
      {"right scroll button scrolls one tab",
       [](UiTabHeaderTest& T) {
         const TPoint p = T.Center(T.Header->ScrollBtnRect(1));
         T.Press(p);
         T.Release(p);
       },
       10, 0, 1},
      {"scroll pressed, released on the other button",
       [](UiTabHeaderTest& T) {
         T.Press(T.Center(T.Header->ScrollBtnRect(1)));
         T.Release(T.Center(T.Header->ScrollBtnRect(0)));
       },
       10, 0, 0},
      {"disabled left scroll button",
       [](UiTabHeaderTest& T) {
         const TPoint p = T.Center(T.Header->ScrollBtnRect(0));
         T.Press(p);
         T.Release(p);
       },
       10, 0, 0},
  };
  for (const TCase& c : cases) {
    Header->TabClear();
    AddTabs(10);
    Changes = 0;
    c.Act(*this);
    EXPECT_EQ(Header->TabCount(), c.Tabs) << c.Name;
    EXPECT_EQ(Header->ActiveTabIndex(), c.Active) << c.Name;
    EXPECT_EQ(Header->FirstTab(), c.FirstTab) << c.Name;
    // A press on a tab can begin a drag; cancelling it keeps the next case from starting in the
    // middle of one.
    LclCancelDrag();
  }
}

TEST_F(UiTabHeaderTest, EmptyAreaEvents)
{
  // Two tabs of 250 end at 500, so x = 800 is empty and x = 100 lies on the first tab.
  Header->SetWidth(1000);
  AddTabs(2);
  int downs = 0;
  int doubles = 0;
  struct TCounter {
    // References, so the handlers count straight into the test's own variables.
    int& Downs;
    int& Doubles;
    void Down(void*, TMouseButton, TShiftState, int, int) { ++Downs; }
    void Double(void*) { ++Doubles; }
  } counter{downs, doubles};
  Header->OnDezedaTabsMouseDown = VtMethod<&TCounter::Down>(&counter);
  Header->OnDezedaTabsDblClick = VtMethod<&TCounter::Double>(&counter);
  QTest::mouseDClick(Win(), Qt::LeftButton, {}, At(TPoint{800, 10}));
  // A double click contains more than one press, and how many of them arrive here as a mouse down
  // is left open.
  EXPECT_GE(downs, 1);
  EXPECT_EQ(doubles, 1);
  QTest::mouseDClick(Win(), Qt::LeftButton, {}, At(TPoint{100, 10}));  // on a tab
  EXPECT_EQ(doubles, 1);
  LclCancelDrag();
}

TEST_F(UiTabHeaderTest, FreedByItsOwnClose)
{
  const struct {
    const char* Name;
    bool Middle;
  } cases[] = {{"close button", false}, {"middle click", true}};
  for (const auto& c : cases) {
    // The previous case freed the strip. Only the close handler is wired again, as the freeing
    // happens there.
    if (!Header) {
      Header = new TUiTabHeader(Window.get());
      Header->SetAlign(alNone);
      Header->SetParent(Window.get());
      Header->SetBounds(0, 0, 500, 29);
      Header->OnTabClose = VtMethod<&UiTabHeaderTest::Closing>(this);
    }
    AddTabs(3);
    FreeOnClose = true;
    // Worked out before the click: once the strip is gone there is no rectangle to ask for, and
    // the point is in window coordinates, which stay valid.
    const QPoint p = At(c.Middle ? Center(Header->TabRect(1)) : Center(Header->CloseBtnRect(1)));
    const Qt::MouseButton b = c.Middle ? Qt::MiddleButton : Qt::LeftButton;
    QTest::mousePress(Win(), b, {}, p);
    QTest::mouseRelease(Win(), b, {}, p);
    EXPECT_EQ(Header, nullptr) << c.Name;
    FreeOnClose = false;
  }
}

TEST_F(UiTabHeaderTest, FreedByItsOwnChange)
{
  struct TFreer {
    // A reference to the fixture's own pointer, so setting it to null is seen by the loop and the
    // check below.
    TUiTabHeader*& Header;
    void Change(void*)
    {
      delete Header;
      Header = nullptr;
    }
  } freer{Header};
  const struct {
    const char* Name;
    bool CloseActive;
  } cases[] = {{"press on another tab", false}, {"close button of the active tab", true}};
  for (const auto& c : cases) {
    if (!Header) {
      Header = new TUiTabHeader(Window.get());
      Header->SetAlign(alNone);
      Header->SetParent(Window.get());
      Header->SetBounds(0, 0, 500, 29);
    }
    AddTabs(3);
    Header->OnChange = VtMethod<&TFreer::Change>(&freer);
    // Closing active tab 0 makes another tab active, which fires OnChange just as the press on tab
    // 2 does. The strip built for the second case has no OnTabClose, so it closes without asking.
    const QPoint p = At(c.CloseActive ? Center(Header->CloseBtnRect(0)) : Center(Header->TabRect(2)));
    QTest::mousePress(Win(), Qt::LeftButton, {}, p);
    // Goes to the window, which outlives the strip.
    QTest::mouseRelease(Win(), Qt::LeftButton, {}, p);
    EXPECT_EQ(Header, nullptr) << c.Name;
    LclCancelDrag();
  }
}

// A strip nobody wired: clicks on tabs, close buttons and the empty area,
// and a middle click, call no unassigned handler.
TEST_F(UiTabHeaderTest, NoHandlers)
{
  // An empty value unassigns the handler that SetUp connected.
  Header->OnChange = {};
  Header->OnTabClose = {};
  Header->SetWidth(1000);
  AddTabs(3);
  // The points are computed for the first layout and stay usable, because tabs remain 250 wide as
  // their number falls. The clicks activate tab 1, close it, then close tab 0 and finally hit
  // empty space, so the tab tagged 2 is left, at index 0.
  const std::vector<std::pair<TPoint, Qt::MouseButton>> clicks = {
      {Center(Header->TabRect(1)), Qt::LeftButton},     {Center(Header->CloseBtnRect(1)), Qt::LeftButton},
      {Center(Header->TabRect(0)), Qt::MiddleButton},   {TPoint{900, 10}, Qt::LeftButton},
  };
  for (const auto& [p, b] : clicks) {
    Press(p, b);
    Release(p, b);
    LclCancelDrag();
  }
  QTest::mouseDClick(Win(), Qt::LeftButton, {}, At(TPoint{900, 10}));
  EXPECT_EQ(Tags(), std::vector<int>({2}));
  EXPECT_EQ(Header->ActiveTabIndex(), 0);
  LclCancelDrag();
}

TEST_F(UiTabHeaderTest, HotTarget)
{
  AddTabs(10);
  // Tabs are 75 wide here: x = 80 lies in tab 1, and 75 * 3 - 10 = 215 lies near the right edge of
  // tab 2, on its close button. Side tells the two scroll buttons apart and is 0 elsewhere; a
  // scroll button has no tab, so its index is -1.
  const struct {
    const char* Name;
    TPoint P;
    TUiTabHeaderHitPart Part;
    int Side;
    int Index;
  } cases[] = {
      {"tab", TPoint{80, 20}, hpDefault, 0, 1},
      {"close button", TPoint{75 * 3 - 10, 10}, hpCloseBtn, 0, 2},
      {"right scroll button", Center(Header->ScrollBtnRect(1)), hpScrollBtn, 1, -1},
      {"left scroll button", Center(Header->ScrollBtnRect(0)), hpScrollBtn, 0, -1},
  };
  for (const auto& c : cases) {
    QTest::mouseMove(Win(), At(c.P));
    EXPECT_EQ(Header->HotHit().Part, c.Part) << c.Name;
    EXPECT_EQ(Header->HotHit().Side, c.Side) << c.Name;
    EXPECT_EQ(Header->HotHit().Index, c.Index) << c.Name;
  }
  // Leaving the strip must clear the hot target, or the last button would stay highlighted.
  Header->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(Header->HotHit().Part, hpDefault);
  EXPECT_EQ(Header->HotHit().Index, -1);
}

TEST_F(UiTabHeaderTest, PopupTabIndex)
{
  Header->SetWidth(1000);
  AddTabs(3);  // 250 each
  // 749 is the last pixel of tab 2, as three tabs of 250 end at 750; beyond that there is no tab
  // and the index is -1.
  const struct {
    int X;
    int Index;
  } cases[] = {{10, 0}, {260, 1}, {749, 2}, {900, -1}};
  for (const auto& c : cases) {
    bool handled = false;
    // Called directly, so no mouse position or menu is involved.
    Header->DoContextPopup(TPoint{c.X, 10}, handled);
    EXPECT_EQ(Header->PopupTabIndex(), c.Index) << c.X;
  }
}

TEST(UiTabHeaderHit, Equals)
{
  // Side counts for scroll buttons alone and index for the other parts, so two hits on the empty
  // area are equal whatever their side.
  const struct {
    TUiTabHeaderHitData A;
    TUiTabHeaderHitData B;
    bool Equal;
  } cases[] = {
      {{hpScrollBtn, 1, 3}, {hpScrollBtn, 1, -1}, true},   // a scroll button ignores the index
      {{hpScrollBtn, 0, -1}, {hpScrollBtn, 1, -1}, false},
      {{hpCloseBtn, 0, 2}, {hpCloseBtn, 1, 2}, true},      // a close button ignores the side
      {{hpCloseBtn, 0, 2}, {hpCloseBtn, 0, 3}, false},
      {{hpDefault, 0, 2}, {hpCloseBtn, 0, 2}, false},
      {{hpDefault, 0, -1}, {hpDefault, 1, -1}, true},
  };
  // The part is an enum, converted to print as a number when a case fails.
  for (const auto& c : cases) EXPECT_EQ(c.A.Equals(c.B), c.Equal) << int(c.A.Part) << " " << c.A.Index;
}

TEST_F(UiTabHeaderTest, Hints)
{
  Header->SetWidth(1000);
  AddTabs(3);
  // Far wider than the 250 pixels a tab can have, so the caption is shortened.
  Header->SetTabText(1, std::string(80, 'W'));
  Header->SetTabPostText(1, " (2)");
  // Caption and post text of tab 0 fit together, so it needs no hint. When a hint is shown, it
  // contains both, as tab 1 expects.
  Header->SetTabPostText(0, " (1)");
  const struct {
    int Tab;
    std::string Hint;
  } cases[] = {
      {0, ""},
      {1, std::string(80, 'W') + " (2)"},
      {-1, ""},  // right of the last tab
  };
  for (const auto& c : cases) {
    THintInfo info;
    info.HintStr = "stale";
    // -1 asks for a point past the last tab, which ends at 750, to check that the old hint is
    // cleared there too.
    info.CursorPos = c.Tab >= 0 ? Center(Header->TabRect(c.Tab)) : TPoint{900, 10};
    TCMHintShow message;
    message.Msg = CM_HINTSHOW;
    message.HintInfo = &info;
    Header->CMHintShow(message);
    EXPECT_EQ(info.HintStr, c.Hint) << c.Tab;
  }
}

TEST_F(UiTabHeaderTest, DropIndex)
{
  AddTabs(3);  // 3 x 166 in 500
  // Any source that is not the strip itself counts as foreign.
  TCustomControl other(nullptr);
  // Past the last tab the answer depends on the source. A tab from the same strip can at most
  // become the last one, index 2, while a foreign tab can be appended as index 3. Left of the
  // strip the index stops at 0.
  const struct {
    bool Same;
    int X;
    int Index;
  } cases[] = {
      {true, -5, 0}, {true, 10, 0}, {true, 170, 1}, {true, 499, 2}, {false, 499, 3}, {false, 10, 0},
  };
  for (const auto& c : cases) {
    // At 500 the three tabs leave almost no empty space. The 499 cases therefore use a width of
    // 1000 and x = 899, well past the tabs' end at 750.
    Header->SetWidth(c.X == 499 ? 1000 : 500);
    void* source = c.Same ? static_cast<void*>(Header) : static_cast<void*>(&other);
    EXPECT_EQ(Header->DragTabIndex(source, c.X + (c.X == 499 ? 400 : 0)), c.Index) << c.Same << " " << c.X;
  }
}

TEST_F(UiTabHeaderTest, TabStringsRoundTrip)
{
  // Fields in order are text, image, overlay, tag and post text. One that is missing or not a
  // number falls back to -1 for the images and 0 for the tag. Such defaults are written back as
  // empty fields, and trailing empty ones are dropped, so "Bad;x;;zz;p" returns as "Bad;;;;p" and
  // "Plain" stays as it is.
  const struct {
    const char* Item;
    const char* Text;
    int Image;
    int Overlay;
    int Tag;
    const char* Post;
    const char* Back;
  } cases[] = {
      {"Doc;3;1;42;*", "Doc", 3, 1, 42, "*", "Doc;3;1;42;*"},
      {"Plain", "Plain", -1, -1, 0, "", "Plain"},
      {"Bad;x;;zz;p", "Bad", -1, -1, 0, "p", "Bad;;;;p"},
      {"", "", -1, -1, 0, "", ""},
  };
  TStringList source;
  for (const auto& c : cases) source.Add(c.Item);
  Header->SetTabStrings(&source);
  // An assertion, because the loop below indexes the tabs and the table with the same four
  // numbers.
  ASSERT_EQ(Header->TabCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(Header->TabText(i), c.Text) << c.Item;
    EXPECT_EQ(Header->TabImageIndex(i), c.Image) << c.Item;
    EXPECT_EQ(Header->TabOverlayIndex(i), c.Overlay) << c.Item;
    EXPECT_EQ(Header->TabTag(i), c.Tag) << c.Item;
    EXPECT_EQ(Header->TabPostText(i), c.Post) << c.Item;
    EXPECT_EQ(Header->TabStrings().Strings(i), c.Back) << c.Item;
  }
}

TEST_F(UiTabHeaderTest, Screenshot)
{
  AddTabs(10);
  Header->SetTabPostText(2, " (edited)");
  Header->SetActiveTabIndex(2);
  Header->SetBounds(10, 10, 500, 29);
  Header->SetActiveTabIndex(8);  // scrolled: both scroll buttons enabled
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  // Saving an image does not create its folder.
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    Header->Perform(CM_STYLECHANGED);  // fetches the appearance's arrows
    QApplication::processEvents();
    const QImage shot = Window->Handle()->grab().toImage();
    EXPECT_TRUE(shot.save(folder + (dark ? "/tab-header-scroll-dark.png" : "/tab-header-scroll-light.png")));
    // Left of the active tab the strip is shaded darker than the active tab.
    const TRect active = Header->TabRect(8);
    const int y = 10 + 26;
    EXPECT_LT(qGray(shot.pixel(10 + active.Left - 20, y)), qGray(shot.pixel(10 + active.Left + 3, y))) << dark;
  }
  UiDarkViews = false;
  LclTestSetDark(false);
  // Performed once more after the reset, so that the strip does not keep the arrows of the dark
  // appearance.
  Header->Perform(CM_STYLECHANGED);
}

}  // namespace

// Two windows, each with a strip: a tab pressed in A's strip and released
// over B's reaches B's OnTabDragDrop with A's strip as source.
TEST(UiTabHeaderDrag, BetweenWindows)
{
  LclInstallInput();
  // Windows of 300 by 60 at a fixed height: A covers x from 100 to 400 and B from 500 to 800, so
  // they do not overlap.
  auto make = [](int Left) {
    auto w = std::make_unique<TCustomControl>(nullptr);
    w->SetBounds(Left, 100, 300, 60);
    return w;
  };
  auto a = make(100);
  auto b = make(500);
  TUiTabHeader* strips[2];
  TCustomControl* windows[2] = {a.get(), b.get()};
  for (int i = 0; i < 2; ++i) {
    strips[i] = new TUiTabHeader(windows[i]);
    strips[i]->SetAlign(alNone);
    strips[i]->SetParent(windows[i]);
    strips[i]->SetBounds(0, 0, 300, 29);
    // A gets two tabs of 150; B's single tab stops at the maximum of 250.
    for (int t = 0; t < 2 - i; ++t) strips[i]->TabInsert(t);  // B's one tab leaves 50 pixels free
    windows[i]->Show();
    // Screen points are mapped through the windows below, so both must really be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows[i]->Handle()));
  }
  a->Handle()->activateWindow();
  QApplication::setActiveWindow(a->Handle());
  struct TTarget {
    void* Source = nullptr;
    // -2 shows that no drop arrived, since -1 already means no tab elsewhere.
    int Index = -2;
    // Accepts the drag so that the drop can follow.
    void Over(void*, void*, int, TDragState, bool& Accept) { Accept = true; }
    void Drop(void*, void* ASource, int AIndex)
    {
      Source = ASource;
      Index = AIndex;
    }
  } target;
  strips[1]->OnTabDragOver = VtMethod<&TTarget::Over>(&target);
  strips[1]->OnTabDragDrop = VtMethod<&TTarget::Drop>(&target);
  QWindow* wa = a->Handle()->windowHandle();
  // The whole gesture is sent to A's window, where the button went down, even while the pointer is
  // over B. Points are given in screen coordinates and converted.
  auto inA = [&](int X, int Y) { return wa->mapFromGlobal(QPoint(X, Y)); };
  // This is (20, 10) inside A's strip, on its first tab.
  QTest::mousePress(wa, Qt::LeftButton, {}, inA(120, 110));
  // A first move of 20 pixels lets the drag begin while the pointer is still over A.
  QTest::mouseMove(wa, inA(140, 112));
  QTest::mouseMove(wa, inA(780, 112));  // over B's strip, right of its tab
  QTest::mouseRelease(wa, Qt::LeftButton, {}, inA(780, 112));
  EXPECT_EQ(target.Source, strips[0]);
  // Screen x 780 is 280 in B's strip, past the tab's end at 250. The source is another strip, so
  // the index is the one after B's only tab.
  EXPECT_EQ(target.Index, 1);
  LclCancelDrag();
}
