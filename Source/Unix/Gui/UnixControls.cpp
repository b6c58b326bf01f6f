#include "UnixControls.h"

#include "VtException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

bool BadJuju = false;

namespace {

QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// Raises the failure from the event loop, outside of painting, so that it
// reaches the application's exception handling.
void ReportPaintFailure(std::string Message)
{
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [Message = std::move(Message)] {
        LclDispatch(nullptr, [&] { throw EVtAssertionFailed("BitmapContext Error in drawRect", 0, Message); });
      },
      Qt::QueuedConnection);
}

}  // namespace

TUiCocoaCustomScrollControl::TUiCocoaCustomScrollControl(TWinControl& Control, QWidget* Parent,
                                                         Qt::WindowFlags Flags)
    : TLclWidget(Control, Parent, Flags)
{
  setAttribute(Qt::WA_OpaquePaintEvent, Control.Color() != clNone);
}

void TUiCocoaCustomScrollControl::ScrollRect(const TRect& R, int DX, int DY)
{
  if (BadJuju || R.Right <= R.Left || R.Bottom <= R.Top) return;
  try {
    const QRect source = ToQRect(R);
    if (rect().contains(source) && std::abs(DX) < source.width() && std::abs(DY) < source.height())
      scroll(DX, DY, source);
    else
      update((source | source.translated(DX, DY)) & rect());
  } catch (...) {
    BadJuju = true;
    throw;
  }
}

void TUiCocoaCustomScrollControl::SetNeedsDisplayInRect(const TRect& R) { update(ToQRect(R)); }

void TUiCocoaCustomScrollControl::SyncOpaque()
{
  const TControl* c = Control();
  const bool opaque = c && c->Color() != clNone;
  if (opaque == testAttribute(Qt::WA_OpaquePaintEvent)) return;
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  update();
}

bool TUiCocoaCustomScrollControl::event(QEvent* Event)
{
  switch (Event->type()) {
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
      update();
      break;
    default:
      break;
  }
  return TLclWidget::event(Event);
}

void TUiCocoaCustomScrollControl::paintEvent(QPaintEvent* Event)
{
  TControl* c = Control();
  if (!c) return;
  SyncOpaque();
  QPainter painter(this);
  if (!BadJuju) {
    try {
      painter.setClipRegion(Event->region());
      LclPaintControl(*c, *this, painter);
      return;
    } catch (...) {
      BadJuju = true;
      const std::shared_ptr<Exception> e = VtCaptureException();
      ReportPaintFailure(e ? e->Message() : std::string());
    }
  }
  painter.setClipping(false);
  painter.fillRect(Event->rect(), palette().color(QPalette::Window));
}

QWidget* TUiCocoaWSBodyControl::CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  return new TUiCocoaCustomScrollControl(AWinControl, AParams.WndParent, LclWindowFlags(AParams));
}

TUiCocoaCustomScrollControl* UiCocoaScrollControlOf(const TWinControl& Control)
{
  return dynamic_cast<TUiCocoaCustomScrollControl*>(Control.Widget());
}
