// The window and print tests run real widgets on Qt's offscreen platform in
// the Fusion style: no display is needed.
#include "LclApplication.h"
#include "LclSystemColors.h"
#include "UiUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's own settings (the file dialog's last folder and history) go to a
  // folder of this run: no test program starts where another one browsed.
  const QTemporaryDir qtSettings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qtSettings.path());
  testing::InitGoogleMock(&argc, argv);
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  return RUN_ALL_TESTS();
}
