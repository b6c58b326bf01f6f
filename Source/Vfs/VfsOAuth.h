// What the cloud kinds that sign in with OAuth 2.0 share: their profile
// base (tokens as profile secrets, the account's name and e-mail as plain
// settings), the proof key of each sign-in (PKCE, S256), form and JSON
// texts, one HTTP exchange on the cloud base's client, and the loopback
// listener that takes the browser's redirect.
//
//   TVfsOAuthPkce pkce = VfsOAuthNewPkce();          // fresh verifier, challenge, state
//   auto server = TVfsOAuthRedirectServer::Start("/onedrive", texts, pkce.State, Done);
//   // authorization URL with server->RedirectURL(), pkce.Challenge, pkce.State
//   TVfsHttpReply r = VfsHttpExchange(client, job, request);
//
// Secrets: codes, verifiers and tokens never enter a log line, a job text or
// an exception's message; a profile keeps its tokens only as secrets.
//
// Threads: the listener answers on a thread of its own and hands its one
// result to the main thread; everything else runs on the caller's thread.
#pragma once

#include "DvProfiles.h"
#include "VfsCloudBlackBoxResource.h"
#include "VtDateTime.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TJob;
class TStream;
class TVtHTTPSClient;

// ---------------------------------------------------------------------------
// The profile base

class TVfsOAuthProfile : public TVtPersistentOf<TVfsOAuthProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TVfsOAuthProfile(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipAccessToken = 1, ipAccessTokenExpiresAt, ipDisplayName, ipEmail, ipRefreshToken };
  std::int32_t GetBoolLow() const override { return ipRefreshToken + 1; }

  const std::string& AccessToken() const { return GetSecrets(ipAccessToken); }
  void SetAccessToken(const std::string& Value) { SetSecrets(ipAccessToken, Value); }
  const std::string& RefreshToken() const { return GetSecrets(ipRefreshToken); }
  void SetRefreshToken(const std::string& Value) { SetSecrets(ipRefreshToken, Value); }

  // UTC as the service gives it; 0: unknown. The setters notify only a
  // change (a date-time that compares unordered counts as one).
  TDateTime AccessTokenExpiresAt() const { return FAccessTokenExpiresAt; }
  void SetAccessTokenExpiresAt(TDateTime Value);
  const std::string& DisplayName() const { return FDisplayName; }
  void SetDisplayName(std::string Value);
  const std::string& Email() const { return FEmail; }
  void SetEmail(std::string Value);

  // Both tokens go: the account is signed out; name and e-mail stay.
  void ClearPasswords(TVtXMLElement& Node) const override;
  // The help topic of the kind; empty here.
  virtual std::string HelpKeyword() const { return {}; }

private:
  TDateTime FAccessTokenExpiresAt = 0;
  std::string FDisplayName;
  std::string FEmail;
};

// ---------------------------------------------------------------------------
// Sign-in texts

// One sign-in's proof key: a verifier of 32 random bytes from the system's
// generator (base64url, 43 characters), its S256 challenge, and a random
// state the redirect must bring back.
struct TVfsOAuthPkce {
  std::string Verifier;
  std::string Challenge;
  std::string State;
  TVfsOAuthPkce() = default;
  TVfsOAuthPkce(TVfsOAuthPkce&&) = default;
  TVfsOAuthPkce& operator=(TVfsOAuthPkce&&) = default;
  ~TVfsOAuthPkce();
};
TVfsOAuthPkce VfsOAuthNewPkce();
// base64url (no padding) of the SHA-256 digest of Verifier.
std::string VfsOAuthS256Challenge(std::string_view Verifier);
// base64url without padding.
std::string VfsBase64UrlEncode(const void* Data, std::size_t Length);

// "name=value&..." with both sides percent-encoded (the body of a token
// request; never a URL's query for codes and tokens).
std::string VfsFormEncode(const std::vector<std::pair<std::string, std::string>>& Fields);
// The decoded value of Name in a query or form text ("+" is a blank); false
// when it is absent.
bool VfsFormValue(std::string_view Query, std::string_view Name, std::string& Value);

// The JSON of a service's answer: at most MaxJsonDepth levels and
// MaxJsonSize bytes; anything else raises EVfsCloudJsonError.
inline constexpr int MaxJsonDepth = 64;
inline constexpr std::size_t MaxJsonSize = 16u << 20;
VT_DECLARE_EXCEPTION(EVfsCloudJsonError, EResourceError)
nlohmann::json VfsParseJson(std::string_view Text);
// Members of an object: a string (empty when absent or of another kind),
// an integer (Default likewise), a Boolean, an object (nullptr).
std::string VfsJsonString(const nlohmann::json& Object, std::string_view Name);
std::int64_t VfsJsonInt(const nlohmann::json& Object, std::string_view Name, std::int64_t Default = 0);
bool VfsJsonBool(const nlohmann::json& Object, std::string_view Name);
const nlohmann::json* VfsJsonObject(const nlohmann::json& Object, std::string_view Name);

// A server's text shown in a message: control characters as blanks, at most
// 500 bytes.
std::string VfsServerText(std::string_view Text);

// ---------------------------------------------------------------------------
// One HTTP exchange

struct TVfsHttpRequest {
  std::string Method = "GET";
  std::string URL;
  // "Name: value" lines (an "Authorization:" line only for the service's own origin).
  std::vector<std::string> Headers;
  // The body, unless Upload is set: then UploadLength bytes from Upload's position.
  std::string Body;
  TStream* Upload = nullptr;
  std::int64_t UploadLength = 0;
  // The body of a 2xx answer goes here when set; any other body to the reply, up to ReplyCap.
  TStream* Download = nullptr;
  std::size_t ReplyCap = MaxJsonSize;
};

struct TVfsHttpReply {
  long Status = 0;
  std::string Body;
  std::vector<std::string> Headers;
  // The value of the header Name (ASCII case ignored), trimmed; empty when absent.
  std::string Header(std::string_view Name) const;
  bool Ok() const { return Status >= 200 && Status <= 299; }
};

// Runs R on Client (prepared here; redirects never followed), checking AJob
// for a cancel while it waits; the final status with its headers and body.
// Transfer failures raise the client's errors; a reply past its cap raises
// EResourceError.
TVfsHttpReply VfsHttpExchange(TVtHTTPSClient& Client, TJob* AJob, const TVfsHttpRequest& R);

// The origin ("https://host:port", scheme and host in lower case, the port
// only when the URL names one) of URL; empty for a URL without a host.
std::string VfsURLOrigin(std::string_view URL);

// ---------------------------------------------------------------------------
// Token requests

// An error answer of a token endpoint: its "error" (Error) and status; the
// message is the endpoint's "error_description" when given, else the HTTP
// status. Never holds a code or token.
class EVfsOAuthError : public EResourceError {
public:
  EVfsOAuthError(std::string Message, std::string AError, long AStatus)
      : EResourceError(std::move(Message)), Error(std::move(AError)), StatusCode(AStatus)
  {
  }
  std::string Error;
  long StatusCode;
  VT_EXCEPTION_BODY(EVfsOAuthError)
};

struct TVfsOAuthTokens {
  std::string AccessToken;
  std::string RefreshToken;  // empty when the answer gave none
  std::int64_t ExpiresIn = 0;  // seconds; 0 when not given
  TVfsOAuthTokens() = default;
  TVfsOAuthTokens(TVfsOAuthTokens&&) = default;
  TVfsOAuthTokens& operator=(TVfsOAuthTokens&&) = default;
  ~TVfsOAuthTokens();
};

// POSTs Fields form-encoded to TokenURL (nothing in its query) and reads the
// answer; an answer outside 200 to 299 raises EVfsOAuthError, one without
// "access_token" EVfsCloudJsonError. JsonErrorsOnly: the error answer is
// read only with the exact content type "application/json".
TVfsOAuthTokens VfsOAuthTokenRequest(TVfsCloudBlackBoxResource& AResource, TVtHTTPSClient& Client, TJob* AJob,
                                     const std::string& TokenURL,
                                     const std::vector<std::pair<std::string, std::string>>& Fields,
                                     bool JsonErrorsOnly = false);

// ---------------------------------------------------------------------------
// The loopback listener

// The texts of the pages the listener shows.
struct TVfsOAuthPages {
  std::string Title;        // "OneDrive Authorization"
  std::string Accepted;     // the success page's status
  std::string AcceptedInfo; // and details
  std::string Cancelled;    // "access_denied"
  std::string Failed;       // any other error
  std::string CloseWindow;  // the details of a cancelled sign-in
};

// How a sign-in through the listener ended.
enum TVfsOAuthOutcome : std::uint8_t { oaoCode, oaoCancelled, oaoError, oaoTimedOut };
struct TVfsOAuthResult {
  TVfsOAuthOutcome Outcome = oaoCancelled;
  std::string Code;     // oaoCode
  std::string Message;  // oaoError: the provider's description (plain text)
  ~TVfsOAuthResult();
};

// The clock the listener's time limit reads (tests set their own; an empty
// function restores the steady clock).
using TVfsOAuthClock = std::function<std::chrono::steady_clock::time_point()>;
void VfsOAuthSetClock(TVfsOAuthClock AClock);

// An HTTP/1.1 listener on 127.0.0.1 (a port the system picks), one thread
// with poll, one short request per connection (8 KiB at most), for one
// sign-in. Paths below Prefix: "/oauth2redirect" while waiting takes the
// redirect: a wrong or missing "state" is answered 400 and ignored; a "code"
// ends the wait (redirect to "/oauth2success"); "error" ends it as
// cancelled ("access_denied") or failed. "/oauth2success" shows the success
// page; "/dvlogo.png" and "/favicon.ico" the logo; anything else is 404, the
// redirect too once the wait has ended. Pages escape every text they show.
// The wait ends on its own after TimeLimit. Done runs once, on the main
// thread; the listener stays for 5 seconds after that (the browser loads
// the success page and the logo), then its thread ends.
class TVfsOAuthRedirectServer : public std::enable_shared_from_this<TVfsOAuthRedirectServer> {
public:
  using TDone = std::function<void(const TVfsOAuthResult& AResult)>;
  static constexpr std::chrono::minutes TimeLimit{5};
  static constexpr std::size_t MaxRequest = 8192;

  // Raises EOSError when no port can be bound.
  static std::shared_ptr<TVfsOAuthRedirectServer> Start(std::string Prefix, TVfsOAuthPages Pages, std::string State,
                                                       TDone Done);
  ~TVfsOAuthRedirectServer();
  TVfsOAuthRedirectServer(const TVfsOAuthRedirectServer&) = delete;
  TVfsOAuthRedirectServer& operator=(const TVfsOAuthRedirectServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:PORT" + Prefix + "/oauth2redirect".
  std::string RedirectURL() const;
  // Main thread: ends the wait as cancelled (the user's Cancel); Done runs
  // with oaoCancelled unless the wait had ended already.
  void Cancel();
  // Stops the thread now.
  void Stop();

  struct TImpl;

private:
  TVfsOAuthRedirectServer() = default;
  std::shared_ptr<TImpl> FImpl;
  int FPort = 0;
};

// The page the listener shows: the template "OAuthRedirect" with its
// fields filled in, Status and Details HTML-escaped.
std::string VfsOAuthPage(const std::string& Title, const std::string& Status, const std::string& Details);
// The logo "OAuthLogo" (PNG).
std::string_view VfsOAuthLogo();
