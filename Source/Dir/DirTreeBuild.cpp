// The folder tree's building and expansion: build jobs on demand, the
// base-folder load, expand-all walks and the interactive contexts of
// folder operations.
#include "DirTree.h"

#include "DirBuildJob.h"
#include "DirJobs.h"
#include "DirLoadJob.h"
#include "DirSession.h"

#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* DirTreeBuildListFailedText = "Cannot list %s: %s";

}  // namespace

TDirBuildFolderJob* TDirTree::BuildFolder(TJobContext* Context, PVtNode Node, TDirBuildOptions Options,
                                          TDirSides Sides)
{
  auto* job = Context->MakeJob<TDirBuildFolderJob>(FSession, Node, Options, Sides);
  job->Run();
  Context->Run();
  return job;
}

void TDirTree::Align()
{
  TJobContext* context = GetBkgndContext(dctxBuild);
  auto* job = context->MakeJob<TDirLoadBaseFoldersJob>(FSession);
  job->Run();
  context->Run();
}

TDirBuildFolderJob* TDirTree::GetBuildJob(PVtNode Node) const
{
  if (!FJobState) return nullptr;
  const auto it = FJobState->BuildJobs.find(Node);
  return it == FJobState->BuildJobs.end() ? nullptr : static_cast<TDirBuildFolderJob*>(it->second);
}

bool TDirTree::NodeCanExpand(PVtNode Node) const
{
  if (FExpandAll.Active && Node != FExpandAll.Start && !WalkAllowsExpand(Node)) return false;
  if (!TVtMapTree::NodeCanExpand(Node)) return false;
  if (GetFlag(Node, dirFlagBuilt)) return true;
  // Asking is what starts the build: the row expands when its job completes.
  const_cast<TDirTree*>(this)->StartExpandBuild(Node);
  return false;
}

bool TDirTree::WalkAllowsExpand(PVtNode Node) const
{
  if (!IsLeaf(Node) && GetFlag(Node, dirFlagArchive)) return false;
  if (!FExpandAll.FromLoad && !NodeCanShow(Node)) return false;
  if (IsCompletelyFileFiltered(Node) && !GetState().SuppressFilters() &&
      !(FExpandAll.Start && FExpandAll.Start != Root() && IsCompletelyFileFiltered(FExpandAll.Start)))
    return false;
  return true;
}

void TDirTree::StartExpandBuild(PVtNode Node)
{
  const TDirSides all{dsLeft, dsRight, dsCenter, dsOutput};
  if (!FExpandAll.Active) {
    BuildFolder(GetBkgndContext(dctxBuild), Node, {boExpand}, all);
    return;
  }
  TDirBuildOptions options{boExpand, boRecursive};
  if (FExpandAll.FromLoad) options.Include(boFromLoadBase);
  if (!FExpandAll.Context) FExpandAll.Context = GetBkgndContext(dctxBuild);
  auto* job = FExpandAll.Context->MakeJob<TDirBuildFolderJob>(FSession, Node, options, all);
  if (FExpandAll.HasPriority) job->SetPriority(FExpandAll.Priority);
  job->Run();
  FExpandAll.Context->Run();
}

void TDirTree::NodeCanExpandBuildCompleted(TDirBuildFolderJob* Job, PVtNode Node)
{
  const TDirBuildOptions options = Job->BuildOptions();
  if (options.Contains(boExpand) && !options.Contains(boFromLoadBase) && OnNodeCanExpand && !Visible(Node))
    OnNodeCanExpand(this, Node);
}

void TDirTree::ExpandAllEx(PVtNode Node, TJobContext* Context, const TJobPriority* Priority, bool FromLoad)
{
  PVtNode node = Node ? Node : Root();
  const TDirExpandAllState saved = FExpandAll;
  const auto restore = VtOnScopeExit([&] { FExpandAll = saved; });
  FExpandAll = {};
  FExpandAll.Active = true;
  FExpandAll.Context = Context;
  FExpandAll.FromLoad = FromLoad;
  FExpandAll.Start = node;
  FExpandAll.HasPriority = Priority != nullptr;
  if (IsLeaf(node)) return;
  Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { Updating(false); });
  ExpandAllWalk(node, Priority ? *Priority : TJobPriority{});
}

void TDirTree::ExpandAllWalk(PVtNode Node, const TJobPriority& Priority)
{
  FExpandAll.Priority = Priority;
  if (!Expanded(Node) && Expand(Node, VisibleIndex(Node))) NodeExpandedChanged(Node);
  // A row left unexpanded is an unbuilt folder: its build job goes on from
  // there when it completes.
  if (!Expanded(Node)) return;
  TJobPriority priority = JobPriorityDownLevel(Priority);
  FExpandAll.HasPriority = true;
  for (int i = 0; i < ChildCount(Node); ++i) {
    PVtNode child = Child(Node, i);
    if (!IsLeaf(child)) ExpandAllWalk(child, priority);
    JobPriorityInc(priority);
  }
}

void TDirTree::ExpandAllVisible(PVtNode Node) { ExpandAllEx(Node, nullptr, nullptr, false); }

void TDirTree::CollapseAll(PVtNode Node)
{
  TVtMapTree::CollapseAll(Node ? Node : Root());
  // Builds still running no longer expand rows.
  const TDirBuildOptions expanding{boExpand, boExpandDiffs};
  if (!FJobState) return;
  for (const auto& [row, job] : FJobState->BuildJobs) static_cast<TDirBuildFolderJob*>(job)->ExcludeBuildOptions(expanding);
  if (TJobContext* context = GetBkgndContextIfAny(dctxBuild))
    for (std::int32_t i = 0; i < context->JobCount(); ++i)
      if (auto* job = dynamic_cast<TDirBuildFolderJob*>(context->Jobs(i)); job && !job->IsCompleted())
        job->ExcludeBuildOptions(expanding);
}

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


void TDirTree::MarkListingFailed(PVtNode Node, TJob* Listing, IVfsEntry* Folder)
{
  JobState().Failed[Node] = RowEntries(Node);
  if (Folder) {
    std::string error = Listing->ErrorMessage();
    if (error.empty()) error = Listing->GetErrorString();
    Listing->Context()->Log(Format(DirTreeBuildListFailedText, {Folder->LogSpec(), error}), lmtWarning);
  }
  if (Node != Root()) NodeChanged(Node);
}

void TDirTree::BuildJobMade(TDirBuildFolderJob* Job) { FRowBuildJobs.emplace(Job->Node(), Job); }

void TDirTree::BuildJobDone(TDirBuildFolderJob* Job)
{
  const auto [first, last] = FRowBuildJobs.equal_range(Job->Node());
  for (auto it = first; it != last; ++it)
    if (it->second == Job) {
      FRowBuildJobs.erase(it);
      return;
    }
}

void TDirTree::BuildJobsRowFreed(PVtNode Node)
{
  std::vector<TDirBuildFolderJob*> jobs;
  const auto [first, last] = FRowBuildJobs.equal_range(Node);
  for (auto it = first; it != last; ++it) jobs.push_back(it->second);
  FRowBuildJobs.erase(Node);
  for (TDirBuildFolderJob* job : jobs) job->NodeFreed();
}
