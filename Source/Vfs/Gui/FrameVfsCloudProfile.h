// The General pages of Amazon S3 and WebDAV profiles and the S3 login
// dialog.
//
// The S3 page chooses where the access keys come from: the profile (the
// secret key typed hidden, kept as a profile secret), a credentials or
// config file with a profile name, or the environment; one panel shows at a
// time and choosing another source empties the fields of all sources. The
// WebDAV page edits the base URL, the login and the recursive-listing
// switch; it offers no client certificate (the resource uses none). A URL
// typed there with user information is stored without it: its user becomes
// the user name, its password the "Password" secret.
//
// The S3 login dialog shows the store's message (wrapped; the dialog grows
// with it) above the two key fields, the secret typed hidden; what the
// caller does with the keys is its own (VfsAmazonS3ResourceImpl.h). Nothing
// here logs a key. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "FrameProfile.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>

class TUiActivePanel;
class TUiActivePanelView;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiOkBtn;

inline constexpr TVtResourceString SVfsCloudGeneralCaption{"vfsgui.scloudgeneralcaption", "General"};
inline constexpr TVtResourceString SVfsS3AuthType{"vfsgui.ss3authtype", "A&uthentication type:"};
inline constexpr TVtResourceString SVfsS3Bucket{"vfsgui.ss3bucket", "&Bucket (optional):"};
inline constexpr TVtResourceString SVfsCloudDescription{"vfsgui.sclouddescription", "D&escription:"};
inline constexpr TVtResourceString SVfsS3AuthProfile{"vfsgui.ss3authprofile", "Saved S3 credentials"};
inline constexpr TVtResourceString SVfsS3AuthCredFile{"vfsgui.ss3authcredfile", "Load from credentials file"};
inline constexpr TVtResourceString SVfsS3AuthEnvVars{"vfsgui.ss3authenvvars", "Load from environment variables"};
inline constexpr TVtResourceString SVfsS3AccessKeyID{"vfsgui.ss3accesskeyid", "Access key &ID:"};
inline constexpr TVtResourceString SVfsS3SecretAccessKey{"vfsgui.ss3secretaccesskey", "&Secret access key:"};
inline constexpr TVtResourceString SVfsS3CredFilePath{"vfsgui.ss3credfilepath", "&Credentials or config file:"};
inline constexpr TVtResourceString SVfsS3CredFileProfile{"vfsgui.ss3credfileprofile", "&Profile name:"};
inline constexpr TVtResourceString SVfsS3EnvVars{"vfsgui.ss3envvars",
                                                 "Load access keys from AWS_* environment variables or credentials file."};
inline constexpr TVtResourceString SVfsS3LoginCaption{"vfsgui.ss3logincaption", "Authentication Required"};
inline constexpr TVtResourceString SVfsDavURL{"vfsgui.sdavurl", "&URL:"};
inline constexpr TVtResourceString SVfsDavUsername{"vfsgui.sdavusername", "User&name:"};
inline constexpr TVtResourceString SVfsDavPassword{"vfsgui.sdavpassword", "&Password:"};
inline constexpr TVtResourceString SVfsDavRecursive{"vfsgui.sdavrecursive", "&Recursive listings"};

class TVfsAmazonS3ProfileGeneralFrame : public TSettingsFrameOf<TVfsAmazonS3ProfileGeneralFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsAmazonS3ProfileGeneralFrame(TComponent* AOwner);

  TUiLabel* AuthTypeLbl = nullptr;
  TUiComboBox* AuthTypeEdit = nullptr;
  TUiActivePanelView* PanelView = nullptr;
  TUiActivePanel* ProfilePanel = nullptr;
  TUiLabel* AccessKeyIDLbl = nullptr;
  TUiEdit* AccessKeyIDEdit = nullptr;
  TUiLabel* SecretAccessKeyLbl = nullptr;
  TUiEdit* SecretAccessKeyEdit = nullptr;
  TUiActivePanel* CredFilePanel = nullptr;
  TUiLabel* CredFilePathLbl = nullptr;
  TUiEdit* CredFilePathEdit = nullptr;
  TUiLabel* CredFileProfileLbl = nullptr;
  TUiEdit* CredFileProfileEdit = nullptr;
  TUiActivePanel* EnvVarsPanel = nullptr;
  TUiLabel* EnvVarsLbl = nullptr;
  TUiLabel* BucketLbl = nullptr;
  TUiEdit* BucketEdit = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;

  static TVtPersistentClass ProfileClass();

  void Init() override;
  void Apply() override;
  void DoResize() override;

  // Shows the chosen source's panel and empties every key, file and name
  // field.
  void AuthTypeEditChange(void* Sender);
};

class TVfsWebDAVProfileGeneralFrame : public TSettingsFrameOf<TVfsWebDAVProfileGeneralFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsWebDAVProfileGeneralFrame(TComponent* AOwner);

  TUiLabel* BaseURLLbl = nullptr;
  TUiEdit* BaseURLEdit = nullptr;
  TUiLabel* UsernameLbl = nullptr;
  TUiEdit* UsernameEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  TUiCheckBox* RecursiveEdit = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;

  static TVtPersistentClass ProfileClass();

  void Init() override;
  // A URL with user information gives the user name and the password and is
  // stored without it.
  void Apply() override;
  void DoResize() override;

  // Leaving the URL field moves user information typed into it to the login
  // fields, where the password shows hidden.
  void BaseURLEditExit(void* Sender);
};

// (Confirmed, AccessKeyID, SecretAccessKey)
using TVfsAmazonS3LoginDoneProc = std::function<void(bool, const std::string&, const std::string&)>;

class TVfsAmazonS3LoginDialog : public TDvDialog {
public:
  explicit TVfsAmazonS3LoginDialog(TComponent* AOwner);

  // Prompt shown as plain text (its line breaks kept); Done comes once,
  // (false, "", "") when the owner window went first.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Prompt, const std::string& AccessKeyID,
                               const std::string& SecretAccessKey, TVfsAmazonS3LoginDoneProc Done);

  TUiLabel* PromptLbl = nullptr;
  TUiLabel* AccessKeyIDLbl = nullptr;
  TUiEdit* AccessKeyIDEdit = nullptr;
  TUiLabel* SecretAccessKeyLbl = nullptr;
  TUiEdit* SecretAccessKeyEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoShow() override;
};
