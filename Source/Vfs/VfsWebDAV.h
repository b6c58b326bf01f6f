// WebDAV server folders as folder trees, reached through profiles only
// ("profile:Name?path"): a TWebDAVProfile names the server folder by its
// base URL, TVfsWebDAVResource speaks WebDAV of its own on the HTTPS client
// of the cloud base (VfsCloudBlackBoxResource.h): PROPFIND listings at depth
// 1 or, when the profile asks and the server allows it, one request of depth
// infinity for a whole tree; GET and PUT streamed with progress and cancel;
// MKCOL, DELETE, MOVE (never over an existing item) and PROPPATCH of
// "getlastmodified" where the server lets it.
//
// Login: the first request goes without credentials; the server's 401
// challenge chooses Digest when offered, else Basic, with the profile's
// user name and password (NTLM never: every host counts as an internet
// host). A refused login asks the HTTP login seam of VfsRemotePrompts.h; a
// password typed without "Save credentials" lives in the resource only and
// is wiped with it. Logs and errors name the base URL without user
// information.
//
// Listings: every href must decode to a valid name below the listed folder
// (each component of a depth-infinity path too); others are skipped and
// logged. Replies are read with the XML reader's nesting limit, without
// document types (no entities of the server's), and up to a size cap; a
// depth-infinity reply past the cap falls back to depth 1.
//
// Threads: one connection at a time; the learned states (depth infinity,
// time setting) are written from that connection's thread only.
#pragma once

#include "DvProfiles.h"
#include "VfsCloudBlackBoxResource.h"
#include "VtTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDvAdminPolicies;
class TVfsManager;
class TVfsWebDAVConnection;

inline constexpr TVtResourceString SWebDAVProfileTitle{"vfswebdav.sclasstitle", "WebDAV Profile"};
inline constexpr TVtResourceString SWebDAVProtocolError{"vfswebdav.sprotocolerror", "HTTP protocol error"};
inline constexpr TVtResourceString SWebDAVInvalidXML{"vfswebdav.sinvalidxml", "Invalid XML structure"};
inline constexpr TVtResourceString SWebDAVUnexpectedResponse{"vfswebdav.sunexpectedresponse",
                                                             "Unexpected server response"};

// A WebDAV request the server answered with a status outside 200 to 299
// (StatusCode), or a reply that could not be read (StatusCode 0).
class EVfsWebDAVError : public EVtException {
public:
  EVfsWebDAVError(std::string Message, std::uint32_t AStatusCode)
      : EVtException(std::move(Message)), StatusCode(AStatusCode)
  {
  }
  std::uint32_t StatusCode;
  VT_EXCEPTION_BODY(EVfsWebDAVError)
};

class TWebDAVProfile : public TVtPersistentOf<TWebDAVProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TWebDAVProfile(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipRecursive = 1, ipBaseURL, ipSSLClientCertFile, ipUsername, ipPassword };

  bool Recursive() const { return Bools(ipRecursive); }
  void SetRecursive(bool Value) { SetBools(ipRecursive, Value); }
  const std::string& Password() const { return GetSecrets(ipPassword); }
  void SetPassword(const std::string& Value) { SetSecrets(ipPassword, Value); }

  // False when the administrator forbids saved passwords.
  bool IsSecretPropSaved(std::int32_t Index) const override;
  // The host of BaseURL, with ":" and the port when the URL names one; the
  // inherited name when BaseURL is not a URL.
  std::string GetAutoShortNameEx() const override;
  // BaseURL without user information.
  std::string GetLogSpec() const override;
  std::string ClassTitle() const override { return VtLoadResString(SWebDAVProfileTitle); }
  int ImageIndex() const override { return 221; }
  void ClearPasswords(TVtXMLElement& Node) const override;

  std::string BaseURL;
  std::string SSLClientCertFile;  // kept, not used
  std::string Username;
  // Tests: the policies IsSecretPropSaved reads (default: the program's).
  const TDvAdminPolicies* Policies = nullptr;
};

// One object of a multistatus reply: its href (percent-decoded path, or a
// full URL as sent), whether it is a collection, its size and its times
// (UTC, 0 when absent or unreadable).
struct TVfsDavObject {
  std::string Href;
  bool Collection = false;
  std::int64_t Size = 0;
  TVtTime LastModified = 0;
  TVtTime CreationDate = 0;
};

// Reads a multistatus document: the objects of its responses with a 2xx
// propstat, by namespace URI ("DAV:"), never by prefix. Raises
// EVfsWebDAVError "Invalid XML structure" for a document that is no
// multistatus or holds a document type, EVtXMLError for malformed XML.
std::vector<TVfsDavObject> VfsReadDavMultistatus(std::string_view Body);

// The listing name of Href below the folder path Base (both decoded, Base
// ending with "/" or empty for the root): the rest after Base without one
// trailing "/". False when Href is not below Base, is the folder itself, or
// a component of the rest is no valid name (empty, ".", "..", NUL);
// Recursive allows "/" between components.
bool VfsDavRelativePath(const std::string& Href, const std::string& Base, bool Recursive, std::string& Rest);

class TVfsWebDAVResource : public TVfsCloudBlackBoxResource {
public:
  explicit TVfsWebDAVResource(std::unique_ptr<TWebDAVProfile> AProfile);
  ~TVfsWebDAVResource() override;

  // Replies read at most (a larger one fails; with depth infinity the
  // listing falls back to depth 1).
  static constexpr std::size_t MaxReplySize = 64u << 20;

  static constexpr TVfsResourceOperations DeclaredOperations{
      vroDeleteFile, vroFreshen, vroGetEntry, vroGetStream, vroMakeDir, vroMoveTo,
      vroPutStream,  vroRemoveDir, vroRename, vroSetLastModified};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }

  TWebDAVProfile* Profile() override { return static_cast<TWebDAVProfile*>(TVfsCloudResource::Profile()); }

  void Cancel(TJobConnection* AConnection) override;
  void CloseConnection(TJobConnection* AConnection) override;
  std::unique_ptr<TJobConnection> CreateConnection() override;
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  void OpenConnection(TJobConnection* AConnection, TJob* AJob) override;
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  bool UpdateLoginInfo(TJobConnection* AConnection) override;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  std::string GetLogSpec(const std::string& ASpec) override;
  TVfsResourceFeatures Features() override;

  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void Freshen(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry) override;
  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                          const std::string& APath, std::string& ARemaining) override;
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override;
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
               IVfsEntry* ATemplate, TVfsCopyOptions AOptions) override;
  void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
              const std::string& ANewName) override;
  void PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                 const std::string& AName, IVfsEntry* ATemplate) override;
  void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName) override;
  void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime) override;

  // The entry's URL: the base URL with "/", then each name from the root
  // down percent-encoded, joined by "/"; a folder's ends with "/".
  std::string EntryToURL(IVfsEntry* AEntry);
  // The parent's URL and the encoded name (no "/" after it).
  std::string EntryToURL(IVfsEntry* AParent, const std::string& AName);

  // What the resource learned of its server: 0 not known yet, 1 refused,
  // 2 works.
  std::uint8_t DepthInfinity() const { return FDepthInfinity; }
  std::uint8_t SetTimeSupport() const { return FSetTimeSupport; }

private:
  using TConnection = TVfsWebDAVConnection;
  std::string BaseURL();
  // Lists Url at Depth ("1" or "infinity") into objects.
  std::vector<TVfsDavObject> PropFind(TConnection& C, TJob* AJob, const std::string& Url, const char* Depth);
  TVfsDavObject GetStorageObjectForURL(TConnection& C, TJob* AJob, const std::string& Url);
  IVfsEntryExRef GetEntryFromStorageObject(IVfsEntryEx* AParent, const std::string& AName, const TVfsDavObject& O);
  void TryFreshen(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry);
  void MoveObject(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry, const std::string& DestUrl);
  void ChangeProperty(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry, const std::string& AName,
                      const std::string& AValue);
  // The path of an object's href below the server (decoded, no leading "/").
  static std::string HrefPath(const std::string& Href);

  std::uint8_t FDepthInfinity = 0;
  std::uint8_t FSetTimeSupport = 0;
  std::string FCurrentPassword;
  bool FUseProfileLogin = true;
  bool FUseDigest = false;
  bool FUseNTLM = false;
  std::string FCurrentUsername;
};

static_assert(VfsOverriddenOperations<TVfsWebDAVResource>() == TVfsWebDAVResource::DeclaredOperations);

// Registers the profile class and the root resource unless Policies disable
// remote profiles; answers whether it did.
bool VfsRegisterWebDAV(TVfsManager& Manager, const TDvAdminPolicies& Policies);
