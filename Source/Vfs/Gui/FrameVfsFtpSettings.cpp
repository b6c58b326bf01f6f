/*
 * Builds the option pages of the profile dialog for FTP, FTP over TLS and SFTP connections, and
 * moves values between their controls and the settings groups of a profile. A shared base page
 * decides whether the profile's own group or the default profile's group is shown, then hands it
 * to the page's InitSettings; Apply takes the way back through ApplySettings. The protocol chosen
 * on the login page decides which controls are visible, and EnableControls greys out those that
 * other choices rule out. The global page stands apart, with its own loading, storing and layout.
 * Registration has to run before the global page is first asked for its companion pages, because
 * that list is built once and kept.
 */
#include "FrameVfsFtpProfile.h"

#include "DlgVfsKeyGen.h"
#include "FrameVfsFtpControls.h"
#include "FrameVfsSvnProfile.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiTimeZoneEdit.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

// These records are constant-initialized, so their addresses are valid before any dynamic
// initialization runs. The address is what identifies a page: registration hands it out, and
// Activate uses the login page's record to find that page in the list.
constinit const TProfileFrameClassRec TVfsFtpProfileFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileFrame>("TVfsFtpProfileFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileConnectionFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileConnectionFrame>("TVfsFtpProfileConnectionFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileListingFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileListingFrame>("TVfsFtpProfileListingFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileProxyFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileProxyFrame>("TVfsFtpProfileProxyFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileServerFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileServerFrame>("TVfsFtpProfileServerFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileTransferFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileTransferFrame>("TVfsFtpProfileTransferFrame");
constinit const TProfileFrameClassRec TVfsFtpProfileGlobalFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsFtpProfileGlobalFrame>("TVfsFtpProfileGlobalFrame");

namespace {

// Each entry pairs a resource key with its English text. The ampersand marks the access key, so
// letters should stay distinct among the controls that are visible together on one page.
inline constexpr TVtResourceString SUseDefaults{"vfsgui.sftpusedefaults", "Use &default"};
inline constexpr TVtResourceString SServerCaption{"vfsgui.sftpservercaption", "Server"};
inline constexpr TVtResourceString SConnectionCaption{"vfsgui.sftpconnectioncaption", "Connection"};
inline constexpr TVtResourceString SProxyCaption{"vfsgui.sftpproxycaption", "Proxy"};
inline constexpr TVtResourceString SListingCaption{"vfsgui.sftplistingcaption", "Listings"};
inline constexpr TVtResourceString STransferCaption{"vfsgui.sftptransfercaption", "Transfer"};
inline constexpr TVtResourceString SGlobalCaption{"vfsgui.sftpglobalcaption", "Global"};
// Connection
inline constexpr TVtResourceString SMaxConnections{"vfsgui.sftpmaxconnections", "&Simultaneous connections:"};
inline constexpr TVtResourceString SReadTimeout{"vfsgui.sftpreadtimeout", "&Read timeout (seconds):"};
inline constexpr TVtResourceString SPassive{"vfsgui.sftppassive", "&Passive transfers (PASV)"};
inline constexpr TVtResourceString SDataPortLimited{"vfsgui.sftpdataportlimited",
                                                    "&Limit ports used for active transfers (PORT):"};
inline constexpr TVtResourceString SDataPortMin{"vfsgui.sftpdataportmin", "&Min:"};
inline constexpr TVtResourceString SDataPortMax{"vfsgui.sftpdataportmax", "Ma&x:"};
inline constexpr TVtResourceString SUseHOST{"vfsgui.sftpusehost", "Use &HOST before login"};
inline constexpr TVtResourceString SClearControl{"vfsgui.sftpclearcontrol", "Clear &control channel (SSL only)"};
inline constexpr TVtResourceString SClearData{"vfsgui.sftpcleardata", "Clear da&ta channel (SSL only)"};
inline constexpr TVtResourceString STLSLimited{"vfsgui.sftptlslimited", "Limit TLS/SSL &versions:"};
inline constexpr TVtResourceString STLSMin{"vfsgui.sftptlsmin", "M&in:"};
inline constexpr TVtResourceString STLSMax{"vfsgui.sftptlsmax", "Max:"};
// Listings
inline constexpr TVtResourceString SLinkResolution{"vfsgui.sftplinkresolution", "Link resolution:"};
inline constexpr TVtResourceString SFast{"vfsgui.sftpfast", "&Fast"};
inline constexpr TVtResourceString SSimple{"vfsgui.sftpsimple", "&Simple"};
inline constexpr TVtResourceString SListOptions{"vfsgui.sftplistoptions", "LIST options:"};
inline constexpr TVtResourceString SUseMLSD{"vfsgui.sftpusemlsd", "Use &MLSD command"};
inline constexpr TVtResourceString SShowHidden{"vfsgui.sftpshowhidden", "Show &hidden [-a]"};
inline constexpr TVtResourceString SForceLong{"vfsgui.sftpforcelong", "F&orce long format [-l]"};
inline constexpr TVtResourceString SCompleteTimestamps{"vfsgui.sftpcompletetimestamps", "Complete &timestamps [-T]"};
inline constexpr TVtResourceString SResolveLinks{"vfsgui.sftpresolvelinks", "Resolve &links [-L]"};
inline constexpr TVtResourceString SRecursive{"vfsgui.sftprecursive", "&Recursive [-R]"};
inline constexpr TVtResourceString SHideVMS{"vfsgui.sftphidevms", "Hide &VMS versions"};
inline constexpr TVtResourceString SFetchIncomplete{"vfsgui.sftpfetchincomplete", "F&etch incomplete timestamps"};
// Proxy
inline constexpr TVtResourceString SUseProxy{"vfsgui.sftpuseproxy", "Use &proxy"};
inline constexpr TVtResourceString SProxyType{"vfsgui.sftpproxytype", "Proxy &type:"};
inline constexpr TVtResourceString SProxyHost{"vfsgui.sftpproxyhost", "&Host:"};
inline constexpr TVtResourceString SProxyPort{"vfsgui.sftpproxyport", "P&ort:"};
inline constexpr TVtResourceString SProxyUsername{"vfsgui.sftpproxyusername", "&Username:"};
inline constexpr TVtResourceString SProxyPassword{"vfsgui.sftpproxypassword", "Pass&word:"};
inline constexpr TVtResourceString SProxyHttp{"vfsgui.sftpproxyhttp", "HTTP Proxy"};
inline constexpr TVtResourceString SProxyNovell{"vfsgui.sftpproxynovell", "Novell Border Proxy"};
inline constexpr TVtResourceString SProxyOpen{"vfsgui.sftpproxyopen", "OPEN host"};
inline constexpr TVtResourceString SProxySite{"vfsgui.sftpproxysite", "SITE host"};
inline constexpr TVtResourceString SProxyTransparent{"vfsgui.sftpproxytransparent", "Transparent"};
inline constexpr TVtResourceString SProxyUserAtHost{"vfsgui.sftpproxyuserathost", "USER user@host"};
inline constexpr TVtResourceString SProxyUserAtHostProxy{"vfsgui.sftpproxyuserathostproxy", "USER user@host proxyID"};
inline constexpr TVtResourceString SProxyUserAtProxyAtHost{"vfsgui.sftpproxyuseratproxyathost",
                                                           "USER user@proxyID@host"};
// Server
inline constexpr TVtResourceString SCaseSensitive{"vfsgui.sftpcasesensitive", "Filenames are &case sensitive"};
inline constexpr TVtResourceString SEncoding{"vfsgui.sftpencoding", "&Encoding:"};
inline constexpr TVtResourceString STimeZone{"vfsgui.sftptimezone", "Time &zone:"};
inline constexpr TVtResourceString SCustomCommands{"vfsgui.sftpcustomcommands", "Custom &login commands:"};
// Transfer
inline constexpr TVtResourceString STransferType{"vfsgui.sftptransfertype", "Transfer type:"};
inline constexpr TVtResourceString SAuto{"vfsgui.sftpauto", "Aut&o"};
inline constexpr TVtResourceString SASCII{"vfsgui.sftpascii", "A&SCII"};
inline constexpr TVtResourceString SBinary{"vfsgui.sftpbinary", "Bi&nary"};
inline constexpr TVtResourceString SPreserveTimes{"vfsgui.sftppreservetimes", "Copy &timestamps on upload"};
inline constexpr TVtResourceString SCopyPermissions{"vfsgui.sftpcopypermissions", "Copy Unix &permissions on upload"};
inline constexpr TVtResourceString SCompress{"vfsgui.sftpcompress", "&Compress transfers (MODE Z)"};
inline constexpr TVtResourceString SDownloadLimit{"vfsgui.sftpdownloadlimit", "Limit do&wnload (Kbps):"};
inline constexpr TVtResourceString SUploadLimit{"vfsgui.sftpuploadlimit", "Limit &upload (Kbps):"};
inline constexpr TVtResourceString SAggressive{"vfsgui.sftpaggressive", "Use a&ggressive uploads to OpenSSH servers"};
// Global
inline constexpr TVtResourceString SEmailAddress{"vfsgui.sftpemailaddress", "&Email address for anonymous logins:"};
inline constexpr TVtResourceString SGlobalSSHKey{"vfsgui.sftpglobalsshkey", "SS&H private key file:"};
inline constexpr TVtResourceString SGlobalSSLCert{"vfsgui.sftpglobalsslcert", "SS&L client certificate:"};
inline constexpr TVtResourceString SGlobalCreateKeys{"vfsgui.sftpglobalcreatekeys", "Create &Keys"};
inline constexpr TVtResourceString SGlobalCreateCert{"vfsgui.sftpglobalcreatecert", "Create &Certificate"};
inline constexpr TVtResourceString SASCIITypes{"vfsgui.sftpasciitypes", "A&SCII types:"};

// Rows below the "Use default" box start here (design pixels).
constexpr int FirstRow = 36;
// Shared left edge of the spin edits. The labels beside them start at 8 and are 190 wide, so they
// end at 198 and leave a gap of 2.
constexpr int SpinLeft = 200;
constexpr int PageWidth = 380;

// The TLS versions a connection may use: the lists' items.
constexpr std::array<TFtpTLSVersion, 2> OfferedTLSVersions{ftpTLS12, ftpTLS13};

// Places a spin edit in the common column and limits it to Min..Max. The handler is attached last,
// so setting the limits here cannot reach it.
TUiSpinEdit* NewSpin(TWinControl* Page, const char* Name, int Top, int Min, int Max, TNotifyEvent OnChange)
{
  auto* spin = VfsFtpPlace<TUiSpinEdit>(Page, Page, Name, SpinLeft, Top, 90, 24);
  spin->SetMin(Min);
  spin->SetMax(Max);
  spin->OnChange = OnChange;
  return spin;
}

// Makes a number field for a TCP port: 65535 is the highest port, and five characters are enough
// to type it. As in NewSpin, the handler comes after the limits.
TUiNumEdit* NewNum(TWinControl* Page, const char* Name, int Left, int Top, TNotifyEvent OnChange)
{
  auto* num = VfsFtpPlace<TUiNumEdit>(Page, Page, Name, Left, Top, 64, 24);
  num->SetMaxIntValue(65535);
  num->SetMaxLength(5);
  num->OnChange = OnChange;
  return num;
}

// Parent is the control the button sits in, while Owner is the page that owns it by name. The
// listing page passes a panel and itself, the transfer page passes itself twice.
TUiRadioButton* NewRadio(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top,
                         const TVtResourceString& Text, TNotifyEvent OnClick)
{
  auto* radio = VfsFtpPlace<TUiRadioButton>(Parent, Owner, Name, Left, Top, 110, 19);
  radio->SetCaption(VtLoadResString(Text));
  radio->OnClick = OnClick;
  return radio;
}

// Casts the general settings object to the group a page works with. Casting to a reference throws
// std::bad_cast on a mismatch, so a page constructed with the wrong settings index fails at its
// first load instead of reading foreign fields.
template <class T>
T& GroupOf(TVtPersistent& Settings)
{
  return dynamic_cast<T&>(Settings);
}
template <class T>
const T& GroupOf(const TVtPersistent& Settings)
{
  return dynamic_cast<const T&>(Settings);
}

void ShowAll(std::initializer_list<TControl*> Controls, bool Visible)
{
  for (TControl* c : Controls) c->SetVisible(Visible);
}

void EnableAll(std::initializer_list<TControl*> Controls, bool Enabled)
{
  for (TControl* c : Controls) c->SetEnabled(Enabled);
}

}  // namespace

// Makes the pages known to the profile dialog. Repeated calls do nothing, so the classes are not
// added to the list twice. Five pages are published through variables and reach the dialog by way
// of TVfsFtpProfileGlobalFrame::OtherFrameClasses; the login and global pages go into the general
// class list directly.
void VfsGuiRegisterProfilePages()
{
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a nested call from the registration below would return at once.
  registered = true;
  FtpProfileServerFrameClass = &TVfsFtpProfileServerFrame::ClassRec;
  FtpProfileConnectionFrameClass = &TVfsFtpProfileConnectionFrame::ClassRec;
  FtpProfileProxyFrameClass = &TVfsFtpProfileProxyFrame::ClassRec;
  FtpProfileListingFrameClass = &TVfsFtpProfileListingFrame::ClassRec;
  FtpProfileTransferFrameClass = &TVfsFtpProfileTransferFrame::ClassRec;
  GetProfileFrameClasses().Add(&TVfsFtpProfileLoginFrame::ClassRec);
  GetProfileFrameClasses().Add(&TVfsFtpProfileGlobalFrame::ClassRec);
  VfsGuiRegisterSvnS3WebDAVProfilePages();
}

// ---------------------------------------------------------------------------
// TVfsFtpProfileFrame

TVfsFtpProfileFrame::TVfsFtpProfileFrame(TComponent* AOwner, std::int32_t ASettingsProp, std::int32_t AUseDefaultsProp)
    : TSettingsFrameOf(AOwner), FSettingsProp(ASettingsProp), FUseDefaultsProp(AUseDefaultsProp)
{
  // The design size. Derived constructors place their controls for this width, and Resize adapts
  // them later.
  SetBounds(0, 0, PageWidth, 330);
  UseDefaultsEdit = VfsFtpCheckBox(this, this, "UseDefaultsEdit", 8, 8, 200, SUseDefaults,
                                   VtMethod<&TVfsFtpProfileFrame::UseDefaultsClick>(this));
}

// Loads the page from the current profile. A TFtpProfile has its own "Use default" flag; any other
// profile is treated as the default profile itself, for which the box makes no sense and is
// hidden. The static_cast is unchecked, so the page may only be used with profiles that are, or
// derive from, TFtpDefaultProfile.
void TVfsFtpProfileFrame::Init()
{
  TProfile* profile = Profile();
  if (!profile) return;
  auto* ftp = dynamic_cast<TFtpProfile*>(profile);
  const bool own = ftp != nullptr;
  UseDefaultsEdit->SetChecked2(own && ftp->Bools(UseDefaultsProp()));
  // With the box ticked the page displays the default profile's values, because those are the ones
  // in effect. Without a default profile the profile's own group is shown, even if the box is
  // ticked.
  if (UseDefaultsEdit->Checked() && FtpDefaultProfile)
    InitSettings(*FtpDefaultProfile->GetSettings(SettingsProp()));
  else
    InitSettings(*static_cast<TFtpDefaultProfile&>(*profile).GetSettings(SettingsProp()));
  // Only a profile with a login of its own has a protocol to go by. For the default profile this
  // step is skipped, so loading hides no protocol-bound controls.
  if (own) InitProtocolEx(ftp->Login().Protocol());
  // Comparing with the present visibility makes the move happen once per change, so running Init
  // again does not shift the rows a second time.
  if (own != UseDefaultsEdit->Visible()) {
    UseDefaultsEdit->SetVisible(own);
    // Closes or reopens the gap of the box. With unscaled pixels and a box 20 high the shift is
    // 28, which moves a first row at 36 up to 8. The box moves along with the rest and returns by
    // the same amount when it is shown again.
    const int shift = ScaleValue(this, 8) + UseDefaultsEdit->Height();
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      c->SetTop(c->Top() + (own ? shift : -shift));
    }
    // The rows have new tops, so the height of the Filled control has to be worked out again.
    Resize();
  }
}

// Stores the page. The flag is written for a TFtpProfile whether it is on or off; the values
// follow only if the box is clear. For the default profile Init leaves the box clear, so its
// values are written on each Apply.
void TVfsFtpProfileFrame::Apply()
{
  TProfile* profile = Profile();
  if (!profile) return;
  if (auto* ftp = dynamic_cast<TFtpProfile*>(profile)) {
    ftp->SetBools(UseDefaultsProp(), UseDefaultsEdit->Checked());
  } else if (FtpDefaultProfile) {
    // Comes before the values are written below, so the edits made on this page are put on top of
    // whatever the refresh leaves.
    FtpDefaultProfile->Refresh();
  }
  // While defaults are in use the profile's own group is left untouched. The controls then hold
  // the default profile's values, and writing them would replace what the profile had stored for
  // itself.
  if (!UseDefaultsEdit->Checked())
    ApplySettings(*static_cast<TFtpDefaultProfile&>(*profile).GetSettings(SettingsProp()));
}

// The protocol may have been changed on the login page without being applied yet, so it is read
// from that page's control and not from the profile. A page outside a list, or a list without a
// login page, keeps the visibility it has.
void TVfsFtpProfileFrame::Activate()
{
  TSettingsFrameOf::Activate();
  if (!List()) return;
  if (auto* login = dynamic_cast<TVfsFtpProfileLoginFrame*>(List()->ItemOf(&TVfsFtpProfileLoginFrame::ClassRec)))
    InitProtocolEx(login->GetProtocol());
}

// Widens the Stretched controls to the right margin and the Filled one to the bottom margin. In
// unscaled pixels, a client width of 380 gives a control at left 8 a width of 380 - 8 - 8 = 364,
// and one at left 100 a width of 272. The lower limits keep a very small page from producing
// negative sizes.
void TVfsFtpProfileFrame::Resize()
{
  TSettingsFrameOf::Resize();
  const int margin = ScaleValue(this, 8);
  for (TControl* c : Stretched) c->SetWidth(std::max(margin, ClientWidth() - margin - c->Left()));
  if (Filled) Filled->SetHeight(std::max(ScaleValue(this, 40), ClientHeight() - margin - Filled->Top()));
}

// Reduces the protocol to three flags of which at most one is set. A protocol that matches none of
// them gives three false flags, and the pages then hide the controls bound to a protocol.
void TVfsFtpProfileFrame::InitProtocolEx(TFtpProtocol Protocol)
{
  InitProtocol(Protocol == fpFTP, Protocol == fpExplicitSSL, Protocol == fpSFTP);
}

// Ticking the box shows the default values at once; clearing it leaves them in the controls as a
// starting point for editing. Ticking and clearing in one session therefore means that Apply
// stores the default values as the profile's own, unless they are edited further.
void TVfsFtpProfileFrame::UseDefaultsClick(void* /*Sender*/)
{
  if (UseDefaultsEdit->Checked() && FtpDefaultProfile) InitSettings(*FtpDefaultProfile->GetSettings(SettingsProp()));
  SomethingChanged();
}

// Switches the whole page by the "Use default" box. Overrides call this first and then only narrow
// the result: they read Enabled() of a control to learn whether this pass left it on.
void TVfsFtpProfileFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  const bool enabled = !UseDefaultsEdit->Checked();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // The box itself must stay usable, or defaults could not be switched off again.
    if (c == UseDefaultsEdit) continue;
    c->SetEnabled(enabled);
    // Controls inside a panel are not among the page's direct children, so a filled panel has its
    // contents switched separately. Other containers are switched only as a whole.
    if (auto* container = dynamic_cast<TWinControl*>(c); container && container->ControlCount() > 0 &&
                                                         dynamic_cast<TUiPanel*>(c))
      UiEnableControls(container, enabled);
  }
}

// ---------------------------------------------------------------------------
// Connection

TVfsFtpProfileConnectionFrame::TVfsFtpProfileConnectionFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner, TFtpDefaultProfile::ipConnection, TFtpDefaultProfile::ipUseConnectionDefaults)
{
  // The rows are laid out from top to bottom with a running top. Labels sit 4 pixels lower than
  // their edits to line up with the text, and SetFocusControl lets a label's access key lead to
  // its edit.
  SetCaption(VtLoadResString(SConnectionCaption));
  SetHelpKeyword("ProfileFtpConnection");
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileConnectionFrame::SomethingChangedClick>(this);
  int top = FirstRow;
  MaxConnectionsLbl = VfsFtpLabel(this, this, "MaxConnectionsLbl", 8, top + 4, 190, SMaxConnections);
  MaxConnectionsEdit = NewSpin(this, "MaxConnectionsEdit", top, 1, 10, changed);
  MaxConnectionsLbl->SetFocusControl(MaxConnectionsEdit);
  top += 30;
  ReadTimeoutLbl = VfsFtpLabel(this, this, "ReadTimeoutLbl", 8, top + 4, 190, SReadTimeout);
  ReadTimeoutEdit = NewSpin(this, "ReadTimeoutEdit", top, 0, 999999999, changed);
  ReadTimeoutLbl->SetFocusControl(ReadTimeoutEdit);
  top += 34;
  PassiveEdit = VfsFtpCheckBox(this, this, "PassiveEdit", 8, top, 364, SPassive, changed);
  top += 24;
  DataPortLimitedEdit = VfsFtpCheckBox(this, this, "DataPortLimitedEdit", 8, top, 364, SDataPortLimited, changed);
  top += 24;
  DataPortMinLbl = VfsFtpLabel(this, this, "DataPortMinLbl", 28, top + 4, 40, SDataPortMin);
  DataPortMinEdit = NewNum(this, "DataPortMinEdit", 72, top, changed);
  DataPortMinLbl->SetFocusControl(DataPortMinEdit);
  DataPortMaxLbl = VfsFtpLabel(this, this, "DataPortMaxLbl", 152, top + 4, 40, SDataPortMax);
  DataPortMaxEdit = NewNum(this, "DataPortMaxEdit", 196, top, changed);
  DataPortMaxLbl->SetFocusControl(DataPortMaxEdit);
  top += 32;
  UseHOSTEdit = VfsFtpCheckBox(this, this, "UseHOSTEdit", 8, top, 364, SUseHOST, changed);
  top += 24;
  ClearControlChannelEdit = VfsFtpCheckBox(this, this, "ClearControlChannelEdit", 8, top, 364, SClearControl, changed);
  top += 24;
  ClearDataChannelEdit = VfsFtpCheckBox(this, this, "ClearDataChannelEdit", 8, top, 364, SClearData, changed);
  top += 24;
  TLSVersionLimitedEdit = VfsFtpCheckBox(this, this, "TLSVersionLimitedEdit", 8, top, 364, STLSLimited, changed);
  top += 24;
  TLSVersionMinLbl = VfsFtpLabel(this, this, "TLSVersionMinLbl", 28, top + 4, 40, STLSMin);
  TLSVersionMinEdit = VfsFtpPlace<TUiComboBox>(this, this, "TLSVersionMinEdit", 72, top, 76, 24);
  TLSVersionMaxLbl = VfsFtpLabel(this, this, "TLSVersionMaxLbl", 152, top + 4, 40, STLSMax);
  TLSVersionMaxEdit = VfsFtpPlace<TUiComboBox>(this, this, "TLSVersionMaxEdit", 196, top, 76, 24);
  // Both lists get the same items in the order of OfferedTLSVersions, lowest first. TLSItemOf
  // returns positions in that array as item indexes, and the change handlers compare indexes as if
  // they were versions, so the order must stay ascending and the lists unsorted.
  for (TUiComboBox* list : {TLSVersionMinEdit, TLSVersionMaxEdit}) {
    list->SetStyle(csDropDownList);
    // The version is kept as a number in the item's object pointer, which is never followed as an
    // address. The text has two cases only: a further entry in OfferedTLSVersions would be
    // labelled "TLS 1.3" until it gets a text of its own here.
    for (const TFtpTLSVersion version : OfferedTLSVersions)
      list->Items().AddObject(version == ftpTLS12 ? "TLS 1.2" : "TLS 1.3",
                              reinterpret_cast<void*>(static_cast<std::intptr_t>(version)));
  }
  // Only the check boxes with their long captions grow with the page. The number fields and lists
  // keep their design width.
  Stretched = {PassiveEdit, DataPortLimitedEdit, UseHOSTEdit, ClearControlChannelEdit, ClearDataChannelEdit,
               TLSVersionLimitedEdit};
  TLSVersionMinLbl->SetFocusControl(TLSVersionMinEdit);
  TLSVersionMaxLbl->SetFocusControl(TLSVersionMaxEdit);
  TLSVersionMinEdit->OnChange = VtMethod<&TVfsFtpProfileConnectionFrame::TLSVersionMinEditChange>(this);
  TLSVersionMaxEdit->OnChange = VtMethod<&TVfsFtpProfileConnectionFrame::TLSVersionMaxEditChange>(this);
}

// Reads the version back from the selected item's object pointer. With no selection the index is
// -1, which is raised to 0 and so gives the first item, ftpTLS12.
TFtpTLSVersion TVfsFtpProfileConnectionFrame::TLSVersionOf(const TUiComboBox& Edit)
{
  const int index = std::max(0, Edit.ItemIndex());
  return static_cast<TFtpTLSVersion>(reinterpret_cast<std::intptr_t>(Edit.Items().Objects(index)));
}

namespace {

// The list item of Version; a version below the lowest offered shows as it.
int TLSItemOf(TFtpTLSVersion Version)
{
  for (std::size_t i = 0; i < OfferedTLSVersions.size(); ++i)
    if (OfferedTLSVersions[i] == Version) return static_cast<int>(i);
  return 0;
}

}  // namespace

void TVfsFtpProfileConnectionFrame::InitSettings(const TVtPersistent& Settings)
{
  const auto& s = GroupOf<TFtpConnectionSettings>(Settings);
  MaxConnectionsEdit->SetPosition(s.MaxConnections());
  ReadTimeoutEdit->SetPosition(s.ReadTimeout());
  PassiveEdit->SetChecked2(s.Passive());
  DataPortLimitedEdit->SetChecked2(s.DataPortLimited());
  DataPortMinEdit->SetIntValue(s.DataPortMin());
  DataPortMaxEdit->SetIntValue(s.DataPortMax());
  UseHOSTEdit->SetChecked2(s.UseHOST());
  ClearControlChannelEdit->SetChecked2(s.ClearControlChannel());
  ClearDataChannelEdit->SetChecked2(s.ClearDataChannel());
  TLSVersionLimitedEdit->SetChecked2(s.TLSVersionLimited());
  // The lists offer only two versions, so the stored ones are remembered beside them. A stored
  // minimum older than TLS 1.2 is displayed as "TLS 1.2", yet stays what it was if the user only
  // changes, say, the read timeout and applies.
  FLoadedMin = s.TLSVersionMin();
  FLoadedMax = s.TLSVersionMax();
  // Each load starts a new comparison point: edits made before it no longer count, since the lists
  // now display what was just read.
  FRangeEdited = false;
  TLSVersionMinEdit->SetItemIndex(TLSItemOf(FLoadedMin));
  // The displayed maximum is never below the displayed minimum. A minimum of TLS 1.3 with a
  // maximum of TLS 1.2 gives max(1, 0) = 1, so both lists show TLS 1.3.
  TLSVersionMaxEdit->SetItemIndex(std::max(TLSItemOf(FLoadedMin), TLSItemOf(FLoadedMax)));
}

// Writes the whole group, including controls that are hidden or disabled at the moment. Switching
// the protocol back and forth therefore does not lose the values of the controls it hides.
void TVfsFtpProfileConnectionFrame::ApplySettings(TVtPersistent& Settings)
{
  auto& s = GroupOf<TFtpConnectionSettings>(Settings);
  s.SetMaxConnections(MaxConnectionsEdit->Position());
  s.SetReadTimeout(ReadTimeoutEdit->Position());
  s.SetPassive(PassiveEdit->Checked());
  s.SetDataPortLimited(DataPortLimitedEdit->Checked());
  s.SetDataPortMin(DataPortMinEdit->IntValue());
  s.SetDataPortMax(DataPortMaxEdit->IntValue());
  s.SetUseHOST(UseHOSTEdit->Checked());
  s.SetClearControlChannel(ClearControlChannelEdit->Checked());
  s.SetClearDataChannel(ClearDataChannelEdit->Checked());
  s.SetTLSVersionLimited(TLSVersionLimitedEdit->Checked());
  // A range the user left alone keeps its stored values.
  s.SetTLSVersionMin(FRangeEdited ? TLSVersionOf(*TLSVersionMinEdit) : FLoadedMin);
  // One flag serves both lists, so a change in either stores both ends as displayed. That keeps
  // the pair consistent, as the handlers align the other end when needed.
  s.SetTLSVersionMax(FRangeEdited ? TLSVersionOf(*TLSVersionMaxEdit) : FLoadedMax);
}

// Passive mode, port range and HOST belong to the FTP command set and are shown with or without
// TLS; the clear channel and TLS version controls need FTP over TLS. Connections and read timeout
// apply to all protocols and are not touched. The hidden rows leave their space empty.
void TVfsFtpProfileConnectionFrame::InitProtocol(bool Ftp, bool Ftps, bool /*Sftp*/)
{
  ShowAll({PassiveEdit, DataPortLimitedEdit, DataPortMinLbl, DataPortMinEdit, DataPortMaxLbl, DataPortMaxEdit,
           UseHOSTEdit},
          Ftp || Ftps);
  ShowAll({ClearControlChannelEdit, ClearDataChannelEdit, TLSVersionLimitedEdit, TLSVersionMinLbl, TLSVersionMinEdit,
           TLSVersionMaxLbl, TLSVersionMaxEdit},
          Ftps);
}

// Narrows the inherited result in steps, from a check box to the controls that depend on it. The
// order matters, because each step reads the Enabled() state set by the one before.
void TVfsFtpProfileConnectionFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  // The port range concerns active transfers only. Ticking "Passive" disables the limit box, and
  // the fields below follow because their test includes that box's enabled state, even if it is
  // still ticked.
  const bool portLimit = PassiveEdit->Enabled() && !PassiveEdit->Checked();
  DataPortLimitedEdit->SetEnabled(portLimit);
  const bool range = DataPortLimitedEdit->Enabled() && DataPortLimitedEdit->Checked();
  EnableAll({DataPortMinLbl, DataPortMinEdit, DataPortMaxLbl, DataPortMaxEdit}, range);
  const bool tls = TLSVersionLimitedEdit->Enabled() && TLSVersionLimitedEdit->Checked();
  EnableAll({TLSVersionMinLbl, TLSVersionMinEdit, TLSVersionMaxLbl, TLSVersionMaxEdit}, tls);
}

// Keeps the minimum from passing the maximum by taking the maximum along. With both lists at TLS
// 1.2, choosing TLS 1.3 here moves the maximum from item 0 to item 1.
void TVfsFtpProfileConnectionFrame::TLSVersionMinEditChange(void* /*Sender*/)
{
  FRangeEdited = true;
  if (TLSVersionMaxEdit->ItemIndex() < TLSVersionMinEdit->ItemIndex())
    TLSVersionMaxEdit->SetItemIndex(TLSVersionMinEdit->ItemIndex());
  SomethingChanged();
}

// The mirror case: the end the user just set wins and the minimum gives way. Lowering the maximum
// to TLS 1.2 with the minimum at TLS 1.3 brings the minimum down to item 0.
void TVfsFtpProfileConnectionFrame::TLSVersionMaxEditChange(void* /*Sender*/)
{
  FRangeEdited = true;
  if (TLSVersionMaxEdit->ItemIndex() < TLSVersionMinEdit->ItemIndex())
    TLSVersionMinEdit->SetItemIndex(TLSVersionMaxEdit->ItemIndex());
  SomethingChanged();
}

// ---------------------------------------------------------------------------
// Listings

TVfsFtpProfileListingFrame::TVfsFtpProfileListingFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner, TFtpDefaultProfile::ipListing, TFtpDefaultProfile::ipUseListingDefaults)
{
  SetCaption(VtLoadResString(SListingCaption));
  SetHelpKeyword("ProfileFtpListing");
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileListingFrame::SomethingChangedClick>(this);
  // The rows are split over three panels so that InitProtocol can hide the middle one as a whole
  // and move the last one up. The panels are placed by hand, not aligned, and the page owns the
  // controls inside them.
  LinkResolutionPanel = VfsFtpPanel(this, this, "LinkResolutionPanel", alNone, 48);
  LinkResolutionPanel->SetBounds(0, FirstRow, PageWidth, 48);
  LinkResolutionLbl = VfsFtpLabel(LinkResolutionPanel, this, "LinkResolutionLbl", 8, 2, 200, SLinkResolution);
  FastEdit = NewRadio(LinkResolutionPanel, this, "FastEdit", 20, 22, SFast, changed);
  SimpleEdit = NewRadio(LinkResolutionPanel, this, "SimpleEdit", 140, 22, SSimple, changed);
  ListOptionsPanel = VfsFtpPanel(this, this, "ListOptionsPanel", alNone, 118);
  // The option panel starts at 36 + 52 = 88 and is 118 high, so the panel after it starts at 206.
  ListOptionsPanel->SetBounds(0, FirstRow + 52, PageWidth, 118);
  ListOptionsLbl = VfsFtpLabel(ListOptionsPanel, this, "ListOptionsLbl", 8, 2, 200, SListOptions);
  UseMLSDEdit = VfsFtpCheckBox(ListOptionsPanel, this, "UseMLSDEdit", 20, 22, 170, SUseMLSD, changed);
  ShowHiddenEdit = VfsFtpCheckBox(ListOptionsPanel, this, "ShowHiddenEdit", 20, 46, 170, SShowHidden, changed);
  ForceLongFormatEdit = VfsFtpCheckBox(ListOptionsPanel, this, "ForceLongFormatEdit", 20, 70, 170, SForceLong, changed);
  CompleteTimestampsEdit =
      VfsFtpCheckBox(ListOptionsPanel, this, "CompleteTimestampsEdit", 196, 22, 180, SCompleteTimestamps, changed);
  ResolveLinksEdit = VfsFtpCheckBox(ListOptionsPanel, this, "ResolveLinksEdit", 196, 46, 180, SResolveLinks, changed);
  RecursiveEdit = VfsFtpCheckBox(ListOptionsPanel, this, "RecursiveEdit", 196, 70, 180, SRecursive, changed);
  MiscPanel = VfsFtpPanel(this, this, "MiscPanel", alNone, 52);
  MiscPanel->SetBounds(0, ListOptionsPanel->Top() + ListOptionsPanel->Height(), PageWidth, 52);
  HideVMSVersionsEdit = VfsFtpCheckBox(MiscPanel, this, "HideVMSVersionsEdit", 8, 2, 364, SHideVMS, changed);
  FetchIncompleteTimestampsEdit =
      VfsFtpCheckBox(MiscPanel, this, "FetchIncompleteTimestampsEdit", 8, 26, 364, SFetchIncomplete, changed);
  Stretched = {LinkResolutionPanel, ListOptionsPanel, MiscPanel};
}

// Maps an option to its check box by using the enum value as index. The boxes must stand in the
// order of TFtpListOption, with floUseMLSD as 0 and floRecursive as 5; the index is not checked,
// so a new option needs a box here before the loops below may include it.
TUiCheckBox* TVfsFtpProfileListingFrame::OptionEdit(TFtpListOption Option) const
{
  const std::array<TUiCheckBox*, 6> boxes{UseMLSDEdit,            ShowHiddenEdit,   ForceLongFormatEdit,
                                          CompleteTimestampsEdit, ResolveLinksEdit, RecursiveEdit};
  return boxes[Option];
}

void TVfsFtpProfileListingFrame::InitSettings(const TVtPersistent& Settings)
{
  const auto& s = GroupOf<TFtpListingSettings>(Settings);
  FastEdit->SetChecked2(s.LinkResolution() == flrFast);
  SimpleEdit->SetChecked2(s.LinkResolution() == flrSimple);
  // Runs over the enum range and not a list of boxes, so loading and storing cover the same
  // options by the same mapping.
  for (int i = floUseMLSD; i <= floRecursive; ++i)
    OptionEdit(static_cast<TFtpListOption>(i))->SetChecked2(s.ListOptions().Contains(static_cast<TFtpListOption>(i)));
  HideVMSVersionsEdit->SetChecked2(s.HideVMSVersions());
  FetchIncompleteTimestampsEdit->SetChecked2(s.FetchIncompleteTimestamps());
}

void TVfsFtpProfileListingFrame::ApplySettings(TVtPersistent& Settings)
{
  auto& s = GroupOf<TFtpListingSettings>(Settings);
  // Anything but a ticked "Simple" is stored as flrFast, including the case where neither button
  // is set.
  s.SetLinkResolution(SimpleEdit->Checked() ? flrSimple : flrFast);
  // Built from an empty set, so a cleared box removes its option from the stored set.
  TFtpListOptions options;
  for (int i = floUseMLSD; i <= floRecursive; ++i)
    if (OptionEdit(static_cast<TFtpListOption>(i))->Checked()) options.Include(static_cast<TFtpListOption>(i));
  s.SetListOptions(options);
  s.SetHideVMSVersions(HideVMSVersionsEdit->Checked());
  s.SetFetchIncompleteTimestamps(FetchIncompleteTimestampsEdit->Checked());
}

// The LIST options and the timestamp fetching belong to FTP, with or without TLS. For SFTP only
// the link resolution and the VMS versions box remain.
void TVfsFtpProfileListingFrame::InitProtocol(bool Ftp, bool Ftps, bool /*Sftp*/)
{
  ListOptionsPanel->SetVisible(Ftp || Ftps);
  FetchIncompleteTimestampsEdit->SetVisible(Ftp || Ftps);
  // Closes the gap of the hidden panel: at the design position the last panel goes to 88 instead
  // of 206. The option panel's current top is used, so the result also holds after Init has moved
  // the rows. Its visibility must be set first, as it is read here.
  MiscPanel->SetTop(ListOptionsPanel->Top() + (ListOptionsPanel->Visible() ? ListOptionsPanel->Height() : 0));
}

// ---------------------------------------------------------------------------
// Proxy

namespace {

// One entry of the proxy type list. Exactly one of Text and Fixed is set; Port is the number
// offered when the user picks the type.
struct TProxyItem {
  const TVtResourceString* Text;  // nullptr: the SOCKS names, not translated
  const char* Fixed;
  TFtpProxyType Type;
  std::int32_t Port;
};
// The order here is only the order of display: settings store the type, not the position, so rows
// can be moved freely. The array size must match the number of rows, since a leftover zeroed
// element would have neither text and could not be turned into a list item.
constexpr std::array<TProxyItem, 11> ProxyItems{{
    {&SProxyHttp, nullptr, fptHttpProxy, 80},
    {&SProxyNovell, nullptr, fptNovellBorderProxy, 21},
    {&SProxyOpen, nullptr, fptOpen, 21},
    {&SProxySite, nullptr, fptSite, 21},
    {nullptr, "SOCKS 4", fptSocks4, 1080},
    {nullptr, "SOCKS 4A", fptSocks4A, 1080},
    {nullptr, "SOCKS 5", fptSocks5, 1080},
    {&SProxyTransparent, nullptr, fptTransparent, 21},
    {&SProxyUserAtHost, nullptr, fptUserAtHost, 21},
    {&SProxyUserAtHostProxy, nullptr, fptUserAtHostProxyUser, 21},
    {&SProxyUserAtProxyAtHost, nullptr, fptUserAtProxyUserAtHost, 21},
}};

}  // namespace

TVfsFtpProfileProxyFrame::TVfsFtpProfileProxyFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner, TFtpDefaultProfile::ipProxy, TFtpDefaultProfile::ipUseProxyDefaults)
{
  SetCaption(VtLoadResString(SProxyCaption));
  SetHelpKeyword("ProfileFtpProxy");
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileProxyFrame::SomethingChangedClick>(this);
  int top = FirstRow;
  EnabledEdit = VfsFtpCheckBox(this, this, "EnabledEdit", 8, top, 364, SUseProxy, changed);
  top += 28;
  ProxyTypeLbl = VfsFtpLabel(this, this, "ProxyTypeLbl", 8, top + 4, 100, SProxyType);
  ProxyTypeEdit = VfsFtpPlace<TUiComboBox>(this, this, "ProxyTypeEdit", 112, top, 200, 24);
  ProxyTypeEdit->SetStyle(csDropDownList);
  {
    TStrings& items = ProxyTypeEdit->Items();
    items.BeginUpdate();
    // EndUpdate runs when the block is left, even if loading a text throws, so the list cannot
    // remain locked in its update state.
    const auto end = VtOnScopeExit([&items] { items.EndUpdate(); });
    for (const TProxyItem& item : ProxyItems)
      items.AddObject(item.Text ? VtLoadResString(*item.Text) : std::string(item.Fixed),
                      reinterpret_cast<void*>(static_cast<std::intptr_t>(item.Type)));
  }
  // Selects the first type before the handler is attached, so the preselection does not run
  // ProxyTypeEditChange.
  ProxyTypeEdit->SetItemIndex(0);
  ProxyTypeEdit->OnChange = VtMethod<&TVfsFtpProfileProxyFrame::ProxyTypeEditChange>(this);
  ProxyTypeLbl->SetFocusControl(ProxyTypeEdit);
  top += 32;
  HostLbl = VfsFtpLabel(this, this, "HostLbl", 8, top + 4, 100, SProxyHost);
  HostEdit = VfsFtpPlace<TUiEdit>(this, this, "HostEdit", 112, top, 260, 24);
  HostEdit->OnChange = changed;
  HostLbl->SetFocusControl(HostEdit);
  top += 32;
  PortLbl = VfsFtpLabel(this, this, "PortLbl", 8, top + 4, 100, SProxyPort);
  PortEdit = NewNum(this, "PortEdit", 112, top, changed);
  PortLbl->SetFocusControl(PortEdit);
  top += 32;
  UsernameLbl = VfsFtpLabel(this, this, "UsernameLbl", 8, top + 4, 100, SProxyUsername);
  UsernameEdit = VfsFtpPlace<TUiEdit>(this, this, "UsernameEdit", 112, top, 260, 24);
  UsernameEdit->OnChange = changed;
  UsernameLbl->SetFocusControl(UsernameEdit);
  top += 32;
  PasswordLbl = VfsFtpLabel(this, this, "PasswordLbl", 8, top + 4, 100, SProxyPassword);
  PasswordEdit = VfsFtpPlace<TUiEdit>(this, this, "PasswordEdit", 112, top, 260, 24);
  // The stored password is loaded into this field, so its characters are masked on screen.
  PasswordEdit->SetEchoMode(emPassword);
  PasswordEdit->OnChange = changed;
  PasswordLbl->SetFocusControl(PasswordEdit);
  Stretched = {EnabledEdit, HostEdit, UsernameEdit, PasswordEdit};
}

// Returns the type kept in the selected item's object pointer. An index of -1 is raised to 0,
// which makes fptHttpProxy the answer when nothing is selected.
TFtpProxyType TVfsFtpProfileProxyFrame::GetProxyType() const
{
  const int index = std::max(0, ProxyTypeEdit->ItemIndex());
  return static_cast<TFtpProxyType>(reinterpret_cast<std::intptr_t>(ProxyTypeEdit->Items().Objects(index)));
}

void TVfsFtpProfileProxyFrame::InitSettings(const TVtPersistent& Settings)
{
  const auto& s = GroupOf<TFtpProxySettings>(Settings);
  EnabledEdit->SetChecked2(s.Enabled());
  // Items are found by their stored type, not by position. If no item matches, the first one stays
  // selected.
  int index = 0;
  for (int i = 0; i < ProxyTypeEdit->Items().Count(); ++i)
    if (reinterpret_cast<std::intptr_t>(ProxyTypeEdit->Items().Objects(i)) == s.ProxyType()) index = i;
  ProxyTypeEdit->SetItemIndex(index);
  HostEdit->SetText(s.Host());
  // Set after the type, so a stored port stands even if it differs from the usual one of that
  // type, such as 8080 for an HTTP proxy instead of 80.
  PortEdit->SetIntValue(s.Port());
  UsernameEdit->SetText(s.Username());
  PasswordEdit->SetText(s.GetPassword());
}

void TVfsFtpProfileProxyFrame::ApplySettings(TVtPersistent& Settings)
{
  auto& s = GroupOf<TFtpProxySettings>(Settings);
  s.SetEnabled(EnabledEdit->Checked());
  s.SetProxyType(GetProxyType());
  s.SetHost(HostEdit->Text());
  s.SetPort(PortEdit->IntValue());
  s.SetUsername(UsernameEdit->Text());
  s.SetPassword(PasswordEdit->Text());
}

// The fields follow the "Use proxy" box, which itself counts only if the inherited pass left it
// enabled.
void TVfsFtpProfileProxyFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  const bool on = EnabledEdit->Enabled() && EnabledEdit->Checked();
  EnableAll({ProxyTypeLbl, ProxyTypeEdit, HostLbl, HostEdit, PortLbl, PortEdit, UsernameLbl, UsernameEdit}, on);
  const TFtpProxyType type = GetProxyType();
  // SOCKS 4 and 4A carry a user name but have no password in their protocol, so the password is
  // disabled for these two types. The text stays in the field and is stored all the same.
  EnableAll({PasswordLbl, PasswordEdit}, on && type != fptSocks4 && type != fptSocks4A);
}

// Picking a type replaces the port by the usual one from ProxyItems, whatever was typed before:
// choosing SOCKS 5 gives 1080, choosing "SITE host" gives 21. A different port has to be entered
// after the type.
void TVfsFtpProfileProxyFrame::ProxyTypeEditChange(void* /*Sender*/)
{
  for (const TProxyItem& item : ProxyItems)
    if (item.Type == GetProxyType()) PortEdit->SetIntValue(item.Port);
  SomethingChanged();
}

// ---------------------------------------------------------------------------
// Server

TVfsFtpProfileServerFrame::TVfsFtpProfileServerFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner, TFtpDefaultProfile::ipServer, TFtpDefaultProfile::ipUseServerDefaults)
{
  SetCaption(VtLoadResString(SServerCaption));
  SetHelpKeyword("ProfileFtpServer");
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileServerFrame::SomethingChangedClick>(this);
  int top = FirstRow;
  CaseSensitiveEdit = VfsFtpCheckBox(this, this, "CaseSensitiveEdit", 8, top, 364, SCaseSensitive, changed);
  top += 28;
  CodePageLbl = VfsFtpLabel(this, this, "CodePageLbl", 8, top + 4, 90, SEncoding);
  CodePageEdit = VfsFtpPlace<TUiCodePageEdit>(this, this, "CodePageEdit", 100, top, 272, 24);
  CodePageEdit->SetAllowUtf16(false);
  CodePageEdit->OnChange = changed;
  CodePageLbl->SetFocusControl(CodePageEdit);
  top += 32;
  TimeZoneLbl = VfsFtpLabel(this, this, "TimeZoneLbl", 8, top + 4, 90, STimeZone);
  TimeZoneEdit = VfsFtpPlace<TUiTimeZoneEdit>(this, this, "TimeZoneEdit", 100, top, 272, 24);
  TimeZoneEdit->OnChange = changed;
  TimeZoneLbl->SetFocusControl(TimeZoneEdit);
  top += 34;
  CustomInitCommandsLbl = VfsFtpLabel(this, this, "CustomInitCommandsLbl", 8, top, 300, SCustomCommands);
  CustomInitCommandsEdit = VfsFtpPlace<TUiMemo>(this, this, "CustomInitCommandsEdit", 8, top + 18, 364, 120);
  CustomInitCommandsEdit->SetScrollBars(ssVertical);
  CustomInitCommandsEdit->OnChange = changed;
  CustomInitCommandsLbl->SetFocusControl(CustomInitCommandsEdit);
  Stretched = {CaseSensitiveEdit, CodePageEdit, TimeZoneEdit, CustomInitCommandsEdit};
  // The command list takes the free height at the bottom. It starts at 148 in the design, so a
  // page 330 high gives it 330 - 8 - 148 = 174 instead of the 120 set above.
  Filled = CustomInitCommandsEdit;
}

void TVfsFtpProfileServerFrame::InitSettings(const TVtPersistent& Settings)
{
  const auto& s = GroupOf<TFtpServerSettings>(Settings);
  CaseSensitiveEdit->SetChecked2(s.CaseSensitive());
  // The change handler is taken off while the stored value is loaded, so this step cannot pass for
  // an edit by the user. It has to be put back right after, or later choices would go unnoticed.
  const TNotifyEvent change = CodePageEdit->OnChange;
  CodePageEdit->OnChange = {};
  CodePageEdit->SetValue(static_cast<TVtCodePage>(s.CodePage()));
  CodePageEdit->OnChange = change;
  TimeZoneEdit->SetValue(s.TimeZone());
  CustomInitCommandsEdit->SetText(s.CustomInitCommands().Text());
}

void TVfsFtpProfileServerFrame::ApplySettings(TVtPersistent& Settings)
{
  auto& s = GroupOf<TFtpServerSettings>(Settings);
  s.SetCaseSensitive(CaseSensitiveEdit->Checked());
  s.SetCodePage(static_cast<std::int64_t>(CodePageEdit->Value()));
  s.SetTimeZone(TimeZoneEdit->GetValue());
  // The command list is set only if its text differs, so applying a page with unchanged commands
  // leaves that object alone.
  if (s.CustomInitCommands().Text() != CustomInitCommandsEdit->Text())
    s.CustomInitCommands().SetText(CustomInitCommandsEdit->Text());
}

// Custom commands are sent as FTP commands and have no counterpart in SFTP. The memo keeps its
// text while hidden, and ApplySettings still stores it.
void TVfsFtpProfileServerFrame::InitProtocol(bool Ftp, bool Ftps, bool /*Sftp*/)
{
  ShowAll({CustomInitCommandsLbl, CustomInitCommandsEdit}, Ftp || Ftps);
}

// ---------------------------------------------------------------------------
// Transfer

TVfsFtpProfileTransferFrame::TVfsFtpProfileTransferFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner, TFtpDefaultProfile::ipTransfer, TFtpDefaultProfile::ipUseTransferDefaults)
{
  SetCaption(VtLoadResString(STransferCaption));
  SetHelpKeyword("ProfileFtpTransfer");
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileTransferFrame::SomethingChangedClick>(this);
  int top = FirstRow;
  // The three radio buttons sit directly on the page and are the only ones there, so they need no
  // panel to form a group. Their widths are cut from the usual 110 so that they fit side by side:
  // 110 to 190, 194 to 274 and 278 to 368.
  TransferTypeLbl = VfsFtpLabel(this, this, "TransferTypeLbl", 8, top + 2, 100, STransferType);
  AutoEdit = NewRadio(this, this, "AutoEdit", 110, top, SAuto, changed);
  AutoEdit->SetWidth(80);
  ASCIIEdit = NewRadio(this, this, "ASCIIEdit", 194, top, SASCII, changed);
  ASCIIEdit->SetWidth(80);
  BinaryEdit = NewRadio(this, this, "BinaryEdit", 278, top, SBinary, changed);
  BinaryEdit->SetWidth(90);
  top += 30;
  PreserveTimestampsOnUploadEdit =
      VfsFtpCheckBox(this, this, "PreserveTimestampsOnUploadEdit", 8, top, 364, SPreserveTimes, changed);
  top += 24;
  CopyUnixPermissionsOnUploadEdit =
      VfsFtpCheckBox(this, this, "CopyUnixPermissionsOnUploadEdit", 8, top, 364, SCopyPermissions, changed);
  top += 24;
  CompressEdit = VfsFtpCheckBox(this, this, "CompressEdit", 8, top, 364, SCompress, changed);
  top += 30;
  DownloadThrottleKbpsLbl = VfsFtpLabel(this, this, "DownloadThrottleKbpsLbl", 8, top + 4, 190, SDownloadLimit);
  DownloadThrottleKbpsEdit = NewSpin(this, "DownloadThrottleKbpsEdit", top, 0, 999999999, changed);
  DownloadThrottleKbpsEdit->SetWidth(110);
  DownloadThrottleKbpsLbl->SetFocusControl(DownloadThrottleKbpsEdit);
  top += 30;
  UploadThrottleKbpsLbl = VfsFtpLabel(this, this, "UploadThrottleKbpsLbl", 8, top + 4, 190, SUploadLimit);
  UploadThrottleKbpsEdit = NewSpin(this, "UploadThrottleKbpsEdit", top, 0, 999999999, changed);
  UploadThrottleKbpsEdit->SetWidth(110);
  UploadThrottleKbpsLbl->SetFocusControl(UploadThrottleKbpsEdit);
  top += 34;
  AggressiveOpenSSHPipeliningEdit =
      VfsFtpCheckBox(this, this, "AggressiveOpenSSHPipeliningEdit", 8, top, 364, SAggressive, changed);
  Stretched = {PreserveTimestampsOnUploadEdit, CopyUnixPermissionsOnUploadEdit, CompressEdit,
               AggressiveOpenSSHPipeliningEdit};
}

void TVfsFtpProfileTransferFrame::InitSettings(const TVtPersistent& Settings)
{
  const auto& s = GroupOf<TFtpTransferSettings>(Settings);
  // Each button is set from its own comparison, so a stored type matching none of the three leaves
  // them all clear; ApplySettings would then store fttAuto.
  AutoEdit->SetChecked2(s.TransferType() == fttAuto);
  ASCIIEdit->SetChecked2(s.TransferType() == fttASCII);
  BinaryEdit->SetChecked2(s.TransferType() == fttBinary);
  PreserveTimestampsOnUploadEdit->SetChecked2(s.PreserveTimestampsOnUpload());
  CopyUnixPermissionsOnUploadEdit->SetChecked2(s.CopyUnixPermissionsOnUpload());
  CompressEdit->SetChecked2(s.Compress());
  DownloadThrottleKbpsEdit->SetPosition(s.DownloadThrottleKbps());
  UploadThrottleKbpsEdit->SetPosition(s.UploadThrottleKbps());
  AggressiveOpenSSHPipeliningEdit->SetChecked2(s.AggressiveOpenSSHPipelining());
}

void TVfsFtpProfileTransferFrame::ApplySettings(TVtPersistent& Settings)
{
  auto& s = GroupOf<TFtpTransferSettings>(Settings);
  // Only ASCII and binary are tested. Automatic is the remaining case and also covers the state
  // with no button selected.
  s.SetTransferType(ASCIIEdit->Checked() ? fttASCII : BinaryEdit->Checked() ? fttBinary : fttAuto);
  s.SetPreserveTimestampsOnUpload(PreserveTimestampsOnUploadEdit->Checked());
  s.SetCopyUnixPermissionsOnUpload(CopyUnixPermissionsOnUploadEdit->Checked());
  s.SetCompress(CompressEdit->Checked());
  s.SetDownloadThrottleKbps(DownloadThrottleKbpsEdit->Position());
  s.SetUploadThrottleKbps(UploadThrottleKbpsEdit->Position());
  s.SetAggressiveOpenSSHPipelining(AggressiveOpenSSHPipeliningEdit->Checked());
}

// The option concerns uploads to OpenSSH servers, so it is shown for SFTP only. It is the last row
// of the page, and hiding it leaves no gap that other rows would have to close.
void TVfsFtpProfileTransferFrame::InitProtocol(bool /*Ftp*/, bool /*Ftps*/, bool Sftp)
{
  AggressiveOpenSSHPipeliningEdit->SetVisible(Sftp);
}

// ---------------------------------------------------------------------------
// Global

TVfsFtpProfileGlobalFrame::TVfsFtpProfileGlobalFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SGlobalCaption));
  SetHelpKeyword("ProfileFtpGlobal");
  SetBounds(0, 0, PageWidth, 330);
  const TNotifyEvent changed = VtMethod<&TVfsFtpProfileGlobalFrame::SomethingChangedClick>(this);
  EmailAddressLbl = VfsFtpLabel(this, this, "EmailAddressLbl", 8, 8, 364, SEmailAddress);
  EmailAddressEdit = VfsFtpPlace<TUiEdit>(this, this, "EmailAddressEdit", 8, 26, 364, 24);
  EmailAddressEdit->OnChange = changed;
  EmailAddressLbl->SetFocusControl(EmailAddressEdit);
  SSHPrivateKeyFileLbl = VfsFtpLabel(this, this, "SSHPrivateKeyFileLbl", 8, 62, 364, SGlobalSSHKey);
  SSHPrivateKeyFileEdit = VfsFtpPlace<TUiSpecBar>(this, this, "SSHPrivateKeyFileEdit", 8, 80, 240, 24);
  // Both file fields share one browse handler, which tells them apart by its Sender.
  SSHPrivateKeyFileEdit->SetOnBrowse(VtMethod<&TVfsFtpProfileGlobalFrame::AuthFileEditBrowse>(this));
  SSHPrivateKeyFileEdit->SetOnChange(changed);
  SSHCreateKeysBtn = VfsFtpButton(this, this, "SSHCreateKeysBtn", 254, 79, 118, SGlobalCreateKeys,
                                  VtMethod<&TVfsFtpProfileGlobalFrame::SSHCreateKeysClick>(this));
  SSLClientCertFileLbl = VfsFtpLabel(this, this, "SSLClientCertFileLbl", 8, 116, 364, SGlobalSSLCert);
  SSLClientCertFileEdit = VfsFtpPlace<TUiSpecBar>(this, this, "SSLClientCertFileEdit", 8, 134, 240, 24);
  SSLClientCertFileEdit->SetOnBrowse(VtMethod<&TVfsFtpProfileGlobalFrame::AuthFileEditBrowse>(this));
  SSLClientCertFileEdit->SetOnChange(changed);
  SSLCreateCertBtn = VfsFtpButton(this, this, "SSLCreateCertBtn", 254, 133, 118, SGlobalCreateCert,
                                  VtMethod<&TVfsFtpProfileGlobalFrame::SSLCreateCertClick>(this));
  ASCIITypesLbl = VfsFtpLabel(this, this, "ASCIITypesLbl", 8, 170, 364, SASCIITypes);
  ASCIITypesEdit = VfsFtpPlace<TUiMemo>(this, this, "ASCIITypesEdit", 8, 188, 364, 130);
  ASCIITypesEdit->SetScrollBars(ssVertical);
  // Each line is one mask, so wrapping is off and a long mask is not mistaken for two.
  ASCIITypesEdit->SetWordWrap(false);
  ASCIITypesEdit->OnChange = changed;
  ASCIITypesLbl->SetFocusControl(ASCIITypesEdit);
}

// Names the pages that appear together with this one, in display order. The static list copies the
// class variables on the first call only, so VfsGuiRegisterProfilePages must have set them by
// then; a later change to those variables has no effect here.
TSettingsFrameClassDynArray TVfsFtpProfileGlobalFrame::OtherFrameClasses()
{
  static const TSettingsFrameClassDynArray classes{FtpProfileServerFrameClass, FtpProfileConnectionFrameClass,
                                                   FtpProfileProxyFrameClass, FtpProfileListingFrameClass,
                                                   FtpProfileTransferFrameClass};
  return classes;
}

namespace {

// The mask set's masks, one a line.
std::string MasksAsLines(const std::string& SemicolonText)
{
  // Empty parts are dropped, and each mask ends with a newline. For "*.txt;;*.html" the separators
  // are at 5 and 6: the first part gives "*.txt", the second is empty, and the last runs from 7 to
  // the end at 13 and gives "*.html".
  std::string lines;
  std::size_t start = 0;
  while (start <= SemicolonText.size()) {
    // Past the last separator find returns npos, which is cut to the text's length. The last mask
    // then needs no special case, and end + 1 lies beyond the length and ends the loop.
    const std::size_t end = std::min(SemicolonText.find(';', start), SemicolonText.size());
    if (end > start) lines += SemicolonText.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return lines;
}

// The reverse of MasksAsLines: joins the non-empty lines with semicolons. "*.txt", an empty line
// and "*.html" become "*.txt;*.html". Spaces are kept as typed, and a semicolon inside a line
// stays in the result, so it reads as two masks on the next load.
std::string LinesAsMasks(const std::string& Lines)
{
  std::string masks;
  std::size_t start = 0;
  while (start < Lines.size()) {
    std::size_t end = std::min(Lines.find('\n', start), Lines.size());
    std::string line = Lines.substr(start, end - start);
    // Text with CR LF line ends leaves a carriage return at the end of each piece. It has to go
    // before the test for emptiness, or a blank line would count as a mask.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) masks += (masks.empty() ? "" : ";") + line;
    start = end + 1;
  }
  return masks;
}

}  // namespace

// Loads the global group. If there is no profile, or it is of a class without such a group, the
// controls stay as they are, and Apply skips the same cases.
void TVfsFtpProfileGlobalFrame::Init()
{
  auto* profile = dynamic_cast<TFtpDefaultProfile*>(Profile());
  if (!profile) return;
  const TFtpGlobalSettings& global = profile->Global();
  EmailAddressEdit->SetText(global.EmailAddress());
  SSHPrivateKeyFileEdit->SetText(global.SSHPrivateKeyFile());
  SSLClientCertFileEdit->SetText(global.SSLClientCertFile());
  ASCIITypesEdit->SetText(MasksAsLines(global.ASCIITypesText()));
}

void TVfsFtpProfileGlobalFrame::Apply()
{
  auto* profile = dynamic_cast<TFtpDefaultProfile*>(Profile());
  if (!profile) return;
  TFtpGlobalSettings& global = profile->Global();
  global.SetEmailAddress(EmailAddressEdit->Text());
  global.SetSSHPrivateKeyFile(SSHPrivateKeyFileEdit->Text());
  global.SetSSLClientCertFile(SSLClientCertFileEdit->Text());
  const std::string masks = LinesAsMasks(ASCIITypesEdit->Text());
  // The masks are compared in their joined form, so blank lines added in the memo do not count as
  // a change and the stored set is not assigned again.
  if (masks != global.ASCIITypesText()) global.SetASCIITypesText(masks);
}

// Opens the key dialog and returns without waiting for it. The new file name arrives later through
// the callback, which holds a pointer to the field, so the field must still exist when the dialog
// closes. A cancelled dialog leaves the old name in place.
void TVfsFtpProfileGlobalFrame::SSHCreateKeysClick(void* /*Sender*/)
{
  TUiSpecBar* const bar = SSHPrivateKeyFileEdit;
  TVfsGenerateSSHKeysDialog::ShowModalAsyncEx(this, "", [bar](bool OK, const std::string& File) {
    if (OK) bar->ChangeText(File);
  });
}

// Works like SSHCreateKeysClick, but the result goes into the certificate field. Choosing the
// field before the dialog opens ties each callback to the right one of the two.
void TVfsFtpProfileGlobalFrame::SSLCreateCertClick(void* /*Sender*/)
{
  TUiSpecBar* const bar = SSLClientCertFileEdit;
  TVfsGenerateSSLCertDialog::ShowModalAsyncEx(this, [bar](bool OK, const std::string& File) {
    if (OK) bar->ChangeText(File);
  });
}

// The flag passed on is true when the certificate field asked and false for the SSH key field. The
// chosen file is not returned from here but delivered through AOnModalDone.
void TVfsFtpProfileGlobalFrame::AuthFileEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind /*AKind*/,
                                                   const TVtBrowseModalDoneProc& AOnModalDone)
{
  VfsFtpBrowseAuthFile(this, ASpec, Sender == SSLClientCertFileEdit, SFtpCertFilesDesc, AOnModalDone);
}

// Fits the controls to the page. In unscaled pixels a width of 380 gives a right edge of 372; a
// button 118 wide then starts at 254, and the field at 8 before it becomes 254 - 8 - 8 = 238 wide.
void TVfsFtpProfileGlobalFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // Setting bounds in the constructor can lead here before the controls exist. The ASCII types
  // memo is created last, so once it is there the others are too.
  if (!ASCIITypesEdit) return;
  const int margin = ScaleValue(this, 8);
  const int right = ClientWidth() - margin;
  EmailAddressEdit->SetWidth(std::max(margin, right - EmailAddressEdit->Left()));
  for (auto [bar, button] : {std::pair{SSHPrivateKeyFileEdit, SSHCreateKeysBtn},
                             std::pair{SSLClientCertFileEdit, SSLCreateCertBtn}}) {
    // The button moves first, because the width of the field is measured from the button's new
    // left edge.
    button->SetLeft(right - button->Width());
    bar->SetWidth(std::max(margin, button->Left() - margin - bar->Left()));
  }
  // The memo takes the rest of the page in both directions. At 380 by 330 that is 372 - 8 = 364
  // wide and 330 - 8 - 188 = 134 high, and the margin serves as the least size on a very small
  // page.
  ASCIITypesEdit->SetBounds(ASCIITypesEdit->Left(), ASCIITypesEdit->Top(),
                            std::max(margin, right - ASCIITypesEdit->Left()),
                            std::max(margin, ClientHeight() - margin - ASCIITypesEdit->Top()));
}
