// A folder comparison of a bucket prefix (the tests' object store, reached
// through a saved profile) against its local copy through the headless
// driver, by content: every row is the same; an object changed in the store
// makes exactly its row differ.
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvRuntimeVars.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsAmazonS3ResourceImpl.h"
#include "VfsManagerImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Swaps the process-wide profile manager for a private one, points the S3 resource at a local
// Python server, and puts both back at the end. A test fills the store through Boto, which talks
// to the server directly, saves profiles by name, then calls Compare, which runs a fresh driver
// and returns the differing rows. The server, certificates and environment are members, so they
// are ready before the constructor body and outlast the destructor body.
class TDirAmazonS3EndToEndTest : public TDvSettingsFolderTest {
protected:
  TDirAmazonS3EndToEndTest()
  {
    FSavedManager = std::move(ProfileManager);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->SetPolicies(&Policies);
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(Folder.File("keys"));
    store->SetPolicies(&Policies);
    ProfileManager->SetSecretStore(std::move(store));
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    EXPECT_TRUE(VfsRegisterAmazonS3(*VfsManager(), Policies));
    VfsManager()->SetProfileManager(ProfileManager.get());
    // The server member already exists here, so its port is known; global and regional requests
    // both go to it.
    VfsSetAmazonS3Hosts("127.0.0.1:" + std::to_string(Server.Port()), "127.0.0.1:" + std::to_string(Server.Port()));
  }
  ~TDirAmazonS3EndToEndTest() override
  {
    // The driver goes first, while the hosts and profile manager it ran with are still in place.
    Driver.reset();
    VfsSetAmazonS3Hosts(VfsAmazonS3DefaultGlobalHost, VfsAmazonS3DefaultRegionHost);
    // Clears the raw pointer before the next line destroys the manager it points to.
    VfsManager()->SetProfileManager(nullptr);
    ProfileManager = std::move(FSavedManager);
    GetProfileClasses().Remove(&TAmazonS3Profile::ClassRec);
  }

  std::vector<std::string> Compare(const std::string& ALeft, const std::string& ARight)
  {
    Driver = std::make_unique<TDirDriver>();
    Driver->SetSpecs(ALeft, ARight);
    DirSetPeerRules(Driver->Rules(), TDirPeerMode::Binary);
    EXPECT_TRUE(Driver->Run(60000)) << "the load did not end";
    EXPECT_NE(Driver->JobStatus(), jcsError) << Driver->LogText();
    Logged = Driver->LogText();
    return DirDriverDiffList(Driver->Rows());
  }
  // Runs a boto3 script against the store; its output.
  std::string Boto(const std::string& AScript)
  {
    // The preamble defines s3 for the appended script. Path addressing keeps the bucket out of the
    // host name, which here is a bare IP address.
    WriteTestFile(Folder.File("boto.py"),
                  "import boto3\nfrom botocore.config import Config\n"
                  "try:\n"  // botocore before 1.36 has no checksum options
                  "  config = Config(s3={'addressing_style': 'path'}, request_checksum_calculation='when_required')\n"
                  "except TypeError:\n  config = Config(s3={'addressing_style': 'path'})\n"
                  "s3 = boto3.client('s3', endpoint_url='https://127.0.0.1:" + std::to_string(Server.Port()) +
                      "', region_name='us-east-1', aws_access_key_id='AKIDDIR', aws_secret_access_key='dir-Secret',"
                      " verify='" + Certificates.File("root.pem") + "', config=config)\n" +
                      AScript);
    std::string out;
    // With stderr merged in, a Python traceback lands in the returned text, so a caller expecting
    // only "ok" fails and shows it.
    FILE* p = popen(("python3 '" + Folder.File("boto.py") + "' 2>&1").c_str(), "r");
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  TTestCertificates Certificates;
  TTestFolder EmptyFolder;
  // Declaration order matters: Certificates and EmptyFolder must be constructed before the
  // variables that use their paths.
  TScopedEnv TrustedFile{"SSL_CERT_FILE", Certificates.File("root.pem")};
  TScopedEnv TrustedDir{"SSL_CERT_DIR", EmptyFolder.Path()};
  TScopedEnv HttpsProxy{"https_proxy", std::nullopt};
  TScopedEnv HttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  TTestFolder StateFolder;
  // The key pair must match the one in Boto and in the saved profiles.
  TTestServer Server{{"python3", DIR_FAKE_S3, Certificates.File("chain.pem"), Certificates.File("leaf.key"),
                      "AKIDDIR:dir-Secret", StateFolder.File("state.json")}};
  std::string Logged;
  std::unique_ptr<TDirDriver> Driver;

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};

TEST_F(TDirAmazonS3EndToEndTest, ABucketPrefixMatchesItsLocalCopyUntilAnObjectChanges)
{
  ASSERT_NE(Server.Port(), 0);
  TTestFolder copy;
  VtForceDirs(copy.File("sub/deeper"));
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "alpha"}, {"sub/b b.txt", std::string(70000, 'b')}, {"sub/deeper/\xc3\xa4rger.txt", "umlaut"}};
  std::string script;
  for (const auto& [path, data] : files) {
    WriteTestFile(copy.File(path), data);
    // The body is read from the local copy, so both sides start with equal bytes; a.txt becomes
    // the key tree/a.txt.
    script += "s3.put_object(Bucket='bucket', Key='tree/" + path + "', Body=open('" + copy.File(path) + "', 'rb').read())\n";
  }
  ASSERT_EQ(Boto(script + "print('ok')\n"), "ok\n");
  // Two profiles of the bucket: the second's tree is listed afresh.
  for (const char* name : {"Store", "Again"}) {
    TAmazonS3Profile profile;
    profile.SetManager(ProfileManager.get());
    profile.New();
    profile.Bucket = "bucket";
    profile.AccessKeyID = "AKIDDIR";
    profile.SetSecretAccessKey("dir-Secret");
    profile.Save(name);
  }
  // Logged is streamed only on a mismatch, after Compare has filled it.
  EXPECT_EQ(Compare("profile:Store?tree/", copy.Path()), std::vector<std::string>{}) << Logged;
  ASSERT_EQ(Boto("s3.put_object(Bucket='bucket', Key='tree/sub/b b.txt', Body=b'changed')\nprint('ok')\n"), "ok\n");
  // The store now holds 7 bytes against 70000 locally; the row's path is relative to tree/.
  EXPECT_EQ(Compare("profile:Again?tree/", copy.Path()), std::vector<std::string>{"D sub/b b.txt"});
  // Logged covers the second run only, since each Compare overwrites it.
  EXPECT_EQ(Logged.find("dir-Secret"), std::string::npos);
}
