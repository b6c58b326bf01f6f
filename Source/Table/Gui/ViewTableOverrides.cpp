// The table view's per-side overrides from the info bars (the cell format
// and the regional settings), and the table compare view's report and
// information dialogs.
#include "ViewTable.h"

#include "DlgTableFmt.h"
#include "DlgTableInfo.h"
#include "DlgTableReport.h"
#include "DlgTableRgn.h"
#include "TableContent.h"
#include "TableReport.h"
#include "UiSpeedBar.h"
#include "VtScopeGuard.h"

#include <utility>

namespace {

// Compares the sender with the right bar only, so the left bar and any other sender, null
// included, give the left side.
TFile2Side SideOfBar(TFileViewSpecs& Specs, const void* Sender)
{
  return Sender == Specs.InfoBars[fsRight] ? fsRight : fsLeft;
}

}  // namespace

// Opens the format dialog with the side's override and the format in use, and returns at once. The
// answer comes later through the callback, which stores it only on OK.
void TTableView::SpecInfoFmtClick(void* Sender)
{
  TTableSession* session = GetSession();
  const TFile2Side side = SideOfBar(Specs(), Sender);
  const TTableContent* con = session ? session->GetCon(side) : nullptr;
  if (!con || con->GetFmtNoEdit()) return;
  TTableFmtDialog::ShowModalAsyncEx(this, con->FmtAlt(), con->GetFmt(), [this, side](bool OK, TVtCellFmt Fmt) {
    if (!OK) return;
    // Session and content are looked up again by side, since either may have been replaced or
    // closed while the dialog was open; pointers from before the dialog could dangle.
    TTableSession* current = GetSession();
    TTableContent* target = current ? current->GetCon(side) : nullptr;
    if (!target || target->GetFmtNoEdit()) return;
    target->SetFmtAlt(std::move(Fmt));
    current->ProcessChanges();
  });
}

// Follows the same path as SpecInfoFmtClick, but a content with a fixed format still accepts other
// regional settings.
void TTableView::SpecInfoRgnClick(void* Sender)
{
  TTableSession* session = GetSession();
  const TFile2Side side = SideOfBar(Specs(), Sender);
  const TTableContent* con = session ? session->GetCon(side) : nullptr;
  if (!con) return;
  TTableRgnDialog::ShowModalAsyncEx(this, con->RgnAlt(), con->Rgn(), [this, side](bool OK, TTableRgn Rgn) {
    if (!OK) return;
    TTableSession* current = GetSession();
    TTableContent* target = current ? current->GetCon(side) : nullptr;
    if (!target) return;
    target->SetRgnAlt(Rgn);
    current->ProcessChanges();
  });
}

TInfoDialogClass TTableCompareView::InfoDialogClass() const { return &TableInfoDialogShow; }
TReportDialogClass TTableCompareView::ReportDialogClass() const { return &TableReportDialogShow; }

// Turns the editor's selection into map row ranges for the report. The state gets the address of
// FReportSelection, a member, so that the ranges outlive this call; with no selection or no rows
// it gets null.
void TTableCompareView::ReportInitSel(TSessionReportState& State)
{
  const std::int32_t sheet = CurSheetIndex();
  if (auto* state = dynamic_cast<TTableReportState*>(&State)) state->CurSheet = sheet;
  TTableEditor* editor = GetCurEditor();
  TTableSession* session = GetSession();
  if (!editor || !session || !editor->Sel().GetExists()) {
    State.SetSelection(nullptr);
    return;
  }
  FReportSelection.Ranges.clear();
  {
    session->Lock();
    const auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const std::int32_t count = sheet < session->GetSheetCount() ? session->GetCount(sheet) : 0;
    // Display rows to map rows, consecutive map rows merged into one range.
    for (const TVtIntegerRange& range : editor->Sel().GetItemRanges())
      for (std::int32_t row = std::max(range.Low, 0); row <= range.High && row < count; ++row) {
        // Filtered-out rows leave gaps: display rows standing for map rows 4, 5, 6 and 9 become
        // the ranges 4 to 6 and 9 to 9.
        const std::int32_t map = session->ToMapIndex(sheet, row);
        if (!FReportSelection.Ranges.empty() && FReportSelection.Ranges.back().High + 1 == map)
          FReportSelection.Ranges.back().High = map;
        else
          FReportSelection.Ranges.push_back({map, map});
      }
  }
  State.SetSelection(FReportSelection.Ranges.empty() ? nullptr : &FReportSelection);
}
