// Drawing routines of the program's own controls, for their DoPaint: hatched
// backgrounds that move with scrolling, dotted and tracking lines, borders
// and 3D edges, cell text, images of image lists in their states, gradients,
// hairline shadows, owner-drawn list-box items, invalidating part of a
// control, and the style colours and fonts the theme services answer.
//
// Every routine draws on the canvas it is given (nothing happens on an
// unbound canvas) and changes its pen, brush and font only as stated; a
// routine that saves the painter's state restores it on every path,
// exceptions included. Main thread, inside painting.
//
//   void TMyView::DoPaint()
//   {
//     Canvas().Brush().SetStyle(bsBDiagonal);
//     UiDrawBG(this, Canvas(), ClientRect(), ScrollX, ScrollY);
//     UiDrawShadowLine(this, Canvas(), 0, 0, ClientWidth());
//   }
#pragma once

#include "LclControls.h"
#include "LclGraphics.h"
#include "LclThemes.h"
#include "LclTypes.h"

#include <QColor>

#include <cstdint>
#include <string>

class TBitmap;
class TCustomImageList;
class TCustomListBox;

// The border of the program's own main controls.
enum TUiBorderKind : std::uint8_t { bkNone, bkFlat, bkLowered };

// Where cell text sits vertically.
enum TVerticalAlignment : std::uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };

// ---------------------------------------------------------------------------
// Backgrounds and lines

// Fills R with the canvas brush. A clear brush (or a solid clNone one) draws
// nothing. A hatch brush draws its lines in the canvas font colour (the brush
// colour is set to it) over the previous brush colour (background mode
// opaque), its pattern shifted to (DX, -DY): views pass their scroll position
// so the hatching of missing content moves with the content.
void UiDrawBG(const TControl* AControl, TCanvas& ACanvas, const TRect& R, int DX, int DY);
// The hatch pattern's size: 8.
int UiDrawBGHatchSize(const TControl* AControl);

// A dotted line from the pen position to (X, Y): one pixel on, one off,
// starting on; the pen position moves there.
void UiDotTo(TCanvas& ACanvas, int X, int Y);

// A hairline separator from (X1, Y) to (X2, Y): black at 20 percent (100 in
// the dark appearance), one device pixel thick; on a 2x device a fainter
// device-pixel line (8 or 50 percent) lies above it.
void UiDrawShadowLine(const TControl* AControl, TCanvas& ACanvas, int Y, int X1, int X2);

// An inverting vertical line (X, Y1) to (X, Y2) in white with pen mode XOR:
// drawing it twice restores the pixels. The pen mode is copy afterwards.
// Qt draws only inside paint events, so a tracking control keeps the line's
// X and repaints; its paint draws the line.
void UiDrawTrackLine(TCanvas& ACanvas, int X, int Y1, int Y2);

// A linear gradient from C1 to C2 in Steps bands over (X, Y, W, H), left to
// right when Horizontal, else top to bottom. Steps is kept within 2 to 255;
// an empty size draws nothing.
void UiGradientFill(TCanvas& ACanvas, bool Horizontal, TColor C1, TColor C2, int X, int Y, int W, int H,
                    int Steps);

// ---------------------------------------------------------------------------
// Borders, edges and focus

// bkLowered: a $C3C3C3 outline of R (brush clear, pen width 1 afterwards);
// the other kinds draw nothing.
void UiDrawBorder(TCanvas& ACanvas, const TRect& R, TUiBorderKind Kind);
// bkFlat adds the client edge (a sunken frame the widget draws) to Params.
void UiDrawBorderCreate(TCreateParams& Params, TUiBorderKind Kind);
// The drawing rectangle inside the border, from (0, 0, Width, Height): bkFlat
// less 2 at the right and bottom, bkLowered inset by 1; never inverted.
TRect UiDrawBorderRect(const TControl* AControl, TUiBorderKind Kind);
// A 3D edge on the sides Borders names: the outer ring, then the inner one.
void UiDrawEdge(TCanvas& ACanvas, const TRect& R, TEdgeStyle Inner, TEdgeStyle Outer, TEdgeBorders Borders);

// Focus is shown by the system's focus ring: these draw nothing.
inline void UiDrawFocusRect(const TControl*, TCanvas&, const TRect&) {}
inline void UiEraseBackground(const TControl*, TCanvas&) {}
inline bool UiNeedFocusRect(const TWinControl*) { return true; }
// The canvas colours after an owner-drawn focused item: brush the control's
// Color (solid), font the control font's colour, pen black.
void UiDrawFocusRectPrep(const TControl* AControl, TCanvas& ACanvas);

// ---------------------------------------------------------------------------
// Images and text

// Bitmap at (X, Y) through the canvas's bitmap drawing.
void UiDrawGlyph(TCanvas& ACanvas, int X, int Y, TBitmap& Bitmap, bool, bool);
// Image Index of Images at the control's resolution: disabled when not
// Enabled, shadowed when pressed, else normal.
void UiDrawImage(const TControl* AControl, TCanvas& ACanvas, int X, int Y, TCustomImageList* Images, int Index,
                 bool Enabled, bool, bool Pressed);
// With Overlay >= 0 and Enabled: the image, then image Overlay of the same
// list over it; otherwise UiDrawImage of the image.
void UiDrawImageOverlay(const TControl* AControl, TCanvas& ACanvas, int X, int Y, TCustomImageList* Images,
                        int Index, int, int, int Overlay, bool Enabled);
// Text with its top left at R's, in the canvas font and Color (which may be
// translucent); no background.
void UiDrawText(TCanvas& ACanvas, const TRect& R, const std::string& Text, const QColor& Color);
// Text shortened with "..." to R's width and placed in R by the alignments;
// a solid brush (not clNone) fills R first. An empty text draws nothing.
void UiFitToCell(TCanvas& ACanvas, const TRect& R, const std::string& Text, TAlignment Alignment,
                 TVerticalAlignment VAlignment);

// ---------------------------------------------------------------------------
// Clipping and invalidating

// Whether R meets the canvas's clip rectangle.
bool UiInClipRgn(TCanvas& ACanvas, const TRect& R);
// Repaints R of the control: a windowed control's own widget, a graphic
// control's parent at R moved by the control's Left and Top. Nothing while
// the widget that would repaint does not exist.
void UiInvalidateRect(TControl* AControl, const TRect& R);

// ---------------------------------------------------------------------------
// Owner-drawn list-box items

// Brush and font colours for item Index of Box in State. Disabled (the box,
// or the item of a check-list box): selected $808080 on white text, others
// $A0A0A0 text. Selected: the highlight and its text when the item is focused
// in an active window, else the inactive highlight with the window text.
// The brush is clear when its colour is clWindow, solid otherwise.
void UiListBoxDrawPrep(TCustomListBox* Box, int Index, TOwnerDrawState State);
// Fills R and draws the item's text 2 pixels in, single line, vertically
// centred, "&" shown as it is.
void UiListBoxDraw(TCustomListBox* Box, int Index, const TRect& R);
// After a focused item: UiDrawFocusRectPrep of the box.
void UiListBoxDrawCleanup(TCustomListBox* Box, TOwnerDrawState State);

// ---------------------------------------------------------------------------
// Theme services with the style vocabulary of the other toolkit

enum TStyleColor : std::uint8_t {
  scBorder, scButtonDisabled, scButtonFocused, scButtonHot, scButtonNormal, scButtonPressed, scCategoryButtons,
  scCategoryButtonsGradientBase, scCategoryButtonsGradientEnd, scCategoryPanelGroup, scComboBox,
  scComboBoxDisabled, scEdit, scEditDisabled, scGrid, scGenericBackground, scGenericGradientBase,
  scGenericGradientEnd, scHintGradientBase, scHintGradientEnd, scListBox, scListBoxDisabled, scListView, scPanel,
  scPanelDisabled, scSplitter, scToolBarGradientBase, scToolBarGradientEnd, scTreeView, scWindow
};

enum TStyleFont : std::uint8_t {
  sfButtonTextDisabled, sfButtonTextFocused, sfButtonTextHot, sfButtonTextNormal, sfButtonTextPressed,
  sfCaptionTextInactive, sfCaptionTextNormal,
  sfCategoryPanelGroupHeaderHot, sfCategoryPanelGroupHeaderNormal, sfCatgeoryButtonsCategoryNormal,
  sfCatgeoryButtonsCategorySelected, sfCatgeoryButtonsHot, sfCatgeoryButtonsNormal, sfCatgeoryButtonsSelected,
  sfCheckBoxTextDisabled, sfCheckBoxTextFocused, sfCheckBoxTextHot, sfCheckBoxTextNormal, sfCheckBoxTextPressed,
  sfComboBoxItemDisabled, sfComboBoxItemFocused, sfComboBoxItemHot, sfComboBoxItemNormal, sfComboBoxItemSelected,
  sfEditBoxTextDisabled, sfEditBoxTextFocused, sfEditBoxTextHot, sfEditBoxTextNormal, sfEditBoxTextSelected,
  sfGridItemFixedHot, sfGridItemFixedNormal, sfGridItemFixedPressed, sfGridItemNormal, sfGridItemSelected,
  sfGroupBoxTextDisabled, sfGroupBoxTextNormal,
  sfHeaderSectionTextDisabled, sfHeaderSectionTextHot, sfHeaderSectionTextNormal, sfHeaderSectionTextPressed,
  sfListItemTextDisabled, sfListItemTextFocused, sfListItemTextHot, sfListItemTextNormal, sfListItemTextSelected,
  sfMenuItemTextDisabled, sfMenuItemTextHot, sfMenuItemTextNormal, sfMenuItemTextSelected,
  sfPanelTextDisabled, sfPanelTextNormal,
  sfPopupMenuItemTextDisabled, sfPopupMenuItemTextHot, sfPopupMenuItemTextNormal, sfPopupMenuItemTextSelected,
  sfRadioButtonTextDisabled, sfRadioButtonTextFocused, sfRadioButtonTextHot, sfRadioButtonTextNormal,
  sfRadioButtonTextPressed,
  sfSmCaptionTextInactive, sfSmCaptionTextNormal,
  sfStatusPanelTextDisabled, sfStatusPanelTextNormal,
  sfTabTextActiveDisabled, sfTabTextActiveHot, sfTabTextActiveNormal, sfTabTextInactiveDisabled,
  sfTabTextInactiveHot, sfTabTextInactiveNormal,
  sfTextLabelDisabled, sfTextLabelFocused, sfTextLabelHot, sfTextLabelNormal,
  sfToolItemTextDisabled, sfToolItemTextHot, sfToolItemTextNormal, sfToolItemTextSelected,
  sfTreeItemTextDisabled, sfTreeItemTextFocused, sfTreeItemTextHot, sfTreeItemTextNormal, sfTreeItemTextSelected,
  sfWindowTextDisabled, sfWindowTextNormal
};

enum TStyleElement : std::uint8_t { seFont, seClient, seBorder };
using TStyleElements = TVtSet<TStyleElement>;

// The text formats the theme services' DrawText takes, each the text-drawing
// flag of the same name. In the unit's namespace: the text engine's format
// class is a TTextFormat too, and a text view includes both.
namespace UiDraw {
enum TTextFormat : std::uint8_t {
  tfCalcRect, tfCenter, tfLeft, tfNoPrefix, tfRight, tfRtlReading, tfSingleLine, tfVerticalCenter
};
using TTextFormats = TVtSet<TTextFormat>;
}  // namespace UiDraw

// The application's theme services, for any control.
TThemeServices& StyleServices(const TControl* AControl = nullptr);
TThemeServices& CocoaThemeServices();

// The extension operations on the theme services.
inline bool Enabled(const TThemeServices& Services) { return Services.ThemesEnabled(); }
bool DrawElement(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details, const TRect& R,
                 const TRect* ClipRect = nullptr);
bool DrawText(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details,
              const std::string& Text, TRect& R, UiDraw::TTextFormats Flags);
bool GetElementContentRect(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details,
                           const TRect& BoundingRect, TRect& ContentRect);
TColor GetStyleColor(const TThemeServices& Services, TStyleColor Color);
TColor GetStyleFontColor(const TThemeServices& Services, TStyleFont Font);
TColor GetSystemColor(const TThemeServices& Services, TColor Color);
inline bool IsSystemStyle(const TThemeServices&) { return false; }

// The colour of link-coloured text (pre titles, links) drawn beside text of
// colour AText: clBlueLink beside dark text, a light blue beside light text,
// so links stay readable on dark backgrounds.
TColor UiLinkColor(TColor AText);
