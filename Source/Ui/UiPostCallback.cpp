#include "UiPostCallback.h"

#include "LclControls.h"
#include "LclWidgets.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <utility>

TUiPostCallbackHandler::TUiPostCallbackHandler(TWinControl* AOwner)
    : TComponent(AOwner), FContext(std::make_unique<QObject>())
{
}

TUiPostCallbackHandler::~TUiPostCallbackHandler()
{
  FShutdown = true;
  // Destroying the context removes its queued calls; a call of this handler
  // that is running now (and freed the handler) has its own reference to its
  // context.
  FContext.reset();
  FPending.clear();
}

void TUiPostCallbackHandler::ClearEvents()
{
  TComponent::ClearEvents();
  // A queued call finds its context empty and does nothing.
  for (const auto& context : FPending) *context = {};
  FPending.clear();
}

void TUiPostCallbackHandler::PostCallback(const TUiCallbackEvent& ACallback)
{
  PostCallbackEx(ACallback, nullptr, {});
}

void TUiPostCallbackHandler::PostCallback(const TUiCallbackDataEvent& ACallback, void* AData)
{
  PostCallbackEx({}, AData, ACallback);
}

void TUiPostCallbackHandler::PostCallbackEx(
    const TUiCallbackEvent& ACallback, void* AData, const TUiCallbackDataEvent& ADataCallback)
{
  auto context = std::make_shared<TUiPostCallbackContext>();
  context->Callback = ACallback;
  context->Data = AData;
  context->DataCallback = ADataCallback;
  Post(std::move(context));
}

void TUiPostCallbackHandler::PostCallback(std::function<void()> AProc)
{
  auto context = std::make_shared<TUiPostCallbackContext>();
  context->Proc = std::move(AProc);
  Post(std::move(context));
}

void TUiPostCallbackHandler::Post(std::shared_ptr<TUiPostCallbackContext> AContext)
{
  // A call posted while the handler goes (from a destructor) is dropped.
  if (FShutdown || Destroying()) return;
  FPending.push_back(AContext);
  QMetaObject::invokeMethod(
      FContext.get(),
      [this, context = std::move(AContext)] {
        // The call may free this handler: nothing touches it after the call,
        // and the exception is reported for the application.
        LclDispatch(nullptr, [&] { CallCallback(context); });
      },
      Qt::QueuedConnection);
}

void TUiPostCallbackHandler::CallCallback(const std::shared_ptr<TUiPostCallbackContext>& AContext)
{
  // Removed (and released) before it runs, so a raising call is gone too.
  const std::shared_ptr<TUiPostCallbackContext> context = AContext;
  FreeContext(context);
  if (context->Callback)
    context->Callback(this);
  else if (context->DataCallback)
    context->DataCallback(this, context->Data);
  else if (context->Proc)
    context->Proc();
}

void TUiPostCallbackHandler::FreeContext(const std::shared_ptr<TUiPostCallbackContext>& AContext)
{
  const auto it = std::find(FPending.begin(), FPending.end(), AContext);
  if (it != FPending.end()) FPending.erase(it);
}
