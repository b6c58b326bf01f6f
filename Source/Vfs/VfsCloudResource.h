// The base of every remote resource that a saved connection profile
// describes and HTTPS reaches (object stores, cloud drives): it owns the
// profile, names entries by slash-separated paths below the root and by
// "profile:" specs, keeps its worker connections (with their tokens and
// sessions) open until the pool closes them, lets the profile re-read its
// settings before each connection attempt, and saves the profile on the
// main thread for the jobs that changed it. Everything protocol-specific
// lives in the subclasses.
//
//   class TVfsFooResource : public TVfsCloudResource {
//   public:
//     explicit TVfsFooResource(std::unique_ptr<TFooProfile> AProfile) : TVfsCloudResource(std::move(AProfile)) {}
//     TFooProfile* Profile() override { return static_cast<TFooProfile*>(TVfsCloudResource::Profile()); }
//   };
//   VfsRegisterCloudResource<TFooProfile, TVfsFooResource>(*VfsManager(), DvAdminPolicies);
//
// The pool calls the connection hooks in this order, and subclasses rely on
// it: CreateConnection; then RefreshSettings, UpdateLoginInfo,
// OpenConnection until it returns. A failure IsLoginError accepts runs
// RefreshSettings and UpdateLoginInfo again (a change starts over), then
// HandleLoginError (true starts over, for a refreshed token), then
// PromptForLoginInfo on the main thread (false ends with EJobCancelled).
// Before each further job: RefreshSettings, then Connected.
//
// Threads: each connection is used by one worker at a time; the profile is
// shared by the workers, which read it and may write tokens into it, and the
// main thread, which alone saves it (SaveProfile). The profile manager
// learns of the profile (InstanceAdd) in the constructor and forgets it in
// the destructor, on the thread that makes or frees the resource.
#pragma once

#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtSysUtils.h"

#include <memory>
#include <string>

class TJob;

inline constexpr TVtResourceString SCantAuthenticate{"vfscloudresource.scantauthenticate", "Unable to authenticate:"};

class TVfsCloudResource : public TVfsResource {
public:
  // Owns AProfile and registers it with its manager as an open instance.
  explicit TVfsCloudResource(std::unique_ptr<TProfile> AProfile);
  // Closes the connections while the profile still stands, then takes the
  // profile from the manager's open instances and frees it.
  ~TVfsCloudResource() override;

  TProfile* Profile() override { return FProfile.get(); }

  // The entry's path below the root: empty for the root, else the names
  // from the root's child down, joined by "/" ("a/b/c").
  static std::string EntryToPath(IVfsEntry* AEntry);
  // "profile:" and the profile's long name, then "?" and the path unless it
  // is empty.
  std::string GetSpec(IVfsEntry* AEntry) override;
  // -1: the connections never time out idle.
  std::int32_t IdleTimeout() override { return -1; }
  // The profile re-reads its node when it was changed, before each attempt.
  void RefreshSettings(TJobConnection* AConnection) override;

  // Saves the profile under its current name; on the main thread (the shape
  // Synchronize runs).
  void SaveProfileSync(TJob* AJob);
  // From a worker: SaveProfileSync on the main thread, waiting for it.
  void SaveProfile(TJob* AJob);

private:
  std::unique_ptr<TProfile> FProfile;
};

// The resource of a cloud kind for AProfile, which must be of the kind's
// profile class: another raises EInvalidCast (and the profile is freed).
template <class TProfileKind, class TResourceKind>
std::unique_ptr<TVfsResource> VfsCreateCloudResource(std::unique_ptr<TProfile> AProfile)
{
  auto* typed = dynamic_cast<TProfileKind*>(AProfile.get());
  if (!typed) throw EInvalidCast("Invalid class typecast");
  AProfile.release();
  return std::make_unique<TResourceKind>(std::unique_ptr<TProfileKind>(typed));
}

// Registers a cloud kind: its profile class in the class list, and
// VfsCreateCloudResource as the root factory of that class. Nothing when
// Policies disable remote profiles; answers whether the kind is registered.
template <class TProfileKind, class TResourceKind>
bool VfsRegisterCloudResource(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  if (GetProfileClasses().ClassOf(TProfileKind::ClassRec.ClassName) != &TProfileKind::ClassRec)
    GetProfileClasses().Add(&TProfileKind::ClassRec);
  Manager.RegisterRootResource(&TProfileKind::ClassRec, &VfsCreateCloudResource<TProfileKind, TResourceKind>);
  return true;
}
