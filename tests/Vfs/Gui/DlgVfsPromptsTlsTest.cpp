// The certificate trust dialog end to end: a download from openssl's TLS
// server on a self-signed certificate asks through the installed dialog over
// the main window while the job waits; "Always trust" stores the certificate
// in the trusted bundle, bound to the host and port.
#include "DlgVfsPrompts.h"

#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "UiButtons.h"
#include "VfsTlsTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace
