/*
 * Builds the modal form that hosts a TTableFmtFrame and hands the outcome to a callback.
 * ShowModalAsyncEx fills the frame, syncs the OK button once by hand and then shows the form. From
 * then on the frame's OnChange reaches FrameChange, which enables OK only while the frame is
 * valid.
 */
#include "DlgTableFmt.h"

#include "FrameTableFmt.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiPanels.h"

#include <utility>

TTableFmtDialog::TTableFmtDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TableFmtDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    Frame = new TTableFmtFrame(this);
    Frame->SetName("Frame");
    Frame->SetParent(this);
    Frame->RemoveOptions();
    Frame->SetTop(0);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
  Frame->OnChange = VtMethod<&TTableFmtDialog::FrameChange>(this);
}

void TTableFmtDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STableFmtCaption));
  Frame->DetectEdit->SetCaption(VtLoadResString(STableFmtDontOverride));
  SetClientWidth(Frame->Width());
  // The button row overlaps the frame's bottom edge: with a frame 300 high, a row of 40 and an
  // unscaled 8, the client height is 332 and the row starts at 292.
  SetClientHeight(Frame->Height() + BtnPanel->Height() - ScaleValue(this, 8));
  BtnPanel->SetTop(ClientHeight() - BtnPanel->Height());
}

void TTableFmtDialog::FrameChange(void* /*Sender*/) { OkBtn->SetEnabled(Frame->IsValid()); }

TTableFmtDialog* TTableFmtDialog::ShowModalAsyncEx(TComponent* AOwner, const TVtCellFmt& Fmt, const TVtCellFmt& Shown,
                                                   TTableFmtModalDoneProc Done)
{
  auto* dialog = new TTableFmtDialog(AOwner);
  dialog->Autorelease();
  dialog->Frame->Init(Fmt, Shown);
  dialog->FrameChange(nullptr);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    // A refused character never leaves the dialog, whatever closed it.
    const bool accepted = OK && dialog->Frame->IsValid();
    if (done) done(accepted, accepted ? dialog->Frame->GetValue() : TVtCellFmt());
  }));
  return dialog;
}
