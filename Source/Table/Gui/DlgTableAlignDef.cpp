/*
 * Builds both alignment dialogs with one constructor, whose flag decides on the box, the texts and
 * the layout. The static functions create a dialog, fill it, show it without blocking and pass the
 * result to the completion when it closes.
 */
#include "DlgTableAlignDef.h"

#include "DlgTableControls.h"
#include "FrameFileSession.h"
#include "UiButtons.h"

TTableAlignDefDialog::TTableAlignDefDialog(TComponent* AOwner, bool WithUseDefault) : TDvDialog(AOwner)
{
  Design([this, WithUseDefault] {
    SetName(WithUseDefault ? "TableAlignDefDialog" : "TableDefaultAlignDefDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetCaption(VtLoadResString(WithUseDefault ? SAlignDef : SDefaultAlignDef));
    SetHelpKeyword(WithUseDefault ? "DlgTableAlignDef" : "DlgTableDefaultAlignDef");
    // Without the box the frame starts at 8. With it the frame starts at 35, below a box that ends
    // at 8 + 19 = 27.
    int top = 8;
    if (WithUseDefault) {
      UseDefaultEdit = TableDlgMake<TUiCheckBox>(this, this, "UseDefaultEdit", 8, 8, 300, 19);
      UseDefaultEdit->SetCaption(VtLoadResString(SAlignDefUseDefault));
      UseDefaultEdit->OnClick = VtMethod<&TTableAlignDefDialog::UseDefaultClick>(this);
      top = 35;
    }
    Frame = new TLineAlignDefFrame(this);
    Frame->SetName("Frame");
    Frame->SetBounds(8, top, Frame->Width(), TableAlignDefFrameHeight);
    Frame->SetParent(this);
    const int bottom = Frame->Top() + Frame->Height();
    SetClientWidth(Frame->Width() + 16);
    // Must come before the client height is set, which reads BtnPanel. With the box, bottom is 35
    // + 196 = 231.
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, bottom);
    SetClientHeight(bottom + BtnPanel->Height());
  });
}

void TTableAlignDefDialog::UseDefaultClick(void* /*Sender*/)
{
  if (UseDefaultEdit) Frame->SetUseDefault(UseDefaultEdit->Checked());
}

TTableAlignDefDialog* TTableAlignDefDialog::ShowModalAsyncEx(TComponent* AOwner, bool UseDefault,
                                                             const TLineAlignDef& Def, TTableAlignDefDoneProc Done)
{
  auto* dialog = new TTableAlignDefDialog(AOwner);
  dialog->Autorelease();
  // The box exists here because the public constructor passes true.
  dialog->UseDefaultEdit->SetChecked2(UseDefault);
  dialog->Frame->SetUseDefault(UseDefault);
  dialog->Frame->SetValue(Def);
  // Done is also called after a cancel, with OK false, and reads the controls while the dialog
  // still exists.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    if (done) done(OK, dialog->UseDefaultEdit->Checked(), dialog->Frame->GetValue());
  }));
  return dialog;
}

TTableDefaultAlignDefDialog* TTableDefaultAlignDefDialog::ShowModalAsyncEx(TComponent* AOwner,
                                                                           const TLineAlignDef& Def,
                                                                           TTableDefaultAlignDefDoneProc Done)
{
  auto* dialog = new TTableDefaultAlignDefDialog(AOwner);
  dialog->Autorelease();
  // There is no box to set in this dialog; UseDefaultEdit is nullptr.
  dialog->Frame->SetValue(Def);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    if (done) done(OK, dialog->Frame->GetValue());
  }));
  return dialog;
}
