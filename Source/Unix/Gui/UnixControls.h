// Input disabling: a control that shows as busy while it stays drawn
// normally (its widgets stay enabled and keep their look) gets no mouse,
// wheel or keyboard input.
//
// One application event filter swallows, while its list of blocked controls
// is not empty (it is installed with the first entry and removed with the
// last), the mouse, wheel, hover, context-menu and key events (modifier keys
// too) whose target widget is a blocked control's widget or inside it; a
// swallowed mouse press first activates and raises its window, so a click
// on a busy area still brings the window forward. A Tab or Backtab whose
// focus move would land in a blocked control is swallowed too, so the focus
// never gets there by keyboard. Controls without a widget yet are skipped.
// The same control may be added more than once and stays blocked until it
// is removed as often; a freed control leaves the list with all its
// entries. Main thread only.
//
// Push buttons show their focus frame whenever they have the focus: that is
// Qt's style already, nothing is set for it.
#pragma once

#include "VtComponent.h"

#include <memory>
#include <vector>

class QEvent;
class QObject;
class TWinControl;

class TUiCocoaInputDisableEventFilter : public TComponent {
public:
  TUiCocoaInputDisableEventFilter();
  ~TUiCocoaInputDisableEventFilter() override;

  void Add(TWinControl* Control);
  // Removes Control's first entry.
  void Remove(TWinControl* Control);
  // True swallows Event, sent to Watched.
  bool EventFilter(QObject* Watched, QEvent* Event);

  int Count() const { return static_cast<int>(FList.size()); }
  // True while the application event filter is installed.
  bool Installed() const { return FHook != nullptr; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool Blocks(const QObject* Target) const;

  std::vector<TWinControl*> FList;  // not owned; in the order added
  std::unique_ptr<QObject> FHook;
};

// The one filter of the application.
TUiCocoaInputDisableEventFilter& UiCocoaInputDisableEventFilter();

// Add (Disable) or Remove Control at the one filter.
void UiCocoaInputDisable(TWinControl* Control, bool Disable);
