/*
 * Paints buttons, combo boxes, edit frames, header items and toolbar items on a canvas with Qt's
 * application style, theme services and direct painter calls. Push buttons, native combo boxes,
 * edits and the header's sort arrow are described as a TUiNSCell and go through UiDrawNSCell,
 * which turns the cell into a Qt style option. The toolbar routines bypass the cells: they compute
 * positions first, then draw the arrow, image and text with a translucent window text colour.
 * Canvas state is shared with the caller, so scope guards put the painter state or the control's
 * font back in several routines. Where a rectangle is passed by reference, it comes back as the
 * area left for the content.
 */
#include "UiNativeDraw.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclImageList.h"
#include "LclShims.h"
#include "LclSystemColors.h"
#include "LclThemes.h"
#include "UiControls.h"
#include "UiImages.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtStrProcs.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Restores the painter's state (and the canvas's background mode) when the
// scope ends, also on an exception.
class TSavedState {
public:
  explicit TSavedState(TCanvas& ACanvas) : FCanvas(ACanvas) { FCanvas.SaveHandleState(); }
  ~TSavedState() { FCanvas.RestoreHandleState(); }
  // Not copyable: a copy would restore a second time for a single save and unbalance the canvas's
  // saved states.
  TSavedState(const TSavedState&) = delete;
  TSavedState& operator=(const TSavedState&) = delete;

private:
  TCanvas& FCanvas;
};

// Gives the canvas its control's font back when the scope ends (a routine
// that draws with other fonts), also on an exception.
struct TControlFontBack {
  // May be null; the canvas then keeps whatever font the routine left in it.
  const TControl* Control;
  TCanvas& Canvas;
  ~TControlFontBack()
  {
    if (Control) Canvas.SetFont(&Control->Font());
  }
};

// TRect's right and bottom lie outside the area, while QRect's right() and bottom() are the last
// pixels inside. Passing width and height keeps the size: Left 10 and Right 30 give a QRect of
// width 20 whose right() is 29.
QRect QtRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// The window of the control is the active one (no control: nothing is
// inactive).
bool WindowActive(const TControl* AControl)
{
  return !AControl || UiIsWindowHighlighted(AControl);
}

bool Designing(const TControl* AControl)
{
  return AControl && AControl->ComponentState().Contains(csDesigning);
}

// The first windowed control from AControl up, for the style's widget
// argument.
QWidget* CellWidget(const TControl* AControl)
{
  // A windowed control whose widget does not exist yet is passed over and the search goes on with
  // its parent. The result may be nullptr, which Qt's style calls accept.
  for (const TControl* c = AControl; c; c = c->Parent())
    if (dynamic_cast<const TWinControl*>(c) && c->Widget()) return c->Widget();
  return nullptr;
}

QStyle::State CellState(const TUiNSCell& Cell)
{
  QStyle::State state = Cell.Enabled ? QStyle::State_Enabled : QStyle::State_None;
  // Sunken and raised exclude each other, as do on and off below, so a style finds exactly one
  // state of each pair.
  if (Cell.Highlighted) state |= QStyle::State_Sunken;
  else state |= QStyle::State_Raised;
  state |= Cell.On ? QStyle::State_On : QStyle::State_Off;
  if (Cell.Focused) state |= QStyle::State_HasFocus;
  return state;
}

// A push button's image and title in the contents rectangle.
void DrawButtonLabel(QPainter& Painter, QStyle& Style, const QStyleOptionButton& Option, const TUiNSCell& Cell,
                     TCanvas& ACanvas, const QRect& Contents)
{
  // Measures with the painter's font, so UiDrawNSCell has to set that font before it calls this.
  const QFontMetrics metrics(Painter.font());
  // The title has its accelerator marks removed already: "&" is a letter.
  const int flags = Cell.WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  const QSize title =
      Cell.Title.isEmpty() ? QSize() : metrics.boundingRect(Contents, flags | Qt::AlignCenter, Cell.Title).size();
  QSize image;
  // The pixmap wins over the glyph. Its size is taken in device independent pixels: a 32 by 32
  // pixmap with ratio 2 takes up 16 by 16 here.
  if (!Cell.Image.isNull()) image = Cell.Image.deviceIndependentSize().toSize();
  else if (Cell.Glyph && !Cell.Glyph->Empty()) image = QSize(Cell.Glyph->Width(), Cell.Glyph->Height());
  constexpr int Gap = 4;
  // The gap separates two parts, so it vanishes when either the image or the title is missing.
  const int gap = image.isEmpty() || title.isEmpty() ? 0 : Gap;
  QRect imageRect, titleRect;
  const QPoint centre = Contents.center();
  switch (Cell.ImagePosition) {
    // Image and title are centred together as one block. With contents 100 wide, an image of 16
    // and a title of 40, the block is 60 wide: the image starts at 20 and the title at 40. The
    // title rectangle keeps the full height, and the centred text flags place the text vertically.
    case UiImageLeft: {
      const int left = Contents.left() + (Contents.width() - (image.width() + gap + title.width())) / 2;
      imageRect = QRect(QPoint(left, centre.y() - image.height() / 2), image);
      titleRect = QRect(QPoint(left + image.width() + gap, Contents.top()), QSize(title.width(), Contents.height()));
      break;
    }
    // The same block centring, but stacked: the image on top, the title below it over the full
    // width.
    case UiImageAbove: {
      const int top = Contents.top() + (Contents.height() - (image.height() + gap + title.height())) / 2;
      imageRect = QRect(QPoint(centre.x() - image.width() / 2, top), image);
      titleRect = QRect(Contents.left(), top + image.height() + gap, Contents.width(), title.height());
      break;
    }
    // Unlike the two cases above, the image is pinned to the edge and the title is centred in what
    // remains. The + 1 is needed because right() is the last pixel inside: with right() 99 and a
    // width of 16 the image covers 84 to 99.
    case UiImageRight:
      imageRect = QRect(QPoint(Contents.right() - image.width() + 1, centre.y() - image.height() / 2), image);
      titleRect = Contents.adjusted(0, 0, -(image.width() + gap), 0);
      break;
    case UiImageBelow:
      imageRect = QRect(QPoint(centre.x() - image.width() / 2, Contents.bottom() - image.height() + 1), image);
      titleRect = Contents.adjusted(0, 0, 0, -(image.height() + gap));
      break;
    // Any other position centres both in the same place, and the title is drawn after the image
    // and so on top of it.
    default:
      imageRect = QRect(QPoint(centre.x() - image.width() / 2, centre.y() - image.height() / 2), image);
      titleRect = Contents;
      break;
  }
  if (!image.isEmpty()) {
    if (!Cell.Image.isNull()) {
      // A disabled pixmap is passed through QIcon, which lets the style derive the greyed picture.
      // An enabled one is drawn directly.
      const QIcon::Mode mode = Cell.Enabled ? QIcon::Normal : QIcon::Disabled;
      Style.drawItemPixmap(&Painter, imageRect, Qt::AlignCenter,
                           Cell.Enabled ? Cell.Image : QIcon(Cell.Image).pixmap(image, Cell.Image.devicePixelRatio(), mode));
    } else {
      ACanvas.StretchDraw(Bounds(imageRect.left(), imageRect.top(), imageRect.width(), imageRect.height()),
                          *Cell.Glyph);
    }
  }
  if (!title.isEmpty())
    Style.drawItemText(&Painter, titleRect, flags | Qt::AlignCenter, Option.palette, Cell.Enabled, Cell.Title,
                       QPalette::ButtonText);
}

}  // namespace

// ---------------------------------------------------------------------------
// Appearance

QPalette UiNativePalette(bool Dark)
{
  const QPalette app = QApplication::palette();
  // An application palette whose window colour has a lightness below 128 is dark already and is
  // kept. The separate dark palette serves only for dark views in a light application.
  if (!Dark || app.color(QPalette::Window).lightness() < 128) return app;
  return LclDarkPalette();
}

QColor UiGetCocoaWindowFrameTextColor(bool AEnabled, bool APressed, bool AActive)
{
  const bool dark = UiDarkViews;
  // The states change only the opacity, by multiplication, and the hue stays the window text
  // colour. A light, enabled, unpressed item in an inactive window gets 0.8 * 0.4 = 0.32; a dark
  // one gets 0.8 * 0.75 * 0.4 = 0.24. Callers have to draw with a composition mode that blends, or
  // the states would not show as intended.
  double alpha = APressed ? 1 : 0.8;
  if (dark) alpha *= 0.75;
  if (!AEnabled) alpha *= dark ? 0.6 : 0.45;
  if (!AActive) alpha *= 0.4;
  QColor c = UiNativePalette(dark).color(QPalette::Active, QPalette::WindowText);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// ---------------------------------------------------------------------------
// Cells

void UiDrawNSCell(TCanvas& ACanvas, const TRect& R, const TUiNSCell& Cell, const TControl* AControl)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  // Covers the early returns of the cell kinds below, so the pen, brush, font and composition mode
  // set here do not leak into the caller's canvas.
  TSavedState saved(ACanvas);
  QStyle& style = *QApplication::style();
  QWidget* widget = CellWidget(AControl);
  // Cell.Dark can only add darkness: it forces the dark look in light views, but a cell cannot ask
  // for a light look in dark ones.
  QPalette palette = UiNativePalette(UiDarkViews || Cell.Dark);
  // Later lookups by role alone, such as Mid or Button for the help circle, then give the disabled
  // colours.
  if (!Cell.Enabled) palette.setCurrentColorGroup(QPalette::Disabled);
  const QRect rect = QtRect(R);
  // The style draws some parts with the painter's pen and brush: none of
  // the canvas's may show through.
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(palette.color(QPalette::ButtonText));
  painter->setBackgroundMode(Qt::TransparentMode);
  painter->setFont(ACanvas.Font().QtFont());

  switch (Cell.Kind) {
    case TUiNSCellKind::PopUpButton: {
      QStyleOptionComboBox option;
      option.rect = rect;
      option.palette = palette;
      option.state = CellState(Cell);
      // CellState has already made a highlighted cell sunken; the focus flag is added so that
      // styles which mark focus show it for the highlight as well.
      if (Cell.Highlighted) option.state |= QStyle::State_HasFocus;
      option.frame = true;
      option.editable = false;
      option.subControls = QStyle::SC_All;
      option.currentText = Cell.Title;
      style.drawComplexControl(QStyle::CC_ComboBox, &option, painter, widget);
      return;
    }
    case TUiNSCellKind::TextField: {
      QStyleOptionFrame option;
      option.rect = rect;
      option.palette = palette;
      option.state = (Cell.Enabled ? QStyle::State_Enabled : QStyle::State_None) | QStyle::State_Sunken;
      // The line width has to be filled in: Qt's common style draws the frame of a line edit panel
      // only when it is above 0.
      option.lineWidth = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
      option.midLineWidth = 0;
      style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, painter, widget);
      return;
    }
    case TUiNSCellKind::HeaderSortIndicator: {
      QStyleOptionHeader option;
      option.rect = rect;
      option.palette = palette;
      option.state = CellState(Cell);
      // On stands for the direction here, not for a pressed or checked state; UiDrawHeaderItem
      // passes its ascending flag in it.
      option.sortIndicator = Cell.On ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
      style.drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, painter, widget);
      return;
    }
    case TUiNSCellKind::Button:
      break;
  }

  QStyleOptionButton option;
  option.rect = rect;
  option.palette = palette;
  option.state = CellState(Cell);
  // The style lays out the indicator, icon and title of check boxes and radio buttons itself, so
  // the bezel style, the border and Cell.ImagePosition play no part for them.
  if (Cell.ButtonType == UiButtonSwitch || Cell.ButtonType == UiButtonRadio) {
    option.text = Cell.Title;
    if (!Cell.Image.isNull()) {
      option.icon = QIcon(Cell.Image);
      option.iconSize = Cell.Image.deviceIndependentSize().toSize();
    }
    style.drawControl(Cell.ButtonType == UiButtonSwitch ? QStyle::CE_CheckBox : QStyle::CE_RadioButton, &option,
                      painter, widget);
    return;
  }
  if (Cell.BezelStyle == UiBezelDisclosure) {
    // A 13 by 13 square around the centre pixel, cut to the cell when that is smaller. In a 20 by
    // 20 cell at 0 the centre is 9 and the arrow covers 3 to 15. Title and image are not drawn.
    option.rect = QRect(rect.center() - QPoint(6, 6), QSize(13, 13)).intersected(rect);
    style.drawPrimitive(Cell.On ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &option, painter,
                        widget);
    return;
  }
  if (Cell.BezelStyle == UiBezelHelp) {
    // The circle is 2 pixels smaller than the shorter side, which leaves room for the outline. In
    // a 21 by 21 cell at 0 the side is 19 and the circle runs from 1 to 20.
    const int side = std::min(rect.width(), rect.height()) - 2;
    const QRectF circle(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(Cell.Highlighted ? palette.color(QPalette::Midlight) : palette.color(QPalette::Button));
    painter->drawEllipse(circle);
    style.drawItemText(painter, circle.toRect(), Qt::AlignCenter, palette, Cell.Enabled, QStringLiteral("?"),
                       QPalette::ButtonText);
    return;
  }
  // From here on the cell is a push button. Without a border the bevel is still drawn while the
  // cell is on or highlighted, so a flat button gets a visible shape in those states.
  if (!Cell.Bordered) option.features |= QStyleOptionButton::Flat;
  if (Cell.Defaulted) option.features |= QStyleOptionButton::DefaultButton;
  if (Cell.Bordered || Cell.On || Cell.Highlighted)
    style.drawControl(QStyle::CE_PushButtonBevel, &option, painter, widget);
  if (Cell.BezelStyle == UiBezelRoundedDisclosure) {
    // Copying only the base part of the option keeps the palette and state while the rectangle
    // changes to 9 by 9 around the centre. The bevel is drawn before it, and the return skips the
    // title and image.
    QStyleOption arrow = option;
    arrow.rect = QRect(rect.center() - QPoint(4, 4), QSize(9, 9));
    style.drawPrimitive(Cell.On ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, painter,
                        widget);
    return;
  }
  // The style may answer an invalid rectangle; the label is then laid out in the whole cell.
  const QRect contents = style.subElementRect(QStyle::SE_PushButtonContents, &option, widget);
  DrawButtonLabel(*painter, style, option, Cell, ACanvas, contents.isValid() ? contents : rect);
}

// The area inside the cell's frame, asked from the same style and widget that UiDrawNSCell draws
// with, so the two agree on margins. For a button the push button contents are used whatever its
// ButtonType.
TRect UiNSCellDrawingRect(const TUiNSCell& Cell, const TRect& R, const TControl* AControl)
{
  QStyle& style = *QApplication::style();
  QWidget* widget = CellWidget(AControl);
  QRect inner;
  switch (Cell.Kind) {
    case TUiNSCellKind::TextField: {
      QStyleOptionFrame option;
      option.rect = QtRect(R);
      option.state = Cell.Enabled ? QStyle::State_Enabled : QStyle::State_None;
      option.lineWidth = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
      inner = style.subElementRect(QStyle::SE_LineEditContents, &option, widget);
      break;
    }
    case TUiNSCellKind::PopUpButton: {
      QStyleOptionComboBox option;
      option.rect = QtRect(R);
      option.frame = true;
      inner = style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
      break;
    }
    case TUiNSCellKind::Button: {
      QStyleOptionButton option;
      option.rect = QtRect(R);
      inner = style.subElementRect(QStyle::SE_PushButtonContents, &option, widget);
      break;
    }
    case TUiNSCellKind::HeaderSortIndicator:
      return R;
  }
  // With no usable answer from the style, the whole rectangle counts as content.
  if (!inner.isValid()) return R;
  // Converted back to an outside right and bottom: an inner rectangle with left 2 and width 96
  // gives Right 98, not the 97 that right() would return.
  return Rect(inner.left(), inner.top(), inner.left() + inner.width(), inner.top() + inner.height());
}

void UiDrawBtn(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TBitmap* ABitmap,
               TCustomImageList* AImages, int AImageIndex, const std::string& ACaption, TUiBtnStates AStates,
               TUiBtnLayout ALayout, int, int, TUiBtnStyle AStyle)
{
  // Declared before everything else, so it is destroyed last and the control's font comes back
  // after the final drawing step.
  const TControlFontBack fontBack{AControl, ACanvas};

  TUiNSCell cell;
  TRect work = R;
  const bool checked = AStates.Contains(bsChecked), pressed = AStates.Contains(bsPressed);
  const bool disabled = AStates.Contains(bsDisabled);
  // Flat buttons ignore AStyle. On follows both checked and pressed, even for a disabled button,
  // whereas the branch for the other buttons sets On and Highlighted only when enabled.
  if (AStates.Contains(bsFlat)) {
    cell.ButtonType = UiButtonToggle;
    cell.BezelStyle = UiBezelSmallSquare;
    cell.Enabled = !disabled;
    // Hot counts only for an enabled button, and design mode counts like hot. Clearing Bordered
    // below makes UiDrawNSCell leave out the bevel unless the cell is on or highlighted.
    if (checked || pressed || (AStates.Contains(bsHot) && !disabled) || Designing(AControl))
      cell.On = checked || pressed;
    else if (!AStates.Contains(bsTransparent))
      cell.Bordered = false;
    InflateRect(work, -1, -1);
  } else {
    // Indexed directly by the value of AStyle, with no range check: the rows have to stay in the
    // order of the style values, and a new style needs its row at the matching place.
    static constexpr struct {
      int ButtonType, BezelStyle;
    } Table[] = {
        {UiButtonBevel, UiBezelRounded},            // btBevel
        {UiButtonSwitch, UiBezelSmallSquare},       // btCheck
        {UiButtonOnOff, UiBezelRoundedDisclosure},  // btDisclosure
        {UiButtonOnOff, UiBezelDisclosure},         // btDisclosureTriangle
        {UiButtonOnOff, UiBezelRecessed},           // btGradient
        {UiButtonOnOff, UiBezelHelp},               // btHelp
        {UiButtonOnOff, UiBezelRounded},            // btPopup
        {UiButtonOnOff, UiBezelRounded},            // btPush
        {UiButtonRadio, UiBezelCircular},           // btRadio
        {UiButtonOnOff, UiBezelRounded},            // btRound
        {UiButtonToggle, UiBezelTexturedRounded},   // btRoundedTextured
        {UiButtonOnOff, UiBezelSmallSquare},        // btSquare
    };
    cell.ButtonType = Table[AStyle].ButtonType;
    cell.BezelStyle = Table[AStyle].BezelStyle;
    cell.Enabled = !disabled;
    if (!disabled) {
      cell.Highlighted = pressed;
      cell.On = checked;
    }
  }
  cell.Focused = AStates.Contains(bsFocused);
  cell.Defaulted = AStates.Contains(bsDefaulted);
  cell.WordWrap = AStates.Contains(bsWordWrap);
  cell.Dark = AStates.Contains(bsForceDark);

  // The drop-down triangle's strip, drawn after the cell.
  TRect strip = work;
  // Half the width of the triangle's base and also its height.
  int arm = ScaleValue(AControl, 3);
  const bool dropDown = AStates.Contains(bsDropDown);
  if (dropDown) {
    const bool hasImage = (AImages && AImages->Width() > 0 && AImageIndex >= 0) || (ABitmap && ABitmap->Width() > 0);
    // The strip is split off only when there is something to stand beside it; otherwise the
    // triangle is centred over the whole button. With work from 0 to 100 and a strip of 15, the
    // strip becomes 85 to 100 and the cell 0 to 85. In a button narrower than the strip, the strip
    // takes all of it.
    if (!ACaption.empty() || hasImage) {
      const int w = GetUiBtnDropdownWidth(AControl);
      strip.Left = std::max(work.Left, work.Right - w);
      work.Right = strip.Left;
      --arm;
    }
    // Moves just the triangle by a pixel to look pressed; the cell's rectangle is settled already.
    // A press of the drop-down part alone has no other effect here.
    if (checked || pressed || AStates.Contains(bsDropDownPressed)) OffsetRect(strip, 1, 1);
  } else if (cell.Defaulted) {
    InflateRect(work, -1, -1);
  }

  // An image list with a valid index wins over the bitmap, which is then only handed on to the
  // conversion. The bitmap becomes the glyph just when no list image is chosen.
  if (AImages && AImageIndex >= 0)
    cell.Image = UiPixmapFromImageList(AImages, AImageIndex, AControl, ABitmap);
  else if (ABitmap && !ABitmap->Empty())
    cell.Glyph = ABitmap;
  if (!ACaption.empty()) cell.Title = QString::fromStdString(VtStripAmpersand(ACaption));
  switch (ALayout) {
    case blImageRight: cell.ImagePosition = UiImageRight; break;
    case blImageBottom: cell.ImagePosition = UiImageAbove; break;
    case blImageTop: cell.ImagePosition = UiImageBelow; break;
    case blImageLeft:
    case blImageLeftFlush: cell.ImagePosition = UiImageLeft; break;
  }
  // Drawn around R, not the reduced work rectangle, and before the cell, which paints over
  // whatever it covers.
  if (cell.Defaulted && cell.Focused) UiDrawFocusRect(AControl, ACanvas, R);
  UiDrawNSCell(ACanvas, work, cell, AControl);

  if (dropDown && ACanvas.Painter()) {
    // The triangle points down. For a strip from 85 to 100 and 0 to 20 with arm 2, the centre is
    // 92 and the base lies at 9: the points are (90, 9), (94, 9) and (92, 11).
    const int cx = (strip.Left + strip.Right) / 2, cy = (strip.Top + strip.Bottom) / 2 - 1;
    const TColor colour = ACanvas.Font().Color() == clDefault ? clWindowText : ACanvas.Font().Color();
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(colour);
    ACanvas.Pen().SetColor(colour);
    ACanvas.Pen().SetMode(pmCopy);
    ACanvas.Pen().SetStyle(psSolid);
    ACanvas.Polygon({Point(cx - arm, cy), Point(cx + arm, cy), Point(cx, cy + arm)});
  }
}

void UiDrawCheckBox(const TControl*, TCanvas& ACanvas, const TRect& R, bool AChecked, bool AEnabled, bool AHot,
                    bool APressed)
{
  TThemeServices& services = ThemeServices();
  // Without themes the states are flags that add up, and there is no hot look. With themes exactly
  // one element is chosen below, where disabled beats pressed and pressed beats hot.
  if (!services.ThemesEnabled()) {
    unsigned state = DFCS_BUTTONCHECK;
    if (APressed) state |= DFCS_PUSHED;
    if (!AEnabled) state |= DFCS_INACTIVE;
    if (AChecked) state |= DFCS_CHECKED;
    DrawFrameControl(ACanvas.Handle(), R, DFC_BUTTON, state);
    return;
  }
  TThemedButton part;
  if (!AEnabled) part = AChecked ? tbCheckBoxCheckedDisabled : tbCheckBoxUncheckedDisabled;
  else if (APressed) part = AChecked ? tbCheckBoxCheckedPressed : tbCheckBoxUncheckedPressed;
  else if (AHot) part = AChecked ? tbCheckBoxCheckedHot : tbCheckBoxUncheckedHot;
  else part = AChecked ? tbCheckBoxCheckedNormal : tbCheckBoxUncheckedNormal;
  services.DrawElement(ACanvas.Handle(), services.GetElementDetails(part), R);
}

// R is the whole field on entry and the area for the text on return, so a caller that still needs
// the field has to keep a copy.
void UiDrawComboBox(const TControl* AControl, TCanvas& ACanvas, TRect& R, bool AEnabled, bool AFocused, bool AHot,
                    bool AHotButton, bool ADroppedDown, bool ANative)
{
  if (ANative) {
    TUiNSCell cell;
    cell.Kind = TUiNSCellKind::PopUpButton;
    cell.Enabled = AEnabled;
    // A disabled field never looks highlighted, even when focused or dropped down. The two hot
    // flags have no effect on the native look.
    cell.Highlighted = AEnabled && (AFocused || ADroppedDown);
    UiDrawNSCell(ACanvas, R, cell, AControl);
    // Keeps the text clear of the arrow. For a field of 100 by 20 and a scroll width of 16, the
    // result is left 3, top -3, right 78, bottom 20; the raised top moves vertically centred text
    // up by a pixel or two.
    R = Rect(R.Left + 3, R.Top - 3, R.Right - (GetUiScrollWidth(AControl) + 6), R.Bottom);
    return;
  }
  TThemeServices& services = ThemeServices();
  TThemedComboBox part = tcDropDownButtonNormal;
  if (!AEnabled) part = tcDropDownButtonDisabled;
  else if (ADroppedDown) part = tcDropDownButtonPressed;
  else if (AHot || AHotButton) part = tcDropDownButtonHot;
  // The button element at the right end: drawn over the whole field it
  // would put its arrow in the middle of the text.
  const TThemedElementDetails details = services.GetElementDetails(part);
  // The width comes from the chosen element, so the strip drawn and the strip taken off R below
  // are the same. A field narrower than the button is filled by it completely.
  const int button = services.GetDetailSize(details).cx;
  services.DrawElement(ACanvas.Handle(), details, Rect(std::max(R.Left, R.Right - button), R.Top, R.Right, R.Bottom));
  R.Right -= button;
  // Applied to the field without its button, then reduced by 2 more pixels on each side to keep
  // text off the border.
  R = services.GetElementContentRect(ACanvas.Handle(), details, R);
  InflateRect(R, -2, -2);
}

void UiDrawComboBoxDropDownBtn(const TControl*, TCanvas& ACanvas, const TRect& R, bool AEnabled, bool,
                               bool APressed)
{
  unsigned state = DFCS_SCROLLCOMBOBOX;
  // Disabled wins over pressed, so a disabled button never shows as pushed in.
  if (!AEnabled) state |= DFCS_INACTIVE;
  else if (APressed) state |= DFCS_PUSHED | DFCS_FLAT;
  DrawFrameControl(ACanvas.Handle(), R, DFC_SCROLL, state);
}

void UiDrawEdit(const TControl* AControl, TCanvas& ACanvas, TRect& R, bool AEnabled, bool, bool)
{
  TUiNSCell cell;
  cell.Kind = TUiNSCellKind::TextField;
  cell.Enabled = AEnabled;
  UiDrawNSCell(ACanvas, R, cell, AControl);
  // R may be replaced only after the frame is drawn, since the frame needs the full rectangle.
  // Using the same cell for both calls keeps the text area in step with the frame.
  R = UiNSCellDrawingRect(cell, R, AControl);
}

// ---------------------------------------------------------------------------
// The toolbar look

void UiDrawDropDownArrow(TCanvas& ACanvas, QPointF P, bool AEnabled, bool APressed, bool AActive)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  TSavedState saved(ACanvas);
  const QColor colour = UiGetCocoaWindowFrameTextColor(AEnabled, APressed, AActive);
  const double x = P.x(), y = P.y();
  // The closed outline of a thin V, 4.5 wide and 2.75 high, with P as its top left corner. A
  // caller that wants it centred therefore subtracts 2.25 from the middle.
  QPainterPath path;
  path.moveTo(x, y);
  path.lineTo(x + 0.5, y);
  path.lineTo(x + 2.25, y + 2.25);
  path.lineTo(x + 4, y);
  path.lineTo(x + 4.5, y);
  path.lineTo(x + 2.25, y + 2.75);
  path.closeSubpath();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setPen(QPen(colour, 1));
  painter->setBrush(colour);
  painter->drawPath(path);
}

void UiDrawToolbarText(TCanvas& ACanvas, const TRect& R, const std::string& ACaption, bool AEnabled, bool APressed,
                       bool AActive)
{
  // The canvas's address serves as the device context; the pointer argument selects the overload
  // with alignments, so this does not call itself.
  UiDrawToolbarText(&ACanvas, R, ACaption, AEnabled, APressed, AActive, taLeftJustify, taAlignTop);
}

namespace {

// Caption in the toolbar font and Colour, placed in R by the alignments.
void ToolbarTextIn(TCanvas& ACanvas, const TRect& R, const std::string& ACaption, const QColor& Colour,
                   TAlignment AAlign, TVerticalAlignment AVAlign)
{
  QPainter* painter = ACanvas.Painter();
  // Returning before the state is saved costs nothing for an empty caption. Longer text is neither
  // cut nor wrapped: it runs out of R, to the left when right aligned.
  if (ACaption.empty() || !painter) return;
  TSavedState saved(ACanvas);
  const QFont font = UiToolbarFont();
  const QFontMetricsF metrics(font);
  const QString text = QString::fromStdString(ACaption);
  const double width = metrics.horizontalAdvance(text), height = metrics.height();
  // For R from 0 to 100 and text 40 wide, x becomes 0, 60 when right aligned or 30 when centred.
  double x = R.Left, y = R.Top;
  if (AAlign == taRightJustify) x = R.Right - width;
  else if (AAlign == taCenter) x = R.Left + (R.Width() - width) / 2;
  if (AVAlign == taAlignBottom) y = R.Bottom - height;
  else if (AVAlign == taVerticalCenter) y = R.Top + (R.Height() - height) / 2;
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setFont(font);
  painter->setPen(Colour);
  // Qt takes the point as the start of the baseline, so the ascent is added to turn the top edge
  // into it.
  painter->drawText(QPointF(x, y + metrics.ascent()), text);
}

}  // namespace

void UiDrawToolbarText(HDC DC, const TRect& R, const std::string& ACaption, bool AEnabled, bool APressed,
                       bool AActive, TAlignment AAlign, TVerticalAlignment AVAlign)
{
  if (!DC) return;
  ToolbarTextIn(*DC, R, ACaption, UiGetCocoaWindowFrameTextColor(AEnabled, APressed, AActive), AAlign, AVAlign);
}

// Only computes; nothing is drawn. The positions are in the coordinates of R, and
// UiDrawToolbarButton paints from them without moving anything further.
TUiToolbarButtonLayout UiToolbarButtonLayout(const TControl* AControl, const TRect& R, TCustomImageList* AImages,
                                             int AImageIndex, const std::string& ACaption, bool ASplit,
                                             bool ADropDownArrow, bool AShowText)
{
  TUiToolbarButtonLayout layout;
  layout.Content = R;
  if (ASplit) {
    // For R from 0 to 60 and a strip of 15, ArrowPart runs from 45 to 60 and Content from 0 to 45,
    // so image and text are centred without counting the strip.
    const int w = GetUiBtnDropdownWidth(AControl);
    layout.ArrowPart = R;
    layout.ArrowPart.Left = w >= R.Right ? 0 : R.Right - w;
    layout.Content.Right = layout.ArrowPart.Left;
  } else {
    // An empty part at the right edge: no point lies in it when the button is not split.
    layout.ArrowPart = Rect(R.Right, R.Top, R.Right, R.Bottom);
  }
  const bool hasImage = AImages && AImageIndex >= 0;
  if (hasImage) layout.ImageSize = SizeForControl(*AImages, AControl);
  // A caption beside an image is measured only when text is wanted, while a button without an
  // image shows its caption in any case. The unmeasured size is what later keeps the text from
  // being drawn.
  if (!ACaption.empty() && (AShowText || !hasImage)) layout.TextSize = UiGetToolbarTextExtent(ACaption);
  const TRect& c = layout.Content;
  const int iw = layout.ImageSize.cx, ih = layout.ImageSize.cy, tw = layout.TextSize.cx, th = layout.TextSize.cy;
  const bool image = iw > 0 && ih > 0, text = tw > 0 || th > 0;
  if (image && text) {
    // The image stands above the text with 2 pixels between them, both centred as one block. In a
    // content of 60 by 50, an image of 24 by 24 and text of 40 by 14 go to (18, 5) and (10, 31),
    // which leaves 5 pixels above and below.
    layout.ImagePos = Point((c.Left + c.Right - iw) / 2, (c.Top + c.Bottom - ih - th - 2) / 2);
    layout.TextPos = Point((c.Left + c.Right - tw) / 2, layout.ImagePos.Y + ih + 2);
  } else if (image) {
    layout.ImagePos = Point((c.Left + c.Right - iw) / 2, (c.Top + c.Bottom - ih) / 2);
  } else {
    layout.TextPos = Point((c.Left + c.Right - tw) / 2, (c.Top + c.Bottom - th) / 2);
  }
  if (ASplit) {
    const TRect& a = layout.ArrowPart;
    // Subtracts half the arrow's width of 4.5 to centre it: a part from 45 to 60 puts it at 50.25.
    layout.ArrowAt = QPointF((a.Left + a.Right) / 2.0 - 2.25, (a.Top + a.Bottom) / 2.0 + 0.5);
  } else if (ADropDownArrow) {
    // The arrow reaches about 9 pixels right of the image (else the text):
    // that one moves left by half of it, so the pair is centred and the
    // arrow keeps the margin the left side has.
    constexpr int HalfArrowReach = 5;
    // A reference, so the shift stays in the result. When there are both image and text only the
    // image moves, and the text below stays centred.
    TPoint& at = image ? layout.ImagePos : layout.TextPos;
    at.X -= HalfArrowReach;
    const TSize size = image ? layout.ImageSize : layout.TextSize;
    // Beside the lower part of the image. One of 24 by 24 first placed at (18, 5) moves to X 13,
    // and the arrow goes to (40.75, 23.5).
    layout.ArrowAt = QPointF(at.X + size.cx + 3.75, at.Y + size.cy - 5.5);
  }
  return layout;
}

void UiDrawToolbarButton(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                         int AImageIndex, const std::string& ACaption, bool ASplit, bool ADropDownArrow,
                         bool AEnabled, bool AHot, bool APressed, bool AChecked, bool ASplitBackground,
                         bool AShowText)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  const bool active = WindowActive(AControl);
  const TUiToolbarButtonLayout layout =
      UiToolbarButtonLayout(AControl, R, AImages, AImageIndex, ACaption, ASplit, ADropDownArrow, AShowText);
  // The backgrounds come first, then arrow, image and text, so the fills lie beneath the content.
  if (ASplit && ASplitBackground) {
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(static_cast<TColor>(0xC0C0C0));
    ACanvas.Pen().SetColor(static_cast<TColor>(0x808080));
    ACanvas.Pen().SetMode(pmCopy);
    ACanvas.Pen().SetStyle(psSolid);
    const TRect& a = layout.ArrowPart;
    ACanvas.RoundRect(a.Left, a.Top, a.Right, a.Bottom, 4, 4);
  }
  if (APressed || AChecked || AHot) {
    // Ends with this block, so the fill's brush, missing pen and smoothing are gone before the
    // arrow and image are drawn.
    TSavedState saved(ACanvas);
    QColor fill = UiDarkViews ? Qt::white : Qt::black;
    // Pressed is stronger than hot or checked, which look the same. The fill is translucent, white
    // on dark views and black on light ones, so the background still shows through.
    fill.setAlphaF(APressed ? 0.125f : 0.065f);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(QtRect(R).adjusted(1, 1, -1, -1)), 5, 5);
  }
  if (ASplit || ADropDownArrow) UiDrawDropDownArrow(ACanvas, layout.ArrowAt, AEnabled, APressed, active);
  if (layout.ImageSize.cx > 0) {
    // Pressed comes first, even for a disabled button. An enabled button in an inactive window
    // gets the same image effect as a disabled one.
    const TGraphicsDrawEffect effect = APressed ? gdeShadowed : (!AEnabled || !active) ? gdeDisabled : gdeNormal;
    Draw(*AImages, AControl, ACanvas, layout.ImagePos.X, layout.ImagePos.Y, AImageIndex, effect);
  }
  // The rectangle has exactly the measured size, so the left and top alignment of this overload
  // puts the text at the computed place.
  if (layout.TextSize.cx > 0)
    UiDrawToolbarText(ACanvas,
                      Bounds(layout.TextPos.X, layout.TextPos.Y, layout.TextSize.cx, layout.TextSize.cy), ACaption,
                      AEnabled, APressed, active);
}

void UiDrawDropDownBtn(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                       int AImageIndex, const std::string& ACaption, bool AEnabled, bool AHot, bool APressed,
                       bool AVertical, bool ADropDown, TColor ALineColor)
{
  const TControlFontBack fontBack{AControl, ACanvas};

  TRect r = R;
  // The edge takes one pixel on each side, so the content is then centred in the smaller
  // rectangle. Pressed shows it even when disabled, hot only when enabled.
  if (APressed || (AEnabled && AHot) || Designing(AControl)) {
    DrawEdge(ACanvas.Handle(), r, APressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM);
    InflateRect(r, -1, -1);
  }
  const bool hasImage = AImages && AImageIndex >= 0;
  const TSize image = hasImage ? SizeForControl(*AImages, AControl) : TSize{0, 0};
  const TSize text = ACaption.empty() ? TSize{0, 0} : UiGetToolbarTextExtent(ACaption);
  // Without caption and image no strip is split off and no arrow is drawn, unlike in UiDrawBtn.
  if (ADropDown && (!ACaption.empty() || hasImage)) {
    TRect strip = r;
    strip.Left = std::max(r.Left, r.Right - GetUiBtnDropdownWidth(AControl));
    r.Right = strip.Left;
    if (APressed) OffsetRect(strip, 1, 1);
    UiDrawDropDownArrow(ACanvas, QPointF((strip.Left + strip.Right) / 2.0 - 4.5, (strip.Top + strip.Bottom) / 2.0 + 0.5),
                        AEnabled, APressed, true);
  }
  const int gap = hasImage && !ACaption.empty() ? 4 : 0;
  const int w = r.Width(), h = r.Height();
  TPoint imagePos, textPos;
  // Positions are relative to r until the shift below; the + 1 rounds odd remainders up. For 100
  // by 22 with an image of 16 by 16 and text of 40 by 13 side by side, the image goes to (20, 3)
  // and the text to (40, 5).
  if (AVertical) {
    imagePos = Point((w - image.cx) / 2, (h - image.cy - gap - text.cy + 1) / 2);
    textPos = Point((w - text.cx) / 2, imagePos.Y + image.cy + gap);
  } else {
    imagePos = Point((w - image.cx - gap - text.cx + 1) / 2, (h - image.cy + 1) / 2);
    textPos = Point(imagePos.X + image.cx + gap, (h - text.cy + 1) / 2);
  }
  // Image, caption and the line under the caption move together by one pixel while pressed.
  const int shift = APressed ? 1 : 0;
  imagePos = Point(r.Left + imagePos.X + shift, r.Top + imagePos.Y + shift);
  textPos = Point(r.Left + textPos.X + shift, r.Top + textPos.Y + shift);
  const TRect textRect = Bounds(textPos.X, textPos.Y, text.cx, text.cy);
  // Underlines the caption just below its measured height; clNone means no line.
  if (ALineColor != clNone && !ACaption.empty()) {
    ACanvas.Pen().SetColor(ALineColor);
    ACanvas.Pen().SetMode(pmCopy);
    ACanvas.Pen().SetStyle(psSolid);
    ACanvas.MoveTo(textRect.Left, textRect.Bottom);
    ACanvas.LineTo(textRect.Right, textRect.Bottom);
  }
  if (hasImage) UiDrawImage(AControl, ACanvas, imagePos.X, imagePos.Y, AImages, AImageIndex, AEnabled, false, APressed);
  ACanvas.Brush().SetStyle(bsClear);
  if (ACaption.empty()) return;
  if (!AEnabled) {
    // A highlight copy one pixel right and down gives the engraved look of disabled text. It has
    // to be drawn first so that the real caption covers it.
    const TColor highlight = ColorToRGB(clBtnHighlight);
    ToolbarTextIn(ACanvas, Bounds(textRect.Left + 1, textRect.Top + 1, text.cx, text.cy), ACaption,
                  QColor(Red(highlight), Green(highlight), Blue(highlight)), taLeftJustify, taAlignTop);
    ACanvas.Font().SetColor(clGrayText);
  }
  // Pressed is passed as false, since the shift already shows it, and active as true, so the
  // caption does not fade in an inactive window.
  UiDrawToolbarText(ACanvas, textRect, ACaption, AEnabled, false, true);
}

// Returns the width the caption takes, at most the room it had, or 0 when there is no caption or
// no painter.
int UiDrawHeaderItem(const TControl* AControl, TCanvas& ACanvas, const TRect& R, TCustomImageList* AImages,
                     int AImageIndex, const std::string& ACaption, bool ALast, int, bool APressed, bool ASorted,
                     bool AAscending)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return 0;
  constexpr int IndicatorWidth = 12;
  {
    TSavedState saved(ACanvas);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect rect = QtRect(R);
    if (APressed) painter->fillRect(rect, QColor(204, 204, 204, 77));
    if (ASorted) {
      TUiNSCell indicator;
      indicator.Kind = TUiNSCellKind::HeaderSortIndicator;
      indicator.On = AAscending;
      // For an item from 0 to 100 the arrow gets 84 to 96. The content below ends at the same 84,
      // so caption and arrow do not overlap.
      UiDrawNSCell(ACanvas, Rect(R.Right - 4 - IndicatorWidth, R.Top, R.Right - 4, R.Bottom), indicator, AControl);
    }
    // Smoothing off and a pen width of 0, which Qt draws one pixel wide, keep the lines sharp. The
    // divider at the right stays 4 pixels clear of the top and bottom lines, and the last item has
    // none.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QColor(153, 153, 153, 102), 0));
    painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (!ALast) painter->drawLine(rect.right(), rect.top() + 4, rect.right(), rect.bottom() - 4);
  }
  TRect content = Rect(R.Left + 6, R.Top, R.Right - 6, R.Bottom);
  // The clamp keeps the width from going negative in an item too narrow for the arrow.
  if (ASorted) content.Right = std::max(content.Left, R.Right - 4 - IndicatorWidth);
  if (AImages && AImageIndex >= 0) {
    const TSize size = SizeForControl(*AImages, AControl);
    Draw(*AImages, AControl, ACanvas, content.Left, content.Top + (content.Height() - size.cy) / 2, AImageIndex,
         true);
    content.Left += size.cx;
  }
  if (ACaption.empty()) return 0;
  ACanvas.Brush().SetStyle(bsClear);
  TFontStyles style = ACanvas.Font().Style();
  // Has to be set before the caption is measured, because bold text is wider. The style is set
  // outside the saved block above and stays in the canvas's font on return.
  if (ASorted) style.Include(fsBold);
  else style.Exclude(fsBold);
  ACanvas.Font().SetStyle(style);
  TSize size{};
  // Called for the size it reports; the returned text is not used, and UiFitToCell gets the full
  // caption.
  UiCompressString(ACaption, ACanvas, content.Width(), "...", &size);
  UiFitToCell(ACanvas, content, ACaption, taLeftJustify, taVerticalCenter);
  return std::min(size.cx, content.Width());
}
