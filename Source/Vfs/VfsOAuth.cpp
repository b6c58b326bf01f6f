/*
 * Carries an OAuth sign-in from its random texts to its tokens, with the JSON and HTTP helpers
 * this takes. VfsOAuthNewPkce makes verifier, challenge and state; the redirect server waits on a
 * loopback port for the browser, checks the state and hands one result to the main thread;
 * VfsOAuthTokenRequest posts the form fields and reads the tokens from the answer. The server's
 * thread and Cancel share an end flag under a lock, and Stop or the destructor joins the thread.
 */
#include "VfsOAuth.h"

#include "DvJobs.h"
#include "VfsHttp.h"
#include "VtCryptoApi.h"
#include "VtCurlApi.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"
#include "VtFileAPI.h"
#include "VtHTTPClient.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// TVfsOAuthProfile

constinit const TVtPersistentClassRec TVfsOAuthProfile::ClassRec = VtClassRec<TVfsOAuthProfile>("TVfsOAuthProfile", [] {
  using T = TVfsOAuthProfile;
  return VtProps(VtProp<&T::AccessTokenExpiresAt, &T::SetAccessTokenExpiresAt>("AccessTokenExpiresAt").DateTime(),
                 VtProp<&T::DisplayName, &T::SetDisplayName>("DisplayName"),
                 VtProp<&T::Email, &T::SetEmail>("Email"));
});

TVfsOAuthProfile::TVfsOAuthProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // ClearPasswords has to name the same two entries: a secret added here must be added there too.
  PropAddSecret("AccessToken", ipAccessToken, false);
  PropAddSecret("RefreshToken", ipRefreshToken, false);
}

void TVfsOAuthProfile::SetAccessTokenExpiresAt(TDateTime Value)
{
  if (Value == FAccessTokenExpiresAt) return;  // NaN never compares equal: a change
  // The change is announced before and after the assignment, and the test above keeps an equal
  // value from being announced at all.
  PropChanging(ipAccessTokenExpiresAt, true);
  FAccessTokenExpiresAt = Value;
  PropChanging(ipAccessTokenExpiresAt, false);
}

void TVfsOAuthProfile::SetDisplayName(std::string Value)
{
  VtSetIndexedProp(*this, ipDisplayName, FDisplayName, Value);
}

void TVfsOAuthProfile::SetEmail(std::string Value)
{
  VtSetIndexedProp(*this, ipEmail, FEmail, Value);
}

void TVfsOAuthProfile::ClearPasswords(TVtXMLElement& Node) const
{
  TInherited::ClearPasswords(Node);
  ClearPassword(Node, "AccessToken");
  ClearPassword(Node, "RefreshToken");
}

// ---------------------------------------------------------------------------
// Sign-in texts

TVfsOAuthPkce::~TVfsOAuthPkce()
{
  DvWipeString(Verifier);
}

TVfsOAuthResult::~TVfsOAuthResult()
{
  DvWipeString(Code);
}

// Uses the URL alphabet without padding, so the result needs no escaping in a query. 32 bytes give
// 44 Base64 characters, the last of them "=", so 43 remain.
std::string VfsBase64UrlEncode(const void* Data, std::size_t Length)
{
  std::string s = VtBase64Encode(Data, Length);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return s;
}

namespace {

std::string RandomText(std::size_t Bytes)
{
  std::string buffer(Bytes, '\0');
  std::size_t done = 0;
  // getrandom may be interrupted by a signal or deliver fewer bytes than asked for, so the loop
  // goes on until the buffer is full.
  while (done < Bytes) {
    const ssize_t n = getrandom(buffer.data() + done, Bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError();
    }
    done += static_cast<std::size_t>(n);
  }
  std::string result = VfsBase64UrlEncode(buffer.data(), buffer.size());
  // The result can be computed from these bytes, so they are as secret as the text itself.
  DvWipeString(buffer);
  return result;
}

}  // namespace

std::string VfsOAuthS256Challenge(std::string_view Verifier)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The hash covers the verifier's characters, not the random bytes behind them, because the text
  // is what the service gets to compare.
  if (VtCrypto().EVP_Digest(Verifier.data(), Verifier.size(), digest, &length, VtCrypto().EVP_sha256(), nullptr) != 1) {
    VtCrypto().ERR_clear_error();
    throw EResourceError("SHA-256 is not available");
  }
  return VfsBase64UrlEncode(digest, length);
}

TVfsOAuthPkce VfsOAuthNewPkce()
{
  TVfsOAuthPkce pkce;
  // 32 random bytes make a verifier of 43 characters, and the 32 bytes of its SHA-256 a challenge
  // of the same length; the state's 16 bytes make 22.
  pkce.Verifier = RandomText(32);
  pkce.Challenge = VfsOAuthS256Challenge(pkce.Verifier);
  pkce.State = RandomText(16);
  return pkce;
}

std::string VfsFormEncode(const std::vector<std::pair<std::string, std::string>>& Fields)
{
  std::string result;
  for (const auto& [name, value] : Fields) {
    if (!result.empty()) result += '&';
    result += VtURLPercentEncode(name) + "=" + VtURLPercentEncode(value);
  }
  return result;
}

// The first field of that name wins. A field without "=" counts as found with an empty value, so a
// true result does not mean that there is text.
bool VfsFormValue(std::string_view Query, std::string_view Name, std::string& Value)
{
  Value.clear();
  while (!Query.empty()) {
    const std::size_t amp = Query.find('&');
    const std::string_view pair = Query.substr(0, amp);
    Query = amp == std::string_view::npos ? std::string_view() : Query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    std::string name(pair.substr(0, eq));
    // Plus signs are turned into blanks before the percent decoding; the other way round an
    // encoded plus would be lost. "a%2Bb+c" has to become "a+b c".
    std::replace(name.begin(), name.end(), '+', ' ');
    if (VtPercentDecode(name) != Name) continue;
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    std::replace(value.begin(), value.end(), '+', ' ');
    Value = VtPercentDecode(value);
    return true;
  }
  return false;
}

nlohmann::json VfsParseJson(std::string_view Text)
{
  if (Text.size() > MaxJsonSize) throw EVfsCloudJsonError("The service's answer is too large");
  // The parser calls this as it goes, so a deeply nested text is refused before it is read to its
  // end. The exception is not one of the JSON library's and so passes the handler below unchanged.
  const nlohmann::json::parser_callback_t limit = [](int Depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (Depth > MaxJsonDepth) throw EVfsCloudJsonError("The service's answer is nested too deeply");
    return true;
  };
  try {
    return nlohmann::json::parse(Text.begin(), Text.end(), limit);
  } catch (const nlohmann::json::exception&) {
    throw EVfsCloudJsonError("The service's answer is no valid JSON");
  }
}

// A missing member, one of another type and an empty string all read as empty, so callers can't
// tell them apart.
std::string VfsJsonString(const nlohmann::json& Object, std::string_view Name)
{
  if (!Object.is_object()) return {};
  const auto it = Object.find(Name);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t VfsJsonInt(const nlohmann::json& Object, std::string_view Name, std::int64_t Default)
{
  if (!Object.is_object()) return Default;
  const auto it = Object.find(Name);
  if (it == Object.end()) return Default;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // A fraction is cut off, 3599.9 becoming 3599; infinity and NaN have no integer value and give
  // Default.
  if (it->is_number_float() && std::isfinite(it->get<double>())) return static_cast<std::int64_t>(it->get<double>());
  return Default;
}

bool VfsJsonBool(const nlohmann::json& Object, std::string_view Name)
{
  if (!Object.is_object()) return false;
  const auto it = Object.find(Name);
  return it != Object.end() && it->is_boolean() && it->get<bool>();
}

// The pointer leads into Object and is valid only while that lives unchanged.
const nlohmann::json* VfsJsonObject(const nlohmann::json& Object, std::string_view Name)
{
  if (!Object.is_object()) return nullptr;
  const auto it = Object.find(Name);
  return it != Object.end() && it->is_object() ? &*it : nullptr;
}

std::string VfsServerText(std::string_view Text)
{
  // The cut comes first, so at most 500 bytes of a long answer reach a message.
  std::string s(Text.substr(0, 500));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = ' ';
  return VtTrimWhitespace(std::move(s));
}

// ---------------------------------------------------------------------------
// One HTTP exchange

std::string TVfsHttpReply::Header(std::string_view Name) const
{
  // The first line of that name wins, compared without regard to case; lines without a colon, such
  // as a status line, are skipped.
  for (const std::string& line : Headers) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !VtAsciiSameText(VtTrimWhitespace(line.substr(0, colon)), Name)) continue;
    return VtTrimWhitespace(line.substr(colon + 1));
  }
  return {};
}

// Leaves out user info, path and query, which makes it fit for messages. The result is empty when
// the URL can't be parsed or has no host, and a port appears only when the parser reports one.
std::string VfsURLOrigin(std::string_view URL)
{
  std::string scheme, host;
  int port = -1;
  if (!VtParseURL(URL, &scheme, nullptr, nullptr, &host, &port) || host.empty()) return {};
  std::string origin = scheme + "://" + host;
  for (char& c : origin) c = VtAsciiLower(c);
  if (port >= 0) origin += ":" + std::to_string(port);
  return origin;
}

namespace {

// What the libcurl callbacks share during one transfer; it must outlive Perform. An exception must
// not cross libcurl's C code, so the read and write callbacks park theirs in Error until
// VfsHttpExchange can rethrow it.
struct TExchange {
  const TVfsHttpRequest* Request = nullptr;
  CURL* Easy = nullptr;
  std::string* Reply = nullptr;
  long Status = -1;
  bool TooLarge = false;
  std::int64_t UploadStart = 0;
  std::int64_t UploadDone = 0;
  std::exception_ptr Error;
};

std::size_t OnExchangeData(char* Data, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TExchange*>(Arg);
  const std::size_t length = Size * Count;
  long status = 0;
  VtCurl().easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
  // When the status changes within a transfer, the text of the earlier answer is dropped, so that
  // it does not run into the next one.
  if (status != t.Status) {
    t.Status = status;
    t.Reply->clear();
  }
  try {
    // Only a 2xx body goes to the download stream. An error page is collected in Reply instead and
    // can't end up in the user's file.
    if (t.Request->Download && status >= 200 && status <= 299) {
      t.Request->Download->WriteBuffer(Data, static_cast<std::int64_t>(length));
    } else {
      // Tested before the append, so the text never grows beyond ReplyCap.
      if (t.Reply->size() + length > t.Request->ReplyCap) {
        t.TooLarge = true;
        // Taking fewer bytes than offered makes libcurl abort the transfer; TooLarge tells
        // VfsHttpExchange why.
        return 0;
      }
      t.Reply->append(Data, length);
    }
  } catch (...) {
    t.Error = std::current_exception();
    return 0;
  }
  return length;
}

std::size_t OnExchangeRead(char* Buffer, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TExchange*>(Arg);
  try {
    // Never reads past the declared length, even if the stream holds more: with 5000 bytes to send
    // and 4096 done, at most 904 are asked for.
    const std::int64_t want =
        std::min<std::int64_t>(static_cast<std::int64_t>(Size * Count), t.Request->UploadLength - t.UploadDone);
    if (want <= 0) return 0;
    const std::int64_t n = t.Request->Upload->Read(Buffer, want);
    t.UploadDone += n;
    return static_cast<std::size_t>(n);
  } catch (...) {
    t.Error = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// libcurl calls this when it has to send the upload again. Offsets count from where the stream
// stood at the start: with UploadStart 1000, Offset 200 means position 1200. UploadDone must
// follow, or the next read would compute a wrong remainder.
int OnExchangeSeek(void* Arg, curl_off_t Offset, int Origin)
{
  auto& t = *static_cast<TExchange*>(Arg);
  if (Origin != SEEK_SET || Offset > t.Request->UploadLength) return CURL_SEEKFUNC_CANTSEEK;
  try {
    t.Request->Upload->SetPosition(t.UploadStart + Offset);
    t.UploadDone = Offset;
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
  return CURL_SEEKFUNC_OK;
}

}  // namespace

// Runs one request on the client's handle and returns the answer whatever its HTTP status; judging
// the status is left to the caller. Exceptions stand for a failed transfer, a cancelled job, a
// failing stream or an oversized answer.
TVfsHttpReply VfsHttpExchange(TVtHTTPSClient& Client, TJob* AJob, const TVfsHttpRequest& R)
{
  TVfsHttpReply reply;
  Client.Prepare(R.URL);
  CURL* easy = static_cast<CURL*>(Client.Handle());
  TExchange t;
  t.Request = &R;
  t.Easy = easy;
  t.Reply = &reply.Body;
  curl_slist* headers = nullptr;
  // libcurl keeps just a pointer to the list, so it has to last until the transfer is over. The
  // guard captures by reference because each append may change the head.
  const auto freeHeaders = VtOnScopeExit([&headers] { VtCurl().slist_free_all(headers); });
  for (const std::string& h : R.Headers) headers = VtCurl().slist_append(headers, h.c_str());
  // A header name with nothing after its colon makes libcurl leave that header out, so it does not
  // wait for a "100 Continue" before sending a body.
  headers = VtCurl().slist_append(headers, "Expect:");
  bool ok = VtCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnExchangeData) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  if (ok && R.Method != "GET") ok = VtCurl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, R.Method.c_str()) == CURLE_OK;
  if (ok && R.Upload) {
    t.UploadStart = R.Upload->Position();
    ok = VtCurl().easy_setopt(easy, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READFUNCTION, OnExchangeRead) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnExchangeSeek) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(R.UploadLength)) == CURLE_OK;
  } else if (ok && R.Method != "GET" && R.Method != "DELETE") {
    // libcurl does not copy this data: R.Body must stay unchanged until Perform returns. The
    // explicit size lets the body hold zero bytes, and an empty body is sent with length 0.
    ok = VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDS, R.Body.data()) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(R.Body.size())) == CURLE_OK;
  }
  if (!ok) throw EOSError(Format("%s: libcurl refused a setting", {VfsHttpURLWithoutUserInfo(R.URL)}), 0, EINVAL);
  Client.OnWait = [AJob] { CheckForCancel(AJob); };
  // OnWait holds this call's job, so it must go even when Perform throws; the client may outlive
  // the job.
  const auto dropWait = VtOnScopeExit([&Client] { Client.OnWait = nullptr; });
  try {
    Client.Perform();
  } catch (...) {
    // An abort by one of the callbacks shows up here as a plain transfer error. It is swallowed so
    // that the real cause can be thrown below.
    if (!t.Error && !t.TooLarge) throw;
  }
  if (t.Error) std::rethrow_exception(t.Error);
  if (t.TooLarge) throw EResourceError(Format("%s: the answer is too large", {VfsURLOrigin(R.URL)}));
  reply.Status = Client.ResponseCode();
  reply.Headers = Client.ResponseHeaderLines();
  return reply;
}

// ---------------------------------------------------------------------------
// Token requests

TVfsOAuthTokens::~TVfsOAuthTokens()
{
  DvWipeString(AccessToken);
  DvWipeString(RefreshToken);
}

TVfsOAuthTokens VfsOAuthTokenRequest(TVfsCloudBlackBoxResource& AResource, TVtHTTPSClient& Client, TJob* AJob,
                                     const std::string& TokenURL,
                                     const std::vector<std::pair<std::string, std::string>>& Fields,
                                     bool JsonErrorsOnly)
{
  TVfsHttpRequest r;
  r.Method = "POST";
  r.URL = TokenURL;
  r.Headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
  r.Body = VfsFormEncode(Fields);
  // The body repeats the field values, among them secrets, and is wiped on every way out.
  const auto wipe = VtOnScopeExit([&r] { DvWipeString(r.Body); });
  TVfsHttpReply reply;
  AResource.PerformTrusting(AJob, [&] { reply = VfsHttpExchange(Client, AJob, r); });
  const auto wipeReply = VtOnScopeExit([&reply] { DvWipeString(reply.Body); });
  if (!reply.Ok()) {
    std::string message = Format("HTTP request failed with code %0:d, %1:s",
                                 {static_cast<int>(reply.Status), VtHTTPStatusText(static_cast<std::uint32_t>(reply.Status))});
    std::string error;
    const std::string type = reply.Header("Content-Type");
    // With JsonErrorsOnly the type must match exactly; otherwise parameters may follow, as in
    // "application/json; charset=utf-8".
    const bool json = JsonErrorsOnly ? type == "application/json" : type.starts_with("application/json");
    if (json) {
      // A body that turns out not to be JSON must not hide the HTTP failure: the message with the
      // status code then stays.
      try {
        const nlohmann::json answer = VfsParseJson(reply.Body);
        error = VfsServerText(VfsJsonString(answer, "error"));
        const std::string description = VfsServerText(VfsJsonString(answer, "error_description"));
        if (!description.empty()) message = description;
      } catch (const EVfsCloudJsonError&) {
      }
    }
    // The short error code travels apart from the message, so callers can decide by it without
    // reading the text.
    throw EVfsOAuthError(message, error, reply.Status);
  }
  const nlohmann::json answer = VfsParseJson(reply.Body);
  TVfsOAuthTokens tokens;
  tokens.AccessToken = VfsJsonString(answer, "access_token");
  // A 2xx answer without an access token counts as a failure, whereas a missing refresh token just
  // stays empty.
  if (tokens.AccessToken.empty()) throw EVfsCloudJsonError("The token answer holds no access token");
  tokens.RefreshToken = VfsJsonString(answer, "refresh_token");
  // A negative lifetime counts as 0.
  tokens.ExpiresIn = std::max<std::int64_t>(0, VfsJsonInt(answer, "expires_in"));
  return tokens;
}

// ---------------------------------------------------------------------------
// Pages

namespace {

// AppName, OAuthTitle, OAuthStatus and OAuthDetails are placeholders found by plain text search,
// so these words can't be used for anything else in the markup.
constexpr std::string_view RedirectTemplate = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>AppName - OAuthTitle</title>
<link rel="icon" type="image/png" href="/favicon.ico">
<style>
body { font-family: sans-serif; background: #f2f2f2; color: #222; margin: 0; }
.box { max-width: 32em; margin: 4em auto; background: #fff; border: 1px solid #ccc; border-radius: 6px; padding: 1.5em 2em; }
.box h1 { font-size: 1.3em; margin: 0 0 1em 0; }
.box h1 img { vertical-align: middle; margin-right: 0.5em; }
</style>
</head>
<body>
<div class="box">
<h1><img src="/dvlogo.png" width="32" height="32" alt="">OAuthTitle</h1>
<p><b>OAuthStatus</b></p>
<p>OAuthDetails</p>
</div>
</body>
</html>
)HTML";

constexpr char LogoBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06\x00\x00"
    "\x00\x1f\xf3\xff\x61\x00\x00\x00\x38\x49\x44\x41\x54\x78\xda\x63\x60\x18\x05\xa3\x00\x0c\xfe\xff\x07\x42\xa5\x7c"
    "\x69\x20\x60\x22\x4b\x83\xa3\x4c\x84\x5d\xad\x51\x7f\xd6\x6c\x60\x60\xf8\x0f\x55\x40\x30\x60\xa1\x5a\x90\x1c\x98"
    "\x2a\x69\x83\x74\x00\x00\x43\x3a\x1b\x0a\x0b\x38\x0b\x3b\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

}  // namespace

std::string VfsOAuthPage(const std::string& Title, const std::string& Status, const std::string& Details)
{
  std::string page(RedirectTemplate);
  page = VtStringReplace(std::move(page), "AppName", "Duvessa", {rfReplaceAll});
  // Text put in earlier is searched again by the later replacements. Details, which may come from
  // a server, goes in last and is therefore never searched for placeholders. Each value is
  // HTML-encoded, so it can't add markup.
  page = VtStringReplace(std::move(page), "OAuthTitle", VtHTMLEncode(Title), {rfReplaceAll});
  page = VtStringReplace(std::move(page), "OAuthStatus", VtHTMLEncode(Status), {rfReplaceAll});
  page = VtStringReplace(std::move(page), "OAuthDetails", VtHTMLEncode(Details), {rfReplaceAll});
  return page;
}

std::string_view VfsOAuthLogo()
{
  // The data holds zero bytes, so the length must come from the array; the 1 taken off is the
  // literal's closing NUL.
  return {LogoBytes, sizeof LogoBytes - 1};
}

// ---------------------------------------------------------------------------
// The loopback listener

namespace {

std::mutex& ClockLock()
{
  // A static inside the function exists from the first call on, whatever the order in which other
  // files' globals are set up.
  static std::mutex lock;
  return lock;
}

TVfsOAuthClock& ClockHook()
{
  static TVfsOAuthClock clock;
  return clock;
}

std::chrono::steady_clock::time_point ListenerNow()
{
  // The hook is copied under the lock but called outside it, so a clock that itself calls
  // VfsOAuthSetClock does not deadlock.
  TVfsOAuthClock clock;
  {
    const std::lock_guard guard(ClockLock());
    clock = ClockHook();
  }
  return clock ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

void VfsOAuthSetClock(TVfsOAuthClock AClock)
{
  const std::lock_guard guard(ClockLock());
  ClockHook() = std::move(AClock);
}

// The listener's state, held jointly by the server object and its thread. Prefix, Pages, State,
// Done and Deadline are set before the thread starts and only read afterwards, so they need no
// lock.
struct TVfsOAuthRedirectServer::TImpl {
  std::string Prefix;
  TVfsOAuthPages Pages;
  std::string State;
  TDone Done;
  int Listen = -1;
  int Wake[2] = {-1, -1};
  std::thread Thread;
  std::mutex Lock;
  // Under Lock: the wait is over (Done queued or cancelled); when it was,
  // and whether the thread is to end now.
  bool Ended = false;
  std::chrono::steady_clock::time_point EndedAt;
  // Set without Lock, hence atomic. Unlike Ended it makes Run return at once, with no time left
  // for late page requests.
  std::atomic<bool> StopNow{false};
  std::chrono::steady_clock::time_point Deadline;

  // The thread holds a reference of its own, so the descriptors are not closed while Run still
  // polls them.
  ~TImpl()
  {
    DvWipeString(State);
    for (int fd : {Listen, Wake[0], Wake[1]})
      if (fd >= 0) ::close(fd);
  }

  // Ends the wait once with AResult, handed to the main thread.
  void Finish(TVfsOAuthResult AResult)
  {
    {
      const std::lock_guard guard(Lock);
      // A code, a cancel and a timeout can meet; the first to get here wins and the others are
      // dropped, so Done is queued at most once.
      if (Ended) return;
      Ended = true;
      EndedAt = ListenerNow();
    }
    auto result = std::make_shared<TVfsOAuthResult>(std::move(AResult));
    // The closure owns copies of Done and the result, because it may run after the server is gone.
    // Queueing happens outside Lock, so Done can call back into the server.
    VtQueueOnMainThread([done = Done, result] {
      if (done) done(*result);
    });
  }

  bool WaitEnded()
  {
    const std::lock_guard guard(Lock);
    return Ended;
  }

  // Extra must consist of whole header lines, each with its own line end. "Connection: close"
  // matches Run, which closes after one answer.
  static std::string Response(int Status, std::string_view Reason, std::string_view Type, std::string_view Body,
                              std::string_view Extra = {})
  {
    std::string r = "HTTP/1.1 " + std::to_string(Status) + " " + std::string(Reason) + "\r\n";
    if (!Type.empty()) r += "Content-Type: " + std::string(Type) + "\r\n";
    r += std::string(Extra);
    r += "Content-Length: " + std::to_string(Body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    r += Body;
    return r;
  }

  std::string Page(std::string_view Status, std::string_view Details, int Code = 200)
  {
    return Response(Code, Code == 200 ? "OK" : "Bad Request", "text/html; charset=utf-8",
                    VfsOAuthPage(Pages.Title, std::string(Status), std::string(Details)));
  }

  static std::string NotFound() { return Response(404, "Not Found", "text/plain; charset=utf-8", "Not found"); }

  // The answer to one request's first line.
  std::string Answer(const std::string& Head)
  {
    const std::size_t lineEnd = Head.find("\r\n");
    const std::string line = Head.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    // A request line needs two blanks, as in "GET /path HTTP/1.1"; the target is what stands
    // between them.
    if (sp2 == std::string::npos) return Response(400, "Bad Request", "text/plain; charset=utf-8", "Bad request");
    const std::string method = line.substr(0, sp1);
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (method != "GET" && method != "HEAD") return Response(405, "Method Not Allowed", "text/plain", "", "Allow: GET\r\n");
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    if (path == "/dvlogo.png" || path == "/favicon.ico") return Response(200, "OK", "image/png", VfsOAuthLogo());
    // Answered even after the wait has ended, since the browser asks for this page only after the
    // code has been taken.
    if (path == Prefix + "/oauth2success") return Page(Pages.Accepted, Pages.AcceptedInfo);
    // Once the wait is over, a repeated redirect gets a 404 and can't bring a second result.
    if (path != Prefix + "/oauth2redirect" || WaitEnded()) return NotFound();
    std::string state;
    VfsFormValue(query, "state", state);
    // The sizes must agree first, because CRYPTO_memcmp reads State.size() bytes from both. Its
    // running time does not depend on where the texts differ. A wrong state is answered with 400
    // but does not end the wait, so the real redirect can still come.
    const bool stateOk = !state.empty() && state.size() == State.size() &&
                         VtCrypto().CRYPTO_memcmp(state.data(), State.data(), State.size()) == 0;
    if (!stateOk) return Page(Pages.Failed, "The answer does not belong to this sign-in.", 400);
    TVfsOAuthResult result;
    if (VfsFormValue(query, "code", result.Code) && !result.Code.empty()) {
      result.Outcome = oaoCode;
      Finish(std::move(result));
      // Sends the browser on to an address without the code, so that a reload of the page does not
      // repeat it.
      return Response(302, "Found", "", "", "Location: " + Prefix + "/oauth2success\r\n");
    }
    std::string error, description;
    VfsFormValue(query, "error", error);
    VfsFormValue(query, "error_description", description);
    // The user's refusal at the service counts as a cancel, not as an error.
    if (error == "access_denied") {
      result.Outcome = oaoCancelled;
      Finish(std::move(result));
      return Page(Pages.Cancelled, Pages.CloseWindow);
    }
    result.Outcome = oaoError;
    // Also reached when the query has neither code nor error; without a description the whole
    // decoded query serves as the message.
    result.Message = VfsServerText(description.empty() ? VtPercentDecode(query) : description);
    // Copied first, because the result is moved away before the page is built.
    const std::string details = result.Message;
    Finish(std::move(result));
    return Page(Pages.Failed, details);
  }

  // The answer to a request's head, sent whole (pages are small).
  void Reply(int Client, std::string& Head)
  {
    const std::string answer = Head.size() > MaxRequest
                                   ? Response(431, "Request Header Fields Too Large", "text/plain", "Too large")
                                   : Answer(Head);
    // The request line may hold the authorization code, so the text is wiped as soon as the answer
    // exists.
    DvWipeString(Head);
    std::size_t sent = 0;
    while (sent < answer.size()) {
      // MSG_NOSIGNAL keeps a browser that has already closed from killing the process with
      // SIGPIPE; send then just fails and the rest of the page is dropped.
      const ssize_t n = ::send(Client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  // A connection whose request is still coming (browsers open spare ones).
  struct TClient {
    int Fd;
    std::string Head;
    std::chrono::steady_clock::time_point Since;
  };

  // The thread's loop: each round checks for the end, drops slow connections, polls, reads what
  // has come, answers whole requests and accepts at most one new connection. It leaves on StopNow
  // or 5 seconds after the wait ended.
  void Run()
  {
    std::vector<TClient> clients;
    const auto closeAll = VtOnScopeExit([&clients] {
      for (TClient& c : clients) ::close(c.Fd);
    });
    for (;;) {
      if (StopNow) return;
      const auto now = ListenerNow();
      {
        const std::lock_guard guard(Lock);
        // The delay gives the browser time to fetch the success page and the pictures.
        if (Ended && now - EndedAt >= std::chrono::seconds(5)) return;
      }
      // The deadline follows the clock that VfsOAuthSetClock can replace, while the 2 seconds for
      // a request follow the real one.
      if (!WaitEnded() && now >= Deadline) {
        TVfsOAuthResult result;
        result.Outcome = oaoTimedOut;
        Finish(std::move(result));
        continue;
      }
      // A request has 2 seconds to come in whole.
      const auto real = std::chrono::steady_clock::now();
      std::erase_if(clients, [real](TClient& c) {
        if (real - c.Since < std::chrono::seconds(2)) return false;
        ::close(c.Fd);
        return true;
      });
      // Slots 0 and 1 are the listener and the wake pipe, so clients[i] has slot i + 2. The vector
      // must not change before the slots have been read.
      std::vector<pollfd> fds = {{Listen, POLLIN, 0}, {Wake[0], POLLIN, 0}};
      for (const TClient& c : clients) fds.push_back({c.Fd, POLLIN, 0});
      // The 50 ms limit lets the loop look at the deadline and the time limits even when nothing
      // arrives.
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[1].revents) {
        char c;
        // The pipe is emptied, or poll would return at once in every later round. Its read end
        // does not block, so the loop ends when no byte is left.
        while (::read(Wake[0], &c, 1) == 1) {
        }
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        TClient& c = clients[i - 2];
        char buf[2048];
        const ssize_t n = ::recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) c.Head.append(buf, static_cast<std::size_t>(n));
        // A blank line ends the request's head, and whatever follows is not interpreted. An
        // oversized head counts as whole too, so that it gets its 431 instead of growing further.
        const bool whole = c.Head.find("\r\n\r\n") != std::string::npos || c.Head.size() > MaxRequest;
        if (whole) Reply(c.Fd, c.Head);
        if (whole || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          ::close(c.Fd);
          // Only marked here and erased after the loop, because erasing now would shift the
          // clients against their poll slots.
          c.Fd = -1;
        }
      }
      std::erase_if(clients, [](const TClient& c) { return c.Fd < 0; });
      if (fds[0].revents) {
        // The listener does not block, so a connection that vanished after poll can't hang the
        // thread here.
        const int client = ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
        // With 16 connections open, a further one is closed at once.
        if (client >= 0 && clients.size() >= 16) ::close(client);
        else if (client >= 0) clients.push_back({client, {}, std::chrono::steady_clock::now()});
      }
    }
  }

  void WakeThread() const
  {
    const char c = 1;
    // The result may be ignored: if the pipe is full, there are bytes in it that wake the thread
    // anyway.
    [[maybe_unused]] const ssize_t n = ::write(Wake[1], &c, 1);
  }
};

std::shared_ptr<TVfsOAuthRedirectServer> TVfsOAuthRedirectServer::Start(std::string Prefix, TVfsOAuthPages Pages,
                                                                        std::string State, TDone Done)
{
  std::shared_ptr<TVfsOAuthRedirectServer> server(new TVfsOAuthRedirectServer);
  // If a step below throws, no thread runs yet, and this object's destructor closes whatever was
  // opened.
  auto impl = std::make_shared<TImpl>();
  impl->Prefix = std::move(Prefix);
  impl->Pages = std::move(Pages);
  impl->State = std::move(State);
  impl->Done = std::move(Done);
  impl->Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (impl->Listen < 0) RaiseLastOSError();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Bound to the loopback interface, so other machines can't connect. Port 0 lets the system pick
  // a free one, which getsockname then reports.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(impl->Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(impl->Listen, 8) != 0)
    RaiseLastOSError();
  socklen_t length = sizeof address;
  if (::getsockname(impl->Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) RaiseLastOSError();
  server->FPort = ntohs(address.sin_port);
  if (::pipe2(impl->Wake, O_CLOEXEC | O_NONBLOCK) != 0) RaiseLastOSError();
  // Must be set before the thread starts, as Run reads it without a lock.
  impl->Deadline = ListenerNow() + TimeLimit;
  impl->Thread = std::thread([impl] { impl->Run(); });
  server->FImpl = std::move(impl);
  return server;
}

TVfsOAuthRedirectServer::~TVfsOAuthRedirectServer()
{
  Stop();
}

std::string TVfsOAuthRedirectServer::RedirectURL() const
{
  // The path must stay the one that TImpl::Answer compares with, and the address family the one
  // bound in Start.
  return "http://127.0.0.1:" + std::to_string(FPort) + FImpl->Prefix + "/oauth2redirect";
}

// Does nothing to a wait that has already ended. The thread is not joined here; it goes on for its
// 5 seconds or until Stop.
void TVfsOAuthRedirectServer::Cancel()
{
  TVfsOAuthResult result;
  result.Outcome = oaoCancelled;
  FImpl->Finish(std::move(result));
  FImpl->WakeThread();
}

// Ends the thread without a result: if the wait is still on, Done is not called, but one already
// queued still runs. Must not be called on the listener's own thread, which can't join itself.
void TVfsOAuthRedirectServer::Stop()
{
  // Covers a server whose Start failed before FImpl was set, and a second call after the join.
  if (!FImpl || !FImpl->Thread.joinable()) return;
  // Set before the wake-up, so that the woken thread finds it.
  FImpl->StopNow = true;
  FImpl->WakeThread();
  FImpl->Thread.join();
}
