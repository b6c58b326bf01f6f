// Reading and writing files through the manager, wherever they live.
//
// Reading hands out a local file name or a stream: a local entry is read
// where it lies, any other through the content cache. Writing has two
// phases: a write job (TVfsGetWriteFileJob, TVfsGetWriteStreamJob) hands out
// a place to write, the caller writes it and then finishes or cancels the
// write through the manager; finishing commits the new content with an
// optional backup and never leaves the old file half-written:
//   - over a local file (or a link to one) a temporary file beside it is
//     renamed over the file in one step (TVfsReplaceLocalFileJob);
//   - a new local file is written where it goes and removed when the write
//     is cancelled or fails;
//   - over a local file with other hard links the file is rewritten where it
//     is, so every link sees the new content; its old content waits aside
//     and is put back when the write fails (TVfsPutLocalFileJob);
//   - into any other store a temporary local file is uploaded.
#pragma once

#include "VfsJobs.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TVfsGetWriteBaseJob;

// A local file opened for reading when the caller takes the result (a
// TStream object result); the job itself is complete at creation. A file that
// cannot be opened fails the taking, and the job keeps the error.
class TVfsGetReadFileStreamJob : public TSimpleJob {
public:
  TVfsGetReadFileStreamJob(TJobContext* AContext, const std::string& AFileName, TVfsStreamBuffering ABuffering);

  const TJobResult& GetResult() override;

private:
  std::mutex FOpenLock;
  std::string FFileName;
  TVfsStreamBuffering FBuffering;
};

// The stream a write-stream job hands out. Freeing it closes the file and,
// unless the manager finishes or cancels the write itself, commits it.
class TVfsWriteStream : public TVtFileStream {
public:
  TVfsWriteStream(const std::string& AFileName, std::uint16_t AMode, TVfsGetWriteBaseJob* AJob);
  ~TVfsWriteStream() override;

  TVfsGetWriteBaseJob* Job() const { return FJob; }
  void SetCommitOnFree(bool AValue) { FCommitOnFree = AValue; }

private:
  bool FCommitOnFree = true;
  TVfsGetWriteBaseJob* FJob;
};

// Hands out a place to write the file AName of the folder AFolder: for a local
// folder a temporary file beside the target, new or existing, so that what
// lies at the name is always the old file or the whole new one; for any other
// store a temporary file in the private temporary folder. Its context owns it; the manager lists it from creation to
// destruction, so a file name it handed out can be finished later.
class TVfsGetWriteBaseJob : public TJob {
public:
  TVfsGetWriteBaseJob(TJobContext* AContext, IVfsEntry* AFolder, const std::string& AName, TVfsWriteOptions AOptions);
  // Leaves the manager's list and deletes a temporary file that is left.
  ~TVfsGetWriteBaseJob() override;

  // A job that succeeded is turned to cancelled too, so a later commit
  // discards what was written.
  void Cancel() override;

  // The commit, once per job: discards what was written unless the job
  // succeeded, else puts the written file in place. The job doing that (run
  // already), or a completed simple job when nothing is left to do.
  TJob* WriteCompleted();

  IVfsEntryEx* Folder() const { return FFolder.get(); }
  const std::string& Name() const { return FName; }
  // The temporary file written ("" once committed).
  std::string TempFile() const;
  // Whether WriteCompleted ran.
  bool Committed() const { return FCommitted.load(); }

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  // Makes AFileName the result.
  virtual void SetResultFileName(const std::string& AFileName) = 0;

private:
  // The place to write, once the folder's listing is current.
  void Prepare();
  void SetTempFile(const std::string& AFileName);
  // The local file AName of the folder.
  std::string FinalPath() const;
  // Renames the written file to a new local target; null, or a failed job.
  TJob* CommitLocalNew();
  TJob* CommitLocalReplace();
  TJob* CommitPut();
  // The commit job ended (main thread): the temporary file goes.
  void CommitJobCompleted(void* ASender, TJob* AJob);
  // Not started yet: a copy of ASource (the target) into the backup folder.
  TJob* NewBackupCopyJob(IVfsEntry* ASource, const std::string& ABackupDir);

  mutable std::mutex FLock;
  IVfsEntryExRef FFolder;
  std::string FName;
  TVfsWriteOptions FOptions;
  IVfsEntryExRef FExisting;
  std::string FTempFile;
  bool FLocal = false;
  std::atomic<bool> FCommitted{false};
};

// The result is the name of the file to write (a string result).
class TVfsGetWriteFileJob : public TVfsGetWriteBaseJob {
public:
  using TVfsGetWriteBaseJob::TVfsGetWriteBaseJob;

  // "" until the job succeeded.
  std::string ResultFileName() const;

protected:
  void SetResultFileName(const std::string& AFileName) override;

private:
  mutable std::mutex FResultLock;
  std::string FResultFileName;
};

// The result is a TVfsWriteStream over the place to write (a pointer
// result), owned by the job until TakeStream hands it over.
class TVfsGetWriteStreamJob : public TVfsGetWriteBaseJob {
public:
  using TVfsGetWriteBaseJob::TVfsGetWriteBaseJob;
  // Frees a stream nobody took, without committing.
  ~TVfsGetWriteStreamJob() override;

  // The stream of a job that succeeded, once; nullptr otherwise.
  std::unique_ptr<TVfsWriteStream> TakeStream();

protected:
  void SetResultFileName(const std::string& AFileName) override;

private:
  std::mutex FStreamLock;
  std::unique_ptr<TVfsWriteStream> FStream;
};

// Puts the written temporary file in place of a local file in one step (see
// VtReplaceFile): a link keeps linking and the file it leads to is replaced;
// with a backup name the old content stays under that name. A file made
// writable for the replacement is made read-only again with keep-read-only,
// and always when the replacement failed.
class TVfsReplaceLocalFileJob : public TVfsWriteJob {
public:
  TVfsReplaceLocalFileJob(TJobContext* AContext, TVfsResource* AResource, IVfsEntry* ATarget, const std::string& ATempFile,
                          const std::string& ABackupName, bool AKeepReadOnly);

protected:
  void DoExecute(TJobConnection* AConnection) override;
  // A failure re-lists the target's folder.
  void DoCompleted() override;

private:
  IVfsEntryExRef FTarget;
  std::string FTempFile;
  std::string FBackupName;
  bool FKeepReadOnly;
};

// Uploads the written temporary file into the folder. Into a local folder an
// existing file (or the file a link leads to) is rewritten where it is, so
// its other hard links see the new content; its old content waits aside and
// is put back when the write fails. A read-only local target is made
// writable for the upload and, with keep-read-only, read-only again.
class TVfsPutLocalFileJob : public TVfsPutFileJob {
public:
  TVfsPutLocalFileJob(TJobContext* AContext, const std::string& ALocalFile, IVfsEntry* ADestDir, const std::string& AName,
                      bool AKeepReadOnly);

protected:
  void DoExecute(TJobConnection* AConnection) override;

private:
  bool FKeepReadOnly;
};

// Reads an executable's version into its entry (SetExeVersion; a file
// without version information gets the empty version), from a local copy the
// manager hands out; a failure marks the entry (SetExeVersionError).
class TVfsGetExeVersionJob : public TThreadJob {
public:
  TVfsGetExeVersionJob(TJobContext* AContext, IVfsEntry* AEntry);

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void Execute() override;

private:
  IVfsEntryExRef FEntry;
  TJob* FReadJob = nullptr;
};

// Makes the owner-write bit of APath (followed through links) set when it is
// clear. True when it changed something that ResetReadOnly can put back;
// AMode then holds the former mode and AFlags the former file flags (none on
// this system).
bool ClearReadOnly(const std::string& APath, std::uint16_t& AMode, std::uint32_t& AFlags);
// Gives APath the mode AMode back when that lacks the owner-write bit.
void ResetReadOnly(const std::string& APath, std::uint16_t AMode, std::uint32_t AFlags);

inline constexpr TVtResourceString SVfsSymlinkAsFile{"vfsmanagerfiles.ssymlinkasfile",
                                                     "Opening a symlink as a file is not supported"};
inline constexpr TVtResourceString SVfsUnableToGetVersion{"vfsmanagerfiles.sunabletogetversion",
                                                          "Unable to determine version of %s:"};
inline constexpr TVtResourceString SVfsNoPendingWrite{"vfsmanagerfiles.snopendingwrite",
                                                      "No write of \"%s\" is waiting to be finished"};
inline constexpr TVtResourceString SVfsNotWriteStream{"vfsmanagerfiles.snotwritestream",
                                                      "The stream was not handed out for a write"};
