/*
 * Runs one file comparison or merge: it keeps a content for each supported side, turns property
 * changes into needs of those contents, and works the needs off as jobs. A changed input spec or
 * entry first stops the running jobs and then marks needs; ProcessChanges builds a job context
 * from them, and ProcessChangesCompleted takes over the status, raises the held events and settles
 * the exit code. Generate creates the same jobs in immediate mode, for use without a view.
 * Captions, loads and save-state changes that come up during an edit are kept pending until
 * CheckEvents. Results also go to the folder session, if there is one.
 */
#include "DvFileSession.h"

#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvRuntimeVars.h"
#include "DvSessionManager.h"
#include "VfsFileCache.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtSettingsFiler.h"
#include "VtTime.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// View state

constinit const TFileSessionStateClassRec TFileSessionState::ClassRec{
    VtClassRecInit<TFileSessionState>("TFileSessionState", [] {
      // The default filter written here has to stay equal to DisplayFilterDefault, since
      // DisplayFilterStored decides with that function whether the property is saved.
      return VtProps(VtProp<&TFileSessionState::DisplayFilter, &TFileSessionState::SetDisplayFilter>(
                         "DisplayFilter", FileShowConditionInfo)
                         .Default(TFileShowConditions{showNoMod, showSameMod, showLeftMod, showRightMod,
                                                      showDiffMod, showConflict})
                         .StoredIf<&TFileSessionState::DisplayFilterStored>(),
                     VtProp<&TFileSessionState::MergeFavorSide, &TFileSessionState::SetMergeFavorSide>(
                         "MergeFavorSide", MergeFavorSideInfo)
                         .Default(mfsNeither));
    }),
    true};

namespace {

// What a comparison's display filter may hold.
constexpr TFileShowConditions FileSessionCompareFilterMask{showNoMod, showLeftMod, showRightMod, showDiffMod};

}  // namespace

TFileSessionState::TFileSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) {}

// The class record is cast without a check, so each state class derived from this one needs a
// record of type TFileSessionStateClassRec.
bool TFileSessionState::IsCompare() const
{
  return static_cast<const TFileSessionStateClassRec*>(ClassType())->IsCompare;
}

TFileShowConditions TFileSessionState::DisplayFilterDefault()
{
  return {showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict};
}

// The setter strips showSameMod and showConflict on a comparison state, so a filter that went
// through it there never equals the default of six conditions and is stored, even with all four
// comparison conditions on.
bool TFileSessionState::DisplayFilterStored() const { return FDisplayFilter != DisplayFilterDefault(); }

void TFileSessionState::SetDisplayFilter(TFileShowConditions Value)
{
  // The mask is applied before the equality test, so for a comparison a value that differs only in
  // showSameMod or showConflict is no change and sends no notices. {showNoMod, showConflict}, for
  // example, becomes {showNoMod}.
  if (IsCompare()) Value = Value * FileSessionCompareFilterMask;
  if (FDisplayFilter == Value) return;
  // The two notices enclose the assignment: listeners still read the old value in the first and
  // find the new one in the second.
  PropChanging(ipDisplayFilter, true);
  FDisplayFilter = Value;
  PropChanging(ipDisplayFilter, false);
}

void TFileSessionState::SetMergeFavorSide(TMergeFavorSide Value)
{
  if (FMergeFavorSide == Value) return;
  PropChanging(ipMergeFavorSide, true);
  FMergeFavorSide = Value;
  PropChanging(ipMergeFavorSide, false);
}

void TFileSessionState::Swap()
{
  TInherited::Swap();
  // Both orphan conditions are taken out first and then put back crosswise from the unchanged
  // field. Left alone becomes right alone, and both stay both. One call of the setter then sends
  // at most one pair of notices.
  TFileShowConditions filter = FDisplayFilter - TFileShowConditions{showLeftMod, showRightMod};
  if (FDisplayFilter.Contains(showLeftMod)) filter.Include(showRightMod);
  if (FDisplayFilter.Contains(showRightMod)) filter.Include(showLeftMod);
  SetDisplayFilter(filter);
}

// ---------------------------------------------------------------------------
// Construction

constinit const TSessionClassRec TFileSession::ClassRec{VtClassRecInit<TFileSession>("TFileSession"), TSessionClassInfo()};

TFileSession::TFileSession(const TSessionClassRec& Class, TVtPersistent* AOwner)
    : TVtPersistentOf(Class, AOwner), FClass(&Class), FEditStack(std::make_unique<TVtEditStack>())
{
  FEditStack->OnCompleted = VtMethod<&TFileSession::EditStackCompleted>(this);
  FEditStack->OnEditingChanged = VtMethod<&TFileSession::EditStackEditingChanged>(this);
  FEditStack->OnGroupsDeleted = VtMethod<&TFileSession::EditStackGroupsDeleted>(this);
  FEditStack->OnRestore = VtMethod<&TFileSession::EditStackRestore>(this);
  // Unsupported sides keep a null content, which is why the side accessors below test what GetCon
  // answers and fall back to an empty value or do nothing.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (Class.Supports(static_cast<TFileSide>(side)))
      FContents[side] = Class.ContentClass() ? Class.ContentClass()(*this) : std::make_unique<TFileContent>(*this);
  if (Class.Supports(fsOutput)) {
    // A session with an output side starts with a code other than 0, so ReportExitCode cannot
    // report success for a merge in which nothing has changed the code.
    FExitCode = 101;
    // A kind without an output content of its own keeps its output spec in
    // a plain content.
    FContents[fsOutput] =
        Class.OutContentClass() ? Class.OutContentClass()(*this) : std::make_unique<TFileContent>(*this);
  }
  // Until the first run a session counts as failed: GetEditAllowed answers false and
  // GetAllJobStatus answers jcsError. As the status is not jcsRunning, the first ProcessChanges is
  // free to start a run.
  FJobStatus = jcsError;
}

void TFileSession::EndJobsForDestruction()
{
  // Set before the jobs are cancelled, because ProcessChangesCompleted reads it and then only
  // records the status, without a retry or events. The handlers of the thread jobs are cleared
  // before the wait for the same reason: a job that ends during CancelAndWaitFor calls nothing.
  FDestroying = true;
  for (int i = 0; i < GetJobContextCount(); ++i)
    if (TJobContext* context = GetJobContexts(i))
      for (std::int32_t j = 0; j < context->JobCount(); ++j)
        if (auto* job = dynamic_cast<TThreadJob*>(context->Jobs(j))) job->OnRunCompleted = {};
  CancelAndWaitFor();
}

TFileSession::~TFileSession()
{
  // Jobs still running complete here, after the kind's destructor: their
  // completions must not reach the kind's methods or overrides. (A kind
  // whose running jobs use its own members ends them in its destructor.)
  EndJobsForDestruction();
  // Follows the end of the jobs, so that the exit code it reports includes what their completion
  // set. The job contexts are freed before the contents, and no job object is left when the data
  // of the sides goes.
  SetDir(nullptr);
  FChangesContext.reset();
  FRetiredContext.reset();
  FRetriedContext.reset();
  FSaveContext.reset();
  for (auto& content : FContents) content.reset();
}

void TFileSession::Close()
{
  SetDir(nullptr);
  TInherited::Close();
}

void TFileSession::Save(const std::string& Name)
{
  // Once saved, the session no longer belongs to a folder session: CompareInfoChanged and Merged
  // find no parent to tell. Leaving it also reports the exit code.
  SetDir(nullptr);
  TInherited::Save(Name);
}

// ---------------------------------------------------------------------------
// The folder session and the exit code

void TFileSession::SetDir(TDirBaseSession* Value)
{
  // Setting the present parent again changes no child list. For a new one the old parent drops the
  // session before the new one takes it in, so it is never in both lists.
  if (FDir != Value) {
    if (FDir) FDir->ChildRemove(this);
    FDir = Value;
    if (FDir) FDir->ChildAdd(this);
  }
  // Outside the test above on purpose of the callers: Close, Save and the destructor pass null
  // even when there is no parent, and the exit code is reported each time.
  if (!FDir) ReportExitCode();
}

void TFileSession::ReportExitCode()
{
  // A comparison that never had a result (its tab closed, or the program
  // ended, before its jobs ran) has none to give: 0 would tell the launcher
  // that all went well. Only a save gives 0, and only with an output side
  // or a save target.
  std::int32_t code = FExitCode;
  if (code == 0 && !FClass->Supports(fsOutput) && FSaveTargetSpec.empty()) code = FileExitCode(fcsUnknownMod);
  DvSetExitCode(ExitCodeReceiver(), code);
}

void TFileSession::DirDestroying()
{
  // Cleared directly and not through SetDir, which would call ChildRemove on a parent that is
  // being destroyed and would report the exit code.
  FDir = nullptr;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Supports(static_cast<TFileSide>(side))) PropChanged(ipSpecs + side);
  PropsChanged();
}

// ---------------------------------------------------------------------------
// Sides

const std::string& TFileSession::GetSpecs(TFileSide Side) const
{
  // The result is a reference, so an unsupported side needs a string that outlives the call.
  static const std::string empty;
  const TFileContent* content = GetCon(Side);
  return content ? content->Spec() : empty;
}

void TFileSession::SetSpecs(TFileSide Side, const std::string& Value)
{
  if (TFileContent* content = GetCon(Side)) content->SetSpec2(Value);
}

std::string TFileSession::GetTitles(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content ? content->Title() : std::string();
}

void TFileSession::SetTitles(TFileSide Side, const std::string& Value)
{
  if (TFileContent* content = GetCon(Side)) content->SetTitle(Value);
}

std::string TFileSession::GetVcsSpecs(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content ? content->VcsSpec() : std::string();
}

void TFileSession::SetVcsSpecs(TFileSide Side, const std::string& Value)
{
  if (TFileContent* content = GetCon(Side)) content->SetVcsSpec(Value);
}

IVfsEntry* TFileSession::GetEntry(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content ? content->Entry() : nullptr;
}

void TFileSession::SetEntry(TFileSide Side, IVfsEntry* Value)
{
  if (TFileContent* content = GetCon(Side)) content->SetEntry2(Value);
}

bool TFileSession::GetNoEdit(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content && content->NoEdit();
}

void TFileSession::SetNoEdit(TFileSide Side, bool Value)
{
  if (TFileContent* content = GetCon(Side)) content->SetNoEdit(Value);
}

TFileFormat* TFileSession::GetFormats(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content ? content->Format() : nullptr;
}

// With Vcs set, a side's VcsSpec stands in for its spec where it has one, and the other sides keep
// their spec. Unsupported sides stay empty.
TFileStringArray TFileSession::GetSpecArray(bool Vcs) const
{
  TFileStringArray result;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (const TFileContent* content = GetCon(static_cast<TFileSide>(side)))
      result[side] = Vcs && !content->VcsSpec().empty() ? content->VcsSpec() : content->Spec();
  return result;
}

void TFileSession::SetSpecArray(const TFileStringArray& Specs)
{
  // The output comes last. Setting an input can copy its spec to the output through PropChangingEx
  // when the merge goes into that side, and the output spec given here has to win over that copy.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Supports(static_cast<TFileSide>(side))) SetSpecs(static_cast<TFileSide>(side), Specs[side]);
}

std::string TFileSession::GetShortSpecs(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  if (!content) return {};
  // The first source that has something wins: the title, then the VcsSpec, then the spec itself,
  // where a registry spec is replaced by a fixed word.
  if (!content->Title().empty()) return content->Title();
  if (!content->VcsSpec().empty()) return ExtractShortSpec(content->VcsSpec());
  if (IsRegSpec(content->Spec())) return VtLoadResString(SFileSessionRegistry);
  return ExtractShortSpec(content->Spec());
}

std::string TFileSession::GetAutoShortNameEx() const
{
  if (Supports(fsOutput)) {
    // A session with an output is named after the file it writes; the inputs serve only while the
    // output has no name, the centre before left and right.
    for (TFileSide side : {fsOutput, fsCenter, fsLeft, fsRight}) {
      std::string name = GetShortSpecs(side);
      if (!name.empty()) return name;
    }
    return {};
  }
  const std::string left = GetShortSpecs(fsLeft), right = GetShortSpecs(fsRight);
  if (left.empty()) return right;
  // Two sides with the same short name show it once. Only names that differ, such as a.txt and
  // b.txt, are joined.
  if (right.empty() || right == left) return left;
  return Format(VtLoadResString(SFileSessionSpecsJoin), {left, right});
}

bool TFileSession::GetIsEmpty() const
{
  for (const auto& content : FContents)
    if (content && !content->Spec().empty()) return false;
  return true;
}

bool TFileSession::GetIsTemp() const
{
  const std::string temp = VtGetTempPath();
  for (int side = fsLeft; side <= fsCenter; ++side) {
    const TFileContent* content = GetCon(static_cast<TFileSide>(side));
    // Sides that are unset or held in memory have no place on disk to judge. Of the others, one
    // temporary input is enough for the answer to be true.
    if (!content || content->Spec().empty() || IsClipSpec(content->Spec())) continue;
    if (GetIsTempEx(temp, content->Entry(), content->Spec())) return true;
  }
  const TFileContent* output = GetCon(fsOutput);
  return output && !output->Spec().empty() && GetIsTempEx(temp, nullptr, output->Spec());
}

// Lists only the contexts that may still have work: 0 is the changes run and 1 the save, each null
// when there is none. The retired and retried contexts have completed and are left out.
TJobContext* TFileSession::GetJobContexts(int Index) const
{
  if (Index == 0) return FChangesContext.get();
  if (Index == 1) return FSaveContext.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Specs in the saved session

TFileStringArray TFileSession::ReadSpecs(TVtSettingsFiler& Filer)
{
  TFileStringArray result;
  // Find and Down enter the group and Up leaves it again, so the filer has to be returned to the
  // level it came in at. A side without a stored spec reads as empty.
  Filer.Find("Specs");
  Filer.Down();
  for (int side = fsLeft; side <= fsOutput; ++side) result[side] = Filer.ReadStr(std::string(FileSideSpecNames[side]), {});
  Filer.Up();
  return result;
}

void TFileSession::WriteSpecs(TVtSettingsFiler& Filer, const TFileStringArray& Specs)
{
  Filer.Find("Specs");
  Filer.Down();
  for (int side = fsLeft; side <= fsOutput; ++side) Filer.WriteStr(std::string(FileSideSpecNames[side]), Specs[side], {});
  Filer.WriteSort();
  Filer.Up();
}

void TFileSession::LoadDefaults(bool ProgramDefaults)
{
  if (ProgramDefaults) LoadEx(nullptr);
  else LoadClassDefaults();
}

// ---------------------------------------------------------------------------
// Property notices

std::int32_t TFileSession::PropIndexOf(const void* Child) const
{
  // Child is tested for null because GetFormats answers null for an unsupported side, which would
  // otherwise match and yield the index of that side.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Child && GetFormats(static_cast<TFileSide>(side)) == Child) return ipFormats + side;
  return TInherited::PropIndexOf(Child);
}

bool TFileSession::PropModified(std::int32_t Index) const
{
  // Changes within these two ranges do not mark the session as modified. The ranges depend on the
  // order of the ip constants, so a constant inserted into one of them is excluded as well.
  if ((Index >= ipEntries && Index < ipNoEdit) || (Index >= ipTitles && Index <= ipFileSessionLast)) return false;
  return TInherited::PropModified(Index);
}

void TFileSession::SetCaptionPendingIfUnnamed()
{
  if (GetUnnamed()) SetCaptionPending(true);
}

// Called twice for a change, with AChanging true before it and false after it. Jobs have to be
// stopped in the first call, while the old value is still in place; needs, captions and dependent
// specs follow in the second.
void TFileSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (Path.empty()) return;
  const std::int32_t index = Path[0];
  // When the merge goes into one of its inputs, the output spec is that input's spec, so choosing
  // another side copies the spec over.
  if (index == ipMergeSide) {
    if (!AChanging && MergeSide() != msOutput && Supports(fsOutput))
      SetSpecs(fsOutput, GetSpecs(MergeToFileSide[MergeSide()]));
  } else if (index >= ipEntries && index < ipEntries + 3) {
    const auto side = static_cast<TFileSide>(index - ipEntries);
    TFileContent* content = GetCon(side);
    if (!content) return;
    if (AChanging) {
      CancelAndWaitFor();
    } else {
      SetCaptionPendingIfUnnamed();
      if (content->Format()) content->Format()->Reopen();
      // With an entry at hand need 0 is already met, so it is cleared and marking starts at 1. A
      // changed spec, by contrast, goes back to need 0 in SpecChanging.
      content->SetNeeds(0, false);
      if (content->NeedHigh() > 0) SetConNeeds(side, 1);
    }
  } else if (index >= ipNoEdit && index < ipNoEdit + 3) {
    const auto side = static_cast<TFileSide>(index - ipNoEdit);
    TFileContent* content = GetCon(side);
    // The flag matters for the loaded data only when the side has unsaved changes; a side without
    // them keeps its data and the running jobs are not disturbed.
    if (!content || !content->GetNeedsSave()) return;
    if (AChanging) {
      CancelAndWaitFor();
    } else {
      ReloadSide(side);
    }
  } else if (index >= ipSpecs && index < ipTitles) {
    const auto side = static_cast<TFileSide>(index - ipSpecs);
    SpecChanging(side, AChanging);
    if (!AChanging) {
      // Keeps the output in step with the input the merge goes into: if that is the left side, a
      // new left spec becomes the output spec too. A change of the output spec itself is not
      // passed back to an input.
      if (side != fsOutput && MergeSide() != msOutput && Supports(fsOutput) && MergeToFileSide[MergeSide()] == side)
        SetSpecs(fsOutput, GetSpecs(side));
      if (OnConCleared) OnConCleared(this, side);
    }
  } else if (index >= ipTitles && index <= ipFileSessionLast) {
    if (!AChanging) SetCaptionPendingIfUnnamed();
  }
}

void TFileSession::SpecChanging(TFileSide Side, bool Before)
{
  if (Before) {
    // Needs are kept for the input sides only, so a new output spec neither stops the jobs nor
    // marks anything to load.
    if (Side != fsOutput) CancelAndWaitFor();
    return;
  }
  SetCaptionPendingIfUnnamed();
  if (TFileFormat* format = GetFormats(Side)) format->Reopen();
  if (Side != fsOutput) SetConNeeds(Side, 0);
}

void TFileSession::SetConNeeds(TFileSide Side, int First)
{
  TFileContent* content = GetCon(Side);
  if (!content) return;
  // Needs form a chain in which a later one depends on the earlier ones, so First and all after it
  // are marked: with NeedHigh 3 and First 1 these are 1, 2 and 3, while 0 stays as it was. If
  // First is already marked, the rest is taken to be marked too.
  if (!content->GetNeeds(First))
    for (int need = First; need <= content->NeedHigh(); ++need) content->SetNeeds(need, true);
  content->NeedsChanged();
}

void TFileSession::NeedsChanged()
{
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TFileContent* content = GetCon(static_cast<TFileSide>(side))) content->NeedsChanged();
}

// ---------------------------------------------------------------------------
// The changes pipeline

TThreadJob* TFileSession::JobCreate(TJobContext* Context, TJobOptions Options, const std::string& Info, TJobEvent Run,
                                    bool HighPriority, std::int64_t Tag, TJobEvent Completed)
{
  // Immediate mode runs the job before this method returns and answers null, so the result must be
  // tested before use. Otherwise the job is only created and waits for the context to run it.
  const bool immediate = Options.Contains(joImmediateMode);
  // Immediate jobs follow one another without the context's own run in between, so a cancel is
  // looked for before each of them.
  if (immediate) CheckForCancel(Context);
  auto* job = Context->MakeJob<TThreadJob>(Options);
  job->SetInfoString(std::string(ClassType()->ClassName) + "." + Info);
  job->SetSynchronized(FSynchronized);
  job->SetTag(Tag);
  if (HighPriority) job->SetThreadPriority(DvFileComparePriority);
  job->OnExecute = Run;
  if (immediate) {
    job->Run();
    // Called directly while OnRunCompleted stays unset, so the completion runs once. An exception
    // that leaves Run skips it.
    if (Completed) Completed(job, job);
    return nullptr;
  }
  job->OnRunCompleted = Completed;
  return job;
}

// Marks the sides that carry an error message for loading again, so that the next run tries them
// afresh and does not stop at the old error.
void TFileSession::SetErrorNeeds()
{
  for (int side = fsLeft; side <= fsCenter; ++side) {
    TFileContent* content = GetCon(static_cast<TFileSide>(side));
    if (!content || content->ErrorMsg().empty()) continue;
    ReloadSide(static_cast<TFileSide>(side));
  }
}

void TFileSession::ProcessChanges()
{
  // During a run the needs belong to the jobs at work, so failed sides are marked only between
  // runs.
  if (FJobStatus != jcsRunning) SetErrorNeeds();
  ProcessChangesEx();
}

void TFileSession::ProcessChangesEx()
{
  UpdateFormats();
  if (FJobStatus != jcsRunning) {
    NeedsChanged();
    // Tells an ordinary run from a retry. Before a retry ProcessChangesCompleted moves the retired
    // context to FRetriedContext, so none is found here and the mark survives, which rules out a
    // second retry. An ordinary run finds the retired context, clears the mark, and may be retried
    // again.
    if (FRetiredContext) FRetriedContext.reset();
    FRetiredContext.reset();
    FChangesContext = std::make_unique<TJobContext>(ViewOwner());
    TJobContext* context = FChangesContext.get();
    context->CancelOnError = true;
    context->PrioritizeCacheFills = true;
    context->OnCompleted = VtMethod<&TFileSession::ProcessChangesCompleted>(this);
    context->OnProgressUpdate = VtMethod<&TFileSession::ProcessChangesProgress>(this);
    FChangesElapsed = 0;
    FChangesMessage.clear();
    // Set before the jobs are created, so a ProcessChanges call made from within JobsCreate or Run
    // does not start a second run over this one.
    FJobStatus = jcsRunning;
    JobsCreate(context, {});
    context->Run();
  }
  TInherited::ProcessChanges();
}

void TFileSession::ProcessChangesCompleted(void* Sender)
{
  TJobContext* context = static_cast<TJobContext*>(Sender);
  // A notice from a context that is no longer the current one is ignored, so it cannot overwrite
  // the status of a newer run.
  if (context != FChangesContext.get()) return;
  const TJobContextStatus status = context->Status();
  FChangesElapsed = context->ElapsedTime();
  FChangesMessage = context->ErrorMessage();
  // The context is still inside its own notice: it is freed with the next
  // run or with the session.
  FRetiredContext = std::move(FChangesContext);
  // A run that was not cancelled may be repeated once if the kind's RetryChanges asks for it. The
  // status is set before ProcessChanges is called, because with jcsRunning still in place no new
  // run would start.
  if (status != jcsCancelled && !FDestroying && !FRetriedContext && RetryChanges(context)) {
    FRetriedContext = std::move(FRetiredContext);
    FJobStatus = status;
    ProcessChanges();
    return;
  }
  // During destruction only the status and the exit code are kept, which the destructor then
  // reports through SetDir; no event goes out.
  if (FDestroying) {
    FJobStatus = status;
    if (status != jcsSuccess && !FClass->Supports(fsOutput) && FSaveTargetSpec.empty())
      FExitCode = FileExitCode(fcsUnknownMod);
    return;
  }
  // The new status is passed as an argument because the field still holds the old one. Held events
  // are raised before the field changes, and the change of status is announced last.
  JobStatusCompleting(status);
  CheckEvents();
  FJobStatus = status;
  JobStatusChanged();
  // Asks for the status of the whole session, since a run can succeed while a side still has an
  // error message. That counts as an error, and such a comparison has no result to publish.
  if (GetAllJobStatus() == jcsSuccess) {
    CompareInfoChanged();
  } else if (!Supports(fsOutput) && FSaveTargetSpec.empty()) {
    // A comparison that failed or was cancelled has no result.
    FExitCode = FileExitCode(fcsUnknownMod);
  }
}

void TFileSession::ProcessChangesProgress(void* /*Sender*/, std::int64_t /*Position*/, std::int64_t /*Max*/,
                                          std::int32_t /*Completed*/, std::int32_t /*Count*/, bool /*Done*/,
                                          const std::string& /*Text*/)
{
  if (OnJobProgressChanged) OnJobProgressChanged(this);
}

TJobContextStatus TFileSession::GetAllJobStatus() const
{
  // Errors outrank the rest: a side with an error message makes the answer jcsError even while the
  // jobs are running or after they have succeeded.
  if (FJobStatus == jcsError) return jcsError;
  for (int side = fsLeft; side <= fsCenter; ++side) {
    const TFileContent* content = GetCon(static_cast<TFileSide>(side));
    if (content && !content->ErrorMsg().empty()) return jcsError;
  }
  return FJobStatus;
}

void TFileSession::JobStatusChanged()
{
  if (OnJobStatusChanged) OnJobStatusChanged(this);
  // Whether a side can be edited depends on the job status, as GetForcedNoEdit shows, so a new
  // status also calls for a fresh look at the save state of the editable sides.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SupportsEditing(static_cast<TFileSide>(side)) && !GetNoEdit(static_cast<TFileSide>(side)))
      ConNeedsSaveChanged(static_cast<TFileSide>(side));
}

// Does the work of ProcessChanges inside this call: in immediate mode JobsCreate runs each job as
// it makes it, so a failure arrives here as an exception and becomes ErrorText. FJobStatus is not
// set by it.
bool TFileSession::Generate(TJobContext* Context, TFileGenerateLevel Level, std::string& ErrorText)
{
  ErrorText.clear();
  try {
    SetDisabled(true);
    // Any level other than genCompareFull keeps Merged and CompareInfoChanged from telling the
    // folder session. It is put back on the success path and on the failure path alike.
    FGenerateLevel = Level;
    UpdateFormats();
    SetErrorNeeds();
    NeedsChanged();
    JobsCreate(Context, {joImmediateMode});
    FGenerateLevel = genCompareFull;
    SetDisabled(false);
    return true;
  } catch (const Exception& e) {
    ErrorText = e.Message();
  } catch (...) {
    VtNotifyIfBadException();
    const std::shared_ptr<Exception> captured = VtCaptureException();
    ErrorText = captured ? captured->Message() : VtLoadResString(SFileUnknownError);
  }
  // Both handlers end here, so the level and the disabled state are restored before the failure is
  // answered.
  FGenerateLevel = genCompareFull;
  SetDisabled(false);
  return false;
}

void TFileSession::SetDisabled(bool Value)
{
  if (FDisabled == Value) return;
  FDisabled = Value;
  DisabledChanged();
}

// ---------------------------------------------------------------------------
// Events

void TFileSession::CheckEvents()
{
  if (CaptionPending()) CaptionChanged();
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
    if (TFileContent* content = GetCon(side)) content->CheckEvents();
}

void TFileSession::CaptionChanged()
{
  // During an edit the change is only noted, so a group of edits does not update the caption at
  // each step. CheckEvents finds the note and calls this method again.
  if (FEditStack->GetEditing()) {
    SetCaptionPending(true);
    return;
  }
  TInherited::CaptionChanged();
}

void TFileSession::SpecChecked(TFileSide Side)
{
  if (TFileContent* content = GetCon(Side)) content->TakeSpecCheckedPending();
  if (OnSpecChecked) OnSpecChecked(this, Side);
}

void TFileSession::ConLoaded(TFileSide Side)
{
  TFileContent* content = GetCon(Side);
  if (!content) return;
  if (FEditStack->GetEditing()) {
    content->SetLoadedPending();
    return;
  }
  // The pending mark is taken before the handler runs, so that a later CheckEvents does not
  // announce the same load a second time.
  content->TakeLoadedPending();
  if (OnConLoaded) OnConLoaded(this, Side);
  if (SupportsEditing(Side) && !content->NoEdit()) ConNeedsSaveChanged(Side);
}

void TFileSession::ConNeedsSaveChanged(TFileSide Side)
{
  TFileContent* content = GetCon(Side);
  if (!content) return;
  if (FEditStack->GetEditing()) {
    content->SetNeedsSaveChangedPending();
    return;
  }
  content->TakeNeedsSaveChangedPending();
  if (OnConNeedsSaveChanged) OnConNeedsSaveChanged(this, Side);
}

void TFileSession::ConSaved(TFileSide Side)
{
  if (Side == fsOutput) Merged();
}

void TFileSession::ConDiscard(TFileSide /*Side*/) { CancelAndWaitFor(); }

void TFileSession::EditSucceeded() { CheckEvents(); }

void TFileSession::EditStackCompleted(void* /*Sender*/)
{
  // If jobs are running or have failed, the held events stay pending: the completion of a run
  // calls CheckEvents itself. OnEditCompleted is raised in either case.
  if (FJobStatus == jcsSuccess) EditSucceeded();
  if (OnEditCompleted) OnEditCompleted(this);
}

void TFileSession::EditStackEditingChanged(void* /*Sender*/) { Updating(FEditStack->GetEditing()); }

void TFileSession::EditStackGroupsDeleted(void* /*Sender*/) { EditGroupsDeleted(); }

void TFileSession::EditStackRestore(void* /*Sender*/, void* Data)
{
  if (OnRestoreEditPos) OnRestoreEditPos(this, Data);
}

void TFileSession::Merged()
{
  // A merge written by Generate at another level has no folder view waiting for it, so the parent
  // hears only of those at the full level.
  if (FDir && FGenerateLevel == genCompareFull) FDir->ChildMerged(this);
}

void TFileSession::StorePos()
{
  if (OnStorePos) OnStorePos(this);
}

void TFileSession::RestorePos()
{
  if (OnRestorePos) OnRestorePos(this);
}

// ---------------------------------------------------------------------------
// Compare status and exit code

TFileCompareStatus TFileSession::GetCompareStatus(bool Ignored) const
{
  // The two entries hold the same result twice: the one for true counts unimportant differences as
  // none, the one for false keeps them.
  const TFileCompareInfo& info = FCompareInfo[Ignored];
  // With a centre file each side has a status and the worst one counts, which relies on the status
  // values being ordered by severity. Without one, the centre slot holds the single result of left
  // against right.
  if (Supports(fsCenter) && !GetSpecs(fsCenter).empty())
    return std::max({info.Status[fsLeft], info.Status[fsRight], info.Status[fsCenter]});
  return info.Status[fsCenter];
}

void TFileSession::SetCompareStatus(TFileSide Side, TFileCompareStatus Status)
{
  if (Side > fsCenter) return;
  FCompareInfo[false].Status[Side] = Status;
  // An fcsInsigMod is kept as such in the first entry and becomes fcsNoMod here. Other statuses
  // are the same in both.
  FCompareInfo[true].Status[Side] = Status == fcsInsigMod ? fcsNoMod : Status;
}

bool TFileSession::GetHasIgnored() const
{
  // True only when ignoring is what makes the files equal: the status is fcsNoMod with unimportant
  // differences ignored and fcsInsigMod without.
  return State().InsigIgnored() && GetCompareStatus(true) == fcsNoMod && GetCompareStatus(false) == fcsInsigMod;
}

void TFileSession::CompareInfoChanged()
{
  // With unsaved changes in an input the status describes edited data and not the files on disk,
  // so neither the folder session nor the exit code takes it over. The event goes out regardless.
  if (Supports(fsOutput) || !GetNeedsSave()) {
    if (FDir && FGenerateLevel == genCompareFull) FDir->ChildCompareInfoChanged(this);
    if (FSaveTargetSpec.empty() && !Supports(fsOutput)) FExitCode = FileExitCode(GetCompareStatus2());
  }
  if (OnCompareInfoChanged) OnCompareInfoChanged(this);
}

void TFileSession::ProcessCompareInfo(TJobContext* Context)
{
  // The byte comparison below can only refine a plain "same", so it is left out when just the
  // basic information is wanted, when ignored differences are known to exist, or when edited data
  // no longer matches the files.
  if (FGenerateLevel == genCompareInfo || GetHasIgnored() || GetNeedsSave()) return;
  bool empty = false;
  // A session with an output is empty only when no side at all has a spec, whereas for a
  // comparison one missing input is enough to leave the result unknown.
  if (Supports(fsOutput)) {
    empty = GetIsEmpty();
  } else {
    for (int side = fsLeft; side <= fsCenter; ++side)
      if (Supports(static_cast<TFileSide>(side)) && GetSpecs(static_cast<TFileSide>(side)).empty()) empty = true;
  }
  if (empty) {
    SetCompareStatus(fsCenter, fcsUnknownMod);
    // GetCompareStatus takes the highest of three slots when there is a centre file, so the side
    // slots must not keep results from an earlier run.
    if (Supports(fsCenter)) {
      SetCompareStatus(fsLeft, fcsUnknownMod);
      SetCompareStatus(fsRight, fcsUnknownMod);
    }
    return;
  }
  // The file system resolves a link to its target's entry, which it marks:
  // a side reached through a link counts as a link.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (IVfsEntry* entry = GetEntry(static_cast<TFileSide>(side));
        entry && (entry->EntryType() == etLink || entry->IsLink() || static_cast<IVfsEntryEx*>(entry)->IsLinkTarget()))
      return;
  const bool threeWay = Supports(fsCenter) && !GetSpecs(fsCenter).empty();
  if (!threeWay) {
    // The cheap test comes first: the files are compared byte by byte only when the comparison
    // found no difference, and equal bytes raise fcsNoMod to fcsBinaryNoMod. A session that
    // supports a centre but has no centre spec is treated this way too.
    if (FCompareInfo[false].Status[fsCenter] == fcsNoMod && FileSessionSameBinary(Context, fsLeft, fsRight))
      SetCompareStatus(fsCenter, fcsBinaryNoMod);
    return;
  }
  // Each side is measured against the centre on its own, so one can become fcsBinaryNoMod while
  // the other keeps its status.
  for (TFileSide side : {fsLeft, fsRight})
    if (FCompareInfo[false].Status[side] == fcsNoMod && FileSessionSameBinary(Context, side, fsCenter))
      SetCompareStatus(side, fcsBinaryNoMod);
}

bool TFileSession::FileSessionSameBinary(TJobContext* Context, TFileSide A, TFileSide B) const
{
  // Sides held in memory have no entries to compare.
  IVfsEntry* entryA = GetEntry(A);
  IVfsEntry* entryB = GetEntry(B);
  if (!entryA || !entryB) return false;
  std::unique_ptr<TJobContext> own;
  // A caller without a context gets one that lives until this function returns, long enough for
  // the comparison.
  if (!Context) {
    own = std::make_unique<TJobContext>(ViewOwner());
    Context = own.get();
  }
  return FileSameBinary(Context, entryA, entryB);
}

// ---------------------------------------------------------------------------
// Editing

bool TFileSession::GetForcedNoEdit(TFileSide Side) const
{
  // A running job is no reason to refuse here; GetEditAllowed asks for jcsSuccess in addition. The
  // output passes after this test, since the checks of loading and store below concern inputs.
  if (!SupportsEditing(Side) || FJobStatus == jcsCancelled || FJobStatus == jcsError) return true;
  if (Side == fsOutput) return false;
  const TFileContent* content = GetCon(Side);
  if (!content) return true;
  if (content->GetConvertNoEdit() || !content->ErrorMsg().empty()) return true;
  return VfsStoreFeatures(content->Entry()).Contains(vrfReadOnly);
}

bool TFileSession::GetAnyNoEdit(TFileSide Side) const
{
  // The output's own NoEdit flag is deliberately not consulted, so only the forced reasons can
  // close it for editing.
  return GetForcedNoEdit(Side) || (Side != fsOutput && GetNoEdit(Side));
}

bool TFileSession::GetEditAllowed(TFileSide Side) const { return FJobStatus == jcsSuccess && !GetAnyNoEdit(Side); }

bool TFileSession::SupportsAnyEditing() const
{
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SupportsEditing(static_cast<TFileSide>(side))) return true;
  return false;
}

bool TFileSession::SupportsEditStack() const { return SupportsAnyEditing(); }

bool TFileSession::GetCanDiffFile() const
{
  if (Verb() == verbPatch && GetPatchCount() > 1) return true;
  if (!FDir) return false;
  // Within a folder session the answer is false only for a merge whose parent is not itself a
  // merge.
  return FDir->Verb() == verbMerge || Verb() != verbMerge;
}

// ---------------------------------------------------------------------------
// Unsaved changes and reloads

TFileSides TFileSession::GetConNeedsSaveSides() const
{
  TFileSides result;
  // With an output side only the output counts: unsaved data in the inputs is not reported, and
  // GetNeedsSave follows that.
  if (const TFileContent* output = GetCon(fsOutput); output && Supports(fsOutput)) {
    if (output->GetNeedsSave()) result.Include(fsOutput);
    return result;
  }
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (const TFileContent* content = GetCon(static_cast<TFileSide>(side)); content && content->GetNeedsSave())
      result.Include(static_cast<TFileSide>(side));
  return result;
}

bool TFileSession::GetNeedsSave() const { return !GetConNeedsSaveSides().Empty(); }

bool TFileSession::GetSpecError(TFileSide Side) const
{
  const TFileContent* content = GetCon(Side);
  return content && !content->Entry() && FileCanSave(content->Spec());
}

TFileSides TFileSession::GetNeedsReloadSidesReset()
{
  TFileSides result;
  for (int side = fsLeft; side <= fsCenter; ++side) {
    TFileContent* content = GetCon(static_cast<TFileSide>(side));
    IVfsEntry* entry = content ? content->Entry() : nullptr;
    if (!entry) continue;
    TCompareVtTimeOptions options;
    // A store that truncates times would otherwise make an unchanged file look newer or older than
    // the time noted for it.
    if (VfsStoreFeatures(entry).Contains(vrfTruncTimes)) options.Include(ctTrunc1);
    if (entry->Size() != content->EntrySize() ||
        CompareVtTimestamps(DateTimeToVtTime(entry->LastModified()), DateTimeToVtTime(content->EntryLastModified()),
                            options, 0) != 0)
      result.Include(static_cast<TFileSide>(side));
  }
  // Runs after the comparison and for every input, changed or not, so that the present entry
  // becomes the new reference and the next call does not report the same change again.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TFileContent* content = GetCon(static_cast<TFileSide>(side))) content->EntryChanged();
  return result;
}

// Reset both answers and clears, so it is called on the format of every side; stopping at the
// first true would leave the other marks set for a later call.
TFileSides TFileSession::FormatSidesReset(bool (TFileFormat::*Reset)())
{
  TFileSides result;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (TFileFormat* format = GetFormats(static_cast<TFileSide>(side)); format && (format->*Reset)())
      result.Include(static_cast<TFileSide>(side));
  return result;
}

TFileSides TFileSession::GetFormatNeedsReopenSidesReset() { return FormatSidesReset(&TFileFormat::GetNeedsReopenReset); }

TFileSides TFileSession::GetFormatNeedsDeletedSidesReset()
{
  return FormatSidesReset(&TFileFormat::GetNeedsDeletedReset);
}

void TFileSession::ResetNeedsReload(IVfsEntry* Entry)
{
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TFileContent* content = GetCon(static_cast<TFileSide>(side)); content && content->Entry() == Entry)
      content->EntryChanged();
}

void TFileSession::ConReload(TFileSide Side)
{
  TFileContent* content = GetCon(Side);
  if (!content) return;
  // The order matters: jobs must have ended before the cached copy is dropped, and the copy must
  // be gone before the side is marked, or the next load could read the old bytes again.
  CancelAndWaitFor();
  if (content->Entry()) VfsManager()->FileCache().InvalidateCache(content->Entry());
  if (content->Format()) content->Format()->Reopen();
  ReloadSide(Side);
}

// Side has to be one that has a content, which the callers in this class establish first.
void TFileSession::ReloadSide(TFileSide Side)
{
  // In-memory data cannot be read again: it is dropped.
  if (IsClipSpec(GetCon(Side)->Spec())) ConDiscard(Side);
  else SetConNeeds(Side, 0);
}

// ---------------------------------------------------------------------------
// Formats

void TFileSession::FormatOpen(TFileSide Side, bool Automatic, const std::string& Name)
{
  TFileFormat* format = GetFormats(Side);
  if (!format) return;
  const std::string previous = format->Name();
  format->OpenEx(Automatic, Name);
  // Only an explicit choice that really changes the name is announced here. Automatic changes are
  // announced by UpdateFormats, once for all sides.
  if (!Automatic && format->Name() != previous && OnFormatsUpdated) OnFormatsUpdated(this);
}

void TFileSession::UpdateFormats()
{
  bool any = false;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (TFileFormat* format = GetFormats(static_cast<TFileSide>(side)); format && format->ReDetect()) any = true;
  if (!any) return;
  {
    TFileFormatManager& formats = FileFormatManager();
    // Held from detection to opening, so the names found still belong to the same list of formats
    // when they are opened. GetDetectedFormatNameArray locks the manager again on the same thread,
    // so the lock has to permit nesting.
    const std::scoped_lock lock(formats);
    const TFileStringArray names = GetDetectedFormatNameArray2();
    // In a merge the sides share a format, so one side that needs detection has all of them opened
    // again.
    const bool all = Supports(fsOutput);
    for (int side = fsLeft; side <= fsOutput; ++side) {
      TFileFormat* format = GetFormats(static_cast<TFileSide>(side));
      if (format && (all || format->ReDetect())) format->OpenEx(true, names[side]);
    }
  }
  // Raised after the inner block has released the lock, so handlers do not run while holding it.
  if (OnFormatsUpdated) OnFormatsUpdated(this);
}

TFileStringArray TFileSession::GetDetectedFormatNameArray(const TFileStringArray& Specs) const
{
  TFileStringArray result;
  TFileFormatClass formatClass = FormatClass();
  if (!formatClass) return result;
  TFileFormatManager& formats = FileFormatManager();
  const std::scoped_lock lock(formats);
  const bool output = Supports(fsOutput);
  std::string first;
  for (int side = fsLeft; side <= fsOutput; ++side) {
    // A side without a spec borrows the first name found so far, and in a merge every later side
    // does. An empty left side is passed with nothing to borrow yet and is filled in at the end.
    if (Specs[side].empty() || (output && !first.empty())) {
      result[side] = first;
      continue;
    }
    for (int i = 0; i < formats.GetCount(); ++i) {
      // Formats are tried in the manager's order and the first match wins, so with overlapping
      // masks the earlier format is used.
      if (formats.GetFormatClass(i) != formatClass) continue;
      if (!DvMatchesMaskSet(i, Specs[side], FDir)) continue;
      result[side] = formats.GetNames(i);
      break;
    }
    if (first.empty()) first = result[side];
  }
  // Fills the sides that stayed empty: if the left spec matches no mask and the right one matches
  // a format, both get that format. If nothing matched, all names stay empty.
  if (!first.empty())
    for (auto& name : result)
      if (name.empty()) name = first;
  return result;
}

TFileStringArray TFileSession::GetDetectedFormatNameArray2() const { return GetDetectedFormatNameArray(GetSpecArray(true)); }

// ---------------------------------------------------------------------------
// Swapping

void TFileSession::Swap()
{
  CancelAndWaitFor();
  SetDir(nullptr);
  // The results are exchanged in both variants along with the sides. The centre slot stays, as the
  // result of a two-way comparison has no side.
  for (auto& info : FCompareInfo) std::swap(info.Status[fsLeft], info.Status[fsRight]);
  // The contents change places whole, with their specs and formats, so no spec changes and no
  // property notice is sent. That is why the modified mark and the caption are handled explicitly
  // below.
  std::swap(FContents[fsLeft], FContents[fsRight]);
  Rules().Swap();
  State().Swap();
  SetModified(true);
  CaptionChanged();
}

// ---------------------------------------------------------------------------
// Sessions and merges without a view

std::unique_ptr<TSession> CreateViewlessFileSession(TSessionClass Class, TDirBaseSession* Dir,
                                                    const TFileStringArray& Specs)
{
  // The inheritance test is what allows the static cast of the new session, and the factory test
  // ensures that the class can create one. A null class fails as well.
  const bool file = Class && Class->Factory && Class->InheritsFrom(&TFileSession::ClassRec);
  if (!file) throw EJobError(VtLoadResString(SQuickCompareNoSessionClass));
  std::unique_ptr<TSession> session = Class->CreateSession();
  auto* fileSession = static_cast<TFileSession*>(session.get());
  TFileSession* settings = Dir ? Dir->GetChildSettings(Class, Specs) : nullptr;
  if (Dir) fileSession->SetViewOwner(Dir->ViewOwner());
  // Settings come from the folder session if it has some for this class and these specs, otherwise
  // from a new session's defaults. Without a session manager the session stays as constructed.
  if (settings)
    fileSession->Assign(*settings);
  else if (SessionManagerAssigned())
    fileSession->New(nullptr);
  fileSession->SetDir(Dir);
  return session;
}

namespace {

std::string FileMergeQuoted(const std::string& Spec) { return "\"" + Spec + "\""; }

// Why an input side did not load, naming the side: a spec that resolved to
// a folder is one (a file load finds no file entry for a local folder), one
// that resolved to nothing was not found, anything else says what the load
// met. Empty when the side loaded.
std::string FileMergeSideError(const TFileSession& Session, TFileSide Side)
{
  const TFileContent* content = Session.GetCon(Side);
  if (!content || content->ErrorMsg().empty()) return {};
  const std::string side = VtLoadResString(*SFileSide[Side]);
  const std::string& spec = content->Spec();
  if (!spec.empty() && !IsClipSpec(spec)) {
    IVfsEntry* entry = content->Entry();
    // An entry decides by its own kind. Without one only a spec that begins with a slash is looked
    // up on disk, so any other spec with no entry is reported as missing.
    if (entry ? entry->IsContainer() : spec[0] == '/' && VtDirExists(spec))
      return Format(VtLoadResString(SFileInputFolder), {side, FileMergeQuoted(spec)});
    if (!entry) return Format(VtLoadResString(SFileInputMissing), {side, FileMergeQuoted(spec)});
  }
  return side + ": " + content->ErrorMsg();
}

// Why the output was not written: a local output whose folder is not one
// is named so, else the cause the write met.
std::string FileMergeOutputError(const std::string& Output, const std::string& Cause)
{
  if (!Output.empty() && Output[0] == '/' && !VtDirExists(VtExtractFileDir(Output)))
    return Format(VtLoadResString(SFileOutputFolder),
                  {VtLoadResString(SFileSideOutput), FileMergeQuoted(Output)});
  return Cause;
}

}  // namespace

void FileSessionSetSides(TFileSession& Session, const TFileSessionData& Data)
{
  for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    if (!Session.Supports(side)) continue;
    // An input given as an entry is used directly and its spec is not set; the output goes by its
    // spec in any case. As in SetSpecArray, the output comes last.
    if (side != fsOutput && Data.Entries[side])
      Session.SetEntry(side, Data.Entries[side].get());
    else
      Session.SetSpecs(side, Data.Specs[side]);
    Session.SetVcsSpecs(side, Data.VcsSpecs[side]);
    Session.SetTitles(side, Data.Titles[side]);
  }
}

TFileMergeOutcome GenerateMergeOutput(TFileSessionData& Data, bool IgnoreInsig, bool ForceConflictMarkers)
{
  TFileMergeOutcome outcome;
  bool failed = false;
  try {
    FileDataNew(Data, nullptr);
    std::unique_ptr<TSession> session = CreateViewlessFileSession(Data.SessionClass, nullptr, Data.Specs);
    auto* file = static_cast<TFileSession*>(session.get());
    file->State().SetInsigIgnored(IgnoreInsig);
    // A side's title labels its conflicts in the output.
    FileSessionSetSides(*file, Data);
    // Declared after the session, so it is destroyed before it, also when an exception leaves the
    // block.
    TJobContext context(file->ViewOwner());
    std::string error;
    const bool ok = file->Generate(&context, ForceConflictMarkers ? genMergeOutputForce : genMergeOutput, error);
    // Generate has already run the immediate jobs. Running the context and waiting finishes
    // whatever else was queued in it, so the status and message read next are final.
    context.Run();
    context.WaitFor();
    if (!ok && error.empty()) error = context.ErrorMessage();
    failed = !ok || context.Status() == jcsError;
    // A side that did not load is the cause, also when the merge went on:
    // its output would lack that side.
    for (const TFileSide side : {fsLeft, fsRight, fsCenter})
      if (outcome.Error.empty()) outcome.Error = FileMergeSideError(*file, side);
    // The conflict count is taken only from a merge without any failure. Otherwise the error of a
    // side comes before that of the output, and the outcome keeps its initial count.
    if (!outcome.Error.empty())
      failed = true;
    else if (failed)
      outcome.Error = FileMergeOutputError(file->GetSpecs(fsOutput), ok ? context.ErrorMessage() : error);
    else
      outcome.Conflicts = file->GetConflictCount();
  } catch (const Exception& E) {
    failed = true;
    outcome.Error = E.Message();
  } catch (...) {
    failed = true;
    VtNotifyIfBadException();
    if (const std::shared_ptr<Exception> captured = VtCaptureException()) outcome.Error = captured->Message();
  }
  // A failure always has a text, also one whose cause came without any.
  if (failed && outcome.Error.empty()) outcome.Error = VtLoadResString(SFileMergeFailed);
  return outcome;
}
