/*
 * Loads the operation's selected folders through a job context and then lists their hidden items.
 * DoCreate starts the scan, ScanProgress reports on a panel lying over the list, and ScanCompleted
 * either fills the list or, after a cancel, closes the dialog. FContext carries the state: while
 * it is set, a close request only cancels the scan, and once it is null the dialog can close.
 */
#include "DlgOpFiltered.h"

#include "DirColors.h"
#include "DirSession.h"
#include "DvJobs.h"
#include "LclGraphics.h"
#include "OpBase.h"
#include "OpDialogModels.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "LclShims.h"
#include "VtMainThread.h"

#include <cmath>

TOpFilteredDialog::TOpFilteredDialog(TComponent* AOwner, TOpBase& AOp) : TDvDialog(AOwner), FOp(AOp)
{
  Design([this] {
    SetName("OpFilteredDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(460);
    SetClientHeight(300);
    PreviewLbl = new TUiLabel(this);
    PreviewLbl->SetName("PreviewLbl");
    PreviewLbl->SetParent(this);
    PreviewLbl->SetBounds(8, 8, 444, 15);
    ListBox = new TUiListBox(this);
    ListBox->SetName("ListBox");
    ListBox->SetParent(this);
    ListBox->SetBounds(8, 26, 444, 226);
    ListBox->SetAnchors({akLeft, akTop, akRight, akBottom});
    // A windowed panel made after the list lies over it.
    ProgressPanel = new TUiPanel(this);
    ProgressPanel->SetName("ProgressPanel");
    ProgressPanel->SetParent(this);
    ProgressPanel->SetBevelOuter(bvNone);
    ProgressPanel->SetCaption({});
    ProgressPanel->SetBounds(12, 30, 420, 17);
    ProgressLbl = new TUiLabel(this);
    ProgressLbl->SetName("ProgressLbl");
    ProgressLbl->SetParent(ProgressPanel);
    ProgressLbl->SetAutoSize(false);
    ProgressLbl->SetBounds(0, 1, 420, 15);
    auto* btnPanel = new TUiBtnPanel(this);
    btnPanel->SetName("BtnPanel");
    btnPanel->SetParent(this);
    btnPanel->SetTop(260);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(btnPanel);
  });
  OnCloseQuery = VtMethod<&TOpFilteredDialog::FormCloseQuery>(this);
}

// The handlers are cleared before the cancel so that no event reaches a dialog being destroyed.
// The wait lets the job end before its context is freed.
TOpFilteredDialog::~TOpFilteredDialog()
{
  if (FContext) {
    FContext->OnCompleted = {};
    FContext->OnProgressUpdate = {};
    FContext->Cancel();
    FContext->WaitFor();
  }
}

void TOpFilteredDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SOpDlgHiddenItems));
  PreviewLbl->SetCaption(VtLoadResString(SOpDlgHiddenItemsPreview));
  ApplyColors();
  SetActiveControl(CloseBtn);
  // Every selected folder loaded completely, hidden items included.
  FContext = FOp.Session().CreateOpContext(this);
  FContext->OnProgressUpdate = VtMethod<&TOpFilteredDialog::ScanProgress>(this);
  FContext->OnCompleted = VtMethod<&TOpFilteredDialog::ScanCompleted>(this);
  ProgressLbl->SetCaption(VtLoadResString(SOpFilteredScanning));
  FOp.BuildSelectedFoldersIn(*FContext, true);
  // Comes last, when the handlers and the folders to load are in place.
  FContext->Run();
}

void TOpFilteredDialog::ApplyColors()
{
  // The colours of filtered rows in the folder views.
  const TDirColors& colors = GetDirColors();
  const TColor back = colors.GetBGColor({dcFiltered}), text = colors.GetFGColor({dcFiltered});
  ListBox->SetColor(back);
  ListBox->Font().SetColor(text);
  ProgressPanel->SetColor(back);
  ProgressLbl->SetFontColor(text);
}

void TOpFilteredDialog::CMStyleChanged(TLMessage& Message)
{
  TDvDialog::CMStyleChanged(Message);
  // A style change can arrive before the controls are made.
  if (ListBox) ApplyColors();
}

void TOpFilteredDialog::Resize()
{
  TDvDialog::Resize();
  if (ProgressPanel && ListBox) {
    // Keeps the panel clear of the list's vertical scroll bar. With a list 444 wide, a scale of 1
    // and a scroll bar of 17, the width is 444 - 8 - 17 = 419.
    const int width = ListBox->Width() - static_cast<int>(std::lround(8 * ScaleFactor())) - GetSystemMetrics(SM_CXVSCROLL);
    ProgressPanel->SetWidth(width);
    ProgressLbl->SetWidth(width);
  }
}

void TOpFilteredDialog::ShowModalAsyncEx(TComponent* AOwner, TOpBase& AOp)
{
  auto* dialog = new TOpFilteredDialog(AOwner, AOp);
  dialog->Autorelease();
  dialog->ShowModalAsync(TVtModalDoneProc([](bool) {}));
}

void TOpFilteredDialog::ScanProgress(void*, std::int64_t, std::int64_t, std::int32_t, std::int32_t, bool,
                                     const std::string& Description)
{
  // Progress that still arrives after a cancel must not overwrite the cancelling text.
  if (FContext && !FContext->IsCancelling())
    ProgressLbl->SetCaption(VtLoadResString(SOpFilteredScanning) + " " + Description);
}

void TOpFilteredDialog::ScanCompleted(void*)
{
  // Read before the context is released, as FContext is null from the next statement on.
  const bool cancelled = FContext->Status() == jcsCancelled;
  // Freed on a later turn: this runs inside the context's own event.
  std::shared_ptr<TJobContext> done(FContext.release());
  done->OnCompleted = {};
  done->OnProgressUpdate = {};
  // The queued procedure shares ownership, so the context survives this function and goes when the
  // queue drops the procedure.
  VtQueueOnMainThread([done] {});
  // FContext is null by now, so the close query raised by CloseModal no longer refuses.
  if (cancelled) {
    SetModalResult(mrCancel);
    CloseModal();
    return;
  }
  ProgressPanel->SetVisible(false);
  FLines = OpHiddenItemLines(FOp);
  ListBox->Items().BeginUpdate();
  ListBox->Items().Clear();
  for (const std::string& line : FLines) ListBox->Items().Add(line);
  ListBox->Items().EndUpdate();
}

// Without a scan, CanClose keeps the value it came with. During one, the close is refused and
// turned into a cancel; ScanCompleted then sees the cancelled status and closes the dialog itself.
void TOpFilteredDialog::FormCloseQuery(void*, bool& CanClose)
{
  if (!FContext) return;
  // Closed by the scan's completion.
  CanClose = false;
  ProgressLbl->SetCaption(VtLoadResString(SOpDlgCancelling));
  FContext->Cancel();
}
