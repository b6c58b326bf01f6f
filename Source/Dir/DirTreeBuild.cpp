// The folder tree's building and expansion: build jobs on demand, the
// base-folder load, expand-all walks and the interactive contexts of folder
// operations (TDirTreeWork), and the tree's expansion overrides that start
// them.
#include "DirTreeWork.h"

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

// Builds folder rows on demand: asking whether an unbuilt row can expand starts a build job and
// answers no, and the row expands when that job completes. An expand-all walk goes the same way,
// with its context, priority and start row kept in FExpandAll, where the build starter reads them.
// A job is also filed under its row, so that it can be told when the row goes away. Stopping an
// expansion takes the expand options from the jobs and leaves their building alone.
constexpr const char* DirTreeBuildListFailedText = "Cannot list %s: %s";

}  // namespace

TDirBuildFolderJob* TDirTreeWork::BuildFolder(TJobContext* Context, PVtNode Node, TDirBuildOptions Options,
                                              TDirSides Sides)
{
  auto* job = Context->MakeJob<TDirBuildFolderJob>(FSession, Node, Options, Sides);
  job->Run();
  Context->Run();
  return job;
}

void TDirTreeWork::Align()
{
  TJobContext* context = GetBkgndContext(dctxBuild);
  auto* job = context->MakeJob<TDirLoadBaseFoldersJob>(FSession);
  job->Run();
  context->Run();
}

TDirBuildFolderJob* TDirTreeWork::GetBuildJob(PVtNode Node) const
{
  if (!FJobState) return nullptr;
  const auto it = FJobState->BuildJobs.find(Node);
  return it == FJobState->BuildJobs.end() ? nullptr : static_cast<TDirBuildFolderJob*>(it->second);
}

bool TDirTree::NodeCanExpand(PVtNode Node) const { return FWork->NodeCanExpand(Node); }

bool TDirTreeWork::NodeCanExpand(PVtNode Node)
{
  // The start row is exempt from the walk's limits: an archive the walk begins on expands, while
  // an archive folder met further down does not.
  if (FExpandAll.Active && Node != FExpandAll.Start && !WalkAllowsExpand(Node)) return false;
  if (!FTree.TVtMapTree::NodeCanExpand(Node)) return false;
  if (FTree.GetFlag(Node, dirFlagBuilt)) return true;
  // Asking is what starts the build: the row expands when its job completes.
  StartExpandBuild(Node);
  return false;
}

bool TDirTreeWork::WalkAllowsExpand(PVtNode Node) const
{
  if (!FTree.IsLeaf(Node) && FTree.GetFlag(Node, dirFlagArchive)) return false;
  if (!FExpandAll.FromLoad && !FTree.NodeCanShow(Node)) return false;
  // A folder whose files are all filtered out stops the walk, unless filters are suppressed or the
  // walk began on such a folder below the root. Started on the root, the walk skips these folders.
  if (FTree.IsCompletelyFileFiltered(Node) && !FTree.GetState().SuppressFilters() &&
      !(FExpandAll.Start && FExpandAll.Start != FTree.Root() && FTree.IsCompletelyFileFiltered(FExpandAll.Start)))
    return false;
  return true;
}

void TDirTreeWork::StartExpandBuild(PVtNode Node)
{
  const TDirSides all{dsLeft, dsRight, dsCenter, dsOutput};
  if (!FExpandAll.Active) {
    BuildFolder(GetBkgndContext(dctxBuild), Node, {boExpand}, all);
    return;
  }
  TDirBuildOptions options{boExpand, boRecursive};
  if (FExpandAll.FromLoad) options.Include(boFromLoadBase);
  // A walk given no context takes the build context at its first unbuilt row and keeps it for the
  // later ones.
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

void TDirTreeWork::ExpandAllEx(PVtNode Node, TJobContext* Context, const TJobPriority* Priority, bool FromLoad)
{
  PVtNode node = Node ? Node : FTree.Root();
  // The whole state is saved and put back on exit, early return included, so a walk begun inside
  // another leaves the outer one's start row and priority intact.
  const TDirExpandAllState saved = FExpandAll;
  const auto restore = VtOnScopeExit([&] { FExpandAll = saved; });
  FExpandAll = {};
  FExpandAll.Active = true;
  FExpandAll.Context = Context;
  FExpandAll.FromLoad = FromLoad;
  FExpandAll.Start = node;
  FExpandAll.HasPriority = Priority != nullptr;
  if (FTree.IsLeaf(node)) return;
  FTree.Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { FTree.Updating(false); });
  ExpandAllWalk(node, Priority ? *Priority : TJobPriority{});
}

void TDirTreeWork::ExpandAllWalk(PVtNode Node, const TJobPriority& Priority)
{
  // Must be set before Expand: a build job started for the row takes its priority from here.
  FExpandAll.Priority = Priority;
  if (!FTree.Expanded(Node) && FTree.Expand(Node, FTree.VisibleIndex(Node))) FTree.NodeExpandedChanged(Node);
  // A row left unexpanded is an unbuilt folder: its build job goes on from
  // there when it completes.
  if (!FTree.Expanded(Node)) return;
  TJobPriority priority = JobPriorityDownLevel(Priority);
  // The start row's job gets a priority only if the caller gave one. Below it each row has one,
  // which steps on after each child, leaf or not, so siblings differ.
  FExpandAll.HasPriority = true;
  for (int i = 0; i < FTree.ChildCount(Node); ++i) {
    PVtNode child = FTree.Child(Node, i);
    if (!FTree.IsLeaf(child)) ExpandAllWalk(child, priority);
    JobPriorityInc(priority);
  }
}

void TDirTree::ExpandAllVisible(PVtNode Node) { FWork->ExpandAllEx(Node, nullptr, nullptr, false); }

void TDirTree::CollapseAll(PVtNode Node)
{
  TVtMapTree::CollapseAll(Node ? Node : Root());
  FWork->StopExpanding();
}

void TDirTreeWork::StopExpanding()
{
  const TDirBuildOptions expanding{boExpand, boExpandDiffs};
  if (!FJobState) return;
  // The jobs keep running and still fill their rows. The second pass, over the build context, also
  // reaches unfinished jobs that the map does not hold.
  for (const auto& [row, job] : FJobState->BuildJobs) static_cast<TDirBuildFolderJob*>(job)->ExcludeBuildOptions(expanding);
  if (TJobContext* context = GetBkgndContextIfAny(dctxBuild))
    for (std::int32_t i = 0; i < context->JobCount(); ++i)
      if (auto* job = dynamic_cast<TDirBuildFolderJob*>(context->Jobs(i)); job && !job->IsCompleted())
        job->ExcludeBuildOptions(expanding);
}

std::unique_ptr<TDirInteractiveContext> TDirTreeWork::CreateInteractiveContext(TComponent* Owner)
{
  auto context = std::make_unique<TDirInteractiveContext>(Owner, FTree);
  // The list does not own the context, the caller does. InteractiveContextFreed has to run before
  // the pointer dangles.
  FInteractiveContexts.push_back(context.get());
  return context;
}

void TDirTreeWork::InteractiveContextFreed(TDirInteractiveContext* Context)
{
  // Slots are emptied in place and trimmed from the end alone, so the others keep their index.
  // With A, B, C, freeing B leaves A, null, C; freeing C then leaves A.
  for (auto& slot : FInteractiveContexts)
    if (slot == Context) slot = nullptr;
  while (!FInteractiveContexts.empty() && !FInteractiveContexts.back()) FInteractiveContexts.pop_back();
}

bool TDirTreeWork::GetHasOpContexts() const
{
  for (TDirInteractiveContext* context : FInteractiveContexts)
    if (context) return true;
  return false;
}


void TDirTreeWork::MarkListingFailed(PVtNode Node, TJob* Listing, IVfsEntry* Folder)
{
  JobState().Failed[Node] = FTree.RowEntries(Node);
  if (Folder) {
    std::string error = Listing->ErrorMessage();
    if (error.empty()) error = Listing->GetErrorString();
    Listing->Context()->Log(Format(DirTreeBuildListFailedText, {Folder->LogSpec(), error}), lmtWarning);
  }
  if (Node != FTree.Root()) FTree.NodeChanged(Node);
}

void TDirTreeWork::BuildJobMade(TDirBuildFolderJob* Job) { FRowBuildJobs.emplace(Job->Node(), Job); }

void TDirTreeWork::BuildJobDone(TDirBuildFolderJob* Job)
{
  // A row can have several jobs at once, so the entry is matched by job and not erased by key.
  const auto [first, last] = FRowBuildJobs.equal_range(Job->Node());
  for (auto it = first; it != last; ++it)
    if (it->second == Job) {
      FRowBuildJobs.erase(it);
      return;
    }
}

void TDirTreeWork::BuildJobsRowFreed(PVtNode Node)
{
  // The jobs are copied and their entries erased before the calls, so a job that reports itself
  // done from NodeFreed finds nothing to erase and cannot upset this loop.
  std::vector<TDirBuildFolderJob*> jobs;
  const auto [first, last] = FRowBuildJobs.equal_range(Node);
  for (auto it = first; it != last; ++it) jobs.push_back(it->second);
  FRowBuildJobs.erase(Node);
  for (TDirBuildFolderJob* job : jobs) job->NodeFreed();
}
