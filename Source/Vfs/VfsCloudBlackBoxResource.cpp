/*
 * Prepares HTTPS clients owned by the caller with a trust hook, proxy settings and transfer
 * progress, and handles proxy logins and refused certificates. InitHttpClient loads the proxy data
 * into fields once; UpdateProxyInfo copies those fields into a client, so it has to run after
 * InitHttpClient. When a proxy answers 407, the login dialog changes the same fields, and the next
 * UpdateProxyInfo carries them to the client and reports the difference. Server and proxy
 * challenges go through one header parser.
 */
#include "VfsCloudBlackBoxResource.h"

#include "DvJobs.h"
#include "VfsNetUtils.h"
#include "VfsRemotePrompts.h"
#include "VfsSSLCertValidator.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace {

bool IsTokenChar(char C)
{
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
         std::strchr("!#$%&'*+-.^_`|~", C) != nullptr;
}

bool IsSpace(char C)
{
  return C == ' ' || C == '\t';
}

// Reads one header value's challenges (RFC 7235 section 4.1).
void ReadChallenges(std::string_view Value, TVfsHttpAuthTypes& Types, bool& Offered, std::string* Realm)
{
  std::size_t at = 0;
  const std::size_t n = Value.size();
  // The scheme of the challenge whose parameters come now, when it is one we speak.
  bool current = false;
  while (at < n) {
    while (at < n && (IsSpace(Value[at]) || Value[at] == ',')) ++at;
    const std::size_t start = at;
    while (at < n && IsTokenChar(Value[at])) ++at;
    if (at == start) {
      // Moving on by one keeps the loop from standing still; at the end of the value it steps past
      // n, which ends the loop.
      ++at;  // a stray character
      continue;
    }
    const std::string_view token = Value.substr(start, at - start);
    std::size_t next = at;
    while (next < n && IsSpace(Value[next])) ++next;
    // An equals sign after the token, with or without blanks between, marks a parameter; any other
    // token is taken as a scheme name. In `Basic realm="a", NTLM`, Basic is followed by "r" and
    // opens a challenge, realm is followed by "=" and sets the realm to a, and NTLM at the end
    // opens a second challenge.
    if (next < n && Value[next] == '=') {
      // A parameter of the current challenge (or the end of a token68).
      at = next + 1;
      while (at < n && IsSpace(Value[at])) ++at;
      std::string value;
      if (at < n && Value[at] == '"') {
        for (++at; at < n && Value[at] != '"'; ++at) {
          // The backslash is dropped and the next character taken as it is, so an escaped quote
          // does not end the string. Without a closing quote the value runs to the end of the
          // text.
          if (Value[at] == '\\' && at + 1 < n) ++at;
          value += Value[at];
        }
        if (at < n) ++at;  // the closing quote
      } else {
        const std::size_t valueStart = at;
        while (at < n && (IsTokenChar(Value[at]) || Value[at] == '=' || Value[at] == '/')) ++at;
        value.assign(Value.substr(valueStart, at - valueStart));
      }
      if (current && Realm && VtAsciiSameText(token, "realm") && !value.empty()) *Realm = value;
      continue;
    }
    // A new challenge.
    current = true;
    if (VtAsciiSameText(token, "Basic"))
      Types.Include(authBasic);
    else if (VtAsciiSameText(token, "Digest"))
      Types.Include(authDigest);
    else if (VtAsciiSameText(token, "NTLM"))
      Types.Include(authNTLM);
    else
      current = false;
    // Once set it stays set, so an unknown scheme later in the line does not hide a known one
    // before it.
    Offered = Offered || current;
  }
}

// Holds a transfer hook on a client until dropped.
class TTransferHook {
public:
  // Takes over the client's hook and keeps it in FSaved for the destructor. The client is held by
  // reference and must outlive this object, and nested hooks must be dropped in reverse order to
  // restore the right one.
  TTransferHook(TVtHTTPSClient& AClient, TJob* AJob, bool AReceive)
      : FClient(AClient), FSaved(std::move(AClient.OnTransfer))
  {
    // Captures copies of the job pointer and the saved hook rather than this object. The cancel
    // check comes first, so a cancelled block is neither passed on nor counted.
    FClient.OnTransfer = [Job = AJob, Saved = FSaved, AReceive](std::int64_t Received, std::int64_t Sent) {
      CheckForCancel(Job);
      if (Saved) Saved(Received, Sent);
      const std::int64_t moved = AReceive ? Received : Sent;
      if (Job && moved > 0) Job->SetProgressPosition(Job->ProgressPosition() + moved);
    };
  }
  ~TTransferHook() { FClient.OnTransfer = std::move(FSaved); }
  TTransferHook(const TTransferHook&) = delete;
  TTransferHook& operator=(const TTransferHook&) = delete;

private:
  TVtHTTPSClient& FClient;
  std::function<void(std::int64_t, std::int64_t)> FSaved;
};

}  // namespace

void VfsReadAuthChallenges(const std::vector<std::string>& Lines, TVfsHttpChallengeKind& Kind,
                           TVfsHttpAuthTypes& AuthTypes, std::string* Realm)
{
  Kind = hckNone;
  AuthTypes = {};
  if (Realm) Realm->clear();
  for (const std::string& line : Lines) {
    const std::size_t colon = line.find(':');
    // Skips lines such as a status line, "HTTP/1.1 407 Denied", that are no header fields.
    if (colon == std::string::npos) continue;
    std::string_view name = std::string_view(line).substr(0, colon);
    while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
    const bool proxy = VtAsciiSameText(name, "Proxy-Authenticate");
    if (!proxy && !VtAsciiSameText(name, "WWW-Authenticate")) continue;
    bool offered = false;
    ReadChallenges(std::string_view(line).substr(colon + 1), AuthTypes, offered, Realm);
    if (offered) Kind = proxy ? hckProxy : hckServer;
  }
}

TVfsCloudBlackBoxResource::~TVfsCloudBlackBoxResource()
{
  // Unlike a plain memset on memory about to be freed, explicit_bzero is not optimised away.
  explicit_bzero(FProxyPassword.data(), FProxyPassword.size());
}

void TVfsCloudBlackBoxResource::CleanupErrorMessage(Exception& E)
{
  DvFixupSecBlackBoxErrorMessage(E);
}

bool TVfsCloudBlackBoxResource::IsDisconnectedError(TJobConnection* /*AConnection*/, const Exception& /*E*/)
{
  return false;
}

void TVfsCloudBlackBoxResource::InitHttpClient(TVtHTTPSClient& Client, const std::string& URL)
{
  // Later calls keep the first lookup even for another URL, which also preserves a login typed
  // into the dialog since then.
  if (!FProxyLoaded) {
    explicit_bzero(FProxyPassword.data(), FProxyPassword.size());
    FProxyUsername.clear();
    FProxyPassword.clear();
    FProxyHost.clear();
    VtGetHTTPProxyInfoForURL(URL, FUseProxy, FProxyUsername, FProxyPassword, FProxyHost, FProxyPort, &FProxyScheme);
    // Made without the user name and password because the login dialog shows this text as the
    // server.
    FProxyURL = VtEncodeURL(VtExtractURLScheme(URL), {}, {}, FProxyHost, FProxyPort, {});
    if (FProxyURL.ends_with("/")) FProxyURL.pop_back();  // a server, not a page
    FProxyLoaded = true;
  }
  Client.OnTrust = SSLCertValidator().TrustHook();
}

void TVfsCloudBlackBoxResource::GetAuthResponse(const TVtHTTPSClient& Client, TVfsHttpChallengeKind& Kind,
                                                TVfsHttpAuthTypes& AuthTypes, std::string* Realm)
{
  VfsReadAuthChallenges(Client.ResponseHeaderLines(), Kind, AuthTypes, Realm);
  // A second read can reuse the same variables because the reader resets them on entry.
  if (Kind == hckNone && Client.UsesProxy()) VfsReadAuthChallenges(Client.ResponseHeaderLines(true), Kind, AuthTypes, Realm);
}

bool TVfsCloudBlackBoxResource::UpdateProxyInfo(TVtHTTPSClient& Client)
{
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  GetAuthResponse(Client, kind, types, nullptr);
  // Without a proxy challenge the earlier choice in FProxyAuth stays, so a new client starts with
  // the scheme already chosen.
  if (kind == hckProxy) {
    // A known user name puts Digest and Basic ahead of NTLM: an offer of Basic and NTLM gives
    // vpaBasic with a name, but goes on to the intranet test without one.
    if (!FProxyUsername.empty() && (types.Contains(authBasic) || types.Contains(authDigest)))
      FProxyAuth = types.Contains(authDigest) ? vpaDigest : vpaBasic;
    else if (types.Contains(authNTLM))
      FProxyAuth = DvIsIntranet("http://" + FProxyHost) ? vpaNTLM : vpaNone;
    else
      FProxyAuth = vpaNone;
  }
  const std::int32_t port = FProxyPort < 1 ? 3128 : FProxyPort;
  TVtHTTPProxySettings& proxy = Client.Proxy ? *Client.Proxy : Client.Proxy.emplace();
  // Has to be worked out before the assignments below overwrite the old settings.
  const bool changed = proxy.Auth != FProxyAuth || proxy.Host != FProxyHost || proxy.Password != FProxyPassword ||
                       proxy.Port != port || proxy.User != FProxyUsername || proxy.UseProxy != FUseProxy;
  proxy.Auth = FProxyAuth;
  proxy.Host = FProxyHost;
  // Wiped before the assignment, which may free the old buffer with the password still in it.
  explicit_bzero(proxy.Password.data(), proxy.Password.size());
  proxy.Password = FProxyPassword;
  proxy.Port = port;
  proxy.User = FProxyUsername;
  proxy.UseProxy = FUseProxy;
  proxy.Scheme = FProxyScheme.empty() ? "http" : FProxyScheme;
  return changed;
}

bool TVfsCloudBlackBoxResource::IsLoginError(const TVtHTTPSClient& Client, const Exception& /*E*/)
{
  // The first test covers a refused CONNECT; the second counts a 407 response only when a proxy
  // was in use.
  return Client.ProxyConnectCode() == 407 || (Client.UsesProxy() && Client.ResponseCode() == 407);
}

bool TVfsCloudBlackBoxResource::PromptForProxyInfo(const TVtHTTPSClient& Client, TJob* AJob, bool& AAnswer)
{
  AAnswer = true;
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  std::string realm;
  GetAuthResponse(Client, kind, types, &realm);
  if (kind != hckProxy) return false;
  if (!AJob) {
    AAnswer = false;  // nobody to ask
    return true;
  }
  auto confirmed = std::make_shared<bool>(false);
  TComponent* owner = AJob->Context()->Owner();
  AJob->SynchronizedAsync([this, owner, types, realm, confirmed](const TJobBusyFlag& Busy) {
    // If opening the dialog raises, its answer never comes, so Busy is cleared here to let the
    // waiting job go on.
    const auto release = VtOnScopeFail([&Busy] { Busy->store(false); });
    PromptForProxyInfo(owner, types, realm, [confirmed, Busy](bool AConfirmed) {
      *confirmed = AConfirmed;
      Busy->store(false);
    });
  });
  AAnswer = *confirmed;
  return true;
}

void TVfsCloudBlackBoxResource::PromptForProxyInfo(TComponent* AOwner, TVfsHttpAuthTypes AuthTypes,
                                                   const std::string& Realm, TVtModalDoneProc Done)
{
  TVfsHttpLoginPrompt prompt;
  prompt.Server = FProxyURL;
  prompt.Realm = Realm;
  prompt.WarnBasic = !AuthTypes.Contains(authDigest);
  prompt.UserName = FProxyUsername;
  prompt.Password = FProxyPassword;
  prompt.ShowSave = false;
  const auto wipe = VtOnScopeExit([&prompt] { explicit_bzero(prompt.Password.data(), prompt.Password.size()); });
  VfsShowHttpLoginDialog(AOwner, prompt, [this, Done = std::move(Done)](const TVfsHttpLoginAnswer& AAnswer) {
    if (AAnswer.OK) {
      FProxyUsername = AAnswer.UserName;
      explicit_bzero(FProxyPassword.data(), FProxyPassword.size());
      FProxyPassword = AAnswer.Password;
    }
    // Called after the new login is stored, and on a cancel as well, since the job thread waits
    // for this answer.
    if (Done) Done(AAnswer.OK);
  });
}

void TVfsCloudBlackBoxResource::PerformTrusting(TJob* AJob, const std::function<void()>& ARequest)
{
  try {
    ARequest();
    return;
  } catch (const EVtTLSError& E) {
    if (!VfsTrustRefusedCertificate(AJob, E)) throw;
  }
  // Stands outside the try, so a second certificate failure goes to the caller instead of asking
  // again. ARequest must therefore be able to run twice from its beginning.
  ARequest();
}

std::shared_ptr<void> TVfsCloudBlackBoxResource::InitReceiveProgress(TVtHTTPSClient& Client, TJob* AJob)
{
  // The shared pointer remembers the real type, so dropping the void handle still runs the
  // destructor that restores the old hook.
  return std::make_shared<TTransferHook>(Client, AJob, true);
}

std::shared_ptr<void> TVfsCloudBlackBoxResource::InitSendProgress(TVtHTTPSClient& Client, TJob* AJob)
{
  return std::make_shared<TTransferHook>(Client, AJob, false);
}

void TVfsCloudBlackBoxResource::Download(TVtHTTPSClient& Client, TJob* AJob, const std::string& URL, TStream* AStream)
{
  // Held in a named variable so the hook stays in place through both attempts of PerformTrusting.
  const std::shared_ptr<void> progress = InitReceiveProgress(Client, AJob);
  PerformTrusting(AJob, [&] { VtHTTPDownload(Client, URL, AStream, {}, {}, MaxRedirects); });
}
