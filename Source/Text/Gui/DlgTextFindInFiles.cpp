/*
 * Lets the user search for text in the files under a folder and browse the hits. The dialog
 * collects the criteria, saves them in a persistent state object and hands them to the results
 * panel of its owner's window. The panel starts one job that walks the folder tree and gives each
 * matching file to a small set of worker jobs. Hits return in walking order and reach the panel in
 * batches through Synchronize. The panel keeps them in a list that its tree's leaves index by tag.
 * Closing, restarting or destroying the panel cancels the running job context, and its completion
 * handler sets the final status.
 */
#include "DlgTextFindInFiles.h"

#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvImages.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvSpecDlgs.h"
#include "FrameFileFind.h"
#include "TextSession.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImages.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiSimpleTree.h"
#include "UiSpecCtrls.h"
#include "UiStatusBar.h"
#include "ViewText.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtLineList.h"
#include "VtMainThread.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <typeinfo>
#include <utility>

// ---------------------------------------------------------------------------
// State

constinit const TVtPersistentClassRec TTextFindInFilesState::ClassRec =
    VtClassRec<TTextFindInFilesState>("TTextFindInFilesState", [] {
      // The default of 300 for Ratio repeats the value the constructor sets, so change the two
      // together.
      return VtProps(VtBoolsProp("CaseSensitive", ipCaseSensitive).Default(false),
                     VtProp<&TTextFindInFilesState::FDirItems>("DirItems"),
                     VtProp<&TTextFindInFilesState::FFindItems>("FindItems"),
                     VtBoolsProp("IsRegExp", ipIsRegExp).Default(false),
                     VtProp<&TTextFindInFilesState::FMaskItems>("MaskItems"),
                     VtIntsProp<&TVtPersistentParent::SetRatios>("Ratio", ipRatio).Default(300),
                     VtBoolsProp("SubDirs", ipSubDirs).Default(false),
                     VtBoolsProp("WholeWords", ipWholeWords).Default(false));
    });

namespace {
const TPrefsClassRegistration<TTextFindInFilesState> TextFindInFilesStateRegistration(GetStateClasses());
}  // namespace

TTextFindInFilesState::TTextFindInFilesState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FDirItems(std::make_unique<TVtMRUStringList>()),
      FFindItems(std::make_unique<TVtMRUStringList>()),
      FMaskItems(std::make_unique<TVtMRUStringList>())
{
  // The first length is taken from ipWholeWords, so a flag added with a higher index needs it
  // raised.
  SetArrayLengths(ipWholeWords + 1, 0, 1, 0);
  // The ratio is in thousandths of the panel's maximum height: 300 is 30 percent.
  SetIntsEx(ipRatio, 300);
  for (TVtMRUStringList* list : {FDirItems.get(), FFindItems.get(), FMaskItems.get()}) {
    // Case-sensitive lists keep entries apart that differ only in case, such as a search for "Foo"
    // and one for "foo".
    list->SetCaseSensitive(true);
    RegisterStrList(*list);
  }
}

TTextFindInFilesState::~TTextFindInFilesState() = default;

// Maps a child list back to its property index by address, and leaves any other child to the base
// class.
std::int32_t TTextFindInFilesState::PropIndexOf(const void* Child) const
{
  if (Child == FDirItems.get()) return ipDirItems;
  if (Child == FFindItems.get()) return ipFindItems;
  if (Child == FMaskItems.get()) return ipMaskItems;
  return TInherited::PropIndexOf(Child);
}

TTextFindInFilesState& TextFindInFilesState() { return GetInstance<TTextFindInFilesState>(*StateManager); }

// ---------------------------------------------------------------------------
// Dialog

namespace {

TUiLabel* FifLabel(TWinControl* AParent, const char* AName, int ALeft, int ATop, const TVtResourceString& ACaption)
{
  auto* label = new TUiLabel(AParent);
  label->SetName(AName);
  label->SetParent(AParent);
  label->SetBounds(ALeft, ATop, 250, 15);
  label->SetCaption(VtLoadResString(ACaption));
  return label;
}

TUiCheckBox* FifCheck(TTextFindInFilesDialog* ADialog, const char* AName, int ALeft, int ATop,
                      const TVtResourceString& ACaption)
{
  auto* box = new TUiCheckBox(ADialog);
  box->SetName(AName);
  box->SetParent(ADialog);
  box->SetBounds(ALeft, ATop, 160, 19);
  box->SetCaption(VtLoadResString(ACaption));
  // Clicks and changes share one handler. It only recomputes what is enabled, so running twice for
  // one action does no harm.
  box->OnClick = VtMethod<&TTextFindInFilesDialog::SomethingChangedClick>(ADialog);
  box->OnChange = VtMethod<&TTextFindInFilesDialog::SomethingChangedClick>(ADialog);
  return box;
}

TUiComboBox* FifCombo(TTextFindInFilesDialog* ADialog, const char* AName, int ATop, int AWidth)
{
  auto* box = new TUiComboBox(ADialog);
  box->SetName(AName);
  box->SetParent(ADialog);
  box->SetBounds(8, ATop, AWidth, 22);
  box->SetStyle(csDropDown);
  box->SetIsMRU(true);
  box->OnChange = VtMethod<&TTextFindInFilesDialog::SomethingChangedClick>(ADialog);
  return box;
}

// Replaces the combo's items with the history in the same order, so index 0 of the combo is the
// first history entry.
void FifFill(TStrings& AItems, const TVtMRUStringList& AList)
{
  AItems.Clear();
  for (int i = 0; i < AList.Count(); ++i) AItems.Add(AList.Strings(i));
}

}  // namespace

TTextFindInFilesDialog::TTextFindInFilesDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // The order of creation matters here: the change handlers are attached to the edits long before
  // OkBtn exists, which is why EnableControls tests for it.
  Design([this] {
    SetName("TextFindInFilesDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetHelpKeyword("DlgTextFindInFiles");
    SetClientWidth(337);
    SetClientHeight(265);
    FindStrLbl = FifLabel(this, "FindStrLbl", 8, 8, STextFindStr);
    FindStrEdit = FifCombo(this, "FindStrEdit", 25, 285);
    FindStrLbl->SetFocusControl(FindStrEdit);
    FindREBtn = new TUiSpeedButton(this);
    FindREBtn->SetName("FindREBtn");
    FindREBtn->SetParent(this);
    FindREBtn->SetBounds(298, 25, 31, 22);
    FindREBtn->SetCaption("(.*)");
    FindREBtn->SetHint(VtLoadResString(STextFindInsertRE));
    FindREBtn->SetShowHint(true);
    FindREBtn->SetDropDown(true);
    FindREBtn->SetDropDownOnClick(true);
    FindREPopup = FileFindCreateREPopup(this, "FindREPopup", VtMethod<&TTextFindInFilesDialog::FindREItemClick>(this));
    FindREBtn->SetPopupMenu(FindREPopup);
    DirLbl = FifLabel(this, "DirLbl", 8, 55, STextFindDir);
    DirEdit = new TUiSpecComboBar(this);
    DirEdit->SetName("DirEdit");
    DirEdit->SetParent(this);
    DirEdit->SetBounds(8, 72, 321, 22);
    DirEdit->SetIsMRU(true);
    DirEdit->SetSupportsProfile(true);
    DirEdit->SetOnChange(VtMethod<&TTextFindInFilesDialog::SomethingChangedClick>(this));
    DirEdit->SetAutoCompleteEx(acDirs);
    DirEdit->SetOnBrowse(VtMethod<&TTextFindInFilesDialog::DirEditBrowse>(this));
    DirEdit->SetOnUpdateTitles(VtMethod<&TTextFindInFilesDialog::DirEditUpdateTitles>(this));
    // The label must point at the inner edit field, as DirEdit itself is a compound control.
    DirLbl->SetFocusControl(&DirEdit->Field());
    MaskLbl = FifLabel(this, "MaskLbl", 8, 102, STextFindMask);
    MaskEdit = FifCombo(this, "MaskEdit", 119, 321);
    MaskLbl->SetFocusControl(MaskEdit);
    CaseSensitiveEdit = FifCheck(this, "CaseSensitiveEdit", 8, 151, STextFindCase);
    WholeWordsEdit = FifCheck(this, "WholeWordsEdit", 8, 174, STextFindWholeWords);
    IsRegExpEdit = FifCheck(this, "IsRegExpEdit", 172, 151, STextFindIsRegExp);
    SubDirsEdit = FifCheck(this, "SubDirsEdit", 172, 197, STextFindSubDirs);
    REHelpBtn = new TUiButton(this);
    REHelpBtn->SetName("REHelpBtn");
    REHelpBtn->SetParent(this);
    REHelpBtn->SetBounds(192, 172, 110, 22);
    REHelpBtn->SetCaption(VtLoadResString(STextFindREHelp));
    REHelpBtn->OnClick = VtMethod<&TTextFindInFilesDialog::REHelpBtnClick>(this);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    // 265 repeats the client height set above, which puts the button row at the bottom edge.
    // Change both together.
    BtnPanel->SetTop(265 - BtnPanel->Height());
    OkBtn->OnClick = VtMethod<&TTextFindInFilesDialog::OkClick>(this);
  });
}

void TTextFindInFilesDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STextFindInFiles));
}

void TTextFindInFilesDialog::DoShow()
{
  TDvDialog::DoShow();
  FormShow();
}

// Returns while the dialog is still open. The dialog is set to release itself, so the caller must
// not delete the returned pointer.
TTextFindInFilesDialog* TTextFindInFilesDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& ADir)
{
  auto* dialog = new TTextFindInFilesDialog(AOwner);
  dialog->Autorelease();
  // Has to be set before the dialog is shown, because FormShow reads it to fill the folder list.
  dialog->FInitialDir = ADir;
  dialog->ShowModalAsync(TVtModalDoneProc([dialog](bool OK) {
    if (OK) dialog->Accepted();
  }));
  return dialog;
}

// Loads the saved history and options into the controls each time the dialog is shown, then
// updates the enabled states once at the end.
void TTextFindInFilesDialog::FormShow()
{
  const TTextFindInFilesState& state = TextFindInFilesState();
  FifFill(FindStrEdit->Items(), state.FindItems());
  FindStrEdit->SetItemIndex(FindStrEdit->Items().Count() > 0 ? 0 : -1);
  FifFill(DirEdit->Items(), state.DirItems());
  if (!FInitialDir.empty()) {
    DirEdit->Items().Insert(0, FInitialDir);
    // The initial folder heads the list, but the newest history entry stays selected if there is
    // one. With history A, B and initial folder C the list is C, A, B with A selected; with no
    // history C is selected.
    DirEdit->SetItemIndex(DirEdit->Items().Count() > 1 ? 1 : 0);
  } else {
    DirEdit->SetItemIndex(DirEdit->Items().Count() > 0 ? 0 : -1);
  }
  FifFill(MaskEdit->Items(), state.MaskItems());
  MaskEdit->SetItemIndex(MaskEdit->Items().Count() > 0 ? 0 : -1);
  // With no saved mask the field would be empty and keep OK disabled.
  if (MaskEdit->Text().empty()) MaskEdit->SetText2("*.*");
  CaseSensitiveEdit->SetChecked(state.Bools(TTextFindInFilesState::ipCaseSensitive));
  WholeWordsEdit->SetChecked(state.Bools(TTextFindInFilesState::ipWholeWords));
  IsRegExpEdit->SetChecked(state.Bools(TTextFindInFilesState::ipIsRegExp));
  SubDirsEdit->SetChecked(state.Bools(TTextFindInFilesState::ipSubDirs));
  EnableControls();
}

void TTextFindInFilesDialog::EnableControls()
{
  // OkBtn is the last of the controls used here to be created, so once it is set the others exist
  // as well.
  if (!OkBtn) return;
  // Disabling the box does not clear it: its checked state still goes into GetFindDef and into the
  // saved state.
  WholeWordsEdit->SetEnabled(!IsRegExpEdit->Checked());
  REHelpBtn->SetEnabled(IsRegExpEdit->Checked());
  OkBtn->SetEnabled(!FindStrEdit->Text().empty() && !DirEdit->Text().empty() && !MaskEdit->Text().empty());
}

// Both Validate and the panel's Init take their settings from here, so the search runs with
// exactly what was validated.
TVtFindDef TTextFindInFilesDialog::GetFindDef() const
{
  TVtFindDef def;
  def.FindStr = FindStrEdit->Text();
  def.CaseSensitive = CaseSensitiveEdit->Checked();
  def.WholeWords = WholeWordsEdit->Checked();
  def.IsRegExp = IsRegExpEdit->Checked();
  return def;
}

// An empty result means the criteria are valid; otherwise it is the message that OkClick shows.
std::string TTextFindInFilesDialog::Validate() const { return TVtFind::ValidateEx(GetFindDef(), {}); }
std::string TTextFindInFilesDialog::Dir() const { return DirEdit->Text(); }
std::string TTextFindInFilesDialog::Mask() const { return MaskEdit->Text(); }
bool TTextFindInFilesDialog::SubDirs() const { return SubDirsEdit->Checked(); }

void TTextFindInFilesDialog::OkClick(void* /*Sender*/)
{
  const std::string message = Validate();
  if (message.empty()) return;
  // Resetting the modal result keeps the dialog open, so the user can correct the search text
  // after reading the message.
  SetModalResult(mrNone);
  DvMessageDlgAsync(this, message, dmtError);
}

void TTextFindInFilesDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Sender must be a menu item of the expression popup, since the cast is unchecked; its Tag tells
// FileFindInsertRE what to insert. The regular expression option is switched on as well, because
// the inserted text only has its meaning there.
void TTextFindInFilesDialog::FindREItemClick(void* Sender)
{
  IsRegExpEdit->SetChecked(true);
  FileFindInsertRE(*FindStrEdit, static_cast<TUiMenuItem*>(Sender)->Tag());
  EnableControls();
}

void TTextFindInFilesDialog::REHelpBtnClick(void* /*Sender*/) { InvokeHelpTopic("Sample_Regular_Expressions"); }

void TTextFindInFilesDialog::DirEditBrowse(void* /*Sender*/, const std::string& ASpec, TUiSpecKind AKind,
                                           const TVtBrowseModalDoneProc& ADone)
{
  DvDirBrowse(this, ASpec, AKind, ADone);
}

void TTextFindInFilesDialog::DirEditUpdateTitles(void* /*Sender*/, int& AImageIndex, std::string& ATitle,
                                                 std::string& ASpec)
{
  DvSpecUpdateTitles(AImageIndex, ATitle, ASpec);
}

// Runs after the dialog was closed with OK. The criteria are saved first, so they are remembered
// even if no results panel is found to start the search.
void TTextFindInFilesDialog::Accepted()
{
  TTextFindInFilesState& state = TextFindInFilesState();
  state.FindItems().Add(FindStrEdit->Text());
  state.DirItems().Add(DirEdit->Text());
  state.MaskItems().Add(MaskEdit->Text());
  state.SetBools(TTextFindInFilesState::ipCaseSensitive, CaseSensitiveEdit->Checked());
  state.SetBools(TTextFindInFilesState::ipWholeWords, WholeWordsEdit->Checked());
  state.SetBools(TTextFindInFilesState::ipIsRegExp, IsRegExpEdit->Checked());
  state.SetBools(TTextFindInFilesState::ipSubDirs, SubDirsEdit->Checked());
  state.Save(true);
  // The panel is reached through the dialog's owner: owner control, its parent form, then that
  // form's results panel. If one of these is missing or of another type, no search starts.
  auto* owner = dynamic_cast<TControl*>(Owner());
  auto* window = owner ? dynamic_cast<TViewForm*>(GetParentForm(owner, false)) : nullptr;
  if (auto* panel = window ? dynamic_cast<TTextFindResultsPanel*>(window->ResultsPanel) : nullptr) panel->Init(*this);
}

// ---------------------------------------------------------------------------
// The search job

namespace {

// The UTF-16 length of the first ABytes bytes of AText.
int FifUtf16Length(std::string_view AText, std::size_t ABytes)
{
  // Needed because match positions are byte offsets in UTF-8 while the tree highlights by UTF-16
  // units: an "é" takes two bytes but one unit.
  return static_cast<int>(VtUtf8ToUtf16(AText.substr(0, std::min(ABytes, AText.size()))).size());
}

// A steady clock is used so that a change of the system time cannot stretch or cut the interval
// between flushes.
std::int64_t FifNowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One file's search as the walk hands it back: its hits in line order, the
// log lines it wrote and whether it was skipped.
struct TFifFileResult {
  std::vector<TTextFindResultsItem> Items;
  std::vector<std::string> Log;
  bool Skipped = false;
};

// Loads the entry into the left side of the slot's session and collects every match line by line.
// A file that cannot be loaded is marked as skipped with a log line and raises nothing, so the
// walk continues; a cancel does raise.
void FifSearchFile(TJob& AJob, IVfsEntry* AEntry, TSession& ASession, TVtFind& AFind, TFifFileResult& AResult)
{
  auto& text = static_cast<TFileSession&>(ASession);
  if (SessionManagerAssigned()) text.New(nullptr);
  text.SetEntry(fsLeft, AEntry);
  std::string error;
  const bool loaded = text.Generate(AJob.Context(), genCompareInfo, error);
  // Tested before the load result is looked at, so a load stopped by a cancel is not recorded as a
  // file that failed.
  CheckForCancel(&AJob);
  TFileContent* content = text.GetCon(fsLeft);
  // A load can report success and still leave an error on the content; that counts as a failure
  // too.
  if (loaded && content && !content->ErrorMsg().empty()) error = content->ErrorMsg();
  TVtLineList* lines = loaded && error.empty() && content ? content->GetList() : nullptr;
  if (!lines) {
    AResult.Skipped = true;
    AResult.Log.push_back(Format(VtLoadResString(STextFindSkipFailed), {AEntry->LogSpec(), error}));
    return;
  }
  const std::string spec = AEntry->Spec();
  bool limitLogged = false;
  // The line index is zero-based and the loop ends at the first index that does not exist, so an
  // empty list gives no hits.
  for (std::int32_t i = 0; lines->Exists(i); ++i) {
    CheckForCancel(&AJob);
    const std::string& line = lines->GetItems(i)->Text;
    AFind.SetInputStr(line);
    // String positions in the finder are one-based, hence the "- 1" wherever MatchIndex becomes a
    // byte count below.
    AFind.SetInputStrIndex(1);
    try {
      while (AFind.Match(true)) {
        TTextFindResultsItem item;
        item.Line = i;
        item.Spec = spec;
        item.LineStr = line;
        item.MatchIndex = AFind.GetMatchStrIndex();
        item.MatchLen = AFind.GetMatchStrLen();
        // Must stay identical to the prefix AddItems puts before the line, or the highlight
        // shifts.
        const std::string prefix = "(" + std::to_string(i + 1) + "): ";
        const int start = FifUtf16Length(line, static_cast<std::size_t>(item.MatchIndex - 1));
        item.HighlightStart = static_cast<int>(prefix.size()) + start + 1;
        item.HighlightLen =
            FifUtf16Length(line, static_cast<std::size_t>(item.MatchIndex - 1 + item.MatchLen)) - start;
        AResult.Items.push_back(std::move(item));
        // Continues at the position the finder names, so one line can yield several items.
        AFind.SetInputStrIndex(AFind.GetNextInputStrIndex());
      }
    } catch (const EVtRegExpr& e) {
      // The try block is inside the line loop, so an expression error gives up only the rest of
      // this line. Hits already found stay and the next line is tried. One log line per file is
      // enough, since the same expression may fail on many lines.
      if (!limitLogged)
        AResult.Log.push_back(Format(VtLoadResString(STextFindLimit), {AEntry->LogSpec()}) + ": " + e.Message());
      limitLogged = true;
    }
  }
}


// Searches one file on a worker with the session and finder of its slot;
// the walk takes its result once it completes, in walking order.
class TFifFileJob final : public TThreadJob {
public:
  TFifFileJob(TJobContext* AContext, IVfsEntryRef AEntry, TSession& ASession, TVtFind& AFind)
      : TThreadJob(AContext), FEntry(std::move(AEntry)), FSession(ASession), FFind(AFind)
  {
    SetInfoString("FindInFile");
  }
  // Written by the worker and read by the walk only after WaitFor, so it needs no lock.
  TFifFileResult Result;

protected:
  void Execute() override
  {
    TThreadJob::Execute();
    FifSearchFile(*this, FEntry.get(), FSession, FFind, Result);
  }

private:
  IVfsEntryRef FEntry;
  // Both references point into a slot of the walk. The slot must outlive the job and serve no
  // other job meanwhile.
  TSession& FSession;
  TVtFind& FFind;
};

}  // namespace

// The criteria are copied, so the job does not depend on the dialog. The panel is a plain pointer,
// which stays valid because the panel's destructor cancels the context and waits for it.
TTextFindInFilesJob::TTextFindInFilesJob(TJobContext* AContext, TTextFindResultsPanel* APanel, const std::string& ADir,
                                         const std::string& AMask, bool ASubDirs, const TVtFindDef& AFindDef)
    : TThreadJob(AContext), FPanel(APanel), FDir(ADir), FMask(AMask), FSubDirs(ASubDirs), FFindDef(AFindDef)
{
  SetInfoString("FindInFiles");
}

TTextFindInFilesJob::~TTextFindInFilesJob() = default;

// Hands the pending hits to the panel. After a flush at 1000 ms, hits taken at 1030 ms stay
// pending unless there are 1000 of them, and a call at 1050 ms sends them. There is no timer: a
// held batch goes out when a later file with hits is taken, or with the forced flush at the end of
// the walk.
void TTextFindInFilesJob::Flush(bool AForce)
{
  if (FPending.empty()) return;
  const std::int64_t now = FifNowMs();
  // The first hit at once, then batches at most every 50 ms.
  if (!AForce && FLastFlush != 0 && now - FLastFlush < 50 && FPending.size() < 1000) return;
  FLastFlush = now;
  std::vector<TTextFindResultsItem> batch = std::move(FPending);
  FPending.clear();
  TTextFindResultsPanel* panel = FPanel;
  // The batch is captured by reference, which relies on Synchronize returning only after the call
  // has run. Going through it keeps tree changes on the main thread.
  Synchronize([panel, &batch](TJob*) { panel->AddItems(std::move(batch)); });
}

// Walks the tree on its own thread and leaves loading and matching to the file jobs. An exception
// that leaves this method fails the whole search, and ContextCompleted reports it; trouble with a
// single file or subfolder is logged and counted in FSkipped.
void TTextFindInFilesJob::Execute()
{
  TThreadJob::Execute();
  TVfsGetEntryJob* resolve = VfsManager()->GetEntry(Context(), FDir);
  resolve->Run();
  const IVfsEntryRef root = resolve->Entry();
  if (!root || !root->IsContainer())
    throw EVtException(Format(VtLoadResString(STextFindFolderNotFound), {FDir}));

  const TSessionClass textClass = TextEditSessionClass;
  if (!textClass || !textClass->Factory) throw EVtException("No text edit session kind is registered");
  // Files load and match on the workers, a few at a time, each with the
  // session and finder of its slot; their results are taken in walking order,
  // so each file's hits stay together and the files keep the listing's order.
  struct TSlot {
    std::unique_ptr<TSession> Session;
    TVtFind Find;
    // Null marks the slot as idle.
    TFifFileJob* Job = nullptr;
  };
  // A quarter of the workers, but at least 2 and at most 8: 16 workers give 4 slots, 4 give 2 and
  // 64 give 8.
  const int width = std::clamp(JobDefaultMaxWorkers() / 4, 2, 8);
  // Sized once and never resized: the running queue holds pointers to the slots, and the file jobs
  // hold references into them.
  std::vector<TSlot> lanes(static_cast<std::size_t>(width));
  for (TSlot& slot : lanes) {
    slot.Session = textClass->CreateSession();
    slot.Find.SetFindDef(FFindDef);
  }
  std::deque<TSlot*> running;  // oldest first
  // A cancel or an error ends the walk only once no file job uses a slot.
  struct TDrain {
    std::deque<TSlot*>& Running;
    ~TDrain()
    {
      // All are cancelled before the first wait, so they wind down together. Locals are destroyed
      // in reverse order, so this runs while the queue and the slots still exist.
      for (TSlot* slot : Running) slot->Job->Cancel();
      for (TSlot* slot : Running) slot->Job->WaitFor();
    }
  } drain{running};
  // Waits for the oldest file job, passes on its log lines and hits, and returns its slot, now
  // idle. The queue must not be empty.
  const auto take = [&] {
    TSlot* slot = running.front();
    TFifFileJob* job = slot->Job;
    job->WaitFor();
    // The slot leaves the queue before anything below can raise, so the drain does not handle a
    // finished job again.
    running.pop_front();
    slot->Job = nullptr;
    // Asked before GetResult, so a cancelled search ends as cancelled and not with an error of the
    // file job.
    CheckForCancel(this);
    job->GetResult();  // raises what the file job raised
    TFifFileResult result = std::move(job->Result);
    for (const std::string& line : result.Log) Context()->Log(line, lmtWarning);
    if (result.Skipped) ++FSkipped;
    if (result.Items.empty()) return slot;
    FPending.insert(FPending.end(), std::make_move_iterator(result.Items.begin()),
                    std::make_move_iterator(result.Items.end()));
    Flush(false);
    return slot;
  };
  // Starts a file in an idle slot, or first takes the oldest result to free one. With two slots
  // and files A, B and C, C waits for A even if B is done already; that is the price of keeping
  // the order.
  const auto search = [&](const IVfsEntryRef& AFile) {
    TSlot* slot = nullptr;
    if (running.size() < lanes.size())
      for (TSlot& idle : lanes)
        if (!idle.Job) {
          slot = &idle;
          break;
        }
    if (!slot) slot = take();
    slot->Job = Context()->MakeJob<TFifFileJob>(AFile, *slot->Session, slot->Find);
    // Queued before it runs, so the drain covers the job from its start.
    running.push_back(slot);
    slot->Job->Run();
    Context()->Run();
  };

  // Depth first in listing order, with an explicit stack of the folders
  // being walked and the inodes that lead to them.
  struct TFrame {
    // The children are read completely on entry, and Next is the index of the one to visit next.
    std::vector<IVfsEntryRef> Children;
    std::size_t Next = 0;
  };
  std::vector<TFrame> stack;
  std::vector<std::int64_t> inodes;
  // Lists a folder and pushes it on both stacks. GetResult raises if the listing failed, and as it
  // comes before both pushes the two stacks stay the same height.
  const auto enter = [&](IVfsEntry* AFolder) {
    TJob* listing = AFolder->EnumChildren(Context(), true);
    Context()->Run();
    listing->GetResult();
    TFrame frame;
    if (const IVfsEnumEntriesExRef children = VfsEnumJobResult(listing)) {
      children->Reset();
      for (IVfsEntryRef child; children->Next(child);) frame.Children.push_back(child);
    }
    stack.push_back(std::move(frame));
    inodes.push_back(AFolder->Inode());
  };
  // Outside the try block used for subfolders, so a start folder that cannot be listed fails the
  // search.
  enter(root.get());
  while (!stack.empty()) {
    CheckForCancel(this);
    // Fetched anew in each round, because entering a subfolder may reallocate the stack and leave
    // this reference dangling.
    TFrame& frame = stack.back();
    if (frame.Next >= frame.Children.size()) {
      stack.pop_back();
      inodes.pop_back();
      continue;
    }
    // Next is advanced before the child is handled, so a folder that fails is not tried again. The
    // child is held by its own reference, as the frame may move.
    const IVfsEntryRef child = frame.Children[frame.Next++];
    if (child->IsContainer()) {
      if (!FSubDirs) continue;
      // -1 means there is no inode to compare. Otherwise only the folders on the current path are
      // checked, which stops loops; a folder reached by two separate paths is still searched
      // twice.
      const std::int64_t inode = child->IsDir() ? child->Inode() : -1;
      if (child->IsLinkRecursive(root.get()) ||
          (inode != -1 && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())) {
        Context()->Log(Format("Skipping %s: Recursive symlink", {child->LogSpec()}), lmtWarning);
        continue;
      }
      try {
        enter(child.get());
      } catch (const EJobCancelled&) {
        // Passed on ahead of the general handler, so a cancel ends the walk and is not logged as a
        // skipped folder.
        throw;
      } catch (const Exception& e) {
        // The listing's failure is this folder's alone: the search goes on.
        ++FSkipped;
        Context()->Log(Format(VtLoadResString(STextFindSkipFailed), {child->LogSpec(), e.Message()}), lmtWarning);
      }
      continue;
    }
    // The mask is tested against the full spec, not just the name, and only for files: folders are
    // entered whatever they are called.
    if (VtMatchesPathMaskSet(child->Spec(), FMask)) search(child);
  }
  while (!running.empty()) take();
  // Sends hits that were still held back by the time limit, once the last file job has been taken.
  Flush(true);
}

// ---------------------------------------------------------------------------
// The results panel

TResultsPanel* TTextFindResultsPanel::Create(TComponent* AOwner) { return new TTextFindResultsPanel(AOwner); }

namespace {
struct TFifRegistration {
  // Runs during static initialization and sets the factory through which a results panel is
  // created, so that code needs no knowledge of this class.
  TFifRegistration() { ResultsPanelClass = &TTextFindResultsPanel::Create; }
} FifRegistration;
}  // namespace

TTextFindResultsPanel::TTextFindResultsPanel(TComponent* AOwner) : TResultsPanel(AOwner)
{
  SetName("TextFindResultsPanel");
  FLog = new TDvLog(this);
  FLog->SetMaxSize(1000);
  FLog->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
  FLog->SetEnabled(true);
  SetBevelOuter(bvNone);
  SetCaption("");
  // The panel may have no splitter, in which case there is nothing to save a ratio from.
  if (Splitter()) {
    Splitter()->SetHeight(5);
    Splitter()->OnMoved = VtMethod<&TTextFindResultsPanel::SplitterMoved>(this);
  }

  HeaderPanel = new TUiPanel(this);
  HeaderPanel->SetName("HeaderPanel");
  HeaderPanel->SetParent(this);
  HeaderPanel->SetCaption("");
  HeaderPanel->SetBevelOuter(bvNone);
  HeaderPanel->SetAlign(alTop);
  HeaderPanel->SetHeight(20);
  TitleLbl = new TUiLabel(this);
  TitleLbl->SetName("TitleLbl");
  TitleLbl->SetParent(HeaderPanel);
  TitleLbl->SetBounds(8, 2, 400, 16);
  CloseImage = new TUiSpeedButton(this);
  CloseImage->SetName("CloseImage");
  CloseImage->SetParent(HeaderPanel);
  CloseImage->SetFlat(true);
  CloseImage->SetCaption("");
  CloseImage->SetShowCaption(false);
  CloseImage->SetWidth(20);
  FetchCloseImage();
  CloseImage->SetAlign(alRight);
  CloseImage->OnClick = VtMethod<&TTextFindResultsPanel::CloseClick>(this);

  StatusBar = new TUiStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetSimplePanel(false);
  // The counts and the final message need more room than the status.
  StatusBar->Panels().Add()->SetWidth(150);
  StatusBar->Panels().Add()->SetWidth(450);

  TreeView = new TUiSimpleTreeView(this);
  TreeView->SetName("TreeView");
  TreeView->SetParent(this);
  TreeView->SetAlign(alClient);
  TreeView->OnCurChanged = VtMethod<&TTextFindResultsPanel::TreeViewCurChanged>(this);
  TreeView->OnDblClick = VtMethod<&TTextFindResultsPanel::OpenClick>(this);
  TreeView->OnGetHighlight = VtMethod<&TTextFindResultsPanel::TreeViewGetHighlight>(this);

  PopupMenu = new TUiPopupMenu(this);
  PopupMenu->SetName("PopupMenu");
  // Creates a menu item and appends it, so the order of the calls below is the order in the menu.
  const auto item = [&](const char* Name, const TVtResourceString& Caption, TNotifyEvent OnClick) {
    auto* m = new TUiMenuItem(this);
    m->SetName(Name);
    m->Init(VtLoadResString(Caption), "", OnClick, 0);
    PopupMenu->Items()->Add(m);
    return m;
  };
  OpenItem = item("OpenItem", STextFindOpen, VtMethod<&TTextFindResultsPanel::OpenClick>(this));
  OpenItem->SetDefault(true);
  OpenWindowItem = item("OpenWindowItem", STextFindOpenWindow, VtMethod<&TTextFindResultsPanel::OpenWindowClick>(this));
  OpenAllItem = item("OpenAllItem", STextFindOpenAll, VtMethod<&TTextFindResultsPanel::OpenAllClick>(this));
  // Leaves room for the header, one tree row and the status bar. Start uses it as the lower bound
  // for the height.
  Constraints().SetMinHeight(HeaderPanel->Height() + TreeView->RowHeight() + StatusBar->Height());
  // Has to come after the menu items exist, as it disables them for the empty tree.
  TreeViewCurChanged(nullptr);
}

TTextFindResultsPanel::~TTextFindResultsPanel() { StopSearch(); }

// Ends a running search without reporting it; does nothing if there is none. The handler is
// removed first, because ContextCompleted would otherwise release FContext while it is in use
// here. The job pointers are cleared before the context that made the job is destroyed.
void TTextFindResultsPanel::StopSearch()
{
  if (!FContext) return;
  FContext->OnCompleted = {};
  FContext->Cancel();
  FContext->WaitForBad();
  FJobContext = nullptr;
  FJob = nullptr;
  FContext.reset();
}

void TTextFindResultsPanel::FetchCloseImage()
{
  // The tab-close picture of the screen's resolution and the appearance.
  if (TUiImageList* images = TUiImages::TabCloseImages(UiScreenPixelsPerInch())) {
    CloseImage->SetImages(images);
    CloseImage->SetImageIndex(0);
  }
}

void TTextFindResultsPanel::CMStyleChanged(TLMessage& Message)
{
  TResultsPanel::CMStyleChanged(Message);
  // A style change can arrive before the button has been created.
  if (CloseImage) FetchCloseImage();
}

void TTextFindResultsPanel::DoChangeScale(int M, int D, bool AAutoAdjust)
{
  TResultsPanel::DoChangeScale(M, D, AAutoAdjust);
  // The height only grows here: a 24 pixel label needs 28, while a 16 pixel label leaves 20 as it
  // is.
  if (HeaderPanel && TitleLbl) HeaderPanel->SetHeight(std::max(HeaderPanel->Height(), TitleLbl->Height() + 4));
}

// Panel 0 shows the state of the search, panel 1 the counts or the final message.
void TTextFindResultsPanel::SetStatus(int APanel, const std::string& AText)
{
  StatusBar->Panels().Items(APanel)->SetText(AText);
}

std::string TTextFindResultsPanel::StatusText(int APanel) const
{
  return StatusBar->Panels().Items(APanel)->Text();
}

void TTextFindResultsPanel::Init(TTextFindInFilesDialog& Dialog)
{
  Start(Dialog.GetFindDef(), Dialog.Dir(), Dialog.Mask(), Dialog.SubDirs());
}

// Ends any running search, resets the results and starts the new one. Everything that the hits and
// the completion touch is set up before the final Run.
void TTextFindResultsPanel::Start(const TVtFindDef& AFindDef, const std::string& ADir, const std::string& AMask,
                                  bool ASubDirs)
{
  if (FContext) {
    FContext->Cancel();
    FContext->WaitForBad();
    // The completion ran the cancelled status in; the context may be gone.
    StopSearch();
  }
  // Cleared together with FItems, because the leaf tags are indexes into that list.
  TreeView->GetItems().Clear();
  FItems.clear();
  FLog->Clear();
  TreeViewCurChanged(nullptr);
  FContext = std::make_unique<TJobContext>(this);
  FJobContext = FContext.get();
  FContext->OnCompleted = VtMethod<&TTextFindResultsPanel::ContextCompleted>(this);
  // Kept for Open, which passes on the criteria these hits were found with, whatever the dialog
  // has been set to since.
  FFindDef = AFindDef;
  FJob = FContext->MakeJob<TTextFindInFilesJob>(this, ADir, AMask, ASubDirs, AFindDef);
  TitleLbl->SetCaption(Format(VtLoadResString(STextFindSearchFor), {AFindDef.FindStr}));
  SetStatus(0, VtLoadResString(STextFindInProgress));
  SetStatus(1, "");
  // A visible panel keeps its height; a hidden one gets the saved share. With a maximum of 800 and
  // a ratio of 300 that is 240, or the minimum height if larger.
  if (!Visible() && MaxHeight() > 0)
    SetHeight(std::max(Constraints().MinHeight(),
                       MaxHeight() * TextFindInFilesState().Ints(TTextFindInFilesState::ipRatio) / 1000));
  SetAllVisible(true);
  FContext->Run();
}

// Appends a batch to the tree and the list. A file node is added when the spec differs from that
// of the last hit, so a batch that continues the previous file goes on under its node. This relies
// on the job delivering each file's hits together.
void TTextFindResultsPanel::AddItems(std::vector<TTextFindResultsItem>&& AItems)
{
  if (AItems.empty()) return;
  TUiSimpleTree& tree = TreeView->GetItems();
  const bool first = FItems.empty();
  for (TTextFindResultsItem& item : AItems) {
    PVtNode fileNode = nullptr;
    const int files = tree.GetChildCount(nullptr);
    if (FItems.empty() || FItems.back().Spec != item.Spec)
      fileNode = tree.AddNode(nullptr, false, item.Spec);
    else
      fileNode = tree.GetChild(nullptr, files - 1);
    const std::string text = "(" + std::to_string(item.Line + 1) + "): " + item.LineStr;
    // The tag is the index this hit gets in FItems, so the node has to be added before the
    // push_back below.
    tree.AddNode(fileNode, true, text, -1, static_cast<std::intptr_t>(FItems.size()));
    if (FItems.empty()) tree.SetExpanded(nullptr, true);
    tree.SetExpanded(fileNode, true);
    FItems.push_back(std::move(item));
  }
  SetStatus(1, Format(VtLoadResString(STextFindFound), {Count(), tree.GetChildCount(nullptr)}));
  // The first hits make the popup menu and "open all" available.
  if (first) TreeViewCurChanged(nullptr);
}

void TTextFindResultsPanel::ContextCompleted(void* /*Sender*/)
{
  if (!FContext) return;
  // The search job's own outcome counts: a listing or load that failed
  // inside the walk was logged and skipped, though it is a failed job of the
  // context.
  const TJobStatus status = FJob ? FJob->Status() : jsError;
  // Either the job or the context may be the one that carries the cancel.
  const bool cancelled = status == jsCancelled || FContext->Status() == jcsCancelled;
  const std::string error = FJob && status == jsError ? FJob->ErrorMessage() : FContext->ErrorMessage();
  const int skipped = FJob ? FJob->SkippedCount() : 0;
  SetStatus(0, VtLoadResString(cancelled ? STextFindCancelled
                               : status == jsSuccess ? STextFindCompleted
                                                     : STextFindError));
  // Counts already shown stay. The error text, or the note that nothing was found, appears only if
  // there were no hits.
  if (StatusText(1).empty()) SetStatus(1, !error.empty() ? error : VtLoadResString(STextFindNone));
  if (skipped > 0) SetStatus(1, StatusText(1) + "; " + Format(VtLoadResString(STextFindSkipped), {skipped}));
  // Freed from the event loop: the context is still reporting its end.
  TJobContext* done = FContext.release();
  // Clearing these along with FContext makes a later StopSearch do nothing and lets Start begin
  // afresh.
  FJobContext = nullptr;
  FJob = nullptr;
  VtQueueOnMainThread([done] { delete done; });
}

// Saves the height as thousandths of the maximum, the reverse of the calculation in Start: 200 of
// 800 gives 250. The test for zero also guards the division.
void TTextFindResultsPanel::SplitterMoved(void* /*Sender*/)
{
  const int max = MaxHeight();
  if (max <= 0) return;
  TTextFindInFilesState& state = TextFindInFilesState();
  state.SetRatios(TTextFindInFilesState::ipRatio, Height() * 1000 / max);
  state.Save(true);
}

// Only asks for the cancel and does not wait; ContextCompleted cleans up later. The hits found so
// far are kept.
void TTextFindResultsPanel::CloseClick(void* /*Sender*/)
{
  SetAllVisible(false);
  if (FContext) FContext->Cancel();
}

// Also called directly whenever the tree is emptied or gets its first hits, not just when the
// selection moves.
void TTextFindResultsPanel::TreeViewCurChanged(void* /*Sender*/)
{
  const PVtNode cur = TreeView->Cur().Node;
  const bool leaf = cur && cur->IsLeaf;
  const int files = TreeView->GetItems().GetChildCount(nullptr);
  OpenItem->SetEnabled(leaf);
  OpenWindowItem->SetEnabled(leaf);
  OpenAllItem->SetEnabled(files > 0);
  TreeView->SetPopupMenu(files > 0 ? PopupMenu : nullptr);
}

void TTextFindResultsPanel::TreeViewGetHighlight(void* /*Sender*/, PVtNode ANode, std::int32_t& AStart,
                                                 std::int32_t& ALen)
{
  // A length of zero means no highlight, which is the answer for file nodes and for tags outside
  // the list.
  AStart = 0;
  ALen = 0;
  if (!ANode || !ANode->IsLeaf) return;
  const std::intptr_t tag = TreeView->GetItems().GetTag(ANode);
  if (tag < 0 || tag >= static_cast<std::intptr_t>(FItems.size())) return;
  AStart = FItems[static_cast<std::size_t>(tag)].HighlightStart;
  ALen = FItems[static_cast<std::size_t>(tag)].HighlightLen;
}

void TTextFindResultsPanel::OpenClick(void* /*Sender*/)
{
  const PVtNode cur = TreeView->Cur().Node;
  if (cur && cur->IsLeaf) Open(cur, true, false);
}

void TTextFindResultsPanel::OpenWindowClick(void* /*Sender*/)
{
  const PVtNode cur = TreeView->Cur().Node;
  if (cur && cur->IsLeaf) Open(cur, false, true);
}

// Opens the first hit of each file in a new tab of its own, without looking for one that already
// shows the file.
void TTextFindResultsPanel::OpenAllClick(void* /*Sender*/)
{
  TUiSimpleTree& tree = TreeView->GetItems();
  for (int i = 0, files = tree.GetChildCount(nullptr); i < files; ++i) {
    const PVtNode file = tree.GetChild(nullptr, i);
    if (tree.GetChildCount(file) > 0) Open(tree.GetChild(file, 0), false, false);
  }
}

namespace {

// A view whose session is exactly a text edit session.
TTextView* FifTextEditView(TView* AView)
{
  auto* view = dynamic_cast<TTextView*>(AView);
  TSession* session = view ? view->Session() : nullptr;
  if (!session) return nullptr;
  const TSession& exact = *session;
  // typeid compares the dynamic type, so a session of a class derived from TTextEditSession does
  // not count.
  return typeid(exact) == typeid(TTextEditSession) ? view : nullptr;
}

}  // namespace

// With AReuse it prefers a tab that already shows the file, then a blank one. Otherwise, or if
// neither is found, it opens a new tab, or a new window with ANewWindow. In each case it ends by
// moving to the hit.
void TTextFindResultsPanel::Open(PVtNode ANode, bool AReuse, bool ANewWindow)
{
  if (!ANode || !ANode->IsLeaf) return;
  const std::intptr_t tag = TreeView->GetItems().GetTag(ANode);
  if (tag < 0 || tag >= static_cast<std::intptr_t>(FItems.size())) return;
  // A copy, so the hit stays valid even if the list is cleared while a view is being opened.
  const TTextFindResultsItem hit = FItems[static_cast<std::size_t>(tag)];
  auto* window = dynamic_cast<TViewForm*>(GetParentForm(this, false));
  if (!window) return;
  const int active = window->GetActiveTabIndex();
  // Tries the active tab first and then the others in tab order, so the user is not moved away
  // without need.
  const auto seek = [&](const auto& Matches) -> TTextView* {
    if (active >= 0)
      if (TTextView* view = FifTextEditView(window->GetViews(active)); view && Matches(*view)) return view;
    for (int i = 0; i < window->GetTabCount(); ++i)
      if (i != active)
        if (TTextView* view = FifTextEditView(window->GetViews(i)); view && Matches(*view)) return view;
    return nullptr;
  };
  TTextView* view = nullptr;
  bool load = false;
  if (AReuse) {
    // A view found here is not loaded again, so unsaved edits in it survive.
    view = seek([&](TTextView& V) { return V.GetSession()->GetSpecs(fsLeft) == hit.Spec; });
    if (!view) {
      view = seek([](TTextView& V) {
        TFileSession& s = *V.GetSession();
        TFileContent* con = s.GetCon(fsLeft);
        // Blank means no file name, nothing to save and nothing to undo, so loading the file into
        // it loses no work.
        return s.GetSpecs(fsLeft).empty() && (!con || !con->GetNeedsSave()) && !s.EditStack().GetCan(ekUndo);
      });
      load = view != nullptr;
    }
  }
  if (!view) {
    const TViewClass viewClass = GetSessionViewClass(TextEditSessionClass);
    if (!viewClass) return;
    if (ANewWindow) {
      auto* form = new TViewForm(viewClass, false, 0);
      form->Show();
      view = dynamic_cast<TTextView*>(form->ActiveView);
    } else {
      view = dynamic_cast<TTextView*>(window->AddTab(viewClass, window->GetTabCount(), false));
    }
    load = true;
  }
  if (!view) return;
  if (load) {
    // The session is reset before it gets the new spec, and the view is told last, when both are
    // in place.
    view->GetSession()->New(nullptr);
    view->GetSession()->SetSpecs(fsLeft, hit.Spec);
    view->SessionChanged();
  }
  // Looked up from the view rather than taken from window, since the view may be in a newly opened
  // one.
  if (auto* form = dynamic_cast<TViewForm*>(GetParentForm(view, false))) {
    form->SetActiveView(view);
    form->BringToFront();
  }
  // Line is zero-based, while MatchIndex is one-based and counted in bytes, just as the search
  // stored them.
  view->FindInFile(FFindDef, hit.Line, hit.MatchIndex, hit.MatchLen, hit.LineStr);
}

// ---------------------------------------------------------------------------
// The command

void TextFindInFilesShow(TView* AView, const std::string& ADir)
{
  // The view becomes the dialog's owner, and through it Accepted finds the window whose panel
  // shows the results.
  TTextFindInFilesDialog::ShowModalAsyncEx(AView, ADir);
}
