/*
 * Implements the line session kinds that the file-session tests run, together with the exact
 * comparison they use. JobsCreate makes load jobs for the sides that still have needs and one
 * compare job that depends on them, so CompareRun works on loaded sides. CompareRun sets a status
 * from LineTestSameLines and then hands over to ProcessCompareInfo. The merge and patch kinds
 * inherit this flow, and CompareRun tells them apart by the verb and by whether a center side is
 * supported. The line lists are read under the session's LockObject.
 */
#include "DvLineSessionTestSupport.h"

#include "DvFormatTestSupport.h"

#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------
// Contents

TLineTestOutContent::TLineTestOutContent(TFileSession& ASession)
    : TLineContent(ASession, LineConLineListClass<TLineConLineList>())
{
  InitNeeds();
  List().LoadAdd({}, leNone);
}

// ---------------------------------------------------------------------------
// The exact line comparison

namespace {
// Two line lists as the aligner's source and target; the runs it reports
// are checked line by line.
class TLineTestAligner : public TDvAlignLines {
public:
  TLineTestAligner(TVtLineList& Src, TVtLineList& Tgt) : FLists{&Src, &Tgt} {}

  TDvAlignSettings GetSettings() override { return {.Kind = alignQuick}; }
  bool GetExists(TDvAlignSide Side, std::int32_t Index) override { return List(Side).Exists(Index); }
  std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool /*Closeness*/) override
  {
    return GetStr(Side, Index);
  }
  std::string GetStr(TDvAlignSide Side, std::int32_t Index) override
  {
    const TVtLine* line = List(Side).GetItems(Index);
    // The ending goes into the string as well, so the aligner weighs the same two things, text and
    // ending, that decide the result.
    return line->Text + std::string(SLineEnding[line->Ending]);
  }

  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amount)
  {
    // A negative index means the run has no partner on that side, so the lists differ whatever the
    // other runs give.
    if (Src < 0 || Tgt < 0) {
      Same = false;
      return;
    }
    // Same is part of the condition, so the first unequal pair ends this run and later runs skip
    // their loops. Src 4, Tgt 6 and Amount 3 compare the pairs 4/6, 5/7 and 6/8.
    for (std::int32_t k = 0; k < Amount && Same; ++k)
      Same = *FLists[0]->GetItems(Src + k) == *FLists[1]->GetItems(Tgt + k);
  }

  bool Same = true;

private:
  TVtLineList& List(TDvAlignSide Side) { return *FLists[Side == TDvAlignSide::src ? 0 : 1]; }
  TVtLineList* FLists[2];
};
}  // namespace

bool LineTestSameLines(TJob* Job, TVtLineList& A, TVtLineList& B)
{
  TLineTestAligner aligner(A, B);
  // Add is called back while Run works, so Same may be read only after Run has returned.
  aligner.Run(Job, VtMethod<&TLineTestAligner::Add>(&aligner), 0, 0, -1, -1);
  return aligner.Same;
}

// ---------------------------------------------------------------------------
// Sessions

constinit const TSessionClassRec TLineTestSession::ClassRec{
    VtClassRecInit<TLineTestSession>("TLineTestSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.slinetest", "Test &Text Compare"})
        .SetTitleEn("Test Text Compare")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TLineRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TLineTestContent>())
        .SetMergeSessionClass(&TLineTestMergeSession::ClassRec)
        .SetFileSides({fsLeft, fsRight})};

constinit const TSessionClassRec TLineTestMergeSession::ClassRec{
    VtClassRecInit<TLineTestMergeSession>("TLineTestMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.slinetestmerge", "Test Text &Merge"})
        .SetTitleEn("Test Text Merge")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TLineRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TLineTestContent>())
        .SetOutContentClass(FileContentClass<TLineTestOutContent>())
        .SetCompareSessionClass(&TLineTestSession::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

constinit const TSessionClassRec TLineTestPatchSession::ClassRec{
    VtClassRecInit<TLineTestPatchSession>("TLineTestPatchSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.slinetestpatch", "Test Text &Patch"})
        .SetTitleEn("Test Text Patch")
        .SetNoun(nounText)
        .SetVerb(verbPatch)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TLineRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TLineTestContent>())
        .SetFileSides({fsLeft, fsRight})};

namespace {
// The load jobs of the supported input sides with pending needs (none in
// immediate mode: they ran).
std::vector<TThreadJob*> LineTestLoadJobs(TLineSession& Session, TJobContext* Context, TJobOptions Options)
{
  std::vector<TThreadJob*> jobs;
  // Stepping through the enum values stops at fsCenter, so an output side gets no load job. A side
  // without a content is passed over.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TLineContent* con = Session.GetCon(static_cast<TFileSide>(side)); con && con->GetHasNeeds())
      if (TThreadJob* job = con->JobCreate(Context, Options)) jobs.push_back(job);
  return jobs;
}
}  // namespace

void TLineTestSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  // The loads come first: in immediate mode a job runs as it is created, so the sides must be read
  // before the compare job is made.
  const std::vector<TThreadJob*> loads = LineTestLoadJobs(*this, Context, Options);
  TThreadJob* compare =
      JobCreate(Context, Options, "Compare", VtMethod<&TLineTestSession::CompareRun>(this), true, 0, {});
  if (compare)
    for (TThreadJob* load : loads) compare->AddDependency(load, jdtStrong);
}

void TLineTestSession::CompareRun(void* /*Sender*/, TJob* Job)
{
  // Counted before any return or cancel, so patch runs and comparisons cut short count too.
  ++CompareCount;
  TLineContent* left = GetCon(fsLeft);
  if (Verb() == verbPatch) {
    // Nothing to compare; the sides are read to their end all the same, as
    // every kind's jobs do (a side left unread shows "Cancelled").
    std::scoped_lock lock(LockObject());
    for (TFileSide side : {fsLeft, fsRight}) GetCon(side)->List().GetCount();
    return;
  }
  if (const std::int32_t stop = CancelAtLine; stop >= 0) {
    {
      // The lock ends with this block, so the cancel below does not happen while it is held.
      std::scoped_lock lock(LockObject());
      left->List().Exists(stop);
    }
    Job->Context()->Cancel();
    CheckForCancel(Job);
  }
  const auto compare = [&](TLineContent* A, TLineContent* B) {
    // A load error gives an unknown status, not a difference, because the lines of a side that
    // failed to load prove nothing.
    if (!A->ErrorMsg().empty() || !B->ErrorMsg().empty()) return fcsUnknownMod;
    std::scoped_lock lock(LockObject());
    return LineTestSameLines(Job, A->List(), B->List()) ? fcsNoMod : fcsSigMod;
  };
  // With a center, each outer side gets its own status: an unchanged left and a changed right give
  // fcsNoMod and fcsSigMod. Left and right are not compared with each other.
  if (TLineContent* center = Supports(fsCenter) ? GetCon(fsCenter) : nullptr) {
    SetCompareStatus(fsLeft, compare(left, center));
    SetCompareStatus(fsRight, compare(GetCon(fsRight), center));
  } else {
    SetCompareStatus2(compare(left, GetCon(fsRight)));
  }
  // Comes after the statuses are set, since it can turn an equal result into fcsBinaryNoMod.
  ProcessCompareInfo(Job->Context());
}

