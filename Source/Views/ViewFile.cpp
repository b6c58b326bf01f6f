/*
 * Ties a file session to its window: session events drive the status bar, the progress and error
 * panels and the path bars, and user commands go back to the session or to TFileViewSpecs. Many
 * changes are not acted on at once. Handlers put flags into FileNeeds or SessionNeeds, and
 * PropsChangedEx later does the work flagged in FileNeeds and takes the flags out. Parented binds
 * the events and registers the formats once a session exists, and the destructor undoes both. The
 * side a command acts on comes from its sender or, failing that, from CurSide.
 */
#include "ViewFile.h"

#include "ActnFile.h"
#include "DlgFileCodePageError.h"
#include "DlgFileConfirmSave.h"
#include "DvColors.h"
#include "DvFileContent.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvSpecDlgs.h"
#include "DvThemes.h"
#include "DvDirSession.h"
#include "FrameFileSession.h"
#include "LclApplication.h"
#include "LclShims.h"
#include "LclThemes.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiDropCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VfsMain.h"
#include "VtCodePage.h"
#include "VtGraphics.h"
#include "VtLineList.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStringLists.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

// The default gives an empty list when no Qt application object exists. SessionJobStatusChanged
// looks at the last entry to decide whether the window closes by itself.
std::function<std::vector<std::string>()> DvFileViewArguments = [] {
  std::vector<std::string> args;
  if (QCoreApplication::instance())
    for (const QString& arg : QCoreApplication::arguments()) args.push_back(arg.toStdString());
  return args;
};

namespace {

// Images of the main list.
inline constexpr TImageIndex ImgStop = 44;
inline constexpr TImageIndex ImgError = 3;
// Status panel 0's images (content list) by comparison result.
inline constexpr TImageIndex CompareStatusImages[] = {-1, 1, 5, 2, 3, 4};
// This indexes the content images used by status panel 0, whereas ImgError above indexes the main
// images.
inline constexpr TImageIndex ImgStatusError = 7;

// The order matters to DropFiles, which hands out several dropped paths in this sequence: left,
// right, center, output.
constexpr TFileSide AllSides[] = {fsLeft, fsRight, fsCenter, fsOutput};

std::string CompareStatusText(TFileCompareStatus Status)
{
  switch (Status) {
  case fcsUnknownMod: return {};
  case fcsBinaryNoMod: return VtLoadResString(SFileBinarySame);
  case fcsBinaryMod: return VtLoadResString(SFileBinaryDiffs);
  case fcsNoMod: return VtLoadResString(SFileSame);
  case fcsInsigMod: return VtLoadResString(SFileInsigDiffs);
  case fcsSigMod: return VtLoadResString(SFileSigDiffs);
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Handlers

const TDvViewHandler FileViewHandlerItems[] = {
    DvHandler<&TFileView::OpenExecute>("Open"),
    DvHandler<&TFileView::OpenLocalExecute>("OpenLocal"),
    DvHandler<&TFileView::OpenProfileExecute>("OpenProfile"),
    DvHandler<&TFileView::OpenClipboardExecute>("OpenClipboard"),
    DvHandler<&TFileView::SwapExecute>("Swap"),
    DvHandler<&TFileView::DiffFileNextExecute>("DiffFileNext"),
    DvHandler<&TFileView::DiffFilePrevExecute>("DiffFilePrev"),
    DvHandler<&TFileView::CopyFileRightExecute>("CopyFileRight"),
    DvHandler<&TFileView::CopyFileLeftExecute>("CopyFileLeft"),
    DvHandler<&TFileView::TakeFileLeftExecute>("TakeFileLeft"),
    DvHandler<&TFileView::TakeFileRightExecute>("TakeFileRight"),
    DvHandler<&TFileView::DisplayFontIncreaseExecute>("DisplayFontIncrease"),
    DvHandler<&TFileView::DisplayFontDecreaseExecute>("DisplayFontDecrease"),
    // Reload, recompare and save.
    DvHandler<&TFileView::ReloadExecute>("Reload"),
    DvHandler<&TFileView::RecompareExecute>("Recompare"),
    DvHandler<&TFileView::SaveExecute>("Save"),
    DvHandler<&TFileView::SaveAsExecute>("SaveAs"),
    DvHandler<&TFileView::SaveAsLocalExecute>("SaveAsLocal"),
    DvHandler<&TFileView::SaveAsProfileExecute>("SaveAsProfile"),
    // Formats, Open With and other views.
    DvHandler<&TFileView::FileFormatExecute>("FileFormat"),
    DvHandler<&TFileView::OpenWithListExecute>("OpenWithList"),
    DvHandler<&TFileView::AssocAppExecute>("AssocApp"),
    DvHandler<&TFileView::RevealInFinderExecute>("RevealInFinder"),
    DvHandler<&TFileView::OpenTextEditExecute>("OpenTextEdit"),
    DvHandler<&TFileView::OpenTextPatchExecute>("OpenTextPatch"),
    DvHandler<&TFileView::CompareUsingTextCompareExecute>("CompareUsingTextCompare"),
    DvHandler<&TFileView::CompareUsingHexCompareExecute>("CompareUsingHexCompare"),
    DvHandler<&TFileView::CompareUsingMediaCompareExecute>("CompareUsingMediaCompare"),
    DvHandler<&TFileView::CompareUsingPixCompareExecute>("CompareUsingPixCompare"),
    DvHandler<&TFileView::CompareUsingRegCompareExecute>("CompareUsingRegCompare"),
    DvHandler<&TFileView::CompareUsingTableCompareExecute>("CompareUsingTableCompare"),
    DvHandler<&TFileView::CompareUsingVerCompareExecute>("CompareUsingVerCompare"),
    DvHandler<&TFileView::CompareUsingXMLCompareExecute>("CompareUsingXMLCompare"),
    DvHandler<&TFileView::MergeViewExecute>("MergeView"),
    DvHandler<&TFileView::CompareLeftToOutputExecute>("CompareLeftToOutput"),
    DvHandler<&TFileView::CompareCenterToOutputExecute>("CompareCenterToOutput"),
    DvHandler<&TFileView::CompareRightToOutputExecute>("CompareRightToOutput"),
    // Undo and redo.
    DvHandler<&TFileView::UndoExecute>("Undo"),
    DvHandler<&TFileView::RedoExecute>("Redo"),
};
const TDvViewHandlers TFileView::Handlers{&TFileView::DisplayHandlers, FileViewHandlerItems};

// ---------------------------------------------------------------------------
// TFileView

TFileView::TFileView(TComponent* AOwner) : TSessionView(AOwner)
{
  // Both bottom panels start hidden. A progress event shows this one and the end of the run hides
  // it; the error panel appears when a run ends with a ChangesMessage and goes when the next run
  // starts.
  JobProgressPanel = new TUiPanel(this);
  JobProgressPanel->SetName("JobProgressPanel");
  JobProgressPanel->SetAlign(alBottom);
  JobProgressPanel->SetHeight(21);
  JobProgressPanel->SetBevelOuter(bvNone);
  JobProgressPanel->SetVisible(false);
  JobProgressPanel->SetParent(this);
  JobCancelBtn = new TUiSpeedButton(this);
  JobCancelBtn->SetName("JobCancelBtn");
  JobCancelBtn->SetAlign(alLeft);
  JobCancelBtn->SetWidth(23);
  // Without an image manager the controls still get their image index, just no image list to take
  // it from.
  if (ImageManager) JobCancelBtn->SetImages(ImageManager->MainImages);
  JobCancelBtn->SetImageIndex(ImgStop);
  JobCancelBtn->SetHint(VtLoadResString(SFileStopLoadingHint));
  JobCancelBtn->SetShowHint(true);
  JobCancelBtn->OnClick = VtMethod<&TFileView::JobCancelClick>(this);
  JobCancelBtn->SetParent(JobProgressPanel);
  JobProgressBar = new TUiProgressBar(this);
  JobProgressBar->SetName("JobProgressBar");
  JobProgressBar->SetAlign(alClient);
  JobProgressBar->SetStyle(pbstMarquee);
  JobProgressBar->SetParent(JobProgressPanel);

  JobErrorPanel = new TUiPanel(this);
  JobErrorPanel->SetName("JobErrorPanel");
  JobErrorPanel->SetAlign(alBottom);
  JobErrorPanel->SetHeight(21);
  JobErrorPanel->SetBevelOuter(bvNone);
  JobErrorPanel->SetVisible(false);
  JobErrorPanel->SetParent(this);
  JobErrorImage = new TUiImage(this);
  JobErrorImage->SetName("JobErrorImage");
  JobErrorImage->SetAlign(alLeft);
  JobErrorImage->SetWidth(21);
  if (ImageManager) JobErrorImage->SetImages(ImageManager->MainImages);
  JobErrorImage->SetImageIndex(ImgError);
  JobErrorImage->SetParent(JobErrorPanel);
  JobErrorLbl = new TUiLabel(this);
  JobErrorLbl->SetName("JobErrorLbl");
  JobErrorLbl->SetAlign(alClient);
  // Messages may hold file names, so an ampersand has to show as a character: "R&D.txt" would
  // otherwise lose it and underline the D.
  JobErrorLbl->SetShowAccelChar(false);
  JobErrorLbl->SetParent(JobErrorPanel);

  // The first panel shows the comparison result with its image. The load time goes to whichever
  // panel is last, so panels added after these two would move it along.
  for (int i = 0; i < 2; ++i) {
    TUiStatusPanel* panel = StatusBar->Panels().Add();
    panel->SetWidth(225);
    if (i == 0) {
      if (ImageManager) panel->SetImages(ImageManager->ContentImages);
      panel->SetImageIndex(-1);
    }
  }
  FSpecs = std::make_unique<TFileViewSpecs>(*this);
}

TFileView::~TFileView()
{
  *FAlive = false;
  ChangeWatchClear();
  FSpecs->Clear();
  UnRegisterPrefs(&GetFileColors());
  // Without a session nothing was bound or registered. With one, the events must be emptied here,
  // or a session that lives longer would call into a destroyed view.
  if (Session()) {
    BindSessionEvents(false);
    RegisterFormats(false);
  }
}

// The unchecked cast relies on this view's session being a TFileSession; a null session stays
// null.
TFileSession* TFileView::GetSession() const { return static_cast<TFileSession*>(Session()); }

TFileViewState* TFileView::GetFileViewState() const { return dynamic_cast<TFileViewState*>(ViewState()); }

int TFileView::DisplayFontProp() const
{
  // Callers take -1 as having no font property, which is also the answer when the actions are of
  // another class.
  auto* actions = dynamic_cast<TDvActions*>(Actions());
  return actions ? actions->DisplayFontProp() : -1;
}

bool TFileView::IsMerge() const { return Session() && Session()->Verb() == verbMerge; }
bool TFileView::IsCompare() const { return Session() && Session()->Verb() == verbCompare; }

void TFileView::BindSessionEvents(bool Bind)
{
  TFileSession* session = GetSession();
  if (!session) return;
  // This half empties the same events the other half sets. An event added below needs its line
  // here too, or it would keep pointing at the view after unbinding.
  if (!Bind) {
    session->OnCodePageError = {};
    session->OnCompareInfoChanged = {};
    session->OnConCleared = {};
    session->OnConLoaded = {};
    session->OnConNeedsSaveChanged = {};
    session->OnConSaving = {};
    session->OnEditCompleted = {};
    session->OnFormatsUpdated = {};
    session->OnJobProgressChanged = {};
    session->OnJobStatusChanged = {};
    session->OnRestoreEditPos = {};
    session->OnRestorePos = {};
    session->OnSpecChecked = {};
    session->OnStorePos = {};
    return;
  }
  // The virtual handlers go through the view's own class, so overrides run.
  session->OnCodePageError = VtMethod<&TFileView::SessionCodePageError>(this);
  session->OnCompareInfoChanged = VtMethod<&TFileView::SessionCompareInfoChanged>(this);
  session->OnConCleared = VtMethod<&TFileView::SessionConCleared>(this);
  session->OnConLoaded = VtMethod<&TFileView::SessionConLoaded>(this);
  session->OnConNeedsSaveChanged = VtMethod<&TFileView::SessionConNeedsSaveChanged>(this);
  session->OnConSaving = VtMethod<&TFileView::SessionConSaving>(this);
  session->OnEditCompleted = VtMethod<&TFileView::SessionEditCompleted>(this);
  session->OnFormatsUpdated = VtMethod<&TFileView::SessionFormatsUpdated>(this);
  session->OnJobProgressChanged = VtMethod<&TFileView::SessionJobProgressChanged>(this);
  session->OnJobStatusChanged = VtMethod<&TFileView::SessionJobStatusChanged>(this);
  session->OnRestoreEditPos = VtMethod<&TFileView::SessionRestoreEditPos>(this);
  session->OnRestorePos = VtMethod<&TFileView::SessionRestorePos>(this);
  session->OnSpecChecked = VtMethod<&TFileView::SessionSpecChecked>(this);
  session->OnStorePos = VtMethod<&TFileView::SessionStorePos>(this);
}

void TFileView::RegisterFormats(bool Add)
{
  TFileSession* session = GetSession();
  // The flag makes the calls pair up: a second add, or a removal without an add before it, returns
  // without touching the format manager.
  if (!session || Add == FFormatsRegistered) return;
  FFormatsRegistered = Add;
  for (const TFileSide side : AllSides)
    if (session->Supports(side))
      if (TFileFormat* format = session->GetFormats(side)) {
        if (Add) FileFormatManager().InstanceAdd(format);
        else FileFormatManager().InstanceRemove(format);
      }
}

void TFileView::Parented()
{
  // Read before the base call, after which the session is expected to exist. When the view is
  // parented again the session is already there, so events, formats and display are not set up
  // twice.
  const bool first = !Session();
  TSessionView::Parented();
  if (!first) return;
  FileFormatDropDownBtn = FindComponent("FileFormatDropDownBtn");
  DisplayFontDropDownBtn = FindComponent("DisplayFontDropDownBtn");
  BindSessionEvents(true);
  RegisterFormats(true);
  TFileViewState* state = GetFileViewState();
  // Without a file view state the panes stand side by side, while the info bars count as shown.
  const bool overUnder = state && state->OverUnder();
  if (TUiAction* action = FindAction(overUnder ? "OverUnder" : "SideBySide")) action->SetChecked(true);
  if (TUiAction* action = FindAction("ShowSpecInfo")) action->SetChecked(!state || state->ShowSpecInfo());
  DisplayInit();
  if (auto* button = dynamic_cast<TUiSubmenuButton*>(FileFormatDropDownBtn))
    button->Menu()->OnPopup = VtMethod<&TFileView::FileFormatListClick>(this);
}

void TFileView::RegisterEx()
{
  TSessionView::RegisterEx();
  // From here on changes of the file colors can reach PropChanged; the destructor takes the
  // registration back.
  RegisterPrefs(&GetFileColors());
}

void TFileView::SessionChanged()
{
  // Flagged before the base call, so that an update pass run inside it already chooses the control
  // to focus.
  FileNeeds.Include(needViewActivate);
  TSessionView::SessionChanged();
}

void TFileView::Activate()
{
  if (ActivateContext) return;
  TSessionView::Activate();
}

void TFileView::Disable()
{
  BeforeSessionDisable();
  if (GetSession()) GetSession()->SetDisabled(true);
  TSessionView::Disable();
}

void TFileView::Enable()
{
  // This undoes Disable in reverse order: the view comes back first, then the session.
  TSessionView::Enable();
  if (GetSession()) GetSession()->SetDisabled(false);
}

bool TFileView::NeedsSave()
{
  TFileSession* session = GetSession();
  // Sides the session does not support and sides without content are passed over; one changed side
  // is enough for true.
  if (!session) return false;
  for (const TFileSide side : AllSides)
    if (session->Supports(side))
      if (TFileContent* con = session->GetCon(side); con && con->GetNeedsSave()) return true;
  return false;
}

void TFileView::SessionEditCompleted(void* /*Sender*/) { EnableControls(); }

void TFileView::SessionConSaving(void* /*Sender*/, TFileSide /*Side*/, bool /*IsTemp*/, bool Before)
{
  // Each call with Before set must be followed by one without it, or the view stays disabled after
  // the save.
  if (Before) Disable();
  else Enable();
}

void TFileView::SessionCodePageError(void* /*Sender*/, TFileSide Side, std::uint32_t CodePage,
                                     const TFileCodePageDoneProc& Done)
{
  // The answer travels through Done, which the dialog gets along with the side and the code page;
  // this handler returns nothing itself.
  TFileCodePageErrorDialog::ShowModalAsyncEx(this, *GetSession(), Side, CodePage, Done);
}

bool TFileView::IsActiveAncestor(TControl* Control) const
{
  if (!Control || !Control->Visible()) return false;
  TWinControl* active = GetActiveControl();
  if (!active) return false;
  // The walk begins at the parent of the active control, so a Control that has the focus itself is
  // not counted as an ancestor.
  for (TWinControl* parent = active->Parent(); parent; parent = parent->Parent())
    if (parent == Control) return true;
  return false;
}

// --- Settings changes

void TFileView::PropChanged(void* Sender, std::int32_t Index)
{
  // Only flags are set from here on; the work waits for PropsChangedEx.
  TSessionView::PropChanged(Sender, Index);
  if (PrefsManager && Sender == &GetDvPrefs()) {
    if (Index == TDvPrefs::ipFileVertScrollBarSingle) FileNeeds.Include(needViewLayout);
    else if (Index == TDvPrefs::ipOpenWiths) SessionNeeds.Include(needViewEnableControls);
  } else if (Sender == &GetFileColors()) {
    // DisplayFontProp may be -1, so the first test keeps a negative Index from matching it.
    if (Index >= 0 && Index == DisplayFontProp()) FileNeeds.Include(needViewMRUFonts);
    TFileColorIndex slot{};
    if (TFileColors::GetViewColorIndex(Index, slot) && slot == fiDiffUnderline && IsCompare())
      FileNeeds.Include(needViewSpecInfoUnderline);
  }
}

void TFileView::PropsChangedEx(void* Sender)
{
  // A null sender stands for a full refresh and raises all these needs at once. A theme change
  // touches only the underline colors.
  if (!Sender) FileNeeds = TFileViewNeeds{needViewActivate, needViewLayout, needViewMRUFonts, needViewSpecInfo,
                                          needViewSpecInfoUnderline};
  else if (Sender == &ThemeServices()) FileNeeds.Include(needViewSpecInfoUnderline);
  TFileSession* session = GetSession();
  // Without a session the activation flag stays set, so a later pass with a session still moves
  // the focus.
  if (session && FileNeeds.Contains(needViewActivate)) {
    FileNeeds.Exclude(needViewActivate);
    TWinControl* target = nullptr;
    auto edit = [this](TFileSide Side) -> TWinControl* { return FSpecs->Edits[Side]; };
    // A merge starts in the left path edit while its three inputs are empty, otherwise in the
    // output pane.
    if (IsMerge()) {
      const bool empty = session->GetSpecs(fsLeft).empty() && session->GetSpecs(fsCenter).empty() &&
                         session->GetSpecs(fsRight).empty();
      target = empty ? edit(fsLeft) : GetMainControl(fsOutput);
    } else if (!session->GetSpecs(fsLeft).empty() || session->Verb() == verbEdit || session->Verb() == verbPatch) {
      // For a comparison with only a right path the focus goes to the right pane, and with no path
      // at all to the left path edit. Edit and patch sessions take the left pane even without a
      // path.
      target = GetMainControl(fsLeft);
    } else if (session->GetSpecs(fsRight).empty()) {
      target = edit(fsLeft);
    } else {
      target = GetMainControl(fsRight);
    }
    if (target) ActivateControl(target);
  }
  if (FileNeeds.Contains(needViewLayout)) UpdateLayout();
  if (FileNeeds.Contains(needViewMRUFonts)) {
    // Taken out before the work, so the same need raised while the state is saved survives for the
    // next pass.
    FileNeeds.Exclude(needViewMRUFonts);
    const int prop = DisplayFontProp();
    // The font in use joins the recent fonts and the state is saved at once; without a state or a
    // font property the need simply lapses.
    if (TFileViewState* state = GetFileViewState(); state && prop >= 0) {
      state->MRUFonts().Add(VtFontDefToStr(GetFileColors().GetFontDefs(prop), false));
      state->Save();
    }
  }
  if (FileNeeds.Contains(needViewSpecInfo)) UpdateSpecInfo();
  if (FileNeeds.Contains(needViewSpecInfoUnderline)) {
    FileNeeds.Exclude(needViewSpecInfoUnderline);
    FSpecs->RecolorUnderlines();
  }
  TSessionView::PropsChangedEx(Sender);
}

// There is no layout to do at this level. Taking the flag out keeps PropsChangedEx from asking for
// the layout again on every pass.
void TFileView::UpdateLayout() { FileNeeds.Exclude(needViewLayout); }

// --- Jobs and status

void TFileView::SessionJobProgressChanged(void* /*Sender*/)
{
  // Progress, not the start of a job, shows the panel, so a job that ends without reporting any
  // never brings it up.
  JobProgressPanel->SetVisible(true);
  JobProgressBar->SetPosition(GetSession()->GetJobProgress());
}

void TFileView::SessionJobStatusChanged(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  TUiStatusPanel* panel0 = StatusBar->Panels().Items(0);
  TUiStatusPanel* last = StatusBar->Panels().Items(StatusBar->Panels().Count() - 1);
  if (session->JobStatus() == jcsRunning) {
    // A new run wipes the error, image, result and time of the run before it, so nothing old shows
    // while it works.
    JobErrorPanel->SetVisible(false);
    panel0->SetImageIndex(-1);
    panel0->SetText({});
    last->SetText({});
    if (IsCompare()) FSpecs->SetUnderlines(true);
  } else {
    // This branch takes every status other than running, so cancelled and failed runs also pass
    // through the steps below.
    JobProgressPanel->SetVisible(false);
    if (!session->ChangesMessage().empty()) {
      JobErrorLbl->SetCaption(session->ChangesMessage());
      JobErrorPanel->SetVisible(true);
    }
    // A load stopped by Cancel leaves the cancel's text as the side's load
    // error: the run still reads as cancelled, not as failed.
    switch (session->JobStatus() == jcsCancelled ? jcsCancelled : session->GetAllJobStatus()) {
    case jcsCancelled: panel0->SetText(VtLoadResString(SFileCancelled)); break;
    case jcsError:
      panel0->SetImageIndex(ImgStatusError);
      panel0->SetText(VtLoadResString(SFileError));
      break;
    // Other outcomes leave panel 0 alone; its comparison text comes from
    // SessionCompareInfoChanged.
    default: break;
    }
    // The time is written for cancelled and failed runs too.
    last->SetText(VtLoadResString(SFileLoadTime) + " " +
                  VtElapsedToStr(static_cast<float>(session->ChangesElapsed())));
    if (IsCompare()) FSpecs->SetUnderlines(false);
    ChangeWatchUpdate();
    const std::vector<std::string> args = DvFileViewArguments();
    // This runs at the end of every job, but the null test lets only the first one set up the
    // closing. The argument counts only in last place.
    if (!FCloseOnIdle && !args.empty() && args.back() == DvCloseOnIdleArg) {
      FCloseOnIdle = new TApplicationEvents(this);
      FCloseOnIdle->OnIdle = VtMethod<&TFileView::CloseOnIdleCallback>(this);
    }
  }
  EnableControls();
}

void TFileView::CloseOnIdleCallback(void* /*Sender*/, bool& /*Done*/)
{
  // No named system events here: the window closes once the loop is idle.
  FCloseOnIdle->OnIdle = {};
  // The idle handler is already empty at this point, so a Close that lets the event loop run
  // cannot be entered a second time from it.
  if (TViewForm* form = GetForm()) form->Close();
}

void TFileView::SessionCompareInfoChanged(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  const TFileCompareStatus status = session->GetCompareStatus2();
  // Ignored differences replace only the text; the image below still follows the comparison
  // status.
  const std::string text = session->GetHasIgnored() ? VtLoadResString(SFileIgnoredDiffs) : CompareStatusText(status);
  TUiStatusPanel* panel0 = StatusBar->Panels().Items(0);
  // The status is the index into the table, so a new status needs an entry there at its own
  // position.
  panel0->SetImageIndex(CompareStatusImages[status]);
  panel0->SetText(text);
  EnableControls();
}

bool TFileView::AppCommandRun(int Command)
{
  // Command 4 counts as handled even without a session to cancel, so the base never sees it.
  if (Command == 4) {
    if (Session()) Session()->Cancel();
    return true;
  }
  const char* name = nullptr;
  switch (Command) {
  case 1: name = "DiffItemPrev"; break;
  case 2: name = "DiffItemNext"; break;
  case 3: name = "Reload"; break;
  case 5:
  case 28: name = "Find"; break;
  case 34: name = "Undo"; break;
  case 35: name = "Redo"; break;
  case 36: name = "Copy"; break;
  default: break;
  }
  // A missing, disabled or unsuccessful action falls through to the base. Command 34 with Undo
  // disabled, for example, is left to the base class.
  if (name)
    if (TUiAction* action = FindAction(name); action && action->Enabled() && UiExecute(action)) return true;
  return TSessionView::AppCommandRun(Command);
}

// --- Search-hit highlight

bool TFileView::GetFindHighlight() const { return FindHighlightTimer && FindHighlightTimer->Enabled(); }

void TFileView::SetFindHighlight(bool On)
{
  // Switching off a highlight that is not running returns early, which avoids making a timer just
  // to stop it.
  if (!On && !GetFindHighlight()) return;
  if (!FindHighlightTimer) {
    FindHighlightTimer = new TTimer(this);
    FindHighlightTimer->SetEnabled(false);
    FindHighlightTimer->SetInterval(300);
    FindHighlightTimer->SetOnTimer(VtMethod<&TFileView::FindHighlightTimerTimer>(this));
  }
  // Stopping before starting restarts the full 300 ms. A second hit 200 ms after the first
  // therefore keeps the highlight until 500 ms.
  FindHighlightTimer->SetEnabled(false);
  if (On) FindHighlightTimer->SetEnabled(true);
}

void TFileView::FindHighlightTimerTimer(void* /*Sender*/)
{
  // The timer fires once per highlight. It is stopped before the repaint is asked for, so
  // GetFindHighlight already answers false while the view draws.
  FindHighlightTimer->SetEnabled(false);
  FindHighlightInvalidate();
}

// ---------------------------------------------------------------------------
// Path bars and info bars

TFileSide TFileView::SideOf(void* Sender) const
{
  // A path edit's own tag comes first, then the component's Tag; a null sender means the current
  // side. The cast is unchecked, so a sender that is not a path edit must be passed as a
  // TComponent pointer.
  const std::intptr_t tag = SpecEditTag(Sender);
  if (tag >= 0) return static_cast<TFileSide>(tag);
  if (auto* component = static_cast<TComponent*>(Sender)) return static_cast<TFileSide>(component->Tag());
  return CurSide;
}

int TFileView::GetSpecInfoBarCount() { return Session() && Session()->Verb() == verbPatch ? 3 : 8; }

void TFileView::SpecBarInit(TFileSide Side) { FSpecs->BarInit(Side); }

TUiSpeedBar* TFileView::SpecInfoBarCreate(TWinControl* Parent, TFileSide Side)
{
  return FSpecs->InfoBarCreate(Parent, Side, GetSpecInfoBarCount());
}

bool TFileView::SpecInfoBarEquals(int Index) { return FSpecs->InfoBarEquals(Index); }

void TFileView::UpdateSpecInfo()
{
  FileNeeds.Exclude(needViewSpecInfo);
  FSpecs->UpdateInfo();
}

// Handlers of the bars take the side from their sender, unlike the open commands below, which act
// on CurSide whatever raised them.
void TFileView::SpecEditChange(void* Sender) { FSpecs->EditChange(SideOf(Sender)); }
void TFileView::SpecEditDropDown(void* Sender) { FSpecs->EditDropDown(SideOf(Sender)); }
void TFileView::AcceptClick(void* Sender) { FSpecs->Accept(SideOf(Sender), false); }

void TFileView::OpenExecute(void* /*Sender*/) { FSpecs->Browse(CurSide, skDefault); }
void TFileView::OpenLocalExecute(void* /*Sender*/) { FSpecs->Browse(CurSide, skLocal); }
void TFileView::OpenProfileExecute(void* /*Sender*/) { FSpecs->Browse(CurSide, skProfile); }
void TFileView::OpenClipboardExecute(void* /*Sender*/) { FSpecs->OpenClipboard(CurSide); }

void TFileView::SessionDlgInit(TSessionDialog& Dialog)
{
  TSessionView::SessionDlgInit(Dialog);
  auto* specs =
      dynamic_cast<TFileSessionSpecsFrame*>(Dialog.FrameList().ItemOf(&TFileSessionSpecsFrame::ClassRec));
  // ItemOf gives null both when the dialog lacks this page and when the page is not allowed;
  // either way there is nothing to fill in.
  if (!specs) return;
  specs->SetAllowDropFiles(true);
  // The texts come from the path edits and not from the session, so a path typed but not yet
  // accepted reaches the dialog as well.
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
    if (GetSession()->Supports(side) && FSpecs->Edits[side]) specs->SetSpecs(side, FSpecs->Edits[side]->Text());
}

void TFileView::SpecEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                               const TVtBrowseModalDoneProc& Done)
{
  const TFileSide side = SideOf(Sender);
  DvFileOpen(this, Text, Kind, *GetSession(), Done, &side);
}

// --- Session changes

void TFileView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TSessionView::SessionPropChanged(Sender, Path);
  if (Path.empty()) return;
  // Each group of properties holds one entry per side, and the distance from the group's first
  // index is the side: ipSpecs + 1 gives the side with value 1. The entries group spans three
  // sides, the others four, so the values of TFileSide and the order of the properties must agree.
  const std::int32_t index = Path[0];
  if (index >= TFileSession::ipEntries && index < TFileSession::ipEntries + 3)
    SessionEntryChanged(static_cast<TFileSide>(index - TFileSession::ipEntries));
  else if (index >= TFileSession::ipSpecs && index < TFileSession::ipSpecs + 4)
    SessionEntryChanged(static_cast<TFileSide>(index - TFileSession::ipSpecs));
  else if (index >= TFileSession::ipTitles && index < TFileSession::ipTitles + 4)
    FSpecs->TitleChanged(static_cast<TFileSide>(index - TFileSession::ipTitles));
  else if (index >= TFileSession::ipVcsSpecs && index < TFileSession::ipVcsSpecs + 4)
    FSpecs->TitleChanged(static_cast<TFileSide>(index - TFileSession::ipVcsSpecs));
  else if (index == TSession::ipState && Path.size() > 1 && Path[1] == TFileSessionState::ipDisplayFilter)
    DisplayFilterChecks();
}

void TFileView::SessionEntryChanged(TFileSide Side)
{
  // A changed file no longer belongs to the folder session it was opened from. Dropping the link
  // makes ParentDirView answer null, and the next and previous difference file commands then do
  // nothing.
  GetSession()->SetDir(nullptr);
  FSpecs->EntryChanged(Side);
  SessionNeeds.Include(needViewEnableControls);
  // A new output path changes no layout, so only the other sides ask for one.
  if (Side != fsOutput) FileNeeds.Include(needViewLayout);
}

void TFileView::SessionSpecChecked(void* /*Sender*/, TFileSide Side)
{
  FSpecs->SpecChecked(Side);
  // The flag goes in before PropsChanged is called, so that a pass started by it finds the need.
  FileNeeds.Include(needViewSpecInfo);
  PropsChanged(this);
  FSpecs->InfoChecked(Side);
}

void TFileView::SessionConLoaded(void* Sender, TFileSide Side)
{
  // A loaded side first gets everything a checked one gets, and only then its loaded state.
  SessionSpecChecked(Sender, Side);
  FSpecs->InfoLoaded(Side);
}

void TFileView::SessionConCleared(void* /*Sender*/, TFileSide Side) { FSpecs->InfoCleared(Side); }

void TFileView::SessionFormatsUpdated(void* /*Sender*/)
{
  // Outside edit sessions the format display is refreshed only where a FileFormat action exists.
  if (GetSession()->Verb() != verbEdit && !FindAction("FileFormat")) return;
  FSpecs->InfoFormatsUpdated();
}

// --- Swapping

void TFileView::SwapExecute(void* Sender)
{
  // The base call comes first, so the path bars are swapped after it has done its part.
  TSessionView::SwapExecute(Sender);
  FSpecs->Swap();
}

// --- Dropping files

TFileSide TFileView::DropFilesSide(int X, int Y)
{
  TControl* control = DropFilesControl(X, Y);
  TFileSession* session = GetSession();
  if (control && session)
    for (const TFileSide side : AllSides) {
      // A drop on a path edit must hit the edit itself, while a drop on a pane may hit any control
      // nested in it, since the parents are climbed up to the pane. A point that fits neither
      // falls to the current side.
      if (!session->Supports(side)) continue;
      if (FSpecs->Edits[side] && control == FSpecs->Edits[side]) return side;
      if (TWinControl* main = GetMainControl(side))
        for (TControl* c = control; c; c = c->Parent())
          if (c == main) return side;
    }
  return CurSide;
}

void TFileView::DropFiles(int X, int Y, TStrings& Specs, bool AreDirs)
{
  TFileSession* session = GetSession();
  if (!session || Specs.Count() == 0) return;
  TStringList list;
  std::vector<std::string> specs;
  for (int i = 0; i < Specs.Count(); ++i) {
    specs.push_back(Specs.Strings(i));
    list.Add(Specs.Strings(i));
  }
  // Folders and archives open in a new folder view and leave this one unchanged, provided a folder
  // session class is set.
  if (DirCompareSessionClass && (AreDirs || SpecsAreArchives(list))) {
    DvSessionDirViewNew(StringsToDirData(list), this);
    return;
  }
  // A patch view keeps its content: the dropped files go to a new view.
  if (session->Verb() == verbPatch) {
    FileViewNew(StringsToFileData(list), this, nullptr, false);
    return;
  }
  const TFileSide side = DropFilesSide(X, Y);
  // A single file goes to the side it was dropped on. Several files ignore the drop point for
  // their placement.
  if (specs.size() == 1) {
    FSpecs->SetEditText(side, specs[0]);
  } else {
    std::size_t next = 0;
    for (const TFileSide s : AllSides) {
      if (next == specs.size()) break;
      // The path advances only when the side takes it. If the right side refuses the second of
      // three paths, that path is offered to the center and the third to the output; paths left
      // over at the end are dropped.
      if (FSpecs->SetEditText(s, specs[next])) ++next;
    }
  }
  FSpecs->Accept(side, false);
}

// ---------------------------------------------------------------------------
// Difference files

TSessionView* TFileView::ParentDirView() const
{
  TFileSession* session = GetSession();
  return session && session->Dir() ? SessionView(session->Dir()) : nullptr;
}

void TFileView::DiffFileRun(bool Next)
{
  TSessionView* parent = ParentDirView();
  // Without a folder session and its view there is no list of files to move through.
  if (!parent) return;
  // The center and output panes count as the left.
  const TFileSide side = CurSide == fsRight ? fsRight : fsLeft;
  parent->ChildDiffFile(this, Next, side);
}

void TFileView::DiffFileNextExecute(void* /*Sender*/) { DiffFileRun(true); }
void TFileView::DiffFilePrevExecute(void* /*Sender*/) { DiffFileRun(false); }

void TFileView::ShowDiffNoneMessage(bool Next, bool Wrapped, bool Conflict)
{
  const std::string message = VtLoadResString(Conflict ? SInfoConflictNone : SInfoDiffNone);
  std::string caption;
  // Caption and handler stay empty when the session cannot move to another file or the action is
  // missing, and the message then carries no link.
  TNotifyEvent onClick;
  if (GetSession() && GetSession()->GetCanDiffFile())
    if (TUiAction* action = FindAction(Next ? "DiffFileNext" : "DiffFilePrev")) {
      caption = action->ShortHint();
      // A hint of "Next File" with the shortcut F8 reads "Next File (F8)"; without a shortcut the
      // hint stands alone.
      if (const std::string key = action->ShortCutStr(); !key.empty()) caption += " (" + key + ")";
      onClick = Next ? VtMethod<&TFileView::DiffFileNextLinkClick>(this)
                     : VtMethod<&TFileView::DiffFilePrevLinkClick>(this);
    }
  ShowOtherNoneMessage(message, Next, Wrapped, caption, onClick);
}

// ---------------------------------------------------------------------------

std::string FileStatToStr(TFileStat Stat, bool Merge)
{
  // Both tables are indexed by the status value, so Stat must lie between 0 and 14 and the entries
  // must keep the order of TFileStat.
  static constexpr std::string_view MergeTexts[] = {
      "Unchanged",
      "Ignored Change",
      "Ignored Unimportant Change",
      "Ignored Same Change",
      "Unimportant Left Change",
      "Unimportant Right Change",
      "Unimportant Same Change",
      "Unimportant Different Change",
      "Important Left Change",
      "Important Right Change",
      "Important Left, Unimportant Right Change",
      "Important Right, Unimportant Left Change",
      "Important Same Change",
      "Important Similar Change",
      "Important Different Change",
  };
  // Empty texts hold the places of statuses that are worded only for merges, which keeps the
  // indexes equal in both tables: 14 gives "Important Different Change" in a merge and "Important
  // Difference" here.
  static constexpr std::string_view CompareTexts[] = {
      "Same",
      "Ignored Difference",
      "Ignored Unimportant Difference",
      "",
      "Unimportant Left Orphan",
      "Unimportant Right Orphan",
      "",
      "Unimportant Difference",
      "Important Left Orphan",
      "Important Right Orphan",
      "",
      "",
      "",
      "",
      "Important Difference",
  };
  return std::string((Merge ? MergeTexts : CompareTexts)[Stat]);
}
