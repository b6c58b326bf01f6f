/*
 * Drives the find and replace bar in real windows and checks what it shows, what it stores and
 * what it asks its view to do. A test gets a bar from NewBar, which routes the bar's callback to
 * BarProcess, so requests pile up in Requests instead of starting a search. The bar and the
 * fixture reach the stored options through the same global StateManager, so either one sees what
 * the other writes. Enable tells the bar about its view and comes before ShowNew where a test
 * depends on that. Reload swaps in a new manager read from the state file, which separates values
 * that were saved from values that merely sat in memory.
 */
#include "FrameFileFind.h"

#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvSessionAnswers.h"
#include "DvSettingsTestSupport.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "VtBeep.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// The find state of the test view kind: the file views' keys and the
// replacement, as a kind that replaces publishes them.
class TTestViewFindState : public TVtPersistentOf<TTestViewFindState, TFileFindState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

}  // namespace

// constinit has the record ready before any dynamic initialization, so the registration object
// below can rely on it while it is being constructed.
constinit const TVtPersistentClassRec TTestViewFindState::ClassRec =
    VtClassRec<TTestViewFindState>("TTestViewFindState", [] {
      // ReplaceItems is bound straight to the member FReplaceItems, while Replace is one of the
      // indexed flags that tests read with Bools(ipReplace).
      return VtProps(VtBoolsProp("Replace", ipReplace).Default(false),
                     VtProp<&TTestViewFindState::FReplaceItems>("ReplaceItems"));
    });

namespace {

// A namespace-scope object, so the class joins the list of state classes during static
// initialization, ahead of the first StateManager a fixture creates.
const TPrefsClassRegistration<TTestViewFindState> TestViewFindStateRegistration(GetStateClasses());

// Supplies the state that the base bar works on. The lookup goes through the global StateManager
// on every call, so a bar built before Reload follows the switch to the new manager.
class TTestFindFrame : public TFileFindFrame {
public:
  using TFileFindFrame::TFileFindFrame;
  TFileFindState& State() const override { return GetInstance<TTestViewFindState>(*StateManager); }
};

// One call of the bar's callback. The members stand in the order of the callback's arguments,
// which the brace lists in the tests rely on: {true, true, false, true, false} is Next, FromBar
// and Replace set, with All and Prompt clear.
struct TRequest {
  bool Next, FromBar, All, Replace, Prompt;
  friend bool operator==(const TRequest&, const TRequest&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the requests when a
// comparison fails; without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& Out, const TRequest& R)
{
  return Out << "{Next " << R.Next << ", FromBar " << R.FromBar << ", All " << R.All << ", Replace " << R.Replace
             << ", Prompt " << R.Prompt << "}";
}

// A window standing in for a file view: the bar on top, an editor pane
// below, and the requests the bar hands over.
class FrameFileFindTest : public TDvSettingsFolderTest {
protected:
  // An image manager already in place is used as it is; otherwise the fixture makes one and owns
  // it in FImages. The secondary selection outlives a single test, so it is emptied here, or a bar
  // would open with the text an earlier test left behind.
  FrameFileFindTest()
  {
    if (!ImageManager) {
      FImages.reset(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
      ImageManager = FImages.get();
    }
    Reload();
    FileFindSetSecondarySelection({});
    // The hook captures this fixture, so it must be taken out again before the fixture is gone.
    VtSetBeepHook([this] { ++Beeps; });
  }
  // The windows have to go before StateManager, because State() in their bars dereferences it. The
  // beep hook goes first, so nothing counts into Beeps during the teardown.
  ~FrameFileFindTest() override
  {
    VtSetBeepHook({});
    Windows.clear();
    StateManager.reset();
    FImages.reset();
  }

  // The assignment destroys the old manager before LoadGlobal reads the file, so values seen
  // afterwards have been through the file. An empty string from LoadGlobal means success.
  // ASSERT_EQ needs a function returning void, and on failure it leaves just this function.
  void Reload()
  {
    StateManager = std::make_unique<TStateManager>();
    ASSERT_EQ(StateManager->LoadGlobal(), "");
  }
  // The same instance that TTestFindFrame::State() gives the bar. Fetch it anew after Reload
  // instead of holding on to the reference.
  TFileFindState& State() const { return GetInstance<TTestViewFindState>(*StateManager); }

  // A new view window of the kind of Verb with its bar (hidden).
  TTestFindFrame& NewBar(TSessionVerb Verb)
  {
    // Windows keeps every form until the fixture ends, so a reference to an earlier bar stays
    // usable after another NewBar call. The forms sit behind unique_ptr, so growth of the vector
    // does not move them. Pane, in contrast, is overwritten and belongs to the newest window.
    Windows.push_back(DvTestWindow());
    TDvForm& window = *Windows.back();
    window.SetBounds(100, 120, 800, 300);
    Pane = new TUiEdit(&window);
    Pane->SetParent(&window);
    // The pane fills whatever room the bar leaves, which lets tests read the bar's effect on the
    // layout from Pane->Top().
    Pane->SetAlign(alClient);
    auto* bar = new TTestFindFrame(&window, Verb, VtMethod<&FrameFileFindTest::BarProcess>(this));
    // The focus checks need an active window, and activation takes effect through events, hence
    // the processEvents call before the bar is returned.
    window.Widget()->activateWindow();
    QApplication::processEvents();
    return *bar;
  }
  // Records the request and does nothing else; the first argument is not looked at. Entries
  // accumulate, so a test with several steps clears Requests between them.
  void BarProcess(void*, bool Next, bool FromBar, bool All, bool Replace, bool Prompt)
  {
    Requests.push_back({Next, FromBar, All, Replace, Prompt});
  }

  static std::vector<std::string> Entries(TUiComboBox& Box)
  {
    std::vector<std::string> entries;
    for (int i = 0; i < Box.Items().Count(); ++i) entries.push_back(Box.Items().Strings(i));
    return entries;
  }

  // Types Text into Box as the user would.
  static void Type(TUiComboBox& Box, const std::string& Text)
  {
    // The keys go to the line edit inside the combo box, so the text arrives as real key events
    // rather than through a setter. QComboBox has a line edit only while it is editable; otherwise
    // lineEdit() is null.
    Box.SetFocus();
    QTest::keyClicks(static_cast<QComboBox*>(Box.Widget())->lineEdit(), QString::fromStdString(Text));
    QApplication::processEvents();
  }

  // The background of the find box's typing field.
  static QColor FindBoxColor(TFileFindFrame& Bar)
  {
    // QPalette::Base is the role Qt uses as the background of text entry widgets, so this is the
    // colour a failed search changes.
    return static_cast<QComboBox*>(Bar.FindStrEdit->Widget())->lineEdit()->palette().color(QPalette::Base);
  }

  // Null when an image manager already existed as the fixture was built.
  std::unique_ptr<TDvImages> FImages;
  std::vector<std::unique_ptr<TDvForm>> Windows;
  TUiEdit* Pane = nullptr;
  std::vector<TRequest> Requests;
  int Beeps = 0;
};

constexpr TShiftState AltCtrl{ssAlt, ssCtrl};

// The first half moves the options away from their defaults, applies them and looks at the raw
// file. The second half opens a new bar on the reloaded state, then puts the options back and
// checks that this is stored as well.
TEST_F(FrameFileFindTest, InitAndApplyRoundTripEveryOptionThroughTheStateFile)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  // The arguments are the current side, whether Select All is offered, the editable sides and
  // whether the center is shown.
  bar.Enable(fsLeft, true, {fsLeft, fsRight}, false);
  bar.ShowNew(true);
  ASSERT_TRUE(bar.ReplaceMode());
  bar.FindStrEdit->ChangeText("needle");
  bar.ReplaceStrEdit->ChangeText("pin");
  for (TUiSpeedButton* b : {bar.IsRegExpBtn, bar.CaseSensitiveBtn, bar.WholeWordsBtn, bar.WrapBtn}) b->SetChecked(true);
  // Click toggles the button, so this opens the show-more row, which starts closed. The choice of
  // sides below counts only with that row open, as AssignToGivesTheSidesToSearch shows.
  bar.AdvancedBtn->Click();
  bar.AutoCloseEdit->SetChecked2(true);
  bar.SetFindSides(ffsRight);
  bar.Apply();

  Reload();
  // Reads the file as a plain tree, apart from the StateManager, so a key that is missing or
  // misnamed shows up even if saving and loading agree with each other.
  TVtSettingsTree tree("DVState");
  tree.LoadFromFile(StateManager->GetFileName());
  TVtXMLElement* node = tree.ElementOf("TTestViewFindState");
  ASSERT_NE(node, nullptr);
  std::vector<std::string> keys;
  // GetNodes counts the attributes first and the children after them, so the loop starts behind
  // the attributes. With one attribute and ten children it runs from 1 to 10.
  for (int i = node->GetAttrCount(); i < node->GetAttrCount() + node->GetChildCount(); ++i)
    keys.push_back(node->GetNodes(i)->GetId());
  // The comparison covers the order as well as the names. Replace is not in the list although the
  // bar was in replace mode when Apply ran.
  EXPECT_EQ(keys, (std::vector<std::string>{"Advanced", "AutoClose", "CaseSensitive", "CurSideOnly", "FindItems",
                                            "IsRegExp", "ReplaceItems", "Sides", "WholeWords", "Wrap"}));

  TTestFindFrame& again = NewBar(verbCompare);
  again.Enable(fsLeft, true, {fsLeft, fsRight}, false);
  // The bar takes its opening find text from the secondary selection, so that is set by hand. The
  // replacement gets no such help: "pin" has to come back with the stored state.
  FileFindSetSecondarySelection("needle");
  again.ShowNew(true);
  EXPECT_EQ(again.FindStrEdit->Text(), "needle");
  EXPECT_EQ(Entries(*again.FindStrEdit), std::vector<std::string>{"needle"});
  EXPECT_EQ(again.ReplaceStrEdit->Text(), "pin");
  for (TUiSpeedButton* b : {again.IsRegExpBtn, again.CaseSensitiveBtn, again.WholeWordsBtn, again.WrapBtn})
    EXPECT_TRUE(b->Checked()) << b->Name();
  EXPECT_TRUE(again.AdvancedBtn->Checked());
  EXPECT_TRUE(again.AutoCloseEdit->Checked());
  EXPECT_EQ(again.GetFindSides(), ffsRight);
  EXPECT_EQ(State().Sides(), TFileSides{fsRight});

  // And back to the defaults.
  for (TUiSpeedButton* b : {again.IsRegExpBtn, again.CaseSensitiveBtn, again.WholeWordsBtn, again.WrapBtn})
    b->SetChecked(false);
  // The row is open at this point, so the toggle closes it.
  again.AdvancedBtn->Click();
  again.AutoCloseEdit->SetChecked2(false);
  again.SetFindSides(ffsCur);
  again.Apply();
  Reload();
  for (std::int32_t i : {TFileFindState::ipAdvanced, TFileFindState::ipAutoClose, TFileFindState::ipCaseSensitive,
                         TFileFindState::ipIsRegExp, TFileFindState::ipWholeWords, TFileFindState::ipWrap})
    EXPECT_FALSE(State().Bools(i)) << i;
  // The one flag expected to be on: choosing ffsCur means searching the current side only.
  EXPECT_TRUE(State().Bools(TFileFindState::ipCurSideOnly));
}

// The sides the search object gets, by view kind and what is editable.
TEST_F(FrameFileFindTest, AssignToGivesTheSidesToSearch)
{
  // One view setup and the sides AssignTo must produce. Changes is a separate flag because an
  // empty EditableAfter is a meaningful value, namely that nothing is editable, and could not also
  // stand for "no second Enable".
  struct TCase {
    const char* What;
    TSessionVerb Verb;
    TFileSides Editable;
    bool Replace;
    TFileSide CurSide;
    bool Advanced;
    TFileFindSides Sides;  // the list's value when the show-more row is open
    bool CenterShown;
    TFileSides Expected;
    TFileSides EditableAfter{};  // the view's editable sides after the bar opened
    bool Changes = false;
  };
  // A closed row means the list's value is ignored and the current side is searched; replacing
  // then drops sides that are not editable. So with Left current and just Right editable, a closed
  // row gives {}, while an open row set to Right gives {fsRight}. Merge replace differs: it goes
  // to the output whichever side is current, and gives {} once the output is not editable, even if
  // Left is.
  const TCase cases[] = {
      {"merge replace, editable output", verbMerge, {fsOutput}, true, fsLeft, false, ffsCur, true, {fsOutput}},
      {"merge replace, output no longer editable", verbMerge, {fsOutput}, true, fsLeft, false, ffsCur, true, {}, {fsLeft}, true},
      {"merge find, closed row", verbMerge, {fsOutput}, false, fsCenter, false, ffsInput, true, {fsCenter}},
      {"merge find, inputs", verbMerge, {fsOutput}, false, fsLeft, true, ffsInput, true, {fsLeft, fsRight, fsCenter}},
      {"merge find, inputs without center", verbMerge, {fsOutput}, false, fsLeft, true, ffsInput, false, {fsLeft, fsRight}},
      {"merge find, output", verbMerge, {fsOutput}, false, fsLeft, true, ffsOutput, true, {fsOutput}},
      {"merge find, current", verbMerge, {fsOutput}, false, fsRight, true, ffsCur, true, {fsRight}},
      {"compare, right editable, open row", verbCompare, {fsRight}, true, fsLeft, true, ffsRight, false, {fsRight}},
      {"compare, right editable, closed row", verbCompare, {fsRight}, true, fsLeft, false, ffsRight, false, {}},
      {"compare find, both", verbCompare, {fsRight}, false, fsLeft, true, ffsBoth, false, {fsLeft, fsRight}},
      {"compare find, closed row", verbCompare, {fsRight}, false, fsRight, false, ffsBoth, false, {fsRight}},
      {"compare replace, both editable", verbCompare, {fsLeft, fsRight}, true, fsLeft, true, ffsBoth, false, {fsLeft, fsRight}},
      {"edit, open row", verbEdit, {fsLeft}, false, fsLeft, true, ffsBoth, false, {fsLeft}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTestFindFrame& bar = NewBar(c.Verb);
    bar.Enable(c.CurSide, true, c.Editable, c.CenterShown);
    bar.ShowNew(c.Replace);
    ASSERT_EQ(bar.ReplaceMode(), c.Replace);
    bar.FindStrEdit->ChangeText("x");
    // Apply stores Advanced, so the row may already be open from the previous case. Click would
    // then close it, hence the comparison first.
    if (bar.AdvancedBtn->Checked() != c.Advanced) bar.AdvancedBtn->Click();
    bar.SetFindSides(c.Sides);
    bar.Apply();
    // Runs after Apply on purpose: AssignTo must go by the editable sides at the time it is
    // called, not by those the bar was opened with.
    if (c.Changes) bar.Enable(c.CurSide, true, c.EditableAfter, c.CenterShown);
    TFileFind find;
    bar.AssignTo(find);
    EXPECT_EQ(find.Sides, c.Expected) << find.Sides.Bits();
    EXPECT_EQ(find.GetFindStr(), "x");
  }
}

// The Sides list by view kind and mode; the previous value stays chosen while
// it is offered, else the first entry is.
TEST_F(FrameFileFindTest, SidesListByKindAndMode)
{
  struct TCase {
    const char* What;
    TSessionVerb Verb;
    TFileSides Editable;
    bool Replace;
    std::vector<std::string> Entries;
  };
  // Finding offers the sides of the view kind whatever is editable. Replacing narrows that to
  // editable sides: with just Right editable, "Current (Left)", "Both" and "Left" all drop out.
  // The edit kind has a single side, so its list is the same in both modes.
  const TCase cases[] = {
      {"compare find", verbCompare, {fsRight}, false, {"Current (Left)", "Both", "Left", "Right"}},
      {"compare replace, right editable", verbCompare, {fsRight}, true, {"Right"}},
      {"compare replace, both editable", verbCompare, {fsLeft, fsRight}, true, {"Current (Left)", "Both", "Left", "Right"}},
      {"merge find", verbMerge, {fsOutput}, false, {"Current (Left)", "Inputs", "Output"}},
      {"merge replace", verbMerge, {fsOutput}, true, {"Output"}},
      {"edit find", verbEdit, {fsLeft}, false, {"Current (Left)"}},
      {"edit replace", verbEdit, {fsLeft}, true, {"Current (Left)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTestFindFrame& bar = NewBar(c.Verb);
    bar.Enable(fsLeft, false, c.Editable, true);
    bar.ShowNew(c.Replace);
    ASSERT_EQ(bar.ReplaceMode(), c.Replace);
    EXPECT_EQ(Entries(*bar.SidesEdit), c.Entries);
  }
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.Enable(fsLeft, false, {fsLeft, fsRight}, false);
  bar.ShowNew(false);
  bar.SetFindSides(ffsRight);
  bar.Enable(fsLeft, false, {fsRight}, false);  // the list is rebuilt, Right kept
  EXPECT_EQ(bar.GetFindSides(), ffsRight);
  bar.SetFindSides(ffsBoth);
  bar.SetReplace(true, false);  // Both is gone: the first entry
  EXPECT_EQ(Entries(*bar.SidesEdit), std::vector<std::string>{"Right"});
  EXPECT_EQ(bar.GetFindSides(), ffsRight);
  // Right is now both current and editable, yet in replace mode the sole entry stays "Right". Back
  // in find mode the list starts with the current side again, and its caption names the new one.
  bar.Enable(fsRight, false, {fsRight}, false);
  EXPECT_EQ(bar.SidesEdit->Text(), "Right");
  bar.SetReplace(false, false);
  EXPECT_EQ(bar.SidesEdit->Items().Strings(0), "Current (Right)");
}

// Which rows and controls show in each mode, and the bar's height follows.
TEST_F(FrameFileFindTest, RowsShownPerMode)
{
  // SelectAll is what the view allows, SelectAllBtn whether the button then shows; it also needs
  // the show-more row to be open. Rows is the expected number of rows and the index into heights.
  struct TCase {
    const char* What;
    TSessionVerb Verb;
    bool Replace, Advanced, SelectAll;
    bool Image, ReplaceRow, SidesRow, SelectAllBtn;
    int Rows;
  };
  const TCase cases[] = {
      {"find", verbCompare, false, false, true, true, false, false, false, 1},
      {"replace", verbCompare, true, false, true, false, true, false, false, 2},
      {"find, more", verbCompare, false, true, true, false, false, true, true, 2},
      {"replace, more", verbCompare, true, true, false, false, true, true, false, 3},
      {"edit, more", verbEdit, false, true, true, false, false, false, true, 2},
  };
  // Indexed by row count, with 0 meaning not measured yet. The first case of a count sets the
  // height and later ones must match it: "replace" fills heights[2], then "find, more" and "edit,
  // more" are held to it. No pixel values are fixed, so fonts and styles may differ.
  int heights[4] = {};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTestFindFrame& bar = NewBar(c.Verb);
    bar.Enable(fsLeft, c.SelectAll, {fsLeft, fsRight}, false);
    bar.ShowNew(c.Replace);
    if (bar.AdvancedBtn->Checked() != c.Advanced) bar.AdvancedBtn->Click();
    EXPECT_EQ(bar.FindImage->Visible(), c.Image);
    EXPECT_EQ(bar.FindStrLbl->Visible(), !c.Image);
    EXPECT_EQ(bar.ReplaceStrEdit->Visible(), c.ReplaceRow);
    EXPECT_EQ(bar.ReplaceAllBtn->Visible(), c.ReplaceRow);
    EXPECT_EQ(bar.SidesEdit->Visible(), c.SidesRow);
    EXPECT_EQ(bar.SelectAllBtn->Visible(), c.SelectAllBtn);
    EXPECT_EQ(bar.AutoCloseEdit->Visible(), c.Advanced);
    if (heights[c.Rows] == 0) heights[c.Rows] = bar.Height();
    EXPECT_EQ(bar.Height(), heights[c.Rows]);
    EXPECT_EQ(Pane->Top(), bar.Top() + bar.Height()) << "the view's pane follows the bar";
    // Replace and Replace All, and Select All, end under Next.
    const int nextRight = bar.FindNextBtn->Left() + bar.FindNextBtn->Width();
    if (c.ReplaceRow) {
      EXPECT_EQ(bar.ReplaceAllBtn->Left() + bar.ReplaceAllBtn->Width(), nextRight);
    }
    if (c.SelectAllBtn) {
      EXPECT_EQ(bar.SelectAllBtn->Left() + bar.SelectAllBtn->Width(), nextRight);
    }
  }
  // The cases above cover one, two and three rows, so these entries have been filled by now.
  EXPECT_LT(heights[1], heights[2]);
  EXPECT_LT(heights[2], heights[3]);
}

TEST_F(FrameFileFindTest, WholeWordsOffWhileRegularExpressionIsOn)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.ShowNew(false);
  // Checked before regular expressions go on, so the test can tell a disabled button from one that
  // was also cleared.
  bar.WholeWordsBtn->SetChecked(true);
  bool handled = false;
  ASSERT_TRUE(bar.IsShortcut(bar.FindStrEdit, 'R', AltCtrl, handled));
  EXPECT_TRUE(bar.IsRegExpBtn->Checked());
  EXPECT_FALSE(bar.WholeWordsBtn->Enabled());
  EXPECT_TRUE(bar.WholeWordsBtn->Checked()) << "the option itself is kept";
  EXPECT_FALSE(bar.IsShortcut(bar.FindStrEdit, 'O', AltCtrl, handled)) << "a disabled button is not clicked";
  bar.IsRegExpBtn->Click();
  EXPECT_FALSE(bar.IsRegExpBtn->Checked());
  EXPECT_TRUE(bar.WholeWordsBtn->Enabled());
}

// A menu item replaces the selection and leaves the caret where typing goes on, which for brackets
// is inside them.
TEST_F(FrameFileFindTest, HelperMenusInsertAtTheCaret)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.Enable(fsLeft, false, {fsLeft, fsRight}, false);
  bar.ShowNew(true);
  struct TCase {
    TUiComboBox* Box;
    TUiPopupMenu* Menu;
    const char* Item;
    std::string Before;
    int SelStart, SelLength;
    std::string After;
    int Caret;
  };
  // In the second row the "b" of "abc" is selected and becomes "[^]", giving "a[^]c" with the
  // caret at 1 + 2 = 3, just before the closing bracket. "\\W" is two characters at run time, so
  // its caret ends at 2.
  const TCase cases[] = {
      {bar.FindStrEdit, bar.FindREPopup, "CharSetItem", "abc", 0, 3, "[]", 1},
      {bar.FindStrEdit, bar.FindREPopup, "NotCharSetItem", "abc", 1, 1, "a[^]c", 3},
      {bar.FindStrEdit, bar.FindREPopup, "TaggedItem", "ab", 2, 0, "ab()", 3},
      {bar.FindStrEdit, bar.FindREPopup, "OrItem", "ab", 1, 0, "a|b", 2},
      {bar.FindStrEdit, bar.FindREPopup, "NonAlphaItem", "", 0, 0, "\\W", 2},
      {bar.ReplaceStrEdit, bar.ReplaceREPopup, "Tagged9Item", "x", 1, 0, "x$9", 3},
      {bar.ReplaceStrEdit, bar.ReplaceREPopup, "FindStrItem", "xy", 0, 2, "$0", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    // Switched off for each case, so the check at the end proves that the menu item turned regular
    // expressions on.
    bar.IsRegExpBtn->SetChecked(false);
    c.Box->SetFocus();
    // Text first, then start, then length: new text would disturb a selection made earlier, and
    // the length counts from the start.
    c.Box->SetText2(c.Before);
    c.Box->SetSelStart(c.SelStart);
    c.Box->SetSelLength(c.SelLength);
    TMenuItem* item = nullptr;
    for (int i = 0; i < c.Menu->Items()->Count(); ++i)
      if (c.Menu->Items()->Items(i)->Name() == c.Item) item = c.Menu->Items()->Items(i);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(c.Box->Text(), c.After);
    EXPECT_EQ(c.Box->SelStart(), c.Caret);
    EXPECT_EQ(c.Box->SelLength(), 0);
    EXPECT_TRUE(bar.IsRegExpBtn->Checked());
  }
  EXPECT_EQ(bar.FindREPopup->Items()->Items(12)->Caption(), "Or (|)");
}

TEST_F(FrameFileFindTest, AnInvalidExpressionIsRefusedWithItsMessage)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.Enable(fsLeft, false, {fsLeft, fsRight}, false);
  bar.ShowNew(true);
  struct TCase {
    std::string Find, Replace;
    TUiButton* TFileFindFrame::*Button;
  };
  // An unclosed group, a range that runs backwards and a repeat count whose minimum exceeds its
  // maximum. Each goes through a different button, so the check is shown to apply to Next,
  // Previous and Replace alike.
  const TCase cases[] = {
      {"a(", "", &TFileFindFrame::FindNextBtn},
      {"[z-a]", "", &TFileFindFrame::FindPrevBtn},
      {"a{2,1}", "$1", &TFileFindFrame::ReplaceBtn},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Find);
    TVtFindDef def;
    def.FindStr = c.Find;
    def.IsRegExp = true;
    // The expected message comes from the validator itself, so the test does not depend on its
    // wording. The assertion below makes sure the expression really is refused, since an empty
    // result means valid.
    const std::string expected = TVtFind::ValidateEx(def, c.Replace);
    ASSERT_FALSE(expected.empty());
    bar.FindStrEdit->ChangeText(c.Find);
    bar.ReplaceStrEdit->ChangeText(c.Replace);
    bar.IsRegExpBtn->SetChecked(true);
    // The answer has to be registered before the click, as the click is what brings up the
    // message.
    TDvSessionAnswers answers;
    std::string shown;
    answers.AddDialog("", [&](QDialog& Dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
        shown = (box->text() + "\n\n" + box->informativeText()).toStdString();  // split at the blank line
      Dialog.done(QDialog::Accepted);
    });
    (bar.*c.Button)->Click();
    // The dialog may be answered after Click has returned, so events run until the handler has
    // filled shown.
    ASSERT_TRUE(DvTestRunUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, expected) << shown;
    EXPECT_TRUE(Requests.empty());
    EXPECT_TRUE(bar.Visible());
    EXPECT_EQ(State().FindItems().Count(), 0) << "nothing is applied";
  }
  // Mended, the search goes to the view.
  bar.FindStrEdit->ChangeText("(a)");
  // Regular expressions are still on from the last case, so "(a)" has to pass the same check that
  // refused the others.
  bar.FindNextBtn->Click();
  EXPECT_EQ(Requests, (std::vector<TRequest>{{true, true, false, false, false}}));
}

// Each button hands the view one request with its options, and the texts
// go into the histories.
TEST_F(FrameFileFindTest, EachButtonHandsOverOneRequest)
{
  struct TCase {
    const char* What;
    TUiButton* TFileFindFrame::*Button;
    bool AutoClose;
    TRequest Expected;
  };
  // FromBar is set in every row, as the requests come from the bar's own buttons. All and Replace
  // together are Replace All, while All alone is Select All. Prompt follows Close automatically,
  // and Next is false for Prev alone.
  const TCase cases[] = {
      {"Next", &TFileFindFrame::FindNextBtn, false, {true, true, false, false, false}},
      {"Prev", &TFileFindFrame::FindPrevBtn, false, {false, true, false, false, false}},
      {"Replace", &TFileFindFrame::ReplaceBtn, false, {true, true, false, true, false}},
      {"Replace All", &TFileFindFrame::ReplaceAllBtn, false, {true, true, true, true, false}},
      {"Select All", &TFileFindFrame::SelectAllBtn, false, {true, true, true, false, false}},
      {"Replace, closing", &TFileFindFrame::ReplaceBtn, true, {true, true, false, true, true}},
  };
  // Gives each case its own texts, so entry 0 of a history can only be the search just made, and
  // the count at the end equals the number of cases.
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTestFindFrame& bar = NewBar(verbCompare);
    bar.Enable(fsLeft, true, {fsLeft, fsRight}, false);
    bar.ShowNew(true);
    // The state carries the open row over from case to case, so the click is needed only if the
    // row is closed. Select All shows only while it is open.
    if (!bar.AdvancedBtn->Checked()) bar.AdvancedBtn->Click();
    bar.SetFindSides(ffsLeft);
    bar.AutoCloseEdit->SetChecked2(c.AutoClose);
    bar.FindStrEdit->ChangeText("find " + std::to_string(++n));
    bar.ReplaceStrEdit->ChangeText("with " + std::to_string(n));
    // Drops the previous case's request, so the comparison also proves that one click hands over
    // exactly one.
    Requests.clear();
    (bar.*c.Button)->Click();
    EXPECT_EQ(Requests, std::vector<TRequest>{c.Expected});
    EXPECT_EQ(bar.Visible(), !c.AutoClose);
    EXPECT_EQ(State().FindItems().Strings(0), "find " + std::to_string(n));
    EXPECT_EQ(State().ReplaceItems().Strings(0), "with " + std::to_string(n));
    EXPECT_EQ(State().Bools(TFileFindState::ipAll), c.Expected.All);
    EXPECT_EQ(State().Bools(TFileFindState::ipReplace), c.Expected.Replace);
    EXPECT_EQ(Entries(*bar.FindStrEdit).front(), "find " + std::to_string(n));
  }
  EXPECT_EQ(State().FindItems().Count(), n) << "the history keeps every search";
}

TEST_F(FrameFileFindTest, FindNextWithTheBarHidden)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.Enable(fsLeft, false, {fsLeft, fsRight}, false);
  // Nothing to search for: the bar opens instead.
  bar.Process(true);
  EXPECT_TRUE(bar.Visible());
  EXPECT_TRUE(Requests.empty());
  EXPECT_TRUE(bar.FindStrEdit->Focused());

  // An invalid stored search opens the bar too.
  bar.SetVisible(false);
  // Written to the state and not to the bar's button: a hidden bar runs from the stored options
  // and the secondary selection.
  State().SetBools(TFileFindState::ipIsRegExp, true);
  FileFindSetSecondarySelection("a(");
  bar.Process(false);
  EXPECT_TRUE(bar.Visible());
  EXPECT_TRUE(Requests.empty());

  // A valid one runs at once, the bar staying hidden.
  bar.SetVisible(false);
  FileFindSetSecondarySelection("needle");
  bar.Process(false);
  EXPECT_FALSE(bar.Visible());
  // FromBar is false here, which sets this request apart from one made with the Next button.
  EXPECT_EQ(Requests, (std::vector<TRequest>{{false, false, false, false, false}}));
  EXPECT_EQ(State().FindItems().Strings(0), "needle");

  // With Close automatically the stored request kind goes with it.
  Requests.clear();
  State().SetBools(TFileFindState::ipAutoClose, true);
  State().SetBools(TFileFindState::ipAll, true);
  bar.Process(true);
  // All comes from the stored flag set above and Prompt from Close automatically.
  EXPECT_EQ(Requests, (std::vector<TRequest>{{true, false, true, false, true}}));
}

TEST_F(FrameFileFindTest, AFailedSearchTurnsTheBoxRedUntilTheNextKeystroke)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.ShowNew(false);
  Type(*bar.FindStrEdit, "abc");
  bar.SetSuccess(false);
  // Read before the look is switched, since the palette changes with it. The comparison further
  // down is made after switching back.
  const QColor normal = QApplication::palette().color(QPalette::Base);
  EXPECT_EQ(FindBoxColor(bar), QColor(0xFF, 0xC4, 0xC4));
  LclTestSetDark(true);
  EXPECT_EQ(FindBoxColor(bar), QColor(0xFF, 0xC4, 0xC4)) << "kept in the dark look";
  // The look belongs to the whole application, so it must be restored for the comparison with
  // normal and for later tests.
  LclTestSetDark(false);
  EXPECT_EQ(Beeps, 1);
  EXPECT_TRUE(bar.Visible());
  EXPECT_FALSE(bar.Success());
  Type(*bar.FindStrEdit, "d");
  EXPECT_EQ(FindBoxColor(bar), normal);
  EXPECT_TRUE(bar.Success());

  // With Close automatically a failure closes the bar, without a beep.
  bar.AutoCloseEdit->SetChecked2(true);
  // The bar closes instead of turning red, and Beeps stays at the 1 from the first failure.
  bar.SetSuccess(false);
  EXPECT_FALSE(bar.Visible());
  EXPECT_EQ(Beeps, 1);
}

TEST_F(FrameFileFindTest, KeysTheBarTakes)
{
  TTestFindFrame& bar = NewBar(verbCompare);
  bar.Enable(fsLeft, true, {fsLeft, fsRight}, false);
  bar.ShowNew(false);
  bar.FindStrEdit->ChangeText("x");
  // Starts as true so that the check after the first IsShortcut call proves the bar clears it for
  // a key it does not take.
  bool handled = true;

  // Return clicks Next only while the focus is in the bar.
  Pane->SetFocus();
  EXPECT_FALSE(bar.IsShortcut(Pane, VK_RETURN, {}, handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(Requests.empty());
  bar.FindStrEdit->SetFocus();
  // Which button is the default depends on where the focus is, so the controls are updated
  // explicitly after the focus moves.
  bar.EnableControls();
  EXPECT_TRUE(bar.FindNextBtn->Default());
  EXPECT_TRUE(bar.IsShortcut(bar.FindStrEdit, VK_RETURN, {}, handled));
  EXPECT_EQ(Requests, (std::vector<TRequest>{{true, true, false, false, false}}));

  // In replace mode with Close automatically, Return replaces.
  Requests.clear();
  bar.SetReplace(true, false);
  bar.AutoCloseEdit->SetChecked2(true);
  bar.FindStrEdit->SetFocus();
  bar.EnableControls();
  EXPECT_TRUE(bar.ReplaceBtn->Default());
  EXPECT_FALSE(bar.FindNextBtn->Default());
  EXPECT_TRUE(bar.IsShortcut(bar.FindStrEdit, VK_RETURN, {}, handled));
  EXPECT_EQ(Requests, (std::vector<TRequest>{{true, true, false, true, true}}));
  // The replace request closed the bar. Close automatically goes off before the bar is shown
  // again, or the next request would close it once more.
  bar.AutoCloseEdit->SetChecked2(false);
  bar.SetVisible(true);

  // The option keys work from the bar's own controls only.
  EXPECT_FALSE(bar.IsShortcut(Pane, 'R', AltCtrl, handled));
  EXPECT_FALSE(bar.IsRegExpBtn->Checked());
  // Each button starts unchecked, so one key press must leave it checked. The same key with Ctrl
  // alone is tried right after and must be left to the view.
  const std::pair<std::uint16_t, TUiSpeedButton* TFileFindFrame::*> options[] = {
      {'R', &TFileFindFrame::IsRegExpBtn}, {'C', &TFileFindFrame::CaseSensitiveBtn}, {'P', &TFileFindFrame::WrapBtn}};
  for (const auto& [key, button] : options) {
    EXPECT_TRUE(bar.IsShortcut(bar.FindStrEdit, key, AltCtrl, handled)) << char(key);
    EXPECT_TRUE((bar.*button)->Checked()) << char(key);
    EXPECT_FALSE(bar.IsShortcut(bar.FindStrEdit, key, {ssCtrl}, handled)) << "Ctrl alone is the view's";
  }
  Requests.clear();
  EXPECT_TRUE(bar.IsShortcut(bar.ReplaceStrEdit, 'A', AltCtrl, handled));
  EXPECT_EQ(Requests, (std::vector<TRequest>{{true, true, true, true, false}})) << "Replace All in replace mode";

  // Escape closes the bar; with Shift it does not.
  bar.SetVisible(true);
  EXPECT_FALSE(bar.IsShortcut(bar.FindStrEdit, VK_ESCAPE, {ssShift}, handled));
  EXPECT_TRUE(bar.Visible());
  EXPECT_TRUE(bar.IsShortcut(bar.FindStrEdit, VK_ESCAPE, {}, handled));
  EXPECT_TRUE(handled);
  EXPECT_FALSE(bar.Visible());
  EXPECT_EQ(Pane->Top(), 0) << "the view's pane takes the bar's place";
  EXPECT_FALSE(bar.IsShortcut(bar.FindStrEdit, 'R', AltCtrl, handled)) << "a hidden bar takes no keys";
}

// What is typed in one bar opens the next; the system clipboard and the
// primary selection keep their own texts.
TEST_F(FrameFileFindTest, TheFindTextIsKeptApartFromTheClipboard)
{
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setText("on the clipboard");
  // Not every platform has a primary selection; Qt reports that through supportsSelection, so the
  // same condition guards the check at the end.
  if (clipboard->supportsSelection()) clipboard->setText("selected", QClipboard::Selection);
  TTestFindFrame& first = NewBar(verbCompare);
  first.ShowNew(false);
  // Empty although both system texts are set, so neither of them is used to fill the box.
  EXPECT_EQ(first.FindStrEdit->Text(), "");
  Type(*first.FindStrEdit, "needle");
  // A bar of another view kind, which shows that the find text is shared between kinds and not
  // kept per bar.
  TTestFindFrame& second = NewBar(verbMerge);
  second.ShowNew(false);
  EXPECT_EQ(second.FindStrEdit->Text(), "needle");
  EXPECT_EQ(clipboard->text().toStdString(), "on the clipboard");
  if (clipboard->supportsSelection()) {
    EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(), "selected");
  }
}

TEST_F(FrameFileFindTest, ScreenshotsOfTheBar)
{
  struct TCase {
    const char* Name;
    bool Replace, Advanced;
  };
  for (const TCase& c : {TCase{"FileFindBar", false, false}, TCase{"FileFindReplaceBar", true, false},
                         TCase{"FileFindReplaceBarMore", true, true}}) {
    TTestFindFrame& bar = NewBar(verbCompare);
    bar.Enable(fsLeft, true, {fsLeft, fsRight}, false);
    bar.ShowNew(c.Replace);
    if (bar.AdvancedBtn->Checked() != c.Advanced) bar.AdvancedBtn->Click();
    bar.FindStrEdit->ChangeText("needle");
    bar.ReplaceStrEdit->ChangeText("pin");
    bar.CaseSensitiveBtn->SetChecked(true);
    // Comes after the texts are set, because an edit takes the red away again. The third picture
    // thus shows the failed look together with all three rows.
    if (c.Advanced) bar.SetSuccess(false);
    // Lets pending layout and painting finish before the picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(LclTestShot(*bar.Widget(), c.Name).empty());
  }
}

}  // namespace
