// The desktop's light or dark choice from the desktop portal: the
// "color-scheme" key of "org.freedesktop.appearance" read through
// org.freedesktop.portal.Settings (Read, without starting a portal that is
// not running). A SettingChanged signal of that key, which Qt delivers on the
// main thread, only makes it read the portal again: what a signal carries is
// never taken, so no other program on the bus can set the answer. Only the
// theme manager (DvThemes.h) uses it.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class TDvAppearancePortal : public QObject {
  Q_OBJECT

public:
  // Reads the current choice (waiting at most ATimeoutMs) and subscribes to
  // changes on the session bus; without a bus or portal Dark stays unknown.
  explicit TDvAppearancePortal(std::function<void()> AOnChanged, int ATimeoutMs = 500);
  ~TDvAppearancePortal() override;

  // True for "prefer dark" (1), false for "prefer light" (2); unknown for "no
  // preference" (0), another value, or no portal.
  std::optional<bool> Dark() const { return FDark; }

private slots:
  void SettingChanged(const QString& ANamespace, const QString& AKey, const QDBusVariant& AValue);

private:
  void Read();

  std::function<void()> FOnChanged;
  int FTimeoutMs;
  std::optional<bool> FDark;
  bool FConnected = false;
};

// The bus the portal is read on: the session bus, or for tests the bus at the
// address set here (empty: the session bus again). A test sets its private
// bus this way because Qt keeps the first session bus it connected to, which
// other parts of the program (dialogs, the platform theme) may have opened.
void DvSetAppearancePortalBus(const std::string& Address);
QDBusConnection DvAppearancePortalBus();
