/*
 * Shows a OneDrive account as a cloud resource and changes it through Microsoft Graph. Operations
 * build a request for Graph, which adds the bearer token, renews it when needed and turns error
 * answers into exceptions; the JSON item of an answer then updates the entry tree. Pre-authorised
 * addresses go through Elsewhere instead, which sends no token. Entries other than the root are
 * addressed by the id in an extended attribute, so VfsRegisterOneDrive must register that first.
 * Sign-in has two halves: the main thread gets a code through browser and listener, then the
 * worker trades it for tokens kept in connection and profile.
 */
#include "VfsOneDrive.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvRuntimeVars.h"
#include "DvSpecStrings.h"
#include "VfsManagerImpl.h"
#include "VfsNetUtils.h"
#include "VfsRemotePrompts.h"
#include "VtException.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtHTTPClient.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

// ---------------------------------------------------------------------------
// TOneDriveProfile

constinit const TVtPersistentClassRec TOneDriveProfile::ClassRec = VtClassRec<TOneDriveProfile>("TOneDriveProfile", [] {
  return VtProps(VtStrsProp("FirstName", ipFirstName).StoredByIndex());
});

TOneDriveProfile::TOneDriveProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(0, 0, 0, 1);
}

bool TOneDriveProfile::IsPropStored(std::int32_t Index) const
{
  // The first name feeds the automatic short name, so it is stored just as long as the profile has
  // no name of its own.
  if (Index == ipFirstName) return GetUnnamed();
  return TInherited::IsPropStored(Index);
}

std::string TOneDriveProfile::GetAutoShortNameEx() const
{
  // The first name wins over the display name: "Ann" and "Ann Lee" give a short name with "Ann",
  // an empty first name one with "Ann Lee". With both empty the plain service name is used, so the
  // template is not filled with a blank.
  const std::string& name = !FirstName().empty() ? FirstName() : DisplayName();
  if (name.empty()) return VtLoadResString(SOneDriveName);
  return Format(VtLoadResString(SOneDriveShortName), {name});
}

// ---------------------------------------------------------------------------
// Connections

// What one interactive sign-in brought: shared by the connection and the
// listener's completion, which may come after the connection is gone.
struct TOneDriveSignIn {
  // Runs when the last holder lets go, be it the connection, the worker or the listener's
  // completion, so the code and verifier are overwritten whichever of them ends last.
  ~TOneDriveSignIn()
  {
    DvWipeString(AuthCode);
    DvWipeString(Verifier);
  }
  // The code, the verifier and the redirect address it was asked with.
  std::string AuthCode, Verifier, RedirectURL;
  // Why it gave no code (empty: the user cancelled).
  std::string Message;
};

// The HTTP client and tokens of one job connection. Connections of the same profile hold their own
// copies and renew their access tokens separately; what they share is the refresh token in the
// profile.
class TVfsOneDriveConnection : public TJobConnection {
public:
  ~TVfsOneDriveConnection() override
  {
    DvWipeString(AccessToken);
    DvWipeString(RefreshToken);
  }

  TVtHTTPSClient Client;
  std::string AccessToken;
  // On the steady clock, so a change of the system time does not move it. It means something only
  // while AccessToken is not empty: UpdateLoginInfo clears the token and leaves this value, which
  // is why readers test the token first.
  std::chrono::steady_clock::time_point ExpiresAt{};
  // Copied from the profile by UpdateLoginInfo.
  std::string RefreshToken;
  // The last interactive sign-in (set on the main thread while the worker waits).
  std::shared_ptr<TOneDriveSignIn> SignIn;
};

namespace {

// 0 means not registered yet. VfsRegisterOneDrive sets it, and IdAttribute hands it to the code
// that reads or writes an entry's id.
std::atomic<std::uint32_t> OneDriveIdAttr{0};

// The cast is unchecked: AConnection must be one that CreateConnection made.
TVfsOneDriveConnection& OneDriveConn(TJobConnection* AConnection)
{
  return static_cast<TVfsOneDriveConnection&>(*AConnection);
}

std::string GraphBase()
{
  std::string base = DvCloudSetting(dcsOneDriveGraphURL);
  while (base.ends_with("/")) base.pop_back();
  return base;
}

// Names come from the service and become entries of the tree, where "." and ".." or a slash would
// point to another place than a child of the folder.
bool IsOneDriveName(const std::string& Name)
{
  return VfsIsValidEntryName(Name) && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

// "2024-01-02T03:04:05Z" of a local time.
std::string OneDriveUtcText(TDateTime ALocal)
{
  const TVtTime utc = VtLocalTimeToUTC(DateTimeToVtTime(ALocal));
  int y, mo, d, h, mi, s, ms;
  VtDecodeDate(utc, y, mo, d);
  VtDecodeTime(utc, h, mi, s, ms);
  // The text takes 20 characters and the terminator for a four-digit year. Milliseconds are
  // decoded because the call returns them, but are left out.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
  return text;
}

// The Graph error of an answer: "message (code)", else the status.
std::string GraphErrorText(const TVfsHttpReply& AReply)
{
  // A body that is not JSON, such as a proxy's HTML page, must not hide the real failure: the
  // parse error is dropped, both texts stay empty and the HTTP status is reported instead.
  std::string message, code;
  try {
    const nlohmann::json answer = VfsParseJson(AReply.Body);
    if (const nlohmann::json* error = VfsJsonObject(answer, "error")) {
      message = VfsServerText(VfsJsonString(*error, "message"));
      code = VfsServerText(VfsJsonString(*error, "code"));
    }
  } catch (const EVfsCloudJsonError&) {
  }
  if (message.empty())
    return Format("HTTP request failed with code %0:d, %1:s",
                  {static_cast<int>(AReply.Status), VtHTTPStatusText(static_cast<std::uint32_t>(AReply.Status))});
  // With message "Item not found" and code "itemNotFound" this gives "Item not found
  // (itemNotFound)". A code without a message was already replaced by the status text above.
  return code.empty() ? message : message + " (" + code + ")";
}

TVfsOAuthPages OneDrivePages()
{
  TVfsOAuthPages pages;
  pages.Title = "OneDrive Authorization";
  pages.Accepted = "OneDrive authorization accepted.";
  pages.AcceptedInfo = "Please close this window and continue setting up your profile in Duvessa.";
  pages.Cancelled = "OneDrive authorization cancelled.";
  pages.Failed = "Unable to complete OneDrive authorization.";
  pages.CloseWindow = "Please close this window.";
  return pages;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVfsOneDriveResource

TVfsOneDriveResource::TVfsOneDriveResource(std::unique_ptr<TOneDriveProfile> AProfile)
    : TVfsCloudBlackBoxResource(std::move(AProfile))
{
}

TVfsOneDriveResource::~TVfsOneDriveResource()
{
  // Called here while the object is still of this class: once the base's destructor runs, virtual
  // calls no longer reach the overrides of this file.
  Finalize();
  // The listener of the last sign-in may still be waiting for the browser or serving its closing
  // pages; Stop ends its thread now instead of after those time limits.
  if (FServer) FServer->Stop();
}

std::uint32_t TVfsOneDriveResource::IdAttribute()
{
  return OneDriveIdAttr.load();
}

std::string TVfsOneDriveResource::GetLogSpec(IVfsEntry* AEntry)
{
  return "OneDrive: " + EntryToPath(AEntry);
}

std::string TVfsOneDriveResource::ItemPath(IVfsEntry* AEntry)
{
  // The root has a fixed address and needs no id. Other entries go by id, so a rename or move of a
  // parent folder does not make their address stale.
  if (AEntry->EntryType() == etRoot) return "/v1.0/me/drive/root";
  const std::string id = static_cast<IVfsEntryEx*>(AEntry)->ExAttr().GetStringAttr(IdAttribute());
  // Without this check an empty id would leave "/v1.0/me/drive/items/", which names no item.
  if (id.empty()) throw EResourceError(Format("%s: the item has no id", {EntryToPath(AEntry)}));
  return "/v1.0/me/drive/items/" + VtURLPercentEncode(id);
}

// Addresses a child by name below its parent, so it also works for one that does not exist yet:
// parent id "A1", name "a.txt" and action "content" give
// "/v1.0/me/drive/items/A1:/a.txt:/content".
std::string TVfsOneDriveResource::ChildPath(IVfsEntry* AParent, const std::string& AName, const std::string& AAction)
{
  return ItemPath(AParent) + ":/" + VtURLPercentEncode(AName) + ":/" + AAction;
}

std::string TVfsOneDriveResource::GraphURL(const std::string& APath) const
{
  // A leading slash marks a path on the service. A full address, such as the link to a listing's
  // next page, stays as it is, and Graph checks its origin.
  return APath.starts_with("/") ? GraphBase() + APath : APath;
}

std::unique_ptr<TJobConnection> TVfsOneDriveResource::CreateConnection()
{
  auto c = std::make_unique<TVfsOneDriveConnection>();
  InitHttpClient(c->Client, GraphBase());
  return c;
}

void TVfsOneDriveResource::CloseConnection(TJobConnection* AConnection)
{
  OneDriveConn(AConnection).Client.Close();
}

bool TVfsOneDriveResource::UpdateLoginInfo(TJobConnection* AConnection)
{
  TConnection& c = OneDriveConn(AConnection);
  const std::string& stored = Profile()->RefreshToken();
  // RefreshAccessToken writes a replaced token to the profile too, so a connection's own renewal
  // does not count as a change here. Other connections of the profile do see one and take the new
  // token over.
  const bool changed = stored != c.RefreshToken;
  if (changed) {
    DvWipeString(c.RefreshToken);
    c.RefreshToken = stored;
    // The access token came from the old refresh token and may belong to another account. Emptying
    // it makes OpenConnection ask for a new one.
    DvWipeString(c.AccessToken);
  }
  // Called before the return on purpose: inside the || it would be skipped whenever the token had
  // changed, and the client would keep its old proxy settings.
  const bool proxyChanged = UpdateProxyInfo(c.Client);
  return changed || proxyChanged;
}

bool TVfsOneDriveResource::IsLoginError(TJobConnection* AConnection, const Exception& E)
{
  // "invalid_grant" means that the refresh token or code was refused. RefreshAccessToken raises
  // the same error when there is no refresh token at all; the base class judges anything else.
  if (const auto* oauth = dynamic_cast<const EVfsOAuthError*>(&E); oauth && oauth->Error == "invalid_grant") return true;
  return TVfsCloudBlackBoxResource::IsLoginError(OneDriveConn(AConnection).Client, E);
}

void TVfsOneDriveResource::RefreshAccessToken(TConnection& C, TJob* AJob)
{
  // Reported as if the endpoint had refused the token, with status 0 because no request was sent,
  // so that IsLoginError treats a signed-out profile as a login error.
  if (C.RefreshToken.empty()) throw EVfsOAuthError("Sign-in to OneDrive needed", "invalid_grant", 0);
  TVfsOAuthTokens tokens = VfsOAuthTokenRequest(*this, C.Client, AJob, DvCloudSetting(dcsOneDriveTokenURL),
                                                {{"client_id", DvCloudSetting(dcsOneDriveClientID)},
                                                 {"grant_type", "refresh_token"},
                                                 {"refresh_token", C.RefreshToken},
                                                 {"scope", Scope}});
  // Reached only after the request succeeded: a failed renewal leaves the connection's tokens as
  // they were.
  DvWipeString(C.AccessToken);
  C.AccessToken = std::move(tokens.AccessToken);
  // An answer without a lifetime counts as one hour: ExpiresIn 0 gives now + 3600 seconds.
  C.ExpiresAt = std::chrono::steady_clock::now() + std::chrono::seconds(tokens.ExpiresIn > 0 ? tokens.ExpiresIn : 3600);
  // The service may replace the refresh token on a renewal. The new one must reach the profile, or
  // later connections would start with the old one; an answer without one keeps the current token.
  if (!tokens.RefreshToken.empty() && tokens.RefreshToken != C.RefreshToken) {
    DvWipeString(C.RefreshToken);
    C.RefreshToken = tokens.RefreshToken;
    Profile()->SetRefreshToken(C.RefreshToken);
    // An unnamed profile is not written to storage; the new token then lives in the profile object
    // alone.
    if (!Profile()->GetUnnamed()) SaveProfile(AJob);
  }
}

void TVfsOneDriveResource::OpenConnection(TJobConnection* AConnection, TJob* AJob)
{
  TConnection& c = OneDriveConn(AConnection);
  if (DvCloudSetting(dcsOneDriveClientID).empty()) throw EResourceError(VtLoadResString(SOneDriveNoApplication));
  // The minute of margin keeps a token from running out between this check and the request: one
  // with 40 seconds left is renewed, one with 90 seconds left is kept.
  if (!c.AccessToken.empty() && std::chrono::steady_clock::now() + std::chrono::minutes(1) < c.ExpiresAt) return;
  RefreshAccessToken(c, AJob);
}

// The worker's half of the sign-in. It settles proxy questions first, lets the base class run the
// main-thread overload, then trades the code for tokens and reads the account. False means no
// sign-in took place; a failure after the browser gave its code is thrown.
bool TVfsOneDriveResource::PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob)
{
  TConnection& c = OneDriveConn(AConnection);
  bool answer;
  if (PromptForProxyInfo(c.Client, AJob, answer)) return answer;
  bool exchanging = false;
  try {
    if (!VfsOAuthWaitDialogInstalled()) throw EResourceError(VtLoadResString(SOneDriveWindowedOnly));
    // Drops what an earlier attempt left, so that its code or message is not taken for this one's.
    c.SignIn.reset();
    const bool entered = TVfsCloudBlackBoxResource::PromptForLoginInfo(AConnection, AJob);
    // Moved out of the connection, so the code and verifier are wiped once this function and the
    // listener's completion have let go of them.
    const std::shared_ptr<TOneDriveSignIn> signIn = std::move(c.SignIn);
    if (!entered || !signIn) {
      // A message tells a failure from a plain cancel. As exchanging is still false, the handler
      // below logs this exception and returns false.
      if (signIn && !signIn->Message.empty()) throw EResourceError(signIn->Message);
      return false;
    }
    // From here on the browser gave a code: a failure is the job's error.
    exchanging = true;
    TVfsOAuthTokens tokens = VfsOAuthTokenRequest(*this, c.Client, AJob, DvCloudSetting(dcsOneDriveTokenURL),
                                                  {{"client_id", DvCloudSetting(dcsOneDriveClientID)},
                                                   {"grant_type", "authorization_code"},
                                                   {"code", signIn->AuthCode},
                                                   {"redirect_uri", signIn->RedirectURL},
                                                   {"code_verifier", signIn->Verifier},
                                                   {"scope", Scope}});
    // Checked before anything is stored: without a refresh token the connection could not renew
    // its access once the first token ran out.
    if (tokens.RefreshToken.empty()) throw EResourceError("The sign-in gave no refresh token");
    DvWipeString(c.AccessToken);
    c.AccessToken = std::move(tokens.AccessToken);
    c.ExpiresAt =
        std::chrono::steady_clock::now() + std::chrono::seconds(tokens.ExpiresIn > 0 ? tokens.ExpiresIn : 3600);
    DvWipeString(c.RefreshToken);
    c.RefreshToken = tokens.RefreshToken;
    Profile()->SetRefreshToken(c.RefreshToken);
    TVfsHttpRequest me;
    me.URL = "/v1.0/me";
    // The new tokens must already be in the connection, because Graph takes the bearer token from
    // there.
    const TVfsHttpReply reply = Graph(c, AJob, std::move(me));
    const nlohmann::json account = VfsParseJson(reply.Body);
    Profile()->SetDisplayName(VfsJsonString(account, "displayName"));
    std::string mail = VfsJsonString(account, "mail");
    if (mail.empty()) {
      mail = VfsJsonString(account, "userPrincipalName");
      if (mail.find('@') == std::string::npos) mail.clear();
    }
    Profile()->SetEmail(mail);
    Profile()->SetFirstName(VfsJsonString(account, "givenName"));
    if (!Profile()->GetUnnamed()) SaveProfile(AJob);
    return true;
  } catch (const EJobCancelled&) {
    // A cancelled job passes through unlogged: it is not a failed sign-in.
    throw;
  } catch (const Exception& E) {
    VtNotifyIfBadException();
    Log(VtLoadResString(SCantAuthenticate) + " " + E.Message(), lmtWarning);
    if (exchanging) throw;
    return false;
  }
}

// The main thread's half: starts the listener, shows the wait dialog and opens the browser, then
// returns. ADone is called later from the listener's completion, or before the return when the
// listener or dialog cannot start.
void TVfsOneDriveResource::PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone)
{
  TConnection& c = OneDriveConn(AConnection);
  // Ends the use of the old token on this connection. After a cancelled sign-in the profile still
  // has its token, and UpdateLoginInfo copies it back since the two then differ.
  DvWipeString(c.RefreshToken);
  if (FServer) FServer->Stop();
  // Held by shared pointer because the listener's callback is a std::function, which needs a
  // copyable closure, and the proof key can only be moved.
  auto pkce = std::make_shared<TVfsOAuthPkce>(VfsOAuthNewPkce());
  // Shared by the listener's end and the dialog's Cancel; whichever comes first closes.
  struct TWait {
    // Empty until the dialog is up, so the completion tests it before the call.
    TVfsOAuthWaitClose Close;
    // Needs no lock, as the completion and the code below both run on the main thread.
    bool Over = false;
  };
  auto wait = std::make_shared<TWait>();
  auto done = std::make_shared<TJobLoginDone>(std::move(ADone));
  auto signIn = std::make_shared<TOneDriveSignIn>();
  c.SignIn = signIn;
  std::shared_ptr<TVfsOAuthRedirectServer> server;
  try {
    server = TVfsOAuthRedirectServer::Start(
        "/onedrive", OneDrivePages(), pkce->State, [signIn, pkce, wait, done](const TVfsOAuthResult& AResult) {
          if (wait->Over) return;
          wait->Over = true;
          if (wait->Close) wait->Close();
          // A time-out or an error leaves a reason for the worker to report. A cancel leaves
          // Message empty, which the worker takes as a quiet end.
          if (AResult.Outcome == oaoTimedOut) signIn->Message = VtLoadResString(SOneDriveTimedOut);
          if (AResult.Outcome == oaoError) signIn->Message = AResult.Message;
          const bool ok = AResult.Outcome == oaoCode;
          if (ok) {
            signIn->AuthCode = AResult.Code;
            signIn->Verifier = pkce->Verifier;
          }
          // Comes last: it lets the waiting worker go on, which then reads the code, verifier and
          // message set above.
          if (*done) (*done)(ok);
        });
  } catch (const Exception& E) {
    signIn->Message = E.Message();
    (*done)(false);
    return;
  }
  FServer = server;
  // Holds the port the system picked. The token request must repeat the redirect address of the
  // authorization request exactly, so the string is kept instead of being built twice.
  signIn->RedirectURL = server->RedirectURL();
  // The address carries the challenge but not the verifier, which goes out later with the code.
  // "prompt=login" asks for credentials even if the browser already has a session, so the user can
  // choose another account.
  const std::string url = DvCloudSetting(dcsOneDriveAuthorizeURL) + "?" +
                          VfsFormEncode({{"client_id", DvCloudSetting(dcsOneDriveClientID)},
                                         {"response_type", "code"},
                                         {"redirect_uri", signIn->RedirectURL},
                                         {"response_mode", "query"},
                                         {"scope", Scope},
                                         {"code_challenge", pkce->Challenge},
                                         {"code_challenge_method", "S256"},
                                         {"state", pkce->State},
                                         {"prompt", "login"}});
  TVfsOAuthWaitPrompt prompt;
  prompt.Text = VtLoadResString(SOneDriveWaiting);
  // The dialog's Cancel may come when the listener is gone; a weak pointer neither keeps it alive
  // nor lets the call reach a dead object.
  std::weak_ptr<TVfsOAuthRedirectServer> weak = server;
  TVfsOAuthWaitClose close;
  if (!VfsShowOAuthWaitDialog(AOwner, prompt, [weak] {
        if (auto s = weak.lock()) s->Cancel();
      }, close)) {
    signIn->Message = VtLoadResString(SOneDriveWindowedOnly);
    // Set before Stop, so a completion that still arrives returns at once and the login callback
    // is not run a second time.
    wait->Over = true;
    server->Stop();
    (*done)(false);
    return;
  }
  // The sign-in may have ended while the dialog was being shown. The completion found no Close to
  // call then, so the dialog is closed here.
  if (wait->Over) {
    if (close) close();
    return;
  }
  wait->Close = std::move(close);
  // Only an https page, handed over as one argument.
  if (!url.starts_with("https://") || !VtLaunchURL(url)) {
    server->Cancel();
    signIn->Message = VtLoadResString(SOneDriveBrowserFailed);
  }
}

// ---------------------------------------------------------------------------
// Requests

TVfsHttpReply TVfsOneDriveResource::Graph(TConnection& C, TJob* AJob, TVfsHttpRequest R)
{
  R.URL = GraphURL(R.URL);
  // Checked before the token is attached: R.URL may be a full address taken from an answer, and
  // the token must go to the service's own origin alone.
  if (VfsURLOrigin(R.URL) != VfsURLOrigin(GraphBase()))
    throw EResourceError("OneDrive: an address off the service was refused");
  if (C.AccessToken.empty() || std::chrono::steady_clock::now() + std::chrono::minutes(1) >= C.ExpiresAt)
    RefreshAccessToken(C, AJob);
  // Both positions are noted before the first attempt, since a repeated one has to send the same
  // bytes and write to the same place.
  const std::int64_t start = R.Upload ? R.Upload->Position() : 0;
  const std::int64_t downloadStart = R.Download ? R.Download->Position() : 0;
  TVfsHttpReply reply;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A fresh copy per attempt: R stays free of the token, and the second attempt carries one
    // Authorization line with the renewed token instead of two.
    TVfsHttpRequest r = R;
    r.Headers.push_back("Authorization: Bearer " + C.AccessToken);
    const auto wipe = VtOnScopeExit([&r] { DvWipeString(r.Headers.back()); });
    // The streams are rewound inside the call, so each run of it starts alike. Cutting the
    // download back matters too: a shorter second body would otherwise keep the tail of the first.
    PerformTrusting(AJob, [&] {
      if (R.Upload) R.Upload->SetPosition(start);
      if (R.Download) {
        R.Download->SetPosition(downloadStart);
        R.Download->SetSize(downloadStart);
      }
      reply = VfsHttpExchange(C.Client, AJob, r);
    });
    // The service may refuse a token before its time is up, so one 401 is answered with a renewal
    // and a second try. 401 then 200 returns the reply; 401 twice ends in EVfsOneDriveError with
    // status 401.
    if (reply.Status != 401 || attempt > 0) break;
    RefreshAccessToken(C, AJob);
  }
  // Redirects are handed back, not treated as errors, because GetStream needs their Location
  // header.
  if (reply.Ok() || (reply.Status >= 300 && reply.Status <= 399)) return reply;
  throw EVfsOneDriveError(GraphErrorText(reply), reply.Status);
}

TVfsHttpReply TVfsOneDriveResource::Elsewhere(TConnection& C, TJob* AJob, const TVfsHttpRequest& R)
{
  const std::string origin = VfsURLOrigin(R.URL);
  // Plain http is accepted only when the configured service address is itself http. An address
  // without a scheme is refused as well.
  if (!R.URL.starts_with("https://") && !(R.URL.starts_with("http://") && GraphBase().starts_with("http://")))
    throw EResourceError("OneDrive: an address that is not https was refused");
  TVfsHttpReply reply;
  try {
    PerformTrusting(AJob, [&] { reply = VfsHttpExchange(C.Client, AJob, R); });
  } catch (Exception& E) {
    // The address carries a pre-authorisation: only its origin is shown.
    std::string message = VtStringReplace(E.Message(), VtURLWithoutUserInfo(R.URL), origin, {rfReplaceAll});
    // The text may quote the address with or without its user info, so both forms are replaced.
    // The exception is caught by reference, so the rethrow carries the changed message.
    E.SetMessage(VtStringReplace(std::move(message), R.URL, origin, {rfReplaceAll}));
    throw;
  }
  return reply;
}

IVfsEntryExRef TVfsOneDriveResource::EntryFromItem(IVfsEntryEx* AParent, const nlohmann::json& AItem, bool AKeepUpdating)
{
  const std::string name = VfsJsonString(AItem, "name");
  if (!IsOneDriveName(name)) throw EResourceError(Format("%s: the service named an item \"%s\"", {GetLogSpec(AParent), VfsServerText(name)}));
  // The presence of a "folder" object decides the kind; an item without one becomes a file.
  IVfsEntryExRef entry = AParent->GetChild(name, VfsJsonObject(AItem, "folder") ? etDir : etFile, true);
  // GetChild leaves an update open on the entry, and it has to be ended once. With AKeepUpdating
  // that falls to the caller, which has more to change first, as PutStream and MakeDir do.
  auto end = VtOnScopeExit([&entry, AKeepUpdating] {
    if (!AKeepUpdating) entry->EndUpdate();
  });
  VfsOneDriveUpdateEntry(entry.get(), AItem);
  return entry;
}

void VfsOneDriveUpdateEntry(IVfsEntryEx* AEntry, const nlohmann::json& AItem)
{
  if (!AEntry->IsDir()) AEntry->SetSize(VfsJsonInt(AItem, "size"));
  std::string time;
  if (const nlohmann::json* info = VfsJsonObject(AItem, "fileSystemInfo")) time = VfsJsonString(*info, "lastModifiedDateTime");
  TVtTime local = 0;
  // The time in "fileSystemInfo" comes first, as SetTimeFromTemplate and SetLastModified write
  // that one. If it is absent or unreadable, the item's own time is tried.
  if (time.empty() || !TryISO8601TimeToVtTime(time, local)) TryISO8601TimeToVtTime(VfsJsonString(AItem, "lastModifiedDateTime"), local);
  AEntry->SetLastModified(VtTimeToDateTime(local));
  // ItemPath depends on this id: an entry left without one cannot be addressed in later requests.
  AEntry->ExAttr().SetStringAttr(TVfsOneDriveResource::IdAttribute(), VfsJsonString(AItem, "id"));
}

void TVfsOneDriveResource::SetTimeFromTemplate(TConnection& C, TJob* AJob, nlohmann::json& AItem, IVfsEntry* ATemplate)
{
  // Without a template, or with one that has no time, the item keeps the time the service gave it
  // and no request is sent.
  if (!ATemplate || IsNilTime(DateTimeToVtTime(ATemplate->LastModified()))) return;
  try {
    TVfsHttpRequest r;
    r.Method = "PATCH";
    r.URL = "/v1.0/me/drive/items/" + VtURLPercentEncode(VfsJsonString(AItem, "id"));
    r.Headers = {"Content-Type: application/json"};
    r.Body = nlohmann::json{{"fileSystemInfo", {{"lastModifiedDateTime", OneDriveUtcText(ATemplate->LastModified())}}}}.dump();
    nlohmann::json item = VfsParseJson(Graph(C, AJob, std::move(r)).Body);
    // The answer replaces AItem only if it describes the same item; the caller then fills the
    // entry with the corrected time.
    if (VfsJsonString(item, "id") == VfsJsonString(AItem, "id")) AItem = std::move(item);
  } catch (const EJobCancelled&) {
    throw;
  } catch (const EResourceError&) {
    // The service keeps its own time.
  }
}

// MoveTo has to name the target folder by id, but the root is otherwise addressed by its fixed
// path, so its id is fetched when first needed and kept.
std::string TVfsOneDriveResource::RootId(TConnection& C, TJob* AJob)
{
  {
    // The lock is not held during the request, so a slow answer does not block other jobs. Two
    // jobs may therefore both ask, and the later one stores its answer over the first.
    const std::lock_guard guard(FLock);
    if (!FRootId.empty()) return FRootId;
  }
  TVfsHttpRequest r;
  r.URL = "/v1.0/me/drive/root";
  const nlohmann::json item = VfsParseJson(Graph(C, AJob, std::move(r)).Body);
  const std::string id = VfsJsonString(item, "id");
  if (id.empty()) throw EVfsCloudJsonError("The drive's root has no id");
  const std::lock_guard guard(FLock);
  FRootId = id;
  return id;
}

// ---------------------------------------------------------------------------
// Operations

void TVfsOneDriveResource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                   bool& ARecursive)
{
  ARecursive = false;
  TConnection& c = OneDriveConn(AConnection);
  // Every page first: a folder is never shown short.
  std::vector<nlohmann::json> items;
  // Starts as a path on the service; from the second page on it is the full address the service
  // gave.
  std::string next = ItemPath(AEntry) + "/children";
  for (int pages = 0; !next.empty(); ++pages) {
    // Stops a chain of links that leads back to itself: pages 0 to 100000 are read, and a further
    // link raises the error.
    if (pages > 100000) throw EResourceError(Format("%s: the listing does not end", {GetLogSpec(AEntry)}));
    TVfsHttpRequest r;
    r.URL = next;
    if (!next.starts_with("/") && VfsURLOrigin(next) != VfsURLOrigin(GraphBase()))
      throw EResourceError(Format("%s: the listing continues off the service", {GetLogSpec(AEntry)}));
    nlohmann::json page = VfsParseJson(Graph(c, AJob, std::move(r)).Body);
    // For an answer that is not an object, value becomes page.end(), so the next test covers a
    // wrong kind of answer and a missing member alike.
    const auto value = page.is_object() ? page.find("value") : page.end();
    if (value == page.end() || !value->is_array()) throw EVfsCloudJsonError("The listing holds no items");
    for (nlohmann::json& item : *value)
      if (item.is_object()) items.push_back(std::move(item));
    next = VfsJsonString(page, "@odata.nextLink");
  }
  // Nothing in the tree is touched until all pages are in; a failure while reading them leaves the
  // folder's entries as they were.
  AEntry->BeginLoad();
  const auto endLoad = VtOnScopeExit([AEntry] { AEntry->EndLoad({}); });
  for (const nlohmann::json& item : items) {
    // EntryFromItem would throw on such a name and end the whole listing, so the item is logged
    // and skipped here.
    if (!IsOneDriveName(VfsJsonString(item, "name"))) {
      Log(Format("%s: skipped the listed item \"%s\"", {GetLogSpec(AEntry), VfsServerText(VfsJsonString(item, "name"))}),
          lmtInfo);
      continue;
    }
    EntryFromItem(AEntry, item, false);
  }
}

IVfsEntryExRef TVfsOneDriveResource::GetEntry(TJobConnection* /*AConnection*/, TResourceJob* /*AJob*/,
                                              IVfsEntryEx* AEntry, const std::string& APath, std::string& ARemaining)
{
  // Walks the entries already in the tree and sends no request. For "/docs/new/a.txt" with just
  // "docs" known, the result is "docs" and ARemaining holds the part from "new" on.
  ARemaining.clear();
  std::string path = DvExtractURLPath(APath);
  IVfsEntryExRef cur(AEntry);
  while (!path.empty()) {
    // The name is taken off a copy, so that path still includes it if the lookup fails and
    // ARemaining is set.
    std::string rest = path;
    const std::string name = GetNextPathName(rest);
    if (name.empty()) {
      path = rest;
      continue;
    }
    IVfsEntryExRef child;
    if (!cur->IsContainer() || !cur->FindChild(name, child, false)) {
      ARemaining = path;
      break;
    }
    cur = child;
    path = rest;
  }
  return cur;
}

void TVfsOneDriveResource::GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     TStream* AStream)
{
  TConnection& c = OneDriveConn(AConnection);
  const std::shared_ptr<void> progress = InitReceiveProgress(c.Client, AJob);
  TVfsHttpRequest r;
  r.URL = ItemPath(AEntry) + "/content";
  r.Download = AStream;
  // Limits bodies other than the file itself, such as an error answer, to 1 MiB (1,048,576 bytes);
  // the content of a 2xx answer goes to AStream.
  r.ReplyCap = 1u << 20;
  const std::int64_t start = AStream->Position();
  TVfsHttpReply reply = Graph(c, AJob, r);
  // Redirects to pre-authorised addresses: followed without the token.
  for (int redirects = 0; reply.Status >= 300 && reply.Status <= 399; ++redirects) {
    const std::string location = reply.Header("Location");
    // Up to MaxRedirects hops are followed. A redirect without a Location cannot be followed and
    // ends the same way.
    if (redirects >= MaxRedirects || location.empty())
      throw EVfsOneDriveError(Format("%s: too many redirects", {GetLogSpec(AEntry)}), reply.Status);
    TVfsHttpRequest other;
    other.URL = location;
    other.Download = AStream;
    other.ReplyCap = 1u << 20;
    AStream->SetPosition(start);
    AStream->SetSize(start);
    reply = Elsewhere(c, AJob, other);
  }
  // Elsewhere returns error statuses as they come, so the last answer has to be checked here.
  if (!reply.Ok()) throw EVfsOneDriveError(GraphErrorText(reply), reply.Status);
}

void TVfsOneDriveResource::PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream,
                                     IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  TConnection& c = OneDriveConn(AConnection);
  const std::int64_t start = AStream->Position();
  // The upload runs from the stream's current position to its end: position 100 in a stream of 250
  // bytes sends 150.
  const std::int64_t size = AStream->Size() - start;
  nlohmann::json item;
  {
    const std::shared_ptr<void> progress = InitSendProgress(c.Client, AJob);
    // Small content, an empty file included, goes in one request. The upload session below thus
    // has at least one byte to send, and its loop yields the finished item.
    if (size <= UploadThreshold) {
      TVfsHttpRequest r;
      r.Method = "PUT";
      IVfsEntryExRef existing;
      // A file already known with its id is overwritten by id; otherwise the name below the target
      // folder decides, which also creates a new file.
      r.URL = ADestDir->FindChild(AName, existing, false) && !existing->IsDir() &&
                      !existing->ExAttr().GetStringAttr(IdAttribute()).empty()
                  ? ItemPath(existing.get()) + "/content"
                  : ChildPath(ADestDir, AName, "content");
      r.Headers = {"Content-Type: application/octet-stream"};
      r.Upload = AStream;
      r.UploadLength = size;
      item = VfsParseJson(Graph(c, AJob, std::move(r)).Body);
    } else {
      TVfsHttpRequest session;
      session.Method = "POST";
      session.URL = ChildPath(ADestDir, AName, "createUploadSession");
      session.Headers = {"Content-Type: application/json"};
      session.Body = R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})";
      const std::string uploadURL = VfsJsonString(VfsParseJson(Graph(c, AJob, std::move(session)).Body), "uploadUrl");
      if (uploadURL.empty()) throw EVfsCloudJsonError("The upload session has no address");
      try {
        for (std::int64_t offset = 0; offset < size;) {
          // Ranges include their last byte. With a chunk size of 10 for illustration, 25 bytes go
          // as "0-9/25", "10-19/25" and "20-24/25".
          const std::int64_t length = std::min(ChunkSize, size - offset);
          TVfsHttpRequest chunk;
          chunk.Method = "PUT";
          chunk.URL = uploadURL;
          chunk.Headers = {"Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) +
                           "/" + std::to_string(size)};
          AStream->SetPosition(start + offset);
          chunk.Upload = AStream;
          chunk.UploadLength = length;
          const TVfsHttpReply reply = Elsewhere(c, AJob, chunk);
          if (!reply.Ok()) throw EVfsOneDriveError(GraphErrorText(reply), reply.Status);
          offset += length;
          // The service describes the finished item in the answer to the last chunk; earlier
          // answers are checked for their status alone.
          if (offset >= size) item = VfsParseJson(reply.Body);
        }
      } catch (...) {
        try {
          // Tells the service to drop the unfinished session. A failure of this request is
          // swallowed so that it does not replace the error that ended the upload.
          TVfsHttpRequest cancel;
          cancel.Method = "DELETE";
          cancel.URL = uploadURL;
          Elsewhere(c, AJob, cancel);
        } catch (...) {
          VtNotifyIfBadException();
        }
        throw;
      }
    }
  }
  // Done before the entry is filled, so that the entry gets the template's time if the service
  // accepted it.
  SetTimeFromTemplate(c, AJob, item, ATemplate);
  IVfsEntryExRef entry = EntryFromItem(ADestDir, item, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->ContentChanged();
}

void TVfsOneDriveResource::MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                   const std::string& AName, IVfsEntry* ATemplate, TVfsCopyOptions /*AOptions*/)
{
  TConnection& c = OneDriveConn(AConnection);
  TVfsHttpRequest r;
  r.Method = "POST";
  r.URL = ItemPath(ADestDir) + "/children";
  r.Headers = {"Content-Type: application/json"};
  // With "fail" an existing item of that name makes the request an error, whereas uploads replace
  // the old file.
  r.Body = nlohmann::json{{"name", AName}, {"folder", nlohmann::json::object()},
                          {"@microsoft.graph.conflictBehavior", "fail"}}
               .dump();
  nlohmann::json item = VfsParseJson(Graph(c, AJob, std::move(r)).Body);
  SetTimeFromTemplate(c, AJob, item, ATemplate);
  IVfsEntryExRef entry = EntryFromItem(ADestDir, item, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  // A folder just made has no children, so it is marked as loaded and empty.
  entry->BeginLoad();
  entry->EndLoad({});
}

void TVfsOneDriveResource::DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                      bool /*AToRecycleBin*/)
{
  TVfsHttpRequest r;
  r.Method = "DELETE";
  r.URL = ItemPath(AEntry);
  // Graph throws on an error answer, so the entry leaves the tree only after the service has
  // deleted the item.
  Graph(OneDriveConn(AConnection), AJob, std::move(r));
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsOneDriveResource::RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     bool AToRecycleBin)
{
  // One request by id suits files and folders alike; a folder goes together with its content.
  DeleteFile(AConnection, AJob, AEntry, AToRecycleBin);
}

void TVfsOneDriveResource::Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  const std::string& ANewName)
{
  TVfsHttpRequest r;
  r.Method = "PATCH";
  r.URL = ItemPath(AEntry);
  r.Headers = {"Content-Type: application/json"};
  r.Body = nlohmann::json{{"name", ANewName}}.dump();
  const nlohmann::json item = VfsParseJson(Graph(OneDriveConn(AConnection), AJob, std::move(r)).Body);
  // The update goes to the entry SetName returns, which need not be the one passed in.
  IVfsEntryExRef renamed = AEntry->SetName(ANewName, false);
  VfsOneDriveUpdateEntry(renamed.get(), item);
}

void TVfsOneDriveResource::MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  TConnection& c = OneDriveConn(AConnection);
  const std::string destId = ADestDir->EntryType() == etRoot ? RootId(c, AJob)
                                                              : ADestDir->ExAttr().GetStringAttr(IdAttribute());
  TVfsHttpRequest r;
  r.Method = "PATCH";
  r.URL = ItemPath(AEntry);
  r.Headers = {"Content-Type: application/json"};
  // New parent and new name travel in one request, so the item does not show up in the target
  // folder under its old name.
  r.Body = nlohmann::json{{"parentReference", {{"id", destId}}}, {"name", ANewName}}.dump();
  const nlohmann::json item = VfsParseJson(Graph(c, AJob, std::move(r)).Body);
  IVfsEntryExRef moved = ADestDir->GetChild(ANewName, AEntry->EntryType(), true);
  const auto end = VtOnScopeExit([&moved] { moved->EndUpdate(); });
  // The order matters: the clone brings over what the old entry knew, then the answer overwrites
  // id, time and a file's size. The old entry is removed last, as it is the source of the clone.
  moved->CloneFrom(AEntry);
  VfsOneDriveUpdateEntry(moved.get(), item);
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsOneDriveResource::SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                           TDateTime ATime)
{
  TVfsHttpRequest r;
  r.Method = "PATCH";
  r.URL = ItemPath(AEntry);
  r.Headers = {"Content-Type: application/json"};
  r.Body = nlohmann::json{{"fileSystemInfo", {{"lastModifiedDateTime", OneDriveUtcText(ATime)}}}}.dump();
  Graph(OneDriveConn(AConnection), AJob, std::move(r));
  // The answer's item is not read; the entry takes the requested time once Graph has returned
  // without an error.
  AEntry->SetLastModified(ATime);
}

bool VfsRegisterOneDrive(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  // Registered once, and before the resource kind, whose entries need the attribute; a later call
  // keeps the number already given.
  if (OneDriveIdAttr.load() == 0) OneDriveIdAttr = Manager.RegisterExtendedStringAttribute("OneDrive ID");
  return VfsRegisterCloudResource<TOneDriveProfile, TVfsOneDriveResource>(Manager, Policies);
}
