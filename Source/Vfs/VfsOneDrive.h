// OneDrive through Microsoft Graph, reached through profiles only
// ("profile:Name?path"): a TOneDriveProfile holds the account's refresh
// token as its secret, TVfsOneDriveResource makes the user's default drive a
// folder tree: listings (every page), content read (the service's redirect
// to a pre-authorised address followed without the token), written (one PUT
// up to UploadThreshold bytes, an upload session of ChunkSize pieces above),
// folders made, items deleted, renamed, moved and given times. Every entry
// but the root carries its drive item's id in the attribute "OneDrive ID".
//
// Sign-in: the authorization-code flow with PKCE through the system browser
// (VtLaunchURL, https only); the loopback listener of VfsOAuth.h takes the
// redirect while the wait dialog of VfsRemotePrompts.h shows (headless there
// is none: no sign-in). The code is exchanged on the job's thread; a sign-in
// that brought no code ends the job cancelled, a failed exchange or account
// read fails it with the reason. The access token lives in the connection
// only and is renewed with the refresh token when a connection opens, when it
// expires and after a 401. A rotated refresh token is saved into a named
// profile at once.
//
// The client identifier and the addresses are settings (DvCloudSetting):
// without an identifier the kind says no application is registered and
// offers no sign-in. The bearer token goes only to the Graph origin; a page
// link elsewhere fails the listing. Codes, verifiers and tokens never reach a
// log, a job text or a message; addresses of other origins are shown by their
// origin only (they carry pre-authorisations).
//
// Threads: each connection on its own worker; the sign-in's listener and
// dialog on the main thread and the listener's own.
#pragma once

#include "VfsOAuth.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TDvAdminPolicies;
class TVfsManager;
class TVfsOneDriveConnection;

inline constexpr TVtResourceString SOneDriveProfileTitle{"vfsonedrive.sclasstitle", "OneDrive Profile"};
inline constexpr TVtResourceString SOneDriveShortName{"vfsonedrive.sshortname", "%s's OneDrive"};
inline constexpr TVtResourceString SOneDriveName{"vfsonedrive.sname", "OneDrive"};
inline constexpr TVtResourceString SOneDriveWaiting{"vfsonedrive.swaiting", "Waiting for OneDrive authorization"};
inline constexpr TVtResourceString SOneDriveNoApplication{
    "vfsonedrive.snoapplication",
    "No OneDrive application is registered (the setting OneDriveClientID is empty): sign-in is not available"};
inline constexpr TVtResourceString SOneDriveWindowedOnly{"vfsonedrive.swindowedonly",
                                                         "Sign in to OneDrive from the windowed program"};
inline constexpr TVtResourceString SOneDriveTimedOut{"vfsonedrive.stimedout",
                                                     "The OneDrive sign-in was not completed within 5 minutes"};
inline constexpr TVtResourceString SOneDriveBrowserFailed{"vfsonedrive.sbrowserfailed",
                                                          "The web browser could not be opened"};

// A Graph request the service refused: its description and code, and the status.
class EVfsOneDriveError : public EResourceError {
public:
  EVfsOneDriveError(std::string Message, long AStatus) : EResourceError(std::move(Message)), StatusCode(AStatus) {}
  long StatusCode;
  VT_EXCEPTION_BODY(EVfsOneDriveError)
};

class TOneDriveProfile : public TVtPersistentOf<TOneDriveProfile, TVfsOAuthProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOneDriveProfile(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipFirstName = ipRefreshToken + 1 };
  const std::string& FirstName() const { return Strs(ipFirstName); }
  void SetFirstName(const std::string& Value) { SetStrs(ipFirstName, Value); }

  // FirstName is stored only while the profile is unnamed.
  bool IsPropStored(std::int32_t Index) const override;
  // "%s's OneDrive" with FirstName, else DisplayName; "OneDrive" with neither.
  std::string GetAutoShortNameEx() const override;
  std::string ClassTitle() const override { return VtLoadResString(SOneDriveProfileTitle); }
  int ImageIndex() const override { return 219; }
  std::string HelpKeyword() const override { return "ProfileOneDrive"; }
};

class TVfsOneDriveResource : public TVfsCloudBlackBoxResource {
public:
  explicit TVfsOneDriveResource(std::unique_ptr<TOneDriveProfile> AProfile);
  ~TVfsOneDriveResource() override;

  // One PUT up to this size; an upload session of ChunkSize pieces above.
  static constexpr std::int64_t ChunkSize = 3'276'800;
  static constexpr std::int64_t UploadThreshold = 4'194'304;
  // The permissions asked for.
  static constexpr const char* Scope = "offline_access User.Read Files.ReadWrite";

  static constexpr TVfsResourceOperations DeclaredOperations{vroDeleteFile, vroGetEntry, vroGetStream,
                                                             vroMakeDir,    vroMoveTo,   vroPutStream,
                                                             vroRemoveDir,  vroRename,   vroSetLastModified};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }

  TOneDriveProfile* Profile() override { return static_cast<TOneDriveProfile*>(TVfsCloudResource::Profile()); }

  void CloseConnection(TJobConnection* AConnection) override;
  std::unique_ptr<TJobConnection> CreateConnection() override;
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  void OpenConnection(TJobConnection* AConnection, TJob* AJob) override;
  bool PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob) override;
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  bool UpdateLoginInfo(TJobConnection* AConnection) override;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  using TVfsCloudBlackBoxResource::GetLogSpec;
  TVfsResourceFeatures Features() override { return {vrfDeleteTree}; }

  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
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

  // The Graph path of an item's address: "/v1.0/me/drive/items/ID", the root's "/v1.0/me/drive/root".
  static std::string ItemPath(IVfsEntry* AEntry);
  // The Graph path of a new child's content or upload session: the parent's
  // item path, ":/", the name percent-encoded, ":/" and Action.
  static std::string ChildPath(IVfsEntry* AParent, const std::string& AName, const std::string& AAction);
  // The attribute id of "OneDrive ID" (registered by VfsRegisterOneDrive).
  static std::uint32_t IdAttribute();

private:
  using TConnection = TVfsOneDriveConnection;
  // Renews the access token with the refresh token; a rotated one goes
  // into the profile (saved when named).
  void RefreshAccessToken(TConnection& C, TJob* AJob);
  // A Graph request (Path below the Graph base, or a whole URL of its
  // origin) with the token; a 401 renews it once. Fails on a status outside
  // 200 to 299 with the service's description.
  TVfsHttpReply Graph(TConnection& C, TJob* AJob, TVfsHttpRequest R);
  // A request to another origin (pre-authorised addresses): no token; its
  // address is never shown.
  TVfsHttpReply Elsewhere(TConnection& C, TJob* AJob, const TVfsHttpRequest& R);
  IVfsEntryExRef EntryFromItem(IVfsEntryEx* AParent, const nlohmann::json& AItem, bool AKeepUpdating);
  // Gives the new item ATemplate's time when it has one; AItem becomes the
  // answer. The service's refusal is ignored.
  void SetTimeFromTemplate(TConnection& C, TJob* AJob, nlohmann::json& AItem, IVfsEntry* ATemplate);
  std::string RootId(TConnection& C, TJob* AJob);
  std::string GraphURL(const std::string& APath) const;

  std::mutex FLock;
  std::string FRootId;  // under FLock
  // The last sign-in's listener (kept until the next one or the end).
  std::shared_ptr<TVfsOAuthRedirectServer> FServer;
};

static_assert(VfsOverriddenOperations<TVfsOneDriveResource>() == TVfsOneDriveResource::DeclaredOperations);

// The entry's drive item: the item's size and times, its id into "OneDrive ID".
void VfsOneDriveUpdateEntry(IVfsEntryEx* AEntry, const nlohmann::json& AItem);

// Registers "OneDrive ID", the profile class and the root resource unless
// Policies disable remote profiles; answers whether it did.
bool VfsRegisterOneDrive(TVfsManager& Manager, const TDvAdminPolicies& Policies);
