/*
 * Drives edit, memo, combo box and list box controls through their own members and through
 * simulated Qt input, then compares each control with the Qt widget behind it. Event handlers
 * bound to a shared recorder append strings to its log, and taking the log empties it, so an
 * expectation covers just the events since the last take. The table-driven event tests run all
 * rows on one control, where a row starts from the state its predecessor left, so the row order
 * matters. The owner-draw tests log the draw calls instead and force a paint before they look at
 * them.
 */
#include "LclGraphics.h"
#include "LclInput.h"
#include "LclItemDelegate.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace LclStdCtrlsTests {
using TLog = std::vector<std::string>;

// Records the events of the controls under test.
struct TRecorder {
  // Entries stand in the order the events fired and pile up until Take empties the log.
  TLog Log;
  // The text is read while the event runs, so an entry also proves that the control already held
  // its new text when it fired.
  void Change(void* Sender) { Log.push_back("change " + static_cast<TControl*>(Sender)->Text()); }
  void Select(void* Sender) { Log.push_back("select " + static_cast<TControl*>(Sender)->Text()); }
  void Click(void* Sender)
  {
    // The cast is unchecked, so this handler may be bound to list boxes only. The index logged is
    // the one current during the event.
    Log.push_back("click " + std::to_string(static_cast<TCustomListBox*>(Sender)->ItemIndex()));
  }
  void DblClick(void* Sender)
  {
    Log.push_back("dblclick " + std::to_string(static_cast<TCustomListBox*>(Sender)->ItemIndex()));
  }
  void DropDown(void*) { Log.push_back("dropdown"); }
  void CloseUp(void*) { Log.push_back("closeup"); }
  // Returns the old entries and leaves an empty log in one step, so no event is counted for two
  // steps.
  TLog Take() { return std::exchange(Log, {}); }
};

// GoogleTest builds a new fixture object for each test, so the recorder starts empty every time.
class LclStdCtrls : public TLclWindowTest {
protected:
  LclStdCtrls() : TLclWindowTest(320, 240) {}
  void Focus(TWinControl& Control)
  {
    Control.SetFocus();
    // A failed ASSERT leaves only this helper: the calling test records the failure and carries
    // on.
    ASSERT_TRUE(Control.Focused());
  }
  void Type(const std::string& Keys)
  {
    // The keys go to the native window, and Qt passes them on to whichever widget has the focus,
    // so the control under test must be focused first.
    for (char k : Keys) QTest::keyClick(Window->Handle()->windowHandle(), k);
  }

  TRecorder R;
};

// ---------------------------------------------------------------------------
// Edit

TEST_F(LclStdCtrls, EditMembersAndTheirEvents)
{
  auto* edit = Make<TEdit>(10, 10, 200, 24);
  edit->OnChange = VtMethod<&TRecorder::Change>(&R);
  Focus(*edit);
  auto* qt = static_cast<QLineEdit*>(edit->Handle());
  // Events is the complete log a step must produce, so an empty list demands silence. Text is
  // checked on the control and on the Qt widget.
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {"typing fires per keystroke", [&] { Type("abc"); }, {"change a", "change ab", "change abc"}, "abc"},
      {"the same text set by code fires nothing", [&] { edit->SetText("abc"); }, {}, "abc"},
      {"another text set by code fires once", [&] { edit->SetText("hello"); }, {"change hello"}, "hello"},
      {"a selection set fires nothing",
       [&] {
         // Selects "ell" in "hello". The next row replaces it and leaves "hAo" with the caret at
         // 2, so the backspace after that removes the A and leaves "ho".
         edit->SetSelStart(1);
         edit->SetSelLength(3);
       },
       {},
       "hello"},
      {"SelText replaces the selection once", [&] { edit->SetSelText("A"); }, {"change hAo"}, "hAo"},
      {"backspace fires once", [&] { Key(Qt::Key_Backspace); }, {"change ho"}, "ho"},
      {"read-only takes no keys",
       [&] {
         edit->SetReadOnly(true);
         Type("x");
         // Writable again, or the typing in the next row would produce nothing.
         edit->SetReadOnly(false);
       },
       {},
       "ho"},
      {"MaxLength stops typing",
       [&] {
         // The text is "ho" with the caret at its end: x fills the third place and fires, y finds
         // no room and fires nothing.
         edit->SetMaxLength(3);
         edit->SetSelStart(2);
         Type("xy");
         edit->SetMaxLength(0);
       },
       {"change hox"},
       "hox"},
      {"Clear fires once", [&] { edit->Clear(); }, {"change "}, ""},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(R.Take(), c.Events) << c.Name;
    EXPECT_EQ(edit->Text(), c.Text) << c.Name;
    EXPECT_EQ(qt->text().toStdString(), c.Text) << c.Name;
  }
  edit->SetText("abcd");
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), "bc");
  EXPECT_EQ(qt->selectedText().toStdString(), "bc");
  edit->SetSelText("X");
  EXPECT_EQ(edit->Text(), "aXd");
  // The caret lands behind the inserted text: start 1 plus one character gives 2, with nothing
  // selected.
  EXPECT_EQ(edit->SelStart(), 2);
  EXPECT_EQ(edit->SelLength(), 0);

  // Password character and echo mode are two views of one setting: a character switches the mode
  // to emPassword, and going back to emNormal resets the character to 0.
  edit->SetPasswordChar('*');
  EXPECT_EQ(edit->EchoMode(), emPassword);
  EXPECT_EQ(qt->echoMode(), QLineEdit::Password);
  edit->SetEchoMode(emNormal);
  EXPECT_EQ(edit->PasswordChar(), 0);
  edit->SetTextHint("Search");
  EXPECT_EQ(qt->placeholderText().toStdString(), "Search");
  edit->SetAlignment(taRightJustify);
  // The Qt value combines horizontal and vertical flags, so one bit is tested instead of the whole
  // value.
  EXPECT_TRUE(qt->alignment() & Qt::AlignRight);
}

TEST_F(LclStdCtrls, EditStateWaitsForTheWidget)
{
  // The window is passed to the constructor only. The parent follows later, and until then there
  // is no widget, so the control itself has to hold text, hint, read-only state and selection.
  auto* edit = new TEdit(Window.get());
  edit->OnChange = VtMethod<&TRecorder::Change>(&R);
  edit->SetText("before");
  edit->SetTextHint("hint");
  edit->SetReadOnly(true);
  edit->SetSelStart(2);
  edit->SetSelLength(3);
  // Worked out without a widget: offset 2 and length 3 in "before" cover "for". The same selection
  // must show up in the widget once it exists.
  EXPECT_EQ(edit->SelText(), "for");
  EXPECT_EQ(R.Take(), TLog({"change before"}));
  EXPECT_FALSE(edit->HandleAllocated());
  edit->SetParent(Window.get());
  auto* qt = static_cast<QLineEdit*>(edit->Handle());
  EXPECT_EQ(qt->text().toStdString(), "before");
  EXPECT_EQ(qt->placeholderText().toStdString(), "hint");
  EXPECT_TRUE(qt->isReadOnly());
  EXPECT_EQ(qt->selectedText().toStdString(), "for");
  EXPECT_TRUE(R.Take().empty());  // the widget got the text silently
}

// ---------------------------------------------------------------------------
// Memo

TEST_F(LclStdCtrls, MemoLinesTextAndEvents)
{
  auto* memo = Make<TMemo>(10, 10, 200, 100);
  memo->OnChange = VtMethod<&TRecorder::Change>(&R);
  auto* qt = static_cast<QPlainTextEdit*>(memo->Handle());
  memo->Lines().Add("one");
  memo->Lines().Add("two");
  EXPECT_EQ(R.Take(), TLog({"change one", "change one\ntwo"}));
  EXPECT_EQ(memo->Text(), "one\ntwo");
  EXPECT_EQ(qt->toPlainText().toStdString(), "one\ntwo");
  // Lines().Text() ends every line with a line feed, the last one included, while Text() has them
  // only between lines.
  EXPECT_EQ(memo->Lines().Text(), "one\ntwo\n");
  // CR LF, a lone CR and a lone LF each end a line. The final LF closes "c" and does not open a
  // fourth, empty line.
  memo->Lines().SetText("a\r\nb\rc\n");  // one change
  EXPECT_EQ(R.Take(), TLog({"change a\nb\nc"}));
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_EQ(memo->Lines().Strings(2), "c");
  // Deleting index 1 takes out "b", so two lines remain and index 5 below is out of range.
  memo->Lines().Delete(1);
  memo->Lines().SetStrings(0, "A");
  EXPECT_EQ(memo->Text(), "A\nc");
  EXPECT_THROW(memo->Lines().Delete(5), EListError);
  // Drops the events of the two line edits above, so the next check sees the typing alone.
  R.Take();

  Focus(*memo);
  // The offset counts through the whole text: 1 is behind the "A" and before its line feed, so the
  // x joins the first line.
  memo->SetSelStart(1);
  Type("x");
  EXPECT_EQ(R.Take(), TLog({"change Ax\nc"}));
  Key(Qt::Key_Return);  // WantReturns
  // The caret stood at the end of "Ax", so the break adds an empty line before "c" and the count
  // goes from 2 to 3.
  EXPECT_EQ(memo->Lines().Count(), 3);
  R.Take();
  memo->SetWantReturns(false);
  Key(Qt::Key_Return);
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_TRUE(R.Take().empty());

  // Tab moves the focus unless WantTabs.
  auto* other = Make<TEdit>(10, 150, 100, 24);
  // The edit has to exist before this key, as the memo needs another control to hand the focus to.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(other->Focused());
  Focus(*memo);
  memo->SetWantTabs(true);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(memo->Focused());
  EXPECT_NE(memo->Text().find('\t'), std::string::npos);

  memo->SelectAll();
  // The byte count can serve as the expected length because the text is plain ASCII, one byte per
  // character.
  EXPECT_EQ(memo->SelLength(), static_cast<int>(memo->Text().size()));
  memo->SetWordWrap(false);
  EXPECT_EQ(qt->lineWrapMode(), QPlainTextEdit::NoWrap);
  // One setting fixes both bars: the vertical one is shown permanently and the horizontal one
  // never, even though wrapping is now off.
  memo->SetScrollBars(ssVertical);
  EXPECT_EQ(qt->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(qt->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------------------
// Combo box

TEST_F(LclStdCtrls, ComboBoxMembersAndTheirEvents)
{
  auto* combo = Make<TComboBox>(10, 10, 150, 24);
  combo->SetStyle(csDropDownList);
  combo->OnChange = VtMethod<&TRecorder::Change>(&R);
  combo->OnSelect = VtMethod<&TRecorder::Select>(&R);
  combo->OnDropDown = VtMethod<&TRecorder::DropDown>(&R);
  combo->OnCloseUp = VtMethod<&TRecorder::CloseUp>(&R);
  for (const char* s : {"red", "green", "blue"}) combo->Items().Add(s);
  auto* qt = static_cast<QComboBox*>(combo->Handle());
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(qt->currentIndex(), -1);  // filling the list selects nothing
  Focus(*combo);
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    int Index;
  };
  // A change made by code fires OnChange alone, while a pick by the user fires OnChange and then
  // OnSelect. Opening and closing the list is reported in both cases.
  const std::vector<TCase> cases = {
      {"ItemIndex by code: the text changes, no select", [&] { combo->SetItemIndex(1); }, {"change green"}, 1},
      {"the same ItemIndex fires nothing", [&] { combo->SetItemIndex(1); }, {}, 1},
      {"Down picks the next item", [&] { Key(Qt::Key_Down); }, {"change blue", "select blue"}, 2},
      {"Text by code picks its item", [&] { combo->SetText("red"); }, {"change red"}, 0},
      {"the list opens and closes",
       [&] {
         combo->SetDroppedDown(true);
         EXPECT_TRUE(combo->DroppedDown());
         combo->SetDroppedDown(false);
       },
       {"dropdown", "closeup"},
       0},
      {"a pick from the open list",
       [&] {
         combo->SetDroppedDown(true);
         // The open list is a popup of its own, so the keys go to its view. The box stands on
         // "red" at index 0, so Down reaches "green" and Return takes it. The list reports its
         // closing before the change is reported.
         QAbstractItemView* view = qt->view();
         QTest::keyClick(view, Qt::Key_Down);
         QTest::keyClick(view, Qt::Key_Return);
       },
       {"dropdown", "closeup", "change green", "select green"},
       1},
      {"ItemIndex -1 clears the text", [&] { combo->SetItemIndex(-1); }, {"change "}, -1},
      {"deleting an item before the current one keeps it",
       [&] {
         // "blue" is at index 2, and removing "red" moves it to 1. The text stays "blue", so the
         // one event comes from setting the index and the deletion adds none.
         combo->SetItemIndex(2);
         combo->Items().Delete(0);
       },
       {"change blue"},
       1},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(R.Take(), c.Events) << c.Name;
    EXPECT_EQ(combo->ItemIndex(), c.Index) << c.Name;
    EXPECT_EQ(qt->currentIndex(), c.Index) << c.Name;
  }
  // Two items are left, so 2 is the first index past the end. -1 means no item and is accepted, -2
  // is not. The failed calls must leave index 1 in place.
  EXPECT_THROW(combo->SetItemIndex(2), EListError);
  EXPECT_THROW(combo->SetItemIndex(-2), EListError);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_TRUE(combo->ReadOnly());
}

TEST_F(LclStdCtrls, EditableComboBoxTyping)
{
  auto* combo = Make<TComboBox>(10, 10, 150, 24);
  combo->OnChange = VtMethod<&TRecorder::Change>(&R);
  combo->OnSelect = VtMethod<&TRecorder::Select>(&R);
  // With completion on, the box could add the rest of a matching item while keys arrive, and the
  // log would hold more than the typed text.
  combo->SetAutoComplete(false);
  combo->Items().SetCommaText("ab,abc");
  Focus(*combo);
  Type("ab");
  EXPECT_EQ(R.Take(), TLog({"change a", "change ab"}));
  EXPECT_EQ(combo->ItemIndex(), 0);  // the typed text is an item
  Type("x");
  // "abx" matches no item, so the index falls back to -1 although "ab" had matched a moment ago.
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetSelStart(0);
  combo->SetSelLength(2);
  EXPECT_EQ(combo->SelText(), "ab");
  // Replaces the "ab" of "abx", which leaves "zx" and fires a single change.
  combo->SetSelText("z");
  EXPECT_EQ(combo->Text(), "zx");
  EXPECT_EQ(R.Take(), TLog({"change abx", "change zx"}));
  combo->SetSorted(true);
  // With sorting on, the new item goes to its place in the order and not to the end, so "aa" comes
  // before "ab".
  combo->Items().Add("aa");
  EXPECT_EQ(combo->Items().CommaText(), "aa,ab,abc");
}

// The colour shows where the typing fields and lists paint, and leaves with
// clDefault.
TEST_F(LclStdCtrls, ColorIsTheTypingFieldsBackground)
{
  const struct {
    const char* Name;
    std::function<TWinControl*()> Make;
  } cases[] = {
      {"edit", [this] { return Make<TEdit>(10, 10, 120, 24); }},
      {"memo", [this] { return Make<TMemo>(10, 40, 120, 60); }},
      {"editable combo", [this] { return Make<TComboBox>(10, 110, 120, 24); }},
      {"list box", [this] { return Make<TListBox>(10, 140, 120, 60); }},
  };
  // Renders the widget and reads its centre pixel. The controls are empty, so no text or row
  // covers the background there.
  const auto middle = [](TWinControl& C) {
    QWidget* w = C.Widget();
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWinControl* control = c.Make();
    control->SetColor(clYellow);
    EXPECT_EQ(middle(*control), QColor(Qt::yellow));
    control->SetColor(clDefault);
    // The reference is the application palette, so this also shows that no yellow is left behind
    // in the widget.
    EXPECT_EQ(middle(*control), QApplication::palette().color(QPalette::Active, QPalette::Base));
  }
}

// ---------------------------------------------------------------------------
// List box

TEST_F(LclStdCtrls, ListBoxMembersAndTheirEvents)
{
  auto* list = Make<TListBox>(10, 10, 150, 120);
  list->OnClick = VtMethod<&TRecorder::Click>(&R);
  // Twenty rows do not fit into a height of 120 pixels, which gives the TopIndex checks below
  // something to scroll.
  for (int i = 0; i < 20; ++i) list->Items().Add("item " + std::to_string(i));
  auto* qt = static_cast<QListWidget*>(list->Handle());
  Focus(*list);
  // The click goes to the viewport, as the rows and the rectangles from ItemRect are measured
  // there. The small offset from the corner keeps the point inside the row.
  const auto clickRow = [&](int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    const TRect r = list->ItemRect(Row);
    QTest::mouseClick(qt->viewport(), Qt::LeftButton, Modifiers, QPoint(r.Left + 5, r.Top + 3));
  };
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    int Index;
  };
  // The current row moves 1, 3, 4, 2 through the first four steps. Deleting row 0 then shifts it
  // from 2 to 1 without a click, since the same item stays current. In single selection,
  // SetSelected moves the current row as well.
  const std::vector<TCase> cases = {
      {"ItemIndex by code fires no click", [&] { list->SetItemIndex(1); }, {}, 1},
      {"a click on another row", [&] { clickRow(3); }, {"click 3"}, 3},
      {"Down moves the current item", [&] { Key(Qt::Key_Down); }, {"click 4"}, 4},
      {"Selected by code fires nothing", [&] { list->SetSelected(2, true); }, {}, 2},
      {"deleting an item before the current one", [&] { list->Items().Delete(0); }, {}, 1},
      {"ItemIndex -1", [&] { list->SetItemIndex(-1); }, {}, -1},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(R.Take(), c.Events) << c.Name;
    EXPECT_EQ(list->ItemIndex(), c.Index) << c.Name;
    EXPECT_EQ(qt->currentRow(), c.Index) << c.Name;
  }
  // Index -1 has to clear the selection too, not just the current row.
  EXPECT_FALSE(list->Selected(1));
  EXPECT_EQ(qt->selectedItems().size(), 0);

  // A double click on a row: its click, then the double click.
  list->OnDblClick = VtMethod<&TRecorder::DblClick>(&R);
  clickRow(5);
  EXPECT_EQ(R.Take(), TLog({"click 5"}));
  const TRect r5 = list->ItemRect(5);
  QTest::mouseDClick(qt->viewport(), Qt::LeftButton, {}, QPoint(r5.Left + 5, r5.Top + 3));
  EXPECT_EQ(R.Take(), TLog({"dblclick 5"}));
  list->SetItemIndex(-1);

  // Out of range: the list error, or the clamp for TopIndex.
  EXPECT_THROW(list->SetItemIndex(19), EListError);
  EXPECT_THROW(list->SetItemIndex(-2), EListError);
  EXPECT_THROW(list->Selected(19), EListError);
  // Here -1 is an error, whereas SetItemIndex takes it as no row.
  EXPECT_THROW(list->SetSelected(-1, true), EListError);
  EXPECT_THROW(list->Items().Strings(19), EListError);
  list->SetTopIndex(100);
  // The highest top row depends on the row height of the style, so a lower bound is checked and
  // not an exact number.
  EXPECT_GT(list->TopIndex(), 10);
  list->SetTopIndex(-5);
  EXPECT_EQ(list->TopIndex(), 0);

  EXPECT_EQ(list->ItemAtPos({5, list->ItemRect(2).Top + 2}, true), 2);
  EXPECT_EQ(list->Count(), 19);

  // Multiple selection with Ctrl-click.
  list->SetMultiSelect(true);
  clickRow(1);
  clickRow(3, Qt::ControlModifier);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_TRUE(list->Selected(3));
  // With multiple selection on, this adds to rows 1 and 3 and replaces nothing, so the count
  // becomes 3.
  list->SetSelected(5, true);
  EXPECT_TRUE(qt->item(5)->isSelected());
  EXPECT_EQ(list->SelCount(), 3);
  list->Clear();
  EXPECT_EQ(qt->count(), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
}

// ---------------------------------------------------------------------------
// Owner drawing

struct TDrawLog {
  struct TCall {
    int Index;
    TRect Rect;
    TOwnerDrawState State;
  };
  // Calls in paint order. A row that is painted twice appears twice.
  std::vector<TCall> Calls;
  // Not owned. Attach sets it and Draw uses it without a check, so Attach must come before the
  // first draw.
  TCanvas* Canvas = nullptr;
  // A separate copy of the item texts, indexed by row in Draw. A test that deletes items from the
  // control must remove them here as well.
  std::vector<std::string> Names;
  // Optional hook that gets the row's index at the end of each draw, which lets a test change the
  // control in the middle of a paint.
  std::function<void(int)> During;
  // Draws on Control's canvas, which gets the items Items.
  template <typename TOwnerDrawn>
  void Attach(TOwnerDrawn& Control, std::vector<std::string> Items)
  {
    Canvas = &Control.Canvas();
    Names = std::move(Items);
    for (const std::string& s : Names) Control.Items().Add(s);
  }
  void Draw(void* Sender, int Index, TRect Rect, TOwnerDrawState State)
  {
    Calls.push_back({Index, Rect, State});
    Canvas->Brush().SetColor(State.Contains(odSelected) ? clNavy : (Index % 2 ? TColor(0xF0FBFF) : TColor(0xC0DCC0)));
    Canvas->FillRect(Rect);
    Canvas->Font().SetColor(State.Contains(odSelected) ? clWhite : clMaroon);
    // A negative index means there is no item, and it must not reach Names.
    const std::string text = Index >= 0 ? Names[Index] : "(none)";
    Canvas->TextOut(Rect.Left + 4, Rect.Top + 1, (State.Contains(odComboBoxEdit) ? "edit: " : "") + text);
    // Runs last, when the row's text has already been read from Names, so the hook may alter that
    // list.
    if (During) During(Index);
    (void)Sender;
  }
  const TCall* Find(int Index) const
  {
    // Returns the earliest call for the index. The pointer goes stale as soon as Calls grows or is
    // cleared.
    for (const TCall& c : Calls)
      if (c.Index == Index) return &c;
    return nullptr;
  }
};

TEST_F(LclStdCtrls, OwnerDrawnListBoxGetsEachVisibleItem)
{
  auto* list = Make<TListBox>(10, 10, 160, 110);
  TDrawLog draw;
  draw.Attach(*list, {"apple", "pear", "plum", "fig", "kiwi", "lime", "date", "sloe"});
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(20);
  list->OnDrawItem = VtMethod<&TDrawLog::Draw>(&draw);
  list->SetItemIndex(2);
  // odFocused is expected on the selected row below, so the list needs the focus before it paints.
  Focus(*list);
  QWidget* viewport = static_cast<QListWidget*>(list->Handle())->viewport();
  // repaint paints before it returns, so the log is filled when the loop reads it.
  viewport->repaint();
  // 110 pixels less the frame show five rows of 20 and part of a sixth.
  for (int i = 0; i < 6; ++i) {
    const TDrawLog::TCall* c = draw.Find(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->Rect, list->ItemRect(i)) << i;
    EXPECT_EQ(c->Rect.Height(), 20) << i;
    EXPECT_EQ(c->State.Contains(odSelected), i == 2) << i;
    EXPECT_EQ(c->State.Contains(odFocused), i == 2) << i;
    EXPECT_FALSE(c->State.Contains(odComboBoxEdit));
  }
  // Row 7 would start at 7 * 20 = 140, below the 110 pixel high control, so it must not be drawn.
  EXPECT_EQ(draw.Find(7), nullptr);
  LclTestShot(*Window->Handle(), "listbox-ownerdrawn");
}

TEST_F(LclStdCtrls, OwnerDrawnComboBoxDrawsItsEditPartAndList)
{
  auto* combo = Make<TComboBox>(10, 10, 160, 26);
  TDrawLog draw;
  draw.Attach(*combo, {"north", "east", "south", "west"});
  combo->SetStyle(csOwnerDrawFixed);
  combo->SetItemHeight(22);
  combo->OnDrawItem = VtMethod<&TDrawLog::Draw>(&draw);
  combo->SetItemIndex(1);
  auto* qt = static_cast<QComboBox*>(combo->Handle());
  EXPECT_FALSE(qt->isEditable());
  qt->repaint();
  ASSERT_FALSE(draw.Calls.empty());
  // The last call is the newest state of the closed box, whatever earlier paints have logged.
  EXPECT_EQ(draw.Calls.back().Index, 1);
  EXPECT_TRUE(draw.Calls.back().State.Contains(odComboBoxEdit));
  LclTestShot(*Window->Handle(), "combobox-ownerdrawn");

  // Find returns the first match, so the edit part's call for index 1 would otherwise be taken for
  // the list's row 1.
  draw.Calls.clear();
  combo->SetDroppedDown(true);
  QAbstractItemView* view = qt->view();
  view->viewport()->grab();  // a popup is not exposed offscreen: render it
  for (int i = 0; i < 4; ++i) {
    const TDrawLog::TCall* c = draw.Find(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_FALSE(c->State.Contains(odComboBoxEdit));
    EXPECT_EQ(c->Rect.Height(), 22) << i;
    EXPECT_EQ(c->State.Contains(odSelected), i == 1) << i;
  }
  LclTestShot(*view->window(), "combobox-ownerdrawn-list");
  combo->SetDroppedDown(false);
}

// Qt would widen the list of a read-only box to its longest item: it keeps
// the box's width, or ItemWidth when that is wider.
TEST_F(LclStdCtrls, ComboBoxListIsItemWidthWide)
{
  // Width is the larger of the box's 160 and ItemWidth: 300 wins, 100 loses, and 0 leaves the
  // box's width.
  const struct {
    TComboBoxStyle Style;
    int ItemWidth;
    int Width;
  } cases[] = {{csDropDownList, 0, 160}, {csDropDownList, 300, 300}, {csDropDownList, 100, 160}, {csDropDown, 0, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Style) + " " + std::to_string(c.ItemWidth));
    auto* combo = Make<TComboBox>(10, 10, 160, 26);
    combo->SetStyle(c.Style);
    combo->Items().Add("short");
    // Far wider than any expected width, so a list that sized itself to its items would break the
    // upper bound.
    combo->Items().Add(std::string(150, 'W'));
    combo->SetItemWidth(c.ItemWidth);
    combo->SetDroppedDown(true);
    // Measured on the popup's window while the list is still open.
    const int width = static_cast<QComboBox*>(combo->Handle())->view()->window()->width();
    combo->SetDroppedDown(false);
    EXPECT_GE(width, c.Width);
    EXPECT_LE(width, c.Width + 4);  // the list's frame
    delete combo;
  }
}

TEST_F(LclStdCtrls, ItemFreedWhileItsRowPaints)
{
  auto* list = Make<TListBox>(10, 10, 160, 110);
  TDrawLog draw;
  draw.Attach(*list, {"a", "b", "c", "d"});
  list->SetStyle(lbOwnerDrawFixed);
  list->OnDrawItem = VtMethod<&TDrawLog::Draw>(&draw);
  bool deleted = false;
  draw.During = [&](int Index) {
    // Acts once, while row 1 is painted, so later draws of that row delete nothing more.
    if (Index != 1 || deleted) return;
    deleted = true;
    list->Items().Delete(1);  // the row being painted, and a later one
    list->Items().Delete(1);
    // Takes out "b" and "c" as the two deletions above did, since the second one found "c" moved
    // up to index 1. "a" and "d" remain, in step with the control.
    draw.Names.erase(draw.Names.begin() + 1, draw.Names.begin() + 3);
  };
  auto* qt = static_cast<QListWidget*>(list->Handle());
  qt->viewport()->repaint();
  EXPECT_TRUE(deleted);
  // The control's count is right at once, while the widget's rows are checked only after the
  // events have run.
  EXPECT_EQ(list->Count(), 2);
  QApplication::processEvents();  // the rows follow after the paint
  ASSERT_EQ(qt->count(), 2);
  EXPECT_EQ(qt->item(1)->text().toStdString(), "d");
  draw.Calls.clear();
  qt->viewport()->repaint();
  // The log was cleared, so this shows that the new paint covers the two remaining rows and no
  // third.
  EXPECT_NE(draw.Find(1), nullptr);
  EXPECT_EQ(draw.Find(2), nullptr);
}
}  // namespace LclStdCtrlsTests
