// A desktop of the test's own for the appearance portal: a private message
// bus on which the test serves the portal's Settings object and flips
// "color-scheme". One bus and portal per test program (Portal()).
#pragma once

#include "DvAppearancePortal.h"
#include "TestPrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

namespace dvtest {

inline constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* SettingsInterface = "org.freedesktop.portal.Settings";

// The portal's Settings object: Read answers "color-scheme" (inside two
// variants, as the portals do), Set changes it and signals the change. It
// lives on a connection and thread of its own, so the manager's blocking
// read is answered while the main thread waits.
class TFakeSettings : public QDBusVirtualObject {
public:
  std::atomic<uint> Scheme{0};

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    if (Message.interface() != SettingsInterface || Message.member() != "Read") return false;
    const QList<QVariant> args = Message.arguments();
    if (args.size() != 2 || args[0].toString() != "org.freedesktop.appearance" || args[1].toString() != "color-scheme") {
      Connection.send(Message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
      return true;
    }
    QDBusVariant inner(QVariant::fromValue(Scheme.load()));
    Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    return true;
  }
};

class TFakePortal {
public:
  explicit TFakePortal(const std::string& Address)
  {
    FThread.start();
    FAnchor.moveToThread(&FThread);
    FSettings.moveToThread(&FThread);
    QMetaObject::invokeMethod(
        &FAnchor,
        [&] {
          FConnection = std::make_unique<QDBusConnection>(
              QDBusConnection::connectToBus(QString::fromStdString(Address), "dvtheme-portal"));
          FConnection->registerService("org.freedesktop.portal.Desktop");
          FConnection->registerVirtualObject(PortalPath, &FSettings);
        },
        Qt::BlockingQueuedConnection);
  }
  ~TFakePortal()
  {
    QMetaObject::invokeMethod(
        &FAnchor,
        [&] {
          FConnection->unregisterObject(PortalPath);
          FConnection.reset();
          QDBusConnection::disconnectFromBus("dvtheme-portal");
          FSettings.moveToThread(qApp->thread());
          FAnchor.moveToThread(qApp->thread());
        },
        Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
  }
  // 1 dark, 2 light, 0 no preference; with Signal the change is announced.
  void SetScheme(uint Scheme, bool Signal = true)
  {
    FSettings.Scheme = Scheme;
    if (Signal) Announce(Scheme);
  }
  // A change notice carrying Scheme, whatever Read answers.
  void Announce(uint Scheme)
  {
    QMetaObject::invokeMethod(
        &FAnchor,
        [&, Scheme] {
          QDBusMessage signal = QDBusMessage::createSignal(PortalPath, SettingsInterface, "SettingChanged");
          signal << QString("org.freedesktop.appearance") << QString("color-scheme")
                 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(Scheme)));
          FConnection->send(signal);
        },
        Qt::BlockingQueuedConnection);
  }

private:
  QThread FThread;
  QObject FAnchor;
  TFakeSettings FSettings;
  std::unique_ptr<QDBusConnection> FConnection;
};

// The bus and portal of the whole test program, which the manager reads
// instead of the session bus; the portal goes while the application still
// exists.
inline TFakePortal*& PortalInstance()
{
  static TFakePortal* portal = nullptr;
  return portal;
}

inline TFakePortal& Portal()
{
  static TPrivateBus bus;
  if (!PortalInstance()) {
    DvSetAppearancePortalBus(bus.Address());
    PortalInstance() = new TFakePortal(bus.Address());
    qAddPostRoutine([] {
      delete PortalInstance();
      PortalInstance() = nullptr;
    });
  }
  return *PortalInstance();
}

}  // namespace dvtest
