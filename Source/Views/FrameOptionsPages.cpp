// The pages of the settings window: their controls, the key each control
// edits (how it is loaded and written back), the rules of EnableControls,
// and the list editors (file-manager items, Open With, name-filter presets,
// archive masks) and path fields.
#include "DlgOptions.h"
#include "FrameOptionsLayout.h"

#include "DlgCheckForUpdates.h"
#include "DlgFileFormatManager.h"
#include "DlgOpenWithItem.h"
#include "DvFileDlgs.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "DvShellEx.h"
#include "DvState.h"
#include "DvStdDialogs.h"
#include "DvViews.h"
#include "FrameRuleTable.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtCocoaVirtKeys.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStringLists.h"
#include "VtTime.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace dvoptions;

namespace {

// Each entry pairs a lookup key with its English text and is read through VtLoadResString when a
// control is built. An ampersand marks the letter that works as the control's mnemonic, so a
// changed or added caption should be checked against the other letters on the same page.
inline constexpr TVtResourceString SLoadWorkspace{"dlgoptions.sloadworkspace", "Load &workspace:"};
inline constexpr TVtResourceString SSaveWorkspace{"dlgoptions.ssaveworkspace", "On exit, sa&ve workspace as:"};
inline constexpr TVtResourceString SQuickCompareShow{"dlgoptions.squickcompareshow",
                                                     "When starting with file comparison, show &quick compare dialog"};
inline constexpr TVtResourceString SQuickCompareBinary{"dlgoptions.squickcomparebinary", "B&inary quick compare"};
inline constexpr TVtResourceString SQuickCompareRules{"dlgoptions.squickcomparerules", "&Rules-based quick compare"};
inline constexpr TVtResourceString SQuickCompareSkipDiff{"dlgoptions.squickcompareskipdiff",
                                                         "&Open view automatically if files are different"};
inline constexpr TVtResourceString SShellExtGroup{"dlgoptions.sshellextgroup", "File Manager Integration"};
inline constexpr TVtResourceString SShellExt{"dlgoptions.sshellext", "Includ&e Duvessa in file manager context menus"};
inline constexpr TVtResourceString SShellExtRestart{"dlgoptions.sshellextrestart",
                                                    "Note: a running file manager may need a restart."};
inline constexpr TVtResourceString SShellExtCommand{"dlgoptions.sshellextcommand", "Command"};
inline constexpr TVtResourceString SShellExtLocation{"dlgoptions.sshellextlocation", "Location"};
inline constexpr TVtResourceString SShellExtCompare{"dlgoptions.sshellextcompare", "Compare"};
inline constexpr TVtResourceString SShellExtCompareUsing{"dlgoptions.sshellextcompareusing", "Compare Using"};
inline constexpr TVtResourceString SShellExtSync{"dlgoptions.sshellextsync", "Sync"};
inline constexpr TVtResourceString SShellExtMerge{"dlgoptions.sshellextmerge", "Merge"};
inline constexpr TVtResourceString SShellExtEdit{"dlgoptions.sshellextedit", "Edit"};
inline constexpr TVtResourceString SShellExtNone{"dlgoptions.sshellextnone", "None"};
inline constexpr TVtResourceString SShellExtMain{"dlgoptions.sshellextmain", "Main menu"};
inline constexpr TVtResourceString SShellExtSub{"dlgoptions.sshellextsub", "Submenu"};
inline constexpr TVtResourceString SOpenSessions{"dlgoptions.sopensessions", "Open sessions in:"};
inline constexpr TVtResourceString SNewWindow{"dlgoptions.snewwindow", "A new win&dow"};
inline constexpr TVtResourceString SNewTab{"dlgoptions.snewtab", "A new &tab"};
inline constexpr TVtResourceString SOpenChildSessions{"dlgoptions.sopenchildsessions", "Open child sessions in:"};
inline constexpr TVtResourceString SChildNewWindow{"dlgoptions.schildnewwindow", "A new wind&ow"};
inline constexpr TVtResourceString SChildNewTab{"dlgoptions.schildnewtab", "A new ta&b"};
inline constexpr TVtResourceString STabNewNext{"dlgoptions.stabnewnext", "Open &new tab next to active tab"};
inline constexpr TVtResourceString STabSingleCloseWindow{"dlgoptions.stabsingleclosewindow",
                                                         "Closing &last remaining tab closes the window"};
inline constexpr TVtResourceString STabsConfirmClose{"dlgoptions.stabsconfirmclose", "&Warn when closing multiple tabs"};
inline constexpr TVtResourceString SWindowsConfirmClose{"dlgoptions.swindowsconfirmclose",
                                                        "Wa&rn when closing multiple windows"};
inline constexpr TVtResourceString STabSingleHide{"dlgoptions.stabsinglehide", "&Hide tab bar if single tab"};
// The %s takes SFileFormatsMenu through Format. The link target is left empty because
// LinkLabelClick ignores the URL and opens the same dialog for both captions that have such a
// link.
inline constexpr TVtResourceString STabTabStops{"dlgoptions.stabtabstops",
                                                "For settings that control tab stops in text files, see <a href=\"\">%s</a>"};
inline constexpr TVtResourceString SFileFormatsMenu{"dlgoptions.sfileformatsmenu", "Duvessa > File Formats"};
inline constexpr TVtResourceString STextAutoIndent{"dlgoptions.stextautoindent", "Auto i&ndent"};
inline constexpr TVtResourceString STextAutoUnindent{"dlgoptions.stextautounindent", "Bac&kspace unindents"};
inline constexpr TVtResourceString STextFindCurWord{"dlgoptions.stextfindcurword",
                                                    "Initialize \"Text to find\" to be current &word"};
inline constexpr TVtResourceString STextShowGapBars{"dlgoptions.stextshowgapbars", "Show fi&ltered line counts"};
inline constexpr TVtResourceString STextContextLines{"dlgoptions.stextcontextlines", "Number of &context lines:"};
inline constexpr TVtResourceString STextTabStops{"dlgoptions.stexttabstops", "To set tab stops, use <a href=\"\">%s</a>"};
inline constexpr TVtResourceString SNextDiffLoadFirst{"dlgoptions.snextdiffloadfirst",
                                                      "When &loading new files, go to first difference"};
inline constexpr TVtResourceString SNextDiffAfterCopy{"dlgoptions.snextdiffaftercopy",
                                                      "Go to next difference in files after &copying to other side"};
inline constexpr TVtResourceString SNextDiffFileSameDir{"dlgoptions.snextdifffilesamedir",
                                                        "Limit \"Next Difference Files\" to current &folder"};
inline constexpr TVtResourceString SNextDiffNoMore{"dlgoptions.snextdiffnomore", "When no more differences:"};
inline constexpr TVtResourceString SNextDiffWrap{"dlgoptions.snextdiffwrap", "&Wrap around to first difference"};
inline constexpr TVtResourceString SNextDiffShowMsg{"dlgoptions.snextdiffshowmsg", "Show &message panel"};
inline constexpr TVtResourceString SBackupOnCopy{"dlgoptions.sbackuponcopy", "Back up files before &copy"};
inline constexpr TVtResourceString SBackupOnSave{"dlgoptions.sbackuponsave", "Back up files before &save"};
inline constexpr TVtResourceString SBackupKind{"dlgoptions.sbackupkind", "Bac&k up \"abc.txt\" as:"};
// Caption of the last backup choice only. BuildBackupPage makes the captions of the other six by
// running the naming rule on the sample name abc.txt, so the sample name written here should stay
// the same as the one used there.
inline constexpr TVtResourceString SBackupCopyToDir{"dlgoptions.sbackupcopytodir", "abc.txt in this &folder:"};
inline constexpr TVtResourceString SOpConfirmCopy{"dlgoptions.sopconfirmcopy", "Confirm file &copy"};
inline constexpr TVtResourceString SOpConfirmMove{"dlgoptions.sopconfirmmove", "Confirm file &move"};
inline constexpr TVtResourceString SOpConfirmReadOnly{"dlgoptions.sopconfirmreadonly",
                                                      "Confirm replacing, deleting &read-only files"};
inline constexpr TVtResourceString SOpConfirmSysFile{"dlgoptions.sopconfirmsysfile",
                                                     "Confirm replacing, deleting &system files"};
inline constexpr TVtResourceString SOpConfirmNewer{"dlgoptions.sopconfirmnewer", "Confirm &overwriting newer files"};
inline constexpr TVtResourceString SOpConfirmMoveReplace{"dlgoptions.sopconfirmmovereplace",
                                                         "Confirm replacing files during mo&ve"};
inline constexpr TVtResourceString SOpConfirmCompare{"dlgoptions.sopconfirmcompare", "Confirm con&tent compare"};
inline constexpr TVtResourceString SOpConfirmDelete{"dlgoptions.sopconfirmdelete", "Confirm file &delete"};
inline constexpr TVtResourceString SOpConfirmDeleteNoSides{"dlgoptions.sopconfirmdeletenosides",
                                                           "Require &explicit side selection in Delete dialog"};
inline constexpr TVtResourceString SOpConfirmMerge{"dlgoptions.sopconfirmmerge", "Confirm file mer&ge"};
inline constexpr TVtResourceString SOpSyncConfirm{"dlgoptions.sopsyncconfirm", "Synchronize confirmations:"};
inline constexpr TVtResourceString SOpSyncPrompt{"dlgoptions.sopsyncprompt", "&Prompt"};
inline constexpr TVtResourceString SOpSyncYesToAll{"dlgoptions.sopsyncyestoall", "&Yes to All"};
inline constexpr TVtResourceString SOpSyncNoToAll{"dlgoptions.sopsyncnotoall", "&No to All"};
inline constexpr TVtResourceString SOpFiltered{"dlgoptions.sopfiltered", "Filtered Items"};
inline constexpr TVtResourceString SOpFilteredNote{
    "dlgoptions.sopfilterednote",
    "Actions performed on folders that contain items hidden by display or file filters can optionally affect the "
    "hidden items."};
inline constexpr TVtResourceString SOpIncludeFiltered{"dlgoptions.sopincludefiltered", "&Include hidden items by default"};
inline constexpr TVtResourceString SArchiveTitle{"dlgoptions.sarchivetitle", "Archive Types"};
inline constexpr TVtResourceString SColName{"dlgoptions.scolname", "Name"};
inline constexpr TVtResourceString SColMask{"dlgoptions.scolmask", "Mask"};
inline constexpr TVtResourceString SOpenWithTitle{"dlgoptions.sopenwithtitle", "\"Open With\" Applications"};
inline constexpr TVtResourceString SColDescription{"dlgoptions.scoldescription", "Description"};
inline constexpr TVtResourceString SColCmdLine{"dlgoptions.scolcmdline", "Command Line"};
inline constexpr TVtResourceString SColShortCut{"dlgoptions.scolshortcut", "Shortcut"};
inline constexpr TVtResourceString SCheckForUpdates{"dlgoptions.scheckforupdates", "Check for Updates"};
inline constexpr TVtResourceString SCheckEvery{"dlgoptions.scheckevery", "Check every:"};
inline constexpr TVtResourceString SDays{"dlgoptions.sdays", "days"};
inline constexpr TVtResourceString SLastChecked{"dlgoptions.slastchecked", "Last checked:"};
inline constexpr TVtResourceString SEditorDisplay{"dlgoptions.seditordisplay", "Editor Display"};
inline constexpr TVtResourceString STextSyntaxDiffs{"dlgoptions.stextsyntaxdiffs",
                                                    "Show syntax highlighting on difference lines"};
inline constexpr TVtResourceString STextCrosshatch{"dlgoptions.stextcrosshatch",
                                                   "Use crosshatching for lines beyond the end of file"};
inline constexpr TVtResourceString STextRightGutter{"dlgoptions.stextrightgutter",
                                                    "Right side gutter for left editor (compare only)"};
inline constexpr TVtResourceString STextUseOrphanColor{"dlgoptions.stextuseorphancolor", "Use orphan color"};
inline constexpr TVtResourceString STextItemSpacing{"dlgoptions.stextitemspacing", "Extra line spacing:"};
inline constexpr TVtResourceString SPixels{"dlgoptions.spixels", "pixels"};
inline constexpr TVtResourceString STextRightMargin{"dlgoptions.stextrightmargin", "Show column line at:"};
inline constexpr TVtResourceString SDimPct{"dlgoptions.sdimpct", "Dim inactive pane by:"};
inline constexpr TVtResourceString SPercent{"dlgoptions.spercent", "%"};
inline constexpr TVtResourceString STextUseInputFont{"dlgoptions.stextuseinputfont",
                                                     "Use different font for merge input panes:"};
inline constexpr TVtResourceString SFontBtn{"dlgoptions.sfontbtn", "Font..."};
inline constexpr TVtResourceString SSampleText{"dlgoptions.ssampletext", "Sample Text"};
inline constexpr TVtResourceString SOpTweaks{"dlgoptions.soptweaks", "File Operations"};
inline constexpr TVtResourceString SOpBeep{"dlgoptions.sopbeep", "Beep after long file operations"};
inline constexpr TVtResourceString SFileCheckForChanges{"dlgoptions.sfilecheckforchanges",
                                                        "Check for files changed on disk"};
inline constexpr TVtResourceString SFileAutoReload{"dlgoptions.sfileautoreload",
                                                   "Automatically reload unless changes will be discarded"};
inline constexpr TVtResourceString SUseIPv6{"dlgoptions.suseipv6", "Use IPv6 when available"};
inline constexpr TVtResourceString SComparePriority{"dlgoptions.scomparepriority", "Comparison priority:"};
inline constexpr TVtResourceString SPriorityLow{"dlgoptions.sprioritylow", "Low"};
inline constexpr TVtResourceString SPriorityNormal{"dlgoptions.spriorityNormal", "Normal"};
inline constexpr TVtResourceString SPriorityHigh{"dlgoptions.spriorityhigh", "High"};
inline constexpr TVtResourceString SBufSize{"dlgoptions.sbufsize", "Buffer size for binary compare:"};
inline constexpr TVtResourceString SBytesUnit{"dlgoptions.sbytes", "bytes"};
inline constexpr TVtResourceString SHomeView{"dlgoptions.shomeview", "Home View"};
inline constexpr TVtResourceString SHomeSticky{"dlgoptions.shomesticky", "Sticky session selection"};
inline constexpr TVtResourceString SInterface{"dlgoptions.sinterface", "Interface"};
inline constexpr TVtResourceString SShowHints{"dlgoptions.sshowhints", "Show hints for toolbar buttons, etc."};
inline constexpr TVtResourceString SHintShortCuts{"dlgoptions.shintshortcuts", "Show keyboard shortcut in hints"};
inline constexpr TVtResourceString SFileEscClose{"dlgoptions.sfileescclose", "ESC key closes file views"};
inline constexpr TVtResourceString SFileVertSingle{"dlgoptions.sfilevertsingle", "Single vertical scrollbar"};
inline constexpr TVtResourceString SFileUseLeftRatio{"dlgoptions.sfileuseleftratio", "Sticky splitter position"};
inline constexpr TVtResourceString SThumbnail{"dlgoptions.sthumbnail", "For thumbnail view on large files:"};
inline constexpr TVtResourceString SThumbnailCompress{"dlgoptions.sthumbnailcompress", "Compress to fit"};
inline constexpr TVtResourceString SThumbnailScroll{"dlgoptions.sthumbnailscroll", "Allow scrolling"};
inline constexpr TVtResourceString SLogPanel{"dlgoptions.slogpanel", "Log Panel"};
inline constexpr TVtResourceString SLogInclude{"dlgoptions.sloginclude", "Include:"};
inline constexpr TVtResourceString SLogOpSummary{"dlgoptions.slogopsummary", "Operation summaries"};
inline constexpr TVtResourceString SLogOpDetails{"dlgoptions.slogopdetails", "Operation details"};
inline constexpr TVtResourceString SLogWarnings{"dlgoptions.slogwarnings", "Warnings"};
inline constexpr TVtResourceString SLogConnection{"dlgoptions.slogconnection", "FTP trace"};
inline constexpr TVtResourceString SLogDebug{"dlgoptions.slogdebug", "Debug messages"};
inline constexpr TVtResourceString SLogDisplay{"dlgoptions.slogdisplay", "Display up to:"};
inline constexpr TVtResourceString SLogMessages{"dlgoptions.slogmessages", "messages"};
inline constexpr TVtResourceString SLogAutoSave{"dlgoptions.slogautosave", "Automatically save messages to file:"};
inline constexpr TVtResourceString SMetrics{"dlgoptions.smetrics", "Metrics"};
inline constexpr TVtResourceString SAutoSaved{"dlgoptions.sautosaved", "max auto-saved sessions"};
inline constexpr TVtResourceString SMRUCapacity{"dlgoptions.smrucapacity", "max most recently used (MRU) items"};
inline constexpr TVtResourceString SHintPause{"dlgoptions.shintpause", "milliseconds before help hint appears"};
inline constexpr TVtResourceString SHintHidePause{"dlgoptions.shinthidepause",
                                                  "milliseconds before help hint disappears"};
inline constexpr TVtResourceString SSearchTimer{"dlgoptions.ssearchtimer",
                                                "milliseconds before incremental search resets"};
inline constexpr TVtResourceString SFilterPresets{"dlgoptions.sfilterpresets", "Name Filter Presets"};
inline constexpr TVtResourceString SScripts{"dlgoptions.sscripts", "Scripts"};
inline constexpr TVtResourceString SScriptBeep{"dlgoptions.sscriptbeep", "Beep when finished"};
inline constexpr TVtResourceString SScriptClose{"dlgoptions.sscriptclose", "Close when finished"};
inline constexpr TVtResourceString SScriptSharedDir{"dlgoptions.sscriptshareddir", "Shared scripts folder:"};
inline constexpr TVtResourceString SSharedSessions{"dlgoptions.ssharedsessions", "Shared Sessions File"};
inline constexpr TVtResourceString STextFiles{"dlgoptions.stextfiles", "Text files"};
// Filled with the word XML when the shared sessions filter is made, which gives "XML files" in
// English. The indexed placeholder lets a translation put the word elsewhere in the text.
inline constexpr TVtResourceString SXmlFiles{"dlgoptions.sxmlfiles", "%0:s files"};

// The items the file-manager integration offers, in table order.
constexpr std::array<TDvShellExItem, 5> ShellExtItems{siCompare, siCompareUsing, siSync, siMerge, siEdit};

}  // namespace

// Gives a group of radio buttons a parent of its own, so that several groups can stand on one
// page. Top is taken by reference and moved past the panel: callers pass the Y of their rows, so a
// panel of 2 rows adds 48 and the next control lands below it.
TUiPanel* TProgOptionsDialog::RadioPanel(TWinControl* Parent, const std::string& Name, int Left, int& Top, int Rows)
{
  // The dialog is the owner. Radio takes its owner from the panel, so the buttons inside get the
  // dialog as owner too.
  auto* panel = new TUiPanel(this);
  panel->SetName(Name);
  panel->SetBevelOuter(bvNone);
  // The right edge stays on the page margin whatever the indent: at Left 40 the width is 540 - 20
  // = 520.
  panel->SetBounds(Left, Top, PageWidth - (Left - PageLeft), Rows * RowHeight);
  panel->SetParent(Parent);
  Top += Rows * RowHeight;
  // A caller that doesn't want its panel in this list must take it out straight after the call, as
  // BuildBackupPage does.
  FRadioPanels.push_back(panel);
  return panel;
}

namespace {

// Row counts from 0 inside the panel, so row 1 starts at 1 * 24 + 2 = 26. The panel must have been
// made with enough rows to hold it, since nothing here makes it taller. Click is taken by value,
// so one handler can be passed to many buttons and each keeps its own copy.
TUiRadioButton* Radio(TUiPanel* Panel, const std::string& Name, const std::string& Text, int Row, TNotifyEvent Click)
{
  auto* radio = new TUiRadioButton(Panel->Owner());
  radio->SetName(Name);
  radio->SetBounds(0, Row * RowHeight + 2, Panel->Width(), 20);
  radio->SetCaption(Text);
  radio->OnClick = std::move(Click);
  radio->SetParent(Panel);
  return radio;
}

// A number field with the label before it (when given) and the unit after.
template <class T>
T* NumberField(TRows& Rows, const std::string& Name, const TVtResourceString* Before, const TVtResourceString* After,
               int Width, int Extra = 0)
{
  // Without a label before it the field starts at the row's own left edge. With one, the label
  // gets 230 pixels and the field starts 234 further on, so fields line up under each other: from
  // X 20 the field stands at 254, and the unit of a field 90 wide at 254 + 90 + 8 = 352.
  int x = Rows.X + Extra;
  if (Before) {
    TUiLabel* label = Rows.Label(Name + "Lbl", VtLoadResString(*Before), x, Rows.Y, 230);
    x += 234;
    (void)label;
  }
  // T can be any control that TRows::Add can create, which is why the comparison priority's combo
  // box is placed through here as well. Limits, items and events are left to the caller.
  T* field = Rows.template Add<T>(Name, x, Rows.Y, Width, RowHeight);
  if (After) Rows.Label(Name + "UnitLbl", VtLoadResString(*After), x + Width + 8, Rows.Y, 200);
  // A number row is 6 pixels taller than a plain one, because the field fills the whole row height
  // and would otherwise touch the next field.
  Rows.Y += RowHeight + 6;
  return field;
}

// The bindings call this each time they run and keep no reference of their own to the preferences.
TDvPrefs& Prefs() { return GetDvPrefs(); }

// Null while there is no StateManager, so every caller has to test the result before using it.
TCheckForUpdatesState* UpdateState()
{
  return StateManager ? &GetInstance<TCheckForUpdatesState>(*StateManager) : nullptr;
}

// Update checks are possible: no policy against them and a site to ask.
bool UpdateChecksPossible()
{
  // Decides whether the update group is built at all. When this is false CheckForUpdatesEdit and
  // its day field are never created, which is why EnableControls tests for the box first. The null
  // test has to come before the call on state.
  const TCheckForUpdatesState* state = UpdateState();
  return state && !state->ChecksDisabled() && !DvUpdateSite().empty();
}

// Table rows are held as one string with a tab between the cells. "Compare", tab, "Submenu" gives
// "Submenu"; a row without a tab has an empty second cell.
std::string AfterTab(const std::string& Row)
{
  const std::size_t tab = Row.find('\t');
  return tab == std::string::npos ? std::string() : Row.substr(tab + 1);
}

// Counterpart of AfterTab. When there is no tab, find returns npos and substr then returns the
// whole row, so a row with one cell still gives its first cell.
std::string BeforeTab(const std::string& Row) { return Row.substr(0, Row.find('\t')); }

// The text of the name-filter presets as a preference list holds them.
std::string PresetText(const TStrings& Lines)
{
  // Every line ends with a line feed, the last one too, and an empty list gives an empty string.
  // The result goes through FilterPresetsToStored before it is compared with the stored presets.
  std::string text;
  for (int i = 0; i < Lines.Count(); ++i) text += Lines.Strings(i) + "\n";
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pages

void TProgOptionsDialog::BuildStartupPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  // One handler serves the controls of the page: whatever is edited is reported through
  // SomethingChangedClick. Values travel separately, through the bindings.
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Builds one label and combo pair and ties it to the string preference Index. The lambda itself
  // uses the local rows by reference and is called only while the page is being built, but the two
  // functions of the binding run later, so they capture the combo pointer and the index by value.
  const auto workspace = [&](const std::string& Name, const TVtResourceString& Text, std::int32_t Index) {
    TUiLabel* label = rows.Label(Name + "Lbl", VtLoadResString(Text), PageLeft, rows.Y, 200);
    auto* combo = rows.Add<TUiComboBox>(Name, PageLeft + 204, rows.Y, 280, RowHeight);
    combo->SetAutoComplete(false);
    combo->OnChange = changed;
    label->SetFocusControl(combo);
    rows.Y += RowHeight + 8;
    // The two functions given to AddBinding are a pair: the first copies the preference into the
    // control, the second copies the control back into the preference. The other pages use the
    // same order, and swapping the two would overwrite the stored value with whatever the control
    // happens to hold.
    AddBinding(
        [combo, Index] {
          // The names are read again on each load, so workspaces added or removed since the last
          // load are taken into account.
          TStrings& items = combo->Items();
          items.BeginUpdate();
          items.Clear();
          const TWorkspaceList& list = Prefs().Workspaces();
          for (int i = 0; i < list.GetCount(); ++i) items.Add(list.GetItems(i)->Name());
          items.EndUpdate();
          // Set after the list has been refilled, so that clearing the items can't take the text
          // away again. It is the text that is stored, not the index, and so a name that isn't in
          // the list can be shown and kept too.
          combo->SetText2(Prefs().Strs(Index));
        },
        [combo, Index] { Prefs().SetStrs(Index, combo->Text()); });
    return combo;
  };
  WorkspaceAutoLoadNameEdit = workspace("WorkspaceAutoLoadNameEdit", SLoadWorkspace, TDvPrefs::ipWorkspaceAutoLoadName);
  WorkspaceAutoSaveNameEdit = workspace("WorkspaceAutoSaveNameEdit", SSaveWorkspace, TDvPrefs::ipWorkspaceAutoSaveName);
  rows.Gap();
  QuickCompareShowEdit = rows.Check("QuickCompareShowEdit", SQuickCompareShow, changed);
  // Passing rows.Y lets the panel move the row position by its two rows, so the check box added
  // afterwards stands below both buttons.
  TUiPanel* kind = RadioPanel(rows.Parent, "QuickCompareKindPanel", PageLeft + Indent, rows.Y, 2);
  QuickCompareBinaryEdit = Radio(kind, "QuickCompareBinaryEdit", VtLoadResString(SQuickCompareBinary), 0, changed);
  QuickCompareRulesBasedEdit =
      Radio(kind, "QuickCompareRulesBasedEdit", VtLoadResString(SQuickCompareRules), 1, changed);
  QuickCompareSkipDiffEdit = rows.Check("QuickCompareSkipDiffEdit", SQuickCompareSkipDiff, changed, Indent);
  AddBinding(
      [this] {
        QuickCompareShowEdit->SetChecked2(Prefs().Bools(TDvPrefs::ipQuickCompareShow));
        // One Boolean feeds two buttons: true checks the rules-based one and clears the binary
        // one, false does the reverse. Writing back therefore needs to look at the rules-based
        // button only.
        const bool rules = Prefs().Bools(TDvPrefs::ipQuickCompareRulesBased);
        QuickCompareRulesBasedEdit->SetChecked2(rules);
        QuickCompareBinaryEdit->SetChecked2(!rules);
        QuickCompareSkipDiffEdit->SetChecked2(Prefs().Bools(TDvPrefs::ipQuickCompareSkipDiff));
      },
      [this] {
        Prefs().SetBools(TDvPrefs::ipQuickCompareShow, QuickCompareShowEdit->Checked());
        Prefs().SetBools(TDvPrefs::ipQuickCompareRulesBased, QuickCompareRulesBasedEdit->Checked());
        Prefs().SetBools(TDvPrefs::ipQuickCompareSkipDiff, QuickCompareSkipDiffEdit->Checked());
      });
  rows.Gap(14);

  // The file-manager integration, when there is one to switch.
  if (!DvShellExExists()) return;
  // Reached only where there is an integration. Otherwise the return above leaves this panel, its
  // check box and its table uncreated, and the methods that use the table test it for null.
  // Controls that have to exist on every system must be added above that return.
  ShellExtPanel = rows.Add<TUiPanel>("ShellExtPanel", PageLeft, rows.Y, PageWidth, 228);
  ShellExtPanel->SetBevelOuter(bvNone);
  // Y and X start at 0 because positions now count from the corner of the panel, which already
  // stands at the page margin.
  TRows group{ShellExtPanel, 0, 0};
  group.Line("ShellExtLbl", SShellExtGroup, true);
  ShellExtEdit = group.Check("ShellExtEdit", SShellExt, changed);
  ShellExtItemPosTable = group.Add<TUiListTable>("ShellExtItemPosTable", 0, group.Y + 4, 360, 132);
  ShellExtItemPosTable->SetVertLines(true);
  ShellExtItemPosTable->Cols().Add(VtFieldsToStr({VtLoadResString(SShellExtCommand), ""}));
  ShellExtItemPosTable->Cols().Add(VtFieldsToStr({VtLoadResString(SShellExtLocation), "140"}));
  // Only the second column, the location, can be edited. The choices for it come from
  // ShellExtItemPosTableModifyInit, and an accepted edit is reported through the shared handler.
  ShellExtItemPosTable->SetModifyColIndex(1);
  ShellExtItemPosTable->OnModifyInit = VtMethod<&TProgOptionsDialog::ShellExtItemPosTableModifyInit>(this);
  ShellExtItemPosTable->OnModifyApply = changed;
  // Must stay in the same order and number as ShellExtItems, because the loop below walks both
  // with one index. A swapped entry would show one command's name and store the other command's
  // position.
  const std::array<const TVtResourceString*, 5> captions{&SShellExtCompare, &SShellExtCompareUsing, &SShellExtSync,
                                                         &SShellExtMerge, &SShellExtEdit};
  // The object slot of a row holds the item's number cast to a pointer, not an address, so there
  // is nothing to free and it must never be dereferenced. It is what finds the row again. The
  // trailing tab leaves the location empty until the load function fills it in.
  for (std::size_t i = 0; i < ShellExtItems.size(); ++i)
    ShellExtItemPosTable->Items().AddObject(VtLoadResString(*captions[i]) + "\t",
                                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(ShellExtItems[i])));
  // The table starts 4 pixels down and is 132 high, so 140 leaves 4 pixels under it. With the two
  // rows above and the note below, the group ends at 48 + 140 + 24 = 212, inside the panel's 228.
  group.Y += 140;
  group.Line("ShellExtRestartLbl", SShellExtRestart);
  AddBinding(
      [this] {
        // Positions are loaded even when the integration is switched off. EnableControls only
        // disables the table then, so its choices stay visible and are written back as they are.
        ShellExtEdit->SetChecked2(DvShellExEnabled());
        for (TDvShellExItem item : ShellExtItems) ShellExtSetItemPos(item, DvShellExGetItemPos(item));
      },
      [this] {
        // The switch is written first and the positions after it, so each position is compared and
        // written under the new setting.
        DvShellExSetEnabled(this, ShellExtEdit->Checked());
        for (TDvShellExItem item : ShellExtItems) {
          const auto pos = static_cast<TDvShellExItemPos>(ShellExtGetItemPos(item));
          // Each write makes the file managers' menus again: only changes.
          if (DvShellExGetItemPos(item) != pos) DvShellExSetItemPos(item, pos);
        }
      });
}

// Any value other than the main menu or the submenu reads as none. ShellExtGetItemPos turns these
// texts back into values by comparing them, so the three words have to differ from one another in
// every language.
std::string TProgOptionsDialog::ShellExtPosText(std::uint8_t Pos)
{
  switch (Pos) {
    case spMain: return VtLoadResString(SShellExtMain);
    case spSub: return VtLoadResString(SShellExtSub);
    default: return VtLoadResString(SShellExtNone);
  }
}

// The table's text is the only place an edited position is kept, so this finds the row by the
// number in its object slot and translates its second cell back. With no table, no such row or an
// unknown text the answer is spNone.
std::uint8_t TProgOptionsDialog::ShellExtGetItemPos(std::uint8_t Item) const
{
  if (!ShellExtItemPosTable) return spNone;
  TStrings& items = ShellExtItemPosTable->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (reinterpret_cast<std::uintptr_t>(items.Objects(i)) == Item) {
      const std::string text = AfterTab(items.Strings(i));
      // Compared with the text in the current language, the same one ShellExtPosText puts into the
      // row. Should a translation use one word for both places, the submenu would win here.
      if (text == VtLoadResString(SShellExtSub)) return spSub;
      if (text == VtLoadResString(SShellExtMain)) return spMain;
      return spNone;
    }
  return spNone;
}

// Rewrites only the second cell: "Compare", tab, and then the text for Pos. The first cell is
// taken from the row itself, so the caption needn't be known here.
void TProgOptionsDialog::ShellExtSetItemPos(std::uint8_t Item, std::uint8_t Pos)
{
  if (!ShellExtItemPosTable) return;
  TStrings& items = ShellExtItemPosTable->Items();
  // Remembered because replacing a row may disturb the selection. It is put back afterwards, and
  // where nothing was selected the first row is.
  const int selected = ShellExtItemPosTable->GetItemIndex();
  for (int i = 0; i < items.Count(); ++i)
    if (reinterpret_cast<std::uintptr_t>(items.Objects(i)) == Item)
      items.SetStrings(i, BeforeTab(items.Strings(i)) + "\t" + ShellExtPosText(Pos));
  ShellExtItemPosTable->SetItemIndex(selected >= 0 ? selected : 0);
}

// Fills in the choices only when the list arrives empty, so a list that already has entries is
// left alone. The texts come from ShellExtPosText, which is what lets ShellExtGetItemPos recognize
// the chosen one.
void TProgOptionsDialog::ShellExtItemPosTableModifyInit(void* /*Sender*/, TVtStringDynArray& Strs)
{
  if (Strs.empty()) Strs = {ShellExtPosText(spNone), ShellExtPosText(spMain), ShellExtPosText(spSub)};
}

void TProgOptionsDialog::BuildTabsPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Builds a title with two radio buttons that share one Boolean, where true means a tab and false
  // a window. The controls are named from the prefix, so "ViewNew" gives ViewNewLbl and
  // ViewNewPanel. WindowEdit and TabEdit are references to the dialog's fields and are filled in
  // here.
  const auto pair = [&](const char* Name, const TVtResourceString& Title, const char* WindowName,
                        const TVtResourceString& Window, const char* TabName, const TVtResourceString& Tab,
                        std::int32_t Index, TUiRadioButton*& WindowEdit, TUiRadioButton*& TabEdit) {
    rows.Line(std::string(Name) + "Lbl", Title);
    TUiPanel* panel = RadioPanel(rows.Parent, std::string(Name) + "Panel", PageLeft + Indent, rows.Y, 2);
    WindowEdit = Radio(panel, WindowName, VtLoadResString(Window), 0, changed);
    TabEdit = Radio(panel, TabName, VtLoadResString(Tab), 1, changed);
    rows.Gap(6);
    // The binding holds these plain pointers, so it depends on neither the parameters of this
    // lambda nor the dialog's fields.
    TUiRadioButton* tab = TabEdit;
    TUiRadioButton* window = WindowEdit;
    AddBinding(
        [tab, window, Index] {
          // Both buttons are set from the same value, so exactly one is checked after a load. The
          // write function reads the tab button alone.
          tab->SetChecked2(Prefs().Bools(Index));
          window->SetChecked2(!Prefs().Bools(Index));
        },
        [tab, Index] { Prefs().SetBools(Index, tab->Checked()); });
  };
  pair("ViewNew", SOpenSessions, "ViewNewWindowEdit", SNewWindow, "ViewNewTabEdit", SNewTab, TDvPrefs::ipViewNewTab,
       ViewNewWindowEdit, ViewNewTabEdit);
  pair("ChildViewNew", SOpenChildSessions, "ChildViewNewWindowEdit", SChildNewWindow, "ChildViewNewTabEdit",
       SChildNewTab, TDvPrefs::ipChildViewNewTab, ChildViewNewWindowEdit, ChildViewNewTabEdit);
  // Places a check box on the next row and binds it to one Boolean. Since each call moves the row
  // position, the order of the calls is the order on the page.
  const auto check = [&](const char* Name, const TVtResourceString& Text, std::int32_t Index) {
    TUiCheckBox* box = rows.Check(Name, Text, changed);
    AddBinding([box, Index] { box->SetChecked2(Prefs().Bools(Index)); },
               [box, Index] { Prefs().SetBools(Index, box->Checked()); });
    return box;
  };
  TabNewNextEdit = check("TabNewNextEdit", STabNewNext, TDvPrefs::ipTabNewNext);
  TabSingleCloseWindowEdit = check("TabSingleCloseWindowEdit", STabSingleCloseWindow, TDvPrefs::ipTabSingleCloseWindow);
  TabsConfirmCloseEdit = check("TabsConfirmCloseEdit", STabsConfirmClose, TDvPrefs::ipTabsConfirmClose);
  WindowsConfirmCloseEdit = check("WindowsConfirmCloseEdit", SWindowsConfirmClose, TDvPrefs::ipWindowsConfirmClose);
  TabSingleHideEdit = check("TabSingleHideEdit", STabSingleHide, TDvPrefs::ipTabSingleHide);
  rows.Gap();
  auto* link = rows.Add<TUiLinkLabel>("TabTabStopsLinkLbl", PageLeft, rows.Y, PageWidth, 20);
  link->SetCaption(Format(VtLoadResString(STabTabStops), {VtLoadResString(SFileFormatsMenu)}));
  link->OnURLClick = VtMethod<&TProgOptionsDialog::LinkLabelClick>(this);
}

void TProgOptionsDialog::BuildTextPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // The order of this table is the order on the page and also the order in boxes, from which the
  // four fields are taken by number further down. An entry put in the middle shifts the ones after
  // it, so those numbers must be changed along with it.
  const std::pair<const char*, std::pair<const TVtResourceString*, std::int32_t>> checks[] = {
      {"TextAutoIndentEdit", {&STextAutoIndent, TDvPrefs::ipTextAutoIndent}},
      {"TextAutoUnindentEdit", {&STextAutoUnindent, TDvPrefs::ipTextAutoUnindent}},
      {"TextFindCurWordEdit", {&STextFindCurWord, TDvPrefs::ipTextFindCurWord}},
      {"TextShowGapBarsEdit", {&STextShowGapBars, TDvPrefs::ipTextShowGapBars}},
  };
  std::vector<TUiCheckBox*> boxes;
  for (const auto& [name, what] : checks) {
    TUiCheckBox* box = rows.Check(name, *what.first, changed);
    // Copied out so that the binding owns its value; the checks array is a local and is gone once
    // the page has been built.
    const std::int32_t index = what.second;
    AddBinding([box, index] { box->SetChecked2(Prefs().Bools(index)); },
               [box, index] { Prefs().SetBools(index, box->Checked()); });
    boxes.push_back(box);
  }
  TextAutoIndentEdit = boxes[0];
  TextAutoUnindentEdit = boxes[1];
  TextFindCurWordEdit = boxes[2];
  TextShowGapBarsEdit = boxes[3];
  rows.Gap(6);
  TextContextLinesEdit = NumberField<TUiSpinEdit>(rows, "TextContextLinesEdit", &STextContextLines, nullptr, 60);
  // The limits and the length belong together: 99 is the largest number that fits in two digits,
  // so a higher maximum needs a larger length as well.
  TextContextLinesEdit->SetMin(0);
  TextContextLinesEdit->SetMax(99);
  TextContextLinesEdit->SetMaxLength(2);
  TextContextLinesEdit->OnChange = changed;
  AddBinding([this] { TextContextLinesEdit->SetPosition(Prefs().Ints(TDvPrefs::ipTextContextLines)); },
             [this] { Prefs().SetUInts(TDvPrefs::ipTextContextLines, TextContextLinesEdit->Position()); });
  rows.Gap();
  auto* link = rows.Add<TUiLinkLabel>("TextTabStopsLinkLbl", PageLeft, rows.Y, PageWidth, 20);
  link->SetCaption(Format(VtLoadResString(STextTabStops), {VtLoadResString(SFileFormatsMenu)}));
  link->OnURLClick = VtMethod<&TProgOptionsDialog::LinkLabelClick>(this);
}

// Serves the links on the tabs page and on the text page. Both have an empty target, so the URL
// says nothing and is ignored. Handled is set to tell the label that the click has been dealt
// with, and the file format dialog is then opened without waiting for it.
void TProgOptionsDialog::LinkLabelClick(void* /*Sender*/, const std::string& /*URL*/, bool& Handled)
{
  Handled = true;
  DvShowDlgAsync<TFileFormatManagerDialog>();
}

void TProgOptionsDialog::BuildNextDiffPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Unlike the same helper on other pages this one returns nothing, because no other method here
  // needs these boxes: none of them enables or disables another.
  const auto check = [&](const char* Name, const TVtResourceString& Text, std::int32_t Index, int Extra = 0) {
    TUiCheckBox* box = rows.Check(Name, Text, changed, Extra);
    AddBinding([box, Index] { box->SetChecked2(Prefs().Bools(Index)); },
               [box, Index] { Prefs().SetBools(Index, box->Checked()); });
  };
  check("NextDiffLoadFirstEdit", SNextDiffLoadFirst, TDvPrefs::ipNextDiffLoadFirst);
  check("NextDiffAfterCopyEdit", SNextDiffAfterCopy, TDvPrefs::ipNextDiffAfterCopy);
  check("NextDiffFileSameDirEdit", SNextDiffFileSameDir, TDvPrefs::ipNextDiffFileSameDir);
  rows.Gap();
  rows.Line("NextDiffNoMoreLbl", SNextDiffNoMore);
  // The two options below the title are separate check boxes, not a choice between two: each has
  // its own preference, and both may be on or off together.
  check("NextDiffWrapEdit", SNextDiffWrap, TDvPrefs::ipNextDiffWrap, Indent);
  check("NextDiffShowMsgEdit", SNextDiffShowMsg, TDvPrefs::ipNextDiffShowMsg, Indent);
}

void TProgOptionsDialog::BuildBackupPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Kept in fields because EnableControls looks at both boxes: the naming choices below are
  // enabled as soon as either one is checked.
  BackupOnCopyEdit = rows.Check("BackupOnCopyEdit", SBackupOnCopy, changed);
  BackupOnSaveEdit = rows.Check("BackupOnSaveEdit", SBackupOnSave, changed);
  AddBinding(
      [this] {
        BackupOnCopyEdit->SetChecked2(Prefs().Bools(TDvPrefs::ipBackupOnCopy));
        BackupOnSaveEdit->SetChecked2(Prefs().Bools(TDvPrefs::ipBackupOnSave));
      },
      [this] {
        Prefs().SetBools(TDvPrefs::ipBackupOnCopy, BackupOnCopyEdit->Checked());
        Prefs().SetBools(TDvPrefs::ipBackupOnSave, BackupOnSaveEdit->Checked());
      });
  rows.Gap();
  BackupKindLbl = rows.Line("BackupKindLbl", SBackupKind);
  // Seven rows, one for each naming. The panel is 7 * 24 = 168 high and the folder field shares
  // its last row.
  TUiPanel* panel = RadioPanel(rows.Parent, "BackupKindPanel", PageLeft + Indent, rows.Y, 7);
  // Removes the panel that RadioPanel has just appended, so it must follow that call directly;
  // with another RadioPanel call in between, the wrong panel would be dropped.
  FRadioPanels.pop_back();  // it holds the folder's bar too
  // Indexed by the TBackupKind value. The same number is also the button's row and its place in
  // BackupKindEdits, and both functions of the binding rely on that, so the kinds have to run from
  // 0 to 6 without gaps and in this order.
  static constexpr std::array<const char*, 7> names{"BackupNameTildeExtEdit", "BackupTildeNameExtEdit",
                                                    "BackupNameExtTildeEdit", "BackupNameBakEdit",
                                                    "BackupNameExtBakEdit",   "BackupNameBakExtEdit",
                                                    "BackupCopyToDirEdit"};
  for (int kind = bkNameTildeExt; kind <= bkCopyToDir; ++kind) {
    // The caption is the name that BackupNameOfEx really makes from abc.txt, so the samples on the
    // page follow the naming rule by themselves. Only the folder choice needs a text of its own.
    const std::string caption = kind == bkCopyToDir ? VtLoadResString(SBackupCopyToDir)
                                                    : BackupNameOfEx("abc.txt", static_cast<TBackupKind>(kind));
    BackupKindEdits.push_back(Radio(panel, names[static_cast<std::size_t>(kind)], caption, kind, changed));
  }
  // The last button is the folder choice. It is narrowed to 170 so that the folder field, which
  // starts at 174, doesn't lie on top of it.
  BackupKindEdits.back()->SetWidth(170);
  BackupDirEdit = rows.Add<TUiSpecBar>("BackupDirEdit", 0, 0, 340, RowHeight);
  // Add has placed the field on the page itself, so it is moved into the panel first and then
  // given its bounds, which count from the panel's corner: top 6 * 24 = 144 and width 520 - 180 =
  // 340.
  BackupDirEdit->SetParent(panel);
  BackupDirEdit->SetBounds(174, 6 * RowHeight, panel->Width() - 180, RowHeight);
  BackupDirEdit->SetAutoCompleteEx(acDirs);
  PathBar(BackupDirEdit, VtMethod<&TProgOptionsDialog::BackupDirEditBrowse>(this));
  AddBinding(
      [this] {
        const TBackupKind kind = Prefs().BackupKind();
        // The position of a button is its kind, so a stored value of 3 checks the fourth button
        // and clears the other six.
        for (std::size_t i = 0; i < BackupKindEdits.size(); ++i) BackupKindEdits[i]->SetChecked2(i == kind);
        BackupDirEdit->SetText(Prefs().Strs(TDvPrefs::ipBackupDir));
      },
      [this] {
        // Used when no button is checked. Otherwise the first checked button decides, and its
        // position is the kind.
        TBackupKind kind = bkNameTildeExt;
        for (std::size_t i = 0; i < BackupKindEdits.size(); ++i)
          if (BackupKindEdits[i]->Checked()) {
            kind = static_cast<TBackupKind>(i);
            break;
          }
        // A copy into no folder is no backup: the first naming instead.
        if (kind == bkCopyToDir && OpenWithTrim(BackupDirEdit->Text()).empty()) kind = bkNameTildeExt;
        // The folder is stored whichever naming is chosen, so it is still there when the user
        // comes back to the folder choice. With that choice and a field of blanks only, the line
        // above has already turned the kind into bkNameTildeExt.
        Prefs().SetStrs(TDvPrefs::ipBackupDir, BackupDirEdit->Text());
        Prefs().SetBackupKind(kind);
      });
}

void TProgOptionsDialog::BuildOpPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Binds one check box to one Boolean and returns the box. Most calls drop the result; only the
  // two delete boxes are kept, because EnableControls makes the second depend on the first.
  const auto check = [&](const char* Name, const TVtResourceString& Text, std::int32_t Index, int Extra = 0) {
    TUiCheckBox* box = rows.Check(Name, Text, changed, Extra);
    AddBinding([box, Index] { box->SetChecked2(Prefs().Bools(Index)); },
               [box, Index] { Prefs().SetBools(Index, box->Checked()); });
    return box;
  };
  check("OpConfirmCopyEdit", SOpConfirmCopy, TDvPrefs::ipOpConfirmCopy);
  check("OpConfirmMoveEdit", SOpConfirmMove, TDvPrefs::ipOpConfirmMove);
  check("OpConfirmOverwriteReadOnlyEdit", SOpConfirmReadOnly, TDvPrefs::ipOpConfirmOverwriteReadOnly);
  check("OpConfirmOverwriteSysFileEdit", SOpConfirmSysFile, TDvPrefs::ipOpConfirmOverwriteSysFile);
  check("OpConfirmOverwriteNewerEdit", SOpConfirmNewer, TDvPrefs::ipOpConfirmOverwriteNewer);
  check("OpConfirmMoveReplaceEdit", SOpConfirmMoveReplace, TDvPrefs::ipOpConfirmMoveReplace);
  check("OpConfirmCompareEdit", SOpConfirmCompare, TDvPrefs::ipOpConfirmCompare);
  OpConfirmDeleteEdit = check("OpConfirmDeleteEdit", SOpConfirmDelete, TDvPrefs::ipOpConfirmDelete);
  OpConfirmDeleteNoSidesEdit =
      check("OpConfirmDeleteNoSidesEdit", SOpConfirmDeleteNoSides, TDvPrefs::ipOpConfirmDeleteNoSides, Indent);
  check("OpConfirmMergeEdit", SOpConfirmMerge, TDvPrefs::ipOpConfirmMerge);
  rows.Gap(6);
  rows.Line("OpSyncConfirmLbl", SOpSyncConfirm);
  TUiPanel* panel = RadioPanel(rows.Parent, "OpSyncConfirmPanel", PageLeft + Indent, rows.Y, 3);
  // The position in this list is stored as the confirmation mode, so the order must match
  // TOpConfirmationMode: prompt, yes to all, no to all. The elements of a braced list are
  // evaluated from left to right, so the buttons are also created in this order.
  OpSyncConfirmEdits = {Radio(panel, "OpSyncConfirmPromptEdit", VtLoadResString(SOpSyncPrompt), 0, changed),
                        Radio(panel, "OpSyncConfirmYesToAllEdit", VtLoadResString(SOpSyncYesToAll), 1, changed),
                        Radio(panel, "OpSyncConfirmNoToAllEdit", VtLoadResString(SOpSyncNoToAll), 2, changed)};
  AddBinding(
      [this] {
        for (std::size_t i = 0; i < OpSyncConfirmEdits.size(); ++i)
          OpSyncConfirmEdits[i]->SetChecked2(i == Prefs().OpSyncConfirmMode());
      },
      [this] {
        // Prompt is the fallback when no button is checked, so a missing choice never answers
        // questions on the user's behalf.
        TOpConfirmationMode mode = cmPrompt;
        for (std::size_t i = 0; i < OpSyncConfirmEdits.size(); ++i)
          if (OpSyncConfirmEdits[i]->Checked()) mode = static_cast<TOpConfirmationMode>(i);
        Prefs().SetOpSyncConfirmMode(mode);
      });
  rows.Gap(10);
  rows.Line("OpFilteredLbl", SOpFiltered, true);
  TUiLabel* note = rows.Line("OpFilteredNoteLbl", SOpFilteredNote);
  // Line has made a label for one line of text. Automatic sizing is switched off before wrapping
  // and the fixed bounds are set, so that the label keeps the full page width and a height of 36.
  note->SetAutoSize(false);
  note->SetWordWrap(true);
  note->SetBounds(PageLeft, note->Top(), PageWidth, 36);
  // Makes up for the taller note. Line moved down 24 although the note, which starts 4 lower, ends
  // at 4 + 36 = 40; 24 + 14 gives 38, and a check box starts 2 below its row, so it begins right
  // at 40.
  rows.Gap(14);
  check("OpIncludeFilteredEdit", SOpIncludeFiltered, TDvPrefs::ipOpIncludeFiltered);
}

void TProgOptionsDialog::BuildArchivePage(TUiActivePanel* Page)
{
  TRows rows{Page};
  ArchiveLbl = rows.Line("ArchiveLbl", SArchiveTitle, true);
  ArchiveTable = rows.Add<TUiListTable>("ArchiveTable", PageLeft, rows.Y, PageWidth, 400);
  ArchiveTable->SetVertLines(true);
  ArchiveTable->Cols().Add(VtFieldsToStr({VtLoadResString(SColName), "160"}));
  ArchiveTable->Cols().Add(VtFieldsToStr({VtLoadResString(SColMask), ""}));
  // Only the masks can be edited. The names come from the preferences and decide the order of the
  // rows.
  ArchiveTable->SetModifyColIndex(1);
  ArchiveTable->OnModifyApply = VtMethod<&TProgOptionsDialog::ArchiveTableModifyApply>(this);
  rows.Y += 408;
  ArchiveRestartLbl = rows.Line("ArchiveRestartLbl", SOptionsRestartArchive);
  // The font is left out of the elements that the style draws, so that the red set on the next
  // line is the colour that shows.
  ArchiveRestartLbl->SetStyleElements({seClient, seBorder});
  ArchiveRestartLbl->SetFontColor(clRed);
  AddBinding(
      [this] {
        // The rows are always built from nothing. ArchiveInsertRow puts each kind in its place by
        // name, so the order of the kinds doesn't have to be the order of the rows.
        ArchiveTable->Items().Clear();
        const int count = Prefs().GetArchiveCount();
        for (int kind = 0; kind < count; ++kind) ArchiveInsertRow(kind);
        // With no archive kinds at all the title and the table are hidden. ArchiveKindAdded shows
        // them again when the first kind arrives later.
        ArchiveLbl->SetVisible(count > 0);
        ArchiveTable->SetVisible(count > 0);
        if (count > 0) ArchiveTable->SetItemIndex(0);
        // The restart note belongs to changes made since the load, so each load hides it.
        ArchiveRestartLbl->SetVisible(false);
      },
      [this] {
        // Writes only masks that differ from the stored ones. The test for a row matters:
        // ArchiveGetMasks returns an empty string for a kind without a row, and without the test
        // that would be taken for a change and erase the stored masks.
        for (int kind = 0; kind < Prefs().GetArchiveCount(); ++kind)
          if (ArchiveRowOf(kind) >= 0 && Prefs().GetArchiveMasks(kind) != ArchiveGetMasks(kind))
            Prefs().SetArchiveMasks(kind, ArchiveGetMasks(kind));
      });
}

// Rows are sorted by name, so a kind isn't its row number and has to be searched for by the number
// kept in the object slot. The result holds only until a row is inserted. It is -1 when the kind
// has no row.
int TProgOptionsDialog::ArchiveRowOf(int Kind) const
{
  TStrings& items = ArchiveTable->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (reinterpret_cast<std::intptr_t>(items.Objects(i)) == Kind) return i;
  return -1;
}

// Adds the row for a kind and keeps the table sorted. The search needs rows that are already in
// order, so rows should be added only through here. It doesn't look for an existing row of the
// same kind; ArchiveKindAdded checks that before it calls.
void TProgOptionsDialog::ArchiveInsertRow(int Kind)
{
  TStrings& items = ArchiveTable->Items();
  const std::string name = TDvPrefs::GetArchiveNames(Kind);
  // Binary search by name, letter case not counting.
  int lo = 0, hi = items.Count();
  // Narrows down to the first row whose name isn't smaller than the new one. With rows A, C, E and
  // the new name D: mid 1 is C, smaller, so lo becomes 2; mid 2 is E, not smaller, so hi becomes
  // 2; D goes in at 2. An empty table skips the loop and inserts at 0.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (VtNSStringCompare(BeforeTab(items.Strings(mid)), name, {scoCaseInsensitive}) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The row is the name, a tab and the masks. The kind goes into the object slot as a plain
  // number, not as an address.
  items.InsertObject(lo, name + "\t" + Prefs().GetArchiveMasks(Kind),
                     reinterpret_cast<void*>(static_cast<std::intptr_t>(Kind)));
}

// Returns the text now in the table, which may not have been stored yet. A missing row and an
// empty mask both give an empty string, so callers that must tell them apart ask ArchiveRowOf
// first.
std::string TProgOptionsDialog::ArchiveGetMasks(int Kind) const
{
  const int row = ArchiveRowOf(Kind);
  return row < 0 ? std::string() : ArchiveTable->GetCellText(row, 1);
}

// Changes the table only; the preference follows when the binding writes back. A kind without a
// row is ignored, and SomethingChangedClick isn't called here, so reporting the change is up to
// the caller.
void TProgOptionsDialog::ArchiveSetMasks(int Kind, const std::string& Masks)
{
  const int row = ArchiveRowOf(Kind);
  if (row < 0) return;
  TStrings& items = ArchiveTable->Items();
  const std::string text = BeforeTab(items.Strings(row)) + "\t" + Masks;
  const int selected = ArchiveTable->GetItemIndex();
  // The whole row is compared, so setting the same masks again neither touches the row nor brings
  // up the restart note.
  if (text != items.Strings(row)) {
    items.SetStrings(row, text);
    ArchiveRestartLbl->SetVisible(true);
  }
  ArchiveTable->SetItemIndex(selected >= 0 ? selected : 0);
}

// Runs when an edited cell is accepted. The restart note is shown for any accepted edit, while the
// binding still compares the masks and stores only those that differ.
void TProgOptionsDialog::ArchiveTableModifyApply(void* Sender)
{
  ArchiveRestartLbl->SetVisible(true);
  SomethingChangedClick(Sender);
}

// Adds a row for a kind that came in while the dialog is up, without reloading the page and losing
// edits in the other rows. Before FShown is set nothing is done here, since the load function
// builds the rows from the full list.
void TProgOptionsDialog::ArchiveKindAdded()
{
  if (!FShown || !ArchiveTable) return;
  // The new kind is taken to be the last one, so this has to be called once for each kind added. A
  // repeated call finds the row already there and returns.
  const int kind = Prefs().GetArchiveCount() - 1;
  if (kind < 0 || ArchiveRowOf(kind) >= 0) return;
  ArchiveInsertRow(kind);
  ArchiveLbl->SetVisible(true);
  ArchiveTable->SetVisible(true);
}

void TProgOptionsDialog::BuildOpenWithPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  // A working copy of the list. The table and the item dialog change this copy, and the
  // preferences get it only through the binding. It has to be created before the rule table, which
  // is handed the list below.
  FOpenWiths = std::make_unique<TOpenWithList>();
  OpenWithLbl = rows.Line("OpenWithLbl", SOpenWithTitle, true);
  TRuleTable::TEvents events;
  // The cells must come in the same order as the three columns given to the table: description,
  // command line, shortcut.
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TOpenWithItem* item = FOpenWiths->GetItems(Index);
    Cells = {item->Description(), item->CmdLine(), VtShortcutToText(item->ShortCut())};
  };
  // Done is moved on to the dialog, which runs without blocking; the table learns the outcome
  // through it.
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TOpenWithItemDialog::ShowModalAsyncEx(this, *FOpenWiths, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChangedClick(this); };
  OpenWith = new TRuleTable(Page, "OpenWith", *FOpenWiths,
                            {VtFieldsToStr({VtLoadResString(SColDescription), "150"}),
                             VtFieldsToStr({VtLoadResString(SColCmdLine), "270"}),
                             VtFieldsToStr({VtLoadResString(SColShortCut), ""})},
                            -1, true, std::move(events));
  OpenWith->Table->DeleteItemQueryDefault = false;
  OpenWith->Table->OnDeleteItemQuery = VtMethod<&TProgOptionsDialog::OpenWithTableDeleteItemQuery>(this);
  OpenWith->Place(PageLeft, rows.Y, PageWidth, 460);
  AddBinding(
      [this] {
        // Refills the working copy from the preferences, and then resets the table so that it
        // shows the new contents rather than the old ones.
        FOpenWiths->Assign(Prefs().OpenWiths());
        OpenWith->Reset();
      },
      [this] {
        // Assigned only when something differs, so applying an unchanged page leaves the stored
        // list alone.
        if (!Prefs().OpenWiths().Equals(*FOpenWiths)) Prefs().OpenWiths().Assign(*FOpenWiths);
      });
}

// The answer is given through Done and not as a return value, because the message box doesn't
// block. Done is called with false at once for an index outside the list; otherwise it follows the
// user's answer, and only Yes gives true.
void TProgOptionsDialog::OpenWithTableDeleteItemQuery(void* /*Sender*/, int Index, const TVtModalDoneProc& Done)
{
  if (Index < 0 || Index >= FOpenWiths->GetCount()) {
    Done(false);
    return;
  }
  const std::string text =
      VtLoadResString(SOptionsDeleteOpenWith) + "\n\n" + FOpenWiths->GetItems(Index)->Description();
  // Done is captured by copy, since the reference passed in need not live until the user answers.
  DvMessageDlgAsync(this, text, mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([Done](TModalResult Result) { Done(Result == mrYes); }));
}

// ---------------------------------------------------------------------------
// Tweaks

void TProgOptionsDialog::BuildTweakPage(TUiActivePanel* Page)
{
  // The groups together are taller than the page, so they stand in a scroll box that fills it.
  TweakScrollBox = new TUiScrollBox(this);
  TweakScrollBox->SetName("TweakScrollBox");
  TweakScrollBox->SetParent(Page);
  TweakScrollBox->SetAlign(alClient);
  TweakScrollBox->SetBorderStyle(bsNone);
  TweakScrollBox->VertScrollBar().SetTracking(true);
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // State shared by the helpers below through reference captures: top is where the next group
  // goes, group is the panel being filled and rows is the position inside it. Controls may be
  // added only between a begin and its end, and the groups can't be nested.
  int top = 0;
  TUiPanel* group = nullptr;
  TRows rows{nullptr};
  // Opens a group: makes its panel at the current top, records it in TweakGroups under its
  // category and starts the rows again inside it. The height of 100 is only provisional, because
  // it isn't known until end has seen how many rows were used.
  const auto begin = [&](TPrefsTweakCategory Which, const char* Name, const TVtResourceString& Title) {
    group = new TUiPanel(this);
    group->SetName(Name);
    group->SetBevelOuter(bvNone);
    group->SetBounds(0, top, PageLeft + PageWidth + 8, 100);
    group->SetParent(TweakScrollBox);
    TweakGroups[Which] = group;
    // A fresh TRows also puts X back to the page margin. Y starts at 8, half the usual top margin,
    // as the groups follow each other closely.
    rows = TRows{group, PageTop / 2};
    rows.Line(std::string(Name) + "Lbl", Title, true);
  };
  // Closes the group by fitting the panel to its rows and moving top below it. The home group, for
  // example, starts at 8, has a title and one check box, reaches 8 + 24 + 24 = 56 and becomes 64
  // high. Leaving out an end would put the next group on top of this one.
  const auto end = [&] {
    group->SetHeight(rows.Y + 8);
    top += group->Height();
  };
  const auto check = [&](const char* Name, const TVtResourceString& Text, std::int32_t Index, int Extra = 0) {
    TUiCheckBox* box = rows.Check(Name, Text, changed, Extra);
    AddBinding([box, Index] { box->SetChecked2(Prefs().Bools(Index)); },
               [box, Index] { Prefs().SetBools(Index, box->Checked()); });
    return box;
  };
  using TSetter = void (TVtPersistentParent::*)(std::int32_t, std::int32_t);
  // A number field bound to an integer preference. Reading always goes through Ints, but writing
  // differs between settings, so the setter is passed in as a pointer to member: SetInts where
  // negative values are allowed, SetUInts from 0 up, SetPosInts from 1 up and SetPcts for
  // percentages.
  const auto spin = [&](const char* Name, const TVtResourceString* Before, const TVtResourceString* After,
                        std::int32_t Index, int Min, int Max, TSetter Set, int Extra = 0) {
    auto* edit = NumberField<TUiSpinEdit>(rows, Name, Before, After, 90, Extra);
    edit->SetMin(Min);
    edit->SetMax(Max);
    edit->OnChange = changed;
    AddBinding([edit, Index] { edit->SetPosition(Prefs().Ints(Index)); },
               [edit, Index, Set] { (Prefs().*Set)(Index, edit->Position()); });
    return edit;
  };
  // A number field that also offers a fixed list of values. The list is set before any load runs,
  // so the stored number meets a field that already knows its values.
  const auto mru = [&](const char* Name, const TVtResourceString* Before, const TVtResourceString& After,
                       std::int32_t Index, std::vector<int> Values, TSetter Set) {
    auto* edit = NumberField<TUiSpinMRUEdit>(rows, Name, Before, &After, 110, Before ? 0 : 0);
    edit->SetFixedPositions(Values);
    edit->OnChange = changed;
    AddBinding([edit, Index] { edit->SetPosition(Prefs().Ints(Index)); },
               [edit, Index, Set] {
                 // Without a current entry in the field nothing is written, and the stored number
                 // stays as it was.
                 if (edit->ItemIndex() >= 0) (Prefs().*Set)(Index, edit->Position());
               });
    return edit;
  };

  if (UpdateChecksPossible()) {
    begin(catPrefsCheckForUpdatesTweak, "CheckForUpdatesPanel", SCheckForUpdates);
    // Placed by hand instead of through rows.Check, because the box, the day field and the unit
    // share one row, and Check would move on to the next.
    CheckForUpdatesEdit = rows.Add<TUiCheckBox>("CheckForUpdatesEdit", PageLeft, rows.Y + 2, 130, 20);
    CheckForUpdatesEdit->SetCaption(VtLoadResString(SCheckEvery));
    CheckForUpdatesEdit->OnClick = changed;
    CheckForUpdatesDayAmtEdit = rows.Add<TUiSpinEdit>("CheckForUpdatesDayAmtEdit", PageLeft + 134, rows.Y, 70, RowHeight);
    CheckForUpdatesDayAmtEdit->SetMin(1);
    CheckForUpdatesDayAmtEdit->SetMax(365);
    CheckForUpdatesDayAmtEdit->SetMaxLength(3);
    CheckForUpdatesDayAmtEdit->OnChange = changed;
    rows.Label("CheckForUpdatesDaysLbl", VtLoadResString(SDays), PageLeft + 212, rows.Y, 100);
    rows.Y += RowHeight;
    CheckForUpdatesLastCheckedLbl = rows.Label("CheckForUpdatesLastCheckedLbl", "", PageLeft, rows.Y);
    rows.Y += RowHeight - 4;
    end();
    AddBinding(
        [this] {
          // One number holds both the switch and the interval. A stored 14 checks the box and
          // shows 14; a stored 0 clears the box and shows 7, so there is a sensible interval ready
          // when the user switches the checks on.
          const std::int32_t days = Prefs().Ints(TDvPrefs::ipCheckForUpdatesDayAmt);
          CheckForUpdatesEdit->SetChecked2(days > 0);
          CheckForUpdatesDayAmtEdit->SetPosition(days < 1 ? 7 : days);
          const TCheckForUpdatesState* state = UpdateState();
          // Without a state or a date the label stays empty instead of showing its title alone.
          const std::string when = state ? DateTimeToStrEx(state->LastChecked()) : std::string();
          CheckForUpdatesLastCheckedLbl->SetCaption(when.empty() ? std::string()
                                                                 : VtLoadResString(SLastChecked) + " " + when);
        },
        [this] { ApplyCheckForUpdates(); });
  }

  begin(catPrefsTextTweak, "TextTweakPanel", SEditorDisplay);
  check("TextSyntaxDiffsEdit", STextSyntaxDiffs, TDvPrefs::ipTextSyntaxDiffs);
  check("TextCrosshatchDezedaEOFEdit", STextCrosshatch, TDvPrefs::ipTextCrosshatchDezedaEOF);
  check("TextRightGutterEdit", STextRightGutter, TDvPrefs::ipTextRightGutter);
  check("TextUseOrphanColorEdit", STextUseOrphanColor, TDvPrefs::ipTextUseOrphanColor);
  rows.Gap(4);
  // Negative spacing is allowed, from -6 to 6, so this is the one number here that needs SetInts.
  spin("TextItemSpacingEdit", &STextItemSpacing, &SPixels, TDvPrefs::ipTextItemSpacing, -6, 6,
       &TVtPersistentParent::SetInts);
  spin("TextRightMarginOffsetEdit", &STextRightMargin, nullptr, TDvPrefs::ipTextRightMarginOffset, 0, 999999999,
       &TVtPersistentParent::SetUInts);
  // The result is kept just to set the step: the arrows move the percentage by 5.
  TUiSpinEdit* dim = spin("DimPctEdit", &SDimPct, &SPercent, TDvPrefs::ipDimPct, 0, 100, &TVtPersistentParent::SetPcts);
  dim->SetIncrement(5);
  TextUseInputFontEdit = check("TextUseInputFontEdit", STextUseInputFont, TDvPrefs::ipTextUseInputFont);
  auto* fontBtn = rows.Add<TUiButton>("TextInputFontBtn", PageLeft + Indent, rows.Y, 90, 26);
  fontBtn->SetCaption(VtLoadResString(SFontBtn));
  fontBtn->OnClick = VtMethod<&TProgOptionsDialog::TextInputFontClick>(this);
  // Found again by its name in TextInputFontClick, FontPanelChanged and EnableControls, so a
  // change of the name must be made in all of them. The button beside it is looked up by name in
  // EnableControls too.
  TUiLabel* sample = rows.Label("TextInputFontLbl", VtLoadResString(SSampleText), PageLeft + Indent + 100, rows.Y, 300);
  // Sized for its own font (FontUpdate), its width kept.
  sample->SetAutoSize(false);
  sample->SetBounds(sample->Left(), rows.Y, 300, fontBtn->Height());
  rows.Y += 32;
  // There is no write function, because the font doesn't wait for the write back: FontPanelChanged
  // stores it in the preferences as soon as it is chosen. Loading converts the stored definition
  // for the current resolution and gives it to the sample.
  AddBinding(
      [sample, this] {
        TFont font;
        VtFontDefToFont(Prefs().TextInputFontDef(), font, PixelsPerInch());
        sample->Font().Assign(&font);
        FontUpdate(sample);
      },
      {});
  end();

  begin(catPrefsOpTweak, "OpTweakPanel", SOpTweaks);
  check("OpBeepWhenFinishedEdit", SOpBeep, TDvPrefs::ipOpBeepWhenFinished);
  FileCheckForChangesEdit = check("FileCheckForChangesEdit", SFileCheckForChanges, TDvPrefs::ipFileCheckForChanges);
  FileCheckForChangesAutoReloadEdit = check("FileCheckForChangesAutoReloadEdit", SFileAutoReload,
                                            TDvPrefs::ipFileCheckForChangesAutoReload, Indent);
  check("UseIPv6Edit", SUseIPv6, TDvPrefs::ipUseIPv6);
  rows.Gap(4);
  // Uses the number field's layout for a combo box, so its label lines up with those of the number
  // fields in the group.
  FileComparePriorityEdit = NumberField<TUiComboBox>(rows, "FileComparePriorityEdit", &SComparePriority, nullptr, 110);
  FileComparePriorityEdit->SetStyle(csDropDownList);
  // The place in the list is stored as the priority, so the order must follow the values from
  // tjpLow to tjpHigh.
  for (const TVtResourceString* text : {&SPriorityLow, &SPriorityNormal, &SPriorityHigh})
    FileComparePriorityEdit->Items().Add(VtLoadResString(*text));
  FileComparePriorityEdit->OnChange = changed;
  AddBinding([this] { FileComparePriorityEdit->SetItemIndex(Prefs().FileComparePriority()); },
             [this] {
               const int index = FileComparePriorityEdit->ItemIndex();
               // With nothing selected the index is -1, which fails this test, and the stored
               // priority is left alone.
               if (index >= tjpLow && index <= tjpHigh)
                 Prefs().SetFileComparePriority(static_cast<TThreadJobPriority>(index));
             });
  spin("FileBinaryCompareBufSizeEdit", &SBufSize, &SBytesUnit, TDvPrefs::ipFileBinaryCompareBufSize, 1, 999999999,
       &TVtPersistentParent::SetPosInts);
  end();

  begin(catPrefsHomeTweak, "HomePanel", SHomeView);
  check("HomeMRUSessionOnlyEdit", SHomeSticky, TDvPrefs::ipHomeMRUSessionOnly);
  end();

  begin(catPrefsInterfaceTweak, "InterfacePanel", SInterface);
  ShowHintsEdit = check("ShowHintsEdit", SShowHints, TDvPrefs::ipShowHints);
  HintShortCutsEdit = check("HintShortCutsEdit", SHintShortCuts, TDvPrefs::ipHintShortCuts, Indent);
  check("FileEscCloseEdit", SFileEscClose, TDvPrefs::ipFileEscClose);
  check("FileVertScrollBarSingleEdit", SFileVertSingle, TDvPrefs::ipFileVertScrollBarSingle);
  check("FileUseLeftRatioEdit", SFileUseLeftRatio, TDvPrefs::ipFileUseLeftRatio);
  rows.Line("ThumbnailLbl", SThumbnail);
  TUiPanel* thumbs = RadioPanel(rows.Parent, "ThumbnailPanel", PageLeft + Indent, rows.Y, 2);
  TUiRadioButton* compress = Radio(thumbs, "ThumbnailCompressEdit", VtLoadResString(SThumbnailCompress), 0, changed);
  TUiRadioButton* scroll = Radio(thumbs, "ThumbnailScrollEdit", VtLoadResString(SThumbnailScroll), 1, changed);
  AddBinding(
      [compress, scroll] {
        // True stands for scrolling and false for compressing. Both buttons are set from it, and
        // only the scroll button is read when writing back.
        scroll->SetChecked2(Prefs().Bools(TDvPrefs::ipThumbnailScroll));
        compress->SetChecked2(!Prefs().Bools(TDvPrefs::ipThumbnailScroll));
      },
      [scroll] { Prefs().SetBools(TDvPrefs::ipThumbnailScroll, scroll->Checked()); });
  end();

  begin(catPrefsLogTweak, "LogPanel", SLogPanel);
  // Label doesn't move the row position, so the title stands on the same row as the first check
  // box.
  rows.Label("LogIncludeLbl", VtLoadResString(SLogInclude), PageLeft, rows.Y, 100);
  // Shifts the boxes to the right of the title, to 20 + 104 = 124. The shift lasts until X is set
  // back below; without that, the fields further down in the group would be indented as well.
  rows.X = PageLeft + 104;
  check("LogIncludeOpSummaryEdit", SLogOpSummary, TDvPrefs::ipLogIncludeOpSummary);
  check("LogIncludeOpDetailsEdit", SLogOpDetails, TDvPrefs::ipLogIncludeOpDetails);
  check("LogIncludeWarningEdit", SLogWarnings, TDvPrefs::ipLogIncludeWarning);
  check("LogIncludeConnectionEdit", SLogConnection, TDvPrefs::ipLogIncludeConnection);
  check("LogIncludeDebugEdit", SLogDebug, TDvPrefs::ipLogIncludeDebug);
  rows.X = PageLeft;
  rows.Gap(4);
  LogMaxSizeEdit = mru("LogMaxSizeEdit", &SLogDisplay, SLogMessages, TDvPrefs::ipLogMaxSize,
                       {1000, 5000, 10000, 100000, 250000, 1000000, TUiSpinMRUEdit::Unlimited},
                       &TVtPersistentParent::SetPosInts);
  rows.Line("LogAutoSaveFilenameLbl", SLogAutoSave);
  LogAutoSaveFilenameEdit = rows.Add<TUiSpecBar>("LogAutoSaveFilenameEdit", PageLeft, rows.Y, PageWidth - 40, RowHeight);
  LogAutoSaveFilenameEdit->SetAutoCompleteEx(acAll);
  PathBar(LogAutoSaveFilenameEdit, VtMethod<&TProgOptionsDialog::LogAutoSaveFilenameEditBrowse>(this));
  rows.Y += RowHeight + 6;
  AddBinding([this] { LogAutoSaveFilenameEdit->SetText(Prefs().Strs(TDvPrefs::ipLogAutoSaveFilename)); },
             [this] { Prefs().SetStrs(TDvPrefs::ipLogAutoSaveFilename, LogAutoSaveFilenameEdit->Text()); });
  end();

  begin(catPrefsMetricsTweak, "MetricsPanel", SMetrics);
  // The metrics have no label in front, so their fields start at the margin and the explanation
  // follows as the unit: at 20 + 110 + 8 = 138 for these two and at 118 for the narrower fields
  // below them.
  SessionAutoSavedCapacityEdit =
      mru("SessionAutoSavedCapacityEdit", nullptr, SAutoSaved, TDvPrefs::ipSessionAutoSavedCapacity,
          {0, 1, 5, 10, 50, 100, 250, 1000, TUiSpinMRUEdit::Unlimited}, &TVtPersistentParent::SetUInts);
  MRUCapacityEdit = mru("MRUCapacityEdit", nullptr, SMRUCapacity, TDvPrefs::ipMRUCapacity, {1, 5, 9, 20, 50, 100},
                        &TVtPersistentParent::SetPosInts);
  spin("HintPauseEdit", nullptr, &SHintPause, TDvPrefs::ipHintPause, 0, 999999999, &TVtPersistentParent::SetUInts);
  spin("HintHidePauseEdit", nullptr, &SHintHidePause, TDvPrefs::ipHintHidePause, 0, 999999999,
       &TVtPersistentParent::SetUInts);
  spin("SearchTimerIntervalEdit", nullptr, &SSearchTimer, TDvPrefs::ipSearchTimerInterval, 0, 999999999,
       &TVtPersistentParent::SetUInts);
  end();

  begin(catPrefsFilterPresetTweak, "FilterPresetPanel", SFilterPresets);
  // Each row holds a preset as one string, and FilterPresetTableGetCells splits it for display.
  // There are no tab-separated cells as in the archive table, so the row helpers for those don't
  // apply here.
  FilterPresetTable = rows.Add<TUiListTable>("FilterPresetTable", PageLeft, rows.Y, PageWidth - 40, 150);
  FilterPresetTable->SetVertLines(true);
  FilterPresetTable->Cols().Add(VtFieldsToStr({VtLoadResString(SColName), "160"}));
  FilterPresetTable->Cols().Add(VtFieldsToStr({VtLoadResString(SColMask), ""}));
  FilterPresetTable->OnGetCells = VtMethod<&TProgOptionsDialog::FilterPresetTableGetCells>(this);
  FilterPresetTable->OnDeleteItemQuery = VtMethod<&TProgOptionsDialog::FilterPresetTableDeleteItemQuery>(this);
  FilterPresetTable->OnDeleteItem = VtMethod<&TProgOptionsDialog::FilterPresetTableDeleteItem>(this);
  FilterPresetTable->OnItemsDeleted = VtMethod<&TProgOptionsDialog::FilterPresetTableItemsDeleted>(this);
  FilterPresetTable->OnAddItem = VtMethod<&TProgOptionsDialog::FilterPresetNewClick>(this);
  FilterPresetTable->OnDblClick = VtMethod<&TProgOptionsDialog::FilterPresetEditClick>(this);
  FilterPresetTable->OnClick = VtMethod<&TProgOptionsDialog::FilterPresetTableClick>(this);
  // The same handler is set on the table and on its body, so the keys work whichever of the two
  // gets them. Dragging starts from the body, which is why the drag handlers accept both as the
  // source.
  FilterPresetTable->OnKeyDown = VtMethod<&TProgOptionsDialog::FilterPresetTableKeyDown>(this);
  FilterPresetTable->Body().OnKeyDown = VtMethod<&TProgOptionsDialog::FilterPresetTableKeyDown>(this);
  FilterPresetTable->Body().SetDragMode(dmAutomatic);
  FilterPresetTable->Body().OnDragOver = VtMethod<&TProgOptionsDialog::FilterPresetTableDragOver>(this);
  FilterPresetTable->OnDragDrop = VtMethod<&TProgOptionsDialog::FilterPresetTableDragDrop>(this);
  rows.Y += 154;
  // Adds a button at the given left edge without moving the row position, so the three stand side
  // by side, 24 pixels apart. Key is only text for the hint: it is shown in brackets after the
  // button's name and doesn't make the key work.
  const auto button = [&](const char* Name, const TVtResourceString& Hint, const char* Key, int Image, int Left,
                          TNotifyEvent Click) {
    auto* b = rows.Add<TUiSpeedButton>(Name, Left, rows.Y, 24, 24);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    b->SetHint(VtLoadResString(Hint) + " (" + Key + ")");
    b->SetShowHint(true);
    b->OnClick = std::move(Click);
    return b;
  };
  FilterPresetNewBtn = button("FilterPresetNewBtn", SRuleTableNew, "Insert", imgListAdd, PageLeft,
                              VtMethod<&TProgOptionsDialog::FilterPresetNewClick>(this));
  FilterPresetDeleteBtn = button("FilterPresetDeleteBtn", SRuleTableDelete, "Delete", imgListDelete, PageLeft + 24,
                                 VtMethod<&TProgOptionsDialog::FilterPresetDeleteClick>(this));
  FilterPresetEditBtn = button("FilterPresetEditBtn", SRuleTableEdit, "F2", imgListEdit, PageLeft + 48,
                               VtMethod<&TProgOptionsDialog::FilterPresetEditClick>(this));
  rows.Y += 28;
  AddBinding(
      [this] {
        // The table gets a copy of the list, so edits stay in the table until they are written
        // back.
        FilterPresetTable->Items().Assign(&Prefs().FilterPresetList());
        if (FilterPresetTable->Items().Count() > 0) FilterPresetTable->SetItemIndex(0);
      },
      [this] {
        // Compared in the stored form, so the preference is set only when the presets or their
        // order have really changed.
        const std::string stored = FilterPresetsToStored(PresetText(FilterPresetTable->Items()));
        if (stored != Prefs().GetFilterPresets()) Prefs().SetFilterPresets(stored);
      });
  end();

  begin(catPrefsScriptTweak, "ScriptPanel", SScripts);
  check("ScriptBeepWhenFinishedEdit", SScriptBeep, TDvPrefs::ipScriptBeepWhenFinished);
  check("ScriptCloseWhenFinishedEdit", SScriptClose, TDvPrefs::ipScriptCloseWhenFinished);
  rows.Line("ScriptSharedDirLbl", SScriptSharedDir);
  ScriptSharedDirEdit = rows.Add<TUiSpecBar>("ScriptSharedDirEdit", PageLeft, rows.Y, PageWidth - 40, RowHeight);
  ScriptSharedDirEdit->SetAutoCompleteEx(acDirs);
  PathBar(ScriptSharedDirEdit, VtMethod<&TProgOptionsDialog::ScriptSharedDirEditBrowse>(this));
  rows.Y += RowHeight + 6;
  AddBinding([this] { ScriptSharedDirEdit->SetText(Prefs().Strs(TDvPrefs::ipScriptSharedDir)); },
             [this] { Prefs().SetStrs(TDvPrefs::ipScriptSharedDir, ScriptSharedDirEdit->Text()); });
  end();

  begin(catPrefsSharedSessionTweak, "SharedSessionPanel", SSharedSessions);
  SharedSessionFilenameEdit =
      rows.Add<TUiSpecBar>("SharedSessionFilenameEdit", PageLeft, rows.Y, PageWidth - 40, RowHeight);
  SharedSessionFilenameEdit->SetAutoCompleteEx(acAll);
  PathBar(SharedSessionFilenameEdit, VtMethod<&TProgOptionsDialog::SharedSessionFilenameEditBrowse>(this));
  rows.Y += RowHeight + 6;
  AddBinding([this] { SharedSessionFilenameEdit->SetText(Prefs().Strs(TDvPrefs::ipSharedSessionFilename)); },
             [this] { Prefs().SetStrs(TDvPrefs::ipSharedSessionFilename, SharedSessionFilenameEdit->Text()); });
  end();
}

// Writes the switch and the interval as one number. If the box is checked, the days are stored; if
// it is clear and the stored number is already 0 or less, nothing happens; if it is clear and the
// stored number is above 0, the checks are being switched off now and the state is cleared as
// well.
void TProgOptionsDialog::ApplyCheckForUpdates()
{
  TDvPrefs& prefs = Prefs();
  if (CheckForUpdatesEdit->Checked()) {
    prefs.SetUInts(TDvPrefs::ipCheckForUpdatesDayAmt, CheckForUpdatesDayAmtEdit->Position());
    return;
  }
  // Has to read the old number before it is set to 0 below. Without this return every write back
  // with the checks off would clear and save the state again.
  if (prefs.Ints(TDvPrefs::ipCheckForUpdatesDayAmt) <= 0) return;
  // Switched off: what the last check learnt goes with it.
  if (TCheckForUpdatesState* state = UpdateState()) {
    state->SetBuild(0);
    state->SetLastChecked(0);
    state->Save(true);
  }
  // Set even when there is no state to clear, so the checks are off in either case.
  prefs.SetUInts(TDvPrefs::ipCheckForUpdatesDayAmt, 0);
}

// Puts the sample back to the stored font, at the current resolution, and then opens the font
// panel for it. Choices come back through FontPanelChanged, which recognizes the sample by
// comparing pointers.
void TProgOptionsDialog::TextInputFontClick(void* /*Sender*/)
{
  auto* sample = Find<TUiLabel>("TextInputFontLbl");
  if (sample) {
    VtFontDefToFont(Prefs().TextInputFontDef(), sample->Font(), PixelsPerInch());
    FontUpdate(sample);
  }
  FontDlg(sample);
}

void TProgOptionsDialog::FontPanelChanged(TFont* AFont)
{
  // Only the sample the panel was opened for takes it, and only while shown.
  if (!AFont || !FFontTarget || !FFontTarget->Visible()) return;
  // The target decides where the font goes: the merge input font straight into the preferences,
  // the folder font into FDirFontDef, and that of any other label to FileFontChosen. A new sample
  // that needs different treatment must get its own branch before the last one.
  if (FFontTarget == Find<TUiLabel>("TextInputFontLbl")) {
    // While the separate input font is switched off a choice is dropped entirely: neither the
    // preference nor the sample changes.
    if (!TextUseInputFontEdit->Checked()) return;
    Prefs().SetTextInputFontDef(VtFontToFontDef(*AFont, PixelsPerInch()));
  } else if (FFontTarget == DirFontLbl) {
    // The system font, while chosen, is kept whatever the panel shows.
    if (DirUseSystemFontEdit->Checked()) return;
    // Kept in the dialog for now and not written to the preferences here, unlike the input font
    // above.
    FDirFontDef = VtFontToFontDef(*AFont, PixelsPerInch());
  } else {
    FileFontChosen(FFontTarget, *AFont);
  }
  // Reached only when the choice has been accepted, since the branches above return otherwise. The
  // sample therefore never shows a font that wasn't taken.
  FFontTarget->Font().Assign(AFont);
  FontUpdate(FFontTarget);
  SomethingChangedClick(this);
}

// ---------------------------------------------------------------------------
// Name-filter presets

void TProgOptionsDialog::FilterPresetTableGetCells(void* /*Sender*/, int Index, TVtStringDynArray& Cells)
{
  // The two cells are worked out from the preset each time they are asked for, so a changed row
  // needs no second copy kept in step.
  const std::string preset = FilterPresetTable->Items().Strings(Index);
  Cells = {FilterPresetToName(preset), FilterPresetToMask(preset)};
}

// Brings the keyboard back to the table after an edit, a question or a deletion. The test comes
// first because the table may be unable to take the focus at that moment, for instance while its
// page is hidden.
void TProgOptionsDialog::FilterPresetRefocus()
{
  if (FilterPresetTable->CanFocus()) FilterPresetTable->SetFocus();
}

// Edits the preset in Row, or adds a new one when Row is -1. The editor is a replaceable function
// and may be empty, in which case nothing happens. It reports back through a callback, so the
// result is handled in the lambda and not after the call.
void TProgOptionsDialog::FilterPresetRun(int Row)
{
  const TDvFilterPresetEditor& editor = DvFilterPresetEditor();
  if (!editor) return;
  std::string name, mask;
  // For a new preset the editor starts with an empty name and an empty mask.
  if (Row >= 0) FilterPresetToEx(FilterPresetTable->Items().Strings(Row), name, mask);
  editor(this, name, mask, [this, Row, alive = FAlive](bool Ok, const std::string& Name, const std::string& Mask) {
    // The dialog may be gone by the time the editor answers. The lambda owns a copy of the FAlive
    // pointer, so the flag can still be read then, and it has to be tested before anything that
    // uses this.
    if (!*alive) return;
    if (Ok) {
      TStrings& items = FilterPresetTable->Items();
      const std::string preset = FilterPresetOf(Name, Mask);
      int at = Row;
      // The list may have become shorter while the editor was open. If row 3 was being edited and
      // only 3 rows are left, 3 < 3 fails and the preset is added at the end, so the user's input
      // isn't lost.
      if (Row >= 0 && Row < items.Count()) {
        items.SetStrings(Row, preset);
      } else {
        at = items.Add(preset);
      }
      FilterPresetTable->SetItemIndex(at);
      SomethingChangedClick(this);
    }
    // Runs after a cancel too, so the focus goes back to the table either way.
    FilterPresetRefocus();
  });
}

void TProgOptionsDialog::FilterPresetNewClick(void* /*Sender*/) { FilterPresetRun(-1); }

// Also reached by a double click, which pays no heed to whether the button is enabled, so the
// selection and the editor are tested here again.
void TProgOptionsDialog::FilterPresetEditClick(void* /*Sender*/)
{
  if (const int row = FilterPresetTable->GetItemIndex(); row >= 0 && DvFilterPresetEditor()) FilterPresetRun(row);
}

// Only starts the deletion. The question, the count of deleted rows and the report of the change
// are handled by the table's deletion events below.
void TProgOptionsDialog::FilterPresetDeleteClick(void* /*Sender*/)
{
  FilterPresetTable->DeleteSelected();
  FilterPresetRefocus();
}

// A click can change the selection, and the edit and delete buttons depend on it.
void TProgOptionsDialog::FilterPresetTableClick(void* /*Sender*/) { EnableControls(); }

// Adds the preset's name to the question when it has one. Unlike the query for the Open With list,
// an index outside the table doesn't answer false but asks with the general text alone.
void TProgOptionsDialog::FilterPresetTableDeleteItemQuery(void* /*Sender*/, int Index, const TVtModalDoneProc& Done)
{
  std::string text = VtLoadResString(SOptionsDeletePreset);
  if (Index >= 0 && Index < FilterPresetTable->Items().Count()) {
    const std::string name = FilterPresetToName(FilterPresetTable->Items().Strings(Index));
    if (!name.empty()) text += "\n\n" + name;
  }
  DvMessageDlgAsync(this, text, mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([Done](TModalResult Result) { Done(Result == mrYes); }));
}

// Counts the rows that really went, as opposed to those that were only asked about;
// FilterPresetTableItemsDeleted uses the count at the end of the round.
void TProgOptionsDialog::FilterPresetTableDeleteItem(void* /*Sender*/, int /*Index*/) { ++FPresetsDeleted; }

// Reports one change for a whole round: three deleted rows count up to 3 but call
// SomethingChangedClick once, and a round in which every question was refused doesn't call it at
// all.
void TProgOptionsDialog::FilterPresetTableItemsDeleted(void* Sender)
{
  const bool deleted = FPresetsDeleted > 0;
  // Reset before the change is reported, so that whatever the report sets off finds the count
  // ready for the next round.
  FPresetsDeleted = 0;
  if (deleted) SomethingChangedClick(Sender);
  FilterPresetRefocus();
}

// To is the row where the preset ends up, counted in the finished list. Moving 1 to 3 in A, B, C,
// D first leaves A, C, D, and inserting at 3 gives A, C, D, B; moving 3 to 1 gives A, D, B, C. So
// To needs no correction in either direction.
void TProgOptionsDialog::FilterPresetMove(int From, int To)
{
  TStrings& items = FilterPresetTable->Items();
  const int count = items.Count();
  // Also covers a table with no selection, where From is -1, and an empty one. A move onto the
  // same row returns as well, so it isn't reported as a change.
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  // Copied before the deletion, since the row's string is gone after it.
  const std::string moved = items.Strings(From);
  items.Delete(From);
  items.Insert(To, moved);
  FilterPresetTable->SetItemIndex(To);
  FilterPresetTable->Invalidate();
  SomethingChangedClick(this);
}

void TProgOptionsDialog::FilterPresetTableKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  const int row = FilterPresetTable->GetItemIndex();
  const int count = FilterPresetTable->Items().Count();
  // Ctrl must be the only modifier held. Ctrl+Up on row 2 moves the preset to row 1, and the
  // selection goes with it, so the key can be pressed again to move it further.
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    const int to = Key == VK_UP ? row - 1 : row + 1;
    // At either end the key goes on to the table.
    if (row < 0 || to < 0 || to >= count) return;
    // Setting the key to 0 marks it as used, so the table doesn't move its selection for the same
    // key press.
    Key = 0;
    FilterPresetMove(row, to);
    return;
  }
  // VK_F1 + 1 is F2, the key named in the edit button's hint. It follows the button's state, so
  // when there is no editor or no selected preset the key is left for the table.
  if (Key == VK_F1 + 1 && Shift.Empty() && FilterPresetEditBtn->Enabled()) {
    Key = 0;
    FilterPresetEditClick(nullptr);
  }
}

void TProgOptionsDialog::FilterPresetTableDragOver(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/,
                                                   TDragState /*State*/, bool& Accept)
{
  // Only presets dragged within this table are accepted. The drag may name either the table or its
  // body as its source.
  Accept = Source == FilterPresetTable || Source == &FilterPresetTable->Body();
}

void TProgOptionsDialog::FilterPresetTableDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != FilterPresetTable && Source != &FilterPresetTable->Body()) return;
  // Below the last row no item is found, and the preset then goes to the end. In an empty table
  // this gives -1, which FilterPresetMove turns away.
  int to = FilterPresetTable->ItemAtPos({X, Y}, true);
  if (to < 0) to = FilterPresetTable->Items().Count() - 1;
  // The drag carries no row number, so the selected row is the one that is moved.
  FilterPresetMove(FilterPresetTable->GetItemIndex(), to);
}

// ---------------------------------------------------------------------------
// Path fields

void TProgOptionsDialog::PathBar(TUiSpecBar* Bar, TUiSpecBrowseEvent Browse)
{
  // Common setup for the four path fields. A path is reported when the field is left, when Enter
  // is pressed or when the browse dialog is accepted, but not for each character, so that a
  // half-typed path isn't taken for a finished one.
  if (ImageManager) Bar->SetImages(ImageManager->MainImages);
  Bar->SetOnChange({});
  Bar->SetOnExit(VtMethod<&TProgOptionsDialog::PathEditExit>(this));
  Bar->SetOnKeyPress(VtMethod<&TProgOptionsDialog::PathEditKeyPress>(this));
  Bar->SetOnBrowse(std::move(Browse));
}

void TProgOptionsDialog::PathEditExit(void* Sender) { SomethingChangedClick(Sender); }

// Enter reports the path without leaving the field. The key isn't cleared, so the field still gets
// it.
void TProgOptionsDialog::PathEditKeyPress(void* Sender, char& Key)
{
  if (Key == '\r') SomethingChangedClick(Sender);
}

// Wraps the field's own callback so that a path chosen by browsing is reported as a change as
// well. A cancelled dialog is passed on to Done but reports nothing. FAlive is captured because
// the dialog may have been closed by the time the answer comes.
TVtBrowseModalDoneProc TProgOptionsDialog::BrowseDone(const TVtBrowseModalDoneProc& Done)
{
  // The bar takes the chosen path first, so the apply writes it at once.
  return [this, Done, alive = FAlive](bool Accepted, const std::string& Spec) {
    if (Done) Done(Accepted, Spec);
    if (Accepted && *alive) SomethingChangedClick(this);
  };
}

void TProgOptionsDialog::BackupDirEditBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                             const TVtBrowseModalDoneProc& Done)
{
  TDvFolderBrowseDialog::ExecuteAsyncEx(this, Text, "", BrowseDone(Done));
}

void TProgOptionsDialog::ScriptSharedDirEditBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                                   const TVtBrowseModalDoneProc& Done)
{
  TDvFolderBrowseDialog::ExecuteAsyncEx(this, Text, "", BrowseDone(Done));
}

void TProgOptionsDialog::LogAutoSaveFilenameEditBrowse(void* /*Sender*/, const std::string& Text,
                                                       TUiSpecKind /*Kind*/, const TVtBrowseModalDoneProc& Done)
{
  // An empty field suggests a file name made of the trace's base name and .txt; otherwise the
  // present path is the starting point.
  const std::string name = Text.empty() ? VtLoadResString(SLogTraceBaseName) + ".txt" : Text;
  // Asks through the save dialog, since the log file may not exist yet.
  TDvOpenDialog::ExecuteAsyncEx<TDvSaveDialog>(this, "txt", name, FilterOf(VtLoadResString(STextFiles), "*.txt"), "",
                                               BrowseDone(Done));
}

void TProgOptionsDialog::SharedSessionFilenameEditBrowse(void* /*Sender*/, const std::string& Text,
                                                         TUiSpecKind /*Kind*/, const TVtBrowseModalDoneProc& Done)
{
  // Three filters joined by a vertical bar, with the combined one first, so that packages and XML
  // files are both listed before the user picks a narrower filter.
  const std::string filter = FilterOf(VtLoadResString(SDvSettingsFiles), "*.dvpkg;*.xml") + "|" +
                             FilterOf(VtLoadResString(SDvSettingsPackages), "*.dvpkg") + "|" +
                             FilterOf(Format(VtLoadResString(SXmlFiles), {std::string("XML")}), "*.xml");
  TDvOpenDialog::ExecuteAsyncEx(this, "dvpkg", Text, filter, "", BrowseDone(Done));
}

// ---------------------------------------------------------------------------
// Enabling

void TProgOptionsDialog::EnableControls()
{
  // Works out the states from what the controls show now, not from the stored preferences, so they
  // follow edits that haven't been written back. Most controls are used without a null test, so
  // the pages must all have been built before the first call.
  const bool quick = QuickCompareShowEdit->Checked();
  QuickCompareBinaryEdit->SetEnabled(quick);
  QuickCompareRulesBasedEdit->SetEnabled(quick);
  QuickCompareSkipDiffEdit->SetEnabled(quick);
  // The table and its check box are created together, so one test covers both; they are absent
  // where there is no file-manager integration.
  if (ShellExtItemPosTable) ShellExtItemPosTable->SetEnabled(ShellExtEdit->Checked());
  const bool backups = BackupOnCopyEdit->Checked() || BackupOnSaveEdit->Checked();
  BackupKindLbl->SetEnabled(backups);
  for (TUiRadioButton* radio : BackupKindEdits) radio->SetEnabled(backups);
  // The folder can be typed only when backups are made and the last naming, the copy into a
  // folder, is the chosen one.
  BackupDirEdit->SetEnabled(backups && BackupKindEdits.back()->Checked());
  OpConfirmDeleteNoSidesEdit->SetEnabled(OpConfirmDeleteEdit->Checked());
  OpenWith->EnableControls();
  // The box and the day field are created in the same group, so the test for the box is enough for
  // both. Where update checks aren't possible neither exists.
  if (CheckForUpdatesEdit) CheckForUpdatesDayAmtEdit->SetEnabled(CheckForUpdatesEdit->Checked());
  const bool inputFont = TextUseInputFontEdit->Checked();
  if (auto* button = Find<TUiButton>("TextInputFontBtn")) button->SetEnabled(inputFont);
  // Hidden rather than disabled. FontPanelChanged ignores a target that isn't visible, so while
  // the box is clear a font panel still open for this sample has no effect.
  if (auto* sample = Find<TUiLabel>("TextInputFontLbl")) sample->SetVisible(inputFont);
  FileCheckForChangesAutoReloadEdit->SetEnabled(FileCheckForChangesEdit->Checked());
  HintShortCutsEdit->SetEnabled(ShowHintsEdit->Checked());
  // Editing needs a selected preset and an editor, adding needs the editor alone and deleting only
  // the selection.
  const bool preset = FilterPresetTable->GetItemIndex() >= 0;
  const bool editor = static_cast<bool>(DvFilterPresetEditor());
  FilterPresetNewBtn->SetEnabled(editor);
  FilterPresetEditBtn->SetEnabled(editor && preset);
  FilterPresetDeleteBtn->SetEnabled(preset);
  // The rules for the remaining controls are kept in methods of their own and run last, so one
  // call to EnableControls covers them too.
  ColorEnableControls();
  CommandEnableControls();
  HighlightEnable();
}
