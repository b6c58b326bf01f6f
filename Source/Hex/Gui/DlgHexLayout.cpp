/*
 * Builds and runs the modal dialog that edits a THexLayoutEx. The constructor creates the
 * controls, DoCreate gives them their texts, and ShowModalAsyncEx then copies the caller's values
 * into the fields before the dialog is shown. SomethingChangedClick keeps the group count field in
 * step with the check box, and Layout reads the fields back when the session ends.
 */
#include "DlgHexLayout.h"

#include "UiButtons.h"
#include "UiEdits.h"

#include <utility>

namespace {

TUiLabel* MakeLabel(TComponent* AOwner, TWinControl* AParent, const char* AName, int ATop)
{
  auto* label = new TUiLabel(AOwner);
  label->SetName(AName);
  label->SetParent(AParent);
  label->SetBounds(8, ATop + 4, 150, 15);
  return label;
}

// The upper limit of 999 is shared by the three spin fields. Only the lower one differs: 1 for the
// two group values, 0 for the context count, which may be none.
TUiSpinEdit* MakeSpin(TComponent* AOwner, TWinControl* AParent, const char* AName, int ATop, int AMin, int AValue)
{
  auto* edit = new TUiSpinEdit(AOwner);
  edit->SetName(AName);
  edit->SetParent(AParent);
  edit->SetBounds(186, ATop, 71, 23);
  edit->SetMin(AMin);
  edit->SetMax(999);
  edit->SetPosition(AValue);
  return edit;
}

}  // namespace

THexLayoutDialog::THexLayoutDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("HexLayoutDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(265);
    SetClientHeight(202);

    GroupByteCountLbl = MakeLabel(this, this, "GroupByteCountLbl", 8);
    GroupByteCountEdit = MakeSpin(this, this, "GroupByteCountEdit", 8, 1, 8);
    GroupCountLbl = MakeLabel(this, this, "GroupCountLbl", 39);
    GroupCountEdit = MakeSpin(this, this, "GroupCountEdit", 39, 1, 1);
    GroupCountDetectEdit = new TUiCheckBox(this);
    GroupCountDetectEdit->SetName("GroupCountDetectEdit");
    GroupCountDetectEdit->SetParent(this);
    GroupCountDetectEdit->SetBounds(8, 70, 249, 19);
    ContextCountLbl = MakeLabel(this, this, "ContextCountLbl", 97);
    ContextCountEdit = MakeSpin(this, this, "ContextCountEdit", 97, 0, 16);
    GroupByteCountLbl->SetFocusControl(GroupByteCountEdit);
    GroupCountLbl->SetFocusControl(GroupCountEdit);
    ContextCountLbl->SetFocusControl(ContextCountEdit);
    for (TUiSpinEdit* edit : {GroupByteCountEdit, GroupCountEdit, ContextCountEdit})
      edit->OnChange = VtMethod<&THexLayoutDialog::SomethingChangedClick>(this);
    GroupCountDetectEdit->OnClick = VtMethod<&THexLayoutDialog::SomethingChangedClick>(this);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    // The 202 must match the client height set above, so that the row ends at the bottom edge: a
    // row 40 high gets a top of 162.
    BtnPanel->SetTop(202 - BtnPanel->Height());
  });
}

void THexLayoutDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SHexLayout));
  GroupByteCountLbl->SetCaption(VtLoadResString(SHexLayoutGroupByteCount));
  GroupCountLbl->SetCaption(VtLoadResString(SHexLayoutGroupCount));
  GroupCountDetectEdit->SetCaption(VtLoadResString(SHexLayoutDetect));
  ContextCountLbl->SetCaption(VtLoadResString(SHexLayoutContextCount));
}

void THexLayoutDialog::DoShow()
{
  TDvDialog::DoShow();
  // Brings the group count field in line with the check box as ShowModalAsyncEx left it. The
  // handler ignores its sender, so null will do.
  SomethingChangedClick(nullptr);
}

void THexLayoutDialog::SomethingChangedClick(void* /*Sender*/)
{
  GroupCountEdit->SetEnabled(!GroupCountDetectEdit->Checked());
}

THexLayoutEx THexLayoutDialog::Layout() const
{
  // The order is that of THexLayoutEx's fields, context count first, not that of the controls on
  // screen.
  return {ContextCountEdit->Position(), GroupByteCountEdit->Position(), GroupCountEdit->Position(),
          GroupCountDetectEdit->Checked()};
}

void THexLayoutDialog::ShowModalAsyncEx(TComponent* AOwner, const THexLayoutEx& ALayout,
                                        THexLayoutModalDoneProc ADone)
{
  auto* dialog = new THexLayoutDialog(AOwner);
  dialog->Autorelease();
  dialog->GroupByteCountEdit->SetPosition(ALayout.GroupByteCount);
  dialog->GroupCountEdit->SetPosition(ALayout.GroupCount);
  dialog->GroupCountDetectEdit->SetChecked2(ALayout.GroupCountDetect);
  dialog->ContextCountEdit->SetPosition(ALayout.ContextCount);
  // The fields are read only when the dialog closes, and on Cancel too, so the receiver must look
  // at OK before it uses the values.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(ADone)](bool OK) {
    if (done) done(OK, dialog->Layout());
  }));
}
