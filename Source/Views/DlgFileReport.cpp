#include "DlgFileReport.h"

#include "DvFileReport.h"
#include "UiComboBox.h"

// ---------------------------------------------------------------------------
// TFileReportDialog

void TFileReportDialog::Init()
{
  TReportDialog::Init();
  auto* state = Report() ? dynamic_cast<TFileReportState*>(&Report()->State()) : nullptr;
  if (!state) return;
  DisplayFilterEdit->Items().Clear();
  for (const TVtResourceString* name : {&SReportShowAll, &SReportShowDiff, &SReportShowSame, &SFileReportShowNone})
    DisplayFilterEdit->Items().Add(VtLoadResString(*name));
  FCustomFilter = state->DisplayFilter();
  const TFileCompareFavDisplayFilter fav = FileCompareDisplayFilterFav(FCustomFilter);
  if (fav == favCompareCustom) {
    DisplayFilterEdit->Items().Add(TFileReportState::DisplayFilterNameOf(FCustomFilter));
    DisplayFilterEdit->SetItemIndex(favCompareCustom);
  } else {
    FCustomFilter = {};
    DisplayFilterEdit->SetItemIndex(fav);
  }
}

void TFileReportDialog::Apply()
{
  auto* state = Report() ? dynamic_cast<TFileReportState*>(&Report()->State()) : nullptr;
  if (state && state->UsesDisplayFilter(LayoutIndex())) {
    const int index = DisplayFilterEdit->ItemIndex();
    if (index == favCompareCustom) state->SetDisplayFilter(FCustomFilter);
    else if (index >= 0 && index < favCompareCustom) state->SetDisplayFilter(FileCompareFavShowConditions[index]);
  }
  TReportDialog::Apply();
}

// ---------------------------------------------------------------------------
// TMixedReportDialog

TMixedReportDialog::TMixedReportDialog(TComponent* AOwner) : TReportDialog(AOwner)
{
  SetCaption(VtLoadResString(SMixedReportCaption));
  for (const TVtResourceString* name : {&SReportShowAll, &SReportShowDiff, &SReportShowSame})
    DisplayFilterEdit->Items().Add(VtLoadResString(*name));
}

const TVtPersistentClassRec* TMixedReportDialog::ReportStateClass() const { return &TMixedReportState::ClassRec; }

void TMixedReportDialog::Init()
{
  TReportDialog::Init();
  if (auto* state = Report() ? dynamic_cast<TMixedReportState*>(&Report()->State()) : nullptr)
    DisplayFilterEdit->SetItemIndex(state->DisplayFilter());
}

void TMixedReportDialog::Apply()
{
  auto* state = Report() ? dynamic_cast<TMixedReportState*>(&Report()->State()) : nullptr;
  if (state && state->UsesDisplayFilter(LayoutIndex()) && DisplayFilterEdit->ItemIndex() >= 0)
    state->SetDisplayFilter(static_cast<TMixedDisplayFilter>(DisplayFilterEdit->ItemIndex()));
  TReportDialog::Apply();
}
