/*
 * Wraps a TTableRgnFrame in a modal form and returns the edited regional settings through a
 * callback. The frame's validity controls the OK button by way of FrameChange, on every change and
 * once before showing. The completion reads the frame inside the dialog, so the value is taken
 * before the form is released.
 */
#include "DlgTableRgn.h"

#include "FrameTableRgn.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiPanels.h"

#include <utility>

TTableRgnDialog::TTableRgnDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TableRgnDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    Frame = new TTableRgnFrame(this);
    Frame->SetName("Frame");
    Frame->SetParent(this);
    Frame->SetTop(0);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
  Frame->OnChange = VtMethod<&TTableRgnDialog::FrameChange>(this);
}

void TTableRgnDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STableRgnCaption));
  Frame->UseSystemEdit->SetCaption(VtLoadResString(STableRgnDontOverride));
  SetClientWidth(Frame->Width());
  // Eight scaled pixels are taken off so that the button row sits slightly over the frame's bottom
  // edge; its top is then derived from the resulting client height.
  SetClientHeight(Frame->Height() + BtnPanel->Height() - ScaleValue(this, 8));
  BtnPanel->SetTop(ClientHeight() - BtnPanel->Height());
}

void TTableRgnDialog::FrameChange(void* /*Sender*/) { OkBtn->SetEnabled(Frame->IsValid()); }

TTableRgnDialog* TTableRgnDialog::ShowModalAsyncEx(TComponent* AOwner, const TTableRgn& Rgn, const TTableRgn& Shown,
                                                   TTableRgnModalDoneProc Done)
{
  auto* dialog = new TTableRgnDialog(AOwner);
  dialog->Autorelease();
  dialog->Frame->Init(Rgn, Shown);
  // Run by hand so that OK already reflects the initial values.
  dialog->FrameChange(nullptr);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    // A refused character never leaves the dialog, whatever closed it.
    const bool accepted = OK && dialog->Frame->IsValid();
    if (done) done(accepted, accepted ? dialog->Frame->GetValue() : TTableRgn());
  }));
  return dialog;
}
