// The connection profile of the FTP family: how to reach one FTP, FTPS or
// SFTP server (login, protocol, TLS and data-channel choices, proxy, listing
// and transfer options), the built-in default profile "<default>" whose
// settings groups every FTP profile may follow, and the functions that turn
// a login into a URL and back.
//
// Stored form (nodes of the profiles tree, DvProfiles.h):
//   <TFtpDefaultProfile>            the root's last child, without a name
//     <Connection> <Global> <Listing> <Proxy> <Server> <Transfer>
//   <TFtpProfile Value=NAME>
//     <Login>                       Host, Protocol, SavePassword, key files,
//                                   Password (secret), Port, Username
//     <UseProxyDefaults Value=False/> and the group it governs:
//     <Proxy>                       ... Password (secret)
// A group whose Use...Defaults flag is True is not stored in the FTP profile:
// the profile takes it from the default profile, and again after the default
// changes (Refresh). Global always comes from the default profile. Values
// equal to their defaults are not written; enumerations are stored by their
// identifiers (an old file's ordinal number is read as well).
//
// Secrets: the login password and the proxy password are profile secrets
// (TProfileSecret) kept inside their group's element, encrypted by the
// manager's secret store; the login password only while SavePassword is set.
// No password ever reaches a log spec, a proposed name or a display URL; a
// password replaced or freed is wiped.
//
//   TFtpProfile profile;
//   profile.New();
//   profile.Login().SetHost("files.example");
//   profile.Login().SetPassword(secret);    // held as a secret, wiped later
//   profile.Save("Work/Files");
#pragma once

#include "DvProfiles.h"
#include "VtFileFilters.h"
#include "VtPersistent.h"
#include "VtStrProcsConvert.h"
#include "VtStringLists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TDvAdminPolicies;

inline constexpr TVtResourceString SFtpDefaultProfileTitle{"vfsftpprofile.sdefaulttitle", "<default>"};
inline constexpr TVtResourceString SFtpProfileTitle{"vfsftpprofile.sprofiletitle", "FTP Profile"};

// ---------------------------------------------------------------------------
// Enumerations

enum TFtpProtocol : std::uint8_t { fpFTP, fpExplicitSSL, fpSFTP };
inline constexpr std::string_view FtpProtocolNames[] = {"fpFTP", "fpExplicitSSL", "fpSFTP"};
inline constexpr TVtEnumTypeInfo FtpProtocolInfo{"TFtpProtocol", FtpProtocolNames};

// The versions of an explicit TLS range. All six stay, and TLSVersionMin
// keeps its default ftpTLS10, because stored profiles and the settings pages
// use them; but a connection never offers less than TLS 1.2: a value below
// ftpTLS12 means TLS 1.2 when connecting.
enum TFtpTLSVersion : std::uint8_t { ftpSSL2, ftpSSL3, ftpTLS10, ftpTLS11, ftpTLS12, ftpTLS13 };
inline constexpr std::string_view FtpTLSVersionNames[] = {"ftpSSL2",  "ftpSSL3",  "ftpTLS10",
                                                          "ftpTLS11", "ftpTLS12", "ftpTLS13"};
inline constexpr TVtEnumTypeInfo FtpTLSVersionInfo{"TFtpTLSVersion", FtpTLSVersionNames};

enum TFtpLinkResolution : std::uint8_t { flrFast, flrSimple };
inline constexpr std::string_view FtpLinkResolutionNames[] = {"flrFast", "flrSimple"};
inline constexpr TVtEnumTypeInfo FtpLinkResolutionInfo{"TFtpLinkResolution", FtpLinkResolutionNames};

enum TFtpListOption : std::uint8_t {
  floUseMLSD, floShowHidden, floForceLongFormat, floCompleteTimestamps, floResolveLinks, floRecursive
};
using TFtpListOptions = TVtSet<TFtpListOption>;
inline constexpr std::string_view FtpListOptionNames[] = {"floUseMLSD",           "floShowHidden",
                                                          "floForceLongFormat",   "floCompleteTimestamps",
                                                          "floResolveLinks",      "floRecursive"};
inline constexpr TVtEnumTypeInfo FtpListOptionInfo{"TFtpListOption", FtpListOptionNames};

enum TFtpProxyType : std::uint8_t {
  fptHttpProxy, fptNovellBorderProxy, fptOpen, fptSite, fptSocks4, fptSocks4A, fptSocks5, fptTransparent,
  fptUserAtHost, fptUserAtHostProxyUser, fptUserAtProxyUserAtHost
};
inline constexpr std::string_view FtpProxyTypeNames[] = {
    "fptHttpProxy", "fptNovellBorderProxy", "fptOpen",       "fptSite",
    "fptSocks4",    "fptSocks4A",           "fptSocks5",     "fptTransparent",
    "fptUserAtHost", "fptUserAtHostProxyUser", "fptUserAtProxyUserAtHost"};
inline constexpr TVtEnumTypeInfo FtpProxyTypeInfo{"TFtpProxyType", FtpProxyTypeNames};

enum TFtpTransferType : std::uint8_t { fttAuto, fttASCII, fttBinary };
inline constexpr std::string_view FtpTransferTypeNames[] = {"fttAuto", "fttASCII", "fttBinary"};
inline constexpr TVtEnumTypeInfo FtpTransferTypeInfo{"TFtpTransferType", FtpTransferTypeNames};

// By protocol: the standard port and the URL scheme.
inline constexpr std::array<std::int32_t, 3> FtpPortDefault = {21, 21, 22};
inline constexpr std::array<std::string_view, 3> SftpUrlProtocol = {"ftp", "ftps", "sftp"};

// The password sent for anonymous FTP logins unless the user sets another.
inline constexpr std::string_view FtpDefaultEmailAddress = "anonymous@example.com";

// ---------------------------------------------------------------------------
// Settings groups. Every setter compares first and announces a change before
// and after it (Changing(true), Changing(false)), so the owning profile sees
// it under the group's index; the values shown are stored after correction.

class TFtpConnectionSettings : public TVtPersistentOf<TFtpConnectionSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool ClearControlChannel() const { return FClearControlChannel; }
  void SetClearControlChannel(bool Value);
  bool ClearDataChannel() const { return FClearDataChannel; }
  void SetClearDataChannel(bool Value);
  bool DataPortLimited() const { return FDataPortLimited; }
  void SetDataPortLimited(bool Value);
  // Below 1: 0.
  std::int32_t DataPortMax() const { return FDataPortMax; }
  void SetDataPortMax(std::int32_t Value);
  std::int32_t DataPortMin() const { return FDataPortMin; }
  void SetDataPortMin(std::int32_t Value);
  // Below 1: 1.
  std::int32_t MaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(std::int32_t Value);
  bool Passive() const { return FPassive; }
  void SetPassive(bool Value);
  // Seconds; below 1: 0 (no limit).
  std::int32_t ReadTimeout() const { return FReadTimeout; }
  void SetReadTimeout(std::int32_t Value);
  bool TLSVersionLimited() const { return FTLSVersionLimited; }
  void SetTLSVersionLimited(bool Value);
  TFtpTLSVersion TLSVersionMax() const { return FTLSVersionMax; }
  void SetTLSVersionMax(TFtpTLSVersion Value);
  TFtpTLSVersion TLSVersionMin() const { return FTLSVersionMin; }
  void SetTLSVersionMin(TFtpTLSVersion Value);
  bool UseHOST() const { return FUseHOST; }
  void SetUseHOST(bool Value);

  void PropsRead(TVtSettingsFiler& Filer) override;

private:
  bool FClearControlChannel = false;
  bool FClearDataChannel = false;
  bool FDataPortLimited = false;
  std::int32_t FDataPortMax = 7000;
  std::int32_t FDataPortMin = 6000;
  std::int32_t FMaxConnections = 1;
  bool FPassive = true;
  std::int32_t FReadTimeout = 40;
  bool FTLSVersionLimited = false;
  TFtpTLSVersion FTLSVersionMax = ftpTLS13;
  TFtpTLSVersion FTLSVersionMin = ftpTLS10;
  bool FUseHOST = true;
};

// Kept only in the default profile.
class TFtpGlobalSettings : public TVtPersistentOf<TFtpGlobalSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFtpGlobalSettings(TVtPersistent* AOwner = nullptr);
  ~TFtpGlobalSettings() override;

  bool AddKeysToCache() const { return FAddKeysToCache; }
  void SetAddKeysToCache(bool Value);
  // The masks transferred in text mode under fttAuto; stored as their
  // semicolon-separated text. Edits of the set raise the group's notices.
  TVtFileMaskSet& ASCIITypes() const { return *FASCIITypes; }
  std::string ASCIITypesText() const;
  void SetASCIITypesText(const std::string& Value);
  bool DontSavePasswords() const { return FDontSavePasswords; }
  void SetDontSavePasswords(bool Value);
  const std::string& EmailAddress() const { return FEmailAddress; }
  void SetEmailAddress(const std::string& Value);
  const std::string& SSHPrivateKeyFile() const { return FSSHPrivateKeyFile; }
  void SetSSHPrivateKeyFile(const std::string& Value);
  const std::string& SSLClientCertFile() const { return FSSLClientCertFile; }
  void SetSSLClientCertFile(const std::string& Value);
  // Accepted SSH host keys, "name=value" each; edits raise the group's notices.
  TVtStringList& TrustedKeys() const { return *FTrustedKeys; }

  static std::string DefaultASCIITypes();
  std::string GetStrPropDefault(std::string_view Name) const override;

private:
  void MasksChanging(void*) { Changing(true); }
  void MasksChanged(void*) { Changing(false); }

  bool FAddKeysToCache = false;
  std::unique_ptr<TVtFileMaskSet> FASCIITypes;
  bool FDontSavePasswords = false;
  std::string FEmailAddress{FtpDefaultEmailAddress};
  std::string FSSHPrivateKeyFile;
  std::string FSSLClientCertFile;
  std::unique_ptr<TVtStringList> FTrustedKeys;
};

class TFtpListingSettings : public TVtPersistentOf<TFtpListingSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool FetchIncompleteTimestamps() const { return FFetchIncompleteTimestamps; }
  void SetFetchIncompleteTimestamps(bool Value);
  bool HideVMSVersions() const { return FHideVMSVersions; }
  void SetHideVMSVersions(bool Value);
  TFtpLinkResolution LinkResolution() const { return FLinkResolution; }
  void SetLinkResolution(TFtpLinkResolution Value);
  TFtpListOptions ListOptions() const { return FListOptions; }
  void SetListOptions(TFtpListOptions Value);

  void PropsRead(TVtSettingsFiler& Filer) override;

private:
  bool FFetchIncompleteTimestamps = false;
  bool FHideVMSVersions = false;
  TFtpLinkResolution FLinkResolution = flrFast;
  TFtpListOptions FListOptions{floUseMLSD};
};

// The proxy password is a secret of the owning profile (index ipProxy).
class TFtpProxySettings : public TVtPersistentOf<TFtpProxySettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value);
  // Below 1: 0.
  std::int32_t Port() const { return FPort; }
  void SetPort(std::int32_t Value);
  TFtpProxyType ProxyType() const { return FProxyType; }
  void SetProxyType(TFtpProxyType Value);
  const std::string& Username() const { return FUsername; }
  void SetUsername(const std::string& Value);
  // Clear text in memory; empty without an owning profile.
  const std::string& GetPassword() const;
  void SetPassword(const std::string& Value);

  // The published keys, then the password inside this element.
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  bool FEnabled = false;
  std::string FHost;
  std::int32_t FPort = 0;
  TFtpProxyType FProxyType = fptTransparent;
  std::string FUsername;
};

class TFtpServerSettings : public TVtPersistentOf<TFtpServerSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFtpServerSettings(TVtPersistent* AOwner = nullptr);
  ~TFtpServerSettings() override;

  static constexpr std::uint32_t CodePageAutomatic = 0xFFFFFFFFu;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // A negative value or a UTF-16 code page: CodePageAutomatic.
  std::uint32_t CodePage() const { return FCodePage; }
  void SetCodePage(std::int64_t Value);
  // Sent one by one after an FTP login; edits raise the group's notices.
  TVtStringList& CustomInitCommands() const { return *FCustomInitCommands; }
  const std::string& TimeZone() const { return FTimeZone; }
  void SetTimeZone(const std::string& Value);

private:
  bool FCaseSensitive = true;
  std::uint32_t FCodePage = 65001;
  std::unique_ptr<TVtStringList> FCustomInitCommands;
  std::string FTimeZone;
};

class TFtpTransferSettings : public TVtPersistentOf<TFtpTransferSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool AggressiveOpenSSHPipelining() const { return FAggressiveOpenSSHPipelining; }
  void SetAggressiveOpenSSHPipelining(bool Value);
  bool Compress() const { return FCompress; }
  void SetCompress(bool Value);
  bool CopyUnixPermissionsOnUpload() const { return FCopyUnixPermissionsOnUpload; }
  void SetCopyUnixPermissionsOnUpload(bool Value);
  // Kilobits (1024 bits) per second; 0 none; below 1: 0.
  std::int32_t DownloadThrottleKbps() const { return FDownloadThrottleKbps; }
  void SetDownloadThrottleKbps(std::int32_t Value);
  bool PreserveTimestampsOnUpload() const { return FPreserveTimestampsOnUpload; }
  void SetPreserveTimestampsOnUpload(bool Value);
  TFtpTransferType TransferType() const { return FTransferType; }
  void SetTransferType(TFtpTransferType Value);
  std::int32_t UploadThrottleKbps() const { return FUploadThrottleKbps; }
  void SetUploadThrottleKbps(std::int32_t Value);

  void PropsRead(TVtSettingsFiler& Filer) override;

private:
  bool FAggressiveOpenSSHPipelining = false;
  bool FCompress = false;
  bool FCopyUnixPermissionsOnUpload = true;
  std::int32_t FDownloadThrottleKbps = 0;
  bool FPreserveTimestampsOnUpload = true;
  TFtpTransferType FTransferType = fttBinary;
  std::int32_t FUploadThrottleKbps = 0;
};

// Only in TFtpProfile. The login password is a secret of the owning profile
// (index ipLogin), stored only while SavePassword is set.
class TFtpLoginSettings : public TVtPersistentOf<TFtpLoginSettings, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value);
  TFtpProtocol Protocol() const { return FProtocol; }
  void SetProtocol(TFtpProtocol Value);
  bool SavePassword() const { return FSavePassword; }
  void SetSavePassword(bool Value);
  const std::string& SSHPrivateKeyFile() const { return FSSHPrivateKeyFile; }
  void SetSSHPrivateKeyFile(const std::string& Value);
  const std::string& SSLClientCertFile() const { return FSSLClientCertFile; }
  void SetSSLClientCertFile(const std::string& Value);
  // Below 1: 0. Stored unless it is the protocol's standard port.
  std::int32_t Port() const { return FPort; }
  void SetPort(std::int32_t Value);
  // Written as is; read back through FtpUserName ("anonymous" reads empty).
  const std::string& Username() const { return FUsername; }
  void SetUsername(const std::string& Value);
  // Clear text in memory; empty without an owning profile.
  const std::string& GetPassword() const;
  void SetPassword(const std::string& Value);

  // In this order: the published keys, the password, "Port" (its default is
  // the standard port of the protocol just read), "Username".
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  std::string FHost;
  TFtpProtocol FProtocol = fpFTP;
  bool FSavePassword = false;
  std::string FSSHPrivateKeyFile;
  std::string FSSLClientCertFile;
  std::int32_t FPort = FtpPortDefault[fpFTP];
  std::string FUsername;
};

// ---------------------------------------------------------------------------
// Profiles

// The built-in default profile "<default>": the six groups, all stored; its
// description is not.
class TFtpDefaultProfile : public TVtPersistentOf<TFtpDefaultProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFtpDefaultProfile(TVtPersistent* AOwner = nullptr);
  ~TFtpDefaultProfile() override;

  // Property indexes: the groups (the settings pages tell changes by them),
  // the Booleans from 7 on, the login of an FTP profile.
  enum : std::int32_t {
    ipConnection = 1, ipGlobal, ipListing, ipProxy, ipServer, ipTransfer,
    ipUseConnectionDefaults = 7, ipUseListingDefaults, ipUseProxyDefaults, ipUseServerDefaults,
    ipUseTransferDefaults, ipLogin = 12
  };

  TFtpConnectionSettings& Connection() const { return *FConnection; }
  TFtpGlobalSettings& Global() const { return *FGlobal; }
  TFtpListingSettings& Listing() const { return *FListing; }
  TFtpProxySettings& Proxy() const { return *FProxy; }
  TFtpServerSettings& Server() const { return *FServer; }
  TFtpTransferSettings& Transfer() const { return *FTransfer; }
  // The group of index 1 to 6; nullptr for other values.
  TVtPersistent* GetSettings(std::int32_t Index) const;

  std::int32_t GetBoolLow() const override { return ipUseConnectionDefaults; }
  std::int32_t PropIndexOf(const void* Child) const override;
  std::string ClassTitle() const override;
  int ImageIndex() const override { return 216; }
  void ClearPasswords(TVtXMLElement& Node) const override;

protected:
  // The description list as a property (stored by the FTP profile only).
  TVtStringList* DescriptionList() const { return &Description(); }

  std::unique_ptr<TFtpConnectionSettings> FConnection;
  std::unique_ptr<TFtpGlobalSettings> FGlobal;
  std::unique_ptr<TFtpListingSettings> FListing;
  std::unique_ptr<TFtpProxySettings> FProxy;
  std::unique_ptr<TFtpServerSettings> FServer;
  std::unique_ptr<TFtpTransferSettings> FTransfer;
};

// One FTP, FTPS or SFTP server. Its class id is empty: a profile node that
// names no other kind is an FTP profile.
class TFtpProfile : public TVtPersistentOf<TFtpProfile, TFtpDefaultProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFtpProfile(TVtPersistent* AOwner = nullptr);
  ~TFtpProfile() override;

  TFtpLoginSettings& Login() const { return *FLogin; }

  // The Use...Defaults flags (property indexes 7 to 11, True by default).
  bool UseConnectionDefaults() const { return Bools(ipUseConnectionDefaults); }
  bool UseListingDefaults() const { return Bools(ipUseListingDefaults); }
  bool UseProxyDefaults() const { return Bools(ipUseProxyDefaults); }
  bool UseServerDefaults() const { return Bools(ipUseServerDefaults); }
  bool UseTransferDefaults() const { return Bools(ipUseTransferDefaults); }

  // Global always, and each group whose flag is True, from the default
  // profile's node; without it the built-in defaults.
  void LoadDefaults() override;
  // Reopens when the manager flagged it (also after the default profile
  // changed); without a node of its own the defaults are loaded again.
  void Refresh() override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  std::int32_t PropIndexOf(const void* Child) const override;
  void PropsDummy(int DummyIndex) override;
  int DummyCount() const override { return 3; }
  bool IsSecretPropSaved(std::int32_t Index) const override;
  // The inherited name without a host; the host; "user@host". Never the password.
  std::string GetAutoShortNameEx() const override;
  // The login's URL without password or path.
  std::string GetLogSpec() const override;
  std::string ClassId() const override { return {}; }
  std::string ClassTitle() const override;
  void ClearPasswords(TVtXMLElement& Node) const override;

private:
  std::unique_ptr<TFtpLoginSettings> FLogin;
};

// The process-wide default profile, made and opened at start-up.
extern std::unique_ptr<TFtpDefaultProfile> FtpDefaultProfile;

// Registers both kinds (FTPDefaultProfileClass, the class list) unless
// Policies disable remote profiles; answers whether they are registered.
// Start-up calls it before the profiles load.
bool VfsFtpRegisterProfileKinds(const TDvAdminPolicies& Policies);
// Takes both kinds away again (tests).
void VfsFtpUnregisterProfileKinds();

// ---------------------------------------------------------------------------
// Logins and URLs

// scheme "://" [user [":" password] "@"] host [":" port] "/" path; the port
// left out when it is the protocol's standard one, a host with ":" in
// brackets, the parts percent-encoded. For display and logs pass no password.
std::string FtpEncodeUrl(TFtpProtocol Protocol, std::string_view User, std::string_view Password,
                         std::string_view Host, std::int32_t Port, std::string_view Path);
// An "ftp", "ftps" or "sftp" URL (letter case ignored) with a host; the
// outputs given are set (port: the URL's or the standard one; path without
// its leading "/", percent-decoded). False, with the outputs at fpFTP, 21
// and empty, for any other URL and for one whose user, password, host or
// path holds CR, LF or NUL (they would end up in FTP commands).
bool FtpParseUrl(std::string_view URL, TFtpProtocol* Protocol = nullptr, std::int32_t* Port = nullptr,
                 std::string* Host = nullptr, std::string* User = nullptr, std::string* Password = nullptr,
                 std::string* Path = nullptr);
// Name, but exactly "anonymous" becomes empty.
std::string FtpUserName(std::string_view Name);
// Name when not empty; else the local account name for SFTP, "anonymous"
// for the others.
std::string FtpValidUserName(TFtpProtocol Protocol, std::string_view Name);
// Profile is an FTP profile with this protocol, the same valid user name
// (letter case counts), this host (not empty; letter case ignored) and port.
bool FtpLoginMatchesProfile(TFtpProtocol Protocol, std::string_view User, std::string_view Host, std::int32_t Port,
                            const TProfile* Profile);
// The node of the first saved FTP profile (depth first, in child order)
// whose login matches; nullptr when none does.
TVtXMLElement* FtpFindProfileNode(TFtpProtocol Protocol, std::string_view User, std::string_view Host,
                                  std::int32_t Port, TProfileManager& Manager);
// The first saved FTP profile whose login matches: its password and SavePassword. False with an empty password and
// false when none does. Manager: the application's profile manager when nullptr.
bool FtpFindPasswordFromProfile(TFtpProtocol Protocol, std::string_view User, std::string_view Host,
                                std::int32_t Port, std::string& Password, bool& SavePassword,
                                TProfileManager* Manager = nullptr);
