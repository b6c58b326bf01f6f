// The object store: the signature against the published examples, the
// profile and where its credentials come from, and the resource against the
// tests' own store (FakeS3.py: every signature checked by botocore's signer)
// with boto3 reading and writing the same buckets, and against s3rver (a
// store written by others, from tests/Vfs/S3, installed by scripts/install-deps).
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "TestEnv.h"
#include "VfsAmazonS3ResourceImpl.h"
#include "VfsCopyJobs.h"
#include "VfsDavTestSupport.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsTlsTestSupport.h"
#include "VfsWriteJobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* KeyID = "AKIDTESTS3";
constexpr const char* Secret = "s3-Secret-Key/For+Tests";
constexpr const char* TokenKeyID = "AKIDTOKEN";
constexpr const char* TokenSecret = "token-Secret-Key";
constexpr const char* Token = "Session-Token-Of-The-Tests";

struct TSignCase {
  const char* Name;
  TVfsS3SignInput Input;
  const char* KeyID;
  const char* Secret;
  const char* Signature;
};

}  // namespace

TEST(VfsAmazonS3Sign, SignaturesMatchThePublishedExamples)
{
  const std::string empty = VfsEmptyPayloadHash;
  const TSignCase cases[] = {
      {"get-vanilla",
       {.Method = "GET", .Host = "example.amazonaws.com", .Path = "/", .Query = {},
        .Headers = {{"X-Amz-Date", "20150830T123600Z"}}, .PayloadHash = empty, .AmzDate = "20150830T123600Z",
        .Region = "us-east-1", .Service = "service"},
       "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"GET object with a range",
       {.Method = "GET", .Host = "examplebucket.s3.amazonaws.com", .Path = "/test.txt", .Query = {},
        .Headers = {{"Range", "bytes=0-9"}, {"x-amz-content-sha256", empty}, {"x-amz-date", "20130524T000000Z"}},
        .PayloadHash = empty, .AmzDate = "20130524T000000Z", .Region = "us-east-1", .Service = "s3"},
       "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"GET bucket with a query",
       {.Method = "GET", .Host = "examplebucket.s3.amazonaws.com", .Path = "/",
        .Query = {{"prefix", "J"}, {"max-keys", "2"}},
        .Headers = {{"x-amz-content-sha256", empty}, {"x-amz-date", "20130524T000000Z"}}, .PayloadHash = empty,
        .AmzDate = "20130524T000000Z", .Region = "us-east-1", .Service = "s3"},
       "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const TSignCase& c : cases) {
    TVfsS3Credentials credentials;
    credentials.KeyID = c.KeyID;
    credentials.Secret = c.Secret;
    const TVfsS3Signature s = VfsS3Sign(c.Input, credentials);
    EXPECT_EQ(s.Signature, c.Signature) << c.Name << "\n" << s.CanonicalRequest;
    EXPECT_THAT(s.Authorization, HasSubstr(std::string("Credential=") + c.KeyID + "/" + c.Input.AmzDate.substr(0, 8)));
  }
  EXPECT_EQ(VfsSha256Hex(""), empty);
  EXPECT_EQ(VfsS3UriEncode("a b/ä~*", false), "a%20b/%C3%A4~%2A");
  EXPECT_EQ(VfsS3UriEncode("a/b", true), "a%2Fb");
}

TEST(VfsAmazonS3Sign, BucketsAreAddressedByHostUnlessTheirNameCannotBeOne)
{
  TVfsS3Client c;
  c.Region = "eu-west-1";
  struct TCase {
    const char* Bucket;
    const char* Key;
    const char* URL;
  };
  for (const TCase& t : {TCase{"my-bucket", "a b/c", "https://my-bucket.s3.dualstack.eu-west-1.amazonaws.com/a%20b/c"},
                         TCase{"my.dotted.bucket", "k", "https://s3.dualstack.eu-west-1.amazonaws.com/my.dotted.bucket/k"},
                         TCase{"Upper_Case", "", "https://s3.dualstack.eu-west-1.amazonaws.com/Upper_Case/"},
                         TCase{"", "", "https://s3.dualstack.eu-west-1.amazonaws.com/"}}) {
    TVfsS3Request r;
    r.Bucket = t.Bucket;
    r.Key = t.Key;
    r.Query = {{"X-Amz-Signature", "never shown"}};
    EXPECT_EQ(c.LogURL(r), t.URL) << t.Bucket;
  }
  c.Region = "us-east-1";
  EXPECT_EQ(c.LogURL(TVfsS3Request{}), "https://s3.dualstack.us-east-1.amazonaws.com/");
}

TEST(VfsAmazonS3Sign, RegionIdsAndErrorDocuments)
{
  EXPECT_EQ(VfsS3FixupRegionId(""), "us-east-1");
  EXPECT_EQ(VfsS3FixupRegionId("EU"), "eu-west-1");
  EXPECT_EQ(VfsS3FixupRegionId("ap-south-1"), "ap-south-1");
  for (const char* bad : {"", "evil.example.com", "a/b", "EU", "x:1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
    EXPECT_FALSE(VfsS3IsValidRegionId(bad)) << bad;
  EXPECT_TRUE(VfsS3IsValidRegionId("eu-central-1"));
  std::string code, message;
  EXPECT_TRUE(VfsS3ReadError("<Error><Code>AccessDenied</Code><Message>No\x01 way</Message></Error>", code, message));
  EXPECT_EQ(code, "AccessDenied");
  EXPECT_EQ(message, "No? way");
  EXPECT_FALSE(VfsS3ReadError("not xml <", code, message));
  EXPECT_FALSE(VfsS3ReadError("<!DOCTYPE x [<!ENTITY e 'boom'>]><Error><Code>&e;</Code></Error>", code, message));
  EXPECT_EQ(code, "");
}

// ---------------------------------------------------------------------------
// Profiles and credentials

class VfsAmazonS3Test : public VfsTlsTest {
protected:
  VfsAmazonS3Test()
  {
    EXPECT_TRUE(VfsRegisterAmazonS3(*VfsManager(), Policies));
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    VfsSetAmazonS3LoginDialog([this](TComponent*, const TVfsAmazonS3LoginPrompt& APrompt, TVfsAmazonS3LoginDone ADone) {
      S3Prompts.push_back(APrompt);
      TVfsAmazonS3LoginAnswer answer;
      if (!S3Answers.empty()) {
        answer = S3Answers.front();
        S3Answers.pop_front();
      }
      ADone(answer);
    });
  }
  ~VfsAmazonS3Test() override
  {
    for (const auto& root : Roots) root->DestroyRoot();
    Roots.clear();
    VfsSetAmazonS3LoginDialog({});
    VfsSetAmazonS3Hosts(VfsAmazonS3DefaultGlobalHost, VfsAmazonS3DefaultRegionHost);
    GetProfileClasses().Remove(&TAmazonS3Profile::ClassRec);
  }

  std::unique_ptr<TAmazonS3Profile> NewProfile(const std::string& ABucket, const std::string& AKey = KeyID,
                                               const std::string& ASecret = Secret)
  {
    auto profile = std::make_unique<TAmazonS3Profile>();
    profile->Policies = &Policies;
    profile->New();
    profile->Bucket = ABucket;
    profile->AccessKeyID = AKey;
    profile->SetSecretAccessKey(ASecret);
    return profile;
  }
  TVfsRef<TVfsEntry> Root(std::unique_ptr<TAmazonS3Profile> AProfile)
  {
    const std::string name = "S3 " + std::to_string(Roots.size());
    AProfile->Save(name);
    Roots.push_back(TVfsEntry::CreateRoot(std::make_unique<TVfsAmazonS3Resource>(std::move(AProfile)), "profile:" + name));
    return Roots.back();
  }
  TVfsRef<TVfsEntry> Root(const std::string& ABucket) { return Root(NewProfile(ABucket)); }
  static TVfsAmazonS3Resource& S3(IVfsEntry* ARoot) { return *static_cast<TVfsAmazonS3Resource*>(ARoot->Resource()); }

  template <class TMake>
  TJobStatus Run(TMake AMake, const std::function<void(TJob*)>& AAfter = {})
  {
    TJobContext context(&LogOwner);
    TJob* job = AMake(&context);
    context.Run();
    context.WaitFor();
    if (AAfter) AAfter(job);
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Log->Clear();
    Error = job->ErrorMessage();
    Logged += Error + "\n";
    return job->Status();
  }
  TJobStatus Load(IVfsEntry* AFolder)
  {
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsLoadDirJob>(AFolder, false); });
  }
  std::string Read(IVfsEntry* AEntry)
  {
    std::string data;
    Run([&](TJobContext* C) { return C->MakeJob<TVfsGetStreamJob>(AEntry); },
        [&data](TJob* AJob) {
          if (const std::shared_ptr<TStream> s = static_cast<TVfsGetStreamJob*>(AJob)->TakeStream()) {
            data.resize(static_cast<std::size_t>(s->Size()));
            s->SetPosition(0);
            if (!data.empty()) s->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
          }
        });
    return data;
  }
  TJobStatus Put(IVfsEntry* AFolder, const std::string& AName, const std::string& AData)
  {
    WriteTestFile(Local.File("upload"), AData);
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(Local.File("upload"), AFolder, AName, nullptr); });
  }
  static IVfsEntryExRef Child(IVfsEntry* AFolder, const std::string& AName)
  {
    IVfsEntryExRef child;
    static_cast<IVfsEntryEx*>(AFolder)->FindChild(AName, child, false);
    return child;
  }
  static std::string Names(IVfsEntry* AFolder)
  {
    std::map<std::string, std::string> names;
    IVfsEnumEntriesExRef e = static_cast<IVfsEntryEx*>(AFolder)->EnumChildren(false);
    IVfsEntryExRef child;
    while (e->Next(child)) names[child->Name()] = child->IsDir() ? "/" : ":" + std::to_string(child->Size());
    std::string out;
    for (const auto& [name, kind] : names) out += name + kind + " ";
    return out;
  }

  TDvLog* Log = new TDvLog(&LogOwner);
  std::string Logged;
  std::vector<TVfsRef<TVfsEntry>> Roots;
  std::deque<TVfsAmazonS3LoginAnswer> S3Answers;
  std::vector<TVfsAmazonS3LoginPrompt> S3Prompts;
  TTestFolder Local;
};

TEST_F(VfsAmazonS3Test, ProfilesWriteOnlyTheSettingsOfTheirSource)
{
  struct TCase {
    TAmazonS3AuthType Type;
    bool KeysStored, FileStored;
  };
  for (const TCase c : {TCase{awsAuthProfile, true, false}, TCase{awsAuthCredFile, false, true},
                        TCase{awsAuthEnvVars, false, false}}) {
    auto p = NewProfile("b");
    p->SetAuthType(c.Type);
    p->CredFilePath = "/creds";
    p->CredFileProfile = "work";
    const std::string name = "Stored " + std::to_string(c.Type);
    p->Save(name);
    TVtXMLElement* node = ProfileManager->NodeOf("TAmazonS3Profile", name, false);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->NodeOf("AccessKeyID") != nullptr, c.KeysStored) << c.Type;
    EXPECT_EQ(node->NodeOf("CredFilePath") != nullptr, c.FileStored) << c.Type;
    EXPECT_EQ(node->NodeOf("CredFileProfile") != nullptr, c.FileStored) << c.Type;
    TVtXMLNode* secret = node->NodeOf("SecretAccessKey");
    ASSERT_EQ(secret != nullptr, c.KeysStored) << c.Type;
    if (secret) {
      EXPECT_THAT(secret->AttrStr("Value"), testing::StartsWith("DVmp|1|"));
    }
    // Read back with the key.
    TAmazonS3Profile reread;
    reread.Policies = &Policies;
    reread.Open(node);
    EXPECT_EQ(reread.AuthType(), c.Type);
    EXPECT_EQ(reread.SecretAccessKey(), c.KeysStored ? Secret : "");
  }
  TAmazonS3Profile p;
  EXPECT_EQ(p.ClassTitle(), "Amazon S3 Profile");
  EXPECT_EQ(p.ImageIndex(), 212);
  for (int variant = 0; variant < p.DummyCount(); ++variant) {
    p.PropsDummy(variant);
    EXPECT_EQ(p.AuthType(), static_cast<TAmazonS3AuthType>(variant));
  }
  EXPECT_EQ(p.DummyCount(), 3);
}

TEST_F(VfsAmazonS3Test, CredentialsComeFromTheProfileTheFilesOrTheEnvironment)
{
  TTestFolder home;
  TScopedEnv homeVar{"HOME", home.Path()};
  TScopedEnv shared{"AWS_SHARED_CREDENTIALS_FILE", std::nullopt};
  TScopedEnv config{"AWS_CONFIG_FILE", std::nullopt};
  TScopedEnv envId{"AWS_ACCESS_KEY_ID", std::nullopt};
  TScopedEnv envSecret{"AWS_SECRET_ACCESS_KEY", std::nullopt};
  TScopedEnv envToken{"AWS_SESSION_TOKEN", std::nullopt};
  TScopedEnv envProfile{"AWS_PROFILE", std::nullopt};
  VtForceDirs(home.File(".aws/"));
  WriteTestFile(home.File(".aws/credentials"),
                "[Default]\naws_access_key_id = FILEDEFAULT\nAWS_Secret_Access_Key=file-default-secret\n"
                "[other]\naws_access_key_id = FILEOTHER\n");
  WriteTestFile(home.File(".aws/config"),
                "# the config file's form\n[profile work]\naws_access_key_id = CONFIGWORK\n"
                "aws_secret_access_key = config-work-secret\ns3 =\n  aws_access_key_id = NESTED\n"
                "aws_session_token = config-token\n[profile default]\naws_access_key_id = NOTDEFAULT\n");
  WriteTestFile(home.File("alt.ini"), "[work]\naws_access_key_id=ALTWORK\n");

  struct TCase {
    const char* Name;
    TAmazonS3AuthType Type;
    const char* FilePath;
    const char* FileProfile;
    std::map<std::string, std::string> Env;
    const char* KeyID;
    const char* Secret;
    const char* Token;
  };
  const TCase cases[] = {
      {"profile", awsAuthProfile, "", "", {}, KeyID, Secret, ""},
      {"standard default", awsAuthCredFile, "", "", {}, "FILEDEFAULT", "file-default-secret", ""},
      {"default only as itself", awsAuthCredFile, "~/.aws/config", "default", {}, "", "", ""},
      {"profile work from config", awsAuthCredFile, "", "work", {}, "CONFIGWORK", "config-work-secret", "config-token"},
      {"section without secret", awsAuthCredFile, "", "other", {}, "FILEOTHER", "", ""},
      {"a named file", awsAuthCredFile, "~/alt.ini", "WORK", {}, "ALTWORK", "", ""},
      {"no such section", awsAuthCredFile, "", "nothing", {}, "", "", ""},
      {"environment keys", awsAuthEnvVars, "", "",
       {{"AWS_ACCESS_KEY_ID", "ENVKEY"}, {"AWS_SECRET_ACCESS_KEY", "env-secret"}, {"AWS_SESSION_TOKEN", "env-token"},
        {"AWS_PROFILE", "work"}},
       "ENVKEY", "env-secret", "env-token"},
      {"environment profile", awsAuthEnvVars, "", "", {{"AWS_ACCESS_KEY_ID", ""}, {"AWS_PROFILE", "work"}},
       "CONFIGWORK", "config-work-secret", "config-token"},
      {"environment files", awsAuthEnvVars, "", "",
       {{"AWS_SHARED_CREDENTIALS_FILE", home.File("alt.ini")}, {"AWS_PROFILE", "work"}}, "ALTWORK", "", ""},
      {"environment default", awsAuthEnvVars, "", "", {}, "FILEDEFAULT", "file-default-secret", ""},
  };
  for (const TCase& c : cases) {
    std::vector<std::unique_ptr<TScopedEnv>> env;
    for (const auto& [name, value] : c.Env) env.push_back(std::make_unique<TScopedEnv>(name.c_str(), value));
    auto p = NewProfile("");
    p->SetAuthType(c.Type);
    p->CredFilePath = c.FilePath;
    p->CredFileProfile = c.FileProfile;
    const TVfsS3Credentials found = AmazonS3ReadCredentials(*p);
    EXPECT_EQ(found.KeyID, c.KeyID) << c.Name;
    EXPECT_EQ(found.Secret, c.Secret) << c.Name;
    EXPECT_EQ(found.Token, c.Token) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Against the tests' store

class VfsAmazonS3StoreTest : public VfsAmazonS3Test {
protected:
  VfsAmazonS3StoreTest()
  {
    VfsSetAmazonS3Hosts(Address(), Address());
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Server.Port()); }
  // The store's state: its pending multipart uploads and request lines.
  std::string State() const { return ReadTestFile(StateFile); }
  int Pending() const
  {
    const std::string s = State();
    const std::size_t at = s.find("\"pending\": ");
    return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 11);
  }
  // Runs a boto3 script against the store (with the test's key and CA); its output.
  std::string Boto(const std::string& AScript)
  {
    const std::string script = Local.File("boto.py");
    WriteTestFile(script, "import boto3, sys\nfrom botocore.config import Config\n"
                          "try:\n"  // botocore before 1.36 has no checksum options
                          "  config = Config(s3={'addressing_style': 'path'}, request_checksum_calculation="
                          "'when_required', response_checksum_validation='when_required')\n"
                          "except TypeError:\n  config = Config(s3={'addressing_style': 'path'})\n"
                          "s3 = boto3.client('s3', endpoint_url='https://" + Address() + "', region_name='us-east-1',"
                          " aws_access_key_id='" + KeyID + "', aws_secret_access_key='" + Secret + "',"
                          " verify='" + Certificates->File("root.pem") + "', config=config)\n" + AScript);
    return DavShell("python3 " + DavQuoted(script) + " 2>&1");
  }

  TTestFolder StateFolder;
  std::string StateFile = StateFolder.File("state.json");
  TTestServer Server{{"python3", VFS_FAKE_S3, Certificates->File("chain.pem"), Certificates->File("leaf.key"),
                      std::string(KeyID) + ":" + Secret + "," + TokenKeyID + ":" + TokenSecret + ":" + Token +
                          ",AKIDNEW:new-Secret",
                      StateFile}};
};

TEST_F(VfsAmazonS3StoreTest, BucketsListReadAndWriteAsFolders)
{
  ASSERT_NE(Server.Port(), 0);
  // boto3 writes, we list and read.
  ASSERT_EQ(Boto("for k in ['a.txt', 'dir/', 'dir/x.bin', 'dir/sub/y', 'noMarker/z', 'odd//name', 'odd/./dot',"
                 " 'sp ace+%.txt']:\n  s3.put_object(Bucket='bucket', Key=k, Body=('data of ' + k).encode())\n"
                 "print('ok')\n"),
            "ok\n");
  auto root = Root(NewProfile(""));
  ASSERT_EQ(Load(root.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(root.get()), "bad-region/ brokenloc/ bucket/ far-bucket/ locked/ ");
  IVfsEntryExRef bucket = Child(root.get(), "bucket");
  ASSERT_EQ(Load(bucket.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(bucket.get()), "a.txt:13 dir/ noMarker/ odd/ sp ace+%.txt:20 ");
  EXPECT_EQ(root->Resource()->GetSpec(bucket.get()), "profile:S3 0?bucket/");
  IVfsEntryExRef dir = Child(bucket.get(), "dir");
  ASSERT_EQ(Load(dir.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(dir.get()), "sub/ x.bin:17 ");
  // Keys that give no valid name are skipped, with a log line each.
  ASSERT_EQ(Load(Child(bucket.get(), "odd").get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(Child(bucket.get(), "odd").get()), "");
  EXPECT_THAT(Logged, HasSubstr("skipped the key \"odd//\""));
  EXPECT_THAT(Logged, HasSubstr("skipped the key \"odd/./\""));
  EXPECT_EQ(Read(Child(dir.get(), "x.bin").get()), "data of dir/x.bin");
  EXPECT_EQ(Read(Child(bucket.get(), "sp ace+%.txt").get()), "data of sp ace+%.txt");
  // Listings came two keys at a time, and every page was asked.
  EXPECT_THAT(State(), HasSubstr("continuation-token=2"));

  // Keys and specs, with and without a fixed bucket.
  auto fixed = Root("bucket");
  std::string b, k;
  TVfsAmazonS3Resource& s3 = S3(root.get());
  s3.EntryToKey(Child(dir.get(), "x.bin").get(), b, k);
  EXPECT_EQ(b + "|" + k, "bucket|dir/x.bin");
  s3.EntryToKey(dir.get(), b, k);
  EXPECT_EQ(b + "|" + k, "bucket|dir/");
  s3.EntryToKey(bucket.get(), b, k);
  EXPECT_EQ(b + "|" + k, "bucket|");
  s3.EntryToKey(root.get(), "new", b, k);
  EXPECT_EQ(b + "|" + k, "new|");
  s3.EntryToKey(dir.get(), "n", b, k);
  EXPECT_EQ(b + "|" + k, "bucket|dir/n");
  S3(fixed.get()).EntryToKey(fixed.get(), "n", b, k);
  EXPECT_EQ(b + "|" + k, "bucket|n");
  EXPECT_EQ(TVfsAmazonS3Resource::KeyToName("a/b/"), "b");

  // Lookups: a file, a folder through its marker, a folder without one.
  IVfsEntryRef found;
  for (const auto& lookup : std::vector<std::pair<std::string, TVfsEntryType>>{
           {"profile:S3 2?dir/x.bin", etFile}, {"profile:S3 3?dir", etDir}, {"profile:S3 4?noMarker", etDir}}) {
    const std::string& spec = lookup.first;
    const TVfsEntryType type = lookup.second;
    auto other = Root("bucket");
    ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsResourceGetEntryJob>(other.get(), spec); },
                  [&](TJob* J) { found = static_cast<TVfsResourceGetEntryJob*>(J)->Found(); }),
              jsSuccess)
        << spec << Logged;
    ASSERT_TRUE(found) << spec;
    EXPECT_EQ(found->EntryType(), type) << spec;
  }

  // Writes: a small file, a folder, copies, moves, renames, deletes.
  ASSERT_EQ(Put(fixed.get(), "new file.txt", "fresh"), jsSuccess) << Logged;
  EXPECT_EQ(Boto("print(s3.get_object(Bucket='bucket', Key='new file.txt')['Body'].read().decode())"), "fresh\n");
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(fixed.get(), "made", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Logged;
  IVfsEntryExRef made = Child(fixed.get(), "made");
  ASSERT_TRUE(made);
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsMoveToJob>(Child(fixed.get(), "new file.txt").get(), made.get(), "moved.txt",
                                               TVfsCopyToOptions{});
            }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(made.get(), "moved.txt").get(), "renamed.txt"); }),
            jsSuccess)
      << Logged;
  EXPECT_EQ(Boto("print(sorted(o['Key'] for o in s3.list_objects_v2(Bucket='bucket', Prefix='made/')['Contents']))"),
            "['made/', 'made/renamed.txt']\n");
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(made.get(), "other"); }), jsError);
  EXPECT_THAT(Error, HasSubstr("Renaming folders is not supported"));
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsDeleteFileJob>(Child(made.get(), "renamed.txt").get(), false); }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(made.get(), false); }), jsSuccess) << Logged;
  EXPECT_EQ(Boto("print(s3.list_objects_v2(Bucket='bucket', Prefix='made').get('KeyCount'))"), "0\n");
  // Buckets are made and removed at the root of a profile without one.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(root.get(), "newbucket", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(Child(root.get(), "newbucket").get(), false); }),
            jsSuccess)
      << Logged;
  EXPECT_THAT(Boto("print([b['Name'] for b in s3.list_buckets()['Buckets']])"), Not(HasSubstr("newbucket")));
  EXPECT_TRUE(S3Prompts.empty());
  EXPECT_THAT(Logged + AllText + State(), Not(HasSubstr(Secret)));
}

TEST_F(VfsAmazonS3StoreTest, LargeUploadsGoInPartsAndFailedOnesLeaveNoParts)
{
  ASSERT_NE(Server.Port(), 0);
  auto root = Root("bucket");
  std::string big(TVfsAmazonS3Resource::MultipartThreshold + 1, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  ASSERT_EQ(Put(root.get(), "big.bin", big), jsSuccess) << Logged;
  EXPECT_EQ(Child(root.get(), "big.bin")->Size(), static_cast<std::int64_t>(big.size()));
  const std::string state = State();
  EXPECT_THAT(state, HasSubstr("partNumber=3"));
  EXPECT_THAT(state, Not(HasSubstr("partNumber=4")));
  EXPECT_EQ(Pending(), 0);
  // boto3 reads back what we wrote, byte for byte; we read it too.
  EXPECT_EQ(Boto("import hashlib\nprint(hashlib.sha256(s3.get_object(Bucket='bucket', Key='big.bin')['Body'].read())"
                 ".hexdigest())"),
            VfsSha256Hex(big) + "\n");
  EXPECT_EQ(Read(Child(root.get(), "big.bin").get()), big);
  // One below the threshold goes whole.
  ASSERT_EQ(Put(root.get(), "whole.bin", big.substr(0, TVfsAmazonS3Resource::MultipartThreshold - 1)), jsSuccess);
  EXPECT_THAT(State(), Not(HasSubstr("/bucket/whole.bin uploads=")));

  // A part the store refuses: the upload is aborted, the job fails.
  EXPECT_EQ(Put(root.get(), "fail-part.bin", big), jsError);
  EXPECT_THAT(Error, HasSubstr("internal error"));
  EXPECT_EQ(Pending(), 0) << State();
  EXPECT_THAT(State(), HasSubstr("DELETE /bucket/fail-part.bin uploadId="));
  EXPECT_FALSE(Child(root.get(), "fail-part.bin"));

  // A cancelled upload is aborted too.
  WriteTestFile(Local.File("slow"), big);
  TJobContext context(&LogOwner);
  TJob* job = context.MakeJob<TVfsPutFileJob>(Local.File("slow"), root.get(), "slow-part.bin", nullptr);
  context.Run();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (State().find("slow-part.bin partNumber=2") == std::string::npos && std::chrono::steady_clock::now() < until) {
    VtProcessMainThreadCalls(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  context.Cancel();
  context.WaitFor();
  EXPECT_EQ(job->Status(), jsCancelled) << job->ErrorMessage();
  for (auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       Pending() != 0 && std::chrono::steady_clock::now() < wait;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Pending(), 0);
  EXPECT_THAT(State(), HasSubstr("DELETE /bucket/slow-part.bin uploadId="));
}

TEST_F(VfsAmazonS3StoreTest, RegionsAreLearnedCorrectedAndCheckedBeforeUse)
{
  ASSERT_NE(Server.Port(), 0);
  // Asked once: the bucket's location, then the requests signed for it.
  auto far = Root("far-bucket");
  ASSERT_EQ(Put(far.get(), "x", "far"), jsSuccess) << Logged;
  ASSERT_EQ(Load(far.get()), jsSuccess) << Logged;
  EXPECT_EQ(S3(far.get()).CachedRegion("far-bucket"), "eu-central-1");
  EXPECT_EQ(DavShell("grep -o 'location=' " + DavQuoted(StateFile) + " | wc -l"), "1\n");
  // Not allowed to ask: the default, corrected by the store's 301 and the
  // request repeated once.
  auto locked = Root("locked");
  ASSERT_EQ(Load(locked.get()), jsSuccess) << Logged;
  EXPECT_EQ(S3(locked.get()).CachedRegion("locked"), "eu-west-2");
  // A failing location is an error and nothing is cached.
  auto broken = Root("brokenloc");
  EXPECT_EQ(Load(broken.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("internal error"));
  EXPECT_EQ(S3(broken.get()).CachedRegion("brokenloc"), "");
  // A region that is no region id never becomes part of a host name.
  auto bad = Root("bad-region");
  EXPECT_EQ(Load(bad.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("invalid region"));
  EXPECT_EQ(S3(bad.get()).CachedRegion("bad-region"), "");
}

TEST_F(VfsAmazonS3StoreTest, RefusedKeysPromptAndDeniedAccessIsAnError)
{
  ASSERT_NE(Server.Port(), 0);
  // Denied by policy: the store's message, no prompt.
  auto root = Root("bucket");
  WriteTestFile(Local.File("d"), "x");
  EXPECT_EQ(Put(root.get(), "denied/x", "x"), jsError);
  EXPECT_THAT(Error, HasSubstr("Access Denied by the bucket policy"));
  EXPECT_TRUE(S3Prompts.empty());

  // Unknown key, then a wrong secret: each prompts; the keys given are
  // saved into the profile, encrypted.
  for (const char* wrongKey : {"AKIDUNKNOWN", KeyID}) {
    S3Prompts.clear();
    auto wrong = Root(NewProfile("bucket", wrongKey, "wrong-Secret"));
    S3Answers.push_back({true, "AKIDNEW", "new-Secret"});
    ASSERT_EQ(Load(wrong.get()), jsSuccess) << wrongKey << Logged;
    ASSERT_EQ(S3Prompts.size(), 1u) << wrongKey;
    EXPECT_THAT(S3Prompts[0].Message, HasSubstr(std::string(wrongKey) == KeyID ? "signature" : "Access Key Id"));
    EXPECT_EQ(S3Prompts[0].AccessKeyID, wrongKey);
    auto* profile = S3(wrong.get()).Profile();
    EXPECT_EQ(profile->AccessKeyID, "AKIDNEW");
    EXPECT_EQ(profile->SecretAccessKey(), "new-Secret");
    TVtXMLElement* node = ProfileManager->NodeOf("TAmazonS3Profile", profile->LongName(), false);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->NodeOf("SecretAccessKey"));
    EXPECT_THAT(node->NodeOf("SecretAccessKey")->AttrStr("Value"), testing::StartsWith("DVmp|1|"));
    EXPECT_EQ(node->NodeOf("AccessKeyID")->AttrStr("Value"), "AKIDNEW");
  }
  // A cancelled prompt ends the job with the store's message.
  S3Prompts.clear();
  auto refused = Root(NewProfile("bucket", "AKIDUNKNOWN", "x"));
  EXPECT_EQ(Load(refused.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("Access Key Id"));
  EXPECT_EQ(S3Prompts.size(), 1u);

  // A session token from the environment is signed and accepted.
  TScopedEnv id{"AWS_ACCESS_KEY_ID", TokenKeyID};
  TScopedEnv secret{"AWS_SECRET_ACCESS_KEY", TokenSecret};
  TScopedEnv token{"AWS_SESSION_TOKEN", Token};
  auto env = NewProfile("bucket");
  env->SetAuthType(awsAuthEnvVars);
  auto envRoot = Root(std::move(env));
  ASSERT_EQ(Load(envRoot.get()), jsSuccess) << Logged;
  EXPECT_THAT(Logged + AllText, Not(AnyOf(HasSubstr(Secret), HasSubstr(TokenSecret), HasSubstr(Token),
                                          HasSubstr("new-Secret"), HasSubstr("Signature="))));
}

// ---------------------------------------------------------------------------
// Against s3rver, a store written by others

class VfsAmazonS3RverTest : public VfsAmazonS3Test {
protected:
  VfsAmazonS3RverTest()
  {
    VfsSetAmazonS3Hosts(Address(), Address());
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Server.Port()); }

  TTestFolder Data;
  TTestServer Server{{"env", std::string("NODE_PATH=") + VFS_S3RVER_MODULES, "node", VFS_S3RVER_SERVER,
                      Certificates->File("chain.pem"), Certificates->File("leaf.key"), KeyID, Secret, Data.Path()}};
};

TEST_F(VfsAmazonS3RverTest, AStoreOfOthersListsReadsWritesAndRefusesAnUnknownKey)
{
  ASSERT_NE(Server.Port(), 0) << "s3rver is needed (scripts/install-deps)";
  auto root = Root(NewProfile(""));
  ASSERT_EQ(Load(root.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(root.get()), "bucket/ ");
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(root.get(), "second", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Logged;
  IVfsEntryExRef bucket = Child(root.get(), "bucket");
  ASSERT_EQ(Put(bucket.get(), "small.txt", "small"), jsSuccess) << Logged;
  std::string big(TVfsAmazonS3Resource::MultipartThreshold + 1, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 777);
  ASSERT_EQ(Put(bucket.get(), "big.bin", big), jsSuccess) << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(bucket.get(), "folder", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsCopyToJob>(Child(bucket.get(), "small.txt").get(), Child(root.get(), "second").get(),
                                               "copied.txt", TVfsCopyToOptions{});
            }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(bucket.get(), "small.txt").get(), "renamed.txt"); }),
            jsSuccess)
      << Logged;

  // A fresh resource lists and reads what the first wrote.
  auto again = Root(NewProfile(""));
  ASSERT_EQ(Load(again.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(again.get()), "bucket/ second/ ");
  IVfsEntryExRef bucket2 = Child(again.get(), "bucket");
  ASSERT_EQ(Load(bucket2.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(bucket2.get()), "big.bin:" + std::to_string(big.size()) + " folder/ renamed.txt:5 ");
  EXPECT_EQ(Read(Child(bucket2.get(), "big.bin").get()), big);
  ASSERT_EQ(Load(Child(again.get(), "second").get()), jsSuccess) << Logged;
  EXPECT_EQ(Read(Child(Child(again.get(), "second").get(), "copied.txt").get()), "small");

  // Folders and buckets are removed once empty.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(Child(bucket2.get(), "folder").get(), false); }),
            jsSuccess)
      << Logged;
  IVfsEntryExRef second = Child(again.get(), "second");
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsDeleteFileJob>(Child(second.get(), "copied.txt").get(), false); }),
            jsSuccess)
      << Logged;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(second.get(), false); }), jsSuccess) << Logged;
  auto third = Root(NewProfile(""));
  ASSERT_EQ(Load(third.get()), jsSuccess) << Logged;
  EXPECT_EQ(Names(third.get()), "bucket/ ");

  // s3rver 3.7 checks the key id, not a Signature Version 4 signature (the
  // tests' own store carries the signature cases): an unknown key prompts.
  auto wrong = Root(NewProfile("bucket", "AKIDUNKNOWN", Secret));
  EXPECT_EQ(Load(wrong.get()), jsError);
  ASSERT_EQ(S3Prompts.size(), 1u);
  EXPECT_THAT(S3Prompts[0].Message, HasSubstr("Access Key Id"));
  EXPECT_THAT(Logged + AllText, Not(HasSubstr(Secret)));
}
