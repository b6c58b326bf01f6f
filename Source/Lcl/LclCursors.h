// Cursors: TCursor values map to Qt's shapes; cursors made from pictures
// (CreateIconIndirect) carry a hot spot and one or more frames, and are
// registered under a TCursor number in the cursor registry, which the
// screen's Cursors[] reads and writes. An animated cursor's frames are
// swapped by one timer, on the widget under the pointer and on the override
// cursor, while any widget shows it.
#pragma once

#include "LclTypes.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class QWidget;
class TBitmap;

// Cursors beyond LclTypes.h's, mapped by LclCursorShape: the vertical
// split, size-all and closed-hand (dragging a picture; no standard number,
// so one outside the LCL's range) cursors.
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crClosedHand = -40;

// A cursor made from pictures: its frames (one for a still cursor) and the
// time each shows.
struct TLclCursorImage {
  std::vector<QCursor> Frames;
  int Interval = 60;  // milliseconds per frame
  bool Animated() const { return Frames.size() > 1; }
};
// The widget set's cursor and icon handle; the registry owns what it holds.
using HCURSOR = std::unique_ptr<TLclCursorImage>;
using HICON = HCURSOR;
// The widget set's bitmap: image data the caller owns.
using HBITMAP = std::unique_ptr<QImage>;

// A 32-bit bitmap with alpha of Bitmap's pixels (premultiplied ARGB).
HBITMAP Create32BitAlphaBitmap(TBitmap& Bitmap);

// One frame of a cursor or icon: its colour bitmap, an optional mask whose
// white pixels are left out, and the hot spot.
struct TIconInfo {
  bool fIcon = false;
  int xHotspot = 0;
  int yHotspot = 0;
  const QImage* hbmMask = nullptr;
  const QImage* hbmColor = nullptr;
};
// A cursor (or icon) of one frame, or an animated one of the frames in
// order; nullptr when a frame has no colour bitmap.
HCURSOR CreateIconIndirect(const TIconInfo& Info);
HCURSOR CreateIconIndirect(const std::vector<TIconInfo>& Frames);

// The registered cursors by number. Main thread only.
class TLclCursorRegistry {
public:
  TLclCursorRegistry();
  ~TLclCursorRegistry();

  // Screen.Cursors[Index] written: the registry takes Handle (nullptr drops
  // the registered one, so the standard shape shows again).
  void SetCursor(TCursor Index, HCURSOR Handle);
  // The registered cursor of Index, nullptr for none.
  const TLclCursorImage* Cursors(TCursor Index) const;
  // What Index shows now: a registered cursor's current frame, else the
  // standard shape.
  QCursor Cursor(TCursor Index) const;

  // Shows Index on Widget (crDefault: the parent's cursor). The widget
  // follows when Index is registered again; an animated cursor keeps being
  // animated while the pointer is over the widget.
  void Apply(QWidget& Widget, TCursor Index);
  // The application's override cursor (Screen.Cursor): crDefault removes ours.
  void SetOverride(TCursor Index);
  TCursor Override() const { return FOverride; }

  // One step of the animation timer: the next frame of every animated
  // cursor, shown on the widget under the pointer and on the override.
  void Animate();
  bool Animating() const { return FTimer.isActive(); }

private:
  std::map<TCursor, std::unique_ptr<TLclCursorImage>> FCursors;
  std::map<TCursor, std::size_t> FFrame;            // current frame per animated cursor
  std::vector<std::pair<QPointer<QWidget>, TCursor>> FShown;  // widgets showing a number
  TCursor FOverride = crDefault;
  QTimer FTimer;

  void UpdateTimer();
};

// The registry of the application (made at first use).
TLclCursorRegistry& LclCursorRegistry();
