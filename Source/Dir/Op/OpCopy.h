// The copy family of folder operations: TOpCopyBase holds what every
// operation that writes files shares (the overwrite questions, backups of
// replaced files, copy options from the folder rules, the check of a target
// against its listing right before it is replaced); TOpCopyToSide copies a
// row to another side and creates the missing destination folders, one
// make-folder job each, in the order they were planned; TOpCopy copies
// between left and right, TOpCopyToOutput to the output of a folder merge.
//
// A target is never renamed away: its backup is a hard link beside it (a
// copy where links fail), and the copy job writes the new file beside the
// target and renames it over (TVfsCopyToJob), so a kill leaves the old or
// the new content at the name and at most a sibling temporary.
#pragma once

#include "OpBase.h"
#include "VfsWriteJobs.h"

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
inline constexpr TVtResourceString SOpChangedSinceCompared{"opcopy.sopchangedsincecompared",
                                                           "%s changed since it was compared."};

enum TOpCopyDirection : std::uint8_t { ocUnknown, ocLeftToRight, ocRightToLeft };

class TOpCopyBase : public TOpBase {
public:
  TOpCopyBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions);

protected:
  // The three questions in turn (unaligned, newer target, read-only
  // target); false skips the item.
  bool ConfirmOverwrite(IVfsEntry* Source, IVfsEntry* Target, bool Unaligned);
  TVfsCopyToOptions GetCopyOptions() const;
  // Before WriteJob replaces Target: a job that checks Target is still what
  // was listed and, with backups on, keeps its bytes under the backup name;
  // WriteJob depends strongly on it.
  void CreateBackupJob(TJob* WriteJob, IVfsEntry* Target);

private:
  TVfsForceDirsJob* FBackupDirsJob = nullptr;
  std::string FBackupFolder;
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

// Copies each row's first selected side of left, right and center to the
// output; a row whose copy succeeded is marked merged.
class TOpCopyToOutput : public TOpCopyToSide {
public:
  TOpCopyToOutput(TComponent* AOwner, TDirSession& ASession);
  ~TOpCopyToOutput() override;

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  void JobCreated(PVtNode Node, TJob* Job) override;
  void SelectionAcquired() override;

private:
  void NodeFreed(void* Sender, PVtNode Node);
  void JobCompleted(void* Sender, TJob* Job);
  bool FWatching = false;
  std::unordered_map<TJob*, PVtNode> FJobNodes;
  std::unordered_map<PVtNode, TJob*> FNodeJobs;
};
