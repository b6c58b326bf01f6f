#include "DvSessionManager.h"

#include "VtException.h"
#include "VtSysUtils.h"

#include <atomic>

namespace {

std::atomic<TSessionManager*> GlobalSessionManager{nullptr};

[[noreturn]] void SessionManagerNotYet()
{
  throw EVtException("not implemented yet");
}

}  // namespace

bool DvValidSessionName(std::string_view Name)
{
  for (const char c : Name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

TSessionManager::TSessionManager() : TDvSettingsManager(skSessions) {}

TSessionManager::~TSessionManager() = default;

void TSessionManager::Validate() { TDvSettingsManager::Validate(); }

std::unique_ptr<TVtSettingsTree> TSessionManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  return TDvSettingsManager::SetTree(std::move(Value));
}

void TSessionManager::LoadDummy() { SessionManagerNotYet(); }

void TSessionManager::LoadExport(TDvSettingsManager&) { SessionManagerNotYet(); }

TSessionManager& SessionManager()
{
  TSessionManager* manager = GlobalSessionManager.load();
  if (!manager) throw EVtAssertionFailed("no session manager is installed");
  return *manager;
}

bool SessionManagerAssigned()
{
  return GlobalSessionManager.load() != nullptr;
}

void DvSetSessionManager(TSessionManager* Manager)
{
  GlobalSessionManager.store(Manager);
}
