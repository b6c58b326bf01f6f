// Dropbox through its HTTP API version 2, reached through profiles only
// ("profile:Name?path"): listings (every page read before the folder is
// touched), lookups, downloads (metadata in "Dropbox-API-Result"), uploads
// (one request below SessionThreshold, upload sessions of ChunkSize windows
// above), copies, moves, renames, deletes and folders, with the API's errors
// in its own words. Every file entry keeps its revision in the attribute
// "Dropbox Revision ID".
//
// Sign-in: the browser (VtLaunchURL) opens the authorization page with a
// PKCE challenge (S256, a fresh verifier per attempt); the user pastes the
// code Dropbox shows into the code dialog of VfsRemotePrompts.h; the code,
// the client id and the verifier go to the token endpoint in a form body,
// never a secret and never in a URL. Tokens live in the profile's secrets
// and are renewed with the refresh token when expired or after a 401
// "expired_access_token". The application key is a setting
// (DvCloudSetting); without it there is no sign-in.
//
// Safety: requests are built as text with QuoteJsonString (plain ASCII, so
// header values hold no CR or LF); the root namespace id enters the path-root
// header only as decimal digits; names from answers pass the file system's
// name check; tokens, codes and Authorization headers never reach a log line
// or an exception.
//
// Threads: each connection on its own worker; the profile is shared (tokens,
// path root) and saved on the main thread.
#pragma once

#include "VfsDropboxProfile.h"
#include "VfsOAuth.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TDvAdminPolicies;
class TVfsManager;
class TVfsDropboxConnection;

inline constexpr TVtResourceString SDropboxNoAppKey{
    "vfsdropbox.snoappkey", "No Dropbox application is registered (the setting DropboxAppKey is empty): sign-in is not available"};
inline constexpr TVtResourceString SDropboxNotSignedIn{"vfsdropbox.snotsignedin", "Not signed in to Dropbox"};
inline constexpr TVtResourceString SDropboxHttpError{"vfsdropbox.shttperror", "HTTP request failed with code %0:d, %1:s"};
inline constexpr TVtResourceString SDropboxUnexpectedJsonType{"vfsdropbox.sunexpectedjsontype", "Unexpected JSON root type"};
inline constexpr TVtResourceString SDropboxUnrecognizedApiError{"vfsdropbox.sunrecognizedapierror", "Unrecognized error (%s)"};
inline constexpr TVtResourceString SDropboxUnrecognizedItemType{"vfsdropbox.sunrecognizeditemtype",
                                                                "Unrecognized item type (%s)"};
inline constexpr TVtResourceString SDropboxBadName{"vfsdropbox.sbadname", "The service named an item \"%s\""};

// A request the API refused: StatusCode, and for a 409 the answer's "error"
// object (ErrorObject, shared by copies of the exception).
class EVfsDropboxError : public EResourceError {
public:
  EVfsDropboxError(std::string Message, long AStatus) : EResourceError(std::move(Message)), StatusCode(AStatus) {}
  long StatusCode;
  std::shared_ptr<const nlohmann::json> ErrorObject;
  // "*/not_found": each part the ".tag" of the object reached so far
  // ("*" any), stepping into the member the tag names.
  bool IsApiError(std::string_view Pattern) const;
  VT_EXCEPTION_BODY(EVfsDropboxError)
};

// No access token is at hand (a login error: the sign-in follows).
class EVfsNoOAuthToken : public EResourceError {
public:
  EVfsNoOAuthToken() : EResourceError(std::string()) {}
  VT_EXCEPTION_BODY(EVfsNoOAuthToken)
};

// Text as a JSON string literal of ASCII only: UTF-16 code units 32..126
// but '"' and '\' as they are, "\b\t\n\f\r", every other unit as "\u" and
// four upper-case hexadecimal digits.
std::string VfsDropboxQuoteJsonString(std::string_view Text);
// The error of an answer outside 200 to 299 (400: the body; 409: the
// "user_message", the first matching tag pattern or the cleaned summary).
EVfsDropboxError VfsDropboxErrorOf(long Status, std::string_view Body);

class TVfsDropboxResource : public TVfsCloudBlackBoxResource {
public:
  explicit TVfsDropboxResource(std::unique_ptr<TDropboxProfile> AProfile);
  ~TVfsDropboxResource() override;

  static constexpr std::int64_t SessionThreshold = 157'286'400;  // 150 MiB
  static constexpr std::int64_t ChunkSize = 4'194'304;

  static constexpr TVfsResourceOperations DeclaredOperations{vroCopyTo,    vroDeleteFile, vroFreshen, vroGetEntry,
                                                             vroGetStream, vroMakeDir,    vroMoveTo,  vroPutStream,
                                                             vroRemoveDir, vroRename};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }

  TDropboxProfile* Profile() override { return static_cast<TDropboxProfile*>(TVfsCloudResource::Profile()); }

  void CloseConnection(TJobConnection* AConnection) override;
  std::unique_ptr<TJobConnection> CreateConnection() override;
  bool HandleLoginError(TJobConnection* AConnection, const Exception& E, TJob* AJob) override;
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  void OpenConnection(TJobConnection* AConnection, TJob* AJob) override;
  bool PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob) override;
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  bool UpdateLoginInfo(TJobConnection* AConnection) override;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  using TVfsCloudBlackBoxResource::GetLogSpec;
  TVfsResourceFeatures Features() override { return {vrfDeleteTree}; }

  void CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
              const std::string& ANewName, TVfsCopyOptions AOptions) override;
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

  // The API path of an entry (the root's is ""), or of a child to be made,
  // quoted as a JSON string.
  static std::string EntryToJsonPath(IVfsEntry* AEntry);
  static std::string EntryToJsonPath(IVfsEntry* AFolder, const std::string& AName);
  // The "Dropbox-API-Path-Root" header line for the profile.
  std::string PathRootHeader();

  // Renews an expired access token (an expiry equal to now is not yet past).
  void CheckAccessToken(TJobConnection* AConnection, TJob* AJob);
  // The token request: the pending code's exchange, else the renewal.
  void RequestAccessToken(TJobConnection* AConnection, TJob* AJob);
  // The account's details into the profile (no path-root header).
  void RequestAccountDetails(TJobConnection* AConnection, TJob* AJob);

  // The current time in UTC as the token expiry compares it (tests set their own).
  static void SetUtcClock(std::function<TDateTime()> AClock);
  static TDateTime UtcNow();
  static std::uint32_t RevisionAttribute();
  // A resource made for the account-details job alone never asks the user.
  void SetNeverPrompt(bool Value) { FNeverPrompt = Value; }

private:
  std::atomic<bool> FNeverPrompt{false};
  using TConnection = TVfsDropboxConnection;
  // An RPC call: "2/" + Endpoint on the API host with "{" Parameters "}"
  // (none: an empty body); the answer's JSON (null for an empty one).
  nlohmann::json Rpc(TConnection& C, TJob* AJob, const std::string& AEndpoint, const std::string& AParameters,
                     bool APathRoot = true);
  // A content call: "/2/files/" + Endpoint on the content host.
  nlohmann::json Content(TConnection& C, TJob* AJob, const std::string& AEndpoint, const std::string& AArgument,
                         TStream* AUpload, std::int64_t ALength, TStream* ADownload);
  TVfsHttpReply Send(TConnection& C, TJob* AJob, TVfsHttpRequest R);
  IVfsEntryExRef EntryFromJson(IVfsEntryEx* AFolder, const nlohmann::json& AMetadata, TVfsEntryType AType,
                               bool AKeepOpen);
  std::string CommitMembers(IVfsEntryEx* AFolder, const std::string& AName, IVfsEntry* ATemplate);
};

static_assert(VfsOverriddenOperations<TVfsDropboxResource>() == TVfsDropboxResource::DeclaredOperations);

// Updates an entry from Dropbox metadata: its time, and for a file its size
// and revision.
void VfsDropboxUpdateEntry(IVfsEntryEx* AEntry, const nlohmann::json& AMetadata);

// The profile page's refresh of the account details: never prompts.
// It runs over a resource of its own (made for a copy of the profile being
// edited), which from then on never prompts: a login failure is final.
class TVfsDropboxRefreshAccountDetailsJob : public TResourceJob {
public:
  TVfsDropboxRefreshAccountDetailsJob(TJobContext* AContext, TVfsDropboxResource* AResource)
      : TResourceJob(AContext, AResource)
  {
    AResource->SetNeverPrompt(true);
  }

protected:
  void Execute(TJobConnection* AConnection) override;
};

// Registers "Dropbox Revision ID", the profile class and the root resource
// unless Policies disable remote profiles; answers whether it did.
bool VfsRegisterDropbox(TVfsManager& Manager, const TDvAdminPolicies& Policies);
