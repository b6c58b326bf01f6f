// The Folder Sync session's own synchronisation: TOpSyncBase's walk over
// every row (OpSync.h), each row doing the operation the session's tree
// holds for it (TDirSyncTree::GetSyncOp) instead of a preset's choice.
//
// Before anything is made the run refuses, with a message and nothing
// changed (the rows keep their operations to be reviewed), when the
// session's comparison did not complete (its job status is not jcsSuccess),
// and, with sync memory, when a base folder lists nothing while its memory
// side holds entries: an unmounted drive leaves an empty mount point, and
// every remembered item would read as deleted there and be deleted on the
// other side. TOpSyncBase's own refusals follow.
//
// With sync memory the run writes the memory: once the jobs are made (not
// when job making was cancelled) every file row that is the same on both
// sides; once the jobs have ended, after the file system's change notices
// reached the tree, every row whose job succeeded; then the memory is saved
// (the file replaced atomically). Rows whose jobs failed or were cancelled
// keep what the memory said of them.
#pragma once

#include "OpSync.h"

#include <cstdint>
#include <string>

class TDirSyncSession;
class TDirSyncTree;

inline constexpr TVtResourceString SOpSyncViewIncomplete{
    "opsyncview.sincomplete", "The comparison did not complete, so there is nothing to synchronize yet."};
inline constexpr TVtResourceString SOpSyncViewEmptyBase{
    "opsyncview.semptybase",
    "%s holds nothing, but the sync memory remembers items in it: synchronizing would delete all of them on the other "
    "side.  Nothing was changed."};
inline constexpr TVtResourceString SOpSyncViewSaveFailed{"opsyncview.ssavefailed",
                                                         "The sync memory was not saved: %s"};

class TOpSyncView : public TOpSyncBase {
public:
  // The operation of every row (selAll, ooAffectsFolderContents), with the
  // rules' empty-folder and trash settings and the preference's confirmation
  // mode.
  TOpSyncView(TComponent* AOwner, TDirSyncSession& ASession);
  ~TOpSyncView() override;

  TDirSyncSession& SyncSession() const { return FSyncSession; }
  TDirSyncTree& SyncTree() const;

  // The preset shown when the run started (-1: none) and whether the rules
  // matched none.
  int Preset = -1;
  bool Custom = false;

  TDirSyncOp GetSyncOp(PVtNode Node) const override;
  // The message of this operation's own refusals, or "" when it may run.
  std::string ViewRefusalText() const;

protected:
  bool CreateJobs() override;
  // The row's job reference is the job.
  void JobCreated(PVtNode Node, TJob* Job) override;
  void Completed() override;
  // The summary also becomes the session's, after the date and time.
  void LogSummary() override;
  // None when Custom, else the preset's image.
  std::int32_t GetProgressImageIndex() const override;

private:
  void NodeFreed(void* Sender, PVtNode Node);
  void WriteMemory();

  TDirSyncSession& FSyncSession;
  // The jobs were made: the memory is written when they end.
  bool FMemoryPending = false;
  // The rows collected for the memory; a freed one becomes nullptr.
  std::vector<std::pair<PVtNode, TJob*>> FDone;
  bool FWatching = false;
};
