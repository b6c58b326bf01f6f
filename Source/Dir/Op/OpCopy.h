// The copy family of folder operations: TOpCopyBase holds what every
// operation that writes files shares (the overwrite questions, backups of
// replaced files, copy options from the folder rules, the check of a target
// against its listing right before it is replaced); TOpCopyToSide copies a
// row to another side and creates the missing destination folders, one
// make-folder job each, in the order they were planned; TOpCopy copies
// between left and right, TOpCopyToOutput to the output of a folder merge;
// TOpCopyFileToSide and TOpCopyFileToOutput copy one given file row without
// questions (a file comparison opened from the folder view copies its file).
// TOpCopyDialogModel and TOpCopyToOutputDialogModel are their dialogs.
//
// A target is never renamed away: its backup is a hard link (a copy where
// links fail) beside it, or in the backup folder under its path below its
// base folder, and the copy job writes the new file beside the target and
// renames it over (TVfsCopyToJob), so a kill leaves the old or the new
// content at the name and at most a sibling temporary.
#pragma once

#include "OpBase.h"
#include "OpDialogModels.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtFileFilters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TVfsEntryPlaceholder;
class TVfsForceDirsJob;
class TVfsMakeDirJob;

inline constexpr TVtResourceString SOpCopyProgress{"opcopy.sopcopyprogress", "Copying %0:s of %1:s"};
inline constexpr TVtResourceString SOpCopyFailed{"opcopy.sopcopyfailed", "Failed to copy %s items."};
inline constexpr TVtResourceString SOpCopySucceeded{"opcopy.sopcopysucceeded", "Successfully copied %s items."};
inline constexpr TVtResourceString SOpNotAligned{
    "opcopy.sopnotaligned",
    "%s is not aligned with the source file, but is in the base folder, so it will be overwritten.  Are you sure "
    "you want to overwrite it?"};
inline constexpr TVtResourceString SOpNewerFile{"opcopy.sopnewerfile", "This folder contains a NEWER file named \"%s\"."};
inline constexpr TVtResourceString SOpReadOnlyFile{"opcopy.sopreadonlyfile",
                                                   "%s is read-only.  Are you sure you want to overwrite it?"};
inline constexpr TVtResourceString SOpBaseFolderMissing{"opcopy.sopbasefoldermissing", "Base folder does not exist."};
inline constexpr TVtResourceString SOpCopyCaption{"opcopy.sopcopycaption", "Copy to Side"};
inline constexpr TVtResourceString SOpCopyAction{"opcopy.sopcopyaction", "Copy selected files, folders."};
inline constexpr TVtResourceString SOpCopyToOutputCaption{"opcopy.sopcopytooutputcaption", "Copy to Output"};
inline constexpr TVtResourceString SOpCopyToOutputAction{"opcopy.sopcopytooutputaction",
                                                         "Copy selected files and folders to the output folder."};
inline constexpr TVtResourceString SOpChangedSinceCompared{"opcopy.sopchangedsincecompared",
                                                           "%s changed since it was compared."};

// Runs right before a local target is replaced or deleted: fails with
// "changed since it was compared" unless the target still has the type,
// size, time and inode of its listing (a link: is still a link; a folder:
// type, inode and, unless ACheckFolderTime is false because the operation
// empties it first, time); then, given a backup path, keeps the target's
// bytes there: a hard link made beside it as a sibling temporary and renamed
// into place (a copy where links fail), so the target itself never leaves
// its name. The job that replaces or deletes depends strongly on it. With
// ACopyBackup the backup is a copy, for a writer that rewrites the target in
// place (a link would then change with it).
class TOpReplaceGuardJob : public TThreadJob {
public:
  TOpReplaceGuardJob(TJobContext* AContext, IVfsEntry* ATarget, std::string ABackupPath,
                     bool ACheckFolderTime = true, bool ACopyBackup = false);

protected:
  void Execute() override;

private:
  void MakeBackup();

  std::string FPath, FName;
  bool FIsLink, FIsFile, FIsDir, FCheckFolderTime;
  std::int64_t FSize, FInode;
  TDateTime FTime;
  std::string FBackupPath;
  bool FCopyBackup;
};

enum TOpCopyDirection : std::uint8_t { ocUnknown, ocLeftToRight, ocRightToLeft };

class TOpCopyBase : public TOpBase {
public:
  TOpCopyBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions);

  // Read-only targets under version control that are not checked out,
  // gathered by the questions and checked out before anything runs.
  const TVfsEntryList& CheckOutList() const { return FCheckOutList; }

protected:
  // The base's job creation, then the check-out of CheckOutList (with
  // prompting): refused, nothing runs.
  bool CreateJobs() override;
  using TOpBase::CreateJobs;
  // The three questions in turn (unaligned, newer target, read-only
  // target); false skips the item. A read-only target kept under version
  // control but not checked out joins CheckOutList.
  bool ConfirmOverwrite(IVfsEntry* Source, IVfsEntry* Target, bool Unaligned);
  TVfsCopyToOptions GetCopyOptions() const;
  // GetCopyOptions, with ctoDetectFileLocks when the source's name or the
  // target's matches the locked-file masks ("*.pst").
  TVfsCopyToOptions GetFileCopyOptions(const std::string& SourceName, const std::string& TargetName);
  // Before WriteJob replaces Target: a job that checks Target is still what
  // was listed and, with backups on, keeps its bytes under the backup name;
  // WriteJob depends strongly on it. Without Backup only the check is made;
  // CopyBackup as for TOpReplaceGuardJob.
  void CreateBackupJob(TJob* WriteJob, IVfsEntry* Target, bool Backup = true, bool CopyBackup = false);

private:
  TVfsForceDirsJob* FBackupDirsJob = nullptr;
  std::string FBackupFolder;
  TVtFileMaskSet FLockedFileMasks{"*.pst"};
  TVfsEntryList FCheckOutList;
  bool FUnalignedYesToAll = false, FUnalignedNoToAll = false;
  bool FNewerYesToAll = false, FNewerNoToAll = false;
  bool FReadOnlyYesToAll = false, FReadOnlyNoToAll = false;
};

class TOpCopyToSide : public TOpCopyBase {
public:
  using TOpCopyBase::TOpCopyBase;
  TDirSides SidesWritten() const { return FSidesWritten; }

protected:
  void CreateCopyJob(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered);
  // The row's folder on TargetSide: the existing one (Folder), or the
  // placeholder of the folder a make-folder job will create. False when the
  // operation was cancelled.
  bool CreateDesFolder(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, TVfsMakeDirJob*& MakeDirJob,
                       IVfsEntryRef& Folder, std::shared_ptr<TVfsEntryPlaceholder>& Placeholder);
  // In a flattened tree: the entry of Node's source name in the base folder
  // on TargetSide, after a freshen of that folder; nullptr when none.
  IVfsEntryRef GetFreshFlattenEntry(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide);
  std::int32_t GetProgressImageIndex() const override;

private:
  struct TCreatedFolder {
    PVtNode Node;
    TDirSide Side;
    std::shared_ptr<TVfsEntryPlaceholder> Placeholder;
    TVfsMakeDirJob* Job;
  };
  std::vector<TCreatedFolder> FCreatedFolders;
  TDirSides FSidesWritten;
};

// Copies left to right when the permitted sides hold the left, else right to
// left.
class TOpCopy : public TOpCopyToSide {
public:
  TOpCopy(TComponent* AOwner, TDirSession& ASession);
  TDirSide SourceSide() const { return FSourceSide; }
  TDirSide TargetSide() const { return FTargetSide; }

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;

private:
  TDirSide FSourceSide = dsLeft, FTargetSide = dsRight;
};

// Copies FileNode from the side of FileSide to the other of left and right,
// without questions; the tree's selection is not used.
class TOpCopyFileToSide : public TOpCopyToSide {
public:
  TOpCopyFileToSide(TComponent* AOwner, TDirSession& ASession, PVtNode ANode, TFileSide AFileSide);
  void Acquire() override {}

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode /*Node*/, TDirSides /*Sides*/, bool /*IncludeFiltered*/) override {}

private:
  PVtNode FFileNode;
  TDirSide FSourceSide;
};

// Copies each row's first selected side of left, right and center to the
// output; a row whose copy succeeded is marked merged.
class TOpCopyToOutput : public TOpCopyToSide {
public:
  TOpCopyToOutput(TComponent* AOwner, TDirSession& ASession);
  ~TOpCopyToOutput() override;

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  TOpCopyToOutput(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions);
  void JobCreated(PVtNode Node, TJob* Job) override;
  void SelectionAcquired() override;

  // Watches for freed rows, which leave the job maps.
  void WatchNodes();

private:
  void NodeFreed(void* Sender, PVtNode Node);
  void JobCompleted(void* Sender, TJob* Job);
  bool FWatching = false;
  std::unordered_map<TJob*, PVtNode> FJobNodes;
  std::unordered_map<PVtNode, TJob*> FNodeJobs;
};

// Copies FileNode from the side of FileSide to the output, without
// questions; the row is marked merged when it succeeded.
class TOpCopyFileToOutput : public TOpCopyToOutput {
public:
  TOpCopyFileToOutput(TComponent* AOwner, TDirSession& ASession, PVtNode ANode, TFileSide AFileSide);
  void Acquire() override {}

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode /*Node*/, TDirSides /*Sides*/, bool /*IncludeFiltered*/) override {}

private:
  PVtNode FFileNode;
  TDirSide FSourceSide;
};

// ---------------------------------------------------------------------------
// Dialogs

// The copy dialog of TOpCopy. With a direction (a copy-to-left or
// copy-to-right command) its side is checked, "Don't show again" is offered
// for OpConfirmCopy, and the dialog is skipped while that preference is
// off; without one the only side with selected items is checked.
class TOpCopyDialogModel : public TOpBaseDialogModel {
public:
  TOpCopyDialogModel(TDirSession& ASession, TOpCopyDirection ADirection, TComponent* AOwner = nullptr);
  TOpCopyDirection Direction() const { return FDirection; }
  virtual std::string Caption() const { return VtLoadResString(SOpCopyCaption); }
  virtual std::string ActionText() const { return VtLoadResString(SOpCopyAction); }

protected:
  TOpCopyDialogModel(std::unique_ptr<TOpBase> AOp, TOpCopyDirection ADirection);
  // The side of the direction, or without one the only one of left and
  // right with selected items.
  void CheckInitialSides();
  void InitControls() override;
  bool GetIsConfirmationNeeded() override;

private:
  TOpCopyDirection FDirection;
};

// The copy-to-output dialog of TOpCopyToOutput: left, center and right
// sides; any checked side will do.
class TOpCopyToOutputDialogModel : public TOpCopyDialogModel {
public:
  explicit TOpCopyToOutputDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);
  std::string Caption() const override { return VtLoadResString(SOpCopyToOutputCaption); }
  std::string ActionText() const override { return VtLoadResString(SOpCopyToOutputAction); }

protected:
  void EnableControls() override;
  void InitControls() override;
  void SelectionChanged() override;
  bool GetIsConfirmationNeeded() override;

private:
  bool FSelectionSeen = false;
};
