// Native-look painting of the program's self-drawn controls (speed and tool
// buttons, tab strips, list-table headers, drop-down fields, check boxes in
// tables) in the application style and its palette, light or dark, and the
// toolbar look of the desktop: rounded translucent backgrounds behind pressed,
// checked and hot buttons, a medium toolbar font, a small filled drop-down
// chevron.
//
// Buttons, pop-up fields and text fields are described as a cell (TUiNSCell)
// and drawn by UiDrawNSCell, the one place that turns a cell's kind and
// states into a style option and draws it. The dark appearance is
// UiDarkViews (DvRuntimeVars.h); bsForceDark draws a button dark while the
// views are light. Every routine restores the painter's state on every path,
// exceptions included. Main thread, inside painting.
//
//   TRect text = ClientRect();
//   UiDrawComboBox(this, Canvas(), text, Enabled(), Focused(), FHot, false, FDropped, true);
//   UiFitToCell(Canvas(), text, FCaption, taLeftJustify, taVerticalCenter);
#pragma once

#include "LclGraphics.h"
#include "LclTypes.h"
#include "UiDraw.h"

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <string>

class TBitmap;
class TControl;
class TCustomImageList;
class TGraphic;

enum TUiBtnStyle : std::uint8_t {
  btBevel, btCheck, btDisclosure, btDisclosureTriangle, btGradient, btHelp, btPopup, btPush, btRadio, btRound,
  btRoundedTextured, btSquare
};

enum TUiBtnLayout : std::uint8_t { blImageBottom, blImageLeft, blImageLeftFlush, blImageRight, blImageTop };

enum TUiBtnState : std::uint8_t {
  bsChecked, bsDefaulted, bsDisabled, bsDropDown, bsDropDownPressed, bsFlat, bsFocused, bsHot, bsPressed,
  bsTransparent, bsWordWrap, bsForceDark
};
using TUiBtnStates = TVtSet<TUiBtnState>;

enum TUiHeaderStyle : std::uint8_t { hsNormal, hsOSXFinder };

// ---------------------------------------------------------------------------
// Appearance

// The palette native-look painting uses: the application's, or, when Dark
// while the application's palette is a light one, the program's dark palette.
QPalette UiNativePalette(bool Dark);

// The text colour of window-frame controls: the palette's window-text colour
// with alpha 1 when pressed, else 0.8; times 0.75 in the dark appearance;
// times 0.6 (dark) or 0.45 (light) when not enabled; times 0.4 when the
// window is not active.
QColor UiGetCocoaWindowFrameTextColor(bool AEnabled, bool APressed, bool AActive);

// ---------------------------------------------------------------------------
// Cells

// What a cell draws: a button of the style table's button type and bezel
// style, a pop-up button (a closed combo box), a bezeled text field, or a
// table header's sort indicator.
enum class TUiNSCellKind : std::uint8_t { Button, PopUpButton, TextField, HeaderSortIndicator };

// Button types and bezel styles of the style table.
inline constexpr int UiButtonToggle = 2, UiButtonSwitch = 3, UiButtonRadio = 4, UiButtonOnOff = 6,
                     UiButtonBevel = 15;
inline constexpr int UiBezelRounded = 1, UiBezelDisclosure = 5, UiBezelCircular = 7, UiBezelHelp = 9,
                     UiBezelSmallSquare = 10, UiBezelTexturedRounded = 11, UiBezelRecessed = 13,
                     UiBezelRoundedDisclosure = 14;
// Image positions: none, left, right, below, above.
inline constexpr int UiImageNone = 0, UiImageLeft = 2, UiImageRight = 3, UiImageBelow = 4, UiImageAbove = 5;

struct TUiNSCell {
  TUiNSCellKind Kind = TUiNSCellKind::Button;
  int ButtonType = UiButtonOnOff;
  int BezelStyle = UiBezelRounded;
  bool Enabled = true;
  bool Highlighted = false;  // pressed
  bool On = false;           // checked, a disclosure open, a sort ascending
  bool Bordered = true;
  bool Defaulted = false;
  bool Focused = false;
  bool WordWrap = false;
  bool Dark = false;         // draws with UiNativePalette(true)
  QString Title;
  int ImagePosition = UiImageNone;
  QPixmap Image;             // at its device pixel ratio
  TGraphic* Glyph = nullptr; // drawn through the canvas where no Image is set
};

// Draws Cell into R. Check boxes, radio buttons, disclosure triangles and
// text fields are the style's own; push buttons get the style's bezel with
// image and title laid out here: with the image left or above, the two are
// centred as a group (4 pixels apart); right or below, the title takes the
// middle and the image sits at that side.
void UiDrawNSCell(TCanvas& ACanvas, const TRect& R, const TUiNSCell& Cell, const TControl* AControl);
// The part of R a cell leaves for its text: inside a text field's bezel, a
// pop-up button's edit field, a button's contents; R itself for the others.
TRect UiNSCellDrawingRect(const TUiNSCell& Cell, const TRect& R, const TControl* AControl);

// A button through a cell: the style decides the kind of cell, the states its
// look (see the style table of TUiBtnStyle); bsFlat draws only a pressed,
// checked or hot button's bezel. bsDropDown adds a filled triangle in the
// canvas font colour, in a strip at the right when there is a caption or an
// image. Margin and Spacing do not move anything: the cell lays out image and
// title. The canvas font is the control's afterwards.
void UiDrawBtn(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TBitmap* ABitmap,
               TCustomImageList* AImages, int AImageIndex, const std::string& ACaption, TUiBtnStates AStates,
               TUiBtnLayout ALayout, int AMargin, int ASpacing, TUiBtnStyle AStyle);

// A themed check box in its checked state and its pressed, hot, normal or
// disabled form.
void UiDrawCheckBox(const TControl* AControl, TCanvas& ACanvas, const TRect& R, bool AChecked, bool AEnabled,
                    bool AHot, bool APressed);
// A drop-down field's frame; R becomes its text area. Native: a closed
// combo box filling R, its whole frame inside, highlighted when enabled and
// focused or dropped down; text area (Left + 3, Top - 3, Right - scroll-bar width - 6,
// Bottom). Otherwise the themed drop-down button: R less the button's width,
// its content inset by 2.
void UiDrawComboBox(const TControl* AControl, TCanvas& ACanvas, TRect& R, bool AEnabled, bool AFocused, bool AHot,
                    bool AHotButton, bool ADroppedDown, bool ANative);
// The combo box's drop-down button as a frame control: pushed and flat when
// pressed, inactive when not enabled.
void UiDrawComboBoxDropDownBtn(const TControl* AControl, TCanvas& ACanvas, const TRect& R, bool AEnabled, bool,
                               bool APressed);
// An empty bezeled text field; R becomes its text area inside the bezel.
void UiDrawEdit(const TControl* AControl, TCanvas& ACanvas, TRect& R, bool AEnabled, bool, bool);

// ---------------------------------------------------------------------------
// The toolbar look

// The drop-down chevron 4.5 pixels wide and 2.75 high with its top left at
// P, in UiGetCocoaWindowFrameTextColor.
void UiDrawDropDownArrow(TCanvas& ACanvas, QPointF P, bool AEnabled, bool APressed, bool AActive);

// Caption in the toolbar font and UiGetCocoaWindowFrameTextColor, at R's top
// left, or placed in R by the alignments. Nothing for an empty caption.
void UiDrawToolbarText(TCanvas& ACanvas, const TRect& R, const std::string& ACaption, bool AEnabled, bool APressed,
                       bool AActive);
void UiDrawToolbarText(HDC DC, const TRect& R, const std::string& ACaption, bool AEnabled, bool APressed,
                       bool AActive, TAlignment AAlign, TVerticalAlignment AVAlign);

// Where a toolbar button's parts go. Content: R less the split drop-down part
// (ArrowPart, empty without one). The image (when a list and an index >= 0
// are given) and the text (when there is a caption and ShowText is set or
// there is no image) are centred in the content, the text 2 pixels below the
// image. ArrowAt: the chevron's top left, at the arrow part's centre or to
// the right of the content's lower end; that image (else text) then moves
// left by half the chevron's reach, so the two are centred together.
struct TUiToolbarButtonLayout {
  TRect Content;
  TRect ArrowPart;
  TPoint ImagePos;
  TSize ImageSize;
  TPoint TextPos;
  TSize TextSize;
  QPointF ArrowAt;
};
TUiToolbarButtonLayout UiToolbarButtonLayout(const TControl* AControl, const TRect& R, TCustomImageList* AImages,
                                             int AImageIndex, const std::string& ACaption, bool ASplit,
                                             bool ADropDownArrow, bool AShowText);

// A toolbar-look button: a rounded translucent background (radius 5, inset
// by 1: 12.5 percent when pressed, 6.5 when checked or hot; black in light
// views, white in dark ones), the image (shadowed when pressed, disabled when
// not enabled or the window is not active), the text in the toolbar font and
// the chevron; ASplitBackground gives the split part a grey rounded box.
void UiDrawToolbarButton(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                         int AImageIndex, const std::string& ACaption, bool ASplit, bool ADropDownArrow,
                         bool AEnabled, bool AHot, bool APressed, bool AChecked, bool ASplitBackground,
                         bool AShowText);

// A flat speed-bar button: a sunken (pressed) or raised (hot) edge, image and
// caption side by side (4 apart) or stacked when Vertical, moved by (1, 1)
// when pressed, the chevron in a strip at the right with ADropDown, and a
// line under the caption in ALineColor unless clNone. The canvas font is the
// control's afterwards.
void UiDrawDropDownBtn(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                       int AImageIndex, const std::string& ACaption, bool AEnabled, bool AHot, bool APressed,
                       bool AVertical, bool ADropDown, TColor ALineColor);

// One column header: a translucent fill when pressed, the sort indicator when
// sorted, hairlines at top and bottom and a separator at the right (not for
// the last column), the image at the left and the caption (bold when sorted,
// regular otherwise) fitted into R less 6 on each side and less the
// indicator. Answers the caption's drawn width.
int UiDrawHeaderItem(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                     int AImageIndex, const std::string& ACaption, bool ALast, int, bool APressed, bool ASorted,
                     bool AAscending);
