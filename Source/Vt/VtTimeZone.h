// The system's time zones: the zones of the zone database's zone table, each
// with its standard offset and the offset in effect now.
#pragma once

#include "VtClasses.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A zone of the zone database, or the UTC entry. Offsets are minutes with the
// sign convention UTC = local time + bias, so zones west of Greenwich are
// positive. A zone reads its offsets from its zone file on first use.
class TVtTimeZone {
public:
  // An entry for the zone database identifier Id (such as Europe/Paris), not
  // loaded yet.
  explicit TVtTimeZone(std::string Id);
  // The UTC entry: it needs no file and both offsets are 0.
  static std::unique_ptr<TVtTimeZone> CreateUTC();

  TVtTimeZone(const TVtTimeZone&) = delete;
  TVtTimeZone& operator=(const TVtTimeZone&) = delete;

  const std::string& Id() const { return FId; }
  // The identifier with every "_" replaced by a space.
  const std::string& DisplayName() const { return FDisplayName; }
  bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }

  // Both load the zone first. Only zones of the zone table are read: another
  // identifier, or a zone file that cannot be opened, raises EFOpenError. A file
  // that is not valid zone data leaves the zone unloaded with offsets 0, and the
  // next call tries again.
  std::int32_t GetBias();         // the standard offset
  std::int32_t GetCurrentBias();  // the offset in effect now

  // Takes the offsets from the contents of a zone file as of the instant Now
  // (Unix seconds). Answers false and changes nothing when Data is not whole,
  // valid zone data.
  bool LoadFromBuffer(const TVtBytes& Data, std::int64_t Now);

private:
  void Load();

  std::string FId;
  std::string FDisplayName;
  // Atomic so that threads may load the same zone at once without a lock; they
  // store the same values.
  std::atomic<std::int32_t> FBias{0};
  std::atomic<std::int32_t> FCurrentBias{0};
  std::atomic<bool> FLoaded{false};
};

// The zones of the system's zone table: item 0 is the UTC entry, the others
// follow sorted by display name without regard to case.
class TVtTimeZoneList {
public:
  // Reads the zone table; a missing table raises EFOpenError.
  TVtTimeZoneList();
  TVtTimeZoneList(const TVtTimeZoneList&) = delete;
  TVtTimeZoneList& operator=(const TVtTimeZoneList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // A bad index raises EListError.
  TVtTimeZone& GetItems(int I) const;
  // The index of the zone with exactly that identifier (case-sensitive), or -1.
  int IndexOf(std::string_view Id) const;
  // The zone with exactly that identifier, or nullptr.
  TVtTimeZone* GetItemFromId(std::string_view Id) const;

private:
  std::vector<std::unique_ptr<TVtTimeZone>> FItems;
};

// The shared zone list, built on first use (safe from several threads); it
// lives until the program ends.
TVtTimeZoneList& VtTimeZones();

// The local zone's daylight-saving offset in minutes (daylight minus standard
// offset over this year, as the C library's local time gives them); 0 when
// the zone keeps no daylight saving time.
std::int32_t VtLocalDaylightBias();
