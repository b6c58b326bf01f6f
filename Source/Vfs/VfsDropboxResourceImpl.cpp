#include "VfsDropboxResourceImpl.h"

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
#include "VtUtf8.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

// ---------------------------------------------------------------------------
// Texts

std::string VfsDropboxQuoteJsonString(std::string_view Text)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char16_t u : VtUtf8ToUtf16(Text)) {
    switch (u) {
      case u'"': out += "\\\""; continue;
      case u'\\': out += "\\\\"; continue;
      case 8: out += "\\b"; continue;
      case 9: out += "\\t"; continue;
      case 10: out += "\\n"; continue;
      case 12: out += "\\f"; continue;
      case 13: out += "\\r"; continue;
      default: break;
    }
    if (u >= 32 && u <= 126) {
      out += static_cast<char>(u);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    }
  }
  out += '"';
  return out;
}

bool EVfsDropboxError::IsApiError(std::string_view Pattern) const
{
  const nlohmann::json* current = ErrorObject.get();
  while (true) {
    const std::size_t slash = Pattern.find('/');
    const std::string_view part = Pattern.substr(0, slash);
    if (!current || !current->is_object()) return false;
    const std::string tag = VfsJsonString(*current, ".tag");
    if (part != "*" && part != tag) return false;
    current = VfsJsonObject(*current, tag);
    if (slash == std::string_view::npos) return true;
    Pattern.remove_prefix(slash + 1);
  }
}

namespace {

struct TDropboxPattern {
  std::string_view Pattern;
  std::string_view Message;
};

constexpr TDropboxPattern DropboxPatterns[] = {
    {"cant_copy_shared_folder", "Shared folders can't be copied"},
    {"cant_nest_shared_folder", "Move would result in nested shared folders"},
    {"cant_move_folder_into_itself", "Cannot move a folder into itself"},
    {"too_many_files", "The operation would involve more than 10,000 files and folders"},
    {"duplicated_or_nested_paths", "Duplicated/nested paths"},
    {"*/malformed_path", "Malformed path"},
    {"*/not_found", "There is nothing at the given path"},
    {"*/not_file", "Item at given path isn't a file"},
    {"*/not_folder", "Item at given path isn't a folder"},
    {"*/restricted_content", "The file cannot be transferred because the content is restricted"},
    {"*/conflict", ""},
    {"*/no_write_permission", "The user doesn't have permissions to write to the target location"},
    {"*/insufficient_space", "Not enough space available"},
    {"*/disallowed_name", "File or folder name not allowed"},
};

}  // namespace

EVfsDropboxError VfsDropboxErrorOf(long Status, std::string_view Body)
{
  EVfsDropboxError error(Format(VtLoadResString(SDropboxHttpError),
                                {static_cast<int>(Status), VtHTTPStatusText(static_cast<std::uint32_t>(Status))}),
                         Status);
  if (Status == 400) {
    const std::string text = VfsServerText(Body);
    if (!text.empty()) error.SetMessage(text);
  } else if (Status == 409) {
    const nlohmann::json answer = VfsParseJson(Body);
    const nlohmann::json* object = VfsJsonObject(answer, "error");
    if (!object) throw EVfsCloudJsonError("The error answer holds no error object");
    error.ErrorObject = std::make_shared<const nlohmann::json>(*object);
    std::string summary = VfsServerText(VfsJsonString(answer, "error_summary"));
    while (!summary.empty() && (summary.back() == '.' || summary.back() == '/')) summary.pop_back();
    std::string user = VfsJsonString(answer, "user_message");
    if (const nlohmann::json* message = VfsJsonObject(answer, "user_message")) user = VfsJsonString(*message, "text");
    user = VfsServerText(user);
    if (!user.empty()) {
      error.SetMessage(user);
      return error;
    }
    for (const TDropboxPattern& p : DropboxPatterns) {
      if (!error.IsApiError(p.Pattern)) continue;
      std::string message(p.Message);
      if (p.Pattern == "*/conflict") {
        message = error.IsApiError("*/conflict/file")            ? "There is a file in the way"
                  : error.IsApiError("*/conflict/folder")        ? "There is a folder in the way"
                  : error.IsApiError("*/conflict/file_ancestor") ? "There is a file at an ancestor path"
                                                                 : "Write conflict";
      }
      error.SetMessage(message);
      return error;
    }
    error.SetMessage(Format(VtLoadResString(SDropboxUnrecognizedApiError), {summary}));
  }
  return error;
}

// ---------------------------------------------------------------------------
// Connections

class TVfsDropboxConnection : public TJobConnection {
public:
  ~TVfsDropboxConnection() override
  {
    DvWipeString(Token);
    DvWipeString(LastBody);
  }
  TVtHTTPSClient Client;
  // The bearer token the requests send (UpdateLoginInfo copies it).
  std::string Token;
  // The body of the last refused answer (HandleLoginError reads its tag).
  std::string LastBody;
};

namespace {

std::atomic<std::uint32_t> DropboxRevisionAttr{0};

std::mutex& UtcClockLock()
{
  static std::mutex lock;
  return lock;
}

std::function<TDateTime()>& UtcClock()
{
  static std::function<TDateTime()> clock;
  return clock;
}

TVfsDropboxConnection& DropboxConn(TJobConnection* AConnection)
{
  return static_cast<TVfsDropboxConnection&>(*AConnection);
}

std::string DropboxHost(TDvCloudSetting Setting)
{
  std::string host = DvCloudSetting(Setting);
  while (host.ends_with("/")) host.pop_back();
  return host;
}

bool IsDropboxName(const std::string& Name)
{
  return VfsIsValidEntryName(Name) && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

bool AllDigits(std::string_view S)
{
  if (S.empty()) return false;
  for (char c : S)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string DropboxUtcText(TDateTime ALocal)
{
  const TVtTime utc = VtLocalTimeToUTC(DateTimeToVtTime(ALocal));
  int y, mo, d, h, mi, s, ms;
  VtDecodeDate(utc, y, mo, d);
  VtDecodeTime(utc, h, mi, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
  return text;
}

// The answer's metadata: "metadata" when the answer wraps it.
const nlohmann::json& MetadataOf(const nlohmann::json& AAnswer)
{
  if (const nlohmann::json* inner = VfsJsonObject(AAnswer, "metadata")) return *inner;
  return AAnswer;
}

const nlohmann::json& Required(const nlohmann::json& AObject, std::string_view AName)
{
  if (!AObject.is_object() || !AObject.contains(AName))
    throw EVfsCloudJsonError(Format("The answer lacks \"%s\"", {std::string(AName)}));
  return AObject.find(AName).value();
}

std::string RequiredString(const nlohmann::json& AObject, std::string_view AName)
{
  const nlohmann::json& v = Required(AObject, AName);
  if (!v.is_string()) throw EVfsCloudJsonError(Format("The answer's \"%s\" is no text", {std::string(AName)}));
  return v.get<std::string>();
}

}  // namespace

// ---------------------------------------------------------------------------
// TVfsDropboxResource

TVfsDropboxResource::TVfsDropboxResource(std::unique_ptr<TDropboxProfile> AProfile)
    : TVfsCloudBlackBoxResource(std::move(AProfile))
{
}

TVfsDropboxResource::~TVfsDropboxResource()
{
  Finalize();
}

void TVfsDropboxResource::SetUtcClock(std::function<TDateTime()> AClock)
{
  const std::lock_guard guard(UtcClockLock());
  UtcClock() = std::move(AClock);
}

TDateTime TVfsDropboxResource::UtcNow()
{
  std::function<TDateTime()> clock;
  {
    const std::lock_guard guard(UtcClockLock());
    clock = UtcClock();
  }
  return clock ? clock() : VtTimeToDateTime(VtLocalTimeToUTC(VtNow()));
}

std::uint32_t TVfsDropboxResource::RevisionAttribute()
{
  return DropboxRevisionAttr.load();
}

std::string TVfsDropboxResource::GetLogSpec(IVfsEntry* AEntry)
{
  return "Dropbox: /" + EntryToPath(AEntry);
}

std::string TVfsDropboxResource::EntryToJsonPath(IVfsEntry* AEntry)
{
  const std::string path = EntryToPath(AEntry);
  return path.empty() ? "\"\"" : VfsDropboxQuoteJsonString("/" + path);
}

std::string TVfsDropboxResource::EntryToJsonPath(IVfsEntry* AFolder, const std::string& AName)
{
  const std::string path = EntryToPath(AFolder);
  return VfsDropboxQuoteJsonString(path.empty() ? "/" + AName : "/" + path + "/" + AName);
}

std::string TVfsDropboxResource::PathRootHeader()
{
  if (Profile()->PathRoot() == dbprTeam) {
    const std::string id = Profile()->Strs(TDropboxProfile::ipRootNamespaceID);
    if (!AllDigits(id)) throw EResourceError("The team's root namespace is not known: refresh the account details");
    return "Dropbox-API-Path-Root: {\".tag\": \"root\", \"root\": \"" + id + "\"}";
  }
  return "Dropbox-API-Path-Root: {\".tag\": \"home\"}";
}

std::unique_ptr<TJobConnection> TVfsDropboxResource::CreateConnection()
{
  auto c = std::make_unique<TVfsDropboxConnection>();
  InitHttpClient(c->Client, DropboxHost(dcsDropboxApiURL));
  return c;
}

void TVfsDropboxResource::CloseConnection(TJobConnection* AConnection)
{
  DropboxConn(AConnection).Client.Close();
}

bool TVfsDropboxResource::UpdateLoginInfo(TJobConnection* AConnection)
{
  TConnection& c = DropboxConn(AConnection);
  const std::string& token = Profile()->AccessToken();
  bool changed = !token.empty() && token != c.Token;
  if (token != c.Token) {
    DvWipeString(c.Token);
    c.Token = token;
  }
  if (UpdateProxyInfo(c.Client)) changed = true;
  return changed;
}

void TVfsDropboxResource::OpenConnection(TJobConnection* AConnection, TJob* AJob)
{
  if (Profile()->HasPendingCode()) {
    RequestAccessToken(AConnection, AJob);
    RequestAccountDetails(AConnection, AJob);
  }
  CheckAccessToken(AConnection, AJob);
  if (Profile()->AccessToken().empty()) {
    if (DvCloudSetting(dcsDropboxAppKey).empty()) throw EResourceError(VtLoadResString(SDropboxNoAppKey));
    throw EVfsNoOAuthToken();
  }
}

void TVfsDropboxResource::CheckAccessToken(TJobConnection* AConnection, TJob* AJob)
{
  const TDateTime expires = Profile()->AccessTokenExpiresAt();
  if (!Profile()->RefreshToken().empty() && expires != 0 && expires < UtcNow()) RequestAccessToken(AConnection, AJob);
}

void TVfsDropboxResource::RequestAccessToken(TJobConnection* AConnection, TJob* AJob)
{
  TConnection& c = DropboxConn(AConnection);
  const std::string key = DvCloudSetting(dcsDropboxAppKey);
  if (key.empty()) throw EResourceError(VtLoadResString(SDropboxNoAppKey));
  std::string code, verifier;
  const auto wipe = VtOnScopeExit([&] {
    DvWipeString(code);
    DvWipeString(verifier);
  });
  const bool exchange = Profile()->PendingCode(code, verifier);
  std::vector<std::pair<std::string, std::string>> fields;
  if (exchange)
    fields = {{"grant_type", "authorization_code"}, {"code", code}, {"client_id", key}, {"code_verifier", verifier}};
  else
    fields = {{"grant_type", "refresh_token"}, {"refresh_token", Profile()->RefreshToken()}, {"client_id", key}};
  const TVfsOAuthTokens tokens =
      VfsOAuthTokenRequest(*this, c.Client, AJob, DropboxHost(dcsDropboxApiURL) + "/oauth2/token", fields, true);
  for (auto& field : fields) DvWipeString(field.second);
  Profile()->SetAccessToken(tokens.AccessToken);
  if (!tokens.RefreshToken.empty()) Profile()->SetRefreshToken(tokens.RefreshToken);
  Profile()->SetAccessTokenExpiresAt(tokens.ExpiresIn > 0 ? UtcNow() + static_cast<double>(tokens.ExpiresIn) / 86400.0 : 0);
  if (exchange) Profile()->ClearPending();
  UpdateLoginInfo(AConnection);
  if (!Profile()->GetUnnamed()) SaveProfile(AJob);
}

void TVfsDropboxResource::RequestAccountDetails(TJobConnection* AConnection, TJob* AJob)
{
  const nlohmann::json account = Rpc(DropboxConn(AConnection), AJob, "users/get_current_account", {}, false);
  const nlohmann::json& name = Required(account, "name");
  Profile()->SetDisplayName(RequiredString(name, "display_name"));
  Profile()->SetStrs(TDropboxProfile::ipFamiliarName, VfsJsonString(name, "familiar_name"));
  Profile()->SetEmail(RequiredString(account, "email"));
  const nlohmann::json& root = Required(account, "root_info");
  Profile()->SetStrs(TDropboxProfile::ipHomeNamespaceID, RequiredString(root, "home_namespace_id"));
  // Only decimal digits go into the path-root header.
  const std::string rootId = RequiredString(root, "root_namespace_id");
  Profile()->SetStrs(TDropboxProfile::ipRootNamespaceID, AllDigits(rootId) ? rootId : std::string());
  const nlohmann::json* team = VfsJsonObject(account, "team");
  Profile()->SetStrs(TDropboxProfile::ipTeamName, team ? VfsJsonString(*team, "name") : std::string());
  if (!Profile()->GetUnnamed()) SaveProfile(AJob);
}

bool TVfsDropboxResource::IsLoginError(TJobConnection* AConnection, const Exception& E)
{
  if (TVfsCloudBlackBoxResource::IsLoginError(DropboxConn(AConnection).Client, E)) return true;
  if (dynamic_cast<const EVfsNoOAuthToken*>(&E)) return true;
  const auto* dropbox = dynamic_cast<const EVfsDropboxError*>(&E);
  return dropbox && dropbox->StatusCode == 401;
}

bool TVfsDropboxResource::HandleLoginError(TJobConnection* AConnection, const Exception& E, TJob* AJob)
{
  if (TVfsCloudBlackBoxResource::HandleLoginError(AConnection, E, AJob)) return true;
  const auto* dropbox = dynamic_cast<const EVfsDropboxError*>(&E);
  if (!dropbox || dropbox->StatusCode != 401 || Profile()->RefreshToken().empty()) return false;
  try {
    const nlohmann::json answer = VfsParseJson(DropboxConn(AConnection).LastBody);
    const nlohmann::json* error = VfsJsonObject(answer, "error");
    if (!error || VfsJsonString(*error, ".tag") != "expired_access_token") return false;
  } catch (const EVfsCloudJsonError&) {
    return false;
  }
  try {
    RequestAccessToken(AConnection, AJob);
    return true;
  } catch (const EJobCancelled&) {
    throw;
  } catch (...) {
    VtNotifyIfBadException();
    return false;
  }
}

bool TVfsDropboxResource::PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob)
{
  // The account-details job never asks: its login failure is final.
  if (dynamic_cast<TVfsDropboxRefreshAccountDetailsJob*>(AJob) || FNeverPrompt)
    throw EResourceError(VtLoadResString(SDropboxNotSignedIn));
  bool answer;
  if (PromptForProxyInfo(DropboxConn(AConnection).Client, AJob, answer)) return answer;
  return TVfsCloudBlackBoxResource::PromptForLoginInfo(AConnection, AJob);
}

void TVfsDropboxResource::PromptForLoginInfo(TJobConnection* /*AConnection*/, TComponent* AOwner, TJobLoginDone ADone)
{
  const std::string key = DvCloudSetting(dcsDropboxAppKey);
  const std::string web = DropboxHost(dcsDropboxAuthorizeURL);
  if (key.empty() || !web.starts_with("https://")) {
    ADone(false);
    return;
  }
  const TVfsOAuthPkce pkce = VfsOAuthNewPkce();
  Profile()->BeginSignIn(pkce.Verifier);
  const std::string url = web + "/oauth2/authorize?" +
                          VfsFormEncode({{"response_type", "code"},
                                         {"token_access_type", "offline"},
                                         {"client_id", key},
                                         {"code_challenge", pkce.Challenge},
                                         {"code_challenge_method", "S256"}});
  if (!VtLaunchURL(url)) {
    Profile()->ClearPending();
    ADone(false);
    return;
  }
  TVfsOAuthCodePrompt prompt;
  prompt.Service = "Dropbox";
  VfsShowOAuthCodeDialog(AOwner, prompt, [this, Done = std::move(ADone)](bool AOK, const std::string& ACode) {
    const bool ok = AOK && Profile()->SetAuthorizationCode(VtTrimWhitespace(ACode));
    if (Done) Done(ok);
  });
}

// ---------------------------------------------------------------------------
// Requests

TVfsHttpReply TVfsDropboxResource::Send(TConnection& C, TJob* AJob, TVfsHttpRequest R)
{
  if (!C.Token.empty()) R.Headers.push_back("Authorization: Bearer " + C.Token);
  const auto wipe = VtOnScopeExit([&R, &C] {
    if (!C.Token.empty()) DvWipeString(R.Headers.back());
  });
  const std::int64_t start = R.Upload ? R.Upload->Position() : 0;
  const std::int64_t downloadStart = R.Download ? R.Download->Position() : 0;
  TVfsHttpReply reply;
  PerformTrusting(AJob, [&] {
    if (R.Upload) R.Upload->SetPosition(start);
    if (R.Download) {
      R.Download->SetPosition(downloadStart);
      R.Download->SetSize(downloadStart);
    }
    reply = VfsHttpExchange(C.Client, AJob, R);
  });
  DvWipeString(C.LastBody);
  if (!reply.Ok()) {
    C.LastBody = reply.Body;
    throw VfsDropboxErrorOf(reply.Status, reply.Body);
  }
  return reply;
}

nlohmann::json TVfsDropboxResource::Rpc(TConnection& C, TJob* AJob, const std::string& AEndpoint,
                                        const std::string& AParameters, bool APathRoot)
{
  CheckAccessToken(&C, AJob);
  TVfsHttpRequest r;
  r.Method = "POST";
  r.URL = DropboxHost(dcsDropboxApiURL) + "/2/" + AEndpoint;
  if (APathRoot) r.Headers.push_back(PathRootHeader());
  if (!AParameters.empty()) {
    r.Headers.push_back("Content-Type: application/json");
    r.Body = "{" + AParameters + "}";
  } else {
    r.Headers.push_back("Content-Type:");  // no content type at all
  }
  const TVfsHttpReply reply = Send(C, AJob, std::move(r));
  if (reply.Body.empty() || reply.Body == "null") return nullptr;
  nlohmann::json answer = VfsParseJson(reply.Body);
  if (!answer.is_object()) throw EVfsCloudJsonError(VtLoadResString(SDropboxUnexpectedJsonType));
  return answer;
}

nlohmann::json TVfsDropboxResource::Content(TConnection& C, TJob* AJob, const std::string& AEndpoint,
                                            const std::string& AArgument, TStream* AUpload, std::int64_t ALength,
                                            TStream* ADownload)
{
  CheckAccessToken(&C, AJob);
  TVfsHttpRequest r;
  r.Method = ADownload ? "GET" : "POST";
  r.URL = DropboxHost(dcsDropboxContentURL) + "/2/files/" + AEndpoint;
  r.Headers = {PathRootHeader(), "Dropbox-API-Arg: { " + AArgument + " }"};
  if (AUpload) {
    r.Headers.push_back("Content-Type: application/octet-stream");
    r.Upload = AUpload;
    r.UploadLength = ALength;
  }
  r.Download = ADownload;
  const TVfsHttpReply reply = Send(C, AJob, std::move(r));
  const std::string result = reply.Header("Dropbox-API-Result");
  const std::string& text = result.empty() ? reply.Body : result;
  if (text.empty() || text == "null") return nullptr;
  nlohmann::json answer = VfsParseJson(text);
  if (!answer.is_object()) throw EVfsCloudJsonError(VtLoadResString(SDropboxUnexpectedJsonType));
  return answer;
}

void VfsDropboxUpdateEntry(IVfsEntryEx* AEntry, const nlohmann::json& AMetadata)
{
  std::string time = VfsJsonString(AMetadata, "client_modified");
  if (time.empty()) time = VfsJsonString(AMetadata, "server_modified");
  TVtTime local = 0;
  if (!TryISO8601TimeToVtTime(time, local)) local = 0;
  AEntry->SetLastModified(VtTimeToDateTime(local));
  if (AEntry->IsDir()) return;
  AEntry->SetSize(VfsJsonInt(AMetadata, "size", -1));
  AEntry->ExAttr().SetStringAttr(TVfsDropboxResource::RevisionAttribute(), VfsJsonString(AMetadata, "rev"));
}

IVfsEntryExRef TVfsDropboxResource::EntryFromJson(IVfsEntryEx* AFolder, const nlohmann::json& AMetadata,
                                                  TVfsEntryType AType, bool AKeepOpen)
{
  if (AType == etUnknown) {
    const std::string tag = RequiredString(AMetadata, ".tag");
    if (tag == "file") AType = etFile;
    else if (tag == "folder") AType = etDir;
    else throw EVfsDropboxError(Format(VtLoadResString(SDropboxUnrecognizedItemType), {VfsServerText(tag)}), 0);
  }
  const std::string name = RequiredString(AMetadata, "name");
  if (!IsDropboxName(name)) throw EVfsDropboxError(Format(VtLoadResString(SDropboxBadName), {VfsServerText(name)}), 0);
  IVfsEntryExRef entry = AFolder->GetChild(name, AType, true);
  const auto end = VtOnScopeExit([&entry, AKeepOpen] {
    if (!AKeepOpen) entry->EndUpdate();
  });
  VfsDropboxUpdateEntry(entry.get(), AMetadata);
  return entry;
}

// ---------------------------------------------------------------------------
// Operations

namespace {

constexpr std::string_view ListFlags =
    ", \"recursive\": false, \"include_media_info\": false, \"include_deleted\": false, "
    "\"include_has_explicit_shared_members\": false";
constexpr std::string_view MetadataFlags =
    ", \"include_media_info\": false, \"include_deleted\": true, \"include_has_explicit_shared_members\": false";

}  // namespace

void TVfsDropboxResource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  bool& ARecursive)
{
  ARecursive = false;
  TConnection& c = DropboxConn(AConnection);
  std::vector<nlohmann::json> pages;
  pages.push_back(Rpc(c, AJob, "files/list_folder", "\"path\": " + EntryToJsonPath(AEntry) + std::string(ListFlags)));
  for (;;) {
    const nlohmann::json& last = pages.back();
    if (!last.is_object() || !Required(last, "entries").is_array())
      throw EVfsCloudJsonError("The listing holds no entries");
    if (!VfsJsonBool(last, "has_more")) break;
    pages.push_back(Rpc(c, AJob, "files/list_folder/continue",
                        "\"cursor\": " + VfsDropboxQuoteJsonString(RequiredString(last, "cursor"))));
  }
  AEntry->BeginLoad();
  const auto endLoad = VtOnScopeExit([AEntry] { AEntry->EndLoad({}); });
  for (const nlohmann::json& page : pages)
    for (const nlohmann::json& md : page["entries"]) {
      if (!IsDropboxName(VfsJsonString(md, "name"))) {
        Log(Format("%s: skipped the listed item \"%s\"", {GetLogSpec(AEntry), VfsServerText(VfsJsonString(md, "name"))}),
            lmtInfo);
        continue;
      }
      EntryFromJson(AEntry, md, etUnknown, false);
    }
}

IVfsEntryExRef TVfsDropboxResource::GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                             const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  std::string path = DvExtractURLPath(APath);
  std::vector<std::string> names;
  for (std::string rest = path; !rest.empty();) {
    std::string name = GetNextPathName(rest);
    if (name.empty()) continue;
    if (!IsDropboxName(name)) throw EResourceError(Format("Invalid path: %s", {path}));
    names.push_back(std::move(name));
  }
  IVfsEntryExRef cur(AEntry);
  std::size_t found = 0;
  for (; found < names.size(); ++found) {
    IVfsEntryExRef child;
    if (!cur->IsContainer() || !cur->FindChild(names[found], child, false)) break;
    cur = child;
  }
  if (found == names.size()) return cur;
  std::string whole;
  for (const std::string& n : names) whole += "/" + n;
  const nlohmann::json md = Rpc(DropboxConn(AConnection), AJob, "files/get_metadata",
                                "\"path\": " + VfsDropboxQuoteJsonString(whole) + std::string(MetadataFlags));
  for (std::size_t i = found; i + 1 < names.size(); ++i) cur = cur->GetChild(names[i], etDir, false);
  return EntryFromJson(cur.get(), md, etUnknown, false);
}

void TVfsDropboxResource::Freshen(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry)
{
  const nlohmann::json md = Rpc(DropboxConn(AConnection), AJob, "files/get_metadata",
                                "\"path\": " + EntryToJsonPath(AEntry) + std::string(MetadataFlags));
  if (VfsJsonString(md, ".tag") == "deleted") {
    AEntry->ParentEx()->RemoveChild(AEntry);
    return;
  }
  EntryFromJson(AEntry->ParentEx().get(), md, etUnknown, false);
}

void TVfsDropboxResource::GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                    TStream* AStream)
{
  TConnection& c = DropboxConn(AConnection);
  const std::shared_ptr<void> progress = InitReceiveProgress(c.Client, AJob);
  Content(c, AJob, "download", "\"path\": " + EntryToJsonPath(AEntry), nullptr, 0, AStream);
}

std::string TVfsDropboxResource::CommitMembers(IVfsEntryEx* AFolder, const std::string& AName, IVfsEntry* ATemplate)
{
  std::string members = "\"path\": " + EntryToJsonPath(AFolder, AName);
  if (ATemplate && !IsNilTime(DateTimeToVtTime(ATemplate->LastModified())))
    members += ", \"client_modified\": \"" + DropboxUtcText(ATemplate->LastModified()) + "\"";
  IVfsEntryExRef existing;
  if (AFolder->FindChild(AName, existing, false) && !existing->IsDir())
    members += ", \"mode\": {\".tag\": \"update\", \"update\": " +
               VfsDropboxQuoteJsonString(existing->ExAttr().GetStringAttr(RevisionAttribute())) + "}";
  else
    members += ", \"mode\": {\".tag\": \"add\"}";
  return members + ", \"autorename\": false, \"mute\": true";
}

void TVfsDropboxResource::PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream,
                                    IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  TConnection& c = DropboxConn(AConnection);
  const std::shared_ptr<void> progress = InitSendProgress(c.Client, AJob);
  const std::string commit = CommitMembers(ADestDir, AName, ATemplate);
  const std::int64_t start = AStream->Position();
  const std::int64_t size = AStream->Size() - start;
  nlohmann::json md;
  if (size < SessionThreshold) {
    md = Content(c, AJob, "upload", commit, AStream, size, nullptr);
  } else {
    std::int64_t offset = std::min(ChunkSize, size);
    const nlohmann::json started =
        Content(c, AJob, "upload_session/start", "\"close\": false", AStream, offset, nullptr);
    const std::string session = VfsDropboxQuoteJsonString(RequiredString(started, "session_id"));
    const auto cursor = [&session](std::int64_t AOffset) {
      return "\"cursor\": {\"session_id\": " + session + ", \"offset\": " + std::to_string(AOffset) + "}";
    };
    while (offset + ChunkSize < size) {
      AStream->SetPosition(start + offset);
      Content(c, AJob, "upload_session/append_v2", cursor(offset) + ", \"close\": false", AStream, ChunkSize, nullptr);
      offset += ChunkSize;
    }
    AStream->SetPosition(start + offset);
    md = Content(c, AJob, "upload_session/finish", cursor(offset) + ", \"commit\": {" + commit + "}", AStream,
                 size - offset, nullptr);
  }
  IVfsEntryExRef entry = EntryFromJson(ADestDir, md, etFile, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->ContentChanged();
}

void TVfsDropboxResource::CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource,
                                 IVfsEntryEx* ADestDir, const std::string& ANewName, TVfsCopyOptions /*AOptions*/)
{
  const nlohmann::json answer =
      Rpc(DropboxConn(AConnection), AJob, "files/copy",
          "\"from_path\": " + EntryToJsonPath(ASource) + ", \"to_path\": " + EntryToJsonPath(ADestDir, ANewName) +
              ", \"allow_shared_folder\": true, \"autorename\": false");
  IVfsEntryExRef entry = EntryFromJson(ADestDir, MetadataOf(answer), etUnknown, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->ContentChanged();
}

void TVfsDropboxResource::MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                 IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  const nlohmann::json answer =
      Rpc(DropboxConn(AConnection), AJob, "files/move",
          "\"from_path\": " + EntryToJsonPath(AEntry) + ", \"to_path\": " + EntryToJsonPath(ADestDir, ANewName) +
              ", \"allow_shared_folder\": true, \"autorename\": false");
  IVfsEntryExRef moved = ADestDir->GetChild(ANewName, AEntry->EntryType(), true);
  const auto end = VtOnScopeExit([&moved] { moved->EndUpdate(); });
  moved->CloneFrom(AEntry);
  VfsDropboxUpdateEntry(moved.get(), MetadataOf(answer));
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsDropboxResource::Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                 const std::string& ANewName)
{
  const nlohmann::json answer =
      Rpc(DropboxConn(AConnection), AJob, "files/move",
          "\"from_path\": " + EntryToJsonPath(AEntry) + ", \"to_path\": " +
              EntryToJsonPath(AEntry->ParentEx().get(), ANewName) + ", \"allow_shared_folder\": true, \"autorename\": false");
  IVfsEntryExRef renamed = AEntry->SetName(ANewName, true);
  const auto end = VtOnScopeExit([&renamed] { renamed->EndUpdate(); });
  VfsDropboxUpdateEntry(renamed.get(), MetadataOf(answer));
}

void TVfsDropboxResource::DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     bool /*AToRecycleBin*/)
{
  Rpc(DropboxConn(AConnection), AJob, "files/delete", "\"path\": " + EntryToJsonPath(AEntry));
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsDropboxResource::RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                    bool AToRecycleBin)
{
  DeleteFile(AConnection, AJob, AEntry, AToRecycleBin);
}

void TVfsDropboxResource::MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                  const std::string& AName, IVfsEntry* /*ATemplate*/, TVfsCopyOptions /*AOptions*/)
{
  const nlohmann::json answer = Rpc(DropboxConn(AConnection), AJob, "files/create_folder",
                                    "\"path\": " + EntryToJsonPath(ADestDir, AName) + ", \"autorename\": false");
  IVfsEntryExRef entry = EntryFromJson(ADestDir, MetadataOf(answer), etDir, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->BeginLoad();
  entry->EndLoad({});
}

void TVfsDropboxRefreshAccountDetailsJob::Execute(TJobConnection* AConnection)
{
  static_cast<TVfsDropboxResource*>(Resource())->RequestAccountDetails(AConnection, this);
}

bool VfsRegisterDropbox(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  if (DropboxRevisionAttr.load() == 0) DropboxRevisionAttr = Manager.RegisterExtendedStringAttribute("Dropbox Revision ID");
  return VfsRegisterCloudResource<TDropboxProfile, TVfsDropboxResource>(Manager, Policies);
}
