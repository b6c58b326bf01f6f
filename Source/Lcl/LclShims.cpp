/*
 * Carries out Windows-style calls for metrics, scrolling, drawing, text and a caret with Qt.
 * Drawing uses the painter of the DC, and its looks come from the application's style and palette.
 * The caret calls share one current caret, ShimCurrentCaret: CreateCaret replaces it, and it
 * starts hidden, so ShowCaret has to follow before it is seen. The caret is painted from an event
 * filter, after its widget's own paint.
 */
#include "LclShims.h"

#include "LclWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>

namespace {

QRect ShimRect(const TRect& R) { return {R.Left, R.Top, R.Width(), R.Height()}; }

QColor ShimColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

QStyle* ShimStyle() { return QApplication::style(); }

// The application palette in the colour group of the state.
QPalette ShimPalette(bool Enabled)
{
  QPalette palette = QApplication::palette();
  palette.setCurrentColorGroup(Enabled ? QPalette::Active : QPalette::Disabled);
  return palette;
}

}  // namespace

// ---------------------------------------------------------------------------
// Metrics, scrolling, invalidating

int GetSystemMetrics(int Index)
{
  switch (Index) {
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
  case SM_CXHSCROLL:
    return ShimStyle()->pixelMetric(QStyle::PM_ScrollBarExtent);
  case SM_CXBORDER:
  case SM_CYBORDER:
    return ShimStyle()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  default:
    return 0;
  }
}

// The region and the flags are not used. An empty area or a zero distance skips the scroll but
// still returns true.
bool ScrollWindowEx(HWND Handle, int DX, int DY, const TRect* ScrollRect, const TRect* ClipRect, HRGN,
                    TRect* UpdateRect, unsigned)
{
  if (!Handle) return false;
  QRect area = ScrollRect ? ShimRect(*ScrollRect) : Handle->rect();
  if (ClipRect) area &= ShimRect(*ClipRect);
  if (UpdateRect) {
    // What the shifted area no longer covers: 100 by 80 at the origin scrolled by DY = -10 leaves
    // a strip at y 70, 10 high. A move in both directions leaves an L shape, whose bounding
    // rectangle is reported.
    const QRect uncovered = (QRegion(area) - QRegion(area.translated(DX, DY) & area)).boundingRect();
    *UpdateRect = Bounds(uncovered.x(), uncovered.y(), uncovered.width(), uncovered.height());
  }
  if (!area.isEmpty() && (DX != 0 || DY != 0)) Handle->scroll(DX, DY, area);
  return true;
}

bool InvalidateRect(HWND Handle, const TRect* R, bool)
{
  if (!Handle) return false;
  if (R) {
    Handle->update(ShimRect(*R));
  } else {
    Handle->update();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Frame controls and edges

bool DrawFrameControl(HDC DC, const TRect& R, unsigned Type, unsigned State)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return false;
  const bool enabled = !(State & DFCS_INACTIVE);
  QStyle* style = ShimStyle();
  // The low byte of State names the kind of control; flags such as DFCS_PUSHED lie above it and
  // are masked off before the comparison. A type and kind without a branch here draws nothing and
  // returns false.
  if (Type == DFC_SCROLL && (State & 0xFF) == DFCS_SCROLLSIZEGRIP) {
    QStyleOptionSizeGrip option;
    option.rect = ShimRect(R);
    option.palette = ShimPalette(enabled);
    option.corner = Qt::BottomRightCorner;
    option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    style->drawControl(QStyle::CE_SizeGrip, &option, painter);
    return true;
  }
  if (Type == DFC_SCROLL && (State & 0xFF) == DFCS_SCROLLCOMBOBOX) {
    QStyleOptionButton panel;
    panel.rect = ShimRect(R);
    panel.palette = ShimPalette(enabled);
    panel.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                  (State & DFCS_PUSHED ? QStyle::State_Sunken : QStyle::State_Raised);
    if (!(State & DFCS_FLAT)) style->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, painter);
    // Copies just the base part of the option, so the arrow shares the panel's state and palette.
    // A flat button skips the panel but still gets its arrow.
    QStyleOption arrow = panel;
    const int inset = std::min(R.Width(), R.Height()) / 4;
    arrow.rect = panel.rect.adjusted(inset, inset, -inset, -inset);
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter);
    return true;
  }
  if (Type == DFC_BUTTON && (State & 0xFF) == DFCS_BUTTONCHECK) {
    QStyleOptionButton option;
    option.rect = ShimRect(R);
    option.palette = ShimPalette(enabled);
    option.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                   (State & DFCS_CHECKED ? QStyle::State_On : QStyle::State_Off) |
                   (State & DFCS_PUSHED ? QStyle::State_Sunken : QStyle::State_None);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
    return true;
  }
  return false;
}

namespace {

// One ring of an edge: TopLeft on the top and left sides, BottomRight on
// the others, each where Flags asks for it.
void ShimEdgeRing(QPainter& Painter, const QRect& R, const QColor& TopLeft, const QColor& BottomRight, unsigned Flags)
{
  if (R.width() <= 0 || R.height() <= 0) return;
  // With all four sides asked for, a panel that is not sunken takes Light for the top and left and
  // Dark for the others, hence the two palette colours.
  if ((Flags & 15) == 15) {
    QPalette palette;
    palette.setColor(QPalette::Light, TopLeft);
    palette.setColor(QPalette::Dark, BottomRight);
    qDrawShadePanel(&Painter, R, palette, false, 1);
    return;
  }
  const int l = R.x(), t = R.y(), w = R.width(), h = R.height();
  if (Flags & BF_LEFT) Painter.fillRect(l, t, 1, h, TopLeft);
  if (Flags & BF_TOP) Painter.fillRect(l, t, w, 1, TopLeft);
  if (Flags & BF_RIGHT) Painter.fillRect(l + w - 1, t, 1, h, BottomRight);
  if (Flags & BF_BOTTOM) Painter.fillRect(l, t + h - 1, w, 1, BottomRight);
}

}  // namespace

bool DrawEdge(HDC DC, const TRect& R, unsigned Edge, unsigned Flags)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return false;
  const QPalette palette = QApplication::palette();
  const QColor light = palette.color(QPalette::Light), midlight = palette.color(QPalette::Midlight);
  const QColor dark = palette.color(QPalette::Dark), shadow = palette.color(QPalette::Shadow);
  QRect ring = ShimRect(R);
  if (Edge & BDR_RAISEDOUTER) ShimEdgeRing(*painter, ring, midlight, shadow, Flags);
  else if (Edge & BDR_SUNKENOUTER) ShimEdgeRing(*painter, ring, dark, light, Flags);
  // Moves in only when an outer ring was asked for, so an inner ring alone lies on the edge of R
  // itself.
  if (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ring.adjust(1, 1, -1, -1);
  if (Edge & BDR_RAISEDINNER) ShimEdgeRing(*painter, ring, light, dark, Flags);
  else if (Edge & BDR_SUNKENINNER) ShimEdgeRing(*painter, ring, shadow, midlight, Flags);
  return true;
}

// ---------------------------------------------------------------------------
// Text

int DrawText(HDC DC, std::string_view Text, TRect& R, unsigned Flags)
{
  if (!DC) return 0;
  const QString text = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
  const QFont font = DC->Font().QtFont();
  // Without AlignAbsolute Qt would swap left and right under the right-to-left direction that
  // DT_RTLREADING sets below.
  int flags = Qt::AlignAbsolute;
  flags |= Flags & DT_RIGHT ? Qt::AlignRight : Flags & DT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
  if (Flags & DT_SINGLELINE) flags |= Qt::TextSingleLine | (Flags & DT_VCENTER ? Qt::AlignVCenter : Qt::AlignTop);
  else flags |= Qt::AlignTop;
  flags |= Flags & DT_NOPREFIX ? 0 : Qt::TextShowMnemonic;
  const QRect box = ShimRect(R);
  if (Flags & DT_CALCRECT) {
    // Measured from the top-left corner without centring or right alignment, so the text alone
    // decides the size. R keeps Left and Top: Left 10 and a width of 50 set Right to 60. No
    // painter is needed.
    const QRect extent = QFontMetrics(font).boundingRect(QRect(box.topLeft(), QSize(std::max(box.width(), 0), 0)),
                                                         flags & ~(Qt::AlignVCenter | Qt::AlignRight | Qt::AlignHCenter),
                                                         text);
    R.Right = R.Left + extent.width();
    R.Bottom = R.Top + extent.height();
    return extent.height();
  }
  QPainter* painter = DC->Painter();
  if (!painter) return 0;
  // Font, pen and direction are put back by restore, so later drawing with this painter does not
  // inherit them.
  painter->save();
  painter->setLayoutDirection(Flags & DT_RTLREADING ? Qt::RightToLeft : Qt::LeftToRight);
  painter->setFont(font);
  painter->setPen(ShimColor(DC->Font().Color() == clDefault ? clWindowText : DC->Font().Color()));
  QRect drawn;
  painter->drawText(box, flags, text, &drawn);
  painter->restore();
  return drawn.height();
}

// ---------------------------------------------------------------------------
// Pointer

bool GetCursorPos(TPoint& P)
{
  const QPoint pos = QCursor::pos();
  P = {pos.x(), pos.y()};
  return true;
}

// ---------------------------------------------------------------------------
// Caret

namespace {

// The caret of one widget (its child object, so it goes with the widget).
class TShimCaret : public QObject {
public:
  // Child of the widget and its event filter: deleting the widget deletes the caret, and
  // ShimCurrentCaret turns null by itself.
  TShimCaret(QWidget* Widget, QSize Size) : QObject(Widget), FWidget(Widget), FRect(QPoint(0, 0), Size)
  {
    Widget->installEventFilter(this);
    QObject::connect(&FBlink, &QTimer::timeout, this, [this] {
      LclDispatch(this, [this] {
        FPhaseOn = !FPhaseOn;
        Repaint();
      });
    });
  }
  QWidget* Widget() const { return FWidget; }
  QRect Rect() const { return FRect; }
  bool Visible() const { return FHideCount == 0; }

  void Show()
  {
    // Hides are counted and each needs its own Show: after Show, Hide, Hide the count is 2, one
    // more Show leaves 1 and the caret hidden, the next shows it. Extra Shows are not stored.
    if (FHideCount > 0 && --FHideCount == 0) Restart();
  }
  void Hide()
  {
    if (FHideCount++ == 0) {
      FBlink.stop();
      Repaint();
    }
  }
  void Move(QPoint Pos)
  {
    // The old place is repainted while FRect still holds it; Restart then repaints the new one.
    Repaint();
    FRect.moveTopLeft(Pos);
    if (Visible()) Restart();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Watched != FWidget) return false;
    // In the off phase, or when hidden, the widget's usual paint runs alone, which is what erases
    // the caret. Otherwise the widget is painted from here, and returning true keeps Qt from
    // delivering the event again, which would paint over the caret.
    if (Event->type() == QEvent::Paint && Visible() && FPhaseOn) {
      LclDispatch(FWidget, [&] {
        static_cast<QObject*>(FWidget)->event(Event);  // the control's own paint first
        QPainter painter(FWidget);
        painter.fillRect(FRect, FWidget->palette().color(QPalette::Text));
      });
      return true;
    }
    // The widget answers first, then its cursor rectangle is replaced by the caret's, so an input
    // method can place its window there.
    if (Event->type() == QEvent::InputMethodQuery &&
        (static_cast<QInputMethodQueryEvent*>(Event)->queries() & Qt::ImCursorRectangle)) {
      LclDispatch(FWidget, [&] {
        static_cast<QObject*>(FWidget)->event(Event);
        static_cast<QInputMethodQueryEvent*>(Event)->setValue(Qt::ImCursorRectangle, FRect);
      });
      return true;
    }
    return false;
  }

private:
  QPointer<QWidget> FWidget;
  QRect FRect;
  int FHideCount = 1;  // made hidden
  bool FPhaseOn = true;
  QTimer FBlink;

  void Restart()
  {
    FPhaseOn = true;
    // The flash time covers one on and one off phase, so 1000 ms gives a timer of 500. At 0 the
    // timer is not started and the caret stays solid.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0) FBlink.start(flash / 2);
    Repaint();
  }
  void Repaint()
  {
    if (FWidget) FWidget->update(FRect);
  }
};

QPointer<TShimCaret> ShimCurrentCaret;

// A null Handle takes the current caret whichever widget has it; the handle of another widget
// gives null, so one control cannot show or hide another's caret.
TShimCaret* ShimCaretOf(HWND Handle)
{
  TShimCaret* caret = ShimCurrentCaret.data();
  return caret && (!Handle || caret->Widget() == Handle) ? caret : nullptr;
}

}  // namespace

bool CreateCaret(HWND Handle, const QImage*, int Width, int Height)
{
  if (!Handle) return false;
  // The old caret goes first, as there is one at a time. The image is not used, and a size below 1
  // becomes 1 pixel.
  DestroyCaret();
  ShimCurrentCaret = new TShimCaret(Handle, QSize(std::max(Width, 1), std::max(Height, 1)));
  return true;
}

bool ShowCaret(HWND Handle)
{
  TShimCaret* caret = ShimCaretOf(Handle);
  if (caret) caret->Show();
  return caret != nullptr;
}

bool HideCaret(HWND Handle)
{
  TShimCaret* caret = ShimCaretOf(Handle);
  if (caret) caret->Hide();
  return caret != nullptr;
}

bool SetCaretPos(int X, int Y)
{
  TShimCaret* caret = ShimCaretOf(nullptr);
  if (caret) caret->Move({X, Y});
  return caret != nullptr;
}

bool GetCaretPos(TPoint& P)
{
  const TShimCaret* caret = ShimCaretOf(nullptr);
  if (!caret) return false;
  P = {caret->Rect().x(), caret->Rect().y()};
  return true;
}

bool DestroyCaret()
{
  TShimCaret* caret = ShimCurrentCaret.data();
  if (!caret) return false;
  // Cleared first, so no caret call can find the one being deleted; deleting it also ends its
  // event filter and timer.
  ShimCurrentCaret = nullptr;
  caret->Hide();  // repaints where it was
  delete caret;
  return true;
}
