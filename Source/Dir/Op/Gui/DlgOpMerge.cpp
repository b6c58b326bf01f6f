/*
 * Lays a summary label and a check box over the shared operation dialog; the model holds the
 * state, Bind copies it to the controls, and a click goes to the model first and comes back
 * through Rebind.
 */
#include "DlgOpMerge.h"

#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiText.h"

#include <algorithm>
#include <string>
#include <string_view>

TOpMergeDialog::TOpMergeDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpMergeDialogModel>(ASession, AOwner))
{
  SetCaption(TOpMergeDialogModel::Caption());
  ActionDescLbl->SetCaption(TOpMergeDialogModel::ActionText());
  OkBtn->SetCaption(TOpMergeDialogModel::OkCaption());
  FSummaryRow = AddActionRow(48);
  SummaryLbl = new TUiLabel(this);
  SummaryLbl->SetName("SummaryLbl");
  SummaryLbl->SetParent(FSummaryRow);
  SummaryLbl->SetAutoSize(false);
  SummaryLbl->SetWordWrap(true);
  SummaryLbl->SetShowAccelChar(false);
  SummaryLbl->SetBounds(72, 0, 360, 46);
  TUiPanel* force = AddActionRow(24);
  ForceEdit = new TUiCheckBox(this);
  ForceEdit->SetName("ForceEdit");
  ForceEdit->SetParent(force);
  ForceEdit->SetBounds(72, 0, 360, 19);
  ForceEdit->SetCaption(TOpMergeDialogModel::ForceCaption());
  ForceEdit->OnClick = VtMethod<&TOpMergeDialog::ForceClick>(this);
  Rebind();
}

void TOpMergeDialog::Bind()
{
  TOpBaseDialog::Bind();
  // A bind may come before the constructor has made the controls. The box is made last, so testing
  // it covers the label and its row too.
  if (!ForceEdit) return;
  const std::string summary = MergeModel().SummaryText();
  SummaryLbl->SetCaption(summary);
  // Every line shows: the row grows (Rebind fits the dialog to it).
  std::string_view text = summary;
  while (text.ends_with('\n')) text.remove_suffix(1);
  // Trailing line ends are gone here, so four lines ending in a line break count 3 + 1 = 4, while
  // empty text counts 1 and is raised to 3.
  const int lines = std::max<int>(3, static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1);
  const int height = lines * UiTextHeight(SummaryLbl->Font());
  SummaryLbl->SetHeight(height + 1);
  FSummaryRow->SetHeight(height + 3);
  ForceEdit->SetEnabled(MergeModel().ForceEdit().Enabled);
  ForceEdit->SetChecked2(MergeModel().ForceEdit().Checked);
}

void TOpMergeDialog::ForceClick(void*)
{
  // Ignores a click raised while Bind itself sets the box.
  if (Binding()) return;
  MergeModel().ForceClick(ForceEdit->Checked());
  Rebind();
}
