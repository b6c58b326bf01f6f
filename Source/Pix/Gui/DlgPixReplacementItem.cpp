/*
 * Edits one colour replacement and writes it back into the list it was opened on. The constructor
 * lays out the controls; ShowModalAsyncEx fills them from the source item, opens the form and
 * returns while it is still open, and a callback stores the values at the target index once it
 * closes. Source and target are separate indexes, so one path serves editing an item, copying one
 * to a new place and adding a fresh one. A colour pick or a radio click runs EnableControls again,
 * which ties OK to the two colours.
 */
#include "DlgPixReplacementItem.h"

#include "PixRules.h"
#include "UiButtons.h"
#include "UiColorWell.h"
#include "UiPanels.h"
#include "UiEdits.h"

#include <memory>

TPixReplacementItemDialog::TPixReplacementItemDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("PixReplacementItemDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(337);
    SetClientHeight(173);
    OnShow = VtMethod<&TPixReplacementItemDialog::FormShow>(this);
    const TNotifyEvent changed = VtMethod<&TPixReplacementItemDialog::SomethingChangedClick>(this);
    const auto label = [this](TWinControl* Parent, const char* Name, int X, int Y, int W) {
      auto* l = new TUiLabel(this);
      l->SetName(Name);
      l->SetBounds(X, Y, W, 15);
      l->SetParent(Parent);
      return l;
    };
    // The handler is captured by reference, which holds because the lambda is called only while
    // the Design callback is still running.
    const auto colorEdit = [this, &changed](const char* Name, int Y) {
      auto* edit = new TUiColorEdit(this);
      edit->SetName(Name);
      edit->SetAllowDefault(false);
      // Both edits start out equal, so a dialog opened without a source item has OK disabled until
      // one colour is changed.
      edit->SetSelected(0x000000);
      edit->SetBounds(120, Y, 209, 25);
      edit->OnSelect = changed;
      edit->SetParent(this);
      return edit;
    };
    FindColorLbl = label(this, "FindColorLbl", 8, 16, 108);
    FindColorEdit = colorEdit("FindColorEdit", 12);
    ReplaceColorLbl = label(this, "ReplaceColorLbl", 8, 49, 108);
    ReplaceColorEdit = colorEdit("ReplaceColorEdit", 45);
    FindColorLbl->SetFocusControl(FindColorEdit);
    ReplaceColorLbl->SetFocusControl(ReplaceColorEdit);
    IsSrcPanel = new TUiPanel(this);
    IsSrcPanel->SetName("IsSrcPanel");
    IsSrcPanel->SetCaption({});
    IsSrcPanel->SetBevelOuter(bvNone);
    IsSrcPanel->SetBounds(8, 80, 321, 26);
    IsSrcPanel->SetParent(this);
    IsSrcLbl = label(IsSrcPanel, "IsSrcLbl", 0, 5, 108);
    const auto radio = [this, &changed](const char* Name, int X) {
      auto* r = new TUiRadioButton(this);
      r->SetName(Name);
      r->SetBounds(X, 2, 90, 22);
      r->OnClick = changed;
      r->SetParent(IsSrcPanel);
      return r;
    };
    LeftIsSrcEdit = radio("LeftIsSrcEdit", 112);
    RightIsSrcEdit = radio("RightIsSrcEdit", 208);
    LeftIsSrcEdit->SetChecked(true);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
  SetCaption(VtLoadResString(SPixReplacementItemCaption));
  FindColorLbl->SetCaption(VtLoadResString(SPixReplacementFind));
  ReplaceColorLbl->SetCaption(VtLoadResString(SPixReplacementReplace));
  IsSrcLbl->SetCaption(VtLoadResString(SPixReplacementSide));
  LeftIsSrcEdit->SetCaption(VtLoadResString(SPixReplacementLeft));
  RightIsSrcEdit->SetCaption(VtLoadResString(SPixReplacementRight));
}

TPixReplacementItemDialog* TPixReplacementItemDialog::ShowModalAsyncEx(TComponent* AOwner, TPixReplacementList& List,
                                                                     int SourceIndex, int TargetIndex,
                                                                     TVtModalDoneProc Done)
{
  auto* dialog = new TPixReplacementItemDialog(AOwner);
  dialog->Autorelease();
  // An index outside the list, such as -1 for a new item, leaves the constructor's values in
  // place.
  if (SourceIndex >= 0 && SourceIndex < List.Count()) {
    const TPixReplacementItem& item = *List.Items(SourceIndex);
    dialog->FindColorEdit->SetSelected(item.FindColor());
    dialog->ReplaceColorEdit->SetSelected(item.ReplaceColor());
    dialog->LeftIsSrcEdit->SetChecked(item.LeftIsSrc());
    dialog->RightIsSrcEdit->SetChecked(!item.LeftIsSrc());
  }
  dialog->EnableControls();
  // The list outlives the dialog: its page waits for the answer.
  TPixReplacementList* list = &List;
  // The values are read from the controls when the dialog closes, so the callback depends on the
  // dialog still being alive at that moment.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, list, TargetIndex, Done = std::move(Done)](bool Ok) {
    // Equal colours are never stored, whatever closed the dialog.
    Ok = Ok && dialog->FindColorEdit->Selected() != dialog->ReplaceColorEdit->Selected();
    // The count is read afresh, as the list may have changed while the dialog was open. With three
    // items, targets 0 to 2 overwrite, 3 appends, and 4 writes nothing.
    if (Ok && TargetIndex >= 0 && TargetIndex <= list->Count()) {
      // The append makes Items(TargetIndex) valid for the next line.
      if (TargetIndex == list->Count()) list->Add(&TPixReplacementItem::ClassRec);
      TPixReplacementItem& item = *list->Items(TargetIndex);
      item.SetFindColor(dialog->FindColorEdit->Selected());
      item.SetReplaceColor(dialog->ReplaceColorEdit->Selected());
      item.SetLeftIsSrc(dialog->LeftIsSrcEdit->Checked());
    }
    // Runs after the item is written, so a caller can refresh from the list at once. It gets false
    // for equal colours too.
    if (Done) Done(Ok);
  }));
  return dialog;
}

void TPixReplacementItemDialog::FormShow(void* /*Sender*/) { EnableControls(); }

void TPixReplacementItemDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

void TPixReplacementItemDialog::EnableControls()
{
  // The constructor checks a radio button before the OK button is created, so a change event at
  // that point would find OkBtn null.
  if (OkBtn) OkBtn->SetEnabled(FindColorEdit->Selected() != ReplaceColorEdit->Selected());
}
