// Loading the base folders: TDirLoadBaseFoldersJob resolves each side's base
// spec (several pairs in a multi-base session), fills the root row with the
// children of the base folders (or one row per base pair, or in a flattened
// tree every file of the base folders' trees) and starts the expansion or
// recursive build the rules ask for. TDirInteractiveContext is the job
// context of a folder operation, tied to its tree.
//
// Threads: as for the build job (DirBuildJob.h): Init, DoDependencyComplete
// and DoCompleted on the main thread; Execute sorts and aligns copies.
#pragma once

#include "DirAlign.h"
#include "DirBuildJob.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvSessions.h"

#include "VfsMain.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TComponent;
class TDirSession;

class TDirLoadBaseFoldersJob : public TDirBuildFolderJob {
public:
  // Builds the root with {boExpand} and all four sides.
  TDirLoadBaseFoldersJob(TJobContext* Context, TDirSession& Session);
  ~TDirLoadBaseFoldersJob() override;

  // Before completion the tree is marked to align again (dcNeedsAlign).
  void Cancel() override;

  // The resolved entries of each base pair (nullptr where not resolved).
  const std::vector<TDirEntryArray>& BaseEntries() const { return FBaseEntries; }
  bool ArchivesAsFolders() const { return FArchivesAsFolders; }
  // Subfolders of a flattened load that could not be listed.
  int FailedListingCount() const { return FFailedListings; }

  // A dependency's tag: the side in the low 16 bits, the pair above.
  static std::int64_t MakeTag(int Pair, TDirSide Side)
  {
    return (static_cast<std::int64_t>(Pair) << 16) | static_cast<std::int64_t>(Side);
  }

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void Execute() override;
  void DoCompleted() override;

private:
  // A listing of a flattened load ended: its files join the flat lists and
  // its subfolders are listed in turn.
  void ListedFlattened(TJob* Listing, TDirSide Side);

  std::vector<TDirEntryArray> FBaseEntries;
  bool FArchivesAsFolders = false;
  std::unique_ptr<TDirMutableAlignEnumerator> FFlatEnum;
  int FFailedListings = 0;
  // The folder each subfolder listing of a flattened load lists.
  std::unordered_map<TJob*, IVfsEntryRef> FListingFolders;
};

class TDirInteractiveContext : public TJobContext {
public:
  // Owner nullptr: the tree's session's owner view.
  TDirInteractiveContext(TComponent* Owner, TDirTree& Tree);
  // Tells the tree (InteractiveContextFreed) when it still exists.
  ~TDirInteractiveContext() override;

  TDirTree& Tree() const { return FTree; }

private:
  TDirTree& FTree;
  std::weak_ptr<bool> FTreeAlive;
};
