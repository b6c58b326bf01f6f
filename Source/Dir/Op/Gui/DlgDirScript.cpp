/*
 * Builds the script window in code and drives one script run through it. Execute loads the script
 * into an engine on its own stack, creates the window and calls Run, which attaches the engine,
 * shows the window and stays inside the engine until the script ends. Engine callbacks fill the
 * error list and the progress controls; in the other direction Cancel and CloseQuery ask the
 * engine to stop. Messages are served during the run, so the window can be freed in the middle of
 * it: Execute and Run hold a weak reference to FAlive and test it before touching the window
 * again.
 */
#include "DlgDirScript.h"

#include "ActnGeneral.h"
#include "DirScript.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "FrameLog.h"
#include "LclApplication.h"
#include "LclMenus.h"
#include "LclTypes.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiMapListBox.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtBeep.h"
#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <memory>
#include <string>

TDirScriptDialog::TDirScriptDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirScriptDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(460);
    SetClientHeight(340);

    TopPanel = new TUiPanel(this);
    TopPanel->SetName("TopPanel");
    TopPanel->SetParent(this);
    TopPanel->SetCaption("");
    TopPanel->SetBevelOuter(bvNone);
    TopPanel->SetHeight(48);
    TopPanel->SetAlign(alTop);
    IconImage = new TUiDlgIcon(this);
    IconImage->SetName("IconImage");
    IconImage->SetParent(TopPanel);
    IconImage->SetBounds(8, 8, 32, 32);
    IconImage->SetIconType(diApplication);
    ProgressLbl = new TUiLabel(this);
    ProgressLbl->SetName("ProgressLbl");
    ProgressLbl->SetParent(TopPanel);
    ProgressLbl->SetAutoSize(false);
    // Descriptions name files: plain text.
    ProgressLbl->SetShowAccelChar(false);
    ProgressLbl->SetBounds(52, 6, 400, 16);
    ProgressLbl->SetAnchors({akLeft, akTop, akRight});
    ProgressBar = new TUiProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(TopPanel);
    ProgressBar->SetBounds(52, 26, 400, 14);
    ProgressBar->SetAnchors({akLeft, akTop, akRight});
    // Hidden until ProgressShow; ProgressShowing reports this visibility back to the engine.
    ProgressBar->SetVisible(false);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    const auto box = [this](const char* Name, int Top) {
      auto* edit = new TUiCheckBox(this);
      edit->SetName(Name);
      edit->SetParent(BtnPanel);
      edit->SetBounds(8, Top, 200, 19);
      return edit;
    };
    BeepWhenFinishedEdit = box("BeepWhenFinishedEdit", 6);
    CloseWhenFinishedEdit = box("CloseWhenFinishedEdit", 26);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
    // With mrNone the click sets no modal result, so it does only what CancelClick does: the
    // script is asked to stop and the window stays open.
    CancelBtn->SetModalResult(mrNone);
    CancelBtn->OnClick = VtMethod<&TDirScriptDialog::CancelClick>(this);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);

    PageControl = new TUiPageControl(this);
    PageControl->SetName("PageControl");
    PageControl->SetParent(this);
    PageControl->SetAlign(alClient);
    const auto page = [this](const char* Name) {
      auto* sheet = new TUiTabSheet(this);
      sheet->SetName(Name);
      sheet->SetPageControl(PageControl);
      return sheet;
    };
    const auto list = [this](const char* Name, TWinControl* Parent) {
      auto* listBox = new TUiListBox(this);
      listBox->SetName(Name);
      listBox->SetParent(Parent);
      listBox->SetAlign(alClient);
      return listBox;
    };
    LogPage = page("LogPage");
    LogFrame = new TLogFrame(this);
    LogFrame->SetName("LogFrame");
    LogFrame->SetParent(LogPage);
    LogFrame->SetAlign(alClient);
    ScriptPage = page("ScriptPage");
    ScriptListBox = list("ScriptListBox", ScriptPage);
    ErrorsPage = page("ErrorsPage");
    ErrorLogListBox = list("ErrorLogListBox", ErrorsPage);

    LogPopup = new TUiPopupMenu(this);
    LogPopup->SetName("LogPopup");
    const auto item = [this](const char* Name, const TVtResourceString& Caption, TNotifyEvent OnClick,
                             std::uint16_t Key) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->Init(VtLoadResString(Caption), "", OnClick);
      menuItem->SetShortCut(ShortCut(Key, {ssCtrl}));
      LogPopup->Items()->Add(menuItem);
    };
    item("LogCopyItem", SDirScriptLogCopy, VtMethod<&TDirScriptDialog::LogCopyClick>(this), 'C');
    item("LogSelectAllItem", SDirScriptLogSelectAll, VtMethod<&TDirScriptDialog::LogSelectAllClick>(this), 'A');
  });
  Constraints().SetMinWidth(185);
  Constraints().SetMinHeight(215);
  SetCaption(DvProductName());
  LogPage->SetCaption(VtLoadResString(SDirScriptLogPage));
  ScriptPage->SetCaption(VtLoadResString(SDirScriptScriptPage));
  ErrorsPage->SetCaption(VtLoadResString(SDirScriptErrorsPage));
  PageControl->SetActivePage(LogPage);
  BeepWhenFinishedEdit->SetCaption(VtLoadResString(SDirScriptBeepWhenFinished));
  CloseWhenFinishedEdit->SetCaption(VtLoadResString(SDirScriptCloseWhenFinished));
  // The close box's third state: close after this run only.
  CloseWhenFinishedEdit->SetAllowGrayed(true);
  // The log shows the engine's entries only: no options, no saving.
  LogFrame->LeftPanel->SetVisible(false);
  LogFrame->ListBox->SetPopupMenu(LogPopup);
  BtnPanel->SetItemTop(12);
  BtnPanel->SetHeight(50);
}

TDirScriptDialog::~TDirScriptDialog()
{
  *FAlive = false;
  // Freed while the script runs: it stops, and tells this window nothing
  // more.
  if (FEngine && FEngine->Executing()) FEngine->Cancel();
  // The engine outlives the window, so the handlers bound to this object and the log frame's link
  // to the engine's log must be cut here.
  AttachEngine(nullptr);
}

// Moves the window from its current engine to AEngine; nullptr only detaches. The old engine's
// handlers are emptied first, because they point at this window and would otherwise still be
// called.
void TDirScriptDialog::AttachEngine(TDirScriptEngine* AEngine)
{
  if (FEngine) {
    FEngine->OnFatalError = {};
    FEngine->OnOpError = {};
    FEngine->OnProgressHide = {};
    FEngine->OnProgressShow = {};
    FEngine->OnProgressShowing = {};
    FEngine->OnProgressUpdate = {};
  }
  if (LogFrame) LogFrame->SetLog(AEngine ? &AEngine->Log() : nullptr);
  FEngine = AEngine;
  if (!FEngine) return;
  FEngine->OnFatalError = VtMethod<&TDirScriptDialog::FatalError>(this);
  FEngine->OnOpError = VtMethod<&TDirScriptDialog::OpError>(this);
  FEngine->OnProgressHide = VtMethod<&TDirScriptDialog::ProgressHide>(this);
  FEngine->OnProgressShow = VtMethod<&TDirScriptDialog::ProgressShow>(this);
  FEngine->OnProgressShowing = VtMethod<&TDirScriptDialog::ProgressShowing>(this);
  FEngine->OnProgressUpdate = VtMethod<&TDirScriptDialog::ProgressUpdate>(this);
}

int TDirScriptDialog::Execute(const TDirScriptData& Data)
{
  // Decided before an engine or a window exists, so a silent run creates nothing of the GUI here.
  if (Data.Silent) return DirScriptExecute(Data);
  // Declared before freeDialog on purpose: locals are destroyed in reverse order, so the window
  // goes first and its destructor can still use the engine.
  TDirScriptEngine engine(nullptr);
  engine.SetNoEdit(dsLeft, Data.NoEdit[dsLeft]);
  engine.SetNoEdit(dsRight, Data.NoEdit[dsRight]);
  engine.SetParams(Data.Params);
  try {
    engine.LoadFromFile(Data.ScriptFile);
  } catch (const EStreamError& E) {
    // Only a stream error ends here with the file error code; any other exception from loading
    // passes to the caller. No window has been made yet, so nothing needs freeing.
    DvMessageDlg(nullptr, E.Message(), dmtError, DvMsgDlgButton(dmbOK));
    return DirScriptExitFileError;
  }
  auto* dialog = new TDirScriptDialog(nullptr);
  // lock() tells whether the flag object still exists, not what it holds: the window owns the only
  // lasting reference, so it turns null once the window has been destroyed.
  const std::weak_ptr<bool> alive = dialog->FAlive;
  // Gone before the engine, also when the run raises.
  const auto freeDialog = VtOnScopeExit([&] {
    if (alive.lock()) delete dialog;
  });
  const int code = dialog->Run(engine, Data.CloseScript);
  // Open until its Close (or the program's end).
  while (alive.lock() && dialog->Visible() && !Application->Terminated()) {
    // An exception from a message is reported and the loop goes on; let through, it would free the
    // window early and lose the exit code.
    try {
      DvApplication->HandleMessage();
    } catch (...) {
      Application->HandleException(dialog);
    }
  }
  return code;
}

int TDirScriptDialog::Run(TDirScriptEngine& AEngine, bool ACloseScript)
{
  AttachEngine(&AEngine);
  for (int i = 0; i < AEngine.Lines().Count(); ++i) ScriptListBox->Items().Add(AEngine.Lines().Strings(i));
  // Must come before the close box is touched: showing runs DoShow, which loads both boxes from
  // the preferences and would overwrite a grayed state set earlier.
  Show();
  // With the preference off and ACloseScript true the box goes from unchecked to grayed, so this
  // run closes the window but the preference stays off. A checked box already closes and is left
  // alone.
  if (ACloseScript && CloseWhenFinishedEdit->State() == cbUnchecked) CloseWhenFinishedEdit->SetState(cbGrayed);
  const std::weak_ptr<bool> alive = FAlive;
  // The script waits for its work on the main thread: the window's events
  // are served meanwhile (Cancel, the log, the close box).
  JobSetServeWhileWaiting([] { Application->ProcessMessages(); });
  // The hook is removed on every way out, also when Execute raises, so later job waits do not go
  // on pumping messages.
  const auto served = VtOnScopeExit([] { JobSetServeWhileWaiting({}); });
  const int code = AEngine.Execute();
  // From here on every line uses members. If the window was freed while messages were served, only
  // the local code may still be used.
  if (!alive.lock()) return code;
  // The boxes are read after the run, so what the user changed while the script was running
  // counts.
  if (BeepWhenFinishedEdit->Checked()) VtBeep();
  // Checked and grayed both close. The engine is no longer executing, so CloseQuery does not
  // refuse this time.
  if (CloseWhenFinishedEdit->State() != cbUnchecked) {
    Close();
  } else {
    ProgressBar->SetVisible(false);
    ProgressLbl->SetCaption(VtLoadResString(SDirScriptCompleted));
    CancelBtn->SetVisible(false);
    CloseBtn->SetVisible(true);
    // Comes after SetVisible, since a hidden control cannot take the focus.
    CloseBtn->SetFocus();
  }
  return code;
}

void TDirScriptDialog::DoShow()
{
  TDvDialog::DoShow();
  // Each show starts again from the stored preferences, false when unset, and from the running
  // state of the buttons: Cancel visible, Close hidden. Run swaps the two at the end.
  BeepWhenFinishedEdit->SetChecked(OpPrefBool(TDvPrefs::ipScriptBeepWhenFinished, false));
  CloseWhenFinishedEdit->SetChecked(OpPrefBool(TDvPrefs::ipScriptCloseWhenFinished, false));
  CloseBtn->SetVisible(false);
  CancelBtn->SetVisible(true);
}

bool TDirScriptDialog::CloseQuery()
{
  if (FEngine && FEngine->Executing()) {
    // Gray is enough for Run to close the window after the script, and it is stored as off, just
    // as the unchecked box would have been. A checked box is kept, or the user's preference would
    // be lost.
    if (CloseWhenFinishedEdit->State() == cbUnchecked) CloseWhenFinishedEdit->SetState(cbGrayed);
    FEngine->Cancel();
    return false;
  }
  return TDvDialog::CloseQuery();
}

void TDirScriptDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // Without a preferences manager the boxes still work for this run but are not stored.
  if (!PrefsManager) return;
  TDvPrefs& prefs = GetDvPrefs();
  prefs.SetBools(TDvPrefs::ipScriptBeepWhenFinished, BeepWhenFinishedEdit->Checked());
  prefs.SetBools(TDvPrefs::ipScriptCloseWhenFinished, CloseWhenFinishedEdit->Checked());
  prefs.Save();
}

bool TDirScriptDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // The log frame is asked first whichever page is active; only a key it does not take reaches the
  // base dialog.
  if (LogFrame->IsShortcut(Key, Shift)) return true;
  return TDvDialog::IsShortcutEx(Key, Shift);
}

void TDirScriptDialog::CancelClick(void*)
{
  // Only asks the engine to stop. Run carries on when Execute returns and then closes the window
  // or offers Close.
  if (FEngine) FEngine->Cancel();
}

void TDirScriptDialog::LogCopyClick(void*) { LogFrame->CopyToClipboard(); }

void TDirScriptDialog::LogSelectAllClick(void*) { LogFrame->SelectAll(); }

void TDirScriptDialog::FatalError(void*, const Exception& E)
{
  ErrorLogListBox->Items().Add(VtLoadResString(SScriptFatalError) + " " + E.Message());
}

void TDirScriptDialog::OpError(void*, TJob* Job)
{
  // A null Job adds no line.
  if (Job) ErrorLogListBox->Items().Add(Job->GetErrorString());
}

void TDirScriptDialog::ProgressHide(void*)
{
  ProgressLbl->SetCaption("");
  ProgressBar->SetVisible(false);
}

void TDirScriptDialog::ProgressShow(void*) { ProgressBar->SetVisible(true); }

// Answers through the reference with the bar's own visibility, so ProgressShow and ProgressHide
// need no separate flag.
void TDirScriptDialog::ProgressShowing(void*, bool& Showing) { Showing = ProgressBar->Visible(); }

void TDirScriptDialog::ProgressUpdate(void*, const std::string& Description, const std::string&, std::int64_t,
                                      std::int64_t, std::int32_t PercentDone)
{
  ProgressLbl->SetCaption(Description);
  // A negative percentage means the amount is unknown: -1 gives the marquee and leaves the
  // position alone, while 40 gives a normal bar at 40.
  if (PercentDone < 0) {
    ProgressBar->SetState(pbsMarquee);
    return;
  }
  // Ends a marquee left by an earlier update before the position is set.
  ProgressBar->SetState(pbsNormal);
  ProgressBar->SetPosition(PercentDone);
}
