/*
 * Wraps a QTimer that runs exactly while FEnabled, a positive FInterval and a set FOnTimer come
 * together; the setters change one of these and leave starting and stopping to UpdateTimer.
 */
#include "LclTimer.h"

#include "LclApplication.h"

#include <QTimer>

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>())
{
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Tick(); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value)
{
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(int Value)
{
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& Value)
{
  if (FOnTimer == Value) return;
  FOnTimer = Value;
  UpdateTimer();
}

void TTimer::UpdateTimer()
{
  // Starting a running QTimer begins its period anew, so replacing the handler also restarts the
  // wait.
  if (FEnabled && FInterval > 0 && FOnTimer)
    FTimer->start(FInterval);
  else
    FTimer->stop();
}

void TTimer::ClearEvents()
{
  TComponent::ClearEvents();
  SetOnTimer({});
}

void TTimer::Tick()
{
  if (Destroying() || !FOnTimer) return;  // csDestroying: also while the owner is being freed
  try {
    FOnTimer(this);
  } catch (...) {
    // Caught here so that a handler's exception does not pass into Qt's event loop.
    if (Application) Application->HandleException(this);
  }
}
