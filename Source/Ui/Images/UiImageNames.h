// The program's picture table: each image resource name (without resolution
// suffix or "_DARK") and where its picture comes from, an icon of the Breeze
// theme (a file path inside the theme's folder) or a picture compiled into
// the program (a file name of this folder, ":/duvessa/..." at run time).
#pragma once

#include "LclTypes.h"

#include <span>
#include <string_view>

struct TUiImageName {
  std::string_view Name;
  // "breeze:" + a path in the theme folder (the dark appearance takes the
  // same path in "breeze-dark"), or the file name of our own picture.
  std::string_view Light;
  // Our own picture's dark variant; empty: none (a theme icon always has one).
  std::string_view Dark;
  int Width = 16;  // at 96 pixels per inch
  int Height = 16;
  TPoint HotSpot;  // cursors
};

std::span<const TUiImageName> UiImageNames();
// The entry of Name (ASCII case ignored), nullptr when none.
const TUiImageName* UiFindImageName(std::string_view Name);
