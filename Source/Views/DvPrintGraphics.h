// Fonts and pictures of printed reports on QtGui: stored font definitions as
// QFonts, and report images (PNG bytes) as QImages and grey copies.
#pragma once

#include "VtGraphics.h"

#include <QFont>
#include <QImage>

#include <string>

// The QFont of a stored font definition: "default" is the application's
// font; the size's magnitude is in points (0 keeps the family's default).
QFont VtFontDefToFont(const TVtFontDef& FontDef);

// The picture of PNG bytes; a null image when Png is no picture QtGui reads.
QImage DvImageFromPng(const std::string& Png);
// A grey copy of a PNG picture, as PNG, its alpha kept; empty when Png is no
// picture QtGui can read.
std::string DvGreyPngImage(const std::string& Png);
