/*
 * Runs the dialogs that choose a file to open or to save as, in a local folder, at a URL or in a
 * profile. The typed location and name are kept in FDirSpec and FFileName, and Reset writes them
 * into the fields. Lookups and listings run as jobs in one job context: FBusy is set when one
 * starts, input that arrives meanwhile is refused with a beep, and ContextCompleted clears it. A
 * folder is resolved, then listed, then filled into the view; OK looks up the name first and
 * closes only when ConfirmAccept agrees. The save variant reverses that check and can add fields
 * for code page and line endings.
 */
#include "DlgProfileFile.h"

#include "DlgFileConfirmSave.h"
#include "DvFileContent.h"
#include "DvFileSessionHelpers.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "DvRuntimeVars.h"
#include "DvSpecDlgs.h"
#include "DvSpecStrings.h"
#include "DvState.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "ViewFile.h"
#include "VtBeep.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QTreeView>

#include <algorithm>
#include <string>
#include <utility>

constinit const TVtPersistentClassRec TProfileFileOpenState::ClassRec =
    VtClassRec<TProfileFileOpenState>("TProfileFileOpenState", [] {
      return VtProps(VtProp<&TProfileFileOpenState::FMRUSpecs>("MRUSpecs"));
    });

namespace {
const TPrefsClassRegistration<TProfileFileOpenState> ProfileFileOpenStateRegistration(GetStateClasses());

// Design sizes (pixels at 96 per inch).
constexpr int PfWidth = 420;
constexpr int PfHeight = 360;
constexpr int PfMargin = 8;
constexpr int PfRow = 28;

// The spec as shown and remembered: a URL without its password.
std::string WithoutPassword(const std::string& ASpec)
{
  // A password in a URL stays in FDirSpec and FFileName and is left out only of what is displayed
  // or remembered.
  return VtIsURL(ASpec) ? VtURLWithoutPassword(ASpec) : ASpec;
}

// ASCII letters in lower case (extensions and their masks).
std::string AsciiLower(std::string S)
{
  for (char& c : S) c = VtAsciiLower(c);
  return S;
}

// The initial name's extension, lower case without its dot; empty for none.
std::string ExtensionOf(const std::string& AName)
{
  // "Report.TXT" gives "txt", which Fill turns into the mask "*.txt". A name without an extension
  // gives an empty string, and DoShow then offers no second filter.
  std::string ext = DvExtractFileExt(AName);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return AsciiLower(std::move(ext));
}

// The entry a list item shows (its data is the index in Entries).
IVfsEntry* EntryOfItem(const TVfsEntryDynArray& Entries, const TUiListItem* Item)
{
  if (!Item) return nullptr;
  const auto index = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(Item->Data()));
  // The index is checked against the current entries, so an item whose number is past the end
  // gives nullptr and not a stray entry; a negative number becomes a huge unsigned one and fails
  // the same check.
  return index < Entries.size() ? Entries[index].get() : nullptr;
}

// Whether a file named AName is an archive the file system opens as a
// folder.
bool IsArchiveName(const std::string& AName)
{
  return !AName.empty() && VtMatchesMaskSet(AName, VfsManager()->ArchiveMasks());
}

// Folders, and archives not opened yet, are entered.
bool IsEnterable(IVfsEntry* AEntry)
{
  // The order matters for cost only; the archive masks are consulted just for plain files.
  return AEntry->IsContainer() || (AEntry->IsFile() && IsArchiveName(AEntry->Name()));
}

}  // namespace

TProfileFileOpenState::TProfileFileOpenState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FMRUSpecs(std::make_unique<TVtMRUStringList>())
{
  RegisterStrList(*FMRUSpecs);
}

// ---------------------------------------------------------------------------
// Open

TProfileFileOpenDialog::TProfileFileOpenDialog(TComponent* AOwner) : TProfileFileOpenDialog(AOwner, false) {}

// Builds the controls at their design sizes, then loads texts and lays out the labels, whose
// widths depend on the captions. The job context is made last but for the profile listener, so
// Reset can already find its fields when a store change arrives.
TProfileFileOpenDialog::TProfileFileOpenDialog(TComponent* AOwner, bool AWithText)
    : TDvDialog(AOwner), FWithText(AWithText)
{
  Design([this] {
    SetName("ProfileFileOpenDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(PfWidth);
    SetClientHeight(PfHeight);
    Constraints().SetMinWidth(185);
    Constraints().SetMinHeight(190);

    DirPanel = new TUiPanel(this);
    DirPanel->SetName("DirPanel");
    DirPanel->SetParent(this);
    DirPanel->SetBevelOuter(bvNone);
    DirPanel->SetAlign(alTop);
    DirPanel->SetHeight(PfMargin + PfRow);
    DirUpOneLevelBtn = new TUiBitBtn(this);
    DirUpOneLevelBtn->SetName("DirUpOneLevelBtn");
    DirUpOneLevelBtn->SetParent(DirPanel);
    DirUpOneLevelBtn->SetBounds(PfWidth - PfMargin - 32, PfMargin, 32, 24);
    DirUpOneLevelBtn->SetAnchors({akTop, akRight});
    if (ImageManager) {
      DirUpOneLevelBtn->SetImages(ImageManager->MainImages);
      DirUpOneLevelBtn->SetImageIndex(imgUpOneLevel);
    }
    DirUpOneLevelBtn->SetShowHint(true);
    DirUpOneLevelBtn->OnClick = VtMethod<&TProfileFileOpenDialog::DirUpOneLevelClick>(this);
    DirEdit = new TUiSpecBar(this);
    DirEdit->SetName("DirEdit");
    DirEdit->SetParent(DirPanel);
    // The bar is 420 - 3 * 8 - 32 = 364 wide and ends at 372, which leaves a gap of 8 before the
    // button at 420 - 8 - 32 = 380.
    DirEdit->SetBounds(PfMargin, PfMargin, PfWidth - 3 * PfMargin - 32, 24);
    DirEdit->SetAnchors({akLeft, akTop, akRight});
    DirEdit->SetSupportsProfile(true);
    DirEdit->SetAllowDropFiles(false);
    DirEdit->SetAutoCompleteEx(acDirs);
    if (ImageManager) DirEdit->SetImages(ImageManager->MainImages);
    DirEdit->SetAcceptImageIndex(imgAccept);
    DirEdit->SetOnChange(VtMethod<&TProfileFileOpenDialog::DirEditChange>(this));
    DirEdit->SetOnBrowse(VtMethod<&TProfileFileOpenDialog::DirEditBrowse>(this));
    DirEdit->SetOnUpdateTitles(VtMethod<&TProfileFileOpenDialog::DirEditUpdateTitles>(this));
    if (TUiSpeedButton* accept = DirEdit->AcceptButton())
      accept->OnClick = VtMethod<&TProfileFileOpenDialog::DirAcceptClick>(this);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    // The button must not close the dialog by itself: OkClick starts a lookup, and the modal
    // result is set only after that has been answered.
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TProfileFileOpenDialog::OkClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);

    NamePanel = new TUiPanel(this);
    NamePanel->SetName("NamePanel");
    NamePanel->SetParent(this);
    NamePanel->SetBevelOuter(bvNone);
    NamePanel->SetAlign(alBottom);
    NameLbl = new TUiLabel(this);
    NameLbl->SetName("NameLbl");
    NameLbl->SetParent(NamePanel);
    NameEdit = new TUiComboBox(this);
    NameEdit->SetName("NameEdit");
    NameEdit->SetParent(NamePanel);
    NameEdit->SetAutoComplete(false);
    NameEdit->OnChange = VtMethod<&TProfileFileOpenDialog::NameEditChange>(this);
    NameLbl->SetFocusControl(NameEdit);
    FilterLbl = new TUiLabel(this);
    FilterLbl->SetName("FilterLbl");
    FilterLbl->SetParent(NamePanel);
    FilterEdit = new TUiComboBox(this);
    FilterEdit->SetName("FilterEdit");
    FilterEdit->SetParent(NamePanel);
    FilterEdit->SetStyle(csDropDownList);
    FilterEdit->OnChange = VtMethod<&TProfileFileOpenDialog::FilterEditChange>(this);
    FilterLbl->SetFocusControl(FilterEdit);

    ListView = new TUiListView(this);
    ListView->SetName("ListView");
    ListView->SetParent(this);
    ListView->SetAlign(alClient);
    ListView->SetReadOnly(true);
    ListView->SetRowSelect(true);
    ListView->Columns().Add()->SetWidth(PfWidth - 2 * PfMargin - 24);
    ListView->OnSelectItem = VtMethod<&TProfileFileOpenDialog::ListViewSelectItem>(this);
    ListView->OnDblClick = VtMethod<&TProfileFileOpenDialog::ListViewDblClick>(this);
  });
  SetCaption(VtLoadResString(SProfileFileOpenCaption));
  DirUpOneLevelBtn->SetHint(VtLoadResString(SProfileFileUpOneLevel));
  NameLbl->SetCaption(VtLoadResString(SProfileFileName));
  FilterLbl->SetCaption(VtLoadResString(SProfileFileFilter));
  LayoutFields(2);
  FImagesDark = UiDarkViews.load();
  ListView->SetSmallImages(DvShellImages(this));
  FContext = std::make_unique<TJobContext>(this);
  FContext->OnCompleted = VtMethod<&TProfileFileOpenDialog::ContextCompleted>(this);
  if (ProfileManager)
    ProfileManager->ChangeListeners.Add(VtMethod<&TProfileFileOpenDialog::ProfileManagerChanged>(this));
}

TProfileFileOpenDialog::~TProfileFileOpenDialog()
{
  // Set before anything else because waiting for the context below still runs job handlers. The
  // profile listener is removed before the wait too, since ProfileManagerChanged does not test
  // this flag and would write into the fields.
  FDestroying = true;
  *FAlive = false;
  if (ProfileManager)
    ProfileManager->ChangeListeners.Remove(VtMethod<&TProfileFileOpenDialog::ProfileManagerChanged>(this));
  // The handlers the wait runs see FDestroying and do nothing; the entries
  // go before the context.
  if (FContext->Status() != jcsNew && !FContext->IsCompleted()) {
    FContext->Cancel();
    FContext->WaitFor();
  }
  ListView->GetItems().Clear();
  FEntries.clear();
  FDirEntry = nullptr;
  FContext.reset();
}

void TProfileFileOpenDialog::CMStyleChanged(TLMessage& Message)
{
  TDvDialog::CMStyleChanged(Message);
  // Other style changes arrive here as well; the images are rebuilt only when the views switch
  // between dark and light.
  if (UiDarkViews.load() == FImagesDark) return;
  FImagesDark = UiDarkViews.load();
  // Holds the previous list until the end of the method, so it is deleted only after the view has
  // been given the new one.
  const std::unique_ptr<TCustomImageList> old(ListView->SmallImages());
  ListView->SetSmallImages(DvShellImages(this));
}

TProfileFileOpenState& TProfileFileOpenDialog::State() { return GetInstance<TProfileFileOpenState>(*StateManager); }

// Places label and field pairs in rows beside the widest label. With a widest label of 60 the
// fields start at 8 + 60 + 8 = 76 and are 420 - 76 - 8 = 336 wide in a client width of 420. Two
// rows make the panel 64 high, four make it 120.
void TProfileFileOpenDialog::LayoutFields(int ARows)
{
  std::vector<TUiLabel*> labels{NameLbl, FilterLbl};
  std::vector<TWinControl*> fields{NameEdit, FilterEdit};
  // While the base constructor runs, the object is not yet a save dialog and this cast gives
  // nullptr. The save constructor therefore calls the method again once its own fields exist.
  if (auto* save = dynamic_cast<TProfileFileSaveDialog*>(this); save && save->TextPanel) {
    labels.push_back(save->CodePageLbl);
    labels.push_back(save->LineEndingStyleLbl);
    fields.push_back(save->CodePageEdit);
    fields.push_back(save->LineEndingStyleEdit);
  }
  int widest = 0;
  for (TUiLabel* label : labels) {
    label->SetAutoSize(true);
    widest = std::max(widest, label->Width());
  }
  const int left = PfMargin + widest + PfMargin;
  NamePanel->SetHeight(ARows * PfRow + PfMargin);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The row restarts at 0 for the third label because the text fields lie in TextPanel, which
    // has its own origin. Tops are 8 and 36 in either panel.
    const int top = PfMargin + static_cast<int>(i % 2) * PfRow;
    labels[i]->SetLeft(PfMargin);
    labels[i]->SetTop(top + 4);
    fields[i]->SetBounds(left, top, ClientWidth() - left - PfMargin, 24);
    fields[i]->SetAnchors({akLeft, akTop, akRight});
  }
}

void TProfileFileOpenDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& ASpec, const std::string& ATitle,
                                              TVtBrowseModalDoneProc ADone)
{
  // The name has to be set before the dialog is shown, since DoShow fills the fields from it and
  // starts listing its folder. ADone gets the name with any password still in it, and gets it on
  // cancel as well.
  auto* dialog = new TProfileFileOpenDialog(AOwner);
  dialog->Autorelease();
  if (!ATitle.empty()) dialog->SetCaption(dialog->Caption() + " - " + ATitle);
  dialog->SetFileName(ASpec);
  dialog->ShowModalAsync(TVtModalResultProc([dialog, ADone = std::move(ADone)](TModalResult Result) {
    if (ADone) ADone(Result == mrOK, dialog->GetFileName());
  }));
}

void TProfileFileOpenDialog::SetFileName(const std::string& ASpec)
{
  FDirSpec = DvExtractFileDir(ASpec);
  FFileName = DvExtractFileName(ASpec);
  // Remembered apart from FFileName because typing changes that one. The initial name supplies the
  // extension filter and comes back when the user types a folder's name and presses OK.
  FInitialName = FFileName;
}

std::string TProfileFileOpenDialog::GetFileName() const
{
  // A name that is itself a URL or a profile spec is complete and replaces the folder; other names
  // are taken relative to FDirSpec.
  if (FFileName.empty() || VtIsURL(FFileName) || DvIsProfileSpec(FFileName)) return FFileName;
  return DvAddRelativePathToSpec(FDirSpec, FFileName);
}

void TProfileFileOpenDialog::DoShow()
{
  TDvDialog::DoShow();
  // One column of names, without a header.
  if (auto* view = qobject_cast<QTreeView*>(ListView->Widget())) view->setHeaderHidden(true);
  Reset();
  NameEdit->Items().Clear();
  if (StateManager) {
    const TVtMRUStringList& mru = State().MRUSpecs();
    for (int i = 0; i < mru.Count(); ++i) NameEdit->Items().Add(mru.Strings(i));
  }
  if (!FDirSpec.empty() && NameEdit->CanFocus()) NameEdit->SetFocus();
  FilterEdit->Items().Clear();
  FilterEdit->Items().Add(VtLoadResString(SProfileFileAllFiles) + " (*)");
  if (const std::string ext = ExtensionOf(FInitialName); !ext.empty())
    FilterEdit->Items().Add(Format(VtLoadResString(SProfileFileExtFiles), {VtUpperCase(ext)}) + " (*." + ext + ")");
  // Repeated because the filter list has its items only now; the first call found it without them
  // and could not select FFilterIndex.
  Reset();
  DirAcceptClick(nullptr);
}

// Writes the kept values into the fields. FResetting makes the change handlers ignore these
// writes; otherwise a URL shown without its password would be read back into FDirSpec or FFileName
// and the password lost.
void TProfileFileOpenDialog::Reset()
{
  FResetting = true;
  const auto done = VtOnScopeExit([this] { FResetting = false; });
  DirEdit->SetText(WithoutPassword(FDirSpec));
  NameEdit->SetText(WithoutPassword(FFileName));
  if (FFilterIndex < FilterEdit->Items().Count()) FilterEdit->SetItemIndex(FFilterIndex);
}

// Used by the change handlers to undo input made while a job runs. The fields are rewritten from a
// queued call, after the control has finished its own change, and the weak pointer lets a call
// that outlives the dialog do nothing.
void TProfileFileOpenDialog::ResetLater()
{
  const std::weak_ptr<bool> alive = FAlive;
  LclQueueCall(this, [this, alive] {
    if (alive.lock()) Reset();
  });
}

// Tells whether the location typed differs from the folder that is loaded. With "/srv/a" loaded
// and "/srv/b" typed it is true, and it stays true after a failed lookup, as FDirEntry is then
// still empty. An empty location is not pending.
bool TProfileFileOpenDialog::Pending() const
{
  return !FDirSpec.empty() && (!FDirEntry || FDirEntry->Spec() != FDirSpec);
}

// Expects the job to have been created in FContext already. Completion handlers call it too, to
// chain a listing to a lookup, so FBusy stays set until ContextCompleted.
void TProfileFileOpenDialog::StartJob()
{
  FBusy = true;
  UiSetCursor(this, crHourGlass);
  FContext->Run();
  EnableControls();
}

void TProfileFileOpenDialog::DirAcceptClick(void* /*Sender*/)
{
  if (FBusy) {
    VtBeep();
    return;
  }
  // Rows go before the entries because they carry indexes into FEntries. Dropping FDirEntry makes
  // the location pending until the lookup has succeeded.
  ListView->GetItems().Clear();
  FDirEntry = nullptr;
  FEntries.clear();
  if (FDirSpec.empty()) {
    EnableControls();
    return;
  }
  ResolveDir(FDirSpec);
}

void TProfileFileOpenDialog::ResolveDir(const std::string& ASpec)
{
  // A folder named like an archive is resolved as an archive, so that it
  // opens as the folder of its members.
  const std::string name = DvExtractFileName(ASpec);
  TJob* job = VfsManager()->GetEntry(FContext.get(), ASpec, IsArchiveName(name) ? name : std::string());
  job->OnCompleted = VtMethod<&TProfileFileOpenDialog::DirGetEntryCompleted>(this);
  StartJob();
}

void TProfileFileOpenDialog::DirGetEntryCompleted(void* /*Sender*/, TJob* AJob)
{
  if (FDestroying || AJob->Status() != jsSuccess) return;
  const IVfsEntryExRef entry = static_cast<TVfsGetEntryJob*>(AJob)->Entry();
  // A spec that leads to a plain file, or to nothing, leaves the list as it is and the location
  // pending.
  if (entry && entry->IsContainer()) SetDirEntry(entry.get());
}

// Makes AEntry the current folder and starts listing it. The location field then shows the entry's
// own spec, which may be spelled differently from what was typed.
void TProfileFileOpenDialog::SetDirEntry(IVfsEntry* AEntry)
{
  // Takes a reference first: the caller may pass a bare pointer into FEntries, and clearing that
  // array below could otherwise release the entry while it is in use.
  const IVfsEntryRef entry(AEntry);
  ListView->GetItems().Clear();
  FDirSpec = entry->Spec();
  FDirEntry = entry;
  FEntries.clear();
  TJob* job = entry->EnumChildren(FContext.get(), true);
  job->OnCompleted = VtMethod<&TProfileFileOpenDialog::EnumChildrenCompleted>(this);
  // A relative path was meant for the previous folder, so only its last part is kept: "sub/a.txt"
  // becomes "a.txt". A URL or a profile spec does not depend on the folder and stays whole.
  if (!VtIsURL(FFileName) && !DvIsProfileSpec(FFileName)) FFileName = DvExtractFileName(FFileName);
  StartJob();
  Reset();
}

void TProfileFileOpenDialog::EnumChildrenCompleted(void* /*Sender*/, TJob* AJob)
{
  if (FDestroying || AJob->Status() != jsSuccess) return;
  const IVfsEnumEntriesExRef listing = VfsEnumJobResult(AJob);
  if (!listing) return;
  // The entries are held here from now on, so the job's result can be released before the view is
  // filled.
  FEntries = EntryEnumToArray(listing.get(), false);
  AJob->FreeResult();
  Fill();
}

// Rebuilds the rows from FEntries, so changing the filter needs no new listing. Folders and
// archives stay visible under the extension filter, since they have to remain enterable.
void TProfileFileOpenDialog::Fill()
{
  ListView->IgnoreChanges = true;
  const auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
  TUiListItems& items = ListView->GetItems();
  items.BeginUpdate();
  // Scope guards run in reverse order, so the update ends while IgnoreChanges is still set.
  const auto done = VtOnScopeExit([&] { items.EndUpdate(); });
  items.Clear();
  const std::string ext = ExtensionOf(FInitialName);
  const std::string mask = "*." + ext;
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    IVfsEntry* entry = FEntries[i].get();
    // Both the spec and the mask are in lower case, so "A.TXT" passes "*.txt".
    if (FFilterIndex == 1 && !IsEnterable(entry) && !VtMatchesMaskSet(AsciiLower(entry->Spec()), mask)) continue;
    TUiListItem* item = items.Add();
    const std::string name = entry->Name();
    item->SetCaption(name);
    // Stores the position in FEntries and not the row. With a.txt, b.md and c.txt under the txt
    // filter, rows 0 and 1 carry 0 and 2.
    item->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    item->SetImageIndex(DvShellImageIndex(name, static_cast<std::uint32_t>(entry->DosAttr())));
  }
}


void TProfileFileOpenDialog::ContextCompleted(void* /*Sender*/)
{
  if (FDestroying) return;
  UiSetCursor(this, crDefault);
  FBusy = false;
  EnableControls();
  // A close asked for during a job is carried out here, after FBusy is cleared. The exchange
  // empties FCloseResult, so an old answer cannot close the dialog after a later job.
  if (const TModalResult result = std::exchange(FCloseResult, mrNone); result != mrNone) SetModalResult(result);
}

void TProfileFileOpenDialog::ProfileManagerChanged(void* /*Sender*/)
{
  Reset();
}

void TProfileFileOpenDialog::DirUpOneLevelClick(void* /*Sender*/)
{
  if (FBusy) {
    VtBeep();
    return;
  }
  // Before a folder has been loaded there is no parent to ask for, and a root has none to offer.
  if (!FDirEntry || FDirEntry->EntryType() == etRoot) return;
  if (const IVfsEntryRef parent = FDirEntry->Parent()) SetDirEntry(parent.get());
}

void TProfileFileOpenDialog::ListViewSelectItem(void* /*Sender*/, TUiListItem* Item, bool Selected)
{
  if (FBusy || !Selected) return;
  IVfsEntry* entry = EntryOfItem(FEntries, Item);
  // Selecting a folder or an archive leaves the name alone, so the proposed name survives browsing
  // to another folder.
  if (!entry || IsEnterable(entry)) return;
  FFileName = entry->Name();
  Reset();
  EnableControls();
}

// Enters folders directly, as their entry is at hand. An archive listed as a file has to be looked
// up again by ResolveDir to become a folder, and a plain file is taken as the name and confirmed
// as if OK had been clicked.
void TProfileFileOpenDialog::ListViewDblClick(void* /*Sender*/)
{
  if (FBusy) {
    VtBeep();
    return;
  }
  IVfsEntry* entry = EntryOfItem(FEntries, ListView->GetSelected());
  if (!entry) return;
  if (entry->IsContainer()) {
    SetDirEntry(entry);
    return;
  }
  if (IsEnterable(entry)) {
    ListView->GetItems().Clear();
    ResolveDir(entry->Spec());
    return;
  }
  FFileName = entry->Name();
  Reset();
  OkClick(nullptr);
}

void TProfileFileOpenDialog::DirEditChange(void* /*Sender*/)
{
  // Comes before the busy test, because SetDirEntry calls Reset while its listing job is running
  // and would otherwise beep and queue another Reset.
  if (FResetting) return;
  if (FBusy) {
    VtBeep();
    ResetLater();
    return;
  }
  FDirSpec = DirEdit->Text();
  EnableControls();
}

void TProfileFileOpenDialog::NameEditChange(void* /*Sender*/)
{
  if (FResetting) return;
  if (FBusy) {
    VtBeep();
    ResetLater();
    return;
  }
  FFileName = NameEdit->Text();
  EnableControls();
}

void TProfileFileOpenDialog::FilterEditChange(void* /*Sender*/)
{
  if (FResetting) return;
  if (FBusy) {
    VtBeep();
    ResetLater();
    return;
  }
  // With nothing selected the index is -1, which is raised to 0, the filter for all files.
  FFilterIndex = std::max(0, FilterEdit->ItemIndex());
  Fill();
}

void TProfileFileOpenDialog::DirEditBrowse(void* /*Sender*/, const std::string& /*Text*/, TUiSpecKind /*Kind*/,
                                           const TVtBrowseModalDoneProc& /*Done*/)
{
  if (FBusy) {
    VtBeep();
    return;
  }
  if (!DvProfileBrowseDlgAsync) return;
  const std::weak_ptr<bool> alive = FAlive;
  DvProfileBrowseDlgAsync(this, FDirSpec, "", [this, alive](bool Ok, const std::string& Spec) {
    if (!Ok || !alive.lock()) return;
    // The folder picked is handled like one typed and accepted: the kept spec changes first, the
    // field follows, and the lookup starts.
    FDirSpec = Spec;
    Reset();
    DirAcceptClick(nullptr);
  });
}

void TProfileFileOpenDialog::DirEditUpdateTitles(void* /*Sender*/, int& ImageIndex, std::string& /*PreTitle*/,
                                                 std::string& Title)
{
  std::string pre;
  DvSpecUpdateTitles(ImageIndex, pre, Title);
  if (!pre.empty()) Title = pre + Title;
}

// While a location is pending, OK and Cancel give up Enter and Escape, which IsShortcutEx then
// uses to load the location or to restore the loaded one. OK stays enabled as long as there is a
// name.
void TProfileFileOpenDialog::EnableControls()
{
  const bool pending = Pending();
  DirEdit->SetAcceptEnabled(pending);
  DirUpOneLevelBtn->SetEnabled(FDirEntry && FDirEntry->EntryType() != etRoot);
  OkBtn->SetDefault(!pending);
  CancelBtn->SetCancel(!pending);
  OkBtn->SetEnabled(!GetFileName().empty());
}

bool TProfileFileOpenDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  if (Shift.Empty() && Key == VK_RETURN && Pending()) {
    DirAcceptClick(nullptr);
    return true;
  }
  if (Shift.Empty() && Key == VK_ESCAPE && Pending()) {
    // Escape returns to the folder last loaded, or to an empty location if there is none; a second
    // Escape then reaches Cancel, as nothing is pending any more.
    FDirSpec = FDirEntry ? FDirEntry->Spec() : std::string();
    Reset();
    EnableControls();
    return true;
  }
  return TDvDialog::IsShortcutEx(Key, Shift);
}

// Starts the lookup of the name; GetEntryCompleted goes on from there. The folder typed is used
// even when it has not been loaded, since GetFileName joins the name to FDirSpec.
void TProfileFileOpenDialog::OkClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  if (FBusy) {
    VtBeep();
    return;
  }
  const std::string spec = GetFileName();
  if (spec.empty()) return;
  TJob* job = VfsManager()->GetEntry(FContext.get(), spec);
  job->OnCompleted = VtMethod<&TProfileFileOpenDialog::GetEntryCompleted>(this);
  StartJob();
}

void TProfileFileOpenDialog::GetEntryCompleted(void* /*Sender*/, TJob* AJob)
{
  if (FDestroying) return;
  if (AJob->Status() == jsCancelled) {
    // The context is still running in this handler, so the result is left for ContextCompleted to
    // apply.
    FCloseResult = mrCancel;
    return;
  }
  const IVfsEntryExRef entry =
      AJob->Status() == jsSuccess ? static_cast<TVfsGetEntryJob*>(AJob)->Entry() : IVfsEntryExRef();
  if (entry && entry->IsContainer()) {
    // The name led to a folder, which is entered instead of accepted. With "a.txt" proposed and
    // "sub" typed, the dialog lists sub and offers "a.txt" again.
    FFileName = FInitialName;
    SetDirEntry(entry.get());
    return;
  }
  const std::weak_ptr<bool> alive = FAlive;
  // A lookup without success passes a null entry: opening reports the file as not found, saving
  // goes ahead without a question. The answer may come at once or after a message box, when the
  // dialog could be gone, hence the weak pointer.
  ConfirmAccept(entry.get(), [this, alive](bool Accept) {
    if (alive.lock()) Accepted(Accept);
  });
}

void TProfileFileOpenDialog::Accepted(bool Accept)
{
  if (!Accept) return;
  // An immediate answer arrives while the lookup's context is still running, when CloseQuery would
  // refuse and cancel, so the result waits. After a message box the context has usually finished
  // and the dialog can close directly.
  if (FBusy) FCloseResult = mrOK;
  else SetModalResult(mrOK);
}

void TProfileFileOpenDialog::ConfirmAccept(IVfsEntry* AEntry, TVtModalDoneProc ADone)
{
  if (AEntry) {
    ADone(true);
    return;
  }
  DvMessageDlgAsync(this, FFileName + "\n" + VtLoadResString(SProfileFileNotFound), mtError, {mbOK},
                    TVtModalResultProc([ADone = std::move(ADone)](TModalResult) { ADone(false); }));
}

// Refuses to close while jobs run: it cancels them and keeps the result asked for, and
// ContextCompleted closes the dialog with it. A close without a result counts as Cancel.
bool TProfileFileOpenDialog::CloseQuery()
{
  if (FContext->Status() != jcsNew && !FContext->IsCompleted()) {
    FCloseResult = ModalResult() == mrNone ? mrCancel : ModalResult();
    FContext->Cancel();
    return false;
  }
  return TDvDialog::CloseQuery();
}

void TProfileFileOpenDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // Only an accepted name enters the remembered list, and the list is written at once.
  if (ModalResult() != mrOK || !StateManager) return;
  TProfileFileOpenState& state = State();
  state.MRUSpecs().Add(WithoutPassword(GetFileName()));
  state.SetModified(true);
  state.Save(true);
}

// ---------------------------------------------------------------------------
// Save

TProfileFileSaveDialog::TProfileFileSaveDialog(TComponent* AOwner, bool AWithText)
    : TProfileFileOpenDialog(AOwner, AWithText)
{
  SetName("ProfileFileSaveDialog");
  SetCaption(VtLoadResString(SProfileFileSaveCaption));
  // Without text fields TextPanel stays null, which the other methods use as the test for whether
  // there are text choices.
  if (!FWithText) return;
  TextPanel = new TUiPanel(this);
  TextPanel->SetName("TextPanel");
  TextPanel->SetParent(NamePanel);
  TextPanel->SetBevelOuter(bvNone);
  // The panel begins at 56, so its rows at 8 and 36 appear at 64 and 92 in NamePanel and continue
  // the spacing of 28 from the rows above.
  TextPanel->SetBounds(0, 2 * PfRow, NamePanel->Width(), 2 * PfRow);
  TextPanel->SetAnchors({akLeft, akTop, akRight});
  CodePageLbl = new TUiLabel(this);
  CodePageLbl->SetName("CodePageLbl");
  CodePageLbl->SetParent(TextPanel);
  CodePageLbl->SetCaption(VtLoadResString(SProfileFileCodePage));
  CodePageEdit = new TUiCodePageEdit(this);
  CodePageEdit->SetName("CodePageEdit");
  CodePageEdit->SetParent(TextPanel);
  CodePageEdit->SetAllowDetect(false);
  CodePageEdit->Init();
  CodePageLbl->SetFocusControl(CodePageEdit);
  LineEndingStyleLbl = new TUiLabel(this);
  LineEndingStyleLbl->SetName("LineEndingStyleLbl");
  LineEndingStyleLbl->SetParent(TextPanel);
  LineEndingStyleLbl->SetCaption(VtLoadResString(SProfileFileLineEnding));
  LineEndingStyleEdit = new TUiComboBox(this);
  LineEndingStyleEdit->SetName("LineEndingStyleEdit");
  LineEndingStyleEdit->SetParent(TextPanel);
  LineEndingStyleEdit->SetStyle(csDropDownList);
  LineEndingStyleLbl->SetFocusControl(LineEndingStyleEdit);
  LayoutFields(4);
  // The text fields sit in their panel at its own top.
  for (TControl* control : {static_cast<TControl*>(CodePageLbl), static_cast<TControl*>(LineEndingStyleLbl),
                            static_cast<TControl*>(CodePageEdit), static_cast<TControl*>(LineEndingStyleEdit)})
    control->SetTop(control->Top());
  // Two more rows add 56: the client height goes from 360 to 416 and the minimum height from 190
  // to 246, so the file list keeps its space.
  SetClientHeight(ClientHeight() + 2 * PfRow);
  Constraints().SetMinHeight(190 + 2 * PfRow);
  // The buttons stay below the taller fields.
  BtnPanel->SetTop(ClientHeight());
}

// Presets the text fields from the content to be saved. A style of lesNone hides the line ending
// choice.
void TProfileFileSaveDialog::SetTextChoices(std::uint32_t ACodePage, TVtLineEndingStyle AStyle)
{
  if (!TextPanel) return;
  CodePageEdit->SetValue(ACodePage);
  LineEndingStyleLbl->SetVisible(AStyle != lesNone);
  LineEndingStyleEdit->SetVisible(AStyle != lesNone);
  TStrings& items = LineEndingStyleEdit->Items();
  items.Clear();
  // A style that is not one of the valid ones gets an entry of its own with the value as its data,
  // so leaving it selected makes SaveData return that same value.
  if (!VtIsValidLineEndingStyle(AStyle))
    items.AddObject(VtLoadResString(SProfileFileNoChange), reinterpret_cast<void*>(static_cast<std::intptr_t>(AStyle)));
  items.AddObject(VtLoadResString(SProfileFileWindows), reinterpret_cast<void*>(static_cast<std::intptr_t>(lesWindows)));
  items.AddObject(VtLoadResString(SProfileFileUnix), reinterpret_cast<void*>(static_cast<std::intptr_t>(lesUnix)));
  items.AddObject(VtLoadResString(SProfileFileMac), reinterpret_cast<void*>(static_cast<std::intptr_t>(lesMac)));
  for (int i = 0; i < items.Count(); ++i)
    if (reinterpret_cast<std::intptr_t>(items.Objects(i)) == AStyle) LineEndingStyleEdit->SetItemIndex(i);
}

TFileSaveData TProfileFileSaveDialog::SaveData() const
{
  TFileSaveData data;
  if (!TextPanel) return data;
  data.CodePage = CodePageEdit->Value();
  const int index = LineEndingStyleEdit->ItemIndex();
  // The style travels in the item's data, because the positions shift by one when the extra entry
  // is present.
  data.LineEnding = index < 0 ? lesNone
                              : static_cast<TVtLineEndingStyle>(
                                    reinterpret_cast<std::intptr_t>(LineEndingStyleEdit->Items().Objects(index)));
  return data;
}

// The opposite of the check for opening: a free name is accepted at once, and an existing file
// needs a Yes. Closing the question in another way counts as No.
void TProfileFileSaveDialog::ConfirmAccept(IVfsEntry* AEntry, TVtModalDoneProc ADone)
{
  if (!AEntry) {
    ADone(true);
    return;
  }
  DvMessageDlgAsync(this, Format(VtLoadResString(SProfileFileReplace), {NameEdit->Text()}), mtWarning,
                    {mbYes, mbNo}, TVtModalResultProc([ADone = std::move(ADone)](TModalResult Result) {
                      ADone(Result == mrYes);
                    }));
}

void TProfileFileSaveDialog::ShowModalAsyncEx(TComponent* AOwner, TFileSession& ASession, TFileSide ASide,
                                              TVtModalDoneProc ADone)
{
  auto* dialog = new TProfileFileSaveDialog(AOwner, ASession.Noun() == nounText);
  dialog->Autorelease();
  if (ASession.Verb() != verbEdit) dialog->SetCaption(dialog->Caption() + " - " + VtLoadResString(*SFileSide[ASide]));
  dialog->SetFileName(DvFileSaveProposedName(ASession, ASide));
  if (const TFileContent* content = ASession.GetCon(ASide))
    if (const TVtLineList* list = content->GetList()) dialog->SetTextChoices(list->GetCodePage(), list->GetEndingStyle());
  // Kept as a bare pointer until the dialog is answered, so the session must outlive the dialog.
  TFileSession* session = &ASession;
  dialog->ShowModalAsync(TVtModalResultProc([dialog, session, ASide, ADone = std::move(ADone)](TModalResult Result) {
    if (Result != mrOK) {
      if (ADone) ADone(false);
      return;
    }
    std::string error;
    // The content is fetched again, not kept from before the dialog was shown, as the session goes
    // on running meanwhile. SaveAs gets null for the text choices when the dialog had no fields
    // for them.
    if (TFileContent* content = session->GetCon(ASide)) {
      const TFileSaveData data = dialog->SaveData();
      error = content->SaveAs(dialog->GetFileName(), dialog->TextPanel ? &data : nullptr);
    }
    if (error.empty()) {
      if (ADone) ADone(true);
      return;
    }
    // The message belongs to the dialog's owner, since the dialog itself is closing. ADone hears
    // of the failure only after the message has been dismissed.
    DvMessageDlgAsync(dialog->Owner(), error, mtError, {mbOK},
                      TVtModalResultProc([ADone](TModalResult) {
                        if (ADone) ADone(false);
                      }));
  }));
}

void DvProfileFileDlgsInitialize()
{
  DvProfileFileOpenDlgAsync = &TProfileFileOpenDialog::ShowModalAsyncEx;
  DvFileProfileSaveDlgAsync = &TProfileFileSaveDialog::ShowModalAsyncEx;
}

namespace {
// Exists for its side effect: initialising it installs both hooks during static initialisation, so
// no other code has to call the function.
const bool ProfileFileDlgsInitialized = (DvProfileFileDlgsInitialize(), true);
}  // namespace
