#include "FrameVfsCloudProfile.h"

#include "DlgVfsForms.h"
#include "DlgVfsPrompts.h"
#include "FrameVfsPageControls.h"

#include "DvProfiles.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VfsAmazonS3Profile.h"
#include "VfsWebDAV.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <initializer_list>

constinit const TProfileFrameClassRec TVfsAmazonS3ProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsAmazonS3ProfileGeneralFrame>("TVfsAmazonS3ProfileGeneralFrame");
constinit const TProfileFrameClassRec TVfsWebDAVProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsWebDAVProfileGeneralFrame>("TVfsWebDAVProfileGeneralFrame");

namespace {

TUiMemo* CloudDescriptionMemo(TWinControl* Parent, TComponent* Owner, int Top, TNotifyEvent OnChange)
{
  auto* memo = VfsPagePlace<TUiMemo>(Parent, Owner, "DescriptionEdit", 8, Top, 304, 60);
  memo->SetScrollBars(ssVertical);
  memo->OnChange = OnChange;
  return memo;
}

void CloudLoadDescription(TUiMemo* Memo, const TProfile& Profile)
{
  Memo->SetText(Profile.Description().Text());
  Memo->SetSelStart(0);
  Memo->SetSelLength(0);
}

// The memo's height runs to Margin above the bottom of its parent.
void CloudFitMemo(TUiMemo* Memo, int Width, int Margin)
{
  Memo->SetBounds(Memo->Left(), Memo->Top(), Width,
                  std::max(Margin, Memo->Parent()->ClientHeight() - Margin - Memo->Top()));
}

// A server's text with its line breaks kept.
std::string CloudPromptText(const std::string& Text)
{
  std::string shown;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = Text.find('\n', start);
    shown += VfsGuiServerText(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  return shown;
}

}  // namespace

// ---------------------------------------------------------------------------
// Amazon S3 page

TVfsAmazonS3ProfileGeneralFrame::TVfsAmazonS3ProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SVfsCloudGeneralCaption));
  SetHelpKeyword("ProfileAmazonS3");
  SetBounds(0, 0, 320, 330);
  const TNotifyEvent changed = VtMethod<&TVfsAmazonS3ProfileGeneralFrame::SomethingChangedClick>(this);

  AuthTypeLbl = VfsPageLabel(this, this, "AuthTypeLbl", 8, 8, 304, SVfsS3AuthType);
  AuthTypeEdit = VfsPagePlace<TUiComboBox>(this, this, "AuthTypeEdit", 8, 26, 304, 24);
  AuthTypeEdit->SetStyle(csDropDownList);
  for (const TVtResourceString& item : {SVfsS3AuthProfile, SVfsS3AuthCredFile, SVfsS3AuthEnvVars})
    AuthTypeEdit->Items().Add(VtLoadResString(item));
  AuthTypeEdit->SetItemIndex(awsAuthProfile);
  AuthTypeEdit->OnChange = VtMethod<&TVfsAmazonS3ProfileGeneralFrame::AuthTypeEditChange>(this);
  AuthTypeLbl->SetFocusControl(AuthTypeEdit);

  PanelView = VfsPagePanelView(this, this, "PanelView");
  PanelView->SetBounds(0, 56, 320, 100);
  ProfilePanel = VfsPageNewPanel(PanelView, this, "ProfilePanel");
  AccessKeyIDLbl = VfsPageLabel(ProfilePanel, this, "AccessKeyIDLbl", 8, 4, 304, SVfsS3AccessKeyID);
  AccessKeyIDEdit = VfsPagePlace<TUiEdit>(ProfilePanel, this, "AccessKeyIDEdit", 8, 22, 304, 24);
  AccessKeyIDLbl->SetFocusControl(AccessKeyIDEdit);
  SecretAccessKeyLbl = VfsPageLabel(ProfilePanel, this, "SecretAccessKeyLbl", 8, 54, 304, SVfsS3SecretAccessKey);
  SecretAccessKeyEdit = VfsPagePlace<TUiEdit>(ProfilePanel, this, "SecretAccessKeyEdit", 8, 72, 304, 24);
  SecretAccessKeyEdit->SetEchoMode(emPassword);
  SecretAccessKeyLbl->SetFocusControl(SecretAccessKeyEdit);
  CredFilePanel = VfsPageNewPanel(PanelView, this, "CredFilePanel");
  CredFilePathLbl = VfsPageLabel(CredFilePanel, this, "CredFilePathLbl", 8, 4, 304, SVfsS3CredFilePath);
  CredFilePathEdit = VfsPagePlace<TUiEdit>(CredFilePanel, this, "CredFilePathEdit", 8, 22, 304, 24);
  CredFilePathEdit->SetEmptyText("~/.aws/credentials");
  CredFilePathLbl->SetFocusControl(CredFilePathEdit);
  CredFileProfileLbl = VfsPageLabel(CredFilePanel, this, "CredFileProfileLbl", 8, 54, 304, SVfsS3CredFileProfile);
  CredFileProfileEdit = VfsPagePlace<TUiEdit>(CredFilePanel, this, "CredFileProfileEdit", 8, 72, 304, 24);
  CredFileProfileEdit->SetEmptyText("default");
  CredFileProfileLbl->SetFocusControl(CredFileProfileEdit);
  EnvVarsPanel = VfsPageNewPanel(PanelView, this, "EnvVarsPanel");
  EnvVarsLbl = VfsPageLabel(EnvVarsPanel, this, "EnvVarsLbl", 8, 4, 304, SVfsS3EnvVars);
  EnvVarsLbl->SetHeight(48);
  EnvVarsLbl->SetWordWrap(true);
  for (TUiEdit* edit : {AccessKeyIDEdit, SecretAccessKeyEdit, CredFilePathEdit, CredFileProfileEdit})
    edit->OnChange = changed;
  ProfilePanel->SetVisible(true);

  BucketLbl = VfsPageLabel(this, this, "BucketLbl", 8, 160, 304, SVfsS3Bucket);
  BucketEdit = VfsPagePlace<TUiEdit>(this, this, "BucketEdit", 8, 178, 304, 24);
  BucketEdit->OnChange = changed;
  BucketLbl->SetFocusControl(BucketEdit);
  DescriptionLbl = VfsPageLabel(this, this, "DescriptionLbl", 8, 210, 304, SVfsCloudDescription);
  DescriptionEdit = CloudDescriptionMemo(this, this, 228, changed);
  DescriptionLbl->SetFocusControl(DescriptionEdit);
}

TVtPersistentClass TVfsAmazonS3ProfileGeneralFrame::ProfileClass() { return &TAmazonS3Profile::ClassRec; }

void TVfsAmazonS3ProfileGeneralFrame::Init()
{
  auto* profile = dynamic_cast<TAmazonS3Profile*>(Profile());
  if (!profile) return;
  AuthTypeEdit->SetItemIndex(profile->AuthType());
  PanelView->Items(profile->AuthType())->SetVisible(true);
  AccessKeyIDEdit->SetText(profile->AccessKeyID);
  SecretAccessKeyEdit->SetText(profile->SecretAccessKey());
  CredFilePathEdit->SetText(profile->CredFilePath);
  CredFileProfileEdit->SetText(profile->CredFileProfile);
  BucketEdit->SetText(profile->Bucket);
  CloudLoadDescription(DescriptionEdit, *profile);
}

void TVfsAmazonS3ProfileGeneralFrame::Apply()
{
  auto* profile = dynamic_cast<TAmazonS3Profile*>(Profile());
  if (!profile) return;
  const int index = std::clamp(AuthTypeEdit->ItemIndex(), 0, static_cast<int>(awsAuthEnvVars));
  profile->SetAuthType(static_cast<TAmazonS3AuthType>(index));
  profile->AccessKeyID = AccessKeyIDEdit->Text();
  std::string secret = SecretAccessKeyEdit->Text();
  const auto wipe = VtOnScopeExit([&secret] { DvWipeString(secret); });
  profile->SetSecretAccessKey(secret);
  profile->CredFilePath = CredFilePathEdit->Text();
  profile->CredFileProfile = CredFileProfileEdit->Text();
  profile->Bucket = BucketEdit->Text();
  profile->Description().SetText(DescriptionEdit->Text());
}

void TVfsAmazonS3ProfileGeneralFrame::AuthTypeEditChange(void* Sender)
{
  const int index = AuthTypeEdit->ItemIndex();
  if (index >= 0 && index < PanelView->Count()) PanelView->Items(index)->SetVisible(true);
  for (TUiEdit* edit : {AccessKeyIDEdit, SecretAccessKeyEdit, CredFilePathEdit, CredFileProfileEdit})
    edit->SetText({});
  SomethingChangedClick(Sender);
}

void TVfsAmazonS3ProfileGeneralFrame::DoResize()
{
  TSettingsFrameOf::DoResize();
  if (!DescriptionEdit) return;
  const int margin = ScaleValue(this, 8);
  const int width = std::max(margin, ClientWidth() - AuthTypeEdit->Left() - margin);
  PanelView->SetWidth(ClientWidth());
  for (TControl* c : std::initializer_list<TControl*>{AuthTypeEdit, AccessKeyIDEdit, SecretAccessKeyEdit,
                                                      CredFilePathEdit, CredFileProfileEdit, EnvVarsLbl, BucketEdit,
                                                      AuthTypeLbl, AccessKeyIDLbl, SecretAccessKeyLbl,
                                                      CredFilePathLbl, CredFileProfileLbl, BucketLbl, DescriptionLbl})
    c->SetWidth(width);
  CloudFitMemo(DescriptionEdit, width, margin);
}

// ---------------------------------------------------------------------------
// WebDAV page

TVfsWebDAVProfileGeneralFrame::TVfsWebDAVProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SVfsCloudGeneralCaption));
  SetHelpKeyword("ProfileWebDAV");
  SetBounds(0, 0, 320, 330);
  const TNotifyEvent changed = VtMethod<&TVfsWebDAVProfileGeneralFrame::SomethingChangedClick>(this);
  BaseURLLbl = VfsPageLabel(this, this, "BaseURLLbl", 8, 8, 304, SVfsDavURL);
  BaseURLEdit = VfsPagePlace<TUiEdit>(this, this, "BaseURLEdit", 8, 26, 304, 24);
  BaseURLLbl->SetFocusControl(BaseURLEdit);
  BaseURLEdit->OnExit = VtMethod<&TVfsWebDAVProfileGeneralFrame::BaseURLEditExit>(this);
  UsernameLbl = VfsPageLabel(this, this, "UsernameLbl", 8, 58, 148, SVfsDavUsername);
  UsernameEdit = VfsPagePlace<TUiEdit>(this, this, "UsernameEdit", 8, 76, 148, 24);
  UsernameLbl->SetFocusControl(UsernameEdit);
  PasswordLbl = VfsPageLabel(this, this, "PasswordLbl", 164, 58, 148, SVfsDavPassword);
  PasswordEdit = VfsPagePlace<TUiEdit>(this, this, "PasswordEdit", 164, 76, 148, 24);
  PasswordEdit->SetEchoMode(emPassword);
  PasswordLbl->SetFocusControl(PasswordEdit);
  for (TUiEdit* edit : {BaseURLEdit, UsernameEdit, PasswordEdit}) edit->OnChange = changed;
  // No client-certificate row: the check box and the memo stand where it
  // would be, the memo taking its height.
  RecursiveEdit = VfsPagePlace<TUiCheckBox>(this, this, "RecursiveEdit", 8, 108, 304, 19);
  RecursiveEdit->SetCaption(VtLoadResString(SVfsDavRecursive));
  RecursiveEdit->OnClick = changed;
  DescriptionLbl = VfsPageLabel(this, this, "DescriptionLbl", 8, 135, 304, SVfsCloudDescription);
  DescriptionEdit = CloudDescriptionMemo(this, this, 153, changed);
  DescriptionLbl->SetFocusControl(DescriptionEdit);
}

TVtPersistentClass TVfsWebDAVProfileGeneralFrame::ProfileClass() { return &TWebDAVProfile::ClassRec; }

void TVfsWebDAVProfileGeneralFrame::Init()
{
  auto* profile = dynamic_cast<TWebDAVProfile*>(Profile());
  if (!profile) return;
  BaseURLEdit->SetText(profile->BaseURL);
  UsernameEdit->SetText(profile->Username);
  PasswordEdit->SetText(profile->Password());
  RecursiveEdit->SetChecked2(profile->Recursive());
  CloudLoadDescription(DescriptionEdit, *profile);
}

void TVfsWebDAVProfileGeneralFrame::Apply()
{
  auto* profile = dynamic_cast<TWebDAVProfile*>(Profile());
  if (!profile) return;
  const std::string typed = BaseURLEdit->Text();
  std::string user, password = PasswordEdit->Text(), urlPassword;
  const auto wipe = VtOnScopeExit([&] {
    DvWipeString(password);
    DvWipeString(urlPassword);
  });
  profile->BaseURL = typed;
  profile->Username = UsernameEdit->Text();
  // Credentials typed into the URL are the login, never part of the URL
  // (which logs and messages name).
  if (VtParseURL(typed, nullptr, &user, &urlPassword) && (!user.empty() || !urlPassword.empty())) {
    profile->BaseURL = VtURLWithoutUserInfo(typed);
    if (!user.empty()) profile->Username = user;
    if (!urlPassword.empty()) password = urlPassword;
  }
  profile->SetPassword(password);
  profile->SetRecursive(RecursiveEdit->Checked());
  profile->Description().SetText(DescriptionEdit->Text());
}

void TVfsWebDAVProfileGeneralFrame::BaseURLEditExit(void* Sender)
{
  const std::string typed = BaseURLEdit->Text();
  std::string user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!VtParseURL(typed, nullptr, &user, &password) || (user.empty() && password.empty())) return;
  BaseURLEdit->SetText(VtURLWithoutUserInfo(typed));
  if (!user.empty()) UsernameEdit->SetText(user);
  if (!password.empty()) PasswordEdit->SetText(password);
  SomethingChangedClick(Sender);
}

void TVfsWebDAVProfileGeneralFrame::DoResize()
{
  TSettingsFrameOf::DoResize();
  if (!DescriptionEdit) return;
  const int margin = ScaleValue(this, 8);
  const int width = std::max(margin, ClientWidth() - BaseURLEdit->Left() - margin);
  for (TControl* c : std::initializer_list<TControl*>{BaseURLEdit, BaseURLLbl, RecursiveEdit, DescriptionLbl})
    c->SetWidth(width);
  const int middle = ClientWidth() / 2 + ScaleValue(this, 4);
  UsernameEdit->SetWidth(std::max(margin, middle - margin - UsernameEdit->Left()));
  UsernameLbl->SetWidth(UsernameEdit->Width());
  PasswordEdit->SetLeft(middle);
  PasswordLbl->SetLeft(middle);
  PasswordEdit->SetWidth(std::max(margin, ClientWidth() - margin - middle));
  PasswordLbl->SetWidth(PasswordEdit->Width());
  CloudFitMemo(DescriptionEdit, width, margin);
}

// ---------------------------------------------------------------------------
// S3 login dialog

TVfsAmazonS3LoginDialog::TVfsAmazonS3LoginDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsAmazonS3LoginDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(400);
    PromptLbl = VfsGuiNewLabel(this, "PromptLbl", 12, 12, 376, 15);
    PromptLbl->SetWordWrap(true);
    AccessKeyIDLbl = VfsGuiNewLabel(this, "AccessKeyIDLbl", 12, 38, 376);
    AccessKeyIDEdit = VfsGuiNewEdit(this, "AccessKeyIDEdit", 12, 56, 376, false);
    AccessKeyIDLbl->SetFocusControl(AccessKeyIDEdit);
    SecretAccessKeyLbl = VfsGuiNewLabel(this, "SecretAccessKeyLbl", 12, 88, 376);
    SecretAccessKeyEdit = VfsGuiNewEdit(this, "SecretAccessKeyEdit", 12, 106, 376, true);
    SecretAccessKeyLbl->SetFocusControl(SecretAccessKeyEdit);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 138);
    SetClientHeight(138 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsS3LoginCaption));
  AccessKeyIDLbl->SetCaption(VtLoadResString(SVfsS3AccessKeyID));
  SecretAccessKeyLbl->SetCaption(VtLoadResString(SVfsS3SecretAccessKey));
}

void TVfsAmazonS3LoginDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Prompt,
                                               const std::string& AccessKeyID, const std::string& SecretAccessKey,
                                               TVfsAmazonS3LoginDoneProc Done)
{
  auto* dialog = new TVfsAmazonS3LoginDialog(AOwner);
  dialog->Autorelease();
  dialog->PromptLbl->TLabel::SetCaption(CloudPromptText(Prompt));
  dialog->AccessKeyIDEdit->SetText(AccessKeyID);
  dialog->SecretAccessKeyEdit->SetText(SecretAccessKey);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string(), std::string());
    std::string secret = dialog->SecretAccessKeyEdit->Text();
    const auto wipe = VtOnScopeExit([&secret] { DvWipeString(secret); });
    dialog->SecretAccessKeyEdit->SetText({});
    VfsGuiCallOnce(Done, OK, dialog->AccessKeyIDEdit->Text(), secret);
  }));
}

void TVfsAmazonS3LoginDialog::DoShow()
{
  TDvDialog::DoShow();
  // The prompt takes exactly its wrapped lines; what is below follows.
  const int wrapped = VfsGuiWrappedHeight(PromptLbl);
  const int grow = wrapped - PromptLbl->Height();
  if (wrapped > 0 && grow != 0) {
    PromptLbl->SetHeight(PromptLbl->Height() + grow);
    for (TControl* c : std::initializer_list<TControl*>{AccessKeyIDLbl, AccessKeyIDEdit, SecretAccessKeyLbl,
                                                        SecretAccessKeyEdit, BtnPanel})
      c->SetTop(c->Top() + grow);
    SetClientHeight(ClientHeight() + grow);
  }
  (AccessKeyIDEdit->Text().empty() ? AccessKeyIDEdit : SecretAccessKeyEdit)->SetFocus();
}
