// The hex editor on real controls offscreen over TTestHexEditor: layout and
// hit testing, the change protocol, typing nibbles and characters, delete,
// cut, copy and paste with the offscreen clipboard, page keys, double click,
// a 64 GiB generated source with its scaled scroll bar, failing owners, and
// screenshots of two sides with differences, a gap and a selection.
#include "TestHexEditor.h"

#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "UiPanels.h"
#include "VtBeep.h"
#include "VtClipbrd.h"
#include "VtException.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>

#include <set>
#include <string>
#include <vector>

// Drives a real editor control and checks what a user action leaves behind: bytes, caret,
// selection, scroll position, undo groups, clipboard and beeps. The base fixture supplies the
// window, the Editor and the input helpers; this class adds a beep counter, a loader that gives a
// test a known start, and pixel helpers for the painted body. A typical test calls Load, sends
// keys, clicks or commands, and compares the state afterwards. Settle stands between an action and
// a check where pending events may still change the layout or the picture.
class UiHexEditorTest : public THexEditorWindowTest {
protected:
  void SetUp() override
  {
    THexEditorWindowTest::SetUp();
    // The hook captures this, so it may not outlive the fixture. TearDown therefore puts the plain
    // beep back before the base class takes the window down.
    VtSetBeepHook([this] { ++Beeps; });
  }
  void TearDown() override
  {
    VtSetBeepHook([] { QApplication::beep(); });
    THexEditorWindowTest::TearDown();
  }
  // New data, the caret at Byte (hex high nibble), no history, no notes.
  void Load(TVtBytes Bytes, std::int64_t Byte = 0, std::vector<TUiHexByteKind> Kinds = {},
            std::set<std::int64_t> Gaps = {})
  {
    Editor->SetData(std::move(Bytes), std::move(Kinds), std::move(Gaps));
    Editor->CmdMoveTo(TUiHexPos{Byte, partHex1}, false, true);
    Editor->Stack.Clear();
    Editor->Notes.clear();
    Settle();
  }
  QImage BodyShot() const { return Editor->Body().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Pixels of R in Shot that differ from Color.
  static int Differing(const QImage& Shot, const QRect& R, QRgb Color)
  {
    int n = 0;
    // QRect's right() and bottom() are the last pixels inside, hence <=. R must lie within Shot,
    // since pixel() needs valid coordinates. The mask drops the alpha byte, so only red, green and
    // blue are compared.
    for (int y = R.top(); y <= R.bottom(); ++y)
      for (int x = R.left(); x <= R.right(); ++x) n += (Shot.pixel(x, y) & 0xFFFFFF) != (Color & 0xFFFFFF);
    return n;
  }
  QRgb BodyRgb() const
  {
    // TColor holds red in the low byte and QRgb holds blue there, so the channels are taken apart
    // and put together again. ColorToRGB comes first because Color() may be a system colour index
    // instead of a colour value.
    const TColor c = ColorToRGB(Editor->Color());
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }

  // Calls of the beep hook so far. GoogleTest builds a new fixture for every test, so it starts at
  // 0.
  int Beeps = 0;
};

using TPart = TUiHexPart;

// ---------------------------------------------------------------------------
// Layout, display and hit testing

TEST_F(UiHexEditorTest, EmptyEditorShowsOneRowWithAHatchedCellPastTheEnd)
{
  EXPECT_EQ(Editor->ByteCount(), 0);
  // Even without data there is a row, because the caret needs a place at byte 0, the position past
  // the end.
  EXPECT_EQ(Editor->ItemCount(), 1);
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{0, partHex1}));
  EXPECT_FALSE(Editor->SelExists());
  const QImage shot = BodyShot();
  const int h = Editor->ItemHeight(), w = Editor->CharWidth();
  // The hatch over the cell of byte 0 in both parts; the body below is plain.
  const int ansi = Editor->HorzToX(Editor->ColToHorz(0, partAnsi));
  EXPECT_GT(Differing(shot, QRect(Editor->HorzToX(0), 0, 2 * w, h), BodyRgb()), 0);
  EXPECT_GT(Differing(shot, QRect(ansi, 0, w, h), BodyRgb()), 0);
  EXPECT_EQ(Differing(shot, QRect(0, h + 1, 4 * w, h), BodyRgb()), 0);
}

TEST_F(UiHexEditorTest, HatchingScrollsWithTheRows)
{
  // Every byte missing: the hatch of one data row must look the same one
  // row higher after scrolling by one row.
  Load(TestBytes(8 * 40), 0, std::vector<TUiHexByteKind>(8 * 40, byteMissing));
  const int h = Editor->ItemHeight();
  // Column 3 is the high digit of byte 1, so the rectangle covers that byte's two digits in the
  // third visible row.
  const QRect cell(Editor->HorzToX(3), 2 * h, 2 * Editor->CharWidth(), h);
  const QImage before = BodyShot().copy(cell);
  Editor->CmdVScrollTo(1, false);
  Editor->Body().Repaint();
  Settle();
  // After scrolling by one, the same data row stands one row height further up, hence the shift by
  // -h. A hatch tied to the window instead of the rows could come out shifted here.
  EXPECT_EQ(BodyShot().copy(cell.translated(0, -h)), before);
  // Two blank cells would be equal as well, so this makes sure that a hatch was there to compare.
  EXPECT_GT(Differing(before, before.rect(), BodyRgb()), 0);
}

TEST_F(UiHexEditorTest, LayoutColumnsFollowTheGroups)
{
  struct TCase {
    int Size, Count;
    int HorzCount;
    int Hex2OfLast;  // low digit of the row's last byte
    int Ansi0;
  };
  // A byte takes three columns, and a further blank separates groups of more than one byte. For 4
  // x 2 the second group starts at 13, so the last low digit is at 13 + 3 * 3 + 1 = 23, the
  // characters start at 26 after two blanks, and 26 + 8 gives 34 columns. Groups of size 1 get no
  // further blank, so 1 x 8 equals 8 x 1.
  const TCase cases[] = {
      {8, 1, 33, 22, 25},
      {1, 8, 33, 22, 25},
      {4, 2, 34, 23, 26},
      {8, 2, 66, 47, 50},
  };
  for (const TCase& c : cases) {
    Editor->SetGroupByteCount(c.Size);
    Editor->SetGroupCount(c.Count);
    EXPECT_EQ(Editor->ItemByteCount(), c.Size * c.Count);
    EXPECT_EQ(Editor->HorzCount(), c.HorzCount) << c.Size << "x" << c.Count;
    EXPECT_EQ(UiHorzCount(c.Size, c.Count), c.HorzCount);
    EXPECT_EQ(Editor->ColToHorz(c.Size * c.Count - 1, partHex2), c.Hex2OfLast) << c.Size << "x" << c.Count;
    EXPECT_EQ(Editor->ColToHorz(0, partAnsi), c.Ansi0) << c.Size << "x" << c.Count;
  }
}

TEST_F(UiHexEditorTest, GroupCountDetectAddsAGroupPerFittingWidth)
{
  Editor->SetScrollBars(ssNone);
  Editor->SetBorderKind(bkNone);
  Settle();
  // What the control uses up around its body. Added to the width below, it makes the body exactly
  // Columns characters wide, which matters because the cases sit right at the limits, such as 65
  // and 66.
  const int frame = Editor->Width() - Editor->Body().ClientWidth();
  struct TCase {
    int Size;
    int Columns;
    int Groups;
  };
  // 4 x size + 1 columns per group; size 1: a group per 4 columns after the first.
  const TCase cases[] = {
      {8, 32, 1}, {8, 65, 1}, {8, 66, 2}, {8, 98, 2}, {8, 99, 3}, {1, 4, 1},
      {1, 5, 1},  {1, 8, 1},  {1, 9, 2},  {1, 12, 2}, {1, 13, 3}, {2, 18, 2},
  };
  for (const TCase& c : cases) {
    Editor->SetGroupByteCount(c.Size);
    Editor->SetGroupCountDetect(true);
    Editor->SetBounds(10, 10, c.Columns * Editor->CharWidth() + frame, 200);
    Settle();
    EXPECT_EQ(Editor->HorzInPage(), c.Columns);
    // With size 8 a group needs 33 columns, so 65 still gives one group and 66 gives two. A width
    // too small for one group, such as 32, still gives one.
    EXPECT_EQ(Editor->GroupCount(), c.Groups) << c.Size << " at " << c.Columns;
    EXPECT_EQ(UiGroupCount(c.Size, c.Columns), c.Groups);
  }
}

TEST_F(UiHexEditorTest, ClicksLandOnTheNibbleOrCharacterOfTheColumn)
{
  struct TCase {
    const char* Name;
    int Size, Count;
    int Horz;
    TUiHexPos Expected;
  };
  // Blanks belong to a neighbouring byte. A single blank goes to the low digit before it; of the
  // two blanks between groups, the first goes to the byte on its left and the second to the byte
  // on its right.
  const TCase cases[] = {
      {"high digit", 8, 1, 3, {1, partHex1}},
      {"low digit", 8, 1, 4, {1, partHex2}},
      {"space after a byte", 8, 1, 2, {0, partHex2}},
      {"first gap space", 4, 2, 11, {3, partHex2}},
      {"second gap space", 4, 2, 12, {4, partHex1}},
      {"space of group size 1", 1, 8, 5, {1, partHex2}},
      {"column left of the characters", 8, 1, 24, {0, partAnsi}},
      {"a character", 8, 1, 27, {2, partAnsi}},
  };
  Load(TestBytes(64));
  for (const TCase& c : cases) {
    Editor->SetGroupByteCount(c.Size);
    Editor->SetGroupCount(c.Count);
    Settle();
    Click(CellPoint(c.Horz, 0));
    EXPECT_EQ(Editor->CurPos(), c.Expected) << c.Name;
    EXPECT_FALSE(Editor->SelExists()) << c.Name;
  }
  // A low nibble of a missing byte is its high nibble.
  Load(TestBytes(16), 0, {byteSame, byteMissing, byteSame});
  // The last table row left the layout at 8 x 1, where column 4 is the low digit of byte 1. That
  // byte is missing and has no digits to tell apart, so the caret goes to partHex1.
  Click(CellPoint(4, 0));
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{1, partHex1}));
}

TEST_F(UiHexEditorTest, InsertingAboveTheFirstVisibleRowKeepsTheSameBytesOnScreen)
{
  Load(TestBytes(800));
  Editor->CmdVScrollTo(10, false);
  ASSERT_EQ(Editor->TopItem(), 10);
  // The caret above the view, then inside it.
  Editor->Insert(8, TestBytes(16));
  // 16 bytes are two rows of 8, so the top row moves from 10 to 12 and the same bytes stay in
  // view. Removing 24 bytes then takes it back three rows to 9.
  EXPECT_EQ(Editor->TopItem(), 12);
  Editor->Remove(0, 24);
  EXPECT_EQ(Editor->TopItem(), 9);
  Editor->CmdMoveTo(TUiHexPos{8 * 11 + 2, partHex1}, false, false);
  Editor->Insert(0, TestBytes(8 * 3));
  EXPECT_EQ(Editor->TopItem(), 12);
  // The caret was on byte 90 in row 11. 24 bytes inserted before it move it to 114, which is row
  // 14 in the same column.
  EXPECT_EQ(Editor->CurPos().Byte, 8 * 14 + 2);
}

TEST_F(UiHexEditorTest, ChangesAreReportedOnceInTheFixedOrder)
{
  Load(TestBytes(800), 0);
  Editor->CmdMove(TUiHexEditor::mkRight, false);
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"Cur", "Sel"}));
  Editor->Notes.clear();
  Editor->CmdVScrollTo(5, false);
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"TopItem", "Page"}));
  Editor->Notes.clear();
  Editor->BeginUpdate();
  Editor->CmdVScrollTo(7, false);
  Editor->CmdMoveTo(TUiHexPos{90, partHex1}, true, false);
  Editor->CmdVScrollTo(8, false);
  // Between BeginUpdate and EndUpdate nothing is reported. EndUpdate then reports the sum: the two
  // scrolls become one TopItem, and the order is that of the protocol, not that of the calls.
  EXPECT_TRUE(Editor->Notes.empty());
  Editor->EndUpdate();
  EXPECT_EQ(Editor->Notes, (std::vector<std::string>{"Cur", "TopItem", "Page", "Sel"}));
  EXPECT_EQ(Editor->VScrollBar().Position(), 8);
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(UiHexEditorTest, TypingInInsertModeMakesOneByteFromTwoDigitsInOneGroup)
{
  Load(TestBytes(10), 5);
  const TVtBytes before = Editor->Bytes;
  Type("41");
  ASSERT_EQ(Editor->Bytes.size(), 11u);
  // The first digit inserts a byte with a zero low half, the second fills that half in. That is
  // why two digits add only one byte, and why the single "c" below reads 0xC0.
  EXPECT_EQ(Editor->Bytes[5], 0x41);
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{6, partHex1}));
  Type("c");
  EXPECT_EQ(Editor->Bytes[6], 0xC0);
  EXPECT_EQ(Editor->Stack.GroupCount(), 1);
  // The three digits share one group, so a single undo takes back both new bytes.
  Editor->CmdEdit(ekUndo);
  EXPECT_EQ(Editor->Bytes, before);
  // A moved caret starts a new group; a character not a hex digit is ignored.
  Type("7");
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  Type("8z");
  // One group for "7" and one for "8" after the caret moved. The "z" adds neither a group nor a
  // beep.
  EXPECT_EQ(Editor->Stack.GroupCount(), 2);
  EXPECT_EQ(Beeps, 0);
}

TEST_F(UiHexEditorTest, OverwritingReplacesNibblesAndInsertsOnMissingBytes)
{
  Load(TestBytes(8), 1, {byteSame, byteSame, byteSame, byteMissing, byteSame, byteSame, byteSame, byteSame});
  Editor->SetOverwriting(true);
  Type("ab");
  EXPECT_EQ(Editor->Bytes[1], 0xAB);
  EXPECT_EQ(Editor->Bytes.size(), 8u);
  Editor->CmdMoveTo(TUiHexPos{3, partHex1}, false, true);
  // Typing "ab" has already counted edits, so both counters restart here to show only what the
  // next digit does.
  Editor->Modifies = Editor->Inserts = 0;
  Type("7");
  // A missing byte has no value to overwrite, so the digit inserts a real one even in overwrite
  // mode, and the size grows from 8 to 9.
  EXPECT_EQ(Editor->Inserts, 1);
  EXPECT_EQ(Editor->Modifies, 0);
  EXPECT_EQ(Editor->Bytes.size(), 9u);
  EXPECT_EQ(Editor->Bytes[3], 0x70);
}

TEST_F(UiHexEditorTest, DeletingFindsRealBytesOrDoesNothing)
{
  const std::vector<TUiHexByteKind> twoMissing{byteMissing, byteMissing, byteSame, byteMissing,
                                               byteMissing, byteSame,    byteSame, byteSame};
  struct TCase {
    const char* Name;
    std::vector<TUiHexByteKind> Kinds;
    std::int64_t Caret;
    std::int64_t SelTo;  // -1: no selection
    Qt::Key Key;
    std::string Expected;
    std::int64_t ExpectedCaret;
    int Groups;
  };
  // Hex() shows a missing byte as "--". Backspace at 5 passes the missing bytes 4 and 3 and
  // removes byte 2, where the caret ends. Delete at 3 passes 3 and 4 and removes byte 5. Where no
  // real byte is found, the data, the caret and the undo stack stay as they were.
  const TCase cases[] = {
      {"backspace at 0", {}, 0, -1, Qt::Key_Backspace, "30 31 32 33 34 35 36 37", 0, 0},
      {"backspace after only missing bytes", twoMissing, 2, -1, Qt::Key_Backspace, "-- -- 32 -- -- 35 36 37", 2, 0},
      {"backspace over missing bytes", twoMissing, 5, -1, Qt::Key_Backspace, "-- -- -- -- 35 36 37", 2, 1},
      {"delete over missing bytes", twoMissing, 3, -1, Qt::Key_Delete, "-- -- 32 -- -- 36 37", 5, 1},
      {"delete of only missing bytes", twoMissing, 3, 5, Qt::Key_Delete, "-- -- 32 -- -- 35 36 37", 3, 0},
      {"delete of a selection", {}, 2, 5, Qt::Key_Delete, "30 31 35 36 37", 2, 1},
  };
  for (const TCase& c : cases) {
    Load(TestBytes(8), c.SelTo >= 0 ? c.SelTo : c.Caret, c.Kinds);
    // Load put the caret, and with it the anchor, at SelTo; this move extends back to Caret. The
    // selection is thus Caret up to SelTo - 1, with the caret at its low end.
    if (c.SelTo >= 0) Editor->CmdMoveTo(TUiHexPos{c.Caret, partHex1}, true, true);
    Press(c.Key);
    EXPECT_EQ(Editor->Hex(), c.Expected) << c.Name;
    EXPECT_EQ(Editor->CurPos().Byte, c.ExpectedCaret) << c.Name;
    EXPECT_EQ(Editor->Stack.GroupCount(), c.Groups) << c.Name;
  }
}

TEST_F(UiHexEditorTest, CutPutsBothFormsOnTheClipboardAsOneStepApartFromTyping)
{
  Load(TestBytes(8), 0);
  Type("AB");
  Editor->CmdMoveTo(TUiHexPos{2, partHex1}, false, true);
  Editor->CmdMoveTo(TUiHexPos{4, partHex1}, true, true);
  // Typing put AB in front, so bytes 2 and 3, the selection, are now 31 and 32.
  Editor->CmdDelete(TUiHexEditor::dkCut);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text().toStdString(), "31 32");
  EXPECT_EQ(data->data(CF_OctetStream()), QByteArray("12"));
  EXPECT_EQ(Editor->Hex(), "AB 30 33 34 35 36 37");
  // The typed byte and the cut are separate groups, so the undo below brings back only the cut
  // bytes and leaves AB for the next undo.
  EXPECT_EQ(Editor->Stack.GroupCount(), 2);
  EXPECT_EQ(UiHexGrpCaption(Editor->Stack.GetGrp(ekUndo)), "Cut");
  Editor->CmdEdit(ekUndo);
  EXPECT_EQ(Editor->Hex(), "AB 30 31 32 33 34 35 36 37");
  EXPECT_EQ(UiHexGrpCaption(Editor->Stack.GetGrp(ekUndo)), "Insert");
  // Copy in the character part: the bytes as text.
  Editor->CmdMove(TUiHexEditor::mkToOther, false);
  Editor->CmdMoveTo(TUiHexPos{4, partAnsi}, true, true);
  Editor->CmdCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(CF_OctetStream()), QByteArray("12"));
}

TEST_F(UiHexEditorTest, PasteTakesWholeHexPairsAndBlanksOnly)
{
  struct TCase {
    const char* Text;
    std::string Expected;
    int Beeps;
  };
  // Blanks may stand between pairs or around them, but not split one: "41 4" ends in half a byte
  // and is refused as a whole. Empty text is neither an error nor an edit, so it gives no beep and
  // no group.
  const TCase cases[] = {
      {"4G", "30 31 32 33", 1},
      {"414", "30 31 32 33", 1},
      {"41 4", "30 31 32 33", 1},
      {"41-42", "30 31 32 33", 1},
      {"41 42", "30 41 42 31 32 33", 0},
      {" 4142\n43\t", "30 41 42 43 31 32 33", 0},
      {"", "30 31 32 33", 0},
  };
  for (const TCase& c : cases) {
    Load(TestBytes(4), 1);
    Beeps = 0;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Text));
    Editor->CmdInsert(TUiHexEditor::ikPaste);
    EXPECT_EQ(Editor->Hex(), c.Expected) << c.Text;
    EXPECT_EQ(Beeps, c.Beeps) << c.Text;
    // A refused or empty paste must leave no group, or undo would have a step that changes
    // nothing. Unchanged data is used as the sign for that.
    EXPECT_EQ(Editor->Stack.GroupCount(), c.Expected == "30 31 32 33" ? 0 : 1) << c.Text;
  }
}

TEST_F(UiHexEditorTest, AnOctetStreamPasteIsOneInsertInOneGroup)
{
  Load(TestBytes(4), 2);
  QByteArray raw(1 << 20, '\0');
  // The cast keeps the low byte of i * 13, so neighbouring bytes differ and a shifted or cut-off
  // copy would not compare equal.
  for (int i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 13);
  auto* data = new QMimeData;
  data->setData(CF_OctetStream(), raw);
  // This text is no valid hex and would be refused with a beep if it were used. That Beeps stays 0
  // shows that the octet stream goes first.
  data->setText("not hex at all");
  // The clipboard takes ownership of data, so the test does not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  Editor->CmdInsert(TUiHexEditor::ikPaste);
  EXPECT_EQ(Editor->Inserts, 1);
  EXPECT_EQ(Editor->Stack.GroupCount(), 1);
  ASSERT_EQ(Editor->Bytes.size(), 4u + raw.size());
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Editor->Bytes.data()) + 2, raw.size()), raw);
  EXPECT_EQ(Editor->CurPos().Byte, 2 + raw.size());
  EXPECT_EQ(Beeps, 0);
}

TEST_F(UiHexEditorTest, ACharacterOutsideTheCodePageIsRefusedWithTheBeep)
{
  Load(TestBytes(4), 1);
  Editor->CmdMove(TUiHexEditor::mkToOther, false);
  ASSERT_EQ(Editor->CurPos().Part, partAnsi);
  Type(QString::fromUtf8("é"));
  // The character part answers a character it cannot store with a beep, unlike the hex part, which
  // ignores a wrong digit silently.
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Editor->Inserts, 0);
  EXPECT_EQ(Editor->Hex(), "30 31 32 33");
  Type("A");
  EXPECT_EQ(Editor->Hex(), "30 41 31 32 33");
  // A character is a whole byte, so one key moves the caret to the next byte.
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{2, partAnsi}));
}

TEST_F(UiHexEditorTest, AFailingOwnerClosesTheGroupAndLeavesTheCaretInTheData)
{
  Load(TestBytes(16), 4);
  Editor->RaiseOnEdit = true;
  EXPECT_THROW(Editor->CmdInsert(TUiHexEditor::ikByte, u'4'), EVtException);
  // The group must be closed although the owner threw; left open, it would still be taking edits
  // when the next command starts.
  EXPECT_FALSE(Editor->Stack.GetEditing());
  Editor->CmdMoveTo(TUiHexPos{12, partHex1}, true, true);
  EXPECT_THROW(Editor->CmdDelete(TUiHexEditor::dkSel), EVtException);
  EXPECT_FALSE(Editor->Stack.GetEditing());
  EXPECT_LE(Editor->CurPos().Byte, Editor->ByteCount());
  // Editing again after the failure works.
  Editor->RaiseOnEdit = false;
  Editor->CmdMoveTo(TUiHexPos{12, partHex1}, true, true);
  Editor->CmdDelete(TUiHexEditor::dkSel);
  // 8 bytes remain because the failed delete removed nothing and the anchor stayed at 4: this
  // delete takes bytes 4 to 11 of the 16.
  EXPECT_EQ(Editor->Bytes.size(), 8u);
  EXPECT_LE(Editor->SelAnchor(), Editor->ByteCount());
}

TEST_F(UiHexEditorTest, AReadOnlyOwnerGetsTheBeep)
{
  Load(TestBytes(4), 1);
  Editor->ReadOnly = true;
  Type("4");
  Press(Qt::Key_Delete);
  EXPECT_EQ(Beeps, 2);
  EXPECT_EQ(Editor->Hex(), "30 31 32 33");
  // Nothing to undo: the beep.
  Editor->CmdEdit(ekUndo);
  EXPECT_EQ(Beeps, 3);
}

// ---------------------------------------------------------------------------
// Keys, mouse and scrolling

TEST_F(UiHexEditorTest, PageKeysScrollAndMoveWithShift)
{
  Load(TestBytes(8 * 100), 3);
  const int page = Editor->ItemsInPage();
  // With very small pages the rows expected in the table would run into each other and prove
  // little.
  ASSERT_GT(page, 2);
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    std::int64_t Top;
    std::int64_t CaretRow;
  };
  // Shift moves the caret a page and the view with it; without, only the view.
  const TCase cases[] = {
      {Qt::Key_PageDown, Qt::ShiftModifier, page, page},
      {Qt::Key_PageDown, Qt::ShiftModifier, 2 * page, 2 * page},
      {Qt::Key_PageUp, Qt::NoModifier, page, 2 * page},
      {Qt::Key_PageDown, Qt::NoModifier, 2 * page, 2 * page},
      {Qt::Key_PageUp, Qt::ShiftModifier, page, page},
      {Qt::Key_End, Qt::NoModifier, 101 - page, page},
      {Qt::Key_Home, Qt::NoModifier, 0, page},
  };
  for (const TCase& c : cases) {
    Press(c.Key, c.Mods);
    EXPECT_EQ(Editor->TopItem(), c.Top) << c.Key << " " << c.Mods;
    EXPECT_EQ(Editor->CurItemIndex(), c.CaretRow) << c.Key << " " << c.Mods;
    EXPECT_EQ(Editor->CurPos().Byte % 8, 3);
  }
  // One bar update per key, however many properties the key changed.
  EXPECT_EQ(Editor->VScrollUpdates, static_cast<int>(std::size(cases)));
  // Shift+PageDown selected from the anchor to the caret.
  Press(Qt::Key_PageDown, Qt::ShiftModifier);
  // The anchor is still at 3, as the plain keys did not touch the selection. The caret went from
  // row page to row 2 * page, so its byte is 3 + 16 * page, and the range ends one before it.
  EXPECT_EQ(Editor->Sel(), (TUiHexRange{3, 3 + 16 * page - 1}));
}

TEST_F(UiHexEditorTest, ArrowKeysMoveByNibbleRowAndRowEnds)
{
  Load(TestBytes(40), 9);
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    TUiHexPos Expected;
  };
  // The steps are chained. Down keeps the digit, 9 to 17. Ctrl+Left and Ctrl+Right go to the first
  // and last byte of the row, 16 and 23, while Ctrl+Down goes to 40, the position past the last
  // byte.
  const TCase cases[] = {
      {Qt::Key_Right, Qt::NoModifier, {9, partHex2}},
      {Qt::Key_Right, Qt::NoModifier, {10, partHex1}},
      {Qt::Key_Left, Qt::NoModifier, {9, partHex2}},
      {Qt::Key_Down, Qt::NoModifier, {17, partHex2}},
      {Qt::Key_Left, Qt::ControlModifier, {16, partHex1}},
      {Qt::Key_Right, Qt::ControlModifier, {23, partHex1}},
      {Qt::Key_Down, Qt::ControlModifier, {40, partHex1}},
      {Qt::Key_Up, Qt::ControlModifier, {0, partHex1}},
      {Qt::Key_Tab, Qt::NoModifier, {0, partAnsi}},
      {Qt::Key_Right, Qt::NoModifier, {1, partAnsi}},
  };
  for (const TCase& c : cases) {
    Press(c.Key, c.Mods);
    EXPECT_EQ(Editor->CurPos(), c.Expected) << c.Key << " " << c.Mods;
  }
  Press(Qt::Key_Right, Qt::ShiftModifier);
  // Both ends of a range are inclusive, so {1, 1} is one selected byte.
  EXPECT_EQ(Editor->Sel(), (TUiHexRange{1, 1}));
}

TEST_F(UiHexEditorTest, DoubleClickSelectsTheRunOfDifferences)
{
  const std::vector<TUiHexByteKind> kinds{byteSame, byteSame, byteDiff, byteDiff, byteMissing,
                                          byteDiff, byteDiff, byteSame, byteDiff};
  struct TCase {
    std::int64_t Byte;
    TUiHexRange Expected;
  };
  // A gap stands before byte 5.
  const TCase cases[] = {{3, {2, 4}}, {2, {2, 4}}, {6, {5, 6}}, {0, {0, 0}}, {8, {8, 8}}};
  for (const TCase& c : cases) {
    Load(TestBytes(9), 0, kinds, {5});
    const QPoint p = CellPoint(Editor->ColToHorz(static_cast<int>(c.Byte % 8), partHex1), c.Byte / 8);
    Click(p);
    QTest::mouseDClick(Editor->Body().Widget(), Qt::LeftButton, {}, p);
    Settle();
    EXPECT_EQ(Editor->Sel(), c.Expected) << c.Byte;
  }
}

TEST_F(UiHexEditorTest, DraggingSelectsAndBelowTheBodyScrolls)
{
  Load(TestBytes(8 * 100), 0);
  QWidget* body = Editor->Body().Widget();
  QTest::mousePress(body, Qt::LeftButton, {}, CellPoint(3, 0));
  QTest::mouseMove(body, CellPoint(9, 2));
  Settle();
  EXPECT_TRUE(Editor->Tracking());
  EXPECT_EQ(Editor->CurPos(), (TUiHexPos{19, partHex1}));
  // The press was on byte 1 and the caret is before byte 19, so the selection ends at 18.
  EXPECT_EQ(Editor->Sel(), (TUiHexRange{1, 18}));
  // Far below the body: rows by distance, the view following.
  QTest::mouseMove(body, QPoint(CellPoint(9, 0).x(), body->height() + 5 * Editor->ItemHeight()));
  ASSERT_TRUE(Editor->ActiveTimerRunning());
  // The distance is measured from the top of the body's last row height. The body height cancels
  // out, which leaves 6 rows per tick: the caret goes from row 2 to 8 and then to 14.
  const int step = (body->height() + 5 * Editor->ItemHeight() - (body->height() - Editor->ItemHeight())) /
                   Editor->ItemHeight();
  // The tick is called directly, so the result does not depend on how fast the test runs.
  Editor->ActiveTimerTimer(nullptr);
  EXPECT_EQ(Editor->CurItemIndex(), 2 + step);
  Editor->ActiveTimerTimer(nullptr);
  EXPECT_EQ(Editor->CurItemIndex(), 2 + 2 * step);
  EXPECT_EQ(Editor->TopItem() + Editor->ItemsInPage() - 1, Editor->CurItemIndex());
  EXPECT_EQ(Editor->Sel().Low, 1);
  QTest::mouseRelease(body, Qt::LeftButton, {}, CellPoint(9, 2));
  EXPECT_FALSE(Editor->Tracking());
  EXPECT_FALSE(Editor->ActiveTimerRunning());
}

TEST_F(UiHexEditorTest, SixtyFourGiBScrollToBothEndsThroughTheScaledBar)
{
  // At 8 bytes a row this is 2^33 rows and one for the end, more than a 32-bit integer holds. Row
  // numbers must therefore stay 64-bit, and the bar works on a scaled range.
  constexpr std::int64_t size = std::int64_t{64} << 30;
  Editor->SetGenerated(size);
  Settle();
  const std::int64_t maxTop = Editor->ItemCount() - Editor->ItemsInPage();
  ASSERT_GT(Editor->ItemCount(), TUiHexEditor::VScrollBarLimit);
  Press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Editor->TopItem(), maxTop);
  EXPECT_EQ(Editor->CurPos().Byte, size);
  EXPECT_EQ(Editor->CurItemIndex(), Editor->ItemCount() - 1);
  EXPECT_EQ(Editor->VScrollBar().Position(), Editor->VScrollBar().Max());
  Press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Editor->TopItem(), 0);
  EXPECT_EQ(Editor->VScrollBar().Position(), 0);
  // The thumb dragged to the bottom of the real bar.
  auto* bar = qobject_cast<QScrollBar*>(Editor->VScrollBar().Widget());
  ASSERT_TRUE(bar);
  Settle();
  // The slider is marked as held down while it moves, so that Qt treats this as a drag of the
  // thumb and not as a plain change of value.
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum());
  bar->triggerAction(QAbstractSlider::SliderMove);
  bar->setSliderDown(false);
  Settle();
  EXPECT_EQ(Editor->TopItem(), maxTop);
  // One row down from the top and back, in scaled units too.
  Editor->CmdVScroll(scTop, 0, false);
  Editor->CmdVScroll(scLineDown, 0, false);
  // One bar unit can stand for several rows, so a line step has to count rows. Going through the
  // bar position would skip rows or not move at all.
  EXPECT_EQ(Editor->TopItem(), 1);
  for (const std::int64_t item : {std::int64_t{0}, maxTop / 3, maxTop - 1, maxTop}) {
    const int pos = Editor->ItemToBarPos(item);
    EXPECT_GE(pos, 0);
    EXPECT_LE(pos, TUiHexEditor::VScrollBarLimit);
    // Scaling loses precision in between, so only the two ends must convert back exactly. Without
    // that, the first or last row could not be reached with the thumb.
    if (item == 0 || item == maxTop) {
      EXPECT_EQ(Editor->BarPosToItem(pos), item);
    }
  }
  // The last row shows the last byte; nothing was asked for outside the data.
  Editor->CmdVScroll(scBottom, 0, false);
  Editor->Repaint();
  Settle();
}

TEST_F(UiHexEditorTest, NothingOfTheOwnerIsCalledOnceDestructionBegan)
{
  Load(TestBytes(8 * 100), 0);
  QWidget* body = Editor->Body().Widget();
  QTest::mousePress(body, Qt::LeftButton, {}, CellPoint(3, 0));
  QTest::mouseMove(body, QPoint(CellPoint(9, 0).x(), body->height() + 40));
  ASSERT_TRUE(Editor->ActiveTimerRunning());
  int pos = 0;
  Editor->VScrollBar().OnScroll(&Editor->VScrollBar(), scPageDown, pos);  // queues a deferred bar update
  Editor->CmdVScrollTo(50, true);
  // The editor goes while a drag, its timer and a queued bar update are still pending. Nothing is
  // compared afterwards: the test passes if the events handled below do not reach the deleted
  // object.
  delete Editor;
  Editor = nullptr;
  Settle();
  // Sent to the window, because the body that got the press no longer exists.
  QTest::mouseRelease(Window->Handle(), Qt::LeftButton);
  Settle();
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(UiHexEditorTest, ScreenshotsOfTwoSidesWithDifferencesAGapAndASelection)
{
  // The fixture's editor would cover the two sides, which are created here with their own layout.
  delete Editor;
  Editor = nullptr;
  Window->SetBounds(40, 40, 940, 330);
  Settle();
  TVtBytes left, right;
  const std::string text = "The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs.";
  for (const char c : text) left.push_back(static_cast<std::uint8_t>(c));
  // Copied before the left side gets its two last bytes, so the right side ends two bytes earlier.
  right = left;
  std::vector<TUiHexByteKind> lk(left.size(), byteSame), rk(right.size(), byteSame);
  for (int i = 10; i < 15; ++i) {
    // Bytes 10 to 14 are "brown" on the left and become "BLACK" on the right.
    right[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>("BLACK"[i - 10]);
    lk[static_cast<std::size_t>(i)] = rk[static_cast<std::size_t>(i)] = byteDiff;
  }
  // Bytes 40 to 43 are "dog.": missing on the right, a difference on the left, with the gap before
  // byte 40 on both sides.
  for (int i = 40; i < 44; ++i) rk[static_cast<std::size_t>(i)] = byteMissing;
  for (int i = 40; i < 44; ++i) lk[static_cast<std::size_t>(i)] = byteDiff;
  left.push_back(0xC3);
  left.push_back(0x0A);
  lk.push_back(byteDiff);
  lk.push_back(byteDiff);
  TTestHexEditor* sides[2];
  for (int side = 0; side < 2; ++side) {
    auto* e = new TTestHexEditor(Window.get(), side, false);
    e->SetParent(Window.get());
    e->SetBounds(10 + side * 465, 10, 455, 300);
    e->SetShowItemNum(true);
    e->SetData(side == 0 ? left : right, side == 0 ? lk : rk, {40});
    sides[side] = e;
  }
  Settle();
  sides[0]->SetFocus();
  Settle();
  sides[0]->CmdMoveTo(TUiHexPos{18, partHex1}, false, true);
  sides[0]->CmdMoveTo(TUiHexPos{30, partHex2}, true, true);
  sides[1]->CmdMoveTo(TUiHexPos{12, partAnsi}, false, true);
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    // With red in the low byte, 0xFFFF00 is cyan and 0x7F7F00 its darker form.
    clHexCurBgColor = dark ? TColor(0x7F7F00) : TColor(0xFFFF00);  // as the theme manager sets it
    for (TTestHexEditor* e : sides) {
      // The difference colours as a view sets them for its appearance.
      e->SetDiffBgColor(dark ? TColor{0x3A2A5A} : TColor{0xE3E3FF});
      e->SetDiffFgColor(dark ? TColor{0x9090FF} : TColor{0x0000FF});
      e->Body().Perform(CM_STYLECHANGED);
    }
    Settle();
    for (TTestHexEditor* e : sides) {
      e->InvalidateBody();
      e->Repaint();
      e->Body().Repaint();
    }
    Settle();
    const QImage shot = Window->Handle()->grab().toImage();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/hex-editor-sides-%1.png").arg(dark ? "dark" : "light")));
    // The body follows the window colour of the appearance.
    EXPECT_EQ(sides[0]->Color(), ColorToRGB(clWindow)) << dark;
  }
  // These are globals shared with the other tests of the program, so the light values are put
  // back.
  UiDarkViews = false;
  LclTestSetDark(false);
  clHexCurBgColor = TColor(0xFFFF00);
  for (TTestHexEditor* e : sides) {
    // The message is built only when the check fails, so front() is not called on an empty list.
    // Locks and Unlocks must match, or an editor would have kept its data locked.
    EXPECT_TRUE(e->Faults.empty()) << e->Faults.front();
    EXPECT_EQ(e->Locks, e->Unlocks);
  }
}
