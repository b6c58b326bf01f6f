#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "DvProfilesTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtSettingsFiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

// Records what passes through the secret store and writes a marker instead
// of the value, so the tests see where the store is asked.
class TRecordingSecretStore : public TProfileSecretStore {
public:
  std::vector<std::string>* Log = nullptr;
  void Read(TProfileManager&, TVtSettingsFiler& Filer, TProfile&, TProfileSecret& Secret) override
  {
    Log->push_back("read " + Secret.Name);
    Secret.Decrypted = Filer.ReadStr(Secret.Name, {}) == "marker" ? "remembered" : "";
  }
  void Write(TProfileManager&, TVtSettingsFiler& Filer, const TProfile&, TProfileSecret& Secret, bool Remove) override
  {
    Log->push_back((Remove ? "remove " : "write ") + Secret.Name);
    Filer.WriteStr(Secret.Name, Remove || Secret.Decrypted.empty() ? "" : "marker", "");
  }
};

class TProfilesTest : public TDvSettingsFolderTest {
protected:
  TProfilesTest() { Manager = NewManager(); }
  TTestProfileKinds Kinds;

  static std::unique_ptr<TProfileManager> NewManager()
  {
    auto manager = std::make_unique<TProfileManager>();
    manager->LoadGlobal();
    return manager;
  }

  // The children of a folder as "F:" or "P:" and the short name.
  std::vector<std::string> Children(const TVtXMLElement* Folder, TProfileManager* M = nullptr) const
  {
    TProfileManager& manager = M ? *M : *Manager;
    std::vector<std::string> result;
    for (int i = 0; i < manager.GetChildCount(Folder); ++i) {
      const TVtXMLElement* child = manager.GetChild(Folder, i);
      result.push_back((manager.GetIsFolder(child) ? "F:" : "P:") + manager.GetShortNames(child));
    }
    return result;
  }

  TVtXMLElement* Root() const { return &Manager->GetRoot(); }
  TVtXMLElement* Add(TVtXMLElement* Folder, TVtPersistentClass Class, const std::string& Name)
  {
    return Manager->GetChild(Folder, Manager->AddChild(Folder, Class, Name));
  }

  // An open profile registered with the manager, opened from LongName.
  std::unique_ptr<TTestFtpProfile> OpenFtp(const std::string& LongName)
  {
    auto profile = std::make_unique<TTestFtpProfile>();
    profile->SetManager(Manager.get());
    profile->Open(Manager->NodeOf("TTestFtpProfile", LongName, false));
    Manager->InstanceAdd(profile.get());
    return profile;
  }

  std::string FileText() const { return ReadTestFile(File("DVProfiles.xml")); }

  std::unique_ptr<TProfileManager> Manager;
  const TVtPersistentClass Ftp = &TTestFtpProfile::ClassRec;
  const TVtPersistentClass Token = &TTestTokenProfile::ClassRec;
};

TEST_F(TProfilesTest, EmptyNamesBecomeNumberedAutomaticNames)
{
  Add(nullptr, nullptr, "");
  Add(nullptr, nullptr, "");
  Add(nullptr, Ftp, "");
  Add(nullptr, Ftp, "");
  Add(nullptr, Token, "");
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:New Folder", "F:New Folder (2)", "P:New FTP",
                                                     "P:New FTP (2)", "P:New Token Service"));
}

TEST_F(TProfilesTest, NamesClashWithinOneKindOfChildWithoutRegardToCase)
{
  Add(nullptr, Ftp, "Build");
  Add(nullptr, nullptr, "Build");  // a folder may share a profile's name
  Add(nullptr, Token, "BUILD");    // another profile may not, of any kind or case
  Add(nullptr, nullptr, "build");
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:Build", "F:build (2)", "P:Build", "P:BUILD (2)"));
  EXPECT_TRUE(Manager->ShortNameExists(nullptr, "bUiLd", false));
  EXPECT_FALSE(Manager->ShortNameExists(nullptr, "Builds", false));
  EXPECT_EQ(Manager->ShortNameUnique("build", nullptr, false), "build (3)");
}

TEST_F(TProfilesTest, FoldersListFirstEachGroupInCaseInsensitiveOrderAndTheFtpDefaultStaysLast)
{
  ASSERT_NE(Manager->FTPDefaultNode(true), nullptr);
  for (const char* name : {"beta", "Alpha", "gamma"}) Add(nullptr, Ftp, name);
  for (const char* name : {"zeta", "Eta"}) Add(nullptr, nullptr, name);
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:Eta", "F:zeta", "P:Alpha", "P:beta", "P:gamma"));
  EXPECT_EQ(Manager->GetChildCount(Root()), 5);
  ASSERT_EQ(Root()->ChildCount(), 6);
  EXPECT_EQ(Root()->Child(5), Manager->FTPDefaultNode(false));
  EXPECT_EQ(Root()->Child(5)->Id(), "TTestFtpDefaultProfile");
}

TEST_F(TProfilesTest, RenameCleansTheNameRefusesClashesAndMayChangeOnlyTheCase)
{
  TVtXMLElement* alpha = Add(nullptr, Ftp, "alpha");
  Add(nullptr, Ftp, "beta");
  Add(nullptr, nullptr, "gamma");

  std::string name = "ALPHA";
  EXPECT_EQ(Manager->Rename(alpha, name), 1);
  EXPECT_EQ(Manager->GetShortNames(alpha), "ALPHA");

  name = "Beta";
  EXPECT_EQ(Manager->Rename(alpha, name), -1);
  name = "?/";
  EXPECT_EQ(Manager->Rename(alpha, name), -1);
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:gamma", "P:ALPHA", "P:beta"));

  name = "gam?ma/s";  // a folder's name is free for a profile
  EXPECT_EQ(Manager->Rename(alpha, name), 2);
  EXPECT_EQ(name, "gammas");
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:gamma", "P:beta", "P:gammas"));
}

TEST_F(TProfilesTest, NameToNodeMatchesShortLongAndDotSlashNames)
{
  TVtXMLElement* work = Add(nullptr, nullptr, "Work");
  TVtXMLElement* build = Add(work, Ftp, "Build");
  Add(nullptr, Ftp, "Other");
  for (const char* given : {"build", "Work/Build", "./work/BUILD"}) {
    TVtXMLElement* node = nullptr;
    EXPECT_EQ(Manager->NameToNode(given, node), pnFound) << given;
    EXPECT_EQ(node, build) << given;
  }
  TVtXMLElement* node = build;
  EXPECT_EQ(Manager->NameToNode("Work", node), pnNotFound);
  EXPECT_EQ(node, nullptr);
  Add(nullptr, Token, "BUILD");
  EXPECT_EQ(Manager->NameToNode("build", node), pnDuplicate);
  EXPECT_EQ(Manager->NameToNode("Work/build", node), pnFound);
}

TEST_F(TProfilesTest, NodeOfWalksFoldersRefusesEmptyPartsAndTakesTheGivenSpelling)
{
  for (const char* bad : {"", "/a", "a/", "a//b"}) EXPECT_EQ(Manager->NodeOf("TTestFtpProfile", bad, true), nullptr) << bad;
  EXPECT_EQ(Manager->GetChildCount(Root()), 0);
  EXPECT_EQ(Manager->NodeOf("TTestFtpProfile", "Work/Build", false), nullptr);
  TVtXMLElement* build = Manager->NodeOf("TTestFtpProfile", "Work/Build", true);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(Manager->GetLongNames(build), "Work/Build");
  // A profile is found by name whatever its kind; the last part's spelling is taken.
  EXPECT_EQ(Manager->NodeOf("TTestTokenProfile", "WORK/build", true), build);
  EXPECT_EQ(Manager->GetLongNames(build), "Work/build");
  EXPECT_EQ(Manager->NodeOf("TProfileFolder", "work", false), Manager->GetFolderNode(build));
  // An unknown kind is never created.
  EXPECT_EQ(Manager->NodeOf("TNoSuchProfile", "Work/New", true), nullptr);
}

TEST_F(TProfilesTest, MoveNodeRefusesItsOwnFolderLineageAndClashes)
{
  TVtXMLElement* a = Add(nullptr, nullptr, "A");
  TVtXMLElement* b = Add(nullptr, nullptr, "B");
  TVtXMLElement* sub = Add(a, nullptr, "Sub");
  TVtXMLElement* p = Add(a, Ftp, "P");
  Add(b, Token, "p");
  EXPECT_EQ(Manager->MoveNode(p, a), -1);
  EXPECT_EQ(Manager->MoveNode(a, sub), -1);
  EXPECT_EQ(Manager->MoveNode(p, b), -1);
  EXPECT_EQ(Manager->MoveNode(sub, b), 0);
  EXPECT_EQ(Manager->MoveNode(p, nullptr), 2);
  // A's items element went with its last child.
  EXPECT_EQ(Manager->GetChildCount(a), 0);
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_EQ(Manager->GetLongNames(sub), "B/Sub");
}

class TRenameRecorder {
public:
  void Renamed(void* Sender, const std::string& Old, const std::string& New) { Log.push_back(Old + " -> " + New); }
  std::vector<std::string> Log;
};

TEST_F(TProfilesTest, OpenProfilesLearnOfRenamesMovesAndDeletes)
{
  TVtXMLElement* work = Add(nullptr, nullptr, "Work");
  TVtXMLElement* build = Add(work, Ftp, "Build");
  Add(work, Ftp, "Test");
  TRenameRecorder recorder;
  Manager->OnProfileRenamed = VtMethod<&TRenameRecorder::Renamed>(&recorder);
  auto buildProfile = OpenFtp("Work/Build");
  auto testProfile = OpenFtp("Work/Test");
  auto later = std::make_unique<TTestFtpProfile>();  // named like the renamed profile
  later->SetManager(Manager.get());
  later->SetLongName("Work/Deploy");
  Manager->InstanceAdd(later.get());

  std::string name = "Deploy";
  Manager->Rename(build, name);
  EXPECT_TRUE(buildProfile->GetNeedsDeletedReset());
  EXPECT_TRUE(later->GetNeedsReopenReset());
  EXPECT_FALSE(testProfile->NeedsDeleted() || testProfile->NeedsReopen());
  EXPECT_THAT(recorder.Log, testing::ElementsAre("Work/Build -> Work/Deploy"));

  // Renaming a folder flags nothing inside it.
  name = "Job";
  Manager->Rename(work, name);
  EXPECT_FALSE(testProfile->NeedsDeleted() || testProfile->NeedsReopen());
  EXPECT_EQ(recorder.Log.size(), 1u);

  testProfile->Open(Manager->NodeOf("TTestFtpProfile", "Job/Test", false));
  EXPECT_EQ(Manager->MoveNode(Manager->NodeOf("TTestFtpProfile", "Job/Test", false), nullptr), 1);
  EXPECT_TRUE(testProfile->GetNeedsDeletedReset());
  EXPECT_EQ(recorder.Log.back(), "Job/Test -> Test");

  testProfile->Open(Manager->NodeOf("TTestFtpProfile", "Test", false));
  Manager->SetNeedsReopen("job/deploy");
  later->SetLongName("Job/Deploy");
  Manager->DeleteNode(Manager->NodeOf("TProfileFolder", "Job", false));
  EXPECT_TRUE(later->NeedsDeleted());
  EXPECT_FALSE(later->NeedsReopen());
  EXPECT_FALSE(testProfile->NeedsDeleted());
  EXPECT_THAT(Children(Root()), testing::ElementsAre("P:Test"));

  for (TProfile* profile : {static_cast<TProfile*>(buildProfile.get()), static_cast<TProfile*>(testProfile.get()),
                            static_cast<TProfile*>(later.get())})
    Manager->InstanceRemove(profile);
  Manager->SetNeedsDeleted("Test");
  EXPECT_FALSE(testProfile->NeedsDeleted());
}

TEST_F(TProfilesTest, SavedProfilesRoundTripThroughTheFileWithoutSecrets)
{
  TVtXMLElement* work = Add(nullptr, nullptr, "Work");
  TTestFtpProfile profile;
  profile.SetManager(Manager.get());
  profile.New(work);
  EXPECT_EQ(profile.LongName(), "Work/");
  EXPECT_TRUE(profile.GetUnnamed());
  profile.Host = "build.example";
  profile.Description().Add("first line");
  profile.SetSecrets(TTestFtpProfile::ipPassword, "hunter2");
  profile.Save();
  EXPECT_EQ(profile.LongName(), "Work/New FTP");
  EXPECT_FALSE(profile.Modified());

  TTestFtpDefaultProfile ftpDefault;
  ftpDefault.SetManager(Manager.get());
  ftpDefault.New();
  ftpDefault.Host = "default.example";
  ftpDefault.Save();

  const std::string text = FileText();
  EXPECT_THAT(text, testing::HasSubstr("<TProfileFolder Value=\"Work\">"));
  EXPECT_THAT(text, testing::HasSubstr("<TTestFtpProfile Value=\"New FTP\">"));
  EXPECT_THAT(text, testing::HasSubstr("<TTestFtpDefaultProfile>"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("hunter2")));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Password")));

  const std::unique_ptr<TProfileManager> other = NewManager();
  EXPECT_THAT(Children(nullptr, other.get()), testing::ElementsAre("F:Work"));
  TTestFtpProfile copy;
  copy.SetManager(other.get());
  copy.Open(other->NodeOf("TTestFtpProfile", "work/new ftp", false));
  EXPECT_EQ(copy.LongName(), "Work/New FTP");
  EXPECT_EQ(copy.Host, "build.example");
  EXPECT_EQ(copy.Description().Text(), "first line\n");
  EXPECT_EQ(copy.GetSecrets(TTestFtpProfile::ipPassword), "");
  TTestFtpDefaultProfile defaultCopy;
  defaultCopy.SetManager(other.get());
  defaultCopy.Open();
  EXPECT_EQ(defaultCopy.Host, "default.example");
}

TEST_F(TProfilesTest, SecretsPassThroughTheStoreWithTheRemovalRequest)
{
  std::vector<std::string> log;
  auto store = std::make_unique<TRecordingSecretStore>();
  store->Log = &log;
  Manager->SetSecretStore(std::move(store));
  TTestTokenProfile tokens;
  tokens.SetManager(Manager.get());
  tokens.New();
  tokens.SetSecrets(TTestTokenProfile::ipRefreshToken, "refresh");
  tokens.Save("Cloud");
  TTestFtpProfile ftp;
  ftp.SetManager(Manager.get());
  ftp.New();
  ftp.SetSecrets(TTestFtpProfile::ipPassword, "pw");
  ftp.SavePassword = false;
  ftp.Save("Server");
  EXPECT_THAT(log, testing::Contains("write AccessToken"));
  EXPECT_THAT(log, testing::Contains("write RefreshToken"));
  EXPECT_THAT(log, testing::Contains("remove Password"));

  tokens.Open(nullptr);
  EXPECT_EQ(tokens.GetSecrets(TTestTokenProfile::ipAccessToken), "");
  EXPECT_EQ(tokens.GetSecrets(TTestTokenProfile::ipRefreshToken), "remembered");
  // No secret has the index of the description.
  EXPECT_EQ(tokens.GetSecrets(TProfile::ipDescription), "");
  EXPECT_EQ(log.back(), "read RefreshToken");
}

TEST_F(TProfilesTest, ValidationCleansNamesDropsClashesAndNamelessChildrenAndSorts)
{
  WriteTestFile(File("DVProfiles.xml"),
                DvSettingsFileText("DVProfiles",
                                   "<TTestFtpProfile Value=\"zed\"/>\n"
                                   "<TTestFtpDefaultProfile><Host Value=\"d\"/></TTestFtpDefaultProfile>\n"
                                   "<TTestFtpProfile Value=\"a?b/c\"/>\n"
                                   "<TProfileFolder Value=\"F\"><Items>"
                                   "<TTestFtpProfile Value=\"x\"/><TUnknownKind Value=\"X\"/><TTestFtpProfile/>"
                                   "</Items></TProfileFolder>\n"
                                   "<TProfileFolder Value=\"E\"><Items><TTestFtpProfile/></Items></TProfileFolder>\n"
                                   "<TTestTokenProfile Value=\"ZED\"/>\n"));
  Manager = NewManager();
  EXPECT_THAT(Children(Root()), testing::ElementsAre("F:E", "F:F", "P:abc", "P:zed"));
  EXPECT_THAT(Children(Manager->NodeOf("TProfileFolder", "F", false)), testing::ElementsAre("P:x"));
  // The emptied folder lost its items element; the FTP default is last.
  EXPECT_EQ(Manager->NodeOf("TProfileFolder", "E", false)->ChildCount(), 0);
  ASSERT_NE(Manager->FTPDefaultNode(false), nullptr);
  EXPECT_EQ(Root()->Child(Root()->ChildCount() - 1), Manager->FTPDefaultNode(false));
  // The repaired tree was saved.
  EXPECT_THAT(FileText(), testing::Not(testing::HasSubstr("a?b")));
}

TEST_F(TProfilesTest, AnotherManagersChangeReachesOpenProfilesOnActivation)
{
  TTestFtpProfile writer;
  writer.SetManager(Manager.get());
  writer.New();
  writer.Save("Kept");
  writer.Save("Changed");
  writer.Save("Gone");
  auto kept = OpenFtp("Kept");
  auto changed = OpenFtp("Changed");
  auto gone = OpenFtp("Gone");

  {
    const std::unique_ptr<TProfileManager> other = NewManager();
    TTestFtpProfile profile;
    profile.SetManager(other.get());
    profile.Open(other->NodeOf("TTestFtpProfile", "Changed", false));
    profile.Host = "new.example";
    profile.SetModified(true);
    profile.Save();
    other->DeleteNode(other->NodeOf("TTestFtpProfile", "Gone", false));
  }
  Manager->AppActivate();
  EXPECT_FALSE(kept->NeedsReopen() || kept->NeedsDeleted());
  EXPECT_TRUE(changed->NeedsReopen());
  EXPECT_TRUE(gone->NeedsDeleted());
  changed->Refresh();
  EXPECT_EQ(changed->Host, "new.example");
  EXPECT_FALSE(changed->NeedsReopen());
  for (TProfile* profile : {static_cast<TProfile*>(kept.get()), static_cast<TProfile*>(changed.get()),
                            static_cast<TProfile*>(gone.get())})
    Manager->InstanceRemove(profile);
}

TEST_F(TProfilesTest, TheFtpDefaultNodeIsNeitherFoundNorMadeWhileRemoteProfilesAreOff)
{
  const std::string policyFile = File("policies.conf");
  WriteTestFile(policyFile, "DisableRemoteProfiles=yes\n");
  const TDvAdminPolicies policies(policyFile);
  ASSERT_NE(Manager->FTPDefaultNode(true), nullptr);
  Manager->SetPolicies(&policies);
  EXPECT_EQ(Manager->FTPDefaultNode(false), nullptr);
  EXPECT_EQ(Manager->FTPDefaultNode(true), nullptr);
  // The stored default is kept, and still not counted as a child.
  EXPECT_EQ(Root()->ChildCount(), 1);
  EXPECT_EQ(Manager->GetChildCount(Root()), 0);
  Manager->SetPolicies(&DvAdminPolicies);
}

TEST_F(TProfilesTest, ExportCopiesKnownKindsWithEveryValueAndClearPasswordsUsesTheKinds)
{
  TVtXMLElement* work = Add(nullptr, nullptr, "Work");
  Add(work, Ftp, "Build");
  Manager->GetRoot().InsertElement(1, "TUnknownKind")->AttrSetVal("Value", "U", false);  // after the folder
  TVtXMLElement* build = Manager->NodeOf("TTestFtpProfile", "Work/Build", false);
  ASSERT_NE(build, nullptr);
  build->AddElement("Password")->AttrSetVal("Value", "legacy", false);

  TProfileManager exported;
  exported.LoadExport(*Manager);
  EXPECT_THAT(Children(nullptr, &exported), testing::ElementsAre("F:Work"));
  const TVtXMLElement* copy = exported.NodeOf("TTestFtpProfile", "Work/Build", false);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->AttrOf("Value"), nullptr);
  // Written with every value (the description's default too); no password.
  EXPECT_GT(copy->ChildCount(), 0);
  EXPECT_EQ(const_cast<TVtXMLElement*>(copy)->ElementOf("Password"), nullptr);
  // The default profile holds its defaults when the source has none.
  EXPECT_NE(exported.FTPDefaultNode(false), nullptr);

  Manager->ClearPasswords();
  EXPECT_EQ(build->ElementOf("Password"), nullptr);
}

TEST(TProfileNames, ValidShortNamesAndChildOrder)
{
  EXPECT_EQ(ProfileValidShortName("a?b/c d"), "abc d");
  EXPECT_EQ(ProfileValidShortName("?" "?//"), "");
  const std::vector<std::tuple<std::string, bool, std::string, bool, int>> cases = {
      {"", false, "a", false, 1},     {"a", true, "", true, -1},      {"b", true, "a", false, -1},
      {"a", false, "b", true, 1},     {"Alpha", false, "beta", false, -1}, {"alpha", false, "ALPHA", false, 0},
      {"Über", false, "über", false, 0},  {"über", false, "uber", false, 1},
  };
  for (const auto& [n1, f1, n2, f2, expected] : cases) {
    const int c = ProfileChildCompare(n1, f1, n2, f2);
    EXPECT_EQ((c > 0) - (c < 0), expected) << n1 << " / " << n2;
    // Order and clashes agree: validation drops exactly what a search finds.
    if (f1 == f2) {
      EXPECT_EQ(ProfileSameName(n1, n2), c == 0) << n1 << " / " << n2;
    }
  }
}

TEST_F(TProfilesTest, PlaceholderFileNamesOneProfilePerKindAndTheFtpDefault)
{
  Manager->LoadDummy();
  EXPECT_THAT(Children(Root()), testing::ElementsAre("P:Dummy", "P:Dummy1"));
  EXPECT_EQ(Manager->GetChild(Root(), 0)->Id(), "TTestFtpProfile");
  EXPECT_EQ(Manager->GetChild(Root(), 1)->Id(), "TTestTokenProfile");
  ASSERT_NE(Manager->FTPDefaultNode(false), nullptr);
  EXPECT_GT(Manager->FTPDefaultNode(false)->ChildCount(), 0);
}

// Asks for every profile to be saved back once, as a file from before
// encrypted secrets does.
class TResavingSecretStore : public TRecordingSecretStore {
public:
  bool NeedsResave(TProfileManager& Manager) override { return !Manager.GetRoot().AttrOf(ProfileEncryptionAttr); }
};

TEST_F(TProfilesTest, TheManagerSavesEveryProfileBackWhenItsStoreAsks)
{
  WriteTestFile(File("DVProfiles.xml"),
                DvSettingsFileText("DVProfiles",
                                   "<TProfileFolder Value=\"F\"><Items><TTestFtpProfile Value=\"a\"/></Items></TProfileFolder>\n"
                                   "<TTestTokenProfile Value=\"b\"/>\n<TUnknownKind Value=\"c\"/>\n"
                                   "<TTestFtpDefaultProfile/>\n"));
  std::vector<std::string> log;
  for (const bool resaving : {false, true}) {
    log.clear();
    auto manager = std::make_unique<TProfileManager>();
    std::unique_ptr<TRecordingSecretStore> store =
        resaving ? std::make_unique<TResavingSecretStore>() : std::make_unique<TRecordingSecretStore>();
    store->Log = &log;
    manager->SetSecretStore(std::move(store));
    manager->LoadGlobal();
    // The password of "a" and of the FTP default, both tokens of "b"; the
    // unknown kind is left alone.
    if (resaving)
      EXPECT_THAT(log, testing::UnorderedElementsAre("read Password", "write Password", "read AccessToken",
                                                     "write AccessToken", "read RefreshToken", "write RefreshToken",
                                                     "read Password", "write Password"));
    else
      EXPECT_THAT(log, testing::IsEmpty());
  }
}
