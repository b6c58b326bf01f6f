/*
 * Builds the touch dialog's controls and keeps them in step with TOpTouchDialogModel. A user's
 * change goes from a control's handler to the model; the handler then rebinds, and Bind copies the
 * model's state back into the controls, so a choice that affects others shows at once. The time of
 * day is passed on without a rebind. The handlers return early while Binding() is true, so that
 * values written by Bind do not travel back to the model as user input.
 */
#include "DlgOpTouch.h"

#include "UiButtons.h"
#include "UiCalendar.h"
#include "UiComboBox.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiWindowShape.h"
#include "UnixControls.h"
#include "VtTime.h"

namespace {

TUiRadioButton* TouchRadio(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                           const TVtResourceString& Caption)
{
  auto* radio = new TUiRadioButton(Owner);
  radio->SetName(Name);
  radio->SetParent(Parent);
  radio->SetBounds(Left, Top, Width, 19);
  radio->SetCaption(VtLoadResString(Caption));
  return radio;
}

}  // namespace

// The model is made here and handed to the base class, which is why TouchModel may cast Model()
// down without a check.
TOpTouchDialog::TOpTouchDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpTouchDialogModel>(ASession, AOwner))
{
  SetCaption(TouchModel().Caption());
  // In this dialog the head row carries the recursion box instead of the base class's action text.
  ActionDescLbl->SetVisible(false);
  RecursiveEdit = new TUiCheckBox(this);
  RecursiveEdit->SetName("RecursiveEdit");
  RecursiveEdit->SetParent(ActionHeadRow);
  RecursiveEdit->SetBounds(72, 10, 300, 19);
  RecursiveEdit->SetCaption(VtLoadResString(SOpTouchRecursive));
  RecursiveEdit->OnClick = VtMethod<&TOpTouchDialog::RecursiveClick>(this);

  TUiPanel* modes = AddActionRow(26);
  UseOtherSideEdit = TouchRadio(this, modes, "UseOtherSideEdit", 72, 2, 230, SOpTouchUseOtherSide);
  UseOtherSideEdit->OnClick = VtMethod<&TOpTouchDialog::UseOtherSideClick>(this);
  UseDateTimeEdit = TouchRadio(this, modes, "UseDateTimeEdit", 72, 24, 170, SOpTouchUseDateTime);
  // Both mode buttons share one handler, which tells them apart by Sender.
  UseDateTimeEdit->OnClick = VtMethod<&TOpTouchDialog::UseOtherSideClick>(this);
  // The second radio button sits in the date row.
  TUiPanel* dates = AddActionRow(170);
  UseDateTimeEdit->SetParent(dates);
  UseDateTimeEdit->SetTop(2);
  MonthEdit = new TUiComboBox(this);
  MonthEdit->SetName("MonthEdit");
  MonthEdit->SetParent(dates);
  MonthEdit->SetStyle(csDropDownList);
  MonthEdit->SetBounds(250, 0, 110, 23);
  UiMonthStrings(MonthEdit->Items());
  MonthEdit->OnChange = VtMethod<&TOpTouchDialog::MonthEditChange>(this);
  YearEdit = new TUiSpinEdit(this);
  YearEdit->SetName("YearEdit");
  YearEdit->SetParent(dates);
  YearEdit->SetBounds(366, 0, 66, 23);
  YearEdit->SetMin(1896);
  YearEdit->SetMax(2999);
  YearEdit->OnChange = VtMethod<&TOpTouchDialog::YearEditChange>(this);
  Calendar = new TUiCalendar(this);
  Calendar->SetName("Calendar");
  Calendar->SetParent(dates);
  Calendar->SetBounds(250, 28, 182, 112);
  Calendar->OnChange = VtMethod<&TOpTouchDialog::CalendarChange>(this);
  TimeEdit = new TUiDateTimePicker(this);
  TimeEdit->SetName("TimeEdit");
  TimeEdit->SetParent(dates);
  // The picker edits the time of day alone; the date comes from the month, year and calendar
  // controls.
  TimeEdit->SetKind(dtkTime);
  TimeEdit->SetBounds(250, 144, 110, 23);
  TimeEdit->OnChange = VtMethod<&TOpTouchDialog::TimeEditChange>(this);
  DefaultTypePanel = new TUiPanel(this);
  DefaultTypePanel->SetName("DefaultTypePanel");
  DefaultTypePanel->SetParent(dates);
  DefaultTypePanel->SetBevelOuter(bvNone);
  DefaultTypePanel->SetCaption({});
  DefaultTypePanel->SetBounds(72, 28, 170, 70);
  auto* defaultLbl = new TUiLabel(this);
  defaultLbl->SetName("DefaultTypeLbl");
  defaultLbl->SetParent(DefaultTypePanel);
  defaultLbl->SetBounds(16, 0, 150, 15);
  defaultLbl->SetCaption(VtLoadResString(SOpTouchDefault));
  DefaultNowEdit = TouchRadio(this, DefaultTypePanel, "DefaultNowEdit", 16, 18, 154, SOpTouchDefaultNow);
  DefaultNowEdit->OnClick = VtMethod<&TOpTouchDialog::DefaultTypeClick>(this);
  DefaultLastEdit = TouchRadio(this, DefaultTypePanel, "DefaultLastEdit", 16, 40, 154, SOpTouchDefaultLast);
  DefaultLastEdit->OnClick = VtMethod<&TOpTouchDialog::DefaultTypeClick>(this);
  // A Bind reached from the base constructor would run the base version, as this class does not
  // exist yet at that point. The first full bind therefore happens here, after the last control
  // has been created.
  Rebind();
}

void TOpTouchDialog::Bind()
{
  TOpBaseDialog::Bind();
  // Until the date row is built, just the base part can be bound.
  if (!TimeEdit) return;
  const TOpTouchDialogModel& m = TouchModel();
  RecursiveEdit->SetVisible(m.RecursiveEdit().Visible);
  RecursiveEdit->SetEnabled(m.RecursiveEdit().Enabled);
  RecursiveEdit->SetChecked2(m.RecursiveEdit().Checked);
  // The two mode buttons sit in different parents, so both states are set from the model instead
  // of one following from the other.
  UseOtherSideEdit->SetEnabled(m.UseOtherSideEdit().Enabled);
  UseOtherSideEdit->SetChecked2(m.UseOtherSideEdit().Checked);
  UseDateTimeEdit->SetEnabled(m.UseDateTimeEdit().Enabled);
  UseDateTimeEdit->SetChecked2(m.UseDateTimeEdit().Checked);
  DefaultNowEdit->SetChecked2(m.DefaultNowEdit().Checked);
  DefaultLastEdit->SetChecked2(m.DefaultLastEdit().Checked);
  DefaultLastEdit->SetEnabled(m.DefaultLastEdit().Enabled);
  for (TControl* c : std::initializer_list<TControl*>{DefaultTypePanel, MonthEdit, YearEdit, Calendar, TimeEdit})
    c->SetEnabled(m.DateTimeEnabled());
  // Set quietly: the handlers are for the user's changes.
  if (MonthEdit->ItemIndex() != m.MonthIndex()) MonthEdit->SetItemIndex(m.MonthIndex());
  if (YearEdit->Position() != m.Year()) YearEdit->SetPosition(m.Year());
  // The model and the control hold different time types. Comparing in the control's type leaves a
  // calendar that already shows the date untouched.
  if (Calendar->Value() != VtTimeToDateTime(m.CalendarDate())) Calendar->SetValue(VtTimeToDateTime(m.CalendarDate()));
  if (TimeEdit->Time() != VtTimeToDateTime(m.TimeOfDay())) TimeEdit->SetTime(VtTimeToDateTime(m.TimeOfDay()));
  WindowShape->SetCenterImageIndex(m.CenterImage());
  WindowShape->SetImageVisible(wsiCenter, m.CenterImageShown());
  WindowShape->SetShowCenter(m.CenterImageShown());
}

void TOpTouchDialog::RecursiveClick(void*)
{
  if (Binding()) return;
  // The model gets the box's new state, not a toggle, so the two cannot drift apart.
  TouchModel().RecursiveClick(RecursiveEdit->Checked());
  Rebind();
}

void TOpTouchDialog::UseOtherSideClick(void* Sender)
{
  if (Binding()) return;
  // True stands for the other side's times, false for the chosen date and time.
  TouchModel().UseOtherSideClick(Sender == UseOtherSideEdit);
  Rebind();
}

void TOpTouchDialog::DefaultTypeClick(void* Sender)
{
  if (Binding()) return;
  // True selects the last touch as the default, false the current time.
  TouchModel().DefaultTypeClick(Sender == DefaultLastEdit);
  Rebind();
}

void TOpTouchDialog::MonthEditChange(void*)
{
  // A combo box without a selection reports -1, which is no month to pass on.
  if (Binding() || MonthEdit->ItemIndex() < 0) return;
  TouchModel().MonthEditChange(MonthEdit->ItemIndex());
  Rebind();
}

void TOpTouchDialog::YearEditChange(void*)
{
  if (Binding()) return;
  TouchModel().YearEditChange(YearEdit->Position());
  // The rebind carries the model's resulting date into the calendar and the month box.
  Rebind();
}

void TOpTouchDialog::CalendarChange(void*)
{
  if (Binding()) return;
  TouchModel().CalendarChange(DateTimeToVtTime(Calendar->Value()));
  Rebind();
}

void TOpTouchDialog::TimeEditChange(void*)
{
  if (Binding()) return;
  // Without a rebind the picker is not written to while the user is still editing it.
  TouchModel().TimeEditChange(DateTimeToVtTime(TimeEdit->Time()));
}
