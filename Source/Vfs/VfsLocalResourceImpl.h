// TVfsLocalResource: the local file system. One resource, under the root "/",
// serves every local path. Names are kept exactly as the folder returns them
// (bytes; the composed form is used only to compare), folders are listed with
// the find functions, a whole path is resolved in one step, and symbolic
// links are followed to their targets.
//
// Network-share URLs (afp, smb, cifs) are recognised but not mounted: they
// fail with an EResourceError that asks for the mounted path.
//
// A folder is listed in two steps: every item is read first, without the entry
// lock, with one descriptor (getdents64 into a buffer of the thread) and one
// statx of the kept fields per name, and sorted into the children list's
// order; then the children are updated one at a time under one hold of the
// entry lock per run of 256 (links, which read their targets, outside it). The
// entry objects of a first listing are made before the lock is taken
// (TVfsEntry::MakeUnattached) and learn what their names tell (composed form,
// program mask, whether an archive kind claims them) there; the listing asks
// the open folder whether names fold case (VtIsCaseSensitive(int)). The write
// test (effective ids) is read from that status on writable ext2/3/4, XFS,
// Btrfs, tmpfs and F2FS where it decides, and asked of the kernel (faccessat)
// otherwise, for links and on other file systems. Local listings of one context run four at a time
// (VfsLocalListingConnections).
//
// Local changes (VfsLocalWrites.cpp) work relative to a descriptor of the
// item's folder (mkdirat, unlinkat, symlinkat, renameat2), so a name is one
// component and never a path; a rename refuses an existing name in the same
// call (RENAME_NOREPLACE), trashing never deletes instead, and a mode change
// sets permission bits only.
#pragma once

#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtFileAPI.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum TUpdateEntryOption : std::uint8_t { ueoForceChanged, ueoUpdating };
using TUpdateEntryOptions = TVtSet<TUpdateEntryOption>;

// Local listings of one job context that run at once.
inline constexpr std::int32_t VfsLocalListingConnections = 4;

class TVfsLocalResource : public TVfsResource {
public:
  TVfsLocalResource() = default;

  static constexpr TVfsResourceOperations DeclaredOperations{
      vroCopyTo,   vroCreateSymLink,   vroDeleteFile,  vroFreshen,
      vroGetEntry, vroGetFile,         vroGetStream,   vroMakeDir,
      vroMoveTo,   vroPutFile,         vroPutStream,   vroRemoveDir,
      vroRename,   vroSetLastModified, vroSetUnixMode, vroSetUnixOwner};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }

  // Names are stored as the folder spells them.
  std::string AnsiClean(const std::string& AName) override;
  std::string GetSpec(IVfsEntry* AEntry) override;
  std::string GetLocalSpec(IVfsEntry* AEntry) override;
  std::int32_t CodePage() override { return 1200; }
  TVfsResourceFeatures Features() override;
  // The same resource and the same device.
  bool IsSameResource(IVfsEntry* A, IVfsEntry* B) override;

  std::int32_t MaxConnections() override;
  std::int32_t MaxConnectionsPerContext() override;

  // Resolves the deepest existing item of APath (below the root AEntry) in
  // one step; ARemaining receives the missing rest ("/a/b").
  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& APath,
                          std::string& ARemaining) override;
  // Lists AEntry (mark and sweep). A folder that cannot be listed keeps its
  // children and the OS error goes into the job; it is removed only when it
  // no longer exists.
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void Freshen(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry) override;
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile) override;
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override;

  // Changes of the tree and of metadata (VfsLocalWrites.cpp). Names are one
  // component of their folder ("", ".", ".." and names with "/" fail the job
  // with "Target filename is invalid"); every call works relative to the
  // folder's descriptor. Failures go into the job, except CreateSymLink's,
  // which raise.
  // An existing folder of that name is success.
  // CreateSymLink replaces a file or link at the name in one step, never a
  // folder.
  void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
               IVfsEntry* ATemplate, TVfsCopyOptions AOptions) override;
  void CreateSymLink(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                     const std::string& ATarget, IVfsEntry* ATemplate) override;
  // To the trash, or for good; a trash that refuses the item fails the job
  // and the item stays. An item gone already counts as deleted.
  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  // An empty folder (the store has no tree deletion).
  void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  // Never replaces an existing item ("Target file already exists"), except
  // the item itself when only the letter case changes in a folder that
  // ignores case.
  void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName) override;
  // A link's own time for an entry of type etLink, else the item's.
  void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime) override;
  // The permission bits only; the set-id and sticky bits stay.
  void SetUnixMode(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint16_t AMode) override;
  void SetUnixOwner(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint32_t AOwner,
                    std::uint32_t AGroup) override;
  // Content into the destination folder (VfsLocalCopy.cpp). An existing
  // target is replaced in one step by a complete copy; a new one is removed
  // again when the copy fails. A link at the target name is replaced, never
  // written through. Uploads take ATemplate's time and mode (set-id and
  // sticky bits only from a local template); a copy keeps its source's.
  void PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile, IVfsEntryEx* ADestDir,
               const std::string& AName, IVfsEntry* ATemplate) override;
  // AStream from its position.
  void PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                 const std::string& AName, IVfsEntry* ATemplate) override;
  void CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
              const std::string& ANewName, TVfsCopyOptions AOptions) override;
  // One rename (replacing what lies at the target); across volumes a file
  // is copied and flushed before the source is removed.
  void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
              const std::string& ANewName) override;

  // The local path of a server volume's URL ("smb://host/share/dir"): the
  // share is mounted the first time (VtMountVolume, which raises when it
  // cannot be) and remembered for the life of the resource; the rest of the
  // URL's path lies below its mount point.
  std::string MountVolume(const std::string& AURL);

private:
  // The shares mounted (their URL) and their mount points, in mounting order.
  std::mutex FVolumesLock;
  std::vector<std::pair<std::string, std::string>> FVolumes;
};
static_assert(VfsOverriddenOperations<TVfsLocalResource>() == TVfsLocalResource::DeclaredOperations);

// The root factory of local paths ("/...") and share URLs; every spec gets
// the root id "/".
std::unique_ptr<IVfsRootResourceFactory> NewVfsLocalResourceFactory();

// The extended attribute "st_dev": the device number on roots and on the
// entries where the device changes (mount points).
std::uint32_t VfsDeviceIdAttr();
// The device of AEntry: the first value of VfsDeviceIdAttr up from it.
std::uint32_t GetDeviceId(IVfsEntry* AEntry);

// The child of AParent that AFindData describes: a link, a folder, a regular
// file, or etUnknown for devices, sockets and pipes.
IVfsEntryExRef GetChildFromFindData(IVfsEntryEx* AParent, const TVtFindData& AFindData, bool ABeginUpdate);
// Copies a find record into AEntry.
void UpdateLocalEntryAttributes(IVfsEntryEx* AEntry, const TVtFindData& AFindData, TUpdateEntryOptions AOptions);
// Re-reads AEntry from the disk; removes it from its folder when it is gone
// (ENOENT); other failures leave it alone.
void UpdateLocalEntryAttributes(TJob* AJob, IVfsEntryEx* AEntry, TUpdateEntryOptions AOptions);
// Reads the child AName of AParent from the disk: its entry, or nil (and the
// old child removed) when it does not exist.
IVfsEntryExRef UpdateLocalEntryAttributes(IVfsEntryEx* AParent, const std::string& AName, TUpdateEntryOptions AOptions);
// The child AName of AParent from a status record read through the item's
// own descriptor (never of a link) and the answer of its write test.
IVfsEntryExRef UpdateLocalEntryFromStat(IVfsEntryEx* AParent, const std::string& AName, const struct stat& AStat,
                                        bool AReadOnly, TUpdateEntryOptions AOptions);

inline constexpr TVtResourceString SVfsTargetFilenameInvalid{"vfslocalresourceimpl.stargetfilenameinvalid",
                                                             "Target filename is invalid"};
inline constexpr TVtResourceString SVfsTargetFileExists{"vfslocalresourceimpl.stargetfileexists",
                                                        "Target file already exists"};
inline constexpr TVtResourceString SVfsTrashUnavailable{"vfslocalresourceimpl.strashunavailable",
                                                        "No trash can take it here; it was not deleted"};
// Sets the file APath's time from ATemplate when it has one, and its mode
// when it has one (set-id and sticky bits only from a local template); a
// link at APath is left alone.
void CopyAttributesToLocalEntry(IVfsEntry* ATemplate, const std::string& APath);

// Writes the file AName of the local folder AFolder as the local resource's
// uploads do: AWrite fills the (new, empty) file it is handed; the file
// keeps the look of the one it replaces, then takes ATemplate's time and
// mode. ASync flushes a new file to disk too (an existing one always is).
// Answers whether something lay at the name before. Raises on failure
// (EJobCancelled when AJob was cancelled), the old file unchanged.
bool VfsWriteLocalFile(TJob* AJob, const std::string& AFolder, const std::string& AName,
                       const std::function<void(TStream& AFile)>& AWrite, IVfsEntry* ATemplate, bool ASync = false);

// Test hook: called after each step of a local copy with the bytes done, and
// with -1 once the new file is complete but not yet in place; the job (may
// be nullptr) can be cancelled there.
using TVfsLocalCopyHook = std::function<void(TJob* AJob, std::int64_t ADone)>;
void VfsSetLocalCopyHook(TVfsLocalCopyHook AHook);

// Test hook: called on the listing's thread with a local folder's path once
// the folder was read, before its entries are made. It may be replaced while
// listings run; one already called can still be running after that.
using TVfsLocalListedHook = std::function<void(const std::string& AFolder)>;
void VfsSetLocalListedHook(TVfsLocalListedHook AHook);

