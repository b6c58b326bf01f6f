// The desktop's light or dark choice from the desktop portal: the
// "color-scheme" key of "org.freedesktop.appearance" read once through
// org.freedesktop.portal.Settings (Read, without starting a portal that is
// not running) and followed through its SettingChanged signal, which Qt
// delivers on the main thread. Only the theme manager (DvThemes.h) uses it.
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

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
  std::function<void()> FOnChanged;
  std::optional<bool> FDark;
  bool FConnected = false;
};
