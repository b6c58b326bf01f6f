#include "DlgJobsCancel.h"

#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "LclApplication.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"

#include <memory>
#include <utility>

namespace {

void ShowJobsCancelError(TComponent* AOwner)
{
  DvMessageDlgAsync(AOwner, VtLoadResString(SJobsCancelError), mtError, TMsgDlgButtons{mbOK}, TVtModalResultProc{});
}

}  // namespace

TJobsCancelDialog::TJobsCancelDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("JobsCancelDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(209);
    SetClientHeight(85);

    DescLbl = new TUiLabel(this);
    DescLbl->SetName("DescLbl");
    DescLbl->SetParent(this);
    DescLbl->SetAutoSize(false);
    DescLbl->SetShowAccelChar(false);
    DescLbl->SetBounds(8, 8, 193, 15);
    DescLbl->SetAnchors({akLeft, akTop, akRight});

    ProgressBar = new TUiProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(this);
    ProgressBar->SetBounds(8, 28, 193, 16);
    ProgressBar->SetAnchors({akLeft, akTop, akRight});
    ProgressBar->SetState(pbsMarquee);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetTop(85 - BtnPanel->Height());
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);

    Timer = new TTimer(this);
    Timer->SetName("Timer");
    Timer->SetEnabled(false);
    Timer->SetInterval(500);
    Timer->SetOnTimer(VtMethod<&TJobsCancelDialog::TimerTimer>(this));
  });
}

TJobsCancelDialog::~TJobsCancelDialog()
{
  // Freed with jobs still running (its owner went): they stop first.
  Abandon();
  *FErrorOwner = nullptr;
}

void TJobsCancelDialog::Abandon()
{
  if (!FContext) return;
  FContext->OnCompleted = {};
  FContext->Cancel();
  FContext->WaitFor();
  if (Timer) Timer->SetEnabled(false);
  *FErrorOwner = nullptr;
}

void JobsCancelDialogsAbandon(TComponent& Owner)
{
  for (int i = 0; i < Owner.ComponentCount(); ++i)
    if (auto* dialog = dynamic_cast<TJobsCancelDialog*>(Owner.Components(i))) dialog->Abandon();
}

void TJobsCancelDialog::DoCreate()
{
  TDvDialog::DoCreate();
  if (IsDummy()) return;
  FContext = std::make_unique<TJobContext>(this);
  FContext->OnCompleted = VtMethod<&TJobsCancelDialog::ContextCompleted>(this);
}

TJobsCancelDialog* TJobsCancelDialog::CreateEx(TComponent* AOwner, const std::string& ACaption,
                                               const std::string& ADescription, TNotifyEvent AOnCompleted)
{
  auto* dialog = new TJobsCancelDialog(AOwner);
  dialog->SetCaption(ACaption);
  // Plain text: a description may name files.
  dialog->DescLbl->TLabel::SetCaption(ADescription);
  dialog->FOnCompleted = std::move(AOnCompleted);
  return dialog;
}

void TJobsCancelDialog::ShowDelayed()
{
  Timer->SetEnabled(true);
  // Last: a context without jobs completes inside Run.
  if (FContext) FContext->Run();
}

void TJobsCancelDialog::ShowModalAsyncEx(TVtModalDoneProc ADone)
{
  StartSession(std::move(ADone));
  if (FContext) FContext->Run();
}

void TJobsCancelDialog::StartSession(TVtModalDoneProc ADone)
{
  FShown = true;
  Autorelease();
  // The cell, not the dialog: a session also ends when the dialog is freed.
  ShowModalAsync(TVtModalDoneProc([errorOwner = FErrorOwner, done = std::move(ADone)](bool OK) {
    if (done) done(OK);
    // The session has ended: the window is gone when the message shows.
    if (TComponent* owner = std::exchange(*errorOwner, nullptr)) ShowJobsCancelError(owner);
  }));
}

void TJobsCancelDialog::TimerTimer(void* /*Sender*/)
{
  Timer->SetEnabled(false);
  if (!FContext || FShown) return;
  StartSession({});
}

bool TJobsCancelDialog::CloseQuery()
{
  if (FContext) {
    FContext->Cancel();
    return false;
  }
  return TDvDialog::CloseQuery();
}

void TJobsCancelDialog::ContextCompleted(void* /*Sender*/)
{
  Timer->SetEnabled(false);
  if (FOnCompleted) FOnCompleted(this);
  const bool failed = FContext && FContext->Status() == jcsError;
  TComponent* owner = Owner();
  // Still inside its own completion notice: freed on a later loop pass.
  if (FContext) {
    FContext->OnCompleted = {};
    std::shared_ptr<TJobContext> context(FContext.release());
    LclQueueCall(owner, [context] {});
  }
  if (FShown) {
    // The session's end shows the message.
    if (failed) *FErrorOwner = owner;
    SetModalResult(mrOK);
    return;
  }
  // Never shown: freed on the next pass, the message on the one after.
  Release();
  if (failed) LclQueueCall(owner, [owner] { ShowJobsCancelError(owner); });
}
