// A web address as a read-only file. Every http and https URL is a file
// child of the one root "http" of TVfsHttpResource, named by the whole URL
// without its user information: resolving asks the server for the headers
// (size and modification time), reading downloads the body. The store has no
// folders and cannot be written.
//
// A user and password in a URL go out with that URL's requests only: they
// never reach the entry's name, its spec or a log; the resource keeps them
// in memory (wiped when replaced or freed) for the entry's downloads.
//
// A server that answers 401 with a Basic or Digest challenge is asked
// through the HTTP login dialog of VfsRemotePrompts.h (on the main thread
// while the job waits; no save box: a URL has no profile), and the request
// is repeated with what was typed until the server takes it or the dialog
// is cancelled (then the 401 is the error); the typed credentials serve the
// entry's later requests like a URL's own. A server certificate the system
// does not trust goes to the judge of VfsSSLCertValidator.h (stored trust,
// else the certificate question) and, trusted, the request is made once more.
#pragma once

#include "VfsManagerImpl.h"
#include "VfsResource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class TResourceJob;
class TVfsManager;
class TVtHTTPSClient;

// URL without its user information ("https://host/a" for
// "https://joe:secret@host/a"); any other text as it is.
std::string VfsHttpURLWithoutUserInfo(std::string_view AURL);

class TVfsHttpResource : public TVfsResource {
public:
  TVfsHttpResource() = default;
  ~TVfsHttpResource() override;

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry, vroGetStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  // vrfSmartGetEntry: a URL is one request, never retried on a shorter
  // path after a failure (that would name another file of the server).
  TVfsResourceFeatures Features() override { return {vrfCaseSensitive, vrfReadOnly, vrfSmartGetEntry}; }
  // Downloads never wait for one another.
  std::int32_t MaxConnections() override { return 2147483647; }
  std::int32_t MaxConnectionsPerContext() override { return 2147483647; }

  // A file's URL, or "http" for the root.
  std::string GetSpec(IVfsEntry* AEntry) override;
  // A spec to resolve as logs show it: without user information.
  std::string GetLogSpec(const std::string& ASpec) override;
  using TVfsResource::GetLogSpec;
  // Children are http and https URLs: "/" belongs to them.
  bool IsValidEntryName(std::string_view AName) override;

  // The root's child for AURL, its size and time from a HEAD request (or,
  // when the server refuses HEAD with 405, from downloading it into the
  // content cache); ARemaining is emptied.
  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                          const std::string& AURL, std::string& ARemaining) override;
  // Downloads the body into AStream with progress into AJob; a cancel of
  // the job ends the transfer within a fraction of a second.
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override;

private:
  // The URL to request for the entry named AName: with the credentials the
  // last resolved URL (or login) gave it, if any.
  std::string RequestURL(const std::string& AName);
  // Runs ARequest on a client of AJob (cancel checked, stored trust) with
  // the URL of AName; repeated after a login or a certificate trusted
  // meanwhile, as the header says.
  void Request(TResourceJob* AJob, const std::string& AName,
               const std::function<void(TVtHTTPSClient& AClient, const std::string& AURL)>& ARequest);
  // After AClient's last response refused AURL with 401: the login dialog
  // through AJob; true when the user confirmed (AName's URL then carries
  // the credentials). False without a challenge we can answer or a job.
  bool PromptForLogin(TResourceJob* AJob, const TVtHTTPSClient& AClient, const std::string& AName,
                      const std::string& AURL);

  std::mutex FLock;
  // Entry name -> the URL with its user information.
  std::map<std::string, std::string> FCredentialURLs;
};
static_assert(VfsOverriddenOperations<TVfsHttpResource>() == TVfsHttpResource::DeclaredOperations);

// Serves every http and https URL from one root "http".
class TVfsHttpResourceFactory : public IVfsRootResourceFactory {
public:
  std::string GetRegExpr() override { return "https?:\\/\\/.*"; }
  std::string GetRootId(const std::string&) override { return "http"; }
  std::unique_ptr<TVfsResource> CreateResource(const std::string&) override;
};

// Adds the factory to AManager (once, at start-up, after the local files').
void VfsRegisterHttpResource(TVfsManager& AManager);
