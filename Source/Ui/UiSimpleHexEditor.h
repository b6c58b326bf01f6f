// The simple hex editor: a self-contained hex entry field (the find
// dialogs' bytes to find and their replacement) with its own bytes, its own
// undo stack and its own popup menu. Every byte is byteSame, there are no
// gaps, row addresses are the base's.
//
// Data changes only through SetBytes (which also empties the undo stack and
// fires nothing) and the three buffer operations, which run only inside undo
// items: when first added, on undo and on redo. Each undo group brackets its
// notifications (BeginUpdate while the stack is editing), and undo and redo
// bring the caret back to its byte and its height in the view.
//
// Keys besides the hex table: Ctrl+A select all, Ctrl+C copy, Ctrl+V paste,
// Ctrl+X cut, Ctrl+Z undo, Shift+Ctrl+Z redo.
//
//   auto* find = new TUiSimpleHexEditor(form);
//   find->SetParent(panel);
//   find->SetBytes(recent.front());
//   ... = find->GetBytes();
#pragma once

#include "UiHexEditor.h"
#include "UiMenus.h"
#include "VtEditStack.h"

#include <array>
#include <cstdint>
#include <memory>

class TUiSimpleHexEditor;

// The caret snapshot kept with each undo group.
struct TUiSimpleHexPos {
  TUiHexPos Pos;
  std::int64_t TopOffset = 0;  // the caret's row minus TopItem
};
using PUiSimpleHexPos = TUiSimpleHexPos*;

class TUiSimpleHexEditItem : public TVtEditItem {
public:
  TUiSimpleHexEditItem(TUiSimpleHexEditor& AEditor, std::int64_t APos) : Pos(APos), Editor(AEditor) {}

  std::int64_t Pos;
  TUiSimpleHexEditor& Editor;
};

// Removes the bytes First..Last, fetched when the item is made.
class TUiSimpleHexDeleteItem : public TUiSimpleHexEditItem {
public:
  TUiSimpleHexDeleteItem(TUiSimpleHexEditor& AEditor, std::int64_t AFirst, std::int64_t ALast);
  void Edit(TVtEditKind Kind) override;

  TVtBytes Bytes;
};

class TUiSimpleHexInsertItem : public TUiSimpleHexEditItem {
public:
  TUiSimpleHexInsertItem(TUiSimpleHexEditor& AEditor, std::int64_t APos, TVtBytes ABytes)
      : TUiSimpleHexEditItem(AEditor, APos), Bytes(std::move(ABytes))
  {
  }
  void Edit(TVtEditKind Kind) override;

  TVtBytes Bytes;
};

class TUiSimpleHexModifyItem : public TUiSimpleHexEditItem {
public:
  TUiSimpleHexModifyItem(TUiSimpleHexEditor& AEditor, std::int64_t APos, std::uint8_t ANewByte);
  void Edit(TVtEditKind Kind) override;

  std::uint8_t NewByte;
  std::uint8_t OldByte;
};

// The popup: Undo, Redo, -, Cut, Copy, Paste, Delete, -, Select All; each
// item's tag is its TUiSimpleHexTag.
enum TUiSimpleHexTag : std::uint8_t { shtUndo, shtRedo, shtCut, shtCopy, shtPaste, shtDelete, shtSelectAll };

class TUiSimpleHexPopupMenu : public TUiPopupMenu {
public:
  explicit TUiSimpleHexPopupMenu(TUiSimpleHexEditor& AEditor);

  // The condition of the tag's row.
  bool AsEnabled(TUiSimpleHexTag Tag);
  // Beeps when the item's command is not enabled, else runs it.
  void ItemClick(void* Sender);
  TMenuItem* Item(TUiSimpleHexTag Tag) const { return FItems[Tag]; }

protected:
  void DoPopup() override;

private:
  TUiSimpleHexEditor& FEditor;
  std::array<TMenuItem*, 7> FItems{};  // owned by the menu's owner
};

class TUiSimpleHexEditor : public TUiHexEditor {
public:
  explicit TUiSimpleHexEditor(TComponent* AOwner);
  ~TUiSimpleHexEditor() override;

  TVtBytes GetBytes() const { return FData; }
  void SetBytes(const TVtBytes& ABytes);
  TVtEditStack& EditStack() const { return *FEditStack; }
  TUiSimpleHexPopupMenu& Popup() const { return *FPopup; }

  bool CmdPerform(std::uint16_t Key, TShiftState Shift) override;
  void DeleteBytes(std::int64_t First, std::int64_t Last) override;
  TVtBytes FetchBytes(std::int64_t First, std::int64_t Last) override;
  TVtEditStack& GetEditStack() override { return *FEditStack; }
  void InsertBytes(std::int64_t Pos, const TVtBytes& Bytes) override;
  void ModifyByte(std::int64_t Pos, std::uint8_t Value) override;
  void* PosCreate() override;

  // The buffer operations of the undo items.
  void EditDeleteBytes(std::int64_t Pos, std::int64_t Count);
  void EditInsertBytes(std::int64_t Pos, const TVtBytes& Bytes);
  void EditModifyByte(std::int64_t Pos, std::uint8_t Value);
  std::uint8_t DataAt(std::int64_t Pos) const { return FData[static_cast<std::size_t>(Pos)]; }

  // After every change of the bytes by an edit, an undo or a redo.
  TNotifyEvent OnChanged;

private:
  void Changed();
  void EditStackEditingChanged(void* Sender);
  void EditStackRestore(void* Sender, void* State);

  TVtBytes FData;
  std::unique_ptr<TVtEditStack> FEditStack;
  TUiSimpleHexPopupMenu* FPopup;  // owned (component tree)
};

inline constexpr TVtResourceString SHexUndo{"uihexeditor.sundo", "Undo"};
inline constexpr TVtResourceString SHexRedo{"uihexeditor.sredo", "Redo"};
inline constexpr TVtResourceString SHexCut{"uihexeditor.scut", "Cut"};
inline constexpr TVtResourceString SHexCopy{"uihexeditor.scopy", "Copy"};
inline constexpr TVtResourceString SHexPaste{"uihexeditor.spaste", "Paste"};
inline constexpr TVtResourceString SHexDelete{"uihexeditor.sdelete", "Delete"};
inline constexpr TVtResourceString SHexSelectAll{"uihexeditor.sselectall", "Select All"};
