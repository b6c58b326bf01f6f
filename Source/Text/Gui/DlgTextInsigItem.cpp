/*
 * Builds the find dialog without extra fields and hands its search to an item of the list on
 * confirmation.
 */
#include "DlgTextInsigItem.h"

#include "TextRules.h"

TTextInsigItemDialog::TTextInsigItemDialog(TComponent* AOwner) : TTextFindItemDialog(AOwner)
{
  Design([this] {
    DesignStart("TextInsigItemDialog");
    AddButtons(AddOptionRows(AddFindRow(12)));
  });
  SetCaption(VtLoadResString(STextInsigItemCaption));
}

TTextInsigItemDialog* TTextInsigItemDialog::ShowModalAsyncEx(TComponent* AOwner, TTextInsigList& List,
                                                             int SourceIndex, int TargetIndex, TVtModalDoneProc Done)
{
  auto* dialog = new TTextInsigItemDialog(AOwner);
  // An index outside the list, such as -1, leaves the fields as constructed.
  if (SourceIndex >= 0 && SourceIndex < List.Count()) dialog->SetFindDef(List.GetItems(SourceIndex)->GetFindDef());
  // The callback reads the fields when it runs, not now.
  dialog->ShowForList(
      List, TargetIndex, [dialog](TTextFindItem& Item) { Item.SetFindDef(dialog->GetFindDef()); }, std::move(Done));
  return dialog;
}
