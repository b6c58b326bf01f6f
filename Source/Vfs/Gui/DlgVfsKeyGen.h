// The dialogs that make credentials for the remote profiles with the
// generator of VfsKeyGen.h: an SSH key pair, and a self-signed client
// certificate in a password-protected ".pfx" file. Each is made, filled and
// shown by its ShowModalAsyncEx, frees itself once closed and calls its done
// procedure exactly once with the file written (not accepted on Cancel, or
// when the owner window went first).
//
// "&Generate" is enabled only for what the generator takes. It asks before
// an existing file is replaced, then generates on a worker thread while the
// dialog is disabled with a busy cursor; a failure shows a message box and
// the dialog stays open for another file name. Passphrases and passwords
// are typed hidden, emptied from the edits on close and never logged.
#pragma once

#include "DvDialogs.h"
#include "VfsKeyGen.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <functional>
#include <memory>
#include <string>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiComboBox;
class TUiDateTimePicker;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiSpecBar;
enum TUiSpecKind : std::uint8_t;

inline constexpr TVtResourceString SVfsKeysCaption{"vfsgui.skeyscaption", "Generate SSH Key Pair"};
inline constexpr TVtResourceString SVfsKeysType{"vfsgui.skeystype", "&Key type:"};
inline constexpr TVtResourceString SVfsKeysLength{"vfsgui.skeyslength", "Key &length in bits:"};
inline constexpr TVtResourceString SVfsKeysCurve{"vfsgui.skeyscurve", "C&urve to use for key:"};
inline constexpr TVtResourceString SVfsKeysComment{"vfsgui.skeyscomment", "&Comment:"};
inline constexpr TVtResourceString SVfsKeysPassphrase{"vfsgui.skeyspassphrase", "&Passphrase:"};
inline constexpr TVtResourceString SVfsKeysMismatch{"vfsgui.skeysmismatch", "Passphrases do not match"};
inline constexpr TVtResourceString SVfsKeysConfirm{"vfsgui.skeysconfirm", "C&onfirm passphrase:"};
inline constexpr TVtResourceString SVfsKeysPrivateFile{"vfsgui.skeysprivatefile", "P&rivate key filename:"};
inline constexpr TVtResourceString SVfsKeysPublicFile{"vfsgui.skeyspublicfile", "Public key filename:"};
inline constexpr TVtResourceString SVfsKeysGenerate{"vfsgui.skeysgenerate", "&Generate"};
inline constexpr TVtResourceString SVfsKeysSaveError{"vfsgui.skeyssaveerror", "Unable to save SSH key pair:"};
inline constexpr TVtResourceString SVfsKeysWriteError{"vfsgui.skeyswriteerror", "Error writing to file"};
inline constexpr TVtResourceString SVfsKeysUnexpected{"vfsgui.skeysunexpected", "Unexpected error (%s)"};
inline constexpr TVtResourceString SVfsKeysReplace{"vfsgui.skeysreplace",
                                                   "%s already exists.  Do you want to replace it?"};
inline constexpr TVtResourceString SVfsCertCaption{"vfsgui.scertcaption", "Generate Self-signed SSL Certificate"};
inline constexpr TVtResourceString SVfsCertExpiration{"vfsgui.scertexpiration", "E&xpiration:"};
inline constexpr TVtResourceString SVfsCertCommonName{"vfsgui.scertcommonname", "&Common name:"};
inline constexpr TVtResourceString SVfsCertOrganization{"vfsgui.scertorganization", "&Organization:"};
inline constexpr TVtResourceString SVfsCertUnit{"vfsgui.scertunit", "Organizational &unit:"};
inline constexpr TVtResourceString SVfsCertUnitDefault{"vfsgui.scertunitdefault", "Duvessa user"};
inline constexpr TVtResourceString SVfsCertCity{"vfsgui.scertcity", "Ci&ty:"};
inline constexpr TVtResourceString SVfsCertState{"vfsgui.scertstate", "&State/Province:"};
inline constexpr TVtResourceString SVfsCertCountry{"vfsgui.scertcountry", "Cou&ntry:"};
inline constexpr TVtResourceString SVfsCertEmail{"vfsgui.scertemail", "&Email:"};
inline constexpr TVtResourceString SVfsCertPassword{"vfsgui.scertpassword", "&Password:"};
inline constexpr TVtResourceString SVfsCertConfirm{"vfsgui.scertconfirm", "Confirm pass&word:"};
inline constexpr TVtResourceString SVfsCertMismatch{"vfsgui.scertmismatch", "Passwords do not match"};
inline constexpr TVtResourceString SVfsCertOutput{"vfsgui.scertoutput", "Output &filename:"};
inline constexpr TVtResourceString SVfsCertFilesDesc{"vfsgui.scertfilesdesc", "Personal information exchange files"};
inline constexpr TVtResourceString SVfsCertWriteError{"vfsgui.scertwriteerror", "Unable to write SSL certificate:"};

// (OK, private key file)
using TVfsGenerateSSHKeysModalDoneProc = std::function<void(bool OK, const std::string& PrivateKeyFile)>;
// (OK, certificate file)
using TVfsGenerateSSLCertModalDoneProc = std::function<void(bool OK, const std::string& FileName)>;

// A generation on a worker thread (the .cpp's).
struct TVfsGuiGeneration;

class TVfsGenerateSSHKeysDialog : public TDvDialog {
public:
  explicit TVfsGenerateSSHKeysDialog(TComponent* AOwner);
  ~TVfsGenerateSSHKeysDialog() override;

  // Comment empty: the user and machine in lower case (VfsSshDefaultKeyComment).
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Comment, TVfsGenerateSSHKeysModalDoneProc Done);

  TVfsSshKeyType KeyType() const;
  // While a generation runs.
  bool Generating() const { return FGeneration != nullptr; }

  TUiLabel* KeyTypeLbl = nullptr;
  TUiComboBox* KeyTypeEdit = nullptr;
  TUiLabel* KeyLengthLbl = nullptr;
  TUiComboBox* KeyLengthEdit = nullptr;
  TUiLabel* CommentLbl = nullptr;
  TUiEdit* CommentEdit = nullptr;
  TUiLabel* PassphraseLbl = nullptr;
  TUiLabel* PassphraseMismatchLbl = nullptr;
  TUiEdit* PassphraseEdit = nullptr;
  TUiLabel* ConfirmPassphraseLbl = nullptr;
  TUiEdit* ConfirmPassphraseEdit = nullptr;
  TUiLabel* PrivateKeyFileLbl = nullptr;
  TUiSpecBar* PrivateKeyFileEdit = nullptr;
  TUiLabel* PublicKeyFileLbl = nullptr;
  TUiLabel* PublicKeyFileEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;

private:
  void KeyTypeEditChange(void* Sender);
  void FieldChange(void* Sender);
  void PrivateKeyFileEditChange(void* Sender);
  void PrivateKeyFileEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind,
                                const TVtBrowseModalDoneProc& ADone);
  void OkBtnClick(void* Sender);
  void UpdateState();
  void Generate(bool AReplace);

  std::shared_ptr<TVfsGuiGeneration> FGeneration;
};

class TVfsGenerateSSLCertDialog : public TDvDialog {
public:
  explicit TVfsGenerateSSLCertDialog(TComponent* AOwner);
  ~TVfsGenerateSSLCertDialog() override;

  static void ShowModalAsyncEx(TComponent* AOwner, TVfsGenerateSSLCertModalDoneProc Done);

  bool Generating() const { return FGeneration != nullptr; }

  TUiLabel* KeyLengthLbl = nullptr;
  TUiComboBox* KeyLengthEdit = nullptr;
  TUiLabel* ExpirationLbl = nullptr;
  TUiDateTimePicker* ExpirationEdit = nullptr;
  TUiLabel* CommonNameLbl = nullptr;
  TUiEdit* CommonNameEdit = nullptr;
  TUiLabel* OrganizationLbl = nullptr;
  TUiEdit* OrganizationEdit = nullptr;
  TUiLabel* OrganizationalUnitLbl = nullptr;
  TUiEdit* OrganizationalUnitEdit = nullptr;
  TUiLabel* CityLbl = nullptr;
  TUiEdit* CityEdit = nullptr;
  TUiLabel* StateLbl = nullptr;
  TUiEdit* StateEdit = nullptr;
  TUiLabel* CountryLbl = nullptr;
  TUiEdit* CountryEdit = nullptr;
  TUiLabel* EmailLbl = nullptr;
  TUiEdit* EmailEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiLabel* PasswordMismatchLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  TUiLabel* ConfirmPasswordLbl = nullptr;
  TUiEdit* ConfirmPasswordEdit = nullptr;
  TUiLabel* OutputFilenameLbl = nullptr;
  TUiSpecBar* OutputFilenameEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;

private:
  void FieldChange(void* Sender);
  void OutputFilenameEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind,
                                const TVtBrowseModalDoneProc& ADone);
  void OkBtnClick(void* Sender);
  void UpdateState();
  void Generate(bool AReplace);

  std::shared_ptr<TVfsGuiGeneration> FGeneration;
};
