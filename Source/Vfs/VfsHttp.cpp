#include "VfsHttp.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsFileCache.h"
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
  TVtHTTPSClient client;
  VfsHttpWatchCancel(client, AJob);
  std::string url = RequestURL(name);
  const auto wipe = VtOnScopeExit([&] { DvWipeString(url); });
  try {
    VtHTTPDownload(client, url, nullptr, {}, VfsHttpHeadersInto(entry.get()));
  } catch (const EVtHttpClientError& e) {
    // Not kept while the content downloads.
    DvWipeString(url);
    // A server that does not allow HEAD: the content tells size and time.
    if (e.StatusCode != 405) throw;
    VfsManager()->FileCache().SynchronousFillCache(AConnection, AJob, entry.get());
    return entry;
  }
  return entry;
}

void TVfsHttpResource::GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream)
{
  TVtHTTPSClient client;
  VfsHttpWatchCancel(client, AJob);
  std::string url = RequestURL(AEntry->Name());
  const auto wipe = VtOnScopeExit([&] { DvWipeString(url); });
  const auto progress = [AJob](std::int64_t ADone, std::int64_t ATotal) {
    if (!AJob) return;
    if (ATotal >= 0) AJob->SetProgressMax(ATotal);
    AJob->SetProgressPosition(ADone);
    CheckForCancel(AJob);
  };
  VtHTTPDownload(client, url, AStream, progress, VfsHttpHeadersInto(AEntry));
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
