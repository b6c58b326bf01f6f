/*
 * Lays out the permission boxes, the octal text and the owner and group edits on action rows of
 * the base dialog. Boxes and octal text never set each other: a change goes to the model, and
 * Rebind reads the model back into the controls through Bind. Setting a control can raise the same
 * event as the user does, so the handlers return at once while Binding() is true.
 */
#include "DlgOpAttrib.h"

#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"

namespace {

TUiLabel* AttribLabel(TComponent* Owner, TWinControl* Parent, int Left, int Top, const TVtResourceString& Caption)
{
  auto* label = new TUiLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(Left, Top, 80, 15);
  label->SetCaption(VtLoadResString(Caption));
  return label;
}

TUiEdit* AttribEdit(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width)
{
  auto* edit = new TUiEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(Left, Top, Width, 23);
  return edit;
}

}  // namespace

TOpUnixAttribDialog::TOpUnixAttribDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpUnixAttribDialogModel>(ASession, AOwner))
{
  SetCaption(AttribModel().Caption());
  ActionDescLbl->SetCaption(VtLoadResString(SOpAttribAction));
  ActionDescLbl->SetWordWrap(true);
  ActionDescLbl->SetHeight(30);
  // An empty row, leaving a gap between the description and the column headings.
  AddActionRow(12);
  // The boxes: a row per class of user, a column per right.
  TUiPanel* header = AddActionRow(18);
  static constexpr const TVtResourceString* Columns[] = {&SOpAttribRead, &SOpAttribWrite, &SOpAttribExecute};
  for (int c = 0; c < 3; ++c) AttribLabel(this, header, 150 + c * 80, 0, *Columns[c]);
  static constexpr const TVtResourceString* Rows[] = {&SOpAttribOwnerRow, &SOpAttribGroupRow, &SOpAttribOtherRow};
  static constexpr const char* Names[] = {"OwnerReadEdit", "OwnerWriteEdit", "OwnerExecuteEdit",
                                          "GroupReadEdit", "GroupWriteEdit", "GroupExecuteEdit",
                                          "OtherReadEdit", "OtherWriteEdit", "OtherExecuteEdit"};
  for (int r = 0; r < 3; ++r) {
    TUiPanel* row = AddActionRow(22);
    TUiLabel* label = AttribLabel(this, row, 72, 2, *Rows[r]);
    for (int c = 0; c < 3; ++c) {
      auto* box = new TUiCheckBox(this);
      // Row and column give the index r * 3 + c, which must match the order of TOpUnixPermission
      // because Bind and PermissionClick cast it. Row 1, column 2 gives 5, GroupExecuteEdit.
      box->SetName(Names[r * 3 + c]);
      box->SetParent(row);
      box->SetBounds(150 + c * 80, 0, 40, 19);
      box->SetCaption({});
      box->OnClick = VtMethod<&TOpUnixAttribDialog::PermissionClick>(this);
      PermissionEdits[static_cast<std::size_t>(r * 3 + c)] = box;
      // The row label's accelerator leads to the first box of its row.
      if (c == 0) label->SetFocusControl(box);
    }
  }
  TUiPanel* fields = AddActionRow(34);
  AttribLabel(this, fields, 72, 10, SOpAttribPermissions);
  PermissionsEdit = AttribEdit(this, fields, "PermissionsEdit", 150, 6, 50);
  PermissionsEdit->SetMaxLength(3);
  PermissionsEdit->OnChange = VtMethod<&TOpUnixAttribDialog::PermissionsEditChange>(this);
  TUiPanel* owners = AddActionRow(30);
  AttribLabel(this, owners, 72, 4, SOpAttribOwner);
  OwnerEdit = AttribEdit(this, owners, "OwnerEdit", 150, 0, 100);
  OwnerEdit->OnChange = VtMethod<&TOpUnixAttribDialog::OwnerEditChange>(this);
  AttribLabel(this, owners, 262, 4, SOpAttribGroup);
  GroupEdit = AttribEdit(this, owners, "GroupEdit", 320, 0, 100);
  GroupEdit->OnChange = VtMethod<&TOpUnixAttribDialog::OwnerEditChange>(this);
  // The base constructor's Rebind could reach only the base Bind, so the controls made here get
  // their first values now.
  Rebind();
}

void TOpUnixAttribDialog::Bind()
{
  TOpBaseDialog::Bind();
  // GroupEdit is created last; while it is null the other controls may be missing too.
  if (!GroupEdit) return;
  const TOpUnixAttribDialogModel& m = AttribModel();
  for (std::size_t i = 0; i < PermissionEdits.size(); ++i) {
    const TOpDlgTriBox& box = m.PermissionBox(static_cast<TOpUnixPermission>(i));
    // The handler is taken off while the state is set and put back afterwards, so the change is
    // not taken for a click.
    const TNotifyEvent click = PermissionEdits[i]->OnClick;
    PermissionEdits[i]->OnClick = {};
    PermissionEdits[i]->SetAllowGrayed(box.AllowGrayed);
    PermissionEdits[i]->SetState(box.State == upcSet ? cbChecked : box.State == upcClear ? cbUnchecked : cbGrayed);
    PermissionEdits[i]->OnClick = click;
  }
  // Written only when different, so text the user is typing is not replaced by itself, which could
  // disturb the caret.
  if (PermissionsEdit->Text() != m.PermissionsText()) PermissionsEdit->SetText(m.PermissionsText());
  for (auto [edit, data] : {std::pair{OwnerEdit, &m.OwnerEdit()}, std::pair{GroupEdit, &m.GroupEdit()}}) {
    edit->SetEnabled(data->Enabled);
    if (edit->Text() != data->Text) edit->SetText(data->Text);
  }
}

void TOpUnixAttribDialog::PermissionClick(void* Sender)
{
  if (Binding()) return;
  // The sender's index in the array is the permission itself.
  for (std::size_t i = 0; i < PermissionEdits.size(); ++i)
    if (Sender == PermissionEdits[i]) AttribModel().PermissionClick(static_cast<TOpUnixPermission>(i));
  Rebind();
}

void TOpUnixAttribDialog::PermissionsEditChange(void*)
{
  if (Binding()) return;
  AttribModel().PermissionsEditChange(PermissionsEdit->Text());
  Rebind();
}

void TOpUnixAttribDialog::OwnerEditChange(void* Sender)
{
  if (Binding()) return;
  // One handler serves both edits, told apart by Sender. Unlike the other handlers it does not
  // rebind; the controls are refreshed only if the model raises OnChanged.
  if (Sender == OwnerEdit) AttribModel().OwnerEditChange(OwnerEdit->Text());
  else AttribModel().GroupEditChange(GroupEdit->Text());
}
