// Copying and moving one entry (a file or a link) into a destination folder.
//
// Which store does the work is decided once the destination is known:
// - a store copying (or moving) inside itself does it alone (CopyTo, MoveTo),
//   so no content travels through the program;
// - a local destination is written by the source's store itself (GetFile, or
//   GetStream into a file this job opens) unless the source is cached already
//   or the caller forbids it (ctoDontBypassCache);
// - otherwise a read job supplies the content (a stream, or a local copy)
//   and the destination's store uploads it (PutStream, PutFile).
// A link is recreated as a link, never copied as content.
//
// A local target is never damaged: whatever lies at the target name (a file,
// a link, a pipe) is replaced by a new file beside it (0600,
// O_EXCL|O_NOFOLLOW), filled, dressed, flushed and renamed over it only once
// complete, so a failed or cancelled copy leaves it byte for byte and a link
// there is replaced, never written through. A new target is written beside
// its name the same way (the new file's mode set before the rename), so a
// kill never leaves a half file at a name. Local writes work inside the
// destination folder's descriptor (VfsLocalCopy.cpp).
// A move across stores is a copy (a job of its own, a strong dependency)
// followed by the deletion of the source, which therefore happens only after
// the copy succeeded.
#pragma once

#include "VfsWriteJobs.h"

#include <cstdint>
#include <memory>
#include <string>

class TStream;
class TVfsEntryPlaceholder;

class TVfsCopyToJob : public TVfsDesParentJob {
public:
  // An empty ANewName copies under the source's name.
  TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource, IVfsEntry* ADestDir, const std::string& ANewName,
                TVfsCopyToOptions AOptions);
  TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder,
                const std::string& ANewName, TVfsCopyToOptions AOptions);
  // The folder ADestPath, created with its missing parents first.
  TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource, const std::string& ADestPath, const std::string& ANewName,
                TVfsCopyToOptions AOptions);
  ~TVfsCopyToJob() override;

  IVfsEntryEx* Source() const { return FSource.get(); }
  // Both texts name the source and the destination as they are when asked:
  // a copy of many files builds them only for a log or an error.
  std::string ErrorStringPrefix() const override;
  std::string LogMessage() const override;
  const std::string& NewName() const { return FNewName; }
  TVfsCopyToOptions CopyOptions() const { return FOptions; }

  // The source's folder and the destination are one store (or both lie on
  // the local disk).
  bool IsSameResource();
  // The store copies inside itself.
  bool UseCopyTo();

protected:
  // Content comes from a read job (or the source store writes a local
  // target itself).
  virtual bool UseReadJob();

  void Init() override;
  void DoInit() override;
  void DoExecute(TJobConnection* AConnection) override;
  bool ModifiesResource() override;
  void Committed() override;
  void ContextJobsCompleted(std::int32_t APass) override;
  void Completed() override;

  IVfsEntryExRef FSource;
  std::string FNewName;
  TVfsCopyToOptions FOptions;

private:
  // The content travels as a stream (else as a local file).
  bool StreamUpload();
  void ExecuteDirectLocalWrite(TJobConnection* AConnection);
  void ExecuteUpload(TJobConnection* AConnection);
  // AJob supplies the content: a strong dependency.
  void StartReadJob(TJob* AJob);
  void CopyNameCase(TJobConnection* AConnection);

  friend class TVfsMoveToJob;
  bool FTouch = false;
  // A move's texts are fixed at its start, before its source goes.
  bool FFixedTexts = false;
  TJob* FReadJob = nullptr;
  // The source's store writes the local target itself.
  bool FDirectWrite = false;
  // A new local target reaches the disk too before the job succeeds (the
  // copy of a move, whose source is deleted next).
  bool FSyncTarget = false;
  // The read job hands out a local file (else a stream).
  bool FReadIsFile = false;
  std::string FLocalCopy;  // the local file uploaded, taken from the read job
  bool FLocalCopyTaken = false;
  std::shared_ptr<TStream> FReadStream;
};

class TVfsMoveToJob final : public TVfsCopyToJob {
public:
  TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource, IVfsEntry* ADestDir, const std::string& ANewName,
                TVfsCopyToOptions AOptions);
  TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder,
                const std::string& ANewName, TVfsCopyToOptions AOptions);
  TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource, const std::string& ADestPath, const std::string& ANewName,
                TVfsCopyToOptions AOptions);

  // The store moves inside itself.
  bool UseMoveTo();

protected:
  bool UseReadJob() override { return false; }

  void Init() override;
  void DoInit() override;
  void DoExecute(TJobConnection* AConnection) override;
  bool ModifiesResource() override { return true; }

private:
  // The copy of a move across stores.
  TJob* FCopyJob = nullptr;
};

inline constexpr TVtResourceString SVfsUnableToCopy{"vfscopyjobs.sunabletocopy", "Unable to copy %s:"};
inline constexpr TVtResourceString SVfsUnableToMove{"vfscopyjobs.sunabletomove", "Unable to move %s:"};
inline constexpr TVtResourceString SVfsCopied{"vfscopyjobs.scopied", "Copied %0:s to %1:s"};
inline constexpr TVtResourceString SVfsMoved{"vfscopyjobs.smoved", "Moved %0:s to %1:s"};
