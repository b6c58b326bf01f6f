/*
 * Runs the session's synchronisation and keeps the sync memory in step with what it did.
 * CreateJobs asks ViewRefusalText first, then lets the base class make the jobs, which JobCreated
 * hangs on their rows. Completed moves these pairs of row and job into FDone, and WriteMemory
 * turns the successful ones into memory entries and saves them. FMemoryPending carries the
 * decision to write from CreateJobs to Completed.
 */
#include "OpSyncView.h"

#include "DirSyncSession.h"
#include "DirSyncTree.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "VfsManagerImpl.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"
#include "VtTime.h"

TOpSyncView::TOpSyncView(TComponent* AOwner, TDirSyncSession& ASession)
    : TOpSyncBase(AOwner, ASession, selAll, {ooAffectsFolderContents}), FSyncSession(ASession)
{
  SetConfirmationMode(PrefsManager ? GetDvPrefs().OpSyncConfirmMode() : cmPrompt);
  SetCreateEmptyFolders(ASession.GetRules().SyncEmptyFolders());
  SetUseRecycleBin(ASession.GetRules().UseRecycleBin());
  // The refusals of a mirror preset apply to rules that match one.
  if (const std::optional<TDirSyncPreset> preset = ASession.GetRules().MatchPreset()) {
    SetSyncPreset(*preset);
    Preset = *preset;
  } else {
    Custom = true;
  }
  SetNoRefresh(true);
}

TOpSyncView::~TOpSyncView()
{
  TDirSyncTree& tree = SyncTree();
  // The handler points at this object, so it must not stay registered with the tree once the
  // object is gone.
  if (FWatching) tree.OnNodeFreed.Remove(VtMethod<&TOpSyncView::NodeFreed>(this));
  // No row keeps a job of a run that is gone.
  for (PVtNode node = tree.Next(true, tree.Root()); node; node = tree.Next(true, node)) tree.SetSyncJob(node, nullptr);
}

TDirSyncTree& TOpSyncView::SyncTree() const { return FSyncSession.Tree(); }

TDirSyncOp TOpSyncView::GetSyncOp(PVtNode Node) const { return SyncTree().GetSyncOp(Node); }

std::int32_t TOpSyncView::GetProgressImageIndex() const
{
  // The range is tested before the cast: Preset starts at -1, which as an unsigned index would be
  // a huge number.
  if (Custom || Preset < 0 || Preset >= DirSyncPresetCount) return -1;
  return DirSyncPresetImages[static_cast<std::size_t>(Preset)];
}

// Compares, for each base and side, the children that exist there with those remembered there. A
// left base with no child on dsLeft and three on dsCenter refuses the run; a single listed child
// lets it pass. Only direct children count, and a side where the base has no entry is skipped.
std::string TOpSyncView::ViewRefusalText() const
{
  if (FSyncSession.GetJobStatus() != jcsSuccess) return VtLoadResString(SOpSyncViewIncomplete);
  const TDirSyncTree& tree = SyncTree();
  if (!FSyncSession.UseSyncMemory() || !tree.HasCenter() || !tree.HasOutput()) return {};
  std::vector<PVtNode> bases;
  // With several bases they are the root's children; with one, the root row is itself the base.
  if (FSyncSession.GetBaseCount() > 1)
    for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i) bases.push_back(TVtMapTree::Child(tree.Root(), i));
  else
    bases.push_back(tree.Root());
  for (PVtNode base : bases)
    for (const auto& [side, memory] : {std::pair{dsLeft, dsCenter}, std::pair{dsRight, dsOutput}}) {
      IVfsEntry* entry = tree.GetEntry(base, side);
      if (!entry) continue;
      bool listed = false, remembered = false;
      for (int i = 0; i < TVtMapTree::ChildCount(base); ++i) {
        PVtNode child = TVtMapTree::Child(base, i);
        listed = listed || tree.GetExists2(child, side);
        remembered = remembered || tree.GetExists2(child, memory);
      }
      if (!listed && remembered) return Format(VtLoadResString(SOpSyncViewEmptyBase), {entry->Spec()});
    }
  return {};
}

bool TOpSyncView::CreateJobs()
{
  if (const std::string refusal = ViewRefusalText(); !refusal.empty()) {
    DvMessageDlg(Owner(), refusal, dmtError, DvMsgDlgButton(dmbOK));
    SetCancelled(true);
    return false;
  }
  const bool made = TOpSyncBase::CreateJobs();
  if (GetCancelled() || !FSyncSession.UseSyncMemory()) return made;
  TDirSyncTree& tree = SyncTree();
  // The rows are gathered first, so the walk is over before UpdateSyncMemory starts working on the
  // tree.
  std::vector<PVtNode> same;
  for (PVtNode node = tree.Next(true, tree.Root()); node; node = tree.Next(true, node))
    if (TVtMapTree::IsLeaf(node) && tree.GetStatus(node) == dcsSame) same.push_back(node);
  for (PVtNode node : same) tree.UpdateSyncMemory(node);
  FMemoryPending = true;
  return made;
}

void TOpSyncView::JobCreated(PVtNode Node, TJob* Job)
{
  TOpSyncBase::JobCreated(Node, Job);
  SyncTree().SetSyncJob(Node, Job);
}

void TOpSyncView::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  // The row is blanked, not erased, so a loop running over FDone keeps valid iterators and the job
  // stays in its pair.
  for (auto& [node, job] : FDone)
    if (node == Node) node = nullptr;
}

void TOpSyncView::WriteMemory()
{
  TDirSyncTree& tree = SyncTree();
  // Listening starts before the wait below, because the notices it lets through can free rows that
  // FDone still points at.
  tree.OnNodeFreed.Add(VtMethod<&TOpSyncView::NodeFreed>(this));
  FWatching = true;
  const auto unwatch = VtOnScopeExit([&] {
    tree.OnNodeFreed.Remove(VtMethod<&TOpSyncView::NodeFreed>(this));
    FWatching = false;
    FDone.clear();
  });
  // The notices of what the jobs changed reach the rows first.
  if (TVfsManager* manager = VfsManager()) manager->WaitForPendingChangeNotifications();
  for (const auto& [node, job] : FDone)
    if (node && job->Status() == jsSuccess) tree.UpdateSyncMemory(node);
  // A failed save is reported and goes no further, so Completed still reaches the base class.
  try {
    tree.SaveSyncMemory();
  } catch (const Exception& E) {
    DvMessageDlg(Owner(), Format(VtLoadResString(SOpSyncViewSaveFailed), {E.Message()}), dmtError,
                 DvMsgDlgButton(dmbOK));
  }
}

void TOpSyncView::Completed()
{
  TDirSyncTree& tree = SyncTree();
  FDone.clear();
  for (PVtNode node = tree.Next(true, tree.Root()); node; node = tree.Next(true, node))
    if (TJob* job = tree.GetSyncJob(node)) {
      FDone.emplace_back(node, job);
      tree.SetSyncJob(node, nullptr);
    }
  if (FMemoryPending) {
    FMemoryPending = false;
    WriteMemory();
  }
  // WriteMemory clears the list itself, but a run without sync memory does not get there.
  FDone.clear();
  TOpSyncBase::Completed();
}

void TOpSyncView::LogSummary()
{
  TOpSyncBase::LogSummary();
  const std::string summary = GetSummary();
  // The session keeps it where sessions are kept (not in a bare script run).
  if (!summary.empty() && SessionManagerAssigned())
    FSyncSession.SetSummary(VtDateTimeToStr(VtNow()) + "  " + summary);
}
