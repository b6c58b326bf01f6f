/*
 * Builds the options window in code: category buttons and a search field on the left, one page for
 * each category on the right. Load and apply steps are registered through AddBinding; LoadPages
 * runs the loads, and a change on a page runs all the applies and saves the preferences at once. A
 * snapshot taken after each load and apply lets the window tell outside changes from its own.
 * FShown, FLoading and FApplying keep handlers from reacting to the window's own work. The search
 * walks the pages, marks matching controls and has the category buttons repainted.
 */
#include "DlgOptions.h"

#include "DlgCheckForUpdates.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "DvThemes.h"
#include "DvViews.h"
#include "FrameRuleTable.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtCocoaVirtKeys.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <utility>

// These outlive the window. CategoryClick records the last choice here and DoShow reads it, so the
// window reopens where it was left; DvShowOptions uses the same variables to tell a window not yet
// created where to open.
TPrefsCategory CurCategory = catPrefsStartup;
TPrefsColorCategory CurColorCategory = catPrefsFileColor;
TPrefsTweakCategory CurTweakCategory = catPrefsCheckForUpdatesTweak;

namespace {

constexpr int CategoryWidth = 176;
// The search field takes 9 pixels above it, 24 for itself and 8 below.
constexpr int CategorySearchHeight = 41;
constexpr int CategoryButtonHeight = 28;

// Text as the search compares it: without accelerator marks, in upper case
// (so letter case does not count).
std::string OptionsSearchKey(const std::string& Text) { return VtUpperCase(VtStripAmpersand(Text)); }

// The text of a control that a search looks at, as OptionsSearchKey gives it; empty for controls whose text is the user's own.
std::string SearchCaptionOf(TControl* Control)
{
  std::string caption;
  if (auto* box = dynamic_cast<TUiCheckBox*>(Control))
    caption = box->Caption();
  else if (auto* radio = dynamic_cast<TUiRadioButton*>(Control))
    caption = radio->Caption();
  else if (auto* label = dynamic_cast<TUiLabel*>(Control))
    caption = label->Caption();
  else if (auto* link = dynamic_cast<TUiLinkLabel*>(Control))
    caption = link->Caption();
  else if (dynamic_cast<TButton*>(Control))
    caption = Control->Caption();
  // A control that fits none of the branches gives an empty key, which a non-empty search cannot
  // be found in.
  return OptionsSearchKey(caption);
}

// Text is converted here, but Search must already be a key from OptionsSearchKey. So "&Backup"
// becomes "BACKUP" and contains "BACK". The explicit empty test is needed because find reports an
// empty string at position 0 of any text.
bool Contains(const std::string& Text, const std::string& Search)
{
  return !Search.empty() && OptionsSearchKey(Text).find(Search) != std::string::npos;
}

// The control's own match: its caption; a drop-down list's items; a table's
// column captions and rows.
bool ControlMatches(TControl* Control, const std::string& Search)
{
  if (Search.empty()) return false;
  if (SearchCaptionOf(Control).find(Search) != std::string::npos) return true;
  // Only fixed lists are searched by their items; a combo box of another style does not match
  // through them.
  if (auto* combo = dynamic_cast<TUiComboBox*>(Control); combo && combo->Style() == csDropDownList) {
    for (int i = 0; i < combo->Items().Count(); ++i)
      if (Contains(combo->Items().Strings(i), Search)) return true;
  }
  if (auto* table = dynamic_cast<TUiListTable*>(Control)) {
    if (Contains(table->ColCaptionsText(), Search)) return true;
    for (int row = 0; row < table->Items().Count(); ++row)
      for (const std::string& cell : table->GetCells(row))
        if (Contains(cell, Search)) return true;
  }
  return false;
}

// Decides whether HighlightFind descends into a control. Tables and the two bars are ruled out
// first, whatever they derive from, so that they are marked as a whole and their inner parts are
// left alone.
bool IsContainer(TControl* Control)
{
  return dynamic_cast<TUiListTable*>(Control) == nullptr && dynamic_cast<TUiSpecBar*>(Control) == nullptr &&
         dynamic_cast<TUiSpecComboBar*>(Control) == nullptr &&
         (dynamic_cast<TPanel*>(Control) || dynamic_cast<TScrollBox*>(Control));
}

}  // namespace

namespace {
// A static inside a function is built on first use, so the setter works even when it is called
// while other globals are still being initialised.
TDvFilterPresetEditor& PresetEditor()
{
  static TDvFilterPresetEditor editor;
  return editor;
}
}  // namespace

void DvSetFilterPresetEditor(TDvFilterPresetEditor Editor) { PresetEditor() = std::move(Editor); }
const TDvFilterPresetEditor& DvFilterPresetEditor() { return PresetEditor(); }

void DvShowOptions(TPrefsCategory Category, TPrefsTweakCategory Group)
{
  // Set before looking for an open window, because a new one reads both values in its DoShow.
  CurCategory = Category;
  CurTweakCategory = Group;
  if (auto* open = DvBringDlgToFront<TProgOptionsDialog>()) {
    if (const auto* entry = open->EntryOf(Category)) open->CategoryClick(entry->Button);
    if (Category == catPrefsTweak) open->TweakScrollTo(Group);
    // CategoryClick has reset the group to the first one, so the requested group is stored again.
    CurTweakCategory = Group;
    return;
  }
  DvShowDlgAsync<TProgOptionsDialog>();
}

// ---------------------------------------------------------------------------
// TUiHighlightPanel

TUiHighlightPanel::TUiHighlightPanel(TComponent* AOwner, TControl* AControl) : TUiPanel(AOwner), FControl(AControl)
{
  SetBevelOuter(bvNone);
  SetParentBackground(false);
  SetParentColor(false);
  SetColor(clSearchHighlight);
  // Sharing the control's parent means both use the same coordinates, which Follow relies on.
  SetParent(AControl->Parent());
  Follow();
  // Under its control: the control was made first, so the panel's widget
  // would stand above it.
  HandleNeeded();
  if (QWidget* widget = Widget()) widget->lower();
}

void TUiHighlightPanel::Follow()
{
  // The panel sticks out by a scaled 2 pixels on each side: a control of 100 by 24 at (10, 50)
  // gets a panel of 104 by 28 at (8, 48).
  const int m = ScaleValue(FControl, 2);
  SetBounds(FControl->Left() - m, FControl->Top() - m, FControl->Width() + 2 * m, FControl->Height() + 2 * m);
  SetVisible(FControl->Visible());
}

void TUiHighlightPanel::Paint()
{
  // The colour of the current appearance, which may have changed since.
  Canvas().Brush().SetColor(clSearchHighlight);
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(ClientRect());
}

// ---------------------------------------------------------------------------
// TPrefsCategoryBtn

TPrefsCategoryBtn::TPrefsCategoryBtn(TProgOptionsDialog* ADialog, TPrefsCategory ACategory)
    : TUiPanel(ADialog), FDialog(ADialog), FCategory(ACategory)
{
  SetBevelOuter(bvNone);
  SetParentBackground(false);
}

void TPrefsCategoryBtn::Paint() { FDialog->CategoryPaint(this); }

void TPrefsCategoryBtn::Click()
{
  TUiPanel::Click();
  FDialog->CategoryClick(this);
}

// ---------------------------------------------------------------------------
// TProgOptionsDialog: the frame

TProgOptionsDialog::TProgOptionsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ProgOptionsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(CategoryWidth + 584);
    SetClientHeight(540);
    Constraints().SetMinWidth(CategoryWidth + 500);
    Constraints().SetMinHeight(420);

    CategoryPanel = new TUiPanel(this);
    CategoryPanel->SetName("CategoryPanel");
    CategoryPanel->SetParent(this);
    CategoryPanel->SetBevelOuter(bvNone);
    CategoryPanel->SetAlign(alLeft);
    CategoryPanel->SetWidth(CategoryWidth);
    CategoryPanel->SetParentBackground(false);
    CategoryPanel->SetColor(clWindow);
    CategoryPanel->OnPaint = VtMethod<&TProgOptionsDialog::CategoryPanelPaint>(this);
    CategorySearchEdit = new TUiSearchEdit(this);
    CategorySearchEdit->SetName("CategorySearchEdit");
    CategorySearchEdit->SetParent(CategoryPanel);
    // Ends at 167, which leaves 8 pixels before the edge line that CategoryPanelPaint draws in
    // column 175.
    CategorySearchEdit->SetBounds(8, 9, CategoryWidth - 17, 24);
    CategorySearchEdit->OnChange = VtMethod<&TProgOptionsDialog::CategorySearchEditChange>(this);
    CategorySearchEdit->OnKeyDown = VtMethod<&TProgOptionsDialog::CategorySearchEditKeyDown>(this);

    auto* right = new TUiPanel(this);
    right->SetName("RightPanel");
    right->SetParent(this);
    right->SetBevelOuter(bvNone);
    right->SetAlign(alClient);
    // The help button's strip below the pages, so it covers none of them.
    BottomPanel = new TUiPanel(this);
    BottomPanel->SetName("BottomPanel");
    BottomPanel->SetParent(right);
    BottomPanel->SetBevelOuter(bvNone);
    BottomPanel->SetAlign(alBottom);
    BottomPanel->SetHeight(40);

    PageView = new TUiActivePanelView(this);
    PageView->SetName("PageView");
    PageView->SetParent(right);
    PageView->SetBevelOuter(bvNone);
    PageView->SetAlign(alClient);

    // The order of these calls fixes the order of the buttons and of the steps the arrow keys
    // take. Each call also builds its page at once.
    AddCategory(catPrefsStartup, SOptionsCatStartup, imgPrefsStartup, "StartupPanel", "OptionsStartup");
    AddCategory(catPrefsTab, SOptionsCatTab, imgPrefsTab, "TabPanel", "OptionsTab");
    AddCategory(catPrefsColor, SOptionsCatColor, imgPrefsColor, "ColorPanel", "OptionsFileColor");
    AddCategory(catPrefsText, SOptionsCatText, imgPrefsText, "TextPanel", "OptionsText");
    AddCategory(catPrefsNextDiff, SOptionsCatNextDiff, imgPrefsNextDiff, "NextDiffPanel", "OptionsNextDiff");
    AddCategory(catPrefsBackup, SOptionsCatBackup, imgPrefsBackup, "BackupPanel", "OptionsBackup");
    AddCategory(catPrefsOp, SOptionsCatOp, imgPrefsOp, "OpPanel", "OptionsOp");
    AddCategory(catPrefsArchive, SOptionsCatArchive, imgPrefsArchive, "ArchivePanel", "OptionsArchive");
    AddCategory(catPrefsCommand, SOptionsCatCommand, imgPrefsCommand, "CommandPanel", "CommandsHome");
    AddCategory(catPrefsOpenWith, SOptionsCatOpenWith, imgPrefsOpenWith, "OpenWithPanel", "OptionsOpenWith");
    AddCategory(catPrefsTweak, SOptionsCatTweak, imgPrefsTweak, "TweakPanel", "OptionsTweak");

    HelpBtn = new TUiHelpBtn(this);
    HelpBtn->SetName("HelpBtn");
    HelpBtn->SetParent(BottomPanel);
    HelpBtn->SetAnchors({akRight, akBottom});
  });
  SetCaption(VtLoadResString(SOptionsCaption));
  SetHelpKeyword("DlgProgOptions");
  // EntryOf and the loops hand out pointers into this vector, so no category may be added while
  // such a pointer is in use.
  FCategories.shrink_to_fit();
  // Both handlers must be removed in the destructor, or the preferences would go on calling a
  // freed window.
  GetDvPrefs().OnPropChanged.Add(VtMethod<&TProgOptionsDialog::PrefsPropChanged>(this));
  GetDvPrefs().OnPropsChanged.Add(VtMethod<&TProgOptionsDialog::PrefsPropsChanged>(this));
}

TProgOptionsDialog::~TProgOptionsDialog()
{
  *FAlive = false;
  // The controls go after this object's members: a focus change or paint
  // while they are freed must reach none of them.
  FShown = false;
  // With FShown off and FLoading on, the change, apply and paint handlers return before touching
  // any member.
  FLoading = true;
  // Freeing a colour tab shows the next one: its handler must not reach this
  // half-destroyed window.
  for (TTabSheet* sheet : {DirColorSheet, FileColorSheet, PixColorSheet})
    if (sheet) sheet->OnShow = {};
  // Stands before the preferences test, whose early return would otherwise skip it.
  if (ThemeManager) ThemeManager->OnChange.Remove(VtMethod<&TProgOptionsDialog::SystemThemeChanged>(this));
  if (!PrefsManager) return;  // the preferences went first, at the program's end
  GetDvPrefs().OnPropChanged.Remove(VtMethod<&TProgOptionsDialog::PrefsPropChanged>(this));
  GetDvPrefs().OnPropsChanged.Remove(VtMethod<&TProgOptionsDialog::PrefsPropsChanged>(this));
}

TUiActivePanel* TProgOptionsDialog::AddCategory(TPrefsCategory Category, const TVtResourceString& Caption, int Image,
                                                const char* PageName, const char* HelpKeyword)
{
  auto* page = new TUiActivePanel(this);
  page->SetName(PageName);
  page->SetBevelOuter(bvNone);
  page->SetHelpKeyword(HelpKeyword);
  page->SetParent(PageView);
  auto* button = new TPrefsCategoryBtn(this, Category);
  button->SetName(std::string(PageName) + "Btn");
  button->SetCaption(VtLoadResString(Caption));
  // The tag carries the image index to CategoryPaint.
  button->SetTag(Image);
  button->SetParent(CategoryPanel);
  const int index = static_cast<int>(FCategories.size());
  // Entries are stacked by index: the third one, index 2, starts at 41 + 2 * 28 = 97.
  button->SetBounds(0, CategorySearchHeight + index * CategoryButtonHeight, CategoryWidth, CategoryButtonHeight);
  button->SetAnchors({akLeft, akTop, akRight});
  // Stored before the page is built, so EntryOf and PageOf already find the category while its
  // builder runs.
  FCategories.push_back({page, button, Category, false, false});
  switch (Category) {
    case catPrefsStartup: BuildStartupPage(page); break;
    case catPrefsTab: BuildTabsPage(page); break;
    case catPrefsText: BuildTextPage(page); break;
    case catPrefsNextDiff: BuildNextDiffPage(page); break;
    case catPrefsBackup: BuildBackupPage(page); break;
    case catPrefsOp: BuildOpPage(page); break;
    case catPrefsArchive: BuildArchivePage(page); break;
    case catPrefsOpenWith: BuildOpenWithPage(page); break;
    case catPrefsCommand: BuildCommandPage(page); break;
    case catPrefsColor: BuildColorPage(page); break;
    case catPrefsTweak: BuildTweakPage(page); break;
    default: break;
  }
  return page;
}

// Gives nullptr for a category without a page; callers have to test for it.
const TProgOptionsDialog::TCategoryEntry* TProgOptionsDialog::EntryOf(TPrefsCategory Category) const
{
  for (const TCategoryEntry& entry : FCategories)
    if (entry.Category == Category) return &entry;
  return nullptr;
}

TUiActivePanel* TProgOptionsDialog::PageOf(TPrefsCategory Category) const
{
  const TCategoryEntry* entry = EntryOf(Category);
  return entry ? entry->Page : nullptr;
}

TUiHighlightPanel* TProgOptionsDialog::HighlightOf(const TControl* Control) const
{
  const auto it = FHighlights.find(Control);
  return it == FHighlights.end() ? nullptr : it->second;
}

// Either function may be empty and is then skipped. Bindings run in the order they were added,
// both for loading and for applying.
void TProgOptionsDialog::AddBinding(std::function<void()> Load, std::function<void()> Apply)
{
  FBindings.push_back({std::move(Load), std::move(Apply)});
}

void TProgOptionsDialog::DoShow()
{
  TDvDialog::DoShow();
  // The rest is for the first showing only; showing the window again keeps the pages as they are.
  if (FShown) return;
  FShown = true;
  LoadPages();
  // A radio group's panel spans exactly its buttons.
  for (TUiPanel* panel : FRadioPanels) {
    // left serves only to detect an empty panel: without children it stays at INT_MAX, the test
    // below fails and the width is kept. Buttons at 0 to 90 and 100 to 180 give a width of 180.
    int left = INT_MAX, right = 0;
    for (int i = 0; i < panel->ControlCount(); ++i) {
      TControl* radio = panel->Controls(i);
      left = std::min(left, radio->Left());
      right = std::max(right, radio->Left() + radio->Width());
    }
    if (right > left) panel->SetWidth(right);
  }
  EnableControls();
  // Saved first, because CategoryClick overwrites the global.
  const TPrefsTweakCategory group = CurTweakCategory;
  const TCategoryEntry* entry = EntryOf(CurCategory);
  // A remembered category that has no page falls back to the first one.
  CategoryClick((entry ? *entry : FCategories.front()).Button);
  if (CurCategory == catPrefsTweak) {
    TweakScrollTo(group);
    CurTweakCategory = group;
  }
  PlaceHelpButton();
}

// Places the button once, on first show; its right and bottom anchors then keep these distances
// when the window is resized.
void TProgOptionsDialog::PlaceHelpButton()
{
  HelpBtn->SetLeft(BottomPanel->ClientWidth() - ScaleValue(this, 15) - HelpBtn->Width());
  HelpBtn->SetTop(BottomPanel->ClientHeight() - ScaleValue(this, 8) - HelpBtn->Height());
}

void TProgOptionsDialog::LoadPages()
{
  FLoading = true;
  // The guard clears the flag even if a load step throws; otherwise the window would ignore all
  // later edits.
  const auto loaded = VtOnScopeExit([this] { FLoading = false; });
  for (const TBinding& binding : FBindings)
    if (binding.Load) binding.Load();
  TakeSnapshot();
}

void TProgOptionsDialog::DoClose(TCloseAction& Action)
{
  // Applies all pages once more before closing, which catches an edit that raised no change event.
  SomethingChangedClick(this);
  TDvDialog::DoClose(Action);
}

void TProgOptionsDialog::Activate()
{
  TDvDialog::Activate();
  if (!FChangedElsewhere) return;
  // Cleared before the message is shown, since closing the message activates this window again and
  // would bring up a second one.
  FChangedElsewhere = false;
  DvMessageDlgAsync(this, VtLoadResString(SDvOptionsChangedOnDisk), mtWarning, {mbOK}, TVtModalResultProc());
}

void TProgOptionsDialog::SomethingChangedClick(void* Sender)
{
  if (FLoading || !FShown) return;
  // Comes first so that apply steps which look at a control's enabled state see the current one.
  EnableControls();
  ApplyClick(Sender);
}

void TProgOptionsDialog::ApplyClick(void* /*Sender*/)
{
  if (FLoading || !FShown) return;
  // Writing a preference sends change notices back to this window; the flag makes
  // PrefsPropsChanged ignore them.
  FApplying = true;
  const auto applied = VtOnScopeExit([this] { FApplying = false; });
  TDvPrefs& prefs = GetDvPrefs();
  // Every binding is applied whatever the sender was, so apply steps must be harmless when their
  // control has not changed.
  for (const TBinding& binding : FBindings)
    if (binding.Apply) binding.Apply();
  prefs.Save(true);
  // Makes the values just written the new baseline; without it the window's own edits would later
  // look like outside changes.
  TakeSnapshot();
}

// ---------------------------------------------------------------------------
// Outside changes

void TProgOptionsDialog::TakeSnapshot()
{
  if (!FSnapshot) FSnapshot = std::make_unique<TDvPrefs>();
  FSnapshot->Assign(GetDvPrefs());
}

bool TProgOptionsDialog::EditedKeysDiffer() const
{
  if (!FSnapshot) return false;
  const TDvPrefs& now = GetDvPrefs();
  const TDvPrefs& then = *FSnapshot;
  // The keys named in the condition are passed over, so a change to them alone raises no notice.
  for (int i = 0; i < TDvPrefs::BoolCount; ++i)
    if (i != TDvPrefs::ipTabsOnTaskbar && i != TDvPrefs::ipOpClearCDReadOnly && i != TDvPrefs::ipTextDragDropEditing &&
        i != TDvPrefs::ipToolbarShowCaptions && now.Bools(i) != then.Bools(i))
      return true;
  // This loop and the next depend on the order of the index constants: numbers run up to just
  // before ipBackupDir, strings from there to just before ipArchiveAdded. A key added inside a
  // range is compared without further work, one outside it is not.
  for (int i = TDvPrefs::ipCheckForUpdatesDayAmt; i < TDvPrefs::ipBackupDir; ++i)
    if (i != TDvPrefs::ipHintShortPause && now.Ints(i) != then.Ints(i)) return true;
  for (int i = TDvPrefs::ipBackupDir; i < TDvPrefs::ipArchiveAdded; ++i)
    if (now.Strs(i) != then.Strs(i)) return true;
  // Values with types of their own lie outside the indexed loops and need a comparison each.
  if (now.BackupKind() != then.BackupKind() || now.FileComparePriority() != then.FileComparePriority() ||
      now.OpSyncConfirmMode() != then.OpSyncConfirmMode() || !(now.TextInputFontDef() == then.TextInputFontDef()) ||
      now.GetFilterPresets() != then.GetFilterPresets() || !now.OpenWiths().Equals(then.OpenWiths()))
    return true;
  for (int kind = 0; kind < now.GetArchiveCount(); ++kind)
    if (now.GetArchiveMasks(kind) != then.GetArchiveMasks(kind)) return true;
  return false;
}

void TProgOptionsDialog::PrefsPropChanged(void* /*Sender*/, std::int32_t Index)
{
  // Runs ahead of the guards in PrefsPropsChanged, so a new archive kind is handled even during
  // loading or applying.
  if (Index == TDvPrefs::ipArchiveAdded) ArchiveKindAdded();
  PrefsPropsChanged(nullptr);
}

void TProgOptionsDialog::PrefsPropsChanged(void* /*Sender*/)
{
  if (FApplying || FLoading || !FShown) return;
  // A notice about something EditedKeysDiffer does not compare ends here without troubling the
  // user.
  if (!EditedKeysDiffer()) return;
  FChangedElsewhere = true;
  // Renewed at once so the same change is not reported twice; the message itself waits until
  // Activate.
  TakeSnapshot();
}

// ---------------------------------------------------------------------------
// Categories

void TProgOptionsDialog::CategoryClick(TPrefsCategoryBtn* Button)
{
  // One pass both deselects the old entry and selects the new one, and only buttons whose state
  // changed are repainted.
  const TCategoryEntry* chosen = nullptr;
  for (TCategoryEntry& entry : FCategories) {
    const bool selected = entry.Button == Button;
    if (selected) chosen = &entry;
    if (entry.Selected == selected) continue;
    entry.Selected = selected;
    entry.Button->Invalidate();
  }
  if (!chosen) return;
  chosen->Page->SetVisible(true);
  // Keeps the focus in the search field, so the arrow keys go on moving through the categories.
  // Before the window can take focus the step is skipped.
  if (CategorySearchEdit->CanFocus()) SetActiveControl(CategorySearchEdit);
  CurCategory = chosen->Category;
  // Each choice of a category starts at the first tweak group; callers that want another group set
  // it after this call.
  CurTweakCategory = catPrefsCheckForUpdatesTweak;
  const std::string help = chosen->Page->HelpKeyword();
  SetHelpKeyword(help.empty() ? std::string("DlgProgOptions") : help);
}

void TProgOptionsDialog::CategoryPanelPaint(void* /*Sender*/)
{
  // Draws the sidebar's edge in the last pixel column. The buttons cover that column, so
  // CategoryPaint repeats the line on each of them.
  TCanvas& canvas = CategoryPanel->Canvas();
  canvas.Pen().SetColor(clSidebarEdge);
  const int x = CategoryPanel->ClientWidth() - 1;
  canvas.MoveTo(x, 0);
  canvas.LineTo(x, CategoryPanel->ClientHeight());
}

void TProgOptionsDialog::CategoryPaint(TPrefsCategoryBtn* Button)
{
  // Selection and page contents are not settled until the first show, so nothing is drawn before.
  if (!FShown) return;
  const TCategoryEntry* entry = nullptr;
  for (const TCategoryEntry& e : FCategories)
    if (e.Button == Button) entry = &e;
  if (!entry) return;
  TCanvas& canvas = Button->Canvas();
  const TRect client = Button->ClientRect();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(entry->Selected ? clHighlight : clWindow);
  canvas.FillRect(client);
  canvas.Pen().SetColor(clSidebarEdge);
  // Starts one pixel above and ends one below the button, so the pieces join into an unbroken
  // line.
  canvas.MoveTo(client.Right - 1, client.Top - 1);
  canvas.LineTo(client.Right - 1, client.Bottom + 1);
  // x moves along as parts are placed. Without images a gap of 24 stands in for the picture, so at
  // 96 per inch the caption starts at 8 + 24 + 8 = 40.
  int x = ScaleValue(Button, 8);
  if (ImageManager && ImageManager->PrefsImages) {
    TUiImageList& images = *ImageManager->PrefsImages;
    images.Draw(canvas, x, (client.Height() - images.Height()) / 2, static_cast<int>(Button->Tag()));
    x += images.Width();
  } else {
    x += ScaleValue(Button, 24);
  }
  x += ScaleValue(Button, 8);
  canvas.Font().Assign(&Button->Font());
  // Two points larger than the button's font (0 is the application's).
  const int base = canvas.Font().Size() > 0 ? canvas.Font().Size() : QApplication::font().pointSize();
  canvas.Font().SetSize(base + 2);
  // On the search colour the text keeps the window's text colour.
  canvas.Font().SetColor(entry->Selected && !entry->MatchesSearch ? clHighlightText : clWindowText);
  const std::string caption = VtStripAmpersand(Button->Caption());
  const int width = canvas.TextWidth(caption), height = canvas.TextHeight(caption);
  const int y = (client.Height() - height) / 2;
  // Painted over the row's background and only as large as the text, so a selected row keeps its
  // colour around the mark.
  if (entry->MatchesSearch) {
    canvas.Brush().SetColor(clSearchHighlight);
    canvas.FillRect(TRect{x, y, x + width, y + height});
  }
  // Lets the text be drawn without its own background, which would cover the colours below it.
  canvas.Brush().SetStyle(bsClear);
  canvas.TextOut(x, y, caption);
}

// ---------------------------------------------------------------------------
// Search

bool TProgOptionsDialog::HighlightFind(TControl* Control, const std::string& Text, std::vector<TControl*>& Highlight,
                                       std::vector<TControl*>& Unhighlight)
{
  // Returns whether the control or anything visible inside it matches, and collects the controls
  // that gain or lose a panel. The panels are not made or freed here, because that would change
  // the child lists being walked; HighlightPage does it afterwards.
  bool matches = ControlMatches(Control, Text);
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  if (!windowed || !IsContainer(Control)) return matches;
  bool hasRadios = false, radioMatches = false;
  for (int i = 0; i < windowed->ControlCount(); ++i) {
    TControl* child = windowed->Controls(i);
    // A hidden control (a notice not shown) is no match.
    if (dynamic_cast<TUiHighlightPanel*>(child) || !child->Visible()) continue;
    const bool childMatches = HighlightFind(child, Text, Highlight, Unhighlight);
    // The child is searched before the two results are combined, so a hit does not stop later
    // children from being visited and marked.
    matches = matches || childMatches;
    if (auto* label = dynamic_cast<TUiLabel*>(child)) {
      // Labels show a match through their own background and need no panel behind them. Without a
      // match they return to being transparent in the parent's colour.
      label->SetTransparent(!childMatches);
      if (childMatches)
        label->SetColor(clSearchHighlight);
      else
        label->SetParentColor(true);
    } else if (dynamic_cast<TUiRadioButton*>(child)) {
      hasRadios = true;
      radioMatches = radioMatches || childMatches;
    } else if (IsContainer(child) || !dynamic_cast<TWinControl*>(child)) {
      // Its children were visited; graphic controls carry no panel.
    } else if (FHighlights.contains(child) && !childMatches) {
      // Only differences are listed: a control that already has a panel and still matches keeps
      // it.
      Unhighlight.push_back(child);
    } else if (!FHighlights.contains(child) && childMatches) {
      Highlight.push_back(child);
    }
  }
  // Radio buttons are marked by colouring the panel that holds them as soon as one matches. Pages
  // and the page view are left out, or a radio button placed directly on a page would colour all
  // of it.
  if (hasRadios && windowed != PageView && !dynamic_cast<TUiActivePanel*>(windowed)) {
    if (radioMatches) {
      windowed->SetParentColor(false);
      windowed->SetColor(clSearchHighlight);
    } else {
      windowed->SetParentColor(true);
    }
  }
  return matches;
}

bool TProgOptionsDialog::HighlightPage(const TCategoryEntry& Entry, const std::string& Text)
{
  std::vector<TControl*> highlight, unhighlight;
  const bool found = HighlightFind(Entry.Page, Text, highlight, unhighlight);
  for (TControl* control : unhighlight) {
    const auto it = FHighlights.find(control);
    if (it == FHighlights.end()) continue;
    TUiHighlightPanel* panel = it->second;
    // Taken out of the map before it is freed, so HighlightEnable cannot meet a dead panel.
    FHighlights.erase(it);
    delete panel;
  }
  for (TControl* control : highlight) FHighlights[control] = new TUiHighlightPanel(this, control);
  // An empty search still runs the walk above, which removes old marks, but counts as no match.
  // Otherwise a hit in the category's name is enough, even if nothing on its page matches.
  return !Text.empty() && (found || Contains(Entry.Button->Caption(), Text));
}

void TProgOptionsDialog::CategorySearchEditChange(void* /*Sender*/)
{
  std::string text = OptionsSearchKey(VtTrimWhitespace(CategorySearchEdit->Text()));
  // Shorter than two characters counts as empty.
  const auto characters = std::count_if(text.begin(), text.end(), [](char C) { return (C & 0xC0) != 0x80; });
  // The count leaves out UTF-8 continuation bytes, so it counts characters and not bytes. A single
  // "Ä" is the two bytes C3 84, of which 84 is skipped; that makes one character, and the text is
  // cleared.
  if (characters < 2) text.clear();
  for (TCategoryEntry& entry : FCategories) {
    // Pages that are not showing are searched too, since their buttons must tell where the matches
    // are.
    const bool matches = HighlightPage(entry, text);
    if (matches == entry.MatchesSearch) continue;
    entry.MatchesSearch = matches;
    entry.Button->Invalidate();
  }
  EnableControls();
}

// Panels do not track their controls by themselves; this has to run after controls on a page were
// moved, resized, shown or hidden.
void TProgOptionsDialog::HighlightEnable()
{
  for (const auto& [control, panel] : FHighlights) panel->Follow();
}

// ---------------------------------------------------------------------------
// Keys and scrolling

bool TProgOptionsDialog::CategoryKey(std::uint16_t Key, TShiftState Shift)
{
  const int count = static_cast<int>(FCategories.size());
  // Stays -1 while nothing is selected; Up and Down both then end at the first category after the
  // clamp.
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (FCategories[static_cast<std::size_t>(i)].Selected) current = i;
  int to = current;
  if ((Key == VK_UP || Key == VK_DOWN) && Shift.Empty())
    to = Key == VK_UP ? current - 1 : current + 1;
  else if (Key == VK_HOME && Shift == TShiftState{ssCtrl})
    to = 0;
  else if (Key == VK_END && Shift == TShiftState{ssCtrl})
    to = count - 1;
  else
    return false;
  // The ends do not wrap: with 11 categories, Down on index 10 gives 11 and is brought back to 10.
  // The key still counts as handled.
  to = std::clamp(to, 0, count - 1);
  CategoryClick(FCategories[static_cast<std::size_t>(to)].Button);
  return true;
}

void TProgOptionsDialog::CategorySearchEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  // Control+Home and Control+End are the field's own keys until here.
  if (CategoryKey(Key, Shift)) Key = 0;
}

bool TProgOptionsDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // While the search field has the focus, category keys win over the scrolling keys below, even on
  // the tweak page.
  if (CategorySearchEdit->Focused()) return CategoryKey(Key, Shift) || TDvDialog::IsShortcutEx(Key, Shift);
  TUiActivePanel* tweaks = PageOf(catPrefsTweak);
  const bool plain = Shift.Empty() || Shift == TShiftState{ssCtrl};
  // Text fields keep their own keys.
  const bool inEdit = ActiveControl() && dynamic_cast<TCustomEdit*>(ActiveControl());
  if (tweaks && tweaks->Visible() && plain && !inEdit) {
    const int page = TweakScrollBox->ClientHeight();
    switch (Key) {
      case VK_PRIOR: TweakScrollBy(-page); return true;
      case VK_NEXT: TweakScrollBy(page); return true;
      // The halved limits are simply distances larger than any real page, so the jump ends at the
      // top or bottom.
      case VK_HOME: TweakScrollBy(INT_MIN / 2); return true;
      case VK_END: TweakScrollBy(INT_MAX / 2); return true;
      case VK_UP:
      case VK_DOWN:
        if (Shift == TShiftState{ssCtrl}) {
          TweakScrollBy(Key == VK_UP ? INT_MIN / 2 : INT_MAX / 2);
          return true;
        }
        // Arrows without Control are not used for scrolling and go on to the base class.
        break;
      default: break;
    }
  }
  return TDvDialog::IsShortcutEx(Key, Shift);
}

int TProgOptionsDialog::TweakScrollPos() const { return TweakScrollBox->VertScrollBar().Position(); }

void TProgOptionsDialog::TweakScrollBy(int Delta)
{
  // Added in 64 bits, so the huge steps for Home and End cannot overflow. From position 300, Home
  // gives a large negative sum, which becomes 0. The upper limit only keeps the cast in range and
  // is unrelated to the height of the contents.
  const long long to = static_cast<long long>(TweakScrollPos()) + Delta;
  TweakScrollBox->ScrollTo(0, static_cast<int>(std::clamp<long long>(to, 0, INT_MAX)));
}

void TProgOptionsDialog::TweakScrollTo(TPrefsTweakCategory Group)
{
  TUiPanel* panel = TweakGroups[Group];
  // Top is measured from the scrolled view, so the scroll position is added to get the place in
  // the contents: -50 at position 300 means 250. The first group goes to 0 so that anything above
  // it shows too, and so does a group without a panel.
  const int top = panel && Group != catPrefsCheckForUpdatesTweak ? panel->Top() + TweakScrollPos() : 0;
  TweakScrollBox->ScrollTo(0, top);
}
