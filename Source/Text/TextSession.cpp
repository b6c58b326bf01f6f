/*
 * Builds the text sessions and turns changes to their contents, formats, rules and state into
 * pending needs, then into jobs. A change marks needs on the side contents, the map, the displayed
 * rows and the merge output; the job chain later reads them and runs in that direction: load
 * sides, align, build output. Compile-time class records describe the kinds and are registered at
 * start-up. The session also sits between map, displayed rows and output, translating map row
 * ranges into the other row spaces for listeners. In immediate mode the same chain runs at once,
 * with errors checked between stages and one possible second pass.
 */
#include "TextSession.h"

#include "DvFileContent.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextOutput.h"
#include "TextReport.h"
#include "TextRules.h"
#include "VtMainThread.h"

#include <vector>

// Read in the session constructor, so setting one later affects only sessions made afterwards.
// While null, the plain parts are used, which hold needs but answer no rows.
TTextFilteredFactory TextFilteredFactory = nullptr;
TTextOutputFactory TextOutputFactory = nullptr;
// Unlike the two above, this is read whenever an alignment job is made, so a change reaches
// sessions that already exist.
TTextAlignJobFactory TextAlignJobFactory = nullptr;

// Calls the base GetCon by name because the session's own GetCon hides it and casts to
// TTextContent; saving needs just the TFileContent interface. Without an output content nothing is
// saved.
void TTextOutputPart::SaveMergeOutput(TJobContext* Context)
{
  if (TFileContent* output = FSession.TFileSession::GetCon(fsOutput)) output->SaveMergeOutput(Context);
}

// constinit makes the record ready before any dynamic initializer runs, so static objects in other
// units can use its address regardless of link order.
constinit const TSessionClassRec TTextSession::ClassRec{
    VtClassRecInit<TTextSession>("TTextSession"),
    TSessionClassInfo()
        .SetNoun(nounText)
        .SetStateClass(&TTextCompareSessionState::ClassRec)
        .SetRulesClass(&TTextRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TTextContent>())};

namespace {

// The settings the kinds start from. A kind may call a setter again to replace a shared answer:
// the merge does so for the state class, the rules class and the file sides.
constexpr TSessionClassInfo TextSessionKindInfo()
{
  return TSessionClassInfo()
      .SetNoun(nounText)
      .SetStateClass(&TTextCompareSessionState::ClassRec)
      .SetRulesClass(&TTextRules::ClassRec)
      .SetFormatClass(&TTextFormat::ClassRec)
      .SetContentClass(FileContentClass<TTextContent>())
      .SetFileSides({fsLeft, fsRight});
}

}  // namespace

constinit const TSessionClassRec TTextCompareSession::ClassRec{
    VtClassRecInit<TTextCompareSession>("TTextCompareSession"),
    TextSessionKindInfo()
        .SetCaption({"textsession.stextcompare", "&Text Compare"})
        .SetShortCaption({"textsession.stextcompareshort", "Text Compare"})
        .SetLongHint({"textsession.stextcomparehint",
                      "Visually compare text files to find differences, and optionally reconcile them or produce a "
                      "report."})
        .SetTitleEn("Text Compare")
        .SetHomeImageIndex(8)
        .SetImageIndex(230)
        .SetVerb(verbCompare)
        .SetEditSides({fsLeft, fsRight})
        .SetMergeSessionClass(&TTextMergeSession::ClassRec)
        .SetReportStateClass(&TTextReportState::ClassRec)};

constinit const TSessionClassRec TTextEditSession::ClassRec{
    VtClassRecInit<TTextEditSession>("TTextEditSession"),
    TextSessionKindInfo()
        .SetCaption({"textsession.stextedit", "Text E&dit"})
        .SetShortCaption({"textsession.stexteditshort", "Text Edit"})
        .SetLongHint({"textsession.stextedithint", "Edit text files."})
        .SetTitleEn("Text Edit")
        .SetHomeImageIndex(9)
        .SetImageIndex(231)
        .SetVerb(verbEdit)
        .SetEditSides({fsLeft})};

// The only kind here that lists fsOutput among its file sides, which is what makes the session
// constructor create an output part. Its link to the compare kind, like that kind's link back, is
// just an address, so the order of definition does not matter.
constinit const TSessionClassRec TTextMergeSession::ClassRec{
    VtClassRecInit<TTextMergeSession>("TTextMergeSession"),
    TextSessionKindInfo()
        .SetCaption({"textsession.stextmerge", "T&ext Merge"})
        .SetShortCaption({"textsession.stextmergeshort", "Text Merge"})
        .SetLongHint({"textsession.stextmergehint", "Merge independent text file changes into a new location."})
        .SetTitleEn("Text Merge")
        .SetHomeImageIndex(10)
        .SetImageIndex(232)
        .SetVerb(verbMerge)
        .SetStateClass(&TTextMergeSessionState::ClassRec)
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetOutContentClass(FileContentClass<TTextOutContent>())
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetEditSides({fsOutput})
        .SetCompareSessionClass(&TTextCompareSession::ClassRec)};

// Both sides exist but none is listed as editable.
constinit const TSessionClassRec TTextPatchSession::ClassRec{
    VtClassRecInit<TTextPatchSession>("TTextPatchSession"),
    TextSessionKindInfo()
        .SetCaption({"textsession.stextpatch", "Text P&atch"})
        .SetTitleEn("Text Patch")
        .SetImageIndex(233)
        .SetVerb(verbPatch)
        .SetEditSides({})};

namespace {

// Registers the kinds from a static object's constructor, before main. A new kind must be added to
// the list and, if it has a class variable, published below it.
struct TTextSessionRegistration {
  TTextSessionRegistration()
  {
    for (TSessionClass cls : {&TTextCompareSession::ClassRec, &TTextEditSession::ClassRec,
                              &TTextMergeSession::ClassRec, &TTextPatchSession::ClassRec})
      GetSessionClasses().Add(cls);
    TextCompareSessionClass = &TTextCompareSession::ClassRec;
    TextEditSessionClass = &TTextEditSession::ClassRec;
    TextMergeSessionClass = &TTextMergeSession::ClassRec;
    TextPatchSessionClass = &TTextPatchSession::ClassRec;
  }
};
const TTextSessionRegistration TextSessionRegistration;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TTextSession::TTextSession(const TSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner)
{
  // The map comes first, and map and displayed rows are present in every kind: the code below uses
  // FMap and FFiltered without a null check, while FOutput is tested each time.
  FMap = std::make_unique<TTextMap>(*this);
  MRUClear();
  FFiltered = TextFilteredFactory ? TextFilteredFactory(*this) : std::make_unique<TTextFilteredPart>(*this);
  // Nothing is built yet: every need is pending.
  FFiltered->AddNeeds(needFilteredMap);
  // The class record the session is made with: the kind's own answers
  // hold only once construction is done.
  if (Class.Supports(fsOutput))
    FOutput = TextOutputFactory ? TextOutputFactory(*this) : std::make_unique<TTextOutputPart>(*this);
  // needOutItems is the first of its set, so needOutCount and needOutRange become pending too. The
  // need is added on the part directly, without a NeedsChanged notice, as the session is still
  // under construction.
  if (FOutput) FOutput->AddNeeds(needOutItems);
}

TTextSession::~TTextSession()
{
  // The map, the filtered lines and the output are the jobs' work.
  EndJobsForDestruction();
  EditStack().Clear();
  // Freed in the reverse order of creation, so the map still exists while the output and the
  // displayed rows are destroyed.
  FOutput.reset();
  FFiltered.reset();
  FMap.reset();
}

void TTextSession::MRUClear()
{
  MRULastSectionStart = -1;
  MRUFirstSectionStop = -1;
}

// ---------------------------------------------------------------------------
// Accessors

TTextContent* TTextSession::GetCon(TFileSide Side) const
{
  // The cast is unchecked and relies on the content class named in the class record. A null
  // content stays null, so callers test the result.
  return static_cast<TTextContent*>(TFileSession::GetCon(Side));
}

TTextFormat* TTextSession::GetFormats(TFileSide Side) const
{
  // Checked cast: a format of another type answers null here, just like a missing one.
  return dynamic_cast<TTextFormat*>(TFileSession::GetFormats(Side));
}

TTextRules& TTextSession::GetRules() const
{
  return static_cast<TTextRules&>(Rules());
}

// Needs every present input side to agree. With the setting on at the left and off at the right
// the answer is false; with no side present, any stays false and so does the answer.
bool TTextSession::AllInputFormats(bool (*Setting)(const TTextFormat& Format)) const
{
  bool any = false;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    // The center is optional: a kind may support it while no center file is given, and then it
    // must not influence the answer.
    if (!Supports(side) || (side == fsCenter && GetSpecs(fsCenter).empty())) continue;
    const TTextFormat* format = GetFormats(side);
    if (!format || !Setting(*format)) return false;
    any = true;
  }
  return any;
}

bool TTextSession::GetColBased() const
{
  return AllInputFormats([](const TTextFormat& Format) { return Format.ColBased(); });
}

bool TTextSession::GetLineBased() const
{
  return AllInputFormats([](const TTextFormat& Format) { return Format.LineBased(); });
}

// Off the main thread just a flag is set on the content, since the base's notice reaches listeners
// that belong to the main thread.
void TTextSession::ConLoaded(TFileSide Side)
{
  if (!VtIsMainThread()) {
    if (TFileContent* content = TFileSession::GetCon(Side)) content->SetLoadedPending();
    return;
  }
  TLineSession::ConLoaded(Side);
}

bool TTextSession::GetHasIgnored() const { return TLineSession::GetHasIgnored() || FMap->GetHasIgnored(); }

// ---------------------------------------------------------------------------
// Needs

void TTextSession::SetMapNeeds(TTextMapNeed Need)
{
  // Displayed rows and output are derived from the map, so any map need makes both stale, even
  // needMapInfo alone. The map is told last because needMapItems drops its rows, and the other two
  // should be marked before that happens.
  FFiltered->AddNeeds(needFilteredMap);
  FFiltered->NeedsChanged();
  if (FOutput) SetOutNeeds(needOutItems);
  FMap->SetNeeds(Need);
}

void TTextSession::SetNeeds(TTextFilteredNeed Need)
{
  // The need is stored before the notice, so NeedsChanged sees it. For example,
  // needFilteredRefresh also sets needFilteredItems but leaves needFilteredMap as it was.
  FFiltered->AddNeeds(Need);
  FFiltered->NeedsChanged();
}

void TTextSession::SetOutNeeds(TTextOutNeed Need)
{
  // Lets callers raise output needs without asking which kind of session they have.
  if (!FOutput) return;
  FOutput->AddNeeds(Need);
  FOutput->NeedsChanged();
}

// ---------------------------------------------------------------------------
// Notices

void TTextSession::CountChanged(TTextSessionScope Scope, std::int32_t Index, std::int32_t Amt)
{
  if (OnCountChanged) OnCountChanged(this, Scope, Index, Amt);
}

void TTextSession::RangeChanged(TTextSessionScope Scope, std::int32_t Start, std::int32_t Stop)
{
  if (OnRangeChanged) OnRangeChanged(this, Scope, Start, Stop);
}

void TTextSession::StoreTopPos()
{
  if (OnStoreTopPos) OnStoreTopPos(this);
}

void TTextSession::MapChanging(std::int32_t MapRow) { FFiltered->MapChanging(MapRow); }

void TTextSession::MapRangeChanged(std::int32_t First, std::int32_t Last)
{
  RangeChanged(tsMap, First, Last);
  // The range is widened to the nearest displayed neighbours when its ends are hidden. If
  // displayed rows 0, 1 and 2 show map rows 2, 5 and 9, map rows 3 to 6 give row 0 (before 3) and
  // row 2 (after 6), so 0 to 2 are redrawn.
  const std::int32_t inFirst = FFiltered->RowOfMapRow(First, false);
  const std::int32_t inLast = FFiltered->RowOfMapRow(Last, true);
  // With no displayed row before First the range starts at 0; with none after Last it runs to the
  // end. When both answers are -1 there is nothing to redraw.
  if (inFirst >= 0 || inLast >= 0)
    RangeChanged(tsIn, inFirst >= 0 ? inFirst : 0, inLast >= 0 ? inLast : FFiltered->Count() - 1);
  if (FOutput) {
    // Starts as an empty range, so the test below sends no notice when no output row belongs to
    // these map rows.
    std::int32_t outFirst = 0, outLast = -1;
    FOutput->RowsOfMapRows(First, Last, outFirst, outLast);
    if (outLast >= outFirst) RangeChanged(tsOut, outFirst, outLast);
  }
}

void TTextSession::MapCountEdited(std::int32_t MapRow, std::int32_t Amt)
{
  // needFilteredItems is the last of its set, so this adds neither needFilteredMap nor
  // needFilteredRefresh. It must be pending before the part hears of the edit.
  SetNeeds(needFilteredItems);
  FFiltered->MapCountEdited(MapRow, Amt);
}

// Sends notices for map and output rows but none for tsIn: displayed indices may shift in the
// rebuild, so that redraw is left to the displayed rows.
void TTextSession::MapRangeEdited(std::int32_t First, std::int32_t Last)
{
  SetNeeds(needFilteredItems);
  FFiltered->MapRangeEdited(First, Last);
  RangeChanged(tsMap, First, Last);
  if (FOutput) {
    std::int32_t outFirst = 0, outLast = -1;
    FOutput->RowsOfMapRows(First, Last, outFirst, outLast);
    if (outLast >= outFirst) RangeChanged(tsOut, outFirst, outLast);
  }
}

// ---------------------------------------------------------------------------
// Session hooks

void TTextSession::NeedsChanged()
{
  // Adds no needs; it just has each part look at its pending ones again.
  TInherited::NeedsChanged();
  if (FOutput) FOutput->NeedsChanged();
  FFiltered->NeedsChanged();
  FMap->NeedsChanged();
}

void TTextSession::MapDiscard() { SetMapNeeds(needMapItems); }

void TTextSession::ConDiscard(TFileSide Side)
{
  TInherited::ConDiscard(Side);
  // Losing the output content does not touch the aligned rows, so the merge rows alone are rebuilt
  // and no map need is raised.
  if (Side == fsOutput) SetOutNeeds(needOutItems);
}

void TTextSession::SetConNeeds(TFileSide Side, int First)
{
  // Whatever stage First names, the whole alignment is redone. Even a change of importance alone,
  // which arrives with First 4, drops the map rows.
  SetMapNeeds(needMapItems);
  TInherited::SetConNeeds(Side, First);
}

// Saving can change how any line is marked, so whole row spaces are redrawn: 120 rows give 0 to
// 119. The count tests keep an empty space from sending 0 to -1.
void TTextSession::ConSaved(TFileSide Side)
{
  TInherited::ConSaved(Side);
  if (Side == fsOutput) {
    if (FOutput && FOutput->Count() > 0) RangeChanged(tsOut, 0, FOutput->Count() - 1);
    return;
  }
  if (FMap->Count() > 0) RangeChanged(tsMap, 0, FMap->Count() - 1);
  if (FFiltered->Count() > 0) RangeChanged(tsIn, 0, FFiltered->Count() - 1);
}

void TTextSession::EditSucceeded()
{
  TInherited::EditSucceeded();
  FMap->EditSucceeded();
  if (FOutput) FOutput->EditSucceeded();
}

void TTextSession::Swap()
{
  TInherited::Swap();
  FMap->Swap();
  if (FOutput) FOutput->Swap();
}

void TTextSession::SpecChanging(TFileSide Side, bool Before)
{
  TInherited::SpecChanging(Side, Before);
  // Acts after the change and only when merge rows exist: they have not been written under the new
  // name, so the content is marked to be saved.
  if (!Before && Side == fsOutput && FOutput && FOutput->Count() > 0)
    if (TFileContent* output = TFileSession::GetCon(fsOutput)) output->SetForceSave(true);
}

void TTextSession::DisabledChanged()
{
  TInherited::DisabledChanged();
  // The patch kind does not use the refresh timer, here or when its jobs complete.
  if (Verb() == verbPatch) return;
  // Re-enabling restarts the timer only while jobs run; otherwise no new rows are coming and
  // nothing would stop it again.
  if (Disabled())
    FFiltered->TimerStop();
  else if (JobStatus() == jcsRunning)
    FFiltered->TimerStart();
}

void TTextSession::JobStatusCompleting(TJobContextStatus Status)
{
  TInherited::JobStatusCompleting(Status);
  if (FOutput) FOutput->JobStatusCompleting(Status);
  if (Verb() != verbPatch) {
    // One last refresh before stopping picks up rows added since the previous tick.
    FFiltered->TimerRefresh();
    FFiltered->TimerStop();
  }
  // The rows of a run that went through stay, a side that could not be read
  // among them: the sides that could show their text, the other its error.
  // Without every side there is no verdict.
  if (Status == jcsSuccess) FFiltered->ClearNeeds();
  // Covers two cases: a run that failed or was cancelled, and one that succeeded although a side
  // could not be read. The second keeps its rows but still has no verdict.
  if (Status != jcsSuccess || !SideLoadError().empty()) VerdictUnknown();
  // Comes last, so the displayed rows check their needs after a successful run has cleared them.
  FFiltered->NeedsChanged();
}

void TTextSession::ProcessCompareInfo(TJobContext* Context)
{
  TInherited::ProcessCompareInfo(Context);
  if (GenerateLevel() != genCompareInfo) BinaryPairVerdict(Context);
}

bool TTextSession::IsBinaryPair() const
{
  // A center side without a file still counts as a two-way comparison.
  if (Verb() == verbPatch || Supports(fsOutput) || (Supports(fsCenter) && !GetSpecs(fsCenter).empty())) return false;
  for (TFileSide side : {fsLeft, fsRight}) {
    const TTextContent* con = GetCon(side);
    if (!con || !con->IsBinary() || !con->ErrorMsg().empty()) return false;
  }
  return true;
}

// May run twice in one view-less run, from ProcessCompareInfo and again from JobsCreate. That
// changes nothing: fcsBinaryNoMod returns early and fcsBinaryMod is simply set again. The two-way
// verdict is the one kept under fsCenter.
void TTextSession::BinaryPairVerdict(TJobContext* Context)
{
  if (!IsBinaryPair()) return;
  const TFileCompareStatus status = GetCompareInfo()[0].Status[fsCenter];
  if (status == fcsUnknownMod || status == fcsBinaryNoMod) return;
  // The bytes are compared only when the lines are equal and nothing is waiting to be saved. Lines
  // that differ already mean fcsBinaryMod, without reading the files again.
  const bool same = status == fcsNoMod && !GetNeedsSave() && FileSessionSameBinary(Context, fsLeft, fsRight);
  SetCompareStatus(fsCenter, same ? fcsBinaryNoMod : fcsBinaryMod);
}

void TTextSession::VerdictUnknown()
{
  for (TFileCompareInfo& info : GetCompareInfo()) info.Status = {fcsUnknownMod, fcsUnknownMod, fcsUnknownMod};
  // A session with an output side, or with a save target, keeps its exit code, since its result is
  // more than this verdict.
  if (!Supports(fsOutput) && SaveTargetSpec().empty()) SetExitCode(FileExitCode(fcsUnknownMod));
}

std::string TTextSession::SideLoadError() const
{
  // The order decides which message is reported: if left and right both failed, the left one is.
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    if (!Supports(side) || (side == fsCenter && GetSpecs(fsCenter).empty())) continue;
    if (const TFileContent* con = TFileSession::GetCon(side); con && !con->ErrorMsg().empty()) return con->ErrorMsg();
  }
  return {};
}

TThreadJob* TTextSession::AlignJobCreate(TJobContext* Context, TJobOptions Options)
{
  return TextAlignJobFactory ? TextAlignJobFactory(*FMap, Context, Options) : FMap->JobCreate(Context, Options);
}

void TTextSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  const bool immediate = Options.Contains(joImmediateMode);
  // Here the jobs are merely queued; their outcome arrives later through JobStatusCompleting, so
  // no verdict can be given yet.
  if (!immediate) {
    JobsCreateChain(Context, Options);
    return;
  }
  // A view-less run: the verdict of a completed chain, or none at all. A
  // side its detected code page could not decode is read once more, in the
  // fallback that keeps every byte; sides whose code pages were guessed
  // differently are read once more in one code page.
  for (bool again = false;; again = true) {
    try {
      JobsCreateChain(Context, Options);
      // A side that did not load has no lines to compare: no verdict.
      if (const std::string error = SideLoadError(); !error.empty()) throw EJobError(error);
      // Asked only after a pass that went through, while the fallback below is asked only after
      // one that failed. Both share a single retry: a second pass taken for a shared code page
      // gets no further one for the fallback.
      if (!again && TakeSharedCodePage()) continue;
      break;
    } catch (...) {
      if (!again && TakeCodePageFallbacks(Context)) continue;
      // Reached when no retry is left or none applies. The status is set before the exception goes
      // on unchanged to the caller.
      VerdictUnknown();
      throw;
    }
  }
  BinaryPairVerdict(Context);
  if (!Supports(fsOutput)) CompareInfoChanged();
}

void TTextSession::JobsCreateChain(TJobContext* Context, TJobOptions Options)
{
  const bool immediate = Options.Contains(joImmediateMode);
  if (!immediate) {
    JobStatusChanged();
    const bool outNeeds = FOutput && FOutput->Needs().Contains(needOutItems);
    // Pending map or output work means rows will arrive during the run, so the timer shows them as
    // they come. Otherwise the present rows stay, and listeners are asked to keep the top
    // position.
    if (!FMap->Needs().Empty() || outNeeds) {
      if (!Disabled()) FFiltered->TimerStart();
    } else if (FFiltered->Count() > 0) {
      StoreTopPos();
    }
    // Sides already read to their end are announced now: no job reads them.
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      if (side == fsCenter && GetSpecs(fsCenter).empty()) continue;
      if (TTextContent* con = Supports(side) ? GetCon(side) : nullptr;
          con && con->List().GetLoaded() && !con->List().ReadsSource())
        ConLoaded(side);
    }
  }

  // A side without needs adds no job, and null answers are dropped, so later stages wait only for
  // sides that really have queued work.
  const auto contentJobs = [&](std::initializer_list<TFileSide> Sides) {
    std::vector<TThreadJob*> jobs;
    for (TFileSide side : Sides)
      if (TTextContent* con = Supports(side) ? GetCon(side) : nullptr; con && con->GetHasNeeds())
        if (TThreadJob* job = con->JobCreate(Context, Options)) jobs.push_back(job);
    return jobs;
  };
  // A null Job, from a stage that queued nothing, is accepted and gets no dependencies.
  const auto dependOn = [](TThreadJob* Job, const std::vector<TThreadJob*>& On) {
    if (Job)
      for (TThreadJob* on : On) Job->AddDependency(on, jdtStrong);
  };

  // Shortcut for a two-way verdict: one job compares after the loads, whatever the map's needs,
  // and neither map rows nor output are made. Kinds with a center side always take the full chain.
  if (!Supports(fsCenter) && GenerateLevel() == genCompareInfo) {
    const std::vector<TThreadJob*> loads = contentJobs({fsLeft, fsRight});
    dependOn(FMap->ProcessInfoOnlyJobCreate(Context, Options), loads);
    return;
  }

  const std::vector<TThreadJob*> loads = contentJobs({fsLeft, fsRight, fsCenter});
  // Run at once, a side that did not load stops the chain before the rows.
  if (immediate)
    if (const std::string error = SideLoadError(); !error.empty()) throw EJobError(error);
  TThreadJob* mapJob = nullptr;
  // When both needs are pending only the alignment job is made. The lighter job runs when the rows
  // are still valid and just their information is stale.
  if (FMap->Needs().Contains(needMapItems)) {
    mapJob = AlignJobCreate(Context, Options);
    dependOn(mapJob, loads);
  } else if (FMap->Needs().Contains(needMapInfo)) {
    mapJob = FMap->ProcessInfoJobCreate(Context, Options);
    dependOn(mapJob, loads);
  }

  if (!FOutput) return;
  if (immediate) {
    // A side found undecodable while the rows were made stops the chain
    // here: the output job would fail on it, and that job's error would stay
    // in the context when the side is read again in the fallback (the merge
    // written, and answered as failed).
    if (const std::string error = SideLoadError(); !error.empty()) throw EJobError(error);
    const TFileGenerateLevel level = GenerateLevel();
    // Decides whether a merge is written. With genMergeOutput and 2 conflicts the chain ends here
    // without output; with 0 it goes on. genMergeOutputForce goes on either way, and other levels
    // stop.
    if (level != genMergeOutputForce && !(level == genMergeOutput && GetConflictCount() == 0)) return;
  }
  if (FOutput->Needs().Contains(needOutItems)) {
    TThreadJob* outJob = JobCreate(Context, Options, "Output.ProcessItems",
                                   VtMethod<&TTextOutputPart::ProcessItemsRun>(FOutput.get()), false, 0, {});
    // The output rows are built from map rows, so they wait for the alignment. A null mapJob means
    // no map work was queued.
    if (outJob && mapJob) outJob->AddDependency(mapJob, jdtStrong);
  }
  if (immediate) {
    // Last chance to stop: a cancelled run must not reach the save below.
    CheckForCancel(Context);
    // A side found undecodable while its lines were read writes no output.
    if (const std::string error = SideLoadError(); !error.empty()) throw EJobError(error);
    FOutput->SaveMergeOutput(Context);
  }
}

// ---------------------------------------------------------------------------
// Property changes

namespace {

// What a change costs, as a choice of where work restarts: the map, the contents or the displayed
// rows. tpaConSplit and tpaConTokenize concern one side, tpaConImportance all input sides.
enum TTextPropAction : std::uint8_t { tpaNone, tpaMapItems, tpaMapInfo, tpaConImportance, tpaFilteredItems,
                                      tpaFilteredRefresh, tpaConSplit, tpaConTokenize };

// What a change of Path asks for; Side is the format's side.
TTextPropAction TextSessionPropAction(const TVtIntegerDynArray& Path, TFileSide& Side)
{
  // A path naming just the object, without a property, asks for nothing.
  if (Path.size() < 2) return tpaNone;
  const std::int32_t object = Path[0], prop = Path[1];
  if (object == TSession::ipRules) {
    switch (prop) {
    case TLineRules::ipAlignDef:
    case TTextRules::ipCompareEndings:
    case TTextRules::ipOrphansAlwaysSig:
    case TTextRules::ipInsigs: return tpaMapItems;
    case TTextRules::ipConflictScanLines:
    case TTextRules::ipReplacements: return tpaMapInfo;
    case TTextRules::ipElementSigs: return tpaConImportance;
    default:
      // Covers the indices from ipDefaultSigLow up to, not including, ipConflictScanLines, apart
      // from those with a case above. A property index added in between is treated as an
      // importance change unless it gets its own case.
      return prop >= TTextRules::ipDefaultSigLow && prop < TTextRules::ipConflictScanLines ? tpaConImportance
                                                                                            : tpaNone;
    }
  }
  if (object == TSession::ipState) {
    switch (prop) {
    case TFileSessionState::ipDisplayFilter:
    case TTextSessionState::ipShowContext:
    case TTextSessionState::ipShowCenter:
    case TTextSessionState::ipContextLines: return tpaFilteredItems;
    case TSessionState::ipInsigIgnored:
    case TSessionState::ipSameModIgnored: return tpaFilteredRefresh;
    default: return tpaNone;
    }
  }
  // Side formats are numbered from ipFormats in side order, so ipFormats + fsRight gives fsRight
  // back. The range ends at fsCenter: a change of the output format falls through to tpaNone.
  if (object >= TFileSession::ipFormats && object <= TFileSession::ipFormats + fsCenter) {
    Side = static_cast<TFileSide>(object - TFileSession::ipFormats);
    if (prop == TTextFormat::ipCharPerLine) return tpaConSplit;
    if (prop == TTextFormat::ipColBased || prop == TTextFormat::ipLineBased) return tpaMapInfo;
    if ((prop >= TTextFormat::ipElementCaseSigLow && prop < TTextFormat::ipTabSize) ||
        prop == TTextFormat::ipCustomElementCaseSigs)
      return tpaConImportance;
    if (prop == TTextFormat::ipTabSize || prop == TTextFormat::ipGrammar) return tpaConTokenize;
    if (prop == TTextFormat::ipWeights) return tpaMapItems;
  }
  return tpaNone;
}

}  // namespace

void TTextSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  PropNeedsApply(Path, AChanging);
}

// Called twice per change. Before it (AChanging true) jobs are stopped, because they read the
// settings about to change; after it the needs are set, so that new work sees the new value.
void TTextSession::PropNeedsApply(const TVtIntegerDynArray& Path, bool AChanging)
{
  TFileSide side = fsLeft;
  const TTextPropAction action = TextSessionPropAction(Path, side);
  if (action == tpaNone) return;
  // Changes that concern display alone leave running jobs alone, as the alignment does not depend
  // on them.
  const bool cancels = action != tpaFilteredItems && action != tpaFilteredRefresh;
  if (AChanging) {
    if (cancels) CancelAndWaitFor();
    return;
  }
  // Raises the need on each present input side; SetConNeeds marks the map each time, which is
  // harmless since needs are a set.
  const auto inputSides = [this](int Need) {
    for (TFileSide s : {fsLeft, fsRight, fsCenter})
      if (Supports(s) && GetCon(s)) SetConNeeds(s, Need);
  };
  switch (action) {
  case tpaMapItems: SetMapNeeds(needMapItems); break;
  case tpaMapInfo: SetMapNeeds(needMapInfo); break;
  case tpaConImportance: inputSides(4); break;
  case tpaFilteredItems: SetNeeds(needFilteredItems); break;
  case tpaFilteredRefresh:
    SetNeeds(needFilteredRefresh);
    // needOutRange is the last output need, so the merge rows are not rebuilt.
    SetOutNeeds(needOutRange);
    break;
  case tpaConSplit:
    if (Supports(side) && GetCon(side)) SetConNeeds(side, 2);
    break;
  case tpaConTokenize:
    if (Supports(side) && GetCon(side)) SetConNeeds(side, 3);
    break;
  case tpaNone: break;
  }
}

// Just the notice before a format change is held back; the one after it still sets needs. The
// patch job opens formats itself through Synchronize, so cancelling and waiting here would have
// the main thread wait for a job that is waiting for the main thread.
void TTextPatchSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  // A side format's change does not cancel the patch job.
  if (AChanging && !Path.empty() && Path[0] >= ipFormats && Path[0] <= ipFormats + fsOutput) return;
  TInherited::PropChangingEx(Path, AChanging);
}
