// The tests of the program's controls run real widgets on Qt's offscreen platform (96 dots per
// inch at scale 1) in the Fusion style: no display is needed. DV_UI_TEST_PLATFORM names another
// platform for a run on a real display (xcb under Xvfb).
#include "LclApplication.h"
#include "LclSystemColors.h"
#include "UiUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace {

// Qt keeps the modifiers of the last key or mouse event a test sent as the
// live state (QGuiApplication::queryKeyboardModifiers, which the key
// messages read): each test starts with none held.
struct TReleaseModifiers : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override
  {
    if (QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier) return;
    QWidget sink;
    QTest::keyClick(&sink, Qt::Key_Escape);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  const char* platform = std::getenv("DV_UI_TEST_PLATFORM");
  ::setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
  testing::InitGoogleMock(&argc, argv);
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  LclInstallSystemColors();
  Application->Initialize();
  UiInitialize();
  testing::UnitTest::GetInstance()->listeners().Append(new TReleaseModifiers);
  return RUN_ALL_TESTS();
}
