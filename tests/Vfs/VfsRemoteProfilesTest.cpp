// Profiles of the remote stores through a real profile manager and its
// encrypted secret store, on a profiles file in a settings folder of the
// test's own: the FTP profile with its default profile and groups, and the
// cloud resource base on a profile kind of the test's own.
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "TestFiles.h"
#include "VfsCloudResource.h"
#include "VfsEntryImpl.h"
#include "VfsFtpProfile.h"
#include "VfsManagerImpl.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtXML.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Not;

namespace {

// Every "Value" in the tree below Node, depth first.
void RemoteCollectValues(const TVtXMLElement& Node, std::vector<std::string>& Values)
{
  if (Node.AttrOf("Value")) Values.push_back(Node.AttrStr("Value"));
  for (int i = 0; i < Node.ChildCount(); ++i)
    if (Node.Child(i)->Kind() == xmlElement) RemoteCollectValues(*static_cast<TVtXMLElement*>(Node.Child(i)), Values);
}

}  // namespace

class VfsFtpProfiles : public TDvSettingsFolderTest {
protected:
  VfsFtpProfiles()
  {
    EXPECT_TRUE(VfsFtpRegisterProfileKinds(Policies));
    Manager->SetPolicies(&Policies);
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(Folder.File("keys"));
    store->SetPolicies(&Policies);
    Manager->SetSecretStore(std::move(store));
  }
  ~VfsFtpProfiles() override
  {
    Manager->InstanceRemove(&Default);
    VfsFtpUnregisterProfileKinds();
  }

  // Loads the profiles file and opens the default profile, as start-up does.
  void Load()
  {
    EXPECT_EQ(Manager->LoadGlobal(), "");
    Default.SetManager(Manager.get());
    Default.Open();
    Manager->InstanceAdd(&Default);
  }

  std::unique_ptr<TFtpProfile> NewProfile(const std::string& Host)
  {
    auto profile = std::make_unique<TFtpProfile>();
    profile->SetManager(Manager.get());
    profile->New();
    profile->Login().SetHost(Host);
    return profile;
  }

  std::unique_ptr<TFtpProfile> OpenProfile(const std::string& Name)
  {
    auto profile = std::make_unique<TFtpProfile>();
    profile->SetManager(Manager.get());
    profile->Open(Manager->NodeOf("TFtpProfile", Name, false));
    return profile;
  }

  TVtXMLElement* Node(const std::string& Name) { return Manager->NodeOf("TFtpProfile", Name, false); }
  std::string FileText() { return ReadTestFile(File("DVProfiles.xml")); }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  std::unique_ptr<TProfileManager> Manager = std::make_unique<TProfileManager>();
  TFtpDefaultProfile Default;
};

TEST_F(VfsFtpProfiles, TheKindsRegisterUnderTheirClassNames)
{
  EXPECT_EQ(FTPDefaultProfileClass, &TFtpDefaultProfile::ClassRec);
  EXPECT_EQ(GetProfileClasses().ClassOf("TFtpProfile"), &TFtpProfile::ClassRec);
  TFtpProfile profile;
  EXPECT_EQ(profile.ClassId(), "");
  EXPECT_EQ(profile.ClassTitle(), "FTP Profile");
  EXPECT_EQ(Default.ClassTitle(), "<default>");
  EXPECT_EQ(Default.ImageIndex(), 216);
  EXPECT_TRUE(profile.IsFTP());
  EXPECT_TRUE(Default.IsFTPDefault());
  for (std::int32_t index = 1; index <= 6; ++index) {
    ASSERT_TRUE(Default.GetSettings(index)) << index;
    EXPECT_EQ(Default.PropIndexOf(Default.GetSettings(index)), index);
  }
  EXPECT_FALSE(Default.GetSettings(0));
  EXPECT_FALSE(Default.GetSettings(7));
  EXPECT_EQ(profile.PropIndexOf(&profile.Login()), TFtpDefaultProfile::ipLogin);
  EXPECT_EQ(Default.Global().EmailAddress(), "anonymous@example.com");
}

TEST_F(VfsFtpProfiles, APolicyFileThatDisablesRemoteProfilesLeavesNoFtpKind)
{
  VfsFtpUnregisterProfileKinds();
  WriteTestFile(File("policies"), "DisableRemoteProfiles=yes\n");
  const TDvAdminPolicies policies(File("policies"));
  EXPECT_FALSE(VfsFtpRegisterProfileKinds(policies));
  EXPECT_EQ(FTPDefaultProfileClass, nullptr);
  EXPECT_EQ(GetProfileClasses().ClassOf("TFtpProfile"), nullptr);
}

TEST_F(VfsFtpProfiles, GroupsFollowTheDefaultProfileWhileTheirFlagIsSet)
{
  Load();
  auto profile = NewProfile("files.example");
  profile->Save("Files");
  Manager->InstanceAdd(profile.get());
  // All flags set: the groups are the default profile's, none is stored.
  for (const char* group : {"Connection", "Listing", "Proxy", "Server", "Transfer", "Global"})
    EXPECT_FALSE(Node("Files")->ElementOf(group)) << group;
  EXPECT_TRUE(Node("Files")->ElementOf("Login"));

  Default.Connection().SetMaxConnections(5);
  Default.Global().SetEmailAddress("me@example.org");
  Default.Save();
  profile->Refresh();
  EXPECT_EQ(profile->Connection().MaxConnections(), 5);
  EXPECT_EQ(profile->Global().EmailAddress(), "me@example.org");

  // Its own proxy while the flag is clear, and the default's again after.
  profile->SetBools(TFtpDefaultProfile::ipUseProxyDefaults, false);
  profile->Proxy().SetHost("proxy.example");
  profile->Save();
  ASSERT_TRUE(Node("Files")->ElementOf("Proxy"));
  EXPECT_THAT(FileText(), HasSubstr("<UseProxyDefaults Value=\"False\"/>"));
  auto reread = OpenProfile("Files");
  EXPECT_EQ(reread->Proxy().Host(), "proxy.example");
  EXPECT_FALSE(reread->UseProxyDefaults());

  profile->SetBools(TFtpDefaultProfile::ipUseProxyDefaults, true);
  profile->Save();
  EXPECT_FALSE(Node("Files")->ElementOf("Proxy"));
  EXPECT_EQ(OpenProfile("Files")->Proxy().Host(), "");
  Manager->InstanceRemove(profile.get());
}

TEST_F(VfsFtpProfiles, SettersCorrectValuesAndAnnounceOnlyChanges)
{
  Load();
  auto profile = NewProfile("h");
  struct TCase {
    const char* What;
    std::function<void(TFtpProfile&)> Set;
    std::function<std::int64_t(const TFtpProfile&)> Get;
    std::int64_t Stored;
  };
  const std::vector<TCase> cases = {
      {"MaxConnections 0", [](TFtpProfile& P) { P.Connection().SetMaxConnections(0); },
       [](const TFtpProfile& P) { return P.Connection().MaxConnections(); }, 1},
      {"ReadTimeout -5", [](TFtpProfile& P) { P.Connection().SetReadTimeout(-5); },
       [](const TFtpProfile& P) { return P.Connection().ReadTimeout(); }, 0},
      {"DataPortMin 0", [](TFtpProfile& P) { P.Connection().SetDataPortMin(0); },
       [](const TFtpProfile& P) { return P.Connection().DataPortMin(); }, 0},
      {"DataPortMax -1", [](TFtpProfile& P) { P.Connection().SetDataPortMax(-1); },
       [](const TFtpProfile& P) { return P.Connection().DataPortMax(); }, 0},
      {"CodePage 1200", [](TFtpProfile& P) { P.Server().SetCodePage(1200); },
       [](const TFtpProfile& P) { return P.Server().CodePage(); }, 0xFFFFFFFF},
      {"CodePage 1201", [](TFtpProfile& P) { P.Server().SetCodePage(1201); },
       [](const TFtpProfile& P) { return P.Server().CodePage(); }, 0xFFFFFFFF},
      {"CodePage -3", [](TFtpProfile& P) { P.Server().SetCodePage(-3); },
       [](const TFtpProfile& P) { return P.Server().CodePage(); }, 0xFFFFFFFF},
      {"CodePage 1252", [](TFtpProfile& P) { P.Server().SetCodePage(1252); },
       [](const TFtpProfile& P) { return P.Server().CodePage(); }, 1252},
      {"proxy Port -2", [](TFtpProfile& P) { P.Proxy().SetPort(-2); },
       [](const TFtpProfile& P) { return P.Proxy().Port(); }, 0},
      {"login Port 0", [](TFtpProfile& P) { P.Login().SetPort(0); },
       [](const TFtpProfile& P) { return P.Login().Port(); }, 0},
      {"DownloadThrottleKbps -1", [](TFtpProfile& P) { P.Transfer().SetDownloadThrottleKbps(-1); },
       [](const TFtpProfile& P) { return P.Transfer().DownloadThrottleKbps(); }, 0},
      {"UploadThrottleKbps 0", [](TFtpProfile& P) { P.Transfer().SetUploadThrottleKbps(0); },
       [](const TFtpProfile& P) { return P.Transfer().UploadThrottleKbps(); }, 0},
  };
  for (const TCase& c : cases) {
    profile->SetModified(false);
    const std::int64_t before = c.Get(*profile);
    c.Set(*profile);
    EXPECT_EQ(c.Get(*profile), c.Stored) << c.What;
    // A value corrected to the one held already is no change.
    EXPECT_EQ(profile->Modified(), before != c.Stored) << c.What;
    // The same value again announces nothing.
    profile->SetModified(false);
    c.Set(*profile);
    EXPECT_FALSE(profile->Modified()) << c.What;
  }
  // The lists and the mask set announce their edits as the group's.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"TrustedKeys", [&] { profile->Global().TrustedKeys().Add("h:22=ssh-ed25519 AAAA"); }},
      {"CustomInitCommands", [&] { profile->Server().CustomInitCommands().Add("SITE UMASK 022"); }},
      {"ASCIITypes", [&] { profile->Global().ASCIITypes().Add("*.md"); }},
      {"password", [&] { profile->Login().SetPassword("pw"); }},
  };
  for (const auto& [what, edit] : edits) {
    profile->SetModified(false);
    edit();
    EXPECT_TRUE(profile->Modified()) << what;
  }
  EXPECT_TRUE(profile->Global().ASCIITypes().Matches("notes.md"));
  EXPECT_TRUE(profile->Global().ASCIITypes().Matches(".htaccess"));
  EXPECT_FALSE(profile->Global().ASCIITypes().Matches("a.bin"));
}

TEST_F(VfsFtpProfiles, LoginsReadBackAsTheyMatch)
{
  Load();
  const std::string local = VtGetUsername();
  struct TCase {
    const char* What;
    TFtpProtocol Protocol;
    std::string User;
    std::int32_t Port;
    std::string StoredUser;  // after reading back
    bool PortStored;
    std::vector<std::pair<std::string, bool>> Requests;  // user asked for, matches
  };
  const std::vector<TCase> cases = {
      {"anonymous", fpFTP, "anonymous", 21, "", false, {{"anonymous", true}, {"", true}, {"anna", false}}},
      {"SFTP local account", fpSFTP, local, 22, local, false, {{"", true}, {local, true}, {"anonymous", false}}},
      {"FTPS other port", fpExplicitSSL, "anna", 2121, "anna", true, {{"anna", true}, {"Anna", false}, {"", false}}},
  };
  for (const TCase& c : cases) {
    auto profile = NewProfile("Files.Example");
    profile->Login().SetProtocol(c.Protocol);
    profile->Login().SetPort(c.Port);
    profile->Login().SetUsername(c.User);
    profile->Save(c.What);
    EXPECT_EQ(Node(c.What)->NodeOf("Login/Port") != nullptr, c.PortStored) << c.What;
    auto reread = OpenProfile(c.What);
    EXPECT_EQ(reread->Login().Username(), c.StoredUser) << c.What;
    EXPECT_EQ(reread->Login().Port(), c.Port) << c.What;
    for (const auto& [user, matches] : c.Requests) {
      EXPECT_EQ(FtpLoginMatchesProfile(c.Protocol, user, "files.example", c.Port, reread.get()), matches)
          << c.What << " / " << user;
    }
    EXPECT_FALSE(FtpLoginMatchesProfile(c.Protocol, c.User, "files.example", c.Port + 1, reread.get())) << c.What;
    EXPECT_FALSE(FtpLoginMatchesProfile(c.Protocol, c.User, "", c.Port, reread.get())) << c.What;
  }
  EXPECT_FALSE(FtpLoginMatchesProfile(fpFTP, "", "files.example", 21, &Default));
}

TEST_F(VfsFtpProfiles, PasswordsAreStoredEncryptedAndOnlyWhenAsked)
{
  Load();
  auto profile = NewProfile("files.example");
  profile->Login().SetUsername("anna");
  profile->Login().SetPassword("login secret");
  profile->Login().SetSavePassword(true);
  profile->SetBools(TFtpDefaultProfile::ipUseProxyDefaults, false);
  profile->Proxy().SetPassword("proxy secret");
  Default.Proxy().SetPassword("default proxy secret");
  Default.Save();
  profile->Save("Work/Files");

  // No clear text anywhere in the file, element by element.
  const std::string text = FileText();
  TVtSettingsTree saved("DVProfiles");
  saved.LoadFromFile(File("DVProfiles.xml"));
  std::vector<std::string> values;
  RemoteCollectValues(saved, values);
  for (const std::string& value : values)
    for (const char* secret : {"login secret", "proxy secret", "default proxy secret"})
      EXPECT_THAT(value, Not(HasSubstr(secret)));
  EXPECT_THAT(text, Not(HasSubstr("secret")));
  for (const char* path : {"Login/Password", "Proxy/Password"}) {
    TVtXMLNode* secret = Node("Work/Files")->NodeOf(path);
    ASSERT_TRUE(secret) << path;
    EXPECT_THAT(secret->AttrStr("Value"), testing::StartsWith("DVmp|1|")) << path;
  }
  ASSERT_TRUE(Manager->FTPDefaultNode(false)->NodeOf("Proxy/Password"));

  // Read back with the key the file names.
  auto reread = OpenProfile("Work/Files");
  EXPECT_EQ(reread->Login().GetPassword(), "login secret");
  EXPECT_EQ(reread->Proxy().GetPassword(), "proxy secret");
  std::string password;
  bool savePassword = false;
  EXPECT_TRUE(FtpFindPasswordFromProfile(fpFTP, "anna", "FILES.example", 21, password, savePassword, Manager.get()));
  EXPECT_EQ(password, "login secret");
  EXPECT_TRUE(savePassword);
  EXPECT_FALSE(FtpFindPasswordFromProfile(fpFTP, "bob", "files.example", 21, password, savePassword, Manager.get()));
  EXPECT_EQ(password, "");
  EXPECT_FALSE(savePassword);

  // Not saved: the login password goes, the proxy password stays.
  profile->Login().SetSavePassword(false);
  profile->Save();
  EXPECT_FALSE(Node("Work/Files")->NodeOf("Login/Password"));
  EXPECT_TRUE(Node("Work/Files")->NodeOf("Proxy/Password"));
  EXPECT_EQ(OpenProfile("Work/Files")->Login().GetPassword(), "");

  // Names and specs never show a password.
  EXPECT_EQ(profile->GetAutoShortNameEx(), "anna@files.example");
  EXPECT_EQ(profile->GetLogSpec(), "ftp://anna@files.example/");
  EXPECT_EQ(NewProfile("")->GetAutoShortNameEx(), "New FTP Profile");
  EXPECT_EQ(NewProfile("h")->GetAutoShortNameEx(), "h");

  // Clearing the passwords of every profile leaves none in the file.
  Manager->ClearPasswords();
  EXPECT_FALSE(Node("Work/Files")->NodeOf("Proxy/Password"));
  EXPECT_FALSE(Manager->FTPDefaultNode(false)->NodeOf("Proxy/Password"));
}

TEST_F(VfsFtpProfiles, PlaceholdersComeInOneVariantPerProtocol)
{
  Load();
  Manager->LoadDummy();
  std::vector<TFtpProtocol> protocols;
  for (const char* name : {"Dummy", "Dummy1", "Dummy2"}) {
    ASSERT_TRUE(Node(name)) << name;
    protocols.push_back(OpenProfile(name)->Login().Protocol());
  }
  EXPECT_EQ(protocols, (std::vector<TFtpProtocol>{fpFTP, fpExplicitSSL, fpSFTP}));
  EXPECT_TRUE(Manager->FTPDefaultNode(false));
}

TEST_F(VfsFtpProfiles, AVersion3FileLoadsAsFtpProfilesWithItsLegacyPasswordsEncrypted)
{
  // The upgrade tests' fixture, its first profile's password in the
  // scrambled form version 3 wrote, and saved.
  TVtBytes scrambled(std::begin("old pass"), std::end("old pass") - 1);
  ProfileManglePassword(scrambled, 0);
  const std::string legacy = VtBase64Encode(scrambled);
  std::string v3 = ReadTestFile(std::string(DV_UPGRADE3_FIXTURES) + "/v3/DVFtpProfiles.xml");
  ASSERT_THAT(v3, HasSubstr("secret%20one"));
  v3.replace(v3.find("secret%20one"), 12, VtURLPercentEncode(legacy) + "\"/><SavePassword Value=\"True");
  // Version 3 kept the profiles in a file of another name; the current name
  // with the old format converts the same way.
  for (std::size_t at; (at = v3.find("DVFtpProfiles")) != std::string::npos;) v3.replace(at, 13, "DVProfiles");
  WriteTestFile(File("DVProfiles.xml"), v3);
  Load();

  const std::string text = FileText();
  EXPECT_THAT(text, Not(HasSubstr(legacy)));
  EXPECT_THAT(text, Not(HasSubstr("old pass")));
  EXPECT_THAT(text, HasSubstr("Value=\"DVmp|1|"));

  auto first = OpenProfile("ftp.example.org");
  EXPECT_EQ(first->Login().Host(), "ftp.example.org");
  EXPECT_EQ(first->Login().GetPassword(), "old pass");
  auto second = OpenProfile("FTP.example.org (2)");
  EXPECT_FALSE(second->UseProxyDefaults());
  EXPECT_TRUE(second->Proxy().Enabled());
  EXPECT_EQ(second->Proxy().Port(), 8080);
  auto sftp = OpenProfile("deploy@sftp.example.org");
  EXPECT_EQ(sftp->Login().Protocol(), fpSFTP);
  EXPECT_EQ(sftp->Login().Port(), 22);
  EXPECT_EQ(sftp->Login().Username(), "deploy");
  EXPECT_EQ(sftp->Server().TimeZone(), "60");
  EXPECT_EQ(OpenProfile("New FTP Profile")->Login().Username(), "anon");

  EXPECT_EQ(Default.Proxy().Host(), "proxy.example");
  EXPECT_EQ(Default.Proxy().ProxyType(), fptNovellBorderProxy);
  EXPECT_EQ(Default.Server().CustomInitCommands().Text(), "SITE UMASK 022\n");
  EXPECT_TRUE(Default.Transfer().Compress());
  EXPECT_EQ(Default.Global().EmailAddress(), "me@example.org");
  EXPECT_EQ(Default.Global().TrustedKeys().Text(), "ssh-rsa AAAA\n");
  // The profile that follows the default's proxy has its host.
  EXPECT_EQ(first->Proxy().Host(), "proxy.example");
}

// ---------------------------------------------------------------------------
// The cloud resource base, on a kind of the test's own

namespace {

// A profile with one stored setting; it says when it is freed and on which
// thread it was last written.
class TRemoteTestCloudProfile : public TVtPersistentOf<TRemoteTestCloudProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  ~TRemoteTestCloudProfile() override
  {
    if (Freed) *Freed = true;
  }
  std::string ClassTitle() const override { return "Test Cloud"; }
  int ImageIndex() const override { return 3; }
  void PropsWrite(TVtSettingsFiler& Filer) const override
  {
    TInherited::PropsWrite(Filer);
    WrittenOnMainThread = VtIsMainThread();
  }
  std::string Region;
  bool* Freed = nullptr;
  mutable bool WrittenOnMainThread = false;
};

constinit const TVtPersistentClassRec TRemoteTestCloudProfile::ClassRec =
    VtClassRec<TRemoteTestCloudProfile>("TRemoteTestCloudProfile", [] {
      return VtProps(VtProp<&TRemoteTestCloudProfile::Region>("Region"));
    });

class TRemoteTestCloudResource : public TVfsCloudResource {
public:
  explicit TRemoteTestCloudResource(std::unique_ptr<TRemoteTestCloudProfile> AProfile)
      : TVfsCloudResource(std::move(AProfile))
  {
  }
  TVfsResourceFeatures Features() override { return {}; }
  TRemoteTestCloudProfile* Profile() override
  {
    return static_cast<TRemoteTestCloudProfile*>(TVfsCloudResource::Profile());
  }
};

}  // namespace

class VfsCloudResourceTest : public TDvSettingsFolderTest {
protected:
  VfsCloudResourceTest()
  {
    Manager->SetPolicies(&Policies);
    EXPECT_EQ(Manager->LoadGlobal(), "");
    GetProfileClasses().Add(&TRemoteTestCloudProfile::ClassRec);
    TRemoteTestCloudProfile saved;
    saved.SetManager(Manager.get());
    saved.New();
    saved.Region = "eu";
    saved.Save("Work/Cloud");
  }
  ~VfsCloudResourceTest() override { GetProfileClasses().Remove(&TRemoteTestCloudProfile::ClassRec); }

  std::unique_ptr<TRemoteTestCloudProfile> OpenCloudProfile()
  {
    auto profile = std::make_unique<TRemoteTestCloudProfile>();
    profile->SetManager(Manager.get());
    profile->Open(Manager->NodeOf("TRemoteTestCloudProfile", "Work/Cloud", false));
    return profile;
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  std::unique_ptr<TProfileManager> Manager = std::make_unique<TProfileManager>();
};

TEST_F(VfsCloudResourceTest, EntriesArePathsBelowTheRootAndProfileSpecs)
{
  auto owned = std::make_unique<TRemoteTestCloudResource>(OpenCloudProfile());
  TRemoteTestCloudResource* resource = owned.get();
  const TVfsRef<TVfsEntry> root = TVfsEntry::CreateRoot(std::move(owned), "profile:Work/Cloud");
  const IVfsEntryExRef f = root->GetChild("f", etDir, true);
  f->EndUpdate();
  const IVfsEntryExRef x = f->GetChild("x.txt", etFile, true);
  x->EndUpdate();
  const IVfsEntryExRef c = f->GetChild("c", etDir, true);
  c->EndUpdate();
  const IVfsEntryExRef d = c->GetChild("d", etFile, true);
  d->EndUpdate();
  struct TCase {
    IVfsEntry* Entry;
    std::string Path, Spec;
  };
  for (const TCase& t : {TCase{root.get(), "", "profile:Work/Cloud"},
                         TCase{x.get(), "f/x.txt", "profile:Work/Cloud?f/x.txt"},
                         TCase{d.get(), "f/c/d", "profile:Work/Cloud?f/c/d"}}) {
    EXPECT_EQ(TVfsCloudResource::EntryToPath(t.Entry), t.Path);
    EXPECT_EQ(resource->GetSpec(t.Entry), t.Spec);
  }
  EXPECT_EQ(resource->IdleTimeout(), -1);
  root->DestroyRoot();
}

TEST_F(VfsCloudResourceTest, TheResourceOwnsItsOpenProfileAndRefreshesIt)
{
  bool freed = false;
  auto resource = std::make_unique<TRemoteTestCloudResource>(OpenCloudProfile());
  TRemoteTestCloudProfile* profile = resource->Profile();
  profile->Freed = &freed;
  EXPECT_TRUE(Manager->HasInstance(profile));
  EXPECT_EQ(profile->Region, "eu");

  // Another object saves the stored profile: the resource's copy re-reads
  // it before the next connection attempt.
  auto other = OpenCloudProfile();
  other->Region = "us";
  other->Save();
  resource->RefreshSettings(nullptr);
  EXPECT_EQ(profile->Region, "us");

  resource.reset();
  EXPECT_TRUE(freed);
  EXPECT_FALSE(Manager->HasInstance(profile));
}

TEST_F(VfsCloudResourceTest, AWorkerSavesTheProfileOnTheMainThread)
{
  auto resource = std::make_unique<TRemoteTestCloudResource>(OpenCloudProfile());
  TJobContext context(nullptr);
  context.MakeJob<TTestJob>([&](TTestJob& J) {
    resource->Profile()->Region = "ap";
    resource->SaveProfile(&J);
  });
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_TRUE(resource->Profile()->WrittenOnMainThread);
  EXPECT_EQ(OpenCloudProfile()->Region, "ap");
}

TEST_F(VfsCloudResourceTest, KindsRegisterUnlessRemoteProfilesAreDisabled)
{
  GetProfileClasses().Remove(&TRemoteTestCloudProfile::ClassRec);
  WriteTestFile(File("policies"), "DisableRemoteProfiles=yes\n");
  const TDvAdminPolicies disabled(File("policies"));
  EXPECT_FALSE((VfsRegisterCloudResource<TRemoteTestCloudProfile, TRemoteTestCloudResource>(*VfsManager(), disabled)));
  EXPECT_EQ(GetProfileClasses().ClassOf("TRemoteTestCloudProfile"), nullptr);

  // The process's manager keeps a factory once registered, and a root it
  // made until the end: the resolution without a factory is tried once.
  static bool registered = false;
  if (!registered) {
    registered = true;
    GetProfileClasses().Add(&TRemoteTestCloudProfile::ClassRec);
    VfsManager()->SetProfileManager(Manager.get());
    EXPECT_THAT([] {
      std::string spec = "profile:Work/Cloud";
      VfsManager()->GetRootEntry(spec);
    }, testing::ThrowsMessage<EUnsupportedProfile>(testing::StrEq("Unsupported profile type: RemoteTestCloud")));
    VfsManager()->SetProfileManager(nullptr);
    GetProfileClasses().Remove(&TRemoteTestCloudProfile::ClassRec);
    EXPECT_TRUE((VfsRegisterCloudResource<TRemoteTestCloudProfile, TRemoteTestCloudResource>(*VfsManager(), Policies)));
    EXPECT_EQ(GetProfileClasses().ClassOf("TRemoteTestCloudProfile"), &TRemoteTestCloudProfile::ClassRec);
  }

  // The factory makes the kind's resource of a profile of its class only.
  auto made = VfsCreateCloudResource<TRemoteTestCloudProfile, TRemoteTestCloudResource>(OpenCloudProfile());
  auto* resource = dynamic_cast<TRemoteTestCloudResource*>(made.get());
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->Profile()->Region, "eu");
  EXPECT_THROW((VfsCreateCloudResource<TRemoteTestCloudProfile, TRemoteTestCloudResource>(
                   std::make_unique<TFtpDefaultProfile>())),
               EInvalidCast);
}

namespace {

VT_DECLARE_EXCEPTION(ERemoteTestLoginFailed, EVtException)

// Records the hooks the pool calls, in order; the first open fails with a
// login error that HandleLoginError repairs (a refreshed token).
class TRemoteTestHookResource : public TRemoteTestCloudResource {
public:
  using TRemoteTestCloudResource::TRemoteTestCloudResource;
  ~TRemoteTestHookResource() override { Finalize(); }

  std::vector<std::string> Calls()
  {
    std::lock_guard lock(FLock);
    return FCalls;
  }
  void Record(const std::string& ACall)
  {
    std::lock_guard lock(FLock);
    FCalls.push_back(ACall);
  }

  std::unique_ptr<TJobConnection> CreateConnection() override
  {
    Record("Create");
    return std::make_unique<TJobConnection>();
  }
  void RefreshSettings(TJobConnection* AConnection) override
  {
    Record("Refresh");
    TRemoteTestCloudResource::RefreshSettings(AConnection);
  }
  bool UpdateLoginInfo(TJobConnection*) override
  {
    Record("Update");
    return false;
  }
  void OpenConnection(TJobConnection*, TJob*) override
  {
    Record("Open");
    if (!FOpened.exchange(true)) throw ERemoteTestLoginFailed("token expired");
  }
  bool IsLoginError(TJobConnection*, const Exception& E) override
  {
    return dynamic_cast<const ERemoteTestLoginFailed*>(&E) != nullptr;
  }
  bool HandleLoginError(TJobConnection*, const Exception&, TJob*) override
  {
    Record("Handle");
    return true;
  }
  bool Connected(TJobConnection*) override
  {
    Record("Connected");
    return true;
  }

private:
  std::mutex FLock;
  std::vector<std::string> FCalls;
  std::atomic<bool> FOpened{false};
};

class TRemoteTestHookJob : public TResourceJob {
public:
  TRemoteTestHookJob(TJobContext* AContext, TRemoteTestHookResource* AResource)
      : TResourceJob(AContext, AResource), FHooks(AResource)
  {
  }

protected:
  void Execute(TJobConnection*) override { FHooks->Record("Execute"); }

private:
  TRemoteTestHookResource* FHooks;
};

}  // namespace

TEST_F(VfsCloudResourceTest, ConnectionHooksRunInTheOrderTheKindsRelyOn)
{
  auto resource = std::make_unique<TRemoteTestHookResource>(OpenCloudProfile());
  TJobContext context(nullptr);
  for (int job = 0; job < 2; ++job) {
    context.MakeJob<TRemoteTestHookJob>(resource.get());
    context.Run();
    ASSERT_TRUE(context.WaitFor());
  }
  // The settings are read once before the connection is made; each attempt
  // refreshes them before the login information; a repaired login error
  // starts over; every job is preceded by a refresh and the connected test.
  EXPECT_EQ(resource->Calls(),
            (std::vector<std::string>{"Refresh", "Create", "Refresh", "Update", "Open", "Refresh", "Update", "Handle",
                                      "Refresh", "Update", "Open", "Refresh", "Connected", "Execute", "Refresh",
                                      "Connected", "Execute"}));
}
