// Saving a folder tree (local, inside an archive or remote) as a snapshot
// file, directly through its VFS entries.
//
// WriteSnapshot runs on the calling (main) thread: it starts jobs in the
// context and waits for them. Phase 0 lists the tree folder level by folder
// level, all folders of a level at once; phase 1 computes missing CRC-32
// values or executable versions when asked; phase 2 writes the file through
// the manager's write stream (a new file where it goes, else a temporary
// file renamed over the old one once complete). A cancel before phase 2
// writes nothing; a failed save removes what it wrote. Folders that could
// not be listed are recorded as such and do not fail the save.
//
// A tree nested deeper than the snapshot reader accepts (DvssMaxDepth) and
// a name or link path the format cannot hold fail the save with an error.
#pragma once

#include "DvJobs.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class IDvssWriter;
class IVfsEntry;

inline constexpr TVtResourceString SBuilding{"vfssnapshotwrite.sbuilding", "Scanning folders:"};
inline constexpr TVtResourceString SReadingContent{"vfssnapshotwrite.sreadingcontent", "Reading content:"};
inline constexpr TVtResourceString SSaving{"vfssnapshotwrite.ssaving", "Saving snapshot"};
inline constexpr TVtResourceString SFolderDoesNotExist{"vfssnapshotwrite.sfolderdoesnotexist", "Folder does not exist"};
inline constexpr TVtResourceString SSnapshotTooDeep{"vfssnapshotwrite.ssnapshottoodeep",
                                                    "%s lies more than %d folders deep to be saved in a snapshot"};

enum TDvssWriteOpt : std::uint8_t {
  bwoIncludeArchiveContents,  // archives appear as folders with their contents
  bwoIncludeCRCs,             // compute missing CRC-32 values and store them
  bwoIncludeEmptyFolders,
  bwoIncludeExeVersions,      // read missing executable versions and store them
  bwoIncludeSymlinkTargets    // follow links: record each link's target
};
using TDvssWriteOpts = TVtSet<TDvssWriteOpt>;

// Saves the tree below the folder spec ASource as the snapshot file ATarget
// (a full file name). "Folder does not exist" is recorded on the context
// when ASource names no folder; errors of the save raise.
void WriteSnapshot(TJobContext* AContext, const std::string& ASource, const std::string& ATarget,
                   TDvssWriteOpts AOptions);

// A file name for a snapshot of ASource: ATarget itself when it names a file
// (".dvss" added when it has no extension); else, in the folder ATarget (the
// current folder when empty), the source's last name cleaned of characters
// file systems refuse, "_" and today's date "yyyy-mm-dd", and ".dvss", with
// "_0", "_1", ... before the extension when that name is taken.
std::string GenerateSnapshotName(const std::string& ASource, const std::string& ATarget);

// ---------------------------------------------------------------------------
// The pieces every way of walking a tree into a snapshot shares (the folder
// model's filtered variant walks its own tree with them).

// Cancelled, or being cancelled.
bool DvssWriteCancelled(TJobContext* AContext);

// Puts the phase in front of the context's progress texts while it lives:
// 0 "Scanning folders:", 1 "Reading content:" (the only phase that passes
// the job count on), 2 "Saving snapshot". Nothing without a progress handler.
class TDvssWriteProgress {
public:
  explicit TDvssWriteProgress(TJobContext* AContext);
  ~TDvssWriteProgress();
  TDvssWriteProgress(const TDvssWriteProgress&) = delete;
  TDvssWriteProgress& operator=(const TDvssWriteProgress&) = delete;

  void SetPhase(std::uint8_t APhase) { FPhase = APhase; }

private:
  void Update(void* ASender, std::int64_t ACompleted, std::int64_t ATotal, std::int32_t ACompletedJobs,
              std::int32_t ATotalJobs, bool ARunning, const std::string& ADescription);

  TJobContext* FContext;
  TJobProgressUpdateEvent FPrevious;
  std::atomic<std::uint8_t> FPhase{0};
};

// A job that keeps the context running while it lives, so errors recorded
// between the phases reach it; completed however the save ends.
class TDvssWritePlaceholder {
public:
  explicit TDvssWritePlaceholder(TJobContext* AContext);
  ~TDvssWritePlaceholder();
  TDvssWritePlaceholder(const TDvssWritePlaceholder&) = delete;
  TDvssWritePlaceholder& operator=(const TDvssWritePlaceholder&) = delete;

private:
  TJob* FJob;
};

// Phase 1 over the files AForEachFile hands to its callback: the CRC-32
// values and executable versions AOptions ask for and the entries lack, read
// by jobs on AContext, at most DvssContentJobsInFlight at a time (each holds
// its file open while it reads, so a tree of any size stays within the
// process's open-file limit). False when cancelled.
inline constexpr std::size_t DvssContentJobsInFlight = 256;
bool DvssReadContent(TJobContext* AContext, TDvssWriteOpts AOptions,
                     const std::function<void(const std::function<void(IVfsEntry*)>&)>& AForEachFile);

// The saving phase: the target's folder made when missing, a write stream
// opened on ATarget, AWrite called with a writer between BeginWrite(ARoot)
// and EndWrite; then the context's errors are cleared (folders that could
// not be listed do not fail a snapshot) and the file committed. A failure
// raises and leaves no file behind.
void DvssSaveSnapshot(TJobContext* AContext, const std::string& ATarget, IVfsEntry* ARoot,
                      const std::function<void(IDvssWriter&)>& AWrite);
