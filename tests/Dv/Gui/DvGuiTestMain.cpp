// The print tests run on Qt's offscreen platform: no display is needed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleMock(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
