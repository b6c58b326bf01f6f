// The certificate trust dialog end to end: a download from openssl's TLS
// server on a self-signed certificate asks through the installed dialog over
// the main window while the job waits; "Always trust" stores the certificate
// in the trusted bundle, bound to the host and port. And a web address read
// as a file whose server asks for a Basic login, answered in the dialog.
#include "DlgVfsPrompts.h"

#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "VfsFileCache.h"
#include "VfsHttp.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsTlsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

class DlgVfsPromptsTlsTest : public VfsTlsTest {
protected:
  void SetUp() override
  {
    VfsTlsTest::SetUp();
    VfsGuiInstallPrompts();
    Window = DvTestWindow();
  }
  void TearDown() override
  {
    VfsGuiUninstallPrompts();
    Window.reset();
    VfsTlsTest::TearDown();
  }

  // The download's status; the loop runs while the job waits for the dialog.
  TJobStatus FetchWithLoop(const std::string& AURL)
  {
    TJobContext context(Window.get());
    auto resource = Resource();
    auto* job = context.MakeJob<TVfsTestWorkJob>([&](TJob* AJob) {
      TVtHTTPSClient client;
      resource->InitHttpClient(client, AURL);
      resource->UpdateProxyInfo(client);
      TMemoryStream stream;
      resource->Download(client, AJob, AURL, &stream);
      Page.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    });
    bool done = false;
    context.Run();
    job->WaitFor([&] { done = true; });
    EXPECT_TRUE(DvTestWaitUntil([&] { return done; }));
    context.WaitFor();
    Error = job->ErrorMessage();
    return job->Status();
  }

  std::unique_ptr<TDvForm> Window;
  TDvSessionAnswers Answers;
};

TEST_F(DlgVfsPromptsTlsTest, AlwaysTrustInTheDialogStoresTheCertificateBoundToHostAndPort)
{
  TTestServer server(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  // Refused first: nothing stored.
  Answers.Add("TVfsValidateSSLCertDialog", mrCancel);
  EXPECT_EQ(FetchWithLoop(url), jsError);
  EXPECT_FALSE(VtFileExists(File(VfsTrustedCertsFile)));
  Answers.Add("TVfsValidateSSLCertDialog", mrNone, [this](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsValidateSSLCertDialog&>(Form);
    EXPECT_FALSE(d.CertAuthorityValid);
    EXPECT_TRUE(d.DateValid);
    // Over the window whose job asked.
    EXPECT_EQ(d.Owner(), Window.get());
    d.AddToCacheEdit->SetChecked(true);
    d.OkBtn->Click();
  });
  EXPECT_EQ(FetchWithLoop(url), jsSuccess) << Error;
  EXPECT_FALSE(Page.empty());
  EXPECT_EQ(VtCertificatesFromPKCS7(ReadTestFile(File(VfsTrustedCertsFile))).size(), 1u);
  EXPECT_EQ(ReadTestFile(File(VfsTrustedCertsBindFile)),
            "localhost:" + std::to_string(server.Port()) + " " + VtCertificateSHA256(Certificates->DER("self")) +
                "\n");
  // Trusted now: no dialog.
  EXPECT_EQ(FetchWithLoop(url), jsSuccess) << Error;
  EXPECT_TRUE(Answers.Answers.empty());
}

TEST_F(DlgVfsPromptsTlsTest, ABasicProtectedPageReadsAfterTheLoginDialogsAnswer)
{
  static std::once_flag registered;
  std::call_once(registered, [] { VfsRegisterHttpResource(*VfsManager()); });
  TTestHTTPServer server;
  const std::string url = server.URL("/basic");
  Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsHttpLoginDialog&>(Form);
    EXPECT_EQ(d.Owner(), Window.get());
    EXPECT_THAT(d.PromptLbl->Caption(), testing::HasSubstr("\"test pages\""));
    // Basic on plain http: the warning; a web address has no save box.
    EXPECT_THAT(d.PromptLbl->Caption(), testing::HasSubstr("basic authentication"));
    EXPECT_EQ(d.SaveCredentialsEdit, nullptr);
    d.UsernameEdit->SetText("joe");
    d.PasswordEdit->SetText("p@ss: w0rd\xC3\xA9");
    d.OkBtn->Click();
  });
  TJobContext context(Window.get());
  TVfsGetEntryJob* resolve = VfsManager()->GetEntry(&context, url);
  context.Run();
  EXPECT_TRUE(DvTestWaitUntil([&] { return resolve->IsCompleted(); }));
  context.WaitFor();
  ASSERT_EQ(resolve->Status(), jsSuccess) << resolve->GetErrorString();
  EXPECT_TRUE(Answers.Answers.empty());
  const IVfsEntryExRef entry = resolve->Entry();
  TVfsGetCachedStreamJob* read = VfsManager()->FileCache().GetReadStream(&context, entry.get());
  context.Run();
  EXPECT_TRUE(DvTestWaitUntil([&] { return read->IsCompleted(); }));
  context.WaitFor();
  ASSERT_EQ(read->Status(), jsSuccess) << read->GetErrorString();
  const std::shared_ptr<TStream> stream = read->TakeStream();
  ASSERT_TRUE(stream);
  std::string page(static_cast<std::size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(page.data(), stream->Size());
  EXPECT_EQ(page, "welcome");
}

}  // namespace
