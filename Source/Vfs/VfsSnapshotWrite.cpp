/*
 * Walks a folder tree through its entries and streams it into a snapshot file. WriteSnapshot
 * resolves the source, then uses TSnapWriteTree in a fixed order: Load fills the maps of children
 * and listed folders, ReadContent has jobs supply values still missing, and Write replays the maps
 * recursively into the writer. Jobs are queued on the context, started by Run and then waited for.
 * DvssSaveSnapshot holds the target stream and ends by either committing or cancelling it.
 * GenerateSnapshotName stands apart and just picks a file name.
 */
#include "VfsSnapshotWrite.h"

#include "VfsJobs.h"
#include "VfsMain.h"
#include "VfsManagerFiles.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VfsSnapshotFormat.h"
#include "VfsWriteJobs.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The listed tree: the children of every folder enumerated, in order.
class TSnapWriteTree {
public:
  TSnapWriteTree(TJobContext* AContext, IVfsEntry* ARoot, TDvssWriteOpts AOptions)
      : FContext(AContext), FRoot(ARoot), FOptions(AOptions)
  {
  }

  // Phase 0: every qualifying folder listed, a level at a time. False when
  // cancelled.
  bool Load()
  {
    // Each folder travels with its depth; the root counts as 0.
    std::vector<std::pair<IVfsEntryRef, int>> level{{FRoot, 0}};
    const bool follow = FOptions.Contains(bwoIncludeSymlinkTargets);
    while (!level.empty()) {
      std::vector<std::pair<IVfsEntryRef, TJob*>> jobs;
      for (const auto& [folder, depth] : level) {
        // With DvssMaxDepth 256, a folder at depth 256 is still listed and one at 257 raises,
        // before this level's jobs are run.
        if (depth > DvssMaxDepth)
          throw EResourceError(
              Format(VtLoadResString(SSnapshotTooDeep), {VtUtf8Escaped(folder->LogSpec()), DvssMaxDepth}));
        // Queued for the whole level before Run, so the folders of a level are listed together
        // rather than one after another.
        jobs.emplace_back(folder, folder->EnumChildren(FContext, follow));
      }
      FContext->Run();
      std::vector<std::pair<IVfsEntryRef, int>> next;
      std::size_t i = 0;
      for (const auto& [folder, job] : jobs) {
        // The jobs were added in the order of level, so i finds the same folder. It advances
        // before the checks below, which keeps the two in step when a failed folder is skipped.
        const int depth = level[i++].second;
        job->WaitFor();
        if (DvssWriteCancelled(FContext)) return false;
        // A failed listing leaves no mark in FListed, and Write later takes the missing mark as an
        // open error.
        if (job->Status() != jsSuccess) continue;
        std::vector<IVfsEntryRef>& children = FChildren[folder.get()];
        const IVfsEnumEntriesExRef items = VfsEnumJobResult(job);
        IVfsEntryRef child;
        while (items && items->Next(child)) {
          // Every child is kept for writing, but only a qualifying one goes into the next level.
          children.push_back(child);
          if (Qualifies(child.get())) next.emplace_back(child, depth + 1);
        }
        FListed[folder.get()] = true;
      }
      level = std::move(next);
    }
    return !DvssWriteCancelled(FContext);
  }

  // Phase 1: missing CRC-32 values and versions. False when cancelled.
  bool ReadContent()
  {
    return DvssReadContent(FContext, FOptions, [this](const std::function<void(IVfsEntry*)>& AFile) {
      // An archive that was listed is written as a folder, which stores no CRC-32, so it is left
      // out here.
      for (const auto& [folder, children] : FChildren)
        for (const IVfsEntryRef& child : children)
          if (child->IsFile() && !FListed.count(child.get())) AFile(child.get());
    });
  }

  // Writes AEntry and, depth-first, what Load found below it. An archive that could not be listed
  // falls through to WriteFile and appears as a plain file.
  void Write(IDvssWriter& AWriter, IVfsEntry* AEntry, bool AIsRoot)
  {
    const auto children = FChildren.find(AEntry);
    const bool listed = FListed.count(AEntry) != 0;
    if (AIsRoot || listed || (AEntry->IsDir() && FOptions.Contains(bwoIncludeEmptyFolders))) {
      // The root gets no header but still gets its tail, as the format asks.
      if (!AIsRoot) AWriter.WriteDirHeader(AEntry, !listed);
      if (children != FChildren.end())
        for (const IVfsEntryRef& child : children->second) Write(AWriter, child.get(), false);
      AWriter.WriteDirTail(AEntry);
    } else if (!AEntry->IsDir()) {
      AWriter.WriteFile(AEntry);
    }
  }

private:
  bool Qualifies(IVfsEntry* AChild)
  {
    // Tested before IsDir, so a link reported as recursive stays a child of its folder but is not
    // descended into; otherwise the walk could go round in circles.
    if (AChild->IsLinkRecursive(FRoot.get())) return false;
    if (AChild->IsDir()) return true;
    if (!FOptions.Contains(bwoIncludeArchiveContents) || !AChild->IsContainer()) return false;
    TVfsResource* resource = AChild->Resource();
    return resource && resource->IsFileContentAvailable();
  }

  TJobContext* FContext;
  IVfsEntryRef FRoot;
  TDvssWriteOpts FOptions;
  // The raw pointer keys stay valid because FRoot and the references in these vectors hold the
  // entries for as long as the tree lives.
  std::map<IVfsEntry*, std::vector<IVfsEntryRef>> FChildren;
  std::map<IVfsEntry*, bool> FListed;
};

// The job's result: raises its error.
void SnapWriteTakeResult(TJob* AJob)
{
  AJob->WaitFor();
  AJob->ResultBad();
}

}  // namespace

bool DvssWriteCancelled(TJobContext* AContext)
{
  return AContext->IsCancelling() || AContext->Status() == jcsCancelled;
}

TDvssWriteProgress::TDvssWriteProgress(TJobContext* AContext)
    : FContext(AContext), FPrevious(AContext->OnProgressUpdate)
{
  // Update calls FPrevious without a check, so it may be installed only when there was a handler
  // to pass on to.
  if (FPrevious) FContext->OnProgressUpdate = VtMethod<&TDvssWriteProgress::Update>(this);
}

TDvssWriteProgress::~TDvssWriteProgress()
{
  if (FPrevious) FContext->OnProgressUpdate = FPrevious;
}

void TDvssWriteProgress::Update(void* ASender, std::int64_t ACompleted, std::int64_t ATotal,
                                std::int32_t ACompletedJobs, std::int32_t ATotalJobs, bool ARunning,
                                const std::string& ADescription)
{
  // Read once, so the text and the job count below agree even if SetPhase runs meanwhile.
  const std::uint8_t phase = FPhase;
  std::string text;
  if (phase == 0) text = VtLoadResString(SBuilding) + " " + ADescription;
  else if (phase == 1) text = VtLoadResString(SReadingContent) + " " + ADescription;
  else text = VtLoadResString(SSaving);
  FPrevious(ASender, ACompleted, ATotal, ACompletedJobs, phase == 1 ? ATotalJobs : -1, ARunning, text);
}

TDvssWritePlaceholder::TDvssWritePlaceholder(TJobContext* AContext) : FJob(AContext->MakeJob<TSimpleJob>())
{
  FJob->SetInfoString("WriteSnapshot");
}

TDvssWritePlaceholder::~TDvssWritePlaceholder()
{
  if (!FJob->IsCompleted()) FJob->Completed();
}

bool DvssReadContent(TJobContext* AContext, TDvssWriteOpts AOptions,
                     const std::function<void(const std::function<void(IVfsEntry*)>&)>& AForEachFile)
{
  const bool crcs = AOptions.Contains(bwoIncludeCRCs);
  const bool versions = AOptions.Contains(bwoIncludeExeVersions);
  if (!crcs && !versions) return true;
  std::deque<TJob*> running;
  bool cancelled = false;
  // The walk cannot be stopped from inside, so after a cancel the remaining files just pass
  // through.
  AForEachFile([&](IVfsEntry* AEntry) {
    if (cancelled) return;
    std::uint32_t crc = 0;
    if (crcs && AEntry->GetCRC32(crc) == gaNotAvailable) running.push_back(AContext->MakeJob<TVfsGetCRC32Job>(AEntry));
    TVfsVersion version = NIL_VERSION;
    if (versions && AEntry->GetExeVersion(version) == gaNotAvailable)
      running.push_back(AContext->MakeJob<TVfsGetExeVersionJob>(AEntry));
    if (running.size() < DvssContentJobsInFlight) return;
    AContext->Run();
    // Waits for the oldest jobs until fewer than half the limit remain: at 256 running, 129 are
    // waited for and 127 stay. New jobs are then added in batches instead of one for each that
    // ends.
    while (running.size() >= DvssContentJobsInFlight / 2 && !cancelled) {
      running.front()->WaitFor();
      running.pop_front();
      cancelled = DvssWriteCancelled(AContext);
    }
  });
  // Starts the last batch, which may never have reached the limit.
  AContext->Run();
  for (TJob* job : running) {
    if (cancelled) break;
    job->WaitFor();
    cancelled = DvssWriteCancelled(AContext);
  }
  return !DvssWriteCancelled(AContext);
}

void DvssSaveSnapshot(TJobContext* AContext, const std::string& ATarget, IVfsEntry* ARoot,
                      const std::function<void(IDvssWriter&)>& AWrite)
{
  auto* force = static_cast<TVfsForceDirsJob*>(VfsManager()->ForceDirs(AContext, VtExtractFilePath(ATarget)));
  AContext->Run();
  SnapWriteTakeResult(force);
  const IVfsEntryExRef folder = force->Folder();
  if (!folder) throw EResourceError(VtLoadResString(SFolderDoesNotExist));
  TVfsGetWriteStreamJob* open = VfsManager()->GetWriteStream(AContext, folder.get(), VtExtractFileName(ATarget), {});
  AContext->Run();
  SnapWriteTakeResult(open);
  // From here the stream belongs to this function until it is moved into the cancel or the commit.
  std::unique_ptr<TVfsWriteStream> stream = open->TakeStream();
  if (!stream) throw EResourceError(open->ErrorMessage());
  try {
    // The writer lives inside the try block, so it is gone before the stream it writes to is
    // handed on.
    const std::unique_ptr<IDvssWriter> writer = CreateDvssBinaryWriter();
    writer->BeginWrite(*stream, ARoot);
    AWrite(*writer);
    writer->EndWrite();
  } catch (...) {
    TJob* cancel = VfsManager()->CancelStreamWrite(std::move(stream));
    // The removal is finished before the original exception goes on to the caller.
    AContext->Run();
    if (cancel) cancel->WaitFor();
    throw;
  }
  // Folders that could not be listed do not fail the snapshot.
  AContext->ClearErrorStatus();
  // Started after the clearing, so a failure of the commit itself is still raised below.
  TJob* commit = VfsManager()->FinishStreamWrite(std::move(stream));
  AContext->Run();
  SnapWriteTakeResult(commit);
}

void WriteSnapshot(TJobContext* AContext, const std::string& ASource, const std::string& ATarget,
                   TDvssWriteOpts AOptions)
{
  TDvssWriteProgress progress(AContext);
  // Declared after progress and so destroyed first: the job completes while the progress handler
  // is still in place.
  const TDvssWritePlaceholder placeholder(AContext);
  TVfsGetEntryJob* get = VfsManager()->GetEntry(AContext, ASource, "");
  AContext->Run();
  SnapWriteTakeResult(get);
  const IVfsEntryRef root = get->Entry();
  if (DvssWriteCancelled(AContext)) return;
  if (!root || !root->IsContainer()) {
    AContext->CaptureError(VtLoadResString(SFolderDoesNotExist));
    return;
  }
  TSnapWriteTree tree(AContext, root.get(), AOptions);
  // Leaving here or after ReadContent happens before DvssSaveSnapshot, so the target has not been
  // touched.
  if (!tree.Load()) return;
  progress.SetPhase(1);
  if (!tree.ReadContent()) return;
  progress.SetPhase(2);
  DvssSaveSnapshot(AContext, ATarget, root.get(),
                   [&](IDvssWriter& AWriter) { tree.Write(AWriter, root.get(), true); });
}

std::string GenerateSnapshotName(const std::string& ASource, const std::string& ATarget)
{
  const std::string target = VtExcludeTrailingPathDelimiter(ATarget);
  // A target that is no existing folder is taken as a file name: "/backup/photos" gives
  // "/backup/photos.dvss", while "/backup/photos.old" stays as it is.
  if (!ATarget.empty() && !VtDirExists(target)) {
    if (!VtExtractFileExt(VtExtractFileName(ATarget)).empty()) return ATarget;
    return ATarget + ".dvss";
  }
  const std::string source = VtExcludeTrailingPathDelimiter(ASource);
  std::string name = VtExtractFileName(source);
  // A source without a last component, such as a root, falls back to the whole spec, from which
  // the loop below drops the separators.
  if (name.empty()) name = source;
  std::string clean;
  for (const char c : name)
    if (std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos && c != '\0') clean += c;
  clean += "_" + FormatDateTime("yyyy-mm-dd", VtDate(), FormatSettingsEn());
  const std::string folder = VtIncludeTrailingPathDelimiter(ATarget.empty() ? VtGetCurrentDir() : target);
  const std::string base = folder + clean;
  if (!VtFileExists(base + ".dvss")) return base + ".dvss";
  for (int i = 0;; ++i) {
    const std::string candidate = Format("%s_%d.dvss", {base, i});
    if (!VtFileExists(candidate)) return candidate;
  }
}
