// Window positions: the stored text of a window's position and the placement
// of a window from such a text on the screens attached now. Nothing here
// touches a window: the GUI gathers the facts of the form and of the screens,
// StrToFormPos answers where the form goes, and the GUI applies the answer.
//
// Position text: up to six fields joined by VtFieldsToStr (";", trailing empty
// fields dropped): left, top, right, bottom in screen pixels, "M" when the
// window is maximised, and its pixels per inch (empty for 96). A normal window
// at 100,120 of size 800x600 on a 96-dpi screen gives "100;120;900;720".
#pragma once

#include "LclTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Screen coordinates, origin at the top left, y growing downwards; Right and
// Bottom lie just outside the rectangle.
struct TDvPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TDvPoint&, const TDvPoint&) = default;
};

struct TDvRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TDvRect&, const TDvRect&) = default;
};

// A rectangle from its top-left corner and size.
inline TDvRect DvBounds(int X, int Y, int W, int H) { return {X, Y, X + W, Y + H}; }

// The window states a position keeps: wsNormal, wsMinimized, wsMaximized.
using TDvWindowState = TWindowState;

// One attached monitor: its whole area and the part windows may use (without
// menu bar, dock or panels).
struct TDvMonitor {
  TDvRect Bounds;
  TDvRect WorkArea;
};

// What placing a window needs to know of the screens.
struct TDvScreenFacts {
  // The visible area of the active screen (the one holding the focused window).
  TDvRect ActiveArea;
  std::vector<TDvMonitor> Monitors;
  // The frame's top-left corner of every other visible, not minimised window
  // of the application.
  std::vector<TDvPoint> OtherForms;
};

// The window owning a dialog.
struct TDvOwnerFacts {
  TDvRect Bounds;    // the owner's frame rectangle
  TDvRect WorkArea;  // the work area of the owner's monitor
};

// What placing and saving need to know of one window.
struct TDvFormFacts {
  // The window's bounds as the window system reports them: saved as the
  // position text and set by a placement.
  TDvRect Bounds;
  // The frame rectangle of the window in its normal state (title bar
  // included), in screen coordinates.
  TDvRect NormalFrame;
  // Frame height minus content height, rounded up.
  int TitleHeight = 0;
  // The user may resize the window (sizeable border or sizeable tool window).
  bool Sizeable = true;
  // A dialog; Owner is set when its owner is a window.
  bool IsDialog = false;
  std::optional<TDvOwnerFacts> Owner;
  // The dialog is shown as a sheet over its owner, SheetOffset pixels below
  // the owner's top.
  bool IsSheet = false;
  int SheetOffset = 0;
  int PixelsPerInch = 96;
  TDvWindowState WindowState = wsNormal;
};

// What the GUI does to the window.
enum TDvPlaceAction : std::uint8_t {
  paKeep,      // nothing: the window keeps its own placement
  paNormal,    // set Bounds
  paMaximize,  // set the state maximised, set Bounds (10x10 at the corner) and zoom
  paRestore,   // set the state back to normal, bounds untouched
};

struct TDvFormPlacement {
  TDvPlaceAction Action = paKeep;
  TDvRect Bounds;
};

// The position text of a window: its Bounds, "M" when maximised, its pixels
// per inch unless 96.
std::string FormPosToStr(const TDvFormFacts& Form);
// The placeholder position of the key listing: N+1;N+2;N+3;N+4;M;96.
std::string FormPosToStrDummy(int N);

// Where a window goes for a position text. Fields that do not parse fall back
// to the window's frame centred on the active screen (an empty text centres
// the window); a text written at another pixels per inch, or with a size
// below 100x20 or above 32768, is ignored. The place is moved into the work
// area (of the owner's monitor for a dialog with an owner, which is centred
// over it; of the monitor holding the place for other dialogs or without
// SpanMonitors; else of all monitors together), and cascaded down and right
// while another window has its corner there or no monitor holds it.
TDvFormPlacement StrToFormPos(const std::string& Text, const TDvFormFacts& Form, const TDvScreenFacts& Screen,
                              bool SpanMonitors = true);

// The work area of the monitor that shares the largest area with R, else of
// the one nearest to R; the active screen's area when no monitor is known.
TDvRect MonitorWorkareaRectFromRect(const TDvScreenFacts& Screen, const TDvRect& R);
// The work area of the monitor that holds P, else of the one nearest to P;
// the active screen's area when no monitor is known.
TDvRect MonitorWorkareaRectFromPoint(const TDvScreenFacts& Screen, TDvPoint P);
