/*
 * Connects one side's hex control to the view's session: the control's queries and edits are
 * forwarded with FSide added where the session needs it, and its notifications go on to the view
 * while the owner is alive. The commands run their session searches inside Locked, leave the lock,
 * and only then move the caret or show a message. Edits made of several session calls sit between
 * BeginEdit and EndEdit, so that they undo together.
 */
#include "ViewHexEditor.h"

#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "HexSession.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "ViewHex.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Runs Proc under Editor's lock.
template <class TProc>
auto Locked(THexEditor& Editor, TProc&& Proc)
{
  // The guard unlocks after Proc's result has been formed, and also when Proc throws.
  Editor.Lock();
  auto unlock = VtOnScopeExit([&Editor] { Editor.Unlock(); });
  return Proc();
}

}  // namespace

THexEditor::THexEditor(THexView* AView, TFile2Side ASide) : TUiHexEditor(AView, ASide, true), FView(AView), FSide(ASide)
{
  SetParent(ASide == fsLeft ? static_cast<TWinControl*>(AView->LeftPanel) : AView->RightPanel);
  StatusPanels().Add()->SetWidth(75);
  StatusPanels().Add()->SetWidth(100);
}

// Needs a view that has a session; callers get a reference and have no null to test for.
THexSession& THexEditor::Session() const { return *FView->GetSession(); }

void THexEditor::BodyHeightChanged()
{
  TUiHexEditor::BodyHeightChanged();
  if (OwnerAlive()) FView->EditorBodyHeightChanged(this);
}

void THexEditor::BodyWidthChanged()
{
  TUiHexEditor::BodyWidthChanged();
  if (OwnerAlive()) FView->EditorBodyWidthChanged(this);
}

void THexEditor::DeleteBytes(std::int64_t First, std::int64_t Last) { Session().Delete(FSide, First, Last); }

TVtBytes THexEditor::FetchBytes(std::int64_t First, std::int64_t Last) { return Session().Fetch(FSide, First, Last); }

bool THexEditor::GetByteAfterGap(std::int64_t Index) { return Session().GetAfterGap(Index); }

// The order of the tests decides the kind. GetMod takes no side, so a byte present only on the
// left counts as a difference for both editors; the right one must answer byteMissing before
// GetMod is asked.
TUiHexByteKind THexEditor::GetByteKind(std::int64_t Index)
{
  THexSession& session = Session();
  if (session.GetDezedaEOF(FSide, Index)) return byteDezedaEOF;
  if (!session.GetExists(FSide, Index)) return byteMissing;
  return session.GetMod(Index) == modNo ? byteSame : byteDiff;
}

TVtEditStack& THexEditor::GetEditStack() { return Session().EditStack(); }

std::int64_t THexEditor::GetItemNum(std::int64_t Row)
{
  // With 16 bytes per row, row 3 starts at index 48, so the session is asked about 48 and a length
  // of 16.
  return Session().GetConIndexEx(FSide, Row * FView->RowBytes, FView->RowBytes);
}

namespace {

TFileColorConditions SelConditions(THexEditor& Editor)
{
  TFileColorConditions c{fcSel};
  THexView& view = Editor.View();
  // The extra conditions go to the current editor alone, and a find result wins over the active
  // look.
  if (view.GetCurEditor() == &Editor) {
    if (view.GetFindHighlight())
      c.Include(fcFind);
    else if (UiIsWindowHighlighted(&Editor))
      c.Include(fcActive);
  }
  return c;
}

}  // namespace

TColor THexEditor::GetSelBgColor() { return GetFileColors().GetBGColor(SelConditions(*this), -1); }

TColor THexEditor::GetSelFgColor() { return GetFileColors().GetFGColor(SelConditions(*this), -1); }

void THexEditor::InsertBytes(std::int64_t Index, const TVtBytes& Bytes) { Session().Insert(FSide, Index, Bytes); }

void THexEditor::Lock() { Session().Lock(); }

void THexEditor::Unlock() { Session().Unlock(); }

void THexEditor::ModifyByte(std::int64_t Index, std::uint8_t Value) { Session().Modify(FSide, Index, Value); }

void THexEditor::NotifyEx(TUiHexChangedNeed Need)
{
  TUiHexEditor::NotifyEx(Need);
  if (!OwnerAlive()) return;
  switch (Need) {
  case needCur: FView->EditorCurChanged(this); break;
  case needTopItem: FView->EditorTopItemChanged(this); break;
  case needTopHorz: FView->EditorTopHorzChanged(this); break;
  // The control reports a wider or narrower body as its own change: the
  // groups per row follow it as they follow a page change.
  case needPage:
  case needHorzInPage: FView->EditorPageChanged(this); break;
  case needSel: FView->EditorSelChanged(this); break;
  }
}

void* THexEditor::PosCreate()
{
  THexViewPos* pos = FView->PosCreate(FSide);
  FView->PosInit(*pos);
  return pos;
}

void THexEditor::VScrollUpdate()
{
  TUiHexEditor::VScrollUpdate();
  if (!OwnerAlive()) return;
  // Both editors repaint at once, this one included, so that the two sides do not drift apart
  // while scrolling.
  for (TFile2Side side : {fsLeft, fsRight})
    if (THexEditor* editor = FView->GetEditor(side)) editor->Update();
}

bool THexEditor::EditAllowed() { return Session().GetEditAllowed(FSide); }

bool THexEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (FView->EditorMouseWheel(Shift, WheelDelta)) return true;
  return TUiHexEditor::DoMouseWheel(Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------------------
// Commands

void THexEditor::CmdCopyTo(TFile2Side Target)
{
  THexSession& session = Session();
  if (session.GetCount() == 0) return;
  // Kept from before the edit, because it also decides below whether the caret moves on.
  const bool hadSel = SelExists();
  TUiHexRange range;
  Locked(*this, [&] {
    if (hadSel) {
      range = Sel();
    } else {
      // The caret may stand behind the last byte: with 10 bytes and the caret at 10, byte 9 is
      // taken.
      const std::int64_t cur = std::min(CurPos().Byte, session.GetCount() - 1);
      range = {cur, cur};
      if (session.GetMod(cur) != modNo) {
        // GetAfterGap(i) tells of a gap between i - 1 and i, so this loop asks about Low itself
        // and the next one about High + 1. With differences at 5 to 9, a gap before 8 and the
        // caret at 6, the range becomes 5 to 7.
        while (range.Low > 0 && !session.GetAfterGap(range.Low) && session.GetMod(range.Low - 1) != modNo)
          --range.Low;
        while (range.High < session.GetCount() - 1 && !session.GetAfterGap(range.High + 1) &&
               session.GetMod(range.High + 1) != modNo)
          ++range.High;
      }
    }
    return 0;
  });
  BeginEdit(HexGrpCopyToSide);
  {
    auto end = VtOnScopeExit([this] { EndEdit(HexGrpCopyToSide); });
    Locked(*this, [&] {
      // Goes from high to low, so that a copy that removes an index shifts only those already
      // done.
      for (std::int64_t i = range.High; i >= range.Low; --i) session.CopyToSide(Target, i);
      return 0;
    });
  }
  // The count is read again because the copy may have emptied the rows, and the clamp below would
  // then give -1.
  if (hadSel || !GetDvPrefs().Bools(TDvPrefs::ipNextDiffAfterCopy) || session.GetCount() == 0) return;
  const bool same = Locked(*this, [&] {
    const std::int64_t cur = std::min(CurPos().Byte, session.GetCount() - 1);
    return session.GetMod(cur) == modNo;
  });
  if (!same) return;
  if (TUiAction* next = FView->FindAction("DiffItemNext"); next && next->Enabled())
    next->Execute();
  else
    CmdMoveToDiffItem(true, false);
}

void THexEditor::CmdReplace(bool Forward, const TVtBytes& Bytes)
{
  // Stays -1 unless a backward replacement inserted something; an empty Bytes leaves the caret
  // where the deletion put it.
  std::int64_t back = -1;
  BeginEdit(HexGrpReplace);
  {
    auto end = VtOnScopeExit([this] { EndEdit(HexGrpReplace); });
    CmdDelete(dkSel);
    if (!Bytes.empty()) {
      const std::int64_t caret = CurPos().Byte;
      Locked(*this, [&] {
        Session().Insert(FSide, caret, Bytes);
        return 0;
      });
      if (!Forward) back = caret;
      CmdMoveToByte(caret + static_cast<std::int64_t>(Bytes.size()), {});
    }
  }
  // Runs after EndEdit, so the undo group closes with the caret behind the new bytes in both
  // directions. For 5 bytes inserted at 10, the caret goes to 15 and, when not Forward, back to
  // 10.
  if (back >= 0) CmdMoveToByte(back, {});
}

bool THexEditor::CmdMoveToDiffItem(bool Next, bool FromStart)
{
  THexSession& session = Session();
  if (session.GetCount() == 0) {
    if (!FromStart) FView->ShowDiffNoneMessage(Next, false, false);
    return false;
  }
  const std::int64_t from = FromStart ? -1 : CurPos().Byte;
  std::int64_t index = from;
  bool found = Locked(*this, [&] { return session.NextDiffItem(Next, index); });
  if (!found && Next && !FromStart) {
    // While the comparison runs the aligner may already have passed the next
    // difference that the shown rows will only take over at the next tick
    // (the first-difference jump is the tick's own).
    session.GetFiltered().CatchUp();
    // The failed search was given index to change, so the second try starts again from the saved
    // position.
    index = from;
    found = Locked(*this, [&] { return session.NextDiffItem(Next, index); });
  }
  if (!found) {
    if (FromStart) return false;
    // Shown before the wrap preference is read, so a jump that wraps is announced too.
    FView->ShowDiffNoneMessage(Next, true, false);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return false;
    index = -1;
    found = Locked(*this, [&] { return session.NextDiffItem(Next, index); });
    if (!found) return false;
  }
  CmdMoveToByte(index, {});
  return true;
}

void THexEditor::CmdMoveToExists(bool Next)
{
  THexSession& session = Session();
  const std::string message = VtLoadResString(SHexExistsNotFound);
  if (session.GetCount() == 0) {
    FView->ShowOtherNoneMessage(message, Next, false);
    return;
  }
  std::int64_t index = CurPos().Byte;
  bool found = Locked(*this, [&] { return session.NextExists(Next, FSide, index); });
  if (!found) {
    FView->ShowOtherNoneMessage(message, Next, true);
    if (!GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    index = -1;
    found = Locked(*this, [&] { return session.NextExists(Next, FSide, index); });
    if (!found) return;
  }
  CmdMoveToByte(index, {});
}

void THexEditor::CmdMoveScrollToItem(std::int64_t Row)
{
  // With no items the upper bound is held at 0, which keeps the clamp's limits in order.
  Row = std::clamp<std::int64_t>(Row, 0, std::max<std::int64_t>(ItemCount() - 1, 0));
  BeginUpdate();
  auto end = VtOnScopeExit([this] { EndUpdate(); });
  CmdMoveToItem(Row, {});
  // Comes after the caret move, so that this scroll has the last word on the top row.
  CmdVScrollTo(Row - 3, false);
}
