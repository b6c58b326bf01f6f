#include "VfsFtpProfile.h"

#include "DvAdminPolicies.h"
#include "VtCodePage.h"
#include "VtFileAPIShell.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <algorithm>
#include <charconv>

std::unique_ptr<TFtpDefaultProfile> FtpDefaultProfile;

namespace {

// Enumerations that an old file holds as ordinal numbers (converted from
// version 3) are read as well; the identifiers are read by the property
// table already.
void FtpReadOrdinalEnums(TVtPersistent& Group, TVtSettingsFiler& Filer)
{
  for (PVtPropInfo prop : Group.ClassType()->Table()) {
    if (prop->Kind != pkEnum) continue;
    const std::string text = Filer.ReadStr(std::string(prop->Name), {});
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) continue;
    if (value >= 0 && static_cast<std::size_t>(value) < prop->TypeInfo->Names.size())
      VtSetOrdProp(Group, *prop, value);
  }
}

TProfile* FtpOwnerProfile(const TVtPersistent& Group)
{
  return dynamic_cast<TProfile*>(Group.Owner());
}

const std::string& FtpGroupSecret(const TVtPersistent& Group, std::int32_t Index)
{
  static const std::string none;
  const TProfile* profile = FtpOwnerProfile(Group);
  return profile ? profile->GetSecrets(Index) : none;
}

void FtpSetGroupSecret(TVtPersistent& Group, std::int32_t Index, const std::string& Value)
{
  TProfile* profile = FtpOwnerProfile(Group);
  if (!profile || profile->GetSecrets(Index) == Value) return;
  Group.Changing(true);
  profile->SetSecrets(Index, Value);
  Group.Changing(false);
}

bool FtpHasLineBreakOrNul(std::string_view S)
{
  return S.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFtpConnectionSettings

constinit const TVtPersistentClassRec TFtpConnectionSettings::ClassRec =
    VtClassRec<TFtpConnectionSettings>("TFtpConnectionSettings", [] {
      using T = TFtpConnectionSettings;
      return VtProps(VtProp<&T::ClearControlChannel, &T::SetClearControlChannel>("ClearControlChannel").Default(false),
                     VtProp<&T::ClearDataChannel, &T::SetClearDataChannel>("ClearDataChannel").Default(false),
                     VtProp<&T::DataPortLimited, &T::SetDataPortLimited>("DataPortLimited").Default(false),
                     VtProp<&T::DataPortMax, &T::SetDataPortMax>("DataPortMax").Default(7000),
                     VtProp<&T::DataPortMin, &T::SetDataPortMin>("DataPortMin").Default(6000),
                     VtProp<&T::MaxConnections, &T::SetMaxConnections>("MaxConnections").Default(1),
                     VtProp<&T::Passive, &T::SetPassive>("Passive").Default(true),
                     VtProp<&T::ReadTimeout, &T::SetReadTimeout>("ReadTimeout").Default(40),
                     VtProp<&T::TLSVersionLimited, &T::SetTLSVersionLimited>("TLSVersionLimited").Default(false),
                     VtProp<&T::TLSVersionMax, &T::SetTLSVersionMax>("TLSVersionMax", FtpTLSVersionInfo).Default(ftpTLS13),
                     VtProp<&T::TLSVersionMin, &T::SetTLSVersionMin>("TLSVersionMin", FtpTLSVersionInfo).Default(ftpTLS10),
                     VtProp<&T::UseHOST, &T::SetUseHOST>("UseHOST").Default(true));
    });

void TFtpConnectionSettings::SetClearControlChannel(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FClearControlChannel>(*this, Value); }
void TFtpConnectionSettings::SetClearDataChannel(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FClearDataChannel>(*this, Value); }
void TFtpConnectionSettings::SetDataPortLimited(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FDataPortLimited>(*this, Value); }
void TFtpConnectionSettings::SetDataPortMax(std::int32_t Value) { VtSetChangingProp<&TFtpConnectionSettings::FDataPortMax>(*this, Value < 1 ? 0 : Value); }
void TFtpConnectionSettings::SetDataPortMin(std::int32_t Value) { VtSetChangingProp<&TFtpConnectionSettings::FDataPortMin>(*this, Value < 1 ? 0 : Value); }
void TFtpConnectionSettings::SetMaxConnections(std::int32_t Value) { VtSetChangingProp<&TFtpConnectionSettings::FMaxConnections>(*this, std::max(Value, 1)); }
void TFtpConnectionSettings::SetPassive(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FPassive>(*this, Value); }
void TFtpConnectionSettings::SetReadTimeout(std::int32_t Value) { VtSetChangingProp<&TFtpConnectionSettings::FReadTimeout>(*this, Value < 1 ? 0 : Value); }
void TFtpConnectionSettings::SetTLSVersionLimited(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FTLSVersionLimited>(*this, Value); }
void TFtpConnectionSettings::SetTLSVersionMax(TFtpTLSVersion Value) { VtSetChangingProp<&TFtpConnectionSettings::FTLSVersionMax>(*this, Value); }
void TFtpConnectionSettings::SetTLSVersionMin(TFtpTLSVersion Value) { VtSetChangingProp<&TFtpConnectionSettings::FTLSVersionMin>(*this, Value); }
void TFtpConnectionSettings::SetUseHOST(bool Value) { VtSetChangingProp<&TFtpConnectionSettings::FUseHOST>(*this, Value); }

void TFtpConnectionSettings::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FtpReadOrdinalEnums(*this, Filer);
}

// ---------------------------------------------------------------------------
// TFtpGlobalSettings

constinit const TVtPersistentClassRec TFtpGlobalSettings::ClassRec =
    VtClassRec<TFtpGlobalSettings>("TFtpGlobalSettings", [] {
      using T = TFtpGlobalSettings;
      return VtProps(VtProp<&T::AddKeysToCache, &T::SetAddKeysToCache>("AddKeysToCache").Default(false),
                     VtProp<&T::ASCIITypesText, &T::SetASCIITypesText>("ASCIITypes"),
                     VtProp<&T::DontSavePasswords, &T::SetDontSavePasswords>("DontSavePasswords").Default(false),
                     VtProp<&T::EmailAddress, &T::SetEmailAddress>("EmailAddress"),
                     VtProp<&T::SSHPrivateKeyFile, &T::SetSSHPrivateKeyFile>("SSHPrivateKeyFile"),
                     VtProp<&T::SSLClientCertFile, &T::SetSSLClientCertFile>("SSLClientCertFile"),
                     VtProp<&T::FTrustedKeys>("TrustedKeys"));
    });

TFtpGlobalSettings::TFtpGlobalSettings(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FASCIITypes(std::make_unique<TVtFileMaskSet>(DefaultASCIITypes())),
      FTrustedKeys(std::make_unique<TVtStringList>())
{
  FASCIITypes->OnChanging = VtMethod<&TFtpGlobalSettings::MasksChanging>(this);
  FASCIITypes->OnChange = VtMethod<&TFtpGlobalSettings::MasksChanged>(this);
  RegisterStrList(*FTrustedKeys);
}

TFtpGlobalSettings::~TFtpGlobalSettings() = default;

std::string TFtpGlobalSettings::DefaultASCIITypes()
{
  return "*.1st;*.asp;*.bat;*.c;*.cgi;*.conf;*.cpp;*.css;*.diz;*.h;*.hpp;*.htm;*.html;*.ini;*.jav;*.java;*.js;"
         "*.lst;*.nfo;*.pas;*.php;*.pl;*.py;*.sh;*.txt;.htaccess;.htpasswd";
}

std::string TFtpGlobalSettings::GetStrPropDefault(std::string_view Name) const
{
  if (Name == "ASCIITypes") return DefaultASCIITypes();
  if (Name == "EmailAddress") return std::string(FtpDefaultEmailAddress);
  return TInherited::GetStrPropDefault(Name);
}

std::string TFtpGlobalSettings::ASCIITypesText() const
{
  return FASCIITypes->GetSemiText();
}

void TFtpGlobalSettings::SetASCIITypesText(const std::string& Value)
{
  // The set announces its own change.
  if (FASCIITypes->GetSemiText() != Value) FASCIITypes->SetSemiText(Value);
}

void TFtpGlobalSettings::SetAddKeysToCache(bool Value) { VtSetChangingProp<&TFtpGlobalSettings::FAddKeysToCache>(*this, Value); }
void TFtpGlobalSettings::SetDontSavePasswords(bool Value) { VtSetChangingProp<&TFtpGlobalSettings::FDontSavePasswords>(*this, Value); }
void TFtpGlobalSettings::SetEmailAddress(const std::string& Value) { VtSetChangingProp<&TFtpGlobalSettings::FEmailAddress>(*this, Value); }
void TFtpGlobalSettings::SetSSHPrivateKeyFile(const std::string& Value) { VtSetChangingProp<&TFtpGlobalSettings::FSSHPrivateKeyFile>(*this, Value); }
void TFtpGlobalSettings::SetSSLClientCertFile(const std::string& Value) { VtSetChangingProp<&TFtpGlobalSettings::FSSLClientCertFile>(*this, Value); }

// ---------------------------------------------------------------------------
// TFtpListingSettings

constinit const TVtPersistentClassRec TFtpListingSettings::ClassRec =
    VtClassRec<TFtpListingSettings>("TFtpListingSettings", [] {
      using T = TFtpListingSettings;
      return VtProps(VtProp<&T::FetchIncompleteTimestamps, &T::SetFetchIncompleteTimestamps>("FetchIncompleteTimestamps").Default(false),
                     VtProp<&T::HideVMSVersions, &T::SetHideVMSVersions>("HideVMSVersions").Default(false),
                     VtProp<&T::LinkResolution, &T::SetLinkResolution>("LinkResolution", FtpLinkResolutionInfo).Default(flrFast),
                     VtProp<&T::ListOptions, &T::SetListOptions>("ListOptions", FtpListOptionInfo).Default(TFtpListOptions{floUseMLSD}));
    });

void TFtpListingSettings::SetFetchIncompleteTimestamps(bool Value) { VtSetChangingProp<&TFtpListingSettings::FFetchIncompleteTimestamps>(*this, Value); }
void TFtpListingSettings::SetHideVMSVersions(bool Value) { VtSetChangingProp<&TFtpListingSettings::FHideVMSVersions>(*this, Value); }
void TFtpListingSettings::SetLinkResolution(TFtpLinkResolution Value) { VtSetChangingProp<&TFtpListingSettings::FLinkResolution>(*this, Value); }
void TFtpListingSettings::SetListOptions(TFtpListOptions Value) { VtSetChangingProp<&TFtpListingSettings::FListOptions>(*this, Value); }

void TFtpListingSettings::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FtpReadOrdinalEnums(*this, Filer);
}

// ---------------------------------------------------------------------------
// TFtpProxySettings

constinit const TVtPersistentClassRec TFtpProxySettings::ClassRec =
    VtClassRec<TFtpProxySettings>("TFtpProxySettings", [] {
      using T = TFtpProxySettings;
      return VtProps(VtProp<&T::Enabled, &T::SetEnabled>("Enabled").Default(false),
                     VtProp<&T::Host, &T::SetHost>("Host"),
                     VtProp<&T::Port, &T::SetPort>("Port").Default(0),
                     VtProp<&T::ProxyType, &T::SetProxyType>("ProxyType", FtpProxyTypeInfo).Default(fptTransparent),
                     VtProp<&T::Username, &T::SetUsername>("Username"));
    });

void TFtpProxySettings::SetEnabled(bool Value) { VtSetChangingProp<&TFtpProxySettings::FEnabled>(*this, Value); }
void TFtpProxySettings::SetHost(const std::string& Value) { VtSetChangingProp<&TFtpProxySettings::FHost>(*this, Value); }
void TFtpProxySettings::SetPort(std::int32_t Value) { VtSetChangingProp<&TFtpProxySettings::FPort>(*this, Value < 1 ? 0 : Value); }
void TFtpProxySettings::SetProxyType(TFtpProxyType Value) { VtSetChangingProp<&TFtpProxySettings::FProxyType>(*this, Value); }
void TFtpProxySettings::SetUsername(const std::string& Value) { VtSetChangingProp<&TFtpProxySettings::FUsername>(*this, Value); }

const std::string& TFtpProxySettings::GetPassword() const
{
  return FtpGroupSecret(*this, TFtpDefaultProfile::ipProxy);
}

void TFtpProxySettings::SetPassword(const std::string& Value)
{
  FtpSetGroupSecret(*this, TFtpDefaultProfile::ipProxy, Value);
}

void TFtpProxySettings::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FtpReadOrdinalEnums(*this, Filer);
  if (TProfile* profile = FtpOwnerProfile(*this)) profile->PropReadGroupSecrets(Filer, TFtpDefaultProfile::ipProxy);
}

void TFtpProxySettings::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (const TProfile* profile = FtpOwnerProfile(*this))
    profile->PropWriteGroupSecrets(Filer, TFtpDefaultProfile::ipProxy);
}

// ---------------------------------------------------------------------------
// TFtpServerSettings

constinit const TVtPersistentClassRec TFtpServerSettings::ClassRec =
    VtClassRec<TFtpServerSettings>("TFtpServerSettings", [] {
      using T = TFtpServerSettings;
      return VtProps(VtProp<&T::CaseSensitive, &T::SetCaseSensitive>("CaseSensitive").Default(true),
                     VtProp<&T::CodePage, &T::SetCodePage>("CodePage").Default(65001),
                     VtProp<&T::FCustomInitCommands>("CustomInitCommands"),
                     VtProp<&T::TimeZone, &T::SetTimeZone>("TimeZone"));
    });

TFtpServerSettings::TFtpServerSettings(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FCustomInitCommands(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FCustomInitCommands);
}

TFtpServerSettings::~TFtpServerSettings() = default;

void TFtpServerSettings::SetCaseSensitive(bool Value) { VtSetChangingProp<&TFtpServerSettings::FCaseSensitive>(*this, Value); }
void TFtpServerSettings::SetTimeZone(const std::string& Value) { VtSetChangingProp<&TFtpServerSettings::FTimeZone>(*this, Value); }

void TFtpServerSettings::SetCodePage(std::int64_t Value)
{
  const std::uint32_t codePage =
      Value < 0 || Value > CodePageAutomatic || VtCodePageIsUTF16(static_cast<TVtCodePage>(Value))
          ? CodePageAutomatic
          : static_cast<std::uint32_t>(Value);
  VtSetChangingProp<&TFtpServerSettings::FCodePage>(*this, codePage);
}

// ---------------------------------------------------------------------------
// TFtpTransferSettings

constinit const TVtPersistentClassRec TFtpTransferSettings::ClassRec =
    VtClassRec<TFtpTransferSettings>("TFtpTransferSettings", [] {
      using T = TFtpTransferSettings;
      return VtProps(VtProp<&T::AggressiveOpenSSHPipelining, &T::SetAggressiveOpenSSHPipelining>("AggressiveOpenSSHPipelining").Default(false),
                     VtProp<&T::Compress, &T::SetCompress>("Compress").Default(false),
                     VtProp<&T::CopyUnixPermissionsOnUpload, &T::SetCopyUnixPermissionsOnUpload>("CopyUnixPermissionsOnUpload").Default(true),
                     VtProp<&T::DownloadThrottleKbps, &T::SetDownloadThrottleKbps>("DownloadThrottleKbps").Default(0),
                     VtProp<&T::PreserveTimestampsOnUpload, &T::SetPreserveTimestampsOnUpload>("PreserveTimestampsOnUpload").Default(true),
                     VtProp<&T::TransferType, &T::SetTransferType>("TransferType", FtpTransferTypeInfo).Default(fttBinary),
                     VtProp<&T::UploadThrottleKbps, &T::SetUploadThrottleKbps>("UploadThrottleKbps").Default(0));
    });

void TFtpTransferSettings::SetAggressiveOpenSSHPipelining(bool Value) { VtSetChangingProp<&TFtpTransferSettings::FAggressiveOpenSSHPipelining>(*this, Value); }
void TFtpTransferSettings::SetCompress(bool Value) { VtSetChangingProp<&TFtpTransferSettings::FCompress>(*this, Value); }
void TFtpTransferSettings::SetCopyUnixPermissionsOnUpload(bool Value) { VtSetChangingProp<&TFtpTransferSettings::FCopyUnixPermissionsOnUpload>(*this, Value); }
void TFtpTransferSettings::SetDownloadThrottleKbps(std::int32_t Value) { VtSetChangingProp<&TFtpTransferSettings::FDownloadThrottleKbps>(*this, Value < 1 ? 0 : Value); }
void TFtpTransferSettings::SetPreserveTimestampsOnUpload(bool Value) { VtSetChangingProp<&TFtpTransferSettings::FPreserveTimestampsOnUpload>(*this, Value); }
void TFtpTransferSettings::SetTransferType(TFtpTransferType Value) { VtSetChangingProp<&TFtpTransferSettings::FTransferType>(*this, Value); }
void TFtpTransferSettings::SetUploadThrottleKbps(std::int32_t Value) { VtSetChangingProp<&TFtpTransferSettings::FUploadThrottleKbps>(*this, Value < 1 ? 0 : Value); }

void TFtpTransferSettings::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FtpReadOrdinalEnums(*this, Filer);
}

// ---------------------------------------------------------------------------
// TFtpLoginSettings

constinit const TVtPersistentClassRec TFtpLoginSettings::ClassRec =
    VtClassRec<TFtpLoginSettings>("TFtpLoginSettings", [] {
      using T = TFtpLoginSettings;
      return VtProps(VtProp<&T::Host, &T::SetHost>("Host"),
                     VtProp<&T::Protocol, &T::SetProtocol>("Protocol", FtpProtocolInfo).Default(fpFTP),
                     VtProp<&T::SavePassword, &T::SetSavePassword>("SavePassword").Default(false),
                     VtProp<&T::SSHPrivateKeyFile, &T::SetSSHPrivateKeyFile>("SSHPrivateKeyFile"),
                     VtProp<&T::SSLClientCertFile, &T::SetSSLClientCertFile>("SSLClientCertFile"));
    });

void TFtpLoginSettings::SetHost(const std::string& Value) { VtSetChangingProp<&TFtpLoginSettings::FHost>(*this, Value); }
void TFtpLoginSettings::SetProtocol(TFtpProtocol Value) { VtSetChangingProp<&TFtpLoginSettings::FProtocol>(*this, Value); }
void TFtpLoginSettings::SetSavePassword(bool Value) { VtSetChangingProp<&TFtpLoginSettings::FSavePassword>(*this, Value); }
void TFtpLoginSettings::SetSSHPrivateKeyFile(const std::string& Value) { VtSetChangingProp<&TFtpLoginSettings::FSSHPrivateKeyFile>(*this, Value); }
void TFtpLoginSettings::SetSSLClientCertFile(const std::string& Value) { VtSetChangingProp<&TFtpLoginSettings::FSSLClientCertFile>(*this, Value); }
void TFtpLoginSettings::SetPort(std::int32_t Value) { VtSetChangingProp<&TFtpLoginSettings::FPort>(*this, Value < 1 ? 0 : Value); }
void TFtpLoginSettings::SetUsername(const std::string& Value) { VtSetChangingProp<&TFtpLoginSettings::FUsername>(*this, Value); }

const std::string& TFtpLoginSettings::GetPassword() const
{
  return FtpGroupSecret(*this, TFtpDefaultProfile::ipLogin);
}

void TFtpLoginSettings::SetPassword(const std::string& Value)
{
  FtpSetGroupSecret(*this, TFtpDefaultProfile::ipLogin, Value);
}

void TFtpLoginSettings::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FtpReadOrdinalEnums(*this, Filer);
  if (TProfile* profile = FtpOwnerProfile(*this)) profile->PropReadGroupSecrets(Filer, TFtpDefaultProfile::ipLogin);
  SetPort(Filer.ReadInt("Port", FtpPortDefault[FProtocol]));
  SetUsername(FtpUserName(Filer.ReadStr("Username", {})));
}

void TFtpLoginSettings::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (const TProfile* profile = FtpOwnerProfile(*this))
    profile->PropWriteGroupSecrets(Filer, TFtpDefaultProfile::ipLogin);
  Filer.WriteInt("Port", FPort, FtpPortDefault[FProtocol]);
  Filer.WriteStr("Username", FUsername, {});
}

// ---------------------------------------------------------------------------
// TFtpDefaultProfile

constinit const TVtPersistentClassRec TFtpDefaultProfile::ClassRec =
    VtClassRec<TFtpDefaultProfile>("TFtpDefaultProfile", [] {
      using T = TFtpDefaultProfile;
      return VtProps(VtProp<&T::FConnection>("Connection"), VtProp<&T::DescriptionList>("Description").NotStored(),
                     VtProp<&T::FGlobal>("Global"), VtProp<&T::FListing>("Listing"), VtProp<&T::FProxy>("Proxy"),
                     VtProp<&T::FServer>("Server"), VtProp<&T::FTransfer>("Transfer"));
    });

TFtpDefaultProfile::TFtpDefaultProfile(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FConnection(std::make_unique<TFtpConnectionSettings>(this)),
      FGlobal(std::make_unique<TFtpGlobalSettings>(this)), FListing(std::make_unique<TFtpListingSettings>(this)),
      FProxy(std::make_unique<TFtpProxySettings>(this)), FServer(std::make_unique<TFtpServerSettings>(this)),
      FTransfer(std::make_unique<TFtpTransferSettings>(this))
{
  PropAddSecret("Password", ipProxy, true, true);
}

TFtpDefaultProfile::~TFtpDefaultProfile() = default;

TVtPersistent* TFtpDefaultProfile::GetSettings(std::int32_t Index) const
{
  switch (Index) {
  case ipConnection: return FConnection.get();
  case ipGlobal: return FGlobal.get();
  case ipListing: return FListing.get();
  case ipProxy: return FProxy.get();
  case ipServer: return FServer.get();
  case ipTransfer: return FTransfer.get();
  default: return nullptr;
  }
}

std::int32_t TFtpDefaultProfile::PropIndexOf(const void* Child) const
{
  for (std::int32_t index = ipConnection; index <= ipTransfer; ++index)
    if (Child == GetSettings(index)) return index;
  return TInherited::PropIndexOf(Child);
}

std::string TFtpDefaultProfile::ClassTitle() const
{
  return VtLoadResString(SFtpDefaultProfileTitle);
}

void TFtpDefaultProfile::ClearPasswords(TVtXMLElement& Node) const
{
  ClearPassword(Node, "Proxy/Password");
}

// ---------------------------------------------------------------------------
// TFtpProfile

// The groups are written by the profile itself (PropsWrite), Global never.
constinit const TVtPersistentClassRec TFtpProfile::ClassRec = VtClassRec<TFtpProfile>("TFtpProfile", [] {
  using T = TFtpProfile;
  return VtProps(VtProp<&T::FConnection>("Connection").NotStored(), VtProp<&T::DescriptionList>("Description"),
                 VtProp<&T::FGlobal>("Global").NotStored(), VtProp<&T::FListing>("Listing").NotStored(),
                 VtProp<&T::FLogin>("Login"), VtProp<&T::FProxy>("Proxy").NotStored(),
                 VtProp<&T::FServer>("Server").NotStored(), VtProp<&T::FTransfer>("Transfer").NotStored(),
                 VtBoolsProp("UseConnectionDefaults", ipUseConnectionDefaults).Default(true),
                 VtBoolsProp("UseListingDefaults", ipUseListingDefaults).Default(true),
                 VtBoolsProp("UseProxyDefaults", ipUseProxyDefaults).Default(true),
                 VtBoolsProp("UseServerDefaults", ipUseServerDefaults).Default(true),
                 VtBoolsProp("UseTransferDefaults", ipUseTransferDefaults).Default(true));
});

namespace {

// The groups an FTP profile may take from the default profile, in the order
// they are read and written, with the flag that governs each.
struct TFtpProfileGroup {
  std::string_view Name;
  std::int32_t Index;
  std::int32_t Flag;
};
constexpr std::array<TFtpProfileGroup, 5> FtpProfileGroups = {{
    {"Connection", TFtpDefaultProfile::ipConnection, TFtpDefaultProfile::ipUseConnectionDefaults},
    {"Listing", TFtpDefaultProfile::ipListing, TFtpDefaultProfile::ipUseListingDefaults},
    {"Proxy", TFtpDefaultProfile::ipProxy, TFtpDefaultProfile::ipUseProxyDefaults},
    {"Server", TFtpDefaultProfile::ipServer, TFtpDefaultProfile::ipUseServerDefaults},
    {"Transfer", TFtpDefaultProfile::ipTransfer, TFtpDefaultProfile::ipUseTransferDefaults},
}};

}  // namespace

TFtpProfile::TFtpProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FLogin(std::make_unique<TFtpLoginSettings>(this))
{
  SetArrayLengths(5, 0, 0, 0);
  for (const TFtpProfileGroup& group : FtpProfileGroups) SetBoolsEx(group.Flag, true);
  PropAddSecret("Password", ipLogin, true, true);
}

TFtpProfile::~TFtpProfile() = default;

void TFtpProfile::LoadDefaults()
{
  TInherited::LoadDefaults();
  TVtXMLElement* node = Manager().FTPDefaultNode(false);
  auto element = [node](std::string_view Name) { return node ? node->ElementOf(Name) : nullptr; };
  FGlobal->LoadEx(element("Global"));
  for (const TFtpProfileGroup& group : FtpProfileGroups)
    if (Bools(group.Flag)) GetSettings(group.Index)->LoadEx(element(group.Name));
}

void TFtpProfile::Refresh()
{
  if (!GetNeedsReopenReset()) return;
  if (GetNode()) {
    Open(nullptr);
    return;
  }
  TProfileManager& manager = Manager();
  {
    std::scoped_lock lock(manager);
    LoadDefaults();
  }
  SetModified(false);
}

void TFtpProfile::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (const TFtpProfileGroup& group : FtpProfileGroups)
    if (!Bools(group.Flag)) PropRead(Filer, group.Name);
}

void TFtpProfile::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  for (const TFtpProfileGroup& group : FtpProfileGroups) {
    if (Bools(group.Flag))
      Filer.WriteDelete(std::string(group.Name));
    else
      PropWrite(Filer, group.Name);
  }
}

std::int32_t TFtpProfile::PropIndexOf(const void* Child) const
{
  return Child == FLogin.get() ? ipLogin : TInherited::PropIndexOf(Child);
}

void TFtpProfile::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  FLogin->SetProtocol(static_cast<TFtpProtocol>(std::clamp(DummyIndex, 0, static_cast<int>(fpSFTP))));
}

bool TFtpProfile::IsSecretPropSaved(std::int32_t Index) const
{
  return Index == ipLogin ? FLogin->SavePassword() : TInherited::IsSecretPropSaved(Index);
}

std::string TFtpProfile::GetAutoShortNameEx() const
{
  if (FLogin->Host().empty()) return TInherited::GetAutoShortNameEx();
  if (FLogin->Username().empty()) return FLogin->Host();
  return FLogin->Username() + "@" + FLogin->Host();
}

std::string TFtpProfile::GetLogSpec() const
{
  return FtpEncodeUrl(FLogin->Protocol(), FLogin->Username(), {}, FLogin->Host(), FLogin->Port(), {});
}

std::string TFtpProfile::ClassTitle() const
{
  return VtLoadResString(SFtpProfileTitle);
}

void TFtpProfile::ClearPasswords(TVtXMLElement& Node) const
{
  TInherited::ClearPasswords(Node);
  ClearPassword(Node, "Login/Password");
}

// ---------------------------------------------------------------------------
// Registration

bool VfsFtpRegisterProfileKinds(const TDvAdminPolicies& Policies)
{
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  FTPDefaultProfileClass = &TFtpDefaultProfile::ClassRec;
  if (GetProfileClasses().ClassOf(TFtpProfile::ClassRec.ClassName) != &TFtpProfile::ClassRec)
    GetProfileClasses().Add(&TFtpProfile::ClassRec);
  return true;
}

void VfsFtpUnregisterProfileKinds()
{
  if (FTPDefaultProfileClass == &TFtpDefaultProfile::ClassRec) FTPDefaultProfileClass = nullptr;
  GetProfileClasses().Remove(&TFtpProfile::ClassRec);
}

// ---------------------------------------------------------------------------
// Logins and URLs

std::string FtpEncodeUrl(TFtpProtocol Protocol, std::string_view User, std::string_view Password,
                         std::string_view Host, std::int32_t Port, std::string_view Path)
{
  const std::size_t index = std::min<std::size_t>(Protocol, fpSFTP);
  return VtEncodeURL(SftpUrlProtocol[index], User, Password, Host, Port == FtpPortDefault[index] ? -1 : Port, Path);
}

bool FtpParseUrl(std::string_view URL, TFtpProtocol* Protocol, std::int32_t* Port, std::string* Host,
                 std::string* User, std::string* Password, std::string* Path)
{
  if (Protocol) *Protocol = fpFTP;
  if (Port) *Port = FtpPortDefault[fpFTP];
  for (std::string* text : {Host, User, Password, Path})
    if (text) text->clear();
  std::string scheme, user, password, host, path;
  int port = -1;
  const bool split = VtParseURL(URL, &scheme, &user, &password, &host, &port, &path);
  std::size_t index = SftpUrlProtocol.size();
  for (std::size_t i = 0; i < SftpUrlProtocol.size(); ++i)
    if (VtAsciiSameText(scheme, SftpUrlProtocol[i])) {
      index = i;
      break;
    }
  const bool ok = split && !host.empty() && index < SftpUrlProtocol.size() && !FtpHasLineBreakOrNul(user) &&
                  !FtpHasLineBreakOrNul(password) && !FtpHasLineBreakOrNul(host) && !FtpHasLineBreakOrNul(path);
  if (ok) {
    if (Protocol) *Protocol = static_cast<TFtpProtocol>(index);
    if (Port) *Port = port >= 0 ? port : FtpPortDefault[index];
    if (Host) *Host = host;
    if (User) *User = user;
    if (Password) *Password = password;
    if (Path) *Path = path;
  }
  DvWipeString(password);
  return ok;
}

std::string FtpUserName(std::string_view Name)
{
  return Name == "anonymous" ? std::string() : std::string(Name);
}

std::string FtpValidUserName(TFtpProtocol Protocol, std::string_view Name)
{
  if (!Name.empty()) return std::string(Name);
  return Protocol == fpSFTP ? VtGetUsername() : std::string("anonymous");
}

bool FtpLoginMatchesProfile(TFtpProtocol Protocol, std::string_view User, std::string_view Host, std::int32_t Port,
                            const TProfile* Profile)
{
  const auto* ftp = dynamic_cast<const TFtpProfile*>(Profile);
  if (!ftp) return false;
  const TFtpLoginSettings& login = ftp->Login();
  return Protocol == login.Protocol() &&
         FtpValidUserName(login.Protocol(), login.Username()) == FtpValidUserName(Protocol, User) && !Host.empty() &&
         VtAsciiSameText(Host, login.Host()) && Port == login.Port();
}

TVtXMLElement* FtpFindProfileNode(TFtpProtocol Protocol, std::string_view User, std::string_view Host,
                                  std::int32_t Port, TProfileManager& Manager)
{
  std::scoped_lock lock(Manager);
  auto search = [&](auto& Self, const TVtXMLElement* Folder) -> TVtXMLElement* {
    for (int i = 0, count = Manager.GetChildCount(Folder); i < count; ++i) {
      TVtXMLElement* child = Manager.GetChild(Folder, i);
      if (Manager.GetIsFolder(child)) {
        if (TVtXMLElement* found = Self(Self, child)) return found;
        continue;
      }
      if (Manager.GetProfileClass(child) != &TFtpProfile::ClassRec) continue;
      TFtpProfile profile;
      profile.SetManager(&Manager);
      profile.LoadEx(child);
      if (FtpLoginMatchesProfile(Protocol, User, Host, Port, &profile)) return child;
    }
    return nullptr;
  };
  return search(search, &Manager.GetRoot());
}

bool FtpFindPasswordFromProfile(TFtpProtocol Protocol, std::string_view User, std::string_view Host,
                                std::int32_t Port, std::string& Password, bool& SavePassword, TProfileManager* Manager)
{
  DvWipeString(Password);
  SavePassword = false;
  TProfileManager* manager = Manager ? Manager : ProfileManager.get();
  if (!manager) return false;
  std::scoped_lock lock(*manager);
  TVtXMLElement* node = FtpFindProfileNode(Protocol, User, Host, Port, *manager);
  if (!node) return false;
  TFtpProfile profile;
  profile.SetManager(manager);
  profile.LoadEx(node);
  Password = profile.Login().GetPassword();
  SavePassword = profile.Login().SavePassword();
  return true;
}
