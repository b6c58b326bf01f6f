// The windowed answers to the remote stores' prompts (VfsRemotePrompts.h):
// the unknown and the changed SSH host key, the TLS certificate the system
// does not trust and its viewer, the FTP and the HTTP login, the private-key
// passphrase and the keyboard-interactive questions of an SSH login. Each
// dialog is made, filled and shown by its ShowModalAsyncEx, frees itself
// once closed and calls its done procedure exactly once (not accepted when
// the owner window went first). Texts that come from a server (host names,
// realms, certificate names, keyboard prompts) are shown as plain text with
// control characters escaped; passwords are typed hidden and never logged.
#pragma once

#include "DvDialogs.h"
#include "VfsRemotePrompts.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>
#include <vector>

class TDvAdminPolicies;
class TUiBevel;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiCloseBtn;
class TUiDlgIcon;
class TUiEdit;
class TUiImage;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;

// The administrator rules the login dialogs apply to their save boxes: the
// machine's unless tests point them at a policy file of theirs (nullptr
// restores the machine's).
void VfsGuiSetAdminPolicies(const TDvAdminPolicies* APolicies);
// Under those rules' ban on saved passwords a "Save password" box becomes
// the administrator's notice and Box nullptr (ProfileRemoveSavePasswordEditIfDisabled).
void VfsGuiRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Box);
// The height Label needs for its caption wrapped at its width (whole lines
// of its font).
int VfsGuiWrappedHeight(TUiLabel* Label);

// A server's text as a label shows it: invalid UTF-8 and control characters
// (line breaks too) escaped as "\xHH".
std::string VfsGuiServerText(std::string_view Text);

// ---------------------------------------------------------------------------
// SSH host keys

inline constexpr TVtResourceString SVfsValidateKeyCaption{"vfsgui.svalidatekeycaption", "Unknown Host Key"};
inline constexpr TVtResourceString SVfsValidateKeyText{"vfsgui.svalidatekeytext",
                                                       "The server's host key was not found in the trusted cache."};
inline constexpr TVtResourceString SVfsValidateKeyHost{"vfsgui.svalidatekeyhost", "Host:"};
inline constexpr TVtResourceString SVfsValidateKeyFingerprint{"vfsgui.svalidatekeyfingerprint", "Fingerprint:"};
inline constexpr TVtResourceString SVfsValidateTrustQuestion{"vfsgui.svalidatetrustquestion",
                                                             "Trust this host and continue connecting?"};
inline constexpr TVtResourceString SVfsValidateKeyAdd{"vfsgui.svalidatekeyadd", "&Add host key to trusted cache"};
inline constexpr TVtResourceString SVfsValidateConnect{"vfsgui.svalidateconnect", "&Connect"};
inline constexpr TVtResourceString SVfsChangedKeyCaption{"vfsgui.schangedkeycaption", "Changed Host Key"};
inline constexpr TVtResourceString SVfsChangedKeyWarn{"vfsgui.schangedkeywarn", "WARNING - Potential Security Breach"};
inline constexpr TVtResourceString SVfsChangedKeyText{
    "vfsgui.schangedkeytext",
    "The server's host key does not match the one stored in the trusted cache.  This means that either the server "
    "administrator has changed the host key, or you have connected to another computer pretending to be the server."};
inline constexpr TVtResourceString SVfsChangedKeyReplace{"vfsgui.schangedkeyreplace",
                                                         "&Replace existing host key in trusted cache"};

// (Accepted, AddToCache)
using TVfsSftpValidateKeyModalDoneProc = std::function<void(bool, bool)>;

class TVfsSftpValidateKeyDialog : public TDvDialog {
public:
  explicit TVfsSftpValidateKeyDialog(TComponent* AOwner);

  // The unknown-key dialog; TVfsSftpValidateChangedKeyDialog's the
  // changed-key one. Host and Fingerprint are shown as given.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Host, const std::string& Fingerprint,
                               bool AddToCache, TVfsSftpValidateKeyModalDoneProc Done);

  TUiDlgIcon* Image = nullptr;
  TUiLabel* ValidateKeyLbl = nullptr;
  TUiLabel* HostLbl = nullptr;
  TUiLabel* HostValueLbl = nullptr;
  TUiLabel* FingerprintLbl = nullptr;
  TUiLabel* FingerprintValueLbl = nullptr;
  TUiLabel* AddToCacheLbl = nullptr;
  TUiCheckBox* AddToCacheEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;
  // Widens the dialog until the fingerprint fits.
  void FitFingerprint();

  template <class T>
  static void Show(TComponent* AOwner, const std::string& Host, const std::string& Fingerprint, bool AddToCache,
                   TVfsSftpValidateKeyModalDoneProc Done);
};

class TVfsSftpValidateChangedKeyDialog : public TVfsSftpValidateKeyDialog {
public:
  explicit TVfsSftpValidateChangedKeyDialog(TComponent* AOwner);

  // Cancel is the default button: Enter never accepts a key that may be an
  // impostor's.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Host, const std::string& Fingerprint,
                               bool AddToCache, TVfsSftpValidateKeyModalDoneProc Done);

  TUiLabel* WarnLbl = nullptr;

protected:
  void DoShow() override;
};

// ---------------------------------------------------------------------------
// TLS certificates

inline constexpr TVtResourceString SVfsValidateCertCaption{"vfsgui.svalidatecertcaption", "Security Alert"};
inline constexpr TVtResourceString SVfsValidateCertText{
    "vfsgui.svalidatecerttext",
    "Information you exchange with this site cannot be viewed or changed by others.  However, there is a problem "
    "with the site's security certificate."};
inline constexpr TVtResourceString SVfsCertAuthorityValid{
    "vfsgui.scertauthorityvalid", "The security certificate is from a trusted certifying authority."};
inline constexpr TVtResourceString SVfsCertAuthorityInvalid{
    "vfsgui.scertauthorityinvalid",
    "The security certificate was issued by a company you have not chosen to trust.  View the certificate to "
    "determine whether you want to trust the certifying authority."};
inline constexpr TVtResourceString SVfsCertDateValid{"vfsgui.scertdatevalid", "The security certificate date is valid."};
inline constexpr TVtResourceString SVfsCertDateInvalid{"vfsgui.scertdateinvalid",
                                                       "The security certificate has expired or is not yet valid."};
inline constexpr TVtResourceString SVfsCertNameValid{
    "vfsgui.scertnamevalid",
    "The security certificate has a valid name matching the name of the site you are trying to connect to."};
inline constexpr TVtResourceString SVfsCertNameInvalid{
    "vfsgui.scertnameinvalid", "The name on the security certificate is invalid or does not match the name of the site."};
inline constexpr TVtResourceString SVfsCertAlwaysTrust{"vfsgui.scertalwaystrust",
                                                       "&Always trust certificate in future sessions"};
inline constexpr TVtResourceString SVfsCertViewBtn{"vfsgui.scertviewbtn", "&View Certificate"};
inline constexpr TVtResourceString SVfsViewCertCaption{"vfsgui.sviewcertcaption", "View Certificate"};

// (Accepted, AlwaysTrust)
using TVfsValidateSSLCertModalDoneProc = std::function<void(bool, bool)>;

class TVfsValidateSSLCertDialog : public TDvDialog {
public:
  explicit TVfsValidateSSLCertDialog(TComponent* AOwner);

  static void ShowModalAsyncEx(TComponent* AOwner, const TVtCertificate& Certificate, bool CertAuthorityValid,
                               bool DateValid, bool CommonNameValid, bool AlwaysTrust,
                               TVfsValidateSSLCertModalDoneProc Done);

  TUiImage* SecurityImage = nullptr;
  TUiLabel* TextLbl = nullptr;
  TUiImage* CertAuthorityImage = nullptr;
  TUiLabel* CertAuthorityLbl = nullptr;
  TUiImage* DateImage = nullptr;
  TUiLabel* DateLbl = nullptr;
  TUiImage* CommonNameImage = nullptr;
  TUiLabel* CommonNameLbl = nullptr;
  TUiLabel* QuestionLbl = nullptr;
  TUiCheckBox* AddToCacheEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  TUiButton* ViewCertificateBtn = nullptr;

  bool CertAuthorityValid = false;
  TVtCertificate Certificate;
  bool CommonNameValid = false;
  bool DateValid = false;

protected:
  void DoShow() override;

private:
  void ViewCertificateBtnClick(void* Sender);
};

class TVfsViewSSLCertDialog : public TDvDialog {
public:
  explicit TVfsViewSSLCertDialog(TComponent* AOwner);

  // Fills the viewer from the certificate and shows it; closing only closes.
  static void ShowModalAsyncEx(TComponent* AOwner, const TVtCertificate& Certificate);
  void Fill(const TVtCertificate& Certificate);

  // The value labels in row order: the subject's seven, the issuer's seven,
  // then issued on, expires on, serial, MD5, SHA-1 and SHA-256.
  std::vector<TUiLabel*> ValueLbls;
  std::vector<TUiLabel*> CaptionLbls;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;
};

// ---------------------------------------------------------------------------
// Logins

inline constexpr TVtResourceString SVfsFtpLoginSite{"vfsgui.sftploginsite", "Site:"};
inline constexpr TVtResourceString SVfsLoginUsername{"vfsgui.sloginusername", "&Username:"};
inline constexpr TVtResourceString SVfsLoginPassword{"vfsgui.sloginpassword", "&Password:"};
inline constexpr TVtResourceString SVfsFtpLoginSavePassword{"vfsgui.sftploginsavepassword", "&Save password"};
inline constexpr TVtResourceString SVfsFtpLoginEnterPassword{"vfsgui.sftploginenterpassword", "Enter Password"};
inline constexpr TVtResourceString SVfsFtpLoginInvalid{"vfsgui.sftplogininvalid", "Invalid Login"};
inline constexpr TVtResourceString SVfsHttpLoginCaption{"vfsgui.shttplogincaption", "Authentication Required"};
inline constexpr TVtResourceString SVfsHttpLoginSave{"vfsgui.shttploginsave", "&Save credentials"};
inline constexpr TVtResourceString SVfsHttpLoginPrompt{
    "vfsgui.shttploginprompt", "The server %0:s is asking for your username and password.  The server says \"%1:s\"."};
inline constexpr TVtResourceString SVfsHttpLoginBasicWarning{
    "vfsgui.shttploginbasicwarning",
    "Warning: Your username and password will be sent using basic authentication on a connection that isn't "
    "secure."};
inline constexpr TVtResourceString SVfsPassphraseCaption{"vfsgui.spassphrasecaption", "Enter Passphrase"};
inline constexpr TVtResourceString SVfsPassphraseInvalid{"vfsgui.spassphraseinvalid", "Passphrase is incorrect."};
inline constexpr TVtResourceString SVfsPassphraseKey{"vfsgui.spassphrasekey", "Private key:"};
inline constexpr TVtResourceString SVfsPassphraseLabel{"vfsgui.spassphraselabel", "&SSH private key passphrase:"};
inline constexpr TVtResourceString SVfsKeyboardAuthCaption{"vfsgui.skeyboardauthcaption", "Keyboard Authorization"};

// (OK, Username, Password, SavePassword)
using TVfsFtpLoginModalDoneProc = std::function<void(bool, const std::string&, const std::string&, bool)>;
// (OK, Username, Password, Save)
using TVfsHttpLoginModalDoneProc = std::function<void(bool, const std::string&, const std::string&, bool)>;

class TVfsFtpLoginDialog : public TDvDialog {
public:
  explicit TVfsFtpLoginDialog(TComponent* AOwner);

  static void ShowModalAsyncEx(TComponent* AOwner, TVfsFtpLoginPromptType PromptType, TFtpProtocol Protocol,
                               const std::string& Host, std::int32_t Port, const std::string& Username,
                               const std::string& Password, bool SavePassword, TVfsFtpLoginModalDoneProc Done);

  TUiLabel* SpecLbl = nullptr;
  TUiPanel* SpecPanel = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  // nullptr once removed (the administrator's ban): then never saved.
  TUiCheckBox* SavePasswordEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  std::string Host;
  std::string InitialPassword;
  std::int32_t Port = 0;
  TVfsFtpLoginPromptType PromptType = lptEnterPassword;
  TFtpProtocol Protocol = fpFTP;

protected:
  void DoShow() override;

private:
  void UsernameEditChange(void* Sender);
  void PasswordEditChange(void* Sender);
  // Set once the user typed in the password field (the fills are silent).
  bool FPasswordEdited = false;
};

class TVfsHttpLoginDialog : public TDvDialog {
public:
  explicit TVfsHttpLoginDialog(TComponent* AOwner);

  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& URL, const std::string& Realm, bool BasicAuth,
                               const std::string& Username, const std::string& Password, bool SaveCredentials,
                               bool CanSave, TVfsHttpLoginModalDoneProc Done);
  // The prompt's text for these values.
  static std::string PromptText(const std::string& URL, const std::string& Realm, bool BasicAuth);

  TUiLabel* PromptLbl = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  TUiCheckBox* SaveCredentialsEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;
};

class TVfsSftpPassphraseDialog : public TDvDialog {
public:
  explicit TVfsSftpPassphraseDialog(TComponent* AOwner);

  // Passphrase: the refused one of the last attempt, empty at the first.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Comment, const std::string& Passphrase,
                               const TVfsGetPasswordModalDoneProc& Done);

  TUiBevel* TopBevel = nullptr;
  // nullptr once removed (a first attempt).
  TUiLabel* InvalidLbl = nullptr;
  TUiLabel* CommentLbl = nullptr;
  TUiLabel* CommentEdit = nullptr;
  TUiLabel* PassphraseLbl = nullptr;
  TUiEdit* PassphraseEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;

private:
  std::string FComment;
};

class TVfsSftpKeyboardAuthDialog : public TDvDialog {
public:
  explicit TVfsSftpKeyboardAuthDialog(TComponent* AOwner);

  // One labelled input per prompt, hidden unless Echo says so; Responses is
  // cleared and, on OK, gets one answer per prompt in order.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Instruction,
                               const std::vector<std::string>& Prompts, const std::vector<bool>& Echo,
                               std::vector<std::string>* Responses, TVtModalDoneProc Done);

  TUiLabel* InstructionLbl = nullptr;
  std::vector<TUiLabel*> PromptLbls;
  std::vector<TUiEdit*> PromptEdits;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;

private:
  std::string FInstruction;
  std::vector<std::string> FPrompts;
  std::vector<bool> FEcho;
};

// Puts every dialog above into its seam of VfsRemotePrompts.h (the windowed
// program's start-up; a run without windows keeps the seams refusing).
void VfsGuiInstallPrompts();
// Takes them out again (tests).
void VfsGuiUninstallPrompts();
