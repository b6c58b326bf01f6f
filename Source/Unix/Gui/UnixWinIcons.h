// The application's icon, and the reader of the program's own pictures.
//
// A picture resource is looked up in the bundle's resources folder (Name as a
// PNG, BMP or SVG file), then among the pictures compiled into the program
// (":/duvessa/" + Name + ".svg" or ".png"). SVG pictures are rendered at the
// size asked for; every picture is read or rendered within the image limits
// of LclBitmaps.h, so an oversized or broken file is refused, never decoded.
#pragma once

#include "LclBitmaps.h"

#include <QImage>
#include <QSize>

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The picture of an image file or Qt resource path: an SVG file rendered at
// Size (empty: its own size), any other format read at its own size. Raises
// EInvalidGraphic for unreadable or oversized data.
QImage UnixReadImageFile(const std::string& FileName, QSize Size = {});
// The same at each of Sizes, in order, the file read and parsed once.
std::vector<QImage> UnixReadImageFileSizes(const std::string& FileName, std::span<const QSize> Sizes);
// The path of picture resource Name (see above); empty when there is none.
// Raises EResNotFound for a name that is not a plain resource name.
std::string UnixResourceImagePath(std::string_view Name);
// The picture resource Name (Size as UnixReadImageFile). Raises EResNotFound
// when there is none.
QImage UnixReadResourceImage(std::string_view Name, QSize Size = {});

class TWinIcon : public TIcon {
public:
  // The icon named by "CFBundleIconFile" in the bundle's Info.txt, else in
  // the compiled-in ":/duvessa/Info.txt", becomes the application's icon
  // (an SVG icon at 16 to 256 pixels). Raises EResNotFound when it is
  // missing.
  static void LoadApplicationIcon();
};
