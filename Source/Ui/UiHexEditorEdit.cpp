// The hex editor's commands: caret moves and selection, typing nibbles and
// characters, delete, cut, copy and paste through the descendant's edit
// stack, undo and redo, the key table and the mouse with drag selection.
#include "UiHexEditor.h"

#include "LclMenus.h"
#include "LclTimer.h"
#include "UnixUtils.h"
#include "VtClipbrd.h"
#include "VtCodePage.h"
#include "VtScopeGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace {

// Undo-group ids: typing and deleting merge with the next group of the same
// id, cut and paste never.
constexpr int GrpInsert = -1;
constexpr int GrpDelete = -2;
constexpr int GrpCut = 1;
constexpr int GrpPaste = 2;

// Gives the digit's value, 0 to 15, or -1 for any other character; callers test for a negative
// result. Upper and lower case count alike: 'B' and 'b' both give 11.
int HexValue(char16_t C)
{
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// Separators that a hex paste skips wherever they stand, even between the two digits of a byte.
bool IsHexBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

// Tells positions that hold a byte on this side from gaps (byteMissing) and the end. FetchBytes
// and ModifyByte are called for a typed byte just where this holds.
bool IsRealKind(TUiHexByteKind Kind) { return Kind == byteDiff || Kind == byteSame; }

}  // namespace

// ---------------------------------------------------------------------------
// Moves and selection

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::MoveTo(TUiHexPos Pos, bool Select, bool Scroll)
{
  // Collects the needs and reports nothing itself, so that a caller can add those of its own
  // scrolling and call Notify once.
  if (OwnerAlive()) GetEditStack().GroupBreak();
  // FByteCount itself is a valid caret position, the place behind the last byte.
  Pos.Byte = std::clamp<std::int64_t>(Pos.Byte, 0, FByteCount);
  TUiHexChangedNeeds needs = SetCurPos(Pos);
  // Without Select the anchor follows the caret, which leaves the range below empty and so drops
  // the selection.
  if (!Select) FSelAnchor = FCurPos.Byte;
  TUiHexRange range;
  // Anchor and caret stand before a byte, while High is inclusive, hence the - 1. Anchor 3 and
  // caret 6 select bytes 3 to 5, and so do anchor 6 and caret 3. When both are equal the range
  // keeps its empty default, 0 to -1.
  if (FSelAnchor != FCurPos.Byte) {
    range.Low = std::min(FSelAnchor, FCurPos.Byte);
    range.High = std::max(FSelAnchor, FCurPos.Byte) - 1;
  }
  needs = needs + TUiHexChangedNeeds{SelSetByteRange(range)};
  if (Scroll) needs = needs + TUiHexChangedNeeds{ScrollToCur()};
  return needs;
}

void TUiHexEditor::CmdMoveToByte(std::int64_t Byte, TUiHexMoveFlags Flags)
{
  // A jump lands on the first digit of the byte; a caret in the character part stays in that part.
  TUiHexPos pos{Byte, FCurPos.Part == partHex2 ? partHex1 : FCurPos.Part};
  CmdMoveTo(pos, Flags.Contains(mfSelect), true);
}

void TUiHexEditor::CmdMoveToItem(std::int64_t Item, TUiHexMoveFlags Flags)
{
  // The clamp needs an FItemCount of at least 1. The kept column can lie beyond a short last row:
  // with 8 bytes per row and 20 bytes, column 6 of row 2 gives byte 22, which PosFixup and the
  // clamp in MoveTo have to bring back.
  const std::int64_t item = std::clamp<std::int64_t>(Item, 0, FItemCount - 1);
  TUiHexPos pos{ItemColToByte(item, ByteToCol(FCurPos.Byte)), FCurPos.Part};
  PosFixup(pos);
  CmdMoveTo(pos, Flags.Contains(mfSelect), true);
}

void TUiHexEditor::CmdMove(TUiHexMoveKind Kind, bool Select)
{
  TUiHexPos pos = FCurPos;
  const std::int64_t row = GetCurItemIndex();
  const int col = ByteToCol(FCurPos.Byte);
  // -1 stands for "no change of row". The kinds that set a row keep the column; the others change
  // pos directly.
  std::int64_t toRow = -1;
  TUiHexChangedNeeds needs;
  switch (Kind) {
    case mkDown: toRow = row + 1; break;
    case mkUp: toRow = row - 1; break;
    case mkPageDown: toRow = row + FItemsInPage; break;
    case mkPageUp: toRow = row - FItemsInPage; break;
    case mkPageBegin: toRow = FTopItem; break;
    case mkPageEnd: toRow = FTopItem + FItemsInPage - 1; break;
    case mkItemBegin: pos.Byte = ItemColToByte(row, 0); break;
    case mkItemEnd: pos.Byte = ItemColToByte(row, FItemByteCount - 1); break;
    case mkBegin: pos.Byte = 0; break;
    case mkEnd: pos.Byte = FByteCount; break;
    // In the hex part the caret steps by digit: from the first digit of byte 5 to the second of
    // byte 4, then to the first of byte 4. In the character part it steps by whole bytes.
    case mkLeft:
      if (pos.Part == partHex2) {
        pos.Part = partHex1;
      } else if (pos.Byte > 0) {
        --pos.Byte;
        if (pos.Part == partHex1) pos.Part = partHex2;
      }
      break;
    // The mirror of mkLeft. Behind the last byte neither branch applies and the caret stays, so
    // the caret can't step onto a second digit there.
    case mkRight:
      if (pos.Part == partHex1 && pos.Byte < FByteCount) {
        pos.Part = partHex2;
      } else if (pos.Byte < FByteCount) {
        ++pos.Byte;
        if (pos.Part == partHex2) pos.Part = partHex1;
      }
      break;
    // Which digit the caret stood on is not kept: the way back leads to the first one.
    case mkToOther: pos.Part = pos.Part == partAnsi ? partHex1 : partAnsi; break;
  }
  // Going up from row 0 gives -1, the same value as "no change of row", so the upward kinds are
  // tested by name and then clamped to row 0.
  if (toRow >= 0 || Kind == mkUp || Kind == mkPageUp) {
    toRow = std::clamp<std::int64_t>(toRow, 0, FItemCount - 1);
    pos.Byte = ItemColToByte(toRow, col);
  }
  if ((Kind == mkBegin || Kind == mkEnd || Kind == mkItemBegin || Kind == mkItemEnd) && pos.Part == partHex2)
    pos.Part = partHex1;
  PosFixup(pos);
  // The view moves by the same page as the caret, which keeps its place in the window away from
  // the ends of the data: top row 10 and caret row 12 with 20 rows in a page become 30 and 32.
  // MoveTo then scrolls for what is left.
  if (Kind == mkPageDown) needs = needs + TUiHexChangedNeeds{VScrollTo(FTopItem + FItemsInPage, false)};
  if (Kind == mkPageUp) needs = needs + TUiHexChangedNeeds{VScrollTo(FTopItem - FItemsInPage, false)};
  needs = needs + TUiHexChangedNeeds{MoveTo(pos, Select, true)};
  Notify(needs);
  // OwnerAlive is asked again because Notify has run the descendant's code in between.
  if ((Kind == mkPageDown || Kind == mkPageUp) && OwnerAlive()) VScrollUpdate();
}

void TUiHexEditor::CmdSelect(TUiHexSelectKind Kind)
{
  if (OwnerAlive()) GetEditStack().GroupBreak();
  // The default range is empty, which serves skClear. For skAll with no bytes High becomes -1,
  // which is empty as well. Caret and anchor are not set here.
  TUiHexRange range;
  if (Kind == skAll) range.High = FByteCount - 1;
  Notify(SelSetByteRange(range));
}

void TUiHexEditor::CmdVScroll(TScrollCode Code, std::int64_t Pos, bool Deferred)
{
  // The row worked out here may lie outside the data, such as -1 for a line up from row 0;
  // limiting it is left to VScrollTo. Pos is a row, not a scaled bar position, and counts for
  // scPosition and scTrack alone.
  std::int64_t item = FTopItem;
  switch (Code) {
    case scLineUp: --item; break;
    case scLineDown: ++item; break;
    case scPageUp: item -= FItemsInPage; break;
    case scPageDown: item += FItemsInPage; break;
    case scTop: item = 0; break;
    case scBottom: item = FItemCount - 1; break;
    case scPosition:
    case scTrack: item = Pos; break;
    case scEndScroll: break;
  }
  CmdVScrollTo(item, Deferred);
}

void TUiHexEditor::CmdVScrollMoveBy(std::int64_t Delta)
{
  // FTopItem is read again after the scroll, since VScrollTo may have moved by less than Delta.
  // With the top row at 15 and 20 rows in a page, rows 15 to 34 are whole: a caret on row 12 is
  // pulled to 15, one on row 40 to 34.
  TUiHexChangedNeeds needs = VScrollTo(FTopItem + Delta, false);
  const std::int64_t row = GetCurItemIndex();
  const std::int64_t lastWhole = FTopItem + FItemsInPage - 1;
  std::int64_t toRow = row;
  if (row < FTopItem) toRow = FTopItem;
  if (row > lastWhole) toRow = lastWhole;
  if (toRow != row) {
    TUiHexPos pos{ItemColToByte(toRow, ByteToCol(FCurPos.Byte)), FCurPos.Part};
    PosFixup(pos);
    // A caret that has to be pulled along drops the selection; one that is still in view keeps it.
    // No scrolling is asked for, as the target row is already in the window.
    needs = needs + TUiHexChangedNeeds{MoveTo(pos, false, false)};
  }
  Notify(needs);
}

// ---------------------------------------------------------------------------
// Editing

void TUiHexEditor::BeginEdit(int Id)
{
  // Id 0 means an edit without an undo group. EndEdit skips it too, so both calls must get the
  // same id.
  if (Id == 0) return;
  GetEditStack().BeginAdd(Id, [this] { return PosCreate(); });
}

void TUiHexEditor::EndEdit(int Id)
{
  if (Id == 0) return;
  GetEditStack().EndAdd([this] { return PosCreate(); }, Id);
}

void TUiHexEditor::CmdInsert(TUiHexInsertKind Kind, char16_t Ch)
{
  if (!OwnerAlive()) return;
  if (!EditAllowed()) {
    MessageBeep(0);
    return;
  }
  DoInsert(Kind, Ch);
}

bool TUiHexEditor::PasteBytes(TVtBytes& Bytes)
{
  // Raw bytes on the clipboard win over text, whichever part the caret is in. False means that the
  // paste was refused with the beep; true can still come with no bytes, which DoInsert ignores.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data && data->hasFormat(CF_OctetStream())) {
    Bytes = VtGetClipboardHex(true);
    return true;
  }
  if (FCurPos.Part == partAnsi) {
    Bytes = VtGetClipboardHex(false);
    return true;
  }
  // Hex text: hex digits and blanks only, in whole pairs.
  const QString text = data ? data->text() : QString();
  Bytes.clear();
  Bytes.reserve(static_cast<std::size_t>(text.size() / 2));
  // Holds the first digit of a pair until its second arrives, -1 when none is waiting. "4A 6"
  // yields 0x4A and leaves 6 waiting, so the whole text is refused after the loop.
  int high = -1;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (IsHexBlank(c)) continue;
    const int v = HexValue(c);
    // One foreign character discards the bytes read so far, so that no part of a text is pasted.
    if (v < 0) {
      Bytes.clear();
      MessageBeep(0);
      return false;
    }
    if (high < 0) {
      high = v;
    } else {
      Bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) {
    Bytes.clear();
    MessageBeep(0);
    return false;
  }
  return true;
}

void TUiHexEditor::DoInsert(TUiHexInsertKind Kind, char16_t Ch)
{
  // Input is checked and the clipboard read before BeginEdit: refused input leaves the selection
  // and the undo stack as they are.
  const bool hexPart = FCurPos.Part != partAnsi;
  int digit = -1;
  std::uint8_t ansi = 0;
  TVtBytes bytes;
  if (Kind == ikByte) {
    if (hexPart) {
      digit = HexValue(Ch);
      // A character that is no hex digit is dropped here without the beep, unlike in the character
      // part.
      if (digit < 0) return;
    } else {
      ansi = VtWideCharToAnsiByte(Ch);
      // 0 is taken as "not one byte of the code page", so a zero byte can't be typed in the
      // character part.
      if (ansi == 0) {
        MessageBeep(0);
        return;
      }
    }
  } else {
    if (!PasteBytes(bytes) || bytes.empty()) return;
  }
  // Copied because the MoveTo below clears FSel while the bounds are still needed for the
  // deletion.
  const TUiHexRange sel = FSel;
  const bool selExists = SelExists();
  TUiHexPos target = FCurPos;
  if (selExists) target.Init(sel.Low, FCurPos.Part == partHex2 ? partHex1 : FCurPos.Part);
  const int id = Kind == ikByte ? GrpInsert : GrpPaste;
  // Stands before the try block: if opening the group throws, the handler must not close it.
  BeginEdit(id);
  try {
    if (selExists) {
      Notify(MoveTo(target, false, true));
      Lock();
      std::int64_t first, last;
      {
        const auto unlock = VtOnScopeExit([this] { Unlock(); });
        // Narrows the selection to its first and last real byte. If 4 to 9 is selected and just 6
        // and 8 are real, DeleteBytes gets 6 to 8; with no real byte, first is sel.High + 1 and
        // nothing is deleted. The inner block ends the lock before the edit.
        first = ByteNext(sel.Low, sel.High);
        last = first <= sel.High ? BytePrev(first, sel.High) : -1;
      }
      if (first <= sel.High) DeleteBytes(first, last);
    }
    // The deletion may have changed FByteCount. A target at the count keeps the kind
    // byteDezedaEOF, which leads to an insertion below.
    target.Byte = std::min(target.Byte, FByteCount);
    TUiHexByteKind kind = byteDezedaEOF;
    std::uint8_t old = 0;
    if (target.Byte < FByteCount) {
      Lock();
      const auto unlock = VtOnScopeExit([this] { Unlock(); });
      kind = GetByteKind(target.Byte);
      if (IsRealKind(kind) && Kind == ikByte) {
        const TVtBytes b = FetchBytes(target.Byte, target.Byte);
        if (!b.empty()) old = b[0];
      }
    }
    TUiHexPos next = target;
    if (Kind == ikByte) {
      // A typed digit replaces its own half of the byte: over 0x3C, an A gives 0xAC on the first
      // digit and 0x3A on the second.
      std::uint8_t value = ansi;
      if (target.Part == partHex1)
        value = static_cast<std::uint8_t>(digit << 4 | (old & 0x0F));
      else if (target.Part == partHex2)
        value = static_cast<std::uint8_t>((old & 0xF0) | digit);
      // The second digit changes an existing byte even in insert mode, because it completes the
      // byte the first digit inserted: typing A then B inserts 0xA0 and turns it into 0xAB. On a
      // gap or at the end there is nothing to change, so overwrite mode inserts too.
      if (IsRealKind(kind) && (target.Part == partHex2 || FOverwriting)) {
        ModifyByte(target.Byte, value);
      } else {
        // A new byte starts with a low half of 0; the old byte's half belongs to the byte that is
        // pushed on.
        if (target.Part == partHex1) value = static_cast<std::uint8_t>(digit << 4);
        InsertBytes(target.Byte, TVtBytes{value});
      }
      // After the first digit the caret stays on the byte. Otherwise it goes on by one, tested
      // against the count as it is after the edit, so it can also step behind a byte appended at
      // the end.
      if (target.Part == partHex1) {
        next.Part = partHex2;
      } else if (target.Byte < FByteCount) {
        ++next.Byte;
        if (target.Part == partHex2) next.Part = partHex1;
      }
    } else {
      InsertBytes(target.Byte, bytes);
      next.Byte = target.Byte + static_cast<std::int64_t>(bytes.size());
      if (next.Part == partHex2) next.Part = partHex1;
    }
    // The caret moves before the group is closed, so that a snapshot taken in EndEdit shows its
    // final place.
    if (OwnerAlive()) {
      PosFixup(next);
      Notify(MoveTo(next, false, true));
    }
    EndEdit(id);
  } catch (...) {
    // The edit may have changed the count before it failed, so the positions are limited before
    // EndEdit can take a snapshot. A second exception from EndEdit is swallowed, and the first one
    // is passed on.
    ClampToCount();
    if (OwnerAlive()) {
      try {
        EndEdit(id);
      } catch (...) {
      }
    }
    UpdateCaret();
    throw;
  }
}

void TUiHexEditor::CmdDelete(TUiHexDeleteKind Kind)
{
  if (!OwnerAlive()) return;
  if (!EditAllowed()) {
    MessageBeep(0);
    return;
  }
  DoDelete(Kind);
}

void TUiHexEditor::DoDelete(TUiHexDeleteKind Kind)
{
  const bool selExists = SelExists();
  // With a selection, Backspace and Delete both remove the selection. A cut keeps its kind, as it
  // has its own group id and also copies.
  if (selExists && Kind != dkCut) Kind = dkSel;
  int id = Kind == dkCut ? GrpCut : GrpDelete;
  const TUiHexPart part = FCurPos.Part == partHex2 ? partHex1 : FCurPos.Part;
  TUiHexPos start = FCurPos;
  if (selExists) start.Init(FSel.Low, part);
  std::int64_t first = -1, last = -1;
  {
    // The bytes are looked up before any undo group is opened, so the early returns leave nothing
    // to close; the guard releases the lock on each of them.
    Lock();
    const auto unlock = VtOnScopeExit([this] { Unlock(); });
    switch (Kind) {
      case dkLeft:
        // Skips gaps: with the caret at 7 and bytes 5 and 6 missing, byte 4 is deleted and the
        // caret goes to 4. A negative result means there is no real byte before the caret.
        first = BytePrev(0, FCurPos.Byte - 1);
        if (first < 0) return;
        last = first;
        start.Init(first, part);
        break;
      case dkRight:
        // Takes the byte at the caret or, across a gap, the next real one. A result equal to
        // FByteCount means that none follows.
        first = ByteNext(FCurPos.Byte, FByteCount - 1);
        if (first >= FByteCount) return;
        last = first;
        start.Init(first, part);
        break;
      case dkCut:
      case dkSel:
        if (!selExists) return;
        first = ByteNext(FSel.Low, FSel.High);
        if (first > FSel.High) {
          // A selection made of gaps alone has nothing to delete: the caret still goes to its
          // start, but without an undo group, a deletion or a copy.
          id = 0;
          first = -1;
        } else {
          last = BytePrev(first, FSel.High);
        }
        break;
    }
  }
  // Must come before the MoveTo below, which clears the selection that CmdCopy reads.
  if (Kind == dkCut && first >= 0) CmdCopy();
  BeginEdit(id);
  try {
    Notify(MoveTo(start, false, true));
    if (first >= 0) DeleteBytes(first, last);
    if (OwnerAlive() && first >= 0) {
      // After the deletion the caret skips a gap in the direction of the key, -1 meaning that it
      // stays. For Backspace with the caret at 4, bytes 2 and 3 missing and byte 1 real, it goes
      // to 2; for Delete it goes to the next real byte.
      std::int64_t to = -1;
      {
        Lock();
        const auto unlock = VtOnScopeExit([this] { Unlock(); });
        if (Kind == dkLeft) {
          const std::int64_t p = BytePrev(0, FCurPos.Byte - 1);
          if (p >= 0 && p + 1 < FCurPos.Byte) to = p + 1;
        } else if (Kind == dkRight) {
          const std::int64_t n = ByteNext(FCurPos.Byte, FByteCount - 1);
          if (n < FByteCount && n > FCurPos.Byte) to = n;
        }
      }
      if (to >= 0) Notify(MoveTo(TUiHexPos{to, part}, false, true));
    }
    EndEdit(id);
  } catch (...) {
    // Same recovery as in DoInsert: positions first, then the group, and the first exception
    // passes on.
    ClampToCount();
    if (OwnerAlive()) {
      try {
        EndEdit(id);
      } catch (...) {
      }
    }
    UpdateCaret();
    throw;
  }
}

void TUiHexEditor::CmdCopy()
{
  // Without a real byte in the selection the clipboard keeps its content. The flag tells whether
  // the caret is in the hex part, the same distinction PasteBytes makes for text.
  if (!SelByteExists()) return;
  VtSetClipboardHex(SelBytes(), FCurPos.Part != partAnsi);
}

void TUiHexEditor::CmdEdit(TVtEditKind Kind)
{
  if (!OwnerAlive()) return;
  TVtEditStack& stack = GetEditStack();
  // ekAdd is no command a user can give, so it is refused like one that is not available at the
  // moment.
  if (Kind == ekAdd || !stack.GetCan(Kind)) {
    MessageBeep(0);
    return;
  }
  if (!stack.GetSuccess(Kind)) MessageBeep(0);
}

void TUiHexEditor::CmdPopup()
{
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  const TPoint p = PosToPt(FCurPos);
  // The menu opens one row below the caret. A caret scrolled out of view is brought to the edge of
  // the body at the top, bottom and left.
  const int y = std::clamp(p.Y + FItemHeight, 0, std::max(0, Body().ClientHeight()));
  const TPoint s = Body().ClientToScreen(TPoint{std::max(0, p.X), y});
  menu->Popup(s.X, s.Y);
}

// ---------------------------------------------------------------------------
// Keys

bool TUiHexEditor::CmdPerform(std::uint16_t Key, TShiftState Shift)
{
  // Drops the other flags of Shift, such as mouse buttons, so that the exact comparisons below see
  // modifiers alone. False leaves a key to others, true makes BodyKeyDown consume it.
  const TShiftState mods = Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  const bool shift = mods.Contains(ssShift);
  const TShiftState withoutShift = mods - TShiftState{ssShift};
  const bool none = mods.Empty();
  const bool plain = withoutShift.Empty();                  // none (+Shift)
  const bool command = withoutShift == TShiftState{ssCtrl};  // Cmd (+Shift)
  switch (Key) {
    case VK_BACK:
      if (!none) return false;
      CmdDelete(dkLeft);
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      // The bare keys scroll and leave the caret; with Shift the caret moves a page and extends
      // the selection.
      if (none) {
        CmdVScroll(Key == VK_PRIOR ? scPageUp : scPageDown, 0, false);
        if (OwnerAlive()) VScrollUpdate();
        return true;
      }
      if (mods != TShiftState{ssShift}) return false;
      CmdMove(Key == VK_PRIOR ? mkPageUp : mkPageDown, true);
      return true;
    case VK_HOME:
    case VK_END:
      if (!none) return false;
      CmdVScroll(Key == VK_HOME ? scTop : scBottom, 0, false);
      if (OwnerAlive()) VScrollUpdate();
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (!plain && !command) return false;
      static constexpr TUiHexMoveKind plainKinds[] = {mkLeft, mkUp, mkRight, mkDown};
      static constexpr TUiHexMoveKind commandKinds[] = {mkItemBegin, mkBegin, mkItemEnd, mkEnd};
      // Relies on VK_LEFT, VK_UP, VK_RIGHT and VK_DOWN being consecutive codes in this order; both
      // tables must keep it.
      const int k = Key - VK_LEFT;
      CmdMove(command ? commandKinds[k] : plainKinds[k], shift);
      return true;
    }
    case VK_DELETE:
      if (!none) return false;
      CmdDelete(dkRight);
      return true;
    case VK_TAB:
      if (!none) return false;
      CmdMove(mkToOther, false);
      return true;
    case 'J':
      if (mods != TShiftState{ssCtrl}) return false;
      Notify(ScrollToCur());
      return true;
    default: return false;
  }
}

void TUiHexEditor::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TUiMainControl::BodyKeyDown(Key, Shift);
  // A key already set to 0 by the inherited handler is not performed again.
  if (Key != 0 && CmdPerform(Key, Shift)) Key = 0;
}

void TUiHexEditor::BodyKeyPressW(char16_t& Key)
{
  TUiMainControl::BodyKeyPressW(Key);
  // Control characters and 127 stay in Key. Any other character is consumed, even if CmdInsert
  // then refuses it.
  if (Key == 0 || Key < 32 || Key == 127) return;
  const char16_t c = Key;
  Key = 0;
  CmdInsert(ikByte, c);
}

void TUiHexEditor::BodyGetDlgCode(TLMGetDlgCode& Message)
{
  TUiMainControl::BodyGetDlgCode(Message);
  // Asks for Tab as a key, so that it reaches CmdPerform and switches parts instead of moving the
  // focus.
  Message.Result |= DLGC_WANTTAB;
}

// ---------------------------------------------------------------------------
// Mouse

bool TUiHexEditor::ActiveTimerRunning() const { return FActiveTimer && FActiveTimer->Enabled(); }

void TUiHexEditor::StopTracking()
{
  if (FActiveTimer) FActiveTimer->SetEnabled(false);
  FTracking = false;
}

void TUiHexEditor::BodyCancelMode() { StopTracking(); }

void TUiHexEditor::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseDown(Button, Shift, X, Y);
  // The second press of a double click moves no caret and starts no drag; BodyDblClick works from
  // the caret as it stands.
  if (Button == mbLeft && Shift.Contains(ssDouble)) return;
  if (CanFocus() && !Body().Focused()) Body().SetFocus();
  FDragPoint = TPoint{X, Y};
  TUiHexPos pos;
  HitTest(X, Y, pos);
  if (Button == mbRight) {
    BodyCancelMode();
    // A right click inside the selection keeps it, so that a menu command can act on it.
    if (!SelFind(pos.Byte)) CmdMoveTo(pos, false, true);
    return;
  }
  if (Button != mbLeft) return;
  FTracking = true;
  CmdMoveTo(pos, Shift.Contains(ssShift), true);
}

void TUiHexEditor::BodyMouseMove(TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseMove(Shift, X, Y);
  FDragPoint = TPoint{X, Y};
  if (!FTracking || FByteCount <= 0) {
    if (FActiveTimer) FActiveTimer->SetEnabled(false);
    return;
  }
  // While the timer runs, storing the pointer position is enough: the next tick reads FDragPoint.
  if (ActiveTimerRunning()) return;
  TUiHexPos pos;
  HitTest(X, Y, pos);
  // Movement within the same caret position does not start the timer, so a plain click stays a
  // click.
  if (pos == FCurPos) return;
  FActiveTimer->SetEnabled(true);
  // The first step is made at once, without waiting for the timer's interval.
  ActiveTimerTimer(nullptr);
}

void TUiHexEditor::ActiveTimerTimer(void*)
{
  if (!FTracking || FByteCount <= 0 || Destroying()) {
    StopTracking();
    return;
  }
  // Works from the stored point, not from an event, so a pointer held still outside the body goes
  // on scrolling with each tick.
  const int x = FDragPoint.X, y = FDragPoint.Y;
  const int height = Body().ClientHeight(), width = Body().ClientWidth();
  TUiHexChangedNeeds needs;
  std::int64_t row;
  if (y >= 0 && y < height) {
    row = YToItem(y);
  } else {
    // Outside the body the row moves by a step that grows with the distance, measured from one row
    // inside the edge so that it is at least 1. With rows of 16 and a height of 320, y = 320 gives
    // 1, y = 352 gives 3 and y = -16 gives -2.
    const int top = FItemHeight, bottom = height - FItemHeight;
    std::int64_t g = 0;
    if (y < top) g = (y - top) / FItemHeight;
    if (y > bottom) g = (y - bottom) / FItemHeight;
    row = std::clamp<std::int64_t>(GetCurItemIndex() + g, 0, FItemCount - 1);
    if (row < FTopItem)
      needs = needs + TUiHexChangedNeeds{VScrollTo(row, false)};
    else if (row > FTopItem + FItemsInPage - 1)
      needs = needs + TUiHexChangedNeeds{VScrollTo(row - FItemsInPage + 1, false)};
  }
  TUiHexPart part = FCurPos.Part;
  int col;
  if (x >= FGutterWidth && x < width) {
    col = XToCol(x, part);
  } else {
    // The same scheme across, counted in columns from the caret's own column; HorzToCol may change
    // part, so a drag can pass from one part into the other.
    const int left = FGutterWidth + FCharWidth, right = width - FCharWidth;
    int g = 0;
    if (x < left) g = (x - left) / FCharWidth;
    if (x > right) g = (x - right) / FCharWidth;
    const int horz = std::clamp(ColToHorz(ByteToCol(FCurPos.Byte), FCurPos.Part) + g, 0, FHorzCount - 1);
    col = HorzToCol(horz, part);
    if (horz < FTopHorz)
      needs = needs + TUiHexChangedNeeds{HScrollTo(horz, false)};
    else if (horz > FTopHorz + FHorzInPage - 1)
      needs = needs + TUiHexChangedNeeds{HScrollTo(horz - FHorzInPage + 1, false)};
  }
  TUiHexPos pos{ItemColToByte(row, col), part};
  PosFixup(pos);
  // Extends from the anchor that the mouse press set. The scrolling has been done above, so MoveTo
  // is not asked for it.
  needs = needs + TUiHexChangedNeeds{MoveTo(pos, true, false)};
  Notify(needs);
}

void TUiHexEditor::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseUp(Button, Shift, X, Y);
  BodyCancelMode();
}

void TUiHexEditor::BodyDblClick()
{
  TUiMainControl::BodyDblClick();
  if (FCurPos.Byte >= FByteCount || !OwnerAlive()) return;
  std::int64_t low = FCurPos.Byte, high = FCurPos.Byte;
  {
    Lock();
    const auto unlock = VtOnScopeExit([this] { Unlock(); });
    // An equal byte is selected alone. Otherwise the selection grows both ways over neighbours
    // that are not byteSame, missing ones included, and stops at a gap mark: if 4 to 7 differ, a
    // double click on 5 selects 4 to 7.
    if (GetByteKind(FCurPos.Byte) != byteSame) {
      while (low > 0 && !GetByteAfterGap(low) && GetByteKind(low - 1) != byteSame) --low;
      while (high + 1 < FByteCount && !GetByteAfterGap(high + 1) && GetByteKind(high + 1) != byteSame) ++high;
    }
  }
  if (OwnerAlive()) GetEditStack().GroupBreak();
  Notify(SelSetByteRange(TUiHexRange{low, high}));
}
