// The HTTP store against the tests' own server on 127.0.0.1 (tests/TestServers.h):
// resolving through the manager's jobs, reading through the content cache,
// TLS with the test certificates, refused redirects, credentials and cancel.
#include "Dv/DvJobsTestSupport.h"
#include "DvVersion.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFileCache.h"
#include "VfsHttp.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsRemotePrompts.h"
#include "VfsSSLCertValidator.h"
#include "VtHTTPClient.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using testing::HasSubstr;
using testing::Not;

class TVfsHttpTest : public TJobsTest {
protected:
  static void SetUpTestSuite()
  {
    static std::once_flag registered;
    std::call_once(registered, [] { VfsRegisterHttpResource(*VfsManager()); });
  }

  ~TVfsHttpTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
  }

  // The entry for ASpec through the manager's resolution job; AError gets
  // the job's error text, AException what it caught.
  IVfsEntryExRef Resolve(const std::string& ASpec, std::string* AError = nullptr,
                         std::shared_ptr<Exception>* AException = nullptr)
  {
    TJobContext* context = NewContext(true);
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, ASpec);
    context->Run();
    context->WaitFor();
    if (AError) *AError = job->Status() == jsSuccess ? "" : job->GetErrorString();
    if (AException) *AException = job->CapturedException();
    return job->Entry();
  }

  // The entry's content through the content cache.
  std::string Read(IVfsEntry* AEntry, std::string* AError = nullptr)
  {
    TJobContext* context = NewContext(true);
    TVfsGetCachedStreamJob* job = VfsManager()->FileCache().GetReadStream(context, AEntry);
    context->Run();
    const bool ok = job->WaitFor();
    if (AError) *AError = ok ? "" : job->GetErrorString();
    const std::shared_ptr<TStream> stream = ok ? job->TakeStream() : nullptr;
    if (!stream) return {};
    std::string text(static_cast<std::size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(text.data(), stream->Size());
    return text;
  }

  // The server's body of /file?size=N.
  static std::string FileBody(std::size_t ASize)
  {
    std::string body(ASize, '\0');
    for (std::size_t i = 0; i < ASize; ++i) body[i] = static_cast<char>((i % 65536) % 251);
    return body;
  }

  static TDateTime ServerTime() { return VtTimeToDateTime(VtEncodeDateTime(1994, 11, 6, 8, 49, 37, 0)); }

  TScopedEnv FHttpsProxy{"https_proxy", std::nullopt};
  TScopedEnv FHttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  TScopedEnv FHttpProxy{"http_proxy", std::nullopt};
};

TEST_F(TVfsHttpTest, URLsAreFilesOfOneRootWithSizeAndTimeFromTheHeaders)
{
  TTestHTTPServer server;
  // A query string is part of the one file's name.
  const std::string first = server.URL("/file?size=5000"), second = server.URL("/file?size=7");
  const IVfsEntryExRef a = Resolve(first);
  const IVfsEntryExRef b = Resolve(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Name(), first);
  EXPECT_EQ(a->Spec(), first);
  EXPECT_EQ(a->EntryType(), etFile);
  EXPECT_EQ(a->Size(), 5000);
  EXPECT_EQ(b->Size(), 7);
  EXPECT_DOUBLE_EQ(a->LastModified(), ServerTime());
  ASSERT_TRUE(a->ParentEx());
  EXPECT_EQ(a->ParentEx().get(), b->ParentEx().get());
  EXPECT_EQ(a->ParentEx()->Spec(), "http");
  EXPECT_EQ(Resolve(first).get(), a.get());
  // Resolving asked for headers only; reading downloads the body.
  EXPECT_FALSE(VfsManager()->FileCache().IsCached(a.get()));
  EXPECT_EQ(Read(a.get()), FileBody(5000));
  EXPECT_EQ(Read(b.get()), FileBody(7));

  TVfsResource* resource = a->HostResource();
  EXPECT_TRUE(resource->Features().Contains(vrfReadOnly));
  EXPECT_THROW(resource->RaiseExceptionIfReadOnly(), EResourceError);
  EXPECT_THROW(resource->CheckOp(vroPutStream), EUnsupportedResourceOp);
  EXPECT_THROW(resource->CheckOp(vroGetFile), EUnsupportedResourceOp);
}

TEST_F(TVfsHttpTest, AServerThatRefusesHeadIsAskedForTheContentWhileResolving)
{
  TTestHTTPServer server;
  const IVfsEntryExRef entry = Resolve(server.URL("/no-head"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Size(), 1000);
  EXPECT_DOUBLE_EQ(entry->LastModified(), ServerTime());
  EXPECT_TRUE(VfsManager()->FileCache().IsCached(entry.get()));
  EXPECT_EQ(Read(entry.get()), FileBody(1000));
}

TEST_F(TVfsHttpTest, HttpErrorsFailTheResolutionWithTheirStatus)
{
  TTestHTTPServer server;
  std::string error;
  EXPECT_FALSE(Resolve(server.URL("/missing"), &error));
  EXPECT_THAT(error, HasSubstr("Not Found"));

  // The resource raises the HTTP client's error with its status code.
  std::string spec = server.URL("/x");
  const IVfsEntryExRef root = VfsManager()->GetRootEntry(spec);
  ASSERT_TRUE(root);
  std::string remaining;
  try {
    root->Resource()->GetEntry(nullptr, nullptr, root.get(), server.URL("/missing"), remaining);
    ADD_FAILURE() << "no error";
  } catch (const EVtHttpClientError& e) {
    EXPECT_EQ(e.StatusCode, 404u);
  }
}

TEST_F(TVfsHttpTest, RedirectsLeaveNeitherHttpNorHttpsForHttp)
{
  TTestHTTPServer plain;
  TTestCertificates certificates;
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TTestHTTPServer secure("https", {certificates.File("chain.pem"), certificates.File("leaf.key")});

  std::string error;
  EXPECT_FALSE(Resolve(plain.URL("/redirect?to=file:///etc/passwd"), &error));
  EXPECT_THAT(error, HasSubstr("only http and https"));
  EXPECT_FALSE(Resolve(secure.URL("/redirect?to=" + plain.URL("/file?size=3")), &error));
  EXPECT_THAT(error, HasSubstr("Redirect from https"));
  // A redirect within https is followed.
  const IVfsEntryExRef followed = Resolve(secure.URL("/redirect?to=/file?size=3"), &error);
  ASSERT_TRUE(followed) << error;
  EXPECT_EQ(followed->Size(), 3);
}

TEST_F(TVfsHttpTest, ACertificateOfAnUnknownAuthorityIsRefusedUntilItsRootIsTrusted)
{
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TTestHTTPServer secure("https", {certificates.File("chain.pem"), certificates.File("leaf.key")});
  const std::string url = secure.URL("/file?size=10");
  std::string error;
  {
    TScopedEnv trusted("SSL_CERT_FILE", certificates.File("stranger.pem"));
    std::shared_ptr<Exception> exception;
    EXPECT_FALSE(Resolve(url, &error, &exception));
    const auto* tls = dynamic_cast<const EVtTLSError*>(exception.get());
    ASSERT_TRUE(tls) << error;
    EXPECT_TRUE(tls->Reasons.Contains(vrUnknownCA)) << tls->Message();
  }
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  const IVfsEntryExRef entry = Resolve(url, &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(Read(entry.get()), FileBody(10));
}

TEST_F(TVfsHttpTest, CredentialsOfAURLAreUsedButNeverNamedOrLogged)
{
  TTestHTTPServer server;
  const std::string plain = server.URL("/auth");
  const std::string withUser = "http://joe:s3cret@" + plain.substr(7);
  const IVfsEntryExRef entry = Resolve(withUser);
  ASSERT_TRUE(entry);
  for (const std::string& text : {entry->Name(), entry->Spec(), entry->LogSpec()}) {
    EXPECT_EQ(text, plain);
  }
  // Basic joe:s3cret
  EXPECT_EQ(Read(entry.get()), "auth=Basic am9lOnMzY3JldA==");

  std::string error;
  const std::string missing = "http://joe:s3cret@" + server.URL("/missing").substr(7);
  EXPECT_FALSE(Resolve(missing, &error));
  EXPECT_THAT(error, HasSubstr("Not Found"));
  EXPECT_THAT(error, Not(HasSubstr("s3cret")));
  for (const std::string& text : LogTexts()) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
  // The name never carries credentials, whoever makes the child.
  EXPECT_THROW(entry->ParentEx()->GetChild(withUser, etFile, false), EResourceError);
}

// The login and certificate questions, answered by hooks of the test's
// that record what was asked; trust stored in a settings folder of its own.
class TVfsHttpPromptTest : public TVfsHttpTest {
protected:
  TVfsHttpPromptTest()
  {
    DvSetSettingsDir(Settings.Path());
    VfsFreeSSLCertValidator();
    VfsSetHttpLoginDialog([this](TComponent*, const TVfsHttpLoginPrompt& APrompt, TVfsHttpLoginDone ADone) {
      Logins.push_back(APrompt);
      TVfsHttpLoginAnswer answer;
      if (!LoginAnswers.empty()) {
        answer = LoginAnswers.front();
        LoginAnswers.pop_front();
      }
      ADone(answer);
    });
    VfsSetValidateSSLCertDialog([this](TComponent*, const TVfsSSLCertPrompt& APrompt, TVfsSSLCertDone ADone) {
      CertHosts.push_back(APrompt.Host);
      ADone({AcceptCertificate, false});
    });
  }
  ~TVfsHttpPromptTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    VfsSetHttpLoginDialog({});
    VfsSetValidateSSLCertDialog({});
    VfsFreeSSLCertValidator();
    DvSetSettingsDir({});
  }

  TTestFolder Settings;
  std::vector<TVfsHttpLoginPrompt> Logins;
  std::deque<TVfsHttpLoginAnswer> LoginAnswers;
  std::vector<std::string> CertHosts;
  bool AcceptCertificate = false;
};

TEST_F(TVfsHttpPromptTest, A401AsksForTheLoginUntilTheServerTakesItAndReadsThePage)
{
  TTestHTTPServer server;
  const std::string url = server.URL("/basic");
  const std::string password = "p@ss: w0rd\xC3\xA9";
  LoginAnswers = {{true, "joe", "wrong", false}, {true, "joe", password, false}};
  std::string error;
  const IVfsEntryExRef entry = Resolve(url, &error);
  ASSERT_TRUE(entry) << error;
  ASSERT_EQ(Logins.size(), 2u);
  EXPECT_EQ(Logins[0].Server, url);
  EXPECT_EQ(Logins[0].Realm, "test pages");
  EXPECT_TRUE(Logins[0].WarnBasic);
  EXPECT_FALSE(Logins[0].ShowSave);
  EXPECT_EQ(Logins[0].UserName, "");
  // Refused: asked again with the user typed before.
  EXPECT_EQ(Logins[1].UserName, "joe");
  EXPECT_EQ(Logins[1].Password, "");
  EXPECT_EQ(entry->Name(), url);
  EXPECT_DOUBLE_EQ(entry->LastModified(), ServerTime());
  // The page reads with the typed login, not asked again.
  EXPECT_EQ(Read(entry.get()), "welcome");
  EXPECT_EQ(Logins.size(), 2u);
  for (const std::string& text : LogTexts()) EXPECT_THAT(text, Not(HasSubstr("p@ss")));

  // Cancelled: the 401 is the error, asked once.
  Logins.clear();
  TTestHTTPServer other;
  EXPECT_FALSE(Resolve(other.URL("/basic"), &error));
  EXPECT_THAT(error, HasSubstr("Unauthorized"));
  EXPECT_EQ(Logins.size(), 1u);
  // Without a dialog (the headless program) nobody is asked.
  VfsSetHttpLoginDialog({});
  EXPECT_FALSE(Resolve(other.URL("/basic?again"), &error));
  EXPECT_THAT(error, HasSubstr("Unauthorized"));
}

TEST_F(TVfsHttpPromptTest, AnUntrustedCertificateIsAskedAboutAndTrustedForThisRun)
{
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("stranger.pem"));
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TTestHTTPServer secure("https", {certificates.File("chain.pem"), certificates.File("leaf.key")});
  std::string error;
  EXPECT_FALSE(Resolve(secure.URL("/file?size=10"), &error));
  EXPECT_EQ(CertHosts, std::vector<std::string>{"127.0.0.1"});
  AcceptCertificate = true;
  const IVfsEntryExRef entry = Resolve(secure.URL("/file?size=10"), &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(CertHosts.size(), 2u);
  // Trusted for the host and port until the program ends: read without a question.
  EXPECT_EQ(Read(entry.get()), FileBody(10));
  EXPECT_EQ(Resolve(secure.URL("/file?size=3"))->Size(), 3);
  EXPECT_EQ(CertHosts.size(), 2u);
}

// Both a slow body and one that stops after its first bytes end within a
// second of the cancel.
TEST_F(TVfsHttpTest, ACancelEndsADownloadWithinASecond)
{
  TTestHTTPServer server;
  for (const char* path : {"/slow", "/stall"}) {
    const IVfsEntryExRef entry = Resolve(server.URL(path));
    ASSERT_TRUE(entry) << path;
    TJobContext* context = NewContext();
    TVfsGetCachedStreamJob* job = VfsManager()->FileCache().GetReadStream(context, entry.get());
    context->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_FALSE(job->IsCompleted()) << path;
    const auto start = std::chrono::steady_clock::now();
    context->Cancel();
    job->WaitFor();
    EXPECT_EQ(job->Status(), jsCancelled) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << path;
    EXPECT_FALSE(VfsManager()->FileCache().IsCached(entry.get())) << path;
  }
}

TEST(VfsHttpNames, UserInformationIsLeftOutOfNames)
{
  const std::pair<const char*, const char*> cases[] = {
      {"http://joe:secret@host/path", "http://host/path"},
      {"https://joe@host:8080/p?q=a:b@c", "https://host:8080/p?q=a:b@c"},
      {"http://a:b@c@host/", "http://host/"},
      {"http://host/p@q", "http://host/p@q"},
      {"https://host", "https://host"},
      {"no url: x@y", "no url: x@y"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(VfsHttpURLWithoutUserInfo(url), name) << url;

  TVfsHttpResource resource;
  EXPECT_TRUE(resource.IsValidEntryName("http://host/a/b?c=d"));
  EXPECT_TRUE(resource.IsValidEntryName("HTTPS://host/"));
  EXPECT_FALSE(resource.IsValidEntryName("ftp://host/a"));
  EXPECT_FALSE(resource.IsValidEntryName("http://u:p@host/a"));
  EXPECT_FALSE(resource.IsValidEntryName(std::string("http://host/\0", 13)));
  EXPECT_FALSE(resource.IsValidEntryName("http://host/\n"));
  EXPECT_FALSE(resource.IsValidEntryName("a"));
}
