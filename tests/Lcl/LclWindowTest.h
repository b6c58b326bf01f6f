// Control tests on windows: putting a control on a parent, showing a window
// and waiting until it is active, and a fixture that gives each test such a
// window to put its controls on.
#pragma once

#include "LclControls.h"
#include "LclInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

// Shows Window and makes it the active window (a fatal failure when it does
// not become active).
inline void LclTestShowActive(TWinControl& Window)
{
  Window.Show();
  QWidget* w = Window.Handle();
  w->activateWindow();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A control of class T on Parent at the given bounds (owned by Parent).
template <typename T>
T* LclTestAdd(TWinControl& Parent, int Left, int Top, int Width, int Height)
{
  auto* c = new T(&Parent);
  c->SetParent(&Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// Each test gets Window, a shown and active control of Width by Height
// (input installed), and makes its controls on it.
class TLclWindowTest : public testing::Test {
protected:
  TLclWindowTest(int Width, int Height) : FWidth(Width), FHeight(Height) {}
  void SetUp() override
  {
    LclInstallInput();
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, FWidth, FHeight);
    LclTestShowActive(*Window);
  }
  // A control of class T on Window at the given bounds (owned by Window).
  template <typename T>
  T* Make(int Left, int Top, int Width, int Height)
  {
    return LclTestAdd<T>(*Window, Left, Top, Width, Height);
  }
  // A key press on Window (the focused control takes it).
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    QTest::keyClick(Window->Handle()->windowHandle(), Key, Modifiers);
  }

  std::unique_ptr<TCustomControl> Window;

private:
  int FWidth;
  int FHeight;
};
