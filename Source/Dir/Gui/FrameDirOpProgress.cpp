/*
 * Builds the strip's controls and turns the events of the followed operation into changes of them.
 * SetOperation hooks the handlers, OpError collects the error texts in FErrors, and that list then
 * decides the bar's state, the height and whether OpProgressHide keeps the strip. The strip can
 * delete itself in OpProgressHide, OpDestroy and FreeLater, so no member may be touched after
 * these calls. The strip and its errors window point at each other, and SetErrorsDlg keeps both
 * pointers in step.
 */
#include "FrameDirOpProgress.h"

#include "DlgDirOpErrors.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "OpBase.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "ViewGeneral.h"
#include "VtFormat.h"

#include <algorithm>

TDirOpProgressFrame::TDirOpProgressFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  Design([this] {
    SetName("DirOpProgressFrame");
    SetBounds(0, 0, 600, DirOpStripErrorsHeight);
    SetVisible(false);
    TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
    const auto button = [&](const char* Name, int Left, int Image) {
      auto* b = new TUiSpeedButton(this);
      b->SetName(Name);
      b->SetParent(this);
      b->SetBounds(Left, 0, 21, 21);
      b->SetCaption("");
      b->SetShowCaption(false);
      b->SetFlat(true);
      b->SetShowHint(true);
      if (images) {
        b->SetImages(images);
        b->SetImageIndex(Image);
      }
      return b;
    };
    const auto label = [&](const char* Name, int Left, int Top) {
      auto* l = new TUiLabel(this);
      l->SetName(Name);
      l->SetParent(this);
      l->SetShowAccelChar(false);
      // Fixed widths let Resize divide the row between the labels, however long their texts are.
      l->SetAutoSize(false);
      l->SetBounds(Left, Top, 100, 15);
      return l;
    };
    CancelBtn = button("CancelBtn", 2, imgStopRed);
    CancelBtn->OnClick = VtMethod<&TDirOpProgressFrame::CancelClick>(this);
    PauseBtn = button("PauseBtn", 24, imgMediaPause);
    PauseBtn->OnClick = VtMethod<&TDirOpProgressFrame::PauseClick>(this);
    ProgressBar = new TUiProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(this);
    ProgressBar->SetBounds(50, 4, 120, 13);
    ProgressImage = new TUiImage(this);
    ProgressImage->SetName("ProgressImage");
    ProgressImage->SetParent(this);
    ProgressImage->SetBounds(176, 2, 16, 16);
    if (images) ProgressImage->SetImages(images);
    ProgressLbl = label("ProgressLbl", 198, 3);
    RemainingLbl = label("RemainingLbl", 480, 3);
    RemainingLbl->SetAlignment(taRightJustify);
    ErrorImage = new TUiImage(this);
    ErrorImage->SetName("ErrorImage");
    ErrorImage->SetParent(this);
    ErrorImage->SetBounds(52, 21, 16, 16);
    if (images) {
      ErrorImage->SetImages(images);
      ErrorImage->SetImageIndex(imgWarning);
    }
    ErrorCountLinkLbl = new TUiLinkLabel(this);
    ErrorCountLinkLbl->SetName("ErrorCountLinkLbl");
    ErrorCountLinkLbl->SetParent(this);
    ErrorCountLinkLbl->SetBounds(74, 22, 60, 15);
    ErrorCountLinkLbl->SetHint(VtLoadResString(SDirOpErrorsLinkHint));
    ErrorCountLinkLbl->SetShowHint(true);
    ErrorCountLinkLbl->OnURLClick = VtMethod<&TDirOpProgressFrame::ErrorCountLinkURLClick>(this);
    ErrorLbl = label("ErrorLbl", 140, 22);
  });
  CancelBtn->SetHint(VtLoadResString(SDirOpStopHint));
  SetPauseLook(false);
  // The error row starts at 21, just where the first row ends, so this height cuts it off until
  // OpError grows the strip to 38.
  SetHeight(UiScaleFrom96(this, DirOpStripHeight));
}

TDirOpProgressFrame::~TDirOpProgressFrame()
{
  FDestroying = true;
  *FAlive = false;
  // The local copy is needed because SetErrorsDlg(nullptr) clears FErrorsDlg. Detaching first also
  // unhooks OnClose, so hiding the window cannot call back into a strip being destroyed.
  if (TDirOpErrorsDialog* dlg = FErrorsDlg) {
    SetErrorsDlg(nullptr);
    dlg->Hide();
  }
  SetOperation(nullptr);
}

// Unhooks the old operation before following the new one. The old one must still exist here, as
// its event fields are written.
void TDirOpProgressFrame::SetOperation(TOpBase* Op)
{
  if (FOperation) {
    FOperation->OnDestroy = {};
    FOperation->OnError = {};
    FOperation->OnProgressHide = {};
    FOperation->OnProgressShow = {};
    FOperation->OnProgressShowing = {};
    FOperation->OnProgressUpdate = {};
  }
  FOperation = Op;
  if (!Op) return;
  Op->OnDestroy = VtMethod<&TDirOpProgressFrame::OpDestroy>(this);
  Op->OnError = VtMethod<&TDirOpProgressFrame::OpError>(this);
  Op->OnProgressHide = VtMethod<&TDirOpProgressFrame::OpProgressHide>(this);
  Op->OnProgressShow = VtMethod<&TDirOpProgressFrame::OpProgressShow>(this);
  Op->OnProgressShowing = VtMethod<&TDirOpProgressFrame::OpProgressShowing>(this);
  Op->OnProgressUpdate = VtMethod<&TDirOpProgressFrame::OpProgressUpdate>(this);
}

TUiProgressBarState TDirOpProgressFrame::GetProgressState() const { return ProgressBar->State(); }

void TDirOpProgressFrame::SetPauseLook(bool Paused)
{
  const std::string caption = VtLoadResString(Paused ? SDirOpResume : SDirOpPause);
  // Short and long hint are joined by a bar, as in SDirOpStopHint: while paused this gives
  // "Resume|Resumes operation."
  PauseBtn->SetHint(caption + "|" + VtLoadResString(Paused ? SDirOpResumeHint : SDirOpPauseHint));
  PauseBtn->SetImageIndex(Paused ? imgMediaPlay : imgMediaPause);
}

void TDirOpProgressFrame::OpProgressShow(void* /*Sender*/)
{
  RemainingLbl->SetCaption({});
  // OnGetErrorsDlg is looked at only here, so it must be set before the strip is shown for the
  // count to become a link.
  ErrorCountLinkLbl->SetURL(OnGetErrorsDlg ? "%" : "");
  SetVisible(true);
}

void TDirOpProgressFrame::OpProgressShowing(void* /*Sender*/, bool& Showing) { Showing = Visible(); }

void TDirOpProgressFrame::OpProgressUpdate(void* /*Sender*/, const std::string& ProgressText,
                                           const std::string& RemainingText, std::int64_t ADone,
                                           std::int64_t ATotal, std::int32_t Position)
{
  FDone = ADone;
  FTotal = ATotal;
  const bool paused = FOperation && FOperation->GetPaused();
  SetPauseLook(FErrors.empty() && paused);
  if (Position < 0) {
    ProgressBar->SetState(pbsMarquee);
  } else {
    // Errors win over a pause, so a paused operation with errors keeps the error state.
    ProgressBar->SetState(!FErrors.empty() ? pbsError : paused ? pbsPaused : pbsNormal);
    ProgressBar->SetPosition(std::clamp(Position, 0, 100));
  }
  if (FOperation) ProgressImage->SetImageIndex(FOperation->ProgressImageIndex());
  ProgressLbl->SetCaption(ProgressText);
  RemainingLbl->SetCaption(RemainingText);
  if (OnProgressUpdate) OnProgressUpdate(this);
}

void TDirOpProgressFrame::OpError(void* /*Sender*/, TJob* Job)
{
  const std::string text = Job ? Job->GetErrorString() : std::string();
  // A null job still counts as an error, with an empty text.
  FErrors.push_back(text);
  if (FErrorsDlg) FErrorsDlg->AddError(text);
  ErrorCountLinkLbl->SetCaption(Format(VtLoadResString(SDirOpErrorCount), {static_cast<int>(FErrors.size())}));
  ErrorLbl->SetCaption(VtLoadResString(SDirOpLastError) + " " + text);
  // Only the first error changes the layout; it also shows a strip that was still hidden, so the
  // error is not missed.
  if (FErrors.size() == 1) {
    ProgressBar->SetState(pbsError);
    SetHeight(UiScaleFrom96(this, DirOpStripErrorsHeight));
    if (!Visible()) OpProgressShow(nullptr);
  }
}

void TDirOpProgressFrame::OpProgressHide(void* /*Sender*/)
{
  // After a cancel the strip goes even if it holds errors, and its destructor then hides the
  // errors window.
  if (FErrors.empty() || !FOperation || FOperation->GetCancelled()) {
    SetOperation(nullptr);
    delete this;
    return;
  }
  PauseBtn->SetEnabled(false);
  ProgressBar->SetState(pbsError);
  ProgressBar->SetPosition(ProgressBar->Max());
  // The summary has to be read before SetOperation(nullptr) below drops the operation.
  ProgressLbl->SetCaption(FOperation->GetSummary());
  RemainingLbl->SetCaption({});
  // Its amounts count as done in the tab's progress.
  FDone = FTotal;
  SetOperation(nullptr);
  if (OnProgressUpdate) OnProgressUpdate(this);
}

// Reached only while the hooks are set: a strip kept for its errors has already detached in
// OpProgressHide, so it outlives its operation.
void TDirOpProgressFrame::OpDestroy(void* /*Sender*/)
{
  SetOperation(nullptr);
  delete this;
}

void TDirOpProgressFrame::FreeLater()
{
  // The owning view's deferred call; a strip without one goes at once.
  auto* view = dynamic_cast<TDvView*>(Owner());
  if (!view) {
    delete this;
    return;
  }
  // The strip may be gone before the callback runs, or two calls may be queued. The weak pointer
  // makes a late callback do nothing.
  const std::weak_ptr<bool> alive = FAlive;
  view->PostCallback([this, alive] {
    if (const auto living = alive.lock(); living && *living) delete this;
  });
}

void TDirOpProgressFrame::CancelClick(void* /*Sender*/)
{
  // With an operation this only requests the cancel, and the strip stays until the hide event.
  // Once the operation is detached, the same button dismisses the strip.
  if (FOperation) FOperation->Cancel();
  else FreeLater();
}

void TDirOpProgressFrame::PauseClick(void* /*Sender*/)
{
  if (!FOperation) return;
  if (FOperation->GetPaused()) {
    SetPauseLook(false);
    // Only the normal and paused states are swapped, so a marquee or an error state survives the
    // click.
    if (ProgressBar->State() == pbsPaused) ProgressBar->SetState(pbsNormal);
    FOperation->Resume();
  } else {
    SetPauseLook(true);
    if (ProgressBar->State() == pbsNormal) ProgressBar->SetState(pbsPaused);
    FOperation->Pause();
  }
}

void TDirOpProgressFrame::ErrorCountLinkURLClick(void* Sender, const std::string& /*URL*/, bool& Handled)
{
  Handled = true;
  ErrorCountLinkClick(Sender);
}

void TDirOpProgressFrame::ErrorCountLinkClick(void* /*Sender*/)
{
  if (!OnGetErrorsDlg) return;
  TDirOpErrorsDialog* dlg = OnGetErrorsDlg(*this);
  if (!dlg) return;
  // Attached before it is shown, so the window already lists the earlier errors.
  SetErrorsDlg(dlg);
  dlg->Show();
  dlg->BringToFront();
}

void TDirOpProgressFrame::SetErrorsDlg(TDirOpErrorsDialog* Dlg)
{
  // Attaching the same window again would list every error twice.
  if (Dlg == FErrorsDlg) return;
  if (FErrorsDlg) {
    FErrorsDlg->SetProgressFrame(nullptr);
    FErrorsDlg->OnClose = {};
    FErrorsDlg->ClearErrors();
  }
  FErrorsDlg = Dlg;
  if (!Dlg) return;
  // The other strip must let go before the hooks below are set, because its detaching clears the
  // window's OnClose, strip pointer and error list.
  if (TDirOpProgressFrame* other = Dlg->ProgressFrame(); other && other != this) other->SetErrorsDlg(nullptr);
  Dlg->OnClose = VtMethod<&TDirOpProgressFrame::ErrorsDlgClose>(this);
  Dlg->SetProgressFrame(this);
  for (const std::string& error : FErrors) Dlg->AddError(error);
}

void TDirOpProgressFrame::ErrorsDlgClose(void* /*Sender*/, TCloseAction& Action)
{
  // Hiding keeps the window object, so it can be shown again for this or another strip.
  Action = caHide;
  SetErrorsDlg(nullptr);
  if (!FOperation) FreeLater();
}

void TDirOpProgressFrame::Resize()
{
  TUiFrame::Resize();
  if (!RemainingLbl || !ProgressLbl) return;
  const int margin = UiScaleFrom96(this, 8);
  const int remainingWidth = UiScaleFrom96(this, 130);
  // At 96 pixels per inch and a width of 600 the left edge is 600 - 8 - 130 = 462, which leaves
  // the progress text 462 - 8 - 198 = 256. In a narrow strip it stops at the progress label, whose
  // width then becomes 0.
  RemainingLbl->SetBounds(std::max(ProgressLbl->Left(), ClientWidth() - margin - remainingWidth), RemainingLbl->Top(),
                          remainingWidth, RemainingLbl->Height());
  ProgressLbl->SetWidth(std::max(0, RemainingLbl->Left() - margin - ProgressLbl->Left()));
  ErrorLbl->SetWidth(std::max(0, ClientWidth() - margin - ErrorLbl->Left()));
}
