// The program's "Settings" window: a category list with a search field on
// the left, one page per category on the right. There is no OK, Cancel or
// Apply: every change writes every page into its stores and saves them at
// once (SomethingChangedClick -> ApplyClick); closing applies once more.
//
// - Binding: each control is loaded from its key when the window shows
//   (silently: no change handler runs while loading) and written back with
//   all the others, page by page in category order, integers through the
//   range-checking setters. The pages are built in FrameOptionsPages.cpp.
// - Search: a text of two or more characters marks each category whose
//   caption or page matches and highlights the matching controls of every
//   page: a label gets the search colour behind its text, a radio group's
//   panel takes that colour, any other windowed control gets a
//   TUiHighlightPanel behind it (a sibling stacked under it, 2 pixels larger
//   on each side, visible while the control is). Controls are never moved.
// - Outside changes: a key the window edits that changes while the window
//   is not writing is remembered; the next activation warns once.
// - The remembered position (CurCategory, CurTweakCategory, ...) is
//   process-wide: it outlives the window and callers set it before opening.
// Main thread only.
#pragma once

#include "DvActions.h"
#include "DvColors.h"
#include "DvDialogs.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "VtClasses.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TControl;
class TFont;
class TDvPrefs;
class TOpenWithList;
class TRuleTable;
class TUiCheckBox;
class TUiButton;
class TUiColorEdit;
class TUiComboBox;
class TUiShortCutEdit;
class TUiTreeView;
class TUiTreeNode;
class TPageControl;
class TTabSheet;
class TUiHelpBtn;
class TUiLabel;
class TUiLinkLabel;
class TUiListTable;
class TUiRadioButton;
class TUiScrollBox;
class TUiSearchEdit;
class TUiSpeedButton;
class TUiSpinEdit;
class TUiSpinMRUEdit;

using TVtStringDynArray = std::vector<std::string>;

enum TPrefsCategory : std::uint8_t {
  catPrefsStartup, catPrefsTab, catPrefsColor, catPrefsText, catPrefsNextDiff, catPrefsBackup, catPrefsOp,
  catPrefsArchive, catPrefsCommand, catPrefsOpenWith, catPrefsTweak,
};
enum TPrefsColorCategory : std::uint8_t { catPrefsDirColor, catPrefsFileColor, catPrefsPixColor };
enum TPrefsTweakCategory : std::uint8_t {
  catPrefsCheckForUpdatesTweak, catPrefsTextTweak, catPrefsOpTweak, catPrefsHomeTweak, catPrefsInterfaceTweak,
  catPrefsLogTweak, catPrefsMetricsTweak, catPrefsFilterPresetTweak, catPrefsScriptTweak,
  catPrefsSharedSessionTweak,
};
inline constexpr int PrefsTweakCategoryCount = catPrefsSharedSessionTweak + 1;

// What a newly opened settings window shows.
extern TPrefsCategory CurCategory;
extern TPrefsColorCategory CurColorCategory;
extern TPrefsTweakCategory CurTweakCategory;
// The view kind whose commands the Commands page shows first (nullptr: the first).
extern TVtPersistentClass CurCommandsClass;
// The selected colour elements of the Appearance page's trees (-1: none).
extern int CurFileElement;
extern int CurDirElement;
extern int CurSyntaxElement;
extern int CurPixElement;

// The name-filter preset editor, which lives with the folder views: it gets
// the preset's name and mask and calls Done once (OK, name, mask).
using TDvFilterPresetDone = std::function<void(bool Ok, const std::string& Name, const std::string& Mask)>;
using TDvFilterPresetEditor =
    std::function<void(TComponent* Owner, const std::string& Name, const std::string& Mask, TDvFilterPresetDone Done)>;
// Installs the editor (empty: none, New and Edit of the presets disabled).
void DvSetFilterPresetEditor(TDvFilterPresetEditor Editor);
const TDvFilterPresetEditor& DvFilterPresetEditor();

// Opens the settings window on Category (Group on the Tweaks page).
void DvShowOptions(TPrefsCategory Category, TPrefsTweakCategory Group = catPrefsCheckForUpdatesTweak);
// Opens it on the Commands page with the commands of Class selected.
void DvShowCommandOptions(TVtPersistentClass Class);

inline constexpr TVtResourceString SOptionsCaption{"dlgoptions.scaption", "Settings"};
inline constexpr TVtResourceString SOptionsCatStartup{"dlgoptions.scatstartup", "Startup"};
inline constexpr TVtResourceString SOptionsCatTab{"dlgoptions.scattab", "Tabs"};
inline constexpr TVtResourceString SOptionsCatColor{"dlgoptions.scatcolor", "Appearance"};
inline constexpr TVtResourceString SOptionsCatText{"dlgoptions.scattext", "Text Editing"};
inline constexpr TVtResourceString SOptionsCatNextDiff{"dlgoptions.scatnextdiff", "Next Difference"};
inline constexpr TVtResourceString SOptionsCatBackup{"dlgoptions.scatbackup", "Backups"};
inline constexpr TVtResourceString SOptionsCatOp{"dlgoptions.scatop", "File Operations"};
inline constexpr TVtResourceString SOptionsCatArchive{"dlgoptions.scatarchive", "Archive Types"};
inline constexpr TVtResourceString SOptionsCatCommand{"dlgoptions.scatcommand", "Commands"};
inline constexpr TVtResourceString SOptionsCatOpenWith{"dlgoptions.scatopenwith", "Open With"};
inline constexpr TVtResourceString SOptionsCatTweak{"dlgoptions.scattweak", "Tweaks"};
inline constexpr TVtResourceString SOptionsRestartArchive{"dlgoptions.srestartarchive",
                                                          "Restart Duvessa to use new archive associations"};
inline constexpr TVtResourceString SOptionsDeleteOpenWith{"dlgoptions.sdeleteopenwith",
                                                          "Delete \"Open With\" item?"};
inline constexpr TVtResourceString SOptionsDeletePreset{"dlgoptions.sdeletepreset", "Delete name filter preset?"};

class TProgOptionsDialog;

// A search match's backing: a panel of the search colour stacked under its
// control.
class TUiHighlightPanel : public TUiPanel {
public:
  TUiHighlightPanel(TComponent* AOwner, TControl* AControl);
  TControl* Control() const { return FControl; }
  // Bounds and visibility from the control.
  void Follow();
  void Paint() override;

private:
  TControl* FControl;
};

// A category of the list: painted and clicked through its window.
class TPrefsCategoryBtn : public TUiPanel {
public:
  TPrefsCategoryBtn(TProgOptionsDialog* ADialog, TPrefsCategory ACategory);
  TPrefsCategory Category() const { return FCategory; }
  void Paint() override;
  void Click() override;

private:
  TProgOptionsDialog* FDialog;
  TPrefsCategory FCategory;
};

class TProgOptionsDialog : public TDvDialog {
public:
  explicit TProgOptionsDialog(TComponent* AOwner);
  ~TProgOptionsDialog() override;

  struct TCategoryEntry {
    TUiActivePanel* Page = nullptr;
    TPrefsCategoryBtn* Button = nullptr;
    TPrefsCategory Category = catPrefsStartup;
    bool Selected = false;
    bool MatchesSearch = false;
  };

  // --- The frame
  TUiPanel* CategoryPanel = nullptr;
  TUiSearchEdit* CategorySearchEdit = nullptr;
  TUiActivePanelView* PageView = nullptr;
  TUiPanel* BottomPanel = nullptr;
  TUiHelpBtn* HelpBtn = nullptr;
  const std::vector<TCategoryEntry>& Categories() const { return FCategories; }
  // The entry of Category; nullptr when the window has no such page.
  const TCategoryEntry* EntryOf(TPrefsCategory Category) const;
  TUiActivePanel* PageOf(TPrefsCategory Category) const;
  // The highlight panel behind Control, nullptr when none.
  TUiHighlightPanel* HighlightOf(const TControl* Control) const;
  bool ChangedElsewhere() const { return FChangedElsewhere; }

  // --- Startup
  TUiComboBox* WorkspaceAutoLoadNameEdit = nullptr;
  TUiComboBox* WorkspaceAutoSaveNameEdit = nullptr;
  TUiCheckBox* QuickCompareShowEdit = nullptr;
  TUiRadioButton* QuickCompareBinaryEdit = nullptr;
  TUiRadioButton* QuickCompareRulesBasedEdit = nullptr;
  TUiCheckBox* QuickCompareSkipDiffEdit = nullptr;
  TUiPanel* ShellExtPanel = nullptr;
  TUiCheckBox* ShellExtEdit = nullptr;
  TUiListTable* ShellExtItemPosTable = nullptr;
  // --- Tabs
  TUiRadioButton* ViewNewWindowEdit = nullptr;
  TUiRadioButton* ViewNewTabEdit = nullptr;
  TUiRadioButton* ChildViewNewWindowEdit = nullptr;
  TUiRadioButton* ChildViewNewTabEdit = nullptr;
  TUiCheckBox* TabNewNextEdit = nullptr;
  TUiCheckBox* TabSingleCloseWindowEdit = nullptr;
  TUiCheckBox* TabsConfirmCloseEdit = nullptr;
  TUiCheckBox* WindowsConfirmCloseEdit = nullptr;
  TUiCheckBox* TabSingleHideEdit = nullptr;
  // --- Text Editing
  TUiCheckBox* TextAutoIndentEdit = nullptr;
  TUiCheckBox* TextAutoUnindentEdit = nullptr;
  TUiCheckBox* TextFindCurWordEdit = nullptr;
  TUiCheckBox* TextShowGapBarsEdit = nullptr;
  TUiSpinEdit* TextContextLinesEdit = nullptr;
  // --- Next Difference
  TUiCheckBox* NextDiffLoadFirstEdit = nullptr;
  TUiCheckBox* NextDiffAfterCopyEdit = nullptr;
  TUiCheckBox* NextDiffFileSameDirEdit = nullptr;
  TUiCheckBox* NextDiffWrapEdit = nullptr;
  TUiCheckBox* NextDiffShowMsgEdit = nullptr;
  // --- Backups
  TUiCheckBox* BackupOnCopyEdit = nullptr;
  TUiCheckBox* BackupOnSaveEdit = nullptr;
  TUiLabel* BackupKindLbl = nullptr;
  // In the order of TBackupKind, bkCopyToDir last.
  std::vector<TUiRadioButton*> BackupKindEdits;
  TUiSpecBar* BackupDirEdit = nullptr;
  // --- File Operations
  TUiCheckBox* OpConfirmDeleteEdit = nullptr;
  TUiCheckBox* OpConfirmDeleteNoSidesEdit = nullptr;
  std::vector<TUiRadioButton*> OpSyncConfirmEdits;  // by TOpConfirmationMode
  // --- Archive Types
  TUiLabel* ArchiveLbl = nullptr;
  TUiListTable* ArchiveTable = nullptr;
  TUiLabel* ArchiveRestartLbl = nullptr;
  // --- Open With
  TUiLabel* OpenWithLbl = nullptr;
  TRuleTable* OpenWith = nullptr;
  TOpenWithList& OpenWithList() const { return *FOpenWiths; }
  // --- Appearance
  TUiComboBox* ThemeModeEdit = nullptr;
  TPageControl* ColorPageControl = nullptr;
  TTabSheet* FileColorSheet = nullptr;
  TUiTreeView* FileElementTreeView = nullptr;
  TUiLabel* FileFGLbl = nullptr;
  TUiColorEdit* FileFGEdit = nullptr;
  TUiLabel* FileBGLbl = nullptr;
  TUiColorEdit* FileBGEdit = nullptr;
  TUiLabel* FileFontStyleLbl = nullptr;
  TUiComboBox* FileFontStyleEdit = nullptr;
  TUiCheckBox* FileUseStripesEdit = nullptr;
  TUiCheckBox* FileCurOverUnderOnlyEdit = nullptr;
  TUiCheckBox* FileSelSystemEdit = nullptr;
  TUiLinkLabel* ColorSchemesLbl = nullptr;
  // The Folder Views tab: made only while the folder colours are registered.
  TTabSheet* DirColorSheet = nullptr;
  TUiTreeView* DirElementTreeView = nullptr;
  TUiLabel* DirFGLbl = nullptr;
  TUiColorEdit* DirFGEdit = nullptr;
  TUiLabel* DirBGLbl = nullptr;
  TUiColorEdit* DirBGEdit = nullptr;
  TUiCheckBox* DirUseStripesEdit = nullptr;
  TUiCheckBox* DirLogSystemEdit = nullptr;
  TUiCheckBox* DirSelSystemEdit = nullptr;
  TUiCheckBox* DirColoredFoldersEdit = nullptr;
  TUiCheckBox* DirCenterGradientEdit = nullptr;
  TUiCheckBox* DirUseSystemFontEdit = nullptr;
  TUiButton* DirFontBtn = nullptr;
  TUiLabel* DirFontLbl = nullptr;
  TTabSheet* PixColorSheet = nullptr;
  TUiTreeView* PixElementTreeView = nullptr;
  TUiLabel* PixColorLbl = nullptr;
  TUiColorEdit* PixColorEdit = nullptr;
  TUiCheckBox* PixShowCheckerboardEdit = nullptr;
  // The folder colour at property index Index in the working copy.
  TColor DirWorkingColor(std::int32_t Index) const { return FDirColors[static_cast<std::size_t>(Index)]; }
  void DirElementTreeViewChange(void* Sender);
  void PixElementTreeViewChange(void* Sender);
  void PixElementEditChange(void* Sender);
  void DirElementEditChange(void* Sender);
  void DirFontClick(void* Sender);
  // Whether the colour controls show and edit the dark palette.
  bool EditsDarkPalette() const { return FDarkPalette; }
  // The file colour of Slot in the working copy (edited palette).
  TColor FileWorkingColor(TFileColorIndex Slot) const;
  const TFileElementColorStyleList& FileWorkingElements() const { return *FFileElements; }
  // The tree node of a file element (a syntax element's by its number).
  TUiTreeNode* FileElementNode(int Element, int Syntax = -1) const;
  void ThemeModeEditChange(void* Sender);
  void SystemThemeChanged(void* Sender);
  void FileElementTreeViewChange(void* Sender);
  void FileElementEditChange(void* Sender);
  void ColorTabSheetShow(void* Sender);
  // Opens the font panel on Sample's font; the font chosen goes to Sample.
  void FontDlg(TUiLabel* Sample);
  // Sizes a font sample (all but the line-number one) to its font's text
  // height; the folder and text-input samples are centred on their buttons.
  void FontUpdate(TUiLabel* Sample);
  void FileFontClick(void* Sender);
  // The font panel's choice for a view font sample.
  void FileFontChosen(TUiLabel* Sample, const TFont& AFont);
  // --- Commands
  // One command over all stores.
  struct TCommandItemEx {
    int Index = 0;  // in its store
    int Store = 0;  // 0 general, 1 session, 2 + view
    TCommandData Data;
    TCommandData Default;
    int ImageIndex = -1;
    bool IsSubmenuItem = false;
    std::string Description;
    TCommandOrderDynArray MenuOrder;
    std::string MenuName;
    std::string Name;
    TCommandOrderDynArray Views;
    std::string Caption;
    TCommandOrderDynArray ToolbarOrder;
  };
  struct TCommandView {
    TVtPersistentClass Class = nullptr;
    std::string Title;
    int ImageIndex = -1;
    std::string HelpKeyword;
    TDisplayFilterMode Mode = modeDropDown;
  };
  TUiComboBox* CommandViewEdit = nullptr;
  TUiSearchEdit* CommandSearchEdit = nullptr;
  TUiListTable* CommandTable = nullptr;
  TUiLabel* CommandLongDescLbl = nullptr;
  TUiLabel* CommandShortCutLbl = nullptr;
  TUiShortCutEdit* CommandShortCutEdit = nullptr;
  TUiButton* CommandShortCutRemoveBtn = nullptr;
  TUiButton* CommandShortCutDefaultBtn = nullptr;
  TUiLabel* CommandDisplayFilterModeLbl = nullptr;
  TUiComboBox* CommandDisplayFilterModeEdit = nullptr;
  TUiCheckBox* ToolbarShowCaptionsEdit = nullptr;
  const std::vector<TCommandItemEx>& CommandItems() const { return FCommandItems; }
  const std::vector<TCommandView>& CommandViews() const { return FCommandViews; }
  // The command row of table row Row; nullptr for none.
  TCommandItemEx* CommandOfRow(int Row) const;
  TCommandItemEx* CommandSelected() const;
  // Selects the table row of the named command; false when not listed.
  bool CommandSelect(const std::string& Name);
  // Whether S may be given to the selected command; asks about conflicts.
  bool CommandShortCutIsValid(TShortCut S);
  void CommandSetShortCut(TShortCut S);
  void CommandViewClick(void* Sender);
  void CommandSearchEditChange(void* Sender);
  void CommandTableClick(void* Sender);
  void CommandShortCutEditChange(void* Sender);
  void CommandShortCutEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void CommandShortCutRemoveClick(void* Sender);
  void CommandShortCutDefaultClick(void* Sender);
  void CommandDisplayFilterModeEditChange(void* Sender);
  void CommandMenuAllowedAllClick(void* Sender);
  void CommandToolbarAllowedAllClick(void* Sender);
  // --- Tweaks
  TUiScrollBox* TweakScrollBox = nullptr;
  TUiPanel* TweakGroups[PrefsTweakCategoryCount] = {};  // nullptr for a group not shown
  TUiCheckBox* CheckForUpdatesEdit = nullptr;
  TUiSpinEdit* CheckForUpdatesDayAmtEdit = nullptr;
  TUiLabel* CheckForUpdatesLastCheckedLbl = nullptr;
  TUiCheckBox* TextUseInputFontEdit = nullptr;
  TUiCheckBox* FileCheckForChangesEdit = nullptr;
  TUiCheckBox* FileCheckForChangesAutoReloadEdit = nullptr;
  TUiComboBox* FileComparePriorityEdit = nullptr;
  TUiCheckBox* ShowHintsEdit = nullptr;
  TUiCheckBox* HintShortCutsEdit = nullptr;
  TUiSpinMRUEdit* LogMaxSizeEdit = nullptr;
  TUiSpecBar* LogAutoSaveFilenameEdit = nullptr;
  TUiSpinMRUEdit* SessionAutoSavedCapacityEdit = nullptr;
  TUiSpinMRUEdit* MRUCapacityEdit = nullptr;
  TUiListTable* FilterPresetTable = nullptr;
  TUiSpeedButton* FilterPresetNewBtn = nullptr;
  TUiSpeedButton* FilterPresetDeleteBtn = nullptr;
  TUiSpeedButton* FilterPresetEditBtn = nullptr;
  TUiSpecBar* ScriptSharedDirEdit = nullptr;
  TUiSpecBar* SharedSessionFilenameEdit = nullptr;

  // The control named Name (a component of the window), nullptr when none.
  template <class T>
  T* Find(const std::string& Name) const
  {
    return dynamic_cast<T*>(FindComponent(Name));
  }

  // --- Operations
  void SomethingChangedClick(void* Sender);
  void ApplyClick(void* Sender);
  void EnableControls();
  void CategoryClick(TPrefsCategoryBtn* Button);
  void CategoryPaint(TPrefsCategoryBtn* Button);
  void CategorySearchEditChange(void* Sender);
  void CategorySearchEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  // Up, Down, Control+Home and Control+End move through the categories.
  bool CategoryKey(std::uint16_t Key, TShiftState Shift);
  void TweakScrollBy(int Delta);
  // The Tweaks page scrolled so Group stands at the top.
  void TweakScrollTo(TPrefsTweakCategory Group);
  int TweakScrollPos() const;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;
  // A font chosen in the font panel: the merge input panes' font.
  void FontPanelChanged(TFont* AFont) override;

  // The location text of an item row ("Main menu", "Submenu", else none).
  static std::string ShellExtPosText(std::uint8_t Pos);
  std::uint8_t ShellExtGetItemPos(std::uint8_t Item) const;
  void ShellExtSetItemPos(std::uint8_t Item, std::uint8_t Pos);
  // The masks of archive kind Kind as the table shows them.
  std::string ArchiveGetMasks(int Kind) const;
  void ArchiveSetMasks(int Kind, const std::string& Masks);
  void FilterPresetMove(int From, int To);

  // Handlers
  void CategoryPanelPaint(void* Sender);
  void TextInputFontClick(void* Sender);
  void FilterPresetTableDeleteItem(void* Sender, int Index);
  void PrefsPropChanged(void* Sender, std::int32_t Index);
  void PrefsPropsChanged(void* Sender);
  void ShellExtItemPosTableModifyInit(void* Sender, TVtStringDynArray& Strs);
  void ArchiveTableModifyApply(void* Sender);
  void FilterPresetNewClick(void* Sender);
  void FilterPresetDeleteClick(void* Sender);
  void FilterPresetEditClick(void* Sender);
  void FilterPresetTableClick(void* Sender);
  void FilterPresetTableGetCells(void* Sender, int Index, TVtStringDynArray& Cells);
  void FilterPresetTableDeleteItemQuery(void* Sender, int Index, const TVtModalDoneProc& Done);
  void FilterPresetTableItemsDeleted(void* Sender);
  void FilterPresetTableKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void FilterPresetTableDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void FilterPresetTableDragDrop(void* Sender, void* Source, int X, int Y);
  void OpenWithTableDeleteItemQuery(void* Sender, int Index, const TVtModalDoneProc& Done);
  void PathEditExit(void* Sender);
  void PathEditKeyPress(void* Sender, char& Key);
  void BackupDirEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind, const TVtBrowseModalDoneProc& Done);
  void ScriptSharedDirEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                 const TVtBrowseModalDoneProc& Done);
  void LogAutoSaveFilenameEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                     const TVtBrowseModalDoneProc& Done);
  void SharedSessionFilenameEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                       const TVtBrowseModalDoneProc& Done);
  void LinkLabelClick(void* Sender, const std::string& URL, bool& Handled);

  // Warns once of keys changed elsewhere since the last activation.
  void Activate() override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  // One control's key: how it is loaded, written and whether it is that key.
  struct TBinding {
    std::function<void()> Load;
    std::function<void()> Apply;
  };

  // Construction of the pages (FrameOptionsPages.cpp).
  TUiActivePanel* AddCategory(TPrefsCategory Category, const TVtResourceString& Caption, int Image,
                              const char* PageName, const char* HelpKeyword);
  void BuildStartupPage(TUiActivePanel* Page);
  void BuildTabsPage(TUiActivePanel* Page);
  void BuildTextPage(TUiActivePanel* Page);
  void BuildNextDiffPage(TUiActivePanel* Page);
  void BuildBackupPage(TUiActivePanel* Page);
  void BuildOpPage(TUiActivePanel* Page);
  void BuildArchivePage(TUiActivePanel* Page);
  void BuildOpenWithPage(TUiActivePanel* Page);
  void BuildColorPage(TUiActivePanel* Page);
  void BuildCommandPage(TUiActivePanel* Page);
  // Appearance (FrameOptionsAppearance.cpp).
  void ColorLoad();
  void UpdateDarkColors();
  void FileElementInit();
  void FileApply();
  void FilePreview();
  void ThemeModePreview();
  void ColorEnableControls();
  void BuildDirColorSheet();
  void DirColorLoad();
  void DirElementInit();
  void DirApply();
  void DirPreview();
  void DirEnableControls();
  // The folder colours through the colours file's class list; nullptr when
  // they are not registered.
  static TColors* DirColorsSet();
  // The colours file's instance of the named class; nullptr when it is not registered.
  static TColors* ColorsSetNamed(std::string_view ClassName);
  void BuildPixColorSheet();
  void PixColorLoad();
  void PixElementInit();
  void PixApply();
  void PixPreview();
  void PixEnableControls();
  // The folder font as the page would store it.
  TVtFontDef DirFontGetDef() const;
  void DirFontSetDef(const TVtFontDef& Def);
  std::string ThemeModeSystemStr() const;
  // Commands (FrameOptionsCommands.cpp).
  void CommandGetItems();
  void CommandTableInit();
  void CommandShortCutInit();
  void CommandDisplayFilterModeInit();
  void CommandApply();
  void CommandEnableControls();
  TCommands* CommandStore(int Store) const;
  void CommandTableGetCells(void* Sender, int Index, TVtStringDynArray& Cells);
  void CommandTableGetHasChecked(void* Sender, int Index, int Col, bool& HasChecked);
  void CommandTableGetChecked(void* Sender, int Index, int Col, bool& Checked);
  void CommandTableToggleChecked(void* Sender, int Index, int Col);
  void CommandTableCompareItems(void* Sender, int Index1, int Index2, int& Result);
  void CommandTableGetImageIndex(void* Sender, int Index, TImageIndex& Image);
  void CommandViewEditGetImageIndex(void* Sender, int Index, int& Image);
  void BuildTweakPage(TUiActivePanel* Page);
  void AddBinding(std::function<void()> Load, std::function<void()> Apply);
  // A panel for Rows radio buttons, a row each, at the rows' place.
  TUiPanel* RadioPanel(TWinControl* Parent, const std::string& Name, int Left, int& Top, int Rows);
  void PathBar(TUiSpecBar* Bar, TUiSpecBrowseEvent Browse);
  // Runs a confirmed browse: the chosen path into the bar, then the apply.
  TVtBrowseModalDoneProc BrowseDone(const TVtBrowseModalDoneProc& Done);
  void LoadPages();
  void ArchiveInsertRow(int Kind);
  int ArchiveRowOf(int Kind) const;
  void ArchiveKindAdded();
  void ApplyCheckForUpdates();
  void FilterPresetRun(int Row);
  void FilterPresetRefocus();
  void PlaceHelpButton();

  // Search (DlgOptions.cpp).
  bool HighlightFind(TControl* Control, const std::string& Text, std::vector<TControl*>& Highlight,
                     std::vector<TControl*>& Unhighlight);
  bool HighlightPage(const TCategoryEntry& Entry, const std::string& Text);
  void HighlightEnable();
  // Stores of the window: snapshot of the keys it edits, and the compare.
  bool EditedKeysDiffer() const;
  void TakeSnapshot();

  std::vector<TCategoryEntry> FCategories;
  std::vector<TBinding> FBindings;
  std::vector<TUiPanel*> FRadioPanels;  // holding radio buttons only
  std::map<const TControl*, TUiHighlightPanel*> FHighlights;
  std::unique_ptr<TOpenWithList> FOpenWiths;
  std::unique_ptr<TDvPrefs> FSnapshot;
  bool FLoading = false;
  bool FApplying = false;
  bool FChangedElsewhere = false;
  bool FShown = false;
  int FPresetsDeleted = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  // Appearance
  bool FDarkPalette = false;
  TUiLabel* FFontTarget = nullptr;  // the sample the font panel edits
  std::array<TVtFontDef, 4> FFileFontDefs{};  // editor, listing, hex, line numbers
  bool FSystemDark = false;
  std::vector<TColor> FFileColors;  // by property index, ipLightColors ..
  std::array<TVtFontStyle, 3> FFileFontStyles{};
  std::unique_ptr<TFileElementColorStyleList> FFileElements;
  std::vector<TColor> FDirColors;  // by property index
  TVtFontDef FDirFontDef{};        // the folder font as loaded or chosen
  std::array<TColor, 4> FPixColors{};  // by property index 1 to 4
  bool FPixLoaded = false;
  // Commands
  std::vector<TCommands*> FCommandStores;
  std::vector<TCommandItemEx> FCommandItems;  // sorted by store, then name
  std::vector<TCommandView> FCommandViews;
  TShortCut FCommandDefault = 0;
};
