// Snapshot files opened as read-only folders: TVfsSnapshotResource lists the
// tree a snapshot recorded (names, times, attributes, sizes, CRC-32 values,
// versions, links); it serves no file content. Loading the snapshot file
// loads the whole tree. Folders that could not be opened when the snapshot
// was taken carry the flag attribute "OpenError" and fail to enumerate with
// "Access denied".
//
// Names pass the format reader's checks (one component each, see
// VfsSnapshotFormat.h) and the archive caps (item count, path length).
#pragma once

#include "VfsArchive.h"

#include <cstdint>
#include <memory>

inline constexpr TVtResourceString SInvalidSnapshot{"vfssnapshot.sinvalidsnapshot", "Unable to read snapshot %s"};
inline constexpr TVtResourceString SSnapshotDirOpenFailed{"vfssnapshot.ssnapshotdiropenfailed", "Access denied"};

class TVfsSnapshotResource : public TVfsArchiveResource {
public:
  using TVfsArchiveResource::TVfsArchiveResource;
  ~TVfsSnapshotResource() override;

  static constexpr TVfsResourceOperations DeclaredOperations{};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override;

  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;

private:
  void LoadTree(TResourceJob* AJob);
};
static_assert(VfsOverriddenOperations<TVfsSnapshotResource>() == TVfsSnapshotResource::DeclaredOperations);

// The creation function of the snapshot kind.
std::unique_ptr<TVfsResource> CreateSnapshotResource(IVfsEntryEx* AHostEntry, void* AData);
// The flag attribute "OpenError".
std::uint32_t VfsSnapshotOpenErrorAttr();
// Registers the kind "Duvessa Snapshot" ("*.dvss;*.dvs") with the manager;
// answers its index (for UnregisterArchiveResource).
int VfsRegisterSnapshotKind();
