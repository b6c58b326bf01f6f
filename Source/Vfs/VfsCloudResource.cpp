/*
 * Ties a connection profile's lifetime to the resource built on it: the constructor takes and
 * registers the profile, the destructor finalizes the connections before unregistering it, and
 * specs, refreshes and saves in between go through that one profile.
 */
#include "VfsCloudResource.h"

#include "DvJobs.h"
#include "DvSpecStrings.h"
#include "VtException.h"

TVfsCloudResource::TVfsCloudResource(std::unique_ptr<TProfile> AProfile) : FProfile(std::move(AProfile))
{
  if (!FProfile) throw EVtAssertionFailed("A cloud resource needs its profile");
  FProfile->Manager().InstanceAdd(FProfile.get());
}

TVfsCloudResource::~TVfsCloudResource()
{
  // The base destructor would close the connections only after the profile,
  // which they read, is gone.
  if (!Finalized()) Finalize();
  FProfile->Manager().InstanceRemove(FProfile.get());
}

std::string TVfsCloudResource::EntryToPath(IVfsEntry* AEntry)
{
  if (!AEntry || AEntry->EntryType() == etRoot) return {};
  std::string path = AEntry->Name();
  // Names are put in front while walking up, so c in b in a grows from "c" to "b/c" to "a/b/c";
  // the root's own name is left out.
  for (IVfsEntryRef parent = AEntry->Parent(); parent && parent->EntryType() != etRoot; parent = parent->Parent())
    path = parent->Name() + "/" + path;
  return path;
}

std::string TVfsCloudResource::GetSpec(IVfsEntry* AEntry)
{
  return DvEncodeProfileSpec(FProfile->LongName(), EntryToPath(AEntry));
}

void TVfsCloudResource::RefreshSettings(TJobConnection* AConnection)
{
  TVfsResource::RefreshSettings(AConnection);
  FProfile->Refresh();
}

void TVfsCloudResource::SaveProfileSync(TJob* /*AJob*/)
{
  FProfile->Save();
}

void TVfsCloudResource::SaveProfile(TJob* AJob)
{
  AJob->Synchronize([this](TJob* J) { SaveProfileSync(J); });
}
