/*
 * Adapts the base page control, progress bar, track bar and date-time picker and registers them by
 * class name. Progress state and dark mode are kept in fields and reach the Qt widget as a palette
 * only while a handle exists; PushStateToWidget applies them again, so a value set earlier is not
 * lost. The track bar's setters run with OnChange detached, and ChangePosition is the one that
 * also calls Changed().
 */
#include "UiComCtrls.h"

#include "LclComCtrlsBars.h"
#include "LclControls.h"
#include "LclMessages.h"
#include "LclFiler.h"
#include "UiStreaming.h"
#include "UiUtils.h"
#include "UnixControls.h"
#include "VtScopeGuard.h"

#include <QPalette>
#include <QWidget>

// ---------------------------------------------------------------------------
// Page control

TUiPageControl* TUiTabSheet::PageControl() const { return dynamic_cast<TUiPageControl*>(TTabSheet::PageControl()); }

void TUiTabSheet::SetEnabled(bool Value)
{
  TTabSheet::SetEnabled(Value);
  // Reads Enabled() back instead of using Value, so the tab follows what the base setter really
  // stored. A disabled sheet has no tab.
  SetTabVisible(Enabled());
}

void TUiTabSheet::Loaded()
{
  TTabSheet::Loaded();
  SetTabVisible(Enabled());
}

// Null when no page is active and also when the active page is not a TUiTabSheet.
TUiTabSheet* TUiPageControl::ActivePage() const { return dynamic_cast<TUiTabSheet*>(TPageControl::ActivePage()); }

TUiTabSheet* TUiPageControl::Pages(int Index) const { return dynamic_cast<TUiTabSheet*>(TPageControl::Pages(Index)); }

void TUiPageControl::EndUpdate()
{
  // Asks the base's ActivePage, because the cast in the override would report an active sheet of
  // another class as none and the selection would jump to page 0. Without pages nothing is
  // selected.
  if (PageCount() > 0 && !TPageControl::ActivePage()) SetActivePageIndex(0);
}

int TUiPageControl::GetDisplayHeight() const { return Height() - 8 - TabHeight(); }

// Inverse of GetDisplayHeight: with a tab height of 24, H = 200 gives Height 232, and 232 - 8 - 24
// reads back as 200. The 8 must stay the same in both.
void TUiPageControl::SetDisplayHeight(int H) { SetHeight(H + 8 + TabHeight()); }

int TUiPageControl::GetDisplayWidth() const { return Width() - 5; }

void TUiPageControl::SetDisplayWidth(int W) { SetWidth(W + 5); }

void TUiPageControl::SetStyle(TTabStyle Value)
{
  if (FStyle != Value) FStyle = Value;
}

// ---------------------------------------------------------------------------
// Progress bar

void TUiProgressBar::SetState(TUiProgressBarState Value)
{
  if (FState == Value) return;
  FState = Value;
  // Only the marquee state changes the bar's style; error and paused are normal bars told apart by
  // colour.
  SetStyle(FState == pbsMarquee ? pbstMarquee : pbstNormal);
  ApplyStateColor();
}

void TUiProgressBar::PushStateToWidget()
{
  TProgressBar::PushStateToWidget();
  ApplyStateColor();
}

void TUiProgressBar::ApplyStateColor()
{
  QWidget* w = HandleAllocated() ? Widget() : nullptr;
  if (!w) return;
  // Only the bar's colour is the widget's own; the rest follows the theme.
  QPalette palette;
  if (FState == pbsError || FState == pbsPaused) {
    const QColor color = FState == pbsError ? QColor(0xD0, 0x30, 0x30) : QColor(0xD8, 0x9A, 0x20);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, QPalette::Highlight, color);
  }
  // In the other states the palette is still a default one, which removes an earlier error or
  // paused colour and lets the widget inherit again.
  w->setPalette(palette);
}

// ---------------------------------------------------------------------------
// Track bar

namespace {
// Runs Set with Bar's OnChange detached; the handler is put back however
// Set ends.
template <typename TSet>
void Silently(TTrackBar& Bar, TSet&& Set)
{
  TNotifyEvent handler = Bar.OnChange;
  Bar.OnChange = {};
  // The guard refers to the local copy, so handler must be declared before it: locals are
  // destroyed in reverse order, and the copy is still alive when it is put back.
  const auto restore = VtOnScopeExit([&] { Bar.OnChange = handler; });
  Set();
}
}  // namespace

void TUiTrackBar::SetMin(int Value)
{
  Silently(*this, [&] { TTrackBar::SetMin(Value); });
}

void TUiTrackBar::SetMax(int Value)
{
  Silently(*this, [&] { TTrackBar::SetMax(Value); });
}

void TUiTrackBar::SetPosition(int Value)
{
  Silently(*this, [&] { TTrackBar::SetPosition(Value); });
}

void TUiTrackBar::ChangePosition(int Value)
{
  SetPosition(Value);
  // Runs after SetPosition has put OnChange back, and also when Value equals the present position.
  Changed();
}

void TUiTrackBar::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TTrackBar::WMGetDlgCode(Message);
  // Added to the base's answer, so arrow keys go to the bar instead of moving the focus in a
  // dialog.
  Message.Result |= DLGC_WANTARROWS;
}

void TUiTrackBar::SetDark(bool Value)
{
  if (FDark == Value) return;
  FDark = Value;
  ApplyDark();
}

void TUiTrackBar::PushStateToWidget()
{
  TTrackBar::PushStateToWidget();
  ApplyDark();
}

void TUiTrackBar::ApplyDark()
{
  QWidget* w = HandleAllocated() ? Widget() : nullptr;
  if (!w) return;
  if (!FDark) {
    // A default palette drops the dark colours set below.
    w->setPalette(QPalette());
    return;
  }
  // The style draws the groove from the window and button colours, the
  // handle from the button colour and its edges from the shades.
  QPalette palette = w->palette();
  // All three groups get the same colours, so an inactive or disabled bar stays dark too.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x38));
    palette.setColor(group, QPalette::Base, QColor(0x2A, 0x2A, 0x2D));
    palette.setColor(group, QPalette::Button, QColor(0x55, 0x55, 0x5A));
    palette.setColor(group, QPalette::Light, QColor(0x70, 0x70, 0x76));
    palette.setColor(group, QPalette::Midlight, QColor(0x62, 0x62, 0x68));
    palette.setColor(group, QPalette::Mid, QColor(0x40, 0x40, 0x44));
    palette.setColor(group, QPalette::Dark, QColor(0x22, 0x22, 0x25));
    palette.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x12));
    palette.setColor(group, QPalette::WindowText, QColor(0xF9, 0xF9, 0xF9));
    palette.setColor(group, QPalette::ButtonText, QColor(0xF9, 0xF9, 0xF9));
  }
  w->setPalette(palette);
}

// ---------------------------------------------------------------------------
// Date-time picker

TDateTime TUiDateTimePicker::Date() const { return UiDayPart(DateTime()); }

TDateTime TUiDateTimePicker::Time() const { return UiTimeOfDay(DateTime()); }

void TUiDateTimePicker::SetDate(TDateTime Value) { TDateTimePicker::SetDate(UiDayPart(Value)); }

void TUiDateTimePicker::CMEnabledChanged(TLMessage& Message)
{
  TDateTimePicker::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

void TUiDateTimePicker::SetTime(TDateTime Value) { TDateTimePicker::SetTime(UiTimeOfDay(Value)); }

// ---------------------------------------------------------------------------
// Designs

namespace {
void DefineProgressBar(TUiProgressBar& /*Bar*/, TFiler& Filer)
{
  // A stored TabOrder is read as an integer and dropped.
  UiDefineSkippedProperty(Filer, "TabOrder", DummyReadInteger);
}
}  // namespace

void UiComCtrlsInitialize()
{
  static bool done = false;
  if (done) return;
  // Set before registering, so a repeated call returns at once and nothing is registered twice.
  done = true;
  RegisterPropertiesOf<TUiProgressBar>(DefineProgressBar);
  UiRegisterControlClass<TUiDateTimePicker>("TUiDateTimePicker");
  UiRegisterControlClass<TUiPageControl>("TUiPageControl");
  UiRegisterControlClass<TUiProgressBar>("TUiProgressBar");
  UiRegisterControlClass<TUiTabSheet>("TUiTabSheet");
  UiRegisterControlClass<TUiTrackBar>("TUiTrackBar");
}
