/*
 * Turns a snapshot file into a tree of VFS entries in a single pass. LoadDir answers requests that
 * need no loading, and otherwise has LoadTree pull items from the format reader and hang each
 * under the folder its path names. Folders recorded as unopenable get a flag attribute in that
 * pass, which LoadDir later turns into an error.
 */
#include "VfsSnapshot.h"

#include "VfsManagerImpl.h"
#include "VfsSnapshotFormat.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <string>
#include <vector>

// Finalize runs here because virtual calls made from it still reach this class's overrides; from a
// base destructor they would not.
TVfsSnapshotResource::~TVfsSnapshotResource() { Finalize(); }

TVfsResourceFeatures TVfsSnapshotResource::Features() { return {vrfCaseSensitive, vrfReadOnly, vrfRecursiveRefresh}; }

void TVfsSnapshotResource::LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive)
{
  if (AEntry && AEntry != ArchiveEntry()) {
    // Tested before IsLoaded because LoadTree skips BeginLoad for flagged folders.
    if (AEntry->ExAttr().GetFlagAttr(VfsSnapshotOpenErrorAttr()))
      throw EResourceError(VtLoadResString(SSnapshotDirOpenFailed));
    // Filled with the root; a folder not filled yet takes the whole tree.
    if (AEntry->IsLoaded()) return;
  }
  ARecursive = true;
  LoadTree(AJob);
}

void TVfsSnapshotResource::LoadTree(TResourceJob* AJob)
{
  const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
  TVtFileStream file(ArchiveFileName(), fmOpenRead | fmShareDenyWrite);
  TVtBufferedStream input(file, 64 * 1024);
  if (!reader->BeginRead(input))
    throw EResourceError(Format(VtLoadResString(SInvalidSnapshot), {ArchiveEntry()->LogSpec()}));
  const std::uint32_t openError = VfsSnapshotOpenErrorAttr();
  TVfsArchiveCapChecker caps(ArchiveEntry()->LogSpec());
  IVfsEntryExRef root = ArchiveEntry();
  root->SetCaseSensitive(true);
  root->BeginLoad();
  // Declared after the reader and both streams, so it runs before they are destroyed, after an
  // exception or a cancelled job too; the reader lets go of the input while that still exists.
  const auto endLoad = VtOnScopeExit([&] {
    reader->EndRead();
    root->EndLoad({eloRecursive});
  });
  // The open folders, the root first: an item of n components lies in
  // folders[n - 1] (names hold no "/", the reader sees to that).
  std::vector<IVfsEntryExRef> folders{root};
  TDvssReaderItem item;
  std::int64_t count = 0;
  while (reader->ReadNext(item)) {
    if (AJob && AJob->IsCancelled()) throw EJobCancelled();
    caps.CheckItemCount(++count);
    caps.CheckName(item.Name);
    std::size_t depth = 1;
    std::size_t slash = item.Name.rfind('/');
    // For "a/b/c" the two slashes give depth 3, so the parent is folders[2]. The check below means
    // the resize can only shrink the list, dropping folders left open by earlier items.
    for (char c : item.Name) depth += c == '/';
    if (depth > folders.size()) throw EReadError("Stream read error");
    folders.resize(depth);
    const std::string name = slash == std::string::npos ? item.Name : item.Name.substr(slash + 1);
    const IVfsEntryExRef entry = folders.back()->GetChild(name, item.EntryType, false);
    entry->SetLastModified(item.LastModified);
    entry->SetDosAttr(item.DosAttributes);
    entry->SetIsLink(item.IsLink);
    entry->SetLinkPath(item.LinkPath);
    if (item.EntryType == etDir) {
      entry->SetCaseSensitive(true);
      const bool failed = item.Flags.Contains(dvssOpenError);
      entry->ExAttr().SetFlagAttr(openError, failed);
      if (!failed) entry->BeginLoad();
      folders.push_back(entry);
    } else {
      entry->SetSize(item.Size);
      entry->SetCRC32(item.CRC32);
      entry->SetExeVersion(item.Version);
    }
  }
}

std::unique_ptr<TVfsResource> CreateSnapshotResource(IVfsEntryEx* AHostEntry, void*)
{
  return std::make_unique<TVfsSnapshotResource>(AHostEntry);
}

std::uint32_t VfsSnapshotOpenErrorAttr()
{
  // Registered on the first call only; later calls answer the same id.
  static const std::uint32_t id = VfsEx()->RegisterExtendedFlagAttribute("OpenError");
  return id;
}

int VfsRegisterSnapshotKind()
{
  VfsSnapshotOpenErrorAttr();
  return VfsManager()->RegisterArchiveResource("Duvessa Snapshot", "*.dvss;*.dvs", CreateSnapshotResource, nullptr, {});
}
