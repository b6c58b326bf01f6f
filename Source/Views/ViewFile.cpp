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

std::function<std::vector<std::string>()> DvFileViewArguments = [] {
  std::vector<std::string> args;
  if (QCoreApplication::instance())
    for (const QString& arg : QCoreApplication::arguments()) args.push_back(arg.toStdString());
  return args;
};

namespace {

inline constexpr TVtResourceString SSideCaptions[] = {
    {"viewfile.sleftside", "Left Side"},
    {"viewfile.srightside", "Right Side"},
    {"viewfile.scenterside", "Center Side"},
    {"viewfile.soutputside", "Output Side"},
};
inline constexpr TVtResourceString SLoadHint{"viewfile.sloadhint", "Load"};
inline constexpr TVtResourceString SLoadLongHint{"viewfile.sloadlonghint", "Accepts changes to path edits."};
inline constexpr TVtResourceString SReadOnly{"viewfile.sreadonly", "Read-only"};
inline constexpr TVtResourceString SEverythingElse{"viewfile.severythingelse", "Everything Else"};

inline constexpr std::string_view ClipboardSpec = "clipboard://";

// Images of the main list.
inline constexpr TImageIndex ImgStop = 44;
inline constexpr TImageIndex ImgError = 3;
inline constexpr TImageIndex ImgAccept = 85;
inline constexpr TImageIndex ImgOpen = 86;
inline constexpr TImageIndex ImgSave = 118;
inline constexpr TImageIndex SideImageIndexes[] = {335, 337, 336};
// Status panel 0's images (content list) by comparison result.
inline constexpr TImageIndex CompareStatusImages[] = {-1, 1, 5, 2, 3, 4};
inline constexpr TImageIndex ImgStatusError = 7;

constexpr TFileSide InputSides[] = {fsLeft, fsRight, fsCenter};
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

std::string LineStyleText(TVtLineEndingStyle Style)
{
  switch (Style) {
  case lesNone: return {};
  case lesWindows: return "PC";
  case lesUnix: return "UNIX";
  case lesMac: return "MAC";
  case lesMixed: return "MIX";
  }
  return {};
}

bool IsClipContentSpec(const std::string& Spec)
{
  return Spec == ClipboardSpec || Spec == "pipe://" || Spec == "stdin://";
}

// The deepest visible control under P (client coordinates of Parent).
TControl* ControlAtPoint(TWinControl* Parent, TPoint P)
{
  for (int i = Parent->ControlCount() - 1; i >= 0; --i) {
    TControl* c = Parent->Controls(i);
    if (!c->Visible() || P.X < c->Left() || P.Y < c->Top() || P.X >= c->Left() + c->Width() ||
        P.Y >= c->Top() + c->Height())
      continue;
    if (auto* win = dynamic_cast<TWinControl*>(c)) {
      const TPoint inner{P.X - c->Left(), P.Y - c->Top()};
      if (TControl* deeper = ControlAtPoint(win, inner)) return deeper;
    }
    return c;
  }
  return nullptr;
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
  JobErrorLbl->SetShowAccelChar(false);
  JobErrorLbl->SetParent(JobErrorPanel);

  for (int i = 0; i < 2; ++i) {
    TUiStatusPanel* panel = StatusBar->Panels().Add();
    panel->SetWidth(225);
    if (i == 0) {
      if (ImageManager) panel->SetImages(ImageManager->ContentImages);
      panel->SetImageIndex(-1);
    }
  }
  SpecInfoPopup = new TUiPopupMenu(this);
  SpecInfoPopup->SetName("SpecInfoPopup");
}

TFileView::~TFileView()
{
  *FAlive = false;
  ChangeWatchClear();
  // The bars go with the components after this: no resize may reach them.
  for (TUiToolbar* bar : SpecBars)
    if (bar) bar->OnResize = {};
  if (MergeSpecPanel) MergeSpecPanel->OnResize = {};
  SpecBars = {};
  SpecEdits = {};
  SideImages = {};
  AcceptBtns = {};
  OpenBtns = {};
  SaveBtns = {};
  SpecInfoBars = {};
  MergeSpecPanel = nullptr;
  UnRegisterPrefs(&GetFileColors());
  if (Session()) {
    BindSessionEvents(false);
    RegisterFormats(false);
  }
}

TFileSession* TFileView::GetSession() const { return static_cast<TFileSession*>(Session()); }

TFileViewState* TFileView::GetFileViewState() const { return dynamic_cast<TFileViewState*>(ViewState()); }

int TFileView::DisplayFontProp() const
{
  auto* actions = dynamic_cast<TDvActions*>(Actions());
  return actions ? actions->DisplayFontProp() : -1;
}

bool TFileView::IsMerge() const { return Session() && Session()->Verb() == verbMerge; }
bool TFileView::IsCompare() const { return Session() && Session()->Verb() == verbCompare; }

void TFileView::BindSessionEvents(bool Bind)
{
  TFileSession* session = GetSession();
  if (!session) return;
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
  const bool first = !Session();
  TSessionView::Parented();
  if (!first) return;
  FileFormatDropDownBtn = FindComponent("FileFormatDropDownBtn");
  DisplayFontDropDownBtn = FindComponent("DisplayFontDropDownBtn");
  BindSessionEvents(true);
  RegisterFormats(true);
  TFileViewState* state = GetFileViewState();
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
  RegisterPrefs(&GetFileColors());
}

void TFileView::SessionChanged()
{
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
  TSessionView::Enable();
  if (GetSession()) GetSession()->SetDisabled(false);
}

bool TFileView::NeedsSave()
{
  TFileSession* session = GetSession();
  if (!session) return false;
  for (const TFileSide side : AllSides)
    if (session->Supports(side))
      if (TFileContent* con = session->GetCon(side); con && con->GetNeedsSave()) return true;
  return false;
}

void TFileView::SessionEditCompleted(void* /*Sender*/) { EnableControls(); }

void TFileView::SessionConSaving(void* /*Sender*/, TFileSide /*Side*/, bool /*IsTemp*/, bool Before)
{
  if (Before) Disable();
  else Enable();
}

void TFileView::SessionCodePageError(void* /*Sender*/, TFileSide Side, std::uint32_t CodePage,
                                     const TFileCodePageDoneProc& Done)
{
  TFileCodePageErrorDialog::ShowModalAsyncEx(this, *GetSession(), Side, CodePage, Done);
}

bool TFileView::IsActiveAncestor(TControl* Control) const
{
  if (!Control || !Control->Visible()) return false;
  TWinControl* active = GetActiveControl();
  if (!active) return false;
  for (TWinControl* parent = active->Parent(); parent; parent = parent->Parent())
    if (parent == Control) return true;
  return false;
}

// --- Settings changes

void TFileView::PropChanged(void* Sender, std::int32_t Index)
{
  TSessionView::PropChanged(Sender, Index);
  if (PrefsManager && Sender == &GetDvPrefs()) {
    if (Index == TDvPrefs::ipFileVertScrollBarSingle) FileNeeds.Include(needViewLayout);
    else if (Index == TDvPrefs::ipOpenWiths) SessionNeeds.Include(needViewEnableControls);
  } else if (Sender == &GetFileColors()) {
    if (Index >= 0 && Index == DisplayFontProp()) FileNeeds.Include(needViewMRUFonts);
    TFileColorIndex slot{};
    if (TFileColors::GetViewColorIndex(Index, slot) && slot == fiDiffUnderline && IsCompare())
      FileNeeds.Include(needViewSpecInfoUnderline);
  }
}

void TFileView::PropsChangedEx(void* Sender)
{
  if (!Sender) FileNeeds = TFileViewNeeds{needViewActivate, needViewLayout, needViewMRUFonts, needViewSpecInfo,
                                          needViewSpecInfoUnderline};
  else if (Sender == &ThemeServices()) FileNeeds.Include(needViewSpecInfoUnderline);
  TFileSession* session = GetSession();
  if (session && FileNeeds.Contains(needViewActivate)) {
    FileNeeds.Exclude(needViewActivate);
    TWinControl* target = nullptr;
    auto edit = [this](TFileSide Side) -> TWinControl* { return SpecEdits[Side]; };
    if (IsMerge()) {
      const bool empty = session->GetSpecs(fsLeft).empty() && session->GetSpecs(fsCenter).empty() &&
                         session->GetSpecs(fsRight).empty();
      target = empty ? edit(fsLeft) : GetMainControl(fsOutput);
    } else if (!session->GetSpecs(fsLeft).empty() || session->Verb() == verbEdit || session->Verb() == verbPatch) {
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
    FileNeeds.Exclude(needViewMRUFonts);
    const int prop = DisplayFontProp();
    if (TFileViewState* state = GetFileViewState(); state && prop >= 0) {
      state->MRUFonts().Add(VtFontDefToStr(GetFileColors().GetFontDefs(prop), false));
      state->Save();
    }
  }
  if (FileNeeds.Contains(needViewSpecInfo)) UpdateSpecInfo();
  if (FileNeeds.Contains(needViewSpecInfoUnderline)) {
    FileNeeds.Exclude(needViewSpecInfoUnderline);
    const TColor color = GetFileColors().GetViewColors(fiDiffUnderline);
    for (const TFileSide side : {fsLeft, fsRight})
      if (TUiSpeedBar* bar = SpecInfoBars[side])
        for (int i = FileSpecInfoFirstUnderlined; i < bar->Count(); ++i)
          if (bar->UnderlineColor(i) != clNone) bar->SetUnderlineColor(i, color);
  }
  TSessionView::PropsChangedEx(Sender);
}

void TFileView::UpdateLayout() { FileNeeds.Exclude(needViewLayout); }

// --- Jobs and status

void TFileView::SessionJobProgressChanged(void* /*Sender*/)
{
  JobProgressPanel->SetVisible(true);
  JobProgressBar->SetPosition(GetSession()->GetJobProgress());
}

void TFileView::SetUnderlines(bool Compare, bool Clear)
{
  if (!Compare) return;
  TUiSpeedBar* left = SpecInfoBars[fsLeft];
  TUiSpeedBar* right = SpecInfoBars[fsRight];
  if (!left || !right) return;
  const TColor color = GetFileColors().GetViewColors(fiDiffUnderline);
  const int count = std::min(left->Count(), right->Count());
  for (int i = FileSpecInfoFirstUnderlined; i < count; ++i) {
    const TColor c = Clear || SpecInfoBarEquals(i) ? clNone : color;
    left->SetUnderlineColor(i, c);
    right->SetUnderlineColor(i, c);
  }
}

void TFileView::SessionJobStatusChanged(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  TUiStatusPanel* panel0 = StatusBar->Panels().Items(0);
  TUiStatusPanel* last = StatusBar->Panels().Items(StatusBar->Panels().Count() - 1);
  if (session->JobStatus() == jcsRunning) {
    JobErrorPanel->SetVisible(false);
    panel0->SetImageIndex(-1);
    panel0->SetText({});
    last->SetText({});
    SetUnderlines(IsCompare(), true);
  } else {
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
    default: break;
    }
    last->SetText(VtLoadResString(SFileLoadTime) + " " +
                  VtElapsedToStr(static_cast<float>(session->ChangesElapsed())));
    SetUnderlines(IsCompare(), false);
    ChangeWatchUpdate();
    const std::vector<std::string> args = DvFileViewArguments();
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
  if (TViewForm* form = GetForm()) form->Close();
}

void TFileView::SessionCompareInfoChanged(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  const TFileCompareStatus status = session->GetCompareStatus2();
  const std::string text = session->GetHasIgnored() ? VtLoadResString(SFileIgnoredDiffs) : CompareStatusText(status);
  TUiStatusPanel* panel0 = StatusBar->Panels().Items(0);
  panel0->SetImageIndex(CompareStatusImages[status]);
  panel0->SetText(text);
  EnableControls();
}

bool TFileView::AppCommandRun(int Command)
{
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
  if (name)
    if (TUiAction* action = FindAction(name); action && action->Enabled() && UiExecute(action)) return true;
  return TSessionView::AppCommandRun(Command);
}

// --- Search-hit highlight

bool TFileView::GetFindHighlight() const { return FindHighlightTimer && FindHighlightTimer->Enabled(); }

void TFileView::SetFindHighlight(bool On)
{
  if (!On && !GetFindHighlight()) return;
  if (!FindHighlightTimer) {
    FindHighlightTimer = new TTimer(this);
    FindHighlightTimer->SetEnabled(false);
    FindHighlightTimer->SetInterval(300);
    FindHighlightTimer->SetOnTimer(VtMethod<&TFileView::FindHighlightTimerTimer>(this));
  }
  FindHighlightTimer->SetEnabled(false);
  if (On) FindHighlightTimer->SetEnabled(true);
}

void TFileView::FindHighlightTimerTimer(void* /*Sender*/)
{
  FindHighlightTimer->SetEnabled(false);
  FindHighlightInvalidate();
}

// ---------------------------------------------------------------------------
// Path bars and info bars

TFileSide TFileView::SideOf(void* Sender) const
{
  const std::intptr_t tag = SpecEditTag(Sender);
  if (tag >= 0) return static_cast<TFileSide>(tag);
  if (auto* component = static_cast<TComponent*>(Sender)) return static_cast<TFileSide>(component->Tag());
  return CurSide;
}

void TFileView::SetEditText(TUiSpecComboBox& Edit, const std::string& Text) { Edit.SetText(Text); }

int TFileView::GetSpecInfoBarCount() { return Session() && Session()->Verb() == verbPatch ? 3 : 8; }

TUiToolbar* TFileView::SpecBarCreate(TWinControl* Parent, TFileSide Side, const TNotifyEvent& OnResize)
{
  TUiToolbar* bar = AddToolbar(Parent, OnResize);
  SpecBars[Side] = bar;
  bar->SetCaption(VtLoadResString(SSideCaptions[Side]));
  bar->SetTag(Side);
  bar->DisableAlign();
  auto resume = VtOnScopeExit([bar] { bar->EnableAlign(); });
  SpecBarInit(Side);
  return bar;
}

void TFileView::SpecBarInit(TFileSide Side)
{
  TUiToolbar* bar = SpecBars[Side];
  TFileSession* session = GetSession();
  if (Side == fsOutput) MergeSideInit(bar);
  else if (IsMerge()) {
    auto* image = new TUiImage(this);
    if (ImageManager) image->SetImages(ImageManager->MainImages);
    image->SetImageIndex(SideImageIndexes[Side]);
    image->SetTag(Side);
    image->SetAutoSize(true);
    image->SetParent(bar);
    SideImages[Side] = image;
  }
  TUiSpecComboBox* edit = AddSpecEdit(bar, false, Side);
  SpecEdits[Side] = edit;
  if (Side == fsCenter) edit->SetEmptyText(VtLoadResString(SCenterEmptyText));
  if (Side == fsOutput) {
    edit->OnAccept = {};
  } else {
    auto* accept = new TUiToolButton(this);
    accept->SetParent(bar);
    accept->SetHint(VtHint(VtLoadResString(SLoadHint), VtLoadResString(SLoadLongHint)));
    accept->SetImageIndex(ImgAccept);
    accept->SetTag(Side);
    accept->SetEnabled(false);
    accept->OnClick = VtMethod<&TFileView::AcceptClick>(this);
    AcceptBtns[Side] = accept;

    auto* open = new TUiToolButton(this);
    open->SetParent(bar);
    open->SetStyle(tbsDropDown);
    if (TUiAction* action = FindAction("Open")) open->SetHint(action->Hint());
    open->SetImageIndex(ImgOpen);
    open->SetTag(Side);
    open->OnClick = VtMethod<&TFileView::OpenClick>(this);
    auto* menu = new TUiPopupMenu(this);
    if (ImageManager) menu->SetImages(ImageManager->MainImages);
    auto addItem = [&](const char* Name, TNotifyEvent OnClick) {
      TUiAction* action = FindAction(Name);
      if (!action) return;
      auto* item = new TUiMenuItem(this);
      item->SetCaption(action->Caption());
      item->SetHint(action->Hint());
      item->SetTag(Side);
      item->OnClick = OnClick;
      menu->Items()->Add(item);
    };
    addItem("OpenLocal", VtMethod<&TFileView::OpenLocalClick>(this));
    addItem("OpenProfile", VtMethod<&TFileView::OpenProfileClick>(this));
    addItem("OpenClipboard", VtMethod<&TFileView::OpenClipboardClick>(this));
    SpecOpenWithInit(*menu->Items(), Side);
    open->SetDropdownMenu(menu);
    OpenBtns[Side] = open;
  }
  if (session && session->SupportsEditing(Side)) {
    auto* save = new TUiToolButton(this);
    save->SetParent(bar);
    if (TUiAction* action = FindAction("Save")) save->SetHint(action->Hint());
    save->SetImageIndex(ImgSave);
    save->SetTag(Side);
    save->OnClick = VtMethod<&TFileView::SaveClick>(this);
    SaveBtns[Side] = save;
  }
}

TUiSpeedBar* TFileView::SpecInfoBarCreate(TWinControl* Parent, TFileSide Side)
{
  auto* bar = new TUiSpeedBar(this);
  bar->SetParent(Parent);
  if (ImageManager) bar->SetImages(ImageManager->MainImages);
  bar->SetPopupMenu(SpecInfoPopup);
  bar->SetTag(Side);
  bar->SetVisible(false);
  bar->SetCount(GetSpecInfoBarCount());
  if (Session() && Session()->Verb() != verbPatch && bar->Count() > siiFormat)
    bar->SetOnDropDown(siiFormat, VtMethod<&TFileView::SpecInfoFormatListClick>(this));
  return bar;
}

void TFileView::SpecInit(TWinControl* Parent, TFileSide Side)
{
  if (!Session() || Session()->Verb() != verbPatch) {
    SpecBarCreate(Parent, Side, VtMethod<&TFileView::SpecBarResize>(this));
    PostSpecBarResize(Side);
  }
  if (Side == fsOutput) return;
  TUiSpeedBar* info = SpecInfoBarCreate(Parent, Side);
  info->SetAlign(alTop);
  if (TUiToolbar* bar = SpecBars[Side]) info->SetTop(bar->Top() + bar->Height() + 1);
  SpecInfoBars[Side] = info;
}

void TFileView::SpecInitMerge(TWinControl* Parent)
{
  MergeSpecPanel = new TUiPanel(this);
  MergeSpecPanel->SetAlign(alTop);
  MergeSpecPanel->SetBevelOuter(bvNone);
  MergeSpecPanel->SetParent(Parent);
  for (const TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TUiToolbar* bar = SpecBarCreate(MergeSpecPanel, side, {});
    bar->SetAlign(alNone);
    bar->SetTop(0);
    TUiSpeedBar* info = SpecInfoBarCreate(MergeSpecPanel, side);
    info->SetTop(bar->Height());
    SpecInfoBars[side] = info;
  }
  MergeSpecPanel->SetHeight(SpecBars[fsLeft]->Height());
  MergeSpecPanel->OnResize = VtMethod<&TFileView::MergeSpecPanelResize>(this);
  MergeSpecPanelResize(MergeSpecPanel);
}

void TFileView::SpecBarSetWidth(TFileSide Side, int Width)
{
  TUiToolbar* bar = SpecBars[Side];
  if (!bar) return;
  bar->SetClientWidth(Width);
  SpecBarUpdateWidth(Side, Width);
  if (Side == fsOutput) {
    Width -= MergeSideGetWidth();
  } else {
    if (TUiImage* image = SideImages[Side]) Width -= image->Width() + 5;
    if (TUiToolButton* accept = AcceptBtns[Side]) Width -= accept->Width();
    if (TUiToolButton* open = OpenBtns[Side]) Width -= open->Width();
  }
  if (TUiToolButton* save = SaveBtns[Side]; save && save->Visible()) Width -= save->Width();
  if (TUiSpecComboBox* edit = SpecEdits[Side])
    edit->SetWidth(std::max(Width, GetSystemMetrics(SM_CXVSCROLL)) - 6);
}

void TFileView::PostSpecBarResize(TFileSide Side)
{
  if (!SpecBars[Side]) return;
  PostCallback([this, Side, alive = std::weak_ptr<bool>(FAlive)] {
    if (!alive.expired() && *alive.lock()) SpecBarResize(SpecBars[Side]);
  });
}

void TFileView::SpecBarResize(void* Sender)
{
  auto* bar = static_cast<TUiToolbar*>(Sender);
  if (!bar) return;
  const auto side = static_cast<TFileSide>(bar->Tag());
  if (SpecBars[side] == bar) SpecBarSetWidth(side, bar->Width());
}

void TFileView::MergeSpecPanelResize(void* /*Sender*/)
{
  if (!MergeSpecPanel) return;
  const int width = MergeSpecPanel->Width();
  if (width == FMergePanelWidth) return;
  FMergePanelWidth = width;
  int left = 0;
  for (const TFileSide side : {fsLeft, fsCenter, fsRight}) {
    const int w = width / 3 + (side == fsCenter ? width % 3 : 0);
    if (TUiToolbar* bar = SpecBars[side]) {
      bar->SetLeft(left);
      SpecBarSetWidth(side, w);
    }
    if (TUiSpeedBar* info = SpecInfoBars[side]) info->SetBounds(left, info->Top(), w, info->Height());
    left += w;
  }
}

// --- Editing a path

void TFileView::SpecEditChange(void* Sender)
{
  TFileSession* session = GetSession();
  const TFileSide side = SideOf(Sender);
  TUiSpecComboBox* edit = SpecEdits[side];
  if (!session || !edit) return;
  if (side == fsOutput) {
    if (edit->Text() != session->GetSpecs(fsOutput)) {
      session->SetSpecs(fsOutput, edit->Text());
      PropsChanged(this);
    }
  } else if (TUiToolButton* accept = AcceptBtns[side]) {
    accept->SetEnabled(edit->Text() != session->GetSpecs(side) || session->GetSpecError(side));
  }
}

TFileSides TFileView::GetNeedsAcceptSides() const
{
  TFileSides sides;
  TFileSession* session = GetSession();
  if (!session) return sides;
  for (const TFileSide side : InputSides)
    if (session->Supports(side) && SpecEdits[side] &&
        (SpecEdits[side]->Text() != session->GetSpecs(side) || session->GetSpecError(side)))
      sides.Include(side);
  return sides;
}

void TFileView::SpecEditDropDown(void* Sender)
{
  TFileSession* session = GetSession();
  const TFileSide side = SideOf(Sender);
  TUiSpecComboBox* edit = SpecEdits[side];
  if (!session || !edit) return;
  const std::string text = edit->Text();
  TStrings& items = edit->Items();
  items.Clear();
  if (side == fsOutput) {
    for (const TFileSide s : {fsLeft, fsCenter, fsRight})
      if (session->Supports(s) && !session->GetSpecs(s).empty()) items.Add(session->GetSpecs(s));
  } else if (GetViewState()) {
    const TVtMRUStringList& mru = FileMRUSpecs(side);
    for (int i = 0; i < mru.Count(); ++i) items.Add(mru.Strings(i));
  }
  int index = -1;
  for (int i = 0; i < items.Count(); ++i)
    if (items.Strings(i) == text) {
      index = i;
      break;
    }
  edit->SetItemIndex(index);
  if (index < 0 && edit->Text() != text) edit->SetText(text);
}

void TFileView::AcceptClick(void* Sender) { SpecAccept(SideOf(Sender), false); }

void TFileView::SpecAccept(TFileSide Side, bool Force)
{
  TFileSession* session = GetSession();
  if (!session) return;
  TFileSides sides = GetNeedsAcceptSides();
  if (Force) sides.Include(Side);
  if (sides.Empty() && !Force) {
    session->ProcessChanges();
    if (TWinControl* main = GetMainControl(Side)) ActivateControl(main);
    return;
  }
  TFileStringArray texts;
  for (const TFileSide side : InputSides)
    if (SpecEdits[side]) texts[side] = SpecEdits[side]->Text();
  TFileSides prompt = sides;
  if (IsMerge())
    if (TFileContent* out = session->GetCon(fsOutput); out && out->GetNeedsSave()) prompt.Include(fsOutput);
  std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, prompt, false,
                                           [this, alive, Side, Force, sides, texts](bool Ok) {
                                             if (alive.expired() || !*alive.lock() || !Ok) return;
                                             DoSpecAccept(Side, Force, sides, texts);
                                           });
}

void TFileView::DoSpecAccept(TFileSide Side, bool Force, TFileSides Sides, const TFileStringArray& Texts)
{
  TFileSession* session = GetSession();
  for (const TFileSide side : InputSides) {
    if (!Sides.Contains(side) || !session->Supports(side)) continue;
    // Setting the clipboard again reads it again.
    if (Force && session->GetSpecs(side) == ClipboardSpec) session->SetSpecs(side, {});
    session->SetSpecs(side, Texts[side]);
  }
  PositionAtFirstDiff = true;
  session->ProcessChanges();
  if (TWinControl* main = GetMainControl(Side)) ActivateControl(main);
}

void TFileView::SpecOpenClipboard(TFileSide Side)
{
  if (TUiSpecComboBox* edit = SpecEdits[Side]) SetEditText(*edit, std::string(ClipboardSpec));
  SpecAccept(Side, true);
}

void TFileView::SpecBrowse(TFileSide Side, TUiSpecKind Kind)
{
  if (TUiSpecComboBox* edit = SpecEdits[Side]) edit->Browse(Kind);
}

void TFileView::OpenClick(void* Sender) { SpecBrowse(SideOf(Sender), skDefault); }
void TFileView::OpenLocalClick(void* Sender) { SpecBrowse(SideOf(Sender), skLocal); }
void TFileView::OpenProfileClick(void* Sender) { SpecBrowse(SideOf(Sender), skProfile); }
void TFileView::OpenClipboardClick(void* Sender) { SpecOpenClipboard(SideOf(Sender)); }
void TFileView::OpenExecute(void* /*Sender*/) { SpecBrowse(CurSide, skDefault); }
void TFileView::OpenLocalExecute(void* /*Sender*/) { SpecBrowse(CurSide, skLocal); }
void TFileView::OpenProfileExecute(void* /*Sender*/) { SpecBrowse(CurSide, skProfile); }
void TFileView::OpenClipboardExecute(void* /*Sender*/) { SpecOpenClipboard(CurSide); }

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
  const std::int32_t index = Path[0];
  if (index >= TFileSession::ipEntries && index < TFileSession::ipEntries + 3)
    SessionEntryChanged(static_cast<TFileSide>(index - TFileSession::ipEntries));
  else if (index >= TFileSession::ipSpecs && index < TFileSession::ipSpecs + 4)
    SessionEntryChanged(static_cast<TFileSide>(index - TFileSession::ipSpecs));
  else if (index >= TFileSession::ipTitles && index < TFileSession::ipTitles + 4)
    SessionTitleChanged(static_cast<TFileSide>(index - TFileSession::ipTitles));
  else if (index >= TFileSession::ipVcsSpecs && index < TFileSession::ipVcsSpecs + 4)
    SessionTitleChanged(static_cast<TFileSide>(index - TFileSession::ipVcsSpecs));
  else if (index == TSession::ipState && Path.size() > 1 && Path[1] == TFileSessionState::ipDisplayFilter)
    DisplayFilterChecks();
}

void TFileView::SessionEntryChanged(TFileSide Side)
{
  TFileSession* session = GetSession();
  session->SetDir(nullptr);
  if (TUiSpecComboBox* edit = SpecEdits[Side]) {
    edit->SetEmptyText({});
    SetEditText(*edit, session->GetSpecs(Side));
    SessionTitleChanged(Side);
  }
  SessionNeeds.Include(needViewEnableControls);
  if (Side != fsOutput) FileNeeds.Include(needViewLayout);
}

void TFileView::SessionTitleChanged(TFileSide Side)
{
  TUiSpecComboBox* edit = SpecEdits[Side];
  if (!edit) return;
  TFileSession* session = GetSession();
  std::string spec = session->GetVcsSpecs(Side);
  IVfsEntry* entry = nullptr;
  if (Side == fsOutput) {
    if (spec.empty()) spec = session->GetSpecs(Side);
  } else {
    entry = session->GetEntry(Side);
  }
  TFileContent* con = session->GetCon(Side);
  SpecUpdateTitles(*edit, session->GetTitles(Side), spec, con ? con->GetSubSpec() : std::string(), entry);
}

void TFileView::SessionSpecChecked(void* /*Sender*/, TFileSide Side)
{
  TFileSession* session = GetSession();
  if (TUiSpecComboBox* edit = SpecEdits[Side]) {
    if (session->GetSpecError(Side)) {
      SpecEditChange(edit);
    } else {
      const std::string& spec = session->GetSpecs(Side);
      SetEditText(*edit, spec);
      if (!spec.empty() && !IsClipContentSpec(spec) && GetViewState()) {
        FileMRUSpecs(Side).Add(spec);
        GetViewState()->Save();
      }
      // The Load button follows: nothing is left to accept on this side.
      if (Side != fsOutput) SpecEditChange(edit);
    }
  }
  FileNeeds.Include(needViewSpecInfo);
  PropsChanged(this);
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : SpecInfoBars[Side];
  if (!bar || bar->Count() == 0) return;
  const bool patch = session->Verb() == verbPatch;
  TFileContent* con = session->GetCon(Side);
  const std::string error = con && (!patch || Side == fsLeft) ? con->ErrorMsg() : std::string();
  bar->SetImageIndex(siiError, error.empty() ? -1 : ImgError);
  bar->SetText(siiError, error);
  if (patch) {
    const bool none = session->GetPatchCount() == 0;
    bar->SetText(siiTime, none ? std::string() : session->GetPatchItemSpecs(Side, session->GetPatchIndex()));
    bar->SetText(siiSize, none ? std::string() : session->GetPatchItemDescs(Side, session->GetPatchIndex()));
  } else if (bar->Count() > siiCodePage) {
    IVfsEntry* entry = session->GetEntry(Side);
    TStream* clip = entry || !con ? nullptr : con->GetClipStream();
    bar->SetText(siiTime, entry ? VfsLastModifiedToStr(entry, dsAutoDate) : std::string());
    bar->SetText(siiSize, entry  ? VtByteCountToStr(entry->Size(), true)
                          : clip ? VtByteCountToStr(clip->Size(), true)
                                 : std::string());
    std::string state = entry ? VcsStatusToStr(entry->VcsStatus()) : std::string();
    if (error.empty() && entry && entry->IsReadOnly()) state = VtLoadResString(SReadOnly);
    bar->SetText(siiState, state);
    bar->SetText(siiConvert, con ? con->GetConvertedMsg() : std::string());
    TVtLineList* list = con ? con->GetList() : nullptr;
    bar->SetText(siiCodePage,
                 session->SupportsLines() && list ? VtComCodePageCaption(list->GetCodePage()) : std::string());
    const bool codePageList = session->SupportsLines() && con && error.empty() && !con->GetCodePageNoEdit();
    bar->SetOnDropDown(siiCodePage,
                       codePageList ? VtMethod<&TFileView::SpecInfoCodePageListClick>(this) : TNotifyEvent());
  }
  PostCallback([bar, alive = std::weak_ptr<bool>(FAlive)] {
    if (!alive.expired() && *alive.lock()) bar->DoResize();
  });
}

void TFileView::SessionConLoaded(void* Sender, TFileSide Side)
{
  SessionSpecChecked(Sender, Side);
  TFileSession* session = GetSession();
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : SpecInfoBars[Side];
  if (!bar || session->Verb() == verbPatch || !session->SupportsLines() || bar->Count() <= siiLineStyle) return;
  TFileContent* con = session->GetCon(Side);
  TVtLineList* list = con ? con->GetList() : nullptr;
  bar->SetText(siiLineStyle,
               bar->Text(siiError).empty() && list ? LineStyleText(list->GetEndingStyle()) : std::string());
}

void TFileView::SessionConCleared(void* /*Sender*/, TFileSide Side)
{
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : SpecInfoBars[Side];
  if (!bar || bar->Count() == 0) return;
  const bool patch = GetSession()->Verb() == verbPatch;
  bar->SetImageIndex(siiError, -1);
  bar->SetSimpleImageIndex(-1);
  bar->SetSimpleText({});
  for (int i = 0; i < bar->Count(); ++i)
    if (patch || i != siiFormat) bar->SetText(i, {});
  PostCallback([bar, alive = std::weak_ptr<bool>(FAlive)] {
    if (!alive.expired() && *alive.lock()) bar->DoResize();
  });
}

void TFileView::SessionFormatsUpdated(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  if (session->Verb() != verbEdit && !FindAction("FileFormat")) return;
  for (const TFileSide side : InputSides) {
    TUiSpeedBar* bar = SpecInfoBars[side];
    if (!session->Supports(side) || !bar || bar->Count() <= siiFormat) continue;
    std::string name;
    if (!session->GetSpecs(side).empty() || session->SupportsAnyEditing())
      if (TFileFormat* format = session->GetFormats(side)) {
        name = format->Name();
        if (name.empty()) name = VtLoadResString(SEverythingElse);
      }
    bar->SetText(siiFormat, name);
    bar->DoResize();
  }
}

bool TFileView::SpecInfoBarEquals(int Index)
{
  TUiSpeedBar* left = SpecInfoBars[fsLeft];
  TUiSpeedBar* right = SpecInfoBars[fsRight];
  return left && right && Index < left->Count() && Index < right->Count() && left->Text(Index) == right->Text(Index);
}

void TFileView::UpdateSpecInfo()
{
  FileNeeds.Exclude(needViewSpecInfo);
  TUiAction* action = FindAction("ShowSpecInfo");
  bool show = !action || action->Checked();
  if (!show)
    if (TFileSession* session = GetSession())
      for (const TFileSide side : InputSides) {
        if (!session->Supports(side)) continue;
        TFileContent* con = session->GetCon(side);
        TUiSpeedBar* bar = SpecInfoBars[side];
        if ((con && !con->ErrorMsg().empty()) || (bar && !bar->SimpleText().empty())) show = true;
      }
  for (const TFileSide side : InputSides)
    if (TUiSpeedBar* bar = SpecInfoBars[side]) bar->SetVisible(show);
  if (MergeSpecPanel && SpecBars[fsLeft]) {
    const int barHeight = SpecBars[fsLeft]->Height();
    int infoHeight = 0;
    for (const TFileSide side : InputSides)
      if (TUiSpeedBar* bar = SpecInfoBars[side]) {
        bar->SetTop(barHeight);
        infoHeight = bar->Height();
      }
    MergeSpecPanel->SetHeight(barHeight + (show ? infoHeight : 0));
  }
}

// --- Swapping

void TFileView::SwapExecute(void* Sender)
{
  TSessionView::SwapExecute(Sender);
  TUiSpecComboBox* l = SpecEdits[fsLeft];
  TUiSpecComboBox* r = SpecEdits[fsRight];
  if (l && r) {
    const std::string hint = l->EmptyText();
    l->SetEmptyText(r->EmptyText());
    r->SetEmptyText(hint);
    const TImageIndex image = l->PreImageIndex();
    l->SetPreImageIndex(r->PreImageIndex());
    r->SetPreImageIndex(image);
    const std::string pre = l->PreTitle();
    l->SetPreTitle(r->PreTitle());
    r->SetPreTitle(pre);
    const std::string post = l->PostTitle();
    l->SetPostTitle(r->PostTitle());
    r->SetPostTitle(post);
    const TNotifyEvent lChange = l->OnChange;
    const TNotifyEvent rChange = r->OnChange;
    l->OnChange = {};
    r->OnChange = {};
    const std::string text = l->Text();
    l->SetText(r->Text());
    r->SetText(text);
    l->OnChange = lChange;
    r->OnChange = rChange;
    const std::string title = l->Title();
    l->SetTitle(r->Title());
    r->SetTitle(title);
  }
  if (AcceptBtns[fsLeft] && AcceptBtns[fsRight]) {
    const bool enabled = AcceptBtns[fsLeft]->Enabled();
    AcceptBtns[fsLeft]->SetEnabled(AcceptBtns[fsRight]->Enabled());
    AcceptBtns[fsRight]->SetEnabled(enabled);
  }
  if (GetSession() && GetSession()->SupportsEditing(fsLeft) && SaveBtns[fsLeft] && SaveBtns[fsRight]) {
    TUiToolButton* a = SaveBtns[fsLeft];
    TUiToolButton* b = SaveBtns[fsRight];
    const bool enabled = a->Enabled();
    const TImageIndex image = a->ImageIndex();
    const std::string hint = a->Hint();
    // The wanted visibility: the toolbar's own pass would undo a plain one.
    const bool visible = a->WantVisible();
    a->SetEnabled(b->Enabled());
    a->SetImageIndex(b->ImageIndex());
    a->SetHint(b->Hint());
    a->SetWantVisible(b->WantVisible());
    a->UpdateVisible();
    b->SetEnabled(enabled);
    b->SetImageIndex(image);
    b->SetHint(hint);
    b->SetWantVisible(visible);
    b->UpdateVisible();
  }
  TUiSpeedBar* li = SpecInfoBars[fsLeft];
  TUiSpeedBar* ri = SpecInfoBars[fsRight];
  if (li && ri) {
    const int count = std::min(li->Count(), ri->Count());
    for (int i = 0; i < count; ++i) {
      const TImageIndex image = li->ImageIndex(i);
      const TColor color = li->UnderlineColor(i);
      const std::string text = li->Text(i);
      li->SetImageIndex(i, ri->ImageIndex(i));
      li->SetUnderlineColor(i, ri->UnderlineColor(i));
      li->SetText(i, ri->Text(i));
      ri->SetImageIndex(i, image);
      ri->SetUnderlineColor(i, color);
      ri->SetText(i, text);
    }
    li->DoResize();
    ri->DoResize();
  }
  for (const TFileSide side : {fsLeft, fsRight})
    PostSpecBarResize(side);
}

// --- Dropping files

TFileSide TFileView::DropFilesSide(int X, int Y)
{
  TControl* control = ControlAtPoint(this, {X, Y});
  TFileSession* session = GetSession();
  if (control && session)
    for (const TFileSide side : AllSides) {
      if (!session->Supports(side)) continue;
      if (SpecEdits[side] && control == SpecEdits[side]) return side;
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
  if (DirCompareSessionClass && (AreDirs || SpecsAreArchives(list))) {
    DvSessionDirViewNew(StringsToDirData(list), this);
    return;
  }
  if (session->Verb() == verbPatch) {
    FileViewNew(StringsToFileData(list), this, nullptr, false);
    return;
  }
  const TFileSide side = DropFilesSide(X, Y);
  if (specs.size() == 1) {
    if (TUiSpecComboBox* edit = SpecEdits[side]) SetEditText(*edit, specs[0]);
  } else {
    std::size_t next = 0;
    for (const TFileSide s : AllSides) {
      if (next == specs.size()) break;
      if (TUiSpecComboBox* edit = SpecEdits[s]) SetEditText(*edit, specs[next++]);
    }
  }
  SpecAccept(side, false);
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
  TNotifyEvent onClick;
  if (GetSession() && GetSession()->GetCanDiffFile())
    if (TUiAction* action = FindAction(Next ? "DiffFileNext" : "DiffFilePrev")) {
      caption = action->ShortHint();
      if (const std::string key = action->ShortCutStr(); !key.empty()) caption += " (" + key + ")";
      onClick = Next ? VtMethod<&TFileView::DiffFileNextLinkClick>(this)
                     : VtMethod<&TFileView::DiffFilePrevLinkClick>(this);
    }
  ShowOtherNoneMessage(message, Next, Wrapped, caption, onClick);
}

// ---------------------------------------------------------------------------

std::string FileStatToStr(TFileStat Stat, bool Merge)
{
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
