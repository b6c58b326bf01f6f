// The filtered snapshot: a one-sided Folder Compare session lists the tree
// under the given filters, its rows are written.
#include "DirSnapshot.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvSessionManager.h"
#include "VfsJobs.h"
#include "VfsMain.h"
#include "VfsManagerFiles.h"
#include "VfsSnapshotFormat.h"
#include "VtFormat.h"
#include "VtUtf8.h"

#include <memory>

namespace {

// The comparison session of one snapshot: its work runs on the caller's
// context, which it gives back (cancelled and waited for when the save
// failed halfway) before the session goes.
class TDirSnapshotSession {
public:
  explicit TDirSnapshotSession(TJobContext* AContext) : FContext(AContext)
  {
    FSession = std::make_unique<TDirCompareSession>();
    FSession->SetViewOwner(AContext->Owner());
    if (SessionManagerAssigned()) FSession->New(nullptr);
  }
  ~TDirSnapshotSession()
  {
    if (!FContext->IsCompleted()) {
      FContext->Cancel();
      FContext->WaitFor();
    }
    FSession->SetStaticContext(nullptr);
  }
  TDirSnapshotSession(const TDirSnapshotSession&) = delete;
  TDirSnapshotSession& operator=(const TDirSnapshotSession&) = delete;

  TDirSession& Session() const { return *FSession; }
  TDirTree& Tree() const { return FSession->Tree(); }

private:
  TJobContext* FContext;
  std::unique_ptr<TDirSession> FSession;
};

class TDirSnapshotWriter {
public:
  TDirSnapshotWriter(TDirTree& ATree, TDvssWriteOpts AOptions) : FTree(ATree), FOptions(AOptions) {}

  // Depth first; every row kept by the filters is handed to Visit (the root
  // too), folders before their children.
  template <typename F>
  void Walk(PVtNode Node, F&& Visit) const
  {
    if (Node != FTree.Root() && !Kept(Node)) return;
    Visit(Node);
    for (int i = 0; i < TDirTree::ChildCount(Node); ++i) Walk(TDirTree::Child(Node, i), Visit);
  }

  // Missing CRC-32 values and versions of the kept files, as asked.
  // False when cancelled.
  bool ReadContent(TJobContext* AContext) const
  {
    return DvssReadContent(AContext, FOptions, [this](const std::function<void(IVfsEntry*)>& AFile) {
      Walk(FTree.Root(), [&](PVtNode Node) {
        if (FTree.GetIsFile(Node)) AFile(FTree.GetEntry(Node, dsLeft));
      });
    });
  }

  void Write(IDvssWriter& AWriter, PVtNode Node, int Depth) const
  {
    const bool root = Node == FTree.Root();
    if (!root && !Kept(Node)) return;
    IVfsEntry* entry = FTree.GetEntry(Node, dsLeft);
    if (!FTree.GetIsFolder(Node)) {
      AWriter.WriteFile(entry);
      return;
    }
    // A tree deeper than the reader takes would make a file nobody reads.
    if (Depth > DvssMaxDepth)
      throw EResourceError(Format(VtLoadResString(SSnapshotTooDeep), {VtUtf8Escaped(entry->LogSpec()), DvssMaxDepth}));
    if (!root) AWriter.WriteDirHeader(entry, FTree.GetOpenError(Node, dsLeft));
    for (int i = 0; i < TDirTree::ChildCount(Node); ++i) Write(AWriter, TDirTree::Child(Node, i), Depth + 1);
    AWriter.WriteDirTail(entry);
  }

private:
  // A row below the root that has its left entry, is not excluded and, as a
  // folder, holds a compared item or is kept empty.
  bool Kept(PVtNode Node) const
  {
    if (!FTree.GetEntry(Node, dsLeft) || FTree.GetFileFiltered(Node, dsLeft)) return false;
    if (FTree.GetIsFolder(Node) && !FOptions.Contains(bwoIncludeEmptyFolders) && FTree.GetStatusSet(Node).Empty())
      return false;
    return true;
  }

  TDirTree& FTree;
  TDvssWriteOpts FOptions;
};

}  // namespace

void WriteSnapshot(TJobContext* AContext, const std::string& ASource, const std::string& ATarget,
                   TDvssWriteOpts AOptions, const TDirFilters& AFilters)
{
  TDvssWriteProgress progress(AContext);
  const TDirSnapshotSession snapshot(AContext);
  TDirSession& session = snapshot.Session();
  session.SetSpecs(dsLeft, ASource);
  session.GetFilters()->Assign(AFilters);
  TDirRules& rules = session.GetRules();
  rules.SetArchiveHandling(AOptions.Contains(bwoIncludeArchiveContents) ? ahFolderExcludingSnapshots : ahFileAlways);
  rules.SetBools(TDirRules::ipFollowSymLinks, AOptions.Contains(bwoIncludeSymlinkTargets));
  rules.SetBools(TDirRules::ipAutoBuild, true);
  rules.SetBools(TDirRules::ipAutoBuildTopOrphans, true);
  session.GetState().SetDirHandling(AOptions.Contains(bwoIncludeEmptyFolders) ? dirCompareStructure
                                                                             : dirCompareFilesOnly);
  session.SetStaticContext(AContext);
  session.ProcessChanges();
  AContext->Run();
  session.WaitForBad();
  if (DvssWriteCancelled(AContext)) return;

  TDirTree& tree = snapshot.Tree();
  IVfsEntry* root = tree.GetEntry(tree.Root(), dsLeft);
  if (!root || !tree.GetFlag(tree.Root(), dirFlagBuilt)) {
    // The load's context has completed: a running job takes the error to it.
    const TDvssWritePlaceholder placeholder(AContext);
    AContext->Run();
    AContext->CaptureError(VtLoadResString(SFolderDoesNotExist));
    return;
  }
  const TDirSnapshotWriter writer(tree, AOptions);
  if (AOptions.Contains(bwoIncludeCRCs) || AOptions.Contains(bwoIncludeExeVersions)) {
    progress.SetPhase(1);
    if (!writer.ReadContent(AContext)) return;
  }
  progress.SetPhase(2);
  {
    const TDvssWritePlaceholder placeholder(AContext);
    DvssSaveSnapshot(AContext, ATarget, root, [&](IDvssWriter& AWriter) { writer.Write(AWriter, tree.Root(), 0); });
  }
  AContext->Run();
  AContext->WaitFor();
}
