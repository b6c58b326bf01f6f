/*
 * Edits how one table column, or by default the columns without settings of their own, is
 * compared. Values go into the controls through SetValue or SetValueEx and come back through
 * GetValue or GetValueEx, with date tolerances converted between seconds and an amount with a unit
 * on the way. EnableControls derives from the current choices which controls can be used and runs
 * after each load and change. The default dialog reuses the same form but removes the key and
 * default boxes when its value is set.
 */
#include "DlgTableColHandling.h"

#include "DlgTableControls.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtFormat.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr TVtResourceString SKey{"dlgtablecolhandling.skey", "&Key"};
constexpr TVtResourceString SUseDefault{"dlgtablecolhandling.susedefault", "Use &default"};
constexpr TVtResourceString SAsText{"dlgtablecolhandling.sastext", "&Type:"};
constexpr TVtResourceString SGeneral{"dlgtablecolhandling.sgeneral", "General"};
constexpr TVtResourceString SText{"dlgtablecolhandling.stext", "Text"};
constexpr TVtResourceString SInsig{"dlgtablecolhandling.sinsig", "&Unimportant"};
constexpr TVtResourceString SStrInsig{"dlgtablecolhandling.sstrinsig", "Text important, except for:"};
constexpr TVtResourceString SStrCaseInsig{"dlgtablecolhandling.sstrcaseinsig", "Character &case (ABC = abc)"};
constexpr TVtResourceString SStrWSInsig{"dlgtablecolhandling.sstrwsinsig", "&Whitespace"};
constexpr TVtResourceString SDateTimeTolerance{"dlgtablecolhandling.sdatetimetolerance", "Dat&e tolerance:"};
// The order has to match TTableToleranceUnit and UnitSeconds, because the index in the combo box
// is used as the unit.
constexpr TVtResourceString SUnits[] = {
    {"dlgtablecolhandling.sseconds", "seconds"},
    {"dlgtablecolhandling.sminutes", "minutes"},
    {"dlgtablecolhandling.shours", "hours"},
    {"dlgtablecolhandling.sdays", "days"},
};
constexpr TVtResourceString SNumTolerance{"dlgtablecolhandling.snumtolerance", "&Numeric tolerance:"};
constexpr TVtResourceString SAbsolute{"dlgtablecolhandling.sabsolute", "absolute"};
constexpr TVtResourceString SRelative{"dlgtablecolhandling.srelative", "relative (%)"};

// Indexed by TTableToleranceUnit, from tolSeconds to tolDays.
constexpr std::int32_t UnitSeconds[] = {1, 60, 3600, 86400};

}  // namespace

// Picks the largest unit that holds the time without a remainder, so nothing is rounded. 5400
// gives 90 minutes, as 90 is no multiple of 60; 7200 gives 2 hours; 172800 is 48 hours and gives 2
// days.
void TableToleranceToUnit(std::int32_t Seconds, std::int32_t& Value, TTableToleranceUnit& Unit)
{
  // Negative times count as 0, and 0 passes the three tests and comes out as 0 days.
  Seconds = std::max(Seconds, 0);
  if (Seconds % 60 != 0) {
    Value = Seconds;
    Unit = tolSeconds;
  } else if (Seconds / 60 % 60 != 0) {
    Value = Seconds / 60;
    Unit = tolMinutes;
  } else if (Seconds / 3600 % 24 != 0) {
    Value = Seconds / 3600;
    Unit = tolHours;
  } else {
    Value = Seconds / 86400;
    Unit = tolDays;
  }
}

// The way back: 3 with tolHours gives 10800. A negative amount gives 0, and a unit beyond tolDays
// counts as days.
std::int32_t TableToleranceSeconds(std::int32_t Value, TTableToleranceUnit Unit)
{
  // Multiplied in 64 bits because the edit allows 999999999, and that many days would overflow 32
  // bits. The next line limits the result to 2147483647.
  const std::int64_t seconds = std::int64_t{std::max(Value, 0)} * UnitSeconds[std::min<int>(Unit, tolDays)];
  return static_cast<std::int32_t>(std::min<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::max()));
}

// ---------------------------------------------------------------------------
// TTableColHandlingDialog

TTableColHandlingDialog::TTableColHandlingDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // Only places the controls and connects their events; captions and list entries follow in
  // DoCreate.
  Design([this] {
    SetName("TableColHandlingDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(410);
    SetClientHeight(194);
    // Shared by the controls whose change can only affect what is enabled. The default box has its
    // own handler because it also reloads values.
    const TNotifyEvent changed = VtMethod<&TTableColHandlingDialog::SomethingChangedClick>(this);
    IsKeyEdit = TableDlgMake<TUiCheckBox>(this, this, "IsKeyEdit", 8, 8, 193, 19);
    IsKeyEdit->OnClick = changed;
    UseDefaultEdit = TableDlgMake<TUiCheckBox>(this, this, "UseDefaultEdit", 8, 33, 193, 19);
    UseDefaultEdit->OnClick = VtMethod<&TTableColHandlingDialog::UseDefaultClick>(this);
    AsTextLbl = TableDlgMake<TUiLabel>(this, this, "AsTextLbl", 8, 58, 193, 15);
    AsTextEdit = TableDlgMake<TUiComboBox>(this, this, "AsTextEdit", 8, 75, 193, 22);
    AsTextEdit->SetStyle(csDropDownList);
    AsTextEdit->OnChange = changed;
    // Lets the access key in the label's caption lead to the combo box, which has no caption of
    // its own.
    AsTextLbl->SetFocusControl(AsTextEdit);
    InsigEdit = TableDlgMake<TUiCheckBox>(this, this, "InsigEdit", 8, 104, 193, 19);
    InsigEdit->OnClick = changed;
    StrInsigLbl = TableDlgMake<TUiLabel>(this, this, "StrInsigLbl", 209, 8, 193, 15);
    StrCaseInsigEdit = TableDlgMake<TUiCheckBox>(this, this, "StrCaseInsigEdit", 209, 25, 193, 19);
    StrCaseInsigEdit->OnClick = changed;
    StrWSInsigEdit = TableDlgMake<TUiCheckBox>(this, this, "StrWSInsigEdit", 209, 46, 193, 19);
    StrWSInsigEdit->OnClick = changed;
    DateTimeToleranceLbl = TableDlgMake<TUiLabel>(this, this, "DateTimeToleranceLbl", 209, 71, 193, 15);
    DateTimeToleranceEdit = TableDlgMake<TUiSpinEdit>(this, this, "DateTimeToleranceEdit", 209, 88, 65, 22);
    DateTimeToleranceEdit->OnChange = changed;
    DateTimeToleranceLbl->SetFocusControl(DateTimeToleranceEdit);
    DateTimeToleranceKindEdit = TableDlgMake<TUiComboBox>(this, this, "DateTimeToleranceKindEdit", 282, 88, 120, 22);
    DateTimeToleranceKindEdit->SetStyle(csDropDownList);
    DateTimeToleranceKindEdit->OnChange = changed;
    NumToleranceLbl = TableDlgMake<TUiLabel>(this, this, "NumToleranceLbl", 209, 117, 193, 15);
    NumToleranceEdit = TableDlgMake<TUiNumEdit>(this, this, "NumToleranceEdit", 209, 134, 65, 22);
    NumToleranceEdit->OnChange = changed;
    NumToleranceLbl->SetFocusControl(NumToleranceEdit);
    NumToleranceRelativeEdit = TableDlgMake<TUiComboBox>(this, this, "NumToleranceRelativeEdit", 282, 134, 120, 22);
    NumToleranceRelativeEdit->SetStyle(csDropDownList);
    NumToleranceRelativeEdit->OnChange = changed;
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 155);
  });
}

void TTableColHandlingDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetHelpKeyword("DlgTableColHandling");
  IsKeyEdit->SetCaption(VtLoadResString(SKey));
  UseDefaultEdit->SetCaption(VtLoadResString(SUseDefault));
  AsTextLbl->SetCaption(VtLoadResString(SAsText));
  // General must be entry 0 and Text entry 1, since SetValue, GetValue and EnableControls work
  // with these indexes.
  AsTextEdit->Items().Add(VtLoadResString(SGeneral));
  AsTextEdit->Items().Add(VtLoadResString(SText));
  InsigEdit->SetCaption(VtLoadResString(SInsig));
  StrInsigLbl->SetCaption(VtLoadResString(SStrInsig));
  StrCaseInsigEdit->SetCaption(VtLoadResString(SStrCaseInsig));
  StrWSInsigEdit->SetCaption(VtLoadResString(SStrWSInsig));
  DateTimeToleranceLbl->SetCaption(VtLoadResString(SDateTimeTolerance));
  DateTimeToleranceEdit->SetMin(0);
  DateTimeToleranceEdit->SetMax(999999999);
  for (const TVtResourceString& unit : SUnits) DateTimeToleranceKindEdit->Items().Add(VtLoadResString(unit));
  NumToleranceLbl->SetCaption(VtLoadResString(SNumTolerance));
  NumToleranceEdit->SetKind(numFloat);
  // Here too the order counts: index 1 means relative when the value is read and written.
  NumToleranceRelativeEdit->Items().Add(VtLoadResString(SAbsolute));
  NumToleranceRelativeEdit->Items().Add(VtLoadResString(SRelative));
}

// Loads the controls. WithKey false turns the form into the default dialog for good, as the two
// boxes are deleted and not made again.
void TTableColHandlingDialog::SetValue(const TTableHandling& Value, bool WithKey)
{
  if (!WithKey && IsKeyEdit) {
    // The type choice starts where the key box was; the right column stays.
    const int delta = AsTextLbl->Top() - IsKeyEdit->Top();
    // The distance is taken before this, while the key box still exists. In design units it is 58
    // - 8 = 50, so the type label moves to 8, its combo box to 25 and the unimportant box to 54.
    delete IsKeyEdit;
    // The cleared pointers are what later code tests to see whether the boxes exist, and they keep
    // a second call from deleting again.
    IsKeyEdit = nullptr;
    delete UseDefaultEdit;
    UseDefaultEdit = nullptr;
    for (TControl* control : std::initializer_list<TControl*>{AsTextLbl, AsTextEdit, InsigEdit})
      control->SetTop(control->Top() - delta);
  }
  AsTextEdit->SetItemIndex(Value.AsText ? 1 : 0);
  InsigEdit->SetChecked2(Value.Insig);
  StrCaseInsigEdit->SetChecked2(Value.StrCaseInsig);
  StrWSInsigEdit->SetChecked2(Value.StrWSInsig);
  std::int32_t amount = 0;
  TTableToleranceUnit unit = tolDays;
  TableToleranceToUnit(Value.DateTimeTolerance, amount, unit);
  // Keeps the amount within the edit's range. 2147483647 seconds isn't a whole number of minutes,
  // so it stays in seconds and is shown as 999999999.
  DateTimeToleranceEdit->SetPosition(std::min(amount, DateTimeToleranceEdit->Max()));
  DateTimeToleranceKindEdit->SetItemIndex(unit);
  NumToleranceEdit->SetFloatValue(Value.NumTolerance);
  NumToleranceRelativeEdit->SetItemIndex(Value.NumToleranceRelative ? 1 : 0);
  // Comes last because it reads the choices just loaded.
  EnableControls();
}

TTableHandling TTableColHandlingDialog::GetValue() const
{
  TTableHandling value;
  value.AsText = AsTextEdit->ItemIndex() == 1;
  value.Insig = InsigEdit->Checked();
  value.StrCaseInsig = StrCaseInsigEdit->Checked();
  value.StrWSInsig = StrWSInsigEdit->Checked();
  // Keeps the index inside the unit table; an index below 0, with no entry chosen, is read as
  // seconds.
  const int unit = std::clamp(DateTimeToleranceKindEdit->ItemIndex(), 0, static_cast<int>(tolDays));
  value.DateTimeTolerance =
      TableToleranceSeconds(DateTimeToleranceEdit->Position(), static_cast<TTableToleranceUnit>(unit));
  // A negative tolerance is read as 0.
  value.NumTolerance = std::max(NumToleranceEdit->FloatValue(), 0.0);
  value.NumToleranceRelative = NumToleranceRelativeEdit->ItemIndex() == 1;
  return value;
}

void TTableColHandlingDialog::SetValueEx(const TTableHandlingEx& Value, const TTableHandling& Default)
{
  // Kept for UseDefaultClick and GetValueEx, so it is stored before the boxes are touched.
  FDefault = Default;
  if (IsKeyEdit) IsKeyEdit->SetChecked2(Value.IsKey);
  if (UseDefaultEdit) UseDefaultEdit->SetChecked2(Value.UseDefault);
  // Follows the two boxes because its last step, EnableControls, depends on both.
  SetValue(Value.Handling, true);
}

TTableHandlingEx TTableColHandlingDialog::GetValueEx() const
{
  TTableHandlingEx value;
  value.IsKey = IsKeyEdit && IsKeyEdit->Checked();
  value.UseDefault = UseDefaultEdit && UseDefaultEdit->Checked();
  // With the default chosen, the stored default is returned as it was passed in, without the trip
  // through the controls and their limits.
  value.Handling = value.UseDefault ? FDefault : GetValue();
  return value;
}

// Only switches controls on and off and leaves their values alone, so GetValue also returns what
// disabled controls hold.
void TTableColHandlingDialog::EnableControls()
{
  // A removed box counts as not checked, here and in the next line.
  const bool key = IsKeyEdit && IsKeyEdit->Checked();
  const bool useDefault = UseDefaultEdit && UseDefaultEdit->Checked();
  const bool insig = InsigEdit->Checked();
  const bool general = AsTextEdit->ItemIndex() != 1;
  AsTextLbl->SetEnabled(!useDefault);
  AsTextEdit->SetEnabled(!useDefault);
  // A key column is always important.
  InsigEdit->SetEnabled(!key && !useDefault);
  // For a key column the text options stay usable even if the unimportant box is still checked
  // from before.
  const bool text = !useDefault && (key || !insig);
  for (TControl* control : std::initializer_list<TControl*>{StrInsigLbl, StrCaseInsigEdit, StrWSInsigEdit})
    control->SetEnabled(text);
  // Tolerances need a general column that is neither key nor unimportant. Choosing Text as the
  // type, for example, disables all six controls while the text options remain.
  const bool tolerances = !useDefault && !key && !insig && general;
  for (TControl* control : std::initializer_list<TControl*>{DateTimeToleranceLbl, DateTimeToleranceEdit,
                                                            DateTimeToleranceKindEdit, NumToleranceLbl,
                                                            NumToleranceEdit, NumToleranceRelativeEdit})
    control->SetEnabled(tolerances);
}

void TTableColHandlingDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Runs when the box is checked and also when it is cleared. Both times the default values replace
// what was entered, so a user who clears the box starts from the defaults. SetValue then updates
// the enabled state, and passing true keeps both boxes.
void TTableColHandlingDialog::UseDefaultClick(void* /*Sender*/) { SetValue(FDefault, true); }

TTableColHandlingDialog* TTableColHandlingDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& ColName,
                                                                   const TTableHandlingEx& Value,
                                                                   const TTableHandling& Default,
                                                                   TTableColHandlingDoneProc Done)
{
  auto* dialog = new TTableColHandlingDialog(AOwner);
  dialog->Autorelease();
  dialog->SetCaption(::Format(VtLoadResString(STableColHandling), {ColName}));
  dialog->SetValueEx(Value, Default);
  // The closure keeps the completion alive until the dialog closes. It is called for a cancel too,
  // so the receiver must look at OK before using the value.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    if (done) done(OK, dialog->GetValueEx());
  }));
  return dialog;
}

// ---------------------------------------------------------------------------
// TTableDefaultColHandlingDialog

TTableDefaultColHandlingDialog* TTableDefaultColHandlingDialog::ShowModalAsyncEx(TComponent* AOwner,
                                                                                 const TTableHandling& Value,
                                                                                 TTableDefaultColHandlingDoneProc Done)
{
  auto* dialog = new TTableDefaultColHandlingDialog(AOwner);
  dialog->Autorelease();
  dialog->SetCaption(VtLoadResString(STableDefaultColHandling));
  // Passing false removes the key and default boxes before the dialog is shown.
  dialog->SetValue(Value, false);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    // Uses GetValue, as this dialog has no default to fall back on and FDefault isn't set on this
    // path.
    if (done) done(OK, dialog->GetValue());
  }));
  return dialog;
}
