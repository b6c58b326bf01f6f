// The main of every web test executable (the browser control, the views' web
// frame, the text views' previews): real widgets on Qt's offscreen platform
// (96 dots per inch at scale 1) in the Fusion style; DV_UI_TEST_PLATFORM
// names another platform for a run on a real display (xcb under Xvfb).
// Chromium's sandbox refuses to run as root: only then (a CI container) the
// tests turn it off; users always keep it.
#include "LclApplication.h"
#include "LclSystemColors.h"
#include "UiUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
  const char* platform = std::getenv("DV_UI_TEST_PLATFORM");
  ::setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
  // Offscreen has no OpenGL: Qt Quick, which shows Chromium's frames, draws in software.
  if (!platform || !*platform) ::setenv("QT_QUICK_BACKEND", "software", 1);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  testing::InitGoogleMock(&argc, argv);
  // Qt WebEngine shares its OpenGL contexts with the application's; set before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  return RUN_ALL_TESTS();
}
