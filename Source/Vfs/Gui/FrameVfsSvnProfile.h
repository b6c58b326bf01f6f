// The Subversion pages and login: the General page of a saved profile
// (repository URL, revision, description), its Quick Connect variant that
// edits a typed URL and browses it (the chosen folder reported as its URL,
// never as a "profile:" spec), and the login dialog the resource shows when
// the client reported an authentication failure.
//
// Credentials: a URL typed with a password is stored without it, the
// password going to the profile's unstored Password (a user name stays in
// the URL: "svn+ssh" logs in with it); the Quick Connect page's spec never
// holds a password either, the typed one reaching the resource that serves
// the spec when browsing and on OK. The login dialog's password starts empty
// every time, is typed hidden and never logged; nothing of the dialog is
// stored.
//
// VfsGuiRegisterSvnS3WebDAVProfilePages adds the Subversion, Amazon S3 and
// WebDAV head pages (FrameVfsCloudProfile.h) to the page registry;
// VfsGuiInstallSvnS3Prompts puts the Subversion and S3 login dialogs into
// their seams (VfsGuiInstallPrompts calls it). Main thread only.
#pragma once

#include "DvDialogs.h"
#include "FrameProfile.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>

class TProfileBrowseRemoteFrame;
class TUiActivePanel;
class TUiActivePanelView;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiOkBtn;
class TUiPanel;

// Registers the three head pages once (later calls do nothing).
void VfsGuiRegisterSvnS3WebDAVProfilePages();
// The Subversion and S3 login dialogs into their seams, and out again.
void VfsGuiInstallSvnS3Prompts();
void VfsGuiUninstallSvnS3Prompts();

inline constexpr TVtResourceString SVfsSvnLoginCaption{"vfsgui.ssvnlogincaption", "Authentication Required"};
inline constexpr TVtResourceString SVfsSvnGeneralCaption{"vfsgui.ssvngeneralcaption", "General"};
inline constexpr TVtResourceString SVfsSvnURL{"vfsgui.ssvnurl", "&URL of repository:"};
inline constexpr TVtResourceString SVfsSvnRevision{"vfsgui.ssvnrevision", "&Revision:"};
inline constexpr TVtResourceString SVfsSvnDescription{"vfsgui.ssvndescription", "D&escription:"};
inline constexpr TVtResourceString SVfsSvnBrowse{"vfsgui.ssvnbrowse", "Connect && &Browse"};

// (OK, Username, Password, SavePassword)
using TVfsSVNLoginDoneProc = std::function<void(bool, const std::string&, const std::string&, bool)>;

class TVfsSVNLoginDialog : public TDvDialog {
public:
  explicit TVfsSVNLoginDialog(TComponent* AOwner);

  // Site shown as plain text; the password field empty. Done comes once,
  // (false, "", "", false) when the owner window went first; SavePassword
  // is false whenever the box was removed.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Site, const std::string& Username,
                               bool SavePassword, TVfsSVNLoginDoneProc Done);

  TUiLabel* SpecLbl = nullptr;
  TUiPanel* SpecPanel = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  // nullptr once the administrator's ban replaced it by its notice.
  TUiCheckBox* SavePasswordEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;
};

class TVfsSVNProfileGeneralFrame : public TSettingsFrameOf<TVfsSVNProfileGeneralFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsSVNProfileGeneralFrame(TComponent* AOwner);

  TUiPanel* SpecPanel = nullptr;
  TUiLabel* URLLbl = nullptr;
  TUiEdit* URLEdit = nullptr;
  TUiLabel* RevisionLbl = nullptr;
  TUiEdit* RevisionEdit = nullptr;
  TUiActivePanelView* PanelView = nullptr;
  TUiActivePanel* DescriptionPanel = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;
  TUiActivePanel* BrowsePanel = nullptr;
  TUiButton* BrowseBtn = nullptr;
  TProfileBrowseRemoteFrame* BrowseFrame = nullptr;

  static TVtPersistentClass ProfileClass();
  static TProfileFrameClass UnnamedFrameClass();

  void Init() override;
  // The URL without a password (which goes to the profile's unstored
  // Password), the revision and the description.
  void Apply() override;
  // The selected folder's URL, else the typed URL (without a password) and
  // revision as a spec.
  std::string GetSpec() override;
  void SetSpec(const std::string& ASpec) override;
  bool CloseQuery() override;
  // Connect & Browse needs a URL.
  void EnableControls() override;
  void FreeEx(TNotifyEvent Done) override;
  void DoResize() override;

  // The change handler of the fields and of the browse frame.
  void SomethingChangedClick(void* Sender);
  void BrowseClick(void* Sender);

  bool IsQuickConnect() const;

private:
  // APassword to the resource that serves ASpec (Quick Connect).
  void PassPasswordOn(const std::string& ASpec, const std::string& APassword);
};

class TVfsSVNProfileUnnamedFrame : public TSettingsFrameOf<TVfsSVNProfileUnnamedFrame, TVfsSVNProfileGeneralFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsSVNProfileUnnamedFrame(TComponent* AOwner);
};
