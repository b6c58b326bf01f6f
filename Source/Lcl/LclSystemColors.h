// The system colours (clWindow, clHighlight ...) answered from the
// application's palette: LclInstallSystemColors installs the colour function
// of VtGraphics, which ColorToRGB calls for a colour with the high bit.
//
// The answers come from a table refreshed on the main thread when the
// palette changes, so any thread may ask (report workers paint too).
#pragma once

class QPalette;

// Fills the table from the application palette and keeps it in step with
// palette changes; call once, after the QApplication exists.
void LclInstallSystemColors();
// Reads the palette again (the palette-change filter calls it).
void LclRefreshSystemColors();

// The program's dark palette: what dark windows and controls draw with
// while the application itself is light.
QPalette LclDarkPalette();
