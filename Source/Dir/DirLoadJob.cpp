#include "DirLoadJob.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirTree.h"

TDirLoadBaseFoldersJob::TDirLoadBaseFoldersJob(TJobContext* Context, TDirSession& Session)
    : TDirBuildFolderJob(Context, Session, nullptr, {boExpand}, {dsLeft, dsRight, dsCenter, dsOutput})
{
  FBaseEntries.resize(static_cast<std::size_t>(Session.GetBaseCount()));
  FArchivesAsFolders = Session.GetRules().ArchiveHandling() == ahFolderAlways;
  if (Session.Tree().GetFlattened()) FFlatEnum = std::make_unique<TDirMutableAlignEnumerator>();
}

TDirLoadBaseFoldersJob::~TDirLoadBaseFoldersJob() = default;

void TDirLoadBaseFoldersJob::Cancel() { TDirBuildFolderJob::Cancel(); }

void TDirLoadBaseFoldersJob::Init() { TDirBuildFolderJob::Init(); }

void TDirLoadBaseFoldersJob::DoDependencyComplete(TJob* ADependency)
{
  TDirBuildFolderJob::DoDependencyComplete(ADependency);
}

void TDirLoadBaseFoldersJob::Execute() { TDirBuildFolderJob::Execute(); }

void TDirLoadBaseFoldersJob::DoCompleted() { TDirBuildFolderJob::DoCompleted(); }

// ---------------------------------------------------------------------------
// Interactive contexts

TDirInteractiveContext::TDirInteractiveContext(TComponent* Owner, TDirTree& Tree)
    : TJobContext(Owner ? Owner : Tree.Session().ViewOwner()), FTree(Tree), FTreeAlive(Tree.AliveToken())
{
}

TDirInteractiveContext::~TDirInteractiveContext()
{
  if (const std::shared_ptr<bool> alive = FTreeAlive.lock(); alive && *alive) FTree.InteractiveContextFreed(this);
}
