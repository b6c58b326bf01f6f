/*
 * Turns the merge actions of the selected rows into jobs that write to one target side, and sums
 * up how they ended. TOpMerge walks folder rows down to file rows and queues a copy, a deletion or
 * an automatic merge for each action that needs one. A merge job later loads the row's versions
 * into a file session without a view and generates the output. Forced merges that keep conflicts
 * raise an atomic counter shared with the operation, which its summary reads. The dialog model
 * hands over the force choice before it starts the operation, because each merge job copies that
 * flag when constructed.
 */
#include "OpMerge.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtFormat.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <memory>
#include <string>
#include <utility>

// ---------------------------------------------------------------------------
// TOpAutoMergeJob

TOpAutoMergeJob::TOpAutoMergeJob(TJobContext* AContext, TDirSession& ASession, PVtNode ARow, bool AForce,
                                 std::shared_ptr<std::atomic<std::int32_t>> AConflictMerges)
    : TThreadJob(AContext), FSession(ASession), FForce(AForce), FConflictMerges(std::move(AConflictMerges))
{
  SetThreadGroup(AContext->GetThreadGroup("TOpAutoMergeJob"));
  const TDirTree& tree = ASession.Tree();
  FEntries[fsLeft] = TDvEntryRef(tree.GetEntry(ARow, dsLeft));
  FEntries[fsRight] = TDvEntryRef(tree.GetEntry(ARow, dsRight));
  FEntries[fsCenter] = TDvEntryRef(tree.GetEntry(ARow, dsCenter));
  FMergeSpec = ASession.GetMergeSpec(ARow);
  // The prefix names the file, so the errors thrown in Execute can stay short: "2 conflict(s)
  // detected" needs no spec of its own.
  SetErrorStringPrefix(Format(VtLoadResString(SOpMergeUnableTo), {FMergeSpec}));
  SetInfoString(VtExtractFileName(FMergeSpec));
}

// Reports each failure it finds by throwing EJobError; returning normally means the output was
// generated, with conflicts left in it only when forced.
void TOpAutoMergeJob::Execute()
{
  TFileSessionData data;
  data.Entries = FEntries;
  data.Merge = true;
  data.Specs[fsOutput] = FMergeSpec;
  FileDataNew(data, &FSession);
  // Merge is set as a request and read back as the answer: if FileDataNew has cleared it, the
  // chosen kind of session cannot merge, and the job ends before a session is created.
  if (!data.Merge) {
    // There may be no session class at all; the message then has an empty format name.
    const TFileFormatClassRec* format = data.SessionClass ? data.SessionClass->FormatClass() : nullptr;
    throw EJobError(Format(VtLoadResString(SOpMergeNotSupported), {format ? format->ClassTitle() : std::string()}));
  }
  const std::unique_ptr<TSession> session = CreateViewlessFileSession(data.SessionClass, &FSession, data.Specs);
  // The cast is unchecked, so the class FileDataNew picks has to be a kind of file session.
  auto* file = static_cast<TFileSession*>(session.get());
  // Sides the session does not support are skipped. A supported side without an entry is still
  // set, to null.
  for (const TFileSide side : {fsLeft, fsRight, fsCenter})
    if (file->Supports(side)) file->SetEntry(side, FEntries[side].get());
  file->SetSpecs(fsOutput, FMergeSpec);
  std::string error;
  // A false result is a failure to generate. Conflicts are no such failure: they are judged by the
  // count read afterwards.
  if (!file->Generate(Context(), FForce ? genMergeOutputForce : genMergeOutput, error)) throw EJobError(error);
  const std::int32_t conflicts = file->GetConflictCount();
  if (conflicts < 1) {
    Context()->Log(Format(VtLoadResString(SOpMerged), {FMergeSpec}), lmtOpDetails);
    return;
  }
  // The throw is what makes an unforced merge with conflicts count as failed.
  if (!FForce) throw EJobError(Format(VtLoadResString(SOpMergeConflicts), {VtIntToFormattedStr(conflicts)}));
  Context()->Log(Format(VtLoadResString(SOpMergedWithConflicts), {FMergeSpec, VtIntToFormattedStr(conflicts)}),
                 lmtOpDetails);
  if (FConflictMerges) ++*FConflictMerges;
}

// ---------------------------------------------------------------------------
// TOpMerge

TOpMerge::TOpMerge(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyToOutput(AOwner, ASession, selCustom, {ooAffectsFolderContents}),
      FDeleteOp(std::make_unique<TOpMergeDelete>(AOwner, ASession))
{
  ProgressPrompt = VtLoadResString(SOpMergeProgress);
  SummaryFailed = VtLoadResString(SOpMergeFailed);
  SummarySucceeded = VtLoadResString(SOpMergeSucceeded);
  // The parent link puts the deletions into this operation's job context, so the job count
  // compared in CreateJobs includes them.
  FDeleteOp->SetParent(this);
}

// The child goes first, while its parent is still whole.
TOpMerge::~TOpMerge() { FDeleteOp.reset(); }

TDirSide TOpMerge::TargetSide() const { return MergeToDirSide[Session().MergeSide()]; }

// Sides is merely handed down: where a row is written depends on TargetSide alone. Folder rows
// make no job themselves, and CountSummary walks the rows by the same filter test.
void TOpMerge::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  TDirTree& tree = Tree();
  if (tree.GetIsFolder(Node)) {
    ForEachChildRow(Node, [&](PVtNode Child) {
      if (!tree.IsCompletelyDisplayFiltered(Child)) CreateJobs(Child, Sides, IncludeFiltered);
    });
    return;
  }
  const TDirSide target = TargetSide();
  // Shows whether the row made a job at all. If taking left finds the target is left, the count
  // stays at, say, 4, and the action is not recorded.
  const std::int32_t before = GetContext()->JobCount();
  const TDirMergeAction action = tree.GetMergeAction(Node);
  switch (action) {
    case dmaTakeLeft:
      // When the wanted version is already the target's own, there is nothing to copy.
      if (target != dsLeft) CreateCopyJob(Node, dsLeft, target, IncludeFiltered);
      break;
    case dmaTakeCenter:
      if (target != dsCenter) CreateCopyJob(Node, dsCenter, target, IncludeFiltered);
      break;
    case dmaTakeRight:
      if (target != dsRight) CreateCopyJob(Node, dsRight, target, IncludeFiltered);
      break;
    case dmaDelete:
      if (tree.GetEntry(Node, target)) FDeleteOp->CreateJobs(Node, TDirSides{target}, IncludeFiltered);
      break;
    case dmaManualMerge:
    case dmaAutoMerge: CreateMergeJob(Node); break;
    case dmaUnknown:
    case dmaNone: break;
  }
  if (GetContext()->JobCount() > before) FMergeActions.Include(action);
}

// Order matters here: the target folder is settled first, then the existing target is read again,
// and then the job is made, since its backup has to be attached to it.
void TOpMerge::CreateMergeJob(PVtNode Node)
{
  const TDirSide target = TargetSide();
  TVfsMakeDirJob* makeDir = nullptr;
  IVfsEntryRef folder;
  std::shared_ptr<TVfsEntryPlaceholder> placeholder;
  if (!CreateDesFolder(TVtMapTree::Parent(Node), dsLeft, target, makeDir, folder, placeholder) || GetCancelled())
    return;
  // The file the merge writes over: an input side's own file when the
  // target is left or right.
  // A target gone since it was listed is merged as a new file.
  IVfsEntryRef existing;
  if (Tree().GetEntry(Node, target)) {
    existing = GetFreshEntry(Node, target);
    // Reading the entry again can free the row. Node must not be touched after that, and the job's
    // constructor would read the tree through it.
    if (IsPreflightNodeFreed() || GetCancelled()) return;
  }
  auto* job = GetContext()->MakeJob<TOpAutoMergeJob>(Session(), Node, FForce, FConflictMerges);
  // makeDir is set when the target folder has still to be created; the merge must not write before
  // that.
  if (makeDir) job->AddDependency(makeDir, jdtStrong);
  job->SetCounted(true);
  JobCreated(Node, job);
  // The merge's output rewrites the target in place: its backup is a copy.
  CreateBackupJob(job, existing.get(), true, true);
}

// A special image needs one action alone for the whole operation. With target right, taking left
// alone gives 12, but taking left plus a deletion gives 18. Before a job has been made the result
// is -1.
std::int32_t TOpMerge::GetProgressImageIndex() const
{
  if (FMergeActions.Empty()) return -1;
  const TDirSide target = TargetSide();
  const auto only = [this](TDirMergeAction Action) { return FMergeActions == TVtSet<TDirMergeAction>{Action}; };
  if (target == dsLeft && only(dmaTakeRight)) return 11;
  if (target == dsLeft && only(dmaDelete)) return 16;
  if (target == dsRight && only(dmaTakeLeft)) return 12;
  if (target == dsRight && only(dmaDelete)) return 17;
  if (target == dsOutput && only(dmaTakeLeft)) return 13;
  if (target == dsOutput && only(dmaTakeRight)) return 15;
  return 18;
}

// A forced merge that kept conflicts succeeded, but is no clean merge: it is
// counted in a sentence of its own.
void TOpMerge::LogSummary()
{
  const std::int32_t conflicts = ConflictMergeCount();
  TJobContext* context = GetContext();
  const std::int32_t succeeded = context->SucceededCount();
  // Falling back when conflicts exceed successes keeps the subtraction below from going negative.
  if (conflicts <= 0 || conflicts > succeeded) {
    TOpCopyToOutput::LogSummary();
    return;
  }
  // The base text starts with the succeeded sentence.
  const std::string summary = GetSummary();
  const std::string head = Format(SummarySucceeded, {VtIntToFormattedStr(succeeded)});
  std::string text;
  // With 5 succeeded and 2 of them in conflict, the text begins "Successfully merged 3 items." and
  // then "2 merged with conflict markers." With 2 of 2 the first sentence is dropped.
  if (succeeded > conflicts) text = Format(SummarySucceeded, {VtIntToFormattedStr(succeeded - conflicts)}) + "  ";
  text += Format(VtLoadResString(SOpMergeWithConflicts), {VtIntToFormattedStr(conflicts)});
  // The base's own succeeded sentence, with the full count of 5, is cut off and the rest kept. A
  // summary that starts otherwise is appended whole.
  text += summary.compare(0, head.size(), head) == 0 ? summary.substr(head.size()) : "  " + summary;
  context->Log(text, lmtOpSummary);
}

// Adds to Counts by position: merge, left, center, right, delete. MergeSummary's Lines must keep
// the same order.
void TOpMerge::CountSummary(PVtNode Node, std::array<std::int32_t, 5>& Counts) const
{
  const TDirTree& tree = Tree();
  if (tree.GetIsFolder(Node)) {
    for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
      PVtNode child = TVtMapTree::Child(Node, i);
      if (!tree.IsCompletelyDisplayFiltered(child)) CountSummary(child, Counts);
    }
    return;
  }
  switch (tree.GetMergeAction(Node)) {
    case dmaManualMerge:
    case dmaAutoMerge: ++Counts[0]; break;
    case dmaTakeLeft: ++Counts[1]; break;
    case dmaTakeCenter: ++Counts[2]; break;
    case dmaTakeRight: ++Counts[3]; break;
    case dmaDelete:
      if (tree.GetEntry(Node, TargetSide())) ++Counts[4];
      break;
    case dmaUnknown:
    case dmaNone: break;
  }
}

std::string TOpMerge::MergeSummary() const
{
  std::array<std::int32_t, 5> counts{};
  for (int i = 0; i < SelectionListCount(); ++i) CountSummary(SelectionList(i).Node, counts);
  static constexpr std::array<TVtResourceString, 5> Lines{SOpMergeSummaryMerge, SOpMergeSummaryLeft,
                                                          SOpMergeSummaryCenter, SOpMergeSummaryRight,
                                                          SOpMergeSummaryDelete};
  std::string text;
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (counts[i] > 0) text += Format(VtLoadResString(Lines[i]), {VtIntToFormattedStr(counts[i])}) + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// TOpMergeState

constinit const TVtPersistentClassRec TOpMergeState::ClassRec = VtClassRec<TOpMergeState>("TOpMergeState", [] {
  return VtProps(VtBoolsProp("ForceOutput", ipForceOutput).Default(false));
});

namespace {

const TPrefsClassRegistration<TOpMergeState> OpMergeStateRegistration(GetStateClasses());

}  // namespace

// One boolean slot, the one ipForceOutput indexes; another boolean property needs a larger first
// length.
TOpMergeState::TOpMergeState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { SetArrayLengths(1, 0, 0, 0); }

// ---------------------------------------------------------------------------
// TOpMergeDialogModel

TOpMergeDialogModel::TOpMergeDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpBaseDialogModel(std::make_unique<TOpMerge>(AOwner, ASession))
{
  SetDontShowAgain(TDvPrefs::ipOpConfirmMerge, true);
  // Goes through ForceClick so that the box and the operation start out equal. Without a state
  // manager the box starts unticked.
  ForceClick(StateManager && GetInstance<TOpMergeState>(*StateManager).ForceOutput());
}

void TOpMergeDialogModel::ForceClick(bool Checked)
{
  FForceEdit.Checked = Checked;
  MergeOp().SetForce(Checked);
}

std::string TOpMergeDialogModel::SummaryText() const
{
  return BuildProgressText().empty() ? FSummary : BuildProgressText();
}

bool TOpMergeDialogModel::GetIsConfirmationNeeded() { return OpPrefBool(TDvPrefs::ipOpConfirmMerge, true); }

void TOpMergeDialogModel::RunOperation()
{
  // The choice is remembered only if the dialog was shown; a run without it leaves the stored
  // state alone.
  if (Shown() && StateManager) {
    TOpMergeState& state = GetInstance<TOpMergeState>(*StateManager);
    state.SetForceOutput(FForceEdit.Checked);
    state.Save();
  }
  MergeOp().SetForce(FForceEdit.Checked);
  TOpBaseDialogModel::RunOperation();
}

void TOpMergeDialogModel::SelectionChanged()
{
  TOpBaseDialogModel::SelectionChanged();
  // SummaryText returns this cached text without recounting, so it is as recent as the last
  // selection change.
  FSummary = MergeOp().MergeSummary();
}
