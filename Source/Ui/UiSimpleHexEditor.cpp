// The simple hex editor: its bytes, undo items, caret restore and popup menu.
#include "UiSimpleHexEditor.h"

#include "LclMenus.h"
#include "UiUtils.h"
#include "UnixUtils.h"
#include "VtClipbrd.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// ---------------------------------------------------------------------------
// Undo items

TUiSimpleHexDeleteItem::TUiSimpleHexDeleteItem(TUiSimpleHexEditor& AEditor, std::int64_t AFirst, std::int64_t ALast)
    : TUiSimpleHexEditItem(AEditor, AFirst), Bytes(AEditor.FetchBytes(AFirst, ALast))
{
}

// Every kind but ekUndo deletes. The count is that of the bytes saved at construction, which
// FetchBytes clamped: with 10 bytes of data, deleting 8 to 20 saves two bytes and erases just 8
// and 9.
void TUiSimpleHexDeleteItem::Edit(TVtEditKind Kind)
{
  TVtEditItem::Edit(Kind);
  if (Kind == ekUndo)
    Editor.EditInsertBytes(Pos, Bytes);
  else
    Editor.EditDeleteBytes(Pos, static_cast<std::int64_t>(Bytes.size()));
}

void TUiSimpleHexInsertItem::Edit(TVtEditKind Kind)
{
  TVtEditItem::Edit(Kind);
  if (Kind == ekUndo)
    Editor.EditDeleteBytes(Pos, static_cast<std::int64_t>(Bytes.size()));
  else
    Editor.EditInsertBytes(Pos, Bytes);
}

// OldByte is read while the item is built, so the item must be created before the byte at APos is
// overwritten.
TUiSimpleHexModifyItem::TUiSimpleHexModifyItem(TUiSimpleHexEditor& AEditor, std::int64_t APos, std::uint8_t ANewByte)
    : TUiSimpleHexEditItem(AEditor, APos), NewByte(ANewByte), OldByte(AEditor.DataAt(APos))
{
}

void TUiSimpleHexModifyItem::Edit(TVtEditKind Kind)
{
  TVtEditItem::Edit(Kind);
  Editor.EditModifyByte(Pos, Kind == ekUndo ? OldByte : NewByte);
}

// ---------------------------------------------------------------------------
// Popup menu

TUiSimpleHexPopupMenu::TUiSimpleHexPopupMenu(TUiSimpleHexEditor& AEditor) : TUiPopupMenu(&AEditor), FEditor(AEditor)
{
  struct TRow {
    TUiSimpleHexTag Tag;
    const TVtResourceString* Caption;
    std::uint16_t Key;
    TShiftState Shift;
    bool SeparatorBefore;
  };
  static const TRow rows[] = {
      {shtUndo, &SHexUndo, 'Z', {ssCtrl}, false},
      {shtRedo, &SHexRedo, 'Z', {ssShift, ssCtrl}, false},
      {shtCut, &SHexCut, 'X', {ssCtrl}, true},
      {shtCopy, &SHexCopy, 'C', {ssCtrl}, false},
      {shtPaste, &SHexPaste, 'V', {ssCtrl}, false},
      {shtDelete, &SHexDelete, 0, {}, false},
      {shtSelectAll, &SHexSelectAll, 'A', {ssCtrl}, true},
  };
  for (const TRow& row : rows) {
    if (row.SeparatorBefore) UiAddDynSeparator(*Items(), "");
    // The tag stored in the item is what ItemClick reads back to choose the command.
    TUiMenuItem* item = UiAddDyn(*Items(), "", VtLoadResString(*row.Caption), "",
                                 VtMethod<&TUiSimpleHexPopupMenu::ItemClick>(this), row.Tag);
    if (row.Key != 0) item->SetShortCut(ShortCut(row.Key, row.Shift));
    FItems[row.Tag] = item;
  }
}

bool TUiSimpleHexPopupMenu::AsEnabled(TUiSimpleHexTag Tag)
{
  switch (Tag) {
    case shtUndo: return FEditor.EditStack().GetCan(ekUndo);
    case shtRedo: return FEditor.EditStack().GetCan(ekRedo);
    case shtCut:
    case shtCopy:
    case shtDelete: return FEditor.SelByteExists();
    case shtPaste: return VtClipboardIsHex();
    case shtSelectAll: return true;
  }
  // Reached only for a value outside the cases above, which then counts as disabled.
  return false;
}

void TUiSimpleHexPopupMenu::ItemClick(void* Sender)
{
  const auto* item = static_cast<TMenuItem*>(Sender);
  const auto tag = static_cast<TUiSimpleHexTag>(item->Tag());
  // Asked again because the selection, the clipboard or the undo stack may have changed since
  // DoPopup set the item's state.
  if (!AsEnabled(tag)) {
    MessageBeep(0);
    return;
  }
  switch (tag) {
    case shtUndo: FEditor.CmdEdit(ekUndo); break;
    case shtRedo: FEditor.CmdEdit(ekRedo); break;
    case shtCut: FEditor.CmdDelete(TUiHexEditor::dkCut); break;
    case shtCopy: FEditor.CmdCopy(); break;
    case shtPaste: FEditor.CmdInsert(TUiHexEditor::ikPaste); break;
    case shtDelete: FEditor.CmdDelete(TUiHexEditor::dkSel); break;
    case shtSelectAll: FEditor.CmdSelect(TUiHexEditor::skAll); break;
  }
}

void TUiSimpleHexPopupMenu::DoPopup()
{
  TUiPopupMenu::DoPopup();
  // Walks the tags as consecutive numbers, so each value from shtUndo to shtSelectAll needs a row
  // in the constructor's table to fill its FItems entry.
  for (int tag = shtUndo; tag <= shtSelectAll; ++tag) {
    const bool enabled = AsEnabled(static_cast<TUiSimpleHexTag>(tag));
    UiEnable(FItems[tag], enabled, enabled);
  }
}

// ---------------------------------------------------------------------------
// The editor

TUiSimpleHexEditor::TUiSimpleHexEditor(TComponent* AOwner)
    : TUiHexEditor(AOwner, 0, false), FEditStack(std::make_unique<TVtEditStack>())
{
  FEditStack->OnEditingChanged = VtMethod<&TUiSimpleHexEditor::EditStackEditingChanged>(this);
  FEditStack->OnRestore = VtMethod<&TUiSimpleHexEditor::EditStackRestore>(this);
  SetBorderKind(bkFlat);
  SetTabStop(true);
  // The editor is passed on as the menu's owner, which frees it; the destructor therefore leaves
  // FPopup alone.
  FPopup = new TUiSimpleHexPopupMenu(*this);
  SetPopupMenu(FPopup);
}

TUiSimpleHexEditor::~TUiSimpleHexEditor()
{
  // Set first so that Changed stays silent from here on. The stack's handlers are then unhooked
  // because the stack itself is freed only after this body, when a callback would reach a
  // half-destroyed editor.
  SetDestroying();
  FEditStack->OnEditingChanged = {};
  FEditStack->OnRestore = {};
}

// Undo items hold positions and bytes of the old content, so the stack is emptied first. The swap
// is reported as a removal and an insertion, each after FData has changed: replacing 5 bytes with
// 8 reports -5, then 8. Changed is not called here.
void TUiSimpleHexEditor::SetBytes(const TVtBytes& ABytes)
{
  FEditStack->Clear();
  if (!FData.empty()) {
    const auto count = static_cast<std::int64_t>(FData.size());
    FData.clear();
    ByteCountChanged(0, -count);
  }
  FData = ABytes;
  if (!FData.empty()) ByteCountChanged(0, static_cast<std::int64_t>(FData.size()));
}

bool TUiSimpleHexEditor::CmdPerform(std::uint16_t Key, TShiftState Shift)
{
  if (TUiHexEditor::CmdPerform(Key, Shift)) return true;
  // Drops flags other than the four modifiers, such as mouse buttons, so the comparisons below are
  // exact: Ctrl+C matches, Ctrl+Alt+C does not.
  const TShiftState mods = Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  if (mods == TShiftState{ssCtrl}) {
    switch (Key) {
      case 'A': CmdSelect(skAll); return true;
      case 'C': CmdCopy(); return true;
      case 'V': CmdInsert(ikPaste); return true;
      case 'X': CmdDelete(dkCut); return true;
      case 'Z': CmdEdit(ekUndo); return true;
      default: return false;
    }
  }
  if (mods == TShiftState{ssShift, ssCtrl} && Key == 'Z') {
    CmdEdit(ekRedo);
    return true;
  }
  return false;
}

// Leaves FData alone; the bytes go when the item's Edit calls EditDeleteBytes. InsertBytes and
// ModifyByte work the same way, which keeps each change undoable.
void TUiSimpleHexEditor::DeleteBytes(std::int64_t First, std::int64_t Last)
{
  FEditStack->Add(std::make_unique<TUiSimpleHexDeleteItem>(*this, First, Last), true);
}

TVtBytes TUiSimpleHexEditor::FetchBytes(std::int64_t First, std::int64_t Last)
{
  const auto size = static_cast<std::int64_t>(FData.size());
  // Both ends are inclusive and clamped: of 4 bytes, 2 to 9 yields bytes 2 and 3. Empty data makes
  // Last -1 and so returns nothing.
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, size - 1);
  if (Last < First) return {};
  return TVtBytes(FData.begin() + First, FData.begin() + Last + 1);
}

void TUiSimpleHexEditor::InsertBytes(std::int64_t Pos, const TVtBytes& Bytes)
{
  FEditStack->Add(std::make_unique<TUiSimpleHexInsertItem>(*this, Pos, Bytes), true);
}

void TUiSimpleHexEditor::ModifyByte(std::int64_t Pos, std::uint8_t Value)
{
  FEditStack->Add(std::make_unique<TUiSimpleHexModifyItem>(*this, Pos, Value), true);
}

void* TUiSimpleHexEditor::PosCreate()
{
  // Memory from malloc must be released with free, not delete. As free runs no destructor,
  // TUiSimpleHexPos must not own anything that needs one.
  void* block = std::malloc(sizeof(TUiSimpleHexPos));
  if (!block) throw std::bad_alloc();
  auto* pos = new (block) TUiSimpleHexPos;
  pos->Pos = CurPos();
  // Keeps the caret's distance from the top row rather than the row itself: caret in item 12 with
  // item 10 on top stores 2.
  pos->TopOffset = GetCurItemIndex() - TopItem();
  return pos;
}

// Called by the undo items; calling it directly would bypass the stack. The range must lie within
// FData, as nothing is checked here. The data changes before ByteCountChanged, so whatever that
// call reads already has the new size.
void TUiSimpleHexEditor::EditDeleteBytes(std::int64_t Pos, std::int64_t Count)
{
  FData.erase(FData.begin() + Pos, FData.begin() + Pos + Count);
  ByteCountChanged(Pos, -Count);
  Changed();
}

void TUiSimpleHexEditor::EditInsertBytes(std::int64_t Pos, const TVtBytes& Bytes)
{
  // Pos may equal the size, which appends; anything beyond is invalid.
  FData.insert(FData.begin() + Pos, Bytes.begin(), Bytes.end());
  ByteCountChanged(Pos, static_cast<std::int64_t>(Bytes.size()));
  Changed();
}

void TUiSimpleHexEditor::EditModifyByte(std::int64_t Pos, std::uint8_t Value)
{
  // Unchecked index: Pos must name an existing byte.
  FData[static_cast<std::size_t>(Pos)] = Value;
  ByteRangeChanged(Pos, Pos);
  Changed();
}

void TUiSimpleHexEditor::Changed()
{
  if (OnChanged && !Destroying()) OnChanged(this);
}

void TUiSimpleHexEditor::EditStackEditingChanged(void*)
{
  // Holds back updates while the stack is editing; each start needs its matching end, or the
  // BeginUpdate and EndUpdate calls no longer balance.
  if (FEditStack->GetEditing())
    BeginUpdate();
  else
    EndUpdate();
}

void TUiSimpleHexEditor::EditStackRestore(void*, void* State)
{
  const auto& snapshot = *static_cast<const TUiSimpleHexPos*>(State);
  // Reverses PosCreate's sum: with a stored offset of 2 and the byte now in item 20, the top
  // becomes 18.
  const std::int64_t top = ByteToItem(snapshot.Pos.Byte) - snapshot.TopOffset;
  BeginUpdate();
  // Ends the update on every way out, also when a command below raises.
  const auto end = VtOnScopeExit([this] { EndUpdate(); });
  CmdMoveTo(snapshot.Pos, false, true);
  // Scrolls last so that the saved top row prevails over any scrolling done by the caret move.
  CmdVScrollTo(top, false);
}
