/*
 * Reads the desktop's colour scheme over D-Bus and keeps it as an optional bool that is empty
 * while the answer is unknown. Construction subscribes first and reads second; later a matching
 * signal leads to a new blocking read and then to the owner's callback. Constructor, reads and
 * destructor take the bus from DvAppearancePortalBus, so a test's address has to be set before the
 * object is made and stay the same while it lives.
 */
#include "DvAppearancePortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <utility>

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* SettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* AppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* ColorSchemeKey = "color-scheme";

// Read answers the value inside one variant, older portals inside two.
QVariant Unwrap(QVariant Value)
{
  // At most four layers are peeled, which bounds the loop whatever a reply nests: a variant in a
  // variant holding 1 takes two passes and yields 1.
  for (int depth = 0; depth < 4 && Value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    Value = qvariant_cast<QDBusVariant>(Value).variant();
  return Value;
}

std::optional<bool> SchemeDark(const QVariant& Value)
{
  bool ok = false;
  const uint scheme = Unwrap(Value).toUInt(&ok);
  if (!ok) return std::nullopt;
  if (scheme == 1) return true;
  if (scheme == 2) return false;
  return std::nullopt;
}

std::string& PortalBusAddress()
{
  static std::string address;
  return address;
}

}  // namespace

void DvSetAppearancePortalBus(const std::string& Address) { PortalBusAddress() = Address; }

QDBusConnection DvAppearancePortalBus()
{
  if (PortalBusAddress().empty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromStdString(PortalBusAddress()), "dv-appearance-portal");
}

TDvAppearancePortal::TDvAppearancePortal(std::function<void()> AOnChanged, int ATimeoutMs)
    : FOnChanged(std::move(AOnChanged)), FTimeoutMs(ATimeoutMs)
{
  QDBusConnection bus = DvAppearancePortalBus();
  if (!bus.isConnected()) return;
  // The slot's argument type must be known by name before connecting.
  qRegisterMetaType<QDBusVariant>();
  // From any sender: a notice only makes us read the portal again.
  FConnected = bus.connect(QString(), PortalPath, SettingsInterface, "SettingChanged", this,
                           SLOT(SettingChanged(QString, QString, QDBusVariant)));
  // Reading after subscribing means that a change between the two steps still arrives as a signal.
  Read();
}

void TDvAppearancePortal::Read()
{
  QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "Read");
  call << QString(AppearanceNamespace) << QString(ColorSchemeKey);
  call.setAutoStartService(false);
  const QDBusMessage reply = DvAppearancePortalBus().call(call, QDBus::Block, FTimeoutMs);
  // An error, a timeout or an empty reply clears the earlier answer instead of keeping it.
  FDark = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
              ? SchemeDark(reply.arguments().first())
              : std::nullopt;
}

TDvAppearancePortal::~TDvAppearancePortal()
{
  if (FConnected)
    DvAppearancePortalBus().disconnect(QString(), PortalPath, SettingsInterface, "SettingChanged", this,
                                             SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

void TDvAppearancePortal::SettingChanged(const QString& ANamespace, const QString& AKey, const QDBusVariant&)
{
  if (ANamespace != AppearanceNamespace || AKey != ColorSchemeKey) return;
  Read();
  // FDark is already updated here, so the callback can use Dark; it also runs when the value came
  // out the same.
  if (FOnChanged) FOnChanged();
}
