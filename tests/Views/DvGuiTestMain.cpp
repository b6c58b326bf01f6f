// The window and print tests run real widgets on Qt's offscreen platform in
// the Fusion style: no display is needed.
#include "LclApplication.h"
#include "LclSystemColors.h"
#include "UiUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>

int main(int argc, char** argv)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleMock(&argc, argv);
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  return RUN_ALL_TESTS();
}
