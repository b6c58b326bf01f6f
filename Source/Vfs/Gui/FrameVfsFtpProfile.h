// The profile pages of the FTP family (FTP, FTPS with explicit TLS, SFTP):
// the Login page that heads a saved profile's list, its Quick Connect
// variant that edits a typed "ftp", "ftps" or "sftp" location and browses it,
// the five detail pages (Server, Connection, Proxy, Listings, Transfer) and
// the Global page that heads the default profile's list.
//
// - A detail page edits one settings group of the profile. On a saved
//   profile its "Use &default" box says whether the group follows the
//   default profile: checked, the page shows the defaults, every other
//   control is disabled and Apply stores only the flag; unchecked, the
//   values shown become the profile's own on Apply. The default profile's
//   pages have no box and start at the top.
// - Controls for one protocol only follow the protocol chosen on the Login
//   page, also before it is applied: each detail page asks the Login page of
//   its list whenever it is activated.
// - The password never reaches a spec, a log or a recent list: GetSpec
//   leaves it out, and the Quick Connect page hands it to the connection's
//   resource in memory (CopyPasswordToProfile), into the profile (a secret of
//   the store) only when "Save password" is ticked.
// - The TLS version lists offer TLS 1.2 and 1.3 only, since connections
//   never use less; a stored lower bound shows as TLS 1.2 and is written
//   back only when the user edits the range.
// All loads are silent (no change events). Main thread only.
#pragma once

#include "FrameProfile.h"
#include "VfsFtpProfile.h"
#include "VtStrProcs.h"

#include <string>
#include <vector>

class TProfileBrowseRemoteFrame;
class TUiActivePanel;
class TUiActivePanelView;
class TUiButton;
class TUiCheckBox;
class TUiCodePageEdit;
class TUiComboBox;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiNumEdit;
class TUiPanel;
class TUiRadioButton;
class TUiSpecBar;
class TUiSpinEdit;
class TUiTimeZoneEdit;
enum TUiSpecKind : std::uint8_t;

// Registers the Login and Global pages, sets the five detail page class
// variables of FrameProfile.h and registers the Subversion, Amazon S3 and
// WebDAV pages; the windowed start-up calls it once.
void VfsGuiRegisterProfilePages();

inline constexpr TVtResourceString SFtpLoginCaption{"vfsgui.sftplogincaption", "Login"};
inline constexpr TVtResourceString SFtpProtocolFtps{"vfsgui.sftpprotocolftps", "FTPS (Explicit SSL)"};
inline constexpr TVtResourceString SFtpCertFilesDesc{"vfsgui.sftpcertfilesdesc", "Personal information exchange files"};

class TVfsFtpProfileLoginFrame : public TSettingsFrameOf<TVfsFtpProfileLoginFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileLoginFrame(TComponent* AOwner);

  static TSettingsFrameClassDynArray OtherFrameClasses();
  static TVtPersistentClass ProfileClass() { return &TFtpProfile::ClassRec; }
  static TProfileFrameClass UnnamedFrameClass();

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  std::string GetSpec() override;
  void SetSpec(const std::string& ASpec) override;
  bool CloseQuery() override;
  void FreeEx(TNotifyEvent Done) override;

  bool IsQuickConnect() const;
  TFtpProtocol GetProtocol() const;
  // The typed user name; "anonymous" reads empty for FTP and FTPS.
  std::string GetUsername() const;
  void UpdateUser();
  void UpdatePassword();
  void UpdateAuth();
  // The typed password goes to the resource of GetSpec in memory, and with
  // "Save password" ticked also into its profile, which is saved.
  void CopyPasswordToProfile();
  // Whether the user typed into the password field (later host, port and
  // user changes then leave it alone).
  bool PasswordModified() const { return FPasswordModified; }

  void ProtocolEditChange(void* Sender);
  void HostPortEditChange(void* Sender);
  void UsernameEditChange(void* Sender);
  void PasswordEditChange(void* Sender);
  void SomethingChangedClick(void* Sender);
  void HostEditExit(void* Sender);
  void BrowseClick(void* Sender);
  void SSHCreateKeysClick(void* Sender);
  void SSLCreateCertClick(void* Sender);
  void AuthFileEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind,
                          const TVtBrowseModalDoneProc& AOnModalDone);

  TUiPanel* SpecPanel = nullptr;
  TUiLabel* ProtocolLbl = nullptr;
  TUiComboBox* ProtocolEdit = nullptr;
  TUiLabel* HostLbl = nullptr;
  TUiEdit* HostEdit = nullptr;
  TUiLabel* PortLbl = nullptr;
  TUiNumEdit* PortEdit = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  TUiCheckBox* SavePasswordEdit = nullptr;  // nullptr under the administrator's ban
  TUiActivePanelView* AuthPanelView = nullptr;
  TUiActivePanel* SSHPanel = nullptr;
  TUiLabel* SSHPrivateKeyFileLbl = nullptr;
  TUiSpecBar* SSHPrivateKeyFileEdit = nullptr;
  TUiButton* SSHCreateKeysBtn = nullptr;
  TUiActivePanel* SSLPanel = nullptr;
  TUiLabel* SSLClientCertFileLbl = nullptr;
  TUiSpecBar* SSLClientCertFileEdit = nullptr;
  TUiButton* SSLCreateCertBtn = nullptr;
  TUiActivePanelView* PanelView = nullptr;
  TUiActivePanel* DescriptionPanel = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;
  TUiActivePanel* BrowsePanel = nullptr;
  TUiButton* BrowseBtn = nullptr;
  TProfileBrowseRemoteFrame* BrowseFrame = nullptr;

protected:
  void Resize() override;

private:
  void SelectProtocol(TFtpProtocol Protocol);
  TControl* FSaveSlot = nullptr;  // observed
  bool FPasswordModified = false;
  bool FLoading = false;
};

// The Quick Connect variant: a location instead of a saved profile.
class TVfsFtpProfileUnnamedFrame : public TSettingsFrameOf<TVfsFtpProfileUnnamedFrame, TVfsFtpProfileLoginFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileUnnamedFrame(TComponent* AOwner);
};

// The base of the five detail pages: each edits the settings group at
// property index SettingsProp of a profile, which follows the default
// profile's group while its Boolean UseDefaultsProp is set.
class TVfsFtpProfileFrame : public TSettingsFrameOf<TVfsFtpProfileFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  TVfsFtpProfileFrame(TComponent* AOwner, std::int32_t ASettingsProp, std::int32_t AUseDefaultsProp);

  void Init() override;
  void Apply() override;
  void Activate() override;
  void EnableControls() override;

  void InitProtocolEx(TFtpProtocol Protocol);
  void UseDefaultsClick(void* Sender);

  virtual void ApplySettings(TVtPersistent& Settings) = 0;
  virtual void InitProtocol(bool /*Ftp*/, bool /*Ftps*/, bool /*Sftp*/) {}
  virtual void InitSettings(const TVtPersistent& Settings) = 0;
  std::int32_t SettingsProp() const { return FSettingsProp; }
  std::int32_t UseDefaultsProp() const { return FUseDefaultsProp; }

  TUiCheckBox* UseDefaultsEdit = nullptr;

protected:
  // Stretched controls reach to 8 pixels from the right edge, Filled also
  // to 8 from the bottom.
  void Resize() override;
  std::vector<TControl*> Stretched;
  TControl* Filled = nullptr;

private:
  std::int32_t FSettingsProp;
  std::int32_t FUseDefaultsProp;
};

class TVfsFtpProfileConnectionFrame
    : public TSettingsFrameOf<TVfsFtpProfileConnectionFrame, TVfsFtpProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileConnectionFrame(TComponent* AOwner);

  void ApplySettings(TVtPersistent& Settings) override;
  void InitProtocol(bool Ftp, bool Ftps, bool Sftp) override;
  void InitSettings(const TVtPersistent& Settings) override;
  void EnableControls() override;

  void TLSVersionMinEditChange(void* Sender);
  void TLSVersionMaxEditChange(void* Sender);
  // The version of a list's selection.
  static TFtpTLSVersion TLSVersionOf(const TUiComboBox& Edit);

  TUiLabel* MaxConnectionsLbl = nullptr;
  TUiSpinEdit* MaxConnectionsEdit = nullptr;
  TUiLabel* ReadTimeoutLbl = nullptr;
  TUiSpinEdit* ReadTimeoutEdit = nullptr;
  TUiCheckBox* PassiveEdit = nullptr;
  TUiCheckBox* DataPortLimitedEdit = nullptr;
  TUiLabel* DataPortMinLbl = nullptr;
  TUiNumEdit* DataPortMinEdit = nullptr;
  TUiLabel* DataPortMaxLbl = nullptr;
  TUiNumEdit* DataPortMaxEdit = nullptr;
  TUiCheckBox* UseHOSTEdit = nullptr;
  TUiCheckBox* ClearControlChannelEdit = nullptr;
  TUiCheckBox* ClearDataChannelEdit = nullptr;
  TUiCheckBox* TLSVersionLimitedEdit = nullptr;
  TUiLabel* TLSVersionMinLbl = nullptr;
  TUiComboBox* TLSVersionMinEdit = nullptr;
  TUiLabel* TLSVersionMaxLbl = nullptr;
  TUiComboBox* TLSVersionMaxEdit = nullptr;

private:
  // The range as loaded, and whether the user changed it since.
  TFtpTLSVersion FLoadedMin = ftpTLS10;
  TFtpTLSVersion FLoadedMax = ftpTLS13;
  bool FRangeEdited = false;
};

class TVfsFtpProfileListingFrame : public TSettingsFrameOf<TVfsFtpProfileListingFrame, TVfsFtpProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileListingFrame(TComponent* AOwner);

  void ApplySettings(TVtPersistent& Settings) override;
  void InitProtocol(bool Ftp, bool Ftps, bool Sftp) override;
  void InitSettings(const TVtPersistent& Settings) override;

  TUiPanel* LinkResolutionPanel = nullptr;
  TUiLabel* LinkResolutionLbl = nullptr;
  TUiRadioButton* FastEdit = nullptr;
  TUiRadioButton* SimpleEdit = nullptr;
  TUiPanel* ListOptionsPanel = nullptr;
  TUiLabel* ListOptionsLbl = nullptr;
  TUiCheckBox* UseMLSDEdit = nullptr;
  TUiCheckBox* ShowHiddenEdit = nullptr;
  TUiCheckBox* ForceLongFormatEdit = nullptr;
  TUiCheckBox* CompleteTimestampsEdit = nullptr;
  TUiCheckBox* ResolveLinksEdit = nullptr;
  TUiCheckBox* RecursiveEdit = nullptr;
  TUiPanel* MiscPanel = nullptr;
  TUiCheckBox* HideVMSVersionsEdit = nullptr;
  TUiCheckBox* FetchIncompleteTimestampsEdit = nullptr;

private:
  // The six boxes in the set's bit order.
  TUiCheckBox* OptionEdit(TFtpListOption Option) const;
};

class TVfsFtpProfileProxyFrame : public TSettingsFrameOf<TVfsFtpProfileProxyFrame, TVfsFtpProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileProxyFrame(TComponent* AOwner);

  void ApplySettings(TVtPersistent& Settings) override;
  void InitSettings(const TVtPersistent& Settings) override;
  void EnableControls() override;

  TFtpProxyType GetProxyType() const;
  void ProxyTypeEditChange(void* Sender);

  TUiCheckBox* EnabledEdit = nullptr;
  TUiLabel* ProxyTypeLbl = nullptr;
  TUiComboBox* ProxyTypeEdit = nullptr;
  TUiLabel* HostLbl = nullptr;
  TUiEdit* HostEdit = nullptr;
  TUiLabel* PortLbl = nullptr;
  TUiNumEdit* PortEdit = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
};

class TVfsFtpProfileServerFrame : public TSettingsFrameOf<TVfsFtpProfileServerFrame, TVfsFtpProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileServerFrame(TComponent* AOwner);

  void ApplySettings(TVtPersistent& Settings) override;
  void InitProtocol(bool Ftp, bool Ftps, bool Sftp) override;
  void InitSettings(const TVtPersistent& Settings) override;

  TUiCheckBox* CaseSensitiveEdit = nullptr;
  TUiLabel* CodePageLbl = nullptr;
  TUiCodePageEdit* CodePageEdit = nullptr;
  TUiLabel* TimeZoneLbl = nullptr;
  TUiTimeZoneEdit* TimeZoneEdit = nullptr;
  TUiLabel* CustomInitCommandsLbl = nullptr;
  TUiMemo* CustomInitCommandsEdit = nullptr;
};

class TVfsFtpProfileTransferFrame : public TSettingsFrameOf<TVfsFtpProfileTransferFrame, TVfsFtpProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileTransferFrame(TComponent* AOwner);

  void ApplySettings(TVtPersistent& Settings) override;
  void InitProtocol(bool Ftp, bool Ftps, bool Sftp) override;
  void InitSettings(const TVtPersistent& Settings) override;

  TUiLabel* TransferTypeLbl = nullptr;
  TUiRadioButton* AutoEdit = nullptr;
  TUiRadioButton* ASCIIEdit = nullptr;
  TUiRadioButton* BinaryEdit = nullptr;
  TUiCheckBox* PreserveTimestampsOnUploadEdit = nullptr;
  TUiCheckBox* CopyUnixPermissionsOnUploadEdit = nullptr;
  TUiCheckBox* CompressEdit = nullptr;
  TUiLabel* DownloadThrottleKbpsLbl = nullptr;
  TUiSpinEdit* DownloadThrottleKbpsEdit = nullptr;
  TUiLabel* UploadThrottleKbpsLbl = nullptr;
  TUiSpinEdit* UploadThrottleKbpsEdit = nullptr;
  TUiCheckBox* AggressiveOpenSSHPipeliningEdit = nullptr;
};

// Heads the default profile's list: its global settings.
class TVfsFtpProfileGlobalFrame : public TSettingsFrameOf<TVfsFtpProfileGlobalFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsFtpProfileGlobalFrame(TComponent* AOwner);

  static TSettingsFrameClassDynArray OtherFrameClasses();
  static TVtPersistentClass ProfileClass() { return &TFtpDefaultProfile::ClassRec; }

  void Init() override;
  void Apply() override;

  void SSHCreateKeysClick(void* Sender);
  void SSLCreateCertClick(void* Sender);
  void AuthFileEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind,
                          const TVtBrowseModalDoneProc& AOnModalDone);

  TUiLabel* EmailAddressLbl = nullptr;
  TUiEdit* EmailAddressEdit = nullptr;
  TUiLabel* SSHPrivateKeyFileLbl = nullptr;
  TUiSpecBar* SSHPrivateKeyFileEdit = nullptr;
  TUiButton* SSHCreateKeysBtn = nullptr;
  TUiLabel* SSLClientCertFileLbl = nullptr;
  TUiSpecBar* SSLClientCertFileEdit = nullptr;
  TUiButton* SSLCreateCertBtn = nullptr;
  TUiLabel* ASCIITypesLbl = nullptr;
  TUiMemo* ASCIITypesEdit = nullptr;

protected:
  void Resize() override;
};
