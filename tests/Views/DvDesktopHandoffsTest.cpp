// The windowed program's Reveal against a desktop of the test's own: a
// private message bus, with and without a file manager serving ShowItems.
#include "DvDesktopHandoffs.h"

#include "TestFiles.h"
#include "TestPrivateBus.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <string>
#include <vector>

namespace {

constexpr const char* FileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* FileManagerInterface = "org.freedesktop.FileManager1";

// The file manager's object: records the URLs ShowItems is given.
class TFakeFileManager : public QDBusVirtualObject {
public:
  std::vector<std::string> Shown;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    if (Message.interface() != FileManagerInterface || Message.member() != "ShowItems") return false;
    for (const QString& url : Message.arguments().value(0).toStringList()) Shown.push_back(url.toStdString());
    Connection.send(Message.createReply());
    return true;
  }
};

}  // namespace

TEST(DvDesktopHandoffsTest, RevealAsksTheFileManagerAndOpensTheHoldingFolderWhenNoneAnswers)
{
  TPrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "no message bus daemon";
  std::vector<std::string> opened;
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs({.OpenFile = [&opened](const std::string& Path) {
    opened.push_back(Path);
    return true;
  }, .LaunchURL = {}, .OpenInWebBrowser = {}, .Reveal = {}});
  DvSetDesktopHandoffsBus(bus.Address());
  DvInstallDesktopHandoffs();
  auto restore = VtOnScopeExit([&old] {
    VtSetDesktopHandoffs(old);
    DvSetDesktopHandoffsBus({});
    QDBusConnection::disconnectFromBus("dv-desktop-handoffs");
    QDBusConnection::disconnectFromBus("dv-fake-file-manager");
  });
  TTestFolder files;
  const std::string file = files.File("a b#1.txt");
  WriteTestFile(file, "x");
  const std::string folder = VtExtractFileDir(file);

  // Nobody serves the file manager: the folder that holds the file opens.
  VtRevealInFinder(file);
  EXPECT_TRUE(QTest::qWaitFor([&opened] { return !opened.empty(); }, 10000));
  EXPECT_EQ(opened, std::vector<std::string>{folder});

  // A file manager gets the file's URL, spaces and "#" encoded; nothing opens.
  QDBusConnection service =
      QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "dv-fake-file-manager");
  TFakeFileManager manager;
  ASSERT_TRUE(service.registerService(FileManagerInterface));
  ASSERT_TRUE(service.registerVirtualObject(FileManagerPath, &manager));
  opened.clear();
  VtRevealInFinder(file);
  EXPECT_TRUE(QTest::qWaitFor([&manager] { return !manager.Shown.empty(); }, 10000));
  EXPECT_EQ(manager.Shown, std::vector<std::string>{"file://" + folder + "/a%20b%231.txt"});
  QTest::qWait(100);
  EXPECT_TRUE(opened.empty());
  service.unregisterObject(FileManagerPath);
}
