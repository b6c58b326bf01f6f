// TVfsManager: the single object behind Vfs and VfsEx. For now it holds what
// entries call on it: the creation of child entries, the attribute
// registrations and the hand-over of change notices to a sink (the change
// notifier implements the sink; tests install their own).
#pragma once

#include "VfsMain.h"

#include <atomic>
#include <mutex>

class TVfsEntry;

// Receives every change notice an entry posts, on the thread that posted it,
// while the entry lock is held: keep it short and take no lock that is held
// around entry operations.
class IVfsChangeSink {
public:
  virtual void AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange) = 0;

protected:
  ~IVfsChangeSink() = default;
};

class TVfsManager final : public IVfsManagerEx {
public:
  TVfsManager() = default;
  ~TVfsManager();
  TVfsManager(const TVfsManager&) = delete;
  TVfsManager& operator=(const TVfsManager&) = delete;

  // IVfsManagerEx
  std::uint32_t RegisterExtendedFlagAttribute(const std::string& AName) override;
  std::uint32_t RegisterExtendedIntegerAttribute(const std::string& AName) override;  // 4 bytes
  std::uint32_t RegisterExtendedStringAttribute(const std::string& AName) override;
  std::uint32_t RegisterExtendedCustomAttribute(const std::string& AName, std::uint32_t ASize) override;

  // Makes the child entry AName of AParent (born in an update bracket).
  IVfsEntryExRef CreateEntry(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AType);
  // Called by entries: ignored while shutting down; otherwise the notice
  // goes to the sink.
  void EntryChanged(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange);

  // The sink is not owned; nullptr drops notices.
  void SetChangeSink(IVfsChangeSink* ASink) { FChangeSink.store(ASink); }
  IVfsChangeSink* ChangeSink() const { return FChangeSink.load(); }
  bool ShuttingDown() const { return FShuttingDown.load(); }

private:
  std::atomic<bool> FShuttingDown{false};
  std::atomic<IVfsChangeSink*> FChangeSink{nullptr};
};

// The singleton, made on first use.
TVfsManager* VfsManager();
// True once the singleton was destroyed.
bool VfsShutdown();
