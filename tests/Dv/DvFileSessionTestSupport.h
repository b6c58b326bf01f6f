// A small real file comparison kind for the tests of file sessions and of
// what builds on them (the comparison kinds come later). Both classes are
// registered in GetSessionClasses().
//
// TFileTestContent: a side with two load steps. Need 0 is the base's (the
//   spec becomes an entry, or pipe and standard-input data become ClipData);
//   need 1 reads the side's bytes, from ClipData or through the file system
//   manager's read stream, into Bytes() (under the session's lock). A test
//   may make need 1 fail (FailNext) or wait for a gate (HoldGate) to see the
//   pipeline's error and cancel paths; bytes that begin with FileTestNoText
//   are no text to this kind (need 1 fails); ConvertLoadEx hands the source to
//   ConvertResult when one is set (load conversions).
// TFileTestSession: a two-way comparison of TTextFormat files. JobsCreate
//   makes the changes job of each side whose content has pending needs and
//   a comparison job that waits for them (strongly) and compares the two
//   sides' bytes: fcsNoMod when equal, fcsSigMod when not; a side that holds
//   a load error leaves the status unknown. Then ProcessCompareInfo.
//   Left and right are editable (EditSides), so NoEdit matters.
// TFileTestMergeSession: the same comparison of left and right with a center
//   and an output side (TFileTestOutContent), so its verb is merge and its
//   exit code 101 until its output is saved. With a center spec the left and
//   right slots hold each side against the center.
//
// Tests hold a TFileTestFormatStore while sessions live. FileTestRun runs a session's changes pipeline on the main loop until the
// changes context completed.
#pragma once

#include "DvFileFormatManager.h"
#include "DvFileSession.h"
#include "DvJobs.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The bytes that make a side no text to the test kinds.
inline constexpr std::string_view FileTestNoText = "\xFF\xFE\x01";

class TFileTestContent : public TFileContent {
public:
  explicit TFileTestContent(TFileSession& ASession);

  int NeedHigh() const override { return 1; }
  void ProcessNeedRun(TJob* Job, int Need) override;
  bool ConvertLoadEx(TStream& Source, TStream& Target) override;
  bool GetNeedsSave() const override { return NeedsSaveFlag; }

  // The bytes need 1 read last (read under the session's lock).
  std::string Bytes() const;
  // How often need 1 ran.
  int Reads() const { return FReads.load(); }

  // Need 1 raises this text once (an EVtException; "" raises one without text).
  void FailNext(const std::string& Message);
  // Need 1 waits until the gate opens (or the job is cancelled).
  std::shared_ptr<std::atomic<bool>> HoldGate;
  // The result ConvertLoadEx writes; unset: no conversion applies.
  std::function<bool(TStream& Source, TStream& Target)> ConvertResult;
  // Stands for unsaved edits.
  bool NeedsSaveFlag = false;

private:
  mutable std::mutex FBytesLock;
  std::string FBytes;
  std::atomic<int> FReads{0};
  std::atomic<bool> FFail{false};
  std::string FFailMessage;
};

// The output side of the merge kind.
class TFileTestOutContent : public TFileContent {
public:
  explicit TFileTestOutContent(TFileSession& ASession) : TFileContent(ASession) { InitNeeds(); }
  bool IsOutput() const override { return true; }
};

class TFileTestSession : public TVtPersistentOf<TFileTestSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // Its comparison job uses members of this class: no job may outlive them.
  ~TFileTestSession() override
  {
    if (CancelOnDestroy) CancelAndWaitFor();
  }
  // Off: running jobs are left to the file session's own destructor.
  bool CancelOnDestroy = true;

  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  // The side's test content; nullptr where the side holds another kind (a
  // session whose format manager knows no test format).
  TFileTestContent* Content(TFileSide Side) const { return dynamic_cast<TFileTestContent*>(GetCon(Side)); }
  // How often the comparison job ran.
  int Compares() const { return FCompares.load(); }

protected:
  using TVtPersistentOf::TVtPersistentOf;

private:
  void CompareRun(void* Sender, TJob* Job);
  void CompareCompleted(void* Sender, TJob* Job);
  std::atomic<int> FCompares{0};
};

class TFileTestMergeSession : public TVtPersistentOf<TFileTestMergeSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// A merge state: its display filter keeps every condition.
class TFileTestMergeState : public TVtPersistentOf<TFileTestMergeState, TFileSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// A file-format store of the test's own for the life of the object (made
// before the sessions that use it, freed after them): the process-wide one
// would outlive the lists it joins at exit.
class TFileTestFormatStore {
public:
  TFileTestFormatStore();
  ~TFileTestFormatStore();
  TFileTestFormatStore(const TFileTestFormatStore&) = delete;
  TFileTestFormatStore& operator=(const TFileTestFormatStore&) = delete;

private:
  std::unique_ptr<TFileFormatManager> FOld;
};

// Runs Session.ProcessChanges() and the main loop until its changes context
// completed; false after 10 s.
bool FileTestRun(TFileSession& Session);
// Runs the main loop until the session's changes context completed.
bool FileTestWait(TFileSession& Session, int TimeoutMs = 10000);
