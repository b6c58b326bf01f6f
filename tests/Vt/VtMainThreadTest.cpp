/*
 * Runs the main-thread call queue, its timers and its async waits for real, with the test thread
 * acting as the main thread and turning the loop itself. Work is registered first, then
 * VtProcessMainThreadCalls, VtProcessOneMainThreadCall or VtRunMainLoopUntil is called to give it
 * a chance to run. Worker threads only set a flag, queue a call or collect errors, so the counters
 * and vectors filled by callbacks need no locks. The queue, timers, waits, waker and exception
 * handler are shared by the whole process, which is why the fixture drains the loop around each of
 * its tests.
 */
#include "VtException.h"
#include "VtMainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using TLoopClock = std::chrono::steady_clock;

void DrainMainLoopCalls()
{
  // Repeats until a pass reports that it had nothing to run, so calls queued by a call that has
  // just run are picked up too.
  while (VtProcessMainThreadCalls()) {
  }
}

long long MsSince(TLoopClock::time_point Start)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(TLoopClock::now() - Start).count();
}

}  // namespace

// Each test leaves no call, timer or wait behind.
class MainLoopFixture : public testing::Test {
protected:
  void SetUp() override { DrainMainLoopCalls(); }
  void TearDown() override
  {
    // The waker may refer to a local of the test body, which is gone by now, so it is removed
    // before draining can touch the queue.
    VtSetMainThreadWaker(nullptr);
    DrainMainLoopCalls();
    EXPECT_EQ(VtMainThreadMsUntilDue(), -1);
  }
};

TEST_F(MainLoopFixture, TimerRepeatsUntilDisabledAndCanBeRestarted)
{
  int ticks = 0;
  TVtMainThreadTimer timer([&ticks] { ++ticks; });
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  timer.SetInterval(5);
  timer.SetEnabled(true);
  // The 5000 ms only bounds a failing run; with a 5 ms interval the loop normally ends at the
  // third tick.
  ASSERT_TRUE(VtRunMainLoopUntil([&ticks] { return ticks >= 3; }, 5000));
  timer.SetEnabled(false);
  const int stopped = ticks;
  VtRunMainLoopUntil([] { return false; }, 50);
  EXPECT_EQ(ticks, stopped);
  EXPECT_EQ(VtMainThreadMsUntilDue(), -1);

  timer.SetEnabled(true);
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return ticks > stopped; }, 5000));
  timer.SetInterval(0);  // no ticks while the interval is 0
  EXPECT_EQ(VtMainThreadMsUntilDue(), -1);
}

TEST_F(MainLoopFixture, LongWaitForCallsEndsWhenATimerIsDue)
{
  int ticks = 0;
  TVtMainThreadTimer timer([&ticks] { ++ticks; });
  timer.SetInterval(30);
  timer.SetEnabled(true);
  const auto start = TLoopClock::now();
  // No call is queued here, so the true answer comes from the tick itself. The wait should end
  // after about 30 ms, far below the 5000 ms checked later and the 10000 ms allowed.
  EXPECT_TRUE(VtProcessMainThreadCalls(10000));
  EXPECT_EQ(ticks, 1);
  EXPECT_LT(MsSince(start), 5000);
}

TEST_F(MainLoopFixture, TimerDestroyedByItsOwnTickOrAnotherStopsAtOnce)
{
  int firstTicks = 0;
  int secondTicks = 0;
  std::unique_ptr<TVtMainThreadTimer> first;
  std::unique_ptr<TVtMainThreadTimer> second;
  second = std::make_unique<TVtMainThreadTimer>([&] {
    ++secondTicks;
    second.reset();  // its own tick frees it
  });
  // Both fall due in the same turn; the first tick frees the other timer.
  first = std::make_unique<TVtMainThreadTimer>([&] {
    ++firstTicks;
    first.reset();
    second.reset();
  });
  first->SetInterval(1);
  first->SetEnabled(true);
  // Each sleep outlasts the 1 ms interval, so both timers are overdue before the loop first turns,
  // with the first one due about 5 ms earlier and therefore served first.
  std::this_thread::sleep_for(5ms);
  second->SetInterval(1);
  second->SetEnabled(true);
  std::this_thread::sleep_for(5ms);
  VtRunMainLoopUntil([] { return false; }, 30);
  EXPECT_EQ(firstTicks, 1);
  EXPECT_EQ(secondTicks, 0);
}

TEST_F(MainLoopFixture, AsyncWaitRunsDoneOnceAfterBusyTurnsFalse)
{
  std::atomic<bool> busy{true};
  int done = 0;
  int asked = 0;
  VtAsyncWait(
      [&] {
        ++asked;
        return busy.load();
      },
      [&done] {
        EXPECT_TRUE(VtIsMainThread());
        ++done;
      });
  VtRunMainLoopUntil([] { return false; }, 40);
  EXPECT_EQ(done, 0);
  EXPECT_GE(asked, 2);  // re-checked while waiting, not only once

  // Cleared by another thread while the loop waits a long time for calls: the
  // wait for calls ends for the re-check.
  std::thread clearer([&busy] {
    std::this_thread::sleep_for(20ms);
    busy = false;
  });
  // One call may return after a re-check that still finds busy set, so the calls are repeated
  // until done has run or 5 seconds are over.
  const auto start = TLoopClock::now();
  while (done == 0 && MsSince(start) < 5000) VtProcessMainThreadCalls(10000);
  clearer.join();
  EXPECT_EQ(done, 1);
  EXPECT_LT(MsSince(start), 5000);
  // Another 30 ms of looping would show a second run if the finished wait were still registered.
  VtRunMainLoopUntil([] { return false; }, 30);
  EXPECT_EQ(done, 1);
}

TEST_F(MainLoopFixture, AsyncWaitRegisteredByDoneRunsOnALaterCheck)
{
  std::vector<int> order;
  VtAsyncWait([] { return false; },
              [&order] {
                order.push_back(1);
                // This registers a wait while the loop is still handling the current one, so the
                // set of waits grows in the middle of a check.
                VtAsyncWait([] { return false; }, [&order] { order.push_back(2); });
              });
  EXPECT_TRUE(VtRunMainLoopUntil([&order] { return order.size() == 2; }, 5000));
  EXPECT_THAT(order, testing::ElementsAre(1, 2));
}

TEST_F(MainLoopFixture, ProcessOneCallRunsOneAtATime)
{
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) VtQueueOnMainThread([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(VtProcessOneMainThreadCall());
  EXPECT_THAT(ran, testing::ElementsAre(0));
  EXPECT_TRUE(VtProcessOneMainThreadCall());
  EXPECT_TRUE(VtProcessOneMainThreadCall());
  EXPECT_THAT(ran, testing::ElementsAre(0, 1, 2));
  EXPECT_FALSE(VtProcessOneMainThreadCall());

  // Waits for a call queued later by another thread.
  std::thread poster([&ran] {
    std::this_thread::sleep_for(20ms);
    // The worker only queues; the push_back runs on the main thread, so the vector is not shared
    // between threads.
    VtQueueOnMainThread([&ran] { ran.push_back(3); });
  });
  EXPECT_TRUE(VtProcessOneMainThreadCall(10000));
  poster.join();
  EXPECT_THAT(ran, testing::ElementsAre(0, 1, 2, 3));
}

TEST_F(MainLoopFixture, WakerLearnsOfEachNewEarliestDeadline)
{
  int wakes = 0;
  VtSetMainThreadWaker([&wakes] { ++wakes; });
  EXPECT_EQ(VtMainThreadMsUntilDue(), -1);
  TVtMainThreadTimer slow([] {});
  slow.SetInterval(60000);
  slow.SetEnabled(true);
  // The first deadline replaces "nothing due", which counts as earlier and wakes once.
  EXPECT_EQ(wakes, 1);
  EXPECT_GT(VtMainThreadMsUntilDue(), 1000);
  EXPECT_LE(VtMainThreadMsUntilDue(), 60000);

  TVtMainThreadTimer slower([] {});
  slower.SetInterval(120000);
  slower.SetEnabled(true);
  EXPECT_EQ(wakes, 1);  // not earlier than what the loop knows

  bool stop = false;
  VtAsyncWait([&stop] { return !stop; }, [] {});
  EXPECT_EQ(wakes, 2);
  EXPECT_LE(VtMainThreadMsUntilDue(), 10);
  // A queued call wakes the loop whatever deadlines are pending, because it is due at once.
  VtQueueOnMainThread([] {});
  EXPECT_EQ(wakes, 3);

  // Ends the wait and stops the timers so the fixture finds nothing left.
  stop = true;
  slow.SetEnabled(false);
  slower.SetEnabled(false);
  DrainMainLoopCalls();
}

TEST_F(MainLoopFixture, ExceptionsFromTicksAndWaitsReachTheHandlerAndTheLoopGoesOn)
{
  std::vector<std::string> handled;
  VtSetApplicationExceptionHandler([&handled](void*, const std::exception_ptr& E) {
    handled.push_back(VtCaptureException(E)->Message());
  });
  int ticks = 0;
  TVtMainThreadTimer timer([&ticks] {
    ++ticks;
    throw EAbort("tick");
  });
  timer.SetInterval(1);
  timer.SetEnabled(true);
  bool doneRan = false;
  // A wait whose busy check throws is dropped: it is reported once and its done does not run.
  VtAsyncWait([]() -> bool { throw EAbort("busy"); }, [&doneRan] { doneRan = true; });
  VtAsyncWait([] { return false; }, [] { throw EAbort("done"); });
  EXPECT_TRUE(VtRunMainLoopUntil([&ticks] { return ticks >= 2; }, 5000));
  timer.SetEnabled(false);
  // The handler writes to a local vector, so it is taken out before the test returns.
  VtSetApplicationExceptionHandler(nullptr);
  EXPECT_FALSE(doneRan);
  // Every tick throws, so the number of reports must equal the number of ticks; reaching two shows
  // that throwing does not stop the timer.
  EXPECT_THAT(handled, testing::Contains("tick").Times(ticks));
  EXPECT_THAT(handled, testing::Contains("busy").Times(1));
  EXPECT_THAT(handled, testing::Contains("done").Times(1));
}

TEST(MainLoop, RunUntilAnswersWhetherDoneCameInTime)
{
  const auto start = TLoopClock::now();
  EXPECT_FALSE(VtRunMainLoopUntil([] { return false; }, 30));
  EXPECT_GE(MsSince(start), 30);
  // Even with a time limit of 0 the condition is asked once.
  EXPECT_TRUE(VtRunMainLoopUntil([] { return true; }, 0));
}

TEST(MainLoop, ServicesOutsideTheMainThreadAreErrors)
{
  std::vector<std::exception_ptr> raised;
  // An exception leaving a thread function would end the process, so each one is caught, kept as a
  // pointer and examined after the join.
  std::thread([&raised] {
    for (auto call : std::vector<std::function<void()>>{
             [] { VtProcessOneMainThreadCall(); }, [] { VtRunMainLoopUntil([] { return true; }, 0); },
             [] { VtAsyncWait([] { return false; }, [] {}); }, [] { TVtMainThreadTimer(nullptr).SetEnabled(true); }})
      try {
        call();
      } catch (...) {
        raised.push_back(std::current_exception());
      }
  }).join();
  ASSERT_EQ(raised.size(), 4u);
  for (const auto& e : raised) EXPECT_THAT([&e] { std::rethrow_exception(e); }, testing::Throws<EAssertionFailed>());
}
