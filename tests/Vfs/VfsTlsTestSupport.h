// The TLS tests' fixture: the test certificates (the tests' root is the
// system's only trusted one), no proxy from the environment, a fresh
// certificate validator on the test's settings folder, the trust and login
// dialogs answered from queues and recorded, an HTTPS resource of the base
// on an FTP profile, and jobs that run a function on a worker.
#pragma once

#include "DvJobs.h"
#include "TestEnv.h"
#include "TestServers.h"
#include "VfsCloudBlackBoxResource.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsRemotePrompts.h"
#include "VfsSSLCertValidator.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TVfsTestHttpsResource : public TVfsCloudBlackBoxResource {
public:
  using TVfsCloudBlackBoxResource::TVfsCloudBlackBoxResource;
  TVfsResourceFeatures Features() override { return {vrfReadOnly}; }
};

// A job that runs Work on a worker thread.
class TVfsTestWorkJob : public TThreadJob {
public:
  TVfsTestWorkJob(TJobContext* AContext, std::function<void(TJob*)> AWork)
      : TThreadJob(AContext), FWork(std::move(AWork))
  {
  }

protected:
  void Execute() override { FWork(this); }

private:
  std::function<void(TJob*)> FWork;
};

class VfsTlsTest : public VfsFtpResourceTest {
protected:
  static void SetUpTestSuite() { Certificates = new TTestCertificates; }
  static void TearDownTestSuite()
  {
    delete Certificates;
    Certificates = nullptr;
  }

  void SetUp() override
  {
    VfsFreeSSLCertValidator();
    VfsSetValidateSSLCertDialog([this](TComponent*, const TVfsSSLCertPrompt& APrompt, TVfsSSLCertDone ADone) {
      CertPrompts.push_back(APrompt);
      TVfsSSLCertAnswer answer;
      if (!CertAnswers.empty()) {
        answer = CertAnswers.front();
        CertAnswers.pop_front();
      }
      ADone(answer);
    });
    VfsSetHttpLoginDialog([this](TComponent*, const TVfsHttpLoginPrompt& APrompt, TVfsHttpLoginDone ADone) {
      LoginPrompts.push_back(APrompt);
      TVfsHttpLoginAnswer answer;
      if (!LoginAnswers.empty()) {
        answer = LoginAnswers.front();
        LoginAnswers.pop_front();
      }
      ADone(answer);
    });
  }
  void TearDown() override
  {
    VfsSetValidateSSLCertDialog({});
    VfsSetHttpLoginDialog({});
    VfsSetSftpPassphraseDialog({});
    VfsFreeSSLCertValidator();
  }

  // openssl s_server with its status page for the certificate Cert (and its
  // chain file, if any) on Address, with more options.
  static std::vector<std::string> ServerArgv(const std::string& Cert, const std::string& Chain = {},
                                             const std::vector<std::string>& Options = {},
                                             const std::string& Address = "127.0.0.1:0")
  {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", Address, "-www", "-cert",
                                     Certificates->File(Cert + ".pem"), "-key", Certificates->File(Cert + ".key")};
    if (!Chain.empty()) argv.insert(argv.end(), {"-cert_chain", Certificates->File(Chain + ".pem")});
    argv.insert(argv.end(), Options.begin(), Options.end());
    return argv;
  }

  // A resource of the base on an FTP profile of its own.
  std::unique_ptr<TVfsTestHttpsResource> Resource()
  {
    return std::make_unique<TVfsTestHttpsResource>(CreateFtpProfileFromSpec("ftp://127.0.0.1/"));
  }

  // Runs AWork on a worker as a job of a context owned by LogOwner; its
  // status, with its error message in Error (also added to AllText).
  TJobStatus RunJob(const std::function<void(TJob*)>& AWork)
  {
    TJobContext context(&LogOwner);
    auto* job = context.MakeJob<TVfsTestWorkJob>(AWork);
    context.Run();
    context.WaitFor();
    Error = job->ErrorMessage();
    AllText += Error + "\n";
    return job->Status();
  }

  // Downloads AURL through a client that AResource set up; the page in Page.
  TJobStatus Fetch(TVfsCloudBlackBoxResource& AResource, const std::string& AURL)
  {
    Page.clear();
    return RunJob([&](TJob* AJob) {
      TVtHTTPSClient client;
      AResource.InitHttpClient(client, AURL);
      AResource.UpdateProxyInfo(client);
      TMemoryStream stream;
      AResource.Download(client, AJob, AURL, &stream);
      Page.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    });
  }

  static TTestCertificates* Certificates;
  TTestFolder EmptyFolder;
  TScopedEnv TrustedFile{"SSL_CERT_FILE", Certificates->File("root.pem")};
  TScopedEnv TrustedDir{"SSL_CERT_DIR", EmptyFolder.Path()};
  TScopedEnv HttpsProxy{"https_proxy", std::nullopt};
  TScopedEnv HttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  TScopedEnv HttpProxy{"http_proxy", std::nullopt};
  TScopedEnv NoProxy{"no_proxy", std::nullopt};
  TScopedEnv NoProxyUpper{"NO_PROXY", std::nullopt};

  std::deque<TVfsSSLCertAnswer> CertAnswers;
  std::vector<TVfsSSLCertPrompt> CertPrompts;
  std::deque<TVfsHttpLoginAnswer> LoginAnswers;
  std::vector<TVfsHttpLoginPrompt> LoginPrompts;
  TComponent LogOwner{nullptr};
  std::string Error;
  std::string Page;
  // Every error of the test.
  std::string AllText;
};

inline TTestCertificates* VfsTlsTest::Certificates = nullptr;
