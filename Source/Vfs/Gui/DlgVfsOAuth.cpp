/*
 * Answers the two questions a browser sign-in can put to the user: a code to paste, and a wait
 * that can be cancelled. Both forms are shown without blocking, and a shared life flag tells the
 * callbacks whether the form still exists. The wait form shares one small state between its result
 * handler and the returned closer, so that an ended sign-in is told from a cancel. Installing puts
 * both into their seams, uninstalling empties these.
 */
#include "DlgVfsOAuth.h"

#include "DlgVfsForms.h"

#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "VtStrProcs.h"

#include <memory>
#include <utility>

// ---------------------------------------------------------------------------
// The code dialog

TVfsDropboxAuthCodeDialog::TVfsDropboxAuthCodeDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsDropboxAuthCodeDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(420);
    AuthCodeLbl = VfsGuiNewLabel(this, "AuthCodeLbl", 12, 12, 396);
    AuthCodeEdit = VfsGuiNewEdit(this, "AuthCodeEdit", 12, 32, 396, false);
    AuthCodeLbl->SetFocusControl(AuthCodeEdit);
    AuthCodeEdit->OnChange = VtMethod<&TVfsDropboxAuthCodeDialog::AuthCodeEditChange>(this);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 64);
    SetClientHeight(64 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsDropboxAuthCaption));
  AuthCodeLbl->SetCaption(VtLoadResString(SVfsDropboxAuthCodeLabel));
}

void TVfsDropboxAuthCodeDialog::ShowModalAsyncEx(TComponent* AOwner, TVfsAuthCodeModalDoneProc Done)
{
  auto* dialog = new TVfsDropboxAuthCodeDialog(AOwner);
  dialog->Autorelease();
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    // The dialog may be gone by now, so nothing of it is touched; the caller still gets its
    // answer, as a cancel.
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string());
    std::string code = OK ? dialog->AuthCodeEdit->Text() : std::string();
    dialog->AuthCodeEdit->SetText({});
    // Done gets a reference to a string that is wiped right after, so it must copy a code it needs
    // later.
    VfsGuiCallOnce(Done, OK, code);
    DvWipeString(code);
  }));
}

void TVfsDropboxAuthCodeDialog::DoShow()
{
  TDvDialog::DoShow();
  EnableControls();
  AuthCodeEdit->SetFocus();
}

void TVfsDropboxAuthCodeDialog::EnableControls()
{
  OkBtn->SetEnabled(!VtTrimWhitespace(AuthCodeEdit->Text()).empty());
}

void TVfsDropboxAuthCodeDialog::AuthCodeEditChange(void* /*Sender*/)
{
  EnableControls();
}

// ---------------------------------------------------------------------------
// The wait dialog

TVfsOAuthWaitClose VfsGuiShowOAuthWaitDialog(TComponent* AOwner, const std::string& Text, std::function<void()> ACancel)
{
  struct TWait {
    bool Closing = false;  // the sign-in closes the form: no cancel
    bool Closed = false;
    std::function<void()> Cancel;
  };
  auto wait = std::make_shared<TWait>();
  wait->Cancel = std::move(ACancel);
  TDvMessageForm* form = DvCreateMessageDialog(AOwner, Text, mtCustom, {mbCancel}, 0, {});
  std::shared_ptr<bool> alive = VfsGuiLifeOf(form);
  form->Autorelease();
  form->ShowModalAsync(TVtModalResultProc([wait](TModalResult /*Result*/) {
    // Set before Cancel runs, so that a cancel handler which calls the closer finds the form
    // closed. The result itself is ignored: a close that the closer did not start counts as a
    // cancel.
    wait->Closed = true;
    if (wait->Closing) return;
    VfsGuiCallOnce(wait->Cancel);
  }));
  return [wait, form, alive] {
    if (wait->Closed || wait->Closing || !*alive) return;
    // Must come before the result is set, or the handler above would take this close for the
    // user's cancel.
    wait->Closing = true;
    form->SetModalResult(mrCancel);
  };
}

// ---------------------------------------------------------------------------
// The seams

void VfsGuiInstallOAuthPrompts()
{
  VfsSetOAuthWaitDialog([](TComponent* AOwner, const TVfsOAuthWaitPrompt& P, std::function<void()> ACancel) {
    return VfsGuiShowOAuthWaitDialog(AOwner, P.Text, std::move(ACancel));
  });
  VfsSetOAuthCodeDialog([](TComponent* AOwner, const TVfsOAuthCodePrompt& /*P*/, TVfsOAuthCodeDone ADone) {
    TVfsDropboxAuthCodeDialog::ShowModalAsyncEx(AOwner, [ADone](bool OK, const std::string& Code) {
      if (ADone) ADone(OK, Code);
    });
  });
}

void VfsGuiUninstallOAuthPrompts()
{
  VfsSetOAuthWaitDialog({});
  VfsSetOAuthCodeDialog({});
}
