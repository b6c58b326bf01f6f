// The platform's own native views and input handling of the controls: the
// backing-store body view of the compare bodies, and input disabling.
//
// The body view: the native view of the large drawn areas (the compare bodies), which scroll
// often and repaint expensively. It stands on the window's backing store,
// which already keeps the drawn pixels:
// - the view is opaque (WA_OpaquePaintEvent), so Qt neither paints the parent
//   beneath it nor repaints what the view itself can keep; a control whose
//   colour is clNone gets a transparent view instead (the parent shows where
//   the control paints nothing);
// - ScrollRect moves pixels inside the backing store (QWidget::scroll) and
//   repaints only the strip they uncovered;
// - SetNeedsDisplayInRect is update(R): Qt merges the pending rectangles, so a
//   rectangle asked for twice paints once;
// - a resize, a hide and a change of screen repaint the whole view;
// - a paint event paints its dirty region through the control's Paint, the
//   canvas clipped to that region.
// The first failure while a view paints or scrolls sets BadJuju: from then
// on every such view fills plain and ignores scrolls. A paint failure never
// leaves the paint event; it is reported once, from the event loop after the
// paint, as EVtAssertionFailed "BitmapContext Error in drawRect" with the
// failure's message as its detail (DebugContext).
#pragma once

#include "LclControls.h"
#include "LclTypes.h"
#include "LclWidgets.h"
#include "VtClasses.h"
#include "VtComponent.h"
#include "VtDateTime.h"

#include <QDateTimeEdit>

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

class QEvent;
class QObject;

// Set by the first paint or scroll failure of a body view; stays set for the
// rest of the run (tests put it back).
extern bool BadJuju;

class TUiCocoaCustomScrollControl : public TLclWidget {
public:
  TUiCocoaCustomScrollControl(TWinControl& Control, QWidget* Parent, Qt::WindowFlags Flags = {});

  // Scrolls the pixels inside R (view coordinates) by DX to the right and DY
  // downwards, and repaints what they uncovered. Pixels are moved only when R
  // lies within the view and the moved pixels stay inside R (|DX| below R's
  // width, |DY| below its height); otherwise the union of R and R moved by
  // the delta is repainted, cut to the view. Nothing when BadJuju is set or R
  // is empty. A failure sets BadJuju and passes on.
  void ScrollRect(const TRect& R, int DX, int DY);
  // Schedules a repaint of R (view coordinates).
  void SetNeedsDisplayInRect(const TRect& R);

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  // Opaque unless the control's colour is clNone; a change repaints all.
  void SyncOpaque();
};

// The widget-set class of the compare body controls: their handle creation
// makes a TUiCocoaCustomScrollControl the body's native view. A body class
// calls Register<TBody>() from its WSRegisterClass.
struct TUiCocoaWSBodyControl {
  static QWidget* CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams);
  template <typename TBody>
  static void Register()
  {
    if (!LclWidgetFactoryRegistered(typeid(TBody))) LclRegisterWidgetFactory<TBody>(&CreateHandle);
  }
};

// The body view of Control; nullptr when its widget is not made or is of
// another kind.
TUiCocoaCustomScrollControl* UiCocoaScrollControlOf(const TWinControl& Control);

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// The date-time picker: a date or a time of day entered in the locale's
// short date format or its time format with seconds, on a QDateTimeEdit.
//
// The value is one local date-time; Date and Time both read it. The edit
// shows it as it is (it works in UTC, so no daylight-saving gap moves a
// value). Code that sets the value pushes it into the edit while the busy
// flag is set, and the edit's change notices are ignored while the flag is
// set (also while the widget is made): only the user's changes run OnChange.
// The edit keeps the arrow keys (sections and steps); they never reach the
// form's key handling.

enum TDTDateMode : std::uint8_t { dmComboBox, dmUpDown };
enum TDateTimeKind : std::uint8_t { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
public:
  // The value is now; Kind dtkDate.
  explicit TDateTimePicker(TComponent* AOwner);

  TDateTime DateTime() const { return FDateTime; }
  TDateTime Date() const { return FDateTime; }
  TDateTime Time() const { return FDateTime; }
  // The whole-day part of Value with the current time of day; nothing for a
  // Value whose whole-day part is 0.
  virtual void SetDate(TDateTime Value);
  // The current date with the time of day of Value (0 is midnight).
  virtual void SetTime(TDateTime Value);
  TDateTimeKind Kind() const { return FKind; }
  // Makes the widget again when it exists; the value survives.
  void SetKind(TDateTimeKind Value);
  // Kept for form designs; it does nothing.
  TDTDateMode DateMode() const { return FDateMode; }
  void SetDateMode(TDTDateMode Value) { FDateMode = Value; }
  // True while the value is pushed into the edit or the widget is made.
  bool Busy() const { return FBusy; }

  TNotifyEvent OnChange;

  void CreateWnd() override;
  void WSRegisterClass() override;
  // The user changed the edit's value: it becomes the value, then OnChange.
  void DateTimeChanged();

protected:
  // The arrow keys go to the edit here, so the key dispatch ends with them.
  void CNKeyDown(TLMKey& Message) override;

private:
  // Stores Value; when it differs and the widget exists, pushes it.
  void Store(TDateTime Value);
  void PushValue();

  TDTDateMode FDateMode = dmComboBox;
  TDateTime FDateTime = 0;
  bool FBusy = false;
  TDateTimeKind FKind = dtkDate;
};

// The picker's widget.
class TUiCocoaDateTimePicker : public QDateTimeEdit {
public:
  explicit TUiCocoaDateTimePicker(QWidget* Parent);
  // Lets the edit handle the arrow key Key (a VK_ code) with the modifiers
  // held now.
  void ArrowKey(std::uint16_t Key);
};

// The widget-set class of TDateTimePicker.
struct TUiCocoaWSDateTimePicker {
  static QWidget* CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams);
};

// A date-time's whole days and its time of day, to the millisecond (before
// 1899-12-30 the time of day still counts forward from the start of the
// day), and the date-time of such a pair.
double UiDayPart(TDateTime Value);
double UiTimeOfDay(TDateTime Value);
TDateTime UiComposeDateTime(double Day, double Time);

// A local date-time and the edit's value (UTC fields holding the local
// date and time of day, to the millisecond).
QDateTime UiDateTimeToQDateTime(TDateTime Value);
TDateTime UiQDateTimeToDateTime(const QDateTime& Value);
