/*
 * Shows a file in the desktop's file manager through a D-Bus call and opens the holding folder
 * instead when that fails. DvInstallDesktopHandoffs puts this in place as the Reveal handler; the
 * call is asynchronous, so its outcome arrives later through the event loop.
 */
#include "DvDesktopHandoffs.h"

#include "VtFileAPIShell.h"
#include "VtStrProcs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

namespace {

std::string& HandoffsBusAddress()
{
  static std::string address;
  return address;
}

QDBusConnection HandoffsBus()
{
  if (HandoffsBusAddress().empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromStdString(HandoffsBusAddress()), "dv-desktop-handoffs");
}

void OpenHoldingFolder(const std::string& Path)
{
  // The trailing delimiter goes first, so that "/a/b/" opens "/a" and not the folder itself.
  const std::string folder = VtExtractFileDir(VtExcludeTrailingPathDelimiter(Path));
  VtFileOpenWithAssocApp(folder.empty() ? std::string("/") : folder);
}

// Path is absolute (VtRevealInFinder made it so).
void RevealInFileManager(const std::string& Path)
{
  QDBusConnection bus = HandoffsBus();
  if (!bus.isConnected()) {
    OpenHoldingFolder(Path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(Path)).toString(QUrl::FullyEncoded)} << QString();
  // The caller does not wait. An error reply, or none within 5000 ms, leads to the fallback; Path
  // is captured by copy because this function has returned by then.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [Path](QDBusPendingCallWatcher* Watcher) {
    if (Watcher->isError()) OpenHoldingFolder(Path);
    Watcher->deleteLater();
  });
}

}  // namespace

void DvInstallDesktopHandoffs()
{
  // The set returned here is changed in Reveal alone and installed again, which keeps its other
  // members.
  TVtDesktopHandoffs handoffs = VtSetDesktopHandoffs({});
  handoffs.Reveal = &RevealInFileManager;
  VtSetDesktopHandoffs(std::move(handoffs));
}

void DvSetDesktopHandoffsBus(const std::string& Address) { HandoffsBusAddress() = Address; }
