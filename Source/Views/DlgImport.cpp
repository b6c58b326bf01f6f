#include "DlgImport.h"

#include "DlgExport.h"
#include "DvFileDlgs.h"
#include "DvFileFormatManager.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "DvSessionManager.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const TVtResourceString* ImportKindTexts[] = {&SAffectPrefs,    &SAffectColors,   &SAffectCommands,
                                                        &SAffectState,    &SAffectSessions, &SAffectFileFormats,
                                                        &SAffectProfiles};

TUiLabel* NewLabel(TComponent* Owner, TWinControl* Parent, const std::string& Name, bool Bold)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetAlign(alTop);
  label->SetAutoSize(true);
  label->SetWordWrap(true);
  if (Bold) label->SetFontStyle({fsBold});
  label->BorderSpacing().SetBottom(6);
  return label;
}

}  // namespace

TImportDialog::TImportDialog(TComponent* AOwner) : TImportDialog(AOwner, false) {}

TImportDialog::TImportDialog(TComponent* AOwner, bool Restore)
    : TDvDialog(AOwner), FImport(std::make_unique<TDvSettingsImport>(Restore))
{
  Design([this] {
    SetName("ImportDialog");
    SetPixelsPerInch(96);
    SetHelpKeyword("DlgImport");

    const TSettingsWizardParts parts = SettingsWizardDesign(*this, 298, VtMethod<&TImportDialog::BackClick>(this),
                                                            VtMethod<&TImportDialog::NextClick>(this));
    BtnPanel = parts.BtnPanel;
    BackBtn = parts.BackBtn;
    NextBtn = parts.NextBtn;
    CancelBtn = parts.CancelBtn;
    PageView = parts.PageView;

    FilePanel = AddPage("FilePanel");
    auto* fileLbl = NewLabel(this, FilePanel, "FileLbl", false);
    auto* fileRow = new TUiPanel(this);
    fileRow->SetName("FileRow");
    fileRow->SetParent(FilePanel);
    fileRow->SetAlign(alTop);
    fileRow->SetBevelOuter(bvNone);
    fileRow->SetHeight(25);
    fileRow->SetTop(1000);
    BrowseBtn = new TUiButton(this);
    BrowseBtn->SetName("BrowseBtn");
    BrowseBtn->SetParent(fileRow);
    BrowseBtn->SetAlign(alRight);
    BrowseBtn->SetWidth(30);
    BrowseBtn->SetCaption("...");
    BrowseBtn->OnClick = VtMethod<&TImportDialog::BrowseClick>(this);
    FilenameEdit = new TUiEdit(this);
    FilenameEdit->SetName("FilenameEdit");
    FilenameEdit->SetParent(fileRow);
    FilenameEdit->SetAlign(alClient);
    FilenameEdit->OnChange = VtMethod<&TImportDialog::SomethingChangedClick>(this);
    fileLbl->SetFocusControl(FilenameEdit);

    AffectPanel = AddPage("AffectPanel");
    AffectListBox = AddList(AffectPanel, "AffectListBox", nullptr, nullptr);
    ErrorLbl = new TUiLabel(this);
    ErrorLbl->SetName("ErrorLbl");
    ErrorLbl->SetParent(AffectPanel);
    ErrorLbl->SetAlign(alBottom);
    ErrorLbl->SetFontColor(clRed);
    ErrorLbl->SetVisible(false);
    ErrorLbl->BorderSpacing().SetTop(8);
    SessionsPanel = AddPage("SessionsPanel");
    SessionsListBox = AddList(SessionsPanel, "SessionsListBox", "SessionsDeleteEdit", &SessionsDeleteEdit);
    FileFormatsPanel = AddPage("FileFormatsPanel");
    FileFormatsListBox =
        AddList(FileFormatsPanel, "FileFormatsListBox", "FileFormatsDeleteEdit", &FileFormatsDeleteEdit);
    ProfilesPanel = AddPage("ProfilesPanel");
    ProfilesListBox = AddList(ProfilesPanel, "ProfilesListBox", "ProfilesDeleteEdit", &ProfilesDeleteEdit);
    PassphraseEdit = new TUiEdit(this);
    PassphraseEdit->SetName("PassphraseEdit");
    PassphraseEdit->SetParent(ProfilesPanel);
    PassphraseEdit->SetAlign(alBottom);
    PassphraseEdit->SetEchoMode(emPassword);
    PassphraseEdit->SetVisible(false);
    PassphraseLbl = new TUiLabel(this);
    PassphraseLbl->SetName("PassphraseLbl");
    PassphraseLbl->SetParent(ProfilesPanel);
    PassphraseLbl->SetAlign(alBottom);
    PassphraseLbl->SetVisible(false);
    PassphraseLbl->SetFocusControl(PassphraseEdit);

    ConfirmPanel = AddPage("ConfirmPanel");
    auto* finishLbl = new TUiLabel(this);
    finishLbl->SetName("ConfirmFinishLbl");
    finishLbl->SetParent(ConfirmPanel);
    finishLbl->SetAlign(alBottom);
    finishLbl->BorderSpacing().SetTop(6);
    OpenWithListBox = new TUiCheckListBox(this);
    OpenWithListBox->SetName("OpenWithListBox");
    OpenWithListBox->SetParent(ConfirmPanel);
    OpenWithListBox->SetAlign(alBottom);
    OpenWithListBox->SetHeight(64);
    OpenWithListBox->SetVisible(false);
    OpenWithListBox->OnClickCheck = VtMethod<&TImportDialog::SomethingChangedClick>(this);
    OpenWithLbl = new TUiLabel(this);
    OpenWithLbl->SetName("OpenWithLbl");
    OpenWithLbl->SetParent(ConfirmPanel);
    OpenWithLbl->SetAlign(alBottom);
    OpenWithLbl->SetVisible(false);
    OpenWithLbl->BorderSpacing().SetTop(6);
    ConfirmListBox = new TUiListBox(this);
    ConfirmListBox->SetName("ConfirmListBox");
    ConfirmListBox->SetParent(ConfirmPanel);
    ConfirmListBox->SetAlign(alClient);
  });
}

TImportDialog::~TImportDialog()
{
  *FAlive = false;
  if (SessionManagerAssigned()) SessionManager().ChangeListeners.Remove(VtMethod<&TImportDialog::StoreChanged>(this));
  FileFormatManager().ChangeListeners.Remove(VtMethod<&TImportDialog::StoreChanged>(this));
  if (ProfileManager) ProfileManager->ChangeListeners.Remove(VtMethod<&TImportDialog::StoreChanged>(this));
}

TUiActivePanel* TImportDialog::AddPage(const char* AName)
{
  auto* page = new TUiActivePanel(this);
  page->SetName(AName);
  page->SetParent(PageView);
  page->SetBevelOuter(bvNone);
  NewLabel(this, page, std::string(AName) + "Lbl", std::string(AName) != "SessionsPanel" &&
                                                       std::string(AName) != "FileFormatsPanel" &&
                                                       std::string(AName) != "ProfilesPanel");
  return page;
}

TUiCheckListBox* TImportDialog::AddList(TUiActivePanel* Page, const char* AName, const char* ADeleteName,
                                        TUiCheckBox** ADelete)
{
  TUiPanel* buttons = SettingsWizardMarkButtons(*this, *Page, VtMethod<&TImportDialog::MarkClick>(this));
  // Past the two buttons, each with its gap as wide as the row is high.
  const int left = 2 * buttons->Height();
  if (ADelete) {
    *ADelete = new TUiCheckBox(this);
    (*ADelete)->SetName(ADeleteName);
    (*ADelete)->SetParent(buttons);
    (*ADelete)->SetBounds(left + 8, 6, 260, 19);
    (*ADelete)->OnClick = VtMethod<&TImportDialog::SomethingChangedClick>(this);
  }
  auto* list = new TUiCheckListBox(this);
  list->SetName(AName);
  list->SetParent(Page);
  list->SetAlign(alClient);
  list->OnClickCheck = VtMethod<&TImportDialog::SomethingChangedClick>(this);
  list->OnGetNotLast = VtMethod<&TImportDialog::ListGetNotLast>(this);
  list->OnDrawItem = VtMethod<&TImportDialog::ListDrawItem>(this);
  return list;
}

void TImportDialog::DoCreate()
{
  TDvDialog::DoCreate();
  if (IsDummy()) return;
  const bool restore = FImport->Restore();
  SetCaption(VtLoadResString(restore ? SRestore : SImportCaption));
  if (restore) SetHelpKeyword("DlgRestore");
  const std::pair<const char*, const TVtResourceString*> texts[] = {
      {"FilePanelLbl", &SImportTitle},
      {"FileLbl", &SImportFileLabel},
      {"AffectPanelLbl", restore ? &SRestoreAffect : &SImportAffect},
      {"SessionsPanelLbl", restore ? &SRestoreSessions : &SImportSessions},
      {"FileFormatsPanelLbl", restore ? &SRestoreFileFormats : &SImportFileFormats},
      {"ProfilesPanelLbl", restore ? &SRestoreProfiles : &SImportProfiles},
      {"ConfirmPanelLbl", &SImportConfirm},
      {"ConfirmFinishLbl", restore ? &SRestoreConfirmFinish : &SImportConfirmFinish},
      {"PassphraseLbl", &SImportPassphrase},
      {"OpenWithLbl", &SImportOpenWiths},
  };
  for (const auto& [name, text] : texts)
    if (auto* label = dynamic_cast<TUiLabel*>(FindComponent(name))) label->SetCaption(VtLoadResString(*text));
  SessionsDeleteEdit->SetCaption(VtLoadResString(SImportDeleteSessions));
  FileFormatsDeleteEdit->SetCaption(VtLoadResString(SImportDeleteFileFormats));
  ProfilesDeleteEdit->SetCaption(VtLoadResString(SImportDeleteProfiles));
  if (SessionManagerAssigned()) SessionManager().ChangeListeners.Add(VtMethod<&TImportDialog::StoreChanged>(this));
  FileFormatManager().ChangeListeners.Add(VtMethod<&TImportDialog::StoreChanged>(this));
  if (ProfileManager) ProfileManager->ChangeListeners.Add(VtMethod<&TImportDialog::StoreChanged>(this));
}

void TImportDialog::DoShow()
{
  TDvDialog::DoShow();
  if (IsDummy()) return;
  if (FImport->Restore()) {
    FilePanel->SetEnabled(false);
    AffectClick(nullptr);
  } else if (PageView->Index() <= 0) {
    FilePanel->SetVisible(true);
    if (FilenameEdit->Text().empty()) FilenameEdit->SetText(DvImportMruFile());
  }
  EnableControls();
}

void TImportDialog::ShowModalEx(TComponent* AOwner, const std::string& FileName)
{
  TImportDialog dialog(AOwner);
  dialog.FilenameEdit->SetText(FileName);
  dialog.AffectClick(nullptr);
  dialog.ShowModal();
}

// ---------------------------------------------------------------------------
// Lists

std::vector<TDvImportRow>* TImportDialog::RowsOf(const void* List) const
{
  if (List == SessionsListBox) return &FImport->Sessions;
  if (List == FileFormatsListBox) return &FImport->FileFormats;
  if (List == ProfilesListBox) return &FImport->Profiles;
  if (List == OpenWithListBox) return &FImport->OpenWiths;
  return nullptr;
}

void TImportDialog::FillList(TUiCheckListBox* List, const std::vector<TDvImportRow>& Rows)
{
  List->Items().BeginUpdate();
  const auto endUpdate = VtOnScopeExit([List] { List->Items().EndUpdate(); });
  List->Items().Clear();
  for (const TDvImportRow& row : Rows) {
    std::string text = row.Caption;
    if (row.RunsProgram && !row.CmdLines.empty() && List == OpenWithListBox) text += "  (" + row.CmdLines[0] + ")";
    List->Items().Add(text);
  }
  for (std::size_t i = 0; i < Rows.size(); ++i) List->SetChecked(static_cast<int>(i), Rows[i].Checked);
}

void TImportDialog::ListsToData()
{
  for (TUiCheckListBox* list : {SessionsListBox, FileFormatsListBox, ProfilesListBox, OpenWithListBox}) {
    std::vector<TDvImportRow>* rows = RowsOf(list);
    for (std::size_t i = 0; i < rows->size() && static_cast<int>(i) < list->Count(); ++i)
      (*rows)[i].Checked = list->GetChecked(static_cast<int>(i));
  }
  for (std::size_t i = 0; i < FAffectKinds.size(); ++i)
    FImport->KindChecked[FAffectKinds[i]] = AffectListBox->GetChecked(static_cast<int>(i));
  for (int kind = skPrefs; kind <= skProfiles; ++kind)
    if (std::find(FAffectKinds.begin(), FAffectKinds.end(), kind) == FAffectKinds.end())
      FImport->KindChecked[kind] = false;
  FImport->DeleteSessions = SessionsDeleteEdit->Checked();
  FImport->DeleteFileFormats = FileFormatsDeleteEdit->Checked();
  FImport->DeleteProfiles = ProfilesDeleteEdit->Checked();
}

void TImportDialog::ListGetNotLast(void* Sender, int Index, TBooleanDynArray& NotLast)
{
  const std::vector<TDvImportRow>* rows = RowsOf(Sender);
  if (!rows || Index < 0 || Index >= static_cast<int>(rows->size())) return;
  const int level = (*rows)[Index].Level;
  NotLast.clear();
  for (int l = 1; l <= level; ++l) {
    // Whether a later row at level l follows before the list climbs above it.
    bool more = false;
    for (std::size_t j = static_cast<std::size_t>(Index) + 1; j < rows->size(); ++j) {
      if ((*rows)[j].Level < l) break;
      if ((*rows)[j].Level == l) {
        more = true;
        break;
      }
    }
    NotLast.push_back(more);
  }
}

void TImportDialog::ListDrawItem(void* Sender, int Index, TRect /*Rect*/, TOwnerDrawState State, bool& /*Handled*/)
{
  const std::vector<TDvImportRow>* rows = RowsOf(Sender);
  auto* list = static_cast<TUiCheckListBox*>(Sender);
  if (!rows || Index < 0 || Index >= static_cast<int>(rows->size()) || State.Contains(odSelected)) return;
  const TDvImportRow& row = (*rows)[Index];
  if (row.Replacing || (row.RunsProgram && list != OpenWithListBox)) list->Canvas().Font().SetColor(clRed);
}

// ---------------------------------------------------------------------------
// Loading

void TImportDialog::ShowError(const std::string& Text)
{
  DvMessageDlgAsync(this, Text, mtError, TMsgDlgButtons{mbOK}, TVtModalResultProc{});
}

bool TImportDialog::AffectClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  std::string error;
  if (!FImport->Load(FImport->Restore() ? std::string() : FilenameEdit->Text(), error)) {
    ShowError(error);
    return false;
  }
  FAffectKinds = FImport->Kinds();
  AffectListBox->Items().BeginUpdate();
  AffectListBox->Items().Clear();
  for (const TDvSettingsKind kind : FAffectKinds) AffectListBox->Items().Add(VtLoadResString(*ImportKindTexts[kind]));
  AffectListBox->Items().EndUpdate();
  for (std::size_t i = 0; i < FAffectKinds.size(); ++i)
    AffectListBox->SetChecked(static_cast<int>(i), FImport->KindChecked[FAffectKinds[i]]);
  ErrorLbl->SetCaption(FImport->StateError());
  ErrorLbl->SetVisible(!FImport->StateError().empty());
  FillList(SessionsListBox, FImport->Sessions);
  FillList(FileFormatsListBox, FImport->FileFormats);
  FillList(ProfilesListBox, FImport->Profiles);
  FillList(OpenWithListBox, FImport->OpenWiths);
  SessionsDeleteEdit->SetChecked(false);
  FileFormatsDeleteEdit->SetChecked(false);
  ProfilesDeleteEdit->SetChecked(false);
  PassphraseLbl->SetVisible(FImport->NeedsPassphrase());
  PassphraseEdit->SetVisible(FImport->NeedsPassphrase());
  AffectPanel->SetEnabled(true);
  AffectPanel->SetVisible(true);
  if (FAffectKinds.size() == 1) {
    EnableControls();
    if (TUiActivePanel* page = SettingsWizardStepPage(*PageView, 1)) {
      page->SetVisible(true);
      AffectPanel->SetEnabled(false);
    }
  }
  EnableControls();
  if (ConfirmPanel->Visible()) ConfirmChanged();
  return true;
}

void TImportDialog::BrowseClick(void* /*Sender*/)
{
  const std::string filter = FilterOf(VtLoadResString(SImportSettingsDesc), "*.dvpkg;*.xml;*.zip") + "|" +
                             FilterOf(VtLoadResString(SDvExportPkgDesc), "*.dvpkg") + "|" +
                             FilterOf(Format(VtLoadResString(SDvExportExtDesc), {"XML"}), "*.xml") + "|" +
                             FilterOf(Format(VtLoadResString(SDvExportExtDesc), {"ZIP"}), "*.zip");
  TDvOpenDialog::ExecuteAsyncEx(this, "dvpkg", FilenameEdit->Text(), filter, {},
                                [this, alive = std::weak_ptr<bool>(FAlive)](bool Accepted, const std::string& Name) {
                                  if (alive.expired() || !Accepted) return;
                                  FilenameEdit->SetText(Name);
                                  EnableControls();
                                });
}

void TImportDialog::StoreChanged(void* /*Sender*/)
{
  if (!FImport || FImport->Restore()) return;
  ListsToData();
  if (!FImport->UpdateReplacing()) return;
  for (TUiCheckListBox* list : {SessionsListBox, FileFormatsListBox, ProfilesListBox}) list->Invalidate();
  if (ConfirmPanel->Visible()) ConfirmChanged();
}

// ---------------------------------------------------------------------------
// Pages

bool TImportDialog::GetAffectChecked(TDvSettingsKind Kind) const
{
  const auto it = std::find(FAffectKinds.begin(), FAffectKinds.end(), Kind);
  return it != FAffectKinds.end() && AffectListBox->GetChecked(static_cast<int>(it - FAffectKinds.begin()));
}

void TImportDialog::MarkClick(void* Sender)
{
  for (auto [page, list] : {std::pair{AffectPanel, AffectListBox}, std::pair{SessionsPanel, SessionsListBox},
                            std::pair{FileFormatsPanel, FileFormatsListBox}, std::pair{ProfilesPanel, ProfilesListBox}})
    for (const bool check : {true, false})
      if (Sender == FindComponent(page->Name() + (check ? "MarkAllBtn" : "UnmarkAllBtn"))) list->SetAllChecked(check);
  SomethingChangedClick(Sender);
}

void TImportDialog::SomethingChangedClick(void* /*Sender*/)
{
  EnableControls();
  if (ConfirmPanel->Visible()) ConfirmChanged();
}

void TImportDialog::EnableControls()
{
  SessionsPanel->SetEnabled(GetAffectChecked(skSessions));
  FileFormatsPanel->SetEnabled(GetAffectChecked(skFileFormats));
  ProfilesPanel->SetEnabled(GetAffectChecked(skProfiles));
  const bool onFile = PageView->Index() <= 0 && !FImport->Restore();
  BackBtn->SetEnabled(SettingsWizardStepPage(*PageView, -1) != nullptr);
  if (onFile) {
    NextBtn->SetCaption(VtLoadResString(SMsgDlgNext));
    NextBtn->SetEnabled(!FilenameEdit->Text().empty());
    return;
  }
  ListsToData();
  const bool last = ConfirmPanel->Visible();
  NextBtn->SetCaption(VtLoadResString(last ? SExportFinish : SMsgDlgNext));
  NextBtn->SetEnabled(!last || FImport->AnythingChecked());
  OpenWithListBox->SetVisible(GetAffectChecked(skPrefs) && !FImport->OpenWiths.empty());
  OpenWithLbl->SetVisible(OpenWithListBox->Visible());
}

void TImportDialog::ConfirmChanged()
{
  ListsToData();
  std::vector<std::string> lines = FImport->ConfirmLines();
  if (const std::vector<std::string> programs = FImport->ProgramLines(); !programs.empty()) {
    lines.push_back(VtLoadResString(SImportPrograms));
    lines.insert(lines.end(), programs.begin(), programs.end());
  }
  if (const std::vector<std::string> replaced = FImport->ReplacedHelpers(); !replaced.empty()) {
    lines.push_back(VtLoadResString(SImportReplacedHelpers));
    for (const std::string& helper : replaced) lines.push_back("  " + helper);
  }
  ConfirmListBox->Items().BeginUpdate();
  ConfirmListBox->Items().Clear();
  for (const std::string& line : lines) ConfirmListBox->Items().Add(line);
  ConfirmListBox->Items().EndUpdate();
}

void TImportDialog::BackClick(void* /*Sender*/)
{
  if (TUiActivePanel* page = SettingsWizardStepPage(*PageView, -1)) page->SetVisible(true);
  EnableControls();
}

void TImportDialog::NextClick(void* Sender)
{
  SetModalResult(mrNone);
  if (PageView->Index() <= 0 && !FImport->Restore()) {
    AffectClick(Sender);
    return;
  }
  if (TUiActivePanel* page = SettingsWizardStepPage(*PageView, 1)) {
    page->SetVisible(true);
    if (page == ConfirmPanel) ConfirmChanged();
    EnableControls();
    return;
  }
  FinishClick(Sender);
}

void TImportDialog::FinishClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  ListsToData();
  if (!FImport->AnythingChecked()) return;
  if (FImport->NeedsPassphrase() && !PassphraseEdit->Text().empty()) {
    std::string passphrase = PassphraseEdit->Text();
    PassphraseEdit->SetText({});
    FImport->SetPassphrase(std::move(passphrase));
  }
  TDvImportResult result;
  {
    // The wizard's own writes do not recompute its flags; an exception
    // leaves the wizard open and listening again.
    const auto listen = [this](bool On) {
      const auto handler = VtMethod<&TImportDialog::StoreChanged>(this);
      for (TDvSettingsManager* store :
           {SessionManagerAssigned() ? static_cast<TDvSettingsManager*>(&SessionManager()) : nullptr,
            static_cast<TDvSettingsManager*>(&FileFormatManager()),
            static_cast<TDvSettingsManager*>(ProfileManager.get())})
        if (store) On ? store->ChangeListeners.Add(handler) : store->ChangeListeners.Remove(handler);
    };
    listen(false);
    const auto relisten = VtOnScopeExit([&listen] { listen(true); });
    result = FImport->Apply();
  }
  std::string text;
  if (result.FailedKind >= 0) {
    text = Format(VtLoadResString(SDvSettingsSaveFailed),
                  {std::string(DvSettingsRootId(static_cast<TDvSettingsKind>(result.FailedKind)))});
    std::string written;
    for (const TDvSettingsKind kind : result.Written)
      written += (written.empty() ? "" : ", ") + VtLoadResString(*ImportKindTexts[kind]);
    if (!written.empty()) text += "\n\n" + Format(VtLoadResString(SImportWritten), {written});
  }
  if (!result.MissingHelpers.empty()) {
    if (!text.empty()) text += "\n\n";
    text += VtLoadResString(SImportMissingHelpers);
    for (const std::string& helper : result.MissingHelpers) text += "\n" + helper;
  }
  for (const std::string& note : result.Notes) text += (text.empty() ? "" : "\n\n") + note;
  if (!FImport->Restore()) DvImportRememberFile(FilenameEdit->Text());
  if (text.empty()) {
    SetModalResult(mrOK);
    return;
  }
  DvMessageDlgAsync(this, text, result.FailedKind >= 0 ? mtError : mtWarning, TMsgDlgButtons{mbOK},
                    TVtModalResultProc([this, alive = std::weak_ptr<bool>(FAlive)](TModalResult) {
                      if (!alive.expired()) SetModalResult(mrOK);
                    }));
}
