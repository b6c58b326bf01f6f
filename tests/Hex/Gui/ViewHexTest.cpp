// The hex view on real files, offscreen: the two editors in step, the
// layout, the status panels, the hex commands, the thumbnail's colours and
// moves, positions across a reload and edits saved to disk.
#include "ViewHexTestSupport.h"

// ---------------------------------------------------------------------------
// Layout

TEST_F(ViewHexTest, GroupsPerRowFollowTheWidthOnlyWhenFitted)
{
  // GroupsPerRow counts groups of eight bytes, so a row always holds 8 times that many. OpenPair's
  // last argument is the form's width; 700 is kept small so that the later resize has room to add
  // groups.
  TCountedHexView* view = OpenPair(Counting(4096), Counting(4096), 700);
  ASSERT_NE(view, nullptr);
  const int narrow = view->GroupsPerRow();
  EXPECT_EQ(view->RowBytes, 8 * narrow);
  EXPECT_EQ(view->GetEditor(fsLeft)->ItemByteCount(), view->RowBytes);
  THexEditor* left = view->GetEditor(fsLeft);
  left->CmdVScrollTo(100, false);
  FvProcess();
  // Taken before the resize, because a row number means nothing once RowBytes changes. With 16
  // bytes a row, row 100 starts at byte 1600; with 32 that byte is in row 50, and TopItem must
  // follow it.
  const std::int64_t topByte = left->TopItem() * view->RowBytes;
  view->GetForm()->SetBounds(40, 40, 2200, 420);
  FvProcess(60);
  EXPECT_GT(view->GroupsPerRow(), narrow);
  // The first byte shown stays in the top row.
  EXPECT_EQ(left->TopItem(), topByte / view->RowBytes);
  EXPECT_EQ(view->GetEditor(fsRight)->ItemByteCount(), view->RowBytes);

  THexViewState* state = view->HexViewState();
  ASSERT_NE(state, nullptr);
  // With detection off the count comes from ipGroupCount instead of the width. The new values
  // reach the view through PropsChanged, so both are set before that one call.
  state->SetBools(THexViewState::ipGroupCountDetect, false);
  state->SetInts(THexViewState::ipGroupCount, 1);
  view->PropsChanged(state);
  FvProcess();
  EXPECT_EQ(view->GroupsPerRow(), 1);
  // Wider than before, so a view still fitting its groups to the width would show more than one
  // here.
  view->GetForm()->SetBounds(40, 40, 2400, 420);
  FvProcess(60);
  EXPECT_EQ(view->GroupsPerRow(), 1);
  EXPECT_EQ(view->RowBytes, 8);
  state->SetBools(THexViewState::ipGroupCountDetect, true);
}

TEST_F(ViewHexTest, DefaultLeftShareByExistingSides)
{
  // Left and Right say whether that side has a file. Ratio is the left pane's share in thousandths
  // of the width; with no file at all it is the same even 500 as with two.
  struct TCase {
    bool Left, Right;
    std::int32_t Ratio;
  };
  for (const TCase& c : {TCase{true, true, 500}, TCase{false, false, 500}, TCase{true, false, 750},
                         TCase{false, true, 250}})
    EXPECT_EQ(HexDefaultLeftRatio(c.Left, c.Right), c.Ratio) << c.Left << c.Right;

  // Only one file: its pane takes three quarters of the width.
  for (const auto& [side, ratio] : {std::pair{fsLeft, 750}, std::pair{fsRight, 250}}) {
    // A new view for each round, so the second one starts without a file on the other side. This
    // checks that loading applies the shares tested above and that the panels are really laid out
    // by them.
    TCountedHexView* view = NewHexView(1000);
    ASSERT_NE(view, nullptr);
    LoadHex(view, {{side, Write("only.bin", Counting(64))}});
    EXPECT_EQ(view->LeftRatio, ratio);
    // Integer arithmetic in thousandths: a main panel 980 wide with ratio 750 gives 735. The
    // tolerance of 2 absorbs rounding in the layout.
    EXPECT_NEAR(view->LeftPanel->Width(), view->MainPanel->Width() * ratio / 1000, 2);
  }
}

// ---------------------------------------------------------------------------
// Editors in step, status panels and the current byte address

TEST_F(ViewHexTest, CaretAddressesAndSwap)
{
  // The right file has 16 more bytes at its start: they exist only there.
  std::string left = Counting(64);
  // The caret counts in indexes of the aligned map, not in file addresses. Here indexes 0 to 15
  // exist on the right alone, and from 16 on the left address is the index minus 16 while the
  // right address equals the index.
  std::string right = std::string(16, '\x7E') + left;
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->GetEditor(fsLeft);
  THexEditor* r = view->GetEditor(fsRight);
  view->ActivateEditor(fsLeft);
  MoveTo(l, 3);
  // Moving one editor's caret moves the other to the same index, even where the left side shows a
  // gap.
  EXPECT_EQ(r->CurPos().Byte, 3);
  EXPECT_EQ(Panel(l, 0), "");
  EXPECT_EQ(Panel(r, 0), "00000003");
  // The address of the current side is meant, and that is the left one: -1 stands for no byte
  // there, although the right panel shows an address.
  EXPECT_EQ(view->CurAddress(), -1);
  // A position stored there holds the right side's address (the left has a
  // gap) and comes back to it.
  view->SessionStorePos(nullptr);
  ASSERT_TRUE(view->StoredPos().has_value());
  EXPECT_TRUE(view->StoredPos()->HasOffset);
  EXPECT_EQ(view->StoredPos()->OffsetSide, fsRight);
  EXPECT_EQ(view->StoredPos()->Index, 3);
  // Moves away first, so that the return to 3 can come from nothing but the stored position.
  // Restoring also uses it up, as the empty StoredPos below shows.
  MoveTo(l, 50);
  view->SessionRestorePos(nullptr);
  FvProcess();
  EXPECT_EQ(l->CurPos().Byte, 3);
  EXPECT_FALSE(view->StoredPos().has_value());

  // A byte on both sides: the left address 0000001A at the right one 2A.
  MoveTo(l, 16 + 26);
  EXPECT_EQ(Panel(l, 0), "0000001A");
  EXPECT_EQ(Panel(r, 0), "0000002A");
  EXPECT_EQ(view->CurAddress(), 26);
  EXPECT_EQ(THexView::ItemNumCaption(26), "Byte Address = 0000001A");
  EXPECT_EQ(THexView::ItemNumCaption(-1), "");
  if (TUiAction* item = view->FindAction("ItemNum")) {
    // Caption and visibility are refreshed by EnableControls, not by the caret move alone, so it
    // has to run before they are read.
    view->EnableControls();
    EXPECT_EQ(item->Caption(), "Byte Address = 0000001A");
    EXPECT_TRUE(item->Visible());
  }

  // Swapping keeps the caret with the same file: the right editor is now
  // current and shows the left file's address.
  view->SwapExecute(nullptr);
  FvProcess();
  EXPECT_EQ(view->CurSide, fsRight);
  EXPECT_EQ(Panel(r, 0), "0000001A");
  EXPECT_EQ(Panel(l, 0), "0000002A");
}

TEST_F(ViewHexTest, CommandsFollowTheCaretAndTheEditableSides)
{
  std::string left = Counting(64);
  std::string right = std::string(16, '\x7E') + left;
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  TUiAction* copyRight = view->FindAction("CopyRight");
  TUiAction* copyLeft = view->FindAction("CopyLeft");
  TUiAction* itemNum = view->FindAction("ItemNum");
  ASSERT_NE(copyRight, nullptr);
  ASSERT_NE(copyLeft, nullptr);
  ASSERT_NE(itemNum, nullptr);
  // The first call sets the caret without a selection, the second extends one from there. The end
  // is not included: this selects the four indexes 30 to 33 and leaves the caret at 34.
  l->CmdMoveTo({30, partHex1}, false, true);
  l->CmdMoveTo({34, partHex1}, true, true);
  FvProcess();
  view->EnableControls();
  ASSERT_TRUE(view->GetEditActive());
  EXPECT_TRUE(copyRight->Enabled());
  EXPECT_TRUE(itemNum->Visible());
  // The caption follows the caret at the moving end of the selection: index 34 less the 16 bytes
  // missing on the left is 18, hex 12.
  EXPECT_EQ(itemNum->Caption(), "Byte Address = 00000012");

  // Copy to Other Side stands for Copy to Right while the left side is current.
  TUiAction* copySide = view->FindAction("CopySide");
  ASSERT_NE(copySide, nullptr);
  EXPECT_EQ(copySide->Caption(), copyRight->Caption());
  EXPECT_TRUE(copySide->Enabled());

  // The right side read-only: Copy to Right goes off, even with a selection.
  view->GetSession()->SetNoEdit(fsRight, true);
  view->EnableControls();
  EXPECT_FALSE(copyRight->Enabled());
  EXPECT_FALSE(copySide->Enabled());
  EXPECT_TRUE(copyLeft->Enabled());
  view->GetSession()->SetNoEdit(fsRight, false);

  // The desktop's cut command (37) cuts the selection.
  const std::int64_t count = view->GetSession()->GetCon(fsLeft)->Count();
  l->CmdMoveTo({30, partHex1}, false, true);
  l->CmdMoveTo({34, partHex1}, true, true);
  FvProcess();
  view->EnableControls();
  // The return value tells that the command was handled; the byte count below proves that it did
  // its work.
  EXPECT_TRUE(view->AppCommandRun(37));
  FvProcess();
  EXPECT_EQ(view->GetSession()->GetCon(fsLeft)->Count(), count - 4);

  // A byte the left side lacks: Current Byte Address hides, its caption empty.
  MoveTo(l, 4);
  view->EnableControls();
  EXPECT_FALSE(itemNum->Visible());
  EXPECT_EQ(itemNum->Caption(), "");
}

TEST_F(ViewHexTest, TopRowAndHorizontalPositionFollow)
{
  TCountedHexView* view = OpenPair(Counting(8192), Counting(8192), 600);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->GetEditor(fsLeft);
  THexEditor* r = view->GetEditor(fsRight);
  // The two halves of the test go in opposite directions: the left editor is scrolled and the
  // right must follow, then the right caret is moved and the left must follow.
  l->CmdVScrollTo(40, false);
  FvProcess();
  EXPECT_EQ(r->TopItem(), 40);
  // Byte 8000 is far below the rows shown, so this move has to scroll as well. Comparing the top
  // rows afterwards catches an editor that takes over the caret but not the scrolling.
  r->CmdMoveToByte(8000, {});
  FvProcess();
  EXPECT_EQ(l->CurPos().Byte, 8000);
  EXPECT_EQ(l->TopItem(), r->TopItem());
}

TEST_F(ViewHexTest, ShiftControlWheelChangesTheFontSize)
{
  TCountedHexView* view = OpenPair(Counting(4096), Counting(4096));
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->GetEditor(fsLeft);
  // Sends one wheel notch downwards (-120 in Qt's units) straight to the editor's widget.
  // sendEvent delivers it before returning; FvProcess then handles whatever the editor has queued.
  const auto wheel = [l](Qt::KeyboardModifiers Modifiers) {
    QWheelEvent event(QPointF(50, 50), l->Widget()->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(l->Widget(), &event);
    FvProcess();
  };
  const int before = l->Body().Font().Size();
  const std::int64_t top = l->TopItem();
  wheel(Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_NE(l->Body().Font().Size(), before);
  // The top row must not move: the notch is used up by the font change and may not scroll as well.
  EXPECT_EQ(l->TopItem(), top);
  // Without the modifiers the wheel scrolls.
  wheel(Qt::NoModifier);
  EXPECT_GT(l->TopItem(), top);
}

// ---------------------------------------------------------------------------
// The hex commands

TEST_F(ViewHexTest, CopyToRightCoversTheRunOfDifferences)
{
  std::string left = Counting(64);
  std::string right = left;
  // Values in the left file stop at 63, so EE differs at each of the addresses 20 to 24 and makes
  // one run of five.
  for (int i = 20; i < 25; ++i) right[i] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  THexSession* session = view->GetSession();
  // The caret is put inside the run, not at its start, so the copy has to extend in both
  // directions to cover 20 to 24.
  MoveTo(l, 22);
  l->CmdCopyTo(fsRight);
  FvProcess();
  // Fetch includes both ends. The range 18 to 26 takes in two equal bytes on each side of the run,
  // which must come through unharmed.
  EXPECT_EQ(session->Fetch(fsRight, 18, 26), session->Fetch(fsLeft, 18, 26));
  ASSERT_TRUE(session->EditStack().GetCan(ekUndo));
  EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Copy to Side");
  // One undo brings back the whole run, checked at its first and last byte: the copy is a single
  // edit group.
  Undo(view);
  FvProcess();
  EXPECT_EQ(session->Fetch(fsRight, 20, 20), TVtBytes{0xEE});
  EXPECT_EQ(session->Fetch(fsRight, 24, 24), TVtBytes{0xEE});

  // On an unchanged byte only that byte goes; with a selection exactly it.
  MoveTo(l, 5);
  l->CmdCopyTo(fsRight);
  // The run at 20 to 24 must still hold EE throughout: a copy from byte 5 may not reach for a
  // difference elsewhere.
  EXPECT_EQ(session->Fetch(fsRight, 20, 24), TVtBytes(5, 0xEE));
  l->CmdMoveTo({21, partHex1}, false, true);
  l->CmdMoveTo({23, partHex1}, true, true);
  FvProcess();
  ASSERT_TRUE(l->SelExists());
  l->CmdCopyTo(fsRight);
  FvProcess();
  // The selection from 21 up to 23 holds two bytes, 21 and 22. Bytes 20, 23 and 24 keep EE
  // although they belong to the same run, so a selection overrides the extension to the run.
  EXPECT_EQ(session->Fetch(fsRight, 20, 24), (TVtBytes{0xEE, 21, 22, 0xEE, 0xEE}));
}

TEST_F(ViewHexTest, CopyMovesOnToTheNextDifferenceWhenAsked)
{
  std::string left = Counting(256);
  std::string right = left;
  right[10] = right[11] = '\xEE';
  right[200] = '\xEE';
  // The preferences are shared by the whole program and not by one view, so the test puts this one
  // back at its end; otherwise later tests would see the caret jump after a copy.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, true);
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  MoveTo(l, 10);
  l->CmdCopyTo(fsRight);
  FvProcess();
  // The copy settles bytes 10 and 11 together, so the next difference from there is 200 and not
  // 11.
  EXPECT_EQ(l->CurPos().Byte, 200);
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, false);
}

TEST_F(ViewHexTest, DifferenceNavigationWithAndWithoutWrap)
{
  std::string left = Counting(512);
  std::string right = left;
  right[40] = '\xEE';
  right[300] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  // The first argument chooses forwards or backwards. The caret starts at 0 after loading, so the
  // first step lands on 40.
  EXPECT_TRUE(l->CmdMoveToDiffItem(true, false));
  EXPECT_EQ(l->CurPos().Byte, 40);
  EXPECT_TRUE(l->CmdMoveToDiffItem(true, false));
  EXPECT_EQ(l->CurPos().Byte, 300);
  // At the last difference without wrapping the command reports false and leaves the caret where
  // it is.
  EXPECT_FALSE(l->CmdMoveToDiffItem(true, false));
  EXPECT_EQ(l->CurPos().Byte, 300);
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, true);
  EXPECT_TRUE(l->CmdMoveToDiffItem(true, false));
  EXPECT_EQ(l->CurPos().Byte, 40);
  // Wrapping works backwards too: from the first difference at 40 to the last one at 300.
  EXPECT_TRUE(l->CmdMoveToDiffItem(false, false));
  EXPECT_EQ(l->CurPos().Byte, 300);
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, false);
  // With the second argument true the search does not start from the caret: from 300, with
  // wrapping off again, it still reaches the difference at 40.
  EXPECT_TRUE(l->CmdMoveToDiffItem(true, true));
  EXPECT_EQ(l->CurPos().Byte, 40);
}

TEST_F(ViewHexTest, ReplaceForwardBackwardAndEmpty)
{
  TCountedHexView* view = OpenPair(Counting(64), Counting(64));
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  THexSession* session = view->GetSession();
  // Forward decides where the caret ends: behind the new bytes (10 + 3 = 13) or at their start
  // (10). Empty bytes delete the selection, which leaves the caret at 10 even when going forward.
  struct TCase {
    bool Forward;
    TVtBytes Bytes;
    std::int64_t Caret;
  };
  for (const TCase& c : {TCase{true, {0xA1, 0xA2, 0xA3}, 13}, TCase{false, {0xB1, 0xB2, 0xB3}, 10},
                         TCase{true, {}, 10}}) {
    // Selects bytes 10 and 11; 12 is the excluded end. Three bytes thus take the place of two, so
    // the replacement need not have the selection's length.
    l->CmdMoveTo({10, partHex1}, false, true);
    l->CmdMoveTo({12, partHex1}, true, true);
    FvProcess();
    ASSERT_TRUE(l->SelExists());
    l->CmdReplace(c.Forward, c.Bytes);
    FvProcess();
    EXPECT_EQ(l->CurPos().Byte, c.Caret) << c.Forward << c.Bytes.size();
    // With nothing put in there are no new bytes to compare: the range then holds what followed
    // the selection.
    if (!c.Bytes.empty()) {
      EXPECT_EQ(session->Fetch(fsLeft, 10, 12), c.Bytes);
    }
    EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Replace");
    // Each case ends with an undo, which both checks that one step restores the bytes and gives
    // the next case the same starting data.
    Undo(view);
    FvProcess();
    EXPECT_EQ(session->Fetch(fsLeft, 10, 12), (TVtBytes{10, 11, 12}));
  }
}

TEST_F(ViewHexTest, GutterRowWithoutOwnBytesHasNoAddress)
{
  // 64 bytes only on the right make whole rows missing on the left.
  std::string left = Counting(64);
  std::string right = std::string(64, '\x55') + left;
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  // GetItemNum takes a row number. Row 0 of the left editor lies wholly in its gap and gets -1,
  // while the same row on the right starts at address 0.
  EXPECT_EQ(view->GetEditor(fsLeft)->GetItemNum(0), -1);
  EXPECT_EQ(view->GetEditor(fsRight)->GetItemNum(0), 0);
}

// ---------------------------------------------------------------------------
// The value inspector

TEST_F(ViewHexTest, EndianLinesOfTheBytesAtTheCaret)
{
  std::string left(64, '\0');
  // The length 8 is needed: a string built from the bare literal would end at its first zero byte.
  // Read with the low byte first, these bytes are 3FF0000000000000, the double 1.
  left.replace(16, 8, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  left.replace(60, 4, std::string(4, '\xFF'));
  TCountedHexView* view = OpenPair(left, left);
  ASSERT_NE(view, nullptr);
  THexSession* session = view->GetSession();
  // Turns a file address into a map index before reading. The session stays locked over both
  // steps; the captions are made from the copied data after the unlock.
  const auto lines = [&](std::int64_t Address, bool BigEndian, const std::string& Separator) {
    session->Lock();
    const THexEndianData data = session->GetData(fsLeft, session->GetMap().ConToIndex(fsLeft, Address), BigEndian);
    session->Unlock();
    std::vector<std::string> captions;
    for (const THexEndianLine& line : HexEndianLines(data, Separator)) captions.push_back(line.Caption);
    return captions;
  };
  using TLines = std::vector<std::string>;
  // Four bytes are left from address 60, too few for a double. FFFFFFFF read as a single is not a
  // number, and no line appears for it. The signed value is added where it differs from the
  // unsigned one.
  EXPECT_EQ(lines(60, false, "."), (TLines{"1 Byte = 255 (or -1)", "2 Bytes = 65535 (or -1)",
                                          "4 Bytes = 4294967295 (or -1)"}));
  // At the last byte of the file only the one-byte value can be formed.
  EXPECT_EQ(lines(63, false, "."), (TLines{"1 Byte = 255 (or -1)"}));
  EXPECT_EQ(lines(16, false, "."), (TLines{"1 Byte = 0", "2 Bytes = 0", "4 Bytes = 0", "Floating Single = 0",
                                          "Floating Double = 1"}));
  // 00 00 F0 3F as a single is 1.875, with the separator given.
  EXPECT_EQ(lines(20, false, ",")[3], "Floating Single = 1,875");
  // The value lines' hints.
  session->Lock();
  // Both files are the same, so address 16 is also index 16 and needs no conversion here.
  const THexEndianData data = session->GetData(fsLeft, 16, false);
  session->Unlock();
  const std::vector<THexEndianLine> all = HexEndianLines(data, ".");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].Hint, "Displays decimal value of this byte.");
  EXPECT_EQ(all[4].Hint, "Displays floating double value of these 8 bytes.");

  // The submenus fill from the caret of the current side.
  THexEditor* l = view->ActivateEditor(fsLeft);
  MoveTo(l, 60);
  TUiAction* little = view->FindAction("LittleEndianList");
  ASSERT_NE(little, nullptr);
  TMenuItem menu(view);
  view->EndianListFill(menu, false);
  std::vector<std::string> captions;
  for (int i = 0; i < menu.Count(); ++i) captions.push_back(menu.Items(i)->Caption());
  EXPECT_EQ(captions, (TLines{"1 Byte = 255 (or -1)", "2 Bytes = 65535 (or -1)", "4 Bytes = 4294967295 (or -1)"}));
  // Filling the same menu a second time must replace its items: still 3, not 6.
  view->EndianListFill(menu, false);
  EXPECT_EQ(menu.Count(), 3);
}

// ---------------------------------------------------------------------------
// Thumbnail

TEST_F(ViewHexTest, ThumbnailColoursAndPriorities)
{
  std::string left = Noise(4096);
  std::string right = left;
  // Inverting all bits makes sure that each byte of the range differs, whatever the noise holds
  // there.
  for (int i = 1024; i < 2048; ++i) right[i] = static_cast<char>(~right[i]);
  right[3000] = static_cast<char>(~right[3000]);
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  const TFileColors& colors = GetFileColors();
  const TColor diff = colors.GetThumbnailColor(TFileColorConditions{fcHasSigConflict});
  const TColor bgLeft = view->GetEditor(fsLeft)->Color();
  const TColor bgRight = view->GetEditor(fsRight)->Color();
  const std::int64_t rows = view->RowBytes;
  // The thumbnail rows from the one of the left file's byte First to the
  // one of its byte Last.
  const auto colorsOf = [&](std::int64_t FirstByte, std::int64_t LastByte) {
    // Starts with clNone in all three columns, so that a column the view fails to set shows up in
    // the comparison. Column 0 is the gutter, 1 the left side and 2 the right.
    TUiThumbnailColors c{clNone, clNone, clNone};
    view->ThumbnailLock(nullptr);
    const THexMap& map = view->GetSession()->GetMap();
    view->ThumbnailGetColors(nullptr, map.ConToIndex(fsLeft, FirstByte) / rows, map.ConToIndex(fsLeft, LastByte) / rows,
                             c);
    view->ThumbnailUnlock(nullptr);
    return c;
  };
  // Equal throughout: the editors' backgrounds.
  TUiThumbnailColors same = colorsOf(0, 511);
  EXPECT_EQ(same[0], colors.GetViewColors(fiGutterBG));
  EXPECT_EQ(same[1], bgLeft);
  EXPECT_EQ(same[2], bgRight);
  // Different throughout: the full colour.
  TUiThumbnailColors full = colorsOf(1100, 1900);
  EXPECT_EQ(full[1], diff);
  // Equal and different mixed: the half-tone.
  TUiThumbnailColors half = colorsOf(2900, 3100);
  EXPECT_EQ(half[1], VtDimColor(diff, 50, bgLeft));
  // Nothing in an empty range.
  TUiThumbnailColors none{clNone, clNone, clNone};
  // The last row lies before the first. The colours must still be set to the backgrounds and not
  // left at clNone.
  view->ThumbnailGetColors(nullptr, 4, 0, none);
  EXPECT_EQ(none[1], bgLeft);

  struct TPrio {
    int Column;
    TColor Color;
    int Expected;
  };
  const TColor sig = colors.GetViewColors(fiSigDiff);
  // The gutter gives 0 even for the difference colour, as does a plain background. The full colour
  // gives 1 and the half-tone 2; the half-tone is mixed with the background of the column's own
  // side.
  for (const TPrio& p : {TPrio{0, sig, 0}, TPrio{1, sig, 1}, TPrio{2, VtDimColor(sig, 50, bgRight), 2},
                         TPrio{1, bgLeft, 0}}) {
    int priority = 0;
    view->ThumbnailGetPriority(nullptr, p.Column, p.Color, priority);
    EXPECT_EQ(priority, p.Expected) << p.Column;
  }
}

// Bytes only one side has, in runs that start and end inside rows: every
// stretch of thumbnail rows gets the colours the rows' own kinds give.
TEST_F(ViewHexTest, ThumbnailColoursFollowTheRowsAcrossRunsInsideRows)
{
  std::string left = Noise(4096);
  std::string right = left;
  // The edits build on each other. After 5 bytes in and 3 out, right address 3333 stands for left
  // address 3331, so the inverted byte is that one. The odd lengths and places keep the runs off
  // the row borders.
  right.insert(1003, 5, 'x');
  right.erase(2501, 3);
  right[3333] = static_cast<char>(~right[3333]);
  left.insert(3700, 9, 'y');
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  const std::int64_t rows = view->RowBytes;
  const TFileColors& colors = GetFileColors();
  const TColor diff = colors.GetThumbnailColor(TFileColorConditions{fcHasSigConflict});
  view->ThumbnailLock(nullptr);
  // The failing ASSERT macros leave the test at once, so the unlock is tied to the scope and not
  // written at the end.
  const auto unlock = VtOnScopeExit([view] { view->ThumbnailUnlock(nullptr); });
  const THexMap& map = view->GetSession()->GetMap();
  // Makes sure the comparison has aligned the files around the edits. If it had found one long
  // difference instead, the loops below would pass without testing any short run.
  ASSERT_GT(map.RangeCount(), 6);
  // The kinds row by row, as the editors show them.
  const auto expected = [&](std::int64_t First, std::int64_t Last) {
    // Works out the colours the slow way, one row at a time, as a check on the view's own result.
    // The flags record which kinds of row occur in the stretch: equal, left only, right only and
    // different.
    bool same = false, l = false, r = false, d = false;
    // The last row may be partly filled, so the end is capped at the last index of the map.
    for (std::int64_t i = First * rows; i <= std::min(Last * rows, map.Count() - 1); i += rows) {
      switch (map.GetModEx(i, rows)) {
      case modNo: same = true; break;
      case modSigLeft: l = true; break;
      case modSigRight: r = true; break;
      default: d = true; break;
      }
    }
    // Left-only and right-only rows in the same stretch count as a difference on both sides.
    d = d || (l && r);
    TUiThumbnailColors c{colors.GetViewColors(fiGutterBG), clNone, clNone};
    for (const TFile2Side side : {fsLeft, fsRight}) {
      const TColor bg = view->GetEditor(side)->Color();
      // A side is coloured for a real difference or for bytes of its own; rows that only the other
      // side has leave it at its background. Equal rows in the stretch turn the full colour into
      // the half-tone. Column 0 is the gutter, hence side + 1.
      c[side + 1] = !(d || (side == fsLeft ? l : r)) ? bg : same ? VtDimColor(diff, 50, bg) : diff;
    }
    return c;
  };
  const std::int64_t last = (map.Count() - 1) / rows;
  for (std::int64_t first = 0; first <= last; ++first)
    for (const std::int64_t span : {0, 1, 2, 7, 40}) {
      TUiThumbnailColors c{clNone, clNone, clNone};
      // Stretches of 1 to 41 rows are tried from each row of the map, cut off at the last row, so
      // that runs begin and end at all places within a stretch.
      view->ThumbnailGetColors(nullptr, first, std::min(first + span, last), c);
      ASSERT_EQ(c, expected(first, std::min(first + span, last))) << first << " + " << span;
    }
}

TEST_F(ViewHexTest, ThumbnailRowsAndMovesUnderAFilter)
{
  std::string left = Counting(8192);
  std::string right = left;
  right[4000] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexSession* session = view->GetSession();
  // The row of the end position counts too: with 16 bytes a row, 8192 bytes give row index 512 and
  // so 513 rows.
  EXPECT_EQ(view->Thumbnail->ItemCount(), view->ByteToItemIndex(session->GetMapCount()) + 1);
  // Without a filter the row is the row.
  view->ThumbnailRequestMoveTo(nullptr, 100);
  FvProcess();
  EXPECT_EQ(view->ByteToItemIndex(view->GetEditor(fsLeft)->CurPos().Byte), 100);
  EXPECT_EQ(view->GetEditor(fsRight)->CurPos().Byte, view->GetEditor(fsLeft)->CurPos().Byte);

  // Only differences shown: a click far from the difference goes to the
  // nearest shown row.
  view->FavDiffExecute(nullptr);
  EXPECT_TRUE(FvUntil([session, view] { return session->GetCount() > 0 && session->GetCount() < 8192 &&
                                                 view->GetSession()->JobStatus() != jcsRunning; }));
  FvProcess();
  // Under the filter there are two numberings: the map's, which the thumbnail keeps, and that of
  // the shown bytes, which the editors use. MapToIndex leads from the first to the second.
  const std::int64_t diffRow = view->ByteToItemIndex(session->MapToIndex(4000));
  const std::int64_t target = view->ThumbnailRowToEditorRow(4000 / view->RowBytes);
  EXPECT_EQ(target, diffRow);
  // Row 0 of the thumbnail is far from byte 4000 and hidden by the filter, so the nearest shown
  // row, the editor's first, takes its place.
  EXPECT_EQ(view->ThumbnailRowToEditorRow(0), 0);
  view->FavCompareAllExecute(nullptr);
  FvProcess();
}

// ---------------------------------------------------------------------------
// Positions

TEST_F(ViewHexTest, FirstDifferenceShownOnLoad)
{
  // Has to be set before the files are loaded, since the jump belongs to loading.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, true);
  std::string left = Counting(4096);
  std::string right = left;
  right[3333] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCurEditor()->CurPos().Byte, 3333);
  // The wish is cleared once it is met, so that it cannot move the caret a second time.
  EXPECT_FALSE(view->PositionAtFirstDiff);

  // Identical files: nothing to jump to, the wish ends with the jobs.
  TCountedHexView* same = NewHexView();
  LoadHex(same, {{fsLeft, Write("c.bin", left)}, {fsRight, Write("d.bin", left)}});
  EXPECT_EQ(same->GetCurEditor()->CurPos().Byte, 0);
  EXPECT_FALSE(same->PositionAtFirstDiff);
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, false);
}

TEST_F(ViewHexTest, StoredPositionAcrossAReload)
{
  const std::string data = Counting(8192);
  TCountedHexView* view = OpenPair(data, data, 700);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  MoveTo(l, 5000);
  // The distance of the caret's row from the top row. Keeping it means that the byte comes back at
  // the same height in the window and not merely into view.
  const std::int64_t offset = view->ByteToItemIndex(5000) - l->TopItem();
  const std::string path = view->GetSession()->GetSpecs(fsLeft);
  const auto reload = [&] {
    // The count of finished loads is noted before the reload starts; waiting for a higher one
    // cannot be satisfied by the load that OpenPair did.
    const int finished = view->Finished;
    const TNotifyEvent handler = view->GetHandlers().Find(view, "Reload");
    ASSERT_TRUE(static_cast<bool>(handler));
    handler(nullptr);
    EXPECT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
    FvProcess();
  };
  // The file rewritten unchanged: the caret and its row offset come back.
  FvReplaceFile(path, data);
  reload();
  EXPECT_EQ(l->CurPos().Byte, 5000);
  EXPECT_EQ(view->ByteToItemIndex(5000) - l->TopItem(), offset);
  EXPECT_FALSE(view->StoredPos().has_value());

  // Shorter now: the address is gone, the position is not applied and is
  // dropped once the jobs end.
  FvReplaceFile(path, data.substr(0, 1000));
  reload();
  EXPECT_LT(l->CurPos().Byte, 5000);
  EXPECT_FALSE(view->StoredPos().has_value());
  THexViewPos far;
  far.HasOffset = true;
  far.Index = 5000;
  EXPECT_FALSE(view->PosApply(far));
  // Nothing held and no job running: the end of the rows.
  THexViewPos none;
  EXPECT_TRUE(view->PosApply(none));
  // GetCount is one past the last index, so the caret stands behind the last byte.
  EXPECT_EQ(l->CurPos().Byte, view->GetSession()->GetCount());
}

// ---------------------------------------------------------------------------
// Editing and saving

TEST_F(ViewHexTest, TypeOverAByteSaveAndUndo)
{
  const std::string original = Counting(64);
  TCountedHexView* view = OpenPair(original, original);
  ASSERT_NE(view, nullptr);
  THexViewState* state = view->HexViewState();
  ASSERT_NE(state, nullptr);
  // The mode is set through the view's state, and PropsChanged passes it on to the editors and the
  // status bar.
  state->SetBools(THexViewState::ipOverwriting, true);
  view->PropsChanged(state);
  FvProcess();
  THexEditor* l = view->ActivateEditor(fsLeft);
  EXPECT_TRUE(l->Overwriting());
  EXPECT_EQ(view->StatusBar->Panels().Items(1)->Text(), "Overwrite");
  MoveTo(l, 5);
  // Two hex digits make one byte: A becomes its high half and B its low half, giving AB at address
  // 5.
  l->CmdInsert(TUiHexEditor::ikByte, u'A');
  l->CmdInsert(TUiHexEditor::ikByte, u'B');
  FvProcess();
  EXPECT_EQ(view->GetSession()->Fetch(fsLeft, 5, 5), TVtBytes{0xAB});
  EXPECT_EQ(Panel(l, 1), "Modified");
  const std::string path = view->GetSession()->GetSpecs(fsLeft);
  std::string error;
  view->GetSession()->ConSave(error, fsLeft, path, false, false, nullptr);
  // Saving may go on as a job after ConSave returns, so the error text and the file are read only
  // once no job is running.
  FvUntil([view] { return view->GetSession()->JobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(error, "");
  std::string expected = original;
  expected[5] = '\xAB';
  EXPECT_EQ(ReadAll(path), expected);

  // Undo returns to the edit; saving again restores the file.
  l->CmdMoveToByte(40, {});
  // One undo takes back both digits, as the file saved below shows: it equals the original again.
  Undo(view);
  FvProcess();
  EXPECT_EQ(l->CurPos().Byte, 5);
  view->GetSession()->ConSave(error, fsLeft, path, false, false, nullptr);
  FvUntil([view] { return view->GetSession()->JobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(ReadAll(path), original);
  state->SetBools(THexViewState::ipOverwriting, false);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewHexTest, Screenshots)
{
  TFvShots shots;
  // Around byte 560: changed bytes, 24 bytes only on the right (a gap on
  // the left) and 16 bytes only on the left (hatched on the right).
  std::string left = Counting(2048);
  std::string right = left;
  for (int i = 560; i < 566; ++i) right[i] = '\xEE';
  // The later place is changed first, so both numbers are addresses of the unchanged data. The
  // other way round the 24 new bytes would shift everything behind 600, and the erase would hit
  // original bytes 616 to 631.
  right.erase(640, 16);
  right.insert(600, std::string(24, '\x41'));
  TCountedHexView* view = OpenPair(left, right, 1100);
  ASSERT_NE(view, nullptr);
  view->GetForm()->SetBounds(40, 40, 1100, 640);
  FvProcess();
  THexEditor* l = view->ActivateEditor(fsLeft);
  TUiAction* overUnderAction = view->FindAction("OverUnder");
  // The first round shows the panes side by side, the second one above the other. The action is
  // required only in the second, so the first two pictures do not depend on it.
  for (const bool overUnder : {false, true}) {
    if (overUnder) {
      ASSERT_NE(overUnderAction, nullptr);
      overUnderAction->Execute();
      FvProcess(60);
    }
    // A selection over the changed bytes, the rows from byte 528 on.
    l->CmdMoveTo({556, partHex1}, false, false);
    l->CmdMoveTo({563, partHex1}, true, false);
    // With 16 bytes a row this is row 33. It is computed from RowBytes because the number of
    // groups can change with the layout.
    l->CmdVScrollTo(528 / view->RowBytes, false);
    FvProcess();
    ASSERT_TRUE(l->SelExists());
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      // Both editors and the thumbnail are told to repaint after the colours change, before the
      // picture is taken; otherwise it could show what was drawn for the previous appearance.
      for (TFile2Side side : {fsLeft, fsRight}) view->GetEditor(side)->InvalidateBody();
      view->Thumbnail->InvalidateAll();
      FvProcess(80);
      const QString path = shots.Folder + (overUnder ? "/over-under" : "/side-by-side") +
                           (dark ? "-dark.png" : "-light.png");
      const QImage shot = view->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
  }
  // Goes back to the light appearance, and below to side by side if the action is still checked,
  // so that tests run afterwards do not start from this one's last picture.
  FvSetAppearance(*shots.Images, false);
  if (overUnderAction && overUnderAction->Checked()) overUnderAction->Execute();
}
