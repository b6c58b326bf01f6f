// The timer component on a QTimer: OnTimer runs every Interval milliseconds
// while Enabled, Interval is above 0 and OnTimer is set. A timer freed (with
// its owner, for instance) never fires again, and none fires while its owner
// is being freed. Tag is the component's.
#pragma once

#include "VtClasses.h"
#include "VtComponent.h"

#include <memory>

class QTimer;

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Milliseconds; setting it starts a new period.
  int Interval() const { return FInterval; }
  void SetInterval(int Value);
  TNotifyEvent OnTimer() const { return FOnTimer; }
  void SetOnTimer(const TNotifyEvent& Value);
  void ClearEvents() override;

private:
  void UpdateTimer();
  void Tick();

  std::unique_ptr<QTimer> FTimer;
  bool FEnabled = true;
  int FInterval = 1000;
  TNotifyEvent FOnTimer;
};
