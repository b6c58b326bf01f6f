/*
 * Ties one tab to one session: it creates the session, forwards its change events into flags of
 * pending work, and carries out that work in a later pass of PropsChangedEx. New, Open, FileNew,
 * DirNew and Clone fill the session in their own ways and all finish in SessionChanged, which
 * refreshes caption, recent list and drop-down. Closing first deals with unsaved files and
 * settings, then cancels running jobs and waits for them. Callbacks of the save and reopen
 * questions hold a weak pointer to FSessionAlive, so an answer that arrives after the view is
 * destroyed does nothing. The session drop-down is rebuilt only when opened after a change.
 */
#include "ViewSession.h"

#include "DlgFileConfirmSave.h"
#include "DlgOptions.h"
#include "DlgSession.h"
#include "DlgSessionSaveAs.h"
#include "DvDirSession.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMsgDlgs.h"
#include "DvSessionManager.h"
#include "DvSpecStrings.h"
#include "DvState.h"
#include "LclExtCtrls.h"
#include "UiButtons.h"
#include "UiDropCtrls.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"
#include "VfsJobs.h"
#include "UiImgList.h"
#include "ViewClock.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtXML.h"

#include <cmath>
#include <cstdio>
#include <string_view>

// A replaceable function rather than a direct call, so SessionSaveAs can be given another way to
// ask for a name. Done is called only for a confirmed, non-empty name; on cancel it is not called
// at all.
std::function<void(TSessionView&, std::function<void(const std::string&)>)> DvSessionSaveAsDialog =
    [](TSessionView& View, std::function<void(const std::string&)> Done) {
      TSessionSaveAsDialog::ShowModalAsyncEx(&View, *View.Session(), false,
                                             [Done](bool Ok, const std::string& LongName, TSessionClass /*Class*/) {
                                               if (Ok && !LongName.empty()) Done(LongName);
                                             });
    };
// Replaceable in the same manner; ViewParents opens its folder view through it.
std::function<void(const TDirSessionData&, TView*)> DvSessionDirViewNew = [](const TDirSessionData& Data,
                                                                             TView* Source) {
  DirViewNew(Data, Source, false);
};

// ---------------------------------------------------------------------------
// TSessionView

namespace {

// The parent folder of a file-system entry, held while the data lives.
TDvEntryRef ParentOf(IVfsEntry* Entry) { return Entry ? Entry->Parent() : TDvEntryRef(); }

TFileSide FileSideOf(int Index) { return static_cast<TFileSide>(Index); }
TDirSide DirSideOf(int Index) { return static_cast<TDirSide>(Index); }

}  // namespace

// Links command names to the methods that run them. The names here lack the "Action" ending that
// FindAction adds, and the table below chains them to the handlers of TDvView.
const TDvViewHandler SessionViewHandlerItems[] = {
    DvHandler<&TSessionView::SessionHomeExecute>("SessionHome"),
    DvHandler<&TSessionView::SessionsComboExecute>("SessionsCombo"),
    DvHandler<&TSessionView::SessionSaveExecute>("SessionSave"),
    DvHandler<&TSessionView::SessionSaveAsExecute>("SessionSaveAs"),
    DvHandler<&TSessionView::SessionLockedExecute>("SessionLocked"),
    DvHandler<&TSessionView::SessionClearExecute>("SessionClear"),
    DvHandler<&TSessionView::SessionEditExecute>("SessionEdit"),
    DvHandler<&TSessionView::RulesExecute>("Rules"),
    DvHandler<&TSessionView::SwapExecute>("Swap"),
    DvHandler<&TSessionView::CompareParentsExecute>("CompareParents"),
    DvHandler<&TSessionView::MergeParentsExecute>("MergeParents"),
    DvHandler<&TSessionView::InsigIgnoredExecute>("InsigIgnored"),
    DvHandler<&TSessionView::SameModIgnoredExecute>("SameModIgnored"),
    DvHandler<&TSessionView::ShowToolbarExecute>("ShowToolbar"),
    DvHandler<&TSessionView::ReportExecute>("Report"),
    DvHandler<&TSessionView::InfoExecute>("Info"),
};
const TDvViewHandlers TSessionView::Handlers{&TDvView::Handlers, SessionViewHandlerItems};

TSessionView::TSessionView(TComponent* AOwner) : TDvView(AOwner) {}

TSessionView::~TSessionView()
{
  *FSessionAlive = false;
  // The struct only points at controls owned by the view; releasing it here does not free them.
  MergeSideControls.reset();
  // A temporary file passed in through FileNew is deleted with the view, but only if it lies in
  // the program's private temporary folder. Any other file is left alone and reported, so a wrong
  // name cannot remove a user's file.
  if (!TempFileName.empty()) {
    std::string privateTemp;
    try {
      // An exception must not leave a destructor. If the folder cannot be found the path stays
      // empty and the file is kept.
      privateTemp = VtGetPrivateTempPath();
    } catch (const std::exception&) {
    }
    if (!privateTemp.empty() && TSession::GetIsTempEx(privateTemp, nullptr, TempFileName)) {
      VtDeleteFile(TempFileName);
    } else {
      const std::string line = Format(VtLoadResString(STempFileLeft), {TempFileName});
      if (Log) Log->Add(line, lmtWarning);
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  if (FManagerListening && SessionManagerAssigned())
    SessionManager().ChangeListeners.Remove(VtMethod<&TSessionView::SessionManagerChanged>(this));
  if (FSession) {
    if (SessionManagerAssigned()) SessionManager().InstanceRemove(FSession.get());
    // The events are taken off before Close, as closing could raise them and they would then run
    // in a view that is half destroyed.
    FSession->OnCancellingChanged = {};
    FSession->OnCaptionChanged = {};
    FSession->OnPropChanged = {};
    FSession->OnPropsChanged = {};
    FSession->OnUpdating = {};
    FSession->Close();
    // The base is told to forget the session before it is destroyed, so no pointer to it remains
    // there.
    SetSession(nullptr);
    FSession.reset();
  }
}

TSessionViewState* TSessionView::GetViewState() const { return static_cast<TSessionViewState*>(ViewState()); }

TSessionClass TSessionView::SessionClass() const { return ViewClass() ? ViewClass()->SessionClass : nullptr; }

// Adds the ending: "Rules" finds the action "RulesAction". The result is null when there is no
// action list or no such action, and callers have to test for it.
TUiAction* TSessionView::FindAction(std::string_view Name) const
{
  return Actions() ? Actions()->FindAction(std::string(Name) + "Action") : nullptr;
}

int TSessionView::GetImageIndex() { return SessionClass() ? SessionClass()->ImageIndex() : -1; }

// The first match wins: a session without a node gives 1, a shared one 2, a locked one 0, any
// other -1 for no overlay. Edit and patch sessions get none. The drop-down marks its entries with
// the same numbers.
int TSessionView::GetOverlayIndex()
{
  TSession* session = Session();
  if (!session || session->Verb() == verbEdit || session->Verb() == verbPatch) return -1;
  if (!session->GetNode()) return 1;
  if (session->IsShared()) return 2;
  if (session->Locked()) return 0;
  return -1;
}

// Finishes construction once the view has a parent, when its named components can be looked up.
// Creates the session, wires its events and registers with the store.
void TSessionView::Parented()
{
  TDvView::Parented();
  // The session doubles as the mark that this has run; a later change of parent must not create a
  // second one.
  if (FSession) return;
  SessionsCombo = dynamic_cast<TUiTreeButton*>(FindComponent("SessionsCombo"));
  if (SessionsCombo) {
    if (ImageManager) SessionsCombo->SetImages(ImageManager->MainImages);
    SessionsCombo->OnDropDownInit = VtMethod<&TSessionView::SessionsComboDropDownInit>(this);
    SessionsCombo->OnGetCanSelect = VtMethod<&TSessionView::SessionsComboGetCanSelect>(this);
    SessionsCombo->OnSelect = VtMethod<&TSessionView::SessionsComboSelect>(this);
  }
  Toolbar = dynamic_cast<TUiToolbar*>(FindComponent("MainBar"));
  ToolbarPopup = new TUiPopupMenu(this);
  ToolbarPopup->OnPopup = VtMethod<&TSessionView::ToolbarListClick>(this);
  if (Toolbar) Toolbar->SetPopupMenu(ToolbarPopup);

  TSessionClass sessionClass = SessionClass();
  if (!sessionClass) throw EVtException("The view " + std::string(ViewClass() ? ViewClass()->Name : "") +
                                        " has no session class");
  FSession = sessionClass->CreateSession();
  // The new session gets its start values before the events are attached, so the handlers are not
  // run for them.
  FSession->New(nullptr);
  FSession->SetViewOwner(this);
  SetSession(FSession.get());
  FSession->OnCancellingChanged = VtMethod<&TSessionView::SessionCancellingChanged>(this);
  FSession->OnCaptionChanged = VtMethod<&TSessionView::SessionCaptionChanged>(this);
  FSession->OnPropChanged = VtMethod<&TSessionView::SessionPropChanged>(this);
  FSession->OnPropsChanged = VtMethod<&TSessionView::SessionPropsChanged>(this);
  FSession->OnUpdating = VtMethod<&TSessionView::SessionUpdating>(this);
  if (SessionManagerAssigned()) {
    SessionManager().InstanceAdd(FSession.get());
    SessionManager().ChangeListeners.Add(VtMethod<&TSessionView::SessionManagerChanged>(this));
    // Records the registration, so that the destructor removes the listener only if it was added.
    FManagerListening = true;
  }
  Log = new TDvLog(this);
  UpdateLog();
  if (TUiAction* action = FindAction("ShowToolbar"))
    action->SetChecked(GetViewState() ? GetViewState()->ShowToolbar() : true);
  HideUnavailableCommands();
}

void TSessionView::RegisterEx()
{
  TDvView::RegisterEx();
  if (TCommands* session = DvSessionCommands()) RegisterPrefs(session);
}

void TSessionView::UpdateDvCommands()
{
  TDvView::UpdateDvCommands();
  if (TCommands* session = DvSessionCommands()) AssignCommands(*session);
  // Comes after the assignment, so that Report and Info stay hidden whatever the commands have
  // just set.
  HideUnavailableCommands();
}

// The report and information dialogs come with the views that offer them:
// until then their commands are hidden rather than dead.
void TSessionView::HideUnavailableCommands()
{
  const struct {
    const char* Name;
    bool Offered;
  } commands[] = {{"Report", ReportDialogClass() != nullptr},
                  {"Info", InfoDialogClass() != nullptr}};
  for (const auto& command : commands)
    if (TUiAction* action = command.Offered ? nullptr : FindAction(command.Name)) {
      // This only hides. An action hidden here is not shown again by this method if a dialog is
      // offered later.
      action->SetVisible(false);
      action->SetEnabled(false);
    }
}

void TSessionView::ReportExecute(void* /*Sender*/)
{
  const TReportDialogClass dialog = ReportDialogClass();
  if (!dialog || !Session()) return;
  dialog(this, *Session(), [this](TSessionReportState& State) { ReportInitSel(State); });
}

void TSessionView::InfoExecute(void* /*Sender*/)
{
  const TInfoDialogClass dialog = InfoDialogClass();
  if (dialog && Session()) dialog(this, *Session());
}

void TSessionView::SessionCaptionChanged(void* /*Sender*/)
{
  SetCaption(Session()->GetCaption());
  CaptionPrefix = Session()->GetModifiedCaption();
  TView::CaptionChanged();
  if (TUiAction* action = FindAction("SessionLocked")) action->SetChecked(Session()->Locked());
}

// The common end of each way to start a session. An unnamed session is kept out of the recent
// list, and the drop-down is marked stale because its preselected entry has changed.
// ProcessChanges comes last, after the view has been set up for the new session.
void TSessionView::SessionChanged()
{
  TView::SessionChanged();
  if (!Session()->GetUnnamed()) DvSetMRUSession(*Session());
  PositionAtFirstDiff = true;
  SessionCaptionChanged(nullptr);
  SessionManagerChanged(nullptr);
  Session()->ProcessChanges();
}

// Marks the list as outdated and nothing more, so a burst of store changes costs one rebuild at
// the next drop-down.
void TSessionView::SessionManagerChanged(void* /*Sender*/) { SessionsComboDirty = true; }

void TSessionView::SessionCancellingChanged(void* /*Sender*/)
{
  if (Session()->Cancelling()) Disable();
  else Enable();
}

void TSessionView::SessionPropsChanged(void* Sender) { PropsChanged(Sender); }

// Path leads from the session's property down to a nested one: Path[0] names the property and
// Path[1], if present, the one inside it. Work is only noted in SessionNeeds here and done later
// in PropsChangedEx.
void TSessionView::SessionPropChanged(void* /*Sender*/, const TVtIntegerDynArray& Path)
{
  if (Path.empty()) return;
  if (Path[0] == TSession::ipMergeSide) {
    if (MergeSideControls) {
      if (TUiRadioButton* button = MergeSideControls->Buttons[Session()->MergeSide()]) button->SetChecked(true);
      SessionNeeds.Include(needViewEnableControls);
    }
  } else if (Path[0] == TSession::ipState) {
    // Any change below the state asks for a save; the two filter flags also need their actions'
    // ticks renewed.
    SessionNeeds.Include(needViewSessionStateSave);
    if (Path.size() > 1 && (Path[1] == TSessionState::ipInsigIgnored || Path[1] == TSessionState::ipSameModIgnored))
      SessionNeeds.Include(needViewInsigIgnoredAction);
  }
}

void TSessionView::SessionAutoSave()
{
  // AutoSave tells whether it stored anything; only then does the session belong in the recent
  // list.
  if (Session()->AutoSave()) DvSetMRUSession(*Session());
}

void TSessionView::SessionDlgApply() { Session()->ProcessChanges(); }

// Opens the settings dialog without waiting for it. FrameClass picks the page to start on:
// RulesExecute passes the rules page, SessionEditExecute null. Autorelease lets the dialog free
// itself once it is done.
void TSessionView::SessionDlgAsync(TSettingsFrameClass FrameClass)
{
  auto* dialog = new TSessionDialog(this);
  dialog->Autorelease();
  dialog->Init(FrameClass);
  SessionDlgInit(*dialog);
  dialog->ShowModalAsync(TVtModalDoneProc([this](bool Ok) {
    if (Ok) SessionDlgApply();
  }));
}

void TSessionView::SessionEditExecute(void* /*Sender*/) { SessionDlgAsync(nullptr); }

void TSessionView::RulesExecute(void* /*Sender*/) { SessionDlgAsync(RulesFrameClass()); }

// Turns a changed preference into a flag and leaves the work to PropsChangedEx, so several log
// settings changed together lead to one UpdateLog.
void TSessionView::PropChanged(void* Sender, std::int32_t Index)
{
  TDvView::PropChanged(Sender, Index);
  if (Sender == &GetDvPrefs()) {
    switch (Index) {
    case TDvPrefs::ipLogIncludeConnection:
    case TDvPrefs::ipLogIncludeDebug:
    case TDvPrefs::ipLogIncludeOpDetails:
    case TDvPrefs::ipLogIncludeOpSummary:
    case TDvPrefs::ipLogIncludeWarning:
    case TDvPrefs::ipLogMaxSize:
    case TDvPrefs::ipLogAutoSaveFilename: SessionNeeds.Include(needViewLog); break;
    default: break;
    }
  } else if (Sender && Sender == DvSessionCommands() && Index == 0) {
    Needs.Include(needViewCommands);
  }
}

// Does the noted work and clears each flag as it goes. A null Sender means that anything may have
// changed, so all five flags are set first. EnableControls and UpdateLog clear their own flag.
void TSessionView::PropsChangedEx(void* Sender)
{
  TDvView::PropsChangedEx(Sender);
  if (!Sender)
    SessionNeeds = TSessionViewNeeds{needViewEnableControls, needViewInsigIgnoredAction, needViewLog,
                                     needViewSessionStateSave, needViewToolbar};
  // Without a session the flags stay set and the work waits for the next pass.
  if (!Session()) return;
  if (SessionNeeds.Contains(needViewEnableControls)) EnableControls();
  if (SessionNeeds.Contains(needViewInsigIgnoredAction)) {
    if (TUiAction* action = FindAction("InsigIgnored")) action->SetChecked(Session()->State().InsigIgnored());
    if (TUiAction* action = FindAction("SameModIgnored")) action->SetChecked(Session()->State().SameModIgnored());
    SessionNeeds.Exclude(needViewInsigIgnoredAction);
  }
  if (SessionNeeds.Contains(needViewLog)) UpdateLog();
  if (SessionNeeds.Contains(needViewSessionStateSave)) {
    // The flag may come from a change that left the state unmodified, so nothing is written in
    // that case.
    if (Session()->State().Modified()) Session()->SaveState();
    SessionNeeds.Exclude(needViewSessionStateSave);
  }
  if (SessionNeeds.Contains(needViewToolbar)) {
    TUiAction* action = FindAction("ShowToolbar");
    if (Toolbar) Toolbar->SetWantVisible(!action || action->Checked());
    SessionNeeds.Exclude(needViewToolbar);
  }
}

// Groups the toolbar's changes into one update. The catch is there to keep ToolbarBeginUpdate and
// ToolbarEndUpdate paired when EnableControlsEx throws; without it the toolbar would stay locked.
void TSessionView::EnableControls()
{
  ToolbarBeginUpdate();
  try {
    EnableControlsEx();
    UpdateCommands();
  } catch (...) {
    ToolbarEndUpdate();
    throw;
  }
  ToolbarEndUpdate();
  SessionNeeds.Exclude(needViewEnableControls);
}

void TSessionView::UpdateLog()
{
  if (Log) {
    const TDvPrefs& prefs = GetDvPrefs();
    Log->SetAutoSaveFilename(prefs.Strs(TDvPrefs::ipLogAutoSaveFilename));
    Log->SetIncludes(liConnection, prefs.Bools(TDvPrefs::ipLogIncludeConnection));
    Log->SetIncludes(liDebug, prefs.Bools(TDvPrefs::ipLogIncludeDebug));
    Log->SetIncludes(liOpDetails, prefs.Bools(TDvPrefs::ipLogIncludeOpDetails));
    Log->SetIncludes(liOpSummary, prefs.Bools(TDvPrefs::ipLogIncludeOpSummary));
    Log->SetIncludes(liWarning, prefs.Bools(TDvPrefs::ipLogIncludeWarning));
    Log->SetMaxSize(prefs.Ints(TDvPrefs::ipLogMaxSize));
  }
  SessionNeeds.Exclude(needViewLog);
}

// ---------------------------------------------------------------------------
// Commands

void TSessionView::SessionHomeExecute(void* /*Sender*/)
{
  // CloseQuery runs first because going home replaces this tab: refusing it keeps the session in
  // place.
  if (CloseQuery())
    if (TViewForm* form = GetForm()) form->ReplaceTabHome(this);
}

void TSessionView::SessionsComboExecute(void* /*Sender*/)
{
  if (SessionsCombo) SessionsCombo->SetDroppedDown(true);
}

void TSessionView::SaveUnderName()
{
  // An empty name stands for the session's present one.
  Session()->Save({});
  DvSetMRUSession(*Session());
}

// Chooses between three ways: an unnamed or shared session needs a name and goes to Save As, an
// unlocked one is saved at once, and a locked one is saved only after a yes.
void TSessionView::SessionSaveExecute(void* /*Sender*/)
{
  if (Session()->GetUnnamed() || Session()->IsShared()) {
    SessionSaveAs();
    return;
  }
  if (!Session()->Locked()) {
    SaveUnderName();
    return;
  }
  // The pointer expires when the view is destroyed, which makes the test in the callback hold even
  // though "this" would be dangling by then.
  std::weak_ptr<bool> alive = FSessionAlive;
  DvMessageDlgAsync(this, VtLoadResString(SSessionConfirmSaveLocked), mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                    TVtModalDoneProc([this, alive](bool Confirmed) {
                      if (Confirmed && !alive.expired()) SaveUnderName();
                    }));
}

void TSessionView::SessionSaveAsExecute(void* /*Sender*/) { SessionSaveAs(); }

void TSessionView::SessionSaveAs()
{
  if (!DvSessionSaveAsDialog) return;
  std::weak_ptr<bool> alive = FSessionAlive;
  DvSessionSaveAsDialog(*this, [this, alive](const std::string& LongName) {
    if (LongName.empty() || alive.expired()) return;
    Session()->Save(LongName);
    DvSetMRUSession(*Session());
  });
}

// Switches the lock of the stored entry. An unnamed, shared or default session has no entry of the
// user's own to lock, so it is sent to Save As instead. The tick is renewed by
// SessionCaptionChanged.
void TSessionView::SessionLockedExecute(void* /*Sender*/)
{
  TVtXMLElement* node = Session()->IsShared() ? nullptr : Session()->GetNode();
  if (!node || Session()->IsDefault()) {
    SessionSaveAs();
    return;
  }
  SessionManager().SetLocked(node, !SessionManager().GetLocked(node));
}

void TSessionView::SessionClearExecute(void* /*Sender*/)
{
  if (CloseQuery()) New();
}

void TSessionView::SwapExecute(void* /*Sender*/) { Session()->Swap(); }

void TSessionView::CompareParentsExecute(void* /*Sender*/)
{
  ViewParents(DirCompareSessionClass);
}

void TSessionView::MergeParentsExecute(void* /*Sender*/)
{
  ViewParents(DirMergeSessionClass);
}

void TSessionView::InsigIgnoredExecute(void* /*Sender*/)
{
  // The action already carries its new tick when this runs, so the state copies it rather than
  // switching on its own.
  if (TUiAction* action = FindAction("InsigIgnored")) Session()->State().SetInsigIgnored(action->Checked());
  Session()->ProcessChanges();
}

void TSessionView::SameModIgnoredExecute(void* /*Sender*/)
{
  if (TUiAction* action = FindAction("SameModIgnored")) Session()->State().SetSameModIgnored(action->Checked());
  Session()->ProcessChanges();
}

void TSessionView::ShowToolbarExecute(void* /*Sender*/) { ShowToolbarChanged(); }

void TSessionView::ToolbarHideClick(void* /*Sender*/)
{
  if (TUiAction* action = FindAction("ShowToolbar")) action->SetChecked(false);
  ShowToolbarChanged();
}

// Applies and stores the choice at once instead of waiting for PropsChangedEx, and so clears the
// flag it set at the start. Without an action the toolbar counts as shown.
void TSessionView::ShowToolbarChanged()
{
  SessionNeeds.Include(needViewToolbar);
  TUiAction* action = FindAction("ShowToolbar");
  const bool show = !action || action->Checked();
  if (TSessionViewState* state = GetViewState()) {
    state->SetShowToolbar(show);
    state->Save();
  }
  if (Toolbar) Toolbar->SetWantVisible(show);
  SessionNeeds.Exclude(needViewToolbar);
}

void TSessionView::ToolbarShowCaptionsClick(void* /*Sender*/)
{
  TDvPrefs& prefs = GetDvPrefs();
  prefs.SetBools(TDvPrefs::ipToolbarShowCaptions, !prefs.Bools(TDvPrefs::ipToolbarShowCaptions));
  prefs.Save();
}

void TSessionView::CommandManagerClick(void* /*Sender*/) { DvShowCommandOptions(ViewCommandsClass()); }

void TSessionView::ToolbarListClick(void* /*Sender*/)
{
  // The items added on the last opening carry group 1 and are removed before new ones are made;
  // others in the menu stay. Counting down keeps the remaining indexes valid while items are
  // deleted.
  for (int i = ToolbarPopup->Items()->Count() - 1; i >= 0; --i) {
    TMenuItem* item = ToolbarPopup->Items()->Items(i);
    if (item->GroupIndex() == 1) delete item;
  }
  auto add = [this](const std::string& Caption, const std::string& Hint, bool Radio, bool Checked,
                    TNotifyEvent OnClick) {
    auto* item = new TMenuItem(ToolbarPopup);
    item->SetCaption(Caption);
    item->SetHint(Hint);
    item->SetGroupIndex(1);
    item->SetRadioItem(Radio);
    item->SetChecked(Checked);
    item->OnClick = OnClick;
    ToolbarPopup->Items()->Add(item);
  };
  // The two radio items show one setting from both sides, so exactly one of them is ticked.
  const bool captions = GetDvPrefs().Bools(TDvPrefs::ipToolbarShowCaptions);
  const TNotifyEvent click = VtMethod<&TSessionView::ToolbarShowCaptionsClick>(this);
  add("Icons and Text", "Shows larger toolbar with text labels.", true, captions, click);
  add("Icons Only", "Shows smaller toolbar without text labels.", true, !captions, click);
  add("-", {}, false, false, {});
  add("Toolbar Options...", "Customizes toolbars, shortcuts and menus.", false, false,
      VtMethod<&TSessionView::CommandManagerClick>(this));
  add("Hide Toolbar", "Hides toolbar.", false, false, VtMethod<&TSessionView::ToolbarHideClick>(this));
}

// ---------------------------------------------------------------------------
// Closing

bool TSessionView::CloseQueryEx()
{
  // While ChildFreshen waits for its jobs the view cannot go away beneath it. The request is
  // noted, the jobs are cancelled and closing is refused for now; CloseIfNeeded carries it out
  // afterwards.
  if (ChildContext) {
    CloseTabRequested = true;
    ChildContext->Cancel();
    return false;
  }
  if (!TView::CloseQueryEx()) return false;
  TSession& session = *Session();
  TFileSession* fileSession = GetFileSession();
  // Unsaved file contents are asked about before the session's settings, and cancelling there
  // stops the whole close.
  if (fileSession &&
      !TFileConfirmSaveDialog::ShowModalEx(this, *fileSession, TFileSides{fsLeft, fsRight, fsCenter, fsOutput}, false))
    return false;
  // A file view opened from a folder session does not store its settings itself but hands them
  // back to that folder session.
  if (fileSession && fileSession->Dir()) {
    if (session.Modified()) fileSession->AssignToDir();
  } else if (session.GetUnnamed() || ((session.IsShared() || session.Locked()) && session.Modified())) {
    // These sessions are not overwritten and raise no question: an unnamed one, or a changed one
    // that is shared or locked, is kept as an auto-saved session.
    SessionAutoSave();
  } else if (session.Modified()) {
    BringViewToFront();
    switch (DvMessageDlg(this, VtLoadResString(SSessionConfirmSave), mtConfirmation,
                         TMsgDlgButtons{mbYes, mbNo, mbCancel})) {
    case mrYes: SaveUnderName(); break;
    // Answering no leaves the named session as it was, yet the changes are still kept as an
    // auto-saved one. Only cancelling the question keeps the view open.
    case mrNo: SessionAutoSave(); break;
    default: return false;
    }
  }
  if (ActivateContext) {
    ActivateContext->Cancel();
    // Cancelling is just a request, so the wait is needed: jobs still running would go on using a
    // view and session that are about to be destroyed.
    ActivateContext->WaitFor();
  }
  session.CancelAndWaitFor();
  return true;
}

void TSessionView::CloseQueryAllPrep()
{
  TView::CloseQueryAllPrep();
  // When all views are closing, the window and not just this tab has to be closed once the child
  // jobs have ended.
  if (ChildContext) CloseWindowRequested = true;
}

// Carries out a close that CloseQueryEx had to put off. The window takes precedence and settles
// the tab's request too. The flags are cleared before the call, so the second round does not start
// over. True means a close was started.
bool TSessionView::CloseIfNeeded()
{
  if (CloseWindowRequested) {
    CloseWindowRequested = CloseTabRequested = false;
    CloseWindow();
    return true;
  }
  if (CloseTabRequested) {
    CloseTabRequested = false;
    CloseTab();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Activation

void TSessionView::ActivateEx()
{
  TDvView::ActivateEx();
  if (!Session()) return;
  // The groups of auto-saved sessions are named relative to today. If the date has changed since
  // the last build, "today" and "yesterday" are wrong and the list is marked stale.
  if (SessionManagerAssigned() && SessionManager().AutoSavedCapacity() > 0 &&
      DvViewToday() != SessionsComboDate)
    SessionManagerChanged(nullptr);
  if (Session()->GetNeedsDeletedReset())
    DvMessageDlgAsync(this, VtLoadResString(SWarnSessionDeleted), mtWarning, TMsgDlgButtons{mbOK},
                      TVtModalDoneProc([](bool) {}));
  // Asks whether to load the stored session again. The node is noted when the question is put, and
  // a file session must also get past the question about unsaved files before Open replaces it.
  if (Session()->GetNeedsReopenReset()) {
    TVtXMLElement* node = Session()->GetNode();
    std::weak_ptr<bool> alive = FSessionAlive;
    DvMessageDlgAsync(
        this, VtLoadResString(SConfirmSessionReopen), mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
        TVtModalDoneProc([this, alive, node](bool Confirmed) {
          if (!Confirmed || alive.expired() || !node) return;
          if (TFileSession* fileSession = GetFileSession()) {
            TFileConfirmSaveDialog::ShowModalAsyncEx(this, *fileSession,
                                                     TFileSides{fsLeft, fsRight, fsCenter, fsOutput}, false,
                                                     [this, alive, node](bool Saved) {
                                                       if (Saved && !alive.expired()) Open(node);
                                                     });
          } else {
            Open(node);
          }
        }));
  }
}

// ---------------------------------------------------------------------------
// The sessions drop-down

namespace {

// Counter is the age in days as limited by the caller: 0 is today, 1 yesterday, 2 to 6 are put
// into the text as a number, and 7 stands for all that is older.
std::string DayCaption(int Counter)
{
  switch (Counter) {
  case 0: return VtLoadResString(SSessionsToday);
  case 1: return VtLoadResString(SSessionsYesterday);
  case 7: return VtLoadResString(SSessionsOlder);
  default: return Format(VtLoadResString(SSessionsDaysAgo), {Counter});
  }
}

void SetNodeImages(TUiTreeNode* Node, int Image, int Overlay)
{
  Node->SetImageIndex(Image);
  Node->SetSelectedIndex(Image);
  Node->SetOverlayIndex(Overlay);
}

}  // namespace

// A folder's sessions of known class and its subfolders that end up with
// any, below Parent (nullptr: the top level).
void TSessionView::SessionsComboAddTree(TUiTreeNode* Parent, TVtXMLElement* Folder, bool Shared)
{
  TSessionManager& manager = SessionManager();
  TUiTreeNodes& items = SessionsCombo->Items();
  for (int i = 0; i < manager.GetChildCount(Folder); ++i) {
    TVtXMLElement* child = manager.GetChild(Folder, i);
    if (manager.GetIsFolder(child)) {
      TUiTreeNode* folder = items.AddNode(Parent, manager.GetShortNames(child), child, naAddChild);
      SetNodeImages(folder, imgSessionFolder, Shared ? 2 : -1);
      SessionsComboAddTree(folder, child, Shared);
      // The folder is added before its content is known and taken out again if the recursion has
      // put nothing into it. Nested empty folders vanish from the inside out.
      if (!folder->GetFirstChild()) folder->Delete();
      continue;
    }
    TSessionClass sessionClass = manager.GetSessionClass(child);
    if (!sessionClass) continue;
    TUiTreeNode* node = items.AddNode(Parent, manager.GetShortNames(child), child, naAddChild);
    // The overlay shows 2 for a shared session, 0 for a locked one, and none otherwise; being
    // shared hides the lock mark.
    SetNodeImages(node, sessionClass->ImageIndex(), Shared ? 2 : (manager.GetLocked(child) ? 0 : -1));
    if (child == FComboSelectNode) SessionsCombo->SetSelected(node);
  }
}

// Builds the list afresh, but only if it was marked stale. The order is new sessions by class,
// auto-saved ones by day, shared ones, then the user's own at top level. The node's Data is a
// class below the first root and a stored element elsewhere, which the two handlers below have to
// tell apart.
void TSessionView::SessionsComboDropDownInit(void* /*Sender*/)
{
  if (!SessionsComboDirty || !SessionsCombo) return;
  SessionsComboDirty = false;
  ++FSessionsComboBuilds;
  // A default session is left without a preselected entry; otherwise the node is compared with
  // each entry as it is added.
  FComboSelectNode = Session()->IsDefault() ? nullptr : Session()->GetNode();
  TUiTreeNodes& items = SessionsCombo->Items();
  items.BeginUpdate();
  try {
    items.Clear();
    TUiTreeNode* newRoot = items.AddNode(nullptr, VtLoadResString(SSessionsNew), nullptr, naAdd);
    SetNodeImages(newRoot, imgSessionDefaultFolder, -1);
    const TSessionClassList& classes = GetSessionClasses();
    for (int i = 0; i < classes.Count(); ++i) {
      TSessionClass sessionClass = classes.Items(i);
      TUiTreeNode* node =
          items.AddNode(newRoot, sessionClass->ClassTitle(), const_cast<TSessionClassRec*>(sessionClass), naAddChild);
      SetNodeImages(node, sessionClass->ImageIndex(), -1);
    }
    if (SessionManagerAssigned()) {
      TSessionManager& manager = SessionManager();
      if (manager.AutoSavedCapacity() > 0) {
        const TDateTime today = DvViewToday();
        SessionsComboDate = today;
        TUiTreeNode* autoRoot = items.AddNode(nullptr, VtLoadResString(SSessionsAutoSaved), nullptr, naAdd);
        SetNodeImages(autoRoot, imgSessionFolder, -1);
        if (TVtXMLElement* folder = manager.AutoSavedFolderNode(false)) {
          int counter = 0;
          TUiTreeNode* group = nullptr;
          for (int i = 0; i < manager.GetChildCount(folder); ++i) {
            TVtXMLElement* child = manager.GetChild(folder, i);
            TSessionClass sessionClass = manager.GetSessionClass(child);
            if (!sessionClass) continue;
            // Dates count days with the time as fraction, so floor makes all times of a day equal.
            const TDateTime day = std::floor(manager.GetLastModified(child));
            bool moved = false;
            // Moves the group on until it fits the entry's day. For today 100 and an entry of day
            // 97 the counter goes 1, 2, 3 and stops, since 97 < 97 is false, which gives the group
            // for three days ago. It stops at 7 for anything older. The counter does not go back,
            // so the entries are expected newest first.
            while (day < today - counter && counter < 7) {
              ++counter;
              moved = true;
            }
            // A group is made when its first entry turns up, so days without sessions get none.
            // The second test covers the very first entry when it is from today.
            if (moved || !group) {
              group = items.AddNode(autoRoot, DayCaption(counter), nullptr, naAddChild);
              SetNodeImages(group, imgSessionFolder, -1);
            }
            TUiTreeNode* node = items.AddNode(group, manager.GetShortNames(child), child, naAddChild);
            SetNodeImages(node, sessionClass->ImageIndex(), 1);
            if (child == FComboSelectNode) SessionsCombo->SetSelected(node);
          }
        }
        // With no usable entry the heading would stand empty, so it is removed.
        if (!autoRoot->GetFirstChild()) autoRoot->Delete();
      }
      if (TVtXMLElement* shared = manager.GetSharedRoot()) {
        TUiTreeNode* sharedRoot = items.AddNode(nullptr, VtLoadResString(SSessionsShared), shared, naAdd);
        SetNodeImages(sharedRoot, imgSessionFolder, 2);
        SessionsComboAddTree(sharedRoot, shared, true);
      }
      SessionsComboAddTree(nullptr, manager.GetRoot(), false);
    }
  } catch (...) {
    // The update has to be ended on the way out as well, or the tree would stay frozen after an
    // error.
    items.EndUpdate();
    throw;
  }
  items.EndUpdate();
}

// Headings and day groups have no Data and cannot be chosen, nor can folders. Classes below the
// first root are settled before the last line, because their Data is not a stored element and must
// not reach the cast there.
void TSessionView::SessionsComboGetCanSelect(void* /*Sender*/, TUiTreeNode* Node, bool& CanSelect)
{
  CanSelect = false;
  if (!Node || !Node->Data()) return;
  TUiTreeNode* parent = Node->GetParent();
  // The first root is known by being at top level, having no Data and bearing the caption for new
  // sessions. The day groups fail this test, as they have a parent themselves.
  if (parent && !parent->GetParent() && !parent->Data() && parent->Text() == VtLoadResString(SSessionsNew)) {
    CanSelect = true;
    return;
  }
  CanSelect = SessionManagerAssigned() && !SessionManager().GetIsFolder(static_cast<TVtXMLElement*>(Node->Data()));
}

void TSessionView::SessionsComboSelect(void* /*Sender*/)
{
  TUiTreeNode* node = SessionsCombo ? SessionsCombo->GetSelected() : nullptr;
  if (!node || !node->Data()) return;
  TUiTreeNode* parent = node->GetParent();
  // The same test as in SessionsComboGetCanSelect; it decides which type Data is cast to, so both
  // must stay alike.
  const bool isClass =
      parent && !parent->GetParent() && !parent->Data() && parent->Text() == VtLoadResString(SSessionsNew);
  if (!CloseQuery()) {
    // The user kept the current session although another entry is now selected. Marking the list
    // stale makes the next drop-down select the right one again.
    SessionsComboDirty = true;
    return;
  }
  if (isClass) SessionViewNew(static_cast<TSessionClass>(node->Data()), this, true, false);
  else SessionViewOpen(static_cast<TVtXMLElement*>(node->Data()), this, true, false);
}

// ---------------------------------------------------------------------------
// Starting sessions

void TSessionView::ApplySessionClassDefaults() { Session()->New(nullptr); }

void TSessionView::New()
{
  TView::New();
  ApplySessionClassDefaults();
  SessionChanged();
}

// Loads a stored session. If the entry lies in the auto-saved folder, the manager is told that it
// was used again and the recent list is updated; this comes before SessionChanged, which marks the
// drop-down for a rebuild.
void TSessionView::Open(TVtXMLElement* Node)
{
  TView::Open(Node);
  Session()->Open(Node);
  if (Node && SessionManagerAssigned()) {
    TSessionManager& manager = SessionManager();
    TVtXMLElement* autoSaved = manager.AutoSavedFolderNode(false);
    if (autoSaved && manager.GetFolderNode(Node) == autoSaved) {
      manager.AutoSavedMruNode(Node);
      DvSetMRUSession(*Session());
    }
  }
  SessionChanged();
}

// Starts a file comparison. The settings come first, from the folder session's child settings or
// else from the class defaults, and the files of Data are laid over them. Doing it the other way
// round would let Assign replace the paths.
void TSessionView::FileNew(const TFileSessionData& Data, TDirBaseSession* Dir)
{
  TView::FileNew(Data, Dir);
  // From here on the view is responsible for this file; the destructor disposes of it.
  TempFileName = Data.TempFileName;
  TFileSession* session = GetFileSession();
  if (!session) throw EVtException("A file comparison opens only in a file session's view");
  TFileSession* settings = Dir ? Dir->GetChildSettings(session->SessionClass(), Data.Specs) : nullptr;
  if (settings) session->Assign(*settings);
  else ApplySessionClassDefaults();
  // A file view opened from a folder view writes its log there, provided both have a log and the
  // folder session still has a view.
  if (Dir)
    if (TSessionView* dirView = SessionView(Dir))
      if (Log && dirView->Log) Log->RedirectTo(dirView->Log);
  for (int i = fsLeft; i <= fsOutput; ++i) {
    const TFileSide side = FileSideOf(i);
    if (!session->Supports(side)) continue;
    // An entry is preferred to a path where there is one. The output side is always set by path.
    if (side != fsOutput && Data.Entries[side]) session->SetEntry(side, Data.Entries[side].get());
    else session->SetSpecs(side, Data.Specs[side]);
    session->SetTitles(side, Data.Titles[side]);
    session->SetVcsSpecs(side, Data.VcsSpecs[side]);
  }
  for (const TFileSide side : {fsLeft, fsRight, fsCenter})
    if (session->SupportsEditing(side)) session->SetNoEdit(side, Data.ReadOnly[side]);
  if (session->Verb() != verbMerge) session->SetSaveTargetSpec(Data.SaveTargetSpec);
  session->DetectRightSpec = Data.DetectRightSpec;
  if (Data.MergeFavorSide != mfsNeither)
    if (auto* state = dynamic_cast<TFileSessionState*>(&session->State())) state->SetMergeFavorSide(Data.MergeFavorSide);
  session->SetDir(Dir);
  session->SetExitCodeReceiver(Data.LauncherId);
  SessionChanged();
  // Focus is moved after SessionChanged, and only if the session has that side and the view has a
  // control for it.
  if (session->Supports(Data.FocusSide))
    if (TWinControl* control = GetMainControl(Data.FocusSide)) ActivateControl(control);
}

void TSessionView::DirNew(const TDirSessionData& Data)
{
  TView::DirNew(Data);
  TDirBaseSession* session = GetDirSession();
  if (!session) throw EVtException("A folder comparison opens only in a folder session's view");
  // A base session supplies all settings first; the filters, sides and titles below then replace
  // what Data states. ViewParents uses this to carry the rules over to the parent folders.
  if (Data.BaseSession) session->Assign(*Data.BaseSession);
  else ApplySessionClassDefaults();
  if (Data.ExpandAll) session->SetExpandAllOnLoad(true);
  // Empty filters mean "not given", so those taken over above remain in force.
  if (!Data.Filters.empty()) session->SetNameFilter(Data.Filters);
  for (int i = dsLeft; i <= dsOutput; ++i) {
    const TDirSide side = DirSideOf(i);
    if (!session->Supports(side)) continue;
    if (Data.Entries[side]) session->SetEntry(side, Data.Entries[side]);
    else session->SetSpecs(side, Data.Specs[side]);
    session->SetTitles(side, Data.Titles[side]);
    session->SetVcsSpecs(side, Data.VcsSpecs[side]);
  }
  // The read-only marks are applied in compare sessions only.
  if (session->Verb() == verbCompare)
    for (int i = dsLeft; i <= dsOutput; ++i) session->SetNoEdit(DirSideOf(i), Data.ReadOnly[i]);
  session->SetExitCodeReceiver(Data.LauncherId);
  SessionChanged();
}

// Copies the settings of Source. With CopyClipboard a file session also takes over the link to its
// folder session, and with it the log.
void TSessionView::Clone(TSession* Source, bool CopyClipboard)
{
  TView::Clone(Source, CopyClipboard);
  if (Source) Session()->Assign(*Source);
  auto* source = dynamic_cast<TFileSession*>(Source);
  TFileSession* session = GetFileSession();
  if (CopyClipboard && source && session) {
    if (TDirBaseSession* dir = source->Dir()) {
      if (TSessionView* dirView = SessionView(dir))
        if (Log && dirView->Log) Log->RedirectTo(dirView->Log);
      session->SetDir(dir);
    }
    // A side that holds clipboard content has its content copied from the source, as Assign is not
    // relied on for it. Both sessions must have the side's object for that.
    for (const TFileSide side : {fsLeft, fsRight, fsCenter})
      if (session->Supports(side) && IsClipSpec(session->GetSpecs(side)) && source->GetCon(side) &&
          session->GetCon(side))
        session->GetCon(side)->AssignClip(*source->GetCon(side));
  }
  SessionChanged();
}

// ---------------------------------------------------------------------------
// Child views

bool SameEntries(IVfsEntry* EntryA, IVfsEntry* EntryB, const std::string& PathA, const std::string& PathB)
{
  // Two entries are compared as objects. As soon as one is absent the paths decide, and an empty
  // path is filled from its entry if there is one, so a side known by entry can match one known by
  // path.
  if (EntryA && EntryB) return EntryA == EntryB;
  const std::string a = PathA.empty() && EntryA ? EntryToSpec(EntryA) : PathA;
  const std::string b = PathB.empty() && EntryB ? EntryToSpec(EntryB) : PathB;
  return a == b;
}

// Looks through the tabs of the open windows for a file view of the same class, the same folder
// session and equal inputs on the sides it supports. The output side is not compared. Data is a
// copy, so what FileDataNew changes in it stays here. View is null when the result is false.
bool TSessionView::FindChildView(TFileSessionData Data, TView*& View) const
{
  View = nullptr;
  TDirBaseSession* dir = GetDirSession();
  FileDataNew(Data, dir);
  for (TViewForm* form : OpenViewForms())
    for (int t = 0; t < form->GetTabCount(); ++t) {
      TView* view = form->GetViews(t);
      TFileSession* session = view ? view->GetFileSession() : nullptr;
      if (!session || session->SessionClass() != Data.SessionClass || session->Dir() != dir) continue;
      bool same = true;
      for (const TFileSide side : {fsLeft, fsRight, fsCenter})
        if (session->Supports(side) &&
            !SameEntries(session->GetEntry(side), Data.Entries[side].get(), session->GetSpecs(side), Data.Specs[side]))
          same = false;
      if (same) {
        View = view;
        return true;
      }
    }
  return false;
}

// Opening the same pair twice brings the existing view to the front. For a new one the entries are
// brought up to date first, so that the view starts from their present state.
void TSessionView::ChildView(const TFileSessionData& Data)
{
  TView::ChildView(Data);
  TView* view = nullptr;
  if (FindChildView(Data, view)) {
    view->BringViewToFront();
    return;
  }
  ChildFreshen(nullptr, {Data.Entries[0].get(), Data.Entries[1].get(), Data.Entries[2].get()});
  FileViewNew(Data, this, GetDirSession(), false);
}

// Runs refresh jobs for the entries and waits. Both views are disabled meanwhile, since the wait
// can let the user act on them, and are enabled again on each way out. Does nothing without a
// folder session.
void TSessionView::ChildFreshen(TView* Child, const std::array<IVfsEntry*, 3>& Entries)
{
  TDirBaseSession* dir = GetDirSession();
  if (!dir) return;
  if (Child) Child->SetEnabled(false);
  Disable();
  try {
    std::unique_ptr<TJobContext> context = dir->CreateOpContext(this);
    if (context) {
      ChildContext = context.get();
      // Declared after context, so it runs before context is destroyed and ChildContext never
      // points at a dead object. A set ChildContext is what tells CloseQueryEx to put off closing.
      const auto clearChildContext = VtOnScopeExit([this] { ChildContext = nullptr; });
      for (IVfsEntry* entry : Entries)
        if (entry) context->MakeJob<TVfsFreshenJob>(entry)->Run();
      context->WaitFor();
    }
  } catch (...) {
    Enable();
    if (Child) Child->SetEnabled(true);
    throw;
  }
  Enable();
  if (Child) Child->SetEnabled(true);
  // A close asked for during the wait is carried out only now, with the jobs ended and the views
  // enabled.
  CloseIfNeeded();
}

// ---------------------------------------------------------------------------
// Parent folders and other views

void TSessionView::ViewParents(TDirBaseSessionClass DirClass)
{
  // Collects the parent folder of each side and opens them as a folder session. A folder view
  // passes its own session along as the base for settings; a file view has none to pass. With
  // neither kind of session the data holds just the class.
  TDirSessionData data;
  data.SessionClass = DirClass;
  if (TDirBaseSession* dir = GetDirSession()) {
    data.BaseSession = dir;
    for (int i = dsLeft; i <= dsOutput; ++i) {
      const TDirSide side = DirSideOf(i);
      if (!dir->Supports(side)) continue;
      if (TDvEntryRef entry = dir->GetEntry(side)) {
        // The present entry goes along beside its parent, so the new view can tell which item it
        // came from. A side known only by path gets the path's folder and no such entry.
        data.SelectEntries[i] = entry;
        data.Entries[i] = ParentOf(entry.get());
      } else {
        data.Specs[i] = DvExtractFileDir(dir->GetSpecs(side));
      }
    }
  } else if (TFileSession* session = GetFileSession()) {
    for (int i = fsLeft; i <= fsOutput; ++i) {
      const TFileSide side = FileSideOf(i);
      if (!session->Supports(side)) continue;
      IVfsEntry* entry = side != fsOutput ? session->GetEntry(side) : nullptr;
      if (entry) {
        data.SelectEntries[i] = TDvEntryRef(entry);
        data.Entries[i] = ParentOf(entry);
      } else {
        data.Specs[i] = DvExtractFileDir(session->GetSpecs(side));
      }
    }
  }
  DvSessionDirViewNew(data, this);
}

// The preference decides between a tab at the end of the present window and a new window. A view
// without a window gets a new one in either case.
TView* TSessionView::AddTab(TViewClass AViewClass)
{
  if (GetDvPrefs().Bools(TDvPrefs::ipViewNewTab))
    if (TViewForm* form = GetForm()) return form->AddTab(AViewClass, form->GetTabCount(), false);
  auto* form = new TViewForm(AViewClass, false, 0);
  form->Show();
  return form->ActiveView;
}

// ---------------------------------------------------------------------------
// Toolbar parts

TUiToolbar* TSessionView::AddToolbar(TWinControl* Parent, const TNotifyEvent& OnResize)
{
  auto* bar = new TUiToolbar(this);
  bar->SetParent(Parent);
  bar->SetAlign(alTop);
  if (ImageManager) bar->SetImages(ImageManager->MainImages);
  bar->OnResize = OnResize;
  return bar;
}

TUiSpecComboBox* TSessionView::AddSpecEdit(TUiToolbar* Bar, bool IsDir, std::intptr_t Tag)
{
  auto* combo = new TUiSpecComboBox(this);
  combo->SetParent(Bar);
  combo->SetAllowDropFiles(false);
  if (IsDir) combo->SetAutoCompleteEx(acDirs);
  combo->SetEllipsisPosition(epPathEllipsis);
  combo->SetEmptyText(VtLoadResString(IsDir ? SDirEmptyText : SFileEmptyText));
  if (ImageManager) combo->SetImages(ImageManager->MainImages);
  combo->SetShowHint(true);
  // The tag is kept in a list beside the control; SpecEditTag looks it up when an event names just
  // the sender.
  FSpecEditTags.emplace_back(combo, Tag);
  combo->OnAccept = VtMethod<&TSessionView::AcceptClick>(this);
  combo->OnBrowse = VtMethod<&TSessionView::SpecEditBrowse>(this);
  combo->OnChange = VtMethod<&TSessionView::SpecEditChange>(this);
  combo->OnDropDown = VtMethod<&TSessionView::SpecEditDropDown>(this);
  return combo;
}

// Sets what the field shows when it is not being edited. A given title wins, then the path, then
// the text of the entry. Colour, image and leading title are reset first so that nothing remains
// from an earlier call.
void TSessionView::SpecUpdateTitles(TUiSpecComboBox& Combo, const std::string& Title, const std::string& Path,
                                    const std::string& Suffix, IVfsEntry* Entry)
{
  Combo.SetEllipsisPosition(Title.empty() ? epPathEllipsis : epEndEllipsis);
  Combo.SetPreColor(clDefault);
  Combo.SetPreImageIndex(-1);
  Combo.SetPreTitle({});
  std::string title = Title;
  if (title.empty()) title = Path;
  if (title.empty() && Entry) {
    std::string path;
    // If the text names a profile, only the path part is shown; otherwise the whole text is.
    title = DvParseProfileSpec(EntryToSpec(Entry), nullptr, &path) ? path : EntryToSpec(Entry);
  }
  Combo.SetTitle(title + Suffix);
}

void TSessionView::MergeSideInit(TUiToolbar* Bar)
{
  MergeSideControls = std::make_unique<TMergeSideControls>();
  TMergeSideControls& controls = *MergeSideControls;
  // One spacer stands before the label, one after it and one after each of the three buttons,
  // which makes five. This array must have a width for every addSpacer call.
  static constexpr int SpacerWidths[] = {8, 6, 8, 8, 0};
  int spacer = 0;
  auto addSpacer = [&] {
    auto* bevel = new TBevel(this);
    bevel->SetParent(Bar);
    bevel->SetShape(bsSpacer);
    bevel->SetHeight(1);
    bevel->SetWidth(SpacerWidths[spacer]);
    controls.Spacers[static_cast<std::size_t>(spacer++)] = bevel;
  };
  addSpacer();
  controls.Label = new TUiLabel(this);
  controls.Label->SetParent(Bar);
  controls.Label->SetCaption(VtLoadResString(SMergeTo));
  addSpacer();
  // Indexed by TMergeSide, so the order has to follow msLeft, msRight, msOutput.
  const TVtResourceString* captions[] = {&SMergeLeft, &SMergeRight, &SMergeOutput};
  for (const TMergeSide side : {msLeft, msRight, msOutput}) {
    auto* button = new TUiRadioButton(this);
    button->SetParent(Bar);
    button->SetCaption(VtLoadResString(*captions[side]));
    button->SetChecked(side == msOutput);
    button->OnClick = VtMethod<&TSessionView::MergeSideClick>(this);
    controls.Buttons[side] = button;
    addSpacer();
  }
}

// Adds up label, spacers and buttons. The spacers alone make 8 + 6 + 8 + 8 + 0 = 30. Without the
// controls the width is 0, so callers need no test.
int TSessionView::MergeSideGetWidth() const
{
  if (!MergeSideControls) return 0;
  int width = MergeSideControls->Label->Width();
  for (TBevel* bevel : MergeSideControls->Spacers) width += bevel->Width();
  for (TUiRadioButton* button : MergeSideControls->Buttons) width += button->Width();
  return width;
}

void TSessionView::MergeSideClick(void* Sender)
{
  if (!MergeSideControls) return;
  for (const TMergeSide side : {msLeft, msRight, msOutput})
    if (MergeSideControls->Buttons[side] == Sender) {
      Session()->SetMergeSide(side);
      // Lets the session pass on the change; SessionPropChanged then ticks the matching button.
      Session()->ProcessChanges();
    }
}

std::intptr_t TSessionView::SpecEditTag(const void* Combo) const
{
  for (const auto& [combo, tag] : FSpecEditTags)
    if (combo == Combo) return tag;
  // Tells that the control was not made by AddSpecEdit, as long as no field is given -1 as its own
  // tag.
  return -1;
}

// ---------------------------------------------------------------------------
// Messages

void TSessionView::ShowNoneMessage(const std::string& Msg, bool CheckComplete, bool Wrapped,
                                   const std::string& LinkCaption, TNotifyEvent OnLinkClick)
{
  std::string text = Msg;
  // When the search has wrapped round, Msg is replaced by a text of its own for files or folders.
  if (Wrapped) text = VtLoadResString(GetFileSession() ? SInfoFileWrapped : SInfoDirWrapped);
  if (CheckComplete)
    if (TFileSession* session = GetFileSession()) {
      // The note is added if any job of the session has not succeeded, whether it failed or is
      // still to run, because the differences found so far may not be all.
      bool complete = true;
      for (int i = 0; i < session->GetJobContextCount(); ++i)
        if (TJobContext* context = session->GetJobContexts(i))
          if (context->SucceededCount() != context->JobCount()) complete = false;
      if (!complete) text += "  (" + VtLoadResString(SCompareNotDone) + ")";
    }
  ShowMessage(text, mtInformation, LinkCaption, OnLinkClick);
}

void TSessionView::ShowOtherNoneMessage(const std::string& Msg, bool CheckComplete, bool Wrapped,
                                        const std::string& LinkCaption, TNotifyEvent OnLinkClick)
{
  const TDvPrefs& prefs = GetDvPrefs();
  if (!prefs.Bools(TDvPrefs::ipNextDiffShowMsg)) return;
  // Wrapping counts only if the preference allows it; otherwise the caller's own message is kept.
  ShowNoneMessage(Msg, CheckComplete, Wrapped && prefs.Bools(TDvPrefs::ipNextDiffWrap), LinkCaption, OnLinkClick);
}

// Sets up a "next" or "previous" button. It stays enabled while there is more to find or the
// search may wrap. If there is not, the message preference decides: with it the button stays
// usable under the "none" image, so that a click can show the message; without it the button is
// disabled.
void TSessionView::DiffEnable(TUiAction& Action, bool Next, bool HasMore, bool Conflict)
{
  const TDvPrefs& prefs = GetDvPrefs();
  int image = Conflict ? (Next ? imgConflictSectionNext : imgConflictSectionPrev) : (Next ? imgDown : imgUp);
  bool enabled = true;
  if (!prefs.Bools(TDvPrefs::ipNextDiffWrap) && !HasMore) {
    if (prefs.Bools(TDvPrefs::ipNextDiffShowMsg))
      image = Conflict ? (Next ? imgConflictSectionNextNone : imgConflictSectionPrevNone)
                       : (Next ? imgDiffSectionNextNone : imgDiffSectionPrevNone);
    else enabled = false;
  }
  Action.SetImageIndex(image);
  Action.SetEnabled(enabled);
  Action.SetVisible(true);
}

// ---------------------------------------------------------------------------
// Unit routines

TSessionView* SessionView(const TSession* Session)
{
  // Finds the view by going through all tabs of all windows and comparing session pointers. Null
  // comes back for a null session or one that no view shows, such as a folder session whose tab
  // has been closed.
  if (!Session) return nullptr;
  for (TViewForm* form : ViewForms())
    for (int t = 0; t < form->GetTabCount(); ++t)
      if (auto* view = dynamic_cast<TSessionView*>(form->GetViews(t)))
        if (view->Session() == Session) return view;
  return nullptr;
}
