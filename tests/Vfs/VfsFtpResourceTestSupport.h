// The FTP resource's tests' fixture: a profile manager of the test's own
// (secrets encrypted with a key file in the test folder, no keyring), the
// default FTP profile, and a keyring stand-in answering from Keyed; roots
// made for specs are destroyed before the manager goes.
#pragma once

#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "VfsEntryImpl.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class VfsFtpResourceTest : public TDvSettingsFolderTest {
protected:
  VfsFtpResourceTest()
  {
    EXPECT_TRUE(VfsFtpRegisterProfileKinds(Policies));
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(Folder.File("keys"));
    store->SetPolicies(&Policies);
    FSavedManager = std::move(ProfileManager);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->SetPolicies(&Policies);
    ProfileManager->SetSecretStore(std::move(store));
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
    FtpDefaultProfile->Open();
    ProfileManager->InstanceAdd(FtpDefaultProfile.get());
    // The keyring of the tests: what Keyed holds.
    VfsSetNetworkPasswordLookup([this](std::string_view Scheme, std::string_view User, std::string_view Host, int Port,
                                       std::string& APassword) {
      const auto it = Keyed.find(std::string(Scheme) + "://" + std::string(User) + "@" + std::string(Host) + ":" +
                                 std::to_string(Port));
      if (it == Keyed.end()) return krNotFound;
      APassword = it->second;
      return krFound;
    });
  }
  ~VfsFtpResourceTest() override
  {
    // The resources leave the profile manager before it goes.
    for (const auto& root : FRoots) root->DestroyRoot();
    FRoots.clear();
    VfsSetFtpLoginDialog({});
    VfsSetNetworkPasswordLookup({});
    ProfileManager->InstanceRemove(FtpDefaultProfile.get());
    FtpDefaultProfile.reset();
    ProfileManager = std::move(FSavedManager);
    VfsFtpUnregisterProfileKinds();
  }

  // A root for the login of ASpec, as the manager makes it.
  TVfsRef<TVfsEntry> RootFor(const std::string& ASpec) { return RootFor(CreateFtpProfileFromSpec(ASpec)); }
  TVfsRef<TVfsEntry> RootFor(std::unique_ptr<TProfile> AProfile)
  {
    FRoots.push_back(TVfsEntry::CreateRoot(CreateFtpResource(std::move(AProfile)), "ftp"));
    return FRoots.back();
  }
  static TVfsFtpResource& FtpOf(IVfsEntry* ARoot) { return *static_cast<TVfsFtpResource*>(ARoot->Resource()); }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  // "scheme://user@host:port" to its network password.
  std::map<std::string, std::string> Keyed;

private:
  std::unique_ptr<TProfileManager> FSavedManager;
  std::vector<TVfsRef<TVfsEntry>> FRoots;
};
