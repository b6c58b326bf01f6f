// The local resource's operations that change the tree or an item's
// metadata: folders, links, deleting (to the trash or for good), renaming,
// time, mode and owner. Each works relative to a descriptor of the folder
// that holds the item, so a name is always one component of that folder and
// a folder swapped for a link meanwhile is not followed below its name.
#include "VfsLocalResourceImpl.h"

#include "VfsEntryImpl.h"
#include "VtFileAPI.h"
#include "VtStrProcs.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of AFolder for the calls relative to it; negative (errno
// set) when it cannot be opened.
int LocalWriteOpenFolder(TVfsLocalResource* AResource, IVfsEntry* AFolder)
{
  return open(AResource->GetLocalSpec(AFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string LocalWritePath(TVfsLocalResource* AResource, IVfsEntry* AFolder, const std::string& AName)
{
  return VtIncludeTrailingPathDelimiter(AResource->GetLocalSpec(AFolder)) + AName;
}

// A name that is not one component of a folder fails the job; false then.
bool LocalWriteCheckName(TResourceJob* AJob, const std::string& AName)
{
  if (VfsIsValidEntryName(AName)) return true;
  AJob->CaptureError(VtLoadResString(SVfsTargetFilenameInvalid));
  return false;
}

// Deletes AEntry (a folder when AFolder) for good or into the trash. A
// trash that refuses the item fails the job and keeps the item: nothing is
// deleted instead. An item that is gone already counts as deleted.
void LocalWriteDelete(TVfsLocalResource* AResource, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin,
                      bool AFolder)
{
  const IVfsEntryExRef parent = AEntry->ParentEx();
  if (!parent) {
    AJob->CaptureOSError(EBUSY);
    return;
  }
  const std::string name = AEntry->Name();
  int error = 0;
  if (AToRecycleBin) {
    switch (VtDeleteToRecycle(LocalWritePath(AResource, parent.get(), name))) {
      case rrTrashed:
        break;
      case rrTrashUnavailable:
        AJob->CaptureError(VtLoadResString(SVfsTrashUnavailable));
        return;
      case rrFailed:
        error = errno;
        break;
    }
  } else {
    const TVtFdGuard folder(LocalWriteOpenFolder(AResource, parent.get()));
    if (folder.Fd() < 0 || unlinkat(folder.Fd(), name.c_str(), AFolder ? AT_REMOVEDIR : 0) != 0) error = errno;
  }
  if (error != 0 && error != ENOENT) {
    AJob->CaptureOSError(error);
    return;
  }
  parent->RemoveChild(AEntry);
}

// Runs AOp on AEntry relative to a descriptor of its folder (a root by its
// path); false (errno set) when the folder cannot be opened or AOp fails.
template <class TOp>
bool LocalWriteAt(TVfsLocalResource* AResource, IVfsEntryEx* AEntry, TOp AOp)
{
  const IVfsEntryExRef parent = AEntry->ParentEx();
  if (!parent) return AOp(AT_FDCWD, AResource->GetLocalSpec(AEntry));
  const TVtFdGuard folder(LocalWriteOpenFolder(AResource, parent.get()));
  return folder.Fd() >= 0 && AOp(folder.Fd(), AEntry->Name());
}

}  // namespace

void TVfsLocalResource::MakeDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                                IVfsEntry* ATemplate, TVfsCopyOptions)
{
  if (!LocalWriteCheckName(AJob, AName)) return;
  const TVtFdGuard folder(LocalWriteOpenFolder(this, ADestDir));
  if (folder.Fd() < 0) {
    AJob->CaptureLastOSError();
    return;
  }
  // A folder made after a template takes its permission bits, as a copied
  // file does (set-id and sticky bits only from a local one), not what the
  // umask leaves; its owner keeps the right to fill it, or its contents could
  // not be copied in.
  const std::uint16_t templateMode = ATemplate ? ATemplate->UnixMode() : 0;
  const mode_t mode = templateMode != 0 ? (templateMode & (ATemplate->IsLocal() ? 07777 : 0777)) | S_IRWXU : 0777;
  if (mkdirat(folder.Fd(), AName.c_str(), mode & 0777) == 0) {
    if (templateMode != 0 && ((mode & ~mode_t(0777)) != 0 || (mode & VtProcessUmask()) != 0)) {
      // Opened without following a link: a link put at the new name
      // meanwhile is never changed through.
      const TVtFdGuard made(openat(folder.Fd(), AName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.Fd() < 0 || fchmod(made.Fd(), mode) != 0) {
        AJob->CaptureLastOSError();
        return;
      }
    }
    if (ATemplate) {
      if (const TDateTime time = ATemplate->LastModified(); time != 0)
        VtSetFileTimeAt(folder.Fd(), AName, time, false);
      if (ATemplate->IsLocal())
        VtCopyFileXAttr(ATemplate->LocalSpec(), LocalWritePath(this, ADestDir, AName), false);
    }
    if (const IVfsEntryExRef child = UpdateLocalEntryAttributes(ADestDir, AnsiClean(AName), {ueoUpdating})) {
      child->BeginLoad();
      child->EndLoad({});
      child->EndUpdate();
    }
    return;
  }
  const int error = errno;
  struct stat st;
  if (error == EEXIST && fstatat(folder.Fd(), AName.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    UpdateLocalEntryAttributes(ADestDir, AnsiClean(AName), {});
    return;
  }
  AJob->CaptureOSError(error);
}

void TVfsLocalResource::CreateSymLink(TJobConnection*, TResourceJob*, IVfsEntryEx* ADestDir,
                                      const std::string& AName, const std::string& ATarget, IVfsEntry* ATemplate)
{
  if (!VfsIsValidEntryName(AName)) throw EResourceError(VtLoadResString(SVfsTargetFilenameInvalid));
  {
    const TVtFdGuard folder(LocalWriteOpenFolder(this, ADestDir));
    // Made beside the name and renamed over what lies there (a link or file
    // the copy replaces), so the name is never missing or refused.
    if (folder.Fd() < 0 || !VtCreateSymlinkInPlaceAt(folder.Fd(), AName, ATarget)) RaiseLastOSError();
  }
  if (ATemplate && ATemplate->IsLocal())
    VtCopyFileXAttr(ATemplate->LocalSpec(), LocalWritePath(this, ADestDir, AName), false);
  UpdateLocalEntryAttributes(ADestDir, AnsiClean(AName), {});
}

void TVfsLocalResource::DeleteFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin)
{
  LocalWriteDelete(this, AJob, AEntry, AToRecycleBin, false);
}

void TVfsLocalResource::RemoveDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin)
{
  LocalWriteDelete(this, AJob, AEntry, AToRecycleBin, true);
}

void TVfsLocalResource::Rename(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName)
{
  if (!LocalWriteCheckName(AJob, ANewName)) return;
  const IVfsEntryExRef parent = AEntry->ParentEx();
  if (!parent) {
    AJob->CaptureOSError(EBUSY);
    return;
  }
  const std::string oldName = AEntry->Name();
  {
    const TVtFdGuard folder(LocalWriteOpenFolder(this, parent.get()));
    if (folder.Fd() < 0) {
      AJob->CaptureLastOSError();
      return;
    }
    // A change of letter case in a folder that ignores case names the same
    // item; any other existing name is refused in the same step as the
    // rename, so nothing that appears meanwhile is replaced.
    const bool caseOnly = !parent->CaseSensitive() && VfsUpperCase(ANewName) == VfsUpperCase(oldName);
    int rc;
    if (caseOnly) {
      rc = renameat(folder.Fd(), oldName.c_str(), folder.Fd(), ANewName.c_str());
    } else {
      rc = renameat2(folder.Fd(), oldName.c_str(), folder.Fd(), ANewName.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && errno == EINVAL) {
        // A file system without the flag: checked, then renamed.
        struct stat st;
        if (fstatat(folder.Fd(), ANewName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
          errno = EEXIST;
        else
          rc = renameat(folder.Fd(), oldName.c_str(), folder.Fd(), ANewName.c_str());
      }
    }
    if (rc != 0) {
      if (errno == EEXIST)
        AJob->CaptureError(VtLoadResString(SVfsTargetFileExists));
      else
        AJob->CaptureLastOSError();
      return;
    }
  }
  const IVfsEntryExRef renamed = AEntry->SetName(ANewName, true);
  TVtFindData data;
  if (VtGetFileAttributesEx(LocalWritePath(this, parent.get(), ANewName), data))
    UpdateLocalEntryAttributes(renamed.get(), data, {});
  renamed->EndUpdate();
}

void TVfsLocalResource::SetLastModified(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime)
{
  const bool follow = AEntry->EntryType() != etLink;
  if (!LocalWriteAt(this, AEntry, [&](int ADir, const std::string& AName) {
        return VtSetFileTimeAt(ADir, AName, ATime, follow);
      })) {
    AJob->CaptureLastOSError();
    return;
  }
  AEntry->SetLastModified(ATime);
}

void TVfsLocalResource::SetUnixMode(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint16_t AMode)
{
  // The permission bits come from AMode; the kind of item and the set-id
  // and sticky bits stay as they are.
  std::uint16_t mode = 0;
  if (!LocalWriteAt(this, AEntry, [&](int ADir, const std::string& AName) {
        struct stat st;
        if (fstatat(ADir, AName.c_str(), &st, 0) != 0) return false;
        mode = static_cast<std::uint16_t>((st.st_mode & 0xFE00) | (AMode & 0x01FF));
        return fchmodat(ADir, AName.c_str(), mode & 07777, 0) == 0;
      })) {
    AJob->CaptureLastOSError();
    return;
  }
  AEntry->SetUnixMode(mode);
}

void TVfsLocalResource::SetUnixOwner(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint32_t AOwner,
                                     std::uint32_t AGroup)
{
  // 0xFFFFFFFF is (uid_t)-1 and (gid_t)-1: kept as it is.
  if (!LocalWriteAt(this, AEntry, [&](int ADir, const std::string& AName) {
        return fchownat(ADir, AName.c_str(), AOwner, AGroup, 0) == 0;
      })) {
    AJob->CaptureLastOSError();
    return;
  }
  AEntry->BeginUpdate();
  if (AOwner != 0xFFFFFFFF) AEntry->SetUnixOwner(AOwner);
  if (AGroup != 0xFFFFFFFF) AEntry->SetUnixGroup(AGroup);
  AEntry->EndUpdate();
}
