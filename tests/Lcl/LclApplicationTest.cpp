#include "LclApplication.h"
#include "LclForms.h"
#include "LclScreen.h"
#include "LclTimer.h"
#include "VtMainThread.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Records what the application hands to its handlers.
struct TAppRecorder {
  std::vector<std::string> Exceptions;
  int Idles = 0;
  int Ticks = 0;

  void Exception(void*, ::Exception& E) { Exceptions.push_back(E.Message()); }
  void Idle(void*, bool&) { ++Idles; }
  void Tick(void*) { ++Ticks; }
};

class LclApplicationTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(Application, nullptr);
    Application->OnException = VtMethod<&TAppRecorder::Exception>(&Rec);
    Application->Initialize();
  }
  void TearDown() override
  {
    Application->OnException = {};
    QCoreApplication::processEvents();
    Application->Initialize();  // not terminated: later tests run loops
  }

  // Runs the loop for Ms milliseconds.
  void RunFor(int Ms)
  {
    Application->Initialize();
    QTimer::singleShot(Ms, [] { Application->Terminate(); });
    Application->Run();
  }

  // Runs the loop until Done answers true (at most 5 s).
  void RunUntil(const std::function<bool()>& Done)
  {
    Application->Initialize();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { Application->Terminate(); });
    guard.start(5000);
    while (!Done() && !Application->Terminated()) Application->HandleMessage();
  }

  TAppRecorder Rec;
};

// Idle handlers run when the loop is about to wait: a few times over 200 ms
// of nothing, not thousands (a busy loop), and not while Idle(true) waits
// after running them itself.
TEST_F(LclApplicationTest, IdleRunsOncePerWait)
{
  TApplicationEvents events(nullptr);
  events.OnIdle = VtMethod<&TAppRecorder::Idle>(&Rec);
  RunFor(200);
  EXPECT_GE(Rec.Idles, 1);
  EXPECT_LE(Rec.Idles, 10);

  Rec.Idles = 0;
  QTimer::singleShot(20, [] {});
  Application->Idle(true);
  EXPECT_EQ(Rec.Idles, 1);
}

// HandleMessage waits for events and returns after the round that handled
// them (a busy loop would take thousands of rounds until the timer, a loop
// that does not return would never end); Terminate ends Run at once.
TEST_F(LclApplicationTest, HandleMessageIsOneRound)
{
  int calls = 0;
  int rounds = 0;
  QTimer::singleShot(10, [&calls] { ++calls; });
  while (calls == 0) {
    Application->HandleMessage();
    ++rounds;
  }
  EXPECT_LE(rounds, 20);

  QMetaObject::invokeMethod(qApp, [] { Application->Terminate(); }, Qt::QueuedConnection);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
}

// An exception thrown by an event handler reaches OnException and the next
// event is still processed; the engine's calls and reports take the same
// path, from the main thread and from others.
TEST_F(LclApplicationTest, ExceptionsReachOnException)
{
  bool next = false;
  QMetaObject::invokeMethod(qApp, [] { throw EListError("from a queued call"); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(qApp, [&next] { next = true; }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  EXPECT_TRUE(next);

  QTimer::singleShot(0, [] { throw std::runtime_error("from a timer"); });
  VtQueueOnMainThread([] { throw EListError("from a main-thread call"); });
  std::thread([] { VtQueueOnMainThread([] { throw EListError("from another thread"); }); }).join();
  RunUntil([this] { return Rec.Exceptions.size() >= 4; });
  EXPECT_THAT(Rec.Exceptions, testing::UnorderedElementsAre("from a queued call", "from a timer",
                                                            "from a main-thread call", "from another thread"));
}

// The engine's main-thread interface runs on Qt's loop: calls queued from
// another thread wake a waiting HandleMessage, engine timers tick.
TEST_F(LclApplicationTest, ServesTheMainThread)
{
  std::atomic<int> calls = 0;
  std::thread worker([&calls] {
    for (int i = 0; i < 3; ++i) VtQueueOnMainThread([&calls] { ++calls; });
  });
  worker.join();
  RunUntil([&calls] { return calls == 3; });
  EXPECT_EQ(calls, 3);

  int ticks = 0;
  TVtMainThreadTimer timer([&ticks] {
    if (++ticks == 3) Application->Terminate();
  });
  timer.SetInterval(5);
  timer.SetEnabled(true);
  QTimer guard;  // goes with the test: a later test's loop must not meet it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { Application->Terminate(); });
  guard.start(5000);
  Application->Initialize();
  Application->Run();
  EXPECT_EQ(ticks, 3);
}

// A timer fires while enabled with an interval and a handler; freeing its
// owner (from its own handler) stops it for good.
TEST_F(LclApplicationTest, TimerStopsWithItsOwner)
{
  struct TOwner {
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    int Ticks = 0;
    void Tick(void*)
    {
      if (++Ticks == 2) Owner.reset();
    }
  } o;
  auto* timer = new TTimer(o.Owner.get());
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000);
  timer->SetInterval(1);
  timer->SetOnTimer(VtMethod<&TOwner::Tick>(&o));
  RunUntil([&o] { return o.Owner == nullptr; });
  ASSERT_EQ(o.Ticks, 2);
  RunFor(20);
  EXPECT_EQ(o.Ticks, 2);

  TTimer idle(nullptr);
  idle.SetInterval(1);
  idle.SetOnTimer(VtMethod<&TAppRecorder::Tick>(&Rec));
  idle.SetEnabled(false);
  RunFor(30);
  EXPECT_EQ(Rec.Ticks, 0);
}

// A queued call for a component freed before it runs does nothing; one
// without a component always runs.
TEST_F(LclApplicationTest, QueuedCallForAFreedComponentDoesNothing)
{
  int ran = 0;
  auto kept = std::make_unique<TComponent>(nullptr);
  auto freed = std::make_unique<TComponent>(nullptr);
  LclQueueCall(kept.get(), [&ran] { ran += 1; });
  LclQueueCall(freed.get(), [&ran] { ran += 10; });
  LclQueueCall(nullptr, [&ran] { ran += 100; });
  freed.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 101);
}

// Activation changes reach the events objects and the deactivate handlers
// (the latter in order, AsFirst before the others).
TEST_F(LclApplicationTest, ActivationReachesHandlers)
{
  struct TLog {
    std::string Text;
    void Act(void*) { Text += "A"; }
    void Deact(void*) { Text += "D"; }
    void First(void*) { Text += "1"; }
    void Second(void*) { Text += "2"; }
  } log;
  TApplicationEvents events(nullptr);
  events.OnActivate = VtMethod<&TLog::Act>(&log);
  events.OnDeactivate = VtMethod<&TLog::Deact>(&log);
  Application->SetActive(false);
  log.Text.clear();
  Application->AddOnDeactivateHandler(VtMethod<&TLog::Second>(&log));
  Application->AddOnDeactivateHandler(VtMethod<&TLog::First>(&log), true);
  Application->SetActive(true);
  Application->SetActive(false);
  Application->RemoveOnDeactivateHandler(VtMethod<&TLog::First>(&log));
  Application->RemoveOnDeactivateHandler(VtMethod<&TLog::Second>(&log));
  Application->SetActive(true);
  Application->SetActive(false);
  EXPECT_EQ(log.Text, "A12DAD");
}

// Monitors answer from Qt's screens; a point off every screen gives the
// nearest one, or none when asked so.
TEST(LclScreen, Monitors)
{
  ASSERT_NE(Screen, nullptr);
  QScreen* primary = QGuiApplication::primaryScreen();
  const QRect g = primary->geometry();
  TMonitor* m = Screen->PrimaryMonitor();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->Primary());
  EXPECT_EQ(m->BoundsRect(), Bounds(g.x(), g.y(), g.width(), g.height()));
  EXPECT_EQ(Screen->Width(), g.width());
  EXPECT_EQ(Screen->Height(), g.height());
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
  EXPECT_EQ(Screen->MonitorFromPoint({g.x() + 5, g.y() + 5}), m);
  EXPECT_EQ(Screen->MonitorFromPoint({-100000, -100000}), m);
  EXPECT_EQ(Screen->MonitorFromPoint({-100000, -100000}, mdNull), nullptr);
  EXPECT_EQ(Screen->MonitorFromRect(Bounds(g.x() - 50, g.y() - 50, 100, 100)), m);
  EXPECT_EQ(Screen->MonitorFromRect(Bounds(-100000, -100000, 10, 10), mdPrimary), m);
}

// Screen.Cursor is the override cursor of the cursor registry, which
// Screen.Cursors reads and writes; crDefault lifts it.
TEST(LclScreen, CursorOverride)
{
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  TIconInfo info;
  info.hbmColor = &image;
  Screen->SetCursors(5, CreateIconIndirect(info));
  EXPECT_EQ(Screen->Cursors(5).shape(), Qt::BitmapCursor);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(5);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  Screen->SetCursors(5, nullptr);
  EXPECT_EQ(Screen->Cursors(5).shape(), Qt::ArrowCursor);
}

// An application frees its components while it still exists: an events
// object it owns leaves its list then (a sanitizer build sees the use of a
// freed list otherwise).
TEST(LclApplicationLife, OwnedComponentsGoFirst)
{
  TApplication* const saved = Application;
  auto app = std::make_unique<TApplication>();
  Application = app.get();
  auto* events = new TApplicationEvents(app.get());
  bool gone = false;
  struct TWatch : TComponent {
    bool* Gone;
    TWatch(TComponent* Target, bool* AGone) : TComponent(nullptr), Gone(AGone) { Target->FreeNotification(this); }
    void Notification(TComponent*, TOperation Operation) override
    {
      if (Operation == opRemove) *Gone = true;
    }
  } watch(events, &gone);
  app.reset();
  Application = saved;
  EXPECT_TRUE(gone);
}

// Title and Icon reach Qt: the display name and the window icon of the
// application, and a form's icon its window's.
TEST(LclApplicationLife, TitleAndIcons)
{
  Application->SetTitle("Duvessa");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Duvessa");
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  Application->Icon().SetImages({image});
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  TForm form(nullptr);
  form.Show();
  image.fill(Qt::green);
  form.Icon().SetImages({image});
  EXPECT_EQ(form.Widget()->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
  Application->Icon().SetImages({});
}
