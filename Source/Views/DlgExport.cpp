/*
 * Runs the settings export wizard, together with the save panel and passphrase prompt it ends in
 * and the page and button helpers it is built from. DoCreate makes the export object and the list
 * of kinds; DoShow then fills the session, format and profile lists from that object and resets
 * the checks. Every check change goes through EnableControls, which turns pages on or off and
 * decides whether the Next button steps or finishes. Choice reads the lists back into a
 * TDvExportChoice, and finishing passes it on through the save panel, the passphrase prompt if
 * passwords are included, and Finish. Those dialogs are asynchronous, so their callbacks hold a
 * weak reference to FAlive and test it before touching the wizard.
 */
#include "DlgExport.h"

#include "DlgUnixCrash.h"
#include "DvAdminPolicies.h"
#include "DvFileDlgs.h"
#include "DvFileFormats.h"
#include "DvImageNames.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "DvProfiles.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "DvImages.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <utility>

namespace {

// Side of the square mark buttons; the panel height and the step between buttons are both this
// plus 4, so 26.
constexpr int WizardMarkBtnSize = 22;

// The kinds list's rows in table order, by TDvSettingsKindEx; the passwords
// row follows Profiles.
constexpr const TVtResourceString* ExportKindTexts[] = {&SAffectPrefs,    &SAffectColors,      &SAffectCommands,
                                                        &SAffectState,    &SAffectSessions,    &SAffectFileFormats,
                                                        &SAffectProfiles, &SAffectSysInfo};
// Stands in FAffectKinds where a kind would, so it must stay outside the range of real kinds. It
// is also the value AffectRowOf returns for "not found", but there it is a row and here a kind, so
// the two must not be mixed.
constexpr int ExportPasswordsRow = -1;

// The name matters to callers: the wizard builds its labels with no caption and later finds them
// by page name plus "Lbl" to set the text.
TUiLabel* NewTitleLabel(TComponent* Owner, TWinControl* Parent, const char* Name)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetAlign(alTop);
  label->SetAutoSize(true);
  label->SetFontStyle({fsBold});
  label->BorderSpacing().SetBottom(6);
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// What the settings wizards share

TSettingsWizardParts SettingsWizardDesign(TDvDialog& Wizard, int Height, TNotifyEvent OnBack, TNotifyEvent OnNext)
{
  // Sizeable, so the minimum constraints set below are what keeps the pages and the button row
  // from being squeezed away.
  Wizard.SetBorderStyle(bsSizeable);
  Wizard.SetClientWidth(345);
  Wizard.SetClientHeight(Height);
  Wizard.Constraints().SetMinWidth(266);
  Wizard.Constraints().SetMinHeight(190);
  TSettingsWizardParts parts{};
  parts.BtnPanel = new TUiBtnPanel(&Wizard);
  parts.BtnPanel->SetName("BtnPanel");
  parts.BtnPanel->SetParent(&Wizard);
  parts.BtnPanel->SetSizeGripper(true);
  // Puts the panel at the bottom edge of the client area, whose height was set to the same Height
  // above.
  parts.BtnPanel->SetTop(Height - parts.BtnPanel->Height());
  parts.BackBtn = new TUiBackBtn(&Wizard);
  parts.BackBtn->SetName("BackBtn");
  parts.BackBtn->SetParent(parts.BtnPanel);
  parts.BackBtn->OnClick = std::move(OnBack);
  parts.NextBtn = new TUiNextBtn(&Wizard);
  parts.NextBtn->SetName("NextBtn");
  parts.NextBtn->SetParent(parts.BtnPanel);
  // With mrNone a click only runs OnNext and does not end the modal dialog; the handler decides
  // when the wizard may close.
  parts.NextBtn->SetModalResult(mrNone);
  parts.NextBtn->OnClick = std::move(OnNext);
  parts.CancelBtn = new TUiCancelBtn(&Wizard);
  parts.CancelBtn->SetName("CancelBtn");
  parts.CancelBtn->SetParent(parts.BtnPanel);
  parts.PageView = new TUiActivePanelView(&Wizard);
  parts.PageView->SetName("PageView");
  parts.PageView->SetParent(&Wizard);
  parts.PageView->SetAlign(alClient);
  parts.PageView->SetBevelOuter(bvNone);
  parts.PageView->BorderSpacing().SetAround(8);
  return parts;
}

// Adds the mark-all and unmark-all buttons below a page's list. Both share one OnClick, so the
// handler has to tell them apart by Sender; their names, page name plus "MarkAllBtn" or
// "UnmarkAllBtn", are what MarkBtn looks up, and the two places must agree.
TUiPanel* SettingsWizardMarkButtons(TDvDialog& Wizard, TUiActivePanel& Page, TNotifyEvent OnClick)
{
  auto* buttons = new TUiPanel(&Wizard);
  buttons->SetName(Page.Name() + "Btns");
  buttons->SetParent(&Page);
  buttons->SetAlign(alBottom);
  buttons->SetBevelOuter(bvNone);
  buttons->SetHeight(WizardMarkBtnSize + 4);
  // ImageManager can be null; the buttons then have no picture and only the hint tells them apart.
  TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
  int left = 0;
  for (const bool check : {true, false}) {
    auto* button = new TUiSpeedButton(&Wizard);
    button->SetName(Page.Name() + (check ? "MarkAllBtn" : "UnmarkAllBtn"));
    button->SetParent(buttons);
    button->SetBounds(left, 4, WizardMarkBtnSize, WizardMarkBtnSize);
    button->SetCaption("");
    button->SetShowCaption(false);
    button->SetHint(VtLoadResString(check ? SExportMarkAll : SExportUnmarkAll));
    button->SetShowHint(true);
    if (images) {
      button->SetImages(images);
      button->SetImageIndex(check ? imgCheckAll : imgUncheckAll);
    }
    // Copied rather than moved, because the loop needs the handler again for the second button.
    button->OnClick = OnClick;
    left += WizardMarkBtnSize + 4;
  }
  return buttons;
}

// Finds the nearest enabled page from the current one in the direction of Step, or null at the
// end. With the first page current, the second disabled and the third enabled, a Step of 1 returns
// the third. Step must not be 0, since the index would then never advance past a disabled page.
TUiActivePanel* SettingsWizardStepPage(const TUiActivePanelView& PageView, int Step)
{
  const int count = PageView.Count();
  for (int i = PageView.Index() + Step; i >= 0 && i < count; i += Step)
    if (TUiActivePanel* page = PageView.Items(i); page->Enabled()) return page;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The save panel

TDvSaveDialog* ExportSaveDlgAsync(TComponent* AOwner, const std::string& AName, bool APackageRequired, bool ASupport,
                                  TExportSaveModalDoneProc ADone)
{
  auto* dialog = new TDvSaveDialog(AOwner);
  // The dialog manages its own release, so a caller that keeps the returned pointer must drop it
  // when ADone runs.
  dialog->Autorelease();
  dialog->SetDefaultExt(std::string(ASupport ? DvSupportExt : DvPackageExt));
  dialog->SetFileName(DvExportProposedName(AName, APackageRequired, ASupport, DvExportMruDir()));
  // Pairs are joined with a bar between them but none in front, so the first one is added without
  // a separator.
  std::string filter;
  for (const auto& [desc, mask] : DvExportFilterOf(APackageRequired, ASupport))
    filter += (filter.empty() ? "" : "|") + FilterOf(desc, mask);
  dialog->SetFilter(filter);
  dialog->ExecuteAsync([dialog, APackageRequired, ASupport, done = std::move(ADone)](bool Accepted) {
    // A cancelled panel still reports back, with an empty target, so the caller can clear its
    // state. The remembered folder changes only on acceptance.
    if (!Accepted) {
      if (done) done(false, {});
      return;
    }
    // The target is worked out from the typed name with the same two flags that built the filter,
    // so the name proposal, filter and result follow the same rules.
    const TDvExportTarget target = DvExportTargetOf(dialog->FileName(), APackageRequired, ASupport);
    DvExportRememberDir(target.FileName);
    if (done) done(true, target);
  });
  return dialog;
}

// ---------------------------------------------------------------------------
// The passphrase

TExportPassphraseDialog::TExportPassphraseDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ExportPassphraseDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(345);
    SetClientHeight(205);

    TextLbl = new TUiLabel(this);
    TextLbl->SetName("TextLbl");
    TextLbl->SetParent(this);
    TextLbl->SetWordWrap(true);
    TextLbl->SetAutoSize(false);
    TextLbl->SetBounds(8, 8, 329, 45);
    // Builds one label and edit pair and stores both in the fields passed by reference. The edit
    // starts 17 below the label and is 21 high, so Top 58 gives an edit from 75 to 96 and leaves
    // room for the next pair at 102.
    const auto field = [this](TUiLabel*& Label, TUiEdit*& Edit, const char* LabelName, const char* EditName,
                              int Top) {
      Label = new TUiLabel(this);
      Label->SetName(LabelName);
      Label->SetParent(this);
      Label->SetBounds(8, Top, 329, 15);
      Edit = new TUiEdit(this);
      Edit->SetName(EditName);
      Edit->SetParent(this);
      Edit->SetBounds(8, Top + 17, 329, 21);
      Edit->SetEchoMode(emPassword);
      Edit->OnChange = VtMethod<&TExportPassphraseDialog::EditChange>(this);
      Label->SetFocusControl(Edit);
    };
    field(PassphraseLbl, PassphraseEdit, "PassphraseLbl", "PassphraseEdit", 58);
    field(AgainLbl, AgainEdit, "AgainLbl", "AgainEdit", 102);
    StatusLbl = new TUiLabel(this);
    StatusLbl->SetName("StatusLbl");
    StatusLbl->SetParent(this);
    StatusLbl->SetAutoSize(false);
    StatusLbl->SetBounds(8, 146, 329, 15);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 166);
  });
}

void TExportPassphraseDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SExportPassphraseCaption));
  TextLbl->SetCaption(VtLoadResString(SExportPassphraseText));
  PassphraseLbl->SetCaption(VtLoadResString(SExportPassphrase));
  AgainLbl->SetCaption(VtLoadResString(SExportPassphraseAgain));
  // Nothing has been typed yet, so no change event has set the status line and the OK button; this
  // call gives them their first state.
  EditChange(nullptr);
}

// Rechecks both fields on a change in either one. The length is tested first, so the mismatch
// message appears only once the first field is long enough, and OK is enabled exactly when there
// is no complaint to show. The length is that of the std::string, counted in bytes.
void TExportPassphraseDialog::EditChange(void* /*Sender*/)
{
  const std::string& first = PassphraseEdit->Text();
  std::string why;
  if (first.size() < DvExportMinPassphrase)
    why = Format(VtLoadResString(SExportPassphraseShort), {static_cast<int>(DvExportMinPassphrase)});
  else if (first != AgainEdit->Text())
    why = VtLoadResString(SExportPassphraseDiffer);
  StatusLbl->SetCaption(why);
  OkBtn->SetEnabled(why.empty());
}

// Shows the prompt and hands the passphrase to Done by move. After a cancel Done still runs, with
// OK false and an empty string.
void TExportPassphraseDialog::ShowModalAsyncEx(TComponent* AOwner,
                                               std::function<void(bool OK, std::string Passphrase)> Done)
{
  auto* dialog = new TExportPassphraseDialog(AOwner);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    std::string passphrase;
    // Must be read before the loop below empties the edits.
    if (OK) passphrase = dialog->PassphraseEdit->Text();
    for (TUiEdit* edit : {dialog->PassphraseEdit, dialog->AgainEdit}) {
      std::string text = edit->Text();
      DvWipeString(text);
      edit->SetText({});
    }
    // Released only here, after the last use of the edits; the dialog has to outlive the reading
    // above.
    dialog->Autorelease();
    if (done) done(OK, std::move(passphrase));
  }));
}

// ---------------------------------------------------------------------------
// The wizard: making

TExportDialog::TExportDialog(TComponent* AOwner) : TDvDialog(AOwner), FPolicies(&DvAdminPolicies)
{
  Design([this] {
    SetName("ExportDialog");
    SetPixelsPerInch(96);
    SetHelpKeyword("DlgExport");

    const TSettingsWizardParts parts = SettingsWizardDesign(*this, 278, VtMethod<&TExportDialog::BackClick>(this),
                                                            VtMethod<&TExportDialog::NextClick>(this));
    BtnPanel = parts.BtnPanel;
    BackBtn = parts.BackBtn;
    NextBtn = parts.NextBtn;
    CancelBtn = parts.CancelBtn;
    PageView = parts.PageView;
    // The order of these calls is the order of the wizard's steps, since stepping goes by index in
    // PageView. The kinds page has to come first because its checks decide which of the others are
    // enabled.
    AffectPanel = AddPage("AffectPanel", "AffectListBox", AffectListBox);
    SessionsPanel = AddPage("SessionsPanel", "SessionsListBox", SessionsListBox);
    FileFormatsPanel = AddPage("FileFormatsPanel", "FileFormatsListBox", FileFormatsListBox);
    ProfilesPanel = AddPage("ProfilesPanel", "ProfilesListBox", ProfilesListBox);
    // Replaces the plain change handler that AddPage installed; the new one ends by calling that
    // handler itself.
    AffectListBox->OnClickCheck = VtMethod<&TExportDialog::AffectListBoxClickCheck>(this);
    AffectListBox->OnValidateLevel = VtMethod<&TExportDialog::AffectValidateLevel>(this);
  });
}

TExportDialog::~TExportDialog()
{
  // Its done procedure sees that the wizard is gone.
  delete std::exchange(FSaveDialog, nullptr);
}

// Builds one page with a title on top, mark buttons at the bottom and the check list filling the
// rest. The list is stored through AList, so the caller's field is set when this returns. The
// three drawing events are answered from row tables, which stay empty until DoShow fills them.
TUiActivePanel* TExportDialog::AddPage(const char* AName, const char* AListName, TUiCheckListBox*& AList)
{
  auto* page = new TUiActivePanel(this);
  page->SetName(AName);
  page->SetParent(PageView);
  page->SetBevelOuter(bvNone);
  NewTitleLabel(this, page, (std::string(AName) + "Lbl").c_str());

  SettingsWizardMarkButtons(*this, *page, VtMethod<&TExportDialog::CheckedChangeClick>(this));
  TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
  AList = new TUiCheckListBox(this);
  AList->SetName(AListName);
  AList->SetParent(page);
  AList->SetAlign(alClient);
  if (images) AList->SetImages(images);
  AList->OnClickCheck = VtMethod<&TExportDialog::SomethingChangedClick>(this);
  AList->OnGetNotLast = VtMethod<&TExportDialog::ListGetNotLast>(this);
  AList->OnGetImageIndex = VtMethod<&TExportDialog::ListGetImageIndex>(this);
  AList->OnGetOverlayIndex = VtMethod<&TExportDialog::ListGetOverlayIndex>(this);
  return page;
}

// Null if no component of that name exists or it is not a speed button.
TUiSpeedButton* TExportDialog::MarkBtn(TUiActivePanel* Page, bool Check) const
{
  return dynamic_cast<TUiSpeedButton*>(FindComponent(Page->Name() + (Check ? "MarkAllBtn" : "UnmarkAllBtn")));
}

bool TExportDialog::PasswordsAllowed() const { return !FPolicies->GetBools(bapDisableSavedPasswords); }

// Null goes back to the global policies. Before DoCreate has filled the kinds there is no
// passwords row to update, and DoCreate reads FPolicies itself. A check already on the row is left
// alone here; Choice tests the policy again, so it has no effect while passwords are disabled.
void TExportDialog::SetPolicies(const TDvAdminPolicies* Value)
{
  FPolicies = Value ? Value : &DvAdminPolicies;
  const int passwords = AffectRowOf(ExportPasswordsRow);
  if (passwords < 0) return;
  AffectListBox->Items().SetStrings(passwords,
                                    VtLoadResString(PasswordsAllowed() ? SAffectPasswords : SAffectPasswordsDisabled));
  AffectListBox->SetItemEnabled(passwords, PasswordsAllowed());
}

void TExportDialog::DoCreate()
{
  TDvDialog::DoCreate();
  // A dummy stops here without an export object, which is why DoShow, EnableControls and
  // FinishClick test FExport.
  if (IsDummy()) return;
  SetCaption(VtLoadResString(SExportCaption));
  const std::pair<TUiActivePanel*, const TVtResourceString*> titles[] = {{AffectPanel, &SExportAffectTitle},
                                                                          {SessionsPanel, &SExportSessionsTitle},
                                                                          {FileFormatsPanel, &SExportFileFormatsTitle},
                                                                          {ProfilesPanel, &SExportProfilesTitle}};
  for (const auto& [page, title] : titles)
    if (auto* label = dynamic_cast<TUiLabel*>(FindComponent(page->Name() + "Lbl")))
      label->SetCaption(VtLoadResString(*title));

  FExport = std::make_unique<TDvSettingsExport>(DvProcessSettingsSources());
  // The kinds in table order, the passwords row as the only child of Profiles.
  for (int kind = skPrefs; kind <= skSysInfo; ++kind) {
    // FAffectKinds and the list box grow in step, so an index in one is the row in the other.
    // Profiles has table index 6 and gets row 6, passwords take row 7, and system info, table
    // index 7, moves to row 8. Code must therefore go through AffectRowOf and not use a kind as a
    // row.
    FAffectKinds.push_back(kind);
    AffectListBox->Items().Add(VtLoadResString(*ExportKindTexts[kind]));
    if (kind != skProfiles) continue;
    FAffectKinds.push_back(ExportPasswordsRow);
    AffectListBox->Items().Add(VtLoadResString(PasswordsAllowed() ? SAffectPasswords : SAffectPasswordsDisabled));
  }
  AffectListBox->SetItemEnabled(AffectRowOf(ExportPasswordsRow), PasswordsAllowed());
}

void TExportDialog::DoShow()
{
  TDvDialog::DoShow();
  if (!FExport) return;
  // This also checks the passwords row, so the next line has to come after it: passwords are
  // exported only if the user asks for them.
  AffectListBox->SetAllChecked(true);
  AffectListBox->SetChecked(AffectRowOf(ExportPasswordsRow), false);
  FillSessions();
  FillFileFormats();
  FillProfiles();
  AffectPanel->SetVisible(true);
  // Comes last because it reads the checks and row tables set above.
  EnableControls();
}

// ---------------------------------------------------------------------------
// The lists

namespace {

// Rows of Manager's tree below Folder, depth first, each node's text its
// short name; NotLast of the ancestors comes first.
template <typename TManager, typename TMake>
void AddTreeRows(const TManager& Manager, const TVtXMLElement* Folder, const TBooleanDynArray& NotLast, bool Top,
                 std::vector<std::pair<std::string, TBooleanDynArray>>& Texts, const TMake& Make)
{
  // Texts gets one entry and Make one call per node, in the same order, so callers can pair their
  // own rows with Texts by index. Parents come before their children.
  const int count = Manager.GetChildCount(Folder);
  for (int i = 0; i < count; ++i) {
    TVtXMLElement* node = Manager.GetChild(Folder, i);
    if (!node) continue;
    // The top level has no tree lines: a row's flags are those of its levels below it.
    TBooleanDynArray lines = NotLast;
    // True while a later sibling follows. A top-level folder has no flags; its two children get
    // {true} and {false}, and an only child of the first of them gets {true, false}.
    if (!Top) lines.push_back(i + 1 < count);
    Texts.emplace_back(Manager.GetShortNames(node), lines);
    Make(node);
    if (Manager.GetIsFolder(node)) AddTreeRows(Manager, node, lines, false, Texts, Make);
  }
}

// Fills List with Texts, every row checked.
void SetListTexts(TUiCheckListBox* List, const std::vector<std::string>& Texts)
{
  List->Items().BeginUpdate();
  // Runs on any exit, so an exception while adding cannot leave the list stuck in its update
  // state.
  const auto endUpdate = VtOnScopeExit([List] { List->Items().EndUpdate(); });
  List->Items().Clear();
  for (const std::string& text : Texts) List->Items().Add(text);
  List->SetAllChecked(true);
}

}  // namespace

// Builds the session rows and their texts in parallel, so that row i of the list is described by
// FSessionRows[i]. The tree is collected first into its own vectors and appended after the fixed
// rows.
void TExportDialog::FillSessions()
{
  TSessionManager& sessions = FExport->Sessions();
  TRows treeRows;
  std::vector<std::pair<std::string, TBooleanDynArray>> tree;
  AddTreeRows(sessions, sessions.GetRoot(), {}, true, tree, [&](TVtXMLElement* Node) {
    const bool folder = sessions.GetIsFolder(Node);
    TSessionClass cls = folder ? nullptr : sessions.GetSessionClass(Node);
    // The class and long name together are the key Choice later uses to skip a session. A node
    // whose class is not found gets image -1, and only a locked session gets overlay 0.
    treeRows.push_back({.Kind = TRow::rkNode,
                        .ClassName = sessions.GetSessionClassNames(Node),
                        .LongName = sessions.GetLongNames(Node),
                        .Folder = folder,
                        .Image = folder ? imgSessionFolder : (cls ? cls->ImageIndex() : -1),
                        .Overlay = !folder && sessions.GetLocked(Node) ? 0 : -1});
  });
  TVtXMLElement* autoSaved = sessions.AutoSavedFolderNode(false);
  // "Defaults" with the classes below it, "Auto-saved", then the tree.
  TRows rows;
  std::vector<std::string> texts;
  rows.push_back({.Kind = TRow::rkDefaults, .Image = imgSessionDefaultFolder});
  texts.push_back(VtLoadResString(SSessionDefaultFolder));
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i) {
    TSessionClass cls = classes.Items(i);
    rows.push_back({.Kind = TRow::rkClass,
                    .ClassName = std::string(cls->ClassName),
                    .Image = cls->ImageIndex(),
                    .NotLast = {i + 1 < classes.Count()}});
    texts.push_back(cls->ClassTitle());
  }
  // Without an auto-saved folder there is no such row, so code must look for rows by Kind and not
  // by position.
  if (autoSaved) {
    rows.push_back({.Kind = TRow::rkAutoSaved, .Image = imgSessionFolder});
    texts.push_back(VtLoadResString(SAutoSavedFolder));
  }
  for (std::size_t i = 0; i < tree.size(); ++i) {
    treeRows[i].NotLast = tree[i].second;
    rows.push_back(std::move(treeRows[i]));
    texts.push_back(tree[i].first);
  }
  // Set before the list is refilled, so drawing events raised by the fill find the new rows and
  // not the old ones.
  FSessionRows = std::move(rows);
  SetListTexts(SessionsListBox, texts);
}

// Lists the formats first, then one "everything else" row per class that can be created. Those
// last rows share one text, so the image is what distinguishes them.
void TExportDialog::FillFileFormats()
{
  TFileFormatManager& formats = FExport->FileFormats();
  TRows rows;
  std::vector<std::string> texts;
  const TFileFormatClassList& classes = GetFileFormatClasses();
  const int count = formats.GetCount();
  for (int i = 0; i < count; ++i) {
    const TFileFormatClassRec* cls = formats.GetFormatClass(i);
    // A format object is created just to ask for its image; an unknown class gives -1.
    const int image = cls ? cls->CreateFormat()->ImageIndex() : -1;
    // The format's index is kept as its key, so the rows are valid only as long as the manager's
    // order does not change.
    rows.push_back({.Kind = TRow::rkFormat, .Format = i, .Image = image, .NotLast = {}});
    texts.push_back(formats.GetNames(i) + " (" + formats.GetMask(i) + ")");
  }
  for (int i = 0; i < classes.Count(); ++i) {
    TFileFormatClass cls = classes.Items(i);
    int image = -1;
    try {
      image = cls->CreateFormat()->ImageIndex();
    } catch (const EVtException&) {
      continue;  // an abstract class has no defaults
    }
    rows.push_back({.Kind = TRow::rkFormatDefault, .ClassName = std::string(cls->ClassName), .Image = image});
    texts.push_back(VtLoadResString(SFileFormatEverythingElse));
  }
  FFormatRows = std::move(rows);
  SetListTexts(FileFormatsListBox, texts);
}

void TExportDialog::FillProfiles()
{
  TProfileManager& profiles = FExport->Profiles();
  TRows rows;
  std::vector<std::string> texts;
  // This row is missing when no default profile class is registered, which shifts the tree rows up
  // by one.
  if (FTPDefaultProfileClass) {
    const std::unique_ptr<TProfile> profile = DvNewProfile(FTPDefaultProfileClass);
    rows.push_back({.Kind = TRow::rkFtpDefault, .Image = profile->ImageIndex()});
    texts.push_back(profile->ClassTitle());
  }
  std::vector<std::pair<std::string, TBooleanDynArray>> tree;
  AddTreeRows(profiles, &profiles.GetRoot(), {}, true, tree, [&](TVtXMLElement* Node) {
    const bool folder = profiles.GetIsFolder(Node);
    int image = imgSessionFolder;
    if (!folder) {
      TVtPersistentClass cls = profiles.GetProfileClass(Node);
      image = cls ? DvNewProfile(cls)->ImageIndex() : -1;
    }
    rows.push_back({.Kind = TRow::rkNode,
                    .ClassName = profiles.GetProfileClassNames(Node),
                    .LongName = profiles.GetLongNames(Node),
                    .Folder = folder,
                    .Image = image});
  });
  // Make added exactly one row per tree entry, so the difference is the number of rows ahead of
  // the tree. With the default row and five nodes it is 6 - 5 = 1, without it 0.
  const std::size_t first = rows.size() - tree.size();
  for (std::size_t i = 0; i < tree.size(); ++i) {
    rows[first + i].NotLast = tree[i].second;
    texts.push_back(tree[i].first);
  }
  FProfileRows = std::move(rows);
  SetListTexts(ProfilesListBox, texts);
}

// The kinds list has no row table and gives null, as does any unknown sender; the drawing handlers
// then leave their output as they received it.
const TExportDialog::TRows* TExportDialog::RowsOf(const void* List) const
{
  if (List == SessionsListBox) return &FSessionRows;
  if (List == FileFormatsListBox) return &FFormatRows;
  if (List == ProfilesListBox) return &FProfileRows;
  return nullptr;
}

void TExportDialog::ListGetNotLast(void* Sender, int Index, TBooleanDynArray& NotLast)
{
  if (Sender == AffectListBox) {
    // One level with no sibling after it: this draws passwords as the last child of Profiles. The
    // other kinds keep the flags passed in.
    if (Index >= 0 && Index < static_cast<int>(FAffectKinds.size()) && FAffectKinds[Index] == ExportPasswordsRow)
      NotLast = {false};
    return;
  }
  if (const TRows* rows = RowsOf(Sender); rows && Index >= 0 && Index < static_cast<int>(rows->size()))
    NotLast = (*rows)[Index].NotLast;
}

void TExportDialog::ListGetImageIndex(void* Sender, int Index, int& Image)
{
  if (const TRows* rows = RowsOf(Sender); rows && Index >= 0 && Index < static_cast<int>(rows->size()))
    Image = (*rows)[Index].Image;
}

void TExportDialog::ListGetOverlayIndex(void* Sender, int Index, int& Overlay)
{
  if (const TRows* rows = RowsOf(Sender); rows && Index >= 0 && Index < static_cast<int>(rows->size()))
    Overlay = (*rows)[Index].Overlay;
}

void TExportDialog::AffectValidateLevel(void* /*Sender*/, int /*Index*/, TCheckBoxState& /*State*/)
{
  // The Profiles row keeps its own check whatever the passwords row says.
}

// Returns -1 for a kind with no row, which includes any call before DoCreate has filled the list.
int TExportDialog::AffectRowOf(int Kind) const
{
  const auto it = std::find(FAffectKinds.begin(), FAffectKinds.end(), Kind);
  return it == FAffectKinds.end() ? -1 : static_cast<int>(it - FAffectKinds.begin());
}

bool TExportDialog::GetAffectChecked(TDvSettingsKindEx Kind) const
{
  const int row = AffectRowOf(Kind);
  return row >= 0 && AffectListBox->GetChecked(row);
}

// Turns the checks into a choice. Kinds are recorded as what to include, while the other lists
// record only what to skip, so a row left checked adds nothing. The "Defaults" row has no case
// below: its own check is not read, only those of the classes under it.
TDvExportChoice TExportDialog::Choice() const
{
  TDvExportChoice choice;
  for (int kind = skPrefs; kind <= skSysInfo; ++kind)
    choice.Kinds[kind] = GetAffectChecked(static_cast<TDvSettingsKindEx>(kind));
  const int passwords = AffectRowOf(ExportPasswordsRow);
  // The policy is tested here as well as when the row is enabled, so a leftover check cannot bring
  // passwords into the choice.
  choice.Passwords = PasswordsAllowed() && passwords >= 0 && AffectListBox->GetChecked(passwords);
  const auto unchecked = [](const TUiCheckListBox* List, const TRows& Rows, auto&& Take) {
    // Bounded by both sizes, so a table and a list of different lengths are read only as far as
    // both reach.
    for (std::size_t i = 0; i < Rows.size() && static_cast<int>(i) < List->Count(); ++i)
      if (!List->GetChecked(static_cast<int>(i))) Take(Rows[i]);
  };
  unchecked(SessionsListBox, FSessionRows, [&](const TRow& Row) {
    if (Row.Kind == TRow::rkClass) choice.SkipSessionDefaults.insert(Row.ClassName);
    if (Row.Kind == TRow::rkAutoSaved) choice.SkipAutoSaved = true;
    // A folder goes when nothing in it is exported, whatever its own row.
    if (Row.Kind == TRow::rkNode && !Row.Folder) choice.SkipSessions.insert({Row.ClassName, Row.LongName});
  });
  unchecked(FileFormatsListBox, FFormatRows, [&](const TRow& Row) {
    if (Row.Kind == TRow::rkFormat) choice.SkipFormats.insert(Row.Format);
    if (Row.Kind == TRow::rkFormatDefault) choice.SkipFormatDefaults.insert(Row.ClassName);
  });
  unchecked(ProfilesListBox, FProfileRows, [&](const TRow& Row) {
    if (Row.Kind == TRow::rkFtpDefault) choice.SkipFtpDefault = true;
    if (Row.Kind == TRow::rkNode && !Row.Folder) choice.SkipProfiles.insert({Row.ClassName, Row.LongName});
  });
  return choice;
}

// ---------------------------------------------------------------------------
// Checks and pages

void TExportDialog::AffectListBoxClickCheck(void* Sender)
{
  const int passwords = AffectRowOf(ExportPasswordsRow);
  // Toggling Profiles in either direction clears passwords, so they have to be chosen again after
  // Profiles is turned back on. The row can be checked only while Profiles is checked and the
  // policy permits it.
  if (AffectListBox->ItemIndex() == AffectRowOf(skProfiles) && passwords >= 0) {
    AffectListBox->SetChecked(passwords, false);
    AffectListBox->SetItemEnabled(passwords, GetAffectChecked(DvSettingsKindEx(skProfiles)) && PasswordsAllowed());
  }
  SomethingChangedClick(Sender);
}

void TExportDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Serves the mark buttons of all four pages and finds the page and direction by comparing Sender
// with the buttons looked up by name.
void TExportDialog::CheckedChangeClick(void* Sender)
{
  for (auto [page, list] : {std::pair{AffectPanel, AffectListBox}, std::pair{SessionsPanel, SessionsListBox},
                            std::pair{FileFormatsPanel, FileFormatsListBox}, std::pair{ProfilesPanel, ProfilesListBox}})
    for (const bool check : {true, false}) {
      if (Sender != MarkBtn(page, check)) continue;
      list->SetAllChecked(check);
      if (list != AffectListBox) continue;
      const int passwords = AffectRowOf(ExportPasswordsRow);
      // Unlike the initial state, marking everything does include passwords, but only where the
      // policy allows them. Unmarking also disables the row, since Profiles is then unchecked.
      AffectListBox->SetChecked(passwords, check && PasswordsAllowed());
      AffectListBox->SetItemEnabled(passwords, check && PasswordsAllowed());
    }
  EnableControls();
}

void TExportDialog::EnableControls()
{
  // The pages must be updated before the search below, which skips disabled ones. With only
  // Sessions checked, the first page offers Next; on the sessions page no enabled page follows, so
  // the same button becomes Finish.
  SessionsPanel->SetEnabled(GetAffectChecked(DvSettingsKindEx(skSessions)));
  FileFormatsPanel->SetEnabled(GetAffectChecked(DvSettingsKindEx(skFileFormats)));
  ProfilesPanel->SetEnabled(GetAffectChecked(DvSettingsKindEx(skProfiles)));
  BackBtn->SetEnabled(PageView->Index() > 0);
  if (SettingsWizardStepPage(*PageView, 1)) {
    NextBtn->SetCaption(VtLoadResString(SMsgDlgNext));
    NextBtn->SetEnabled(true);
  } else {
    NextBtn->SetCaption(VtLoadResString(SExportFinish));
    // Finish needs at least something to export, whereas Next on earlier pages is not held back by
    // an empty choice.
    NextBtn->SetEnabled(FExport && FExport->AnythingChosen(Choice()));
  }
}

void TExportDialog::BackClick(void* /*Sender*/)
{
  if (TUiActivePanel* page = SettingsWizardStepPage(*PageView, -1)) page->SetVisible(true);
  // The current index has changed, so the Back state and the Next caption have to be worked out
  // again.
  EnableControls();
}

void TExportDialog::NextClick(void* Sender)
{
  // Keeps the wizard open; only a completed export sets mrOK, in Finish.
  SetModalResult(mrNone);
  if (TUiActivePanel* page = SettingsWizardStepPage(*PageView, 1)) {
    page->SetVisible(true);
    EnableControls();
    return;
  }
  FinishClick(Sender);
}

// ---------------------------------------------------------------------------
// Finishing

void TExportDialog::FinishClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  // A non-null FSaveDialog means a save panel is still open, so a second click on Finish does not
  // open another.
  if (FSaveDialog || !FExport) return;
  const TDvExportChoice choice = Choice();
  if (!FExport->AnythingChosen(choice)) return;
  FSaveDialog = ExportSaveDlgAsync(
      this, FExport->ProposedName(choice), FExport->PackageRequired(choice), false,
      [this, choice, alive = std::weak_ptr<bool>(FAlive)](bool OK, const TDvExportTarget& Target) {
        // Has to be the first test: the callback may run after the wizard is destroyed, and then
        // no member may be touched.
        if (alive.expired()) return;
        // The panel releases itself, so the pointer must be dropped before the destructor could
        // delete it again. Clearing it also lets Finish open a new panel after a cancel.
        FSaveDialog = nullptr;
        if (!OK) return;
        if (!choice.Passwords) {
          Finish(Target, {});
          return;
        }
        TExportPassphraseDialog::ShowModalAsyncEx(
            this, [this, Target, alive = std::weak_ptr<bool>(FAlive)](bool Accepted, std::string Passphrase) {
              if (alive.expired() || !Accepted) {
                // Cancelling the prompt writes nothing and leaves the wizard open if it still
                // exists; the string is wiped here because it never reaches Write.
                DvWipeString(Passphrase);
                return;
              }
              Finish(Target, std::move(Passphrase));
            });
      });
}

// Writes the export and ends the wizard on success. A failed write shows an error naming the file
// and leaves the wizard open, so the user can change the choice or target and try again.
void TExportDialog::Finish(const TDvExportTarget& Target, std::string Passphrase)
{
  std::vector<std::string> missing;
  // Write wipes the passphrase.
  const bool written =
      FExport->Write(Choice(), Target, std::move(Passphrase), UnixCrashProfileLines(), DvSettingsDir(), missing);
  if (!written) {
    DvMessageDlgAsync(this, Format(VtLoadResString(SDvExportErrorSaving), {Target.FileName}), mtError,
                      TMsgDlgButtons{mbOK}, TVtModalResultProc{});
    return;
  }
  if (missing.empty()) {
    SetModalResult(mrOK);
    return;
  }
  // The package is written without them; the wizard closes after the message.
  std::string text = VtLoadResString(SExportMissingHelpers);
  for (const std::string& helper : missing) text += "\n" + helper;
  DvMessageDlgAsync(this, text, mtWarning, TMsgDlgButtons{mbOK},
                    TVtModalResultProc([this, alive = std::weak_ptr<bool>(FAlive)](TModalResult) {
                      // The message may be answered after the wizard is gone, so this is tested
                      // before the result is set.
                      if (!alive.expired()) SetModalResult(mrOK);
                    }));
}
