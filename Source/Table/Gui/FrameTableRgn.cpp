/*
 * Builds the controls for a table's regional settings and converts between them and a TTableRgn.
 * Init loads a value, GetValue reads one back and IsValid tells whether the separators typed so
 * far are accepted. A change in a control arrives at SomethingChangedClick, which refreshes the
 * enabled states and the hint before it passes the change on to the host through OnChange.
 */
#include "FrameTableRgn.h"

#include "DlgTableControls.h"
#include "FrameTableFmt.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "VtScopeGuard.h"

#include <algorithm>

namespace {

constexpr int RgnWidth = 329;
// 329 / 2 is 164 in integer division, so the right-hand column starts at 168. Resize repeats the
// same half-plus-4 rule with the live width.
constexpr int RgnRight = RgnWidth / 2 + 4;

}  // namespace

TTableRgnFrame::TTableRgnFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  Design([this] {
    SetName("TableRgnFrame");
    SetBounds(0, 0, RgnWidth, 150);
    const TNotifyEvent changed = VtMethod<&TTableRgnFrame::SomethingChangedClick>(this);
    UseSystemEdit = TableDlgMake<TUiCheckBox>(this, this, "UseSystemEdit", 8, 8, 200, 19);
    UseSystemEdit->OnClick = changed;
    const auto edit = [&](const char* Name, int Left, int Top) {
      auto* e = TableDlgMake<TUiEdit>(this, this, Name, Left, Top, 28, 22);
      e->OnChange = changed;
      return e;
    };
    DecimalSeparatorLbl = TableDlgMake<TUiLabel>(this, this, "DecimalSeparatorLbl", 8, 36, 150, 15);
    DecimalSeparatorEdit = edit("DecimalSeparatorEdit", 8, 54);
    ThousandSeparatorLbl = TableDlgMake<TUiLabel>(this, this, "ThousandSeparatorLbl", 8, 82, 150, 15);
    ThousandSeparatorEdit = edit("ThousandSeparatorEdit", 8, 100);
    DateOrderLbl = TableDlgMake<TUiLabel>(this, this, "DateOrderLbl", RgnRight, 36, 150, 15);
    DateOrderEdit = TableDlgMake<TUiComboBox>(this, this, "DateOrderEdit", RgnRight, 54, 100, 22);
    DateOrderEdit->SetStyle(csDropDownList);
    DateOrderEdit->OnChange = changed;
    DateSeparatorLbl = TableDlgMake<TUiLabel>(this, this, "DateSeparatorLbl", RgnRight, 82, 150, 15);
    DateSeparatorEdit = edit("DateSeparatorEdit", RgnRight, 100);
    CharHintLbl = TableMakeHintLabel(this, this, "CharHintLbl");
    CharHintLbl->SetBounds(8, 128, RgnWidth - 16, 15);
  });
  UseSystemEdit->SetCaption(VtLoadResString(STableRgnUseSystem));
  DecimalSeparatorLbl->SetCaption(VtLoadResString(STableRgnDecimal));
  DecimalSeparatorLbl->SetFocusControl(DecimalSeparatorEdit);
  ThousandSeparatorLbl->SetCaption(VtLoadResString(STableRgnThousand));
  ThousandSeparatorLbl->SetFocusControl(ThousandSeparatorEdit);
  DateOrderLbl->SetCaption(VtLoadResString(STableRgnDateOrder));
  DateOrderLbl->SetFocusControl(DateOrderEdit);
  DateSeparatorLbl->SetCaption(VtLoadResString(STableRgnDateSeparator));
  DateSeparatorLbl->SetFocusControl(DateSeparatorEdit);
  // In TTableDateOrder order.
  for (const TVtResourceString* name : {&STableDateMonthDayYear, &STableDateDayMonthYear, &STableDateYearMonthDay})
    DateOrderEdit->Items().Add(VtLoadResString(*name));
  DateOrderEdit->SetItemIndex(0);
  EnableControls();
}

void TTableRgnFrame::Init(const TTableRgn& Rgn, const TTableRgn& Shown)
{
  // Setting the controls below can fire their change handlers. The flag makes
  // SomethingChangedClick ignore them, so the host hears nothing of a load, and the scope guard
  // clears it even when an exception leaves the method.
  FIniting = true;
  const auto done = VtOnScopeExit([this] { FIniting = false; });
  const bool system = Rgn.GetIsEmpty();
  const TTableRgn& rgn = system ? Shown : Rgn;
  UseSystemEdit->SetChecked2(system);
  DecimalSeparatorEdit->SetText(TableCharText(rgn.DecimalSeparator));
  ThousandSeparatorEdit->SetText(TableCharText(rgn.ThousandSeparator));
  // The list holds the orders in enum order, so the value doubles as the item index; one outside
  // the enum is pulled to its nearest end.
  DateOrderEdit->SetItemIndex(std::clamp<int>(rgn.DateOrder, dateMDY, dateYMD));
  DateSeparatorEdit->SetText(TableCharText(rgn.DateSeparator));
  // The change handler was muted during the load, so the enabled states and the hint are brought
  // up to date here.
  EnableControls();
}

TTableRgn TTableRgnFrame::GetValue() const
{
  TTableRgn result;
  // The default-constructed value stands for the system settings; whatever the disabled controls
  // still show is left out.
  if (UseSystemEdit->Checked()) return result;
  TableEditChar(DecimalSeparatorEdit->Text(), result.DecimalSeparator);
  TableEditChar(ThousandSeparatorEdit->Text(), result.ThousandSeparator);
  // With nothing selected the index is -1, which the clamp turns into dateMDY.
  result.DateOrder = static_cast<TTableDateOrder>(std::clamp<int>(DateOrderEdit->ItemIndex(), dateMDY, dateYMD));
  TableEditChar(DateSeparatorEdit->Text(), result.DateSeparator);
  return result;
}

bool TTableRgnFrame::IsValid() const
{
  // Text left in the disabled separator edits must not count against the system settings.
  if (UseSystemEdit->Checked()) return true;
  char16_t ch;
  return TableEditChar(DecimalSeparatorEdit->Text(), ch) && TableEditChar(ThousandSeparatorEdit->Text(), ch) &&
         TableEditChar(DateSeparatorEdit->Text(), ch);
}

void TTableRgnFrame::EnableControls()
{
  const bool own = !UseSystemEdit->Checked();
  for (TControl* c : {static_cast<TControl*>(DecimalSeparatorLbl), static_cast<TControl*>(DecimalSeparatorEdit),
                      static_cast<TControl*>(ThousandSeparatorLbl), static_cast<TControl*>(ThousandSeparatorEdit),
                      static_cast<TControl*>(DateOrderLbl), static_cast<TControl*>(DateOrderEdit),
                      static_cast<TControl*>(DateSeparatorLbl), static_cast<TControl*>(DateSeparatorEdit)})
    c->SetEnabled(own);
  // The hint depends on both the check box and the separator texts, so it is worked out again
  // after a change to either.
  CharHintLbl->SetVisible(!IsValid());
}

void TTableRgnFrame::SomethingChangedClick(void* /*Sender*/)
{
  if (FIniting) return;
  EnableControls();
  if (OnChange) OnChange(this);
}

void TTableRgnFrame::Resize()
{
  TUiFrame::Resize();
  // DateOrderLbl is null until the constructor creates it, and the SetBounds there comes earlier;
  // a resize at that point has nothing to place.
  if (!DateOrderLbl) return;
  const int right = ClientWidth() / 2 + ScaleValue(this, 4);
  for (TControl* c : {static_cast<TControl*>(DateOrderLbl), static_cast<TControl*>(DateOrderEdit),
                      static_cast<TControl*>(DateSeparatorLbl), static_cast<TControl*>(DateSeparatorEdit)})
    c->SetLeft(right);
  CharHintLbl->SetWidth(std::max(0, ClientWidth() - 2 * ScaleValue(this, 8)));
}
