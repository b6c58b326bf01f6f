/*
 * Edits the rename masks through a model that owns the mode and both texts. Clicks and typing are
 * written to the model, and Rebind then brings the controls back in line with it. Each bind also
 * tries to compile the old mask as an expression and shows or hides the error row. Handlers do
 * nothing during a bind, so updates from the model do not loop back.
 */
#include "DlgOpRename.h"

#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtRegExpr.h"

TOpRenameDialog::TOpRenameDialog(TComponent* AOwner, TDirSession& ASession, const std::string& APresetName)
    : TOpBaseDialog(AOwner, std::make_unique<TOpRenameDialogModel>(ASession, APresetName, AOwner))
{
  SetCaption(VtLoadResString(SOpRenameCaption));
  ActionDescLbl->SetVisible(false);
  IsDOSEdit = new TUiRadioButton(this);
  IsDOSEdit->SetName("IsDOSEdit");
  IsDOSEdit->SetParent(ActionHeadRow);
  IsDOSEdit->SetBounds(72, 10, 150, 19);
  IsDOSEdit->SetCaption(VtLoadResString(SOpRenameIsDOS));
  // Both radio buttons share this handler, which tells them apart by the sender.
  IsDOSEdit->OnClick = VtMethod<&TOpRenameDialog::IsRegExpClick>(this);
  IsRegExpEdit = new TUiRadioButton(this);
  IsRegExpEdit->SetName("IsRegExpEdit");
  IsRegExpEdit->SetParent(ActionHeadRow);
  IsRegExpEdit->SetBounds(230, 10, 190, 19);
  IsRegExpEdit->SetCaption(VtLoadResString(SOpRenameIsRegExp));
  IsRegExpEdit->OnClick = VtMethod<&TOpRenameDialog::IsRegExpClick>(this);
  // Builds one labelled mask row. The label and edit come back through the reference parameters,
  // so the same code fills the members for the old and the new mask.
  const auto maskRow = [this](const char* LabelName, const char* EditName, const TVtResourceString& Caption,
                              TUiLabel*& Label, TUiEdit*& Edit) {
    TUiPanel* row = AddActionRow(28);
    Label = new TUiLabel(this);
    Label->SetName(LabelName);
    Label->SetParent(row);
    Label->SetBounds(72, 4, 80, 15);
    Label->SetCaption(VtLoadResString(Caption));
    Edit = new TUiEdit(this);
    Edit->SetName(EditName);
    Edit->SetParent(row);
    Edit->SetBounds(160, 0, 272, 23);
    Edit->OnChange = VtMethod<&TOpRenameDialog::MaskEditChange>(this);
    Label->SetFocusControl(Edit);
  };
  maskRow("OldMaskLbl", "OldMaskEdit", SOpRenameOldMask, OldMaskLbl, OldMaskEdit);
  maskRow("NewMaskLbl", "NewMaskEdit", SOpRenameNewMask, NewMaskLbl, NewMaskEdit);
  TUiPanel* errorRow = AddActionRow(40);
  errorRow->SetName("ErrorRow");
  ErrorLbl = new TUiLabel(this);
  ErrorLbl->SetName("ErrorLbl");
  ErrorLbl->SetParent(errorRow);
  ErrorLbl->SetAutoSize(false);
  ErrorLbl->SetBounds(72, 2, 360, 36);
  ErrorLbl->SetWordWrap(true);
  ErrorLbl->SetShowAccelChar(false);
  ErrorLbl->SetStyleElements({seClient, seBorder});
  ErrorLbl->SetFontColor(clRed);
  Rebind();
}

std::string TOpRenameDialog::ExpressionError() const
{
  const TOpRenameDialogModel& m = RenameModel();
  // In mask mode, or while nothing is typed, there is no expression to judge and so no error.
  if (!m.IsRegExpEdit().Checked || m.OldMaskEdit().Text.empty()) return {};
  TVtRegExpr expression;
  // The expression is only checked and never matched here, so compiling it to machine code would
  // be wasted work.
  expression.SetJit(false);
  expression.SetExpression(m.OldMaskEdit().Text);
  // One paragraph: the reason's own line breaks become spaces.
  std::string reason;
  for (const char c : expression.Validate()) {
    const char shown = c == '\n' || c == '\r' ? ' ' : c;
    // A space is kept only after a character that is not a space, so leading spaces vanish and
    // runs shrink to one: "a", CR, LF, "b" becomes "a b".
    if (shown != ' ' || (!reason.empty() && reason.back() != ' ')) reason += shown;
  }
  return reason;
}

void TOpRenameDialog::Bind()
{
  TOpBaseDialog::Bind();
  // The error label is the last control the constructor makes, so once it exists the others do
  // too.
  if (!ErrorLbl) return;
  const TOpRenameDialogModel& m = RenameModel();
  IsDOSEdit->SetEnabled(m.IsDOSEdit().Enabled);
  IsDOSEdit->SetChecked2(m.IsDOSEdit().Checked);
  IsRegExpEdit->SetEnabled(m.IsRegExpEdit().Enabled);
  IsRegExpEdit->SetChecked2(m.IsRegExpEdit().Checked);
  OldMaskLbl->SetEnabled(m.OldMaskLblEnabled());
  OldMaskEdit->SetEnabled(m.OldMaskEdit().Enabled);
  NewMaskEdit->SetEnabled(m.NewMaskEdit().Enabled);
  // The texts follow the model unless the user's typing is what it holds.
  if (OldMaskEdit->Text() != m.OldMaskEdit().Text) OldMaskEdit->SetText(m.OldMaskEdit().Text);
  // Writing equal text back on each key press could move the caret.
  if (NewMaskEdit->Text() != m.NewMaskEdit().Text) NewMaskEdit->SetText(m.NewMaskEdit().Text);
  const std::string error = ExpressionError();
  ErrorLbl->SetCaption(error);
  // Hides the whole row, not just the label, so no empty space stays under the masks.
  ErrorLbl->Parent()->SetVisible(!error.empty());
  // This only turns the button off; without an error its present state stands.
  if (!error.empty()) OkBtn->SetEnabled(false);
}

void TOpRenameDialog::IsRegExpClick(void* Sender)
{
  if (Binding()) return;
  RenameModel().IsRegExpClick(Sender == IsRegExpEdit);
  Rebind();
}

void TOpRenameDialog::MaskEditChange(void* Sender)
{
  // SetText in Bind can raise this event, and the half-updated edits must not be written to the
  // model.
  if (Binding()) return;
  if (Sender == OldMaskEdit) RenameModel().SetOldMask(OldMaskEdit->Text());
  else RenameModel().SetNewMask(NewMaskEdit->Text());
  Rebind();
}
