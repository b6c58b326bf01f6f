// Visual-effect backgrounds: a record naming the material a drawn control
// shows behind its content, and the constants the controls use.
#pragma once

#include <cstdint>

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
