/*
 * Asks for a folder and write options, then saves a snapshot of that folder to a .dvss file.
 * DoCreate takes the base folders from the owning view's folder session, or reduces the dialog
 * when there is none. OkClick asks for the file name asynchronously and its callback runs Save,
 * which works on the main thread while a timer pumps window events. FContext marks a save in
 * progress and FAsking an open file dialog; both block a second OK. While FContext exists, closing
 * means cancelling, and Save itself ends the dialog once the writer is done.
 */
#include "DlgSaveSnapshot.h"

#include "DirFilters.h"
#include "DirSession.h"
#include "DirSnapshot.h"
#include "DvFileDlgs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvSpecDlgs.h"
#include "DvViews.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "VtException.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "ViewGeneral.h"

#include <exception>
#include <utility>

// The defaults given here match what the constructor sets: true for empty folders and filtered
// items, false for the rest. Change both places together.
constinit const TVtPersistentClassRec TSnapshotState::ClassRec = VtClassRec<TSnapshotState>("TSnapshotState", [] {
  return VtProps(VtBoolsProp("IncludeArchiveContents", ipIncludeArchiveContents).Default(false),
                 VtBoolsProp("IncludeCRCs", ipIncludeCRCs).Default(false),
                 VtBoolsProp("IncludeEmptyDirs", ipIncludeEmptyDirs).Default(true),
                 VtBoolsProp("IncludeExeVersions", ipIncludeExeVersions).Default(false),
                 VtBoolsProp("IncludeFiltered", ipIncludeFiltered).Default(true),
                 VtBoolsProp("IncludeSymlinkTargets", ipIncludeSymlinkTargets).Default(false),
                 VtStrsProp("MRUDir", ipMRUDir));
});

TSnapshotState::TSnapshotState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Room for six booleans and one string, matching the six boolean properties and the one string
  // property of ClassRec.
  SetArrayLengths(6, 0, 0, 1);
  SetBoolsEx(ipIncludeEmptyDirs, true);
  SetBoolsEx(ipIncludeFiltered, true);
}

namespace {

const TPrefsClassRegistration<TSnapshotState> SnapshotStateRegistration(GetStateClasses());

// Design pixels (96 per inch).
constexpr int DesignWidth = 393;
constexpr int DesignHeight = 299;
constexpr int Margin = 8;
constexpr int RadioHeight = 19;
constexpr int RadioGap = 2;
constexpr int CheckHeight = 19;
constexpr int CheckGap = 1;
// Interval of the event pump while a save waits.
constexpr int PumpMs = 20;

// The five write options' boxes and states, in the state's order.
struct TIncludeBox {
  // A pointer to member, so the table can be a constant and is applied to a dialog with
  // this->*Box.
  TUiCheckBox* TSnapshotDialog::* Box;
  std::int32_t State;
  TDvssWriteOpt Option;
};
// DoShow, WriteOptions and Apply all walk this table, so an option added here is loaded, passed to
// the writer and stored. IncludeFilteredEdit is left out because it is no write option: it decides
// whether Save passes the session's filters.
constexpr TIncludeBox IncludeBoxes[] = {
    {&TSnapshotDialog::IncludeArchiveContentsEdit, TSnapshotState::ipIncludeArchiveContents,
     bwoIncludeArchiveContents},
    {&TSnapshotDialog::IncludeCRCsEdit, TSnapshotState::ipIncludeCRCs, bwoIncludeCRCs},
    {&TSnapshotDialog::IncludeEmptyDirsEdit, TSnapshotState::ipIncludeEmptyDirs, bwoIncludeEmptyFolders},
    {&TSnapshotDialog::IncludeExeVersionsEdit, TSnapshotState::ipIncludeExeVersions, bwoIncludeExeVersions},
    {&TSnapshotDialog::IncludeSymlinkTargetsEdit, TSnapshotState::ipIncludeSymlinkTargets,
     bwoIncludeSymlinkTargets},
};

TUiLabel* NewLabel(TSnapshotDialog* Dialog, TWinControl* Parent, const char* Name, int Top)
{
  auto* label = new TUiLabel(Dialog);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetBounds(Margin, Top, DesignWidth - 2 * Margin, 15);
  return label;
}

TUiActivePanel* NewPage(TSnapshotDialog* Dialog, const char* Name)
{
  auto* page = new TUiActivePanel(Dialog);
  page->SetName(Name);
  page->SetParent(Dialog->PageView);
  page->SetBevelOuter(bvNone);
  return page;
}

// The owner chosen here decides the dialog's form: DoCreate looks for the session through its
// owner, so the sheet of a folder view gets the base folder choices.
void ShowSnapshotDialog(TView* ActiveView)
{
  // A sheet of the view holding a folder session, else the program's one.
  if (ActiveView && dynamic_cast<TDirSession*>(ActiveView->Session())) {
    TDvDialog::ShowModalAsync<TSnapshotDialog>(ActiveView, TVtModalResultProc([](TModalResult) {}));
    return;
  }
  DvShowDlgAsync<TSnapshotDialog>();
}

}  // namespace

// Must run before DvShowSnapshotDialog is used to open this dialog, as it points that hook at the
// function above.
void SnapshotDialogInstall() { DvShowSnapshotDialog = &ShowSnapshotDialog; }

TSnapshotDialog::TSnapshotDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("SnapshotDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(DesignWidth);
    SetClientHeight(DesignHeight);
    SetHelpKeyword("DlgSnapshot");

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    OkBtn->OnClick = VtMethod<&TSnapshotDialog::OkClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
    CancelBtn->OnClick = VtMethod<&TSnapshotDialog::CancelClick>(this);

    PageView = new TUiActivePanelView(this);
    PageView->SetName("PageView");
    PageView->SetParent(this);
    PageView->SetAlign(alClient);
    PageView->SetBevelOuter(bvNone);

    ConfirmPanel = NewPage(this, "ConfirmPanel");
    // Running top of the next row, in design pixels. The label is at 8, the radio buttons at 26,
    // 47 and 68, the folder edit at 89, the second label at 119 and the boxes from 136 to 236 in
    // steps of 20. RemoveSessionControls depends on these distances.
    int top = Margin;
    DirLbl = NewLabel(this, ConfirmPanel, "DirLbl", top);
    top += 18;
    const std::pair<TUiRadioButton**, const char*> radios[] = {
        {&DirUseLeftEdit, "DirUseLeftEdit"}, {&DirUseRightEdit, "DirUseRightEdit"}, {&DirUseOtherEdit, "DirUseOtherEdit"}};
    for (const auto& [field, name] : radios) {
      auto* radio = new TUiRadioButton(this);
      radio->SetName(name);
      radio->SetParent(ConfirmPanel);
      radio->SetBounds(Margin + 8, top, 200, RadioHeight);
      radio->OnClick = VtMethod<&TSnapshotDialog::DirUseClick>(this);
      *field = radio;
      top += RadioHeight + RadioGap;
    }
    DirEdit = new TUiSpecBar(this);
    DirEdit->SetName("DirEdit");
    DirEdit->SetParent(ConfirmPanel);
    // Indented by 24 under the radio buttons: left is 32 and width 353, so the right edge is at
    // 385, one margin short of the design width.
    DirEdit->SetBounds(Margin + 24, top, DesignWidth - Margin - 24 - Margin, 24);
    DirEdit->SetAutoCompleteEx(acDirs);
    DirEdit->SetSupportsProfile(true);
    DirEdit->SetOnChange(VtMethod<&TSnapshotDialog::DirEditChange>(this));
    DirEdit->SetOnBrowse(VtMethod<&TSnapshotDialog::DirEditBrowse>(this));
    DirEdit->SetOnUpdateTitles(VtMethod<&TSnapshotDialog::DirEditUpdateTitles>(this));
    top += 24 + 6;
    IncludeLbl = NewLabel(this, ConfirmPanel, "IncludeLbl", top);
    top += 17;
    // Display order, which differs from that of IncludeBoxes. IncludeFilteredEdit is last, so
    // hiding it leaves no gap and the dialog just loses one row.
    const std::pair<TUiCheckBox**, const char*> boxes[] = {
        {&IncludeCRCsEdit, "IncludeCRCsEdit"},
        {&IncludeExeVersionsEdit, "IncludeExeVersionsEdit"},
        {&IncludeArchiveContentsEdit, "IncludeArchiveContentsEdit"},
        {&IncludeEmptyDirsEdit, "IncludeEmptyDirsEdit"},
        {&IncludeSymlinkTargetsEdit, "IncludeSymlinkTargetsEdit"},
        {&IncludeFilteredEdit, "IncludeFilteredEdit"}};
    for (const auto& [field, name] : boxes) {
      auto* box = new TUiCheckBox(this);
      box->SetName(name);
      box->SetParent(ConfirmPanel);
      box->SetBounds(Margin + 8, top, DesignWidth - 2 * Margin - 8, CheckHeight);
      *field = box;
      top += CheckHeight + CheckGap;
    }

    ProgressPanel = NewPage(this, "ProgressPanel");
    ProgressLbl = NewLabel(this, ProgressPanel, "ProgressLbl", Margin);
    ProgressBar = new TUiProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(ProgressPanel);
    ProgressBar->SetBounds(Margin, Margin + 20, DesignWidth - 2 * Margin, 17);
    ProgressBar->SetMax(100);
  });
}

TSnapshotDialog::~TSnapshotDialog()
{
  // A save still running when the dialog goes (the program ends) is
  // cancelled and waited for: its jobs report to this dialog.
  if (FContext) {
    FContext->Cancel();
    FContext->WaitFor();
  }
}

TSnapshotState& TSnapshotDialog::State() { return GetInstance<TSnapshotState>(*StateManager); }

void TSnapshotDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SSnapshotCaption));
  DirLbl->SetCaption("Fol&der:");
  DirUseLeftEdit->SetCaption("&Left base folder");
  DirUseRightEdit->SetCaption("&Right base folder");
  DirUseOtherEdit->SetCaption("&Other:");
  IncludeLbl->SetCaption("Include:");
  IncludeCRCsEdit->SetCaption("&CRCs");
  IncludeExeVersionsEdit->SetCaption("Exe &versions");
  IncludeArchiveContentsEdit->SetCaption("&Archive contents");
  IncludeEmptyDirsEdit->SetCaption("&Empty folders");
  IncludeSymlinkTargetsEdit->SetCaption("&Symbolic link targets");
  IncludeFilteredEdit->SetCaption("Items excluded by &file filters");
  ProgressLbl->SetCaption("Saving snapshot");
  DirLbl->SetFocusControl(DirEdit);
  ConfirmPanel->SetVisible(true);

  // FSession stays null when the owner is no view or the view's session is no folder session;
  // later code tests it to tell the two forms of the dialog apart.
  if (auto* view = dynamic_cast<TView*>(Owner())) FSession = dynamic_cast<TDirSession*>(view->Session());
  if (!FSession) {
    RemoveSessionControls();
    return;
  }
  // Both folders are read once, here. DirUseClick puts them into the edit and DirEditChange
  // compares the typed text with them.
  FLeftSpec = FSession->GetSpecs(dsLeft);
  FRightSpec = FSession->GetSpecs(dsRight);
  DirUseLeftEdit->SetEnabled(!FLeftSpec.empty());
  DirUseRightEdit->SetEnabled(!FRightSpec.empty());
  DirUseOtherEdit->SetEnabled(!FLeftSpec.empty() || !FRightSpec.empty());
  // Keeps DirUseClick and DirEditChange from reacting to the values set below. The scope guard
  // clears the flag on every way out.
  FUpdating = true;
    const auto updating = VtOnScopeExit([this] { FUpdating = false; });
  if (!FLeftSpec.empty()) {
    DirUseLeftEdit->SetChecked2(true);
    DirEdit->SetText(FLeftSpec);
  } else if (!FRightSpec.empty()) {
    DirUseRightEdit->SetChecked2(true);
    DirEdit->SetText(FRightSpec);
  } else {
    // With neither base folder known the edit gets no text, so OK stays disabled until a folder is
    // entered.
    DirUseOtherEdit->SetChecked2(true);
  }
}

// Closes the gaps left by the session controls. At 96 pixels per inch the three radio rows take 3
// * 21 = 63: the folder edit goes from top 89 to 26 and the include label from 119 to 56. The
// height shrinks by 63 and by the 20 of the filter box's row, from 299 to 216.
void TSnapshotDialog::RemoveSessionControls()
{
  // One row is scaled and then tripled, so rounding at other resolutions happens once per row.
  const int moved = 3 * ScaleValue(this, RadioHeight + RadioGap);
  for (TControl* control : {static_cast<TControl*>(DirUseLeftEdit), static_cast<TControl*>(DirUseRightEdit),
                            static_cast<TControl*>(DirUseOtherEdit), static_cast<TControl*>(IncludeFilteredEdit)})
    control->SetVisible(false);
  // Takes the edit's indent away, 24 design pixels, and adds it to the width so that the right
  // edge stays in place.
  const int shift = DirEdit->Left() - ScaleValue(this, Margin);
  DirEdit->SetBounds(DirEdit->Left() - shift, DirEdit->Top() - moved, DirEdit->Width() + shift, DirEdit->Height());
  for (TControl* control :
       {static_cast<TControl*>(IncludeLbl), static_cast<TControl*>(IncludeCRCsEdit),
        static_cast<TControl*>(IncludeExeVersionsEdit), static_cast<TControl*>(IncludeArchiveContentsEdit),
        static_cast<TControl*>(IncludeEmptyDirsEdit), static_cast<TControl*>(IncludeSymlinkTargetsEdit)})
    control->SetTop(control->Top() - moved);
  SetClientHeight(ClientHeight() - moved - ScaleValue(this, CheckHeight + CheckGap));
}

// Loads the stored options each time the dialog is shown, then sets the OK button for the folder
// already in the edit.
void TSnapshotDialog::DoShow()
{
  TDvDialog::DoShow();
  const TSnapshotState& state = State();
  for (const TIncludeBox& entry : IncludeBoxes) (this->*entry.Box)->SetChecked2(state.Bools(entry.State));
  if (FSession) IncludeFilteredEdit->SetChecked2(state.Bools(TSnapshotState::ipIncludeFiltered));
  EnableControls();
}

// Reads the boxes, not the stored state. The filter box has no part in the result; Save looks at
// it separately.
TDvssWriteOpts TSnapshotDialog::WriteOptions() const
{
  TDvssWriteOpts options;
  for (const TIncludeBox& entry : IncludeBoxes)
    if ((this->*entry.Box)->Checked()) options.Include(entry.Option);
  return options;
}

// Choosing a base folder puts it into the edit; choosing "Other" keeps the present text as a
// starting point.
void TSnapshotDialog::DirUseClick(void* /*Sender*/)
{
  if (FUpdating) return;
  {
    // Without the flag, SetText could call DirEditChange in the middle of the update.
    FUpdating = true;
    const auto updating = VtOnScopeExit([this] { FUpdating = false; });
    if (DirUseLeftEdit->Checked())
      DirEdit->SetText(FLeftSpec);
    else if (DirUseRightEdit->Checked())
      DirEdit->SetText(FRightSpec);
  }
  EnableControls();
}

void TSnapshotDialog::DirEditChange(void* /*Sender*/)
{
  if (FUpdating) return;
  if (FSession) {
    const std::string text = DirEdit->Text();
    // Text that is neither base folder selects "Other". Empty text needs its own test: when one
    // side has no folder, it would equal that side's empty spec and leave the old choice checked.
    if (text.empty() || (text != FLeftSpec && text != FRightSpec)) {
      FUpdating = true;
    const auto updating = VtOnScopeExit([this] { FUpdating = false; });
      DirUseOtherEdit->SetChecked2(true);
    }
  }
  EnableControls();
}

void TSnapshotDialog::DirEditBrowse(void* /*Sender*/, const std::string& ASpec, TUiSpecKind AKind,
                                    const TVtBrowseModalDoneProc& ADone)
{
  DvDirBrowse(this, ASpec, AKind, ADone);
}

void TSnapshotDialog::DirEditUpdateTitles(void* /*Sender*/, int& AImageIndex, std::string& ATitle, std::string& ASpec)
{
  DvSpecUpdateTitles(AImageIndex, ATitle, ASpec);
}

// OK needs a folder, no running save and no open file dialog. Call this again after changing
// FContext or FAsking while the dialog stays open.
void TSnapshotDialog::EnableControls() { OkBtn->SetEnabled(!DirEdit->Text().empty() && !FContext && !FAsking); }

// Stores the boxes in the state. Without a session the filter box is hidden and was never loaded,
// so its stored value is left alone.
void TSnapshotDialog::Apply()
{
  TSnapshotState& state = State();
  for (const TIncludeBox& entry : IncludeBoxes) state.SetBools(entry.State, (this->*entry.Box)->Checked());
  if (FSession) state.SetBools(TSnapshotState::ipIncludeFiltered, IncludeFilteredEdit->Checked());
}

void TSnapshotDialog::OkClick(void* /*Sender*/)
{
  // Clears the modal result so the dialog stays open while the file name is asked for; Save sets
  // the final result.
  SetModalResult(mrNone);
  // Repeats the conditions of EnableControls, so a click that still arrives while the button
  // should be disabled does nothing.
  if (FContext || FAsking || DirEdit->Text().empty()) return;
  // The last snapshot's folder; the first time the home folder, never the
  // program's current folder.
  std::string folder = State().MRUDir();
  if (folder.empty()) folder = VtGetHomeDir({});
  // An empty folder stays empty and gets no delimiter; the proposal is then a bare file name.
  const std::string dir = folder.empty() ? folder : VtIncludeTrailingPathDelimiter(folder);
  const std::string proposed = dir + VtExtractFileName(GenerateSnapshotName(DirEdit->Text(), dir));
  // Set before the file dialog opens and cleared in its callback, so OK cannot open a second one.
  FAsking = true;
  EnableControls();
  TDvOpenDialog::ExecuteAsyncEx<TDvSaveDialog>(
      this, "dvss", proposed, FilterOf(VtLoadResString(SSnapshotDesc), "*.dvss"), {},
      [this, alive = std::weak_ptr<bool>(FAlive)](bool Accepted, const std::string& FileName) {
        // The answer can arrive after this dialog is destroyed. The weak pointer has then expired,
        // and this check must stay ahead of any use of a member.
        if (alive.expired()) return;
        FAsking = false;
        EnableControls();
        if (Accepted && !FileName.empty()) Save(FileName);
      });
}

// Runs the whole save and returns when it has ended. Events are handled meanwhile, so CancelClick
// and CloseQuery can be called from within this function; they may cancel the context but must not
// release it.
void TSnapshotDialog::Save(const std::string& AFileName)
{
  TSnapshotState& state = State();
  // The folder and options are stored before writing starts, so they are remembered even when the
  // save fails or is cancelled.
  state.SetStrs(TSnapshotState::ipMRUDir, VtIncludeTrailingPathDelimiter(VtExtractFilePath(AFileName)));
  Apply();
  state.Save(true);

  ProgressPanel->SetVisible(true);
  // Shrinks the dialog to the progress bar, one margin and the button panel.
  SetClientHeight(ProgressBar->Top() + ProgressBar->Height() + ScaleValue(this, Margin) + BtnPanel->Height());
  OkBtn->SetVisible(false);
  UiSetCursor(this, crHourGlass);

  // From here until the reset below, CloseQuery refuses to close the dialog and OkClick returns at
  // once.
  FContext = std::make_unique<TJobContext>(this);
  FContext->ShowProgressImmediately = true;
  FContext->OnProgressUpdate = VtMethod<&TSnapshotDialog::ProgressUpdate>(this);
  // The window's own events while the writer waits: repaints and Cancel.
  FPump = std::make_unique<TVtMainThreadTimer>([] {
    if (Application) Application->ProcessMessages();
  });
  FPump->SetInterval(PumpMs);
  FPump->SetEnabled(true);

  // However the writer ends: no pump, no context, the usual cursor.
  const auto done = VtOnScopeExit([this] {
    FPump.reset();
    if (FContext) {
      FContext->Cancel();
      FContext->WaitFor();
      FContext.reset();
    }
    UiSetCursor(this, crDefault);
  });
  const std::string source = DirEdit->Text();
  const TDvssWriteOpts options = WriteOptions();
  try {
    // The filters are passed on only when there is a session that has them and the box for
    // excluded items is unchecked; otherwise everything in the folder is written, subject to the
    // options.
    if (!FSession || IncludeFilteredEdit->Checked() || !FSession->GetFilters())
      WriteSnapshot(FContext.get(), source, AFileName, options);
    else
      WriteSnapshot(FContext.get(), source, AFileName, options, *FSession->GetFilters());
  } catch (const std::exception& E) {
    // Exceptions that VtIsBadException picks out are passed on to the caller, with the guard above
    // cleaning up. The text of others is put on the context, so a thrown error and one from a job
    // are reported by the same code below.
    if (VtIsBadException(E)) throw;
    FContext->CaptureError(E.what());
    FContext->WaitForBad();
  }
  // The writer's last jobs are finalised on this thread: the context goes
  // only once it has completed.
  FContext->WaitFor();
  // Status and error text are copied out before the context is released. A cancelled save shows no
  // message, even when an error was recorded too.
  const bool cancelled = FContext->Status() == jcsCancelled || FContext->IsCancelling();
  // Folders that could not be listed leave their error text on a context
  // that ended well: only an ended error counts.
  const std::string error = FContext->Status() == jcsError ? FContext->ErrorMessage() : std::string();
  // Must come before the modal result is set: while the context exists, CloseQuery clears the
  // result and refuses to close.
  FContext.reset();

  TComponent* owner = Owner();
  // A failed save is no success: it ends as Cancel does, then says why.
  SetModalResult(cancelled || !error.empty() ? mrCancel : mrOK);
  // The message belongs to the view, or to no owner, and not to this dialog, which is closing.
  if (!cancelled && !error.empty())
    DvMessageDlgAsync(dynamic_cast<TView*>(owner) ? owner : nullptr,
                      VtLoadResString(SSnapshotErrorSaving) + "\n\n" + error, dmtError, dmbOK);
}

void TSnapshotDialog::ProgressUpdate(void* /*Sender*/, std::int64_t ACompleted, std::int64_t ATotal,
                                     std::int32_t /*ACompletedJobs*/, std::int32_t /*ATotalJobs*/, bool /*ARunning*/,
                                     const std::string& ADescription)
{
  // Updates can still arrive after Cancel; they must not replace the cancelling text or stop the
  // marquee.
  if (FContext && FContext->IsCancelling()) {
    ProgressLbl->SetCaption(VtLoadResString(SSnapshotCancelling));
    ProgressBar->SetState(pbsMarquee);
    return;
  }
  ProgressLbl->SetCaption(ADescription);
  ProgressBar->SetState(pbsNormal);
  // Multiplying first keeps the integer division useful: 50 of 200 gives 5000 / 200 = 25, where 50
  // / 200 would give 0. A total of zero leaves the bar where it is.
  if (ATotal > 0) ProgressBar->SetPosition(static_cast<int>(ACompleted * 100 / ATotal));
}

void TSnapshotDialog::CancelClick(void* /*Sender*/)
{
  // While saving the button (and Escape) cancels the save; the dialog
  // closes when the writer returns.
  if (FContext) CloseQuery();
}

// During a save this turns a close request into a cancel and returns false; the dialog closes
// later, when Save sets its result. A repeated request finds the context already cancelling and
// does not cancel again.
bool TSnapshotDialog::CloseQuery()
{
  if (!FContext) return TDvDialog::CloseQuery();
  SetModalResult(mrNone);
  if (!FContext->IsCancelling()) {
    FContext->Cancel();
    ProgressLbl->SetCaption(VtLoadResString(SSnapshotCancelling));
    ProgressBar->SetState(pbsMarquee);
  }
  return false;
}
