/*
 * Checks a toolbar that sits in a dock at the top of a test window: which separators stay visible,
 * how the visibility flags combine, how buttons mirror their actions, and how rows, sizes and
 * hints come out. The fixture makes the dock and the bar anew for every test. Its helpers fill the
 * bar from a pattern string, turn the visibility of the result into a string of digits, and click
 * through QTest. Tests that click or compare positions call ReAlign first, because they need the
 * buttons laid out.
 */
#include "UiToolbars.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclImageList.h"
#include "LclShims.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiActions.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtCocoaVirtKeys.h"
#include "VtShortCuts.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class UiToolbarTest : public TLclWindowTest {
protected:
  UiToolbarTest() : TLclWindowTest(400, 120) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Dock = new TUiDock(Window.get());
    Dock->SetParent(Window.get());
    Dock->SetAlign(alTop);
    // The window owns the bar, but the dock is its parent; the popup menu and dock height tests
    // depend on that nesting.
    Bar = new TUiToolbar(Window.get());
    Bar->SetParent(Dock);
  }

  // Children of Bar made from a pattern: 'b' a button, '|' a separator.
  std::vector<TUiCustomToolButton*> Build(const std::string& Pattern)
  {
    // An index in the result equals the position in the pattern, so in "b|b|b" the middle button
    // is 2 and the separators are 1 and 3.
    std::vector<TUiCustomToolButton*> result;
    for (const char c : Pattern)
      result.push_back(c == '|' ? static_cast<TUiCustomToolButton*>(Bar->AddSeparator())
                                : Bar->Add("hint", -1, TNotifyEvent{}));
    return result;
  }

  // One digit per entry, '1' for visible. The pointers are used as they were built, so none of the
  // buttons may have been freed since.
  static std::string Shown(const std::vector<TUiCustomToolButton*>& Buttons)
  {
    std::string result;
    for (const auto* b : Buttons) result += b->Visible() ? '1' : '0';
    return result;
  }

  void Click(TControl& Button)
  {
    QTest::mouseClick(Button.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  }

  TUiDock* Dock = nullptr;
  TUiToolbar* Bar = nullptr;
};

// Of a run of separators only the first stays, as in "b||b" giving 1101, and one with no visible
// button after it goes, as in "b|" giving 10. A leading separator stays as long as a button
// follows it.
TEST_F(UiToolbarTest, Separators)
{
  struct TCase {
    const char* Pattern;
    int Hide;  // button hidden after building (-1: none)
    const char* Expected;
  };
  const TCase cases[] = {
      {"b||b", -1, "1101"},
      {"b|", -1, "10"},
      {"|b", -1, "11"},
      {"b|b|b", -1, "11111"},
      {"b|b|b", 2, "11001"},
      {"b|||b", -1, "11001"},
      {"|b|", 1, "000"},  // the first separator is the last control shown
  };
  // The bar is emptied before each pattern, since leftovers of the previous case would change
  // which separators count as neighbours.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    while (Bar->ControlCount() > 0) delete Bar->Controls(0);
    const auto buttons = Build(c.Pattern);
    // Hiding comes after building, so the separators have to be worked out again on a change of
    // visibility and not just when a control is added.
    if (c.Hide >= 0) buttons[c.Hide]->SetVisible(false);
    EXPECT_EQ(Shown(buttons), c.Expected);
  }
}

TEST_F(UiToolbarTest, HiddenButtonShownAgainBringsItsSeparatorBack)
{
  const auto buttons = Build("b|b|b");
  // Without button 2 the separators 1 and 3 are neighbours, so 3 goes and 1 alone divides the
  // outer buttons.
  buttons[2]->SetVisible(false);
  EXPECT_EQ(Shown(buttons), "11001");
  buttons[2]->SetVisible(true);
  EXPECT_EQ(Shown(buttons), "11111");
}

TEST_F(UiToolbarTest, WantVisibleAndListWantVisibleEachHide)
{
  struct TCase {
    bool Want, List, Visible;
  };
  // The two flags are combined with "and": one false is enough to hide the bar. The same bar runs
  // through the whole table, so changes between the states are covered too.
  const TCase cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Want << c.List);
    Bar->SetWantVisible(c.Want);
    Bar->Commands().SetListWantVisible(c.List);
    EXPECT_EQ(Bar->Visible(), c.Visible);
    // The list's flag reads back as it was set, even while the bar's own flag hides it.
    EXPECT_EQ(Bar->ListWantVisible(), c.List);
  }
}

TEST_F(UiToolbarTest, CommandsFaceSeesButtonsInOrderAndSetsTheirVisibility)
{
  // Entry 1 is the separator, which the store's list leaves out; controls[1] is therefore
  // buttons[2].
  const auto buttons = Build("b|b");
  buttons[0]->SetName("First");
  const auto controls = Bar->Commands().Controls();
  ASSERT_EQ(controls.size(), 2u);  // the separator is none of the store's
  EXPECT_EQ(controls[0]->Name(), "First");
  auto* face = dynamic_cast<IUiToolButton*>(controls[1]);
  ASSERT_NE(face, nullptr);
  face->SetWantVisible(false);
  face->UpdateVisible();
  EXPECT_FALSE(buttons[2]->Visible());
  EXPECT_FALSE(static_cast<TUiToolButton*>(buttons[2])->WantVisible());
  // Hiding the last button leaves the separator trailing, so it disappears as well.
  EXPECT_EQ(Shown(buttons), "100");

  auto* action = new TUiAction(Window.get());
  static_cast<TUiToolButton*>(buttons[0])->SetAction(action);
  // An action's visibility has to reach the button through the same update call as the wanted
  // flag.
  action->SetVisible(false);
  controls[0]->Visible();
  dynamic_cast<IUiToolButton*>(controls[0])->UpdateVisible();
  EXPECT_FALSE(buttons[0]->Visible());
}

TEST_F(UiToolbarTest, WindowsCommandsRootHandsTheToolbarToTheStore)
{
  const TUiCommandsRoot root(*Window);
  const auto components = root.Components();
  // Compared by address: the root must hand out the bar's own command face, not an equal one.
  EXPECT_NE(std::find(components.begin(), components.end(), &Bar->Commands()), components.end());
}

TEST_F(UiToolbarTest, ShiftMarkerAndFollowingButtonsEndFlushRight)
{
  Bar->Add("a", -1, TNotifyEvent{});
  auto* label = new TUiLabel(Window.get());
  label->SetCaption("Mode:");
  label->SetIsShiftMarker(true);
  label->SetParent(Bar);
  auto* b1 = Bar->Add("b", -1, TNotifyEvent{});
  auto* b2 = Bar->Add("c", -1, TNotifyEvent{});
  Bar->ReAlign();
  TRect client = Bar->ClientRect();
  // Children are placed in the adjusted rectangle, so the right edge is compared with that and not
  // with the raw client area.
  Bar->AdjustClientRect(client);
  EXPECT_EQ(b2->Left() + b2->Width(), client.Right);
  EXPECT_EQ(b1->Left() + b1->Width(), b2->Left());
  EXPECT_EQ(label->Left() + label->Width(), b1->Left());
  // The label begins further right than the first button is wide, which a plain left-to-right row
  // without a gap would not give.
  EXPECT_GT(label->Left(), Bar->Controls(0)->Width());
}

TEST_F(UiToolbarTest, CheckActionButtonShowsTheActionsStateAfterEachClick)
{
  struct THandler {
    bool Invert = false;
    int Count = 0;
    void Execute(void* Sender)
    {
      ++Count;
      // The pointer arrives as void*, so it is cast back to TBasicAction first and only then down
      // to TUiAction.
      auto* a = static_cast<TUiAction*>(static_cast<TBasicAction*>(Sender));
      if (Invert) a->SetChecked(!a->Checked());
    }
  } handler;
  auto* action = new TUiAction(Window.get());
  action->SetAutoCheck(true);
  action->OnExecute = VtMethod<&THandler::Execute>(&handler);
  auto* button = Bar->Add("hint", -1, TNotifyEvent{});
  button->SetAction(action);
  Bar->ReAlign();
  // AutoCheck flips the action once per click, and an inverting handler flips it again. From
  // unchecked, the states are checked, checked, unchecked, unchecked; a button that merely toggled
  // itself would differ after the second click.
  for (const bool invert : {false, true, false, true}) {
    handler.Invert = invert;
    Click(*button);
    EXPECT_EQ(button->Down(), action->Checked());
    EXPECT_EQ(button->Checked(), action->Checked());
  }
  // One call per click: bringing the button in line with the action must not execute it again.
  EXPECT_EQ(handler.Count, 4);
}

TEST_F(UiToolbarTest, ButtonFreedByItsOwnClickIsNotTouched)
{
  // The handler deletes every control of the bar, including the button whose click is still being
  // processed further up the call stack.
  struct TRebuild {
    TUiToolbar* Bar;
    void Execute(void*)
    {
      while (Bar->ControlCount() > 0) delete Bar->Controls(0);
    }
  } rebuild{Bar};
  // With a check action (Down restored after the click) and with a plain
  // click handler (nothing to restore).
  for (const bool withAction : {true, false}) {
    SCOPED_TRACE(withAction);
    auto* button = Bar->Add("hint", -1, TNotifyEvent{});
    if (withAction) {
      auto* action = new TUiAction(Window.get());
      action->SetAutoCheck(true);
      action->OnExecute = VtMethod<&TRebuild::Execute>(&rebuild);
      button->SetAction(action);
    } else {
      button->OnClick = VtMethod<&TRebuild::Execute>(&rebuild);
    }
    Bar->ReAlign();
    Click(*button);
    EXPECT_EQ(Bar->ControlCount(), 0);
  }
  // A button that survived its click is freed later without a trace of it.
  auto* kept = Bar->Add("kept", -1, TNotifyEvent{});
  Bar->ReAlign();
  Click(*kept);
  delete kept;
  EXPECT_EQ(Bar->ControlCount(), 0);
}

TEST_F(UiToolbarTest, HoverFollowsEveryMouseMove)
{
  auto* button = Bar->Add("hint", -1, TNotifyEvent{});
  // The table below reads the button's width, so the layout has to come first. The right edge is
  // exclusive: x equal to Width() is outside, Width() - 1 is inside.
  Bar->ReAlign();
  struct TCase {
    int X, Y;
    bool Hovered;
  };
  // In order: each move decides the hover state, also without leave events.
  const TCase cases[] = {{5, 5, true},  {-1, 5, false}, {5, 5, true},
                         {5, 5, true},  {button->Width(), 5, false}, {button->Width() - 1, 1, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    button->MouseMove({}, c.X, c.Y);
    EXPECT_EQ(button->MouseHovered(), c.Hovered);
  }
}

TEST_F(UiToolbarTest, PopupMenuAlsoOnTheDock)
{
  TUiPopupMenu menu(Window.get());
  Bar->SetPopupMenu(&menu);
  EXPECT_EQ(Bar->PopupMenu(), &menu);
  EXPECT_EQ(Dock->PopupMenu(), &menu);
  // The menu is a local and dies before the bar and the dock, so neither may still refer to it at
  // the end of the test.
  Bar->SetPopupMenu(nullptr);
  EXPECT_EQ(Dock->PopupMenu(), nullptr);
}

TEST_F(UiToolbarTest, PreferredWidthAtLeastSevenSixthsOfHeight)
{
  Bar->SetButtonHeight(26);
  Bar->SetButtonWidth(20);
  auto* button = Bar->Add("hint", -1, TNotifyEvent{});
  int w = 0;
  int h = 0;
  button->GetPreferredSize(w, h);
  EXPECT_EQ(h, 26);
  // 26 * 7 / 6 is 30 in whole numbers, which beats the set width of 20; a set width of 40 is
  // larger and wins.
  EXPECT_EQ(w, 30);
  Bar->SetButtonWidth(40);
  button->GetPreferredSize(w, h);
  EXPECT_EQ(w, 40);
}

TEST_F(UiToolbarTest, ShortCaptionsTwoRowsAndDockFollows)
{
  auto* first = Bar->Add("hint", 0, TNotifyEvent{});
  auto* action = new TUiAction(Window.get());
  action->SetCaption("Compare files");
  action->SetShortCaption("Compare");
  first->SetAction(action);
  EXPECT_EQ(first->Caption(), "Compare");
  action->SetShortCaption("Diff");
  EXPECT_EQ(first->Caption(), "Diff");
  // While a short caption is set, a new long caption must not replace it on the button.
  action->SetCaption("Other");
  EXPECT_EQ(first->Caption(), "Diff");
  Bar->AddSeparator();
  auto* wrapping = Bar->Add("hint", 1, TNotifyEvent{});
  wrapping->SetCaption("Wraps");
  // The wrapping button is the last of its row, so the button added after it opens the second one.
  wrapping->SetWrap(true);
  auto* second = Bar->Add("hint", 2, TNotifyEvent{});
  second->SetCaption("Below");
  Bar->SetUseShortCaptions(true);
  EXPECT_EQ(Bar->ButtonHeight(), 44);
  EXPECT_EQ(Bar->NewRowButtonHeight(), 26);
  EXPECT_TRUE(Bar->UseShortCaptions());
  Bar->ReAlign();
  EXPECT_EQ(Bar->RowCount(), 2);
  EXPECT_LT(first->Top(), Bar->ButtonHeight());
  EXPECT_GE(second->Top(), Bar->ButtonHeight());
  EXPECT_EQ(Dock->Height(), Bar->Height());
  // Captions in the first row only; the second row shows its image alone.
  auto images = std::make_unique<TCustomImageList>(nullptr);
  images->SetWidth(16);
  images->SetHeight(16);
  // Three images, one for each of the indexes 0 to 2 given to the buttons.
  for (const TColor color : {clRed, clGreen, clBlue}) {
    TBitmap image;
    LclTestFillBitmap(image, 16, 16, color);
    images->Add(&image, nullptr);
  }
  Bar->SetImages(images.get());
  LclTestShot(*Window->Handle(), "toolbar-two-rows");
  // The list is freed while the bar still uses it; the bar has to notice and drop its reference.
  images.reset();
  EXPECT_EQ(Bar->Images(), nullptr);  // a freed list is never drawn
  Bar->SetUseShortCaptions(false);
  EXPECT_EQ(Bar->ButtonHeight(), 26);
}

TEST_F(UiToolbarTest, HintGetsTheShortcutWhenTheOptionIsOn)
{
  auto* action = new TUiAction(Window.get());
  action->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  auto* button = Bar->Add("Save", -1, TNotifyEvent{});
  button->SetAction(action);
  auto* link = dynamic_cast<TUiToolButtonActionLink*>(button->ActionLink());
  ASSERT_NE(link, nullptr);
  // The option is global and outlives this test, so its value is put back after the loop.
  const bool saved = DvAppHintShortCuts;
  struct TCase {
    bool Option;
    const char* Hint;
    std::string Expected;
  };
  const TCase cases[] = {
      {true, "Save", VtHintShortcut("Save", action->ShortCut())},
      {false, "Save", "Save"},
      {true, "", ""},
  };
  for (const TCase& c : cases) {
    DvAppHintShortCuts = c.Option;
    std::string hint = c.Hint;
    EXPECT_TRUE(link->DoShowHint(hint));
    EXPECT_EQ(hint, c.Expected);
  }
  DvAppHintShortCuts = saved;
  // Guards the first case: if the helper returned the bare hint, that case would pass with no
  // shortcut added.
  EXPECT_NE(VtHintShortcut("Save", action->ShortCut()), "Save");
}

}  // namespace
