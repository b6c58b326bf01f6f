/*
 * Reads the desktop's colour scheme with one blocking D-Bus call in the constructor, then keeps it
 * current from the SettingChanged signal. Both sources pass through SchemeDark into FDark, which
 * is empty while the choice is unknown.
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
  // The cap of four bounds the work on nested input; a value wrapped deeper stays a QDBusVariant
  // and then fails the number conversion in SchemeDark.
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

}  // namespace

TDvAppearancePortal::TDvAppearancePortal(std::function<void()> AOnChanged, int ATimeoutMs)
    : FOnChanged(std::move(AOnChanged))
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribing before reading means a change made between the two steps still arrives as a
  // signal.
  FConnected = bus.connect(PortalService, PortalPath, SettingsInterface, "SettingChanged", this,
                           SLOT(SettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "Read");
  call << QString(AppearanceNamespace) << QString(ColorSchemeKey);
  call.setAutoStartService(false);
  // Blocks the calling thread; an error or a timeout comes back as another message type and leaves
  // FDark empty.
  const QDBusMessage reply = bus.call(call, QDBus::Block, ATimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
    FDark = SchemeDark(reply.arguments().first());
}

TDvAppearancePortal::~TDvAppearancePortal()
{
  if (FConnected)
    QDBusConnection::sessionBus().disconnect(PortalService, PortalPath, SettingsInterface, "SettingChanged", this,
                                             SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

void TDvAppearancePortal::SettingChanged(const QString& ANamespace, const QString& AKey, const QDBusVariant& AValue)
{
  // The signal reports other settings too, so both names must match.
  if (ANamespace != AppearanceNamespace || AKey != ColorSchemeKey) return;
  // Stored before the callback runs, so a callback that asks Dark() gets the new value.
  FDark = SchemeDark(AValue.variant());
  if (FOnChanged) FOnChanged();
}
