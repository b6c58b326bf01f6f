// The thin subclasses of the stand-in's common controls that the forms use:
// the page control with typed tab sheets, the progress bar with a state, the
// track bar with silent setters, the date-time picker split into date and
// time of day, and the scroll-bar settings of the program's scroll box.
//
// Silent setters: the track bar's SetMin, SetMax and SetPosition never run
// OnChange (the handler is detached and put back, also when setting fails);
// ChangePosition sets the position and runs it once.
#pragma once

#include "LclComCtrlsBars.h"
#include "LclControls.h"
#include "LclMessages.h"
#include "LclScrolling.h"
#include "UnixControls.h"
#include "VtDateTime.h"

#include <cstdint>

class TUiPageControl;

class TUiTabSheet : public TTabSheet {
public:
  using TTabSheet::TTabSheet;

  TUiPageControl* PageControl() const;
  // The control to focus on the page, kept for the owner (not observed).
  TWinControl* FocusCtrl() const { return FFocusCtrl; }
  void SetFocusCtrl(TWinControl* Value) { FFocusCtrl = Value; }

  // The sheet's tab shows exactly while the sheet is enabled.
  void SetEnabled(bool Value) override;
  void Loaded() override;

private:
  TWinControl* FFocusCtrl = nullptr;
};

enum TTabStyle : std::uint8_t { tsTabs, tsButtons, tsFlatButtons };

class TUiPageControl : public TPageControl {
public:
  using TPageControl::TPageControl;

  // The sheets are TUiTabSheet; nullptr for another kind.
  TUiTabSheet* ActivePage() const;
  TUiTabSheet* Pages(int Index) const;

  // Around adding pages in code: EndUpdate activates the first page when
  // none is active.
  void BeginUpdate() {}
  void EndUpdate();

  // The size of the page area: the control less its frame (8 down, 5
  // across) and less the tab row while tabs show.
  int GetDisplayHeight() const;
  void SetDisplayHeight(int H);
  int GetDisplayWidth() const;
  void SetDisplayWidth(int W);
  int GetNonDisplayWidth() const { return Width() - GetDisplayWidth(); }

  // Kept for form designs; the tabs look the same in every style.
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle Value);

private:
  TTabStyle FStyle = tsTabs;
};

enum TUiProgressBarState : std::uint8_t { pbsNormal, pbsError, pbsPaused, pbsMarquee };

class TUiProgressBar : public TProgressBar {
public:
  using TProgressBar::TProgressBar;

  // pbsMarquee shows a busy bar; pbsError draws the bar red, pbsPaused
  // amber, whatever the theme.
  TUiProgressBarState State() const { return FState; }
  void SetState(TUiProgressBarState Value);

protected:
  void PushStateToWidget() override;

private:
  void ApplyStateColor();
  TUiProgressBarState FState = pbsNormal;
};

class TUiTrackBar : public TTrackBar {
public:
  using TTrackBar::TTrackBar;

  // Silent.
  void SetMin(int Value);
  void SetMax(int Value);
  void SetPosition(int Value);
  // SetPosition, then OnChange once.
  void ChangePosition(int Value);

  // The arrow keys move the thumb, never the focus.
  void WMGetDlgCode(TLMGetDlgCode& Message) override;

  // For a bar on a dark panel whatever the appearance: groove, handle and
  // ticks drawn in dark colours that read on it (off: the appearance's own).
  bool Dark() const { return FDark; }
  void SetDark(bool Value);

protected:
  void PushStateToWidget() override;

private:
  void ApplyDark();
  bool FDark = false;
};

class TUiDateTimePicker : public TDateTimePicker {
public:
  using TDateTimePicker::TDateTimePicker;

  // The inherited handling, then UiEnabledChanged.
  void CMEnabledChanged(TLMessage& Message) override;

  // The whole days of the value, and its time of day.
  TDateTime Date() const;
  TDateTime Time() const;
  // Only the whole days of Value count (the time of day stays).
  void SetDate(TDateTime Value) override;
  // Only the time of day of Value counts (the date stays).
  void SetTime(TDateTime Value) override;
};

// The scroll box's scroll-bar settings: Tracking always reads false (Qt
// scrolls while the thumb is dragged) and ignores writes.
class TUiLCLScrollBar : public TControlScrollBar {
public:
  using TControlScrollBar::TControlScrollBar;

  bool Tracking() const { return false; }
  void SetTracking(bool /*Value*/) {}
};

// Once per process, before any design is read (after UiStreamingInitialize):
// the class names of these controls for designs, and a progress bar's
// obsolete "TabOrder", read and dropped, never written. Calling it again does
// nothing.
void UiComCtrlsInitialize();
