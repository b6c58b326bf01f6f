#include "DvRuntimeVars.h"

#include "DvAdminPolicies.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace {

std::mutex& VarsLock()
{
  static std::mutex lock;
  return lock;
}

std::string& BackupDirValue()
{
  static std::string value;
  return value;
}

struct TArchiveResource {
  std::string Name;
  std::string DefaultMasks;
  std::string Masks;
};

std::vector<TArchiveResource>& ArchiveResources()
{
  static std::vector<TArchiveResource> kinds;
  return kinds;
}

const TArchiveResource& ArchiveResource(int Index)
{
  const auto& kinds = ArchiveResources();
  if (Index < 0 || Index >= static_cast<int>(kinds.size()))
    throw EListError("Archive kind index out of bounds (" + std::to_string(Index) + ")");
  return kinds[static_cast<std::size_t>(Index)];
}

std::string& ProfileLegacyKeyValue()
{
  static std::string value = "Korbintaluvex";
  return value;
}

}  // namespace

std::atomic<bool> VfsClearCDReadOnly{false};
std::atomic<bool> VfsUseIPv6{true};
std::atomic<TVfsGetBackupName> VfsGetBackupName{nullptr};
std::atomic<std::int64_t> VfsArchiveMaxItemBytes{std::int64_t{16} << 30};
std::atomic<std::int64_t> PixMaxPictureBytes{std::int64_t{1} << 30};
std::atomic<std::int64_t> VfsArchiveMaxCommitBytes{std::int64_t{64} << 30};
std::atomic<std::int32_t> VfsArchiveMaxRatio{1000};
std::atomic<std::int64_t> VfsArchiveRatioFloor{std::int64_t{64} << 20};
std::atomic<std::int32_t> VfsArchiveMaxItems{2000000};
std::atomic<std::int32_t> VfsArchiveMaxNameLength{4096};
std::atomic<std::int32_t> VfsArchiveMaxNesting{8};

std::atomic<bool> DvBackupOnSave{false};
std::atomic<bool> DvBackupValid{true};
std::atomic<std::int32_t> DvBinaryCompareBufSize{4194304};
std::atomic<TThreadJobPriority> DvFileComparePriority{tjpNormal};
std::atomic<bool> UiDarkViews{false};
std::atomic<bool> UiDarkReports{false};

std::atomic<bool> DvAppShowHint{true};
std::atomic<bool> DvAppHintShortCuts{true};
std::atomic<std::int32_t> DvAppHintPause{500};
std::atomic<std::int32_t> DvAppHintShortPause{100};
std::atomic<std::int32_t> DvAppHintHidePause{2500};
std::atomic<std::int32_t> UiSearchTimerInterval{1000};
std::atomic<TDvShellExSetArchiveMasks> DvShellExArchiveMasksHook{nullptr};

std::string VfsBackupDir()
{
  const std::lock_guard guard(VarsLock());
  return BackupDirValue();
}

void VfsSetBackupDir(std::string_view Dir)
{
  const std::lock_guard guard(VarsLock());
  BackupDirValue().assign(Dir);
}

static std::string& AmazonS3HostValue(bool Global)
{
  static std::string global = VfsAmazonS3DefaultGlobalHost, region = VfsAmazonS3DefaultRegionHost;
  return Global ? global : region;
}

std::string VfsAmazonS3GlobalHost()
{
  const std::lock_guard guard(VarsLock());
  return AmazonS3HostValue(true);
}

std::string VfsAmazonS3RegionHost()
{
  const std::lock_guard guard(VarsLock());
  return AmazonS3HostValue(false);
}

void VfsSetAmazonS3Hosts(std::string_view GlobalHost, std::string_view RegionHost)
{
  const std::lock_guard guard(VarsLock());
  AmazonS3HostValue(true).assign(GlobalHost);
  AmazonS3HostValue(false).assign(RegionHost);
}

std::string DvProfileLegacyKey()
{
  const std::lock_guard guard(VarsLock());
  return ProfileLegacyKeyValue();
}

void DvSetProfileLegacyKey(std::string_view Key)
{
  const std::lock_guard guard(VarsLock());
  ProfileLegacyKeyValue().assign(Key);
}

namespace {

std::array<std::string, DvCloudSettingCount>& CloudSettingValues()
{
  static std::array<std::string, DvCloudSettingCount> values;
  return values;
}

}  // namespace

std::string DvCloudSetting(TDvCloudSetting Setting)
{
  {
    const std::lock_guard guard(VarsLock());
    const std::string& set = CloudSettingValues()[Setting];
    if (!set.empty()) return set;
  }
  static constexpr TDvAdminValue PolicyValues[DvCloudSettingCount] = {
      bavOneDriveClientID, bavOneDriveAuthorizeURL, bavOneDriveTokenURL,  bavOneDriveGraphURL,
      bavDropboxAppKey,    bavDropboxApiURL,        bavDropboxContentURL, bavDropboxAuthorizeURL};
  static constexpr std::string_view Defaults[DvCloudSettingCount] = {
      "",
      "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
      "https://login.microsoftonline.com/common/oauth2/v2.0/token",
      "https://graph.microsoft.com",
      "",
      "https://api.dropboxapi.com",
      "https://content.dropboxapi.com",
      "https://www.dropbox.com"};
  std::string policy = DvAdminPolicies.GetString(PolicyValues[Setting]);
  return policy.empty() ? std::string(Defaults[Setting]) : policy;
}

void DvSetCloudSetting(TDvCloudSetting Setting, std::string_view Value)
{
  const std::lock_guard guard(VarsLock());
  CloudSettingValues()[Setting].assign(Value);
}

int VfsRegisterArchiveResource(std::string_view Name, std::string_view DefaultMasks)
{
  const std::lock_guard guard(VarsLock());
  auto& kinds = ArchiveResources();
  kinds.push_back({std::string(Name), std::string(DefaultMasks), std::string(DefaultMasks)});
  return static_cast<int>(kinds.size()) - 1;
}

int VfsArchiveResourceCount()
{
  const std::lock_guard guard(VarsLock());
  return static_cast<int>(ArchiveResources().size());
}

std::string VfsGetArchiveResourceName(int Index)
{
  const std::lock_guard guard(VarsLock());
  return ArchiveResource(Index).Name;
}

std::string VfsGetArchiveResourceMasksDefault(int Index)
{
  const std::lock_guard guard(VarsLock());
  return ArchiveResource(Index).DefaultMasks;
}

std::string VfsGetArchiveResourceMasks(int Index)
{
  const std::lock_guard guard(VarsLock());
  return ArchiveResource(Index).Masks;
}

void VfsSetArchiveResourceMasks(int Index, std::string_view Masks)
{
  const std::lock_guard guard(VarsLock());
  const_cast<TArchiveResource&>(ArchiveResource(Index)).Masks.assign(Masks);
}

std::string VfsArchiveMasks()
{
  std::vector<std::string> masks;
  {
    const std::lock_guard guard(VarsLock());
    for (const auto& kind : ArchiveResources()) {
      std::string_view rest = kind.Masks;
      while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        if (end > 0) masks.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
  }
  std::sort(masks.begin(), masks.end());
  masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
  std::string result;
  for (const auto& mask : masks) {
    if (!result.empty()) result += ';';
    result += mask;
  }
  return result;
}
