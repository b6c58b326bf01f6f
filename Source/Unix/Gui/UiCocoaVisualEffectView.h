// Visual-effect backgrounds: a record naming the material a drawn control
// shows behind its content, the constants the controls use, and the
// widget-set operations that give a control's widget its material. On Qt a
// material is an auto-filled background in one palette role (title bar and
// sidebar Window, content background Base, header Button, under-page Mid,
// selection Highlight).
//
// Also the local event monitor: watches the application's mouse events of
// chosen kinds while it lives, and may swallow them.
#pragma once

#include "LclControls.h"
#include "VtClasses.h"

#include <QPalette>

#include <cstdint>
#include <memory>

class QEvent;
class QWidget;

struct TUiCocoaVisualEffect {
  std::int64_t BlendingMode = 0;  // 0 behind the window, 1 within it
  bool Enabled = false;           // false: no material
  std::int64_t Material = 0;
  std::int64_t State = 0;         // 0 follows the window's active state
  friend bool operator==(const TUiCocoaVisualEffect&, const TUiCocoaVisualEffect&) = default;
};

inline constexpr TUiCocoaVisualEffect UiCocoaNoVisualEffect{0, false, 0, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaTitleBarVisualEffect{1, true, 3, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaSidebarVisualEffect{0, true, 7, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaSidebarSelectedVisualEffect{0, true, 4, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaContentBackgroundVisualEffect{1, true, 18, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaContentHeaderVisualEffect{1, true, 10, 0};
inline constexpr TUiCocoaVisualEffect UiCocoaUnderPageVisualEffect{0, true, 22, 0};

class TUiCocoaWSVisualEffectCustomControl {
public:
  // The drawn widget of a custom control, with AEffect's material when
  // enabled (the control's visibility is pushed afterwards, as for any widget).
  static QWidget* CreateHandleWithVisualEffect(TWinControl& AWinControl, const TCreateParams& AParams,
                                               const TUiCocoaVisualEffect& AEffect);
  // A changed record on an existing widget: made again (RecreateWnd) when
  // whether it shows a material differs from Enabled, else the material
  // updated in place; nothing without a widget.
  static void SetVisualEffect(TWinControl& AControl, const TUiCocoaVisualEffect& AEffect);
  // Whether the widget shows a material, and the palette role of a material.
  static bool HasVisualEffect(const QWidget& AWidget);
  static QPalette::ColorRole MaterialRole(std::int64_t AMaterial);
  // Puts the widget's material back (after its background was reset).
  static void ApplyVisualEffect(QWidget& AWidget, const TUiCocoaVisualEffect& AEffect);
};

// Event kinds of a monitor's mask: 1 << the kind's number.
inline constexpr std::uint64_t UiNSEventMaskLeftMouseDown = 1ull << 1;
inline constexpr std::uint64_t UiNSEventMaskLeftMouseUp = 1ull << 2;
inline constexpr std::uint64_t UiNSEventMaskRightMouseDown = 1ull << 3;
inline constexpr std::uint64_t UiNSEventMaskRightMouseUp = 1ull << 4;
inline constexpr std::uint64_t UiNSEventMaskMouseMoved = 1ull << 5;
inline constexpr std::uint64_t UiNSEventMaskLeftMouseDragged = 1ull << 6;
inline constexpr std::uint64_t UiNSEventMaskRightMouseDragged = 1ull << 7;
inline constexpr std::uint64_t UiNSEventMaskScrollWheel = 1ull << 22;
inline constexpr std::uint64_t UiNSEventMaskOtherMouseDown = 1ull << 25;
inline constexpr std::uint64_t UiNSEventMaskOtherMouseUp = 1ull << 26;
inline constexpr std::uint64_t UiNSEventMaskOtherMouseDragged = 1ull << 27;

// The handler gets each matching event (Sender the monitor); setting it to
// nullptr swallows the event, leaving it lets it pass.
using TUiNSEventMonitorProc = TVtMethodEvent<QEvent*&>;

// An application event filter for the mouse events of AMask, from
// construction to destruction (the handler never runs afterwards).
class TUiNSEventMonitor {
public:
  TUiNSEventMonitor(std::uint64_t AMask, TUiNSEventMonitorProc AProc);
  ~TUiNSEventMonitor();
  TUiNSEventMonitor(const TUiNSEventMonitor&) = delete;
  TUiNSEventMonitor& operator=(const TUiNSEventMonitor&) = delete;

  // The handler's answer for AEvent (nullptr: swallow).
  QEvent* HandleEvent(QEvent* AEvent);

private:
  class TFilter;
  TUiNSEventMonitorProc FProc;
  std::unique_ptr<TFilter> FFilter;
};
