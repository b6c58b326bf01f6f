// Amazon S3 buckets as folders, reached through profiles only
// ("profile:Name?bucket/key"; a folder's spec ends with "/"): a profile
// with a bucket shows that bucket's keys below the root, one without shows
// the account's buckets as the root's folders. A folder is a key prefix
// ending in "/", possibly with an empty object of that key (its marker).
// The protocol is our own client (VfsAmazonS3Client.h) on the HTTPS base of
// the cloud resources (trust asked, proxies, progress and cancel per block).
//
// Regions: each bucket's region is asked once (GetBucketLocation), cached
// for the resource's life and corrected by a 301 answer that names another
// one (the request then repeated once); a region id from an answer is used
// only when it may be part of a host name. Redirects are never followed.
//
// Credentials are read again from the profile, the file or the environment
// before every connection attempt; keys the store refuses
// (InvalidAccessKeyId, SignatureDoesNotMatch) open the login seam of
// VfsRemotePrompts.h, whose keys go into the profile (encrypted) at once.
// Other refusals (AccessDenied) are errors with the store's message.
//
// Writes: uploads of 10 MiB and more go in parts of 5 MiB; a multipart
// upload that fails or is cancelled is aborted, so no hidden parts remain.
// Listings skip (and log) keys that give no valid entry name.
//
// Threads: a connection serves one worker at a time; the region cache is
// shared by all connections under its lock.
#pragma once

#include "VfsAmazonS3Profile.h"
#include "VfsCloudBlackBoxResource.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TDvAdminPolicies;
class TVfsManager;
class TVfsAmazonS3Connection;

class TVfsAmazonS3Resource : public TVfsCloudBlackBoxResource {
public:
  explicit TVfsAmazonS3Resource(std::unique_ptr<TAmazonS3Profile> AProfile);
  ~TVfsAmazonS3Resource() override;

  static constexpr std::int64_t PartSize = 5 << 20;
  static constexpr std::int64_t MultipartThreshold = 2 * PartSize;

  static constexpr TVfsResourceOperations DeclaredOperations{
      vroCopyTo, vroDeleteFile, vroGetEntry, vroGetStream, vroMakeDir,
      vroMoveTo, vroPutStream, vroRemoveDir, vroRename};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }

  TAmazonS3Profile* Profile() override { return static_cast<TAmazonS3Profile*>(TVfsCloudResource::Profile()); }

  void Cancel(TJobConnection* AConnection) override;
  void CloseConnection(TJobConnection* AConnection) override;
  std::unique_ptr<TJobConnection> CreateConnection() override;
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  void OpenConnection(TJobConnection* AConnection, TJob* AJob) override;
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  bool UpdateLoginInfo(TJobConnection* AConnection) override;
  std::string GetSpec(IVfsEntry* AEntry) override;
  TVfsResourceFeatures Features() override { return {vrfCaseSensitive}; }

  void CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
              const std::string& ANewName, TVfsCopyOptions AOptions) override;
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

  // The bucket and key of an entry (a folder's key ends with "/", a
  // bucket's is empty), and of a child Name still to be made in AFolder.
  void EntryToKey(IVfsEntry* AEntry, std::string& ABucket, std::string& AKey);
  void EntryToKey(IVfsEntry* AFolder, const std::string& AName, std::string& ABucket, std::string& AKey);
  // The entry name of a key: one trailing "/" dropped, what follows the last "/".
  static std::string KeyToName(const std::string& AKey);

  // The cached region of a bucket ("" when not known yet).
  std::string CachedRegion(const std::string& ABucket);
  void SaveRegionForBucket(const std::string& ABucket, const std::string& ARegion);

private:
  using TConnection = TVfsAmazonS3Connection;
  // Sets C's region for ABucket: from the cache, else asked (403: us-east-1).
  void SetRegionFromBucket(TConnection& C, TJob* AJob, const std::string& ABucket);
  // Performs R for C (trust asked); a 301 or 307 naming another valid region
  // corrects the bucket's region and repeats R once there. A status outside
  // 2xx (or an error document in a 2xx answer when AErrorIn2xx) raises.
  void Request(TConnection& C, TJob* AJob, const TVfsS3Request& R, TVfsS3Response& A, bool AErrorIn2xx = false);
  void PutMultipart(TConnection& C, TJob* AJob, TStream* AStream, std::int64_t AStart, std::int64_t ASize,
                    const std::string& ABucket, const std::string& AKey, const std::string& AContentType);
  IVfsEntryExRef CopyObject(TConnection& C, TJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
                            const std::string& ANewName);
  void DeleteObject(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry);
  // The root's folder child for a bucket, or the root itself for a profile with one.
  IVfsEntryExRef BucketBase(IVfsEntryEx* ARoot, const std::string& ABucket);

  std::mutex FRegionLock;
  std::map<std::string, std::string> FRegionCache;
};

static_assert(VfsOverriddenOperations<TVfsAmazonS3Resource>() == TVfsAmazonS3Resource::DeclaredOperations);

inline constexpr TVtResourceString SAmazonS3AuthFailed{"vfsamazons3resource.sauthfailed", "Amazon S3 authentication failed"};
inline constexpr TVtResourceString SAmazonS3NoBucket{"vfsamazons3resource.snobucket", "Bucket does not exist"};
inline constexpr TVtResourceString SAmazonS3NoMoveFolders{"vfsamazons3resource.snomovefolders",
                                                          "Moving folders is not supported"};
inline constexpr TVtResourceString SAmazonS3NoRenameFolders{"vfsamazons3resource.snorenamefolders",
                                                            "Renaming folders is not supported"};

// Registers the profile class and the root resource unless Policies disable
// remote profiles; answers whether it did.
bool VfsRegisterAmazonS3(TVfsManager& Manager, const TDvAdminPolicies& Policies);
