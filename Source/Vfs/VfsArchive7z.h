// Archive kinds read through libarchive beyond zip, tar and the single
// compressed streams: 7z (also split into ".7z.001", ".7z.002", ... parts),
// RAR (also volume sets), ISO disk images, cpio, cab, LHA, xar, Debian and
// Red Hat packages and compress (".Z") files.
//
// Every kind enables only its own formats and filters, never all of them
// and never mtree (an mtree file names local files that the reader would
// open). A listing reads every header once and keeps, per canonical item
// path, what a read needs: the item's position among the headers, its size
// and, for links, the item it resolves to. Reading an item streams the
// archive again up to that header.
//
// Links: a symbolic link is resolved against the archive's own tree only;
// an absolute target, or one that climbs above the archive's root, or one
// that names no item, leaves the link broken. A hard link must name an item
// listed before it; it then reads as that item, else it is broken.
//
// Modes: set-user-id, set-group-id and sticky bits are dropped; owners and
// groups stored in archives are not taken over.
//
// Encrypted contents (7z, RAR) are not read by libarchive: an encrypted 7z
// is listed and read through the 7-Zip program where it is found
// (TVfs7zzReader), which asks for the password; otherwise, and for RAR, the
// job fails saying so, without asking.
//
// The "7-zip" kind is also written (TVfs7zipResource) through the shared
// archive writer: its changes go to the batch's edit list and the entry
// tree, and the commit writes the archive anew, unencrypted. A 7z keeps its
// names as UTF-16: a new name that is not UTF-8 is refused. An encrypted
// 7z, one split into parts and every other kind stay read-only.
#pragma once

#include "VfsArchive.h"
#include "VfsArchiveWrite.h"

#include <atomic>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct archive;
class TVfs7zzReader;

inline constexpr TVtResourceString SVfsArcEncryptedUnreadable{
    "vfsarchive7z.sencrypted", "%s is encrypted; encrypted contents of this kind of archive cannot be read"};
inline constexpr TVtResourceString SVfsArc7zNameNotUtf8{
    "vfsarchive7z.snamenotutf8", "%s cannot be stored in a 7z archive, which keeps names as Unicode: it is not UTF-8"};
inline constexpr TVtResourceString SVfsArcBrokenLink{"vfsarchive7z.sbrokenlink",
                                                     "%s is a link to nothing inside its archive"};

// One archive kind: its name and masks as registered, and the libarchive
// formats and filters it reads with.
struct TVfsLibarchiveKind {
  const char* Name;
  const char* Masks;
  void (*Enable)(archive* A);
  // The kind reads volume sets: parts found beside a local host are read
  // with it as one stream.
  bool Volumes = false;
  // A single compressed stream: the one item takes the host's name without
  // its last extension.
  bool SingleStream = false;
};

// The kinds of this unit, in the order they are registered.
const std::vector<TVfsLibarchiveKind>& VfsLibarchiveKinds();

// Registers every kind of VfsLibarchiveKinds with the VFS manager; answers
// their indexes (for UnregisterArchiveResource).
std::vector<int> VfsRegisterLibarchiveKinds();

// The files read as one archive for the local archive AFileName of AKind:
// AFileName itself, then for a volume kind the parts that follow it
// ("x.7z.001": "x.7z.002", ... up to the first missing; "x.part1.rar":
// "x.part2.rar", ...; "x.rar": "x.r00", "x.r01", ...).
std::vector<std::string> VfsArchiveVolumeFiles(const TVfsLibarchiveKind& AKind, const std::string& AFileName);

// The resolution of the symbolic link stored at ALinkPath (canonical) with
// the stored target ATarget inside the archive: the canonical path it
// names, or false when the target is absolute or climbs above the root.
bool VfsArchiveResolveLink(const std::string& ALinkPath, const std::string& ATarget, std::string& AResolved);

// A read-only archive read through libarchive.
class TVfsLibarchiveResource : public TVfsReadOnlyArchiveResource {
public:
  TVfsLibarchiveResource(IVfsEntryEx* AArchiveEntry, const TVfsLibarchiveKind& AKind);
  ~TVfsLibarchiveResource() override;

  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
               const std::string& ALocalFile) override;

  const TVfsLibarchiveKind& Kind() const { return FKind; }

private:
  // What a listing learnt of one item.
  struct TItem {
    std::int64_t Header = -1;  // position among the archive's headers
    std::int64_t Size = -1;
    bool IsDir = false;
    bool Encrypted = false;
    std::string SymlinkTarget;   // as stored
    std::string HardlinkTarget;  // canonical path of an earlier item
    std::string DataAt;          // the later member of its hard-link set that carries the data
  };

  // An opened reader over the working copy (and its volumes).
  archive* OpenReader();
  // The item at APath with links followed: empty when it resolves to nothing.
  std::string DataPath(const std::string& APath, TItem& AItem);
  std::string SingleStreamName();
  // The entry of the inner canonical path APath, nil when there is none.
  IVfsEntryExRef FindInner(const std::string& APath);

  const TVfsLibarchiveKind& FKind;
  std::mutex FLock;
  std::map<std::string, TItem> FItems;
};
static_assert(VfsOverriddenOperations<TVfsLibarchiveResource>() == TVfsLibarchiveResource::DeclaredOperations);

// The "7-zip" kind: read as above, and written (see the unit's head).
class TVfs7zipResource : public TVfsLibarchiveResource {
public:
  TVfs7zipResource(IVfsEntryEx* AArchiveEntry, const TVfsLibarchiveKind& AKind);
  ~TVfs7zipResource() override;

  static constexpr TVfsResourceOperations DeclaredOperations{
      vroDeleteFile, vroGetFile, vroMakeDir, vroMoveTo, vroPutFile, vroPutStream, vroRemoveDir, vroRename,
      vroSetLastModified};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override;

  void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs) override;
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
               const std::string& ALocalFile) override;

  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
               IVfsEntry* ATemplate, TVfsCopyOptions AOptions) override;
  void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
              const std::string& ANewName) override;
  void PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile, IVfsEntryEx* ADestDir,
               const std::string& AName, IVfsEntry* ATemplate) override;
  void PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                 const std::string& AName, IVfsEntry* ATemplate) override;
  void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
              const std::string& ANewName) override;
  void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime) override;

protected:
  // The 32 bytes of a 7z without items.
  void WriteEmptyArchive(TStream& AStream) override;

private:
  // Before a write: refuses a read-only archive, starts the edit list.
  void BeginWrite();
  bool WorkingCopyEmpty();

  TVfsArchiveEditor FEditor;
  std::atomic<bool> FReadOnly{false};
  std::atomic<bool> FEncrypted{false};
  bool FOldIsEmpty = false;
  std::mutex F7zzLock;
  std::shared_ptr<TVfs7zzReader> F7zz;  // while the archive is encrypted and the program found
};
static_assert(VfsOverriddenOperations<TVfs7zipResource>() == TVfs7zipResource::DeclaredOperations);
