// The windowed answers of the browser sign-ins (VfsRemotePrompts.h): the
// wait dialog while the browser signs in ("Waiting for OneDrive
// authorization", Cancel only; it closes when the sign-in ends, or cancels
// it), and the dialog the user pastes a service's authorization code into.
// Both free themselves once closed and call their done procedure exactly
// once; the pasted code is wiped from the edit once handed over and never
// logged. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "VfsRemotePrompts.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>

class TDvMessageForm;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;

inline constexpr TVtResourceString SVfsDropboxAuthCaption{"vfsgui.sdropboxauthcaption", "Dropbox Authorization"};
inline constexpr TVtResourceString SVfsDropboxAuthCodeLabel{
    "vfsgui.sdropboxauthcodelabel", "Enter authorization code here after authenticating with Dropbox:"};

// (Confirmed, Code as typed)
using TVfsAuthCodeModalDoneProc = std::function<void(bool, const std::string&)>;

class TVfsDropboxAuthCodeDialog : public TDvDialog {
public:
  explicit TVfsDropboxAuthCodeDialog(TComponent* AOwner);

  // Shows the dialog for AOwner without blocking; Done gets whether OK
  // closed it and the edit's text (empty when cancelled).
  static void ShowModalAsyncEx(TComponent* AOwner, TVfsAuthCodeModalDoneProc Done);

  TUiLabel* AuthCodeLbl = nullptr;
  TUiEdit* AuthCodeEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;

private:
  // OK only with a code (blanks alone are none).
  void EnableControls();
  void AuthCodeEditChange(void* Sender);
};

// The wait dialog of a browser sign-in: a message form with Text and Cancel
// for AOwner, shown without blocking. ACancel runs when the user cancels;
// the answer closes the form (once; nothing after it closed or went).
TVfsOAuthWaitClose VfsGuiShowOAuthWaitDialog(TComponent* AOwner, const std::string& Text, std::function<void()> ACancel);

// Puts both into their seams; takes them out again.
void VfsGuiInstallOAuthPrompts();
void VfsGuiUninstallOAuthPrompts();
