/*
 * Carries an operation on the directory tree from the selection to the logged summary. Acquire
 * takes the selected rows, counts them and may start loading folder contents; Run waits for that
 * load, has CreateJobs turn the rows into jobs, and leaves the rest to the job context's events,
 * which end in Completed. A child operation puts its jobs into its parent's context, while the
 * confirmation mode, skip and failure counts, cancel flag and row tracking live in the top
 * operation. Creating jobs can run the main loop, so a row may be freed in the middle of it;
 * NodeFreed records this, and the operation then counts as cancelled.
 */
#include "OpBase.h"

#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvVersion.h"
#include "VfsMain.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>

// When set, it replaces the steady clock for the run's elapsed time and for the time spent on
// refreshes; null means the real clock.
TOpSteadyClock OpSteadyClockHook = nullptr;

namespace {

// A session may lack some of these sides, so loops over the list test for support or membership
// before they use one.
constexpr TDirSide AllSides[] = {dsLeft, dsRight, dsCenter, dsOutput};

std::chrono::steady_clock::time_point SteadyNow()
{
  return OpSteadyClockHook ? OpSteadyClockHook() : std::chrono::steady_clock::now();
}

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(SteadyNow() - Start).count();
}

// The first sentence gets no separator, so an empty text still means that nothing was added.
void AppendSentence(std::string& Text, const std::string& Sentence)
{
  if (!Text.empty()) Text += "  ";
  Text += Sentence;
}

}  // namespace

// ---------------------------------------------------------------------------
// Summary and remaining time

bool OpPrefBool(std::int32_t Index, bool Default) { return PrefsManager ? GetDvPrefs().Bools(Index) : Default; }

// A count of zero leaves out its sentence. With 3 succeeded, 0 failed and 1 skipped, the text has
// the succeeded, skipped and elapsed sentences. If all three counts are zero the result is empty,
// even after a cancel, and LogSummary then logs nothing.
std::string OpSummaryText(const std::string& SucceededFmt, const std::string& FailedFmt, std::int32_t Succeeded,
                          std::int32_t Failed, std::int32_t Skipped, bool Cancelled, double ElapsedSeconds)
{
  std::string text;
  if (Succeeded > 0) AppendSentence(text, Format(SucceededFmt, {VtIntToFormattedStr(Succeeded)}));
  if (Failed > 0) AppendSentence(text, Format(FailedFmt, {VtIntToFormattedStr(Failed)}));
  if (Skipped > 0) AppendSentence(text, Format(VtLoadResString(SOpItemsSkipped), {VtIntToFormattedStr(Skipped)}));
  if (text.empty()) return text;
  if (Cancelled) AppendSentence(text, VtLoadResString(SOpCancelledByUser));
  AppendSentence(text, Format(VtLoadResString(SOpCompletedIn), {VtElapsedToStr(static_cast<float>(ElapsedSeconds))}));
  return text;
}

std::string OpProgressText(const std::string& Prompt, std::int32_t ItemsDone, std::int32_t ItemsTotal, bool Running,
                           const std::string& Description)
{
  if (ItemsTotal <= 0) return {};
  // A running item is counted as the current one: with 4 of 10 done the text shows 5 while running
  // and 4 otherwise. At 10 of 10 it changes to the finalizing text.
  std::string text = ItemsDone < ItemsTotal ? Format(Prompt, {VtIntToFormattedStr(Running ? ItemsDone + 1 : ItemsDone),
                                                              VtIntToFormattedStr(ItemsTotal)})
                                            : VtLoadResString(SOpFinalizing);
  if (!Description.empty()) text += "  " + Description;
  return text;
}

// Gives no text until more than 1 percent and more than 2 seconds have passed, as the projection
// swings widely before that. The estimate is recalculated on every other call; the call between
// repeats the last one, which steadies the display.
std::string TOpRemainingEstimate::Update(double ElapsedSeconds, std::int32_t Percent)
{
  if (Percent <= 1 || ElapsedSeconds <= 2.0) return {};
  if (!FReuseEstimate) {
    // The elapsed time is projected to 100 percent: 30 seconds at 25 percent make 120 in total, so
    // 90 remain.
    const double estimate = std::round(ElapsedSeconds * 100 / Percent - ElapsedSeconds);
    // Converting a double outside the integer's range is undefined, hence the limit before the
    // cast.
    const std::int32_t seconds = estimate >= INT_MAX ? INT_MAX : static_cast<std::int32_t>(estimate);
    // A rising estimate is taken only when it rises twice in a row.
    FHoldEstimate = seconds > FLastRemaining && !FHoldEstimate;
    // With 40 stored, a new 50 is held back and 40 stays. If the next calculation gives 55, the
    // hold is already set, so 55 is taken. A value that does not rise clears the hold and is taken
    // at once.
    if (!FHoldEstimate) FLastRemaining = seconds;
  }
  FReuseEstimate = !FReuseEstimate;
  const std::int32_t remaining = FLastRemaining;
  // Adding 50 switches to the next minute early: 69 seconds give 119 / 60 = 1, but 70 give 120 /
  // 60 = 2. So 60 to 69 seconds read as one minute, and anything shorter is shown in seconds.
  const std::int64_t minutes = (static_cast<std::int64_t>(remaining) + 50) / 60;
  if (minutes > 1) return Format(VtLoadResString(SOpMinutesRemaining), {minutes});
  if (remaining >= 60) return VtLoadResString(SOpOneMinuteRemaining);
  if (remaining > 1) return Format(VtLoadResString(SOpSecondsRemaining), {remaining});
  return VtLoadResString(SOpOneSecondRemaining);
}

// ---------------------------------------------------------------------------
// The replace question

namespace {

// The answerer may be replaced and read from different threads, so both go through Lock.
struct TReplaceAnswerer {
  std::mutex Lock;
  TOpReplaceAnswerer Answerer;
};

TReplaceAnswerer& ReplaceAnswerer()
{
  // Created on first use, so it does not depend on the order in which source files initialise
  // their globals.
  static TReplaceAnswerer answerer;
  return answerer;
}

}  // namespace

// An empty function removes the answerer and returns OpAskReplace to its headless path.
void OpSetReplaceAnswerer(TOpReplaceAnswerer Answerer)
{
  TReplaceAnswerer& r = ReplaceAnswerer();
  std::scoped_lock lock(r.Lock);
  r.Answerer = std::move(Answerer);
}

TDvMsgDlgBtn OpAskReplace(TComponent* Owner, const TOpReplaceQuestion& Question)
{
  DvModalStarted(Owner);
  TOpReplaceAnswerer answerer;
  {
    TReplaceAnswerer& r = ReplaceAnswerer();
    std::scoped_lock lock(r.Lock);
    // Copied under the lock but called after its release: a question can stay open for long, and
    // an answerer that called OpSetReplaceAnswerer would otherwise lock the same mutex twice.
    answerer = r.Answerer;
  }
  if (answerer) return answerer(Owner, Question);
  // Headless: logged as a message nobody waits for would be, and cancelled.
  DvMessageDlgAsync(Owner, Question.Question + "\n" + Question.TargetSpec + "\n" + Question.SourceSpec,
                    dmtConfirmation, 0);
  // ConfirmationAnswered treats this as a cancel of the whole operation, so nothing is replaced
  // without an answer.
  return dmbCancel;
}

// ---------------------------------------------------------------------------
// Creation

TOpBase::TOpBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions)
    : FOwner(AOwner), FSession(ASession), FSelectionStyle(AStyle), FOptions(AOptions)
{
  // Job creation intersects each record's sides with FPermittedSides, so a side missing there gets
  // no job. For the source and target styles nothing is added here.
  if (AStyle == selCustom || AStyle == selAll || AStyle == selNone)
    for (TDirSide side : AllSides)
      if (FSession.Supports(side)) FPermittedSides.Include(side);
}

TOpBase::~TOpBase()
{
  if (OnDestroy) OnDestroy(this);
  // The application's event outlives this object, so a handler left in it would point to freed
  // memory.
  if (FWatchingActivation) DvAppActivated().Remove(VtMethod<&TOpBase::AppActivated>(this));
  if (FAcquired) Tree().OnNodeFreed.Remove(VtMethod<&TOpBase::NodeFreed>(this));
  DestroyPreflightContext();
  // A context cancelled now completes without calling back into a
  // descendant that is gone already.
  for (std::unique_ptr<TJobContext>* context : {&FBuildContext, &FContext})
    if (*context) {
      (*context)->OnCompleted = {};
      (*context)->OnJobError = {};
      (*context)->OnProgressUpdate = {};
      (*context)->OnProgressStart = {};
      (*context)->OnProgressEnd = {};
      (*context)->Cancel();
      (*context)->WaitFor();
      // Freed after the wait, since jobs may still be using the context until then.
      context->reset();
    }
}

TDirTree& TOpBase::Tree() const { return FSession.Tree(); }

TJobContext* TOpBase::GetContext()
{
  if (FParent) return FParent->GetContext();  // a child's jobs run with its parent's
  // Created on first demand, so a null FContext means that no job has asked for one; CreateJobs
  // and GetSummary rely on this.
  if (!FContext) FContext = FSession.CreateOpContext(FOwner);
  return FContext.get();
}

// ---------------------------------------------------------------------------
// Settings

void TOpBase::SetSelectionStyle(TOpSelectionStyle Value)
{
  if (Value == FSelectionStyle) return;
  FSelectionStyle = Value;
  // Before the first Acquire, storing the style is enough. Afterwards the list, the counts and the
  // folder load have to be redone to match it.
  if (FSelectionBuilt) Acquire();
}

void TOpBase::SetOptions(TOpOptions Value)
{
  if (Value == FOptions) return;
  FOptions = Value;
  if (FSelectionBuilt) Acquire();
}

void TOpBase::SetIncludeFiltered(bool Value)
{
  TOpOptions options = FOptions;
  if (Value)
    options.Include(ooAffectsFiltered);
  else
    options.Exclude(ooAffectsFiltered);
  // Going through SetOptions means that an unchanged value does not rebuild the selection.
  SetOptions(options);
}

void TOpBase::SetParent(TOpBase* Op)
{
  FParent = Op;
  // The parent's mode is copied so that the operation still has it if it is later detached.
  if (Op) FConfirmationMode = Op->ConfirmationMode();
}

TOpConfirmationMode TOpBase::ConfirmationMode() const { return Top().FConfirmationMode; }
void TOpBase::SetConfirmationMode(TOpConfirmationMode Value) { Top().FConfirmationMode = Value; }

bool TOpBase::GetIncludeFiltered() const
{
  return FOptions.Contains(ooAffectsFiltered) || FSession.GetState().SuppressFilters();
}

bool TOpBase::IncludeFilteredChildren(PVtNode Node) const
{
  // A selected row that is itself filtered from display brings its filtered contents along,
  // whatever the option says.
  return GetIncludeFiltered() || Tree().IsCompletelyDisplayFiltered(Node);
}

// ---------------------------------------------------------------------------
// Taking the selection

void TOpBase::Acquire()
{
  // Acquire runs again when the settings change. The time limit and the subscription are set up
  // once, so NodeFreed is not registered twice, and it is registered before any row is recorded.
  if (!FAcquired) {
    FFreshTime = VtNow();
    Tree().OnNodeFreed.Add(VtMethod<&TOpBase::NodeFreed>(this));
    FAcquired = true;
  }
  // The order matters: the counts are ready when OnSelectionAcquired is raised, and the folder
  // load comes last because its completion counts the same list again.
  BuildSelectionList();
  CountSelectedItems();
  SelectionAcquired();
  if (FOptions.Contains(ooAffectsFolderContents)) BuildSelectedFolders();
}

void TOpBase::SelectionAcquired()
{
  if (OnSelectionAcquired) OnSelectionAcquired(this);
}

void TOpBase::BuildSelectionList()
{
  // Set even for selNone, so that a later change of style or options takes the selection anew.
  FSelectionBuilt = true;
  FSelectionList.clear();
  if (FSelectionStyle == selNone) return;
  TDirTree& tree = Tree();
  if (FSelectionStyle == selAll) {
    PVtNode root = tree.Root();
    for (int i = 0; i < TVtMapTree::ChildCount(root); ++i) {
      PVtNode child = TVtMapTree::Child(root, i);
      // The record names three sides without testing whether the row exists there; that is left to
      // the later steps. The output side is not among them.
      if (GetIncludeFiltered() || tree.NodeCanShow(child)) FSelectionList.push_back({child, {dsLeft, dsRight, dsCenter}});
    }
    return;
  }
  // The tree's selection is read once and kept until the run. Later option changes start again
  // from this copy, so sides removed for one setting can return with another.
  if (FInitialSelection.empty()) SaveInitialSelection();
  FSelectionList = FInitialSelection;
  if (FOptions.Contains(ooSkipReadOnly))
    for (TOpSelectionRec& rec : FSelectionList) ClearReadOnlySelections(rec.Node, rec.Sides);
  if (FSelectionStyle == selCustom)
    for (TOpSelectionRec& rec : FSelectionList) rec.Sides = {dsLeft, dsRight};
  // Simplifying looks records up by binary search, so it has to come before the sort that puts the
  // list into tree order.
  if (FOptions.Contains(ooAffectsFolderContents)) SimplifySelection();
  SortSelectionList();
}

void TOpBase::SaveInitialSelection()
{
  TDirTree& tree = Tree();
  for (PVtNode node = tree.Next(true, nullptr); node; node = tree.Next(true, node)) {
    const TVtSides selected = TVtMapTree::Selected(node);
    if (selected.Empty()) continue;
    // In the custom style a selection on any side takes all sides where the row exists. A row
    // present left and right but selected on the left gives both sides there, and just the left in
    // the other styles.
    TDirSides sides;
    for (TDirSide side : AllSides)
      if (FSession.Supports(side) && tree.GetExists2(node, side) &&
          (FSelectionStyle == selCustom || selected.Contains(side)))
        sides.Include(side);
    if (!sides.Empty()) FInitialSelection.push_back({node, sides});
  }
  // FindRecord and NodeFreed search by this order. std::less is defined for unrelated pointers,
  // where a plain < need not give a consistent order.
  std::sort(FInitialSelection.begin(), FInitialSelection.end(),
            [](const TOpSelectionRec& A, const TOpSelectionRec& B) { return std::less<PVtNode>()(A.Node, B.Node); });
}

void TOpBase::ClearReadOnlySelections(PVtNode /*Node*/, TDirSides& Sides)
{
  const bool leftReadOnly = FSession.GetAnyNoEdit(dsLeft);
  const bool rightReadOnly = FSession.GetAnyNoEdit(dsRight);
  switch (FSelectionStyle) {
    case selSingleTarget:
    case selMultiTarget:  // the selected sides are the targets
      if (leftReadOnly) Sides.Exclude(dsLeft);
      if (rightReadOnly) Sides.Exclude(dsRight);
      break;
    case selSingleSource:
    case selMultiSource:  // a source may not write into a read-only other side
      if (leftReadOnly) Sides.Exclude(dsRight);
      if (rightReadOnly) Sides.Exclude(dsLeft);
      break;
    // The remaining styles keep their sides here even when one of them is read-only.
    default:
      break;
  }
}

// Binary search: the list is in node order until SortSelectionList.
TOpSelectionRec* TOpBase::FindRecord(PVtNode Node)
{
  // Returns null when the row has no record. The pointer leads into the vector and is valid until
  // the list is next resized or replaced.
  auto it = std::lower_bound(FSelectionList.begin(), FSelectionList.end(), Node,
                             [](const TOpSelectionRec& A, PVtNode B) { return std::less<PVtNode>()(A.Node, B); });
  return it != FSelectionList.end() && it->Node == Node ? &*it : nullptr;
}

void TOpBase::SimplifySelection()
{
  if (FSelectionStyle == selCustom) {
    // The custom style treats both sides as one unit. The other styles are simplified per side, so
    // a folder can stay whole on the left while giving way to its children on the right.
    SimplifyFolderSelection(Tree().Root(), {dsLeft, dsRight});
    return;
  }
  SimplifyFolderSelection(Tree().Root(), {dsLeft});
  SimplifyFolderSelection(Tree().Root(), {dsRight});
}

// Whether anything below Folder is selected on Sides. A folder selected with
// all its children becomes the one record; a partial selection inside it
// gives way to the children.
bool TOpBase::SimplifyFolderSelection(PVtNode Folder, TDirSides Sides)
{
  TDirTree& tree = Tree();
  const auto selectedOn = [this, Sides](PVtNode Node) {
    const TOpSelectionRec* rec = FindRecord(Node);
    // A record counts if it covers all the sides asked for; one whose sides were cleared no longer
    // matches.
    return rec && Sides <= rec->Sides;
  };
  bool below = false, first = false, mixed = false, any = false;
  for (int i = 0; i < TVtMapTree::ChildCount(Folder); ++i) {
    PVtNode child = TVtMapTree::Child(Folder, i);
    // A child that does not exist on the examined side is left out, or it would make a complete
    // selection look partial.
    if (Sides == TDirSides{dsLeft} && !tree.GetExists2(child, dsLeft)) continue;
    if (Sides == TDirSides{dsRight} && !tree.GetExists2(child, dsRight)) continue;
    if (tree.GetIsFolder(child) && TVtMapTree::Expanded(child)) below = SimplifyFolderSelection(child, Sides) || below;
    // Tested after the recursion, which may just have taken the side from this child's own record.
    const bool selected = selectedOn(child);
    if (!any)
      first = selected;
    else if (selected != first)
      mixed = true;
    any = true;
  }
  if (TOpSelectionRec* rec = FindRecord(Folder)) {
    // Take a selected folder with children A and B. If both are selected, the folder keeps its
    // record and the children's are cleared. If only A is, the selection is mixed: the folder
    // loses the side and A stays. If neither is and nothing deeper is, the folder's record stays
    // as it was.
    if (((!first && below) || mixed) && Sides <= rec->Sides) rec->Sides = rec->Sides - Sides;
    if ((below || first || mixed) && Sides <= rec->Sides) ClearFolderSelection(Folder, Sides);
  }
  // True even when the children's records have just been cleared, because the caller has to know
  // that something below was selected.
  return below || first || mixed;
}

void TOpBase::ClearFolderSelection(PVtNode Folder, TDirSides Sides)
{
  TDirTree& tree = Tree();
  for (int i = 0; i < TVtMapTree::ChildCount(Folder); ++i) {
    PVtNode child = TVtMapTree::Child(Folder, i);
    // The record is emptied, not erased, which keeps the list in order for FindRecord.
    // SortSelectionList drops it later.
    if (TOpSelectionRec* rec = FindRecord(child)) rec->Sides = rec->Sides - Sides;
    // A folder that was never built has no loaded child rows to clear.
    if (tree.GetIsFolder(child) && tree.GetFlag(child, dirFlagBuilt)) ClearFolderSelection(child, Sides);
  }
}

void TOpBase::SortSelectionList()
{
  TOpSelectionRecDynArray sorted;
  TDirTree& tree = Tree();
  // Walking the tree yields the records in tree order, which is also the order in which jobs are
  // created. Emptied records are left behind here.
  for (PVtNode node = tree.Next(true, nullptr); node; node = tree.Next(true, node)) {
    if (TVtMapTree::Selected(node).Empty()) continue;
    if (const TOpSelectionRec* rec = FindRecord(node); rec && !rec->Sides.Empty()) sorted.push_back(*rec);
  }
  FSelectionList = std::move(sorted);
}

TDirSides TOpBase::GetNodeSelection(PVtNode Node) const
{
  // Searched from the start because the list is no longer in address order by now.
  for (const TOpSelectionRec& rec : FSelectionList)
    if (rec.Node == Node) return rec.Sides;
  return {};
}

void TOpBase::SetNodeSelection(PVtNode Node, TDirSides Sides)
{
  for (TOpSelectionRec& rec : FSelectionList)
    if (rec.Node == Node) {
      rec.Sides = Sides;
      return;
    }
  // A row without a record is added at the end, outside the tree order.
  FSelectionList.push_back({Node, Sides});
}

// ---------------------------------------------------------------------------
// Counting

void TOpBase::CountSelectedItems()
{
  // When everything is selected no counts are made and the earlier values stay.
  if (FSelectionStyle == selAll) return;
  FFileCount.fill(0);
  FFolderCount.fill(0);
  FByteCount.fill(0);
  TDirTree& tree = Tree();
  for (const TOpSelectionRec& rec : FSelectionList)
    for (TDirSide side : AllSides)
      if (FSession.Supports(side) && rec.Sides.Contains(side) && tree.GetExists2(rec.Node, side))
        CountItem(rec.Node, side, IncludeFilteredChildren(rec.Node));
  FHasHiddenSelected = false;
  FHasHiddenContents = false;
  // The answers may be out of date: this also runs after a folder load, which can have added rows.
  FFilteredCache.clear();
  if (!FOptions.Contains(ooAffectsFolderContents) || FSession.GetState().SuppressFilters()) return;
  for (const TOpSelectionRec& rec : FSelectionList) {
    if (FHasHiddenSelected && FHasHiddenContents) break;
    if (tree.IsCompletelyDisplayFiltered(rec.Node))
      FHasHiddenSelected = true;
    else if (tree.GetIsFolder(rec.Node) && HasFilteredChildren(rec.Node, rec.Sides))
      FHasHiddenContents = true;
  }
}

void TOpBase::CountItem(PVtNode Node, TDirSide Side, bool IncludeFiltered)
{
  TDirTree& tree = Tree();
  if (!tree.GetIsFolder(Node)) {
    ++FFileCount[Side];
    // A negative size adds nothing, so it cannot lower the total; a file without an entry still
    // counts as a file.
    if (IVfsEntry* entry = tree.GetEntry(Node, Side)) FByteCount[Side] += std::max<std::int64_t>(entry->Size(), 0);
    return;
  }
  ++FFolderCount[Side];
  if (!FOptions.Contains(ooAffectsFolderContents)) return;
  // Just the rows already in the tree are counted, which is why BuildCompleted counts again.
  // Skipping a filtered child also skips everything below it.
  for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
    PVtNode child = TVtMapTree::Child(Node, i);
    if (!tree.GetExists2(child, Side)) continue;
    if (!IncludeFiltered && tree.IsCompletelyDisplayFiltered(child)) continue;
    CountItem(child, Side, IncludeFiltered);
  }
}

bool TOpBase::HasFilteredChildren(PVtNode Node, TDirSides Sides)
{
  // The sides are part of the key, since a child can be filtered on one side and not on the other.
  const auto key = std::make_pair(Node, static_cast<std::uint8_t>(Sides.Bits()));
  if (auto it = FFilteredCache.find(key); it != FFilteredCache.end()) return it->second;
  TDirTree& tree = Tree();
  bool found = false;
  for (int i = 0; i < TVtMapTree::ChildCount(Node) && !found; ++i) {
    PVtNode child = TVtMapTree::Child(Node, i);
    for (TDirSide side : AllSides)
      if (Sides.Contains(side) && tree.Supports(side) && tree.GetExists2(child, side) && tree.GetFiltered(child, side))
        found = true;
    if (!found && tree.GetIsFolder(child)) found = HasFilteredChildren(child, Sides);
  }
  FFilteredCache[key] = found;
  return found;
}

// ---------------------------------------------------------------------------
// Loading the selected folders

void TOpBase::BuildSelectedFolders()
{
  if (FBuildContext) {
    // Superseded, not cancelled by the user: its end calls nothing back.
    FBuildContext->OnCompleted = {};
    FBuildContext->OnProgressUpdate = {};
    FBuildContext->Cancel();
    FBuildContext->WaitFor();
    FBuildContext.reset();
  }
  FBuildContext = FSession.CreateOpContext(FOwner);
  // The handlers are attached before Run, so a load that finishes quickly still reports its
  // completion.
  FBuildContext->OnCompleted = VtMethod<&TOpBase::BuildCompleted>(this);
  FBuildContext->OnProgressUpdate = VtMethod<&TOpBase::ContextProgressUpdate>(this);
  BuildSelectedFoldersIn(*FBuildContext, GetIncludeFiltered());
  FBuildContext->Run();
}

void TOpBase::BuildSelectedFoldersIn(TJobContext& Context, bool IncludeFiltered) const
{
  TDirTree& tree = Tree();
  TDirSides sides;
  // The source styles load the union of the recorded sides: one row selected left and another
  // right load both sides for each folder. The other styles load every side the tree supports.
  if (FSelectionStyle == selSingleSource || FSelectionStyle == selMultiSource) {
    for (const TOpSelectionRec& rec : FSelectionList) sides = sides + rec.Sides;
  } else {
    for (TDirSide side : AllSides)
      if (tree.Supports(side)) sides.Include(side);
  }
  if (FSelectionStyle == selAll) {
    TDirBuildOptions options{boRecursive};
    if (IncludeFiltered) options.Include(boIncludeFiltered);
    tree.Work().BuildFolder(&Context, tree.Root(), options, sides);
  } else {
    for (const TOpSelectionRec& rec : FSelectionList) {
      if (rec.Sides.Empty() || !tree.GetIsFolder(rec.Node)) continue;
      TDirBuildOptions options{boRecursive};
      // A selected folder that the file filters exclude completely is loaded with its filtered
      // contents, or it would appear empty.
      if (IncludeFiltered || tree.IsCompletelyFileFiltered(rec.Node)) options.Include(boIncludeFiltered);
      tree.Work().BuildFolder(&Context, rec.Node, options, sides);
    }
  }
}

// The context is kept until the operation runs or is freed: it is the one
// whose completion handler runs now.
void TOpBase::BuildCompleted(void* /*Sender*/)
{
  // The counts are renewed first, so that OnBuildCompleted sees the loaded contents. Cancelling
  // the load cancels the operation as a whole.
  CountSelectedItems();
  if (FBuildContext->Status() == jcsCancelled) SetCancelled(true);
  if (OnBuildCompleted) OnBuildCompleted(this);
}

// ---------------------------------------------------------------------------
// Fresh entries

void TOpBase::AppActivated(void* /*Sender*/)
{
  TOpBase& top = Top();
  // Files may have changed while another application was in front. Forgetting the parents and
  // moving the time to now makes GetFreshEntry ask for a refresh again.
  for (IVfsEntryRef& parent : top.FFreshParents) parent = nullptr;
  top.FFreshTime = VtNow();
}

// Returns null if the row has no entry on this side or was freed meanwhile. A freed row also makes
// GetCancelled true, which lets callers tell the two apart.
IVfsEntryRef TOpBase::GetFreshEntry(PVtNode Node, TDirSide Side)
{
  TOpBase& top = Top();
  // The main loop ran since the caller last looked at its row (a question, a
  // refresh): a row freed meanwhile is never read again.
  const auto rowFreed = [&top] {
    return top.FPreflightNodeFreed ||
           std::find(top.FPreflightNodes.begin(), top.FPreflightNodes.end(), nullptr) != top.FPreflightNodes.end();
  };
  if (rowFreed()) return nullptr;
  IVfsEntryRef entry(Tree().GetEntry(Node, Side));
  if (!entry || top.FNoRefresh) return entry;
  IVfsEntryRef parent = entry->Parent();
  // One parent per side is remembered, so consecutive rows of the same folder cause a single
  // refresh.
  if (parent && parent->IsLocal() && parent != top.FFreshParents[Side]) {
    top.FFreshParents[Side] = parent;
    const auto start = SteadyNow();
    top.CreatePreflightContext();
    if (TJob* job = parent->Refresh(top.FPreflightContext.get(), false, top.FFreshTime)) {
      top.FPreflightContext->Run();
      job->WaitFor();
    }
    top.FRefreshMs += static_cast<std::int64_t>(SecondsSince(start) * 1000);
    // The limit is for all refreshes together: once they have taken more than 30 seconds, the
    // remaining entries are used as loaded.
    if (top.FRefreshMs > 30000) top.FNoRefresh = true;
    if (rowFreed()) return nullptr;
    // The refresh may have replaced the entry, so it is read from the tree again.
    entry = IVfsEntryRef(Tree().GetEntry(Node, Side));
  }
  // Lets waiting main-thread calls run, which can free the row; hence the further test after it.
  VtProcessMainThreadCalls(0);
  if (rowFreed()) return nullptr;
  return entry;
}

// Calls are paired with PopPreflightNode, and the row being worked on is the last one. The top
// operation holds the stack, so rows of child operations are on it too.
void TOpBase::PushPreflightNode(PVtNode Node) { Top().FPreflightNodes.push_back(Node); }
void TOpBase::PopPreflightNode() { Top().FPreflightNodes.pop_back(); }

void TOpBase::ForEachChildRow(PVtNode Folder, const std::function<void(PVtNode Child)>& Visit)
{
  for (int i = 0; i < TVtMapTree::ChildCount(Folder) && !GetCancelled();) {
    PVtNode child = TVtMapTree::Child(Folder, i);
    PushPreflightNode(child);
    {
      const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
      Visit(child);
    }
    // A visit can change the child list, so the index advances only if the child is still in its
    // place. If the row at index 2 has gone, its next sibling is now at 2 and would be missed by a
    // plain increment.
    if (i < TVtMapTree::ChildCount(Folder) && TVtMapTree::Child(Folder, i) == child) ++i;
  }
}

bool TOpBase::IsPreflightNodeFreed() const
{
  const std::vector<PVtNode>& nodes = Top().FPreflightNodes;
  // Looks at the innermost row alone; NodeFreed leaves null in place of a freed one.
  return !nodes.empty() && !nodes.back();
}

void TOpBase::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  std::vector<PVtNode>& nodes = Top().FPreflightNodes;
  // Searched from the end, so the innermost mention of the row is the one blanked.
  if (auto it = std::find(nodes.rbegin(), nodes.rend(), Node); it != nodes.rend()) {
    *it = nullptr;
    // Stays cancelled once the freed row is popped.
    Top().FPreflightNodeFreed = true;
  }
  // FInitialSelection stays in address order, and clearing the sides instead of erasing the record
  // preserves that.
  auto it = std::lower_bound(FInitialSelection.begin(), FInitialSelection.end(), Node,
                             [](const TOpSelectionRec& A, PVtNode B) { return std::less<PVtNode>()(A.Node, B); });
  if (it != FInitialSelection.end() && it->Node == Node) it->Sides = {};
  // Cleared in place because CreateJobs may be stepping through this list by index.
  for (TOpSelectionRec& rec : FSelectionList)
    if (rec.Node == Node) rec.Sides = {};
  // A later row may get the freed address.
  std::erase_if(FFilteredCache, [Node](const auto& Item) { return Item.first.first == Node; });
}

void TOpBase::CreatePreflightContext()
{
  if (FPreflightContext) return;
  FPreflightContext = FSession.CreateOpContext(FOwner);
  FPreflightContext->OnProgressUpdate = VtMethod<&TOpBase::ContextProgressUpdate>(this);
  // Keeps the context from completing between the refreshes.
  FPreflightIdleJob = FPreflightContext->MakeJob<TSimpleJob>();
  // Each new context may announce the refresh once.
  FPreflightReported = false;
}

void TOpBase::DestroyPreflightContext()
{
  if (!FPreflightContext) return;
  // The idle job holds the context open, so it has to end before the wait.
  FPreflightIdleJob->Completed();
  FPreflightIdleJob = nullptr;
  FPreflightContext->Cancel();
  FPreflightContext->WaitFor();
  FPreflightContext.reset();
}

// ---------------------------------------------------------------------------
// Running

double TOpBase::ElapsedSinceRun() const { return SecondsSince(FRunStart); }

void TOpBase::Run(bool Wait)
{
  // Taken before the selection and the questions, so the summary's time includes them.
  FRunStart = SteadyNow();
  FRunning = true;
  if (!FAcquired) Acquire();
  // Needed before RunCallback, which can already complete the operation and look for the blocker
  // to release.
  if (!FWaitBlocker) FWaitBlocker = std::make_shared<TJobWaitForBlocker>();
  // No form receives a posted call: job creation runs now either way.
  RunCallback();
  if (Wait) FWaitBlocker->WaitFor();
}

// Decides how old a listing may be before job creation refreshes it, since refreshing many folders
// takes long. Items are counted per side, so a row taken on both sides counts twice.
void TOpBase::SizeSelection()
{
  TDirTree& tree = Tree();
  std::int64_t items = 0;
  std::vector<PVtNode> parents;
  // A named std::function, because a lambda cannot otherwise call itself by name.
  const std::function<void(PVtNode, TDirSide, bool)> count = [&](PVtNode Node, TDirSide Side, bool IncludeFiltered) {
    ++items;
    parents.push_back(TVtMapTree::Parent(Node));
    if (!FOptions.Contains(ooAffectsFolderContents) || !tree.GetIsFolder(Node)) return;
    for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
      PVtNode child = TVtMapTree::Child(Node, i);
      if (tree.GetExists2(child, Side) && (IncludeFiltered || !tree.IsCompletelyDisplayFiltered(child)))
        count(child, Side, IncludeFiltered);
    }
  };
  for (const TOpSelectionRec& rec : FSelectionList)
    for (TDirSide side : AllSides)
      if ((rec.Sides * FPermittedSides).Contains(side) && tree.GetExists2(rec.Node, side))
        count(rec.Node, side, IncludeFilteredChildren(rec.Node));
  std::sort(parents.begin(), parents.end(), std::less<PVtNode>());
  // Sorting brings equal parents together, so this is the number of distinct folders. Times are in
  // days, so 15.0 / (24 * 60) is 15 minutes. For example, 1,200 items in 3 folders move the limit
  // back by 5 minutes, 12,000 items by 15, and 60,000 turn refreshing off.
  const auto folders = std::unique(parents.begin(), parents.end()) - parents.begin();
  // Listings loaded shortly before count as fresh for larger selections.
  if (items > 50000 || folders > 500)
    FNoRefresh = true;
  else if (items > 10000 || folders > 250)
    FFreshTime -= 15.0 / (24 * 60);
  else if (items > 1000 || folders > 100)
    FFreshTime -= 5.0 / (24 * 60);
}

void TOpBase::RunCallback()
{
  // Jobs are made from the loaded rows, so the folder load has to finish first.
  if (FBuildContext && !FBuildContext->IsCompleted()) FBuildContext->WaitFor();
  SizeSelection();
  bool hasWork = false;
  if (!GetCancelled()) hasWork = CreateJobs() && !GetCancelled() && FContext;
  if (!hasWork) {
    // With no jobs ContextCompleted will not run, so skipped and failed items are reported from
    // here.
    if (!GetCancelled() && (FSkippedCount > 0 || FFailedItems > 0)) LogSummary();
    bool showing = false;
    if (OnProgressShowing) OnProgressShowing(this, showing);
    // Loading or refreshing may have brought up the progress display, and no context will end it
    // now.
    if (showing && OnProgressHide) OnProgressHide(this);
    Completed();
    return;
  }
  // ActiveContext prefers the preflight context; once that is gone, Cancel and Pause reach the
  // running jobs.
  DestroyPreflightContext();
  // From here on the selection is empty, so whatever depends on it has to be settled while the
  // jobs are created.
  FInitialSelection.clear();
  FSelectionList.clear();
  FEstimate.Reset();
  // A display already shown for scanning or refreshing carries on without a delay.
  FContext->ShowProgressImmediately = FProgressShown;
  FContext->OnCompleted = VtMethod<&TOpBase::ContextCompleted>(this);
  FContext->OnProgressUpdate = VtMethod<&TOpBase::ContextProgressUpdate>(this);
  FContext->OnProgressStart = VtMethod<&TOpBase::ContextProgressShow>(this);
  FContext->OnProgressEnd = VtMethod<&TOpBase::ContextProgressHide>(this);
  FContext->OnJobError = VtMethod<&TOpBase::ContextError>(this);
  FContext->Run();
}

bool TOpBase::CreateJobs()
{
  // Activation matters while jobs are created, as that is when entries are refreshed. The flag
  // tells the destructor whether the handler is still registered.
  if (!FWatchingActivation) {
    DvAppActivated().Add(VtMethod<&TOpBase::AppActivated>(this));
    FWatchingActivation = true;
  }
  const auto watched = VtOnScopeExit([this] {
    DvAppActivated().Remove(VtMethod<&TOpBase::AppActivated>(this));
    FWatchingActivation = false;
  });
  for (std::size_t i = 0; i < FSelectionList.size(); ++i) {
    // A copy, because the list can change while questions and refreshes run the main loop.
    const TOpSelectionRec rec = FSelectionList[i];
    PushPreflightNode(rec.Node);
    const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
    CreateJobs(rec.Node, rec.Sides * FPermittedSides, IncludeFilteredChildren(rec.Node));
    if (GetCancelled()) break;
  }
  // Without a context or a job there is nothing to run, and RunCallback completes the operation
  // directly.
  return !GetCancelled() && FContext && FContext->JobCount() > 0;
}

void TOpBase::JobCreated(PVtNode Node, TJob* Job)
{
  // Passed up the chain of parents; an operation without one does nothing here.
  if (FParent) FParent->JobCreated(Node, Job);
}

// Counted in the top operation, whose summary thereby covers its children.
void TOpBase::JobSkipped() { ++Top().FSkippedCount; }

void TOpBase::ItemsFailed(std::int32_t Count) { Top().FFailedItems += Count; }

// ---------------------------------------------------------------------------
// Completion

void TOpBase::ContextCompleted(void* /*Sender*/)
{
  // Short operations stay silent: the beep needs more than 6 seconds as well as the preference,
  // which is off by default.
  if (ElapsedSinceRun() > 6.0 && OpPrefBool(TDvPrefs::ipOpBeepWhenFinished, false)) VtBeep();
  LogSummary();
  Completed();
}

void TOpBase::Completed()
{
  DestroyPreflightContext();
  // The context stays until the operation is freed: its completion handler
  // may be the caller, and the summary reads its counts.
  FRunning = false;
  // Waiting callers are released before the handler runs, and FRunning is already false for both.
  if (FWaitBlocker) FWaitBlocker->Unblock();
  if (OnCompleted) OnCompleted(this);
}

std::string TOpBase::GetSummary() const
{
  const std::int32_t succeeded = FContext ? FContext->SucceededCount() : 0;
  // Items reported through ItemsFailed have no failed job of their own and are added: 2 failed
  // jobs and 3 such items make 5.
  const std::int32_t failed = (FContext ? FContext->FailedCount() : 0) + FFailedItems;
  const bool cancelled = FContext && FContext->Status() == jcsCancelled;
  return OpSummaryText(SummarySucceeded, SummaryFailed, succeeded, failed, FSkippedCount, cancelled, ElapsedSinceRun());
}

std::int32_t TOpBase::FailedItemCount() const
{
  std::int32_t failed = FFailedItems;
  if (FContext)
    for (std::int32_t i = 0; i < FContext->JobCount(); ++i)
      if (const TJob* job = FContext->Jobs(i); job->Counted() && job->Status() == jsError) ++failed;
  return failed;
}

void TOpBase::LogSummary()
{
  const std::string summary = GetSummary();
  if (summary.empty()) return;
  // An operation that never created a context writes to the log of its owner, if there is one.
  if (FContext) {
    FContext->Log(summary, lmtOpSummary);
  } else if (TDvLog* log = FOwner ? DvGetLog(FOwner) : nullptr) {
    log->Add(summary, lmtOpSummary);
  }
}

// ---------------------------------------------------------------------------
// Progress

void TOpBase::ShowProgress()
{
  // The handler reports through this variable whether the display is up; without a handler it
  // stays false. This avoids showing it twice.
  bool showing = false;
  if (OnProgressShowing) OnProgressShowing(this, showing);
  if (!showing && OnProgressShow) OnProgressShow(this);
}

void TOpBase::ContextProgressUpdate(void* Sender, std::int64_t Done, std::int64_t Total, std::int32_t ItemsDone,
                                    std::int32_t ItemsTotal, bool Running, const std::string& Description)
{
  // One handler serves the job, folder load and preflight contexts, told apart by Sender.
  if (FContext && Sender == FContext.get()) {
    const std::string text = OpProgressText(ProgressPrompt, ItemsDone, ItemsTotal, Running, Description);
    // Multiplying first keeps the fraction that integer division would lose: 3 of 8 gives 300 / 8
    // = 37. An unknown total gives 0.
    const std::int32_t percent = Total > 0 ? static_cast<std::int32_t>(Done * 100 / Total) : 0;
    const std::string remaining = FEstimate.Update(FContext->ElapsedTime(), percent);
    if (OnProgressUpdate) OnProgressUpdate(this, text, remaining, Done, Total, percent);
    return;
  }
  std::string text;
  if (FBuildContext && Sender == FBuildContext.get()) {
    // A late update must not bring the display back after the load has ended.
    if (FBuildContext->IsCompleted()) return;
    text = VtLoadResString(SOpScanningFolders) + " " + Description;
    if (OnBuildProgress) OnBuildProgress(this, text);
    // Loads of up to half a second report to OnBuildProgress alone and do not bring up the
    // display.
    if (FBuildContext->ElapsedTime() <= 0.5) return;
  } else if (FPreflightContext && Sender == FPreflightContext.get()) {
    if (FPreflightReported) return;
    FPreflightReported = true;  // reported once
    text = VtLoadResString(SOpRefreshing);
  } else {
    return;
  }
  FProgressShown = true;
  if (FContext) FContext->ShowProgressImmediately = true;
  // A percent of -1 sets this stage, whose amount is unknown, apart from jobs at 0 percent.
  if (OnProgressUpdate) OnProgressUpdate(this, text, {}, 0, 0, -1);
  ShowProgress();
}

void TOpBase::ContextProgressShow(void* /*Sender*/) { ShowProgress(); }

void TOpBase::ContextProgressHide(void* /*Sender*/)
{
  if (OnProgressHide) OnProgressHide(this);
}

void TOpBase::ContextError(void* /*Sender*/, TJob* Job)
{
  if (OnError) OnError(this, Job);
}

// ---------------------------------------------------------------------------
// Confirmations

bool TOpBase::IncludeConfirmToAll() const
{
  if (FParent) return FParent->IncludeConfirmToAll();
  // The to-all buttons make sense if more than one question can come: for several rows, or for one
  // folder with its contents.
  return FSelectionList.size() > 1 || (FSelectionList.size() == 1 && Tree().GetIsFolder(FSelectionList[0].Node));
}

// When Decided comes back false the user has to be asked and the result means nothing. Yes is
// tested first, so a caller's YesToAll wins over a no-to-all mode.
bool TOpBase::DecideConfirmation(bool YesToAll, bool NoToAll, bool& Decided)
{
  const TOpConfirmationMode mode = ConfirmationMode();
  Decided = true;
  if (mode == cmYesToAll || YesToAll) return true;
  if (mode == cmNoToAll || NoToAll) {
    JobSkipped();
    return false;
  }
  Decided = false;
  return false;
}

// A to-all answer is kept in the caller's flags, which DecideConfirmation reads before the next
// question. A no counts as one skipped item; any answer not listed cancels the operation.
bool TOpBase::ConfirmationAnswered(TDvMsgDlgBtn Answer, bool& YesToAll, bool& NoToAll)
{
  switch (Answer) {
    case dmbYes:
      return true;
    case dmbYesToAll:
      YesToAll = true;
      return true;
    case dmbNoToAll:
      NoToAll = true;
      JobSkipped();
      return false;
    case dmbNo:
      JobSkipped();
      return false;
    default:
      SetCancelled(true);
      return false;
  }
}

bool TOpBase::ShowConfirmation(const std::string& Fmt, IVfsEntry* Entry, bool& YesToAll, bool& NoToAll)
{
  bool decided = false;
  const bool result = DecideConfirmation(YesToAll, NoToAll, decided);
  if (decided) return result;
  std::uint32_t buttons = DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo) | DvMsgDlgButton(dmbCancel);
  if (IncludeConfirmToAll()) buttons |= DvMsgDlgButton(dmbNoToAll) | DvMsgDlgButton(dmbYesToAll);
  // A missing entry leaves the name empty.
  const std::string text = Format(Fmt, {Entry ? Entry->Name() : std::string()});
  return ConfirmationAnswered(DvMessageDlg(FOwner, text, dmtConfirmation, buttons), YesToAll, NoToAll);
}

bool TOpBase::ShowReplaceConfirmation(const std::string& Fmt, IVfsEntry* Source, IVfsEntry* Target, bool& YesToAll,
                                      bool& NoToAll)
{
  bool decided = false;
  const bool result = DecideConfirmation(YesToAll, NoToAll, decided);
  if (decided) return result;
  // Both entries are read without a null test, so the caller must supply a source and a target.
  TOpReplaceQuestion question;
  question.Question = Format(Fmt, {Target->Name()});
  question.TargetSpec = Target->Spec();
  question.SourceSpec = Source->Spec();
  question.TargetSize = Target->Size();
  question.SourceSize = Source->Size();
  question.TargetTime = VfsLastModifiedToStr(Target, dsAutoDate);
  question.SourceTime = VfsLastModifiedToStr(Source, dsAutoDate);
  question.ToAll = IncludeConfirmToAll();
  return ConfirmationAnswered(OpAskReplace(FOwner, question), YesToAll, NoToAll);
}

// ---------------------------------------------------------------------------
// Cancel, pause, resume

TJobContext* TOpBase::ActiveContext() const
{
  // Follows the stages of an operation: the folder load, then the preflight refreshes, then the
  // jobs. Null if none has begun.
  if (FBuildContext && !FBuildContext->IsCompleted()) return FBuildContext.get();
  if (FPreflightContext) return FPreflightContext.get();
  return FContext.get();
}

void TOpBase::Cancel()
{
  // The flag is set first because there may be no context yet, or one between two stages; job
  // creation tests it after each row.
  SetCancelled(true);
  if (TJobContext* context = ActiveContext()) context->Cancel();
}

void TOpBase::CancelAndWaitFor()
{
  Cancel();
  TJobContext* context = ActiveContext();
  if (!context) return;
  if (!FRunning) {
    // The preflight context is not waited for, since its idle job keeps it from completing.
    if (context != FPreflightContext.get()) context->WaitFor();
    return;
  }
  if (!FWaitBlocker) FWaitBlocker = std::make_shared<TJobWaitForBlocker>();
  // Waits for Completed and not just for the context, so the summary has been written by the time
  // this returns.
  FWaitBlocker->WaitFor();
}

void TOpBase::Pause()
{
  if (TJobContext* context = ActiveContext()) context->Pause();
}

void TOpBase::Resume()
{
  if (TJobContext* context = ActiveContext()) context->Resume();
}

bool TOpBase::GetPaused() const
{
  const TJobContext* context = ActiveContext();
  return context && context->Paused();
}

bool TOpBase::GetCancelled() const
{
  const TOpBase& top = Top();
  // A freed row ends the operation just as a cancel does, since the work on it cannot go on.
  if (top.FCancelled || top.FPreflightNodeFreed) return true;
  const TJobContext* context = ActiveContext();
  return context && (context->IsCancelling() || context->Status() == jcsCancelled);
}

void TOpBase::SetCancelled(bool Value) { Top().FCancelled = Value; }
