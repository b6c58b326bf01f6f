/*
 * Implements two small modal dialogs, one choosing a row, column, side and sheet, the other a
 * column width. Each static ShowModalAsyncEx creates the form, fills its fields, calls the click
 * handler once by hand so that dependent controls match, and then shows it. The completion reads
 * the fields back from the dialog and passes them on, for a cancel as well as for OK. Session data
 * is copied into the Go To dialog before it is shown, so switching sides later needs neither the
 * session nor its lock.
 */
#include "DlgTableGoTo.h"

#include "DlgTableControls.h"
#include "TableSession.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "ViewTableEditor.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------
// Go To

TTableGoToDialog::TTableGoToDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TableGoToDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(266);
    SetClientHeight(148);
    ItemLbl = TableDlgMake<TUiLabel>(this, this, "ItemLbl", 8, 10, 60, 15);
    ItemEdit = TableDlgMake<TUiNumEdit>(this, this, "ItemEdit", 72, 6, 186, 22);
    ItemLbl->SetFocusControl(ItemEdit);
    ColLbl = TableDlgMake<TUiLabel>(this, this, "ColLbl", 8, 36, 60, 15);
    ColEdit = TableDlgMake<TUiNumEdit>(this, this, "ColEdit", 72, 32, 186, 22);
    ColLbl->SetFocusControl(ColEdit);
    SideLbl = TableDlgMake<TUiLabel>(this, this, "SideLbl", 8, 62, 60, 15);
    LeftSideEdit = TableDlgMake<TUiRadioButton>(this, this, "LeftSideEdit", 72, 60, 90, 19);
    RightSideEdit = TableDlgMake<TUiRadioButton>(this, this, "RightSideEdit", 168, 60, 90, 19);
    LeftSideEdit->OnClick = VtMethod<&TTableGoToDialog::SideClick>(this);
    RightSideEdit->OnClick = VtMethod<&TTableGoToDialog::SideClick>(this);
    SheetLbl = TableDlgMake<TUiLabel>(this, this, "SheetLbl", 8, 88, 60, 15);
    SheetEdit = TableDlgMake<TUiComboBox>(this, this, "SheetEdit", 72, 84, 186, 22);
    SheetEdit->SetStyle(csDropDownList);
    SheetLbl->SetFocusControl(SheetEdit);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    // The 148 repeats the client height set above; change both together, or the button row no
    // longer ends at the bottom edge.
    BtnPanel->SetTop(148 - BtnPanel->Height());
  });
}

void TTableGoToDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STableGoTo));
  ItemLbl->SetCaption(VtLoadResString(STableGoToItem));
  ColLbl->SetCaption(VtLoadResString(STableGoToCol));
  SideLbl->SetCaption(VtLoadResString(STableGoToSide));
  LeftSideEdit->SetCaption(VtLoadResString(STableGoToLeft));
  RightSideEdit->SetCaption(VtLoadResString(STableGoToRight));
  SheetLbl->SetCaption(VtLoadResString(STableGoToSheet));
  ItemEdit->SetKind(numInt);
  ItemEdit->SetMinIntValue(1);
  ColEdit->SetKind(numInt);
  ColEdit->SetMode(modeAlpha);
  ColEdit->SetMinIntValue(1);
}

// Rebuilds the sheet list from SheetNames, so that array must be filled before the first call. It
// runs when either radio button is clicked and once before showing.
void TTableGoToDialog::SideClick(void* /*Sender*/)
{
  const std::vector<std::string>& names = SheetNames[RightSideEdit->Checked() ? fsRight : fsLeft];
  // Read before Clear, since emptying the list loses the selection.
  const int previous = SheetEdit->ItemIndex();
  SheetEdit->Items().Clear();
  for (const std::string& name : names) SheetEdit->Items().Add(name);
  const int count = static_cast<int>(names.size());
  // Keeps the position, not the name: index 1 stays 1 if the other side has two or more sheets,
  // index 2 falls back to 0 if it has only two, and an empty list gives -1.
  SheetEdit->SetItemIndex(count == 0 ? -1 : previous >= 0 && previous < count ? previous : 0);
  SheetLbl->SetVisible(count > 0);
  SheetEdit->SetVisible(count > 0);
}

TTableGoToDialog* TTableGoToDialog::ShowModalAsyncEx(TComponent* AOwner, TTableSession& Session, TFile2Side Side,
                                                     std::int32_t Sheet, const TVtInteger2Pos& Cell,
                                                     TTableGoToDoneProc Done)
{
  auto* dialog = new TTableGoToDialog(AOwner);
  dialog->Autorelease();
  dialog->LeftSideEdit->SetChecked2(Side == fsLeft);
  dialog->RightSideEdit->SetChecked2(Side == fsRight);
  int sheetNum = 0;
  {
    // The guard releases the lock at the end of this block, before the dialog is shown, and also
    // if a read in between throws.
    Session.Lock();
    auto unlock = VtOnScopeExit([&Session] { Session.Unlock(); });
    const TTableMap& map = Session.GetMap();
    // A sheet, row or column outside the session's range leaves its field unset instead of being
    // looked up. A row missing on this side is skipped too, as it has no number there to show.
    if (Sheet >= 0 && Sheet < Session.GetSheetCount()) {
      if (Cell.Line >= 0 && Cell.Line < Session.GetCount(Sheet) && !Session.GetMissing(Side, Sheet, Cell.Line))
        dialog->ItemEdit->SetIntValue(Session.GetNum(Side, Sheet, Cell.Line));
      if (Cell.Col >= 0 && Cell.Col < Session.GetColCount(Sheet)) {
        const std::int32_t num = Session.GetColNum(Side, Sheet, Cell.Col);
        // The field's least value is 1, so a column number of zero or less is not entered.
        if (num > 0) dialog->ColEdit->SetIntValue(num);
      }
      sheetNum = map.GetSheetNum(Side, Sheet);
    }
    // Only sides whose contents have sheets offer them.
    const std::uint8_t sheetSides = map.GetSheetSides();
    const std::array<std::vector<std::string>, 2> names = map.GetConSheetNameArray();
    // The bit tested is the side's own enum value, which also indexes both name arrays. A side
    // without its bit keeps an empty list, and SideClick then hides the sheet choice.
    for (TFile2Side side : {fsLeft, fsRight})
      if (sheetSides & (1u << side)) dialog->SheetNames[side] = names[side];
  }
  // Must follow the filling of SheetNames and precede the sheet selection below, because it
  // rebuilds the list and would otherwise discard that choice.
  dialog->SideClick(nullptr);
  // Sheet numbers count from 1 and list indexes from 0, so sheet 3 selects index 2. A number of 0,
  // or one beyond the list, leaves the selection SideClick made.
  if (sheetNum > 0 && sheetNum <= dialog->SheetEdit->Items().Count()) dialog->SheetEdit->SetItemIndex(sheetNum - 1);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    if (!done) return;
    const TFile2Side side = dialog->RightSideEdit->Checked() ? fsRight : fsLeft;
    // Adding 1 turns the list index back into a sheet number; with no sheets the index is -1, so
    // the caller gets 0.
    done(OK, side, dialog->ItemEdit->IntValue(), dialog->ColEdit->IntValue(), dialog->SheetEdit->ItemIndex() + 1);
  }));
  return dialog;
}

// ---------------------------------------------------------------------------
// Resize Column

TTableColResizeDialog::TTableColResizeDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TableColResizeDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(265);
    SetClientHeight(110);
    DetectEdit = TableDlgMake<TUiCheckBox>(this, this, "DetectEdit", 8, 8, 249, 19);
    DetectEdit->OnClick = VtMethod<&TTableColResizeDialog::DetectClick>(this);
    WidthLbl = TableDlgMake<TUiLabel>(this, this, "WidthLbl", 8, 38, 120, 15);
    WidthEdit = TableDlgMake<TUiSpinEdit>(this, this, "WidthEdit", 136, 34, 121, 22);
    WidthLbl->SetFocusControl(WidthEdit);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    BtnPanel->SetTop(110 - BtnPanel->Height());
  });
}

void TTableColResizeDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STableColResize));
  DetectEdit->SetCaption(VtLoadResString(STableColResizeDetect));
  WidthLbl->SetCaption(VtLoadResString(STableColResizeWidth));
  WidthEdit->SetMin(TableMinColWidth);
  WidthEdit->SetMax(100000);
}

void TTableColResizeDialog::DetectClick(void* /*Sender*/)
{
  const bool manual = !DetectEdit->Checked();
  WidthLbl->SetEnabled(manual);
  WidthEdit->SetEnabled(manual);
}

TTableColResizeDialog* TTableColResizeDialog::ShowModalAsyncEx(TComponent* AOwner, bool Detect, int Width,
                                                               TTableColResizeDoneProc Done)
{
  auto* dialog = new TTableColResizeDialog(AOwner);
  dialog->Autorelease();
  dialog->DetectEdit->SetChecked2(Detect);
  // A narrower width is raised to the minimum before it is shown, so the edit never starts below
  // its own lower limit.
  dialog->WidthEdit->SetPosition(std::max(Width, TableMinColWidth));
  // Sets the width controls' enabled state for the initial Detect value, whether or not setting
  // the box raised a click.
  dialog->DetectClick(nullptr);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    // A width typed below the least is the least.
    if (done) done(OK, dialog->DetectEdit->Checked(), std::max(dialog->WidthEdit->Position(), TableMinColWidth));
  }));
  return dialog;
}
