/*
 * Builds the encoding question and brings its answer back in one of two ways. Both entry points
 * create the dialog, let Prepare put the side and the failing code page into it, and read the
 * selection from CodePageEdit after it closes: ShowModalAsyncEx through a callback, ShowModalEx
 * through its reference parameter. CodePageError turns the blocking form into the Done answer that
 * the session's save waits for.
 */
#include "DlgFileCodePageError.h"

#include "DvFileSession.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiEdits.h"

TFileCodePageErrorDialog::TFileCodePageErrorDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("FileCodePageErrorDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(360);
    SetClientHeight(118);

    TextLbl = new TUiLabel(this);
    TextLbl->SetName("TextLbl");
    TextLbl->SetParent(this);
    TextLbl->SetWordWrap(true);
    TextLbl->SetAutoSize(true);
    TextLbl->SetBounds(8, 8, 344, 34);

    CodePageLbl = new TUiLabel(this);
    CodePageLbl->SetName("CodePageLbl");
    CodePageLbl->SetParent(this);
    CodePageLbl->SetBounds(8, 54, 70, 17);

    CodePageEdit = new TUiCodePageEdit(this);
    CodePageEdit->SetName("CodePageEdit");
    CodePageEdit->SetParent(this);
    CodePageEdit->SetAllowDetect(false);
    CodePageEdit->SetBounds(84, 50, 268, 24);
    CodePageLbl->SetFocusControl(CodePageEdit);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
}

void TFileCodePageErrorDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SFileCodePageErrorCaption));
  TextLbl->SetCaption(VtLoadResString(SFileCodePageErrorText));
  CodePageLbl->SetCaption(VtLoadResString(SFileCodePageErrorEncoding));
  OkBtn->SetCaption(VtLoadResString(SFileCodePageErrorSave));
}

void TFileCodePageErrorDialog::ShowModalAsyncEx(TComponent* AOwner, TFileSession& /*Session*/, TFileSide Side,
                                                std::uint32_t CodePage, TFileCodePageErrorDoneProc Done)
{
  auto* dialog = new TFileCodePageErrorDialog(AOwner);
  // The dialog releases itself after closing, so the callback below may still read CodePageEdit
  // from it.
  dialog->Autorelease();
  dialog->Prepare(Side, CodePage);
  dialog->ShowModalAsync(TVtModalResultProc([dialog, Done = std::move(Done)](TModalResult Result) {
    if (Done) Done(DvModalResultAccepted(Result), dialog->CodePageEdit->Value());
  }));
}

void TFileCodePageErrorDialog::Prepare(TFileSide Side, std::uint32_t CodePage)
{
  // Replaces the plain caption that DoCreate sets, so this has to run after DoCreate.
  SetCaption(VtLoadResString(SFileCodePageErrorCaption) + " - " + VtLoadResString(*SFileSide[Side]));
  CodePageEdit->SetValue(CodePage);
}

bool TFileCodePageErrorDialog::ShowModalEx(TComponent* AOwner, TFileSession& /*Session*/, TFileSide Side,
                                           std::uint32_t& CodePage)
{
  TFileCodePageErrorDialog dialog(AOwner);
  dialog.Prepare(Side, CodePage);
  const bool accepted = DvModalResultAccepted(dialog.ShowModal());
  // Written on Cancel too; the caller has to look at the result before using CodePage.
  CodePage = dialog.CodePageEdit->Value();
  return accepted;
}

void TFileCodePageErrorAsker::CodePageError(void* Sender, TFileSide Side, std::uint32_t CodePage,
                                            const std::function<void(bool, std::uint32_t)>& Done)
{
  auto* session = static_cast<TFileSession*>(Sender);
  std::uint32_t chosen = CodePage;
  bool accepted = false;
  try {
    accepted = TFileCodePageErrorDialog::ShowModalEx(Owner, *session, Side, chosen);
  } catch (...) {
    // The save must not wait for an answer that never comes.
    Done(false, CodePage);
    throw;
  }
  // Stands outside the try block, so an exception thrown by Done itself does not lead to a second
  // call of Done.
  Done(accepted, chosen);
}
