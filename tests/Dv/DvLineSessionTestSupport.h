// Small real line session kinds for the tests of file sessions (the text
// comparisons come later). Every kind here reads its sides as line contents
// (TLineContent with the plain TLineConLineList) in the tests' text format
// class (TTextFormat, DvFormatTestSupport.h). They are not in
// GetSessionClasses(): the choice of a kind by format there belongs to the
// file-session tests' own kinds.
//
// - TLineTestSession, the text compare stand-in: two sides; its JobsCreate
//   loads the sides with pending needs and then compares their lines
//   exactly (text and ending) after the quick aligner of DvAlignLines: fcsNoMod when every line pairs
//   with an equal one, else fcsSigMod; fcsUnknownMod when a side holds a load
//   error. It then calls ProcessCompareInfo, so byte-identical files become
//   fcsBinaryNoMod. CancelAtLine >= 0 makes the comparison read the left side
//   only up to that line and then cancel its context (a comparison cut short
//   while reading).
// - TLineTestMergeSession, the merge stand-in: left, right, center and an
//   output side (TLineTestOutContent: no needs, an empty text to start with);
//   left and right are each compared with the center.
// - TLineTestPatchSession, the patch stand-in: verb patch, two sides that are
//   loaded and read to their end, but not compared (the status stays).
//
// TLineTestKindsScope registers them, while it lives, as TextCompareSessionClass,
// TextMergeSessionClass and TextPatchSessionClass, and puts the previous
// classes back when it goes.
#pragma once

#include "DvDirSessionTestSupport.h"
#include "DvLineSession.h"

#include <atomic>
#include <cstdint>

class TLineTestContent : public TLineContent {
public:
  explicit TLineTestContent(TFileSession& ASession)
      : TLineContent(ASession, LineConLineListClass<TLineConLineList>())
  {}
};

class TLineTestOutContent : public TLineContent {
public:
  explicit TLineTestOutContent(TFileSession& ASession);
  bool IsOutput() const override { return true; }
};

class TLineTestSession : public TVtPersistentOf<TLineTestSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TLineTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // Its comparison job calls the session's overrides, and may still be
  // finishing when the status it set shows done: no job may outlive them.
  ~TLineTestSession() override { EndJobsForDestruction(); }

  void JobsCreate(TJobContext* Context, TJobOptions Options) override;

  // How many comparisons ran.
  std::atomic<int> CompareCount{0};
  // >= 0: the comparison reads the left side up to this line, then cancels.
  std::atomic<std::int32_t> CancelAtLine{-1};

protected:
  using TVtPersistentOf::TVtPersistentOf;

private:
  void CompareRun(void* Sender, TJob* Job);
};

class TLineTestMergeSession : public TVtPersistentOf<TLineTestMergeSession, TLineTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TLineTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TLineTestPatchSession : public TVtPersistentOf<TLineTestPatchSession, TLineTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TLineTestPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// The lines of A and B are the same, text and ending, line for line after
// the quick aligner (raises EJobCancelled when Job is cancelled).
bool LineTestSameLines(TJob* Job, TVtLineList& A, TVtLineList& B);

class TLineTestKindsScope {
private:
  TDirTestClassVar FCompare{TextCompareSessionClass, &TLineTestSession::ClassRec};
  TDirTestClassVar FMerge{TextMergeSessionClass, &TLineTestMergeSession::ClassRec};
  TDirTestClassVar FPatch{TextPatchSessionClass, &TLineTestPatchSession::ClassRec};
};
