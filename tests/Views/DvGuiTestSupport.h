// Helpers of the window tests: a shown main window and loop rounds until a
// condition holds.
#pragma once

#include "DvForms.h"

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// A main window at a known place, shown.
inline std::unique_ptr<TDvForm> DvTestWindow()
{
  auto window = std::make_unique<TDvForm>(nullptr);
  window->SetCaption("Window");
  window->SetBounds(100, 120, 500, 360);
  window->Show();
  QApplication::processEvents();
  return window;
}

// Runs loop rounds with an idle pass each until Done (a bound on the rounds,
// not on time, keeps a broken test from hanging).
template <class F>
bool DvTestRunUntil(F Done)
{
  for (int round = 0; round < 400 && !Done(); ++round) {
    QApplication::processEvents();
    DvApplication->AppIdle();
  }
  return Done();
}

// Loop passes, each with an idle pass, until Done, for work that finishes on
// other threads (jobs); the 10 s bound only keeps a broken case from hanging.
inline bool DvTestWaitUntil(const std::function<bool()>& Done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done() && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    DvApplication->AppIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Done();
}
