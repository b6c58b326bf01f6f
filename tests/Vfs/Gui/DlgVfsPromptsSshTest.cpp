// The host-key dialog end to end: an SFTP login against sshd on 127.0.0.1
// with a host key not trusted yet opens the installed dialog over the main
// window while the login's job waits; accepted with the box ticked, the key
// is stored among the trusted keys and the next login asks nothing.
#include "DlgVfsPrompts.h"

#include "DvGuiTestSupport.h"
#include "DvJobs.h"
#include "DvSessionAnswers.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsJobs.h"
#include "VfsSshConnection.h"
#include "VfsSshTestSupport.h"
#include "VfsSshdTestSupport.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DlgVfsPromptsSshTest : public VfsFtpResourceTest {
protected:
  void SetUp() override
  {
    if (!TSshdTestServer::Available()) GTEST_SKIP() << "openssh-server is not installed";
    FSavedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    VtForceDirs(Folder.File("home/.ssh"));
    ::setenv("HOME", Folder.File("home").c_str(), 1);
    ::unsetenv("SSH_AUTH_SOCK");
    VfsSetSftpConnectionFactory(
        [](TVfsFtpResource& AResource) { return std::make_unique<TSshTestConnection>(AResource); });
    VfsGuiInstallPrompts();
    Window = DvTestWindow();
    MakeKey(Folder.File("host_ed25519"), "ed25519");
    MakeKey(Folder.File("user"), "ed25519");
    WriteTestFile(Folder.File("authorized_keys"), ReadTestFile(Folder.File("user.pub")));
  }
  void TearDown() override
  {
    VfsGuiUninstallPrompts();
    VfsSetSftpConnectionFactory({});
    Window.reset();
    if (!FSavedHome.empty()) ::setenv("HOME", FSavedHome.c_str(), 1);
  }

  // Logs in on a new root; the loop runs while the job waits for a dialog.
  TJobStatus Login(std::int32_t APort)
  {
    std::unique_ptr<TProfile> profile =
        CreateFtpProfileFromSpec("sftp://127.0.0.1:" + std::to_string(APort) + "/");
    static_cast<TFtpProfile&>(*profile).Login().SetSSHPrivateKeyFile(Folder.File("user"));
    auto root = RootFor(std::move(profile));
    TJobContext context(Window.get());
    auto* job = context.MakeJob<TVfsResourceGetEntryJob>(root.get(), FtpOf(root.get()).GetFtpSpec(""));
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
  std::string Error;

private:
  std::string FSavedHome;
};

TEST_F(DlgVfsPromptsSshTest, AnUnknownHostKeyAcceptedWithTheBoxIsStored)
{
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"));
  ASSERT_NE(server.Port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  const std::string fingerprint = "ED25519 " + KeygenFingerprint(Folder.File("host_ed25519.pub"));
  Answers.Add("Unknown Host Key", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsSftpValidateKeyDialog&>(Form);
    EXPECT_EQ(d.Owner(), Window.get());
    EXPECT_EQ(d.HostValueLbl->Caption(), host);
    EXPECT_EQ(d.FingerprintValueLbl->Caption(), fingerprint);
    d.AddToCacheEdit->SetChecked(true);
    d.OkBtn->Click();
  });
  EXPECT_EQ(Login(server.Port()), jsSuccess) << Error;
  EXPECT_TRUE(Answers.Answers.empty());
  FtpDefaultProfile->Refresh();
  TStringList& trusted = FtpDefaultProfile->Global().TrustedKeys();
  ASSERT_EQ(trusted.Count(), 1);
  EXPECT_EQ(trusted.Strings(0), host + "=" + PublicKeyText(Folder.File("host_ed25519.pub")));
  // Trusted now: no dialog.
  EXPECT_EQ(Login(server.Port()), jsSuccess) << Error;
}

}  // namespace
