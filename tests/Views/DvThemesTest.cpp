// The theme manager against a desktop of the test's own: a private message
// bus on which the test serves the portal's Settings object and flips
// "color-scheme".
#include "DvThemes.h"

#include "DvAppearancePortal.h"
#include "DvFakePortalTestSupport.h"
#include "DvColors.h"
#include "DvImages.h"
#include "DvRuntimeVars.h"
#include "LclApplication.h"
#include "LclExtCtrls.h"
#include "LclForms.h"
#include "LclMessages.h"
#include "LclSystemColors.h"
#include "LclThemes.h"
#include "TestFiles.h"
#include "TestPrivateBus.h"
#include "UiImgList.h"
#include "UiSimpleTree.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace dvtest;

namespace {

// Runs the loop until Done answers true (false after three seconds).
bool WaitFor(const std::function<bool()>& Done) { return QTest::qWaitFor(Done, 3000); }


// A form that counts the style-changed notices it gets.
class TStyleForm : public TForm {
public:
  using TForm::TForm;
  int StyleChanged = 0;
  void WndProc(TLMessage& Message) override
  {
    if (Message.Msg == CM_STYLECHANGED) ++StyleChanged;
    TForm::WndProc(Message);
  }
};

}  // namespace

// Counts the theme manager's change notices.
struct TThemeChangeCount {
  int Count = 0;
  void Changed(void*) { ++Count; }
};

class DvThemeManagerTest : public testing::Test {
protected:
  DvThemeManagerTest()
  {
    Portal().SetScheme(0, false);
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~DvThemeManagerTest() override
  {
    ThemeManager.reset();
    // Back to the light look for the other tests.
    QApplication::setPalette(DvLightPalette());
    UiDarkViews = false;
    DvSetSharedViewColors(false);
    if (ImageManager) delete ImageManager;
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  void MakeManager()
  {
    ThemeManager = std::make_unique<TDvThemeManager>();
    ThemeManager->OnChange.Add(VtMethod<&TThemeChangeCount::Changed>(&Changes));
    // A round trip on the manager's bus: its signal subscription is in place.
    DvAppearancePortalBus().call(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
  }

  TTestFolder Settings;
  TThemeChangeCount Changes;
};

TEST_F(DvThemeManagerTest, DarkModeAppliesOnTheNextTurnOfTheLoop)
{
  GetDvColors().SetThemeMode(tmLight);
  ImageManager = TDvImages::CreateAlias(nullptr, DvGetImageManager(false));
  MakeManager();
  EXPECT_FALSE(UiDarkViews);
  EXPECT_EQ(ImageManager->AliasTarget(), DvGetImageManager(false));
  EXPECT_EQ(clAltPanel, TColor(0xEDE7E3));
  TStyleForm form(nullptr);
  Changes.Count = 0;

  GetDvColors().SetThemeMode(tmDark);
  EXPECT_FALSE(UiDarkViews);
  EXPECT_EQ(clAltPanel, TColor(0xEDE7E3));
  EXPECT_EQ(Changes.Count, 0);
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 1; })) << Changes.Count;
  QApplication::processEvents();
  EXPECT_EQ(Changes.Count, 1);
  EXPECT_TRUE(UiDarkViews);
  EXPECT_TRUE(DvIsAppDark());
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
  EXPECT_EQ(ImageManager->AliasTarget(), DvGetImageManager(true));
  EXPECT_EQ(ImageManager->MainImages->AliasTarget(), DvGetImageManager(true)->MainImages);
  EXPECT_EQ(form.StyleChanged, 1);
  // The dark column of the shared view colours.
  EXPECT_EQ(clAltPanel, clNone);
  EXPECT_EQ(clBlueLink, TColor(0xFF6926));
  EXPECT_EQ(clFaintLine, TColor(0x505050));
  EXPECT_EQ(clFindFail, TColor(0x000047));
  EXPECT_EQ(clGrayEdge, TColor(0x373737));
  EXPECT_EQ(clHexCurBgColor, TColor(0x7F7F00));
  EXPECT_EQ(clSearchHighlight, TColor(0x800000));
  EXPECT_EQ(clSidebarEdge, TColor(0x000000));

  // Another colour property changes nothing.
  GetFileColors().SetColorsEx2(fiSigLeft, true, 0x123456);
  GetDvColors().OnPropChanged.Notify(&GetDvColors(), 1);
  QTest::qWait(20);
  EXPECT_EQ(Changes.Count, 1);

  GetDvColors().SetThemeMode(tmLight);
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 2; })) << Changes.Count;
  EXPECT_FALSE(UiDarkViews);
  EXPECT_EQ(clAltPanel, TColor(0xEDE7E3));
  EXPECT_EQ(clSidebarEdge, TColor(0x909090));
  EXPECT_EQ(ImageManager->AliasTarget(), DvGetImageManager(false));
}

TEST_F(DvThemeManagerTest, LightModeKeepsLightColoursWhileTheDesktopGoesDark)
{
  GetDvColors().SetThemeMode(tmLight);
  MakeManager();
  EXPECT_FALSE(ThemeManager->IsSystemThemeDark());
  Portal().SetScheme(1);
  // The desktop's notice still runs a theme change.
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 1; })) << Changes.Count;
  EXPECT_TRUE(ThemeManager->IsSystemThemeDark());
  EXPECT_FALSE(UiDarkViews);
  EXPECT_FALSE(DvIsAppDark());
  EXPECT_EQ(clAltPanel, TColor(0xEDE7E3));
  Portal().SetScheme(2);
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 2; })) << Changes.Count;
  EXPECT_FALSE(ThemeManager->IsSystemThemeDark());
  // A notice's own value is never taken: the portal is read again.
  Portal().Announce(1);
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 3; })) << Changes.Count;
  EXPECT_FALSE(ThemeManager->IsSystemThemeDark());
}

TEST_F(DvThemeManagerTest, SystemModeFollowsTheDesktop)
{
  Portal().SetScheme(1, false);
  GetDvColors().SetThemeMode(tmSystem);
  MakeManager();
  // The desktop's choice was read as the manager started.
  EXPECT_TRUE(ThemeManager->IsSystemThemeDark());
  EXPECT_TRUE(UiDarkViews);
  EXPECT_EQ(clAltPanel, clNone);
  Portal().SetScheme(2);
  EXPECT_TRUE(WaitFor([&] { return !UiDarkViews.load(); }));
  EXPECT_EQ(ThemeManager->IsSystemThemeDark(), DvIsAppDark());
  EXPECT_EQ(clAltPanel, TColor(0xEDE7E3));
  // No preference: the platform palette decides (light here).
  Portal().SetScheme(0);
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 2; })) << Changes.Count;
  EXPECT_FALSE(ThemeManager->IsSystemThemeDark());
  EXPECT_FALSE(UiDarkViews);
}

TEST_F(DvThemeManagerTest, AModeOutsideTheRangeKeepsThePaletteButRunsAFullChange)
{
  GetDvColors().SetThemeMode(tmDark);
  MakeManager();
  ASSERT_TRUE(UiDarkViews);
  const QColor window = QApplication::palette().color(QPalette::Window);
  TStyleForm form(nullptr);
  Changes.Count = 0;
  GetDvColors().SetThemeMode(static_cast<TDvThemeMode>(3));
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 1; })) << Changes.Count;
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), window);
  EXPECT_TRUE(UiDarkViews);
  EXPECT_EQ(form.StyleChanged, 1);
  EXPECT_EQ(clAltPanel, clNone);
}

TEST_F(DvThemeManagerTest, WithoutAnAliasSetNoSetIsMade)
{
  ASSERT_EQ(ImageManager, nullptr);
  GetDvColors().SetThemeMode(tmDark);
  TComponent* owner = Application;
  const int components = owner->ComponentCount();
  TStyleForm form(nullptr);
  MakeManager();
  EXPECT_TRUE(UiDarkViews);
  EXPECT_EQ(ImageManager, nullptr);
  EXPECT_EQ(owner->ComponentCount(), components);
  // The manager's own palette change raised no second theme change, and
  // freeing it leaves the theme services alone.
  EXPECT_EQ(form.StyleChanged, 1);
  ThemeManager.reset();
  EXPECT_FALSE(ThemeServices().OnThemeChange);
}

TEST_F(DvThemeManagerTest, AnApplicationPaletteChangeStartsAThemeChange)
{
  GetDvColors().SetThemeMode(tmLight);
  MakeManager();
  Changes.Count = 0;
  QApplication::setPalette(LclDarkPalette());
  EXPECT_TRUE(WaitFor([&] { return Changes.Count == 1; })) << Changes.Count;
  EXPECT_TRUE(UiDarkViews);
}

// A control that keeps the window colour as a value of its own takes the new
// one while its form is open: the tree's body, a panel down; a form placed
// inside another is told once.
TEST_F(DvThemeManagerTest, OpenControlsDownTheTreeTakeTheNewWindowColour)
{
  GetDvColors().SetThemeMode(tmLight);
  MakeManager();
  TStyleForm form(nullptr);
  form.SetBounds(20, 20, 320, 240);
  auto* panel = new TPanel(&form);
  panel->SetAlign(alClient);
  panel->SetParent(&form);
  auto* tree = new TUiSimpleTreeView(&form);
  tree->SetAlign(alClient);
  tree->SetParent(panel);
  tree->GetItems().AddNode(nullptr, true, "one");
  tree->GetItems().AddNode(nullptr, true, "two");
  tree->GetItems().SetExpanded(nullptr, true);
  auto* inner = new TStyleForm(&form);
  inner->SetBounds(0, 0, 40, 40);
  inner->SetParent(panel);
  form.Show();
  QApplication::processEvents();
  Changes.Count = 0;

  const auto windowColor = [] { return ColorToRGB(clWindow); };
  // A pixel below the rows, where only the background is painted.
  const auto bodyPixel = [tree] {
    QWidget* body = tree->Body().Handle();
    const QImage image = body->grab().toImage();
    const QColor c = image.pixelColor(image.width() / 2, image.height() - 4);
    return RGBToColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                      static_cast<std::uint8_t>(c.blue()));
  };
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const TColor light = windowColor();
  EXPECT_EQ(tree->Color(), light);
  EXPECT_EQ(bodyPixel(), light);
  form.Handle()->grab().save(folder + "/theme-tree-light.png");

  GetDvColors().SetThemeMode(tmDark);
  ASSERT_TRUE(WaitFor([&] { return Changes.Count == 1; })) << Changes.Count;
  QApplication::processEvents();
  const TColor dark = windowColor();
  ASSERT_NE(dark, light);
  EXPECT_TRUE(VtIsDarkerColor(dark, light));
  EXPECT_EQ(tree->Color(), dark);
  EXPECT_EQ(bodyPixel(), dark);
  EXPECT_EQ(form.StyleChanged, 1);
  EXPECT_EQ(inner->StyleChanged, 1);
  form.Handle()->grab().save(folder + "/theme-tree-dark.png");

  // And back: nothing keeps the dark colour.
  GetDvColors().SetThemeMode(tmLight);
  ASSERT_TRUE(WaitFor([&] { return Changes.Count == 2; })) << Changes.Count;
  QApplication::processEvents();
  EXPECT_EQ(tree->Color(), light);
  EXPECT_EQ(bodyPixel(), light);
}
