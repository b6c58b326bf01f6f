// The settings window's Commands page: the commands of every view kind with
// their menu and toolbar flags and shortcuts, the display-filter mode of each
// view, and the toolbar's text labels.
//
// - Rows: built once per show from a temporary module of each view kind; a
//   command belongs to the general store, the session store or its view's
//   store by its action's scope. Rows are sorted by (store, name).
// - Shortcuts: the application's quit key and the window-closing keys are
//   refused; a shortcut another command of the same view (or a general or
//   session command) has moves only after the user says yes, so no two
//   commands one view shows ever share a key.
// - Writing: every change writes the rows into their stores. The stores'
//   listeners (the running views) hear of it only once the file was written;
//   a failed write puts stores and rows back and says so.
#include "DlgOptions.h"

#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "FrameOptionsLayout.h"
#include "UiActions.h"
#include "UiActionTree.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListTable.h"
#include "UiMenus.h"
#include "VtCocoaVirtKeys.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "ActnGeneral.h"
#include "ViewGeneral.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <functional>

using namespace dvoptions;

// View kind to preselect when the page loads. DvShowCommandOptions sets it before the dialog opens
// and CommandViewClick keeps it up to date, so a later load returns to the view last chosen. A
// null or absent class matches no entry, and the load then falls back to the first view.
TVtPersistentClass CurCommandsClass = nullptr;

namespace {

inline constexpr TVtResourceString SCommandGroup{"dlgoptions.scommandgroup", "Toolbars, Shortcuts, Menus"};
inline constexpr TVtResourceString SCommandView{"dlgoptions.scommandview", "Select &view:"};
inline constexpr TVtResourceString SCommandColName{"dlgoptions.scommandcolname", "Name"};
inline constexpr TVtResourceString SCommandColMenu{"dlgoptions.scommandcolmenu", "Menu"};
inline constexpr TVtResourceString SCommandColToolbar{"dlgoptions.scommandcoltoolbar", "Toolbar"};
inline constexpr TVtResourceString SCommandColShortCut{"dlgoptions.scommandcolshortcut", "Shortcut"};
inline constexpr TVtResourceString SCommandShortCut{"dlgoptions.scommandshortcut", "&Shortcut:"};
inline constexpr TVtResourceString SCommandRemove{"dlgoptions.scommandremove", "&Remove"};
inline constexpr TVtResourceString SCommandDefault{"dlgoptions.scommanddefault", "&Default"};
inline constexpr TVtResourceString SCommandFilterMode{"dlgoptions.scommandfiltermode", "Display &filter mode:"};
inline constexpr TVtResourceString SCommandShowCaptions{"dlgoptions.scommandshowcaptions",
                                                        "&Large buttons with text labels (all views)"};
inline constexpr TVtResourceString SCommandShowAllMenu{"dlgoptions.scommandshowallmenu", "Show All in Menu"};
inline constexpr TVtResourceString SCommandShowAllToolbar{"dlgoptions.scommandshowalltoolbar", "Show All on Toolbar"};
inline constexpr TVtResourceString SCommandAllViews{"dlgoptions.scommandallviews", "Affects all views."};
inline constexpr TVtResourceString SCommandSessionViews{"dlgoptions.scommandsessionviews",
                                                        "Affects all session views."};
inline constexpr TVtResourceString SCommandModeDropDown{"dlgoptions.scommandmodedropdown", "DropDown"};
inline constexpr TVtResourceString SCommandModeFavorites{"dlgoptions.scommandmodefavorites", "Favorites"};
inline constexpr TVtResourceString SCommandModeToggles{"dlgoptions.scommandmodetoggles", "Toggles"};
// The placeholders are numbered so a translation may reorder them: 0 is the key text, 1 is what
// holds the key.
inline constexpr TVtResourceString SCommandReserved{"dlgoptions.scommandreserved",
                                                    "[%0:s] is assigned to \"%1:s\" and can not be reassigned."};
inline constexpr TVtResourceString SCommandQuit{"dlgoptions.scommandquit", "Quit %s"};
inline constexpr TVtResourceString SCommandCloseWindow{"dlgoptions.scommandclosewindow", "Close Tab/Window"};
// Placeholder 0 is the key text, 1 the list of present owners with one per line, and 2 the caption
// of the command that would take the key.
inline constexpr TVtResourceString SCommandConflict{
    "dlgoptions.scommandconflict",
    "[%0:s] is currently assigned to:\n\n%1:s\n\nWould you like to assign it to \"%2:s\" instead?"};
inline constexpr TVtResourceString SCommandNotSaved{
    "dlgoptions.scommandnotsaved",
    "The commands could not be saved. The menus, toolbars and shortcuts stay as they were."};

// The view kinds the page offers, in order, with their help keywords.
struct TCommandKind {
  // Address of the class variable, not its value: the table is read at each rebuild, and a kind
  // whose variable is still null then is left out.
  const TVtPersistentClass* Class;
  const char* HelpKeyword;
};
// The order here is the order in the combo box. Kinds without a class or a store are skipped, so a
// position in this table is not a view index; FCommandViews holds the real ones.
const TCommandKind CommandKinds[] = {
    {&HomeCommandsClass, "CommandsHome"},           {&DirCompareCommandsClass, "CommandsDir"},
    {&DirMergeCommandsClass, "CommandsDirMerge"},   {&DirSyncCommandsClass, "CommandsDirSync"},
    {&TextCompareCommandsClass, "CommandsText"},    {&TextMergeCommandsClass, "CommandsTextMerge"},
    {&HexCompareCommandsClass, "CommandsHex"},      {&MediaCompareCommandsClass, "CommandsMedia"},
    {&PixCompareCommandsClass, "CommandsPix"},      {&RegCompareCommandsClass, "CommandsReg"},
    {&TableCompareCommandsClass, "CommandsTable"},  {&VerCompareCommandsClass, "CommandsVer"},
    {&XMLCompareCommandsClass, "CommandsXML"},      {&TextEditCommandsClass, "CommandsTextEdit"},
    {&TextPatchCommandsClass, "CommandsTextPatch"},
};

// These numbers must match the order of the Cols().Add calls in BuildCommandPage and the order of
// the cells filled in CommandTableGetCells.
constexpr int ColName = 0, ColMenu = 1, ColToolbar = 2, ColShortCut = 3;

// Node kinds that count as menu entries; Place gives the others a toolbar position.
bool IsMenuKind(TUiActionNodeKind Kind) { return Kind == actnSubmenuItem || Kind == actnMenuItem; }

// Compares by the rules of the user's locale after folding case, so "copy" and "Copy" tie. The
// result is negative, zero or positive.
int CompareText(const std::string& A, const std::string& B)
{
  return QString::localeAwareCompare(QString::fromStdString(A).toCaseFolded(),
                                     QString::fromStdString(B).toCaseFolded());
}

// The walk of one module's action tree: menu and toolbar positions.
struct TCommandPlacer {
  // Finds the row of an action name, or returns null if the page has none. The pointer is used at
  // once to write positions, so no row may be inserted during a walk.
  std::function<TProgOptionsDialog::TCommandItemEx*(const std::string& Name)> Find;
  const TActions& Actions;
  int View;
  int MenuCount = 0;
  int ToolbarCount = 0;
  // Hint of the menu entered last. Nodes further down do not reset it, so an entry inside a
  // submenu still shows the name of the menu that holds the submenu.
  std::string MenuName;

  // Gives one command its next position in this view. InButtonMenu marks the entries of a toolbar
  // button's drop-down: their own kind may be a menu kind, yet they belong to the toolbar.
  void Place(const TUiActionNode& Node, const std::string& Name, bool InButtonMenu)
  {
    TProgOptionsDialog::TCommandItemEx* row = Find(Name);
    // Leaving before the counters move keeps unlisted actions from taking up a position.
    if (!row) return;
    if (Node.Kind == actnSubmenuItem) row->IsSubmenuItem = true;
    if (!IsMenuKind(Node.Kind) || InButtonMenu) {
      CommandOrderSetValue(row->ToolbarOrder, View, ToolbarCount++);
    } else {
      CommandOrderSetValue(row->MenuOrder, View, MenuCount++);
      row->MenuName = MenuName;
    }
  }
  // Visits the tree depth first, so the positions follow the order in which the nodes appear. It
  // has to start at the root node, which resets both counters.
  void Walk(const TUiActionNode& Node)
  {
    switch (Node.Kind) {
      case actnRoot: MenuCount = ToolbarCount = 0; break;
      case actnMenu: MenuName = TActions::MenuHint(Node.Name + "Menu"); break;
      // Leaves the whole subtree out: commands that sit in a context menu get no menu or toolbar
      // position from it.
      case actnPopupMenu: return;
      default: break;
    }
    const std::string name = Actions.ActionName(Node);
    if (!name.empty()) {
      Place(Node, name, false);
    } else if (Node.Kind == actnSubmenuButton) {
      // A drop-down button without an action of its own has its direct children placed as toolbar
      // commands. With ToolbarCount at 3, two children that have rows get toolbar positions 3 and
      // 4, and MenuCount stays as it is.
      for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
        const std::string childName = Actions.ActionName(*child);
        if (!childName.empty()) Place(*child, childName, true);
      }
      // Without this return the loop below would visit the same children again and count those of
      // a menu kind as menu entries too.
      return;
    }
    for (const std::unique_ptr<TUiActionNode>& child : Node.Children) Walk(*child);
  }
};

}  // namespace

// Opens the dialog on the Commands page for one view kind, or switches a dialog that is already
// open to it. An open dialog is not loaded again, so edits not yet applied stay in its rows.
void DvShowCommandOptions(TVtPersistentClass Class)
{
  // Set before either path: a fresh dialog has no argument for the view and reads it from here
  // when it loads.
  CurCommandsClass = Class;
  if (auto* open = DvBringDlgToFront<TProgOptionsDialog>()) {
    for (int v = 0; v < static_cast<int>(open->CommandViews().size()); ++v)
      if (open->CommandViews()[static_cast<std::size_t>(v)].Class == Class) {
        open->CommandViewEdit->SetItemIndex(v);
        // The sender must not be null here, since CommandViewClick refreshes the enabled state of
        // the controls just for a non-null one.
        open->CommandViewClick(open);
      }
    if (const auto* entry = open->EntryOf(catPrefsCommand)) open->CategoryClick(entry->Button);
    return;
  }
  DvShowOptions(catPrefsCommand);
}

// ---------------------------------------------------------------------------
// Construction

void TProgOptionsDialog::BuildCommandPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  rows.Line("CommandGroupLbl", SCommandGroup, true);
  rows.Label("CommandViewLbl", VtLoadResString(SCommandView), PageLeft, rows.Y, 100);
  CommandViewEdit = rows.Add<TUiComboBox>("CommandViewEdit", PageLeft + 104, rows.Y, 220, RowHeight);
  CommandViewEdit->SetStyle(csDropDownList);
  if (ImageManager) CommandViewEdit->SetImages(ImageManager->MainImages);
  CommandViewEdit->SetOnGetImageIndex(VtMethod<&TProgOptionsDialog::CommandViewEditGetImageIndex>(this));
  CommandViewEdit->OnChange = VtMethod<&TProgOptionsDialog::CommandViewClick>(this);
  CommandSearchEdit =
      rows.Add<TUiSearchEdit>("CommandSearchEdit", PageLeft + PageWidth - 180, rows.Y, 180, RowHeight);
  CommandSearchEdit->OnChange = VtMethod<&TProgOptionsDialog::CommandSearchEditChange>(this);
  rows.Y += RowHeight + 8;

  CommandTable = rows.Add<TUiListTable>("CommandTable", PageLeft, rows.Y, PageWidth, 250);
  CommandTable->SetVertLines(true);
  CommandTable->SetAllowSort(true);
  CommandTable->Cols().Add(VtFieldsToStr({VtLoadResString(SCommandColName), "220"}));
  CommandTable->Cols().Add(VtFieldsToStr({VtLoadResString(SCommandColMenu), "110"}));
  CommandTable->Cols().Add(VtFieldsToStr({VtLoadResString(SCommandColToolbar), "65"}));
  CommandTable->Cols().Add(VtFieldsToStr({VtLoadResString(SCommandColShortCut), ""}));
  if (ImageManager) CommandTable->SetImages(ImageManager->MainImages);
  CommandTable->SetImageColIndex(ColName);
  CommandTable->OnGetCells = VtMethod<&TProgOptionsDialog::CommandTableGetCells>(this);
  CommandTable->OnGetHasChecked = VtMethod<&TProgOptionsDialog::CommandTableGetHasChecked>(this);
  CommandTable->OnGetChecked = VtMethod<&TProgOptionsDialog::CommandTableGetChecked>(this);
  CommandTable->OnToggleChecked = VtMethod<&TProgOptionsDialog::CommandTableToggleChecked>(this);
  CommandTable->OnCompareItems = VtMethod<&TProgOptionsDialog::CommandTableCompareItems>(this);
  CommandTable->OnGetImageIndex = VtMethod<&TProgOptionsDialog::CommandTableGetImageIndex>(this);
  CommandTable->OnClick = VtMethod<&TProgOptionsDialog::CommandTableClick>(this);
  auto* popup = new TUiPopupMenu(this);
  popup->SetName("CommandTablePopup");
  const auto item = [&](const TVtResourceString& Caption, TNotifyEvent Click) {
    auto* menuItem = new TMenuItem(popup);
    menuItem->SetCaption(VtLoadResString(Caption));
    menuItem->OnClick = std::move(Click);
    popup->Items()->Add(menuItem);
  };
  item(SCommandShowAllMenu, VtMethod<&TProgOptionsDialog::CommandMenuAllowedAllClick>(this));
  item(SCommandShowAllToolbar, VtMethod<&TProgOptionsDialog::CommandToolbarAllowedAllClick>(this));
  CommandTable->SetPopupMenu(popup);
  rows.Y += 254;

  CommandLongDescLbl = rows.Label("CommandLongDescLbl", "", PageLeft, rows.Y, PageWidth);
  // Descriptions are plain text, so an ampersand in one must show as itself and not underline the
  // next letter.
  CommandLongDescLbl->SetShowAccelChar(false);
  rows.Y += RowHeight + 4;
  CommandShortCutLbl = rows.Label("CommandShortCutLbl", VtLoadResString(SCommandShortCut), PageLeft, rows.Y, 100);
  CommandShortCutEdit = rows.Add<TUiShortCutEdit>("CommandShortCutEdit", PageLeft + 104, rows.Y, 180, RowHeight);
  CommandShortCutLbl->SetFocusControl(CommandShortCutEdit);
  CommandShortCutEdit->OnChange = VtMethod<&TProgOptionsDialog::CommandShortCutEditChange>(this);
  CommandShortCutEdit->OnKeyDown = VtMethod<&TProgOptionsDialog::CommandShortCutEditKeyDown>(this);
  CommandShortCutRemoveBtn = rows.Add<TUiButton>("CommandShortCutRemoveBtn", PageLeft + 292, rows.Y, 90, RowHeight);
  CommandShortCutRemoveBtn->SetCaption(VtLoadResString(SCommandRemove));
  CommandShortCutRemoveBtn->OnClick = VtMethod<&TProgOptionsDialog::CommandShortCutRemoveClick>(this);
  CommandShortCutDefaultBtn =
      rows.Add<TUiButton>("CommandShortCutDefaultBtn", PageLeft + 390, rows.Y, 90, RowHeight);
  CommandShortCutDefaultBtn->SetCaption(VtLoadResString(SCommandDefault));
  CommandShortCutDefaultBtn->OnClick = VtMethod<&TProgOptionsDialog::CommandShortCutDefaultClick>(this);
  rows.Y += RowHeight + 6;
  CommandDisplayFilterModeLbl =
      rows.Label("CommandDisplayFilterModeLbl", VtLoadResString(SCommandFilterMode), PageLeft, rows.Y, 140);
  CommandDisplayFilterModeEdit =
      rows.Add<TUiComboBox>("CommandDisplayFilterModeEdit", PageLeft + 144, rows.Y, 140, RowHeight);
  CommandDisplayFilterModeEdit->SetStyle(csDropDownList);
  CommandDisplayFilterModeEdit->OnChange = VtMethod<&TProgOptionsDialog::CommandDisplayFilterModeEditChange>(this);
  CommandDisplayFilterModeLbl->SetFocusControl(CommandDisplayFilterModeEdit);
  rows.Y += RowHeight + 6;
  ToolbarShowCaptionsEdit = rows.Check("ToolbarShowCaptionsEdit", SCommandShowCaptions,
                                       VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this));

  // The first function loads the page, the second applies it. Loading fills the controls from the
  // stores; edits then stay in FCommandItems and FCommandViews until the second function runs.
  AddBinding(
      [this] {
        // Must come first: it fills the views and the combo box from which the selection below is
        // made.
        CommandGetItems();
        ToolbarShowCaptionsEdit->SetChecked(GetDvPrefs().Bools(TDvPrefs::ipToolbarShowCaptions));
        // The first view is the fallback if CurCommandsClass is null or its kind is not offered.
        int selected = 0;
        for (int v = 0; v < static_cast<int>(FCommandViews.size()); ++v)
          if (FCommandViews[static_cast<std::size_t>(v)].Class == CurCommandsClass) selected = v;
        if (!FCommandViews.empty()) CommandViewEdit->SetItemIndex(selected);
        // Fills the table, the shortcut field and the filter mode for the chosen view. The null
        // sender leaves out the EnableControls call at its end.
        CommandViewClick(nullptr);
      },
      [this] {
        // CommandApply reports a failure by itself and returns nothing, so the caption setting
        // below is stored whether or not the commands were written.
        CommandApply();
        GetDvPrefs().SetBools(TDvPrefs::ipToolbarShowCaptions, ToolbarShowCaptionsEdit->Checked());
      });
}

// ---------------------------------------------------------------------------
// Rows

TCommands* TProgOptionsDialog::CommandStore(int Store) const
{
  // Store numbers: 0 is the general store, 1 the session store, and v + 2 the store of view v. A
  // number outside the list gives null, and a slot may itself hold null.
  return Store >= 0 && Store < static_cast<int>(FCommandStores.size()) ? FCommandStores[static_cast<std::size_t>(Store)]
                                                                       : nullptr;
}

// Rebuilds stores, views and rows in two passes. The first creates one row for each command and
// notes which views have it; the second walks each view's action tree for the menu and toolbar
// positions. The table keeps pointers to the rows, so CommandTableInit has to follow before those
// are used again.
void TProgOptionsDialog::CommandGetItems()
{
  FCommandStores.clear();
  FCommandItems.clear();
  FCommandViews.clear();
  CommandViewEdit->Items().Clear();
  // Without a manager the lists stay empty and the page shows no commands.
  if (!CommandsManager) return;
  // These two take slots 0 and 1 even if null, which is what keeps the store of view v at v + 2.
  FCommandStores.push_back(DvGeneralCommands());
  FCommandStores.push_back(DvSessionCommands());
  for (const TCommandKind& kind : CommandKinds) {
    if (!*kind.Class) continue;
    auto* store = dynamic_cast<TCommands*>(CommandsManager->GetInstances(*kind.Class));
    if (!store) continue;
    TCommandView view;
    view.Class = *kind.Class;
    view.Title = VtStripAmpersand(store->ClassTitle());
    view.ImageIndex = store->ImageIndex();
    view.HelpKeyword = kind.HelpKeyword;
    FCommandViews.push_back(std::move(view));
    // Pushed together with its view; adding one without the other would shift the numbering of the
    // views after it.
    FCommandStores.push_back(store);
  }
  // Binary search by (Store, Name), which works only while FCommandItems is sorted that way. The
  // returned pointer is good until the next insertion, as that may move the rows.
  const auto findRow = [this](int Store, const std::string& Name) -> TCommandItemEx* {
    const auto it = std::lower_bound(FCommandItems.begin(), FCommandItems.end(), std::pair(Store, &Name),
                                     [](const TCommandItemEx& Item, const std::pair<int, const std::string*>& Key) {
                                       return Item.Store != Key.first ? Item.Store < Key.first
                                                                      : Item.Name < *Key.second;
                                     });
    return it != FCommandItems.end() && it->Store == Store && it->Name == Name ? &*it : nullptr;
  };
  // Rows first (their addresses stay put while the trees are walked).
  std::vector<std::unique_ptr<TActions>> modules;
  for (int v = 0; v < static_cast<int>(FCommandViews.size()); ++v) {
    TCommands* viewStore = CommandStore(v + 2);
    const TActionsFactory factory = viewStore ? viewStore->ActionsClass() : nullptr;
    // A view without a factory still gets a null entry, so that modules[v] and FCommandViews[v]
    // stay a pair.
    modules.push_back(factory ? factory() : nullptr);
    if (!modules.back()) continue;
    for (const TUiAction* action : modules.back()->Actions()) {
      // The scope picks the store. In view 3 a "Dv" action goes to store 0, a "Session" action to
      // store 1 and any other to store 5.
      const int store = action->Scope == "Dv" ? 0 : action->Scope == "Session" ? 1 : v + 2;
      TCommands* commands = CommandStore(store);
      int index = 0;
      // An action its store does not know has no data to show or write, so it gets no row. The
      // index found here is the one CommandApply later writes to.
      if (!commands || !commands->Find(action->Name(), index)) continue;
      TCommandItemEx* row = findRow(store, action->Name());
      // A general or session command turns up in several modules but gets one row, made from the
      // first module that has it. An edit to it in one view is therefore seen in the others.
      if (!row) {
        TCommandItemEx item;
        item.Index = index;
        item.Store = store;
        item.Data = commands->Items(index).Data;
        item.Default = commands->Items(index).Default;
        item.ImageIndex = action->ImageIndex();
        item.Description = action->LongHint();
        item.Name = action->Name();
        item.Caption = VtStripAmpersand(action->ShortHint().empty() ? action->Caption() : action->ShortHint());
        // Inserting at the sorted place keeps the order that findRow searches by.
        const auto at = std::lower_bound(FCommandItems.begin(), FCommandItems.end(), item,
                                         [](const TCommandItemEx& A, const TCommandItemEx& B) {
                                           return A.Store != B.Store ? A.Store < B.Store : A.Name < B.Name;
                                         });
        row = &*FCommandItems.insert(at, std::move(item));
      }
      // Done for new and existing rows alike; CommandTableInit lists a row in view v only if this
      // entry exists.
      CommandOrderSetValue(row->Views, v, 1);
    }
  }
  for (int v = 0; v < static_cast<int>(FCommandViews.size()); ++v) {
    TCommandView& view = FCommandViews[static_cast<std::size_t>(v)];
    if (const TActions* actions = modules[static_cast<std::size_t>(v)].get()) {
      // The view's own command first, then the session's, then the general one.
      TCommandPlacer placer{[&findRow, v](const std::string& Name) -> TCommandItemEx* {
                              for (const int store : {v + 2, 1, 0})
                                if (TCommandItemEx* row = findRow(store, Name)) return row;
                              return nullptr;
                            },
                            *actions, v, 0, 0, {}};
      // A new placer for each view starts with no menu name left over from the view before.
      placer.Walk(actions->Tree.Root);
    }
    view.Mode = CommandStore(v + 2)->DisplayFilterMode();
    // Added in the order of FCommandViews, so the item index of the combo box is the view index
    // throughout this page.
    CommandViewEdit->Items().Add(view.Title);
  }
}

TProgOptionsDialog::TCommandItemEx* TProgOptionsDialog::CommandOfRow(int Row) const
{
  // Covers the -1 of an empty selection as well as a row past the end, so callers test the result
  // for null and not the index.
  if (Row < 0 || Row >= CommandTable->Items().Count()) return nullptr;
  return static_cast<TCommandItemEx*>(CommandTable->Items().Objects(Row));
}

TProgOptionsDialog::TCommandItemEx* TProgOptionsDialog::CommandSelected() const
{
  return CommandOfRow(CommandTable->GetItemIndex());
}

// Selects a command by name among the rows now listed; one hidden by the search text or by the
// chosen view is not found. Names are unique within a store, not across stores, so the first match
// in the current sort order is taken.
bool TProgOptionsDialog::CommandSelect(const std::string& Name)
{
  for (int row = 0; row < CommandTable->Items().Count(); ++row)
    if (CommandOfRow(row)->Name == Name) {
      CommandTable->SetItemIndex(row);
      // Called directly so that the shortcut field and the buttons follow the new selection.
      CommandTableClick(CommandTable);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// View, search, table

void TProgOptionsDialog::CommandViewClick(void* Sender)
{
  const int v = CommandViewEdit->ItemIndex();
  if (v >= 0 && v < static_cast<int>(FCommandViews.size())) {
    const TCommandView& view = FCommandViews[static_cast<std::size_t>(v)];
    CurCommandsClass = view.Class;
    if (TUiActivePanel* page = PageOf(catPrefsCommand)) {
      page->SetHelpKeyword(view.HelpKeyword);
      // The dialog's own help keyword changes only while this page is the one shown; otherwise the
      // keyword waits on the page.
      if (page->Visible()) SetHelpKeyword(view.HelpKeyword);
    }
  }
  // The table goes first, because CommandShortCutInit reads the row that is selected in it.
  CommandTableInit();
  CommandShortCutInit();
  CommandDisplayFilterModeInit();
  if (Sender) EnableControls();
}

void TProgOptionsDialog::CommandDisplayFilterModeInit()
{
  CommandDisplayFilterModeEdit->Items().Clear();
  const int v = CommandViewEdit->ItemIndex();
  TCommands* store = CommandStore(v + 2);
  int selected = -1;
  if (store) {
    const TDisplayFilterModes modes = store->DisplayFilterModes();
    // Indexed by the value of the mode, so the order of the texts must match the order of the
    // enumerators.
    const TVtResourceString* texts[] = {&SCommandModeDropDown, &SCommandModeFavorites, &SCommandModeToggles};
    for (const TDisplayFilterMode mode : {modeDropDown, modeFavorites, modeToggles}) {
      if (!modes.Contains(mode)) continue;
      // Taken before the item is added, so the count is the index it is about to get. If a view
      // offers Favorites and Toggles and its mode is Toggles, the count is 1 at that point and
      // item 1 is selected.
      if (mode == FCommandViews[static_cast<std::size_t>(v)].Mode)
        selected = CommandDisplayFilterModeEdit->Items().Count();
      // The mode travels with the item: a view may lack some modes, so the item index does not
      // tell which one it is.
      CommandDisplayFilterModeEdit->Items().AddObject(VtLoadResString(*texts[mode]),
                                                     reinterpret_cast<void*>(static_cast<std::intptr_t>(mode)));
    }
  }
  CommandDisplayFilterModeEdit->SetItemIndex(selected);
  // With one mode or none there is nothing to choose, so the field and its label are hidden.
  const bool several = CommandDisplayFilterModeEdit->Items().Count() > 1;
  CommandDisplayFilterModeEdit->SetVisible(several);
  CommandDisplayFilterModeLbl->SetVisible(several);
}

void TProgOptionsDialog::CommandDisplayFilterModeEditChange(void* Sender)
{
  const int v = CommandViewEdit->ItemIndex();
  if (v < 0 || v >= static_cast<int>(FCommandViews.size())) return;
  const int i = CommandDisplayFilterModeEdit->ItemIndex();
  // Kept in the view entry until CommandApply compares it with the store's mode. No selection
  // counts as DropDown.
  FCommandViews[static_cast<std::size_t>(v)].Mode =
      i < 0 ? modeDropDown
            : static_cast<TDisplayFilterMode>(
                  reinterpret_cast<std::intptr_t>(CommandDisplayFilterModeEdit->Items().Objects(i)));
  SomethingChangedClick(Sender);
}

// Fills the table with the rows of the chosen view that match the search text, then restores the
// sort and, where possible, the selection.
void TProgOptionsDialog::CommandTableInit()
{
  // Used below just to compare addresses, not to read the row.
  const TCommandItemEx* selected = CommandSelected();
  int sortCol = CommandTable->GetSortColIndex();
  bool sortDown = CommandTable->GetSortDown();
  // If no column is sorted yet, the list starts by name in ascending order.
  if (sortCol < 0) {
    sortCol = ColName;
    sortDown = false;
  }
  const std::string search = VtUpperCase(CommandSearchEdit->Text());
  const int v = CommandViewEdit->ItemIndex();
  TStrings& items = CommandTable->Items();
  items.BeginUpdate();
  items.Clear();
  for (TCommandItemEx& row : FCommandItems) {
    if (!CommandOrderGetExists(row.Views, v)) continue;
    // The search ignores case, and a hit in either the description or the caption is enough. An
    // empty search text lets each row through.
    if (!search.empty() && VtUpperCase(row.Description).find(search) == std::string::npos &&
        VtUpperCase(row.Caption).find(search) == std::string::npos)
      continue;
    // The table holds the address of the row itself, so edits made through CommandOfRow go
    // straight into FCommandItems.
    items.AddObject(row.Caption, &row);
  }
  items.EndUpdate();
  CommandTable->CmdSortBy(sortCol, sortDown);
  // Looked up after the sort, since sorting moves the rows. If the selected command is no longer
  // listed the first row is taken, or none in an empty table.
  int at = items.Count() > 0 ? 0 : -1;
  for (int row = 0; row < items.Count(); ++row)
    if (CommandOfRow(row) == selected) at = row;
  CommandTable->SetItemIndex(at);
}

void TProgOptionsDialog::CommandSearchEditChange(void* /*Sender*/)
{
  CommandTableInit();
  CommandShortCutInit();
  EnableControls();
}

void TProgOptionsDialog::CommandTableClick(void* /*Sender*/)
{
  CommandShortCutInit();
  EnableControls();
}

void TProgOptionsDialog::CommandTableGetCells(void* /*Sender*/, int Index, TVtStringDynArray& Cells)
{
  const TCommandItemEx* row = CommandOfRow(Index);
  if (!row) return;
  const int v = CommandViewEdit->ItemIndex();
  // The third cell stays empty because the toolbar column shows just a check box. The menu column
  // shows its text next to the box, and none if the command has no menu position in this view.
  Cells = {row->Caption, CommandOrderGetExists(row->MenuOrder, v) ? row->MenuName : std::string(), {},
           row->Data.ShortCut ? VtShortcutToText(row->Data.ShortCut) : std::string()};
}

void TProgOptionsDialog::CommandTableGetHasChecked(void* /*Sender*/, int Index, int Col, bool& HasChecked)
{
  const TCommandItemEx* row = CommandOfRow(Index);
  const int v = CommandViewEdit->ItemIndex();
  // A box appears only where the command has a position in this view; a command that is just on
  // the toolbar has none in the menu column.
  HasChecked = row && ((Col == ColMenu && CommandOrderGetExists(row->MenuOrder, v)) ||
                       (Col == ColToolbar && CommandOrderGetExists(row->ToolbarOrder, v)));
}

void TProgOptionsDialog::CommandTableGetChecked(void* /*Sender*/, int Index, int Col, bool& Checked)
{
  const TCommandItemEx* row = CommandOfRow(Index);
  // The flags belong to the row, not to the view: for a general or session command the same box
  // state appears in each view that lists it.
  Checked = row && (Col == ColMenu ? row->Data.InMenu : Col == ColToolbar && row->Data.InToolbar);
}

// Flips the flag in the row; the store is not touched until CommandApply.
void TProgOptionsDialog::CommandTableToggleChecked(void* Sender, int Index, int Col)
{
  TCommandItemEx* row = CommandOfRow(Index);
  if (!row) return;
  if (Col == ColMenu) row->Data.InMenu = !row->Data.InMenu;
  if (Col == ColToolbar) row->Data.InToolbar = !row->Data.InToolbar;
  CommandTable->InvalidateItem(Index);
  SomethingChangedClick(Sender);
}

void TProgOptionsDialog::CommandViewEditGetImageIndex(void* /*Sender*/, int Index, int& Image)
{
  if (Index >= 0 && Index < static_cast<int>(FCommandViews.size()))
    Image = FCommandViews[static_cast<std::size_t>(Index)].ImageIndex;
}

void TProgOptionsDialog::CommandTableGetImageIndex(void* /*Sender*/, int Index, TImageIndex& Image)
{
  if (const TCommandItemEx* row = CommandOfRow(Index)) Image = row->ImageIndex;
}

// Sorts the menu and toolbar columns by position in the view, not by text, so the list follows the
// order of the real menu or toolbar.
void TProgOptionsDialog::CommandTableCompareItems(void* /*Sender*/, int Index1, int Index2, int& Result)
{
  const TCommandItemEx* a = CommandOfRow(Index1);
  const TCommandItemEx* b = CommandOfRow(Index2);
  if (!a || !b) return;
  const int v = CommandViewEdit->ItemIndex();
  const bool down = CommandTable->GetSortDown();
  // Positions compare as 64-bit values: the absent one (INT_MAX) is last.
  const auto byOrder = [v](const TCommandOrderDynArray& A, const TCommandOrderDynArray& B) {
    const long long x = CommandOrderGetValue(A, v), y = CommandOrderGetValue(B, v);
    return x < y ? -1 : x > y ? 1 : 0;
  };
  int result = 0;
  switch (CommandTable->GetSortColIndex()) {
    case ColMenu: result = byOrder(a->MenuOrder, b->MenuOrder); break;
    case ColToolbar: result = byOrder(a->ToolbarOrder, b->ToolbarOrder); break;
    case ColShortCut:
      result = CompareText(a->Data.ShortCut ? VtShortcutToText(a->Data.ShortCut) : std::string(),
                           b->Data.ShortCut ? VtShortcutToText(b->Data.ShortCut) : std::string());
      break;
    default: break;
  }
  // Equal rows fall back to the caption. The name column has no case of its own above and is
  // sorted by this line alone.
  if (result == 0) result = CompareText(a->Caption, b->Caption);
  // Negating the result reverses the ties as well. Positions 2 and INT_MAX give -1, so the placed
  // command comes first; in descending order that is 1, and commands without a position lead.
  Result = down ? -result : result;
}

// Works on the rows in the table, so commands that the search text hides keep their flag.
void TProgOptionsDialog::CommandMenuAllowedAllClick(void* Sender)
{
  const int v = CommandViewEdit->ItemIndex();
  bool changed = false;
  for (int i = 0; i < CommandTable->Items().Count(); ++i) {
    TCommandItemEx* row = CommandOfRow(i);
    // Rows without a menu position show no box, so their flag is left alone; those already on need
    // no repaint.
    if (!CommandOrderGetExists(row->MenuOrder, v) || row->Data.InMenu) continue;
    row->Data.InMenu = true;
    CommandTable->InvalidateItem(i);
    changed = true;
  }
  // Reported once after the loop, and not at all if each box was already set.
  if (changed) SomethingChangedClick(Sender);
}

void TProgOptionsDialog::CommandToolbarAllowedAllClick(void* Sender)
{
  const int v = CommandViewEdit->ItemIndex();
  bool changed = false;
  for (int i = 0; i < CommandTable->Items().Count(); ++i) {
    TCommandItemEx* row = CommandOfRow(i);
    // The same rule as for the menu, with the toolbar position and the toolbar flag.
    if (!CommandOrderGetExists(row->ToolbarOrder, v) || row->Data.InToolbar) continue;
    row->Data.InToolbar = true;
    CommandTable->InvalidateItem(i);
    changed = true;
  }
  if (changed) SomethingChangedClick(Sender);
}

// ---------------------------------------------------------------------------
// Shortcuts

void TProgOptionsDialog::CommandShortCutInit()
{
  // Copies the selected row into the shortcut field; with no row, both the field and the default
  // become 0.
  const TCommandItemEx* row = CommandSelected();
  CommandShortCutEdit->SetValue(row ? row->Data.ShortCut : 0);
  FCommandDefault = row ? row->Default.ShortCut : 0;
}

void TProgOptionsDialog::CommandEnableControls()
{
  const TCommandItemEx* row = CommandSelected();
  std::string text = row ? row->Description : std::string();
  // Tells the user that an edit reaches beyond the chosen view, since commands of stores 0 and 1
  // are shared.
  if (row && row->Store == 0) text += "  " + VtLoadResString(SCommandAllViews);
  if (row && row->Store == 1) text += "  " + VtLoadResString(SCommandSessionViews);
  CommandLongDescLbl->SetCaption(text);
  // A command that was found as a submenu entry opens a submenu, so its shortcut field is
  // disabled.
  const bool editable = row && !row->IsSubmenuItem;
  CommandShortCutLbl->SetEnabled(editable);
  CommandShortCutEdit->SetEnabled(editable);
  CommandShortCutRemoveBtn->SetEnabled(row && CommandShortCutEdit->Value() != 0);
  CommandShortCutDefaultBtn->SetEnabled(row && CommandShortCutEdit->Value() != FCommandDefault);
}

// Writes a shortcut into the selected row without checking for conflicts; typed keys and the
// Default button go through CommandShortCutIsValid first. An unchanged value returns early, so
// putting the row's own key into the field does not mark the settings as changed.
void TProgOptionsDialog::CommandSetShortCut(TShortCut S)
{
  TCommandItemEx* row = CommandSelected();
  if (!row || row->Data.ShortCut == S) return;
  row->Data.ShortCut = S;
  CommandTable->InvalidateItem(CommandTable->GetItemIndex());
  SomethingChangedClick(this);
}

void TProgOptionsDialog::CommandShortCutEditChange(void* /*Sender*/)
{
  CommandSetShortCut(CommandShortCutEdit->Value());
  EnableControls();
}

void TProgOptionsDialog::CommandShortCutEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  // Keys that only move the focus or modifiers alone are the field's.
  if (Key == VK_TAB || Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU || Key == 0) return;
  // Setting Key to 0 swallows the key before the field takes it. This also happens while the
  // conflict question is open; after a yes, the answer handler enters the shortcut itself.
  if (!CommandShortCutIsValid(ShortCut(Key, Shift))) Key = 0;
}

// Needs no check, as 0 means no shortcut and cannot collide with another command.
void TProgOptionsDialog::CommandShortCutRemoveClick(void* /*Sender*/) { CommandShortCutEdit->ChangeValue(0); }

void TProgOptionsDialog::CommandShortCutDefaultClick(void* /*Sender*/)
{
  // Another command may have taken the default key in the meantime, so it passes the same test as
  // a typed one. If that asks the user, the answer handler does the assignment.
  if (CommandShortCutIsValid(FCommandDefault)) CommandShortCutEdit->ChangeValue(FCommandDefault);
}

// Returns true if the selected command may take S at once. False means either a refusal or a
// question still open: the message boxes are asynchronous, so the user's answer cannot be part of
// the result.
bool TProgOptionsDialog::CommandShortCutIsValid(TShortCut S)
{
  TCommandItemEx* selected = CommandSelected();
  if (!selected) return false;
  std::uint16_t key = 0;
  TShiftState shift;
  ShortCutToKey(S, key, shift);
  std::string reserved;
  // The modifiers must match exactly: Ctrl+Q is caught here, while Ctrl+Shift+Q goes on to the
  // next test.
  if (key == 'Q' && shift == TShiftState{ssCtrl})
    reserved = Format(VtLoadResString(SCommandQuit), {VtAppTitle()});
  else if (S != 0 && (DvCloseCommandForKey(key, shift, true, false) != dccNone ||
                      DvCloseCommandForKey(key, shift, false, false) != dccNone))
    reserved = VtLoadResString(SCommandCloseWindow);
  // A non-empty text doubles as the mark that the key is taken. The window-closing test runs with
  // both values of its third argument, so a key that closes in either case is refused.
  if (!reserved.empty()) {
    DvMessageDlgAsync(this, Format(VtLoadResString(SCommandReserved), {VtShortcutToText(S), reserved}), mtWarning,
                      {mbOK}, TVtModalResultProc());
    return false;
  }
  if (S == 0) return true;
  // Commands collide if they share a store or if either one is general or session. For a command
  // in store 5, rows in stores 5, 0 and 1 count, while one in store 2 does not, because no view
  // uses both. For a command in store 0 or 1, rows of each store count.
  std::vector<TCommandItemEx*> conflicts;
  for (TCommandItemEx& row : FCommandItems)
    if (&row != selected && row.Data.ShortCut == S &&
        (row.Store == selected->Store || row.Store <= 1 || selected->Store <= 1))
      conflicts.push_back(&row);
  if (conflicts.empty()) return true;
  std::string list;
  for (const TCommandItemEx* row : conflicts) {
    if (!list.empty()) list += "\n";
    // Names the view where the other command belongs to a different one: a row in store 4 gets the
    // title of FCommandViews[2] in front. Shared commands and those of the same store appear by
    // caption alone.
    if (row->Store != selected->Store && row->Store >= 2)
      list += FCommandViews[static_cast<std::size_t>(row->Store - 2)].Title + " > ";
    list += row->Caption;
  }
  // Copied, since the answer arrives later and has to be matched against whatever is selected by
  // then.
  const std::string name = selected->Name;
  DvMessageDlgAsync(this, Format(VtLoadResString(SCommandConflict), {VtShortcutToText(S), list, selected->Caption}),
                    mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([this, S, name, conflicts, alive = FAlive](TModalResult Result) {
                      // The dialog may be gone when the answer arrives. The handler holds its own
                      // copy of FAlive and tests it before touching any member.
                      if (!*alive || Result != mrYes) return;
                      TCommandItemEx* now = CommandSelected();
                      // If the selection has moved on to another command, the answer is dropped;
                      // otherwise the shortcut would go to a command the user was not asked about.
                      if (!now || now->Name != name) return;
                      // The old owners lose the key before the new one gets it, so the two never
                      // hold it together.
                      for (TCommandItemEx* row : conflicts) row->Data.ShortCut = 0;
                      CommandSetShortCut(S);
                      // CommandSetShortCut repaints just the selected row, but the cleared rows
                      // changed too.
                      CommandTable->Invalidate();
                      // The typed key was swallowed earlier, so the field still shows the old
                      // value and has to be read again from the row.
                      CommandShortCutInit();
                      EnableControls();
                    }));
  return false;
}

// ---------------------------------------------------------------------------
// Writing

void TProgOptionsDialog::CommandApply()
{
  struct TOld {
    TCommands* Store;
    int Index;
    TCommandData Data;
  };
  std::vector<TOld> old;
  std::vector<std::pair<TCommands*, TDisplayFilterMode>> oldModes;
  std::vector<TCommands*> changed;
  // Lists each store once, however many of its commands changed, so it is saved and announced
  // once.
  const auto mark = [&changed](TCommands* Store) {
    if (std::find(changed.begin(), changed.end(), Store) == changed.end()) changed.push_back(Store);
  };
  for (const TCommandItemEx& row : FCommandItems) {
    TCommands* store = CommandStore(row.Store);
    // Unchanged rows are skipped, so stores without a change are neither saved nor announced.
    if (!store || store->Items(row.Index).Data == row.Data) continue;
    // Has to come before SetData, as the old value is read from the store itself.
    old.push_back({store, row.Index, store->Items(row.Index).Data});
    store->SetData(row.Index, row.Data);
    mark(store);
  }
  for (int v = 0; v < static_cast<int>(FCommandViews.size()); ++v) {
    TCommands* store = CommandStore(v + 2);
    const TDisplayFilterMode mode = FCommandViews[static_cast<std::size_t>(v)].Mode;
    if (!store || store->DisplayFilterMode() == mode) continue;
    oldModes.emplace_back(store, store->DisplayFilterMode());
    store->SetDisplayFilterMode(mode);
    mark(store);
  }
  // Nothing differs, so the file is not written and no listener is called.
  if (changed.empty()) return;
  // The file first; the views take the change only once it is written.
  for (TCommands* store : changed) store->Save(false);
  // The result of this call alone decides between announcing the change and undoing it.
  if (CommandsManager->Save(false)) {
    for (TCommands* store : changed) store->PropsChanged();
    return;
  }
  // Undone in the reverse of the order in which the values were written.
  for (auto it = old.rbegin(); it != old.rend(); ++it) it->Store->SetData(it->Index, it->Data);
  // The rows are read back from the stores, so the page shows what is really in force; the edits
  // that could not be saved are gone from it.
  for (TCommandItemEx& row : FCommandItems)
    if (TCommands* store = CommandStore(row.Store)) row.Data = store->Items(row.Index).Data;
  for (const auto& [store, mode] : oldModes) store->SetDisplayFilterMode(mode);
  for (int v = 0; v < static_cast<int>(FCommandViews.size()); ++v)
    if (TCommands* store = CommandStore(v + 2))
      FCommandViews[static_cast<std::size_t>(v)].Mode = store->DisplayFilterMode();
  // The first Save calls ran with the new values, so each changed store repeats it with the old
  // ones. PropsChanged is not called on this path, as the listeners were told of no change.
  for (TCommands* store : changed) store->Save(false);
  // The controls still show the dropped edits, so the table, the shortcut field and the filter
  // mode are all refreshed.
  CommandTable->Invalidate();
  CommandShortCutInit();
  CommandDisplayFilterModeInit();
  DvMessageDlgAsync(this, VtLoadResString(SCommandNotSaved), mtError, {mbOK}, TVtModalResultProc());
}
