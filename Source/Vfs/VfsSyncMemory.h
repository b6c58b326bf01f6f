// The sync memory: what both sides of a folder sync looked like at its last
// synchronisation, kept as two read-only trees "left" and "right" under a
// root "sync:{GUID}" and stored in one binary file per sync in the folder
// "SyncMemory" of the settings folder. The folder-sync code changes the trees
// and saves them (SaveMemory) or forgets a sync (ClearSyncMemory); a memory is
// read the first time one of its trees is resolved or listed.
//
// Specs: "sync:{GUID}:left" or "sync:{GUID}:right", optionally followed by
// "/" and a path inside that tree. The GUID is a braced GUID of hexadecimal
// digits (8-4-4-4-12, either case); the root, its id and the memory file use
// it in upper case, so one sync has one root and one file however it is
// spelled.
//
// File format (little-endian), one merged listing of both trees:
//   Listing := { Record } 0xFF
//   Record  := kind byte (bits 0-3: 1 left, 2 right, 3 both; bits 4-7: the
//              entry type 2 file, 3 folder, 4 link), name (one length byte
//              and the bytes), 16-bit flags (TVfsSyncMemoryFlag), left time,
//              right time, and for non-folders left size, right size, left
//              CRC-32, right CRC-32, each as the flags say; a folder's record
//              is followed by the listing of its children.
// A one-sided right record uses the right-side bits only. The reader treats
// the file as untrusted: short or malformed data raises EReadError
// ("Stream read error"), folders nest at most SyncMemoryMaxDepth deep, and
// names pass the entry name check.
//
// A save builds the whole listing in memory first (a name over 255 bytes or
// folders nested past the reader's limit fail it before the file is touched),
// then writes a 0600 file beside the old one, fsyncs and renames it; both
// sides are merged in byte order of the names, sorted by the writer itself.
// Unknown kinds or flag bits, bytes after the listing and sizes adding up past
// 2 EiB (folders sum them in 64 bits) are read errors too.
#pragma once

#include "VfsManagerImpl.h"
#include "VfsResource.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TStream;

enum TVfsSyncMemoryFlag : std::uint16_t {
  smfLeftTime = 0x0001,
  smfRightTime = 0x0002,
  smfRightTimeSame = 0x0004,
  smfLeftSize = 0x0008,
  smfRightSize = 0x0010,
  smfRightSizeSame = 0x0020,
  smfSize64 = 0x0040,
  smfLeftCRC = 0x0080,
  smfRightCRC = 0x0100,
  smfRightCRCSame = 0x0200,
};

// Folders nest at most this deep in a memory file.
inline constexpr int SyncMemoryMaxDepth = 256;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of hexadecimal digits, either case.
bool VfsIsValidSyncGuid(std::string_view AGuid);
// The settings folder's "SyncMemory" folder.
std::string SyncMemoryDir();
// SyncMemoryDir + "/" + the GUID in upper case; raises EResourceError for
// anything but a well-formed braced GUID.
std::string SyncMemoryFileName(std::string_view AGuid);

class TVfsSyncMemoryResource : public TVfsResource {
public:
  // ASpec: a spec the factory accepted ("sync:{GUID}..."); raises
  // EResourceError when it holds no well-formed GUID.
  explicit TVfsSyncMemoryResource(const std::string& ASpec);
  ~TVfsSyncMemoryResource() override;

  // The braced GUID, upper case.
  const std::string& Guid() const { return FGuid; }

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  // Case-sensitive: names are kept as the saved trees spelled them, so two
  // names that differ in letter case only stay two items.
  TVfsResourceFeatures Features() override { return {vrfReadOnly, vrfRecursiveRefresh, vrfCaseSensitive}; }
  // "sync:{GUID}:left/a/b"; the root itself is "sync:{GUID}".
  std::string GetSpec(IVfsEntry* AEntry) override;

  // AEntry is the root; APath the whole spec. Raises EResourceError
  // "Invalid path" unless the part after the GUID is "left" or "right",
  // alone or followed by "/".
  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                          const std::string& APath, std::string& ARemaining) override;
  // Reads the memory into both trees when AEntry was never loaded; the whole
  // tree is listed then (ARecursive out true).
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;

  // Reads the memory file (when there is one) into the trees below ARoot.
  void LoadMemory(IVfsEntryEx* ARoot);
  // The same from AStream.
  void LoadMemory(IVfsEntryEx* ARoot, TStream& AStream);
  // Saves the trees of the root above AEntry: the file is written beside its
  // place (0600), flushed and renamed over it, so a failed save keeps the old
  // memory. A name longer than 255 bytes fails the save (EResourceError).
  void SaveMemory(IVfsEntry* AEntry);
  // The listing of the trees of the root above AEntry, as SaveMemory writes it.
  void WriteMemory(IVfsEntry* AEntry, TStream& AStream);

private:
  const std::string FGuid;
  // Loads on connection threads do not run twice at once.
  std::mutex FLoadLock;
};

static_assert(VfsOverriddenOperations<TVfsSyncMemoryResource>() == TVfsSyncMemoryResource::DeclaredOperations);

// The root factory of "sync:" specs (accepting well-formed GUIDs only).
std::unique_ptr<IVfsRootResourceFactory> NewVfsSyncMemoryResourceFactory();
// Adds that factory to AManager.
void VfsRegisterSyncMemory(TVfsManager& AManager);

// Forgets the memory of the sync AGuid: the trees of its open root are
// emptied and its file is deleted. Raises EResourceError for anything but a
// well-formed braced GUID.
void ClearSyncMemory(const std::string& AGuid);

inline constexpr TVtResourceString SVfsSyncInvalidPath{"vfssyncmemory.sinvalidpath", "Invalid path"};
inline constexpr TVtResourceString SVfsSyncInvalidGuid{"vfssyncmemory.sinvalidguid", "Invalid sync identifier: %s"};
inline constexpr TVtResourceString SVfsSyncNameTooLong{
    "vfssyncmemory.snametoolong", "The name \"%s\" is longer than 255 bytes and cannot be kept in the sync memory"};
inline constexpr TVtResourceString SVfsSyncTooDeep{
    "vfssyncmemory.stoodeep", "The folder \"%s\" lies more than %s levels deep and cannot be kept in the sync memory"};
inline constexpr TVtResourceString SVfsSyncSaveFailed{"vfssyncmemory.ssavefailed",
                                                      "Unable to save the sync memory \"%s\": %s"};
