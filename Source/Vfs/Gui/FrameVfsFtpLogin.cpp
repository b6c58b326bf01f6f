#include "FrameVfsFtpProfile.h"

#include "DlgVfsKeyGen.h"
#include "DlgVfsPrompts.h"
#include "DvFileDlgs.h"
#include "DvForms.h"
#include "FrameProfileBrowseRemote.h"
#include "FrameVfsFtpControls.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiTreeView.h"
#include "VfsFtpResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VtHTTPSClient.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

constinit const TProfileFrameClassRec TVfsFtpProfileLoginFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileLoginFrame>("TVfsFtpProfileLoginFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileUnnamedFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileUnnamedFrame>("TVfsFtpProfileUnnamedFrame");

namespace {

inline constexpr TVtResourceString SProtocol{"vfsgui.sftpprotocol", "&Protocol:"};
inline constexpr TVtResourceString SHost{"vfsgui.sftphost", "&Host:"};
inline constexpr TVtResourceString SPort{"vfsgui.sftpport", "P&ort:"};
inline constexpr TVtResourceString SUsername{"vfsgui.sftpusername", "&Username:"};
inline constexpr TVtResourceString SPassword{"vfsgui.sftppassword", "Pass&word:"};
inline constexpr TVtResourceString SSavePassword{"vfsgui.sftpsavepassword", "Sa&ve password"};
inline constexpr TVtResourceString SSSHKeyFile{"vfsgui.sftpsshkeyfile", "&SSH private key file:"};
inline constexpr TVtResourceString SCreateKeys{"vfsgui.sftpcreatekeys", "Create &Keys"};
inline constexpr TVtResourceString SSSLCertFile{"vfsgui.sftpsslcertfile", "&SSL client cert file:"};
inline constexpr TVtResourceString SCreateCert{"vfsgui.sftpcreatecert", "Create &Certificate"};
inline constexpr TVtResourceString SDescription{"vfsgui.sftpdescription", "D&escription:"};
inline constexpr TVtResourceString SBrowse{"vfsgui.sftpbrowse", "Connect && &Browse"};

std::intptr_t ItemValue(const TUiComboBox& Edit, int Index)
{
  return reinterpret_cast<std::intptr_t>(Edit.Items().Objects(Index));
}

int ItemOfValue(const TUiComboBox& Edit, std::intptr_t Value)
{
  for (int i = 0; i < Edit.Items().Count(); ++i)
    if (ItemValue(Edit, i) == Value) return i;
  return -1;
}

TUiActivePanel* NewPage(TUiActivePanelView* View, TComponent* Owner, const char* Name)
{
  auto* page = new TUiActivePanel(Owner);
  page->SetName(Name);
  page->SetParent(View);
  page->SetBevelOuter(bvNone);
  return page;
}

}  // namespace

TVfsFtpProfileLoginFrame::TVfsFtpProfileLoginFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SFtpLoginCaption));
  SetHelpKeyword("ProfileFtpLogin");
  SetBounds(0, 0, 320, 330);
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileLoginFrame::SomethingChangedClick>(this);

  SpecPanel = VfsFtpPanel(this, this, "SpecPanel", alTop, 132);
  ProtocolLbl = VfsFtpLabel(SpecPanel, this, "ProtocolLbl", 8, 8, 150, SProtocol);
  ProtocolEdit = VfsFtpPlace<TUiComboBox>(SpecPanel, this, "ProtocolEdit", 8, 26, 150, 24);
  ProtocolEdit->SetStyle(csDropDownList);
  ProtocolEdit->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::ProtocolEditChange>(this);
  ProtocolLbl->SetFocusControl(ProtocolEdit);
  HostLbl = VfsFtpLabel(SpecPanel, this, "HostLbl", 166, 8, 80, SHost);
  HostEdit = VfsFtpPlace<TUiEdit>(SpecPanel, this, "HostEdit", 166, 26, 80, 24);
  HostEdit->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::HostPortEditChange>(this);
  HostEdit->OnExit = VtMethod<&TVfsFtpProfileLoginFrame::HostEditExit>(this);
  HostLbl->SetFocusControl(HostEdit);
  PortLbl = VfsFtpLabel(SpecPanel, this, "PortLbl", 254, 8, 58, SPort);
  PortEdit = VfsFtpPlace<TUiNumEdit>(SpecPanel, this, "PortEdit", 254, 26, 58, 24);
  PortEdit->SetMaxIntValue(65535);
  PortEdit->SetMaxLength(5);
  PortEdit->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::HostPortEditChange>(this);
  PortLbl->SetFocusControl(PortEdit);
  UsernameLbl = VfsFtpLabel(SpecPanel, this, "UsernameLbl", 8, 58, 148, SUsername);
  UsernameEdit = VfsFtpPlace<TUiEdit>(SpecPanel, this, "UsernameEdit", 8, 76, 148, 24);
  UsernameEdit->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::UsernameEditChange>(this);
  UsernameLbl->SetFocusControl(UsernameEdit);
  PasswordLbl = VfsFtpLabel(SpecPanel, this, "PasswordLbl", 164, 58, 148, SPassword);
  PasswordEdit = VfsFtpPlace<TUiEdit>(SpecPanel, this, "PasswordEdit", 164, 76, 148, 24);
  PasswordEdit->SetEchoMode(emPassword);
  PasswordEdit->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::PasswordEditChange>(this);
  PasswordLbl->SetFocusControl(PasswordEdit);
  SavePasswordEdit = VfsFtpCheckBox(SpecPanel, this, "SavePasswordEdit", 164, 106, 148, SSavePassword, changed);

  AuthPanelView = new TUiActivePanelView(this);
  AuthPanelView->SetName("AuthPanelView");
  AuthPanelView->SetParent(this);
  AuthPanelView->SetBevelOuter(bvNone);
  AuthPanelView->SetAlign(alTop);
  AuthPanelView->SetHeight(56);
  AuthPanelView->SetTop(SpecPanel->Height());
  SSHPanel = NewPage(AuthPanelView, this, "SSHPanel");
  SSHPrivateKeyFileLbl = VfsFtpLabel(SSHPanel, this, "SSHPrivateKeyFileLbl", 8, 4, 200, SSSHKeyFile);
  SSHPrivateKeyFileEdit = VfsFtpPlace<TUiSpecBar>(SSHPanel, this, "SSHPrivateKeyFileEdit", 8, 22, 190, 24);
  SSHPrivateKeyFileEdit->SetOnBrowse(VtMethod<&TVfsFtpProfileLoginFrame::AuthFileEditBrowse>(this));
  SSHPrivateKeyFileEdit->SetOnChange(changed);
  SSHCreateKeysBtn = VfsFtpButton(SSHPanel, this, "SSHCreateKeysBtn", 204, 21, 108, SCreateKeys,
                                  VtMethod<&TVfsFtpProfileLoginFrame::SSHCreateKeysClick>(this));
  SSLPanel = NewPage(AuthPanelView, this, "SSLPanel");
  SSLClientCertFileLbl = VfsFtpLabel(SSLPanel, this, "SSLClientCertFileLbl", 8, 4, 200, SSSLCertFile);
  SSLClientCertFileEdit = VfsFtpPlace<TUiSpecBar>(SSLPanel, this, "SSLClientCertFileEdit", 8, 22, 170, 24);
  SSLClientCertFileEdit->SetOnBrowse(VtMethod<&TVfsFtpProfileLoginFrame::AuthFileEditBrowse>(this));
  SSLClientCertFileEdit->SetOnChange(changed);
  SSLCreateCertBtn = VfsFtpButton(SSLPanel, this, "SSLCreateCertBtn", 184, 21, 128, SCreateCert,
                                  VtMethod<&TVfsFtpProfileLoginFrame::SSLCreateCertClick>(this));

  PanelView = new TUiActivePanelView(this);
  PanelView->SetName("PanelView");
  PanelView->SetParent(this);
  PanelView->SetBevelOuter(bvNone);
  PanelView->SetTop(SpecPanel->Height() + AuthPanelView->Height());
  PanelView->SetAlign(alClient);
  DescriptionPanel = NewPage(PanelView, this, "DescriptionPanel");
  DescriptionLbl = VfsFtpLabel(DescriptionPanel, this, "DescriptionLbl", 8, 4, 200, SDescription);
  DescriptionEdit = VfsFtpPlace<TUiMemo>(DescriptionPanel, this, "DescriptionEdit", 8, 22, 304, 100);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = changed;
  DescriptionLbl->SetFocusControl(DescriptionEdit);
  BrowsePanel = NewPage(PanelView, this, "BrowsePanel");
  BrowseBtn = VfsFtpButton(BrowsePanel, this, "BrowseBtn", 8, 4, 140, SBrowse,
                           VtMethod<&TVfsFtpProfileLoginFrame::BrowseClick>(this));
  BrowseFrame = new TProfileBrowseRemoteFrame(this);
  BrowseFrame->SetName("BrowseFrame");
  BrowseFrame->SetParent(BrowsePanel);
  BrowseFrame->SetBounds(8, 36, 304, 100);

  // Creation: the three protocols, the saved-password ban, the shown panels.
  {
    TStrings& items = ProtocolEdit->Items();
    items.BeginUpdate();
    const auto end = VtOnScopeExit([&items] { items.EndUpdate(); });
    items.Clear();
    items.AddObject("FTP", reinterpret_cast<void*>(static_cast<std::intptr_t>(fpFTP)));
    items.AddObject(VtLoadResString(SFtpProtocolFtps), reinterpret_cast<void*>(static_cast<std::intptr_t>(fpExplicitSSL)));
    items.AddObject("SFTP (SSH2)", reinterpret_cast<void*>(static_cast<std::intptr_t>(fpSFTP)));
  }
  ProtocolEdit->SetEnabled(true);
  ProtocolEdit->SetItemIndex(0);
  VfsGuiRemoveSavePasswordEditIfDisabled(SavePasswordEdit);
  // The box, or the notice that took its place (the panel's last child).
  FSaveSlot = SavePasswordEdit ? static_cast<TControl*>(SavePasswordEdit) : SpecPanel->Controls(SpecPanel->ControlCount() - 1);
  UpdateAuth();
  DescriptionPanel->SetVisible(true);
}

TVfsFtpProfileUnnamedFrame::TVfsFtpProfileUnnamedFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // The page of a typed location: no description, the remote folders instead.
  UpdateAuth();
  PortEdit->SetIntValue(FtpPortDefault[GetProtocol()]);
  EnableControls();
  BrowseFrame->TreeView->SetEnabled(false);
  BrowseFrame->UseSchemeSpec = true;
  BrowsePanel->SetVisible(true);
  BrowseFrame->OnChange = VtMethod<&TVfsFtpProfileLoginFrame::SomethingChangedClick>(this);
}

TSettingsFrameClassDynArray TVfsFtpProfileLoginFrame::OtherFrameClasses()
{
  static const TSettingsFrameClassDynArray classes{FtpProfileServerFrameClass, FtpProfileConnectionFrameClass,
                                                   FtpProfileProxyFrameClass, FtpProfileListingFrameClass,
                                                   FtpProfileTransferFrameClass};
  return classes;
}

TProfileFrameClass TVfsFtpProfileLoginFrame::UnnamedFrameClass() { return &TVfsFtpProfileUnnamedFrame::ClassRec; }

bool TVfsFtpProfileLoginFrame::IsQuickConnect() const
{
  return ClassType()->InheritsFrom(&TVfsFtpProfileUnnamedFrame::ClassRec);
}

TFtpProtocol TVfsFtpProfileLoginFrame::GetProtocol() const
{
  const int index = ProtocolEdit->ItemIndex();
  return index < 0 ? fpFTP : static_cast<TFtpProtocol>(ItemValue(*ProtocolEdit, index));
}

void TVfsFtpProfileLoginFrame::SelectProtocol(TFtpProtocol Protocol)
{
  ProtocolEdit->SetItemIndex(std::max(0, ItemOfValue(*ProtocolEdit, Protocol)));
}

std::string TVfsFtpProfileLoginFrame::GetUsername() const
{
  const std::string name = UsernameEdit->Text();
  return GetProtocol() == fpSFTP ? name : FtpUserName(name);
}

void TVfsFtpProfileLoginFrame::Init()
{
  auto* profile = dynamic_cast<TFtpProfile*>(Profile());
  if (!profile) return;
  FLoading = true;
  const auto done = VtOnScopeExit([this] { FLoading = false; });
  const TFtpLoginSettings& login = profile->Login();
  SelectProtocol(login.Protocol());
  HostEdit->SetText(login.Host());
  PortEdit->SetIntValue(login.Port());
  UsernameEdit->SetText(login.Username());
  PasswordEdit->SetText(login.GetPassword());
  FPasswordModified = false;
  if (SavePasswordEdit) SavePasswordEdit->SetChecked2(login.SavePassword());
  SSHPrivateKeyFileEdit->SetText(login.SSHPrivateKeyFile());
  SSLClientCertFileEdit->SetText(login.SSLClientCertFile());
  DescriptionEdit->SetText(profile->Description().Text());
  DescriptionEdit->SetSelStart(0);
  DescriptionEdit->SetSelLength(0);
  UpdateAuth();
}

void TVfsFtpProfileLoginFrame::Apply()
{
  auto* profile = dynamic_cast<TFtpProfile*>(Profile());
  if (!profile) return;
  TFtpLoginSettings& login = profile->Login();
  login.SetProtocol(GetProtocol());
  login.SetHost(VtStripIPv6Brackets(HostEdit->Text()));
  login.SetPort(PortEdit->IntValue());
  login.SetUsername(GetUsername());
  login.SetPassword(PasswordEdit->Text());
  login.SetSavePassword(SavePasswordEdit && SavePasswordEdit->Checked());
  login.SetSSHPrivateKeyFile(SSHPrivateKeyFileEdit->Text());
  login.SetSSLClientCertFile(SSLClientCertFileEdit->Text());
  profile->Description().SetText(DescriptionEdit->Text());
}

void TVfsFtpProfileLoginFrame::EnableControls()
{
  TProfileFrame::EnableControls();
  const TFtpProtocol protocol = GetProtocol();
  for (TControl* c : {static_cast<TControl*>(SSHPrivateKeyFileLbl), static_cast<TControl*>(SSHPrivateKeyFileEdit),
                      static_cast<TControl*>(SSHCreateKeysBtn)})
    c->SetEnabled(protocol == fpSFTP);
  for (TControl* c : {static_cast<TControl*>(SSLClientCertFileLbl), static_cast<TControl*>(SSLClientCertFileEdit),
                      static_cast<TControl*>(SSLCreateCertBtn)})
    c->SetEnabled(protocol == fpExplicitSSL);
  BrowseBtn->SetEnabled(!HostEdit->Text().empty());
}

void TVfsFtpProfileLoginFrame::UpdateUser()
{
  const TFtpProtocol protocol = GetProtocol();
  UsernameEdit->SetEmptyText(FtpValidUserName(protocol, ""));
  const bool anonymous = GetUsername().empty() && protocol != fpSFTP;
  PasswordEdit->SetEmptyText(anonymous && FtpDefaultProfile ? FtpDefaultProfile->Global().EmailAddress()
                                                            : std::string());
}

void TVfsFtpProfileLoginFrame::UpdatePassword()
{
  if (FPasswordModified) return;
  std::string password;
  bool save = false;
  if (FtpFindPasswordFromProfile(GetProtocol(), GetUsername(), HostEdit->Text(), PortEdit->IntValue(), password,
                                 save)) {
    PasswordEdit->SetText(password);
    if (SavePasswordEdit) SavePasswordEdit->SetChecked2(save);
  } else {
    PasswordEdit->SetText("");
    if (SavePasswordEdit)
      SavePasswordEdit->SetChecked2(!(FtpDefaultProfile && FtpDefaultProfile->Global().DontSavePasswords()));
  }
  DvWipeString(password);
}

void TVfsFtpProfileLoginFrame::UpdateAuth()
{
  UpdateUser();
  const TFtpProtocol protocol = GetProtocol();
  AuthPanelView->SetVisible(protocol != fpFTP && !IsQuickConnect());
  if (protocol == fpSFTP) SSHPanel->SetVisible(true);
  else if (protocol == fpExplicitSSL) SSLPanel->SetVisible(true);
  // The description or browse panel stays below the login fields.
  PanelView->SetTop(AuthPanelView->Top() + AuthPanelView->Height());
  Resize();
}

void TVfsFtpProfileLoginFrame::ProtocolEditChange(void* Sender)
{
  PortEdit->SetIntValue(FtpPortDefault[GetProtocol()]);
  UpdateAuth();
  UpdatePassword();
  SomethingChangedClick(Sender);
}

void TVfsFtpProfileLoginFrame::HostPortEditChange(void* Sender)
{
  UpdatePassword();
  SomethingChangedClick(Sender);
}

void TVfsFtpProfileLoginFrame::UsernameEditChange(void* Sender)
{
  UpdateUser();
  UpdatePassword();
  SomethingChangedClick(Sender);
}

void TVfsFtpProfileLoginFrame::PasswordEditChange(void* Sender)
{
  if (!FLoading) FPasswordModified = true;
  SomethingChangedClick(Sender);
}

void TVfsFtpProfileLoginFrame::SomethingChangedClick(void* Sender)
{
  if (BrowsePanel->Visible()) {
    if (Sender != BrowseFrame) {
      BrowseFrame->SetSpec("");
      BrowseFrame->TreeView->SetEnabled(false);
    }
    SpecChanged();
  }
  SomethingChanged();
}

void TVfsFtpProfileLoginFrame::HostEditExit(void* /*Sender*/)
{
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = 0;
  std::string host, user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!FtpParseUrl(HostEdit->Text(), &protocol, &port, &host, &user, &password)) return;
  const bool changed = protocol != GetProtocol() || host != HostEdit->Text() || port != PortEdit->IntValue() ||
                       user != UsernameEdit->Text() || password != PasswordEdit->Text();
  if (protocol != GetProtocol()) {
    SelectProtocol(protocol);
    UpdateAuth();
  }
  HostEdit->SetText(host);
  PortEdit->SetIntValue(port);
  UsernameEdit->SetText(user);
  UpdateUser();
  PasswordEdit->SetText(password);
  // A password typed into the address is the user's: later changes keep it.
  if (!password.empty()) FPasswordModified = true;
  if (changed) SomethingChangedClick(HostEdit);
}

void TVfsFtpProfileLoginFrame::BrowseClick(void* /*Sender*/)
{
  BrowseFrame->TreeView->SetEnabled(true);
  BrowseFrame->SetSpec("");
  CopyPasswordToProfile();
  BrowseFrame->SetSpec(GetSpec());
}

std::string TVfsFtpProfileLoginFrame::GetSpec()
{
  if (BrowseFrame && !BrowseFrame->Spec().empty()) return BrowseFrame->Spec();
  if (HostEdit->Text().empty()) return {};
  return FtpEncodeUrl(GetProtocol(), GetUsername(), {}, VtStripIPv6Brackets(HostEdit->Text()), PortEdit->IntValue(),
                      {});
}

void TVfsFtpProfileLoginFrame::SetSpec(const std::string& ASpec)
{
  TProfileFrame::SetSpec(ASpec);
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = FtpPortDefault[fpFTP];
  std::string host, user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  const bool valid = FtpParseUrl(ASpec, &protocol, &port, &host, &user, &password);
  SelectProtocol(protocol);
  HostEdit->SetText(host);
  PortEdit->SetIntValue(port);
  UsernameEdit->SetText(user);
  PasswordEdit->SetText(password);
  FPasswordModified = !password.empty();
  if (SavePasswordEdit) SavePasswordEdit->SetChecked2(false);
  BrowseFrame->TreeView->SetEnabled(true);
  // The frame never sees the password.
  BrowseFrame->SetSpec(valid ? VtURLWithoutPassword(ASpec) : std::string());
  BrowseFrame->TreeView->SetEnabled(valid && !ASpec.empty());
  UpdateAuth();
  UpdatePassword();
  EnableControls();
}

bool TVfsFtpProfileLoginFrame::CloseQuery()
{
  if (IsQuickConnect()) {
    TCustomForm* form = BrowseFrame->GetForm();
    if (form && form->ModalResult() == mrOK) CopyPasswordToProfile();
  }
  return BrowseFrame->CloseQuery();
}

void TVfsFtpProfileLoginFrame::FreeEx(TNotifyEvent Done) { BrowseFrame->FreeEx(Done); }

void TVfsFtpProfileLoginFrame::CopyPasswordToProfile()
{
  std::string spec = GetSpec();
  if (spec.empty()) return;
  const IVfsEntryExRef root = VfsManager()->GetRootEntry(spec);
  auto* resource = root ? dynamic_cast<TVfsFtpResource*>(root->Resource()) : nullptr;
  if (!resource) return;
  std::string password = PasswordEdit->Text();
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  resource->SetLoginPassword(password);
  if (SavePasswordEdit && SavePasswordEdit->Checked()) {
    TFtpProfile& profile = resource->FtpProfile();
    profile.Login().SetPassword(password);
    profile.Login().SetSavePassword(true);
    profile.Save();
  }
}

void TVfsFtpProfileLoginFrame::SSHCreateKeysClick(void* /*Sender*/)
{
  std::string user = UsernameEdit->Text();
  if (user.empty()) user = VtGetUsername();
  std::string host = HostEdit->Text();
  if (host.empty()) {
    host = VtGetHostname();
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  TUiSpecBar* const bar = SSHPrivateKeyFileEdit;
  TVfsGenerateSSHKeysDialog::ShowModalAsyncEx(this, user + "@" + host, [bar](bool OK, const std::string& File) {
    if (OK) bar->ChangeText(File);
  });
}

void TVfsFtpProfileLoginFrame::SSLCreateCertClick(void* /*Sender*/)
{
  TUiSpecBar* const bar = SSLClientCertFileEdit;
  TVfsGenerateSSLCertDialog::ShowModalAsyncEx(this, [bar](bool OK, const std::string& File) {
    if (OK) bar->ChangeText(File);
  });
}

void TVfsFtpProfileLoginFrame::AuthFileEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind /*AKind*/,
                                                  const TVtBrowseModalDoneProc& AOnModalDone)
{
  VfsFtpBrowseAuthFile(this, ASpec, Sender == SSLClientCertFileEdit,
                       SFtpCertFilesDesc, AOnModalDone);
}

void TVfsFtpProfileLoginFrame::Resize()
{
  TSettingsFrameOf::Resize();
  if (!BrowseFrame || !FSaveSlot) return;
  const int margin = ScaleValue(this, 8);
  ProtocolEdit->DetectWidth(ScaleValue(this, 220));
  const int width = SpecPanel->ClientWidth();
  // Protocol column sized to its widest item, the port column at the right.
  PortEdit->SetLeft(width - margin - PortEdit->Width());
  PortLbl->SetLeft(PortEdit->Left());
  HostEdit->SetLeft(ProtocolEdit->Left() + ProtocolEdit->Width() + margin);
  HostLbl->SetLeft(HostEdit->Left());
  HostEdit->SetWidth(std::max(margin, PortEdit->Left() - margin - HostEdit->Left()));
  HostLbl->SetWidth(HostEdit->Width());
  const int half = width / 2 + ScaleValue(this, 4);
  UsernameEdit->SetWidth(std::max(margin, half - ScaleValue(this, 4) - UsernameEdit->Left()));
  UsernameLbl->SetWidth(UsernameEdit->Width());
  PasswordEdit->SetLeft(half);
  PasswordLbl->SetLeft(half);
  PasswordEdit->SetWidth(std::max(margin, width - margin - half));
  PasswordLbl->SetWidth(PasswordEdit->Width());
  FSaveSlot->SetLeft(half);
  for (auto [bar, button] : {std::pair{SSHPrivateKeyFileEdit, SSHCreateKeysBtn},
                             std::pair{SSLClientCertFileEdit, SSLCreateCertBtn}}) {
    button->SetLeft(AuthPanelView->ClientWidth() - margin - button->Width());
    bar->SetWidth(std::max(margin, button->Left() - margin - bar->Left()));
  }
  const int right = PanelView->ClientWidth() - margin;
  const int bottom = PanelView->ClientHeight() - margin;
  DescriptionEdit->SetBounds(DescriptionEdit->Left(), DescriptionEdit->Top(),
                             std::max(margin, right - DescriptionEdit->Left()),
                             std::max(margin, bottom - DescriptionEdit->Top()));
  BrowseFrame->SetBounds(BrowseFrame->Left(), BrowseFrame->Top(), std::max(margin, right - BrowseFrame->Left()),
                         std::max(margin, bottom - BrowseFrame->Top()));
}
