/*
 * Edits one line-weight rule: the inherited find fields plus a priority chosen from a drop-down
 * list. The constructor fills the list so that a row's index equals the numeric value of its
 * priority, and Priority and SetPriority convert by that rule alone. ShowModalAsyncEx loads the
 * source item into a new dialog and hands ShowForList a callback that copies the fields into the
 * target item.
 */
#include "DlgTextWeightItem.h"

#include "UiComboBox.h"
#include "UiEdits.h"

#include <algorithm>

std::string PriorityStr(TTextWeightPriority Priority)
{
  // The enumeration counts from 0 and the text from 1, so wp1 reads "1 (Low)" and wp2 plain "2".
  std::string s = std::to_string(static_cast<int>(Priority) + 1);
  if (Priority == wp1) s += " (" + VtLoadResString(STextWeightItemLow) + ")";
  if (Priority == wp5) s += " (" + VtLoadResString(STextWeightItemHigh) + ")";
  return s;
}

TTextWeightItemDialog::TTextWeightItemDialog(TComponent* AOwner) : TTextFindItemDialog(AOwner)
{
  Design([this] {
    DesignStart("TextWeightItemDialog");
    int top = AddFindRow(12);
    PriorityLbl = new TUiLabel(this);
    PriorityLbl->SetName("PriorityLbl");
    PriorityLbl->SetBounds(FieldLeft, top + 4, 90, 15);
    PriorityLbl->SetParent(this);
    PriorityEdit = new TUiComboBox(this);
    PriorityEdit->SetName("PriorityEdit");
    PriorityEdit->SetStyle(csDropDownList);
    PriorityEdit->SetBounds(FieldLeft + 96, top, 140, 23);
    PriorityEdit->SetParent(this);
    PriorityLbl->SetFocusControl(PriorityEdit);
    AddButtons(AddOptionRows(top + 23 + 12));
  });
  SetCaption(VtLoadResString(STextWeightItemCaption));
  FindStrLbl->SetCaption(VtLoadResString(STextWeightItemFind));
  PriorityLbl->SetCaption(VtLoadResString(STextWeightItemPriority));
  // The order matters: a priority inserted or moved here would shift the rows against the
  // enumeration values.
  for (const TTextWeightPriority p : {wp1, wp2, wp3, wp4, wp5}) PriorityEdit->Items().Add(PriorityStr(p));
  SetPriority(wp2);
}

TTextWeightPriority TTextWeightItemDialog::Priority() const
{
  // An index below 0, as when no row is selected, gives wp1 instead of a value outside the
  // enumeration.
  return static_cast<TTextWeightPriority>(std::clamp(PriorityEdit->ItemIndex(), 0, 4));
}

void TTextWeightItemDialog::SetPriority(TTextWeightPriority Value) { PriorityEdit->SetItemIndex(Value); }

TTextWeightItemDialog* TTextWeightItemDialog::ShowModalAsyncEx(TComponent* AOwner, TTextWeightList& List,
                                                               int SourceIndex, int TargetIndex, TVtModalDoneProc Done)
{
  auto* dialog = new TTextWeightItemDialog(AOwner);
  // Any other index keeps the constructor's state, with priority wp2.
  if (SourceIndex >= 0 && SourceIndex < List.Count()) {
    const TTextWeightItem& item = *List.GetItems(SourceIndex);
    dialog->SetFindDef(item.GetFindDef());
    dialog->SetPriority(item.Priority());
  }
  dialog->ShowForList(
      List, TargetIndex,
      [dialog](TTextFindItem& Item) {
        Item.SetFindDef(dialog->GetFindDef());
        // The cast holds because the list passed to ShowForList is a TTextWeightList.
        static_cast<TTextWeightItem&>(Item).SetPriority(dialog->Priority());
      },
      std::move(Done));
  return dialog;
}
