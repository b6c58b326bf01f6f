// The table view's header, details and sheet-tab menus and Align With (see
// ViewTableMenus.h).
#include "ViewTableMenus.h"

#include "DlgJobsCancel.h"
#include "DlgTableAlignDef.h"
#include "DlgTableColHandling.h"
#include "DlgTableGoTo.h"
#include "UiMenus.h"
#include "UiSpeedBar.h"
#include "UiTabFooter.h"
#include "ViewFileSpecs.h"
#include "ViewTable.h"
#include "ViewTableJobs.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"

#include <algorithm>

namespace {

constexpr TVtResourceString SColKey{"viewtablemenus.scolkey", "Key Column"};
constexpr TVtResourceString SColKeyHint{"viewtablemenus.scolkeyhint", "Uses selected columns for row alignment."};
constexpr TVtResourceString SColStandard{"viewtablemenus.scolstandard", "Standard Column"};
constexpr TVtResourceString SColStandardHint{"viewtablemenus.scolstandardhint",
                                             "Treats differences in selected columns as important."};
constexpr TVtResourceString SColInsig{"viewtablemenus.scolinsig", "Unimportant Column"};
constexpr TVtResourceString SColInsigHint{"viewtablemenus.scolinsighint",
                                          "Treats differences in selected columns as unimportant."};
constexpr TVtResourceString SColHandling{"viewtablemenus.scolhandling", "Column Handling..."};
constexpr TVtResourceString SColHandlingHint{"viewtablemenus.scolhandlinghint",
                                             "Customizes handling of selected columns."};
constexpr TVtResourceString SColAlignLeftWith{"viewtablemenus.scolalignleftwith", "Align Left Column With"};
constexpr TVtResourceString SColAlignRightWith{"viewtablemenus.scolalignrightwith", "Align Right Column With"};
constexpr TVtResourceString SColAlignWithHint{"viewtablemenus.scolalignwithhint",
                                              "Aligns selected column with picked column."};
constexpr TVtResourceString SColAlignWithItemHint{"viewtablemenus.scolalignwithitemhint",
                                                  "Aligns selected column with \"%s\"."};
// Indexed directly by the alignment kind in HeaderListClick, so the entries must stay in the order
// of the enum from alignDefault to alignDetectRight, and in step with the hints below.
constexpr TVtResourceString SColAlignKinds[] = {
    {"viewtablemenus.scolaligndefault", "Align Columns by Number"},
    {"viewtablemenus.scolaligndetect", "Align Columns by Left Name"},
    {"viewtablemenus.scolaligndetectright", "Align Columns by Right Name"},
};
constexpr TVtResourceString SColAlignKindHints[] = {
    {"viewtablemenus.scolaligndefaulthint", "Aligns columns using their numbers."},
    {"viewtablemenus.scolaligndetecthint", "Aligns columns using their names, preserving order of left side."},
    {"viewtablemenus.scolaligndetectrighthint", "Aligns columns using their names, preserving order of right side."},
};
constexpr TVtResourceString SColResize{"viewtablemenus.scolresize", "Resize Column..."};
constexpr TVtResourceString SColResizeHint{"viewtablemenus.scolresizehint",
                                           "Resizes selected columns to specified width."};
constexpr TVtResourceString SColHide{"viewtablemenus.scolhide", "Hide Column"};
constexpr TVtResourceString SColHideHint{"viewtablemenus.scolhidehint", "Hides selected columns from the display."};
constexpr TVtResourceString SColUnhide{"viewtablemenus.scolunhide", "Unhide Column"};
constexpr TVtResourceString SColUnhideHint{"viewtablemenus.scolunhidehint", "Shows picked column in the display."};
constexpr TVtResourceString SColUnhideItemHint{"viewtablemenus.scolunhideitemhint",
                                               "Shows column \"%s\" in the display."};
constexpr TVtResourceString SColUnhideAll{"viewtablemenus.scolunhideall", "All"};
constexpr TVtResourceString SColUnhideAllHint{"viewtablemenus.scolunhideallhint", "Shows all columns in the display."};
constexpr TVtResourceString SResizing{"viewtablemenus.sresizing", "Resizing"};
constexpr TVtResourceString SResizingDesc{"viewtablemenus.sresizingdesc", "Updating column widths"};
constexpr TVtResourceString SDetailsShowWS{"viewtablemenus.sdetailsshowws", "Lock Visible &Whitespace"};
constexpr TVtResourceString SDetailsShowWSHint{
    "viewtablemenus.sdetailsshowwshint", "Shows visible spaces in details panel, regardless of main editor setting."};
constexpr TVtResourceString SDetailsColDetectSize{"viewtablemenus.sdetailscoldetectsize",
                                                  "&Auto Resize Columns to Fit"};
constexpr TVtResourceString SDetailsColDetectSizeHint{
    "viewtablemenus.sdetailscoldetectsizehint",
    "Details columns are automatically made wide enough for data to be fully visible."};
constexpr TVtResourceString SDetailsHide{"viewtablemenus.sdetailshide", "&Hide Details"};
constexpr TVtResourceString SDetailsHideHint{"viewtablemenus.sdetailshidehint", "Hides details panel."};
constexpr TVtResourceString SSheetAlignLeftWith{"viewtablemenus.ssheetalignleftwith", "Align Left Sheet With"};
constexpr TVtResourceString SSheetAlignRightWith{"viewtablemenus.ssheetalignrightwith", "Align Right Sheet With"};
constexpr TVtResourceString SSheetAlignWithHint{"viewtablemenus.ssheetalignwithhint",
                                                "Aligns selected sheet with picked sheet."};
constexpr TVtResourceString SSheetAlignWithItemHint{"viewtablemenus.ssheetalignwithitemhint",
                                                    "Aligns selected sheet with \"%s\"."};
// Indexed by the alignment kind like SColAlignKinds; FooterListClick walks it together with
// SSheetAlignKindHints, so both need one entry per kind in the enum's order.
constexpr TVtResourceString SSheetAlignKinds[] = {
    {"viewtablemenus.ssheetaligndefault", "Align Sheets by Number"},
    {"viewtablemenus.ssheetaligndetect", "Align Sheets by Left Name"},
    {"viewtablemenus.ssheetaligndetectright", "Align Sheets by Right Name"},
};
constexpr TVtResourceString SSheetAlignKindHints[] = {
    {"viewtablemenus.ssheetaligndefaulthint", "Aligns sheets using their numbers."},
    {"viewtablemenus.ssheetaligndetecthint", "Aligns sheets using their names, preserving order of left side."},
    {"viewtablemenus.ssheetaligndetectrighthint", "Aligns sheets using their names, preserving order of right side."},
};
constexpr TVtResourceString SAlignDefMenu{"viewtablemenus.saligndef", "Row Alignment..."};
constexpr TVtResourceString SAlignDefMenuHint{"viewtablemenus.saligndefhint",
                                              "Customizes row alignment of selected sheet."};
constexpr TVtResourceString SAlignSort{"viewtablemenus.salignsort", "Sort Rows Before Alignment"};
constexpr TVtResourceString SAlignSortHint{"viewtablemenus.salignsorthint",
                                           "Sorts before row alignment of selected sheet."};
constexpr TVtResourceString SSheetActivate{"viewtablemenus.ssheetactivate", "Select Sheet"};
constexpr TVtResourceString SSheetActivateHint{"viewtablemenus.ssheetactivatehint", "Switches to picked sheet."};
constexpr TVtResourceString SSheetActivateItemHint{"viewtablemenus.ssheetactivateitemhint",
                                                   "Switches to \"%s\" sheet."};
constexpr TVtResourceString SAlignWithMarked{"viewtablemenus.salignwithmarked", "&Align with Marked"};
constexpr TVtResourceString SAlignWithMarkedHint{"viewtablemenus.salignwithmarkedhint",
                                                 "Manually realigns selected rows with marked rows."};
constexpr TVtResourceString SAlignWithCancel{"viewtablemenus.salignwithcancel", "&Cancel \"Align With\""};
constexpr TVtResourceString SAlignWithCancelHint{"viewtablemenus.salignwithcancelhint",
                                                 "Cancels setup of manual realignment."};

// The column kinds' tags.
constexpr std::intptr_t KindKey = 1, KindStandard = 2, KindInsig = 3;
// Radio groups of the menus.
constexpr int KindGroup = 1, AlignKindGroup = 2, SheetGroup = 3;
// The image of "Lock Visible Whitespace".
constexpr int ShowWSImage = 171;

// A key column counts as a key whatever its handling says: one that is both key and Insig gives
// KindKey, since the key test comes first. The three results are mutually exclusive, which lets
// the menu show them as one radio group.
std::intptr_t KindOf(const TTableCols& Cols, std::int32_t Sheet, std::int32_t Col)
{
  if (Cols.GetIsKey(Sheet, Col)) return KindKey;
  return Cols.GetHandlings(Sheet, Col)->Insig ? KindInsig : KindStandard;
}

// Reads the number a menu item was given when it was added: a column, a sheet or a kind. A null
// sender gives 0, which lies below KindKey, so ColKindClick ignores it.
std::intptr_t TagOf(void* Sender) { return Sender ? static_cast<TComponent*>(static_cast<TMenuItem*>(Sender))->Tag() : 0; }

// The sheet's name on Side, else its number there.
std::string SheetNameOn(const TTableMap& Map, TFile2Side Side, std::int32_t Sheet)
{
  const std::string name = Map.GetConSheetNames(Side, Sheet);
  return name.empty() ? std::to_string(Map.GetSheetNum(Side, Sheet)) : name;
}

}  // namespace

// Doubles each ampersand, because a single one in a caption marks the access key and would vanish
// from the text: "R&D" becomes "R&&D". Column and sheet names come from the data, so they must
// pass through here before they become captions.
std::string TableMenuCaption(const std::string& Name)
{
  std::string result;
  result.reserve(Name.size());
  for (const char c : Name) {
    if (c == '&') result += '&';
    result += c;
  }
  return result;
}

// Puts the text behind the bar that divides a hint into its short and long parts, leaving the
// short part empty.
std::string TableMenuHint(const std::string& Long) { return "|" + Long; }

// Names a set of map columns compactly for a dialog. The list is taken by value because it is
// sorted and stripped of duplicates here. For {5, 1, 0, 2, 1} it becomes {0, 1, 2, 5}: the run 0
// to 2 is written as the names of columns 1 and 3 joined by a colon, then a comma, then the name
// of column 6. An empty list gives an empty string.
std::string TableColRunsName(std::vector<std::int32_t> Cols)
{
  std::sort(Cols.begin(), Cols.end());
  Cols.erase(std::unique(Cols.begin(), Cols.end()), Cols.end());
  std::string result;
  for (std::size_t i = 0; i < Cols.size();) {
    std::size_t j = i;
    while (j + 1 < Cols.size() && Cols[j + 1] == Cols[j] + 1) ++j;
    if (!result.empty()) result += ',';
    // Indexes start at 0 while VtNumToAlpha is handed numbers starting at 1, hence the added one
    // here and at the run's end.
    result += VtNumToAlpha(Cols[i] + 1);
    if (j > i) result += ':' + VtNumToAlpha(Cols[j] + 1);
    // j is the last member of the run, so the next run starts right after it; a lone column has j
    // equal to i and still moves on by one.
    i = j + 1;
  }
  return result;
}

// Pairs Sel's entry on Side with Picked's entry on the other side, keeping every index in the list
// exactly once. With entries written as left, right and Side left: {0,0} and {1,1} become {0,1},
// {1,-1} and a new {-1,0}. If the picked entry was {-1,1}, it has room for the displaced 0 and
// becomes {-1,0}. If Sel was {0,-1}, nothing is displaced and the picked {-1,1}, now empty on both
// sides, is deleted.
void TableAlignWith(TTableAlignList& List, TFile2Side Side, std::int32_t Sel, std::int32_t Picked)
{
  // Both arguments are positions in the list, not indexes on a side. A bad position, or picking
  // the selected entry itself, leaves the list as it was.
  if (Sel < 0 || Picked < 0 || Sel >= List.Count() || Picked >= List.Count() || Sel == Picked) return;
  const TFile2Side other = File2OtherSide[Side];
  // These are references into List.Items, so they must not be used after the Delete or Add below,
  // which may move the entries.
  auto& sel = List.Items[static_cast<std::size_t>(Sel)];
  auto& picked = List.Items[static_cast<std::size_t>(Picked)];
  // Must be read before the next line overwrites it, or the old partner would be lost from the
  // list.
  const std::int32_t displaced = sel[other];
  sel[other] = picked[other];
  picked[other] = -1;
  if (picked[Side] < 0) {
    if (displaced < 0)
      List.Delete(Picked);
    else
      picked[other] = displaced;
  } else if (displaced >= 0) {
    // The picked entry still holds its own index on Side, so the displaced one cannot share it and
    // gets an entry of its own at the end, with -1 on Side.
    TFile2IntegerArray entry{-1, -1};
    entry[other] = displaced;
    List.Add(entry);
  }
}

// ---------------------------------------------------------------------------
// Set-up

void TTableView::MenusInit()
{
  // Menus are looked up by component name and a missing one is skipped, so renaming a component
  // silently disconnects its handler here.
  if (auto* edit = dynamic_cast<TMenuItem*>(FindComponent("EditMenu")))
    edit->OnClick = VtMethod<&TTableView::AlignWithListClick>(this);
  for (const char* name : {"EditPopup", "GutterPopup"})
    if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent(name)))
      popup->OnPopup = VtMethod<&TTableView::EditPopupPopup>(this);
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("HeaderPopup")))
    popup->OnPopup = VtMethod<&TTableView::HeaderListClick>(this);
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("DetailsEditPopup")))
    popup->OnPopup = VtMethod<&TTableView::DetailsEditListClick>(this);
  // The auto resize item is made once and its pointer kept, unlike the "Details" items that
  // DetailsEditListClick rebuilds at each popup. Its check mark is the switch that
  // ColDetectSizeDetails and DetailsSized read, so it has to stay alive between popups.
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("DetailsEditPopup"))) {
    UiAddDynSeparator(*popup->Items(), {});
    DetailsColDetectSizeItem =
        UiAddDyn(*popup->Items(), {}, VtLoadResString(SDetailsColDetectSize), VtLoadResString(SDetailsColDetectSizeHint),
                 VtMethod<&TTableView::DetailsColDetectSizeClick>(this), 0);
    const TTableViewState* state = TableViewState();
    // Without a view state the item starts unchecked, which leaves automatic sizing off.
    DetailsColDetectSizeItem->SetChecked(state && state->Bools(TTableViewState::ipDetailsColDetectSize));
  }
  FooterPopup = new TUiPopupMenu(this);
  FooterPopup->SetName("FooterPopup");
  FooterPopup->OnPopup = VtMethod<&TTableView::FooterListClick>(this);
  if (Footer) Footer->SetPopupMenu(FooterPopup);
}

// Turns the current editor's column selection into map column indexes, in display order. The
// column commands of the header menu work on this list, and those needing a single column use its
// first entry. It is empty without a session or editor, when the current sheet no longer exists,
// or when the sheet has no columns.
std::vector<std::int32_t> TTableView::GetMapCols()
{
  std::vector<std::int32_t> result;
  TTableSession* session = GetSession();
  TTableEditor* editor = GetCurEditor();
  if (!session || !editor || FCurSheet >= session->GetSheetCount()) return result;
  const std::int32_t cols = session->GetColCount(FCurSheet);
  if (cols <= 0) return result;
  const TVtIntegerRange range = editor->Sel().GetCurColRange();
  // Keeps the range inside the displayed columns; cols is at least 1 here, so the bounds are
  // valid. With 6 columns, {4, 9} gives 4 to 5.
  const std::int32_t low = std::clamp(range.Low, 0, cols - 1);
  // A negative High stands for an open end: with 6 columns, {2, -1} gives 2 to 5. Clamping from
  // low upwards means a High below low still yields one column.
  const std::int32_t high = range.High < 0 ? cols - 1 : std::clamp(range.High, low, cols - 1);
  // The scope guard releases the session's lock on every way out, including an exception from
  // push_back. The same pair is used throughout for reading the map.
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  for (std::int32_t col = low; col <= high; ++col) result.push_back(session->ToMapColIndex(FCurSheet, col));
  return result;
}

// ---------------------------------------------------------------------------
// Column header menu

void TTableView::HeaderListClick(void* Sender)
{
  auto* popup = static_cast<TPopupMenu*>(Sender);
  TTableSession* session = GetSession();
  if (!popup || !session) return;
  TMenuItem& menu = *popup->Items();
  // Runs first because it places its own items at the very top; the column items are then inserted
  // below them.
  AlignWithListClick(&menu);
  // Cleared before the sheet check, so that a sheet that is gone leaves no old column commands in
  // the menu.
  UiClearDyn(menu, "Col");
  const std::int32_t sheet = FCurSheet;
  if (sheet >= session->GetSheetCount()) return;
  const std::vector<std::int32_t> cols = GetMapCols();
  const bool hasCols = !cols.empty();
  // Counts the leading "AlignWith" items to find the insertion position. From here on at grows
  // with each inserted item, so an insertion without at++ would reverse the order of its
  // neighbours.
  int at = 0;
  while (at < menu.Count() && UiIsDynName(menu.Items(at)->Name(), "AlignWith")) ++at;
  const TTableCols& rules = *session->GetRules().GetCols();
  if (hasCols) {
    // The kind all selected columns share, none when they differ.
    std::intptr_t kind = KindOf(rules, sheet, cols.front());
    for (const std::int32_t col : cols)
      if (KindOf(rules, sheet, col) != kind) kind = 0;
    // Listed in the order of the Kind constants, as the loop below reads entry tag - 1: KindKey,
    // being 1, takes the first pair.
    const std::pair<TVtResourceString, TVtResourceString> kinds[] = {
        {SColKey, SColKeyHint}, {SColStandard, SColStandardHint}, {SColInsig, SColInsigHint}};
    for (std::intptr_t tag = KindKey; tag <= KindInsig; ++tag) {
      const auto& [caption, hint] = kinds[tag - 1];
      // A mixed selection left kind at 0, which equals no tag, so none of the three is checked.
      UiAddDynRadio(menu, "Col", VtLoadResString(caption), VtLoadResString(hint), kind == tag,
                    VtMethod<&TTableView::ColKindClick>(this), tag, at++, KindGroup);
    }
    UiAddDyn(menu, "Col", VtLoadResString(SColHandling), VtLoadResString(SColHandlingHint),
             VtMethod<&TTableView::ColHandlingClick>(this), 0, at++);
    UiAddDynSeparator(menu, "Col", at++);
    // Re-pairing: one selected column with a name on the side (the current
    // side, or either from a details pane), another with one opposite.
    const TTableMap& map = session->GetMap();
    for (TFile2Side side : {fsLeft, fsRight}) {
      // Outside a details pane only the current side is offered; from a details pane both can be,
      // so up to two submenus may appear.
      if (cols.size() != 1 || (CurSide != side && !FCurDetails)) continue;
      bool possible = false;
      {
        // The lock covers just this search. It is released before ColAlignWithList runs, which
        // takes the lock itself.
        session->Lock();
        auto unlock = VtOnScopeExit([session] { session->Unlock(); });
        if (map.GetConColIndex(side, sheet, cols.front()) >= 0)
          for (std::int32_t col = 0; col < map.GetColCount(sheet) && !possible; ++col)
            possible = col != cols.front() && map.GetConColIndex(File2OtherSide[side], sheet, col) >= 0;
      }
      if (!possible) continue;
      const bool left = side == fsLeft;
      // The handler given here refills the list when the submenu is opened; the ColAlignWithList
      // call below does the first fill with the same click handler, so the two must name the same
      // side.
      TUiSubmenuItem* sub = UiAddDynSubmenu(
          menu, "Col", VtLoadResString(left ? SColAlignLeftWith : SColAlignRightWith), VtLoadResString(SColAlignWithHint),
          left ? VtMethod<&TTableView::ColAlignWithLeftListClick>(this)
               : VtMethod<&TTableView::ColAlignWithRightListClick>(this),
          side, at++);
      // Filled now: a popup's submenu shows without asking again.
      ColAlignWithList(*sub, side,
                       left ? VtMethod<&TTableView::ColAlignWithLeftClick>(this)
                            : VtMethod<&TTableView::ColAlignWithRightClick>(this));
    }
    // A list of explicit pairs takes the place of the automatic kinds, so while one exists no
    // alignment radio is checked, even though the sheet still has a stored kind.
    const bool custom = rules.GetAlignLists(sheet) != nullptr;
    for (int kind = alignDefault; kind <= alignDetectRight; ++kind)
      UiAddDynRadio(menu, "Col", VtLoadResString(SColAlignKinds[kind]), VtLoadResString(SColAlignKindHints[kind]),
                    !custom && rules.GetAlignKinds(sheet) == kind, VtMethod<&TTableView::ColAlignKindClick>(this),
                    kind, at++, AlignKindGroup);
    UiAddDynSeparator(menu, "Col", at++);
  }
  // At the end, after the command module's items.
  UiAddDynSeparator(menu, "Col");
  if (hasCols) {
    UiAddDyn(menu, "Col", VtLoadResString(SColResize), VtLoadResString(SColResizeHint),
             VtMethod<&TTableView::ColResizeClick>(this), 0);
    UiAddDyn(menu, "Col", VtLoadResString(SColHide), VtLoadResString(SColHideHint),
             VtMethod<&TTableView::ColHideClick>(this), 0);
  }
  // Looks for one hidden column, whether or not anything is selected, so the unhide submenu stays
  // reachable when the selection gives no columns. The scan stops at the first hit.
  bool hidden = false;
  for (std::int32_t col = 0; col < session->GetMapColCount(sheet) && !hidden; ++col)
    hidden = !session->GetMapColVisible(sheet, col);
  if (hidden) {
    TUiSubmenuItem* sub = UiAddDynSubmenu(menu, "Col", VtLoadResString(SColUnhide), VtLoadResString(SColUnhideHint),
                                          VtMethod<&TTableView::ColUnhideListClick>(this), 0);
    // Filled at once, for the same reason as the align submenus above.
    ColUnhideListClick(sub);
  }
}

// Gives the selected columns the kind in the item's tag. Key and Insig are stored separately, so
// each click sets both: choosing Key clears Insig, and choosing either other kind clears the key
// flag.
void TTableView::ColKindClick(void* Sender)
{
  TTableSession* session = GetSession();
  const std::intptr_t tag = TagOf(Sender);
  // Tags outside 1 to 3 are dropped, so only the three radio items can change the rules.
  if (!session || tag < KindKey || tag > KindInsig) return;
  TTableRules& rules = session->GetRules();
  for (const std::int32_t col : GetMapCols()) {
    PTableHandling current = rules.GetCols()->GetHandlings(FCurSheet, col);
    // Worked on as a copy, because current may point to the default shared by other columns;
    // writing through it would change them too.
    TTableHandling value = *current;
    value.Insig = tag == KindInsig;
    // An unchanged handling keeps its entry, or the default it follows.
    rules.SetColHandlings(FCurSheet, col, value == *current ? current : &value, tag == KindKey);
  }
  // Called once after the loop, so that several columns are handled as one change.
  session->ProcessChanges();
}

// Opens the handling dialog with the values of the first selected column and, on OK, gives the
// result to all the selected columns, replacing what each had before.
void TTableView::ColHandlingClick(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  const std::vector<std::int32_t> cols = GetMapCols();
  if (!session || cols.empty()) return;
  const TTableCols& rules = *session->GetRules().GetCols();
  const std::int32_t sheet = FCurSheet;
  TTableHandlingEx value;
  PTableHandling first = rules.GetHandlings(sheet, cols.front());
  value.IsKey = rules.GetIsKey(sheet, cols.front());
  // Following the default is recognised by address, not by value: a column with its own entry
  // equal to the default still counts as customised.
  value.UseDefault = first == &rules.Handling;
  value.Handling = *first;
  // The dialog does not block, so the callback carries its own copies of the columns and the
  // sheet. A selection moved in the meantime does not change which columns are written.
  TTableColHandlingDialog::ShowModalAsyncEx(
      this, TableColRunsName(cols), value, rules.Handling,
      [this, alive = TableAliveRef(), cols, sheet](bool Ok, const TTableHandlingEx& Result) {
        // The alive flag must be tested before GetSession, since the view itself may be gone by
        // the time the dialog closes.
        TTableSession* session = *alive ? GetSession() : nullptr;
        // The session may have lost sheets while the dialog was open, so the captured index is
        // checked again.
        if (!Ok || !session || sheet >= session->GetSheetCount()) return;
        TTableRules& rules = session->GetRules();
        for (const std::int32_t col : cols)
          rules.SetColHandlings(sheet, col, Result.UseDefault ? &rules.GetCols()->Handling : &Result.Handling,
                                Result.IsKey);
        session->ProcessChanges();
      });
}

// Fills a submenu with the columns the selected one can be paired with: those present on the side
// opposite Side, except the selected one. It serves both the first fill by HeaderListClick and the
// refill on opening, hence the clearing first.
void TTableView::ColAlignWithList(TMenuItem& Menu, TFile2Side Side, TNotifyEvent Handler)
{
  UiClearDyn(Menu, "ColAlignWith");
  TTableSession* session = GetSession();
  const std::vector<std::int32_t> cols = GetMapCols();
  if (!session || cols.empty()) return;
  const TFile2Side other = File2OtherSide[Side];
  // Names are copied out under the lock and the menu is built after its release, so no menu work
  // happens while the session is locked.
  std::vector<std::pair<std::int32_t, std::string>> items;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    for (std::int32_t col = 0; col < map.GetColCount(FCurSheet); ++col)
      if (col != cols.front() && map.GetConColIndex(other, FCurSheet, col) >= 0)
        items.emplace_back(col, map.GetConColNames(other, FCurSheet, col));
  }
  // The tag is the column's map index, which ColAlignWith uses as the position in its list.
  for (const auto& [col, name] : items)
    UiAddDyn(Menu, "ColAlignWith", TableMenuCaption(name),
             TableMenuHint(::Format(VtLoadResString(SColAlignWithItemHint), {name})), Handler, col);
}

void TTableView::ColAlignWithLeftListClick(void* Sender)
{
  if (Sender) ColAlignWithList(*static_cast<TMenuItem*>(Sender), fsLeft, VtMethod<&TTableView::ColAlignWithLeftClick>(this));
}

void TTableView::ColAlignWithRightListClick(void* Sender)
{
  if (Sender)
    ColAlignWithList(*static_cast<TMenuItem*>(Sender), fsRight, VtMethod<&TTableView::ColAlignWithRightClick>(this));
}

void TTableView::ColAlignWithLeftClick(void* Sender) { ColAlignWith(fsLeft, static_cast<std::int32_t>(TagOf(Sender))); }
void TTableView::ColAlignWithRightClick(void* Sender) { ColAlignWith(fsRight, static_cast<std::int32_t>(TagOf(Sender))); }

// Makes the sheet's present column pairing explicit, changes one pair in it with TableAlignWith,
// and stores the whole as the sheet's custom list.
void TTableView::ColAlignWith(TFile2Side Side, std::int32_t Picked)
{
  TTableSession* session = GetSession();
  const std::vector<std::int32_t> cols = GetMapCols();
  if (!session || cols.empty()) return;
  TTableAlignList list;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    // One entry per map column, in map order and with none skipped. The selected and picked map
    // indexes can therefore serve as positions in the list; filtering entries here would break
    // that.
    for (std::int32_t col = 0; col < map.GetColCount(FCurSheet); ++col)
      list.Add({map.GetConColIndex(fsLeft, FCurSheet, col), map.GetConColIndex(fsRight, FCurSheet, col)});
  }
  // With several columns selected only the first is paired. An out of range pick leaves the list
  // unchanged, so the current pairing is then simply stored as a custom one.
  TableAlignWith(list, Side, cols.front(), Picked);
  TTableRules& rules = session->GetRules();
  // The kind goes back to the default along with the list. HeaderListClick checks no kind while
  // the list exists.
  rules.SetColAlignKinds(FCurSheet, alignDefault);
  rules.SetColAlignLists(FCurSheet, &list);
  session->ProcessChanges();
}

void TTableView::ColAlignKindClick(void* Sender)
{
  TTableSession* session = GetSession();
  const std::intptr_t kind = TagOf(Sender);
  if (!session || kind < alignDefault || kind > alignDetectRight) return;
  TTableRules& rules = session->GetRules();
  rules.SetColAlignKinds(FCurSheet, static_cast<TTableAlignKind>(kind));
  // Removing the custom list is what lets the chosen kind show as checked, because the header menu
  // ignores the kind while a list is present.
  rules.SetColAlignLists(FCurSheet, nullptr);
  session->ProcessChanges();
}

// Asks for a width, starting from that of the first selected column, and applies it to all of
// them, or starts a job that measures them. In self sizing details panes the widths go to
// FDetailsColWidths instead of the session's columns.
void TTableView::ColResizeClick(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  const std::vector<std::int32_t> cols = GetMapCols();
  if (!session || cols.empty()) return;
  const std::int32_t sheet = FCurSheet;
  const TTableViewState* state = TableViewState();
  // The details panes' widths while they size themselves to the row.
  const bool details = FCurDetails && state && state->Bools(TTableViewState::ipDetailsColDetectSize);
  std::int32_t width = session->GetMapColWidth(sheet, cols.front());
  // The details widths may be empty or shorter than the map, for instance just after sizing was
  // switched off; the session's width is then kept as the starting value.
  if (details && static_cast<std::size_t>(cols.front()) < FDetailsColWidths.size())
    width = FDetailsColWidths[static_cast<std::size_t>(cols.front())];
  // A stored width of 0 means detected. The dialog then opens with detection chosen and shows the
  // detected width as its number, not 0.
  const bool detect = width == 0;
  if (detect) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    width = session->GetMap().GetColDetectedWidth(sheet, cols.front());
  }
  TTableColResizeDialog::ShowModalAsyncEx(
      this, detect, width, [this, alive = TableAliveRef(), cols, sheet, details](bool Ok, bool Detect, int Width) {
        TTableSession* session = *alive ? GetSession() : nullptr;
        // Stricter than a range check: the sizing job and SetDetailsMapColWidth are given no
        // sheet, so after a switch to another sheet the answer is dropped.
        if (!Ok || !session || sheet != FCurSheet) return;
        if (Detect) {
          TJobsCancelDialog* dialog =
              TJobsCancelDialog::CreateEx(this, VtLoadResString(SResizing), VtLoadResString(SResizingDesc));
          // The job gets its own copy of the columns; the width typed in the dialog plays no part
          // on this path.
          dialog->Context()->MakeJob<TTableColDetectSizeRangeJob>(this, std::vector<int>(cols.begin(), cols.end()));
          dialog->ShowDelayed();
          return;
        }
        for (const std::int32_t col : cols) {
          if (details)
            SetDetailsMapColWidth(col, Width);
          else
            session->SetMapColWidth(sheet, col, Width);
        }
        session->ProcessChanges();
      });
}

void TTableView::ColHideClick(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  if (!session) return;
  // The list is complete before the first column is hidden and holds map indexes, so hiding one
  // column cannot shift the ones still to come. Converting display positions inside the loop could
  // hit the wrong columns.
  for (const std::int32_t col : GetMapCols()) session->SetMapColVisible(FCurSheet, col, false);
  session->ProcessChanges();
}

// Lists the sheet's hidden columns by name, each item carrying the map index. It is called
// directly by HeaderListClick and again when the submenu opens.
void TTableView::ColUnhideListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  TTableSession* session = GetSession();
  if (!menu || !session) return;
  UiClearDyn(*menu, "ColUnhide");
  std::vector<std::pair<std::int32_t, std::string>> hidden;
  for (std::int32_t col = 0; col < session->GetMapColCount(FCurSheet); ++col)
    if (!session->GetMapColVisible(FCurSheet, col)) {
      // The lock is taken for each name alone and released at the end of the step, so the
      // visibility calls of the loop run without it.
      session->Lock();
      auto unlock = VtOnScopeExit([session] { session->Unlock(); });
      hidden.emplace_back(col, session->GetMap().GetColNames(FCurSheet, col));
    }
  for (const auto& [col, name] : hidden)
    UiAddDyn(*menu, "ColUnhide", TableMenuCaption(name),
             TableMenuHint(::Format(VtLoadResString(SColUnhideItemHint), {name})),
             VtMethod<&TTableView::ColUnhideClick>(this), col);
  // With a single hidden column its own item already does the same, so "All" appears from two on.
  if (hidden.size() > 1) {
    UiAddDynSeparator(*menu, "ColUnhide");
    UiAddDyn(*menu, "ColUnhide", VtLoadResString(SColUnhideAll), VtLoadResString(SColUnhideAllHint),
             VtMethod<&TTableView::ColUnhideAllClick>(this), 0);
  }
}

void TTableView::ColUnhideClick(void* Sender)
{
  TTableSession* session = GetSession();
  const auto col = static_cast<std::int32_t>(TagOf(Sender));
  // The index was stored when the menu was filled, so it is checked against the columns the sheet
  // has now.
  if (!session || col < 0 || col >= session->GetMapColCount(FCurSheet)) return;
  session->SetMapColVisible(FCurSheet, col, true);
  session->ProcessChanges();
}

void TTableView::ColUnhideAllClick(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  if (!session) return;
  // Only hidden columns are touched, leaving the visible ones without a needless set call.
  for (std::int32_t col = 0; col < session->GetMapColCount(FCurSheet); ++col)
    if (!session->GetMapColVisible(FCurSheet, col)) session->SetMapColVisible(FCurSheet, col, true);
  session->ProcessChanges();
}

// ---------------------------------------------------------------------------
// Details pane menu

void TTableView::DetailsEditListClick(void* Sender)
{
  auto* popup = static_cast<TPopupMenu*>(Sender);
  const TTableViewState* state = TableViewState();
  if (!popup || !state) return;
  TMenuItem& menu = *popup->Items();
  UiClearDyn(menu, "Details");
  UiAddDynSeparator(menu, "Details");
  // The lock item is offered only while ShowWS is off; when whitespace is shown anyway, the item
  // is left out and its stored flag stays as it is.
  if (!state->ShowWS()) {
    TUiMenuItem* item = UiAddDyn(menu, "Details", VtLoadResString(SDetailsShowWS), VtLoadResString(SDetailsShowWSHint),
                                 VtMethod<&TTableView::DetailsShowWSClick>(this), 0);
    item->SetChecked(state->Bools(TTableViewState::ipShowDetailsWS));
    item->SetImageIndex(ShowWSImage);
  }
  UiAddDyn(menu, "Details", VtLoadResString(SDetailsHide), VtLoadResString(SDetailsHideHint),
           VtMethod<&TTableView::DetailsHideClick>(this), 0);
}

void TTableView::DetailsShowWSClick(void* /*Sender*/)
{
  TTableViewState* state = TableViewState();
  if (!state) return;
  // Flips the stored flag rather than the item's check mark, as the item is rebuilt from the state
  // at the next popup.
  state->SetBools(TTableViewState::ipShowDetailsWS, !state->Bools(TTableViewState::ipShowDetailsWS));
  SaveViewState();
}

void TTableView::DetailsHideClick(void* /*Sender*/)
{
  TUiAction* action = FindAction("ShowDetails");
  // The action is unchecked before ShowDetailsExecute receives it, so the command runs with the
  // details already marked as off, just as if the user had unchecked it.
  if (action) action->SetChecked(false);
  ShowDetailsExecute(action);
}

// Switches automatic sizing of the details columns. The new value is derived from the item's own
// check mark, stored in the view state and saved.
void TTableView::DetailsColDetectSizeClick(void* /*Sender*/)
{
  if (!DetailsColDetectSizeItem) return;
  const bool on = !DetailsColDetectSizeItem->Checked();
  DetailsColDetectSizeItem->SetChecked(on);
  if (TTableViewState* state = TableViewState()) {
    state->SetBools(TTableViewState::ipDetailsColDetectSize, on);
    SaveViewState();
  }
  if (!on) {
    // Back to the columns' own widths.
    FDetailsColWidths.clear();
    // The cleared widths have to be announced to both details panes, or they would keep the layout
    // made from the sized ones.
    for (TFile2Side side : {fsLeft, fsRight})
      if (TTableEditor* details = GetEditor(side, true)) details->ColWidthsChanged(0);
  }
  // Does its work only when switched on: when off, ColDetectSizeDetails returns at its test of the
  // check mark.
  ColDetectSizeDetails();
}

// Starts a job that sizes the details columns to the current row, with at most one running and at
// most one retry posted. DetailsSizingItem holds the map row being measured, -1 when idle, and
// DetailsSized ends the cycle. For example, if the cursor goes from row 10 to 11 and 12 during the
// job for 10, both calls only set DetailsSizingAgain, and a single further run then measures the
// row current at that time.
void TTableView::ColDetectSizeDetails()
{
  TTableSession* session = GetSession();
  if (!FParented || !session || !DetailsColDetectSizeItem || !DetailsColDetectSizeItem->Checked()) return;
  bool updating = false;
  // Any editor inside an update counts, since the row and selection may still be changing; the
  // sizing is then put off until the posted callback runs.
  ForEditors([&updating](TTableEditor* editor) { updating = updating || editor->UpdateCount() > 0; });
  if (updating) {
    // A burst of calls during one update leads to a single posted callback.
    if (DetailsSizingPosted) return;
    DetailsSizingPosted = true;
    PostCallback([this, alive = TableAliveRef()] {
      if (!*alive) return;
      // Cleared before the new attempt, because the editors may still be updating and the attempt
      // must then be able to post again.
      DetailsSizingPosted = false;
      ColDetectSizeDetails();
    });
    return;
  }
  if (FCurSheet >= session->GetSheetCount() || session->GetCount(FCurSheet) <= 0 ||
      session->GetMapColCount(FCurSheet) <= 0)
    return;
  // Kept as a map row, not a display row, so that the comparison with DetailsSizingItem does not
  // depend on which rows are displayed.
  std::int32_t row = -1;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const std::int32_t count = session->GetCount(FCurSheet);
    row = session->ToMapIndex(FCurSheet, std::clamp(GetCurEditor()->CurPosC().Line, 0, count - 1));
  }
  // A job is running. The same row needs nothing more, while another row is only noted; the job is
  // not interrupted.
  if (DetailsSizingItem >= 0) {
    if (row != DetailsSizingItem) DetailsSizingAgain = true;
    return;
  }
  // Set before the job is made, so that calls arriving from now on see it as running.
  DetailsSizingItem = row;
  DetailsSizingAgain = false;
  TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(this, VtLoadResString(SResizing), VtLoadResString(SResizingDesc));
  dialog->Context()->MakeJob<TTableColDetectSizeDetailsJob>(this);
  dialog->ShowDelayed();
}

// Takes the sizing job's result and frees the way for the next run. Cols and Widths are parallel:
// Widths[i] belongs to map column Cols[i].
void TTableView::DetailsSized(const std::vector<int>& Cols, const std::vector<int>& Widths)
{
  // Reset first and whatever the result, since otherwise the call below, and every later one,
  // would take the job as still running and return.
  DetailsSizingItem = -1;
  // An empty or mismatched result is ignored, and so is one that arrives after the user switched
  // sizing off, which would bring back the widths just cleared.
  if (!Cols.empty() && Cols.size() == Widths.size() && DetailsColDetectSizeItem && DetailsColDetectSizeItem->Checked()) {
    FDetailsColWidths.assign(Cols.size(), 0);
    for (std::size_t i = 0; i < Cols.size(); ++i) SetDetailsMapColWidth(Cols[i], Widths[i]);
  }
  // The row changed during the job, so the widths just set are for an older row; the new call
  // reads the cursor afresh.
  if (DetailsSizingAgain) {
    DetailsSizingAgain = false;
    ColDetectSizeDetails();
  }
}

// ---------------------------------------------------------------------------
// Sheet tab menu

void TTableView::FooterListClick(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  if (!FooterPopup || !session) return;
  TMenuItem& menu = *FooterPopup->Items();
  UiClearDyn(menu, "Sheet");
  const std::int32_t sheets = session->GetSheetCount();
  const int tab = Footer ? Footer->PopupTabIndex() : -1;
  // The index may be -1 or lie beyond the sheets, so commands for a single sheet appear only when
  // it names a real one.
  const bool onTab = tab >= 0 && tab < sheets;
  // Must be set before the submenus are filled: SheetAlignWithList reads the selected sheet from
  // this tag, and SheetAlignWith reads it again on the click. -1 means no tab.
  FooterPopup->SetTag(onTab ? tab : -1);
  const TTableMap& map = session->GetMap();
  const TTableRules& rules = session->GetRules();
  if (onTab)
    for (TFile2Side side : {fsLeft, fsRight}) {
      // Set when this side has the clicked sheet and another sheet exists on the opposite side;
      // otherwise the submenu would have nothing to pair.
      bool possible = false;
      {
        session->Lock();
        auto unlock = VtOnScopeExit([session] { session->Unlock(); });
        // Sheet numbers start at 1, and a value that is not positive means the side has no such
        // sheet.
        if (map.GetSheetNum(side, tab) > 0)
          for (std::int32_t sheet = 0; sheet < map.GetSheetCount() && !possible; ++sheet)
            possible = sheet != tab && map.GetSheetNum(File2OtherSide[side], sheet) > 0;
      }
      if (!possible) continue;
      const bool left = side == fsLeft;
      TUiSubmenuItem* sub = UiAddDynSubmenu(
          menu, "Sheet", VtLoadResString(left ? SSheetAlignLeftWith : SSheetAlignRightWith),
          VtLoadResString(SSheetAlignWithHint),
          left ? VtMethod<&TTableView::SheetAlignWithLeftListClick>(this)
               : VtMethod<&TTableView::SheetAlignWithRightListClick>(this),
          side);
      SheetAlignWithList(*sub, side,
                         left ? VtMethod<&TTableView::SheetAlignWithLeftClick>(this)
                              : VtMethod<&TTableView::SheetAlignWithRightClick>(this));
    }
  // Explicit sheet pairs outrank the automatic kinds, so none of the three is checked while the
  // list has entries. Here an empty list means none, where the column rules use a null pointer.
  const bool custom = rules.SheetAlignList().Count() > 0;
  for (int kind = alignDefault; kind <= alignDetectRight; ++kind)
    UiAddDynRadio(menu, "Sheet", VtLoadResString(SSheetAlignKinds[kind]), VtLoadResString(SSheetAlignKindHints[kind]),
                  !custom && rules.SheetAlignKind() == kind, VtMethod<&TTableView::SheetAlignKindClick>(this), kind,
                  -1, AlignKindGroup);
  // Row alignment settings and sorting are offered only for a sheet without key columns.
  if (onTab && rules.GetCols()->GetKeys(tab).empty()) {
    UiAddDynSeparator(menu, "Sheet");
    UiAddDyn(menu, "Sheet", VtLoadResString(SAlignDefMenu), VtLoadResString(SAlignDefMenuHint),
             VtMethod<&TTableView::AlignDefClick>(this), tab);
    TUiMenuItem* sort = UiAddDyn(menu, "Sheet", VtLoadResString(SAlignSort), VtLoadResString(SAlignSortHint),
                                 VtMethod<&TTableView::AlignSortClick>(this), tab);
    sort->SetChecked(rules.GetAlignSort(tab));
  }
  // Switching sheets makes sense from two sheets on.
  if (sheets >= 2) {
    UiAddDynSeparator(menu, "Sheet");
    TUiSubmenuItem* sub = UiAddDynSubmenu(menu, "Sheet", VtLoadResString(SSheetActivate),
                                          VtLoadResString(SSheetActivateHint),
                                          VtMethod<&TTableView::SheetActivateListClick>(this), 0);
    SheetActivateListClick(sub);
  }
}

// Offers the sheets present opposite Side, except the one whose tab was clicked. Without a clicked
// tab the submenu is just emptied.
void TTableView::SheetAlignWithList(TMenuItem& Menu, TFile2Side Side, TNotifyEvent Handler)
{
  UiClearDyn(Menu, "SheetAlignWith");
  TTableSession* session = GetSession();
  const std::int32_t sel = FooterPopup ? static_cast<std::int32_t>(FooterPopup->Tag()) : -1;
  if (!session || sel < 0) return;
  const TFile2Side other = File2OtherSide[Side];
  std::vector<std::pair<std::int32_t, std::string>> items;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    for (std::int32_t sheet = 0; sheet < map.GetSheetCount(); ++sheet)
      if (sheet != sel && map.GetSheetNum(other, sheet) > 0) items.emplace_back(sheet, SheetNameOn(map, other, sheet));
  }
  // The sheet's map index travels in the tag and reaches SheetAlignWith as Picked.
  for (const auto& [sheet, name] : items)
    UiAddDyn(Menu, "SheetAlignWith", TableMenuCaption(name),
             TableMenuHint(::Format(VtLoadResString(SSheetAlignWithItemHint), {name})), Handler, sheet);
}

void TTableView::SheetAlignWithLeftListClick(void* Sender)
{
  if (Sender)
    SheetAlignWithList(*static_cast<TMenuItem*>(Sender), fsLeft, VtMethod<&TTableView::SheetAlignWithLeftClick>(this));
}

void TTableView::SheetAlignWithRightListClick(void* Sender)
{
  if (Sender)
    SheetAlignWithList(*static_cast<TMenuItem*>(Sender), fsRight,
                       VtMethod<&TTableView::SheetAlignWithRightClick>(this));
}

void TTableView::SheetAlignWithLeftClick(void* Sender) { SheetAlignWith(fsLeft, static_cast<std::int32_t>(TagOf(Sender))); }
void TTableView::SheetAlignWithRightClick(void* Sender)
{
  SheetAlignWith(fsRight, static_cast<std::int32_t>(TagOf(Sender)));
}

// The sheet counterpart of ColAlignWith: writes out the present pairing, changes one pair and
// stores the result as the custom list for all sheets.
void TTableView::SheetAlignWith(TFile2Side Side, std::int32_t Picked)
{
  TTableSession* session = GetSession();
  // The sheet under the tab menu, else the current one.
  const std::int32_t sel = FooterPopup && FooterPopup->Tag() >= 0 ? static_cast<std::int32_t>(FooterPopup->Tag()) : FCurSheet;
  if (!session) return;
  TTableAlignList list;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    // The list holds indexes from 0 with -1 for a missing side, while sheet numbers start at 1.
    // Subtracting one converts both cases: 3 on the left and 0 on the right give {2, -1}. Each map
    // sheet keeps its position, so sel and Picked can address the list.
    for (std::int32_t sheet = 0; sheet < map.GetSheetCount(); ++sheet)
      list.Add({map.GetSheetNum(fsLeft, sheet) - 1, map.GetSheetNum(fsRight, sheet) - 1});
  }
  TableAlignWith(list, Side, sel, Picked);
  TTableRules& rules = session->GetRules();
  rules.SetSheetAlignKind(alignDefault);
  rules.SetSheetAlignList(list);
  session->ProcessChanges();
}

void TTableView::SheetAlignKindClick(void* Sender)
{
  TTableSession* session = GetSession();
  const std::intptr_t kind = TagOf(Sender);
  if (!session || kind < alignDefault || kind > alignDetectRight) return;
  TTableRules& rules = session->GetRules();
  rules.SetSheetAlignKind(static_cast<TTableAlignKind>(kind));
  // The empty list ends any custom pairing; FooterListClick then sees a count of 0 and checks the
  // kind chosen here.
  rules.SetSheetAlignList(TTableAlignList{});
  session->ProcessChanges();
}

void TTableView::AlignSortClick(void* Sender)
{
  TTableSession* session = GetSession();
  const auto sheet = static_cast<std::int32_t>(TagOf(Sender));
  if (!session || sheet < 0 || sheet >= session->GetSheetCount()) return;
  TTableRules& rules = session->GetRules();
  // The new value comes from the rules, not from the item's check mark, which FooterListClick sets
  // afresh when the menu is next shown.
  rules.SetAlignSort(sheet, !rules.GetAlignSort(sheet));
  session->ProcessChanges();
}

// Edits the row alignment of the tab's sheet in a dialog that does not block, and stores it either
// as the sheet's own definition or as a link to the default.
void TTableView::AlignDefClick(void* Sender)
{
  TTableSession* session = GetSession();
  const auto sheet = static_cast<std::int32_t>(TagOf(Sender));
  if (!session || sheet < 0 || sheet >= session->GetSheetCount()) return;
  const TTableRules& rules = session->GetRules();
  const TLineAlignDef* def = rules.GetAlignDefs(sheet);
  // As with column handling, the address tells whether the sheet follows the default; an own
  // definition with equal contents does not count as following it.
  TTableAlignDefDialog::ShowModalAsyncEx(
      this, def == &rules.AlignDef(), *def,
      [this, alive = TableAliveRef(), sheet](bool Ok, bool UseDefault, const TLineAlignDef& Def) {
        TTableSession* session = *alive ? GetSession() : nullptr;
        if (!Ok || !session || sheet >= session->GetSheetCount()) return;
        TTableRules& rules = session->GetRules();
        // Passing the address of the default makes the sheet follow it again, instead of giving it
        // a copy that later changes to the default would miss.
        rules.SetAlignDefs(sheet, UseDefault ? &rules.AlignDef() : &Def);
        session->ProcessChanges();
      });
}

// Lists all sheets as radio items with the current one checked. The position in names is the sheet
// index, and becomes the tag SheetActivateClick passes on.
void TTableView::SheetActivateListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  TTableSession* session = GetSession();
  if (!menu || !session) return;
  UiClearDyn(*menu, "SheetActivate");
  std::vector<std::string> names;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    for (std::int32_t sheet = 0; sheet < session->GetSheetCount(); ++sheet)
      names.push_back(session->GetMap().GetSheetNames(sheet));
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    UiAddDynRadio(*menu, "SheetActivate", TableMenuCaption(names[i]),
                  TableMenuHint(::Format(VtLoadResString(SSheetActivateItemHint), {names[i]})),
                  static_cast<std::int32_t>(i) == FCurSheet, VtMethod<&TTableView::SheetActivateClick>(this),
                  static_cast<std::intptr_t>(i), -1, SheetGroup);
}

void TTableView::SheetActivateClick(void* Sender) { SetCurSheetIndex(static_cast<std::int32_t>(TagOf(Sender))); }

// ---------------------------------------------------------------------------
// Align With

void TTableView::EditPopupPopup(void* Sender)
{
  if (auto* popup = static_cast<TPopupMenu*>(Sender)) AlignWithListClick(popup->Items());
}

// Rebuilds the manual realignment items at the top of a menu. What is offered follows
// AlignWithState: awMissing offers marking this side, awReady offers the realignment, and the
// remaining states leave only the cancel item.
void TTableView::AlignWithListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  if (!menu) return;
  // The edit menu first gets the command module's own refresh.
  if (menu == FindComponent("EditMenu")) MacEditListClick(Sender);
  UiClearDyn(*menu, "AlignWith");
  // With nothing marked no items are added, but the old ones are already cleared, so a finished or
  // cancelled set-up leaves nothing behind.
  if (FAlignWithSides.Empty()) return;
  // Items go in from position 0. In the awReady state the command takes 0, the cancel item 1 and
  // the separator 2; HeaderListClick counts this block to place its own items below it.
  int at = 0;
  switch (AlignWithState()) {
  case awMissing:
    if (TUiAction* action = FindAction("AlignWith"))
      UiAddDyn(*menu, "AlignWith", action->Caption(), action->Hint(), VtMethod<&TTableView::AlignWithClick>(this), 0,
               at++);
    break;
  case awReady:
    UiAddDyn(*menu, "AlignWith", VtLoadResString(SAlignWithMarked), VtLoadResString(SAlignWithMarkedHint),
             VtMethod<&TTableView::AlignWithMarkedClick>(this), 0, at++);
    break;
  default: break;
  }
  UiAddDyn(*menu, "AlignWith", VtLoadResString(SAlignWithCancel), VtLoadResString(SAlignWithCancelHint),
           VtMethod<&TTableView::AlignWithCancelClick>(this), 0, at++);
  UiAddDynSeparator(*menu, "AlignWith", at);
}

// Gives the selected rows of the current side's main grid as first and last map row, or {-1, -1}
// when there is nothing to take. Callers test the first value for a negative number.
TFile2IntegerArray TTableView::AlignWithMapRange()
{
  TTableSession* session = GetSession();
  // Narrows CurSide to one of the two sides, with anything but fsRight taken as left, so that it
  // can index the ranges.
  const auto side = static_cast<TFile2Side>(CurSide == fsRight ? fsRight : fsLeft);
  TTableEditor* grid = GetEditor(side, false);
  if (!session || !grid || FCurSheet >= session->GetSheetCount()) return {-1, -1};
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  const std::int32_t count = session->GetCount(FCurSheet);
  if (count <= 0) return {-1, -1};
  // Cuts the selection to the existing rows: with 100 rows, 95 to 120 becomes 95 to 99. Both ends
  // are cut before the conversion, so ToMapIndex is given valid display rows only.
  const std::int32_t low = std::clamp(grid->Sel().GetCurItemLow(), 0, count - 1);
  const std::int32_t high = std::clamp(grid->Sel().GetCurItemHigh(), low, count - 1);
  return {session->ToMapIndex(FCurSheet, low), session->ToMapIndex(FCurSheet, high)};
}

// Tells what the align command can do now. It yields awNone while the comparison's jobs have not
// succeeded or there are no rows. With the opposite side marked, the present selection decides
// between awReady and awNone. Otherwise it is awExists if this side is already marked, and
// awMissing if not.
TFileAlignWithState TTableView::AlignWithState()
{
  TTableSession* session = GetSession();
  if (!session || FCurSheet >= session->GetSheetCount() || session->GetCount(FCurSheet) == 0 ||
      session->GetAllJobStatus() != jcsSuccess)
    return awNone;
  const auto side = static_cast<TFile2Side>(CurSide == fsRight ? fsRight : fsLeft);
  const TFile2Side other = File2OtherSide[side];
  if (FAlignWithSides.Contains(other)) {
    // A trial copy: the present selection stands in for this side's range without being stored as
    // a mark, so merely opening a menu changes nothing.
    std::array<TFile2IntegerArray, 2> ranges = AlignWithRanges;
    // Called before the lock below is taken, as AlignWithMapRange locks the session itself. An
    // empty selection passes {-1, -1} on to CanAlign.
    ranges[side] = AlignWithMapRange();
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    return session->GetMap().CanAlign(FCurSheet, ranges) ? awReady : awNone;
  }
  return FAlignWithSides.Contains(side) ? awExists : awMissing;
}

void TTableView::AlignWithClick(void* /*Sender*/)
{
  const auto side = static_cast<TFile2Side>(CurSide == fsRight ? fsRight : fsLeft);
  const TFile2IntegerArray range = AlignWithMapRange();
  if (range[0] < 0) return;
  // Marking the very same rows again removes the mark; any other range replaces the one this side
  // had. The mark is a set entry plus its range, and both have to be kept in step.
  if (FAlignWithSides.Contains(side) && AlignWithRanges[side] == range) {
    FAlignWithSides.Exclude(side);
  } else {
    FAlignWithSides.Include(side);
    AlignWithRanges[side] = range;
  }
  AlignWithChanged();
}

// Only starts the realignment job behind a cancel dialog; the marks are left in place here.
void TTableView::AlignWithMarkedClick(void* /*Sender*/)
{
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(STableRealigning), VtLoadResString(STableRealigningDesc));
  dialog->Context()->MakeJob<TTableAlignWithJob>(this);
  dialog->ShowDelayed();
}

void TTableView::AlignWithCancelClick(void* /*Sender*/)
{
  if (FAlignWithSides.Empty()) return;
  // The ranges themselves are left as they are, because they are read only for sides contained in
  // this set.
  FAlignWithSides = {};
  AlignWithChanged();
}

void TTableView::AlignWithExecute(void* /*Sender*/)
{
  // The editor is activated first, because AlignWithClick takes its rows from the side that is
  // current at that moment.
  ActivateEditor(CurSide, false);
  AlignWithClick(nullptr);
}

// Brings the display in line with the marks and must follow each change to FAlignWithSides or
// AlignWithRanges. While at least one side is marked, its info bar names the marked row and an
// unmarked side asks for a selection. With no marks, the empty text and image -1 clear both bars.
void TTableView::AlignWithChanged()
{
  TTableSession* session = GetSession();
  if (!FParented || !session) return;
  const bool any = !FAlignWithSides.Empty();
  for (TFile2Side side : {fsLeft, fsRight}) {
    std::string text;
    int image = -1;
    if (FAlignWithSides.Contains(side)) {
      // Stays 0 when the marked row lies outside the present map or has no row on this side, and
      // is then shown as a gap. A mark starting at a row numbered 42 shows 42.
      std::int32_t num = 0;
      {
        session->Lock();
        auto unlock = VtOnScopeExit([session] { session->Unlock(); });
        const TTableMap& map = session->GetMap();
        // The first row of the range stands for the whole of it in the text. It is a map row, so
        // it is checked against the map's count and not the displayed count.
        const std::int32_t row = AlignWithRanges[side][0];
        if (FCurSheet < map.GetSheetCount() && row >= 0 && row < map.GetCount(FCurSheet))
          num = map.GetNum(side, FCurSheet, row);
      }
      text = num < 1 ? VtLoadResString(STableGapMarked) : ::Format(VtLoadResString(STableRowMarked), {num});
      image = TableAlignMarkedImage;
    } else if (any) {
      text = VtLoadResString(STableSelectRows);
      image = TableAlignMissingImage;
    }
    if (TUiSpeedBar* bar = Specs().InfoBars[side]) {
      bar->SetSimpleText(text);
      bar->SetSimpleImageIndex(image);
    }
    if (TTableEditor* grid = GetEditor(side, false)) {
      // Both grids are switched together as soon as either side is marked, and switched back when
      // the last mark is gone.
      grid->SetDisjoint(any);
      grid->InvalidateGutter();
    }
  }
  ForEditors([](TTableEditor* editor) { editor->InvalidateBody(); });
  EnableControls();
}

// Tells whether a display row belongs to the marked range of its side. Both ends are included:
// with a range of 10 to 14, map row 14 is marked and 15 is not.
bool TTableView::AlignWithMarked(TFile2Side Side, std::int32_t Row)
{
  TTableSession* session = GetSession();
  if (!FAlignWithSides.Contains(Side) || !session || FCurSheet >= session->GetSheetCount() || Row < 0 ||
      Row >= session->GetCount(FCurSheet))
    return false;
  // Marks are stored as map rows, so the display row has to be converted before it can be
  // compared.
  const std::int32_t mapRow = session->ToMapIndex(FCurSheet, Row);
  return mapRow >= AlignWithRanges[Side][0] && mapRow <= AlignWithRanges[Side][1];
}

// Handles keys while a mark exists and returns true when the key is used up. With Own false it
// looks at plain Escape and Return only; with Own true, at the shortcut of the "AlignWith" action.
bool TTableView::AlignWithKeyDown(std::uint16_t Key, TShiftState Shift, bool Own)
{
  if (FAlignWithSides.Empty() || !GetEditActive()) return false;
  if (!Own) {
    // With a modifier held, both keys keep their usual meaning.
    if ((Key != VK_ESCAPE && Key != VK_RETURN) || !Shift.Empty()) return false;
    if (Key == VK_ESCAPE)
      AlignWithCancelClick(nullptr);
    else if (const TFileAlignWithState state = AlignWithState(); state == awMissing)
      AlignWithClick(nullptr);
    else if (state == awReady)
      AlignWithMarkedClick(nullptr);
    // Return is used up even when the state allows no action, so it does not reach the editor
    // during the set-up.
    return true;
  }
  TUiAction* action = FindAction("AlignWith");
  // An action without a shortcut has the value 0, which is ruled out explicitly so that it cannot
  // match a key.
  if (!action || action->ShortCut() == 0 || action->ShortCut() != ShortCut(Key, Shift)) return false;
  // Unlike Return, the shortcut also acts in the awExists state, where it moves this side's mark
  // to the present selection or, on the same rows, removes it.
  switch (AlignWithState()) {
  case awExists:
  case awMissing: AlignWithClick(nullptr); break;
  case awReady: AlignWithMarkedClick(nullptr); break;
  default: break;
  }
  return true;
}
