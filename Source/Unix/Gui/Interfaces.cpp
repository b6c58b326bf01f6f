#include "Interfaces.h"

#include "LclApplication.h"

#include <QCoreApplication>

namespace {

TDvCocoaWidgetSet TheWidgetSet;

}  // namespace

TDvCocoaWidgetSet* const WidgetSet = &TheWidgetSet;

void TDvCocoaWidgetSet::HandleMessage()
{
  // The idle step hangs on the dispatcher's aboutToBlock (LclApplication),
  // so the waiting round is the one that runs it.
  if (Application && QCoreApplication::instance()) Application->HandleMessage();
}
