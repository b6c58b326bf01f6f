#include "VfsHttp.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsCloudBlackBoxResource.h"
#include "VfsFileCache.h"
#include "VfsRemotePrompts.h"
#include "VfsSSLCertValidator.h"
#include "VtHTTPClient.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <memory>
#include <utility>

std::string VfsHttpURLWithoutUserInfo(std::string_view AURL)
{
  const std::size_t separator = AURL.find("://");
  if (separator == std::string_view::npos) return std::string(AURL);
  const std::size_t start = separator + 3;
  const std::size_t end = std::min(AURL.find_first_of("/?#", start), AURL.size());
  const std::size_t at = AURL.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(AURL);
  std::string result(AURL.substr(0, start));
  result += AURL.substr(start + at + 1);
  return result;
}

namespace {

// The client of one request: the job's cancel is checked while it waits,
// so a cancel ends even a transfer that moves no byte.
void VfsHttpWatchCancel(TVtHTTPSClient& AClient, TResourceJob* AJob)
{
  if (AJob) AClient.OnWait = [AJob] { CheckForCancel(AJob); };
}

// The user of a URL's user information, percent-decoded ("" for none).
std::string VfsHttpURLUser(const std::string& AURL)
{
  std::string user;
  VtParseURL(AURL, nullptr, &user, nullptr, nullptr, nullptr);
  return user;
}

// The size and time of a response's headers into AEntry.
TVtHttpHeadersReadEvent VfsHttpHeadersInto(IVfsEntryEx* AEntry)
{
  return [AEntry](std::int64_t ASize, TVtTime ATime) {
    AEntry->BeginUpdate();
    AEntry->SetSize(ASize);
    AEntry->SetLastModified(VtTimeToDateTime(ATime));
    AEntry->EndUpdate();
  };
}

}  // namespace

TVfsHttpResource::~TVfsHttpResource()
{
  for (auto& [name, url] : FCredentialURLs) DvWipeString(url);
}

std::string TVfsHttpResource::GetSpec(IVfsEntry* AEntry)
{
  return AEntry->Parent() ? AEntry->Name() : std::string("http");
}

std::string TVfsHttpResource::GetLogSpec(const std::string& ASpec)
{
  return VtUtf8Escaped(VfsHttpURLWithoutUserInfo(ASpec));
}

bool TVfsHttpResource::IsValidEntryName(std::string_view AName)
{
  const std::string scheme = VtExtractURLScheme(std::string(AName));
  if (scheme != "http" && scheme != "https") return false;
  for (const char c : AName)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return false;
  // Never a name that carries credentials.
  return VfsHttpURLWithoutUserInfo(AName) == AName;
}

std::string TVfsHttpResource::RequestURL(const std::string& AName)
{
  std::lock_guard lock(FLock);
  const auto it = FCredentialURLs.find(AName);
  return it == FCredentialURLs.end() ? AName : it->second;
}

void TVfsHttpResource::Request(TResourceJob* AJob, const std::string& AName,
                               const std::function<void(TVtHTTPSClient& AClient, const std::string& AURL)>& ARequest)
{
  for (bool trusted = false;;) {
    TVtHTTPSClient client;
    VfsHttpWatchCancel(client, AJob);
    client.OnTrust = SSLCertValidator().TrustHook();
    std::string url = RequestURL(AName);
    const auto wipe = VtOnScopeExit([&] { DvWipeString(url); });
    try {
      ARequest(client, url);
      return;
    } catch (const EVtTLSError& E) {
      // Once: a certificate trusted now passes the hook next time.
      if (trusted || !VfsTrustRefusedCertificate(AJob, E)) throw;
      trusted = true;
    } catch (const EVtHttpClientError& E) {
      if (E.StatusCode != 401 || !PromptForLogin(AJob, client, AName, url)) throw;
    }
  }
}

bool TVfsHttpResource::PromptForLogin(TResourceJob* AJob, const TVtHTTPSClient& AClient, const std::string& AName,
                                      const std::string& AURL)
{
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  std::string realm;
  VfsReadAuthChallenges(AClient.ResponseHeaderLines(), kind, types, &realm);
  if (kind != hckServer || !AJob) return false;
  TVfsHttpLoginPrompt prompt;
  prompt.Server = AName;
  prompt.Realm = realm;
  prompt.WarnBasic = !types.Contains(authDigest);
  prompt.UserName = VfsHttpURLUser(AURL);
  prompt.ShowSave = false;
  auto answer = std::make_shared<TVfsHttpLoginAnswer>();
  const auto wipe = VtOnScopeExit([&answer] { DvWipeString(answer->Password); });
  TComponent* owner = AJob->Context() ? AJob->Context()->Owner() : nullptr;
  AJob->SynchronizedAsync([owner, prompt, answer](const TJobBusyFlag& Busy) {
    const auto release = VtOnScopeFail([&Busy] { Busy->store(false); });
    VfsShowHttpLoginDialog(owner, prompt, [answer, Busy](const TVfsHttpLoginAnswer& AAnswer) {
      *answer = AAnswer;
      Busy->store(false);
    });
  });
  if (!answer->OK) return false;
  // The name has no user information: the credentials go right after "//".
  const std::size_t authority = AName.find("://") + 3;
  std::string url = AName.substr(0, authority) + VtURLPercentEncode(answer->UserName) + ":" +
                    VtURLPercentEncode(answer->Password) + "@" + AName.substr(authority);
  std::lock_guard lock(FLock);
  std::string& stored = FCredentialURLs[AName];
  DvWipeString(stored);
  stored = std::move(url);
  return true;
}

IVfsEntryExRef TVfsHttpResource::GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                          const std::string& AURL, std::string& ARemaining)
{
  ARemaining.clear();
  std::string name = VfsHttpURLWithoutUserInfo(AURL);
  {
    // The entry downloads with the credentials of the last URL that named it.
    std::lock_guard lock(FLock);
    const auto it = FCredentialURLs.find(name);
    if (it != FCredentialURLs.end()) {
      DvWipeString(it->second);
      FCredentialURLs.erase(it);
    }
    if (name != AURL) FCredentialURLs.emplace(name, AURL);
  }
  const IVfsEntryExRef entry = AEntry->GetChild(name, etFile, false);
  try {
    Request(AJob, name, [&entry](TVtHTTPSClient& AClient, const std::string& AURL) {
      VtHTTPDownload(AClient, AURL, nullptr, {}, VfsHttpHeadersInto(entry.get()));
    });
  } catch (const EVtHttpClientError& e) {
    // A server that does not allow HEAD: the content tells size and time.
    if (e.StatusCode != 405) throw;
    VfsManager()->FileCache().SynchronousFillCache(AConnection, AJob, entry.get());
  }
  return entry;
}

void TVfsHttpResource::GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream)
{
  const auto progress = [AJob](std::int64_t ADone, std::int64_t ATotal) {
    if (!AJob) return;
    if (ATotal >= 0) AJob->SetProgressMax(ATotal);
    AJob->SetProgressPosition(ADone);
    CheckForCancel(AJob);
  };
  Request(AJob, AEntry->Name(), [&](TVtHTTPSClient& AClient, const std::string& AURL) {
    VtHTTPDownload(AClient, AURL, AStream, progress, VfsHttpHeadersInto(AEntry));
  });
  AEntry->BeginUpdate();
  AEntry->SetSize(AStream->Size());
  AEntry->EndUpdate();
}

std::unique_ptr<TVfsResource> TVfsHttpResourceFactory::CreateResource(const std::string&)
{
  return std::make_unique<TVfsHttpResource>();
}

void VfsRegisterHttpResource(TVfsManager& AManager)
{
  AManager.AddRootResourceFactory(std::make_unique<TVfsHttpResourceFactory>());
}
