/*
 * Builds and runs the modal question for an archive's password. ShowModalAsyncEx creates the
 * dialog, fills its fields and shows it; FormShow then tells a first question from a repeated one
 * by whether the password field is empty, and lays out the form to match. FSpec keeps the
 * archive's full name, while SpecEdit switches between that and a shortened form as focus comes
 * and goes. DvInstallArchivePasswordDialog connects all this to the archive password cache.
 */
#include "DlgArchivePassword.h"

#include "DvProfiles.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiText.h"
#include "UnixUtils.h"
#include "VfsArchive.h"

#include <cmath>
#include <initializer_list>

TVfsArchivePasswordDialog::TVfsArchivePasswordDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsArchivePasswordDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(417);
    SetClientHeight(148);
    OnShow = VtMethod<&TVfsArchivePasswordDialog::FormShow>(this);

    TopBevel = new TUiBevel(this);
    TopBevel->SetName("TopBevel");
    TopBevel->SetParent(this);
    TopBevel->SetShape(bsSpacer);
    TopBevel->SetHeight(8);
    TopBevel->SetAlign(alTop);
    InvalidLbl = new TUiLabel(this);
    InvalidLbl->SetName("InvalidLbl");
    InvalidLbl->SetParent(this);
    InvalidLbl->SetAutoSize(false);
    InvalidLbl->SetTop(8);
    InvalidLbl->SetHeight(13);
    InvalidLbl->SetAlign(alTop);
    InvalidLbl->SetAlignment(taCenter);
    // The colour is the label's own, not the style's.
    InvalidLbl->SetStyleElements({seClient, seBorder});
    InvalidLbl->SetFontColor(clRed);

    SpecLbl = new TUiLabel(this);
    SpecLbl->SetName("SpecLbl");
    SpecLbl->SetParent(this);
    SpecLbl->SetBounds(8, 25, 401, 15);
    SpecEdit = new TUiMemo(this);
    SpecEdit->SetName("SpecEdit");
    SpecEdit->SetParent(this);
    SpecEdit->SetBounds(8, 42, 401, 21);
    SpecEdit->SetReadOnly(true);
    SpecEdit->SetBorderStyle(bsNone);
    SpecEdit->SetColor(clBtnFace);  // the dialog's own background
    SpecEdit->SetTabStop(false);
    SpecEdit->SetWordWrap(false);
    SpecEdit->SetWantReturns(false);
    SpecEdit->OnEnter = VtMethod<&TVfsArchivePasswordDialog::SpecEditEnter>(this);
    SpecEdit->OnExit = VtMethod<&TVfsArchivePasswordDialog::SpecEditExit>(this);

    PasswordLbl = new TUiLabel(this);
    PasswordLbl->SetName("PasswordLbl");
    PasswordLbl->SetParent(this);
    PasswordLbl->SetBounds(8, 71, 201, 15);
    PasswordEdit = new TUiEdit(this);
    PasswordEdit->SetName("PasswordEdit");
    PasswordEdit->SetParent(this);
    PasswordEdit->SetBounds(8, 88, 201, 21);
    PasswordEdit->SetEchoMode(emPassword);
    PasswordLbl->SetFocusControl(PasswordEdit);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 109);
  });
}

// Runs before FormShow, which may delete InvalidLbl, so the label still exists when it gets its
// text.
void TVfsArchivePasswordDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SArchivePasswordCaption));
  InvalidLbl->SetCaption(VtLoadResString(SArchivePasswordInvalid));
  SpecLbl->SetCaption(VtLoadResString(SArchivePasswordSpec));
  PasswordLbl->SetCaption(VtLoadResString(SArchivePasswordLabel));
}

void TVfsArchivePasswordDialog::FormShow(void* Sender)
{
  // The null test in the second branch keeps a repeated show from moving the controls up twice.
  if (!PasswordEdit->Text().empty()) {
    // Asked again with the password that failed.
    MessageBeep(0);
  } else if (InvalidLbl) {
    // With a scale factor of 1 this is 13 + 4 = 17: SpecLbl moves from 25 up to 8 and the client
    // height drops from 148 to 131. The label's height has to be read before the label is deleted.
    const int removed = InvalidLbl->Height() + static_cast<int>(std::lround(4 * ScaleFactor()));
    delete InvalidLbl;
    InvalidLbl = nullptr;
    for (TControl* control : std::initializer_list<TControl*>{SpecLbl, SpecEdit, PasswordLbl, PasswordEdit})
      control->SetTop(control->Top() - removed);
    SetClientHeight(ClientHeight() - removed);
  }
  // ShowModalAsyncEx put the whole spec into the field; this shortens it before the field first
  // gets the focus.
  SpecEditExit(Sender);
}

void TVfsArchivePasswordDialog::SpecEditEnter(void*)
{
  SpecEdit->SetText(FSpec);
  SpecEdit->SelectAll();
}

void TVfsArchivePasswordDialog::SpecEditExit(void*)
{
  // Measured in the dialog's font against the field's present width, and from FSpec rather than
  // the field's text, so an already shortened name is not shortened again.
  TCanvas canvas;
  canvas.SetFont(&Font());
  SpecEdit->SetText(UiMinimizeName(FSpec, canvas, SpecEdit->ClientWidth()));
}

void TVfsArchivePasswordDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Spec,
                                                 const std::string& Password, const TVfsGetPasswordModalDoneProc& Done)
{
  auto* dialog = new TVfsArchivePasswordDialog(AOwner);
  dialog->Autorelease();
  // The fields are filled before the dialog is shown because FormShow reads both FSpec and the
  // password.
  dialog->FSpec = Spec;
  dialog->SpecEdit->SetText(Spec);
  dialog->PasswordEdit->SetText(Password);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, Done](bool OK) {
    // The field is emptied before Done runs, and the local copy is wiped after Done returns.
    // Cancel calls Done too, with OK false and whatever the field held.
    std::string password = dialog->PasswordEdit->Text();
    dialog->PasswordEdit->SetText({});
    if (Done) Done(password, OK);
    DvWipeString(password);
  }));
}

namespace {

void ShowArchivePasswordDialog(void*, void*, TComponent* AOwner, const std::string& Spec, const std::string& Password,
                               const TVfsGetPasswordModalDoneProc& Done)
{
  TVfsArchivePasswordDialog::ShowModalAsyncEx(AOwner, Spec, Password, Done);
}

}  // namespace

void DvInstallArchivePasswordDialog()
{
  ArcPasswords().SetOnShowPassword(TVfsShowPasswordDialogAsyncEvent{&ShowArchivePasswordDialog, nullptr});
}
