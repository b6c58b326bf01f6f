// Number fields filter keys by kind and mode and store only values their
// bounds accept; character fields hold one character; shortcut fields
// capture the keys pressed; search fields clear on Escape; spin fields keep
// their limits and follow the font.
#include "UiEdits.h"

#include "LclButtons.h"
#include "LclClasses.h"
#include "LclForms.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiUtils.h"
#include "VtBeep.h"
#include "VtCocoaVirtKeys.h"
#include "VtFormat.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <locale.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

class UiSpecialEditsTest : public TLclWindowTest {
protected:
  UiSpecialEditsTest() : TLclWindowTest(420, 260) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // Counts beeps in place of sounding them, so that a refused key can be asserted.
    VtSetBeepHook([this] { ++Beeps; });
  }
  // The hook from SetUp holds this fixture's address and has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { VtSetBeepHook([] { QApplication::beep(); }); }

  // Types Keys into Field: "\r" is Return, "\x01" Home, "\x05" End, "\x06" Right.
  static void Type(TWinControl& Field, const std::string& Keys)
  {
    // Sends one key per char, so a character of several bytes cannot be typed this way.
    for (char c : Keys) {
      if (c == '\r') QTest::keyClick(Field.Handle(), Qt::Key_Return);
      else if (c == '\x01') QTest::keyClick(Field.Handle(), Qt::Key_Home);
      else if (c == '\x05') QTest::keyClick(Field.Handle(), Qt::Key_End);
      else if (c == '\x06') QTest::keyClick(Field.Handle(), Qt::Key_Right);
      else QTest::keyClick(Field.Handle(), c);
    }
  }

public:
  // Public because the tests are classes derived from this one, and C++ does not let a derived
  // class form &UiSpecialEditsTest::Count from a protected member.
  void Count(void* /*Sender*/) { ++Fired; }
  int Fired = 0;
  int Beeps = 0;
};

// A second counter for tests that watch two events at once and must tell them apart.
struct TCounter {
  void Count(void* /*Sender*/) { ++N; }
  int N = 0;
};

// Brings the four kinds to one type so that the case tables need a single value column. The getter
// has to match the kind of the field.
double ValueOf(const TUiNumEdit& E)
{
  switch (E.Kind()) {
    case numInt: return E.IntValue();
    case numUInt: return E.UIntValue();
    case numFloat: return E.FloatValue();
    // A double holds whole numbers exactly up to 2^53, so larger values are rounded. The expected
    // value in the table goes through the same conversion and still compares equal.
    case numInt64: return static_cast<double>(E.Int64Value());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Number field

struct TKeyCase {
  const char* Name;
  TUiNumKind Kind;
  TUiNumMode Mode;
  // Applied before typing. A bound above 0 also lifts the initial value: with 1, the value is 1
  // before the first key and stays so when "0" is typed.
  int MinIntValue;
  std::string Keys;  // typed over the whole (selected) text
  std::string Text;
  double Value;
  int Beeps;
  // Counts the keys that stored a different value, not the keys accepted. "1.5e-3" fires three
  // times, for 1, 1.5 and 0.0015; the separator, "e" and "-" leave the value alone.
  int Fired;
};

TEST_F(UiSpecialEditsTest, NumberFieldsFilterKeysByKindAndMode)
{
  // Taken from the settings in force, so that the float cases hold under locales with a decimal
  // comma.
  const std::string sep = DefaultFormatSettings().DecimalSeparator;
  ASSERT_EQ(sep.size(), 1u) << "the float case types the decimal separator as one key";
  // In the key strings "\x06" "5" is split in two because a hex escape would otherwise swallow the
  // following digit. The value column may differ from the text: "-9" with a minimum of -5 stays
  // visible while the value remains 0. Column letters count in base 26 from A = 1, so "AA" is 26 +
  // 1 = 27.
  const std::vector<TKeyCase> cases = {
      {"float: digits, separator, exponent and its sign", numFloat, modeDec, 0, "1" + sep + "5e-3",
       "1" + sep + "5e-3", 0.0015, 0, 3},
      {"float: no leading minus", numFloat, modeDec, 0, "-", "0", 0, 1, 0},
      {"float: one separator, one exponent", numFloat, modeDec, 0, "2" + sep + "5" + sep + "ee", "2" + sep + "5e",
       2.5, 2, 2},
      {"float: no digit between the exponent and its sign", numFloat, modeDec, 0, "1e-\x01\x06\x06" "5", "1e-", 1,
       1, 1},
      {"column letters", numInt, modeAlpha, 0, "AA", "AA", 27, 0, 2},
      {"column letters refuse digits", numInt, modeAlpha, 0, "B1", "B", 2, 1, 1},
      {"hexadecimal unsigned", numUInt, modeHex, 0, "FFFFFFFF", "FFFFFFFF", 4294967295.0, 0, 8},
      {"hexadecimal refuses other letters", numInt, modeHex, 0, "fG", "f", 15, 1, 1},
      {"minus at the start when negatives are allowed", numInt, modeDec, -5, "-3", "-3", -3, 0, 1},
      {"minus only at the start, once", numInt, modeDec, -5, "-3\x01-\x05-", "-3", -3, 2, 1},
      {"no digit before the minus", numInt, modeDec, -5, "-\x01" "4", "-", 0, 1, 0},
      {"a typed value out of bounds is not stored", numInt, modeDec, -5, "-9", "-9", 0, 0, 0},
      {"no minus without negatives", numInt, modeDec, 0, "-12", "12", 12, 1, 2},
      {"Return beeps and is dropped", numInt, modeDec, 0, "7\r", "7", 7, 1, 1},
      {"below MinIntValue changes nothing", numInt, modeDec, 1, "0", "0", 1, 0, 0},
      {"unsigned decimal", numUInt, modeDec, 0, "x4294967295", "4294967295", 4294967295.0, 1, 10},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* edit = Make<TUiNumEdit>(10, 10, 200, 24);
    edit->SetKind(c.Kind);
    edit->SetMode(c.Mode);
    edit->SetMinIntValue(c.MinIntValue);
    // Attached after the setup, so that the changes made by SetKind, SetMode and SetMinIntValue
    // are not counted.
    edit->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
    edit->SetFocus();
    // The first accepted key replaces the initial "0". A refused key leaves both text and
    // selection: "-12" without negatives drops the minus, and "1" then still overwrites the whole
    // text.
    edit->SelectAll();
    Fired = 0;
    Beeps = 0;
    Type(*edit, c.Keys);
    EXPECT_EQ(edit->Text(), c.Text);
    EXPECT_DOUBLE_EQ(ValueOf(*edit), c.Value);
    EXPECT_EQ(Beeps, c.Beeps);
    EXPECT_EQ(Fired, c.Fired);
    // The next case makes its field at the same place, and it has to start from the initial state.
    delete edit;
  }
}

// A character of more than one byte passes the same filter.
TEST_F(UiSpecialEditsTest, NumberFieldsRefuseOtherCharacters)
{
  for (TUiNumKind kind : {numInt, numFloat}) {
    auto* edit = Make<TUiNumEdit>(10, 10, 200, 24);
    edit->SetKind(kind);
    edit->SetFocus();
    // Puts the caret behind the "0", so that a character let through would show as added text.
    edit->SetSelStart(1);
    Beeps = 0;
    // Built by hand because the letter takes two bytes in UTF-8 and Type sends single chars. One
    // beep, not two, shows that it is filtered as one character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\u00E9"));
    QApplication::sendEvent(edit->Handle(), &press);
    EXPECT_EQ(edit->Text(), "0") << kind;
    EXPECT_EQ(Beeps, 1) << kind;
    delete edit;
  }
}

TEST_F(UiSpecialEditsTest, NumberFieldsStoreOnlyValuesTheirBoundsAccept)
{
  auto* edit = Make<TUiNumEdit>(10, 10, 200, 24);
  // Attached from the start, since the setters, the paste that does not parse and the repair of
  // the text must all stay silent.
  edit->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
  edit->SetIntValue(50);
  EXPECT_EQ(edit->Text(), "50");
  // Lowering the maximum pulls the stored value down with it, from 50 to 10, and rewrites the
  // text.
  edit->SetMaxIntValue(10);
  EXPECT_EQ(edit->IntValue(), 10);
  EXPECT_EQ(edit->Text(), "10");
  // The minimum is still its initial 0, so -3 is raised to 0 and not refused.
  edit->SetIntValue(-3);
  EXPECT_EQ(edit->IntValue(), 0);
  // Pasted text that does not parse keeps the value and fires nothing.
  edit->SetIntValue(7);
  edit->SetFocus();
  edit->SelectAll();
  QApplication::clipboard()->setText("12z");
  // Pastes through the Qt widget, which gets round the key filter; this is how text that is no
  // number can stand in the field.
  static_cast<QLineEdit*>(edit->Handle())->paste();
  EXPECT_EQ(edit->Text(), "12z");
  EXPECT_EQ(edit->IntValue(), 7);
  // FixupText puts the value's text back, with a beep.
  EXPECT_TRUE(edit->FixupText());
  EXPECT_EQ(edit->Text(), "7");
  EXPECT_EQ(Beeps, 1);
  // The text already matches the value, so there is nothing to put back and no second beep.
  EXPECT_FALSE(edit->FixupText());
  EXPECT_EQ(Fired, 0);
  // A new kind starts from 0; a negative float or 64-bit value becomes 0.
  edit->SetKind(numFloat);
  EXPECT_EQ(edit->Text(), "0");
  edit->SetFloatValue(-1.5);
  EXPECT_EQ(edit->FloatValue(), 0);
  edit->SetKind(numInt64);
  edit->SetMode(modeHex);
  // Ten hex digits, more than 32 bits hold; a value cut to 32 bits would lose the leading "12".
  edit->SetInt64Value(0x123456789A);
  EXPECT_EQ(edit->Text(), "123456789A");
  edit->SetInt64Value(-1);
  EXPECT_EQ(edit->Int64Value(), 0);
  // Hex text is padded to eight digits, while longer values such as the one above keep their full
  // length.
  EXPECT_EQ(edit->Text(), "00000000");
  EXPECT_EQ(Fired, 0);
  auto* column = Make<TUiNumEdit>(10, 50, 200, 24);
  column->SetMode(modeAlpha);
  // 703 = 26 * 26 + 26 + 1, the first column name with three letters.
  column->SetIntValue(703);
  EXPECT_EQ(column->Text(), "AAA");
  LclTestShot(*Window->Handle(), "number-fields");
}

struct TIncCase {
  const char* Name;
  TUiNumKind Kind;
  // Wide enough for the start values of the four kinds; the switch below converts it to the type
  // of the setter.
  std::int64_t Start;
  int Delta;
  double Value;
  // 1 if the step changed the value, 0 if the limit had already been reached.
  int Fired;
};

TEST_F(UiSpecialEditsTest, IncNumSaturatesAtTheLimitsOfItsKind)
{
  // A sum past the limit must stop there and not wrap. INT_MAX - 1 plus 5 gives INT_MAX and fires
  // once, while INT_MAX plus 1 changes nothing and is silent. For the unsigned kind 1 - 2 gives 0,
  // not 4294967295.
  constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
  const std::vector<TIncCase> cases = {
      {"int at the top", numInt, INT_MAX, 1, INT_MAX, 0},
      {"int near the top", numInt, INT_MAX - 1, 5, INT_MAX, 1},
      {"int below the bottom", numInt, 0, -1, 0, 0},
      {"uint at the top", numUInt, UINT32_MAX, 1, UINT32_MAX, 0},
      {"uint below 0", numUInt, 1, -2, 0, 1},
      {"int64 at the top", numInt64, int64Max, 1, static_cast<double>(int64Max), 0},
      {"float", numFloat, 2, 3, 5, 1},
  };
  for (const TIncCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The field has no parent and is never shown; stepping has to work on the stored value without
    // a window.
    TUiNumEdit edit(nullptr);
    edit.SetKind(c.Kind);
    switch (c.Kind) {
      case numInt: edit.SetIntValue(static_cast<std::int32_t>(c.Start)); break;
      case numUInt: edit.SetUIntValue(static_cast<std::uint32_t>(c.Start)); break;
      case numFloat: edit.SetFloatValue(static_cast<double>(c.Start)); break;
      case numInt64: edit.SetInt64Value(c.Start); break;
    }
    edit.OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
    Fired = 0;
    edit.IncNum(c.Delta);
    EXPECT_DOUBLE_EQ(ValueOf(edit), c.Value);
    EXPECT_EQ(Fired, c.Fired);
  }
}

// ---------------------------------------------------------------------------
// Character field

TEST_F(UiSpecialEditsTest, CharacterFieldHoldsOneCharacter)
{
  auto* edit = Make<TUiCharEdit>(10, 10, 40, 24);
  EXPECT_EQ(edit->Text(), " ");
  edit->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
  // A zero character is a value of its own and must come back as zero, not as the initial blank.
  edit->SetValue(0);
  EXPECT_EQ(edit->Value(), u'\0');
  edit->SetValue(u';');
  EXPECT_EQ(edit->Text(), ";");
  EXPECT_EQ(Fired, 0);
  edit->SetFocus();
  // The caret stands behind the ";", where a plain field would append. Here the typed "x" takes
  // the place of the old character.
  edit->SetSelStart(1);
  Type(*edit, "x");
  EXPECT_EQ(edit->Text(), "x");
  EXPECT_EQ(edit->Value(), u'x');
  EXPECT_EQ(Fired, 1);
  // Deleting would leave the field empty, so both keys are refused with a beep and nothing fires.
  QTest::keyClick(edit->Handle(), Qt::Key_Backspace);
  QTest::keyClick(edit->Handle(), Qt::Key_Delete);
  EXPECT_EQ(edit->Text(), "x");
  EXPECT_EQ(Beeps, 2);
  EXPECT_EQ(Fired, 1);
  LclTestShot(*Window->Handle(), "char-field");
}

// ---------------------------------------------------------------------------
// Shortcut field

TEST_F(UiSpecialEditsTest, ShortcutFieldCapturesTheKeysPressed)
{
  auto* edit = Make<TUiShortCutEdit>(10, 10, 105, 21);
  // Gives the Tab at the end a field to move to.
  auto* next = Make<TEdit>(10, 50, 100, 24);
  edit->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
  EXPECT_EQ(edit->Alignment(), taCenter);
  edit->SetFocus();

  // A modifier alone is no shortcut: text, value and event count stay as they were.
  QTest::keyClick(edit->Handle(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(edit->Value(), 0);
  EXPECT_EQ(Fired, 0);

  QTest::keyClick(edit->Handle(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "Ctrl+K");
  EXPECT_EQ(edit->Value(), scCtrl | 'K');
  EXPECT_EQ(Fired, 1);
  // The same shortcut pressed again does not count as a change.
  QTest::keyClick(edit->Handle(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Fired, 1);
  // The caret stays at the end, also after a click or a selection.
  EXPECT_EQ(edit->SelStart(), 6);
  QTest::mouseClick(edit->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  EXPECT_EQ(edit->SelStart(), 6);
  static_cast<QLineEdit*>(edit->Handle())->selectAll();
  EXPECT_EQ(edit->SelLength(), 0);
  EXPECT_EQ(edit->SelStart(), 6);

  // Ctrl+Tab is captured like other shortcuts and must not move the focus; plain Tab, tested
  // below, does.
  QTest::keyClick(edit->Handle(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Text(), VtShortcutToText(scCtrl | VK_TAB));

  // Typed characters and pasted text never land in the field.
  Type(*edit, "ab");
  // Each key replaces the one before, so "b" is what remains, stored as the key code 'B' and not
  // as the typed lower-case letter.
  EXPECT_EQ(edit->Value(), 'B');
  EXPECT_EQ(edit->Text(), "B");
  QApplication::clipboard()->setText("typed");
  // Ctrl+V is itself a shortcut to capture; the clipboard text must not appear.
  QTest::keyClick(edit->Handle(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "Ctrl+V");
  // Ctrl+K, Ctrl+Tab, A, B and Ctrl+V make five; the repeated Ctrl+K is not among them.
  EXPECT_EQ(Fired, 5);
  // A context menu with Paste and an input method could both put in text without a key press, so
  // the field turns them off.
  EXPECT_EQ(edit->Handle()->contextMenuPolicy(), Qt::PreventContextMenu);
  EXPECT_FALSE(edit->Handle()->testAttribute(Qt::WA_InputMethodEnabled));

  // The setter is silent; ChangeValue fires even for the same value.
  edit->SetValue(scShift | (VK_F1 + 1));
  EXPECT_EQ(edit->Text(), VtShortcutToText(scShift | (VK_F1 + 1)));
  EXPECT_EQ(Fired, 5);
  edit->ChangeValue(scShift | (VK_F1 + 1));
  EXPECT_EQ(Fired, 6);

  QTest::keyClick(edit->Handle(), Qt::Key_Tab);
  EXPECT_TRUE(next->Focused());
  LclTestShot(*Window->Handle(), "shortcut-field");
}

// ---------------------------------------------------------------------------
// Search field

TEST_F(UiSpecialEditsTest, SearchFieldClearsOnEscapeThenLetsTheDialogCancel)
{
  // Needs a form of its own, because the second Escape is answered by the form's Cancel button.
  TForm form(nullptr);
  form.SetBounds(60, 60, 300, 120);
  auto* edit = LclTestAdd<TUiSearchEdit>(form, 10, 10, 200, 24);
  auto* cancel = LclTestAdd<TButton>(form, 10, 50, 80, 26);
  cancel->SetCancel(true);
  // Fired counts clicks on Cancel here, while changes counts the field's own OnChange.
  cancel->OnClick = VtMethod<&UiSpecialEditsTest::Count>(this);
  TCounter changes;
  edit->OnChange = VtMethod<&TCounter::Count>(&changes);
  LclTestShowActive(form);
  edit->SetFocus();
  Type(*edit, "abc");
  EXPECT_EQ(changes.N, 3);
  LclTestShot(*form.Handle(), "search-field");
  // The search icon follows the palette: dark strokes on light, light on dark.
  const auto brightest = [edit] {
    // The clear button of a QLineEdit is one of its actions too; its object name tells it from the
    // search icon.
    for (QAction* action : edit->Handle()->actions())
      if (action->objectName() != "_q_qlineeditclearaction") {
        // The fixed format gives each pixel an alpha value. Pixels at half opacity or less are
        // left out, so blended edges do not count as strokes.
        const QImage image = action->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        // Stays -1 if no pixel is opaque enough, as does the result when there is no search icon.
        // The check for light >= 0 below catches both, which "less than 100" alone would let pass.
        int lightness = -1;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) lightness = std::max(lightness, QColor(image.pixel(x, y)).lightness());
        return lightness;
      }
    return -1;
  };
  const int light = brightest();
  LclTestSetDark(true);
  const int dark = brightest();
  // Goes back to the light palette before the rest of the test and the tests after it.
  LclTestSetDark(false);
  EXPECT_GE(light, 0);
  EXPECT_LT(light, 100);
  EXPECT_GT(dark, 200);
  QTest::keyClick(edit->Handle(), Qt::Key_Escape);
  // The first Escape clears the text, fires one change and is used up, so Cancel is not clicked.
  // The second finds the field empty and goes on to the form.
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(changes.N, 4);
  EXPECT_EQ(Fired, 0);
  QTest::keyClick(edit->Handle(), Qt::Key_Escape);
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(changes.N, 4);
  // The clear button empties the field as typing does.
  Type(*edit, "xy");
  QToolButton* clear = nullptr;
  // The button has no accessor on the line edit, so it is found through the name of its action.
  for (auto* button : edit->Handle()->findChildren<QToolButton*>())
    if (button->defaultAction() && button->defaultAction()->objectName() == "_q_qlineeditclearaction") clear = button;
  ASSERT_NE(clear, nullptr);
  clear->click();
  EXPECT_EQ(edit->Text(), "");
  // Four changes so far, two for the typed letters and one for clearing make seven.
  EXPECT_EQ(changes.N, 7);
}

// ---------------------------------------------------------------------------
// Spin field

TEST_F(UiSpecialEditsTest, SpinFieldKeepsItsLimitsAndFollowsTheFont)
{
  auto* spin = Make<TUiSpinEdit>(10, 10, 80, 24);
  EXPECT_EQ(spin->Max(), 999999999);
  EXPECT_EQ(spin->Min(), 0);
  // Follows from the maximum: 999999999 has nine digits.
  EXPECT_EQ(spin->MaxLength(), 9);
  EXPECT_TRUE(spin->AutoSize());
  EXPECT_FALSE(spin->ControlStyle().Contains(csSetCaption));
  spin->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
  spin->SetPosition(42);
  EXPECT_EQ(spin->Position(), 42);
  EXPECT_EQ(Fired, 0);
  spin->SetFocus();
  // The arrow key steps the value and fires, while SetPosition above was silent.
  QTest::keyClick(spin->Handle(), Qt::Key_Up);
  EXPECT_EQ(spin->Position(), 43);
  EXPECT_EQ(Fired, 1);
  const int height = spin->Height();
  const int size = spin->Font().Size();
  // With AutoSize the height follows the font in both directions; going back to the old size must
  // give exactly the old height.
  spin->Font().SetSize(24);
  EXPECT_GT(spin->Height(), height);
  spin->Font().SetSize(size);
  EXPECT_EQ(spin->Height(), height);
  LclTestShot(*Window->Handle(), "spin-field");
}

// ---------------------------------------------------------------------------
// Recently used values

std::vector<std::string> Texts(const TUiSpinMRUEdit& E)
{
  std::vector<std::string> texts;
  for (int i = 0; i < E.Items().Count(); ++i) texts.push_back(E.Items().Strings(i));
  return texts;
}

TEST_F(UiSpecialEditsTest, SpinListKeepsUsedValuesInOrder)
{
  auto* list = Make<TUiSpinMRUEdit>(10, 10, 140, 26);
  EXPECT_EQ(list->Style(), csDropDownList);
  list->OnChange = VtMethod<&UiSpecialEditsTest::Count>(this);
  const int fixed[] = {0, 100, 999999999};
  list->SetFixedPositions(fixed);
  // 0 reads "None" and 999999999 reads "Unlimited"; other values show their digits.
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"None", "100", "Unlimited"}));
  EXPECT_THROW(list->Position(), EListError);  // nothing selected yet
  // A new value is put in by size and selected: 50 goes between 0 and 100, at index 1.
  list->SetPosition(50);
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"None", "50", "100", "Unlimited"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->Position(), 50);
  list->SetPosition(999999999);
  EXPECT_EQ(list->ItemIndex(), 3);
  list->SetPosition(0);
  EXPECT_EQ(list->ItemIndex(), 0);
  // The last two positions were in the list already; they were selected and not added again.
  EXPECT_EQ(list->Items().Count(), 4);
  list->SetPosition(2000000000);  // past every value: at the end
  EXPECT_EQ(list->ItemIndex(), 4);
  EXPECT_EQ(list->Position(), 2000000000);
  EXPECT_EQ(Fired, 0);
  // Values of Unlimited and more read Unlimited.
  const int big[] = {5, 1000000000};
  // Replaces the whole list, including the values added by SetPosition.
  list->SetFixedPositions(big);
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"5", "Unlimited"}));
  // The stored number is cut to 999999999 as well, not just its text.
  EXPECT_EQ(list->Items().Ints(1), 999999999);
  list->SetPosition(1234567);
  // Sorted in between 5 and the 999999999 stored for "Unlimited".
  EXPECT_EQ(list->ItemIndex(), 1);
  LclTestShot(*Window->Handle(), "spin-list");
}

// Run once more under de_DE.UTF-8 by the test list (DV_TEST_GROUPED names the
// text expected there).
TEST_F(UiSpecialEditsTest, SpinListGroupsDigitsByTheLocale)
{
  // With "," as the separator this is "100,000".
  std::string expected = "100" + DefaultFormatSettings().ThousandSeparator + "000";
  if (const char* grouped = std::getenv("DV_TEST_GROUPED")) {
    // Opened just to learn whether the locale is installed, and released at once. Without it the
    // grouping cannot be tested, so the test is skipped and does not fail.
    if (locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr))
      freelocale(german);
    else
      GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (the locales package makes it)";
    // Takes the text from outside, so that this run does not compare the field with the same
    // settings it formats from.
    expected = grouped;
  }
  auto* list = Make<TUiSpinMRUEdit>(10, 10, 140, 26);
  const int fixed[] = {0, 999999999};
  list->SetFixedPositions(fixed);
  list->SetPosition(100000);
  EXPECT_EQ(list->Text(), expected);
  EXPECT_EQ(Texts(*list), (std::vector<std::string>{"None", expected, "Unlimited"}));
}

// ---------------------------------------------------------------------------
// Designs

TEST_F(UiSpecialEditsTest, DesignsSetTheFields)
{
  TUiForm form(nullptr);
  form.SetName("Form");
  // The fields are made from their class names in the text, and the properties are set from their
  // names. Key, Delimiter and Filter have no properties and test the creation alone.
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Offset: TUiNumEdit\n"
               "    Kind = numUInt\n"
               "    Mode = modeHex\n"
               "  end\n"
               "  object Count: TUiNumEdit\n"
               "    MinIntValue = -5\n"
               "    MaxIntValue = 20\n"
               "  end\n"
               "  object Spin: TUiSpinEdit\n"
               "    Max = 50\n"
               "    Position = 7\n"
               "  end\n"
               "  object Limit: TUiSpinMRUEdit\n"
               "    Increment = 10\n"
               "    Position = 30\n"
               "  end\n"
               "  object Key: TUiShortCutEdit\n"
               "  end\n"
               "  object Delimiter: TUiCharEdit\n"
               "  end\n"
               "  object Filter: TUiSearchEdit\n"
               "  end\n"
               "end\n");
  auto* offset = dynamic_cast<TUiNumEdit*>(form.FindComponent("Offset"));
  auto* count = dynamic_cast<TUiNumEdit*>(form.FindComponent("Count"));
  auto* spin = dynamic_cast<TUiSpinEdit*>(form.FindComponent("Spin"));
  auto* limit = dynamic_cast<TUiSpinMRUEdit*>(form.FindComponent("Limit"));
  // Stops here if a field is missing or of another class, since the lines below use the pointers.
  ASSERT_TRUE(offset && count && spin && limit);
  EXPECT_EQ(offset->Kind(), numUInt);
  EXPECT_EQ(offset->Mode(), modeHex);
  // No value is given in the design, so this is 0 as padded hex, set up by Kind and Mode together.
  EXPECT_EQ(offset->Text(), "00000000");
  EXPECT_EQ(count->MinIntValue(), -5);
  EXPECT_EQ(count->MaxIntValue(), 20);
  EXPECT_EQ(spin->Max(), 50);
  EXPECT_EQ(spin->Position(), 7);
  EXPECT_EQ(limit->Increment(), 10);
  EXPECT_EQ(limit->Position(), 30);
  EXPECT_NE(dynamic_cast<TUiShortCutEdit*>(form.FindComponent("Key")), nullptr);
  EXPECT_NE(dynamic_cast<TUiCharEdit*>(form.FindComponent("Delimiter")), nullptr);
  EXPECT_NE(dynamic_cast<TUiSearchEdit*>(form.FindComponent("Filter")), nullptr);

  TUiForm bad(nullptr);
  bad.SetName("Bad");
  // An unknown name for an enumeration value must end in an error and not fall back to a default
  // kind.
  EXPECT_THROW(UiReadDesign(bad, "object Bad: TUiForm\n  object N: TUiNumEdit\n    Kind = numByte\n  end\nend\n"),
               EReadError);
}

// The start-up registers the classes the active-shortcut test asks for.
TEST_F(UiSpecialEditsTest, StartUpRegistersTheFieldClasses)
{
  auto* spin = Make<TUiSpinEdit>(10, 10, 80, 24);
  auto* shortCut = Make<TUiShortCutEdit>(10, 50, 105, 21);
  auto* edit = Make<TEdit>(10, 90, 80, 24);
  // Both tests have to be set before they can be called below.
  ASSERT_TRUE(UiSpinEditClass && UiShortCutEditClass);
  EXPECT_TRUE(UiSpinEditClass(spin));
  // Also asks about controls of other classes, since a test that accepted everything would pass
  // the positive checks.
  EXPECT_FALSE(UiSpinEditClass(edit));
  EXPECT_TRUE(UiShortCutEditClass(shortCut));
  EXPECT_FALSE(UiShortCutEditClass(spin));
}

}  // namespace
