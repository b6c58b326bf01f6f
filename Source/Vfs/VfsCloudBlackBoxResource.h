// The base of the remote resources that speak HTTPS (WebDAV, OneDrive,
// Dropbox, Amazon S3): what each of them needs on the HTTPS client of a
// connection. One client set-up (user agent, at most three redirects, the
// certificate judge of VfsSSLCertValidator.h as the trust hook); the proxy
// of the environment for the resource's URL, looked up once per resource,
// with the authentication scheme chosen from the proxy's challenge and a
// login prompt (the HTTP login dialog of VfsRemotePrompts.h) when the proxy
// answers 407; the challenges of the last response read as RFC 7235 writes
// them; cancellation and progress inside running transfers; readable error
// texts (VfsNetUtils.h).
//
//   InitHttpClient(client, url);                  // in CreateConnection
//   UpdateProxyInfo(client);                      // in UpdateLoginInfo
//   Download(client, job, url, stream);           // trust asked, cancel per block
//
// A server certificate the system does not trust fails the handshake (the
// hook answers from the stored trust without asking); the resource then asks
// the user on the main thread and, accepted, repeats the request once: no
// question waits inside a handshake whose time-out runs.
//
// Secrets: proxy credentials live in memory only, replaced by what the user
// types, never stored in the profile, wiped with the resource; logs and
// error texts name URLs without user information.
//
// Threads: the resource's one connection thread, and the main thread for
// the proxy prompt while that thread waits.
#pragma once

#include "VfsCloudResource.h"
#include "VtClasses.h"
#include "VtHTTPSClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TJob;
class TStream;

enum TVfsHttpAuthType : std::uint8_t { authBasic, authDigest, authNTLM };
using TVfsHttpAuthTypes = TVtSet<TVfsHttpAuthType>;

// Who asked for credentials in a response.
enum TVfsHttpChallengeKind : std::uint8_t { hckNone, hckProxy, hckServer };

// Reads the challenges of header lines ("Name: value"): every
// Proxy-Authenticate and WWW-Authenticate line, each with one or several
// challenges (RFC 7235: any spacing, parameters in any order, quoted strings
// with escapes). Kind is that of the last line offering Basic, Digest or
// NTLM, AuthTypes all such schemes, *Realm (when given) the realm of the last
// such challenge that carries one.
void VfsReadAuthChallenges(const std::vector<std::string>& Lines, TVfsHttpChallengeKind& Kind,
                           TVfsHttpAuthTypes& AuthTypes, std::string* Realm);

class TVfsCloudBlackBoxResource : public TVfsCloudResource {
public:
  using TVfsCloudResource::TVfsCloudResource;
  ~TVfsCloudBlackBoxResource() override;

  static constexpr int MaxRedirects = 3;

  // Rewords network errors (DvFixupSecBlackBoxErrorMessage).
  void CleanupErrorMessage(Exception& E) override;
  // A failed request never counts as a dropped connection.
  bool IsDisconnectedError(TJobConnection* AConnection, const Exception& E) override;

  // Sets up a new client for URL: user agent, the trust hook; the first
  // call reads the environment's proxy for URL. The proxy goes into the
  // client with UpdateProxyInfo.
  void InitHttpClient(TVtHTTPSClient& Client, const std::string& URL);
  // The challenges of Client's last response; when it has none and the
  // request went through a proxy, those of the proxy's CONNECT reply.
  void GetAuthResponse(const TVtHTTPSClient& Client, TVfsHttpChallengeKind& Kind, TVfsHttpAuthTypes& AuthTypes,
                       std::string* Realm);
  // After a proxy challenge, chooses the proxy authentication: with a user
  // name, Digest when offered, else Basic; NTLM only on the intranet; else
  // none. Puts the proxy into Client (port 3128 when it names none); true
  // when any of its settings changed.
  bool UpdateProxyInfo(TVtHTTPSClient& Client);
  // Whether E came from a request the proxy refused with 407 (the
  // subclasses' IsLoginError overrides call it).
  using TVfsCloudResource::IsLoginError;
  bool IsLoginError(const TVtHTTPSClient& Client, const Exception& E);
  // Job thread: when the last response was a proxy challenge, asks for the
  // proxy's login and answers true, with AAnswer whether it was confirmed;
  // else false with AAnswer true.
  bool PromptForProxyInfo(const TVtHTTPSClient& Client, TJob* AJob, bool& AAnswer);
  // Main thread: the proxy login dialog (the server named by ProxyURL, the
  // realm, the Basic warning unless Digest is offered, no save box); a
  // confirmed answer replaces the proxy credentials.
  void PromptForProxyInfo(TComponent* AOwner, TVfsHttpAuthTypes AuthTypes, const std::string& Realm,
                          TVtModalDoneProc Done);

  // Runs ARequest (which prepares and performs on a client set up here) and,
  // when it failed on a certificate the user then trusted, once more.
  void PerformTrusting(TJob* AJob, const std::function<void()>& ARequest);

  // The transfer hooks: while the answer is held, every block Client
  // receives (or sends) first checks AJob for a cancel (EJobCancelled ends
  // the transfer) and then adds its bytes to AJob's progress position; the
  // hook before it is called too and is back when the answer is dropped.
  std::shared_ptr<void> InitReceiveProgress(TVtHTTPSClient& Client, TJob* AJob);
  std::shared_ptr<void> InitSendProgress(TVtHTTPSClient& Client, TJob* AJob);

  // URL into AStream through Client: trust asked, progress and cancel per
  // block, at most MaxRedirects redirects (never from https to http).
  void Download(TVtHTTPSClient& Client, TJob* AJob, const std::string& URL, TStream* AStream);

  TVtProxyAuth ProxyAuth() const { return FProxyAuth; }
  const std::string& ProxyUsername() const { return FProxyUsername; }
  const std::string& ProxyURL() const { return FProxyURL; }
  bool UseProxy() const { return FUseProxy; }

private:
  TVtProxyAuth FProxyAuth = vpaNone;
  std::string FProxyHost;
  bool FProxyLoaded = false;
  std::string FProxyPassword;
  std::int32_t FProxyPort = -1;
  std::string FProxyUsername;
  std::string FProxyURL;
  std::string FProxyScheme;
  bool FUseProxy = false;
};
