// The jobs through which the virtual file system changes its stores: the
// base of every writing job (read-only check, log line, the context-wide
// batches of archive uploads and folder re-listing), the base of jobs that
// write into a destination folder (given as an entry, as a placeholder for a
// folder a pending job creates, or as a path whose missing folders a
// force-folders job of its own creates), uploading a local file, creating a
// folder, deleting, renaming, and setting attributes, mode, owner and time.
//
// Every job runs on a connection of the resource that holds the entry (the
// entry's parent's resource) or, for a destination job, of the destination
// folder's own resource. A job's summary goes to the context's operation log
// when it is committed, so a failed job logs nothing.
//
// Putting archives back: a context's upload batch runs once per pass (every
// job hears of each pass, so the pass is recorded and the others leave the
// next pass's list alone); an archive inside another is written into it one
// pass before the outer one is put back. A local archive is freshened; any
// other gets a put-file job of its working copy over its host, which, when the
// store reports the upload at once, records the host's new time and size and
// clears the dirty flag, so the archive is not fetched back over its own copy
// (a store with vrfPostOpRefresh leaves that to the re-listing). A new archive
// on another store starts as the kind's empty archive in a private file, as a
// local one does.
#pragma once

#include "VfsJobs.h"
#include "VtDateTime.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TVfsEntryPlaceholder;
class TVtFileStream;

// Options of copies, moves and folder creation (one byte).
enum TVfsCopyToOption : std::uint8_t {
  ctoCopyACLs,
  ctoCopyCreationDate,
  ctoCopyNameCase,        // the destination gets the source's exact letter case
  ctoDetectFileLocks,     // no effect here
  ctoDontBypassCache,     // a source store never writes straight into a local destination
  ctoKeepShortName,
  ctoTouchLocalOnUpload,  // after an upload to an FTP store the local file takes the server's time
};
using TVfsCopyToOptions = TVtSet<TVfsCopyToOption>;

// The options a store's operations understand: ACLs and creation date kept,
// ctoKeepShortName as coKeepShortName, the rest dropped.
TVfsCopyOptions ToResourceOpts(TVfsCopyToOptions AOptions);

// "Unchanged" for an owner or a group.
inline constexpr std::uint32_t VFS_KEEP_ID = 0xFFFFFFFF;

// Base of every job that changes a store.
class TVfsWriteJob : public TVfsJob {
public:
  TVfsWriteJob(TJobContext* AContext, TVfsResource* AResource);

protected:
  // The job's store operation, on the connection thread.
  virtual void DoExecute(TJobConnection* AConnection) = 0;
  // The job writes to its own resource: a read-only store refuses it, and a
  // change inside an archive queues the archive for upload.
  virtual bool ModifiesResource() { return true; }

  void Execute(TJobConnection* AConnection) override;
  void Committed() override;
  // The upload batch: archives changed by the context's jobs are written
  // back, inner archives an iteration before the archives that hold them.
  // A local archive was changed where it lies and is only freshened; any
  // other archive's working copy is put back over its host file by a
  // put-file job on the host's store.
  void ContextJobsCompleted(std::int32_t APass) override;
};

// A write job into a destination folder.
class TVfsDesParentJob : public TVfsWriteJob {
public:
  TVfsDesParentJob(TJobContext* AContext, IVfsEntry* ADestDir);
  TVfsDesParentJob(TJobContext* AContext, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder);
  // The folder ADestPath, created with its missing parents first.
  TVfsDesParentJob(TJobContext* AContext, const std::string& ADestPath);

  // Nil until known.
  IVfsEntryEx* DestDir() const { return FDestDir.get(); }

protected:
  // Checks the destination once it is known ("Target path is not a valid
  // directory"); subclasses add their own preparation.
  virtual void DoInit();
  // Before the job changes the destination: a store that needs it re-lists
  // the folder once every job of the context has completed.
  void QueueParentRefresh();

  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  // The upload batch, then (once no upload started in this pass) the
  // re-listing of the destination folders.
  void ContextJobsCompleted(std::int32_t APass) override;

private:
  // Turns the placeholder into the folder once the job may run; true when
  // it did. Dependencies completing on two threads at once both come here.
  bool ConvertPlaceholder();

  std::mutex FConvertLock;
  IVfsEntryExRef FDestDir;
  std::shared_ptr<TVfsEntryPlaceholder> FDestPlaceholder;
  std::string FDestPath;
};

// Uploads a local file into the destination folder under AName; the store
// copies ATemplate's attributes when given.
class TVfsPutFileJob : public TVfsDesParentJob {
public:
  TVfsPutFileJob(TJobContext* AContext, const std::string& ALocalFile, IVfsEntry* ADestDir, const std::string& AName,
                 IVfsEntry* ATemplate);
  TVfsPutFileJob(TJobContext* AContext, const std::string& ALocalFile,
                 std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder, const std::string& AName, IVfsEntry* ATemplate);
  ~TVfsPutFileJob() override;

  const std::string& LocalFile() const { return FLocalFile; }
  const std::string& Name() const { return FName; }

protected:
  void DoInit() override;
  void DoExecute(TJobConnection* AConnection) override;
  void Completed() override;

private:
  std::string FLocalFile;
  std::string FName;
  IVfsEntryRef FTemplate;
  std::unique_ptr<TVtFileStream> FStream;
};

// Creates the folder AName in the destination (or, for a name an archive
// kind can create, an empty archive); a name that exists already is success.
// With MustBeNew (a folder the user names) the name always makes a folder
// and one the listing holds already fails the job, nothing touched.
class TVfsMakeDirJob : public TVfsDesParentJob {
public:
  TVfsMakeDirJob(TJobContext* AContext, IVfsEntry* ADestDir, const std::string& AName, IVfsEntry* ATemplate,
                 TVfsCopyToOptions AOptions);
  TVfsMakeDirJob(TJobContext* AContext, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder,
                 const std::string& AName, IVfsEntry* ATemplate, TVfsCopyToOptions AOptions);

  const std::string& Name() const { return FName; }
  bool MustBeNew = false;

protected:
  void DoInit() override;
  void DoExecute(TJobConnection* AConnection) override;

private:
  void UpdateErrorStringPrefix();

  std::string FName;
  IVfsEntryRef FTemplate;
  TVfsCopyToOptions FOptions;
};

// Base of the jobs on one entry, on its parent's resource: the entry's name
// is the job's information, and the error prefix and the summary are texts
// formatted with its log spec.
class TVfsEntryWriteJob : public TVfsWriteJob {
public:
  TVfsEntryWriteJob(TJobContext* AContext, IVfsEntry* AEntry, const TVtResourceString& AErrorPrefix,
                    const TVtResourceString& ALogMessage);
  IVfsEntryEx* Entry() const { return FEntry.get(); }

protected:
  IVfsEntryExRef FEntry;
};

// Deletes an empty folder, or moves a folder to the trash.
class TVfsRemoveDirJob : public TVfsEntryWriteJob {
public:
  TVfsRemoveDirJob(TJobContext* AContext, IVfsEntry* AEntry, bool AToRecycleBin);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  bool FToRecycleBin;
};

// Deletes a file (a link's target stands for the link), or moves it to the
// trash.
class TVfsDeleteFileJob : public TVfsEntryWriteJob {
public:
  TVfsDeleteFileJob(TJobContext* AContext, IVfsEntry* AEntry, bool AToRecycleBin);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  bool FToRecycleBin;
};

// Renames an entry (a link's target stands for the link), or the child
// AOldName of a folder, looked up among the folder's known children when
// the job runs.
class TVfsRenameJob : public TVfsWriteJob {
public:
  TVfsRenameJob(TJobContext* AContext, IVfsEntry* AEntry, const std::string& ANewName);
  TVfsRenameJob(TJobContext* AContext, IVfsEntry* AParent, const std::string& AOldName, const std::string& ANewName);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  IVfsEntryExRef FEntry;
  IVfsEntryExRef FParent;
  std::string FOldName;
  std::string FNewName;
};

class TVfsSetDOSAttrJob : public TVfsEntryWriteJob {
public:
  TVfsSetDOSAttrJob(TJobContext* AContext, IVfsEntry* AEntry, std::int32_t AAttr);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  std::int32_t FAttr;
};

class TVfsSetUnixModeJob : public TVfsEntryWriteJob {
public:
  TVfsSetUnixModeJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint16_t AMode);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  std::uint16_t FMode;
};

// VFS_KEEP_ID leaves the owner or the group as it is.
class TVfsSetUnixOwnerJob : public TVfsEntryWriteJob {
public:
  TVfsSetUnixOwnerJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint32_t AOwner, std::uint32_t AGroup);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  std::uint32_t FOwner;
  std::uint32_t FGroup;
};

// Owner and group equal to the entry's current ones count as unchanged; the
// mode is set only when it differs.
class TVfsSetUnixOwnerAndModeJob : public TVfsEntryWriteJob {
public:
  TVfsSetUnixOwnerAndModeJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint16_t AMode, std::uint32_t AOwner,
                             std::uint32_t AGroup);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  std::uint16_t FMode;
  std::uint32_t FOwner;
  std::uint32_t FGroup;
};

class TVfsSetLastModifiedJob : public TVfsEntryWriteJob {
public:
  TVfsSetLastModifiedJob(TJobContext* AContext, IVfsEntry* AEntry, TDateTime ATime);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  TDateTime FTime;
};

// Resolves a spec as TVfsGetEntryJob does and creates every missing folder
// of it, one make-folder job each; the result is the last folder. A spec no
// store serves fails with "no such file or directory".
class TVfsForceDirsJob : public TVfsGetEntryJob {
public:
  TVfsForceDirsJob(TJobContext* AContext, const std::string& ASpec, const std::string& AArchiveName = {});

  // The folder (nil when the spec named nothing), or raises the job's
  // error; waits for the job.
  IVfsEntryExRef Folder();
  // Names the folder before it exists; converting it raises the job's error
  // when the job failed.
  std::shared_ptr<TVfsEntryPlaceholder> GetPlaceholder();

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
};

inline constexpr TVtResourceString SVfsTargetFolderNotExist{"vfswritejobs.stargetfoldernotexist",
                                                            "Target folder does not exist"};
inline constexpr TVtResourceString SVfsTargetNotDir{"vfswritejobs.stargetnotdir", "Target path is not a valid directory"};
inline constexpr TVtResourceString SVfsFolderNotFound{"vfswritejobs.sfoldernotfound", "Folder not found"};
inline constexpr TVtResourceString SVfsNameExists{"vfswritejobs.snameexists", "\"%s\" exists already"};
inline constexpr TVtResourceString SVfsUnableToCreate{"vfswritejobs.sunabletocreate", "Unable to create %s:"};
inline constexpr TVtResourceString SVfsUnableToUpload{"vfswritejobs.sunabletoupload", "Unable to upload %s:"};
inline constexpr TVtResourceString SVfsUnableToDelete{"vfswritejobs.sunabletodelete", "Unable to delete %s:"};
inline constexpr TVtResourceString SVfsDeleted{"vfswritejobs.sdeleted", "Deleted %s"};
inline constexpr TVtResourceString SVfsUnableToRename{"vfswritejobs.sunabletorename", "Unable to rename %s:"};
inline constexpr TVtResourceString SVfsRenamed{"vfswritejobs.srenamed", "Renamed %0:s to %1:s"};
inline constexpr TVtResourceString SVfsUnableToSetAttr{"vfswritejobs.sunabletosetattr", "Unable to set attributes of %s:"};
inline constexpr TVtResourceString SVfsSetAttr{"vfswritejobs.ssetattr", "Set attribute of %s"};
inline constexpr TVtResourceString SVfsUnableToSetMode{"vfswritejobs.sunabletosetmode", "Unable to set mode of %s:"};
inline constexpr TVtResourceString SVfsSetMode{"vfswritejobs.ssetmode", "Set mode for %s"};
inline constexpr TVtResourceString SVfsUnableToSetOwner{"vfswritejobs.sunabletosetowner",
                                                        "Unable to set owner/group of %s:"};
inline constexpr TVtResourceString SVfsSetGroup{"vfswritejobs.ssetgroup", "Set group for %s"};
inline constexpr TVtResourceString SVfsSetOwner{"vfswritejobs.ssetowner", "Set owner of %s"};
inline constexpr TVtResourceString SVfsSetOwnerAndGroup{"vfswritejobs.ssetownerandgroup", "Set owner and group of %s"};
inline constexpr TVtResourceString SVfsSetOwnerGroupAndMode{"vfswritejobs.ssetownergroupandmode",
                                                            "Set owner/group and mode of %s"};
inline constexpr TVtResourceString SVfsUnableToSetTime{"vfswritejobs.sunabletosettime",
                                                       "Unable to set last modified time of %s:"};
inline constexpr TVtResourceString SVfsTouched{"vfswritejobs.stouched", "Touched %s"};
