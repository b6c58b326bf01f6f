/*
 * Checks one round of the widget set's message loop: without events it runs the idle step once,
 * calls queued through Qt are delivered, and an exception from one of them reaches Application's
 * OnException while the next call still runs. The fixture works off older events before it hooks
 * the idle counter, so each test counts from zero.
 */
#include "Interfaces.h"

#include "LclApplication.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <string>

namespace {

// Counts the idle steps; each one posts a call, so the waiting round it
// starts ends again.
struct TIdleCounter {
  QObject Context;
  int Count = 0;
  void Idle(void*, bool&)
  {
    ++Count;
    QMetaObject::invokeMethod(&Context, [] {}, Qt::QueuedConnection);
  }
};

struct TLoopStepTest : testing::Test {
  void SetUp() override
  {
    // OnIdle is still unset here, so leftover events cannot raise Count.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    Events.OnIdle = VtMethod<&TIdleCounter::Idle>(&Idle);
  }
  // Declared before Events, so it outlives the handler that Events holds on it.
  TIdleCounter Idle;
  TApplicationEvents Events{nullptr};
};

TEST_F(TLoopStepTest, WithoutEventsTheIdleStepRunsOnce)
{
  WidgetSet->HandleMessage();
  EXPECT_EQ(Idle.Count, 1);
}

TEST_F(TLoopStepTest, PendingEventIsHandled)
{
  QObject target;
  bool ran = false;
  QMetaObject::invokeMethod(&target, [&] { ran = true; }, Qt::QueuedConnection);
  WidgetSet->HandleMessage();
  EXPECT_TRUE(ran);
  EXPECT_LE(Idle.Count, 1);  // at most once a round, never once per event
}

TEST_F(TLoopStepTest, RaisingHandlerGoesToTheExceptionHandler)
{
  std::string messages;
  struct TSink {
    std::string* Messages;
    void Handle(void*, Exception& E) { *Messages += E.Message() + ";"; }
  } sink{&messages};
  const TExceptionEvent saved = Application->OnException;
  Application->OnException = VtMethod<&TSink::Handle>(&sink);
  QObject target;
  bool after = false;
  QMetaObject::invokeMethod(&target, [] { throw Exception("handler failed"); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&target, [&] { after = true; }, Qt::QueuedConnection);
  EXPECT_NO_THROW(WidgetSet->HandleMessage());
  // sink is a local, so the old handler must be back before the test returns.
  Application->OnException = saved;
  EXPECT_EQ(messages, "handler failed;");
  EXPECT_TRUE(after);
}

}  // namespace
