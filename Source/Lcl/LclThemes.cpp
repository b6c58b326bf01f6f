/*
 * Draws and measures check boxes, drop-down buttons and menu arrows with the current QStyle, and
 * reports palette changes. A caller gets details from GetElementDetails and passes them to the
 * drawing and measuring methods, which branch on Element and read State as that element's own
 * enumeration. The first ThemeServices() call builds the single instance, whose constructor puts a
 * filter on qApp; from there a palette change runs through LclRefreshSystemColors to
 * OnThemeChange.
 */
#include "LclThemes.h"

#include "LclShims.h"
#include "LclSystemColors.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>


namespace {

// Built from left, top, width and height, because QRect's corner form counts the right and bottom
// pixel as inside.
QRect ThemeRect(const TRect& R) { return {R.Left, R.Top, R.Width(), R.Height()}; }

// Raises the theme change when the application palette changes, after the
// system colours follow it.
class TThemePaletteWatch : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange) {
      LclDispatch(nullptr, [] {
        // Refreshed here as well, so that OnThemeChange handlers read the new colours whichever
        // palette filter on qApp runs first.
        LclRefreshSystemColors();
        ThemeServices().IntfDoOnThemeChange();
      });
    }
    return false;
  }
};

}  // namespace

TThemeServices::TThemeServices()
{
  // The first ThemeServices() call must come after the application object exists: the constructor
  // runs once and installs no watch without it.
  if (qApp) qApp->installEventFilter(new TThemePaletteWatch(qApp));
}

void TThemeServices::DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R, const TRect* ClipRect)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return;
  // Paired with the restore at the end, which also undoes the clip; a case must therefore leave by
  // break and not by return.
  painter->save();
  if (ClipRect) painter->setClipRect(ThemeRect(*ClipRect), Qt::IntersectClip);
  QStyle* style = QApplication::style();
  switch (Details.Element) {
  case teButton: {
    // The four checked states repeat the order of the unchecked ones. tbCheckBoxCheckedPressed is
    // 6: 6 % 4 = 2 gives State_Sunken, and 6 >= 4 gives State_On.
    const int kind = Details.State % 4;  // normal, hot, pressed, disabled
    QStyleOptionButton option;
    option.rect = ThemeRect(R);
    option.palette = QApplication::palette();
    if (kind == 3) option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.state = (kind == 3 ? QStyle::State_None : QStyle::State_Enabled) |
                   (Details.State >= tbCheckBoxCheckedNormal ? QStyle::State_On : QStyle::State_Off) |
                   (kind == 1 ? QStyle::State_MouseOver : QStyle::State_None) |
                   (kind == 2 ? QStyle::State_Sunken : QStyle::State_None);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
    break;
  }
  case teComboBox: {
    // The hot state adds no flag and draws like the normal one.
    unsigned state = DFCS_SCROLLCOMBOBOX;
    if (Details.State == tcDropDownButtonPressed) state |= DFCS_PUSHED;
    if (Details.State == tcDropDownButtonDisabled) state |= DFCS_INACTIVE;
    DrawFrameControl(DC, R, DFC_SCROLL, state);
    break;
  }
  case teToolBar: {
    QStyleOption option;
    option.rect = ThemeRect(R);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, painter);
    break;
  }
  }
  painter->restore();
}

void TThemeServices::DrawText(HDC DC, const TThemedElementDetails& Details, const std::string& S, const TRect& R,
                              unsigned Flags, unsigned)
{
  if (!DC) return;
  const bool disabled = (Details.Element == teButton && Details.State % 4 == 3) ||
                        (Details.Element == teComboBox && Details.State == tcDropDownButtonDisabled);
  // The font belongs to the DC, so its colour is kept here and put back after a disabled text.
  const TColor colour = DC->Font().Color();
  if (disabled) DC->Font().SetColor(clGrayText);
  TRect box = R;
  ::DrawText(DC, S, box, Flags);
  if (disabled) DC->Font().SetColor(colour);
}

TRect TThemeServices::GetElementContentRect(HDC, const TThemedElementDetails& Details, const TRect& BoundingRect)
{
  TRect r = BoundingRect;
  if (Details.Element == teComboBox) {
    const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // Negative amounts shrink the rectangle on all sides: a frame of 2 turns 100 x 22 into 96 x
    // 18.
    InflateRect(r, -frame, -frame);
  }
  return r;
}

TSize TThemeServices::GetDetailSize(const TThemedElementDetails& Details) const
{
  QStyle* style = QApplication::style();
  switch (Details.Element) {
  case teButton:
    return {style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)};
  case teComboBox: {
    QStyleOptionComboBox option;
    // A sample box to lay out: the style places the arrow in it, and just the arrow's width is
    // taken from the result.
    option.rect = QRect(0, 0, 100, 22);
    option.editable = true;
    const QRect arrow = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow);
    return {arrow.width(), -1};
  }
  case teToolBar:
    return {style->pixelMetric(QStyle::PM_MenuButtonIndicator), -1};
  }
  return {-1, -1};
}

void TThemeServices::IntfDoOnThemeChange()
{
  if (OnThemeChange) OnThemeChange(this);
}

TThemeServices& ThemeServices()
{
  // Never freed: its palette watch belongs to the application object.
  static auto* services = new TThemeServices;
  return *services;
}
