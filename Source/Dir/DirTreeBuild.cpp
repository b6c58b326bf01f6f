// The folder tree's building and expansion: build jobs on demand, the
// base-folder load, expand-all walks and the interactive contexts of
// folder operations.
#include "DirTree.h"

#include "DirBuildJob.h"
#include "DirJobs.h"
#include "DirLoadJob.h"
#include "DirSession.h"

#include <memory>
#include <vector>

TDirBuildFolderJob* TDirTree::BuildFolder(TJobContext* Context, PVtNode Node, TDirBuildOptions Options,
                                          TDirSides Sides)
{
  auto* job = new TDirBuildFolderJob(Context, FSession, Node, Options, Sides);
  job->Run();
  return job;
}

void TDirTree::Align() {}

TDirBuildFolderJob* TDirTree::GetBuildJob(PVtNode Node) const
{
  if (!FJobState) return nullptr;
  const auto it = FJobState->BuildJobs.find(Node);
  return it == FJobState->BuildJobs.end() ? nullptr : static_cast<TDirBuildFolderJob*>(it->second);
}

bool TDirTree::NodeCanExpand(PVtNode Node) const { return TVtMapTree::NodeCanExpand(Node); }

void TDirTree::NodeCanExpandBuildCompleted(TDirBuildFolderJob* /*Job*/, PVtNode /*Node*/) {}

void TDirTree::ExpandAllEx(PVtNode /*Node*/, TJobContext* /*Context*/, const TJobPriority* /*Priority*/,
                           bool /*FromLoad*/)
{
}

void TDirTree::ExpandAllVisible(PVtNode Node) { ExpandAllEx(Node, nullptr, nullptr, false); }

void TDirTree::CollapseAll(PVtNode Node) { TVtMapTree::CollapseAll(Node); }

std::unique_ptr<TDirInteractiveContext> TDirTree::CreateInteractiveContext(TComponent* Owner)
{
  auto context = std::make_unique<TDirInteractiveContext>(Owner, *this);
  FInteractiveContexts.push_back(context.get());
  return context;
}

void TDirTree::InteractiveContextFreed(TDirInteractiveContext* Context)
{
  for (auto& slot : FInteractiveContexts)
    if (slot == Context) slot = nullptr;
  while (!FInteractiveContexts.empty() && !FInteractiveContexts.back()) FInteractiveContexts.pop_back();
}

bool TDirTree::GetHasOpContexts() const
{
  for (TDirInteractiveContext* context : FInteractiveContexts)
    if (context) return true;
  return false;
}

void TDirTree::ExpandAllWalk(PVtNode /*Node*/, int& /*Row*/, const TJobPriority& /*Priority*/) {}

bool TDirTree::WalkAllowsExpand(PVtNode /*Node*/) const { return true; }

void TDirTree::StartExpandBuild(PVtNode /*Node*/) {}
