// Animated cursors from a strip of frames stacked vertically in one picture.
#pragma once

#include "LclBitmaps.h"
#include "LclCursors.h"
#include "LclTypes.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>

inline constexpr TVtResourceString SUnixBadCursorStrip{
    "unixwincursors.sbadcursorstrip", "The cursor picture \"%s\" (%d pixels high) cannot be cut into %d frames"};

// A cursor whose frames are the strip's slices Strip.Width() wide and
// Height / FrameCount high, top first, each with HotSpot; the cursor
// registry swaps them while it shows. Raises EInvalidGraphic for a frame
// count below 1 or a height that is not a multiple of it (Name is the
// picture named in the message).
HCURSOR LoadAnimatedCursor(TBitmap& Strip, int FrameCount, TPoint HotSpot, const std::string& Name = {});
// The same of the picture resource ResourceName (UnixWinIcons.h); an SVG
// strip is drawn with the pixels of the screen's ratio. Instance is not
// used. Raises EResNotFound when the resource is missing.
HCURSOR LoadAnimatedCursor(std::uintptr_t Instance, const std::string& ResourceName, int FrameCount, TPoint HotSpot);
