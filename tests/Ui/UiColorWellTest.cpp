// The colour field: the colour mapping both ways, the grid's value model
// (selection, keyboard moves, cells under the mouse), the field's keys and
// clicks, and the one colour panel that writes every change to the active
// field once and never to a freed or released one.
#include "UiColorWell.h"

#include "LclForms.h"
#include "LclInput.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>
#include <memory>
#include <string>
#include <utility>

namespace {

// Runs a TColor through UiColorToNSColor and back through NSColorToColor. Of the rows shown,
// clForm and clMenu do not come back as themselves: clForm shares entry 10 with clInactiveCaption
// and returns as that, while clMenu has no entry and returns as a plain RGB value.
TEST(UiColorWellMapping, ColorsGoToThePanelAndBack)
{
  struct TCase {
    TColor Color;
    bool IsSystem;
    // Position in the panel's table of system colours, or -1 when the colour has no entry there.
    // The default colour also gives -1, so IsDefault has to be checked separately.
    int Entry;
    bool IsDefault;
    TColor Back;  // what the panel's colour gives back
  };
  const TCase cases[] = {
      {clDefault, false, -1, true, clDefault},
      {clWindow, true, 0, false, clWindow},
      {clBtnFace, true, 2, false, clBtnFace},
      {clInactiveCaptionText, true, 11, false, clInactiveCaptionText},
      {clForm, true, 10, false, clInactiveCaption},  // one way only
      {static_cast<TColor>(0x123456), false, -1, false, static_cast<TColor>(0x123456)},
      {clBlack, false, -1, false, clBlack},
      {clWhite, false, -1, false, clWhite},
      {clMenu, false, -1, false, ColorToRGB(clMenu)},  // a system colour outside the table: its RGB value
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtColorToStr(c.Color));
    // Starts as the opposite of the expected answer, so the check fails if UiColorToNSColor leaves
    // its output parameter unwritten.
    bool system = !c.IsSystem;
    const TUiNSColor ns = UiColorToNSColor(c.Color, system);
    EXPECT_EQ(system, c.IsSystem);
    EXPECT_EQ(ns.SystemEntry, c.Entry);
    EXPECT_EQ(IsDefaultColor(ns), c.IsDefault);
    EXPECT_EQ(IsSystemColor(ns), c.IsSystem);
    EXPECT_EQ(NSColorToColor(ns), c.Back);
    // The default colour has no RGB value of its own and is shown to the panel as white. The other
    // rows compare with the colour that comes back, so clForm is expected to look like
    // clInactiveCaption.
    const TColor rgb = ColorToRGB(c.IsDefault ? clWhite : c.Back);  // a system colour looks like the palette's
    EXPECT_EQ(ns.Color, QColor(Red(rgb), Green(rgb), Blue(rgb)));
  }
}

// TColor keeps red in its lowest byte, so QColor(0x56, 0x34, 0x12) becomes 0x123456. Fractions
// round to the nearest byte: 0.5 of 255 is 127.5, which gives red 0x80, and with blue 0xFF the
// result is 0xFF0080. An invalid QColor ends as black.
TEST(UiColorWellMapping, PanelColorsInOtherColorModelsAreRoundedToRGB)
{
  struct TCase {
    QColor Color;
    TColor Expected;
  };
  const TCase cases[] = {
      {QColor(0x56, 0x34, 0x12), static_cast<TColor>(0x123456)},
      {QColor::fromRgbF(0.5f, 0.0f, 1.0f), static_cast<TColor>(0xFF0080)},
      {QColor::fromHsv(0, 255, 255), clRed},
      {QColor::fromCmyk(0, 0, 0, 0), clWhite},
      {QColor(), clBlack},  // no conversion
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color.name().toStdString());
    EXPECT_EQ(NSColorToColor(TUiNSColor{c.Color}), c.Expected);
  }
}

// The tests rely on fixed entry numbers: 0 is Default, 1 to 40 are the user colours in five rows
// of eight, 41 to 52 are twelve system colours with a row each, and 53 is More, which also stands
// for the custom colour. Turning Default off removes its row but does not renumber the entries.
class UiColorGridTest : public TLclWindowTest {
public:
  UiColorGridTest() : TLclWindowTest(300, 500) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // The window is passed as owner and is also the parent, so the fixture keeps a plain pointer
    // and does not delete the grid itself.
    Grid = new TUiDropColorControl(Window.get());
    Grid->SetParent(Window.get());
  }
  TUiDropColorControl* Grid = nullptr;
};

// SetSelected looks the colour up and moves both the current and the committed entry. A system
// colour lands at 41 plus its table position, so clBtnFace, at position 2, is entry 43. A colour
// without an entry goes to 53 and is kept unchanged as the custom colour, even a system colour
// such as clMenu.
TEST_F(UiColorGridTest, SelectedIsAlwaysAnEntryOrTheCustomColor)
{
  struct TCase {
    bool AllowDefault;
    TColor Color;
    int Index;
    TColor Custom;
    TColor Selected;
  };
  const TCase cases[] = {
      {true, clDefault, 0, clDefault, clDefault},
      {false, clDefault, 1, clDefault, clBlack},  // no default row: $000000
      {true, clBlack, 1, clDefault, clBlack},
      {true, static_cast<TColor>(0x003399), 2, clDefault, static_cast<TColor>(0x003399)},
      {true, clWhite, 40, clDefault, clWhite},
      {true, clBtnFace, 43, clDefault, clBtnFace},
      {true, clInactiveCaptionText, 52, clDefault, clInactiveCaptionText},
      {true, static_cast<TColor>(0x123456), 53, static_cast<TColor>(0x123456), static_cast<TColor>(0x123456)},
      {true, clMenu, 53, clMenu, clMenu},  // a system colour outside the table
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtColorToStr(c.Color) + (c.AllowDefault ? " with default" : " without default"));
    Grid->SetAllowDefault(c.AllowDefault);
    // This colour has no entry, so it fills the custom slot first. The rows that expect clDefault
    // as custom colour therefore also prove that choosing a listed colour empties the slot.
    Grid->SetSelected(static_cast<TColor>(0x654321));  // start elsewhere
    Grid->SetSelected(c.Color);
    EXPECT_EQ(Grid->CurrentIndex(), c.Index);
    EXPECT_EQ(Grid->CommittedIndex(), c.Index);
    EXPECT_EQ(Grid->CustomColor(), c.Custom);
    EXPECT_EQ(Grid->Selected(), c.Selected);
  }
}

// Custom colours share the single entry 53, so a second one overwrites the first without moving
// the index. clDefault in CustomColor means that no custom colour is held.
TEST_F(UiColorGridTest, ANewCustomColorReplacesTheOldOneAndAnEntryClearsIt)
{
  Grid->SetSelected(static_cast<TColor>(0x123456));
  Grid->SetSelected(static_cast<TColor>(0x654321));
  EXPECT_EQ(Grid->CurrentIndex(), 53);
  EXPECT_EQ(Grid->Selected(), static_cast<TColor>(0x654321));
  Grid->SetSelected(clRed);
  EXPECT_EQ(Grid->CurrentIndex(), 17);
  EXPECT_EQ(Grid->CustomColor(), clDefault);
}

// MoveBy steps through entry numbers and stops at either end. MoveRowBy adds eight inside the user
// rows, but one entry is a whole row among the system colours: from 35 one row down is 41, not 43.
TEST_F(UiColorGridTest, KeyMovesByEntriesAndRowsKeepTheColumn)
{
  struct TCase {
    const char* Name;
    bool AllowDefault;
    int Start;
    bool Row;  // MoveRowBy, else MoveBy
    int Delta;
    int Expected;
  };
  const TCase cases[] = {
      {"right along a row", true, 1, false, 1, 2},
      {"right into the next row", true, 8, false, 1, 9},
      {"left from the first colour to Default", true, 1, false, -1, 0},
      {"left stops at Default", true, 0, false, -1, 0},
      {"left without Default stops at the first colour", false, 1, false, -1, 1},
      {"right stops at More", true, 53, false, 1, 53},
      {"right from the last system colour to More", true, 52, false, 1, 53},
      {"down a user row keeps the column", true, 3, true, 1, 11},
      {"down from the last user row to the first system colour", true, 35, true, 1, 41},
      {"up from the first user row to Default", true, 3, true, -1, 0},
      {"up from the first user row without Default stays", false, 3, true, -1, 3},
      {"down from Default to the first user row's column", true, 0, true, 1, 1},
      {"down from the last system colour to More", true, 52, true, 1, 53},
      {"down stops at More", true, 53, true, 1, 53},
      {"up from More to the last system colour", true, 53, true, -1, 52},
      {"up from a system colour to the column of the last user row", true, 41, true, -1, 33},
      {"two rows down", true, 2, true, 2, 18},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetAllowDefault(c.AllowDefault);
    // The grid is shared by the cases and remembers a column. Entry 1 resets that column to 0, and
    // a start on a single-entry row leaves it there. Without this, column 2 left over from a start
    // at entry 3 would send the move up from 41 to 35 instead of 33.
    Grid->SetSelectedIndex(1);  // column 0 for the starts outside the user rows
    Grid->SetSelectedIndex(c.Start);
    if (c.Row)
      Grid->MoveRowBy(c.Delta);
    else
      Grid->MoveBy(c.Delta);
    EXPECT_EQ(Grid->CurrentIndex(), c.Expected);
  }
}

// Entry 38 is column 5 of the row that begins at 33. Two moves down pass 41 and reach 42, rows
// with one entry and no columns, and two moves up still return to 38 because the column was kept.
TEST_F(UiColorGridTest, TheColumnIsRememberedThroughTheSingleRows)
{
  Grid->SetSelectedIndex(38);  // last user row, column 5
  Grid->MoveRowBy(1);
  Grid->MoveRowBy(1);
  EXPECT_EQ(Grid->CurrentIndex(), 42);
  Grid->MoveRowBy(-2);
  EXPECT_EQ(Grid->CurrentIndex(), 38);
}

// With Default shown, a user cell is (row - 1) * 8 + column + 1, so row 5, column 7 is 40. Without
// it the rows shift up by one and row 4, column 7 gives 40. Single-entry rows ignore the column,
// and rows outside the grid, such as -1 or 40, give More.
TEST_F(UiColorGridTest, CellsAndPointsGiveTheEntries)
{
  struct TCase {
    bool AllowDefault;
    int Row;
    int Col;
    int Expected;
  };
  const TCase cells[] = {
      {true, -1, 0, 53}, {true, 0, 5, 0},   {true, 1, 0, 1},   {true, 1, 7, 8},   {true, 5, 7, 40},
      {true, 6, 3, 41},  {true, 17, 0, 52}, {true, 18, 0, 53}, {true, 40, 0, 53}, {false, 0, 2, 3},
      {false, 4, 7, 40}, {false, 5, 0, 41}, {false, 17, 0, 53},
  };
  for (const TCase& c : cells) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col) + (c.AllowDefault ? "" : " no default"));
    Grid->SetAllowDefault(c.AllowDefault);
    EXPECT_EQ(Grid->CellToIndex(c.Row, c.Col), c.Expected);
  }

  Grid->SetAllowDefault(true);
  const int cell = Grid->CellSize();
  ASSERT_GT(cell, 0);
  EXPECT_EQ(cell % 2, 0);
  // Eight cells across plus a border of one pixel on both sides. The height follows the same rule
  // with 19 rows: Default, five user rows, twelve system rows and More.
  EXPECT_EQ(Grid->Width(), 8 * cell + 2);
  EXPECT_EQ(Grid->Height(), 19 * cell + 2);
  int index = 99;
  // The first 1 skips the border and the last 1 steps inside the cell, so the point is in column 7
  // of row 1, which is entry 8.
  EXPECT_TRUE(Grid->Find(1 + cell * 7 + 1, 1 + cell + 1, index));
  EXPECT_EQ(index, 8);
  EXPECT_TRUE(Grid->Find(Grid->Width() - 1, 1 + cell * 2 + 1, index));  // the right border: the last column
  EXPECT_EQ(index, 16);
  // A point outside makes Find return false and also overwrites the index with -1, so the result
  // of the previous hit does not survive.
  EXPECT_FALSE(Grid->Find(-1, 5, index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(Grid->Find(5, Grid->Height(), index));
  Grid->SetAllowDefault(false);
  EXPECT_EQ(Grid->Height(), 18 * cell + 2);
  // The same corner point would be Default with that row shown; now the first user row has moved
  // up into its place.
  EXPECT_TRUE(Grid->Find(2, 2, index));
  EXPECT_EQ(index, 1);
}

TEST_F(UiColorGridTest, TurningTheDefaultOffMovesADefaultSelection)
{
  Grid->SetSelected(clDefault);
  Grid->SetAllowDefault(false);
  EXPECT_EQ(Grid->CurrentIndex(), 1);
  EXPECT_EQ(Grid->CommittedIndex(), 1);
  EXPECT_EQ(Grid->Selected(), clBlack);
}

// SetSelectedIndex moves only the current entry, as a highlight does. Accept copies it to the
// committed entry and Cancel goes back to the last committed one: 43 at first, then 5 once that
// was accepted. User entries count from 1 and UserColors from 0, so entry 5 is UserColors[4].
TEST_F(UiColorGridTest, CancelRestoresTheCommittedEntryAndAcceptCommits)
{
  Grid->SetSelected(clBtnFace);
  Grid->SetSelectedIndex(5);
  Grid->Cancel();
  EXPECT_EQ(Grid->CurrentIndex(), 43);
  Grid->SetSelectedIndex(5);
  EXPECT_TRUE(Grid->Accept());
  EXPECT_EQ(Grid->CommittedIndex(), 5);
  Grid->SetSelectedIndex(9);
  Grid->Cancel();
  EXPECT_EQ(Grid->Selected(), UserColors[4]);
}

}  // namespace

namespace {

// Fields made by MakeEdit report to the same OnSelect handler, so Selects counts events from any
// of them and LastSender tells which field fired last.
class UiColorEditTest : public TLclWindowTest {
public:
  UiColorEditTest() : TLclWindowTest(400, 200) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Edit = MakeEdit(20, 20);
  }
  void TearDown() override
  {
    // The panel is one window shared by the fields and can outlive a test. It is closed while the
    // field still exists, which releases the active field before the window is torn down. The
    // pointer is null if no test has opened the panel yet.
    if (QWidget* panel = UiColorPanelWindow()) panel->close();
    TLclWindowTest::TearDown();
  }
  TUiColorEdit* MakeEdit(int Left, int Top)
  {
    auto* edit = Make<TUiColorEdit>(Left, Top, 120, 25);
    edit->OnSelect = VtMethod<&UiColorEditTest::Selected>(this);
    return edit;
  }
  void Selected(void* Sender)
  {
    ++Selects;
    LastSender = Sender;
  }
  static QWidget* Panel() { return UiColorPanelWindow(); }
  template <typename T>
  static T* PanelChild(const char* Name)
  {
    // Looks the control up by its Qt object name at the time of the call and gives null when there
    // is no panel. Tests that use the result directly must have opened the panel first.
    return Panel() ? Panel()->findChild<T*>(Name) : nullptr;
  }
  static QColorDialog* Dialog() { return PanelChild<QColorDialog>("UiColorPanelDialog"); }
  static QListWidget* SystemList() { return PanelChild<QListWidget>("UiColorPanelSystemList"); }
  static QAbstractButton* DefaultButton() { return PanelChild<QAbstractButton>("UiColorPanelDefault"); }
  static QWidget* Page() { return PanelChild<QTabWidget>("UiColorPanelPages")->currentWidget(); }
  void Click(TUiColorEdit* AEdit)
  {
    QTest::mouseClick(AEdit->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
  }
  // The face's pixel at its middle, a little right of the swatch's left edge.
  static QRgb FacePixel(TUiColorEdit* AEdit)
  {
    const QImage image = AEdit->Handle()->grab().toImage();
    // Masks out the alpha byte, leaving 0xRRGGBB. That is the reverse of TColor's byte order, so
    // the colour 0x123456 is seen here as 0x563412.
    return image.pixel(12, image.height() / 2) & 0xFFFFFF;
  }

  TUiColorEdit* Edit = nullptr;
  int Selects = 0;
  void* LastSender = nullptr;
};

// Starting from clRed makes each row a real change, and the count at the end covers the whole
// loop: setting the colour from code must not fire OnSelect. Without a default entry, clDefault
// turns into black at entry 1, just as in the grid alone.
TEST_F(UiColorEditTest, SettingTheColorIsSilentAndFollowsTheGrid)
{
  struct TCase {
    bool AllowDefault;
    TColor Color;
    TColor Selected;
    int Index;
  };
  const TCase cases[] = {
      {true, clDefault, clDefault, 0},
      {false, clDefault, clBlack, 1},
      {true, static_cast<TColor>(0x123456), static_cast<TColor>(0x123456), 53},
      {true, clBtnFace, clBtnFace, 43},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtColorToStr(c.Color));
    Edit->SetAllowDefault(c.AllowDefault);
    Edit->SetSelected(clRed);
    Edit->SetSelected(c.Color);
    EXPECT_EQ(Edit->Selected(), c.Selected);
    EXPECT_EQ(Edit->ColorControl()->CommittedIndex(), c.Index);
  }
  EXPECT_EQ(Selects, 0);
}

TEST_F(UiColorEditTest, TheFaceShowsTheCustomColorsSwatch)
{
  Edit->SetSelected(static_cast<TColor>(0x123456));
  EXPECT_EQ(FacePixel(Edit), 0x563412u);
  Edit->SetSelected(clRed);
  EXPECT_EQ(FacePixel(Edit), 0xFF0000u);
}

TEST_F(UiColorEditTest, AClickOpensThePanelForTheFieldWithItsColorAndDefaultButton)
{
  Edit->SetSelected(static_cast<TColor>(0x123456));
  Click(Edit);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Panel()->isVisible());
  EXPECT_EQ(UiActiveColorEdit(), Edit);
  EXPECT_FALSE(Edit->DroppedDown());
  EXPECT_EQ(Page(), Dialog());
  EXPECT_EQ(Dialog()->currentColor(), QColor(0x56, 0x34, 0x12));
  // isVisibleTo asks whether the button would show together with the panel, so the answer does not
  // depend on the panel really being on screen.
  EXPECT_TRUE(DefaultButton()->isVisibleTo(Panel()));
  EXPECT_EQ(Selects, 0);  // opening writes nothing

  Edit->SetAllowDefault(false);
  Click(Edit);
  EXPECT_FALSE(DefaultButton()->isVisibleTo(Panel()));
}

TEST_F(UiColorEditTest, EachPanelChangeIsWrittenToTheFieldAndFiresOnce)
{
  Edit->SetSelected(clRed);
  Click(Edit);
  struct TCase {
    const char* Name;
    // The lambdas capture nothing because the panel helpers are static; the control is looked up
    // when the change runs, after the click has created the panel.
    std::function<void()> Change;
    TColor Expected;
  };
  const TCase cases[] = {
      {"a colour of the dialog", [] { Dialog()->setCurrentColor(QColor(0x11, 0x22, 0x33)); },
       static_cast<TColor>(0x332211)},
      {"a colour of the table", [] { Dialog()->setCurrentColor(QColor(0, 0, 0xFF)); }, clBlue},
      {"a system colour", [] { SystemList()->setCurrentRow(1); }, clWindowText},
      {"the Default button", [] { DefaultButton()->click(); }, clDefault},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Reset for each case, so a change that fired twice, or one that fired late from the case
    // before, would not pass as a single event.
    Selects = 0;
    c.Change();
    EXPECT_EQ(Selects, 1);
    EXPECT_EQ(LastSender, Edit);
    EXPECT_EQ(Edit->Selected(), c.Expected);
  }
}

// The row in the system list equals the colour's table position, 2 for clBtnFace. Opening the
// panel for a field with a custom colour switches the page and clears that row, and neither of
// these selection changes may be taken for a choice by the user, so Selects stays 0.
TEST_F(UiColorEditTest, ASystemColorOpensTheSystemColorPage)
{
  Edit->SetSelected(clBtnFace);
  Click(Edit);
  EXPECT_EQ(Page(), SystemList());
  EXPECT_EQ(SystemList()->currentRow(), 2);
  auto* other = MakeEdit(20, 80);
  other->SetSelected(static_cast<TColor>(0x123456));
  Click(other);
  EXPECT_EQ(Page(), Dialog());
  EXPECT_EQ(SystemList()->currentRow(), -1);
  EXPECT_EQ(Selects, 0);
}

TEST_F(UiColorEditTest, ThePanelWritesOnlyToTheLastOpenedLivingField)
{
  auto* other = MakeEdit(20, 80);
  Click(Edit);
  Click(other);
  EXPECT_EQ(UiActiveColorEdit(), other);
  // Deleting a field that is not the active one must not clear the active field. The next dialog
  // change still reaches the other field and is the single event counted.
  delete Edit;  // no longer watched: the active field stays
  Edit = nullptr;
  EXPECT_EQ(UiActiveColorEdit(), other);
  Dialog()->setCurrentColor(QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(other->Selected(), static_cast<TColor>(0x302010));
  EXPECT_EQ(Selects, 1);

  delete other;  // the active field freed: nothing is written from now on
  EXPECT_EQ(UiActiveColorEdit(), nullptr);
  Dialog()->setCurrentColor(QColor(0x40, 0x50, 0x60));
  DefaultButton()->click();
  EXPECT_EQ(Selects, 1);
}

TEST_F(UiColorEditTest, ClosingThePanelReleasesTheField)
{
  Edit->SetSelected(clRed);
  // A pixel near the corner, outside the swatch, taken before the click as the reference for the
  // face without highlight.
  const QRgb idle = Edit->Handle()->grab().toImage().pixel(2, 2);
  Click(Edit);
  EXPECT_NE(Edit->Handle()->grab().toImage().pixel(2, 2), idle);  // highlighted while active
  // Closing keeps the panel's controls: the dialog is still found below and accepts a new colour,
  // but with no active field nothing receives it.
  Panel()->close();
  EXPECT_EQ(UiActiveColorEdit(), nullptr);
  EXPECT_EQ(Edit->Handle()->grab().toImage().pixel(2, 2), idle);
  Dialog()->setCurrentColor(QColor(0x40, 0x50, 0x60));
  EXPECT_EQ(Selects, 0);
  EXPECT_EQ(Edit->Selected(), clRed);
}

}  // namespace

namespace {

// Ignores the point it is given and returns a fixed rectangle, so where the grid drops does not
// depend on the size of the machine's screen.
TRect ColorDropWorkArea(TPoint) { return TRect{0, 0, 1280, 800}; }

// The field's drop-down grid on a shown, active form and a fixed work area.
class UiColorDropTest : public testing::Test {
public:
  void SetUp() override
  {
    LclInstallInput();
    // Installs the fixed work area and keeps the previous function, which TearDown puts back once
    // the form and its fields are gone.
    FSavedWorkArea = std::exchange(UiDropWorkArea, &ColorDropWorkArea);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(100, 100, 400, 300);
    // The form has to be active before the field can take the focus, and keys sent to the window
    // reach the field through that focus.
    LclTestShowActive(*Form);
    Edit = new TUiColorEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 145, 25);
    Edit->OnSelect = VtMethod<&UiColorDropTest::Selected>(this);
    Edit->SetFocus();
  }
  void TearDown() override
  {
    if (QWidget* panel = UiColorPanelWindow()) panel->close();
    Form.reset();
    UiDropWorkArea = FSavedWorkArea;
  }
  void Selected(void*)
  {
    ++Selects;
    if (FreeOnSelect) {
      // Frees the field from inside its own event. The pointer is cleared so that the test can see
      // that the handler ran and nothing uses the freed field.
      delete Edit;
      Edit = nullptr;
    }
  }
  TUiDropColorControl* Grid() const { return Edit->ColorControl(); }
  QWidget* Popup() const { return Grid()->Widget(); }
  // The target is chosen again for every key. With the grid open the key goes straight to the
  // popup; otherwise it goes to the native window and Qt passes it to the focused widget. In a
  // sequence such as F4, Right, F4 the first key takes the second route and the others the first.
  void Key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
  {
    if (Edit->DroppedDown())
      QTest::keyClick(Popup(), K, M);
    else
      QTest::keyClick(Edit->Handle()->window()->windowHandle(), K, M);
  }
  QPoint CenterOf(int AIndex) const
  {
    const TRect r = Grid()->ItemRect(AIndex);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Mouse(QEvent::Type AType, QPoint ALocal)
  {
    // Qt reports the buttons still held after the event, so a release has none, and a move names
    // no button that caused it. The event is sent directly to the popup, so a point outside its
    // area arrives there as it would while the popup holds the mouse.
    const Qt::MouseButtons buttons = AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(AType, ALocal, Popup()->mapToGlobal(ALocal), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(Popup(), &event);
  }

  std::unique_ptr<TForm> Form;
  TUiColorEdit* Edit = nullptr;
  int Selects = 0;
  bool FreeOnSelect = false;

private:
  TUiWorkAreaFunc FSavedWorkArea = nullptr;
};

// Traced from entry 17: Right gives 18, Down gives 26, and Return accepts UserColors[25]. In the
// last case fifteen moves down lead through 25, 33 and the twelve system rows to More; accepting
// it opens the panel and leaves the colour unchanged, so no event is fired.
TEST_F(UiColorDropTest, KeysOpenTheGridOrThePanelAndMoveAcceptOrCancel)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Keys;
    bool OpenAfter;
    bool PanelAfter;
    int Selects;
    TColor Selected;
  };
  const TCase cases[] = {
      {"F4 opens the grid", {{Qt::Key_F4, {}}}, true, false, 0, clRed},
      {"Ctrl+Down opens the grid", {{Qt::Key_Down, Qt::ControlModifier}}, true, false, 0, clRed},
      {"Space opens the panel, not the grid", {{Qt::Key_Space, {}}}, false, true, 0, clRed},
      {"arrows move and Return accepts",
       {{Qt::Key_F4, {}}, {Qt::Key_Right, {}}, {Qt::Key_Down, {}}, {Qt::Key_Return, {}}},
       false, false, 1, UserColors[26 - 1]},  // entry 26: row 4, column 1
      {"Space accepts the open grid", {{Qt::Key_F4, {}}, {Qt::Key_Left, {}}, {Qt::Key_Space, {}}}, false, false, 1,
       UserColors[16 - 1]},
      {"Escape cancels", {{Qt::Key_F4, {}}, {Qt::Key_Up, {}}, {Qt::Key_Escape, {}}}, false, false, 0, clRed},
      {"F4 closes without choosing", {{Qt::Key_F4, {}}, {Qt::Key_Right, {}}, {Qt::Key_F4, {}}}, false, false, 0,
       clRed},
      {"accepting More opens the panel",
       {{Qt::Key_F4, {}}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}},
        {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}},
        {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, {}},
        {Qt::Key_Down, {}}, {Qt::Key_Return, {}}},
       false, true, 0, clRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->SetSelected(clRed);  // entry 17: row 3, column 0
    Selects = 0;
    for (const auto& [key, mods] : c.Keys) Key(key, mods);
    EXPECT_EQ(Edit->DroppedDown(), c.OpenAfter);
    EXPECT_EQ(UiActiveColorEdit() == Edit, c.PanelAfter);
    EXPECT_EQ(Selects, c.Selects);
    EXPECT_EQ(Edit->Selected(), c.Selected);
    // Holds for each outcome: a move that was cancelled, or that ended on More, must not leave the
    // highlight away from the committed entry.
    EXPECT_EQ(Grid()->CurrentIndex(), Grid()->CommittedIndex());
    if (!c.PanelAfter) {
      EXPECT_EQ(QApplication::focusWidget(), Edit->Widget());  // the grid never takes it
    }
    Edit->SetDroppedDown(false);
    // The panel window stays around once it has been created and may have taken the activation.
    // The form is made active and the field focused again, or the keys of the next case would miss
    // the field.
    if (QWidget* panel = UiColorPanelWindow()) {
      panel->close();
      LclTestShowActive(*Form);
      Edit->SetFocus();
    }
  }
}

TEST_F(UiColorDropTest, TheMouseHighlightsAndAcceptsInsideAndAfterLeavingTheGrid)
{
  struct TCase {
    const char* Name;
    int Press;    // entry pressed, -1 for a press outside the grid's cells
    bool Inside;  // released over the pressed entry, else outside the grid
    bool OpenAfter;
    TColor Selected;
    int Selects;
  };
  const TCase cases[] = {
      {"a click on an entry accepts it", 5, true, false, UserColors[4], 1},
      {"a press on an entry released outside accepts it", 43, false, false, clBtnFace, 1},
      {"a click on Default accepts it", 0, true, false, clDefault, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->SetSelected(clRed);
    Selects = 0;
    Edit->SetDroppedDown(true);
    ASSERT_TRUE(Popup()->isVisible());
    const QPoint at = CenterOf(c.Press);
    // Moving over an entry highlights it without choosing it; the choice is made on release.
    Mouse(QEvent::MouseMove, at);
    EXPECT_EQ(Grid()->CurrentIndex(), c.Press);
    Mouse(QEvent::MouseButtonPress, at);
    // A point 40 pixels below the popup. Leaving the grid with the button down keeps the pressed
    // entry, so the release out here still accepts it.
    const QPoint out(at.x(), Popup()->height() + 40);
    if (!c.Inside) Mouse(QEvent::MouseMove, out);
    Mouse(QEvent::MouseButtonRelease, c.Inside ? at : out);
    EXPECT_EQ(Edit->DroppedDown(), c.OpenAfter);
    EXPECT_EQ(Edit->Selected(), c.Selected);
    EXPECT_EQ(Selects, c.Selects);
  }
}

TEST_F(UiColorDropTest, AClickOnTheFaceOpensThePanelNotTheGrid)
{
  QTest::mouseClick(Edit->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(Edit->DroppedDown());
  EXPECT_EQ(UiActiveColorEdit(), Edit);
}

TEST_F(UiColorDropTest, ScreenshotsOfTheFieldsTheGridAndThePanel)
{
  const TColor colors[] = {clDefault, clBtnFace, static_cast<TColor>(0x123456), clRed};
  for (int i = 0; i < 4; ++i) {
    auto* e = new TUiColorEdit(Form.get());
    e->SetParent(Form.get());
    e->SetBounds(10, 60 + i * 32, 180, 25);
    e->SetSelected(colors[i]);
  }
  Edit->SetSelected(clBtnFace);
  LclTestShot(*Form->Handle(), "color-fields");  // the first one focused
  UiShowColorPanel(Edit);
  LclTestShot(*Form->Handle(), "color-fields-active");
  LclTestShot(*UiColorPanelWindow(), "color-panel-system");
  // Changing the colour and showing the panel again for the same field moves the panel from the
  // system list to the picker page.
  Edit->SetSelected(static_cast<TColor>(0x123456));
  UiShowColorPanel(Edit);
  LclTestShot(*UiColorPanelWindow(), "color-panel-picker");
  UiColorPanelWindow()->close();

  Edit->SetDroppedDown(true);
  Grid()->SetSelectedIndex(20);
  ASSERT_TRUE(Popup()->isVisible());
  const TPoint origin = Edit->ClientToScreen({0, 0});
  // The grid opens directly under the field, with its left edge at the field's left edge.
  EXPECT_EQ(Popup()->geometry().topLeft(), QPoint(origin.X, origin.Y + Edit->Height()));
  LclTestShot(*Popup(), "color-grid");
}

}  // namespace

namespace {

TEST_F(UiColorDropTest, AFieldFreedWhileOpenAndActiveLeavesNoPopupAndNoActiveField)
{
  Edit->SetDroppedDown(true);
  UiShowColorPanel(Edit);
  // Opened a second time so that the grid is down and the field is active in the panel at once,
  // even if showing the panel closed the popup.
  Edit->SetDroppedDown(true);
  QPointer<QWidget> popup = Popup();
  ASSERT_TRUE(popup && popup->isVisible());
  delete Edit;
  Edit = nullptr;
  // QPointer becomes null when its widget is destroyed, so both a destroyed and a merely hidden
  // popup are accepted.
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(UiActiveColorEdit(), nullptr);
}

TEST_F(UiColorDropTest, AFieldItsOnSelectFreesIsNotTouchedAfterwards)
{
  FreeOnSelect = true;
  Edit->SetDroppedDown(true);
  Grid()->SetSelectedIndex(5);
  // Fetched before Accept, because afterwards Edit is null and the popup can no longer be reached
  // through it.
  QPointer<QWidget> popup = Popup();
  Edit->Accept();
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(Edit, nullptr);
  EXPECT_TRUE(!popup || !popup->isVisible());
}

// The design gives the colour as a decimal number: 1193046 is 0x123456. The grid's height shows
// that AllowDefault reached it too, with 18 rows instead of 19. The second field sets nothing and
// keeps the initial values, Default allowed and selected.
TEST(UiColorWellDesign, ADesignSetsAllowDefaultAndTheColor)
{
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Text: TUiColorEdit\n"
               "    AllowDefault = False\n"
               "    Selected = 1193046\n"
               "  end\n"
               "  object Back: TUiColorEdit\n"
               "  end\n"
               "end\n");
  auto* text = dynamic_cast<TUiColorEdit*>(form.FindComponent("Text"));
  auto* back = dynamic_cast<TUiColorEdit*>(form.FindComponent("Back"));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(text->AllowDefault());
  EXPECT_EQ(text->Selected(), static_cast<TColor>(0x123456));
  EXPECT_EQ(text->ColorControl()->Height(), 18 * text->ColorControl()->CellSize() + 2);
  EXPECT_TRUE(back->AllowDefault());
  EXPECT_EQ(back->Selected(), clDefault);
}

}  // namespace
