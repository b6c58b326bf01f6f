// The editor of one side of the hex view: the hex editor control
// (UiHexEditor.h) filled from the view's hex session. It answers the
// control's questions about bytes, kinds, gaps and gutter addresses from the
// session, carries out the control's edits as undoable edits of its side,
// reports caret, scroll and selection changes to the view (which keeps the
// other editor in step) and adds the hex commands: copy bytes to the other
// side, replace the selection, move to the next difference, to the next
// byte of its own side and to a thumbnail row.
//
// Indexes handed to and from the control are filtered indexes of the
// session (the rows the display filter shows times the view's RowBytes).
// Every read of session data sits between Lock and Unlock, the session's
// lock, because the align job may append rows meanwhile.
//
// Main thread only.
#pragma once

#include "DvFileSessionHelpers.h"
#include "UiHexEditor.h"

#include <cstdint>
#include <string>

class THexSession;
class THexView;

// The undo groups of the view's own commands.
inline constexpr int HexGrpCopyToSide = 3;
inline constexpr int HexGrpReplace = 4;
inline constexpr TVtResourceString SHexGrpCopyToSide{"viewhex.sgrpcopytoside", "Copy to Side"};
inline constexpr TVtResourceString SHexGrpReplace{"viewhex.sgrpreplace", "Replace"};
inline constexpr TVtResourceString SHexExistsNotFound{"viewhexeditor.sexistsnotfound", "Existing item not found."};

class THexEditor : public TUiHexEditor {
public:
  // Owned by View, in its left or right panel, with two status panels.
  THexEditor(THexView* AView, TFile2Side ASide);

  THexView& View() const { return *FView; }
  THexSession& Session() const;
  TFile2Side Side() const { return FSide; }

  // --- TUiHexEditor
  void BodyHeightChanged() override;
  void BodyWidthChanged() override;
  void DeleteBytes(std::int64_t First, std::int64_t Last) override;
  TVtBytes FetchBytes(std::int64_t First, std::int64_t Last) override;
  bool GetByteAfterGap(std::int64_t Index) override;
  TUiHexByteKind GetByteKind(std::int64_t Index) override;
  TVtEditStack& GetEditStack() override;
  std::int64_t GetItemNum(std::int64_t Row) override;
  TColor GetSelBgColor() override;
  TColor GetSelFgColor() override;
  void InsertBytes(std::int64_t Index, const TVtBytes& Bytes) override;
  void Lock() override;
  void ModifyByte(std::int64_t Index, std::uint8_t Value) override;
  void NotifyEx(TUiHexChangedNeed Need) override;
  void* PosCreate() override;
  void Unlock() override;
  void VScrollUpdate() override;
  bool EditAllowed() override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

  // --- The hex commands
  // Copies the selection, or the caret's byte widened to its run of
  // differing rows (never across a hidden stretch), to the side Target in
  // one undo step; after copying a run, moves on to the next difference when
  // NextDiffAfterCopy asks for it.
  void CmdCopyTo(TFile2Side Target);
  // Replaces the selection with Bytes in one undo step; the caret ends after
  // them (Forward) or at their start.
  void CmdReplace(bool Forward, const TVtBytes& Bytes);
  // Moves to the next or previous difference (from before the first row
  // when FromStart, then silently); answers whether it moved.
  bool CmdMoveToDiffItem(bool Next, bool FromStart);
  // Moves to the next or previous index where this side has a byte.
  void CmdMoveToExists(bool Next);
  // Moves the caret to Row (clamped), keeping its column, with 3 rows above.
  void CmdMoveScrollToItem(std::int64_t Row);

  using TUiHexEditor::SelSetByteRange;
  using TUiHexEditor::SetColCount;
  using TUiHexEditor::SetCurPos;

private:
  THexView* FView;
  TFile2Side FSide;
};
