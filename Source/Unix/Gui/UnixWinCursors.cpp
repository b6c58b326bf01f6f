/*
 * Cuts a picture strip into equal frames and builds one cursor from them. The resource overload
 * finds and reads the picture, redraws an SVG for dense screens, then hands the strip to the
 * bitmap overload, which checks and slices it.
 */
#include "UnixWinCursors.h"

#include "LclClasses.h"
#include "UnixWinIcons.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

#include <QGuiApplication>

#include <cmath>
#include <vector>

HCURSOR LoadAnimatedCursor(TBitmap& Strip, int FrameCount, TPoint HotSpot, const std::string& Name)
{
  const int height = Strip.Height();
  // The count is tested first, so the remainder never divides by zero. A height of 96 with 4
  // frames gives slices at 0, 24, 48 and 72; 100 with 3 is refused.
  if (FrameCount < 1 || height == 0 || height % FrameCount != 0)
    throw EInvalidGraphic(Format(VtLoadResString(SUnixBadCursorStrip), {Name, height, FrameCount}));
  const int frameHeight = height / FrameCount;
  const QImage& strip = Strip.Image();
  std::vector<HBITMAP> frames;  // freed on every way out
  std::vector<TIconInfo> infos;
  for (int i = 0; i < FrameCount; ++i) {
    TBitmap frame;
    frame.SetPixelFormat(pf32bit);
    frame.SetImage(strip.copy(0, i * frameHeight, strip.width(), frameHeight));
    frames.push_back(Create32BitAlphaBitmap(frame));
    // Holds a bare handle, so frames must live until CreateIconIndirect returns.
    infos.push_back(TIconInfo{false, HotSpot.X, HotSpot.Y, nullptr, frames.back().get()});
  }
  return CreateIconIndirect(infos);
}

HCURSOR LoadAnimatedCursor(std::uintptr_t, const std::string& ResourceName, int FrameCount, TPoint HotSpot)
{
  const std::string path = UnixResourceImagePath(ResourceName);
  if (path.empty()) throw EResNotFound(Format(VtLoadResString(SLclResourceNotFound), {ResourceName}));
  QImage image = UnixReadImageFile(path);
  // An SVG strip is drawn again with the pixels of the screen's ratio.
  const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  if (ratio > 1 && path.ends_with(".svg")) {
    // The first read supplies the natural size: 32 by 128 at ratio 1.5 is redrawn as 48 by 192.
    image = UnixReadImageFile(path, QSize(static_cast<int>(std::ceil(image.width() * ratio)),
                                          static_cast<int>(std::ceil(image.height() * ratio))));
    image.setDevicePixelRatio(ratio);
  }
  TBitmap strip;
  strip.SetImage(image);
  return LoadAnimatedCursor(strip, FrameCount, HotSpot, ResourceName);
}
