/*
 * Runs the folder-not-available dialog from construction to its answer, with an asynchronous
 * folder-creating job in between. CreateClick puts a job into a TJobContext held in
 * FCreateContext, and that pointer doubles as the busy flag tested by CloseQuery, DoDropFiles and
 * a second click. ContextCompleted clears it and turns the job's outcome into a modal result or an
 * error message. Two shared objects outlive the window: FAlive tells a late completion that the
 * dialog has gone, and FClosedSpec carries the field's text to the caller's callback.
 */
#include "DlgDirLoadError.h"

#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvSpecDlgs.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "VfsWriteJobs.h"

#include <exception>
#include <utility>

TDirLoadErrorDialog::TDirLoadErrorDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirLoadErrorDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(405);
    SetClientHeight(69);
    DirEdit = new TUiSpecComboBar(this);
    DirEdit->SetName("DirEdit");
    DirEdit->SetParent(this);
    DirEdit->SetBounds(8, 8, 389, 24);
    DirEdit->SetAnchors({akLeft, akTop, akRight});
    DirEdit->SetAutoCompleteEx(acDirs);
    DirEdit->SetSupportsProfile(true);
    DirEdit->SetOnBrowse(VtMethod<&TDirLoadErrorDialog::DirEditBrowse>(this));
    DirEdit->SetOnUpdateTitles(VtMethod<&TDirLoadErrorDialog::DirEditUpdateTitles>(this));
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    CreateBtn = new TUiButton(this);
    CreateBtn->SetName("CreateBtn");
    CreateBtn->SetParent(BtnPanel);
    CreateBtn->SetBounds(8, 8, 90, 25);
    CreateBtn->OnClick = VtMethod<&TDirLoadErrorDialog::CreateClick>(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
  });
  SetCaption(VtLoadResString(SDirLoadErrorCaption));
  CreateBtn->SetCaption(VtLoadResString(SDirLoadErrorCreate));
  OkBtn->SetCaption(VtLoadResString(SDirLoadErrorRetry));
  SetAllowDropFiles(true);
  // One row high: the field and the buttons.
  const int height = DirEdit->Top() + DirEdit->Height() + BtnPanel->Height();
  // Minimum and maximum height are equal, so the sizeable border only changes the width. In design
  // units the height is 8 + 24 = 32 plus that of the button panel.
  Constraints().SetMinWidth(265);
  Constraints().SetMinHeight(height);
  Constraints().SetMaxHeight(height);
  SetClientHeight(height);
}

TDirLoadErrorDialog::~TDirLoadErrorDialog()
{
  *FAlive = false;
  // The field loses the focus while the window goes: no handler of this
  // class may run by then.
  DirEdit->SetOnBrowse({});
  DirEdit->SetOnUpdateTitles({});
  CreateBtn->OnClick = {};
  // A job still running is cancelled and waited for here, so it has ended before the members are
  // destroyed.
  if (FCreateContext) {
    FCreateContext->Cancel();
    FCreateContext->WaitFor();
  }
}

TDirLoadErrorDialog* TDirLoadErrorDialog::ShowModalAsyncEx(TComponent* AOwner, const std::vector<std::string>& Recent,
                                                           TNotifyEvent OnCreated, const std::string& Spec,
                                                           TDirLoadErrorDoneProc Done)
{
  auto* dialog = new TDirLoadErrorDialog(AOwner);
  dialog->Autorelease();
  for (const std::string& spec : Recent) dialog->DirEdit->Items().Add(spec);
  dialog->OnCreated = std::move(OnCreated);
  dialog->DirEdit->SetText(Spec);
  // The dialog may be gone when the answer arrives (its owner closed): the
  // spec is the one it closed with.
  std::shared_ptr<std::string> spec = dialog->FClosedSpec;
  // The callback captures the shared string and not the dialog; any result other than mrOK is
  // reported as not confirmed.
  dialog->ShowModalAsync(TVtModalResultProc([spec, Done = std::move(Done)](TModalResult Result) {
    if (Done) Done(Result == mrOK, *spec);
  }));
  return dialog;
}

void TDirLoadErrorDialog::DoDropFiles(TPoint ClientPos, const std::vector<std::string>& Files)
{
  TDvDialog::DoDropFiles(ClientPos, Files);
  // A drop during a Create is ignored, since the field must keep the path that the job is working
  // on.
  if (!Files.empty() && !Creating()) DirEdit->SetText(Files.front());
}

void TDirLoadErrorDialog::DirEditBrowse(void* /*Sender*/, const std::string& ASpec, TUiSpecKind AKind,
                                        const TVtBrowseModalDoneProc& ADone)
{
  DvDirBrowse(this, ASpec, AKind, ADone);
}

void TDirLoadErrorDialog::DirEditUpdateTitles(void* /*Sender*/, int& AImageIndex, std::string& ATitle,
                                              std::string& ASpec)
{
  DvSpecUpdateTitles(AImageIndex, ATitle, ASpec);
}

// The Cancel button is left out of the list on purpose: it stays usable during the job and leads
// to CloseQuery.
void TDirLoadErrorDialog::SetCreating(bool Value)
{
  UiSetCursor(this, Value ? crHourGlass : crDefault);
  for (TControl* c : {static_cast<TControl*>(DirEdit), static_cast<TControl*>(CreateBtn), static_cast<TControl*>(OkBtn)})
    c->SetEnabled(!Value);
}

void TDirLoadErrorDialog::CreateClick(void* /*Sender*/)
{
  if (FCreateContext || DirEdit->Text().empty()) return;
  auto context = std::make_shared<TJobContext>(this);
  FCreateContext = context;
  SetCreating(true);
  try {
    context->MakeJob<TVfsForceDirsJob>(DirEdit->Text());
    context->Run();
  } catch (const std::exception& E) {
    // A throw while the job is made or started is recorded in the context instead of leaving this
    // handler with the controls disabled; the wait below is set up either way.
    context->CaptureError(E.what());
  }
  // Both tests are needed: the flag is false while the destructor runs, and the lock fails once
  // the member itself is destroyed.
  const std::weak_ptr<bool> alive = FAlive;
  context->WaitFor([this, alive] {
    if (const auto living = alive.lock(); living && *living) ContextCompleted();
  });
}

void TDirLoadErrorDialog::ContextCompleted()
{
  // Moving the pointer out first ends the busy state, so the close that follows is no longer held
  // back by CloseQuery; the local copy keeps the context readable to the end.
  const std::shared_ptr<TJobContext> context = std::move(FCreateContext);
  SetCreating(false);
  if (!context) return;
  // A close asked for meanwhile cancels, however far the job got.
  const bool cancelled = FCloseRequested || context->Status() == jcsCancelled || context->IsCancelling();
  FCloseRequested = false;
  const std::string error = context->Status() == jcsError ? context->ErrorMessage() : std::string();
  if (cancelled) {
    SetModalResult(mrCancel);
  } else if (!error.empty()) {
    DvMessageDlgAsync(this, error, dmtError, dmbOK);
  } else {
    // The result is set before OnCreated runs, so the handler finds the dialog already confirmed.
    SetModalResult(mrOK);
    if (OnCreated) OnCreated(this);
  }
}

void TDirLoadErrorDialog::DoClose(TCloseAction& Action)
{
  *FClosedSpec = DirEdit->Text();
  TDvDialog::DoClose(Action);
}

bool TDirLoadErrorDialog::CloseQuery()
{
  if (!FCreateContext) return TDvDialog::CloseQuery();
  // The running Create is cancelled; its end closes the dialog.
  SetModalResult(mrNone);
  // Remembered separately from the job's status, because the job may finish successfully before
  // the cancel reaches it; ContextCompleted then still answers mrCancel.
  FCloseRequested = true;
  FCreateContext->Cancel();
  return false;
}
