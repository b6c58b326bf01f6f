/*
 * Lets the user pair the sheets of the left file with those of the right, by a chosen kind or by
 * hand. Init loads names and rules into the page's own rows, the controls change those rows, and
 * Apply turns them back into a kind and a list. ListCalc computes the pairing for the current
 * kind, UpdateEx puts it into the rows and GetList reads it out again. The grid holds no data: its
 * callbacks read rows, names and widths from the page, so its row count has to be set again after
 * the rows change.
 */
#include "FrameTableSessionSheets.h"

#include "DvImageNames.h"
#include "TableSession.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiVirtualTableView.h"
#include "VtScopeGuard.h"

#include <algorithm>

// Constant initialization makes the record ready before dynamic initializers run, so startup code
// in other files can use its address.
constinit const TSettingsFrameClassRec TTableSessionSheetsFrame::ClassRec =
    SettingsFrameClassRecOf<TTableSessionSheetsFrame>("TTableSessionSheetsFrame");

TTableSessionSheetsFrame::TTableSessionSheetsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STableSheetsCaption));
  SetHelpKeyword("SessionTableSheets");
  KindEdit = TablePairsKindEdit(this);
  KindEdit->OnChange = VtMethod<&TTableSessionSheetsFrame::KindEditChange>(this);
  Editor = TablePairsEditor(this);
  Editor->OnChanged = VtMethod<&TTableSessionSheetsFrame::EditorChanged>(this);
  Editor->OnColDetectSize = VtMethod<&TTableSessionSheetsFrame::EditorColDetectSize>(this);
  Editor->OnDrawCellPrep = VtMethod<&TTableSessionSheetsFrame::EditorDrawCellPrep>(this);
  Editor->OnGetCellStr = VtMethod<&TTableSessionSheetsFrame::EditorGetCellStr>(this);
  Editor->OnGetColName = VtMethod<&TTableSessionSheetsFrame::EditorGetColName>(this);
  Editor->OnGetColWidth = VtMethod<&TTableSessionSheetsFrame::EditorGetColWidth>(this);
  Editor->OnGetItemNum = VtMethod<&TTableSessionSheetsFrame::EditorGetItemNum>(this);
  Editor->OnKeyDown = VtMethod<&TTableSessionSheetsFrame::EditorKeyDown>(this);
  Editor->OnSetColWidth = VtMethod<&TTableSessionSheetsFrame::EditorSetColWidth>(this);
  Editor->ColCountChanged(0, 2);
  MoveUpBtn = TablePairsButton(this, "MoveUpBtn", VtLoadResString(STablePairsMoveUp), "Ctrl+Up", imgUp);
  MoveUpBtn->OnClick = VtMethod<&TTableSessionSheetsFrame::MoveUpClick>(this);
  MoveDownBtn = TablePairsButton(this, "MoveDownBtn", VtLoadResString(STablePairsMoveDown), "Ctrl+Down", imgDown);
  MoveDownBtn->SetLeft(32);
  MoveDownBtn->OnClick = VtMethod<&TTableSessionSheetsFrame::MoveDownClick>(this);
  TidyBtn = new TUiButton(this);
  TidyBtn->SetName("TidyBtn");
  TidyBtn->SetBounds(342, 329, 75, 25);
  TidyBtn->SetCaption(VtLoadResString(STablePairsTidy));
  TidyBtn->OnClick = VtMethod<&TTableSessionSheetsFrame::TidyClick>(this);
  TidyBtn->SetParent(this);
}

// Gives null when there is no session or it is of another kind; CanAllow, Init and Apply test for
// that.
TTableSession* TTableSessionSheetsFrame::TableSession() const { return dynamic_cast<TTableSession*>(GetSession()); }

bool TTableSessionSheetsFrame::CanAllow() { return TableSession() != nullptr; }

TFile2IntegerArray TTableSessionSheetsFrame::ConCount() const
{
  return {static_cast<std::int32_t>(FNames[0].size()), static_cast<std::int32_t>(FNames[1].size())};
}

// The two detect kinds leave the whole pairing to InitDetect. For the others the list starts
// empty, or with the custom pairs, before Grow runs on the names. The result depends on FKind,
// FCustom and FNames, so these must be set first.
TTableAlignList TTableSessionSheetsFrame::ListCalc() const
{
  TTableAlignList list;
  const std::vector<std::string> names[2] = {FNames[0], FNames[1]};
  if (FKind == alignExDetect || FKind == alignExDetectRight) {
    list.InitDetect(names, FKind == alignExDetectRight);
  } else {
    if (FKind == alignCustom) list.Assign(&FCustom);
    list.Grow(names);
  }
  return list;
}

// TRow{} is the blank row: -1 on both sides, which means no sheet, and -1 as its number.
void TTableSessionSheetsFrame::UpdateEx(const TTableAlignList& List) { TablePairsUpdate(FRows, List, ConCount(), TRow{}); }

TTableAlignList TTableSessionSheetsFrame::GetList() const { return TablePairsList(FRows); }

void TTableSessionSheetsFrame::InitNames(TStrings& Strings, const TTableAlignList& List) const
{
  Strings.Clear();
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    std::string side[2];
    for (TFile2Side s : {fsLeft, fsRight}) {
      const std::int32_t index = List.Items[static_cast<std::size_t>(i)][s];
      if (index < 0) side[s] = "-";
      else if (static_cast<std::size_t>(index) < FNames[s].size() && !FNames[s][static_cast<std::size_t>(index)].empty())
        side[s] = FNames[s][static_cast<std::size_t>(index)];
      else side[s] = std::to_string(index + 1);
    }
    // Example: entry 0 pairing "Data" with "Data2" becomes "1: Data/Data2", while two sheets both
    // called "Data" give "1: Data".
    const std::string text = side[0] == side[1] ? side[0] : side[0] + "/" + side[1];
    Strings.Add(std::to_string(i + 1) + ": " + text);
  }
}

void TTableSessionSheetsFrame::Init()
{
  // Emptying the grid first keeps it from asking for rows while names and rows are being replaced;
  // the real count is set once the rows are filled.
  TablePairsSetRowCount(*Editor, 0);
  FNames = {};
  TTableSession* session = TableSession();
  if (!session) return;
  if (!session->IsDefault()) {
    // The lock is held just for reading the names and ends with this block.
    session->Lock();
    const auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    FNames = session->GetMap().GetConSheetNameArray();
  }
  // Two equal columns, each at least 15 wide: a header 300 wide gives 150 and 150, one 20 wide
  // gives 15 and 15.
  const int half = std::max(Editor->HeaderWidth() / 2, 15);
  FWidths = {half, half};
  const TTableRules& rules = session->GetRules();
  FCustom.Assign(&rules.SheetAlignList());
  // The stored kind alone does not tell a custom pairing, since Apply saves one as alignDefault
  // with a list. The list therefore has to be read before the kind.
  FKind = TableKindOf(FCustom, rules.SheetAlignKind());
  FRows.clear();
  UpdateEx(ListCalc());
  KindEdit->SetItemIndex(FKind);
  TablePairsSetRowCount(*Editor, static_cast<int>(FRows.size()));
  Editor->InvalidateHeader();
}

void TTableSessionSheetsFrame::KindEditChange(void* /*Sender*/)
{
  const int index = KindEdit->ItemIndex();
  // An index outside the range, such as -1 for no selection, must not reach the cast below.
  if (index < alignExDefault || index > alignCustom) return;
  // Read before UpdateEx replaces the rows, as it is the only record of what the user has
  // arranged.
  const TTableAlignList shown = GetList();
  // Keeping the custom pairs lets the user try another kind and return: custom, detect, custom
  // shows the same pairing again.
  if (FKind == alignCustom) FCustom = shown;
  // A first custom pairing starts from the one shown.
  else if (index == alignCustom && FCustom.Count() == 0) FCustom = shown;
  FKind = static_cast<TTableAlignKindEx>(index);
  const TTableAlignList calc = ListCalc();
  // Equal pairings leave the rows alone, so rows that pair nothing, which GetList leaves out, stay
  // where they are.
  if (!(calc.Items == shown.Items)) {
    UpdateEx(calc);
    TablePairsSetRowCount(*Editor, static_cast<int>(FRows.size()));
  }
  Editor->Invalidate();
  SomethingChanged();
}

void TTableSessionSheetsFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  TablePairsRenumber(FRows, Editor);
  const int cur = Editor->CurPosC().Line;
  // The first row has nothing above it, so moving up is off at row 0; moving down is open on any
  // row.
  MoveUpBtn->SetEnabled(!FRows.empty() && cur > 0);
  MoveDownBtn->SetEnabled(!FRows.empty());
  TidyBtn->SetEnabled(TablePairsHaveNil(FRows));
}

void TTableSessionSheetsFrame::Move(int Direction)
{
  const int low = Editor->Sel().GetCurItemLow(), high = Editor->Sel().GetCurItemHigh();
  const TVtIntegerRange cols = Editor->Sel().GetCurColRange();
  // Limits the selection to the two side columns. A range 1 to 1 moves just the right sheets
  // against the left ones; 0 to 1 moves whole pairs. Using first as the lower bound for last keeps
  // the range from turning round.
  const int first = std::clamp(cols.Low, 0, 1), last = std::clamp(cols.High, first, 1);
  const bool moved = TablePairsMove(FRows, low, high, first, last, Direction, TRow{},
                                    [](TRow& A, TRow& B, int Col) { std::swap(A.Pair[Col], B.Pair[Col]); });
  if (!moved) return;
  // A pairing changed by hand no longer follows from any rule, so the kind box must show custom
  // and Apply must write the list.
  FKind = alignCustom;
  KindEdit->SetItemIndex(FKind);
  TablePairsSetRowCount(*Editor, static_cast<int>(FRows.size()));
  // The selection and cursor follow the block: rows 3 to 4 moved up are selected as 2 to 3. The
  // row count is set before this so that the selected rows exist in the grid.
  TablePairsSelect(*Editor, low + Direction, high + Direction, first, last, Editor->CurPosC().Line + Direction,
                   Editor->CurPosC().Col);
  SomethingChanged();
}

void TTableSessionSheetsFrame::MoveUpClick(void* /*Sender*/)
{
  Move(-1);
  // With the focus back in the grid, Ctrl+Up and Ctrl+Down reach EditorKeyDown again after a
  // click.
  if (Editor->CanFocus()) Editor->SetFocus();
}

void TTableSessionSheetsFrame::MoveDownClick(void* /*Sender*/)
{
  Move(1);
  if (Editor->CanFocus()) Editor->SetFocus();
}

void TTableSessionSheetsFrame::TidyClick(void* /*Sender*/)
{
  if (!TablePairsTidy(FRows)) return;
  TablePairsSetRowCount(*Editor, static_cast<int>(FRows.size()));
  SomethingChanged();
}

void TTableSessionSheetsFrame::Apply()
{
  TTableSession* session = TableSession();
  if (!session) return;
  TTableRules& rules = session->GetRules();
  if (FKind == alignCustom) {
    rules.SetSheetAlignKind(alignDefault);
    rules.SetSheetAlignList(GetList());
  } else {
    rules.SetSheetAlignKind(static_cast<TTableAlignKind>(FKind));
    // The empty list replaces an earlier custom pairing, which Init would otherwise read back
    // together with the new kind.
    rules.SetSheetAlignList(TTableAlignList{});
  }
}

void TTableSessionSheetsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // A resize can arrive while the constructor is still running. TidyBtn is created last, so once
  // it is set the other controls exist too.
  if (!TidyBtn) return;
  const int gap = ScaleValue(this, 8);
  // Laid out from the bottom up: with a height of 400, a gap of 8 and a button of 25 the buttons
  // start at 367, and a grid at top 40 gets 367 - 8 - 40 = 319.
  const int buttonsTop = ClientHeight() - gap - TidyBtn->Height();
  TidyBtn->SetBounds(ClientWidth() - gap - TidyBtn->Width(), buttonsTop, TidyBtn->Width(), TidyBtn->Height());
  for (TUiSpeedButton* b : {MoveUpBtn, MoveDownBtn}) b->SetTop(buttonsTop + (TidyBtn->Height() - b->Height()) / 2);
  Editor->SetBounds(Editor->Left(), Editor->Top(), ClientWidth() - gap - Editor->Left(),
                    std::max(buttonsTop - gap - Editor->Top(), ScaleValue(this, 40)));
  // Until the user sizes a column the columns share the header's width.
  if (!FUserWidths) {
    const int share = std::max(Editor->HeaderWidth() / 2, 15);
    FWidths.fill(share);
    Editor->ColWidthsChanged(0);
  }
}

void TTableSessionSheetsFrame::EditorChanged(void* /*Sender*/) { EnableControls(); }

void TTableSessionSheetsFrame::EditorColDetectSize(void* /*Sender*/, int ACol)
{
  if (ACol < 0 || ACol > 1) return;
  // Fitting a column counts as sizing by the user: from now on Resize leaves the widths alone.
  FUserWidths = true;
  FWidths[static_cast<std::size_t>(ACol)] = TablePairsDetectWidth(*Editor, ACol);
  Editor->ColWidthsChanged(ACol);
}

void TTableSessionSheetsFrame::EditorDrawCellPrep(void* /*Sender*/, const TVtInteger2Pos& ACell)
{
  if (ACell.Line < 0 || static_cast<std::size_t>(ACell.Line) >= FRows.size() || ACell.Col < 0 || ACell.Col > 1) return;
  TablePairsDrawSide(*Editor, ACell, FRows[static_cast<std::size_t>(ACell.Line)].Pair[ACell.Col] < 0,
                     FKind == alignCustom);
}

void TTableSessionSheetsFrame::EditorGetCellStr(void* /*Sender*/, const TVtInteger2Pos& ACell, std::string& S)
{
  if (ACell.Line < 0 || static_cast<std::size_t>(ACell.Line) >= FRows.size() || ACell.Col < 0 || ACell.Col > 1) return;
  const std::int32_t index = FRows[static_cast<std::size_t>(ACell.Line)].Pair[ACell.Col];
  S = TablePairsCellStr(index, std::to_string(index + 1), FNames[static_cast<std::size_t>(ACell.Col)]);
}

void TTableSessionSheetsFrame::EditorGetColName(void* /*Sender*/, int ACol, std::string& S)
{
  if (ACol == 0) S = VtLoadResString(SLeftFile);
  else if (ACol == 1) S = VtLoadResString(SRightFile);
}

void TTableSessionSheetsFrame::EditorGetColWidth(void* /*Sender*/, int ACol, int& Width)
{
  if (ACol >= 0 && ACol < 2) Width = FWidths[static_cast<std::size_t>(ACol)];
}

void TTableSessionSheetsFrame::EditorGetItemNum(void* /*Sender*/, int AItem, int& Num)
{
  if (AItem >= 0 && static_cast<std::size_t>(AItem) < FRows.size()) Num = FRows[static_cast<std::size_t>(AItem)].Number;
}

void TTableSessionSheetsFrame::EditorKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  // The product is the set intersection, so just these four keys are compared. Ctrl with Up
  // matches; Ctrl+Shift with Up goes on to the grid.
  if (Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta} != TShiftState{ssCtrl}) return;
  TUiSpeedButton* button = Key == VK_UP ? MoveUpBtn : Key == VK_DOWN ? MoveDownBtn : nullptr;
  if (!button) return;
  if (button->Enabled()) button->Click();
  // The key is used up even when the button is disabled, so Ctrl+Up on the first row does not fall
  // through to the grid's own handling.
  Key = 0;
}

void TTableSessionSheetsFrame::EditorSetColWidth(void* /*Sender*/, int ACol, int Width)
{
  FUserWidths = true;
  if (ACol >= 0 && ACol < 2) FWidths[static_cast<std::size_t>(ACol)] = Width;
}
