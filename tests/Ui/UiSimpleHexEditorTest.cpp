// The simple hex editor on a real control offscreen: SetBytes, undo and
// redo with the caret coming back at its height in the view, deletions
// undone byte for byte, its editing keys, the popup menu's states and
// clicks, and screenshots with the popup open in light and dark.
#include "UiSimpleHexEditor.h"

#include "DvRuntimeVars.h"
#include "LclMenus.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtBeep.h"
#include "VtClipbrd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <string>
#include <vector>

// The editor with its notifications recorded.
class TNotedSimpleHexEditor : public TUiSimpleHexEditor {
public:
  using TUiSimpleHexEditor::TUiSimpleHexEditor;
  // Records the name of each notification and doesn't call the inherited method. The enum value is
  // the index, so the names must keep the order of TUiHexChangedNeed, and a new value needs a name
  // here.
  void NotifyEx(TUiHexChangedNeed Need) override
  {
    static const char* const names[] = {"Cur", "TopItem", "TopHorz", "Page", "Sel", "HorzInPage"};
    Notes.push_back(names[Need]);
  }
  void CountChange(void*) { ++Changes; }
  std::vector<std::string> Notes;
  int Changes = 0;
};

namespace {

// Byte i holds i modulo 256, so every byte tells its place within a block of 256: in
// Counting(480), byte 162 is 0xA2 and byte 256 is 0 again.
TVtBytes Counting(int Count)
{
  TVtBytes b(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return b;
}

}  // namespace

// Gives each test a focused editor whose notifications, changes and beeps are counted. Tests
// usually start with Load, which resets the counters, then send keys to the body widget or call
// the commands directly.
class UiSimpleHexEditorTest : public TLclWindowTest {
protected:
  UiSimpleHexEditorTest() : TLclWindowTest(520, 320) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Editor = new TNotedSimpleHexEditor(Window.get());
    Editor->SetParent(Window.get());
    Editor->SetBounds(10, 10, 420, 200);
    Editor->OnChanged = VtMethod<&TNotedSimpleHexEditor::CountChange>(Editor);
    Settle();
    Editor->SetFocus();
    Settle();
    VtSetBeepHook([this] { ++Beeps; });
  }
  void TearDown() override
  {
    // The hook set in SetUp captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    VtSetBeepHook([] { QApplication::beep(); });
    // Checked after each test: every update begun has ended and no edit group is left open.
    EXPECT_EQ(Editor->UpdateCount(), 0);
    EXPECT_FALSE(Editor->EditStack().GetEditing());
  }
  // Several passes, so that events posted while others are being handled get their turn too.
  static void Settle()
  {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // Places the caret on the first hex digit of Byte without a selection. The records are cleared
  // last, so that the notifications of loading and moving don't count in the test.
  void Load(const TVtBytes& Bytes, std::int64_t Byte)
  {
    Editor->SetBytes(Bytes);
    Editor->CmdMoveTo(TUiHexPos{Byte, partHex1}, false, true);
    Editor->Notes.clear();
    Editor->Changes = 0;
    Beeps = 0;
  }
  void Type(const char* Text) { QTest::keyClicks(Editor->Body().Widget(), QString::fromLatin1(Text)); }

  TNotedSimpleHexEditor* Editor = nullptr;
  int Beeps = 0;
};

TEST_F(UiSimpleHexEditorTest, SetBytesReportsOnlyARealChangeAndLeavesNothingToUndo)
{
  Editor->Notes.clear();
  // Empty bytes replacing empty bytes are no change and report nothing.
  Editor->SetBytes({});
  EXPECT_TRUE(Editor->Notes.empty());
  Editor->SetBytes(Counting(20));
  EXPECT_EQ(Editor->ByteCount(), 20);
  Editor->CmdMoveTo(TUiHexPos{12, partHex1}, false, true);
  Editor->Notes.clear();
  Editor->SetBytes({});
  EXPECT_EQ(Editor->ByteCount(), 0);
  EXPECT_EQ(Editor->CurPos().Byte, 0);
  // Emptying the editor pulls the caret from byte 12 back to 0, hence the two notes. OnChanged has
  // stayed silent through all the SetBytes calls so far.
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"Cur", "Sel"}));
  EXPECT_EQ(Editor->Changes, 0);
  // Nothing to undo: Ctrl+Z only beeps.
  Editor->SetBytes(Counting(4));
  QTest::keyClick(Editor->Body().Widget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Editor->GetBytes(), Counting(4));
  EXPECT_FALSE(Editor->Popup().AsEnabled(shtUndo));
}

TEST_F(UiSimpleHexEditorTest, UndoBringsBackTheByteTheCaretAndItsHeightInTheView)
{
  // With eight bytes to a row, byte 162 is in row 20 (20 * 8 + 2). Scrolling row 17 to the top
  // then leaves the caret three rows below it.
  Load(Counting(8 * 60), 8 * 20 + 2);
  Editor->CmdVScrollTo(17, false);
  ASSERT_EQ(Editor->CurItemIndex() - Editor->TopItem(), 3);
  // When overwriting, the two digits replace those of byte 162, which held 0xA2, and the length
  // stays the same. Each digit counts as one change.
  Editor->SetOverwriting(true);
  Type("AB");
  EXPECT_EQ(Editor->GetBytes()[8 * 20 + 2], 0xAB);
  EXPECT_EQ(Editor->Changes, 2);
  const TUiHexPos after = Editor->CurPos();
  // Scrolls away first, as otherwise the height in the view would be right even if undo didn't
  // restore it.
  Editor->CmdVScrollTo(40, false);
  QTest::keyClick(Editor->Body().Widget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Editor->GetBytes(), Counting(8 * 60));
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{8 * 20 + 2, partHex1}));
  EXPECT_EQ(Editor->CurItemIndex() - Editor->TopItem(), 3);
  // One Ctrl+Z takes back both digits, as one group, but still reports two changes, which brings
  // the count from 2 to 4.
  EXPECT_EQ(Editor->Changes, 4);
  QTest::keyClick(Editor->Body().Widget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Editor->GetBytes()[8 * 20 + 2], 0xAB);
  EXPECT_EQ(Editor->CurPos(), after);
  EXPECT_EQ(Beeps, 0);
  // The group's notifications came once, after it.
  EXPECT_EQ(Editor->UpdateCount(), 0);
}

TEST_F(UiSimpleHexEditorTest, UndoingADeletionReinsertsExactlyTheRemovedBytes)
{
  Load(Counting(32), 5);
  // The selection runs from the caret's old place up to, but not including, the new one: bytes 5
  // to 16, twelve in all, so 20 of the 32 remain.
  Editor->CmdMoveTo(TUiHexPos{17, partHex1}, true, true);
  QTest::keyClick(Editor->Body().Widget(), Qt::Key_Delete);
  TVtBytes expected = Counting(32);
  expected.erase(expected.begin() + 5, expected.begin() + 17);
  EXPECT_EQ(Editor->GetBytes(), expected);
  EXPECT_EQ(UiHexGrpCaption(Editor->EditStack().GetGrp(ekUndo)), "Delete");
  Editor->CmdEdit(ekUndo);
  EXPECT_EQ(Editor->GetBytes(), Counting(32));
  Editor->CmdEdit(ekRedo);
  EXPECT_EQ(Editor->GetBytes(), expected);
}

TEST_F(UiSimpleHexEditorTest, EditingKeysSelectCopyCutAndPaste)
{
  Load(Counting(6), 2);
  QWidget* body = Editor->Body().Widget();
  QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
  // A range names its first and last byte, both included, so six bytes are 0 to 5.
  EXPECT_EQ(Editor->Sel(), (TUiHexRange{0, 5}));
  QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "00 01 02 03 04 05");
  Editor->CmdMoveTo(TUiHexPos{1, partHex1}, false, true);
  // Moving from 1 to 3 selects bytes 1 and 2. The cut leaves the caret where they were, so the
  // paste below puts them back in the same place.
  Editor->CmdMoveTo(TUiHexPos{3, partHex1}, true, true);
  QTest::keyClick(body, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Editor->GetBytes(), (TVtBytes{0, 3, 4, 5}));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "01 02");
  QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Editor->GetBytes(), (TVtBytes{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(UiHexGrpCaption(Editor->EditStack().GetGrp(ekUndo)), "Paste");
  // The first undo takes back the paste and the second the cut. The bytes were already as loaded
  // before both, so only the two together end there again.
  QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Editor->GetBytes(), Counting(6));
  EXPECT_EQ(Beeps, 0);
}

TEST_F(UiSimpleHexEditorTest, PopupEnablesItsCommandsByState)
{
  Load(Counting(6), 2);
  TUiSimpleHexPopupMenu& popup = Editor->Popup();
  QGuiApplication::clipboard()->setText("not hex");
  struct TCase {
    const char* Name;
    bool Select;
    bool Text;
    std::vector<bool> Enabled;  // undo, redo, cut, copy, paste, delete, select all
  };
  const TCase cases[] = {
      {"no selection, text", false, true, {false, false, false, false, true, false, true}},
      {"selection, no clipboard", true, false, {false, false, true, true, false, true, true}},
  };
  for (const TCase& c : cases) {
    if (c.Text)
      QGuiApplication::clipboard()->setText("not hex");
    else
      QGuiApplication::clipboard()->clear();
    // The second case extends from byte 2, where the caret was left, to 4, which selects bytes 2
    // and 3.
    Editor->CmdMoveTo(TUiHexPos{c.Select ? 4 : 2, partHex1}, c.Select, true);
    Editor->CmdPopup();
    Settle();
    // The tag is also the index into Enabled, so each list must follow the order of the tags.
    for (int tag = shtUndo; tag <= shtSelectAll; ++tag)
      EXPECT_EQ(popup.Item(static_cast<TUiSimpleHexTag>(tag))->Enabled(), c.Enabled[tag]) << c.Name << " " << tag;
    // The popup is closed before the next round, so that the menu opens anew with the state of
    // that case.
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    Settle();
  }
  // A disabled command's click beeps and does nothing.
  Editor->CmdMoveTo(TUiHexPos{2, partHex1}, false, true);
  // The handler is called directly, because a disabled item can't be clicked in the open menu.
  popup.ItemClick(popup.Item(shtDelete));
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Editor->GetBytes(), Counting(6));
  popup.ItemClick(popup.Item(shtSelectAll));
  EXPECT_EQ(Editor->Sel(), (TUiHexRange{0, 5}));
  popup.ItemClick(popup.Item(shtDelete));
  EXPECT_TRUE(Editor->GetBytes().empty());
  // The deletion itself can be undone, so Undo is enabled although the editor is empty.
  EXPECT_TRUE(popup.AsEnabled(shtUndo));
}

TEST_F(UiSimpleHexEditorTest, ScreenshotsWithThePopupOpen)
{
  Load(Counting(40), 3);
  Editor->CmdMoveTo(TUiHexPos{9, partHex1}, true, true);
  QGuiApplication::clipboard()->setText("41 42");
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    clHexCurBgColor = dark ? TColor(0x7F7F00) : TColor(0xFFFF00);  // as the theme manager sets it
    Editor->Body().Perform(CM_STYLECHANGED);
    Settle();
    // The caret's colour is a global variable, so the body is told to repaint after it has
    // changed.
    Editor->InvalidateBody();
    Editor->CmdPopup();
    Settle();
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu);
    QImage shot = Window->Handle()->grab().toImage();
    {
      // The popup is a window of its own and missing from the grab of the main one. It is drawn in
      // at its offset, the difference of the two global origins. The block ends the painter before
      // the image is saved.
      QPainter painter(&shot);
      painter.drawImage(menu->mapToGlobal(QPoint(0, 0)) - Window->Handle()->mapToGlobal(QPoint(0, 0)),
                        menu->grab().toImage());
    }
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/simple-hex-editor-popup-%1.png").arg(dark ? "dark" : "light")));
    menu->close();
    Settle();
  }
  // These settings are global and would otherwise carry over into the tests that follow.
  UiDarkViews = false;
  LclTestSetDark(false);
  clHexCurBgColor = TColor(0xFFFF00);
}
