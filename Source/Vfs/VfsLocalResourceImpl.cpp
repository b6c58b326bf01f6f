#include "VfsLocalResourceImpl.h"

#include "VfsEntryImpl.h"

namespace {

class TVfsLocalResourceFactory final : public IVfsRootResourceFactory {
public:
  std::string GetRegExpr() override { return "\\/|(afp|smb|cifs):\\/\\/"; }
  std::string GetRootId(const std::string&) override { return "/"; }
  std::unique_ptr<TVfsResource> CreateResource(const std::string&) override
  {
    return std::make_unique<TVfsLocalResource>();
  }
};

}  // namespace

std::unique_ptr<IVfsRootResourceFactory> NewVfsLocalResourceFactory()
{
  return std::make_unique<TVfsLocalResourceFactory>();
}

std::string TVfsLocalResource::AnsiClean(const std::string& AName)
{
  return AName;
}

std::string TVfsLocalResource::GetLocalSpec(IVfsEntry* AEntry)
{
  const IVfsEntryRef parent = AEntry->Parent();
  if (!parent) return AEntry->Name();
  std::string spec = GetLocalSpec(parent.get());
  if (spec.empty() || spec.back() != '/') spec += '/';
  return spec + AEntry->Name();
}

std::string TVfsLocalResource::GetSpec(IVfsEntry* AEntry)
{
  return GetLocalSpec(AEntry);
}

TVfsResourceFeatures TVfsLocalResource::Features()
{
  return {vrfCaseSensitive, vrfDeleteToRecycleBin, vrfFastConnection, vrfIsLocalDisk,
          vrfSmartGetEntry, vrfTouchDir,           vrfUnixAttrs};
}

bool TVfsLocalResource::IsSameResource(IVfsEntry* A, IVfsEntry* B)
{
  return TVfsResource::IsSameResource(A, B) && GetDeviceId(A) == GetDeviceId(B);
}

std::int32_t TVfsLocalResource::MaxConnections()
{
  return 2147483647;
}

std::int32_t TVfsLocalResource::MaxConnectionsPerContext()
{
  return 1;
}

IVfsEntryExRef TVfsLocalResource::GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& APath,
                                           std::string& ARemaining)
{
  ARemaining = APath;
  return AEntry;
}

void TVfsLocalResource::LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool& ARecursive)
{
  ARecursive = false;
}

void TVfsLocalResource::Freshen(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry)
{
  UpdateLocalEntryAttributes(AJob, AEntry, {});
}

void TVfsLocalResource::GetFile(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&)
{
}

void TVfsLocalResource::GetStream(TJobConnection*, TResourceJob*, IVfsEntryEx*, TStream*)
{
}

std::uint32_t VfsDeviceIdAttr()
{
  static const std::uint32_t id = RegisterVfsCustomAttribute("st_dev", sizeof(std::uint32_t));
  return id;
}

std::uint32_t GetDeviceId(IVfsEntry* AEntry)
{
  return 0;
}

IVfsEntryExRef GetChildFromFindData(IVfsEntryEx* AParent, const TVtFindData& AFindData, bool ABeginUpdate)
{
  return nullptr;
}

void UpdateLocalEntryAttributes(IVfsEntryEx*, const TVtFindData&, TUpdateEntryOptions) {}

void UpdateLocalEntryAttributes(TJob*, IVfsEntryEx*, TUpdateEntryOptions) {}

IVfsEntryExRef UpdateLocalEntryAttributes(IVfsEntryEx*, const std::string&, TUpdateEntryOptions)
{
  return nullptr;
}
