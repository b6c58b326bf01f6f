// Jobs under test: a thread job whose work is a lambda, a one-shot gate for
// jobs to wait on, event probes, and a fixture that drives the main loop and
// leaves the job manager idle with its default worker cap.
#pragma once

#include "DvJobs.h"
#include "DvLog.h"
#include "VtComponent.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An ordinary error of a job's work (not one of the classes that mark a
// programming error).
VT_DECLARE_EXCEPTION(ETestJobFailure, EVtException)

// A thread job running Work on its worker and InitWork at initialisation.
class TTestJob : public TThreadJob {
public:
  explicit TTestJob(TJobContext* AContext, std::function<void(TTestJob&)> AWork = {}, TJobOptions AOptions = {})
      : TThreadJob(AContext, AOptions), Work(std::move(AWork))
  {
  }

  std::function<void(TTestJob&)> Work;
  std::function<void(TTestJob&)> InitWork;
  std::atomic<int> Executed{0};

protected:
  void Execute() override
  {
    ++Executed;
    if (Work) Work(*this);
  }
  void RunInit() override
  {
    if (InitWork) InitWork(*this);
  }
};

// Opens once; waits time out after 10 s so that a fault fails a test rather
// than hanging it.
class TTestGate {
public:
  void Open()
  {
    {
      std::lock_guard lock(FLock);
      FOpen = true;
    }
    FEvent.notify_all();
  }
  bool Wait(std::chrono::milliseconds Timeout = std::chrono::milliseconds(10000))
  {
    std::unique_lock lock(FLock);
    return FEvent.wait_for(lock, Timeout, [this] { return FOpen; });
  }
  bool IsOpen()
  {
    std::lock_guard lock(FLock);
    return FOpen;
  }

private:
  std::mutex FLock;
  std::condition_variable FEvent;
  bool FOpen = false;
};

// The jobs running now and the most seen running at once.
class TConcurrencyMeter {
public:
  void Enter()
  {
    const int now = ++FCurrent;
    int peak = FPeak.load();
    while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
    }
  }
  void Leave() { --FCurrent; }
  int Current() const { return FCurrent.load(); }
  int Peak() const { return FPeak.load(); }

private:
  std::atomic<int> FCurrent{0};
  std::atomic<int> FPeak{0};
};

// Counts the events it receives (main thread).
struct TTestProbe {
  int Count = 0;
  std::vector<TJob*> Jobs;
  std::function<void()> Action;

  void Notify(void*)
  {
    ++Count;
    if (Action) Action();
  }
  void JobEvent(void*, TJob* AJob)
  {
    ++Count;
    Jobs.push_back(AJob);
  }
};

class TJobsTest : public testing::Test {
protected:
  TJobsTest()
  {
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liWarning});
  }
  ~TJobsTest() override
  {
    // Nothing of a test may stay queued for the next one.
    for (auto& context : Contexts) {
      context->Cancel();
      context->WaitFor();
    }
    JobManager()->ThreadPool().SetMaxWorkers(JobDefaultMaxWorkers());
    JobManager()->ThreadPool().SetIdleTimeoutMs(5000);
  }

  // A context whose owner has the fixture's log, or none.
  TJobContext* NewContext(bool WithLog = false)
  {
    Contexts.push_back(std::make_unique<TJobContext>(WithLog ? &LogOwner : nullptr));
    return Contexts.back().get();
  }

  // The texts of the log's entries.
  std::vector<std::string> LogTexts() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i) texts.push_back(Log->Messages(i));
    return texts;
  }

  // Runs the main loop until Done; false after 10 s.
  static bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = 10000)
  {
    return VtRunMainLoopUntil(Done, TimeoutMs);
  }
  // Runs the main loop for a while: for what must not happen.
  static void RunFor(int Ms)
  {
    VtRunMainLoopUntil([] { return false; }, Ms);
  }

  // Outlives the contexts.
  TComponent LogOwner{nullptr};
  TDvLog* Log = new TDvLog(&LogOwner);
  std::vector<std::unique_ptr<TJobContext>> Contexts;
};
