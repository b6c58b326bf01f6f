/*
 * Loads the sides of the test sessions and compares them byte by byte. A load job publishes its
 * bytes under the session's lock, and the comparison job, which depends on the loads, reads them
 * under the same lock and sets the status slots that the completion step then hands to
 * ProcessCompareInfo. The waiting helpers drive this from a test by running the main loop.
 */
#include "DvFileSessionTestSupport.h"

#include "DvFormatTestSupport.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtMainThread.h"

#include <chrono>
#include <thread>

// ---------------------------------------------------------------------------
// Contents

TFileTestContent::TFileTestContent(TFileSession& ASession) : TFileContent(ASession) { InitNeeds(); }

std::string TFileTestContent::Bytes() const
{
  std::lock_guard lock(FBytesLock);
  return FBytes;
}

void TFileTestContent::FailNext(const std::string& Message)
{
  // The text is stored before the atomic flag, so a load that sees the flag also sees the finished
  // text.
  FFailMessage = Message;
  FFail = true;
}

bool TFileTestContent::ConvertLoadEx(TStream& Source, TStream& Target)
{
  // Without a handler the answer is false and Target stays untouched.
  return ConvertResult ? ConvertResult(Source, Target) : false;
}

void TFileTestContent::ProcessNeedRun(TJob* Job, int Need)
{
  if (Need == 0) {
    TFileContent::ProcessNeedRun(Job, Need);
    return;
  }
  CheckClipData();
  // Counted before the gate and the forced failure, so a run that ends at either of them counts
  // too.
  ++FReads;
  if (HoldGate)
    while (!HoldGate->load()) {
      // Checked on every pass, or a job held at a closed gate could not be cancelled.
      CheckForCancel(Job);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  // The exchange clears the flag as it tests it, so one run fails and the next reload succeeds.
  if (FFail.exchange(false)) throw EVtException(FFailMessage);
  std::shared_ptr<TStream> stream;
  if (TStream* clip = GetClipStream()) {
    clip->SetPosition(0);
    // The empty deleter only borrows the clip stream; dropping this pointer must not free it.
    stream = std::shared_ptr<TStream>(clip, [](TStream*) {});
  } else if (Entry()) {
    ProcessFileRun(Job);
    TJob* read = VfsManager()->GetReadStream(Job->Context(), Entry(), sbSequentialScan);
    read->Run();
    read->WaitFor();
    // A failed read is raised again here, so its message becomes this load's error.
    if (read->Status() != jsSuccess) throw EVtException(read->ErrorMessage());
    stream = std::static_pointer_cast<TStream>(read->GetResult().Object);
  }
  // With neither clip data nor an entry the side loads as zero bytes.
  std::string bytes;
  if (stream) {
    bytes.resize(static_cast<std::size_t>(stream->Size()));
    stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // Thrown before FBytes is replaced, so a failed load leaves the previous bytes in place.
  if (bytes.starts_with(FileTestNoText)) throw EVtException("File Encoding Error (Line 1)");
  // The view draws what this holds.
  const std::scoped_lock sessionLock(Session().LockObject());
  // Taken after the session's lock, the same order as in CompareRun, where Bytes() is called with
  // that lock held. The reverse order could deadlock.
  std::lock_guard lock(FBytesLock);
  FBytes = std::move(bytes);
  SetLoadedPending();
}

// ---------------------------------------------------------------------------
// Sessions

constinit const TSessionClassRec TFileTestSession::ClassRec{
    VtClassRecInit<TFileTestSession>("TFileTestSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sfiletest", "Test &Text Compare"})
        .SetTitleEn("Test Text Compare")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetEditSides({fsLeft, fsRight})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileTestContent>())};
const TSessionClassRegistration<TFileTestSession> FileTestSessionRegistration;

constinit const TFileSessionStateClassRec TFileTestMergeState::ClassRec{
    VtClassRecInit<TFileTestMergeState>("TFileTestMergeState"), false};

constinit const TSessionClassRec TFileTestMergeSession::ClassRec{
    VtClassRecInit<TFileTestMergeSession>("TFileTestMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sfiletestmerge", "Test Text &Merge"})
        .SetTitleEn("Test Text Merge")
        .SetNoun(nounText)
        .SetStateClass(&TFileTestMergeState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileTestContent>())
        .SetOutContentClass(FileContentClass<TFileTestOutContent>())};
const TSessionClassRegistration<TFileTestMergeSession> FileTestMergeSessionRegistration;

void TFileTestSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  std::vector<TJob*> loads;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TFileContent* content = GetCon(side);
    if (!content || !content->GetHasNeeds()) continue;
    if (TJob* job = content->JobCreate(Context, Options)) loads.push_back(job);
  }
  // Made even when no side has pending needs; it then has no loads to wait for.
  TThreadJob* compare = JobCreate(Context, Options, "Compare", VtMethod<&TFileTestSession::CompareRun>(this), true,
                                  0, VtMethod<&TFileTestSession::CompareCompleted>(this));
  if (!compare) return;
  for (TJob* load : loads) compare->AddDependency(load, jdtStrong);
}

void TFileTestSession::CompareRun(void* /*Sender*/, TJob* /*Job*/)
{
  ++FCompares;
  const std::scoped_lock lock(LockObject());
  const auto status = [this](TFileSide A, TFileSide B) {
    TFileTestContent* a = Content(A);
    TFileTestContent* b = Content(B);
    if (!a || !b) return fcsUnknownMod;
    // Checked before the bytes, because a failed reload still holds its old bytes and two empty
    // sides would otherwise count as equal.
    if (!a->ErrorMsg().empty() || !b->ErrorMsg().empty() || a->Spec().empty() || b->Spec().empty())
      return fcsUnknownMod;
    return a->Bytes() == b->Bytes() ? fcsNoMod : fcsSigMod;
  };
  SetCompareStatus2(status(fsLeft, fsRight));
  // For example, left "base", right "changed" and center "base" give fcsNoMod in the left slot and
  // fcsSigMod in the right.
  if (Supports(fsCenter) && !GetSpecs(fsCenter).empty()) {
    SetCompareStatus(fsLeft, status(fsLeft, fsCenter));
    SetCompareStatus(fsRight, status(fsRight, fsCenter));
  }
}

void TFileTestSession::CompareCompleted(void* /*Sender*/, TJob* Job) { ProcessCompareInfo(Job->Context()); }

// ---------------------------------------------------------------------------
// Running

TFileTestFormatStore::TFileTestFormatStore() : FOld(SetFileFormatManager(std::make_unique<TFileFormatManager>())) {}

// Puts back the manager that the constructor displaced.
TFileTestFormatStore::~TFileTestFormatStore() { SetFileFormatManager(std::move(FOld)); }

bool FileTestWait(TFileSession& Session, int TimeoutMs)
{
  // Any state but running ends the wait, so true also covers failed and cancelled runs; tests
  // check the outcome themselves.
  return VtRunMainLoopUntil([&] { return Session.JobStatus() != jcsRunning; }, TimeoutMs);
}

bool FileTestRun(TFileSession& Session)
{
  Session.ProcessChanges();
  return FileTestWait(Session);
}
