#include "Interfaces.h"

#include "LclApplication.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

namespace {

TDvCocoaWidgetSet TheWidgetSet;

}  // namespace

TDvCocoaWidgetSet* const WidgetSet = &TheWidgetSet;

void TDvCocoaWidgetSet::HandleMessage()
{
  if (!Application || !QCoreApplication::instance()) return;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // A waiting round of Qt's announces that it is about to block (and so
  // runs the idle step) before it looks for events: the pending ones are
  // handled first, without waiting.
  if (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) return;
  Application->Idle(true);
}
