#include "VfsManagerImpl.h"

#include "VfsEntryImpl.h"

#include <mutex>

namespace {

std::mutex& VfsManagerLock()
{
  static std::mutex lock;
  return lock;
}

TVfsManager* GVfsManager = nullptr;
std::atomic<bool> GVfsShutdown{false};

}  // namespace

TVfsManager* VfsManager()
{
  std::lock_guard lock(VfsManagerLock());
  if (!GVfsManager) GVfsManager = new TVfsManager;
  return GVfsManager;
}

bool VfsShutdown()
{
  return GVfsShutdown.load();
}

IVfsManager* Vfs()
{
  return VfsManager();
}

IVfsManagerEx* VfsEx()
{
  return VfsManager();
}

void ShutdownVfs()
{
  TVfsManager* manager;
  {
    std::lock_guard lock(VfsManagerLock());
    manager = std::exchange(GVfsManager, nullptr);
  }
  delete manager;
}

TVfsManager::~TVfsManager()
{
  FShuttingDown = true;
  GVfsShutdown = true;
}

std::uint32_t TVfsManager::RegisterExtendedFlagAttribute(const std::string& AName)
{
  return RegisterVfsFlagAttribute(AName);
}

std::uint32_t TVfsManager::RegisterExtendedIntegerAttribute(const std::string& AName)
{
  return RegisterVfsCustomAttribute(AName, sizeof(std::int32_t));
}

std::uint32_t TVfsManager::RegisterExtendedStringAttribute(const std::string& AName)
{
  return RegisterVfsStringAttribute(AName);
}

std::uint32_t TVfsManager::RegisterExtendedCustomAttribute(const std::string& AName, std::uint32_t ASize)
{
  return RegisterVfsCustomAttribute(AName, ASize);
}

IVfsEntryExRef TVfsManager::CreateEntry(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AType)
{
  return TVfsEntry::CreateChild(AsTVfsEntry(AParent), AName, AType);
}

void TVfsManager::EntryChanged(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange)
{
  if (FShuttingDown.load()) return;
  if (IVfsChangeSink* sink = FChangeSink.load()) sink->AddChange(AEntry, AChange);
}
