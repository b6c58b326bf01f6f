/*
 * Extends the find dialog with a replacement text and the choice of the source side. The
 * constructor stacks the rows from top to bottom, ShowModalAsyncEx fills them from a list item or
 * from given texts, and a callback passed to ShowForList writes them back to the target item.
 */
#include "DlgTextReplacementItem.h"

#include "FrameFileFind.h"
#include "TextRules.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"

TTextReplacementItemDialog::TTextReplacementItemDialog(TComponent* AOwner) : TTextFindItemDialog(AOwner)
{
  Design([this] {
    DesignStart("TextReplacementItemDialog");
    SetBorderIcons({biSystemMenu, biHelp});
    SetHelpKeyword("DlgTextReplacementItem");
    // Each row helper returns the top for the next row, so the order of these calls sets the
    // layout.
    int top = AddFindRow(12);
    ReplaceStrLbl = new TUiLabel(this);
    ReplaceStrLbl->SetName("ReplaceStrLbl");
    ReplaceStrLbl->SetBounds(FieldLeft, top, FieldWidth, 15);
    ReplaceStrLbl->SetParent(this);
    ReplaceStrEdit = new TUiEdit(this);
    ReplaceStrEdit->SetName("ReplaceStrEdit");
    ReplaceStrEdit->SetBounds(FieldLeft, top + 18, FieldWidth, 23);
    ReplaceStrEdit->OnChange = VtMethod<&TTextReplacementItemDialog::SomethingChanged>(this);
    ReplaceStrEdit->SetParent(this);
    ReplaceStrLbl->SetFocusControl(ReplaceStrEdit);
    // The menu has to exist before the button that is given it.
    ReplaceREPopup = FileFindCreateREPopup(this, "ReplaceREPopup",
                                           VtMethod<&TTextReplacementItemDialog::ReplaceREItemClick>(this),
                                           TFileFindREMenu::Replace);
    ReplaceREBtn = AddREButton("ReplaceREBtn", ReplaceStrEdit, ReplaceREPopup);
    // The label starts at top, the field 18 below it with a height of 23, then a gap of 10: the
    // options begin 51 below the label.
    top = AddOptionRows(top + 18 + 23 + 10);
    IsSrcLbl = new TUiLabel(this);
    IsSrcLbl->SetName("IsSrcLbl");
    IsSrcLbl->SetBounds(FieldLeft, top + 3, 60, 15);
    IsSrcLbl->SetParent(this);
    LeftIsSrcEdit = new TUiRadioButton(this);
    LeftIsSrcEdit->SetName("LeftIsSrcEdit");
    LeftIsSrcEdit->SetBounds(FieldLeft + 64, top, 90, 22);
    LeftIsSrcEdit->SetParent(this);
    LeftIsSrcEdit->SetChecked(true);
    RightIsSrcEdit = new TUiRadioButton(this);
    RightIsSrcEdit->SetName("RightIsSrcEdit");
    RightIsSrcEdit->SetBounds(FieldLeft + 160, top, 90, 22);
    RightIsSrcEdit->SetParent(this);
    AddButtons(top + 22 + 12);
  });
  SetCaption(VtLoadResString(STextReplacementItemCaption));
  ReplaceStrLbl->SetCaption(VtLoadResString(STextReplacementItemReplace));
  IsSrcLbl->SetCaption(VtLoadResString(STextReplacementItemSide));
  LeftIsSrcEdit->SetCaption(VtLoadResString(STextReplacementItemLeft));
  RightIsSrcEdit->SetCaption(VtLoadResString(STextReplacementItemRight));
}

TTextReplacementItemDialog* TTextReplacementItemDialog::ShowModalAsyncEx(TComponent* AOwner,
                                                                         TTextReplacementList& List, int SourceIndex,
                                                                         int TargetIndex, TVtModalDoneProc Done)
{
  // The empty texts and the left side count only when SourceIndex names no item.
  return ShowModalAsyncEx(AOwner, List, SourceIndex, TargetIndex, {}, {}, true, std::move(Done));
}

TTextReplacementItemDialog* TTextReplacementItemDialog::ShowModalAsyncEx(
    TComponent* AOwner, TTextReplacementList& List, int SourceIndex, int TargetIndex, const std::string& FindStr,
    const std::string& ReplaceStr, bool LeftIsSrc, TVtModalDoneProc Done)
{
  auto* dialog = new TTextReplacementItemDialog(AOwner);
  // An existing item takes precedence: FindStr, ReplaceStr and the passed LeftIsSrc are then
  // ignored.
  if (SourceIndex >= 0 && SourceIndex < List.Count()) {
    const TTextReplacementItem& item = *List.GetItems(SourceIndex);
    dialog->SetFindDef(item.GetFindDef());
    dialog->ReplaceStrEdit->SetText(item.ReplaceText());
    LeftIsSrc = item.LeftIsSrc();
  } else {
    dialog->FindStrEdit->SetText(FindStr);
    dialog->ReplaceStrEdit->SetText(ReplaceStr);
  }
  // Both buttons are set, so exactly one is checked whatever the constructor chose.
  dialog->LeftIsSrcEdit->SetChecked(LeftIsSrc);
  dialog->RightIsSrcEdit->SetChecked(!LeftIsSrc);
  dialog->ShowForList(
      List, TargetIndex,
      [dialog](TTextFindItem& Item) {
        // The cast is unchecked and relies on the list holding only replacement items.
        auto& item = static_cast<TTextReplacementItem&>(Item);
        item.SetFindDef(dialog->GetFindDef());
        item.SetReplaceText(dialog->ReplaceStrEdit->Text());
        // The left button alone decides; the right one is its opposite.
        item.SetLeftIsSrc(dialog->LeftIsSrcEdit->Checked());
      },
      std::move(Done));
  return dialog;
}

std::string TTextReplacementItemDialog::ReplaceStr() const { return ReplaceStrEdit->Text(); }

// Adds to the base condition that the replacement is not empty; a single space is enough.
bool TTextReplacementItemDialog::CanConfirm() const
{
  return TTextFindItemDialog::CanConfirm() && !ReplaceStrEdit->Text().empty();
}

void TTextReplacementItemDialog::ReplaceREItemClick(void* Sender)
{
  // The clicked menu item's tag tells which expression to insert, so this handler must only be
  // attached to menu items.
  FileFindInsertRE(*ReplaceStrEdit, static_cast<TUiMenuItem*>(Sender)->Tag());
  // The inserted piece is meant as an expression, so the box is ticked, and before EnableControls
  // so that it works from the new state.
  IsRegExpEdit->SetChecked(true);
  EnableControls();
}
