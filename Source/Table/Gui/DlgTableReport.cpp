/*
 * Adds a current-sheet-only box to the file report dialog and ties it to the table report state.
 * On showing, TableFormShow decides whether the box survives and only then runs the inherited
 * showing. Init loads the box from the state, EnableControls places it beside the inherited boxes,
 * and Apply stores it. Since the box may be gone by then, these three test its pointer first.
 */
#include "DlgTableReport.h"

#include "TableReport.h"
#include "TableSession.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiListBox.h"
#include "UiPanels.h"

#include <algorithm>
#include <utility>

namespace {

// Gives null for a missing report or a state of another class, so callers must check the result.
TTableReportState* TableStateOf(TDvReport* Report)
{
  return Report ? dynamic_cast<TTableReportState*>(&Report->State()) : nullptr;
}

}  // namespace

TTableReportDialog::TTableReportDialog(TComponent* AOwner) : TFileReportDialog(AOwner)
{
  Design([this] {
    SetName("TableReportDialog");
    CurSheetOnlyEdit = AddCheck(BasicPanel, "CurSheetOnlyEdit", 0, 0, 200);
  });
  CurSheetOnlyEdit->SetTabOrder(1);
  if (InsigIgnoredEdit) InsigIgnoredEdit->SetTabOrder(2);
  // After the inherited showing, which calls Init and EnableControls.
  OnShow = VtMethod<&TTableReportDialog::TableFormShow>(this);
}

void TTableReportDialog::DoCreate()
{
  TFileReportDialog::DoCreate();
  SetCaption(VtLoadResString(STableReportCaption));
  LayoutListBox->Items().Clear();
  // In TTableLayout order.
  for (const TVtResourceString* name : {&STableReportSideBySide, &STableReportSummary, &STableReportInterleaved})
    LayoutListBox->Items().Add(VtLoadResString(*name));
  if (IncludeNumsEdit) IncludeNumsEdit->SetCaption(VtLoadResString(STableReportIncludeNums));
  CurSheetOnlyEdit->SetCaption(VtLoadResString(STableReportCurSheetOnly));
}

const TVtPersistentClassRec* TTableReportDialog::ReportStateClass() const { return &TTableReportState::ClassRec; }

void TTableReportDialog::TableFormShow(void* Sender)
{
  bool sheets = false;
  if (auto* session = Report() ? dynamic_cast<TTableSession*>(Report()->Session()) : nullptr) {
    session->Lock();
    sheets = session->GetMap().GetSheetCount() > 1;
    session->Unlock();
  }
  // Clearing the pointer before FormShow matters: the Init and EnableControls calls made there
  // would otherwise reach a freed control. A missing report or a session of another type also
  // removes the box.
  if (!sheets) delete std::exchange(CurSheetOnlyEdit, nullptr);
  FormShow(Sender);
}

void TTableReportDialog::Init()
{
  TFileReportDialog::Init();
  const TTableReportState* state = TableStateOf(Report());
  if (state && CurSheetOnlyEdit) CurSheetOnlyEdit->SetChecked2(state->CurSheetOnly());
}

// The inherited pass goes first because it settles the boxes and the panel that the new box is
// measured against.
void TTableReportDialog::EnableControls()
{
  TFileReportDialog::EnableControls();
  if (!CurSheetOnlyEdit || !BasicPanel) return;
  // Beside the wider of the two basic boxes, on the first row.
  int right = 0;
  for (TUiCheckBox* box : {SelOnlyEdit, InsigIgnoredEdit})
    if (box) {
      box->SetAutoSize2(asLeft);
      right = std::max(right, box->Left() + box->Width());
    }
  CurSheetOnlyEdit->SetAutoSize2(asLeft);
  CurSheetOnlyEdit->SetBounds(right + ScaleValue(this, 8), SelOnlyEdit ? SelOnlyEdit->Top() : 0,
                              CurSheetOnlyEdit->Width(), CurSheetOnlyEdit->Height());
  // The box stays shown when the inherited boxes leave the panel empty.
  const int bottom = CurSheetOnlyEdit->Top() + CurSheetOnlyEdit->Height() + ScaleValue(this, 4);
  if (BasicPanel->Height() < bottom || !BasicPanel->Visible()) {
    // A hidden panel's old height is ignored. If the box ends at 19 and the margin is 4, a hidden
    // panel becomes 23 high, while a visible one of 40 is left alone.
    BasicPanel->SetHeight(std::max(BasicPanel->Visible() ? BasicPanel->Height() : 0, bottom));
    BasicPanel->SetVisible(true);
    DisplayFilterPanel->SetTop(BasicPanel->Top() + 1);
  }
}

void TTableReportDialog::Apply()
{
  // When the box was removed, the state keeps its stored choice unchanged.
  if (TTableReportState* state = TableStateOf(Report()); state && CurSheetOnlyEdit)
    state->SetCurSheetOnly(CurSheetOnlyEdit->Checked());
  TFileReportDialog::Apply();
}

void TableReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<TTableReportDialog>(AOwner, ASession, AInitSel);
}
